// uSMPagamentoConfirmacao: closing a paid sale (ConfirmarVendaPagamento_Id,
// ConfirmarPagamento and ConfirmarVenda are one routine) and the rounding residue. See
// the header.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "host/uConexoesSessao.h"
#include "host/uDonoVenda.h"
#include "host/uParametro.h"
#include "host/uContextoChamada.h"
#include "payments/uSMPagamento.h"
#include "payments/uSMPagamentoComum.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "pricing/uEventoSeccionamento.h"
#include "pricing/uEventoUF.h"
#include "sales/recording/uLimitePagamento.h"
#include "sales/recording/uMovimentosVenda.h"
#include "sales/uVendasTransacao.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

namespace {

using platform::Currency;

// Rounds to two decimals before the value becomes a Currency, which keeps four (raw 200 is 0,02).
// A computed 12,3456 is thus stored as 12,35, so tax amounts reach the database in whole cents.
Currency Centavos(long double v) { return Currency::FromDouble(double(RoundTo(v, -2))); }

// Sets the flag without looking at the sale: the test for a payment link is the caller's. Both
// callers in Confirmar ask VendaLinkDePagamento and run ExigirPagamentoRegistrado first, and a new
// caller has to do the same.
void ConfirmarVendaSeSemLink(platform::Connection& c, int32_t Venda_Id) {
    platform::Query q(&c);
    q.SetSQL("UPDATE Venda SET Confirmada = 1 WHERE Id = :Venda_Id");
    q.ParamByName("Venda_Id").SetAsInteger(Venda_Id);
    q.ExecSQL();
}

// One ticket's share of a surcharge or discount, in the order Proc_VendaRateioDoTotal returned it.
// Ratear relies on that order to pair each share with the fare it locked.
struct TRateio {
    int32_t Passagem_Id = 0;
    Currency Valor;
};

// The change the sale's standing cash rows handed back, newest first: (row, change, paid).
struct TTrocoRegistrado {
    // Troco and Valor are read with NULL as zero, so the loops over these rows can add and compare
    // them directly.
    int32_t Id = 0;
    Currency Troco, Valor;
};
std::vector<TTrocoRegistrado> TrocosDaVenda(platform::Connection& c, int32_t Venda_Id) {
    platform::Query q(&c);
    // FOR UPDATE holds the cash rows until the transaction ends, so the amounts read here are
    // still true when MoverTroco changes them. Rows with a 'Cancelado' situation are left out. The
    // descending id makes both callers use up the latest payment first.
    q.SetSQL("SELECT G.Id, IFNULL(G.Troco, 0) AS Troco, IFNULL(G.Valor, 0) AS Valor FROM VendaPagamento G "
             "WHERE G.Venda_Id = :Venda AND G.Tipo = 'Dinheiro' AND NOT EXISTS (SELECT 1 FROM VendaPagamentoSituacao S "
             "WHERE S.VendaPagamento_Id = G.Id AND S.Situacao = 'Cancelado') ORDER BY G.Id DESC FOR UPDATE");
    q.ParamByName("Venda").SetAsInteger(Venda_Id);
    q.Open();
    std::vector<TTrocoRegistrado> r;
    for (; !q.Eof(); q.Next())
        r.push_back({q.Fields(0).AsInteger(), q.Fields(1).AsCurrency(), q.Fields(2).AsCurrency()});
    return r;
}
// Moves `valor` between what a cash row paid and the change it handed back (a positive
// amount from change to paid).
void MoverTroco(platform::Connection& c, int32_t pagamento, Currency valor) {
    platform::Query q(&c);
    // Valor and Troco move by the same amount in opposite directions, so their sum, the cash
    // handed over, stays the same. A row with 80,00 paid and 20,00 change becomes 85,00 and 15,00
    // for V = 5,00, and 75,00 and 25,00 for V = -5,00. NULLIF stores a change that falls to zero
    // as NULL. The caller must keep V within the side it takes from, as nothing here stops a
    // negative result.
    q.SetSQL("UPDATE VendaPagamento SET Valor = IFNULL(Valor, 0) + :V, Troco = NULLIF(IFNULL(Troco, 0) - :V, 0) "
             "WHERE Id = :Id");
    q.ParamByName("V").SetAsCurrency(valor);
    q.ParamByName("Id").SetAsInteger(pagamento);
    q.ExecSQL();
}

// A surcharge only names money already handed over, never creates it: what the payments
// hold beyond what the sale owes, and then the change its cash rows handed back, which the
// surcharge keeps in the drawer (the change becomes paid).
void CobrirAcrescimo(platform::Connection& c, int32_t Venda_Id, Currency acrescimo) {
    platform::escritas::Verificado(platform::rpc::rule::State);
    // Must run before the surcharge rows are inserted, since it measures what is free against what
    // the sale owed until now. The difference is negative when the sale is underpaid.
    const Currency alem = limitepagamento::ValorPago(c, Venda_Id) - limitepagamento::ValorDevido(c, Venda_Id);
    const std::vector<TTrocoRegistrado> trocos = TrocosDaVenda(c, Venda_Id);
    Currency troco;
    for (const TTrocoRegistrado& t : trocos) troco += t.Troco;
    // A shortfall counts as zero, so livre is then the change alone. With 100,00 paid, 95,00 owed
    // and 20,00 of change, livre is 5,00 + 20,00 = 25,00. A surcharge of exactly 25,00 still
    // passes.
    const Currency livre = (alem < Currency() ? Currency() : alem) + troco;
    if (acrescimo > livre)
        throw platform::Exception("Acréscimo de R$ " + pagamento::Dinheiro(acrescimo) +
                                  " maior que o que os pagamentos da venda têm além das passagens e dos acréscimos "
                                  "anteriores (R$ " + pagamento::Dinheiro(livre) + ").");
    // What is held beyond the debt covers the surcharge first and needs no row changed; only the
    // remainder comes out of the change. In the example above, a surcharge of 12,00 leaves 7,00 to
    // move. The check before guarantees that the change listed in trocos is enough for it.
    Currency falta = acrescimo - (alem < Currency() ? Currency() : alem);
    for (const TTrocoRegistrado& t : trocos) {
        // Also ends the loop at once when falta starts at zero or below, the case in which the
        // excess alone covers the surcharge.
        if (!(falta > Currency())) break;
        const Currency parte = std::min(falta, t.Troco);
        // A row without change gives a part of zero and is skipped without an update.
        if (parte > Currency()) MoverTroco(c, t.Id, parte);
        falta -= parte;
    }
}

// After the closing, what the sale took never exceeds what it owes: a discount that left the
// payments above the sale's value hands the excess back as change of its cash rows; beyond
// them the closing is refused.
void LimitarPagosAoDevido(platform::Connection& c, int32_t Venda_Id) {
    platform::escritas::Verificado(platform::rpc::rule::State);
    // Read after Ratear has lowered the fares, so ValorDevido is compared in its discounted state.
    // Called earlier, it would miss the excess that the discount creates.
    Currency excesso = limitepagamento::ValorPago(c, Venda_Id) - limitepagamento::ValorDevido(c, Venda_Id);
    if (!(excesso > Currency())) return;
    for (const TTrocoRegistrado& t : TrocosDaVenda(c, Venda_Id)) {
        // Capped at what the row paid, so no payment falls below zero. With an excess of 40,00 and
        // cash rows of 30,00 (newest) and 70,00, the first gives 30,00 and the second 10,00.
        const Currency parte = std::min(excesso, t.Valor);
        // The minus sign reverses MoverTroco: the amount leaves Valor and joins Troco.
        if (parte > Currency()) MoverTroco(c, t.Id, -parte);
        excesso -= parte;
        if (!(excesso > Currency())) return;
    }
    // Reached when the cash rows are used up, or there are none, and an excess remains, as with a
    // discount on a sale paid by card. The amount shown is what is left after the cash rows gave
    // theirs, not the first difference.
    throw platform::Exception(std::string(limitepagamento::kMsgExcede) + " Os pagamentos da venda " +
                              std::to_string(Venda_Id) + " passariam do seu valor em R$ " +
                              pagamento::Dinheiro(excesso) + ".");
}

// The stored procedure decides the shares; this only carries them over. Ratear uses it for
// surcharge and discount alike, so both are spread by the same rule.
std::vector<TRateio> RatearTotal(platform::Connection& c, int32_t Venda_Id, Currency valor, bool multiEmpresa,
                                 const std::string& empresa) {
    platform::Query q(&c);
    q.SetSQL("CALL Proc_VendaRateioDoTotal(:Venda_Id, :Valor, :EmpresaCodigo)");
    q.ParamByName("Venda_Id").SetAsInteger(Venda_Id);
    q.ParamByName("Valor").SetAsCurrency(valor);
    // Outside multi-company mode the code goes as a typed NULL and the text in empresa is ignored,
    // even when it is filled.
    if (multiEmpresa) q.ParamByName("EmpresaCodigo").SetAsString(empresa);
    else q.ParamByName("EmpresaCodigo").Clear(platform::FieldType::String);
    q.Open();
    std::vector<TRateio> r;
    for (; !q.Eof(); q.Next())
        r.push_back({q.FieldByName("Passagem_Id").AsInteger(), q.FieldByName("ValorDoRateio").AsCurrency()});
    return r;
}

// The cash-movement entries (kind 1) of the sale's tickets, of every item table, and what
// each ticket is worth now (movimentosvenda::ValorDaEntradaNoCaixa).
std::map<int32_t, std::optional<Currency>> ValoresComEntradaNoCaixa(platform::Connection& c, int32_t Venda_Id) {
    platform::Query q(&c);
    // UNION, unlike UNION ALL, drops duplicates, so a ticket found in two item tables is valued
    // once. The NOT NULL test keeps VendaItem rows that carry no ticket out of the list.
    q.SetSQL("SELECT MSGPA50_Id FROM VendaItemBPe WHERE Venda_Id = :Venda UNION SELECT MSGPA50_Id FROM VendaItem "
             "WHERE Venda_Id = :Venda AND MSGPA50_Id IS NOT NULL UNION SELECT MSGPA50_Id FROM VendaItemECF WHERE "
             "Venda_Id = :Venda");
    q.ParamByName("Venda").SetAsInteger(Venda_Id);
    q.Open();
    std::map<int32_t, std::optional<Currency>> r;
    for (; !q.Eof(); q.Next()) {
        const int32_t passagem = q.Fields(0).AsInteger();
        // Tickets without a cash entry are left out of the map, so MoverEntradasDoCaixa later
        // touches only those that had one when the closing began.
        if (auto valor = movimentosvenda::ValorDaEntradaNoCaixa(c, passagem)) r[passagem] = valor;
    }
    return r;
}

// A discount, surcharge or residue given at the closing changes what the agent took for a
// ticket already in the cash: its entry moves by as much, in the closing's transaction, so
// the movement keeps matching the payments. A closed movement is immutable: the closing
// is refused with its message.
void MoverEntradasDoCaixa(platform::Connection& c, const std::map<int32_t, std::optional<Currency>>& antes) {
    // Hands over the value each ticket had before the closing, from the map built by
    // ValoresComEntradaNoCaixa. It therefore has to run after the last change to a fare.
    for (const auto& [passagem, valor] : antes) movimentosvenda::MoverEntradaNoCaixa(c, passagem, valor);
}

}  // namespace

