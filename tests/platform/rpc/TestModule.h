// TestModule: a small server module, its transfer classes and a fake provider source that
// the application-server tests register and call over both transports. An Observer
// records module creations and destructions and session events so that the tests can
// see the session life cycle from outside.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/packet/DataPacket.h"
#include "platform/rpc/Module.h"
#include "platform/rpc/Transfer.h"

namespace rpctest {

using platform::Currency;
using platform::TDateTime;
using platform::Variant;
namespace json = boost::json;

// A JSON value written as text, for the expected values of the tests.
inline json::value P(std::string_view text) { return json::parse(text); }

VELUMAR_ENUM(TTipoTeste, ttPrimeiro, ttSegundo, ttTerceiro)

struct TItemTeste {
    int32_t Codigo = 0;
    std::string Nome;
};
VELUMAR_TRANSFER(TItemTeste, "uTeste", Codigo, Nome)

struct TSessaoTeste {
    int32_t Usuario_Id = 0;
    std::string Usuario_Login;
};
VELUMAR_TRANSFER(TSessaoTeste, "uTeste", Usuario_Id, Usuario_Login)

struct TObjetoTeste {
    int32_t FId = 0;
    int64_t Grande = 0;
    std::string Nome = "padrão";
    bool eAtivo = false;
    double Fator = 0;
    Currency Valor;
    TDateTime Data;
    TTipoTeste Tipo = ttSegundo;
    Variant Dados;
    TSessaoTeste Sessao;
    std::shared_ptr<TItemTeste> Opcional;
    platform::rpc::ObjectList<TItemTeste> Itens;
    std::vector<int32_t> Numeros;
};
VELUMAR_TRANSFER(TObjetoTeste, "uTeste", FId, Grande, Nome, eAtivo, Fator, Valor, Data, Tipo, Dados, Sessao,
                 Opcional, Itens, Numeros)

struct TVazio {};
VELUMAR_TRANSFER0(TVazio, "uTeste")

struct TItemPrivado {
public:
    int32_t Id() const { return FId; }
    void SetId(int32_t v) { FId = v; }

private:
    int32_t FId = 0;
    VELUMAR_TRANSFER_ACCESS(TItemPrivado)
};
VELUMAR_TRANSFER(TItemPrivado, "uTeste", FId)

struct TItemIgual : TItemTeste {};
VELUMAR_TRANSFER_DERIVED0(TItemIgual, TItemTeste, "uTeste")

struct TObjetoDerivado : TObjetoTeste {
    std::string Extra = "x";
};
VELUMAR_TRANSFER_DERIVED(TObjetoDerivado, TObjetoTeste, "uTeste", Extra)

// What the tests watch from outside the server.
struct Observer {
    std::mutex mutex;
    std::condition_variable cv;
    int created = 0;
    int destroyed = 0;
    std::vector<std::string> destroyedSessions;
    std::vector<std::string> openedSessions;
    std::vector<std::string> closedSessions;
    std::vector<std::string> errors;  // what reached the server's error hook ("class: message")
    int active = 0;      // calls inside Entrar right now, per process
    int maxActive = 0;
    int waiting = 0;     // calls inside Aguardar right now
    bool gateOpen = false;  // lets the calls inside Aguardar return

    void Reset();
    void Notify(const std::function<void(Observer&)>& change);
    // Waits (bounded, so a fault fails the test instead of hanging it) for pred.
    bool WaitFor(const std::function<bool(Observer&)>& pred);
    static Observer& Get();
};

// Provider source standing in for the database: hands out `rows` rows and fails every
// delta row whose Nome is "ruim".
class FakeSource : public platform::rpc::ProviderSource {
public:
    Variant GetRecords(const platform::rpc::GetRecordsRequest& request, int32_t& recsOut) override;
    platform::rpc::ApplyUpdatesResult ApplyUpdates(const Variant& delta, int32_t maxErrors) override;
    static std::shared_ptr<platform::DataPacket> Rows(int n);
    std::vector<std::string> applied;
};

class TSMOutro : public platform::rpc::ServerModule {
public:
    void OnCreate() override;
    void OnDestroy() override;
    std::string SessaoDoModulo() { return GetSession() ? GetSession()->Name() : "(nenhuma)"; }
    static void Publish(platform::rpc::MethodTable<TSMOutro>& t) {
        t.Publish("SessaoDoModulo", &TSMOutro::SessaoDoModulo);
    }
};

class TSMTeste : public platform::rpc::ServerModule {
public:
    TSMTeste();
    void OnCreate() override;
    void OnDestroy() override;

    int32_t Soma(int32_t a, int32_t b) { return a + b; }
    std::string Eco(const std::string& s) { return s; }
    bool Dividir(int64_t a, int64_t b, int64_t& pQuociente, std::string& pMensagem);
    void Acumular(int32_t valor, int32_t& pTotal) { pTotal += valor; }
    Currency Dobro(Currency v) { return v * int64_t(2); }
    Currency Moeda(Currency v) { return v; }
    TDateTime DiaSeguinte(TDateTime d) { return platform::IncDay(d); }
    double Metade(double v) { return v / 2; }
    bool Negar(bool v) { return !v; }
    Variant Pacote(int32_t linhas);
    int32_t ContarLinhas(Variant pacote);
    Variant Tipos(Variant v) { return v; }
    TObjetoTeste Transformar(TObjetoTeste o);
    std::shared_ptr<TObjetoDerivado> Derivar(std::shared_ptr<TObjetoDerivado> o);
    std::shared_ptr<TObjetoTeste> Nulo() { return nullptr; }
    TTipoTeste Proximo(TTipoTeste t) { return TTipoTeste((int(t) + 1) % 3); }
    json::value Json(const json::value& v);
    void Falhar(const std::string& mensagem);
    void FalharStd();
    // Runs one round of `plano` ("c|w|ok": one step per round, each call the next round;
    // a new plan starts at its first): "ok" answers the round's number, "c" loses a lock
    // conflict, "w" loses one and words it as its own failure, "dc", "tc" and "hc" lose one
    // after a durable write, with a transaction left open and after an outside request,
    // "e" fails for another reason.
    int32_t Rodadas(const std::string& plano);
    int64_t Instancia() { return instance_; }
    std::string SessaoAtual();
    std::string Outro();
    void Entrar(int32_t ms);
    // Returns once the test opens the observer's gate (or its bounded wait ends).
    void Aguardar();
    void Login(int32_t usuario);
    std::string Versao() { return "1.0"; }
    std::string Propriedade(const std::string& nome);
    bool Web();
    int32_t Secreto() { return 42; }  // not published

    static void Publish(platform::rpc::MethodTable<TSMTeste>& t);

    FakeSource* source = nullptr;

private:
    int64_t instance_;
    std::string plano_;
    int32_t rodada_ = 0;
};

}  // namespace rpctest
