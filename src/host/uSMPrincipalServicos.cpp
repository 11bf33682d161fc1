// uSMPrincipalServicos: the principal module's small services (see uSMPrincipal.h): the
// database clock and an agency's local clock, names and codes of lines, companies and
// agencies, postal-code and place look-ups answered as place objects, the RMD number,
// telephone extensions, terminal screen sizes and satisfaction surveys, the validity-period
// writer, the virtual boarding fee, the offline data for BP-e contingency and three thin
// forwards of the scalar SQL helper. Each look-up is one query on the session's read or
// write connection; whatever the caller sends reaches the database as a bound value or an
// escaped literal (or, for the client's table, field and filter of DBMisc_*, as catalogue
// names and a filter rebuilt by the filter validator), never as SQL text.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/KaDBMisc.h"
#include "base/KaDialogs.h"
#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "base/uGancho.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "host/uSMPrincipal.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "host/uDadosReferencia.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

using platform::Query;
using platform::TDateTime;
using platform::Variant;
using platform::rpc::Out;

// Ties wire names to methods. The names in braces follow the order of the C++ parameters, so a
// parameter added, moved or renamed in a method must change here too. Reads and Writes declare
// what a call does to the data. For the Owner and Permission entries the text only states the
// rule; the check itself is a call at the top of the method body, and both have to be kept in
// step.
void TSMPrincipal::PublishServicos(platform::rpc::MethodTable<TSMPrincipal>& t) {
    namespace rule = platform::rpc::rule;
    t.Publish("DataServidor", &TSMPrincipal::DataServidor).Reads();
    t.Publish("Seccionamento_DataHora", &TSMPrincipal::Seccionamento_DataHora, {"Codigo"}).Reads();
    t.Publish("Linha_Descricao", &TSMPrincipal::Linha_Descricao, {"Codigo"}).Reads();
    t.Publish("Prefixo_Linha", &TSMPrincipal::Prefixo_Linha, {"Linha_Codigo", "Categoria_Codigo"}).Reads();
    t.Publish("MapaViagem", &TSMPrincipal::MapaViagem, {"Viagem_Id"}).Reads();
    t.Publish("PoderConcedente_Descricao", &TSMPrincipal::PoderConcedente_Descricao, {"Id"}).Reads();
    t.Publish("Empresa_Nome", &TSMPrincipal::Empresa_Nome, {"Codigo"}).Reads();
    t.Publish("Empresa_NomeUsual", &TSMPrincipal::Empresa_NomeUsual, {"Codigo"}).Reads();
    t.Publish("Empresa_CNPJ", &TSMPrincipal::Empresa_CNPJ, {"Codigo"}).Reads();
    t.Publish("Seccionamento_Id", &TSMPrincipal::Seccionamento_Id, {"Usuario"}).Reads();
    // Takes the numeric user id, while Seccionamento_Id above takes the login text, although both
    // publish their parameter under the same name.
    t.Publish("Seccionamento_Id_Usuario", &TSMPrincipal::Seccionamento_Id_Usuario, {"Usuario"}).Reads();
    t.Publish("Secc_Id", &TSMPrincipal::Secc_Id, {"Codigo"}).Reads();
    t.Publish("TipoRMD", &TSMPrincipal::TipoRMD, {"CodigoSAT"}).Reads();
    t.Publish("ExistsCPF_CNPJ", &TSMPrincipal::ExistsCPF_CNPJ, {"CPF_CNPJ"}).Reads();
    t.Publish("ExisteEmpresaAgenciadoraNFSe", &TSMPrincipal::ExisteEmpresaAgenciadoraNFSe,
              {"pEmpresa_Codigo", "pSeccionamento_Codigo"}).Reads();
    t.Publish("SeccionamentoSimples", &TSMPrincipal::SeccionamentoSimples).Reads();
    t.Publish("ConsultarPermissoes", &TSMPrincipal::ConsultarPermissoes, {"pObjName"}).Reads();
    t.Publish("ConfigEmitirVoucherImprimir", &TSMPrincipal::ConfigEmitirVoucherImprimir,
              {"iSeccionamento_Id"}).Reads();
    t.Publish("CalcTipLin", &TSMPrincipal::CalcTipLin, {"Origem", "Destino"}).Reads();
    // Out marks the parameters that carry results back to the caller; the agency code is the one
    // input here.
    t.Publish("RetornaGeoLocalizacaoSeccionamento", &TSMPrincipal::RetornaGeoLocalizacaoSeccionamento,
              {"pSeccionamento_Codigo", Out("pX"), Out("pY")}).Reads();
    t.Publish("GravarTamanhoTela", &TSMPrincipal::GravarTamanhoTela,
              {"Seccionamento_Id", "Tamanho_Largura", "Tamanho_Altura", "Terminal_Nome"})
        .Writes(rule::Owner,
                "the agency is the principal's; an existing size row is never rewritten");
    t.Publish("GravaPesquisaSatisfacao", &TSMPrincipal::GravaPesquisaSatisfacao, {"usuario"})
        .Writes(rule::Owner,
                "the user is the principal's own");
    // The rule is enforced by VerificarFuncionarioDoPrincipal, which compares the employee sent
    // with the one stored for the session's user.
    t.Publish("GravarRamalFuncionario", &TSMPrincipal::GravarRamalFuncionario, {"Funcionario_Id", "Ramal"})
        .Writes(rule::Owner,
                "the employee is the principal user's own");
    // Declared as a read, yet its body runs the same owner check as GravarRamalFuncionario,
    // because the answer includes the extension's password.
    t.Publish("ConsultarRamalFuncionario", &TSMPrincipal::ConsultarRamalFuncionario,
              {"Funcionario_Id", Out("Usuario"), Out("Senha"), Out("URL")}).Reads();
    t.Publish("VigenciaDataDlg", &TSMPrincipal::VigenciaDataDlg, {"pVigencia"})
        .Writes(rule::Permission,
                "validity periods are back-office reference data (rewriting one by id takes a line's "
                "departures off sale): on a TCP session the principal must hold the user administration "
                "permission; web and in-process callers are trusted");
    t.Publish("Msg", &TSMPrincipal::Msg, {"Msg"}).Reads();
    t.Publish("VerificarEmissaoTaxaVirtual", &TSMPrincipal::VerificarEmissaoTaxaVirtual,
              {"pEmpresa", "pAgenciaEmbarque", "pAgenciaEmitente"}).Reads();
    // Writes nothing by itself: the fee is produced by the function registered through
    // DefinirQRCodeEmbarque, so the rule stated here is one that function has to keep.
    t.Publish("DadosEmissaoTaxaVirtual", &TSMPrincipal::DadosEmissaoTaxaVirtual,
              {"pEmpresa", "pAgenciaEmbarque", "pAgenciaEmitente", "pKmPercurso", "pPassagem_Id"})
        .Writes(rule::State,
                "at most one boarding fee per ticket: an existing fee is answered again and a credit goes "
                "from unused to used once, under its row's lock; any agency printing the ticket may ask for it");
    t.Publish("CarregarDadosBPeContingencia", &TSMPrincipal::CarregarDadosBPeContingencia,
              {Out("Seccionamento"), Out("Emitente"), Out("Linha"), Out("LinhaCategoria")}).Reads();
    t.Publish("SetLocalidade", &TSMPrincipal::SetLocalidade, {"Text"}).Reads();
    t.Publish("SetLogradouro_CEP", &TSMPrincipal::SetLogradouro_CEP, {"CEP"}).Reads();
    t.Publish("SetPais", &TSMPrincipal::SetPais, {"Text"}).Reads();
    t.Publish("SetRegiao", &TSMPrincipal::SetRegiao, {"Text"}).Reads();
    // A pure calculation on its arguments that touches no table.
    t.Publish("GerarNumRmd", &TSMPrincipal::GerarNumRmd,
              {"dVenda", "cTipoBilh", "cTipLin", "cClass", "cTipoSI", "cCodOAg", "cCodAgExt"}).Reads();
    t.Publish("DBMisc_Exists", &TSMPrincipal::DBMisc_Exists, {"TableName", "Filter"}).Reads();
    t.Publish("DBMisc_String", &TSMPrincipal::DBMisc_String, {"Campo", "Tabela", "Filtro"}).Reads();
    t.Publish("DBMisc_Integer", &TSMPrincipal::DBMisc_Integer, {"Campo", "Tabela", "Filtro"}).Reads();
}

