// Every mapped column type arrives with the field type, size, precision and value the
// mapping table promises (what data packets will advertise to clients).
#include <gtest/gtest.h>

#include "platform/core/DateTime.h"
#include "platform/db/Query.h"
#include "support/TestDb.h"

using namespace platform;
using velumar::test::DbTest;

TEST_F(DbTest, ColumnTypesMapToFieldTypes) {
    std::string t = CreateTable("Types",
        "(Id INT AUTO_INCREMENT PRIMARY KEY, I INT, IU INT UNSIGNED, BI BIGINT, B TINYINT(1),"
        " TI TINYINT, TU TINYINT UNSIGNED, SI SMALLINT, MI MEDIUMINT, D10 DECIMAL(10,2),"
        " D20 DECIMAL(20,6), DB DOUBLE, FL FLOAT, DA DATE, TM TIME, DT DATETIME, TS TIMESTAMP NULL,"
        " CH CHAR(3), VC VARCHAR(40), TX TEXT, BL BLOB, VB VARBINARY(8), BT BIT(1), ZD DATE)");
    db->ExecSQL("INSERT INTO " + t + " (I, IU, BI, B, TI, TU, SI, MI, D10, D20, DB, FL, DA, TM, DT, TS,"
                " CH, VC, TX, BL, VB, BT, ZD) VALUES (-5, 4000000000, 9007199254740993, 1, -7, 200, -300,"
                " 70000, 12345678.90, 1.5, 2.5, 1.25, '2024-02-29', '838:59:58', '2024-02-29 23:59:58',"
                " '2001-01-02 03:04:05', 'ab', 'ção', 'memo', X'00FF', X'0102', b'1', '0000-00-00')");
    Query q(db.get());
    q.Open("SELECT *, SUM(D10) AS S FROM " + t);
    ASSERT_EQ(q.RecordCount(), 1);

    struct Case {
        const char* name; FieldType type; int size; int precision; int scale; const char* text;
    };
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
        EXPECT_EQ(FieldTypeName(f.DataType()), FieldTypeName(c.type));
        EXPECT_EQ(f.Size(), c.size);
        EXPECT_EQ(f.Precision(), c.precision);
        EXPECT_EQ(f.Scale(), c.scale);
        EXPECT_EQ(f.AsString(), c.text);
    }
    EXPECT_TRUE(q.FieldByName("Id").AutoIncrement());
    EXPECT_FALSE(q.FieldByName("I").AutoIncrement());
    EXPECT_EQ(q.FieldByName("BL").DataType(), FieldType::Blob);
    EXPECT_EQ(q.FieldByName("BL").AsBytes(), std::string("\x00\xff", 2));
    EXPECT_EQ(q.FieldByName("IU").AsLargeInt(), 4000000000LL);
    EXPECT_EQ(q.FieldByName("BI").AsLargeInt(), 9007199254740993LL);
    EXPECT_EQ(q.FieldByName("D10").AsCurrency(), Currency::FromRaw(123456789000LL));
    // TIME beyond a day stays a duration: 838:59:58 is 34 days and 22:59:58.
    EXPECT_NEAR(q.FieldByName("TM").AsFloat(), (838 * 3600 + 59 * 60 + 58) / 86400.0, 1e-9);
    EXPECT_EQ(q.FieldByName("DT").AsDateTime(), EncodeDateTime(2024, 2, 29, 23, 59, 58));
    // The zero date reads as NULL.
    EXPECT_TRUE(q.FieldByName("ZD").IsNull());
    EXPECT_EQ(q.FieldByName("ZD").AsString(), "");
}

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

TEST_F(DbTest, RepeatedColumnNamesGetSuffixes) {
    Query q(db.get());
    q.Open("SELECT 1 AS Id, 2 AS id, 3 AS ID");
    ASSERT_EQ(q.FieldCount(), 3);
    EXPECT_EQ(q.Fields(0).Name(), "Id");
    EXPECT_EQ(q.Fields(1).Name(), "id_1");
    EXPECT_EQ(q.Fields(2).Name(), "ID_2");
    EXPECT_EQ(q.FieldByName("ID_2").AsInteger(), 3);
}
