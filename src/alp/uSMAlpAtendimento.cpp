// uSMAlp, attendance: matching a typed ticket to an ALP itinerary, the checks that say
// whether tickets are still to be issued, the manual form and tickets, and the web
// check-in rows of an itinerary. The sale path calls the matching and the pending check
// in process on its own connection, inside its transaction.
#include <string>

#include "alp/uAlpComum.h"
#include "alp/uSMAlp.h"
#include "host/uDonoVenda.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/rpc/Module.h"
#include "sales/confirmation/uServicoImpressos.h"
#include "sales/uVendasGanchos.h"
#include "stock/uSMImpressos.h"

using platform::Variant;

namespace {

// Tickets of an itinerary that count as issued: cancelled or refunded ones free their seat.
constexpr const char* kEmitidasDoItinerario =
    "(SELECT COUNT(*) FROM AlpPassagemEmitida E JOIN DaRod.MSGPA50 M ON M.Id = E.MSGPA50_Id "
    "WHERE E.ALPPassagem_Id = P.Id AND M.SitBilh = 'N')";

// An itinerary whose both ends are served by the outside RavuvOdu sales system.
constexpr const char* kItinerarioRavuvOdu =
    "(EXISTS(SELECT 1 FROM SeccionamentoRavuvOdu X WHERE X.Seccionamento_Id = P.Seccionamento_Id_Origem AND "
    "X.ConsultarRavuvOdu = 1) AND EXISTS(SELECT 1 FROM SeccionamentoRavuvOdu X WHERE X.Seccionamento_Id = "
    "P.Seccionamento_Id_Destino AND X.ConsultarRavuvOdu = 1))";

// The part of a ticket row that the matching needs: its id, the four stop codes, model, status and
// sale date. Venda keeps its default value when the column is NULL, so a default date here means
// that no sale date is recorded.
struct TPassagemDigitada {
    int32_t Id = 0;
    std::string CodOrig, CodDes, CodEmb, Desemb, Modelo, SitBilh;
    platform::TDateTime Venda;
};

// Reads the ticket on the connection it is given, so the sale path sees it from inside its own
// transaction. A ticket that does not exist raises here, so both callers can use the result
// without testing it.
TPassagemDigitada LerPassagem(platform::Connection& c, const std::string& Codigo, const std::string& Modelo,
                              const std::string& Serie, const std::string& Bilhete) {
    platform::Query q(&c);
    // The key condition and its parameters come as a pair from uAlpComum.h: kChavePassagem names
    // the parameters and VincularChavePassagem binds them. Changing the condition here without the
    // binding would leave the query with parameters that do not match.
    q.SetSQL(std::string("SELECT Passagem.Id, Passagem.CodOrig, Passagem.CodDes, Passagem.CodEmb, Passagem.Desemb, "
                         "Passagem.Modelo, Passagem.Venda, Passagem.SitBilh FROM DaRod.MSGPA50 AS Passagem WHERE ") +
             alp::kChavePassagem + " LIMIT 1");
    alp::VincularChavePassagem(q, Codigo, Modelo, Serie, Bilhete);
    q.Open();
    if (q.Eof()) throw platform::Exception("Bilhete não encontrado. Verifique a digitação.");
    TPassagemDigitada p;
    p.Id = q.FieldByName("Id").AsInteger();
    p.CodOrig = q.FieldByName("CodOrig").AsString();
    p.CodDes = q.FieldByName("CodDes").AsString();
    p.CodEmb = q.FieldByName("CodEmb").AsString();
    p.Desemb = q.FieldByName("Desemb").AsString();
    p.Modelo = q.FieldByName("Modelo").AsString();
    p.SitBilh = q.FieldByName("SitBilh").AsString();
    if (!q.FieldByName("Venda").IsNull()) p.Venda = q.FieldByName("Venda").AsDateTime();
    return p;
}

// The itineraries of the ALP with tickets still to issue and stops, with their four codes,
// read as committed (a locking read): under the ALP's row lock a second terminal sees the
// tickets the first one issued even when its transaction read them before.
std::string ItinerariosPendentes(const std::string& filtro) {
    // M is joined only for tickets with SitBilh 'N', so COUNT(M.Id) skips cancelled ones: with
    // Quantidade 3, two live tickets and one cancelled, Pendentes is 3 - 2 = 1 and the row stays;
    // a third live ticket makes it 0 and HAVING drops it. Grouping by R.Id as well gives one row
    // per stop pair, so an itinerary with two resource rows appears twice. The order matters to
    // the callers, one of which keeps the first row and the other the last. The filter is pasted
    // in as SQL: it must begin with AND and carry its values as parameters.
    return "SELECT P.Id, Origem.Codigo AS Origem, Destino.Codigo AS Destino, Embarque.Codigo AS Embarque, "
           "Desembarque.Codigo AS Desembarque, IFNULL(P.Quantidade, 0) - COUNT(M.Id) AS Pendentes "
           "FROM AlpPassagem P "
           "JOIN AlpPassagemRecurso R ON R.AlpPassagem_Id = P.Id "
           "JOIN Seccionamento Origem ON Origem.Id = P.Seccionamento_Id_Origem "
           "JOIN Seccionamento Destino ON Destino.Id = P.Seccionamento_Id_Destino "
           "JOIN Seccionamento Embarque ON Embarque.Id = R.Seccionamento_Id_Embarque "
           "JOIN Seccionamento Desembarque ON Desembarque.Id = R.Seccionamento_Id_Desembarque "
           "LEFT JOIN AlpPassagemEmitida E ON E.ALPPassagem_Id = P.Id "
           "LEFT JOIN DaRod.MSGPA50 M ON M.Id = E.MSGPA50_Id AND M.SitBilh = 'N' "
           "WHERE P.ALP_Id = :Alp_Id " + filtro +
           " GROUP BY P.Id, R.Id HAVING Pendentes > 0 ORDER BY P.Id, R.Id LOCK IN SHARE MODE";
}

// The query must stand on a row of ItinerariosPendentes, whose four aliases are read here. Both
// sides are trimmed, so blanks that pad a code in one table do not turn equal stops into a
// mismatch. All four codes must agree; the same origin and destination with another boarding point
// is refused.
bool MesmasParadas(const platform::Query& q, const TPassagemDigitada& p) {
    using platform::Trim;
    return Trim(q.FieldByName("Origem").AsString()) == Trim(p.CodOrig) &&
           Trim(q.FieldByName("Destino").AsString()) == Trim(p.CodDes) &&
           Trim(q.FieldByName("Embarque").AsString()) == Trim(p.CodEmb) &&
           Trim(q.FieldByName("Desembarque").AsString()) == Trim(p.Desemb);
}


}  // namespace