namespace {

// A query on the session's read (write) connection with its statement set.
std::unique_ptr<Query> Leitura(std::string sql) {
    // The statement comes back set but not opened, so that the caller can bind its parameters
    // first. The caller owns the query through the unique_ptr, and any result must be copied out
    // before it goes out of scope.
    auto q = Servidor().CriarADQueryLeitura();
    q->SetSQL(std::move(sql));
    return q;
}

// Serves some reads as well as the writes. GravarTamanhoTela, for one, checks for a row and
// inserts it through the same query object, so both statements run on one connection.
std::unique_ptr<Query> Gravacao(std::string sql) {
    auto q = Servidor().CriarADQueryGravacao();
    q->SetSQL(std::move(sql));
    return q;
}

// The first column of the first row as text; empty without a row or for NULL.
std::string PrimeiroTexto(Query& q) {
    // Opens the query itself, so parameters must be bound before the call and the caller must not
    // open it. A missing row, a NULL and an empty text give the same answer; look-ups that have to
    // tell a missing row apart open their query on their own and raise.
    q.Open();
    if (q.IsEmpty() || q.Fields(0).IsNull()) return {};
    return q.Fields(0).AsString();
}

// ---- The virtual boarding fee's module ----

TGancho<TSMPrincipal::TQRCodeEmbarque> gQRCodeEmbarque;

// ---- Place look-ups ----

// The state and country of a place, joined the same way by every place look-up.
constexpr const char* kJoinUFPais =
    " LEFT JOIN UF ON UF.Id = Localidade.UF_Id"
    " LEFT JOIN PaisRegiao ON PaisRegiao.Id = UF.PaisRegiao_Id"
    " LEFT JOIN Pais ON Pais.Id = PaisRegiao.Pais_Id ";

// A column of the current row when the query has it (the postal-code sources differ in
// which fields they fill); the field keeps its value otherwise.
void Copiar(Query& q, const char* coluna, std::string& destino) {
    // A column that is present but NULL clears the field, while a column the query doesn't select
    // leaves it alone. SetLocalidade depends on the second case: it sets Id by hand and its query
    // selects no Id.
    if (platform::Field* f = q.FindField(coluna)) destino = f->IsNull() ? std::string() : f->AsString();
}
// NULL becomes 0, so in the integer fields of a place 0 stands for "no such reference".
void Copiar(Query& q, const char* coluna, int32_t& destino) {
    if (platform::Field* f = q.FindField(coluna)) destino = f->IsNull() ? 0 : f->AsInteger();
}

// The column aliases are the contract between this routine and the queries of SetLocalidade and
// FonteCEP. A query fills a field by selecting a column under exactly this name; a differing alias
// raises no error and just leaves the field at its previous value. Among the postal-code sources,
// only the last one selects CEP and CEP_Id.
void PreencherLocalidade(Query& q, TClassLocalidade& l) {
    Copiar(q, "Id", l.Id);
    Copiar(q, "Nome", l.Nome);
    Copiar(q, "UnidadeOperacionalCEP_Id", l.UnidadeOperacionalCEP_Id);
    Copiar(q, "CaixaPostalComunitariaCEP_Id", l.CaixaPostalComunitariaCEP_Id);
    Copiar(q, "GrandeUsuarioCEP_Id", l.GrandeUsuarioCEP_Id);
    Copiar(q, "LocalidadeLogradouro_Id", l.LocalidadeLogradouro_Id);
    Copiar(q, "Logradouro_Nome", l.Logradouro_Nome);
    Copiar(q, "Logradouro_Complemento", l.Logradouro_Complemento);
    Copiar(q, "LocalidadeBairro_Id", l.LocalidadeBairro_Id);
    Copiar(q, "BairroInicial_Nome", l.BairroInicial_Nome);
    Copiar(q, "CaixaPostal", l.CaixaPostal);
    Copiar(q, "CEP", l.CEP);
    Copiar(q, "CEP_Id", l.CEP_Id);
    Copiar(q, "UF_Sigla", l.UF_Sigla);
    Copiar(q, "Pais_Nome", l.Pais_Nome);
}

// The five sources of an address by postal code, in the order they are tried: operational
// units, community post boxes, large users, streets of places whose streets have their own
// codes, and places with a single code.
const std::string& FonteCEP(int i) {
    // Built once, on the first call, and shared afterwards. kJoinUFPais refers to Localidade, so
    // it must come after the join that brings Localidade in; it starts and ends with a space,
    // which lets the pieces be glued together. ORDER BY Id LIMIT 1 makes the lowest id win when a
    // code occurs twice. In the street source, a street with initial district 7 and final district
    // 9 yields NULL for district id and name, which Copiar turns into 0 and an empty text; with 7
    // and 7, or no final district, it yields district 7.
    static const std::string fontes[] = {
        std::string("SELECT UnidadeOperacionalCEP.Id AS UnidadeOperacionalCEP_Id,"
                    " UnidadeOperacionalCEP.LocalidadeBairro_Id, Bairro.Nome AS BairroInicial_Nome,"
                    " Localidade.Id, Localidade.Nome,"
                    " UnidadeOperacionalCEP.LocalidadeLogradouro_Id, Logradouro.Nome AS Logradouro_Nome,"
                    " UF.Sigla AS UF_Sigla, Pais.Nome AS Pais_Nome,"
                    " UnidadeOperacionalCEP.Complemento AS Logradouro_Complemento,"
                    " UnidadeOperacionalCEP.CaixaPostal"
                    " FROM UnidadeOperacionalCEP"
                    " JOIN Localidade ON Localidade.Id = UnidadeOperacionalCEP.Localidade_Id") +
            kJoinUFPais +
            " LEFT JOIN LocalidadeBairro ON LocalidadeBairro.Id = UnidadeOperacionalCEP.LocalidadeBairro_Id"
            " LEFT JOIN Bairro ON Bairro.Id = LocalidadeBairro.Bairro_Id"
            " LEFT JOIN LocalidadeLogradouro ON LocalidadeLogradouro.Id = "
            "UnidadeOperacionalCEP.LocalidadeLogradouro_Id"
            " LEFT JOIN Logradouro ON Logradouro.Id = LocalidadeLogradouro.Logradouro_Id"
            " WHERE UnidadeOperacionalCEP.CEP = :CEP ORDER BY UnidadeOperacionalCEP.Id LIMIT 1",
        std::string("SELECT CaixaPostalComunitaria.Id AS CaixaPostalComunitariaCEP_Id,"
                    " Localidade.Id, Localidade.Nome, UF.Sigla AS UF_Sigla, Pais.Nome AS Pais_Nome"
                    " FROM CaixaPostalComunitaria"
                    " JOIN Localidade ON Localidade.Id = CaixaPostalComunitaria.Localidade_Id") +
            kJoinUFPais +
            " WHERE CaixaPostalComunitaria.CEP = :CEP ORDER BY CaixaPostalComunitaria.Id LIMIT 1",
        std::string("SELECT GrandeUsuarioCep.Id AS GrandeUsuarioCEP_Id,"
                    " GrandeUsuarioCep.LocalidadeBairro_Id, Bairro.Nome AS BairroInicial_Nome,"
                    " Localidade.Id, Localidade.Nome,"
                    " GrandeUsuarioCep.LocalidadeLogradouro_Id, Logradouro.Nome AS Logradouro_Nome,"
                    " UF.Sigla AS UF_Sigla, Pais.Nome AS Pais_Nome,"
                    " GrandeUsuarioCep.Complemento AS Logradouro_Complemento"
                    " FROM GrandeUsuarioCep"
                    " JOIN Localidade ON Localidade.Id = GrandeUsuarioCep.Localidade_Id") +
            kJoinUFPais +
            " LEFT JOIN LocalidadeBairro ON LocalidadeBairro.Id = GrandeUsuarioCep.LocalidadeBairro_Id"
            " LEFT JOIN Bairro ON Bairro.Id = LocalidadeBairro.Bairro_Id"
            " LEFT JOIN LocalidadeLogradouro ON LocalidadeLogradouro.Id = "
            "GrandeUsuarioCep.LocalidadeLogradouro_Id"
            " LEFT JOIN Logradouro ON Logradouro.Id = LocalidadeLogradouro.Logradouro_Id"
            " WHERE GrandeUsuarioCep.CEP = :CEP ORDER BY GrandeUsuarioCep.Id LIMIT 1",
        // A street that spans several districts names none of them.
        std::string(
            "SELECT IF(LocalidadeLogradouro.LocalidadeBairro_Id_Final IS NULL"
            " OR LocalidadeLogradouro.LocalidadeBairro_Id_Final = "
            "LocalidadeLogradouro.LocalidadeBairro_Id_Inicial,"
            " LocalidadeLogradouro.LocalidadeBairro_Id_Inicial, NULL) AS LocalidadeBairro_Id,"
            " IF(LocalidadeLogradouro.LocalidadeBairro_Id_Final IS NULL"
            " OR LocalidadeLogradouro.LocalidadeBairro_Id_Final = "
            "LocalidadeLogradouro.LocalidadeBairro_Id_Inicial,"
            " Bairro.Nome, NULL) AS BairroInicial_Nome,"
            " Localidade.Id, LocalidadeLogradouro.Id AS LocalidadeLogradouro_Id,"
            " Logradouro.Nome AS Logradouro_Nome, LocalidadeLogradouro.Complemento AS Logradouro_Complemento,"
            " UF.Sigla AS UF_Sigla, Pais.Nome AS Pais_Nome, Localidade.Nome"
            " FROM LocalidadeLogradouro"
            " JOIN Localidade ON Localidade.Id = LocalidadeLogradouro.Localidade_Id"
            " JOIN Logradouro ON Logradouro.Id = LocalidadeLogradouro.Logradouro_Id") +
            kJoinUFPais +
            " LEFT JOIN LocalidadeBairro ON LocalidadeBairro.Id = "
            "LocalidadeLogradouro.LocalidadeBairro_Id_Inicial"
            " LEFT JOIN Bairro ON Bairro.Id = LocalidadeBairro.Bairro_Id"
            " WHERE LocalidadeLogradouro.CEP = :CEP AND Localidade.TipoCEP <> 0"
            " ORDER BY LocalidadeLogradouro.Id LIMIT 1",
        std::string("SELECT Localidade.Id, Localidade.Nome, UF.Sigla AS UF_Sigla, Pais.Nome AS Pais_Nome,"
                    " LocalidadeCEP.CEP, LocalidadeCEP.Id AS CEP_Id"
                    " FROM LocalidadeCEP"
                    " JOIN Localidade ON Localidade.Id = LocalidadeCEP.Localidade_Id") +
            kJoinUFPais + " WHERE LocalidadeCEP.CEP = :CEP ORDER BY LocalidadeCEP.Id LIMIT 1",
    };
    // The index isn't checked: it must be 0 to 4, the range the loop in SetLogradouro_CEP runs
    // through.
    return fontes[i];
}

// The whole number a caller's text names, for the look-ups keyed by an id typed as text;
// false for anything else (which then reads as "not found").
bool IdDoTexto(const std::string& texto, int32_t& id) {
    // Blanks around the number are accepted, so " 12 " gives 12. Callers use id only when the
    // answer is true.
    return platform::TryStrToInt(platform::Trim(texto), id);
}

// On a TCP session the employee of an extension must be the logged-in user's own: the
// extension carries the telephony account's password.
void VerificarFuncionarioDoPrincipal(int32_t Funcionario_Id) {
    // Names the Owner rule that GravarRamalFuncionario is published with. It stands before the
    // early return, so sessions not bound to a principal pass through it as well.
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    // Sessions that aren't bound to a principal have no logged-in user to compare with, so the
    // employee id is accepted as sent.
    if (!SessaoVinculadaAoPrincipal()) return;
    const std::optional<platform::rpc::Principal> p = PrincipalAtual();
    // The next lines dereference p, so this relies on RaiseError leaving the function by an
    // exception.
    if (!p) RaiseError(kMsgSessaoNaoAutenticada);
    // The employee is read from the user's own row, with the user id taken from the session and
    // not from the call.
    auto q = Leitura("SELECT Pessoa_Id_Funcionario FROM Usuarios WHERE IdUser = :IdUser");
    q->ParamByName("IdUser").SetAsInteger(p->Usuario_Id);
    q->Open();
    // No user row, a user without an employee and a user with another employee all get the same
    // refusal. If the row holds employee 12, a call for 15 is refused and a call for 12 goes on.
    if (q->IsEmpty() || q->Fields(0).IsNull() || q->Fields(0).AsInteger() != Funcionario_Id)
        RaiseError("Operação recusada: o funcionário não é o usuário da sessão.");
}

}  // namespace

