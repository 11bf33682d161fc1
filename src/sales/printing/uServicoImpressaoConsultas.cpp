// uServicoImpressaoConsultas: the small look-ups and checks the printing side of the point
// of sale and the BP-e issue lean on: the tourism voucher of a sale, the printer of each
// printed-form product per terminal, the promotional ticket types and whether a ticket's
// BP-e may be printed again. One statement each, no state between calls.
// Part of TServicoImpressao (uServicoImpressao.h), on the connections it was given.
#include <string>

#include "base/KaUtils.h"
#include "host/uSMContainer.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "sales/printing/uDonoTerminal.h"
#include "sales/printing/uServicoImpressao.h"

namespace {

// Builds a scalar subquery that the voucher pastes into its CONCAT, so it must give at most one
// value, hence LIMIT 1. The second column is used only when the first is NULL; an empty text in
// the first is looked up as it stands. Both arguments go into the SQL unquoted, so pass column
// names written in the code, as Estacao("CodEmb", "CodOrig") does. A code with no Seccionamento
// row yields NULL, and CONCAT then makes the whole itinerary NULL.
std::string Estacao(const char* coluna, const char* alternativa) {
    return std::string("UPPER((SELECT S.Nome FROM Seccionamento AS S WHERE S.Codigo = IFNULL(Passagem.") + coluna +
           ", Passagem." + alternativa + ") LIMIT 1))";
}

// Each part is wrapped in IFNULL because one NULL would turn the whole sum into NULL. With fare
// 100, insurance 2, toll 3, no ferry, boarding fee 5 and discounts of 10 it gives 100 + 2 + 3 + 0
// + 5 - 10 = 100. Every ticket column must keep the prefix "Passagem.", since the voucher query
// rewrites that prefix to reuse the expression under another alias.
const char* const kValorPago =
    "(IFNULL(Passagem.Tarifa, 0) + IFNULL(Passagem.Seguro, 0) + IFNULL(Passagem.Pedagio, 0) + "
    "IFNULL(Passagem.Balsa, 0) + IFNULL(Passagem.TaxaEmb, 0) - IFNULL((SELECT SUM(DI.ValorDesconto) FROM "
    "DaROD.DescontoItem AS DI WHERE DI.Empresa = Passagem.Codigo AND TRIM(DI.Modelo) = TRIM(Passagem.Modelo) AND "
    "TRIM(DI.Serie) = TRIM(Passagem.Serie) AND DI.Bilhete = Passagem.Bilhete), 0))";

}  // namespace

