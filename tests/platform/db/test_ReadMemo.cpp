// A call's read memory on the private database: what it answers from memory and what it
// still sends, that it never answers what changed since (writes, locks, time), that a
// procedure's answer table holds the answer of the CALL the code last asked for, and
// that a shared result outlives the query that first read it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/ReadMemo.h"
#include "support/TestDb.h"

using namespace platform;
using velumar::test::DbTest;

namespace {

// Drops a routine the test created, however the test ends.
struct DropRoutine {
    std::string kind, name;
    ~DropRoutine() {
        try {
            velumar::test::OpenTestDb()->ExecSQL("DROP " + kind + " IF EXISTS " + name);
        } catch (...) {
        }
    }
};

class ReadMemoTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        db->SetStatementObserver([this](const StatementEvent& e) { sent.emplace_back(e.Sql); });
    }
    std::string Read(const std::string& sql) {
        Query q(db.get());
        q.Open(sql);
        std::string out;
        for (; !q.Eof(); q.Next()) out += q.Fields(0).AsString() + ";";
        return out;
    }
    size_t Sent(const std::string& sql) const {
        size_t n = 0;
        for (const std::string& s : sent) n += s == sql;
        return n;
    }
    std::vector<std::string> sent;
};

}  // namespace

TEST_F(ReadMemoTest, RepeatedReadsAreSentOnceUntilSomethingChanges) {
    const std::string t = CreateTable("Memo", "(Id INT PRIMARY KEY, Nome VARCHAR(20))");
    db->ExecSQL("INSERT INTO " + t + " VALUES (1, 'um'), (2, 'dois')");
    const std::string sel = "SELECT Nome FROM " + t + " ORDER BY Id";
    {
        ReadMemoScope memo;
        EXPECT_EQ(Read(sel), "um;dois;");
        EXPECT_EQ(Read(sel), "um;dois;");
        {
            ReadMemoScope dentro;  // shares the outer memory
            EXPECT_EQ(Read(sel), "um;dois;");
        }
        EXPECT_EQ(Sent(sel), 1u);
        // A write on any connection forgets what was read.
        auto outra = velumar::test::OpenTestDb();
        outra->ExecSQL("UPDATE " + t + " SET Nome = 'três' WHERE Id = 2");
        EXPECT_EQ(Read(sel), "um;três;");
        EXPECT_EQ(Sent(sel), 2u);
        // So does a read that takes a lock.
        Read("SELECT GET_LOCK('velumar_memo_" + std::to_string(::getpid()) + "', 0)");
        EXPECT_EQ(Read(sel), "um;três;");
        EXPECT_EQ(Sent(sel), 3u);
        Read("SELECT RELEASE_LOCK('velumar_memo_" + std::to_string(::getpid()) + "')");
        // Reads whose answer changes from one statement to the next are always sent.
        const std::string agora = "SELECT NOW(6)";
        Read(agora);
        Read(agora);
        EXPECT_EQ(Sent(agora), 2u);
    }
    // Outside the scope every statement is sent.
    Read(sel);
    Read(sel);
    EXPECT_EQ(Sent(sel), 5u);
}

// Statements of one length that differ in one character, asked in turns (the memory
// compares a text with the one it looked up last before it hashes it): each gets its own
// answer, sent once, and a write between them is seen by both.
TEST_F(ReadMemoTest, TextsThatDifferInOneCharacterAreToldApart) {
    const std::string t = CreateTable("MemoPar", "(Id INT PRIMARY KEY, Nome VARCHAR(20))");
    db->ExecSQL("INSERT INTO " + t + " VALUES (1, 'um'), (2, 'dois'), (3, 'três')");
    const std::string sel[] = {"SELECT Nome FROM " + t + " WHERE Id = 1", "SELECT Nome FROM " + t + " WHERE Id = 2",
                               "SELECT Nome FROM " + t + " WHERE Id = 3"};
    ReadMemoScope memo;
    for (int volta = 0; volta < 3; ++volta) {
        SCOPED_TRACE(volta);
        EXPECT_EQ(Read(sel[0]), "um;");
        EXPECT_EQ(Read(sel[1]), "dois;");
        EXPECT_EQ(Read(sel[0]), "um;");
        EXPECT_EQ(Read(sel[2]), "três;");
    }
    for (const std::string& s : sel) EXPECT_EQ(Sent(s), 1u) << s;
    auto outra = velumar::test::OpenTestDb();
    outra->ExecSQL("UPDATE " + t + " SET Nome = CONCAT(Nome, '!')");
    EXPECT_EQ(Read(sel[1]), "dois!;");
    EXPECT_EQ(Read(sel[0]), "um!;");
    EXPECT_EQ(Read(sel[1]), "dois!;");
    EXPECT_EQ(Sent(sel[0]), 2u);
    EXPECT_EQ(Sent(sel[1]), 2u);
}

