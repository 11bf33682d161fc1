// uSMPrecificacaoZozidIdoz: the request to the outside dynamic-pricing service and the
// reading of its reply (see uSMPrecificacaoZozidIdoz.h).
#include "pricing/uSMPrecificacaoZozidIdoz.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "host/uLogArquivo.h"
#include "host/uParametro.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"
#include "platform/net/HttpClient.h"
#include "platform/db/ReadMemo.h"
#include "pricing/uRespostaZozidIdoz.h"

// The argument is taken by reference and the method returns nothing: the same object supplies the
// request's values and is handed to the reader of the reply.
void TSMPrecificacaoZozidIdoz::Publish(platform::rpc::MethodTable<TSMPrecificacaoZozidIdoz>& t) {
    t.Publish("BuscarRegraPrecificacaoZozidIdoz", &TSMPrecificacaoZozidIdoz::BuscarRegraPrecificacaoZozidIdoz,
              {"ConsPrecificacao"}).Reads();
}

namespace {

using platform::Currency;

constexpr const char* kFalha = "RD: Falha ao carregar tarifa.";

// Two decimals, a point, no thousands separator (1234.5 -> "1234.50").
std::string Decimal(Currency v) {
    // Rounding is done before printing, so half cents follow RoundDecimals and not the rounding of
    // the print format.
    const long double r = RoundDecimals(static_cast<long double>(v.ToDouble()), 2);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2Lf", r);
    return buf;
}

// Without a running server nothing is written; the callers raise their exception either way, so a
// failure is not lost with the log line.
void LogTransporte(const std::string& texto) {
    platform::ProbeBarrier();
    if (VelumarServidor) VelumarServidor->LogTXT(texto, "log/PrecificacaoZozidIdoz.txt");
}

}  // namespace

// Finds the line's code, builds the address, sends one GET and passes the body to the reply
// reader. Transport failures and bad statuses leave their detail in the log and raise the one
// message kFalha, before c is touched.
void TSMPrecificacaoZozidIdoz::BuscarRegraPrecificacaoZozidIdoz(TConsPrecificacaoV2& c) {
    // Read before the request, so a failure to read this parameter stops the call before anything
    // is sent outside.
    const int32_t logPrecos = TParametro().AsInteger("HabilitaLogErrorFormatacao");

    std::string linha;
    {
        // The inner block destroys the query before the request goes out, so no result stays open
        // while the outside service is awaited.
        platform::Query q;
        // A connection given to the object wins; otherwise the server's write connection is used,
        // and with neither the call stops here.
        if (FConexao) q.SetConnection(FConexao);
        else if (VelumarServidor) q.SetConnection(VelumarServidor->ConexaoMysqlGravacao());
        else throw platform::Exception("Servidor de aplicação não iniciado.");
        q.SetSQL("SELECT Codigo FROM Linha WHERE Id = :Id ");
        q.ParamByName("Id").SetAsInteger(c.Linha_Id);
        q.Open();
        // An unknown line or a NULL code is not an error: linha stays empty and the request goes
        // out with an empty "line" value.
        if (!q.IsEmpty() && !q.Fields(0).IsNull()) linha = q.Fields(0).AsString();
    }

    // Every value is percent-encoded: a station or line code can never add a key.
    using platform::net::UrlEncode;
    // In this mask nn stands for minutes, since mm is the month, and the quoted T and Z are copied
    // as they are: 14:07:09 ends the text as "T14:07:09Z".
    const char* kData = "yyyy-mm-dd'T'hh:nn:ss'Z'";
    const std::string consulta = "?travelAt=" + UrlEncode(platform::FormatDateTime(kData, c.ViagemData)) +
                                 "&saleAt=" + UrlEncode(platform::FormatDateTime(kData, c.VendaData)) +
                                 "&origin=" + UrlEncode(c.Embarque_Codigo) +
                                 "&destination=" + UrlEncode(c.Desembarque_Codigo) + "&occupation=5" +
                                 "&line=" + UrlEncode(linha) + "&baseTicketPrice=" + UrlEncode(Decimal(c.TarifaBase));
    // The configured address is joined directly to "suggested_price/", so the parameter must end
    // with its own slash.
    const std::string url = TParametro().AsString("PrecificacaoZozidIdozURL") + "suggested_price/" + consulta;

    platform::net::HttpRequest req;
    req.Method = platform::net::HttpMethod::Get;
    req.Url = url;
    req.Headers = {{"Content-Type", "application/json; charset=utf-8"}};
    req.ConnectTimeoutMs = ConnectTimeoutMs;
    req.TimeoutMs = TimeoutMs;
    req.FollowRedirects = true;
    platform::net::HttpResponse resp;
    platform::ProbeBarrier();  // an outside call is made once, by the row itself
    try {
        resp = platform::net::Send(req);
    } catch (const platform::net::HttpError& e) {
        // The kind of failure changes only the log text; every branch leaves the switch and
        // reaches the same throw below.
        switch (e.Kind()) {
            case platform::net::HttpErrorKind::Timeout: LogTransporte("Timeout trying to connect"); break;
            // The client reports no system error number; 0 stands in for it.
            case platform::net::HttpErrorKind::Connect: LogTransporte("Socket Error: 0 " + e.Message()); break;
            default: LogTransporte("Error: [" + e.ClassName() + "] " + e.Message()); break;
        }
        throw platform::Exception(kFalha);
    } catch (const platform::Exception& e) {
        // Reached by platform exceptions that the handler above did not take; the caller sees the
        // same message for both.
        LogTransporte("Error: [" + e.ClassName() + "] " + e.Message());
        throw platform::Exception(kFalha);
    }
    // A reply with an error status arrives as a normal response, so it is tested here, and its
    // body is not parsed.
    if (!resp.Ok()) {
        LogTransporte("HTTP Error: " + std::to_string(resp.StatusCode) + " " + resp.StatusText);
        throw platform::Exception(kFalha);
    }

    // This stands outside the try, so an error raised while reading the reply reaches the caller
    // unchanged, not as kFalha.
    LerRespostaZozidIdoz(resp.Body, c);

    // Placed after the reply is read, so the prices logged are those c holds then. Any parameter
    // value other than 1 turns the log off.
    if (logPrecos == 1) {
        // The eight lines in one write under the file's lock.
        const platform::TDateTime agora = platform::Now();
        const std::string quando =
            platform::FormatDateTime("dd/mm/yyyy", agora) + " às " + platform::FormatDateTime("hh:nn:ss", agora);
        std::string texto;
        // k.preco is a pointer to a member, and c.*(k.preco) picks that category's price out of c.
        // The list of categories alone decides which lines are written and in what order.
        for (const TCategoriaZozidIdoz& k : CategoriasZozidIdoz())
            texto += quando + " = " + k.rotulo + FormatMoney(static_cast<long double>((c.*(k.preco)).ToDouble())) + "\n";
        logarquivo::Gravar(ExeFolder() + "error_zozididoz.log", texto);
    }
}
