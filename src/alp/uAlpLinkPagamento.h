// uAlpLinkPagamento: the request of a payment link to the outside payment-link service,
// on the platform HTTP client. Kept apart from the ALP module so that the payments
// module can take it over as its link routine: it reads no table and no parameter, the
// caller hands it everything.
//
// The body is written by a JSON writer (texts escaped), its members in the service's
// order; the token travels in its own header and never reaches a log. HTTP error
// statuses are reported by the caller; a request that got no answer raises HttpError.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Currency.h"
#include "platform/net/HttpClient.h"

namespace alp {

struct TPedidoLinkPagamento {
    std::string UrlBase;          // PagamentoPorLinkURL
    std::string TokenCabecalho;   // the custom header's name
    std::string TokenValor;       // its value (a secret)
    int32_t Alp_Id = 0;
    int32_t Pessoa_Id = 0;
    std::string TipoAlp;
    std::string TempoExpiracao;   // minutes, as the parameter holds them
    int32_t ValorParcelaMinima = 0;
    int32_t QtdParcelaMaxima = 0;
    platform::Currency Total;
};

// The installments offered: 1 to Trunc(total / minimum), at most the maximum; "[1]" when
// that is 1 or less or when no positive minimum is configured.
std::string Parcelamento(platform::Currency total, int32_t valorParcelaMinima, int32_t qtdParcelaMaxima);

// The request body.
std::string CorpoLinkPagamento(const TPedidoLinkPagamento& pedido);

// POSTs the body to UrlBase + "/vrk/pagamento/link/" + the ALP id, 60 s time-outs.
platform::net::HttpResponse EnviarLinkPagamento(const TPedidoLinkPagamento& pedido);

}  // namespace alp
