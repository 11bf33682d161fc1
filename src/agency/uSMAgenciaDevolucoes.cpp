// uSMAgenciaDevolucoes: the refund, SCD, request, substitution and rebooking lists of the
// cash closing.
#include "agency/uAgenciaSql.h"
#include "agency/uFiltroFechamento.h"
#include "agency/uSMAgencia.h"
#include "host/uContextoChamada.h"
#include "platform/db/Query.h"

using agencia::ComPrefixo;
using platform::Variant;

namespace {

// Each value picks columns, joins and conditions inside SqlDevolucoes, so adding a list means
// checking every test on this enum there, not only the switch. A value without its own case would
// return confirmed refunds with no status condition.
enum class ListaDevolucao { Padrao, Credito, Dinheiro, ScdEmitido, ScdBaixado, Solicitacao };

// One row per refund item of the closing, in the shape each list gives it.
std::string SqlDevolucoes(TFiltroFechamento& f, ListaDevolucao lista, bool agrupar = false) {
    // The credit and cash lists share a shorter row: they add the ticket type, leave out
    // D.Automatica and the raw D.ValorMulta, and return the status only once.
    const bool resumida = lista == ListaDevolucao::Credito || lista == ListaDevolucao::Dinheiro;
    // The fare used for both the total and the default fine includes the intermediation and
    // service amounts. With Tarifa 100, intermediation 10 and service 5 it is 115, so a charged
    // fine with nothing stored becomes ROUND(115 * 0.05, 2) = 5.75, while a stored fine of 20
    // stays 20. The complement row is optional, hence the IFNULL on its fields.
    const std::string tarifa =
        "(P.Tarifa + IFNULL(C.IntermediacaoValor, 0) + IFNULL(C.TaxaServicoValor, 0))";
    // Insurance is the ticket's own value plus the fare of the ticket linked to it with type 11. A
    // scalar subquery may return only one row, so LIMIT 1 is required, and ordering by L.Id makes
    // the lowest link id win. Without such a link the second part counts as 0.
    const std::string seguro =
        "(IFNULL(P.Seguro, 0) + IFNULL((SELECT PV.Tarifa FROM VRK.PassagemVinculo L JOIN DaRod.MSGPA50 PV ON PV.Id = "
        "L.Passagem_Id_Vinculada WHERE L.Passagem_Id_Principal = P.Id AND L.Tipo = 11 ORDER BY L.Id LIMIT 1), 0))";
    // A charged fine is the stored one, or 5 % of the fare when none was stored.
    const std::string multa = "IF(D.CobrarMulta = 1, IF(IFNULL(D.ValorMulta, 0) = 0, ROUND(" + tarifa +
                              " * 0.05, 2), D.ValorMulta), 0)";
    // MIN reduces several card transactions to the lowest id and gives NULL when there are none,
    // which IFNULL turns into 0. A caller therefore reads 0 as no refund card transaction.
    std::string sql =
        "SELECT IFNULL((SELECT MIN(VTC.Id) FROM VRK.VendaTransacaoCartao VTC WHERE VTC.Tipo = 'Devolução' AND "
        "VTC.Venda_Id = Func_Venda_Id(P.Id)), 0) AS VendaTransacaoCartao_Id, ";
    if (lista == ListaDevolucao::Credito) sql += "Func_Venda_Id(P.Id) AS Numero_Venda, ";
    sql +=
        "P.Codigo AS Passagem_Codigo, P.Modelo AS Passagem_Modelo, TRIM(P.Serie) AS Passagem_Serie, P.Bilhete AS "
        "Passagem_Bilhete, P.Poltrona AS Passagem_Poltrona, P.CodLin AS Passagem_Linha, P.CodOrig AS "
        "Passagem_Origem, P.CodDes AS Passagem_Destino, ";
    if (resumida) sql += "P.TipoBilh AS Passagem_Tipo, ";
    sql += "IFNULL(C.IntermediacaoValor, 0) AS Passagem_IntermediacaoValor, IFNULL(C.TaxaServicoValor, 0) AS "
           "Passagem_TaxaServicoValor, P.Tarifa AS Passagem_Tarifa, P.TaxaEmb AS Passagem_TaxaEmb, " +
           seguro + " AS Passagem_Seguro, P.Pedagio AS Passagem_Pedagio, P.Balsa AS Passagem_Balsa, " + tarifa +
           " + " + seguro + " + P.TaxaEmb + P.Balsa + P.Pedagio AS Total, D.DataRegistro, D.HoraRegistro, ";
    if (!resumida) sql += "D.Situacao, D.Automatica, ";
    // The same two column names have different sources. The request list takes the amounts from
    // the refund header D, the other lists from the credit and cash amounts of the single item.
    if (lista == ListaDevolucao::Solicitacao)
        sql += "D.ValorRestituirViaFatura, D.ValorRestituirViaAgencia, ";
    else
        sql += "DPI.ValorCredito AS ValorRestituirViaFatura, DPI.ValorDinheiro AS ValorRestituirViaAgencia, ";
    if (!resumida) sql += "D.ValorMulta, ";
    // The longer lists have already selected D.Situacao above, so the second copy is named
    // Situacao_1 to keep column names distinct. The short lists have it only here and keep the
    // plain name.
    sql += multa + " AS Multa, D.Situacao AS " + std::string(resumida ? "Situacao" : "Situacao_1") + ", ";
    // ValorRestituirViaFatura and ValorRestituirViaAgencia are already taken by the item amounts,
    // so the header amounts get the suffix _1.
    if (lista == ListaDevolucao::Credito)
        sql += "DPI.ValorDinheiro, DPI.ValorCredito, D.ValorRestituirViaFatura AS ValorRestituirViaFatura_1, "
               "D.ValorRestituirViaAgencia AS ValorRestituirViaAgencia_1, ";
    if (lista == ListaDevolucao::Dinheiro)
        sql += "DPI.ValorDinheiro AS RestituicaoViaAgencia, DPI.ValorCredito AS RestituicaoViaFatura, ";
    sql += "IF(D.DevolverTaxaEmb = 1, 1, 0) AS DevolverTaxaEmb "
           "FROM VRK.DevolucaoPassagemItem DPI JOIN VRK.DevolucaoPassagem D ON D.Id = DPI.DevolucaoPassagem_Id "
           "JOIN DaRod.MSGPA50 P ON P.Id = DPI.MSGPA50_Id "
           "LEFT JOIN DaRod.MSGPA50Complemento C ON C.MSGPA50_Id = P.Id ";
    // For settled SCDs the agency and agent come from the settlement row B, for the other lists
    // from the issuer stored on the refund. Both branches must define the aliases S and PF,
    // because the shared filter below refers to them.
    if (lista == ListaDevolucao::ScdBaixado)
        sql += "JOIN VRK.DevolucaoPassagemBaixaScd B ON B.DevolucaoPassagemItem_Id = DPI.Id "
               "JOIN VRK.Seccionamento S ON S.Id = B.Seccionamento_Id "
               "LEFT JOIN VRK.Usuarios U ON U.IdUser = B.Usuario_Id "
               "LEFT JOIN VRK.PessoaFuncionario PF ON PF.Pessoa_Id = U.Pessoa_Id_Funcionario ";
    else
        sql += "JOIN VRK.Seccionamento S ON S.Id = D.Seccionamento_Id_AgenciaEmitente "
               "LEFT JOIN VRK.PessoaFuncionario PF ON PF.Pessoa_Id = D.Pessoa_Id_AgenteEmitente ";
    sql += "WHERE D.Confirmada = 1";
    // Requires a link of type 3 or 10 that starts at the refunded ticket. EXISTS is used instead
    // of a join so that several links do not repeat the refund row.
    const std::string vinculoAntigo =
        " AND EXISTS(SELECT 1 FROM VRK.PassagemVinculo L WHERE L.Passagem_Id_Principal = P.Id AND L.Tipo IN (3, 10))";
    switch (lista) {
    // IFNULL keeps refunds without a status: NULL <> 'SCD' is not true in SQL and would drop them,
    // whereas '' <> 'SCD' is true.
    case ListaDevolucao::Padrao: sql += " AND IFNULL(D.Situacao, '') <> 'SCD'"; break;
    case ListaDevolucao::Credito:
        sql += " AND IFNULL(D.Situacao, '') NOT IN ('Solicitação', 'SCD') AND D.Automatica = 1 AND "
               "D.DevolucaoPassagemTipo_Id = 9" + vinculoAntigo;
        break;
    case ListaDevolucao::Dinheiro:
        // Unlike the credit list, this one demands the exact status, so a refund with a NULL
        // status can appear under credit but not here. One with 'Devolução' meets the status test
        // of both lists.
        sql += " AND D.Situacao = 'Devolução' AND D.Automatica = 1 AND D.DevolucaoPassagemTipo_Id = 9" + vinculoAntigo;
        break;
    case ListaDevolucao::ScdEmitido:
    case ListaDevolucao::ScdBaixado: sql += " AND D.Situacao = 'SCD'"; break;
    case ListaDevolucao::Solicitacao:
        // A NULL invoice amount is left out along with zero, since NULL <> 0 is not true.
        sql += " AND D.Situacao IN ('Solicitação', 'SCD') AND D.ValorRestituirViaFatura <> 0";
        break;
    }
    // The period follows the settlement date only for settled SCDs, so an SCD issued in one period
    // and settled in a later one is listed by each date in its own list.
    sql += f.Agencia("S.Codigo") + f.Agente("PF.CodigoSAT") + f.Empresa("P.Empresa") +
           f.Periodo(lista == ListaDevolucao::ScdBaixado ? "B.DataBaixa" : "D.DataRegistro");
    // The request list repeats the header amounts on each item row. A refund with two items gives
    // two rows with the same amounts, and grouping reduces them to one, so the amounts can be
    // summed without counting twice.
    if (agrupar) sql += " GROUP BY D.Id";
    return sql;
}

// Shared path of the refund lists: check the agency, build the filter, build the SQL with it and
// run both together. The agency check stays outside ComPrefixo, and the same filter object must
// serve the SQL text and the execution.
Variant Devolucoes(TContextoChamada& ctx, const std::string& prefixo, ListaDevolucao lista, const std::string& agencia,
                   const std::string& agente, const std::string& empresa, platform::TDateTime inicio,
                   platform::TDateTime fim, bool agrupar = false) {
    VerificarAgenciaDoFechamento(agencia);
    return ComPrefixo(prefixo, [&] {
        TFiltroFechamento f(agencia, agente, empresa, inicio, fim);
        return PacoteDoFiltro(ctx, SqlDevolucoes(f, lista, agrupar), f);
    });
}

// A confirmed, uncancelled sale of the closing's agency, with its seller.
std::string VendaSubst(TFiltroFechamento& f, const std::string& periodo) {
    // The text begins with joins and already contains the WHERE, so callers must put their own
    // joins before it and add further conditions with AND. The sales table must be present under
    // the name Venda. No company condition is included; a caller that needs one appends it.
    return " JOIN VRK.Seccionamento S ON S.Id = Venda.Seccionamento_Id LEFT JOIN VRK.PessoaFuncionario PF ON "
           "PF.Pessoa_Id = Venda.Pessoa_Id_Vendedor WHERE Venda.Confirmada = 1 AND NOT EXISTS(SELECT 1 FROM "
           "VRK.VendaCancelamento VC WHERE VC.Venda_Id = Venda.Id)" +
           f.Agencia("S.Codigo") + f.Agente("PF.CodigoSAT") + f.Periodo(periodo);
}

// Works only in a query that exposes the table as Venda, and yields 0 when the sale has no card
// transaction of type 'Venda'.
const char* kTransacaoVenda =
    "IFNULL((SELECT MIN(VTC.Id) FROM VRK.VendaTransacaoCartao VTC WHERE VTC.Tipo = 'Venda' AND VTC.Venda_Id = "
    "Venda.Id), 0) AS VendaTransacaoCartao_Id";

// Each part has its own IFNULL because a single NULL would make the whole sum NULL. A ticket
// missing from a LEFT JOIN therefore totals 0.
std::string ValorSemDesconto(const std::string& p, const std::string& c) {
    return "(IFNULL(" + p + ".Tarifa, 0) + IFNULL(" + c + ".IntermediacaoValor, 0) + IFNULL(" + c +
           ".TaxaServicoValor, 0) + IFNULL(" + p + ".TaxaEmb, 0) + IFNULL(" + p + ".Seguro, 0) + IFNULL(" + p +
           ".Balsa, 0) + IFNULL(" + p + ".Pedagio, 0))";
}

std::string Chave(const std::string& p) {
    return "CONCAT(" + p + ".Codigo, ' | ', TRIM(" + p + ".Modelo), ' | ', TRIM(" + p + ".Serie), ' | ', " + p +
           ".Bilhete)";
}

}  // namespace

