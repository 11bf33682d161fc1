// End to end: the test module served over TCP (through tests/support/RpcClient) and over
// HTTP REST (a small Beast client below), on free ports of 127.0.0.1, with hooks standing
// in for the host's authentication, connect check, session listener and result format.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "TestModule.h"
#include "platform/core/Base64.h"
#include "platform/core/Text.h"
#include "platform/rpc/Server.h"
#include "support/RpcClient.h"

using namespace platform;
using namespace platform::rpc;
using namespace rpctest;
using velumar::test::RpcClient;
using velumar::test::RpcError;

namespace {

namespace beast = boost::beast;
namespace http = beast::http;

// The body is kept twice: parsed for comparing values, and as raw text for tests that compare
// exact bytes or need to show a reply that was not JSON.
struct HttpReply {
    int status = 0;
    json::value body;
    std::string pragma;
    std::string contentType;
    std::string raw;
};

// User and password are joined by a colon before encoding, as HTTP Basic asks, so a user name
// given here must not contain one.
std::string Basic(const std::string& user, const std::string& password) {
    return "Basic " + platform::Base64Encode(user + ":" + password);
}

// Sends one request on a connection of its own and blocks until the answer is read. There is no
// time limit, so a test whose request waits on a gate must run this on another thread and open the
// gate itself. The default credentials are the accepted ones; the connection ends with the local
// stream.
HttpReply HttpCall(uint16_t port, http::verb verb, const std::string& target, const std::string& body = "",
                   const std::string& auth = Basic("web", "segredo"), const std::string& pragma = "") {
    boost::asio::io_context ioc;
    beast::tcp_stream stream(ioc);
    stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    http::request<http::string_body> req{verb, target, 11};
    req.set(http::field::host, "127.0.0.1");
    // An empty auth sends no Authorization header at all, which is a different case from a header
    // with wrong or unreadable credentials. The 401 rows below try each of them.
    if (!auth.empty()) req.set(http::field::authorization, auth);
    if (!pragma.empty()) req.set(http::field::pragma, pragma);
    if (!body.empty()) {
        req.set(http::field::content_type, "application/json");
        req.body() = body;
    }
    // Derives Content-Length from the body, so it must follow the assignment of the body and
    // precede the write.
    req.prepare_payload();
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    HttpReply r;
    r.status = int(res.result_int());
    r.raw = res.body();
    // With an error code the parser does not throw: a reply that is not JSON leaves body null, and
    // the caller can still report raw.
    boost::system::error_code ec;
    r.body = json::parse(res.body(), ec);
    // An absent header reads as empty text, which SessionOf turns into an empty session name.
    r.pragma = std::string(res[http::field::pragma]);
    r.contentType = std::string(res[http::field::content_type]);
    return r;
}

std::string SessionOf(const std::string& pragma) {
    auto start = pragma.find("dssession=");
    if (start == std::string::npos) return {};
    start += 10;
    return pragma.substr(start, pragma.find(',', start) - start);
}

// Holds the connect hook of the web user "weblento" until the test lets it through, as a
// slow database connection would.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool entered = false, open = false;
    // Announces its arrival before it waits, so that WaitEntered can return while the caller is
    // held. The predicate covers spurious wake-ups and a gate already open, which lets the caller
    // through at once.
    void Pass() {
        std::unique_lock lock(mutex);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return open; });
    }
    // Returns once a caller is inside Pass, even if it arrived before this wait began. There is no
    // time limit.
    void WaitEntered() {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return entered; });
    }
    void Open() {
        std::lock_guard lock(mutex);
        open = true;
        cv.notify_all();
    }
};
// One gate for the whole process, built on first use, which C++ makes thread-safe. Nothing sets
// its flags back, so after Open it holds no later caller.
Gate& SlowConnectGate() {
    static Gate gate;
    return gate;
}

// The hooks stand in for the host: web callers must give web/segredo; a terminal named
// "recusado" is refused at authentication; a TCP client without station, IP or OS version
// has its session closed by the connect hook, as the host does.
ServerHooks TestHooks() {
    ServerHooks h;
    h.authenticate = [](const AuthRequest& a, RequestContext& ctx) {
        // Recorded before any check, because formatResult later recognises webnu by this fact.
        ctx.facts["usuario"] = a.user;
        // The database failing under the check, and the host's own refusal.
        if (a.user == "webbanco" || a.user == "banco")
            throw Exception("Table 'vrk.parametro' doesn't exist", "EMySQLNativeException");
        // Thrown without the database's exception class. The tests expect this text to reach the
        // caller with a 401, while the EMySQLNativeException above must become a 503 with a
        // constant message.
        if (a.user == "websemparametro") throw Exception("Parametro não configurado: DataSnapWebPassword");
        // Callers of any other protocol are judged by user name alone, so terminals in these tests
        // may send whatever password they like.
        if (a.protocol != "datasnap") return a.user != "recusado";
        // Four names share the password. The last three are accepted here and treated differently
        // later: webnu gets its result unwrapped, webfechado is refused by the connect hook, and
        // weblento is held at the gate there.
        bool ok = (a.user == "web" || a.user == "webnu" || a.user == "webfechado" || a.user == "weblento") &&
                  a.password == "segredo";
        ctx.webCaller = ok;
        return ok;
    };
    h.connect = [](Session& s, RequestContext& ctx) {
        if (ctx.transport != TransportKind::Tcp) {
            // Authentication has already accepted this user, so the throw shows how a refusal by
            // the connect hook is answered: with 403 instead of 401.
            if (ctx.user == "webfechado") throw Exception("Acesso web bloqueado.");
            if (ctx.user == "weblento") SlowConnectGate().Pass();
            return;
        }
        // Trim makes a property of blanks count as missing; the refused row with " " for
        // DSVersaoSO depends on it.
        if (Trim(s.Property(kPropEstacao)).empty() || Trim(s.Property(kPropIp)).empty() ||
            Trim(s.Property(kPropVersaoSO)).empty()) {
            // The hook ends the session itself before it throws. The connect test counts these
            // ends through the closed event, one for each terminal refused here.
            s.Close();
            throw Exception("Conexão não autorizada.");
        }
    };
    // Stored as "class: message". The test of the database failure looks for the exception class
    // at the very start of such an entry.
    h.error = [](const std::string& cls, const std::string& message) {
        Observer::Get().Notify([&](Observer& o) { o.errors.push_back(cls + ": " + message); });
    };
    // Changed through Notify, so that a test blocked in WaitFor sees the new entry.
    h.sessionEvents.created = [](Session& s) {
        Observer::Get().Notify([&](Observer& o) { o.openedSessions.push_back(s.Name()); });
    };
    h.sessionEvents.closed = [](Session& s) {
        Observer::Get().Notify([&](Observer& o) { o.closedSessions.push_back(s.Name()); });
    };
    // As the host does for web callers, but only for the user "webnu": the bare first element.
    h.formatResult = [](const RequestContext& ctx, HttpResult& r) {
        // find instead of operator[], because the context is const here. Without the fact, or for
        // another user, the reply keeps its usual {"result":[...]} form.
        auto it = ctx.facts.find("usuario");
        if (it == ctx.facts.end() || it->second != "webnu") return;
        r.contentType = "application/json";
        // A call with no values at all leaves the body as the server wrote it, since there is no
        // first element to take.
        if (!r.result.empty()) r.body = r.result[0];
    };
    return h;
}

// Members are destroyed in reverse order, so the server goes before the registry it was built on.
class ServerTest : public ::testing::Test {
protected:
    Registry registry;
    std::unique_ptr<Server> server;

    // The observer is shared by the whole process and has to be cleared before each test, or
    // counts of an earlier server would be added to this one's. Login is off by default; tests
    // about login switch it on before they call Start.
    void SetUp() override {
        Observer::Get().Reset();
        registry.Register<TSMTeste>("DSCTeste", "TSMTeste");
        registry.Register<TSMOutro>("DSCOutro", "TSMOutro");
        registry.SetLoginRequired(false);
    }
    // The address and the two thread settings are overwritten whatever the caller passes; every
    // other option is the caller's. The ports are known only once the server runs, so tests ask it
    // for them.
    void Start(ServerOptions o = {}) {
        o.bindAddress = "127.0.0.1";
        o.poolSize = 4;
        o.maxThreads = 8;
        server = std::make_unique<Server>(registry, o, TestHooks());
        server->Start();
    }
    // The pointer is null when a test has already dropped its server or never started one.
    void TearDown() override {
        if (server) server->Stop();
    }
    // Opens a connection and completes connect, so the session exists on return. Dropping the
    // returned pointer ends the connection, which later tests use to make sessions and pending
    // buffers go away.
    std::unique_ptr<RpcClient> Client() {
        auto c = std::make_unique<RpcClient>();
        c->Open("127.0.0.1", server->TcpPort());
        c->Connect(RpcClient::TerminalProperties());
        return c;
    }
    HttpReply Get(const std::string& target, const std::string& pragma = "") {
        return HttpCall(server->HttpPort(), http::verb::get, target, "", Basic("web", "segredo"), pragma);
    }
};

}  // namespace

