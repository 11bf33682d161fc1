/*
 * Records that one ticket replaced another: a row in PassagemVinculo ties the principal ticket to
 * the linked one, and text blocks go into the history of both. Publish exposes the operations to
 * callers, and the accessor Vinculos builds the service around the session's write connection,
 * which the queries here use for reads as well. Tying runs in its own transaction under a row
 * lock, so a repeated request leaves one row. Writing the history is a separate call that neither
 * creates nor looks up the tie. Both writing paths check that the new ticket belongs to the
 * principal before they insert anything.
 */
#include "sales/changes/uServicoVinculoSubstituicao.h"

#include <string>

#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "host/uDonoVenda.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasTransacao.h"
#include "host/uDadosReferencia.h"

namespace {
// This is a plain char pointer, so a literal joined directly to it must first become a
// std::string; two char pointers cannot be added.
const char* const kCrLf = "\r\n";
}

// Matches only the linked side of a tie, so a ticket that appears solely as the principal of one
// gives false, as does an unknown id. Reading on the write connection lets a tie made earlier in
// the same open transaction be seen.
bool TServicoVinculoSubstituicao::PassagemVinculoSubstituicaoNova(int32_t Passagem_Id) {
    platform::Query q(&gravacao_);
    q.SetSQL("SELECT Id FROM PassagemVinculo   WHERE Passagem_Id_Vinculada = :Passagem_Id_Vinculada     AND Tipo = :Tipo ");
    q.ParamByName("Passagem_Id_Vinculada").SetAsInteger(Passagem_Id);
    q.ParamByName("Tipo").SetAsInteger(tipovinculo::kProcessamento);
    q.Open();
    return !q.IsEmpty();
}

// Returns true both when the row is inserted and when the pair was already tied, so callers cannot
// tell the two apart. Failure shows only as an exception.
bool TServicoVinculoSubstituicao::VincularPassagemSubstituicao(int32_t Principal_Id, int32_t Vinculada_Id) {
    // Shared by the lookup and the insert, so the row searched for is exactly the row that would
    // be added. Both statements must keep these three parameter names.
    auto Parametros = [&](platform::Query& q) {
        q.ParamByName("Passagem_Id_Principal").SetAsInteger(Principal_Id);
        q.ParamByName("Passagem_Id_Vinculada").SetAsInteger(Vinculada_Id);
        q.ParamByName("Tipo").SetAsInteger(tipovinculo::kProcessamento);
    };
    vendastransacao::EmTransacao(gravacao_, "Vincular passagem de substituição", [&](platform::Connection& c) {
        // Two terminals tying the same pair queue on the principal ticket's row, so the
        // second one sees the first one's tie instead of adding another.
        platform::Query trava(&c);
        trava.SetSQL("SELECT Id FROM DaROD.MSGPA50 WHERE Id = :Id FOR UPDATE");
        trava.ParamByName("Id").SetAsInteger(Principal_Id);
        trava.Open();
        // Closing ends the query but not the lock: the row stays held until the transaction
        // finishes, which covers the lookup and the insert below.
        trava.Close();
        // The new ticket is the operator's; the old one may be another agency's, as an
        // exchange made here takes it.
        VerificarPassagemDoPrincipal(c, Vinculada_Id);
        // This lookup must come after the lock above. If it ran first, two callers could both find
        // nothing and both insert. It uses c, the connection of the transaction, as do the lock,
        // the ownership check and the insert.
        platform::Query q(&c);
        q.SetSQL("SELECT Id FROM PassagemVinculo WHERE Passagem_Id_Principal = :Passagem_Id_Principal   AND "
                 "Passagem_Id_Vinculada = :Passagem_Id_Vinculada   AND Tipo = :Tipo FOR UPDATE");
        Parametros(q);
        q.Open();
        const bool existe = !q.IsEmpty();
        q.Close();
        // Leaves only the lambda, so the transaction ends normally with nothing added and the
        // method still returns true.
        if (existe) return;
        platform::Query i(&c);
        i.SetSQL("INSERT INTO PassagemVinculo(Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) VALUES   "
                 "(:Passagem_Id_Principal, :Passagem_Id_Vinculada, :Tipo)");
        Parametros(i);
        i.ExecSQL();
    });
    return true;
}

