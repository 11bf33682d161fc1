// How the logins resist being guessed and misused, end to end over TCP: each login drops
// the session's principal before it checks; the supervisor approval compares the
// password byte for byte and only for an active user; failed passwords lock the login
// (and, with a much higher count, the client's address) for a while; texts longer than
// the columns are refused before any SQL. And the expired-password path: a login refused
// only for its expired (or reset) password lets that session set a new one, and nothing
// else, so the user logs in.
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "LoginTeste.h"
#include "host/uPrincipal.h"
#include "host/uTentativasLogin.h"

namespace logintest {
namespace {

const char* const kMsgBloqueioLogin = "Acesso bloqueado por excesso de tentativas de login sem sucesso.";
const char* const kMsgBloqueioEndereco =
    "Acesso bloqueado para este endereço por excesso de tentativas de login sem sucesso.";

class Acesso : public LoginTest {
protected:
    void TearDown() override {
        for (const std::string& chave : chaves)
            if (chave.size() <= 64)
                db->ExecSQL("DELETE FROM VRK.LoginTentativa WHERE Tipo = 'L' AND Chave = " + db->QuoteString(chave));
        LoginTest::TearDown();
    }

    // Answer and message of a login generation, with the arguments each one takes.
    std::pair<bool, std::string> Entrar(RpcClient& c, const std::string& metodo, const std::string& login,
                                        const std::string& senha) {
        chaves.push_back(login);
        json::array args{login.c_str(), senha.c_str()};
        if (metodo == "VerificaLoginTerminalSeccionamento") args.insert(args.end(), {"3.0.0.1", "PC-A", "HD-A", nullptr});
        else if (metodo == "VerificaLoginNew3") args.insert(args.end(), {"3.0.0.1", nullptr});
        else if (metodo == "VerificaLoginNew2") args.push_back(nullptr);
        auto r = c.Call("TSMPrincipal", metodo, args);
        const std::string msg = r.Out.empty() ? std::string() : std::string(r.Out.at(0).as_string());
        return {r.Result.as_bool(), msg};
    }

    static std::string Erro(const std::function<void()>& f) {
        try {
            f();
            return "";
        } catch (const RpcError& e) {
            return e.Message;
        }
    }

    std::string LogDoServico() {
        std::string tudo;
        const auto pasta = std::filesystem::path(PastaInstancia()) / "Log";
        std::error_code ec;
        if (!std::filesystem::exists(pasta, ec)) return tudo;
        for (const auto& e : std::filesystem::recursive_directory_iterator(pasta, ec)) {
            if (!e.is_regular_file()) continue;
            std::ifstream f(e.path(), std::ios::binary);
            std::stringstream ss;
            ss << f.rdbuf();
            tudo += ss.str();
        }
        return tudo;
    }

