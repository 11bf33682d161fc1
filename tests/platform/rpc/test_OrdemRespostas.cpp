// The order of a TCP connection's replies: calls answer in the order sent, one at a time,
// while a pong and the error of a malformed frame go out as soon as their frame is read,
// ahead of the replies of calls still running or queued. The call held here waits on a
// gate the test opens only after those early answers arrived.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "TestModule.h"
#include "platform/rpc/Server.h"
#include "support/RpcClient.h"

namespace {

using namespace platform::rpc;
using rpctest::Observer;
using rpctest::TSMTeste;
namespace json = boost::json;

using rpctest::P;

TEST(OrdemRespostas, PongEErroDeQuadroPassamNaFrenteDasChamadasNaFila) {
    Observer::Get().Reset();
    Registry registry;
    registry.Register<TSMTeste>("DSCTeste", "TSMTeste");
    registry.SetLoginRequired(false);
    ServerOptions o;
    o.bindAddress = "127.0.0.1";
    o.poolSize = 4;
    o.maxThreads = 8;
    Server server(registry, o);
    server.Start();

    velumar::test::RpcClient c;
    c.Open("127.0.0.1", server.TcpPort());
    c.Connect({{"DSEstacao", "CAIXA-01"}, {"DSIp", "127.0.0.1"}, {"DSVersaoSO", "Linux"}});
    c.SendFrame(P(R"({"call":{"class":"TSMTeste","method":"Aguardar","params":[]},"id":1})"));
    ASSERT_TRUE(Observer::Get().WaitFor([](Observer& x) { return x.waiting == 1; }));
    c.SendFrame(P(R"({"call":{"class":"TSMTeste","method":"Soma","params":[2,3]},"id":2})"));
    c.SendFrame(P(R"({"ping":{},"id":"p"})"));
    c.SendRaw(std::string("\0\0\0\x01{", 5));

    EXPECT_EQ(c.ReadFrame(), P(R"({"pong":{},"id":"p"})"));
    json::value erro = c.ReadFrame();
    EXPECT_EQ(erro.at("error").at("class"), "EProtocolError") << json::serialize(erro);
    Observer::Get().Notify([](Observer& x) { x.gateOpen = true; });
    EXPECT_EQ(c.ReadFrame(), P(R"({"id":1,"result":null,"out":[]})"));
    EXPECT_EQ(c.ReadFrame(), P(R"({"id":2,"result":5,"out":[]})"));
    c.Close();
    server.Stop();
}

}  // namespace
