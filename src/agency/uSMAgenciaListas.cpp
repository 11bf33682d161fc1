// uSMAgenciaListas: the ticket, sale, link, ALP, discount, parcel and occurrence lists of
// an agent's cash closing. Each list is one statement whose per-ticket figures the
// database computes; the filter values are bound (uFiltroFechamento).
#include <memory>

#include "agency/uAgenciaSql.h"
#include "agency/uFiltroFechamento.h"
#include "agency/uSMAgencia.h"
#include "host/uContextoChamada.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"

using agencia::ComPrefixo;
using agencia::ValorPassagem;
using platform::Variant;

namespace {

// Links of type 3 or 10 (substitution, emission) whose newer ticket is `id`.
std::string VinculoNovo(const std::string& id, const std::string& extra = "") {
    // This subquery yields a single value: ORDER BY L.Id with LIMIT 1 picks the lowest link when a
    // ticket has several, and no link gives null, which SqlListarPassagemAgente turns into 0. Both
    // arguments go into the text as SQL, so `id` is a column such as X.Id and `extra` a condition
    // starting with AND. The join to O is there so that `extra` can test the older ticket, as in
    // O.SitBilh = 'D'.
    return "(SELECT L.Id FROM VRK.PassagemVinculo L JOIN DaRod.MSGPA50 O ON O.Id = L.Passagem_Id_Principal "
           "WHERE L.Passagem_Id_Vinculada = " + id + " AND L.Tipo IN (3, 10)" + extra + " ORDER BY L.Id LIMIT 1)";
}

}  // namespace

// Returns the statement from FROM to the end of WHERE, with no column list and no ORDER BY, so the
// caller puts its SELECT in front and its sorting behind. `juncao` lands after the fixed joins and
// before WHERE, so it can use their aliases. The aliases Passagem, Comp, Venda, PessoaAgente and
// PassagemTemp are part of the contract: the column list in SqlListarPassagemAgente depends on
// them.
std::string agencia::SelecaoPassagemAgente(bool comAgencia, bool comAgente, bool comEmpresa, bool cobrador,
                                           bool apenasCanceladas, const std::string& juncao) {
    // The inner joins to VendaItemBPe and Venda leave out tickets without a sale, while the left
    // joins only add data and may come back null. PassagemTemp has no ticket id in this join, so
    // it is matched by the four parts Codigo, Modelo, Serie and Bilhete. Unconfirmed sales and
    // sales with a cancellation row drop out, and both ends of the period are included.
    std::string base =
        "FROM DaRod.MSGPA50 AS Passagem FORCE INDEX(Venda) "
        "JOIN VRK.VendaItemBPe ON VendaItemBPe.MSGPA50_Id = Passagem.Id "
        "JOIN VRK.Venda ON Venda.Id = VendaItemBPe.Venda_Id "
        "LEFT JOIN DaRod.MSGPA50Complemento Comp ON Comp.MSGPA50_Id = Passagem.Id "
        "LEFT JOIN VRK.PessoaFuncionario ON PessoaFuncionario.CodigoSAT = Passagem.Operador "
        "LEFT JOIN VRK.Pessoa PessoaAgente ON PessoaAgente.Id = PessoaFuncionario.Pessoa_Id "
        "LEFT JOIN VRK.PassagemTemp ON PassagemTemp.A50Codigo = Passagem.Codigo AND PassagemTemp.A50cModelo = "
        "Passagem.Modelo AND PassagemTemp.A50cSerie = Passagem.Serie AND PassagemTemp.A50cBilhete = Passagem.Bilhete "
        "LEFT JOIN Embarcado.Passagem EmbPassagem ON EmbPassagem.MSGPA50_Id = Passagem.Id " +
        juncao +
        " WHERE Venda.Confirmada = 1 AND NOT EXISTS(SELECT 1 FROM VRK.VendaCancelamento VC WHERE VC.Venda_Id = "
        "Venda.Id) AND (Passagem.Venda >= :DataIni AND Passagem.Venda <= :DataFim)";
    // Each of these three flags adds one condition with its own placeholder, so the caller must
    // bind :Agencia, :Agente and :Empresa exactly when the matching flag is true. :DataIni and
    // :DataFim stand in the text in every case.
    if (comAgencia) base += " AND (Passagem.CodAgExt = :Agencia)";
    if (comAgente) base += " AND (Passagem.Operador = :Agente)";
    if (comEmpresa) base += " AND (Passagem.Empresa = :Empresa)";
    // This condition compares with a literal and adds no placeholder, so the flag changes the rows
    // but not what must be bound. A cancelled ticket is also listed when the flag is false.
    if (apenasCanceladas) base += " AND Passagem.SitBilh = 'C'";
    // A BPE model with a three-character series is kept only with an Embarcado.Passagem row: 'BPE'
    // with '001' needs one, 'BPE' with '1' does not. A ticket that replaced a voucher in status E
    // or C is left out, so the two are not both listed. Also left out are type 24 tickets whose
    // older ticket has a refund still in 'Solicitação', and those queued as 'Agente fila BPe'. A
    // null Modelo or Serie fails the <> tests and drops the ticket. IFNULL on TipoBilh keeps a
    // null type from doing the same.
    base +=
        " AND TRIM(Passagem.Modelo) <> 'CORTESIA' AND TRIM(Passagem.Modelo) <> 'RESERVA' AND TRIM(Passagem.Serie) "
        "<> '99999' AND (EmbPassagem.Id IS NOT NULL OR NOT (LEFT(TRIM(Passagem.Modelo), 3) = 'BPE' AND "
        "CHAR_LENGTH(TRIM(Passagem.Serie)) = 3)) "
        "AND (TRIM(Passagem.Modelo) = 'VOUCHER' OR NOT EXISTS(SELECT 1 FROM VRK.PassagemVinculo L JOIN "
        "DaRod.MSGPA50 O ON O.Id = L.Passagem_Id_Principal WHERE L.Passagem_Id_Vinculada = Passagem.Id AND L.Tipo "
        "IN (3, 10) AND TRIM(O.Modelo) = 'VOUCHER' AND O.SitBilh IN ('E', 'C'))) "
        "AND NOT (IFNULL(Passagem.TipoBilh, '') = '24' AND EXISTS(SELECT 1 FROM VRK.PassagemVinculo L JOIN "
        "DaRod.MSGPA50 O ON O.Id = L.Passagem_Id_Principal JOIN VRK.DevolucaoPassagemItem DI ON DI.MSGPA50_Id = "
        "O.Id JOIN VRK.DevolucaoPassagem D ON D.Id = DI.DevolucaoPassagem_Id WHERE L.Passagem_Id_Vinculada = "
        "Passagem.Id AND O.SitBilh = 'D' AND D.Situacao = 'Solicitação')) "
        "AND NOT EXISTS(SELECT 1 FROM VRK.VendaSubstituicao VS JOIN VRK.PassagemVinculo L ON L.Id = "
        "VS.PassagemVinculo_Id WHERE L.Passagem_Id_Vinculada = Passagem.Id AND VS.TipoEmissao = 'Agente fila BPe')";
    // Narrows the list to conductor sales. SqlListarPassagemAgente passes the same flag here and
    // also uses it to choose the sort order.
    if (cobrador) base += " AND Venda.Tipo = 'Cobrador'";
    return base;
}