    std::vector<std::string> chaves;  // LoginTentativa keys this test made
};

TEST_F(Acesso, TodaTentativaDeLoginDerrubaOPrincipalAnterior) {
    const Agencia a = NovaAgencia();
    const Usuario u = NovoUsuario(a);
    const Usuario outro = NovoUsuario(a);
    RpcClient& c = NovoCliente();
    struct Caso {
        const char* metodo;
        bool senhaCerta;
    } casos[] = {{"VerificaLogin", false}, {"VerificaLogin", true}, {"VerificaLoginNew", false},
                 {"VerificaLoginNew", true}};
    for (const Caso& k : casos) {
        SCOPED_TRACE(std::string(k.metodo) + (k.senhaCerta ? " senha certa" : " senha errada"));
        ASSERT_TRUE(Entrar(c, "VerificaLoginNew2", u.Login, u.Senha).first);
        EXPECT_EQ(Erro([&] { c.Call("TSMPrincipal", "ConfiguraSessao", {u.Login.c_str()}); }), "");
        // The bare checks bind no one: whatever they answer, the earlier operator is gone.
        EXPECT_EQ(Entrar(c, k.metodo, outro.Login, k.senhaCerta ? outro.Senha : "errada").first, k.senhaCerta);
        EXPECT_EQ(Erro([&] { c.Call("TSMPrincipal", "ConfiguraSessao", {u.Login.c_str()}); }), "Sessão não autenticada.");
    }
}

TEST_F(Acesso, AprovacaoDeSupervisorComparaSenhaExataESoDeUsuarioAtivo) {
    const Agencia a = NovaAgencia();
    const Usuario operador = NovoUsuario(a);
    const Usuario supervisor = NovoUsuario(a);
    const Usuario inativo = NovoUsuario(a, true, false);
    const Usuario caixa = NovoUsuario(a);
    const std::string obj = "actAutorizarDesconto";
    for (const Usuario* s : {&supervisor, &inativo, &caixa})
        db->ExecSQL("INSERT INTO VRK.Permissoes (IdUser, Modulo, ObjName, Bloqueio) VALUES (" + std::to_string(s->Id) +
                    ", 'ZUVIVO', " + Q(obj) + ", 0)");
    // A stored text that differs from the scrambled password only in letter case.
    std::string trocada = CodificarSenha(caixa.Senha);
    for (char& ch : trocada) ch = std::isupper((unsigned char)ch) ? char(std::tolower(ch)) : char(std::toupper(ch));
    db->ExecSQL("UPDATE VRK.Usuarios SET Senha = " + Q(trocada) + " WHERE IdUser = " + std::to_string(caixa.Id));

    RpcClient& c = NovoCliente();
    ASSERT_TRUE(Entrar(c, "VerificaLoginNew2", operador.Login, operador.Senha).first);
    struct Caso {
        std::string nome;
        const Usuario* quem;
        std::string esperado;  // "" approves
    } casos[] = {
        {"supervisor ativo", &supervisor, ""},
        {"usuário inativo com a senha certa", &inativo, "Usuário não cadastrado ou senha inválida."},
        {"senha guardada só com a caixa trocada", &caixa, "Usuário não cadastrado ou senha inválida."},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        chaves.push_back(k.quem->Login);
        EXPECT_EQ(Erro([&] {
                      auto r = c.Call("TSMPrincipal", "VerificaLoginPermissao",
                                      {k.quem->Login.c_str(), k.quem->Senha.c_str(), obj.c_str()});
                      EXPECT_EQ(r.Result, json::value(true));
                  }),
                  k.esperado);
    }
}

TEST_F(Acesso, CincoSenhasErradasBloqueiamOLoginEUmAcertoZeraAContagem) {
    const Agencia a = NovaAgencia();
    const Usuario u = NovoUsuario(a);
    const Usuario vizinho = NovoUsuario(a);
    RpcClient& c = NovoCliente();

    // Four failures, then the right password: the count starts again.
    const char* geracoes[] = {"VerificaLoginTerminalSeccionamento", "VerificaLoginNew3", "VerificaLoginNew2",
                              "VerificaLoginNew", "VerificaLogin"};
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(Entrar(c, geracoes[i], u.Login, "errada").first);
    ASSERT_TRUE(Entrar(c, "VerificaLoginNew2", u.Login, u.Senha).first);

    // Five failures across every generation lock the login, the right password included.
    for (const char* g : geracoes) EXPECT_FALSE(Entrar(c, g, u.Login, "errada").first) << g;
    for (const char* g : geracoes) {
        SCOPED_TRACE(g);
        auto [ok, msg] = Entrar(c, g, u.Login, u.Senha);
        EXPECT_FALSE(ok);
        if (std::string(g) != "VerificaLogin") {
            EXPECT_EQ(msg.rfind(kMsgBloqueioLogin, 0), 0u) << msg;
            EXPECT_NE(msg.find("Aguarde 5 minutos"), std::string::npos) << msg;
        }
    }
    // In another letter case too, and at the supervisor approval.
    std::string maiusculo = u.Login;
    for (char& ch : maiusculo) ch = char(std::toupper((unsigned char)ch));
    EXPECT_EQ(Entrar(c, "VerificaLoginNew3", maiusculo, u.Senha).second.rfind(kMsgBloqueioLogin, 0), 0u);
    ASSERT_TRUE(Entrar(c, "VerificaLoginNew2", vizinho.Login, vizinho.Senha).first) << "outro login segue entrando";
    EXPECT_EQ(Erro([&] { c.Call("TSMPrincipal", "VerificaLoginPermissao", {u.Login.c_str(), u.Senha.c_str(), "actX"}); })
                  .rfind(kMsgBloqueioLogin, 0),
              0u);

    // The lock lives in the database for every instance; once it ends, the password works.
    EXPECT_EQ(Inteiro("SELECT COUNT(*) FROM VRK.LoginTentativa WHERE Tipo = 'L' AND Chave = " + Q(u.Login) +
                      " AND BloqueadoAte > NOW() + INTERVAL 4 MINUTE"),
              1);
    db->ExecSQL("UPDATE VRK.LoginTentativa SET BloqueadoAte = NOW() - INTERVAL 1 SECOND WHERE Chave = " + Q(u.Login));
    EXPECT_TRUE(Entrar(c, "VerificaLoginTerminalSeccionamento", u.Login, u.Senha).first);

    const std::string log = LogDoServico();
    EXPECT_NE(log.find("Login recusado: usuário \"" + u.Login + "\""), std::string::npos);
    EXPECT_NE(log.find("tentativas sem sucesso: usuário \"" + u.Login + "\""), std::string::npos);
}

TEST_F(Acesso, EnderecoTemLimiteProprioETextoLongoNaoChegaAoBanco) {
    const Agencia a = NovaAgencia();
    const Usuario u = NovoUsuario(a);
    RpcClient& c = NovoCliente();

    // Texts longer than the columns, the largest a frame after login carries included.
    struct Longo {
        std::string nome, login, senha;
    } longos[] = {
        {"login de 36 caracteres", std::string(36, 'a'), "x"},
        {"login de 8 KB", std::string(8 << 10, 'a'), "x"},
        {"senha de 101 caracteres", u.Login, std::string(101, 's')},
    };
    for (const Longo& k : longos) {
        SCOPED_TRACE(k.nome);
        for (const char* g : {"VerificaLoginTerminalSeccionamento", "VerificaLoginNew2", "VerificaLoginNew"})
            EXPECT_EQ(Entrar(c, g, k.login, k.senha).second, kMsgLoginTamanho) << g;
    }
    EXPECT_EQ(Inteiro("SELECT COUNT(*) FROM VRK.LoginTentativa WHERE Chave = " + Q(u.Login)), 0)
        << "recusado antes de qualquer SQL";
    EXPECT_TRUE(Entrar(c, "VerificaLoginNew2", u.Login, u.Senha).first) << "o servidor segue atendendo";

    // A login text cannot forge a line of the service log.
    const std::string forjado = Unico("x") + "\r\nFALSO";
    EXPECT_FALSE(Entrar(c, "VerificaLoginNew3", forjado, "x").first);
    const std::string log = LogDoServico();
    EXPECT_NE(log.find(forjado.substr(0, forjado.size() - 7) + "\\r\\nFALSO\""), std::string::npos);
    EXPECT_EQ(log.find("\nFALSO"), std::string::npos);

    // The machine itself is left out of the address count by default; counted here, with
    // a small limit of this process's own settings, three unknown logins lock the address
    // for everyone else on it.
    platform::IniFile& ini = ConfigLocal().Ini();
    ini.WriteString("ConfigPadrao", "LoginEnderecosSemLimite", "");
    ini.WriteInteger("ConfigPadrao", "LoginTentativasPorEndereco", 3);
    struct Restaurar {
        platform::IniFile& ini;
        platform::Connection& db;
        ~Restaurar() {
            ini.DeleteKey("ConfigPadrao", "LoginEnderecosSemLimite");
            ini.DeleteKey("ConfigPadrao", "LoginTentativasPorEndereco");
            db.ExecSQL("DELETE FROM VRK.LoginTentativa WHERE Tipo = 'E' AND Chave = '127.0.0.1'");
        }
    } restaurar{ini, *db};
    db->ExecSQL("DELETE FROM VRK.LoginTentativa WHERE Tipo = 'E' AND Chave = '127.0.0.1'");
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(Entrar(c, "VerificaLoginNew3", Unico("sonda"), "x").first);
    RpcClient& vizinho = NovoCliente();
    auto [ok, msg] = Entrar(vizinho, "VerificaLoginTerminalSeccionamento", u.Login, u.Senha);
    EXPECT_FALSE(ok);
    EXPECT_EQ(msg.rfind(kMsgBloqueioEndereco, 0), 0u) << msg;
    EXPECT_NE(LogDoServico().find("tentativas sem sucesso: endereço 127.0.0.1"), std::string::npos);

    // Left out again, the address no longer counts.
    ini.WriteString("ConfigPadrao", "LoginEnderecosSemLimite", "127.0.0.1");
    EXPECT_TRUE(Entrar(vizinho, "VerificaLoginTerminalSeccionamento", u.Login, u.Senha).first);
}

// ---- The expired-password path ----

class SenhaVencida : public Acesso {
protected:
    // A user whose password an administrator reset (the last change row names another
    // user), so the login refuses it and asks for a new one.
    Usuario Redefinido(const Agencia& a) {
        Usuario u = NovoUsuario(a, false);
        db->ExecSQL("INSERT INTO VRK.AlteracaoSenha (Usuario_Id, DataAlteracao, HoraAlteracao, Usuario_Id_Alterador) "
                    "VALUES (" + std::to_string(u.Id) + ", CURRENT_DATE, '00:00:00', " + std::to_string(u.PerfilId) + ")");
        return u;
    }

