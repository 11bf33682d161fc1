// TestModule: the test server module's methods and the fake provider source.
// The field tables of the test transfer classes are built here, once.
#define VELUMAR_TRANSFER_DEFINITIONS
#include "TestModule.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/core/CallEffects.h"
#include "platform/core/Exception.h"
#include "platform/db/DbError.h"
#include "platform/rpc/Session.h"

namespace rpctest {

using platform::DataPacket;
using platform::FieldType;
using platform::PacketField;
using platform::RowState;

// The local static gives one Observer per process, built on first use, so server threads and tests
// see the same counters.
Observer& Observer::Get() {
    static Observer o;
    return o;
}

// Call it while no Entrar or Aguardar is running: a call that entered before the reset would still
// decrement afterwards and leave its counter at -1. Waiters are not woken.
void Observer::Reset() {
    std::lock_guard lock(mutex);
    created = destroyed = active = maxActive = waiting = 0;
    gateOpen = false;
    destroyedSessions.clear();
    openedSessions.clear();
    closedSessions.clear();
    errors.clear();
}

// Runs change under the mutex, so change must not call back into Notify, Reset or WaitFor, which
// would lock it again. Waking comes after the unlock, and reaches every waiter because each may be
// waiting for a different condition.
void Observer::Notify(const std::function<void(Observer&)>& change) {
    {
        std::lock_guard lock(mutex);
        change(*this);
    }
    cv.notify_all();
}

// Evaluates pred under the mutex and returns at once if it already holds. The result is false if
// it still does not hold after 20 seconds.
bool Observer::WaitFor(const std::function<bool(Observer&)>& pred) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(20), [&] { return pred(*this); });
}

// Ids run from 1 to n and Valor is a quarter of the Id, so row 3 is 3, "linha 3", 0.75. With n at
// zero the packet has its fields but no rows.
std::shared_ptr<DataPacket> FakeSource::Rows(int n) {
    auto p = std::make_shared<DataPacket>(std::vector<PacketField>{
        PacketField{"Id", FieldType::Integer}, PacketField{"Nome", FieldType::String, 30},
        PacketField{"Valor", FieldType::Currency}});
    for (int i = 1; i <= n; ++i)
        p->AppendRow({Variant(i), Variant("linha " + std::to_string(i)), Variant(Currency(i) / Currency(4))});
    return p;
}

// A negative count gives 3 rows, any other count exactly that many. No position is kept between
// calls, so each answer starts again at Id 1.
Variant FakeSource::GetRecords(const platform::rpc::GetRecordsRequest& request, int32_t& recsOut) {
    auto p = Rows(request.count < 0 ? 3 : request.count);
    recsOut = int32_t(p->RowCount());
    return Variant(std::shared_ptr<const DataPacket>(p));
}

platform::rpc::ApplyUpdatesResult FakeSource::ApplyUpdates(const Variant& delta, int32_t maxErrors) {
    auto packet = DataPacket::FromVariant(delta);
    // Built with the delta's own fields so that a refused row can be copied across whole, together
    // with its state.
    auto errors = std::make_shared<DataPacket>(packet->Fields());
    platform::rpc::ApplyUpdatesResult r;
    for (size_t row = 0; row < packet->RowCount(); ++row) {
        // Original rows carry no change to apply, so they count neither as applied nor as errors.
        if (packet->State(row) == RowState::Original) continue;
        const Variant& nome = packet->Value(row, "Nome");
        if (nome.AsString() == "ruim") {
            ++r.errorCount;
            auto values = packet->Row(row);
            errors->AppendRow(std::vector<Variant>(values.begin(), values.end()), packet->State(row));
        } else {
            applied.push_back(nome.AsString());
        }
    }
    // Without failures r.errors keeps its default value instead of holding a packet with no rows.
    if (r.errorCount > 0) r.errors = Variant(std::shared_ptr<const DataPacket>(errors));
    return r;
}

namespace {
// Atomic because modules can be created on several threads at once. It is not part of
// Observer::Reset, so numbers keep growing and Instancia can tell two module objects apart.
std::atomic<int64_t> nextInstance{0};
}

TSMTeste::TSMTeste() : instance_(++nextInstance) {}

void TSMTeste::OnCreate() {
    Observer::Get().Notify([](Observer& o) { ++o.created; });
    auto src = std::make_unique<FakeSource>();
    // The raw pointer is taken before the move, since src is null afterwards. Ownership goes to
    // AddProvider and source only observes.
    source = src.get();
    auto& p = AddProvider("dspTeste", std::move(src));
    p.BeforeGetRecords = [](Variant& owner) {
        // Only empty owner data is replaced, so a value sent by the caller comes through
        // unchanged.
        if (owner.IsEmpty()) owner = Variant("antes");
    };
    p.AfterApplyUpdates = [](Variant& owner) { owner = Variant(owner.AsString() + "+aplicado"); };
}