// Builds the statement from the inside out in three nested selects, because MySQL cannot use a
// column alias elsewhere in the select list that defines it. Level 1 (B) names the ticket's value
// and the sale's amounts, level 2 (X) turns them into shares, and level 3 adds up those shares. A
// new figure belongs one level above the names it uses. The placeholders all come from
// SelecaoPassagemAgente, inside level 1.
std::string TSMAgencia::SqlListarPassagemAgente(bool comAgencia, bool comAgente, bool comEmpresa, bool cobrador,
                                                bool apenasCanceladas) {
    // The value is an SQL expression, not a number, and is pasted in three places so that they
    // agree: as ValorPassagem, as the substituted value of types 24 and 25, and as the fallback
    // for ValorTotalVenda. That total is the sum of the sale's VOUCHER tickets, so vouchers of 100
    // and 50 give 150. Without vouchers it is the ticket's own value. ValorPassagem takes the
    // aliases of the ticket and of its complement, which is why the subqueries pass O with OC and
    // T with TC.
    const std::string valor = ValorPassagem("Passagem", "Comp");
    // Level 1: the ticket's columns, its value and the sale's figures.
    std::string base =
        "SELECT DISTINCT Passagem.Id, Func_ConsCodigoVendaRetaguarda(Passagem.Id, 'N') AS CodigoVenda, "
        "Func_Venda_Id(Passagem.Id) AS Numero_Venda, Func_ALP_Id(Passagem.Id) AS Numero_ALP, "
        "Passagem.Codigo, Passagem.Modelo, Passagem.Serie, Passagem.Bilhete, Passagem.TipoBilh, Passagem.TipLin, "
        "Passagem.Class, Passagem.SitBilh, Passagem.Poltrona, Passagem.CodLin, Passagem.CodOrig, Passagem.CodDes, "
        "Passagem.TipVenda, Passagem.Hora, Passagem.Venda, "
        "IFNULL(Comp.IntermediacaoValor, 0) AS IntermediacaoValor, IFNULL(Comp.TaxaServicoValor, 0) AS "
        "TaxaServicoValor, IFNULL(Comp.ICMSPercentagem, 0) AS ICMSPercentagem, Passagem.Tipo, Passagem.Tarifa, "
        "IF(Passagem.Empresa IS NULL AND Passagem.Viagem IS NULL, 'VOUCHER EM ABERTO', Passagem.Empresa) AS Empresa, "
        "Passagem.Seguro, Passagem.Pedagio, Passagem.Balsa, Passagem.TaxaEmb, Passagem.ExcBag, Passagem.NomePass, "
        "IFNULL(PassagemTemp.ValorAcrescimo, 0) AS ValorAcrescimo, Venda.Tipo AS TipoVenda, "
        "CONCAT(IFNULL(PessoaFuncionario.CodigoSAT, ''), ' - ', IFNULL(PessoaAgente.Nome, '')) AS Emissor, "
        "IFNULL(VendaItemBPe.Protocolo, '') AS Protocolo, IFNULL(VendaItemBPe.ChaveAcesso, '') AS ChaveAcesso, "
        "(SELECT SUM(VP.Valor) FROM VRK.VendaPagamento VP WHERE VP.Venda_Id = Venda.Id) AS TotalPago, " +
        valor + " AS ValorPassagem, "
        "IF(Passagem.TipoBilh IN ('24', '25'), " + valor + ", IFNULL((SELECT " + ValorPassagem("O", "OC") +
        " FROM VRK.PassagemVinculo L JOIN DaRod.MSGPA50 O ON O.Id = L.Passagem_Id_Principal "
        "LEFT JOIN DaRod.MSGPA50Complemento OC ON OC.MSGPA50_Id = O.Id WHERE L.Passagem_Id_Vinculada = Passagem.Id "
        "AND L.Tipo = 3 AND IFNULL(O.TipoBilh, '') <> '02' ORDER BY L.Id LIMIT 1), 0)) AS ValorPassagemSubstituida, "
        "IF(Passagem.TipoBilh IN ('24', '25') OR EXISTS(SELECT 1 FROM VRK.PassagemVinculo L WHERE "
        "L.Passagem_Id_Principal = Passagem.Id AND L.Tipo = 9), 1, 0) AS Multa, "
        "IFNULL((SELECT SUM(" + ValorPassagem("T", "TC") + ") FROM VRK.VendaItemBPe VT JOIN DaRod.MSGPA50 T ON "
        "T.Id = VT.MSGPA50_Id JOIN DaRod.MSGPA50Complemento TC ON TC.MSGPA50_Id = T.Id WHERE VT.Venda_Id = Venda.Id "
        "AND TRIM(T.Modelo) = 'VOUCHER'), " + valor + ") AS ValorTotalVenda, "
        "Func_VendaValor_Dinheiro(Venda.Id) AS VendaDinheiro, Func_VendaValor_PIXV2(Venda.Id) AS VendaPIX, "
        "Func_VendaValor_CartaoCreditoV2(Venda.Id) AS VendaCredito, Func_VendaValor_CartaoDebitoV2(Venda.Id) AS "
        "VendaDebito, Func_VendaValor_CarteiraDigital(Venda.Id) AS VendaCarteira, "
        "Func_VendaValor_PagamentoPorLink(Venda.Id) AS VendaLink, "
        "IF(Venda.Tipo = 'Venda' AND Venda.Sistema = 'Portais', 1, 0) AS VendaWebPortais, "
        "IF(Passagem.TipoBilh = '06' AND IFNULL(Comp.Pessoa_Id, 0) <> 0 AND Passagem.NomePass <> "
        "IFNULL((SELECT PC.Nome FROM VRK.Pessoa PC WHERE PC.Id = Comp.Pessoa_Id), ''), 1, 0) AS "
        "TipoBilheteAcompanhante " +
        agencia::SelecaoPassagemAgente(comAgencia, comAgente, comEmpresa, cobrador, apenasCanceladas, "");

    // Level 2: the payment shares, each the ticket's part of the sale's amount of a form.
    auto parte = [](const char* forma, const char* nome) {
        // A ticket of 60 in a sale totalling 150, of which 100 was paid in cash, gets 60 * 100 /
        // 150 = 40.00 as Dinheiro. A zero total makes MySQL return null for the division, and
        // IFNULL turns that into 0. Each ticket is rounded on its own, so three equal tickets
        // share 100.00 as 33.33 each. `forma` must be a column of level 1, and `nome` is the name
        // level 3 reads.
        return std::string("IFNULL(ROUND(B.ValorPassagem * B.") + forma + " / B.ValorTotalVenda, 2), 0) AS " + nome;
    };
    // B.* carries the level 1 columns through, and the shares are added under new names such as
    // Dinheiro next to VendaDinheiro. Portal sales are handled apart from the payment forms: the
    // whole rounded ticket value goes to ValorPassagemWebPortais, and it is 0 for other sales or
    // when the sale's total is null or zero.
    const std::string partes =
        "SELECT B.*, " + parte("VendaDinheiro", "Dinheiro") + ", " + parte("VendaPIX", "PIX") + ", " +
        parte("VendaCredito", "CartaoCredito") + ", " + parte("VendaDebito", "CartaoDebito") + ", " +
        parte("VendaCarteira", "CarteiraDigital") + ", " + parte("VendaLink", "PagamentoPorLink") +
        ", IF(B.VendaWebPortais = 1, IF(IFNULL(B.ValorTotalVenda, 0) = 0, 0, ROUND(B.ValorPassagem, 2)), 0) AS "
        "ValorPassagemWebPortais FROM (" + base + ") B";

    // Level 3: the links, the sale's other figures and the substitution amount.
    const std::string recebido =
        "(X.Dinheiro + X.PIX + X.CartaoCredito + X.CartaoDebito + X.CarteiraDigital + X.PagamentoPorLink + "
        "X.ValorPassagemWebPortais)";
    // SubstituicaoValor is 0 when nothing was substituted. Without Multa it is the smaller of the
    // two values: an old ticket of 100 and a new one of 80 give 80, an old one of 60 gives 60.
    // With Multa it is the part of the new ticket not covered by the shares: 80 with 30 received
    // gives 50. The columns are listed one by one, so the sale-wide amounts such as VendaDinheiro
    // stay inside and only the shares leave. Subqueries about the sale use Numero_Venda, the
    // result of Func_Venda_Id.
    std::string sql =
        "SELECT X.Id, X.CodigoVenda, X.Numero_Venda, X.Numero_ALP, X.Codigo, X.Modelo, X.Serie, X.Bilhete, "
        "X.TipoBilh, X.TipLin, X.Class, X.SitBilh, X.Poltrona, X.CodLin, X.CodOrig, X.CodDes, X.TipVenda, X.Hora, "
        "X.Venda, X.IntermediacaoValor, X.TaxaServicoValor, X.ICMSPercentagem, X.Tipo, X.Tarifa, X.Empresa, "
        "X.Seguro, X.Pedagio, X.Balsa, X.TaxaEmb, X.ExcBag, X.NomePass, X.ValorAcrescimo, X.TipoVenda, X.Emissor, "
        "X.Protocolo, X.ChaveAcesso, X.TotalPago, X.ValorPassagem, X.ValorPassagemSubstituida, X.Multa, "
        "X.ValorTotalVenda, X.Dinheiro, X.PIX, X.CartaoCredito, X.CartaoDebito, X.CarteiraDigital, "
        "X.PagamentoPorLink, X.VendaWebPortais, X.ValorPassagemWebPortais, X.TipoBilheteAcompanhante, "
        "IFNULL((SELECT L.Id FROM VRK.PassagemVinculo L WHERE L.Passagem_Id_Principal = X.Id AND L.Tipo IN (3, 10) "
        "ORDER BY L.Id LIMIT 1), 0) AS PassagemVinculo_Id_ECF, "
        "IFNULL(" + VinculoNovo("X.Id") + ", 0) AS PassagemVinculo_Id, "
        "IFNULL(" + VinculoNovo("X.Id", " AND O.SitBilh = 'D'") + ", 0) AS PassagemVinculo_BPe, "
        "(SELECT TB.Descricao FROM VRK.TipoBilhete TB WHERE TB.Codigo = X.TipoBilh LIMIT 1) AS "
        "TipoBilhete_Descricao, "
        "IFNULL((SELECT MIN(VTC.Id) FROM VRK.VendaTransacaoCartao VTC WHERE VTC.Tipo = 'Venda' AND VTC.Venda_Id = "
        "X.Numero_Venda), IFNULL((SELECT MIN(VTC.Id) FROM VRK.VendaTransacaoCartao VTC WHERE VTC.ALP_Id = "
        "X.Numero_ALP), 0)) AS VendaTransacaoCartao_Id, "
        "Func_FormasDePagamento_Concat(X.Numero_Venda) AS FormasDePagamento_Concat, "
        "(SELECT MIN(APE.Id) FROM VRK.ALPPassagemEmitida APE WHERE APE.MSGPA50_Id = X.Id) AS ALPPassagemEmitida_Id, "
        "(SELECT PA.PlanoPagto_Id FROM VRK.VendaPlanoAcerto VPA JOIN VRK.PlanoAcerto PA ON PA.Id = "
        "VPA.PlanoAcerto_Id WHERE VPA.Venda_Id = X.Numero_Venda ORDER BY VPA.Id LIMIT 1) AS PlanoPagto_Id, "
        "IFNULL((SELECT SUM(VP.Valor) FROM VRK.VendaPagamento VP WHERE VP.Venda_Id = X.Numero_Venda AND VP.Tipo = "
        "'Dinheiro'), 0) AS TotalVendaDinheiro, "
        "IF(X.SitBilh IN ('E', 'D') AND EXISTS(SELECT 1 FROM VRK.PassagemVinculo L WHERE L.Passagem_Id_Principal = "
        "X.Id AND L.Tipo IN (3, 10)), 1, 0) AS ExisteSubstituicaoEmissao, "
        "CASE WHEN X.ValorPassagemSubstituida = 0 THEN 0 "
        "WHEN X.Multa = 1 AND X.ValorPassagemSubstituida > X.ValorPassagem THEN X.ValorPassagem - " + recebido +
        " WHEN X.ValorPassagemSubstituida > X.ValorPassagem THEN X.ValorPassagem "
        "WHEN X.Multa = 1 THEN X.ValorPassagem - " + recebido + " ELSE X.ValorPassagemSubstituida END AS "
        "SubstituicaoValor, X.VendaWebPortais AS VendaWebPortais_1 "
        "FROM (" + partes + ") X ";
    // Sorting is done on the outermost select, since an order inside a derived table does not bind
    // the final result. Conductor lists keep each issuer's tickets together and in number order.
    // The others run by company code and then by time of sale.
    sql += cobrador ? "ORDER BY X.Emissor, X.Codigo, X.Serie, X.Bilhete" : "ORDER BY X.Codigo, X.Venda, X.Hora";
    return sql;
}

