// uEventoSeccionamento: the reference module's agency look-ups (see uEventoSeccionamento.h): an
// agency's id, kind, state and flags, its row for a typed code, its voucher-issuing
// company and intermediation, the agency permission template, alternative boarding
// points of a trip, local time and offset, kilometre and direction on a line, region and
// date rules, the parameter reader for clients and the e-mail queue writer.
#include <string>

#include "base/KaDialogs.h"
#include "base/KaDBMisc.h"
#include "base/KaUtils.h"
#include "host/uPrincipal.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "pricing/uEventoSeccionamento.h"
#include "pricing/uSMEventoComum.h"

using platform::TDateTime;
using platform::Variant;
using namespace evento;

namespace {

// Both texts end in a colon and a space because the agency's code is appended to them.
constexpr const char* kSeccionamentoIndisponivel = "Seccionamento não cadastrado ou indisponivel: ";
constexpr const char* kUFIndisponivel = "UF não cadastrada ou indisponivel: ";

// The state of an agency, shared by the strict and the lenient form.
constexpr const char* kSqlUFDoSeccionamento =
    "SELECT UF.Sigla FROM Seccionamento"
    " JOIN Localidade ON Localidade.Id = Seccionamento.Localidade_Id"
    " JOIN UF ON UF.Id = Localidade.UF_Id"
    " WHERE Seccionamento.Codigo = :Codigo";

// An agency's intermediation in force today (with no end date: whatever its start).
constexpr const char* kCondicaoIntermediacao =
    " FROM Seccionamento WHERE TRUE"
    "   AND Seccionamento.IntermediacaoAtiva"
    "   AND Seccionamento.Codigo = :Seccionamento_Codigo"
    "   AND IF(Seccionamento.IntermediacaoVigenciaDataFinal IS NULL, TRUE,"
    "     CURRENT_DATE BETWEEN Seccionamento.IntermediacaoVigenciaDataInicial AND"
    "       Seccionamento.IntermediacaoVigenciaDataFinal)";

// The outer parentheses hold the three OR branches together when the text is joined to other
// conditions with AND. An agency passes if it is the given one, is linked to the user directly, or
// belongs to a group linked to the user.
constexpr const char* kTemplateFiltroSetor =
    "(<CampoSeccionamento_Id> = <Seccionamento_Id> OR <CampoSeccionamento_Id> IN"
    "   (SELECT Seccionamento_Id FROM UsuarioSeccionamento"
    "    WHERE Usuario_Id = <Usuario_Id>) OR <CampoSeccionamento_Id> IN"
    "   (SELECT GrupoSeccionamentoItem.Seccionamento_Id"
    "    FROM UsuarioGrupoSeccionamento"
    "    JOIN GrupoSeccionamentoItem ON"
    "      GrupoSeccionamentoItem.GrupoSeccionamento_Id ="
    "      UsuarioGrupoSeccionamento.GrupoSeccionamento_Id"
    "    WHERE UsuarioGrupoSeccionamento.Usuario_Id = <Usuario_Id>))";

// A parameter that holds one of the service's own credentials.
bool ParametroSecreto(const std::string& nome) { return ParametroDeSegredo(nome); }

// Either character alone counts. The tested fields are single-line mail fields, where a line break
// could begin another header line.
bool TemQuebraDeLinha(const std::string& texto) {
    return texto.find_first_of("\r\n") != std::string::npos;
}

}  // namespace

// ---- Agencies ----

int32_t TEventoSeccionamento::Seccionamento_Id(const std::string& Codigo) {
    // If a code is repeated, the lowest Id comes first, so the same agency is picked each time.
    auto q = QueryLeitura("SELECT Id FROM Seccionamento WHERE Codigo = :Codigo ORDER BY Id");
    q->SetReferencia({"Seccionamento"});
    q->ParamByName("Codigo").SetAsString(Codigo);
    return Inteiro(*q);
}

