// KaConfig: the typed accessors of `TKaConfig` over its two text operations. Every
// reader asks for the text with the default already written as text, so a store that
// knows nothing of the name answers the default unchanged.
#include "base/KaConfig.h"

#include <cmath>

#include "base/KaNumbers.h"
#include "platform/core/Convert.h"
#include "platform/core/FormatSettings.h"

namespace {

// Floats travel with a point whatever the process formats say.
const platform::FormatSettings& PointFormat() {
    // Built once, on the first call, and shared read-only afterwards; C++ guarantees that
    // concurrent first calls initialise it a single time. Later changes to the process formats no
    // longer reach this copy.
    static const platform::FormatSettings fs = [] {
        platform::FormatSettings copy = platform::FormatSettings::Default();
        copy.DecimalSeparator = '.';
        return copy;
    }();
    return fs;
}

// Dates travel with "/" and ":" whatever the process formats say.
const platform::FormatSettings& DateTimeFormat() {
    static const platform::FormatSettings fs = [] {
        platform::FormatSettings copy = platform::FormatSettings::Default();
        copy.DateSeparator = '/';
        copy.TimeSeparator = ':';
        return copy;
    }();
    return fs;
}

// Keeps a ranged read inside [min, max]. With bounds 1 to 20, a value of 50 gives the default 10,
// but with a default of 0 it gives 1. A NaN fails both comparisons and so takes the fallback too.
// The caller must pass min no greater than max.
template <typename T>
T InRange(T value, T def, T min, T max) {
    if (value >= min && value <= max) return value;
    return (def >= min && def <= max) ? def : min;
}

// The whole day and the time of day, split as the platform splits a date-time value.
double DayPart(double dt) { return std::trunc(dt); }
// The sign stays with the fraction: 45000.75 gives 0.75 and -1.25 gives -0.25.
double TimePart(double dt) { return dt - std::trunc(dt); }

double Cut(double value, int decimals) {
    return static_cast<double>(TruncateDecimals(static_cast<long double>(value), decimals));
}

}  // namespace

// The default goes to the handler twice: as `def`, for reference, and as the starting content of
// `value`. A handler that finds nothing can simply return.
std::string TKaConfig::ReadText(const std::string& name, const std::string& def) const {
    std::string value = def;
    if (OnRead) OnRead(*this, name, def, value);
    return value;
}

// With no handler attached the value is dropped without an error.
void TKaConfig::WriteText(const std::string& name, const std::string& value) {
    if (OnWrite) OnWrite(*this, name, value);
}

std::string TKaConfig::ReadString(const std::string& name, const std::string& def) const {
    return ReadText(name, def);
}

void TKaConfig::WriteString(const std::string& name, const std::string& value) {
    WriteText(name, value);
}

// The default serves twice: as text when the name is not stored, and as a number when the stored
// text does not parse, such as "abc".
int TKaConfig::ReadInteger(const std::string& name, int def) const {
    return platform::StrToIntDef(ReadText(name, platform::IntToStr(def)), def);
}

int TKaConfig::ReadInteger(const std::string& name, int def, int min, int max) const {
    return InRange(ReadInteger(name, def), def, min, max);
}

void TKaConfig::WriteInteger(const std::string& name, int value) {
    WriteText(name, platform::IntToStr(value));
}

double TKaConfig::ReadFloat(const std::string& name, double def) const {
    // Both directions must use the same format: 1.5 is written "1.5" and parsed back as 1.5 even
    // where the process separator is a comma.
    return platform::StrToFloatDef(ReadText(name, platform::FloatToStr(def, PointFormat())), def,
                                   PointFormat());
}

double TKaConfig::ReadFloat(const std::string& name, double def, double min, double max) const {
    return InRange(ReadFloat(name, def), def, min, max);
}

void TKaConfig::WriteFloat(const std::string& name, double value) {
    WriteText(name, platform::FloatToStr(value, PointFormat()));
}