// The filter object decides which conditions exist, SqlListarPassagemAgente writes them, and
// PacoteDoFiltro runs the statement with the same filter. The three have to agree on the
// placeholders, so a new filter must be added to all of them.
Variant TSMAgencia::ListarPassagemAgente(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                         const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim,
                                         bool Cobrador, bool ApenasCanceladas) {
    // This call stands before ComPrefixo, so an error raised here does not pass through the
    // wrapper that adds the listing's prefix.
    VerificarAgenciaDoFechamento(Agencia_Codigo);
    return ComPrefixo("Erro ao listar passagens do agente: ", [&] {
        TFiltroFechamento f(Agencia_Codigo, Agente_Codigo, Empresa_Codigo, DataInicio, DataFim);
        // The statement writes the conditions itself; the filter marks what it binds.
        f.Periodo("x");
        // The column name "x" is a dummy, because the returned text is thrown away and only its
        // being empty or not matters. That answer becomes the flag that puts the placeholder into
        // the statement, which keeps text and bound values in step. Inside this lambda the local
        // `agencia` hides the namespace of the same name.
        const bool agencia = !f.Agencia("x", true).empty();
        const bool agente = !f.Agente("x").empty();
        const bool empresa = !f.Empresa("x").empty();
        return PacoteDoFiltro(ContextoDe(*this), SqlListarPassagemAgente(agencia, agente, empresa, Cobrador, ApenasCanceladas), f);
    });
}

