// uEventoPasse: the reference module's free-pass look-ups (see uEventoPasse.h). A pass
// comes back with its beneficiary and institution while it is confirmed, of the asked
// type, in force (a digital disabled person's pass needs no validity period) and, for
// most look-ups, in the situation "Normal" (its newest situation row). Also the
// companions and vehicle categories of a pass, and the writer of a disabled person's
// boarding-assistance needs.
#include <string>

#include "host/uDadosPessoais.h"
#include "platform/core/Text.h"
#include "pricing/uEventoPasse.h"
#include "pricing/uSMEventoComum.h"

using platform::Variant;
using namespace evento;

namespace {

// Selects the column list in Selecao, and with it the joins and conditions in Comando. A is the
// shortest list; B and B2 add birth date and residence and differ only in how a missing birth date
// is answered; C and C2 add the boarding-assistance columns, and C2 also the digital-pass flag and
// a looser validity test.
enum class Lista { A, B, B2, C, C2 };

// The highest id counts as the newest situation. A pass without any situation row gives NULL,
// which fails the comparison with "Normal". The subquery refers to PessoaPasse by that name, so
// the outer statement must not alias the table.
constexpr const char* kSituacao =
    "(SELECT PessoaPasseSituacao.Situacao FROM PessoaPasseSituacao"
    " WHERE PessoaPasseSituacao.PessoaPasse_Id = PessoaPasse.Id ORDER BY PessoaPasseSituacao.Id DESC LIMIT 1)";

// Collapses the pass's vehicle categories into one comma-separated column, so they do not multiply
// the rows; a pass without categories gets NULL.
constexpr const char* kCategoria =
    "(SELECT GROUP_CONCAT(TipoVeiculo.CategoriaSAT ORDER BY PessoaPasseCategoria.Id) FROM PessoaPasseCategoria"
    " JOIN TipoVeiculo ON TipoVeiculo.Id = PessoaPasseCategoria.TipoVeiculo_Id"
    " WHERE PessoaPasseCategoria.PessoaPasse_Id = PessoaPasse.Id)";

// Both ends are inclusive, so a pass whose last day is today is still accepted. A NULL date leaves
// that end open.
constexpr const char* kEmVigor =
    "(Vigencia.DataInicial IS NULL OR Vigencia.DataInicial <= CURRENT_DATE)"
    " AND (Vigencia.DataFinal IS NULL OR Vigencia.DataFinal >= CURRENT_DATE)";

// The beneficiary's web e-mail, which a look-up by person id answers only to those
// host/uDadosPessoais.h lets read it (its :Livre); a pass presented by number answers it.
constexpr const char* kEmailDoPasse = " Beneficiario.Email,";
// Keeps the column name Email, so the packet has the same shape whether or not the address is
// disclosed. A statement using this fragment has to bind Livre.
constexpr const char* kEmailRestrito = " IF(:Livre, Beneficiario.Email, NULL) AS Email,";

// The email fragment is used by the C lists only. The shared pieces end in a comma, so whatever
// follows them must begin with a column.
std::string Selecao(Lista l, const char* email = kEmailDoPasse) {
    const std::string comum =
        "SELECT PessoaPasse.Id, PessoaPasse.Numero, PessoaPasse.Tipo, Beneficiario.Id AS Pessoa_Id, Beneficiario.Nome,"
        " BeneficiarioDados.CPF,";
    const std::string instituicao =
        " Instituicao.Id AS Instituicao_Id, Instituicao.Nome AS Instituicao_Nome,"
        " Instituicao.NomeUsual AS Instituicao_NomeUsual,";
    switch (l) {
        case Lista::A:
            // Offers a single phone column, taking the third number only when the first is NULL;
            // the other lists return the two separately.
            return comum + " BeneficiarioDados.RG," + instituicao +
                   " IFNULL(Beneficiario.Telefone1, Beneficiario.Telefone3) AS Telefone, " + kSituacao + " AS Situacao";
        case Lista::B:
        case Lista::B2:
            // Missing RG, locality and institution ids come back as 0 instead of NULL. A missing
            // birth date is 0 in B and stays NULL in B2; a present one is text, so 1980-03-05
            // reads "05/03/1980".
            return comum + " IFNULL(BeneficiarioDados.RG, 0) AS RG," +
                   (l == Lista::B ? " IFNULL(DATE_FORMAT(BeneficiarioDados.DataNascimento, '%d/%m/%Y'), 0)"
                                  : " DATE_FORMAT(BeneficiarioDados.DataNascimento, '%d/%m/%Y')") +
                   " AS DataNascimento, IFNULL(PessoaEndereco.Localidade_Id, 0) AS Localidade_Id,"
                   " Localidade.Nome AS LocalidadeDescricao, IFNULL(Instituicao.Id, 0) AS Instituicao_Id,"
                   " Instituicao.Nome AS Instituicao_Nome, Instituicao.NomeUsual AS Instituicao_NomeUsual,"
                   " Beneficiario.Telefone1 AS Telefone, Beneficiario.Telefone3 AS Celular, Beneficiario.Email, " +
                   kSituacao + " AS Situacao, " + kCategoria + " AS Categoria";
        case Lista::C:
        case Lista::C2:
            // InformarMobilidade separates "never recorded" from "no": a NULL need gives 99 there,
            // a stored 0 gives 0. NecessidadeDeAuxilioNoEmbarque flattens both to 0, so a caller
            // that must know whether to ask has to read the former.
            return comum + " BeneficiarioDados.RG," + instituicao +
                   " Beneficiario.Telefone1 AS Telefone, Beneficiario.Telefone3 AS Celular," + email +
                   (l == Lista::C2 ? " PessoaPasse.PasseLivreDigital,"
                                     " IF(PessoaPasse.PasseLivreDigital, \"SIM\", \"NÃO\") AS ePasseLivreDigital,"
                                   : "") +
                   " " + kSituacao + " AS Situacao,"
                   " IF(PessoaPasse.ObrigatorioAcompanhante, 1, 0) AS ObrigatorioAcompanhante,"
                   " IFNULL(PessoaPasse.NecessidadeDeAuxilioNoEmbarque, 99) AS InformarMobilidade,"
                   " IF(IFNULL(PessoaPasse.NecessidadeDeAuxilioNoEmbarque, 0) <> 0, 1, 0)"
                   " AS NecessidadeDeAuxilioNoEmbarque,"
                   " IF(IFNULL(PessoaPasse.TipoDeAuxilioNoEmbarque, 0) <> 0, 1, 0) AS TipoDeAuxilioNoEmbarque, " +
                   kCategoria + " AS Categoria";
    }
    return {};
}

// The statement of a pass look-up: list, how the pass is named (a condition with its
// parameters), its type, whether the situation must be "Normal", and the order.
std::string Comando(Lista l, const std::string& passe, const char* tipo, bool exigeNormal, const char* ordem,
                    const char* email = kEmailDoPasse) {
    // A digital pass may have no validity period, so for C2 the validity tables are joined with
    // LEFT JOIN; an inner join would drop such a pass before the WHERE could accept it.
    const bool esquerda = l == Lista::C2;
    std::string sql = Selecao(l, email) +
                      " FROM PessoaPasse"
                      " JOIN Pessoa Beneficiario ON Beneficiario.Id = PessoaPasse.Pessoa_Id_Beneficiario"
                      " LEFT JOIN PessoaFisica BeneficiarioDados ON BeneficiarioDados.Pessoa_Id = Beneficiario.Id"
                      " JOIN Pessoa Instituicao ON Instituicao.Id = PessoaPasse.Pessoa_Id_Instituicao" +
                      std::string(esquerda ? " LEFT JOIN" : " JOIN") +
                      " PessoaPasseVigencia ON PessoaPasseVigencia.PessoaPasse_Id = PessoaPasse.Id" +
                      (esquerda ? " LEFT JOIN" : " JOIN") +
                      " Vigencia ON Vigencia.Id = PessoaPasseVigencia.Vigencia_Id"
                      " AND NOT EXISTS(SELECT 1 FROM VigenciaCancel WHERE VigenciaCancel.Vigencia_Id = Vigencia.Id)";
    // Joined only for the lists that show the residence. Being left joins, they keep a beneficiary
    // who has no residential address.
    if (l == Lista::B || l == Lista::B2)
        sql +=
            " LEFT JOIN PessoaEndereco ON PessoaEndereco.Pessoa_Id = Beneficiario.Id"
            " AND PessoaEndereco.Tipo = \"Residencial\""
            " LEFT JOIN Localidade ON Localidade.Id = PessoaEndereco.Localidade_Id";
    // The type and the pass condition are written into the statement as text, so they must be
    // literals from this file; values belong in parameters. The condition is followed by further
    // ANDs, so any OR inside it needs its own parentheses.
    sql += std::string(" WHERE PessoaPasse.Confirmado AND PessoaPasse.Tipo = \"") + tipo + "\" AND " + passe;
    // The date test applies to C2 only when the digital flag is not 1; a NULL flag also falls
    // through to the dates.
    if (esquerda)
        sql += std::string(" AND IF(PessoaPasse.PasseLivreDigital = 1, TRUE, ") + kEmVigor + ")";
    else
        sql += std::string(" AND ") + kEmVigor;
    // The subquery is repeated because MySQL does not accept the SELECT alias Situacao in a WHERE
    // clause.
    if (exigeNormal) sql += std::string(" AND ") + kSituacao + " = \"Normal\"";
    // A pass with two validity periods in force would appear twice; grouping merges those rows. A
    // plain column added to the B lists has to be added here too, or MySQL's ONLY_FULL_GROUP_BY
    // mode rejects the statement.
    if (l == Lista::B || l == Lista::B2)
        sql +=
            " GROUP BY PessoaPasse.Id, PessoaPasse.Numero, PessoaPasse.Tipo, Beneficiario.Id, Beneficiario.Nome,"
            " BeneficiarioDados.CPF, BeneficiarioDados.RG, BeneficiarioDados.DataNascimento,"
            " PessoaEndereco.Localidade_Id, Localidade.Nome, Instituicao.Id, Instituicao.Nome, Instituicao.NomeUsual,"
            " Beneficiario.Telefone1, Beneficiario.Telefone3, Beneficiario.Email";
    return sql + " " + ordem;
}

constexpr const char* kPorNumero = "PessoaPasse.Numero = :Numero";
// Each half switches itself off when its parameter is NULL: with number "123" and a blank
// document, only the number decides. The parentheses keep each OR from reaching the other
// conditions in Comando.
constexpr const char* kPorNumeroDocumento =
    "(:Numero IS NULL OR PessoaPasse.Numero = :Numero) AND (:Documento IS NULL OR BeneficiarioDados.CPF = :Documento )";
constexpr const char* kPorId = "ORDER BY PessoaPasse.Id";

// An argument that is blank skips its condition (a typed NULL text).
void TextoOuNulo(platform::Query& q, const char* nome, const std::string& valor) {
    // Trimming only decides whether the argument counts as blank; a value with surrounding spaces
    // is bound with them. Binding blank text as it is would search for an empty number and find
    // nothing.
    if (platform::Trim(valor).empty()) q.ParamByName(nome).Clear(platform::FieldType::String);
    else q.ParamByName(nome).SetAsString(valor);
}

Variant PorNumero(platform::Connection& c, Lista l, const char* tipo, bool exigeNormal, const char* ordem, const std::string& Numero) {
    auto q = Consulta(c, Comando(l, kPorNumero, tipo, exigeNormal, ordem));
    q->ParamByName("Numero").SetAsString(Numero);
    return Pacote(*q);
}

Variant PorNumeroDocumento(platform::Connection& c, Lista l, const char* tipo, const std::string& Numero, const std::string& Documento) {
    // The "Normal" situation is required here without a choice, unlike PorNumero, where the caller
    // decides.
    auto q = Consulta(c, Comando(l, kPorNumeroDocumento, tipo, true, kPorId));
    TextoOuNulo(*q, "Numero", Numero);
    TextoOuNulo(*q, "Documento", Documento);
    return Servidor().ResultOleVariantQuery(*q);
}

}  // namespace

