// The monitor module end to end: a service object started in the test process on free
// ports, the monitoring tool and point-of-sale clients over TCP, a web caller over REST,
// all against the private database.
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MonitorTeste.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "support/RpcClient.h"

namespace {

namespace json = boost::json;
using velumar::test::RpcClient;

// What the monitoring tool sends on connecting: no terminal and no client version. The tests
// expect connections with these properties to stay out of both connection lists.
std::map<std::string, std::string> PropriedadesMonitor() {
    return {{"DSEstacao", "Monitor-DataSnap"}, {"DSIp", "127.0.0.1"}, {"DSVersaoSO", "Linux"}};
}

// The terminal id travels as text, and may be empty or "0" for a client without one. DSIp differs
// on purpose from the loopback address the test really connects from, so a test can tell which of
// the two is listed.
std::map<std::string, std::string> PropriedadesPdv(const std::string& terminal, const std::string& versao,
                                                     const std::string& estacao = "CAIXA-01") {
    return {{"DSEstacao", estacao}, {"DSAuthenticationUser", terminal}, {"DSVersao", versao},
            {"DSIp", "10.0.0.7"}, {"DSVersaoSO", "Windows 10"}};
}

// A data set arrives as a JSON object with the packet's XML in "packet". A result of another shape
// throws here and fails the test.
std::shared_ptr<const platform::DataPacket> PacoteDe(const json::value& v) {
    const json::string& xml = v.as_object().at("packet").as_string();
    return platform::DataPacket::FromXml(std::string_view(xml.data(), xml.size()));
}

// Gives null a visible text, so a null field is not mistaken for an empty one in a comparison.
std::string Texto(const platform::Variant& v) { return v.IsNull() ? std::string("<null>") : v.AsString(); }

// Runs a real server inside the test process, with Monitor as a monitoring tool that is connected
// but never logs in. Tests reach the same methods through Chamar over TCP and through Rest over
// HTTP, keep further clients in Clientes and leave the SQL that removes their rows in Limpeza.
class SMMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        velumar::test::PastaInstanciaMonitor();
        db = velumar::test::OpenTestDb();
        Web = velumar::test::GarantirCredenciaisWeb(*db);
        Servidor = velumar::test::IniciarServidorMonitor();
        // A fatal failure here keeps the test body from running against a server that isn't
        // listening. TearDown still runs.
        ASSERT_TRUE(Servidor->Iniciado());
        Monitor.Open("127.0.0.1", Servidor->PortaTCPEscuta());
        Monitor.Connect(PropriedadesMonitor());
    }
    // Clients are dropped before the server they are connected to, and the rows are deleted last,
    // when no server is using them. Each statement has its own try, so one failure doesn't keep
    // the others from running.
    void TearDown() override {
        Clientes.clear();
        Monitor.Close();
        Servidor.reset();
        for (const std::string& sql : Limpeza) {
            try {
                db->ExecSQL(sql);
            } catch (...) {
            }
        }
    }

    // The caller has to hold on to the result, normally in Clientes, for as long as the connection
    // should appear in the server's lists.
    std::unique_ptr<RpcClient> Conectar(const std::map<std::string, std::string>& props) {
        auto c = std::make_unique<RpcClient>();
        c->Open("127.0.0.1", Servidor->PortaTCPEscuta());
        c->Connect(props);
        return c;
    }
    json::value Chamar(const std::string& metodo) { return Monitor.Call("TSMMonitor", metodo).Result; }
    // The method name goes into the path as it is, which is enough for the plain names without
    // arguments used here.
    velumar::test::RespostaHttp Rest(const std::string& metodo) {
        return velumar::test::HttpGet(Servidor->PortaHTTPEscuta(), "/datasnap/rest/TSMMonitor/" + metodo,
                                      velumar::test::BasicAuth(Web.Usuario, Web.Senha));
    }

    std::unique_ptr<platform::Connection> db;
    velumar::test::CredenciaisWeb Web;
    std::unique_ptr<TVelumarServidor> Servidor;
    RpcClient Monitor;
    // Kept in the order of connecting; the tests use the position to match a client with its row.
    std::vector<std::unique_ptr<RpcClient>> Clientes;
    // Run in order, so rows that refer to others must be entered before the rows they refer to.
    std::vector<std::string> Limpeza;
};

