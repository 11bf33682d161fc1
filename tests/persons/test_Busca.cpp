// The search module end to end: DSPBusca answers one SELECT and refuses every other kind
// of statement (before the database sees it), calls only allowed functions, reads only
// what its own database account is granted, caps the rows, bytes and time of a search,
// stops when its client hangs up, writes nothing and answers no web caller;
// ConsultarHistoricoPessoa answers the newest change of a person.
#include <chrono>
#include <string>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

#include "PessoaTeste.h"
#include "host/uConfigLocal.h"
#include "persons/uSMBusca.h"

namespace {

using namespace pessoatest;

// A search that reads long enough to be stopped: a join of the people table with itself.
constexpr const char* kConsultaLonga =
    "SELECT COUNT(*) FROM Pessoa a, Pessoa b, Pessoa c, Pessoa d, Pessoa e, Pessoa f, Pessoa g WHERE a.Nome <> g.Nome";

class BuscaTest : public PessoaTest {
protected:
    void TearDown() override {
        ConfigLocal().Ini().DeleteKey("ConfigPadrao", "BuscaLimiteLinhas");
        ConfigLocal().Ini().DeleteKey("ConfigPadrao", "BuscaTempoMaximo");
        ConfigLocal().Ini().DeleteKey("ConfigPadrao", "BuscaLimiteBytes");
        PessoaTest::TearDown();
    }
    velumar::test::RpcReply Buscar(const std::string& sql) {
        return Pdv.Call("TSMBusca", "AS_GetRecords", {"DSPBusca", -1, 0, "", nullptr, sql});
    }
    std::string ErroBusca(const std::string& sql) {
        try {
            Buscar(sql);
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
        return {};
    }
};

TEST_F(BuscaTest, ASelectAnswersItsRows) {
    auto r = Buscar("SELECT Id, Nome FROM Pessoa WHERE Id IN (61002, 61001) ORDER BY Id DESC;  -- as duas");
    auto p = PacoteDe(r.Result);
    ASSERT_EQ(p->RowCount(), 2u);
    EXPECT_EQ(p->Value(0, "Id").AsInteger(), 61002);
    EXPECT_EQ(p->Value(1, "Nome").AsString(), "Secretaria de Assistência Demonstração");
    // Quotes, semicolons and keywords inside strings, names and comments are data.
    p = PacoteDe(Buscar("SELECT 'x; DELETE FROM Pessoa' AS `a;b`, \"INTO\" AS c /* ; UPDATE */").Result);
    EXPECT_EQ(p->Value(0, "a;b").AsString(), "x; DELETE FROM Pessoa");
}

TEST_F(BuscaTest, AnythingButOneSelectIsRefusedUnrun) {
    for (const char* sql : {
             "SELECT 1; SELECT 2",
             "SELECT 1; DELETE FROM Pessoa WHERE Id = 61005",
             "UPDATE Pessoa SET Nome = 'x' WHERE Id = 61005",
             "DELETE FROM Pessoa WHERE Id = 61005",
             "CALL Proc_Qualquer()",
             "SET @a = 1",
             "DROP TABLE Pessoa",
             "  ",
             "SELECT * FROM Pessoa INTO OUTFILE '/tmp/pessoas.txt'",
             "SELECT * FROM Pessoa INTO DUMPFILE '/tmp/pessoas.bin'",
             "SELECT Nome INTO @nome FROM Pessoa LIMIT 1",
             "SELECT * FROM Pessoa WHERE Id = 61005 FOR UPDATE",
             "SELECT * FROM Pessoa WHERE Id = 61005 LOCK IN SHARE MODE",
             "SELECT * FROM Pessoa WHERE Id = 61005 FOR SHARE",
             "SELECT 1 /*!50000 ; DELETE FROM Pessoa WHERE Id = 61005 */",
             "/*M! DELETE FROM Pessoa WHERE Id = 61005 */ SELECT 1",
             // Where the string ends would depend on the server's escape mode.
             "SELECT 'a\\'; DELETE FROM Pessoa WHERE Id = 61005; -- '",
             "SELECT 'sem fim",
             "SELECT 1 /* sem fim",
         }) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(ErroBusca(sql), kMsgConsultaRecusada);
    }
    EXPECT_EQ(Valor("SELECT Nome FROM VRK.Pessoa WHERE Id = 61005"), "Marta Passageiros");
    EXPECT_EQ(ErroBusca("SELECT " + std::string(kTamanhoMaximoBusca, ' ') + "1"), kMsgConsultaRecusada);
}

TEST_F(BuscaTest, RowsAndTimeAreCapped) {
    ConfigLocal().Ini().WriteInteger("ConfigPadrao", "BuscaLimiteLinhas", 2);
    EXPECT_EQ(PacoteDe(Buscar("SELECT Id FROM Pessoa WHERE Id IN (61001, 61002)").Result)->RowCount(), 2u);
    EXPECT_EQ(ErroBusca("SELECT Id FROM Pessoa WHERE Id IN (61001, 61002, 61003)"),
              "A consulta retorna mais de 2 linhas. Informe mais filtros para reduzir o resultado.");
    // The session's later statements run without the cap.
    EXPECT_EQ(PacoteDe(Chamar("CarregarListaPessoaPasse", {61004}))->RowCount(), 1u);
    ConfigLocal().Ini().WriteInteger("ConfigPadrao", "BuscaTempoMaximo", 1);
    EXPECT_EQ(ErroBusca(kConsultaLonga), "A consulta excedeu o tempo máximo de 1 segundos.");
    ConfigLocal().Ini().DeleteKey("ConfigPadrao", "BuscaTempoMaximo");
    // Bytes are counted before any packet is built: a short text asking for a wide
    // answer is refused, the same search with fewer columns answers.
    ConfigLocal().Ini().WriteInteger("ConfigPadrao", "BuscaLimiteLinhas", 100000);
    ConfigLocal().Ini().WriteInteger("ConfigPadrao", "BuscaLimiteBytes", 4096);
    EXPECT_EQ(ErroBusca("SELECT a.Id, a.Nome, b.Id, b.Nome FROM Pessoa a, Pessoa b"),
              "A consulta retorna mais de 4 KiB. Informe mais filtros ou menos colunas para reduzir o resultado.");
    EXPECT_EQ(PacoteDe(Buscar("SELECT a.Id FROM Pessoa a WHERE a.Id IN (61001, 61002)").Result)->RowCount(), 2u);
}

// What a plain operator reached through the search, and the search screens' own reads
// beside them: the account's grants, not the text, keep secrets out.
TEST_F(BuscaTest, OnlyTheGrantedTablesAndColumnsAreRead) {
    for (const char* sql : {
             "SELECT Login, Senha FROM Usuarios",
             "SELECT Valor FROM Parametro WHERE Nome = 'DataSnapWebPassword'",
             "SELECT Nome, Valor FROM VRK.Parametro",
             "SELECT Codigo, ApiKey FROM Seccionamento",
             "SELECT * FROM Seccionamento",
             "SELECT Cupom FROM CupomDesconto",
             "SELECT * FROM LoginTentativa",
             "SELECT SenhaWEB FROM Pessoa",
             "SELECT token FROM KaPassagem.Gateway",
             "SELECT CartaoSenha, Token FROM SeccionamentoCartaoKacard",
             "SELECT Senha FROM VoipRamal",
         }) {
        SCOPED_TRACE(sql);
        const std::string erro = ErroBusca(sql);
        EXPECT_NE(erro, "");
        EXPECT_NE(erro.find("denied"), std::string::npos) << erro;
    }
    // The screens' reads: people, agencies, places, sales and who changed them.
    for (const char* sql : {
             "SELECT p.Id, p.Nome, f.CPF, f.DataNascimento FROM Pessoa p LEFT JOIN PessoaFisica f ON f.Pessoa_Id = "
             "p.Id WHERE p.Id = 61005",
             "SELECT Id, Codigo, Nome FROM Seccionamento WHERE Codigo = '0001'",
             "SELECT l.Nome, u.Sigla FROM Localidade l JOIN Uf u ON u.Id = l.Uf_Id LIMIT 3",
             "SELECT u.Nome FROM Usuarios u WHERE u.IdUser = 3002",
             "SELECT COUNT(*) AS n FROM Venda WHERE Id < 0",
         }) {
        SCOPED_TRACE(sql);
        EXPECT_NO_THROW(Buscar(sql));
    }
}

// The server's own schemas show every session's statements (other cashiers' searches,
// literals included) and the accounts whatever the search account is granted: a name of
// one of them is refused however it is written; the same words as data still search.
TEST_F(BuscaTest, SystemSchemasAreRefusedHoweverWritten) {
    for (const char* sql : {
             "SELECT INFO FROM information_schema.PROCESSLIST",
             "SELECT INFO FROM INFORMATION_SCHEMA.PROCESSLIST",
             "SELECT * FROM `information_schema`.`PROCESSLIST`",
             "SELECT * FROM Information_Schema . processlist",
             "SELECT User, Password FROM `mysql`.user",
             "SELECT * FROM MySQL.user",
             "SELECT * FROM performance_schema.events_statements_current",
             "SELECT * FROM `PERFORMANCE_SCHEMA`.threads",
             "SELECT * FROM sys.processlist",
             "SELECT * FROM `Sys`.session",
             "SELECT * FROM \xc5\xbfys.processlist",  // a long s, which the server folds to S
             "SELECT (SELECT COUNT(*) FROM information_schema.TABLES) AS n FROM Pessoa",
             "SELECT Id FROM Pessoa WHERE Id IN (SELECT ID FROM information_schema.PROCESSLIST)",
         }) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(ErroBusca(sql), kMsgEsquemaDoSistema);
    }
    auto p = PacoteDe(Buscar("SELECT 'information_schema.PROCESSLIST' AS texto, Nome AS `mysql_nome` FROM Pessoa "
                             "WHERE Id = 61005 AND Nome NOT LIKE '%sys%'")
                          .Result);
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, "texto").AsString(), "information_schema.PROCESSLIST");
    EXPECT_EQ(p->Value(0, "mysql_nome").AsString(), "Marta Passageiros");
}

