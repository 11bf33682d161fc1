// MonitorTeste: what the monitor's tests share. One instance folder per test process
// (INI with the private database's coordinates, TCP port 1414) set as the process's
// instance folder before anything reads it; a service object started on free ports with
// the monitor module registered; and small clients of its HTTP side.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <boost/json.hpp>

#include "base/KaUtils.h"
#include "host/uConfigLocal.h"
#include "host/uSMContainer.h"
#include "host/uSMMonitor.h"
#include "support/TestDb.h"

namespace velumar::test {

// The instance folder of this test process, made once: the INI names the private
// database for both servers and port 1414 (the listeners take free ports anyway).
inline const std::string& PastaInstanciaMonitor() {
    static const std::string pasta = [] {
        auto dir = std::filesystem::temp_directory_path() /
                   ("velumar_monitor_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::string p = dir.string() + "/";
        // Logs and the INI go with the folder when the process ends.
        static struct Remover {
            std::filesystem::path d;
            ~Remover() {
                std::error_code ec;
                std::filesystem::remove_all(d, ec);
            }
        } remover{dir};
        SetExeFolder(p);
        TConfigLocal& c = ConfigLocal();
        const platform::ConnectionParams g = TestDbParams(false);
        const platform::ConnectionParams l = TestDbParams(true);
        c.SetDatasnapPortaTCP(1414);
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
        return p;
    }();
    return pasta;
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

// A service object on free ports of 127.0.0.1 with the monitor module registered.
inline std::unique_ptr<TVelumarServidor> IniciarServidorMonitor() {
    PastaInstanciaMonitor();
    TVelumarServidor::Opcoes o;
    o.PortasLivres = true;
    o.EnderecoEscuta = "127.0.0.1";
    auto s = std::make_unique<TVelumarServidor>(o);
    // Until the registration table carries the monitor, the tests register it themselves.
    if (!s->Registro().Find("TSMMonitor")) s->Registro().Register<TSMMonitor>("DSCMonitor", "TSMMonitor");
    s->ServiceCreate();
    s->ServiceStart();
    return s;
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

// One GET on a fresh connection.
inline RespostaHttp HttpGet(uint16_t porta, const std::string& alvo, const std::string& autorizacao) {
    std::optional<TravaParametrosWeb> trava;
    if (!autorizacao.empty()) trava.emplace();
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

}  // namespace velumar::test
