// uSMDevolucaoRegistrada: the confirmation of a refund recorded earlier with its items:
// its value and fine from the tickets themselves, paid now ("Devolução") or later
// ("Solicitação"). See the header.
#include <algorithm>
#include <string>
#include <vector>

#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "payments/uDevolucaoPagamentos.h"
#include "payments/uSMDevolucao.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "host/uDadosReferencia.h"
#include "sales/recording/uMovimentosVenda.h"

namespace dv_registrada {

using platform::Currency;

// One item of the recorded refund with its ticket's values.
struct TItemRegistrado {
    // Zero in an id means the ticket has no such link. Agencia_Id is the exception in origin: it
    // belongs to the refund's header, so it is the same on each item of one refund.
    int32_t Passagem_Id = 0, Vinculada_Id = 0, Contrato_Id = 0, ALP_Id = 0, Venda_Id = 0, Agencia_Id = 0;
    std::string Modelo, TipoBilhete;
    // Adicional is toll plus ferry. TaxaEmbarque is already zero when the refund does not return
    // the tax, so it can be added without asking DevolverTaxa again.
    Currency Tarifa, Seguro, Adicional, TaxaEmbarque, Intermediacao, TaxaServico;
    // CobrarMulta and DevolverTaxa are header choices repeated on each item, while Credito belongs
    // to the item. AcertoTEF says just that the ticket's sale has a card settlement of type 1.
    bool Credito = false, CobrarMulta = false, DevolverTaxa = false, AcertoTEF = false;
};

// The lookups of contract, ALP, sale and linked ticket are subqueries with LIMIT 1, so that
// several matches do not multiply the item and inflate the refund. The order by Item.Id also
// counts: the confirmation takes some values from the last item.
constexpr const char* kItensRegistrados =
    "SELECT Passagem.Id, TRIM(Passagem.Modelo) AS Modelo, IFNULL(Passagem.Tarifa, 0) AS Tarifa, "
    "IFNULL(Passagem.Seguro, 0) AS Seguro, IFNULL(Passagem.Pedagio + Passagem.Balsa, 0) AS Adicional, "
    "IF(DevolucaoPassagem.DevolverTaxaEmb, IFNULL(Passagem.TaxaEmb, 0), 0) AS TaxaEmbarque, "
    "IFNULL(Complemento.IntermediacaoValor, 0) AS IntermediacaoValor, "
    "IFNULL(Complemento.TaxaServicoValor, 0) AS TaxaServicoValor, IF(Item.Credito = 1, 1, 0) AS Credito, "
    "IFNULL((SELECT PT.Contrato_Id FROM PassagemTemp AS PT WHERE PT.A50cEmpresa = Passagem.Empresa "
    "  AND PT.A50cModelo = Passagem.Modelo AND PT.A50cSerie = Passagem.Serie AND PT.A50cBilhete = Passagem.Bilhete "
    "  ORDER BY PT.Id LIMIT 1), 0) AS Contrato_Id, "
    "Passagem.TipoBilh AS TipoBilhete, "
    "IFNULL((SELECT AP.ALP_Id FROM ALPPassagemEmitida AS AE JOIN ALPPassagem AS AP ON AP.Id = AE.ALPPassagem_Id "
    "  JOIN ALP ON ALP.Id = AP.ALP_Id WHERE AE.MSGPA50_Id = Passagem.Id ORDER BY AE.Id LIMIT 1), 0) AS ALP_Id, "
    "COALESCE((SELECT VI.Venda_Id FROM VendaItem AS VI WHERE VI.MSGPA50_Id = Passagem.Id ORDER BY VI.Id LIMIT 1), "
    "  (SELECT VE.Venda_Id FROM VendaItemECF AS VE WHERE VE.MSGPA50_Id = Passagem.Id ORDER BY VE.Id LIMIT 1), "
    "  (SELECT VB.Venda_Id FROM VendaItemBPe AS VB WHERE VB.MSGPA50_Id = Passagem.Id ORDER BY VB.Id LIMIT 1), 0) "
    "  AS Venda_Id, "
    "IFNULL((SELECT PV.Passagem_Id_Vinculada FROM PassagemVinculo AS PV WHERE PV.Passagem_Id_Principal = Passagem.Id "
    "  ORDER BY PV.Id LIMIT 1), 0) AS PassagemVinculada_Id, "
    "IF(DevolucaoPassagem.DevolverTaxaEmb, 1, 0) AS DevolverTaxaDeEmbarque, "
    "IF(DevolucaoPassagem.CobrarMulta, 1, 0) AS CobrarMultaDevolucao, "
    "DevolucaoPassagem.Seccionamento_Id_AgenciaEmitente, "
    "(SELECT AT.CodigoAutorizacao FROM AcertoTEF AS AT WHERE AT.Venda_Id = COALESCE("
    "  (SELECT VI.Venda_Id FROM VendaItem AS VI WHERE VI.MSGPA50_Id = Passagem.Id ORDER BY VI.Id LIMIT 1), "
    "  (SELECT VE.Venda_Id FROM VendaItemECF AS VE WHERE VE.MSGPA50_Id = Passagem.Id ORDER BY VE.Id LIMIT 1), "
    "  (SELECT VB.Venda_Id FROM VendaItemBPe AS VB WHERE VB.MSGPA50_Id = Passagem.Id ORDER BY VB.Id LIMIT 1)) "
    "  AND AT.TipoCartao = 1 ORDER BY AT.Id LIMIT 1) AS Acerto_TEF "
    "FROM DevolucaoPassagemItem AS Item "
    "JOIN DevolucaoPassagem ON DevolucaoPassagem.Id = Item.DevolucaoPassagem_Id "
    "JOIN DaROD.MSGPA50 AS Passagem ON Passagem.Id = Item.MSGPA50_Id "
    "LEFT JOIN DaROD.MSGPA50Complemento AS Complemento ON Complemento.MSGPA50_Id = Passagem.Id "
    "WHERE Item.DevolucaoPassagem_Id = :Id ORDER BY Item.Id";

// Returns an empty list when the refund has no items or does not exist, and leaves the refusal to
// the caller. It takes the connection as a parameter so that the read happens inside the caller's
// transaction, after the tickets are locked.
std::vector<TItemRegistrado> LerItensRegistrados(platform::Connection& c, int32_t Devolucao_Id) {
    platform::Query q(&c);
    q.SetSQL(kItensRegistrados);
    q.ParamByName("Id").SetAsInteger(Devolucao_Id);
    q.Open();
    std::vector<TItemRegistrado> r;
    // These readers hold the query by reference, so they follow the current row as the loop moves
    // on.
    auto moeda = [&](const char* f) { return q.FieldByName(f).IsNull() ? Currency() : q.FieldByName(f).AsCurrency(); };
    auto inteiro = [&](const char* f) { return q.FieldByName(f).IsNull() ? 0 : q.FieldByName(f).AsInteger(); };
    auto texto = [&](const char* f) { return q.FieldByName(f).IsNull() ? std::string() : q.FieldByName(f).AsString(); };
    for (; !q.Eof(); q.Next()) {
        TItemRegistrado i;
        i.Passagem_Id = inteiro("Id");
        i.Modelo = texto("Modelo");
        i.Tarifa = moeda("Tarifa");
        i.Seguro = moeda("Seguro");
        i.Adicional = moeda("Adicional");
        i.TaxaEmbarque = moeda("TaxaEmbarque");
        i.Intermediacao = moeda("IntermediacaoValor");
        i.TaxaServico = moeda("TaxaServicoValor");
        i.Credito = inteiro("Credito") == 1;
        i.Contrato_Id = inteiro("Contrato_Id");
        i.TipoBilhete = texto("TipoBilhete");
        i.ALP_Id = inteiro("ALP_Id");
        i.Venda_Id = inteiro("Venda_Id");
        i.Vinculada_Id = inteiro("PassagemVinculada_Id");
        i.DevolverTaxa = inteiro("DevolverTaxaDeEmbarque") == 1;
        i.CobrarMulta = inteiro("CobrarMultaDevolucao") == 1;
        i.Agencia_Id = inteiro("Seccionamento_Id_AgenciaEmitente");
        // The code itself is dropped and just its presence is kept, since the confirmation needs
        // it solely to decide between paying now and later.
        i.AcertoTEF = !q.FieldByName("Acerto_TEF").IsNull();
        r.push_back(std::move(i));
    }
    return r;
}

}  // namespace dv_registrada
using namespace dv_registrada;