// Functions are decided on the names the statement calls, however they are spelled or
// hidden; the allowed ones keep working.
TEST_F(BuscaTest, OnlyAllowedFunctionsAreCalled) {
    struct Caso {
        const char* sql;
        const char* funcao;
    } casos[] = {
        {"SELECT GET_LOCK('poltrona-77001-12', 0)", "GET_LOCK"},
        {"SELECT get_lock ('x', 0)", "GET_LOCK"},
        {"SELECT GET_LOCK/* c */('x', 0)", "GET_LOCK"},
        {"SELECT RELEASE_LOCK('x')", "RELEASE_LOCK"},
        {"SELECT RELEASE_ALL_LOCKS()", "RELEASE_ALL_LOCKS"},
        {"SELECT IS_USED_LOCK('x')", "IS_USED_LOCK"},
        {"SELECT SLEEP(30)", "SLEEP"},
        {"SELECT BENCHMARK(100000000000, MD5('x'))", "BENCHMARK"},
        {"SELECT MASTER_POS_WAIT('log', 4)", "MASTER_POS_WAIT"},
        {"SELECT LOAD_FILE('/etc/passwd')", "LOAD_FILE"},
        {"SELECT Nome FROM Pessoa WHERE Id = 1 AND SLEEP(5) = 0", "SLEEP"},
        {"SELECT VRK.Func_CalcularCupomDesconto()", "FUNC_CALCULARCUPOMDESCONTO"},
        {"SELECT `GET_LOCK`('x', 0)", "GET_LOCK"},
        {"SELECT VRK.CONCAT('a')", "CONCAT"},
        {"SELECT REPEAT('x', 100000000)", "REPEAT"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(ErroBusca(c.sql), std::string("Consulta recusada: a função ") + c.funcao + " não é permitida.");
    }
    auto p = PacoteDe(Buscar("SELECT CONCAT(UPPER(LEFT(Nome, 5)), '-') AS n, COUNT(*) AS q, "
                             "DATE_FORMAT(NOW(), '%Y') AS a, CAST(Id AS CHAR(10)) AS t "
                             "FROM Pessoa WHERE Id IN (SELECT Id FROM Pessoa WHERE Id = 61005) GROUP BY Nome, Id")
                          .Result);
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, "n").AsString(), "MARTA-");
    // Words that merely look like the refused names are data.
    EXPECT_EQ(PacoteDe(Buscar("SELECT 'SLEEP(1)' AS `GET_LOCK`").Result)->Value(0, "GET_LOCK").AsString(), "SLEEP(1)");
}

