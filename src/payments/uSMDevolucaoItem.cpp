// uSMDevolucaoItem: the refund item of a ticket being added to a request: the ticket
// checked, its total and fine, the sale's money still available, and whether it fits the
// request's other tickets. Writes nothing. See the header.
#include <string>

#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "payments/uDevolucaoPagamentos.h"
#include "payments/uSMDevolucao.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"

namespace dv_item {

using platform::Currency;

// The ticket's sale: its pre-printed form's plain sale item, else its BP-e, else its
// fiscal-printer sale item.
constexpr const char* kVendaItem =
    "COALESCE((SELECT VI.Venda_Id FROM VendaItem AS VI WHERE VI.MSGPA50_Id = P.Id ORDER BY VI.Id LIMIT 1), "
    "(SELECT VB.Venda_Id FROM VendaItemBPe AS VB WHERE VB.MSGPA50_Id = P.Id ORDER BY VB.Id LIMIT 1), "
    "(SELECT VE.Venda_Id FROM VendaItemECF AS VE WHERE VE.MSGPA50_Id = P.Id ORDER BY VE.Id LIMIT 1), 0)";

// Yields 0 for a ticket with no ALP behind it, and SqlAcerto tests for that 0. Like kVendaItem it
// is a correlated subquery, so it works only inside a statement that gives the ticket table the
// alias P.
constexpr const char* kAlpItem =
    "IFNULL((SELECT AP.ALP_Id FROM AlpPassagemEmitida AS AE JOIN AlpPassagem AS AP ON AP.Id = AE.ALPPassagem_Id "
    "WHERE AE.MSGPA50_Id = P.Id ORDER BY AE.Id LIMIT 1), 0)";

// The settlement code of a ticket's sale (its last receipt) or of its ALP (its last receipt,
// else its last card settlement).
std::string SqlAcerto(const std::string& venda, const std::string& alp) {
    // The venda and alp arguments are SQL text, not values, and alp is pasted in several times, so
    // each must be a complete expression that can stand on its own. A ticket with an ALP never
    // takes its code from a sale receipt, even if it also has a sale. The result is NULL when no
    // receipt or settlement exists, and callers read that as empty text.
    return "IF(" + alp + " = 0, (SELECT VR.CodigoRecebimento FROM VendaRecebimento AS VR WHERE VR.Venda_Id = " + venda +
           " ORDER BY VR.Id DESC LIMIT 1), COALESCE((SELECT AR.CodigoRecebimento FROM AlpRecebimento AS AR WHERE "
           "AR.ALP_Id = " + alp + " ORDER BY AR.Id DESC LIMIT 1), (SELECT AT.Codigo FROM AlpAcertoTEF AS AA JOIN "
           "AcertoTEF AS AT ON AT.Id = AA.AcertoTEF_Id WHERE AA.ALP_Id = " + alp + " ORDER BY AA.Id DESC LIMIT 1)))";
}

// This and the two readers below turn NULL into empty text or zero, so the checks need no NULL
// branches. Where NULL means something else than zero, the code asks IsNull on the field itself.
std::string TextoIt(const platform::Field& f) { return f.IsNull() ? std::string() : f.AsString(); }
int32_t InteiroIt(const platform::Field& f) { return f.IsNull() ? 0 : f.AsInteger(); }
Currency MoedaIt(const platform::Field& f) { return f.IsNull() ? Currency() : f.AsCurrency(); }

}  // namespace dv_item
using namespace dv_item;

