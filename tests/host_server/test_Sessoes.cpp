// Transports, authentication and session bookkeeping, end to end: who is listed, who is
// refused, what a web caller must give, what a REST caller receives, and what is left of
// a session once it ends or the server starts again.
#include <optional>

#include "HostFixture.h"

using namespace hosttest;
using velumar::test::RpcClient;
using velumar::test::RpcError;

namespace {

// A copy: the list is a snapshot the server hands out, gone at the end of the statement.
std::optional<TConexaoDataSnap> Listada(const std::vector<TConexaoDataSnap>& lista, const std::string& sessao) {
    for (const auto& c : lista)
        if (c.Sessao == sessao) return c;
    return std::nullopt;
}

// Reads the session's row on a new connection of its own. A missing row gives a text that no real
// status uses, and temTermino is then left as the caller set it.
std::string Situacao(const std::string& sessao, bool* temTermino = nullptr) {
    auto db = velumar::test::OpenTestDb();
    platform::Query q(db.get());
    q.SetSQL("SELECT Situacao, DataHoraTerminoSessao FROM ControleSessaoDatasnap WHERE Sessao = :Sessao");
    q.ParamByName("Sessao").SetAsString(sessao);
    q.Open();
    if (q.RecordCount() == 0) return "(sem linha)";
    if (temTermino) *temTermino = !q.Fields(1).IsNull();
    return q.Fields(0).AsString();
}

}  // namespace

TEST_F(HostTest, ListaDeConexoesPorPropriedadesDeConexao) {
    struct Caso {
        const char* nome;
        std::map<std::string, std::string> props;
        // When this is false the session must be absent from the list, and terminal and agencia
        // are not compared.
        bool listada;
        int32_t terminal;
        const char* agencia;
    };
    // Without a terminal the entry shows 0 and agency "0"; an unknown terminal keeps its number
    // with an empty agency. The monitor station is let in even without an IP, yet stays out of the
    // list however complete its properties are.
    const Caso casos[] = {
        {"terminal da agência semeada", RpcClient::TerminalProperties("1"), true, 1, "0001"},
        {"sem DSAuthenticationUser",
         {{"DSEstacao", "EST"}, {"DSVersao", "2.0"}, {"DSIp", "10.0.0.9"}, {"DSVersaoSO", "Linux"}},
         true, 0, "0"},
        {"terminal desconhecido", RpcClient::TerminalProperties("987654"), true, 987654, ""},
        {"monitor sem IP", {{"DSEstacao", "Monitor-DataSnap"}}, false, 0, ""},
        {"monitor completo", {{"DSEstacao", "Monitor-DataSnap"}, {"DSIp", "1.2.3.4"}, {"DSVersaoSO", "X"}}, false, 0, ""},
    };
    // Keeps every client connected until the end of the test. A client destroyed inside the loop
    // would end its session, and the final count would miss it.
    std::vector<std::unique_ptr<RpcClient>> abertos;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        auto cli = Cliente(c.props);
        const std::optional<TConexaoDataSnap> l = Listada(srv->ListaUsuarios(), cli->SessionName());
        ASSERT_EQ(l.has_value(), c.listada);
        if (l) {
            EXPECT_EQ(l->TerminalId, c.terminal);
            EXPECT_EQ(l->SeccionamentoCodigo, c.agencia);
            EXPECT_EQ(l->IP, c.props.at("DSIp"));
            EXPECT_EQ(l->VersaoSO, c.props.at("DSVersaoSO"));
        }
        abertos.push_back(std::move(cli));
    }
    // Of the five open connections the two monitors are not listed, which leaves three.
    EXPECT_EQ(srv->ListaUsuarios().size(), 3u);
}

TEST_F(HostTest, EstacaoIpOuSistemaEmBrancoSaoRecusadosERegistrados) {
    for (const char* faltando : {"DSEstacao", "DSIp", "DSVersaoSO"}) {
        SCOPED_TRACE(faltando);
        auto props = RpcClient::TerminalProperties("1");
        // Only spaces, so the property is present but must be treated as blank.
        props[faltando] = "   ";
        // Opening and connecting are separate steps here, so the try block covers only the sending
        // of the properties. The TCP connection itself has to succeed.
        RpcClient c;
        c.Open("127.0.0.1", srv->PortaTCPEscuta());
        try {
            c.Connect(props);
            ADD_FAILURE() << "conexão aceita";
        } catch (const RpcError& e) {
            EXPECT_EQ(e.Message, "Conexão não autorizada.");
        }
    }
    EXPECT_TRUE(srv->ListaUsuarios().empty());
    const std::string log = LogServico();
    size_t n = 0;
    // Counts the refusals by searching again from one position past the last hit. Three are
    // expected, one for each property left blank.
    for (size_t p = log.find("] DSServerConnect: Conexão não autorizada."); p != std::string::npos;
         p = log.find("] DSServerConnect: Conexão não autorizada.", p + 1))
        ++n;
    EXPECT_EQ(n, 3u) << log;
}

