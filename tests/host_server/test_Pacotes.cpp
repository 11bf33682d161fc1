// Data packets of the five routines: the field type and size each routine gives a column
// type, empty results, the error text, and the one-line SQL helpers and look-ups.
#include <functional>

#include "HostFixture.h"
#include "host/uDadosReferencia.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"

using namespace hosttest;
using platform::FieldType;

namespace {

// Fixture that gives each test a throwaway table with one column per column type under study and a
// single known row, plus a server session to call under. The table is made and filled through db,
// a connection of the test's own; the tests then call the server's methods directly and compare
// what comes back with that row.
class PacoteTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        // The tests call the server's methods directly, so no transport has opened a session for
        // them; this one takes its place. The process id in the name keeps test programs that run
        // side by side apart.
        sessao = std::make_shared<platform::rpc::Session>("pacote-" + std::to_string(::getpid()),
                                                          platform::rpc::TransportKind::InProcess, nullptr);
        escopo = std::make_unique<platform::rpc::CallScope>(sessao.get(), &ctx);
        tabela = velumar::test::UniqueName("Pacote");
        db = velumar::test::OpenTestDb();
        // Several columns differ only in the detail that decides the field type: D has 20 digits
        // and C has 10, on either side of the 18-digit limit, and L is TINYINT(1), which arrives
        // as Boolean, while B is a plain unsigned TINYINT, which arrives as Byte.
        db->ExecSQL("CREATE TABLE " + tabela +
                    " (Id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, B TINYINT UNSIGNED, D DECIMAL(20,2), C DECIMAL(10,2),"
                    " F FLOAT, U INT UNSIGNED, S VARCHAR(20), L TINYINT(1), G BIGINT, H TIME)");
        // 200 fits an unsigned TINYINT but not a signed one, so a wrong sign would show, and 12.50
        // ends in a zero that the text form is expected to drop.
        db->ExecSQL("INSERT INTO " + tabela + " (B, D, C, F, U, S, L, G, H) VALUES (200, 12.50, 3.25, 1.5, 7, 'abc', 1, 5, '10:30:00')");
    }
    void TearDown() override {
        db->ExecSQL("DROP TABLE IF EXISTS " + tabela);
        // The scope was given plain pointers to the session and to ctx, so it ends here while both
        // still exist, and before the base class takes the rest down.
        escopo.reset();
        HostTest::TearDown();
    }
    // Ten table columns and the literal Vazio make the 11 fields the tests count. The text ends at
    // the table name so that a test can append its own WHERE.
    std::string Sql() { return "SELECT Id, B, D, C, F, U, S, L, G, H, '' AS Vazio FROM " + tabela; }

    std::shared_ptr<platform::rpc::Session> sessao;
    platform::rpc::RequestContext ctx;
    std::unique_ptr<platform::rpc::CallScope> escopo;
    std::string tabela;
    std::unique_ptr<platform::Connection> db;
};

// The name must match exactly, case included. The result points into the packet's own field list,
// so the packet has to outlive it; an unknown name gives null.
const platform::PacketField* Campo(const platform::DataPacket& p, const std::string& nome) {
    for (const auto& f : p.Fields())
        if (f.Name == nome) return &f;
    return nullptr;
}

}  // namespace