// Registers the function that produces the virtual boarding fee. Until something is registered,
// DadosEmissaoTaxaVirtual answers with an error.
void TSMPrincipal::DefinirQRCodeEmbarque(TQRCodeEmbarque fn) { gQRCodeEmbarque.Definir(std::move(fn)); }
// Hands the function out by value, so a caller works with its own copy for the whole call even if
// another one is registered meanwhile.
TSMPrincipal::TQRCodeEmbarque TSMPrincipal::QRCodeEmbarque() { return gQRCodeEmbarque.Obter(); }

// ---- Look-ups of one query each ----

TDateTime TSMPrincipal::DataServidor() {
    return Servidor().GetDataHoraServidor();
}

TDateTime TSMPrincipal::Seccionamento_DataHora(const std::string& Codigo) {
    // The database function gets the agency's id and the database's current time, so the clock of
    // this process plays no part. MySQL rejects a scalar subquery that returns more than one row,
    // so the query counts on Codigo being unique among agencies.
    auto q = Leitura(
        "SELECT Func_HoraLocalSecc((SELECT Id FROM Seccionamento WHERE Codigo = :Codigo), CURRENT_TIMESTAMP)"
        " AS DataHora");
    q->ParamByName("Codigo").SetAsString(Codigo);
    q->Open();
    // The zero date tells the caller that no local time could be worked out; no error is raised
    // for it.
    if (q->IsEmpty() || q->Fields(0).IsNull()) return TDateTime(0);
    return q->Fields(0).AsDateTime();
}

std::string TSMPrincipal::Linha_Descricao(const std::string& Codigo) {
    // An empty code is answered without a query.
    if (Codigo.empty()) return {};
    // Yields a text such as "A x B" from the names of the line's two end agencies. The joins are
    // inner and CONCAT gives NULL when one of its parts is NULL, so a line lacking an end or a
    // name reads as empty. The double-quoted literals need a MySQL session without ANSI_QUOTES,
    // which would take them for identifiers; other statements here need the same.
    auto q = Gravacao(
        "SELECT CONCAT(Origem.Nome, \" x \", Destino.Nome) AS Descricao FROM Linha"
        " JOIN Seccionamento Origem ON Origem.Id = Linha.SeccionamentoOrigem_Id"
        " JOIN Seccionamento Destino ON Destino.Id = Linha.SeccionamentoDestino_Id"
        " WHERE Linha.Codigo = :Codigo");
    // Names the tables the statement reads; keep the list in step with the joins if the query
    // changes.
    q->SetReferencia({"Linha", "Seccionamento"});
    q->ParamByName("Codigo").SetAsString(Codigo);
    return PrimeiroTexto(*q);
}

