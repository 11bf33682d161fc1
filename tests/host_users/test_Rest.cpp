// The user module over REST: the web platform (authenticated per request by the web user
// and password) reaches the published methods, and, not being bound to a session's
// principal, acts as the user id it sends.
#include <cctype>

#include "UsuariosTeste.h"
#include "support/HostTestServer.h"

namespace userstest {
namespace {

// The web user and password as the database holds them, read under the lock the service
// object's tests take while they change them.
class ParametrosWeb {
public:
    ParametrosWeb() : db_(velumar::test::OpenTestDb()) {
        Usuario = Ler("DataSnapWebUser");
        Senha = Ler("DataSnapWebPassword");
    }
    std::string Usuario, Senha;

private:
    std::string Ler(const std::string& nome) {
        platform::Query q(db_.get());
        q.SetSQL("SELECT Valor FROM Parametro WHERE Nome = :Nome");
        q.ParamByName("Nome").SetAsString(nome);
        q.Open();
        return q.RecordCount() ? q.Fields(0).AsString() : std::string();
    }
    // Taken first and let go last: the values stay what was read for the whole test.
    velumar::test::TravaParametrosWeb trava_;
    std::unique_ptr<platform::Connection> db_;
};

std::string PorcentoCodificado(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string r;
    for (unsigned char ch : s) {
        if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.') r += char(ch);
        else r += std::string("%") + hex[ch >> 4] + hex[ch & 15];
    }
    return r;
}

// The caller holds the web-parameter lock already (ParametrosWeb).
std::pair<int, std::string> Get(const std::string& alvo, const ParametrosWeb& web) {
    velumar::test::RespostaHttp r = velumar::test::HttpGetSemTrava(
        Servidor().PortaHTTPEscuta(), alvo, velumar::test::BasicAuth(web.Usuario, web.Senha));
    return {r.Status, r.Corpo};
}

class Rest : public UsuariosTeste {};

TEST_F(Rest, ChamadorWebAtuaComOUsuarioQueInforma) {
    const int32_t perfil = CriarPerfil("Web ");
    const int32_t autor = CriarUsuario("webautor", perfil);
    const int32_t alvo = CriarUsuario("webalvo", perfil);
    ParametrosWeb web;

    auto [status, corpo] = Get("/datasnap/rest/TSMUsuario/PerfilSetText/" + std::to_string(perfil), web);
    EXPECT_EQ(status, 200) << corpo;
    EXPECT_NE(corpo.find("Web " + sufixo), std::string::npos) << corpo;

    auto [status2, corpo2] =
        Get("/datasnap/rest/TSMUsuario/GravarHistoricoPermissao/" + std::to_string(autor) + "/Permissoes/ObjName/" +
                std::to_string(alvo) + "/" + PorcentoCodificado("Inclusão") + "/11/actWeb",
            web);
    EXPECT_EQ(status2, 200) << corpo2;
    EXPECT_EQ(Valor("SELECT Usuario FROM Historico.Historico WHERE Chave = " + std::to_string(alvo) +
                    " AND Valor = 'actWeb'"),
              std::to_string(autor));
}

}  // namespace
}  // namespace userstest