std::string TEventoSeccionamento::Seccionamento_Tipo(const std::string& Codigo) {
    auto q = QueryLeitura(" SELECT Tipo FROM Seccionamento WHERE Codigo = :Codigo ORDER BY Id");
    q->ParamByName("Codigo").SetAsString(Codigo);
    return TextoOuErro(*q, kSeccionamentoIndisponivel + Codigo);
}

// The strict form: it hands TextoOuErro an error text with the code for when no state is found.
// Use SeccionamentoUF where a missing state is acceptable.
std::string TEventoSeccionamento::Seccionamento_UF(const std::string& Codigo) {
    auto q = QueryLeitura(kSqlUFDoSeccionamento);
    // These are the three tables kSqlUFDoSeccionamento reads. A join added to that statement
    // changes the list here and in SeccionamentoUF.
    q->SetReferencia({"Seccionamento", "Localidade", "UF"});
    q->ParamByName("Codigo").SetAsString(Codigo);
    return TextoOuErro(*q, kUFIndisponivel + Codigo);
}

// The lenient form: the same statement as Seccionamento_UF, but read with Texto, which gets no
// error message.
std::string TEventoSeccionamento::SeccionamentoUF(const std::string& Codigo) {
    auto q = QueryLeitura(kSqlUFDoSeccionamento);
    q->SetReferencia({"Seccionamento", "Localidade", "UF"});
    q->ParamByName("Codigo").SetAsString(Codigo);
    return Texto(*q);
}

// In SQL, IF turns a NULL flag into 0, so an agency that is found yields the text "0" or "1",
// which std::stoi can convert.
int32_t TEventoSeccionamento::Seccionamento_BloqueioReservaPoltrona(const std::string& Codigo) {
    auto q = QueryLeitura(
        "SELECT IF(BloquearReservaPoltrona=1,1,0)As Bloqueio FROM Seccionamento WHERE Codigo = :Codigo ORDER BY Id");
    q->ParamByName("Codigo").SetAsString(Codigo);
    return std::stoi(TextoOuErro(*q, kSeccionamentoIndisponivel + Codigo));
}

// With Text "12" the code looked up is "0012". No error text is passed for a code that finds
// nothing, unlike Seccionamento_Tipo.
Variant TEventoSeccionamento::SeccionamentoSetText(const std::string& Text, const std::string& Filtro) {
    // A typed code is four characters: shorter ones are filled with zeros, longer ones cut.
    const std::string codigo = PadLeft(Text, 4, U'0');
    // The filter may name just the five tables joined below, under their own names, so the list
    // and the joins have to change together.
    const platform::SqlFilterResult filtro =
        ValidarFiltro(*Leitura(), Filtro, {{"Seccionamento", "Seccionamento"}, {"Localidade", "Localidade"}, {"UF", "UF"},
                               {"PaisRegiao", "PaisRegiao"}, {"Pais", "Pais"}});
    // The joins are inner ones: an agency whose place, state, region or country is missing gives
    // no row at all, and not a row with empty columns.
    std::string sql =
        "SELECT   Seccionamento.Id,   Seccionamento.Nome,   Seccionamento.Codigo,   Localidade.Nome AS Localidade,"
        "   UF.Sigla AS UF,   Pais.Nome AS Pais FROM Seccionamento"
        "   JOIN Localidade ON Localidade.Id = Seccionamento.Localidade_Id"
        "   JOIN UF ON UF.Id = Localidade.UF_Id"
        "   JOIN PaisRegiao ON PaisRegiao.Id = UF.PaisRegiao_Id"
        "   JOIN Pais ON Pais.Id = PaisRegiao.Pais_Id"
        " WHERE Seccionamento.Codigo = :Codigo";
    if (!filtro.Sql.empty()) sql += " AND " + filtro.Sql;
    auto q = QueryLeitura(sql);
    q->ParamByName("Codigo").SetAsString(codigo);
    filtro.Bind(*q);
    return Pacote(*q);
}

