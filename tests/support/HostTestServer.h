// HostTestServer: the in-process server harness every host test program shares. The
// instance folder of a test process (INI naming the private database and a TCP port of
// the process's own), a service object started on free ports with the test's own
// classes registered, principals bound to client sessions as a login would, named locks
// of the database server for settings several test processes read, guards that put
// changed parameters and INI keys back even when an assertion fails, one clean-up list
// run in one order, the web caller's credentials, Basic authorization and one-shot HTTP
// GETs and POSTs, and the fixture of a module's end-to-end tests. Each test folder keeps only what
// is its own (modules of the tests, fixtures, builders of rows). The Beast code lives in HostTestServer.cpp, so a test file that
// includes this header does not compile it again.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "base/KaUtils.h"
#include "host/uConfigLocal.h"
#include "host/uSMContainer.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Session.h"
#include "support/RpcClient.h"
#include "support/TestDb.h"

class TConfigLocal;

namespace velumar::test {

// ---- The process's instance folder ----

// Points the INI's write and read connections at the private database.
void GravarBancoNoIni(TConfigLocal& c);

// The TCP port a test process writes in its INI. The server's identity in the session
// table is "<address>:<port>" and a starting server closes the sessions left active under
// its identity, so two test processes must never share it: the port is one the system
// handed out to a socket this process keeps bound until it ends (the listeners take free
// ports of their own anyway).
int PortaDoProcesso();

// Makes the folder "velumar_<nome>_<pid>" under the temporary folder (and `subpasta`
// inside it when given), removed when the process ends, sets it as the process's
// instance folder and writes the INI: the private database and the process's own TCP
// port. Gives the folder with its trailing slash.
// Callers keep the result in a function-local static so this runs once per process.
std::string CriarPastaInstancia(const std::string& nome, const std::string& subpasta = {});

// ---- The server ----

struct OpcoesServidorTeste {
    // "0.0.0.0" listens on all of the machine's addresses.
    std::string Endereco = "127.0.0.1";
    // Registers the test's own classes (and opens them before login) before creation.
    std::function<void(TVelumarServidor&)> Registrar;
    // The stop request of the stop watch (see TVelumarServidor::Opcoes).
    std::function<void()> PararServico;
    // False leaves the server created but not started.
    bool Iniciar = true;
};

// A service object on free ports, created (and started unless told otherwise) in the
// instance folder the caller made first.
std::unique_ptr<TVelumarServidor> IniciarServidorTeste(const OpcoesServidorTeste& opcoes = {});

// A TCP client of the server with a session connected with `propriedades` (a terminal's
// by default).
std::unique_ptr<RpcClient> ConectarCliente(TVelumarServidor& servidor,
                                           const std::map<std::string, std::string>& propriedades);
std::unique_ptr<RpcClient> ConectarCliente(TVelumarServidor& servidor);

// Binds a principal to the client's session on the server side, as a successful login
// would; false when the server does not know the session.
[[nodiscard]] bool VincularPrincipal(TVelumarServidor& servidor, const RpcClient& cliente,
                                     const platform::rpc::Principal& principal);

// ---- Answers ----

// The data packet of an answer ({"packet": "<xml>"}).
std::shared_ptr<const platform::DataPacket> PacoteDe(const boost::json::value& v);
// The names of a packet's columns, in order.
std::vector<std::string> Colunas(const platform::DataPacket& p);

// ---- Files and waits ----

std::string LerArquivo(const std::string& caminho);
// Every file under the folder (the service logs of an instance's "Log"), one after the
// other; empty when the folder does not exist.
std::string LerArquivosDaPasta(const std::string& pasta);

// Waits for `cond` without asserting any duration: the deadline only keeps a broken run
// from hanging.
bool Aguardar(const std::function<bool()>& cond, std::chrono::seconds limite = std::chrono::seconds(60));

// ---- Shared settings ----

// The named database lock of support/TestDb.h under the name the host tests use.
using TravaBanco = TravaNomeada;

// The lock of the web user and password parameters: the host's authentication tests
// change them for a moment, and whoever reads them or calls over REST with them holds it.
class TravaParametrosWeb : public TravaNomeada {
public:
    TravaParametrosWeb();
};

// Rows of VRK.Parametro a test changes, put back as they were (value and file, or no
// row) when the guard ends, whatever the test's assertions did. Guard every name before
// its first change. Given a lock's name, the guard holds that database lock from its
// start until the rows are back, so the test processes that change the same rows take
// turns.
class ParametrosRestaurados {
public:
    ParametrosRestaurados() = default;
    explicit ParametrosRestaurados(const std::string& trava);
    ~ParametrosRestaurados() { Restaurar(); }
    ParametrosRestaurados(const ParametrosRestaurados&) = delete;
    ParametrosRestaurados& operator=(const ParametrosRestaurados&) = delete;