// Registers the attendance methods a client may call. Each name list follows the order of the
// method's parameters, output ones included, so a changed signature needs its list changed too.
// BuscarPassagemAtend and VerificarPassagemPendenteCX take a Connection and are not registered
// here: they serve in-process callers. The rule texts describe checks made in the method bodies,
// so the two have to change together.
void TSMAlp::PublishAtendimento(platform::rpc::MethodTable<TSMAlp>& t) {
    namespace rule = platform::rpc::rule;
    t.Publish("BuscarPassagem", &TSMAlp::BuscarPassagem,
              {"Alp_Id", "Codigo", "Modelo", "Serie", "Bilhete", "AlpPassagem_Id", "MSGPA50_Id", "Venda", "Situacao"})
        .Reads();
    t.Publish("VerificarPassagemPendente", &TSMAlp::VerificarPassagemPendente, {"Alp_Id"})
        .Reads();
    t.Publish("VerificarItinerarioPendente", &TSMAlp::VerificarItinerarioPendente, {"Alp_Id"})
        .Reads();
    // Carries State besides Owner because the method also depends on the condition of the form:
    // VerificarImpresso tests it, and MarcarImpressoUtilizado then claims it.
    t.Publish("ConcluiAlpManual", &TSMAlp::ConcluiAlpManual, {"Alp_Id"})
        .Writes(rule::Owner | rule::State,
                "the ALP's issuing agency must be the principal's (none recorded: refused); its manual "
                "form must be an unused ALP form, of that agency's stock where the stock controls it, "
                "claimed once");
    t.Publish("InserirPassagemManual", &TSMAlp::InserirPassagemManual, {"AlpPassagem_Id", "Passagem_Id"})
        .Writes(rule::Owner,
                "the ticket must exist and be the principal's agency's (issuing agency or its sale's "
                "agencies), the itinerary must exist (an id that names no itinerary is refused) and its ALP be one the "
                "principal's agency may serve (its destination or issuing agency, "
                "any agency for a web ALP; none recorded: refused); a ticket is registered for one "
                "itinerary at most");
    // Two separate ownership checks stand behind this text, one for the sale and one for the ALP,
    // because the call writes to both.
    t.Publish("AlterarStatusCheckIn", &TSMAlp::AlterarStatusCheckIn, {"pALP_Id", "pVenda_Id"})
        .Writes(rule::Owner,
                "the sale confirmed must be the principal's agency's, and the ALP must be one the "
                "principal's agency may serve (its destination or issuing agency, any agency for a web "
                "ALP; none recorded: refused)");
    t.Publish("VerificarCheckinALPPassagem", &TSMAlp::VerificarCheckinALPPassagem, {"ALPPassagem_Id"})
        .Reads();
    t.Publish("ExcluirVinculoCheckinALPPassagem", &TSMAlp::ExcluirVinculoCheckinALPPassagem, {"ALPPassagem_Id"})
        .Writes(rule::Owner,
                "the ALP must be one the principal's agency may serve (its destination or issuing agency, "
                "any agency for a web ALP; none recorded: refused)");
    t.Publish("CarregarDadosPassageiroWeb", &TSMAlp::CarregarDadosPassageiroWeb, {"pALPPassagem_Id"})
        .Reads();
    t.Publish("CarregarPassageiroWeb", &TSMAlp::CarregarPassageiroWeb, {"Itinerario_Id", "Nome", "CPF"})
        .Reads();
    t.Publish("CarregarDadosWEBCheckIn", &TSMAlp::CarregarDadosWEBCheckIn, {"pData", "pHorario", "pAgencia"})
        .Reads();
    t.Publish("CarregarDadosWEBCheckIn_v2", &TSMAlp::CarregarDadosWEBCheckIn_v2,
              {"pData", "pHorario", "pAgencia", "pAlertaCheckIn"})
        .Reads();
    t.Publish("CarregarDadosALPCheckIn", &TSMAlp::CarregarDadosALPCheckIn, {"pALP_Id"})
        .Reads();
}

