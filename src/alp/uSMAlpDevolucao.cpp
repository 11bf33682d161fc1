// uSMAlp, refunds and contest: the checks before a refund, the refund at the agency (with
// or without the expense charge), after a cancelled card-terminal transaction and, for a
// phone sale, later through the database; the customer's contest of a purchase. Each runs
// under the ALP's row lock, so two terminals refunding one ALP write one refund row.
#include <string>
#include <vector>

#include "alp/uAlpComum.h"
#include "alp/uSMAlp.h"
#include "base/uClassHistoricoPassagem.h"
#include "host/uContextoChamada.h"
#include "host/uConexoesSessao.h"
#include "host/uDadosReferencia.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "persons/uSMPessoa.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/rpc/Module.h"
#include "persons/uSMPessoa.h"
#include "sales/changes/uServicoCancelamentoPassagem.h"
#include "sales/recording/uMovimentosVenda.h"

using platform::Currency;

namespace {

// The refund's expense charge.
const Currency kDespesaDevolucao = Currency::FromDouble(2.0);


// An ALP is refunded once: the caller writes nothing when this finds a refund.
bool TemDevolucao(platform::Connection& c, int32_t Alp_Id) {
    // The State rule named here is the one that the three refund methods declare in Writes.
    // ALPContestarCompra declares only Owner and calls neither this helper nor Validar.
    platform::escritas::Verificado(platform::rpc::rule::State);
    platform::Query q(&c);
    // Any row of AlpDevolucao counts, whatever its Situacao and whichever of the refund methods
    // wrote it. The answer holds for a later insert only while the caller keeps the ALP's lock, so
    // call this after TravarAlp and on the same connection.
    q.SetSQL("SELECT 1 FROM AlpDevolucao WHERE Alp_Id = :Id LIMIT 1");
    q.ParamByName("Id").SetAsInteger(Alp_Id);
    q.Open();
    return !q.Eof();
}

// Refuses by exception, not by a return value: coming back normally means that the ALP has neither
// a valid issued ticket nor a counterpart. It doesn't look for an earlier refund, which is why the
// callers that write also ask TemDevolucao. Run without the lock it is only a forecast; the
// refunds run it again under the lock.
void Validar(platform::Connection& c, int32_t Alp_Id) {
    platform::escritas::Verificado(platform::rpc::rule::State);
    platform::Query q(&c);
    // Only issued tickets whose SitBilh is still 'N' block the refund. With two issued tickets,
    // one 'C' and one 'N', the second is enough to refuse; with both 'C' the check passes.
    // Reservations sit in AlpPassagemReserva and are not looked at here.
    q.SetSQL("SELECT 1 FROM AlpPassagemEmitida E JOIN AlpPassagem P ON P.Id = E.ALPPassagem_Id JOIN DaRod.MSGPA50 M "
             "ON M.Id = E.MSGPA50_Id WHERE P.ALP_Id = :Id AND M.SitBilh = 'N' LIMIT 1");
    q.ParamByName("Id").SetAsInteger(Alp_Id);
    q.Open();
    if (!q.Eof())
        throw platform::Exception(
            "Para efetuar a devolução é necessário que\rnão exista passagens vinculadas a esta ALP.");
    // The same query object is given new text, so its parameter is bound again. This check comes
    // second: an ALP with both a valid ticket and a counterpart is refused with the ticket
    // message.
    q.SetSQL("SELECT 1 FROM AlpContraPartida WHERE Alp_Id = :Id LIMIT 1");
    q.ParamByName("Id").SetAsInteger(Alp_Id);
    q.Open();
    if (!q.Eof())
        throw platform::Exception("Não é possivel efetuar a devolução desta ALP.\rA contra paritda ja foi emitida.");
}

}  // namespace

