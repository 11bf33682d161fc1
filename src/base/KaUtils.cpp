// KaUtils: text, date and SQL-literal routines (see KaUtils.h). Texts are UTF-8 and every
// count, width and position is in characters; slicing keeps the caller's bytes as they
// were (nothing is re-encoded unless a character is replaced).
#include "base/KaUtils.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"

using platform::TDateTime;

namespace {

// One code point from UTF-8 at byte offset i, advancing i. A malformed byte is read as
// U+FFFD and skipped alone, so offsets always stay on the caller's bytes.
char32_t NextCp(std::string_view s, size_t& i) {
    // Precondition: i < s.size(). The callers' loops test this before each call, and since i moves
    // on by at least one byte each time, those loops end.
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        ++i;
        return b;
    }
    // A stray continuation byte (0x80 to 0xBF) gets length 0, as do 0xC0 and 0xC1, which could
    // only start an overlong form of an ASCII character.
    int len = (b >= 0xF0 && b < 0xF8) ? 4 : (b >= 0xE0) ? 3 : (b >= 0xC2 && b < 0xE0) ? 2 : 0;
    // The length is checked before the loop below reads s[i + k], so a sequence cut off by the end
    // of the text is never read past it.
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For C3 87 that leaves 3, and (3 << 6) | 7 gives 0xC7, the letter Ç.
    char32_t cp = b & (0x3F >> (len - 1));
    for (int k = 1; k < len; ++k) {
        unsigned char c = static_cast<unsigned char>(s[i + k]);
        // Only the lead byte is skipped here; the byte that broke the sequence may start a
        // character of its own and is read on the next call.
        if ((c & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    i += len;
    return cp;
}

// The characters of a text with the byte offset where each begins (offsets has one more
// entry: the text's end), optionally upper-cased for comparisons that ignore case.
struct CharView {
    // Upper-cased or not, one entry per character, so an index found here is also valid in
    // offsets.
    std::u32string cps;
    // Character k occupies bytes offsets[k] up to offsets[k + 1] of the caller's text, which is
    // how a match found on upper-cased characters is cut from the original bytes.
    std::vector<size_t> offsets;
};

CharView Chars(std::string_view s, bool upper = false) {
    CharView v;
    size_t i = 0;
    while (i < s.size()) {
        v.offsets.push_back(i);
        char32_t c = NextCp(s, i);
        v.cps.push_back(upper ? platform::UpperChar(c) : c);
    }
    // The closing entry lets a slice start or end just past the last character; an empty text
    // gives offsets {0} and no characters.
    v.offsets.push_back(s.size());
    return v;
}

std::string Repeat(char32_t c, size_t n) {
    std::string one = platform::Utf8Encode(c);
    std::string out;
    out.reserve(one.size() * n);
    for (size_t k = 0; k < n; ++k) out += one;
    return out;
}

// Signs and blanks fail as well as letters, so a text that passes can go to std::stoi without a
// format error; its length is for the caller to bound.
bool IsAsciiDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Applies a character map, keeping the bytes of characters the map leaves alone.
template <typename Map>
std::string MapChars(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t start = i;
        char32_t c = NextCp(text, i);
        // A malformed byte reaches the map as U+FFFD. The maps used here return that unchanged, so
        // the original byte is copied instead of an encoded U+FFFD.
        char32_t m = map(c);
        if (m == c)
            out.append(text.substr(start, i - start));
        else
            out += platform::Utf8Encode(m);
    }
    return out;
}

// The ranges are the runs of accented vowels in Latin-1; neighbours such as Æ (0xC6), × (0xD7) and
// Ø (0xD8) fall outside them and stay. Only precomposed letters fold: an e followed by a combining
// accent keeps the accent.
char32_t FoldAccent(char32_t c) {
    if (c >= 0xC0 && c <= 0xC5) return U'A';
    if (c >= 0xE0 && c <= 0xE5) return U'a';
    if (c >= 0xC8 && c <= 0xCB) return U'E';
    if (c >= 0xE8 && c <= 0xEB) return U'e';
    if (c >= 0xCC && c <= 0xCF) return U'I';
    if (c >= 0xEC && c <= 0xEF) return U'i';
    if (c >= 0xD2 && c <= 0xD6) return U'O';
    if (c >= 0xF2 && c <= 0xF6) return U'o';
    if (c >= 0xD9 && c <= 0xDC) return U'U';
    if (c >= 0xF9 && c <= 0xFC) return U'u';
    switch (c) {
        case 0xC7: return U'C';
        case 0xE7: return U'c';
        case 0xD1: return U'N';
        case 0xF1: return U'n';
        case 0xDD: return U'Y';
        // Capital Ÿ is the one letter folded from outside Latin-1, which holds only its small
        // form, 0xFF.
        case 0x178: return U'Y';
        case 0xFD: return U'y';
        case 0xFF: return U'y';
        default: return c;
    }
}

// The characters documents cannot carry: / ? \ | ° º ƒ (ª only for RemoveSpecialChars).
bool IsSpecialChar(char32_t c) {
    return c == U'/' || c == U'?' || c == U'\\' || c == U'|' || c == 0xB0 || c == 0xBA ||
           c == 0x192;
}

// from is 0-based while the result is 1-based and counted from the start of the text, which leaves
// 0 free to mean not found. The empty substring is refused first because find would report a hit
// for it.
int PosIn(const CharView& sub, const CharView& text, size_t from) {
    size_t n = sub.cps.size();
    if (n == 0 || text.cps.size() < n) return 0;
    size_t pos = text.cps.find(sub.cps, from);
    return pos == std::u32string::npos ? 0 : int(pos) + 1;
}

}  // namespace

// ---- Dates -------------------------------------------------------------------------

TDateTime IsoStrToDate(std::string_view text) {
    // Offsets here are 0-based characters. "2024-1-05" raises, since the month slice is "1-"; text
    // after the tenth character is not looked at, so "2024-03-15T10:00" reads as 15 March. Slices
    // of at most four digits cannot overflow std::stoi.
    auto part = [&](size_t start, size_t count) {
        std::string p = platform::CharSubstr(text, start, count);
        if (!IsAsciiDigits(p)) throw platform::EConvertError("'" + p + "' não é um valor inteiro válido");
        return std::stoi(p);
    };
    int year = part(0, 4);
    int month = part(5, 2);
    int day = part(8, 2);
    return platform::EncodeDate(year, month, day);
}

int AgeInYears(TDateTime a, TDateTime b) {
    TDateTime first = platform::DateOf(a), last = platform::DateOf(b);
    if (first > last) std::swap(first, last);
    int y1, m1, d1, y2, m2, d2;
    platform::DecodeDate(first, y1, m1, d1);
    platform::DecodeDate(last, y2, m2, d2);
    int years = y2 - y1;
    // The last year counts only once its anniversary is reached: from 2000-02-29 to 2001-02-28 the
    // difference 1 drops to 0, and the full year is reached on 1 March.
    if (m2 < m1 || (m2 == m1 && d2 < d1)) --years;
    return years;
}

// The divisor is a double on purpose; integer division would turn anything under a day into 0. 90
// minutes give 0.0625.
TDateTime MinutesToTime(int minutes) { return TDateTime(minutes / 1440.0); }

int DayOfDate(TDateTime dt) {
    int y, m, d;
    platform::DecodeDate(dt, y, m, d);
    return d;
}

int MonthOfDate(TDateTime dt) {
    int y, m, d;
    platform::DecodeDate(dt, y, m, d);
    return m;
}

int YearOfDate(TDateTime dt) {
    int y, m, d;
    platform::DecodeDate(dt, y, m, d);
    return y;
}

// ---- Character classes, search and comparison --------------------------------------

bool IsDigits(std::string_view text) { return IsAsciiDigits(text); }

// Scanning bytes is enough, because the bytes of a multi-byte UTF-8 character are all 0x80 or
// above and cannot pass for digits.
std::string DigitsOnly(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c >= '0' && c <= '9') out += c;
    return out;
}