// Lists whole sales, not tickets, and leaves out those without items. There is no ComPrefixo
// around the body, so errors reach the caller without a listing prefix.
Variant TSMAgencia::ListarVendas(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                 const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim) {
    VerificarAgenciaDoFechamento(Agencia_Codigo);
    TFiltroFechamento f(Agencia_Codigo, Agente_Codigo, Empresa_Codigo, DataInicio, DataFim);
    // Adds the items of the three item tables, so a sale with one ECF item and two BPe items
    // counts 3. The expression is kept in a string because it is needed twice, as QtdPassagens and
    // in the WHERE, where a select alias cannot be used.
    const std::string itens =
        "((SELECT COUNT(*) FROM VRK.VendaItem I WHERE I.Venda_Id = Venda.Id) + (SELECT COUNT(*) FROM "
        "VRK.VendaItemECF I WHERE I.Venda_Id = Venda.Id) + (SELECT COUNT(*) FROM VRK.VendaItemBPe I WHERE "
        "I.Venda_Id = Venda.Id))";
    // The counts are subqueries rather than joins, so a sale with several items or substitutions
    // still gives one count per column and is not repeated for them. WHERE 1 = 1 gives the
    // filter's fragments something to follow, since each brings its own AND or is empty. The inner
    // join to Seccionamento drops sales without one.
    const std::string sql =
        "SELECT (SELECT COUNT(*) FROM VRK.VendaSubstituicao VS WHERE VS.Venda_Id = Venda.Id) AS VendaSubstituicao, "
        "(SELECT COUNT(*) FROM VRK.VendaRemarcacao VR WHERE VR.Venda_Id = Venda.Id) AS VendaRemarcacao, " +
        itens + " AS QtdPassagens, Venda.* FROM VRK.Venda "
        "JOIN VRK.Seccionamento ON Seccionamento.Id = Venda.Seccionamento_Id "
        "LEFT JOIN VRK.PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = Venda.Pessoa_Id_Vendedor "
        "WHERE 1 = 1" + f.Periodo("Venda.DataRegistro") + f.Agencia("Seccionamento.Codigo", true) +
        f.Agente("PessoaFuncionario.CodigoSAT") + " AND " + itens + " > 0 "
        "ORDER BY Venda.DataRegistro, Venda.HoraRegistro";
    // The filter must be passed after the statement is built, because the calls to Periodo,
    // Agencia and Agente above are also what marks the values to bind.
    return PacoteDoFiltro(ContextoDe(*this), sql, f);
}

// The rows are the older, substituted tickets, but agency, period, agent and company are tested on
// the newer ticket that took their place. An agent therefore sees what was handed in for the
// tickets they issued, whoever sold the old ones.
Variant TSMAgencia::ListarPassagemVinculoAgente(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                                const std::string& Empresa_Codigo, TDateTime DataInicio,
                                                TDateTime DataFim) {
    return ListaDoFechamento(ContextoDe(*this),
        "Erro ao listar passagens vinculadas do agente: ", {Agencia_Codigo, Agente_Codigo, Empresa_Codigo, DataInicio, DataFim},
        [&](TFiltroFechamento& f) {
        // `tipo` serves both as the discount kind to match and as the end of the column name, so
        // "Recurso" gives DescontoRecurso. It is pasted into the text, so pass fixed literals
        // only. The ticket is matched by company, model, series and number, with model and series
        // trimmed on the ticket's side. No discount gives 0.
        auto desconto = [](const char* tipo) {
            return std::string("IFNULL((SELECT SUM(DI.ValorDesconto) FROM DaRod.DescontoItem DI WHERE DI.Empresa = "
                               "Passagem.Codigo AND DI.Modelo = TRIM(Passagem.Modelo) AND DI.Serie = "
                               "TRIM(Passagem.Serie) AND DI.Bilhete = Passagem.Bilhete AND DI.Tipo = '") +
                   tipo + "'), 0) AS Desconto" + tipo;
        };
        // Tarifa here already contains intermediation and service fee: 50 + 5 + 2 comes out as 57,
        // so neither may be added again. GROUP BY Passagem.Id gives one row for an old ticket with
        // several matching links. A RESERVA ticket is left out only when its series is also 99999,
        // whereas SelecaoPassagemAgente leaves out either one alone.
        const std::string sql =
            "SELECT Passagem.Id, Passagem.Codigo, Passagem.Modelo, Passagem.Serie, Passagem.Bilhete, "
            "Passagem.TipoBilh, Passagem.TipLin, Passagem.Class, Passagem.SitBilh, Passagem.Poltrona, "
            "Passagem.CodLin, Passagem.CodOrig, Passagem.CodDes, Passagem.TipVenda, Passagem.Hora, Passagem.Venda, "
            "IFNULL(Passagem.Tarifa, 0) + IFNULL(Comp.IntermediacaoValor, 0) + IFNULL(Comp.TaxaServicoValor, 0) AS "
            "Tarifa, Passagem.Seguro, Passagem.Pedagio, Passagem.Balsa, Passagem.TaxaEmb, Passagem.ExcBag, "
            "IFNULL((SELECT PT.ValorAcrescimo FROM VRK.PassagemTemp PT WHERE PT.A50Codigo = Passagem.Codigo AND "
            "PT.A50cModelo = Passagem.Modelo AND PT.A50cSerie = Passagem.Serie AND PT.A50cBilhete = Passagem.Bilhete "
            "LIMIT 1), 0) AS ValorAcrescimo, " +
            desconto("Recurso") + ", " + desconto("Efetivo") + ", " + desconto("Autorizado") + ", " +
            desconto("Limite") +
            " FROM VRK.PassagemVinculo L JOIN DaRod.MSGPA50 Passagem ON Passagem.Id = L.Passagem_Id_Principal "
            "JOIN DaRod.MSGPA50 PassagemVin ON PassagemVin.Id = L.Passagem_Id_Vinculada "
            "JOIN VRK.VendaSubstituicao VS ON VS.PassagemVinculo_Id = L.Id AND VS.TipoEmissao = 'Normal' "
            "LEFT JOIN DaRod.MSGPA50Complemento Comp ON Comp.MSGPA50_Id = Passagem.Id "
            "WHERE L.Tipo IN (3, 10) AND Passagem.SitBilh = 'S'" +
            f.Agencia("PassagemVin.CodAgExt") + f.Periodo("PassagemVin.Venda") + f.Agente("PassagemVin.Operador") +
            f.Empresa("PassagemVin.Empresa") +
            " AND TRIM(PassagemVin.Modelo) <> 'CORTESIA' AND NOT (TRIM(PassagemVin.Modelo) = 'RESERVA' AND "
            "TRIM(PassagemVin.Serie) = '99999') "
            "GROUP BY Passagem.Id ORDER BY Passagem.Codigo, Passagem.Modelo, Passagem.Serie, Passagem.Bilhete";
        return sql;
    });
}