std::string TSMPrincipal::Prefixo_Linha(const std::string& Linha_Codigo,
                                        const std::string& Categoria_Codigo) {
    // PrefixoANTT is preferred and Prefixo steps in only when it is NULL: an empty text in
    // PrefixoANTT is still returned as it is. The vehicle category is reached through
    // VeiculoPoderConcedente and TipoVeiculo, and when several prefixes match, the one with the
    // lowest id is taken. No match gives an empty text, not an error.
    auto q = Leitura(
        "SELECT IFNULL(PrefixoLinha.PrefixoANTT, PrefixoLinha.Prefixo) AS Prefixo FROM PrefixoLinha"
        " JOIN Linha ON Linha.Id = PrefixoLinha.Linha_Id"
        " JOIN VeiculoPoderConcedente ON VeiculoPoderConcedente.Id = PrefixoLinha.VeiculoPoderConcedente_Id"
        " JOIN TipoVeiculo ON TipoVeiculo.Id = VeiculoPoderConcedente.TipoVeiculo_Id"
        " WHERE Linha.Codigo = :Linha_Codigo AND TipoVeiculo.CategoriaSAT = :Categoria_Codigo"
        " ORDER BY PrefixoLinha.Id LIMIT 1");
    q->ParamByName("Linha_Codigo").SetAsString(Linha_Codigo);
    q->ParamByName("Categoria_Codigo").SetAsString(Categoria_Codigo);
    return PrimeiroTexto(*q);
}

std::string TSMPrincipal::MapaViagem(int32_t Viagem_Id) {
    auto q = Leitura("SELECT MapaViagem FROM Viagem WHERE Id = :Id");
    q->ParamByName("Id").SetAsInteger(Viagem_Id);
    q->Open();
    // An unknown trip is an error, while a known trip whose map is NULL gives an empty text, so
    // the caller can tell the two apart.
    if (q->IsEmpty()) RaiseErrorFmt("Mapa de viagem não cadastrado: %d", {Variant(int64_t(Viagem_Id))});
    return q->Fields(0).IsNull() ? std::string() : q->Fields(0).AsString();
}

std::string TSMPrincipal::PoderConcedente_Descricao(int32_t Id) {
    auto q = Leitura("SELECT Descricao FROM PoderConcedente WHERE Id = :Id");
    q->ParamByName("Id").SetAsInteger(Id);
    q->Open();
    // As with MapaViagem, an id without a row raises instead of returning an empty description.
    if (q->IsEmpty())
        RaiseErrorFmt("Poder concedente não cadastrado ou indisponível: %d", {Variant(int64_t(Id))});
    return q->Fields(0).AsString();
}

namespace {

// A column of the company with that code: read (or write) connection; no row raises.
std::string DadoEmpresa(const std::string& coluna, const std::string& join, const std::string& Codigo,
                        bool gravacao) {
    // The column and the join are pasted into the statement as SQL, so they may only ever be
    // constants written in this program, as in the three callers below. The company code, which
    // comes from outside, is bound.
    std::string sql = "SELECT " + coluna +
                      " FROM PessoaEmpresa JOIN Pessoa ON Pessoa.Id = PessoaEmpresa.Pessoa_Id" + join +
                      " WHERE PessoaEmpresa.Codigo = :Codigo LIMIT 1";
    // Only one branch runs, so moving the text in both is fine.
    auto q = gravacao ? Gravacao(std::move(sql)) : Leitura(std::move(sql));
    q->ParamByName("Codigo").SetAsString(Codigo);
    q->Open();
    // A company whose column is NULL gives an empty text; only a missing row raises. An extra
    // inner join passed by the caller counts here too, since it can remove the row.
    if (q->IsEmpty()) RaiseErrorFmt("Empresa não cadastrada ou indisponível: %s", {Variant(Codigo)});
    return q->Fields(0).IsNull() ? std::string() : q->Fields(0).AsString();
}

}  // namespace

std::string TSMPrincipal::Empresa_Nome(const std::string& Codigo) {
    return DadoEmpresa("Pessoa.Nome", "", Codigo, false);
}

std::string TSMPrincipal::Empresa_NomeUsual(const std::string& Codigo) {
    // Goes to the write connection, unlike the name and the CNPJ, which are read on the read
    // connection.
    return DadoEmpresa("Pessoa.NomeUsual", "", Codigo, true);
}

std::string TSMPrincipal::Empresa_CNPJ(const std::string& Codigo) {
    // The join text has to begin with a space because it is appended straight after the ON clause.
    // Being an inner join, it makes a company without a PessoaJuridica row raise the "not
    // registered" error.
    return DadoEmpresa("PessoaJuridica.CNPJ", " JOIN PessoaJuridica ON PessoaJuridica.Pessoa_Id = Pessoa.Id",
                       Codigo, false);
}

int32_t TSMPrincipal::Seccionamento_Id(const std::string& Usuario) {
    // Usuario is matched against the login. An unknown login raises, whereas a known user without
    // an agency gives 0.
    auto q = Leitura("SELECT Seccionamento_Id FROM Usuarios WHERE Login = :Login LIMIT 1");
    q->ParamByName("Login").SetAsString(Usuario);
    q->Open();
    if (q->IsEmpty()) RaiseError("Seccionamento não encontrado");
    return q->Fields(0).IsNull() ? 0 : q->Fields(0).AsInteger();
}

int32_t TSMPrincipal::Seccionamento_Id_Usuario(int32_t Usuario) {
    // The same answers as Seccionamento_Id, found by the numeric user id: an error for an unknown
    // user, 0 for a user without an agency.
    auto q = Leitura("SELECT Seccionamento_Id FROM Usuarios WHERE IdUser = :IdUser");
    q->ParamByName("IdUser").SetAsInteger(Usuario);
    q->Open();
    if (q->IsEmpty()) RaiseError("Seccionamento não encontrado");
    return q->Fields(0).IsNull() ? 0 : q->Fields(0).AsInteger();
}

int32_t TSMPrincipal::Secc_Id(const std::string& Codigo) {
    auto q = Leitura("SELECT Id FROM Seccionamento WHERE Codigo = :Codigo");
    q->ParamByName("Codigo").SetAsString(Codigo);
    q->Open();
    // An unknown code raises, so a caller that gets an id back can use it without testing for 0.
    if (q->IsEmpty()) RaiseErrorFmt("Seccionamento não cadastrado ou indisponivel: %s", {Variant(Codigo)});
    return q->Fields(0).AsInteger();
}

std::string TSMPrincipal::TipoRMD(const std::string& CodigoSAT) {
    auto q = Leitura("SELECT TipoRmd FROM PessoaFuncionario WHERE CodigoSAT = :CodigoSAT LIMIT 1");
    q->ParamByName("CodigoSAT").SetAsString(CodigoSAT);
    // An unknown employee and an employee without a type both give an empty text; neither is an
    // error.
    return PrimeiroTexto(*q);
}

bool TSMPrincipal::ExistsCPF_CNPJ(const std::string& CPF_CNPJ) {
    const std::string texto = platform::Trim(CPF_CNPJ);
    // The length is counted on the trimmed text before any formatting: 11 bare digits are looked
    // up as a CPF in PessoaFisica and 14 as a CNPJ in PessoaJuridica.
    const bool cnpj = platform::CharLength(texto) > 11;
    auto q = Leitura(cnpj ? "SELECT 1 FROM PessoaJuridica WHERE CNPJ = :Documento LIMIT 1"
                          : "SELECT 1 FROM PessoaFisica WHERE CPF = :Documento LIMIT 1");
    // The tables are searched for the form that FormatCPFCNPJ produces, not for the text as the
    // caller typed it.
    q->ParamByName("Documento").SetAsString(FormatCPFCNPJ(texto));
    q->Open();
    return !q->IsEmpty();
}

