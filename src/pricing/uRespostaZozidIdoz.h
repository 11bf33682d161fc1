// uRespostaZozidIdoz: the reply of the outside dynamic-pricing service, read apart from the
// request so that nothing but the reply's text decides what it sets (and so that a fuzz
// target reads it exactly as the module does).
#pragma once

#include <string_view>
#include <vector>

#include "base/uTipo_Tarifa.h"

// A seat category as the reply names it and the price field it fills.
struct TCategoriaZozidIdoz {
    const char* texto;   // as the reply names it, compared exactly
    const char* campo;   // field name in the negative-price message
    const char* rotulo;  // label of the price log
    platform::Currency TConsPrecificacaoV2::*preco;
};

const std::vector<TCategoriaZozidIdoz>& CategoriasZozidIdoz();

// The reply is a JSON list of objects whose first member names a category and whose
// second holds its price; each known category's price is set on `c`, unknown ones are
// skipped. Raises platform::Exception ("RD: ...") for a reply that is not such a list, an
// item without category and price, a price that is not a number, or a negative price.
void LerRespostaZozidIdoz(std::string_view corpo, TConsPrecificacaoV2& c);
