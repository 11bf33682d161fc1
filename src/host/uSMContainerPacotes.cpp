// uSMContainerPacotes: the five routines that turn a query's rows into a data packet,
// each with its own field-list rule (which column types keep their type with size 0,
// which change), the one-line SQL helpers, and the look-ups the sale side asks of the
// service object (agency of a terminal, ticket-type text, agency local time, loyalty
// rule, electronic-boarding switch, ticket regulator). Clients rely on the packets'
// field types, so the rules are stated once, in host/uRegrasPacote.h.
#include "host/uSMContainer.h"

#include "base/KaDataSetDlg.h"
#include "host/uParametro.h"
#include "host/uRegrasPacote.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/packet/DataPacket.h"
#include "platform/packet/PacketBuilder.h"

using platform::FieldType;

namespace {

// In the order of RotinaPacote (host/uRegrasPacote.h).
enum Rotina { rtResultOleVariant, rtBool, rtMaster, rtQuery };

const platform::FieldListRule& Regra(int rotina) { return RegraPacote(static_cast<RotinaPacote>(rotina)); }

}  // namespace

platform::Variant TVelumarServidor::Pacote(platform::Query& q, int rotina, const char* prefixoErro) {
    auto pacote = platform::DataPacket::FromDataSet(q, Regra(rotina));
    (void)prefixoErro;
    return platform::Variant(std::shared_ptr<const platform::DataPacket>(std::move(pacote)));
}

namespace {

// Opens the SQL on the query and builds the packet; any error goes to the debug log and
// is raised as a plain exception under the routine's prefix.
template <class Fn>
platform::Variant Transportar(TVelumarServidor& s, const char* prefixo, Fn&& fn) {
    try {
        return fn();
    } catch (const std::exception& e) {
        const std::string msg = platform::MessageOf(e);
        s.InserirLog(prefixo + msg);
        throw platform::Exception(prefixo + msg);
    }
}

constexpr const char* kErroTransporte = "Erro ao transportar ResultOleVariant: ";
constexpr const char* kErroTransporteQuery = "Erro ao transportar ResultOleVariantAdQuery: ";

// The packet of a query of the routine's own, whose only reader is the packet: built, XML
// rows included, while the rows arrive, since the packet goes out as XML.
platform::Variant PacoteDoSQL(platform::Query& q, const std::string& SQL, int rotina) {
    auto pacote = platform::DataPacket::FromQueryStreamed(q, SQL, Regra(rotina), true);
    return platform::Variant(std::shared_ptr<const platform::DataPacket>(std::move(pacote)));
}

}  // namespace

platform::Variant TVelumarServidor::ResultOleVariant(const std::string& SQL) {
    auto q = CriarADQueryLeitura();
    return Transportar(*this, kErroTransporte, [&] { return PacoteDoSQL(*q, SQL, rtResultOleVariant); });
}

platform::Variant TVelumarServidor::ResultOleVariantMaster(const std::string& SQL) {
    auto q = CriarADQueryGravacao();
    return Transportar(*this, kErroTransporte, [&] { return PacoteDoSQL(*q, SQL, rtMaster); });
}

platform::Variant TVelumarServidor::ResultOleVariantMasterQuery(platform::Query& pADQuery) {
    return Transportar(*this, kErroTransporte, [&] {
        if (!pADQuery.Active()) pADQuery.Open();
        return Pacote(pADQuery, rtMaster, kErroTransporte);
    });
}

platform::Variant TVelumarServidor::ResultOleVariantConexao(const std::string& SQL,
                                                            platform::Connection* pConexao) {
    return Transportar(*this, kErroTransporte, [&] {
        if (!pConexao) throw platform::Exception("Conexão não informada.");
        platform::Query q(pConexao);
        q.Open(SQL);
        return Pacote(q, rtBool, kErroTransporte);
    });
}

bool TVelumarServidor::ResultOleVariantBool(const std::string& SQL, platform::Variant& pOleVariant) {
    pOleVariant = platform::Variant();
    auto q = CriarADQueryLeitura();
    bool temLinhas = false;
    platform::Variant v = Transportar(*this, kErroTransporte, [&] {
        q->Open(SQL);
        temLinhas = q->RecordCount() > 0;
        return temLinhas ? Pacote(*q, rtBool, kErroTransporte) : platform::Variant();
    });
    if (temLinhas) pOleVariant = std::move(v);
    return temLinhas;
}