bool TEventoSeccionamento::SeccionamentoBloqueadoVendaGratuidade(const std::string& sCodigo) {
    auto q = QueryLeitura(
        "SELECT IF(BloquearVendaGratuidade = 1, 1, 0) AS BloquearVendaGratuidade FROM Seccionamento"
        " WHERE Codigo = :Codigo ORDER BY Id");
    q->ParamByName("Codigo").SetAsString(sCodigo);
    return Booleano(*q);
}

// Takes the agency's Id, where SeccionamentoBloqueadoVendaGratuidade takes its code, and reads on
// the write connection. A read there also sees changes that the same connection has made and not
// yet committed.
bool TEventoSeccionamento::AgenciaBloqueadaVendaDinheiro(int32_t iSeccionamento_Id) {
    auto q = QueryGravacao(
        "SELECT IF(BloquearVendaDinheiro = 1, 1,0) AS BloquearVendaDinheiro FROM Seccionamento  WHERE Id = :Id ");
    q->ParamByName("Id").SetAsInteger(iSeccionamento_Id);
    return Booleano(*q);
}

// Only the existence of an active row counts; its columns and the order do not affect the answer.
// The condition on Seccionamento.Codigo discards rows without an agency, so the LEFT JOIN acts as
// an inner one.
bool TEventoSeccionamento::AgenciaAtendeKaCARD(const std::string& sSeccionamento_Codigo) {
    auto q = QueryGravacao(
        "SELECT SeccionamentoCartaoKacard.* FROM SeccionamentoCartaoKacard"
        "  LEFT JOIN Seccionamento ON Seccionamento.Id = SeccionamentoCartaoKacard.Seccionamento_Id"
        "   WHERE SeccionamentoCartaoKacard.Ativo = 1     AND Seccionamento.Codigo = :Codigo"
        " ORDER BY SeccionamentoCartaoKacard.Id DESC");
    q->ParamByName("Codigo").SetAsString(sSeccionamento_Codigo);
    q->Open();
    return !q->IsEmpty();
}

bool TEventoSeccionamento::VerificarSeEmiteTaxaEmbarque(int32_t pSeccionamento_Id) {
    // EXISTS gives exactly one row with 0 or 1, however many fees the agency has, and an unknown
    // Id simply gives 0.
    auto q = QueryLeitura("SELECT EXISTS(SELECT Id FROM TaxaEmbarque WHERE Seccionamento_id = :Seccionamento_Id)");
    q->ParamByName("Seccionamento_Id").SetAsInteger(pSeccionamento_Id);
    return Booleano(*q);
}

// Tries two sources in order and raises if both are empty. The result joins code and name, for
// example "001 - Alfa". Among several linked companies the newest link, the one of highest Id,
// wins.
std::string TEventoSeccionamento::PessaEmpresaSeccionamentoEmitente(const std::string& sSeccionamento_Codigo) {
    auto q = QueryLeitura(
        "SELECT   CONCAT(PessoaEmpresa.Codigo, \" - \", Pessoa.NomeUsual) AS PessoaEmpresa"
        " FROM SeccionamentoAgenciadora"
        " JOIN Seccionamento ON Seccionamento.Id = SeccionamentoAgenciadora.Seccionamento_Id"
        " JOIN PessoaEmpresa ON PessoaEmpresa.Id = SeccionamentoAgenciadora.Pessoa_Id_Empresa"
        " JOIN Pessoa ON Pessoa.Id = PessoaEmpresa.Pessoa_Id"
        " WHERE Seccionamento.Codigo = :Codigo ORDER BY SeccionamentoAgenciadora.Id DESC LIMIT 1");
    q->ParamByName("Codigo").SetAsString(sSeccionamento_Codigo);
    q->Open();
    if (!q->IsEmpty()) return q->FieldByName("PessoaEmpresa").AsString();
    // No company linked: the agency's own issuing company.
    q->SetSQL(
        "SELECT  CONCAT(PessoaEmpresa.Codigo, \" - \", Pessoa.NomeUsual) AS PessoaEmpresa FROM Seccionamento"
        " JOIN Pessoa ON Pessoa.Id = Seccionamento.Pessoa_Id_Emitente"
        " JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Pessoa.Id"
        " WHERE Seccionamento.Codigo = :Codigo ORDER BY PessoaEmpresa.Id");
    q->ParamByName("Codigo").SetAsString(sSeccionamento_Codigo);
    q->Open();
    if (!q->IsEmpty()) return q->FieldByName("PessoaEmpresa").AsString();
    RaiseError(
        "\r\rA configuração da empresa emitente do voucher ainda\rnão foi feita para esta agência."
        "\r\rInforme o comercial sobre este problema!");
}