TEST_F(PacoteTest, TipoETamanhoDosCamposPorRotina) {
    // Each routine runs once over the same row and its packet is kept under the routine's name, so
    // the cases further down can compare routines column by column.
    std::map<std::string, std::shared_ptr<const platform::DataPacket>> pacotes;
    pacotes["ResultOleVariant"] = srv->ResultOleVariant(Sql()).AsPacket();
    pacotes["ResultOleVariantMaster"] = srv->ResultOleVariantMaster(Sql()).AsPacket();
    // This routine is handed its connection by the caller; the test passes its own instead of one
    // of the server's.
    pacotes["ResultOleVariantConexao"] = srv->ResultOleVariantConexao(Sql(), db.get()).AsPacket();
    platform::Variant v;
    // Here the packet comes back through the reference and the result only tells whether there is
    // one, so v may be read as a packet only after true. ResultadoVazioEErro covers the false
    // side.
    ASSERT_TRUE(srv->ResultOleVariantBool(Sql(), v));
    pacotes["ResultOleVariantBool"] = v.AsPacket();
    {
        // The query routine takes a query the caller has already opened, reads it and leaves it
        // closed; a caller that needs the rows again has to reopen it.
        auto q = srv->CriarADQueryLeitura();
        q->Open(Sql());
        pacotes["ResultOleVariantQuery"] = srv->ResultOleVariantQuery(*q).AsPacket();
        EXPECT_FALSE(q->Active()) << "a consulta do chamador fica fechada";
    }
    struct Caso {
        const char* rotina;
        const char* coluna;
        FieldType tipo;
        // The meaning follows the type: the length for a String, the decimal places for BCD and
        // FMTBcd, and 0 for the types without a size. DECIMAL(10,2) therefore gives 2, not 10.
        int tamanho;
    };
    const Caso casos[] = {
        // Auto-increment ids travel as plain integers everywhere.
        {"ResultOleVariant", "Id", FieldType::Integer, 0},
        {"ResultOleVariantQuery", "Id", FieldType::Integer, 0},
        {"ResultOleVariantMaster", "Id", FieldType::Integer, 0},
        // Byte: kept by the plain routine, an Integer through the query routine.
        {"ResultOleVariant", "B", FieldType::Byte, 0},
        {"ResultOleVariantQuery", "B", FieldType::Integer, 0},
        // Wide decimals (FMTBcd): kept, a text of 255, or a text of 50.
        {"ResultOleVariant", "D", FieldType::FMTBcd, 2},
        {"ResultOleVariantBool", "D", FieldType::FMTBcd, 2},
        {"ResultOleVariantConexao", "D", FieldType::FMTBcd, 2},
        {"ResultOleVariantMaster", "D", FieldType::String, 255},
        {"ResultOleVariantQuery", "D", FieldType::String, 50},
        // Decimals of up to 18 digits (BCD) are kept by every routine.
        {"ResultOleVariantMaster", "C", FieldType::BCD, 2},
        {"ResultOleVariantQuery", "C", FieldType::BCD, 2},
        // Single becomes Currency only through the query routine.
        {"ResultOleVariant", "F", FieldType::Single, 0},
        {"ResultOleVariantQuery", "F", FieldType::Currency, 0},
        {"ResultOleVariant", "U", FieldType::LongWord, 0},
        {"ResultOleVariantQuery", "U", FieldType::Integer, 0},
        {"ResultOleVariant", "S", FieldType::String, 20},
        {"ResultOleVariantQuery", "S", FieldType::String, 20},
        {"ResultOleVariant", "L", FieldType::Boolean, 0},
        {"ResultOleVariantQuery", "G", FieldType::LargeInt, 0},
        {"ResultOleVariantQuery", "H", FieldType::Time, 0},
        // A text whose column reports no size gets 10 through the query routine only.
        {"ResultOleVariant", "Vazio", FieldType::String, 0},
        {"ResultOleVariantQuery", "Vazio", FieldType::String, 10},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.rotina) + "." + c.coluna);
        // at() throws for a routine name that was never stored, where the index operator would
        // quietly add an empty entry.
        const auto& p = pacotes.at(c.rotina);
        ASSERT_TRUE(p);
        const platform::PacketField* f = Campo(*p, c.coluna);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Type, c.tipo) << platform::FieldTypeName(f->Type);
        EXPECT_EQ(f->Size, c.tamanho);
        // No field is marked as required, not even Id, which the table declares NOT NULL.
        EXPECT_FALSE(f->Required);
    }
    // The decimal that became text is written with the decimal comma.
    EXPECT_EQ(pacotes["ResultOleVariantMaster"]->Value(0, "D").AsString(), "12,5");
    // The value must survive the change from Byte to Integer: 200 read as a signed byte would come
    // out as -56.
    EXPECT_EQ(pacotes["ResultOleVariantQuery"]->Value(0, "B").AsInteger(), 200);
    EXPECT_EQ(pacotes["ResultOleVariant"]->Fields().size(), 11u);
}

