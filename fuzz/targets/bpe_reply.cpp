// The BP-e service's replies as the BP-e component reads them: a reply object into the
// reply group (LerRespostaBPe) and the certificate list (LerCertificadosBPe). The first
// input byte chooses which.
// Must never: crash, hang, recurse past the parse limit, or name a certificate file with a
// company code longer than 5 characters.
// Checked: every certificate's company code has at most 5 characters; an error path read
// from a reply starts with "erro".
#include <boost/json.hpp>

#include "../support/FuzzTarget.h"
#include "bpe/KaBPe.Resposta.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"

VELUMAR_FUZZ_TARGET(bpe_reply) {
    if (size == 0) return 0;
    const bool lista = data[0] & 1;
    const std::string_view corpo = velumar::fuzz::AsText(data + 1, size - 1);
    try {
        if (lista) {
            for (const TCertificadoBPe& c : LerCertificadosBPe(corpo))
                FUZZ_CHECK(platform::CharLength(c.Empresa) <= 5, "a company code of more than 5 characters");
        } else {
            TKaBPe_Resposta r;
            LerRespostaBPe(corpo, r);
            boost::system::error_code ec;
            const boost::json::value v = boost::json::parse(corpo, ec);
            if (!ec && v.is_object())
                if (const boost::json::value* erro = v.as_object().if_contains("erro")) {
                    const TAPIErro e = LerErroBPe(*erro);
                    FUZZ_CHECK(e.Identificacao.empty() || e.Identificacao.rfind("erro", 0) == 0,
                               "an error path that does not start with erro");
                }
        }
    } catch (const platform::Exception&) {
        // the reader's own refusals: not an object, a value that is not an integer
    }
    return 0;
}