// Registers the methods under the names that remote callers use. Each list gives the parameter
// names in the order of the method's own parameters, so a change to a signature has to be made
// here as well. The text in Writes states the checks that the method makes and must be kept in
// step with its body.
void TSMAlp::PublishDevolucao(platform::rpc::MethodTable<TSMAlp>& t) {
    namespace rule = platform::rpc::rule;
    t.Publish("ValidarAntesDevolucao", &TSMAlp::ValidarAntesDevolucao, {"Alp_Id"})
        .Reads();
    t.Publish("InserirAlpDevolucao", &TSMAlp::InserirAlpDevolucao,
              {"Sessao", "iAPL_Id", "sSituacao", "sMotivo", "dDataOperacao", "dDataRegistro", "eCobrarValorDespesas"})
        .Writes(rule::Owner | rule::State,
                "the session and agent must be the principal's, the ALP must exist (an id that names no "
                "ALP is refused) and its issuing agency be the principal's (none recorded: refused); under "
                "the ALP's lock a served ALP (a valid issued "
                "ticket or a counterpart) is refused, and a second refund row is never written");
    t.Publish("DevolucaoALPPorCancelamentoTEF", &TSMAlp::DevolucaoALPPorCancelamentoTEF,
              {"pALP_Id", "pAcertoTEF_Id", "pUsuario_Id", "pFuncionario_Id", "pSeccionamento_Id", "pComprovanteTEF",
               "pObs"})
        .Writes(rule::Owner | rule::State,
                "the user, agency and agent named must be the principal's, the ALP must exist (an id that "
                "names no ALP is refused) and its issuing agency be the principal's (none recorded: "
                "refused); under the ALP's lock an ALP already refunded writes nothing");
    t.Publish("DevolucaoPosterior", &TSMAlp::DevolucaoPosterior,
              {"Alp_Id", "Usuario_Id", "Funcionario_Id", "Seccionamento_Id", "Motivo", "DataHoraSeccionamento"})
        .Writes(rule::Owner | rule::State,
                "the user, agency and agent named must be the principal's, the ALP must exist (an id that "
                "names no ALP is refused) and its issuing agency be the principal's (none recorded: "
                "refused); under the ALP's lock a served or already refunded ALP writes nothing");
    t.Publish("ALPContestarCompra", &TSMAlp::ALPContestarCompra, {"pContestada", "pALP_Id", "sMotivo", "pSessao"})
        .Writes(rule::Owner,
                "the session and its employee must be the principal's, the ALP must exist (an id that "
                "names no ALP is refused) and its issuing agency be the principal's (none recorded: "
                "refused), judged under the ALP's lock; only reservations "
                "still valid are cancelled");
}

// Lets a terminal learn of a refusal before it starts the refund. It uses the write connection but
// takes no lock and checks no owner, so its result reserves nothing: a ticket issued afterwards is
// caught by the second Validar inside the refund.
void TSMAlp::ValidarAntesDevolucao(int32_t Alp_Id) { Validar(*ContextoDe(*this).ConexaoMysqlGravacao(), Alp_Id); }