// The order of the steps is the rule here: lock the ALP, read the ticket, look for an existing
// tie, and only then search the pending itineraries. The caller must already be in a transaction
// on c, since a row lock lasts only until its transaction ends; without one, two terminals could
// both find the last seat pending.
vendasganchos::TPassagemAtendAlp TSMAlp::BuscarPassagemAtend(int32_t Alp_Id, const std::string& Codigo,
                                                             const std::string& Modelo, const std::string& Serie,
                                                             const std::string& Bilhete, platform::Connection& c) {
    // Two terminals issuing an itinerary's last ticket: the second waits here and then sees
    // the first's issued ticket, so the itinerary is no longer pending for it.
    alp::TravarAlp(c, Alp_Id);
    const TPassagemDigitada p = LerPassagem(c, Codigo, Modelo, Serie, Bilhete);
    vendasganchos::TPassagemAtendAlp r;
    // A ticket already tied to an itinerary of this ALP (a requisition voucher is tied as it
    // is issued) serves that itinerary, which no longer counts it as pending.
    platform::Query ligada(&c);
    // The ALP is part of the condition, so a tie to an itinerary of another ALP does not answer
    // here. This look-up has to come before the pending search: once a voucher's itinerary is
    // fully issued, ItinerariosPendentes no longer returns it and the ticket would be refused.
    ligada.SetSQL("SELECT E.ALPPassagem_Id FROM AlpPassagemEmitida E JOIN AlpPassagem P ON P.Id = E.ALPPassagem_Id "
                  "WHERE E.MSGPA50_Id = :Passagem AND P.ALP_Id = :Alp_Id");
    ligada.ParamByName("Passagem").SetAsInteger(p.Id);
    ligada.ParamByName("Alp_Id").SetAsInteger(Alp_Id);
    ligada.Open();
    if (!ligada.Eof()) {
        // The answer is given whatever the ticket's status is; Situacao hands SitBilh to the
        // caller, who has to judge it.
        r.AlpPassagem_Id = ligada.Fields(0).AsInteger();
        r.MSGPA50_Id = p.Id;
        r.Venda = p.Venda;
        r.Situacao = p.SitBilh;
        return r;
    }
    platform::Query q(&c);
    q.SetSQL(ItinerariosPendentes(""));
    q.ParamByName("Alp_Id").SetAsInteger(Alp_Id);
    q.Open();
    // True when the stored model begins with BPE, ignoring case and outer blanks, and the typed
    // series has exactly three characters after trimming. Model "bpe " with series "001" passes,
    // while the same model with series "1" does not. The model comes from the ticket row but the
    // series from what was typed.
    const bool bpe = platform::UpperCase(platform::Trim(p.Modelo)).rfind("BPE", 0) == 0 && platform::Trim(Serie).size() == 3;
    // Every accepted itinerary overwrites the answer: the last one read wins.
    for (; !q.Eof(); q.Next()) {
        // A ticket that meets the bpe test is accepted without comparing stops, so with
        // itineraries 10 and 11 both pending it is given to 11. Any other ticket needs a row whose
        // four stops are its own.
        if (!MesmasParadas(q, p) && !bpe) continue;
        r.AlpPassagem_Id = q.FieldByName("Id").AsInteger();
        r.MSGPA50_Id = p.Id;
        r.Venda = p.Venda;
        r.Situacao = p.SitBilh;
    }
    // An id below 1 means that the loop accepted no row, which relies on the result starting
    // without an itinerary. The message shows the ticket's own stops so that the operator can
    // compare them with the ALP.
    if (r.AlpPassagem_Id < 1)
        throw platform::Exception("Passagem não confere com os dados desta ALP.\rOrigem: " + p.CodOrig +
                                  " x Destino: " + p.CodDes + "\rEmbarque: " + p.CodEmb +
                                  " x Desembarque: " + p.Desemb);
    return r;
}