void TSMTeste::OnDestroy() {
    // The name is copied before the observer's lock is taken. A module without a session is
    // recorded under an empty name.
    std::string name = GetSession() ? GetSession()->Name() : "";
    Observer::Get().Notify([&](Observer& o) {
        ++o.destroyed;
        o.destroyedSessions.push_back(name);
    });
}

// TSMOutro leaves the Observer alone, so modules made through Outro do not alter the created and
// destroyed counts.
void TSMOutro::OnCreate() {}
void TSMOutro::OnDestroy() {}

// pMensagem is both read and written, while pQuociente is only written, and only on success.
// Dividing 7 by 2 with "x" gives 3, "x: ok" and true; dividing by 0 gives "x: divisão por zero"
// and false.
bool TSMTeste::Dividir(int64_t a, int64_t b, int64_t& pQuociente, std::string& pMensagem) {
    if (b == 0) {
        pMensagem = pMensagem + ": divisão por zero";
        return false;
    }
    pQuociente = a / b;
    pMensagem = pMensagem + ": ok";
    return true;
}

Variant TSMTeste::Pacote(int32_t linhas) { return Variant(std::shared_ptr<const DataPacket>(FakeSource::Rows(linhas))); }

int32_t TSMTeste::ContarLinhas(Variant pacote) { return int32_t(DataPacket::FromVariant(pacote)->RowCount()); }

// Works on its own copy and changes fields of several kinds, so a test can see that values
// travelled both ways.
TObjetoTeste TSMTeste::Transformar(TObjetoTeste o) {
    o.FId += 1;
    o.Nome += "!";
    o.Valor += Currency(1);
    o.Tipo = ttTerceiro;
    o.Sessao.Usuario_Id *= 10;
    auto& item = o.Itens.Add();
    // Add has already run, so the size includes the new item: after two items, this one gets
    // Codigo 3.
    item.Codigo = int32_t(o.Itens.size());
    item.Nome = "novo";
    // Here the size is taken before the push, so {5, 6} becomes {5, 6, 2}.
    o.Numeros.push_back(int32_t(o.Numeros.size()));
    // A packet in Dados is replaced by its row count, which changes the type the Variant holds; an
    // empty one stays empty.
    if (!o.Dados.IsEmpty()) o.Dados = Variant(int64_t(DataPacket::FromVariant(o.Dados)->RowCount()));
    return o;
}

std::shared_ptr<TObjetoDerivado> TSMTeste::Derivar(std::shared_ptr<TObjetoDerivado> o) {
    // A null object passes through as null. With default fields, Extra becomes "xpadrão".
    if (o) o->Extra += o->Nome;
    return o;
}

json::value TSMTeste::Json(const json::value& v) {
    json::object o;
    o["recebido"] = v;
    return o;
}

void TSMTeste::Falhar(const std::string& mensagem) { throw platform::Exception(mensagem, "EFalhaTeste"); }

void TSMTeste::FalharStd() { throw std::runtime_error("quebrou"); }

// The plan and the round live in the module object, so the sequence advances only while the same
// instance serves the calls. Sending the same plan again continues it rather than restarting.
int32_t TSMTeste::Rodadas(const std::string& plano) {
    if (plano != plano_) {
        plano_ = plano;
        rodada_ = 0;
    }
    std::vector<std::string> passos;
    for (size_t i = 0;;) {
        const size_t fim = plano.find('|', i);
        // For the last step fim is npos and substr stops at the end of the text. An empty plan
        // gives one empty step.
        passos.push_back(plano.substr(i, fim - i));
        if (fim == std::string::npos) break;
        i = fim + 1;
    }
    // Counted before anything is thrown, so a failed round is used up and a repeated call takes
    // the next step. With "c|w|ok" the first two calls throw and the third returns 3.
    const int32_t rodada = ++rodada_;
    // Past the end of the plan the last step repeats: a fourth call of "c|w|ok" runs "ok" again
    // and returns 4.
    const std::string passo = passos.at(size_t(std::min<int32_t>(rodada, int32_t(passos.size())) - 1));
    const platform::EMySQLNativeException conflito("Deadlock found when trying to get lock", 1213);
    if (passo == "ok") return rodada;
    if (passo == "c") throw conflito;
    if (passo == "w") {
        // The exception thrown next says nothing of a lock, so the conflict is made known through
        // this note.
        platform::effects::NoteLockConflict();
        throw platform::Exception("Erro ao gravar a venda!", "EFalhaTeste");
    }
    // These three steps throw the same exception as "c"; only the effect noted beforehand sets
    // them apart.
    if (passo == "dc") platform::effects::NoteDurable();
    if (passo == "tc") platform::effects::NoteTransactionOpened();
    if (passo == "hc") platform::effects::NoteOutsideCall();
    if (passo == "dc" || passo == "tc" || passo == "hc") throw conflito;
    // Reached by "e" and by any step not recognised above.
    throw platform::Exception("Saldo insuficiente.", "EFalhaTeste");
}

