// uSMDevolucaoRegistros: refund requests as records: loading a whole request as entities,
// the small questions about it, saving its header and its upkeep (items, agency, cash
// date, balance, reversal). See the header.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "orm/uKaORM.DaoGenerico.h"
#include "payments/uSMDevolucao.h"
#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "host/uDadosReferencia.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"
#include "sales/recording/uMovimentosVenda.h"
#include "sales/recording/uVendasOperador.h"
#include "sales/uVendasTransacao.h"

// A request that records no issuing agency has no owner the check can tell: refused.
void VerificarDevolucaoDoPrincipal(platform::Connection& c, int32_t Devolucao_Id) {
    // Runs before the early returns, so the owner rule is registered on every path, also when the
    // session is bound to no principal or the request does not exist.
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    if (!SessaoVinculadaAoPrincipal()) return;
    platform::Query q(&c);
    q.SetSQL("SELECT Seccionamento_Id_AgenciaEmitente FROM DevolucaoPassagem WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(Devolucao_Id);
    q.Open();
    // An unknown id passes here without an error. Callers that need the request to exist find that
    // out themselves, as TravarDevolucaoEmAberto and the locked reads in Execute and
    // EstornarDevolucao do by raising.
    if (q.Eof()) return;
    if (q.Fields(0).IsNull()) throw platform::Exception(kMsgDevolucaoSemAgencia);
    // The agency stored in the row is what gets judged, not one supplied by the caller, so naming
    // another agency in the call cannot change the outcome.
    VerificarPrincipalSeccionamento(q.Fields(0).AsInteger());
}

namespace dv_registros {

// Loads into `e` the first row of its class's SELECT with the filter, the id bound.
template <class E>
bool CarregarEntidade(platform::Connection& c, E& e, const std::string& filtro, int32_t id) {
    // The filter must contain the :Id placeholder, because the id is bound by that name. It may
    // also carry ORDER BY and LIMIT, as it closes the statement. When no row matches, the entity
    // keeps the values it came with and the answer is false.
    platform::Query q(&c);
    q.SetSQL(orm::TGenericDao::GerarSelect(e, filtro));
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();
    if (q.Eof()) return false;
    orm::TGenericDao::SetarDados(e, q);
    return true;
}

// Locks the request's header and raises unless its items may still change: a confirmed
// request's items are what its confirmation checked and paid, and a reversed one is closed.
// Answers whether the request gives the boarding fee back.
bool TravarDevolucaoEmAberto(platform::Connection& c, int32_t Devolucao_Id) {
    // Must run inside the transaction that goes on to change the items: the FOR UPDATE lock lasts
    // only until that transaction ends, and outside one the state could change between this check
    // and the write. The IF(..., 1, 0) wrappers turn a NULL flag into 0, so a NULL Confirmada
    // counts as not confirmed.
    platform::Query h(&c);
    h.SetSQL("SELECT IF(DevolverTaxaEmb, 1, 0), IF(Confirmada, 1, 0), EXISTS(SELECT 1 FROM DevolucaoPassagemCancel AS X "
             "WHERE X.DevolucaoPassagem_Id = DevolucaoPassagem.Id) FROM DevolucaoPassagem WHERE Id = :Id FOR UPDATE");
    h.ParamByName("Id").SetAsInteger(Devolucao_Id);
    h.Open();
    if (h.Eof()) throw platform::Exception("Devolução não encontrada.");
    if (h.Fields(1).AsInteger() == 1)
        throw platform::Exception("Devolução já confirmada: seus itens não podem ser alterados.");
    if (h.Fields(2).AsInteger() == 1)
        throw platform::Exception("Devolução estornada: seus itens não podem ser alterados.");
    // Reached only once the request is known to exist, to be unconfirmed and not to be reversed,
    // so the state rule is never registered for a request that was refused.
    platform::escritas::Verificado(platform::rpc::rule::State);
    return h.Fields(0).AsInteger() == 1;
}

}  // namespace dv_registros
using namespace dv_registros;

// Builds the whole request from separate queries: the header, then its items with one further
// query per ticket, then the newest reversal and balance rows. The results of the single loads are
// ignored, so an unknown id yields an entity with its default values rather than an error.
TCLDevolucao TSMDevolucao::CarregarDevolucao(int32_t pId) {
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    TCLDevolucao d;
    CarregarEntidade(c, d, "DevolucaoPassagem.Id = :Id", pId);
    // This empty item only gives GerarSelect a class to derive the column list from; no row is
    // ever loaded into it.
    TCLDevolucaoPassagemItem modelo;
    platform::Query itens(&c);
    itens.SetSQL(orm::TGenericDao::GerarSelect(modelo, "DevolucaoPassagemItem.DevolucaoPassagem_Id = :Id ORDER BY Id DESC"));
    itens.ParamByName("Id").SetAsInteger(pId);
    itens.Open();
    for (; !itens.Eof(); itens.Next()) {
        // Each row gets an object of its own, since the list keeps shared pointers: reusing one
        // object would leave every entry showing the last row read.
        auto item = std::make_shared<TCLDevolucaoPassagemItem>();
        orm::TGenericDao::SetarDados(*item, itens);
        // Fills the ticket object the item already points to, so Passagem has to be non-null as
        // soon as the item is constructed.
        CarregarEntidade(c, *item->Passagem, "DaROD.MSGPA50.Id = :Id", item->MSGPA50_Id);
        const TCLDevolucaoPassagem& p = *item->Passagem;
        // The fine is worked out on each load and only when the header asks for one; otherwise it
        // is zero. With a fare of 100, intermediation of 5, a service fee of 10 and a discount of
        // 15, CalcularMulta receives 100.
        item->Multa = d.CobrarMulta == 1
                          ? CalcularMulta(p.Tarifa + p.IntermediacaoValor + p.TaxaServicoValor - p.TotalDesconto)
                          : Currency();
        d.DevolucaoPassagemItem.push_back(std::move(item));
    }
    // A request may have several rows here, and the highest id wins. Without a row the nested
    // object keeps its defaults, so a caller has to look at its contents, not at the pointer, to
    // tell whether there was a reversal. The balance below follows the same pattern.
    CarregarEntidade(c, *d.DevolucaoPassagemCancel,
                     "DevolucaoPassagemCancel.DevolucaoPassagem_Id = :Id ORDER BY ID DESC LIMIT 1", pId);
    CarregarEntidade(c, *d.DevolucaoPassagemSaldo,
                     "DevolucaoPassagemSaldo.DevolucaoPassagem_Id = :Id ORDER BY ID DESC LIMIT 1", pId);
    return d;
}

// The flag alone is not enough: a request marked as confirmed but still without a number answers
// false. An unknown id answers false as well.
bool TSMDevolucao::DevolucaoConfirmada(int32_t pDevolucao_Id) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    q.SetSQL("SELECT 1 FROM DevolucaoPassagem WHERE Id = :Id AND Confirmada = 1 AND Numero IS NOT NULL");
    q.ParamByName("Id").SetAsInteger(pDevolucao_Id);
    q.Open();
    return !q.Eof();
}

