// uSMContainerPacotes: the five routines that turn a query's rows into a data packet,
// each with its own field-list rule (which column types keep their type with size 0,
// which change), and the one-line SQL helpers. Clients rely on the packets' field types,
// so the rules are stated once, in host/uRegrasPacote.h.
#include "host/uSMContainer.h"

#include "base/KaDataSetDlg.h"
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