Variant TSMAgencia::ListarPassagemVinculoPorPassagem(int32_t pPassagem_Id) {
    // Goes from the older ticket to those linked to it, one row per link in order of creation id,
    // so a ticket linked twice appears twice. The CASE has no ELSE, so a link type outside 1 to 10
    // gives a null Tipo.
    return PacotePorId(ContextoDe(*this), "SELECT P.Codigo, P.Empresa, P.Serie, P.Modelo, P.Bilhete, CASE L.Tipo WHEN 1 THEN 'Ida e volta' WHEN 2 "
        "THEN 'Criança' WHEN 3 THEN 'Substituição' WHEN 4 THEN 'Contingência' WHEN 5 THEN 'Ostrevan' WHEN 6 THEN "
        "'Reserva' WHEN 7 THEN 'Atendimento' WHEN 8 THEN 'Processando' WHEN 9 THEN 'Voucher outras receitas' WHEN "
        "10 THEN 'Emissão' END AS Tipo FROM VRK.PassagemVinculo L JOIN DaRod.MSGPA50 P ON P.Id = "
        "L.Passagem_Id_Vinculada WHERE L.Passagem_Id_Principal = :Id ORDER BY L.Id",
                       "Id", pPassagem_Id);
}

namespace {

// The first item kind of the sale in text order ("" without items), on the given side.
std::string PrimeiroTipoDeItem(std::unique_ptr<platform::Query> q, int32_t venda) {
    // In text order VendaItem comes before VendaItemBPe, and that before VendaItemECF, so a sale
    // with both BPe and ECF items answers 'VendaItemBPe'. UNION removes repeats, which leaves at
    // most three rows to sort however many items the sale has. The kind found here decides which
    // procedure PassagensDaVenda calls.
    q->SetSQL(
        "SELECT T.Tipo FROM (SELECT 'VendaItem' AS Tipo FROM VRK.VendaItem WHERE Venda_Id = :Venda_Id UNION "
        "SELECT 'VendaItemECF' FROM VRK.VendaItemECF WHERE Venda_Id = :Venda_Id UNION SELECT 'VendaItemBPe' FROM "
        "VRK.VendaItemBPe WHERE Venda_Id = :Venda_Id) T ORDER BY T.Tipo LIMIT 1");
    q->ParamByName("Venda_Id").SetAsInteger(venda);
    q->Open();
    return q->Eof() ? std::string() : q->FieldByName("Tipo").AsString();
}

Variant PassagensDaVenda(TContextoChamada& ctx, const std::string& tipo, int32_t venda) {
    // No items means no procedure call at all. The result is then the integer 0 instead of a data
    // packet, and callers have to tell the two apart.
    if (tipo.empty()) return Variant(int64_t(0));
    auto q = ctx.CriarADQueryGravacao();
    // The id is written into the CALL text instead of being bound. It comes from an int32_t, so
    // the text can hold only digits and a minus sign.
    const std::string id = "'" + std::to_string(venda) + "'";
    // BPe items have their own procedure, which returns its rows directly from the CALL. VendaItem
    // and VendaItemECF both take the other branch.
    if (platform::SameText(tipo, "VendaItemBPe")) {
        q->SetSQL("CALL Proc_ConsVendaBPe2(" + id + ");");
        q->Open();
    } else {
        // This path needs two steps: the procedure is executed first, and its rows are then
        // selected from a table of the same name. Both steps use the same query object and must
        // stay in this order, as the SELECT reads what the CALL left behind.
        q->ExecSQL("CALL Proc_ConsVendaItem(" + id + ");");
        q->SetSQL("SELECT * FROM Proc_ConsVendaItem; ");
        q->Open();
    }
    // An empty result is also reported as the integer 0, the same answer as for a sale without
    // items.
    if (q->Eof()) return Variant(int64_t(0));
    return ctx.ResultOleVariantQuery(*q);
}

}  // namespace

Variant TSMAgencia::ListarPassagensPorVenda(int32_t pVenda_id) {
    // The item kind is looked up first, through a query of its own on the writing side, and
    // PassagensDaVenda then opens a second one there for the rows.
    return PassagensDaVenda(ContextoDe(*this), PrimeiroTipoDeItem(ContextoDe(*this).CriarADQueryGravacao(), pVenda_id),
                            pVenda_id);
}

Variant TSMAgencia::ListarPassagensPorVenda_v2(int32_t pVenda_id, bool pSomenteBilhetesNormais) {
    // With the flag set, the result has the same shape as ListarPassagensPorVenda, and only the
    // lookup of the item kind moves to the reading side. The procedures still run on the writing
    // side inside PassagensDaVenda.
    if (pSomenteBilhetesNormais)
        return PassagensDaVenda(ContextoDe(*this),
                                PrimeiroTipoDeItem(ContextoDe(*this).CriarADQueryLeitura(), pVenda_id), pVenda_id);
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // Without the flag, only the sale's BPe items are listed, with other column names than the
    // procedures' path may give. The customer is the sale's own, and a 0 there counts as missing:
    // NULLIF makes it null and IFNULL then takes the person from the ticket's complement. A status
    // other than C, E, N or S leaves situacao null.
    q->SetSQL(
        "SELECT P.Id AS id, P.Empresa AS empresa, P.Codigo AS codigo, P.Modelo AS modelo, P.Serie AS serie, "
        "P.Bilhete AS bilhete, P.Poltrona AS poltrona, P.Viagem AS viagem, P.HorPart AS horPart, P.NomePass AS "
        "Passageiro_Nome, Cliente.NomeUsual AS Cliente_Nome, V.Sistema AS canalVenda, CASE P.SitBilh WHEN 'C' THEN "
        "'Cancelado' WHEN 'E' THEN 'Emitido' WHEN 'N' THEN 'Normal' WHEN 'S' THEN 'Substituído' END AS situacao, "
        "IF(EXISTS(SELECT 1 FROM VRK.EmbarqueItem EI WHERE EI.MSGPA50_Id = P.Id), 'Sim', 'Não') AS embarque "
        "FROM VRK.VendaItemBPe VI JOIN VRK.Venda V ON V.Id = VI.Venda_Id JOIN DaRod.MSGPA50 P ON P.Id = "
        "VI.MSGPA50_Id LEFT JOIN DaRod.MSGPA50Complemento C ON C.MSGPA50_Id = P.Id LEFT JOIN VRK.Pessoa Cliente ON "
        "Cliente.Id = IFNULL(NULLIF(V.Pessoa_Id_Cliente, 0), C.Pessoa_Id) WHERE VI.Venda_Id = :Venda_Id "
        "ORDER BY P.Viagem");
    q->ParamByName("Venda_Id").SetAsInteger(pVenda_id);
    q->Open();
    // Keeps the convention of PassagensDaVenda: the integer 0 stands for no rows, so both settings
    // of the flag report an empty sale alike.
    if (q->Eof()) return Variant(int64_t(0));
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}