    // Remembers the row's present state (once per name).
    void Guardar(const std::string& nome);
    // Guards the row, then writes its value (inserting the row when missing).
    void Definir(const std::string& nome, const std::string& valor);
    // Puts every guarded row back now (the guard ends doing it otherwise).
    void Restaurar();
    // Guards the row, then deletes it (a test of a missing parameter); its agency rows
    // (VRK.ParametroSeccionamento) go with it and do not come back.
    void Remover(const std::string& nome);

private:
    struct Anterior {
        std::string Nome;
        bool Existia = false;
        std::optional<std::string> Valor;
        std::optional<std::string> Arquivo;
    };
    platform::Connection& Db();
    std::unique_ptr<TravaNomeada> trava_;       // released after the rows are back
    std::unique_ptr<platform::Connection> db_;  // opened at the first use
    std::vector<Anterior> anteriores_;
};

// The web user and password set for the scope, under the web-parameter lock; the
// previous values come back at the end.
class ParametrosWeb {
public:
    ParametrosWeb(const std::string& usuario, const std::string& senha);
    void Definir(const std::string& usuario, const std::string& senha);

private:
    TravaParametrosWeb trava_;
    ParametrosRestaurados restaurar_;
};

// Keys of the process's INI ("ConfigPadrao" unless told) a test writes, put back (or
// removed) when the guard ends. Guard a key before a setter of TConfigLocal changes it.
class IniRestaurado {
public:
    IniRestaurado() = default;
    ~IniRestaurado();
    IniRestaurado(const IniRestaurado&) = delete;
    IniRestaurado& operator=(const IniRestaurado&) = delete;

    // Remembers the key's present value (or its absence), once per key.
    void Guardar(const std::string& chave, const std::string& secao = "ConfigPadrao");
    // Guards the key, then writes it.
    void Gravar(const std::string& chave, const std::string& valor, const std::string& secao = "ConfigPadrao");

private:
    struct Anterior {
        std::string Secao, Chave;
        std::optional<std::string> Valor;
    };
    std::vector<Anterior> anteriores_;
};

// Statements that undo what a test wrote, run newest first (rows that point at others
// go before them) when the list ends or Executar is called; an error in one does not
// stop the rest. A DELETE goes by the keys of the rows it picks (ExecutarLimpeza). A fixture whose tests list their statements in the order they must run
// (each row's dependants before it) calls NaOrdemEscrita() once before the first.
class ListaDeLimpeza {
public:
    ListaDeLimpeza() = default;
    ~ListaDeLimpeza() { Executar(); }
    ListaDeLimpeza(const ListaDeLimpeza&) = delete;
    ListaDeLimpeza& operator=(const ListaDeLimpeza&) = delete;

