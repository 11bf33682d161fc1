// uServicoContratosSaldo: how a company contract stands before a requisitioned or
// discounted sale: which kinds of limit it has (value, itineraries, states, passenger
// quotas), how much it has used and what remains, and which itineraries and pairs of
// states may still be sold.
//
// What a contract has used is the value issued under it: provisional tickets
// (PassagemTemp "Normal"), loose requisition items (confirmed requisitions without an
// ALP) and ALP authorisations bought under it (confirmed, numbered, not refunded). One
// statement per method on the read connection, the contract id bound. TServicoContratos
// (contracts/uServicoContratos.h), which publishes them.
#include <string>

#include "host/uContextoChamada.h"
#include "platform/db/Query.h"
#include "sales/contracts/uServicoContratos.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasConexoes.h"

namespace {

// Calendar month by the database's clock, over rows aliased Temp, so it fits only a subquery that
// gives PassagemTemp that alias. Testing the year as well keeps out the same month of earlier
// years: on 3 March a ticket sold on 28 February, or in March of last year, does not count. Only
// ticket counts use it; the sums of value run over all dates.
constexpr const char* kMesCorrente =
    "YEAR(Temp.DataVenda) = YEAR(CURRENT_DATE) AND MONTH(Temp.DataVenda) = MONTH(CURRENT_DATE)";

// The ALPs that count against a contract (alias Alp), through their own requisition.
constexpr const char* kAlpsDoContrato =
    "Alp JOIN Requisicao AS AlpReq ON AlpReq.Id = Alp.Requisicao_Id "
    "WHERE AlpReq.Contrato_Id = Contrato.Id AND Alp.Confirmada = 1 "
    "AND NOT EXISTS (SELECT 1 FROM AlpDevolucao WHERE AlpDevolucao.Alp_Id = Alp.Id)";

// Every statement of this unit goes through here, so each must carry the parameter :Contrato and
// no other: only that name is bound. The id stays out of the text, which is joined from constants
// alone. The rows are packed into the Variant before q goes out of scope.
platform::Variant Pacote(const TContextoChamada& ctx, platform::Connection* c, const std::string& sql, int32_t Contrato_Id) {
    platform::Query q(c);
    q.SetSQL(sql);
    q.ParamByName("Contrato").SetAsInteger(Contrato_Id);
    return ctx.ResultOleVariantQuery(q);
}

// The open itineraries of a contract; `usadas` is the count of what each has used.
std::string ItinerariosEmAberto(const std::string& usadas) {
    // Built in three levels because a SELECT list cannot reuse its own aliases: Base gathers the
    // figures, Saldo derives Qtd, the outer one filters. With Quantidade 10, passenger quotas 3
    // and 4 used, Qtd is 3 and the row is listed; with 7 used it is 0 and drops out. Quantidade 0
    // or null means no quantity limit: Qtd shows 0 and the row stays unless the contract has a
    // value and its tickets exceed it (equal still passes). `usadas` is pasted inside Base, so it
    // may refer to Itinerario and Contrato, and must not yield NULL, or Qtd > 0 would fail.
    return "SELECT Id, Origem, Destino, Itinerario, CategoriaSAT, QtdDisp AS QuantidadeRequisitada, "
           "Qtd AS QuantidadeDisponivel, Valor AS ValorPadrao FROM ("
           " SELECT Base.*, IF(QtdDisp = 0, 0, QtdDisp - (QtdPass + QtdUsada)) AS Qtd FROM ("
           "  SELECT Itinerario.Id, Origem.Codigo AS Origem, Destino.Codigo AS Destino, "
           "  CONCAT(IFNULL(Origem.Nome, ''), ' x ', IFNULL(Destino.Nome, '')) AS Itinerario, TipoVeiculo.CategoriaSAT, "
           "  IFNULL(Itinerario.Quantidade, 0) AS QtdDisp, CAST(IFNULL(Itinerario.Valor, 0) AS DECIMAL(12,2)) AS Valor, "
           "  IFNULL((SELECT SUM(Cota.Quantidade) FROM PassagemRequisitadaPassageiro AS Cota "
           "    WHERE Cota.PassagemRequisitadaItinerario_Id = Itinerario.Id), 0) AS QtdPass, "
           "  IFNULL((SELECT SUM(Temp.A50NTarifa) FROM PassagemTemp AS Temp WHERE Temp.Contrato_Id = Contrato.Id "
           "    AND Temp.Situacao = 'Normal'), 0) AS VrTotPass, " +
           usadas +
           " AS QtdUsada, Contrato.TotalContrato "
           "  FROM PassagemRequisitadaItinerario AS Itinerario JOIN Contrato ON Contrato.Id = Itinerario.Contrato_Id "
           "  LEFT JOIN Seccionamento AS Origem ON Origem.Id = Itinerario.Seccionamento_Id_Origem "
           "  LEFT JOIN Seccionamento AS Destino ON Destino.Id = Itinerario.Seccionamento_Id_Destino "
           "  LEFT JOIN TipoVeiculo ON TipoVeiculo.Id = Itinerario.TipoVeiculo_Id "
           "  WHERE Itinerario.Contrato_Id = :Contrato AND Itinerario.Parcial = 0) AS Base) AS Saldo "
           "WHERE IF(QtdDisp = 0, NOT (TotalContrato <> 0 AND VrTotPass > TotalContrato), Qtd > 0) "
           "ORDER BY Origem, Id";
}

}  // namespace

