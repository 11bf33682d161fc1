// uEventoPessoa: the reference module's person look-ups (see uEventoPessoa.h): customers and
// persons by id, CPF or CNPJ, contract clients, employees and drivers by code or SAT
// code, RMD types, users by login, the permission to exempt a rebooking fee and whether
// the satisfaction survey is due. A customer's birth date, address, web e-mail and income
// answer only those host/uDadosPessoais.h lets read them; name, documents and phones,
// what a counter sale needs to find and fill a passenger, answer every agency.
#include <string>

#include "base/KaDialogs.h"
#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "host/uDadosPessoais.h"
#include "host/uParametro.h"
#include "platform/core/Text.h"
#include "pricing/uEventoPessoa.h"
#include "pricing/uSMEventoComum.h"

using platform::Variant;
using namespace evento;

namespace {

// Each of these messages ends in a colon and a space because the caller appends the value that was
// asked for, so the text has to stay at the front of the string.
constexpr const char* kClienteIndisponivel = "Cliente não cadastrado ou indisponível: ";
constexpr const char* kPessoaIndisponivel = "Pessoa não cadastrada ou indisponível: ";
constexpr const char* kFuncionarioIndisponivel = "Funcionário não cadastrado ou indisponível: ";
constexpr const char* kUsuarioIndisponivel = "Usuário não cadastrado ou indisponível: ";

// The residential address's place, postal code, street and district of a person.
constexpr const char* kJoinEnderecoPessoa =
    " LEFT JOIN Localidade ON Localidade.Id = PessoaEndereco.Localidade_Id"
    " LEFT JOIN LocalidadeCEP ON LocalidadeCEP.Localidade_Id = Localidade.Id"
    " LEFT JOIN UF ON UF.Id = Localidade.UF_Id"
    " LEFT JOIN PaisRegiao ON PaisRegiao.Id = UF.PaisRegiao_Id"
    " LEFT JOIN Pais ON Pais.Id = PaisRegiao.Pais_Id"
    " LEFT JOIN LocalidadeLogradouro ON LocalidadeLogradouro.Id = PessoaEndereco.LocalidadeLogradouro_Id"
    " LEFT JOIN Logradouro ON Logradouro.Id = LocalidadeLogradouro.Logradouro_Id"
    " LEFT JOIN LocalidadeBairro ON LocalidadeBairro.Id = PessoaEndereco.LocalidadeBairro_Id"
    " LEFT JOIN Bairro ON Bairro.Id = LocalidadeBairro.Bairro_Id";

// The address columns come in pieces so that a statement can put its own columns between them, as
// PessoaSetText does with the place's name. This piece and kColunasEnderecoFim end in a comma, so
// another column must follow them.
constexpr const char* kColunasEndereco =
    " LocalidadeCEP.CEP AS Localidade_CEP, LocalidadeLogradouro.CEP AS Logradouro_CEP,"
    " PessoaEndereco.Localidade_Id,";

constexpr const char* kColunasEnderecoFim =
    " PessoaEndereco.LocalidadeBairro_Id, PessoaEndereco.LocalidadeLogradouro_Id, PessoaEndereco.Numero,"
    " PessoaEndereco.Logradouro, PessoaEndereco.Bairro, PessoaEndereco.CEP, PessoaEndereco.Complemento,";

// Has no trailing comma, unlike the two pieces above, so it has to be the last item before FROM.
constexpr const char* kColunasCaixaPostal =
    " PessoaEndereco.CaixaPostal, PessoaEndereco.CaixaPostalComunitaria_Id, PessoaEndereco.GrandeUsuarioCEP_Id,"
    " PessoaEndereco.UnidadeOperacionalCEP_Id";

// The condition of a person look-up by id, CPF or CNPJ; false when the kind names none.
bool CondicaoPessoa(std::string& sql, const std::string& Tipo, int32_t Id) {
    // An Id other than 0 wins and Tipo is then not looked at: Id 7 gives "WHERE Pessoa.Id = :Id"
    // whatever the kind. With Id 0 the kind is compared exactly, letter case included, and picks
    // the CPF or the CNPJ column. On false the statement is left as it came.
    if (Id != 0) sql += " WHERE Pessoa.Id = :Id";
    else if (Tipo == "Residencial") sql += " WHERE PessoaFisica.CPF = :Documento";
    else if (Tipo == "Comercial") sql += " WHERE PessoaJuridica.CNPJ = :Documento";
    else return false;
    // A place with several postal codes yields one row for each, and this fixes their order. It
    // also means that a statement passed here must already join LocalidadeCEP, as
    // kJoinEnderecoPessoa does.
    sql += " ORDER BY LocalidadeCEP.Id";
    return true;
}

// Whether the caller may read the restricted data of every person the look-up names (by
// id, or every holder of the CPF or CNPJ): the statement's :Livre.
bool Livre(platform::Connection& c, int32_t Id, bool cpf, const std::string& Documento) {
    // An Id of 0 means "no id", the same convention as in CondicaoPessoa, so that permission is
    // asked about the same persons the statement will find. The cpf flag matters only for the
    // look-up by document.
    return Id != 0 ? PodeLerDadosRestritos(Id) : PodeLerDadosRestritosDoDocumento(c, cpf, Documento);
}

// A restricted column: NULL, of the column's own type, for a caller who may not read it.
std::string Restrita(const std::string& coluna, const std::string& nome) {
    // Yields one select item with a leading space and no comma: Restrita("Pessoa.EmailWeb",
    // "Email") gives " IF(:Livre, Pessoa.EmailWeb, NULL) AS Email". Both arguments go into the SQL
    // as plain text, so they must be names written in the code, and the statement must have :Livre
    // bound.
    return " IF(:Livre, " + coluna + ", NULL) AS " + nome;
}

// Completes and runs the statements of PessoaSetText and PessoaJovemSetText. The sql must stop
// after its joins, without a WHERE, and must use :Livre; it is taken by value because the
// condition is appended to it. A non-null tipoEndereco means that the statement also has a
// :TipoEndereco parameter.
Variant PessoaPorCondicao(platform::Connection& c, std::string sql, const std::string& CPF_CNPJ, const std::string& Tipo, int32_t Id,
                          const std::string* tipoEndereco) {
    // A kind that is neither would list every person: it names nobody.
    if (!CondicaoPessoa(sql, Tipo, Id)) RaiseError(kClienteIndisponivel + CPF_CNPJ);
    // CondicaoPessoa has already refused other kinds, so without an Id a Tipo that is not
    // "Residencial" can only be "Comercial", and false here means CNPJ.
    const bool livre = Livre(c, Id, Tipo == "Residencial", CPF_CNPJ);
    auto q = Consulta(c, sql);
    // The statement holds either :Id or :Documento, never both, so this choice must stay the same
    // as the one in CondicaoPessoa.
    if (Id != 0) q->ParamByName("Id").SetAsInteger(Id);
    else q->ParamByName("Documento").SetAsString(CPF_CNPJ);
    // In a look-up by Id the kind no longer finds the person, but it still picks which address is
    // joined.
    if (tipoEndereco) q->ParamByName("TipoEndereco").SetAsString(*tipoEndereco);
    // Bound as 1 or 0 because the SQL uses it as a truth value in two places: inside the IF of the
    // restricted columns and in the join condition of the address.
    q->ParamByName("Livre").SetAsInteger(livre ? 1 : 0);
    return PacoteOuErro(*q, kClienteIndisponivel + CPF_CNPJ);
}

// Serves both contract look-ups, which differ only in tipoContrato. It returns true or raises,
// never false, and the five output texts are written only after a row was found, so they keep
// their old contents when it raises. A client with several approved contracts of the kind would
// repeat in the join; LIMIT 1 keeps one row.
bool ClienteDeContrato(platform::Connection& c, const char* tipoContrato, int32_t Pessoa_Id, std::string& Nome, std::string& NomeUsual,
                       std::string& NumDocto, std::string& RG, std::string& Telefone) {
    auto q = Consulta(c, 
        "SELECT Pessoa.Id AS Cliente_Id, Pessoa.Id AS Cliente_Codigo, Pessoa.Nome AS Cliente_Nome,"
        " Pessoa.NomeUsual AS Cliente_NomeUsual,"
        " IF(Pessoa.Tipo = \"Fisica\", PessoaFisica.CPF, PessoaJuridica.CNPJ) AS Cliente_NumDocto,"
        " PessoaFisica.RG AS Cliente_RG, IFNULL(Pessoa.Telefone1, Pessoa.Telefone3) AS Cliente_Telefone"
        " FROM Pessoa JOIN Contrato ON Contrato.Pessoa_Id_Cliente = Pessoa.Id"
        " LEFT JOIN PessoaFisica ON PessoaFisica.Pessoa_Id = Pessoa.Id"
        " LEFT JOIN PessoaJuridica ON PessoaJuridica.Pessoa_Id = Pessoa.Id"
        " WHERE Contrato.TipoContrato = :TipoContrato AND Contrato.StatusContrato = \"Aprovado\""
        "   AND Pessoa.Id = :Pessoa_Id ORDER BY Pessoa.Nome LIMIT 1");
    q->ParamByName("TipoContrato").SetAsString(tipoContrato);
    q->ParamByName("Pessoa_Id").SetAsInteger(Pessoa_Id);
    q->Open();
    if (q->IsEmpty()) RaiseError("Cliente de contrato não cadastrado ou indisponível: " + std::to_string(Pessoa_Id));
    // Turns NULL into an empty text. This is an ordinary case: a client without a PessoaFisica row
    // has no RG, and the phone is NULL when both Telefone1 and Telefone3 are.
    auto texto = [&](const char* c) { return q->FieldByName(c).IsNull() ? std::string() : q->FieldByName(c).AsString(); };
    Nome = texto("Cliente_Nome");
    NomeUsual = texto("Cliente_NomeUsual");
    NumDocto = texto("Cliente_NumDocto");
    RG = texto("Cliente_RG");
    Telefone = texto("Cliente_Telefone");
    return true;
}

}  // namespace

