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
    // Leaves on the session's connections what a careless method could: a named lock, an
    // open transaction, a temporary table, a variable and a changed setting. Answers the
    // write connection's id.
    int64_t Sujar() {
        platform::Connection* c = VelumarServidor->ConexaoMysqlGravacao();
        platform::Connection* l = VelumarServidor->ConexaoMysqlLeitura();
        c->Run("SELECT GET_LOCK('velumar_teste_web', 0)");
        l->Run("SELECT GET_LOCK('velumar_teste_web_leitura', 0)");
        c->StartTransaction();
        c->Run("CREATE TEMPORARY TABLE TesteWebTemporaria (x INT)");
        c->Run("SET @teste_web = 1, SESSION sql_mode = 'ANSI_QUOTES'");
        return int64_t(c->ThreadId());
    }
    // What the session's write connection carries: "id|in_transaction|lock held|temporary
    // table|variable|sql_mode".
    std::string Estado() {
        platform::Connection* c = VelumarServidor->ConexaoMysqlGravacao();
        auto q = VelumarServidor->CriarADQueryGravacao();
        q->Open(
            "SELECT @@in_transaction, IFNULL(IS_USED_LOCK('velumar_teste_web') = CONNECTION_ID(), 0), "
            "IFNULL(@teste_web, 'nula'), @@sql_mode");
        std::string r = std::to_string(c->ThreadId()) + "|" + (c->InTransaction() ? "plataforma em transação|" : "");
        r += q->Fields(0).AsString() + "|" + q->Fields(1).AsString() + "|";
        // A temporary table left behind makes its creation fail.
        try {
            c->Run("CREATE TEMPORARY TABLE TesteWebTemporaria (x INT)");
            c->Run("DROP TEMPORARY TABLE TesteWebTemporaria");
            r += "0|";
        } catch (const platform::Exception&) {
            r += "1|";
        }
        return r + q->Fields(2).AsString() + "|" + q->Fields(3).AsString();
    }
    static void Publish(platform::rpc::MethodTable<TSMTesteHost>& t) {
        t.Publish("Eco", &TSMTesteHost::Eco, {"texto"});
        t.Publish("Sujar", &TSMTesteHost::Sujar);
        t.Publish("Estado", &TSMTesteHost::Estado);
        t.Publish("IdGravacao", &TSMTesteHost::IdGravacao);
        t.Publish("IdLeitura", &TSMTesteHost::IdLeitura);
        t.Publish("RegistrarSessao", &TSMTesteHost::RegistrarSessao, {"usuario", "seccionamento", "terminal"});
    }
};

// A module that keeps the write connection it was given when created, as some modules do.
class TSMTesteGuarda : public platform::rpc::ServerModule {
public:
    void OnCreate() override { FGuardada = VelumarServidor->ConexaoMysqlGravacao(); }
    int64_t IdGuardada() { return int64_t(FGuardada->ThreadId()); }
    static void Publish(platform::rpc::MethodTable<TSMTesteGuarda>& t) {
        t.Publish("IdGuardada", &TSMTesteGuarda::IdGuardada);
    }

private:
    platform::Connection* FGuardada = nullptr;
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
            s.Registro().Register<TSMTesteGuarda>("DSCTesteGuarda", "TSMTesteGuarda");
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
