// uConsultasVenda: the read side of the sale: the tickets of a sale for printing,
// cancelling, resuming a pending sale or sharing a partial payment per passenger; one
// ticket by its key; the links between tickets; an operator's open sales; and the small
// look-ups of schedule, fiscal numbers, line company and line prefix. Nothing here writes.
// Every value a caller sends is bound; ticket keys are padded here or by LPAD in the
// statement, as each screen has always sent them.
#include <set>
#include <string>
#include <vector>

#include "base/KaDialogs.h"
#include "base/KaUtils.h"
#include "base/uSeccionamento.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "sales/recording/uConsultasVenda.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasConexoes.h"
#include "host/uDadosReferencia.h"

namespace {

using vendasconexoes::Gravacao;
using vendasconexoes::Leitura;

// "<message> <class>" through the raise routine that drops a nested call's "Remote" prefix.
[[noreturn]] void Relancar(const std::string& prefixo, const std::exception& e) {
    // Relancar never returns, so methods that return a Variant can end their catch block with it
    // and need no value afterwards. It has to be called while the exception is still being
    // handled, because the new text is built from that exception. With the prefix
    // "CarregarPassagensCancelamento - ", the caller reads the prefix, then the database message,
    // then the exception's class name.
    RaiseRemoteError(prefixo + platform::MessageOf(e) + " " + platform::ClassNameOf(e));
}

// The sum of one kind of discount of the ticket aliased Passagem.
std::string SomaDoDesconto(const char* tipo) {
    // The text is a correlated subquery and only works inside a statement that has the ticket
    // table under the alias Passagem. The item's Empresa is matched to Passagem.Codigo, not to
    // Passagem.Empresa. Modelo and Serie are trimmed because the ticket stores them padded with
    // spaces. COALESCE gives 0 when the ticket has no discount of that kind. The kind is pasted
    // into the SQL as a literal, so it must stay a constant from this code and not a value a
    // caller sends.
    return std::string(
               "(SELECT COALESCE(SUM(Item.ValorDesconto), 0) FROM DaRod.DescontoItem AS Item "
               "WHERE Item.Empresa = Passagem.Codigo AND Item.Modelo = TRIM(Passagem.Modelo) "
               "AND Item.Serie = TRIM(Passagem.Serie) AND Item.Bilhete = Passagem.Bilhete AND Item.Tipo = '") +
           tipo + "')";
}

// The columns of every selection of the sale's tickets; `Item`, `Informatizado` and the
// item table alias differ per selection.
std::string ColunasPassagemDaVenda(const std::string& itemId, const std::string& informatizado) {
    // The list relies on aliases it doesn't define: Passagem and Venda come from the FROM clause
    // of the selection, the others from JuncoesPassagemDaVenda. The lookups inside it use MIN,
    // SUM, EXISTS or LIMIT 1, so they give one value and don't multiply the ticket's row.
    // PassagemVendaCasada looks for the ticket as the outbound half first, then as the return
    // half, then gives 0. Cartao is 1 when the sale has a TEF settlement or a credit or debit card
    // payment. IsentarGeral stays NULL for a ticket without a courtesy.
    return "SELECT Passagem.Id, COALESCE(Passagem.MotViag, 0) AS MotivoViagem, Passagem.Codigo, Passagem.Empresa, "
           "Passagem.Modelo, Passagem.Serie, Passagem.Bilhete, Passagem.CodAgExt, Passagem.Operador, Passagem.Venda, "
           "Passagem.Hora, Passagem.DataCaixa, Passagem.Saida, Passagem.HorInic, Passagem.Viagem, Passagem.HorPart, "
           "Passagem.CodLin, IF(Passagem.Sentido = '1', 'Ida', 'Volta') AS Sentido, Passagem.Categ, "
           "Passagem.Poltrona, Passagem.CodOrig, Passagem.CodDes, Passagem.CodEmb, Passagem.Desemb, "
           "Passagem.Tarifa, Passagem.Seguro, Passagem.Pedagio, Passagem.Balsa, Passagem.TaxaEmb, "
           "VRK.Func_ValorSeguroViagem(Passagem.Id) AS SeguroViagem, "
           "COALESCE(Passagem.Balsa, 0) + COALESCE(Passagem.Pedagio, 0) AS Adicional, " +
           SomaDoDesconto("Recurso") + " AS DescontoRecurso, " + SomaDoDesconto("Efetivo") + " AS DescontoEfetivo, " +
           SomaDoDesconto("Limite") + " AS DescontoLimite, " + SomaDoDesconto("Autorizado") +
           " AS DescontoAutorizado, "
           "COALESCE((SELECT MIN(Item.Id) FROM DaRod.DescontoItem AS Item WHERE Item.Empresa = Passagem.Codigo "
           "AND Item.Modelo = TRIM(Passagem.Modelo) AND Item.Serie = TRIM(Passagem.Serie) "
           "AND Item.Bilhete = Passagem.Bilhete), 0) AS DescontoItem_Id, "
           "Passagem.TipoBilh, TipoBilhete.Descricao AS TipoBilhete_Descricao, Passagem.SitBilh, "
           "COALESCE(Complemento.Pessoa_Id, 0) AS Passageiro_Id, PassageiroFisica.CPF, Passagem.NomePass, "
           "Passagem.NumDoc, Passagem.OrgExp, Passagem.Fone, Passagem.Tipo, "
           "COALESCE((SELECT MIN(Casada.Id) FROM PassagemVendaCasada AS Casada "
           "WHERE Casada.Passagem_Id_Ida = Passagem.Id), (SELECT MIN(Casada.Id) FROM PassagemVendaCasada AS Casada "
           "WHERE Casada.Passagem_Id_Volta = Passagem.Id), 0) AS PassagemVendaCasada, " +
           informatizado +
           " AS Informatizado, "
           "CONCAT(COALESCE(Agencia.Codigo, ''), ' - ', COALESCE(Agencia.Nome, '')) AS Agencia_Emitente, "
           "Venda.Pessoa_Id_Cliente AS Cliente_Id, Cliente.Nome AS Cliente_Nome, "
           "COALESCE(ClienteFisica.CPF, ClienteJuridica.CNPJ) AS Cliente_Documento, "
           "Vendedor.Nome AS Agente_Nome, Usuarios.Login AS Agente_Login, Venda.DataRegistro, Venda.HoraRegistro, "
           "Venda.Id AS Venda_Id, Passagem.NumReq AS RequisicaoDados, Passagem.Acres AS ValorAcrescimo, "
           "Passagem.Desconto AS ValorDesconto, " +
           itemId +
           " AS VendaItem_Id, "
           "IF(EXISTS (SELECT 1 FROM VendaPlanoAcerto AS VPA JOIN PlanoAcertoTEF AS PAT "
           "ON PAT.PlanoAcerto_Id = VPA.PlanoAcerto_Id JOIN AcertoTEF ON AcertoTEF.Id = PAT.AcertoTEF_Id "
           "WHERE VPA.Venda_Id = Venda.Id), 1, EXISTS (SELECT 1 FROM VendaPagamento AS VP WHERE VP.Venda_Id = Venda.Id "
           "AND VP.Tipo IN ('Cartão de crédito', 'Cartão de débito'))) AS Cartao, "
           "(SELECT CortesiaTipo.IsentarGeral FROM CortesiaAutorizacao JOIN CortesiaTipo "
           "ON CortesiaTipo.Id = CortesiaAutorizacao.CortesiaTipo_Id WHERE CortesiaAutorizacao.MSGPA50_Id = Passagem.Id "
           "ORDER BY CortesiaAutorizacao.Id LIMIT 1) AS IsentarGeral, "
           "COALESCE((SELECT CupomItem.CupomDesconto_Id FROM CupomDescontoItem AS CupomItem "
           "WHERE CupomItem.MSGPA50_Id = Passagem.Id ORDER BY CupomItem.Id LIMIT 1), 0) AS CupomDesconto_Id, "
           "Complemento.Viagem_Id, Complemento.IntermediacaoValor ";
}

std::string JuncoesPassagemDaVenda() {
    // These joins must come after Passagem and Venda in the statement, since their conditions
    // refer to both. They are LEFT joins, so a ticket with no complement, registered passenger or
    // client still appears with NULLs in those columns. The complement is chosen by its lowest Id,
    // so a ticket with two complement rows still gives one line. The trailing space matters
    // because callers append WHERE directly.
    return "LEFT JOIN DaRod.MSGPA50Complemento AS Complemento ON Complemento.Id = (SELECT MIN(C.Id) "
           "FROM DaRod.MSGPA50Complemento AS C WHERE C.MSGPA50_Id = Passagem.Id) "
           "LEFT JOIN PessoaFisica AS PassageiroFisica ON PassageiroFisica.Pessoa_Id = Complemento.Pessoa_Id "
           "LEFT JOIN TipoBilhete ON TipoBilhete.Codigo = Passagem.TipoBilh "
           "LEFT JOIN Seccionamento AS Agencia ON Agencia.Id = Venda.Seccionamento_Id "
           "LEFT JOIN Pessoa AS Cliente ON Cliente.Id = Venda.Pessoa_Id_Cliente "
           "LEFT JOIN PessoaFisica AS ClienteFisica ON ClienteFisica.Pessoa_Id = Cliente.Id "
           "LEFT JOIN PessoaJuridica AS ClienteJuridica ON ClienteJuridica.Pessoa_Id = Cliente.Id "
           "LEFT JOIN Pessoa AS Vendedor ON Vendedor.Id = Venda.Pessoa_Id_Vendedor "
           "LEFT JOIN Usuarios ON Usuarios.IdUser = Venda.Usuarios_Id ";
}

// Shared by the three fiscal number look-ups, which differ only in the table they name. The table
// name can't be bound as a parameter, so it is joined into the text and must stay a constant of
// this code. If a ticket has several rows, the one with the lowest Id decides.
int32_t InteiroPorPassagem(const std::string& tabela, int32_t id) {
    platform::Query q(Leitura());
    q.SetSQL("SELECT Numero FROM " + tabela + " WHERE Passagem_Id = :Id ORDER BY Id LIMIT 1");
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();
    // Having no row gives 0, so callers must read 0 as "no number recorded" and not as a document
    // number.
    return q.IsEmpty() ? 0 : q.Fields(0).AsInteger();
}

// Returns a company code, despite the general name: coluna says which column of Linha holds the
// company's person id. That column name is joined into the SQL, so it must be a constant, while
// the line code is bound.
std::string TextoDaLinha(const char* coluna, const std::string& linha) {
    platform::Query q(Leitura());
    q.SetSQL(std::string("SELECT PessoaEmpresa.Codigo FROM Linha JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Linha.") +
             coluna + " WHERE Linha.Codigo = :Linha ORDER BY PessoaEmpresa.Id LIMIT 1");
    q.ParamByName("Linha").SetAsString(linha);
    q.Open();
    // The inner join finds nothing when the line is unknown, when the chosen column is NULL or
    // when the person has no PessoaEmpresa row. All three cases return an empty string, so the
    // caller can't tell them apart.
    return q.IsEmpty() ? std::string() : q.Fields(0).AsString();
}

}  // namespace