TEST_F(PacoteTest, ResultadoVazioEErro) {
    // Automatic ids start at 1, so this condition matches no row while the columns stay the same.
    const std::string vazio = Sql() + " WHERE Id < 0";
    auto p = srv->ResultOleVariant(vazio).AsPacket();
    ASSERT_TRUE(p);
    // An empty result is still a packet that describes all its columns; only the rows are missing.
    EXPECT_EQ(p->Fields().size(), 11u);
    EXPECT_EQ(p->RowCount(), 0u);

    // Starting from a text shows that the routine clears the variable itself. If it merely
    // returned false, "antes" would still be there.
    platform::Variant v = platform::Variant(std::string("antes"));
    EXPECT_FALSE(srv->ResultOleVariantBool(vazio, v));
    EXPECT_TRUE(v.IsUnassigned());

    // The plus sign turns each lambda into a plain function pointer. Two lambdas have two distinct
    // types, and the braced list needs one common type to loop over.
    for (auto rotina : {+[](TVelumarServidor& s) { s.ResultOleVariant("SELECT FROM nada"); },
                        +[](TVelumarServidor& s) { s.ResultOleVariantMaster("SELECT FROM nada"); }}) {
        try {
            rotina(*srv);
            ADD_FAILURE() << "SQL inválido aceito";
        } catch (const platform::Exception& e) {
            // Searching backwards from position 0 can only match at the very start, so this is a
            // prefix test. The prefix names ResultOleVariant for the Master routine too, and the
            // database's own text after it is not compared.
            EXPECT_EQ(e.Message().rfind("Erro ao transportar ResultOleVariant: ", 0), 0u) << e.Message();
            EXPECT_EQ(e.ClassName(), "Exception");
        }
    }
}

TEST_F(PacoteTest, AjudantesDeSql) {
    EXPECT_EQ(srv->Query_AsString("SELECT S FROM " + tabela), "abc");
    // A NULL value and a result without rows both come back as empty text, so a caller cannot tell
    // them apart.
    EXPECT_EQ(srv->Query_AsString("SELECT NULL"), "");
    EXPECT_EQ(srv->Query_AsString(Sql() + " WHERE Id < 0"), "");
    // The id belongs to the connection that inserted. The fixture's row went in through db, so the
    // recording connection still answers 0.
    EXPECT_EQ(srv->GetLastInsertId(srv->ConexaoMysqlGravacao()), 0);
    platform::Connection* g = srv->ConexaoMysqlGravacao();
    g->ExecSQL("INSERT INTO " + tabela + " (S) VALUES ('x')");
    // The fixture's row took id 1, so the first insert on this connection must get a higher one.
    EXPECT_GT(srv->GetLastInsertId(g), 1);
    db->ExecSQL("INSERT INTO " + tabela + " (S) VALUES ('dois')");
    // One of these rows was written on each connection and the update matches both, which gives
    // false. The next update matches a single row and gives true, although L already holds 1
    // there.
    EXPECT_FALSE(srv->ExecuteSQL("UPDATE " + tabela + " SET L = 0 WHERE S IN ('x', 'dois')", g));
    EXPECT_TRUE(srv->ExecuteSQL("UPDATE " + tabela + " SET L = 1 WHERE S = 'abc'", g));
    EXPECT_GT(srv->GetDataHoraServidor().Value, 0.0);
}

