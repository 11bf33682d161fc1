// uSMAlp, counterpart: once every itinerary of an ALP has been served, the destination
// agency issues its counterpart: the counterpart row (with the paper form when the agency
// works on paper), a history line on each reservation ticket, the card-programme credit
// of the money amount and the release of the reservations. All of it happens once, under
// the ALP's row lock: a second call, at once or later, finds the first's counterpart.
#include <string>

#include "alp/uAlpComum.h"
#include "alp/uSMAlp.h"
#include "host/uContextoChamada.h"
#include "host/uDadosReferencia.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "sales/recording/uMovimentosVenda.h"
#include "stock/uSMImpressos.h"

using platform::Currency;

// Registers the call with its argument names in the order of the C++ parameters. The rule text
// describes checks that GerarContraPartida makes in its own body, so a change to either must be
// carried to the other.
void TSMAlp::PublishContraPartida(platform::rpc::MethodTable<TSMAlp>& t) {
    namespace rule = platform::rpc::rule;
    t.Publish("GerarContraPartida", &TSMAlp::GerarContraPartida,
              {"pAlp_Id", "pFuncionario_Id", "pSeccionamento_Id", "pUsuario_Id", "pInformatizada", "pDataHora",
               "pImpresso"})
        .Writes(rule::Owner | rule::State,
                "the user, agency and agent named must be the principal's and the ALP must exist (an id "
                "that names no ALP is refused) and be one the principal's agency may serve (its destination or issuing agency, any agency for a web "
                "ALP; none recorded: refused); issued once, under the ALP's lock, only when no itinerary "
                "has tickets left to issue");
}

