// uRegrasEscrita: the write rules several of the parcels module's files state on their
// publication lines (platform::rpc::MethodTable::Writes), each written once so that the
// methods guarded by the same check say so in the same words.
#pragma once

namespace regrasencomenda {

inline constexpr const char* kTrechoDaAgencia =
    "the leg's parcel is the principal's agency's; a leg of no parcel is refused";

inline constexpr const char* kTrechosDaAgencia =
    "every leg's parcel (an existing one, for a new leg) is the principal's agency's";

}  // namespace regrasencomenda
