// Every mapped column type arrives with the field type, size, precision and value the
// mapping table promises (what data packets will advertise to clients).
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/core/DateTime.h"
#include "platform/db/Query.h"
#include "support/TestDb.h"

using namespace platform;
using velumar::test::DbTest;

// One row in a table with a column per type is written and read back, so type, size, precision,
// scale and text are all checked on the same fetched fields.
TEST_F(DbTest, ColumnTypesMapToFieldTypes) {
    std::string t = CreateTable("Types",
        "(Id INT AUTO_INCREMENT PRIMARY KEY, I INT, IU INT UNSIGNED, BI BIGINT, B TINYINT(1),"
        " TI TINYINT, TU TINYINT UNSIGNED, SI SMALLINT, MI MEDIUMINT, D10 DECIMAL(10,2),"
        " D20 DECIMAL(20,6), DB DOUBLE, FL FLOAT, DA DATE, TM TIME, DT DATETIME, TS TIMESTAMP NULL,"
        " CH CHAR(3), VC VARCHAR(40), TX TEXT, BL BLOB, VB VARBINARY(8), BT BIT(1), ZD DATE)");
    // Id is left out so the server numbers the row 1. Several values sit beyond a narrower type:
    // 4000000000 is above the signed 32-bit limit of 2147483647, and 9007199254740993 is 2^53 + 1,
    // which a double cannot hold, so a reading that passed through one would change the last
    // digit.
    db->ExecSQL("INSERT INTO " + t + " (I, IU, BI, B, TI, TU, SI, MI, D10, D20, DB, FL, DA, TM, DT, TS,"
                " CH, VC, TX, BL, VB, BT, ZD) VALUES (-5, 4000000000, 9007199254740993, 1, -7, 200, -300,"
                " 70000, 12345678.90, 1.5, 2.5, 1.25, '2024-02-29', '838:59:58', '2024-02-29 23:59:58',"
                " '2001-01-02 03:04:05', 'ab', 'ção', 'memo', X'00FF', X'0102', b'1', '0000-00-00')");
    Query q(db.get());
    // SUM without GROUP BY next to plain columns needs ONLY_FULL_GROUP_BY off in the session. With
    // a single row in the table the sum equals D10 itself, and it adds a computed column to the
    // table's own.
    q.Open("SELECT *, SUM(D10) AS S FROM " + t);
    ASSERT_EQ(q.RecordCount(), 1);

    struct Case {
        const char* name; FieldType type; int size; int precision; int scale; const char* text;
    };
    // For decimals the size repeats the scale (2 for D10, 6 for D20); for CH, VC and VB it is the
    // declared length, and otherwise it is 0. Text uses a decimal comma and drops trailing zeros,
    // so 12345678.90 reads "12345678,9". B and TI are both TINYINT and differ by the display width
    // of 1. S is wider than D10 because the server adds 22 digits to the precision of a summed
    // decimal: 10 + 22 = 32.
    const Case cases[] = {
        {"Id", FieldType::AutoInc, 0, 0, 0, "1"},
        {"I", FieldType::Integer, 0, 0, 0, "-5"},
        {"IU", FieldType::LongWord, 0, 0, 0, "4000000000"},
        {"BI", FieldType::LargeInt, 0, 0, 0, "9007199254740993"},
        {"B", FieldType::Boolean, 0, 0, 0, "True"},
        {"TI", FieldType::ShortInt, 0, 0, 0, "-7"},
        {"TU", FieldType::Byte, 0, 0, 0, "200"},
        {"SI", FieldType::SmallInt, 0, 0, 0, "-300"},
        {"MI", FieldType::Integer, 0, 0, 0, "70000"},
        {"D10", FieldType::BCD, 2, 10, 2, "12345678,9"},
        {"D20", FieldType::FMTBcd, 6, 20, 6, "1,5"},
        {"DB", FieldType::Float, 0, 0, 0, "2,5"},
        {"FL", FieldType::Single, 0, 0, 0, "1,25"},
        {"DA", FieldType::Date, 0, 0, 0, "29/02/2024"},
        {"DT", FieldType::DateTime, 0, 0, 0, "29/02/2024 23:59:58"},
        {"TS", FieldType::DateTime, 0, 0, 0, "02/01/2001 03:04:05"},
        {"CH", FieldType::String, 3, 0, 0, "ab"},
        {"VC", FieldType::String, 40, 0, 0, "ção"},
        {"TX", FieldType::Memo, 0, 0, 0, "memo"},
        {"VB", FieldType::VarBytes, 8, 0, 0, "\x01\x02"},
        {"BT", FieldType::Boolean, 0, 0, 0, "True"},
        {"S", FieldType::FMTBcd, 2, 32, 2, "12345678,9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Field& f = q.FieldByName(c.name);
        // Comparing names rather than enum values makes a failure print which type arrived.
        EXPECT_EQ(FieldTypeName(f.DataType()), FieldTypeName(c.type));
        EXPECT_EQ(f.Size(), c.size);
        EXPECT_EQ(f.Precision(), c.precision);
        EXPECT_EQ(f.Scale(), c.scale);
        EXPECT_EQ(f.AsString(), c.text);
    }
    EXPECT_TRUE(q.FieldByName("Id").AutoIncrement());
    EXPECT_FALSE(q.FieldByName("I").AutoIncrement());
    EXPECT_EQ(q.FieldByName("BL").DataType(), FieldType::Blob);
    // The explicit length is needed: built from the literal alone, the string would end at its
    // leading zero byte.
    EXPECT_EQ(q.FieldByName("BL").AsBytes(), std::string("\x00\xff", 2));
    EXPECT_EQ(q.FieldByName("IU").AsLargeInt(), 4000000000LL);
    EXPECT_EQ(q.FieldByName("BI").AsLargeInt(), 9007199254740993LL);
    // The raw currency counts ten-thousandths: 12345678.90 * 10000 = 123456789000.
    EXPECT_EQ(q.FieldByName("D10").AsCurrency(), Currency::FromRaw(123456789000LL));
    // TIME beyond a day stays a duration: 838:59:58 is 34 days and 22:59:58.
    EXPECT_NEAR(q.FieldByName("TM").AsFloat(), (838 * 3600 + 59 * 60 + 58) / 86400.0, 1e-9);
    EXPECT_EQ(q.FieldByName("DT").AsDateTime(), EncodeDateTime(2024, 2, 29, 23, 59, 58));
    // The zero date reads as NULL.
    EXPECT_TRUE(q.FieldByName("ZD").IsNull());
    EXPECT_EQ(q.FieldByName("ZD").AsString(), "");
}

// The casts give NULL four different column types, and every getter is tried on each one, so even
// a mismatched reading, such as a date as boolean, must give the default instead of raising.
TEST_F(DbTest, NullsReadAsZeroEmptyOrFalse) {
    Query q(db.get());
    q.Open("SELECT CAST(NULL AS SIGNED) AS I, CAST(NULL AS CHAR(5)) AS S, CAST(NULL AS DATE) AS D,"
           " CAST(NULL AS DECIMAL(10,2)) AS M");
    for (int i = 0; i < q.FieldCount(); ++i) {
        Field& f = q.Fields(i);
        EXPECT_TRUE(f.IsNull()) << f.Name();
        EXPECT_TRUE(f.Value().IsNull()) << f.Name();
        EXPECT_EQ(f.AsInteger(), 0);
        EXPECT_EQ(f.AsString(), "");
        EXPECT_FALSE(f.AsBoolean());
        EXPECT_EQ(f.AsCurrency(), Currency());
    }
}

// The names differ only in case and still count as repeats. Each keeps its own spelling before the
// suffix, and the suffixed name is the one that finds the later column.
TEST_F(DbTest, RepeatedColumnNamesGetSuffixes) {
    Query q(db.get());
    q.Open("SELECT 1 AS Id, 2 AS id, 3 AS ID");
    ASSERT_EQ(q.FieldCount(), 3);
    EXPECT_EQ(q.Fields(0).Name(), "Id");
    EXPECT_EQ(q.Fields(1).Name(), "id_1");
    EXPECT_EQ(q.Fields(2).Name(), "ID_2");
    EXPECT_EQ(q.FieldByName("ID_2").AsInteger(), 3);
}

// Numbers read as the server's text says, whichever way the reading goes: the plain
// forms read digit by digit, the rest (exponents, long mantissas, values past the
// signed range) through the general conversion. Each value is checked against the
// general conversion of the same text, to the last bit for doubles.
TEST_F(DbTest, NumbersReadExactlyAsTheirText) {
    const std::string table = CreateTable("num",
        "(N INT AUTO_INCREMENT PRIMARY KEY, D DOUBLE, B BIGINT, U BIGINT UNSIGNED, F FLOAT)");
    const char* doubles[] = {"0", "-0", "0.1", "-0.1", "1.37", "13700.00", "0.25", "2.5e-10",
                             "1e300", "-1.7976931348623157e308", "123456789012345",
                             "1234567890123456", "12345678901234567890", "0.000000000000001",
                             "9007199254740993", "3.141592653589793", "0.30000000000000004"};
    const char* bigints[] = {"0", "-1", "7", "999999999999999999", "-999999999999999999",
                             "1000000000000000000", "9223372036854775807",
                             "-9223372036854775808"};
    // There are 17 doubles and 8 bigints, so 17 rows are written and the shorter list is padded
    // with NULL.
    size_t n = std::max(std::size(doubles), std::size(bigints));
    for (size_t i = 0; i < n; ++i) {
        const std::string d = i < std::size(doubles) ? doubles[i] : "NULL";
        const std::string b = i < std::size(bigints) ? bigints[i] : "NULL";
        // Only the first row gets a U value, the largest unsigned 64-bit number. F takes just the
        // first eight doubles, since later ones such as 1e300 are outside the range of FLOAT.
        db->ExecSQL("INSERT INTO " + table + " (D, B, U, F) VALUES (" + d + ", " + b + ", " +
                    (i == 0 ? "18446744073709551615" : "NULL") + ", " + (i < 8 ? d : "NULL") + ")");
    }
    Query q(db.get());
    q.Open("SELECT D, B, U, F FROM " + table + " ORDER BY N");
    size_t rows = 0;
    for (; !q.Eof(); q.Next(), ++rows) {
        for (int col : {0, 3}) {
            // The expected value comes from the text the server sent, not from the literal
            // inserted, because the server may write the same number in another form.
            const std::string_view raw = q.RawValue(col);
            // A NULL has no text to convert; a stored number never gives an empty one, so nothing
            // else is skipped.
            if (raw.empty()) continue;
            double want = 0;
            std::from_chars(raw.data(), raw.data() + raw.size(), want);
            const double got = q.Fields(col).AsFloat();
            // Comparing bytes tells 0 from -0, which == treats as equal. For F the result must be
            // the double nearest the text: "0.1" gives the double 0.1, not the float 0.1 widened.
            EXPECT_EQ(0, std::memcmp(&want, &got, sizeof want))
                << q.Fields(col).Name() << " " << raw << ": " << got;
        }
        const std::string_view raw = q.RawValue(1);
        if (!raw.empty()) {
            int64_t want = 0;
            std::from_chars(raw.data(), raw.data() + raw.size(), want);
            EXPECT_EQ(want, q.Fields(1).AsLargeInt()) << raw;
        }
    }
    // Without this count, an empty answer would skip the loop and pass.
    EXPECT_EQ(n, rows);
    // The loop ended past the last row, and U is set only in the first.
    q.First();
    // Past the signed range the bits are kept, as the general conversion always did.
    EXPECT_EQ(-1, q.FieldByName("U").AsLargeInt());
}

// Days read through the reader's memory of recent dates are each their own, in an order
// that makes days 64 apart share a place and comes back to earlier ones; zero dates and
// impossible ones read as null.
TEST_F(DbTest, DatesReadInAnyOrderAreEachTheirOwn) {
    Query q(db.get());
    // D moves 64 days per row and wraps at 700: n = 10 gives +340 days, n = 11 gives 704 % 700 -
    // 300 = -296. The offsets repeat from n = 175, as 175 * 64 is a multiple of 700. T moves 97
    // minutes per row, so about fifteen rows in a row share a day while their times differ.
    q.Open("WITH RECURSIVE s(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM s WHERE n < 299)"
           " SELECT CAST('2026-12-13' + INTERVAL ((n * 64) % 700 - 300) DAY AS DATE) AS D,"
           " CAST('2026-12-13 08:00:00' + INTERVAL (n * 97) MINUTE AS DATETIME) AS T"
           " FROM s ORDER BY n");
    int rows = 0;
    for (; !q.Eof(); q.Next(), ++rows) {
        for (int col : {0, 1}) {
            const std::string raw(q.RawValue(col));
            // The time parts start at zero because D's text holds only a date: sscanf fills three
            // numbers there and six for T, hence the minimum of 3.
            int y, m, d, hh = 0, mi = 0, ss = 0;
            ASSERT_GE(std::sscanf(raw.c_str(), "%d-%d-%d %d:%d:%d", &y, &m, &d, &hh, &mi, &ss), 3);
            EXPECT_EQ(EncodeDateTime(y, m, d, hh, mi, ss, 0).Value,
                      q.Fields(col).AsDateTime().Value)
                << raw;
        }
    }
    EXPECT_EQ(300, rows);
    // The valid date follows the zero date in the same row, so a null result must not carry over
    // to the next date read.
    q.Open("SELECT CAST('0000-00-00' AS DATE) AS Z, CAST('2026-12-13' AS DATE) AS D");
    EXPECT_TRUE(q.FieldByName("Z").IsNull());
    EXPECT_EQ(EncodeDate(2026, 12, 13).Value, q.FieldByName("D").AsDateTime().Value);
}