// Gives limits, usage and balance in one row, or no row when the contract is of another type, is
// not approved or ended before today; ValidoAte equal to today, or null, still passes. The caller
// has to tell an empty result from a zero balance. Each nested SELECT uses what the one inside it
// computed: Base the raw flags and sums, Saldo the split by states and Liberado, Fatura the
// invoice discount, the outermost the balance.
platform::Variant TServicoContratos::VerificarContratoRequisitada(int32_t Contrato_Id) {
    // Each ALP line is worth its quantity times the unit price after additions and discounts: 2 x
    // (100 + 5 + 3 + 2 - 10) = 200. Additions and discounts are summed in subqueries, since
    // joining both would multiply the rows. kAlpsDoContrato ends inside a WHERE, so what follows
    // it must start with AND, and the test on ALP_Id is what links the lines to their Alp; without
    // it every line would pair with every ALP of the contract.
    const std::string somaAlp =
        std::string(
            "SELECT SUM(IFNULL(AlpPassagem.Quantidade, 0) * (IFNULL(AlpPassagem.Tarifa, 0) "
            "  + IFNULL(AlpPassagem.Seguro, 0) + IFNULL(AlpPassagem.TaxaEmbarque, 0) "
            "  + IFNULL((SELECT SUM(Adicional.Valor) FROM AlpPassagemAdicional AS Adicional "
            "      WHERE Adicional.ALPPassagem_Id = AlpPassagem.Id), 0) "
            "  - IFNULL((SELECT SUM(Desconto.Valor) FROM AlpPassagemDesconto AS Desconto "
            "      WHERE Desconto.ALPPassagem_Id = AlpPassagem.Id), 0))) "
            "FROM AlpPassagem JOIN ") +
        kAlpsDoContrato + " AND AlpPassagem.ALP_Id = Alp.Id AND Alp.Numero IS NOT NULL";
    // For 'Passagem Requisitada', a value of 10000 with 3000 in ALPs, 1000 in loose requisitions
    // and a 10% discount of type 'Fatura' leaves 10000 - 3000 - 1000 + 400 = 6400; the other type
    // subtracts only TotalPass. Without a contract value the balance can fall below zero, so read
    // it together with TemValor. Combinacao joins four flags: '1100' is value and itineraries, no
    // states, no open passenger quota. Loose requisitions must have no ALP at all, even an
    // unconfirmed one, so that none is counted twice. Liberado does not look at passenger quotas,
    // and TemPassageiro also counts those of partial itineraries.
    const std::string sql =
        std::string(
            "SELECT Id, PercAcrescimo, PercDesconto, Complemento, ValorContrato, TemValor, TemItiner, TemUF, "
            "TemPassageiro, Liberado, TotPasIti, TotPasSemItiSemUf, TotPasUF, TotPasPassageiro, "
            "ValorRequisicaoAvulsa, ValorPorALP, TemQtdSaldo, FaltaEmitirPasIti, FaltaEmitirPasItiAlp, "
            "CONCAT(TemValor, TemItiner, TemUF, IF(TemPassageiro = 1 AND TemQtdSaldo = 1, 1, 0)) AS Combinacao, "
            "TotalPass, DescontoFatura, "
            "CAST(IF(TipoContrato = 'Passagem Requisitada', ValorContrato - ValorPorALP - ValorRequisicaoAvulsa "
            "  + DescontoFatura, ValorContrato - TotalPass) AS DECIMAL(14,2)) AS SaldoContrato, AssumeRegraDescto "
            "FROM (SELECT Saldo.*, CAST(IF(TipoDesconto = 'Fatura', "
            "    ROUND((ValorPorALP + ValorRequisicaoAvulsa) * Desconto / 100, 2), 0) AS DECIMAL(14,2)) AS DescontoFatura "
            "  FROM (SELECT Base.*, IF(TotalContrato = 0 AND TemUF = 0 AND TemItiner = 0, 1, 0) AS Liberado, "
            "      CAST(IF(TemUF = 0, TotPasSemIti, 0) AS DECIMAL(14,2)) AS TotPasSemItiSemUf, "
            "      CAST(IF(TemUF = 1, TotPasSemIti, 0) AS DECIMAL(14,2)) AS TotPasUF "
            "    FROM (SELECT Contrato.Id, Contrato.TipoContrato, Contrato.TipoDesconto, Contrato.Desconto, "
            "        Contrato.TotalContrato, "
            "        IF(Contrato.TipoAcrescimo = 'Passagem', Contrato.Acrescimo, 0) AS PercAcrescimo, "
            "        IF(Contrato.TipoDesconto = 'Passagem', Contrato.Desconto, 0) AS PercDesconto, "
            "        Contrato.Complemento, Contrato.TotalContrato AS ValorContrato, "
            "        IF(Contrato.TotalContrato <> 0, 1, 0) AS TemValor, "
            "        IF(EXISTS (SELECT 1 FROM PassagemRequisitadaItinerario AS I WHERE I.Contrato_Id = Contrato.Id "
            "          AND I.Parcial = 0), 1, 0) AS TemItiner, "
            "        IF(EXISTS (SELECT 1 FROM PassagemRequisitadaUF AS U WHERE U.Contrato_Id = Contrato.Id), 1, 0) "
            "          AS TemUF, "
            "        IF(EXISTS (SELECT 1 FROM PassagemRequisitadaPassageiro AS P JOIN PassagemRequisitadaItinerario AS I "
            "          ON I.Id = P.PassagemRequisitadaItinerario_Id WHERE I.Contrato_Id = Contrato.Id), 1, 0) "
            "          AS TemPassageiro, "
            "        CAST(IFNULL((SELECT SUM(Temp.A50NTarifa) FROM PassagemTemp AS Temp "
            "          JOIN PassagemRequisitadaItinerario AS I ON I.Id = Temp.PassagemRequisitadaItinerario_Id "
            "          WHERE Temp.Contrato_Id = Contrato.Id AND Temp.Situacao = 'Normal' AND I.Parcial = 0), 0) "
            "          AS DECIMAL(14,2)) AS TotPasIti, "
            "        IFNULL((SELECT SUM(Temp.A50NTarifa) FROM PassagemTemp AS Temp WHERE Temp.Contrato_Id = Contrato.Id "
            "          AND Temp.Situacao = 'Normal' AND IFNULL(Temp.PassagemRequisitadaItinerario_Id, 0) = 0), 0) "
            "          AS TotPasSemIti, "
            "        CAST(IFNULL((SELECT SUM(Temp.A50NTarifa) FROM PassagemTemp AS Temp "
            "          JOIN PassagemRequisitadaPassageiro AS P ON P.Id = Temp.PassagemRequisitadaPassageiro_Id "
            "          JOIN PassagemRequisitadaItinerario AS I ON I.Id = P.PassagemRequisitadaItinerario_Id "
            "          WHERE I.Contrato_Id = Contrato.Id AND Temp.Situacao = 'Normal'), 0) AS DECIMAL(14,2)) "
            "          AS TotPasPassageiro, "
            "        CAST(IFNULL((SELECT SUM(Item.Valor * Item.Quantidade) FROM RequisicaoItem AS Item "
            "          JOIN Requisicao ON Requisicao.Id = Item.Requisicao_Id WHERE Requisicao.Contrato_Id = Contrato.Id "
            "          AND Requisicao.Confirmada = 1 "
            "          AND NOT EXISTS (SELECT 1 FROM Alp AS ComAlp WHERE ComAlp.Requisicao_Id = Requisicao.Id) "
            "          AND NOT EXISTS (SELECT 1 FROM AlpRequisicao AS ComAlp WHERE ComAlp.Requisicao_Id = Requisicao.Id)"
            "          ), 0) AS DECIMAL(14,2)) AS ValorRequisicaoAvulsa, "
            "        CAST(IFNULL((") +
        somaAlp +
        "), 0) AS DECIMAL(14,2)) AS ValorPorALP, "
        "        IF(EXISTS (SELECT 1 FROM PassagemRequisitadaPassageiro AS P JOIN PassagemRequisitadaItinerario AS I "
        "          ON I.Id = P.PassagemRequisitadaItinerario_Id WHERE I.Contrato_Id = Contrato.Id "
        "          AND IFNULL(P.Quantidade, 0) <> (SELECT COUNT(*) FROM PassagemTemp AS Temp "
        "            WHERE Temp.PassagemRequisitadaPassageiro_Id = P.Id AND Temp.Situacao = 'Normal' AND " +
        kMesCorrente +
        ")), 1, 0) AS TemQtdSaldo, "
        "        IF(EXISTS (SELECT 1 FROM PassagemRequisitadaItinerario AS I WHERE I.Contrato_Id = Contrato.Id "
        "          AND I.Parcial = 0 AND (IFNULL(I.Quantidade, 0) = 0 OR I.Quantidade <> (SELECT COUNT(*) "
        "            FROM PassagemTemp AS Temp JOIN PassagemRequisitadaItinerario AS I2 "
        "            ON I2.Id = Temp.PassagemRequisitadaItinerario_Id WHERE Temp.Contrato_Id = Contrato.Id "
        "            AND Temp.Situacao = 'Normal' AND I2.Parcial = 0 "
        "            AND I2.Seccionamento_Id_Origem <=> I.Seccionamento_Id_Origem "
        "            AND I2.Seccionamento_Id_Destino <=> I.Seccionamento_Id_Destino AND " +
        kMesCorrente +
        "))), 1, 0) AS FaltaEmitirPasIti, "
        "        IF(EXISTS (SELECT 1 FROM PassagemRequisitadaItinerario AS I WHERE I.Contrato_Id = Contrato.Id "
        "          AND I.Parcial = 0 AND (IFNULL(I.Quantidade, 0) = 0 OR I.Quantidade <> (SELECT "
        "            IFNULL(SUM(AlpPassagem.Quantidade), 0) FROM AlpPassagem JOIN Alp ON Alp.Id = AlpPassagem.ALP_Id "
        "            JOIN Requisicao AS AlpReq ON AlpReq.Id = Alp.Requisicao_Id "
        "            WHERE AlpReq.Contrato_Id = Contrato.Id AND Alp.Confirmada = 1 "
        "            AND AlpPassagem.Seccionamento_Id_Origem <=> I.Seccionamento_Id_Origem "
        "            AND AlpPassagem.Seccionamento_Id_Destino <=> I.Seccionamento_Id_Destino "
        "            AND AlpPassagem.Quantidade < I.Quantidade))), 1, 0) AS FaltaEmitirPasItiAlp, "
        "        CAST(IFNULL((SELECT SUM(Temp.A50NTarifa) FROM PassagemTemp AS Temp "
        "          JOIN Requisicao ON Requisicao.Id = Temp.Requisicao_Id WHERE Requisicao.Contrato_Id = Contrato.Id "
        "          AND Temp.Situacao = 'Normal'), 0) AS DECIMAL(14,2)) AS TotalPass, "
        "        Contrato.AssumeRegraDescto "
        "      FROM Contrato WHERE Contrato.Id = :Contrato "
        "      AND Contrato.TipoContrato IN ('Passagem Requisitada', 'Cliente com desconto') "
        "      AND Contrato.StatusContrato = 'Aprovado' "
        "      AND (Contrato.ValidoAte IS NULL OR Contrato.ValidoAte >= CURRENT_DATE)) AS Base) AS Saldo) AS Fatura "
        "ORDER BY Liberado DESC, TemPassageiro, TemItiner DESC, TemUF DESC, ValorContrato";
    // The statement holds :Contrato once, in the innermost WHERE; its subqueries reach the
    // contract through Contrato.Id, which is why one bound value is enough.
    return Pacote(ctx_, leitura_(), sql, Contrato_Id);
}