platform::Variant TVelumarServidor::ResultOleVariantQuery(platform::Query& pADQuery) {
    struct Fechar {
        platform::Query& q;
        ~Fechar() { q.Close(); }
    } fechar{pADQuery};
    return Transportar(*this, kErroTransporteQuery, [&] {
        if (!pADQuery.Active()) pADQuery.Open();
        return Pacote(pADQuery, rtQuery, kErroTransporteQuery);
    });
}

std::string TVelumarServidor::Query_AsString(const std::string& ASQL) {
    auto q = CriarADQueryLeitura();
    q->Open(ASQL);
    if (q->RecordCount() == 0 || q->FieldCount() == 0 || q->Fields(0).IsNull()) return {};
    return q->Fields(0).AsString();
}

int32_t TVelumarServidor::GetLastInsertId(platform::Connection* Conexao) {
    platform::Query q(Conexao);
    q.Open("SELECT LAST_INSERT_ID()");
    return q.Fields(0).AsInteger();
}

platform::TDateTime TVelumarServidor::GetDataHoraServidor() {
    platform::Query q(ConexaoMysqlGravacao());
    q.Open(" SELECT CURRENT_TIMESTAMP ");
    return q.Fields(0).AsDateTime();
}

bool TVelumarServidor::ExecuteSQL(const std::string& pSQL, platform::Connection* Conexao) {
    platform::Query q(Conexao);
    return q.ExecSQL(pSQL) == 1;
}

std::unique_ptr<platform::Query> TVelumarServidor::GetDataSet(const std::string& pSQL,
                                                              platform::Connection* Conexao) {
    try {
        auto q = std::make_unique<platform::Query>(Conexao);
        q->Open(pSQL);
        return q;
    } catch (const std::exception& e) {
        throw platform::Exception(platform::MessageOf(e));
    }
}

void TVelumarServidor::ExecutarDlgDataSet(platform::DataSet& cds) {
    TKaDataSetDlg::ClassExecute(&cds, 500, 300, "Dlg");
}

// ---- Look-ups of the sale side ----

std::string TVelumarServidor::Seccionamento_Codigo_Pdv(int32_t pTerminal_Id) {
    auto q = CriarADQueryGravacao();
    q->SetSQL(
        "SELECT Seccionamento.Codigo FROM Seccionamentopdv JOIN Seccionamento ON Seccionamento.Id = "
        "Seccionamentopdv.Seccionamento_Id WHERE Seccionamentopdv.Id = :Terminal_Id ");
    q->ParamByName("Terminal_Id").SetAsInteger(pTerminal_Id);
    q->Open();
    return q->RecordCount() == 0 ? std::string() : q->FieldByName("Codigo").AsString();
}

int32_t TVelumarServidor::Seccionamento_Id(const std::string& pCodigo) {
    auto q = CriarADQueryGravacao();
    q->SetSQL("SELECT Id FROM Seccionamento WHERE Codigo = :Codigo");
    q->ParamByName("Codigo").SetAsString(pCodigo);
    q->Open();
    return q->RecordCount() == 0 ? 0 : q->FieldByName("Id").AsInteger();
}

std::string TVelumarServidor::TipoBilhete_Descricao(const std::string& pTipoBilh) {
    auto q = CriarADQueryGravacao();
    q->SetSQL("SELECT Descricao FROM TipoBilhete WHERE Codigo = :Codigo");
    q->ParamByName("Codigo").SetAsString(pTipoBilh);
    q->Open();
    return q->RecordCount() == 0 ? std::string() : q->FieldByName("Descricao").AsString();
}

platform::TDateTime TVelumarServidor::DataHoraSeccionamento(int32_t Agencia) {
    auto q = CriarADQueryGravacao();
    q->SetSQL("SELECT Func_HoraLocalSecc(:Agencia, CURRENT_TIMESTAMP)");
    q->ParamByName("Agencia").SetAsInteger(Agencia);
    q->Open();
    return q->Fields(0).AsDateTime();
}