// The client's look-up, made before anything is sold. Unlike BuscarPassagemAtend it does not lock
// the ALP, does not look for an existing tie and compares the stops for every model. The outputs
// are assigned only after a match, so a failed call leaves them as they were.
void TSMAlp::BuscarPassagem(int32_t Alp_Id, const std::string& Codigo, const std::string& Modelo,
                            const std::string& Serie, const std::string& Bilhete, int32_t& AlpPassagem_Id,
                            int32_t& MSGPA50_Id, TDateTime& Venda, std::string& Situacao) {
    platform::Connection& c = *VelumarServidor->ConexaoMysqlGravacao();
    const TPassagemDigitada p = LerPassagem(c, Codigo, Modelo, Serie, Bilhete);
    platform::Query q(&c);
    // The stops are compared in the SQL and the first row is taken: if itineraries 10 and 11 both
    // match, this answers 10, whereas BuscarPassagemAtend would answer 11.
    q.SetSQL(ItinerariosPendentes("AND Origem.Codigo = :CodOrig AND Destino.Codigo = :CodDes AND Embarque.Codigo = "
                                  ":CodEmb AND Desembarque.Codigo = :Desemb"));
    q.ParamByName("Alp_Id").SetAsInteger(Alp_Id);
    q.ParamByName("CodOrig").SetAsString(p.CodOrig);
    q.ParamByName("CodDes").SetAsString(p.CodDes);
    q.ParamByName("CodEmb").SetAsString(p.CodEmb);
    q.ParamByName("Desemb").SetAsString(p.Desemb);
    q.Open();
    if (q.Eof()) throw platform::Exception("Passagem não confere com os dados desta ALP.");
    AlpPassagem_Id = q.FieldByName("Id").AsInteger();
    MSGPA50_Id = p.Id;
    Venda = p.Venda;
    Situacao = p.SitBilh;
}