// A statement sent again with the same values is found without its text built again:
// values that differ only in case, trailing blanks, type or sign still get answers of
// their own, each sent once however often they come back in turns; values that write
// the same literal share one, as their texts do; and a connection, a scope or a write
// in between is never skipped over.
TEST_F(ReadMemoTest, ParametersThatOnlyLookAlikeGetAnswersOfTheirOwn) {
    const std::string sel = "SELECT CONCAT('<', :v, '>') AS r";
    struct Case {
        const char* name;
        std::function<void(Param&)> set;
        const char* answer;
    };
    const Case cases[] = {
        {"text a", [](Param& p) { p.SetAsString("a"); }, "<a>;"},
        {"text A", [](Param& p) { p.SetAsString("A"); }, "<A>;"},
        {"text a and a blank", [](Param& p) { p.SetAsString("a "); }, "<a >;"},
        {"text 1", [](Param& p) { p.SetAsString("1"); }, "<1>;"},
        {"memo 1", [](Param& p) { p.SetAsMemo("1"); }, "<1>;"},  // writes as text 1
        {"integer 1", [](Param& p) { p.SetAsInteger(1); }, "<1>;"},
        {"large 1", [](Param& p) { p.SetAsLargeInt(1); }, "<1>;"},  // writes as integer 1
        {"boolean", [](Param& p) { p.SetAsBoolean(true); }, "<1>;"},
        {"float 0.5", [](Param& p) { p.SetAsFloat(0.5); }, "<0.5>;"},
        {"float 0", [](Param& p) { p.SetAsFloat(0.0); }, "<0>;"},
        {"float -0", [](Param& p) { p.SetAsFloat(-0.0); }, "<0>;"},
        {"currency", [](Param& p) { p.SetAsCurrency(Currency::FromRaw(5000)); }, "<0.5>;"},
        {"date", [](Param& p) { p.SetAsDate(EncodeDate(2026, 1, 2)); }, "<2026-01-02>;"},
        {"date and time", [](Param& p) { p.SetAsDateTime(EncodeDate(2026, 1, 2)); }, "<2026-01-02 00:00:00>;"},
        {"null", [](Param& p) { p.Clear(FieldType::Integer); }, ";"},
    };
    auto ask = [&](Connection* c, const Case& k, std::string* text = nullptr) {
        Query q(c);
        q.SetSQL(sel);
        k.set(q.ParamByName("v"));
        if (text) *text = q.ExpandedSQL();
        q.Open();
        return q.Fields(0).IsNull() ? std::string(";") : q.Fields(0).AsString() + ";";
    };
    auto outra = velumar::test::OpenTestDb();
    std::vector<std::string> seenOnOther;
    outra->SetStatementObserver([&](const StatementEvent& e) { seenOnOther.emplace_back(e.Sql); });
    std::vector<std::string> texts;
    for (const Case& k : cases) texts.emplace_back(), ask(db.get(), k, &texts.back());
    sent.clear();
    for (int escopo = 0; escopo < 2; ++escopo) {
        ReadMemoScope memo;
        for (int volta = 0; volta < 3; ++volta)
            for (const Case& k : cases) {
                SCOPED_TRACE(std::string(k.name) + ", round " + std::to_string(volta));
                EXPECT_EQ(ask(db.get(), k), k.answer);
                EXPECT_EQ(ask(outra.get(), k), k.answer);
            }
        // A write in between: everything is read again.
        outra->ExecSQL("DO 0");
        for (const Case& k : cases) EXPECT_EQ(ask(db.get(), k), k.answer) << k.name;
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        // Twice per scope (before and after the write) on this connection, once per scope
        // on the other: a text shared by two cases is counted once.
        EXPECT_EQ(Sent(texts[i]), 4u) << cases[i].name << ": " << texts[i];
        size_t other = 0;
        for (const std::string& s : seenOnOther) other += s == texts[i];
        EXPECT_EQ(other, 2u) << cases[i].name << ": " << texts[i];
    }
}

TEST_F(ReadMemoTest, AnswerTablesHoldTheAnswerOfTheCallLastAskedFor) {
    const std::string proc = "Proc_TesteMemo_" + std::to_string(::getpid());
    db->ExecSQL("DROP PROCEDURE IF EXISTS " + proc);
    db->ExecSQL("CREATE PROCEDURE " + proc + "(IN v INT) BEGIN DROP TEMPORARY TABLE IF EXISTS " + proc +
                "; CREATE TEMPORARY TABLE " + proc + " AS SELECT v AS Valor; SELECT v * 10 AS Dez; END");
    DropRoutine drop{"PROCEDURE", proc};
    const std::string um = "CALL " + proc + "(1)", dois = "CALL " + proc + "(2)";
    const std::string tabela = "SELECT Valor FROM " + proc;
    ReadMemoScope memo;
    struct Case { const std::string& call; bool open; const char* dez; const char* valor; };
    // Each step as the code asks it: the CALL (read for its result set or only run), then
    // its answer table. Asked again, a CALL is answered from memory, and its table is
    // brought back to its answer when another CALL's answer is in it.
    const Case casos[] = {{um, true, "10;", "1;"},   {dois, false, nullptr, "2;"}, {um, true, "10;", "1;"},
                          {um, false, nullptr, "1;"}, {dois, true, "20;", "2;"},  {um, false, nullptr, "1;"}};
    for (const Case& c : casos) {
        SCOPED_TRACE(c.call);
        if (c.open) {
            EXPECT_EQ(Read(c.call), c.dez);
        } else {
            Query q(db.get());
            q.ExecSQL(c.call);
        }
        EXPECT_EQ(Read(tabela), c.valor);
    }
    // Each CALL and each of the table's answers went once.
    EXPECT_EQ(Sent(um), 1u);
    EXPECT_EQ(Sent(dois), 1u);
    EXPECT_EQ(Sent(tabela), 2u);
    // The table still holds the second CALL's answer, the code last asked for the first:
    // a new read of the table gets the first one's, the CALL sent again before it.
    EXPECT_EQ(Read("SELECT Valor * 3 FROM " + proc), "3;");
    EXPECT_EQ(Sent(um), 2u);
}

TEST_F(ReadMemoTest, ASharedAnswerOutlivesTheQueryThatReadItFirst) {
    const std::string t = CreateTable("MemoVida", "(Id INT PRIMARY KEY, Nome VARCHAR(40))");
    db->ExecSQL("INSERT INTO " + t + " VALUES (1, 'Conceição das Alagoas')");
    const std::string sel = "SELECT Id, Nome FROM " + t;
    ReadMemoScope memo;
    auto primeira = std::make_unique<Query>(db.get());
    primeira->Open(sel);
    Query segunda(db.get());
    segunda.Open(sel);
    primeira.reset();
    EXPECT_EQ(segunda.FieldByName("Nome").AsString(), "Conceição das Alagoas");
    EXPECT_EQ(segunda.FieldByName("Id").AsInteger(), 1);
    EXPECT_EQ(segunda.RecordCount(), 1);
    EXPECT_EQ(Sent(sel), 1u);
}