// ---- Persons and customers ----

Variant TEventoPessoa::ClienteSetText(const std::string& Text, const std::string& Filtro) {
    // The list names the tables a filter may refer to, here just Pessoa. What joins the statement
    // is filtro.Sql, not the caller's text, and filtro.Bind must run on the finished query to fill
    // in the filter's values.
    const platform::SqlFilterResult filtro = ValidarFiltro(*Leitura(), Filtro, {{"Pessoa", "Pessoa"}});
    std::string sql = "SELECT Id, Nome, NomeUsual FROM Pessoa WHERE Id = :Id";
    if (!filtro.Sql.empty()) sql += " AND " + filtro.Sql;
    auto q = QueryLeitura(sql);
    q->ParamByName("Id").SetAsString(Text);
    filtro.Bind(*q);
    return Pacote(*q);
}

// Id selects the person when it is not 0 and is not changed, although it is passed by reference.
// Without permission the row still comes back, with e-mail, birth date, income and address NULL.
Variant TEventoPessoa::PessoaSetText(const std::string& CPF_CNPJ, const std::string& Tipo, int32_t& Id) {
    // ":Livre" stands in the ON clause of the address join on purpose: with 0 no address matches
    // and its columns are NULL, while the person's row survives. In a WHERE clause it would remove
    // the person as well.
    const std::string sql =
        std::string("SELECT Pessoa.Id AS Pessoa_Id, PessoaFisica.CPF, PessoaFisica.RG, PessoaFisica.Sexo,"
                    " PessoaFisica.Profissao_id, Profissao.Nome AS profissao, PessoaFisica.EstadoCivil,"
                    " PessoaJuridica.CNPJ, PessoaJuridica.InscricaoEstadual AS IE, Pessoa.Nome, Pessoa.NomeUsual,"
                    " Pessoa.Telefone1 AS Telefone, Pessoa.Telefone3 AS Celular, Pessoa.Tipo,"
                    " IF(Pessoa.AtivoWeb = 1, 1, 0) AS AtivoWeb,") +
        Restrita("Pessoa.EmailWeb", "Email") + "," + Restrita("PessoaFisica.DataNascimento", "DataNascimento") + "," +
        Restrita("PessoaIdoso.Renda", "Renda") + "," +
        std::string(" PessoaIdoso.NumeroDocumento,"
                    " PessoaIdoso.TipoDocumento, PessoaIdoso.OrgaoEmissor, PessoaIdoso.Instituicao,"
                    " PessoaIdoso.EmiteGratuito, PessoaIdoso.Vencimento, PessoaIdoso.Tipo AS TipoIdoso,") +
        kColunasEndereco + " Localidade.Nome AS Localidade_Descricao," + kColunasEnderecoFim +
        " UF.Sigla AS UF_Sigla, Pais.Nome AS Pais," + kColunasCaixaPostal +
        " FROM Pessoa"
        " LEFT JOIN PessoaFisica ON PessoaFisica.Pessoa_Id = Pessoa.Id"
        " LEFT JOIN PessoaJuridica ON PessoaJuridica.Pessoa_Id = Pessoa.Id"
        " LEFT JOIN PessoaIdoso ON PessoaIdoso.Pessoa_Id = Pessoa.Id"
        " LEFT JOIN PessoaEndereco ON PessoaEndereco.Pessoa_Id = Pessoa.Id AND PessoaEndereco.Tipo = \"Residencial\""
        " AND :Livre" +
        kJoinEnderecoPessoa + " LEFT JOIN Profissao ON Profissao.Id = PessoaFisica.Profissao_id";
    // The address kind is fixed as "Residencial" in this statement, so there is no :TipoEndereco
    // to bind and nullptr is passed.
    return PessoaPorCondicao(*Leitura(), sql, CPF_CNPJ, Tipo, Id, nullptr);
}