// Usage is the ALP quantity bought for the same origin and destination, over all dates, not by
// itinerary id. Two itineraries of the contract with the same pair are therefore each charged the
// full sum: with 10 each, no passenger quotas and 6 bought, both show 4 left. The <=> operator
// also matches two null ends, which = would not.
platform::Variant TServicoContratos::BuscarContratoRequisitadaItinerario(int32_t Contrato_Id) {
    // SUM over no rows is NULL, hence the IFNULL around the subquery: an itinerary with a quantity
    // but no ALPs would otherwise vanish from the list.
    return Pacote(ctx_, leitura_(), ItinerariosEmAberto(
                      "IFNULL((SELECT SUM(AlpPassagem.Quantidade) FROM AlpPassagem JOIN " + std::string(kAlpsDoContrato) +
                      " AND AlpPassagem.ALP_Id = Alp.Id "
                      "AND AlpPassagem.Seccionamento_Id_Origem <=> Itinerario.Seccionamento_Id_Origem "
                      "AND AlpPassagem.Seccionamento_Id_Destino <=> Itinerario.Seccionamento_Id_Destino), 0)"),
                  Contrato_Id);
}

// Here usage is the number of 'Normal' tickets tied to the itinerary itself and sold in the
// current month, so the quantity renews on the first of each month: 20 of 20 sold in January
// leaves 20 again on 1 February. The value test inside ItinerariosEmAberto has no month limit and
// does not renew.
platform::Variant TServicoContratos::BuscarContratoClienteItinerario(int32_t Contrato_Id) {
    return Pacote(ctx_, leitura_(), ItinerariosEmAberto(std::string("(SELECT COUNT(*) FROM PassagemTemp AS Temp "
                                                  "WHERE Temp.PassagemRequisitadaItinerario_Id = Itinerario.Id "
                                                  "AND Temp.Situacao = 'Normal' AND ") +
                                      kMesCorrente + ")"),
                  Contrato_Id);
}