Variant TEventoPasse::NumeroPessoaPasseSetText(const std::string& Numero) {
    // The one look-up that does not require the "Normal" situation, so the caller must read the
    // Situacao column before honouring the pass. Confirmation, type and validity are still
    // enforced.
    return PorNumero(*Leitura(), Lista::A, "Normal", false, kPorId, Numero);
}

Variant TEventoPasse::VerificarPasseLivreSetText(const std::string& Numero) {
    return PorNumero(*Leitura(), Lista::B, "Normal", true, kPorId, Numero);
}

Variant TEventoPasse::VerificarPasseLivreNumeroCPFSetText(const std::string& sNumero, const std::string& sCpf) {
    return PorNumeroDocumento(*Leitura(), Lista::B, "Normal", sNumero, sCpf);
}

Variant TEventoPasse::VerificarPasseAuditoresSetText(const std::string& Numero) {
    // The type is matched against this exact text, so changing the wording in the database makes
    // these passes disappear from the look-up.
    return PorNumero(*Leitura(), Lista::B2, "Auditores e agentes", true, kPorId, Numero);
}

Variant TEventoPasse::VerificarPasseAuditoresNumeroCPFSetText(const std::string& sNumero, const std::string& sCpf) {
    return PorNumeroDocumento(*Leitura(), Lista::B2, "Auditores e agentes", sNumero, sCpf);
}

