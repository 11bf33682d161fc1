// Packets built from real query results of the private MariaDB, under the four field-list
// rules the service object's packet routines pass: the column types and sizes each rule
// must give, decimal columns that become text, an auto-increment key, an empty result,
// and the packet's XML read back with the same values the query gave.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/uRegrasPacote.h"
#include "platform/core/DateTime.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "platform/packet/PacketBuilder.h"
#include "support/TestDb.h"

using namespace platform;

namespace {

// The service object's own rules, one per packet routine.
FieldListRule RuleResultOleVariant() { return RegraPacote(RotinaPacote::ResultOleVariant); }
// The rules come from the service's own function and are not written out again here, so a change
// to one of them shows up against the expected table below.
FieldListRule RuleResultOleVariantConexao() { return RegraPacote(RotinaPacote::BoolConexao); }
FieldListRule RuleResultOleVariantMaster() { return RegraPacote(RotinaPacote::Master); }
FieldListRule RuleResultOleVariantQuery() { return RegraPacote(RotinaPacote::Query); }

class PacketQuery : public velumar::test::DbTest {
protected:
    void SetUp() override {
        // The base SetUp has to run first: CreateTable and the insert both need the connection it
        // prepares.
        DbTest::SetUp();
        // Statements use the name CreateTable returns, not the literal given to it. The
        // declarations decide the field types: TINYINT(1) is read as Boolean but TINYINT UNSIGNED
        // as Byte, and FLOAT as Single but DOUBLE as Float.
        table = CreateTable("pkt",
            "(Id INT AUTO_INCREMENT PRIMARY KEY, Nome VARCHAR(30), Valor DECIMAL(12,2),"
            " Taxa DECIMAL(24,8), Qtd TINYINT UNSIGNED, Ativo TINYINT(1), Grande BIGINT,"
            " Peso FLOAT, Fator DOUBLE, Dia DATE, Hora TIME, Quando DATETIME, Obs TEXT,"
            " Arq BLOB, Conta INT UNSIGNED) DEFAULT CHARSET=utf8mb4");
        // One row of edge values and one of nulls. Id is left out, so the server numbers them 1
        // and 2, and ORDER BY Id gives them in that order.
        db->ExecSQL("INSERT INTO " + table +
                    " (Nome, Valor, Taxa, Qtd, Ativo, Grande, Peso, Fator, Dia, Hora, Quando,"
                    " Obs, Arq, Conta) VALUES"
                    " ('Ação & \"Cia\"', -1234.56, 0.00000001, 255, 1, -9223372036854775808,"
                    " 1.5, 0.1, '1899-12-29', '23:59:59', '2026-12-13 18:34:55', 'l1\\nl2',"
                    " X'00FF00', 4294967295),"
                    " (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,"
                    " NULL, NULL, NULL)");
    }

    // The query works on the fixture's connection, so it must be gone before the fixture is. An
    // error in the SQL reaches the test as an exception.
    std::unique_ptr<Query> Open(const std::string& sql) {
        auto q = std::make_unique<Query>(db.get());
        q->Open(sql);
        return q;
    }

    std::string table;
};

}  // namespace

