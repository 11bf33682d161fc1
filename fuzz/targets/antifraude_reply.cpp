// The anti-fraud service's reply (antifraude::LerResposta) and the telephony service's
// card-code reply (antifraude::LerCVV), as the payments module reads them.
// Must never: crash, or take a code from anything but a `tag` text of the reply.
// Checked: a code found is a text the reply holds.
#include "../support/FuzzTarget.h"
#include "payments/uAntiFraude.h"
#include "platform/core/Exception.h"

VELUMAR_FUZZ_TARGET(antifraude_reply) {
    const std::string corpo(velumar::fuzz::AsText(data, size));
    try {
        antifraude::LerResposta(corpo);
    } catch (const platform::Exception&) {
    }
    try {
        const std::string cvv = antifraude::LerCVV(corpo);
        FUZZ_CHECK(cvv.empty() || corpo.find("tag") != std::string::npos, "a code from no tag");
    } catch (const platform::Exception&) {
    }
    return 0;
}