TEST_F(PacoteTest, ConsultasDoLadoDaVenda) {
    // These look-ups rely on rows the test database already holds, such as agency 1 with code
    // 0001. A key that is not found gives empty text, or 0 where an id is asked for, and no
    // exception.
    EXPECT_EQ(dadosreferencia::Seccionamento_Codigo_Pdv(*srv->ConexaoMysqlGravacao(), 1), "0001");
    EXPECT_EQ(dadosreferencia::Seccionamento_Codigo_Pdv(*srv->ConexaoMysqlGravacao(), -5), "");
    EXPECT_EQ(dadosreferencia::Seccionamento_Id(*srv->ConexaoMysqlGravacao(), "0001"), 1);
    EXPECT_EQ(dadosreferencia::Seccionamento_Id(*srv->ConexaoMysqlGravacao(), "nao-existe"), 0);
    EXPECT_EQ(dadosreferencia::TipoBilhete_Descricao(*srv->ConexaoMysqlGravacao(), "10"), "Passagem");
    EXPECT_EQ(dadosreferencia::TipoBilhete_Descricao(*srv->ConexaoMysqlGravacao(), "99"), "");
    EXPECT_EQ(dadosreferencia::RetornaOrgaoReguladorPassagem(*srv->ConexaoMysqlGravacao(), 0), "");
    EXPECT_EQ(dadosreferencia::RetornaOrgaoReguladorPassagem(*srv->ConexaoMysqlGravacao(), 10), "ANTT");
    EXPECT_GT(dadosreferencia::DataHoraSeccionamento(*srv->ConexaoMysqlGravacao(), 1).Value, 0.0);

    // The number lies between 900000 and 989999: process 123456 gives 900000 + 33456 = 933456.
    // Having its own agency lets the DELETE below remove the rule by agency alone.
    const int32_t agencia = 900000 + int32_t(::getpid() % 90000);
    // The record starts with leftovers on purpose: when no rule applies, the look-up has to reset
    // it, or the caller would go on with the previous rule's data.
    TFidelidade f;
    f.Id = 99;
    f.Descricao = "lixo";
    f.VendaEmAberto = true;
    dadosreferencia::ConsRegraFidalidade(*srv->ConexaoMysqlLeitura(), platform::Now(), platform::Now(), 1, 1, 1, agencia, "A", "B", "A", "B", f);
    EXPECT_EQ(f.Id, 0);
    EXPECT_EQ(f.Descricao, "");
    EXPECT_FALSE(f.VendaEmAberto);

    // The rule sets only its agency and none of the other conditions the call passes, such as the
    // places A and B, and must still be found.
    db->ExecSQL("INSERT INTO Fidelidade (Descricao, Tipo, Valor, VendaEmAberto, VendaAntecipada, Seccionamento_Id) "
                "VALUES ('Fiel', 'P', 12.34, 1, 0, " + std::to_string(agencia) + ")");
    dadosreferencia::ConsRegraFidalidade(*srv->ConexaoMysqlLeitura(), platform::Now(), platform::Now(), 1, 1, 1, agencia, "A", "B", "A", "B", f);
    // The rule goes away before the checks; f already holds what was read.
    db->ExecSQL("DELETE FROM Fidelidade WHERE Seccionamento_Id = " + std::to_string(agencia));
    EXPECT_GT(f.Id, 0);
    EXPECT_EQ(f.Descricao, "Fiel");
    EXPECT_EQ(f.Tipo, "P");
    EXPECT_EQ(f.Valor, platform::Currency::FromDouble(12.34));
    EXPECT_TRUE(f.VendaEmAberto);
    EXPECT_FALSE(f.VendaAntecipada);
}

// A look-up asked inside a recording's transaction must see what the transaction wrote and
// nothing of it elsewhere: each one runs on the connection it is handed, never on one of its
// own choosing.
TEST_F(PacoteTest, ConsultasDeReferenciaLeemNaConexaoRecebida) {
    // Process 123456 gives the code R23456.
    const std::string codigo = "R" + std::to_string(::getpid() % 100000);
    // Hides the fixture's member of the same name. Here it is the server's recording connection,
    // which stands outside the transaction opened on db.
    platform::Connection& sessao = *srv->ConexaoMysqlGravacao();
    // The agency below is written inside this transaction and never committed, so only db can see
    // it and the rollback is all the cleaning up it needs.
    platform::Transaction t(*db);
    db->ExecSQL("INSERT INTO Seccionamento (Codigo, Nome) VALUES ('" + codigo + "', 'Agencia de teste')");
    struct Caso {
        const char* consulta;
        // The look-ups capture the code and have different signatures, so each is wrapped to take
        // just a connection and give a text, empty when the agency is not seen.
        std::function<std::string(platform::Connection&)> ler;
    };
    const Caso casos[] = {
        {"Seccionamento_Id", [&](platform::Connection& c) {
             // Goes from code to id and back to code, so two look-ups are checked on the same
             // connection. An id of 0 means not found and becomes the empty text the loop expects.
             const int32_t id = dadosreferencia::Seccionamento_Id(c, codigo);
             return id == 0 ? std::string() : dadosreferencia::Seccionamento_Codigo(c, id);
         }},
        {"Seccionamento_Descricao", [&](platform::Connection& c) { return dadosreferencia::Seccionamento_Descricao(c, codigo); }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.consulta);
        EXPECT_NE(c.ler(*db), "") << "a transação aberta vê a agência que gravou";
        EXPECT_EQ(c.ler(sessao), "") << "outra conexão não vê o que não foi confirmado";
    }
    EXPECT_EQ(dadosreferencia::Seccionamento_Descricao(*db, codigo), codigo + " - Agencia de teste");
    // After the rollback the same connection must find nothing, which shows that the agency
    // existed only inside the transaction.
    t.Rollback();
    EXPECT_EQ(dadosreferencia::Seccionamento_Id(*db, codigo), 0);
}

