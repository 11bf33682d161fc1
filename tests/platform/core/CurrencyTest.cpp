// Currency: conversion from double without binary drift, exact arithmetic with the
// half-away-from-zero rounding of products and quotients, text forms and overflow.
#include <gtest/gtest.h>

#include <limits>

#include "platform/core/Currency.h"
#include "platform/core/Exception.h"

namespace platform {
namespace {

// Checks a fixed-point amount held as a 64-bit count of ten-thousandths, so 1.005 has the raw
// value 10050. Most checks compare Raw() instead of a double, which makes a difference of a single
// unit visible. FromRaw builds operands exactly, while FromDouble and FromPlainString round to the
// nearest unit.
TEST(Currency, FromDoubleWithoutDrift) {
    // The fifth decimal decides: 1.00005 is 10000.5 units and becomes 10001, while 0.000049999 is
    // 0.49999 units and becomes 0. The product 1.15 * 100 falls just below 115 in binary and must
    // still give 1150000.
    const struct {
        double value;
        int64_t raw;
    } cases[] = {
        {0.1 + 0.2, 3000},
        {1.005, 10050},
        {2.675, 26750},
        {1.00005, 10001},
        {-1.00005, -10001},
        {0.00005, 1},
        {0.000049999, 0},
        {-0.000049999, 0},
        {123456789.1234, 1234567891234},
        {-0.3, -3000},
        {1.15 * 100, 1150000},
        {922337203685477.0, 9223372036854770000},
        {1e-300, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Currency::FromDouble(c.value).Raw(), c.raw) << c.value;
    // 1e15 would need 1e19 units, above the int64 limit of about 9.22e18.
    EXPECT_THROW(Currency::FromDouble(1e15), Exception);
    EXPECT_THROW(Currency::FromDouble(std::numeric_limits<double>::quiet_NaN()), Exception);
}

TEST(Currency, SumsStayExact) {
    Currency sum;
    // Ten doubles of 0.1 add up to slightly less than 1; ten times 1000 units is exactly 10000.
    for (int i = 0; i < 10; ++i) sum += Currency::FromDouble(0.1);
    EXPECT_EQ(sum, Currency(1));
    EXPECT_EQ(Currency(5) - Currency::FromRaw(1), Currency::FromRaw(49999));
    EXPECT_EQ(-Currency(5), Currency(-5));
    EXPECT_LT(Currency::FromRaw(-1), Currency());
}

TEST(Currency, ProductsAndQuotientsRoundHalfAwayFromZero) {
    // A product is a * b / 10000 in raw units: 12345 * 12345 gives 15239.9025, rounded to 15240. A
    // quotient is a * 10000 / b: 20000 by 30000 gives 6666.67, rounded to 6667. The sign does not
    // alter the size of the result.
    const struct {
        int64_t a, b;
        char op;
        int64_t raw;
    } cases[] = {
        {15000, 15000, '*', 22500},      // 1,5 x 1,5
        {12345, 12345, '*', 15240},      // 1,52399025
        {-12345, 12345, '*', -15240},
        {1, 5000, '*', 1},               // 0,0001 x 0,5 = 0,00005
        {-1, 5000, '*', -1},
        {1, 4999, '*', 0},
        {10000, 30000, '/', 3333},       // 1 / 3
        {20000, 30000, '/', 6667},
        {-20000, 30000, '/', -6667},
        {20000, -30000, '/', -6667},
        {100000, 40000, '/', 25000},
        {1, 20000, '/', 1},              // 0,0001 / 2 = 0,00005
        {922337203685477, 10000, '*', 922337203685477},
    };
    for (const auto& c : cases) {
        const Currency a = Currency::FromRaw(c.a), b = Currency::FromRaw(c.b);
        EXPECT_EQ((c.op == '*' ? a * b : a / b).Raw(), c.raw) << c.a << c.op << c.b;
    }
    EXPECT_EQ((Currency(10) * 0.15).Raw(), 15000);
    EXPECT_EQ((Currency(10) / 3.0).Raw(), 33333);
    EXPECT_EQ((Currency::FromRaw(12345) * int64_t(3)).Raw(), 37035);
}

TEST(Currency, OverflowAndDivisionByZeroAreErrors) {
    EXPECT_THROW(Currency(1000000000) * Currency(1000000000), Exception);
    EXPECT_THROW(Currency(1) / Currency(), Exception);
    // EXPECT_THROW proves only the type, so the division is repeated to read the class name.
    try {
        Currency(1) / Currency();
    } catch (const Exception& e) {
        EXPECT_EQ(e.ClassName(), "EZeroDivide");
    }
}

TEST(Currency, PlainText) {
    // The smallest int64 has no positive counterpart, so formatting or parsing it by negating
    // first would overflow.
    const struct {
        int64_t raw;
        const char* text;
    } cases[] = {
        {125000, "12.5"}, {30000, "3"}, {-1, "-0.0001"}, {0, "0"}, {10050, "1.005"},
        {std::numeric_limits<int64_t>::max(), "922337203685477.5807"},
        {std::numeric_limits<int64_t>::min(), "-922337203685477.5808"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Currency::FromRaw(c.raw).ToPlainString(), c.text);
        EXPECT_EQ(Currency::FromPlainString(c.text).Raw(), c.raw) << c.text;
    }
    EXPECT_EQ(Currency::FromPlainString("12,5").Raw(), 125000);
    EXPECT_EQ(Currency::FromPlainString(" 7 ").Raw(), 70000);
    EXPECT_EQ(Currency::FromPlainString("1.23455").Raw(), 12346);
    EXPECT_EQ(Currency::FromPlainString("-1.23455").Raw(), -12346);
    EXPECT_EQ(Currency::FromPlainString(".5").Raw(), 5000);
    // 922337203685477.5808 is one unit above the maximum, although the same digits with a minus
    // sign are valid.
    for (const char* bad : {"1.2.3", "", "abc", "1,000.5", "-", ".", "922337203685477.5808", "1e3"})
        EXPECT_THROW(Currency::FromPlainString(bad), EConvertError) << bad;
}

TEST(Currency, ToDouble) {
    EXPECT_EQ(Currency::FromRaw(125000).ToDouble(), 12.5);
    EXPECT_EQ(double(Currency::FromRaw(-1)), -0.0001);
}

}  // namespace
}  // namespace platform
