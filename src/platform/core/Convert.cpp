// Convert: number and date formatting and strict parsing with the system's formats.
// Numbers are formatted from a decimal digit string, never from binary arithmetic on the
// double: a double is first written with 15 significant digits (the precision it really
// carries) and a Currency with its exact digits, and all rounding (half away from zero)
// happens on those digits. That keeps 1.005 at "1,01" and 0.1 + 0.2 at "0,3".
#include "platform/core/Convert.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/core/Variant.h"

namespace platform {
namespace {

// ---------------------------------------------------------------------------------
// Decimal digit strings

// value = 0.d1 d2 d3 ... x 10^point; digits has no leading or trailing zeros and is empty
// for zero. "point" is therefore the count of integer digits when positive.
struct Decimal {
    // Kept apart from the digits and not cleared by rounding: -0.001 rounded to two decimals is
    // zero with neg still true, so code that writes a sign tests IsZero as well.
    bool neg = false;
    std::string digits;
    int point = 0;

    bool IsZero() const { return digits.empty(); }

    // Restores the form described above after the digits change. For example, digits 00120 with
    // point 3 lose two leading zeros, giving point 1, and then the trailing zero: 12 with point 1,
    // which is 1.2.
    void Normalize() {
        size_t lead = 0;
        while (lead < digits.size() && digits[lead] == '0') ++lead;
        digits.erase(0, lead);
        // Dropping a leading zero moves the first digit one place, so the point moves with it;
        // trailing zeros carry no position and leave it alone.
        point -= int(lead);
        while (!digits.empty() && digits.back() == '0') digits.pop_back();
        if (digits.empty()) point = 0;
    }

    // Digit at the given power of ten position: 0 is the units, -1 the first decimal.
    char DigitAt(int power) const {
        // For 1.25 (digits 125, point 1) power 0 gives index 0, the 1, and power -1 gives index 1,
        // the 2. Positions outside the stored digits read as zero, which restores the zeros
        // Normalize removed.
        const int idx = point - 1 - power;
        if (idx < 0 || idx >= int(digits.size())) return '0';
        return digits[size_t(idx)];
    }

    // Keeps `keep` leading digits, rounding half away from zero on the next one.
    void RoundToDigits(int keep) {
        if (keep >= int(digits.size())) return;
        // A negative count means the value starts more than one place below the last one kept, so
        // it cannot reach half of it: 0.004 to one decimal has point -2, keep -1, and becomes
        // zero.
        if (keep < 0) {
            digits.clear();
            Normalize();
            return;
        }
        // The next digit alone decides, since the digits are a magnitude and half goes away from
        // zero. With keep 0 this still works: 0.06 to one decimal looks at the 6 and becomes 0.1.
        const bool up = digits[size_t(keep)] >= '5';
        digits.resize(size_t(keep));
        if (up) {
            int i = keep - 1;
            while (i >= 0 && digits[size_t(i)] == '9') digits[size_t(i--)] = '0';
            // The carry ran through the whole number, so a digit is added in front: 9.99 to one
            // decimal goes from 99 to 00, then 100 with point 2, which is 10.
            if (i < 0) {
                digits.insert(digits.begin(), '1');
                ++point;
            } else {
                ++digits[size_t(i)];
            }
        }
        Normalize();
    }

    // The integer digits plus the decimals are the digits to keep: 1.005 has digits 1005 and point
    // 1, so two decimals keep three digits, the next is 5, and the result is 1.01.
    void RoundToDecimals(int decimals) { RoundToDigits(point + decimals); }

