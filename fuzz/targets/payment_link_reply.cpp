// The payment-link service's reply (linkpagamento::LerResposta), as the payments module
// reads it after its request; the first byte picks the HTTP status (200 to 204 or an error).
// Must never: crash, or answer a link for an error status.
// Checked: an error status always raises; a link's dates are real dates.
#include <cmath>

#include "../support/FuzzTarget.h"
#include "payments/uLinkPagamento.h"
#include "platform/core/Exception.h"

VELUMAR_FUZZ_TARGET(payment_link_reply) {
    if (size == 0) return 0;
    const int status = data[0] < 128 ? 200 + data[0] % 5 : 400 + data[0] % 120;
    const std::string corpo(velumar::fuzz::AsText(data + 1, size - 1));
    try {
        const auto link = linkpagamento::LerResposta(status, "Status", corpo);
        FUZZ_CHECK(status <= 204, "an error status answered a link");
        if (link && link->CriadoEm) FUZZ_CHECK(std::isfinite(link->CriadoEm->Value), "a date that is not one");
        if (link && link->ExpiraEm) FUZZ_CHECK(std::isfinite(link->ExpiraEm->Value), "a date that is not one");
    } catch (const platform::Exception&) {
        // the parser's own refusal
    }
    return 0;
}
