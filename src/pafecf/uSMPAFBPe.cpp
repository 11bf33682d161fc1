// uSMPAFBPe: the PAF-BPe registers and reports (see uSMPAFBPe.h).
//
// Every register reads the BP-e sale items of the period joined to their sale and ticket
// (kBase). A valid sale is confirmed and not cancelled. The company is compared either
// with the ticket's issuing company (Codigo) or its operating company (Empresa), the
// agency either by the selling agency or by the ticket's own agency code (CodAgExt): each
// register names which. A ticket component that is NULL counts as 0 in the totals.
#include "pafecf/uSMPAFBPe.h"

#include <map>

#include "host/uContextoChamada.h"
#include "pafecf/uListaDeProdutos.h"
#include "pafecf/uPAFECFComum.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

using namespace pafecf;

// CupomDeEmbarque and VendasIdentificadasPorCNPJ_CPF query through this write connection, while
// the registers behind Executar and the product list of PAFBPe_P2 use the read one. Moving a
// method from one to the other changes which connection its SELECT runs on, even though none of
// these queries changes a row.
platform::Connection* TSMPAFBPe::Gravacao() const { return ContextoDe(*this).ConexaoMysqlGravacao(); }
platform::Connection* TSMPAFBPe::Leitura() const { return ContextoDe(*this).ConexaoMysqlLeitura(); }

// The names in each list are matched to the C++ parameters by position, so they must keep the
// order of the method's signature. The lambda takes the method pointer as auto but gives each one
// the same five names, so it fits just the methods with the common register signature; the three
// others are published one by one.
void TSMPAFBPe::Publish(platform::rpc::MethodTable<TSMPAFBPe>& t) {
    const auto registro = [&t](const char* nome, auto metodo) {
        t.Publish(nome, metodo, {"FAgencia", "FEmpresa_Codigo", "FDataInicial", "FDataFinal", "IdPAF"}).Reads();
    };
    // Each register appears in three places under the same name: here, in the map of Registros and
    // in the macro list further down. A name published here without its map entry compiles, then
    // fails with out_of_range when the register is called.
    registro("PAFBPe_A2", &TSMPAFBPe::PAFBPe_A2);
    registro("PAFBPe_D2", &TSMPAFBPe::PAFBPe_D2);
    registro("PAFBPe_D3", &TSMPAFBPe::PAFBPe_D3);
    registro("PAFBPe_F2", &TSMPAFBPe::PAFBPe_F2);
    registro("PAFBPe_F3", &TSMPAFBPe::PAFBPe_F3);
    registro("PAFBPe_F4", &TSMPAFBPe::PAFBPe_F4);
    registro("PAFBPe_J1", &TSMPAFBPe::PAFBPe_J1);
    registro("PAFBPe_J2", &TSMPAFBPe::PAFBPe_J2);
    registro("PAFBPe_L2", &TSMPAFBPe::PAFBPe_L2);
    registro("PAFBPe_M2", &TSMPAFBPe::PAFBPe_M2);
    registro("PAFBPe_T2", &TSMPAFBPe::PAFBPe_T2);
    registro("W4", &TSMPAFBPe::W4);
    t.Publish("PAFBPe_P2", &TSMPAFBPe::PAFBPe_P2, {"pEmpresa", "pUF"}).Reads();
    // FIdTerminal is part of the published call but the method leaves it unnamed and unused, as
    // the registers do with IdPAF. Dropping it would shift the position of the arguments that
    // follow it.
    t.Publish("CupomDeEmbarque", &TSMPAFBPe::CupomDeEmbarque,
              {"FAgencia", "FIdTerminal", "FDataInicial", "FDataFinal", "AGratuito", "AFiltroLinha",
               "AEmpresa_Codigo"}).Reads();
    t.Publish("VendasIdentificadasPorCNPJ_CPF", &TSMPAFBPe::VendasIdentificadasPorCNPJ_CPF,
              {"FAgencia", "FDocumento", "FMes", "FAno", "sEmpresa"}).Reads();
}

