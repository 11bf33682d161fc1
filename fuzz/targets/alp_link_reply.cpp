// The payment-link service's reply (LerRespostaLinkPagamento), as the ALP module reads it
// after asking for a link.
// Must never: crash, hang, give a link for a reply without a "retorno" object, or give an
// establishment code longer than its 50-character column.
// Checked: a link comes from a JSON object whose "retorno" is an object; the code fits.
#include <boost/json.hpp>

#include "../support/FuzzTarget.h"
#include "alp/uRespostaLinkPagamento.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"

VELUMAR_FUZZ_TARGET(alp_link_reply) {
    const std::string_view corpo = velumar::fuzz::AsText(data, size);
    alp::TRespostaLinkPagamento r;
    try {
        r = alp::LerRespostaLinkPagamento(corpo);
    } catch (const platform::Exception&) {
        return 0;
    }
    FUZZ_CHECK(platform::CharSubstr(r.CodigoEstabelecimento, 0, 50) == r.CodigoEstabelecimento,
               "an establishment code over 50 characters");
    if (r.TemLink) {
        boost::system::error_code ec;
        const auto v = boost::json::parse(corpo, ec);
        FUZZ_CHECK(!ec && v.is_object() && v.as_object().contains("retorno") &&
                       v.as_object().at("retorno").is_object(),
                   "a link given for a reply without a \"retorno\" object");
    } else {
        FUZZ_CHECK(r.LinkCurto.empty() && r.Link.empty() && r.DataHoraCriacao.IsNull() &&
                       r.DataHoraExpiracao.IsNull() && r.CodigoEstabelecimento.empty(),
                   "link members given without a link");
    }
    return 0;
}