int CountChar(char32_t c, std::string_view text) {
    int n = 0;
    size_t i = 0;
    while (i < text.size())
        if (NextCp(text, i) == c) ++n;
    return n;
}

bool IsOneOf(std::string_view text, std::initializer_list<std::string_view> list) {
    for (std::string_view item : list)
        if (item == text) return true;
    return false;
}

bool IsOneOf(std::string_view text, const std::vector<std::string>& list) {
    for (const std::string& item : list)
        if (item == text) return true;
    return false;
}

// Each item is compared through EqualsIgnoreCase, so this list test and a direct comparison of two
// codes agree.
bool IsOneOfIgnoreCase(std::string_view text, std::initializer_list<std::string_view> list) {
    for (std::string_view item : list)
        if (EqualsIgnoreCase(item, text)) return true;
    return false;
}

bool IsOneOfIgnoreCase(std::string_view text, const std::vector<std::string>& list) {
    for (const std::string& item : list)
        if (EqualsIgnoreCase(item, text)) return true;
    return false;
}

bool IsInCommaList(std::string_view text, std::string_view list) {
    // The platform's loose comma-text reading. Delimiter, quote and blanks are ASCII, so
    // the scan can run on bytes: bytes of multi-byte characters are all above ' '.
    auto blank = [](char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; };
    size_t i = 0, n = list.size();
    // A NUL outside quotes ends the list, which is why blank refuses to count it as a character to
    // skip.
    auto atEnd = [&] { return i >= n || list[i] == '\0'; };
    auto skipBlanks = [&] {
        while (i < n && blank(list[i])) ++i;
    };
    skipBlanks();
    while (!atEnd()) {
        std::string item;
        if (list[i] == '"') {
            // Quoted: a doubled quote stands for one; the item ends at the closing quote.
            ++i;
            // Inside quotes, commas, blanks and NULs belong to the item, and a missing closing
            // quote makes the item run to the end of the list. "a""b" is read as a"b.
            while (i < n) {
                if (list[i] == '"') {
                    if (i + 1 < n && list[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += list[i++];
            }
        } else {
            // A quote that is not the item's first character is kept as ordinary text. In "1,,2"
            // the second item starts on a comma and comes out empty, so an empty text matches
            // there; the comma is then consumed below, which keeps the scan moving.
            size_t start = i;
            while (i < n && static_cast<unsigned char>(list[i]) > ' ' && list[i] != ',') ++i;
            item.assign(list.substr(start, i - start));
        }
        if (item == text) return true;
        skipBlanks();
        if (i < n && list[i] == ',') {
            // A trailing comma still closes an (empty) last item.
            if (i + 1 >= n && text.empty()) return true;
            ++i;
            skipBlanks();
        }
    }
    return false;
}

// The empty test is needed because find reports an empty substring at position 0.
bool Contains(std::string_view sub, std::string_view text) {
    return !sub.empty() && text.find(sub) != std::string_view::npos;
}

bool ContainsIgnoreCase(std::string_view sub, std::string_view text) {
    return PosIgnoreCase(sub, text) > 0;
}

int PosIgnoreCase(std::string_view sub, std::string_view text) {
    return PosIgnoreCaseFrom(sub, text, 1);
}

// The result counts from the start of the text, not from start: looking for "b" in "aBcb" from 3
// gives 4. A start past the last character gives 0.
int PosIgnoreCaseFrom(std::string_view sub, std::string_view text, int start) {
    if (start < 1) start = 1;
    CharView t = Chars(text, true);
    if (size_t(start) > t.cps.size()) return 0;
    return PosIn(Chars(sub, true), t, size_t(start - 1));
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) { return platform::SameText(a, b); }

bool StartsWith(std::string_view text, std::string_view prefix, bool ignoreCase) {
    if (prefix.empty()) return true;
    // substr clips to the text's end, so a text shorter than the prefix compares unequal instead
    // of failing.
    if (!ignoreCase) return text.substr(0, prefix.size()) == prefix;
    CharView p = Chars(prefix, true), t = Chars(text, true);
    return t.cps.compare(0, p.cps.size(), p.cps) == 0;
}

// ---- Fixed-width fields and text building ------------------------------------------

std::string PadLeft(std::string_view text, int n, char32_t fill) {
    if (n <= 0) return {};
    // The length is in characters: "São" takes four bytes but counts as 3, so a width of 5 adds
    // two fills. The cut for longer texts also keeps the subtraction below from going under zero.
    size_t len = platform::CharLength(text);
    if (len > size_t(n)) return platform::CharSubstr(text, 0, size_t(n));
    return Repeat(fill, size_t(n) - len) + std::string(text);
}

std::string PadRight(std::string_view text, int n, char32_t fill) {
    if (n <= 0) return {};
    size_t len = platform::CharLength(text);
    if (len > size_t(n)) return platform::CharSubstr(text, 0, size_t(n));
    return std::string(text) + Repeat(fill, size_t(n) - len);
}

// Masking means a width of 256 becomes 0 and gives an empty text, while -1 becomes 255.
std::string PadZeros(std::string_view text, int width) { return PadLeft(text, width & 0xFF, U'0'); }

// Digits are lost when the width is too small, from the right: 12345 at width 3 gives "123".
std::string PadZerosInt(int32_t value, int width) { return PadZeros(std::to_string(value), width); }

std::string PadZerosInt64(int64_t value, int width) { return PadZeros(std::to_string(value), width); }

std::string Spaces(int n) { return n <= 0 ? std::string() : std::string(size_t(n), ' '); }

std::string RepeatChar(char32_t c, int n) { return n <= 0 ? std::string() : Repeat(c, size_t(n)); }

std::string RightChars(std::string_view text, int n) {
    if (n <= 0) return {};
    size_t len = platform::CharLength(text);
    // This return must come first, as the unsigned len - n below would wrap round for an n greater
    // than len.
    if (size_t(n) >= len) return std::string(text);
    return platform::CharSubstr(text, len - size_t(n));
}

std::string LeftChars(std::string_view text, int n) {
    if (n <= 0) return {};
    return platform::CharSubstr(text, 0, size_t(n));
}

std::string TrimStr(std::string_view text) { return platform::Trim(text); }

std::string TextBefore(std::string_view text, char32_t c) {
    size_t i = 0;
    while (i < text.size()) {
        size_t start = i;
        // start was saved before NextCp moved i past the character, so the delimiter itself is
        // left out.
        if (NextCp(text, i) == c) return std::string(text.substr(0, start));
    }
    return std::string(text);
}

std::string TextAfter(std::string_view text, char32_t c) {
    size_t i = 0;
    while (i < text.size())
        if (NextCp(text, i) == c) return std::string(text.substr(i));
    return {};
}

std::string AppendSeparated(std::string_view text, std::string_view separator,
                            std::string_view addition) {
    std::string out(text);
    if (addition.empty()) return out;
    if (!out.empty()) out += separator;
    out += addition;
    return out;
}

std::string ReplaceAll(std::string_view text, std::string_view oldText, std::string_view newText) {
    // An empty old text would be found at pos each time without moving it on, and the loop would
    // not end.
    if (oldText.empty()) return std::string(text);
    std::string out;
    size_t pos = 0;
    while (true) {
        size_t hit = text.find(oldText, pos);
        if (hit == std::string_view::npos) break;
        out.append(text.substr(pos, hit - pos));
        out.append(newText);
        pos = hit + oldText.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::string ReplaceAllIgnoreCase(std::string_view text, std::string_view oldText,
                                 std::string_view newText) {
    CharView o = Chars(oldText, true);
    if (o.cps.empty()) return std::string(text);
    CharView t = Chars(text, true);
    std::string out;
    size_t pos = 0;  // in characters
    while (true) {
        size_t hit = t.cps.find(o.cps, pos);
        if (hit == std::u32string::npos) break;
        // Hits are found on the upper-cased characters but the pieces between them are cut from
        // the original bytes, so text outside the matches keeps its case.
        out.append(text.substr(t.offsets[pos], t.offsets[hit] - t.offsets[pos]));
        out.append(newText);
        pos = hit + o.cps.size();
    }
    out.append(text.substr(t.offsets[pos]));
    return out;
}

std::string ReplaceAt(std::string_view text, int position, int count, std::string_view insertion) {
    CharView t = Chars(text);
    size_t len = t.cps.size();
    if (position < 1 || size_t(position) > len) return std::string(text);
    size_t from = size_t(position - 1);
    // A count of 0 or less removes nothing and makes this a plain insertion before the position; a
    // count running past the end is clipped. "abcd" at 2, count 2, with "X" gives "aXd".
    size_t to = count <= 0 ? from : std::min(len, from + size_t(count));
    std::string out(text.substr(0, t.offsets[from]));
    out.append(insertion);
    out.append(text.substr(t.offsets[to]));
    return out;
}

bool NextToken(std::string& text, std::string& token, std::string_view delimiters) {
    if (text.empty()) return false;
    std::u32string delims;
    size_t k = 0;
    while (k < delimiters.size()) {
        char32_t d = NextCp(delimiters, k);
        // The limit also drops U+FFFD, so a malformed byte in the text is not taken for a
        // delimiter.
        if (d <= 0xFF) delims.push_back(d);
    }
    size_t i = 0;
    while (i < text.size()) {
        size_t start = i;
        char32_t c = NextCp(text, i);
        if (delims.find(c) != std::u32string::npos) {
            // The token is copied out before the erase takes it and the delimiter off the text.
            // Neighbouring delimiters give empty tokens: "a;;b" yields "a", "" and "b". After "a;"
            // the text is empty, so the next call returns false.
            token = text.substr(0, start);
            text.erase(0, i);
            return true;
        }
    }
    token = std::move(text);
    // A moved-from string has no guaranteed content, so it is emptied explicitly; callers loop
    // until the text is empty.
    text.clear();
    return true;
}

bool NextTokenByChar(std::string& text, std::string& token, char32_t delimiter) {
    // A delimiter above U+00FF becomes an empty delimiter list, and the whole text then comes back
    // as one token.
    return NextToken(text, token, delimiter <= 0xFF ? platform::Utf8Encode(delimiter) : std::string());
}

std::string StrToHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        // Where char is signed, a byte of 0x80 or above would be negative and shift to a negative
        // index; the cast keeps both halves within 0 to 15.
        unsigned char b = static_cast<unsigned char>(ch);
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    return out;
}

std::string RemoveSpecialChars(std::string_view text) {
    // The length stays the same in characters, not bytes: º takes two bytes and its blank one. "Nº
    // 5/A" becomes "N  5 A".
    return MapChars(text, [](char32_t c) { return (IsSpecialChar(c) || c == 0xAA) ? U' ' : c; });
}

std::string RemoveAccents(std::string_view text) {
    return MapChars(text, [](char32_t c) { return IsSpecialChar(c) ? U' ' : FoldAccent(c); });
}

std::string StripAccents(std::string_view text) { return MapChars(text, FoldAccent); }

// ---- SQL literals --------------------------------------------------------------------

namespace {
// Inner quotes are not doubled, so this suits only the date and time texts formatted below; free
// text belongs in QuotedStr.
std::string Quote(std::string s, bool quoted) { return quoted ? "'" + s + "'" : s; }
}  // namespace

std::string SqlDate(TDateTime dt, bool quoted) {
    return Quote(platform::FormatDateTime("yyyy-mm-dd", dt), quoted);
}

std::string SqlTime(TDateTime dt, bool quoted) {
    // Minutes are nn in these patterns, because mm is the month.
    return Quote(platform::FormatDateTime("hh:nn:ss", dt), quoted);
}

std::string SqlDateTime(TDateTime dt, bool quoted) {
    return Quote(platform::FormatDateTime("yyyy-mm-dd hh:nn:ss", dt), quoted);
}

std::string SqlDateOrNull(TDateTime dt) {
    // The test is on the whole value, time included: 0.5 has no date part but is still written as
    // a quoted date, not as NULL.
    if (dt.Value == 0.0) return "NULL";
    int y, m, d;
    platform::DecodeDate(dt, y, m, d);
    return "'" + PadZerosInt(y, 4) + "-" + PadZerosInt(m, 2) + "-" + PadZerosInt(d, 2) + "'";
}

std::string QuotedStr(std::string_view text) {
    // Doubling the quote is the whole escape because every connection runs with
    // NO_BACKSLASH_ESCAPES; without that mode a backslash would need escaping too.
    if (text.find('\0') != std::string_view::npos)
        throw platform::Exception("Texto com caractere nulo não pode ser usado em SQL.");
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (char c : text) {
        // D'Ávila becomes 'D''Ávila'. Working on bytes is fine here, since no byte of a multi-byte
        // character equals the quote.
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

// ---- Process environment and choices ----------------------------------------------

namespace {
std::mutex g_exeFolderLock;
// Guarded by g_exeFolderLock. Empty means not yet determined; a stored folder always ends with a
// slash.
std::string g_exeFolder;

std::string WithSlash(std::string folder) {
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}
}  // namespace

std::string ExeFolder() {
    // The lock covers the first lookup as well as the copy returned, so a concurrent SetExeFolder
    // cannot change the string while it is being copied.
    std::lock_guard<std::mutex> lock(g_exeFolderLock);
    if (g_exeFolder.empty()) {
        std::error_code ec;
        // On Linux this link names the running executable. The error_code form does not throw; if
        // the link cannot be read, the current directory is used.
        std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
        g_exeFolder = WithSlash(ec ? std::filesystem::current_path(ec).string()
                                   : exe.parent_path().string());
    }
    return g_exeFolder;
}

void SetExeFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_exeFolderLock);
    // An empty folder is stored as empty, not passed to WithSlash, which would make it "/"; the
    // next ExeFolder call then determines the folder again.
    g_exeFolder = folder.empty() ? std::string() : WithSlash(folder);
}

std::string WindowsUserName() {
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may return -1 when there is no fixed limit, hence the fallback size. The loop below
    // doubles the buffer on ERANGE until it reaches 1 MiB.
    std::vector<char> buffer(hint > 0 ? size_t(hint) : 1024);
    passwd entry{};
    passwd* found = nullptr;
    uid_t uid = geteuid();
    int rc;
    while ((rc = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    // getpwuid_r returns its error number directly, so rc is used and not errno. An rc of 0 with
    // found still null is a different case: the lookup worked but the user id has no account.
    if (rc != 0) throw platform::Exception(std::system_category().message(rc));
    if (found == nullptr)
        throw platform::Exception("Conta do sistema não encontrada para o usuário " +
                                  std::to_string(uid) + ".");
    // pw_name points into the local buffer; building the returned string copies it before the
    // buffer is freed.
    return entry.pw_name;
}

// Unlike the ?: operator, a call to this or its two siblings evaluates both values first, so
// neither may depend on the flag to be valid.
std::string IfThenStr(bool flag, std::string_view a, std::string_view b) {
    return std::string(flag ? a : b);
}

int64_t IfThenInt(bool flag, int64_t a, int64_t b) { return flag ? a : b; }

platform::Variant IfThenVar(bool flag, const platform::Variant& a, const platform::Variant& b) {
    return flag ? a : b;
}