// Finds the refund that currently holds a ticket, given the ticket's printed key. Only confirmed
// requests without a reversal row count, and the lowest request id wins if several match. An empty
// string means either that no such refund exists or that it has no number.
std::string TSMDevolucao::DevolucaoNumero(const std::string& pEmpresa, const std::string& pModelo,
                                          const std::string& pSerie, const std::string& pBilhete) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlLeitura());
    q.SetSQL("SELECT D.Numero FROM DevolucaoPassagem AS D JOIN DevolucaoPassagemItem AS I ON I.DevolucaoPassagem_Id = "
             "D.Id JOIN DaROD.MSGPA50 AS P ON P.Id = I.MSGPA50_Id WHERE D.Confirmada = 1 AND P.Codigo = LPAD(:Empresa, "
             "5, '0') AND P.Modelo = LPAD(:Modelo, 10, ' ') AND P.Serie = LPAD(:Serie, 5, ' ') AND P.Bilhete = "
             "LPAD(:Bilhete, 10, '0') AND NOT EXISTS(SELECT 1 FROM DevolucaoPassagemCancel AS X WHERE "
             "X.DevolucaoPassagem_Id = D.Id) ORDER BY D.Id LIMIT 1");
    // The key parts are bound as typed and padded in the SQL to the stored widths: company "12" is
    // compared as "00012", while model and series are filled with spaces on the left. LPAD also
    // cuts a longer value down to the width, so an overlong part is compared by its first
    // characters only.
    q.ParamByName("Empresa").SetAsString(pEmpresa);
    q.ParamByName("Modelo").SetAsString(pModelo);
    q.ParamByName("Serie").SetAsString(pSerie);
    q.ParamByName("Bilhete").SetAsString(pBilhete);
    q.Open();
    return q.Eof() || q.Fields(0).IsNull() ? std::string() : q.Fields(0).AsString();
}

// An unknown request and one with no protocol recorded both give an empty string, so callers
// cannot tell the two apart from the answer.
std::string TSMDevolucao::ProtocoloDevolucao(int32_t pDevolucao_Id) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlLeitura());
    q.SetSQL("SELECT Protocolo FROM DevolucaoPassagem WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(pDevolucao_Id);
    q.Open();
    return q.Eof() || q.Fields(0).IsNull() ? std::string() : q.Fields(0).AsString();
}

// Doubles as a check that the type may be used: a type whose Agencia flag is not 1 is refused with
// the same message as one that does not exist.
std::string TSMDevolucao::TipoDeDevolucao(int32_t pTipo_Id) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    q.SetSQL("SELECT Descricao FROM DevolucaoPassagemTipo WHERE Id = :Id AND Agencia = 1");
    q.ParamByName("Id").SetAsInteger(pTipo_Id);
    q.Open();
    if (q.Eof()) throw platform::Exception("Tipo de devolução não disponível.");
    return q.Fields(0).AsString();
}

