// Terminal registration in its four generations and the sealed authorisation that the
// login checks for terminals of restricted agencies, end to end over TCP.
#include <string>
#include <vector>

#include "LoginTeste.h"
#include "platform/core/DateTime.h"

namespace logintest {
namespace {

// Walks one row through the four generations in order, each step starting from the state the step
// before left. The first calls come from a client that has not logged in, the later changes from
// an administrator's session.
TEST_F(LoginTest, RegistrationGenerationsFindUpdateOrInsertTheRow) {
    const Agencia a = NovaAgencia();
    RpcClient& c = NovoCliente();
    const std::string nome = Unico("PC");
    // Shared tail of two queries: the state below and the sub-select that finds the terminal's id
    // for the version history.
    const std::string onde = " FROM VRK.SeccionamentoPdv WHERE Seccionamento_Id = " + std::to_string(a.Id) +
                             " AND Terminal = " + Q(nome);
    // The state reads as rows/serial/point of sale/version, so "1/-/-1/-" is one row with the
    // other three still NULL. IFNULL is needed because CONCAT gives NULL when one of its arguments
    // is NULL. The leading count exposes a duplicate row, which MAX alone would hide.
    auto estado = [&] { return Texto("SELECT CONCAT(COUNT(*), '/', MAX(IFNULL(NumeroHD, '-')), '/', MAX(IFNULL(Pdv, -1)), '/', "
                                     "MAX(IFNULL(Versao, '-')))" + onde); };

    // The first call inserts the row and the second finds it; both answer true, so only the state
    // tells them apart from a double insert.
    EXPECT_EQ(c.Call("TSMPrincipal", "RegistrarTerminal", {a.Id, nome.c_str()}).Result, json::value(true));
    EXPECT_EQ(estado(), "1/-/-1/-");
    EXPECT_EQ(c.Call("TSMPrincipal", "RegistrarTerminal", {a.Id, nome.c_str()}).Result, json::value(true));
    EXPECT_EQ(estado(), "1/-/-1/-") << "a known terminal is left as it is";
    // Changing a registered terminal is the back office's (an administrator's session).
    RpcClient& adm = ClienteLogado(a, true);
    // The second generation adds the point-of-sale number: -1 becomes 3, while serial and version
    // stay NULL.
    EXPECT_EQ(adm.Call("TSMPrincipal", "RegistrarTerminal_v2", {a.Id, nome.c_str(), 3}).Result, json::value(true));
    EXPECT_EQ(estado(), "1/-/3/-");
    // Found by name when the disk serial is new (a replaced disk): the row takes it.
    EXPECT_EQ(adm.Call("TSMPrincipal", "RegistrarTerminal_v3", {a.Id, nome.c_str(), "HD-A", 5}).Result, json::value(true));
    EXPECT_EQ(estado(), "1/HD-A/5/-");
    // The fourth generation takes the version before the point-of-sale number, and here changes
    // serial, version and number in one call on the same row.
    EXPECT_EQ(adm.Call("TSMPrincipal", "RegistrarTerminal_v4", {a.Id, nome.c_str(), "HD-B", "3.1.0.0", 6}).Result,
              json::value(true));
    EXPECT_EQ(estado(), "1/HD-B/6/3.1.0.0");
    // The agency still has a single row, so 1 here means the updates stamped it with their time.
    EXPECT_EQ(Inteiro("SELECT COUNT(*) FROM VRK.SeccionamentoPdv WHERE DataHoraAtualizacao IS NOT NULL AND Seccionamento_Id = " +
                      std::to_string(a.Id)),
              1);

    // One history row per terminal and version seen.
    adm.Call("TSMPrincipal", "RegistrarTerminal_v4", {a.Id, nome.c_str(), "HD-B", "3.1.0.0", 6});
    adm.Call("TSMPrincipal", "RegistrarTerminal_v4", {a.Id, nome.c_str(), "HD-B", "3.2.0.0", 6});
    // The versions are sorted inside GROUP_CONCAT so that the expected text does not depend on the
    // order the rows are read in.
    EXPECT_EQ(Texto("SELECT GROUP_CONCAT(Versao ORDER BY Versao) FROM VRK.VersaoTerminalHistorico WHERE Sistema_Id = 2 AND "
                    "SeccionamentoPdv_Id = (SELECT Id" + onde + ")"),
              "3.1.0.0,3.2.0.0");

    // A second computer of the same agency gets a row of its own.
    const std::string outro = Unico("PC");
    // This goes through `c`, which never logged in: a name the agency does not know yet needs no
    // administrator.
    c.Call("TSMPrincipal", "RegistrarTerminal_v4", {a.Id, outro.c_str(), "HD-C", "3.1.0.0", 7});
    EXPECT_EQ(Inteiro("SELECT COUNT(*) FROM VRK.SeccionamentoPdv WHERE Seccionamento_Id = " + std::to_string(a.Id)), 2);
}

// A new terminal registers before login, but a registered one is changed only by its own
// session (point-of-sale number, version) or an administrator (a new disk serial too):
// before login, or from another terminal's session, nothing of the row changes.
TEST_F(LoginTest, RegisteredTerminalChangesOnlyFromItsOwnSessionOrAnAdministrator) {
    const Agencia a = NovaAgencia();
    const std::string nome = Unico("PC");
    // Registered from a client of its own, before any login; the state asserted below is what this
    // leaves.
    const int32_t id = RegistrarTerminal(NovoCliente(), a, nome, "HD-1");
    ASSERT_GT(id, 0);
    const std::string sid = std::to_string(id);
    // Five parts: serial, point of sale, version, number of status rows and number of
    // version-history rows. The two counts catch a refused call that leaves the terminal's row
    // alone but still writes a status or a history row.
    auto estado = [&] {
        return Texto("SELECT CONCAT(IFNULL(NumeroHD, '-'), '/', IFNULL(Pdv, -1), '/', IFNULL(Versao, '-'), '/', "
                     "(SELECT COUNT(*) FROM VRK.SeccionamentoPdvSituacao WHERE SeccionamentoPdv_Id = P.Id), '/', "
                     "(SELECT COUNT(*) FROM VRK.VersaoTerminalHistorico WHERE SeccionamentoPdv_Id = P.Id)) "
                     "FROM VRK.SeccionamentoPdv P WHERE Id = " + sid);
    };
    const std::string inicial = estado();
    // An ASSERT, because each later expectation is built on this state: no status row yet and one
    // version seen.
    ASSERT_EQ(inicial, "HD-1/4/3.0.0.1/0/1");
    const std::string trocaAntesLogin =
        "Registro de terminal: o terminal já está cadastrado com outro número de série; a troca do número de série "
        "exige o login de um administrador.";
    const std::string soProprio =
        "Registro de terminal: somente o próprio terminal ou um administrador altera um terminal cadastrado.";
    const std::string soAdministrador =
        "Registro de terminal: a troca do número de série de um terminal cadastrado exige um administrador.";
    // A case either returns `resultado` or is refused with `erro`. The generations differ in this:
    // for a new serial before login the third answers false, while the fourth raises a text.
    struct Caso {
        std::string quem;  // "antes", "outro" (an operator at another terminal), "proprio", "adm"
        std::string metodo;
        json::array args;
        json::value resultado;  // null: refused with `erro`
        std::string erro;
        std::string depois;  // the row's state afterwards ("" = unchanged)
    };
    const std::vector<Caso> casos{
        {"antes", "RegistrarTerminal_v2", {a.Id, nome.c_str(), 9}, true, "", ""},
        {"antes", "RegistrarTerminal_v3", {a.Id, nome.c_str(), "HD-1", 9}, true, "", ""},
        {"antes", "RegistrarTerminal_v3", {a.Id, nome.c_str(), "HD-X", 9}, false, "", ""},
        {"antes", "RegistrarTerminal_v4", {a.Id, nome.c_str(), "HD-1", "9.9.9.9", 9}, true, "", ""},
        {"antes", "RegistrarTerminal_v4", {a.Id, nome.c_str(), "HD-X", "9.9.9.9", 9}, nullptr, trocaAntesLogin, ""},
        {"outro", "RegistrarTerminal_v2", {a.Id, nome.c_str(), 9}, false, "", ""},
        {"outro", "RegistrarTerminal_v3", {a.Id, nome.c_str(), "HD-1", 9}, false, "", ""},
        {"outro", "RegistrarTerminal_v4", {a.Id, nome.c_str(), "HD-1", "9.9.9.9", 9}, nullptr, soProprio, ""},
        {"proprio", "RegistrarTerminal_v4", {a.Id, nome.c_str(), "HD-X", "9.9.9.9", 9}, nullptr, soAdministrador, ""},
        {"proprio", "RegistrarTerminal_v3", {a.Id, nome.c_str(), "HD-X", 9}, false, "", ""},
        {"proprio", "RegistrarTerminal_v4", {a.Id, nome.c_str(), "HD-1", "3.1.0.0", 8}, true, "",
         "HD-1/8/3.1.0.0/0/2"},
        {"adm", "RegistrarTerminal_v4", {a.Id, nome.c_str(), "HD-2", "3.1.0.0", 8}, true, "",
         "HD-2/8/3.1.0.0/1/2"},
    };
    // Carries the last accepted state forward, so a case with an empty `depois` is compared with
    // what the earlier cases left, not with the initial row.
    std::string esperado = inicial;
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.quem + " " + k.metodo + " " + json::serialize(k.args));
        // Each case gets a fresh client. The administrator's case has to stay last, because the
        // check after the loop compares the status row with UltimoUsuarioLogado.
        RpcClient& c = k.quem == "antes"     ? NovoCliente("10.66.6.6")
                       : k.quem == "outro"   ? ClienteLogado(a, false)
                       : k.quem == "proprio" ? ClienteLogado(a, false, id)
                                             : ClienteLogado(a, true);
        try {
            const json::value r = c.Call("TSMPrincipal", k.metodo, k.args).Result;
            // Fails when a call that should raise a text returns instead. The opposite slip is
            // caught below, where a message is compared with an empty `erro`.
            EXPECT_TRUE(k.erro.empty()) << "aceito";
            EXPECT_EQ(r, k.resultado);
        } catch (const RpcError& e) {
            EXPECT_EQ(e.Message, k.erro);
        }
        if (!k.depois.empty()) esperado = k.depois;
        // Checked after refusals as well as successes: a refusal must not leave part of the change
        // behind.
        EXPECT_EQ(estado(), esperado);
    }
    // The administrator's new serial withdrew the authorisation in its own name.
    EXPECT_EQ(Texto("SELECT CONCAT(Situacao, '/', Usuario_Id) FROM VRK.SeccionamentoPdvSituacao "
                    "WHERE SeccionamentoPdv_Id = " + sid),
              "Pendente/" + std::to_string(UltimoUsuarioLogado));
    // None of the calls answered by inserting a second row under the same name.
    EXPECT_EQ(Inteiro("SELECT COUNT(*) FROM VRK.SeccionamentoPdv WHERE Seccionamento_Id = " + std::to_string(a.Id)), 1);
}