// Makes the methods callable by name on the service that TSMVendas exposes through ConsultasVenda.
// The strings in braces name the arguments in the order of the C++ parameters, so changing a
// signature means changing its entry here too. SeccionamentoNome, TipoPassageiroPrefixo and
// PrefixoLinhaTrecho are not registered here and serve C++ callers.
void TConsultasVenda::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    auto t = table.Service<&TSMVendas::ConsultasVenda>();
    t.Publish("CarregarPassagens", &TConsultasVenda::CarregarPassagens, {"Venda_Id"}).Reads();
    t.Publish("CarregarPassagensCancelamento", &TConsultasVenda::CarregarPassagensCancelamento, {"Venda_Id"}).Reads();
    t.Publish("CarregarPassagensCanceladas", &TConsultasVenda::CarregarPassagensCanceladas, {"pVenda_Id"}).Reads();
    t.Publish("CarregarPassagensDaVenda", &TConsultasVenda::CarregarPassagensDaVenda, {"Venda_Id"}).Reads();
    t.Publish("CarregarPassagensVendaPorCliente", &TConsultasVenda::CarregarPassagensVendaPorCliente,
              {"AVenda_Id", "APagamentoParcial"}).Reads();
    t.Publish("CarregarDadosVendaPendentePDV", &TConsultasVenda::CarregarDadosVendaPendentePDV, {"iVenda_Id"}).Reads();
    t.Publish("CarregarPassagem50", &TConsultasVenda::CarregarPassagem50, {"pPassagem_Id"}).Reads();
    t.Publish("BuscarPassagem", &TConsultasVenda::BuscarPassagem, {"Empresa_Codigo", "Modelo", "Serie", "Bilhete"}).Reads();
    t.Publish("BuscarPassagemConfirmacao", &TConsultasVenda::BuscarPassagemConfirmacao,
              {"Empresa", "Modelo", "Serie", "Bilhete"}).Reads();
    t.Publish("BuscarDadosDaPassagem", &TConsultasVenda::BuscarDadosDaPassagem, {"Empresa", "Modelo", "Serie", "Bilhete"}).Reads();
    t.Publish("ValorTarifaPassagem", &TConsultasVenda::ValorTarifaPassagem, {"pEmpresa", "pModelo", "pSerie", "pBilhete"}).Reads();
    t.Publish("CarregarHorarioId", &TConsultasVenda::CarregarHorarioId, {"pPassagem_Id"}).Reads();
    t.Publish("VerificarVenda", &TConsultasVenda::VerificarVenda, {"Agencia_Id", "Agente_Id", "Usuario_Id"}).Reads();
    t.Publish("VinculosTiposPassagem", &TConsultasVenda::VinculosTiposPassagem, {"iPassagem_Id"}).Reads();
    t.Publish("VinculosPassagem", &TConsultasVenda::VinculosPassagem, {"iPassagem_Id"}).Reads();
    t.Publish("RetornaNumeroCCE", &TConsultasVenda::RetornaNumeroCCE, {"pPassagem_Id"}).Reads();
    t.Publish("RetornaNumeroCRE", &TConsultasVenda::RetornaNumeroCRE, {"pPassagem_Id"}).Reads();
    t.Publish("RetornaNumeroDAV", &TConsultasVenda::RetornaNumeroDAV, {"pPassagem_Id"}).Reads();
    t.Publish("RetornaTipoVenda", &TConsultasVenda::RetornaTipoVenda, {"pVenda_Id"}).Reads();
    t.Publish("Viagem_IdHorarioConexao", &TConsultasVenda::Viagem_IdHorarioConexao, {"Viagem_Id"}).Reads();
    t.Publish("SeccionamentoApiKey", &TConsultasVenda::SeccionamentoApiKey, {"Codigo"}).Reads();
    t.Publish("VerificarEmpresaLinha", &TConsultasVenda::VerificarEmpresaLinha, {"Linha"}).Reads();
    t.Publish("VerificarEmpresaAnteriorLinha", &TConsultasVenda::VerificarEmpresaAnteriorLinha, {"Linha"}).Reads();
    t.Publish("ConsultarUFReducaoBaseCalculoICMS", &TConsultasVenda::ConsultarUFReducaoBaseCalculoICMS, {"Sigla"}).Reads();
    t.Publish("VendaBilheteAcaoPromocional", &TConsultasVenda::VendaBilheteAcaoPromocional, {"pId"}).Reads();
}

platform::Variant TConsultasVenda::CarregarPassagens(int32_t Venda_Id) {
    try {
        // The query is handed to ResultOleVariantMasterQuery without being opened first, as in the
        // other methods here that return a Variant. Because that call is inside the try, an error
        // while running the procedure or while building the result gets the same prefix.
        platform::Query q(Gravacao());
        q.SetSQL("CALL Proc_ConsVendaItem1(:Venda_Id)");
        // The sale id is bound as text for this procedure and for the cancellation one below,
        // whereas the plain selections in this unit bind it as an integer.
        q.ParamByName("Venda_Id").SetAsString(std::to_string(Venda_Id));
        return VelumarServidor->ResultOleVariantMasterQuery(q);
    } catch (const std::exception& e) {
        Relancar("1164 CarregarPassagens - ", e);
    }
}

// Same path as CarregarPassagens with another procedure: which tickets qualify for cancelling is
// decided in the database, not here. An error goes out through Relancar with this method's own
// name in front.
platform::Variant TConsultasVenda::CarregarPassagensCancelamento(int32_t Venda_Id) {
    try {
        platform::Query q(Gravacao());
        q.SetSQL("CALL Proc_ConsPassagemCancelamento(:Venda_Id)");
        q.ParamByName("Venda_Id").SetAsString(std::to_string(Venda_Id));
        return VelumarServidor->ResultOleVariantMasterQuery(q);
    } catch (const std::exception& e) {
        Relancar("CarregarPassagensCancelamento - ", e);
    }
}

platform::Variant TConsultasVenda::CarregarPassagensCanceladas(int32_t pVenda_Id) {
    platform::Query q(Gravacao());
    // Starts from VendaItemBPe because the access key and protocol are stored on the sale item,
    // not on the ticket. A cancelled ticket recorded through another item table is therefore not
    // listed. Status 'C' is the one VinculosPassagem shows as 'Cancelada'. There is no try block,
    // so a database error reaches the caller unchanged.
    q.SetSQL(
        "SELECT Passagem.Id, Passagem.Codigo, Passagem.Modelo, Passagem.Serie, Passagem.Bilhete, "
        "VendaItemBPe.ChaveAcesso, VendaItemBPe.Protocolo FROM VendaItemBPe "
        "JOIN DaRod.MSGPA50 AS Passagem ON Passagem.Id = VendaItemBPe.MSGPA50_Id "
        "WHERE VendaItemBPe.Venda_Id = :Venda_Id AND Passagem.SitBilh = 'C' ORDER BY VendaItemBPe.Id");
    q.ParamByName("Venda_Id").SetAsInteger(pVenda_Id);
    return VelumarServidor->ResultOleVariantMasterQuery(q);
}