// Saves the header and writes back into the caller's object: after the call Confirmada and Numero
// hold what the database had, or 0 and empty for a new request, whatever the caller sent.
void TSMDevolucao::Execute(TCLDevolucao& pDevolucao) {
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    // Two agencies are checked, the one about to be written and, for an existing request, the one
    // already stored. Checking only the first would let a caller take over another agency's
    // request by sending its own agency id along with that request's id.
    VerificarPrincipalSeccionamento(pDevolucao.Seccionamento_Id_AgenciaEmitente);
    if (pDevolucao.Id != 0) VerificarDevolucaoDoPrincipal(c, pDevolucao.Id);
    try {
        // The row and its history rows go together or not at all.
        platform::RetryTransaction(c, "Gravação de devolução", [&](platform::Connection& cx) {
            // Confirming and numbering belong to the confirmation, which checks the tickets
            // and their money: a saved header keeps what the database holds.
            if (pDevolucao.Id == 0) {
                // A new request has no stored state to keep, so it starts unconfirmed and without
                // a number even if the caller filled those fields in.
                pDevolucao.Confirmada = 0;
                pDevolucao.Numero.clear();
            } else {
                platform::Query q(&cx);
                // The locked read and the save share one transaction. Without the lock, a
                // confirmation committed between the two would be overwritten by the older flag
                // and number held in the object.
                q.SetSQL("SELECT IF(Confirmada, 1, 0), Numero FROM DevolucaoPassagem WHERE Id = :Id FOR UPDATE");
                q.ParamByName("Id").SetAsInteger(pDevolucao.Id);
                q.Open();
                if (q.Eof()) throw platform::Exception("Devolução não encontrada.");
                pDevolucao.Confirmada = q.Fields(0).AsInteger();
                pDevolucao.Numero = q.Fields(1).IsNull() ? std::string() : q.Fields(1).AsString();
            }
            platform::escritas::Verificado(platform::rpc::rule::State);
            orm::TGenericDao::Salvar(pDevolucao, cx);
        });
    } catch (const std::exception& e) {
        // A lock conflict leaves with its original type, so that code further up can still
        // recognise it with IsLockConflict. Any other error is turned into a platform exception
        // that carries only the message text.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception(platform::MessageOf(e));
    }
}

// Answers true when the ticket was an item of the request and its row is gone, and false when
// there was no such item. A confirmed, reversed or unknown request raises instead.
bool TSMDevolucao::ExcluirItemDevolucao(int32_t pDevolucao_Id, int32_t pMSGPA50_Id) {
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    VerificarDevolucaoDoPrincipal(c, pDevolucao_Id);
    return platform::RetryTransaction(c, "Exclusão de item da devolução", [&](platform::Connection& cx) {
        // Called for its lock and its refusals; the boarding fee answer has no use here. It has to
        // come before the DELETE and in the same transaction, or the request could be confirmed
        // with the item while the item is being removed.
        TravarDevolucaoEmAberto(cx, pDevolucao_Id);
        platform::Query q(&cx);
        q.SetSQL("DELETE FROM DevolucaoPassagemItem WHERE DevolucaoPassagem_Id = :Devolucao_Id   AND MSGPA50_Id = "
                 ":Passagem_Id LIMIT 1");
        q.ParamByName("Devolucao_Id").SetAsInteger(pDevolucao_Id);
        q.ParamByName("Passagem_Id").SetAsInteger(pMSGPA50_Id);
        q.ExecSQL();
        return q.RowsAffected() == 1;
    });
}

// A request's agency and cash date decide whose books its money falls in: back-office
// corrections, under the permission the support module's corrections need, and still of
// the caller's own agency's requests.
bool TSMDevolucao::AlterarAgenciaEmitente(int32_t pDevolucao_Id, int32_t pAgencia_Id) {
    ExigirAdministradorDeUsuarios();
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    // Both ends of the move are checked: the agency that owns the request now and the one that is
    // to receive it. A caller bound to one principal can therefore neither pull a request in from
    // outside nor push one out.
    VerificarDevolucaoDoPrincipal(c, pDevolucao_Id);
    VerificarPrincipalSeccionamento(pAgencia_Id);
    platform::Query q(&c);
    q.SetSQL("UPDATE DevolucaoPassagem SET Seccionamento_Id_AgenciaEmitente = :Seccionamento WHERE Id = :Devolucao");
    q.ParamByName("Seccionamento").SetAsInteger(pAgencia_Id);
    q.ParamByName("Devolucao").SetAsInteger(pDevolucao_Id);
    q.ExecSQL();
    return q.RowsAffected() == 1;
}

bool TSMDevolucao::AlterarDataCaixa(int32_t pDevolucao_Id, platform::TDateTime pDataCaixa) {
    ExigirAdministradorDeUsuarios();
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    VerificarDevolucaoDoPrincipal(c, pDevolucao_Id);
    platform::Query q(&c);
    q.SetSQL("UPDATE DevolucaoPassagem SET DataCaixa = :DataCaixa WHERE Id = :Id");
    // A zero date means that the request has no cash date and is stored as NULL. The type is
    // passed to Clear because a NULL carries none of its own.
    if (pDataCaixa.Value == 0) q.ParamByName("DataCaixa").Clear(platform::FieldType::DateTime);
    else q.ParamByName("DataCaixa").SetAsDateTime(pDataCaixa);
    q.ParamByName("Id").SetAsInteger(pDevolucao_Id);
    q.ExecSQL();
    return true;
}

