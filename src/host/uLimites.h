// uLimites: the bounds on rows a caller adds where a person or a pass owns them, each a
// row of Parametro with a default that holds while the row is absent, empty or not a
// positive whole number, so a missing setting never lifts a bound. Read on every call
// (the write a bound guards is checked against the value of that moment). No state.
#pragma once

#include <cstdint>
#include <string>

#include "host/uParametro.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"

namespace limites {

// Companions one free pass may list.
inline constexpr const char* kAcompanhantesPorPasse = "LimiteAcompanhantesPorPasse";
inline constexpr int32_t kAcompanhantesPorPassePadrao = 5;

// The setting's value when it is a positive whole number, the default otherwise.
inline int32_t Limite(const char* nome, int32_t padrao) {
    std::string valor;
    try {
        valor = ParametroGlobal().AsString(nome);
    } catch (const platform::Exception&) {
        // The row is absent ("Parametro não configurado"): the default holds.
    }
    const int32_t v = platform::StrToIntDef(platform::Trim(valor), 0);
    return v > 0 ? v : padrao;
}

}  // namespace limites
