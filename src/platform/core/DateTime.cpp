// TDateTime arithmetic: calendar encoding and decoding, day and time steps, the local
// clock and Unix time. Every routine goes through a signed count of milliseconds on a
// straight time line, so that values before 1899-12-30 (negative days whose fraction is
// still the time of day, unsigned) step and compare like any other.
#include "platform/core/DateTime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>

#include "platform/core/Exception.h"

namespace platform {
namespace {

constexpr int64_t MsPerDay = 86400000;
// Days from 1970-01-01 to 1899-12-30.
constexpr int64_t UnixDayOffset = 25569;

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Counts years from March, so January and February belong to the year before and the leap day
    // falls at the end, where it shifts no other month.
    y -= m <= 2;
    // An era is 400 years, or 146097 days, after which the calendar repeats. The adjustment for
    // negative years makes the division round down.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from 0000-03-01 to 1970-01-01. For 1970-01-01 itself, era 4 and doe
    // 135080 give 584388 + 135080 - 719468 = 0.
    return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    // Inverse of DaysFromCivil: moves the origin to 0000-03-01, then peels off the era, the year
    // in it and the day of that March-based year.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // The corrections take out the leap days before dividing by 365, so the last day of a leap
    // year does not spill into the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    // Months 1 and 2 close the March-based year, so their civil year is one higher.
    y = int(yy + (m <= 2));
}

// Builds the platform value from a day number and the milliseconds of that day.
double FromDayAndMs(int64_t day, int64_t ms) {
    const double t = double(ms) / double(MsPerDay);
    // The time fraction moves away from zero on negative days: day -1 at 06:00 is -1.25, not
    // -0.75.
    return day >= 0 ? double(day) + t : double(day) - t;
}

// Splits a value into its day and the milliseconds of the day, rounded to the nearest
// millisecond (23:59:59.9996 becomes the next day's midnight).
void ToDayAndMs(double v, int64_t& day, int64_t& ms) {
    const double whole = std::trunc(v);
    // The absolute value reads the fraction as time of day on either side of zero, so -1.25 gives
    // day -1 and 21600000 ms.
    const double frac = std::fabs(v - whole);
    day = int64_t(whole);
    ms = std::llround(frac * double(MsPerDay));
    // Rounding can reach a full day. Carrying it keeps ms below MsPerDay, which the callers rely
    // on for hours from 0 to 23.
    if (ms >= MsPerDay) {
        ms -= MsPerDay;
        ++day;
    }
}

// A straight time line in milliseconds: day * ms-per-day + time of day.
int64_t ToLinearMs(TDateTime dt) {
    int64_t day, ms;
    ToDayAndMs(dt.Value, day, ms);
    // Here time runs forward on negative days too: -1.25 becomes -86400000 + 21600000 = -64800000.
    return day * MsPerDay + ms;
}

TDateTime FromLinearMs(int64_t linear) {
    int64_t day = linear / MsPerDay;
    int64_t ms = linear % MsPerDay;
    // Division truncates toward zero, so a negative remainder borrows a day: -64800000 becomes day
    // -1 with 21600000 ms, and again -1.25.
    if (ms < 0) {
        ms += MsPerDay;
        --day;
    }
    return TDateTime(FromDayAndMs(day, ms));
}

void CheckValue(double v) {
    // Stops NaN, which Unset() carries, and infinities before they are converted to int64_t, where
    // the result would be undefined.
    if (!std::isfinite(v)) throw EConvertError("Valor de data e hora inválido");
}

}  // namespace

TDateTime TDateTime::Unset() { return TDateTime(std::numeric_limits<double>::quiet_NaN()); }
bool TDateTime::IsUnset() const { return std::isnan(Value); }

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Guards the table index; a month outside 1 to 12 has no days.
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month);
}

bool IsValidTime(int hour, int minute, int second, int ms) {
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
           ms >= 0 && ms < 1000;
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
    // On failure out keeps its old value; TryEncodeTime does the same.
    if (!IsValidDate(year, month, day)) return false;
    out = TDateTime(double(DaysFromCivil(year, unsigned(month), unsigned(day)) + UnixDayOffset));
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int ms, TDateTime& out) {
    if (!IsValidTime(hour, minute, second, ms)) return false;
    const int64_t total = ((int64_t(hour) * 60 + minute) * 60 + second) * 1000 + ms;
    out = TDateTime(double(total) / double(MsPerDay));
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r)) throw EDateEncodeError();
    return r;
}

TDateTime EncodeTime(int hour, int minute, int second, int ms) {
    TDateTime r;
    if (!TryEncodeTime(hour, minute, second, ms, r)) throw EDateEncodeError();
    return r;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms) {
    if (!IsValidDate(year, month, day) || !IsValidTime(hour, minute, second, ms))
        throw EDateEncodeError();
    // Day and time are joined by FromDayAndMs rather than by adding EncodeDate and EncodeTime,
    // which would give the wrong time for dates before 1899-12-30.
    const int64_t dayNo = DaysFromCivil(year, unsigned(month), unsigned(day)) + UnixDayOffset;
    const int64_t msOfDay = ((int64_t(hour) * 60 + minute) * 60 + second) * 1000 + ms;
    return TDateTime(FromDayAndMs(dayNo, msOfDay));
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
    CheckValue(dt.Value);
    int64_t d, ms;
    ToDayAndMs(dt.Value, d, ms);
    // The day already includes any carry from rounding, so it agrees with the midnight that
    // DecodeTime reports for the same value.
    CivilFromDays(d - UnixDayOffset, year, month, day);
}