// Pays out the client's balance once. It answers false when the request has no balance row, and
// raises when the balance is already tied to a cash or already paid. The cash entry and the
// payment mark are written in one transaction, so a failure in either leaves neither.
bool TSMDevolucao::DevolverSaldoCliente(int32_t pDevolucao_Id, TSessao& Sessao) {
    VerificarPrincipalSessao(Sessao);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    VerificarDevolucaoDoPrincipal(c, pDevolucao_Id);
    // The balance row is locked before it is judged: two clients paying it at once pay it
    // once, the second is told it was paid.
    return platform::RetryTransaction(c, "Pagamento de saldo de devolução", [&](platform::Connection& cx) {
        platform::Query q(&cx);
        q.SetSQL("SELECT Id, DataCaixa, DataDevolucao, IFNULL(Valor, 0) FROM DevolucaoPassagemSaldo WHERE "
                 "DevolucaoPassagem_Id = :Id ORDER BY Id FOR UPDATE");
        q.ParamByName("Id").SetAsInteger(pDevolucao_Id);
        q.Open();
        if (q.Eof()) return false;
        // A filled DataCaixa and a filled DataDevolucao are separate reasons to refuse, each with
        // its own message. Both columns must be NULL before any money moves.
        if (!q.Fields(1).IsNull()) throw platform::Exception("Este registro já está vinculado ao caixa.");
        if (!q.Fields(2).IsNull()) throw platform::Exception("Este pagamento já foi registrado.");
        platform::escritas::Verificado(platform::rpc::rule::State);
        // Copied into a local now because the same query object is given the UPDATE text further
        // down, after which its result row can no longer be read.
        const Currency saldo = q.Fields(3).AsCurrency();
        // The balance leaves the paying agent's cash.
        movimentosvenda::LancarSaidaDeDevolucaoNoCaixa(cx, Sessao.Seccionamento_Codigo, Sessao.Seccionamento_Id,
                                                       Sessao.Usuario_Id, pDevolucao_Id, saldo);
        q.SetSQL("UPDATE DevolucaoPassagemSaldo SET DataDevolucao = CURRENT_DATE, Seccionamento_Id_Devolveu = "
                 ":Agencia, Usuario_Id_Devolveu = :Usuario WHERE DevolucaoPassagem_Id = :Id AND DataDevolucao IS NULL");
        // The agent and agency recorded as payers come from the session, the same pair whose cash
        // was charged just above, so the balance row and the cash entry agree.
        q.ParamByName("Agencia").SetAsInteger(Sessao.Seccionamento_Id);
        q.ParamByName("Usuario").SetAsInteger(Sessao.Usuario_Id);
        q.ParamByName("Id").SetAsInteger(pDevolucao_Id);
        q.ExecSQL();
        return q.RowsAffected() > 0;
    });
}