TEST_F(SMMonitorTest, AnswersOverTcpBeforeLoginAndOverRestWithTheWebUser) {
    EXPECT_EQ(Chamar("Ativo"), json::value(true));

    auto r = Rest("Ativo");
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(json::parse(r.Corpo), json::value(true));

    // A text result reaches the web caller as the bare JSON string.
    r = Rest("RetornaTempoAtivo");
    // Ends the test before parsing, since the body of an error need not be the expected string.
    ASSERT_EQ(r.Status, 200) << r.Corpo;
    json::value tempo = json::parse(r.Corpo);
    ASSERT_TRUE(tempo.is_string()) << r.Corpo;
    // The server has just started, so days and hours must be 0; the minutes are left open.
    EXPECT_TRUE(std::regex_match(std::string(tempo.as_string()),
                                 std::regex(R"(0 dia\(s\), 0 hora\(s\) e \d{1,2} minuto\(s\))")))
        << tempo;

    // The right user with a wrong password, to show that the 200 above depended on the
    // credentials.
    auto negado = velumar::test::HttpGet(Servidor->PortaHTTPEscuta(), "/datasnap/rest/TSMMonitor/Ativo",
                                         velumar::test::BasicAuth(Web.Usuario, Web.Senha + "x"));
    EXPECT_EQ(negado.Status, 401);
}

TEST_F(SMMonitorTest, DatabaseSettingsComeFromTheIniWithoutThePassword) {
    // The argument chooses the connection: false gives the write settings, true the read settings.
    const platform::ConnectionParams g = velumar::test::TestDbParams(false);
    const platform::ConnectionParams l = velumar::test::TestDbParams(true);
    struct Caso { std::string metodo; platform::ConnectionParams esperado; };
    for (const Caso& c : {Caso{"RetornaBancoGravacao", g}, Caso{"RetornaBancoLeitura", l}}) {
        SCOPED_TRACE(c.metodo);
        // The same object is expected over both ways, so each is checked against the same values.
        for (const json::value& v : {Chamar(c.metodo), json::parse(Rest(c.metodo).Corpo)}) {
            const json::object& o = v.as_object();
            EXPECT_EQ(o.at("type"), "uTipo.TConexaoBanco");
            const json::object& f = o.at("fields").as_object();
            EXPECT_EQ(f.at("Endereco"), json::value(c.esperado.Server.c_str()));
            EXPECT_EQ(f.at("Porta"), json::value(int64_t(c.esperado.Port)));
            EXPECT_EQ(f.at("Banco"), json::value(c.esperado.Database.c_str()));
            EXPECT_EQ(f.at("Usuario"), json::value(c.esperado.UserName.c_str()));
            // The four fields are already checked by name, so a count of four proves that nothing
            // else, such as the password, is sent along.
            EXPECT_EQ(f.size(), 4u) << "só endereço, banco, porta e usuário";
        }
    }
}

TEST_F(SMMonitorTest, ClientVersionIsTheNewestPublishedOneByItsDigits) {
    // Far above any real version; "77.7.10.0" outranks "77.7.9.0" only when the digits
    // compare as a number. Rows that are unpublished, inactive, of another system or of
    // restricted agencies never count.
    db->ExecSQL(
        "INSERT INTO VRK.Versao (Descricao, Publicada, Ativo, Sistema_Id, TipoAtualizacao) VALUES "
        "('77.7.9.0', 1, 1, 2, 'Todos'), ('77.7.10.0', 1, 1, 2, 'Todos'), ('99.0.0.1', 0, 1, 2, 'Todos'), "
        "('99.0.0.2', 1, 0, 2, 'Todos'), ('99.0.0.3', 1, 1, 3, 'Todos'), ('99.0.0.4', 1, 1, 2, 'Seccionamento')");
    Limpeza.push_back(
        "DELETE FROM VRK.Versao WHERE Descricao IN ('77.7.9.0', '77.7.10.0', '99.0.0.1', '99.0.0.2', '99.0.0.3', "
        "'99.0.0.4')");

    // Copied, not bound by reference: the object lives inside the temporary returned by Chamar,
    // which is gone after this statement.
    const json::object f = Chamar("RetornaDadosVersao").as_object().at("fields").as_object();
    EXPECT_EQ(f.at("VersaoCliente"), "77.7.10.0");
    // The server's version depends on the build, so only its form of four numbers is checked.
    EXPECT_TRUE(std::regex_match(std::string(f.at("VersaoServidor").as_string()),
                                 std::regex(R"(\d+\.\d+\.\d+\.\d+)")))
        << f.at("VersaoServidor");
}