// Writes the counterpart and its side effects in one transaction. The caller's date and time are
// ignored: the row takes the database's current date and time, and the history text the server
// clock. The form in pImpresso is read only when pInformatizada is false.
void TSMAlp::GerarContraPartida(int32_t pAlp_Id, int32_t pFuncionario_Id, int32_t pSeccionamento_Id,
                                int32_t pUsuario_Id, bool pInformatizada, TDateTime /*pDataHora*/,
                                TImpressoPersistent& pImpresso) {
    alp::VerificarAtoDoPrincipal(pUsuario_Id, pSeccionamento_Id, pFuncionario_Id);
    ContextoDe(*this).InserirLog("***** GERANDO CONTRA PARTIDA *****");
    ContextoDe(*this).InserirLog("  Gerando contra partida ALP: " + std::to_string(pAlp_Id));
    const std::string id = std::to_string(pAlp_Id);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    try {
        // This function's own variables are only read inside the lambda, so a repeated run starts
        // again from the lock, the checks and the search for an existing counterpart.
        platform::RetryTransaction(c, "contra partida da ALP", [&](platform::Connection& cx) {
            // The lock has to come before the reads below. Without it two calls could both find no
            // counterpart, and both would insert one and credit the card.
            alp::TravarAlp(cx, pAlp_Id);
            alp::ExigirAlp(cx, pAlp_Id);
            alp::VerificarAtendimentoDoPrincipal(cx, pAlp_Id);
            // Stands before the first insert, so an ALP with tickets still to issue is refused
            // with nothing written. A repeated call passes through this check too, before the
            // search for an existing counterpart.
            VerificarPassagemPendenteCX(pAlp_Id, cx);
            platform::Query q(&cx);
            q.SetSQL("SELECT 1 FROM AlpContraPartida WHERE Alp_Id = :Id LIMIT 1");
            q.ParamByName("Id").SetAsInteger(pAlp_Id);
            q.Open();
            // Leaves only the lambda: the transaction ends with nothing written and the caller
            // gets the same normal return as the call that issued the counterpart.
            if (!q.Eof()) return;

            platform::Query i(&cx);
            i.SetSQL("INSERT INTO AlpContraPartida (Pessoa_Id_AgenteEmitente, Seccionamento_Id_AgenciaEmitente, ALP_Id, "
                     "Informatizada, DataOperacao, DataRegistro, HoraRegistro) VALUES (:Funcionario_Id, "
                     ":Seccionamento_Id, :Alp_Id, :Informatizada, CURRENT_DATE, CURRENT_DATE, CURRENT_TIME)");
            i.ParamByName("Funcionario_Id").SetAsInteger(pFuncionario_Id);
            i.ParamByName("Seccionamento_Id").SetAsInteger(pSeccionamento_Id);
            i.ParamByName("Alp_Id").SetAsInteger(pAlp_Id);
            i.ParamByName("Informatizada").SetAsInteger(pInformatizada ? 1 : 0);
            i.ExecSQL();
            // Read straight after the insert, because the manual row below is another insert on
            // this connection and would replace the last id.
            const int32_t contraPartida = ContextoDe(*this).GetLastInsertId(&cx);
            ContextoDe(*this).InserirLog(std::string("Gerando Contra partida Informatizada? ") +
                                         (pInformatizada ? "-1" : "0"));
            if (!pInformatizada) {
                platform::Query m(&cx);
                m.SetSQL("INSERT INTO AlpContraPartidaManual (Usuario_Id_Confirmacao, ProdutoIndividual_Id, "
                         "AlpContraPartida_Id) VALUES (:Usuario_Id, :ProdutoIndividual_Id, :ContraPartida_Id)");
                m.ParamByName("Usuario_Id").SetAsInteger(pUsuario_Id);
                m.ParamByName("ProdutoIndividual_Id").SetAsInteger(pImpresso.ProdutoIndividual_Id);
                m.ParamByName("ContraPartida_Id").SetAsInteger(contraPartida);
                m.ExecSQL();
                ContextoDe(*this).InserirLog("Marcando impresso como utilizado");
                // The paper form is claimed: one another session used meanwhile fails the call.
                TSMImpressos::MarcarImpressoUtilizado(cx, pImpresso.Empresa_Codigo, pImpresso.Modelo_Codigo,
                                                      pImpresso.Serie_Codigo, pImpresso.Bilhete_Numero, true);
            }

            ContextoDe(*this).InserirLog("Gravando histórico contra partida ALP: " + id);
            platform::Query u(&cx);
            // The agency is joined on the parameter, not on the user, but the row itself comes
            // from Usuarios: an unknown user leaves both texts empty. A user without an employee
            // still gives ' - ' as the name.
            u.SetSQL("SELECT CONCAT(IFNULL(F.CodigoSAT, ''), ' - ', IFNULL(Pf.NomeUsual, '')) AS Funcionario, "
                     "CONCAT(S.Codigo, ' - ', S.Nome) AS Agencia FROM Usuarios U "
                     "LEFT JOIN PessoaFuncionario F ON F.Pessoa_Id = U.Pessoa_Id_Funcionario "
                     "LEFT JOIN Pessoa Pf ON Pf.Id = U.Pessoa_Id_Funcionario "
                     "LEFT JOIN Seccionamento S ON S.Id = :Seccionamento_Id WHERE U.IdUser = :Usuario_Id");
            u.ParamByName("Usuario_Id").SetAsInteger(pUsuario_Id);
            u.ParamByName("Seccionamento_Id").SetAsInteger(pSeccionamento_Id);
            u.Open();
            const std::string funcionario = u.Eof() ? std::string() : u.Fields(0).AsString();
            const std::string agencia = u.Eof() ? std::string() : u.Fields(1).AsString();
            platform::Query r(&cx);
            // The EXISTS looks at the ALP's lowest itinerary id alone. With itineraries 10 and 11,
            // the tickets of both are listed when 10 has a reservation row, and none are when it
            // has not.
            r.SetSQL("SELECT R.MSGPA50_Id FROM AlpPassagemReserva R JOIN AlpPassagem P ON P.Id = R.AlpPassagem_Id "
                     "WHERE P.ALP_Id = :Id AND EXISTS(SELECT 1 FROM AlpPassagemReserva R1 WHERE R1.AlpPassagem_Id = "
                     "(SELECT MIN(P1.Id) FROM AlpPassagem P1 WHERE P1.ALP_Id = :Id)) ORDER BY R.Id");
            r.ParamByName("Id").SetAsInteger(pAlp_Id);
            r.Open();
            // Built once before the loop, so the tickets of one counterpart share the same text
            // and the same moment.
            const std::string texto =
                "Operação.....: Contra partida ALP ID " + id + "\r\n" +
                "Data e hora..: " + platform::DateTimeToStr(ContextoDe(*this).GetDataHoraServidor()) +
                " ( Servidor ) " + "\r\n" + "Atendimento..: " + (pInformatizada ? "Informatizada" : "Manual") + "\r\n" +
                "Seccionamento: " + agencia + "\r\n" + "Usuário......: " + funcionario + "\r\n";
            for (; !r.Eof(); r.Next()) dadosreferencia::GravarHistoricoPassagem(r.Fields(0).AsInteger(), texto, &cx);
            ContextoDe(*this).InserirLog("Contra partida ALP: " + id + " Gerada com sucesso!");

            platform::Query k(&cx);
            // Finds a row only for a confirmed ALP. Conta is the destination agency's active card
            // account with the lowest id, and NULL when it has none, which skips the credit.
            k.SetSQL("SELECT Alp.Seccionamento_Id_AgenciaDestino, Alp.ValorDinheiro, Alp.ValorDespesa, (SELECT K.Id "
                     "FROM SeccionamentoCartaoKacard K WHERE K.Seccionamento_Id = Alp.Seccionamento_Id_AgenciaDestino "
                     "AND K.Ativo = 1 ORDER BY K.Id LIMIT 1) AS Conta FROM Alp WHERE Alp.Id = :Id AND "
                     "Alp.Confirmada = 1");
            k.ParamByName("Id").SetAsInteger(pAlp_Id);
            k.Open();
            // The condition looks at the money amount, but what is credited is that amount less
            // the expense: 100.00 in money with 15.00 of expense credits 85.00.
            if (!k.Eof() && !k.FieldByName("Conta").IsNull() && k.FieldByName("ValorDinheiro").AsCurrency() > Currency())
                movimentosvenda::DevolucaoCartaoKaCARD(
                    *ContextoDe(*this).ConexaoMysqlGravacao(),
                    k.FieldByName("Seccionamento_Id_AgenciaDestino").AsInteger(), 0, 0, pAlp_Id,
                    k.FieldByName("ValorDinheiro").AsCurrency() - k.FieldByName("ValorDespesa").AsCurrency());

            ContextoDe(*this).InserirLog("Desvinculando passagem da ALP: " + id);
            platform::Query d(&cx);
            // Removes the reservation rows and keeps the itineraries. It must follow the history
            // loop, which finds its tickets through these same rows.
            d.SetSQL("DELETE R FROM AlpPassagemReserva R JOIN AlpPassagem P ON P.Id = R.AlpPassagem_Id WHERE P.ALP_Id "
                     "= :Id");
            d.ParamByName("Id").SetAsInteger(pAlp_Id);
            d.ExecSQL();
        });
    } catch (const std::exception& e) {
        // A lock conflict is rethrown as the same object, so code further out can still recognise
        // it. Other failures become a platform::Exception that carries only the message.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception(platform::MessageOf(e));
    }
}
