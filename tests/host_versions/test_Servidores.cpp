// Server assignment (free, full and concurrent), the databases' health in JSON, the
// server status, the workstation command queue with its seal and the company logo
// fetched from a fake web-platform gateway on 127.0.0.1, over TCP (and REST for the
// health report), against the private database.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <latch>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "VersoesTeste.h"
#include "base/KaScrambler.h"
#include "base/MD5.h"
#include "support/HostTestServer.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "support/FakeHttpServer.h"

namespace {

namespace json = boost::json;
using velumar::test::Cliente;
using velumar::test::FakeHttpServer;
using velumar::test::FakeResponse;
using velumar::test::RpcError;
using velumar::test::RpcReply;

// Shared ground for the tests below, which call the service through Pdv and then check the answer
// against the rows in the database. Tests about assignments call DoisServidores first, because A
// and B are empty until then and Linhas would count rows of no server. The names carry Sufixo, so
// counting and cleaning by IPServidor touch only rows under these two names.
class ServidoresTest : public velumar::test::VersoesTest {
protected:
    // Two servers of this test process, each taking assignments while it has at most
    // `limite` rows.
    void DoisServidores(int limite) {
        A = "srv-a-" + Sufixo;
        B = "srv-b-" + Sufixo;
        Ini.Gravar("ServidoresDataSnap", A + ", " + B);
        // The limit is compared as "at most", so a server ends up with limite + 1 rows: with 1 it
        // takes a second row and refuses a third, with 0 it takes exactly one.
        Ini.Gravar("LimiteConexoesServidor", std::to_string(limite));
        // Registered before the test writes any row, so an assertion that ends the test early
        // cannot skip it.
        Limpeza.push_back("DELETE FROM VRK.ServidorConexao WHERE IPServidor IN ('" + A + "', '" + B + "')");
    }
    // Counts rows of whatever age, expired ones included, which is how the expiry test can tell
    // that old rows were really deleted and not just ignored.
    int Linhas(const std::string& ip) {
        return Contar("SELECT COUNT(*) FROM VRK.ServidorConexao WHERE IPServidor = '" + ip + "'");
    }
    std::string A, B;
};

TEST_F(ServidoresTest, AssignmentTakesTheFirstServerWithRoomAndKeepsAKnownAssignment) {
    DoisServidores(1);
    // A is full (two rows, more than the limit of one).
    db->ExecSQL("INSERT INTO VRK.ServidorConexao (IPServidor, IPCliente) VALUES ('" + A + "', 'x'), ('" + A + "', 'y')");

    // An id of 0 says the client has no assignment yet. The result is the new row's id and the
    // first output is the chosen server: A holds 2 rows, 2 > 1, so B is answered.
    RpcReply r = Pdv->Principal("VerificarConexaoDataSnap", {0, "192.168.0.10"});
    const int64_t id = r.Result.as_int64();
    EXPECT_GT(id, 0);
    EXPECT_EQ(r.Out.at(0), json::value(B.c_str()));
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM VRK.ServidorConexao WHERE Id = " + std::to_string(id) +
                     " AND IPServidor = '" + B + "' AND IPCliente = '192.168.0.10'"),
              1);

    // The id of an earlier assignment keeps its server and adds nothing.
    r = Pdv->Principal("VerificarConexaoDataSnap", {id, "192.168.0.99"});
    // The client address differs from the one stored with this id, so the answer shows that a
    // known id is enough to keep the server.
    EXPECT_EQ(r.Result, json::value(id));
    EXPECT_EQ(r.Out.at(0), json::value(B.c_str()));
    EXPECT_EQ(Linhas(B), 1);

    // B takes one more (one row is at most the limit), then every server is full: 0 and
    // no server, nothing written.
    r = Pdv->Principal("VerificarConexaoDataSnap", {0, "192.168.0.11"});
    EXPECT_GT(r.Result.as_int64(), id);
    EXPECT_EQ(r.Out.at(0), json::value(B.c_str()));
    r = Pdv->Principal("VerificarConexaoDataSnap", {0, "192.168.0.12"});
    // The refusal is an ordinary answer, not an error: id 0, the same value a client without an
    // assignment sends, and an empty server name.
    EXPECT_EQ(r.Result, json::value(0));
    EXPECT_EQ(r.Out.at(0), "");
    // A still has the two rows inserted by hand and B has the two granted by the calls above, so
    // neither the repeated id nor the refused request left a row.
    EXPECT_EQ(Linhas(A), 2);
    EXPECT_EQ(Linhas(B), 2);
}

