// The process's one FormatSettings value. It is built once, on first use, from the
// defaults in the header and never changes afterwards, so any thread may read it.
#include "platform/core/FormatSettings.h"

namespace platform {

const FormatSettings& FormatSettings::Default() {
    static const FormatSettings settings{};
    return settings;
}

}  // namespace platform