TEST_F(ServerTest, TcpCallsWithInOutAndVarParameters) {
    Start();
    auto c = Client();
    EXPECT_EQ(c->Call("TSMTeste", "Soma", {2, 3}).Result, 5);
    EXPECT_EQ(c->Call("TSMTeste", "Eco", {"ação ✓"}).Result, "ação ✓");

    // Dividir(a, b, out pQuociente, var pMensagem): bool
    auto r = c->Call("TSMTeste", "Dividir", {7, 2, "conta"});
    EXPECT_EQ(r.Result, true);
    // 7 / 2 gives 3 in whole numbers. The function's own result travels apart from Out, which
    // holds the out and var values in declaration order.
    EXPECT_EQ(json::serialize(r.Out), R"([3,"conta: ok"])");
    // With a slot for the out parameter, whose value is ignored.
    r = c->Call("TSMTeste", "Dividir", {7, 0, 99, "conta"});
    EXPECT_EQ(r.Result, false);
    EXPECT_EQ(json::serialize(r.Out), R"([0,"conta: divisão por zero"])");

    r = c->Call("TSMTeste", "Acumular", {5, 10});
    // A method without a result answers null, and its var parameter comes back as 10 + 5.
    EXPECT_TRUE(r.Result.is_null());
    EXPECT_EQ(json::serialize(r.Out), "[15]");

    EXPECT_EQ(c->Call("TSMTeste", "Dobro", {1.25}).Result, 2.5);
    EXPECT_EQ(c->Call("TSMTeste", "Metade", {3}).Result, 1.5);
    EXPECT_EQ(c->Call("TSMTeste", "Negar", {false}).Result, true);
    // Enumerations travel by name, and the successor of the last one wraps to the first.
    EXPECT_EQ(c->Call("TSMTeste", "Proximo", {"ttTerceiro"}).Result, "ttPrimeiro");
    TDateTime day = EncodeDate(2026, 12, 31);
    // A date travels as the number in TDateTime's Value. Whole days are exact in a double, so the
    // two can be compared for equality, here across the end of a year.
    EXPECT_EQ(c->Call("TSMTeste", "DiaSeguinte", {day.Value}).Result.as_double(), EncodeDate(2027, 1, 1).Value);
    EXPECT_EQ(c->Call("TSMTeste", "Json", {P(R"({"a":[1]})")}).Result, P(R"({"recebido":{"a":[1]}})"));
    EXPECT_EQ(c->Call("TSMTeste", "Tipos", {P(R"({"currency":"1.5"})")}).Result, P(R"({"currency":"1.5"})"));
    // The same method answers true over REST, as the REST test below expects.
    EXPECT_EQ(c->Call("TSMTeste", "Web").Result, false);
}

TEST_F(ServerTest, PacketsAndTransferObjectsTravelBothWays) {
    Start();
    auto c = Client();
    json::value packet = c->Call("TSMTeste", "Pacote", {3}).Result;
    auto p = PacketFromJson(packet);
    ASSERT_EQ(p->RowCount(), 3u);
    // Rows are counted from 0, so index 2 is the third row.
    EXPECT_EQ(p->Value(2, "Nome").AsString(), "linha 3");
    // Raw counts ten-thousandths: 5000 is 0.5.
    EXPECT_EQ(p->Value(1, "Valor").AsCurrency().Raw(), 5000);
    // The packet goes back exactly as it was received, so the JSON form written by the server must
    // also be one it reads.
    EXPECT_EQ(c->Call("TSMTeste", "ContarLinhas", {packet}).Result, 3);

    // One object with every nesting the transfer has to carry here: a plain field, a currency, an
    // object inside the object, a packet inside a variant, and a list of items.
    TObjetoTeste o;
    o.FId = 1;
    o.Nome = "Zé";
    o.Valor = Currency::FromRaw(25000);
    o.Sessao.Usuario_Id = 2;
    o.Dados = Variant(std::shared_ptr<const DataPacket>(FakeSource::Rows(4)));
    o.Itens.Add().Nome = "primeiro";
    json::value sent = TransferToJson(o);
    json::value got = c->Call("TSMTeste", "Transformar", {sent}).Result;
    EXPECT_EQ(got.at("type"), "uTeste.TObjetoTeste");
    TObjetoTeste back;
    TransferFromJson(got, back);
    // What the module changes shows that each part arrived and came back: 1 became 2, the name
    // gained "!", 2.5 became 3.5 (25000 to 35000 raw), the user 2 became 20, the packet was
    // replaced by its row count and the list gained a second item.
    EXPECT_EQ(back.FId, 2);
    EXPECT_EQ(back.Nome, "Zé!");
    EXPECT_EQ(back.Valor.Raw(), 35000);
    EXPECT_EQ(back.Tipo, ttTerceiro);
    EXPECT_EQ(back.Sessao.Usuario_Id, 20);
    EXPECT_EQ(back.Dados.AsLargeInt(), 4);  // the module read the packet inside the object
    ASSERT_EQ(back.Itens.size(), 2u);
    EXPECT_EQ(back.Itens[1]->Nome, "novo");

    EXPECT_TRUE(c->Call("TSMTeste", "Nulo").Result.is_null());
    // The argument is a bare object of fields, while the answer has them under "fields". Extra
    // coming back changed shows that the field survived the trip in both directions.
    json::value derived = c->Call("TSMTeste", "Derivar", {P(R"({"Nome":"n","Extra":"e"})")}).Result;
    EXPECT_EQ(derived.at("fields").at("Extra"), "en");
    EXPECT_TRUE(c->Call("TSMTeste", "Derivar", {nullptr}).Result.is_null());
}

TEST_F(ServerTest, ExceptionsReachTheCallerWithClassAndMessage) {
    Start();
    auto c = Client();
    try {
        c->Call("TSMTeste", "Falhar", {"Saldo insuficiente."});
        // FAIL records the failure and returns from the test; it throws nothing, so the catch
        // below cannot swallow it.
        FAIL() << "sem erro";
    } catch (const RpcError& e) {
        EXPECT_EQ(e.ClassName, "EFalhaTeste");
        EXPECT_EQ(e.Message, "Saldo insuficiente.");
    }
    try {
        c->Call("TSMTeste", "FalharStd");
        FAIL() << "sem erro";
    } catch (const RpcError& e) {
        EXPECT_EQ(e.Message, "quebrou");
    }
    EXPECT_EQ(c->Call("TSMTeste", "Soma", {1, 1}).Result, 2);  // the session goes on
}

TEST_F(ServerTest, SessionLifeCycleOverTcp) {
    Start();
    auto a = Client();
    auto b = Client();
    ASSERT_NE(a->SessionName(), b->SessionName());
    // Instancia's value tells one module instance from another, so comparing it shows which calls
    // shared a module.
    json::value first = a->Call("TSMTeste", "Instancia").Result;
    EXPECT_EQ(a->Call("TSMTeste", "Instancia").Result, first);  // one instance per session and class
    EXPECT_NE(b->Call("TSMTeste", "Instancia").Result, first);
    EXPECT_EQ(a->Call("TSMTeste", "SessaoAtual").Result, json::value(a->SessionName()));
    EXPECT_EQ(a->Call("TSMTeste", "Outro").Result, json::value(a->SessionName()));  // a module it creates sees it too
    EXPECT_EQ(a->Call("TSMOutro", "SessaoDoModulo").Result, json::value(a->SessionName()));
    EXPECT_EQ(a->Call("TSMTeste", "Propriedade", {"DSEstacao"}).Result, "ESTACAO-TESTE");
    EXPECT_EQ(server->Sessions().Count(), 2u);
    {
        // The observer is also written from the server's side, so its fields are read under its
        // mutex. The block ends before the next call, because a hook that needs the same mutex
        // would otherwise wait for this thread.
        std::lock_guard lock(Observer::Get().mutex);
        // One for each of the two sessions, however many calls they made. The TSMOutro modules
        // must not add to this count.
        EXPECT_EQ(Observer::Get().created, 2);
        EXPECT_EQ(Observer::Get().destroyed, 0);
        EXPECT_EQ(Observer::Get().openedSessions.size(), 2u);
    }

    // Copied before Close, because the name is still needed to check what the server recorded.
    std::string name = a->SessionName();
    a->Close();
    // Closing the client does not wait for the server to end the session, so the event has to be
    // awaited.
    ASSERT_TRUE(Observer::Get().WaitFor([&](Observer& o) { return o.closedSessions.size() == 1; }));
    {
        std::lock_guard lock(Observer::Get().mutex);
        // Only the closed event was waited for, so the module must already be destroyed when that
        // event is reported.
        EXPECT_EQ(Observer::Get().destroyed, 1);
        EXPECT_EQ(Observer::Get().destroyedSessions, std::vector<std::string>{name});
        EXPECT_EQ(Observer::Get().closedSessions, std::vector<std::string>{name});
    }
    EXPECT_FALSE(server->Sessions().Find(name));
    EXPECT_EQ(b->Call("TSMTeste", "Soma", {1, 2}).Result, 3);
}

TEST_F(ServerTest, ConnectIsAuthenticatedAndCheckedByTheHooks) {
    Start();
    auto props = RpcClient::TerminalProperties();
    props["DSAuthenticationPassword"] = "senha-do-terminal";
    auto ok = std::make_unique<RpcClient>();
    ok->Open("127.0.0.1", server->TcpPort());
    ok->Connect(props);
    EXPECT_EQ(ok->Call("TSMTeste", "Propriedade", {"DSAuthenticationPassword"}).Result, "");  // not kept

    struct Case {
        const char* key;
        const char* value;
        const char* errorClass;
        const char* message;
    };
    // Each row spoils one property of an otherwise accepted set, so a refusal can have only that
    // cause.
    const Case refused[] = {
        {"DSVersaoSO", " ", "Exception", "Conexão não autorizada."},
        {"DSEstacao", "", "Exception", "Conexão não autorizada."},
        {"DSAuthenticationUser", "recusado", "EAuthenticationError", "Usuário ou senha inválidos."},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.key);
        auto p = RpcClient::TerminalProperties();
        p[r.key] = r.value;
        // A new client for every row, since the server closes the connection after refusing its
        // connect.
        RpcClient c;
        c.Open("127.0.0.1", server->TcpPort());
        try {
            c.Connect(p);
            ADD_FAILURE() << "conectou";
        } catch (const RpcError& e) {
            EXPECT_EQ(e.ClassName, r.errorClass);
            EXPECT_EQ(e.Message, r.message);
        }
        EXPECT_TRUE(c.ServerClosed());
    }
    // The two sessions the connect hook refused were closed; only `ok` remains.
    ASSERT_TRUE(Observer::Get().WaitFor([](Observer& o) { return o.closedSessions.size() == 2; }));
    // Three connects were refused but only two closed sessions were awaited: the one refused at
    // authentication never reached the connect hook.
    EXPECT_EQ(server->Sessions().Count(), 1u);
}

