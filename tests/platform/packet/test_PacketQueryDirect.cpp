// A query's packet is built straight from its stored cells; any other dataset goes through
// the generic field reads. Both must give the same packet, value for value and byte for
// byte of XML, under every rule, and the same error where a value does not fit. A subclass
// of Query takes the generic path over the very same rows, so each case compares the two.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/uRegrasPacote.h"
#include "platform/core/Exception.h"
#include "platform/db/Field.h"
#include "platform/db/Query.h"
#include "platform/db/ReadMemo.h"
#include "platform/packet/DataPacket.h"
#include "platform/packet/PacketBuilder.h"
#include "support/TestDb.h"

using namespace platform;

namespace {

// Not a Query by its exact type: the builder reads it field by field.
class GenericQuery : public Query {
public:
    using Query::Query;
};

// Same type and same value; doubles and dates to the bit, texts and bytes to the byte.
::testing::AssertionResult SameBits(const Variant& a, const Variant& b) {
    if (a.Type() != b.Type())
        return ::testing::AssertionFailure() << "types " << int(a.Type()) << " vs " << int(b.Type());
    bool same = a == b;
    if (auto x = a.Get<double>()) same = std::memcmp(x, b.Get<double>(), sizeof(double)) == 0;
    if (auto x = a.Get<TDateTime>())
        same = std::memcmp(&x->Value, &b.Get<TDateTime>()->Value, sizeof(double)) == 0;
    if (auto x = a.Get<std::string>()) same = *x == *b.Get<std::string>();
    if (auto x = a.Get<Bytes>()) same = x->data == b.Get<Bytes>()->data;
    if (!same) return ::testing::AssertionFailure() << "'" << a.AsString() << "' vs '" << b.AsString() << "'";
    return ::testing::AssertionSuccess();
}

class PacketQueryDirect : public velumar::test::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        table = CreateTable("pktdir",
            "(Id INT AUTO_INCREMENT PRIMARY KEY, Nome VARCHAR(30), Codigo CHAR(4),"
            " Valor DECIMAL(12,2), Taxa DECIMAL(24,8), Preco DECIMAL(18,4), Qtd TINYINT UNSIGNED,"
            " Nivel TINYINT, Curto SMALLINT, Porta SMALLINT UNSIGNED, Ativo TINYINT(1),"
            " Grande BIGINT, Enorme BIGINT UNSIGNED, Conta INT UNSIGNED, Peso FLOAT, Fator DOUBLE,"
            " Dia DATE, Hora TIME(3), Quando DATETIME(3), Marca TIMESTAMP NULL, Obs TEXT, Arq BLOB,"
            " Flag BIT(1), Bits BIT(12)) DEFAULT CHARSET=utf8mb4");
        db->ExecSQL("INSERT INTO " + table +
            " (Nome, Codigo, Valor, Taxa, Preco, Qtd, Nivel, Curto, Porta, Ativo, Grande, Enorme,"
            " Conta, Peso, Fator, Dia, Hora, Quando, Marca, Obs, Arq, Flag, Bits) VALUES"
            " ('Ação & \"Cia\" <x>', 'ÁÉÍÓ', -1234.56, 0.00000001, 99999999999999.9999, 255,"
            "  -128, -32768, 65535, 1, -9223372036854775808, 18446744073709551615, 4294967295,"
            "  1.5, 0.1, '1899-12-29', '-12:30:00.250', '2026-12-13 18:34:55.123',"
            "  '2026-01-01 00:00:01', 'l1\\nl2\\t\\r fim', X'00FF00', b'1', b'101010101010'),"
            " ('', '', 0, -123456789012345.12345678, -0.0001, 0, 127, 32767, 0, 0,"
            "  9223372036854775807, 0, 0, -3.4e38, 1e-300, '0000-00-00', '00:00:00',"
            "  '0000-00-00 00:00:00', NULL, '', X'', b'0', b'0'),"
            " ('Conceição 😀 fim', 'a&b', 10, 1, 1, 7, 0, 1, 1, 1, 1, 1, 7, 0.25, 2.5,"
            "  '2099-12-31', '838:59:59', '1000-01-01 23:59:59.999', '2030-01-01 00:00:01',"
            "  REPEAT('é&', 3000), REPEAT(X'01', 5000), b'1', b'111111111111'),"
            " (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,"
            "  NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
    }

