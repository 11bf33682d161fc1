// uSMPessoaComum: what the person module's files share: the binding of the values the
// writers store as NULL.
#pragma once

#include <cstdint>
#include <string>

#include "host/uSMContainer.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace pessoa {

inline void TextoOuNulo(platform::Param& p, const std::string& v) {
    if (v.empty()) p.Clear(platform::FieldType::String);
    else p.SetAsString(v);
}
inline void InteiroOuNulo(platform::Param& p, int32_t v) {
    if (v == 0) p.Clear(platform::FieldType::Integer);
    else p.SetAsInteger(v);
}
inline void DataOuNula(platform::Param& p, platform::TDateTime v) {
    if (v.Value == 0) p.Clear(platform::FieldType::Date);
    else p.SetAsDate(v);
}

}  // namespace pessoa
