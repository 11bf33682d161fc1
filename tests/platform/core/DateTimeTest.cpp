// TDateTime: day numbers, exact millisecond round trips over the whole calendar (both
// sides of 1899-12-30), stepping across the zero day, and the date patterns.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"

namespace platform {
namespace {

// Exercises a date-time kept as a double: the whole part counts days from 1899-12-30 and the
// fraction is the time of day. Before the zero day the fraction still counts forward from
// midnight, so the value is not a continuous time line, and many cases sit on that boundary. Tests
// encode a calendar date, compare the number or decode it again, and then use such values to check
// stepping, spans, Unix time and text. Most comparisons are exact, so encoding must always yield
// the same double for the same instant.
TEST(DateTime, KnownDayNumbers) {
    const struct {
        int y, m, d;
        double value;
    } cases[] = {
        {1899, 12, 30, 0},      {1899, 12, 31, 1},     {1900, 1, 1, 2},        {1899, 12, 29, -1},
        {2000, 1, 1, 36526},    {2026, 12, 5, 46361},  {1800, 1, 1, -36522},   {1, 1, 1, -693593},
        {9999, 12, 31, 2958465}, {1970, 1, 1, 25569},   {2024, 2, 29, 45351},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d).Value, c.value) << c.y << "-" << c.m << "-" << c.d;
        int y, m, d;
        DecodeDate(TDateTime(c.value), y, m, d);
        // Year, month and day are packed into one number, such as 20240229, so one comparison
        // covers all three.
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d) << c.value;
    }
}

TEST(DateTime, NegativeDaysKeepTheTimeOfDayUnsigned) {
    // Day -1 at 06:00 is -1.25, not -0.75: the quarter day is added to the magnitude.
    EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0).Value, -1.25);
    EXPECT_EQ(EncodeDateTime(1899, 12, 30, 6, 0, 0).Value, 0.25);
    EXPECT_EQ(EncodeDateTime(1800, 1, 1, 18, 0, 0).Value, -36522.75);
    const DateParts p = DecodeDateTime(TDateTime(-1.25));
    EXPECT_EQ(p.Year, 1899);
    EXPECT_EQ(p.Month, 12);
    EXPECT_EQ(p.Day, 29);
    EXPECT_EQ(p.Hour, 6);
    // The date part is cut towards zero; rounding down would give -2, a day too early.
    EXPECT_EQ(DateOf(TDateTime(-1.25)).Value, -1);
    EXPECT_EQ(TimeOf(TDateTime(-1.25)).Value, 0.25);
}

// Every 3rd day over the full year range and a stride of times: decode(encode) is the
// identity to the millisecond.
TEST(DateTime, RoundTripAcrossTheCalendar) {
    const TDateTime first = EncodeDate(1, 1, 1), last = EncodeDate(9999, 12, 31);
    int failures = 0;
    int64_t k = 0;
    // Stops after five failures, so a general fault does not flood the report.
    for (double day = first.Value; day <= last.Value && failures < 5; day += 3, ++k) {
        int y, m, d;
        DecodeDate(TDateTime(day), y, m, d);
        // The time moves on 7919 ms per step and wraps at one day. At k = 1000 it is 7919000 ms,
        // or 02:11:59.000. The product passes the 32-bit range before the end of the calendar,
        // hence the 64-bit k.
        const int ms = int((k * 7919) % 86400000);
        const int h = ms / 3600000, n = ms / 60000 % 60, s = ms / 1000 % 60, z = ms % 1000;
        const DateParts p = DecodeDateTime(EncodeDateTime(y, m, d, h, n, s, z));
        if (p.Year != y || p.Month != m || p.Day != d || p.Hour != h || p.Minute != n || p.Second != s ||
            p.Millisecond != z) {
            ++failures;
            ADD_FAILURE() << y << "-" << m << "-" << d << " " << h << ":" << n << ":" << s << "." << z;
        }
    }
}