// A routine's value for many rows read ahead in one statement: each run then answers what
// it answers alone (a NULL, a quote, a date, a value per row), from memory; what cannot be
// read ahead, or fails, leaves every run to ask for itself.
TEST_F(ReadMemoTest, ReadAheadAnswersEachRunAsItWouldAnswerAlone) {
    const std::string fn = "Func_TesteAdiante_" + std::to_string(::getpid());
    db->ExecSQL("DROP FUNCTION IF EXISTS " + fn);
    db->ExecSQL("CREATE FUNCTION " + fn +
                "(n INT, t VARCHAR(20), d DATE) RETURNS VARCHAR(60) DETERMINISTIC "
                "RETURN IF(n < 0, (SELECT 1 UNION SELECT 2), CONCAT_WS('|', n, t, d))");
    DropRoutine drop{"FUNCTION", fn};
    struct Caso { int n; const char* t; bool nulo; };
    const Caso casos[] = {{1, "um", false}, {2, "d'Oeste", false}, {3, "", true}, {2, "d'Oeste", false}};
    auto preparar = [&](const std::string& sql, int negativo) {
        std::vector<std::unique_ptr<Query>> qs;
        for (const Caso& c : casos) {
            qs.push_back(std::make_unique<Query>(db.get()));
            qs.back()->SetSQL(sql);
            qs.back()->ParamByName("N").SetAsInteger(c.n == negativo ? -1 : c.n);
            if (c.nulo) qs.back()->ParamByName("T").Clear(FieldType::String);
            else qs.back()->ParamByName("T").SetAsString(c.t);
            qs.back()->ParamByName("D").SetAsDate(platform::EncodeDate(2030, 1, 15));
        }
        return qs;
    };
    auto ler = [](Query& q) {
        q.Open();
        return q.Fields(0).IsNull() ? std::string("NULL") : q.Fields(0).AsString();
    };
    const std::string sql = "SELECT " + fn + "(:N, :T, :D) AS Valor; ";
    // Alone, outside any memory: what each run answers.
    std::vector<std::string> sozinhas;
    for (auto& q : preparar(sql, 0)) sozinhas.push_back(ler(*q));
    ASSERT_EQ(sozinhas[0], "1|um|2030-01-15");
    ASSERT_EQ(sozinhas[2], "3|2030-01-15");
    sent.clear();
    {
        ReadMemoScope memo;
        auto qs = preparar(sql, 0);
        std::vector<Query*> runs;
        for (auto& q : qs) runs.push_back(q.get());
        ReadAhead(runs);
        ASSERT_EQ(sent.size(), 1u);
        for (size_t i = 0; i < qs.size(); ++i) {
            EXPECT_EQ(ler(*qs[i]), sozinhas[i]) << i;
            EXPECT_EQ(qs[i]->FieldByName("Valor").DataType(), FieldType::String);
        }
        EXPECT_EQ(sent.size(), 1u);
    }
    // One row's routine fails: nothing is read ahead, and that run meets its own failure.
    sent.clear();
    {
        ReadMemoScope memo;
        auto qs = preparar(sql, 3);
        std::vector<Query*> runs;
        for (auto& q : qs) runs.push_back(q.get());
        ReadAhead(runs);
        EXPECT_EQ(ler(*qs[0]), sozinhas[0]);
        EXPECT_THROW(ler(*qs[2]), std::exception);
        EXPECT_EQ(ler(*qs[3]), sozinhas[3]);
    }
    // A read that is more than one row without FROM, or no memory: every run asks itself.
    for (const std::string& outra : {"SELECT " + fn + "(:N, :T, :D) AS Valor FROM DUAL", sql}) {
        const bool semMemoria = outra == sql;
        std::unique_ptr<ReadMemoScope> memo = semMemoria ? nullptr : std::make_unique<ReadMemoScope>();
        sent.clear();
        auto qs = preparar(outra, 0);
        std::vector<Query*> runs;
        for (auto& q : qs) runs.push_back(q.get());
        ReadAhead(runs);
        EXPECT_TRUE(sent.empty()) << outra;
        for (size_t i = 0; i < qs.size(); ++i) EXPECT_EQ(ler(*qs[i]), sozinhas[i]);
    }
}

// Rows whose look-ups depend on each other (a CALL, its answer table, a read of what the
// table held) read in rounds: each row then answers what it answers alone, without a
// statement of its own; probes write nothing; a row whose CALL fails meets its failure
// when it runs, and the other rows still answer as alone.
TEST_F(ReadMemoTest, RoundsAnswerEachRowAsItWouldAnswerAlone) {
    const std::string proc = "Proc_TesteRodadas_" + std::to_string(::getpid());
    db->ExecSQL("DROP PROCEDURE IF EXISTS " + proc);
    // Two result sets, so that a batch must tell a CALL's results from the next statement's.
    db->ExecSQL("CREATE PROCEDURE " + proc + "(IN v INT) BEGIN IF v < 0 THEN SIGNAL SQLSTATE '45000' SET "
                "MESSAGE_TEXT = 'negativo'; END IF; DROP TEMPORARY TABLE IF EXISTS " + proc +
                "; CREATE TEMPORARY TABLE " + proc + " AS SELECT v AS Valor; SELECT v * 10 AS Dez; "
                "SELECT 'segundo' AS Outro; END");
    DropRoutine drop{"PROCEDURE", proc};
    const std::string log = CreateTable("RodadasLog", "(Id INT AUTO_INCREMENT PRIMARY KEY, V INT)");
    const std::string tabela = "SELECT Valor FROM " + proc;
    auto linha = [&](int v) {
        Query c(db.get());
        c.SetSQL("CALL " + proc + "(:V)");
        c.ParamByName("V").SetAsInteger(v);
        c.Open();
        const std::string dez = c.Fields(0).AsString();
        Query t(db.get());
        t.Open(tabela);
        const int valor = t.Fields(0).AsInteger();
        Query m(db.get());
        m.SetSQL("SELECT :A * 2 AS Dobro");
        m.ParamByName("A").SetAsInteger(valor);
        m.Open();
        return dez + "/" + std::to_string(valor) + "/" + m.Fields(0).AsString();
    };
    struct Caso {
        std::vector<int> valores;
        size_t rodadas;  // round trips: the first row's three statements, then one per round
    };
    const Caso casos[] = {{{1, 2, 3, 2, 7}, 3 + 2}, {{4, -1, 5}, 3 + 1}};
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.valores.size());
        std::vector<std::string> sozinhas;
        for (int v : caso.valores) {
            try {
                sozinhas.push_back(linha(v));
            } catch (const std::exception& e) {
                sozinhas.push_back(std::string("falhou: ") + e.what());
            }
        }
        ASSERT_EQ(sozinhas[0], caso.valores[0] == 1 ? "10/1/2" : "40/4/8");
        ReadMemoScope memo;
        sent.clear();
        // A probe that would write stops before the write.
        ReadInRounds(
            caso.valores.size(),
            [&](size_t i) {
                linha(caso.valores[i]);
                db->ExecSQL("INSERT INTO " + log + " (V) VALUES (" + std::to_string(caso.valores[i]) + ")");
            },
            {tabela});
        EXPECT_EQ(sent.size(), caso.rodadas);
        EXPECT_EQ(Read("SELECT COUNT(*) FROM " + log), "0;");
        const size_t antes = sent.size();
        for (size_t i = 0; i < caso.valores.size(); ++i) {
            std::string real;
            try {
                real = linha(caso.valores[i]);
            } catch (const std::exception& e) {
                real = std::string("falhou: ") + e.what();
            }
            EXPECT_EQ(real, sozinhas[i]) << i;
        }
        if (caso.valores[1] >= 0) EXPECT_EQ(sent.size(), antes);  // every row from memory
    }
}