TEST_F(PacketQuery, EachRuleGivesItsTypesAndSizes) {
    // The constant '' gives a text column of size 0, the case in which the Query rule puts its own
    // size of 10.
    const std::string sql = "SELECT Id, Nome, Valor, Taxa, Qtd, Ativo, Grande, Peso, Fator, Dia,"
                            " Hora, Quando, Obs, Conta, '' AS Vazio FROM " + table + " ORDER BY Id";
    using FT = FieldType;
    struct Expect { FT type; int size; };
    // Field by field, for ResultOleVariant, the Conexao/Bool rule, the Master rule and the
    // Query rule. Qtd is a Byte column, Taxa an FMTBcd, Peso a Single, Conta a LongWord.
    const std::map<std::string, std::array<Expect, 4>> expected = {
        {"Id", {{{FT::Integer, 0}, {FT::Integer, 0}, {FT::Integer, 0}, {FT::Integer, 0}}}},
        {"Nome", {{{FT::String, 30}, {FT::String, 30}, {FT::String, 30}, {FT::String, 30}}}},
        {"Valor", {{{FT::BCD, 2}, {FT::BCD, 2}, {FT::BCD, 2}, {FT::BCD, 2}}}},
        {"Taxa", {{{FT::FMTBcd, 8}, {FT::FMTBcd, 8}, {FT::String, 255}, {FT::String, 50}}}},
        {"Qtd", {{{FT::Byte, 0}, {FT::Byte, 0}, {FT::Byte, 0}, {FT::Integer, 0}}}},
        {"Ativo", {{{FT::Boolean, 0}, {FT::Boolean, 0}, {FT::Boolean, 0}, {FT::Boolean, 0}}}},
        {"Grande", {{{FT::LargeInt, 0}, {FT::LargeInt, 0}, {FT::LargeInt, 0}, {FT::LargeInt, 0}}}},
        {"Peso", {{{FT::Single, 0}, {FT::Single, 0}, {FT::Single, 0}, {FT::Currency, 0}}}},
        {"Fator", {{{FT::Float, 0}, {FT::Float, 0}, {FT::Float, 0}, {FT::Float, 0}}}},
        {"Dia", {{{FT::Date, 0}, {FT::Date, 0}, {FT::Date, 0}, {FT::Date, 0}}}},
        {"Hora", {{{FT::Time, 0}, {FT::Time, 0}, {FT::Time, 0}, {FT::Time, 0}}}},
        {"Quando", {{{FT::DateTime, 0}, {FT::DateTime, 0}, {FT::DateTime, 0}, {FT::DateTime, 0}}}},
        {"Obs", {{{FT::Memo, 0}, {FT::Memo, 0}, {FT::Memo, 0}, {FT::Memo, 10}}}},
        {"Conta", {{{FT::LongWord, 0}, {FT::LongWord, 0}, {FT::LongWord, 0}, {FT::Integer, 0}}}},
        {"Vazio", {{{FT::String, 0}, {FT::String, 0}, {FT::String, 0}, {FT::String, 10}}}},
    };
    // The order must match the four entries of each line in the expected table, since r indexes
    // both.
    const FieldListRule rules[] = {RuleResultOleVariant(), RuleResultOleVariantConexao(),
                                   RuleResultOleVariantMaster(), RuleResultOleVariantQuery()};
    for (size_t r = 0; r < 4; ++r) {
        auto q = Open(sql);
        if (r == 3) {
            // The Query rule sends LongWord as Integer: 4294967295 does not fit and must not
            // arrive as -1.
            EXPECT_THROW(DataPacket::FromDataSet(*q, rules[r]), Exception);
            // The same columns under the same names, with a Conta that fits: 7 in the first row
            // and NULL in the second, as 0 * NULL is NULL.
            q = Open("SELECT Id, Nome, Valor, Taxa, Qtd, Ativo, Grande, Peso, Fator, Dia, Hora,"
                     " Quando, Obs, 7 + 0 * Conta AS Conta, '' AS Vazio FROM " + table +
                     " ORDER BY Id");
        }
        auto p = DataPacket::FromDataSet(*q, rules[r]);
        ASSERT_EQ(expected.size(), p->FieldCount());
        for (const auto& [name, byRule] : expected) {
            // Looked up by name because the map runs in alphabetical order, not in the order of
            // the SELECT.
            const PacketField& f = p->Field(p->FieldIndexOf(name));
            if (r == 3 && name == "Conta") continue;  // an expression column, not the LongWord
            EXPECT_EQ(byRule[r].type, f.Type) << name << " rule " << r;
            EXPECT_EQ(byRule[r].size, f.Size) << name << " rule " << r;
            // This holds even for Id, a primary key that cannot be null in the database.
            EXPECT_FALSE(f.Required) << name;
        }
        ASSERT_EQ(2u, p->RowCount());
    }
}