// Unlike PessoaSetText, Tipo also selects the address: a look-up with "Comercial" joins the
// "Comercial" address. PessoaJovem is joined with LEFT JOIN, so a person without such a row is
// still found, with the NIS number and both dates NULL.
Variant TEventoPessoa::PessoaJovemSetText(const std::string& CPF_CNPJ, const std::string& Tipo, int32_t& Id) {
    // Legal persons are joined too, so the look-up by CNPJ ("Comercial") runs.
    const std::string sql =
        std::string("SELECT Pessoa.Id AS Pessoa_Id, PessoaFisica.CPF, PessoaFisica.RG, PessoaFisica.Sexo, Pessoa.Nome,"
                    " Pessoa.Telefone1 AS Telefone, Pessoa.Tipo,") +
        Restrita("PessoaFisica.DataNascimento", "DataNascimento") +
        ", PessoaJovem.NISNumero, PessoaJovem.DataEmissao, PessoaJovem.DataVencto," +
        kColunasEndereco + kColunasEnderecoFim + kColunasCaixaPostal +
        " FROM Pessoa"
        " LEFT JOIN PessoaJovem ON PessoaJovem.Pessoa_Id = Pessoa.Id"
        " LEFT JOIN PessoaFisica ON PessoaFisica.Pessoa_Id = Pessoa.Id"
        " LEFT JOIN PessoaJuridica ON PessoaJuridica.Pessoa_Id = Pessoa.Id"
        " LEFT JOIN PessoaEndereco ON PessoaEndereco.Pessoa_Id = Pessoa.Id AND PessoaEndereco.Tipo = :TipoEndereco"
        " AND :Livre" +
        kJoinEnderecoPessoa;
    // The address of Tipo tells PessoaPorCondicao to bind :TipoEndereco; the pointer is used only
    // during the call.
    return PessoaPorCondicao(*Leitura(), sql, CPF_CNPJ, Tipo, Id, &Tipo);
}