// Named: the library is built in unity batches beside TSMPAFECF's files.
namespace pafbpe {

// The fragments below are joined by plain concatenation. This one opens with a space because it
// follows a select list, and the others end with one so that the next can follow directly. Both
// joins are inner: a sale item with no sale or no ticket row gives nothing. The alias Passagem is
// what the later fragments refer to.
const std::string kBase =
    " FROM VendaItemBPe JOIN Venda ON Venda.Id = VendaItemBPe.Venda_Id "
    "JOIN DaROD.MSGPA50 AS Passagem ON Passagem.Id = VendaItemBPe.MSGPA50_Id ";
// It opens the WHERE clause, so in a register the JOIN fragments come before it and the fragments
// that begin with AND come after it. BETWEEN includes both bounds.
const std::string kPeriodo = "WHERE Venda.DataRegistro BETWEEN :DataInicial AND :DataFinal ";
// The cancellation is tested with NOT EXISTS rather than a join, so a sale with several
// cancellation rows cannot multiply the tickets, and a sale with none is kept.
const std::string kValida =
    "AND Venda.Confirmada AND NOT EXISTS(SELECT 1 FROM VendaCancelamento WHERE VendaCancelamento.Venda_Id = Venda.Id) ";
// LPAD fills the code with zeros to five characters, so '71' matches a ticket stored as '00071'.
// It also cuts longer text: '123456' would be compared as '12345'. An empty code becomes '00000'.
const std::string kC1 = "AND Passagem.Codigo = LPAD(:Empresa_Codigo, 5, '0') ";
const std::string kC2 = "AND Passagem.Empresa = LPAD(:Empresa_Codigo, 5, '0') ";
// This join has to be present wherever kG1 is used, as kG1 filters on its alias. ListaL joins it
// too, though it filters by kG2, because the name of the issuing company is reached through
// Agencia.Pessoa_Id.
const std::string kAgencia = "JOIN Seccionamento AS Agencia ON Agencia.Id = Venda.Seccionamento_Id ";
const std::string kG1 = "AND Agencia.Codigo = :Agencia ";
const std::string kG2 = "AND Passagem.CodAgExt = :Agencia ";
// The model is trimmed and then cut to three characters, so any text that begins with BPE passes
// whatever follows it. The voucher test below compares the whole trimmed text instead.
const std::string kModeloBPe = "AND LEFT(TRIM(Passagem.Modelo), 3) = 'BPE' ";
const std::string kModeloVoucher = "AND TRIM(Passagem.Modelo) = 'VOUCHER' ";
// An inner join: a ticket without a complement row drops out of each register that uses it. It
// must stand before kPessoaFisica, which finds the person through Complemento.Pessoa_Id and, being
// a LEFT JOIN, keeps the ticket when there is no such person.
const std::string kComplemento =
    "JOIN DaROD.MSGPA50Complemento AS Complemento ON Complemento.MSGPA50_Id = Passagem.Id ";
const std::string kPessoaFisica = "LEFT JOIN PessoaFisica ON PessoaFisica.Pessoa_Id = Complemento.Pessoa_Id ";

// The outer parentheses do two jobs: they keep the sum whole inside a larger expression, and they
// serve as the call's parentheses where a register writes "SUM" + kT. A fare of 50, a boarding fee
// of 3, no insurance (NULL) and a toll of 2 give 55; without IFNULL the NULL would make the whole
// total NULL.
const std::string kT =
    "(IFNULL(Passagem.Tarifa, 0) + IFNULL(Passagem.TaxaEmb, 0) + IFNULL(Passagem.Seguro, 0) + "
    "IFNULL(Passagem.Pedagio, 0))";
// SqlTipoViagem runs while the program's static objects are being set up, so it must not depend on
// a namespace-scope object of another source file, whose set-up order is not fixed. Within this
// file the order is that of the text: the strings that use this one have to stay below it.
const std::string kTipoViagem = SqlTipoViagem();
// A ticket for which no confirmed trip is found has a NULL type; NULL IN (...) is not true, so IF
// takes its last value and the ticket is reported as '01', like a trip of any other type.
const std::string kCodigoTipoViagem = "IF(" + kTipoViagem + " IN ('Normal', 'Deslocamento'), '00', '01')";
// Several vehicle types may share a CategoriaSAT. LIMIT 1 keeps the subquery to a single value, as
// MySQL demands of a scalar subquery, and the order by Id makes the choice stable: the lowest Id
// wins. With no match the column is NULL.
const std::string kCategoriaPAF =
    "(SELECT TipoVeiculo.CategoriaPAF FROM TipoVeiculo WHERE TipoVeiculo.CategoriaSAT = Passagem.Categ "
    "ORDER BY TipoVeiculo.Id LIMIT 1)";
const std::string kAliquota =
    "Func_ICMSEquivalencia(Func_Seccionamento_UF(Passagem.CodOrig), Func_Seccionamento_UF(Passagem.CodDes))";
// A document of another kind, or one whose kind is NULL, gives an empty text rather than NULL. M2
// and J2 do not use this expression: they write a single space in that case.
const std::string kCPF = "IF(Passagem.OrgExp = 'CPF', Passagem.NumDoc, '')";

// Registers L2 and M2: the free and the voucher tickets with the line's company.
std::string ListaL(bool m2) {
    // Equal origin and destination states give category '03', different ones '02'; if either state
    // is NULL the comparison is not true and the result is '02'. The discount CASE stops at its
    // first match, so a ticket of type '11' with a fare above zero is '06' even when it has a
    // discount percentage. L2 admits just tickets with a fare of 0, so there the first two
    // branches never apply and the code is '02' or '01'.
    std::string c =
        "SELECT EmpresaJuridicaLinha.CNPJ AS CNPJ_Empresa, EmpresaJuridicaLinha.InscricaoEstadual AS IE_Empresa, "
        "EmpresaJuridicaLinha.InscricaoMunicipal AS IM_Empresa, Passagem.Venda AS DataEmissao, "
        "Passagem.Hora AS HoraEmissao, '01' AS Modalidade, "
        "IF(Func_Seccionamento_UF(Passagem.CodOrig) = Func_Seccionamento_UF(Passagem.CodDes), '03', '02') AS "
        "CategoriaTransporte, Passagem.CodLin AS CodigoLinha, Passagem.CodOrig AS CodigoOrigem, "
        "Passagem.CodDes AS CodigoDestino, " + kCategoriaPAF + " AS TipoServico, Passagem.Viagem AS DataViagem, "
        "Passagem.HorPart AS HoraViagem, " + kCodigoTipoViagem + " AS TipoViagem, Passagem.Poltrona, "
        "Passagem.Viagem_Id, Func_ViagemItemPlataforma(Passagem.Viagem_Id, (SELECT SeccOrigem.Id FROM Seccionamento "
        "AS SeccOrigem WHERE SeccOrigem.Codigo = Passagem.CodOrig ORDER BY SeccOrigem.Id LIMIT 1)) AS Plataforma, "
        "CASE WHEN Passagem.Tarifa > 0 AND Passagem.TipoBilh = '11' THEN '06' "
        "WHEN Passagem.Tarifa > 0 AND Passagem.TipoBilh = '10' THEN '11' "
        "WHEN Complemento.DescontoPercentagem <> 0 THEN '02' ELSE '01' END AS CodigoDescontoPAF_BPe, ";
    // The L2 filter requires Passagem.Tarifa = 0, so the fare shown has to come from the
    // complement's TarifaReal; M2 can show the ticket's own. L2 also names the ticket it depends
    // on, through the link of type 3 with the lowest Id, and gets NULL when there is none.
    // ValorTotal is still built on Passagem.Tarifa, so for L2 it adds up just the fees, insurance
    // and toll.
    if (!m2)
        c += "(SELECT Principal.Bilhete FROM PassagemVinculo AS Vinculo JOIN DaROD.MSGPA50 AS Principal ON "
             "Principal.Id = Vinculo.Passagem_Id_Principal WHERE Vinculo.Passagem_Id_Vinculada = Passagem.Id AND "
             "Vinculo.Tipo = 3 ORDER BY Vinculo.Id LIMIT 1) AS DocumentoFiscalResponsavel, "
             "Complemento.TarifaReal AS ValorTarifa, ";
    else
        c += "Passagem.Tarifa AS ValorTarifa, ";
    // The :SAC parameter means that a register built here must have sac set in its Registro, or it
    // stays unbound. The cast gives the column a fixed character type and cuts a longer phone text
    // to 20 characters. Of the filters, the zero fare and the list of ticket types belong to L2
    // alone; M2 takes every issued voucher that passes the others.
    c += "Complemento.DescontoPercentagem AS DescontoPercentual, " + kAliquota +
         " AS Aliquota, Passagem.Pedagio, Passagem.TaxaEmb AS TaxaEmbarque, Passagem.Seguro, " + kT +
         " AS ValorTotal, Passagem.NomePass AS NomePassageiro, Passagem.NumDoc AS DocumentoPassageiro, "
         "Passagem.OrgExp AS TipoDeDocumento, " +
         (m2 ? std::string("IF(Passagem.OrgExp = 'CPF', Passagem.NumDoc, ' ')") : kCPF) +
         " AS CPFPassageiro, Passagem.Fone, CAST(:SAC AS CHAR(20)) AS SAC, EmpresaEmitente.Nome AS RazaoSocial" +
         kBase + kComplemento + kAgencia +
         "LEFT JOIN Pessoa AS EmpresaEmitente ON EmpresaEmitente.Id = Agencia.Pessoa_Id "
         "LEFT JOIN PessoaEmpresa AS EmpresaLinha ON EmpresaLinha.Codigo = Passagem.CodLin "
         "LEFT JOIN PessoaJuridica AS EmpresaJuridicaLinha ON EmpresaJuridicaLinha.Pessoa_Id = EmpresaLinha.Pessoa_Id " +
         kPeriodo + kValida + kC1 + "AND Passagem.SitBilh = 'E' " +
         (m2 ? std::string()
             : "AND Passagem.Tarifa = 0 AND Passagem.TipoBilh IN "
               "('05','06','08','09','10','11','16','17','23','26') ") +
         kModeloVoucher + kG2;
    return c;
}

std::string J(bool j2) {
    // J2 is J1 plus the four parts of the total, and the passenger's CPF under another column
    // name. SubTotal and Total are the same sum; the discount travels beside them as a percentage.
    // The std::string around the ternary is needed, since two plain character pointers cannot be
    // added. A ticket enters only with both an access key and a contingency time.
    return "SELECT DATE(VendaItemBPe.DataHoraContingencia) AS DataEmissaoContingencia, " +
           std::string(j2 ? "Passagem.Tarifa, Passagem.Seguro, Passagem.Pedagio, Passagem.TaxaEmb, " : "") + kT +
           " AS SubTotal, Complemento.DescontoPercentagem AS Desconto, 'P' AS IndicadorTipoDesconto, '0' AS "
           "Acrescimo, 'P' AS IndicadorTipoAcrescimo, " + kT +
           " AS Total, '02' AS TipoEmissao, VendaItemBPe.ChaveAcesso, Passagem.Bilhete AS Numero_BPe, "
           "Passagem.Serie AS Serie_BPe, " +
           (j2 ? std::string("IF(Passagem.OrgExp = 'CPF', Passagem.NumDoc, ' ') AS CPF")
               : kCPF + " AS CPFPassageiro") +
           kBase + kComplemento + kPeriodo + kValida +
           "AND Passagem.SitBilh = 'N' " + kC2 +
           "AND VendaItemBPe.ChaveAcesso IS NOT NULL AND VendaItemBPe.DataHoraContingencia IS NOT NULL " + kG2;
}

// How a register binds its values.
struct Registro {
    // The entries of Registros fill these fields by position, so a new field belongs at the end,
    // with a default. For example {ListaL(false), true, false, true} means agency bound, period as
    // dates, SAC bound.
    std::string sql;
    // False for W4 alone, whose SQL has no :Agencia: it reports the sales of every agency of the
    // company. The flag must agree with the SQL, because Executar binds by it without looking at
    // the text.
    bool agencia = true;      // :Agencia bound
    // Set by F2, F3 and F4; the others bind through VincularPeriodo.
    bool meiaNoite = false;   // the period as date-times at midnight instead of dates
    bool sac = false;         // :SAC bound
};

// The SQL texts by method name, the twelve registers and the two reports. The reports bind their
// own parameters, so the flags of their entries are not read.
const std::map<std::string, Registro>& Registros() {
    // Built once, on the first call, and not changed afterwards, so concurrent calls can share it.
    // In A2 the payment type comes first from the sale of the ticket linked as principal by a type
    // 10 link, and from the ticket's own sale when that gives nothing. Rows are then grouped by
    // authorization day and payment type: tickets of 55 and 45 with the same day and type make one
    // row of 100.
    static const std::map<std::string, Registro> r = {
        // A sale with several payments takes the first recorded one.
        {"PAFBPe_A2",
         {"SELECT DATE(VendaItemBPe.DataHoraAutorizacao) AS Data, IFNULL((SELECT PagamentoPrincipal.Tipo FROM "
          "PassagemVinculo AS Vinculo JOIN VendaItem AS ItemPrincipal ON ItemPrincipal.MSGPA50_Id = "
          "Vinculo.Passagem_Id_Principal JOIN VendaPagamento AS PagamentoPrincipal ON PagamentoPrincipal.Venda_Id = "
          "ItemPrincipal.Venda_Id WHERE Vinculo.Passagem_Id_Vinculada = Passagem.Id AND Vinculo.Tipo = 10 "
          "ORDER BY Vinculo.Id, PagamentoPrincipal.Id LIMIT 1), (SELECT Pagamento.Tipo FROM VendaPagamento AS "
          "Pagamento WHERE Pagamento.Venda_Id = Venda.Id ORDER BY Pagamento.Id LIMIT 1)) AS Descricao, SUM" +
              kT + " AS Valor, SUM" + kT + " AS ValorPago" + kBase + kAgencia + kPeriodo + kValida + kG1 +
              "AND VendaItemBPe.ChaveAcesso IS NOT NULL " + kC1 +
              "AND Passagem.SitBilh IN ('N', 'E') GROUP BY DATE(VendaItemBPe.DataHoraAutorizacao), Descricao"}},
        {"PAFBPe_D2",
         {"SELECT DAVPassagem.Numero AS NumeroDAV, Venda.DataRegistro AS DataEmissaoVoucher, "
          "VendaItemBPe.DataHoraAutorizacao AS DataEmissaoBPe, " + kT +
              " AS Valor, Passagem.NomePass AS ClienteNome, PessoaFisica.CPF AS ClienteCPF, Passagem.NumDoc AS "
              "ClienteDocumento, Passagem.OrgExp AS ClienteTipoDocumento, '001' AS SerieAberturaDAF, "
              "DAVPassagem.DataHoraRegistro AS DataFechamentoDAF, '001' AS SerieFechamentoDAF" +
              kBase + kAgencia + "JOIN VendaPagamento ON VendaPagamento.Venda_Id = Venda.Id " + kComplemento +
              kPessoaFisica + "JOIN DAVPassagem ON DAVPassagem.Passagem_Id = Passagem.Id " + kPeriodo + kValida +
              kG1 + "AND Passagem.SitBilh = 'E' " + kC2}},
        {"PAFBPe_D3",
         {"SELECT DAVPassagem.Numero AS NumeroDAV, Principal.Venda AS DataEmissaoVoucher, "
          "VendaItemBPe.DataHoraAutorizacao AS DataEmissaoBPe, VendaItemBPe.ChaveAcesso, Passagem.Tarifa, "
          "Passagem.TaxaEmb, Passagem.Seguro, Passagem.Pedagio, " + kT + " AS ValorTotal, " + kAliquota +
              " AS Aliquota, Passagem.NomePass AS ClienteNome, Passagem.NumDoc AS ClienteDocumento, "
              "PessoaFisica.CPF AS ClienteCPF, Passagem.OrgExp AS ClienteTipoDocumento, '001' AS SerieAberturaDAF, "
              "DAVPassagem.DataHoraRegistro AS DataFechamentoDAF, '001' AS SerieFechamentoDAF" +
              kBase + kAgencia + kComplemento + kPessoaFisica +
              "JOIN VendaPagamento ON VendaPagamento.Venda_Id = Venda.Id "
              "LEFT JOIN PassagemVinculo ON PassagemVinculo.Passagem_Id_Vinculada = Passagem.Id "
              "LEFT JOIN DaROD.MSGPA50 AS Principal ON Principal.Id = PassagemVinculo.Passagem_Id_Principal "
              "LEFT JOIN DAVPassagem ON DAVPassagem.Passagem_Id = PassagemVinculo.Passagem_Id_Principal " +
              kPeriodo + kValida + kG1 + "AND Passagem.SitBilh = 'N' " + kC1 +
              "AND VendaItemBPe.ChaveAcesso IS NOT NULL"}},
        {"PAFBPe_F2",
         {"SELECT EmpresaPoder.CNPJ AS PoderConcedente_CNPJ, (SELECT EmpresaLinha.CNPJ FROM PessoaJuridica AS "
          "EmpresaLinha WHERE EmpresaLinha.Pessoa_Id = Linha.Pessoa_Id ORDER BY EmpresaLinha.Id LIMIT 1) AS "
          "CNPJ_Empresa, Passagem.CodAgExt AS LocalCodigo, Passagem.CodLin AS LinhaCodigo, "
          "Func_LinhaDescricao(Passagem.CodLin) AS LinhaDescricao, Passagem.HorPart AS HoraPartida, "
          "Passagem.Viagem AS DataPartida, Passagem.HorInic AS HoraSaida, Passagem.Saida AS DataSaida, " +
              kCodigoTipoViagem + " AS TipoViagem" + kBase +
              "JOIN Linha ON Linha.Codigo = Passagem.CodLin "
              "LEFT JOIN PoderConcedente ON PoderConcedente.Id = Linha.PoderConcedente_Id "
              "LEFT JOIN PoderConcedenteEmpresa ON PoderConcedenteEmpresa.PoderConcedente_Id = PoderConcedente.Id "
              "LEFT JOIN PessoaJuridica AS EmpresaPoder ON EmpresaPoder.Id = PoderConcedenteEmpresa.PessoaJuridica_Id " +
              kPeriodo + kValida + kC1 + kModeloBPe + kG2 + "AND Passagem.SitBilh = 'N' GROUP BY Passagem.CodLin",
          true, true}},
        // Sales not confirmed or cancelled count here too.
        {"PAFBPe_F3",
         {"SELECT '9999' AS IdDAF, Passagem.CodOrig AS OrigemCodigo, Passagem.CodDes AS DestinoCodigo, "
          "Passagem.CodAgExt AS LocalCodigo, " + kT + " AS ValorTotal, Passagem.CodLin AS LinhaCodigo, " +
              kCategoriaPAF + " AS Categoria, Passagem.Poltrona, DAVPassagem.Numero AS nDIV, "
              "CCEPassagem.Numero AS nCCE" + kBase +
              "JOIN CCEPassagem ON CCEPassagem.Passagem_Id = Passagem.Id "
              "JOIN DAVPassagem ON DAVPassagem.Passagem_Id = Passagem.Id " +
              kPeriodo + kC1 + kModeloBPe + "AND Passagem.SitBilh = 'N' " + kG2 + "GROUP BY Passagem.CodLin",
          true, true}},
        {"PAFBPe_F4",
         {"SELECT COUNT(Passagem.Id) AS CategoriaTotal, " + kCategoriaPAF + " AS Categoria" + kBase + kPeriodo +
              kValida + kC1 + kG2 + "AND Passagem.SitBilh = 'N' GROUP BY Passagem.Categ",
          true, true}},
        {"PAFBPe_J1", {J(false)}},
        {"PAFBPe_J2", {J(true)}},
        {"PAFBPe_L2", {ListaL(false), true, false, true}},
        {"PAFBPe_M2", {ListaL(true), true, false, true}},
        {"PAFBPe_T2",
         {"SELECT VendaItemBPe.DataHoraAutorizacao AS Data, Venda.Tipo AS TipoDocumento, Passagem.Serie, "
          "MIN(Passagem.Bilhete) AS NumeroInicial, MAX(Passagem.Bilhete) AS NumeroFinal, '999' AS IdDAF, "
          "'5357' AS CFOP, " + kAliquota +
              " AS Aliquota, SUM(IFNULL(Passagem.Tarifa, 0)) AS ValorContabil, SUM(IFNULL(Passagem.TaxaEmb, 0) + "
              "IFNULL(Passagem.Seguro, 0) + IFNULL(Passagem.Pedagio, 0)) AS ValorIsentas, (SELECT Parametro.Valor "
              "FROM Parametro WHERE Parametro.Nome = 'OutrosTributos' LIMIT 1) AS OutrosTributos" +
              kBase + kPeriodo + kValida + kC1 + "AND Passagem.SitBilh = 'N' " + kModeloBPe + kG2 +
              "GROUP BY Venda.DataRegistro, TipoDocumento"}},
        {"W4",
         {"SELECT Venda.Sistema AS OrigemRE, CASE Passagem.SitBilh WHEN 'E' THEN 'A' WHEN 'D' THEN 'D' ELSE 'R' END "
          "AS StatusRE, CREPassagem.Numero AS CRE, DAVPassagem.Numero AS DAV, Venda.Id AS NumeroPreVenda, " +
              kT + " AS ValorTotalRE" + kBase +
              "JOIN DAVPassagem ON DAVPassagem.Passagem_Id = Passagem.Id "
              "JOIN CREPassagem ON CREPassagem.Passagem_Id = Passagem.Id " +
              kPeriodo + kValida + "AND Venda.Sistema <> 'VRK' " + kC2,
          false}},
        // The category follows the states: different ones make an interstate trip.
        {"CupomDeEmbarque",
         {"SELECT PoderConcedente.Descricao AS PoderConcedente, LinhaEmpresaJuridica.CNPJ AS Empresa_CNPJ, "
          "LinhaEmpresa.Nome AS Empresa_RazaoSocial, VendaItemBPe.ChaveAcesso, VendaItemBPe.Protocolo, "
          "VendaItemBPe.DataHoraAutorizacao, VendaItemBPe.DataHoraContingencia, CCEPassagem.Numero AS CCE, "
          "DAVPassagem.Numero AS DAV, '0' AS DAF, '01' AS Modalidade, Func_LinhaPrefixoANTT(Passagem.CodLin, "
          "Passagem.Categ, TIMESTAMP(Passagem.Venda, Passagem.Hora)) AS Linha_Prefixo, "
          "IF(UFOrigem.Sigla <> UFDestino.Sigla, 'Interestadual', 'Intermunicipal') AS Categoria, "
          "Passagem.CodLin AS Linha_Codigo, CONCAT(LinhaOrigem.Nome, '=', LinhaDestino.Nome) AS Linha_Descricao, "
          "Passagem.CodEmb AS Codigo_Embarque, CONCAT(Passagem.CodEmb, '-', Origem.Nome) AS Embarque, "
          "CONCAT(Passagem.Desemb, '-', Destino.Nome) AS Desembarque, Passagem.CodDes AS Codigo_Destino, "
          "Passagem.Desemb AS Codigo_Desembarque, UFOrigem.Sigla AS UF_Origem, Passagem.Categ AS TipoServico, "
          "Passagem.Viagem AS DataViagem, Passagem.HorInic AS HoraViagem, Passagem.Saida AS DataSaida, "
          "Passagem.HorPart AS HoraSaida, Passagem.Serie, Passagem.Bilhete AS Numero, Passagem.Id AS Passagem_Id, " +
              kTipoViagem +
              " AS TipoViagem, Passagem.Poltrona, Passagem.Viagem_Id, Func_ViagemItemPlataforma(Passagem.Viagem_Id, "
              "Origem.Id) AS Plataforma, IF(IFNULL(DescontoLiquido.ValorDesconto, 0) > 0, '1', '0') AS "
              "TemDescontoPromocional, IF(Passagem.Tipo = '11' AND Passagem.Tarifa > 0, '1', '0') AS BilheteIdoso50, "
              "Passagem.TipoBilh AS TipoBilhete, DescontoLiquido.ValorDesconto AS ValorDescontoPromocional, "
              "Complemento.DescontoPercentagem AS DescontoPercentual, Passagem.Tarifa, Passagem.Pedagio, "
              "Passagem.TaxaEmb AS TaxaEmbarque, Passagem.Seguro, " + kT +
              " AS ValorTotal, VendaPagamento.Valor AS ValorPago, Passagem.NomePass AS NomePassageiro, Cliente.CPF "
              "AS NumeroCPF, Cliente.RG AS NumeroRG, Passagem.Fone, VendaPagamento.Tipo AS PlanoPagamento" +
              kBase + kComplemento +
              "LEFT JOIN PessoaFisica AS Cliente ON Cliente.Pessoa_Id = Complemento.Pessoa_Id "
              "LEFT JOIN VendaPagamento ON VendaPagamento.Venda_Id = Venda.Id " + kAgencia +
              "JOIN Seccionamento AS Origem ON Origem.Codigo = Passagem.CodEmb "
              "JOIN Localidade AS LocOrigem ON LocOrigem.Id = Origem.Localidade_Id "
              "JOIN Uf AS UFOrigem ON UFOrigem.Id = LocOrigem.Uf_Id "
              "JOIN Seccionamento AS Destino ON Destino.Codigo = Passagem.Desemb "
              "JOIN Localidade AS LocDestino ON LocDestino.Id = Destino.Localidade_Id "
              "JOIN Uf AS UFDestino ON UFDestino.Id = LocDestino.Uf_Id "
              "LEFT JOIN Linha ON Linha.Codigo = Passagem.CodLin "
              "LEFT JOIN Pessoa AS LinhaEmpresa ON LinhaEmpresa.Id = Linha.Pessoa_Id "
              "LEFT JOIN PessoaJuridica AS LinhaEmpresaJuridica ON LinhaEmpresaJuridica.Pessoa_Id = LinhaEmpresa.Id "
              "LEFT JOIN PoderConcedente ON PoderConcedente.Id = Linha.PoderConcedente_Id "
              "LEFT JOIN Seccionamento AS LinhaOrigem ON LinhaOrigem.Id = Linha.SeccionamentoOrigem_Id "
              "LEFT JOIN Seccionamento AS LinhaDestino ON LinhaDestino.Id = Linha.SeccionamentoDestino_Id "
              "LEFT JOIN CCEPassagem ON CCEPassagem.Passagem_Id = Passagem.Id "
              "LEFT JOIN DAVPassagem ON DAVPassagem.Passagem_Id = Passagem.Id "
              "LEFT JOIN DaROD.DescontoLiquido ON DescontoLiquido.MSGPA50_Id = Passagem.Id " +
              kPeriodo + kValida +
              "AND VendaItemBPe.ChaveAcesso IS NOT NULL AND Passagem.Codigo = :Empresa_Codigo " + kG1 +
              "AND (:Linha_Codigo IS NULL OR Linha.Codigo = :Linha_Codigo) "
              "AND IF(:Gratuito = TRUE, Passagem.Tarifa = 0, Passagem.Tarifa > 0)"}},
        {"VendasIdentificadasPorCNPJ_CPF",
         {"SELECT PessoaFisica.CPF AS Documento, MIN(Passagem.Venda) AS DataInicial, MAX(Passagem.Venda) AS "
          "DataFinal, SUM" + kT + " AS ValorTotal" + kBase + kAgencia + kComplemento + kPessoaFisica + kPeriodo +
              kValida + "AND (:Empresa IS NULL OR Passagem.Codigo = :Empresa) " + kG1 + kModeloBPe +
              "AND Passagem.SitBilh = 'N' AND (:Documento IS NULL OR PessoaFisica.CPF = :Documento) "
              "GROUP BY PessoaFisica.CPF"}},
    };
    return r;
}

// The query's rows as the packet; an error of the query itself passes unchanged, one of
// the conversion comes back behind the method's prefix.
platform::Variant PacoteComPrefixo(TContextoChamada& ctx, platform::Query& q, const std::string& prefixo) {
    // Open stays outside the try on purpose of the error rule above: moved inside, a failure of
    // the SQL would come back as a platform::Exception with the prefix and lose its own type.
    q.Open();
    try {
        return Pacote(ctx, q);
    } catch (const std::exception& e) {
        // A lock conflict can also surface while the rows are read. The bare throw passes on the
        // same exception object, so callers further up can still recognise it with IsLockConflict;
        // the wrapping below keeps just the message.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception(prefixo + e.what());
    }
}

platform::Variant Executar(TContextoChamada& ctx, const std::string& metodo, const std::string& agencia,
                           const std::string& empresa, platform::TDateTime inicial, platform::TDateTime final) {
    // The reference points into the static map and stays valid for the whole call. An unknown name
    // raises out_of_range here, before a query is created.
    const Registro& r = Registros().at(metodo);
    platform::Query q(ctx.ConexaoMysqlLeitura());
    q.SetSQL(r.sql);
    // The agency is bound just for SQL that has the parameter; the same holds for :SAC below.
    if (r.agencia) q.ParamByName("Agencia").SetAsString(agencia);
    // Bound as text and unpadded, since LPAD in the SQL adds the zeros.
    q.ParamByName("Empresa_Codigo").SetAsString(empresa);
    // Both bounds lose their time of day but are still sent as date-times: 31/01 at 14:30 is bound
    // as 31/01 at 00:00.
    if (r.meiaNoite) {
        q.ParamByName("DataInicial").SetAsDateTime(platform::DateOf(inicial));
        q.ParamByName("DataFinal").SetAsDateTime(platform::DateOf(final));
    } else {
        VincularPeriodo(q, inicial, final);
    }
    // The default keeps L2 and M2 working in a deployment that has not set the phone.
    if (r.sac) q.ParamByName("SAC").SetAsString(Configuracao(ctx, "TelefoneSAC", "0800 000 0000"));
    return PacoteComPrefixo(ctx, q, "Erro ao gerar " + metodo + ": ");
}

}  // namespace pafbpe