// Undoes a confirmed refund in a fixed order: lock the header, refuse whatever cannot be undone,
// reactivate the tickets, bring the cash back, and last record the reversal. Every refusal comes
// before the first write, except those ReativarPassagem or the cash calls raise, which roll the
// transaction back.
bool TSMDevolucao::EstornarDevolucao(int32_t pDevolucao_Id, int32_t pNumero, const std::string& pObs,
                                     TSessao& Sessao) {
    VerificarPrincipalSessao(Sessao);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    VerificarDevolucaoDoPrincipal(c, pDevolucao_Id);
    // Built once, before the transaction, so every ticket gets the same text and time even if the
    // work is run again. pNumero appears only in this text; the request itself is found by
    // pDevolucao_Id.
    const std::string historico =
        "Operação.....: Estorno da devolução de passagem ( " + std::to_string(pNumero) + " )\r\n" +
        "Servidor DS..: " + std::to_string(ContextoDe(*this).ServidorDS()) + "\r\n" + "Data e hora..: " +
        platform::DateTimeToStr(ContextoDe(*this).GetDataHoraServidor()) + " ( Servidor ) \r\n" +
        "Seccionamento: " + Sessao.Seccionamento_Codigo + " - " + Sessao.Seccionamento_Nome + "\r\n" +
        "Usuário......: " + Sessao.Funcionario_CodigoSAT + " - " + Sessao.Funcionario_NomeUsual + "\r\n";
    // The tickets take their seats back under the seat guard, whose check must read what
    // the guard's last holder committed: every round reads committed rows.
    return vendastransacao::EmTransacaoLeituraConfirmada(c, "Estorno de devolução", [&](platform::Connection& cx) {
        platform::Query q(&cx);
        // The header and the tickets locked first: two clients reversing one refund at once
        // reverse it once, and an SCD payment of it waits for the reversal (or it for the payment).
        q.SetSQL("SELECT IF(Confirmada, 1, 0) FROM DevolucaoPassagem WHERE Id = :Id FOR UPDATE");
        q.ParamByName("Id").SetAsInteger(pDevolucao_Id);
        q.Open();
        if (q.Eof()) throw platform::Exception("Devolução não encontrada.");
        // Kept in a local because the query object is reused for the reversal check before the
        // flag is judged. A request that is already reversed is thus reported as such first.
        const bool confirmada = q.Fields(0).AsInteger() == 1;
        q.SetSQL("SELECT 1 FROM DevolucaoPassagemCancel WHERE DevolucaoPassagem_Id = :Id LIMIT 1");
        // Looked up only after the header lock is held. A second client waiting on that lock reads
        // the row the first one committed and stops here, instead of reactivating the tickets and
        // returning the money again.
        q.ParamByName("Id").SetAsInteger(pDevolucao_Id);
        q.Open();
        if (!q.Eof()) throw platform::Exception("Devolução já estornada.");
        // A request never confirmed gave nothing back: there is nothing to reverse, and its
        // tickets may stand refunded by another refund.
        if (!confirmada) throw platform::Exception("Devolução não confirmada não pode ser estornada.");
        platform::escritas::Verificado(platform::rpc::rule::State);
        // An SCD document paid at an agency is money no cash entry of this reversal takes back.
        q.SetSQL("SELECT 1 FROM DevolucaoPassagemBaixaSCD AS B JOIN DevolucaoPassagemItem AS I ON I.Id = "
                 "B.DevolucaoPassagemItem_Id WHERE I.DevolucaoPassagem_Id = :Id LIMIT 1");
        // The payment is recorded per item, not per request, so the join through the items makes
        // one paid document among several enough to refuse the whole reversal.
        q.ParamByName("Id").SetAsInteger(pDevolucao_Id);
        q.Open();
        if (!q.Eof()) throw platform::Exception("Devolução com documento SCD já pago não pode ser estornada.");
        // Nor is money sent to a credit card, back as cashback or credited to the wallet: once the
        // reversal frees the sale's payments, a new refund would give it back a second time.
        q.SetSQL("SELECT EXISTS(SELECT 1 FROM VendaPagamentoReembolso AS R JOIN VendaPagamento AS VP ON VP.Id = "
                 "R.VendaPagamento_Id WHERE R.DevolucaoPassagem_Id = :Id AND R.Valor > 0 AND (VP.Tipo = 'Cartão de "
                 "crédito' OR EXISTS(SELECT 1 FROM CarteiraDigitalItemVendaPagamento AS CP JOIN CarteiraDigitalItem AS "
                 "CI ON CI.Id = CP.CarteiraDigitalItem_Id WHERE CP.VendaPagamento_Id = VP.Id AND CI.Tipo = 'Cashback'))) "
                 "OR EXISTS(SELECT 1 FROM CarteiraDigitalItem AS W WHERE W.Referencia_Id = :Id AND W.Tipo = "
                 "'Devolução')");
        q.ParamByName("Id").SetAsInteger(pDevolucao_Id);
        q.Open();
        // The statement selects one OR of EXISTS tests and so always returns exactly one row,
        // which is why there is no Eof check. The value is 1 as soon as either test finds
        // something.
        if (q.Fields(0).AsInteger() == 1)
            throw platform::Exception(
                "Devolução restituída em cartão de crédito, cashback ou carteira digital não pode ser estornada.");
        // Takes each ticket of the request together with the first ticket linked to it, or 0 when
        // there is none. FOR UPDATE keeps the selected tickets from being changed by others until
        // the reversal commits.
        q.SetSQL("SELECT P.Id, IFNULL((SELECT V.Passagem_Id_Vinculada FROM PassagemVinculo AS V WHERE "
                 "V.Passagem_Id_Principal = P.Id ORDER BY V.Id LIMIT 1), 0) AS Vinculada FROM DevolucaoPassagemItem AS I "
                 "JOIN DaROD.MSGPA50 AS P ON P.Id = I.MSGPA50_Id WHERE I.DevolucaoPassagem_Id = :Id ORDER BY I.Id "
                 "FOR UPDATE");
        q.ParamByName("Id").SetAsInteger(pDevolucao_Id);
        q.Open();
        // The pairs are gathered before any ticket is touched, so the result set is read to its
        // end before the reactivation calls start using the same connection.
        std::vector<std::pair<int32_t, int32_t>> passagens;  // (ticket, the ticket it goes back with)
        for (; !q.Eof(); q.Next()) {
            const int32_t p = q.Fields(0).AsInteger(), v = q.Fields(1).AsInteger();
            // The principal goes in ahead of its linked ticket and is reactivated first. Ticket 10
            // with linked ticket 25 gives (10, 0) and then (25, 10); ticket 11 with no link gives
            // only (11, 0).
            passagens.emplace_back(p, 0);
            if (v > 0) passagens.emplace_back(v, p);
        }
        for (const auto& [p, junto] : passagens) {
            // Refused when its seat was sold or reserved while it stood refunded; a linked
            // ticket on its principal's seat does not count the principal against it.
            vendasoperador::ReativarPassagem(&cx, p, junto);
            // Linked tickets get the history entry too, although they need not be items of the
            // request. The entry is written on the transaction's connection, so it disappears with
            // a rollback.
            dadosreferencia::GravarHistoricoPassagem(p, historico, &cx);
        }
        // What the refund took out of a cash comes back into the reversing agent's open cash:
        // the refund's exits less what earlier entries brought back.
        q.SetSQL("SELECT IFNULL(SUM(IFNULL(ValorSaida, 0) - IFNULL(ValorEntrada, 0)), 0) FROM MovimentoFinanceiroItem "
                 "WHERE DocumentoFinanceiro_Id = 3 AND DocumentoFinanceiro_Documento_Id = :Id");
        q.ParamByName("Id").SetAsInteger(pDevolucao_Id);
        q.Open();
        // Exits of 80 with an earlier entry of 30 leave 50 to bring back. With no cash movement at
        // all the IFNULL makes it zero.
        const Currency saiu = q.Fields(0).AsCurrency();
        // The agent's open cash is looked up only when there is money to return, so a refund that
        // took nothing from a cash is reversed without that lookup. A negative net amount writes
        // no entry either.
        if (saiu > Currency())
            movimentosvenda::GravarEstornoDevolucaoFinanceiro(
                cx, movimentosvenda::MovimentoFinanceiroEmAberto_Id(cx, Sessao.Seccionamento_Id, Sessao.Usuario_Id),
                pDevolucao_Id, saiu);
        platform::Query u(&cx);
        // This row is what marks the request as reversed: TravarDevolucaoEmAberto, DevolucaoNumero
        // and the check near the top of this method all test for its existence. It is written in
        // the same transaction as the tickets and the cash, so the mark never stands without them.
        u.SetSQL("INSERT INTO DevolucaoPassagemCancel(DevolucaoPassagem_Id, Usuario_Id, DataRegistro, HoraRegistro, Obs) "
                 "VALUES(:DevolucaoPassagem_Id, :Usuario_Id, CURRENT_DATE, CURRENT_TIME, :Obs)");
        u.ParamByName("DevolucaoPassagem_Id").SetAsInteger(pDevolucao_Id);
        u.ParamByName("Usuario_Id").SetAsInteger(Sessao.Usuario_Id);
        u.ParamByName("Obs").SetAsString(pObs);
        u.ExecSQL();
        return true;
    });
}