// Brings together the tickets of a sale from four item tables: VendaItem, VendaItemECF,
// VendaItemBPe and VendaItemTerceiro. The last three hold the ticket's id and share one builder;
// VendaItem points to a numbered product instead, so its branch has to find the ticket by its
// printed key.
platform::Variant TConsultasVenda::CarregarPassagensDaVenda(int32_t Venda_Id) {
    const std::string juncoes = JuncoesPassagemDaVenda();
    // Builds one branch for an item table that stores MSGPA50_Id. It uses the same column builder
    // as the first branch, which keeps the number and order of columns equal, as UNION requires.
    // These tables have no ProdutoImpresso row to read, so Informatizado is the constant 0. The
    // table name is pasted into the text and must be a constant.
    auto porItem = [&](const char* tabela) {
        return ColunasPassagemDaVenda("Item.Id", "0") + "FROM " + tabela +
               " AS Item JOIN DaRod.MSGPA50 AS Passagem ON Passagem.Id = Item.MSGPA50_Id "
               "JOIN Venda ON Venda.Id = Item.Venda_Id " +
               juncoes + "WHERE Item.Venda_Id = :Venda_Id ";
    };
    platform::Query q(Gravacao());
    // The first branch rebuilds the ticket key from the product, with the widths and fill the
    // ticket table uses: company code 12 becomes '00012', series 'A' becomes four spaces and 'A',
    // and number 345 becomes '0000000345'. If a padding is changed, the join stops matching and
    // the tickets silently disappear from the list. The final ORDER BY applies to the whole union.
    // VendaItem_Id is the Id within its own item table, so rows from different tables can be
    // interleaved.
    q.SetSQL(ColunasPassagemDaVenda("Item.Id", "ProdutoImpresso.Informatizado") +
             "FROM VendaItem AS Item JOIN Venda ON Venda.Id = Item.Venda_Id "
             "JOIN ProdutoIndividual ON ProdutoIndividual.Id = Item.ProdutoIndividual_Id "
             "JOIN Produto ON Produto.Id = ProdutoIndividual.Produto_Id "
             "JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id "
             "JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id "
             "JOIN SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id "
             "JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa "
             "JOIN DaRod.MSGPA50 AS Passagem ON Passagem.Codigo = LPAD(PessoaEmpresa.Codigo, 5, '0') "
             "AND Passagem.Modelo = LPAD(ModeloImpresso.Codigo, 10, ' ') "
             "AND Passagem.Serie = LPAD(SerieImpresso.Codigo, 5, ' ') "
             "AND Passagem.Bilhete = LPAD(ProdutoIndividual.Numero, 10, '0') " +
             juncoes + "WHERE Item.Venda_Id = :Venda_Id UNION " + porItem("VendaItemECF") + "UNION " +
             porItem("VendaItemBPe") + "UNION " + porItem("VendaItemTerceiro") + "ORDER BY VendaItem_Id");
    q.ParamByName("Venda_Id").SetAsInteger(Venda_Id);
    return VelumarServidor->ResultOleVariantMasterQuery(q);
}

platform::Variant TConsultasVenda::CarregarPassagensVendaPorCliente(int32_t AVenda_Id,
                                                                    platform::Currency APagamentoParcial) {
    // One expression feeds both the sum per passenger and the sum of the sale, so the shares are
    // measured on the same basis. Change it in one place only through this string. Each part is
    // wrapped in COALESCE because in SQL a single NULL would make the ticket's whole amount NULL,
    // and SUM would then skip it.
    const std::string total =
        "COALESCE(Passagem.Tarifa, 0) + COALESCE(Passagem.Seguro, 0) + COALESCE(Passagem.Pedagio, 0) + "
        "COALESCE(Passagem.Balsa, 0) + COALESCE(Passagem.TaxaEmb, 0) + COALESCE(Complemento.IntermediacaoValor, 0)";
    platform::Query q(Gravacao());
    // Passengers are grouped by person, so two tickets of one person form one line. The sale total
    // uses a LEFT join to the complement, so a ticket without a registered passenger still counts
    // in the divisor although its share appears in no line. Shares are rounded one by one: 100.00
    // over three equal passengers gives 33.33 each, 99.99 together. If the sale totals 0, MySQL's
    // division gives NULL, and so are the calculated columns.
    q.SetSQL(
        "SELECT Cliente.Pessoa_Id, Cliente.Nome, Cliente.CPF, Cliente.TotalBruto, Geral.TotalGeral, "
        "ROUND(:Parcial * Cliente.TotalBruto / Geral.TotalGeral, 2) AS ValorAbatido, "
        "Cliente.TotalBruto - ROUND(:Parcial * Cliente.TotalBruto / Geral.TotalGeral, 2) AS Total, "
        "ROUND(Cliente.TotalBruto * 0.5 - :Parcial * 0.5 * Cliente.TotalBruto / Geral.TotalGeral, 2) "
        "AS TotalDisponivel FROM "
        "(SELECT Pessoa.Id AS Pessoa_Id, Pessoa.Nome, PessoaFisica.CPF, SUM(" +
        total +
        ") AS TotalBruto FROM VendaItemBPe JOIN DaRod.MSGPA50 AS Passagem ON Passagem.Id = VendaItemBPe.MSGPA50_Id "
        "JOIN DaRod.MSGPA50Complemento AS Complemento ON Complemento.MSGPA50_Id = Passagem.Id "
        "JOIN PessoaFisica ON PessoaFisica.Pessoa_Id = Complemento.Pessoa_Id "
        "JOIN Pessoa ON Pessoa.Id = Complemento.Pessoa_Id "
        "WHERE VendaItemBPe.Venda_Id = :Venda_Id GROUP BY Pessoa.Id, Pessoa.Nome, PessoaFisica.CPF) AS Cliente "
        "CROSS JOIN (SELECT SUM(" +
        total +
        ") AS TotalGeral FROM VendaItemBPe JOIN DaRod.MSGPA50 AS Passagem ON Passagem.Id = VendaItemBPe.MSGPA50_Id "
        "LEFT JOIN DaRod.MSGPA50Complemento AS Complemento ON Complemento.MSGPA50_Id = Passagem.Id "
        "WHERE VendaItemBPe.Venda_Id = :Venda_Id2) AS Geral ORDER BY Cliente.Pessoa_Id");
    q.ParamByName("Parcial").SetAsCurrency(APagamentoParcial);
    q.ParamByName("Venda_Id").SetAsInteger(AVenda_Id);
    q.ParamByName("Venda_Id2").SetAsInteger(AVenda_Id);
    return VelumarServidor->ResultOleVariantMasterQuery(q);
}