// Declares the parameters that ARGS_DEV passes on by name, so the two macros must change together.
// The three codes have the same type, and swapping them would still compile.
#define FILTRO_DEV                                                                                              \
    const std::string &Agencia_Codigo, const std::string &Agente_Codigo, const std::string &Empresa_Codigo, \
        TDateTime DataInicio, TDateTime DataFim
#define ARGS_DEV Agencia_Codigo, Agente_Codigo, Empresa_Codigo, DataInicio, DataFim

Variant TSMAgencia::ListarPassagemDevolucao(FILTRO_DEV) {
    return Devolucoes(ContextoDe(*this), "Erro ao listar passagens devolvidas do agente: ", ListaDevolucao::Padrao, ARGS_DEV);
}
Variant TSMAgencia::ListarPassagemDevolucaoCredito(FILTRO_DEV) {
    return Devolucoes(ContextoDe(*this), "Erro ao listar passagens devolvidas para crédito: ", ListaDevolucao::Credito, ARGS_DEV);
}
Variant TSMAgencia::ListarPassagemDevolucaoDinheiro(FILTRO_DEV) {
    return Devolucoes(ContextoDe(*this), "Erro ao listar passagens devolvidas para crédito: ", ListaDevolucao::Dinheiro, ARGS_DEV);
}
Variant TSMAgencia::ListarPassagemDevolucaoSCDEmitido(FILTRO_DEV) {
    return Devolucoes(ContextoDe(*this), "Erro ao listar passagens devolvidas scd (emitidas) do agente: ", ListaDevolucao::ScdEmitido,
                      ARGS_DEV);
}
Variant TSMAgencia::ListarPassagemDevolucaoSCDBaixado(FILTRO_DEV) {
    return Devolucoes(ContextoDe(*this), "Erro ao listar passagens devolvidas scd (baixadas) do agente: ", ListaDevolucao::ScdBaixado,
                      ARGS_DEV);
}
// Only this list lets the caller choose grouping; the others use the default of one row per item.
Variant TSMAgencia::ListarPassagemDevolucaoSolicitacao(FILTRO_DEV, bool eAgrupar) {
    return Devolucoes(ContextoDe(*this), "Erro ao listar as solicitações do agente: ", ListaDevolucao::Solicitacao, ARGS_DEV, eAgrupar);
}

