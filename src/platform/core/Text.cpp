// Text: UTF-8 decoding and encoding, character counts and cuts, Portuguese casing of
// Latin letters, trimming, splitting and the CP1252 and UTF-16LE byte forms. Invalid
// UTF-8 (stray continuation bytes, overlong forms, surrogates) reads as U+FFFD so that a
// damaged text still counts and prints instead of failing the request.
#include "platform/core/Text.h"

namespace platform {
namespace {

// Stands in for anything that is no valid code point: DecodeAt returns it for a byte it cannot
// read, AppendUtf8 writes it for a surrogate or a value above 0x10FFFF.
constexpr char32_t Replacement = 0xFFFD;

// Decodes one code point at text[i], advancing i past it.
char32_t DecodeAt(std::string_view text, size_t& i) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could be negative and match
    // none of the ranges below as intended.
    const unsigned char c = (unsigned char)text[i];
    if (c < 0x80) {
        ++i;
        return c;
    }
    int len;
    char32_t cp;
    // The lead byte fixes the length and supplies the top bits. C0 and C1 could only begin
    // overlong pairs, and F5 and above only values past 0x10FFFF, so they end in the last branch
    // together with stray continuation bytes.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        ++i;
        return Replacement;
    }
    // Must come before the loop, which reads text[i + k] unchecked. Each failure skips a single
    // byte, so a valid character right after the damage is still read: E2 82 41 gives U+FFFD,
    // U+FFFD, 'A'.
    if (i + len > text.size()) {
        ++i;
        return Replacement;
    }
    for (int k = 1; k < len; ++k) {
        const unsigned char cc = (unsigned char)text[i + k];
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return Replacement;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Catches what the lead byte alone cannot: E0 80 80 is an overlong 0, and ED A0 80 is the
    // surrogate 0xD800.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return Replacement;
    }
    i += len;
    return cp;
}

// Writes the shortest form, six bits per continuation byte: U+20AC becomes E2 82 AC. Utf8Encode
// and the casing routines depend on it to emit valid UTF-8 whatever value they pass.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = Replacement;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp <= 0x10FFFF) {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        // Recurses once at most, since U+FFFD takes the three-byte branch.
        AppendUtf8(out, Replacement);
    }
}

// Code points of the CP1252 bytes 0x80..0x9F; the five unassigned bytes map to the C1
// control of the same number, as the Windows conversion does, so they survive a round trip.
constexpr char32_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Walks a text's code points, calling fn(cp).
template <typename Fn>
void ForEachCp(std::string_view text, Fn fn) {
    size_t i = 0;
    while (i < text.size()) fn(DecodeAt(text, i));
}

// Byte offset of the character with the given index (text.size() when past the end).
size_t ByteOffset(std::string_view text, size_t charIndex) {
    // Steps with DecodeAt, so a damaged byte counts as one character here exactly as it does in
    // CharLength.
    size_t i = 0;
    while (charIndex > 0 && i < text.size()) {
        DecodeAt(text, i);
        --charIndex;
    }
    return i;
}

}  // namespace

std::u32string Utf8Decode(std::string_view text) {
    std::u32string out;
    // Every code point uses at least one byte, so the byte count is an upper bound and the string
    // does not grow again.
    out.reserve(text.size());
    ForEachCp(text, [&](char32_t c) { out += c; });
    return out;
}

std::string Utf8Encode(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) AppendUtf8(out, c);
    return out;
}

std::string Utf8Encode(char32_t cp) {
    std::string out;
    AppendUtf8(out, cp);
    return out;
}

// "ação" counts 4 although it holds 6 bytes.
size_t CharLength(std::string_view text) {
    size_t n = 0;
    size_t i = 0;
    while (i < text.size()) {
        DecodeAt(text, i);
        ++n;
    }
    return n;
}

// The count is measured from the start of the remainder, not of the text: for "ação", 1, 2 the
// first cut is at byte 1, the second 4 bytes later, giving "çã". ByteOffset stops at the end, so
// substr cannot throw for a start past it.
std::string CharSubstr(std::string_view text, size_t start, size_t count) {
    const size_t from = ByteOffset(text, start);
    std::string_view rest = text.substr(from);
    if (count == std::string::npos) return std::string(rest);
    return std::string(rest.substr(0, ByteOffset(rest, count)));
}

char32_t UpperChar(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
    // Latin-1 small letters lie 0x20 above their capitals; 0xF7 is the division sign and has none.
    // The range starts at 0xE0, so ß (0xDF) stays as it is.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x178;
    if (c < 0x100 || c > 0x17F) return c;
    // Has to precede the parity rule below, which would turn the dotless i into 0x130 instead of
    // 'I'.
    if (c == 0x131) return 'I';
    if (c == 0x17F) return 'S';
    if (c == 0x130 || c == 0x138 || c == 0x149 || c == 0x178) return c;
    // Latin Extended-A alternates capital and small letter. In these ranges the capital is even
    // (0x101 gives 0x100); in the next ones it is odd (0x17E gives 0x17D).
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return (c & 1) ? c - 1 : c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : c - 1;
    return c;
}

