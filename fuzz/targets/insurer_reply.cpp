// The outside insurer's replies to a passenger's registration, as the insurance recorder
// reads them: the accepted reply (LerRespostaSeguradora) and the refusal body, which is
// also the published ProcessarJsonErro (TextoErroSeguradora).
// Must never: crash, hang, take a ticket or policy link from a reply without a "data" list
// whose first entry is an object, or give a refusal text other than the unknown-error text
// or the validation heading.
// Checked: both, against a second reading of the reply.
#include <string>

#include <boost/json.hpp>

#include "../support/FuzzTarget.h"
#include "sales/insurance/uRespostaSeguradora.h"

VELUMAR_FUZZ_TARGET(insurer_reply) {
    const std::string_view corpo = velumar::fuzz::AsText(data, size);
    const TRespostaSeguradora r = LerRespostaSeguradora(corpo);
    if (!r.Lida) {
        FUZZ_CHECK(r.Bilhete.empty() && r.LinkPDF.empty(), "ticket or link taken from a reply without \"data\"");
    } else {
        boost::system::error_code ec;
        const auto v = boost::json::parse(corpo, ec);
        const boost::json::value* dados = !ec && v.is_object() ? v.as_object().if_contains("data") : nullptr;
        FUZZ_CHECK(dados && dados->is_array() && !dados->as_array().empty() && dados->as_array()[0].is_object(),
                   "reply read without a \"data\" list of objects");
    }
    const std::string texto = TextoErroSeguradora(corpo);
    const std::string cab = "🚫 **ERRO DE VALIDAÇÃO:**\r\n";
    FUZZ_CHECK(texto == "Ocorreu um erro desconhecido na validação dos dados." ||
                   (texto.compare(0, cab.size(), cab) == 0 && texto.size() > cab.size()),
               "refusal text of another shape");
    return 0;
}
