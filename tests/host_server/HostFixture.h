// HostFixture: what the service object's tests share. Each test process gets its own
// instance folder (INI with the private database's coordinates and a TCP port of its
// own, so that the server identities of parallel test processes differ), a running
// TVelumarServidor on free ports with a small test module registered, an HTTP caller,
// the service log's text, and a database-held lock around the web user and password
// parameters, which the tests that call over HTTP set for themselves.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/core/detail/base64.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "base/KaUtils.h"
#include "host/uConfigLocal.h"
#include "host/uSMContainer.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Module.h"
#include "support/HostTestServer.h"
#include "support/RpcClient.h"
#include "support/TestDb.h"

namespace hosttest {

namespace json = boost::json;

// A module of the tests only: each method exercises one service-object service from
// inside a client call.
class TSMTesteHost : public platform::rpc::ServerModule {
public:
    std::string Eco(std::string texto) { return texto; }
    int64_t IdGravacao() { return int64_t(VelumarServidor->ConexaoMysqlGravacao()->ThreadId()); }
    int64_t IdLeitura() { return int64_t(VelumarServidor->ConexaoMysqlLeitura()->ThreadId()); }
    bool RegistrarSessao(int32_t usuario, int32_t seccionamento, int32_t terminal) {
        platform::Variant pacote = VelumarServidor->ResultOleVariantMaster(
            "SELECT " + std::to_string(usuario) + " AS Usuario_Id, " + std::to_string(seccionamento) +
            " AS Seccionamento_Id");
        return VelumarServidor->RegistrarSessaoDatasnap(pacote, terminal);
    }
    static void Publish(platform::rpc::MethodTable<TSMTesteHost>& t) {
        t.Publish("Eco", &TSMTesteHost::Eco, {"texto"});
        t.Publish("IdGravacao", &TSMTesteHost::IdGravacao);
        t.Publish("IdLeitura", &TSMTesteHost::IdLeitura);
        t.Publish("RegistrarSessao", &TSMTesteHost::RegistrarSessao, {"usuario", "seccionamento", "terminal"});
    }
};

// A class a TCP session may call only after its login.
class TSMTesteFechado : public platform::rpc::ServerModule {
public:
    bool Ativo() { return true; }
    static void Publish(platform::rpc::MethodTable<TSMTesteFechado>& t) { t.Publish("Ativo", &TSMTesteFechado::Ativo); }
};

using velumar::test::PortaDoProcesso;

// The process's instance folder and INI, made once.
inline const std::string& Instancia() {
    static std::string pasta = [] {
        std::string p = (std::filesystem::temp_directory_path() /
                         ("velumar_host_" + std::to_string(::getpid())))
                            .string();
        std::filesystem::remove_all(p);
        std::filesystem::create_directories(p);
        SetExeFolder(p);
        TConfigLocal& c = ConfigLocal();
        c.SetDatasnapPortaTCP(PortaDoProcesso());
        velumar::test::GravarBancoNoIni(c);
        c.SetReinicioForcado(false);
        return p;
    }();
    return pasta;
}

inline std::string LerArquivo(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Waits for `cond` without asserting any duration: the deadline only keeps a broken
// run from hanging.
inline bool Aguardar(const std::function<bool()>& cond, std::chrono::seconds limite = std::chrono::seconds(60)) {
    auto fim = std::chrono::steady_clock::now() + limite;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > fim) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

struct RespostaHttp {
    int status = 0;
    std::string corpo;
    std::string contentType;
};

inline std::string Basic(const std::string& user, const std::string& password) {
    return velumar::test::BasicAuth(user, password);
}

// Without the web-parameter lock: the tests that call with credentials hold it already
// (ParametrosWeb), and a second holder in the same process would wait on itself.
inline RespostaHttp HttpGet(uint16_t porta, const std::string& alvo, const std::string& auth) {
    velumar::test::RespostaHttp r = velumar::test::HttpGetSemTrava(porta, alvo, auth);
    return RespostaHttp{r.Status, std::move(r.Corpo), std::move(r.ContentType)};
}

// Holds a lock of the database server while a test depends on the web parameters, and
// sets them; the previous values come back at the end.
class ParametrosWeb {
public:
    ParametrosWeb(const std::string& usuario, const std::string& senha) : db_(velumar::test::OpenTestDb()) {
        platform::Query q(db_.get());
        q.Open("SELECT GET_LOCK('velumar_host_parametros_web', 300)");
        if (q.Fields(0).AsInteger() != 1) throw std::runtime_error("trava dos parâmetros web não obtida");
        antigoUsuario_ = Ler("DataSnapWebUser");
        antigaSenha_ = Ler("DataSnapWebPassword");
        Definir(usuario, senha);
    }
    ~ParametrosWeb() {
        try {
            Definir(antigoUsuario_, antigaSenha_);
            db_->ExecSQL("SELECT RELEASE_LOCK('velumar_host_parametros_web')");
        } catch (...) {
        }
    }
    void Definir(const std::string& usuario, const std::string& senha) {
        Gravar("DataSnapWebUser", usuario);
        Gravar("DataSnapWebPassword", senha);
    }

private:
    std::string Ler(const std::string& nome) {
        platform::Query q(db_.get());
        q.SetSQL("SELECT Valor FROM Parametro WHERE Nome = :Nome");
        q.ParamByName("Nome").SetAsString(nome);
        q.Open();
        return q.RecordCount() ? q.Fields(0).AsString() : std::string();
    }
    void Gravar(const std::string& nome, const std::string& valor) {
        platform::Query q(db_.get());
        q.SetSQL("INSERT INTO Parametro (Nome, Valor) VALUES (:Nome, :Valor) ON DUPLICATE KEY UPDATE Valor = :Valor");
        q.ParamByName("Nome").SetAsString(nome);
        q.ParamByName("Valor").SetAsString(valor);
        q.ExecSQL();
    }
    std::unique_ptr<platform::Connection> db_;
    std::string antigoUsuario_, antigaSenha_;
};

// A running service object on free ports of 127.0.0.1.
class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        Instancia();
        ConfigLocal().SetDatasnapPortaTCP(PortaDoProcesso());
        ConfigLocal().SetReinicioForcado(false);
        Criar();
    }
    void TearDown() override { srv.reset(); }

    void Criar(bool iniciar = true) {
        TVelumarServidor::Opcoes op;
        op.PortasLivres = true;
        op.EnderecoEscuta = "127.0.0.1";
        op.PararServico = [this] {
            {
                std::lock_guard lock(mutex);
                pedidoDeParada = true;
            }
            cv.notify_all();
        };
        srv = std::make_unique<TVelumarServidor>(op);
        srv->Registro().Register<TSMTesteHost>("DSCTesteHost", "TSMTesteHost");
        srv->Registro().Register<TSMTesteFechado>("DSCTesteFechado", "TSMTesteFechado");
        srv->Registro().AllowBeforeLogin("TSMTesteHost");
        srv->ServiceCreate();
        if (iniciar) srv->ServiceStart();
    }

    std::unique_ptr<velumar::test::RpcClient> Cliente(std::map<std::string, std::string> props =
                                                          velumar::test::RpcClient::TerminalProperties()) {
        auto c = std::make_unique<velumar::test::RpcClient>();
        c->Open("127.0.0.1", srv->PortaTCPEscuta());
        c->Connect(props);
        return c;
    }

    std::string LogServico() { return LerArquivo(srv->Logs().ServiceLogFile(platform::Now())); }

    std::unique_ptr<TVelumarServidor> srv;
    std::mutex mutex;
    std::condition_variable cv;
    bool pedidoDeParada = false;
};

}  // namespace hosttest