// Rebuilds the data of a pending sale so that the counter screen can resume it, one line per BPe
// ticket that is still in status 'N'. Columns for which the statement reads no stored value are
// filled with constants such as '', 0 or FALSE, so the result keeps its full set of names.
platform::Variant TConsultasVenda::CarregarDadosVendaPendentePDV(int32_t iVenda_Id) {
    // Intermediation and service fee, added to the fare in several columns. The sum has no
    // parentheses of its own: it works because it is placed inside a parenthesised sum or at the
    // end of a plain addition. Wrap it before using it in a product or a subtraction.
    const std::string extras = "COALESCE(Complemento.IntermediacaoValor, 0) + COALESCE(Complemento.TaxaServicoValor, 0)";
    // Two fares run through the statement. This one starts from the complement's TarifaReal and
    // fills TarifaTela, TarifaPadrao and TarifaReal. The next starts from the ticket's own Tarifa
    // and fills TarifaGravar and TarifaLiquida. With TarifaReal 100.00, Tarifa 80.00,
    // intermediation 5.00 and service fee 3.00, the screen fare is 108.00 and the fare to record
    // is 88.00.
    const std::string tarifaReal = "(COALESCE(Complemento.TarifaReal, 0) + " + extras + ")";
    const std::string tarifaGravar = "(COALESCE(Passagem.Tarifa, 0) + " + extras + ")";
    const std::string adicional = "(COALESCE(Passagem.Balsa, 0) + COALESCE(Passagem.Pedagio, 0))";
    // Only '1' means the outbound direction. Another value, and also NULL, falls to 'Volta',
    // because MySQL's IF takes the last argument when the condition isn't true.
    const std::string sentido = "IF(Passagem.Sentido = '1', 'Ida', 'Volta')";
    // Takes the ticket's coupon item with the lowest Id and, through it, the coupon. Both are LEFT
    // joins: a ticket sold without a coupon stays in the list with NULL coupon columns, and one
    // with several items isn't repeated.
    const std::string cupom =
        "LEFT JOIN CupomDescontoItem AS CupomItem ON CupomItem.Id = (SELECT MIN(CI.Id) FROM CupomDescontoItem AS CI "
        "WHERE CI.MSGPA50_Id = Passagem.Id) LEFT JOIN CupomDesconto ON CupomDesconto.Id = CupomItem.CupomDesconto_Id ";
    platform::Query q(Gravacao());
    // The complement and the boarding, landing, origin and destination agencies are inner joins,
    // so a ticket lacking one of them is left out. Link type 2 is the child link and type 10 the
    // issue link, as VinculosTiposPassagem labels them. For models starting with BPE, the
    // substitution value is asked for the principal ticket of the type 10 link, or for the ticket
    // itself when there is none. Semaforo_Id needs equality on every seat and trip field compared,
    // so a NULL in one of them gives no match.
    q.SetSQL(
        "SELECT '' AS Ordem, Passagem.CodLin AS Linha_Codigo, VRK.Func_LinhaDescricao(Passagem.CodLin) AS Linha_Descricao, "
        "Embarque.Nome AS Embarque_Nome, Desembarque.Nome AS Desembarque_Nome, Passagem.Categ AS Categoria_Codigo, "
        "Passagem.Poltrona, CarteiraItem.Valor AS CashBack_Valor, PessoaFisica.CPF AS Passageiro_CPF, "
        "COALESCE(Pessoa.Nome, Passagem.NomePass) AS Passageiro_Nome, Passagem.OrgExp AS Passageiro_OrgaoExp, "
        "COALESCE(PessoaFisica.RG, Passagem.NumDoc) AS Passageiro_RG, "
        "DATE(COALESCE(Complemento.PassageiroDataNascimento, PessoaFisica.DataNascimento, '1899-12-30')) "
        "AS Passageiro_DataNascimento, COALESCE(Pessoa.Telefone1, Passagem.Fone) AS Passageiro_Celular, "
        "Pessoa.Email AS Passageiro_Email, Passagem.TaxaEmb AS TaxaEmbarque, Passagem.Seguro, Passagem.Pedagio, "
        "Passagem.Balsa, " +
        tarifaReal + " AS TarifaTela, " + tarifaReal + " AS TarifaPadrao, " + tarifaGravar + " AS TarifaGravar, " +
        "VRK.Func_DescontoTipo('Recurso', Passagem.Id) AS DescontoRecurso, "
        "VRK.Func_DescontoTipo('Efetivo', Passagem.Id) AS DescontoEfetivo, "
        "VRK.Func_DescontoTipo('Autorizado', Passagem.Id) AS DescontoAutorizado, "
        "CupomDesconto.Percentagem AS DescontoCupomDesconto, CupomItem.Valor AS DescontoCupomDescontoValor, "
        "VRK.Func_DescontoTipo('Limite', Passagem.Id) AS DescontoLimite, 0 AS DescontoAvistaValor, "
        "0 AS DescontoAVistaPercentual, " +
        tarifaGravar +
        " AS TarifaLiquida, Passagem.Seguro AS SeguroTemp, Passagem.TaxaEmb AS TaxaEmbarqueTemp, " + adicional +
        " AS Adicional, " + adicional +
        " AS AdicionalTemp, VRK.Func_ValorSeguroViagem(Passagem.Id) AS SeguroViagem, "
        "VRK.Func_DescontoTipo('Líquido', Passagem.Id) AS DescontoLiquido, "
        "COALESCE(Passagem.Tarifa, 0) + COALESCE(Passagem.Seguro, 0) + COALESCE(Passagem.Pedagio, 0) + "
        "COALESCE(Passagem.TaxaEmb, 0) + " +
        extras +
        " AS Total, Complemento.ICMSValor AS ICMS, Complemento.OutrosTributosValor AS Outros, "
        "CupomDesconto.Cupom AS CupomDesconto, Passagem.Codigo AS Empresa_Codigo, Passagem.Empresa AS Bilhete_Empresa, "
        "Passagem.Modelo AS Bilhete_Modelo, Passagem.Serie AS Bilhete_Serie, Passagem.Bilhete AS Bilhete_Numero, "
        "COALESCE(Pessoa.Telefone1, Passagem.Fone) AS Passageiro_Telefone, Complemento.Viagem_Id, " +
        sentido + " AS Sentido, " + sentido +
        " AS Marcacao_Sentido, '' AS Prefixo, Passagem.CodOrig AS Origem_Codigo, Origem.Nome AS Origem_Nome, "
        "Passagem.CodDes AS Destino_Codigo, Destino.Nome AS Destino_Nome, Passagem.CodEmb AS Embarque_Codigo, "
        "Passagem.Desemb AS Desembarque_Codigo, '' AS PoltronaEspecial, Passagem.Venda AS DataVenda, "
        "PessoaFisica.Sexo AS Passageiro_Genero, '' AS Passageiro_Cidade_LocalidadeDescricao, "
        "'' AS Passageiro_Cidade_LocalidadeId, '' AS Passageiro_TipoCadastro, FALSE AS Passageiro_EhDependente, "
        "'' AS MotivoViagem, "
        "TIMESTAMP(Passagem.Saida, COALESCE(Passagem.HorInic, '00:00:00')) AS DataHoraSaida, "
        "TIMESTAMP(Passagem.Viagem, COALESCE(Passagem.HorPart, '00:00:00')) AS DataHoraViagem, "
        "FALSE AS Registrada, (SELECT MIN(Semaforo.Id) FROM DaRod.MSGPA90 AS Semaforo "
        "WHERE Semaforo.DataSaida = Passagem.Saida AND Semaforo.HoraSaida = Passagem.HorInic "
        "AND Semaforo.Linha = Passagem.CodLin AND Semaforo.Sentido = Passagem.Sentido "
        "AND Semaforo.Poltrona = Passagem.Poltrona AND Semaforo.Origem = Passagem.CodOrig "
        "AND Semaforo.Destino = Passagem.CodDes AND Semaforo.Embarque = Passagem.CodEmb "
        "AND Semaforo.Desembarque = Passagem.Desemb AND Semaforo.Agencia = Passagem.CodAgExt "
        "AND Semaforo.Agente = Passagem.OperConf AND Semaforo.DataViagem = Passagem.Viagem "
        "AND Semaforo.HoraViagem = Passagem.HorPart) AS Semaforo_Id, "
        "'' AS ModeloRmD, '' AS SerieRmD, '' AS NumeroRmD, Passagem.Tipo, FALSE AS VendaCasada, "
        "0 AS PassagemVendaCasada_Id, 0 AS Contrato_ItinerarioID, 0 AS Contrato_ValorAcrescimo, "
        "0 AS Contrato_ValorDesconto, Crianca.Passagem_Id_Vinculada AS PassagemVinculada_Id, "
        "Crianca.Id IS NOT NULL AS PassagemVinculada_Gravar, Complemento.Desconto_Id, " +
        tarifaReal +
        " AS TarifaReal, Complemento.TarifaPromocional, Complemento.TarifaTipo, '' AS RecursoTipo, "
        "Complemento.ValorTotalPago, Complemento.DescontoValor, Complemento.DescontoPercentagem, "
        "Complemento.DescontoMsgPassagem, Complemento.DescontoBeneficio, Complemento.IDAmigo AS IdAmigo, "
        "Complemento.Pessoa_Id, Passagem.TipoBilh AS ForcarTipoDeBilhete, "
        "Cortesia.Id AS CortesiaAutorizacao_Id, Passagem.Pedagio AS PedagioTemp, Passagem.Balsa AS BalsaTemp, "
        "TRUE AS PodeSobrePorReserva, Passagem.Tipo = '5' AS MelhorIdade, TRUE AS VoucherConfigurado, "
        "FALSE AS MarcarTarifaMaior, Passagem.TipoBilh AS TipoBilhete, Passagem.MotViag AS Motivo_Codigo, "
        "COALESCE(Passagem.Poltrona, '') IN ('', '00') AS VendaEmAberto, FALSE AS VendaCasadaIda, "
        "Memoria.Precificacao_Id, Memoria.TarifaPraticada, Memoria.TarifaPrecificada, "
        "Memoria.MemoriaCalculo AS MemoriaDeCalculo, '' AS Embarque_Alternativo, FALSE AS eEmissaoTrechoATrecho, "
        "TRUE AS JaTemDescontoPromocional, '' AS VendaCasada_Empresa, '' AS VendaCasada_Modelo, "
        "'' AS VendaCasada_Serie, '' AS VendaCasada_Bilhete, Cashback.Id AS CashBack_Id, "
        "Cashback.Descricao AS CashBack_Descricao, Cashback.Tipo AS CashBack_Tipo, "
        "CashbackItem.Percentual AS CashBack_Percentagem, CarteiraItem.Valor AS CashBack_ValorTemp, NULL AS PasseLivre_Id, "
        "Complemento.Pessoa_Id AS Passageiro_Id, NULL AS PasseLivre_Acompanhante, Fidelidade.Id AS Fidelidade_Id, "
        "Fidelidade.Descricao AS Fidelidade_Descricao, FidelidadePassagem.Porcentagem AS Fidelidade_Percentual, "
        "FidelidadePassagem.ValorDesconto AS Fidelidade_ValorDesconto, 0 AS Conexao_Id, "
        "VRK.FUNC_SubstituicaoValorPago(IF(TRIM(Passagem.Modelo) LIKE 'BPE%', "
        "COALESCE((SELECT MIN(V.Passagem_Id_Principal) FROM PassagemVinculo AS V "
        "WHERE V.Passagem_Id_Vinculada = Passagem.Id AND V.Tipo = 10), Passagem.Id), Passagem.Id)) "
        "AS ValorPagoSubstituicao "
        "FROM VendaItemBPe JOIN DaRod.MSGPA50 AS Passagem ON Passagem.Id = VendaItemBPe.MSGPA50_Id "
        "JOIN DaRod.MSGPA50Complemento AS Complemento ON Complemento.MSGPA50_Id = Passagem.Id "
        "LEFT JOIN Pessoa ON Pessoa.Id = Complemento.Pessoa_Id "
        "LEFT JOIN PessoaFisica ON PessoaFisica.Pessoa_Id = Pessoa.Id "
        "JOIN Seccionamento AS Embarque ON Embarque.Codigo = Passagem.CodEmb "
        "JOIN Seccionamento AS Desembarque ON Desembarque.Codigo = Passagem.Desemb "
        "JOIN Seccionamento AS Origem ON Origem.Codigo = Passagem.CodOrig "
        "JOIN Seccionamento AS Destino ON Destino.Codigo = Passagem.CodDes " +
        cupom +
        "LEFT JOIN CortesiaAutorizacao AS Cortesia ON Cortesia.Id = (SELECT MIN(CA.Id) FROM CortesiaAutorizacao AS CA "
        "WHERE CA.MSGPA50_Id = Passagem.Id) "
        "LEFT JOIN DaRod.MSGPA50MemoriaCalculo AS Memoria ON Memoria.Id = (SELECT MIN(M.Id) "
        "FROM DaRod.MSGPA50MemoriaCalculo AS M WHERE M.MSGPA50_Id = Passagem.Id) "
        "LEFT JOIN CarteiraDigitalItemCashback AS CashbackItem ON CashbackItem.Id = (SELECT MIN(CC.Id) "
        "FROM CarteiraDigitalItemCashback AS CC WHERE CC.Passagem_Id = Passagem.Id) "
        "LEFT JOIN CarteiraDigitalItem AS CarteiraItem ON CarteiraItem.Id = CashbackItem.CarteiraDigitalItem_Id "
        "LEFT JOIN Cashback ON Cashback.Id = CashbackItem.Cashback_Id "
        "LEFT JOIN FidelidadePassagem ON FidelidadePassagem.Id = (SELECT MIN(FP.Id) FROM FidelidadePassagem AS FP "
        "WHERE FP.MSGPA50_Id = Passagem.Id) "
        "LEFT JOIN Fidelidade ON Fidelidade.Id = FidelidadePassagem.Fidelidade_Id "
        "LEFT JOIN PassagemVinculo AS Crianca ON Crianca.Id = (SELECT MIN(PV.Id) FROM PassagemVinculo AS PV "
        "WHERE PV.Passagem_Id_Principal = Passagem.Id AND PV.Tipo = 2) "
        "WHERE VendaItemBPe.Venda_Id = :Venda_Id AND Passagem.SitBilh = 'N' ORDER BY VendaItemBPe.Id");
    // The sale id is the only value bound. The rest of the text comes from constants and the
    // fragments above, so the concatenation brings in nothing sent by the caller.
    q.ParamByName("Venda_Id").SetAsInteger(iVenda_Id);
    return VelumarServidor->ResultOleVariantMasterQuery(q);
}

