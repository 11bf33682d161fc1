// Tests of TParametro against the private database: typed reads and their conversion
// errors, the boolean forms, the agency restriction of ParametroSeccionamento, the
// missing-parameter text for every reader, no caching, bound names, and what a read does
// when the local connection is missing or closed. Each test works on parameters and
// agencies it creates under names no other test uses, and removes them.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "host/uParametro.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/LogSink.h"
#include "platform/db/Query.h"
#include "support/TestDb.h"

using platform::EncodeDate;
using platform::EncodeDateTime;
using platform::EncodeTime;

namespace {

class ParametroTest : public velumar::test::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        prefix_ = velumar::test::UniqueName("P");
        // Agency codes short enough for any code column.
        std::string stamp = std::to_string(::getpid() % 100000);
        agenciaA_ = "A" + stamp;
        agenciaB_ = "B" + stamp;
        idA_ = InsertAgency(agenciaA_);
        idB_ = InsertAgency(agenciaB_);
    }
    void TearDown() override {
        try {
            platform::Query q(db.get());
            q.SetSQL("DELETE FROM Parametro WHERE Nome LIKE :P");
            q.ParamByName("P").SetAsString(prefix_ + "%");
            q.ExecSQL();
            q.SetSQL("DELETE FROM Seccionamento WHERE Id IN (:A, :B)");
            q.ParamByName("A").SetAsLargeInt(idA_);
            q.ParamByName("B").SetAsLargeInt(idB_);
            q.ExecSQL();
        } catch (...) {
        }
        DbTest::TearDown();
    }

    int64_t InsertAgency(const std::string& codigo) {
        platform::Query q(db.get());
        q.SetSQL("INSERT INTO Seccionamento (Codigo, Nome) VALUES (:C, :N)");
        q.ParamByName("C").SetAsString(codigo);
        q.ParamByName("N").SetAsString("Agência de teste " + codigo);
        q.ExecSQL();
        return int64_t(db->LastInsertId());
    }

    // Creates the parameter (a null value when isNull) and answers its full name.
    std::string Put(const std::string& name, const std::string& value, bool isNull = false) {
        std::string full = prefix_ + name;
        platform::Query q(db.get());
        q.SetSQL("INSERT INTO Parametro (Nome, Valor) VALUES (:Nome, :Valor)");
        q.ParamByName("Nome").SetAsString(full);
        if (isNull)
            q.ParamByName("Valor").Clear(platform::FieldType::String);
        else
            q.ParamByName("Valor").SetAsString(value);
        q.ExecSQL();
        return full;
    }

    void Restrict(const std::string& fullName, int64_t agencyId) {
        platform::Query q(db.get());
        q.SetSQL("INSERT INTO ParametroSeccionamento (Parametro_Id, Seccionamento_Id) "
                 "SELECT Id, :S FROM Parametro WHERE Nome = :Nome");
        q.ParamByName("S").SetAsLargeInt(agencyId);
        q.ParamByName("Nome").SetAsString(fullName);
        q.ExecSQL();
    }

    TParametro Reader() {
        platform::Connection* c = db.get();
        return TParametro([c] { return c; });
    }

    std::string prefix_, agenciaA_, agenciaB_;
    int64_t idA_ = 0, idB_ = 0;
};

// Captures the platform's operator lines for the test's duration.
class CapturedLog {
public:
    CapturedLog() {
        platform::SetLogSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(m_);
            lines_.push_back(line);
        });
    }
    ~CapturedLog() { platform::SetLogSink({}); }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(m_);
        return lines_;
    }

private:
    std::mutex m_;
    std::vector<std::string> lines_;
};