// Each case leaves out one of agency, name and serial and fills the others, so the text tells
// which one was missed.
TEST_F(LoginTest, FourthRegistrationRefusesEmptyInputWithItsTexts) {
    RpcClient& c = NovoCliente();
    struct Caso {
        json::array args;
        std::string msg;
    };
    // The comparison is exact: the agency's text ends with the 0 it was given, and the other two
    // end with a space that belongs to the text.
    const std::vector<Caso> casos{
        {{0, "PC", "HD", "1.0", 1}, "Registro de terminal: Seccionamento não informado 0"},
        {{5, "", "HD", "1.0", 1}, "Registro de terminal: Terminal não informado "},
        {{5, "PC", "", "1.0", 1}, "Registro de terminal: Número série HD não informado "},
    };
    for (const Caso& k : casos) {
        try {
            c.Call("TSMPrincipal", "RegistrarTerminal_v4", k.args);
            // ADD_FAILURE, unlike FAIL, lets the loop go on to the remaining cases.
            ADD_FAILURE() << "sem exceção: " << k.msg;
        } catch (const RpcError& e) {
            EXPECT_EQ(e.Message, k.msg);
        }
    }
}

// Fixes the text that the seal is computed from: terminal, status, user and time joined by "|".
// Every part has a fixed width in the date, so 45 milliseconds become "045", after a colon and not
// a point. A change here would invalidate seals already stored.
TEST(ChaveSistemaTerminal, JoinedTextHasTheFixedDateLayout) {
    EXPECT_EQ(TSMPrincipal::TextoChaveSistema(12, "Ativo", 7, platform::EncodeDateTime(2024, 3, 5, 8, 9, 10, 45)),
              "12|Ativo|7|2024-03-05 08:09:10:045");
    EXPECT_EQ(TSMPrincipal::TextoChaveSistema(3, "Ativo", 1, platform::EncodeDateTime(2024, 12, 31, 23, 59, 59, 999)),
              "3|Ativo|1|2024-12-31 23:59:59:999");
}