// Follows links in one direction: the id given is the principal, and the lines returned describe
// the tickets linked to it. Tipo comes back as the raw number, which VinculosTiposPassagem turns
// into words. To reach principals, indirect links or excess baggage, use VinculosPassagem.
platform::Variant TConsultasVenda::CarregarPassagem50(int32_t pPassagem_Id) {
    platform::Query q(Gravacao());
    q.SetSQL(
        "SELECT Passagem.Id, Passagem.Empresa, Passagem.Modelo, Passagem.Serie, Passagem.Bilhete, Passagem.NomePass, "
        "Passagem.NumDoc, PassagemVinculo.Tipo FROM DaRod.MSGPA50 AS Passagem "
        "JOIN PassagemVinculo ON PassagemVinculo.Passagem_Id_Vinculada = Passagem.Id "
        "WHERE PassagemVinculo.Passagem_Id_Principal = :Id ORDER BY PassagemVinculo.Id");
    q.ParamByName("Id").SetAsInteger(pPassagem_Id);
    return VelumarServidor->ResultOleVariantMasterQuery(q);
}

// Finds one ticket in status 'N' by its key, with what the cancelling screen needs to decide: the
// time limit, the counts of the sale's items, and whether boarding or rebooking has already
// happened. These facts are only reported; nothing here refuses a cancellation. A ticket in
// another status gives an empty result, not an error.
platform::Variant TConsultasVenda::BuscarPassagem(const std::string& Empresa_Codigo, const std::string& Modelo,
                                                  const std::string& Serie, const std::string& Bilhete) {
    // The cancelling window counts whole minutes; the parameter's own error goes out unchanged.
    const int32_t minutos = ParametroGlobal().AsInteger("TempoCancelarPassagem");
    // Builds a "code - name" column for an agency code of the ticket. A code missing from
    // Seccionamento shows as, for example, "00123 - ?", but a NULL code makes the whole text NULL,
    // since CONCAT returns NULL if an argument is NULL. LIMIT 1 keeps the subquery to a single
    // value. Both arguments become SQL text and must be constants.
    auto nome = [](const char* coluna, const char* alias) {
        return std::string("CONCAT(Passagem.") + coluna + ", ' - ', COALESCE((SELECT S.Nome FROM Seccionamento AS S "
               "WHERE S.Codigo = Passagem." + coluna + " LIMIT 1), '?')) AS " + alias;
    };
    try {
        platform::Query q(Gravacao());
        // The ticket is selected inside as Dados, so that the Venda_Id found by the database
        // function can be reused outside for the item counts and the cashback sum.
        // DataHoraEmissaoLimite starts from the recording time, or from the sale's date and hour
        // when that is missing: recorded at 10:00 with a parameter of 30, the limit is 10:30. The
        // line's two ends are swapped when the direction isn't '1'. The agencies and their states
        // are inner joins, so a ticket whose boarding or landing place has no state isn't
        // returned.
        q.SetSQL(
            "SELECT Dados.*, VRK.Func_QtdItensVenda(Dados.Venda_Id) AS QtdItensVenda, "
            "VRK.Func_QtdItensVendaAtivo(Dados.Venda_Id) AS QtdItensVendaAtivo, "
            "(SELECT COALESCE(SUM(VP.Valor), 0) FROM VendaPagamento AS VP JOIN CarteiraDigitalItem AS CDI "
            "ON CDI.Id = VP.CarteiraDigitalItem_Id WHERE VP.Venda_Id = Dados.Venda_Id AND VP.Tipo = 'Carteira digital' "
            "AND CDI.Tipo = 'Cashback') AS CashbackValor FROM ("
            "SELECT Passagem.Id, Passagem.Modelo, " +
            nome("CodAgExt", "Agencia") + ", " + nome("CodOrig", "Origem") + ", " + nome("CodDes", "Destino") + ", " +
            nome("CodEmb", "Embarque") + ", " + nome("Desemb", "Desembarque") +
            ", CONCAT(Passagem.CodLin, ' - ', COALESCE(IF(Passagem.Sentido = '1', LinhaOrigem.Nome, LinhaDestino.Nome), "
            "'?'), ' x ', COALESCE(IF(Passagem.Sentido = '1', LinhaDestino.Nome, LinhaOrigem.Nome), '?')) "
            "AS Linha_Descricao, Passagem.Categ AS Categoria, Passagem.Venda AS DataVenda, "
            "Passagem.Saida AS DataSaida, DATE_FORMAT(Passagem.HorInic, '%H:%i') AS HoraSaida, "
            "Passagem.Viagem AS DataViagem, DATE_FORMAT(Passagem.HorPart, '%H:%i') AS HoraViagem, "
            "Complemento.Pessoa_Id AS Passageiro_Id, Passagem.NomePass AS Passageiro_Nome, "
            "Passagem.Fone AS Passageiro_Telefone, Passagem.NumDoc AS Passageiro_Identidade, "
            "COALESCE((SELECT MIN(CD.Id) FROM CupomDesconto AS CD WHERE CD.Passagem_Id = Passagem.Id), 0) "
            "AS CupomDesconto_Passagem_Id, IF(Passagem.OrgExp = 'PASSAP', 'PASSAPORTE', Passagem.OrgExp) "
            "AS Passageiro_OrgaoExpedidor, Passagem.TipoBilh AS TipoBilhete, "
            "COALESCE(Passagem.Tarifa, 0) + COALESCE(Passagem.Seguro, 0) + COALESCE(Passagem.TaxaEmb, 0) + "
            "COALESCE(Passagem.Pedagio, 0) + COALESCE(Complemento.IntermediacaoValor, 0) + "
            "COALESCE(Complemento.TaxaServicoValor, 0) AS TotalPassagem, Passagem.Tarifa, Passagem.Poltrona, "
            "Passagem.Empresa, Passagem.CodLin, Passagem.Seguro, Passagem.TaxaEmb, "
            "COALESCE(Passagem.Pedagio, 0) + COALESCE(Passagem.Balsa, 0) AS Adicional, Passagem.CodAgExt, "
            "Passagem.CodOrig, Passagem.Linha, Passagem.Sentido, Passagem.Saida, Passagem.HorInic, Passagem.Viagem, "
            "Passagem.HorPart, Passagem.CodEmb, Passagem.TipoBilh, "
            "COALESCE(Complemento.DataHoraGravacao, TIMESTAMP(Passagem.Venda, COALESCE(Passagem.Hora, '00:00:00'))) "
            "+ INTERVAL :Minutos MINUTE AS DataHoraEmissaoLimite, "
            "EXISTS (SELECT 1 FROM EmbarqueItem WHERE EmbarqueItem.MSGPA50_Id = Passagem.Id) AS EmbarqueRealizado, "
            "EXISTS (SELECT 1 FROM VendaRemarcacao WHERE VendaRemarcacao.Msgpa50_Id = Passagem.Id) AS JaRemarcada, "
            "UFEmbarque.Id AS UFEmbarque_Id, UFDesembarque.Id AS UFDesembarque_Id, "
            "COALESCE(ALP.Id, 0) AS ALP_Id, "
            "VRK.Func_BilheteVenda_Id(Passagem.Codigo, TRIM(Passagem.Modelo), TRIM(Passagem.Serie), Passagem.Bilhete) "
            "AS Venda_Id, EXISTS (SELECT 1 FROM TransacaoFidelidadeResgate AS T WHERE T.Referencia_Id = ALP.Id "
            "AND T.ReferenciaTipo = 'Alp') AS VendaPorTrocaDePontos, "
            "(SELECT MIN(VTI.VendaTrecho_Id) FROM VendaTrechoItem AS VTI WHERE VTI.MSGPA50_Id = Passagem.Id) "
            "AS VendaTrecho_Id "
            "FROM DaRod.MSGPA50 AS Passagem "
            "LEFT JOIN DaRod.MSGPA50Complemento AS Complemento ON Complemento.Id = (SELECT MIN(C.Id) "
            "FROM DaRod.MSGPA50Complemento AS C WHERE C.MSGPA50_Id = Passagem.Id) "
            "LEFT JOIN Linha ON Linha.Codigo = Passagem.CodLin "
            "LEFT JOIN Seccionamento AS LinhaOrigem ON LinhaOrigem.Id = Linha.SeccionamentoOrigem_Id "
            "LEFT JOIN Seccionamento AS LinhaDestino ON LinhaDestino.Id = Linha.SeccionamentoDestino_Id "
            "JOIN Seccionamento AS AgEmbarque ON AgEmbarque.Codigo = Passagem.CodEmb "
            "JOIN Localidade AS LocEmbarque ON LocEmbarque.Id = AgEmbarque.Localidade_Id "
            "JOIN Uf AS UFEmbarque ON UFEmbarque.Id = LocEmbarque.Uf_Id "
            "JOIN Seccionamento AS AgDesembarque ON AgDesembarque.Codigo = Passagem.Desemb "
            "JOIN Localidade AS LocDesembarque ON LocDesembarque.Id = AgDesembarque.Localidade_Id "
            "JOIN Uf AS UFDesembarque ON UFDesembarque.Id = LocDesembarque.Uf_Id "
            "LEFT JOIN ALP ON ALP.Id = (SELECT MIN(A.Id) FROM ALP AS A WHERE A.MSGPA50_Id_Emitida = Passagem.Id "
            "AND A.Tipo IN ('Internet', 'Televenda')) "
            "WHERE Passagem.Codigo = :Codigo AND Passagem.Modelo = :Modelo AND Passagem.Serie = :Serie "
            "AND Passagem.Bilhete = :Bilhete AND Passagem.SitBilh = 'N' LIMIT 1) AS Dados");
        q.ParamByName("Minutos").SetAsInteger(minutos);
        // The company code is compared exactly as sent, so the caller must pass it with its
        // leading zeros. The other three parts of the key are padded here to the stored widths;
        // ticket 12345 is looked up as 0000012345.
        q.ParamByName("Codigo").SetAsString(Empresa_Codigo);
        q.ParamByName("Modelo").SetAsString(PadLeft(Modelo, 10));
        q.ParamByName("Serie").SetAsString(PadLeft(Serie, 5));
        q.ParamByName("Bilhete").SetAsString(PadLeft(Bilhete, 10, U'0'));
        return VelumarServidor->ResultOleVariantMasterQuery(q);
    } catch (const std::exception& e) {
        // Gives the user a readable prefix and the original message, without the class name that
        // Relancar adds. The error that leaves here is a platform::Exception whatever type was
        // caught, so callers can't rely on the original type.
        throw platform::Exception("Erro ao buscar passagem: " + platform::MessageOf(e));
    }
}

