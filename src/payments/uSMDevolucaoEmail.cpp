// uSMDevolucaoEmail: the refund desk's e-mail of a request and the balance receipt. See
// the header.
#include <string>

#include "host/uParametro.h"
#include "host/uContextoChamada.h"
#include "payments/uSMDevolucao.h"
#include "payments/uSMPagamentoComum.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

namespace dv_email {

// Zero-based, so callers subtract 1 from the month. The receipt's SQL below spells out the same
// names in its ELT lists; a change of wording here has to be made there too.
const char* const kMeses[] = {"Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
                              "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};

// NULL columns become empty text, so a missing value leaves a gap after its label and the message
// goes on.
std::string TextoEmail(const platform::Field& f) { return f.IsNull() ? std::string() : f.AsString(); }

// "CIDADE/UF, 14 de Dezembro de 2026."
std::string DataPorExtenso(const std::string& cidadeUf, const platform::Field& data) {
    // Without a date the line keeps only the place and the punctuation, as in "CIDADE/UF, .".
    if (data.IsNull()) return cidadeUf + ", .";
    int a = 0, m = 0, d = 0;
    platform::DecodeDate(data.AsDateTime(), a, m, d);
    // DecodeDate gives months from 1 to 12, so December reads index 11. The day is not padded: the
    // 5th of March prints as "5 de Março".
    return cidadeUf + ", " + std::to_string(d) + " de " + kMeses[m - 1] + " de " + std::to_string(a) + ".";
}

}  // namespace dv_email
using namespace dv_email;

// Checks the request, then has GravarEmailDevolucao compose the message and insert it into
// EnviarEmail; sending it is not done here. The result is always true, so a failure can reach the
// caller only as an exception.
bool TSMDevolucao::GerarEmailDevolucao(int32_t pDevolucao_Id) {
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    VerificarDevolucaoDoPrincipal(c, pDevolucao_Id);
    // Inside a caller's transaction the e-mail row shares its outcome: a rollback there also drops
    // the message. With none open, RetryTransaction supplies one.
    if (c.InTransaction()) GravarEmailDevolucao(c, pDevolucao_Id);
    else platform::RetryTransaction(c, "E-mail da devolução", [&](platform::Connection& cx) {
        // Uses cx, the connection handed in by the retry helper. The body may run more than once,
        // which works because GravarEmailDevolucao rebuilds the whole text from local variables on
        // each call.
        GravarEmailDevolucao(cx, pDevolucao_Id);
    });
    return true;
}

// Builds the text in m from one query over the request and a second over the sale's payments, then
// inserts a single EnviarEmail row. Reads and insert share the connection c, so they belong to the
// transaction the caller arranged.
void TSMDevolucao::GravarEmailDevolucao(platform::Connection& c, int32_t pDevolucao_Id) {
    platform::Query q(&c);
    // Returns one row per refund item, with the request's own columns repeated on each. The amount
    // in Rodape comes from a subquery over the whole request: fare 100, insurance 5, boarding tax
    // 3 with DevolverTaxaEmb = 1, commission 10 and a fine of 5 with CobrarMulta = 1 give 93.
    // IFNULL guards the optional terms, since one NULL would make the ticket's sum NULL and SUM
    // would skip it. The MIN(Id) subqueries pick a single complement or person record; a plain
    // join could repeat items or count a ticket twice.
    q.SetSQL(
        "SELECT DP.Numero, CONCAT(IFNULL(DP.Numero, ''), ' - ( ', UPPER(IFNULL(DP.Situacao, '')), ' )') AS "
        "NumeroSituacao, "
        "CONCAT(IFNULL(T.Descricao, ''), ' ( ', IF(IFNULL(DP.Obs, '') = '', ' ', UPPER(DP.Obs)), ' )') AS "
        "TipoDescricaoObs, "
        "UPPER(IFNULL(Cli.Nome, '')) AS SolicitanteNome, "
        "IFNULL(IF(Cli.Tipo = 'Fisica', PF.CPF, PJ.CNPJ), '') AS SolicitanteDocumento, "
        "CONCAT(Ag.Codigo, ' ', UPPER(IFNULL(Ag.Nome, ''))) AS AgEmitente, "
        "CONCAT(TRIM(P.Codigo), ' | ', TRIM(P.Bilhete), ' | ', TRIM(P.Modelo), ' | ', TRIM(P.Serie), ' - ', "
        "  UPPER(IFNULL(SE.Nome, '')), ' X ', UPPER(IFNULL(SD.Nome, ''))) AS Detalhes, "
        "CONCAT(IF(DP.Situacao = 'Solicitação', 'Receberei da Empresa ', 'Recebi da Empresa '), "
        "  UPPER(IFNULL(EmpP.NomeUsual, '')), ', a quantia de ( R$ ', "
        "  (SELECT IFNULL(SUM(IFNULL(X.Tarifa, 0) + IFNULL(XC.IntermediacaoValor, 0) + IFNULL(XC.TaxaServicoValor, 0) "
        "     + IFNULL(X.Seguro, 0) + IFNULL(X.Pedagio, 0) + IFNULL(X.Balsa, 0) "
        "     + IF(DP.DevolverTaxaEmb = 1, IFNULL(X.TaxaEmb, 0), 0) "
        "     - IFNULL((SELECT SUM(D.ValorDesconto) FROM DaRod.DescontoItem AS D WHERE D.Empresa = X.Codigo "
        "        AND D.Modelo = TRIM(X.Modelo) AND D.Serie = TRIM(X.Serie) AND D.Bilhete = X.Bilhete), 0) "
        "     - IFNULL(XI.Comissao, 0) - IFNULL(XI.DiferencaTrecho, 0) "
        "     - IF(DP.CobrarMulta = 1, Func_DevolucaoCalculaMulta(X.Tarifa), 0)), 0) "
        "   FROM DevolucaoPassagemItem AS XI JOIN DaROD.MSGPA50 AS X ON X.Id = XI.MSGPA50_Id "
        "   LEFT JOIN DaROD.MSGPA50Complemento AS XC ON XC.Id = (SELECT MIN(Y.Id) FROM DaROD.MSGPA50Complemento AS Y "
        "     WHERE Y.MSGPA50_Id = X.Id) "
        "   WHERE XI.DevolucaoPassagem_Id = DP.Id), ' ) ') AS Rodape, "
        "CONCAT(UPPER(L.Nome), '/', Uf.Sigla) AS CidadeUf, DP.DataOperacao, "
        "Func_BilheteVenda_Id(P.Codigo, TRIM(P.Modelo), TRIM(P.Serie), TRIM(P.Bilhete)) AS Venda_Id "
        "FROM DevolucaoPassagem AS DP "
        "JOIN DevolucaoPassagemTipo AS T ON T.Id = DP.DevolucaoPassagemTipo_Id "
        "JOIN DevolucaoPassagemItem AS DI ON DI.DevolucaoPassagem_Id = DP.Id "
        "JOIN DaROD.Msgpa50 AS P ON P.Id = DI.MSGPA50_Id "
        "JOIN Seccionamento AS Ag ON Ag.Id = DP.Seccionamento_Id_AgenciaEmitente "
        "JOIN Localidade AS L ON L.Id = Ag.Localidade_Id JOIN Uf ON Uf.Id = L.Uf_Id "
        "JOIN PessoaEmpresa AS PE ON PE.Codigo = P.Codigo JOIN Pessoa AS EmpP ON EmpP.Id = PE.Pessoa_Id "
        "JOIN Usuarios AS U ON U.IdUser = DP.Usuario_Id "
        "LEFT JOIN Pessoa AS Cli ON Cli.Id = DP.Pessoa_Id_Cliente "
        "LEFT JOIN PessoaFisica AS PF ON PF.Id = (SELECT MIN(Z.Id) FROM PessoaFisica AS Z WHERE Z.Pessoa_Id = Cli.Id) "
        "LEFT JOIN PessoaJuridica AS PJ ON PJ.Id = (SELECT MIN(Z.Id) FROM PessoaJuridica AS Z WHERE Z.Pessoa_Id = "
        "  Cli.Id) "
        "LEFT JOIN Seccionamento AS SE ON SE.Codigo = P.CodEmb "
        "LEFT JOIN Seccionamento AS SD ON SD.Codigo = P.Desemb "
        "WHERE DP.Id = :Id ORDER BY DI.Id");
    q.ParamByName("Id").SetAsInteger(pDevolucao_Id);
    q.Open();
    // A request without items, or one whose inner joins find no match, gives no row; nothing is
    // queued and the method returns normally.
    if (q.Eof()) return;

    const std::string CRLF = "\r\n";
    const std::string separador(97, '-');
    const std::string numero = TextoEmail(q.FieldByName("NumeroSituacao"));
    // The subject needs the bare number, while NumeroSituacao also carries the status, as in "123
    // - ( SOLICITAÇÃO )". A NULL number becomes 0 here but stays blank in the body.
    const int32_t numeroInteiro = q.FieldByName("Numero").IsNull() ? 0 : q.FieldByName("Numero").AsInteger();
    std::string m = "Solicitação de devolução de passagem ( Nº " + numero + " )" + CRLF + CRLF;
    m += "Nº " + numero + CRLF + CRLF;
    // These request-level fields are read from the first row, before the loop below moves the
    // cursor.
    m += "Solicitante: " + TextoEmail(q.FieldByName("SolicitanteNome")) +
         " CPF/CNPJ: " + TextoEmail(q.FieldByName("SolicitanteDocumento")) + " Agência: " + TextoEmail(q.FieldByName("AgEmitente")) +
         CRLF;
    m += "Obs: " + TextoEmail(q.FieldByName("TipoDescricaoObs")) + CRLF;
    m += separador + CRLF;
    std::string rodape, data;
    int32_t venda = 0;
    // Each item adds its own line of ticket and route. The footer, date and sale id are
    // overwritten instead of accumulated, so the last item by DI.Id supplies them; the footer
    // amount already covers the whole request, and adding it up per row would multiply it.
    for (; !q.Eof(); q.Next()) {
        m += TextoEmail(q.FieldByName("Detalhes")) + CRLF;
        rodape = TextoEmail(q.FieldByName("Rodape"));
        data = DataPorExtenso(TextoEmail(q.FieldByName("CidadeUf")), q.FieldByName("DataOperacao"));
        venda = q.FieldByName("Venda_Id").IsNull() ? 0 : q.FieldByName("Venda_Id").AsInteger();
    }
    m += separador + CRLF;
    m += rodape + CRLF + CRLF;
    m += data + CRLF + CRLF;
    // 0 stands for a NULL Venda_Id, in which case the payment section is left out.
    if (venda != 0) {
        platform::Query p(&c);
        // One row per VendaPagamentoItem, but Valor belongs to the parent payment. A payment of
        // 100 with two items therefore shows 100 twice, and the printed values must not be read as
        // a sum.
        p.SetSQL("SELECT VP.Valor, VP.Tipo, I.ComprovanteNSU, I.AutorizacaoCodigo, I.CartaoNumero, I.QtdParcela, "
                 "I.Operadora, I.Comprovante1Via FROM VendaPagamento AS VP JOIN VendaPagamentoItem AS I ON "
                 "I.VendaPagamento_Id = VP.Id WHERE VP.Venda_Id = :Venda ORDER BY VP.Id, I.Id");
        p.ParamByName("Venda").SetAsInteger(venda);
        p.Open();
        // The separators are written only when there is a payment row, so a sale without payments
        // leaves no empty frame.
        if (!p.Eof()) {
            m += CRLF + CRLF + separador + CRLF;
            for (; !p.Eof(); p.Next()) {
                m += "Valor: " + TextoEmail(p.FieldByName("Valor")) + CRLF;
                m += "NSU: " + TextoEmail(p.FieldByName("ComprovanteNSU")) +
                     "  Código Autorização: " + TextoEmail(p.FieldByName("AutorizacaoCodigo")) + CRLF;
                // The e-mail leaves the system: the card number goes masked whatever was stored.
                m += "N° Cartão: " + pagamento::MascararNumeroCartao(TextoEmail(p.FieldByName("CartaoNumero"))) +
                     " Quantidade parcelas: " + TextoEmail(p.FieldByName("QtdParcela")) + CRLF;
                m += TextoEmail(p.FieldByName("Operadora")) + " ( " + TextoEmail(p.FieldByName("Tipo")) + " ) " + CRLF;
                m += CRLF + CRLF;
                std::string via = TextoEmail(p.FieldByName("Comprovante1Via"));
                size_t inicio = 0;
                // Rewrites the stored card slip with uniform CRLF endings: "A\r\nB\nC" becomes
                // three lines, A, B and C. Blank lines inside the slip survive, a final line break
                // adds no extra line, and an empty slip writes nothing.
                while (inicio < via.size()) {
                    size_t fim = via.find('\n', inicio);
                    std::string linha = via.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
                    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
                    m += linha + CRLF;
                    // The last line has no '\n'. Without this exit, npos + 1 would wrap to 0 and
                    // the loop would start the slip again without end.
                    if (fim == std::string::npos) break;
                    inicio = fim + 1;
                }
            }
            m += CRLF + separador + CRLF + CRLF;
        }
    }
    m += CRLF + CRLF + "E-mail gerado automaticamente pelo VRK - Sistema de gerenciamento brevona";

    // Both addresses come from global parameters, so the recipient does not depend on the request
    // or its customer.
    const std::string destinatario = ParametroGlobal().AsString("Email_SolicitacaoDevolucaoDestinatario");
    const std::string remetente = ParametroGlobal().AsString("Email_SolicitacaoDevolucaoRemetente");
    platform::Query e(&c);
    // This row is the method's only output. The texts are bound as parameters, so quotes in names
    // or in the card slip cannot break the statement.
    e.SetSQL("INSERT INTO EnviarEmail(Remetente, Destinatario, Assunto, Mensagem) VALUES (:Remetente, :Destinatario, "
             ":Assunto, :Msg); ");
    e.ParamByName("Remetente").SetAsString(remetente);
    e.ParamByName("Destinatario").SetAsString(destinatario);
    e.ParamByName("Assunto").SetAsString("Solicitação de cancelamento ( Nº " + std::to_string(numeroInteiro) + " )");
    e.ParamByName("Msg").SetAsMemo(m);
    e.ExecSQL();
}

// Produces the data for the balance receipt, one row per DevolucaoPassagemSaldo of the request,
// and writes nothing, hence the read connection. A request without a balance record gives no rows.
platform::Variant TSMDevolucao::ImprimirReciboPagamento(int32_t pDevolucao_Id) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlLeitura());
    // AgEmitente and the place here come from the agency in Seccionamento_Id_Devolveu on the
    // balance, whereas the e-mail uses the request's issuing agency. ELT counts from 1, so month 3
    // gives 'Março' with no subtraction. A NULL DataDevolucao makes the whole place-and-date text
    // NULL, because CONCAT returns NULL if one argument is NULL. Extenso is S.Valor again, under a
    // second name; no wording of the amount is built here.
    q.SetSQL("SELECT S.Id, CONCAT(Ag.Codigo, ' ', UPPER(IFNULL(Ag.Nome, ''))) AS AgEmitente, "
             "CONCAT(UPPER(L.Nome), '/', Uf.Sigla) AS AgEmitenteLocalidadeUF, "
             "UPPER(IFNULL(Cli.Nome, '')) AS SolicitanteNome, "
             "IFNULL(IF(Cli.Tipo = 'Fisica', PF.CPF, PJ.CNPJ), '') AS SolicitanteDocumento, "
             "ELT(MONTH(S.DataDevolucao), 'Janeiro', 'Fevereiro', 'Março', 'Abril', 'Maio', 'Junho', 'Julho', "
             "  'Agosto', 'Setembro', 'Outubro', 'Novembro', 'Dezembro') AS MesExtenso, "
             "CONCAT(UPPER(L.Nome), '/', Uf.Sigla, ', ', DAY(S.DataDevolucao), ' de ', ELT(MONTH(S.DataDevolucao), "
             "  'Janeiro', 'Fevereiro', 'Março', 'Abril', 'Maio', 'Junho', 'Julho', 'Agosto', 'Setembro', 'Outubro', "
             "  'Novembro', 'Dezembro'), ' de ', YEAR(S.DataDevolucao), '.') AS SolicitanteDataDevolucao, "
             "CONCAT('Declaro que recebi nesta data o valor correspondente a diferença da solicitação n.º ', "
             "  IFNULL(DP.Numero, ''), '. E para clareza firmo o presente.') AS Rodape, "
             "IF(IFNULL(U.Nome, '') = '', 'Agente', UPPER(U.Nome)) AS Operador, S.Valor, S.Valor AS Extenso "
             "FROM DevolucaoPassagem AS DP "
             "JOIN DevolucaoPassagemSaldo AS S ON S.DevolucaoPassagem_Id = DP.Id "
             "JOIN Seccionamento AS Ag ON Ag.Id = S.Seccionamento_Id_Devolveu "
             "JOIN Localidade AS L ON L.Id = Ag.Localidade_Id JOIN Uf ON Uf.Id = L.Uf_Id "
             "JOIN Usuarios AS U ON U.IdUser = S.Usuario_Id_Devolveu "
             "LEFT JOIN Pessoa AS Cli ON Cli.Id = DP.Pessoa_Id_Cliente "
             "LEFT JOIN PessoaFisica AS PF ON PF.Id = (SELECT MIN(Z.Id) FROM PessoaFisica AS Z WHERE Z.Pessoa_Id = "
             "  Cli.Id) "
             "LEFT JOIN PessoaJuridica AS PJ ON PJ.Id = (SELECT MIN(Z.Id) FROM PessoaJuridica AS Z WHERE Z.Pessoa_Id = "
             "  Cli.Id) "
             "WHERE DP.Id = :Id ORDER BY S.Id");
    q.ParamByName("Id").SetAsInteger(pDevolucao_Id);
    // The query is passed on with its parameter bound but without an Open call here, so Id has to
    // be set before this point.
    return ContextoDe(*this).ResultOleVariantQuery(q);
}