// Returns the ticket's key only if the ticket is the principal in a link of type 11. For any other
// ticket the result is empty, so the answer serves as a test and as the data at once.
platform::Variant TSMDevolucao::CarregarSeguroViagemCrianca(int32_t pId) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    q.SetSQL("SELECT P.Id, P.Codigo, P.Modelo, P.Serie, P.Bilhete FROM DaROD.MSGPA50 AS P WHERE P.Id = :Id AND "
             "EXISTS(SELECT 1 FROM PassagemVinculo AS V WHERE V.Passagem_Id_Principal = P.Id AND V.Tipo = 11)");
    q.ParamByName("Id").SetAsInteger(pId);
    return ContextoDe(*this).ResultOleVariantQuery(q);
}

namespace dv_registros {

// The header listing of requests; the caller appends its WHERE.
constexpr const char* kListagem =
    "SELECT DevolucaoPassagem.Id AS DevolucaoPassagem_Id, DevolucaoPassagem.Numero AS DevolucaoPassagem_Numero, "
    "DevolucaoPassagem.DataRegistro AS DevolucaoPassagem_DataRegistro, "
    "DevolucaoPassagem.HoraRegistro AS DevolucaoPassagem_HoraRegistro, "
    "CONCAT(Agencia.Codigo, ' - ', Agencia.Nome) AS DevolucaoPassagem_Agencia, "
    "CONCAT(Agente.Id, ' - ', Agente.Nome) AS DevolucaoPassagem_Agente, "
    "CONCAT(Cliente.Id, ' - ', Cliente.Nome) AS DevolucaoPassagem_Cliente, "
    "DevolucaoPassagem.Situacao AS DevolucaoPassagem_Situacao, "
    "CONCAT(Tipo.Id, ' - ', Tipo.Descricao) AS DevolucaoPassagem_Tipo, "
    "IFNULL(DevolucaoPassagem.ValorMulta, 0) AS DevolucaoPassagem_ValorMulta, "
    "IFNULL(DevolucaoPassagem.ValorRestituirViaAgencia, 0) AS DevolucaoPassagem_ValorViaAgencia, "
    "IFNULL(DevolucaoPassagem.ValorRestituirViaFatura, 0) AS DevolucaoPassagem_ValorViaFatura, "
    "DevolucaoPassagem.Obs AS DevolucaoPassagem_Obs, DevolucaoPassagem.CobrarMulta AS DevolucaoPassagem_CobrarMulta, "
    "DevolucaoPassagem.DevolverTaxaEmb AS DevolucaoPassagem_DevolverTaxaEmbarque, "
    "DevolucaoPassagem.Confirmada AS DevolucaoPassagem_Confirmada, "
    "DevolucaoPassagem.Automatica AS DevolucaoPassagem_Automatica, "
    "DevolucaoPassagem.DataCaixa AS DevolucaoPassagem_DataCaixa "
    "FROM DevolucaoPassagem JOIN DevolucaoPassagemTipo AS Tipo ON Tipo.Id = DevolucaoPassagem.DevolucaoPassagemTipo_Id "
    "LEFT JOIN Pessoa AS Cliente ON Cliente.Id = DevolucaoPassagem.Pessoa_Id_Cliente "
    "LEFT JOIN Pessoa AS Agente ON Agente.Id = DevolucaoPassagem.Pessoa_Id_AgenteEmitente "
    "LEFT JOIN Seccionamento AS Agencia ON Agencia.Id = DevolucaoPassagem.Seccionamento_Id_AgenciaEmitente ";

}  // namespace dv_registros