// The inner joins start at VendaItemTerceiro, so a sale without such items gives no rows.
// Customer, seller, agency and company are left joined: a missing one leaves its columns NULL or
// on the 'CONSUMIDOR FINAL' default instead of dropping the ticket.
platform::Variant TServicoImpressao::ImprimirVoucherDeViagemDeTurismo(int32_t Venda_Id) {
    // The paid-value expression is used twice: as is for the row's ValorPago, and with "Passagem."
    // replaced by "P2." inside a subquery that sums all items of the sale. TotalPago therefore
    // repeats the same total on each row; two tickets of 100 and 80 both show 180. A new alias in
    // the subquery must match the replaced prefix. Venda_Id can be concatenated because an int32_t
    // only yields digits.
    const std::string sql =
        std::string("SELECT Venda.Id AS Venda_Id, Venda.DataRegistro AS Venda_DataRegistro, Venda.HoraRegistro AS "
                    "Venda_HoraRegistro, CONCAT(Agencia.Codigo, ' - ', Agencia.Nome) AS Venda_AgenciaEmitente, "
                    "IFNULL(Cliente.Nome, 'CONSUMIDOR FINAL') AS Venda_ClienteNome, "
                    "COALESCE(PessoaFisica.CPF, PessoaJuridica.CNPJ, 'CONSUMIDOR FINAL') AS Venda_ClienteDocumento, "
                    "Vendedor.Nome AS Venda_AgenteEmitente, UPPER(Empresa.NomeUsual) AS Voucher_EmpresaCodigoNome, "
                    "CONCAT(TRIM(Passagem.Modelo), '/', TRIM(Passagem.Serie), '/', Passagem.Bilhete) AS "
                    "Voucher_Numero, UPPER(Passagem.NomePass) AS Passageiro_Nome, Passagem.Fone AS "
                    "Passageiro_Telefone, Passagem.NumDoc AS Passageiro_NumDoc, Passagem.OrgExp AS "
                    "Passageiro_OrgExp, CONCAT(") +
        Estacao("CodEmb", "CodOrig") + ", ' X ', " + Estacao("Desemb", "CodDes") +
        ") AS Viagem_Itinerario, Passagem.Viagem AS Viagem_DataSaida, TIME_FORMAT(Passagem.HorPart, '%h:%i') AS "
        "Viagem_HoraSaida, Passagem.Poltrona AS Viagem_Poltrona, IF(Passagem.Sentido = '1', 'IDA', 'VOLTA') AS "
        "Viagem_Sentido, (SELECT UPPER(TV.Descricao_Reduzida) FROM TipoVeiculo AS TV WHERE TV.CategoriaSAT = "
        "Passagem.Categ ORDER BY TV.Id LIMIT 1) AS Viagem_Categoria, " +
        kValorPago + " AS ValorPago, (SELECT SUM(" + ReplaceAll(kValorPago, "Passagem.", "P2.") +
        ") FROM VendaItemTerceiro AS I2 JOIN DaROD.MSGPA50 AS P2 ON P2.Id = I2.MSGPA50_Id WHERE I2.Venda_Id = "
        "Venda.Id) AS TotalPago "
        "FROM VendaItemTerceiro AS Item JOIN DaROD.MSGPA50 AS Passagem ON Passagem.Id = Item.MSGPA50_Id "
        "JOIN Venda ON Venda.Id = Item.Venda_Id "
        "LEFT JOIN Seccionamento AS Agencia ON Agencia.Id = Venda.Seccionamento_Id "
        "LEFT JOIN Pessoa AS Cliente ON Cliente.Id = Venda.Pessoa_Id_Cliente "
        "LEFT JOIN PessoaFisica ON PessoaFisica.Pessoa_Id = Cliente.Id "
        "LEFT JOIN PessoaJuridica ON PessoaJuridica.Pessoa_Id = Cliente.Id "
        "LEFT JOIN Pessoa AS Vendedor ON Vendedor.Id = Venda.Pessoa_Id_Vendedor "
        "LEFT JOIN PessoaEmpresa ON PessoaEmpresa.Codigo = Passagem.Codigo "
        "LEFT JOIN Pessoa AS Empresa ON Empresa.Id = PessoaEmpresa.Pessoa_Id "
        "WHERE Item.Venda_Id = " +
        std::to_string(Venda_Id) +
        " ORDER BY Passagem.Viagem, Passagem.HorPart, Passagem.Poltrona, Passagem.NomePass, Passagem.Sentido";
    return VelumarServidor->ResultOleVariant(sql);
}