TEST_F(ServidoresTest, ConcurrentAssignmentsNeverPushAServerPastItsLimit) {
    DoisServidores(0);  // each server takes exactly one assignment
    constexpr int kClientes = 8;
    std::vector<std::unique_ptr<Cliente>> clientes;
    // The clients are built before any thread starts, so that building them does not spread out
    // the calls that are meant to collide.
    for (int i = 0; i < kClientes; ++i) clientes.push_back(std::make_unique<Cliente>(*Servidor));
    // Sized in advance because each thread writes only its own index. That needs no lock, and the
    // joins make the values visible to the checks that follow.
    std::vector<json::value> ids(kClientes);
    std::vector<std::string> ips(kClientes);
    // The count must equal the number of threads: each one blocks until the last has arrived, and
    // with fewer threads than the count none would get past it.
    std::latch largada(kClientes);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop goes on changing i. The rest is captured by
    // reference and outlives the threads, which are joined in this scope.
    for (int i = 0; i < kClientes; ++i)
        threads.emplace_back([&, i] {
            largada.arrive_and_wait();
            // Every client reports a different address, since a repeated one would be answered
            // with the assignment it already has and would not compete for room.
            RpcReply r = clientes[i]->Principal("VerificarConexaoDataSnap", {0, json::string("10.0.0." + std::to_string(i))});
            ids[i] = r.Result;
            ips[i] = std::string(r.Out.at(0).as_string());
        });
    for (auto& t : threads) t.join();

    int atendidos = 0, recusados = 0;
    for (int i = 0; i < kClientes; ++i) {
        if (ids[i] == json::value(0)) {
            ++recusados;
            EXPECT_EQ(ips[i], "");
        } else {
            ++atendidos;
            // Which clients win depends on timing, so only the totals are fixed: two servers with
            // one place each serve 2 of the 8 and refuse 6.
            EXPECT_TRUE(ips[i] == A || ips[i] == B) << ips[i];
        }
    }
    EXPECT_EQ(atendidos, 2);
    EXPECT_EQ(recusados, kClientes - 2);
    EXPECT_EQ(Linhas(A), 1);
    EXPECT_EQ(Linhas(B), 1);
}

// Before login the caller is only its address: one address holds a bounded number of
// live assignments (one per client address it reports), and an assignment nobody asked
// for within the validity no longer counts and is removed.
TEST_F(ServidoresTest, OneAddressHoldsBoundedAssignmentsThatExpire) {
    // A limit of 100 keeps room on the server out of play, so only the bound per address can stop
    // the rows from growing.
    DoisServidores(100);
    Ini.Gravar("AtribuicoesServidorPorEndereco", "3");
    // Asks for an assignment and returns its id. It also checks that A answered, so a request that
    // spilled over to B fails right here.
    auto pedir = [&](int64_t id, const std::string& ipCliente) {
        RpcReply r = Pdv->Principal("VerificarConexaoDataSnap", {id, json::string(ipCliente)});
        EXPECT_EQ(r.Out.at(0), json::value(A.c_str()));
        return r.Result.as_int64();
    };
    std::vector<int64_t> ids;
    // The first three requests create rows, ids[0] to ids[2]. Requests 3 to 9 are past the bound
    // of 3 and get ids[2] back without a new row.
    for (int i = 0; i < 10; ++i) ids.push_back(pedir(0, "192.168.1." + std::to_string(i)));
    EXPECT_EQ(Linhas(A), 3) << "a bound per address, whatever the client says it is";
    EXPECT_EQ(Linhas(B), 0);
    for (int i = 3; i < 10; ++i) EXPECT_EQ(ids[i], ids[2]) << "past the bound the latest is answered again";
    // Sent with id 0, so the match is made by the reported client address. Without that match the
    // answer would be the latest assignment, ids[2].
    EXPECT_EQ(pedir(0, "192.168.1.0"), ids[0]) << "a client address keeps its own";
    // EnderecoOrigem holds the address the connection came from, not the one the client reports.
    // That is why ten different reported addresses share one bound.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM VRK.ServidorConexao WHERE IPServidor = '" + A +
                     "' AND EnderecoOrigem = '127.0.0.1'"),
              3);

    // Aged past the validity: nothing of them counts, the old id gets a new assignment and
    // the expired rows go.
    Ini.Gravar("AtribuicaoServidorValidadeMinutos", "60");
    // Moves the last use back 61 minutes, one more than the validity of 60, by the database's own
    // clock. The test needs no waiting.
    db->ExecSQL("UPDATE VRK.ServidorConexao SET DataHoraUso = NOW() - INTERVAL 61 MINUTE WHERE IPServidor = '" + A + "'");
    // Three expired rows and one new one leave a count of 1 only if the request also deletes the
    // old ones.
    const int64_t novo = pedir(ids[0], "192.168.1.0");
    EXPECT_NE(novo, ids[0]);
    EXPECT_EQ(Linhas(A), 1);
    EXPECT_EQ(pedir(novo, "192.168.1.0"), novo);

    // An expired row does not fill its server either.
    Ini.Gravar("LimiteConexoesServidor", "0");
    // With a limit of 0 a single live row fills A. The only row is expired, so the live count is 0
    // and A takes the request; if the row still counted, B would be answered and the check in
    // pedir would fail.
    db->ExecSQL("UPDATE VRK.ServidorConexao SET DataHoraUso = NOW() - INTERVAL 61 MINUTE WHERE IPServidor = '" + A + "'");
    EXPECT_GT(pedir(0, "192.168.1.50"), novo);
    EXPECT_EQ(Linhas(A), 1);
}

