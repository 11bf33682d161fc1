// uRespostaEmbarque: see uRespostaEmbarque.h.
#include "sales/boarding/uRespostaEmbarque.h"

#include <boost/json.hpp>

#include "platform/core/Exception.h"

bool LerStatusEmbarqueEletronico(std::string_view corpo) {
    if (corpo.empty()) return false;
    // The error_code form reports malformed text through ec instead of throwing, so bad text and a
    // non-object end in the same platform::Exception.
    boost::system::error_code ec;
    const boost::json::value v = boost::json::parse(corpo, ec);
    if (ec || !v.is_object())
        throw platform::Exception("Resposta inválida da API de embarque eletrônico: não é um objeto JSON.");
    const auto* status = v.as_object().if_contains("status");
    // The comparison is exact: "up" answers false.
    return status && status->is_string() && status->as_string() == "UP";
}