    static json::value Trocar(RpcClient& c, const std::string& senha, const std::string& login, int32_t id) {
        return c.Call("TSMUsuario", "AtualizarSenhaUsuario", {senha.c_str(), login.c_str(), id}).Result;
    }
};

TEST_F(SenhaVencida, LoginRecusadoPorVencimentoTrocaASenhaEEntra) {
    const Agencia a = NovaAgencia();
    for (const char* geracao : {"VerificaLoginTerminalSeccionamento", "VerificaLoginNew2", "VerificaLoginNew3"}) {
        SCOPED_TRACE(geracao);
        const Usuario u = Redefinido(a);
        RpcClient& c = NovoCliente();
        auto [ok, msg] = Entrar(c, geracao, u.Login, u.Senha);
        ASSERT_FALSE(ok);
        EXPECT_EQ(msg.rfind("Sua senha vence em -", 0), 0u) << msg;

        EXPECT_EQ(Trocar(c, "Nova-senha-1", u.Login, u.Id), json::value(true));
        // The change is the user's own, so the expiry rule lets the new password in.
        EXPECT_EQ(Texto("SELECT CONCAT(Usuario_Id, '/', Usuario_Id_Alterador) FROM VRK.AlteracaoSenha WHERE Usuario_Id = " +
                        std::to_string(u.Id) + " ORDER BY Id DESC LIMIT 1"),
                  std::to_string(u.Id) + "/" + std::to_string(u.Id));
        // One change per refused login.
        EXPECT_THROW(Trocar(c, "Nova-senha-2", u.Login, u.Id), RpcError);
        auto [ok2, msg2] = Entrar(c, geracao, u.Login, "Nova-senha-1");
        EXPECT_TRUE(ok2) << msg2;
        EXPECT_EQ(Erro([&] { c.Call("TSMPrincipal", "ConfiguraSessao", {u.Login.c_str()}); }), "");
    }
}

TEST_F(SenhaVencida, ConcessaoSoParaAquelaSessaoAqueleUsuarioEAquelaTroca) {
    const Agencia a = NovaAgencia();
    const Usuario u = Redefinido(a);
    const Usuario outro = NovoUsuario(a);
    const std::string senhaOutro = Texto("SELECT Senha FROM VRK.Usuarios WHERE IdUser = " + std::to_string(outro.Id));
    const std::string senhaU = Texto("SELECT Senha FROM VRK.Usuarios WHERE IdUser = " + std::to_string(u.Id));
    const std::string negado = "Sessão não autenticada.";

    struct Ataque {
        std::string nome;
        std::function<std::string()> fazer;  // the error message ("" = accepted)
    };
    const std::vector<Ataque> ataques{
        {"sessão sem login algum",
         [&]() { return Erro([&] { Trocar(NovoCliente(), "x", u.Login, u.Id); }); }},
        {"sessão cuja senha errou",
         [&]() {
             RpcClient& c = NovoCliente();
             Entrar(c, "VerificaLoginNew2", u.Login, "errada");
             return Erro([&] { Trocar(c, "x", u.Login, u.Id); });
         }},
        {"sessão vencida troca a senha de outro",
         [&]() {
             RpcClient& c = NovoCliente();
             Entrar(c, "VerificaLoginNew2", u.Login, u.Senha);
             return Erro([&] { Trocar(c, "x", outro.Login, outro.Id); });
         }},
        {"sessão vencida muda o próprio login",
         [&]() {
             RpcClient& c = NovoCliente();
             Entrar(c, "VerificaLoginNew2", u.Login, u.Senha);
             return Erro([&] { Trocar(c, "x", u.Login + "x", u.Id); });
         }},
        {"sessão vencida chama outro método",
         [&]() {
             RpcClient& c = NovoCliente();
             Entrar(c, "VerificaLoginNew2", u.Login, u.Senha);
             return Erro([&] { c.Call("TSMUsuario", "SenhaUsuario", {u.Id}); }) + "|" +
                    Erro([&] { c.Call("TSMPrincipal", "ConfiguraSessao", {u.Login.c_str()}); });
         }},
        {"outra tentativa na sessão desfaz a concessão",
         [&]() {
             RpcClient& c = NovoCliente();
             Entrar(c, "VerificaLoginNew2", u.Login, u.Senha);
             Entrar(c, "VerificaLoginNew2", outro.Login, "errada");
             return Erro([&] { Trocar(c, "x", u.Login, u.Id); });
         }},
    };
    for (const Ataque& k : ataques) {
        SCOPED_TRACE(k.nome);
        const std::string e = k.fazer();
        EXPECT_EQ(e, k.nome == "sessão vencida chama outro método" ? negado + "|" + negado : negado);
        EXPECT_EQ(Texto("SELECT Senha FROM VRK.Usuarios WHERE IdUser = " + std::to_string(u.Id)), senhaU);
        EXPECT_EQ(Texto("SELECT Senha FROM VRK.Usuarios WHERE IdUser = " + std::to_string(outro.Id)), senhaOutro);
    }

    // Refused for another reason besides the expiry (the agency is blocked): no grant.
    db->ExecSQL("INSERT INTO VRK.SeccionamentoSituacao (Seccionamento_Id, Situacao) VALUES (" + std::to_string(a.Id) +
                ", 'Bloqueada')");
    RpcClient& c = NovoCliente();
    EXPECT_NE(Entrar(c, "VerificaLoginNew2", u.Login, u.Senha).second.find("bloqueado"), std::string::npos);
    EXPECT_EQ(Erro([&] { Trocar(c, "x", u.Login, u.Id); }), negado);
}

}  // namespace
}  // namespace logintest