// Works in two steps: finds the ticket by its key, then examines the ties where it is the linked
// ticket. Preencher chooses how the key is matched: padded to the column widths against Codigo, or
// as given against Empresa. An unknown ticket raises an exception rather than returning false.
bool TServicoVinculoSubstituicao::VinculoProcessando(bool Preencher, const std::string& Empresa,
                                                             const std::string& Modelo, const std::string& Serie,
                                                             const std::string& Bilhete) {
    platform::Query q(&gravacao_);
    if (Preencher) {
        // Codigo and Bilhete are filled with zeros, Modelo and Serie with spaces: Codigo "12" is
        // compared as "00012" and Serie "1" as four spaces and "1". LPAD also cuts a longer value
        // down to the width.
        q.SetSQL("SELECT Passagem.Id FROM DaROD.MSGPA50 AS Passagem WHERE Passagem.Codigo = LPAD(:Codigo, 5, '0')   "
                 "AND Passagem.Modelo = LPAD(:Modelo, 10, ' ')   AND Passagem.Serie = LPAD(:Serie, 5, ' ')   "
                 "AND Passagem.Bilhete = LPAD(:Bilhete, 10, '0') ");
        // Trimming has to precede the padding: " 12" with its blank left in would become "00 12"
        // and miss "00012".
        q.ParamByName("Codigo").SetAsString(platform::Trim(Empresa));
        q.ParamByName("Modelo").SetAsString(platform::Trim(Modelo));
        q.ParamByName("Serie").SetAsString(platform::Trim(Serie));
        q.ParamByName("Bilhete").SetAsString(platform::Trim(Bilhete));
    } else {
        // Here the values go in untrimmed and unpadded, so the caller must supply them in the form
        // the columns hold.
        q.SetSQL("SELECT Passagem.Id FROM DaROD.MSGPA50 AS Passagem WHERE Passagem.Empresa = :Empresa   AND "
                 "Passagem.Modelo = :Modelo   AND Passagem.Serie = :Serie   AND Passagem.Bilhete = :Bilhete ");
        q.ParamByName("Empresa").SetAsString(Empresa);
        q.ParamByName("Modelo").SetAsString(Modelo);
        q.ParamByName("Serie").SetAsString(Serie);
        q.ParamByName("Bilhete").SetAsString(Bilhete);
    }
    q.Open();
    if (q.IsEmpty()) throw platform::Exception("Passagem não encontrada");
    const int32_t id = q.FieldByName("Id").AsInteger();
    q.Close();
    platform::Query v(&gravacao_);
    // True needs at least one tie of type 8 and none of another type. A ticket with ties 8 and 8
    // passes; one with 8 and 3 fails, and so does one with no ties.
    v.SetSQL("SELECT Vinculo.Id FROM PassagemVinculo AS Vinculo WHERE Vinculo.Passagem_Id_Vinculada = :Id   AND "
             "Vinculo.Tipo = '8'   AND NOT EXISTS (SELECT 1 FROM PassagemVinculo AS Outro WHERE "
             "Outro.Passagem_Id_Vinculada = :Id AND Outro.Tipo <> '8') ");
    v.ParamByName("Id").SetAsInteger(id);
    v.Open();
    return !v.IsEmpty();
}

// An unknown ticket gives false, the same answer as a ticket in another state; the emptiness test
// comes first so that no field is read without a row.
bool TServicoVinculoSubstituicao::ValidaSituacaoPassagemSubstituida(int32_t Principal_Id) {
    platform::Query q(&gravacao_);
    q.SetSQL("SELECT SitBilh FROM Darod.MSGPA50 WHERE Id = :Id ");
    q.ParamByName("Id").SetAsInteger(Principal_Id);
    q.Open();
    return !q.IsEmpty() && q.FieldByName("SitBilh").AsString() == "N";
}

TServicoVinculoSubstituicao::TChave TServicoVinculoSubstituicao::Chave(int32_t Passagem_Id) {
    platform::Query q(&gravacao_);
    q.SetSQL("SELECT Codigo, Modelo, Serie, Bilhete FROM DaROD.MSGPA50 WHERE Id = :Id ");
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.Open();
    TChave k;
    if (q.IsEmpty()) return k;  // an unknown ticket shows an empty key
    k.Codigo = q.FieldByName("Codigo").AsString();
    // Modelo and Serie are matched with space padding elsewhere in this class, so the blanks are
    // removed for display. Codigo and Bilhete keep their leading zeros.
    k.Modelo = platform::Trim(q.FieldByName("Modelo").AsString());
    k.Serie = platform::Trim(q.FieldByName("Serie").AsString());
    k.Bilhete = q.FieldByName("Bilhete").AsString();
    return k;
}