TEST_F(HostTest, UsuarioESenhaWebConferidosACadaRequisicao) {
    ParametrosWeb web("webteste", "segredo-teste");
    const uint16_t porta = srv->PortaHTTPEscuta();
    const std::string alvo = "/datasnap/rest/TSMTesteHost/Eco/abc";
    struct Caso {
        const char* nome;
        std::string auth;
        int status;
    };
    // User and password are compared exactly: a different letter case or one extra space at the
    // end is already a refusal.
    const Caso casos[] = {
        {"certos", BasicAuth("webteste", "segredo-teste"), 200},
        {"senha errada", BasicAuth("webteste", "segredo-Teste"), 401},
        {"usuário errado", BasicAuth("WEBTESTE", "segredo-teste"), 401},
        {"senha com espaço a mais", BasicAuth("webteste", "segredo-teste "), 401},
        {"sem credenciais", "", 401},
    };
    // The accepted request comes first, so the later ones also show that a caller who got in does
    // not open the way for the next.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(HttpGetSemTrava(porta, alvo, c.auth).Status, c.status);
    }
    EXPECT_TRUE(srv->ListaUsuarios().empty()) << "quem chama pela web não é listado";

    // An empty (or blank) password parameter refuses every web caller, even one that
    // sends the same empty password.
    for (const char* senha : {"", "   "}) {
        web.Definir("webteste", senha);
        EXPECT_EQ(HttpGetSemTrava(porta, alvo, BasicAuth("webteste", senha)).Status, 401) << "senha '" << senha << "'";
    }
    // An empty user name refuses as well, even though the caller sends the same empty name and the
    // right password.
    web.Definir("", "segredo-teste");
    EXPECT_EQ(HttpGetSemTrava(porta, alvo, BasicAuth("", "segredo-teste")).Status, 401);
}

TEST_F(HostTest, CredenciaisWebNovasValemJaEAsAntigasCaemAoEsquecer) {
    ParametrosWeb web("webteste", "segredo-teste");
    const uint16_t porta = srv->PortaHTTPEscuta();
    const std::string alvo = "/datasnap/rest/TSMTesteHost/Eco/abc";
    ASSERT_EQ(HttpGetSemTrava(porta, alvo, BasicAuth("webteste", "segredo-teste")).Status, 200);
    // Changed in the database: callers with the new credentials pass at once, though the
    // old ones were read a moment ago.
    web.Definir("webnovo", "segredo-novo");
    // The new pair is tried first, straight after a request that passed with the old one. To
    // accept it the server has to look at the database again, not just at what it read before.
    EXPECT_EQ(HttpGetSemTrava(porta, alvo, BasicAuth("webnovo", "segredo-novo")).Status, 200);
    EXPECT_EQ(HttpGetSemTrava(porta, alvo, BasicAuth("webteste", "segredo-teste")).Status, 401);
    // What a write through DSPParametro does: the old credentials stop at the next request.
    ASSERT_EQ(HttpGetSemTrava(porta, alvo, BasicAuth("webnovo", "segredo-novo")).Status, 200);
    web.Definir("webteste", "segredo-teste");
    // Without this call the pair accepted a moment ago could still be held and pass once more.
    // Forgetting it makes the next request read the parameters again.
    srv->EsquecerCredenciaisWeb();
    EXPECT_EQ(HttpGetSemTrava(porta, alvo, BasicAuth("webnovo", "segredo-novo")).Status, 401);
    EXPECT_EQ(HttpGetSemTrava(porta, alvo, BasicAuth("webteste", "segredo-teste")).Status, 200);
}

TEST_F(HostTest, RestDevolveOValorSemALista) {
    ParametrosWeb web("webteste", "segredo-teste");
    auto r = HttpGetSemTrava(srv->PortaHTTPEscuta(), "/datasnap/rest/TSMTesteHost/Eco/abc", BasicAuth("webteste", "segredo-teste"));
    ASSERT_EQ(r.Status, 200);
    // The body is the JSON string itself, quotes included, with no list or object around it.
    EXPECT_EQ(r.Corpo, "\"abc\"");
    EXPECT_EQ(r.ContentType, "application/json");
}

