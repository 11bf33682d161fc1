// Life cycle of the service object: names from the port, the installed unit, the refusal
// of a port of 0, the stop watch, pause and continue, and the format reports.
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

#include "HostFixture.h"

using namespace hosttest;

namespace {

// Runs the command through the shell and gives its exit code, or -1 when it did not end by
// exiting, for instance when a signal killed it.
int Executar(const std::string& cmd) {
    int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The instance folder as the program writes paths: without the trailing slash.
std::string PastaSemBarra() {
    // The paths built from this text are compared with what the program writes, where a doubled
    // slash would not match. The size test keeps the root folder from becoming empty text.
    std::string p = Instancia();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

}  // namespace

TEST(ServicoIdentidade, PortaDefineNomesPortaHttpEUnidadeInstalada) {
    const std::string home = PastaSemBarra() + "/instalacao";
    const std::string units = PastaSemBarra() + "/units";
    std::filesystem::create_directories(home);
    {
        // The inner block ends the configuration object before the program is started as a
        // separate process and reads the same ini file.
        TConfigLocal ini(home + "/SvcVelumarServidor.ini");
        ini.SetDatasnapPortaTCP(1414);
    }
    // Only the home folder was created above; the units folder is left to the installation.
    ASSERT_EQ(Executar(std::string(VELUMAR_SERVER_EXE) + " --home " + home + " --install --unit-dir " + units +
                       " >/dev/null"),
              0);
    const std::string unit = LerArquivo(units + "/VelumarServidor_1414.service");
    EXPECT_NE(unit.find("Description=Servidor DataSnap Velumar - Porta 1414\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("X-Description=Servidor DataSnap Velumar - Mantenha este serviço iniciado.\n"),
              std::string::npos);
    const std::string exec = "ExecStart=" + std::string(VELUMAR_SERVER_EXE);
    auto pos = unit.find(exec);
    ASSERT_NE(pos, std::string::npos) << unit;
    // Cuts out the ExecStart line alone, up to its line break, so that the check on how it ends
    // does not look at the rest of the unit.
    std::string linha = unit.substr(pos, unit.find('\n', pos) - pos);
    EXPECT_NE(linha.find("--home " + home), std::string::npos) << linha;
    EXPECT_TRUE(linha.ends_with(" /name VelumarServidor_1414")) << linha;
    // Both format reports are written also when the program only installs.
    EXPECT_TRUE(std::filesystem::exists(home + "/FormatSettingsLog.txt"));
    EXPECT_TRUE(std::filesystem::exists(home + "/FormatSettingsLog_atualizado.txt"));

    // Uninstalling gets no service name: it has to arrive at the same unit from the port in the
    // ini of this home folder.
    ASSERT_EQ(Executar(std::string(VELUMAR_SERVER_EXE) + " --home " + home + " --uninstall --unit-dir " + units +
                       " >/dev/null"),
              0);
    EXPECT_FALSE(std::filesystem::exists(units + "/VelumarServidor_1414.service"));
}

TEST(ServicoIdentidade, NomesDoServicoEPortaHttpVemDaPortaTcp) {
    Instancia();
    ConfigLocal().SetDatasnapPortaTCP(1414);
    TVelumarServidor::Opcoes op;
    // While installing, ServiceCreate sets the names and ports but creates no server, so nothing
    // listens on 1414 during the test.
    op.Instalando = true;
    TVelumarServidor s(op);
    s.ServiceCreate();
    EXPECT_EQ(s.Name(), "VelumarServidor_1414");
    EXPECT_EQ(s.DisplayName(), "Servidor DataSnap Velumar - Porta 1414");
    // The HTTP port is the TCP port plus 100: 1414 gives 1514.
    EXPECT_EQ(s.PortaHTTP(), 1514);
    EXPECT_TRUE(s.IdentidadeServidor().ends_with(":1414"));
    // The configuration is shared by the tests of this process, so the port goes back to the one
    // the others use.
    ConfigLocal().SetDatasnapPortaTCP(PortaDoProcesso());
}

TEST(ServicoIdentidade, PortaZeroOuAusenteRecusaIniciar) {
    Instancia();
    // Zero, blank and a text that is no number all end in the same refusal. They are written
    // straight into the ini because the setter takes a number.
    for (const char* valor : {"0", "", "abc"}) {
        ConfigLocal().Ini().WriteString("ConfigPadrao", "DatasnapPortaTCP", valor);
        TVelumarServidor s;
        try {
            s.ServiceCreate();
            ADD_FAILURE() << "porta '" << valor << "' aceita";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(e.Message(),
                      "Porta não configurada corretamente!\r\n\r\n[ConfigPadrao]\r\n   DatasnapPortaTCP=1414");
        }
        EXPECT_EQ(s.DSServer(), nullptr) << "nada deve escutar com a porta '" << valor << "'";
    }
    ConfigLocal().SetDatasnapPortaTCP(PortaDoProcesso());
}

TEST_F(HostTest, ReinicioForcadoPedeParadaEVoltaAZero) {
    ASSERT_TRUE(srv->Iniciado());
    EXPECT_FALSE(ConfigLocal().GetReinicioForcado()) << "a partida deixa a chave em 0";
    ConfigLocal().SetReinicioForcado(true);
    {
        // The watch only asks for the stop: it sets the fixture's flag, read here under its mutex,
        // and the test then calls DoStop itself, as a service application would.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [this] { return pedidoDeParada; }));
    }
    // The key is back at 0 before the stop, so the next start does not find the request still
    // standing.
    EXPECT_FALSE(ConfigLocal().GetReinicioForcado());
    srv->DoStop();
    EXPECT_TRUE(srv->Parado());
    EXPECT_FALSE(srv->Iniciado());
    EXPECT_NE(LogServico().find("] Servidor DataSnap parado com sucesso."), std::string::npos);
}

TEST_F(HostTest, SemAplicacaoDeServicoAParadaDoVigiaParaOServidor) {
    // A service object created without a stop procedure stops itself.
    srv.reset();
    // The fixture's server is destroyed before this one starts, so the two never run side by side.
    // Nobody calls DoStop here; the test only waits for the server to be stopped.
    srv = IniciarServidorTeste();
    ConfigLocal().SetReinicioForcado(true);
    ASSERT_TRUE(Aguardar([&] { return srv->Parado(); }));
    EXPECT_FALSE(srv->Iniciado());
    EXPECT_FALSE(ConfigLocal().GetReinicioForcado());
}

TEST_F(HostTest, PausaRecusaTcpMantemHttpEContinuaVoltaAAtender) {
    ParametrosWeb web("webteste", "segredo-teste");
    // The port is read while the server is listening, because the pause closes it to new callers.
    const uint16_t tcp = srv->PortaTCPEscuta();
    srv->DoPause();
    velumar::test::RpcClient c;
    EXPECT_ANY_THROW(c.Open("127.0.0.1", tcp));
    auto r = HttpGetSemTrava(srv->PortaHTTPEscuta(), "/datasnap/rest/TSMTesteHost/Eco/x", BasicAuth("webteste", "segredo-teste"));
    EXPECT_EQ(r.Status, 200);
    srv->DoContinue();
    // A new client must get through on TCP again and have its call answered.
    auto cliente = Cliente();
    EXPECT_EQ(cliente->Call("TSMTesteHost", "Eco", {"ok"}).Result, json::value("ok"));
}

TEST_F(HostTest, ClasseForaDaListaExigeLoginPeloTcp) {
    auto c = Cliente();
    try {
        c->Call("TSMTesteFechado", "Ativo");
        ADD_FAILURE() << "chamada sem login aceita";
    } catch (const velumar::test::RpcError& e) {
        EXPECT_EQ(e.Message, "Sessão não autenticada.");
    }
    // The refusal applies to the one call: the same connection stays open and can still use a
    // class that needs no login.
    EXPECT_EQ(c->Call("TSMTesteHost", "Eco", {"a"}).Result, json::value("a"));
}

TEST_F(HostTest, RelatorioDeFormatosMostraOsFormatosDoSistema) {
    // The report was written when the fixture started the server. Its lines show Brazilian
    // formats, so 1234.56 reads 1234,56, without a thousand separator in the plain number.
    const std::string t = LerArquivo(PastaSemBarra() + "/FormatSettingsLog.txt");
    for (const char* linha : {"## Configurações Numéricas ##\n", "Decimal Separator: \",\"\n",
                              "Thousand Separator: \".\"\n", "Currency String: \"R$ \"\n",
                              "Currency Decimals: 2\n", "Short Date Format: \"dd/MM/yyyy\"\n",
                              "Exemplo Float (1234.56): 1234,56\n"})
        EXPECT_NE(t.find(linha), std::string::npos) << linha << "\n" << t;
    // Only the start of the heading is compared, since what follows the parenthesis varies.
    EXPECT_EQ(t.rfind("--- FormatSettings Log (", 0), 0u);
}

TEST(ServicoIdentidade, InstalarNaoRegistraPartidaNemParada) {
    Instancia();
    ConfigLocal().SetDatasnapPortaTCP(PortaDoProcesso());
    std::string log;
    size_t antes = 0;
    {
        TVelumarServidor::Opcoes op;
        op.Instalando = true;
        TVelumarServidor s(op);
        log = s.Logs().ServiceLogFile(platform::Now());
        // Other tests may have written to the same log, so its length is noted before
        // ServiceCreate and only the text added afterwards is examined.
        antes = LerArquivo(log).size();
        s.ServiceCreate();
        EXPECT_EQ(s.DSServer(), nullptr);
    }
    // Read after the block has destroyed the service object, so a stop line written at that moment
    // would be found as well.
    const std::string texto = LerArquivo(log).substr(antes);
    EXPECT_EQ(texto.find("Servidor DataSnap"), std::string::npos) << texto;
}
