// The web platform's payment-status reply (LerStatusPagamentoWeb), as the pending-payment
// module reads it before it confirms a web sale.
// Must never: crash, hang, or approve a reply whose last status is not "Aprovado" or
// "Confirmado" in the third member of a "statuses" entry.
// Checked: an approval against a second reading of the reply.
#include <boost/json.hpp>

#include "../support/FuzzTarget.h"
#include "platform/core/Text.h"
#include "sales/settlement/uRespostaStatusPagamento.h"

VELUMAR_FUZZ_TARGET(payment_status_reply) {
    const std::string_view corpo = velumar::fuzz::AsText(data, size);
    const TStatusPagamentoWeb r = LerStatusPagamentoWeb(corpo);
    if (!r.Aprovado) return 0;
    FUZZ_CHECK(r.Falha.empty(), "approved a reply it found of the wrong shape");
    boost::system::error_code ec;
    const auto v = boost::json::parse(corpo, ec);
    const boost::json::value* s = !ec && v.is_object() ? v.as_object().if_contains("statuses") : nullptr;
    FUZZ_CHECK(s && s->is_array() && !s->as_array().empty(), "approved without a \"statuses\" list");
    const boost::json::value& ultimo = s->as_array().back();
    FUZZ_CHECK(ultimo.is_object() && ultimo.as_object().size() >= 3, "approved an entry of fewer than three members");
    const boost::json::value& terceiro = (ultimo.as_object().begin() + 2)->value();
    FUZZ_CHECK(terceiro.is_string() && (platform::SameText(terceiro.as_string(), "Aprovado") ||
                                        platform::SameText(terceiro.as_string(), "Confirmado")),
               "approved another status");
    return 0;
}
