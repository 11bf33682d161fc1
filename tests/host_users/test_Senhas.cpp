// Passwords over TCP: a user's own change (stored forms, own-change row, the login with
// the new password), the previous-password look-up, the refusals for another user's
// password without the administrator permission, an administrator's reset, an unknown
// user, and the no-password change row that names the session's principal.
#include "UsuariosTeste.h"

namespace userstest {
namespace {

class Senhas : public UsuariosTeste {
protected:
    void SetUp() override {
        UsuariosTeste::SetUp();
        perfil = CriarPerfil("Perfil ");
        // Passwords that expire: the login's expiry rule reads the change rows.
        usuario = CriarUsuario("senha", perfil, "antiga", false);
        outro = CriarUsuario("outro", perfil, "dele", false);
        // Each set its password itself yesterday, so both may log in and any change made
        // now is the newest; the tests look at the change rows written after these.
        for (int32_t id : {usuario, outro})
            db->ExecSQL("INSERT INTO AlteracaoSenha (Usuario_Id, Usuario_Id_Alterador, DataAlteracao, HoraAlteracao) "
                        "VALUES (" + std::to_string(id) + ", " + std::to_string(id) + ", CURRENT_DATE - INTERVAL 1 DAY, CURRENT_TIME)");
        ultimaAnterior = Contar("SELECT MAX(Id) FROM AlteracaoSenha");
    }

    bool Entrar(const std::string& login, const std::string& senha) { return Logar(*ClienteNovo(), login, senha).first; }

    // "Usuario_Id/Usuario_Id_Alterador/Senha" of the user's change rows, oldest first.
    std::vector<std::string> Alteracoes(int32_t id) {
        platform::Query q(db.get());
        q.Open("SELECT Usuario_Id, Usuario_Id_Alterador, Senha FROM AlteracaoSenha WHERE Usuario_Id = " +
               std::to_string(id) + " AND Id > " + std::to_string(ultimaAnterior) + " ORDER BY Id");
        std::vector<std::string> r;
        for (q.First(); !q.Eof(); q.Next())
            r.push_back(q.Fields(0).AsString() + "/" + q.Fields(1).AsString() + "/" + q.Fields(2).AsString());
        return r;
    }

    int32_t perfil = 0, usuario = 0, outro = 0;
    int ultimaAnterior = 0;
};

TEST_F(Senhas, PropriaTrocaGravaFormasEHistoricoELoginUsaANova) {
    auto c = Cliente("senha", "antiga");
    EXPECT_TRUE(Chamar(*c, "AtualizarSenhaUsuario", {"Nova-Senha ç1", LoginDe("senha"), usuario}).as_bool());

    const std::string id = std::to_string(usuario);
    EXPECT_EQ(Valor("SELECT Senha FROM Usuarios WHERE IdUser = " + id), CodificarSenha("Nova-Senha ç1"));
    EXPECT_EQ(Valor("SELECT SenhaSHA512 FROM Usuarios WHERE IdUser = " + id),
              Valor("SELECT SHA2('Nova-Senha ç1', 512)"));
    EXPECT_EQ(Alteracoes(usuario), (std::vector<std::string>{id + "/" + id + "/" + CodificarSenha("Nova-Senha ç1")}));
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM AlteracaoSenha WHERE Usuario_Id = " + id + " AND Id > " +
                     std::to_string(ultimaAnterior) + " AND DataAlteracao IS NOT NULL AND HoraAlteracao IS NOT NULL"),
              1);

    EXPECT_TRUE(Entrar("senha", "Nova-Senha ç1"));
    EXPECT_FALSE(Entrar("senha", "antiga"));

    // The stored form and the previous one (the setup row carries none), for the
    // client's no-reuse check.
    EXPECT_EQ(Chamar(*c, "SenhaUsuario", {usuario}).as_string(), CodificarSenha("Nova-Senha ç1"));
    EXPECT_EQ(Chamar(*c, "SenhaAnterior", {usuario}).as_string(), "");
    EXPECT_TRUE(Chamar(*c, "AtualizarSenhaUsuario", {"terceira", LoginDe("senha"), usuario}).as_bool());
    EXPECT_EQ(Chamar(*c, "SenhaAnterior", {usuario}).as_string(), CodificarSenha("Nova-Senha ç1"));
}