// The Id returned is that of PessoaFisica, not of Pessoa. It fits PessoaFisicaNomeCPF;
// PessoaIDSetTex expects the other one.
Variant TEventoPessoa::PessoaCPFSetText(const std::string& CPF) {
    auto q = QueryLeitura(
        "SELECT PessoaFisica.Id, Pessoa.Nome  FROM PessoaFisica JOIN Pessoa ON Pessoa.Id = PessoaFisica.Pessoa_Id"
        " WHERE CPF = :CPF");
    // The CPF is formatted before the comparison, whereas PessoaSetText and PessoaCPF_CNPJSetTex
    // compare the text as they receive it. The error message quotes what was typed.
    q->ParamByName("CPF").SetAsString(FormatCPF(CPF));
    return PacoteOuErro(*q, kPessoaIndisponivel + CPF);
}

// A formatted CPF such as 000.000.000-00 has 14 characters and a formatted CNPJ has 18, so the
// length tells them apart. Text whose formatted length is not 14 is looked up as a CNPJ.
Variant TEventoPessoa::PessoaCPF_CNPJSetTex(const std::string& CPF_CNPJ, bool& /*pExcept*/) {
    // The formatted text only chooses the column; the text is compared as typed.
    const bool cpf = platform::CharLength(FormatCPFCNPJ(CPF_CNPJ)) == 14;
    // No LIMIT is set, so several holders of one document come back as several rows, lowest
    // Pessoa.Id first. The birth date needs both a natural person and :Livre.
    auto q = QueryLeitura(std::string(
        "SELECT Pessoa.Id AS Pessoa_Id, Pessoa.Nome, Pessoa.NomeUsual,"
        " IF(Pessoa.Tipo = \"Fisica\", PessoaFisica.CPF, PessoaJuridica.CNPJ) AS CPF_CNPJ,"
        " IF(Pessoa.Tipo = \"Fisica\", PessoaFisica.RG, PessoaJuridica.InscricaoEstadual) AS RG_IE,"
        " IF(Pessoa.Tipo = \"Fisica\" AND :Livre, PessoaFisica.DataNascimento, NULL) AS DataNascimento,"
        " Pessoa.Telefone1 AS Telefone, Pessoa.Tipo FROM Pessoa"
        " LEFT JOIN PessoaFisica ON PessoaFisica.Pessoa_Id = Pessoa.Id"
        " LEFT JOIN PessoaJuridica ON PessoaJuridica.Pessoa_Id = Pessoa.Id WHERE ") +
        (cpf ? "PessoaFisica.CPF = :Documento" : "PessoaJuridica.CNPJ = :Documento") + " ORDER BY Pessoa.Id");
    q->ParamByName("Documento").SetAsString(CPF_CNPJ);
    // The 0 stands for "no id" and makes Livre decide by the document, which covers all its
    // holders.
    q->ParamByName("Livre").SetAsInteger(Livre(*Leitura(), 0, cpf, CPF_CNPJ) ? 1 : 0);
    return PacoteOuErro(*q, kClienteIndisponivel + CPF_CNPJ);
}

