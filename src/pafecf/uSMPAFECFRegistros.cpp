// uSMPAFECF (register data): one query per fiscal register over the coupon records of an
// agency or of a state, its rows as a data packet (see uSMPAFECF.h).
//
// The common selections:
//   S-A   an agency's confirmed, not cancelled sales with a payment plan, printed in the
//         period. The plan is an existence test: a sale with two plan rows counts its
//         coupons once, since these figures reach the tax authority.
//   S-AZ  S-A beside the printer's Redução Z of the sale's day.
//   S-L   S-A without the plan condition.
//   S-U   the confirmed, not cancelled sales of a state's agencies, printed in the period,
//         with the boarding agency's place and state.
// A component the ticket does not have (NULL) counts as 0 in the totals, so a coupon
// without insurance still reaches the total.
#include <map>

#include "host/uContextoChamada.h"
#include "pafecf/uPAFECFComum.h"
#include "pafecf/uSMPAFECF.h"
#include "platform/core/Convert.h"
#include "platform/db/Query.h"

using namespace pafecf;

// Publishes the fiscal register queries as remote methods and runs them. A published call reaches
// a method whose name is also the key of its statement in Registros(); Executar looks the
// statement up, binds the place and the period, and hands the query to Pacote, which returns the
// rows. The statements are assembled from shared SQL fragments, so a change to one fragment alters
// every register built on it. Convenio60R and ICMS_UFsAtendidas prepare their own query instead of
// going through Executar. The parameter names listed here follow the order of the C++ arguments.
void TSMPAFECF::PublishRegistros(platform::rpc::MethodTable<TSMPAFECF>& t) {
    t.Publish("Convenio60A", &TSMPAFECF::Convenio60A, {"FAgencia", "FDataInicial", "FDataFinal"}).Reads();
    t.Publish("Convenio60D", &TSMPAFECF::Convenio60D, {"FAgencia", "FDataInicial", "FDataFinal"}).Reads();
    t.Publish("Convenio60I", &TSMPAFECF::Convenio60I, {"FAgencia", "FDataInicial", "FDataFinal"}).Reads();
    t.Publish("Convenio60M", &TSMPAFECF::Convenio60M, {"FAgencia", "FDataInicial", "FDataFinal"}).Reads();
    t.Publish("Convenio60R", &TSMPAFECF::Convenio60R, {"FAgencia", "FMes", "FAno"}).Reads();
    t.Publish("Convenio75", &TSMPAFECF::Convenio75, {"FAgencia", "FDataInicial", "FDataFinal"}).Reads();
    t.Publish("Registro61_SINTEGRA", &TSMPAFECF::Registro61_SINTEGRA, {"FAgencia", "ADataInicial", "ADataFinal"}).Reads();
    t.Publish("RegistroC350_SPED", &TSMPAFECF::RegistroC350_SPED, {"FAgencia", "ADataInicial", "ADataFinal"}).Reads();
    t.Publish("RegistroC460_SPED", &TSMPAFECF::RegistroC460_SPED, {"FAgencia", "ADataInicial", "ADataFinal"}).Reads();
    t.Publish("RegistroC490_SPED", &TSMPAFECF::RegistroC490_SPED, {"FAgencia", "ADataInicial", "ADataFinal"}).Reads();
    t.Publish("RegistroD300_SPED", &TSMPAFECF::RegistroD300_SPED, {"FAgencia", "ADataInicial", "ADataFinal"}).Reads();
    t.Publish("RegistroD301_SPED", &TSMPAFECF::RegistroD301_SPED, {"FAgencia", "ADataInicial", "ADataFinal"}).Reads();
    t.Publish("RegistroD310_SPED", &TSMPAFECF::RegistroD310_SPED, {"FAgencia", "ADataInicial", "ADataFinal"}).Reads();
    // From here to RegistroE110_SPED the first argument is a state's Sigla instead of an agency's
    // Codigo. Both are plain strings, so the compiler cannot tell them apart; a value of the wrong
    // kind simply fails to match in the WHERE.
    t.Publish("Registro0200_SPED", &TSMPAFECF::Registro0200_SPED, {"FUF", "ADataInicial", "ADataFinal"}).Reads();
    t.Publish("RegistroD365_SPED", &TSMPAFECF::RegistroD365_SPED, {"FUF", "ADataInicial", "ADataFinal"}).Reads();
    t.Publish("RegistroD370_SPED", &TSMPAFECF::RegistroD370_SPED, {"FUF", "ADataInicial", "ADataFinal"}).Reads();
    t.Publish("RegistroD390_SPED", &TSMPAFECF::RegistroD390_SPED, {"FUF", "ADataInicial", "ADataFinal"}).Reads();
    t.Publish("RegistroE110_SPED", &TSMPAFECF::RegistroE110_SPED, {"FUF", "ADataInicial", "ADataFinal"}).Reads();
    // The dates come first and the agency last, unlike the other agency registers. The list has to
    // keep the order of the method's own parameters.
    t.Publish("RegistroD290_AtoCotepe", &TSMPAFECF::RegistroD290_AtoCotepe,
              {"ADataInicial", "ADataFinal", "AAGencia"}).Reads();
    t.Publish("ICMS_UFsAtendidas", &TSMPAFECF::ICMS_UFsAtendidas, {}).Reads();
    t.Publish("ImprimirIdaeVoltaPorSeccionamento", &TSMPAFECF::ImprimirIdaeVoltaPorSeccionamento,
              {"FAgencia", "FDataInicial", "FDataFinal"}).Reads();
}