// Uses find, unlike Executar, so a name that is not in the map gives an empty text instead of an
// exception. The text returned still holds its named parameters, and it covers the two reports as
// well as the registers.
std::string TSMPAFBPe::SqlRegistro(const std::string& metodo) {
    auto it = pafbpe::Registros().find(metodo);
    return it == pafbpe::Registros().end() ? std::string() : it->second.sql;
}

// #Metodo turns the method's name into the key of Registros and into the name shown in the error
// text. Renaming a method therefore means renaming its map entry too; the compiler does not notice
// a mismatch. The last parameter, published as IdPAF, is accepted and ignored.
#define VELUMAR_REGISTRO_PAFBPE(Metodo)                                                                           \
    platform::Variant TSMPAFBPe::Metodo(const std::string& FAgencia, const std::string& FEmpresa_Codigo,          \
                                        TDateTime FDataInicial, TDateTime FDataFinal, int32_t) {                  \
        return pafbpe::Executar(ContextoDe(*this), #Metodo, FAgencia, FEmpresa_Codigo, FDataInicial, FDataFinal); \
    }

// One line for each register published through the lambda in Publish. PAFBPe_P2 is absent because
// it builds a product list rather than running a stored SQL text.
VELUMAR_REGISTRO_PAFBPE(PAFBPe_A2)
VELUMAR_REGISTRO_PAFBPE(PAFBPe_D2)
VELUMAR_REGISTRO_PAFBPE(PAFBPe_D3)
VELUMAR_REGISTRO_PAFBPE(PAFBPe_F2)
VELUMAR_REGISTRO_PAFBPE(PAFBPe_F3)
VELUMAR_REGISTRO_PAFBPE(PAFBPe_F4)
VELUMAR_REGISTRO_PAFBPE(PAFBPe_J1)
VELUMAR_REGISTRO_PAFBPE(PAFBPe_J2)
VELUMAR_REGISTRO_PAFBPE(PAFBPe_L2)
VELUMAR_REGISTRO_PAFBPE(PAFBPe_M2)
VELUMAR_REGISTRO_PAFBPE(PAFBPe_T2)
VELUMAR_REGISTRO_PAFBPE(W4)

platform::Variant TSMPAFBPe::CupomDeEmbarque(const std::string& FAgencia, int32_t, TDateTime FDataInicial,
                                             TDateTime FDataFinal, bool AGratuito, const std::string& AFiltroLinha,
                                             const std::string& AEmpresa_Codigo) {
    // This report does not go through Executar: it has two filters of its own and another
    // connection. Its SQL also compares the company code as sent, without the zero padding of the
    // registers.
    platform::Query q(Gravacao());
    q.SetSQL(pafbpe::Registros().at("CupomDeEmbarque").sql);
    q.ParamByName("Agencia").SetAsString(FAgencia);
    q.ParamByName("Empresa_Codigo").SetAsString(AEmpresa_Codigo);
    // An empty filter becomes NULL, which makes the test ":Linha_Codigo IS NULL OR ..." true for
    // every ticket. With a line given, a ticket whose line code has no Linha row is left out,
    // because the LEFT JOIN leaves Linha.Codigo NULL.
    VincularTextoOuNulo(q, "Linha_Codigo", AFiltroLinha);
    // It chooses between two separate sets rather than widening one: true gives tickets with a
    // fare of exactly 0, false those with a fare above 0. A ticket whose fare is NULL appears in
    // neither.
    q.ParamByName("Gratuito").SetAsBoolean(AGratuito);
    VincularPeriodo(q, FDataInicial, FDataFinal);
    return pafbpe::PacoteComPrefixo(ContextoDe(*this), q, "Erro ao gerar \"Cupom de embarque\": ");
}

platform::Variant TSMPAFBPe::VendasIdentificadasPorCNPJ_CPF(const std::string& FAgencia, const std::string& FDocumento,
                                                            int32_t FMes, int32_t FAno, const std::string& sEmpresa) {
    platform::TDateTime inicial, final;
    // Done before the query exists, so a month or year that makes no date raises its conversion
    // error without the report's prefix. Month 2 of 2024 gives 01/02/2024 to 29/02/2024.
    Mes(FMes, FAno, inicial, final);
    platform::Query q(Gravacao());
    // One row per CPF, with the first and last ticket dates and the sum of the totals. Tickets
    // with no person's CPF are grouped together under a NULL document.
    q.SetSQL(pafbpe::Registros().at("VendasIdentificadasPorCNPJ_CPF").sql);
    q.ParamByName("Agencia").SetAsString(FAgencia);
    q.ParamByName("Empresa").SetAsString(sEmpresa);
    // With an empty document every buyer is listed; with one given, the row of the NULL document
    // disappears too, since NULL equals nothing.
    VincularTextoOuNulo(q, "Documento", FDocumento);
    VincularPeriodo(q, inicial, final);
    return pafbpe::PacoteComPrefixo(ContextoDe(*this), q, "Erro ao gerar \"Vendas identificadas por CNPJ / CPF\": ");
}

platform::Variant TSMPAFBPe::PAFBPe_P2(const std::string& pEmpresa, const std::string& pUF) {
    // The constructor checks the company and state codes, so a bad code raises here, outside the
    // try and without the prefix. The connection is dereferenced at once and has to exist.
    const TListaDeProdutos lista(*Leitura(), TipoListaProdutos::BPe, pEmpresa, pUF);
    // The list is built from the database on each call; the file is not read first through Ler, so
    // the answer follows the current sections and fares.
    auto produtos = lista.Construir();
    try {
        // The file is written before the list is returned, so a failed write fails the whole call
        // and the caller gets no list. Errors from Construir are not wrapped, as it runs before
        // the try.
        lista.Gravar(*produtos);
    } catch (const std::exception& e) {
        throw platform::Exception(std::string("Erro ao gerar PAFBPe_P2: ") + e.what());
    }
    // The pointer is converted to one to a const packet, the form handed to the Variant. It is
    // moved because the local is no longer needed, so this must stay after Gravar, which reads
    // through it.
    return std::shared_ptr<const platform::DataPacket>(std::move(produtos));
}