// Shares its condition with VerificarIntermediacaoTipoTrecho, so the two agree on what is in
// force. An end date without a start date does not count as in force, because BETWEEN with a NULL
// bound is not true.
bool TEventoSeccionamento::VerificarIntermediacaoAtiva(const std::string& Seccionamento_Codigo) {
    // kCondicaoIntermediacao starts at FROM and has no ORDER BY, which lets it sit inside EXISTS
    // here and follow a column list in the next method.
    auto q = QueryGravacao(std::string("SELECT EXISTS(SELECT Seccionamento.Id") + kCondicaoIntermediacao +
                      ") AS TemIntermediacao ");
    q->ParamByName("Seccionamento_Codigo").SetAsString(Seccionamento_Codigo);
    return Booleano(*q);
}

// The kind comes back in upper case, so callers must compare it with upper-case text.
std::string TEventoSeccionamento::VerificarIntermediacaoTipoTrecho(const std::string& Seccionamento_Codigo) {
    auto q = QueryGravacao(std::string("SELECT   UPPER(Seccionamento.IntermediacaoTipoTrecho) AS IntermediacaoTipoTrecho") +
                      kCondicaoIntermediacao + " ORDER BY Seccionamento.Id");
    q->ParamByName("Seccionamento_Codigo").SetAsString(Seccionamento_Codigo);
    return Texto(*q);
}

// Fills in only the column. FiltroSetor("Venda.Agencia_Id") begins "(Venda.Agencia_Id =
// <Seccionamento_Id> OR", and <Seccionamento_Id> and <Usuario_Id> stay for the caller to replace.
// The argument becomes part of the SQL as it stands, so it must be a column name from the code.
std::string TEventoSeccionamento::FiltroSetor(const std::string& CampoSeccionamento_Id) {
    return ReplaceAllIgnoreCase(kTemplateFiltroSetor, "<CampoSeccionamento_Id>", CampoSeccionamento_Id);
}

Variant TEventoSeccionamento::CarregarListaSeccionamentoEmbarqueAlternativo(int32_t iViagem_Id,
                                                                            const std::string& sCodigo_Embarque) {
    // Seccionamento appears twice: Embarque is the regular boarding point, matched by code through
    // the route item, and Agencia is the alternative offered in its place. The trip leads to its
    // timetable, so alternatives are held per timetable item and not per trip.
    auto q = QueryLeitura(
        "SELECT   Agencia.Id, Agencia.Codigo, Agencia.Nome, Func_RemoveAccents(Agencia.Nome) AS NomeSemAcento,"
        " Agencia.eRodoviaria FROM HorarioItemEmbarqueAlternativo"
        " JOIN HorarioItem ON HorarioItem.Id = HorarioItemEmbarqueAlternativo.HorarioItem_Id"
        " JOIN Horario ON Horario.Id = HorarioItem.Horario_Id"
        " JOIN Viagem ON Viagem.Horario_Id = Horario.Id"
        " JOIN Seccionamento AS Agencia ON Agencia.Id = HorarioItemEmbarqueAlternativo.Seccionamento_Id"
        " JOIN ComplementoRota ON ComplementoRota.Id = HorarioItem.ComplementoRota_Id"
        " JOIN Seccionamento AS Embarque ON Embarque.Id = ComplementoRota.Seccionamento_Id"
        "  WHERE Embarque.Codigo = :Codigo   AND Viagem.Id = :Viagem_Id");
    q->ParamByName("Codigo").SetAsString(sCodigo_Embarque);
    q->ParamByName("Viagem_Id").SetAsInteger(iViagem_Id);
    return Servidor().ResultOleVariantQuery(*q);
}

