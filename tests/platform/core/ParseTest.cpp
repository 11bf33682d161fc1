// Strict parsers: every accepted form, every rejected one with its fixed Portuguese text,
// and the MySQL date-time texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/Convert.h"
#include "platform/core/Exception.h"

namespace platform {
namespace {

// Runs fn and passes if it raises EConvertError with exactly this message. Another exception type
// is not caught here; it leaves the test body and googletest reports it as a failure. The value fn
// computes is discarded, so callers can wrap a parser call in a lambda.
template <typename Fn>
void ExpectConvertError(Fn fn, const std::string& message) {
    try {
        fn();
        ADD_FAILURE() << "no error, expected: " << message;
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), message);
        EXPECT_EQ(e.ClassName(), "EConvertError");
    }
}

TEST(StrToInt, AcceptedForms) {
    // A hexadecimal text fills the bits of the type, so "$FFFFFFFF" is -1, while a decimal text
    // must fit the signed range. The sign comes before the prefix, as in "-$10". The minimum has a
    // magnitude one above the maximum, so a parser cannot build it as a positive int32_t and
    // negate it afterwards.
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"42", 42},       {" -7 ", -7},           {"+5", 5},           {"007", 7},
        {"$FF", 255},     {"0x1F", 31},           {"-$10", -16},       {"$FFFFFFFF", -1},
        {"2147483647", 2147483647}, {"-2147483648", std::numeric_limits<int32_t>::min()},
    };
    for (const auto& c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
}

TEST(StrToInt, RejectedForms) {
    // Every text here goes through both forms: StrToInt must raise and StrToIntDef must return the
    // default. No text in the list spells -99, so that result can come from the default alone. The
    // last entry holds Arabic-Indic digits, which do not count as digits here.
    for (const char* text : {"", "  ", "12a", "1.0", "1 2", "--1", "+", "0x", "$", "2147483648",
                             "-2147483649", "$100000000", "1e3", "١٢"}) {
        // The message quotes the text as passed, before trimming: two spaces stay two spaces
        // between the quotes.
        ExpectConvertError([&] { StrToInt(text); }, std::string("'") + text + "' não é um valor inteiro válido");
        EXPECT_EQ(StrToIntDef(text, -99), -99) << text;
    }
}

