// Session connections under load and in-process: one write connection per session, the
// same object on every look-up of a session, the shared read dictionary of the two read
// look-ups, and fifty sessions calling at once.
#include <atomic>
#include <barrier>
#include <set>
#include <thread>

#include "HostFixture.h"

using namespace hosttest;
using velumar::test::RpcClient;

namespace {

// The calling thread runs as a session of its own for the life of this object.
struct SessaoLocal {
    explicit SessaoLocal(const std::string& nome)
        : sessao(std::make_shared<platform::rpc::Session>(nome, platform::rpc::TransportKind::InProcess, nullptr)),
          escopo(sessao.get(), &ctx) {}
    // Declaration order matters: escopo is built from sessao and ctx, so both must come first.
    // Destruction runs in reverse, ending the scope while the session and context still exist.
    std::shared_ptr<platform::rpc::Session> sessao;
    platform::rpc::RequestContext ctx;
    platform::rpc::CallScope escopo;
};

// The process id keeps session names, and the connection names built from them, distinct between
// test processes running at once.
std::string Nome(const std::string& s) { return s + "-" + std::to_string(::getpid()); }

}  // namespace

TEST_F(HostTest, MesmaSessaoMesmaConexaoOutraSessaoOutra) {
    platform::Connection *a1, *a2, *b;
    {
        SessaoLocal s(Nome("a"));
        a1 = srv->ConexaoMysqlGravacao();
        a2 = srv->ConexaoMysqlGravacao();
        EXPECT_EQ(a1->Name(), "VRK_Gravacao_" + Nome("a"));
    }
    {
        SessaoLocal s(Nome("b"));
        b = srv->ConexaoMysqlGravacao();
    }
    // Both scopes have ended here, yet the pointers are still used: the test relies on the service
    // keeping a session's connection after its CallScope is gone, which is also why the count
    // below is 2.
    EXPECT_EQ(a1, a2);
    EXPECT_NE(a1, b);
    EXPECT_NE(a1->ThreadId(), b->ThreadId());
    EXPECT_EQ(srv->QtdConexoesGravacao(), 2u);
}

TEST_F(HostTest, AsDuasLeiturasDaSessaoDividemUmaConexao) {
    struct Caso {
        const char* nome;
        bool localPrimeiro;
        const char* prefixo;
    };
    // Each case opens its own session, and whichever look-up runs first names the shared
    // connection. With false, the name starts with VRK_Leitura_ and the later local look-up must
    // return that same object. Two cases with one connection each give the final count of 2.
    for (const Caso& c : {Caso{"leitura primeiro", false, "VRK_Leitura_"},
                          Caso{"leitura local primeiro", true, "VRK_Leitura_Local_"}}) {
        SCOPED_TRACE(c.nome);
        SessaoLocal s(Nome(c.nome));
        platform::Connection* primeira =
            c.localPrimeiro ? srv->ConexaoMysqlLeituraLocal() : srv->ConexaoMysqlLeitura();
        platform::Connection* segunda =
            c.localPrimeiro ? srv->ConexaoMysqlLeitura() : srv->ConexaoMysqlLeituraLocal();
        EXPECT_EQ(primeira, segunda);
        EXPECT_EQ(primeira->Name(), c.prefixo + Nome(c.nome));
    }
    EXPECT_EQ(srv->QtdConexoesLeitura(), 2u);
}

TEST_F(HostTest, ConexaoDerrubadaPeloServidorVoltaNaProximaConsulta) {
    SessaoLocal s(Nome("derrubada"));
    platform::Connection* c = srv->ConexaoMysqlGravacao();
    // The id is read before the KILL, which a separate connection issues. A different id
    // afterwards proves a reconnection, and a count still at 1 proves that no second entry was
    // added.
    const uint64_t antes = c->ThreadId();
    auto admin = velumar::test::OpenTestDb();
    admin->ExecSQL("KILL " + std::to_string(antes));
    auto q = srv->CriarADQueryGravacao();
    q->Open("SELECT CONNECTION_ID()");
    EXPECT_NE(uint64_t(q->Fields(0).AsLargeInt()), antes);
    EXPECT_EQ(srv->QtdConexoesGravacao(), 1u);
}

TEST_F(HostTest, ForaDeSessaoAConexaoDaSessaoEhRecusadaEALocalAtende) {
    // No SessaoLocal exists here, so the thread has no current session and the look-up by session
    // must throw. The local look-up needs none and repeats the same object, which local read
    // queries use too.
    EXPECT_THROW(srv->ConexaoMysqlGravacao(), platform::Exception);
    platform::Connection* local = srv->ConexaoMysqlGravacaoLocal();
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local, srv->ConexaoMysqlGravacaoLocal());
    EXPECT_EQ(local->Name(), "VRK_Gravacao_Local");
    auto q = srv->CriarADQueryLeituraLocal();
    EXPECT_EQ(q->GetConnection(), local);
}