// Expects a PessoaFisica.Id, the one PessoaCPFSetText returns, not a Pessoa.Id.
Variant TEventoPessoa::PessoaFisicaNomeCPF(int32_t PessoaFisica_Id) {
    auto q = QueryLeitura(
        "SELECT PessoaFisica.CPF, Pessoa.Nome FROM PessoaFisica JOIN Pessoa ON Pessoa.Id = PessoaFisica.Pessoa_Id"
        " WHERE PessoaFisica.Id = :Id");
    q->ParamByName("Id").SetAsString(std::to_string(PessoaFisica_Id));
    return PacoteOuErro(*q, kPessoaIndisponivel + std::to_string(PessoaFisica_Id));
}

// Selects no restricted column, so no permission is asked and there is no :Livre to bind. A birth
// date or address added here would need both.
Variant TEventoPessoa::PessoaIDSetTex(int32_t Pessoa_Id) {
    auto q = QueryLeitura(
        "SELECT Pessoa.Id AS Pessoa_Id, Pessoa.Nome,"
        " IF(Pessoa.Tipo = \"Fisica\", PessoaFisica.CPF, PessoaJuridica.CNPJ) AS CPF_CNPJ,"
        " IF(Pessoa.Tipo = \"Fisica\", PessoaFisica.RG, PessoaJuridica.InscricaoEstadual) AS RG_IE,"
        " Pessoa.Telefone1 AS Telefone, Pessoa.Tipo FROM Pessoa"
        " LEFT JOIN PessoaFisica ON PessoaFisica.Pessoa_Id = Pessoa.Id"
        " LEFT JOIN PessoaJuridica ON PessoaJuridica.Pessoa_Id = Pessoa.Id"
        " WHERE   Pessoa.Id = :Id");
    q->ParamByName("Id").SetAsInteger(Pessoa_Id);
    return PacoteOuErro(*q, kClienteIndisponivel + std::to_string(Pessoa_Id));
}