// Returns true when this call wrote the refund and false when one was already there; every refusal
// or failure leaves as an exception. Cancelling the reservations, the refund row and the card
// movement belong to one round of work, so that a failure midway doesn't leave cancelled
// reservations without a refund.
bool TSMAlp::InserirAlpDevolucao(const TSessao& Sessao, int32_t iAPL_Id, const std::string& sSituacao,
                                 const std::string& sMotivo, TDateTime dDataOperacao, TDateTime dDataRegistro,
                                 bool eCobrarValorDespesas) {
    // The session is checked before a connection is taken or a lock requested, so a call under
    // another user's session stops without holding up other terminals.
    VerificarPrincipalSessao(Sessao);
    // The refund is recorded in the session's agent's name: it must be the user's own.
    if (Sessao.Funcionario_Id != 0) VerificarPrincipalFuncionario(Sessao.Funcionario_Id, kMsgAgenteOutroUsuario);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    try {
        // The body may run more than once when a lock conflict occurs. All its working values
        // (agency, amount, queries) are declared inside it, so that each round starts afresh and
        // carries nothing over from one that was rolled back.
        return platform::RetryTransaction(c, "devolução da ALP", [&](platform::Connection& cx) {
            // The lock must come before every check below. Taken later, two terminals could both
            // find no refund and both insert one.
            alp::TravarAlp(cx, iAPL_Id);
            alp::VerificarAlpExistenteDoPrincipal(cx, iAPL_Id);
            // Judged under the ALP's lock, before any ticket is touched: an ALP already
            // served (tickets issued and still valid, or its counterpart issued) is not
            // paid back.
            Validar(cx, iAPL_Id);
            // A refunded ALP is left as it is, its tickets too: a cancelled card
            // transaction's refund marked them refunded, which a second refund must not undo.
            if (TemDevolucao(cx, iAPL_Id)) return false;
            // The reservations and the amounts paid by cash, debit card and PIX; a credit
            // card is not refunded here.
            platform::Query r(&cx);
            // The issuing agency is joined to each reservation, so one pass gives both the tickets
            // to cancel and the agency whose card setup is looked up later.
            r.SetSQL("SELECT R.MSGPA50_Id, Alp.Seccionamento_Id_AgenciaEmitente FROM AlpPassagemReserva R JOIN "
                     "AlpPassagem P ON P.Id = R.AlpPassagem_Id JOIN Alp ON Alp.Id = P.ALP_Id WHERE P.ALP_Id = :Id "
                     "ORDER BY R.Id");
            r.ParamByName("Id").SetAsInteger(iAPL_Id);
            r.Open();
            int32_t agencia = 0;
            platform::Query cancela(&cx);
            cancela.SetSQL("UPDATE DaROD.MSGPA50 SET SitBilh = 'C' WHERE Id = :Id");
            for (; !r.Eof(); r.Next()) {
                // The agency belongs to the ALP, so every row repeats the same value. It stays 0
                // when there is no reservation row or when the column is null, and then the amount
                // below isn't summed.
                agencia = r.Fields(1).IsNull() ? 0 : r.Fields(1).AsInteger();
                cancela.ParamByName("Id").SetAsInteger(r.Fields(0).AsInteger());
                cancela.ExecSQL();
            }
            Currency valor;
            if (agencia != 0) {
                platform::Query v(&cx);
                // The filter sits inside the SUM, so other payment plans count as zero instead of
                // dropping out. With 30.00 under plan 10, 20.00 under plan 15 and 50.00 under a
                // plan outside the list, the result is 50.00. IFNULL turns the null sum of an ALP
                // without payments into 0.
                v.SetSQL("SELECT IFNULL(SUM(IF(PA.PlanoPagto_Id IN (10, 15, 39), PA.Valor, 0)), 0) FROM "
                         "ALPPlanoAcerto APA JOIN PlanoAcerto PA ON PA.Id = APA.PlanoAcerto_Id WHERE APA.ALP_Id = :Id");
                v.ParamByName("Id").SetAsInteger(iAPL_Id);
                v.Open();
                valor = v.Fields(0).AsCurrency();
            }
            platform::Query d(&cx);
            d.SetSQL("INSERT INTO AlpDevolucao (Usuario_Id, Pessoa_Id_AgenteEmitente, Seccionamento_Id_AgenciaEmitente, "
                     "ALP_Id, DataOperacao, DataRegistro, HoraRegistro, CobrarValorDespesa, Obs, Situacao) VALUES "
                     "(:Usuario_Id, :Funcionario_Id, :Seccionamento_Id, :Alp_Id, :DataOperacao, :DataRegistro, "
                     ":HoraRegistro, :Cobrar, :Obs, :Situacao)");
            d.ParamByName("Usuario_Id").SetAsInteger(Sessao.Usuario_Id);
            d.ParamByName("Funcionario_Id").SetAsInteger(Sessao.Funcionario_Id);
            d.ParamByName("Seccionamento_Id").SetAsInteger(Sessao.Seccionamento_Id);
            d.ParamByName("Alp_Id").SetAsInteger(iAPL_Id);
            d.ParamByName("DataOperacao").SetAsDate(dDataOperacao);
            // One date-time fills two columns: its day goes to DataRegistro and its time to
            // HoraRegistro. DataOperacao comes from a separate argument and may be another day.
            d.ParamByName("DataRegistro").SetAsDate(dDataRegistro);
            d.ParamByName("HoraRegistro").SetAsTime(dDataRegistro);
            d.ParamByName("Cobrar").SetAsInteger(eCobrarValorDespesas ? 1 : 0);
            d.ParamByName("Obs").SetAsString(sMotivo);
            // The situation arrives as text. "3" is stored as 3, while text that isn't a number,
            // such as "abc", is stored as 0 instead of failing the refund.
            d.ParamByName("Situacao").SetAsInteger(platform::StrToIntDef(sSituacao, 0));
            d.ExecSQL();
            // Must be read on this same connection and before any further insert, since MySQL
            // keeps the last generated id per connection. The card movement below needs it to
            // point at this refund.
            const int32_t devolucao = ContextoDe(*this).GetLastInsertId(&cx);
            // The expense is kept from what was paid back, never more than that.
            if (eCobrarValorDespesas) valor = valor > kDespesaDevolucao ? valor - kDespesaDevolucao : Currency();
            platform::Query k(&cx);
            // Only an agency with an active row here gets a card movement. For other agencies the
            // refund row is the whole record, and the net amount computed above is not used.
            k.SetSQL("SELECT 1 FROM SeccionamentoCartaoKacard WHERE Ativo = 1 AND Seccionamento_Id = :Agencia LIMIT 1");
            k.ParamByName("Agencia").SetAsInteger(agencia);
            k.Open();
            if (!k.Eof()) {
                try {
                    // Receives the id of the new refund and the amount after the expense has been
                    // taken off. The amount can be zero.
                    movimentosvenda::DevolucaoCartaoKaCARD(*ContextoDe(*this).ConexaoMysqlGravacao(), agencia,
                                                           devolucao, 0, iAPL_Id, valor);
                } catch (const std::exception& e) {
                    // A lock conflict has to pass through unchanged. Wrapped in the message below,
                    // it would no longer be recognised as a conflict, and the round would not be
                    // retried. Other errors get the card text and end the refund.
                    if (platform::IsLockConflict(e)) throw;
                    throw platform::Exception("Erro ao inserir devolução cartão KaCARD: " + platform::MessageOf(e));
                }
            }
            return true;
        });
    } catch (const std::exception& e) {
        // Here the retries are over. The conflict still goes out in its own type, so that the
        // caller can tell it from a refusal; anything else is prefixed with the refund text.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception("Erro ao devolver ALP: " + platform::MessageOf(e));
    }
}