Variant TSMAgencia::ListarALPAgente(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                    const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim) {
    return ListaDoFechamento(ContextoDe(*this),
        "Erro ao listar ALP do agente: ", {Agencia_Codigo, Agente_Codigo, Empresa_Codigo, DataInicio, DataFim},
        [&](TFiltroFechamento& f) {
        // Sums the ALP's payment plans whose PlanoPagto_Id is in the given list. `ids` is pasted
        // between the parentheses of IN, so "10, 15" adds two kinds into one total, and an ALP
        // without such plans gets 0.
        auto planos = [](const char* ids) {
            return std::string("IFNULL((SELECT SUM(PA.Valor) FROM VRK.ALPPlanoAcerto APA JOIN VRK.PlanoAcerto PA ON "
                               "PA.Id = APA.PlanoAcerto_Id WHERE APA.ALP_Id = ALP.Id AND PA.PlanoPagto_Id IN (") +
                   ids + ")), 0)";
        };
        // TotalPass multiplies the quantity by fare, insurance, boarding fee and extras less the
        // 'Líquida' discounts: 2 * (50 + 3 + 2 + 5 - 10) = 100. 'Cheia' discounts are not taken
        // off there but reported in ValorDesconto, also times the quantity. FormaDePagamento lists
        // plan ids in link order, such as '14,10', or '0' without plans. The join to Dev takes the
        // lowest return id, so an ALP with two return rows still appears once, with Situacao 'D'.
        const std::string sql =
            "SELECT ALP.Id, IFNULL((SELECT MIN(VTC.Id) FROM VRK.VendaTransacaoCartao VTC WHERE VTC.Tipo = 'Venda' AND "
            "VTC.ALP_Id = ALP.Id), 0) AS VendaTransacaoCartao_Id, ALP.Numero, " + planos("14") +
            " AS TotalCartao, " + planos("10, 15") + " AS TotalDinheiro, "
            "IFNULL((SELECT GROUP_CONCAT(PA.PlanoPagto_Id ORDER BY APA.Id SEPARATOR ',') FROM VRK.ALPPlanoAcerto APA "
            "JOIN VRK.PlanoAcerto PA ON PA.Id = APA.PlanoAcerto_Id WHERE APA.ALP_Id = ALP.Id), '0') AS "
            "FormaDePagamento, IFNULL(ALP.ValorDespesa, 0) AS ValorTaxa, "
            "IFNULL((SELECT SUM(AP.Quantidade * (IFNULL(AP.Tarifa, 0) + IFNULL(AP.Seguro, 0) + "
            "IFNULL(AP.TaxaEmbarque, 0) + IFNULL((SELECT SUM(AA.Valor) FROM VRK.ALPPassagemAdicional AA WHERE "
            "AA.ALPPassagem_Id = AP.Id), 0) - IFNULL((SELECT SUM(AD.Valor) FROM VRK.ALPPassagemDesconto AD WHERE "
            "AD.ALPPassagem_Id = AP.Id AND AD.TipoTarifa = 'Líquida'), 0))) FROM VRK.ALPPassagem AP WHERE AP.ALP_Id = "
            "ALP.Id), 0) AS TotalPass, "
            "IFNULL((SELECT SUM(AP.Quantidade * IFNULL((SELECT SUM(AD.Valor) FROM VRK.ALPPassagemDesconto AD WHERE "
            "AD.ALPPassagem_Id = AP.Id AND AD.TipoTarifa = 'Cheia'), 0)) FROM VRK.ALPPassagem AP WHERE AP.ALP_Id = "
            "ALP.Id), 0) AS ValorDesconto, IFNULL(ALP.ValorDinheiro, 0) AS Dinheiro, Destino.Codigo AS AgDestino, "
            "Destino.Nome AS Destino, IF(Dev.Id IS NULL, 'N', 'D') AS Situacao, Dev.DataOperacao AS Cancel, "
            "ALP.DataOperacao AS Emissao, IF(ALP.Tipo = 'Internet', 'W', IF(ALP.Tipo IN ('Televenda', 'Agência', "
            "'Requisitada'), 'R', NULL)) AS CodigoVenda "
            "FROM VRK.ALP JOIN VRK.Seccionamento Emitente ON Emitente.Id = ALP.Seccionamento_Id_AgenciaEmitente "
            "LEFT JOIN VRK.Seccionamento Destino ON Destino.Id = ALP.Seccionamento_Id_AgenciaDestino "
            "LEFT JOIN VRK.ALPDevolucao Dev ON Dev.Id = (SELECT MIN(D2.Id) FROM VRK.ALPDevolucao D2 WHERE D2.Alp_Id = "
            "ALP.Id) "
            "LEFT JOIN VRK.PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = ALP.Pessoa_Id_AgenteEmitente "
            "WHERE ALP.Confirmada = 1 AND ALP.Tipo = 'Agência'" + f.Agencia("Emitente.Codigo") +
            f.Periodo("ALP.DataOperacao") + f.Agente("PessoaFuncionario.CodigoSAT") +
            " ORDER BY ALP.Informatizada, ALP.Numero";
        return sql;
    });
}

Variant TSMAgencia::ListarALPDinheiro(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                      const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim) {
    return ListaDoFechamento(ContextoDe(*this),
        "Erro ao listar ALP em dinheiro: ", {Agencia_Codigo, Agente_Codigo, Empresa_Codigo, DataInicio, DataFim},
        [&](TFiltroFechamento& f) {
        // An aggregate without GROUP BY gives exactly one row, and IFNULL makes it 0.00 when
        // nothing matches. Agency and period are tested on the AlpContrapartida row, but the agent
        // is the one who issued the ALP. Returned ALPs do not count, unlike in ListarALPAgente,
        // which lists them with Situacao 'D'.
        const std::string sql =
            "SELECT CAST(IFNULL(SUM(ALP.ValorDinheiro), 0) AS DECIMAL(12,2)) AS ValorTotalDinheiro "
            "FROM VRK.AlpContrapartida AC JOIN VRK.ALP ON ALP.Id = AC.Alp_Id "
            "JOIN VRK.Seccionamento ON Seccionamento.Id = AC.Seccionamento_Id_AgenciaEmitente "
            "LEFT JOIN VRK.PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = ALP.Pessoa_Id_AgenteEmitente "
            "WHERE ALP.Confirmada = 1 AND ALP.Tipo = 'Agência' AND NOT EXISTS(SELECT 1 FROM VRK.ALPDevolucao D WHERE "
            "D.Alp_Id = ALP.Id)" + f.Agencia("Seccionamento.Codigo") + f.Periodo("AC.DataOperacao") +
            f.Agente("PessoaFuncionario.CodigoSAT");
        return sql;
    });
}

