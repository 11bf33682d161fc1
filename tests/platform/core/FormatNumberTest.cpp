// Number formatting: masks, the general float form, fixed decimals and Format. Each table
// row is a value the system prints somewhere (money, percentages, counts, version texts).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Variant.h"

namespace platform {
namespace {

// A row pairs a mask and a number with the exact text expected from FormatFloat. The value is a
// double, so a row written as 1234 takes the same path as one written as 1234.5.
struct MaskCase {
    const char* mask;
    double value;
    const char* expected;
};

TEST(FormatFloat, MasksOfTheSystem) {
    // Halves round away from zero on the decimal digits, not on the binary value: 1.005 is stored
    // slightly below 1.005 and still gives 1,01, 0.125 gives 0,13 and -2.5 under "0" gives -3.
    // Rounding happens once, so 2.344999 stays 2,34 instead of climbing through 2.345. A '#' place
    // drops a needless zero where a '0' place keeps it, which is why 0 under "#,###.##" yields an
    // empty text.
    const MaskCase cases[] = {
        {"#,##0.00", 1234.5, "1.234,50"},
        {"#,##0.00", 0, "0,00"},
        {"#,##0.00", -3, "-3,00"},
        {"#,##0.00", 0.5, "0,50"},
        {"#,##0.00", 1234567.891, "1.234.567,89"},
        {"#,##0.00", -1234567.895, "-1.234.567,90"},
        {"#,##0.00", 123456789012.34, "123.456.789.012,34"},
        {"#,##0.00", 999.999, "1.000,00"},
        {"#,##0.00", 100, "100,00"},
        {"#,##0.00", 100000, "100.000,00"},
        {"#0.00", 2.345, "2,35"},
        {"#0.00", -2.345, "-2,35"},
        {"#0.00", 0.07, "0,07"},
        {"0.00", 1.005, "1,01"},
        {"0.00", 0.125, "0,13"},
        {"0.00", 0.1 + 0.2, "0,30"},
        {"0.00", -0.004, "0,00"},  // rounds to zero: no minus sign
        {"0.00", 2.344999, "2,34"},
        {"#,##0", 1234567, "1.234.567"},
        {"#,##0", 999.5, "1.000"},
        {"#,##0", 0, "0"},
        {"#,##0", -1234, "-1.234"},
        {"#,##0", 123, "123"},
        {"00", 7, "07"},
        {"00", 0, "00"},
        {"00", 123, "123"},
        {"00", 9.5, "10"},
        {"0", 0.5, "1"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"#,##0.00%", 12.5, "12,50%"},
        {"#,##0.00%", 1234, "1.234,00%"},
        {"#,##0%", 7.5, "8%"},
        {"#,##0.00##", 1.5, "1,50"},
        {"#,##0.00##", 1.23456, "1,2346"},
        {"#,##0.00##", 1.234, "1,234"},
        {"#,##0.00##", 1000, "1.000,00"},
        {"#,###.##", 1234.5, "1.234,5"},
        {"#,###.##", 1234, "1.234"},
        {"#,###.##", 0.5, ",5"},
        {"#,###.##", 0, ""},
        {"#,##0.###", 2.1, "2,1"},
        {"0.000000", 3.14159265, "3,141593"},
        {"0.000000", -0.0000005, "-0,000001"},
        {"0.000000", 0, "0,000000"},
        {"#,##0.0", 12.25, "12,3"},
        {"#,##0.00# Kg", 12.5, "12,50 Kg"},
        {"#,##0 km/h", 80, "80 km/h"},
        {"'R$ '#,##0.00", 5, "R$ 5,00"},
        {"\"#\"0", 3, "#3"},
        {"#.##", 12.5, "12,5"},
        {".00", 12.5, "12,50"},  // no integer places: the integer part still shows
        {"00-00", 5, "00-05"},
        {"0.00", 1e15, "1000000000000000,00"},
    };
    // The mask and value go into the failure text because the rows share this one assertion, whose
    // position alone would not tell them apart.
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(c.mask, c.value), c.expected) << c.mask << " with " << c.value;
}

TEST(FormatFloat, SectionsForNegativeAndZero) {
    // Sections separated by ';' serve positive, negative and zero values in that order. A negative
    // section gets the magnitude, so -1234 prints its parentheses and no minus. With two sections,
    // zero falls back to the first.
    const MaskCase cases[] = {
        {"#,##0.00;(#,##0.00)", 1234, "1.234,00"},
        {"#,##0.00;(#,##0.00)", -1234, "(1.234,00)"},
        {"#,##0.00;(#,##0.00)", 0, "0,00"},
        {"#,##0.00;;Zero", 0, "Zero"},
        {"#,##0.00;;Zero", 0.001, "Zero"},  // rounds to zero under the mask
        {"#,##0.00;;Zero", -5, "-5,00"},    // empty negative section: first one with a minus
        {"0;'neg';'nada'", -1, "neg"},
        {"0;'neg';'nada'", 0, "nada"},
        {"'a;b'0", 1, "a;b1"},              // a quoted ';' does not split
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(c.mask, c.value), c.expected) << c.mask << " with " << c.value;
}

TEST(FormatFloat, ExponentMasks) {
    // "E+" prints the exponent's sign both ways, "E-" just for negative exponents: 1234 ends in
    // E+03 under one and E3 under the other. Rounding can carry into the exponent: 99999 is
    // 9.9999E4, which at three decimals becomes 10.000E4 and so prints 1,000E+05.
    const MaskCase cases[] = {
        {"0.000E+00", 1234, "1,234E+03"},
        {"0.000E+00", -1234, "-1,234E+03"},
        {"0.000E+00", 0.5, "5,000E-01"},
        {"0.000E+00", 0, "0,000E+00"},
        {"0.000E+00", 99999, "1,000E+05"},
        {"#.###E-0", 1234, "1,234E3"},
        {"#.###E-0", 0.5, "5E-1"},
        {"#.###E-0", 0, "0E0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFloat(c.mask, c.value), c.expected) << c.mask << " with " << c.value;
}

TEST(FormatFloat, EmptyMaskAndSpecialValues) {
    // Without a mask the number takes the general form, with as many decimals as it needs.
    EXPECT_EQ(FormatFloat("", 12.5), "12,5");
    // NaN and the infinities have no digits to place, so the mask's "0.00" leaves no trace in the
    // result.
    EXPECT_EQ(FormatFloat("0.00", std::numeric_limits<double>::quiet_NaN()), "NAN");
    EXPECT_EQ(FormatFloat("0.00", -std::numeric_limits<double>::infinity()), "-INF");
}

TEST(FormatFloat, OtherSeparatorsFromModifiedSettings) {
    // This is a copy, so changing it must not reach the shared default; the last call, made
    // without settings, checks that. In the mask ',' and '.' are fixed placeholders whatever
    // characters the settings print for them.
    FormatSettings fs = FormatSettings::Default();
    fs.DecimalSeparator = '.';
    fs.ThousandSeparator = ',';
    EXPECT_EQ(FormatFloat("#,##0.00", 1234567.5, fs), "1,234,567.50");
    EXPECT_EQ(FormatFloat("#,##0.00", 1234567.5), "1.234.567,50");
}

TEST(FormatCurr, UsesTheExactDigits) {
    // The raw value counts ten-thousandths: 12345 is 1.2345, which rounds to 1,235 at three
    // decimals, and 49 is 0.0049, which rounds to 0,00 at two. The two limits have 19 digits, more
    // than a double can hold, so a detour through double would change them. The minimum also has a
    // magnitude that does not fit in int64_t, so it cannot simply be negated.
    struct Case {
        const char* mask;
        int64_t raw;
        const char* expected;
    } cases[] = {
        {"#,##0.00", 12345000, "1.234,50"},
        {"0.000", 12345, "1,235"},
        {"0.000", -12345, "-1,235"},
        {"0.0000", -5, "-0,0005"},
        {"0.000", 5, "0,001"},
        {"0.00", 49, "0,00"},
        {"#,##0.00", std::numeric_limits<int64_t>::max(), "922.337.203.685.477,58"},
        {"#,##0.00", std::numeric_limits<int64_t>::min(), "-922.337.203.685.477,58"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatCurr(c.mask, Currency::FromRaw(c.raw)), c.expected) << c.mask << " raw " << c.raw;
    EXPECT_EQ(FormatCurr("", Currency::FromRaw(125000)), "12,5");
}

TEST(FloatToStr, FifteenSignificantDigitsWithDecimalComma) {
    // Fifteen digits hide binary noise: 0.1 + 0.2 is 0.30000000000000004 and prints 0,3. Plain
    // notation holds up to fifteen integer digits and down to 0,0001; 1e15 and 0.00001 are the
    // first values beyond, and switch to the exponent form. Negative zero loses its sign.
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {1.5, "1,5"},
        {0.1, "0,1"},
        {0.1 + 0.2, "0,3"},
        {100, "100"},
        {-2.5, "-2,5"},
        {0, "0"},
        {-0.0, "0"},
        {1.0 / 3.0, "0,333333333333333"},
        {2.0 / 3.0, "0,666666666666667"},
        {1234567.891, "1234567,891"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1e20, "1E20"},
        {-1.5e20, "-1,5E20"},
        {0.0001, "0,0001"},
        {0.00001, "1E-5"},
        {1.5e-7, "1,5E-7"},
        {std::numeric_limits<double>::infinity(), "INF"},
        // Exact halves at the sixteenth digit go to the even digit, as printf rounds them.
        {1234567890123445.0, "1,23456789012344E15"},
        {1234567890123455.0, "1,23456789012346E15"},
        {5e-324, "4,94065645841247E-324"},
        {1.7976931348623157e308, "1,79769313486232E308"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value), c.expected) << c.value;
}

TEST(CurrToStr, AtMostFourDecimals) {
    // Trailing zeros are dropped: raw 125000 is 12.5000 and prints 12,5.
    EXPECT_EQ(CurrToStr(Currency::FromRaw(125000)), "12,5");
    EXPECT_EQ(CurrToStr(Currency::FromRaw(-1)), "-0,0001");
    EXPECT_EQ(CurrToStr(Currency(3)), "3");
    EXPECT_EQ(CurrToStr(Currency()), "0");
    EXPECT_EQ(CurrToStr(Currency::FromRaw(std::numeric_limits<int64_t>::max())), "922337203685477,5807");
}

TEST(FloatToStrF2, FixedDecimalsWithoutThousands) {
    EXPECT_EQ(FloatToStrF2(12.5, 2), "12,50");
    EXPECT_EQ(FloatToStrF2(1234.5, 2), "1234,50");
    // Halves go away from zero here as well, and the sign is settled after rounding: -0.005
    // becomes -0,01 while -0.004 becomes a plain 0,00.
    EXPECT_EQ(FloatToStrF2(-0.005, 2), "-0,01");
    EXPECT_EQ(FloatToStrF2(-0.004, 2), "0,00");
    EXPECT_EQ(FloatToStrF2(2.5, 0), "3");
    EXPECT_EQ(FloatToStrF2(1.005, 2), "1,01");
    // The minimum is written as a subtraction because 9223372036854775808 without its sign does
    // not fit in a long long.
    EXPECT_EQ(IntToStr(-9223372036854775807LL - 1), "-9223372036854775808");
}

TEST(Format, Placeholders) {
    // The braces initialize the array directly, which keeps the arrays behind the initializer_list
    // members alive as long as the table. Rows returned from a helper function would point at
    // arrays already destroyed. Width and precision of "%s" count characters: "ção" is 5 bytes but
    // 3 characters, so "%5s" adds two spaces. An explicit index also moves the position: after
    // "%0:s" the next plain "%s" takes argument 1.
    const struct {
        const char* format;
        std::initializer_list<Variant> args;
        const char* expected;
    } cases[] = {
        {"%d itens", {3}, "3 itens"},
        {"%s=%s", {"a", "b"}, "a=b"},
        {"%1:s-%0:s-%s", {"a", "b"}, "b-a-b"},
        {"%5.2f|", {3.14159}, " 3,14|"},
        {"%.2f", {1.005}, "1,01"},
        {"%f", {2.0}, "2,00"},
        {"%.0f", {2.5}, "3"},
        {"%-6s|", {"ab"}, "ab    |"},
        {"%5s|", {"ção"}, "  ção|"},
        {"%.3s", {"ação"}, "açã"},
        {"%x", {255}, "FF"},
        {"%.4x", {255}, "00FF"},
        {"%3d", {-5}, " -5"},
        {"%.3d", {7}, "007"},
        {"%.3d", {-7}, "-007"},
        {"%*d", {5, 42}, "   42"},
        {"100%%", {}, "100%"},
        {"%n", {1234567.891}, "1.234.567,89"},
        {"%.0n", {1234567.5}, "1.234.568"},
        {"%m", {1234.5}, "R$ 1.234,50"},
        {"%m", {Currency(-5)}, "R$ -5,00"},
        {"%.2f", {Currency::FromRaw(12345)}, "1,23"},
        {"%e", {1234.5}, "1,23450000000000E+003"},
        {"%g", {0.5}, "0,5"},
        {"%u", {7}, "7"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format(c.format, c.args), c.expected) << c.format;
}

TEST(Format, WrongOrMissingArgumentIsAnError) {
    // Arguments are not converted to suit the placeholder: an integer fails under "%f" and "%s",
    // and Null fails under "%d". A placeholder without a type letter, such as "%5", fails too.
    const struct {
        const char* format;
        std::initializer_list<Variant> args;
    } cases[] = {
        {"%d", {"x"}}, {"%d %d", {1}}, {"%f", {1}}, {"%s", {1}},
        {"%", {}},     {"%z", {1}},    {"%5", {1}}, {"%d", {Variant::Null()}},
    };
    for (const auto& c : cases) {
        try {
            Format(c.format, c.args);
            // ADD_FAILURE records the failure without throwing, so the loop goes on to the next
            // row.
            ADD_FAILURE() << c.format << " should fail";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), std::string("Format '") + c.format + "' invalid or incompatible with argument");
            EXPECT_EQ(e.ClassName(), "EConvertError");
        }
    }
}

}  // namespace
}  // namespace platform