namespace {

// Per-component columns for a group of coupons: how many carry the component, a fixed code, the
// sum, and the sum times the rate. Two coupons with Tarifa 100 and 50 at Aliquota 12 give Tarifa
// 2, TotalTarifa 150 and ICMSTarifa 18. A NULL component fails the > 0 test and is not counted,
// and SUM skips it; if the whole group is NULL, its sum and ICMS are NULL too. The rate stands
// outside the SUM, so these ICMS columns presuppose one rate per group.
const std::string kP =
    "SUM(IF(Passagem.Tarifa > 0, 1, 0)) AS Tarifa, '123' AS CodigoTarifa, "
    "SUM(IF(Passagem.TaxaEmb > 0, 1, 0)) AS TaxaEmb, '124' AS CodigoTaxaEmb, "
    "SUM(IF(Passagem.Seguro > 0, 1, 0)) AS Seguro, '125' AS CodigoSeguro, "
    "SUM(IF(Passagem.Pedagio > 0, 1, 0)) AS Pedagio, '126' AS CodigoPedagio, "
    "SUM(Passagem.Tarifa) AS TotalTarifa, SUM(Passagem.TaxaEmb) AS TotalTaxaEmb, SUM(Passagem.Seguro) AS TotalSeguro, "
    "SUM(Passagem.Pedagio) AS TotalPedagio, VendaItemECF.Aliquota, "
    "SUM(Passagem.Tarifa) * (VendaItemECF.Aliquota / 100) AS ICMSTarifa, "
    "SUM(Passagem.TaxaEmb) * (VendaItemECF.Aliquota / 100) AS ICMSTaxaEmb, "
    "SUM(Passagem.Seguro) * (VendaItemECF.Aliquota / 100) AS ICMSSeguro, "
    "SUM(Passagem.Pedagio) * (VendaItemECF.Aliquota / 100) AS ICMSPedagio";

// One coupon's total (the ferry left out) and the sum of them.
const std::string kValorCupom =
    "(IFNULL(Passagem.Tarifa, 0) + IFNULL(Passagem.TaxaEmb, 0) + IFNULL(Passagem.Seguro, 0) + "
    "IFNULL(Passagem.Pedagio, 0))";
// Works only because kValorCupom carries its own outer parentheses, which become those of SUM.
// They also let Registro61_SINTEGRA multiply each coupon by its own rate before adding: 100 at 12
// and 50 at 7 give 12 + 3.50 = 15.50.
const std::string kT = "SUM" + kValorCupom;

// Must come straight after WHERE, since it opens without AND, and ends in a space so that the next
// condition can be appended. BETWEEN includes both end dates. A sale is dropped as soon as one
// VendaCancelamento row points to it, and also when Confirmada is 0 or NULL.
const std::string kVendaValida =
    "Venda.Confirmada AND NOT EXISTS(SELECT Id FROM VendaCancelamento WHERE Venda_Id = Venda.Id) "
    "AND VendaItemECF.DataImpressao BETWEEN :DataInicial AND :DataFinal ";
// Opens with AND, so it can only follow another condition. SU does not include it;
// RegistroD390_SPED adds it at the start of its resto.
const std::string kComPlano = "AND EXISTS(SELECT 1 FROM VendaPlanoAcerto WHERE VendaPlanoAcerto.Venda_Id = Venda.Id) ";

// The base of the sales statements: one row per VendaItemECF, which is what the sums and counts
// rely on. Both joins are inner, so an item without its sale or its ticket row drops out. The
// leading space separates FROM from the column list, and the other fragments refer to the alias
// Passagem.
const std::string kDeVenda =
    " FROM VendaItemECF JOIN Venda ON Venda.Id = VendaItemECF.Venda_Id "
    "JOIN Darod.MSGPA50 AS Passagem ON Passagem.Id = VendaItemECF.MSGPA50_Id ";
// The agency is the Seccionamento of the sale. The alias is needed because the same table is
// joined again as Origem, and in two statements as Destino.
const std::string kAgencia = "JOIN Seccionamento AS Agencia ON Agencia.Id = Venda.Seccionamento_Id ";
// A LEFT JOIN, so coupons of a day with no Redução Z row stay in the result with NULL in its
// columns. It presupposes at most one such row per printer and day: a second one would repeat each
// coupon and double the sums. RegistroD390_SPED writes its own join, matching on DataImpressao
// instead of DataRegistro.
const std::string kReducaoZDoDia =
    "LEFT JOIN ECFItemReducaoZ ON ECFItemReducaoZ.ECFItem_Id = VendaItemECF.ECFItem_Id "
    "AND ECFItemReducaoZ.DataMovimento = Venda.DataRegistro ";
// Goes from the ticket's boarding code to the place and its state, whose ICMSSaida serves as the
// rate in the state registers. The joins are inner: a ticket whose CodEmb has no Seccionamento, or
// whose place has no state, leaves the totals. Codigo has to be unique in Seccionamento, or a
// coupon would be counted more than once.
const std::string kOrigem =
    "JOIN Seccionamento AS Origem ON Origem.Codigo = Passagem.CodEmb "
    "JOIN Localidade AS LocOrigem ON LocOrigem.Id = Origem.Localidade_Id "
    "JOIN UF AS UFOrigem ON UFOrigem.Id = LocOrigem.Uf_Id ";

// Selections: the columns, then the conditions and grouping after the common ones.
std::string SA(const std::string& colunas, const std::string& resto) {
    // resto continues the WHERE clause, so it may start with further AND conditions or go directly
    // to GROUP BY. Registro61_SINTEGRA, for example, passes AND VendaItemECF.NF IS NOT NULL
    // followed by its GROUP BY.
    return "SELECT " + colunas + kDeVenda + kAgencia + "WHERE " + kVendaValida + kComPlano +
           "AND Agencia.Codigo = :Agencia " + resto;
}
std::string SAZ(const std::string& colunas, const std::string& resto) {
    // The extra join has to stand before WHERE; it makes the ECFItemReducaoZ columns available to
    // colunas and resto.
    return "SELECT " + colunas + kDeVenda + kAgencia + kReducaoZDoDia + "WHERE " + kVendaValida + kComPlano +
           "AND Agencia.Codigo = :Agencia " + resto;
}
std::string SL(const std::string& colunas, const std::string& resto) {
    // Serves as the inner query of RegistroD300_SPED and RegistroD310_SPED, where ComICMS wraps
    // it.
    return "SELECT " + colunas + kDeVenda + kAgencia + "WHERE " + kVendaValida + "AND Agencia.Codigo = :Agencia " +
           resto;
}
std::string SU(const std::string& colunas, const std::string& juncoes, const std::string& resto) {
    // Two states take part: UFAgencia filters by :UF, while UFOrigem describes the boarding place.
    // An agency in SC that sells a ticket boarding in PR is selected with :UF = SC, but its coupon
    // carries the rate of PR. juncoes follows the fixed joins, so it can use their aliases; it
    // must be empty or end in a space, because WHERE comes right after it.
    return "SELECT " + colunas + kDeVenda + kAgencia +
           "JOIN Localidade AS LocAgencia ON LocAgencia.Id = Agencia.Localidade_Id "
           "JOIN UF AS UFAgencia ON UFAgencia.Id = LocAgencia.Uf_Id " +
           kOrigem + juncoes + "WHERE " + kVendaValida + "AND UFAgencia.Sigla = :UF " + resto;
}
// The outer query that adds the ICMS of each row's ValorTotal at its rate.
std::string ComICMS(const std::string& colunas, const std::string& interna) {
    // interna must return columns named ValorTotal, Aliquota and ECFItem_Id, and colunas has to
    // name its columns through Consulta. Rounding happens once, on the grouped total: 1234.56 at
    // 12 is 148.1472 and becomes 148.15. A NULL rate gives a NULL ICMS. The outer ORDER BY is the
    // one that decides the row order, since SQL does not keep the order of a derived table.
    return "SELECT " + colunas +
           ", ROUND((Consulta.ValorTotal * (Consulta.Aliquota / 100)), 2) AS ICMS FROM (" + interna +
           ") AS Consulta ORDER BY Consulta.ECFItem_Id";
}

// Ends in a comma, so at least one more column must follow. SubSerie takes the ticket's Modelo
// here, whereas RegistroD300_SPED fills Serie and SubSerie from CRZ and COO.
const std::string kDocumento =
    "VendaItemECF.DataImpressao AS DataEmissao, Passagem.Serie AS Serie, Passagem.Modelo AS SubSerie, "
    "Passagem.NumDoc AS NumDOC, ";

// Statements keyed by the exact method name, with :DataInicial and :DataFinal in each and either
// :Agencia or :UF for the place. Several registers split the coupons by VendaItemECF.NF:
// Registro61_SINTEGRA and RegistroC350_SPED take those that have one, while C460, C490, D300, D310
// and the state registers take those without, so a coupon does not enter both sides.
const std::map<std::string, std::string>& Registros() {
    // Built once, on the first call, which C++ makes thread-safe. It reads the string constants
    // above, so it must not be called from a static initializer of another source file that could
    // run before they are constructed. Many statements select columns that are neither grouped nor
    // aggregated, which MySQL accepts only with ONLY_FULL_GROUP_BY off.
    static const std::map<std::string, std::string> r = {
        {"Convenio60A",
         SAZ("VendaItemECF.DataImpressao AS DataEmissao, VendaItemECF.NumeroECF AS NumeroECF, VendaItemECF.Aliquota, "
             "ECFItemReducaoZ.VendaBrutaDiaria AS TotalizadorParcial",
             "GROUP BY VendaItemECF.DataImpressao")},
        {"Convenio60D",
         SAZ("VendaItemECF.DataImpressao AS DataEmissao, VendaItemECF.NumeroECF AS NumeroECF, " + kP,
             "GROUP BY VendaItemECF.DataImpressao ORDER BY VendaItemECF.ECFItem_Id")},
        {"Convenio60I",
         SAZ("Venda.DataRegistro AS DataEmissao, VendaItemECF.NumeroECF AS NumeroECF, VendaItemECF.COO, " + kP,
             "GROUP BY VendaItemECF.COO")},
        {"Convenio60M",
         SAZ("VendaItemECF.DataImpressao AS DataEmissao, VendaItemECF.NumeroECF AS NumeroECF, "
             "VendaItemECF.NumeroOrdemUsuarioECF AS Ordem, '2D' AS CodigoFiscal, MIN(VendaItemECF.COO) AS COOInicio, "
             "MAX(VendaItemECF.COO) AS COOFinal, VendaItemECF.CRZ, ECFItemReducaoZ.CRO, "
             "ECFItemReducaoZ.VendaBrutaDiaria, ECFItemReducaoZ.TotalizadorParcial",
             "GROUP BY VendaItemECF.DataImpressao")},
        {"Convenio60R",
         SAZ("Venda.DataRegistro AS DataEmissao, VendaItemECF.NumeroECF AS NumeroECF, " + kP,
             "GROUP BY MONTH(Venda.DataRegistro) = :Mes, YEAR(Venda.DataRegistro) = :Ano")},
        {"Convenio75", SAZ("DISTINCT " + kP, "AND Passagem.Tarifa > 0 GROUP BY VendaItemECF.COO")},
        {"Registro61_SINTEGRA",
         SA(kDocumento + "MIN(VendaItemECF.NF) AS NumeroIni, MAX(VendaItemECF.NF) AS NumeroFim, VendaItemECF.NF AS "
                         "NotaFiscal, VendaItemECF.NumeroECF AS NumeroECF, " +
                kP + ", " + kT + " AS Total, ROUND(SUM(" + kValorCupom +
                " * (VendaItemECF.Aliquota / 100)), 2) AS TotalICMS",
            "AND VendaItemECF.NF IS NOT NULL GROUP BY VendaItemECF.DataImpressao")},
        {"RegistroC350_SPED",
         SAZ(kDocumento + "VendaItemECF.NF AS NotaFiscal, VendaItemECF.NumeroECF AS NumeroECF, " + kP + ", " + kT +
                 " AS Total",
             "AND VendaItemECF.NF IS NOT NULL GROUP BY VendaItemECF.NF")},
        {"RegistroC460_SPED",
         SAZ(kDocumento + "Passagem.NomePass, VendaItemECF.COO AS COO, VendaItemECF.NumeroECF AS NumeroECF, " + kP +
                 ", " + kT + " AS Total",
             "AND VendaItemECF.NF IS NULL GROUP BY VendaItemECF.COO ORDER BY VendaItemECF.NumeroECF")},
        {"RegistroC490_SPED",
         SAZ(kDocumento + "VendaItemECF.NF AS NotaFiscal, VendaItemECF.NumeroECF AS NumeroECF, " + kP + ", " + kT +
                 " AS Total",
             "AND VendaItemECF.NF IS NULL GROUP BY VendaItemECF.DataImpressao")},
        {"RegistroD300_SPED",
         ComICMS("Consulta.DataEmissao, Consulta.NumeroECF, Consulta.Aliquota, Consulta.CCF_Ini, Consulta.CCF_Fim, "
                 "Consulta.Serie, Consulta.SubSerie, Consulta.ValorTotal",
                 SL("VendaItemECF.ECFItem_Id, VendaItemECF.DataImpressao AS DataEmissao, VendaItemECF.NumeroECF AS "
                    "NumeroECF, VendaItemECF.Aliquota AS Aliquota, MIN(VendaItemECF.CCF) AS CCF_Ini, "
                    "MAX(VendaItemECF.CCF) AS CCF_Fim, VendaItemECF.CRZ AS Serie, VendaItemECF.COO AS SubSerie, " +
                        kT + " AS ValorTotal",
                    "AND VendaItemECF.NF IS NULL GROUP BY VendaItemECF.DataImpressao "
                    "ORDER BY VendaItemECF.ECFItem_Id"))},
        {"RegistroD301_SPED",
         "SELECT VendaItemECF.CCFCancelado FROM VendaItemECF JOIN Venda ON Venda.Id = VendaItemECF.Venda_Id " +
             kAgencia +
             "WHERE Agencia.Codigo = :Agencia AND VendaItemECF.DataImpressao BETWEEN :DataInicial AND :DataFinal "
             "AND VendaItemECF.CCFCancelado IS NOT NULL"},
        {"RegistroD310_SPED",
         ComICMS("Consulta.DataEmissao, Consulta.NumeroECF, Consulta.TotalPassagem, Consulta.Aliquota, "
                 "Consulta.ValorTotal",
                 SL("VendaItemECF.ECFItem_Id, VendaItemECF.DataImpressao AS DataEmissao, VendaItemECF.NumeroECF AS "
                    "NumeroECF, COUNT(Passagem.Id) AS TotalPassagem, VendaItemECF.Aliquota AS Aliquota, " +
                        kT + " AS ValorTotal",
                    "AND VendaItemECF.NF IS NULL GROUP BY Venda.Seccionamento_Id, VendaItemECF.DataImpressao "
                    "ORDER BY VendaItemECF.ECFItem_Id"))},
        {"Registro0200_SPED",
         SU("DISTINCT UFOrigem.ICMSSaida AS Aliquota, SUM(IF(Passagem.Tarifa > 0, 1, 0)) AS TemTarifa, "
            "SUM(IF(Passagem.TaxaEmb > 0, 1, 0)) AS TemTaxaEmbarque, SUM(IF(Passagem.Seguro > 0, 1, 0)) AS TemSeguro, "
            "SUM(IF(Passagem.Pedagio > 0, 1, 0)) AS TemPedagio",
            "", "AND VendaItemECF.NF IS NULL GROUP BY UFOrigem.ICMSSaida")},
        {"RegistroD365_SPED",
         ComICMS("Consulta.DataEmissao, Consulta.NumeroECF, Consulta.TotalPassagem, Consulta.Aliquota, "
                 "Consulta.ValorTotal, Consulta.UFOrigem, Consulta.IBGE",
                 SU("VendaItemECF.ECFItem_Id, VendaItemECF.DataImpressao AS DataEmissao, VendaItemECF.NumeroECF AS "
                    "NumeroECF, COUNT(Passagem.Id) AS TotalPassagem, UFOrigem.ICMSSaida AS Aliquota, " +
                        kT + " AS ValorTotal, UFOrigem.Sigla AS UFOrigem, LocOrigem.CodigoIBGE AS IBGE",
                    "",
                    "AND VendaItemECF.NF IS NULL GROUP BY Venda.Seccionamento_Id, VendaItemECF.DataImpressao, "
                    "UFOrigem.Sigla ORDER BY VendaItemECF.ECFItem_Id"))},
        {"RegistroD370_SPED",
         ComICMS("Consulta.DataEmissao, Consulta.NumeroECF, Consulta.TotalPassagem, Consulta.Aliquota, "
                 "Consulta.ValorTotal, Consulta.UFOrigem, Consulta.IBGE",
                 SU("VendaItemECF.ECFItem_Id, VendaItemECF.DataImpressao AS DataEmissao, VendaItemECF.NumeroECF AS "
                    "NumeroECF, COUNT(Passagem.Id) AS TotalPassagem, UFOrigem.ICMSSaida AS Aliquota, " +
                        kT + " AS ValorTotal, UFOrigem.Sigla AS UFOrigem, LocOrigem.CodigoIBGE AS IBGE",
                    "",
                    "AND VendaItemECF.NF IS NULL GROUP BY LocOrigem.Id, Venda.Seccionamento_Id, "
                    "VendaItemECF.DataImpressao ORDER BY VendaItemECF.ECFItem_Id"))},
        {"RegistroD390_SPED",
         SU("VendaItemECF.DataImpressao AS DataEmissao, VendaItemECF.NumeroECF AS NumeroECF, UFOrigem.ICMSSaida AS "
            "Aliquota, " + kT + " AS Total",
            "LEFT JOIN ECFItemReducaoZ ON ECFItemReducaoZ.ECFItem_Id = VendaItemECF.ECFItem_Id "
            "AND ECFItemReducaoZ.DataMovimento = VendaItemECF.DataImpressao ",
            kComPlano + "AND VendaItemECF.NF IS NULL GROUP BY VendaItemECF.DataImpressao, UFOrigem.ICMSSaida")},
        {"RegistroE110_SPED",
         ComICMS("Consulta.DataEmissao, Consulta.NumeroECF, Consulta.ValorTotal, Consulta.Aliquota",
                 SU("VendaItemECF.ECFItem_Id, VendaItemECF.DataImpressao AS DataEmissao, VendaItemECF.NumeroECF AS "
                    "NumeroECF, " + kT + " AS ValorTotal, UFOrigem.ICMSSaida AS Aliquota",
                    "",
                    "AND VendaItemECF.NF IS NULL GROUP BY VendaItemECF.DataImpressao, UFOrigem.Sigla "
                    "ORDER BY VendaItemECF.ECFItem_Id"))},
        // The category follows the states: different ones make an interstate trip.
        {"RegistroD290_AtoCotepe",
         "SELECT ECFItem.ModeloECF, Passagem.Serie AS Serie_Passagem, Passagem.Modelo AS Modelo_Passagem, "
         "MIN(VendaItemECF.CCF) AS CCF_Inicial, MAX(VendaItemECF.CCF) AS CCF_Final, VendaItemECF.DataImpressao AS "
         "DataEmissao, ECFItem.ICMS, SUM(IFNULL(Passagem.Tarifa, 0) + IFNULL(Passagem.Seguro, 0) + "
         "IFNULL(Passagem.TaxaEmb, 0) + IFNULL(Passagem.Balsa, 0) + IFNULL(Passagem.Pedagio, 0)) AS ValorTotal, "
         "IF(UFOrigem.Sigla <> UFDestino.Sigla, 'Interestadual', 'Intermunicipal') AS Categoria" +
             kDeVenda +
             "JOIN ECFItem ON ECFItem.Id = VendaItemECF.ECFItem_Id "
             "JOIN VendaPlanoAcerto ON VendaPlanoAcerto.Venda_Id = Venda.Id " +
             kOrigem +
             "JOIN Seccionamento AS Destino ON Destino.Codigo = Passagem.Desemb "
             "JOIN Localidade AS LocDestino ON LocDestino.Id = Destino.Localidade_Id "
             "JOIN UF AS UFDestino ON UFDestino.Id = LocDestino.Uf_Id "
             "WHERE Passagem.CodAgExt = :Agencia AND VendaItemECF.DataImpressao BETWEEN :DataInicial AND :DataFinal "
             "GROUP BY VendaItemECF.DataImpressao, VendaItemECF.ECFItem_Id"},
        {"ImprimirIdaeVoltaPorSeccionamento",
         "SELECT UFOrigem.ICMSSaida AS Aliquota, UFOrigem.Sigla" + kDeVenda + kAgencia +
             "JOIN Localidade AS LocAgencia ON LocAgencia.Id = Agencia.Localidade_Id "
             "JOIN UF AS UFAgencia ON UFAgencia.Id = LocAgencia.Uf_Id "
             "LEFT JOIN ECFItem ON ECFItem.Serial = VendaItemECF.NumeroECF " +
             kOrigem +
             "JOIN Seccionamento AS Destino ON Destino.Codigo = Passagem.Desemb "
             "JOIN Localidade AS LocDestino ON LocDestino.Id = Destino.Localidade_Id "
             "JOIN UF AS UFDestino ON UFDestino.Id = LocDestino.Uf_Id "
             "WHERE " + kVendaValida + kComPlano +
             "AND Agencia.Codigo = :Agencia AND UFAgencia.Id <> UFOrigem.Id GROUP BY UFOrigem.Id"},
    };
    return r;
}

// Chooses the connection a register reads from. The statements are SELECTs in both cases, so
// Gravacao changes where the rows come from and not what the call does.
enum class Conexao { Leitura, Gravacao };

// Runs the register's statement with the place (:Agencia or :UF) and the period bound.
platform::Variant Executar(TContextoChamada& ctx, const char* metodo, const char* nomeLugar, const std::string& lugar,
                           platform::TDateTime inicial, platform::TDateTime final, Conexao conexao = Conexao::Leitura) {
    // Executar uses the reading connection unless the caller says otherwise;
    // ImprimirIdaeVoltaPorSeccionamento is the one register that does.
    platform::Query q(conexao == Conexao::Leitura ? ctx.ConexaoMysqlLeitura() : ctx.ConexaoMysqlGravacao());
    // at() throws std::out_of_range when metodo has no entry, so a missing statement stops the
    // call before anything is bound.
    q.SetSQL(Registros().at(metodo));
    // nomeLugar must be the marker the statement contains, Agencia or UF. The value travels as a
    // parameter and is not pasted into the SQL text.
    q.ParamByName(nomeLugar).SetAsString(lugar);
    VincularPeriodo(q, inicial, final);
    // q is local to this call, so the packet has to be complete before the function returns.
    return Pacote(ctx, q);
}

}  // namespace