// A query answered from memory has the fields and values the same statement has when it
// goes to the database: names made unique as the platform makes them, types, sizes,
// decimals, required and auto-increment flags, BIT columns. The columns worked out for a
// stored answer serve that answer only: another statement, or the same one after a write
// made the memory forget, gets its own.
TEST_F(ReadMemoTest, AnAnswerFromMemoryHasTheFieldsOfItsOwnRead) {
    const std::string t = CreateTable("Colunas", "(Id INT AUTO_INCREMENT PRIMARY KEY, Nome VARCHAR(20) NOT NULL, "
                                                 "Valor DECIMAL(12,4), Ativo TINYINT(1), Bits BIT(3), Dia DATE, "
                                                 "Obs TEXT)");
    db->ExecSQL("INSERT INTO " + t + " (Nome, Valor, Ativo, Bits, Dia, Obs) VALUES ('um', 1.5, 1, b'101', "
                "'2030-01-15', 'x'), ('dois', NULL, 0, b'010', NULL, NULL)");
    // Each one's fields and rows, as one text.
    auto ler = [&](const std::string& sql) {
        Query q(db.get());
        q.Open(sql);
        std::string out;
        for (const auto& f : q.FieldList())
            out += f->Name() + ":" + std::to_string(int(f->DataType())) + "/" + std::to_string(f->Size()) + "/" +
                   std::to_string(f->Precision()) + "." + std::to_string(f->Scale()) + (f->Required() ? "R" : "") +
                   (f->AutoIncrement() ? "A" : "") + " ";
        for (; !q.Eof(); q.Next()) {
            out += "|";
            for (int i = 0; i < q.FieldCount(); ++i)
                out += (q.Fields(i).IsNull() ? std::string("null") : q.Fields(i).AsString()) + ",";
        }
        return out;
    };
    const std::string leituras[] = {
        "SELECT * FROM " + t + " ORDER BY Id",
        // Repeated names, in any letter case, and a name the suffix would take.
        "SELECT Id, id, Nome AS Id_1, Valor AS ID, Bits FROM " + t + " ORDER BY 1",
        "SELECT Nome, Valor * 2 AS Dobro, Dia FROM " + t + " ORDER BY Id DESC",
        "SELECT 1 AS Um, 'a' AS Letra, NULL AS Nada",
    };
    std::vector<std::string> sozinhas;
    for (const std::string& sql : leituras) sozinhas.push_back(ler(sql));
    const std::string mudada = "SELECT Nome, Valor * 2 AS Dobro, Dia FROM " + t + " ORDER BY Id DESC";
    std::string depois;
    {
        ReadMemoScope memo;
        sent.clear();
        // Interleaved, so that an answer's columns could only come from another's by mistake.
        for (int vez = 0; vez < 3; ++vez)
            for (size_t i = 0; i < std::size(leituras); ++i) {
                SCOPED_TRACE(leituras[i]);
                EXPECT_EQ(ler(leituras[i]), sozinhas[i]) << vez;
            }
        for (const std::string& sql : leituras) EXPECT_EQ(Sent(sql), 1u) << sql;
        // A write forgets the answer and its columns: the new row and type are read.
        db->ExecSQL("UPDATE " + t + " SET Nome = 'três', Valor = 7 WHERE Nome = 'dois'");
        db->ExecSQL("ALTER TABLE " + t + " MODIFY Dia DATETIME");
        depois = ler(mudada);
        EXPECT_EQ(ler(mudada), depois);
        EXPECT_EQ(Sent(mudada), 2u);
        EXPECT_NE(depois.find("|três,14"), std::string::npos) << depois;
    }
    EXPECT_EQ(depois, ler(mudada));
    // Answers read in rounds are described by the first row that reads them, and only for
    // their own statement.
    ReadMemoScope memo;
    std::vector<std::string> sozinhas2;
    for (const std::string& sql : leituras) sozinhas2.push_back(ler(sql + " "));
    ReadInRounds(std::size(leituras), [&](size_t i) { ler(leituras[i] + " "); });
    for (size_t i = std::size(leituras); i-- > 0;) EXPECT_EQ(ler(leituras[i] + " "), sozinhas2[i]) << leituras[i];
}