bool TServicoImpressao::InserirAtualizarProdutoImpressora(int32_t Id, int32_t Produto_id, int32_t SeccionamentoPDV_Id,
                                                  const std::string& Impressora) {
    // A failed write is reported: the terminal must not believe a printer was assigned.
    // Only the terminal's own agency sets its printers, on a row of one of its terminals.
    if (Id != 0) donoterminal::VerificarProdutoImpressora(*Gravacao(), Id);
    // An update needs this check as well as the one on the row: the statement also writes
    // SeccionamentoPDV_Id, so it can move an assignment from one terminal to another. Both checks
    // come before the write.
    donoterminal::VerificarTerminal(*Gravacao(), SeccionamentoPDV_Id);
    platform::Query q(Gravacao());
    if (Id != 0) {
        q.SetSQL("UPDATE ProdutoImpressora SET Produto_Id = :Produto_Id, SeccionamentoPDV_Id = :SeccionamentoPDV_Id, "
                 "Impressora = :Impressora WHERE Id = :Id");
        // Only the UPDATE has an :Id parameter, so it is bound inside this branch; the three
        // parameters that both statements name alike are bound once after it.
        q.ParamByName("Id").SetAsInteger(Id);
    } else {
        q.SetSQL("INSERT INTO ProdutoImpressora (Produto_Id, SeccionamentoPDV_Id, Impressora) VALUES (:Produto_Id, "
                 ":SeccionamentoPDV_Id, :Impressora)");
    }
    q.ParamByName("Produto_Id").SetAsInteger(Produto_id);
    q.ParamByName("SeccionamentoPDV_Id").SetAsInteger(SeccionamentoPDV_Id);
    q.ParamByName("Impressora").SetAsString(Impressora);
    q.ExecSQL();
    // The result carries no information beyond having got here: a failure leaves as an exception.
    return true;
}

// The answer is true when the assignment is free to be made and false when it exists already. If
// the terminal has product 7 on printer "A", asking for 7 and "A" gives false, while 7 and "B" or
// 8 and "A" gives true.
bool TServicoImpressao::VerificarDuplicacao(int32_t Terminal, int32_t Produto_Id, const std::string& Empresa,
                                    const std::string& Modelo, const std::string& Serie,
                                    const std::string& Impressora) {
    platform::Query q(Leitura());
    q.SetSQL("SELECT ProdutoImpressora.Impressora, ProdutoImpressora.Produto_Id FROM ProdutoImpressora "
             "JOIN Produto ON Produto.Id = ProdutoImpressora.Produto_Id "
             "JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa AND PessoaEmpresa.Codigo = "
             ":Empresa JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id "
             "JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id AND ModeloImpresso.Codigo "
             "= :Modelo JOIN SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id AND "
             "SerieImpresso.Codigo = :Serie WHERE ProdutoImpressora.SeccionamentoPDV_Id = :Terminal");
    // The codes are compared as the caller sends them, without the zero or blank filling that
    // BPe_VerificarEReimprimir applies to a ticket key.
    q.ParamByName("Empresa").SetAsString(Empresa);
    q.ParamByName("Modelo").SetAsString(Modelo);
    q.ParamByName("Serie").SetAsString(Serie);
    q.ParamByName("Terminal").SetAsInteger(Terminal);
    q.Open();
    // Any row of the same product with exactly that printer is the duplicate, whatever
    // order the rows come in.
    for (; !q.Eof(); q.Next())
        if (q.FieldByName("Produto_Id").AsInteger() == Produto_Id && q.FieldByName("Impressora").AsString() == Impressora)
            return false;
    return true;
}

// Several confirmed rules may exist for one ticket type; the highest Id wins. 0 stands for no
// confirmed rule.
int32_t TServicoImpressao::TipoBilheteAcaoPromocional_Id(const std::string& pTipoBilhete) {
    platform::Query q(Gravacao());
    q.SetSQL("SELECT VendaBilhete.Id FROM VendaBilhete JOIN TipoBilhete ON TipoBilhete.Id = VendaBilhete.TipoBilhete_Id "
             "WHERE VendaBilhete.Confirmado = 1 AND TipoBilhete.Codigo = :Tipo ORDER BY VendaBilhete.Id DESC LIMIT 1");
    q.ParamByName("Tipo").SetAsString(pTipoBilhete);
    q.Open();
    return q.IsEmpty() ? 0 : q.Fields(0).AsInteger();
}

// The reverse look-up of TipoBilheteAcaoPromocional_Id. The rule must still be confirmed when this
// is asked, so an Id obtained earlier can give an empty text later.
std::string TServicoImpressao::TipoBilheteAcaoPromocional_Codigo(int32_t pId) {
    platform::Query q(Gravacao());
    q.SetSQL("SELECT TipoBilhete.Codigo FROM VendaBilhete JOIN TipoBilhete ON TipoBilhete.Id = "
             "VendaBilhete.TipoBilhete_Id WHERE VendaBilhete.Id = :Id AND VendaBilhete.Confirmado = 1 LIMIT 1");
    q.ParamByName("Id").SetAsInteger(pId);
    q.Open();
    return q.IsEmpty() ? std::string() : q.Fields(0).AsString();
}

