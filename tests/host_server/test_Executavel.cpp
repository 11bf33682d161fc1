// The real executable in the foreground, on ports this process holds for it and that it
// reports once started, answering over TCP and HTTP: signals pause, continue and stop it,
// and the forced-restart switch ends it cleanly, leaving the switch at 0. --configurar writes an
// INI that only its owner may read.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <stdexcept>
#include <utility>

#include <boost/asio.hpp>

#include "HostFixture.h"

using namespace hosttest;

extern char** environ;

namespace {

namespace asio = boost::asio;

bool Atende(uint16_t porta) {
    try {
        asio::io_context ioc;
        asio::ip::tcp::socket s(ioc);
        s.connect({asio::ip::make_address("127.0.0.1"), porta});
        return true;
    } catch (...) {
        return false;
    }
}

// A TCP port of 127.0.0.1 and the one 100 above it (the HTTP port the executable derives),
// both kept bound by this process without listening, so no other process takes them
// between the choice and the executable's start: the executable binds them again with
// address reuse, which a socket that does not listen allows.
class PortasReservadas {
public:
    PortasReservadas() {
        for (int tentativa = 0; tentativa < 50 && !tcp_; ++tentativa) {
            auto a = Reservar(0);
            const uint16_t p = a->local_endpoint().port();
            if (p > 65435) continue;
            auto b = Reservar(uint16_t(p + 100));
            if (!b) continue;
            tcp_ = std::move(a);
            http_ = std::move(b);
        }
        if (!tcp_) throw std::runtime_error("nenhum par de portas livre");
    }
    uint16_t Tcp() const { return tcp_->local_endpoint().port(); }
    uint16_t Http() const { return http_->local_endpoint().port(); }
    // Another program listening on the port, as a second instance started on it would.
    void Ocupar(uint16_t porta) {
        auto a = std::make_unique<asio::ip::tcp::acceptor>(ioc_);
        a->open(asio::ip::tcp::v4());
        a->set_option(asio::socket_base::reuse_address(true));
        a->bind({asio::ip::make_address("127.0.0.1"), porta});
        a->listen();
        ocupantes_.push_back(std::move(a));
    }

private:
    std::unique_ptr<asio::ip::tcp::socket> Reservar(uint16_t porta) {
        auto s = std::make_unique<asio::ip::tcp::socket>(ioc_);
        s->open(asio::ip::tcp::v4());
        s->set_option(asio::socket_base::reuse_address(true));
        boost::system::error_code ec;
        s->bind({asio::ip::make_address("127.0.0.1"), porta}, ec);
        if (ec) return nullptr;
        return s;
    }
    asio::io_context ioc_;
    std::unique_ptr<asio::ip::tcp::socket> tcp_, http_;
    std::vector<std::unique_ptr<asio::ip::tcp::acceptor>> ocupantes_;
};

// Starts the executable on the instance folder, its console (both streams) into a file.
pid_t Lancar(const std::string& home, const std::string& saida) {
    std::string exe = VELUMAR_SERVER_EXE;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    std::vector<std::string> args{exe, "--home", home};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

// The ports the executable reports on its output once started ("...: TCP <n>, HTTP <m>").
std::optional<std::pair<uint16_t, uint16_t>> PortasRelatadas(const std::string& saida) {
    static const std::regex linha(R"(: TCP (\d+), HTTP (\d+) \(pasta )");
    std::smatch m;
    if (!std::regex_search(saida, m, linha)) return std::nullopt;
    return std::make_pair(uint16_t(std::stoi(m[1])), uint16_t(std::stoi(m[2])));
}

class Executavel : public ::testing::Test {
protected:
    void SetUp() override {
        home = Instancia() + "exe-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(home);
        portas = std::make_unique<PortasReservadas>();
        porta = portas->Tcp();
        ini = std::make_unique<TConfigLocal>(home + "/SvcVelumarServidor.ini");
        TConfigLocal& c = ConfigLocal();  // the process's INI, with the database's coordinates
        ini->SetDatasnapPortaTCP(porta);
        ini->SetConexaoGravacao(c.GetConexaoGravacao());
        ini->SetConexaoLeitura(c.GetConexaoLeitura());
        ini->SetReinicioForcado(false);
        saida = home + "/saida.txt";
        if (ocupar) ocupar(*portas);
        pid = Lancar(home, saida);
        ASSERT_GT(pid, 0);
        if (ocupar) return;
        ASSERT_TRUE(Aguardar([&] { return PortasRelatadas(LerArquivo(saida)).has_value(); })) << LerArquivo(saida);
        const auto relatadas = *PortasRelatadas(LerArquivo(saida));
        ASSERT_EQ(relatadas.first, porta) << "a porta TCP do INI";
        ASSERT_EQ(relatadas.second, portas->Http()) << "HTTP = TCP + 100";
        ASSERT_TRUE(Atende(porta)) << LerArquivo(saida);
        ASSERT_EQ(HttpSemCredenciais(), 401) << "o HTTP atende e pede credenciais";
    }
    // The status of a REST call without credentials (0 when nothing answers).
    int HttpSemCredenciais() {
        try {
            return HttpGetSemTrava(portas->Http(), "/datasnap/rest/TSMPrincipal/AS_GetProviderNames", "").Status;
        } catch (...) {
            return 0;
        }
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

    std::string home, saida;
    // Set by a test that starts the executable with a port already taken.
    std::function<void(PortasReservadas&)> ocupar;
    std::unique_ptr<PortasReservadas> portas;
    uint16_t porta = 0;
    std::unique_ptr<TConfigLocal> ini;
    pid_t pid = -1;
};

}  // namespace

TEST_F(Executavel, SinaisPausamContinuamEParam) {
    ASSERT_EQ(::kill(pid, SIGUSR1), 0);
    ASSERT_TRUE(Aguardar([&] { return !Atende(porta); }));
    EXPECT_EQ(HttpSemCredenciais(), 401) << "o HTTP segue atendendo na pausa";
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
    EXPECT_EQ(HttpSemCredenciais(), 0) << "o HTTP para com o processo";
}

// A port another program holds stops the start: the executable ends at once with the
// reason on its console and a non-zero status, and never reports ports it does not hold.
class ExecutavelPortaOcupada : public Executavel, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ocupar = [](PortasReservadas& p) { p.Ocupar(GetParam() ? p.Http() : p.Tcp()); };
        Executavel::SetUp();
    }
};

TEST_P(ExecutavelPortaOcupada, EncerraComOMotivoEStatusNaoZero) {
    const uint16_t ocupada = GetParam() ? portas->Http() : portas->Tcp();
    const int status = Fim();
    EXPECT_NE(status, 0) << LerArquivo(saida);
    EXPECT_NE(status, -1) << "o processo segue rodando sem a porta: " << LerArquivo(saida);
    const std::string console = LerArquivo(saida);
    EXPECT_NE(console.find("Não foi possível abrir a porta " + std::to_string(ocupada) + ": "), std::string::npos)
        << console;
    EXPECT_FALSE(PortasRelatadas(console).has_value()) << console;
    if (GetParam()) EXPECT_FALSE(Atende(porta)) << "a porta TCP aberta fecha com o processo";
}

INSTANTIATE_TEST_SUITE_P(Porta, ExecutavelPortaOcupada, ::testing::Bool(),
                         [](const auto& info) { return info.param ? std::string("Http") : std::string("Tcp"); });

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
        const std::string home = Instancia() + "configurar-" + c.nome;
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