// ---- Local time and offset ----

int32_t TEventoSeccionamento::Seccionamento_TimeZone(const std::string& Codigo) {
    // Reads the value stored for the agency's state. Seccionamento_Fuso instead has the database
    // work out the offset at the current moment.
    auto q = QueryGravacao(
        "SELECT UF.TimeZone FROM UF JOIN Localidade ON Localidade.UF_Id = UF.Id"
        " JOIN Seccionamento ON Seccionamento.Localidade_Id = Localidade.Id"
        " WHERE Seccionamento.Codigo = :Codigo ORDER BY Seccionamento.Id");
    q->ParamByName("Codigo").SetAsString(Codigo);
    return Inteiro(*q);
}

TDateTime TEventoSeccionamento::Seccionamento_DataHora(const std::string& Codigo) {
    // LIMIT 1 is needed because the inner SELECT is used as a single value: without it, a code
    // held by two agencies would make the statement fail.
    auto q = QueryGravacao(
        "SELECT Func_HoraLocalSecc((SELECT Id FROM Seccionamento WHERE Codigo = :Codigo ORDER BY Id LIMIT 1),"
        " CURRENT_TIMESTAMP) AS DataHora");
    q->ParamByName("Codigo").SetAsString(Codigo);
    q->Open();
    // An unknown code still returns a row, since the outer SELECT has no table, so the NULL has to
    // be tested too. The fallback is this process's clock, not the database's.
    if (q->IsEmpty() || q->Fields(0).IsNull()) return platform::Now();
    return q->Fields(0).AsDateTime();
}

// Finds the agency the same way as Seccionamento_DataHora, but with no fallback value of its own.
int32_t TEventoSeccionamento::Seccionamento_Fuso(const std::string& Codigo) {
    auto q = QueryGravacao(
        "SELECT Func_FusoSeccLocal((SELECT Id FROM Seccionamento WHERE Codigo = :Codigo ORDER BY Id LIMIT 1),"
        " CURRENT_TIMESTAMP) AS Fuso");
    q->ParamByName("Codigo").SetAsString(Codigo);
    return Inteiro(*q);
}

// ---- Kilometre and direction on a line ----

double TEventoSeccionamento::BuscarSeccKm(const std::string& Seccionamento_Codigo, const std::string& Linha_Codigo) {
    // Takes only the "Ida" distances, so that all agencies of a line are measured in the same
    // direction and BuscarSentido can compare them. MIN settles the case of an agency that occurs
    // in several itineraries.
    auto q = QueryLeitura(
        "SELECT MIN(LinhaKmTempo.KmPercurso) FROM Linha"
        " JOIN ItinerarioLinhaRota ON ItinerarioLinhaRota.Linha_Id = Linha.Id"
        " JOIN LinhaKmTempo ON LinhaKmTempo.ItinerarioLinhaRota_Id = ItinerarioLinhaRota.Id"
        " JOIN ComplementoRota ON ComplementoRota.Id = LinhaKmTempo.ComplementoRota_Id"
        " JOIN Seccionamento ON Seccionamento.Id = ComplementoRota.Seccionamento_Id"
        " WHERE LinhaKmTempo.Sentido = \"Ida\" AND   Linha.Codigo = :Linha_Codigo AND"
        "   Seccionamento.Codigo = :Seccionamento_Codigo");
    q->ParamByName("Linha_Codigo").SetAsString(Linha_Codigo);
    q->ParamByName("Seccionamento_Codigo").SetAsString(Seccionamento_Codigo);
    q->Open();
    // MIN without GROUP BY always returns one row, which is NULL when nothing matched, so the NULL
    // test is the one that detects an agency outside the line.
    if (q->IsEmpty() || q->Fields(0).IsNull()) RaiseError("Seccionamento não disponível na linha: " + Seccionamento_Codigo);
    return q->Fields(0).AsFloat();
}

