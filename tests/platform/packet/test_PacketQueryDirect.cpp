// A query's packet is built straight from its stored cells; any other dataset goes through
// the generic field reads; a read method's packet is built while its query's rows arrive
// (FromQueryStreamed), its XML rows written as they come. All must give the same packet,
// value for value and byte for byte of XML, under every rule, and the same error where a
// value does not fit. A subclass of Query takes the generic path over the very same rows,
// so each case compares the paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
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
    if (auto x = a.GetText()) same = *x == *b.GetText();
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

    // The packet built while the rows arrive, and the query as it is left; the error leaves
    // the query closed.
    Built BuildStreamed(const std::string& sql, const FieldListRule& rule, bool withXml) {
        Query q(db.get());
        Built b;
        try {
            b.packet = DataPacket::FromQueryStreamed(q, sql, rule, withXml);
        } catch (const Exception& e) {
            b.error = e.what();
            EXPECT_FALSE(q.Active());
        }
        b.recNo = q.RecNo();
        b.eof = q.Eof();
        b.bof = q.Bof();
        // The open query reads as Open leaves it: every row, from its first.
        if (b.packet && q.RecordCount() > 0) {
            EXPECT_EQ(int(b.packet->RowCount()), q.RecordCount());
            q.Last();
            EXPECT_EQ(q.RecordCount(), q.RecNo());
            q.First();
        }
        return b;
    }

    static void ExpectSamePacket(const Built& g, const Built& d) {
        ASSERT_EQ(bool(g.packet), bool(d.packet));
        if (!g.packet) return;
        const DataPacket& gp = *g.packet;
        const DataPacket& dp = *d.packet;
        ASSERT_EQ(gp.Fields(), dp.Fields());
        ASSERT_EQ(gp.RowCount(), dp.RowCount());
        for (size_t r = 0; r < gp.RowCount(); ++r) {
            EXPECT_EQ(gp.State(r), dp.State(r));
            for (size_t i = 0; i < gp.FieldCount(); ++i)
                EXPECT_TRUE(SameBits(gp.Value(r, i), dp.Value(r, i))) << gp.Field(i).Name << " row " << r;
        }
        EXPECT_EQ(gp.ToXml(), dp.ToXml());
    }

    void ExpectSame(const std::string& what, const std::string& sql, const FieldListRule& rule,
                    int moveTo = 0, bool raises = false) {
        SCOPED_TRACE(what);
        const Built direct = Build<Query>(sql, rule, moveTo);
        const Built generic = Build<GenericQuery>(sql, rule, moveTo);
        EXPECT_EQ(generic.error, direct.error);
        EXPECT_EQ(raises, !generic.error.empty()) << generic.error;
        if (generic.error.empty()) {
            EXPECT_EQ(generic.recNo, direct.recNo);
            EXPECT_EQ(generic.eof, direct.eof);
            EXPECT_EQ(generic.bof, direct.bof);
        }
        ExpectSamePacket(generic, direct);
        // Streamed, the query is left on its first row, as Open leaves it.
        if (moveTo > 0) return;
        for (bool withXml : {false, true}) {
            SCOPED_TRACE(withXml ? "streamed with its XML" : "streamed");
            const Built streamed = BuildStreamed(sql, rule, withXml);
            EXPECT_EQ(generic.error, streamed.error);
            if (generic.error.empty()) {
                EXPECT_EQ(generic.recNo, streamed.recNo);
                EXPECT_EQ(generic.eof, streamed.eof);
                EXPECT_EQ(generic.bof, streamed.bof);
            }
            ExpectSamePacket(generic, streamed);
        }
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

TEST_F(PacketQueryDirect, AnswersStreamedInBlocksGiveTheSamePacketWhateverTheirLength) {
    // Rows reach the builder a block of 256 at a time, the last block partial: answers of
    // no row, one, a block but one, a block, a block and one, and several blocks.
    const std::string many = "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 200)"
                             " SELECT t.*, s.n AS Seq, t.Valor + s.n AS Soma, CONCAT(t.Nome, s.n) AS Rotulo"
                             " FROM " + table + " t CROSS JOIN s ORDER BY s.n, t.Id LIMIT ";
    for (int rows : {0, 1, 255, 256, 257, 800})
        for (const FieldListRule& rule : {RegraPacote(RotinaPacote::ResultOleVariant), ConvertingRule()})
            ExpectSame(std::to_string(rows) + " rows", many + std::to_string(rows), rule);
}

TEST_F(PacketQueryDirect, AStreamedPacketThatFailsLeavesTheConnectionReady) {
    // The value that does not fit is in the second block, met while the server still sends
    // the rows after it: the same first error, and the next statement runs at once.
    FieldListRule narrow;
    narrow.Conversions = {{FieldType::LargeInt, FieldType::SmallInt}};
    const std::string late = "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 800)"
                             " SELECT CAST(IF(n = 400, 70000, n) AS SIGNED) AS Antes,"
                             " CAST(IF(n = 300, 80000, n) AS SIGNED) AS Depois, REPEAT('x', 500) AS Txt FROM s";
    const Built plain = Build<Query>(late, narrow, 0);
    ASSERT_NE(std::string::npos, plain.error.find("'Depois'")) << plain.error;
    for (bool withXml : {false, true}) {
        const Built streamed = BuildStreamed(late, narrow, withXml);
        EXPECT_EQ(plain.error, streamed.error);
        EXPECT_FALSE(streamed.packet);
        Query next(db.get());
        next.Open("SELECT 7 AS Sete");
        EXPECT_EQ(7, next.FieldByName("Sete").AsInteger());
    }
    // A statement that fails on the server raises as Open raises it, and one that answers
    // no rows as Open refuses it.
    for (const std::string& sql : {std::string("SELECT * FROM " + table + "_nenhuma"),
                                   std::string("DO 1")}) {
        std::string opened, streamed;
        try {
            Query q(db.get());
            q.Open(sql);
        } catch (const Exception& e) {
            opened = std::string(e.ClassName()) + ": " + e.what();
        }
        ASSERT_FALSE(opened.empty()) << sql;
        Query q(db.get());
        try {
            DataPacket::FromQueryStreamed(q, sql, narrow, true);
        } catch (const Exception& e) {
            streamed = std::string(e.ClassName()) + ": " + e.what();
        }
        EXPECT_EQ(opened, streamed) << sql;
        EXPECT_FALSE(q.Active());
    }
}

TEST_F(PacketQueryDirect, ACappedStreamedPacketIsTheCappedOpensPacket) {
    // The search's path: the packet built while a capped answer arrives is the one built
    // after OpenCapped, byte for byte of XML, up to the cap exactly; past it, in the first
    // block or a later one, there is no packet and the query is closed. A value that does
    // not fit its field does not end the reading: the answer is whole, the query open with
    // every row, no packet, and FromDataSet raises the error the open query always gave,
    // unless the cap came first.
    const std::string seq = "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 400)";
    const std::string sql = seq + " SELECT t.*, s.n AS Seq, CONCAT(t.Nome, s.n) AS Rotulo FROM " + table +
                            " t CROSS JOIN s ORDER BY s.n, t.Id";
    const FieldListRule& rule = RegraPacote(RotinaPacote::ResultOleVariant);
    const auto bytesOf = [&](Query& q, int rows) {
        uint64_t n = 0;
        for (int r = 0; r < rows; ++r)
            for (int i = 0; i < q.FieldCount(); ++i) n += q.RawValue(r, i).size();
        return n;
    };
    Query whole(db.get());
    whole.Open(sql);
    ASSERT_EQ(1600, whole.RecordCount());
    const uint64_t all = bytesOf(whole, 1600);
    const struct {
        const char* name;
        uint64_t cap;
    } cases[] = {
        {"under the cap", all + 1},
        {"exactly at the cap", all},
        {"one byte over in the first block", bytesOf(whole, 10) - 1},
        {"one byte over in a later block", bytesOf(whole, 1000) - 1},
        {"one byte over at the last row", all - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Query capped(db.get());
        capped.SetSQL(sql);
        Built expected;
        if (capped.OpenCapped(c.cap)) expected.packet = DataPacket::FromDataSet(capped, rule);
        Query q(db.get());
        Built streamed;
        const bool within = DataPacket::FromQueryStreamedCapped(q, sql, rule, c.cap, streamed.packet, true);
        EXPECT_EQ(bool(expected.packet), within);
        EXPECT_EQ(within, q.Active());
        ExpectSamePacket(expected, streamed);
        Query next(db.get());
        next.Open("SELECT 7 AS Sete");
        EXPECT_EQ(7, next.FieldByName("Sete").AsInteger());
    }

    // The Query rule does not take Conta's 4294967295 as an Integer.
    const std::string misfit = seq + " SELECT t.Conta, s.n FROM " + table + " t CROSS JOIN s ORDER BY s.n, t.Id";
    const FieldListRule& narrow = RegraPacote(RotinaPacote::Query);
    const std::string error = Build<Query>(misfit, narrow, 0).error;
    ASSERT_NE(std::string::npos, error.find("'Conta'")) << error;
    for (const bool passesCap : {false, true}) {
        SCOPED_TRACE(passesCap ? "the cap passed after the value" : "within the cap");
        Query q(db.get());
        std::shared_ptr<DataPacket> packet;
        const bool within = DataPacket::FromQueryStreamedCapped(q, misfit, narrow, passesCap ? 5000 : all, packet, true);
        EXPECT_FALSE(packet);
        EXPECT_EQ(!passesCap, within);
        EXPECT_EQ(!passesCap, q.Active());
        if (passesCap) continue;
        EXPECT_EQ(1600, q.RecordCount());
        std::string raised;
        try {
            DataPacket::FromDataSet(q, narrow);
        } catch (const Exception& e) {
            raised = e.what();
        }
        EXPECT_EQ(error, raised);
    }
}

TEST_F(PacketQueryDirect, AConnectionKilledWhileTheRowsArriveRaisesAndBuildsNothing) {
    // An answer of megabytes is still on its way when its session is killed, from another
    // connection, as its first block is built: the packet fails, the query is left closed,
    // and the connection opens a new session for the next statement.
    const std::string big = "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 1000)"
                            " SELECT a.n AS A, b.n AS B, REPEAT('x', 1000) AS Txt FROM s a CROSS JOIN s b";
    const uint64_t victim = db->ThreadId();
    FieldListRule rule = RegraPacote(RotinaPacote::ResultOleVariant);
    int built = 0;
    rule.Adjust = [&](const Field&, PacketField&) {
        if (built++ == 0) {
            Connection killer(velumar::test::TestDbParams(), "Kill");
            killer.ExecSQL("KILL " + std::to_string(victim));
        }
        return true;
    };
    Query q(db.get());
    std::shared_ptr<DataPacket> packet;
    bool lost = false;
    try {
        packet = DataPacket::FromQueryStreamed(q, big, rule, true);
    } catch (const EMySQLNativeException& e) {
        lost = e.IsConnectionLost();
    }
    EXPECT_TRUE(lost);
    EXPECT_GT(built, 0);
    EXPECT_FALSE(packet);
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(0, q.RecordCount());
    Query next(db.get());
    next.Open("SELECT 7 AS Sete");
    EXPECT_EQ(7, next.FieldByName("Sete").AsInteger());
    EXPECT_NE(victim, db->ThreadId());
}

TEST_F(PacketQueryDirect, AStreamedPacketsXmlFollowsEveryChange) {
    // The XML rows written while the rows arrived stand for the packet only while it is
    // unchanged: each change, and a copy changed on its own, writes the XML of what it holds.
    const std::string sql = "SELECT * FROM " + table + " ORDER BY Id";
    const FieldListRule& rule = RegraPacote(RotinaPacote::ResultOleVariant);
    const struct {
        const char* name;
        std::function<void(DataPacket&)> change;
    } changes[] = {
        {"a value set", [](DataPacket& p) { p.Value(1, 1) = Variant(std::string("novo <nome>")); }},
        {"a row's value set", [](DataPacket& p) { p.Row(2)[0] = Variant(int64_t(99)); }},
        {"a row appended", [](DataPacket& p) { p.AppendRow(RowState::Inserted); }},
        {"a row of values appended",
         [](DataPacket& p) { p.AppendRow(std::vector<Variant>(p.FieldCount(), Variant::Null())); }},
        {"rows cleared", [](DataPacket& p) { p.ClearRows(); }},
        {"a field added to no rows",
         [](DataPacket& p) {
             p.ClearRows();
             p.AddField({"Extra", FieldType::Integer});
         }},
        {"a parameter added", [](DataPacket& p) { p.Params.push_back({"LCID", "1046"}); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        Query streamedQuery(db.get());
        auto streamed = DataPacket::FromQueryStreamed(streamedQuery, sql, rule, true);
        Query q(db.get());
        q.Open(sql);
        auto plain = DataPacket::FromDataSet(q, rule);
        const std::string before = plain->ToXml();
        ASSERT_EQ(before, streamed->ToXml());
        DataPacket copy = *streamed;
        c.change(*streamed);
        c.change(*plain);
        EXPECT_NE(before, plain->ToXml());
        EXPECT_EQ(plain->ToXml(), streamed->ToXml());
        EXPECT_EQ(before, copy.ToXml());
        c.change(copy);
        EXPECT_EQ(plain->ToXml(), copy.ToXml());
    }
}

TEST_F(PacketQueryDirect, TextsTakenFromAPacketOutliveItAndItsQuery) {
    // A packet's longer texts are kept in blocks its values share: values copied or moved
    // out of it, and a copy of the packet, read their texts after the packet and its query
    // are gone, and changing one value changes no other. Texts long, short, empty, NULL
    // and non-ASCII, in one block and across blocks (800 rows).
    const std::string sql = "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 200)"
                            " SELECT t.Id, t.Nome, t.Codigo, t.Obs, CONCAT(t.Nome, s.n) AS Rotulo"
                            " FROM " + table + " t CROSS JOIN s ORDER BY s.n, t.Id";
    const FieldListRule& rule = RegraPacote(RotinaPacote::ResultOleVariant);
    const Built expected = Build<GenericQuery>(sql, rule, 0);
    ASSERT_TRUE(expected.packet) << expected.error;
    const DataPacket& want = *expected.packet;
    std::vector<std::string> wantTexts;
    for (size_t r = 0; r < want.RowCount(); ++r)
        for (size_t i = 1; i < want.FieldCount(); ++i) wantTexts.push_back(want.Value(r, i).AsString());

    for (int path = 0; path < 2; ++path) {
        SCOPED_TRACE(path == 0 ? "built from the open query" : "built while the rows arrive");
        std::vector<Variant> copies;
        Variant moved;
        std::optional<DataPacket> copy;
        {
            Query q(db.get());
            std::shared_ptr<DataPacket> packet;
            if (path == 0) {
                q.Open(sql);
                packet = DataPacket::FromDataSet(q, rule);
            } else {
                packet = DataPacket::FromQueryStreamed(q, sql, rule, true);
            }
            ASSERT_EQ(want.RowCount(), packet->RowCount());
            for (size_t r = 0; r < packet->RowCount(); ++r)
                for (size_t i = 1; i < packet->FieldCount(); ++i) copies.push_back(packet->Value(r, i));
            copy.emplace(*packet);
            moved = std::move(packet->Value(2, 1));
        }
        // Memory the packet and the query freed goes to new owners of other bytes.
        std::vector<std::string> filler;
        for (int i = 0; i < 2000; ++i) filler.emplace_back(size_t(16 + i % 64), char('A' + i % 26));
        ASSERT_EQ(wantTexts.size(), copies.size());
        for (size_t k = 0; k < copies.size(); ++k) {
            const size_t r = k / 4, i = 1 + k % 4;
            EXPECT_TRUE(SameBits(want.Value(r, i), copies[k])) << want.Field(i).Name << " row " << r;
            EXPECT_EQ(wantTexts[k], copies[k].AsString());
        }
        EXPECT_EQ(want.Value(2, 1).AsString(), moved.AsString());
        EXPECT_EQ(want.ToXml(), copy->ToXml());

        // Changed after the build: the value changed and no other, in the XML too.
        DataPacket changedWant = want;
        for (DataPacket* p : {&changedWant, &*copy}) {
            p->Value(0, 1) = Variant(std::string("Trocado <agora>"));
            p->Value(2, 4) = Variant::Null();
            p->Value(3, 3) = Variant(std::string(40, 'x'));
        }
        for (size_t r = 0; r < want.RowCount(); ++r)
            for (size_t i = 0; i < want.FieldCount(); ++i)
                EXPECT_TRUE(SameBits(changedWant.Value(r, i), copy->Value(r, i))) << want.Field(i).Name << " row " << r;
        EXPECT_EQ(changedWant.ToXml(), copy->ToXml());
    }
}