// "--" followed by any control byte, a space or DEL starts a comment in the server, so
// it does in the check: what follows cannot hide from it.
TEST_F(BuscaTest, DashDashCommentsEndWhereTheServersDo) {
    for (const char c : {'\x01', '\x1f', '\x7f', ' ', '\t'}) {
        // Read without the comment, the quotes pair up around "INTO OUTFILE" and hide it.
        const std::string sql = std::string("SELECT 1 --") + c + " '\nINTO OUTFILE '/tmp/busca.txt' -- '";
        SCOPED_TRACE(int(c));
        EXPECT_EQ(ErroBusca(sql), kMsgConsultaRecusada);
    }
    // "--" before a digit is two minus signs.
    EXPECT_EQ(PacoteDe(Buscar("SELECT 5 --2 AS x").Result)->Value(0, "x").AsInteger(), 7);
}

// A search that outlives its client is stopped by the database, not left running.
TEST_F(BuscaTest, TheStatementStopsWhenItsClientHangsUp) {
    ConfigLocal().Ini().WriteInteger("ConfigPadrao", "BuscaTempoMaximo", 60);
    const std::string marca = "vigia_" + std::to_string(::getpid());
    velumar::test::RpcClient cliente;
    Conectar(cliente);
    cliente.Call("TSMBusca", "AS_GetRecords", {"DSPBusca", -1, 0, "", nullptr, "SELECT 1"});
    std::thread t([&] {
        try {
            cliente.Call("TSMBusca", "AS_GetRecords",
                         {"DSPBusca", -1, 0, "", nullptr, std::string(kConsultaLonga) + " /* " + marca + " */"});
        } catch (const std::exception&) {
        }
    });
    // An account sees its own statements in the process list: look as the search account.
    platform::ConnectionParams conta = velumar::test::TestDbParams(true);
    conta.UserName = velumar::test::RequireEnv("VELUMAR_TEST_DB_SEARCH_USER");
    conta.Password = velumar::test::RequireEnv("VELUMAR_TEST_DB_SEARCH_PASSWORD");
    platform::Connection olhar(conta, "Olhar");
    olhar.Open();
    auto rodando = [&] {
        platform::Query q(&olhar);
        q.Open("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE '%" + marca +
               " %' AND INFO NOT LIKE '%PROCESSLIST%'");
        return q.Fields(0).AsString();
    };
    for (int i = 0; i < 100 && rodando() == "0"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(rodando(), "1");
    cliente.Close();
    t.join();
    for (int i = 0; i < 60 && rodando() != "0"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(rodando(), "0");
    // The server stays up for the next client.
    EXPECT_EQ(PacoteDe(Buscar("SELECT Id FROM Pessoa WHERE Id = 61005").Result)->RowCount(), 1u);
}

// The web platform has no search: over REST it read every person's name, CPF and birth
// date in one answer.
TEST_F(BuscaTest, TheWebCallerHasNoSearch) {
    const std::string corpo =
        R"(["DSPBusca", -1, 0, "", null, "SELECT p.Nome, f.CPF, f.DataNascimento FROM Pessoa p JOIN PessoaFisica f ON f.Pessoa_Id = p.Id"])";
    auto r = velumar::test::HttpPost(Servidor->PortaHTTPEscuta(), "/datasnap/rest/TSMBusca/AS_GetRecords", corpo,
                                     velumar::test::BasicAuth(Web.Usuario, Web.Senha));
    EXPECT_NE(r.Corpo.find(kMsgBuscaWeb), std::string::npos) << r.Corpo;
    EXPECT_EQ(r.Corpo.find("CPF\""), std::string::npos);
    EXPECT_EQ(PacoteDe(Buscar("SELECT Id FROM Pessoa WHERE Id = 61005").Result)->RowCount(), 1u);
}

TEST_F(BuscaTest, AFunctionThatWritesCannotWriteFromASearch) {
    const std::string sufixo = std::to_string(::getpid());
    const std::string tabela = "T_busca_" + sufixo, funcao = "F_busca_" + sufixo;
    db->ExecSQL("CREATE TABLE " + tabela + " (x INT)");
    db->ExecSQL("CREATE FUNCTION " + funcao + "() RETURNS INT MODIFIES SQL DATA BEGIN INSERT INTO " + tabela +
                " VALUES (1); RETURN 1; END");
    EXPECT_NE(ErroBusca("SELECT " + funcao + "() AS x"), "");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM " + tabela), "0");
    db->ExecSQL("DROP FUNCTION " + funcao);
    db->ExecSQL("DROP TABLE " + tabela);
}

TEST_F(BuscaTest, TheProviderWritesNothing) {
    auto p = PacoteDe(Buscar("SELECT Id, Nome FROM Pessoa WHERE Id = 61005").Result);
    EXPECT_THROW(Pdv.Call("TSMBusca", "AS_ApplyUpdates", {"DSPBusca", json::object{{"packet", p->ToXml()}}, 0, nullptr}),
                 velumar::test::RpcError);
}

TEST_F(BuscaTest, NewestChangeOfAPerson) {
    auto pessoa = [&](const std::string& cpf) {
        db->ExecSQL("INSERT INTO VRK.Pessoa (Nome, Tipo) VALUES ('Histórico', 'Fisica')");
        const int64_t id = int64_t(db->LastInsertId());
        db->ExecSQL("INSERT INTO VRK.PessoaFisica (Pessoa_Id, CPF) VALUES (" + std::to_string(id) + ", '" +
                    Mascara(cpf) + "')");
        return std::pair<int64_t, int64_t>(id, int64_t(db->LastInsertId()));
    };
    auto historico = [&](const char* entidade, int64_t chave, const char* data, const char* hora, const char* op) {
        db->ExecSQL(std::string("INSERT INTO Historico.Historico (Operacao, Entidade, Chave, DataOperacao, "
                                "HoraOperacao, Usuario) VALUES ('") +
                    op + "', '" + entidade + "', " + std::to_string(chave) + ", '" + data + "', '" + hora + "', 3002)");
    };
    auto consultar = [&](const std::string& cpf) { return PacoteDe(Pdv.Call("TSMBusca", "ConsultarHistoricoPessoa", {cpf}).Result); };

    const std::string cpf1 = NovoCPF();
    auto [p1, f1] = pessoa(cpf1);
    historico("Pessoa", p1, "2026-01-01", "10:00:00", "Alteração pessoa");
    historico("PessoaFisica", f1, "2026-01-02", "09:00:00", "Alteração física");
    auto r = consultar(Mascara(cpf1));
    ASSERT_EQ(r->RowCount(), 1u);
    EXPECT_EQ(r->Value(0, "Operacao").AsString(), "Alteração física");
    EXPECT_EQ(r->Value(0, "Usuario").AsString(), "Operador de Demonstração");

    const std::string cpf2 = NovoCPF();
    auto [p2, f2] = pessoa(cpf2);
    historico("Pessoa", p2, "2026-02-02", "08:00:00", "Empate pessoa");
    historico("PessoaFisica", f2, "2026-02-02", "08:00:00", "Empate física");
    EXPECT_EQ(consultar(cpf2)->Value(0, "Operacao").AsString(), "Empate pessoa");

    EXPECT_EQ(consultar(NovoCPF())->RowCount(), 0u);
}

// The check reads comments, NUL bytes and numbers as the server's lexer does, so text
// the server runs can never hide from it (inputs the search_statement fuzz target found).
TEST(VerificarConsultaBuscaTest, CommentsAndNumbersAreReadAsTheServerReadsThem) {
    using namespace std::string_literals;
    struct Caso {
        std::string sql;
        bool aceita;
    };
    const Caso casos[] = {
        // "--" before any control character is a comment to the server, up to the line feed.
        {"SELECT 1 --\x0b'\nINTO OUTFILE '/tmp/x' -- '", false},
        {"SELECT 1 --\x0c'\nFOR UPDATE -- '", false},
        {"SELECT 1 --\x0b comentario", true},
        // The server ends a "#" comment at a NUL byte.
        {"SELECT 1 #\0\nFOR UPDATE"s, false},
        {"SELECT '\0'"s, false},
        // A fraction or an exponent ends a number: the letters after it are a keyword.
        {"SELECT * FROM Pessoa WHERE Id = 1.5FOR UPDATE", false},
        {"SELECT 1e5INTO @v", false},
        {"SELECT .5INTO @v", false},
        {"SELECT 1.e5LOCK IN SHARE MODE", false},
        // A "." that follows no name leaves the next number a number.
        {"SELECT 1 = . 5.1DUMPFILE", false},
        // Digits followed by letters are one name, also after "name.".
        {"SELECT 1INTO FROM t", true},
        {"SELECT t.1e5INTO FROM t", true},
        {"SELECT 0x1FINTO, 1.5 AS a, 2e3 FROM t", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.sql);
        bool aceita = true;
        try {
            VerificarConsultaBusca(c.sql);
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.Message(), kMsgConsultaRecusada);
            aceita = false;
        }
        EXPECT_EQ(aceita, c.aceita);
    }
}

}  // namespace