// Covers only substitutions without an exemption whose difference is negative. Those with an
// exemption go to ListarVendaSubstituicaoIsenta, so no row appears in both.
Variant TSMAgencia::ListarVendaSubstituicao(FILTRO_DEV) {
    VerificarAgenciaDoFechamento(Agencia_Codigo);
    TFiltroFechamento f(ARGS_DEV);
    return PacoteDoFiltro(ContextoDe(*this), std::string("SELECT ") + kTransacaoVenda +
                              ", VS.ValorDiferenca, VS.ValorRestituirViaFatura, VS.ValorRestituirViaAgencia, "
                              "VS.ValorRecebido FROM VRK.VendaSubstituicao VS JOIN VRK.Venda ON Venda.Id = "
                              "VS.Venda_Id" + VendaSubst(f, "DATE(VS.DataHoraRegistro)") +
                              " AND VS.SubstituicaoIsencao_Id IS NULL AND VS.ValorDiferenca < 0",
                          f);
}

Variant TSMAgencia::ListarVendaSubstituicaoIsenta(FILTRO_DEV) {
    VerificarAgenciaDoFechamento(Agencia_Codigo);
    TFiltroFechamento f(ARGS_DEV);
    // The difference is new minus old: an old ticket of 120 replaced by one of 100 gives -20. If
    // the substitution has no ticket link, the LEFT JOINs keep the row, with both totals at 0.
    const std::string antiga = ValorSemDesconto("Antiga", "AC"), nova = ValorSemDesconto("Nova", "NC");
    return PacoteDoFiltro(ContextoDe(*this),
        "SELECT IFNULL(SI.eDiferenca, 0) AS eDiferenca, IFNULL(SI.eMulta, 0) AS eMulta, " + Chave("Antiga") +
            " AS Passagem_Antiga, " + Chave("Nova") + " AS Passagem_Nova, " + antiga + " AS Antiga, " + nova +
            " AS Nova, " + nova + " - " + antiga +
            " AS Diferenca FROM VRK.VendaSubstituicao VS JOIN VRK.Venda ON Venda.Id = VS.Venda_Id "
            "LEFT JOIN VRK.SubstituicaoIsencao SI ON SI.Id = VS.SubstituicaoIsencao_Id "
            "LEFT JOIN VRK.PassagemVinculo L ON L.Id = VS.PassagemVinculo_Id "
            "LEFT JOIN DaRod.MSGPA50 Antiga ON Antiga.Id = L.Passagem_Id_Principal "
            "LEFT JOIN DaRod.MSGPA50Complemento AC ON AC.MSGPA50_Id = Antiga.Id "
            "LEFT JOIN DaRod.MSGPA50 Nova ON Nova.Id = L.Passagem_Id_Vinculada "
            "LEFT JOIN DaRod.MSGPA50Complemento NC ON NC.MSGPA50_Id = Nova.Id" +
            VendaSubst(f, "DATE(VS.DataHoraRegistro)") + " AND VS.SubstituicaoIsencao_Id IS NOT NULL",
        f);
}