// Asks for the current session, whereas Outro reports the session held by a newly created module.
std::string TSMTeste::SessaoAtual() {
    auto* s = platform::rpc::Session::Current();
    return s ? s->Name() : "(nenhuma)";
}

std::string TSMTeste::Outro() {
    auto outro = ServerModule::Create<TSMOutro>();
    return outro->SessaoDoModulo();
}

void TSMTeste::Entrar(int32_t ms) {
    Observer::Get().Notify([](Observer& o) {
        ++o.active;
        o.maxActive = std::max(o.maxActive, o.active);
    });
    // Sleeps outside the observer's lock. Inside it, calls would queue on the mutex and maxActive
    // could not rise above 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    Observer::Get().Notify([](Observer& o) { --o.active; });
}

void TSMTeste::Aguardar() {
    Observer& o = Observer::Get();
    // Announced before blocking, so a test can wait for the expected number of waiting calls and
    // then open the gate. It should open it through Notify, which wakes them.
    o.Notify([](Observer& x) { ++x.waiting; });
    o.WaitFor([](Observer& x) { return x.gateOpen; });
    o.Notify([](Observer& x) { --x.waiting; });
}

void TSMTeste::Login(int32_t usuario) {
    platform::rpc::Principal p;
    p.Usuario_Id = usuario;
    p.Usuario_Login = "usuario" + std::to_string(usuario);
    // Needs a module that has a session. Login(7) sets the principal to id 7 and login "usuario7".
    GetSession()->SetPrincipal(p);
}

std::string TSMTeste::Propriedade(const std::string& nome) { return GetSession()->Property(nome); }

bool TSMTeste::Web() {
    auto* ctx = platform::rpc::RequestContext::Current();
    // Outside a request there is no context and the answer is false.
    return ctx && ctx->webCaller;
}

void TSMTeste::Publish(platform::rpc::MethodTable<TSMTeste>& t) {
    using platform::rpc::Out;
    // Parameter names follow the order of the C++ signature. Out marks pQuociente as result only;
    // pMensagem and pTotal stay unmarked because their incoming values are read. The provider name
    // must match the one OnCreate registers.
    t.Publish("Soma", &TSMTeste::Soma, {"a", "b"})
        .Publish("Eco", &TSMTeste::Eco, {"s"})
        .Publish("Dividir", &TSMTeste::Dividir, {"a", "b", Out("pQuociente"), "pMensagem"})
        .Publish("Acumular", &TSMTeste::Acumular, {"valor", "pTotal"})
        .Publish("Dobro", &TSMTeste::Dobro, {"v"})
        .Publish("Moeda", &TSMTeste::Moeda, {"v"})
        .Publish("DiaSeguinte", &TSMTeste::DiaSeguinte, {"d"})
        .Publish("Metade", &TSMTeste::Metade, {"v"})
        .Publish("Negar", &TSMTeste::Negar, {"v"})
        .Publish("Pacote", &TSMTeste::Pacote, {"linhas"})
        .Publish("ContarLinhas", &TSMTeste::ContarLinhas, {"pacote"})
        .Publish("Tipos", &TSMTeste::Tipos, {"v"})
        .Publish("Transformar", &TSMTeste::Transformar, {"o"})
        .Publish("Derivar", &TSMTeste::Derivar, {"o"})
        .Publish("Nulo", &TSMTeste::Nulo)
        .Publish("Proximo", &TSMTeste::Proximo, {"t"})
        .Publish("Json", &TSMTeste::Json, {"v"})
        .Publish("Falhar", &TSMTeste::Falhar, {"mensagem"})
        .Publish("FalharStd", &TSMTeste::FalharStd)
        .Publish("Rodadas", &TSMTeste::Rodadas, {"plano"})
        .Publish("Instancia", &TSMTeste::Instancia)
        .Publish("SessaoAtual", &TSMTeste::SessaoAtual)
        .Publish("Outro", &TSMTeste::Outro)
        .Publish("Entrar", &TSMTeste::Entrar, {"ms"})
        .Publish("Aguardar", &TSMTeste::Aguardar)
        .Publish("Login", &TSMTeste::Login, {"usuario"})
        .Publish("Versao", &TSMTeste::Versao)
        .Publish("Propriedade", &TSMTeste::Propriedade, {"nome"})
        .Publish("Web", &TSMTeste::Web)
        .Provider("dspTeste");
}

}  // namespace rpctest