    // The packet each path builds from the same statement, or the text each raises.
    struct Built {
        std::shared_ptr<DataPacket> packet;
        std::string error;
        int recNo = 0;
        bool eof = false, bof = false;
    };
    template <class Q>
    Built Build(const std::string& sql, const FieldListRule& rule, int moveTo) {
        Q q(db.get());
        q.Open(sql);
        if (moveTo > 0) q.SetRecNo(moveTo);
        Built b;
        try {
            b.packet = DataPacket::FromDataSet(q, rule);
        } catch (const Exception& e) {
            b.error = e.what();
        }
        b.recNo = q.RecNo();
        b.eof = q.Eof();
        b.bof = q.Bof();
        return b;
    }

    void ExpectSame(const std::string& what, const std::string& sql, const FieldListRule& rule,
                    int moveTo = 0, bool raises = false) {
        SCOPED_TRACE(what);
        const Built direct = Build<Query>(sql, rule, moveTo);
        const Built generic = Build<GenericQuery>(sql, rule, moveTo);
        EXPECT_EQ(generic.error, direct.error);
        EXPECT_EQ(raises, !generic.error.empty()) << generic.error;
        ASSERT_EQ(bool(generic.packet), bool(direct.packet));
        if (!generic.error.empty()) return;
        EXPECT_EQ(generic.recNo, direct.recNo);
        EXPECT_EQ(generic.eof, direct.eof);
        EXPECT_EQ(generic.bof, direct.bof);
        const DataPacket& g = *generic.packet;
        const DataPacket& d = *direct.packet;
        ASSERT_EQ(g.Fields(), d.Fields());
        ASSERT_EQ(g.RowCount(), d.RowCount());
        for (size_t r = 0; r < g.RowCount(); ++r) {
            EXPECT_EQ(g.State(r), d.State(r));
            for (size_t i = 0; i < g.FieldCount(); ++i)
                EXPECT_TRUE(SameBits(g.Value(r, i), d.Value(r, i)))
                    << g.Field(i).Name << " row " << r;
        }
        EXPECT_EQ(g.ToXml(), d.ToXml());
    }

    std::string table;
};

FieldListRule BenchReadRule() {
    FieldListRule r;
    r.SizeZeroTypes = {FieldType::Integer, FieldType::Float, FieldType::Currency, FieldType::Date,
                       FieldType::DateTime, FieldType::TimeStamp, FieldType::Byte};
    return r;
}

// Conversions of every kind the builder makes: decimals to text and to money, a text cut
// to fewer characters than its UTF-8 bytes, numbers to narrower and wider types, dates to
// date-times and back, flags to numbers, blobs to text; one column left out, two columns
// given one name.
FieldListRule ConvertingRule() {
    FieldListRule r;
    r.Conversions = {{FieldType::FMTBcd, FieldType::String, 12}, {FieldType::BCD, FieldType::Currency},
                     {FieldType::LongWord, FieldType::LargeInt}, {FieldType::Single, FieldType::Float},
                     {FieldType::Float, FieldType::String, 30}, {FieldType::Date, FieldType::DateTime},
                     {FieldType::DateTime, FieldType::Date}, {FieldType::Time, FieldType::String, 20},
                     {FieldType::Boolean, FieldType::SmallInt}, {FieldType::Blob, FieldType::Memo},
                     {FieldType::ShortInt, FieldType::Float}, {FieldType::Memo, FieldType::Blob}};
    r.Adjust = [](const Field& c, PacketField& f) {
        if (c.Name() == "Codigo") return false;
        if (c.Name() == "Nome") f.Size = 5;
        if (c.Name() == "Curto" || c.Name() == "Porta") f.Name = "Numero";
        return true;
    };
    return r;
}

}  // namespace

TEST_F(PacketQueryDirect, EveryRuleGivesTheSamePacketAsTheFieldReads) {
    const std::string all = "SELECT * FROM " + table + " ORDER BY Id";
    const struct {
        const char* name;
        FieldListRule rule;
    } rules[] = {
        {"ResultOleVariant", RegraPacote(RotinaPacote::ResultOleVariant)},
        {"Conexao", RegraPacote(RotinaPacote::BoolConexao)},
        {"Master", RegraPacote(RotinaPacote::Master)},
        {"bench", BenchReadRule()},
        {"copy", FieldListRule::Copy()},
        {"converting", ConvertingRule()},
    };
    for (const auto& r : rules) {
        ExpectSame(r.name, all, r.rule);
        ExpectSame(std::string(r.name) + ", cursor on row 3", all, r.rule, 3);
        ExpectSame(std::string(r.name) + ", no rows", all + " LIMIT 0", r.rule);
    }
    // Expressions: decimals the server computes, a repeated column name, a constant text.
    ExpectSame("expressions",
               "SELECT Valor * 1.000001 AS Largo, Taxa / 3 AS Terco, Id, Id, 'x&y' AS K,"
               " Valor + 0.5 AS Meio FROM " + table + " ORDER BY Id",
               RegraPacote(RotinaPacote::Master));
}

