// HostTestServer: the in-process server harness the host test programs share. The
// instance folder of a test process (INI naming the private database), the web
// caller's credentials read under the database lock that guards them, Basic
// authorization and one-shot HTTP GETs on 127.0.0.1. Each test folder keeps only what
// is its own (registered modules, fixtures, builders of rows).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <boost/beast/core/detail/base64.hpp>

#include "base/KaUtils.h"
#include "host/uConfigLocal.h"
#include "platform/db/Query.h"
#include "support/TestDb.h"

namespace velumar::test {

// Points the INI's write and read connections at the private database.
inline void GravarBancoNoIni(TConfigLocal& c) {
    const platform::ConnectionParams g = TestDbParams(false);
    const platform::ConnectionParams l = TestDbParams(true);
    c.SetSServidorGravacao(g.Server);
    c.SetPortaGravacao(int(g.Port));
    c.SetSBancoGravacao(g.Database);
    c.SetSUsuarioGravacao(g.UserName);
    c.SetSSenhaGravacao(g.Password);
    c.SetSServidorLeitura(l.Server);
    c.SetPortaLeitura(int(l.Port));
    c.SetSBancoLeitura(l.Database);
    c.SetSUsuarioLeitura(l.UserName);
    c.SetSSenhaLeitura(l.Password);
}

// The TCP port a test process writes in its INI. The server's identity in the session
// table is "<address>:<port>" and a starting server closes the sessions left active under
// its identity, so two test processes must never share it: the port is one the system
// handed out to a socket this process keeps bound until it ends (the listeners take free
// ports of their own anyway).
inline int PortaDoProcesso() {
    static boost::asio::io_context ioc;
    static boost::asio::ip::tcp::acceptor reserva(
        ioc, boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    return int(reserva.local_endpoint().port());
}

// Makes the folder "velumar_<nome>_<pid>" under the temporary folder (and `subpasta`
// inside it when given), removed when the process ends, sets it as the process's
// instance folder and writes the INI: the private database and the process's own TCP
// port. Gives the folder with its trailing slash.
// Callers keep the result in a function-local static so this runs once per process.
inline std::string CriarPastaInstancia(const std::string& nome, const std::string& subpasta = {}) {
    auto dir = std::filesystem::temp_directory_path() / ("velumar_" + nome + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(subpasta.empty() ? dir : dir / subpasta);
    std::string p = dir.string() + "/";
    // Logs and the INI go with the folder when the process ends.
    struct Remover {
        std::filesystem::path d;
        ~Remover() {
            std::error_code ec;
            std::filesystem::remove_all(d, ec);
        }
    };
    static std::vector<std::unique_ptr<Remover>> removedores;
    removedores.push_back(std::make_unique<Remover>());
    removedores.back()->d = dir;
    SetExeFolder(p);
    TConfigLocal& c = ConfigLocal();
    c.SetDatasnapPortaTCP(PortaDoProcesso());
    GravarBancoNoIni(c);
    return p;
}

// The web caller's user and password as the database holds them (the demo values are
// written when the parameters are missing, never changed when present).
struct CredenciaisWeb {
    std::string Usuario;
    std::string Senha;
};

// Other test programs running at the same time change the web parameters for a moment
// (the authentication tests of the host), holding this lock of the database server while
// they do; whoever reads the parameters or calls over REST with them holds it too.
class TravaParametrosWeb {
public:
    TravaParametrosWeb() : db_(OpenTestDb()) {
        platform::Query q(db_.get());
        q.Open("SELECT GET_LOCK('velumar_host_parametros_web', 300)");
        if (q.Fields(0).AsInteger() != 1) throw std::runtime_error("trava dos parâmetros web não obtida");
    }
    ~TravaParametrosWeb() {
        try {
            db_->ExecSQL("SELECT RELEASE_LOCK('velumar_host_parametros_web')");
        } catch (...) {
        }
    }
    TravaParametrosWeb(const TravaParametrosWeb&) = delete;
    TravaParametrosWeb& operator=(const TravaParametrosWeb&) = delete;

private:
    std::unique_ptr<platform::Connection> db_;
};

inline CredenciaisWeb GarantirCredenciaisWeb(platform::Connection& db) {
    TravaParametrosWeb trava;
    db.ExecSQL(
        "INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('DataSnapWebUser', 'velumarweb'), "
        "('DataSnapWebPassword', 'troque-esta-senha')");
    platform::Query q(&db);
    q.Open("SELECT Nome, Valor FROM VRK.Parametro WHERE Nome IN ('DataSnapWebUser', 'DataSnapWebPassword')");
    CredenciaisWeb c;
    for (q.First(); !q.Eof(); q.Next()) {
        if (q.FieldByName("Nome").AsString() == "DataSnapWebUser") c.Usuario = q.FieldByName("Valor").AsString();
        else c.Senha = q.FieldByName("Valor").AsString();
    }
    return c;
}

struct RespostaHttp {
    int Status = 0;
    std::string Corpo;
    std::string ContentType;
};

inline std::string BasicAuth(const std::string& usuario, const std::string& senha) {
    namespace beast = boost::beast;
    std::string plain = usuario + ":" + senha;
    std::string out(beast::detail::base64::encoded_size(plain.size()), '\0');
    out.resize(beast::detail::base64::encode(out.data(), plain.data(), plain.size()));
    return "Basic " + out;
}

// One GET on a fresh connection, without the web-parameter lock: for callers that
// already hold it (a test that sets the parameters itself).
inline RespostaHttp HttpGetSemTrava(uint16_t porta, const std::string& alvo, const std::string& autorizacao) {
    namespace beast = boost::beast;
    namespace http = beast::http;
    boost::asio::io_context ioc;
    beast::tcp_stream stream(ioc);
    stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), porta));
    http::request<http::string_body> req{http::verb::get, alvo, 11};
    req.set(http::field::host, "127.0.0.1");
    if (!autorizacao.empty()) req.set(http::field::authorization, autorizacao);
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    RespostaHttp r;
    r.Status = int(res.result_int());
    r.Corpo = res.body();
    r.ContentType = std::string(res[http::field::content_type]);
    boost::system::error_code ec;
    stream.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
    return r;
}

// One GET on a fresh connection; with credentials it holds the web-parameter lock, so
// no other test process changes them mid-call.
inline RespostaHttp HttpGet(uint16_t porta, const std::string& alvo, const std::string& autorizacao) {
    std::optional<TravaParametrosWeb> trava;
    if (!autorizacao.empty()) trava.emplace();
    return HttpGetSemTrava(porta, alvo, autorizacao);
}

}  // namespace velumar::test
