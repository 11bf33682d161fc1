// Permission rules and writes of the user module, end to end over TCP against the private
// database: the grant and block rule, the user and profile writes with their merge and
// clean-up rules and history rows (whose author is the session's principal, whatever
// id the call carries), the listings, and the client-written filters.
#include "UsuariosTeste.h"

namespace userstest {
namespace {

const std::string kObj = "actConsultarTarifaHorarioRestrito";

class Permissoes : public UsuariosTeste {
protected:
    void SetUp() override {
        UsuariosTeste::SetUp();
        perfil = CriarPerfil("Perfil ");
        operador = CriarUsuario("oper", perfil);
        usuario = CriarUsuario("usu", perfil);
        Administrador(operador);
        cliente = Cliente("oper");
    }

    bool Permitido(int32_t id, int32_t p, const std::string& obj = kObj) {
        return Chamar(*cliente, "VerificarPermissaoUsuarioPerfil", {id, p, obj}).as_bool();
    }

    // Author, operation and type of the user's history rows of the object, oldest first.
    std::vector<std::string> Historico(int32_t chave, const std::string& obj = kObj) {
        platform::Query q(db.get());
        q.Open("SELECT Usuario, Operacao, Tipo FROM Historico.Historico WHERE Chave = " + std::to_string(chave) +
               " AND Valor = " + db->QuoteString(obj) + " ORDER BY Id");
        std::vector<std::string> r;
        for (q.First(); !q.Eof(); q.Next())
            r.push_back(q.FieldByName("Usuario").AsString() + " " + q.FieldByName("Operacao").AsString() + " " +
                        q.FieldByName("Tipo").AsString());
        return r;
    }