TEST_F(SMMonitorTest, CountsConnectionsPerClientVersionInOrderOfFirstAppearance) {
    // Only the fixture's own monitoring connection exists at this point, so both lists must be
    // empty.
    auto vazio = PacoteDe(Chamar("RetornaVersoesConectadas"));
    EXPECT_EQ(vazio->RowCount(), 0u) << "o monitor nunca é listado";
    EXPECT_EQ(PacoteDe(Chamar("RetornaUsuariosConectados"))->RowCount(), 0u);

    // Versions 1.2.3, 1.2.4, 1.2.3, 1.2.3 must be grouped into two rows: 3 for 1.2.3, which came
    // first, then 1 for 1.2.4.
    for (const char* v : {"1.2.3", "1.2.4", "1.2.3", "1.2.3"}) Clientes.push_back(Conectar(PropriedadesPdv("0", v)));
    // A second monitoring connection, which must add no row and raise no count.
    Clientes.push_back(Conectar(PropriedadesMonitor()));

    auto p = PacoteDe(Chamar("RetornaVersoesConectadas"));
    ASSERT_EQ(p->FieldCount(), 2u);
    EXPECT_EQ(p->Field(0).Name, "Qtd");
    EXPECT_EQ(p->Field(0).Type, platform::FieldType::Integer);
    EXPECT_EQ(p->Field(1).Name, "Versao");
    EXPECT_EQ(p->Field(1).Size, 20);
    ASSERT_EQ(p->RowCount(), 2u);
    EXPECT_EQ(p->Value(0, "Qtd").AsInteger(), 3);
    EXPECT_EQ(Texto(p->Value(0, "Versao")), "1.2.3");
    EXPECT_EQ(p->Value(1, "Qtd").AsInteger(), 1);
    EXPECT_EQ(Texto(p->Value(1, "Versao")), "1.2.4");
}

TEST_F(SMMonitorTest, ListsPointOfSaleConnectionsWithTheirAgencyName) {
    // An agency of this test with a padded name, and a terminal of it.
    const std::string codigo = "MN" + std::to_string(::getpid() % 100000);
    db->ExecSQL("INSERT INTO VRK.Seccionamento (Codigo, Nome) VALUES ('" + codigo + "', '  Agência do Monitor  ')");
    const int agencia = int(db->LastInsertId());
    db->ExecSQL("INSERT INTO VRK.SeccionamentoPdv (Seccionamento_Id, Nome) VALUES (" + std::to_string(agencia) +
                ", 'Guichê do monitor')");
    const int terminal = int(db->LastInsertId());
    // The terminal refers to the agency, so it is deleted first.
    Limpeza.push_back("DELETE FROM VRK.SeccionamentoPdv WHERE Id = " + std::to_string(terminal));
    Limpeza.push_back("DELETE FROM VRK.Seccionamento WHERE Id = " + std::to_string(agencia));

    Clientes.push_back(Conectar(PropriedadesPdv(std::to_string(terminal), "2.0.1", "CAIXA-01")));
    // No terminal: listed with agency "0", which no agency has.
    Clientes.push_back(Conectar(PropriedadesPdv("", "2.0.2", "CAIXA-02")));
    // A second terminal session of the first agency, after the unknown one.
    Clientes.push_back(Conectar(PropriedadesPdv(std::to_string(terminal), "2.0.1", "CAIXA-03")));

    auto p = PacoteDe(Chamar("RetornaUsuariosConectados"));
    // Names and sizes in the order the list must deliver them; the integer column Terminal_Id has
    // size 0.
    const std::vector<std::pair<std::string, int>> campos{
        {"Estacao", 50}, {"Versao", 20}, {"SeccionamentoCodigo", 10}, {"SeccionamentoNome", 50},
        {"IP", 30},      {"Sessao", 50}, {"VersaoSO", 50},           {"Terminal_Id", 0}};
    // Must hold before the loop, which reads a field for each expected entry.
    ASSERT_EQ(p->FieldCount(), campos.size());
    for (size_t i = 0; i < campos.size(); ++i) {
        EXPECT_EQ(p->Field(i).Name, campos[i].first);
        EXPECT_EQ(p->Field(i).Size, campos[i].second) << campos[i].first;
    }
    EXPECT_EQ(p->Field(7).Type, platform::FieldType::Integer);

    ASSERT_EQ(p->RowCount(), 3u);
    EXPECT_EQ(Texto(p->Value(0, "Estacao")), "CAIXA-01");
    EXPECT_EQ(Texto(p->Value(0, "Versao")), "2.0.1");
    EXPECT_EQ(Texto(p->Value(0, "SeccionamentoCodigo")), codigo);
    // Stored with two spaces on either side, so the listed name has to be trimmed.
    EXPECT_EQ(Texto(p->Value(0, "SeccionamentoNome")), "Agência do Monitor");
    // The address the client declared in DSIp, not the loopback address its connection comes from.
    EXPECT_EQ(Texto(p->Value(0, "IP")), "10.0.0.7");
    // Ties the row to the very client that opened the session, not just to equal properties.
    EXPECT_EQ(Texto(p->Value(0, "Sessao")), Clientes[0]->SessionName());
    EXPECT_EQ(Texto(p->Value(0, "VersaoSO")), "Windows 10");
    EXPECT_EQ(p->Value(0, "Terminal_Id").AsInteger(), terminal);

    EXPECT_EQ(Texto(p->Value(1, "Estacao")), "CAIXA-02");
    EXPECT_EQ(Texto(p->Value(1, "SeccionamentoCodigo")), "0");
    // Both an empty and a null name are accepted. Null needs its own test because Texto turns it
    // into "<null>".
    EXPECT_TRUE(Texto(p->Value(1, "SeccionamentoNome")) == "" || p->Value(1, "SeccionamentoNome").IsNull());
    // The empty terminal text is listed as the number 0.
    EXPECT_EQ(p->Value(1, "Terminal_Id").AsInteger(), 0);

    // The agency must be found again after a row without one, so nothing from the row before may
    // carry over.
    EXPECT_EQ(Texto(p->Value(2, "Estacao")), "CAIXA-03");
    EXPECT_EQ(Texto(p->Value(2, "SeccionamentoNome")), "Agência do Monitor");
    EXPECT_EQ(Texto(p->Value(2, "Sessao")), Clientes[2]->SessionName());
}