// True is the only result: a refusal or failure leaves Confirmar as an exception. The same holds
// for the two entry points below.
bool TSMPagamento::ConfirmarVendaPagamento_Id(const TFormaPagamentoPDV& ADados) {
    Confirmar(TModoConfirmacao::Completa, ADados.Venda_Id, ADados.ValorDesconto, ADados.DescontoPercentual,
              ADados.ValorAcrescimo, ADados.MultiEmpresa, ADados.Empresa, ADados.DescontoMsg);
    return true;
}

// Shares out the discount or surcharge and applies the residue, but leaves Venda.Confirmada as it
// is.
bool TSMPagamento::ConfirmarPagamento(int32_t pVenda_Id, Currency pValorDesconto, Currency pDescontoPercentual,
                                      Currency pValorAcrescimo, bool eMultiEmpresa, const std::string& pEmpresaCodigo,
                                      const std::string& pDescontoMsg) {
    Confirmar(TModoConfirmacao::SoPagamento, pVenda_Id, pValorDesconto, pDescontoPercentual, pValorAcrescimo,
              eMultiEmpresa, pEmpresaCodigo, pDescontoMsg);
    return true;
}

bool TSMPagamento::ConfirmarVenda(int32_t pVenda_Id) {
    // The zero amounts and empty texts are placeholders: in SoVenda mode Confirmar does not call
    // Ratear.
    Confirmar(TModoConfirmacao::SoVenda, pVenda_Id, Currency(), Currency(), Currency(), false, std::string(),
              std::string());
    return true;
}