// Takes the key in the same form as BuscarPassagem but has no status filter, so a cancelled or
// refunded ticket is returned as well and the caller has to look at SitBilh. PassagemVinculada_Id
// is the linked ticket of the oldest link by Id in which this ticket is the principal, or 0 when
// there is none.
platform::Variant TConsultasVenda::BuscarPassagemConfirmacao(const std::string& Empresa, const std::string& Modelo,
                                                             const std::string& Serie, const std::string& Bilhete) {
    platform::Query q(Gravacao());
    q.SetSQL(
        "SELECT Passagem.Id, Passagem.Codigo, Passagem.Modelo, Passagem.Serie, Passagem.Bilhete, Passagem.Empresa, "
        "Passagem.CodLin, Passagem.Linha, Passagem.Sentido, Passagem.Categ, Passagem.Venda, Passagem.Hora, "
        "Passagem.Saida, Passagem.HorInic, Passagem.Viagem, Passagem.HorPart, Passagem.CodOrig, Passagem.CodDes, "
        "Passagem.CodEmb, Passagem.Desemb, Passagem.Poltrona, Passagem.Tarifa, Passagem.Seguro, Passagem.TaxaEmb, "
        "Passagem.Pedagio, Passagem.Balsa, Passagem.ExcBag, Passagem.TipVenda, Passagem.CodAgExt, Passagem.TipoBilh, "
        "Passagem.SitBilh, Passagem.NomePass, Passagem.NumDoc, Passagem.OrgExp, Passagem.Fone, Passagem.Operador, "
        "Passagem.CodOAg, Passagem.OperConf, Passagem.ModRmd, Passagem.SerieRmd, Passagem.NumRmd, Passagem.TipLin, "
        "Passagem.Class, Passagem.TipoSI, Passagem.NumReq, Passagem.MotViag, "
        "COALESCE((SELECT V.Passagem_Id_Vinculada FROM PassagemVinculo AS V WHERE V.Passagem_Id_Principal = Passagem.Id "
        "ORDER BY V.Id LIMIT 1), 0) AS PassagemVinculada_Id FROM DaRod.MSGPA50 AS Passagem "
        "WHERE Passagem.Codigo = :Codigo AND Passagem.Modelo = :Modelo AND Passagem.Serie = :Serie "
        "AND Passagem.Bilhete = :Bilhete");
    // Only the model, series and number are padded here; the company code must arrive in its
    // stored form, or the ticket isn't found.
    q.ParamByName("Codigo").SetAsString(Empresa);
    q.ParamByName("Modelo").SetAsString(PadLeft(Modelo, 10));
    q.ParamByName("Serie").SetAsString(PadLeft(Serie, 5));
    q.ParamByName("Bilhete").SetAsString(PadLeft(Bilhete, 10, U'0'));
    return VelumarServidor->ResultOleVariantMasterQuery(q);
}

platform::Variant TConsultasVenda::BuscarDadosDaPassagem(const std::string& Empresa, const std::string& Modelo,
                                                         const std::string& Serie, const std::string& Bilhete) {
    platform::Query q(Gravacao());
    // The agent is found through OpDigit, taking the employee with the lowest Id, so a code shared
    // by several employees doesn't repeat the ticket. The look-ups of agency, agent, line, places
    // and passenger are LEFT joins: when one is missing, the ticket is still returned, with NULL
    // in those columns or an empty half in Linha_Descricao.
    q.SetSQL(
        "SELECT Passagem.Id, Passagem.CodAgExt AS Agencia_Codigo, Agencia.Nome AS Agencia_Nome, "
        "Passagem.OpDigit AS Agente_Codigo, AgentePessoa.Nome AS Agente_Nome, Passagem.TipoBilh, Passagem.Poltrona, "
        "Passagem.Operador, Passagem.OperConf, Passagem.Venda, Passagem.HorPart, Passagem.Viagem, Passagem.Categ, "
        "Passagem.CodLin AS Linha_Codigo, CONCAT(COALESCE(LinhaOrigem.Nome, ''), '=', COALESCE(LinhaDestino.Nome, '')) "
        "AS Linha_Descricao, Passagem.Viagem AS DataHoraViagem, Passagem.CodOrig AS Origem_Codigo, "
        "Origem.Nome AS Origem_Nome, Passagem.CodDes AS Destino_Codigo, Destino.Nome AS Destino_Nome, "
        "Passagem.CodEmb AS Embarque_Codigo, Embarque.Nome AS Embarque_Nome, Passagem.Desemb AS Desembarque_Codigo, "
        "Passagem.DataCaixa, Desembarque.Nome AS Desembarque_Nome, Passagem.NomePass AS Passageiro_Nome, "
        "Passagem.NumDoc AS Passageiro_Doc, IF(Passagem.OrgExp = 'PASSAP', 'PASSAPORTE', Passagem.OrgExp) "
        "AS Passageiro_OrgExp, Passagem.Fone AS Passageiro_Telefone, Passageiro.Telefone3 AS Passageiro_Celular, "
        "Passageiro.Email AS Passageiro_Email, PassageiroFisica.CPF AS Passageiro_CPF, "
        "COALESCE((SELECT V.Passagem_Id_Vinculada FROM PassagemVinculo AS V WHERE V.Passagem_Id_Principal = Passagem.Id "
        "ORDER BY V.Id LIMIT 1), 0) AS PassagemVinculada_Id FROM DaRod.MSGPA50 AS Passagem "
        "LEFT JOIN Seccionamento AS Agencia ON Agencia.Codigo = Passagem.CodAgExt "
        "LEFT JOIN PessoaFuncionario AS Agente ON Agente.Id = (SELECT MIN(F.Id) FROM PessoaFuncionario AS F "
        "WHERE F.Codigo = Passagem.OpDigit) LEFT JOIN Pessoa AS AgentePessoa ON AgentePessoa.Id = Agente.Pessoa_Id "
        "LEFT JOIN Linha ON Linha.Codigo = Passagem.CodLin "
        "LEFT JOIN Seccionamento AS LinhaOrigem ON LinhaOrigem.Id = Linha.SeccionamentoOrigem_Id "
        "LEFT JOIN Seccionamento AS LinhaDestino ON LinhaDestino.Id = Linha.SeccionamentoDestino_Id "
        "LEFT JOIN Seccionamento AS Origem ON Origem.Codigo = Passagem.CodOrig "
        "LEFT JOIN Seccionamento AS Destino ON Destino.Codigo = Passagem.CodDes "
        "LEFT JOIN Seccionamento AS Embarque ON Embarque.Codigo = Passagem.CodEmb "
        "LEFT JOIN Seccionamento AS Desembarque ON Desembarque.Codigo = Passagem.Desemb "
        "LEFT JOIN DaRod.MSGPA50Complemento AS Complemento ON Complemento.Id = (SELECT MIN(C.Id) "
        "FROM DaRod.MSGPA50Complemento AS C WHERE C.MSGPA50_Id = Passagem.Id) "
        "LEFT JOIN Pessoa AS Passageiro ON Passageiro.Id = Complemento.Pessoa_Id "
        "LEFT JOIN PessoaFisica AS PassageiroFisica ON PassageiroFisica.Pessoa_Id = Passageiro.Id "
        "WHERE Passagem.Codigo = :Codigo AND Passagem.Modelo = :Modelo AND Passagem.Serie = :Serie "
        "AND Passagem.Bilhete = :Bilhete");
    // Unlike the two searches above, no part of the key is padded, neither here nor in the
    // statement. The caller must send the four values as they are stored, for example the number
    // as 0000012345; a short value finds nothing.
    q.ParamByName("Codigo").SetAsString(Empresa);
    q.ParamByName("Modelo").SetAsString(Modelo);
    q.ParamByName("Serie").SetAsString(Serie);
    q.ParamByName("Bilhete").SetAsString(Bilhete);
    return VelumarServidor->ResultOleVariantMasterQuery(q);
}

platform::Currency TConsultasVenda::ValorTarifaPassagem(const std::string& pEmpresa, const std::string& pModelo,
                                                        const std::string& pSerie, const std::string& pBilhete) {
    platform::Query q(Gravacao());
    // Here the statement pads the whole key, company included, so callers may send short values:
    // company 12 matches '00012' and model BPE matches seven spaces followed by BPE. MySQL's LPAD
    // also cuts a value longer than the width, so a six-digit company code would be compared by
    // its first five digits. Tickets with no company code are accepted too.
    q.SetSQL(
        "SELECT Tarifa FROM DaRod.MSGPA50 WHERE (Codigo = LPAD(:Codigo, 5, '0') OR Codigo IS NULL) "
        "AND Modelo = LPAD(:Modelo, 10, ' ') AND Serie = LPAD(:Serie, 5, ' ') AND Bilhete = LPAD(:Bilhete, 10, '0') "
        "LIMIT 1");
    q.ParamByName("Codigo").SetAsString(pEmpresa);
    q.ParamByName("Modelo").SetAsString(pModelo);
    q.ParamByName("Serie").SetAsString(pSerie);
    q.ParamByName("Bilhete").SetAsString(pBilhete);
    q.Open();
    // An unknown ticket gives a zero amount, the same answer as a ticket whose fare is zero. A
    // caller that must know whether the ticket exists has to ask in another way.
    return q.IsEmpty() ? platform::Currency() : q.Fields(0).AsCurrency();
}

