// uRegrasEscrita: the write rules several of the sales module's files state on their
// publication lines (platform::rpc::MethodTable::Writes), each written once so that the
// methods guarded by the same check say so in the same words.
#pragma once

namespace regrasvendas {

inline constexpr const char* kPassagemDaAgencia =
    "the ticket is the principal's agency's (its issuing agency or its sale's)";

inline constexpr const char* kSerieDaAgencia =
    "takes the next number of the agency's form series: on a TCP session the agency must be the "
    "principal's, so no session uses up another agency's numbers";

inline constexpr const char* kVendaDaAgencia = "the sale is the principal's agency's (or was asked by it)";

}  // namespace regrasvendas