    // Integer part digits ("" when below one).
    std::string IntDigits() const {
        if (point <= 0) return {};
        std::string s = digits.substr(0, std::min(size_t(point), digits.size()));
        // Puts back the zeros Normalize cut: 1200 is stored as 12 with point 4 and needs two more.
        s.append(size_t(point) - s.size(), '0');
        return s;
    }
};

Decimal DecimalFromDouble(double v, int significant = 15) {
    Decimal d;
    // NaN and infinity come out as zero too, so they have to be caught with SpecialText before
    // this call.
    if (v == 0 || !std::isfinite(v)) return d;
    // The text printf's "%.*e" writes, character for character, at a fraction of its cost
    // (a list formats tens of thousands of amounts).
    char buf[64];
    *std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific, significant - 1).ptr = '\0';
    const char* p = buf;
    if (*p == '-') {
        d.neg = true;
        ++p;
    }
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') d.digits += *p;
    // The scientific text has one digit before the point and Decimal has none, hence the 1 added:
    // 1.25e+02 becomes digits 125 with point 3.
    d.point = (*p == 'e' ? std::atoi(p + 1) : 0) + 1;
    d.Normalize();
    return d;
}

Decimal DecimalFromCurrency(Currency c) {
    Decimal d;
    int64_t raw = c.Raw();
    d.neg = raw < 0;
    // Negated as unsigned, because the lowest 64-bit value has no positive counterpart in the
    // signed type.
    const unsigned long long mag = d.neg ? 0ULL - (unsigned long long)raw : (unsigned long long)raw;
    d.digits = std::to_string(mag);
    // The raw value counts ten-thousandths: 12345 has five digits, so point 1 and 1.2345; 5 has
    // one digit, so point -3 and 0.0005.
    d.point = int(d.digits.size()) - 4;
    d.Normalize();
    return d;
}

std::string Quote(std::string_view text) { return "'" + std::string(text) + "'"; }

// ---------------------------------------------------------------------------------
// General (FloatToStr) form

std::string ExponentText(int exp, bool plusSign, int minDigits) {
    // A minus is written whatever plusSign says; plusSign concerns the other exponents. For
    // example, 5 with a plus sign and three digits gives +005.
    std::string s = std::to_string(exp < 0 ? -exp : exp);
    if (int(s.size()) < minDigits) s.insert(0, size_t(minDigits) - s.size(), '0');
    if (exp < 0) return "-" + s;
    return plusSign ? "+" + s : s;
}

// Writes plain digits while the point lies between -3 and the precision, and the exponent form
// outside that range: 0.0001 has point -3 and stays plain, 0.00001 has point -4 and becomes 1E-5.
std::string GeneralText(Decimal d, int precision, const FormatSettings& fs) {
    d.RoundToDigits(precision);
    // Returning before the sign is written keeps a negative value rounded to zero from showing a
    // minus.
    if (d.IsZero()) return "0";
    std::string out = d.neg ? "-" : "";
    if (d.point > precision || d.point < -3) {
        out += d.digits[0];
        if (d.digits.size() > 1) {
            out += fs.DecimalSeparator;
            out += d.digits.substr(1);
        }
        out += 'E';
        out += ExponentText(d.point - 1, false, 1);
        return out;
    }
    std::string ip = d.IntDigits();
    out += ip.empty() ? "0" : ip;
    // There are decimals only when the digits reach past the point. The loop stops at the last
    // stored digit, so no trailing zeros appear: 125 with point 1 writes positions -1 and -2.
    if (int(d.digits.size()) > d.point) {
        out += fs.DecimalSeparator;
        for (int pw = -1; pw >= d.point - int(d.digits.size()); --pw) out += d.DigitAt(pw);
    }
    return out;
}

// Fixed decimals with an optional thousands separator.
std::string FixedText(Decimal d, int decimals, bool thousands, const FormatSettings& fs) {
    d.RoundToDecimals(decimals);
    std::string ip = d.IntDigits();
    if (ip.empty()) ip = "0";
    // Tested after the rounding, so -0.004 with two decimals gives a plain zero.
    std::string out = (d.neg && !d.IsZero()) ? "-" : "";
    for (size_t i = 0; i < ip.size(); ++i) {
        out += ip[i];
        // The digits still to come decide the separator: in 1234567 one follows the 1, with six
        // left, and another the 4, with three left.
        const size_t left = ip.size() - i - 1;
        if (thousands && left > 0 && left % 3 == 0) out += fs.ThousandSeparator;
    }
    if (decimals > 0) {
        out += fs.DecimalSeparator;
        for (int k = 1; k <= decimals; ++k) out += d.DigitAt(-k);
    }
    return out;
}

std::string SpecialText(double v) {
    // NaN has to be tested first, because it compares false with 0 and would be written as INF.
    if (std::isnan(v)) return "NAN";
    return v < 0 ? "-INF" : "INF";
}

// ---------------------------------------------------------------------------------
// Number masks

struct MaskSection {
    // A view into the mask, so the mask must outlive the section.
    std::string_view text;
    bool thousands = false;
    bool scientific = false;
    bool expPlus = false;     // "E+": sign always shown
    int expDigits = 0;
    int intPlaceholders = 0;  // "0" and "#" before the decimal point
    int minInt = 0;           // integer placeholders from the first "0" on
    int decimals = 0;         // placeholders after the point
    int minDecimals = 0;      // up to the last "0" after the point
};

// Splits at ';' outside quotes.
std::vector<std::string_view> SplitSections(std::string_view mask) {
    // A ';' inside quotes belongs to the text, and an unclosed quote runs to the end of the mask.
    // The last piece is added after the loop even when empty, so the result has at least one
    // section.
    std::vector<std::string_view> out;
    size_t start = 0;
    char quote = 0;
    for (size_t i = 0; i < mask.size(); ++i) {
        const char c = mask[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            out.push_back(mask.substr(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(mask.substr(start));
    return out;
}

// An E counts as an exponent only with a sign right after it; otherwise it is ordinary text of the
// mask.
bool IsExponentAt(std::string_view s, size_t i) {
    return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

MaskSection AnalyseSection(std::string_view text) {
    MaskSection m;
    m.text = text;
    bool afterPoint = false;
    char quote = 0;
    int zerosSeen = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if (m.scientific) {
            // Nothing after the exponent changes the counts, though quotes are still followed so
            // that their contents stay skipped.
            continue;
        } else if (c == '0' || c == '#') {
            if (afterPoint) {
                ++m.decimals;
                // Takes the count so far, not one more, so a '#' before the last '0' becomes
                // compulsory: 0.0# needs one decimal and 0.#0 needs two.
                if (c == '0') m.minDecimals = m.decimals;
            } else {
                ++m.intPlaceholders;
                // Once a '0' was seen, a later '#' counts as well: #,##0 needs one integer digit,
                // while 0## needs three.
                if (c == '0' || zerosSeen) ++zerosSeen;
            }
        } else if (c == '.' && !afterPoint) {
            afterPoint = true;
        } else if (c == ',' && !afterPoint) {
            m.thousands = true;
        } else if (IsExponentAt(text, i)) {
            m.scientific = true;
            m.expPlus = text[i + 1] == '+';
            size_t k = i + 2;
            while (k < text.size() && text[k] == '0') {
                ++m.expDigits;
                ++k;
            }
        }
    }
    m.minInt = zerosSeen;
    return m;
}

// Writes one section for a non-negative rounded value.
std::string RenderSection(const MaskSection& m, const Decimal& value, const FormatSettings& fs) {
    std::string out;
    std::string intDigits;
    std::string fracDigits;
    int exponent = 0;
    if (m.scientific) {
        // A mask without integer places still needs one digit before the exponent.
        const int intPh = std::max(1, m.intPlaceholders);
        Decimal d = value;
        if (!d.IsZero()) {
            // The rounding comes before the exponent is taken, since a carry moves the point. With
            // 0.00E+00, 1234.5 keeps digits 123 and point 4, so exponent 3; 9.999 rounds up to 10
            // and gets exponent 1.
            d.RoundToDigits(intPh + m.decimals);
            exponent = d.point - intPh;
        }
        for (int k = 0; k < intPh; ++k)
            intDigits += k < int(d.digits.size()) ? d.digits[size_t(k)] : '0';
        for (int k = 0; k < m.decimals; ++k) {
            const size_t idx = size_t(intPh + k);
            fracDigits += idx < d.digits.size() ? d.digits[idx] : '0';
        }
    } else {
        // The value arrives already rounded to this section's decimals, so its digits are only
        // copied. Below one there are no integer digits, and the zeros the mask demands are added
        // in front.
        intDigits = value.IntDigits();
        if (int(intDigits.size()) < m.minInt) intDigits.insert(0, size_t(m.minInt - int(intDigits.size())), '0');
        for (int k = 1; k <= m.decimals; ++k) fracDigits += value.DigitAt(-k);
    }
    // Optional decimals ("#" after the last "0") are dropped when they are zeros.
    while (int(fracDigits.size()) > m.minDecimals && fracDigits.back() == '0') fracDigits.pop_back();

    const int n = int(intDigits.size());
    int placeholder = 0;  // integer placeholders already passed
    int emitted = 0;      // integer digits already written
    size_t fracIndex = 0;
    bool afterPoint = false;
    char quote = 0;
    // Writes the next integer digits. The separator depends on the digits left, not on where the
    // comma stands in the mask, so it also falls right when one placeholder takes several digits.
    auto emitInt = [&](int count) {
        for (int k = 0; k < count; ++k) {
            out += intDigits[size_t(emitted++)];
            const int left = n - emitted;
            if (m.thousands && left > 0 && left % 3 == 0) out += fs.ThousandSeparator;
        }
    };
    const std::string_view t = m.text;
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                out += c;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if ((c == '0' || c == '#') && !afterPoint) {
            // Digits that do not fit the placeholders all go at the first one; each later
            // placeholder writes the digit that falls on it, right-aligned.
            const int slotsLeft = m.intPlaceholders - placeholder;  // including this one
            // With #,##0 and 12345 the first of four placeholders takes 5 - 4 + 1 = 2 digits and
            // the others one each. With 7 the first three write nothing, because fewer digits
            // remain than places, and the last writes the 7.
            int count;
            if (placeholder == 0)
                count = std::max(0, n - slotsLeft + 1);
            else
                count = (n - emitted) >= slotsLeft ? 1 : 0;
            emitInt(std::min(count, n - emitted));
            ++placeholder;
        } else if (c == '.' && !afterPoint) {
            afterPoint = true;
            if (emitted < n) emitInt(n - emitted);  // a mask with no integer places
            // When the optional decimals were dropped altogether, the separator goes too: 5 under
            // 0.## is written as 5.
            if (!fracDigits.empty()) out += fs.DecimalSeparator;
        } else if ((c == '0' || c == '#') && afterPoint) {
            if (fracIndex < fracDigits.size()) out += fracDigits[fracIndex++];
        } else if (c == ',') {
            // The thousands flag; placed by digit position, not here.
        } else if (m.scientific && IsExponentAt(t, i)) {
            if (emitted < n) emitInt(n - emitted);
            out += c;
            out += ExponentText(exponent, m.expPlus, m.expDigits);
            // Steps over the sign and the zeros already used for the width; the loop's own
            // increment passes the E.
            i += 1 + size_t(m.expDigits);
        } else {
            out += c;
        }
    }
    return out;
}

std::string FormatDecimal(std::string_view mask, Decimal value, const FormatSettings& fs,
                          const std::string& generalFallback) {
    // An empty mask asks for the general form, which the public routines prepare in that case
    // alone.
    if (mask.empty()) return generalFallback;
    const std::vector<std::string_view> sections = SplitSections(mask);
    const bool negative = value.neg && !value.IsZero();
    std::string_view chosen = sections[0];
    bool minus = false;
    // A negative section stands in for the sign, so no minus is added with it. When that section
    // is missing or empty, the first one is used with a minus in front.
    if (negative && sections.size() > 1 && !sections[1].empty())
        chosen = sections[1];
    else if (negative)
        minus = true;
    MaskSection m = AnalyseSection(chosen);
    Decimal mag = value;
    mag.neg = false;
    if (!m.scientific) mag.RoundToDecimals(m.decimals);
    // Zero is judged after rounding: 0.001 under a first section with two decimals counts as zero
    // and takes the third section, if that one is not empty.
    if (mag.IsZero() && sections.size() > 2 && !sections[2].empty()) {
        m = AnalyseSection(sections[2]);
        minus = false;
        if (!m.scientific) mag.RoundToDecimals(m.decimals);
    }
    // A small negative that rounds away loses its minus, so -0.001 under 0.00 reads as zero.
    if (mag.IsZero() && !m.scientific) minus = false;
    std::string out = RenderSection(m, mag, fs);
    return minus ? "-" + out : out;
}

// ---------------------------------------------------------------------------------
// Date patterns

std::string Pad(int v, int width) {
    std::string s = std::to_string(v);
    if (int(s.size()) < width) s.insert(0, size_t(width - int(s.size())), '0');
    return s;
}

std::string CapitalizeFirst(const std::string& s) {
    if (s.empty()) return s;
    // Works on code points, not bytes, so an accented first letter, which takes more than one byte
    // in UTF-8, is raised whole.
    std::u32string u = Utf8Decode(s);
    u[0] = UpperChar(u[0]);
    return Utf8Encode(u);
}

bool StartsWithCi(std::string_view s, size_t i, std::string_view word) {
    // Needs i to be within s: the sizes are unsigned and the subtraction would wrap past the end.
    if (s.size() - i < word.size()) return false;
    for (size_t k = 0; k < word.size(); ++k)
        if (std::tolower((unsigned char)s[i + k]) != std::tolower((unsigned char)word[k])) return false;
    return true;
}

// Looks through the pattern beforehand, because the marker usually follows the hour it affects, as
// in hh:nn am/pm. Quoted text does not count.
bool HasAmPm(std::string_view pattern) {
    char quote = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (StartsWithCi(pattern, i, "am/pm") || StartsWithCi(pattern, i, "a/p") ||
                   StartsWithCi(pattern, i, "ampm")) {
            return true;
        }
    }
    return false;
}

void AppendDatePattern(std::string& out, std::string_view pattern, const DateParts& p, int weekDay,
                       const FormatSettings& fs, int depth) {
    // The letters c, t and ddddd expand a format from the settings, which may hold such letters
    // itself; the limit stops a format that names itself from recursing without end.
    if (depth > 2) return;
    const bool twelve = HasAmPm(pattern);
    // The last pattern letter seen, by which an m run is read as minutes or month. Separators,
    // blanks and quoted text leave it unchanged, so hh:mm still sees the h.
    char lastLetter = 0;
    size_t i = 0;
    auto countRun = [&](char lower) {
        size_t n = 0;
        while (i + n < pattern.size() && std::tolower((unsigned char)pattern[i + n]) == lower) ++n;
        return int(n);
    };
    while (i < pattern.size()) {
        const char c = pattern[i];
        const char lc = char(std::tolower((unsigned char)c));
        if (c == '\'' || c == '"') {
            const size_t end = pattern.find(c, i + 1);
            // An unclosed quote copies the rest of the pattern as literal text.
            const size_t stop = end == std::string_view::npos ? pattern.size() : end;
            out.append(pattern.substr(i + 1, stop - i - 1));
            i = stop == pattern.size() ? stop : stop + 1;
            continue;
        }
        if (lc == 'a') {
            if (StartsWithCi(pattern, i, "am/pm")) {
                const bool pm = p.Hour >= 12;
                // The marker is copied from the pattern, so it keeps the case written there: am/pm
                // gives pm and AM/PM gives PM. The ampm form below has fixed capitals instead.
                const std::string_view src = pattern.substr(pm ? i + 3 : i, 2);
                out.append(src);
                i += 5;
                continue;
            }
            if (StartsWithCi(pattern, i, "a/p")) {
                out += pattern[p.Hour >= 12 ? i + 2 : i];
                i += 3;
                continue;
            }
            if (StartsWithCi(pattern, i, "ampm")) {
                out += p.Hour >= 12 ? "PM" : "AM";
                i += 4;
                continue;
            }
            out += c;
            ++i;
            continue;
        }
        int n;
        switch (lc) {
            case 'd':
                n = countRun('d');
                i += size_t(n);
                lastLetter = 'd';
                // One or two letters give the number, three or four a name, and longer runs a
                // whole date format from the settings. Week days count from 1, as months do, hence
                // the minus one in the name lookups.
                if (n == 1) out += std::to_string(p.Day);
                else if (n == 2) out += Pad(p.Day, 2);
                else if (n == 3) out += fs.ShortDayNames[size_t(weekDay - 1)];
                else if (n == 4) out += fs.LongDayNames[size_t(weekDay - 1)];
                else if (n == 5) AppendDatePattern(out, fs.ShortDateFormat, p, weekDay, fs, depth + 1);
                else AppendDatePattern(out, fs.LongDateFormat, p, weekDay, fs, depth + 1);
                break;
            case 'm':
                n = countRun('m');
                i += size_t(n);
                // One or two letters right after an hour are minutes; three or more are a month
                // name even there.
                if (lastLetter == 'h' && n <= 2) {
                    out += n == 1 ? std::to_string(p.Minute) : Pad(p.Minute, 2);
                } else if (n == 1) {
                    out += std::to_string(p.Month);
                } else if (n == 2) {
                    out += Pad(p.Month, 2);
                } else if (n == 3) {
                    out += fs.ShortMonthNames[size_t(p.Month - 1)];
                } else if (n == 4) {
                    out += fs.LongMonthNames[size_t(p.Month - 1)];
                } else {
                    out += CapitalizeFirst(fs.LongMonthNames[size_t(p.Month - 1)]);
                }
                // Set after the minutes test, so in hh:mm mm the first run is the minutes and the
                // second the month.
                lastLetter = 'm';
                break;
            case 'y':
                n = countRun('y');
                i += size_t(n);
                lastLetter = 'y';
                // Up to two letters give the last two digits of the year; three or more give four
                // digits.
                out += n <= 2 ? Pad(p.Year % 100, 2) : Pad(p.Year, 4);
                break;
            case 'h': {
                n = countRun('h');
                i += size_t(n);
                lastLetter = 'h';
                int h = p.Hour;
                if (twelve) {
                    // On the twelve-hour clock 13 becomes 1, while 0 and 12 both leave 0 and are
                    // shown as 12.
                    h %= 12;
                    if (h == 0) h = 12;
                }
                out += n == 1 ? std::to_string(h) : Pad(h, 2);
                break;
            }
            case 'n':
                n = countRun('n');
                i += size_t(n);
                lastLetter = 'n';
                out += n == 1 ? std::to_string(p.Minute) : Pad(p.Minute, 2);
                break;
            case 's':
                n = countRun('s');
                i += size_t(n);
                lastLetter = 's';
                out += n == 1 ? std::to_string(p.Second) : Pad(p.Second, 2);
                break;
            case 'z':
                n = countRun('z');
                i += size_t(n);
                lastLetter = 'z';
                out += n < 3 ? std::to_string(p.Millisecond) : Pad(p.Millisecond, 3);
                break;
            case 't':
                n = countRun('t');
                i += size_t(n);
                lastLetter = 't';
                AppendDatePattern(out, n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, p, weekDay, fs,
                                  depth + 1);
                break;
            case 'c':
                ++i;
                lastLetter = 'c';
                AppendDatePattern(out, fs.ShortDateFormat, p, weekDay, fs, depth + 1);
                // At exactly midnight the date stands alone, so DateTimeToStr shows no time for a
                // pure date.
                if (p.Hour || p.Minute || p.Second || p.Millisecond) {
                    out += ' ';
                    AppendDatePattern(out, fs.LongTimeFormat, p, weekDay, fs, depth + 1);
                }
                break;
            case '/':
                ++i;
                out += fs.DateSeparator;
                break;
            case ':':
                ++i;
                out += fs.TimeSeparator;
                break;
            default:
                // An unknown letter ends the link between an hour and a following m, which then
                // means the month.
                if (lc >= 'a' && lc <= 'z') lastLetter = lc;
                out += c;
                ++i;
                break;
        }
    }
}

// ---------------------------------------------------------------------------------
// Parsing

struct Scanner {
    // A view of the text being read, which must outlive the scanner. The readers advance i and may
    // leave it advanced when they fail.
    std::string_view s;
    size_t i = 0;

    void SkipBlanks() {
        while (i < s.size() && (unsigned char)s[i] <= ' ') ++i;
    }
    bool AtEnd() const { return i >= s.size(); }
    bool Take(char c) {
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    // Unsigned decimal number of at most maxDigits digits; digits receives the count.
    bool Number(int& value, int& digits, int maxDigits) {
        digits = 0;
        value = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            // One digit too many fails the read instead of splitting the number, so 20245 is not
            // taken as 2024 followed by 5. The limit also keeps value within an int.
            if (digits == maxDigits) return false;
            value = value * 10 + (s[i] - '0');
            ++digits;
            ++i;
        }
        return digits > 0;
    }
};

// Cuts control characters as well as blanks. The unsigned cast matters: bytes of accented letters
// would otherwise be negative where char is signed, and be cut too.
std::string_view TrimView(std::string_view t) {
    size_t a = 0, b = t.size();
    while (a < b && (unsigned char)t[a] <= ' ') ++a;
    while (b > a && (unsigned char)t[b - 1] <= ' ') --b;
    return t.substr(a, b - a);
}

// Accepts blanks around the number, one sign, and a hexadecimal prefix of $ or 0x; narrow applies
// the 32-bit limits. out is written only on success.
bool ParseInt(std::string_view text, int64_t& out, bool narrow) {
    std::string_view t = TrimView(text);
    if (t.empty()) return false;
    bool neg = false;
    if (t[0] == '+' || t[0] == '-') {
        neg = t[0] == '-';
        t.remove_prefix(1);
    }
    int base = 10;
    if (!t.empty() && t[0] == '$') {
        base = 16;
        t.remove_prefix(1);
    } else if (t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        t.remove_prefix(2);
    }
    // A sign or prefix with nothing after it is no number.
    if (t.empty()) return false;
    uint64_t mag = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), mag, base);
    // Digits must fill the rest of the text: 12a, a second sign and a value beyond 64 bits are
    // refused here.
    if (ec != std::errc() || ptr != t.data() + t.size()) return false;
    if (base == 16) {
        // Hexadecimal is a bit pattern: $FFFFFFFF is -1 for a 32-bit integer.
        if (narrow) {
            if (mag > 0xFFFFFFFFull) return false;
            int64_t v = int32_t(uint32_t(mag));
            out = neg ? -v : v;
        } else {
            int64_t v = int64_t(mag);
            out = neg ? int64_t(0ULL - uint64_t(v)) : v;
        }
        return true;
    }
    // The negative side reaches one further than the positive: -2147483648 fits 32 bits and
    // 2147483648 does not.
    const uint64_t limit = narrow ? (neg ? 2147483648ull : 2147483647ull)
                                  : (neg ? 9223372036854775808ull : 9223372036854775807ull);
    if (mag > limit) return false;
    // Negated while unsigned, so that the lowest 64-bit value is reached without a signed
    // overflow.
    out = neg ? int64_t(0ULL - mag) : int64_t(mag);
    return true;
}

// A decimal number with the settings' decimal separator and an optional exponent; fills
// a canonical "[-]digits.digitsE+x" text for the exact conversions.
bool ScanFloatText(std::string_view text, const FormatSettings& fs, std::string& canonical) {
    std::string_view t = TrimView(text);
    if (t.empty()) return false;
    size_t i = 0;
    // Filled step by step and left partial on failure, so it may be used only after a true answer.
    canonical.clear();
    if (t[i] == '+' || t[i] == '-') {
        // A leading plus is accepted but not copied, because from_chars does not take one there.
        if (t[i] == '-') canonical += '-';
        ++i;
    }
    int digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        canonical += t[i++];
        ++digits;
    }
    // The thousands separator is not accepted: with a comma as decimal separator, 1.234,5 stops at
    // the point and fails the final length test.
    if (i < t.size() && t[i] == fs.DecimalSeparator) {
        ++i;
        canonical += '.';
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            canonical += t[i++];
            ++digits;
        }
    }
    // Digits on one side of the separator are enough, so ,5 and 5, both pass; a lone separator
    // does not.
    if (digits == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        canonical += 'e';
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) canonical += t[i++];
        int ed = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            canonical += t[i++];
            ++ed;
        }
        if (ed == 0) return false;
    }
    return i == t.size();
}

