// uSMPAFECF (reports): the fiscal menu's manifests, coupon lists, daily movement, payment
// forms and identified sales, one query each over the coupon records (see uSMPAFECF.h).
//
// S-A is the register selection of uSMPAFECFRegistros.cpp: the agency's confirmed, not
// cancelled sales printed in the period with a payment plan, the plan an existence test.
// Reports whose rows are per plan join the plan instead. The printer's serial is bound,
// never written into the statement.
#include <functional>
#include <map>

#include "host/uContextoChamada.h"
#include "pafecf/uListaDeProdutos.h"
#include "pafecf/uPAFECFComum.h"
#include "pafecf/uSMPAFECF.h"
#include "platform/db/Query.h"

using namespace pafecf;

// Answers remote report calls by picking a fixed SQL statement, binding the call's arguments and
// returning the rows as a packet. PublishRelatorios registers each method under its name, with
// argument names listed in the order of its C++ signature, so the two must change together. Ten of
// the methods look up their own name in the table built by Relatorios(), and Executar settles the
// printer condition, chooses the connection and binds the period. CupomDeEmbarque calls a stored
// procedure instead, and RegistrosP2_ListaDeProdutos works through a saved product list. The table
// is constant once built, so calls share no changing state here.
void TSMPAFECF::PublishRelatorios(platform::rpc::MethodTable<TSMPAFECF>& t) {
    // The seven reports registered through this lambda share one signature: agency, point of sale,
    // start, end, printer. A method with another argument list needs its own Publish call, as
    // below.
    const auto relatorio = [&t](const char* nome, auto metodo) {
        t.Publish(nome, metodo, {"FAgencia", "FPDV", "FDataInicial", "FDataFinal", "ANumeroECF"}).Reads();
    };
    relatorio("ManifestoFiscalDeViagem", &TSMPAFECF::ManifestoFiscalDeViagem);
    relatorio("ManifestoFiscalDeViagemPorViagem", &TSMPAFECF::ManifestoFiscalDeViagemPorViagem);
    relatorio("BilhetesDePassagemDoManifesto", &TSMPAFECF::BilhetesDePassagemDoManifesto);
    relatorio("TipoDeServico", &TSMPAFECF::TipoDeServico);
    relatorio("MovimentoDiarioTransportePassageiro", &TSMPAFECF::MovimentoDiarioTransportePassageiro);
    relatorio("RelatorioGerenciais", &TSMPAFECF::RelatorioGerenciais);
    relatorio("RetornarFormasDePagamento", &TSMPAFECF::RetornarFormasDePagamento);
    t.Publish("CupomDeEmbarque", &TSMPAFECF::CupomDeEmbarque,
              {"FAgencia", "FPDV", "FDataInicial", "FDataFinal", "AGratuito", "AFiltroLinha", "ANumeroECF"}).Reads();
    t.Publish("CupomEmbarquePorECF", &TSMPAFECF::CupomEmbarquePorECF,
              {"FAgencia", "FDataInicial", "FDataFinal", "ANumeroECF"}).Reads();
    t.Publish("RetornarU2_VendaManual_Confirmacao", &TSMPAFECF::RetornarU2_VendaManual_Confirmacao,
              {"FAgencia", "FDataInicial", "FDataFinal"}).Reads();
    t.Publish("VendasIdentificadasPorCNPJ_CPF", &TSMPAFECF::VendasIdentificadasPorCNPJ_CPF,
              {"FAgencia", "FDocumento", "FMes", "FAno"}).Reads();
    t.Publish("RegistrosP2_ListaDeProdutos", &TSMPAFECF::RegistrosP2_ListaDeProdutos, {"pEmpresa", "pUF"}).Reads();
}