bool TSMPrincipal::ExisteEmpresaAgenciadoraNFSe(const std::string& pEmpresa_Codigo,
                                                const std::string& pSeccionamento_Codigo) {
    // The link between company and agency is the state: from the agency to its place, from the
    // place to its UF, and from there to the NFSe companies configured for that UF. Two agencies
    // in the same state therefore get the same answer for a given company. The joins are inner, so
    // an agency without a place answers false.
    auto q = Gravacao(
        "SELECT 1 FROM vrk.NFSeEmpresaUF"
        " JOIN NFSeEmpresa ON NFSeEmpresa.Id = NFSeEmpresaUF.NFSeEmpresa_Id"
        " JOIN UF ON UF.Id = NFSeEmpresaUF.UF_Id"
        " JOIN Localidade ON Localidade.UF_Id = UF.Id"
        " JOIN Seccionamento ON Seccionamento.Localidade_Id = Localidade.Id"
        " WHERE Seccionamento.Codigo = :Seccionamento_Codigo"
        " AND NFSeEmpresa.EmpresaAgenciadora_Codigo = :EmpresaCodigo LIMIT 1");
    q->ParamByName("Seccionamento_Codigo").SetAsString(pSeccionamento_Codigo);
    q->ParamByName("EmpresaCodigo").SetAsString(pEmpresa_Codigo);
    q->Open();
    return !q->IsEmpty();
}

Variant TSMPrincipal::SeccionamentoSimples() {
    // Returns the whole agency table, unfiltered and in no promised order; a caller that needs an
    // order has to sort the rows.
    return Servidor().ResultOleVariant(
        "SELECT Id, Codigo, Nome, Func_RemoveAccents(Nome) AS NomeSemAcento, eRodoviaria, "
        "eEmbarqueDesembarque "
        "FROM Seccionamento");
}

// Lists the active users and profiles with an unblocked entry for this object, one row per user
// even when the permission is stored twice. The order is by the computed type, so "Perfil" rows
// come before "Usuário" rows, and by name within each. Agencia is NULL for a user without an
// agency, because the left join finds nothing and CONCAT passes the NULL on.
Variant TSMPrincipal::ConsultarPermissoes(const std::string& pObjName) {
    // The packet routine takes SQL text: the name goes in as an escaped literal.
    return Servidor().ResultOleVariant(
        "SELECT \" \" AS X, Usuarios.IdUser,"
        " IF(Usuarios.Tipo = \"U\", \"Usuário\", \"Perfil\") AS Tipo,"
        " Permissoes.ObjName AS ObJName, Usuarios.Nome,"
        " CONCAT(Seccionamento.Codigo, \" - \", Seccionamento.Nome) AS Agencia"
        " FROM Permissoes"
        " JOIN Usuarios ON Usuarios.IdUser = Permissoes.IdUser"
        " LEFT JOIN Seccionamento ON Seccionamento.Id = Usuarios.Seccionamento_Id"
        " WHERE Permissoes.ObjName = " +
        QuotedStr(pObjName) +
        " AND Permissoes.Modulo = \"ZUVIVO\" AND Permissoes.Bloqueio = 0 AND Usuarios.Ativo = 1"
        " GROUP BY Usuarios.IdUser ORDER BY Tipo, Usuarios.Nome");
}

Variant TSMPrincipal::ConfigEmitirVoucherImprimir(int32_t iSeccionamento_Id) {
    // Must come before the query: the agency id is chosen by the caller, and the trips returned
    // are those configured for that agency.
    VerificarPrincipalSeccionamento(iSeccionamento_Id);
    // The id is an integer turned into digits, so it can be appended to the text without quoting.
    // MSGPA50 can hold many rows for one trip; the grouping reduces them to one row per trip.
    return Servidor().ResultOleVariantMaster(
        "SELECT Passagem.Linha, Passagem.Sentido, Passagem.Saida, Passagem.HoraInic, Passagem.HoraPar,"
        " Passagem.Viagem"
        " FROM ConfigEmitirVoucherImprimir Config"
        " JOIN ConfigEmitirVoucherImprimirItem Item ON Item.ConfigEmitirVoucherImprimir_Id = Config.Id"
        " JOIN DaROD.MSGPA50 Passagem ON Passagem.Viagem_Id = Item.Viagem_Id"
        " WHERE Config.Agencia_Id = " +
        std::to_string(iSeccionamento_Id) + " GROUP BY Passagem.Viagem_Id");
}

// Classifies the stretch between two agencies: "2" within one state, "3" between states of one
// country, "4" between countries. With states 25 and 25 it gives "2"; with 25 and 19, both in
// country 1, "3"; with countries 1 and 2, "4". The text is empty when either code isn't found or
// its place doesn't lead through to a state and a country.
std::string TSMPrincipal::CalcTipLin(const std::string& Origem, const std::string& Destino) {
    auto q = Leitura(
        "SELECT Localidade.UF_Id, PaisRegiao.Pais_Id FROM Seccionamento"
        " JOIN Localidade ON Localidade.Id = Seccionamento.Localidade_Id"
        " JOIN UF ON UF.Id = Localidade.UF_Id"
        " JOIN PaisRegiao ON PaisRegiao.Id = UF.PaisRegiao_Id"
        " WHERE Seccionamento.Codigo = :Codigo");
    struct Lugar {
        int32_t uf = 0, pais = 0;
    };
    // One prepared query serves both agencies. It is closed after a successful read so that the
    // second call can bind another code and open it again; after a miss it isn't used again, since
    // the method returns at once.
    auto ler = [&](const std::string& codigo, Lugar& l) {
        q->ParamByName("Codigo").SetAsString(codigo);
        q->Open();
        if (q->IsEmpty()) return false;
        l.uf = q->Fields(0).AsInteger();
        l.pais = q->Fields(1).AsInteger();
        q->Close();
        return true;
    };
    Lugar o, d;
    // A missing origin ends the method before the destination is looked up.
    if (!ler(Origem, o) || !ler(Destino, d)) return {};
    // The state is compared first: a state belongs to one region and so to one country, which
    // means equal states need no country test.
    if (o.uf == d.uf) return "2";
    return o.pais == d.pais ? "3" : "4";
}

// ---- Writers and the rest ----

void TSMPrincipal::RetornaGeoLocalizacaoSeccionamento(const std::string& pSeccionamento_Codigo, double& pX,
                                                      double& pY) {
    // Both results are set before anything can fail, so every way out of the method leaves them
    // defined.
    pX = 0;
    pY = 0;
    try {
        // Created inside the try block so that a failure to get the connection also ends in 0, 0
        // and doesn't reach the caller.
        platform::Query q(Servidor().ConexaoMysqlLeitura());
        q.SetSQL(
            "SELECT ST_X(Localidade.GeoLocalizacao) As pX, ST_Y(Localidade.GeoLocalizacao) As pY"
            " FROM Seccionamento JOIN Localidade ON Localidade.Id = Seccionamento.Localidade_Id"
            " WHERE Seccionamento.Codigo = :Codigo");
        q.ParamByName("Codigo").SetAsString(pSeccionamento_Codigo);
        q.Open();
        if (q.IsEmpty()) return;
        // Both values are read into locals before either result is assigned. If reading the second
        // one throws, the caller still gets 0, 0 and not a real X paired with a zero Y.
        const double x = q.Fields(0).IsNull() ? 0 : q.Fields(0).AsFloat();
        const double y = q.Fields(1).IsNull() ? 0 : q.Fields(1).AsFloat();
        pX = x;
        pY = y;
    } catch (...) {
        // A place without a position is no error for the caller: it gets 0, 0.
    }
}

