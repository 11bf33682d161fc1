// The electronic-boarding API's status reply (LerStatusEmbarqueEletronico), as the boarding
// module reads it.
// Must never: crash, or answer "up" for a reply whose status is not the text "UP".
// Checked: an "up" answer comes from a JSON object with "status": "UP".
#include <boost/json.hpp>

#include "../support/FuzzTarget.h"
#include "platform/core/Exception.h"
#include "sales/boarding/uRespostaEmbarque.h"

VELUMAR_FUZZ_TARGET(boarding_reply) {
    const std::string_view corpo = velumar::fuzz::AsText(data, size);
    bool up = false;
    try {
        up = LerStatusEmbarqueEletronico(corpo);
    } catch (const platform::Exception&) {
        return 0;
    }
    if (up) {
        boost::system::error_code ec;
        const auto v = boost::json::parse(corpo, ec);
        FUZZ_CHECK(!ec && v.is_object() && v.as_object().contains("status") &&
                       v.as_object().at("status") == boost::json::value("UP"),
                   "\"up\" answered for another reply");
    }
    return 0;
}
