// The real executable in the foreground: signals pause, continue and stop it, and the
// forced-restart switch ends it cleanly, leaving the switch at 0. --configurar writes an
// INI that only its owner may read.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <optional>

#include "HostFixture.h"

using namespace hosttest;

extern char** environ;

namespace {

uint16_t PortaLivre() {
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::acceptor a(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return a.local_endpoint().port();
}

bool Atende(uint16_t porta) {
    try {
        boost::asio::io_context ioc;
        boost::asio::ip::tcp::socket s(ioc);
        s.connect({boost::asio::ip::make_address("127.0.0.1"), porta});
        return true;
    } catch (...) {
        return false;
    }
}

class Executavel : public ::testing::Test {
protected:
    void SetUp() override {
        home = Instancia() + "/exe-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(home);
        porta = PortaLivre();
        ini = std::make_unique<TConfigLocal>(home + "/SvcVelumarServidor.ini");
        TConfigLocal& c = ConfigLocal();  // the process's INI, with the database's coordinates
        ini->SetDatasnapPortaTCP(porta);
        ini->SetSServidorGravacao(c.GetSServidorGravacao());
        ini->SetPortaGravacao(c.GetPortaGravacao());
        ini->SetSBancoGravacao(c.GetSBancoGravacao());
        ini->SetSUsuarioGravacao(c.GetSUsuarioGravacao());
        ini->SetSSenhaGravacao(c.GetSSenhaGravacao());
        ini->SetSServidorLeitura(c.GetSServidorLeitura());
        ini->SetPortaLeitura(c.GetPortaLeitura());
        ini->SetSBancoLeitura(c.GetSBancoLeitura());
        ini->SetSUsuarioLeitura(c.GetSUsuarioLeitura());
        ini->SetSSenhaLeitura(c.GetSSenhaLeitura());
        ini->SetReinicioForcado(false);
        std::string exe = VELUMAR_SERVER_EXE;
        std::string out = home + "/saida.txt";
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        std::vector<std::string> args{exe, "--home", home};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
        ASSERT_TRUE(Aguardar([&] { return Atende(porta); })) << LerArquivo(out);
    }
    void TearDown() override {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // Waits for the process to end; its exit code, or -1.
    int Fim() {
        int status = 0;
        bool fim = Aguardar([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
        if (!fim) return -1;
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string LogServico() {
        std::string texto;
        for (auto& e : std::filesystem::recursive_directory_iterator(home + "/Log"))
            if (e.is_regular_file()) texto += LerArquivo(e.path().string());
        return texto;
    }

    std::string home;
    uint16_t porta = 0;
    std::unique_ptr<TConfigLocal> ini;
    pid_t pid = -1;
};

}  // namespace

TEST_F(Executavel, SinaisPausamContinuamEParam) {
    ASSERT_EQ(::kill(pid, SIGUSR1), 0);
    ASSERT_TRUE(Aguardar([&] { return !Atende(porta); }));
    EXPECT_TRUE(Atende(uint16_t(porta + 100))) << "o HTTP segue atendendo na pausa";
    ASSERT_EQ(::kill(pid, SIGUSR2), 0);
    ASSERT_TRUE(Aguardar([&] { return Atende(porta); }));
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(Fim(), 0);
    const std::string log = LogServico();
    EXPECT_NE(log.find("] Servidor DataSnap iniciado com sucesso."), std::string::npos) << log;
    EXPECT_NE(log.find("] Servidor DataSnap parado com sucesso."), std::string::npos) << log;
}

TEST_F(Executavel, ReinicioForcadoEncerraOProcessoEVoltaAZero) {
    ini->SetReinicioForcado(true);
    EXPECT_EQ(Fim(), 0);
    EXPECT_FALSE(ini->GetReinicioForcado());
    EXPECT_FALSE(Atende(porta));
}

namespace {

// Runs the executable with --configurar for the folder, with the database's coordinates
// in its environment; gives its exit code.
int Configurar(const std::string& home) {
    std::vector<std::string> env{"VELUMAR_PORTA=1999", "VELUMAR_DB_HOST=127.0.0.1", "VELUMAR_DB_PORT=3399",
                                 "VELUMAR_DB_USER=velumar", "VELUMAR_DB_PASSWORD=segredo-do-banco"};
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = VELUMAR_SERVER_EXE;
    std::vector<std::string> args{exe, "--home", home, "--configurar"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(Configurar, WritesTheIniReadableByItsOwnerOnly) {
    // A new folder, and one whose INI was left readable by everyone.
    struct Caso {
        const char* nome;
        std::optional<std::filesystem::perms> anterior;
    };
    namespace fs = std::filesystem;
    const Caso casos[] = {{"novo", std::nullopt},
                          {"aberto", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                         fs::perms::others_read}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string home = Instancia() + "/configurar-" + c.nome;
        fs::create_directories(home);
        const std::string ini = home + "/SvcVelumarServidor.ini";
        if (c.anterior) {
            std::ofstream(ini) << "[ConfigPadrao]\nDatasnapPortaTCP=1414\n";
            fs::permissions(ini, *c.anterior);
        }
        ASSERT_EQ(Configurar(home), 0);
        EXPECT_EQ(fs::status(ini).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        TConfigLocal lido(ini);
        EXPECT_EQ(lido.GetDatasnapPortaTCP(), 1999);
        EXPECT_EQ(lido.GetSSenhaGravacao(), "segredo-do-banco");
        EXPECT_EQ(LerArquivo(ini).find("segredo-do-banco"), std::string::npos) << "a senha fica embaralhada";
    }
}