TEST_F(HostTest, CinquentaSessoesSimultaneasUmaConexaoDeGravacaoCada) {
    constexpr int kSessoes = 50;
    constexpr int kChamadas = 4;
    std::vector<std::set<int64_t>> ids(kSessoes);
    std::vector<std::string> erros(kSessoes);
    // The extra place is for the main thread. The first barrier holds until every session has
    // finished its calls, the second keeps them all open while the main thread counts.
    std::barrier todosConectados(kSessoes + 1);
    std::barrier podeFechar(kSessoes + 1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kSessoes; ++i) {
        // i is captured by value because the loop changes it. Each thread writes only its own slot
        // of ids and erros, so no lock is needed, and the main thread reads them after the joins.
        threads.emplace_back([&, i] {
            std::unique_ptr<RpcClient> c;
            try {
                c = Cliente(RpcClient::TerminalProperties("1"));
                for (int k = 0; k < kChamadas; ++k) {
                    ids[i].insert(c->Call("TSMTesteHost", "IdGravacao").Result.to_number<int64_t>());
                    // The result is ignored: the call is there to open the session's read
                    // connection, counted below.
                    c->Call("TSMTesteHost", "IdLeitura");
                }
            } catch (const std::exception& e) {
                // The error is stored instead of leaving the thread, which must still reach both
                // barriers or the others would wait forever.
                erros[i] = e.what();
            }
            todosConectados.arrive_and_wait();
            podeFechar.arrive_and_wait();
            if (c) c->Close();
        });
    }
    todosConectados.arrive_and_wait();
    // These checks are EXPECT, not ASSERT: an early return would leave the threads blocked at the
    // second barrier and destroy them unjoined.
    EXPECT_EQ(srv->QtdConexoesGravacao(), size_t(kSessoes));
    EXPECT_EQ(srv->QtdConexoesLeitura(), size_t(kSessoes));
    EXPECT_EQ(srv->ListaUsuarios().size(), size_t(kSessoes));
    podeFechar.arrive_and_wait();
    for (auto& t : threads) t.join();

    std::set<int64_t> todos;
    for (int i = 0; i < kSessoes; ++i) {
        EXPECT_EQ(erros[i], "") << "sessão " << i;
        EXPECT_EQ(ids[i].size(), 1u) << "sessão " << i << " usou mais de uma conexão de gravação";
        todos.insert(ids[i].begin(), ids[i].end());
    }
    // One id per session and 50 in the union mean that none is shared; two sessions on one
    // connection would give 49.
    EXPECT_EQ(todos.size(), size_t(kSessoes));
    EXPECT_TRUE(Aguardar([&] { return srv->QtdConexoesGravacao() == 0 && srv->ListaUsuarios().empty(); }));
}

TEST_F(HostTest, BancoInalcancavelRegistraUmaLinhaENaoGuardaConexao) {
    srv.reset();
    const std::string senha = ConfigLocal().GetSSenhaGravacao();
    ConfigLocal().SetSSenhaGravacao("senha-errada");
    Criar();  // the service still starts: the database may come up later
    EXPECT_TRUE(srv->Iniciado());
    auto conta = [&](const std::string& texto) {
        const std::string log = LogServico();
        size_t n = 0;
        for (size_t p = log.find(texto); p != std::string::npos; p = log.find(texto, p + 1)) ++n;
        return n;
    };
    // Compared as a difference, since the log may already hold such lines before this look-up.
    const size_t locaisAntes = conta("] ConexãoMySQLGravacaoLocal: ");
    // The local look-up reports failure as null, while creating a session query throws.
    EXPECT_EQ(srv->ConexaoMysqlGravacaoLocal(), nullptr);
    EXPECT_EQ(conta("] ConexãoMySQLGravacaoLocal: "), locaisAntes + 1);
    {
        SessaoLocal s(Nome("inalcancavel"));
        EXPECT_ANY_THROW(srv->CriarADQueryGravacao());
        EXPECT_EQ(conta("] CriarADQueryGravacao - Erro: "), 1u);
        EXPECT_EQ(srv->QtdConexoesGravacao(), 0u);
        // Restored with the service still running, so the next look-ups must pick it up without a
        // restart. The configuration belongs to the whole process, so later tests need it back as
        // well.
        ConfigLocal().SetSSenhaGravacao(senha);
        // The failed connection was not kept: the next look-up opens a good one.
        EXPECT_NE(srv->CriarADQueryGravacao(), nullptr);
        EXPECT_EQ(srv->QtdConexoesGravacao(), 1u);
    }
    EXPECT_NE(srv->ConexaoMysqlGravacaoLocal(), nullptr);
}