// Unlike the other two refunds, this one doesn't call Validar: a valid issued ticket or a
// counterpart doesn't stop it. Only an existing refund does, and then the call ends quietly, with
// no return value to tell the caller that nothing was written.
void TSMAlp::DevolucaoALPPorCancelamentoTEF(int32_t pALP_Id, int32_t pAcertoTEF_Id, int32_t pUsuario_Id,
                                            int32_t pFuncionario_Id, int32_t pSeccionamento_Id,
                                            const std::string& pComprovanteTEF, const std::string& pObs) {
    // User, agency and agent come as separate ids here, not in a session, so the three are checked
    // together before the transaction opens.
    alp::VerificarAtoDoPrincipal(pUsuario_Id, pSeccionamento_Id, pFuncionario_Id);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    platform::RetryTransaction(c, "devolução da ALP por cancelamento TEF", [&](platform::Connection& cx) {
        alp::TravarAlp(cx, pALP_Id);
        alp::VerificarAlpExistenteDoPrincipal(cx, pALP_Id);
        // An ALP is refunded once: a refund already recorded (at the agency, later or by an
        // earlier cancellation) leaves nothing more to write.
        if (TemDevolucao(cx, pALP_Id)) return;
        platform::Query d(&cx);
        // Ties the refund to the card transaction and keeps its receipt text. Date and time come
        // from the database server, not from the terminal as in InserirAlpDevolucao.
        d.SetSQL("INSERT INTO AlpDevolucao (ALP_Id, AcertoTEF_Id, Usuario_Id, Pessoa_Id_AgenteEmitente, "
                 "Seccionamento_Id_AgenciaEmitente, DataOperacao, DataRegistro, HoraRegistro, Obs, ComprovanteTEF) "
                 "VALUES (:Alp_Id, :AcertoTEF_Id, :Usuario_Id, :Funcionario_Id, :Seccionamento_Id, CURRENT_DATE, "
                 "CURRENT_DATE, CURRENT_TIME, :Obs, :Comprovante)");
        d.ParamByName("Alp_Id").SetAsInteger(pALP_Id);
        d.ParamByName("AcertoTEF_Id").SetAsInteger(pAcertoTEF_Id);
        d.ParamByName("Usuario_Id").SetAsInteger(pUsuario_Id);
        d.ParamByName("Funcionario_Id").SetAsInteger(pFuncionario_Id);
        d.ParamByName("Seccionamento_Id").SetAsInteger(pSeccionamento_Id);
        d.ParamByName("Obs").SetAsString(pObs);
        d.ParamByName("Comprovante").SetAsString(pComprovanteTEF);
        d.ExecSQL();
        platform::Query r(&cx);
        r.SetSQL("SELECT R.MSGPA50_Id FROM AlpPassagemReserva R JOIN AlpPassagem P ON P.Id = R.AlpPassagem_Id WHERE "
                 "P.ALP_Id = :Id ORDER BY R.Id");
        r.ParamByName("Id").SetAsInteger(pALP_Id);
        r.Open();
        platform::Query u(&cx);
        // Marks the reserved tickets 'D', where the agency refund marks them 'C'. The two states
        // must stay distinct, since the early return on an existing refund is there to keep this
        // mark.
        u.SetSQL("UPDATE DaRod.MSGPA50 SET SitBilh = 'D' WHERE Id = :Id");
        // Built once per round, before the loop, so all tickets of the ALP carry the same server
        // time in their history.
        const std::string texto = "Operação.....: Cancelamento de transação TEF ( ALP ) \r\nData e hora..: " +
                                  platform::DateTimeToStr(ContextoDe(*this).GetDataHoraServidor()) + " ( Servidor ) " +
                                  "\r\n";
        for (; !r.Eof(); r.Next()) {
            const int32_t passagem = r.Fields(0).AsInteger();
            u.ParamByName("Id").SetAsInteger(passagem);
            u.ExecSQL();
            // The history line is given this transaction's connection, so it is kept or undone
            // together with the ticket's new state.
            dadosreferencia::GravarHistoricoPassagem(passagem, texto, &cx);
        }
    });
}

