// Currency: conversions and the rounding arithmetic of the fixed-point money type.
// Conversion from double first reduces the value to 15 significant decimal digits, the
// precision a double really carries, so binary noise (0.1 + 0.2, 1.005) never decides
// a rounding; products and quotients are computed in 128 bits and rounded half away
// from zero at the fourth decimal.
#include "platform/core/Currency.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/core/Exception.h"

namespace platform {
namespace {

using i128 = __int128;

[[noreturn]] void Overflow() {
    throw Exception("Estouro de capacidade em valor monetário", "EOverflow");
}

// Narrows a 128-bit result back to the stored int64. Multiplication, division and FromDouble pass
// through here, so a result out of range raises EOverflow instead of wrapping.
int64_t Checked(i128 v) {
    if (v > i128(std::numeric_limits<int64_t>::max()) || v < i128(std::numeric_limits<int64_t>::min()))
        Overflow();
    return int64_t(v);
}

// n / d rounded half away from zero.
i128 DivRound(i128 n, i128 d) {
    // Makes the divisor positive so that the sign of n alone is the sign of the result.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    i128 q = n / d;
    i128 r = n % d;
    if (r < 0) r = -r;
    // The direction comes from n, not q, because q may be 0: -5 / 10 gives q = 0 and r = 5, and
    // must round to -1.
    if (r * 2 >= d) q += n < 0 ? -1 : 1;
    return q;
}

}  // namespace

Currency Currency::FromDouble(double v) {
    if (!std::isfinite(v)) Overflow();
    // 15 significant digits in exponent form: "d.dddddddddddddde+XX".
    // As printf's "%.14e" writes it, without printf's cost.
    char buf[40];
    *std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::scientific, 14).ptr = '\0';
    const char* p = buf;
    bool neg = false;
    if (*p == '-') {
        neg = true;
        ++p;
    }
    char digits[16];
    int n = 0;
    // Collects the 15 digits and steps over the point, stopping at the exponent.
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits[n++] = *p;
    int exp10 = *p == 'e' ? std::atoi(p + 1) : 0;
    // value = 0.d1d2..d15 * 10^(exp10 + 1); raw = value * 10^4.
    const int shift = exp10 + 1 + 4 - n;  // raw = digits * 10^shift
    i128 mant = 0;
    for (int i = 0; i < n; ++i) mant = mant * 10 + (digits[i] - '0');
    i128 raw;
    if (shift >= 0) {
        // The bound keeps the loop within 128 bits: 15 digits times 10^20 stays below 10^35.
        if (shift > 20) Overflow();
        raw = mant;
        for (int i = 0; i < shift; ++i) raw *= 10;
    } else if (shift < -20) {
        // Fewer than 16 digits divided by at least 10^21 are far below half a unit, so the result
        // is zero.
        raw = 0;
    } else {
        i128 div = 1;
        for (int i = 0; i < -shift; ++i) div *= 10;
        raw = DivRound(mant, div);
    }
    return FromRaw(Checked(neg ? -raw : raw));
}

std::string Currency::ToPlainString() const {
    const bool neg = raw_ < 0;
    // Negating in unsigned arithmetic also gives the right magnitude for the smallest int64, which
    // has no positive counterpart.
    const unsigned long long mag = neg ? 0ULL - (unsigned long long)raw_ : (unsigned long long)raw_;
    std::string s = std::to_string(mag / Scale);
    unsigned frac = unsigned(mag % Scale);
    if (frac) {
        char f[8];
        // The zero padding holds the decimal places: raw 50 gives "0050", trimmed to "005", and so
        // "0.005".
        std::snprintf(f, sizeof f, "%04u", frac);
        std::string fs(f);
        while (!fs.empty() && fs.back() == '0') fs.pop_back();
        s += '.';
        s += fs;
    }
    return neg ? "-" + s : s;
}

Currency Currency::FromPlainString(const std::string& text) {
    auto fail = [&]() -> Currency {
        throw EConvertError("'" + text + "' não é um valor de ponto flutuante válido");
    };
    size_t i = 0, e = text.size();
    while (i < e && (unsigned char)text[i] <= ' ') ++i;
    while (e > i && (unsigned char)text[e - 1] <= ' ') --e;
    if (i == e) return fail();
    bool neg = false;
    if (text[i] == '-' || text[i] == '+') {
        neg = text[i] == '-';
        ++i;
    }
    i128 intPart = 0;
    int intDigits = 0, fracDigits = 0;
    i128 frac = 0;
    bool roundUp = false, sawSep = false;
    for (; i < e; ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            if (!sawSep) {
                intPart = intPart * 10 + (c - '0');
                // Checked at each digit, so a long run of digits cannot overflow even the 128-bit
                // accumulator.
                if (intPart > i128(std::numeric_limits<int64_t>::max())) return fail();
                ++intDigits;
            } else if (fracDigits < 4) {
                frac = frac * 10 + (c - '0');
                ++fracDigits;
            } else {
                // Only the fifth decimal decides the rounding; later ones are checked as digits
                // and otherwise ignored. "1,23456" keeps 2345 and rounds to raw 12346.
                if (fracDigits == 4 && c >= '5') roundUp = true;
                ++fracDigits;
            }
        } else if ((c == '.' || c == ',') && !sawSep) {
            sawSep = true;
        } else {
            return fail();
        }
    }
    // Accepts "5," and ",5", but not a lone sign or separator.
    if (intDigits == 0 && (fracDigits == 0)) return fail();
    int shown = fracDigits < 4 ? fracDigits : 4;
    // Scales short fractions to four places: the 5 of "12,5" becomes 5000, giving raw 125000.
    for (int k = shown; k < 4; ++k) frac *= 10;
    // Rounding is added before the sign, hence away from zero, and may carry into the units:
    // "0,99995" becomes 1.
    i128 raw = intPart * Scale + frac + (roundUp ? 1 : 0);
    if (neg) raw = -raw;
    if (raw > i128(std::numeric_limits<int64_t>::max()) || raw < i128(std::numeric_limits<int64_t>::min()))
        return fail();
    return FromRaw(int64_t(raw));
}

Currency Currency::operator*(Currency o) const {
    // The product of two raw values carries Scale twice, so one is divided out: 15000 * 25000 /
    // 10000 = 37500, which is 3.75.
    return FromRaw(Checked(DivRound(i128(raw_) * i128(o.raw_), Scale)));
}

Currency Currency::operator/(Currency o) const {
    if (o.raw_ == 0) throw Exception("Divisão por zero", "EZeroDivide");
    // Scaling before dividing keeps the four decimals: 10 / 3 is 100000 * 10000 / 30000 = 33333,
    // which is 3.3333.
    return FromRaw(Checked(DivRound(i128(raw_) * Scale, o.raw_)));
}

}  // namespace platform