platform::Variant TSMDevolucao::CarregarDevolucaoPassagemPorId(int32_t pId) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    // The listing text ends with a space so that the WHERE can be appended directly. Its join to
    // the type is an inner one, so a request without a matching type is not listed, whereas a
    // missing client, agent or agency only leaves that column NULL.
    q.SetSQL(std::string(kListagem) + "WHERE DevolucaoPassagem.Id = :Id");
    q.ParamByName("Id").SetAsInteger(pId);
    return ContextoDe(*this).ResultOleVariantQuery(q);
}

platform::Variant TSMDevolucao::CarregarDevolucaoPassagemV2(TDevolucaoPassagemV2& pDevolucaoPassagemV2) {
    const TDevolucaoPassagemV2& f = pDevolucaoPassagemV2;
    // The base condition keeps only requests that give something back through agency, invoice or
    // cashback together. With 0, NULL and 25 the sum is 25 and the request is listed; with all
    // three empty it is left out whatever the other filters say. Each filter below narrows this
    // further with AND.
    std::string sql = std::string(kListagem) +
                      "WHERE IFNULL(DevolucaoPassagem.ValorRestituirViaAgencia, 0) + "
                      "IFNULL(DevolucaoPassagem.ValorRestituirViaFatura, 0) + IFNULL(DevolucaoPassagem.ValorCashback, 0) "
                      "> 0 ";
    // A missing date leaves that side open.
    auto data = [](const std::string& t) -> std::string {
        // Converts the screen's date text to year-month-day order, the form in which the database
        // compares dates. Blank text, spaces included, becomes an empty string, which the code
        // below reads as no limit.
        return platform::Trim(t).empty() ? std::string() : platform::FormatDateTime("yyyy-mm-dd", platform::StrToDate(t));
    };
    // Both limits are inclusive, so the same date on both sides lists that single day.
    const std::string inicio = data(f.DataRegistro_Inicial), fim = data(f.DataRegistro_Final);
    if (!inicio.empty()) sql += "AND DevolucaoPassagem.DataRegistro >= :Inicio ";
    if (!fim.empty()) sql += "AND DevolucaoPassagem.DataRegistro <= :Fim ";
    // Zero or a negative number means no filter, and so does an empty text. Each condition here
    // must match the one guarding its parameter after SetSQL: if they drift apart, a placeholder
    // stays unbound or a value is bound to a name the statement lacks.
    if (f.Numero > 0) sql += "AND DevolucaoPassagem.Numero = :Numero ";
    if (!f.Situacao.empty()) sql += "AND DevolucaoPassagem.Situacao = :Situacao ";
    if (f.AgenciaEmitente_Id > 0) sql += "AND DevolucaoPassagem.Seccionamento_Id_AgenciaEmitente = :Agencia ";
    if (f.AgenteEmitente_Id > 0) sql += "AND DevolucaoPassagem.Pessoa_Id_AgenteEmitente = :Agente ";
    if (f.DevolucaoPassagemTipo_Id > 0) sql += "AND DevolucaoPassagem.DevolucaoPassagemTipo_Id = :Tipo ";
    if (f.PessoaCliente_Id > 0) sql += "AND DevolucaoPassagem.Pessoa_Id_Cliente = :Cliente ";
    // Only the exact text "Sim" selects confirmed requests; any other non-empty text selects
    // unconfirmed ones. The automatic filter below works the same way, and neither needs a
    // parameter because the text itself never enters the SQL.
    if (!f.Confirmado.empty())
        sql += f.Confirmado == "Sim" ? "AND DevolucaoPassagem.Confirmada = 1 " : "AND DevolucaoPassagem.Confirmada = 0 ";
    if (!f.Automatica.empty())
        sql += f.Automatica == "Sim" ? "AND DevolucaoPassagem.Automatica = 1 " : "AND DevolucaoPassagem.Automatica = 0 ";
    sql += "ORDER BY DevolucaoPassagem.Id";
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    q.SetSQL(sql);
    if (!inicio.empty()) q.ParamByName("Inicio").SetAsString(inicio);
    if (!fim.empty()) q.ParamByName("Fim").SetAsString(fim);
    if (f.Numero > 0) q.ParamByName("Numero").SetAsInteger(f.Numero);
    if (!f.Situacao.empty()) q.ParamByName("Situacao").SetAsString(f.Situacao);
    if (f.AgenciaEmitente_Id > 0) q.ParamByName("Agencia").SetAsInteger(f.AgenciaEmitente_Id);
    if (f.AgenteEmitente_Id > 0) q.ParamByName("Agente").SetAsInteger(f.AgenteEmitente_Id);
    if (f.DevolucaoPassagemTipo_Id > 0) q.ParamByName("Tipo").SetAsInteger(f.DevolucaoPassagemTipo_Id);
    if (f.PessoaCliente_Id > 0) q.ParamByName("Cliente").SetAsInteger(f.PessoaCliente_Id);
    return ContextoDe(*this).ResultOleVariantQuery(q);
}