// Named: the library is built in unity batches beside the register statements.
namespace pafecf::relatorios {

// IFNULL sits on each column because in SQL one null addend makes the whole sum null, and SUM then
// skips that ticket. With fare 50, boarding fee null, insurance 2 and toll 3 the ticket adds 55
// instead of nothing. Passagem.Balsa is not in this sum, while BilhetesDePassagemDoManifesto adds
// it in an expression of its own, so the two totals differ for a ticket that has it.
const std::string kT =
    "SUM(IFNULL(Passagem.Tarifa, 0) + IFNULL(Passagem.TaxaEmb, 0) + IFNULL(Passagem.Seguro, 0) + "
    "IFNULL(Passagem.Pedagio, 0))";
// Refers to the outer row as Venda.Id, so the statement using it must have the table Venda under
// that very name. Being a NOT EXISTS, it adds no rows, however many cancellation records there
// are.
const std::string kNaoCancelada = "NOT EXISTS(SELECT 1 FROM VendaCancelamento WHERE VendaCancelamento.Venda_Id = Venda.Id) ";
// Starts with a space and FROM, so it goes straight after a column list. The inner joins drop a
// coupon that lacks its sale, its ticket or the sale's agency. Agencia here is the agency of the
// sale, whereas kAgenciaEPeriodo filters on the ticket's own CodAgExt.
const std::string kCupons =
    " FROM VendaItemECF JOIN Venda ON Venda.Id = VendaItemECF.Venda_Id "
    "JOIN DaROD.MSGPA50 AS Passagem ON Passagem.Id = VendaItemECF.MSGPA50_Id "
    "JOIN Seccionamento AS Agencia ON Agencia.Id = Venda.Seccionamento_Id ";
// The first join is inner, so a sale without a plan row disappears; the two after it are left
// joins, so a missing PlanoAcerto or PlanoPagto gives null columns instead. A sale with two plan
// rows yields each of its coupons twice, once per plan.
const std::string kPlano =
    "JOIN VendaPlanoAcerto ON VendaPlanoAcerto.Venda_Id = Venda.Id "
    "LEFT JOIN PlanoAcerto ON PlanoAcerto.Id = VendaPlanoAcerto.PlanoAcerto_Id "
    "LEFT JOIN PlanoPagto ON PlanoPagto.Id = PlanoAcerto.PlanoPagto_Id ";
// Leaves Venda out, so kNaoCancelada and Venda.Confirmada cannot be appended to a statement built
// on this base without joining the sale first.
const std::string kPassagensImpressas =
    " FROM DaROD.MSGPA50 AS Passagem JOIN VendaItemECF ON VendaItemECF.MSGPA50_Id = Passagem.Id ";
// Opens the WHERE clause: joins must come before it, and further conditions must begin with AND.
// BETWEEN includes both bounds.
const std::string kAgenciaEPeriodo =
    "WHERE Passagem.CodAgExt = :Agencia AND VendaItemECF.DataImpressao BETWEEN :DataInicial AND :DataFinal ";
// Where the printer condition goes when the caller names a printer.
const std::string kECF = "{ECF}";

// S-A with joins of its own (the printer condition after the common ones).
std::string SA(const std::string& colunas, const std::string& juncoes, const std::string& resto) {
    // The pieces are glued without separators, so juncoes must end with a space, and resto follows
    // the printer marker, beginning with AND or GROUP BY. The plan test uses the alias Plano so
    // that it doesn't clash with the VendaPlanoAcerto that kPlano may bring in through juncoes.
    return "SELECT " + colunas + kCupons + juncoes + "WHERE Venda.Confirmada AND " + kNaoCancelada +
           "AND VendaItemECF.DataImpressao BETWEEN :DataInicial AND :DataFinal "
           "AND EXISTS(SELECT 1 FROM VendaPlanoAcerto AS Plano WHERE Plano.Venda_Id = Venda.Id) "
           "AND Agencia.Codigo = :Agencia " + kECF + resto;
}

// Joins one of the ticket's agency codes to its agency, locality and state, deriving the other
// aliases from the given one: SeccEmbarque also yields LocSeccEmbarque and UFSeccEmbarque, which
// the column lists refer to. The flag esquerda affects just the locality and the state; the agency
// join is inner either way, so a ticket whose code matches no agency is dropped. With esquerda
// false, an agency without locality or state drops its tickets too.
std::string Agencia(const char* alias, const char* codigo, bool esquerda) {
    const std::string a = alias, j = esquerda ? "LEFT JOIN " : "JOIN ";
    return "JOIN Seccionamento AS " + a + " ON " + a + ".Codigo = Passagem." + codigo + " " + j + "Localidade AS Loc" +
           a + " ON Loc" + a + ".Id = " + a + ".Localidade_Id " + j + "Uf AS UF" + a + " ON UF" + a +
           ".Id = Loc" + a + ".Uf_Id ";
}

enum class Con { Leitura, Gravacao };
// Table entries fill this struct by position, so the order of the fields is part of the contract.
// An entry that sets a later field must spell out the earlier ones: ManifestoFiscalDeViagem
// repeats the default filter merely to reach meiaNoite.
struct Relatorio {
    // Holds the printer marker at most once, since both readers of the text handle a single
    // occurrence. An entry without the marker must set filtroECF to nullptr.
    std::string sql;
    Con conexao = Con::Gravacao;
    // Ends with a space because GROUP BY or ORDER BY may follow directly. RelatorioGerenciais
    // supplies a condition on ECFItem.Serial, as its statement has no VendaItemECF.
    const char* filtroECF = "AND VendaItemECF.NumeroECF = :NumeroECF ";  // nullptr: not filtered
    // When true, both ends of the period are bound with their time of day cut off.
    bool meiaNoite = false;
};

// Keys are the method names exactly as written in C++, because the callers pass those names to
// Executar.
const std::map<std::string, Relatorio>& Relatorios() {
    // Built once, on the first call, from the fragments above, so it must not be reached before
    // this file's namespace constants are initialised. In RetornarFormasDePagamento a plan whose
    // description is not 'Dinheiro', or is null, is labelled 'Cartao', but the grouping is by
    // PlanoPagto.Id: two such plans on one day give two rows with the same label. Several entries
    // select plain columns beside GROUP BY, which MySQL accepts only with ONLY_FULL_GROUP_BY off.
    static const std::map<std::string, Relatorio> r = {
        {"ManifestoFiscalDeViagem",
         {"SELECT Passagem.Id, Passagem.Codigo, Passagem.Empresa, Passagem.Modelo, Passagem.Serie, "
          "CONCAT(SeccEmbarque.Nome, ' x ', SeccDesembarque.Nome) AS Descricao, "
          "CONCAT(Passagem.CodEmb, '-', SeccEmbarque.Nome) AS Embarque, "
          "CONCAT(Passagem.Desemb, '-', SeccDesembarque.Nome) AS Desembarque, Passagem.Bilhete, Passagem.CodAgExt, "
          "Passagem.Operador, Passagem.Venda, Passagem.DataCaixa, Passagem.Saida, Passagem.HorInic, Passagem.Viagem, "
          "Passagem.HorPart, Passagem.CodLin, IF(Passagem.Sentido = '1', 'Ida', 'Volta') AS Sentido, Passagem.Categ, "
          "Passagem.Poltrona, Passagem.CodOrig, Passagem.CodDes, Passagem.CodEmb, Passagem.Desemb, Passagem.Tarifa, "
          "UFSeccDesembarque.Sigla AS Desembarque_UF, UFSeccDesembarque.Id AS UFDesemb_Id, "
          "UFSeccEmbarque.Id AS UFEmb_Id, UFSeccEmbarque.Sigla AS Embarque_UF, Passagem.Seguro, Passagem.TaxaEmb, " +
              SqlTipoViagem() +
              " AS Viagem_Tipo, Passagem.TipoBilh, Passagem.SitBilh, Passagem.NomePass, Passagem.NumDoc, "
              "Passagem.OrgExp, Passagem.Fone" +
              kPassagensImpressas + Agencia("SeccEmbarque", "CodEmb", true) +
              Agencia("SeccDesembarque", "Desemb", true) + kAgenciaEPeriodo +
              "AND (Passagem.Codigo IS NULL OR Passagem.Codigo = LPAD(:Empresa_Codigo, 5, '0')) " + kECF +
              "GROUP BY Passagem.CodLin",
          Con::Leitura, "AND VendaItemECF.NumeroECF = :NumeroECF ", true}},
        {"ManifestoFiscalDeViagemPorViagem",
         {"SELECT Passagem.CodLin AS Linha_Codigo, CONCAT(LinhaOrigem.Nome, '=', LinhaDestino.Nome) AS "
          "Linha_Descricao, Passagem.Saida AS Data_Partida, Passagem.HorInic AS Hora_Partida, " +
              SqlTipoViagem() + " AS Tipo_Viagem" + kPassagensImpressas +
              "LEFT JOIN Linha ON Linha.Codigo = Passagem.CodLin "
              "LEFT JOIN Seccionamento AS LinhaOrigem ON LinhaOrigem.Id = Linha.SeccionamentoOrigem_Id "
              "LEFT JOIN Seccionamento AS LinhaDestino ON LinhaDestino.Id = Linha.SeccionamentoDestino_Id " +
              kAgenciaEPeriodo + kECF +
              "GROUP BY Passagem.CodLin, Passagem.Saida, Passagem.HorInic "
              "ORDER BY Passagem.CodLin, Passagem.Saida, Passagem.HorInic"}},
        {"BilhetesDePassagemDoManifesto",
         {"SELECT VendaItemECF.NumeroECF, VendaItemECF.MFAdicional, ECFItem.ModeloECF, ECFItem.NumeroOrdemUsuarioECF, "
          "VendaItemECF.CCF, VendaItemECF.COO, Embarque.Codigo AS Codigo_Origem, Desembarque.Codigo AS "
          "Codigo_Desembarque, Passagem.CodDes AS Codigo_Destino, Passagem.Poltrona, Passagem.Categ, "
          "IFNULL(Passagem.Tarifa, 0) + IFNULL(Passagem.Seguro, 0) + IFNULL(Passagem.TaxaEmb, 0) + "
          "IFNULL(Passagem.Balsa, 0) + IFNULL(Passagem.Pedagio, 0) AS ValorTotal"
          " FROM VendaItemECF JOIN Venda ON Venda.Id = VendaItemECF.Venda_Id "
          "JOIN DaROD.MSGPA50 AS Passagem ON Passagem.Id = VendaItemECF.MSGPA50_Id "
          "JOIN ECFItem ON ECFItem.Id = VendaItemECF.ECFItem_Id "
          "JOIN VendaPlanoAcerto ON VendaPlanoAcerto.Venda_Id = Venda.Id "
          "JOIN Seccionamento AS Embarque ON Embarque.Codigo = Passagem.CodEmb "
          "JOIN Seccionamento AS Desembarque ON Desembarque.Codigo = Passagem.Desemb " +
              kAgenciaEPeriodo + kECF + "ORDER BY Passagem.Categ"}},
        {"TipoDeServico",
         {"SELECT Passagem.Categ AS Categoria, COUNT(Passagem.Categ) AS Quantidade" + kPassagensImpressas +
              kAgenciaEPeriodo + kECF + "GROUP BY Passagem.Categ"}},
        {"MovimentoDiarioTransportePassageiro",
         {"SELECT VendaItemECF.DataImpressao AS DataMovimento, Venda.Tipo AS TipoDocumento, Passagem.Serie, "
          "MIN(Passagem.Bilhete) AS Bilhete_Inicial, MAX(Passagem.Bilhete) AS Bilhete_Final, "
          "MAX(VendaItemECF.NumeroECF) AS NumeroECF, MAX(VendaItemECF.CRZ) AS CRZ, "
          "MIN(VendaItemECF.Aliquota) AS Aliquota, " + kT + " AS ValorContabil" + kCupons +
              "WHERE Venda.Confirmada AND " + kNaoCancelada +
              "AND VendaItemECF.DataImpressao BETWEEN :DataInicial AND :DataFinal AND Agencia.Codigo = :Agencia "
              "GROUP BY VendaItemECF.DataImpressao, TipoDocumento",
          Con::Gravacao, nullptr}},
        {"CupomEmbarquePorECF",
         {SA("VendaItemECF.NumeroECF, VendaItemECF.MFAdicional, ECFItem.TipoECF, ECFItem.MarcaECF, ECFItem.ModeloECF, "
             "ECFItem.NumeroOrdemUsuarioECF, VendaItemECF.CCF, VendaItemECF.COO, VendaItemECF.GRG, VendaItemECF.GNF, "
             "PlanoPagto.Descricao, " + kT + " AS Valor",
             kPlano + "LEFT JOIN ECFItem ON ECFItem.Serial = VendaItemECF.NumeroECF " +
                 Agencia("Embarque", "CodEmb", false) + Agencia("Desembarque", "Desemb", false),
             "GROUP BY VendaItemECF.NumeroECF")}},
        {"RelatorioGerenciais",
         {"SELECT ECFItem_RG.*, ECFItem.Serial, ECFItem.MFAdicional, ECFItem.TipoECF, ECFItem.MarcaECF, "
          "ECFItem.ModeloECF, ECFItem.NumeroOrdemUsuarioECF FROM ECFItem_RG "
          "JOIN ECFItem ON ECFItem.Id = ECFItem_RG.ECFItem_Id "
          "WHERE ECFItem_RG.DataRegistro BETWEEN :DataInicial AND :DataFinal AND ECFItem_RG.Agencia = :Agencia " +
              kECF,
          Con::Leitura, "AND ECFItem.Serial = :NumeroECF "}},
        {"RetornarFormasDePagamento",
         {SA("VendaItemECF.DataImpressao AS Data, IF(PlanoPagto.Descricao = 'Dinheiro', 'Dinheiro', 'Cartao') AS "
             "Descricao, " + kT + " AS Valor, SUM(PlanoAcerto.ValorPago) AS ValorPago",
             kPlano, "AND VendaItemECF.CCFCancelado IS NULL GROUP BY VendaItemECF.DataImpressao, PlanoPagto.Id"),
          Con::Leitura}},
        {"RetornarU2_VendaManual_Confirmacao",
         {"SELECT Venda.DataRegistro AS Data, PlanoPagto.Descricao, SUM(PlanoAcerto.Valor) AS Valor FROM VendaItem "
          "JOIN Venda ON Venda.Id = VendaItem.Venda_Id " + kPlano +
              "JOIN Seccionamento AS Agencia ON Agencia.Id = Venda.Seccionamento_Id WHERE Venda.Confirmada AND " +
              kNaoCancelada +
              "AND Agencia.Codigo = :Agencia AND Venda.DataRegistro BETWEEN :DataInicial AND :DataFinal "
              "AND Venda.Tipo = 'Confirmação' GROUP BY Venda.DataRegistro, PlanoPagto.Id",
          Con::Leitura, nullptr}},
        // The plan is an existence test: a coupon counts once however many plans its sale has.
        {"VendasIdentificadasPorCNPJ_CPF",
         {"SELECT Passagem.NumDoc AS Documento, MIN(Passagem.Venda) AS DataInicial, MAX(Passagem.Venda) AS "
          "DataFinal, " + kT + " AS ValorTotal" + kCupons + "WHERE Venda.Confirmada AND " + kNaoCancelada +
              "AND Venda.DataRegistro BETWEEN :DataInicial AND :DataFinal "
              "AND EXISTS(SELECT 1 FROM VendaPlanoAcerto AS Plano WHERE Plano.Venda_Id = Venda.Id) "
              "AND Agencia.Codigo = :Agencia AND Passagem.OrgExp = 'CPF' "
              "AND (:Documento IS NULL OR Passagem.NumDoc = :Documento) GROUP BY Passagem.NumDoc",
          Con::Gravacao, nullptr}},
    };
    return r;
}

// The report's statement with the printer condition when a printer is named.
platform::Variant Executar(TContextoChamada& ctx, const char* metodo, const std::string& agencia,
                           platform::TDateTime inicial, platform::TDateTime final, const std::string& numeroECF,
                           const std::function<void(platform::Query&)>& outros = {}) {
    // A name absent from the table makes at() throw std::out_of_range before a connection is
    // touched.
    const Relatorio& r = Relatorios().at(metodo);
    // A copy, because the table's text is shared by all calls and the marker is replaced per call.
    std::string sql = r.sql;
    // Needs both a report that can be filtered and a named printer. An empty numeroECF therefore
    // means all printers.
    const bool filtra = r.filtroECF && !numeroECF.empty();
    // The marker is not valid SQL and has to go in either case: it becomes the condition, or
    // nothing at all.
    if (const auto at = sql.find(kECF); at != std::string::npos) sql.replace(at, kECF.size(), filtra ? r.filtroECF : "");
    platform::Query q(r.conexao == Con::Leitura ? ctx.ConexaoMysqlLeitura() : ctx.ConexaoMysqlGravacao());
    q.SetSQL(sql);
    q.ParamByName("Agencia").SetAsString(agencia);
    // DateOf keeps the day alone, so an end of the 31st at 18:00 is bound as the 31st at 00:00.
    if (r.meiaNoite) {
        q.ParamByName("DataInicial").SetAsDateTime(platform::DateOf(inicial));
        q.ParamByName("DataFinal").SetAsDateTime(platform::DateOf(final));
    } else {
        // Covers the same two parameters, DataInicial and DataFinal, as the branch above.
        VincularPeriodo(q, inicial, final);
    }
    // Tied to the same flag as the text replacement, since :NumeroECF exists in the statement only
    // when the condition was inserted.
    if (filtra) q.ParamByName("NumeroECF").SetAsString(numeroECF);
    // Binds what a single report has beyond the common parameters, such as Empresa_Codigo or
    // Documento. It must run before the query is handed to Pacote.
    if (outros) outros(q);
    return Pacote(ctx, q);
}

}  // namespace pafecf::relatorios

