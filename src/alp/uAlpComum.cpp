// uAlpComum: the owner checks of the ALP module (see uAlpComum.h).
#include "alp/uAlpComum.h"

#include <optional>
#include <string>

#include "base/uTipo_Sessao.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/rpc/Module.h"

namespace alp {

namespace {

// Keeps two cases apart: nullopt means the session is not bound to a principal and the checks let
// it through, while a bound session that has no principal raises. Returning nullopt for both would
// exempt an unauthenticated session from the owner checks.
std::optional<platform::rpc::Principal> PrincipalDaChamada() {
    if (!SessaoVinculadaAoPrincipal()) return std::nullopt;
    auto p = PrincipalAtual();
    if (!p) throw platform::Exception(kMsgSessaoNaoAutenticada);
    return p;
}

}  // namespace

// The Owner rule is marked before the early return, so a call exempt from the comparison carries
// the mark too. For a principal of agency 12, an ALP issued by 12 passes and one issued by 15
// raises.
void VerificarAlpDoPrincipal(platform::Connection& c, int32_t Alp_Id) {
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    const auto p = PrincipalDaChamada();
    if (!p) return;
    platform::Query q(&c);
    q.SetSQL("SELECT Seccionamento_Id_AgenciaEmitente FROM Alp WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(Alp_Id);
    q.Open();
    // An ALP that records no issuing agency cannot be told to be anyone's: refused.
    if (!q.IsEmpty() && (q.Fields(0).IsNull() || q.Fields(0).AsInteger() != p->Seccionamento_Id))
        throw platform::Exception(kMsgAlpOutroSeccionamento);
}

namespace {

// Only the presence of a row matters, so the callers select the constant 1. The statement passed
// in must name its parameter :Id.
bool AlpComumExiste(platform::Connection& c, const char* sql, int32_t id) {
    platform::Query q(&c);
    q.SetSQL(sql);
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();
    return !q.IsEmpty();
}

}  // namespace

void ExigirAlp(platform::Connection& c, int32_t Alp_Id) {
    if (!AlpComumExiste(c, "SELECT 1 FROM Alp WHERE Id = :Id", Alp_Id))
        throw platform::Exception("ALP " + std::to_string(Alp_Id) + " não encontrada.");
}

void ExigirItinerario(platform::Connection& c, int32_t AlpPassagem_Id) {
    if (!AlpComumExiste(c, "SELECT 1 FROM AlpPassagem WHERE Id = :Id", AlpPassagem_Id))
        throw platform::Exception("Itinerário " + std::to_string(AlpPassagem_Id) + " da ALP não encontrado.");
}

// Existence comes first because the owner check lets an unknown id through. It also applies to
// callers without a principal, whom the owner check skips.
void VerificarAlpExistenteDoPrincipal(platform::Connection& c, int32_t Alp_Id) {
    ExigirAlp(c, Alp_Id);
    VerificarAlpDoPrincipal(c, Alp_Id);
}

// The itinerary is looked up first, so an unknown id is answered with its own message before
// ownership is considered.
void VerificarItinerarioExistenteDoPrincipal(platform::Connection& c, int32_t AlpPassagem_Id) {
    ExigirItinerario(c, AlpPassagem_Id);
    VerificarAlpPassagemDoPrincipal(c, AlpPassagem_Id);
}

// Wider than VerificarAlpDoPrincipal, which accepts the issuing agency alone: here the destination
// agency may act as well.
void VerificarAtendimentoDoPrincipal(platform::Connection& c, int32_t Alp_Id) {
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    const auto p = PrincipalDaChamada();
    if (!p) return;
    platform::Query q(&c);
    q.SetSQL("SELECT Seccionamento_Id_AgenciaDestino, Seccionamento_Id_AgenciaEmitente, Tipo FROM Alp WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(Alp_Id);
    q.Open();
    if (q.IsEmpty()) return;
    // Tested before the agencies, so a web ALP passes even when it records neither. A NULL Tipo
    // falls through to the agency test.
    if (!q.Fields(2).IsNull() && q.Fields(2).AsString() == "Internet") return;
    // Relies on the SELECT listing the two agency columns first. With destination 8 and issuer 5,
    // a principal of agency 5 returns on the second pass; one of agency 9 matches neither and
    // reaches the throw, as does any principal when both are NULL.
    for (int i = 0; i < 2; ++i)
        if (!q.Fields(i).IsNull() && q.Fields(i).AsInteger() == p->Seccionamento_Id) return;
    throw platform::Exception(kMsgAlpOutroSeccionamento);
}

void VerificarAtoDoPrincipal(int32_t Usuario_Id, int32_t Seccionamento_Id, int32_t Funcionario_Id) {
    VerificarPrincipalUsuario(Usuario_Id);
    VerificarPrincipalSeccionamento(Seccionamento_Id);
    VerificarPrincipalFuncionario(Funcionario_Id, kMsgAgenteOutroUsuario);
}

// A missing itinerary and one whose Alp_Id is NULL both give 0, so a caller can't tell them apart
// and must not use 0 as an id.
int32_t AlpDoItinerario(platform::Connection& c, int32_t AlpPassagem_Id) {
    platform::Query q(&c);
    q.SetSQL("SELECT Alp_Id FROM AlpPassagem WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(AlpPassagem_Id);
    q.Open();
    return q.IsEmpty() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInteger();
}

// The names must match those in kChavePassagem, whose LPAD does the padding: codigo "123" is
// compared as "00123". The query's SQL has to be set before this call.
void VincularChavePassagem(platform::Query& q, const std::string& codigo, const std::string& modelo,
                           const std::string& serie, const std::string& bilhete) {
    q.ParamByName("Codigo").SetAsString(codigo);
    q.ParamByName("Modelo").SetAsString(modelo);
    q.ParamByName("Serie").SetAsString(serie);
    q.ParamByName("Bilhete").SetAsString(bilhete);
}

// The row read is not used; FOR UPDATE takes the lock. It needs an open transaction on `c`, since
// under autocommit the lock ends with the statement. An unknown id raises nothing.
void TravarAlp(platform::Connection& c, int32_t Alp_Id) {
    platform::Query q(&c);
    q.SetSQL("SELECT Id FROM Alp WHERE Id = :Id FOR UPDATE");
    q.ParamByName("Id").SetAsInteger(Alp_Id);
    q.Open();
}

// Quantities are summed per stretch and the sale's distinct tickets of that stretch subtracted: 3
// asked and 2 issued leave 1. The <=> comparisons let a NULL code match a NULL code, so a stretch
// without boarding data can still be covered. An itinerary with several AlpPassagemRecurso rows
// counts its quantity once for each.
int PendenteNaVenda(platform::Connection& c, int32_t Alp_Id, int32_t Venda_Id) {
    // Its callers convert or issue nothing when nothing is pending: that is their state check.
    platform::escritas::Verificado(platform::rpc::rule::State);
    platform::Query q(&c);
    q.SetSQL("SELECT G.Quantidade - (SELECT COUNT(DISTINCT M.Id) FROM DaROD.MSGPA50 M WHERE M.Id IN (SELECT "
             "VI.MSGPA50_Id FROM VendaItem VI WHERE VI.Venda_Id = :Venda UNION SELECT VB.MSGPA50_Id FROM VendaItemBPE "
             "VB WHERE VB.Venda_Id = :Venda UNION SELECT VE.MSGPA50_Id FROM VendaItemECF VE WHERE VE.Venda_Id = "
             ":Venda) AND M.CodOrig <=> G.Origem AND M.CodDes <=> G.Destino AND M.CodEmb <=> G.Embarque AND "
             "M.Desemb <=> G.Desembarque) AS Pendente FROM (SELECT O.Codigo AS Origem, D.Codigo AS Destino, "
             "E.Codigo AS Embarque, S.Codigo AS Desembarque, SUM(IFNULL(P.Quantidade, 0)) AS Quantidade FROM "
             "AlpPassagem P LEFT JOIN Seccionamento O ON O.Id = P.Seccionamento_Id_Origem LEFT JOIN Seccionamento D "
             "ON D.Id = P.Seccionamento_Id_Destino LEFT JOIN AlpPassagemRecurso R ON R.AlpPassagem_Id = P.Id LEFT "
             "JOIN Seccionamento E ON E.Id = R.Seccionamento_Id_Embarque LEFT JOIN Seccionamento S ON S.Id = "
             "R.Seccionamento_Id_Desembarque WHERE P.ALP_Id = :Alp GROUP BY O.Codigo, D.Codigo, E.Codigo, S.Codigo "
             "ORDER BY MIN(P.Id)) G HAVING Pendente > 0");
    q.ParamByName("Alp").SetAsInteger(Alp_Id);
    q.ParamByName("Venda").SetAsInteger(Venda_Id);
    q.Open();
    // HAVING has already dropped covered stretches, so a row found here is above 0 and no row
    // means nothing is pending.
    return q.Eof() ? 0 : q.Fields(0).AsInteger();
}

// The LEFT JOINs keep a sale that lacks an agency or seller, so an empty result can only mean that
// the sale doesn't exist. Missing codes come back as "".
TVendaAtendimento VendaDoAtendimento(platform::Connection& c, int32_t Venda_Id) {
    platform::Query v(&c);
    v.SetSQL("SELECT S.Codigo AS Agencia, F.CodigoSAT, V.DataOperacao FROM Venda V LEFT JOIN Seccionamento S ON "
             "S.Id = V.Seccionamento_Id LEFT JOIN PessoaFuncionario F ON F.Pessoa_Id = V.Pessoa_Id_Vendedor "
             "WHERE V.Id = :Id");
    v.ParamByName("Id").SetAsInteger(Venda_Id);
    v.Open();
    if (v.Eof()) throw platform::Exception("Venda " + std::to_string(Venda_Id) + " não encontrada.");
    TVendaAtendimento r;
    r.Agencia = v.FieldByName("Agencia").IsNull() ? "" : v.FieldByName("Agencia").AsString();
    r.Vendedor = v.FieldByName("CodigoSAT").IsNull() ? "" : v.FieldByName("CodigoSAT").AsString();
    r.DataOperacao =
        v.FieldByName("DataOperacao").IsNull() ? platform::Now() : v.FieldByName("DataOperacao").AsDateTime();
    return r;
}

// Trimming comes before measuring: " 42" with n 5 and '0' gives "00042". The size test also keeps
// the unsigned n - t.size() from wrapping. A longer text stays whole, whereas SQL's LPAD would cut
// it.
std::string Preencher(const std::string& s, size_t n, char c) {
    const std::string t = platform::Trim(s);
    return t.size() >= n ? t : std::string(n - t.size(), c) + t;
}

// idoso wins over the kind, so an "Internet" ALP for one gives "11", not "15". Kinds are compared
// exactly, accents and case included.
std::string TipoBilheteAlp(const std::string& tipo, bool idoso, bool comRequisitada) {
    if (idoso) return "11";
    if (tipo == "Agência") return "03";
    if (tipo == "Televenda") return "12";
    if (tipo == "Internet") return "15";
    if (comRequisitada && tipo == "Requisitada") return "02";
    return {};
}

// Without a principal the session stays as the caller filled it, and nothing is raised. With one,
// these four fields are overwritten and the others kept.
void SessaoDaPrecificacao(TSessao& Sessao) {
    if (const auto principal = PrincipalAtual()) {
        Sessao.Usuario_Id = principal->Usuario_Id;
        Sessao.Usuario_Login = principal->Usuario_Login;
        Sessao.Seccionamento_Id = principal->Seccionamento_Id;
        Sessao.Seccionamento_Codigo = principal->Seccionamento_Codigo;
    }
}

}  // namespace alp