TEST_F(ServidoresTest, HealthReportKeepsItsKeyOrderAndNamesTheUnreachableDatabase) {
    Pdv->Logar(1);
    // Compared as text because two JSON objects are equal whatever the order of their keys, and
    // the order is part of what is tested here.
    const std::string ok =
        R"({"status":true,"details":{"read_db":{"status":true,"message":"Read database is operational."},)"
        R"("write_db":{"status":true,"message":"Write database is operational."}}})";
    EXPECT_EQ(json::serialize(Pdv->Principal("DataSNAPStatus").Result), ok);

    // The web platform over REST gets the same object.
    const velumar::test::CredenciaisWeb web = velumar::test::GarantirCredenciaisWeb(*db);
    auto rest = velumar::test::HttpGet(Servidor->PortaHTTPEscuta(), "/datasnap/rest/TSMPrincipal/DataSNAPStatus",
                                       velumar::test::BasicAuth(web.Usuario, web.Senha));
    ASSERT_EQ(rest.Status, 200) << rest.Corpo;
    // Searched for inside the body, since the REST answer may wrap the object in a result of its
    // own.
    EXPECT_NE(rest.Corpo.find(ok), std::string::npos) << rest.Corpo;

    // The read server stops answering: a new session cannot reach it.
    velumar::test::RefusingPort parado;
    // The server runs in this test process and reads the same settings, so the change reaches
    // beyond this session and the old port has to be kept to be put back.
    const int portaLeitura = ConfigLocal().GetPortaLeitura();
    ConfigLocal().SetPortaLeitura(parado.Port());
    // A separate session opened after the port change. Pdv has already used its read connection,
    // so it could still report the database as reachable.
    Cliente outro(*Servidor, "CAIXA-02");
    outro.Logar(1);
    json::value r;
    try {
        r = outro.Principal("DataSNAPStatus").Result;
    } catch (...) {
        // Puts the port back before the exception goes on, so a failed call does not leave later
        // tests with the refused port.
        ConfigLocal().SetPortaLeitura(portaLeitura);
        throw;
    }
    ConfigLocal().SetPortaLeitura(portaLeitura);
    const std::string texto = json::serialize(r);
    // rfind with position 0 matches only at the start, which makes this a prefix check. What
    // follows is the error's own text and is not fixed.
    EXPECT_EQ(texto.rfind(R"({"status":false,"details":{"read_db":{"status":false,"message":"Read database is unreachable: )", 0), 0u)
        << texto;
    EXPECT_GT(r.at("details").at("read_db").at("message").as_string().size(),
              std::string("Read database is unreachable: ").size())
        << "a mensagem do erro vem junto";
    // One failed database turns the overall status false, while the other one's entry must stay
    // exactly as in a good report.
    EXPECT_EQ(json::serialize(r.at("details").at("write_db")),
              R"({"status":true,"message":"Write database is operational."})");
}

TEST_F(ServidoresTest, ServerStatusReportsPoolsAndDatabaseSettingsWithUnsetOutputsAtZero) {
    Pdv->Logar(1);
    Pdv->Principal("DataSNAPStatus");  // opens both of the session's connections
    RpcReply r = Pdv->Principal("StatusServidor");
    ASSERT_EQ(r.Out.size(), 9u);
    // Only lower bounds, because the session just opened one connection of each kind and the test
    // does not control how many others are open.
    EXPECT_GE(r.Out.at(0).as_int64(), 1);  // QtdMaster
    EXPECT_GE(r.Out.at(1).as_int64(), 1);  // QtdSlave
    // Outputs 2, 5 and 8 are the ones left unset. They must still arrive as 0 or an empty text, so
    // that the nine positions never shift for the caller.
    EXPECT_EQ(r.Out.at(2), json::value(0));
    EXPECT_EQ(r.Out.at(3), json::value(ConfigLocal().GetSServidorGravacao().c_str()));
    EXPECT_EQ(r.Out.at(4), json::value(ConfigLocal().GetSServidorLeitura().c_str()));
    EXPECT_EQ(r.Out.at(5), "");
    EXPECT_EQ(r.Out.at(6), json::value(ConfigLocal().GetPortaGravacao()));
    EXPECT_EQ(r.Out.at(7), json::value(ConfigLocal().GetPortaLeitura()));
    EXPECT_EQ(r.Out.at(8), json::value(0));

    EXPECT_EQ(Pdv->Principal("ServidorDS").Result, json::value(velumar::test::PortaDoProcesso()));
    EXPECT_EQ(Pdv->Principal("Ativo").Result, json::value(true));
}

// The seal as the workstation agent computes it, written out independently: the first n
// bytes of the UTF-16LE form of an n-character text (only Latin-1 characters here).
std::string SeloEsperado(const std::u32string& texto) {
    // For "dir12345678", 11 characters, the text takes 22 bytes and only the first 11 are hashed:
    // d, i, r, 1, 2 and 3 with a zero byte between each two.
    std::string utf16;
    for (char32_t c : texto) {
        // Low byte first, as UTF-16LE asks. One unit per character is enough only below U+10000.
        utf16 += char(c & 0xFF);
        utf16 += char(c >> 8 & 0xFF);
    }
    return MD5DigestToHex(MD5OfBytes(std::string_view(utf16).substr(0, texto.size())));
}

TEST_F(ServidoresTest, QueuedCommandIsStoredAsHexWithItsSealAndLoggedOnlyForALoggedInOperator) {
    try {
        // The same command is tried in three states, in this order: no login, a login without the
        // permission, and a login with it.
        Pdv->Principal("KaWinCmd", {"dir"});
        ADD_FAILURE() << "sem login não se enfileira comando";
    } catch (const RpcError& e) {
        EXPECT_EQ(e.Message, "Sessão não autenticada.");
    }

    // An operator logs in through the operator login of this session.
    const std::string login = "cmd-" + Sufixo;
    db->ExecSQL("INSERT INTO VRK.Usuarios (Nome, Login, Senha, Tipo, Ativo, NaoExpirarSenha, Seccionamento_Id) "
                "VALUES ('Operador dos comandos', '" + login + "', " + db->QuoteString(CodificarSenha("senha1")) +
                ", 'U', 1, 1, 1)");
    // Read straight after the insert, because a later insert on this connection would replace the
    // value.
    const std::string operador = std::to_string(db->LastInsertId());
    Limpeza.push_back("DELETE FROM VRK.Usuarios WHERE IdUser = " + operador);
    RpcReply login2 = Pdv->Principal("VerificaLoginNew2", {json::string(login), "senha1", nullptr});
    // Stops the test here, since every later check needs the operator's session.
    ASSERT_EQ(login2.Result, json::value(true)) << login2.Out.at(0);
    // A plain operator queues nothing; the user administration permission lets it.
    try {
        Pdv->Principal("KaWinCmd", {"dir"});
        ADD_FAILURE() << "operador sem permissão enfileirou comando";
    } catch (const RpcError& e) {
        EXPECT_EQ(e.Message, "Acesso negado: operação permitida somente a administradores de usuários.");
    }
    // Granted while the operator is already logged in. The calls below succeed without a new
    // login, so the permission must be looked up after this point.
    db->ExecSQL("INSERT INTO VRK.Permissoes (IdUser, Modulo, ObjName, Bloqueio) VALUES (" + operador +
                ", 'ZUVIVO', 'actAdministrarUsuarios', 0)");
    Limpeza.push_back("DELETE FROM VRK.Permissoes WHERE IdUser = " + operador);
    // The suffix makes the command unique, and the accented letters show which encoding is used
    // for the stored hex and for the seal.
    const std::string unico = "echo " + Sufixo + " ação";
    // The same text built separately in UTF-32, so the expected seal does not lean on the
    // conversion under test. Copying Sufixo char by char is right only for ASCII.
    std::u32string unico32 = U"echo ";
    for (char c : Sufixo) unico32 += char32_t(c);
    unico32 += U" ação";
    struct Caso {
        std::string comando;
        std::u32string texto32;
        std::string hex;
    };
    std::string hexUnico;
    // Two digits per byte, high half first: ç is E7 in CP1252, giving d[14] = 'E' and d[7] = '7'.
    // The byte must be unsigned, or the shift would yield a negative index.
    for (unsigned char c : platform::Utf8ToCp1252(unico)) {
        static const char* d = "0123456789ABCDEF";
        hexUnico += d[c >> 4];
        hexUnico += d[c & 15];
    }
    EXPECT_NE(hexUnico.find("E7E3"), std::string::npos) << "ç e ã num byte cada";
    const std::vector<Caso> casos{{"dir", U"dir", "646972"}, {unico, unico32, hexUnico}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.comando);
        Limpeza.push_back("DELETE FROM VRK.KaWinCmd WHERE Comando = '" + c.hex + "'");
        // "dir" is not unique to this test, so the row is found by an id above the highest one
        // before the call. COALESCE turns the NULL of an empty table into 0.
        const int antes = Contar("SELECT COALESCE(MAX(Id), 0) FROM VRK.KaWinCmd");
        Pdv->Principal("KaWinCmd", {json::string(c.comando)});
        platform::Query q(db.get());
        q.Open("SELECT Comando, Controle, Sistema FROM VRK.KaWinCmd WHERE Id > " + std::to_string(antes) +
               " AND Comando = '" + c.hex + "'");
        ASSERT_EQ(q.RecordCount(), 1);
        // The seal is computed over the readable command followed by the number, not over the hex
        // kept in Comando.
        EXPECT_EQ(q.FieldByName("Controle").AsString(), SeloEsperado(c.texto32 + U"47120583"));
        EXPECT_EQ(q.FieldByName("Sistema").AsInteger(), 1);
    }
    const std::string log = LogDoServico();
    EXPECT_NE(log.find("KaWinCmd: comando enfileirado por usuário " + operador + " ("), std::string::npos) << log;
    EXPECT_NE(log.find("): " + unico), std::string::npos);

    // The number shared with the agent is a setting.
    Ini.Gravar("SeloKaWinCmd", "12345678");
    EXPECT_EQ(SeloKaWinCmd("dir"), SeloEsperado(U"dir12345678"));
}