TEST_F(ParametroTest, TypedReads) {
    TParametro p = Reader();
    EXPECT_EQ(p.AsString(Put("Url", " http://h/a b ")), " http://h/a b ");
    EXPECT_EQ(p.AsString(Put("Nulo", "", true)), "");
    EXPECT_EQ(p.AsInteger(Put("Int", "  15 ")), 15);
    EXPECT_EQ(p.AsInteger(Put("Neg", "-3")), -3);
    EXPECT_EQ(p.AsCurrency(Put("Curr", " 12,5 ")), platform::Currency::FromRaw(125000));
    EXPECT_EQ(p.AsCurrency(Put("CurrMil", "1234,5678")), platform::Currency::FromRaw(12345678));
    EXPECT_DOUBLE_EQ(p.AsFloat(Put("Float", "0,25")), 0.25);
    EXPECT_EQ(p.AsDate(Put("Data", " 05/03/2026")), EncodeDate(2026, 3, 5));
    EXPECT_EQ(p.AsTime(Put("Hora", "14:30:15 ")), EncodeTime(14, 30, 15));
    EXPECT_EQ(p.AsDateTime(Put("DataHora", "05/03/2026 14:30:15")),
              EncodeDateTime(2026, 3, 5, 14, 30, 15));
}

TEST_F(ParametroTest, ConversionErrorsReachTheCaller) {
    TParametro p = Reader();
    using Read = std::function<void(const std::string&)>;
    const Read asInt = [&](const std::string& n) { p.AsInteger(n); };
    const Read asCurr = [&](const std::string& n) { p.AsCurrency(n); };
    const Read asDate = [&](const std::string& n) { p.AsDate(n); };
    const Read asTime = [&](const std::string& n) { p.AsTime(n); };
    struct Case { const char* name; const char* value; bool isNull; Read read; };
    const Case cases[] = {
        {"IntDecimal", "15,0", false, asInt},  {"IntVazio", "", false, asInt},
        {"IntNulo", "", true, asInt},          {"IntTexto", "quinze", false, asInt},
        {"CurrPonto", "12.5", false, asCurr},  {"DataIso", "2026-03-05", false, asDate},
        {"HoraVazia", "", false, asTime},
    };
    for (const Case& c : cases) {
        std::string name = Put(c.name, c.value, c.isNull);
        EXPECT_THROW(c.read(name), platform::EConvertError) << c.name;
    }
}

TEST_F(ParametroTest, BooleanForms) {
    TParametro p = Reader();
    struct Case { const char* value; bool isNull; bool expected; };
    const Case cases[] = {
        {"S", false, true},     {"s", false, true},    {"Sim", false, true},
        {"sim", false, true},   {"SIM", false, true},  {"True", false, true},
        {"TRUE", false, true},  {"true", false, true}, {"1", false, true},
        {"N", false, false},    {"0", false, false},   {"Yes", false, false},
        {"", false, false},     {"", true, false},     {" S", false, false},
        {"Não", false, false},  {"2", false, false},
    };
    int i = 0;
    for (const Case& c : cases) {
        std::string name = Put("Bool" + std::to_string(i++), c.value, c.isNull);
        EXPECT_EQ(p.AsBoolean(name), c.expected) << "'" << c.value << "'";
    }
}

