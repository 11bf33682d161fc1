// The search module end to end: DSPBusca answers one SELECT and refuses every other kind
// of statement (before the database sees it), caps the rows and the time of a search,
// writes nothing; ConsultarHistoricoPessoa answers the newest change of a person.
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "PessoaTeste.h"
#include "host/uConfigLocal.h"
#include "persons/uSMBusca.h"

namespace {

using namespace pessoatest;

class BuscaTest : public PessoaTest {
protected:
    void TearDown() override {
        ConfigLocal().Ini().DeleteKey("ConfigPadrao", "BuscaLimiteLinhas");
        ConfigLocal().Ini().DeleteKey("ConfigPadrao", "BuscaTempoMaximo");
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
    EXPECT_EQ(ErroBusca("SELECT SLEEP(30) FROM Pessoa WHERE Id IN (61001, 61002)"),
              "A consulta excedeu o tempo máximo de 1 segundos.");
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