// Two-digit years fall between 1950 and 2049: 49 gives 2049 and 50 gives 1950.
int TwoDigitYear(int yy) { return yy < 50 ? 2000 + yy : 1900 + yy; }

int CurrentYear() {
    int y, m, d;
    DecodeDate(Today(), y, m, d);
    return y;
}

// Order of day, month and year in the short date format: "DMY", "MDY" or "YMD".
std::string DateOrder(const FormatSettings& fs) {
    std::string order;
    // Takes the first appearance of each letter, so dd/mm/yyyy gives DMY. A format that lacks one
    // of the three falls back to DMY.
    for (char c : fs.ShortDateFormat) {
        const char u = char(std::toupper((unsigned char)c));
        if ((u == 'D' || u == 'M' || u == 'Y') && order.find(u) == std::string::npos) order += u;
    }
    return order.size() == 3 ? order : "DMY";
}

bool ScanDate(Scanner& sc, const FormatSettings& fs, TDateTime& out) {
    int v[3], n[3];
    int count = 0;
    if (!sc.Number(v[0], n[0], 4)) return false;
    count = 1;
    // Stops after three parts and leaves anything further unread, for the caller to accept as a
    // time or refuse.
    while (count < 3 && sc.Take(fs.DateSeparator)) {
        if (!sc.Number(v[count], n[count], 4)) return false;
        ++count;
    }
    if (count < 2) return false;
    const std::string order = DateOrder(fs);
    int day = 0, month = 0, year = 0;
    if (count == 3) {
        for (int k = 0; k < 3; ++k) {
            if (order[size_t(k)] == 'D') {
                // A day or month typed with more than two digits is refused, so a year in the
                // wrong place is not taken for one.
                if (n[k] > 2) return false;
                day = v[k];
            } else if (order[size_t(k)] == 'M') {
                if (n[k] > 2) return false;
                month = v[k];
            } else {
                // The digits typed decide, not the value: 24 becomes 2024, while 0024 stays the
                // year 24.
                year = n[k] <= 2 ? TwoDigitYear(v[k]) : v[k];
            }
        }
    } else {
        // Day and month in the format's order, the current year.
        int k = 0;
        // With 5/3, a DMY format gives 5 March and an MDY format 3 May.
        for (char o : order) {
            if (o == 'Y') continue;
            if (n[k] > 2) return false;
            (o == 'D' ? day : month) = v[k];
            ++k;
        }
        year = CurrentYear();
    }
    return TryEncodeDate(year, month, day, out);
}