// A probe that misses a read waits where it missed it and goes on from there in the next
// round: each row's code runs once in the probes, however many rounds its reads take, and
// what a probe reads after waiting is what it would have read running alone, although
// other rows' probes asked the same procedure for other answers meanwhile. A probe that
// misses a read inside an exception handler stops and runs again from the top. When the
// rounds end early (a read that fails), the probes still waiting unwind their own code.
TEST_F(ReadMemoTest, AProbeGoesOnWhereItWaited) {
    const std::string proc = "Proc_TesteEspera_" + std::to_string(::getpid());
    db->ExecSQL("DROP PROCEDURE IF EXISTS " + proc);
    db->ExecSQL("CREATE PROCEDURE " + proc + "(IN v INT) BEGIN DROP TEMPORARY TABLE IF EXISTS " + proc +
                "; CREATE TEMPORARY TABLE " + proc + " AS SELECT v AS Valor; END");
    DropRoutine drop{"PROCEDURE", proc};
    const std::string tabela = "SELECT Valor FROM " + proc;
    const std::string falta = CreateTable("Espera", "(Id INT)") + "_nao_existe";
    std::vector<int> inicios;  // per row: how many times its code started
    int vivos = 0;             // rows' objects not yet destroyed
    struct Vivo {
        int& n;
        explicit Vivo(int& c) : n(c) { ++n; }
        ~Vivo() { --n; }
    };
    auto ler = [&](const std::string& sql, int v) {
        Query q(db.get());
        q.SetSQL(sql);
        if (q.ParamCount() > 0) q.ParamByName("V").SetAsInteger(v);
        q.Open();
        return q.Fields(0).AsString();
    };
    // Every step a read of its own: the CALL, a read between it and its table, the table.
    auto linha = [&](size_t i, int v) {
        ++inicios[i];
        Vivo vivo(vivos);
        std::string out = ler("SELECT :V + 1 AS Um", v);
        if (v % 3 == 0) {
            try {
                throw std::runtime_error("tratada");
            } catch (const std::exception&) {
                out += "/" + ler("SELECT :V + 7 AS Sete", v);
            }
        }
        Query c(db.get());
        c.SetSQL("CALL " + proc + "(:V)");
        c.ParamByName("V").SetAsInteger(v);
        c.ExecSQL();
        out += "/" + ler("SELECT :V + 100 AS Cem", v);
        if (v == 98) out += "/" + ler("SELECT COUNT(*) FROM " + falta, v);
        out += "/" + ler(tabela, v);
        return out + "/" + ler("SELECT :V * 2 AS Dobro", v);
    };
    struct Caso {
        const char* nome;
        std::vector<int> valores;
        bool umaVez;    // each row's code started once in the probes
        bool inteiras;  // every probe ran to its end
    };
    const Caso casos[] = {
        {"linhas que esperam", {1, 2, 4, 5, 7, 2}, true, true},
        {"leituras dentro de um tratador", {1, 3, 4, 6}, false, true},
        {"rodadas interrompidas", {1, 2, 98, 4}, true, false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const size_t n = caso.valores.size();
        std::vector<std::string> sozinhas;
        inicios.assign(n, 0);
        for (size_t i = 0; i < n; ++i) {
            try {
                sozinhas.push_back(linha(i, caso.valores[i]));
            } catch (const std::exception& e) {
                sozinhas.push_back(std::string("falhou: ") + e.what());
            }
        }
        ReadMemoScope memo;
        std::vector<std::string> vistas(n);  // what each probe read, when it ran to its end
        inicios.assign(n, 0);
        ReadInRounds(n, [&](size_t i) { vistas[i] = linha(i, caso.valores[i]); }, {tabela});
        EXPECT_EQ(vivos, 0);
        for (size_t i = 0; i < n; ++i) {
            if (caso.umaVez) EXPECT_EQ(inicios[i], 1) << i;
            if (caso.inteiras || !vistas[i].empty()) EXPECT_EQ(vistas[i], sozinhas[i]) << i;
        }
        for (size_t i = 0; i < n; ++i) {
            std::string real;
            try {
                real = linha(i, caso.valores[i]);
            } catch (const std::exception& e) {
                real = std::string("falhou: ") + e.what();
            }
            EXPECT_EQ(real, sozinhas[i]) << i;
        }
    }
}

// Probes that wait across rounds read the rows as they are at each call: between two
// calls, and between two rounds of reads inside one call after a write, a changed row is
// read again, each probe taking the answer of its own CALL from a procedure every row asks
// with other values, its code started once.
TEST_F(ReadMemoTest, WaitingProbesReadTheRowsAsTheyAreAtEachCall) {
    const std::string t = CreateTable("Mudanca", "(Id INT PRIMARY KEY, V INT)");
    db->ExecSQL("INSERT INTO " + t + " VALUES (1, 10), (2, 20), (3, 30), (4, 40)");
    const std::string proc = "Proc_TesteMudanca_" + std::to_string(::getpid());
    db->ExecSQL("DROP PROCEDURE IF EXISTS " + proc);
    db->ExecSQL("CREATE PROCEDURE " + proc + "(IN pId INT) BEGIN DROP TEMPORARY TABLE IF EXISTS " + proc +
                "; CREATE TEMPORARY TABLE " + proc + " AS SELECT V FROM " + t + " WHERE Id = pId; END");
    DropRoutine drop{"PROCEDURE", proc};
    const std::string tabela = "SELECT V FROM " + proc;
    constexpr size_t n = 4;
    std::vector<int> inicios(n);
    auto ler = [&](const std::string& sql, int id) {
        Query q(db.get());
        q.SetSQL(sql);
        if (q.ParamCount() > 0) q.ParamByName("Id").SetAsInteger(id);
        q.Open();
        return q.Fields(0).AsString();
    };
    auto linha = [&](size_t i) {
        ++inicios[i];
        const int id = int(i) + 1;
        Query c(db.get());
        c.SetSQL("CALL " + proc + "(:Id)");
        c.ParamByName("Id").SetAsInteger(id);
        c.ExecSQL();
        std::string out = ler(tabela, id);
        return out + "/" + ler("SELECT V + 1 FROM " + t + " WHERE Id = :Id", id);
    };
    auto sozinhas = [&] {
        std::vector<std::string> out;
        for (size_t i = 0; i < n; ++i) out.push_back(linha(i));
        return out;
    };
    auto rodadas = [&](const char* quando) {
        SCOPED_TRACE(quando);
        const std::vector<std::string> esperadas = sozinhas();
        std::vector<std::string> vistas(n);
        inicios.assign(n, 0);
        ReadInRounds(n, [&](size_t i) { vistas[i] = linha(i); }, {tabela});
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(inicios[i], 1) << i;
            EXPECT_EQ(vistas[i], esperadas[i]) << i;
            EXPECT_EQ(linha(i), esperadas[i]) << i;
        }
    };
    {
        ReadMemoScope memo;
        rodadas("primeira chamada");
    }
    db->ExecSQL("UPDATE " + t + " SET V = V + 1000 WHERE Id IN (2, 4)");
    {
        ReadMemoScope memo;
        rodadas("chamada depois da mudança");
        db->ExecSQL("UPDATE " + t + " SET V = V + 50000 WHERE Id = 3");
        rodadas("rodadas depois de uma escrita na mesma chamada");
    }
    EXPECT_EQ(ler("SELECT V FROM " + t + " WHERE Id = 3", 0), "50030");
}