TEST(StrToInt64, FullRangeAndLimits) {
    EXPECT_EQ(StrToInt64("9223372036854775807"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
    // This is 2 to the power 32, which would become 0 if it were cut to 32 bits on the way.
    EXPECT_EQ(StrToInt64("4294967296"), 4294967296LL);
    ExpectConvertError([] { StrToInt64("9223372036854775808"); },
                       "'9223372036854775808' não é um valor inteiro válido");
    EXPECT_EQ(StrToInt64Def("x", 5), 5);
}

TEST(StrToFloat, DecimalCommaOnly) {
    // Too small and too large are treated differently: "1e-400" quietly becomes 0, while "1e999"
    // is an error. One side of the comma may be empty (",5" and "5,"), but not both. The
    // comparison is exact, so the parser must reach the same double the compiler gives the
    // literal.
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"12,5", 12.5}, {" -0,25 ", -0.25}, {"1E3", 1000}, {"1,5e-3", 0.0015}, {",5", 0.5}, {"0,001e-400", 0},
        {"5,", 5},      {"+3", 3},          {"0", 0},      {"1e-400", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(StrToFloat(c.text), c.value) << c.text;
    // The point is refused both as a decimal sign ("12.5") and as a thousands sign ("1.000,50"),
    // so text from FormatFloat with grouping cannot be read back.
    for (const char* text : {"12.5", "1.000,50", "", "abc", "1e", "1,2,3", "e5", "1e999", "0,1e400", "-1e309", ",", "-", "1 5"}) {
        ExpectConvertError([&] { StrToFloat(text); },
                           std::string("'") + text + "' não é um valor de ponto flutuante válido");
        EXPECT_EQ(StrToFloatDef(text, -1), -1) << text;
    }
}

TEST(StrToCurr, ExactDecimalsRoundedAtTheFourth) {
    // Digits beyond the fourth decimal round half away from zero: "1,23455" is 12345.5
    // ten-thousandths and becomes 12346, and "-0,00005" becomes -1. The two limits pass just when
    // the digits are handled exactly, since a double cannot hold all 19 of them. An exponent
    // shifts the digits first: "12,5e-1" is 1.25, raw 12500.
    const struct {
        const char* text;
        int64_t raw;
    } cases[] = {
        {"12,3456", 123456},
        {"0,00005", 1},
        {"-0,00005", -1},
        {"0,00004999", 0},
        {"1,23455", 12346},
        {"922337203685477,5807", std::numeric_limits<int64_t>::max()},
        {"-922337203685477,5808", std::numeric_limits<int64_t>::min()},
        {"1e2", 1000000},
        {"12,5e-1", 12500},
        {"0,1", 1000},
    };
    for (const auto& c : cases) EXPECT_EQ(StrToCurr(c.text).Raw(), c.raw) << c.text;
    // "922337203685477,5808" is one ten-thousandth above the maximum and fails, although the same
    // digits with a minus are the valid minimum.
    for (const char* text : {"12.5", "922337203685477,5808", "1e20", "", "R$ 5"})
        ExpectConvertError([&] { StrToCurr(text); },
                           std::string("'") + text + "' não é um valor de ponto flutuante válido");
}

TEST(StrToDate, DayMonthYear) {
    // Two-digit years split between 49 and 50: "49" is 2049 and "50" is 1950.
    const struct {
        const char* text;
        int y, m, d;
    } cases[] = {
        {"05/12/2026", 2026, 12, 5}, {" 5/1/26 ", 2026, 1, 5}, {"1/1/49", 2049, 1, 1},
        {"1/1/50", 1950, 1, 1},      {"29/02/2024", 2024, 2, 29}, {"31/12/9999", 9999, 12, 31},
        {"01/01/1800", 1800, 1, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(StrToDate(c.text).Value, EncodeDate(c.y, c.m, c.d).Value) << c.text;

    // A text without a year takes the current one, so the expected date has to be built from
    // Today() instead of a constant.
    int y, m, d;
    DecodeDate(Today(), y, m, d);
    EXPECT_EQ(StrToDate("5/12").Value, EncodeDate(y, 12, 5).Value);

    // The day must exist in its month and year, so "29/02/2023" fails where "29/02/2024" passed. A
    // time after the date is refused as well; StrToDateTime is the parser for that form.
    for (const char* text : {"", "abc", "31/02/2026", "29/02/2023", "05-12-2026", "05/12/2026x", "1/2/3/4",
                             "123/1/2026", "05/13/2026", "0/1/2026", "5", "05/12/2026 10:00"})
        ExpectConvertError([&] { StrToDate(text); }, std::string("'") + text + "' não é uma data válida");
    EXPECT_EQ(StrToDateDef("x", TDateTime(7)).Value, 7);
}

TEST(StrToTime, HoursMinutesSecondsMilliseconds) {
    // The part after the seconds is a decimal fraction, not a count of milliseconds: ",5" is 500
    // ms and ".045" is 45 ms. On the twelve-hour clock "12:00 am" is midnight, hour 0.
    const struct {
        const char* text;
        int h, n, s, ms;
    } cases[] = {
        {"09:07", 9, 7, 0, 0},       {"09:07:03", 9, 7, 3, 0},     {"9:7:3", 9, 7, 3, 0},
        {"09:07:03.045", 9, 7, 3, 45}, {"09:07:03,5", 9, 7, 3, 500}, {"9:30 pm", 21, 30, 0, 0},
        {"12:00 am", 0, 0, 0, 0},    {"23:59:59.999", 23, 59, 59, 999},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToTime(c.text).Value, EncodeTime(c.h, c.n, c.s, c.ms).Value) << c.text;
    for (const char* text : {"24:00", "12", "12:60", "ab:cd", "12:00:00:00", "13:00 pm", "12:00:00.1234", ""})
        ExpectConvertError([&] { StrToTime(text); }, std::string("'") + text + "' não é uma hora válida");
}

TEST(StrToDateTime, DateWithOptionalTime) {
    EXPECT_EQ(StrToDateTime("05/12/2026 09:07:03").Value, EncodeDateTime(2026, 12, 5, 9, 7, 3).Value);
    EXPECT_EQ(StrToDateTime("05/12/2026").Value, EncodeDate(2026, 12, 5).Value);
    // A time alone is accepted and equals what EncodeTime gives, with no current date added.
    EXPECT_EQ(StrToDateTime("09:07").Value, EncodeTime(9, 7, 0).Value);
    // Before 1899-12-30 the time of day still counts forward from the day's start.
    EXPECT_EQ(StrToDateTime("01/01/1800 18:00").Value, EncodeDateTime(1800, 1, 1, 18, 0, 0).Value);
    // The text must be used up to its end, and a bad time part is reported with the date-time
    // message and the whole text, not with StrToTime's message.
    for (const char* text : {"05/12/2026 25:00", "05/12/2026x", "05/12/2026 09:07 x", "x"})
        ExpectConvertError([&] { StrToDateTime(text); },
                           std::string("'") + text + "' não é uma data e hora válida");
}

TEST(SqlText, MySqlDateTimeTexts) {
    // Fractions finer than a millisecond are rounded: ".045500" becomes 46 ms, and 59.9996 seconds
    // becomes 60, which carries through minute, hour, day and year to 2027-01-01. MySQL's zero
    // date reads as value 0. A time alone is a duration and may pass 24 hours: "36:00:00" is 1.5
    // days.
    const struct {
        const char* text;
        TDateTime value;
    } cases[] = {
        {"2026-12-05", EncodeDate(2026, 12, 5)},
        {"2026-12-05 09:07:03", EncodeDateTime(2026, 12, 5, 9, 7, 3)},
        {"2026-12-05T09:07:03", EncodeDateTime(2026, 12, 5, 9, 7, 3)},
        {"2026-12-05 09:07:03.045", EncodeDateTime(2026, 12, 5, 9, 7, 3, 45)},
        {"2026-12-05 09:07:03.045500", EncodeDateTime(2026, 12, 5, 9, 7, 3, 46)},
        {"2026-12-31 23:59:59.9996", EncodeDate(2027, 1, 1)},
        {"1800-01-01 18:00:00", EncodeDateTime(1800, 1, 1, 18, 0, 0)},
        {"0000-00-00", TDateTime(0)},
        {"0000-00-00 00:00:00", TDateTime(0)},
        {"09:07:03", EncodeTime(9, 7, 3)},
        {"36:00:00", TDateTime(1.5)},
    };
    for (const auto& c : cases) EXPECT_EQ(SqlTextToDateTime(c.text).Value, c.value.Value) << c.text;
    // Beside a date the clock ends at 23:59:59, so "24:00:00" fails here. Parts have fixed widths
    // and seconds are required, which rules out "2026-12-5" and "09:07".
    for (const char* text : {"2026-02-30", "2026-12-05 24:00:00", "garbage", "2026-12-5", "2026-12-05 09:07", ""})
        ExpectConvertError([&] { SqlTextToDateTime(text); },
                           std::string("'") + text + "' não é uma data e hora válida");

    const TDateTime dt = EncodeDateTime(2026, 12, 5, 9, 7, 3, 45);
    EXPECT_EQ(DateTimeToSqlText(dt), "2026-12-05 09:07:03");
    EXPECT_EQ(DateTimeToSqlText(dt, true), "2026-12-05 09:07:03.045");
    // Value 0 is written as its real day and not as "0000-00-00", so a zero date read from MySQL
    // does not come back as the same text.
    EXPECT_EQ(DateTimeToSqlText(TDateTime(0)), "1899-12-30 00:00:00");
    // With milliseconds included the text restores exactly the same value; the shorter form would
    // lose the 45 ms.
    EXPECT_EQ(SqlTextToDateTime(DateTimeToSqlText(dt, true)).Value, dt.Value);
}

}  // namespace
}  // namespace platform