char32_t LowerChar(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    // 0xD7 is the multiplication sign, which has no small form.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
    if (c == 0x178) return 0xFF;
    if (c < 0x100 || c > 0x17F) return c;
    // Tested before the parity rule, which would give 0x131, the dotless i.
    if (c == 0x130) return 'i';
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return (c & 1) ? c : c + 1;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    return c;
}

// The byte length may change: the two-byte dotless i becomes a one-byte 'I', and a damaged byte
// becomes the three bytes of U+FFFD.
std::string UpperCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    ForEachCp(text, [&](char32_t c) { AppendUtf8(out, UpperChar(c)); });
    return out;
}

std::string LowerCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    ForEachCp(text, [&](char32_t c) { AppendUtf8(out, LowerChar(c)); });
    return out;
}

// Folds and compares as it goes, so neither text is copied. Each side has its own index because
// characters that fold alike can differ in byte length.
int CompareText(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Two ASCII bytes (names, keys, codes: nearly every comparison) fold without decoding.
        const unsigned char x = (unsigned char)a[i], y = (unsigned char)b[j];
        // The OR has its top bit set if either byte does, so one test covers both. The folding
        // matches UpperChar for ASCII, which keeps this path and the decoding one in the same
        // order.
        if ((x | y) < 0x80) {
            const char32_t ua = (x >= 'a' && x <= 'z') ? x - 32 : x;
            const char32_t ub = (y >= 'a' && y <= 'z') ? y - 32 : y;
            if (ua != ub) return ua < ub ? -1 : 1;
            ++i;
            ++j;
            continue;
        }
        const char32_t ca = UpperChar(DecodeAt(a, i));
        const char32_t cb = UpperChar(DecodeAt(b, j));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // Everything up to the shorter end matched, so the longer text sorts after its own prefix.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

bool SameText(std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }

// The unsigned cast keeps UTF-8 bytes from 0x80 up out of the trim; as negative chars they would
// count as below a space.
std::string TrimLeft(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (unsigned char)text[i] <= ' ') ++i;
    return std::string(text.substr(i));
}

std::string TrimRight(std::string_view text) {
    size_t e = text.size();
    while (e > 0 && (unsigned char)text[e - 1] <= ' ') --e;
    return std::string(text.substr(0, e));
}

// The second loop stops at i, so a text of blanks alone gives "" and not a negative length.
std::string Trim(std::string_view text) {
    size_t i = 0, e = text.size();
    while (i < e && (unsigned char)text[i] <= ' ') ++i;
    while (e > i && (unsigned char)text[e - 1] <= ' ') --e;
    return std::string(text.substr(i, e - i));
}

std::string Utf8ToCp1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    ForEachCp(text, [&](char32_t c) {
        // In these ranges the CP1252 byte equals the code point; the rest is searched in the
        // table, where U+20AC at index 0 yields 0x80.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out += char(c);
            return;
        }
        for (int k = 0; k < 32; ++k)
            if (Cp1252High[k] == c) {
                out += char(0x80 + k);
                return;
            }
        out += '?';
    });
    return out;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (unsigned char b : bytes) {
        if (b >= 0x80 && b <= 0x9F)
            AppendUtf8(out, Cp1252High[b - 0x80]);
        else
            AppendUtf8(out, b);
    }
    return out;
}

std::string Utf8ToUtf16LeBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    auto unit = [&](char32_t u) {
        out += char(u & 0xFF);
        out += char((u >> 8) & 0xFF);
    };
    ForEachCp(text, [&](char32_t c) {
        // Code points beyond 16 bits become a surrogate pair: U+1F600 leaves 0xF600, split into
        // D83D and DE00, stored as 3D D8 00 DE.
        if (c >= 0x10000) {
            c -= 0x10000;
            unit(0xD800 + (c >> 10));
            unit(0xDC00 + (c & 0x3FF));
        } else {
            unit(c);
        }
    });
    return out;
}

std::vector<std::string> SplitString(std::string_view text, std::string_view separator) {
    std::vector<std::string> out;
    // find with an empty separator would match at start each time and never advance, so the loop
    // below would not end.
    if (separator.empty()) {
        out.emplace_back(text);
        return out;
    }
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            // The tail is added even when empty: "a;b;" split at ";" gives "a", "b" and "".
            out.emplace_back(text.substr(start));
            return out;
        }
        out.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

}  // namespace platform