// A row whose probe ran whole may take what the probe built instead of running again: the
// rows then read what they read one after another without the memory. A probe is not
// whole when its row reads an answer table its own CALL did not fill (what the table holds
// is the rows' before it), when something stopped it (a barrier), when it raised, or when
// a statement failed while it ran; such a row runs for real, and finds the answer tables
// as the rows taken over before it would have left them.
TEST_F(ReadMemoTest, ARowTakesItsProbeOnlyWhenTheProbeRanItWhole) {
    const std::string t = CreateTable("Inteira", "(Id INT PRIMARY KEY, V INT)");
    db->ExecSQL("INSERT INTO " + t + " VALUES (1, 10), (2, 20)");
    const std::string proc = "Proc_TesteInteira_" + std::to_string(::getpid());
    db->ExecSQL("DROP PROCEDURE IF EXISTS " + proc);
    db->ExecSQL("CREATE PROCEDURE " + proc + "(IN pId INT) BEGIN DROP TEMPORARY TABLE IF EXISTS " + proc +
                "; CREATE TEMPORARY TABLE " + proc + " AS SELECT V FROM " + t + " WHERE Id = pId; END");
    DropRoutine drop{"PROCEDURE", proc};
    const std::string tabela = "SELECT V FROM " + proc;
    auto ler = [&](const std::string& sql) {
        Query q(db.get());
        q.Open(sql);
        return q.Fields(0).AsString();
    };
    auto chamar = [&](int id) {
        Query c(db.get());
        c.SetSQL("CALL " + proc + "(:Id)");
        c.ParamByName("Id").SetAsInteger(id);
        c.ExecSQL();
    };
    // A row: "1"/"2" asks the procedure for that id and reads its table; "H" reads the
    // table the rows before it left; "B" passes a barrier first; "E" raises; "F" meets a
    // failing read (handled) before asking for id 1.
    auto linha = [&](const std::string& tipo) -> std::string {
        if (tipo == "H") return ler(tabela);
        if (tipo == "E") throw std::runtime_error("linha falhou");
        if (tipo == "B") ProbeBarrier();
        if (tipo == "F") {
            try {
                ler("SELECT COUNT(*) FROM " + t + "_nao_existe");
            } catch (const std::exception&) {
            }
        }
        chamar(tipo == "2" ? 2 : 1);
        return ler(tabela);
    };
    auto real = [&](const std::string& tipo) {
        try {
            return linha(tipo);
        } catch (const std::exception& e) {
            return std::string("falhou: ") + e.what();
        }
    };
    struct Caso {
        const char* nome;
        std::vector<std::string> linhas;
        std::vector<bool> inteiras;
    };
    const Caso casos[] = {
        // Its probe reads id 2's answer; the row must read id 1's, which the row before it
        // left.
        {"a que herda lê o que a anterior deixou", {"1", "2", "1", "H"}, {true, true, true, false}},
        {"barreira e exceção", {"1", "B", "E", "2"}, {true, false, false, true}},
        {"falha na primeira", {"F", "2", "H"}, {false, true, false}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        const size_t n = caso.linhas.size();
        // The call asked for id 2 before its rows: a row that reads the table without
        // asking finds there what the rows before it left, not that.
        std::vector<std::string> sozinhas;
        chamar(2);
        for (const std::string& l : caso.linhas) sozinhas.push_back(real(l));
        ReadMemoScope memo;
        chamar(2);
        std::vector<std::optional<std::string>> vistas(n);
        const ProbedRows sondas =
            ReadInRounds(n, [&](size_t i) { vistas[i] = linha(caso.linhas[i]); }, {tabela});
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(sondas.Whole(i), caso.inteiras[i]) << i;
            std::string vista;
            if (sondas.Whole(i)) {
                ASSERT_TRUE(vistas[i].has_value()) << i;
                sondas.TakeOver(i);
                vista = *vistas[i];
            } else {
                vista = real(caso.linhas[i]);
            }
            EXPECT_EQ(vista, sozinhas[i]) << i;
        }
    }
    {
        // Outside the memory the rounds ran in, nothing is whole.
        ProbedRows sondas;
        {
            ReadMemoScope memo;
            sondas = ReadInRounds(2, [&](size_t i) { linha(i == 0 ? "1" : "2"); }, {tabela});
            EXPECT_TRUE(sondas.Whole(1));
        }
        EXPECT_FALSE(sondas.Whole(1));
    }
}