void TSMPrincipal::GravarTamanhoTela(int32_t Seccionamento_Id, int32_t Tamanho_Largura,
                                     int32_t Tamanho_Altura, const std::string& Terminal_Nome) {
    // Refuses an agency that isn't the principal's before any row is read or written.
    VerificarPrincipalSeccionamento(Seccionamento_Id);
    auto q = Gravacao(
        "SELECT Id FROM TamanhoTela WHERE Terminal_Nome = :Terminal_Nome AND Seccionamento_Id = "
        ":Seccionamento_Id"
        " LIMIT 1");
    q->ParamByName("Terminal_Nome").SetAsString(Terminal_Nome);
    q->ParamByName("Seccionamento_Id").SetAsInteger(Seccionamento_Id);
    q->Open();
    // The first size stored for a terminal in an agency stays. If 1024 by 768 is on record and the
    // terminal later reports 1920 by 1080, the call returns without changing it.
    if (!q->IsEmpty()) return;
    // Only the two sizes are bound below. Terminal_Nome and Seccionamento_Id keep the values bound
    // for the SELECT, so these parameter names must stay the same in both statements.
    q->SetSQL(
        "INSERT INTO TamanhoTela (Seccionamento_Id, Terminal_Nome, Tamanho_Largura, Tamanho_Altura)"
        " VALUES (:Seccionamento_Id, :Terminal_Nome, :Tamanho_Largura, :Tamanho_Altura)");
    q->ParamByName("Tamanho_Largura").SetAsInteger(Tamanho_Largura);
    q->ParamByName("Tamanho_Altura").SetAsInteger(Tamanho_Altura);
    q->ExecSQL();
}

bool TSMPrincipal::GravaPesquisaSatisfacao(int32_t usuario) {
    // Stands outside the try block, as does the parameter read below, so a refusal reaches the
    // caller as an error and isn't turned into false.
    VerificarPrincipalUsuario(usuario);
    // Read first: a missing parameter is an error, not a false.
    const std::string url = ParametroGlobal().AsString("PesquisaSatisfacao");
    try {
        auto q = Gravacao(
            "INSERT INTO PesquisaSatisfacao (usuario_id, formularioUrl, datahoraregistro)"
            " VALUES (:Usuario_Id, :FormularioUrl, :DataHoraRegistro)");
        q->ParamByName("Usuario_Id").SetAsInteger(usuario);
        q->ParamByName("FormularioUrl").SetAsString(url);
        // The time comes from the clock of this process, not from the database clock that
        // DataServidor answers with.
        q->ParamByName("DataHoraRegistro").SetAsDateTime(platform::Now());
        q->ExecSQL();
        return true;
    } catch (const std::exception&) {
        // A failed insert is reported as false only; the message of the exception is dropped.
        return false;
    }
}

// Updates the employee's extension, or creates the row when there is none yet. The returned text
// is empty on success and failures arrive as exceptions, so a caller learns nothing from the
// value.
std::string TSMPrincipal::GravarRamalFuncionario(int32_t Funcionario_Id, const std::string& Ramal) {
    VerificarFuncionarioDoPrincipal(Funcionario_Id);
    auto q = Gravacao("UPDATE VoipRamal SET Ramal = :Ramal WHERE Pessoa_Id = :Pessoa_Id");
    q->ParamByName("Ramal").SetAsString(Ramal);
    q->ParamByName("Pessoa_Id").SetAsInteger(Funcionario_Id);
    // Found rows, not changed ones: the same extension again is no reason for a second row.
    if (q->ExecSQL() == 0) {
        // Reached when the UPDATE found no row for the employee. Both parameters keep their names,
        // so the values bound above serve the INSERT as well. Only the person and the extension
        // are written; the user, password and address that ConsultarRamalFuncionario reads are
        // left to the table's defaults.
        q->SetSQL("INSERT INTO VoipRamal (Pessoa_Id, Ramal) VALUES (:Pessoa_Id, :Ramal)");
        q->ExecSQL();
    }
    return {};
}

std::string TSMPrincipal::ConsultarRamalFuncionario(int32_t Funcionario_Id, std::string& Usuario,
                                                    std::string& Senha, std::string& URL) {
    // The check runs before the results are touched, so a refused call doesn't even clear them.
    VerificarFuncionarioDoPrincipal(Funcionario_Id);
    // Cleared before the look-up, so that an employee without an extension gets four empty texts
    // and never leftovers from the caller's variables.
    Usuario.clear();
    Senha.clear();
    URL.clear();
    auto q = Leitura("SELECT Ramal, Usuario, Senha, URL FROM VoipRamal WHERE Pessoa_Id = :Pessoa_Id LIMIT 1");
    q->ParamByName("Pessoa_Id").SetAsInteger(Funcionario_Id);
    q->Open();
    if (q->IsEmpty()) return {};
    Usuario = q->FieldByName("Usuario").AsString();
    Senha = q->FieldByName("Senha").AsString();
    URL = q->FieldByName("URL").AsString();
    return q->FieldByName("Ramal").AsString();
}

// Id 0 means a new period: it is inserted and its new id returned. Any other Id rewrites that
// period in place and returns the Id as it was given.
int32_t TSMPrincipal::VigenciaDataDlg(const TVigencia& pVigencia) {
    // The periods that schedules, fares and rules of every agency hang on: a back-office
    // correction, not a point-of-sale one.
    ExigirAdministradorDeUsuarios();
    // Binds the four values that the INSERT and the UPDATE share, so both treat a missing end
    // alike. The fraction of DataFinal is cut off before the test: 0.75, a time of day on the zero
    // date, counts as 0 and is stored as NULL. Id isn't bound here because only the UPDATE has
    // that parameter.
    auto datas = [&](Query& q) {
        q.ParamByName("DataInicial").SetAsDate(pVigencia.DataInicial);
        q.ParamByName("ObsInicial").SetAsString(pVigencia.ObsInicial);
        // An end on the zero date means "no end".
        if (std::trunc(double(pVigencia.DataFinal)) == 0)
            q.ParamByName("DataFinal").Clear(platform::FieldType::Date);
        else
            q.ParamByName("DataFinal").SetAsDate(pVigencia.DataFinal);
        q.ParamByName("ObsFinal").SetAsString(pVigencia.ObsFinal);
    };
    if (pVigencia.Id == 0) {
        // Both hours are the database's time at the moment of insertion, HoraFinal included even
        // when the period has no end. The UPDATE below leaves the two hours as they were.
        auto q = Gravacao(
            "INSERT INTO Vigencia (DataInicial, HoraInicial, ObsInicial, DataFinal, HoraFinal, ObsFinal)"
            " VALUES (:DataInicial, CURRENT_TIME, :ObsInicial, :DataFinal, CURRENT_TIME, :ObsFinal)");
        datas(*q);
        q->ExecSQL();
        // MySQL keeps the last generated id per connection, so it must be asked for on the write
        // connection that ran the INSERT, and before another insert happens there.
        return Servidor().GetLastInsertId(Servidor().ConexaoMysqlGravacao());
    }
    auto q = Gravacao(
        "UPDATE Vigencia SET DataInicial = :DataInicial, ObsInicial = :ObsInicial, DataFinal = :DataFinal,"
        " ObsFinal = :ObsFinal WHERE Id = :Id");
    datas(*q);
    q->ParamByName("Id").SetAsInteger(pVigencia.Id);
    q->ExecSQL();
    return pVigencia.Id;
}

void TSMPrincipal::Msg(const std::string& Msg) {
    // Sends the caller's text back as an error, so the method has no normal return. The text goes
    // to RaiseError and not to RaiseErrorFmt, which would take a percent sign in it for a
    // placeholder.
    RaiseError(Msg);
}