TEST(DateTime, EveryMillisecondStrideOfADayOnBothSides) {
    for (const TDateTime day : {EncodeDate(1899, 12, 30), EncodeDate(1600, 6, 15), EncodeDate(2026, 12, 5),
                                EncodeDate(9999, 12, 31)}) {
        int y, m, d;
        DecodeDate(day, y, m, d);
        int failures = 0;
        // A step of 997 instead of 1000 makes the millisecond part change each time: 997, 994, 991
        // and so on. In the year 9999 neighbouring doubles are about 0.04 ms apart, so decoding
        // has to round to the nearest millisecond.
        for (int ms = 0; ms < 86400000 && failures < 5; ms += 997) {
            const int h = ms / 3600000, n = ms / 60000 % 60, s = ms / 1000 % 60, z = ms % 1000;
            int hh, nn, ss, zz;
            DecodeTime(EncodeDateTime(y, m, d, h, n, s, z), hh, nn, ss, zz);
            if (hh != h || nn != n || ss != s || zz != z) {
                ++failures;
                ADD_FAILURE() << y << " " << ms;
            }
        }
        // The loop ends at 23:59:59.023, so the last millisecond of the day is checked on its own.
        int hh, nn, ss, zz;
        DecodeTime(EncodeDateTime(y, m, d, 23, 59, 59, 999), hh, nn, ss, zz);
        EXPECT_EQ(zz, 999);
    }
}

TEST(DateTime, NearMidnightRoundsIntoTheNextDay) {
    // The value lies about 0.001 ms before midnight. Rounding must carry into the date as well, or
    // the result would be hour 24 or the wrong day.
    const DateParts p = DecodeDateTime(TDateTime(EncodeDate(2020, 1, 1).Value + 0.99999999999));
    EXPECT_EQ(p.Day, 2);
    EXPECT_EQ(p.Hour, 0);
    EXPECT_EQ(p.Millisecond, 0);
}

TEST(DateTime, ImpossibleValuesAreEncodeErrors) {
    // The columns are year, month, day, hour, minute, second and millisecond, and each row has a
    // single field out of range.
    const int bad[][7] = {{2026, 13, 1, 0, 0, 0, 0}, {2026, 4, 31, 0, 0, 0, 0}, {2023, 2, 29, 0, 0, 0, 0},
                          {0, 1, 1, 0, 0, 0, 0},     {2026, 1, 1, 24, 0, 0, 0}, {2026, 1, 1, 0, 60, 0, 0},
                          {2026, 1, 1, 0, 0, 60, 0}, {2026, 1, 1, 0, 0, 0, 1000}, {2026, 0, 1, 0, 0, 0, 0}};
    for (const auto& b : bad)
        EXPECT_THROW(EncodeDateTime(b[0], b[1], b[2], b[3], b[4], b[5], b[6]), EDateEncodeError)
            << b[0] << "-" << b[1] << "-" << b[2] << " " << b[3] << ":" << b[4];
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
}

TEST(DateTime, StepsAndSpansAcrossTheZeroDay) {
    const TDateTime late = EncodeDateTime(1899, 12, 29, 23, 0, 0);
    // Adding 2/24 straight to the value -1.9583 would give -1.875, which reads as 21:00 on the
    // 29th. The step has to pass through a continuous time line.
    EXPECT_EQ(IncHour(late, 2).Value, EncodeDateTime(1899, 12, 30, 1, 0, 0).Value);
    EXPECT_EQ(IncMinute(EncodeDateTime(1899, 12, 30, 0, 30, 0), -60).Value, EncodeDateTime(1899, 12, 29, 23, 30, 0).Value);
    EXPECT_EQ(IncSecond(EncodeDateTime(2026, 12, 31, 23, 59, 59), 1).Value, EncodeDate(2027, 1, 1).Value);
    // Plain subtraction, 1.25 - 2 = -0.75, would read as 18:00 on the 30th.
    EXPECT_EQ(IncDay(EncodeDateTime(1899, 12, 31, 6, 0, 0), -2).Value, -1.25);

    const TDateTime a = EncodeDateTime(1899, 12, 29, 12, 0, 0), b = EncodeDateTime(1899, 12, 30, 11, 0, 0);
    // The raw values are -1.5 and about 0.458, nearly two days apart by subtraction, yet only 23
    // hours lie between them.
    EXPECT_EQ(DaysBetween(a, b), 0);
    EXPECT_EQ(MinutesBetween(a, b), 23 * 60);
    EXPECT_EQ(MinutesBetween(b, a), 23 * 60);
    EXPECT_EQ(SecondsBetween(a, b), 23 * 3600);
    EXPECT_EQ(DaysBetween(EncodeDate(2026, 1, 1), EncodeDateTime(2026, 1, 3, 0, 0, 0)), 2);
    // Only complete days count: one second short of two days gives 1.
    EXPECT_EQ(DaysBetween(EncodeDate(2026, 1, 1), EncodeDateTime(2026, 1, 2, 23, 59, 59)), 1);
}