// Returns true or raises: a person who exists but has no approved contract of this kind ends in
// the same error as an unknown one.
bool TEventoPessoa::ContratoRequisitadaPessoa(int32_t Pessoa_Id, std::string& Nome, std::string& NomeUsual,
                                              std::string& NumDocto, std::string& RG, std::string& Telefone) {
    return ClienteDeContrato(*Leitura(), "Passagem Requisitada", Pessoa_Id, Nome, NomeUsual, NumDocto, RG, Telefone);
}

// The same look-up and the same outcome as ContratoRequisitadaPessoa, for contracts of the
// discount kind.
bool TEventoPessoa::ContratoClientePessoa(int32_t Pessoa_Id, std::string& Nome, std::string& NomeUsual,
                                          std::string& NumDocto, std::string& RG, std::string& Telefone) {
    return ClienteDeContrato(*Leitura(), "Cliente com desconto", Pessoa_Id, Nome, NomeUsual, NumDocto, RG, Telefone);
}

// ---- Employees, drivers and RMD types ----

Variant TEventoPessoa::FuncionarioSetText(const std::string& Codigo, const std::string& Filtro) {
    // The permitted tables are the three the statement joins. A table added to this list has to be
    // joined below too, or a filter on it would name a table the query does not have.
    const platform::SqlFilterResult filtro = ValidarFiltro(*Leitura(), Filtro, {{"Pessoa", "Pessoa"}, {"PessoaFuncionario", "PessoaFuncionario"}, {"PessoaFisica", "PessoaFisica"}});
    // PessoaFisica is joined with LEFT JOIN so that an employee without that row is still found,
    // with a NULL CPF.
    std::string sql =
        "SELECT Pessoa.Id, Pessoa.Nome, Pessoa.NomeUsual, PessoaFisica.CPF FROM Pessoa"
        " JOIN PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = Pessoa.Id"
        " LEFT JOIN PessoaFisica ON PessoaFisica.Pessoa_Id = Pessoa.Id"
        " WHERE Pessoa.eFuncionario AND PessoaFuncionario.Codigo = :Codigo";
    if (!filtro.Sql.empty()) sql += " AND " + filtro.Sql;
    auto q = QueryLeitura(sql);
    q->ParamByName("Codigo").SetAsString(Codigo);
    filtro.Bind(*q);
    return Pacote(*q);
}

// Looks up by SAT code without requiring eFuncionario, unlike the look-ups by Codigo. PessoaFisica
// is not joined here, which is why it is missing from the filter's list.
Variant TEventoPessoa::FuncionarioSatSetText(const std::string& Codigo, const std::string& Filtro) {
    const platform::SqlFilterResult filtro =
        ValidarFiltro(*Leitura(), Filtro, {{"Pessoa", "Pessoa"}, {"PessoaFuncionario", "PessoaFuncionario"}});
    std::string sql =
        "SELECT Pessoa.Id, Pessoa.NomeUsual FROM Pessoa"
        " JOIN PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = Pessoa.Id"
        " WHERE PessoaFuncionario.CodigoSAT = :CodigoSAT";
    if (!filtro.Sql.empty()) sql += " AND " + filtro.Sql;
    auto q = QueryLeitura(sql);
    // SAT codes are compared as six characters: " 123 " is trimmed and becomes "000123". The error
    // message still quotes the code as typed.
    q->ParamByName("CodigoSAT").SetAsString(PadLeft(TrimStr(Codigo), 6, U'0'));
    filtro.Bind(*q);
    return PacoteOuErro(*q, kFuncionarioIndisponivel + Codigo);
}