// Works on the caller's connection so that tickets the sale has just written, and not yet
// committed, already count as issued. An ALP without itineraries passes, since there is no row to
// raise on.
void TSMAlp::VerificarPassagemPendenteCX(int32_t Alp_Id, platform::Connection& c) {
    platform::escritas::Verificado(platform::rpc::rule::State);
    // An "Internet" ALP is never pending; RavuvOdu itineraries and seats sold through that
    // system are not the agency's to issue.
    platform::Query q(&c);
    // What remains is quantity less live tickets less RavuvOdu sales: 4 - 2 - 1 = 1 raises, and
    // one more ticket brings it to 0 and passes. A NULL Quantidade counts as 0 and is not pending,
    // while a NULL Tipo is read as empty, so that ALP is still checked. An itinerary with only one
    // end marked for RavuvOdu is checked as well. The spliced fragments refer to AlpPassagem as P,
    // so that alias has to stay.
    q.SetSQL(std::string("SELECT 1 FROM Alp A JOIN AlpPassagem P ON P.ALP_Id = A.Id WHERE A.Id = :Id AND "
                         "IFNULL(A.Tipo, '') <> 'Internet' AND NOT ") +
             kItinerarioRavuvOdu + " AND IFNULL(P.Quantidade, 0) - " + kEmitidasDoItinerario +
             " - (SELECT COUNT(*) FROM AlpPassagemRavuvOdu O WHERE O.ALPPassagem_Id = P.Id) >= 1 LIMIT 1");
    q.ParamByName("Id").SetAsInteger(Alp_Id);
    q.Open();
    if (!q.Eof()) throw platform::Exception("Existem itinerários pendentes nesta ALP.");
}

// The same rule for a client call, run on the module's write connection. Code inside a sale should
// call the CX form with its own connection instead.
void TSMAlp::VerificarPassagemPendente(int32_t Alp_Id) {
    VelumarServidor->InserirLog("Verificando passagem pendente: " + std::to_string(Alp_Id));
    VerificarPassagemPendenteCX(Alp_Id, *VelumarServidor->ConexaoMysqlGravacao());
}

// The opposite question to VerificarPassagemPendente: this raises when nothing is left to issue,
// that one when something is. It compares the totals of the whole ALP, so quantities 2 and 3 raise
// once five live tickets exist and pass with four. Neither the ALP's type nor RavuvOdu sales enter
// the count.
void TSMAlp::VerificarItinerarioPendente(int32_t Alp_Id) {
    // Issued tickets are counted over every itinerary, as the quantities are.
    auto q = VelumarServidor->CriarADQueryGravacao();
    // The outer IFNULL is needed because SUM over no rows is NULL. An ALP without itineraries
    // therefore compares 0 with 0 and raises too.
    q->SetSQL(std::string("SELECT IFNULL(SUM(IFNULL(P.Quantidade, 0)), 0) AS QuantidadePassagens, "
                          "IFNULL(SUM(") +
              kEmitidasDoItinerario + "), 0) AS PassagensEmitidas FROM AlpPassagem P WHERE P.ALP_Id = :Id");
    q->ParamByName("Id").SetAsInteger(Alp_Id);
    q->Open();
    if (q->FieldByName("PassagensEmitidas").AsInteger() >= q->FieldByName("QuantidadePassagens").AsInteger())
        throw platform::Exception("As passagens desta ALP já foram emitidas.");
}

