// uAlpImpressao: the print packets of an ALP and the issued-ticket look-ups (see the
// header). The statements are built from a few shared pieces so that the confirmation,
// refund and history prints compute their columns the same way; the ALP's totals come
// from one derived row per statement, never from a sub-select per printed row.
#include "alp/uAlpImpressao.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "host/uRegrasPacote.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"

namespace alp {

// Named, not anonymous: the module's sources are compiled together in batches.
namespace impressao {

using platform::Variant;

// ---- Receipt lines ----

void Substituir(std::string& s, const std::string& de, const std::string& para) {
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // is not replaced again. "de" must not be empty, because an empty text is found at any
    // position.
    for (size_t p = s.find(de); p != std::string::npos; p = s.find(de, p + para.size())) s.replace(p, de.size(), para);
}

// Runs on the whole receipt before it is cut into lines. The 22-character label becomes 17 blanks,
// so a line that held nothing else turns into a line of blanks, not an empty one, and
// LinhaEmBranco lets it through. The label is matched with its exact case.
std::string LimparComprovante(std::string s) {
    std::replace(s.begin(), s.end(), '{', ' ');
    std::replace(s.begin(), s.end(), '}', ' ');
    Substituir(s, "2a VIA-ESTABELECIMENTO", std::string(17, ' '));
    return s;
}

// The lambda takes an unsigned char because tolower is undefined for negative values, which the
// bytes of accented letters are where char is signed.
std::string Minusculas(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Empty lines and the receipt's trailer texts do not reach the print; a line of blanks
// (the shop's copy label blanked out) keeps its width.
bool LinhaEmBranco(const std::string& linha) {
    // An empty line counts as blank, yet a line made up of blanks, two lines below, does not: it
    // keeps its column in the print.
    if (linha.empty()) return true;
    const size_t i = linha.find_first_not_of(" \t\r");
    if (i == std::string::npos) return false;
    // The whole trimmed line has to match, in any case: "  FINAL DE CUPOM! " is dropped, while
    // "Mensagem de boas-vindas" stays.
    const std::string t = Minusculas(linha.substr(i, linha.find_last_not_of(" \t\r") - i + 1));
    return t == "mensagem de" || t == "final de cupom!";
}

}  // namespace impressao

// Returns exactly kColunasComprovante values whatever comes in, because the statement has one
// parameter for each. The plan receipts win: "avulso" is looked at only when there are none.
std::vector<std::string> ColunasComprovante(const std::vector<std::string>& planos, const std::string& avulso) {
    std::vector<std::string> linhas;
    if (!planos.empty()) {
        std::string texto;
        for (size_t i = 0; i < planos.size(); ++i) {
            // A rule of 38 dashes on its own line parts two receipts, with none before the first
            // or after the last: "A" and "B" give the three lines A, dashes, B.
            if (i > 0) texto += "\n" + std::string(38, '-') + "\n";
            texto += planos[i];
        }
        texto = impressao::LimparComprovante(std::move(texto));
        size_t inicio = 0;
        // With "<=" a text that ends in a line break yields one last empty line, and an empty text
        // yields one empty line. The last pass sets fim to the size, so inicio becomes size + 1
        // and the loop ends.
        while (inicio <= texto.size()) {
            size_t fim = texto.find('\n', inicio);
            if (fim == std::string::npos) fim = texto.size();
            std::string linha = texto.substr(inicio, fim - inicio);
            // Receipts with "\r\n" line ends would otherwise keep the "\r", and an empty line
            // would no longer be recognised as empty.
            if (!linha.empty() && linha.back() == '\r') linha.pop_back();
            linhas.push_back(std::move(linha));
            inicio = fim + 1;
        }
    } else {
        // The terminal's own receipt separates its lines with "\"; only the parts the
        // separator closes are lines, at most 21 of them.
        std::string resto = impressao::LimparComprovante(avulso);
        for (int i = 0; i < 21 && !resto.empty(); ++i) {
            const size_t p = resto.find('\\');
            // "A\B\C" gives the lines A and B; C has no closing separator and is left out. A
            // receipt with no separator at all gives no lines, hence only blank columns.
            if (p == std::string::npos) break;
            linhas.push_back(resto.substr(0, p));
            resto.erase(0, p + 1);
        }
    }
    // A line keeps its own position: one that LinhaEmBranco rejects leaves " " in its column
    // instead of pulling the next lines up. With lines A, empty, B the columns are "A", " ", "B".
    // Lines beyond the last column are cut off.
    std::vector<std::string> colunas(kColunasComprovante, " ");
    for (size_t k = 0; k < linhas.size() && k < colunas.size(); ++k)
        if (!impressao::LinhaEmBranco(linhas[k])) colunas[k] = linhas[k];
    return colunas;
}

namespace impressao {

// ---- Shared pieces of the statements ----

// "code<sep>name" of an agency alias.
std::string Agencia(const std::string& a, const char* sep) {
    // CONCAT gives NULL when one part is NULL, so an agency that its LEFT JOIN did not find prints
    // as NULL, not as a lone separator. The alias and the separator go into the SQL as they are;
    // callers pass fixed texts.
    return "CONCAT(" + a + ".Codigo, '" + sep + "', " + a + ".Nome)";
}
// "code<sep>name" of an agent (a person) alias: the employee code, else the person's.
std::string Agente(const std::string& a, const char* sep) {
    // A missing code becomes '', so a person without any code still prints as the separator and
    // the name. Only a missing name makes the result NULL. LIMIT 1 keeps the sub-select to one
    // value for a person with several employee rows.
    return "CONCAT(IFNULL((SELECT F.Codigo FROM PessoaFuncionario F WHERE F.Pessoa_Id = " + a +
           ".Id ORDER BY F.Id LIMIT 1), IFNULL(" + a + ".Codigo, '')), '" + sep + "', " + a + ".Nome)";
}

// The customer and the collector (typed fields first, then the registered person).
const char* const kPessoas =
    "Cli.Nome AS Cliente_Nome, IFNULL(CliF.CPF, CliJ.CNPJ) AS Cliente_CPFCNPJ, Cli.Telefone1 AS Cliente_Telefone, "
    "IF(IFNULL(Alp.Pessoa_Nome_Destino, '') <> '', Alp.Pessoa_Nome_Destino, Ret.Nome) AS Passageiro_Nome, "
    "IF(IFNULL(Alp.Pessoa_Docto_Destino, '') <> '', Alp.Pessoa_Docto_Destino, IFNULL(RetF.CPF, RetJ.CNPJ)) AS "
    "Passageiro_CPFCNPJ, IF(IFNULL(Alp.Pessoa_Telefone_Destino, '') <> '', Alp.Pessoa_Telefone_Destino, "
    "Ret.Telefone1) AS Passageiro_Telefone, ";
// Supplies the aliases kPessoas reads (Cli, CliF, CliJ, Ret, RetF, RetJ), so the two go into a
// statement together. They are LEFT JOINs so that an ALP without a registered collector still
// prints. A person should match at most one row in each table, or the printed rows multiply.
const char* const kJoinPessoas =
    " LEFT JOIN Pessoa Cli ON Cli.Id = Alp.Pessoa_Id_Cliente LEFT JOIN PessoaFisica CliF ON CliF.Pessoa_Id = Cli.Id "
    "LEFT JOIN PessoaJuridica CliJ ON CliJ.Pessoa_Id = Cli.Id LEFT JOIN Pessoa Ret ON Ret.Id = Alp.Pessoa_Id_Destino "
    "LEFT JOIN PessoaFisica RetF ON RetF.Pessoa_Id = Ret.Id LEFT JOIN PessoaJuridica RetJ ON RetJ.Pessoa_Id = Ret.Id";

// The ALP's agencies and agent.
const char* const kJoinAlp =
    " LEFT JOIN Seccionamento Emi ON Emi.Id = Alp.Seccionamento_Id_AgenciaEmitente "
    "LEFT JOIN Seccionamento Dst ON Dst.Id = Alp.Seccionamento_Id_AgenciaDestino "
    "LEFT JOIN Pessoa Agt ON Agt.Id = Alp.Pessoa_Id_AgenteEmitente";

// The discounts of each itinerary of the ALP, by kind of fare and by kind.
const char* const kDescontos =
    "(SELECT X.ALPPassagem_Id, SUM(IFNULL(X.Valor, 0)) AS Todos, SUM(IF(X.TipoTarifa = 'Cheia', "
    "ROUND(IFNULL(X.Valor, 0), 2), 0)) AS Cheia, SUM(IF(X.TipoTarifa = 'Líquida', IFNULL(X.Valor, 0), 0)) AS "
    "Liquida, SUM(IF(X.Tipo = 'Recurso', IFNULL(X.Valor, 0), 0)) AS Recurso, SUM(IF(X.Tipo = 'Efetivo', "
    "IFNULL(X.Valor, 0), 0)) AS Efetivo, SUM(IF(X.Tipo = 'Limite', IFNULL(X.Valor, 0), 0)) AS Limite "
    "FROM AlpPassagemDesconto X JOIN AlpPassagem XP ON XP.Id = X.ALPPassagem_Id WHERE XP.ALP_Id = :Id "
    "GROUP BY X.ALPPassagem_Id)";
// Grouped by itinerary before it is joined, like kDescontos. Joined raw, 2 discounts and 3
// additions of one itinerary would meet as 6 rows and both sums would come out too high.
const char* const kAdicionais =
    "(SELECT A.ALPPassagem_Id, SUM(IFNULL(A.Valor, 0)) AS Valor FROM AlpPassagemAdicional A JOIN AlpPassagem AP "
    "ON AP.Id = A.ALPPassagem_Id WHERE AP.ALP_Id = :Id GROUP BY A.ALPPassagem_Id)";

// One itinerary's tickets total: quantity × (fare, insurance, boarding tax and additions
// less every discount), the formula of the ALP's tickets total.
std::string TotalItinerario(const std::string& p, const std::string& dsc, const std::string& adc) {
    // Quantity 2, fare 100, insurance 4, boarding tax 6, no additions and discounts of 15 give 2 ×
    // (100 + 4 + 6 - 15) = 190. The IFNULLs matter: an itinerary without discounts or additions
    // has no row in those aliases, and one NULL would wipe out its whole total.
    return "IFNULL(" + p + ".Quantidade, 0) * (IFNULL(" + p + ".Tarifa, 0) + IFNULL(" + p + ".Seguro, 0) + IFNULL(" +
           p + ".TaxaEmbarque, 0) + IFNULL(" + adc + ".Valor, 0) - IFNULL(" + dsc + ".Todos, 0))";
}

// One derived row of the ALP's totals (alias Tot): its tickets total, the "Cheia"
// discounts and all discounts, each × quantity.
std::string Totais() {
    // A SUM without GROUP BY returns one row even when nothing matches, so the CROSS JOIN neither
    // drops nor multiplies the rows of the print, and an ALP without itineraries gets totals of 0.
    // The columns repeat on each printed row and must not be added up.
    return std::string(" CROSS JOIN (SELECT CAST(IFNULL(SUM(") + TotalItinerario("TP", "TD", "TA") +
           "), 0) AS DECIMAL(14,2)) AS TotalPassagens, CAST(IFNULL(SUM(IFNULL(TP.Quantidade, 0) * IFNULL(TD.Cheia, "
           "0)), 0) AS DECIMAL(14,2)) AS TotalDescontoGeral, CAST(IFNULL(SUM(IFNULL(TP.Quantidade, 0) * "
           "IFNULL(TD.Todos, 0)), 0) AS DECIMAL(14,2)) AS TotalDesconto FROM AlpPassagem TP LEFT JOIN " +
           kDescontos + " TD ON TD.ALPPassagem_Id = TP.Id LEFT JOIN " + kAdicionais +
           " TA ON TA.ALPPassagem_Id = TP.Id WHERE TP.ALP_Id = :Id) Tot";
}

// The itineraries with their stops, discounts and additions (aliases P, O, D, Emb, Des,
// Dsc, Adc).
std::string JoinItinerarios() {
    // LEFT JOINs from the start, so an ALP without itineraries still yields one row. The boarding
    // and alighting stops come from the itinerary's resource with the lowest Id; taking one keeps
    // an itinerary on one row, and without a resource both stops are NULL.
    return std::string(" LEFT JOIN AlpPassagem P ON P.ALP_Id = Alp.Id ") +
           "LEFT JOIN Seccionamento O ON O.Id = P.Seccionamento_Id_Origem "
           "LEFT JOIN Seccionamento D ON D.Id = P.Seccionamento_Id_Destino "
           "LEFT JOIN AlpPassagemRecurso R ON R.Id = (SELECT MIN(R2.Id) FROM AlpPassagemRecurso R2 WHERE "
           "R2.AlpPassagem_Id = P.Id) "
           "LEFT JOIN Seccionamento Emb ON Emb.Id = R.Seccionamento_Id_Embarque "
           "LEFT JOIN Seccionamento Des ON Des.Id = R.Seccionamento_Id_Desembarque LEFT JOIN " +
           kDescontos + " Dsc ON Dsc.ALPPassagem_Id = P.Id LEFT JOIN " + kAdicionais +
           " Adc ON Adc.ALPPassagem_Id = P.Id";
}

// The per-itinerary columns every confirmation and refund print carries.
std::string ColunasItinerario() {
    // The "Líquida" discounts are already taken off the printed fare, while the "Cheia" ones are
    // shown in a column of their own and come off in TotalPassagem.
    const std::string tarifas = "ROUND(IFNULL(P.Tarifa, 0) - IFNULL(Dsc.Liquida, 0), 2)";
    // Fare 100 with discounts of 10 "Líquida" and 5 "Cheia", insurance 4, tax 6 and quantity 2
    // prints Tarifas 90, Descontos 5 and TotalPassagem (90 + 4 + 6 - 5) × 2 = 190, the same as
    // TotalItinerario. The list ends in a comma, like the other column pieces, so a plain column
    // has to follow it.
    return Agencia("O", "-") + " AS AgenciaOrigem_Nome, " + Agencia("D", "-") + " AS AgenciaDestino_Nome, " +
           Agencia("Emb", "-") + " AS AgenciaEmbarque_Nome, " + Agencia("Des", "-") + " AS AgenciaDesembarque_Nome, " +
           "CONCAT(" + Agencia("O", "-") + ", ' X ', " + Agencia("D", "-") + ") AS Origem_Destino, CONCAT(" +
           Agencia("Emb", "-") + ", ' X ', " + Agencia("Des", "-") + ") AS Embarque_Desembarque, " +
           "P.Quantidade, CAST(" + tarifas + " AS DECIMAL(14,2)) AS Tarifas, CAST(IFNULL(Adc.Valor, 0) AS "
           "DECIMAL(14,2)) AS TotalAdicional, P.Seguro, P.TaxaEmbarque, CAST(IFNULL(Dsc.Cheia, 0) AS DECIMAL(14,2)) "
           "AS Descontos, CAST((" + tarifas + " + IFNULL(P.Seguro, 0) + IFNULL(P.TaxaEmbarque, 0) + IFNULL(Adc.Valor, "
           "0) - IFNULL(Dsc.Cheia, 0)) * IFNULL(P.Quantidade, 0) AS DECIMAL(14,2)) AS TotalPassagem, ";
}
// The three amounts by kind are per ticket of the row's itinerary, not multiplied by the quantity,
// whereas Tot.TotalDesconto covers the whole ALP with quantities. Needs both Dsc and Tot in the
// statement.
const char* const kColunasDescontoTipo =
    "CAST(IFNULL(Dsc.Recurso, 0) AS DECIMAL(14,2)) AS DescontoRecurso, CAST(IFNULL(Dsc.Efetivo, 0) AS "
    "DECIMAL(14,2)) AS DescontoEfetivo, CAST(IFNULL(Dsc.Limite, 0) AS DECIMAL(14,2)) AS DescontoLimite, "
    "Tot.TotalDesconto, ";

// The manual form of an ALP (aliases MPI, MEmp, MMod, MSer).
const char* const kJoinManual =
    " LEFT JOIN AlpManual AM ON AM.Id = (SELECT MIN(AM2.Id) FROM AlpManual AM2 WHERE AM2.Alp_Id = Alp.Id) "
    "LEFT JOIN ProdutoIndividual MPI ON MPI.Id = AM.ProdutoIndividual_Id "
    "LEFT JOIN Produto MProd ON MProd.Id = MPI.Produto_Id "
    "LEFT JOIN PessoaEmpresa MEmp ON MEmp.Pessoa_Id = MProd.Pessoa_Id_Empresa "
    "LEFT JOIN ProdutoImpresso MPImp ON MPImp.Id = (SELECT MIN(X.Id) FROM ProdutoImpresso X WHERE X.Produto_Id = "
    "MProd.Id) LEFT JOIN ModeloImpresso MMod ON MMod.Id = MPImp.ModeloImpresso_Id "
    "LEFT JOIN SerieImpresso MSer ON MSer.Id = MPImp.SerieImpresso_Id";
// Can be used only with kJoinManual, which defines its aliases. LPAD fills up to ten digits, 123
// to "0000000123", and leaves NULL as NULL when the ALP has no manual form.
const char* const kColunasManual =
    "MEmp.Codigo AS Empresa_Manual, MMod.Codigo AS Modelo_Manual, MSer.Codigo AS Serie_Manual, "
    "LPAD(MPI.Numero, 10, '0') AS Bilhete_Manual, ";
// The ALP's own number comes first, the manual form's number when it has none. Because of MPI this
// too needs kJoinManual in the statement.
const char* const kNumeroOuManual = "LPAD(IFNULL(Alp.Numero, MPI.Numero), 10, '0') AS Numero, ";

// A NULL flag prints as 'NÃO', since NULL = 1 is not true.
const char* const kIdoso = "IF(Alp.Idoso = 1, 'SIM', 'NÃO') AS Idoso, ";

// ---- Running ----

// The packet of a bound read query, as ResultOleVariant builds it (field types and the
// failure text the clients know).
Variant PacoteLeitura(platform::Query& q) {
    // Put before both the log line and the exception text, so the two carry the same message.
    static const char* const kErro = "Erro ao transportar ResultOleVariant: ";
    try {
        // Opening is inside the try, so a statement that fails to run is reported in the same way
        // as a packet that fails to build. A query that is already open is not run again.
        if (!q.Active()) q.Open();
        return Variant(std::shared_ptr<const platform::DataPacket>(
            platform::DataPacket::FromDataSet(q, RegraPacote(RotinaPacote::ResultOleVariant))));
    } catch (const std::exception& e) {
        const std::string msg = platform::MessageOf(e);
        // Logged first, then thrown on as a platform::Exception; the type of the original error is
        // lost and its text kept.
        VelumarServidor->InserirLog(kErro + msg);
        throw platform::Exception(kErro + msg);
    }
}

// For statements whose one parameter is :Id, however often it occurs in the text. A statement with
// further parameters has to be bound by its caller, as ImprimirConfirmacao does.
Variant LerAlp(const std::string& sql, int32_t Alp_Id) {
    auto q = VelumarServidor->CriarADQueryLeitura();
    q->SetSQL(sql);
    q->ParamByName("Id").SetAsInteger(Alp_Id);
    return PacoteLeitura(*q);
}

// The receipt columns of the ALP as bound values of the statement (:P1 … :P51).
std::string ColunasP() {
    // Yields "CAST(:P1 AS CHAR(255)) AS P1, CAST(:P2 …" up to kColunasComprovante, the size of the
    // vector ColunasComprovante returns. The cast makes them text columns and cuts a line at 255
    // characters.
    std::string s;
    for (int k = 1; k <= kColunasComprovante; ++k) {
        if (k > 1) s += ", ";
        s += "CAST(:P" + std::to_string(k) + " AS CHAR(255)) AS P" + std::to_string(k);
    }
    return s + ", ";
}
// Reads the card receipts by two routes in one query: second copies reached through the ALP's
// payment plans (Plano 1) and receipts tied to the ALP directly (Plano 0). Uses the caller's query
// object and leaves it closed. With no receipt found the result is still a full set of blank
// columns.
std::vector<std::string> ComprovanteDaAlp(platform::Query& q, int32_t Alp_Id) {
    q.SetSQL("SELECT 1 AS Plano, T.Id, T.Comprovante2Via AS Texto FROM ALPPlanoAcerto APA JOIN PlanoAcertoTEF PT ON "
             "PT.PlanoAcerto_Id = APA.PlanoAcerto_Id JOIN AcertoTEF T ON T.Id = PT.AcertoTEF_Id WHERE APA.ALP_Id = "
             ":Id AND IFNULL(T.Comprovante2Via, '') <> '' UNION ALL SELECT 0, T.Id, T.Comprovante FROM AlpAcertoTEF X "
             "JOIN AcertoTEF T ON T.Id = X.AcertoTEF_Id WHERE X.ALP_Id = :Id ORDER BY Plano DESC, Id");
    q.ParamByName("Id").SetAsInteger(Alp_Id);
    q.Open();
    std::vector<std::string> planos;
    std::string avulso;
    bool temAvulso = false;
    for (; !q.Eof(); q.Next()) {
        // The plan receipts are all collected, in order of Id; of the direct ones the first
        // counts, even if its text is empty. That is why a flag marks it as taken, not a test for
        // an empty string.
        if (q.FieldByName("Plano").AsInteger() == 1) {
            planos.push_back(q.FieldByName("Texto").AsString());
        } else if (!temAvulso) {
            avulso = q.FieldByName("Texto").AsString();
            temAvulso = true;
        }
    }
    // The caller puts its own statement into this same query next, so the result must be closed
    // here.
    q.Close();
    return ColunasComprovante(planos, avulso);
}

// Chooses the pieces of the confirmation statement. Alp has the manual form and the receipt;
// Televenda the receipt and the discounts by kind; Requisitada the manual form, the discounts by
// kind and the requisition number.
enum class Confirmacao { Alp, Televenda, Requisitada };

// One row per itinerary, with the ALP's own data and totals repeated on each. The columns are
// appended first and the joins after them, so a new column needs its join added under the same
// condition.
Variant ImprimirConfirmacao(int32_t Alp_Id, Confirmacao tipo) {
    // Steers three places: the number column, the manual columns and kJoinManual. They must switch
    // together, or the statement names aliases it doesn't join.
    const bool manual = tipo != Confirmacao::Televenda;
    const bool comprovante = tipo != Confirmacao::Requisitada;
    std::string sql = std::string("SELECT Alp.Id, Alp.Tipo, ") + (manual ? kNumeroOuManual : "LPAD(Alp.Numero, 10, '0') AS Numero, ") +
                      kIdoso + kPessoas + Agencia("Emi", " - ") + " AS AgenciaEmitente_Nome, Alp.DataOperacao, " +
                      Agente("Agt", " - ") + " AS AgenteEmitente_Nome, " + Agencia("Dst", " - ") +
                      " AS AgenciaDestinoAlp_Nome, " + ColunasItinerario();
    if (tipo == Confirmacao::Requisitada)
        sql += "Req.NumeroManual AS Requisicao_Numero, P.Id AS AlpPassagem_Id, ";
    if (tipo != Confirmacao::Alp) sql += kColunasDescontoTipo;
    // TotalPassagemGeral adds the "Cheia" discounts back, while TotalGeral stays net. With tickets
    // of 190 net, "Cheia" discounts of 10, expense 15 and cash 50, the first is 200 and the second
    // 190 + 15 + 50 = 255.
    sql += "Alp.ValorDinheiro, Alp.ValorDespesa, Tot.TotalDescontoGeral, CAST(Tot.TotalPassagens + "
           "Tot.TotalDescontoGeral AS DECIMAL(14,2)) AS TotalPassagemGeral, CAST(Tot.TotalPassagens + "
           "IFNULL(Alp.ValorDespesa, 0) + IFNULL(Alp.ValorDinheiro, 0) AS DECIMAL(14,2)) AS TotalGeral, ";
    if (manual) sql += kColunasManual;
    if (comprovante) sql += ColunasP();
    sql += "Alp.Obs FROM Alp";
    sql += kJoinAlp;
    sql += kJoinPessoas;
    if (manual) sql += kJoinManual;
    if (tipo == Confirmacao::Requisitada) sql += " LEFT JOIN Requisicao Req ON Req.Id = Alp.Requisicao_Id";
    sql += JoinItinerarios() + Totais() + " WHERE Alp.Id = :Id ORDER BY P.Id";

    auto q = VelumarServidor->CriarADQueryLeitura();
    std::vector<std::string> colunas;
    // Has to come before SetSQL: the receipt is read through the same query object, which would
    // replace the print statement and its parameters.
    if (comprovante) colunas = ComprovanteDaAlp(*q, Alp_Id);
    q->SetSQL(sql);
    q->ParamByName("Id").SetAsInteger(Alp_Id);
    // Column k of the vector goes to parameter k + 1, because the names start at P1. For a
    // requisitioned ALP the vector is empty and nothing is bound, matching a statement built
    // without ColunasP.
    for (size_t k = 0; k < colunas.size(); ++k) q->ParamByName("P" + std::to_string(k + 1)).SetAsString(colunas[k]);
    return PacoteLeitura(*q);
}

// The refund is an inner join, so an ALP that has none gives an empty packet. With several refunds
// the one with the lowest Id is printed, and the rows remain one per itinerary.
Variant ImprimirDevolucao(int32_t Alp_Id, bool televenda) {
    std::string sql = std::string("SELECT Alp.Id, Alp.Tipo, ") + kNumeroOuManual + kIdoso + kPessoas +
                      Agencia("Emi", "-") + " AS AgenciaEmitente_Nome, " + Agente("Agt", "-") +
                      " AS AgenteEmitente_Nome, " + Agencia("Dst", "-") + " AS AgenciaDestinoAlp_Nome, " +
                      ColunasItinerario();
    // The two layouts differ in their columns: the phone sale gets just the issue date, the other
    // one the times, the agent, the agency and the state of the refund. The second "if" on
    // televenda adds the joins those extra columns need.
    if (televenda) {
        sql += "Alp.DataOperacao AS DataEmissao, ";
    } else {
        // ELT counts from 1, hence the + 1: Situacao 0 gives 'Pendente', 1 the cash refund and 2
        // the request to the card operator. Another value gives NULL.
        sql += "TIMESTAMP(Alp.DataOperacao, Alp.HoraRegistro) AS DataHoraEmissaoAlp, TIMESTAMP(Dev.DataRegistro, "
               "Dev.HoraRegistro) AS DataHoraDevolucao, " +
               Agente("DevAgt", "-") + " AS AgenteDevolucao_Nome, " + Agencia("DevAg", "-") +
               " AS AgenciaDevolucao_Nome, CAST(ELT(Dev.Situacao + 1, 'Pendente', 'Devolução em dinheiro', "
               "'Solicitação do crédito junto a operadora do cartão de crédito') AS CHAR(80)) AS Situacao, ";
    }
    // A refund that charged the expense keeps it: the customer gets the rest back.
    const std::string despesa = "IF(Dev.CobrarValorDespesa = 1, 0, IFNULL(Alp.ValorDespesa, 0))";
    // With tickets of 190, cash 50 and expense 15, a refund that charged the expense shows
    // ValorDespesa 0 and Total 240; otherwise 15 and 255. Total and TotalExtenso hold the same
    // amount under two names. TotalPassagemGeral is the net tickets total here, without the
    // "Cheia" discounts the confirmation adds back.
    sql += "Alp.ValorDinheiro, CAST(" + despesa + " AS DECIMAL(14,2)) AS ValorDespesa, Tot.TotalPassagens AS "
           "TotalPassagemGeral, CAST(Tot.TotalPassagens + IFNULL(Alp.ValorDinheiro, 0) + " + despesa +
           " AS DECIMAL(14,2)) AS Total, CAST(Tot.TotalPassagens + IFNULL(Alp.ValorDinheiro, 0) + " + despesa +
           " AS DECIMAL(14,2)) AS TotalExtenso, Alp.Obs FROM Alp JOIN AlpDevolucao Dev ON Dev.Id = (SELECT "
           "MIN(D2.Id) FROM AlpDevolucao D2 WHERE D2.Alp_Id = Alp.Id)";
    sql += kJoinAlp;
    sql += kJoinPessoas;
    sql += kJoinManual;
    if (!televenda)
        sql += " LEFT JOIN Seccionamento DevAg ON DevAg.Id = Dev.Seccionamento_Id_AgenciaEmitente LEFT JOIN Pessoa "
               "DevAgt ON DevAgt.Id = Dev.Pessoa_Id_AgenteEmitente";
    // The type is checked too: asking for the refund print of a phone sale through the other
    // layout, or the reverse, returns no rows.
    sql += JoinItinerarios() + Totais() + " WHERE Alp.Id = :Id AND Alp.Tipo IN " +
           (televenda ? "('Televenda')" : "('Agência', 'Internet')") + " ORDER BY P.Id";
    return LerAlp(sql, Alp_Id);
}

// The discount items of a ticket alias (company, trimmed model and series, number).
std::string DescontoItem(const std::string& m) {
    // Becomes 0 when the ticket has no discount items, so it can be subtracted without turning the
    // whole amount NULL. Runs once per ticket row, as it refers to the alias of the outer
    // statement.
    return "IFNULL((SELECT SUM(IFNULL(DI.ValorDesconto, 0)) FROM DaROD.DescontoItem DI WHERE DI.Empresa = " + m +
           ".Codigo AND DI.Modelo = TRIM(" + m + ".Modelo) AND DI.Serie = TRIM(" + m + ".Serie) AND DI.Bilhete = " + m +
           ".Bilhete), 0)";
}

// The columns of the history packet, in order; each row kind fills its own.
const char* const kColunasHistorico[] = {
    "Numero", "Informatizada", "Idoso", "DataEmissao", "HoraEmissao", "DataCaixa", "Situacao",
    "AgenciaEmitente_Nome", "AgenteEmitente_Nome", "AgenciaDestino_Nome", "Obs", "Cliente_Nome", "Cliente_CPFCNPJ",
    "Cliente_Telefone", "Passageiro_Nome", "Passageiro_CPFCNPJ", "Passageiro_Telefone", "TotalPassagens",
    "ValorDinheiro", "ValorDespesa", "Total", "CP_Numero", "CP_DataEmissao", "CP_HoraEmissao",
    "AgenteConfirmacaoCP_Nome", "AgenciaEmitenteCP_Nome"};

// UNION ALL matches columns by position, so the itinerary and ticket rows put a NULL in the place
// of each header column. A column added to the header row must be added to kColunasHistorico at
// the same position.
std::string CabecalhoNulo() {
    std::string s;
    for (const char* c : kColunasHistorico) s += std::string("NULL AS ") + c + ", ";
    return s;
}

// Three kinds of row in one packet, told apart by Ordem: 1 the ALP, 2 its itineraries, 3 its
// issued tickets. For a fare of 100, insurance 4, tax 6 and quantity 2, the itinerary row shows 2
// × 110 = 220 if the ALP is marked Idoso and 2 × 100 = 200 if not.
Variant ImprimirHistorico(int32_t Alp_Id, bool televenda) {
    // The first SELECT names the columns of the whole union; the last six are NULL here and filled
    // by the other two kinds. In Situacao the order of the cases decides: a refunded ALP shows
    // 'Devolvida' even if it was also concluded or confirmed. The CP columns are NULL until a
    // counterpart exists, and CP_Numero then repeats the ALP's number.
    const std::string cabecalho =
        std::string("SELECT 1 AS Quebra, 1 AS Ordem, LPAD(Alp.Numero, 10, '0') AS Numero, IF(Alp.Informatizada = 1, "
                    "'SIM', 'NÃO') AS Informatizada, ") +
        kIdoso + "Alp.DataRegistro AS DataEmissao, Alp.HoraRegistro AS HoraEmissao, Alp.DataCaixa, "
        "CAST(CASE WHEN EXISTS(SELECT 1 FROM AlpDevolucao X WHERE X.Alp_Id = Alp.Id) THEN 'Devolvida' WHEN CP.Id IS "
        "NOT NULL THEN 'Concluída' WHEN Alp.Confirmada = 1 THEN 'Confirmada' ELSE 'Não confirmada' END AS CHAR(14)) "
        "AS Situacao, " +
        Agencia("Emi", "-") + " AS AgenciaEmitente_Nome, " + Agente("Agt", "-") + " AS AgenteEmitente_Nome, " +
        Agencia("Dst", "-") + " AS AgenciaDestino_Nome, Alp.Obs, " + kPessoas +
        "Tot.TotalPassagens, Alp.ValorDinheiro, Alp.ValorDespesa, CAST(Tot.TotalPassagens + IFNULL(Alp.ValorDinheiro, "
        "0) + IFNULL(Alp.ValorDespesa, 0) AS DECIMAL(14,2)) AS Total, IF(CP.Id IS NULL, NULL, LPAD(Alp.Numero, 10, "
        "'0')) AS CP_Numero, CP.DataRegistro AS CP_DataEmissao, CP.HoraRegistro AS CP_HoraEmissao, IF(CP.Id IS "
        "NULL, NULL, " +
        Agente("CPAgt", "-") + ") AS AgenteConfirmacaoCP_Nome, IF(CP.Id IS NULL, NULL, " + Agencia("CPAg", "-") +
        ") AS AgenciaEmitenteCP_Nome, NULL AS Tipo, NULL AS Descricao, NULL AS Quantidade, NULL AS TotalPassagem, "
        "NULL AS Tarifa, NULL AS SitBilh FROM Alp" +
        kJoinAlp + kJoinPessoas +
        " LEFT JOIN AlpContraPartida CP ON CP.Id = (SELECT MIN(C2.Id) FROM AlpContraPartida C2 WHERE C2.Alp_Id = "
        "Alp.Id) LEFT JOIN Seccionamento CPAg ON CPAg.Id = CP.Seccionamento_Id_AgenciaEmitente LEFT JOIN Pessoa "
        "CPAgt ON CPAgt.Id = CP.Pessoa_Id_AgenteEmitente" +
        Totais() + " WHERE Alp.Id = :Id";
    // Elderly itineraries carry insurance and boarding tax in the printed total.
    const std::string itinerarios =
        "SELECT 1, 2, " + CabecalhoNulo() + "'ITINERÁRIO " + (televenda ? "TELEVENDA" : "ALP") +
        "', CONCAT(" + Agencia("O", "-") + ", ' x ', " + Agencia("D", "-") +
        "), CAST(P.Quantidade AS CHAR), CAST(IF(Alp.Idoso = 1, ROUND((IFNULL(P.Tarifa, 0) - IFNULL(Dsc.Todos, 0) + "
        "IFNULL(P.Seguro, 0) + IFNULL(P.TaxaEmbarque, 0) + IFNULL(Adc.Valor, 0)) * IFNULL(P.Quantidade, 0), 2), "
        "(IFNULL(P.Tarifa, 0) + IFNULL(Adc.Valor, 0) - IFNULL(Dsc.Todos, 0)) * IFNULL(P.Quantidade, 0)) AS "
        "DECIMAL(14,2)), NULL, NULL FROM Alp JOIN AlpPassagem P ON P.ALP_Id = Alp.Id "
        "LEFT JOIN Seccionamento O ON O.Id = P.Seccionamento_Id_Origem LEFT JOIN Seccionamento D ON D.Id = "
        "P.Seccionamento_Id_Destino LEFT JOIN " +
        kDescontos + " Dsc ON Dsc.ALPPassagem_Id = P.Id LEFT JOIN " + kAdicionais +
        " Adc ON Adc.ALPPassagem_Id = P.Id WHERE Alp.Id = :Id";
    // One row per issued ticket, whatever its SitBilh, so the quantity is fixed at '1'. The amount
    // goes to Tarifa, less the ticket's discount items, and TotalPassagem stays NULL; itinerary
    // rows do the opposite.
    const std::string passagens =
        "SELECT 1, 3, " + CabecalhoNulo() +
        "'PASSAGENS', CONCAT('[ ', M.Codigo, ' - ', TRIM(M.Modelo), ' - ', TRIM(M.Serie), ' - ', M.Bilhete, ' ]'), "
        "'1', NULL, CAST(IFNULL(M.Tarifa, 0) + IFNULL(M.Seguro, 0) + IFNULL(M.TaxaEmb, 0) + IFNULL(M.Balsa, 0) + "
        "IFNULL(M.Pedagio, 0) + IFNULL(M.ExcBag, 0) - " +
        DescontoItem("M") +
        " AS DECIMAL(14,2)), M.SitBilh FROM AlpPassagem P JOIN ALPPassagemEmitida E ON E.ALPPassagem_Id = P.Id "
        "JOIN DaROD.MSGPA50 M ON M.Id = E.MSGPA50_Id WHERE P.ALP_Id = :Id";
    // Ordem keeps the three kinds apart. SitBilh is NULL on the header and itinerary rows, so
    // itineraries are sorted by Descricao, and tickets by SitBilh first.
    return LerAlp(cabecalho + " UNION ALL " + itinerarios + " UNION ALL " + passagens + " ORDER BY Ordem, SitBilh, "
                  "Descricao",
                  Alp_Id);
}

// An itinerary sold through the outside RavuvOdu system at both ends (alias of the
// itinerary given) is not the agency's to account for.
std::string AmbasRavuvOdu(const std::string& p) {
    // Both ends have to be marked; with one end alone the itinerary still counts as the agency's.
    // EXISTS gives true or false, not NULL, so callers can put NOT in front of it.
    return "(EXISTS(SELECT 1 FROM SeccionamentoRavuvOdu SR WHERE SR.Seccionamento_Id = " + p +
           ".Seccionamento_Id_Origem AND SR.ConsultarRavuvOdu = 1) AND EXISTS(SELECT 1 FROM SeccionamentoRavuvOdu SR "
           "WHERE SR.Seccionamento_Id = " + p + ".Seccionamento_Id_Destino AND SR.ConsultarRavuvOdu = 1))";
}
// True while no PessoaCredito row points to the itinerary. Takes an alias of AlpPassagem, not of a
// ticket.
std::string SemCredito(const std::string& p) {
    return "NOT EXISTS(SELECT 1 FROM PessoaCredito PC WHERE PC.AlpPassagem_Id = " + p + ".Id)";
}
// A ticket's charges before discount, for the receipt; DescontoItem is subtracted separately where
// a net sum is needed. The outer brackets let callers add or subtract around it.
std::string TarifaBilhete(const std::string& m) {
    return "(IFNULL(" + m + ".Tarifa, 0) + IFNULL(" + m + ".Seguro, 0) + IFNULL(" + m + ".TaxaEmb, 0) + IFNULL(" + m +
           ".Pedagio, 0) + IFNULL(" + m + ".Balsa, 0))";
}
// Turns 12.50 into the text "12,50". The column is then a string, so calculations use the raw
// expression and wrap only what is printed; NULL stays NULL.
std::string Texto(const std::string& v) { return "REPLACE(CAST(" + v + " AS CHAR), '.', ',')"; }

// Builds the statement text without touching the database. The rows are the tickets, and three
// derived tables of one row each (Vnd, Web, Itn) put the ALP's totals on all of them. The text
// holds no ALP data, just :Id, which is what lets SqlReciboContraPartida keep it.
std::string MontarReciboContraPartida() {
    // Tickets of TipoBilh '03' carry the intermediation inside the fare, and the next expression
    // then gives 0 for them, so it is not counted twice. With charges of 100 and 8 of
    // intermediation, type '03' shows 108 and 0, another type 100 and 8; Total is 108 both times.
    const std::string totalTarifa = "(" + TarifaBilhete("M") + " + IF(M.TipoBilh = '03', IFNULL(C.IntermediacaoValor, "
                                    "0), 0))";
    // Takes the value from the ticket's complement, then the itinerary's, then 0. Without a ticket
    // it is NULL, so the row shows no amounts.
    const std::string intermediacao =
        "IF(M.Id IS NULL, NULL, IF(M.TipoBilh = '03', 0, COALESCE(C.IntermediacaoValor, P.IntermediacaoValor, 0)))";
    // The ALP's totals, once: the tickets it issued (normal, substituted or issued), the
    // web-issued ones apart, the intermediation of the itineraries without customer
    // credit, and the tickets total over the itineraries the agency accounts for.
    const std::string vendas =
        "(SELECT CAST(IFNULL(SUM(" + TarifaBilhete("VM") + " + IF(VM.TipoBilh = '03', IFNULL(VC.IntermediacaoValor, "
        "0), 0) - " + DescontoItem("VM") + "), 0) AS DECIMAL(14,2)) AS VendaTotal FROM AlpPassagem VP JOIN "
        "ALPPassagemEmitida VE ON VE.ALPPassagem_Id = VP.Id JOIN DaROD.MSGPA50 VM ON VM.Id = VE.MSGPA50_Id AND "
        "VM.SitBilh IN ('N', 'S', 'E') LEFT JOIN DaROD.MSGPA50Complemento VC ON VC.Id = (SELECT MIN(C2.Id) FROM "
        "DaROD.MSGPA50Complemento C2 WHERE C2.MSGPA50_Id = VM.Id) WHERE VP.ALP_Id = :Id AND NOT " +
        AmbasRavuvOdu("VP") + ") Vnd";
    // Taken off the sale in Bilhete_ValorTotal3 and VendaTotalCalculo. With no such ticket the sum
    // is 0, not NULL, so those two columns keep their value.
    const std::string web =
        "(SELECT CAST(IFNULL(SUM(" + TarifaBilhete("WM") + " - " + DescontoItem("WM") +
        "), 0) AS DECIMAL(14,2)) AS ValorTotalBPeWeb FROM AlpPassagem WP JOIN ALPPassagemEmitida WE ON "
        "WE.ALPPassagem_Id = WP.Id JOIN DaROD.MSGPA50 WM ON WM.Id = WE.MSGPA50_Id AND WM.SitBilh IN ('N', 'S', 'E') "
        "AND WM.CodAgExt IN ('9999', '9993') WHERE WP.ALP_Id = :Id) Web";
    // TotalEmissao is what the itineraries should cost and is later compared with Vnd.VendaTotal,
    // what the tickets came to. Itineraries with an AlpPassagemRavuvOdu row count in it only if
    // the ALP is marked Idoso. The conditions sit inside the SUMs, not in the WHERE, because the
    // two sums leave out different itineraries.
    const std::string itin =
        "(SELECT CAST(IFNULL(SUM(IF(" + SemCredito("IP") + ", IFNULL(IP.IntermediacaoValor, 0), 0)), 0) AS "
        "DECIMAL(14,2)) AS Intermediacao, CAST(IFNULL(SUM(IF(NOT " + AmbasRavuvOdu("IP") +
        " AND (IA.Idoso = 1 OR NOT EXISTS(SELECT 1 FROM AlpPassagemRavuvOdu RO WHERE RO.ALPPassagem_Id = IP.Id)), " +
        TotalItinerario("IP", "ID", "IAd") + ", 0)), 0) AS DECIMAL(14,2)) AS TotalEmissao FROM AlpPassagem IP JOIN Alp "
        "IA ON IA.Id = IP.ALP_Id LEFT JOIN " + kDescontos + " ID ON ID.ALPPassagem_Id = IP.Id LEFT JOIN " + kAdicionais +
        " IAd ON IAd.ALPPassagem_Id = IP.Id WHERE IP.ALP_Id = :Id) Itn";
    // With cash 50, sales of 200, intermediation 16 and web tickets of 80: TotalGeral is 250,
    // TotalPago 266, Bilhete_ValorTotal3 170 and VendaTotalCalculo 120.
    const std::string totalGeral = "(IFNULL(Alp.ValorDinheiro, 0) + Vnd.VendaTotal)";
    const std::string pago = "CAST(" + totalGeral + " + Itn.Intermediacao AS DECIMAL(14,2))";
    const std::string tg = "CAST(" + totalGeral + " AS DECIMAL(14,2))";
    // An ALP without a counterpart gives no rows. The SitBilh test is in the ON clause, so an
    // itinerary without a valid ticket keeps its row, with NULL ticket columns; in the WHERE it
    // would vanish. Itineraries of 190 against tickets of 200 give 'À Pagar' and 10, 210 against
    // 200 'Desconto' and 10. DataEmissaoCP uses today's date, so a reprint shows the day it is
    // made.
    return "SELECT Alp.Id, Alp.Tipo, Req.NumeroManual AS RequisicaoNumero, LPAD(Alp.Numero, 10, '0') AS Numero, " +
           Agencia("Emi", "-") + " AS AgenciaEmitenteAlp, CP.DataOperacao, " + Agencia("CPAg", "-") +
           " AS AgenciaEmitente, " + Agente("CPAgt", "-") + " AS AgenteEmitente_Nome, Cli.Nome AS Cliente_Nome, "
           "IF(IFNULL(Alp.Pessoa_Nome_Destino, '') <> '', Alp.Pessoa_Nome_Destino, Ret.Nome) AS Passageiro, "
           "IF(IFNULL(Alp.Pessoa_Nome_Destino, '') <> '', Alp.Pessoa_Nome_Destino, Ret.Nome) AS PassageiroAss, "
           "IF(IFNULL(Alp.Pessoa_Docto_Destino, '') <> '', Alp.Pessoa_Docto_Destino, RetF.CPF) AS PassageiroCPF, "
           "Alp.ValorDinheiro, CONCAT(IFNULL(CPLoc.Nome, ''), ', ', DAY(CURDATE()), ' de ', ELT(MONTH(CURDATE()), "
           "'Janeiro', 'Fevereiro', 'Março', 'Abril', 'Maio', 'Junho', 'Julho', 'Agosto', 'Setembro', 'Outubro', "
           "'Novembro', 'Dezembro'), ' de ', YEAR(CURDATE())) AS DataEmissaoCP, "
           "M.Codigo AS Empresa, TRIM(M.Modelo) AS Modelo, TRIM(M.Serie) AS Serie, M.Bilhete, " +
           "IF(M.Id IS NULL, NULL, " + Agencia("MO", "-") + ") AS Origem, IF(M.Id IS NULL, NULL, " + Agencia("MD", "-") +
           ") AS Destino, IF(M.Id IS NULL, NULL, CAST(" + totalTarifa + " AS DECIMAL(14,2))) AS TotalTarifa, "
           "IF(M.Id IS NULL, NULL, CAST(0 AS DECIMAL(14,2))) AS TotalDesconto, " + Texto(intermediacao) +
           " AS IntermediacaoValor, IF(M.Id IS NULL, NULL, CAST(" + totalTarifa + " + " + intermediacao +
           " AS DECIMAL(14,2))) AS Total, IF(M.CodAgExt = '9999' AND TRIM(M.Modelo) LIKE 'BPE%', 'BPe emitido através "
           "do site.', '') AS Obs, Vnd.VendaTotal, Web.ValorTotalBPeWeb, " + tg + " AS TotalGeral, " + tg +
           " AS Bilhete_ValorTotal, " + tg + " AS Bilhete_ValorTotal2, CAST(" + totalGeral +
           " - Web.ValorTotalBPeWeb AS DECIMAL(14,2)) AS Bilhete_ValorTotal3, " + Texto("Itn.Intermediacao") +
           " AS IntermediacaoValorTotal, " + Texto("Itn.Intermediacao") + " AS IntermediacaoValorTotal2, " + pago +
           " AS TotalPago, " + pago + " AS TotalPago2, " + pago + " AS TotalPago3, Itn.TotalEmissao, "
           "CAST(Vnd.VendaTotal - Web.ValorTotalBPeWeb AS DECIMAL(14,2)) AS VendaTotalCalculo, "
           "CAST(CASE WHEN Itn.TotalEmissao = Vnd.VendaTotal THEN '' WHEN Itn.TotalEmissao < Vnd.VendaTotal THEN "
           "'À Pagar' ELSE 'Desconto' END AS CHAR(8)) AS DiferencaTipo, CAST(ABS(Itn.TotalEmissao - Vnd.VendaTotal) AS "
           "DECIMAL(14,2)) AS Diferenca "
           "FROM Alp JOIN AlpContraPartida CP ON CP.Id = (SELECT MIN(C2.Id) FROM AlpContraPartida C2 WHERE C2.Alp_Id = "
           "Alp.Id) LEFT JOIN Seccionamento CPAg ON CPAg.Id = CP.Seccionamento_Id_AgenciaEmitente LEFT JOIN Localidade "
           "CPLoc ON CPLoc.Id = CPAg.Localidade_Id LEFT JOIN Pessoa CPAgt ON CPAgt.Id = CP.Pessoa_Id_AgenteEmitente "
           "LEFT JOIN Seccionamento Emi ON Emi.Id = Alp.Seccionamento_Id_AgenciaEmitente LEFT JOIN Requisicao Req ON "
           "Req.Id = Alp.Requisicao_Id LEFT JOIN Pessoa Cli ON Cli.Id = Alp.Pessoa_Id_Cliente LEFT JOIN Pessoa Ret ON "
           "Ret.Id = Alp.Pessoa_Id_Destino LEFT JOIN PessoaFisica RetF ON RetF.Pessoa_Id = Ret.Id "
           "LEFT JOIN AlpPassagem P ON P.ALP_Id = Alp.Id AND " + SemCredito("P") +
           " LEFT JOIN ALPPassagemEmitida E ON E.ALPPassagem_Id = P.Id LEFT JOIN DaROD.MSGPA50 M ON M.Id = E.MSGPA50_Id "
           "AND M.SitBilh IN ('N', 'S', 'E') LEFT JOIN DaROD.MSGPA50Complemento C ON C.Id = (SELECT MIN(C3.Id) FROM "
           "DaROD.MSGPA50Complemento C3 WHERE C3.MSGPA50_Id = M.Id) LEFT JOIN Seccionamento MO ON MO.Codigo = "
           "M.CodOrig LEFT JOIN Seccionamento MD ON MD.Codigo = M.CodDes CROSS JOIN " + vendas + " CROSS JOIN " + web +
           " CROSS JOIN " + itin + " WHERE Alp.Id = :Id AND (P.Id IS NULL OR (NOT EXISTS(SELECT 1 FROM "
           "AlpPassagemRavuvOdu RO WHERE RO.ALPPassagem_Id = P.Id) AND NOT " + AmbasRavuvOdu("P") + ")) ORDER BY P.Id, E.Id";
}

}  // namespace impressao

TImpressaoAlp::Variant TImpressaoAlp::ConfirmacaoAlp(int32_t Alp_Id) { return impressao::ImprimirConfirmacao(Alp_Id, impressao::Confirmacao::Alp); }
TImpressaoAlp::Variant TImpressaoAlp::ConfirmacaoTelevenda(int32_t Alp_Id) {
    return impressao::ImprimirConfirmacao(Alp_Id, impressao::Confirmacao::Televenda);
}
TImpressaoAlp::Variant TImpressaoAlp::ConfirmacaoRequisitada(int32_t Alp_Id) {
    return impressao::ImprimirConfirmacao(Alp_Id, impressao::Confirmacao::Requisitada);
}
// Accepts ALPs of the types 'Agência' and 'Internet'; a phone sale comes back empty here and
// belongs to DevolucaoTelevenda.
TImpressaoAlp::Variant TImpressaoAlp::DevolucaoAlp(int32_t Alp_Id) { return impressao::ImprimirDevolucao(Alp_Id, false); }
TImpressaoAlp::Variant TImpressaoAlp::DevolucaoTelevenda(int32_t Alp_Id) { return impressao::ImprimirDevolucao(Alp_Id, true); }
// Televenda changes just the label of the itinerary rows; the ALP's type is not checked.
TImpressaoAlp::Variant TImpressaoAlp::Historico(int32_t Alp_Id, bool Televenda) { return impressao::ImprimirHistorico(Alp_Id, Televenda); }

const std::string& TImpressaoAlp::SqlReciboContraPartida() {
    // Built on the first call and kept until the program ends, so the reference stays valid.
    // Initialising a local static is thread-safe in C++, so simultaneous first calls build it
    // once.
    static const std::string sql = impressao::MontarReciboContraPartida();
    return sql;
}

// Does not go through LerAlp: it takes its query from CriarADQueryGravacao and lets
// ResultOleVariantMasterQuery make the packet, so the error handling of PacoteLeitura does not
// apply here.
TImpressaoAlp::Variant TImpressaoAlp::ReciboContraPartida(int32_t Alp_Id) {
    auto q = VelumarServidor->CriarADQueryGravacao();
    q->SetSQL(SqlReciboContraPartida());
    q->ParamByName("Id").SetAsInteger(Alp_Id);
    return VelumarServidor->ResultOleVariantMasterQuery(*q);
}

// DISTINCT because several tickets of the ALP can belong to one sale: three tickets in two sales
// give two rows.
TImpressaoAlp::Variant TImpressaoAlp::PassagemEmitidaBpe(int32_t Alp_Id) {
    return impressao::LerAlp("SELECT DISTINCT B.Venda_Id AS Id FROM AlpPassagem P JOIN ALPPassagemEmitida E ON E.ALPPassagem_Id "
                  "= P.Id JOIN VendaItemBPE B ON B.MSGPA50_Id = E.MSGPA50_Id WHERE P.ALP_Id = :Id ORDER BY B.Venda_Id",
                  Alp_Id);
}

// The sales are made distinct in V before anything is counted, so one with several tickets is
// still one row. Quantidade is the total for the whole ALP and repeats on each row, while the two
// counts cover the row's entire sale.
TImpressaoAlp::Variant TImpressaoAlp::PassagensEmitidas(int32_t Alp_Id) {
    return impressao::LerAlp("SELECT V.Venda_Id, (SELECT CAST(IFNULL(SUM(Q.Quantidade), 0) AS SIGNED) FROM AlpPassagem Q WHERE "
                  "Q.ALP_Id = :Id) AS Quantidade, (SELECT COUNT(*) FROM VendaItemBPE B WHERE B.Venda_Id = V.Venda_Id) "
                  "AS QtdBPeEmitido, (SELECT COUNT(*) FROM VendaItem I WHERE I.Venda_Id = V.Venda_Id) AS QtdReserva "
                  "FROM (SELECT DISTINCT B.Venda_Id FROM AlpPassagem P JOIN ALPPassagemEmitida E ON E.ALPPassagem_Id = "
                  "P.Id JOIN VendaItemBPE B ON B.MSGPA50_Id = E.MSGPA50_Id WHERE P.ALP_Id = :Id) V ORDER BY V.Venda_Id",
                  Alp_Id);
}

// Takes the first affiliate, by the Id of the link, that has a PessoaJuridica row; others are
// skipped by the join.
std::string TImpressaoAlp::CPFCNPJColigada(int32_t Cliente_Id) {
    auto q = VelumarServidor->CriarADQueryLeitura();
    q->SetSQL("SELECT J.CNPJ FROM PessoaColigada PC JOIN PessoaJuridica J ON J.Pessoa_Id = PC.Pessoa_Id_Coligada "
              "WHERE PC.Pessoa_Id = :Id ORDER BY PC.Id, J.Id LIMIT 1");
    q->ParamByName("Id").SetAsInteger(Cliente_Id);
    q->Open();
    // IsEmpty is tested first so that the field is not read when there is no row. No affiliate and
    // a NULL CNPJ both return an empty string, and the caller can't tell them apart.
    return q->IsEmpty() || q->Fields(0).IsNull() ? std::string() : q->Fields(0).AsString();
}

}  // namespace alp
