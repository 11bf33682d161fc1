// HostFixture: what the service object's tests share, on top of the shared harness
// (support/HostTestServer.h): the process's instance folder, a running TVelumarServidor
// on free ports with two small test modules registered, and the service log's text. The
// tests that call over HTTP set the web parameters themselves (ParametrosWeb, which
// holds their lock), so they call with HttpGetSemTrava.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>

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

using namespace velumar::test;

// The process's instance folder and INI, made once.
inline const std::string& Instancia() {
    static const std::string pasta = CriarPastaInstancia("host");
    return pasta;
}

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
        OpcoesServidorTeste op;
        op.Iniciar = iniciar;
        op.PararServico = [this] {
            {
                std::lock_guard lock(mutex);
                pedidoDeParada = true;
            }
            cv.notify_all();
        };
        op.Registrar = [](TVelumarServidor& s) {
            s.Registro().Register<TSMTesteHost>("DSCTesteHost", "TSMTesteHost");
            s.Registro().Register<TSMTesteFechado>("DSCTesteFechado", "TSMTesteFechado");
            s.Registro().AllowBeforeLogin("TSMTesteHost");
        };
        srv = IniciarServidorTeste(op);
    }

    std::unique_ptr<RpcClient> Cliente(const std::map<std::string, std::string>& props =
                                           RpcClient::TerminalProperties()) {
        return ConectarCliente(*srv, props);
    }

    std::string LogServico() { return LerArquivo(srv->Logs().ServiceLogFile(platform::Now())); }

    std::unique_ptr<TVelumarServidor> srv;
    std::mutex mutex;
    std::condition_variable cv;
    bool pedidoDeParada = false;
};

}  // namespace hosttest