// Closes a manual ALP by using up its paper form: check the owner, find the form's key, read its
// stock state, verify it, then claim it. Each step raises on failure, and nothing is written to
// the form before the claim.
void TSMAlp::ConcluiAlpManual(int32_t Alp_Id) {
    VelumarServidor->InserirLog("Concluindo ALP MANUAL: " + std::to_string(Alp_Id));
    platform::Connection& c = *VelumarServidor->ConexaoMysqlGravacao();
    // Comes first so that a principal of another agency is refused before learning anything about
    // the form.
    alp::VerificarAlpDoPrincipal(c, Alp_Id);
    platform::Query q(&c);
    // Rebuilds the form's key (company, model, series, number) from the product the manual ALP
    // points to. The agency is a LEFT JOIN so that a missing one does not hide the form; it would
    // then read as an empty code. If the ALP has several form rows, the one with the lowest id is
    // used.
    q.SetSQL("SELECT PessoaEmpresa.Codigo AS Empresa, ModeloImpresso.Codigo AS Modelo, SerieImpresso.Codigo AS Serie, "
             "ProdutoIndividual.Numero, Emitente.Codigo AS Agencia FROM AlpManual "
             "JOIN Alp ON Alp.Id = AlpManual.Alp_Id "
             "LEFT JOIN Seccionamento Emitente ON Emitente.Id = Alp.Seccionamento_Id_AgenciaEmitente "
             "JOIN ProdutoIndividual ON ProdutoIndividual.Id = AlpManual.ProdutoIndividual_Id "
             "JOIN Produto ON Produto.Id = ProdutoIndividual.Produto_Id "
             "JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa "
             "JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id "
             "JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id "
             "JOIN SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id "
             "WHERE AlpManual.Alp_Id = :Id ORDER BY AlpManual.Id LIMIT 1");
    q.ParamByName("Id").SetAsInteger(Alp_Id);
    q.Open();
    // A manual ALP without a form row has nothing to close.
    if (q.Eof()) throw platform::Exception("Impresso da ALP manual não encontrado: ALP " + std::to_string(Alp_Id) + ".");
    const std::string empresa = q.FieldByName("Empresa").AsString();
    const std::string modelo = q.FieldByName("Modelo").AsString();
    const std::string serie = q.FieldByName("Serie").AsString();
    const int32_t numero = q.FieldByName("Numero").AsInteger();
    const std::string agencia = q.FieldByName("Agencia").AsString();
    TImpressoPersistent impresso;
    // The stock state of the form: a look-up that asks for no permission.
    TServicoImpressos(c, *VelumarServidor->ConexaoMysqlLeitura(), {})
        .ExisteImpresso(empresa, modelo, serie, numero, impresso);
    // The form is held against the ALP's issuing agency, not the terminal's. This must stay ahead
    // of the claim, or an unfit form would be marked as used before being refused.
    VerificarImpresso(impresso, agencia);
    // Claimed, not just flagged: a form another session used meanwhile fails here.
    TSMImpressos::MarcarImpressoUtilizado(c, impresso.Empresa_Codigo, impresso.Modelo_Codigo, impresso.Serie_Codigo,
                                          impresso.Bilhete_Numero, true);
    // Logged after the claim, so this line appears only for a form that was really taken; the
    // entry at the top of the method records the attempt.
    VelumarServidor->InserirLog("ALP MANUAL: " + std::to_string(Alp_Id) + " Empresa: " + empresa +
                                " Modelo: " + modelo + " Série: " + serie + " Bilhete: " + std::to_string(numero));
}

// Ties a ticket to an itinerary by hand. The ticket is checked first, then the itinerary and its
// ALP, and the row is written only when all of them pass.
void TSMAlp::InserirPassagemManual(int32_t AlpPassagem_Id, int32_t Passagem_Id) {
    platform::Connection& c = *VelumarServidor->ConexaoMysqlGravacao();
    // Tickets are registered where the ALP is served, not where it was issued: the ticket
    // must be of the serving terminal's agency.
    {
        platform::Query p(&c);
        // Existence is tested apart from ownership so that an unknown id gets its own message. The
        // enclosing block ends this query's life before the next checks use the same connection.
        p.SetSQL("SELECT 1 FROM DaROD.MSGPA50 WHERE Id = :Id");
        p.ParamByName("Id").SetAsInteger(Passagem_Id);
        p.Open();
        if (p.IsEmpty()) throw platform::Exception("Passagem " + std::to_string(Passagem_Id) + " não encontrada.");
    }
    VerificarPassagemDoPrincipal(c, Passagem_Id);
    // Has to precede the next line, which derives the ALP from the itinerary: an id that names no
    // itinerary is refused here instead of being looked up.
    alp::ExigirItinerario(c, AlpPassagem_Id);
    alp::VerificarAtendimentoDoPrincipal(c, alp::AlpDoItinerario(c, AlpPassagem_Id));
    // A ticket belongs to one itinerary at most; the unique ticket key holds that when two
    // sessions register it at once.
    platform::Query q(&c);
    // Setting Id to itself changes nothing, so a repeated call is harmless and the first
    // registration stands: if ticket 50 is tied to itinerary 7, a call with itinerary 8 leaves it
    // at 7 and returns without an error.
    q.SetSQL("INSERT INTO AlpPassagemEmitida (ALPPassagem_Id, MSGPA50_Id) VALUES (:AlpPassagem_Id, :Passagem_Id) "
             "ON DUPLICATE KEY UPDATE Id = Id");
    q.ParamByName("AlpPassagem_Id").SetAsInteger(AlpPassagem_Id);
    q.ParamByName("Passagem_Id").SetAsInteger(Passagem_Id);
    q.ExecSQL();
}