// A list form's answers are kept as they arrive, and the probe waiting for each goes on
// while the server works out the next: a probe that then needs the connection the list
// is read on stops (its row runs for real), and when the list turns out not to answer one
// result set per row, what was kept from it is forgotten and the probes it let go on are
// not taken as whole. The rows answer what they answer one after another either way.
TEST_F(ReadMemoTest, ProbesGoOnAsTheirListAnswersArrive) {
    const std::string pid = std::to_string(::getpid());
    const std::string eco = "Proc_TesteChega_" + pid;
    auto lista = [&](const std::string& nome, const std::string& pula) {
        return "CREATE PROCEDURE " + nome + "(IN pLinhas LONGTEXT) BEGIN DECLARE vFim INT DEFAULT 0; "
               "DECLARE va INT; DECLARE cur CURSOR FOR SELECT a FROM JSON_TABLE(pLinhas, '$[*]' COLUMNS (N FOR "
               "ORDINALITY, a INT PATH '$[0]')) AS j ORDER BY N; DECLARE CONTINUE HANDLER FOR NOT FOUND SET vFim = 1; "
               "OPEN cur; l: LOOP SET vFim = 0; FETCH cur INTO va; IF vFim = 1 THEN LEAVE l; END IF; IF va <> " +
               pula + " THEN CALL " + eco + "(va); END IF; END LOOP; CLOSE cur; END";
    };
    for (const char* p : {"", "_Linhas", "_Falha"}) db->ExecSQL("DROP PROCEDURE IF EXISTS " + eco + p);
    db->ExecSQL("CREATE PROCEDURE " + eco + "(IN a INT) BEGIN SELECT a * 10 AS V; END");
    db->ExecSQL(lista(eco + "_Linhas", "-1"));
    db->ExecSQL(lista(eco + "_Falha", "3"));  // answers nothing for 3: one set short
    DropRoutine d1{"PROCEDURE", eco}, d2{"PROCEDURE", eco + "_Linhas"}, d3{"PROCEDURE", eco + "_Falha"};
    // Row a: its CALL's answer, then (for 2) a read of the time on the same connection,
    // then a read of its own.
    auto linha = [&](int a) {
        std::string out = Read("CALL " + eco + "(" + std::to_string(a) + ")");
        if (a == 2) out += Read("SELECT NOW() IS NOT NULL");
        return out + Read("SELECT " + std::to_string(a) + " + 1");
    };
    const std::vector<int> linhas = {1, 2, 3, 4};
    std::vector<std::string> sozinhas;
    for (int a : linhas) sozinhas.push_back(linha(a));
    struct Caso {
        const char* nome;
        const char* forma;
        std::vector<bool> inteiras;
    };
    const Caso casos[] = {
        {"uma resposta por linha", "_Linhas", {true, false, true, true}},
        {"uma resposta a menos", "_Falha", {true, false, false, true}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        ReadMemoScope memo;
        std::vector<std::optional<std::string>> vistas(linhas.size());
        const ProbedRows sondas = ReadInRounds(
            linhas.size(), [&](size_t i) { vistas[i] = linha(linhas[i]); }, {},
            {{eco, eco + caso.forma, 1, ""}});
        for (size_t i = 0; i < linhas.size(); ++i) {
            EXPECT_EQ(sondas.Whole(i), caso.inteiras[i]) << i;
            if (sondas.Whole(i)) {
                ASSERT_TRUE(vistas[i].has_value()) << i;
                EXPECT_EQ(*vistas[i], sozinhas[i]) << i;
            }
            EXPECT_EQ(linha(linhas[i]), sozinhas[i]) << i;
        }
    }
}

// An answer preloaded for a statement stands for it only while nothing could have changed
// it: a write (on any connection), a read that locks or a failed statement forgets it, and
// the statement then goes to the database. A CALL preloaded with its answer table's read
// brings the table to its real answer before a read the memory cannot answer.
TEST_F(ReadMemoTest, APreloadedAnswerIsForgottenByWhatCouldChangeIt) {
    const std::string t = CreateTable("Preload", "(Id INT PRIMARY KEY, V VARCHAR(20))");
    db->ExecSQL("INSERT INTO " + t + " VALUES (1, 'real')");
    const std::string proc = "Proc_TestePreload_" + std::to_string(::getpid());
    db->ExecSQL("DROP PROCEDURE IF EXISTS " + proc);
    db->ExecSQL("CREATE PROCEDURE " + proc + "(IN pId INT) BEGIN SELECT V FROM " + t + " WHERE Id = pId; END");
    DropRoutine drop{"PROCEDURE", proc};
    const std::string tab = "Proc_TesteTabela_" + std::to_string(::getpid());
    db->ExecSQL("DROP PROCEDURE IF EXISTS " + tab);
    db->ExecSQL("CREATE PROCEDURE " + tab + "(IN v INT) BEGIN DROP TEMPORARY TABLE IF EXISTS " + tab +
                "; CREATE TEMPORARY TABLE " + tab + " AS SELECT v AS Valor; END");
    DropRoutine dropTab{"PROCEDURE", tab};
    const std::string call = "CALL " + proc + "(1)", callTab = "CALL " + tab + "(5)";
    const std::string leitura = "SELECT Valor FROM " + tab;
    auto outra = velumar::test::OpenTestDb();
    struct Caso {
        const char* nome;
        std::function<void()> muda;
    };
    const Caso casos[] = {
        {"escrita", [&] { db->ExecSQL("UPDATE " + t + " SET V = 'real' WHERE Id = 1"); }},
        {"escrita noutra conexão", [&] { outra->ExecSQL("UPDATE " + t + " SET V = 'real' WHERE Id = 1"); }},
        {"leitura que trava", [&] { Read("SELECT V FROM " + t + " WHERE Id = 1 FOR UPDATE"); }},
        {"falha", [&] { EXPECT_ANY_THROW(Read("SELECT * FROM " + t + "_nao_existe")); }},
    };
    EXPECT_FALSE(Preload(db.get(), call, db->Run("SELECT 'antigo' AS V").Result));  // no memory
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ReadMemoScope memo;
        sent.clear();
        ASSERT_TRUE(Preload(db.get(), call, db->Run("SELECT 'antigo' AS V").Result));
        ASSERT_TRUE(Preload(db.get(), callTab, db->Run("SELECT 99 AS Valor").Result, leitura));
        EXPECT_EQ(Read(call), "antigo;");
        Query q(db.get());
        q.ExecSQL(callTab);
        EXPECT_EQ(Read(leitura), "99;");
        EXPECT_EQ(Sent(call) + Sent(callTab) + Sent(leitura), 0u);
        c.muda();
        // (Before a read that locks, the memory also sends the CALLs it answered, for
        // their answer tables: the CALL may go twice then.)
        EXPECT_EQ(Read(call), "real;");
        EXPECT_GE(Sent(call), 1u);
        q.ExecSQL(callTab);
        EXPECT_EQ(Read(leitura), "5;");
    }
    {
        // A read of the answer table the memory cannot answer finds the preloaded CALL's
        // real answer there: the CALL is sent for real first.
        ReadMemoScope memo;
        sent.clear();
        ASSERT_TRUE(Preload(db.get(), callTab, db->Run("SELECT 99 AS Valor").Result, leitura));
        Query q(db.get());
        q.ExecSQL(callTab);
        EXPECT_EQ(Read("SELECT Valor * 3 FROM " + tab), "15;");
        EXPECT_EQ(Sent(callTab), 1u);
        // The read of another procedure's table, or a write, is not a preload.
        EXPECT_FALSE(Preload(db.get(), callTab, db->Run("SELECT 1").Result, "SELECT * FROM " + t));
        EXPECT_FALSE(Preload(db.get(), "DELETE FROM " + t, db->Run("SELECT 1").Result));
    }
}