TEST_F(SMMonitorTest, DatabaseTestOpensTheSessionsConnectionsAndFailsQuietly) {
    // The session has not used the database yet, so it holds no connection. The test below opens
    // one for writing and one for reading, and both must still be counted afterwards.
    EXPECT_EQ(Chamar("RetornaQtConexaoGravacao"), json::value(0));
    EXPECT_EQ(Chamar("RetornaQtConexaoLeitura"), json::value(0));
    EXPECT_EQ(Chamar("TesteBancoDados"), json::value(true));
    EXPECT_EQ(Chamar("RetornaQtConexaoGravacao"), json::value(1));
    EXPECT_EQ(Chamar("RetornaQtConexaoLeitura"), json::value(1));

    // A read server that does not answer: false, not an error. Port 1 is reserved and
    // nothing listens there; the INI is read anew when a connection is made.
    TConfigLocal& c = ConfigLocal();
    const int porta = c.GetPortaLeitura();
    // The server runs in this process and works with the same settings, so the change reaches it
    // without a restart.
    c.SetPortaLeitura(1);
    // A new session is needed: the one in Monitor already has its read connection open and would
    // not notice the changed port.
    RpcClient outro;
    outro.Open("127.0.0.1", Servidor->PortaTCPEscuta());
    outro.Connect(PropriedadesMonitor());
    json::value r;
    EXPECT_NO_THROW(r = outro.Call("TSMMonitor", "TesteBancoDados").Result);
    // Put back before the result is compared, since the settings outlive this test.
    c.SetPortaLeitura(porta);
    EXPECT_EQ(r, json::value(false));
}