TEST_F(ServerTest, MalformedTcpInputGetsAnErrorAndTheConnectionGoesOn) {
    Start();
    RpcClient c;
    c.Open("127.0.0.1", server->TcpPort());
    struct Case {
        // Held as text and not as a JSON value, because several rows are not valid JSON and one
        // carries bytes that are not UTF-8.
        std::string frame;  // JSON text sent as one frame
        const char* fragment;
    };
    const Case beforeConnect[] = {
        {R"({"call":{"class":"TSMTeste","method":"Soma","params":[1,2]},"id":1})", "envie connect"},
    };
    // Sent in order on one connection that has already completed connect; the row expecting "já
    // conectada" depends on that.
    const Case cases[] = {
        {"{\"call\":", "JSON malformado"},
        {"[1,2]", "deve ser um objeto"},
        {"\"texto\"", "deve ser um objeto"},
        {R"({"chamar":{}})", "Quadro desconhecido"},
        {R"({"call":{"class":"TSMTeste"}})", "class e method"},
        {R"({"call":{"class":"TSMTeste","method":"Soma","params":{"a":1}}})", "params deve ser uma lista"},
        {R"({"call":{"class":"TSMX","method":"Soma","params":[]}})", "Classe de servidor não encontrada"},
        {R"({"call":{"class":"TSMTeste","method":"X","params":[]}})", "Método não encontrado"},
        {R"({"call":{"class":"TSMTeste","method":"Soma","params":[1]}})", "esperados 2, recebidos 1"},
        {R"({"call":{"class":"TSMTeste","method":"Soma","params":[1,"x"]}})", "Parâmetro b de Soma"},
        {R"({"connect":{"DSEstacao":"outra"}})", "já conectada"},
        {std::string("{\"call\":{\"class\":\"TSMTeste\",\"method\":\"Eco\",\"params\":[\"\xff\xfe\"]}}"), "JSON malformado"},
    };
    // Writes the frame by hand, since the client's own SendFrame takes a JSON value and could not
    // send these texts. It reads the error before returning, so no reply is left over for the next
    // case.
    auto expectError = [&](const Case& k) {
        SCOPED_TRACE(k.frame);
        std::string bytes(4, '\0');
        uint32_t n = uint32_t(k.frame.size());
        // The length goes out in four bytes, highest first: 259 is 0x00000103 and is sent as 00 00
        // 01 03.
        bytes[0] = char(n >> 24), bytes[1] = char(n >> 16), bytes[2] = char(n >> 8), bytes[3] = char(n);
        c.SendRaw(bytes + k.frame);
        json::value reply = c.ReadFrame();
        // An ASSERT inside a lambda leaves only the lambda, so the remaining cases still run after
        // a failure.
        ASSERT_TRUE(reply.as_object().contains("error")) << json::serialize(reply);
        std::string message(reply.at("error").at("message").as_string());
        EXPECT_NE(message.find(k.fragment), std::string::npos) << message;
    };
    for (const auto& k : beforeConnect) expectError(k);
    c.Connect(RpcClient::TerminalProperties());
    for (const auto& k : cases) expectError(k);
    // One good call at the end shows that the session outlived all the errors.
    EXPECT_EQ(c.Call("TSMTeste", "Soma", {20, 22}).Result, 42);

    // Frames large enough to be parsed by a worker get the same answers, in order.
    std::string big(100 * 1024, 'y');
    json::object bigCall{{"class", "TSMTeste"}, {"method", "Eco"}, {"params", json::array{big}}};
    c.SendFrame(json::object{{"call", bigCall}, {"id", 1}});
    c.SendFrame(P(R"({"call":{"class":"TSMTeste","method":"Soma","params":[1,1]},"id":2})"));
    // The small second call was sent while the large one might still be parsing, and must not
    // overtake it.
    json::value first = c.ReadFrame();
    EXPECT_EQ(first.at("id"), 1);
    EXPECT_EQ(first.at("result").as_string().size(), big.size());
    EXPECT_EQ(c.ReadFrame().at("id"), 2);
    // A frame that opens a call and then holds 100 KiB of blanks: its error shows up only at the
    // end of a large text. The next one is well formed and refused for its content, so both kinds
    // of error are tried at this size.
    expectError({"{\"call\":" + std::string(100 * 1024, ' '), "JSON malformado"});
    expectError({"{\"connect\":{},\"x\":\"" + big + "\"}", "já conectada"});

    // A ping is answered with the same id.
    c.SendFrame(P(R"({"ping":{},"id":"p1"})"));
    EXPECT_EQ(c.ReadFrame(), P(R"({"pong":{},"id":"p1"})"));
}

TEST_F(ServerTest, OversizedFrameIsRefusedAndTheServerServesOthers) {
    ServerOptions o;
    o.maxFrameBytes = 1024;
    Start(o);
    auto c = Client();
    // The count of 4 is needed because the text contains zero bytes, at the first of which a plain
    // C string would end. 0x00100000 is 1048576, and no body follows: the refusal must come from
    // the announced length alone.
    c->SendRaw(std::string("\x00\x10\x00\x00", 4));  // announces 1 MiB
    json::value reply = c->ReadFrame();
    EXPECT_EQ(reply.at("error").at("class"), "EProtocolError");
    EXPECT_NE(std::string(reply.at("error").at("message").as_string()).find("excede o limite de 1024 bytes"),
              std::string::npos);
    // Unlike malformed JSON in a complete frame, an excessive length ends the connection and, as
    // awaited below, its session.
    EXPECT_TRUE(c->ServerClosed());
    ASSERT_TRUE(Observer::Get().WaitFor([](Observer& o) { return o.closedSessions.size() == 1; }));
    auto other = Client();
    // 900 characters and the call around them still fit into 1024 bytes, so the limit refuses no
    // ordinary frame.
    EXPECT_EQ(other->Call("TSMTeste", "Eco", {std::string(900, 'x')}).Result.as_string().size(), 900u);
}

TEST_F(ServerTest, CallsOfOneSessionRunOneAtATime) {
    Start();
    auto c = Client();
    // Five calls sent at once on one connection: the session runs them in order, alone.
    for (int i = 0; i < 5; ++i) {
        json::object call{{"class", "TSMTeste"}, {"method", "Entrar"}, {"params", json::array{15}}};
        // No reply is read between the sends, so later calls can reach the server while the first
        // is running. With four threads in the pool they could overlap if the session did not hold
        // them back.
        c->SendFrame(json::object{{"call", call}, {"id", i}});
    }
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c->ReadFrame().at("id"), i);
    std::lock_guard lock(Observer::Get().mutex);
    // Exactly 1: a higher value would mean that two calls overlapped, and 0 that none had been
    // counted.
    EXPECT_EQ(Observer::Get().maxActive, 1);
}

TEST_F(ServerTest, LoginRequiredOverTcpButNotOverRest) {
    registry.SetLoginRequired(true);
    // The override finds Login because SetUp registered the class; for an unknown name it throws
    // std::logic_error.
    registry.AllowBeforeLogin("TSMTeste", "Login");
    Start();
    auto c = Client();
    try {
        c->Call("TSMTeste", "Soma", {1, 2});
        FAIL() << "sem erro";
    } catch (const RpcError& e) {
        EXPECT_EQ(e.Message, "Sessão não autenticada.");
    }
    c->Call("TSMTeste", "Login", {3});
    // The same call on the same connection that was refused above, now answered because Login
    // marked the session.
    EXPECT_EQ(c->Call("TSMTeste", "Soma", {1, 2}).Result, 3);
    // A REST request proves its caller with its own Authorization header, so it is served although
    // the session never called Login.
    EXPECT_EQ(Get("/datasnap/rest/TSMTeste/Soma/1/2").body, P(R"({"result":[3]})"));
}

TEST_F(ServerTest, RestCallsWithPathArgumentsAndJsonBody) {
    Start();
    HttpReply r = Get("/datasnap/rest/TSMTeste/Soma/2/3");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, P(R"({"result":[5]})"));
    EXPECT_EQ(r.contentType, "application/json");

    r = HttpCall(server->HttpPort(), http::verb::post, "/datasnap/rest/TSMTeste/Soma", "[2,3]");
    EXPECT_EQ(r.body, P(R"({"result":[5]})"));
    // One argument from the path and one from the body together make up the two that Soma takes.
    r = HttpCall(server->HttpPort(), http::verb::post, "/datasnap/rest/TSMTeste/Soma/2", "[3]");
    EXPECT_EQ(r.body, P(R"({"result":[5]})"));

    // Result first, then the out and var values.
    EXPECT_EQ(Get("/datasnap/rest/TSMTeste/Dividir/7/2/conta").body, P(R"({"result":[true,3,"conta: ok"]})"));
    EXPECT_EQ(Get("/datasnap/rest/TSMTeste/Acumular/5/10").body, P(R"({"result":[15]})"));
    // Percent-encoded text, and a transfer object given as JSON text in the path.
    EXPECT_EQ(Get("/datasnap/rest/TSMTeste/Eco/a%C3%A7%C3%A3o%2Fx%20y").body, P(R"({"result":["ação/x y"]})"));
    // The last segment decodes to {"FId":4}, and Transformar adds one to FId, hence 5.
    r = Get("/datasnap/rest/TSMTeste/Transformar/%7B%22FId%22%3A4%7D");
    EXPECT_EQ(r.body.at("result").at(0).at("fields").at("FId"), 5);
    EXPECT_EQ(Get("/datasnap/rest/TSMTeste/Web").body, P(R"({"result":[true]})"));

    TObjetoTeste o;
    o.Nome = "post";
    // The array in the body is the argument list, so the object is wrapped in an array as its only
    // item.
    r = HttpCall(server->HttpPort(), http::verb::post, "/datasnap/rest/TSMTeste/Transformar",
                 json::serialize(json::array{TransferToJson(o)}));
    EXPECT_EQ(r.body.at("result").at(0).at("fields").at("Nome"), "post!");

    auto packet = PacketFromJson(Get("/datasnap/rest/TSMTeste/Pacote/2").body.at("result").at(0));
    EXPECT_EQ(packet->RowCount(), 2u);
}

