// FuzzTarget: how a fuzz target is declared, so that one file builds two ways. Under
// clang with -fsanitize=fuzzer (scripts/fuzz) it is a libFuzzer program and the macro
// defines LLVMFuzzerTestOneInput; in the ordinary build it joins the replay test
// (tests/fuzz), which sends every file of fuzz/corpus/<name>/ through it once.
//
//   // Must never: crash, hang, or ...
//   // Checked: ...
//   VELUMAR_FUZZ_TARGET(packet_xml) {
//       ... parse data[0..size) as the server does, catching the parser's own errors ...
//       FUZZ_CHECK(cheap property, "what went wrong");
//       return 0;
//   }
//
// A failed FUZZ_CHECK aborts under the fuzzer (a crash it keeps the input of) and fails
// the replay test with the corpus file's name. Targets catch the errors their parser
// answers with (platform::Exception and the like), never everything: anything else is a
// fault the fuzzer must see.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velumar::fuzz {

using TargetFn = int (*)(const uint8_t* data, size_t size);

struct TargetEntry {
    const char* name;
    TargetFn fn;
};

// The targets linked into this program (the replay test links them all).
void Register(const char* name, TargetFn fn);
const std::vector<TargetEntry>& Targets();

// What a failed check raises in the replay test; never derived from std::exception, so
// no target's own catch takes it.
struct CheckFailure {
    std::string message;
};

[[noreturn]] void CheckFailed(const char* what, const char* file, int line);

inline std::string_view AsText(const uint8_t* data, size_t size) {
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

}  // namespace velumar::fuzz

#define FUZZ_CHECK(cond, what)                                                   \
    do {                                                                         \
        if (!(cond)) ::velumar::fuzz::CheckFailed((what), __FILE__, __LINE__);   \
    } while (0)

#ifdef VELUMAR_LIBFUZZER
#define VELUMAR_FUZZ_TARGET(name)                                                        \
    static int VelumarFuzz_##name(const uint8_t* data, size_t size);                     \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {            \
        return VelumarFuzz_##name(data, size);                                           \
    }                                                                                    \
    static int VelumarFuzz_##name(const uint8_t* data, size_t size)
#else
#define VELUMAR_FUZZ_TARGET(name)                                                        \
    static int VelumarFuzz_##name(const uint8_t* data, size_t size);                     \
    [[maybe_unused]] static const bool velumarFuzzRegistered_##name =                    \
        (::velumar::fuzz::Register(#name, &VelumarFuzz_##name), true);                   \
    static int VelumarFuzz_##name(const uint8_t* data, size_t size)
#endif