// The server listens on every address of the machine; the monitoring tool and the web
// caller reach it through loopback and through an address of an interface outside
// loopback, which the server sees as a remote peer.
class MonitorOrigemTest : public ::testing::Test {
protected:
    void SetUp() override {
        velumar::test::PastaInstanciaMonitor();
        Externo = velumar::test::EnderecoLocalForaDoLoopback();
        // Skipping returns from SetUp before the server is made. TearDown still runs, and
        // resetting the empty pointer does nothing.
        if (Externo.empty()) GTEST_SKIP() << "a máquina não tem endereço fora do loopback";
        // Removes a list left by an earlier run, so that the test starts with no address
        // authorized. TearDown removes it again for the tests that follow.
        ConfigLocal().Ini().DeleteKey("ConfigPadrao", kChaveMonitorEnderecos);
        db = velumar::test::OpenTestDb();
        Web = velumar::test::GarantirCredenciaisWeb(*db);
        // Listening on all interfaces is what makes the address outside loopback reachable.
        Servidor = velumar::test::IniciarServidorMonitor("0.0.0.0");
        ASSERT_TRUE(Servidor->Iniciado());
    }
    void TearDown() override {
        Servidor.reset();
        ConfigLocal().Ini().DeleteKey("ConfigPadrao", kChaveMonitorEnderecos);
    }

    struct Resposta {
        bool Atendida = false;
        std::string Texto;  // the answer, or the error's message
    };
    // Connecting to one of the machine's own addresses also makes it the source address, so origem
    // decides which peer the server sees. Opening and connecting stay outside the try: only an
    // error answer to the call counts as a refusal, and a failed connection fails the test.
    Resposta PorTcp(const std::string& origem, const std::string& metodo) {
        RpcClient c;
        c.Open(origem, Servidor->PortaTCPEscuta());
        c.Connect(PropriedadesMonitor());
        try {
            return {true, json::serialize(c.Call("TSMMonitor", metodo).Result)};
        } catch (const velumar::test::RpcError& e) {
            return {false, e.Message};
        }
    }
    // Any status but 200 is taken as a refusal and must carry a JSON object with the text in
    // "error"; another body throws and fails the test.
    Resposta PorRest(const std::string& origem, const std::string& metodo) {
        auto r = velumar::test::HttpGetEm(origem, Servidor->PortaHTTPEscuta(), "/datasnap/rest/TSMMonitor/" + metodo,
                                           velumar::test::BasicAuth(Web.Usuario, Web.Senha));
        if (r.Status == 200) return {true, r.Corpo};
        const json::value v = json::parse(r.Corpo);
        return {false, std::string(v.as_object().at("error").as_string())};
    }

    std::string Externo;
    std::unique_ptr<platform::Connection> db;
    velumar::test::CredenciaisWeb Web;
    std::unique_ptr<TVelumarServidor> Servidor;
};

TEST_F(MonitorOrigemTest, DatabaseAndTerminalAnswersGoOnlyToLoopbackAndListedAddresses) {
    // A terminal connected, so the list of connections has an address to give away.
    RpcClient pdv;
    pdv.Open("127.0.0.1", Servidor->PortaTCPEscuta());
    pdv.Connect(PropriedadesPdv("0", "3.1.4"));

    // The first group gives away database settings or client addresses and depends on the caller's
    // address; the second must answer everyone.
    const std::vector<std::string> reveladores{"RetornaBancoGravacao", "RetornaBancoLeitura",
                                               "RetornaUsuariosConectados"};
    const std::vector<std::string> abertos{"Ativo", "RetornaTempoAtivo", "RetornaVersoesConectadas",
                                           "RetornaDadosVersao", "TesteBancoDados"};
    const platform::ConnectionParams banco = velumar::test::TestDbParams(false);
    struct Caso {
        std::string nome;
        std::string origem;
        std::string autorizados;  // the INI key's value
        bool revela;              // whether the revealing methods answer
    };
    // The external address is refused with an empty list and with a list that names only others,
    // and is admitted once it is listed itself. Loopback needs no entry.
    const std::vector<Caso> casos{
        {"loopback", "127.0.0.1", "", true},
        {"fora do loopback", Externo, "", false},
        {"fora do loopback, outro endereço autorizado", Externo, "10.255.1.2; ::1", false},
        {"fora do loopback e autorizado", Externo, "10.255.1.2, " + Externo, true},
    };
    using Via = std::function<Resposta(const std::string&, const std::string&)>;
    // Puts both transports behind one signature, so every case runs the same checks over each.
    const std::vector<std::pair<const char*, Via>> vias{
        {"TCP", [this](const std::string& o, const std::string& m) { return PorTcp(o, m); }},
        {"REST", [this](const std::string& o, const std::string& m) { return PorRest(o, m); }}};
    for (const Caso& c : casos) {
        // Written while the server is running, so each case also shows that a changed list takes
        // effect without a restart.
        ConfigLocal().Ini().WriteString("ConfigPadrao", kChaveMonitorEnderecos, c.autorizados);
        for (const auto& [via, chamar] : vias) {
            for (const std::string& m : reveladores) {
                SCOPED_TRACE(c.nome + " / " + via + " / " + m);
                const Resposta r = chamar(c.origem, m);
                EXPECT_EQ(r.Atendida, c.revela) << r.Texto;
                if (c.revela) {
                    // An answer alone is not enough, it must hold real data: the version of the
                    // connected terminal for the list of connections, the database user for the
                    // two settings methods.
                    EXPECT_TRUE(r.Texto.find(m == "RetornaUsuariosConectados" ? "3.1.4" : banco.UserName) !=
                                std::string::npos)
                        << r.Texto;
                } else {
                    EXPECT_EQ(r.Texto,
                              "Acesso negado: esta consulta do monitor só é atendida na própria máquina do "
                              "servidor ou a endereços autorizados na configuração.");
                }
            }
            // Run for every case, the refused ones included, so that the restriction doesn't
            // spread to these methods.
            for (const std::string& m : abertos) {
                SCOPED_TRACE(c.nome + " / " + via + " / " + m);
                EXPECT_TRUE(chamar(c.origem, m).Atendida);
            }
        }
    }
}