// Joins the contract's states with themselves, so n states give n x n ordered pairs, each state
// with itself included: RJ and SP give RJ-RJ, RJ-SP, SP-RJ and SP-SP. A contract without states
// gives an empty result, which VerificarContratoRequisitada shows as TemUF 0. Like the two
// itinerary lists, it does not test whether the contract is approved or still valid; only that
// method does.
platform::Variant TServicoContratos::BuscarContratoRequisitadaUF(int32_t Contrato_Id) {
    // Both joins to UF are inner, so an entry whose state is not in UF appears on neither side of
    // a pair.
    return Pacote(ctx_, leitura_(), 
        "SELECT CONCAT(UFOrigem.Nome, ' x ', UFDestino.Nome) AS UFCombinada, UFOrigem.Sigla AS UF_Origem_Sigla, "
        "UFDestino.Sigla AS UF_Destino_Sigla "
        "FROM PassagemRequisitadaUF AS Origem JOIN UF AS UFOrigem ON UFOrigem.Id = Origem.UF_Id "
        "JOIN PassagemRequisitadaUF AS Destino ON Destino.Contrato_Id = Origem.Contrato_Id "
        "JOIN UF AS UFDestino ON UFDestino.Id = Destino.UF_Id "
        "WHERE Origem.Contrato_Id = :Contrato ORDER BY UFOrigem.Sigla, UFDestino.Sigla",
        Contrato_Id);
}