// The order inside the transaction matters: lock the sale, check whose it is, note the cash
// entries, set the flag, share the amounts, trim the payments, apply the residue and last move the
// cash entries. Each later step reads what the earlier ones wrote, and an exception in any of them
// leaves the transaction body.
void TSMPagamento::Confirmar(TModoConfirmacao modo, int32_t Venda_Id, Currency ValorDesconto,
                             Currency DescontoPercentual, Currency ValorAcrescimo, bool MultiEmpresa,
                             const std::string& EmpresaCodigo, const std::string& DescontoMsg) {
    const char* prefixo = modo == TModoConfirmacao::Completa      ? "Erro ao confirmar venda e pagamentos: "
                          : modo == TModoConfirmacao::SoPagamento ? "Erro ao confirmar pagamentos: "
                                                                  : "Erro ao confirmar venda: ";
    if (modo == TModoConfirmacao::Completa) ContextoDe(*this).InserirLog("ConfirmarVenda_Id Venda: " + std::to_string(Venda_Id));
    platform::Connection& conexao = *ContextoDe(*this).ConexaoMysqlGravacao();
    try {
        // A closing lost to another terminal's lock runs again whole (a caller's transaction
        // runs it again itself, so the conflict goes up unworded).
        vendastransacao::EmTransacao(conexao, prefixo, [&](platform::Connection& c) {
            // One closing of a sale at a time: a second waits and then sees the first's rows.
            TravarVendaPagamento(c, Venda_Id);
            VerificarVendaDoPrincipal(c, Venda_Id);
            // Taken before any fare changes, as these are the old values from which the cash
            // entries are moved at the end. It follows the lock, so another closing of the same
            // sale cannot change them in between.
            const auto noCaixa = ValoresComEntradaNoCaixa(c, Venda_Id);
            if (modo == TModoConfirmacao::SoVenda) {
                // A sale with a payment link gets neither the flag nor the residue in this mode,
                // and the call still succeeds.
                if (!VendaLinkDePagamento(Venda_Id)) {
                    // Written inside the body that may run again after a lock conflict, so one
                    // closing can log this line more than once.
                    ContextoDe(*this).InserirLog("ConfirmarVenda_Id Venda: " + std::to_string(Venda_Id));
                    movimentosvenda::ExigirPagamentoRegistrado(c, Venda_Id);
                    ConfirmarVendaSeSemLink(c, Venda_Id);
                    AplicarResiduoPagamento(Venda_Id);
                }
            } else {
                // A full closing of a multi-company sale, or of one with a payment link, skips the
                // flag but still shares the amounts and applies the residue below.
                if (modo == TModoConfirmacao::Completa && !MultiEmpresa && !VendaLinkDePagamento(Venda_Id)) {
                    movimentosvenda::ExigirPagamentoRegistrado(c, Venda_Id);
                    ConfirmarVendaSeSemLink(c, Venda_Id);
                }
                Ratear(c, Venda_Id, ValorDesconto, DescontoPercentual, ValorAcrescimo, MultiEmpresa, EmpresaCodigo,
                       DescontoMsg);
                // A discount is the only part of a closing that lowers what the sale owes.
                if (ValorAcrescimo == Currency() && ValorDesconto != Currency()) LimitarPagosAoDevido(c, Venda_Id);
                // Comes after the sharing and the trimming because it compares the payments with
                // the fares as these leave them. Run earlier, it would measure the discount itself
                // as a difference.
                AplicarResiduoPagamento(Venda_Id);
            }
            // Last, because both the discount and the residue change fares, and the entries have
            // to follow their sum.
            MoverEntradasDoCaixa(c, noCaixa);
        });
    } catch (const std::exception& e) {
        vendastransacao::RelancarComContexto(e, prefixo);
    }
}