bool ScanTime(Scanner& sc, const FormatSettings& fs, TDateTime& out) {
    int h, m, s = 0, ms = 0, nd;
    if (!sc.Number(h, nd, 2)) return false;
    if (!sc.Take(fs.TimeSeparator)) return false;
    if (!sc.Number(m, nd, 2)) return false;
    if (sc.Take(fs.TimeSeparator)) {
        if (!sc.Number(s, nd, 2)) return false;
        // A point is accepted for the fraction whatever the settings' decimal separator is.
        if (sc.Take('.') || sc.Take(fs.DecimalSeparator)) {
            if (!sc.Number(ms, nd, 3)) return false;
            // The digits are a fraction of a second, so missing places are filled: 5 means 500 ms
            // and 05 means 50 ms.
            for (; nd < 3; ++nd) ms *= 10;
        }
    }
    // Blanks are consumed only together with a marker; otherwise the position goes back, and the
    // caller's end test sees whatever follows the time.
    const size_t save = sc.i;
    sc.SkipBlanks();
    if (sc.i < sc.s.size()) {
        const std::string_view rest = sc.s.substr(sc.i);
        const bool am = rest.size() >= 2 && StartsWithCi(rest, 0, "am");
        const bool pm = rest.size() >= 2 && StartsWithCi(rest, 0, "pm");
        if (am || pm) {
            if (h < 1 || h > 12) return false;
            // 12 am becomes 0, 12 pm stays 12 and 3 pm becomes 15. With a marker, hours 0 and 13
            // were refused just above.
            h = (h % 12) + (pm ? 12 : 0);
            sc.i += 2;
        } else {
            sc.i = save;
        }
    } else {
        sc.i = save;
    }
    return TryEncodeTime(h, m, s, ms, out);
}