Variant TEventoPasse::VerificarPasseDeficienteSetText(const std::string& Numero) {
    // List C keeps the inner joins to the validity tables, so a pass presented by number needs a
    // period in force; the waiver for digital passes belongs to C2.
    return PorNumero(*Leitura(), Lista::C, "Deficiente", true, kPorId, Numero);
}

Variant TEventoPasse::VerificarPasseDeficienteDocumentoSetText(const std::string& sCPF, const std::string& sNumero) {
    // The arguments arrive document first, while the helper takes the number first. Both are
    // strings, so the compiler would not notice if they were swapped.
    return PorNumeroDocumento(*Leitura(), Lista::C2, "Deficiente", sNumero, sCPF);
}

Variant TEventoPasse::VerificarPasseDeficientePessoaId(int32_t iPessoa_Id) {
    // A person may hold several passes; the descending id with LIMIT 1 keeps the newest one that
    // passes all the conditions, not simply the newest one.
    auto q = QueryLeitura(Comando(Lista::C2, "PessoaPasse.Pessoa_Id_Beneficiario = :Pessoa_Id", "Deficiente", true,
                                  "ORDER BY PessoaPasse.Id DESC LIMIT 1", kEmailRestrito));
    q->ParamByName("Pessoa_Id").SetAsInteger(iPessoa_Id);
    // The reading right is decided here for this person and handed to the statement as 1 or 0.
    // With 0 the pass is still returned and only its e-mail is NULL.
    q->ParamByName("Livre").SetAsInteger(PodeLerDadosRestritos(iPessoa_Id) ? 1 : 0);
    return Servidor().ResultOleVariantQuery(*q);
}