TEST_F(ParametroTest, AgencyRestriction) {
    TParametro p = Reader();
    std::string restrito = Put("Restrito", "S");
    Restrict(restrito, idA_);
    std::string livre = Put("Livre", "42");
    struct Case { const std::string* name; std::string agency; const char* expected; };
    const Case cases[] = {
        {&restrito, agenciaA_, "S"},  {&restrito, agenciaB_, ""}, {&restrito, "", ""},
        {&restrito, "nenhuma", ""},   {&livre, agenciaA_, "42"},  {&livre, agenciaB_, "42"},
        {&livre, "", "42"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.AsString(*c.name, c.agency), c.expected) << *c.name << " / " << c.agency;
    EXPECT_TRUE(p.AsBoolean(restrito, agenciaA_));
    EXPECT_FALSE(p.AsBoolean(restrito, agenciaB_));
    EXPECT_FALSE(p.AsBoolean(restrito));
    EXPECT_EQ(p.AsInteger(livre, agenciaB_), 42);

    // Listing a second agency opens it to that one too.
    Restrict(restrito, idB_);
    EXPECT_EQ(p.AsString(restrito, agenciaB_), "S");
    EXPECT_EQ(p.AsString(restrito), "");
}

TEST_F(ParametroTest, MissingParameterForEveryReader) {
    TParametro p = Reader();
    const std::string name = prefix_ + "Inexistente";
    using Read = std::function<void()>;
    const Read reads[] = {
        [&] { p.AsString(name); },          [&] { p.AsString(name, agenciaA_); },
        [&] { p.AsBoolean(name); },         [&] { p.AsInteger(name, agenciaA_); },
        [&] { p.AsCurrency(name); },        [&] { p.AsFloat(name); },
        [&] { p.AsDate(name); },            [&] { p.AsTime(name); },
        [&] { p.AsDateTime(name, "x"); },
    };
    for (size_t i = 0; i < std::size(reads); ++i) {
        try {
            reads[i]();
            ADD_FAILURE() << "leitura " << i << " não falhou";
        } catch (const platform::EConvertError&) {
            ADD_FAILURE() << "leitura " << i << " deu erro de conversão";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.Message(), "Parametro não configurado: " + name) << i;
        }
    }
}

TEST_F(ParametroTest, EveryReadSeesTheTableAsItIs) {
    TParametro p = Reader();
    std::string name = Put("Muda", "1");
    EXPECT_EQ(p.AsInteger(name), 1);
    db->ExecSQL("UPDATE Parametro SET Valor = '2' WHERE Nome = " + db->QuoteString(name));
    EXPECT_EQ(p.AsInteger(name), 2);
    // A name is a value, never SQL.
    EXPECT_THROW(p.AsString(name + "' OR '1'='1"), platform::Exception);
    EXPECT_THROW(p.AsString(prefix_ + "%"), platform::Exception);
}

TEST_F(ParametroTest, GlobalReaderUsesTheHostsConnection) {
    std::string name = Put("Global", "valor");
    platform::Connection* c = db.get();
    SetParametroConexaoLocal([c] { return c; });
    EXPECT_EQ(ParametroGlobal().AsString(name), "valor");
    EXPECT_EQ(&ParametroGlobal(), &ParametroGlobal());
    SetParametroConexaoLocal({});
}

TEST_F(ParametroTest, MissingLocalConnection) {
    std::string name = Put("Conexao", "ok");
    platform::Connection* c = db.get();

    {   // Missing on the first attempt, back on the second: logged, then the read goes on.
        CapturedLog log;
        int calls = 0;
        TParametro p([&]() -> platform::Connection* { return calls++ == 0 ? nullptr : c; });
        EXPECT_EQ(p.AsString(name), "ok");
        auto lines = log.Lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].rfind("Erro ao recuperar retornar conexão local: ", 0), 0u);
        EXPECT_EQ(lines[1], "Conexão local restabelecida com sucesso.");
    }
    {   // Never there: a clear error, and no claim that it came back.
        CapturedLog log;
        TParametro p([]() -> platform::Connection* { throw platform::Exception("sem banco"); });
        try {
            p.AsString(name);
            ADD_FAILURE() << "leitura sem conexão não falhou";
        } catch (const platform::Exception& e) {
            EXPECT_NE(e.Message().find("Conexão local com o banco de dados indisponível"),
                      std::string::npos);
        }
        auto lines = log.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "Erro ao recuperar retornar conexão local: sem banco");
    }
    {   // A closed connection is opened again without fuss.
        CapturedLog log;
        auto own = velumar::test::OpenTestDb();
        own->Close();
        platform::Connection* o = own.get();
        TParametro p([o] { return o; });
        EXPECT_EQ(p.AsString(name), "ok");
        EXPECT_TRUE(own->Connected());
        EXPECT_TRUE(log.Lines().empty());
    }
}

}  // namespace
