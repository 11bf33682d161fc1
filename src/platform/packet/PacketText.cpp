// PacketText: value forms of the XML data packet (see the header). Written for speed: the
// packet writer calls these for every cell, so nothing here allocates beyond the output.
#include "platform/packet/PacketText.h"

#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/core/Text.h"

namespace platform::packet_text {

namespace {

constexpr int64_t kMsPerDay = 86400000;

// Days from 1970-01-01 of 1899-12-30, the platform's day zero.
constexpr int64_t kEpochShift = -25569;

inline bool Digits(std::string_view s, size_t pos, size_t count, unsigned& out) {
    if (pos + count > s.size()) return false;
    unsigned v = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        char c = s[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + unsigned(c - '0');
    }
    out = v;
    return true;
}

// What AppendEscaped must do with each byte: 0 copy, 1 reference, 2 replace, 3 check UTF-8.
constexpr std::array<uint8_t, 256> MakeEscapeTable() {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 32; ++c) t[c] = 2;
    t['\t'] = t['\n'] = t['\r'] = 1;
    t['&'] = t['<'] = t['>'] = t['"'] = 1;
    for (int c = 128; c < 256; ++c) t[c] = 3;
    return t;
}
constexpr auto kEscape = MakeEscapeTable();

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Length of the valid UTF-8 sequence at s[i] that XML may carry, or 0.
inline size_t Utf8SequenceLength(std::string_view s, size_t i) {
    auto b = [&](size_t k) { return uint8_t(s[i + k]); };
    uint8_t c = b(0);
    size_t n = s.size() - i;
    if (c >= 0xC2 && c <= 0xDF) {
        return (n >= 2 && (b(1) & 0xC0) == 0x80) ? 2 : 0;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        if (n < 3 || (b(1) & 0xC0) != 0x80 || (b(2) & 0xC0) != 0x80) return 0;
        if (c == 0xE0 && b(1) < 0xA0) return 0;   // overlong
        if (c == 0xED && b(1) >= 0xA0) return 0;  // surrogates
        if (c == 0xEF && b(1) == 0xBF && (b(2) == 0xBE || b(2) == 0xBF)) return 0;  // FFFE/FFFF
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (n < 4 || (b(1) & 0xC0) != 0x80 || (b(2) & 0xC0) != 0x80 || (b(3) & 0xC0) != 0x80)
            return 0;
        if (c == 0xF0 && b(1) < 0x90) return 0;
        if (c == 0xF4 && b(1) >= 0x90) return 0;
        return 4;
    }
    return 0;
}

// XML name characters (the colon left out: it would make a namespace prefix).
bool IsNameStart(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

}  // namespace

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468 - kEpochShift;
}

void CivilFromDays(int64_t days, int64_t& y, unsigned& m, unsigned& d) {
    int64_t z = days + kEpochShift + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = int64_t(yoe) + era * 400 + (m <= 2);
}

bool SplitDateTime(double value, int64_t& day, int64_t& msOfDay) {
    if (!std::isfinite(value) || std::fabs(value) > 3e6) return false;
    double whole = std::trunc(value);
    day = int64_t(whole);
    // Rounded half away from zero, as llround does, without its call: the product is below
    // 2^27, so its whole part and what is left are exact.
    const double ms = std::fabs(value - whole) * double(kMsPerDay);
    msOfDay = int64_t(ms);
    if (ms - double(msOfDay) >= 0.5) ++msOfDay;
    if (msOfDay >= kMsPerDay) {
        msOfDay -= kMsPerDay;
        day += 1;
    }
    return true;
}

double JoinDateTime(int64_t day, int64_t msOfDay) {
    double frac = double(msOfDay) / double(kMsPerDay);
    return day >= 0 ? double(day) + frac : double(day) - frac;
}

char* WriteDate(char* p, int64_t day) {
    // Rows of one result share their dates or walk through a few of them (a trip date per
    // row, a departure every minute): a small table keyed by the day keeps each text, so
    // several date columns do not evict each other's as a table of the last ones did.
    struct Written {
        int64_t day = INT64_MIN;
        char text[8];
    };
    thread_local Written written[64];
    Written& w = written[uint64_t(day) & 63];
    if (w.day != day) {
        int64_t y;
        unsigned m, d;
        CivilFromDays(day, y, m, d);
        if (y < 0 || y > 9999) y = y < 0 ? 0 : 9999;  // outside what the form can say
        const unsigned parts[4] = {unsigned(y / 100), unsigned(y % 100), m, d};
        for (int i = 0; i < 4; ++i) {
            w.text[2 * i] = char('0' + parts[i] / 10);
            w.text[2 * i + 1] = char('0' + parts[i] % 10);
        }
        w.day = day;
    }
    std::memcpy(p, w.text, 8);
    return p + 8;
}

