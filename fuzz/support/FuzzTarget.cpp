// FuzzTarget: the registry of the replay build and the failed-check report.
#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>

namespace velumar::fuzz {

namespace {
std::vector<TargetEntry>& Table() {
    static std::vector<TargetEntry> t;
    return t;
}
}  // namespace

void Register(const char* name, TargetFn fn) { Table().push_back({name, fn}); }

const std::vector<TargetEntry>& Targets() { return Table(); }

void CheckFailed(const char* what, const char* file, int line) {
    std::string message = std::string(file) + ":" + std::to_string(line) + ": " + what;
#ifdef VELUMAR_LIBFUZZER
    std::fprintf(stderr, "FUZZ_CHECK failed: %s\n", message.c_str());
    std::abort();
#else
    throw CheckFailure{message};
#endif
}

}  // namespace velumar::fuzz
