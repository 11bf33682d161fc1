// uServicoImpressaoRecibo: what the point of sale prints beside a ticket's layout: the
// payment-forms line of a printed form and the discount receipt of a sale. Nothing here
// writes.
// Part of TServicoImpressao (uServicoImpressao.h), on the connections it was given.
#include <string>
#include <utility>

#include "base/KaUtils.h"
#include "base/uLayoutImpressao.h"
#include "host/uSMContainer.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "sales/printing/uServicoImpressao.h"

namespace {

// The settlement plans of a sale in recording order, with a card plan's instalments.
const char* const kPlanosDaVenda =
    "SELECT PlanoAcerto.PlanoPagto_Id, AcertoTEF.QtdParcela FROM VendaPlanoAcerto "
    "JOIN PlanoAcerto ON PlanoAcerto.Id = VendaPlanoAcerto.PlanoAcerto_Id "
    "LEFT JOIN PlanoAcertoTEF ON PlanoAcertoTEF.PlanoAcerto_Id = PlanoAcerto.Id "
    "LEFT JOIN AcertoTEF ON AcertoTEF.Id = PlanoAcertoTEF.AcertoTEF_Id "
    "WHERE VendaPlanoAcerto.Venda_Id = :Venda ORDER BY VendaPlanoAcerto.Id, PlanoAcertoTEF.Id";

// A ticket row of that key, the company matching or missing on the row.
const char* const kPassagemChave =
    "(Passagem.Codigo = :Codigo OR Passagem.Codigo IS NULL) AND Passagem.Modelo = :Modelo "
    "AND Passagem.Serie = :Serie AND Passagem.Bilhete = :Bilhete";

// Fills the four parameters that kPassagemChave names, so it must run on a query whose text
// includes that condition. Each part is padded to the width of its column in MSGPA50: company "12"
// is looked up as "00012" and ticket "4567" as "0000004567". An unpadded value would miss the
// stored row.
void ChavePassagem(platform::Query& q, const std::string& e, const std::string& m, const std::string& s,
                   const std::string& b) {
    q.ParamByName("Codigo").SetAsString(PadLeft(e, 5, U'0'));
    q.ParamByName("Modelo").SetAsString(PadLeft(m, 10));
    q.ParamByName("Serie").SetAsString(PadLeft(s, 5));
    q.ParamByName("Bilhete").SetAsString(PadLeft(b, 10, U'0'));
}

// The sale of the ticket: its pre-printed form's item, else its fiscal-printer item, else
// its BP-e item; 0 when none.
int32_t VendaDaPassagem(platform::Connection* c, const std::string& e, const std::string& m, const std::string& s, const std::string& b) {
    {
        platform::Query q(c);
        q.SetSQL(
            "SELECT VendaItem.Venda_Id FROM ProdutoIndividual "
            "JOIN Produto ON Produto.Id = ProdutoIndividual.Produto_Id "
            "JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id "
            "JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id "
            "JOIN SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id "
            "JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa "
            "JOIN VendaItem ON VendaItem.ProdutoIndividual_Id = ProdutoIndividual.Id "
            "WHERE PessoaEmpresa.Codigo = :Empresa AND ModeloImpresso.Codigo = :Modelo "
            "AND SerieImpresso.Codigo = :Serie AND ProdutoIndividual.Numero = :Numero "
            "ORDER BY VendaItem.Id LIMIT 1");
        // This lookup compares against the catalogue codes and the product's own number, so the
        // key goes in exactly as received. Only the MSGPA50 lookups further down need the padding
        // of ChavePassagem.
        q.ParamByName("Empresa").SetAsString(e);
        q.ParamByName("Modelo").SetAsString(m);
        q.ParamByName("Serie").SetAsString(s);
        q.ParamByName("Numero").SetAsString(b);
        q.Open();
        if (!q.IsEmpty()) return q.Fields(0).AsInteger();
    }
    // The table name is joined into the SQL because a table cannot be a bound parameter; both
    // names are literals of this list. The order of the list decides which sale wins when the
    // ticket is found in both tables.
    for (const char* tabela : {"VendaItemECF", "VendaItemBPe"}) {
        platform::Query q(c);
        q.SetSQL(std::string("SELECT Item.Venda_Id FROM ") + tabela +
                 " AS Item JOIN DaROD.MSGPA50 AS Passagem ON Passagem.Id = Item.MSGPA50_Id WHERE " + kPassagemChave +
                 " ORDER BY Item.Id LIMIT 1");
        ChavePassagem(q, e, m, s, b);
        q.Open();
        if (!q.IsEmpty()) return q.Fields(0).AsInteger();
    }
    // Zero stands for "no sale", and FormasDePagamento tests it before asking for the settlement
    // plans.
    return 0;
}

// Tells whether the sale has at least one row in an item table; LIMIT 1 is enough because only
// existence counts. The table name becomes part of the SQL text, so callers must keep passing a
// literal and never a received value.
bool ExisteItem(platform::Connection* c, const char* tabela, int32_t Venda_Id) {
    platform::Query q(c);
    q.SetSQL(std::string("SELECT Id FROM ") + tabela + " WHERE Venda_Id = :Venda LIMIT 1");
    q.ParamByName("Venda").SetAsInteger(Venda_Id);
    q.Open();
    return !q.IsEmpty();
}

// ELT counts from 1, as MONTH does, so month 3 picks 'Março'. A missing date gives NULL, and
// CONCAT then makes the whole DataRecibo text NULL too.
const char* const kMesExtenso =
    "ELT(MONTH(Desconto.DataGravacao), 'Janeiro', 'Fevereiro', 'Março', 'Abril', 'Maio', 'Junho', 'Julho', "
    "'Agosto', 'Setembro', 'Outubro', 'Novembro', 'Dezembro')";

// The receipt's selection for one kind of ticket: `tickets` gives the ticket identity
// columns Empresa, Modelo, Serie, Bilhete from the sale's items; `igual` compares a
// discount item's model or series with the ticket's.
std::string SqlRecibo(const std::string& tickets, bool aparado) {
    // With `aparado` both sides are trimmed, so padding in the stored model and series does not
    // stop a match. Printed forms take these codes from the catalogue tables and are compared as
    // they stand.
    const std::string modelo = aparado ? "TRIM(DescontoItem.Modelo) = TRIM(Consulta.Modelo)"
                                       : "DescontoItem.Modelo = Consulta.Modelo";
    const std::string serie = aparado ? "TRIM(DescontoItem.Serie) = TRIM(Consulta.Serie)"
                                      : "DescontoItem.Serie = Consulta.Serie";
    // The inner SELECT gives one row per ticket of the sale, and the `tickets` text must end
    // inside its FROM clause, since the customer and agency joins follow directly. The customer is
    // optional and shows a CPF before a CNPJ. The discount joins are inner ones: a ticket without
    // a discount item gives no row, and one with two items gives two. Day 5 of month 3 reads "5 de
    // Março de" and the year, after the city and state.
    return "SELECT Consulta.Venda_Id, Consulta.Cliente_Nome, Consulta.Cliente_Documento, Consulta.Agencia_Emitente, "
           "Consulta.Agente_Emitente, Consulta.Empresa, Consulta.Modelo, Consulta.Serie, Consulta.Bilhete, "
           "DescontoItem.Desconto_Id, DescontoItem.Id AS DescontoItem_Id, DescontoItem.Tipo, DescontoItem.ValorDesconto, " +
           std::string(kMesExtenso) +
           " AS MesExtenso, CONCAT(Consulta.Cidade, '/', Consulta.UF, ', ', DAY(Desconto.DataGravacao), ' de ', " +
           kMesExtenso +
           ", ' de ', YEAR(Desconto.DataGravacao)) AS DataRecibo "
           "FROM (SELECT Venda.Id AS Venda_Id, UPPER(Cliente.Nome) AS Cliente_Nome, "
           "COALESCE(PessoaFisica.CPF, PessoaJuridica.CNPJ) AS Cliente_Documento, "
           "CONCAT(Seccionamento.Codigo, ' - ', Seccionamento.Nome) AS Agencia_Emitente, "
           "CONCAT(PessoaFuncionario.Codigo, ' - ', Vendedor.Nome) AS Agente_Emitente, "
           "Localidade.Nome AS Cidade, Uf.Sigla AS UF, " +
           tickets +
           " LEFT JOIN Pessoa AS Cliente ON Cliente.Id = Venda.Pessoa_Id_Cliente "
           "LEFT JOIN PessoaFisica ON PessoaFisica.Pessoa_Id = Cliente.Id "
           "LEFT JOIN PessoaJuridica ON PessoaJuridica.Pessoa_Id = Cliente.Id "
           "JOIN Pessoa AS Vendedor ON Vendedor.Id = Venda.Pessoa_Id_Vendedor "
           "JOIN PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = Vendedor.Id "
           "JOIN Seccionamento ON Seccionamento.Id = Venda.Seccionamento_Id "
           "JOIN Localidade ON Localidade.Id = Seccionamento.Localidade_Id "
           "JOIN Uf ON Uf.Id = Localidade.Uf_Id "
           "WHERE Venda.Id = :Venda) AS Consulta "
           "JOIN DaROD.DescontoItem AS DescontoItem ON DescontoItem.Empresa = Consulta.Empresa AND " +
           modelo + " AND " + serie +
           " AND DescontoItem.Bilhete = Consulta.Bilhete "
           "JOIN DaROD.Desconto AS Desconto ON Desconto.Id = DescontoItem.Desconto_Id";
}

// Tickets of the sale as pre-printed forms, or as rows of a fiscal-printer or BP-e item table.
std::string TicketsFormulario() {
    // The number is padded to ten digits because SqlRecibo compares it with DescontoItem.Bilhete
    // as text: 4567 has to become '0000004567' to meet its discount. The four aliases are the
    // names SqlRecibo reads from Consulta, so they must stay the same in both ticket selections.
    return "PessoaEmpresa.Codigo AS Empresa, ModeloImpresso.Codigo AS Modelo, SerieImpresso.Codigo AS Serie, "
           "LPAD(ProdutoIndividual.Numero, 10, '0') AS Bilhete FROM Venda "
           "JOIN VendaItem ON VendaItem.Venda_Id = Venda.Id "
           "JOIN ProdutoIndividual ON ProdutoIndividual.Id = VendaItem.ProdutoIndividual_Id "
           "JOIN Produto ON Produto.Id = ProdutoIndividual.Produto_Id "
           "JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa "
           "JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id "
           "JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id "
           "JOIN SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id";
}
std::string TicketsItem(const char* tabela) {
    return std::string("Passagem.Codigo AS Empresa, Passagem.Modelo, Passagem.Serie, Passagem.Bilhete FROM Venda JOIN ") +
           tabela + " AS Item ON Item.Venda_Id = Venda.Id JOIN DaROD.MSGPA50 AS Passagem ON Passagem.Id = Item.MSGPA50_Id";
}

}  // namespace