// Checks the issuing agency, does the database work in one transaction that can be repeated, and
// sends the BP-e cancellations once it has ended. Whether the refund is paid later is worked out
// from its items and handed back in ePagamentoPrazo; the caller's request flag is not used.
// Failures of the transaction are thrown, so the result is true whenever the method returns.
bool TSMDevolucao::ConfirmarDevolucaoPassagem(int32_t pDevolucao_Id, TSessao& pSessao, bool /*pSolicitacao*/,
                                              bool& ePagamentoPrazo) {
    VerificarPrincipalSessao(pSessao);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();

    // The agencies listed may not confirm refunds (each code compared whole).
    {
        platform::Query q(&c);
        q.SetSQL("SELECT Agencia.Codigo, Agencia.Id FROM DevolucaoPassagem  JOIN Seccionamento AS Agencia ON Agencia.Id = "
                 "DevolucaoPassagem.Seccionamento_Id_AgenciaEmitente  WHERE DevolucaoPassagem.Id = :Id ");
        // The agency tested is the one that issued the refund, not the one of the session. This
        // runs before the transaction, so a barred agency is turned away without locking anything.
        q.ParamByName("Id").SetAsInteger(pDevolucao_Id);
        q.Open();
        if (!q.Eof()) {
            VerificarPrincipalSeccionamento(q.Fields(1).AsInteger());
            const std::string codigo = q.Fields(0).AsString();
            if (IsInCommaList(codigo, ContextoDe(*this).Parametros().AsString("SeccNaoConfDevolucao")))
                throw platform::Exception("Agência \"" + codigo +
                                          "\" não tem permissão para confirmar devolução de passagem.\r\n\r\nInforme os "
                                          "dados do agente e da agência permitida e tente novamente.");
        }
    }

    // Both live outside the transaction's lambda because they are needed after it: the items for
    // the BP-e cancellations and prazo for the caller.
    std::vector<TItemRegistrado> itens;
    bool prazo = false;
    auto rodada = [&](platform::Connection& cx) {
        // The lambda may run more than once after a lock conflict. Without this reset, a prazo set
        // by a failed attempt would carry over into the next.
        itens.clear();
        prazo = false;
        platform::Query q(&cx);
        // The header, then its tickets, locked before anything is judged: two clients
        // confirming one refund (or refunding one ticket) at once act one after the other.
        q.SetSQL("SELECT Confirmada, EXISTS(SELECT 1 FROM DevolucaoPassagemCancel AS X WHERE X.DevolucaoPassagem_Id = "
                 "DevolucaoPassagem.Id) AS Estornada FROM DevolucaoPassagem WHERE Id = :Id FOR UPDATE");
        q.ParamByName("Id").SetAsInteger(pDevolucao_Id);
        q.Open();
        // Reversal is tested first, so a refund that was confirmed and then reversed is reported
        // as reversed. A missing header is not refused here: the items query joins to the header,
        // comes back empty and leads to the refusal below.
        if (!q.Eof() && q.Fields(1).AsInteger() != 0) throw platform::Exception("Devolução estornada.");
        if (!q.Eof() && q.Fields(0).AsInteger() != 0) throw platform::Exception("Devolução já confirmada.");
        q.SetSQL("SELECT P.Id FROM DaROD.MSGPA50 AS P JOIN DevolucaoPassagemItem AS I ON I.MSGPA50_Id = P.Id WHERE "
                 "I.DevolucaoPassagem_Id = :Id ORDER BY P.Id FOR UPDATE");
        // The tickets are requested in id order, so that two refunds sharing several tickets tend
        // to lock them in the same sequence and are less likely to deadlock.
        q.ParamByName("Id").SetAsInteger(pDevolucao_Id);
        q.Open();

        // Read only after the locks, so that the values judged and paid are those of tickets held
        // by this transaction.
        itens = LerItensRegistrados(cx, pDevolucao_Id);
        if (itens.empty()) throw platform::Exception("Não existe passagens vinculada à devolução");
        // A ticket refunded meanwhile by another, confirmed refund.
        q.SetSQL("SELECT D.Numero, P.Empresa, P.Modelo, P.Serie, P.Bilhete FROM DevolucaoPassagemItem AS Meu "
                 "JOIN DevolucaoPassagemItem AS Outro ON Outro.MSGPA50_Id = Meu.MSGPA50_Id AND "
                 "Outro.DevolucaoPassagem_Id <> Meu.DevolucaoPassagem_Id "
                 "JOIN DevolucaoPassagem AS D ON D.Id = Outro.DevolucaoPassagem_Id AND D.Confirmada = 1 AND "
                 "D.Situacao IN (\"SCD\",\"Solicitação\",\"Devolução\") "
                 "JOIN DaROD.MSGPA50 AS P ON P.Id = Meu.MSGPA50_Id "
                 "WHERE Meu.DevolucaoPassagem_Id = :Id AND NOT EXISTS(SELECT Id FROM DevolucaoPassagemCancel WHERE "
                 "DevolucaoPassagemCancel.DevolucaoPassagem_Id = D.Id) ORDER BY Outro.Id LIMIT 1");
        q.ParamByName("Id").SetAsInteger(pDevolucao_Id);
        q.Open();
        // The query stands on the conflicting row, which carries the other refund's number and the
        // ticket's key for the message. Refunds with a row in DevolucaoPassagemCancel do not
        // count, so a ticket can be refunded again after a reversal.
        if (!q.Eof()) devolucao::RecusarDuplicada(q);
        // Each ticket by the refund rule, for what this confirmation pays out for it.
        {
            // A single checker serves the whole refund, and its loop ends before the first ticket
            // is marked.
            limitedevolucao::TLimiteDevolucao limite(cx, pDevolucao_Id);
            for (const TItemRegistrado& i : itens) {
                // The fine falls on this base alone. Fare 100, intermediation 10 and service 5
                // give 115; with tax 8, insurance 2 and extras 3 the value checked is 128 less the
                // fine on 115. The sums further down repeat this formula, and a change to one must
                // be made in the other, or the amount checked will differ from the amount paid.
                const Currency base = i.Tarifa + i.Intermediacao + i.TaxaServico;
                const Currency valor =
                    base + i.TaxaEmbarque + i.Seguro + i.Adicional - (i.CobrarMulta ? CalcularMulta(base) : Currency());
                limite.Verificar(i.Passagem_Id, {valor, Currency(), Currency()}, i.DevolverTaxa);
            }
        }

        // Marks a ticket as refunded and writes its history through the transaction's connection,
        // so both disappear together if the confirmation is rolled back.
        auto marcar = [&](int32_t passagem) {
            platform::Query m(&cx);
            m.SetSQL("UPDATE DaRod.MSGPA50 SET SitBilh = \"D\" WHERE Id = :Id");
            m.ParamByName("Id").SetAsInteger(passagem);
            m.ExecSQL();
            dadosreferencia::GravarHistoricoPassagem(
                passagem, devolucao::TextoHistorico("Operação.....: Devolução de passagem (XE)", pSessao), &cx);
        };
        // Kept as four sums because the total treats them differently: fines are subtracted and
        // taxes depend on the header's choice.
        Currency tarifas, taxas, extras, multas;
        for (const TItemRegistrado& i : itens) {
            marcar(i.Passagem_Id);
            // The linked ticket changes status along with its principal, but adds nothing to the
            // sums.
            if (i.Vinculada_Id > 0) marcar(i.Vinculada_Id);
            const Currency base = i.Tarifa + i.Intermediacao + i.TaxaServico;
            tarifas += base;
            taxas += i.TaxaEmbarque;
            extras += i.Seguro + i.Adicional;
            // The fine is computed ticket by ticket and then added up, so any rounding or limit
            // inside CalcularMulta applies to each ticket, not to the refund as a whole.
            if (i.CobrarMulta) multas += CalcularMulta(base);
            // One credit item is enough to turn the whole refund into one paid later, whatever the
            // others are.
            if (i.Credito) {
                prazo = true;
                q.SetSQL("UPDATE DevolucaoPassagem SET Situacao = \"Solicitação\" WHERE Id = :Id");
                q.ParamByName("Id").SetAsInteger(pDevolucao_Id);
                q.ExecSQL();
            }
            // Needs both a contract and type 02. The amount recorded is the ticket's full value
            // with no fine taken off, unlike the refund's total.
            if (i.Contrato_Id != 0 && i.TipoBilhete == "02") {
                prazo = true;
                q.SetSQL("INSERT INTO RequisitadaFaturaCredito(MSGPA50_Id, Contrato_Id, Valor) VALUES  (:Passagem_Id, "
                         ":Contrato_Id, :Valor) ");
                q.ParamByName("Passagem_Id").SetAsInteger(i.Passagem_Id);
                q.ParamByName("Contrato_Id").SetAsInteger(i.Contrato_Id);
                q.ParamByName("Valor").SetAsCurrency(base + i.Seguro + i.Adicional + i.TaxaEmbarque);
                q.ExecSQL();
            }
            if (i.AcertoTEF) prazo = true;
            // The cancellation is added as a new status row and the confirmed one stays, so the
            // item's status history is kept. A ticket without a confirmed BP-e item is passed
            // over.
            q.SetSQL("SELECT VRK.VendaItemBPe.Id FROM VRK.VendaItemBPe   JOIN KaPassagem.VendaItemStatus ON "
                     "KaPassagem.VendaItemStatus.VendaItem_Id = VRK.VendaItemBPe.Id   WHERE MSGPA50_Id = :Passagem_Id     "
                     "AND Status = \"confirmed\" ");
            q.ParamByName("Passagem_Id").SetAsInteger(i.Passagem_Id);
            q.Open();
            if (!q.Eof()) {
                // The id is copied out first because q is about to be given another statement, and
                // its current row goes with it.
                const int32_t item = q.Fields(0).AsInteger();
                q.SetSQL("INSERT INTO KaPassagem.VendaItemStatus(VendaItem_Tipo, VendaItem_Id, Status, DataHoraCriacao) "
                         "VALUES   (\"VendaItemBPe\", :VendaItem_Id, \"canceled\", :DataHoraCriacao) ");
                q.ParamByName("VendaItem_Id").SetAsInteger(item);
                q.ParamByName("DataHoraCriacao").SetAsDateTime(platform::Now());
                q.ExecSQL();
            }
        }
        // There is a last item, since an empty list was refused earlier. Its header values hold
        // for the whole refund, but its sale and ALP are those of this one ticket.
        const TItemRegistrado& ultimo = itens.back();
        // Two tickets with bases 115 and 85, fines 5 and 4, taxes 8 and 8, and extras 5 and 5 give
        // 200 - 9 + 16 + 10 = 217. If the tax is not returned the result is 201.
        const Currency total = tarifas - multas + (ultimo.DevolverTaxa ? taxas : Currency()) + extras;

        // Written after the loop because any item, including the last, can still make the refund a
        // deferred one.
        q.SetSQL(std::string("UPDATE DevolucaoPassagem SET Situacao = ") + (prazo ? "\"Solicitação\"" : "\"Devolução\"") +
                 " WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(pDevolucao_Id);
        q.ExecSQL();

        const std::string agenciaSessao = dadosreferencia::Seccionamento_Codigo(*ContextoDe(*this).ConexaoMysqlGravacao(), pSessao.Seccionamento_Id);
        // The setting is read for the session's agency, which may differ from the one that issued
        // the refund. The movement is recorded for refunds paid now and later alike.
        if (ContextoDe(*this).Parametros().AsBoolean("HabilitarFechamentoDeTurno", agenciaSessao)) {
            const int32_t movimento =
                movimentosvenda::MovimentoFinanceiroEmAberto_Id(*ContextoDe(*this).ConexaoMysqlGravacao(), pSessao.Seccionamento_Id, pSessao.Usuario_Id);
            movimentosvenda::GravarMovimentoFinanceiro(*ContextoDe(*this).ConexaoMysqlGravacao(), movimento, 3, pDevolucao_Id, Currency(), total);
        }

        // Taken after the checks on the refund and its tickets, so a refusal there does not use up
        // a number.
        const int32_t numero = devolucao::ProximoNumero(cx);

        q.SetSQL("SELECT SeccionamentoCartaoKacard.* FROM SeccionamentoCartaoKacard   WHERE SeccionamentoCartaoKacard.Ativo "
                 "= 1     AND SeccionamentoCartaoKacard.Seccionamento_Id = :Seccionamento_Id   ORDER BY "
                 "SeccionamentoCartaoKacard.Id DESC ");
        q.ParamByName("Seccionamento_Id").SetAsInteger(ultimo.Agencia_Id);
        q.Open();
        // Asks just whether the issuing agency has an active card; no column of the row is read. A
        // refund to be paid later skips this step.
        if (!q.Eof() && !prazo) {
            try {
                GravarDevolucaoCartaoKaCARD(cx, ultimo.Agencia_Id, pDevolucao_Id, ultimo.Venda_Id, ultimo.ALP_Id, total);
            } catch (const std::exception& e) {
                // A lock conflict must go up unchanged, or the retry around this lambda could not
                // recognise it. Other errors get a text naming the step that failed.
                if (platform::IsLockConflict(e)) throw;
                throw platform::Exception("Erro ao inserir devolução cartão KaCARD: " + platform::MessageOf(e));
            }
        }

        // The flag and the number are set in one statement, after the steps that can still fail on
        // the card. A second client waiting on the header lock then finds the refund confirmed and
        // is refused.
        q.SetSQL("UPDATE DevolucaoPassagem SET Confirmada = 1, Numero = :Numero WHERE Id = :Id ");
        q.ParamByName("Numero").SetAsInteger(numero);
        q.ParamByName("Id").SetAsInteger(pDevolucao_Id);
        q.ExecSQL();

        // Runs on the transaction's connection, and just for refunds to be paid later.
        if (prazo) GravarEmailDevolucao(cx, pDevolucao_Id);
    };
    try {
        platform::RetryTransaction(c, "Confirmação de devolução", rodada);
    } catch (const std::exception& e) {
        // Here the retries are over, and a conflict that remains still reaches the caller in its
        // own type, so it can be told apart from a refusal.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception("Erro ao confirmar devolução de passagem: " + platform::MessageOf(e));
    }
    // Assigned only after success, so the caller's variable is left untouched when the
    // confirmation throws.
    ePagamentoPrazo = prazo;

    // After the commit: a refund rolled back never leaves its tickets cancelled at the
    // authority. Each failure is logged; the refund stands.
    const TCancelarBPe cancelar = CancelamentoBPe();
    // A ticket can appear both as an item and as the linked ticket of another. With item 10 linked
    // to 11 and item 11 also in the refund, each is sent once.
    std::vector<int32_t> enviados;
    for (const TItemRegistrado& i : itens) {
        // The model was trimmed when read, so its prefix can be compared directly, ignoring case.
        // A linked ticket follows its principal's model, as its own is not read.
        if (!platform::SameText(LeftChars(i.Modelo, 3), "BPE")) continue;
        for (int32_t p : {i.Passagem_Id, i.Vinculada_Id}) {
            if (p <= 0 || std::find(enviados.begin(), enviados.end(), p) != enviados.end()) continue;
            // Noted before the attempt, so a ticket whose cancellation fails is not tried a second
            // time in this call.
            enviados.push_back(p);
            try {
                // Thrown inside the try so that a server without the cancellation function logs
                // each ticket left to cancel, instead of failing a refund that is already
                // recorded.
                if (!cancelar) throw platform::Exception("Cancelamento de BP-e indisponível neste servidor.");
                cancelar(p);
            } catch (const std::exception& e) {
                ContextoDe(*this).InserirLog("Devolução " + std::to_string(pDevolucao_Id) +
                                            ": evento de cancelamento do BP-e da passagem " + std::to_string(p) +
                                            " não enviado: " + platform::MessageOf(e));
            }
        }
    }
    return true;
}