// Compares positions along the line: origin at km 100 and destination at km 300, with boarding at
// 120 and alighting at 250, give 1; with each pair reversed the result is 2. An agency that is not
// on the line already raises in BuscarSeccKm.
double TEventoSeccionamento::BuscarSentido(const std::string& Origem, const std::string& Destino,
                                           const std::string& Embarque, const std::string& Desembarque,
                                           const std::string& Linha_Codigo) {
    const double a = BuscarSeccKm(Origem, Linha_Codigo);
    const double b = BuscarSeccKm(Destino, Linha_Codigo);
    const double c = BuscarSeccKm(Embarque, Linha_Codigo);
    const double d = BuscarSeccKm(Desembarque, Linha_Codigo);
    // Refuses a section of zero length and a boarding section that runs against the main one: 100
    // to 300 with 250 to 120 is an error. After this test a < b alone decides the direction.
    if (a == b || c == d || (a > b) != (c > d)) RaiseError("Itinerário inválido.");
    return a < b ? 1 : 2;
}

// ---- Region and date rules ----

int32_t TEventoSeccionamento::VerificarSeccionamentoRegiao(int32_t Seccionamento_Id) {
    // The region is the administering agency's, not the agency's own.
    auto q = QueryLeitura(
        "SELECT   Regiao.Nome FROM Seccionamento"
        " JOIN Seccionamento Administracao ON Administracao.Id = Seccionamento.Seccionamento_Id_Administracao"
        " JOIN Localidade ON Localidade.Id = Administracao.Localidade_Id"
        " JOIN UF ON UF.Id = Localidade.UF_Id"
        " JOIN Regiao ON Regiao.Id = UF.Regiao_Id"
        " WHERE Seccionamento.Id = :Seccionamento_Id ");
    q->ParamByName("Seccionamento_Id").SetAsInteger(Seccionamento_Id);
    const std::string regiao = Texto(*q);
    // Only the whole names count, in any letter case: "Norte" gives 1, "Sul" gives 2, and any
    // other name, such as "Nordeste", gives 3. VerificaRegraPorDataVigente compares these numbers
    // with TipoBloqueio, so they must not be changed on their own.
    if (EqualsIgnoreCase(regiao, "Norte")) return 1;
    if (EqualsIgnoreCase(regiao, "Sul")) return 2;
    return 3;
}

bool TEventoSeccionamento::VerificaRegraPorDataVigente(int32_t Seccionamento_Id, int32_t Tipo, TDateTime DataViagem) {
    const int32_t regiao = VerificarSeccionamentoRegiao(Seccionamento_Id);
    // The rule examined is the one of lowest id, so the answer does not depend on the
    // order the server happens to return.
    auto q = QueryLeitura(
        "SELECT   RegrasPorData.Id,   RegrasPorData.TipoBloqueio FROM RegrasPorData"
        " JOIN RegrasPorDataVigencia ON RegrasPorDataVigencia.RegrasPorData_Id = RegrasPorData.Id"
        " JOIN Vigencia ON Vigencia.Id = RegrasPorDataVigencia.Vigencia_Id"
        " WHERE RegrasPorData.Tipo = :Tipo"
        "   AND (Vigencia.DataInicial IS NULL OR Vigencia.DataInicial <= :DataViagem)"
        "   AND (Vigencia.DataFinal IS NULL OR Vigencia.DataFinal >= :DataViagem)"
        "   AND NOT EXISTS(SELECT * FROM VigenciaCancel"
        "     WHERE VigenciaCancel.Vigencia_Id = Vigencia.Id)"
        " ORDER BY RegrasPorData.Id, RegrasPorDataVigencia.Id");
    q->ParamByName("Tipo").SetAsInteger(Tipo);
    q->ParamByName("DataViagem").SetAsDate(DataViagem);
    q->Open();
    if (q->IsEmpty()) return false;
    // Only the first row is read; later rules of the same kind are not consulted, even if this one
    // does not apply to the region.
    const int32_t bloqueio = q->FieldByName("TipoBloqueio").AsInteger();
    // A TipoBloqueio of 3 applies to every region, while 1 and 2 apply only to the region of that
    // number. So a rule with 1 is true for region 1 and false for 2 and 3.
    return bloqueio == 3 || bloqueio == regiao;
}