TEST(MonitorOrigem, LoopbackOrAnExactlyListedAddress) {
    struct Caso {
        const char* remoto;
        const char* lista;
        bool autorizado;
    };
    // Addresses are compared by value, not as text: "FD00:0:0::2" equals "fd00::2", and an IPv4
    // address mapped into IPv6 equals its plain form. Commas, semicolons, spaces and tabs may
    // separate entries. An origin that is empty or not an address is refused even when the list
    // holds the same text.
    const Caso casos[] = {
        {"127.0.0.1", "", true},
        {"127.4.5.6", "", true},  // the whole 127/8 is the machine itself
        {"::1", "", true},
        {"::ffff:127.0.0.1", "", true},
        {"192.0.2.9", "", false},
        {"192.0.2.9", "192.0.2.9", true},
        {"192.0.2.9", " 10.0.0.1 ;192.0.2.9 ", true},
        {"192.0.2.9", "10.0.0.1,\t192.0.2.9", true},
        {"::ffff:192.0.2.9", "192.0.2.9", true},
        {"192.0.2.9", "192.0.2.90", false},
        {"192.0.2.9", "192.0.2.0/24", false},  // addresses, not networks
        {"192.0.2.9", "192.0.2", false},
        {"192.0.2.9", "nome-de-maquina", false},
        {"fd00::2", "FD00:0:0::2", true},
        {"fd00::2", "fd00::3", false},
        {"0.0.0.0", "", false},
        {"", "", false},
        {"", ",,", false},
        {"não é endereço", "não é endereço", false},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(OrigemAutorizadaMonitor(c.remoto, c.lista), c.autorizado) << c.remoto << " em [" << c.lista << "]";
}

TEST(TempoAtivo, WholeDaysThenHoursAndMinutesOfTheRest) {
    struct Caso { double dias; const char* texto; };
    // The function takes a fraction of days, so 50 hours are 50 / 24 = 2.083 days: 2 whole days,
    // and the remaining 2 hours.
    const double hora = 1.0 / 24, minuto = hora / 60, segundo = minuto / 60;
    // Parts are cut, not rounded: 23:59:59 stays at 59 minutes instead of becoming a day, and the
    // 30 seconds of the last case disappear. The 50-hour case also needs care with the inexact 1.0
    // / 24, as a tiny shortfall would otherwise show 1 hour and 59 minutes. Days have no upper
    // unit, so 400 stays 400.
    for (const Caso& c : {Caso{0, "0 dia(s), 0 hora(s) e 0 minuto(s)"},
                          Caso{50 * hora, "2 dia(s), 2 hora(s) e 0 minuto(s)"},
                          Caso{2 + 3 * hora + 7 * minuto, "2 dia(s), 3 hora(s) e 7 minuto(s)"},
                          Caso{23 * hora + 59 * minuto + 59 * segundo, "0 dia(s), 23 hora(s) e 59 minuto(s)"},
                          Caso{400 + 10 * hora + 5 * minuto + 30 * segundo, "400 dia(s), 10 hora(s) e 5 minuto(s)"}})
        EXPECT_EQ(FormatarTempoAtivo(c.dias), c.texto) << c.dias;
}

}  // namespace
