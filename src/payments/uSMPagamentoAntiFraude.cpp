// uSMPagamentoAntiFraude: the anti-fraud analysis of a phone sale and the card security
// code the customer types on the phone keypad. See the header; the exchanges themselves
// are in uAntiFraude.h.
//
// The service's credentials and the company's mail domain are settings of the server's
// INI file (section "AntiFraude"), never of the source, the database or a log. No
// transaction is open while a service answers: the analysis row is written afterwards,
// with the answer, in a short one. Neither the card number nor the code reach a log.
#include <string>
#include <vector>

#include "host/uDonoVenda.h"
#include "host/uConfigLocal.h"
#include "host/uParametro.h"
#include "host/uContextoChamada.h"
#include "payments/uAntiFraude.h"
#include "payments/uSMPagamento.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/ini/IniFile.h"
#include "platform/net/HttpClient.h"
#include "sales/uVendasTransacao.h"

namespace {

constexpr const char* kSecaoAntiFraude = "AntiFraude";

// Trims the setting and treats a blank one as missing. The exception names the section and the
// key, never a value, so it can reach a client or a log without exposing a credential.
std::string Configuracao(const char* chave) {
    const std::string v = platform::Trim(ConfigLocal().Ini().ReadString(kSecaoAntiFraude, chave, ""));
    if (v.empty())
        throw platform::Exception(std::string("Configuração do anti fraude não informada: ") + kSecaoAntiFraude + "." +
                                  chave);
    return v;
}

// Builds one trip per ticket of the sale, gathering the three item tables. An item without its
// MSGPA50 row is dropped by the inner join, while a missing complement or an unknown origin or
// destination code keeps the trip, with zero fees or an empty name.
std::vector<antifraude::TViagem> Viagens(const TContextoChamada& ctx, int32_t Venda_Id) {
    platform::Query q(ctx.ConexaoMysqlGravacao());
    // Each amount has its own IFNULL because one NULL would make the whole sum NULL: a fare of
    // 100, a NULL boarding fee and an insurance of 5 give 105. CONCAT behaves the same way, hence
    // the defaults around the date and the time. The constant Origem only sorts the tables, so the
    // trips come out in a stable order.
    q.SetSQL("SELECT O.Nome AS Origem, D.Nome AS Destino, "
             "IFNULL(P.Tarifa, 0) + IFNULL(P.TaxaEmb, 0) + IFNULL(P.Seguro, 0) + IFNULL(P.Pedagio, 0) + "
             "IFNULL(P.Balsa, 0) + IFNULL(C.IntermediacaoValor, 0) + IFNULL(C.TaxaServicoValor, 0) AS Total, "
             "CONCAT(IFNULL(P.Viagem, ''), 'T', IFNULL(TIME_FORMAT(P.HorPart, '%H:%i:%s'), '00:00:00'), 'Z') AS Data, "
             "P.NomePass, P.NumDoc, P.OrgExp "
             "FROM (SELECT MSGPA50_Id, 1 AS Origem, Id FROM VendaItemBPe WHERE Venda_Id = :Venda "
             "      UNION ALL SELECT MSGPA50_Id, 2, Id FROM VendaItemECF WHERE Venda_Id = :Venda "
             "      UNION ALL SELECT MSGPA50_Id, 3, Id FROM VendaItem WHERE Venda_Id = :Venda) I "
             "JOIN DaROD.MSGPA50 P ON P.Id = I.MSGPA50_Id "
             "LEFT JOIN DaROD.MSGPA50Complemento C ON C.MSGPA50_Id = P.Id "
             "LEFT JOIN Seccionamento O ON O.Codigo = P.CodOrig "
             "LEFT JOIN Seccionamento D ON D.Codigo = P.CodDes "
             "ORDER BY I.Origem, I.Id");
    q.ParamByName("Venda").SetAsInteger(Venda_Id);
    q.Open();
    auto texto = [&](const char* c) { return q.FieldByName(c).IsNull() ? std::string() : q.FieldByName(c).AsString(); };
    std::vector<antifraude::TViagem> r;
    for (; !q.Eof(); q.Next())
        r.push_back({texto("Origem"), texto("Destino"), q.FieldByName("Total").AsCurrency(), texto("Data"),
                     texto("NomePass"), texto("NumDoc"), texto("OrgExp")});
    return r;
}

// Keeps the ASCII digits alone, so punctuation in a document number never reaches the e-mail
// address built from it.
std::string SoDigitos(const std::string& s) {
    std::string d;
    for (char c : s)
        if (c >= '0' && c <= '9') d += c;
    return d;
}

}  // namespace

