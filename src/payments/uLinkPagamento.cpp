// uLinkPagamento: see the header.
#include "payments/uLinkPagamento.h"

#include <cctype>

#include <boost/json.hpp>

#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"

namespace linkpagamento {

namespace json = boost::json;

// Obtains a card payment link from a web service and reads the answer. Solicitar is the whole
// path: Enviar posts the JSON that Corpo builds, and LerResposta turns the reply into a TLink, an
// empty result or an exception. LerToken has to fill the request's header name and value
// beforehand, because Enviar sends them as they stand. Corpo writes the JSON as text, with helpers
// for quoting, amounts and the list of instalments offered. Nothing is kept between calls, and
// reply dates that cannot be read become empty instead of failing the request.
std::string Parcelamento(platform::Currency total, int32_t valorParcelaMinima, int32_t qtdParcelaMaxima,
                         int32_t primeira) {
    int64_t n = 1;
    // A minimum of 0 would divide by zero: one instalment, as for a small amount.
    if (valorParcelaMinima > 0) {
        // Both sides carry the currency scale, so this is a whole division that drops the
        // remainder: 100.00 with a minimum of 30 gives 3 instalments.
        n = total.Raw() / (int64_t(valorParcelaMinima) * platform::Currency::Scale);
        if (n > qtdParcelaMaxima) n = qtdParcelaMaxima;
        // This comes after the cap so that it catches both a total below the minimum, where the
        // division gives 0, and a maximum of 0.
        if (n <= 0) n = 1;
    }
    std::string s = "[";
    // With n at 3, a primeira of 1 gives "[1, 2, 3]" and 2 gives "[2, 3]". A primeira above n
    // gives an empty list, "[]".
    for (int64_t i = primeira; i <= n; ++i) s += (i > primeira ? ", " : "") + std::to_string(i);
    return s + "]";
}

namespace {

// Two decimals, a point, no thousands separator, whatever the process's settings.
std::string Valor(platform::Currency v) {
    // The raw value has four decimals, so dividing by 100 leaves cents, and the remainder decides
    // the rounding, halves away from zero. Raw 123456 is 1234 cents with 56 left, so 1235 and
    // "12.35". C++ division truncates toward zero and the remainder takes the sign of the value,
    // hence the separate negative test.
    int64_t centavos = v.Raw() / 100;
    const int64_t resto = v.Raw() % 100;
    if (resto >= 50) ++centavos;
    else if (resto <= -50) --centavos;
    // The sign is read after rounding, so a tiny negative amount that rounds to nothing is written
    // "0.00" and not "-0.00".
    const bool negativo = centavos < 0;
    if (negativo) centavos = -centavos;
    std::string c = std::to_string(centavos % 100);
    // Without the padding, 12.05 would come out as "12.5".
    if (c.size() < 2) c = "0" + c;
    return (negativo ? "-" : "") + std::to_string(centavos / 100) + "." + c;
}

// Serializing a string value adds the quotes and escapes quotes, backslashes and control
// characters, so the text can be joined into hand-built JSON without breaking it.
std::string TextoJsonLink(const std::string& s) { return json::serialize(json::value(json::string_view(s))); }

}  // namespace

std::string Corpo(const TPedido& p) {
    // The amount is joined in as text to keep the exact two decimals that Valor wrote. The
    // validity gets an "m" suffix, so "30" is sent as "30m". The outer object stays open here so
    // that the optional part can follow; the last line closes it.
    std::string s = "{\"geral\":{\"token_validade\":" + TextoJsonLink(p.TempoExpiracao + "m") +
                    ",\"tipo_alp\":" + TextoJsonLink(p.TipoAlp) +
                    ",\"parcelamento\":" + Parcelamento(p.Total, p.ValorParcelaMinima, p.QtdParcelaMaxima, p.PrimeiraParcela) +
                    "},\"pessoa\":{\"id\":" + std::to_string(p.Pessoa_Id) + "},\"cartao\":{\"valor\":" +
                    Valor(p.Total) + ",\"parcelas\":1}";
    // The member brings its own leading comma, so without a substitution the JSON is still well
    // formed.
    if (p.Substituicao)
        s += ",\"substituicao\":{\"id_substituida\":" + std::to_string(p.Substituicao->Passagem_Id) +
             ",\"tem_multa\":" + (p.Substituicao->TemMulta ? "true" : "false") + "}";
    return s + "}";
}

void LerToken(const std::string& parametro, TPedido& pedido) {
    // Only the first bar separates: "Nome|a|b" gives the header "Nome" and the value "a|b". The
    // name is trimmed, while the value is kept exactly as configured, blanks included.
    const size_t barra = parametro.find('|');
    pedido.TokenCabecalho = barra == std::string::npos ? std::string() : platform::Trim(parametro.substr(0, barra));
    pedido.TokenValor = barra == std::string::npos ? std::string() : parametro.substr(barra + 1);
    // A missing bar and an empty half end in the same error. Both fields of the order have been
    // overwritten by then.
    if (pedido.TokenCabecalho.empty() || pedido.TokenValor.empty())
        throw platform::Exception("Parametro TokenLinkPagamentoVelumarPDV não informado!");
}

// Reads a date, then an optional time, then an optional UTC offset, moving i along the text. A
// text that breaks this form gives an empty result, not an exception; one without an offset is
// taken as UTC already.
std::optional<platform::TDateTime> DataHoraIsoUtc(std::string_view t) {
    size_t i = 0;
    // Takes exactly the given count of digits and moves i only when all of them are there. On
    // failure out may already hold a partial value, so callers must not use it.
    auto numero = [&](size_t digitos, int& out) {
        if (i + digitos > t.size()) return false;
        out = 0;
        for (size_t k = 0; k < digitos; ++k) {
            const char c = t[i + k];
            if (c < '0' || c > '9') return false;
            out = out * 10 + (c - '0');
        }
        i += digitos;
        return true;
    };
    // Moves past the character only when it matches, which lets the same helper test required and
    // optional signs.
    auto sinal = [&](char c) {
        if (i < t.size() && t[i] == c) {
            ++i;
            return true;
        }
        return false;
    };
    int a, m, d, h = 0, n = 0, s = 0;
    // The short-circuit order is the reading order: each test starts where the one before it
    // stopped.
    if (!numero(4, a) || !sinal('-') || !numero(2, m) || !sinal('-') || !numero(2, d)) return std::nullopt;
    if (i < t.size() && (t[i] == 'T' || t[i] == ' ')) {
        ++i;
        if (!numero(2, h) || !sinal(':') || !numero(2, n)) return std::nullopt;
        // Seconds may be left out, but a colon after the minutes commits the text to two more
        // digits.
        if (sinal(':') && !numero(2, s)) return std::nullopt;
        // A fraction of a second is skipped, not rounded: 10:00:05.789 reads as 10:00:05.
        if (sinal('.') || sinal(','))
            while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    }
    int64_t deslocamento = 0;  // minutes east of UTC
    // The empty branch is intended: the test itself consumes the letter, and the offset stays 0.
    if (sinal('Z') || sinal('z')) {
    } else if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        const bool menos = t[i] == '-';
        ++i;
        int oh, om = 0;
        if (!numero(2, oh)) return std::nullopt;
        // The colon is optional, so -03:00, -0300 and -03 all give -180 minutes.
        sinal(':');
        if (i < t.size() && !numero(2, om)) return std::nullopt;
        if (oh > 23 || om > 59) return std::nullopt;
        // The sign covers hours and minutes together: -03:30 is -210, not -150.
        deslocamento = (menos ? -1 : 1) * (oh * 60 + om);
    }
    // Anything left over makes the whole text invalid, so a readable start followed by other
    // characters is not taken as a date.
    if (i != t.size()) return std::nullopt;
    platform::TDateTime data, hora;
    // The digits have been checked only for their count so far; a month 13 or an hour 25 is
    // refused here.
    if (!platform::TryEncodeDate(a, m, d, data) || !platform::TryEncodeTime(h, n, s, 0, hora)) return std::nullopt;
    // The offset is subtracted to reach UTC: 10:00-03:00 has -180, so 180 minutes are added,
    // giving 13:00. Working on date and time together lets 23:30-03:00 move on to 02:30 of the
    // next day.
    return platform::IncMinute(platform::TDateTime(data.Value + hora.Value), -deslocamento);
}

