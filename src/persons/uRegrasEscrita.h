// uRegrasEscrita: the write rules several of the persons module's files state on their
// publication lines (platform::rpc::MethodTable::Writes), each written once so that the
// methods guarded by the same check say so in the same words.
#pragma once

namespace regraspessoa {

inline constexpr const char* kRegraCliente =
    "the customer rule: on a terminal never an employee's, a user's, an agency's, a company's "
    "or a supplier's record";

}  // namespace regraspessoa