void TVelumarServidor::ConsRegraFidalidade(platform::TDateTime pVendaData, platform::TDateTime pViagemData,
                                           int32_t pLinha_Id, int32_t pHorario_Id, int32_t pViagem_Id,
                                           int32_t pAgencia_Id, const std::string& pOrigemCodigo,
                                           const std::string& pDestinoCodigo,
                                           const std::string& pEmbarqueCodigo,
                                           const std::string& pDesembarqueCodigo, TFidelidade& Fidelidade) {
    auto q = CriarADQueryLeitura();
    q->SetSQL(
        "CALL Proc_ConsFidelidade( :pVendaData, :pViagemData, :pLinha_Id, :pHorario_Id, :pViagem_Id, "
        ":pOrigemCodigo, :pDestinoCodigo, :pEmbarqueCodigo, :pDesembarqueCodigo, :pAgencia_Id, "
        "\"Velumar PDV\"); ");
    q->ParamByName("pVendaData").SetAsDate(platform::DateOf(pVendaData));
    q->ParamByName("pViagemData").SetAsDate(platform::DateOf(pViagemData));
    q->ParamByName("pLinha_Id").SetAsInteger(pLinha_Id);
    q->ParamByName("pHorario_Id").SetAsInteger(pHorario_Id);
    q->ParamByName("pViagem_Id").SetAsInteger(pViagem_Id);
    q->ParamByName("pOrigemCodigo").SetAsString(pOrigemCodigo);
    q->ParamByName("pDestinoCodigo").SetAsString(pDestinoCodigo);
    q->ParamByName("pEmbarqueCodigo").SetAsString(pEmbarqueCodigo);
    q->ParamByName("pDesembarqueCodigo").SetAsString(pDesembarqueCodigo);
    q->ParamByName("pAgencia_Id").SetAsInteger(pAgencia_Id);
    q->Open();
    if (q->RecordCount() == 0) {
        Fidelidade = TFidelidade{};
        return;
    }
    q->First();
    Fidelidade.Id = q->FieldByName("Id").AsInteger();
    Fidelidade.Descricao = q->FieldByName("Descricao").AsString();
    Fidelidade.Tipo = q->FieldByName("Tipo").AsString();
    Fidelidade.Valor = q->FieldByName("Valor").AsCurrency();
    Fidelidade.VendaEmAberto = q->FieldByName("VendaEmAberto").AsBoolean();
    Fidelidade.VendaAntecipada = q->FieldByName("VendaAntecipada").AsBoolean();
}

bool TVelumarServidor::VerificarEmissaoTaxaVirtual(const std::string& pEmpresa,
                                                   const std::string& pAgenciaEmbarque,
                                                   const std::string& pAgenciaEmitente) {
    const bool emitente = ParametroGlobal().AsBoolean("HabilitarCatracaEletronicaEmitente");
    auto q = CriarADQueryGravacao();
    q->SetSQL(
        "SELECT SeccionamentoCatracaEletronica.Id FROM SeccionamentoCatracaEletronica "
        "JOIN PessoaEmpresa ON PessoaEmpresa.Id = SeccionamentoCatracaEletronica.Empresa_Id "
        "JOIN Seccionamento ON Seccionamento.Id = SeccionamentoCatracaEletronica.Seccionamento_Id "
        "WHERE SeccionamentoCatracaEletronica.Ativo = 1 AND PessoaEmpresa.Codigo = :Empresa "
        "AND Seccionamento.Codigo = :Agencia LIMIT 1");
    q->ParamByName("Empresa").SetAsString(pEmpresa);
    q->ParamByName("Agencia").SetAsString(emitente ? pAgenciaEmitente : pAgenciaEmbarque);
    q->Open();
    return q->RecordCount() > 0;
}

std::string TVelumarServidor::RetornaOrgaoReguladorPassagem(int32_t pPassagem_Id) {
    auto q = CriarADQueryGravacao();
    q->SetSQL("SELECT Func_ConsOrgaoReguladorPassagem(:pPassagem_Id) As OrgaoRegulador");
    q->ParamByName("pPassagem_Id").SetAsInteger(pPassagem_Id);
    q->Open();
    return q->FieldByName("OrgaoRegulador").IsNull() ? std::string()
                                                     : q->FieldByName("OrgaoRegulador").AsString();
}