// The ticket is matched to its trip by line, direction, departure date and departure hour, and the
// trip must be confirmed. The trip serves only to pick the right schedule: the id returned is the
// Horario's, not the Viagem's.
int32_t TConsultasVenda::CarregarHorarioId(int32_t pPassagem_Id) {
    platform::Query q(Gravacao());
    q.SetSQL(
        "SELECT Horario.Id FROM DaRod.MSGPA50 AS Passagem JOIN Linha ON Linha.Codigo = Passagem.CodLin "
        "JOIN Horario ON Horario.Linha_Id = Linha.Id AND Horario.Sentido = IF(Passagem.Sentido = '1', 'Ida', 'Volta') "
        "JOIN Viagem ON Viagem.Horario_Id = Horario.Id AND Viagem.DataSaida = Passagem.Saida "
        "AND Viagem.HoraSaida = Passagem.HorInic AND Viagem.Confirmado = 1 "
        "WHERE Passagem.Id = :Id ORDER BY Viagem.Id LIMIT 1");
    q.ParamByName("Id").SetAsInteger(pPassagem_Id);
    q.Open();
    // 0 means that no confirmed trip matches, which includes a ticket without a departure hour,
    // because a NULL doesn't compare equal to anything.
    return q.IsEmpty() ? 0 : q.Fields(0).AsInteger();
}

platform::Variant TConsultasVenda::VerificarVenda(int32_t Agencia_Id, int32_t Agente_Id, int32_t Usuario_Id) {
    platform::Query q(Gravacao());
    // A sale counts as open when it isn't confirmed, has no cancellation and has no payment of the
    // type 'Pagamento por Link', so a sale waiting on a payment link isn't offered for resuming.
    // Agency, seller and user must all match. A sale without a client is shown as 'CONSUMIDOR
    // FINAL' with a zeroed document. The three counts are subqueries because joining the item
    // tables would multiply one count by another. The newest sale comes first.
    q.SetSQL(
        "SELECT Venda.Id, Venda.Tipo, Venda.DataRegistro, Venda.HoraRegistro, "
        "COALESCE(Cliente.Nome, 'CONSUMIDOR FINAL') AS Cliente_Nome, "
        "COALESCE(ClienteFisica.CPF, ClienteJuridica.CNPJ, '000.000.000-00') AS Cliente_Documento, "
        "(SELECT COUNT(*) FROM VendaItem WHERE VendaItem.Venda_Id = Venda.Id) AS Passagens, "
        "(SELECT COUNT(*) FROM VendaItemECF WHERE VendaItemECF.Venda_Id = Venda.Id) AS ECF, "
        "(SELECT COUNT(*) FROM VendaItemBPe WHERE VendaItemBPe.Venda_Id = Venda.Id) AS BPe "
        "FROM Venda LEFT JOIN Pessoa AS Cliente ON Cliente.Id = Venda.Pessoa_Id_Cliente "
        "LEFT JOIN PessoaFisica AS ClienteFisica ON ClienteFisica.Pessoa_Id = Cliente.Id "
        "LEFT JOIN PessoaJuridica AS ClienteJuridica ON ClienteJuridica.Pessoa_Id = Cliente.Id "
        "WHERE Venda.Seccionamento_Id = :Agencia AND Venda.Pessoa_Id_Vendedor = :Agente "
        "AND Venda.Usuarios_Id = :Usuario AND Venda.Tipo IN ('Venda', 'Requisitada', 'Cliente com desconto', 'Televenda') "
        "AND Venda.Confirmada = 0 AND Venda.Sistema = 'VRK' "
        "AND NOT EXISTS (SELECT 1 FROM VendaCancelamento WHERE VendaCancelamento.Venda_Id = Venda.Id) "
        "AND NOT EXISTS (SELECT 1 FROM VendaPagamento WHERE VendaPagamento.Venda_Id = Venda.Id "
        "AND VendaPagamento.Tipo = 'Pagamento por Link') ORDER BY Venda.Id DESC");
    q.ParamByName("Agencia").SetAsInteger(Agencia_Id);
    q.ParamByName("Agente").SetAsInteger(Agente_Id);
    q.ParamByName("Usuario").SetAsInteger(Usuario_Id);
    return VelumarServidor->ResultOleVariantMasterQuery(q);
}

platform::Variant TConsultasVenda::VinculosTiposPassagem(int32_t iPassagem_Id) {
    platform::Query q(Gravacao());
    // Lists the direct links of a ticket from either side, then adds its excess baggage links
    // through the UNION. Type 8 has a label in the CASE, but the WHERE clause leaves it out. Type
    // 9 names the penalty when a ticket type's description contains 'multa', checking the
    // principal before the linked ticket: 'Multa Remarcação' gives 'Outras receitas (multa
    // remarcação)'. Ids come from two tables, so an Id alone doesn't say which kind of link a line
    // is.
    q.SetSQL(
        "SELECT Vinculo.Id, Vinculo.Passagem_Id_Principal, Vinculo.Passagem_Id_Vinculada, "
        "CASE Vinculo.Tipo WHEN 1 THEN 'Ida e volta' WHEN 2 THEN 'Criança' WHEN 3 THEN 'Substituição' "
        "WHEN 4 THEN 'Contingência' WHEN 5 THEN 'Ostrevan' WHEN 6 THEN 'Substituição Reserva' "
        "WHEN 7 THEN 'Atendimento' WHEN 8 THEN 'Processamento' "
        "WHEN 9 THEN CASE WHEN LOWER(TipoPrincipal.Descricao) LIKE '%multa%' "
        "THEN CONCAT('Outras receitas (', LOWER(TipoPrincipal.Descricao), ')') "
        "WHEN LOWER(TipoVinculada.Descricao) LIKE '%multa%' "
        "THEN CONCAT('Outras receitas (', LOWER(TipoVinculada.Descricao), ')') ELSE 'Outras receitas' END "
        "WHEN 10 THEN 'Emissão' WHEN 11 THEN 'Seguro viagem' WHEN 12 THEN 'Passe Acompanhante' ELSE '' END "
        "AS TipoVinculo, CASE Vinculo.TipoSubstituicao WHEN 1 THEN 'Remarcação' WHEN 2 THEN 'Transferência' "
        "WHEN 3 THEN 'Remarcação e Transferência' ELSE '' END AS TipoSubstituicao "
        "FROM PassagemVinculo AS Vinculo "
        "JOIN DaRod.MSGPA50 AS Principal ON Principal.Id = Vinculo.Passagem_Id_Principal "
        "JOIN DaRod.MSGPA50 AS Vinculada ON Vinculada.Id = Vinculo.Passagem_Id_Vinculada "
        "JOIN TipoBilhete AS TipoPrincipal ON TipoPrincipal.Codigo = Principal.TipoBilh "
        "JOIN TipoBilhete AS TipoVinculada ON TipoVinculada.Codigo = Vinculada.TipoBilh "
        "WHERE (Vinculo.Passagem_Id_Principal = :Id OR Vinculo.Passagem_Id_Vinculada = :Id2) AND Vinculo.Tipo <> 8 "
        "UNION SELECT Excesso.Id, Excesso.Passagem_Id_Bilhete, Excesso.Passagem_Id_Excesso, 'Excesso de bagagem', '' "
        "FROM ExcessoBagagem AS Excesso WHERE Excesso.Passagem_Id_Bilhete = :Id3 OR Excesso.Passagem_Id_Excesso = :Id4");
    // The same ticket id fills four separately named parameters: both sides of PassagemVinculo and
    // both sides of ExcessoBagagem. A condition added with a new name needs its own value here.
    q.ParamByName("Id").SetAsInteger(iPassagem_Id);
    q.ParamByName("Id2").SetAsInteger(iPassagem_Id);
    q.ParamByName("Id3").SetAsInteger(iPassagem_Id);
    q.ParamByName("Id4").SetAsInteger(iPassagem_Id);
    return VelumarServidor->ResultOleVariantMasterQuery(q);
}