// ---- Parameters ----

std::string TEventoSeccionamento::Parametro(const std::string& Nome, const std::string& Seccionamento_Codigo) {
    // Must come before the query. The text is the same as for a parameter that does not exist, so
    // the answer does not reveal that the name is a reserved one.
    if (ParametroSecreto(Nome)) RaiseError("Parametro não configurado: " + Nome);
    // The two EXISTS columns answer separate questions: whether the parameter is limited to
    // certain agencies at all, and whether the given agency is among them.
    auto q = QueryLeitura(
        "SELECT   Parametro.Valor,   EXISTS(SELECT * FROM ParametroSeccionamento"
        "     WHERE ParametroSeccionamento.Parametro_Id = Parametro.Id) AS ExisteSeccionamento,"
        "   EXISTS(SELECT * FROM ParametroSeccionamento"
        "     JOIN Seccionamento ON Seccionamento.Id = ParametroSeccionamento.Seccionamento_Id"
        "     WHERE ParametroSeccionamento.Parametro_Id = Parametro.Id AND"
        "       Seccionamento.Codigo = :Seccionamento_Codigo) AS SeccionamentoOk"
        " FROM Parametro WHERE Parametro.Nome = :Nome ORDER BY Parametro.Id");
    q->ParamByName("Seccionamento_Codigo").SetAsString(Seccionamento_Codigo);
    q->ParamByName("Nome").SetAsString(Nome);
    q->Open();
    if (q->IsEmpty()) RaiseError("Parametro não configurado: " + Nome);
    const std::string valor = q->FieldByName("Valor").IsNull() ? std::string() : q->FieldByName("Valor").AsString();
    // A parameter with no linked agency holds for all. If it is linked to agency 0001 alone, 0001
    // gets the value and 0002 gets an empty text, not an error. An empty text can therefore also
    // mean that the value itself is NULL or empty.
    if (q->FieldByName("ExisteSeccionamento").AsInteger() == 0) return valor;
    return q->FieldByName("SeccionamentoOk").AsInteger() != 0 ? valor : std::string();
}

// ---- E-mail queue ----

void TEventoSeccionamento::EnviarEmail(const TEnviarEmail& aDados) {
    // All three fields are tested before anything is written, so a refused e-mail leaves no row.
    // The message body is not tested, since line breaks are normal there. The first element spells
    // out the pair type for the other two, and the pointers avoid copying the texts.
    for (const auto& [campo, valor] : {std::pair<const char*, const std::string*>{"Remetente", &aDados.Remetente},
                                      {"Destinatario", &aDados.Destinatario},
                                      {"Assunto", &aDados.Assunto}})
        if (TemQuebraDeLinha(*valor)) RaiseError(std::string("E-mail recusado: quebra de linha em ") + campo + ".");
    // This only adds a row to the queue table; nothing in this method sends the message.
    auto q = QueryGravacao(
        "INSERT INTO EnviarEmail(Remetente, Destinatario, Assunto, Mensagem)"
        " VALUES (:Remetente, :Destinatario, :Assunto, :Msg); ");
    q->ParamByName("Remetente").SetAsString(aDados.Remetente);
    q->ParamByName("Destinatario").SetAsString(aDados.Destinatario);
    q->ParamByName("Assunto").SetAsString(aDados.Assunto);
    q->ParamByName("Msg").SetAsMemo(aDados.Mensagem.ToString());
    q->ExecSQL();
}

// EnviarEmail does not check who is calling, so this entry does it first. The check returns
// nothing that is used here: it can stop the insert only by raising, and must therefore stay ahead
// of it.
void TEventoSeccionamento::EnviarEmailRemoto(const TEnviarEmail& aDados) {
    ExigirAdministradorDeUsuarios();
    EnviarEmail(aDados);
}