// A surcharge is written as rows of its own and leaves the fares alone; a discount rewrites the
// fares and the taxes based on them. When both amounts are given the surcharge wins and the
// discount is not applied, which is why Confirmar trims the payments only when the surcharge is
// zero.
void TSMPagamento::Ratear(platform::Connection& c, int32_t Venda_Id, Currency ValorDesconto,
                          Currency DescontoPercentual, Currency ValorAcrescimo, bool MultiEmpresa,
                          const std::string& EmpresaCodigo, const std::string& DescontoMsg) {
    if (ValorAcrescimo < Currency()) throw platform::Exception("O acréscimo não pode ser negativo.");
    if (ValorDesconto < Currency()) throw platform::Exception("O desconto não pode ser negativo.");
    if (ValorAcrescimo != Currency()) {
        // A surcharge is what the payments hold beyond the tickets: never more.
        CobrirAcrescimo(c, Venda_Id, ValorAcrescimo);
        // A surcharge excludes the discount.
        for (const TRateio& r : RatearTotal(c, Venda_Id, ValorAcrescimo, MultiEmpresa, EmpresaCodigo)) {
            platform::Query q(&c);
            q.SetSQL("INSERT INTO VendaPagamentoAcrescimo (Venda_Id, Passagem_Id, Valor) VALUES (:Venda, :Passagem, :Valor)");
            q.ParamByName("Venda").SetAsInteger(Venda_Id);
            q.ParamByName("Passagem").SetAsInteger(r.Passagem_Id);
            q.ParamByName("Valor").SetAsCurrency(r.Valor);
            q.ExecSQL();
        }
        return;
    }
    if (ValorDesconto == Currency()) return;

    const TParametro parametros;
    // A comma-separated list of states, whose entries are trimmed and compared without regard to
    // case further down.
    const std::vector<std::string> ufsTotal = platform::SplitString(parametros.AsString("UFICMSTotal"), ",");
    const Currency outros = parametros.AsCurrency("OutrosTributos");
    // The loop below fills tarifas in step with this list: tarifas[i] is the fare for rateio[i].
    const std::vector<TRateio> rateio = RatearTotal(c, Venda_Id, ValorDesconto, MultiEmpresa, EmpresaCodigo);
    // The fares the discount is shared over, locked: the discount never exceeds what they
    // carry, and no fare goes below 0.
    std::vector<Currency> tarifas;
    Currency total;
    for (const TRateio& r : rateio) {
        platform::Query q(&c);
        q.SetSQL("SELECT IFNULL(Tarifa, 0) AS Tarifa FROM DaROD.MSGPA50 WHERE Id = :Passagem FOR UPDATE");
        q.ParamByName("Passagem").SetAsInteger(r.Passagem_Id);
        q.Open();
        // A ticket that is not found still gets an entry, of zero, to keep the two lists aligned.
        // Any share above zero for it is then refused below.
        tarifas.push_back(q.Eof() ? Currency() : q.FieldByName("Tarifa").AsCurrency());
        total += tarifas.back();
    }
    if (ValorDesconto > total)
        throw platform::Exception("Desconto de R$ " + pagamento::Dinheiro(ValorDesconto) +
                                  " maior que o valor das passagens da venda (R$ " + pagamento::Dinheiro(total) + ").");
    // The sum alone is not enough. With fares of 50,00 and 10,00, a discount of 40,00 shared as
    // 28,00 and 12,00 passes the total of 60,00, but 12,00 exceeds the second fare. All tickets
    // are checked before the first one is updated.
    for (size_t i = 0; i < rateio.size(); ++i)
        if (rateio[i].Valor > tarifas[i])
            throw platform::Exception("Desconto de R$ " + pagamento::Dinheiro(rateio[i].Valor) +
                                      " maior que a tarifa da passagem " + std::to_string(rateio[i].Passagem_Id) +
                                      " (R$ " + pagamento::Dinheiro(tarifas[i]) + ").");
    for (const TRateio& r : rateio) {
        platform::Query q(&c);
        q.SetSQL("SELECT P.Tarifa, P.CodOrig, P.CodDes, "
                 "IFNULL(P.Tarifa, 0) + IFNULL(P.TaxaEmb, 0) + IFNULL(P.Seguro, 0) + IFNULL(P.Pedagio, 0) AS TotalPassagem, "
                 "C.TarifaPromocional, C.ValorTotalPago FROM DaROD.MSGPA50 AS P "
                 "LEFT JOIN DaROD.MSGPA50Complemento AS C ON C.MSGPA50_Id = P.Id WHERE P.Id = :Passagem FOR UPDATE");
        q.ParamByName("Passagem").SetAsInteger(r.Passagem_Id);
        q.Open();
        if (q.Eof()) continue;
        // Turns NULL into zero, which also covers a ticket without a complement row, since the
        // LEFT JOIN then yields NULLs.
        auto moeda = [&](const char* campo) {
            return q.FieldByName(campo).IsNull() ? Currency() : q.FieldByName(campo).AsCurrency();
        };
        const Currency tarifa = moeda("Tarifa");
        const Currency promocional = moeda("TarifaPromocional");
        const Currency pago = moeda("ValorTotalPago");
        // This ticket's fare plus TaxaEmb, Seguro and Pedagio. Inside the loop the name hides the
        // outer total, the sum of all fares.
        const Currency total = moeda("TotalPassagem");
        const std::string origem = platform::Trim(q.FieldByName("CodOrig").AsString());
        const std::string destino = platform::Trim(q.FieldByName("CodDes").AsString());

        platform::Query u(&c);
        u.SetSQL("UPDATE DaROD.MSGPA50 SET Tarifa = :Tarifa WHERE Id = :Passagem");
        // Cannot go below zero: the share was checked against this fare while its row was locked.
        u.ParamByName("Tarifa").SetAsCurrency(tarifa - r.Valor);
        u.ParamByName("Passagem").SetAsInteger(r.Passagem_Id);
        u.ExecSQL();

        const std::string uf = TEventoSeccionamento(*ContextoDe(*this).ConexaoMysqlGravacao(), *ContextoDe(*this).ConexaoMysqlLeitura()).Seccionamento_UF(origem);
        bool ufTotal = false;
        for (const std::string& s : ufsTotal) ufTotal = ufTotal || platform::SameText(platform::Trim(s), uf);
        // In a listed state the tax base is the whole ticket, elsewhere the fare alone, both less
        // the discount. With a fare of 100,00, other parts of 8,00 and a share of 10,00, the base
        // is 98,00 or 90,00.
        Currency base = ufTotal ? total - r.Valor : tarifa - r.Valor;
        TEventoUF ufs(*ContextoDe(*this).ConexaoMysqlGravacao(), *ContextoDe(*this).ConexaoMysqlLeitura());
        Currency reduzida = ufs.ValorReducaoBaseDeCalculoUF(origem, destino, base);
        const double aliquota = ufs.ICMSUFEquivalencia_Seccionamento(origem, destino);
        // ICMS is taken on the reduced base, while the other taxes on the next line use the full
        // one. A reduced base of 80,00 at 12% gives 9,60; a base of 98,00 at 5% gives 4,90.
        const Currency icms = Centavos((long double)reduzida.ToDouble() * aliquota / 100.0L);
        const Currency outrosValor = Centavos((long double)base.ToDouble() * outros.ToDouble() / 100.0L);

        u.SetSQL("UPDATE DaROD.MSGPA50Complemento SET TarifaReal = :TarifaReal, TarifaPromocional = :Promocional, "
                 "DescontoValor = :Desconto, DescontoPercentagem = :Percentual, DescontoMsgPassagem = :Msg, "
                 "ValorTotalPago = :Pago, ICMSValor = :ICMS, OutrosTributosValor = :Outros WHERE MSGPA50_Id = :Passagem");
        u.ParamByName("TarifaReal").SetAsCurrency(tarifa - r.Valor);
        u.ParamByName("Promocional").SetAsCurrency(promocional - r.Valor);
        u.ParamByName("Desconto").SetAsCurrency(r.Valor);
        // Stored as the caller gave it. The money columns come from r.Valor alone, so this
        // percentage does not affect any amount.
        u.ParamByName("Percentual").SetAsCurrency(DescontoPercentual);
        u.ParamByName("Msg").SetAsString(DescontoMsg);
        u.ParamByName("Pago").SetAsCurrency(pago - r.Valor);
        u.ParamByName("ICMS").SetAsCurrency(icms);
        u.ParamByName("Outros").SetAsCurrency(outrosValor);
        u.ParamByName("Passagem").SetAsInteger(r.Passagem_Id);
        u.ExecSQL();

        // A voucher issued beside a printed-form or fiscal-printer ticket stands for it: the
        // ticket, which holds the sale's money and its cash entry, takes the same discount,
        // when it is a standing ticket of this sale (as what the sale owes counts the pair).
        u.SetSQL("UPDATE DaROD.MSGPA50 AS T JOIN PassagemVinculo AS X ON X.Passagem_Id_Vinculada = T.Id AND X.Tipo = 10 "
                 "LEFT JOIN DaROD.MSGPA50Complemento AS C ON C.MSGPA50_Id = T.Id SET T.Tarifa = IFNULL(T.Tarifa, 0) - "
                 ":Desconto, C.DescontoValor = IFNULL(C.DescontoValor, 0) + :Desconto, C.ValorTotalPago = "
                 "IFNULL(C.ValorTotalPago, 0) - :Desconto WHERE X.Passagem_Id_Principal = :Passagem AND "
                 "IFNULL(T.SitBilh, '') NOT IN ('C', 'D') AND T.Id IN (SELECT MSGPA50_Id FROM VendaItemBPe WHERE "
                 "Venda_Id = :Venda UNION SELECT MSGPA50_Id FROM VendaItem WHERE Venda_Id = :Venda UNION SELECT "
                 "MSGPA50_Id FROM VendaItemECF WHERE Venda_Id = :Venda)");
        u.ParamByName("Desconto").SetAsCurrency(r.Valor);
        u.ParamByName("Passagem").SetAsInteger(r.Passagem_Id);
        u.ParamByName("Venda").SetAsInteger(Venda_Id);
        // Without a matching link of Tipo 10 this updates no row, and the change to the ticket
        // itself stands alone.
        u.ExecSQL();
    }
}