// Collects the whole group of tickets reachable from one ticket, through links and excess baggage
// in both directions, and then lists it. Unlike VinculosTiposPassagem, it filters on no link type,
// so type 8 links are followed too.
platform::Variant TConsultasVenda::VinculosPassagem(int32_t iPassagem_Id) {
    // vistos holds the ids already found and fronteira those still to be asked about. Both start
    // with the ticket itself, which is why it appears in its own result.
    std::set<int32_t> vistos{iPassagem_Id};
    std::vector<int32_t> fronteira{iPassagem_Id};
    // Breadth first: each round asks only about the ids found in the round before.
    while (!fronteira.empty()) {
        std::string lista;
        // The ids are joined into the text because the length of an IN list varies. They are
        // 32-bit integers, so no caller text enters the SQL. The loop condition guarantees at
        // least one id, so the list isn't the empty IN (), which MySQL rejects.
        for (int32_t id : fronteira) lista += (lista.empty() ? "" : ",") + std::to_string(id);
        platform::Query q(Gravacao());
        // The four selections cover the two ends of both link tables, so a link is followed
        // whichever side the known ticket is on. With links 10-11 and 11-12 and a start at 10, the
        // first round finds 11, the second finds 10 again and 12, and the third finds only 11,
        // which ends the search.
        q.SetSQL(
            "SELECT Passagem_Id_Vinculada FROM PassagemVinculo WHERE Passagem_Id_Principal IN (" + lista +
            ") UNION SELECT Passagem_Id_Principal FROM PassagemVinculo WHERE Passagem_Id_Vinculada IN (" + lista +
            ") UNION SELECT Passagem_Id_Bilhete FROM ExcessoBagagem WHERE Passagem_Id_Excesso IN (" + lista +
            ") UNION SELECT Passagem_Id_Excesso FROM ExcessoBagagem WHERE Passagem_Id_Bilhete IN (" + lista + ")");
        q.Open();
        // Emptied only after lista has been built from it. From here on it collects the next
        // round's ids.
        fronteira.clear();
        for (; !q.Eof(); q.Next()) {
            // A link with one side unfilled gives a NULL, which is no ticket and must not be
            // followed as an id.
            if (q.Fields(0).IsNull()) continue;
            const int32_t id = q.Fields(0).AsInteger();
            // insert reports whether the id is new, and only new ids are asked about again. This
            // is what ends the loop when links form a circle: without it, 10 and 11 would keep
            // finding each other.
            if (vistos.insert(id).second) fronteira.push_back(id);
        }
    }
    std::string lista;
    // At least the starting id is present, so this list can't be empty either. An id that doesn't
    // exist as a ticket leaves an empty result rather than a failing statement.
    for (int32_t id : vistos) lista += (lista.empty() ? "" : ",") + std::to_string(id);
    platform::Query q(Gravacao());
    // Tickets come back in order of Id, not in the order they were found, and without saying how
    // they are linked. A status outside the four named ones is shown as its stored letter. Numero
    // is a constant 0 here. A ticket whose type is missing from TipoBilhete is dropped by the
    // inner join, although its own links have been followed.
    q.SetSQL(
        "SELECT 0 AS Numero, Passagem.Id AS Passagem_Id, Passagem.Codigo AS Empresa, Passagem.Modelo, Passagem.Serie, "
        "Passagem.Bilhete, TipoBilhete.Descricao AS TipoBilhete, Passagem.Venda, "
        "CASE Passagem.SitBilh WHEN 'D' THEN 'Devolvida' WHEN 'E' THEN 'Emitida' WHEN 'N' THEN 'Normal' "
        "WHEN 'C' THEN 'Cancelada' ELSE Passagem.SitBilh END AS SitBilh "
        "FROM DaRod.MSGPA50 AS Passagem JOIN TipoBilhete ON TipoBilhete.Codigo = Passagem.TipoBilh "
        "WHERE Passagem.Id IN (" +
        lista + ") ORDER BY Passagem.Id");
    return VelumarServidor->ResultOleVariantMasterQuery(q);
}

int32_t TConsultasVenda::RetornaNumeroCCE(int32_t pPassagem_Id) {
    return InteiroPorPassagem("CCEPassagem", pPassagem_Id);
}
int32_t TConsultasVenda::RetornaNumeroCRE(int32_t pPassagem_Id) {
    return InteiroPorPassagem("CREPassagem", pPassagem_Id);
}
int32_t TConsultasVenda::RetornaNumeroDAV(int32_t pPassagem_Id) {
    return InteiroPorPassagem("DAVPassagem", pPassagem_Id);
}

// An unknown sale gives an empty string, not an error, so callers comparing the result with a type
// name simply get no match.
std::string TConsultasVenda::RetornaTipoVenda(int32_t pVenda_Id) {
    platform::Query q(Leitura());
    q.SetSQL("SELECT Tipo FROM Venda WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(pVenda_Id);
    q.Open();
    return q.IsEmpty() ? std::string() : q.Fields(0).AsString();
}

int32_t TConsultasVenda::Viagem_IdHorarioConexao(int32_t Viagem_Id) {
    platform::Query q(Leitura());
    // A trip can belong to several connection segments; the lowest Id among those with
    // EmitirDescto set decides. A NULL in that column counts as not set, because NULL <> 0 isn't
    // true in SQL. The value returned identifies the connection, not the segment.
    q.SetSQL(
        "SELECT HorarioConexao_Id FROM HorarioConexaoTrecho WHERE Viagem_Id = :Id AND EmitirDescto <> 0 "
        "ORDER BY Id LIMIT 1");
    q.ParamByName("Id").SetAsInteger(Viagem_Id);
    q.Open();
    return q.IsEmpty() ? 0 : q.Fields(0).AsInteger();
}

std::string TConsultasVenda::SeccionamentoApiKey(const std::string& Codigo) {
    // The key opens outside APIs in the agency's name: a TCP session gets only its own.
    VerificarPrincipalSeccionamentoCodigo(Codigo);
    // Reached only after the check above has returned normally; keep that order so that the key
    // isn't read before the session's right to it is verified.
    platform::Query q(Leitura());
    q.SetSQL("SELECT COALESCE(ApiKey, '') FROM Seccionamento WHERE Codigo = :Codigo LIMIT 1");
    q.ParamByName("Codigo").SetAsString(Codigo);
    q.Open();
    // An unknown agency code and an agency with no key both give an empty string, so an empty
    // answer only tells the caller that there is no key to use.
    return q.IsEmpty() ? std::string() : q.Fields(0).AsString();
}

std::string TConsultasVenda::SeccionamentoNome(const std::string& Codigo) {
    // The helper takes the connection by reference, so the pointer from Gravacao() is dereferenced
    // here. What an unknown code gives is decided by NomeDoSeccionamento.
    return NomeDoSeccionamento(*Gravacao(), Codigo);
}

std::string TConsultasVenda::VerificarEmpresaLinha(const std::string& Linha) {
    // Uses the line's current company, while the next method asks for the previous one; the two
    // differ only in the column passed to TextoDaLinha.
    return TextoDaLinha("Pessoa_Id", Linha);
}

std::string TConsultasVenda::VerificarEmpresaAnteriorLinha(const std::string& Linha) {
    // A line that has had no previous company has NULL in this column and so gives an empty
    // string, just as an unknown line does.
    return TextoDaLinha("EmpresaAnterior_Id", Linha);
}

platform::Variant TConsultasVenda::ConsultarUFReducaoBaseCalculoICMS(const std::string& Sigla) {
    platform::Query q(Gravacao());
    // The reduction rate becomes 0 when it is unset, but the accompanying text can still arrive as
    // NULL. An unknown state code gives a result with no line, which is different from a line with
    // rate 0.
    q.SetSQL(
        "SELECT COALESCE(AliquotaReducaoBaseCalculo, 0) AS AliquotaReducaoBaseCalculo, "
        "InformacaoAdicionalReducaoBaseCalculo FROM Uf WHERE Sigla = :Sigla ORDER BY Id LIMIT 1");
    q.ParamByName("Sigla").SetAsString(Sigla);
    return VelumarServidor->ResultOleVariantMasterQuery(q);
}

platform::Variant TConsultasVenda::VendaBilheteAcaoPromocional(int32_t pId) {
    // Only passes the call on, with the server's write connection. The rules of the look-up belong
    // to dadosreferencia.
    return dadosreferencia::VendaBilheteAcaoPromocional(*VelumarServidor->ConexaoMysqlGravacao(), pId);
}

// Turns the free description of a passenger type into one of the names that PrefixoLinhaTrecho
// passes to its procedure. The words are searched for anywhere in the text, ignoring case, so
// 'Idoso gratuito 100%' gives 'Idoso'. A bare 'IDOSO' contains none of the listed phrases and
// falls to 'Normal'.
std::string TConsultasVenda::TipoPassageiroPrefixo(const std::string& PassagemTipo) {
    static const std::pair<const char*, const char*> kTipos[] = {
        {"NORMAL", "Normal"},           {"IDOSO GRATUITO", "Idoso"}, {"IDOSO PARCIAL", "Idoso parcial"},
        {"JOVEM", "Jovem"},             {"JOVEM PARCIAL", "Jovem parcial"},
        {"PASSE DEFICIENTE", "Deficiente"}};
    if (PassagemTipo.empty()) return "Normal";
    for (const auto& [palavra, tipo] : kTipos)
        if (PosIgnoreCase(PassagemTipo, palavra) > 0) return tipo;
    // An unrecognised description is treated as a normal passenger, not as an error, so a new
    // passenger type goes unnoticed until it is added to the table.
    return "Normal";
}

platform::Variant TConsultasVenda::PrefixoLinhaTrecho(int32_t Viagem_Id, int32_t Origem_Id, int32_t Destino_Id,
                                                      const std::string& Categoria_Codigo,
                                                      const std::string& PassagemTipo) {
    // The connection is taken once and used for both statements, because the second reads what the
    // procedure has left behind in the first. Keep them on the same connection if this is changed.
    platform::Connection* c = Gravacao();
    platform::Query p(c);
    p.SetSQL("CALL Proc_ConsPrefixoLinhaTrecho(:Viagem, :Origem, :Destino, :Categoria, :Tipo)");
    p.ParamByName("Viagem").SetAsInteger(Viagem_Id);
    p.ParamByName("Origem").SetAsInteger(Origem_Id);
    p.ParamByName("Destino").SetAsInteger(Destino_Id);
    p.ParamByName("Categoria").SetAsString(Categoria_Codigo);
    // The procedure receives the normalised name, not the description the caller sent, so the two
    // must agree on the names in the table of TipoPassageiroPrefixo.
    p.ParamByName("Tipo").SetAsString(TipoPassageiroPrefixo(PassagemTipo));
    // The CALL runs as a command whose result isn't read here; it has to finish before the
    // selection below, which would otherwise see no rows or old ones.
    p.ExecSQL();
    platform::Query q(c);
    // Reads from a table with the same name as the procedure. There is no filter on trip or
    // places, so the result is whatever rows the table holds after the CALL on this connection.
    q.SetSQL("SELECT Linha_Id, Linha_Prefixo FROM Proc_ConsPrefixoLinhaTrecho");
    return VelumarServidor->ResultOleVariantMasterQuery(q);
}
