// uDevolucaoLinhas: how the refund's confirmation and checks read a column of a row: NULL
// reads as zero, an empty text or no date; and which tickets are electronic (BP-e) ones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/Text.h"
#include "platform/db/Field.h"

namespace devolucao {

inline std::string TextoDe(const platform::Field& f) { return f.IsNull() ? std::string() : f.AsString(); }
inline int32_t InteiroDe(const platform::Field& f) { return f.IsNull() ? 0 : f.AsInteger(); }
inline platform::Currency MoedaDe(const platform::Field& f) {
    return f.IsNull() ? platform::Currency() : f.AsCurrency();
}
inline std::optional<platform::TDateTime> DataDe(const platform::Field& f) {
    if (f.IsNull()) return std::nullopt;
    return f.AsDateTime();
}

// A ticket whose model starts with "BPE" (blanks and letter case ignored) has a BP-e.
inline bool ModeloBPe(const std::string& Modelo) {
    return platform::UpperCase(platform::Trim(Modelo)).rfind("BPE", 0) == 0;
}

}  // namespace devolucao
