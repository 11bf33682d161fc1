// uDadosReferencia: the reference look-ups on the caller's connection (see uDadosReferencia.h).
#include "host/uDadosReferencia.h"

#include <algorithm>
#include <cmath>

#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "base/uSeccionamento.h"
#include "base/uUtil.h"
#include "host/uParametro.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

namespace dadosreferencia {

namespace {

// Answers the small questions the sale asks of the database: permissions, agencies, issuer, form
// numbers, loyalty rule, promotion. Each function runs on the connection its caller passes, so it
// reads within whatever transaction is open there. A missing row is usually an ordinary answer
// (empty text, zero or false), but a user without a profile and an agency without a voucher
// company raise. The two numbering functions differ only in the key they build before sharing one
// routine, and the agency clock by code resolves the id and goes on to the clock by id.
constexpr const char* kConsultasModuloPdv = "ZUVIVO";
// The gateway rows of the web platform's license (KaPassagem.Gateway.category).
constexpr const char* kCategoriaGatewayLicenca = "license";

}  // namespace

// ---- Users ----

bool VerificarPermissao(platform::Connection& c, const std::string& Permissao, int32_t IdUser) {
    // Comes before the look-ups, so the call is made even when the profile is missing and the
    // function raises.
    platform::escritas::Verificado(platform::rpc::rule::Permission);
    platform::Query perfil(&c);
    perfil.SetSQL("SELECT Perfil FROM Usuarios WHERE IdUser = :User_Id LIMIT 1");
    perfil.ParamByName("User_Id").SetAsInteger(IdUser);
    perfil.Open();
    // Zero stands for both an unknown user and a profile stored as 0. Either raises instead of
    // answering false, so the caller can tell a broken registration from a refused permission.
    const int32_t idPerfil = perfil.Eof() ? 0 : perfil.FieldByName("Perfil").AsInteger();
    if (idPerfil == 0) throw platform::Exception(kMsgPerfilUsuarioIndeterminado);

    platform::Query q(&c);
    // A grant may sit on the profile or on the user, since Permissoes.IdUser is matched against
    // both ids. The block is looked up for the user alone and does not depend on which grant row
    // was found. With profile 3 granting and user 40 blocked, the rows for 3 and for 40 both carry
    // UsuarioBloqueado = 1, so reading only the first row is enough.
    q.SetSQL(
        "SELECT Permissao.ObjName, "
        "IF(EXISTS(SELECT 1 FROM Permissoes AS Bloqueio WHERE Bloqueio.IdUser = :IdUser_Bloqueio "
        "AND Bloqueio.ObjName = Permissao.ObjName AND Bloqueio.Modulo = Permissao.Modulo "
        "AND Bloqueio.Bloqueio = 1), 1, 0) AS UsuarioBloqueado "
        "FROM Permissoes AS Permissao "
        "WHERE Permissao.Modulo = :Modulo AND Permissao.ObjName = :ObjName "
        "AND (Permissao.IdUser = :Perfil OR Permissao.IdUser = :IdUser) "
        "GROUP BY Permissao.Modulo, Permissao.IdUser, Permissao.ObjName");
    q.ParamByName("IdUser_Bloqueio").SetAsInteger(IdUser);
    q.ParamByName("Modulo").SetAsString(kConsultasModuloPdv);
    q.ParamByName("ObjName").SetAsString(Permissao);
    q.ParamByName("Perfil").SetAsInteger(idPerfil);
    q.ParamByName("IdUser").SetAsInteger(IdUser);
    q.Open();
    // No row means that neither the profile nor the user has the permission registered, which
    // refuses it; a block on the user overrides the grant of the profile.
    return !q.Eof() && q.FieldByName("UsuarioBloqueado").AsInteger() != 1;
}

// ---- BP-e issuer ----

int32_t BPe_ConsEmpresaEmitente(platform::Connection& c, const std::string& pEmpresa_Codigo,
                                const std::string& pSeccionamento_Codigo) {
    platform::Query q(&c);
    q.SetSQL("SELECT Func_EmpresaBpe(:EmpresaCodigo, :SeccionamentoCodigo) AS BPeEmpresa_Id");
    q.ParamByName("EmpresaCodigo").SetAsString(pEmpresa_Codigo);
    q.ParamByName("SeccionamentoCodigo").SetAsString(pSeccionamento_Codigo);
    q.Open();
    // A null from the function becomes 0, the value BPeHabilitado_EmpresaSeccionamento reads as no
    // issuer for this company and agency.
    if (q.Eof() || q.FieldByName("BPeEmpresa_Id").IsNull()) return 0;
    return q.FieldByName("BPeEmpresa_Id").AsInteger();
}

bool BPeHabilitado_EmpresaSeccionamento(platform::Connection& c, const std::string& pEmpresa_Codigo,
                                        const std::string& pSeccionamento_Codigo) {
    return BPe_ConsEmpresaEmitente(c, pEmpresa_Codigo, pSeccionamento_Codigo) > 0;
}

namespace {

// Expects a query already opened and reads its first column only, so the column a caller wants
// must come first in its SELECT.
std::string TextoOuVazio(platform::Query& q) {
    return q.Eof() ? std::string() : q.Fields(0).AsString();
}
// The 0 for no row is meant for ids; a caller cannot tell it from a stored 0.
int32_t InteiroOuZero(platform::Query& q) {
    return q.Eof() ? 0 : q.Fields(0).AsInteger();
}

}  // namespace

// ---- Agencies, users, states and tickets ----

std::string Seccionamento_Codigo(platform::Connection& c, int32_t pId) {
    platform::Query q(&c);
    q.SetSQL("SELECT Codigo FROM Seccionamento WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(pId);
    q.Open();
    return TextoOuVazio(q);
}

std::string Seccionamento_Descricao(platform::Connection& c, const std::string& pCodigo) {
    platform::Query q(&c);
    // Agency 0012 named Centro gives "0012 - Centro". CONCAT yields NULL when either part is NULL,
    // so an agency without a name has no description, not even its code.
    q.SetSQL("SELECT CONCAT(Codigo, ' - ', Nome) AS Descricao FROM Seccionamento WHERE Codigo = :Codigo");
    q.ParamByName("Codigo").SetAsString(pCodigo);
    q.Open();
    return TextoOuVazio(q);
}

// An agency's code names one agency: the look-up the agency unit already has.
std::string UF_Seccionamento(platform::Connection& c, const std::string& pAgencia) {
    return SiglaUFDoSeccionamento(c, pAgencia);
}

double AliquotaUF(platform::Connection& c, const std::string& pUF) {
    platform::Query q(&c);
    q.SetSQL("SELECT ICMSSaida FROM UF WHERE Sigla = :Sigla");
    q.ParamByName("Sigla").SetAsString(pUF);
    q.Open();
    // An unknown state and a state with no rate both give 0.0, so the result alone does not show
    // that the state exists.
    return q.Eof() || q.Fields(0).IsNull() ? 0.0 : q.Fields(0).AsFloat();
}

std::string Usuario_Nome(platform::Connection& c, int32_t pId) {
    platform::Query q(&c);
    q.SetSQL("SELECT Nome FROM Usuarios WHERE IdUser = :Id");
    q.ParamByName("Id").SetAsInteger(pId);
    q.Open();
    return TextoOuVazio(q);
}

int32_t Usuario_Id_CodigoSAT(platform::Connection& c, const std::string& pCodigoSAT) {
    platform::Query q(&c);
    // Both joins must match: an employee who has the code but no user row gives 0, like an unknown
    // code.
    q.SetSQL(
        "SELECT Usuarios.IdUser FROM Usuarios "
        "JOIN PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = Usuarios.Pessoa_Id_Funcionario "
        "WHERE PessoaFuncionario.CodigoSAT = :CodigoSAT");
    q.ParamByName("CodigoSAT").SetAsString(pCodigoSAT);
    q.Open();
    return InteiroOuZero(q);
}

platform::TDateTime DataHoraSeccionamento(platform::Connection& c, const std::string& AgenciaCodigo) {
    platform::Query q(&c);
    // Should a code be repeated, the lowest Id is taken, so the same agency answers each time.
    q.SetSQL("SELECT Id FROM Seccionamento WHERE Codigo = :Codigo ORDER BY Id LIMIT 1");
    q.ParamByName("Codigo").SetAsString(AgenciaCodigo);
    q.Open();
    // The int32_t argument selects the overload by id. An unknown code is not refused here: it
    // goes on as id 0, and the result is then whatever Func_HoraLocalSecc returns for 0.
    return DataHoraSeccionamento(c, InteiroOuZero(q));
}

// ---- Series and number of a new form ----
//
// The routine moves the counter and reads the new number back in one statement, so no two
// callers get one number. Asked outside a transaction (the pricing of a seat), the number is
// taken for good: it is reserved for the sale that asked, and a sale never recorded leaves
// it unused, never handed to another. Asked inside a recording's transaction, the counter
// row stays locked to its end and a rollback gives the number back. Either way the recording
// checks the number once more under the form's own lock before it writes the ticket.

namespace {

// Runs the numbering procedure for a key its callers have already built. Each call may use up a
// number, so it must not be repeated just to read the same one again.
std::unique_ptr<TBPe_Bilhete> CalcularSerie(platform::Connection& c, const std::string& pAgencia,
                                            const std::string& pEmpresa, const std::string& chave) {
    auto b = std::make_unique<TBPe_Bilhete>();
    try {
        platform::Query q(&c);
        q.SetSQL("CALL Proc_CalcularSerieBilhete_DS(:Agencia, :Empresa, :Modelo)");
        q.ParamByName("Agencia").SetAsString(pAgencia);
        q.ParamByName("Empresa").SetAsString(pEmpresa);
        q.ParamByName("Modelo").SetAsString(chave);
        q.Open();
        // When the procedure returns no row, the object still comes back, with its fields as
        // constructed. The pointer is therefore never null, and a caller has to look at Serie and
        // Bilhete to know whether a number was given.
        if (!q.Eof()) {
            b->Codigo = pEmpresa;
            // Codigo and Modelo echo what was asked; only the series and the number come from the
            // database. Modelo holds the full key, such as BPE0012, so comparing it with plain BPE
            // fails.
            b->Modelo = chave;
            b->Serie = q.FieldByName("Serie").AsString();
            b->Bilhete = q.FieldByName("Bilhete").AsString();
        }
    } catch (const std::exception& e) {
        // The caller's transaction runs again after a lost lock, so the conflict goes up as it is.
        if (platform::IsLockConflict(e)) throw;
        // The new exception replaces the original type, which is why the class name is added to
        // the text. A lock conflict must be let through before this point, or the caller could no
        // longer recognise it and run again.
        throw platform::Exception("SMVendas.BPe_CalcularSerieBilhete - " + platform::MessageOf(e) + " " +
                                  platform::ClassNameOf(e));
    }
    return b;
}

}  // namespace

std::unique_ptr<TBPe_Bilhete> BPe_CalcularSerieBilhete(platform::Connection& c, const std::string& pAgencia,
                                                       const std::string& pEmpresa, const std::string& pModelo) {
    // Only the exact text BPE is extended: with agency 0012 the key becomes BPE0012, which gives
    // each agency its own key. Another model, say XYZ, goes through unchanged.
    return CalcularSerie(c, pAgencia, pEmpresa, pModelo == "BPE" ? "BPE" + pAgencia : pModelo);
}

std::unique_ptr<TBPe_Bilhete> BPe_CalcularSerieBilheteUF(platform::Connection& c, const std::string& pAgencia,
                                                         const std::string& pEmpresa, const std::string& pModelo,
                                                         const std::string& pUFOrigem) {
    // With agency 0012 and origin SP the key is BPE0012SP, a different key from the BPE0012 of the
    // function above, so callers must keep to one of the two for the same form. For other models
    // the origin state is ignored.
    return CalcularSerie(c, pAgencia, pEmpresa, pModelo == "BPE" ? "BPE" + pAgencia + pUFOrigem : pModelo);
}

// ---- Voucher company and license gateway ----

std::string Empresa_CodigoVoucher(platform::Connection& c, const std::string& sSeccionamento_Codigo) {
    // Tries two sources in order: the company linked to the agency in SeccionamentoAgenciadora,
    // then the agency's own issuer. The second is asked only when the first gives no row.
    platform::Query q(&c);
    // Of several links for one agency the highest Id wins, so a newly added link takes over from
    // the earlier ones without their being removed.
    q.SetSQL(
        "SELECT PessoaEmpresa.Codigo FROM SeccionamentoAgenciadora "
        "JOIN Seccionamento ON Seccionamento.Id = SeccionamentoAgenciadora.Seccionamento_Id "
        "JOIN PessoaEmpresa ON PessoaEmpresa.Id = SeccionamentoAgenciadora.Pessoa_Id_Empresa "
        "WHERE Seccionamento.Codigo = :Codigo ORDER BY SeccionamentoAgenciadora.Id DESC LIMIT 1");
    q.ParamByName("Codigo").SetAsString(sSeccionamento_Codigo);
    q.Open();
    if (!q.Eof()) return q.Fields(0).AsString();
    // The same query object takes a second statement, so its parameter is set again before it is
    // opened. Here the company is matched by person, and the lowest Id decides when one person has
    // several company rows.
    q.SetSQL(
        "SELECT PessoaEmpresa.Codigo FROM Seccionamento "
        "JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Seccionamento.Pessoa_Id_Emitente "
        "WHERE Seccionamento.Codigo = :Codigo ORDER BY PessoaEmpresa.Id LIMIT 1");
    q.ParamByName("Codigo").SetAsString(sSeccionamento_Codigo);
    q.Open();
    if (!q.Eof()) return q.Fields(0).AsString();
    // An empty code would let a voucher go on without an issuer, so the missing setup stops the
    // caller with a text meant for the operator.
    throw platform::Exception(
        "\r\rA configuração da empresa emitente do voucher ainda\rnão foi feita para esta agência.\r\r"
        "Informe o comercial sobre este problema!");
}

TKaPassagemGateway LicencaHashKaPassagem(platform::Connection& c) {
    TKaPassagemGateway g;
    try {
        platform::Query q(&c);
        // The order by Id is what makes the outcome of the loop below predictable: with active
        // rows 4 and 9, the fields of 4 are written first and those of 9 replace them. Without it,
        // the row that wins would depend on the order the database happens to return.
        q.SetSQL(
            "SELECT Id, category, description, active, host, token FROM KaPassagem.Gateway "
            "WHERE active = 1 AND category = :category ORDER BY Id");
        q.ParamByName("category").SetAsString(kCategoriaGatewayLicenca);
        q.Open();
        bool achou = false;
        // Two active rows: the later one wins.
        for (q.First(); !q.Eof(); q.Next()) {
            achou = true;
            g.Id = q.FieldByName("Id").AsInteger();
            g.Category = q.FieldByName("category").AsString();
            g.Description = q.FieldByName("description").AsString();
            g.Active = q.FieldByName("active").AsInteger() != 0;
            g.Host = q.FieldByName("host").AsString();
            g.Token = q.FieldByName("token").AsString();
        }
        // Having no active row is not an error for the caller: it gets a gateway with its fields
        // as constructed, and this log line is the only trace.
        if (!achou) Servidor().LogServidor("LicencaHashKaPassagem: nenhum gateway ativo da categoria license.");
    } catch (const std::exception& e) {
        // The failure is logged here and then rethrown as it is, so the caller still sees the
        // original exception type.
        Servidor().LogServidor("LicencaHashKaPassagem: " + platform::MessageOf(e));
        throw;
    }
    return g;
}

// ---- Ticket history ----

void GravarHistoricoPassagem(int32_t Passagem_Id, const std::string& Texto, platform::Connection* pConexao) {
    // Id 0 means there is no ticket to write about, and it is tested before the connection: a call
    // with id 0 and a null connection returns quietly, while any other id with a null connection
    // raises.
    if (Passagem_Id == 0) return;
    if (!pConexao) throw platform::Exception("Conexão não informada.");
    // The text is written on the caller's own connection, so inside a transaction it is kept or
    // undone together with the change it describes.
    GravarHistoricoTexto(*pConexao, Passagem_Id, Texto);
}

// ---- Terminals, ticket types, loyalty, boarding and regulator ----

std::string Seccionamento_Codigo_Pdv(platform::Connection& c, int32_t pTerminal_Id) {
    auto q = std::make_unique<platform::Query>(&c);
    // The inner join means that a terminal whose agency row is missing gives an empty code, the
    // same as an unknown terminal.
    q->SetSQL(
        "SELECT Seccionamento.Codigo FROM Seccionamentopdv JOIN Seccionamento ON Seccionamento.Id = "
        "Seccionamentopdv.Seccionamento_Id WHERE Seccionamentopdv.Id = :Terminal_Id ");
    q->ParamByName("Terminal_Id").SetAsInteger(pTerminal_Id);
    q->Open();
    return q->RecordCount() == 0 ? std::string() : q->FieldByName("Codigo").AsString();
}

int32_t Seccionamento_Id(platform::Connection& c, const std::string& pCodigo) {
    auto q = std::make_unique<platform::Query>(&c);
    q->SetSQL("SELECT Id FROM Seccionamento WHERE Codigo = :Codigo");
    q->ParamByName("Codigo").SetAsString(pCodigo);
    q->Open();
    // As 0 stands for an unknown code, callers should test for it before using the result as a
    // key.
    return q->RecordCount() == 0 ? 0 : q->FieldByName("Id").AsInteger();
}

std::string TipoBilhete_Descricao(platform::Connection& c, const std::string& pTipoBilh) {
    auto q = std::make_unique<platform::Query>(&c);
    q->SetSQL("SELECT Descricao FROM TipoBilhete WHERE Codigo = :Codigo");
    q->ParamByName("Codigo").SetAsString(pTipoBilh);
    q->Open();
    return q->RecordCount() == 0 ? std::string() : q->FieldByName("Descricao").AsString();
}

platform::TDateTime DataHoraSeccionamento(platform::Connection& c, int32_t Agencia) {
    auto q = std::make_unique<platform::Query>(&c);
    // The time starts from the database's clock, not this machine's, and the function turns it
    // into the agency's local time. Servers with differing clocks thus agree on it.
    q->SetSQL("SELECT Func_HoraLocalSecc(:Agencia, CURRENT_TIMESTAMP)");
    q->ParamByName("Agencia").SetAsInteger(Agencia);
    q->Open();
    // A SELECT of an expression with no table returns one row, so the value is read without
    // testing for an empty result.
    return q->Fields(0).AsDateTime();
}

void ConsRegraFidalidade(platform::Connection& c, platform::TDateTime pVendaData, platform::TDateTime pViagemData,
                         int32_t pLinha_Id, int32_t pHorario_Id, int32_t pViagem_Id, int32_t pAgencia_Id,
                         const std::string& pOrigemCodigo, const std::string& pDestinoCodigo,
                         const std::string& pEmbarqueCodigo, const std::string& pDesembarqueCodigo,
                         TFidelidade& Fidelidade) {
    auto q = std::make_unique<platform::Query>(&c);
    // The placeholders follow the procedure's own argument order, in which the agency comes after
    // the four place codes, unlike this function's parameter list. Values are bound by name, so
    // the order of the lines below does not matter, but the order in this text does.
    q->SetSQL(
        "CALL Proc_ConsFidelidade( :pVendaData, :pViagemData, :pLinha_Id, :pHorario_Id, :pViagem_Id, "
        ":pOrigemCodigo, :pDestinoCodigo, :pEmbarqueCodigo, :pDesembarqueCodigo, :pAgencia_Id, "
        "\"Velumar PDV\"); ");
    // Both moments are cut to their date: a sale at 23:50 and one at 08:00 on the same day are
    // looked up alike.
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
        // The whole struct is reset, so a Fidelidade reused from an earlier look-up does not keep
        // the previous rule when none applies now.
        Fidelidade = TFidelidade{};
        return;
    }
    // Only the first row is used. Its fields are assigned one by one with no reset before them, so
    // a field added to TFidelidade needs its own line here or it keeps the caller's old value.
    q->First();
    Fidelidade.Id = q->FieldByName("Id").AsInteger();
    Fidelidade.Descricao = q->FieldByName("Descricao").AsString();
    Fidelidade.Tipo = q->FieldByName("Tipo").AsString();
    Fidelidade.Valor = q->FieldByName("Valor").AsCurrency();
    Fidelidade.VendaEmAberto = q->FieldByName("VendaEmAberto").AsBoolean();
    Fidelidade.VendaAntecipada = q->FieldByName("VendaAntecipada").AsBoolean();
}

bool VerificarEmissaoTaxaVirtual(platform::Connection& c, const std::string& pEmpresa,
                                 const std::string& pAgenciaEmbarque, const std::string& pAgenciaEmitente) {
    // The setting decides whose registration counts. With it on, the issuing agency is looked up;
    // with it off, the boarding agency. The other code is then ignored, so both have to be passed
    // correctly whatever the setting.
    const bool emitente = ParametroGlobal().AsBoolean("HabilitarCatracaEletronicaEmitente");
    auto q = std::make_unique<platform::Query>(&c);
    q->SetSQL(
        "SELECT SeccionamentoCatracaEletronica.Id FROM SeccionamentoCatracaEletronica "
        "JOIN PessoaEmpresa ON PessoaEmpresa.Id = SeccionamentoCatracaEletronica.Empresa_Id "
        "JOIN Seccionamento ON Seccionamento.Id = SeccionamentoCatracaEletronica.Seccionamento_Id "
        "WHERE SeccionamentoCatracaEletronica.Ativo = 1 AND PessoaEmpresa.Codigo = :Empresa "
        "AND Seccionamento.Codigo = :Agencia LIMIT 1");
    q->ParamByName("Empresa").SetAsString(pEmpresa);
    q->ParamByName("Agencia").SetAsString(emitente ? pAgenciaEmitente : pAgenciaEmbarque);
    q->Open();
    // One active row for the company and the chosen agency is enough, hence the LIMIT 1: only its
    // existence matters, not its Id.
    return q->RecordCount() > 0;
}

std::string RetornaOrgaoReguladorPassagem(platform::Connection& c, int32_t pPassagem_Id) {
    auto q = std::make_unique<platform::Query>(&c);
    q->SetSQL("SELECT Func_ConsOrgaoReguladorPassagem(:pPassagem_Id) As OrgaoRegulador");
    q->ParamByName("pPassagem_Id").SetAsInteger(pPassagem_Id);
    q->Open();
    // A null answer, meaning the function found no regulator for the ticket, is given as empty
    // text.
    return q->FieldByName("OrgaoRegulador").IsNull() ? std::string() : q->FieldByName("OrgaoRegulador").AsString();
}

// ---- Promotional sale rules ----

void AbrirVendaBilheteAcaoPromocional(platform::Query& q, platform::Connection* c, int32_t pVendaBilhete_Id) {
    // The query may arrive without a connection, as it does from VendaBilheteAcaoPromocional, so
    // it is bound before anything else. It is left open for the caller to read.
    q.SetConnection(c);
    // No TipoBilhete column is selected, yet the join matters: a rule whose ticket type does not
    // exist gives no row. An unconfirmed rule gives none either, so the caller sees an empty
    // result in both cases.
    q.SetSQL(
        "SELECT VendaBilhete.PermitirDescontoFaixaEtaria, "
        "VendaBilhete.PermitirAplicarDesconto, "
        "VendaBilhete.DescontoTipo, "
        "VendaBilhete.IncluirTaxaEmbarque, "
        "VendaBilhete.IncluirSeguro, "
        "VendaBilhete.IncluirPedagio, "
        "VendaBilhete.IncluirOutros, "
        "VendaBilhete.DescontoValor, VendaBilhete.BilheteMensagem "
        "FROM VendaBilhete JOIN TipoBilhete ON TipoBilhete.Codigo = VendaBilhete.TipoBilhete_Codigo "
        "WHERE VendaBilhete.Id = :Id AND VendaBilhete.Confirmado = 1");
    q.ParamByName("Id").SetAsInteger(pVendaBilhete_Id);
    q.Open();
}

platform::Variant VendaBilheteAcaoPromocional(platform::Connection& c, int32_t pVendaBilhete_Id) {
    platform::Query q;
    AbrirVendaBilheteAcaoPromocional(q, &c, pVendaBilhete_Id);
    // The packet is built from the query opened above while it is still alive; q is destroyed when
    // this returns.
    return Servidor().ResultOleVariantQuery(q);
}

}  // namespace dadosreferencia