namespace {

// An absent member and a null one both give an empty text. A string comes back without its quotes,
// and another kind as its JSON text, so a code sent as the number 42 still reads as "42".
std::string TextoMembro(const json::object& o, const char* nome) {
    auto it = o.find(nome);
    if (it == o.end() || it->value().is_null()) return {};
    if (it->value().is_string()) return std::string(it->value().as_string());
    return json::serialize(it->value());
}

}  // namespace

std::optional<TLink> LerResposta(int status, const std::string& statusTexto, const std::string& corpo) {
    if (status < 200 || status > 204) {
        std::string mensagem;
        // The error-code form of parse keeps a reply that is not JSON, such as an HTML error page,
        // from throwing; the status line is then used as the message.
        boost::system::error_code ec;
        const json::value v = json::parse(corpo, ec);
        if (!ec && v.is_object()) {
            mensagem = TextoMembro(v.as_object(), "mensagem");
            std::string linhas;
            // The service's semicolons become line breaks, so "a;b" is shown on two lines.
            for (char c : mensagem) linhas += c == ';' ? std::string("\r\n") : std::string(1, c);
            mensagem = linhas;
        }
        // Used when the body gave no message, for example "404 - Not Found".
        if (mensagem.empty()) mensagem = std::to_string(status) + " - " + statusTexto;
        throw platform::Exception("Falha ao gerar link de pagamento!\r\n" + mensagem);
    }
    boost::system::error_code ec;
    const json::value v = json::parse(corpo, ec);
    // A success status is not enough: an empty or unreadable body is an error here, unlike in the
    // failure branch above.
    if (ec || !v.is_object()) throw platform::Exception("Resposta inválida do serviço de link de pagamento.");
    const json::object& raiz = v.as_object();
    auto it = raiz.find("retorno");
    // A valid object without a "retorno" object gives an empty result instead of an exception, and
    // the caller has to handle that case apart.
    if (it == raiz.end() || !it->value().is_object()) return std::nullopt;
    const json::object& r = it->value().as_object();
    TLink l;
    l.LinkCurto = TextoMembro(r, "link_pagamento_curto");
    l.Link = TextoMembro(r, "link_pagamento");
    // A missing date arrives as an empty text, fails at the first digit and leaves the field
    // empty, while the link itself is still returned.
    l.CriadoEm = DataHoraIsoUtc(TextoMembro(r, "criado_em"));
    l.ExpiraEm = DataHoraIsoUtc(TextoMembro(r, "expira_em"));
    l.CodigoEstabelecimento = TextoMembro(r, "codigo_estabelecimento");
    return l;
}

