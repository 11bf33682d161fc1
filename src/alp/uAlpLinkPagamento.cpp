// uAlpLinkPagamento: the payment-link request (see uAlpLinkPagamento.h).
#include "alp/uAlpLinkPagamento.h"

#include <boost/json/serialize.hpp>
#include <boost/json/string.hpp>

#include "platform/core/Convert.h"
#include "platform/core/Text.h"

namespace alp {

namespace {

// The serializer adds the surrounding quotes, so callers concatenate the result as a complete JSON
// value and add none.
std::string Texto(const std::string& s) { return boost::json::serialize(boost::json::string(s)); }

// The total as the service reads it: two decimals, "." as the separator.
std::string Numero(platform::Currency v) {
    // Raw() counts ten-thousandths. Moving it by 50 away from zero before the truncating division
    // rounds halves outward: 123450 gives 1235, written 12.35, and -50 gives -1, written -0.01.
    const int64_t centavos = (v.Raw() >= 0 ? v.Raw() + 50 : v.Raw() - 50) / 100;
    const int64_t abs = centavos < 0 ? -centavos : centavos;
    std::string s = std::to_string(abs / 100) + "." + (abs % 100 < 10 ? "0" : "") + std::to_string(abs % 100);
    // The sign comes from the rounded cents, so a raw value of -49 is written 0.00 and not -0.00.
    return centavos < 0 ? "-" + s : s;
}

}  // namespace

std::string Parcelamento(platform::Currency total, int32_t valorParcelaMinima, int32_t qtdParcelaMaxima) {
    if (valorParcelaMinima <= 0) return "[1]";
    // Widened before multiplying, because the minimum is in whole currency units and its scaled
    // value can exceed 32 bits. A total of 170 with a minimum of 50 gives 3, written [1, 2, 3]; a
    // maximum of 2 cuts that to [1, 2].
    int64_t n = total.Raw() / (int64_t(valorParcelaMinima) * platform::Currency::Scale);
    if (n > qtdParcelaMaxima) n = qtdParcelaMaxima;
    if (n <= 1) return "[1]";
    std::string s = "[";
    for (int64_t i = 1; i <= n; ++i) s += (i > 1 ? ", " : "") + std::to_string(i);
    return s + "]";
}

std::string CorpoLinkPagamento(const TPedidoLinkPagamento& p) {
    return "{\"geral\":{\"token_validade\":" + Texto(p.TempoExpiracao + "m") + ",\"tipo_alp\":" + Texto(p.TipoAlp) +
           ",\"parcelamento\":" + Parcelamento(p.Total, p.ValorParcelaMinima, p.QtdParcelaMaxima) +
           "},\"pessoa\":{\"id\":" + std::to_string(p.Pessoa_Id) + "},\"cartao\":{\"valor\":" + Numero(p.Total) +
           ",\"parcelas\":1}}";
}

platform::net::HttpResponse EnviarLinkPagamento(const TPedidoLinkPagamento& p) {
    platform::net::HttpClient cliente;
    cliente.ConnectTimeoutMs = 60000;
    cliente.TimeoutMs = 60000;
    cliente.FollowRedirects = true;
    // The token header goes to the service's own host only.
    cliente.RedirectsSameHostOnly = true;
    platform::net::HttpRequest r;
    r.Method = platform::net::HttpMethod::Post;
    // UrlBase is expected without a closing slash, since one is added here.
    r.Url = p.UrlBase + "/" + "vrk/pagamento/link" + "/" + std::to_string(p.Alp_Id);
    r.Headers.push_back({p.TokenCabecalho, p.TokenValor});
    r.Headers.push_back({"Accept", "application/json; charset=UTF-8"});
    r.ContentType = "application/json; charset=UTF-8";
    r.Body = CorpoLinkPagamento(p);
    return cliente.Send(std::move(r));
}

}  // namespace alp
