// TDateTime: the platform's date-time value, days since 1899-12-30 00:00 as a double
// (integral part the day, fraction the time of day). Encoding and decoding are exact to
// the millisecond. The system uses 0 for "no date"; Unset() (NaN) is for the few places
// that need a value distinct from every real date.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct TDateTime {
    double Value = 0.0;

    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double v) : Value(v) {}
    constexpr operator double() const { return Value; }

    static TDateTime Unset();
    bool IsUnset() const;
};

struct DateParts {
    int Year = 1899, Month = 12, Day = 30;
    int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int ms);

// Throw EDateEncodeError for impossible dates or times.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int ms = 0);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int ms = 0);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int minute, int second, int ms, TDateTime& out);

void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& ms);
DateParts DecodeDateTime(TDateTime dt);

TDateTime DateOf(TDateTime dt);   // the day, time cut off
TDateTime TimeOf(TDateTime dt);   // the time of day alone
// 1 = Sunday .. 7 = Saturday, as the platform counts.
int DayOfWeek(TDateTime dt);
TDateTime IncDay(TDateTime dt, int days = 1);
TDateTime IncMonth(TDateTime dt, int months = 1);  // day clamped to the month's end
TDateTime IncHour(TDateTime dt, int64_t hours);
TDateTime IncMinute(TDateTime dt, int64_t minutes);
TDateTime IncSecond(TDateTime dt, int64_t seconds);
int DaysBetween(TDateTime a, TDateTime b);        // whole days, never negative
int64_t MinutesBetween(TDateTime a, TDateTime b); // whole minutes, never negative
int64_t SecondsBetween(TDateTime a, TDateTime b);

// Milliseconds since 1899-12-30 00:00 on a straight time line (negative before it),
// rounded to the nearest millisecond, and back. Two values that name the same millisecond
// give the same count, whatever arithmetic produced them.
int64_t DateTimeToMilliseconds(TDateTime dt);
TDateTime MillisecondsToDateTime(int64_t ms);
// True when both name the same millisecond (or both are unset).
bool SameDateTime(TDateTime a, TDateTime b);

// The application server's own clock, local time.
TDateTime Now();
TDateTime Today();

// Unix time (seconds since 1970-01-01 UTC, read as a local calendar value) and back.
TDateTime UnixToDateTime(int64_t seconds);
int64_t DateTimeToUnix(TDateTime dt);

}  // namespace platform
