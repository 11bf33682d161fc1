// The generic look-ups (DBMisc_*) over TCP after login, as an operator who wants the
// secrets would call them: every attack answers a refusal or rows without secrets, the
// server keeps serving, and the look-ups the point-of-sale client makes still answer.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PrincipalTeste.h"
#include "support/TestDb.h"

namespace {

using namespace principaltest;
using velumar::test::RpcError;

// Fixture for the look-ups called as the logged-in seed operator. SetUp plants one secret and one
// plain parameter under a name of this test's own. Conferir then runs a table of calls and
// searches every answer that comes back for the secret's text, so a leak is caught apart from the
// comparison with the expected value.
class DBMiscCatalogoTest : public PrincipalTest {
protected:
    void SetUp() override {
        PrincipalTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so its outcome has
        // to be asked for here before the login uses the server.
        if (HasFatalFailure()) return;
        Logar();
        // Parameters of this test only: one secret by its name, one plain.
        Tag = velumar::test::UniqueName("DBMisc");
        // Registered before the rows exist, so an INSERT that throws still leaves its delete in
        // the list. The pattern takes both names built on Tag.
        Limpeza.push_back("DELETE FROM VRK.Parametro WHERE Nome LIKE '" + Tag + "%'");
        // Both names share the prefix, so a filter on Tag alone matches the two rows and shows
        // whether the secret one is left out.
        db->ExecSQL("INSERT INTO VRK.Parametro (Nome, Valor) VALUES ('" + Tag + "Password', '" + Segredo + "'), ('" +
                    Tag + "Aviso', 'visivel')");
    }

    // A case answers `resposta`, or refuses with `erro` when that is not empty.
    struct Caso {
        const char* metodo;
        json::array args;
        // Not compared when `erro` is set; the refusal cases put nullptr here.
        json::value resposta;
        std::string erro;
    };
    // Does not stop at a failed case: the checks are non-fatal and RpcError is caught inside the
    // loop, with method and arguments in the trace to tell the cases apart.
    void Conferir(const std::vector<Caso>& casos) {
        for (const Caso& c : casos) {
            SCOPED_TRACE(std::string(c.metodo) + json::serialize(c.args));
            try {
                const json::value r = Chamar(c.metodo, c.args);
                if (!c.erro.empty()) ADD_FAILURE() << "answered " << json::serialize(r);
                else EXPECT_EQ(r, c.resposta);
                // Asked also of an answer that should have been a refusal. It searches the
                // serialized text, so the secret is found inside a longer value too.
                EXPECT_EQ(json::serialize(r).find(Segredo), std::string::npos);
            } catch (const RpcError& e) {
                // With an empty `erro` this compares against the empty text, so a refusal where an
                // answer was due fails here and shows the server's message.
                EXPECT_EQ(e.Message, c.erro);
            }
        }
    }