// For a restricted agency the login looks at the terminal's latest status. A status other than
// "Ativo" gives an answer with Ok false, while a seal that does not match its row raises an error.
TEST_F(LoginTest, RestrictedAgencyTerminalNeedsAnActiveCorrectlySealedStatus) {
    const Agencia a = NovaAgencia();
    Restringir(a);
    const Usuario u = NovoUsuario(a);
    const std::string constante = TSMPrincipal::ConstanteChaveSistema();
    ASSERT_EQ(constante.size(), 33u);
    const std::string naoHabilitado = "Atenção: Terminal não habilitado para acesso ao sistema.";
    const std::string chaveInvalida = "Erro ao validar autorização do terminal: Chave inválida!";

    // `linhas` are sealed correctly when inserted; `depois` then edits the row without renewing
    // the seal.
    struct Caso {
        std::string nome;
        std::vector<std::string> linhas;  // "situacao@yyyy-mm-dd hh:mm:ss.zzz"; sealed with the constant
        std::string depois;               // hand edit after sealing ("" for none)
        std::string resultado;            // "ok", "nao habilitado" or the exception text
    };
    // The lower-case "ativo" carries a valid seal and is still refused, so the status is compared
    // exactly. In the case with two rows the later day's "Bloqueado" wins over "Ativo". The hand
    // edits change one sealed part each; for the time, one millisecond (.045 to .046) is enough to
    // break the seal.
    const std::vector<Caso> casos{
        {"ativo e selado", {"Ativo@2024-03-05 08:09:10.045"}, "", "ok"},
        {"sem situação", {}, "", "nao habilitado"},
        {"ativo em minúsculas", {"ativo@2024-03-05 08:09:10.045"}, "", "nao habilitado"},
        {"o mais recente manda", {"Ativo@2024-03-05 08:09:10.045", "Bloqueado@2024-03-06 09:00:00.000"}, "",
         "nao habilitado"},
        {"situação trocada à mão", {"Bloqueado@2024-03-05 08:09:10.045"}, "SET Situacao = 'Ativo'", chaveInvalida},
        {"hora trocada à mão", {"Ativo@2024-03-05 08:09:10.045"}, "SET DataHoraRegistro = '2024-03-05 08:09:10.046'",
         chaveInvalida},
    };
    RpcClient& c = NovoCliente();
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        const std::string nome = Unico("PC");
        // A new name for each case gives a new terminal, so status rows of one case cannot decide
        // the next.
        const int32_t terminal = RegistrarTerminal(c, a, nome, "HD-R");
        for (const std::string& l : k.linhas) {
            // "Ativo@2024-03-05 08:09:10.045" splits at the "@" into the status "Ativo" and the
            // time after it.
            const size_t arroba = l.find('@');
            InserirSituacao(terminal, u.Id, l.substr(0, arroba), l.substr(arroba + 1), constante);
        }
        // The UPDATE reaches every status row of the terminal; the cases that use it have just
        // one.
        if (!k.depois.empty())
            db->ExecSQL("UPDATE VRK.SeccionamentoPdvSituacao " + k.depois +
                        " WHERE SeccionamentoPdv_Id = " + std::to_string(terminal));
        try {
            const RespostaLogin r = Logar(c, u.Login, u.Senha, nome, "HD-R");
            if (k.resultado == "ok") {
                EXPECT_TRUE(r.Ok) << r.Msg;
            } else {
                EXPECT_FALSE(r.Ok);
                // rfind from position 0 tests that the text begins with the expected sentence; the
                // rest varies, as it includes the terminal's name.
                EXPECT_EQ(r.Msg.rfind(naoHabilitado, 0), 0u) << r.Msg;
                EXPECT_NE(r.Msg.find(nome), std::string::npos) << r.Msg;
            }
        } catch (const RpcError& e) {
            // This also fails the "ok" and "nao habilitado" cases if they raise, since no error
            // text equals those words.
            EXPECT_EQ(e.Message, k.resultado);
        }
    }
}