double TKaConfig::ReadDec(const std::string& name, double def, int decimals) const {
    return ReadFloat(name, Cut(def, decimals));
}

double TKaConfig::ReadDec(const std::string& name, double def, double min, double max,
                          int decimals) const {
    // The bounds are cut before the comparison but the stored value is not: with max 9.999 and 2
    // decimals the limit becomes 9.99, so a stored 9.995 counts as out of range.
    return ReadFloat(name, Cut(def, decimals), Cut(min, decimals), Cut(max, decimals));
}

void TKaConfig::WriteDec(const std::string& name, double value, int decimals) {
    // This cuts instead of rounding: 2.999 with 2 decimals is stored as 2.99.
    WriteFloat(name, Cut(value, decimals));
}

platform::TDateTime TKaConfig::ReadDateTime(const std::string& name,
                                            platform::TDateTime def) const {
    std::string text = ReadText(name, platform::DateTimeToStr(def, DateTimeFormat()));
    platform::TDateTime value;
    // Text that does not parse gives the caller's own `def`. A name that is not stored gives the
    // default after its trip through text, so it keeps just what the text form carries.
    return platform::TryStrToDateTime(text, value, DateTimeFormat()) ? value : def;
}

platform::TDateTime TKaConfig::ReadDateTime(const std::string& name, platform::TDateTime def,
                                            platform::TDateTime min,
                                            platform::TDateTime max) const {
    // The template type is named so that all four date-times are compared as plain doubles, day
    // and time together.
    return platform::TDateTime(InRange<double>(ReadDateTime(name, def), def, min, max));
}

void TKaConfig::WriteDateTime(const std::string& name, platform::TDateTime value) {
    WriteText(name, platform::DateTimeToStr(value, DateTimeFormat()));
}

platform::TDateTime TKaConfig::ReadDate(const std::string& name, platform::TDateTime def) const {
    // The default is cut before the read and the result again after it, because the stored text
    // may itself hold a time: a stored value of 45000.75 comes back as 45000.
    return platform::TDateTime(DayPart(ReadDateTime(name, platform::TDateTime(DayPart(def)))));
}

platform::TDateTime TKaConfig::ReadDate(const std::string& name, platform::TDateTime def,
                                        platform::TDateTime min, platform::TDateTime max) const {
    // Bounds lose their time as well, so whole days are compared: a minimum of 45000.5 still
    // admits a stored 45000.25, since both become 45000.
    return platform::TDateTime(
        InRange(double(ReadDate(name, def)), DayPart(def), DayPart(min), DayPart(max)));
}

void TKaConfig::WriteDate(const std::string& name, platform::TDateTime value) {
    WriteDateTime(name, platform::TDateTime(DayPart(value)));
}

platform::TDateTime TKaConfig::ReadTime(const std::string& name, platform::TDateTime def) const {
    return platform::TDateTime(TimePart(ReadDateTime(name, platform::TDateTime(TimePart(def)))));
}

platform::TDateTime TKaConfig::ReadTime(const std::string& name, platform::TDateTime def,
                                        platform::TDateTime min, platform::TDateTime max) const {
    // Only times of day are compared, so the day parts of the bounds have no effect. The minimum's
    // time must not be later than the maximum's; a span across midnight cannot be expressed this
    // way.
    return platform::TDateTime(
        InRange(double(ReadTime(name, def)), TimePart(def), TimePart(min), TimePart(max)));
}

void TKaConfig::WriteTime(const std::string& name, platform::TDateTime value) {
    WriteDateTime(name, platform::TDateTime(TimePart(value)));
}

bool TKaConfig::ReadBool(const std::string& name, bool def) const {
    // Only the low byte decides: 256 reads as false, while 257 and -1 read as true. Text that is
    // not an integer falls back to the default through ReadInteger.
    return (ReadInteger(name, def ? 1 : 0) & 0xFF) != 0;
}

void TKaConfig::WriteBool(const std::string& name, bool value) {
    WriteInteger(name, value ? 1 : 0);
}