// Builds the text only and stores nothing. Each line, the last included, ends in a line break.
// lado is appended to the operation name as it stands, so the caller supplies its surrounding
// spaces, and k is the ticket whose key is printed.
std::string TServicoVinculoSubstituicao::BlocoSubstituicao(const TAutorHistoricoSubstituicao& a,
                                                           const std::string& dataHora, const char* lado,
                                                           const TChave& k) {
    std::string t = "Operação.....: " + a.Operacao + kCrLf;
    t += "Servidor DS..: " + std::to_string(ctx_.ServidorDS()) + kCrLf;
    t += "Data e hora..: " + dataHora + " ( Servidor ) " + kCrLf;
    t += "Seccionamento: " + a.Seccionamento_Codigo + " - " + a.Seccionamento_Nome + kCrLf;
    t += "Usuário......: " + a.Funcionario_CodigoSAT + " - " + a.Funcionario_NomeUsual + kCrLf;
    t += "Dados da passagem: " + a.Operacao + lado + kCrLf;
    t += "  Empresa....: " + k.Codigo + kCrLf;
    t += "  Modelo.....: " + k.Modelo + kCrLf;
    t += "  Série......: " + k.Serie + kCrLf;
    t += "  Número.....: " + k.Bilhete + kCrLf;
    return t;
}

// Describes the waiver recorded for the new ticket, or returns an empty string when there is none,
// which GravarHistorico takes as nothing to write. With several waivers, the one with the lowest
// Id is used.
std::string TServicoVinculoSubstituicao::BlocoIsencao(int32_t Nova_Id) {
    platform::Query q(&gravacao_);
    // CONCAT yields null if one argument is null, hence the COALESCE on each part. The left joins
    // keep the waiver row even when its agency, user or employee is not found, leaving just " - "
    // in the text.
    q.SetSQL(
        "SELECT CONCAT(COALESCE(Seccionamento.Codigo, ''), ' - ', COALESCE(Seccionamento.Nome, '')) AS Agencia, "
        "CONCAT(COALESCE(PessoaFuncionario.CodigoSAT, ''), ' - ', COALESCE(Pessoa.NomeUsual, '')) AS Usuario, "
        "Isencao.Motivo, Isencao.eMulta, Isencao.eDiferenca, Isencao.eTrecho, Isencao.DataHoraRegistro "
        "FROM SubstituicaoIsencao AS Isencao "
        "LEFT JOIN Seccionamento ON Seccionamento.Id = Isencao.Seccionamento_Id "
        "LEFT JOIN Usuarios ON Usuarios.IdUser = Isencao.Usuario_Id "
        "LEFT JOIN PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = Usuarios.Pessoa_Id_Funcionario "
        "LEFT JOIN Pessoa ON Pessoa.Id = Usuarios.Pessoa_Id_Funcionario "
        "WHERE Isencao.MSGPA50_Id = :MSGPA50_Id ORDER BY Isencao.Id LIMIT 1");
    q.ParamByName("MSGPA50_Id").SetAsInteger(Nova_Id);
    q.Open();
    if (q.IsEmpty()) return {};
    const auto& registro = q.FieldByName("DataHoraRegistro");
    std::string t = std::string("Operação.....: Autorização de substituição e isenção") + kCrLf;
    t += "Servidor DS..: " + std::to_string(ctx_.ServidorDS()) + kCrLf;
    // A waiver without a registration time still gets its line, with the time left blank.
    t += "Data e hora..: " + (registro.IsNull() ? std::string() : platform::DateTimeToStr(registro.AsDateTime())) +
         " ( Servidor ) " + kCrLf;
    t += "Seccionamento: " + q.FieldByName("Agencia").AsString() + kCrLf;
    t += "Usuário......: " + q.FieldByName("Usuario").AsString() + kCrLf;
    t += std::string("Autorização: ") + kCrLf;
    // The three flags are independent, so a waiver can list none, one or several of these lines.
    if (q.FieldByName("eMulta").AsInteger() == 1) t += std::string("  Isenção da multa de remarcação ") + kCrLf;
    if (q.FieldByName("eDiferenca").AsInteger() == 1) t += std::string("  Isenção da diferença de trecho ") + kCrLf;
    if (q.FieldByName("eTrecho").AsInteger() == 1)
        t += std::string("  Autorização para troca de trecho do itinerário ") + kCrLf;
    t += "  Motivo: " + q.FieldByName("Motivo").AsString();
    return t;
}