// Shares the order of the agency refund (lock, owner, Validar, earlier refund) but leaves the
// writing to a stored procedure. A served ALP raises Validar's exception, while one already
// refunded returns silently.
void TSMAlp::DevolucaoPosterior(int32_t Alp_Id, int32_t Usuario_Id, int32_t Funcionario_Id, int32_t Seccionamento_Id,
                                const std::string& Motivo, TDateTime DataHoraSeccionamento) {
    alp::VerificarAtoDoPrincipal(Usuario_Id, Seccionamento_Id, Funcionario_Id);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    // One transaction under the ALP's lock: the checks and the refund see the same rows,
    // and a second terminal refunding the same ALP finds the first one's refund.
    platform::RetryTransaction(c, "devolução posterior da ALP", [&](platform::Connection& cx) {
        alp::TravarAlp(cx, Alp_Id);
        alp::VerificarAlpExistenteDoPrincipal(cx, Alp_Id);
        Validar(cx, Alp_Id);
        if (TemDevolucao(cx, Alp_Id)) return;
        platform::Query q(&cx);
        // Picks the code that the procedure is called with. The ALP's first card transaction wins
        // if its code is above zero as a number; otherwise the first receipt's code is taken, and
        // '0' if there is none. A card code that casts to 123 is returned as it is stored, while
        // one that casts to 0 gives way to the receipt. The order by Id makes the choice the same
        // in each round.
        q.SetSQL("SELECT IF(IFNULL((SELECT CAST(T.Codigo AS SIGNED) FROM AlpAcertoTEF X JOIN AcertoTEF T ON T.Id = "
                 "X.AcertoTEF_Id WHERE X.ALP_Id = :Id ORDER BY X.Id LIMIT 1), 0) > 0, (SELECT T.Codigo FROM "
                 "AlpAcertoTEF X JOIN AcertoTEF T ON T.Id = X.AcertoTEF_Id WHERE X.ALP_Id = :Id ORDER BY X.Id LIMIT 1), "
                 "IFNULL((SELECT R.CodigoRecebimento FROM AlpRecebimento R WHERE R.ALP_Id = :Id ORDER BY R.Id LIMIT "
                 "1), '0'))");
        q.ParamByName("Id").SetAsInteger(Alp_Id);
        q.Open();
        const std::string codigo = q.Fields(0).IsNull() ? std::string("0") : q.Fields(0).AsString();
        platform::Query p(&cx);
        // The procedure gets the code chosen above and not the ALP's id, so the lock and the
        // checks made on Alp_Id protect its work only as long as both name the same sale.
        p.SetSQL("CALL Proc_AlpTelevenda_Devolucao(:Codigo, :Usuario_Id, :Funcionario_Id, :Seccionamento_Id, "
                 ":DataOperacao, :DataRegistro, :HoraRegistro, :Obs, NULL, NULL)");
        p.ParamByName("Codigo").SetAsString(codigo);
        p.ParamByName("Usuario_Id").SetAsInteger(Usuario_Id);
        p.ParamByName("Funcionario_Id").SetAsInteger(Funcionario_Id);
        p.ParamByName("Seccionamento_Id").SetAsInteger(Seccionamento_Id);
        // The agency's own clock, as passed by the caller, fills all three fields: operation day,
        // record day and record time.
        p.ParamByName("DataOperacao").SetAsDate(DataHoraSeccionamento);
        p.ParamByName("DataRegistro").SetAsDate(DataHoraSeccionamento);
        p.ParamByName("HoraRegistro").SetAsTime(DataHoraSeccionamento);
        p.ParamByName("Obs").SetAsString(Motivo);
        p.ExecSQL();
    });
}

