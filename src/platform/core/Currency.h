// Currency: the fixed-point money type of the system, an int64 scaled by 10 000 (four
// decimal places). Arithmetic is exact; multiplication and division round the fifth
// decimal half away from zero, as the platform's currency type does.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace platform {

struct FormatSettings;

class Currency {
public:
    static constexpr int64_t Scale = 10000;

    constexpr Currency() = default;
    // From a whole number of units (Currency(5) is 5,0000).
    constexpr Currency(int v) : raw_(int64_t(v) * Scale) {}
    constexpr explicit Currency(int64_t v) : raw_(v * Scale) {}
    // From a double, rounded to four decimals half away from zero without binary drift
    // (0.1 + 0.2 arrives as 0,3000).
    static Currency FromDouble(double v);
    static constexpr Currency FromRaw(int64_t raw) { Currency c; c.raw_ = raw; return c; }

    constexpr int64_t Raw() const { return raw_; }
    double ToDouble() const { return double(raw_) / double(Scale); }
    explicit operator double() const { return ToDouble(); }

    // Plain text: "-12.5" style with a point and no thousands separators, trailing zeros
    // dropped ("12.5", "3", "-0.0001"); CurrToStr gives the comma form.
    std::string ToPlainString() const;
    // Parses "12.50", "-3", "12,5" (either separator, no thousands); throws EConvertError.
    static Currency FromPlainString(const std::string& text);

    constexpr Currency operator-() const { return FromRaw(-raw_); }
    constexpr Currency operator+(Currency o) const { return FromRaw(raw_ + o.raw_); }
    constexpr Currency operator-(Currency o) const { return FromRaw(raw_ - o.raw_); }
    Currency operator*(Currency o) const;
    Currency operator/(Currency o) const;
    Currency operator*(int64_t n) const { return FromRaw(raw_ * n); }
    Currency operator*(double f) const { return FromDouble(ToDouble() * f); }
    Currency operator/(double f) const { return FromDouble(ToDouble() / f); }
    Currency& operator+=(Currency o) { raw_ += o.raw_; return *this; }
    Currency& operator-=(Currency o) { raw_ -= o.raw_; return *this; }
    Currency& operator*=(Currency o) { return *this = *this * o; }
    Currency& operator/=(Currency o) { return *this = *this / o; }

    constexpr auto operator<=>(const Currency&) const = default;

private:
    int64_t raw_ = 0;
};

}  // namespace platform