// Each ticket's history receives the key of the other one, so either can be traced to its
// counterpart. The waiver is looked up by the new ticket but written to the old ticket's history
// only.
void TServicoVinculoSubstituicao::GravarHistorico(int32_t Antiga_Id, int32_t Nova_Id,
                                                                      const TAutorHistoricoSubstituicao& Autor) {
    // The blocks go on the operator's new ticket and on the old one it replaced, which may
    // be another agency's (an exchange made here).
    VerificarPassagemDoPrincipal(gravacao_, Nova_Id);
    // Taken once from the database, so the blocks on both tickets carry the same time.
    const std::string agora = platform::DateTimeToStr(reserva_.DataHoraBanco());
    dadosreferencia::GravarHistoricoPassagem(Antiga_Id, BlocoSubstituicao(Autor, agora, " ( Antiga ) ", Chave(Nova_Id)),
                                             &gravacao_);
    const std::string isencao = BlocoIsencao(Nova_Id);
    if (!isencao.empty()) dadosreferencia::GravarHistoricoPassagem(Antiga_Id, isencao, &gravacao_);
    dadosreferencia::GravarHistoricoPassagem(Nova_Id, BlocoSubstituicao(Autor, agora, " ( Nova ) ", Chave(Antiga_Id)),
                                             &gravacao_);
}

// The names in braces are matched to the method's arguments by position, so their order must
// follow the signature. The ownership rules given as text here are carried out by checks inside
// the methods; a change to one calls for a change to the other.
void TServicoVinculoSubstituicao::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    auto t = table.Service<&TSMVendas::Vinculos>();
    t.Publish("PassagemVinculoSubstituicaoNova", &TServicoVinculoSubstituicao::PassagemVinculoSubstituicaoNova, {"pPassagem_Id"}).Reads();
    t.Publish("VincularPassagemSubstituicao", &TServicoVinculoSubstituicao::VincularPassagemSubstituicao,
              {"pPassagem_Id_Principal", "pPassagem_Id_Vinculada"})
        .Writes(rule::Owner,
                "the new (linked) ticket must be the principal's, its issuing agency or a sale holding "
                "it; the old one, locked, may be another agency's, as an exchange made here takes it; a "
                "pair is tied once");
    t.Publish("VerificaVinculoProcessando", &TServicoVinculoSubstituicao::VerificaVinculoProcessando,
              {"Empresa", "Modelo", "Serie", "Bilhete"}).Reads();
    t.Publish("VerificaVinculoProcessando_v2", &TServicoVinculoSubstituicao::VerificaVinculoProcessando_v2,
              {"Codigo", "Modelo", "Serie", "Bilhete"}).Reads();
    t.Publish("ValidaSituacaoPassagemSubstituida", &TServicoVinculoSubstituicao::ValidaSituacaoPassagemSubstituida,
              {"pPassagem_Id_Principal"}).Reads();
    t.Publish("GravarHistoricoSubstituicaoPassagem", &TServicoVinculoSubstituicao::GravarHistoricoSubstituicaoPassagem,
              {"iPassagem_Id_Antiga", "iPassagem_Id_Nova", "sOperacao", "sSeccionamento_Codigo",
               "sSeccionamento_Nome", "sFuncionario_CodigoSAT", "sFuncionario_NomeUsual"})
        .Writes(rule::Owner,
                "the blocks name the principal's own agency and agent (checked) and the new ticket must "
                "be the principal's; the old one may be another agency's, as an exchange made here takes "
                "it");
}

// Returns a new service by value on each call, built from this module's context. The write
// connection pointer is dereferenced here, so it must already exist.
TServicoVinculoSubstituicao TSMVendas::Vinculos() {
    return TServicoVinculoSubstituicao(ContextoDe(*this), *ContextoDe(*this).ConexaoMysqlGravacao(), ApoioGravacao());
}

// The published entry to GravarHistorico: it checks the agency and employee codes first, then
// passes everything on. The two names are written into the blocks as received.
void TServicoVinculoSubstituicao::GravarHistoricoSubstituicaoPassagem(int32_t iPassagem_Id_Antiga,
                                                                      int32_t iPassagem_Id_Nova,
                                                                      const std::string& sOperacao,
                                                                      const std::string& sSeccionamento_Codigo,
                                                                      const std::string& sSeccionamento_Nome,
                                                                      const std::string& sFuncionario_CodigoSAT,
                                                                      const std::string& sFuncionario_NomeUsual) {
    // The blocks name who did it: on TCP that is the session's agency and employee.
    VerificarPrincipalSeccionamentoCodigo(sSeccionamento_Codigo);
    VerificarPrincipalCodigoSAT(sFuncionario_CodigoSAT);
    // The braces fill the author record by position and all five values are strings, so a swapped
    // pair would still compile and put the wrong text in the history.
    GravarHistorico(iPassagem_Id_Antiga, iPassagem_Id_Nova,
                    {sOperacao, sSeccionamento_Codigo, sSeccionamento_Nome, sFuncionario_CodigoSAT,
                     sFuncionario_NomeUsual});
}