void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& ms) {
    CheckValue(dt.Value);
    int64_t d, t;
    ToDayAndMs(dt.Value, d, t);
    ms = int(t % 1000);
    t /= 1000;
    second = int(t % 60);
    t /= 60;
    minute = int(t % 60);
    hour = int(t / 60);
}

DateParts DecodeDateTime(TDateTime dt) {
    DateParts p;
    DecodeDate(dt, p.Year, p.Month, p.Day);
    DecodeTime(dt, p.Hour, p.Minute, p.Second, p.Millisecond);
    return p;
}

TDateTime DateOf(TDateTime dt) {
    int64_t d, ms;
    ToDayAndMs(dt.Value, d, ms);
    return TDateTime(double(d));
}

TDateTime TimeOf(TDateTime dt) {
    int64_t d, ms;
    ToDayAndMs(dt.Value, d, ms);
    return TDateTime(double(ms) / double(MsPerDay));
}

int DayOfWeek(TDateTime dt) {
    int64_t d, ms;
    ToDayAndMs(dt.Value, d, ms);
    // 1899-12-30 was a Saturday (7).
    int64_t w = (d + 6) % 7;
    // The remainder is negative before the epoch: day -8 gives -2, then 5, and returns 6, Friday.
    if (w < 0) w += 7;
    return int(w) + 1;
}

// Adding days to the double directly would fail across zero: -1.25 + 2 is 0.75, 18:00, where the
// time line gives 1.25, 06:00.
TDateTime IncDay(TDateTime dt, int days) { return FromLinearMs(ToLinearMs(dt) + int64_t(days) * MsPerDay); }

TDateTime IncMonth(TDateTime dt, int months) {
    DateParts p = DecodeDateTime(dt);
    // Counts months from year 0, with January as 0, so that year ends carry by plain division.
    // January 2023 plus one is 24277, which is year 2023, month 2.
    int64_t m = int64_t(p.Year) * 12 + (p.Month - 1) + months;
    int year = int(m / 12);
    int month = int(m % 12) + 1;
    // Must come before DaysInMonth, as a negative count yields no usable month. Year 0 and years
    // above 9999 are refused by EncodeDateTime.
    if (m < 0) throw EDateEncodeError();
    // 31 January plus one month gives 28 or 29 February, so stepping back does not restore the
    // 31st.
    int day = std::min(p.Day, DaysInMonth(year, month));
    return EncodeDateTime(year, month, day, p.Hour, p.Minute, p.Second, p.Millisecond);
}

TDateTime IncHour(TDateTime dt, int64_t hours) { return FromLinearMs(ToLinearMs(dt) + hours * 3600000); }
TDateTime IncMinute(TDateTime dt, int64_t minutes) { return FromLinearMs(ToLinearMs(dt) + minutes * 60000); }
TDateTime IncSecond(TDateTime dt, int64_t seconds) { return FromLinearMs(ToLinearMs(dt) + seconds * 1000); }

int DaysBetween(TDateTime a, TDateTime b) {
    // Counts full 24-hour spans, not calendar days: 23:00 to 01:00 the next day is 0.
    return int(std::llabs(ToLinearMs(a) - ToLinearMs(b)) / MsPerDay);
}
int64_t MinutesBetween(TDateTime a, TDateTime b) {
    return std::llabs(ToLinearMs(a) - ToLinearMs(b)) / 60000;
}
int64_t SecondsBetween(TDateTime a, TDateTime b) {
    return std::llabs(ToLinearMs(a) - ToLinearMs(b)) / 1000;
}

int64_t DateTimeToMilliseconds(TDateTime dt) {
    CheckValue(dt.Value);
    return ToLinearMs(dt);
}

TDateTime MillisecondsToDateTime(int64_t ms) { return FromLinearMs(ms); }

bool SameDateTime(TDateTime a, TDateTime b) {
    // NaN never equals itself, so unset values are matched explicitly; infinities are then
    // compared directly, since they have no millisecond count.
    if (a.IsUnset() || b.IsUnset()) return a.IsUnset() && b.IsUnset();
    if (!std::isfinite(a.Value) || !std::isfinite(b.Value)) return a.Value == b.Value;
    return ToLinearMs(a) == ToLinearMs(b);
}

TDateTime Now() {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // Seconds and milliseconds come from one clock reading, so they cannot disagree at a second
    // boundary.
    std::time_t secs = std::time_t(ms / 1000);
    std::tm tm{};
    localtime_r(&secs, &tm);
    // A leap second may appear as 60, which IsValidTime refuses, so it is held at 59.
    return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                          std::min(tm.tm_sec, 59), int(ms % 1000));
}

TDateTime Today() { return DateOf(Now()); }

TDateTime UnixToDateTime(int64_t seconds) {
    // No time zone is applied, whereas Now() gives local time.
    return FromLinearMs(UnixDayOffset * MsPerDay + seconds * 1000);
}

int64_t DateTimeToUnix(TDateTime dt) {
    // For 1.5 seconds before 1970 the count is -1500, and (1500 + 999) / 1000 = 2 gives -2, where
    // plain division would give -1.
    const int64_t ms = ToLinearMs(dt) - UnixDayOffset * MsPerDay;
    // Whole seconds, toward minus infinity, so a time before 1970 keeps its second.
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

}  // namespace platform