TEST(DateTime, IncMonthClampsAndKeepsTheTime) {
    // A day the target month lacks becomes its last day: 31 January 2024 gives 29 February.
    EXPECT_EQ(IncMonth(EncodeDateTime(2024, 1, 31, 10, 30, 0)).Value, EncodeDateTime(2024, 2, 29, 10, 30, 0).Value);
    EXPECT_EQ(IncMonth(EncodeDate(2024, 3, 31), -1).Value, EncodeDate(2024, 2, 29).Value);
    EXPECT_EQ(IncMonth(EncodeDate(2024, 11, 15), 14).Value, EncodeDate(2026, 1, 15).Value);
    EXPECT_EQ(IncMonth(EncodeDate(2024, 1, 15), -13).Value, EncodeDate(2022, 12, 15).Value);
}

TEST(DateTime, DayOfWeekFromSunday) {
    EXPECT_EQ(DayOfWeek(TDateTime(0)), 7);                  // Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 5)), 3);        // Tuesday
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 6)), 1);       // Sunday
    // The value is -1.75 and belongs to day -1, a Friday; rounding down to -2 would give Thursday.
    EXPECT_EQ(DayOfWeek(EncodeDateTime(1899, 12, 29, 18, 0, 0)), 6);
    EXPECT_EQ(DayOfWeek(EncodeDate(1800, 1, 1)), 4);        // Wednesday
}

TEST(DateTime, UnixTime) {
    EXPECT_EQ(UnixToDateTime(0).Value, 25569);
    EXPECT_EQ(DateTimeToUnix(EncodeDateTime(2001, 9, 9, 1, 46, 40)), 1000000000);
    EXPECT_EQ(UnixToDateTime(-1).Value, EncodeDateTime(1969, 12, 31, 23, 59, 59).Value);
    // (-36522 - 25569) * 86400 + 64800 = -5364597600, which needs 64 bits.
    EXPECT_EQ(DateTimeToUnix(EncodeDateTime(1800, 1, 1, 18, 0, 0)), -5364597600LL);
}

TEST(DateTime, MillisecondTimeLine) {
    // Here time is continuous: 06:00 on day -1 is -86400000 + 21600000 = -64800000, whereas
    // multiplying -1.25 by the length of a day would give -108000000.
    const struct {
        TDateTime dt;
        int64_t ms;
    } cases[] = {
        {TDateTime(0), 0},
        {EncodeDateTime(1899, 12, 30, 0, 0, 0, 1), 1},
        {EncodeDateTime(1899, 12, 29, 6, 0, 0), -64800000},
        {EncodeDateTime(1899, 12, 29, 23, 59, 59, 999), -1},
        {EncodeDate(2026, 12, 5), 46361LL * 86400000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateTimeToMilliseconds(c.dt), c.ms) << c.dt.Value;
        EXPECT_EQ(MillisecondsToDateTime(c.ms).Value, c.dt.Value) << c.ms;
    }
    // The same instant reached by other arithmetic is the same date-time.
    const TDateTime built(EncodeDate(1850, 1, 2).Value - EncodeTime(3, 4, 5, 6).Value);
    // The time was subtracted because the day number is negative. Such arithmetic may differ in
    // the last bits, as 0.1 + 0.2 does from 0.3, so equality must tolerate that and still tell 1
    // ms from 2 ms.
    EXPECT_TRUE(SameDateTime(built, EncodeDateTime(1850, 1, 2, 3, 4, 5, 6)));
    EXPECT_TRUE(SameDateTime(TDateTime(0.1 + 0.2), TDateTime(0.3)));
    EXPECT_FALSE(SameDateTime(EncodeTime(0, 0, 0, 1), EncodeTime(0, 0, 0, 2)));
    // Unset equals itself but not zero, which is the real date 1899-12-30.
    EXPECT_TRUE(SameDateTime(TDateTime::Unset(), TDateTime::Unset()));
    EXPECT_FALSE(SameDateTime(TDateTime::Unset(), TDateTime(0)));
}