Variant TSMAgencia::ListarDescontoAgente(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                         const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim) {
    return ListaDoFechamento(ContextoDe(*this),
        "Erro ao listar descontos do agente: ", {Agencia_Codigo, Agente_Codigo, Empresa_Codigo, DataInicio, DataFim},
        [&](TFiltroFechamento& f) {
        // Gives one row per discount kind with the sum of its items. The join to the ticket exists
        // for its status: only discounts of tickets in status N count, so those of cancelled or
        // substituted tickets fall out of the sum. Series and model are trimmed on the ticket's
        // side to match the discount item.
        const std::string sql =
            "SELECT DI.Tipo AS TipoDesconto, SUM(DI.ValorDesconto) AS Desconto, D.DataGravacao, "
            "CONCAT(S.Codigo, ' - ', S.Nome) AS Agencia, CONCAT(D.UsuarioSAT, ' - ', IFNULL(PA.NomeUsual, '')) AS "
            "Funcionario FROM DaRod.Desconto D JOIN DaRod.DescontoItem DI ON DI.Desconto_Id = D.Id "
            "JOIN DaRod.MSGPA50 P ON P.Codigo = DI.Empresa AND TRIM(P.Serie) = DI.Serie AND TRIM(P.Modelo) = "
            "DI.Modelo AND P.Bilhete = DI.Bilhete "
            "JOIN VRK.Seccionamento S ON S.Codigo = D.Agencia "
            "LEFT JOIN VRK.PessoaFuncionario PF ON PF.CodigoSAT = D.UsuarioSAT "
            "LEFT JOIN VRK.Pessoa PA ON PA.Id = PF.Pessoa_Id "
            "WHERE P.SitBilh = 'N'" + f.Periodo("D.DataGravacao") + f.Agencia("D.Agencia") +
            f.Agente("PF.CodigoSAT") + " GROUP BY DI.Tipo";
        return sql;
    });
}

Variant TSMAgencia::ListarEncomendaAgente(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                          const std::string& Empresa_Codigo, TDateTime DataInicio,
                                          TDateTime DataFim) {
    return ListaDoFechamento(ContextoDe(*this),
        "Erro ao listar encomendas do agente: ", {Agencia_Codigo, Agente_Codigo, Empresa_Codigo, DataInicio, DataFim},
        [&](TFiltroFechamento& f) {
        // The origin comes from the first expedition and the destination from the last, so a
        // parcel sent from A to B and then from B to C shows A and C. A parcel not yet expedited
        // has null in both. Returned parcels stay in the list and are marked by EstaDevolvida, so
        // totals over ValorPostagem have to look at that column.
        const std::string sql =
            "SELECT E.Id, E.DataRegistro, E.HoraRegistro, "
            "(SELECT CONCAT(SI.Codigo, ' - ', SI.Nome) FROM VRK.EncomendaExpedicao X JOIN VRK.Seccionamento SI ON "
            "SI.Id = X.Seccionamento_Id_Inicial WHERE X.Encomenda_Id = E.Id ORDER BY X.Id LIMIT 1) AS SeccOrigem, "
            "(SELECT CONCAT(SF.Codigo, ' - ', SF.Nome) FROM VRK.EncomendaExpedicao X JOIN VRK.Seccionamento SF ON "
            "SF.Id = X.Seccionamento_Id_Final WHERE X.Encomenda_Id = E.Id ORDER BY X.Id DESC LIMIT 1) AS SeccDestino, "
            "E.ValorTarifa AS ValorPostagem, IF(EXISTS(SELECT 1 FROM VRK.EncomendaDevolucao ED WHERE ED.Encomenda_Id "
            "= E.Id), 1, 0) AS EstaDevolvida FROM VRK.Encomenda E "
            "JOIN VRK.Seccionamento S ON S.Id = E.Seccionamento_Id_AgenciaEmitente "
            "LEFT JOIN VRK.PessoaFuncionario PF ON PF.Pessoa_Id = E.Pessoa_Id_AgenteEmitente "
            "WHERE E.Confirmada = 1" + f.Agencia("S.Codigo") + f.Agente("PF.CodigoSAT") +
            f.Periodo("E.DataRegistro") + " ORDER BY E.Id";
        return sql;
    });
}

// Does by hand what the other lists leave to PacoteDoFiltro, because :Tipo is a value the filter
// object does not hold.
Variant TSMAgencia::ListarOcorrenciaAgente(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                           const std::string& Empresa_Codigo, TDateTime DataInicio, TDateTime DataFim,
                                           const std::string& Tipo) {
    VerificarAgenciaDoFechamento(Agencia_Codigo);
    return ComPrefixo("Erro ao listar Ocorrência do agente: ", [&] {
        TFiltroFechamento f(Agencia_Codigo, Agente_Codigo, Empresa_Codigo, DataInicio, DataFim);
        // ABS removes the sign, so a movement of -35.50 is shown as 35.50. Section, company and
        // agent are left joined, so an occurrence lacking one of them can still appear when that
        // filter is not in use.
        const std::string sql =
            "SELECT TRIM(PE.Codigo) AS Empresa, OM.DataMovimento AS Data, ABS(OM.Valor) AS Valor, OT.Descricao, "
            "CONCAT(TRIM(IFNULL(PF.CodigoSAT, '')), ' - ', IFNULL(PA.Nome, '')) AS Agente "
            "FROM VRK.OcorrenciaMovimento OM JOIN VRK.OcorrenciaTipo OT ON OT.Id = OM.OcorrenciaTipo_Id "
            "LEFT JOIN VRK.Seccionamento S ON S.Id = OM.Seccionamento_Id "
            "LEFT JOIN VRK.PessoaEmpresa PE ON PE.Pessoa_Id = OM.Empresa_Id "
            "LEFT JOIN VRK.PessoaFuncionario PF ON PF.Pessoa_Id = OM.Pessoa_Id "
            "LEFT JOIN VRK.Pessoa PA ON PA.Id = OM.Pessoa_Id "
            "WHERE OM.Confirmado = 1 AND OT.Tipo = :Tipo" + f.Periodo("OM.DataMovimento") +
            f.Agencia("S.Codigo", true) + f.Empresa("PE.Codigo") + f.Agente("PF.CodigoSAT") +
            " ORDER BY OM.DataMovimento, PE.Codigo";
        auto q = ContextoDe(*this).CriarADQueryLeitura();
        q->SetSQL(sql);
        // The filter binds the values marked while the text was being built, so this has to follow
        // both the building of `sql` and SetSQL. :Tipo is not among them and is set separately.
        f.Vincular(*q);
        q->ParamByName("Tipo").SetAsString(Tipo);
        return ContextoDe(*this).ResultOleVariantQuery(*q);
    });
}

