// Text: UTF-8 character routines. Strings are UTF-8 std::string throughout; these
// routines count, cut and pad by characters (code points), never bytes, and provide the
// Portuguese upper- and lower-casing of accented Latin letters and the CP1252 single-byte
// form that stored formats (scrambled passwords, seals, digests) are computed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The hash of a map with string keys that is searched with a std::string_view (with
// std::equal_to<> as its comparison): a look-up builds no string.
// Deliberately not noexcept: the standard library's maps then keep each key's hash beside
// it (as they do for std::hash<std::string>), so that a look-up compares hashes instead of
// hashing again the keys it walks past; keys here are statement texts of hundreds of bytes.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Code points of a UTF-8 text; an invalid byte is read as U+FFFD.
std::u32string Utf8Decode(std::string_view text);
std::string Utf8Encode(std::u32string_view text);
std::string Utf8Encode(char32_t cp);

size_t CharLength(std::string_view text);
// Characters [start, start+count) by 0-based character index, clipped to the text.
std::string CharSubstr(std::string_view text, size_t start, size_t count = std::string::npos);

// Upper and lower case of ASCII and of the Latin-1 and Latin Extended-A letters (á → Á,
// ç → Ç, ÿ → Ÿ); other characters unchanged.
char32_t UpperChar(char32_t c);
char32_t LowerChar(char32_t c);
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
// Equality after UpperCase of both.
bool SameText(std::string_view a, std::string_view b);
// <0, 0, >0 after UpperCase of both, by code point.
int CompareText(std::string_view a, std::string_view b);

// Leading and trailing characters of code 32 or below removed.
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// UTF-8 to Windows-1252 bytes: characters without a CP1252 byte become '?'.
std::string Utf8ToCp1252(std::string_view text);
std::string Cp1252ToUtf8(std::string_view bytes);

// UTF-16LE bytes of the text (what the platform's native string holds in memory).
std::string Utf8ToUtf16LeBytes(std::string_view text);

// Splits at every occurrence of the separator; an empty text gives one empty item.
std::vector<std::string> SplitString(std::string_view text, std::string_view separator);

}  // namespace platform