    // Tests that race two clients name their rows from both threads.
    void push_back(std::string sql) {
        const std::lock_guard<std::mutex> vez(mutex_);
        sql_.push_back(std::move(sql));
    }
    // Runs before every statement listed so far, whatever the order.
    void Primeiro(std::string sql);
    void NaOrdemEscrita() { naOrdemEscrita_ = true; }
    void Executar();

private:
    std::mutex mutex_;
    std::vector<std::string> sql_;
    bool naOrdemEscrita_ = false;
};

// ---- The web caller ----

// The web caller's user and password as the database holds them (the demo values are
// written when the parameters are missing, never changed when present).
struct CredenciaisWeb {
    std::string Usuario;
    std::string Senha;
};

CredenciaisWeb GarantirCredenciaisWeb(platform::Connection& db);

struct RespostaHttp {
    int Status = 0;
    std::string Corpo;
    std::string ContentType;
};

std::string BasicAuth(const std::string& usuario, const std::string& senha);

// One GET on a fresh connection to `endereco`, without the web-parameter lock: for
// callers that already hold it (a test that sets the parameters itself).
RespostaHttp HttpGetSemTrava(const std::string& endereco, uint16_t porta, const std::string& alvo,
                             const std::string& autorizacao);
inline RespostaHttp HttpGetSemTrava(uint16_t porta, const std::string& alvo, const std::string& autorizacao) {
    return HttpGetSemTrava("127.0.0.1", porta, alvo, autorizacao);
}

// One GET on a fresh connection; with credentials it holds the web-parameter lock, so
// no other test process changes them mid-call.
RespostaHttp HttpGetEm(const std::string& endereco, uint16_t porta, const std::string& alvo,
                       const std::string& autorizacao);
inline RespostaHttp HttpGet(uint16_t porta, const std::string& alvo, const std::string& autorizacao) {
    return HttpGetEm("127.0.0.1", porta, alvo, autorizacao);
}

// One POST of `corpo` (a JSON text) on a fresh connection; with credentials it holds the
// web-parameter lock, as HttpGet does.
RespostaHttp HttpPostEm(const std::string& endereco, uint16_t porta, const std::string& alvo,
                        const std::string& corpo, const std::string& autorizacao);
inline RespostaHttp HttpPost(uint16_t porta, const std::string& alvo, const std::string& corpo,
                             const std::string& autorizacao) {
    return HttpPostEm("127.0.0.1", porta, alvo, corpo, autorizacao);
}

// ---- The fixture of a module's end-to-end tests ----

// A started server of the process's instance folder (the derived fixture makes it
// before calling SetUp), the web caller's credentials, a point-of-sale client `Pdv`
// whose session carries `Operador`, calls of the module's class `Classe` that give the
// result or the server's error text, REST calls as the web platform, the clean-up
// statements (run newest first once the server stopped) and the guard of the parameters
// the test changes.
class ServidorModuloTest : public ::testing::Test {
protected:
    explicit ServidorModuloTest(std::string classe) : Classe(std::move(classe)) {
        Operador.Usuario_Id = 3002;  // the seed operator "admin" at terminal 1 of agency 0001
        Operador.Usuario_Login = "admin";
        Operador.Seccionamento_Id = 1;
        Operador.Seccionamento_Codigo = "0001";
        Operador.Terminal_Id = 1;
    }
    void SetUp() override {
        db = OpenTestDb();
        Web = GarantirCredenciaisWeb(*db);
        Servidor = IniciarServidorTeste();
        ASSERT_TRUE(Servidor->Iniciado());
        if (PdvComOperador) {
            Conectar(Pdv);
        } else {
            Pdv.Open("127.0.0.1", Servidor->PortaTCPEscuta());
            Pdv.Connect(RpcClient::TerminalProperties("1"));
        }
    }
    // The parameters come back once the server stopped, before a derived fixture releases
    // the lock it changed them under.
    void TearDown() override {
        Pdv.Close();
        Servidor.reset();
        Limpeza.Executar();
        Parametros.Restaurar();
    }

    // Connects the client's session and binds the principal to it.
    void Conectar(RpcClient& cliente, const platform::rpc::Principal& principal) {
        cliente.Open("127.0.0.1", Servidor->PortaTCPEscuta());
        cliente.Connect(RpcClient::TerminalProperties("1"));
        ASSERT_TRUE(VincularPrincipal(*Servidor, cliente, principal)) << "sessão não encontrada";
    }
    void Conectar(RpcClient& cliente) { Conectar(cliente, Operador); }

    RpcReply Chamar(RpcClient& cliente, const std::string& metodo, boost::json::array args = {}) {
        return cliente.Call(Classe, metodo, std::move(args));
    }
    boost::json::value Chamar(const std::string& metodo, boost::json::array args = {}) {
        return Pdv.Call(Classe, metodo, std::move(args)).Result;
    }
    // The server's error text of a call that must fail ("" when it answered).
    std::string Erro(RpcClient& cliente, const std::string& metodo, boost::json::array args = {}) {
        try {
            cliente.Call(Classe, metodo, std::move(args));
        } catch (const RpcError& e) {
            return e.Message;
        }
        return {};
    }
    std::string Erro(const std::string& metodo, boost::json::array args = {}) {
        return Erro(Pdv, metodo, std::move(args));
    }
    RespostaHttp Rest(const std::string& caminho) {
        return HttpGet(Servidor->PortaHTTPEscuta(), "/datasnap/rest/" + Classe + "/" + caminho,
                       BasicAuth(Web.Usuario, Web.Senha));
    }

    std::string Classe;
    platform::rpc::Principal Operador;
    bool PdvComOperador = true;  // false: `Pdv` starts without a login
    std::unique_ptr<platform::Connection> db;
    CredenciaisWeb Web;
    std::unique_ptr<TVelumarServidor> Servidor;
    RpcClient Pdv;
    ListaDeLimpeza Limpeza;
    ParametrosRestaurados Parametros;
};

}  // namespace velumar::test