bool TSMPrincipal::VerificarEmissaoTaxaVirtual(const std::string& pEmpresa,
                                               const std::string& pAgenciaEmbarque,
                                               const std::string& pAgenciaEmitente) {
    // The decision is made in dadosreferencia; this method only lends it the write connection.
    return dadosreferencia::VerificarEmissaoTaxaVirtual(*Servidor().ConexaoMysqlGravacao(), pEmpresa, pAgenciaEmbarque, pAgenciaEmitente);
}

// Finds the registered fee function, looks up the regulating body of the ticket and lets the
// function fill the answer. The issuing agency is part of the published call but has no influence
// on the result.
TRespostaEmbarqueVirtual TSMPrincipal::DadosEmissaoTaxaVirtual(const std::string& pEmpresa,
                                                               const std::string& pAgenciaEmbarque,
                                                               const std::string& /*pAgenciaEmitente*/,
                                                               double pKmPercurso, int32_t pPassagem_Id) {
    const TQRCodeEmbarque qrcode = QRCodeEmbarque();
    // Tested first, so that a server without the fee function refuses before it makes any query.
    if (!qrcode) RaiseError("Serviço de embarque virtual indisponível neste servidor.");
    TRespostaEmbarqueVirtual resposta;  // what the caller gets when no data is produced
    // The regulating body is derived from the ticket and never taken from the caller.
    const std::string orgao = dadosreferencia::RetornaOrgaoReguladorPassagem(*Servidor().ConexaoMysqlGravacao(), pPassagem_Id);
    // The distance goes on in whole kilometres, cut and not rounded: 12.9 becomes 12. The function
    // writes into resposta, which is returned unchanged if it writes nothing.
    qrcode(pEmpresa, pAgenciaEmbarque, orgao, std::trunc(pKmPercurso), pPassagem_Id, resposta);
    return resposta;
}

// Fills four independent tables, one after another. An error in a later query reaches the caller
// as an exception, so the results are of use only when the call returns normally.
void TSMPrincipal::CarregarDadosBPeContingencia(Variant& Seccionamento, Variant& Emitente, Variant& Linha,
                                                Variant& LinhaCategoria) {
    TVelumarServidor& s = Servidor();
    // The left joins keep agencies that have no place or state; their UF and IBGE columns are then
    // NULL.
    Seccionamento = s.ResultOleVariant(
        "SELECT Seccionamento.Pessoa_Id, Seccionamento.Codigo, Seccionamento.Nome, UF.Sigla AS UF_Sigla,"
        " UF.Id AS UF_Id, Localidade.CodigoIBGE"
        " FROM Seccionamento"
        " LEFT JOIN Localidade ON Localidade.Id = Seccionamento.Localidade_Id"
        " LEFT JOIN UF ON UF.Id = Localidade.UF_Id"
        " ORDER BY Seccionamento.Codigo");
    // One row per issuing company. As with the agencies, a company without a place stays in the
    // list with NULL in the place and state columns.
    Emitente = s.ResultOleVariant(
        "SELECT BPeEmpresa.CNPJ AS Emitente_CNPJ, BPeEmpresa.IE AS Emitente_IE, BPeEmpresa.IM AS Emitente_IM,"
        " BPeEmpresa.RazaoSocial AS Emitente_RazaoSocial, BPeEmpresa.NomeFantasia AS Emitente_NomeFantasia,"
        " BPeEmpresa.Logradouro AS Emitente_Logradouro, BPeEmpresa.Numero AS Emitente_Numero,"
        " BPeEmpresa.Bairro AS Emitente_Bairro, Localidade.CodigoIBGE, Localidade.Nome AS Emitente_Municipio,"
        " BPeEmpresa.CEP AS Emitente_CEP, UF.Sigla AS Emitente_UFSigla, UF.Id AS EmitenteUF_Id,"
        " BPeEmpresa.Empresa_Codigo, BPeEmpresa.TAR AS Empresa_TAR, BPeEmpresa.CRT AS Emitente_CRT,"
        " BPeEmpresa.CNAE AS Emitente_CNAE, UF.ICMSSaida AS Empresa_AliqICMS"
        " FROM BPeEmpresa"
        " LEFT JOIN Localidade ON Localidade.Id = BPeEmpresa.Localidade_Id"
        " LEFT JOIN UF ON UF.Id = Localidade.UF_Id"
        " ORDER BY BPeEmpresa.Id");
    // Shared by the two line queries so that they use the same tables and aliases. The inner joins
    // leave out a line that lacks an end agency or a company.
    const std::string linhas =
        " FROM Linha"
        " JOIN Seccionamento Origem ON Origem.Id = Linha.SeccionamentoOrigem_Id"
        " JOIN Seccionamento Destino ON Destino.Id = Linha.SeccionamentoDestino_Id"
        " JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Linha.Pessoa_Id"
        " JOIN Pessoa Empresa ON Empresa.Id = Linha.Pessoa_Id";
    // Kept apart from the joins because LinhaCategoria has to insert further joins between them
    // and this WHERE clause. Using it in both queries makes them cover lines of the same status
    // and type.
    const std::string normais = " WHERE Linha.Situacao = \"Normal\" AND Linha.Tipo = \"Rodoviário\"";
    Linha = s.ResultOleVariant(
        "SELECT Linha.Codigo AS Linha_Codigo, CONCAT(Origem.Nome, \" x \", Destino.Nome) AS Linha_Descricao,"
        " CONCAT(PessoaEmpresa.Codigo, \" - \", Empresa.NomeUsual) AS Linha_Empresa" +
        linhas + normais + " ORDER BY Linha.Id");
    // Gives a row for each prefix of a line, so a line with prefixes for three vehicle categories
    // appears three times, and a line without a prefix, though present in Linha, doesn't appear.
    // The BP-e service type is joined loosely: a category without one stays in the list with NULL
    // in both service columns. The prefix follows the same preference as in Prefixo_Linha.
    LinhaCategoria = s.ResultOleVariant(
        "SELECT Linha.Codigo AS Linha_Codigo, CONCAT(PessoaEmpresa.Codigo, \" \", Empresa.NomeUsual) AS "
        "Linha_Empresa,"
        " TipoVeiculo.CategoriaSAT AS Linha_CategoriaSAT,"
        " CONCAT(Origem.Nome, \" x \", Destino.Nome) AS Linha_Descricao,"
        " TipoVeiculo.Descricao_Empresa AS Categoria_Descricao,"
        " IFNULL(PrefixoLinha.PrefixoANTT, PrefixoLinha.Prefixo) AS Linha_Prefixo,"
        " TipoServicoBPe.Codigo AS Linha_TipoServicoCodigoBPe,"
        " TipoServicoBPe.Descricao AS Linha_TipoServicoDescricaoBPe" +
        linhas +
        " JOIN PrefixoLinha ON PrefixoLinha.Linha_Id = Linha.Id"
        " JOIN VeiculoPoderConcedente ON VeiculoPoderConcedente.Id = PrefixoLinha.VeiculoPoderConcedente_Id"
        " JOIN TipoVeiculo ON TipoVeiculo.Id = VeiculoPoderConcedente.TipoVeiculo_Id"
        " LEFT JOIN TipoServicoBPe ON TipoServicoBPe.Id = TipoVeiculo.TipoServicoBPe_Id" +
        normais + " ORDER BY Linha.Codigo, TipoVeiculo.CategoriaSAT");
}

