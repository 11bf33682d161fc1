// Named parameters: where a ":Name" is a parameter and where it is not, and how bound
// values reach the server (typed, escaped, NULL) on the private database.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/core/DateTime.h"
#include "platform/db/Query.h"
#include "support/TestDb.h"

using namespace platform;
using velumar::test::DbTest;

namespace {

std::vector<std::string> ParamNames(const std::string& sql) {
    Query q;
    q.SetSQL(sql);
    std::vector<std::string> names;
    for (int i = 0; i < q.ParamCount(); ++i) names.push_back(q.Params(i).Name());
    return names;
}

}  // namespace

TEST(QueryParams, FoundOnlyOutsideLiteralsAndComments) {
    struct Case { const char* sql; std::vector<std::string> names; };
    const Case cases[] = {
        {"SELECT * FROM T WHERE A = :A AND B = :b", {"A", "b"}},
        {"SELECT * FROM T WHERE A = :Id OR B = :ID OR C = :id", {"Id"}},
        {"CALL Proc_X(:Viagem_Id, :Seccionamento_Id)", {"Viagem_Id", "Seccionamento_Id"}},
        {"SELECT '10:30', \"a:b\", `c:d` FROM T WHERE X = :X", {"X"}},
        {"SELECT 'it''s :not' , :Yes", {"Yes"}},
        {"SELECT 1 -- :NotHere\n, :Here", {"Here"}},
        {"SELECT 1 # :NotHere\n, :Here", {"Here"}},
        {"SELECT /* :NotHere */ :Here", {"Here"}},
        {"SELECT @v := 1, :P", {"P"}},
        {"SELECT CAST(x AS CHAR)::text, :P", {"P"}},
        {"SELECT 5-:P, (:Q)", {"P", "Q"}},
        {"SELECT ':', ':A'", {}},
        // Names match ignoring letter case beyond ASCII too, whichever kind comes first.
        {"SELECT :Ação, :AÇÃO, :ação, :B", {"Ação", "B"}},
        {"SELECT :a1, :Ação, :A1, :AÇÃO, :b", {"a1", "Ação", "b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParamNames(c.sql), c.names) << c.sql;
}

// A text built with a parameter per value (an IN list of hundreds), each named again in
// another letter case: one parameter per name, in the order the text first names them.
TEST(QueryParams, HundredsOfNamesAreOneParameterEach) {
    std::string sql = "SELECT 1 FROM T WHERE A IN (";
    std::vector<std::string> expected;
    for (int i = 0; i < 400; ++i) {
        expected.push_back("v" + std::to_string(i));
        sql += (i ? ", :v" : ":v") + std::to_string(i);
    }
    sql += ") OR B IN (";
    for (int i = 399; i >= 0; --i) sql += (i < 399 ? ", :V" : ":V") + std::to_string(i);
    sql += ") OR C = :Çé OR D = :çÉ";
    expected.push_back("Çé");
    EXPECT_EQ(ParamNames(sql), expected);
}

TEST(QueryParams, ValuesSurviveANewTextWhenTheNameRemains) {
    Query q;
    q.SetSQL("SELECT :A, :B");
    q.ParamByName("a").SetAsInteger(7);
    q.SetSQL("SELECT :B, :A, :C");
    EXPECT_EQ(q.ParamByName("A").Value().AsInteger(), 7);
    EXPECT_FALSE(q.ParamByName("C").Bound());
    EXPECT_THROW(q.ParamByName("Z"), Exception);
}

// The same text set on several queries (a list's rows open the same queries over and
// over): each query has parameters of its own, found at the same places.
TEST_F(DbTest, TheSameTextOnManyQueriesKeepsEachOnesValues) {
    const std::string sql = "SELECT :N AS A, CONCAT(':N', :n, :M) AS B";
    Query first(db.get()), second(db.get());
    first.SetSQL(sql);
    second.SetSQL(sql);
    first.ParamByName("N").SetAsInteger(1);
    first.ParamByName("M").SetAsString("x");
    second.ParamByName("n").SetAsInteger(2);
    EXPECT_FALSE(second.ParamByName("M").Bound());
    second.ParamByName("m").SetAsString("y");
    first.Open();
    second.Open();
    EXPECT_EQ(first.FieldByName("A").AsInteger(), 1);
    EXPECT_EQ(first.FieldByName("B").AsString(), ":N1x");
    EXPECT_EQ(second.FieldByName("A").AsInteger(), 2);
    EXPECT_EQ(second.FieldByName("B").AsString(), ":N2y");
    first.SetSQL(sql);  // again on the same query: the value it had stays
    EXPECT_EQ(first.ParamByName("N").Value().AsInteger(), 1);
}

TEST_F(DbTest, RepeatedParameterIsBoundEverywhere) {
    Query q(db.get());
    q.SetSQL("SELECT :V + 1 AS A, :v * 2 AS B, CONCAT(':V', :V) AS C");
    q.ParamByName("V").SetAsInteger(20);
    q.Open();
    EXPECT_EQ(q.FieldByName("A").AsInteger(), 21);
    EXPECT_EQ(q.FieldByName("B").AsInteger(), 40);
    EXPECT_EQ(q.FieldByName("C").AsString(), ":V20");
}

TEST_F(DbTest, UnboundParameterIsRefusedBeforeTheServerSeesIt) {
    Query q(db.get());
    q.SetSQL("SELECT :Never");
    EXPECT_THROW(q.Open(), Exception);
}

TEST_F(DbTest, TypedValuesArriveAsTheirSqlKinds) {
    Query q(db.get());
    q.SetSQL("SELECT :D AS D, :T AS T, :DT AS DT, :N IS NULL AS N, :C AS C, :F AS F, :B AS B, "
             "CAST(:D AS DATE) = '2024-02-29' AS DOk, CAST(:T AS TIME) = '13:45:07' AS TOk");
    TDateTime when = EncodeDateTime(2024, 2, 29, 13, 45, 7);
    q.ParamByName("D").SetAsDate(when);
    q.ParamByName("T").SetAsTime(when);
    q.ParamByName("DT").SetAsDateTime(when);
    q.ParamByName("N").Clear(FieldType::Integer);
    q.ParamByName("C").SetAsCurrency(Currency::FromRaw(-123456));  // -12,3456
    q.ParamByName("F").SetAsFloat(0.1);
    q.ParamByName("B").SetAsBoolean(true);
    q.Open();
    EXPECT_EQ(q.FieldByName("D").AsString(), "2024-02-29");
    EXPECT_EQ(q.FieldByName("T").AsString(), "13:45:07");
    EXPECT_EQ(q.FieldByName("DT").AsString(), "2024-02-29 13:45:07");
    EXPECT_EQ(q.FieldByName("N").AsInteger(), 1);
    EXPECT_EQ(q.FieldByName("C").AsCurrency(), Currency::FromRaw(-123456));
    EXPECT_DOUBLE_EQ(q.FieldByName("F").AsFloat(), 0.1);
    EXPECT_EQ(q.FieldByName("B").AsInteger(), 1);
    EXPECT_TRUE(q.FieldByName("DOk").AsBoolean());
    EXPECT_TRUE(q.FieldByName("TOk").AsBoolean());
}

// Dates and times reach the text as the server reads them, every part padded, the
// milliseconds only when there are some; a part no column could hold (a year before 1) is
// written as it is.
TEST_F(DbTest, DatesAndTimesAreWrittenWithEveryPartPadded) {
    struct Case { TDateTime when; const char* date; const char* time; const char* both; };
    const Case cases[] = {
        {EncodeDateTime(2024, 2, 29, 13, 45, 7), "'2024-02-29'", "'13:45:07'", "'2024-02-29 13:45:07'"},
        {EncodeDateTime(2030, 1, 5, 0, 0, 0, 5), "'2030-01-05'", "'00:00:00.005'", "'2030-01-05 00:00:00.005'"},
        {EncodeDateTime(9999, 12, 31, 23, 59, 59, 999), "'9999-12-31'", "'23:59:59.999'", "'9999-12-31 23:59:59.999'"},
        {EncodeDateTime(1, 1, 1, 9, 8, 7, 60), "'0001-01-01'", "'09:08:07.060'", "'0001-01-01 09:08:07.060'"},
        {TDateTime(0.0), "'1899-12-30'", "'00:00:00'", "'1899-12-30 00:00:00'"},
        {TDateTime(-0.25), "'1899-12-30'", "'06:00:00'", "'1899-12-30 06:00:00'"},
    };
    Query q(db.get());
    q.SetSQL("SELECT :D, :T, :DT");
    for (const Case& c : cases) {
        q.ParamByName("D").SetAsDate(c.when);
        q.ParamByName("T").SetAsTime(c.when);
        q.ParamByName("DT").SetAsDateTime(c.when);
        EXPECT_EQ(q.ExpandedSQL(), std::string("SELECT ") + c.date + ", " + c.time + ", " + c.both) << c.both;
    }
    // Before year 1 the year takes a sign, as printf gives it.
    const TDateTime antes(-700000.0);
    const DateParts p = DecodeDateTime(antes);
    ASSERT_LT(p.Year, 1);
    char esperado[64];
    std::snprintf(esperado, sizeof esperado, "SELECT '%04d-%02d-%02d', '00:00:00', '%04d-%02d-%02d 00:00:00'", p.Year,
                  p.Month, p.Day, p.Year, p.Month, p.Day);
    q.ParamByName("D").SetAsDate(antes);
    q.ParamByName("T").SetAsTime(antes);
    q.ParamByName("DT").SetAsDateTime(antes);
    EXPECT_EQ(q.ExpandedSQL(), esperado);
}

TEST_F(DbTest, HostileTextsRoundTripUnchanged) {
    std::string table = CreateTable("Esc", "(Id INT PRIMARY KEY, Txt VARCHAR(100), Bin BLOB)");
    const std::string texts[] = {
        "O'Brien", "a''b", "back\\slash\\", "\\'; DROP TABLE x; --", std::string("nul\0inside", 10),
        "\"dupla\"", "acentuação çÇ ã", "emoji 😀", "%_like_%", ":Param",
    };
    int id = 0;
    for (const std::string& t : texts) {
        Query ins(db.get());
        ins.SetSQL("INSERT INTO " + table + " (Id, Txt, Bin) VALUES (:Id, :Txt, :Bin)");
        ins.ParamByName("Id").SetAsInteger(++id);
        ins.ParamByName("Txt").SetAsString(t);
        ins.ParamByName("Bin").SetAsBlob(t + std::string("\xff\x00\x27", 3));
        EXPECT_EQ(ins.ExecSQL(), 1u);
        Query sel(db.get());
        sel.SetSQL("SELECT Txt, Bin, Txt = :Txt AS Same FROM " + table + " WHERE Id = :Id");
        sel.ParamByName("Id").SetAsInteger(id);
        sel.ParamByName("Txt").SetAsString(t);
        sel.Open();
        ASSERT_EQ(sel.RecordCount(), 1) << t;
        EXPECT_EQ(sel.FieldByName("Txt").AsString(), t);
        EXPECT_EQ(sel.FieldByName("Bin").AsBytes(), t + std::string("\xff\x00\x27", 3));
        EXPECT_TRUE(sel.FieldByName("Same").AsBoolean()) << t;
    }
    Query count(db.get());
    count.Open("SELECT COUNT(*) FROM " + table);
    EXPECT_EQ(count.Fields(0).AsInteger(), id);
}