TEST_F(HostTest, FimDaSessaoFechaConexoesEMarcaRastroInativo) {
    auto c = Cliente();
    const std::string sessao = c->SessionName();
    // One call uses the recording connection and the other the reading one, so the session holds
    // exactly one of each when the counts are checked.
    c->Call("TSMTesteHost", "IdGravacao");
    c->Call("TSMTesteHost", "IdLeitura");
    // The 7 is the user id the row must still show at the end, after the second registration with
    // 8.
    ASSERT_EQ(c->Call("TSMTesteHost", "RegistrarSessao", {7, 1, 1}).Result, json::value(true));
    EXPECT_EQ(srv->QtdConexoesGravacao(), 1u);
    EXPECT_EQ(srv->QtdConexoesLeitura(), 1u);
    EXPECT_EQ(Situacao(sessao), "Ativa");
    // A second registration of the same session leaves the row as it is.
    ASSERT_EQ(c->Call("TSMTesteHost", "RegistrarSessao", {8, 1, 1}).Result, json::value(true));

    c->Close();
    // The server notices the closed client in its own time, so the test waits for the connections
    // and then for the session to go before it reads the row.
    ASSERT_TRUE(Aguardar([&] { return srv->QtdConexoesGravacao() == 0 && srv->QtdConexoesLeitura() == 0; }));
    ASSERT_TRUE(Aguardar([&] { return srv->SessoesAtivas().empty(); }));
    // Starts as false because Situacao sets it only when it finds a row; the check below then also
    // fails if the row is missing.
    bool temTermino = false;
    EXPECT_EQ(Situacao(sessao, &temTermino), "Inativa");
    EXPECT_TRUE(temTermino);
    EXPECT_TRUE(srv->ListaUsuarios().empty());

    auto db = velumar::test::OpenTestDb();
    platform::Query q(db.get());
    // The aggregates check everything in one row: a count of 1 rules out a second registration
    // row, and a highest user of 7 shows that 8 neither replaced it nor was added.
    q.SetSQL("SELECT COUNT(*), MAX(Usuario_Id), MAX(Servidor) FROM ControleSessaoDatasnap WHERE Sessao = :S");
    q.ParamByName("S").SetAsString(sessao);
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInteger(), 1);
    EXPECT_EQ(q.Fields(1).AsInteger(), 7);
    EXPECT_EQ(q.Fields(2).AsString(), srv->IdentidadeServidor());
}

TEST_F(HostTest, ReinicioMarcaInativasSoAsSessoesDesteServidor) {
    const std::string eu = srv->IdentidadeServidor();
    // The other server has a different address but the same port, so its active row stays
    // untouched only if the whole identity is compared, not the port alone.
    const std::string outro = "10.255.255.1:" + std::to_string(PortaDoProcesso());
    // The process id keeps these session names apart from rows that other runs may have written.
    const std::string base = "reinicio-" + std::to_string(::getpid()) + "-";
    auto db = velumar::test::OpenTestDb();
    struct Linha {
        std::string sessao, servidor, situacao, esperada;
    };
    // One row this server must close, one it must leave to its owner, and one that is already
    // inactive and has to stay so.
    const Linha linhas[] = {
        {base + "minha", eu, "Ativa", "Inativa"},
        {base + "outra", outro, "Ativa", "Ativa"},
        {base + "ja-inativa", eu, "Inativa", "Inativa"},
    };
    for (const Linha& l : linhas) {
        platform::Query q(db.get());
        q.SetSQL("INSERT INTO ControleSessaoDatasnap (Sessao, Servidor, Situacao) VALUES (:S, :V, :T)");
        q.ParamByName("S").SetAsString(l.sessao);
        q.ParamByName("V").SetAsString(l.servidor);
        q.ParamByName("T").SetAsString(l.situacao);
        q.ExecSQL();
    }
    // The identity was copied to text earlier because this destroys the server it came from. Criar
    // then makes a new one that answers to the same identity.
    srv.reset();
    Criar(false);
    // The statuses are read back on new connections, after the second server has been created.
    for (const Linha& l : linhas) EXPECT_EQ(Situacao(l.sessao), l.esperada) << l.sessao;
}