char* WriteTime(char* p, int64_t msOfDay) {
    const unsigned ms = unsigned(msOfDay % 1000);
    const unsigned s = unsigned(msOfDay / 1000);
    const unsigned h = s / 3600, mi = s / 60 % 60, se = s % 60;
    const char b[11] = {char('0' + h / 10 % 10), char('0' + h % 10), ':', char('0' + mi / 10), char('0' + mi % 10),
                        ':', char('0' + se / 10), char('0' + se % 10), char('0' + ms / 100),
                        char('0' + ms / 10 % 10), char('0' + ms % 10)};
    std::memcpy(p, b, 11);
    return p + 11;
}

namespace {

constexpr std::array<char, 200> MakeDigitPairs() {
    std::array<char, 200> t{};
    for (int i = 0; i < 100; ++i) {
        t[size_t(2 * i)] = char('0' + i / 10);
        t[size_t(2 * i + 1)] = char('0' + i % 10);
    }
    return t;
}
constexpr auto kDigitPairs = MakeDigitPairs();

}  // namespace

char* WriteInt(char* p, int64_t v) {
    uint64_t u = uint64_t(v);
    if (v < 0) {
        *p++ = '-';
        u = uint64_t(0) - u;
    }
    // Keys, seats, counts and ticket numbers fit 32 bits, whose digits come cheaper: two at
    // a time from the end.
    if (u > UINT32_MAX) return std::to_chars(p, p + 24, u).ptr;
    uint32_t x = uint32_t(u);
    const unsigned n = x < 10 ? 1 : x < 100 ? 2 : x < 1000 ? 3 : x < 10000 ? 4 : x < 100000 ? 5
                       : x < 1000000 ? 6 : x < 10000000 ? 7 : x < 100000000 ? 8 : x < 1000000000 ? 9 : 10;
    char* end = p + n;
    char* q = end;
    while (x >= 100) {
        const uint32_t pair = x % 100;
        x /= 100;
        q -= 2;
        std::memcpy(q, kDigitPairs.data() + 2 * pair, 2);
    }
    if (x >= 10) std::memcpy(q - 2, kDigitPairs.data() + 2 * x, 2);
    else q[-1] = char('0' + x);
    return end;
}

namespace {

// Most doubles a read method returns are decimals of up to four places (distances, rates,
// quantities): those are written from their digits, which is the shortest exact form
// (a decimal of at most 15 significant digits whose nearest double is v is the only one
// that short, and its fixed form is shorter than its exponent form when |v| >= 1).
// Answers null for any other value, which the general conversion writes.
char* WriteShortDecimal(char* out, double v) {
    const double a = std::fabs(v);
    if (!(a >= 1.0 && a < 1e11)) return nullptr;
    constexpr double kScale[5] = {1.0, 10.0, 100.0, 1000.0, 10000.0};
    for (int k = 0; k <= 4; ++k) {
        const double scaled = a * kScale[k];
        // Rounded as llround rounds (scaled is below 2^50: the parts are exact).
        auto m = uint64_t(scaled);
        if (scaled - double(m) >= 0.5) ++m;
        if (double(m) / kScale[k] != a) continue;
        if (k == 0 && a >= 10000.0) return nullptr;  // 100000 is written "1E5"
        if (k > 0 && m % 10 == 0) return nullptr;    // cannot be: a shorter k matched first
        char buf[24];
        char* end = buf + sizeof buf;
        char* p = end;
        uint64_t rest = m;
        for (int i = 0; i < k; ++i) {
            *--p = char('0' + rest % 10);
            rest /= 10;
        }
        if (k > 0) *--p = '.';
        do {
            *--p = char('0' + rest % 10);
            rest /= 10;
        } while (rest);
        if (v < 0) *--p = '-';
        const size_t n = size_t(end - p);
        std::memcpy(out, p, n);
        return out + n;
    }
    return nullptr;
}

}  // namespace