TEST_F(PacoteTest, TaxaVirtualPelaAgenciaDeEmbarqueOuEmitente) {
    const std::string sufixo = std::to_string(::getpid() % 100000);
    // Process 4321 gives E4321, EB4321 and EM4321: one company and two agencies whose codes cannot
    // clash.
    const std::string empresa = "E" + sufixo, embarque = "EB" + sufixo, emitente = "EM" + sufixo;
    db->ExecSQL("INSERT INTO PessoaEmpresa (Codigo) VALUES ('" + empresa + "')");
    // The link insert that follows finds the ids by code, so the company and both agencies must
    // exist first. Its join yields one row per agency, and Ativo is the result of a comparison: 1
    // for the boarding agency, 0 for the issuing one.
    db->ExecSQL("INSERT INTO Seccionamento (Codigo) VALUES ('" + embarque + "'), ('" + emitente + "')");
    // Only the boarding agency has an active link; the issuing one has an inactive link.
    db->ExecSQL("INSERT INTO SeccionamentoCatracaEletronica (Empresa_Id, Seccionamento_Id, Ativo) "
                "SELECT e.Id, s.Id, s.Codigo = '" + embarque + "' FROM PessoaEmpresa e JOIN Seccionamento s "
                "ON s.Codigo IN ('" + embarque + "', '" + emitente + "') WHERE e.Codigo = '" + empresa + "'");
    // The links go first, because their DELETE finds them through the company's code and would
    // match nothing once the company is gone.
    auto limpar = [&] {
        db->ExecSQL("DELETE c FROM SeccionamentoCatracaEletronica c JOIN PessoaEmpresa e ON e.Id = c.Empresa_Id "
                    "WHERE e.Codigo = '" + empresa + "'");
        db->ExecSQL("DELETE FROM PessoaEmpresa WHERE Codigo = '" + empresa + "'");
        db->ExecSQL("DELETE FROM Seccionamento WHERE Codigo IN ('" + embarque + "', '" + emitente + "')");
    };
    // The parameter is demo data other programs print with: it comes back as it was.
    velumar::test::ParametrosRestaurados parametros;
    // The missing parameter is tried before the loop, which defines it. Its absence raises an
    // error and is not taken as N.
    parametros.Remover("HabilitarCatracaEletronicaEmitente");
    EXPECT_ANY_THROW(dadosreferencia::VerificarEmissaoTaxaVirtual(*srv->ConexaoMysqlGravacao(), empresa, embarque, emitente)) << "parâmetro ausente";
    struct Caso {
        const char* parametro;
        bool esperado;
    };
    // With N the boarding agency decides, and its active link gives true. With S the issuing
    // agency decides, and its inactive link gives false.
    for (const Caso& c : {Caso{"N", true}, Caso{"S", false}}) {
        SCOPED_TRACE(c.parametro);
        parametros.Definir("HabilitarCatracaEletronicaEmitente", c.parametro);
        EXPECT_EQ(dadosreferencia::VerificarEmissaoTaxaVirtual(*srv->ConexaoMysqlGravacao(), empresa, embarque, emitente), c.esperado);
        // The same agencies with a company that has no links give false under either setting.
        EXPECT_FALSE(dadosreferencia::VerificarEmissaoTaxaVirtual(*srv->ConexaoMysqlGravacao(), "outra", embarque, emitente));
    }
    limpar();
}

TEST_F(HostTest, ErrosDoServidorRegistradosSalvoExceptionESocket) {
    struct Caso {
        const char* classe;
        bool registrado;
    };
    // The base class name is left out of the log in both spellings, and so is the socket error;
    // the two more specific classes are logged.
    const Caso casos[] = {{"Exception", false}, {"exception", false}, {"EIdSocketError", false},
                          {"EMySQLNativeException", true}, {"EParameterError", true}};
    for (const Caso& c : casos) {
        const std::string msg = std::string("falha de teste ") + c.classe;
        srv->DSServerError(c.classe, msg);
        // The search result is compared with the expected flag, so one check covers both a line
        // that must be there and one that must not. The class name inside the message keeps each
        // case to its own line.
        EXPECT_EQ(LogServico().find("] DSServerError: " + std::string(c.classe) + " - " + msg) != std::string::npos,
                  c.registrado)
            << c.classe;
    }
}
