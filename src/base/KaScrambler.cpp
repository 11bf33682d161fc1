// KaScrambler: key stream plus Base64-alphabet text coding (see KaScrambler.h).
#include "base/KaScrambler.h"

#include <algorithm>
#include <cstdlib>

#include "platform/core/Exception.h"
#include "platform/core/Text.h"

namespace {

// The position of a character is its 6-bit value; AlphabetValue must stay the exact inverse of
// this order.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int AlphabetValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0;
}

// Each byte is XORed with the key's high byte; the key then advances with the byte on
// the scrambled side, so decoding walks through the same keys as encoding did.
std::string KeyStream(std::string_view in, const ScramblerKey& key, bool encoding) {
    std::string out(in.size(), '\0');
    uint16_t k = key.Start;
    for (size_t i = 0; i < in.size(); ++i) {
        uint8_t b = static_cast<uint8_t>(in[i]);
        uint8_t o = b ^ uint8_t(k >> 8);
        out[i] = char(o);
        uint8_t scrambled = encoding ? o : b;
        // With the key 512,3,5 the byte 65 becomes 65 ^ 2 = 67 and the next key is (67 + 512) * 3
        // + 5 = 1742. Decoding meets 67 and reaches the same 1742. The sum is unsigned 32-bit, so
        // wrapping is defined and leaves the low 16 bits correct.
        k = uint16_t((uint32_t(scrambled) + k) * key.Multiplier + key.Addend);
    }
    return out;
}

std::string ToText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() / 3 * 4 + 3);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t group = 0;
        // The first byte goes into the lowest bits, the reverse of standard Base64, so an ordinary
        // Base64 decoder does not give these bytes back.
        for (size_t k = 0; k < n; ++k) group |= uint32_t(uint8_t(bytes[i + k])) << (8 * k);
        // n bytes need n + 1 characters. The single byte 65 gives the values 1 and 1, written
        // "BB".
        for (size_t c = 0; c < n + 1; ++c) out += kAlphabet[(group >> (6 * c)) & 0x3F];
    }
    return out;
}

std::string FromText(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    for (size_t i = 0; i < text.size(); i += 4) {
        size_t n = std::min<size_t>(4, text.size() - i);
        if (n < 2) break;  // a lone last character carries no whole byte
        uint32_t group = 0;
        for (size_t c = 0; c < n; ++c) group |= uint32_t(AlphabetValue(text[i + c])) << (6 * c);
        // n characters hold n - 1 whole bytes; leftover high bits are dropped. "BB" gives 1 | 1 <<
        // 6 = 65 again.
        for (size_t k = 0; k < n - 1; ++k) out += char((group >> (8 * k)) & 0xFF);
    }
    return out;
}

}  // namespace

ScramblerKey ScramblerKey::Parse(std::string_view text) {
    auto bad = [&]() -> platform::Exception {
        return platform::Exception("Chave do embaralhador de senhas inválida: '" + std::string(text) +
                                   "'. Use \"inicio,multiplicador,somador\" com números de 0 a 65535.");
    };
    uint32_t values[3];
    size_t i = 0;
    for (int part = 0; part < 3; ++part) {
        while (i < text.size() && text[i] == ' ') ++i;
        // Counting digits tells a missing number from a written 0.
        size_t digits = 0;
        uint32_t v = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            v = v * 10 + uint32_t(text[i] - '0');
            // Testing after each digit keeps v small enough that the next multiplication cannot
            // overflow, however long the run is.
            if (v > 65535) throw bad();
            ++i;
            ++digits;
        }
        while (i < text.size() && text[i] == ' ') ++i;
        if (digits == 0) throw bad();
        values[part] = v;
        if (part < 2) {
            if (i >= text.size() || text[i] != ',') throw bad();
            ++i;
        }
    }
    // Anything after the third number, even a further comma, rejects the whole setting.
    if (i != text.size()) throw bad();
    return {uint16_t(values[0]), uint16_t(values[1]), uint16_t(values[2])};
}

ScramblerKey ScramblerKey::FromEnvironment() {
    const char* setting = std::getenv("VELUMAR_SCRAMBLER_KEY");
    // A variable that is set but empty counts as not set.
    if (setting == nullptr || *setting == '\0') return ScramblerKey{};
    return Parse(setting);
}

const ScramblerKey& ScramblerKey::Current() {
    // Initialised on first use and thread-safe by the language rules; later changes of the
    // environment have no effect. If Parse raises, the key stays uninitialised and the next call
    // tries again.
    static const ScramblerKey key = FromEnvironment();
    return key;
}

std::string CodificarSenha(std::string_view clearText, const ScramblerKey& key) {
    // Conversion to CP1252 must come first, as the key advances per byte; DecodificarSenha runs
    // the three steps in reverse.
    return ToText(KeyStream(platform::Utf8ToCp1252(clearText), key, true));
}

std::string DecodificarSenha(std::string_view scrambled, const ScramblerKey& key) {
    return platform::Cp1252ToUtf8(KeyStream(FromText(scrambled), key, false));
}