[[noreturn]] void ThrowFormat(std::string_view format) {
    throw EConvertError("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

std::string PadChars(std::string s, int width, bool left) {
    // Widths count characters, not bytes, so columns with accented text still line up. left means
    // aligned to the left, with the blanks added after the text.
    const int len = int(CharLength(s));
    if (width > len) {
        if (left)
            s.append(size_t(width - len), ' ');
        else
            s.insert(0, size_t(width - len), ' ');
    }
    return s;
}

std::string MoneyText(const Decimal& d, int decimals, const FormatSettings& fs) {
    Decimal mag = d;
    mag.neg = false;
    std::string num = FixedText(mag, decimals, true, fs);
    // Rounded again only to learn whether the shown amount is zero; -0.001 with two decimals then
    // takes the positive layout instead of a minus or brackets.
    mag.RoundToDecimals(decimals);
    const std::string& cur = fs.CurrencyString;
    if (!d.neg || mag.IsZero()) {
        switch (fs.CurrencyFormat) {
            case 1: return num + cur;
            case 2: return cur + " " + num;
            case 3: return num + " " + cur;
            default: return cur + num;
        }
    }
    // Each number is one arrangement of sign or brackets, symbol and blank; 2 and unknown values
    // take the default, symbol then minus then amount.
    switch (fs.NegCurrFormat) {
        case 0: return "(" + cur + num + ")";
        case 1: return "-" + cur + num;
        case 3: return cur + num + "-";
        case 4: return "(" + num + cur + ")";
        case 5: return "-" + num + cur;
        case 6: return num + "-" + cur;
        case 7: return num + cur + "-";
        case 8: return "-" + num + " " + cur;
        case 9: return "-" + cur + " " + num;
        case 10: return num + " " + cur + "-";
        case 11: return cur + " " + num + "-";
        case 12: return cur + " -" + num;
        case 13: return num + "- " + cur;
        case 14: return "(" + cur + " " + num + ")";
        case 15: return "(" + num + " " + cur + ")";
        default: return cur + "-" + num;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------
// Public routines

std::string FormatFloat(std::string_view mask, double value, const FormatSettings& fs) {
    if (!std::isfinite(value)) return SpecialText(value);
    // The general text is built only for an empty mask, the one case in which FormatDecimal uses
    // it.
    return FormatDecimal(mask, DecimalFromDouble(value), fs,
                         mask.empty() ? FloatToStr(value, fs) : std::string());
}

std::string FormatCurr(std::string_view mask, Currency value, const FormatSettings& fs) {
    return FormatDecimal(mask, DecimalFromCurrency(value), fs,
                         mask.empty() ? CurrToStr(value, fs) : std::string());
}

std::string FormatDateTime(std::string_view pattern, TDateTime dt, const FormatSettings& fs) {
    const DateParts p = DecodeDateTime(dt);
    std::string out;
    // An empty pattern means c: the short date, plus the time when it is not midnight.
    if (pattern.empty()) pattern = "c";
    AppendDatePattern(out, pattern, p, DayOfWeek(dt), fs, 0);
    return out;
}

std::string DateToStr(TDateTime dt, const FormatSettings& fs) {
    return FormatDateTime(fs.ShortDateFormat, dt, fs);
}

std::string TimeToStr(TDateTime dt, const FormatSettings& fs) {
    return FormatDateTime(fs.LongTimeFormat, dt, fs);
}

std::string DateTimeToStr(TDateTime dt, const FormatSettings& fs) { return FormatDateTime("c", dt, fs); }

std::string IntToStr(int64_t value) { return std::to_string(value); }

std::string FloatToStr(double value, const FormatSettings& fs) {
    if (!std::isfinite(value)) return SpecialText(value);
    return GeneralText(DecimalFromDouble(value), 15, fs);
}

std::string CurrToStr(Currency value, const FormatSettings& fs) {
    // A 64-bit raw value has at most 19 digits, so this precision rounds nothing. Its smallest
    // step, 0.0001, has point -3, so the exponent form does not occur either.
    return GeneralText(DecimalFromCurrency(value), 19, fs);
}

std::string FloatToStrF2(double value, int decimals, const FormatSettings& fs) {
    if (!std::isfinite(value)) return SpecialText(value);
    // Negative decimals count as 0 and more than 18 as 18.
    return FixedText(DecimalFromDouble(value), std::clamp(decimals, 0, 18), false, fs);
}

bool TryStrToInt(std::string_view text, int32_t& out) {
    int64_t v;
    if (!ParseInt(text, v, true)) return false;
    out = int32_t(v);
    return true;
}

bool TryStrToInt64(std::string_view text, int64_t& out) { return ParseInt(text, out, false); }

int32_t StrToInt(std::string_view text) {
    int32_t v;
    if (!TryStrToInt(text, v)) throw EConvertError(Quote(text) + " não é um valor inteiro válido");
    return v;
}

int64_t StrToInt64(std::string_view text) {
    int64_t v;
    if (!TryStrToInt64(text, v)) throw EConvertError(Quote(text) + " não é um valor inteiro válido");
    return v;
}

// The default covers an empty text, stray characters and a value beyond 32 bits alike.
int32_t StrToIntDef(std::string_view text, int32_t def) {
    int32_t v;
    return TryStrToInt(text, v) ? v : def;
}

int64_t StrToInt64Def(std::string_view text, int64_t def) {
    int64_t v;
    return TryStrToInt64(text, v) ? v : def;
}

bool TryStrToFloat(std::string_view text, double& out, const FormatSettings& fs) {
    std::string canonical;
    // The canonical text has a point as separator, which from_chars expects whatever the settings
    // say.
    if (!ScanFloatText(text, fs, canonical)) return false;
    double v = 0;
    const char* b = canonical.data();
    const char* e = b + canonical.size();
    auto [ptr, ec] = std::from_chars(b, e, v);
    // from_chars reports the end of the number even when its value does not fit a double, so this
    // test leaves the range case to the next one.
    if (ptr != e) return false;
    if (ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is not a valid number. The power of ten of the
        // first significant digit tells which one it was.
        int exp = 0, intDigits = 0, index = 0, first = -1;
        bool afterPoint = false;
        for (size_t k = 0; k < canonical.size(); ++k) {
            const char ch = canonical[k];
            if (ch == 'e') {
                // from_chars takes no plus sign for an integer, so it is stepped over.
                std::from_chars(canonical.data() + k + 1 + (canonical[k + 1] == '+' ? 1 : 0), e, exp);
                break;
            }
            if (ch == '.') {
                afterPoint = true;
            } else if (ch >= '0' && ch <= '9') {
                if (!afterPoint) ++intDigits;
                if (first < 0 && ch != '0') first = index;
                ++index;
            }
        }
        // The sum is the power of ten of the first significant digit. For 1e400 it is 1 - 1 - 0 +
        // 400, an overflow; for 1e-400 it is -400, which reads as zero.
        if (first >= 0 && intDigits - 1 - first + exp > 0) return false;
        v = 0;
    } else if (ec != std::errc()) {
        return false;
    }
    if (!std::isfinite(v)) return false;
    out = v;
    return true;
}

double StrToFloat(std::string_view text, const FormatSettings& fs) {
    double v;
    if (!TryStrToFloat(text, v, fs))
        throw EConvertError(Quote(text) + " não é um valor de ponto flutuante válido");
    return v;
}

double StrToFloatDef(std::string_view text, double def, const FormatSettings& fs) {
    double v;
    return TryStrToFloat(text, v, fs) ? v : def;
}

// Works on the decimal digits without passing through a double, whose 15 or so digits could not
// hold the largest amounts exactly. out keeps its value on failure.
bool TryStrToCurr(std::string_view text, Currency& out, const FormatSettings& fs) {
    std::string canonical;
    if (!ScanFloatText(text, fs, canonical)) return false;
    // Exact decimal: mantissa digits and a power of ten, rounded at the fourth decimal.
    Decimal d;
    size_t i = 0;
    if (canonical[0] == '-') {
        d.neg = true;
        i = 1;
    }
    int intDigits = 0;
    bool afterPoint = false;
    for (; i < canonical.size() && canonical[i] != 'e'; ++i) {
        if (canonical[i] == '.') {
            afterPoint = true;
            continue;
        }
        d.digits += canonical[i];
        if (!afterPoint) ++intDigits;
    }
    int exp = 0;
    if (i < canonical.size()) {
        auto [p, ec] = std::from_chars(canonical.data() + i + 1 + (canonical[i + 1] == '+' ? 1 : 0),
                                       canonical.data() + canonical.size(), exp);
        if (ec != std::errc()) return false;
        // Exponents beyond 40 either way are settled without arithmetic: a lower one reads as zero
        // and a higher one is refused.
        if (exp > 40 || exp < -40) {
            if (exp < 0) {
                out = Currency();
                return true;
            }
            return false;
        }
    }
    // 1,5e3 has one integer digit and exponent 3, so digits 15 get point 4, which is 1500.
    d.point = intDigits + exp;
    d.Normalize();
    d.RoundToDecimals(4);
    if (d.IsZero()) {
        out = Currency();
        return true;
    }
    // The largest amount has 15 integer digits. With the four decimals the loop below then handles
    // at most 19 digits, far within 128 bits.
    if (d.point > 15) return false;
    __int128 raw = 0;
    // Collects the digits down to the fourth decimal as one integer: 12.3457 becomes 123457.
    // Places without a stored digit add a zero.
    for (int pw = d.point - 1; pw >= -4; --pw) raw = raw * 10 + (d.DigitAt(pw) - '0');
    if (d.neg) raw = -raw;
    // Fifteen integer digits can still exceed 64 bits once scaled, so the exact limit is tested on
    // the wide value before it is narrowed.
    if (raw > __int128(std::numeric_limits<int64_t>::max()) || raw < __int128(std::numeric_limits<int64_t>::min()))
        return false;
    out = Currency::FromRaw(int64_t(raw));
    return true;
}

Currency StrToCurr(std::string_view text, const FormatSettings& fs) {
    Currency c;
    if (!TryStrToCurr(text, c, fs))
        throw EConvertError(Quote(text) + " não é um valor de ponto flutuante válido");
    return c;
}

bool TryStrToDate(std::string_view text, TDateTime& out, const FormatSettings& fs) {
    Scanner sc{TrimView(text)};
    TDateTime d;
    // Text left after the date, a time included, makes it fail; out is then untouched.
    if (!ScanDate(sc, fs, d) || !sc.AtEnd()) return false;
    out = d;
    return true;
}

bool TryStrToTime(std::string_view text, TDateTime& out, const FormatSettings& fs) {
    Scanner sc{TrimView(text)};
    TDateTime t;
    if (!ScanTime(sc, fs, t) || !sc.AtEnd()) return false;
    out = t;
    return true;
}

bool TryStrToDateTime(std::string_view text, TDateTime& out, const FormatSettings& fs) {
    const std::string_view t = TrimView(text);
    Scanner sc{t};
    TDateTime d;
    if (ScanDate(sc, fs, d)) {
        if (sc.AtEnd()) {
            out = d;
            return true;
        }
        sc.SkipBlanks();
        TDateTime tm;
        // Once a date was read, what follows must be a full time; there is no second try as a time
        // alone.
        if (!ScanTime(sc, fs, tm) || !sc.AtEnd()) return false;
        int y, mo, da, h, mi, s, ms;
        DecodeDate(d, y, mo, da);
        DecodeTime(tm, h, mi, s, ms);
        // The two are joined from their fields, not by adding the two values.
        out = EncodeDateTime(y, mo, da, h, mi, s, ms);
        return true;
    }
    // No date at the start, as in 10:30, so the whole text is read again from its beginning as a
    // time.
    return TryStrToTime(t, out, fs);
}

TDateTime StrToDate(std::string_view text, const FormatSettings& fs) {
    TDateTime d;
    if (!TryStrToDate(text, d, fs)) throw EConvertError(Quote(text) + " não é uma data válida");
    return d;
}

TDateTime StrToTime(std::string_view text, const FormatSettings& fs) {
    TDateTime d;
    if (!TryStrToTime(text, d, fs)) throw EConvertError(Quote(text) + " não é uma hora válida");
    return d;
}

TDateTime StrToDateTime(std::string_view text, const FormatSettings& fs) {
    TDateTime d;
    if (!TryStrToDateTime(text, d, fs)) throw EConvertError(Quote(text) + " não é uma data e hora válida");
    return d;
}

TDateTime StrToDateDef(std::string_view text, TDateTime def, const FormatSettings& fs) {
    TDateTime d;
    return TryStrToDate(text, d, fs) ? d : def;
}

TDateTime SqlTextToDateTime(std::string_view text) {
    // Throws in every case; the declared return type is there so that the checks below can end
    // with return fail().
    auto fail = [&]() -> TDateTime {
        throw EConvertError(Quote(text) + " não é uma data e hora válida");
    };
    Scanner sc{TrimView(text)};
    int y = 0, mo = 0, d = 0, nd;
    bool hasDate = false;
    const size_t start = sc.i;
    int first;
    // Up to four digits are read before the kind is known: four followed by '-' are a year, and
    // otherwise the position goes back and the number is read again as hours.
    if (!sc.Number(first, nd, 4)) return fail();
    if (nd == 4 && sc.Take('-')) {
        y = first;
        if (!sc.Number(mo, nd, 2) || nd != 2 || !sc.Take('-') || !sc.Number(d, nd, 2) || nd != 2) return fail();
        hasDate = true;
        if (sc.AtEnd()) {
            // MySQL's zero date is no calendar date, so it is answered before TryEncodeDate could
            // refuse it.
            if (y == 0 && mo == 0 && d == 0) return TDateTime(0);
            TDateTime r;
            if (!TryEncodeDate(y, mo, d, r)) return fail();
            return r;
        }
        if (!sc.Take(' ') && !sc.Take('T')) return fail();
    } else {
        sc.i = start;
    }
    int h, mi, s;
    // 838 is the highest hour of MySQL's TIME type, which holds durations as well. With a date in
    // front, hours above 23 are refused further down.
    if (!sc.Number(h, nd, 3) || h > 838 || !sc.Take(':') || !sc.Number(mi, nd, 2) || nd != 2 || mi > 59 ||
        !sc.Take(':') || !sc.Number(s, nd, 2) || nd != 2 || s > 59)
        return fail();
    int64_t micro = 0;
    if (sc.Take('.')) {
        int digits = 0;
        while (!sc.AtEnd() && sc.s[sc.i] >= '0' && sc.s[sc.i] <= '9') {
            // Digits after the sixth are read but dropped; fewer than six are filled up below, so
            // .5 becomes 500000 microseconds.
            if (digits < 6) micro = micro * 10 + (sc.s[sc.i] - '0');
            ++digits;
            ++sc.i;
        }
        if (digits == 0) return fail();
        for (int k = std::min(digits, 6); k < 6; ++k) micro *= 10;
    }
    if (!sc.AtEnd()) return fail();
    const int64_t ms = ((int64_t(h) * 60 + mi) * 60 + s) * 1000 + (micro + 500) / 1000;
    // The value counts days, so 12:00:00 is 0.5 and a duration of 36:00:00 is 1.5.
    if (!hasDate) return TDateTime(double(ms) / 86400000.0);
    if (h > 23) return fail();
    // The zero date goes through only with a zero time; with any other it names no moment and is
    // refused.
    if (y == 0 && mo == 0 && d == 0) {
        if (ms == 0) return TDateTime(0);
        return fail();
    }
    int msPart = int((micro + 500) / 1000);
    int carry = 0;
    // For 23:59:59.9996 the 999600 microseconds round to 1000 ms, which is no valid field value;
    // it becomes 0 ms and one second added afterwards, which moves on to the next day.
    if (msPart == 1000) {
        msPart = 0;
        carry = 1;  // microseconds rounded up into the next second
    }
    if (!IsValidDate(y, mo, d)) return fail();
    const TDateTime r = EncodeDateTime(y, mo, d, h, mi, s, msPart);
    return carry ? IncSecond(r, 1) : r;
}

std::string DateTimeToSqlText(TDateTime dt, bool withMilliseconds) {
    // Uses nn for the minutes, so their meaning does not depend on the letter before them; the
    // dashes and the point are copied as literals.
    return FormatDateTime(withMilliseconds ? "yyyy-mm-dd hh:nn:ss.zzz" : "yyyy-mm-dd hh:nn:ss", dt);
}

std::string Format(std::string_view format, std::initializer_list<Variant> args, const FormatSettings& fs) {
    const Variant* argv = args.begin();
    const int argc = int(args.size());
    // The argument the next specifier takes. An index such as 1: resets it, and the arguments
    // after that follow on from there.
    int next = 0;
    std::string out;
    size_t i = 0;
    auto takeArg = [&]() -> const Variant& {
        if (next >= argc) ThrowFormat(format);
        return argv[next++];
    };
    // Reads an index, width or precision, either from digits or, for '*', from the next argument,
    // which must be an integer. False means that no number stood there.
    auto readNumber = [&](int& value) -> bool {
        if (i < format.size() && format[i] == '*') {
            ++i;
            const Variant& a = takeArg();
            if (a.Type() != VarType::Integer) ThrowFormat(format);
            value = int(a.AsLargeInt());
            return true;
        }
        bool any = false;
        value = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
            value = value * 10 + (format[i++] - '0');
            // Stops a long run of digits before it can overflow the int.
            if (value > 100000) ThrowFormat(format);
            any = true;
        }
        return any;
    };
    while (i < format.size()) {
        const char c = format[i++];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i >= format.size()) ThrowFormat(format);
        if (format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        int number = 0;
        bool hasNumber = readNumber(number);
        // The first number is known only by what follows it: in %1:5d the 1 is an index and the
        // width is still to be read, while in %5d the number is the width itself.
        if (hasNumber && i < format.size() && format[i] == ':') {
            ++i;
            next = number;
            hasNumber = false;
        }
        bool left = false;
        if (i < format.size() && format[i] == '-') {
            left = true;
            ++i;
        }
        int width = 0;
        if (!hasNumber)
            readNumber(width);
        else
            width = number;
        // -1 means that no precision was given, so each type applies its own default; a point
        // without digits means 0.
        int prec = -1;
        if (i < format.size() && format[i] == '.') {
            ++i;
            if (!readNumber(prec)) prec = 0;
        }
        if (i >= format.size()) ThrowFormat(format);
        const char type = char(std::tolower((unsigned char)format[i++]));
        const Variant& a = takeArg();
        const VarType t = a.Type();
        // No conversion is made between kinds: an integer argument under %f raises, as does a
        // floating one under %d. A date counts as floating.
        const bool isInt = t == VarType::Integer;
        const bool isFloat = t == VarType::Double || t == VarType::Currency || t == VarType::Date;
        auto decimalOf = [&]() {
            // A Currency keeps its exact digits instead of going through a double.
            return t == VarType::Currency ? DecimalFromCurrency(*a.Get<Currency>()) : DecimalFromDouble(a.AsFloat());
        };
        std::string piece;
        switch (type) {
            case 'd':
            case 'u': {
                if (!isInt) ThrowFormat(format);
                int64_t v = a.AsLargeInt();
                std::string digits;
                bool neg = false;
                if (type == 'u') {
                    // The same 64 bits read as unsigned, so -1 shows as 18446744073709551615.
                    digits = std::to_string(uint64_t(v));
                } else {
                    neg = v < 0;
                    digits = std::to_string(neg ? 0ULL - uint64_t(v) : uint64_t(v));
                }
                // For integers the precision is the least number of digits: %.3d of 7 gives 007,
                // with a minus placed before the zeros.
                if (prec > int(digits.size())) digits.insert(0, size_t(prec) - digits.size(), '0');
                piece = (neg ? "-" : "") + digits;
                break;
            }
            case 'x': {
                if (!isInt) ThrowFormat(format);
                char buf[24];
                std::snprintf(buf, sizeof buf, "%llX", (unsigned long long)a.AsLargeInt());
                piece = buf;
                if (prec > int(piece.size())) piece.insert(0, size_t(prec) - piece.size(), '0');
                break;
            }
            case 'f':
            case 'n':
            case 'm':
            case 'e':
            case 'g': {
                if (!isFloat) ThrowFormat(format);
                if (t == VarType::Double && !std::isfinite(a.AsFloat())) {
                    piece = SpecialText(a.AsFloat());
                    break;
                }
                Decimal d = decimalOf();
                if (type == 'f') {
                    piece = FixedText(d, prec < 0 ? 2 : std::min(prec, 18), false, fs);
                } else if (type == 'n') {
                    piece = FixedText(d, prec < 0 ? 2 : std::min(prec, 18), true, fs);
                } else if (type == 'm') {
                    piece = MoneyText(d, prec < 0 ? fs.CurrencyDecimals : std::min(prec, 18), fs);
                } else if (type == 'g') {
                    piece = GeneralText(d, prec <= 0 || prec > 18 ? 15 : prec, fs);
                } else {
                    // Counts the significant digits in all, not the decimals: %.3e of 1234.5 gives
                    // mantissa digits 1, 2, 3 and exponent +003.
                    const int digits = prec <= 0 || prec > 18 ? 15 : prec;
                    d.RoundToDigits(digits);
                    std::string mant;
                    if (d.neg && !d.IsZero()) mant += '-';
                    mant += d.IsZero() ? '0' : d.digits[0];
                    if (digits > 1) {
                        mant += fs.DecimalSeparator;
                        for (int k = 1; k < digits; ++k)
                            mant += k < int(d.digits.size()) ? d.digits[size_t(k)] : '0';
                    }
                    piece = mant + "E" + ExponentText(d.IsZero() ? 0 : d.point - 1, true, 3);
                }
                break;
            }
            case 's': {
                if (t != VarType::String) ThrowFormat(format);
                piece = a.AsString();
                // For text the precision is the greatest length, cut by characters so that an
                // accented letter is not split.
                if (prec >= 0 && int(CharLength(piece)) > prec) piece = CharSubstr(piece, 0, size_t(prec));
                break;
            }
            default:
                ThrowFormat(format);
        }
        out += PadChars(std::move(piece), width, left);
    }
    return out;
}

}  // namespace platform