// Inserts or updates the items of a packet whose rows may belong to different requests. Each row
// passes the owner check, the lock with its state check and the ticket's limit before it is
// written, and a failure in any row undoes the earlier ones.
bool TSMDevolucao::ExecuteItens(const Variant& pDados) {
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    platform::MemTable d;
    platform::DataPacket::FromVariant(pDados)->LoadIntoMemTable(d);
    // All rows or none: a failing row leaves no half-saved request.
    return platform::RetryTransaction(c, "Itens da devolução", [&](platform::Connection& cx) {
        // Set inside the transaction body, as are the limits and the return to the first row, so
        // that a repeated run starts afresh. An empty packet leaves it false.
        bool um = false;
        // One rule per request: its own items are no other refund of their tickets.
        std::map<int32_t, limitedevolucao::TLimiteDevolucao> limites;
        for (d.First(); !d.Eof(); d.Next()) {
            // Read from every row and checked every time, since nothing guarantees that the packet
            // holds a single request. Locking a request again within the same transaction does not
            // block.
            const int32_t devolucao = d.FieldByName("DevolucaoPassagem_Id").AsInteger();
            VerificarDevolucaoDoPrincipal(cx, devolucao);
            const bool devolverTaxa = TravarDevolucaoEmAberto(cx, devolucao);
            // Reads a money column and treats NULL as zero, so an amount left blank counts as
            // nothing in the limit check.
            auto moeda = [&](const char* f) {
                const auto& x = d.FieldByName(f);
                return x.IsNull() ? Currency() : x.AsCurrency();
            };
            // The limit object is built on a request's first row and reused for its later ones:
            // rows for requests 7, 7 and 9 create two objects. The check comes before the write,
            // so a refused amount never reaches the table.
            limites.try_emplace(devolucao, cx, devolucao)
                .first->second.Verificar(d.FieldByName("MSGPA50_Id").AsInteger(),
                                         {moeda("ValorDinheiro"), moeda("ValorCredito"), Currency()}, devolverTaxa);
            platform::Query q(&cx);
            // A NULL id and a zero id both mean a new item and lead to the INSERT.
            const int32_t id = d.FieldByName("Id").IsNull() ? 0 : d.FieldByName("Id").AsInteger();
            // The UPDATE matches on the request as well as on the item id. Ownership and state
            // were checked for the request named in the row, so an id that belongs to another
            // request changes nothing.
            if (id != 0)
                q.SetSQL("UPDATE DevolucaoPassagemItem SET MSGPA50_Id = :MSGPA50_Id,  Comissao = :Comissao,  Credito = "
                         ":Credito,  DiferencaTrecho = :DiferencaTrecho,  eForaDoPrazo = :eForaDoPrazo,  ValorDinheiro = "
                         ":ValorDinheiro,  ValorCredito = :ValorCredito  WHERE Id = :Id AND DevolucaoPassagem_Id = "
                         ":DevolucaoPassagem_Id");
            else
                q.SetSQL("INSERT INTO DevolucaoPassagemItem (DevolucaoPassagem_Id, MSGPA50_Id, Comissao, Credito, "
                         "DiferencaTrecho, eForaDoPrazo, ValorDinheiro, ValorCredito) VALUES (:DevolucaoPassagem_Id, "
                         ":MSGPA50_Id, :Comissao, :Credito, :DiferencaTrecho, :eForaDoPrazo, :ValorDinheiro, :ValorCredito)");
            if (id != 0) q.ParamByName("Id").SetAsInteger(id);
            q.ParamByName("DevolucaoPassagem_Id").SetAsInteger(devolucao);
            q.ParamByName("MSGPA50_Id").SetAsInteger(d.FieldByName("MSGPA50_Id").AsInteger());
            // The column names double as parameter names, so both statements must keep
            // placeholders spelled exactly like these. NULL amounts are stored as 0.
            for (const char* m : {"Comissao", "Credito", "DiferencaTrecho", "ValorDinheiro", "ValorCredito"}) {
                const auto& f = d.FieldByName(m);
                q.ParamByName(m).SetAsFloat(f.IsNull() ? 0.0 : f.AsCurrency().ToDouble());
            }
            const auto& fora = d.FieldByName("eForaDoPrazo");
            // NULL and false are both stored as 0, so the column always receives a definite value.
            q.ParamByName("eForaDoPrazo").SetAsInteger(!fora.IsNull() && fora.AsBoolean() ? 1 : 0);
            q.ExecSQL();
            // Overwritten on each pass, so the method's answer speaks for the last row written and
            // not for the packet as a whole; failures in earlier rows show up as exceptions.
            um = q.RowsAffected() == 1;
        }
        return um;
    });
}
