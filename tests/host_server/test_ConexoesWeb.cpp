// Web sessions and the database: one-off web calls share a few connections, and nothing a
// call leaves on one (named lock, transaction, temporary table, variable, setting) reaches
// the next session; a module that kept its connection never keeps it past the return; with
// the database out of reach a web caller reads a fixed text, never the driver's.
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "HostFixture.h"

using namespace hosttest;

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

struct Resposta {
    int status = 0;
    std::string corpo;
    std::string sessao;  // "dssession=<name>" of the Pragma answered
};

// One GET, naming a session when `pragma` is given.
Resposta Get(uint16_t porta, const std::string& alvo, const std::string& auth, const std::string& pragma = "") {
    asio::io_context ioc;
    beast::tcp_stream stream(ioc);
    stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), porta));
    http::request<http::empty_body> req{http::verb::get, alvo, 11};
    req.set(http::field::host, "127.0.0.1");
    req.set(http::field::authorization, auth);
    if (!pragma.empty()) req.set(http::field::pragma, pragma);
    http::write(stream, req);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(stream, buffer, res);
    Resposta r;
    r.status = res.result_int();
    r.corpo = res.body();
    std::string p(res[http::field::pragma]);
    r.sessao = p.substr(0, p.find(','));
    return r;
}

}  // namespace

TEST_F(HostTest, ChamadaWebAvulsaDevolveAConexaoLimpaParaAProxima) {
    ParametrosWeb web("webteste", "segredo-teste");
    const std::string auth = BasicAuth("webteste", "segredo-teste");
    const uint16_t porta = srv->PortaHTTPEscuta();
    const std::string modoDaConexao = [] {
        auto db = velumar::test::OpenTestDb();
        platform::Query q(db.get());
        q.Open("SELECT @@sql_mode");
        return q.Fields(0).AsString();
    }();

    Resposta suja = Get(porta, "/datasnap/rest/TSMTesteHost/Sujar", auth);
    ASSERT_EQ(suja.status, 200) << suja.corpo;
    // The connections go back once the answer is out.
    ASSERT_TRUE(Aguardar([&] { return srv->QtdConexoesLivresWeb() == 2; }));
    EXPECT_EQ(srv->QtdConexoesGravacao(), 0u);
    EXPECT_EQ(srv->QtdConexoesLeitura(), 0u);
    {
        auto fora = velumar::test::OpenTestDb();
        platform::Query q(fora.get());
        q.Open("SELECT IS_USED_LOCK('velumar_teste_web'), IS_USED_LOCK('velumar_teste_web_leitura')");
        EXPECT_TRUE(q.Fields(0).IsNull()) << "a trava nomeada da gravação ficou presa";
        EXPECT_TRUE(q.Fields(1).IsNull()) << "a trava nomeada da leitura ficou presa";
    }

    // The next one-off session gets the same connection, as a new one would be.
    Resposta estado = Get(porta, "/datasnap/rest/TSMTesteHost/Estado", auth);
    ASSERT_EQ(estado.status, 200) << estado.corpo;
    EXPECT_EQ(estado.corpo, "\"" + suja.corpo + "|0|0|0|nula|" + modoDaConexao + "\"");
    EXPECT_NE(estado.sessao, suja.sessao);
}

TEST_F(HostTest, SessaoWebRetomadaNaoUsaAConexaoQueDevolveu) {
    ParametrosWeb web("webteste", "segredo-teste");
    const std::string auth = BasicAuth("webteste", "segredo-teste");
    const uint16_t porta = srv->PortaHTTPEscuta();
    const std::string alvo = "/datasnap/rest/TSMTesteGuarda/IdGuardada";

    // A's module keeps its connection; the one-off call gives the connection back.
    Resposta a = Get(porta, alvo, auth);
    ASSERT_EQ(a.status, 200) << a.corpo;
    ASSERT_TRUE(Aguardar([&] { return srv->QtdConexoesLivresWeb() == 1; }));
    // B takes it and, being resumed, keeps it.
    Resposta b = Get(porta, alvo, auth);
    ASSERT_EQ(b.status, 200) << b.corpo;
    EXPECT_EQ(b.corpo, a.corpo) << "a conexão livre não foi reaproveitada";
    ASSERT_TRUE(Aguardar([&] { return srv->QtdConexoesLivresWeb() == 1; }));
    Resposta b2 = Get(porta, "/datasnap/rest/TSMTesteHost/Sujar", auth, b.sessao);
    ASSERT_EQ(b2.status, 200) << b2.corpo;
    EXPECT_EQ(b2.corpo, b.corpo);

    // A comes back: its module was ended with the return, so it holds another connection.
    Resposta a2 = Get(porta, alvo, auth, a.sessao);
    ASSERT_EQ(a2.status, 200) << a2.corpo;
    EXPECT_NE(a2.corpo, b2.corpo) << "a sessão retomada usou a conexão de outra sessão";
    Resposta estadoA = Get(porta, "/datasnap/rest/TSMTesteHost/Estado", auth, a.sessao);
    ASSERT_EQ(estadoA.status, 200) << estadoA.corpo;
    EXPECT_EQ(estadoA.corpo.substr(0, estadoA.corpo.find('|')), "\"" + a2.corpo);
    EXPECT_NE(estadoA.corpo.find("|0|0|0|nula|"), std::string::npos) << estadoA.corpo;
}

TEST_F(HostTest, BancoForaDoArRespondeTextoFixoSemOTextoDoDriver) {
    srv.reset();
    const platform::ConnectionParams antes = ConfigLocal().GetConexaoGravacao();
    platform::ConnectionParams fechada = antes;
    fechada.Port = 1;  // nothing listens there
    ConfigLocal().SetConexaoGravacao(fechada);
    Criar();
    Resposta r = Get(srv->PortaHTTPEscuta(), "/datasnap/rest/TSMTesteHost/Eco/abc", BasicAuth("webteste", "x"));
    ConfigLocal().SetConexaoGravacao(antes);
    EXPECT_EQ(r.status, 503);
    EXPECT_NE(r.corpo.find(platform::rpc::kMsgAuthUnavailable), std::string::npos) << r.corpo;
    for (const char* palavra : {"connect", "127.0.0.1", "banco de dados", "Conexão local"})
        EXPECT_EQ(r.corpo.find(palavra), std::string::npos) << palavra << " em " << r.corpo;
    // The cause is in the service log.
    EXPECT_NE(LogServico().find("Autenticação: Conexão local com o banco de dados indisponível"), std::string::npos)
        << LogServico();
}