TEST_F(ServidoresTest, LogoComesFromTheGatewayNamedByTheLatestActiveRow) {
    // The latest active gateway row wins: the tests that add one take turns.
    velumar::test::TravaNomeada trava("velumar_gateway_licenca");
    Pdv->Logar(1);
    FakeHttpServer gateway, antigo;
    const std::string token = "tok-" + Sufixo;
    Limpeza.push_back("DELETE FROM KaPassagem.Gateway WHERE token LIKE 'tok-" + Sufixo + "%'");
    // An older active row and the one that counts, whose address ends with a slash.
    db->ExecSQL("INSERT INTO KaPassagem.Gateway (type, category, description, active, host, token) VALUES "
                "('KaPassagem', 'license', 'antigo', 1, '" + antigo.BaseUrl() + "', '" + token + "-velho'), "
                "('KaPassagem', 'license', 'atual', 1, '" + gateway.BaseUrl() + "/', '" + token + "')");

    struct Caso {
        const char* nome;
        FakeResponse resposta;
        std::string esperado;
    };
    // Both a list and a single object are accepted, and blanks and line ends around the value are
    // cut. Any other answer gives an empty logo instead of an error, even a status 500 whose body
    // holds a usable value.
    const std::vector<Caso> casos{
        {"lista", FakeResponse::Json(R"([{"name":"logo","value":"  data:image/png;base64,QUJD \r\n"}])"),
         "data:image/png;base64,QUJD"},
        {"objeto", FakeResponse::Json(R"({"value":" https://cdn.exemplo/logo.png "})"), "https://cdn.exemplo/logo.png"},
        {"sem value", FakeResponse::Json(R"({"name":"logo"})"), ""},
        {"lista vazia", FakeResponse::Json("[]"), ""},
        {"não é JSON", FakeResponse::Text("<html>erro</html>"), ""},
        {"erro HTTP", FakeResponse::Json(R"({"value":"não vale"})", 500), ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        gateway.On("GET", "/v1/parameter", c.resposta);
        // Cleared for each case, so the count of 1 shows that the logo is asked for again every
        // time and that a bad answer is not retried.
        gateway.ClearRequests();
        EXPECT_EQ(Pdv->Principal("RetornarLogoEmpresa").Result, json::value(c.esperado.c_str()));
        ASSERT_EQ(gateway.RequestCount(), 1u);
        const velumar::test::FakeRequest req = gateway.LastRequest();
        // The stored address ends with a slash, and the path must still not begin with two.
        EXPECT_EQ(req.Path, "/v1/parameter");
        EXPECT_EQ(req.QueryParam("name"), "logo");
        EXPECT_EQ(req.Header("hash"), token);
        EXPECT_EQ(req.Header("Accept"), "application/json");
        EXPECT_EQ(req.Header("Content-Type"), "application/json; charset=utf-8");
        EXPECT_FALSE(req.HasHeader("User-Agent"));
    }
    EXPECT_EQ(antigo.RequestCount(), 0u);
    EXPECT_NE(LogDoServico().find("RetornarLogoEmpresa: "), std::string::npos);
    EXPECT_EQ(LogDoServico().find(token), std::string::npos) << "o token não vai para o log";

    // Without a token nothing is asked.
    db->ExecSQL("UPDATE KaPassagem.Gateway SET token = '' WHERE token = '" + token + "'");
    // The token has just been blanked, so the cleanup by token no longer finds this row. This one
    // finds it by its address.
    Limpeza.push_back("DELETE FROM KaPassagem.Gateway WHERE host = '" + gateway.BaseUrl() + "/'");
    gateway.ClearRequests();
    EXPECT_EQ(Pdv->Principal("RetornarLogoEmpresa").Result, "");
    EXPECT_EQ(gateway.RequestCount(), 0u);
}

TEST_F(ServidoresTest, LogoTokenNeverLeavesTheGatewayHost) {
    // The latest active gateway row wins: the tests that add one take turns.
    velumar::test::TravaNomeada trava("velumar_gateway_licenca");
    Pdv->Logar(1);
    FakeHttpServer gateway, outro;
    const std::string token = "tok-" + Sufixo + "-redir";
    Limpeza.push_back("DELETE FROM KaPassagem.Gateway WHERE token = '" + token + "'");
    db->ExecSQL("INSERT INTO KaPassagem.Gateway (type, category, description, active, host, token) VALUES "
                "('KaPassagem', 'license', 'redirecionado', 1, '" + gateway.BaseUrl() + "', '" + token + "')");
    const std::string logo = R"({"value":"data:image/png;base64,TE9HTw=="})";
    gateway.On("GET", "/v2/parameter", FakeResponse::Json(logo));
    // The other server would hand out a valid logo, so following the redirect would show up as a
    // non-empty result and not only in the request count.
    outro.On("GET", "/v1/parameter", FakeResponse::Json(logo));

    struct Caso {
        const char* nome;
        std::string destino;
        std::string esperado;
    };
    // The second destination has no host and so resolves to the gateway itself, where
    // /v2/parameter answers. It shows that redirects as such are still followed.
    const std::vector<Caso> casos{
        {"outro host", outro.Url("/v1/parameter?name=logo"), ""},
        {"mesmo host", "/v2/parameter?name=logo", "data:image/png;base64,TE9HTw=="},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        gateway.On("GET", "/v1/parameter", FakeResponse::Redirect(c.destino, 302));
        gateway.ClearRequests();
        EXPECT_EQ(Pdv->Principal("RetornarLogoEmpresa").Result, json::value(c.esperado.c_str()));
        // With the redirect inside the same host the gateway sees two requests, and the second
        // must carry the token as well.
        for (const velumar::test::FakeRequest& r : gateway.Requests()) EXPECT_EQ(r.Header("hash"), token);
    }
    EXPECT_EQ(outro.RequestCount(), 0u) << "o token não sai do gateway";
    EXPECT_NE(LogDoServico().find("redirecionamento para " + outro.BaseUrl() + " recusado"), std::string::npos);
    EXPECT_EQ(LogDoServico().find(token), std::string::npos);
}

}  // namespace