Variant TEventoPessoa::PessoaFuncionarioCodigoSetTex(const std::string& Codigo) {
    auto q = QueryLeitura(
        "SELECT Pessoa.Id, Pessoa.Nome, Pessoa.NomeUsual FROM Pessoa"
        " JOIN PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = Pessoa.Id"
        " LEFT JOIN PessoaFisica ON PessoaFisica.Pessoa_Id = Pessoa.Id"
        " WHERE Pessoa.eFuncionario AND PessoaFuncionario.Codigo = :Codigo");
    q->ParamByName("Codigo").SetAsString(Codigo);
    return PacoteOuErro(*q, kFuncionarioIndisponivel + Codigo);
}

// Also requires PessoaFuncionario.Ativo, so an inactive employee whom
// PessoaFuncionarioCodigoSetTex would find is not returned here.
Variant TEventoPessoa::MotoristaSetText(const std::string& PessoaFuncionario_Codigo) {
    auto q = QueryLeitura(
        "SELECT Pessoa.Id, Pessoa.Nome FROM Pessoa"
        " JOIN PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = Pessoa.Id"
        " WHERE Pessoa.eFuncionario AND PessoaFuncionario.Codigo = :Codigo AND PessoaFuncionario.Ativo");
    q->ParamByName("Codigo").SetAsString(PessoaFuncionario_Codigo);
    return PacoteOuErro(*q, kFuncionarioIndisponivel + PessoaFuncionario_Codigo);
}

// Codigo takes precedence, and CodigoSAT is used only when Codigo is empty. With both empty the
// answer is an empty text and no query runs.
std::string TEventoPessoa::Funcionario_NomeUsual(const std::string& Codigo, const std::string& CodigoSAT) {
    if (Codigo.empty() && CodigoSAT.empty()) return {};
    const bool porCodigo = !Codigo.empty();
    // Both variants name their parameter :Codigo, so a single binding below serves whichever
    // column was chosen. When a code is repeated, the lowest PessoaFuncionario.Id comes first.
    auto q = QueryLeitura(std::string("SELECT Pessoa.NomeUsual FROM Pessoa"
                                 " JOIN PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = Pessoa.Id WHERE ") +
                     (porCodigo ? "PessoaFuncionario.Codigo = :Codigo" : "PessoaFuncionario.CodigoSAT = :Codigo") +
                     " ORDER BY PessoaFuncionario.Id");
    const std::string& usado = porCodigo ? Codigo : CodigoSAT;
    q->ParamByName("Codigo").SetAsString(usado);
    return TextoOuErro(*q, kFuncionarioIndisponivel + usado);
}

void TEventoPessoa::BuscarTipoRmd(TTipoRmd& RMD, const std::string& Funcionario_CodigoSAT) {
    // Cleared before the query, so that a code without an RMD type leaves default values and not
    // those of an earlier call. No error is raised in that case.
    RMD = TTipoRmd{};
    auto q = QueryLeitura(
        "SELECT   TipoRmd.cCodAg AS Codigo,   TipoRmd.cDescri AS Descricao FROM DaRod.MSATA18 AS TipoRmd"
        " JOIN PessoaFuncionario ON PessoaFuncionario.TipoRmd = TipoRmd.cCodAg"
        " WHERE PessoaFuncionario.CodigoSAT = :Funcionario_CodigoSAT ORDER BY PessoaFuncionario.Id");
    q->ParamByName("Funcionario_CodigoSAT").SetAsString(Funcionario_CodigoSAT);
    q->Open();
    if (q->IsEmpty()) return;
    RMD.Codigo = q->FieldByName("Codigo").AsString();
    RMD.Descricao = q->FieldByName("Descricao").AsString();
}