char* WriteDouble(char* out, double v, bool single) {
    if (!single)
        if (char* e = WriteShortDecimal(out, v)) return e;
    if (std::isnan(v)) {
        std::memcpy(out, "NAN", 3);
        return out + 3;
    }
    if (std::isinf(v)) {
        if (v < 0) *out++ = '-';
        std::memcpy(out, "INF", 3);
        return out + 3;
    }
    char buf[40];
    std::to_chars_result r = single ? std::to_chars(buf, buf + sizeof buf, float(v))
                                    : std::to_chars(buf, buf + sizeof buf, v);
    // "1e+20" / "1e-07" become "1E20" / "1E-7".
    char* e = static_cast<char*>(std::memchr(buf, 'e', size_t(r.ptr - buf)));
    if (!e) {
        std::memcpy(out, buf, size_t(r.ptr - buf));
        return out + (r.ptr - buf);
    }
    std::memcpy(out, buf, size_t(e - buf));
    out += e - buf;
    *out++ = 'E';
    const char* p = e + 1;
    if (*p == '+') ++p;
    else if (*p == '-') { *out++ = '-'; ++p; }
    while (p + 1 < r.ptr && *p == '0') ++p;
    std::memcpy(out, p, size_t(r.ptr - p));
    return out + (r.ptr - p);
}

char* WriteCurrency(char* out, Currency v) {
    int64_t raw = v.Raw();
    uint64_t mag = raw < 0 ? uint64_t(0) - uint64_t(raw) : uint64_t(raw);
    if (raw < 0) *out++ = '-';
    out = std::to_chars(out, out + 24, mag / 10000).ptr;
    unsigned frac = unsigned(mag % 10000);
    if (frac == 0) return out;
    char f[5] = {'.', char('0' + frac / 1000), char('0' + frac / 100 % 10),
                 char('0' + frac / 10 % 10), char('0' + frac % 10)};
    size_t len = 5;
    while (f[len - 1] == '0') --len;
    // All five written (the room holds kMaxValueText), the zeros after the last digit left
    // behind the answer.
    std::memcpy(out, f, 5);
    return out + len;
}

void AppendDate(std::string& out, int64_t day) {
    char buf[kMaxValueText];
    out.append(buf, size_t(WriteDate(buf, day) - buf));
}

void AppendTime(std::string& out, int64_t msOfDay) {
    char buf[kMaxValueText];
    out.append(buf, size_t(WriteTime(buf, msOfDay) - buf));
}

void AppendInt(std::string& out, int64_t v) {
    char buf[kMaxValueText];
    out.append(buf, size_t(WriteInt(buf, v) - buf));
}

void AppendDouble(std::string& out, double v, bool single) {
    char buf[kMaxValueText];
    out.append(buf, size_t(WriteDouble(buf, v, single) - buf));
}

void AppendCurrency(std::string& out, Currency v) {
    char buf[kMaxValueText];
    out.append(buf, size_t(WriteCurrency(buf, v) - buf));
}

namespace {

// The bytes of eight that need a look (a control character, one of & < > " or a byte of a
// multi-byte sequence), each marked by its high bit; none in most of a text, which is then
// skipped a word at a time. A byte above a marked one may be marked without cause (a borrow
// runs upwards), never one below: the lowest mark is the first byte that needs a look.
inline uint64_t LookMask(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kHigh = 0x8080808080808080ULL;
    const auto hasByte = [w](uint8_t c) {
        const uint64_t x = w ^ (kOnes * c);
        return (x - kOnes) & ~x & kHigh;
    };
    const uint64_t below20 = (w - kOnes * 0x20) & ~w & kHigh;
    return (w & kHigh) | below20 | hasByte('&') | hasByte('<') | hasByte('>') | hasByte('"');
}

}  // namespace

namespace {

// The escaping walk, for both outputs: sink.Copy(data, n) takes bytes as they are, sink.Put
// an escape; plain runs are copied whole.
template <class Sink>
void Escape(std::string_view s, Sink& sink) {
    size_t run = 0;  // start of the bytes not yet copied
    for (size_t i = 0; i < s.size();) {
        if (i + 8 <= s.size()) {
            uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            const uint64_t look = LookMask(w);
            if (look == 0) {
                i += 8;
                continue;
            }
            // Straight to the first byte that needs a look (the word's first byte is the
            // lowest on a little-endian machine).
            if constexpr (std::endian::native == std::endian::little) i += size_t(std::countr_zero(look)) / 8;
        }
        const uint8_t c = uint8_t(s[i]);
        const uint8_t kind = kEscape[c];
        if (kind == 0) { ++i; continue; }
        if (kind == 3) {
            // Two-byte sequences (the accented letters) are the common ones.
            if (c >= 0xC2 && c <= 0xDF && i + 1 < s.size() && (uint8_t(s[i + 1]) & 0xC0) == 0x80) {
                i += 2;
                continue;
            }
            if (const size_t len = Utf8SequenceLength(s, i)) {
                i += len;
                continue;
            }
        }
        sink.Copy(s.data() + run, i - run);
        switch (s[i]) {
            case '&': sink.Put("&amp;"); break;
            case '<': sink.Put("&lt;"); break;
            case '>': sink.Put("&gt;"); break;
            case '"': sink.Put("&quot;"); break;
            case '\t': sink.Put("&#9;"); break;
            case '\n': sink.Put("&#10;"); break;
            case '\r': sink.Put("&#13;"); break;
            default: sink.Put(kReplacement); break;
        }
        ++i;
        run = i;
    }
    sink.Copy(s.data() + run, s.size() - run);
}

}  // namespace

