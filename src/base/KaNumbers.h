// KaNumbers: decimal rounding, number masks and four-part file versions. Money is
// fixed-point currency (four decimals); amounts are brought to cents by one of two
// roundings: RoundDecimals (halves away from zero; its twin TruncateDecimals cuts toward
// zero), used by seat confirmation, fares, discounts and schedules, and RoundTo (halves
// to the even neighbour), used by pricing, payments, refunds, BP-e and cashback. Both
// first reduce value x 10^digits to 15 significant digits, so binary noise (1.005 held as
// 1.00499999...) never decides a half. The masks print money, percentages and counts;
// the version routines serve the client and server version checks and read the version
// resource of the Windows client executables the update folder holds.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Currency.h"

// ---- Rounding ----------------------------------------------------------------------

// value rounded to `decimals` decimals (negative: tens, hundreds...), halves away from zero.
long double RoundDecimals(long double value, int decimals);
// value cut to `decimals` decimals toward zero (0.29 stays 0.29).
long double TruncateDecimals(long double value, int decimals);
// The platform's banker's rounding: `digit` is the power of ten rounded to (-2 = cents,
// 1 = tens), halves go to the even neighbour (0.125 -> 0.12, 0.135 -> 0.14).
long double RoundTo(long double value, int digit);
// The same on a currency value, exactly (no floating point involved); digits finer than
// the currency's four decimals leave the value as it is.
platform::Currency RoundTo(platform::Currency value, int digit);

// ---- Number masks -------------------------------------------------------------------

// The masks of the system, by index (FormatMoney uses 0, FormatPercent 4, FormatInteger 7).
inline constexpr std::array<std::string_view, 12> NumberMasks{
    "#,##0.00",  "#,###.##", "#,##0.00##", "#,##0.00# Kg", "#,##0.00%",  "#,##0%",
    "#,##0.###", "#,##0",    "0.000000",   "#,##0.0",      "#,##0",      "#,##0 km/h"};

// The value through the mask (decimal comma, thousands dot). Without a value, 0 is
// formatted and every '0' shown as '?'. A width (only its low 8 bits count; 0 for none)
// right-aligns a shorter text with blanks and turns a longer one into width '?'.
std::string FormatNumber(std::string_view mask, long double value, int width, bool hasValue);
std::string FormatMoney(long double value, int width = 0);
// The '%' is printed as it stands: 12.5 gives "12,50%".
std::string FormatPercent(long double value, int width = 0);
std::string FormatInteger(int32_t value, int width = 0);

// "123.456.789-09" for exactly 11 digits, the text unchanged otherwise.
std::string FormatCPF(std::string_view text);
// "12.345.678/0001-95" for exactly 14 digits, the text unchanged otherwise.
std::string FormatCNPJ(std::string_view text);
// FormatCPF for 11 characters, FormatCNPJ for 14, else unchanged.
std::string FormatCPFCNPJ(std::string_view text);

// ---- File versions -------------------------------------------------------------------

// major.minor.release.build in two words, as a Windows fixed file version holds them:
// High = major << 16 | minor, Low = release << 16 | build.
struct FileVersion {
    uint32_t High = 0;
    uint32_t Low = 0;

    static FileVersion Of(uint16_t major, uint16_t minor, uint16_t release, uint16_t build) {
        return {uint32_t(major) << 16 | minor, uint32_t(release) << 16 | build};
    }
    uint16_t Major() const { return uint16_t(High >> 16); }
    uint16_t Minor() const { return uint16_t(High & 0xFFFF); }
    uint16_t Release() const { return uint16_t(Low >> 16); }
    uint16_t Build() const { return uint16_t(Low & 0xFFFF); }
    bool operator==(const FileVersion&) const = default;
};

// The fixed file version of a Windows executable's version resource, read from the file
// itself; 0.0.0.0 for a missing or unreadable file, a file that is not a PE image, or one
// without a version resource. Never raises.
FileVersion ReadFileVersion(const std::string& path);
// Four runs of digits, whatever stands between them; missing runs are 0, a run beyond
// the 32-bit range is 0, each part keeps its low 16 bits ("v10.0.3 build 45" -> 10.0.3.45).
FileVersion StrToVersion(std::string_view text);
// "3.10.0.512": decimal, not padded.
std::string VersionToStr(FileVersion v);
// 1 when a is newer, -1 when older, 0 when equal.
int CompareVersion(FileVersion a, FileVersion b);