TEST_F(PacketQuery, ValuesArriveAsTheQueryGaveThemAndSurviveTheXml) {
    auto q = Open("SELECT * FROM " + table + " ORDER BY Id");
    // Moves off the first row before the build, which must still read both rows and then return
    // here.
    q->Next();
    auto p = DataPacket::FromDataSet(*q, RuleResultOleVariant());
    EXPECT_EQ(2, q->RecNo());  // the query's cursor is left where it was
    auto back = DataPacket::FromXml(p->ToXml());
    ASSERT_EQ(2u, back->RowCount());
    // The cursor is still on row 2 after the build, so it goes back to the first to walk in step
    // with the packet's rows.
    q->First();
    for (size_t r = 0; r < 2; ++r, q->Next()) {
        for (size_t i = 0; i < p->FieldCount(); ++i) {
            Variant fromQuery = q->GetFieldValue(int(i));
            const Variant& fromXml = back->Value(r, i);
            // Checked apart from the value, so that a column whose type changed in the XML is
            // reported as such, for the NULL row as well.
            EXPECT_EQ(fromQuery.Type(), fromXml.Type()) << p->Field(i).Name << " row " << r;
            EXPECT_TRUE(fromQuery == fromXml) << p->Field(i).Name << " row " << r << ": '"
                                             << fromQuery.AsString() << "' vs '"
                                             << fromXml.AsString() << "'";
        }
    }
    // Fixed values on top of the comparison: a mistake made alike in the query's read and in the
    // packet would pass the loop above.
    EXPECT_EQ("Ação & \"Cia\"", back->Value(0, "Nome").AsString());
    // This date lies a day before 30 December 1899, the zero of TDateTime, so its number is
    // negative.
    EXPECT_EQ(EncodeDate(1899, 12, 29).Value, back->Value(0, "Dia").AsDateTime().Value);
    // The length of 3 is given because the bytes start with a zero, which would end a plain
    // literal.
    EXPECT_EQ(std::string("\0\xFF\0", 3), back->Value(0, "Arq").AsBytes().data);
    EXPECT_TRUE(back->Value(1, "Nome").IsNull());
    EXPECT_TRUE(back->Value(1, "Valor").IsNull());
}

TEST_F(PacketQuery, DecimalsTurnedIntoTextUseTheDecimalComma) {
    // Valor has 2 decimals and the factor 6, so the product has 8: -1234.56 * 1.000001 is
    // -1234.56123456. Valor itself stays BCD under this rule, but the wider product is sent as
    // text.
    auto q = Open("SELECT Taxa, Valor * 1.000001 AS Largo FROM " + table + " ORDER BY Id");
    auto master = DataPacket::FromDataSet(*q, RuleResultOleVariantMaster());
    EXPECT_EQ(FieldType::String, master->Field(0).Type);
    // The size is the text length the rule gives, not the column's 8 decimals.
    EXPECT_EQ(255, master->Field(0).Size);
    // Written out in full with all its zeros, not in exponent form.
    EXPECT_EQ("0,00000001", master->Value(0, 0).AsString());
    EXPECT_EQ(FieldType::String, master->Field(1).Type);
    EXPECT_EQ("-1234,56123456", master->Value(0, 1).AsString());
    EXPECT_TRUE(master->Value(1, 0).IsNull());  // NULL stays NULL, not ""
}

TEST_F(PacketQuery, AnEmptyResultKeepsTheWholeFieldList) {
    // The server's keys start at 1, so no row matches.
    auto q = Open("SELECT Id, Nome, Taxa FROM " + table + " WHERE Id < 0");
    auto p = DataPacket::FromDataSet(*q, RuleResultOleVariantMaster());
    EXPECT_EQ(3u, p->FieldCount());
    EXPECT_EQ(0u, p->RowCount());
    // With no rows to go by, the types and sizes read back can only come from the packet's field
    // list.
    auto back = DataPacket::FromXml(p->ToXml());
    EXPECT_EQ(FieldType::String, back->Field(2).Type);
    EXPECT_EQ(255, back->Field(2).Size);
}

TEST_F(PacketQuery, RepeatedColumnNamesGetDistinctFields) {
    // The join gives Id twice, and a packet finds its fields by name, so two alike would leave one
    // out of reach.
    auto q = Open("SELECT a.Id, b.Id, a.Nome FROM " + table + " a JOIN " + table +
                  " b ON b.Id = a.Id");
    auto p = DataPacket::FromDataSet(*q, RuleResultOleVariant());
    ASSERT_EQ(3u, p->FieldCount());
    EXPECT_EQ("Id", p->Field(0).Name);
    // The first keeps its name and the repeated one gets a number after it; Nome, which appears
    // once, needs none.
    EXPECT_EQ("Id_1", p->Field(1).Name);
    // The renamed field must also be accepted when the XML's field list is read back.
    EXPECT_NO_THROW(DataPacket::FromXml(p->ToXml()));
}