void AppendEscaped(std::string& out, std::string_view s) {
    struct Sink {
        std::string& out;
        void Copy(const char* p, size_t n) { out.append(p, n); }
        void Put(std::string_view e) { out += e; }
    } sink{out};
    Escape(s, sink);
}

char* WriteEscaped(char* p, std::string_view s) {
    struct Sink {
        char* p;
        void Copy(const char* from, size_t n) {
            std::memcpy(p, from, n);
            p += n;
        }
        void Put(std::string_view e) {
            std::memcpy(p, e.data(), e.size());
            p += e.size();
        }
    } sink{p};
    Escape(s, sink);
    return sink.p;
}

namespace {
// Length of the _xHHHH_ (or _xHHHHHHHH_) escape at i of an XML name (0 when there is none),
// and the character it stands for.
size_t EscapeAt(std::string_view xmlName, size_t i, char32_t& c) {
    if (xmlName.compare(i, 2, "_x") != 0) return 0;
    for (size_t digits : {size_t(4), size_t(8)}) {
        if (i + 2 + digits >= xmlName.size() || xmlName[i + 2 + digits] != '_') continue;
        uint32_t v = 0;
        bool hex = true;
        for (size_t k = 0; k < digits && hex; ++k) {
            const char h = xmlName[i + 2 + k];
            const int d = h >= '0' && h <= '9'   ? h - '0'
                          : h >= 'A' && h <= 'F' ? h - 'A' + 10
                          : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                                 : -1;
            hex = d >= 0;
            v = v * 16 + uint32_t(d);
        }
        if (!hex || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) continue;
        c = char32_t(v);
        return 3 + digits;
    }
    return 0;
}
}  // namespace

std::string XmlName(std::string_view name) {
    // The two attribute names a row uses for itself never name a field.
    bool reserved = name == "RowState" || name == "RowNulls";
    bool plain = !name.empty() && !reserved;
    // A "_" that the reader could take for an escape's start (followed by "x" and four hex
    // digits, the closing "_" possibly coming from the escape of the next character) is
    // itself written as one, so the name reads back as it was.
    auto escapeLike = [&](size_t i) {
        if (name.compare(i, 2, "_x") != 0 || i + 6 > name.size()) return false;
        for (size_t k = i + 2; k < i + 6; ++k)
            if (!std::isxdigit(static_cast<unsigned char>(name[k]))) return false;
        return true;
    };
    for (size_t i = 0; plain && i < name.size(); ++i) {
        char c = name[i];
        if (escapeLike(i)) { plain = false; break; }
        if (uint8_t(c) >= 0x80) { plain = false; break; }  // checked by code point below
        if (!(i == 0 ? IsNameStart(char32_t(c)) : IsNameChar(char32_t(c)))) plain = false;
    }
    if (plain) return std::string(name);

    std::string out;
    bool first = true;
    size_t at = 0;  // byte offset of c in name
    for (char32_t c : Utf8Decode(name)) {
        bool ok = (first ? IsNameStart(c) && !reserved : IsNameChar(c)) && !(c == U'_' && escapeLike(at));
        first = false;
        at += Utf8Encode(c).size();
        if (ok) {
            out += Utf8Encode(c);
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, c > 0xFFFF ? "_x%08X_" : "_x%04X_", unsigned(c));
            out += buf;
        }
    }
    if (out.empty()) out = "_";
    return out;
}

std::string NameFromXml(std::string_view xmlName) {
    auto escape = [&](size_t i, char32_t& c) { return EscapeAt(xmlName, i, c); };
    std::string out;
    for (size_t i = 0; i < xmlName.size();) {
        char32_t c = 0;
        if (const size_t n = escape(i, c)) {
            out += Utf8Encode(c);
            i += n;
        } else {
            out.push_back(xmlName[i++]);
        }
    }
    return out;
}

bool ParseInt(std::string_view s, int64_t& out) {
    if (s.empty()) return false;
    const char* b = s.data();
    const char* e = b + s.size();
    if (*b == '+') ++b;
    auto r = std::from_chars(b, e, out);
    return r.ec == std::errc() && r.ptr == e;
}

