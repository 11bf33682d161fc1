// uLinkPagamento: the request of a card-payment link to the outside payment-link service
// and the reading of its reply, for a sale or (through the ALP module) an ALP. It reads no
// table and no parameter: the caller hands it everything.
//
// The body is written by a JSON writer (texts escaped), its members in the service's
// order; the token travels in its own header, which never reaches a log, and redirects
// are followed on the service's own host only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/net/HttpClient.h"

namespace linkpagamento {

struct TSubstituicao {
    int32_t Passagem_Id = 0;  // the replaced ticket
    bool TemMulta = false;
};

struct TPedido {
    std::string UrlBase;         // PagamentoPorLinkURL
    std::string TokenCabecalho;  // the custom header's name
    std::string TokenValor;      // its value (a secret)
    int32_t Id = 0;              // the sale (or ALP) the link pays, last part of the path
    int32_t Pessoa_Id = 0;
    std::string TipoAlp;         // "agência" for a sale
    std::string TempoExpiracao;  // minutes, as the parameter holds them
    int32_t ValorParcelaMinima = 0;
    int32_t QtdParcelaMaxima = 0;
    // The first instalment number offered: a sale's list starts at 0, an ALP's at 1.
    int32_t PrimeiraParcela = 0;
    // When set, the content type and the accepted reply carry "; charset=" + it (the ALP's
    // request names UTF-8; a sale's sends plain "application/json").
    std::string Charset;
    platform::Currency Total;
    std::optional<TSubstituicao> Substituicao;
};

// The instalments offered, `primeira` to n: n = Trunc(total / minimum), at most the
// maximum, at least 1. A minimum of 0 or less offers one instalment.
std::string Parcelamento(platform::Currency total, int32_t valorParcelaMinima, int32_t qtdParcelaMaxima,
                         int32_t primeira = 0);

// The request body.
std::string Corpo(const TPedido& pedido);

// Splits the token parameter "header|value"; raises "Parametro TokenLinkPagamentoVelumarPDV
// não informado!" when either part is missing.
void LerToken(const std::string& parametro, TPedido& pedido);

struct TLink {
    std::string LinkCurto;
    std::string Link;
    std::optional<platform::TDateTime> CriadoEm;   // UTC
    std::optional<platform::TDateTime> ExpiraEm;   // UTC
    std::string CodigoEstabelecimento;
};

// ISO 8601 date-time ("2026-12-15T10:30:00", fractions, "Z" or "+hh:mm"/"-hhmm") in UTC;
// nullopt when the text is not one.
std::optional<platform::TDateTime> DataHoraIsoUtc(std::string_view texto);

// The service's reply: the link of member `retorno` (nullopt when it is null or empty);
// a status outside 200 to 204 raises "Falha ao gerar link de pagamento!" + CR LF + the
// reply's `mensagem` (each ";" a line) or, without one, the status and its text; a body
// that is not the expected JSON raises platform::Exception.
std::optional<TLink> LerResposta(int status, const std::string& statusTexto, const std::string& corpo);

// POSTs the body to UrlBase + "/vrk/pagamento/link/" + Id (60 s time-outs) and hands back
// the reply as it came, whatever its status; a request that got no answer raises HttpError.
platform::net::HttpResponse Enviar(const TPedido& pedido);

// Enviar, then LerResposta; a request that got no answer raises "Request Error " + the
// transport's reason.
std::optional<TLink> Solicitar(const TPedido& pedido);

}  // namespace linkpagamento