std::string TEventoPessoa::TipoRmdSetText(const std::string& pCodigo) {
    // RMD codes are compared as four characters: "12" becomes "0012". Here the error message
    // quotes the padded code.
    const std::string codigo = PadLeft(TrimStr(pCodigo), 4, U'0');
    auto q = QueryLeitura("SELECT cDescri AS Descricao FROM DaRod.MSATA18 WHERE cCodAg = :Codigo");
    q->ParamByName("Codigo").SetAsString(codigo);
    return TextoOuErro(*q, "Tipo de RMD não cadastrado ou indisponível: " + codigo);
}

// ---- Users, permission and survey ----

Variant TEventoPessoa::UsuarioLoginSetText(const std::string& Text) {
    // A profile is itself a row of Usuarios, so the table is joined to itself under the alias
    // Perfil. LEFT JOIN keeps a user without a profile, whose Perfil_Nome is then NULL.
    auto q = QueryLeitura(
        "SELECT Usuarios.IdUser, Usuarios.Nome, Usuarios.Perfil, Perfil.Nome AS Perfil_Nome FROM Usuarios"
        "  LEFT JOIN Usuarios Perfil ON Perfil.IdUser = Usuarios.Perfil"
        "  WHERE Usuarios.Login = :Login");
    q->ParamByName("Login").SetAsString(Text);
    return PacoteOuErro(*q, kUsuarioIndisponivel + Text);
}

std::string TEventoPessoa::UsuarioNome(const std::string& Login) {
    // An empty login is answered with an empty name and without a query; only a login that was
    // given can lead to the error.
    if (Login.empty()) return {};
    auto q = QueryLeitura("SELECT Nome FROM Usuarios WHERE Login = :Login ORDER BY IdUser");
    q->ParamByName("Login").SetAsString(Login);
    return TextoOuErro(*q, kUsuarioIndisponivel + Login);
}

// A missing permission is reported by raising, not by false: the only value returned is true. Nome
// is set only in that case.
bool TEventoPessoa::VerificarPermissaoIsentarRemarcacao(int32_t Pessoa_Id, std::string& Nome) {
    // The person is reached through the user account linked to the employee, and accounts with a
    // NULL login do not count. Several accounts may give several rows; they carry the same person,
    // so the first is enough.
    auto q = QueryLeitura(
        "SELECT   Pessoa.Id,   Pessoa.Nome FROM Permissoes"
        " JOIN Usuarios ON Usuarios.IdUser = Permissoes.IdUser"
        " JOIN Pessoa ON Pessoa.Id = Usuarios.Pessoa_Id_Funcionario"
        " WHERE Permissoes.objname = \"actPermitirAutorizarIsencaoRemarcacao\""
        "   AND Permissoes.modulo = \"ZUVIVO\"   AND NOT Usuarios.Login IS NULL   AND Pessoa.Id = :Pessoa_Id"
        " ORDER BY Pessoa.Nome");
    q->ParamByName("Pessoa_Id").SetAsInteger(Pessoa_Id);
    q->Open();
    if (q->IsEmpty()) RaiseError(kPessoaIndisponivel + std::to_string(Pessoa_Id));
    Nome = q->FieldByName("Nome").AsString();
    return true;
}

bool TEventoPessoa::VerificaPesquisaSatisfacao(int32_t usuario) {
    // The number of days between two surveys; 0 turns the survey off, and the table is then not
    // read.
    const int32_t dias = ParametroGlobal().AsInteger("PesquisaSatisfacaoDias");
    if (dias == 0) return false;
    auto q = QueryLeitura("SELECT * FROM PesquisaSatisfacao  WHERE Usuario_Id = :Usuario ORDER BY ID DESC  ");
    q->ParamByName("Usuario").SetAsInteger(usuario);
    q->Open();
    // A user with no answer on record is due at once.
    if (q->IsEmpty()) return true;
    const double respondida = q->FieldByName("DataHoraRegistro").AsDateTime();
    // Date-times count in days, so the interval is simply added: with 30 days, an answer at 1000.5
    // makes the survey due after 1030.5, and at exactly 1030.5 it is not due yet. The present
    // comes from the server's clock, not the local one. The row read is the one of highest ID.
    return respondida + dias < double(Servidor().GetDataHoraServidor());
}