Variant TEventoPasse::VerificarPasseAcompanhanteSetText(const std::string& PessoaPasse_Id) {
    auto q = QueryLeitura("SELECT   Id,   Nome FROM PessoaPasseAcompanhante WHERE PessoaPasse_Id = :Id ORDER BY Nome");
    q->ParamByName("Id").SetAsString(PessoaPasse_Id);
    return Pacote(*q);
}

Variant TEventoPasse::PessoaPasseCategoria(int32_t pPessoaPasse_Id) {
    // The left join keeps a category row whose vehicle type no longer exists, with NULL columns,
    // whereas the Categoria column of the pass look-ups leaves it out.
    auto q = QueryLeitura(
        "SELECT PessoaPasseCategoria.Id, TipoVeiculo.CategoriaSAT, TipoVeiculo.Descricao_Empresa FROM PessoaPasseCategoria"
        " LEFT JOIN TipoVeiculo ON TipoVeiculo.Id = PessoaPasseCategoria.TipoVeiculo_Id"
        " WHERE PessoaPasseCategoria.PessoaPasse_Id = :Id ORDER BY PessoaPasseCategoria.Id");
    q->ParamByName("Id").SetAsInteger(pPessoaPasse_Id);
    return Pacote(*q);
}

void TEventoPasse::AtualizarPessoaPasseDeficiente(int32_t pPessoaPasse_Id, bool eNecessitaDeAuxilioNoEmbarque,
                                                  bool eTipoDeAuxilioNoEmbarque) {
    auto q = QueryGravacao(
        "UPDATE PessoaPasse SET NecessidadeDeAuxilioNoEmbarque = :NecessidadeDeAuxilioNoEmbarque,"
        "   TipoDeAuxilioNoEmbarque = :TipoDeAuxilioNoEmbarque WHERE Id = :PessoaPasse_Id ");
    // Writing 0 for "no" replaces a NULL, so from then on InformarMobilidade answers 0 instead of
    // 99.
    q->ParamByName("NecessidadeDeAuxilioNoEmbarque").SetAsInteger(eNecessitaDeAuxilioNoEmbarque ? 1 : 0);
    // False is stored as 2 and not as 0, unlike the flag above.
    q->ParamByName("TipoDeAuxilioNoEmbarque").SetAsInteger(eTipoDeAuxilioNoEmbarque ? 1 : 2);
    q->ParamByName("PessoaPasse_Id").SetAsInteger(pPessoaPasse_Id);
    // An unknown pass id updates no row and the caller gets no sign of it. The statement joins
    // whatever transaction is open on the write connection.
    q->ExecSQL();
}
