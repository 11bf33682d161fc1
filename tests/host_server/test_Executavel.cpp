// The real executable in the foreground: signals pause, continue and stop it, and the
// forced-restart switch ends it cleanly, leaving the switch at 0.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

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