bool TSMAlp::ALPContestarCompra(bool /*pContestada*/, int32_t pALP_Id, const std::string& sMotivo,
                                const TSessao& pSessao) {
    // The reservations are cancelled and the history written in the session's name: user,
    // agency and employee must be the principal's.
    VerificarPrincipalSessao(pSessao);
    // The history lines written below name the employee by this code and not by the id, so the
    // code needs its own check.
    VerificarPrincipalCodigoSAT(pSessao.Funcionario_CodigoSAT);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    try {
        platform::RetryTransaction(c, "contestação da ALP", [&](platform::Connection& cx) {
            // The lock comes before the owner check and the read of the reservations, so that both
            // are judged on rows that other holders of this lock can't be changing.
            alp::TravarAlp(cx, pALP_Id);
            alp::VerificarAlpExistenteDoPrincipal(cx, pALP_Id);
            // Read inside the transaction: a reservation another terminal issued meanwhile
            // is no longer "N" and stays as it is.
            platform::Query r(&cx);
            r.SetSQL("SELECT M.Id FROM AlpPassagemReserva R JOIN AlpPassagem P ON P.Id = R.AlpPassagem_Id JOIN "
                     "DaROD.MSGPA50 M ON M.Id = R.MSGPA50_Id WHERE P.ALP_Id = :Id AND M.SitBilh = 'N' ORDER BY R.Id");
            r.ParamByName("Id").SetAsInteger(pALP_Id);
            r.Open();
            // The ids are gathered first and cancelled afterwards, so the read is finished before
            // the cancellation runs its own statements on the same connection.
            std::vector<int32_t> reservas;
            for (; !r.Eof(); r.Next()) reservas.push_back(r.Fields(0).AsInteger());
            // An ALP without valid reservations can still be contested: the agency code check and
            // the cancellation service are skipped, and the flag and the contest row are written
            // all the same.
            if (!reservas.empty()) {
                // The sales cancellation of a reservation, on this transaction's connection,
                // with the events and persons modules it reads the agency clock and the
                // passenger from; the history names the caller's agency and employee.
                VerificarPrincipalSeccionamentoCodigo(pSessao.Seccionamento_Codigo);
                VerificarPrincipalCodigoSAT(pSessao.Funcionario_CodigoSAT);
                // Created before the service that takes it by reference, so it is also destroyed
                // after it. Keep the two declarations in this order.
                auto pessoa = platform::rpc::ServerModule::Create<TSMPessoa>(Context());
                // The service gets a default session. The caller's identity reaches the history
                // through the THistoricoPassagem built for each ticket below.
                const TSessao nenhuma;
                TServicoCancelamentoPassagem cancelamento(
                    ContextoDe(*this), cx, nenhuma, TServicoApoioGravacao(conexoessessao::Gravacao, conexoessessao::Leitura),
                    *pessoa);
                // The cancellations share this transaction, so a failure on the third reservation
                // also undoes the first two and leaves the ALP uncontested.
                for (const int32_t passagem : reservas)
                    cancelamento.CancelarReserva(
                        passagem, THistoricoPassagem(passagem, "Cancelamento de reserva (Contestação de ALP);",
                                                     pSessao.Seccionamento_Codigo, pSessao.Seccionamento_Nome,
                                                     pSessao.Funcionario_CodigoSAT, pSessao.Usuario_Login,
                                                     pSessao.Usuario_Nome, "", ""));
            }
            platform::Query u(&cx);
            u.SetSQL("UPDATE ALP SET Contestada = :Contestada WHERE Id = :ALP_Id");
            u.ParamByName("Contestada").SetAsInteger(1);
            u.ParamByName("ALP_Id").SetAsInteger(pALP_Id);
            u.ExecSQL();
            platform::Query i(&cx);
            // Keeps who contested, when and why, beside the flag set on the ALP. The user comes
            // from the session checked at the start.
            i.SetSQL("INSERT INTO ALPContestada (ALP_Id, Usuario_Id, DataHoraRegistro, Motivo) VALUES (:ALP_Id, "
                     ":Usuario_Id, :DataHora, :Motivo)");
            i.ParamByName("ALP_Id").SetAsInteger(pALP_Id);
            i.ParamByName("Usuario_Id").SetAsInteger(pSessao.Usuario_Id);
            i.ParamByName("DataHora").SetAsDateTime(platform::Now());
            i.ParamByName("Motivo").SetAsString(sMotivo);
            i.ExecSQL();
        });
    } catch (const std::exception& e) {
        // As in the refund, a lock conflict keeps its type, and any other failure is reported with
        // the contest text. The history line after this block is then not reached.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception("Erro ao contestar ALP " + platform::MessageOf(e));
    }
    // The history table lives on its own connection: written once the contest is kept, so
    // a retried or failed round leaves no line behind.
    ContextoDe(*this).LogHistoricoNew("Alteração", "ALP", "Contestada", "SIM", 1, pALP_Id, pSessao.Usuario_Id);
    // Reached only when the contest is committed. Failures leave as exceptions, so callers never
    // receive false.
    return true;
}
