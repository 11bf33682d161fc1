// uTextosImpressao: the texts a printed ticket carries beside its fields: the tax texts a
// caller hands to the layout ("P;V;", rate and value each followed by ";") and what the
// layout makes of them, and the cut of one field of such a list.
#pragma once

#include <string>

#include "platform/core/Currency.h"

// Cuts the characters before the first `delimitador` off the start of `texto` (the
// delimiter goes too; without one the whole text is taken and `texto` becomes empty) and
// gives them upper-cased in `campo`. When `texto` is already empty, `campo` is left as it was.
void ExtrairCampoMaiusculo(std::string& texto, char delimitador, std::string& campo);

// The tax text a print hands to the layout: rate ";" value ";", both in the currency's
// text form, the value being fare x rate / 100 to cents with halves away from zero
// (12 % of 10,05 gives "12;1,21;").
std::string TextoTributo(platform::Currency tarifa, double aliquota);

// The texts the layout prints for the two tax arguments. A text that is no number raises
// the conversion error (a percentage without its value among them).
struct TTextosTributos {
    std::string ICMS, ICMSPerc, ICMSValor;
    std::string Outros, OutrosPerc, OutrosValor;
};
// `fimICMS` closes the ICMS text: " )" for the object layout, " );" for the text layout.
TTextosTributos TextosTributos(const std::string& pICMS, const std::string& pOutros,
                               const char* fimICMS = " )");