// Marks the check-in of the ALP's itineraries as done and then confirms the sale. Both ownership
// checks run before the first UPDATE, so a refused call changes nothing.
bool TSMAlp::AlterarStatusCheckIn(int32_t pALP_Id, int32_t pVenda_Id) {
    platform::Connection& c = *VelumarServidor->ConexaoMysqlGravacao();
    // The check-in is served at any agency: the sale it confirms must be the terminal's.
    VerificarVendaDoPrincipal(c, pVenda_Id);
    alp::VerificarAtendimentoDoPrincipal(c, pALP_Id);
    platform::Query itinerarios(&c);
    itinerarios.SetSQL("SELECT Id FROM AlpPassagem WHERE ALP_Id = :Id ORDER BY Id");
    itinerarios.ParamByName("Id").SetAsInteger(pALP_Id);
    itinerarios.Open();
    platform::Query u(&c);
    // One statement is reused for all the itineraries, with only its parameter bound again in the
    // loop. An itinerary that has no check-in row matches nothing and is passed over without an
    // error.
    u.SetSQL("UPDATE ALPPassagemCheckIn SET Status = 1 WHERE ALPPassagem_Id = :ALPPassagem_Id LIMIT 1");
    for (; !itinerarios.Eof(); itinerarios.Next()) {
        u.ParamByName("ALPPassagem_Id").SetAsInteger(itinerarios.Fields(0).AsInteger());
        u.ExecSQL();
    }
    platform::Query v(&c);
    v.SetSQL("UPDATE Venda SET Confirmada = 1 WHERE Id = :Venda_Id LIMIT 1");
    v.ParamByName("Venda_Id").SetAsInteger(pVenda_Id);
    v.ExecSQL();
    return false;
}

// Tests only that a check-in row exists. Its Status is not read, so a check-in still waiting to be
// confirmed by AlterarStatusCheckIn also answers true.
bool TSMAlp::VerificarCheckinALPPassagem(int32_t ALPPassagem_Id) {
    auto q = VelumarServidor->CriarADQueryGravacao();
    q->SetSQL("SELECT 1 FROM AlpPassagemCheckin WHERE ALPPassagem_Id = :Id LIMIT 1");
    q->ParamByName("Id").SetAsInteger(ALPPassagem_Id);
    q->Open();
    return !q->Eof();
}

// The caller passes an itinerary, but the right to serve belongs to its ALP, so the ALP is looked
// up first and checked before the delete.
void TSMAlp::ExcluirVinculoCheckinALPPassagem(int32_t ALPPassagem_Id) {
    platform::Connection& c = *VelumarServidor->ConexaoMysqlGravacao();
    // The check-in goes with the attendance: an agency that may serve the ALP.
    alp::VerificarAtendimentoDoPrincipal(c, alp::AlpDoItinerario(c, ALPPassagem_Id));
    platform::Query q(&c);
    // Removes the itinerary's check-in rows whatever their Status; afterwards
    // VerificarCheckinALPPassagem answers false. Having none to remove is not an error.
    q.SetSQL("DELETE FROM AlpPassagemCheckin WHERE ALPPassagem_Id = :Id");
    q.ParamByName("Id").SetAsInteger(ALPPassagem_Id);
    q.ExecSQL();
}

namespace {

// The first web passenger of an itinerary (none: false).
bool PassageiroWeb(int32_t AlpPassagem_Id, std::string& Nome, std::string& CPF, std::string* NumDoc,
                   std::string* Telefone) {
    auto q = VelumarServidor->CriarADQueryGravacao();
    q->SetSQL("SELECT Nome, CPF, NumDoc, Telefone FROM AlpPassagemPassageiro WHERE AlpPassagem_Id = :Id LIMIT 1");
    q->ParamByName("Id").SetAsInteger(AlpPassagem_Id);
    q->Open();
    // Leaves before any output is touched, so the caller's values survive when the itinerary has
    // no passenger.
    if (q->Eof()) return false;
    Nome = q->FieldByName("Nome").AsString();
    CPF = q->FieldByName("CPF").AsString();
    // The document number and telephone are optional: a caller that does not want them passes a
    // null pointer.
    if (NumDoc) *NumDoc = q->FieldByName("NumDoc").AsString();
    if (Telefone) *Telefone = q->FieldByName("Telefone").AsString();
    return true;
}

}  // namespace