    int32_t perfil = 0, operador = 0, usuario = 0;
    std::unique_ptr<RpcClient> cliente;
};

// The rule: the user's own row decides when it has one (1 blocks, 0 or empty grants);
// otherwise the profile's row grants, whatever its own Bloqueio says.
TEST_F(Permissoes, RegraDeConcessaoEBloqueio) {
    struct Caso {
        const char* nome;
        const char* perfilBloqueio;   // nullptr: the profile has no row
        const char* usuarioBloqueio;  // nullptr: the user has no row
        bool permitido;
    } casos[] = {
        {"perfil concede", "0", nullptr, true},
        {"Bloqueio do perfil não conta", "1", nullptr, true},
        {"usuário bloqueia o que o perfil concede", "0", "1", false},
        {"concessão extra sem perfil", nullptr, "0", true},
        {"concessão extra com Bloqueio vazio", nullptr, "NULL", true},
        {"bloqueio sem perfil", nullptr, "1", false},
        {"ninguém concede", nullptr, nullptr, false},
    };
    int n = 0;
    for (const auto& c : casos) {
        const std::string obj = "actCaso" + std::to_string(n++);
        if (c.perfilBloqueio) Permissao(perfil, obj, c.perfilBloqueio);
        if (c.usuarioBloqueio) Permissao(usuario, obj, c.usuarioBloqueio);
        EXPECT_EQ(Permitido(usuario, perfil, obj), c.permitido) << c.nome;
    }
    // A row in another module neither grants nor blocks the point of sale's object.
    Permissao(usuario, "actOutroModulo", "0", "RETAGUARDA");
    EXPECT_FALSE(Permitido(usuario, perfil, "actOutroModulo"));
}

TEST_F(Permissoes, ConcederAoUsuarioTiraOBloqueioEGravaHistoricoDoPrincipal) {
    Permissao(perfil, kObj, "0");
    Permissao(usuario, kObj, "1");
    EXPECT_FALSE(Permitido(usuario, perfil));

    // The call names another author; the history names the logged-in operator.
    Chamar(*cliente, "InserePermissaoUsuario", {usuario, perfil, kObj, 999999});
    EXPECT_TRUE(Linhas(usuario, kObj).empty());
    EXPECT_TRUE(Permitido(usuario, perfil));
    EXPECT_EQ(Historico(usuario), (std::vector<std::string>{std::to_string(operador) + " Inclusão 11"}));
}

TEST_F(Permissoes, ConcederAoUsuarioSemPerfilFundeAsLinhas) {
    struct Caso {
        const char* nome;
        std::vector<std::pair<std::string, std::string>> antes;  // module, Bloqueio
        std::multiset<std::string> depois;
    } casos[] = {
        {"sem linha: uma concessão", {}, {"ZUVIVO/0"}},
        {"uma linha bloqueada: vira concessão", {{"ZUVIVO", "1"}}, {"ZUVIVO/0"}},
        {"duas linhas, uma do PDV: uma só", {{"ZUVIVO", "1"}, {"RETAGUARDA", "1"}}, {"ZUVIVO/0"}},
    };
    int n = 0;
    for (const auto& c : casos) {
        const std::string obj = "actFusao" + std::to_string(n++);
        for (const auto& [modulo, bloqueio] : c.antes) Permissao(usuario, obj, bloqueio, modulo);
        Chamar(*cliente, "InserePermissaoUsuario", {usuario, perfil, obj, operador});
        EXPECT_EQ(Linhas(usuario, obj), c.depois) << c.nome;
        EXPECT_TRUE(Permitido(usuario, perfil, obj)) << c.nome;
    }
}

TEST_F(Permissoes, DesativarTiraConcessaoExtraOuBloqueiaOQueOPerfilDa) {
    // An extra grant of the user's own: removed.
    Permissao(usuario, "actExtra", "0");
    EXPECT_TRUE(Permitido(usuario, perfil, "actExtra"));
    EXPECT_TRUE(Chamar(*cliente, "DesativarPermissao", {usuario, "actExtra", 999999}).as_bool());
    EXPECT_TRUE(Linhas(usuario, "actExtra").empty());
    EXPECT_FALSE(Permitido(usuario, perfil, "actExtra"));
    EXPECT_EQ(Historico(usuario, "actExtra"), (std::vector<std::string>{std::to_string(operador) + " Exclusão 11"}));

    // Granted by the profile: the user gets a block row.
    Permissao(perfil, kObj, "0");
    Chamar(*cliente, "DesativarPermissao", {usuario, kObj, operador});
    EXPECT_EQ(Linhas(usuario, kObj), (std::multiset<std::string>{"ZUVIVO/1"}));
    EXPECT_FALSE(Permitido(usuario, perfil));

    // Blocking again over two rows leaves one block row.
    Permissao(usuario, kObj, "0", "RETAGUARDA");
    Chamar(*cliente, "DesativarPermissao", {usuario, kObj, operador});
    EXPECT_EQ(Linhas(usuario, kObj), (std::multiset<std::string>{"ZUVIVO/1"}));
}

TEST_F(Permissoes, PerfilGanhaEPerdeObjetoEOsUsuariosVoltamAoPerfil) {
    // Granting to the profile drops its users' own point-of-sale rows of the object.
    Permissao(usuario, kObj, "1");
    Chamar(*cliente, "InserePermissaoPerfil", {perfil, kObj});
    EXPECT_EQ(Linhas(perfil, kObj), (std::multiset<std::string>{"ZUVIVO/0"}));
    EXPECT_TRUE(Linhas(usuario, kObj).empty());
    EXPECT_TRUE(Permitido(usuario, perfil));
    EXPECT_TRUE(Historico(perfil).empty());

    // Removing it writes one history row and cleans the users again.
    Permissao(usuario, kObj, "1");
    Chamar(*cliente, "DeletarPermissoes", {perfil, "ZUVIVO", kObj, 999999});
    EXPECT_TRUE(Linhas(perfil, kObj).empty());
    EXPECT_TRUE(Linhas(usuario, kObj).empty());
    EXPECT_EQ(Historico(perfil), (std::vector<std::string>{std::to_string(operador) + " Exclusão 11"}));

    // An object the profile lacks: no error, no history, the users still cleaned.
    Permissao(usuario, "actAusente", "0");
    Chamar(*cliente, "DeletarPermissoes", {perfil, "ZUVIVO", "actAusente", operador});
    EXPECT_TRUE(Linhas(usuario, "actAusente").empty());
    EXPECT_TRUE(Historico(perfil, "actAusente").empty());
}

TEST_F(Permissoes, LeiturasDoUsuarioEDoPerfil) {
    Permissao(perfil, "mnuVendas", "0");
    Permissao(usuario, "actExtra", "0");
    Permissao(usuario, "mnuVendas", "1");
    Permissao(usuario, "actOutro", "0", "RETAGUARDA");

    auto aplicado = Chamar(*cliente, "AplicarPerfil", {usuario, perfil, "ZUVIVO"});
    EXPECT_EQ(Coluna(aplicado, "ObjName"), (std::vector<std::string>{"actExtra", "mnuVendas", "mnuVendas"}));
    EXPECT_EQ(Coluna(aplicado, "UsuarioBloqueado"), (std::vector<std::string>{"0", "1", "1"}));
    try {
        Chamar(*cliente, "AplicarPerfil", {usuario, 0, "ZUVIVO"});
        ADD_FAILURE() << "perfil 0 aceito";
    } catch (const RpcError& e) {
        EXPECT_EQ(e.Message, kMsgPerfilIndeterminado);
    }

    EXPECT_EQ(Coluna(Chamar(*cliente, "PermissoesExtrasHabilitadas", {usuario, ""}), "ObjName"),
              (std::vector<std::string>{"actExtra"}));
    EXPECT_EQ(Coluna(Chamar(*cliente, "PermissoesExtrasDesabilitadas", {usuario, ""}), "ObjName"),
              (std::vector<std::string>{"mnuVendas"}));
    EXPECT_TRUE(Chamar(*cliente, "ExistePermissao", {"mnuVendas", perfil}).as_bool());
    EXPECT_FALSE(Chamar(*cliente, "ExistePermissao", {"actOutro", usuario}).as_bool());
}

TEST_F(Permissoes, ListagemMostraOQueCadaUsuarioAtivoTem) {
    Permissao(perfil, "mnuVendas", "0");
    Permissao(perfil, "actBloqueada", "0");
    Permissao(usuario, "actBloqueada", "1");
    Permissao(usuario, "actExtra", "0");
    auto lista = Chamar(*cliente, "CarregarListagemPermissoes", {usuario, 0, false, "", ""});
    EXPECT_EQ(Coluna(lista, "ObjName"), (std::vector<std::string>{"actExtra", "mnuVendas"}));
    EXPECT_EQ(Coluna(lista, "Tipo"), (std::vector<std::string>{"Ação", "Menu"}));
    EXPECT_EQ(Coluna(lista, "Usuario_Login"), (std::vector<std::string>(2, LoginDe("usu"))));

    auto filtrada = Chamar(*cliente, "CarregarListagemPermissoes", {0, 0, false, "", "mnuVendas"});
    const auto logins = Coluna(filtrada, "Usuario_Login");
    EXPECT_EQ(std::count(logins.begin(), logins.end(), LoginDe("usu")), 1);
    EXPECT_EQ(std::count(logins.begin(), logins.end(), LoginDe("oper")), 1);
}

TEST_F(Permissoes, HistoricoComFiltrosDoCliente) {
    Chamar(*cliente, "InserePermissaoUsuario", {usuario, perfil, "actA", operador});
    Chamar(*cliente, "DesativarPermissao", {usuario, "actA", operador});
    Chamar(*cliente, "InserePermissaoUsuario", {usuario, perfil, "actB", operador});

    auto todos = Chamar(*cliente, "CarregarHistoricoPermissao",
                        {usuario, "", "AND Historico.DataOperacao >= '2000-01-01' ORDER BY Historico.Id DESC"});
    EXPECT_EQ(Coluna(todos, "Menu"), (std::vector<std::string>{"actB", "actA", "actA"}));
    EXPECT_EQ(Coluna(todos, "Operacao"), (std::vector<std::string>{"Habilitou", "Desabilitou", "Habilitou"}));
    EXPECT_EQ(Coluna(todos, "UsuarioAlterado"), (std::vector<std::string>(3, "Usuário usu")));
    EXPECT_EQ(Coluna(todos, "AlteradoPor"), (std::vector<std::string>(3, "Usuário oper")));

    // The object filter is a value, never SQL.
    auto a = Chamar(*cliente, "CarregarHistoricoPermissao", {usuario, "actA\" OR \"1\"=\"1", ""});
    EXPECT_TRUE(Coluna(a, "Menu").empty());
    EXPECT_EQ(Coluna(Chamar(*cliente, "CarregarHistoricoPermissao", {usuario, "actA", ""}), "Menu").size(), 2u);

    // A date filter outside the grammar or naming other columns is refused.
    for (const char* filtro : {"AND 1=1; DELETE FROM Permissoes", "OR (SELECT Senha FROM Usuarios LIMIT 1) <> ''",
                               "AND Historico.DataOperacao > 0 ORDER BY Senha"}) {
        EXPECT_THROW(Chamar(*cliente, "CarregarHistoricoPermissao", {usuario, "", filtro}), RpcError) << filtro;
    }
}

TEST_F(Permissoes, HistoricoGravadoDiretoLevaOPrincipal) {
    Chamar(*cliente, "GravarHistoricoPermissao", {999999, "Permissoes", "ObjName", usuario, "Inclusão", 11, kObj});
    EXPECT_EQ(Historico(usuario), (std::vector<std::string>{std::to_string(operador) + " Inclusão 11"}));
}

}  // namespace
}  // namespace userstest
