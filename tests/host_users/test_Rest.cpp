// The user module over REST: the web platform (authenticated per request by the web user
// and password) reaches the published methods, and, not being bound to a session's
// principal, acts as the user id it sends.
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/core/detail/base64.hpp>
#include <boost/beast/http.hpp>

#include "UsuariosTeste.h"

namespace userstest {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;

// The web user and password as the database holds them, read under the lock the service
// object's tests take while they change them.
class ParametrosWeb {
public:
    ParametrosWeb() : db_(velumar::test::OpenTestDb()) {
        platform::Query q(db_.get());
        q.Open("SELECT GET_LOCK('velumar_host_parametros_web', 300)");
        if (q.Fields(0).AsInteger() != 1) throw std::runtime_error("trava dos parâmetros web não obtida");
        Usuario = Ler("DataSnapWebUser");
        Senha = Ler("DataSnapWebPassword");
    }
    ~ParametrosWeb() {
        try {
            db_->ExecSQL("SELECT RELEASE_LOCK('velumar_host_parametros_web')");
        } catch (...) {
        }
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

std::pair<int, std::string> Get(const std::string& alvo, const ParametrosWeb& web) {
    boost::asio::io_context ioc;
    beast::tcp_stream stream(ioc);
    stream.connect({boost::asio::ip::make_address("127.0.0.1"), Servidor().PortaHTTPEscuta()});
    http::request<http::string_body> req{http::verb::get, alvo, 11};
    req.set(http::field::host, "127.0.0.1");
    const std::string plain = web.Usuario + ":" + web.Senha;
    std::string b64(beast::detail::base64::encoded_size(plain.size()), '\0');
    b64.resize(beast::detail::base64::encode(b64.data(), plain.data(), plain.size()));
    req.set(http::field::authorization, "Basic " + b64);
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    boost::system::error_code ec;
    stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    return {int(res.result_int()), res.body()};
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