TEST_F(Senhas, SenhaDeOutroUsuarioSoComPermissaoDeAdministrador) {
    auto c = Cliente("senha", "antiga");
    const std::string antes = Valor("SELECT Senha FROM Usuarios WHERE IdUser = " + std::to_string(outro));
    EXPECT_FALSE(Chamar(*c, "AtualizarSenhaUsuario", {"invasor", LoginDe("outro"), outro}).as_bool());
    EXPECT_EQ(Valor("SELECT Senha FROM Usuarios WHERE IdUser = " + std::to_string(outro)), antes);
    EXPECT_TRUE(Alteracoes(outro).empty());
    for (const char* metodo : {"SenhaUsuario", "SenhaAnterior"}) {
        try {
            Chamar(*c, metodo, {outro});
            ADD_FAILURE() << metodo << " respondeu para outro usuário";
        } catch (const RpcError& e) {
            EXPECT_EQ(e.Message, kMsgSenhaDeOutroUsuario) << metodo;
        }
    }

    // With the administrator permission through the profile: allowed, and the row names
    // the administrator, so the user's next login asks for a new password.
    Permissao(perfil, kObjAdministrarUsuarios, "0");
    EXPECT_TRUE(Chamar(*c, "AtualizarSenhaUsuario", {"redefinida", LoginDe("outro"), outro}).as_bool());
    auto [ok, msg] = Logar(*ClienteNovo(), "outro", "redefinida");
    EXPECT_FALSE(ok);
    EXPECT_NE(msg.find("Sua senha vence"), std::string::npos) << msg;
    EXPECT_EQ(Alteracoes(outro), (std::vector<std::string>{std::to_string(outro) + "/" + std::to_string(usuario) +
                                                           "/" + CodificarSenha("redefinida")}));

    // A block of the user's own takes the permission away again.
    Permissao(usuario, kObjAdministrarUsuarios, "1");
    EXPECT_FALSE(Chamar(*c, "AtualizarSenhaUsuario", {"de novo", LoginDe("outro"), outro}).as_bool());
}

TEST_F(Senhas, UsuarioInexistenteOuLoginDeOutroRespondeFalso) {
    Permissao(perfil, kObjAdministrarUsuarios, "0");
    auto c = Cliente("senha", "antiga");
    const int32_t inexistente = 2000000000;
    EXPECT_FALSE(Chamar(*c, "AtualizarSenhaUsuario", {"x", "ninguem", inexistente}).as_bool());
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM AlteracaoSenha WHERE Usuario_Id = " + std::to_string(inexistente)), 0);

    // Taking another user's login would leave two users behind one login.
    EXPECT_FALSE(Chamar(*c, "AtualizarSenhaUsuario", {"x", LoginDe("outro"), usuario}).as_bool());
    EXPECT_EQ(Valor("SELECT Login FROM Usuarios WHERE IdUser = " + std::to_string(usuario)), LoginDe("senha"));
    EXPECT_TRUE(Entrar("senha", "antiga"));
}

TEST_F(Senhas, RegistroSemSenhaNomeiaOPrincipal) {
    auto c = Cliente("senha", "antiga");
    // Without the administrator permission the row is refused: it would force the other
    // user to change the password (or restart one's own expiry without a change).
    for (int32_t alvo : {outro, usuario}) {
        try {
            Chamar(*c, "LogAlteracaoSenha", {alvo, 999999});
            ADD_FAILURE() << "registro de troca aceito sem permissão, usuário " << alvo;
        } catch (const RpcError& e) {
            EXPECT_EQ(e.Message, kMsgSomenteAdministrador);
        }
    }
    EXPECT_TRUE(Alteracoes(outro).empty());
    EXPECT_TRUE(Alteracoes(usuario).empty());

    Administrador(usuario);
    Chamar(*c, "LogAlteracaoSenha", {outro, 999999});
    EXPECT_EQ(Alteracoes(outro), (std::vector<std::string>{std::to_string(outro) + "/" + std::to_string(usuario) + "/"}));
}

TEST_F(Senhas, SessaoSemLoginNaoAlcancaOModulo) {
    RpcClient c;
    c.Open("127.0.0.1", Servidor().PortaTCPEscuta());
    c.Connect(RpcClient::TerminalProperties("1"));
    EXPECT_THROW(c.Call("TSMUsuario", "SenhaUsuario", {usuario}), RpcError);
    EXPECT_THROW(c.Call("TSMUsuario", "AtualizarSenhaUsuario", {"x", LoginDe("senha"), usuario}), RpcError);
}

}  // namespace
}  // namespace userstest