TEST(DateTime, UnsetAndClock) {
    EXPECT_TRUE(TDateTime::Unset().IsUnset());
    EXPECT_FALSE(TDateTime(0).IsUnset());
    EXPECT_THROW(DecodeDateTime(TDateTime::Unset()), Exception);
    const TDateTime now = Now();
    EXPECT_GT(now.Value, EncodeDate(2020, 1, 1).Value);
    EXPECT_EQ(Today().Value, std::trunc(Today().Value));
    EXPECT_LE(Today().Value, Now().Value);
}

TEST(FormatDateTime, PatternsOfTheSystem) {
    const TDateTime dt = EncodeDateTime(2026, 12, 5, 9, 7, 3, 45);
    // The code mm means the month, except after an hour, where it means minutes: "dd/mm/yyyy
    // hh:mm:ss" prints 12 and then 07. Quoted text is copied literally, and a single z is not
    // padded, giving 45 where zzz gives 045.
    const struct {
        const char* pattern;
        const char* expected;
    } cases[] = {
        {"dd/mm/yyyy hh:nn:ss", "05/12/2026 09:07:03"},
        {"dd/mm/yyyy hh:mm:ss", "05/12/2026 09:07:03"},
        {"dd-mm-yyyy", "05-12-2026"},
        {"dd-mm-YY", "05-12-26"},
        {"mmmmm-yyyy", "Dezembro-2026"},
        {"hh:nn:ss", "09:07:03"},
        {"yyyy-mm-dd", "2026-12-05"},
        {"hh:mm:ss:zzz", "09:07:03:045"},
        {"dd/mm/yyyy", "05/12/2026"},
        {"d/m/yy", "5/12/26"},
        {"h:n:s.z", "9:7:3.45"},
        {"hh'h'mm", "09h07"},
        {"ddd, mmm", "sáb, dez"},
        {"dddd, d 'de' mmmm", "sábado, 5 de dezembro"},
        {"ddddd", "05/12/2026"},
        {"dddddd", "sábado, 5 de dezembro de 2026"},
        {"c", "05/12/2026 09:07:03"},
        {"t", "09:07:03"},
        {"\"Data:\" dd", "Data: 05"},
        {"hh:nn am/pm", "09:07 am"},
        {"DD/MM/YYYY HH:NN", "05/12/2026 09:07"},
        {"yyyymmddhhnnss", "20261205090703"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.pattern, dt), c.expected) << c.pattern;
    // The marker switches h to the 12-hour clock, so 21:30 prints as 9 and half past midnight as
    // 12. The output follows the letter case of the marker.
    EXPECT_EQ(FormatDateTime("h:nn AM/PM", EncodeTime(21, 30, 0)), "9:30 PM");
    EXPECT_EQ(FormatDateTime("h a/p", EncodeTime(0, 30, 0)), "12 a");
    EXPECT_EQ(FormatDateTime("mmmmm", EncodeDate(2026, 3, 1)), "Março");
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", EncodeDateTime(1800, 1, 1, 18, 5, 0)), "01/01/1800 18:05");
    EXPECT_EQ(FormatDateTime("yyyy", EncodeDate(33, 1, 1)), "0033");
}

TEST(FormatDateTime, DateTimeToStrOmitsMidnight) {
    EXPECT_EQ(DateTimeToStr(EncodeDate(2026, 12, 5)), "05/12/2026");
    // A single second past midnight is enough to bring the time back.
    EXPECT_EQ(DateTimeToStr(EncodeDateTime(2026, 12, 5, 0, 0, 1)), "05/12/2026 00:00:01");
    EXPECT_EQ(DateTimeToStr(TDateTime(0.5)), "30/12/1899 12:00:00");
    EXPECT_EQ(DateToStr(EncodeDateTime(2026, 12, 5, 9, 7, 3)), "05/12/2026");
    EXPECT_EQ(TimeToStr(EncodeDateTime(2026, 12, 5, 9, 7, 3)), "09:07:03");
    FormatSettings fs = FormatSettings::Default();
    // The pattern's slash stands for the configured separator, so changing this one setting alters
    // both places.
    fs.DateSeparator = '-';
    EXPECT_EQ(DateToStr(EncodeDate(2026, 12, 5), fs), "05-12-2026");
}

}  // namespace
}  // namespace platform