// Loads the ticket by its key in one wide query, runs the refusals in order, fills the item from
// the same row, and then reads the money and the request's first item in separate queries. Each
// refusal is thrown as an exception, so an item that is returned has passed them. The order
// matters to the user, because the first refusal that applies supplies the message.
TCLDevolucaoPassagemItem TSMDevolucao::DevolucaoPassagemItem(int32_t pDevolucao_Id, const std::string& pEmpresa,
                                                             const std::string& pSerie, const std::string& pModelo,
                                                             const std::string& pBilhete, bool pDevolverTaxaEmbarque,
                                                             bool /*pCobrarComissao*/, TSessao& pSessao) {
    VerificarPrincipalSessao(pSessao);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    const std::string venda = std::string(kVendaItem), alp = std::string(kAlpItem);
    platform::Query q(&c);
    // One row carries what the later checks need. ViagemRealizada wants a seat and a departure
    // before now; a missing departure time counts as midnight, so such a trip dated today is
    // already past. PassagemNaoEmbarcada wants a blank seat, a trip date, a type other than 11 and
    // a positive sum of values. Since one needs a seat and the other its absence, they are never
    // both 1.
    q.SetSQL(
        "SELECT P.Id, P.TipoBilh, P.SitBilh, IFNULL(P.Tarifa, 0) AS Tarifa, IFNULL(P.Seguro, 0) AS Seguro, "
        "IFNULL(P.TaxaEmb, 0) AS TaxaEmb, IFNULL(P.Pedagio, 0) AS Pedagio, IFNULL(P.Balsa, 0) AS Balsa, "
        "IFNULL(C.IntermediacaoValor, 0) AS IntermediacaoValor, IFNULL(C.TaxaServicoValor, 0) AS TaxaServicoValor, "
        "IFNULL((SELECT SUM(D.ValorDesconto) FROM DaRod.DescontoItem AS D WHERE D.Empresa = P.Codigo AND D.Modelo = "
        "  TRIM(P.Modelo) AND D.Serie = TRIM(P.Serie) AND D.Bilhete = P.Bilhete), 0) AS TotalDesconto, "
        "CONCAT(Embarque.Nome, ' x ', Desembarque.Nome) AS Itinerario, Agencia.Codigo AS Agencia_Codigo, "
        "IF(IFNULL(TRIM(P.Poltrona), '') <> '' AND NULLIF(P.Viagem, '') IS NOT NULL AND "
        "   TIMESTAMP(P.Viagem, IFNULL(P.HorPart, '00:00:00')) < CURRENT_TIMESTAMP, 1, 0) AS ViagemRealizada, "
        "IF(IFNULL(TRIM(P.Poltrona), '') = '' AND NULLIF(P.Viagem, '') IS NOT NULL AND P.TipoBilh <> '11' AND "
        "   IFNULL(P.Tarifa, 0) + IFNULL(P.Seguro, 0) + IFNULL(P.Pedagio, 0) + IFNULL(P.Balsa, 0) + IFNULL(P.TaxaEmb, 0) "
        "   > 0, 1, 0) AS PassagemNaoEmbarcada, " +
        std::string(devolucao::kPassagemFaturada) + " AS Faturada, "
        "IFNULL((SELECT PI.Cancelado " + devolucao::kFormularioDaPassagem + "), 0) AS Cancelado, "
        "IFNULL((SELECT PI.Extraviado " + devolucao::kFormularioDaPassagem + "), 0) AS Extraviado, " +
        venda + " AS Venda_Id, " + alp + " AS ALP_Id, "
        "(SELECT A.Tipo FROM ALP AS A WHERE A.Id = " + alp + ") AS ALP_Tipo, "
        "(SELECT A.Emissor FROM ALP AS A WHERE A.Id = " + alp + ") AS ALP_Emissor, "
        "IFNULL((SELECT AT.TipoCartao FROM AcertoTEF AS AT WHERE AT.ALP_Id = " + alp +
        " ORDER BY AT.Id LIMIT 1), 0) AS ALP_TipoCartao, " + SqlAcerto(venda, alp) + " AS Acerto_Id, "
        "(SELECT AT.CodigoAutorizacao FROM AcertoTEF AS AT WHERE AT.Venda_Id = " + venda +
        " AND AT.TipoCartao = 1 ORDER BY AT.Id LIMIT 1) AS Acerto_ECF, "
        "Func_PassagemDataVendaOriginal(P.Id) AS DataVendaOriginal "
        "FROM DaROD.MSGPA50 AS P "
        "JOIN Seccionamento AS Agencia ON Agencia.Codigo = P.CodAgExt "
        "JOIN Seccionamento AS Embarque ON Embarque.Codigo = P.CodEmb "
        "JOIN Seccionamento AS Desembarque ON Desembarque.Codigo = P.Desemb "
        "JOIN PessoaEmpresa AS Empresa ON Empresa.Codigo = P.Codigo "
        "LEFT JOIN DaROD.MSGPA50Complemento AS C ON C.Id = (SELECT MIN(X.Id) FROM DaROD.MSGPA50Complemento AS X WHERE "
        "  X.MSGPA50_Id = P.Id) "
        "WHERE P.Codigo = LPAD(:Empresa, 5, '0') AND P.Modelo = LPAD(:Modelo, 10, ' ') AND P.Serie = LPAD(:Serie, 5, ' ') "
        "AND P.Bilhete = LPAD(:Bilhete, 10, '0') ORDER BY P.Id LIMIT 1");
    // The four key parts may come unpadded, as the query pads them to their stored width: company
    // 12 is searched as 00012 and a series A as four blanks and the A.
    q.ParamByName("Empresa").SetAsString(pEmpresa);
    q.ParamByName("Modelo").SetAsString(pModelo);
    q.ParamByName("Serie").SetAsString(pSerie);
    q.ParamByName("Bilhete").SetAsString(pBilhete);
    q.Open();
    // The agency, boarding, landing and company tables are inner joins, so a ticket whose code is
    // absent from one of them also ends here as not found.
    if (q.Eof()) throw platform::Exception("Passagem não encontrada no sistema.");
    auto situacao = [](const std::string& s) { return "A passagem informada está " + s + "."; };
    const int32_t usuario = pSessao.Usuario_Id;

    // A ticket is refundable through the same day twelve months after its original sale: one sold
    // on 10 March 2023 passes on 10 March 2024 and is expired on the 11th. A NULL date skips the
    // check, and the permission is looked up only once the date has failed.
    const platform::Field& original = q.FieldByName("DataVendaOriginal");
    if (!original.IsNull() && platform::Today() > platform::IncMonth(platform::DateOf(original.AsDateTime()), 12) &&
        !VerificarPermissao("actPermitirDevolucaoDePassagemVencida", usuario))
        throw platform::Exception(situacao("vencida.\rNão é possível fazer a devolução sem permissão"));
    const std::string sit = TextoIt(q.FieldByName("SitBilh"));
    // A code outside these four is kept as it is, so it fails the comparison with Normal and shows
    // up raw in the message. An empty code is refused in the same way.
    const std::string textoSit = sit == "N" ? "Normal" : sit == "D" ? "Devolvida" : sit == "C" ? "Cancelada"
                                 : sit == "S" ? "Substituida" : sit;
    if (!platform::SameText(textoSit, "Normal")) throw platform::Exception(situacao(platform::LowerCase(textoSit)));

    TCLDevolucaoPassagemItem item;
    // Both flags are decided by the database clock in the query, whereas the twelve-month check
    // uses the application's date.
    const bool realizada = InteiroIt(q.FieldByName("ViagemRealizada")) == 1;
    const bool naoEmbarcada = InteiroIt(q.FieldByName("PassagemNaoEmbarcada")) == 1;
    // A ticket whose trip has taken place must get through two separate permissions, this one and
    // actPermitirDevolucaoPassagemForaDoPrazo below. Holding just one of them still ends in a
    // refusal, with a different text.
    if (!VerificarPermissao("actPermitirDevolucaoEmbarqueConfigurado", usuario) && realizada)
        throw platform::Exception(situacao("com a viagem realizada\r\nNão é possível fazer a devolução: Use a "
                                           "substtiuição/remarcação\r\nSem permissão"));
    // Reached for a past trip that the first permission let through, so the item tells its
    // receiver that the refund is late.
    if (realizada) item.eForaDoPrazo = 1;
    if (!VerificarPermissao("actPermitirDevolucaoPassagemForaDoPrazo", usuario) && !naoEmbarcada && realizada)
        throw platform::Exception(situacao("com a viagem realizada e sem evento de não embarque\r\nNão é possível "
                                           "fazer a devolução: Use a substtiuição/remarcação\r\nSem permissão"));
    // These two are exact opposites. A ticket that still has its seat is marked as without the
    // event, even when its trip lies in the future.
    item.eSemEventoNaoEmbarque = !naoEmbarcada;
    item.eComEventoNaoEmbarque = naoEmbarcada;
    // No permission lifts these three refusals. The cancelled and lost marks come from the
    // pre-printed form, and a ticket without a form reads as 0 and passes.
    if (InteiroIt(q.FieldByName("Faturada")) == 1) throw platform::Exception(situacao("faturada"));
    if (InteiroIt(q.FieldByName("Cancelado")) == 1) throw platform::Exception(situacao("cancelada"));
    if (InteiroIt(q.FieldByName("Extraviado")) == 1) throw platform::Exception(situacao("extraviada"));

    const std::string tipo = TextoIt(q.FieldByName("TipoBilh"));
    const Currency tarifa = MoedaIt(q.FieldByName("Tarifa")), seguro = MoedaIt(q.FieldByName("Seguro")),
                   taxa = MoedaIt(q.FieldByName("TaxaEmb")), pedagio = MoedaIt(q.FieldByName("Pedagio")),
                   balsa = MoedaIt(q.FieldByName("Balsa")), intermediacao = MoedaIt(q.FieldByName("IntermediacaoValor")),
                   servico = MoedaIt(q.FieldByName("TaxaServicoValor")),
                   desconto = MoedaIt(q.FieldByName("TotalDesconto"));
    // This sum counts the boarding tax whether or not it is being returned, and leaves out the
    // intermediation and service values. A type 11 ticket with nothing but a tax of 5 therefore
    // passes here, but if the tax is not returned its total is 0 and the next check refuses it.
    if (tipo == "11" && tarifa + seguro + pedagio + balsa + taxa - desconto == Currency())
        throw platform::Exception("A passagem informada é idoso gratuita.\r\nNão é possível fazer a devolução: Realize o "
                                  "evento não embarque.");
    // With fare 100, intermediation 10, service 5, tax 8, insurance 2, toll 3, ferry 0 and
    // discount 20, the total is 108 when the tax is returned and 100 when it is not. The fine is
    // not taken off here; it travels apart in Multa.
    const Currency total = tarifa + intermediacao + servico + (pDevolverTaxaEmbarque ? taxa : Currency()) + seguro +
                           pedagio + balsa - desconto;
    if (total == Currency()) throw platform::Exception("Operação não permitida para passagem sem valores.");

    item.MSGPA50_Id = InteiroIt(q.FieldByName("Id"));
    // This code may be replaced further down by a card authorization. The comparison with the
    // request's first ticket therefore goes back to the query's Acerto_Id and not to this field.
    item.CodigoRecebimento = TextoIt(q.FieldByName("Acerto_Id"));
    item.Total = total;
    item.IdosoParcial = tipo == "11" && total > Currency();
    // Either id is 0 when the ticket has no such origin. The money query below depends on that: a
    // sale id above 0 selects the sale's plans and card, otherwise the ALP's are used.
    item.Venda_Id = InteiroIt(q.FieldByName("Venda_Id"));
    item.ALP_Id = InteiroIt(q.FieldByName("ALP_Id"));
    // Filled through a reference to the object the item already holds, so it is part of the
    // returned item without a further assignment.
    TCLDevolucaoPassagem& p = *item.Passagem;
    p.Id = item.MSGPA50_Id;
    p.TipoBilh = tipo;
    // The key is stored as the caller gave it, without the padding used in the search.
    p.Passagem_Codigo = pEmpresa;
    p.Passagem_Modelo = pModelo;
    p.Passagem_Serie = pSerie;
    p.Passagem_Bilhete = pBilhete;
    p.Itinerario = TextoIt(q.FieldByName("Itinerario"));
    p.Tarifa = tarifa;
    p.Seguro = seguro;
    p.Pedagio = pedagio;
    p.Balsa = balsa;
    p.TotalDesconto = desconto;
    p.Agencia_Codigo = TextoIt(q.FieldByName("Agencia_Codigo"));
    // Zero when the tax is not returned, so that the parts kept here, less TotalDesconto, still
    // add up to item.Total.
    p.TaxaEmb = pDevolverTaxaEmbarque ? taxa : Currency();
    p.IntermediacaoValor = intermediacao;
    p.TaxaServicoValor = servico;

    // Money still available: what the sale (or ALP) took at the agency and by credit card,
    // less what confirmed refunds of its tickets gave back, plus what this request's own
    // items already hold.
    {
        platform::Query m(&c);
        // The tickets of the sale are gathered from its three item tables with UNION, which drops
        // repeats, so a refund item is not summed twice for a ticket present in two of them.
        // Planos and PagamentosAgencia are left without IFNULL on purpose of the test below: a
        // NULL sum means that there were no rows, which is not the same as plans adding up to 0.
        m.SetSQL("SELECT "
                 "IFNULL((SELECT SUM(IFNULL(I.ValorDinheiro, 0)) FROM DevolucaoPassagemItem AS I JOIN DevolucaoPassagem "
                 "  AS D ON D.Id = I.DevolucaoPassagem_Id AND D.Confirmada = 1 WHERE I.MSGPA50_Id IN (SELECT MSGPA50_Id "
                 "  FROM VendaItemBPe WHERE Venda_Id = :Venda UNION SELECT MSGPA50_Id FROM VendaItem WHERE Venda_Id = "
                 "  :Venda UNION SELECT MSGPA50_Id FROM VendaItemECF WHERE Venda_Id = :Venda)), 0) AS UsadoDinheiro, "
                 "IFNULL((SELECT SUM(IFNULL(I.ValorCredito, 0)) FROM DevolucaoPassagemItem AS I JOIN DevolucaoPassagem "
                 "  AS D ON D.Id = I.DevolucaoPassagem_Id AND D.Confirmada = 1 WHERE I.MSGPA50_Id IN (SELECT MSGPA50_Id "
                 "  FROM VendaItemBPe WHERE Venda_Id = :Venda UNION SELECT MSGPA50_Id FROM VendaItem WHERE Venda_Id = "
                 "  :Venda UNION SELECT MSGPA50_Id FROM VendaItemECF WHERE Venda_Id = :Venda)), 0) AS UsadoCredito, "
                 "IFNULL((SELECT SUM(IFNULL(ValorDinheiro, 0)) FROM DevolucaoPassagemItem WHERE DevolucaoPassagem_Id = "
                 "  :Devolucao), 0) AS NestaDinheiro, "
                 "IFNULL((SELECT SUM(IFNULL(ValorCredito, 0)) FROM DevolucaoPassagemItem WHERE DevolucaoPassagem_Id = "
                 "  :Devolucao), 0) AS NestaCredito, "
                 "IF(:Venda > 0, (SELECT SUM(PA.Valor) FROM VendaPlanoAcerto AS VPA JOIN PlanoAcerto AS PA ON PA.Id = "
                 "  VPA.PlanoAcerto_Id WHERE VPA.Venda_Id = :Venda AND PA.PlanoPagto_Id IN (10, 15, 39)), "
                 "  (SELECT SUM(PA.Valor) FROM ALPPlanoAcerto AS APA JOIN PlanoAcerto AS PA ON PA.Id = APA.PlanoAcerto_Id "
                 "  WHERE APA.ALP_Id = :Alp AND PA.PlanoPagto_Id IN (10, 15, 39))) AS Planos, "
                 "(SELECT SUM(VP.Valor) FROM VendaPagamento AS VP WHERE VP.Venda_Id = :Venda AND VP.Tipo IN ('Dinheiro', "
                 "  'Pix', 'Cartão de débito')) AS PagamentosAgencia, "
                 "IFNULL((SELECT AT.Valor FROM AcertoTEF AS AT WHERE AT.TipoCartao = 1 AND IF(:Venda > 0, AT.Venda_Id = "
                 "  :Venda, AT.ALP_Id = :Alp) ORDER BY AT.Id LIMIT 1), 0) AS Cartao");
        m.ParamByName("Venda").SetAsInteger(item.Venda_Id);
        m.ParamByName("Alp").SetAsInteger(item.ALP_Id);
        m.ParamByName("Devolucao").SetAsInteger(pDevolucao_Id);
        m.Open();
        // Cash and credit are kept apart all the way, because each is later set against a
        // different source: the agency's takings for cash, the first credit-card settlement for
        // credit.
        const Currency usadoDinheiro = MoedaIt(m.FieldByName("UsadoDinheiro")) - MoedaIt(m.FieldByName("NestaDinheiro"));
        const Currency usadoCredito = MoedaIt(m.FieldByName("UsadoCredito")) - MoedaIt(m.FieldByName("NestaCredito"));
        // A sale settled without plans (the payment module's sales) has its agency money in
        // its cash, PIX and debit-card payments.
        const Currency agencia = !m.FieldByName("Planos").IsNull() ? MoedaIt(m.FieldByName("Planos"))
                                                                   : MoedaIt(m.FieldByName("PagamentosAgencia"));
        // Plans take precedence over payments and the two are never added together: with plans of
        // 120 and payments of 120 on one sale, the starting amount is 120. If both sums are NULL
        // it starts from zero.
        item.ValorDinheiro = agencia - usadoDinheiro;
        item.ValorCredito = MoedaIt(m.FieldByName("Cartao")) - usadoCredito;
    }

    // The fine is worked out on fare, service and any positive intermediation, before the discount
    // and without insurance, toll, ferry or tax. In the example above its base is 115, although
    // the total is 108.
    item.Multa = intermediacao > Currency() ? CalcularMulta(tarifa + intermediacao + servico)
                                            : CalcularMulta(tarifa + servico);

    // Credit flag (decided before the request's payment-form check, which compares it).
    const std::string alpTipo = TextoIt(q.FieldByName("ALP_Tipo"));
    // A ticket without an ALP has an empty type here and falls to the second branch. If neither
    // branch applies, Credito keeps the value a new item starts with.
    if (alpTipo == "Televenda" || alpTipo == "Internet") {
        // Zero needs both the Parceiros issuer and card type 0. An ALP with no card settlement
        // also reads as type 0, because the query replaces the missing row with 0.
        item.Credito = platform::SameText(TextoIt(q.FieldByName("ALP_Emissor")), "Parceiros") &&
                               InteiroIt(q.FieldByName("ALP_TipoCartao")) == 0
                           ? 0
                           : 1;
    } else if (!q.FieldByName("Acerto_ECF").IsNull()) {
        // For a sale paid by credit card the authorization code replaces the receipt code read
        // earlier, so the item points to the card settlement.
        item.CodigoRecebimento = TextoIt(q.FieldByName("Acerto_ECF"));
        item.Credito = 1;
    }

    // An id of 0 means there is no request yet to compare with, so the ticket is accepted on its
    // own merits.
    if (pDevolucao_Id > 0) {
        platform::Query r(&c);
        // The request's first item stands for the whole request. That is enough as long as each
        // ticket added was itself compared with it. SqlAcerto can be reused because this query
        // also names the ticket table P.
        r.SetSQL("SELECT I.MSGPA50_Id, P.Codigo, IF(I.Credito, 1, 0) AS Credito, " +
                 SqlAcerto(std::string(kVendaItem), std::string(kAlpItem)) +
                 " AS Acerto FROM DevolucaoPassagemItem AS I JOIN DaROD.MSGPA50 AS P ON P.Id = I.MSGPA50_Id WHERE "
                 "I.DevolucaoPassagem_Id = :Devolucao ORDER BY I.Id LIMIT 1");
        r.ParamByName("Devolucao").SetAsInteger(pDevolucao_Id);
        r.Open();
        // A request that has no items yet sets no conditions; its first ticket decides company,
        // credit flag and settlement for those that follow.
        if (!r.Eof()) {
            if (TextoIt(r.FieldByName("Codigo")) != pEmpresa)
                throw platform::Exception("Só é possível incluir bilhetes da mesma empresa");
            // Looks through the whole request, not just its first item. It comes before the
            // payment comparison so that a repeated ticket is reported as a duplicate.
            platform::Query dup(&c);
            dup.SetSQL("SELECT 1 FROM DevolucaoPassagemItem WHERE DevolucaoPassagem_Id = :Devolucao AND MSGPA50_Id = "
                       ":Passagem LIMIT 1");
            dup.ParamByName("Devolucao").SetAsInteger(pDevolucao_Id);
            dup.ParamByName("Passagem").SetAsInteger(item.MSGPA50_Id);
            dup.Open();
            if (!dup.Eof()) throw platform::Exception("Passagem duplicada!\rEssa passagem já existe neste registro.");
            // Both codes come from the same SQL expression, so like is compared with like. Two
            // tickets without a code both read as empty text and count as equal. The first
            // ticket's credit flag is the one recorded with it, not worked out again.
            if (InteiroIt(r.FieldByName("Credito")) != item.Credito ||
                TextoIt(r.FieldByName("Acerto")) != TextoIt(q.FieldByName("Acerto_Id")))
                throw platform::Exception("Só é possível incluir bilhetes com a mesma\rforma de pagamento e acerto.");
        }
    }
    return item;
}