// Gives a copy of the statement with its markers still unbound. An unknown name yields an empty
// string, where Executar would throw; ICMS_UFsAtendidas is such a name, because its SQL is not in
// the map.
std::string TSMPAFECF::SqlRegistro(const std::string& metodo) {
    auto it = Registros().find(metodo);
    return it == Registros().end() ? std::string() : it->second;
}

// Defines an agency register from its name alone: #Metodo turns the name into the text used as the
// key, so method and statement cannot drift apart by a typing slip in a second place. A name not
// declared in the class fails to compile, but a missing map entry shows only when the method is
// called.
#define VELUMAR_REGISTRO_AGENCIA(Metodo)                                                                   \
    platform::Variant TSMPAFECF::Metodo(const std::string& FAgencia, TDateTime inicial, TDateTime final) { \
        return Executar(ContextoDe(*this), #Metodo, "Agencia", FAgencia, inicial, final);                  \
    }
// The same for a state register, binding :UF. Choosing the wrong one of the two macros still
// compiles when the signatures agree, yet binds a marker that the statement does not have.
#define VELUMAR_REGISTRO_UF(Metodo)                                                                   \
    platform::Variant TSMPAFECF::Metodo(const std::string& FUF, TDateTime inicial, TDateTime final) { \
        return Executar(ContextoDe(*this), #Metodo, "UF", FUF, inicial, final);                       \
    }

// Registers with a place and two dates, in that order, on the reading connection. Convenio60R,
// RegistroD290_AtoCotepe and ImprimirIdaeVoltaPorSeccionamento are written out below because their
// parameters, their order or their connection differ.
VELUMAR_REGISTRO_AGENCIA(Convenio60A)
VELUMAR_REGISTRO_AGENCIA(Convenio60D)
VELUMAR_REGISTRO_AGENCIA(Convenio60I)
VELUMAR_REGISTRO_AGENCIA(Convenio60M)
VELUMAR_REGISTRO_AGENCIA(Convenio75)
VELUMAR_REGISTRO_AGENCIA(Registro61_SINTEGRA)
VELUMAR_REGISTRO_AGENCIA(RegistroC350_SPED)
VELUMAR_REGISTRO_AGENCIA(RegistroC460_SPED)
VELUMAR_REGISTRO_AGENCIA(RegistroC490_SPED)
VELUMAR_REGISTRO_AGENCIA(RegistroD300_SPED)
VELUMAR_REGISTRO_AGENCIA(RegistroD301_SPED)
VELUMAR_REGISTRO_AGENCIA(RegistroD310_SPED)
VELUMAR_REGISTRO_UF(Registro0200_SPED)
VELUMAR_REGISTRO_UF(RegistroD365_SPED)
VELUMAR_REGISTRO_UF(RegistroD370_SPED)
VELUMAR_REGISTRO_UF(RegistroD390_SPED)
VELUMAR_REGISTRO_UF(RegistroE110_SPED)

platform::Variant TSMPAFECF::Convenio60R(const std::string& FAgencia, int32_t FMes, int32_t FAno) {
    platform::TDateTime inicial, final;
    // Fills inicial and final from the month and year; neither has a meaningful value before this
    // call, so it must come before VincularPeriodo.
    Mes(FMes, FAno, inicial, final);
    platform::Query q(Leitura());
    q.SetSQL(Registros().at("Convenio60R"));
    q.ParamByName("Agencia").SetAsString(FAgencia);
    VincularPeriodo(q, inicial, final);
    // The statement also holds :Mes and :Ano in its GROUP BY. Executar has no way to bind them,
    // which is why this method prepares the query itself; both need a value before Pacote takes
    // the query.
    q.ParamByName("Mes").SetAsInteger(FMes);
    q.ParamByName("Ano").SetAsInteger(FAno);
    return Pacote(ContextoDe(*this), q);
}

platform::Variant TSMPAFECF::RegistroD290_AtoCotepe(TDateTime ADataInicial, TDateTime ADataFinal,
                                                    const std::string& AAGencia) {
    // Puts the arguments into Executar's order. In this statement :Agencia is compared with the
    // ticket's CodAgExt and not with the Codigo of the sale's agency. Its ValorTotal also includes
    // Balsa, which kValorCupom leaves out: 100 fare, 5 boarding fee, 3 insurance, 2 toll and 10
    // ferry make 120 here and 110 in the other totals.
    return Executar(ContextoDe(*this), "RegistroD290_AtoCotepe", "Agencia", AAGencia, ADataInicial, ADataFinal);
}

platform::Variant TSMPAFECF::ICMS_UFsAtendidas() {
    platform::Query q(Gravacao());
    // Returns the rates alone, without their Sigla, so a reader can tell the states apart only by
    // position: alphabetical, from AC to SP. Adding or removing a state shifts the rows after it.
    // The double-quoted values are strings only while MySQL runs without ANSI_QUOTES; with it they
    // would be read as column names.
    q.SetSQL("SELECT ICMSSaida AS ICMS FROM UF WHERE Sigla IN (\"RS\",\"SC\",\"PR\",\"SP\",\"GO\",\"MG\",\"ES\",\"DF\","
             "\"MS\",\"MT\",\"RO\",\"AC\",\"AM\",\"RR\") AND Pais_Id = 1 ORDER BY Sigla");
    return Pacote(ContextoDe(*this), q);
}

platform::Variant TSMPAFECF::ImprimirIdaeVoltaPorSeccionamento(const std::string& FAgencia, TDateTime FDataInicial,
                                                               TDateTime FDataFinal) {
    // Yields one row for each boarding state that differs from the agency's own, with that state's
    // rate. An SC agency whose coupons board in SC, PR, PR and RS gets two rows, PR and RS; if all
    // of them board in SC, the result is empty.
    return Executar(ContextoDe(*this), "ImprimirIdaeVoltaPorSeccionamento", "Agencia", FAgencia, FDataInicial,
                    FDataFinal, Conexao::Gravacao);
}