bool ParseDouble(std::string_view s, double& out) {
    if (s.empty()) return false;
    if (s == "NAN" || s == "NaN" || s == "nan") { out = std::nan(""); return true; }
    if (s == "INF" || s == "Inf" || s == "inf") { out = HUGE_VAL; return true; }
    if (s == "-INF" || s == "-Inf" || s == "-inf") { out = -HUGE_VAL; return true; }
    std::string tmp;
    std::string_view t = s;
    if (t.find(',') != std::string_view::npos) {  // a decimal comma from a careless writer
        tmp.assign(t);
        for (auto& c : tmp) if (c == ',') c = '.';
        t = tmp;
    }
    const char* b = t.data();
    const char* e = b + t.size();
    if (*b == '+') ++b;
    if (b == e || !((*b >= '0' && *b <= '9') || *b == '-' || *b == '.')) return false;
    auto r = std::from_chars(b, e, out, std::chars_format::general);
    return r.ec == std::errc() && r.ptr == e && std::isfinite(out);
}

bool ParseCurrency(std::string_view s, Currency& out) {
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    uint64_t whole = 0;
    size_t digits = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
        if (__builtin_mul_overflow(whole, 10u, &whole) ||
            __builtin_add_overflow(whole, uint64_t(s[i] - '0'), &whole))
            return false;
    }
    uint64_t frac = 0;
    int fracDigits = 0;
    bool roundUp = false;
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        ++i;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++digits) {
            if (fracDigits < 4) {
                frac = frac * 10 + uint64_t(s[i] - '0');
                ++fracDigits;
            } else if (fracDigits == 4) {
                roundUp = s[i] >= '5';
                ++fracDigits;
            }
        }
    }
    if (digits == 0) return false;
    if (i < s.size()) {
        // An exponent form: read it as a number and round to four places.
        if (s[i] != 'e' && s[i] != 'E') return false;
        double d;
        if (!ParseDouble(s, d) || std::fabs(d) >= 9.2e14) return false;
        out = Currency::FromRaw(std::llround(d * 10000.0));
        return true;
    }
    for (; fracDigits < 4; ++fracDigits) frac *= 10;
    uint64_t raw;
    if (__builtin_mul_overflow(whole, uint64_t(10000), &raw) ||
        __builtin_add_overflow(raw, frac + (roundUp ? 1 : 0), &raw) ||
        raw > uint64_t(INT64_MAX))
        return false;
    out = Currency::FromRaw(neg ? -int64_t(raw) : int64_t(raw));
    return true;
}

bool ParseDate(std::string_view s, int64_t& day) {
    unsigned y, m, d;
    if (s.size() != 8 || !Digits(s, 0, 4, y) || !Digits(s, 4, 2, m) || !Digits(s, 6, 2, d))
        return false;
    if (y == 0 || m < 1 || m > 12 || d < 1) return false;
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return false;
    day = DaysFromCivil(y, m, d);
    return true;
}

bool ParseTime(std::string_view s, int64_t& msOfDay) {
    // hh:mm:ss followed by three digits of milliseconds (or ".fff"), or nothing.
    unsigned h, n, sec, ms = 0;
    if (s.size() < 8 || !Digits(s, 0, 2, h) || s[2] != ':' || !Digits(s, 3, 2, n) ||
        s[5] != ':' || !Digits(s, 6, 2, sec))
        return false;
    std::string_view rest = s.substr(8);
    if (!rest.empty() && rest[0] == '.') rest.remove_prefix(1);
    if (!rest.empty() && (rest.size() != 3 || !Digits(rest, 0, 3, ms))) return false;
    if (h > 23 || n > 59 || sec > 59) return false;
    msOfDay = ((int64_t(h) * 60 + n) * 60 + sec) * 1000 + ms;
    return true;
}

bool ParseDateTime(std::string_view s, double& out) {
    int64_t day, ms = 0;
    if (s.size() < 8 || !ParseDate(s.substr(0, 8), day)) return false;
    if (s.size() > 8) {
        if (s[8] != 'T' && s[8] != 't' && s[8] != ' ') return false;
        if (!ParseTime(s.substr(9), ms)) return false;
    }
    out = JoinDateTime(day, ms);
    return true;
}

bool ParseBool(std::string_view s, bool& out) {
    auto same = [&](std::string_view w) {
        if (s.size() != w.size()) return false;
        for (size_t i = 0; i < s.size(); ++i)
            if ((s[i] | 0x20) != w[i]) return false;
        return true;
    };
    if (same("true") || s == "1" || s == "-1") { out = true; return true; }
    if (same("false") || s == "0") { out = false; return true; }
    return false;
}

}  // namespace platform::packet_text