TEST_F(LoginTest, SealConstantIsASettingOfTheInstance) {
    const Agencia a = NovaAgencia();
    Restringir(a);
    const Usuario u = NovoUsuario(a);
    // Read before the setting is written, so it holds the constant that was in force until then.
    const std::string padrao = TSMPrincipal::ConstanteChaveSistema();
    const std::string propria = "OutraConstanteDeTeste0123456789AB";
    ConfigLocal().Ini().WriteString("ConfigPadrao", "ChaveSistemaTerminal", propria);
    // The destructor removes the key however the test ends, an exception included; otherwise later
    // tests in this process would seal and check with this constant.
    struct Restaurar {
        ~Restaurar() { ConfigLocal().Ini().DeleteKey("ConfigPadrao", "ChaveSistemaTerminal"); }
    } restaurar;

    RpcClient& c = NovoCliente();
    const std::string novo = Unico("PC");
    // Sealed with the new constant. The login below succeeds without the test restarting the
    // server, so the setting takes effect while it runs.
    InserirSituacao(RegistrarTerminal(c, a, novo, "HD"), u.Id, "Ativo", "2024-05-01 10:00:00.000", propria);
    EXPECT_TRUE(Logar(c, u.Login, u.Senha, novo, "HD").Ok);

    const std::string antigo = Unico("PC");
    // The same status and time on another terminal, sealed with the earlier constant: only the
    // constant differs from the login that passed.
    InserirSituacao(RegistrarTerminal(c, a, antigo, "HD"), u.Id, "Ativo", "2024-05-01 10:00:00.000", padrao);
    try {
        Logar(c, u.Login, u.Senha, antigo, "HD");
        ADD_FAILURE() << "o selo da constante antiga foi aceito";
    } catch (const RpcError& e) {
        EXPECT_EQ(e.Message, "Erro ao validar autorização do terminal: Chave inválida!");
    }
}

}  // namespace
}  // namespace logintest