// An itinerary without a passenger gives back a person with its default fields, not an error, so
// the client has to test the name. The passenger's NumDoc travels in RG_IE.
TPessoaPassageiro TSMAlp::CarregarDadosPassageiroWeb(int32_t pALPPassagem_Id) {
    TPessoaPassageiro p;
    PassageiroWeb(pALPPassagem_Id, p.Nome, p.CPF_CNPJ, &p.RG_IE, &p.Telefone);
    return p;
}

// When there is no passenger, Nome and CPF go back exactly as they came in; a client that needs to
// tell the cases apart should send them empty.
void TSMAlp::CarregarPassageiroWeb(int32_t Itinerario_Id, std::string& Nome, std::string& CPF) {
    std::string nome, cpf;
    if (!PassageiroWeb(Itinerario_Id, nome, cpf, nullptr, nullptr)) return;
    Nome = nome;
    CPF = cpf;
}

namespace {

// The check-in procedures' call, every argument bound: a time of 0 (or an alert) goes as
// a NULL time.
void VincularCheckin(platform::Query& q, platform::TDateTime pData, platform::TDateTime pHorario,
                     const std::string& pAgencia, bool alerta) {
    q.ParamByName("Data").SetAsDateTime(pData);
    // A TDateTime counts days, with the time of day as the fraction, so removing the whole part
    // leaves the time: 45000.5 gives 0.5, noon, and is bound as a time, while 45000.0 gives 0 and
    // goes as NULL. Midnight therefore cannot be asked for as a time; it means that no time was
    // given.
    const double hora = pHorario.Value - double(int64_t(pHorario.Value));
    // An alert discards even a time that was given. Clear is told the type so that the parameter
    // stays a Time although it holds no value.
    if (alerta || hora == 0) q.ParamByName("Horario").Clear(platform::FieldType::Time);
    else q.ParamByName("Horario").SetAsTime(pHorario);
    q.ParamByName("Agencia").SetAsString(pAgencia);
    q.ParamByName("Alerta").SetAsInteger(alerta ? 1 : 0);
}

}  // namespace

// Always sends the alert as 0, so only a zero time makes the time NULL here. The result is packed
// by a different helper from the one _v2 uses, so the two answers should not be taken as
// interchangeable.
Variant TSMAlp::CarregarDadosWEBCheckIn(TDateTime pData, TDateTime pHorario, const std::string& pAgencia) {
    auto q = VelumarServidor->CriarADQueryGravacao();
    q->SetSQL("CALL Proc_CarregarWEBCheckin(:Data, :Horario, :Agencia, :Alerta)");
    VincularCheckin(*q, pData, pHorario, pAgencia, false);
    return VelumarServidor->ResultOleVariantQuery(*q);
}

// Adds the alert to the first version's arguments; with pAlertaCheckIn set, pHorario has no
// effect.
Variant TSMAlp::CarregarDadosWEBCheckIn_v2(TDateTime pData, TDateTime pHorario, const std::string& pAgencia,
                                           bool pAlertaCheckIn) {
    auto q = VelumarServidor->CriarADQueryGravacao();
    q->SetSQL("CALL Proc_CarregarWEBCheckin_v2(:Data, :Horario, :Agencia, :Alerta)");
    VincularCheckin(*q, pData, pHorario, pAgencia, pAlertaCheckIn);
    return VelumarServidor->ResultOleVariantMasterQuery(*q);
}

// The check-in rows of one ALP by its id, with no date, time or agency to narrow them, packed by
// the same helper as _v2.
Variant TSMAlp::CarregarDadosALPCheckIn(int32_t pALP_Id) {
    auto q = VelumarServidor->CriarADQueryGravacao();
    q->SetSQL("CALL Proc_CarregarALPCheckin(:Alp_Id)");
    q->ParamByName("Alp_Id").SetAsInteger(pALP_Id);
    return VelumarServidor->ResultOleVariantMasterQuery(*q);
}