// Passos holds replaceable steps: the sale print uses the layout generator and boarding steps
// found there, and falls back on the module's own when they are not set.
TServicoImpressao::TServicoImpressao(platform::Connection& Gravacao, platform::Connection& Leitura,
                                     TCompanheiros Companheiros, TPassos Passos)
    : gravacao_(Gravacao), leitura_(Leitura), companheiros_(Companheiros), passos_(std::move(Passos)) {}

// Joins one text per row of kPlanosDaVenda, in recording order. The separator is put before each
// row but the first: plan 10 followed by plan 14 in 3 instalments gives "Dinheiro | Cartão crédito
// 3x ", with the trailing space of the credit text. A sale without plans gives an empty string.
std::string TServicoImpressao::TextoPlanosPagamento(int32_t Venda_Id) {
    std::string texto;
    platform::Query q(Gravacao());
    q.SetSQL(kPlanosDaVenda);
    q.ParamByName("Venda").SetAsInteger(Venda_Id);
    q.Open();
    for (bool primeira = true; !q.Eof(); q.Next(), primeira = false) {
        if (!primeira) texto += " | ";
        switch (q.FieldByName("PlanoPagto_Id").AsInteger()) {
            case 10: texto += "Dinheiro"; break;
            case 14: texto += "Cartão crédito " + std::to_string(q.FieldByName("QtdParcela").AsInteger()) + "x "; break;
            case 15: texto += "Cartão débito"; break;
            case 39: texto += "PIX"; break;
            default: break;
        }
    }
    return texto;
}

