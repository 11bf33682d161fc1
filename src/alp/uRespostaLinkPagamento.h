// uRespostaLinkPagamento: the reply of the outside payment-link service, read apart from
// the request so that only the reply's text decides what it gives back (and so that its
// fuzz target reads it exactly as the module does).
#pragma once

#include <string>
#include <string_view>

#include "platform/core/Variant.h"

namespace alp {

struct TRespostaLinkPagamento {
    // False when "retorno" is missing, null or an empty text: no link was made.
    bool TemLink = false;
    std::string LinkCurto;
    std::string Link;
    platform::Variant DataHoraCriacao = platform::Variant::Null();    // Null when the reply has none
    platform::Variant DataHoraExpiracao = platform::Variant::Null();  // Null when the reply has none
    std::string CodigoEstabelecimento;     // at most 50 characters, the column's size
};

// The reply is a JSON object whose "retorno" holds the link's members; a text member is
// taken as it is, any other value as its JSON text; the two dates are read in the
// process date format. Raises platform::Exception for a reply that is not a JSON object,
// a "retorno" that is neither an object nor empty, or a date that is not a date.
TRespostaLinkPagamento LerRespostaLinkPagamento(std::string_view corpo);

}  // namespace alp