namespace rel = pafecf::relatorios;

// Gives the statement as Executar runs it when no printer is named, with the other parameters
// still as placeholders. A name outside the table, CupomDeEmbarque for instance, gives an empty
// string instead of the exception Executar would raise.
std::string TSMPAFECF::SqlRelatorio(const std::string& metodo) {
    const auto it = rel::Relatorios().find(metodo);
    if (it == rel::Relatorios().end()) return {};
    std::string sql = it->second.sql;
    if (const auto at = sql.find(rel::kECF); at != std::string::npos) sql.erase(at, rel::kECF.size());
    return sql;
}

platform::Variant TSMPAFECF::ManifestoFiscalDeViagem(const std::string& FAgencia, int32_t FPDV,
                                                     TDateTime FDataInicial, TDateTime FDataFinal,
                                                     const std::string& ANumeroECF) {
    // The company of the agency's printer at that point of sale; none leaves the code empty,
    // which the statement fills to "00000".
    std::string empresa;
    {
        // The inner block ends this query's life before the report itself runs; only the code is
        // carried out of it.
        platform::Query q(Leitura());
        // Several printers may match the agency and point of sale; the lowest ECFItem.Id decides,
        // so repeated calls choose the same company.
        q.SetSQL("SELECT PessoaEmpresa.Codigo FROM ECFItem JOIN ECF ON ECF.Id = ECFItem.ECF_Id "
                 "JOIN Seccionamento ON Seccionamento.Id = ECF.Seccionamento_Id "
                 "JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = ECFItem.Pessoa_Id "
                 "WHERE Seccionamento.Codigo = :Agencia AND ECFItem.PDV = :PDV ORDER BY ECFItem.Id LIMIT 1");
        q.ParamByName("Agencia").SetAsString(FAgencia);
        q.ParamByName("PDV").SetAsInteger(FPDV);
        q.Open();
        if (!q.Eof() && !q.Fields(0).IsNull()) empresa = q.Fields(0).AsString();
    }
    // The report pads the code to five digits, so '12' is compared as '00012'; tickets with a null
    // Codigo pass whatever the company. The lambda may hold empresa by reference because Executar
    // calls it before returning.
    return rel::Executar(ContextoDe(*this), "ManifestoFiscalDeViagem", FAgencia, FDataInicial, FDataFinal, ANumeroECF,
                         [&](platform::Query& q) { q.ParamByName("Empresa_Codigo").SetAsString(empresa); });
}