std::string TServicoImpressao::FormasDePagamento(const std::string& pEmpresa, const std::string& pModelo,
                                         const std::string& pSerie, const std::string& pBilhete) {
    VelumarServidor->InserirLog("FormasDePagamento - 7533");
    const int32_t venda = VendaDaPassagem(Gravacao(), pEmpresa, pModelo, pSerie, pBilhete);
    std::string texto = venda ? TextoPlanosPagamento(venda) : std::string();
    // The ticket's own type is read even when no sale was found, because it can decide the text
    // alone.
    platform::Query q(Gravacao());
    q.SetSQL(std::string("SELECT Passagem.TipoBilh FROM DaROD.MSGPA50 AS Passagem WHERE ") + kPassagemChave +
             " ORDER BY Passagem.Id LIMIT 1");
    ChavePassagem(q, pEmpresa, pModelo, pSerie, pBilhete);
    q.Open();
    // Type 15 replaces whatever the settlement plans gave, so this test has to come after them.
    if (!q.IsEmpty() && platform::UpperCase(q.Fields(0).AsString()) == "15")
        texto = kPagamentoWebTelevenda;
    return texto;
}

platform::Variant TServicoImpressao::ImprimirReciboDesconto(int32_t Venda_Id) {
    VelumarServidor->InserirLog("Gerando e Imprimir Recibo de Desconto");
    const bool ecf = ExisteItem(Gravacao(), "VendaItemECF", Venda_Id);
    const bool bpe = ExisteItem(Gravacao(), "VendaItemBPe", Venda_Id);
    std::string sql;
    // One kind of ticket is chosen for the whole receipt: BP-e items come before fiscal-printer
    // items, and printed forms are used only when the sale has neither. A sale with both BP-e and
    // fiscal-printer items therefore lists its BP-e tickets. The first two kinds read MSGPA50,
    // hence the trimmed comparison.
    if (bpe) sql = SqlRecibo(TicketsItem("VendaItemBPe"), true);
    else if (ecf) sql = SqlRecibo(TicketsItem("VendaItemECF"), true);
    else sql = SqlRecibo(TicketsFormulario(), false);
    platform::Query q(Gravacao());
    q.SetSQL(sql);
    q.ParamByName("Venda").SetAsInteger(Venda_Id);
    return VelumarServidor->ResultOleVariantMasterQuery(q);
}