void TSMPagamento::AplicarResiduoPagamento(int32_t Venda_Id) {
    // Asks the context for the write connection, as Confirmar does when it opens the transaction,
    // so that the query sees the fares and payments just written there.
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    platform::Query q(&c);
    // The residue is payments less surcharges, minus the voucher tickets less the earlier tickets
    // linked to them by Tipo 3. With 100,00 paid, 5,00 of surcharge, tickets of 124,99 and earlier
    // ones of 30,00, it is 95,00 - 94,99 = 0,01. No row comes back when the sale has no payment or
    // the earlier tickets exceed the new ones. LPAD compares with 'VOUCHER' behind three spaces,
    // ten characters wide.
    q.SetSQL("SELECT ROUND(X.Pago - (X.Bilhetes - X.Anteriores), 2) AS Residuo FROM ("
             " SELECT (SELECT IFNULL(SUM(Valor), 0) FROM VendaPagamento WHERE Venda_Id = :Venda) - "
             "        (SELECT IFNULL(SUM(Valor), 0) FROM VendaPagamentoAcrescimo WHERE Venda_Id = :Venda) AS Pago, "
             "        (SELECT IFNULL(SUM(Func_PassagemValorPago(P.Id)), 0) FROM VendaItemBPe AS VI "
             "         JOIN DaROD.MSGPA50 AS P ON P.Id = VI.MSGPA50_Id WHERE VI.Venda_Id = :Venda "
             "         AND P.Modelo = LPAD('VOUCHER', 10, ' ') AND P.SitBilh IN ('N', 'E')) AS Bilhetes, "
             "        (SELECT IFNULL(SUM(Func_PassagemValorPago(PV.Passagem_Id_Principal)), 0) FROM PassagemVinculo AS PV "
             "         JOIN VendaItemBPe AS VI ON VI.MSGPA50_Id = PV.Passagem_Id_Vinculada "
             "         WHERE VI.Venda_Id = :Venda AND PV.Tipo = 3) AS Anteriores) AS X "
             "WHERE EXISTS (SELECT 1 FROM VendaPagamento WHERE Venda_Id = :Venda) AND X.Bilhetes >= X.Anteriores");
    q.ParamByName("Venda").SetAsInteger(Venda_Id);
    q.Open();
    if (q.Eof() || q.FieldByName("Residuo").IsNull()) return;
    const Currency residuo = RoundTo(q.FieldByName("Residuo").AsCurrency(), -2);
    const Currency limite = Currency::FromRaw(200);  // 0,02
    // Both limits are included: 0,02 either way is corrected, while 0,03 is taken as a real
    // difference and left without an error.
    if (residuo == Currency() || residuo > limite || residuo < -limite) return;
    try {
        platform::Query u(&c);
        // Joined, not "WHERE Id = (subquery)": the database walks and locks every ticket for that
        // form, so two cashiers closing sales at once deadlocked.
        u.SetSQL("UPDATE DaROD.MSGPA50 AS T JOIN ("
                 " SELECT P.Id FROM VendaItemBPe AS VI JOIN DaROD.MSGPA50 AS P ON P.Id = VI.MSGPA50_Id "
                 " WHERE VI.Venda_Id = :Venda AND P.Modelo = LPAD('VOUCHER', 10, ' ') AND P.SitBilh IN ('N', 'E') "
                 " AND P.TipoBilh NOT IN ('13', '24', '25', '27') AND P.Tarifa > 0 ORDER BY P.Id DESC LIMIT 1) AS U "
                 "ON U.Id = T.Id SET T.Tarifa = T.Tarifa + :Residuo");
        // Keeps its sign, so a negative residue lowers the fare. It goes whole to one ticket, the
        // eligible one with the highest id; when none is eligible, no fare changes and the closing
        // goes on.
        u.ParamByName("Residuo").SetAsCurrency(residuo);
        u.ParamByName("Venda").SetAsInteger(Venda_Id);
        u.ExecSQL();
    } catch (const std::exception& e) {
        // Passed on untouched, because the wording used below would hide the conflict from the
        // code that decides on a rerun.
        if (platform::IsLockConflict(e)) throw;  // the closing runs again
        // The database's own message goes to the server log; the caller gets the fixed text thrown
        // next.
        ContextoDe(*this).LogServidor(
            std::string("Erro ao aplicar residuo de pagamento sobre o último item da venda: ") + e.what());
        throw platform::Exception("Erro ao aplicar residuo de pagamento sobre o último item da venda!");
    }
}