TClassLocalidade TSMPrincipal::SetLocalidade(const std::string& Text) {
    // Text has to hold the place's id as a number. Unlike SetPais, this method has no branch that
    // answers blank text with an empty object.
    const int32_t id = platform::StrToInt(Text);
    // A place can have several postal codes or none: the code with the lowest id is taken, and a
    // place without one is still found, with an empty CEP and CEP_Id 0.
    auto q = Leitura(
        std::string("SELECT Localidade.Nome, LocalidadeCEP.CEP, UF.Sigla AS UF_Sigla, Pais.Nome AS Pais_Nome,"
                    " LocalidadeCEP.Id AS CEP_Id FROM Localidade") +
        kJoinUFPais +
        " LEFT JOIN LocalidadeCEP ON LocalidadeCEP.Localidade_Id = Localidade.Id"
        " WHERE Localidade.Id = :Id ORDER BY LocalidadeCEP.Id LIMIT 1");
    q->ParamByName("Id").SetAsInteger(id);
    q->Open();
    if (q->IsEmpty()) RaiseErrorFmt("Localidade não cadastrada ou indisponivel: %d", {Variant(int64_t(id))});
    TClassLocalidade l;
    // Set by hand because the query selects no Id column; PreencherLocalidade leaves the field
    // alone for that reason.
    l.Id = id;
    PreencherLocalidade(*q, l);
    return l;
}

// Goes through the sources of FonteCEP in turn and answers from the first one that has the code,
// so a code listed both as an operational unit and as a street is answered as the unit. The text
// is bound as it was received, without trimming or formatting, and must match the stored form.
TClassLocalidade TSMPrincipal::SetLogradouro_CEP(const std::string& CEP) {
    auto q = Servidor().CriarADQueryLeitura();
    // The limit is the number of statements in FonteCEP; a source added there is tried only if
    // this number grows with it.
    for (int i = 0; i < 5; ++i) {
        q->SetSQL(FonteCEP(i));
        q->ParamByName("CEP").SetAsString(CEP);
        q->Open();
        if (!q->IsEmpty()) {
            TClassLocalidade l;
            PreencherLocalidade(*q, l);
            return l;
        }
        // The same query object carries the next source's statement, so the empty result is closed
        // first.
        q->Close();
    }
    // Also the answer for a well-formed code that none of the sources knows. There is no return
    // after it: the method relies on the exception to leave.
    RaiseErrorFmt("Número de CEP inválido: %s", {Variant(CEP)});
}

// Has three outcomes: blank text gives an empty object and no error, the id of an existing country
// gives that country, and everything else raises. Text that isn't a number and a number without a
// row both fall through to the same error at the end.
TClassPais TSMPrincipal::SetPais(const std::string& Text) {
    TClassPais p;
    if (platform::Trim(Text).empty()) return p;
    int32_t id = 0;
    // Only a number can name a country; any other text is simply not one.
    if (IdDoTexto(Text, id)) {
        auto q = Leitura(" SELECT Id, Nome, Sigla FROM Pais WHERE Id = :Id");
        q->ParamByName("Id").SetAsInteger(id);
        q->Open();
        if (!q->IsEmpty()) {
            p.Id = q->FieldByName("Id").AsInteger();
            p.Nome = q->FieldByName("Nome").AsString();
            p.Sigla = q->FieldByName("Sigla").AsString();
            return p;
        }
    }
    RaiseErrorFmt("País não localizado ou indisponível: %s", {Variant(Text)});
}

// Follows the same pattern as SetPais: blank text gives an empty object, a known id gives the
// region, and other text or an unknown id raises.
TClassRegiao TSMPrincipal::SetRegiao(const std::string& Text) {
    TClassRegiao r;
    if (platform::Trim(Text).empty()) return r;
    int32_t id = 0;
    if (IdDoTexto(Text, id)) {
        auto q = Leitura(" SELECT Id, Nome FROM Regiao WHERE Id = :Id");
        q->ParamByName("Id").SetAsInteger(id);
        q->Open();
        if (!q->IsEmpty()) {
            r.Id = q->FieldByName("Id").AsInteger();
            r.Nome = q->FieldByName("Nome").AsString();
            return r;
        }
    }
    RaiseErrorFmt("Região não localizada ou indisponível: %s", {Variant(Text)});
}

// Adds four numbers: a prefix built from the ticket's codes, the sale date as digits, the agency
// and the external agency. Type "01", line type "2", class "01", blank SI, 7 March 2024, agency
// "1234" and external agency "10" give 1210 + 7034 + 1234 + 10 = 9488, returned as "009488". A
// part that isn't a number counts as 0.
std::string TSMPrincipal::GerarNumRmd(TDateTime dVenda, const std::string& cTipoBilh,
                                      const std::string& cTipLin, const std::string& cClass,
                                      const std::string& cTipoSI, const std::string& cCodOAg,
                                      const std::string& cCodAgExt) {
    const std::string tipoSI = platform::Trim(cTipoSI).empty() ? std::string("00") : cTipoSI;
    std::string data = "00000";
    // The date becomes day, month and the last digit of the year: 7 March 2024 gives "07034",
    // which enters the sum as 7034. A zero date keeps "00000" and adds nothing.
    if (double(dVenda) != 0) {
        int ano = 0, mes = 0, dia = 0;
        platform::DecodeDate(dVenda, ano, mes, dia);
        data = PadZerosInt(dia, 2) + PadZerosInt(mes, 2) + std::to_string(ano % 10);
    }
    // This type has a fixed answer whatever the other arguments are.
    if (cTipoBilh == "04") return "000000";
    // Only the last digit of the class is used: "01" gives 1 and "12" gives 2, while text that
    // isn't a number gives 0. The SI code in the next line is cut down in the same way, and a
    // blank one has already become "00".
    const std::string c = std::to_string(platform::StrToIntDef(cClass, 0) % 10);
    const std::string s = std::to_string(platform::StrToIntDef(tipoSI, 0) % 10);
    std::string prefixo;
    // The order of the tests matters. Type "02" is handled first, even with class "03", and leaves
    // the type out: line type "3", class "01" and SI "00" give "310". Class "03" drops the class
    // digit instead: type "01", line type "2" and SI "01" give "0121". In the remaining cases type
    // "03" is written as "01"; with class "03" it has already been taken by the second branch and
    // stays "03".
    if (cTipoBilh == "02")
        prefixo = cTipLin + c + s;
    else if (cClass == "03")
        prefixo = cTipoBilh + cTipLin + s;
    else
        prefixo = (cTipoBilh == "03" ? std::string("01") : cTipoBilh) + cTipLin + c + s;
    // Summed wide: four numbers of up to ten digits never overflow here.
    const int64_t soma = int64_t(platform::StrToIntDef(prefixo, 0)) + platform::StrToIntDef(data, 0) +
                         platform::StrToIntDef(cCodOAg, 0) + platform::StrToIntDef(cCodAgExt, 0);
    // Filled up with zeros on the left to six digits, the same length as the fixed answer for type
    // "04".
    return PadZerosInt64(soma, 6);
}

// ---- The scalar SQL helper ----

// The client's table, field and filter are judged by TKaDBMisc on the catalogue's names
// (CheckClientPieces), never by words in their text.
bool TSMPrincipal::DBMisc_Exists(const std::string& TableName, const std::string& Filter) {
    TKaDBMisc m;
    m.SetConnection(Servidor().ConexaoMysqlLeitura());
    // Must be set before the query is asked for: the table name and the filter come from the
    // client, and this switch is what has them judged.
    m.CheckClientPieces = true;
    return m.Exists(TableName, Filter);
}

std::string TSMPrincipal::DBMisc_String(const std::string& Campo, const std::string& Tabela,
                                        const std::string& Filtro) {
    // A helper is made for each call, so neither the connection nor the switch carries over from
    // one request to the next.
    TKaDBMisc m;
    m.SetConnection(Servidor().ConexaoMysqlLeitura());
    m.CheckClientPieces = true;
    return m.AsString(Campo, Tabela, Filtro);
}

int32_t TSMPrincipal::DBMisc_Integer(const std::string& Campo, const std::string& Tabela,
                                     const std::string& Filtro) {
    // Goes through DBMisc_String, so the client's pieces get the same check and the value is read
    // on the same read connection. The text found has to be a whole number for the conversion.
    return platform::StrToInt(DBMisc_String(Campo, Tabela, Filtro));
}