TEST_F(PacketQueryDirect, AValueThatDoesNotFitRaisesTheSameError) {
    // A LongWord sent as Integer (the Query rule) does not take 4294967295. Below, Conta
    // fails only in the first row and Grande in an earlier one when the rows come in
    // reverse: the value named is the first in row order, whatever the column order.
    FieldListRule narrow;
    narrow.Conversions = {{FieldType::LargeInt, FieldType::Integer}, {FieldType::LongWord, FieldType::SmallInt}};
    ExpectSame("Query rule", "SELECT * FROM " + table + " ORDER BY Id", RegraPacote(RotinaPacote::Query),
               0, true);
    const std::string sql = "SELECT Conta, Grande FROM " + table + " ORDER BY Id";
    ExpectSame("rows in order", sql, narrow, 0, true);
    ExpectSame("rows reversed", sql + " DESC", narrow, 0, true);
    EXPECT_NE(std::string::npos, Build<Query>(sql, narrow, 0).error.find("'Conta'"));
    const std::string reversed = Build<Query>(sql + " DESC", narrow, 0).error;
    EXPECT_NE(std::string::npos, reversed.find("'Grande'")) << reversed;
}

TEST_F(PacketQueryDirect, AnswersOfManyRowsGiveTheSamePacketAcrossTheBuildersBlocks) {
    // The builder reads a few hundred rows at a time: 800 rows, each unlike the others,
    // cross its blocks several times, and a value that does not fit sits in a later block
    // than the first rows, in a later row but an earlier column than another of its block.
    const std::string seq = "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < ";
    const std::string many = seq + "200) SELECT t.*, s.n AS Seq, t.Valor + s.n AS Soma,"
                              " CONCAT(t.Nome, s.n) AS Rotulo, t.Dia + INTERVAL s.n DAY AS Depois"
                              " FROM " + table + " t CROSS JOIN s ORDER BY s.n, t.Id";
    for (const FieldListRule& rule : {RegraPacote(RotinaPacote::ResultOleVariant), ConvertingRule()}) {
        ExpectSame("800 rows", many, rule);
        ExpectSame("800 rows, cursor on row 600", many, rule, 600);
    }
    FieldListRule narrow;
    narrow.Conversions = {{FieldType::LargeInt, FieldType::SmallInt}};
    const std::string late = seq + "800) SELECT CAST(IF(n = 400, 70000, n) AS SIGNED) AS Antes,"
                             " CAST(IF(n = 300, 80000, n) AS SIGNED) AS Depois FROM s";
    ExpectSame("a late value that does not fit", late, narrow, 0, true);
    const std::string error = Build<Query>(late, narrow, 0).error;
    EXPECT_NE(std::string::npos, error.find("80000")) << error;
    EXPECT_NE(std::string::npos, error.find("'Depois'")) << error;
}

TEST_F(PacketQueryDirect, AnAnswerKeptByTheCallsReadMemoryGivesTheSamePacket) {
    // Within a call's read memory a repeated read is answered from the rows the memory
    // keeps, not the query's own: the packet built from them is the database's answer's.
    const std::string all = "SELECT * FROM " + table + " ORDER BY Id";
    size_t sent = 0;
    db->SetStatementObserver([&](const StatementEvent& e) { sent += e.Sql == all; });
    for (const FieldListRule& rule : {RegraPacote(RotinaPacote::ResultOleVariant), FieldListRule::Copy()}) {
        const Built alone = Build<GenericQuery>(all, rule, 0);
        ASSERT_TRUE(alone.packet) << alone.error;
        sent = 0;
        ReadMemoScope memo;
        for (int vez = 0; vez < 3; ++vez) {
            SCOPED_TRACE(vez);
            const Built kept = Build<Query>(all, rule, vez);
            ASSERT_TRUE(kept.packet) << kept.error;
            EXPECT_EQ(alone.packet->ToXml(), kept.packet->ToXml());
            EXPECT_EQ(std::max(1, vez), kept.recNo);
        }
        EXPECT_EQ(1u, sent);
    }
    db->SetStatementObserver(nullptr);
}