// Reads the ticket type itself, without asking for a promotional rule as the two look-ups above
// do. If a code occurs more than once the lowest Id decides; an unknown code gives an empty text.
std::string TServicoImpressao::TipoBilheteAcaoPromocional_TipoDescontoBPe(const std::string& pTipoBilhete) {
    platform::Query q(Gravacao());
    q.SetSQL("SELECT TipoDescontoBPe FROM TipoBilhete WHERE Codigo = :Tipo ORDER BY Id LIMIT 1");
    q.ParamByName("Tipo").SetAsString(pTipoBilhete);
    q.Open();
    return q.IsEmpty() ? std::string() : q.Fields(0).AsString();
}

// Decides from the BP-e row with the lowest Id linked to the ticket.
bool TServicoImpressao::BPe_VerificarEReimprimir(const std::string& pEmpresa, const std::string& pModelo,
                                         const std::string& pSerie, const std::string& pBilhete, int32_t& AVenda_Id,
                                         bool pRetransmitir) {
    platform::Query q(Gravacao());
    q.SetSQL("SELECT VendaItemBPe.Venda_Id, VendaItemBPe.ChaveAcesso, VendaItemBPe.Protocolo, "
             "VendaItemBPe.DataHoraContingencia, VendaItemBPe.Processado FROM VendaItemBPe "
             "JOIN DaROD.MSGPA50 AS Passagem ON Passagem.Id = VendaItemBPe.MSGPA50_Id "
             "WHERE (Passagem.Codigo IS NULL OR Passagem.Codigo = :Empresa) AND Passagem.Modelo = :Modelo "
             "AND Passagem.Serie = :Serie AND Passagem.Bilhete = :Bilhete ORDER BY VendaItemBPe.Id LIMIT 1");
    // The key is filled to the widths the ticket table stores: company "12" becomes "00012",
    // number "123" becomes "0000000123", and model and series get blanks on the left. Unfilled
    // values would not match the equality tests.
    q.ParamByName("Empresa").SetAsString(PadLeft(pEmpresa, 5, U'0'));
    q.ParamByName("Modelo").SetAsString(PadLeft(pModelo, 10));
    q.ParamByName("Serie").SetAsString(PadLeft(pSerie, 5));
    q.ParamByName("Bilhete").SetAsString(PadLeft(pBilhete, 10, U'0'));
    q.Open();
    const int32_t venda = q.IsEmpty() ? 0 : q.FieldByName("Venda_Id").AsInteger();
    // A voucher is accepted before the BP-e state is looked at, even with no BP-e row; AVenda_Id
    // is then 0.
    if (platform::UpperCase(pModelo) == "VOUCHER") {
        AVenda_Id = venda;
        return true;
    }
    bool resultado;
    // The order matters: the field tests below need a row, so the empty result is settled first. A
    // row not yet processed, or processed with a blank protocol, passes only if it has a
    // contingency time; a processed row with a protocol passes. A retransmission passes whatever
    // the row says.
    if (pRetransmitir) resultado = true;
    else if (q.IsEmpty()) resultado = false;
    else if (q.FieldByName("Processado").IsNull()) resultado = !q.FieldByName("DataHoraContingencia").IsNull();
    else if (platform::Trim(q.FieldByName("Protocolo").AsString()).empty())
        resultado = !q.FieldByName("DataHoraContingencia").AsString().empty();
    else resultado = true;
    // On a refusal the caller's AVenda_Id keeps its old value. A retransmission of a ticket
    // without a BP-e row sets it to 0.
    if (resultado) AVenda_Id = venda;
    return resultado;
}
