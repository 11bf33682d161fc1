// The dynamic-pricing service's reply (LerRespostaZozidIdoz), as the pricing module reads it.
// Must never: crash, or set a negative price or a price the reply did not name.
// Checked: after a reply is read, every category price is zero or above.
#include "../support/FuzzTarget.h"
#include "platform/core/Exception.h"
#include "pricing/uRespostaZozidIdoz.h"

VELUMAR_FUZZ_TARGET(pricing_reply) {
    TConsPrecificacaoV2 c;
    try {
        LerRespostaZozidIdoz(velumar::fuzz::AsText(data, size), c);
    } catch (const platform::Exception&) {
        return 0;
    }
    for (const auto& k : CategoriasZozidIdoz())
        FUZZ_CHECK(!(c.*(k.preco) < platform::Currency()), "a negative price was set");
    return 0;
}