// A round's CALLs of a procedure with a list form go as one CALL of the list form, whatever
// the arguments hold (NULL, quotes, accents, decimals), and each row then answers as its
// own CALL would have, from memory; a CALL whose arguments are not plain literals, or a
// list form that fails, leaves its rows to the round's batch.
TEST_F(ReadMemoTest, ListFormsAnswerEachRowAsItsOwnCall) {
    const std::string pid = std::to_string(::getpid());
    const std::string eco = "Proc_TesteEco_" + pid, tab = "Proc_TesteTab_" + pid;
    const std::string args = "(IN a INT, IN b VARCHAR(20), IN c DECIMAL(12,4), IN d DATE)";
    const std::string cols = "a INT PATH '$[0]', b VARCHAR(20) PATH '$[1]', c DECIMAL(12,4) PATH '$[2]', "
                             "d DATE PATH '$[3]'";
    auto lista = [&](const std::string& p, const std::string& depois) {
        return "CREATE PROCEDURE " + p + "_Linhas(IN pLinhas LONGTEXT) BEGIN DECLARE vFim INT DEFAULT 0; "
               "DECLARE va INT; DECLARE vb VARCHAR(20); DECLARE vc DECIMAL(12,4); DECLARE vd DATE; "
               "DECLARE cur CURSOR FOR SELECT a, b, c, d FROM JSON_TABLE(pLinhas, '$[*]' COLUMNS (N FOR ORDINALITY, " +
               cols + ")) AS j ORDER BY N; DECLARE CONTINUE HANDLER FOR NOT FOUND SET vFim = 1; OPEN cur; "
               "l: LOOP SET vFim = 0; FETCH cur INTO va, vb, vc, vd; IF vFim = 1 THEN LEAVE l; END IF; CALL " +
               p + "(va, vb, vc, vd); " + depois + " END LOOP; CLOSE cur; END";
    };
    for (const std::string& p : {eco, tab}) {
        db->ExecSQL("DROP PROCEDURE IF EXISTS " + p);
        db->ExecSQL("DROP PROCEDURE IF EXISTS " + p + "_Linhas");
    }
    db->ExecSQL("CREATE PROCEDURE " + eco + args + " BEGIN SELECT a, b, c, d, CONCAT(b, '!') AS e; END");
    db->ExecSQL("CREATE PROCEDURE " + tab + args + " BEGIN DROP TEMPORARY TABLE IF EXISTS " + tab +
                "; CREATE TEMPORARY TABLE " + tab + " AS SELECT a * 2 AS Dobro, b AS Texto, c + 1 AS Mais; END");
    db->ExecSQL(lista(eco, ""));
    db->ExecSQL(lista(tab, "SELECT * FROM " + tab + ";"));
    DropRoutine d1{"PROCEDURE", eco}, d2{"PROCEDURE", tab}, d3{"PROCEDURE", eco + "_Linhas"},
        d4{"PROCEDURE", tab + "_Linhas"};
    const std::string leitura = "SELECT * FROM " + tab;
    struct Linha {
        int a;
        const char* b;  // null: NULL
        const char* c;
        bool expressao;  // the CALL gives its first argument as an expression
    };
    const std::vector<Linha> linhas = {{1, "um", "1.5", false},        {2, nullptr, "0", false},
                                       {3, "d'água \"x\"", "-2.25", false}, {1, "um", "1.5", false},
                                       {4, "ção", "1e2", true}};
    auto texto = [&](const std::string& p, const Linha& l) {
        std::string b = l.b ? db->QuoteString(l.b) : "NULL";
        return "CALL " + p + "(" + (l.expressao ? "1 + " + std::to_string(l.a - 1) : std::to_string(l.a)) + ", " +
               b + ", " + l.c + ", '2026-12-15'); ";
    };
    auto linha = [&](const Linha& l) {
        Query q(db.get());
        q.Open(texto(eco, l));
        std::string out;
        for (int i = 0; i < q.FieldCount(); ++i) out += q.Fields(i).AsString() + "|";
        Query e(db.get());
        e.ExecSQL(texto(tab, l));
        Query r(db.get());
        r.Open(leitura);
        for (int i = 0; i < r.FieldCount(); ++i) out += r.Fields(i).AsString() + "|";
        return out;
    };
    std::vector<std::string> sozinhas;
    for (const Linha& l : linhas) sozinhas.push_back(linha(l));
    const std::vector<ListForm> formas = {{eco, eco + "_Linhas", 4, ""}, {tab, tab + "_Linhas", 4, leitura}};
    for (bool falha : {false, true}) {
        SCOPED_TRACE(falha ? "lista que falha" : "lista");
        if (falha) db->ExecSQL("DROP PROCEDURE " + eco + "_Linhas");
        ReadMemoScope memo;
        sent.clear();
        ReadInRounds(linhas.size(), [&](size_t i) { linha(linhas[i]); }, {leitura}, formas);
        size_t listas = 0, porLinha = 0;
        auto conta = [](const std::string& s, const std::string& parte) {
            size_t n = 0;
            for (size_t at = s.find(parte); at != std::string::npos; at = s.find(parte, at + 1)) ++n;
            return n;
        };
        for (const std::string& s : sent) {
            listas += conta(s, "_Linhas(");
            porLinha += conta(s, "CALL " + eco + "(");
        }
        const size_t antes = sent.size();
        for (size_t i = 0; i < linhas.size(); ++i) EXPECT_EQ(linha(linhas[i]), sozinhas[i]) << i;
        // Every row from memory; the failed list made the memory forget what it held
        // before it (the first row's answers).
        if (!falha) EXPECT_EQ(sent.size(), antes);
        // The first row reads alone; the others' CALLs go as one list per procedure, but
        // the row with an expression, and every CALL of a failing list, go on their own.
        EXPECT_EQ(listas, 2u);
        EXPECT_EQ(porLinha, falha ? 4u : 2u);
    }
}