Variant TSMAgencia::ListarVendaSubstituicaoRequisitada(FILTRO_DEV) {
    VerificarAgenciaDoFechamento(Agencia_Codigo);
    TFiltroFechamento f(ARGS_DEV);
    return PacoteDoFiltro(ContextoDe(*this), "SELECT R.Valor FROM VRK.VendaSubstituicaoRequisitada R JOIN VRK.Venda ON Venda.Id = "
                          "R.Venda_Id" + VendaSubst(f, "DATE(R.DataHoraRegistro)"),
                          f);
}

// Leaves out a ticket linked with type 9 to another whose TipoBilh is '25'. The extra conditions
// follow VendaSubst because it supplies the WHERE, and ORDER BY must stay last.
Variant TSMAgencia::ListarRemarcacaoAgente(FILTRO_DEV) {
    VerificarAgenciaDoFechamento(Agencia_Codigo);
    return ComPrefixo("Erro ao gerar ListarRemarcacaoAgente: ", [&] {
        TFiltroFechamento f(ARGS_DEV);
        return PacoteDoFiltro(ContextoDe(*this),
            std::string("SELECT ") + kTransacaoVenda +
                ", P.Codigo AS Passagem_Codigo, P.Modelo AS Passagem_Modelo, TRIM(P.Serie) AS Passagem_Serie, "
                "P.Bilhete AS Passagem_Bilhete, P.Poltrona AS Passagem_Poltrona, P.CodLin AS Passagem_Linha, "
                "P.CodOrig AS Passagem_Origem, P.CodDes AS Passagem_Destino, VR.Valor, 'Remarcação' AS Tipo, "
                "Venda.DataRegistro, Venda.HoraRegistro FROM VRK.VendaRemarcacao VR JOIN VRK.Venda ON Venda.Id = "
                "VR.Venda_Id JOIN DaRod.MSGPA50 P ON P.Id = VR.Msgpa50_Id" +
                VendaSubst(f, "Venda.DataRegistro") + " AND Venda.Tipo = 'Venda'" + f.Empresa("P.Empresa") +
                " AND NOT EXISTS(SELECT 1 FROM VRK.PassagemVinculo L JOIN DaRod.MSGPA50 M ON M.Id = "
                "L.Passagem_Id_Vinculada WHERE L.Passagem_Id_Principal = P.Id AND L.Tipo = 9 AND M.TipoBilh = '25') "
                "ORDER BY VR.Id",
            f);
    });
}

// Returns the sale's rebooking rows whatever its confirmation, cancellation or date, unlike the
// closing list above.
Variant TSMAgencia::ListarRemarcacaoPorVenda(int32_t pVenda_Id) {
    return PacotePorId(ContextoDe(*this), "SELECT * FROM VRK.VendaRemarcacao WHERE Venda_Id = :Venda_Id",
                       "Venda_Id", pVenda_Id);
}

Variant TSMAgencia::ListarSubstituicaoPorVenda(int32_t pVenda_Id) {
    return PacotePorId(ContextoDe(*this), "SELECT * FROM VRK.VendaSubstituicao WHERE Venda_Id = :Venda_Id",
                       "Venda_Id", pVenda_Id);
}

#undef FILTRO_DEV
#undef ARGS_DEV