// The method name serves twice, as the C++ definition and, through #Metodo, as the table key, so
// the two cannot drift apart. The point of sale stays unnamed because these statements have no
// parameter for it.
#define VELUMAR_RELATORIO_PDV(Metodo)                                                                     \
    platform::Variant TSMPAFECF::Metodo(const std::string& FAgencia, int32_t, TDateTime FDataInicial,     \
                                        TDateTime FDataFinal, const std::string& ANumeroECF) {            \
        return rel::Executar(ContextoDe(*this), #Metodo, FAgencia, FDataInicial, FDataFinal, ANumeroECF); \
    }

// A name used here needs a declaration in the class and an entry in Relatorios(). The compiler
// checks the first; a missing entry shows up only when the method is called.
VELUMAR_RELATORIO_PDV(ManifestoFiscalDeViagemPorViagem)
VELUMAR_RELATORIO_PDV(BilhetesDePassagemDoManifesto)
VELUMAR_RELATORIO_PDV(TipoDeServico)
VELUMAR_RELATORIO_PDV(MovimentoDiarioTransportePassageiro)
VELUMAR_RELATORIO_PDV(RelatorioGerenciais)
VELUMAR_RELATORIO_PDV(RetornarFormasDePagamento)

platform::Variant TSMPAFECF::CupomDeEmbarque(const std::string& FAgencia, int32_t FPDV, TDateTime FDataInicial,
                                             TDateTime FDataFinal, bool AGratuito, const std::string&,
                                             const std::string& ANumeroECF) {
    platform::Query q(Gravacao());
    // The printer, the free-ticket flag and the point of sale are arguments of the procedure, so
    // the text is fixed and no marker is replaced. Parameters are bound by name, so the order of
    // the calls below doesn't matter, but all six must be set before Pacote.
    q.SetSQL("CALL Proc_CupomEmbarqueECF(:Agencia, :DataInicial, :DataFinal, :NumeroECF, :Gratuidade, :PDV);");
    q.ParamByName("Agencia").SetAsString(FAgencia);
    VincularPeriodo(q, FDataInicial, FDataFinal);
    VincularTextoOuNulo(q, "NumeroECF", ANumeroECF);
    q.ParamByName("Gratuidade").SetAsBoolean(AGratuito);
    q.ParamByName("PDV").SetAsInteger(FPDV);
    return Pacote(ContextoDe(*this), q);
}

// Written out instead of using the macro because its signature has no point of sale.
platform::Variant TSMPAFECF::CupomEmbarquePorECF(const std::string& FAgencia, TDateTime FDataInicial,
                                                 TDateTime FDataFinal, const std::string& ANumeroECF) {
    return rel::Executar(ContextoDe(*this), "CupomEmbarquePorECF", FAgencia, FDataInicial, FDataFinal, ANumeroECF);
}

platform::Variant TSMPAFECF::RetornarU2_VendaManual_Confirmacao(const std::string& FAgencia, TDateTime FDataInicial,
                                                                TDateTime FDataFinal) {
    // The empty printer matches the entry's null filter. This report selects on the sale's
    // registration date, not on a coupon's print date, and compares Venda.Tipo with an accented
    // literal, so the encoding of this source and the connection's character set must agree.
    return rel::Executar(ContextoDe(*this), "RetornarU2_VendaManual_Confirmacao", FAgencia, FDataInicial, FDataFinal,
                         "");
}

platform::Variant TSMPAFECF::VendasIdentificadasPorCNPJ_CPF(const std::string& FAgencia,
                                                            const std::string& FDocumento, int32_t FMes,
                                                            int32_t FAno) {
    platform::TDateTime inicial, final;
    // Fills both bounds from the month and year, so it has to come before Executar, which receives
    // them by value. The entry applies them to Venda.DataRegistro.
    Mes(FMes, FAno, inicial, final);
    // When Documento is bound as null, the statement's IS NULL branch lets all documents through,
    // giving one row for each; otherwise just the matching one remains.
    return rel::Executar(ContextoDe(*this), "VendasIdentificadasPorCNPJ_CPF", FAgencia, inicial, final, "",
                         [&](platform::Query& q) { VincularTextoOuNulo(q, "Documento", FDocumento); });
}

platform::Variant TSMPAFECF::RegistrosP2_ListaDeProdutos(const std::string& pEmpresa, const std::string& pUF) {
    const TListaDeProdutos lista(*Leitura(), TipoListaProdutos::ECF, pEmpresa, pUF);
    // A saved list is returned as it is, and the building below is skipped.
    if (auto salva = lista.Ler()) return std::shared_ptr<const platform::DataPacket>(std::move(salva));
    auto nova = lista.Construir();
    // Must precede the return, which moves the packet out and leaves nova empty. An exception
    // leaving Gravar ends the call without returning the list just built.
    lista.Gravar(*nova);
    return std::shared_ptr<const platform::DataPacket>(std::move(nova));
}
