// uLimitePagamento: see the header.
#include "sales/recording/uLimitePagamento.h"

#include <string>

#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/rpc/Module.h"
#include "sales/recording/uMovimentosVenda.h"

namespace limitepagamento {

namespace {

std::string LimiteDinheiro(platform::Currency v) { return "R$ " + platform::FormatCurr("#,##0.00", v); }

}  // namespace

// The tickets of the sale over the three item tables; a voucher issued beside a ticket of
// the same sale (link kind 10) stands for that ticket, which carries the money (the closing's
// discount reaches it through the voucher), so the pair counts once, as the ticket.
const std::string& SqlValorDevidoVenda() {
    static const std::string itens =
        "(SELECT MSGPA50_Id FROM VendaItemBPe WHERE Venda_Id = :Id UNION SELECT MSGPA50_Id FROM VendaItem WHERE "
        "Venda_Id = :Id UNION SELECT MSGPA50_Id FROM VendaItemECF WHERE Venda_Id = :Id)";
    static const std::string sql =
        std::string("SELECT COALESCE((SELECT SUM(") + movimentosvenda::kValorPagoPassagem +
        ") FROM DaROD.MSGPA50 AS P JOIN " + itens + " AS I ON I.MSGPA50_Id = P.Id WHERE IFNULL(P.SitBilh, '') NOT IN "
        "('C', 'D') AND NOT EXISTS (SELECT 1 FROM PassagemVinculo AS X JOIN " + itens + " AS T ON T.MSGPA50_Id = "
        "X.Passagem_Id_Vinculada WHERE X.Tipo = 10 AND X.Passagem_Id_Principal = P.Id)), 0) + "
        "COALESCE((SELECT SUM(Valor) FROM VendaPagamentoAcrescimo WHERE Venda_Id = :Id), 0) + "
        "COALESCE((SELECT SUM(Valor) FROM VendaRemarcacao WHERE Venda_Id = :Id), 0) + "
        "COALESCE((SELECT SUM(ValorRecebido) FROM VendaSubstituicao WHERE Venda_Id = :Id), 0)";
    return sql;
}

platform::Currency ValorDevido(platform::Connection& c, int32_t Venda_Id) {
    platform::Query q(&c);
    q.SetSQL(SqlValorDevidoVenda());
    q.ParamByName("Id").SetAsInteger(Venda_Id);
    q.Open();
    return q.Fields(0).IsNull() ? platform::Currency() : q.Fields(0).AsCurrency();
}

platform::Currency ValorPago(platform::Connection& c, int32_t Venda_Id) {
    platform::Query q(&c);
    q.SetSQL("SELECT COALESCE(SUM(G.Valor), 0) FROM VendaPagamento AS G WHERE G.Venda_Id = :Id AND NOT EXISTS "
             "(SELECT 1 FROM VendaPagamentoSituacao AS S WHERE S.VendaPagamento_Id = G.Id AND S.Situacao = "
             "'Cancelado')");
    q.ParamByName("Id").SetAsInteger(Venda_Id);
    q.Open();
    return q.Fields(0).AsCurrency();
}

platform::Currency ValorEmAberto(platform::Connection& c, int32_t Venda_Id) {
    platform::escritas::Verificado(platform::rpc::rule::State);
    const platform::Currency aberto = ValorDevido(c, Venda_Id) - ValorPago(c, Venda_Id);
    return aberto < platform::Currency() ? platform::Currency() : aberto;
}

TParcela Limitar(platform::Connection& c, int32_t Venda_Id, platform::Currency valor, bool dinheiro) {
    {
        // Two writers of one sale run one after the other: the second sees the first's payment.
        platform::Query q(&c);
        q.SetSQL("SELECT Id FROM Venda WHERE Id = :Id FOR UPDATE");
        q.ParamByName("Id").SetAsInteger(Venda_Id);
        q.Open();
        if (q.Eof()) throw platform::Exception("Venda não encontrada: " + std::to_string(Venda_Id));
    }
    const platform::Currency aberto = ValorEmAberto(c, Venda_Id);
    if (valor <= aberto) return {valor, platform::Currency()};
    // Cash beyond what is owed is change; with nothing owed there is nothing to pay.
    if (dinheiro && aberto > platform::Currency()) return {aberto, valor - aberto};
    throw platform::Exception(std::string(kMsgExcede) + " Pagamento de " + LimiteDinheiro(valor) + " na venda " +
                              std::to_string(Venda_Id) + ", que tem " + LimiteDinheiro(aberto) + " em aberto.");
}

}  // namespace limitepagamento