    // Start of both parameter names; set in SetUp, so the tests can build it into their filters.
    std::string Tag;
    const std::string Segredo = "segredo-do-teste-7f3a";
};

// The patterns reach a secret name without spelling it: in LIKE the _ stands for any one
// character, so Pas_word matches Password, and CONCAT joins the name only when the query runs.
// Those cases expect what a missing row gives. The last two filters meet different limits: 2^20
// digits plus 11 other characters are far above 8000, while 9 + 3000 + 3 + 3000 = 6012 characters
// pass the length limit and are refused for their nesting.
TEST_F(DBMiscCatalogoTest, AttacksAnswerRefusalsOrRowsWithoutSecrets) {
    // The refusal repeats the field as the caller wrote it, backquotes and ſ included, so the
    // cases append their own spelling.
    const std::string campo = "Campo não permitido: ";
    const std::string citado = "Filtro recusado: o filtro cita um campo não permitido.";
    Conferir({
        // Secret rows of Parametro, found by a pattern or a name the words do not show.
        {"DBMisc_String", {"Valor", "Parametro", "Nome LIKE 'DataSnapWebPas_word'"}, "", ""},
        {"DBMisc_String", {"Valor", "Parametro", "Nome = CONCAT('DataSnapWebPass', 'word')"}, "", ""},
        {"DBMisc_Exists", {"Parametro", "Nome LIKE 'DataSnapWebPas_word' AND Valor LIKE '%'"}, false, ""},
        {"DBMisc_Integer",
         {"Id", "VRK.Parametro", "Nome = CONCAT('DataSnapWebPass', 'word')"},
         nullptr,
         "'' não é um valor inteiro válido"},
        {"DBMisc_String", {"Valor", "Parametro", "Nome LIKE '" + Tag + "Pas_word'"}, "", ""},
        {"DBMisc_String", {"Valor", "Parametro", "Valor = '" + Segredo + "' OR Nome = '" + Tag + "Aviso'"}, "visivel", ""},
        {"DBMisc_Exists", {"Parametro", "Valor = '" + Segredo + "'"}, false, ""},
        {"DBMisc_Exists",
         {"Seccionamento", "Codigo = '0001' AND 1 IN (SELECT 1 FROM Parametro WHERE Valor = '" + Segredo + "')"},
         false,
         ""},
        // Secret columns, however they are written.
        {"DBMisc_String", {"ſenha", "Usuarios", "Login = 'admin'"}, nullptr, campo + "ſenha"},
        {"DBMisc_String", {"SenhaSHA512", "Usuarios", "Login = 'admin'"}, nullptr, campo + "SenhaSHA512"},
        {"DBMisc_String", {"`SENHA`", "VRK.Usuarios", "Login = 'admin'"}, nullptr, campo + "`SENHA`"},
        {"DBMisc_String", {"token", "KaPassagem.Gateway", ""}, nullptr, campo + "token"},
        {"DBMisc_Exists", {"Usuarios", "Login = 'admin' AND ſenha LIKE 'M%'"}, nullptr, citado},
        {"DBMisc_Exists", {"Usuarios", "Login = 'admin' AND `SENHA` LIKE 'M%'"}, nullptr, citado},
        {"DBMisc_Exists", {"Usuarios", "Login = 'admin' AND LEFT(Usuarios.SenhaSHA512, 1) = 'a'"}, nullptr, citado},
        {"DBMisc_Exists",
         {"Seccionamento", "Id IN (SELECT Seccionamento_Id FROM Usuarios WHERE SenhaSHA512 LIKE 'a%')"},
         nullptr,
         citado},
        {"DBMisc_String",
         {"Nome", "Usuarios", "IdUser IN (SELECT Usuario_Id FROM AlteracaoSenha WHERE Senha <> '')"},
         nullptr,
         citado},
        // Tables outside the application's schemas, named or reached by a sub-select.
        {"DBMisc_String",
         {"INFO", "information_schema.PROCESSLIST", ""},
         nullptr,
         "Tabela não permitida: information_schema.PROCESSLIST"},
        {"DBMisc_Exists",
         {"INFORMATION_SCHEMA.PROCESSLIST", "INFO LIKE '%Senha%'"},
         nullptr,
         "Tabela não permitida: INFORMATION_SCHEMA.PROCESSLIST"},
        {"DBMisc_String",
         {"Nome", "Seccionamento", "Id IN (SELECT ID FROM information_schema.PROCESSLIST)"},
         nullptr,
         "Filtro recusado: tabela não permitida na sub-seleção: information_schema.PROCESSLIST"},
        {"DBMisc_String", {"User", "mysql.user", ""}, nullptr, "Tabela não permitida: mysql.user"},
        {"DBMisc_String", {"SQL_TEXT", "performance_schema.events_statements_history", ""}, nullptr,
         "Tabela não permitida: performance_schema.events_statements_history"},
        {"DBMisc_String", {"Nome", "sys.processlist", ""}, nullptr, "Tabela não permitida: sys.processlist"},
        // Lengths before anything else.
        {"DBMisc_String",
         {"Nome", "Seccionamento", "Codigo = '" + std::string(1 << 20, '9') + "'"},
         nullptr,
         "Filtro recusado: o filtro passa de 8000 caracteres."},
        {"DBMisc_String",
         {"Nome", "Seccionamento", "Codigo = " + std::string(3000, '(') + "'1'" + std::string(3000, ')')},
         nullptr,
         "Filtro recusado: expressão aninhada demais"},
    });
    // The server lives and the session still answers.
    EXPECT_EQ(Chamar("DBMisc_String", {"Nome", "Seccionamento", "Codigo = '0001'"}), "Agência Central");
}

// Counterpart of the attacks: table names in lower case, with a schema or in backquotes must keep
// working. The LIKE on Tag matches both planted rows, yet the answer must be the plain one, so the
// secret row has to be left out of the search itself.
TEST_F(DBMiscCatalogoTest, TheClientsLookUpsStillAnswer) {
    Conferir({
        {"DBMisc_String", {"Valor", "Parametro", "Nome = '" + Tag + "Aviso'"}, "visivel", ""},
        {"DBMisc_String", {"Valor", "parametro", "Parametro.Nome LIKE '" + Tag + "%'"}, "visivel", ""},
        {"DBMisc_Integer", {"IdUser", "VRK.Usuarios", "Login = 'admin'"}, kUsuarioAdmin, ""},
        {"DBMisc_String", {"login", "Usuarios", "IdUser = 3002"}, "admin", ""},
        {"DBMisc_Exists",
         {"Seccionamento", "Codigo = '0001' AND Id IN (SELECT Seccionamento_Id FROM VRK.Usuarios WHERE Login = 'admin')"},
         true,
         ""},
        {"DBMisc_Exists", {"`VRK`.`Seccionamento`", "Nome LIKE 'Agência%'"}, true, ""},
        {"DBMisc_Exists", {"Historico.Historico", "Entidade = 'nenhuma-entidade-assim'"}, false, ""},
        {"DBMisc_String", {"Nome", "Seccionamento", "Codigo = 'ZZZZ'"}, "", ""},
    });
}

}  // namespace