// Gathers settings and trips, posts them, then stores the answer and leaves the new row's id in
// Transacao_Id. The ownership check comes first, so a sale that fails it is neither sent to the
// service nor given a row.
bool TSMPagamento::EnviarAnaliseAntiFraude(TAnaliseAntiFraude& a) {
    try {
        // The analysis is recorded on the sale and read back as its approval.
        VerificarVendaDoPrincipal(*ContextoDe(*this).ConexaoMysqlGravacao(), a.Venda_Id);
        const TParametro parametros;
        const std::string url = parametros.AsString("AntifraudeTelevendaURL");
        // Environment 2 takes its credential as configured; any other value takes the production
        // one with "vrk-" in front. Only the chosen setting is read, so a server needs just the
        // one for its environment.
        const std::string credencial = parametros.AsInteger("BPeTipoAmbiente") == 2
                                           ? Configuracao("CredencialHomologacao")
                                           : "vrk-" + Configuracao("CredencialProducao");
        // Without an e-mail, one is made from the CPF: 123.456.789-09 becomes 12345678909 at the
        // configured domain. DominioEmail is read only in this case, so its absence does not
        // matter when the client gives an address.
        const std::string email =
            a.eMail.empty() ? SoDigitos(a.CPF) + "@" + Configuracao("DominioEmail") : a.eMail;
        const std::vector<antifraude::TViagem> viagens = Viagens(ContextoDe(*this), a.Venda_Id);
        // Stops before the request: a sale without tickets is neither posted nor recorded.
        if (viagens.empty()) throw platform::Exception("Não foi encontrada passagens para análise de crédito");

        platform::net::HttpClient cliente;
        cliente.ConnectTimeoutMs = 60000;
        cliente.TimeoutMs = 60000;
        // The credential goes to the service's own host only.
        cliente.RedirectsSameHostOnly = true;
        const platform::net::HttpResponse resposta =
            cliente.Post(url, antifraude::Corpo(a, email, viagens, platform::DateOf(platform::Now())),
                         {{"Authorization", "BRVN vrk:" + credencial}}, "application/json; charset=utf-8");
        // An HTTP failure raises nothing here. Its status is logged, resultado keeps its initial
        // values, and the row below is still written with them.
        antifraude::TResultado resultado;
        if (!resposta.Ok())
            ContextoDe(*this).LogTXT(std::to_string(resposta.StatusCode) + " " + resposta.StatusText,
                                    "log/AntiFraude.txt");
        else
            resultado = antifraude::LerResposta(resposta.Body);

        platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
        // The post is already finished, so running this block again repeats only the insert and
        // never a second analysis. The id is read on the same connection right after the insert,
        // before another statement can change it.
        a.Transacao_Id = platform::RetryTransaction(c, "análise anti fraude", [&](platform::Connection& c) {
            platform::Query q(&c);
            q.SetSQL("INSERT INTO VendaTransacaoAntiFraude (Venda_Id, eStatus, eMensagem, CartaoNumero) VALUES "
                     "(:Venda, :Status, :Mensagem, :Cartao)");
            q.ParamByName("Venda").SetAsInteger(a.Venda_Id);
            q.ParamByName("Status").SetAsString(platform::UpperCase(resultado.Status));
            // Limits the service's text to 500, so a long recommendation is cut rather than passed
            // whole to the insert.
            q.ParamByName("Mensagem").SetAsString(platform::CharSubstr(resultado.Recomendacao, 0, 500));
            q.ParamByName("Cartao").SetAsString(antifraude::CartaoMascarado(a.NumeroCartao));
            q.ExecSQL();
            return int32_t(c.LastInsertId());
        });
        // Compares the status as the service spelled it, in lower case, not the upper-case form
        // stored in the row.
        return resultado.Status == "aprovado";
    } catch (const std::exception& e) {
        // Every failure above, the ownership check included, leaves through this call with the
        // prefix added. It has to throw, as no return value follows it.
        vendastransacao::RelancarComContexto(e, "Erro ao analisar anti fraude: ");
    }
}

// Tells whether some analysis of the sale holds one of the four listed statuses. Just the
// existence of a row counts, so the order and the selected Id do not affect the answer.
bool TSMPagamento::ConsultarAnaliseAntiFraude(int32_t iVenda_Id) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    q.SetSQL("SELECT Id FROM VendaTransacaoAntiFraude WHERE Venda_Id = :Venda AND eStatus IN ('APR', 'PAV', 'ERR', "
             "'APQ') ORDER BY Id DESC LIMIT 1");
    q.ParamByName("Venda").SetAsInteger(iVenda_Id);
    q.Open();
    return !q.Eof();
}

std::string TSMPagamento::BuscarCVVDigitado(const std::string& URL, const std::string& Usuario,
                                            const std::string& Senha, const std::string& Ramal,
                                            const std::string& TipoChamada) {
    // The address comes from the client: only a listed telephony service gets the
    // operator's password.
    const TParametro parametros;
    // This test must stay ahead of the request, whose body carries the user and password. A
    // refused address ends the call before any connection is made.
    if (!antifraude::EnderecoPermitido(URL, parametros.AsString("TelefoniaCVVURLs")))
        throw platform::Exception("Endereço do serviço de telefonia não permitido.");
    platform::net::HttpClient cliente;
    cliente.ConnectTimeoutMs = 60000;
    cliente.TimeoutMs = 60000;
    // The list was checked against the original address only; this keeps a redirect from taking
    // the form to another host.
    cliente.RedirectsSameHostOnly = true;
    platform::net::HttpRequest r;
    r.Method = platform::net::HttpMethod::Post;
    // The slash is added here, so URL is expected without one at its end.
    r.Url = URL + "/" + "crmlistcallsclient";
    r.Headers.push_back({"Accept", "application/json; charset=utf-8"});
    r.ContentType = "application/x-www-form-urlencoded";
    r.Body = antifraude::FormularioCVV(Usuario, Senha, Ramal, TipoChamada);
    const platform::net::HttpResponse resposta = cliente.Send(std::move(r));
    // The message holds the status code and text alone, keeping the submitted password and the
    // reply's body out of it.
    if (!resposta.Ok())
        throw platform::Exception("Erro ao consultar informação do CVV: " + std::to_string(resposta.StatusCode) + " " +
                                  resposta.StatusText);
    return antifraude::LerCVV(resposta.Body);
}