// True when a confirmed VendaBilhete row exists for the ticket type. The sale print asks this for
// a free BP-e ticket whose type has no fixed gratuity text.
bool TServicoImpressao::TipoBilheteAcaoPromocional(const std::string& pTipoBilhete) {
    platform::Query q(Gravacao());
    q.SetSQL("SELECT VendaBilhete.Id FROM VendaBilhete JOIN TipoBilhete ON TipoBilhete.Id = VendaBilhete.TipoBilhete_Id "
             "WHERE VendaBilhete.Confirmado = 1 AND TipoBilhete.Codigo = :Tipo ORDER BY VendaBilhete.Id DESC LIMIT 1");
    q.ParamByName("Tipo").SetAsString(pTipoBilhete);
    q.Open();
    return !q.IsEmpty();
}

// Takes the message of the newest confirmed row, by highest Id, that is marked for printing. An
// empty result means either that there is no such row or that its message is blank; the caller
// cannot tell them apart.
std::string TServicoImpressao::MensagemDeImpressaoAcaoPromocional(const std::string& pTipoBilhete) {
    platform::Query q(Gravacao());
    q.SetSQL("SELECT VendaBilhete.BilheteMensagem FROM VendaBilhete "
             "JOIN TipoBilhete ON TipoBilhete.Id = VendaBilhete.TipoBilhete_Id "
             "WHERE VendaBilhete.Confirmado = 1 AND VendaBilhete.ImprimirBilheteMensagem = 1 "
             "AND TipoBilhete.Codigo = :Tipo ORDER BY VendaBilhete.Id DESC LIMIT 1");
    q.ParamByName("Tipo").SetAsString(pTipoBilhete);
    q.Open();
    return q.IsEmpty() ? std::string() : q.Fields(0).AsString();
}
