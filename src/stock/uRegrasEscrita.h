// uRegrasEscrita: the write rules several of the stock module's files state on their
// publication lines (platform::rpc::MethodTable::Writes), each written once so that the
// methods guarded by the same check say so in the same words.
#pragma once

namespace regrasestoque {

inline constexpr const char* kEstornoRemessa =
    "the user named must be the principal's and the shipment must be the principal's agency's "
    "(its sending or receiving agency; none recorded: refused); a shipment is reversed once, "
    "never after its receipt";

}  // namespace regrasestoque