namespace {

// A conductor ticket's value: fare, intermediation, insurance, ferry, toll and boarding fee
// less its discounts (no service fee).
std::string ValorCobrador(const std::string& p, const std::string& c) {
    // With fare 40, intermediation 2, insurance 1, no ferry, toll 3, boarding fee 4 and discounts
    // of 5, the value is 45. Each part has its own IFNULL because a single null would make the
    // whole sum null, and a ticket without a complement row has null for C. Discounts of every
    // kind are added together. The arguments are table aliases pasted into the text, so they must
    // exist in the statement that uses the result.
    return "(IFNULL(" + p + ".Tarifa, 0) + IFNULL(" + c + ".IntermediacaoValor, 0) + IFNULL(" + p +
           ".Seguro, 0) + IFNULL(" + p + ".Balsa, 0) + IFNULL(" + p + ".Pedagio, 0) + IFNULL(" + p +
           ".TaxaEmb, 0) - IFNULL((SELECT SUM(DI.ValorDesconto) FROM DaRod.DescontoItem DI WHERE DI.Empresa = " + p +
           ".Codigo AND DI.Modelo = TRIM(" + p + ".Modelo) AND DI.Serie = TRIM(" + p + ".Serie) AND DI.Bilhete = " +
           p + ".Bilhete), 0))";
}

// Shared by both conductor lists, which take the aliases EV, EI, P, C and PA from it. The text
// begins and ends with a space because the callers put columns before it and WHERE right after it.
// The inner joins keep only tickets that belong to an imported onboard sale.
const char* kDeCobrador =
    " FROM Embarcado.Passagem EP JOIN Embarcado.Venda EV ON EV.Id = EP.Venda_Id "
    "JOIN Embarcado.Importacao EI ON EI.Id = EV.Importacao_Id JOIN DaRod.MSGPA50 P ON P.Id = EP.MSGPA50_Id "
    "LEFT JOIN DaRod.MSGPA50Complemento C ON C.MSGPA50_Id = P.Id "
    "LEFT JOIN VRK.PessoaFuncionario PF ON PF.CodigoSAT = P.Operador LEFT JOIN VRK.Pessoa PA ON PA.Id = PF.Pessoa_Id ";

}  // namespace

Variant TSMAgencia::ListarPassagemCobrador(const std::string& Agencia_Codigo, const std::string& Agente_Codigo,
                                           TDateTime DataInicio, TDateTime DataFim, bool /*MostrarPassSemDataCaixa*/,
                                           int32_t Viagem_Id) {
    VerificarAgenciaDoFechamento(Agencia_Codigo);
    // This list has no company parameter, so the filter gets an empty one, and no company
    // condition is asked of it below.
    TFiltroFechamento f(Agencia_Codigo, Agente_Codigo, "", DataInicio, DataFim);
    std::string filtro;
    // A trip id replaces the other filters: period, agency and agent are then neither written nor
    // marked for binding, so tickets of that trip appear whatever their date. Without a trip id
    // the usual conditions apply, and the agency is tested only when one was given.
    if (Viagem_Id > 0) filtro = " AND EI.Viagem_Id = :Viagem_Id";
    else
        filtro = f.Periodo("P.Venda") + (Agencia_Codigo.empty() ? std::string() : f.Agencia("P.CodAgExt")) +
                 f.Agente("P.Operador", false);
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // One row per onboard sale. ValorPago adds only the VOUCHER tickets that pass the filter,
    // while QtdPassagem and QtdCanceladas count over the whole sale. A sale of three tickets with
    // one matching voucher thus shows the value of one and a quantity of 3. Vouchers that replaced
    // a returned or substituted ticket through a type 3 link are left out. MIN in the ORDER BY
    // gives each group a single agency and agent to sort by.
    q->SetSQL("SELECT EV.Id AS Venda_Id, EV.DataVenda AS Venda_Data, P.CodAgExt AS AgenciaEmitente, "
              "CONCAT(IFNULL(P.Operador, ''), ' - ', IFNULL(PA.Nome, '')) AS AgenteEmitente, SUM(" +
              ValorCobrador("P", "C") + ") AS ValorPago, (SELECT COUNT(*) FROM Embarcado.Passagem X WHERE "
              "X.Venda_Id = EV.Id) AS QtdPassagem, (SELECT COUNT(*) FROM Embarcado.Passagem X JOIN DaRod.MSGPA50 XP "
              "ON XP.Id = X.MSGPA50_Id WHERE X.Venda_Id = EV.Id AND XP.SitBilh = 'C') AS QtdCanceladas" +
              kDeCobrador + "WHERE TRIM(P.Modelo) = 'VOUCHER'" + filtro +
              " AND NOT EXISTS(SELECT 1 FROM VRK.PassagemVinculo L JOIN DaRod.MSGPA50 O ON O.Id = "
              "L.Passagem_Id_Principal WHERE L.Passagem_Id_Vinculada = P.Id AND L.Tipo = 3 AND O.SitBilh IN ('D', "
              "'S')) GROUP BY EI.Viagem_Id, EV.Id ORDER BY MIN(P.CodAgExt), MIN(P.Operador), EI.Viagem_Id, EV.Id");
    f.Vincular(*q);
    // The condition must stay the same as the one that added :Viagem_Id to the text, since the
    // placeholder exists only then.
    if (Viagem_Id > 0) q->ParamByName("Viagem_Id").SetAsInteger(Viagem_Id);
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}

Variant TSMAgencia::ListarPassagemCobradorVenda(int32_t Venda_Id) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // A zero or negative Venda_Id switches the sale filter off and lists the tickets of every
    // imported sale, with no date limit. Unlike in ListarPassagemCobrador, each ticket has its own
    // row and models other than VOUCHER are included. PassagemEmitida describes the first ticket
    // linked by type 3 or 10. It is null without such a link, or when a part of the text is null,
    // because CONCAT gives null for a null argument. An unlisted status code is shown as it is.
    q->SetSQL("SELECT EV.Id AS Venda_Id, EV.DataVenda AS Venda_Data, P.CodAgExt AS AgenciaEmitente, "
              "CONCAT(IFNULL(P.Operador, ''), ' - ', IFNULL(PA.Nome, '')) AS AgenteEmitente, P.Codigo AS "
              "Passagem_Codigo, P.Modelo AS Passagem_Modelo, TRIM(P.Serie) AS Passagem_Serie, P.Bilhete AS "
              "Passagem_Bilhete, CASE P.SitBilh WHEN 'N' THEN 'Normal' WHEN 'C' THEN 'Cancelada' WHEN 'D' THEN "
              "'Devolvida' WHEN 'S' THEN 'Substituída' WHEN 'E' THEN 'Emitida' ELSE P.SitBilh END AS "
              "Passagem_Situacao, " + ValorCobrador("P", "C") + " AS ValorPago, P.Venda AS VendaData, P.Hora AS "
              "VendaHora, (SELECT CONCAT(N.Codigo, ' / ', TRIM(N.Modelo), ' / ', TRIM(N.Serie), ' / ', N.Bilhete) "
              "FROM VRK.PassagemVinculo L JOIN DaRod.MSGPA50 N ON N.Id = L.Passagem_Id_Vinculada WHERE "
              "L.Passagem_Id_Principal = P.Id AND L.Tipo IN (3, 10) ORDER BY L.Id LIMIT 1) AS PassagemEmitida" +
              kDeCobrador + "WHERE (:Venda_Id <= 0 OR EV.Id = :Venda_Id) ORDER BY P.Venda, P.Hora");
    q->ParamByName("Venda_Id").SetAsInteger(Venda_Id);
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}