platform::net::HttpResponse Enviar(const TPedido& p) {
    platform::net::HttpClient cliente;
    cliente.ConnectTimeoutMs = 60000;
    cliente.TimeoutMs = 60000;
    cliente.FollowRedirects = true;
    // The token header goes to the service's own host only.
    cliente.RedirectsSameHostOnly = true;
    platform::net::HttpRequest r;
    r.Method = platform::net::HttpMethod::Post;
    // The slash is added here, so UrlBase is expected without one at its end.
    r.Url = p.UrlBase + "/" + "vrk/pagamento/link" + "/" + std::to_string(p.Id);
    r.Headers.push_back({p.TokenCabecalho, p.TokenValor});
    const std::string charset = p.Charset.empty() ? std::string() : "; charset=" + p.Charset;
    r.Headers.push_back({"Accept", p.Charset.empty() ? std::string("*/*") : "application/json" + charset});
    r.ContentType = "application/json" + charset;
    r.Body = Corpo(p);
    // The status is not examined here; LerResposta decides what counts as a failure.
    return cliente.Send(std::move(r));
}

std::optional<TLink> Solicitar(const TPedido& p) {
    platform::net::HttpResponse resposta;
    // Only the sending is inside the try, so the messages raised by LerResposta reach the user
    // without the "Request Error" prefix.
    try {
        resposta = Enviar(p);
    } catch (const platform::net::HttpError& e) {
        throw platform::Exception("Request Error " + platform::MessageOf(e));
    }
    return LerResposta(resposta.StatusCode, resposta.StatusText, resposta.Body);
}

}  // namespace linkpagamento