TEST_F(ServerTest, RestResultFormattingHookAndPerRequestFacts) {
    Start();
    // The hook unwraps only for its user: facts of one request never leak into another.
    HttpReply bare = HttpCall(server->HttpPort(), http::verb::get, "/datasnap/rest/TSMTeste/Eco/abc", "",
                              Basic("webnu", "segredo"));
    // Compared as raw bytes: the hook leaves a bare JSON text, quotes included, with no object
    // around it.
    EXPECT_EQ(bare.raw, "\"abc\"");
    HttpReply wrapped = Get("/datasnap/rest/TSMTeste/Eco/abc");
    EXPECT_EQ(wrapped.raw, R"({"result":["abc"]})");
}

TEST_F(ServerTest, RestAuthenticationAndErrors) {
    ServerOptions o;
    // Low enough for the row whose body is 4100 bytes: 4096 characters with two quotes and two
    // brackets.
    o.maxBodyBytes = 2048;
    Start(o);
    const uint16_t port = server->HttpPort();
    struct Case {
        http::verb verb;
        std::string target;
        std::string body;
        std::string auth;
        int status;
        const char* fragment;
    };
    // The rows about paths, bodies and verbs use accepted credentials, so that authentication
    // cannot be the reason for their refusal.
    const std::string good = Basic("web", "segredo");
    const Case cases[] = {
        {http::verb::get, "/datasnap/rest/TSMTeste/Soma/1/2", "", "", 401, "Usuário ou senha inválidos."},
        {http::verb::get, "/datasnap/rest/TSMTeste/Soma/1/2", "", Basic("web", "errada"), 401, "inválidos"},
        {http::verb::get, "/datasnap/rest/TSMTeste/Soma/1/2", "", "Basic ***", 401, "inválidos"},
        {http::verb::get, "/outra/coisa", "", good, 404, "/datasnap/rest/"},
        {http::verb::get, "/datasnap/rest/TSMTeste", "", good, 404, "Caminho incompleto"},
        {http::verb::get, "/datasnap/rest/TSMNada/Soma", "", good, 404, "Classe de servidor não encontrada"},
        {http::verb::get, "/datasnap/rest/TSMTeste/Nada", "", good, 404, "Método não encontrado"},
        {http::verb::get, "/datasnap/rest/TSMTeste/Soma/1", "", good, 400, "esperados 2, recebidos 1"},
        {http::verb::get, "/datasnap/rest/TSMTeste/Soma/1/dois", "", good, 400, "Parâmetro b de Soma"},
        {http::verb::get, "/datasnap/rest/TSMTeste/Eco/%zz", "", good, 400, "codificação %"},
        {http::verb::post, "/datasnap/rest/TSMTeste/Soma", "[1,", good, 400, "JSON malformado"},
        {http::verb::post, "/datasnap/rest/TSMTeste/Eco", "[\"" + std::string(4096, 'x') + "\"]", good, 413,
         "excede o limite de 2048 bytes"},
        {http::verb::put, "/datasnap/rest/TSMTeste/Soma/1/2", "", good, 405, "GET ou POST"},
        {http::verb::get, "/datasnap/rest/TSMTeste/Falhar/Sem%20saldo.", "", good, 500, "Sem saldo."},
        {http::verb::get, "/datasnap/rest/TSMTeste/Soma/1/2", "", Basic("webfechado", "segredo"), 403,
         "Acesso web bloqueado."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Each row opens its own connection, so a refusal that ends one cannot disturb the next
        // row.
        HttpReply r = HttpCall(port, c.verb, c.target, c.body, c.auth);
        EXPECT_EQ(r.status, c.status);
        // Every refusal must be a JSON object with an error text, also those given before a method
        // was found. The raw reply is printed when it is not.
        ASSERT_TRUE(r.body.is_object()) << r.raw;
        std::string message(r.body.at("error").as_string());
        EXPECT_NE(message.find(c.fragment), std::string::npos) << message;
    }
    // An exception thrown by the method also gives its class, next to the message.
    EXPECT_EQ(HttpCall(port, http::verb::get, "/datasnap/rest/TSMTeste/Falhar/x").body.at("class"), "EFalhaTeste");
    EXPECT_EQ(Get("/datasnap/rest/TSMTeste/Soma/1/2").body, P(R"({"result":[3]})"));
}

TEST_F(ServerTest, RestSessionIsKeptByPragmaAndExpiresWhenIdle) {
    ServerOptions o;
    o.httpSessionIdle = std::chrono::seconds(3600);
    Start(o);
    HttpReply first = Get("/datasnap/rest/TSMTeste/Instancia");
    std::string session = SessionOf(first.pragma);
    ASSERT_FALSE(session.empty()) << first.pragma;
    // The limit is announced in milliseconds: 3600 seconds are 3600000.
    EXPECT_NE(first.pragma.find("dssessionexpires=3600000"), std::string::npos);
    HttpReply again = Get("/datasnap/rest/TSMTeste/Instancia", "dssession=" + session);
    EXPECT_EQ(SessionOf(again.pragma), session);
    EXPECT_EQ(again.body, first.body);  // same module instance
    HttpReply fresh = Get("/datasnap/rest/TSMTeste/Instancia");
    EXPECT_NE(SessionOf(fresh.pragma), session);
    EXPECT_NE(fresh.body, first.body);
    // A TCP session's name cannot be borrowed over HTTP.
    auto tcp = Client();
    // The request is not refused. It gets a session of its own, so the name in the answer must
    // differ from the terminal's.
    HttpReply borrowed = Get("/datasnap/rest/TSMTeste/SessaoAtual", "dssession=" + tcp->SessionName());
    EXPECT_NE(borrowed.body.at("result").at(0), json::value(tcp->SessionName()));

    // Nothing idles out while younger than the limit; everything HTTP does at limit 0.
    server->SweepIdleSessions();
    EXPECT_TRUE(server->Sessions().Find(session));
    // The options are handed over when the server is built, so other limits need a new one. The
    // observer is cleared after the old server has gone, or its closed sessions and modules would
    // be counted below.
    server->Stop();
    server.reset();
    Observer::Get().Reset();
    // Both limits are set to 0: a session used once falls under the fresh limit, a resumed one
    // under the other.
    o.httpSessionIdle = std::chrono::seconds(0);
    o.httpFreshSessionIdle = std::chrono::seconds(0);
    Start(o);
    first = Get("/datasnap/rest/TSMTeste/Instancia");
    session = SessionOf(first.pragma);
    auto keep = Client();  // TCP sessions never idle out
    server->SweepIdleSessions();
    ASSERT_TRUE(Observer::Get().WaitFor([&](Observer& ob) {
        return std::find(ob.closedSessions.begin(), ob.closedSessions.end(), session) != ob.closedSessions.end();
    }));
    // The terminal has made no call yet and so has no module; the one destroyed belongs to the
    // HTTP session.
    EXPECT_EQ(Observer::Get().destroyed, 1);
    // Naming a session that has ended is no error: the request is served in a new one.
    HttpReply after = Get("/datasnap/rest/TSMTeste/Instancia", "dssession=" + session);
    EXPECT_NE(SessionOf(after.pragma), session);
    EXPECT_EQ(keep->Call("TSMTeste", "Soma", {1, 1}).Result, 2);
}

// Kept-alive connections whose requests share two sessions, so that a session's call often
// waits behind another connection's and runs on another worker: every answer is its own
// request's, in order. One more connection pipelines two requests in one write and splits
// a third with a pause, so that half of it arrives after the worker that answered stopped
// waiting for it.
TEST_F(ServerTest, KeptAliveRestConnectionsAnswerEachRequestOnceAndInOrder) {
    Start();
    // Two sessions opened beforehand, so that the threads below share them instead of opening
    // their own.
    const std::string sessions[2] = {SessionOf(Get("/datasnap/rest/TSMTeste/Instancia").pragma),
                                     SessionOf(Get("/datasnap/rest/TSMTeste/Instancia").pragma)};
    // Returns the request as text instead of sending it, so that the end of the test can join two
    // into one write and cut another in half.
    auto request = [&](const std::string& text, const std::string& session) {
        http::request<http::empty_body> req{http::verb::get, "/datasnap/rest/TSMTeste/Eco/" + text, 11};
        req.set(http::field::host, "127.0.0.1");
        req.set(http::field::authorization, Basic("web", "segredo"));
        if (!session.empty()) req.set(http::field::pragma, "dssession=" + session);
        std::ostringstream out;
        out << req;
        return out.str();
    };
    // The socket works through the caller's io_context, which therefore has to be declared before
    // it and outlive it.
    auto connect = [&](boost::asio::io_context& ioc) {
        boost::asio::ip::tcp::socket s(ioc);
        s.connect({boost::asio::ip::make_address("127.0.0.1"), server->HttpPort()});
        return s;
    };
    // The buffer belongs to the caller because a read may take in bytes of the next answer as
    // well. With a new buffer for each answer those bytes would be lost and the following read
    // would start in the middle.
    auto answer = [](boost::asio::ip::tcp::socket& s, beast::flat_buffer& buffer) {
        http::response<http::string_body> res;
        http::read(s, buffer, res);
        return std::to_string(res.result_int()) + " " + res.body();
    };
    constexpr int kConnections = 8, kRequests = 150;
    // One list for each connection, created before the threads start: no two threads write to the
    // same list, so no lock is needed.
    std::vector<std::vector<std::string>> wrong(kConnections);
    std::vector<std::thread> callers;
    for (int c = 0; c < kConnections; ++c) {
        // c is copied because the loop goes on changing it. The rest is taken by reference and
        // stays alive until the joins below.
        callers.emplace_back([&, c] {
            boost::asio::io_context ioc;
            auto s = connect(ioc);
            beast::flat_buffer buffer;
            for (int k = 0; k < kRequests; ++k) {
                // Names the connection and the request, as in "3-17", so an answer given to the
                // wrong request is recognised in either respect.
                const std::string text = std::to_string(c) + "-" + std::to_string(k);
                // Each connection changes session with every request, and connections of the same
                // parity ask for the same one: c = 3, k = 17 uses session 20 % 2 = 0, and so does
                // c = 5 at that k.
                boost::asio::write(s, boost::asio::buffer(request(text, sessions[(c + k) % 2])));
                std::string got = answer(s, buffer);
                // Collected instead of asserted, so a connection carries on after a wrong answer
                // and the main thread reports it.
                if (got != "200 {\"result\":[\"" + text + "\"]}") wrong[c].push_back(text + " -> " + got);
            }
        });
    }
    for (auto& t : callers) t.join();
    // front() would be undefined on an empty list, but googletest evaluates the streamed message
    // only when the check fails, and then the list has an entry.
    for (int c = 0; c < kConnections; ++c) EXPECT_TRUE(wrong[c].empty()) << wrong[c].front();

    boost::asio::io_context ioc;
    auto s = connect(ioc);
    beast::flat_buffer buffer;
    // p1 names no session and p2 names a shared one, so the two may be ready at different times;
    // the answers must still come in the order asked.
    boost::asio::write(s, boost::asio::buffer(request("p1", "") + request("p2", sessions[0])));
    EXPECT_EQ(answer(s, buffer), "200 {\"result\":[\"p1\"]}");
    EXPECT_EQ(answer(s, buffer), "200 {\"result\":[\"p2\"]}");
    const std::string split = request("dividido", sessions[1]);
    // Twenty bytes are "GET /datasnap/rest/T", so the cut falls inside the request line and the
    // server cannot yet know what is asked.
    boost::asio::write(s, boost::asio::buffer(split.substr(0, 20)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    boost::asio::write(s, boost::asio::buffer(split.substr(20)));
    EXPECT_EQ(answer(s, buffer), "200 {\"result\":[\"dividido\"]}");
}

// A target that has been cheap is answered on the I/O loop that read it; when one such
// answer takes long (here it waits on a gate), the loop's other connections must still be
// read and answered. One I/O thread, so every connection is on that loop.
TEST_F(ServerTest, ALongAnswerOnTheLoopLeavesItsOtherConnectionsServed) {
    ServerOptions o;
    o.ioThreads = 1;
    Start(o);
    // The session is opened beforehand, so the waiting request resumes it and the cost of opening
    // one plays no part.
    const std::string pragma = "dssession=" + SessionOf(Get("/datasnap/rest/TSMTeste/Instancia").pragma);
    // Cheap by fiat: earned by a run of short calls, it would rest on how fast the machine
    // runs them.
    server->CountAsCheap("TSMTeste/Aguardar");
    // Closed explicitly before the request is sent, since an open gate would let the call finish
    // and nothing would be waiting.
    Observer::Get().Notify([](Observer& x) { x.gateOpen = false; });
    const uint64_t onLoopBefore = server->AnsweredOnLoops();
    // launch::async forces a thread of its own; a deferred call would not start before get. The
    // future's destructor waits for the call, so leaving the test early still blocks until that
    // call has ended.
    std::future<HttpReply> stuck =
        std::async(std::launch::async, [&] { return Get("/datasnap/rest/TSMTeste/Aguardar", pragma); });
    ASSERT_TRUE(Observer::Get().WaitFor([](Observer& x) { return x.waiting == 1; }));
    // Read while the call is still waiting, so it counts when it is taken up and not when its
    // answer is sent. Without this check the test would also pass with the call on a worker, and
    // would show nothing about the loop.
    ASSERT_EQ(server->AnsweredOnLoops(), onLoopBefore + 1) << "the waiting call did not run on the loop";

    // Bounded, below the gate's own 20 s, so that a loop held by the waiting call fails
    // the test instead of hanging it.
    auto other = std::async(std::launch::async, [&] { return Get("/datasnap/rest/TSMTeste/Eco/outro"); });
    const bool answered = other.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // An EXPECT and not an ASSERT: the gate on the next line has to be opened in either case,
    // since both futures are waited for.
    EXPECT_TRUE(answered) << "another connection of the loop got no answer while the loop's call waited";
    Observer::Get().Notify([](Observer& x) { x.gateOpen = true; });
    EXPECT_EQ(other.get().raw, "{\"result\":[\"outro\"]}");
    EXPECT_EQ(stuck.get().status, 200);
}

// What a request that opens a session costs (the connect hook, the cap's end of an older
// one-off session) is counted apart from its target's runs in kept sessions: a target
// cheap there is still answered on the workers for one-off callers, until opening sessions
// with it has been cheap too. On the loop, each one-off request still gets a session and a
// module of its own, and the connect hook still refuses. One I/O thread, so every
// connection is on that loop.
TEST_F(ServerTest, OneOffRequestsAreAnsweredOnTheLoopOnlyOnceOpeningTheirSessionsIsCheap) {
    ServerOptions o;
    o.ioThreads = 1;
    Start(o);
    const std::string target = "/datasnap/rest/TSMTeste/Instancia";
    // A loop whose answer the loaded machine makes long is taken over by the stand-in, and
    // a request the stand-in reads goes to the workers: the rule, not what is tested here.
    // So a case that must be answered on the loop is tried again, counted cheap afresh,
    // until the loop answers it; every answer, wherever given, must still be right.
    auto answeredOnLoop = [&](bool opening, auto request) {
        // Bounded, so that a loop that never answers makes the test fail instead of running for
        // ever.
        for (int attempt = 0; attempt < 20; ++attempt) {
            // The flag says whether opening a session with this target counts as cheap too, apart
            // from its runs in kept sessions.
            server->CountAsCheap("TSMTeste/Instancia", opening);
            const uint64_t before = server->AnsweredOnLoops();
            request();
            // The counter must have grown by exactly one, the request just made. Otherwise the
            // attempt is repeated, and the checks inside request run again with it.
            if (server->AnsweredOnLoops() == before + 1) return true;
        }
        return false;
    };
    const std::string kept = SessionOf(Get(target).pragma);
    HttpReply again;
    EXPECT_TRUE(answeredOnLoop(false, [&] {
        again = Get(target, "dssession=" + kept);
        EXPECT_EQ(SessionOf(again.pragma), kept);
    })) << "a cheap target in a kept session";
    // Read after the retries above, which may have moved the counter by any amount.
    const uint64_t onLoop = server->AnsweredOnLoops();
    HttpReply oneOff = Get(target);
    EXPECT_EQ(oneOff.status, 200) << oneOff.raw;
    EXPECT_EQ(server->AnsweredOnLoops(), onLoop) << "opening a session with it was never timed";

    // Everything handed out so far. Repeated attempts add their sessions and instances as well, so
    // the final count still matches.
    std::set<std::string> names{kept, SessionOf(oneOff.pragma)};
    std::vector<json::value> instances{again.body, oneOff.body};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(answeredOnLoop(true, [&] {
            HttpReply r = Get(target);
            ASSERT_EQ(r.status, 200) << r.raw;
            // insert reports false in second when the name was already there, so one call both
            // checks and records.
            EXPECT_TRUE(names.insert(SessionOf(r.pragma)).second) << "a session already given out: " << r.pragma;
            for (const auto& seen : instances) EXPECT_NE(r.body, seen) << "a module already used";
            instances.push_back(r.body);
        })) << "a one-off request of a target cheap to open was never answered on the loop";
    }

    EXPECT_TRUE(answeredOnLoop(true, [&] {
        HttpReply refused = HttpCall(server->HttpPort(), http::verb::get, target, "", Basic("webfechado", "segredo"));
        EXPECT_EQ(refused.status, 403) << refused.raw;
        EXPECT_TRUE(SessionOf(refused.pragma).empty()) << refused.pragma;
    })) << "the refusal was never answered on the loop";
    // The sessions given out are still open and that of each refused request is gone: the count
    // must settle at the number of names collected.
    ASSERT_TRUE(Observer::Get().WaitFor([&](Observer&) { return server->Sessions().Count() == names.size(); }));
}

TEST_F(ServerTest, RestSessionUsedOnceIdlesOutSoonerThanAKeptOne) {
    ServerOptions o;
    o.httpSessionIdle = std::chrono::seconds(3600);
    // With 0 here and an hour above, one sweep tells apart the sessions that were resumed from
    // those that were not, without any waiting.
    o.httpFreshSessionIdle = std::chrono::seconds(0);
    Start(o);
    std::string once = SessionOf(Get("/datasnap/rest/TSMTeste/Instancia").pragma);
    std::string kept = SessionOf(Get("/datasnap/rest/TSMTeste/Instancia").pragma);
    // This second request, naming the session, moves it from the short limit to the long one.
    EXPECT_EQ(SessionOf(Get("/datasnap/rest/TSMTeste/Instancia", "dssession=" + kept).pragma), kept);
    server->SweepIdleSessions();
    ASSERT_TRUE(Observer::Get().WaitFor([&](Observer& ob) {
        return std::find(ob.closedSessions.begin(), ob.closedSessions.end(), once) != ob.closedSessions.end();
    }));
    EXPECT_FALSE(server->Sessions().Find(once));
    EXPECT_TRUE(server->Sessions().Find(kept));
}

TEST_F(ServerTest, NeverResumedRestSessionsAreCappedOldestFirst) {
    ServerOptions o;
    o.httpSessionIdle = std::chrono::seconds(3600);
    o.httpFreshSessionIdle = std::chrono::seconds(3600);
    o.maxFreshHttpSessions = 3;
    Start(o);
    // Opened first, so it is older than every HTTP session; a cap that counted it would end it
    // before the others.
    auto tcp = Client();  // TCP sessions are not counted
    const std::string kept = SessionOf(Get("/datasnap/rest/TSMTeste/Instancia").pragma);
    // Resumed once, the session no longer counts as fresh, although it is older than all those
    // opened below.
    ASSERT_EQ(SessionOf(Get("/datasnap/rest/TSMTeste/Instancia", "dssession=" + kept).pragma), kept);
    std::vector<std::string> once;
    for (int i = 0; i < 8; ++i) {
        once.push_back(SessionOf(Get("/datasnap/rest/TSMTeste/Instancia").pragma));
        // Checked after every answer: the cap is applied as sessions are opened and does not wait
        // for a sweep.
        EXPECT_LE(server->Sessions().FreshHttpCount(), 3u);
    }
    // Five of the eight were ended, the oldest ones, with their modules; a kept session
    // and the TCP one stay whatever the number of one-off callers.
    ASSERT_TRUE(Observer::Get().WaitFor([](Observer& ob) { return ob.closedSessions.size() == 5; }));
    {
        std::lock_guard lock(Observer::Get().mutex);
        std::vector<std::string> closed = Observer::Get().closedSessions;
        std::vector<std::string> oldest(once.begin(), once.begin() + 5);
        // Both lists are sorted, since what matters is which sessions were ended and not the order
        // in which their ends were reported.
        std::sort(closed.begin(), closed.end());
        std::sort(oldest.begin(), oldest.end());
        EXPECT_EQ(closed, oldest);
        EXPECT_EQ(Observer::Get().destroyed, 5);
    }
    for (size_t i = 5; i < once.size(); ++i) EXPECT_TRUE(server->Sessions().Find(once[i])) << i;
    EXPECT_TRUE(server->Sessions().Find(kept));
    EXPECT_TRUE(server->Sessions().Find(tcp->SessionName()));
    // The three newest one-off sessions, the kept one and the terminal's.
    EXPECT_EQ(server->Sessions().Count(), 5u);

    // Resumed, a session leaves the count: the next one-off caller ends another one.
    ASSERT_EQ(SessionOf(Get("/datasnap/rest/TSMTeste/Instancia", "dssession=" + once[5]).pragma), once[5]);
    // Of the fresh sessions 5, 6 and 7, number 5 has just left the count.
    EXPECT_EQ(server->Sessions().FreshHttpCount(), 2u);
    // The first request brings the count from 2 back to 3 and ends nothing. The second would make
    // it 4, so the oldest fresh one, number 6, goes and the closed sessions become 6.
    Get("/datasnap/rest/TSMTeste/Instancia");
    Get("/datasnap/rest/TSMTeste/Instancia");
    ASSERT_TRUE(Observer::Get().WaitFor([](Observer& ob) { return ob.closedSessions.size() == 6; }));
    EXPECT_TRUE(server->Sessions().Find(once[5]));
    EXPECT_FALSE(server->Sessions().Find(once[6]));
    EXPECT_EQ(server->Sessions().FreshHttpCount(), 3u);
}

TEST_F(ServerTest, TheCapNeverEndsASessionWhoseFirstRequestIsStillServed) {
    ServerOptions o;
    o.httpSessionIdle = std::chrono::seconds(3600);
    o.httpFreshSessionIdle = std::chrono::seconds(3600);
    o.maxFreshHttpSessions = 2;
    Start(o);
    // The oldest one-off session waits in its connect hook while newer callers push the
    // count over the cap: its caller still gets its answer, and the cap takes idle ones.
    HttpReply slow;
    // On a thread of its own because the call returns only after the gate opens, which this thread
    // does further down.
    std::thread waiting([&] {
        slow = HttpCall(server->HttpPort(), http::verb::get, "/datasnap/rest/TSMTeste/Instancia", "",
                        Basic("weblento", "segredo"));
    });
    // Makes sure that the slow session is already open, and so the oldest, before the quick ones
    // begin. Without this wait a quick session could come first.
    SlowConnectGate().WaitEntered();
    std::vector<std::string> once;
    // The slow session holds one of the two places. The first quick one takes the other, and each
    // later one ends the quick one before it, so three end in all.
    for (int i = 0; i < 4; ++i) {
        HttpReply r = Get("/datasnap/rest/TSMTeste/Instancia");
        EXPECT_EQ(r.status, 200) << r.raw;
        once.push_back(SessionOf(r.pragma));
    }
    // Has to come before join, because the waiting thread cannot finish until the gate is open.
    SlowConnectGate().Open();
    waiting.join();
    // slow was written by the other thread; join is what allows it to be read here without a lock.
    EXPECT_EQ(slow.status, 200) << slow.raw;
    const std::string slowSession = SessionOf(slow.pragma);
    ASSERT_FALSE(slowSession.empty());
    EXPECT_TRUE(server->Sessions().Find(slowSession));
    // Three of the four quick ones were ended, oldest first; the newest stays.
    ASSERT_TRUE(Observer::Get().WaitFor([](Observer& ob) { return ob.closedSessions.size() == 3; }));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(server->Sessions().Find(once[i])) << i;
    EXPECT_TRUE(server->Sessions().Find(once[3]));
}

TEST_F(ServerTest, StopClosesEverySessionAndDestroysTheirModules) {
    Start();
    auto a = Client();
    a->Call("TSMTeste", "Soma", {1, 1});
    // Together with the terminal's call this leaves two sessions with one module each, one for
    // each transport.
    Get("/datasnap/rest/TSMTeste/Soma/1/1");
    server->Stop();
    {
        std::lock_guard lock(Observer::Get().mutex);
        // Nothing is awaited here: Stop must return only after the sessions are closed and their
        // modules destroyed.
        EXPECT_EQ(Observer::Get().destroyed, 2);
        EXPECT_EQ(Observer::Get().closedSessions.size(), 2u);
    }
    EXPECT_TRUE(a->ServerClosed());
    // Started again (the host pauses and continues so), it serves new clients.
    server->Start();
    // Client asks the server for its port again, so the test does not depend on the second start
    // getting the same one.
    EXPECT_EQ(Client()->Call("TSMTeste", "Soma", {2, 2}).Result, 4);
    EXPECT_EQ(Get("/datasnap/rest/TSMTeste/Soma/2/2").body, P(R"({"result":[4]})"));
}

TEST_F(ServerTest, ASessionClosedByTheServerTakesItsConnectionAlong) {
    Start();
    auto c = Client();
    auto other = Client();
    c->Call("TSMTeste", "Soma", {1, 1});
    server->Sessions().CloseByName(c->SessionName());
    // The close comes from the server while the client is idle, so the client must notice it
    // without having sent anything.
    EXPECT_TRUE(c->ServerClosed());
    ASSERT_TRUE(Observer::Get().WaitFor([](Observer& o) { return o.closedSessions.size() == 1; }));
    EXPECT_EQ(Observer::Get().destroyed, 1);
    EXPECT_EQ(other->Call("TSMTeste", "Soma", {1, 1}).Result, 2);
}

// ---------------------------------------------------------------------------------------
// Whoever reaches the TCP port before logging in: each row an attack and its refusal.

namespace {

// A frame's raw bytes: the length it announces (the body's own unless given), then the body.
std::string FrameBytes(const std::string& body, std::optional<uint32_t> announced = std::nullopt) {
    // The announced length is independent of the body, so a header can promise more than is sent.
    // 32u << 20 is 33554432, or 0x02000000, and goes out as 02 00 00 00.
    uint32_t n = announced.value_or(uint32_t(body.size()));
    std::string bytes(4, '\0');
    bytes[0] = char(n >> 24), bytes[1] = char(n >> 16), bytes[2] = char(n >> 8), bytes[3] = char(n);
    return bytes + body;
}

// Waits, bounded, for what the server reaches on its own threads.
bool Eventually(const std::function<bool()>& done) {
    // Up to 2000 pauses of 10 ms, about 20 seconds. The condition is asked once more after the
    // loop and that answer is returned, so it must bear being called repeatedly.
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

class TcpBeforeLoginTest : public ServerTest {
protected:
    // The base SetUp has to come first: it switches login off, which is undone here, and it
    // registers the class without which AllowBeforeLogin would throw.
    void SetUp() override {
        ServerTest::SetUp();
        registry.SetLoginRequired(true);
        registry.AllowBeforeLogin("TSMTeste", "Login");
        registry.AllowBeforeLogin("TSMTeste", "Versao");
    }
    // Login is a call on the same connection, so the session returned is past the limits that
    // apply before login.
    std::unique_ptr<RpcClient> LoggedIn(int usuario = 1) {
        auto c = Client();
        c->Call("TSMTeste", "Login", {usuario});
        return c;
    }
    // What a terminal does, start to end: connect, login, then a frame far above the
    // limit before login.
    void ExpectNormalTerminal() {
        auto c = LoggedIn();
        // 200 KiB, against the 64 KiB allowed before login: it gets through only if the larger
        // limit applies once Login has succeeded.
        const std::string big(200 * 1024, 'z');
        EXPECT_EQ(c->Call("TSMTeste", "Eco", {big}).Result.as_string().size(), big.size());
        EXPECT_EQ(c->Call("TSMTeste", "Soma", {2, 2}).Result, 4);
    }
};

}  // namespace

TEST_F(TcpBeforeLoginTest, EachAttackGetsItsRefusalAndTerminalsGoOn) {
    using Held = std::vector<std::unique_ptr<RpcClient>>;
    // A row sets its own server options, sends its input and names the error expected. closes says
    // whether the server must end the connection after that error or go on serving it.
    struct Attack {
        const char* name;
        std::function<void(ServerOptions&)> configure;
        // Opens `c` (the attacker) and sends; `held` keeps other connections it needs open.
        std::function<void(RpcClient& c, Held& held, uint16_t port)> send;
        const char* errorClass;
        const char* fragment;
        bool closes;
    };
    auto none = [](ServerOptions&) {};
    // Some rows capture this by reference, so it has to stay declared before the table and outlive
    // it.
    const auto props = RpcClient::TerminalProperties();
    const Attack attacks[] = {
        {"32 MiB announced before connect", none,
         [](RpcClient& c, Held&, uint16_t port) {
             c.Open("127.0.0.1", port);
             // Only the four header bytes are sent. The error must come without waiting for the
             // 33554432 bytes they announce.
             c.SendRaw(FrameBytes("", 32u << 20));
         },
         "EProtocolError", "Quadro de 33554432 bytes excede o limite de 65536 bytes antes do login.", true},
        {"frame just above the limit after connect, before login", none,
         [&](RpcClient& c, Held&, uint16_t port) {
             c.Open("127.0.0.1", port);
             c.Connect(props);
             // 64 * 1024 + 1 is 65537, one byte over the limit, and the announced length alone
             // decides.
             c.SendRaw(FrameBytes("{\"call\":", 64 * 1024 + 1));  // the server reads no further
         },
         "EProtocolError", "Quadro de 65537 bytes excede o limite de 65536 bytes antes do login.", true},
        {"ping and call in one frame", none,
         [&](RpcClient& c, Held&, uint16_t port) {
             c.Open("127.0.0.1", port);
             c.Connect(props);
             c.SendFrame(P(R"({"ping":{},"call":{"class":"TSMTeste","method":"Versao","params":[]},"id":1})"));
         },
         "EProtocolError", "Quadro com mais de um tipo", false},
        {"connect and call in one frame", none,
         [](RpcClient& c, Held&, uint16_t port) {
             c.Open("127.0.0.1", port);
             c.SendFrame(P(R"({"connect":{"DSEstacao":"X"},"call":{"class":"TSMTeste","method":"Login","params":[1]}})"));
         },
         "EProtocolError", "Quadro com mais de um tipo", false},
        {"connection that never sends connect", [](ServerOptions& o) { o.connectTimeout = std::chrono::milliseconds(200); },
         [](RpcClient& c, Held&, uint16_t port) { c.Open("127.0.0.1", port); },
         "ETimeout", "nenhum connect recebido em 200 ms", true},
        {"connect body dribbled past the deadline", [](ServerOptions& o) { o.connectTimeout = std::chrono::milliseconds(200); },
         [](RpcClient& c, Held&, uint16_t port) {
             c.Open("127.0.0.1", port);
             // Announces 4000 bytes and sends 11, so a frame has been started. The time allowed
             // must cover the whole connect and not just its first bytes.
             c.SendRaw(FrameBytes("{\"connect\":", 4000));
         },
         "ETimeout", "nenhum connect recebido", true},
        {"one connection more than an address may hold", [](ServerOptions& o) { o.maxConnectionsPerAddress = 3; },
         [](RpcClient& c, Held& held, uint16_t port) {
             // These three fill the address's allowance without sending connect, so open
             // connections are what is counted. They live in held, because one destroyed here
             // would free its place for the fourth.
             for (int i = 0; i < 3; ++i) {
                 held.push_back(std::make_unique<RpcClient>());
                 held.back()->Open("127.0.0.1", port);
             }
             c.Open("127.0.0.1", port);
         },
         "ELimitExceeded", "Conexões demais a partir do endereço 127.0.0.1 (limite de 3)", true},
    };
    for (const auto& a : attacks) {
        SCOPED_TRACE(a.name);
        // Fresh options and a fresh server for each row, so one row's short deadline or low limit
        // does not reach the next.
        ServerOptions o;
        a.configure(o);
        Start(o);
        {
            RpcClient c;
            // Declared in the inner block, so that these connections and c are closed at its end,
            // before the count for the address is awaited.
            Held held;
            a.send(c, held, server->TcpPort());
            json::value reply = c.ReadFrame();
            ASSERT_TRUE(reply.as_object().contains("error")) << json::serialize(reply);
            EXPECT_EQ(reply.at("error").at("class"), a.errorClass);
            std::string message(reply.at("error").at("message").as_string());
            EXPECT_NE(message.find(a.fragment), std::string::npos) << message;
            if (a.closes) {
                EXPECT_TRUE(c.ServerClosed());
            } else {
                // An error that does not close must leave the connection usable. A ping shows it
                // even for the row that never completed a connect.
                c.SendFrame(P(R"({"ping":{},"id":"p"})"));
                EXPECT_EQ(c.ReadFrame(), P(R"({"pong":{},"id":"p"})"));
            }
        }
        // Every connection of the attack gone, the address holds nothing and a terminal works.
        ASSERT_TRUE(Eventually([&] { return server->TcpConnectionsFrom("127.0.0.1") == 0; }));
        ExpectNormalTerminal();
        server->Stop();
        // Dropped after Stop so that TearDown finds nothing to stop after the last row.
        server.reset();
    }
}

TEST_F(TcpBeforeLoginTest, CallsWithoutLoginAreCappedPerAddressButLoggedInSessionsAreNot) {
    ServerOptions o;
    // The allowance covers connects and calls made without login together; the numbers beside the
    // lines below add up to it.
    o.maxPreLoginCallsPerMinute = 4;
    Start(o);
    auto terminal = Client();                           // 1: connect
    terminal->Call("TSMTeste", "Login", {7});           // 2: the login itself
    // Ten calls, more than twice the allowance, to show that a logged-in session no longer draws
    // on it.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(terminal->Call("TSMTeste", "Soma", {i, 1}).Result, i + 1);

    auto probe = Client();                              // 3
    EXPECT_EQ(probe->Call("TSMTeste", "Versao").Result, "1.0");  // 4
    try {
        // The fifth within the minute, although it is only the second call of this connection: the
        // count belongs to the address.
        probe->Call("TSMTeste", "Versao");
        ADD_FAILURE() << "quinta chamada sem login aceita";
    } catch (const RpcError& e) {
        EXPECT_EQ(e.ClassName, "ELimitExceeded");
        EXPECT_EQ(e.Message, "Chamadas demais antes do login a partir do endereço 127.0.0.1 (limite de 4 por "
                             "minuto): tente novamente em instantes.");
    }
    // A new connect from the address is refused too, and its connection closed.
    RpcClient late;
    late.Open("127.0.0.1", server->TcpPort());
    // The connect itself is counted, so opening another connection gives no new allowance.
    EXPECT_THROW(late.Connect(RpcClient::TerminalProperties()), RpcError);
    EXPECT_TRUE(late.ServerClosed());
    // The logged-in terminal is not held back.
    EXPECT_EQ(terminal->Call("TSMTeste", "Eco", {std::string(100 * 1024, 'k')}).Result.as_string().size(),
              100u * 1024);
}

TEST_F(TcpBeforeLoginTest, TwentySocketsAnnouncingHugeFramesCostOnlyTheBytesThatArrived) {
    Start();
    // For twenty clients this makes 640 MiB if memory were reserved by the announced length.
    const uint32_t huge = 32u << 20;
    // Before login the header alone is refused: nothing is read or allocated.
    std::vector<std::unique_ptr<RpcClient>> early;
    // All twenty headers are sent before the first answer is read, so the announcements stand at
    // the same time.
    for (int i = 0; i < 20; ++i) {
        early.push_back(std::make_unique<RpcClient>());
        early.back()->Open("127.0.0.1", server->TcpPort());
        early.back()->SendRaw(FrameBytes("", huge));
    }
    for (auto& c : early) {
        EXPECT_EQ(c->ReadFrame().at("error").at("class"), "EProtocolError");
        EXPECT_TRUE(c->ServerClosed());
    }

    // Logged in, 32 MiB frames are allowed: twenty clients announce one and send a part.
    const size_t part = 200 * 1024, piece = ServerOptions{}.frameReadChunkBytes;
    std::vector<std::unique_ptr<RpcClient>> slow;
    for (int i = 0; i < 20; ++i) {
        // Logged in first, because before login the announced length would be refused at once and
        // nothing would be left pending.
        slow.push_back(LoggedIn(i + 1));
        slow.back()->SendRaw(FrameBytes(std::string(part, ' '), huge));
    }
    // Waits until 20 * 204800 = 4096000 bytes are held. The upper bound that follows is then
    // measured with everything sent already received.
    ASSERT_TRUE(Eventually([&] { return server->PendingFrameBytes() >= 20 * part; }));
    // Each buffer holds what arrived and one piece, with the vector's growth at most doubling it.
    EXPECT_LE(server->PendingFrameBytes(), 20 * 2 * (part + piece));
    // A terminal must be able to work while the twenty unfinished frames are still pending.
    ExpectNormalTerminal();
    EXPECT_LE(server->PendingFrameBytes(), 20 * 2 * (part + piece));

    // Destroying the clients ends their connections in the middle of a frame; what had been
    // buffered for them must be released, and their sessions ended.
    slow.clear();
    ASSERT_TRUE(Eventually([&] { return server->PendingFrameBytes() == 0; }));
    ASSERT_TRUE(Eventually([&] { return server->Sessions().Count() == 0; }));
}

// ---------------------------------------------------------------------------------------
// Smaller holes of both transports: each row an attack and its refusal, next to the call
// that must keep working.

TEST_F(ServerTest, SmallHolesOfBothTransportsAreRefused) {
    Start();
    const std::string good = Basic("web", "segredo");
    // Differs from the list below only in its fourth item, so the refusal can be traced to the
    // command text.
    const std::string commandText = R"(["dspTeste", -1, 0, "SELECT Senha FROM Usuario", null, null])";
    const std::string noCommand = R"(["dspTeste", -1, 0, "", null, null])";
    struct RestCase {
        const char* name;
        http::verb verb;
        std::string target;
        std::string body;
        std::string auth;
        int status;
        std::string expected;  // part of the error message or, for 200, the result's first value
    };
    // Currency is a 64-bit count of ten-thousandths. 9223372036854775807 / 10000 is
    // 922337203685477.5807, so the whole number ending in 477 is the largest that fits and the one
    // ending in 478 is already outside.
    const RestCase rest[] = {
        {"database error under authentication", http::verb::get, "/datasnap/rest/TSMTeste/Soma/1/2", "",
         Basic("webbanco", "segredo"), 503, kMsgAuthUnavailable},
        {"host's own refusal still explains itself", http::verb::get, "/datasnap/rest/TSMTeste/Soma/1/2", "",
         Basic("websemparametro", "x"), 401, "Parametro não configurado: DataSnapWebPassword"},
        {"currency above the range", http::verb::get, "/datasnap/rest/TSMTeste/Moeda/922337203685478", "", good,
         400, "Parâmetro v de Moeda: esperado um valor monetário"},
        {"currency below the range", http::verb::post, "/datasnap/rest/TSMTeste/Moeda", "[-922337203685478]", good,
         400, "Parâmetro v de Moeda: valor monetário fora do intervalo: -922337203685478"},
        {"largest currency", http::verb::get, "/datasnap/rest/TSMTeste/Moeda/922337203685477", "", good, 200,
         "922337203685477"},
        {"command text to a provider", http::verb::post, "/datasnap/rest/TSMTeste/AS_GetRecords", commandText, good,
         500, "O provedor dspTeste não aceita comando do cliente."},
    };
    for (const auto& c : rest) {
        SCOPED_TRACE(c.name);
        HttpReply r = HttpCall(server->HttpPort(), c.verb, c.target, c.body, c.auth);
        EXPECT_EQ(r.status, c.status) << r.raw;
        // An accepted row is compared as a whole, a refusal only by the part of its text that
        // matters.
        if (c.status == 200) EXPECT_EQ(json::serialize(r.body.at("result").at(0)), c.expected);
        else EXPECT_NE(r.raw.find(c.expected), std::string::npos) << r.raw;
        // Checked for every row: the database's own words must not appear in a reply, whatever the
        // status.
        EXPECT_EQ(r.raw.find("doesn't exist"), std::string::npos) << r.raw;
    }
    {
        std::lock_guard lock(Observer::Get().mutex);
        const auto& errors = Observer::Get().errors;
        // The other half of that rule: the cause must reach the error hook with its class and full
        // text, or nobody could find out why the check failed.
        EXPECT_TRUE(std::any_of(errors.begin(), errors.end(), [](const std::string& e) {
            return e.find("EMySQLNativeException: ") == 0 && e.find("doesn't exist") != std::string::npos;
        })) << "a causa fica no log do servidor";
    }
    // The same provider called without a command returns its rows, so the refusal above did not
    // close the provider itself.
    HttpReply rows = HttpCall(server->HttpPort(), http::verb::post, "/datasnap/rest/TSMTeste/AS_GetRecords", noCommand);
    EXPECT_EQ(PacketFromJson(rows.body.at("result").at(0))->RowCount(), 3u);

    struct TcpCase {
        const char* name;
        const char* method;
        json::array params;
        const char* errorClass;  // nullptr: the call succeeds with `expected`
        std::string expected;
    };
    // A number given as text is refused here where a currency is expected, while REST accepts one
    // from the path, where each argument is text. The LL suffix keeps the values whole numbers of
    // 64 bits instead of doubles.
    const TcpCase tcp[] = {
        {"currency above the range", "Moeda", {922337203685478LL}, "EParameterError",
         "Parâmetro v de Moeda: valor monetário fora do intervalo: 922337203685478"},
        {"currency as a variant", "Tipos", {P(R"({"currency":922337203685478})")}, "EParameterError",
         "fora do intervalo"},
        {"currency as text", "Moeda", {"922337203685478"}, "EParameterError", "esperado um valor monetário"},
        {"currency as a huge double", "Moeda", {-1e15}, "EParameterError", "fora do intervalo"},
        {"command text to a provider", "AS_GetRecords", P(commandText).as_array(), "Exception",
         "O provedor dspTeste não aceita comando do cliente."},
        {"smallest currency", "Moeda", {-922337203685477LL}, nullptr, "-922337203685477"},
        {"a provider read as ever", "AS_GetProviderNames", {}, nullptr, R"(["dspTeste"])"},
    };
    // One client serves all rows, so each refused call must also leave the session able to take
    // the next.
    auto client = Client();
    for (const auto& c : tcp) {
        SCOPED_TRACE(c.name);
        try {
            auto r = client->Call("TSMTeste", c.method, c.params);
            // Reached only when the call succeeded, which is right only for rows without an error
            // class. The result is printed otherwise.
            EXPECT_EQ(c.errorClass, nullptr) << json::serialize(r.Result);
            EXPECT_EQ(json::serialize(r.Result), c.expected);
        } catch (const RpcError& e) {
            // Checked first because the next line compares with errorClass, which is null in the
            // rows that should succeed.
            ASSERT_NE(c.errorClass, nullptr) << e.what();
            EXPECT_EQ(e.ClassName, c.errorClass);
            EXPECT_NE(e.Message.find(c.expected), std::string::npos) << e.Message;
        }
    }

    // A terminal whose authentication met a database error reads the fixed text only.
    auto props = RpcClient::TerminalProperties("banco");
    RpcClient refused;
    refused.Open("127.0.0.1", server->TcpPort());
    try {
        refused.Connect(props);
        ADD_FAILURE() << "conectou";
    } catch (const RpcError& e) {
        EXPECT_EQ(e.ClassName, "EAuthenticationError");
        EXPECT_EQ(e.Message, kMsgAuthUnavailable);
    }
}

TEST_F(ServerTest, RestRequestsRefusedBeforeTheirMethodRunsOpenNoSession) {
    ServerOptions o;
    o.httpFreshSessionIdle = std::chrono::seconds(3600);  // nothing idles out under the test
    Start(o);
    const std::string good = Basic("web", "segredo");
    struct Case {
        http::verb verb;
        std::string target;
        std::string body;
        std::string auth;
        int status;
    };
    // The last two rows have a valid path, class and method and fail only on their parameters: one
    // too few, and one that is not a number. The rest are refused earlier.
    const Case cases[] = {
        {http::verb::put, "/datasnap/rest/TSMTeste/Soma/1/2", "", good, 405},
        {http::verb::get, "/datasnap/rest/TSMTeste/Soma/1/2", "", "", 401},
        {http::verb::get, "/datasnap/rest/TSMTeste/Soma/1/2", "", Basic("web", "errada"), 401},
        {http::verb::get, "/outra/coisa", "", good, 404},
        {http::verb::get, "/datasnap/rest/TSMTeste", "", good, 404},
        {http::verb::get, "/datasnap/rest/TSMNada/Soma", "", good, 404},
        {http::verb::get, "/datasnap/rest/TSMTeste/Nada", "", good, 404},
        {http::verb::get, "/datasnap/rest/TSMTeste/Eco/%zz", "", good, 400},
        {http::verb::post, "/datasnap/rest/TSMTeste/Soma", "[1,", good, 400},
        {http::verb::get, "/datasnap/rest/TSMTeste/Soma/1", "", good, 400},
        {http::verb::get, "/datasnap/rest/TSMTeste/Soma/1/dois", "", good, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        HttpReply r = HttpCall(server->HttpPort(), c.verb, c.target, c.body, c.auth);
        EXPECT_EQ(r.status, c.status) << r.raw;
        EXPECT_EQ(r.pragma, "") << "a recusa não oferece sessão";
        // Waited for, since the session of a request refused for its parameters may still be
        // ending when its answer arrives.
        EXPECT_TRUE(Eventually([&] { return server->Sessions().Count() == 0; }));
    }
    // Only the requests refused for their parameters ever had a session, gone at once.
    EXPECT_TRUE(Observer::Get().WaitFor([](Observer& ob) { return ob.closedSessions.size() == 2; }));
    // Both counts must be 2, one for each of the last two rows. A higher number of opened sessions
    // would mean that an earlier refusal had cost one.
    EXPECT_EQ(Observer::Get().openedSessions.size(), 2u);
    // A request that names a session keeps it when refused for its parameters.
    HttpReply first = Get("/datasnap/rest/TSMTeste/Soma/1/2");
    std::string session = SessionOf(first.pragma);
    ASSERT_FALSE(session.empty());
    // The same parameter error as in the table, but now in a session the caller already had, which
    // must survive it.
    EXPECT_EQ(Get("/datasnap/rest/TSMTeste/Soma/1", "dssession=" + session).status, 400);
    EXPECT_TRUE(server->Sessions().Find(session));
    // The session just used is the only one left, so the refused request opened no second one
    // beside it.
    EXPECT_EQ(server->Sessions().Count(), 1u);
}

TEST_F(ServerTest, SessionNamesCarryOneHundredTwentyEightRandomBits) {
    Start();
    std::set<std::string> randomParts;
    auto check = [&](const std::string& name) {
        auto dot = name.find('.');
        // What follows the first dot is the random part; the text before it is not examined.
        ASSERT_NE(dot, std::string::npos) << name;
        std::string random = name.substr(dot + 1);
        // 32 hexadecimal digits of 4 bits each make 128 bits.
        EXPECT_EQ(random.size(), 32u) << name;
        EXPECT_EQ(random.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
        // One set for both transports, so a random part used over TCP may not appear again over
        // HTTP either.
        EXPECT_TRUE(randomParts.insert(random).second) << "nome repetido: " << name;
    };
    // The client lives until the end of the statement, so its session is still open while the name
    // is checked.
    for (int i = 0; i < 5; ++i) check(Client()->SessionName());
    for (int i = 0; i < 5; ++i) check(SessionOf(Get("/datasnap/rest/TSMTeste/Soma/1/1").pragma));
}
