// SvcVelumarServidor: program entry. Reads the command line (--home DIR names the
// instance folder; --install / --uninstall write or remove the systemd unit), creates
// the one service object and runs it in the foreground until SIGTERM or SIGINT, or until
// the stop watch asks for a stop; SIGUSR1 pauses and SIGUSR2 continues the TCP side.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "base/KaUtils.h"
#include "host/uConfigLocal.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/service/ServiceApp.h"
#include "uGanchos.h"
#include "uRegistroClasses.h"

namespace svc = platform::service;

namespace {

std::string Env(const char* name, const std::string& def) {
    const char* v = std::getenv(name);
    return v && *v ? v : def;
}

// The INI holds the database users and their (only scrambled) passwords: it is made, or
// made again, readable and writable by its owner alone before anything is written into
// it. The INI writer keeps the file's mode when it replaces it.
void RestringirIni(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::fchmod(fd, 0600) != 0) {
        const int err = errno;
        if (fd >= 0) ::close(fd);
        throw platform::Exception("não foi possível restringir o acesso a " + path + ": " + std::strerror(err));
    }
    ::close(fd);
}

// Writes the database coordinates and the port into the instance's INI. Passwords come
// from the environment, never from the command line, and are stored scrambled.
int Configurar() {
    try {
        RestringirIni(ConfigLocalFileName());
        TConfigLocal& c = ConfigLocal();
        c.SetDatasnapPortaTCP(std::stoi(Env("VELUMAR_PORTA", "1414")));
        platform::ConnectionParams gravacao;
        gravacao.Server = Env("VELUMAR_DB_HOST", "127.0.0.1");
        gravacao.Port = unsigned(std::stoi(Env("VELUMAR_DB_PORT", "3307")));
        gravacao.Database = Env("VELUMAR_DB_DATABASE", "VRK");
        gravacao.UserName = Env("VELUMAR_DB_USER", "velumar");
        gravacao.Password = Env("VELUMAR_DB_PASSWORD", "");
        platform::ConnectionParams leitura;
        leitura.Server = Env("VELUMAR_DB_READ_HOST", gravacao.Server);
        leitura.Port = unsigned(std::stoi(Env("VELUMAR_DB_READ_PORT", std::to_string(gravacao.Port))));
        leitura.Database = gravacao.Database;
        leitura.UserName = Env("VELUMAR_DB_READ_USER", "velumar_leitura");
        leitura.Password = Env("VELUMAR_DB_READ_PASSWORD", "");
        c.SetConexaoGravacao(gravacao);
        c.SetConexaoLeitura(leitura);
        c.SetSUsuarioBusca(Env("VELUMAR_DB_SEARCH_USER", "velumar_busca"));
        c.SetSSenhaBusca(Env("VELUMAR_DB_SEARCH_PASSWORD", ""));
        c.SetReinicioForcado(false);
        std::cout << "INI gravado: " << ConfigLocalFileName() << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "Não foi possível gravar o INI: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    svc::ServiceApplication::BlockControlSignals();
    svc::CommandLine cl;
    try {
        cl = svc::ParseCommandLine(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << e.what();
        return 2;
    }
    if (cl.Acao == svc::CommandLine::Action::Help) {
        std::cout << svc::UsageText(argv[0]);
        return 0;
    }
    std::string home = cl.Home;
    if (home.empty()) home = std::filesystem::path(svc::ExecutablePath()).parent_path().string();
    home = std::filesystem::absolute(home).lexically_normal().string();
    SetExeFolder(home);

    if (cl.Acao == svc::CommandLine::Action::Configure) return Configurar();
    const bool instalando = cl.Acao != svc::CommandLine::Action::Run;
    try {
        if (instalando) {
            TVelumarServidor::Opcoes op;
            op.Instalando = true;
            TVelumarServidor servidor(op);
            servidor.ServiceCreate();
            const std::string nome = servidor.NomeServico();
            if (cl.Acao == svc::CommandLine::Action::Install) {
                svc::ServiceIdentity id;
                id.Name = nome;
                id.DisplayName = servidor.DisplayName();
                id.Description = TVelumarServidor::Descricao();
                id.CommandLine = svc::ExecutablePath() + " --home " + home + " /name " + nome;
                std::cout << "Serviço instalado: " << svc::InstallUnit(id, cl.UnitDir) << "\n";
            } else {
                bool removido = svc::UninstallUnit(nome, cl.UnitDir);
                std::cout << (removido ? "Serviço removido: " : "Serviço não estava instalado: ") << nome
                          << "\n";
            }
            return 0;
        }

        InstalarGanchos();
        std::unique_ptr<svc::ServiceApplication> app;
        TVelumarServidor::Opcoes op;
        op.PararServico = [&app] { app->RequestStop(); };
        op.RegistrarClasses = RegistrarClasses;
        TVelumarServidor servidor(op);
        servidor.ServiceCreate();
        svc::ServiceHandlers h;
        h.Start = [&] {
            servidor.ServiceStart();
            std::cout << servidor.NomeServico() << ": TCP " << servidor.PortaTCPEscuta() << ", HTTP "
                      << servidor.PortaHTTPEscuta() << " (pasta " << home << ")" << std::endl;
        };
        h.Stop = [&] { servidor.DoStop(); };
        h.Pause = [&] { servidor.DoPause(); };
        h.Continue = [&] { servidor.DoContinue(); };
        app = std::make_unique<svc::ServiceApplication>(h);
        return app->Run();
    } catch (const platform::Exception& e) {
        std::cerr << e.Message() << ".\n";
        if (VelumarServidor) VelumarServidor->LogServidor(e.Message());
        return 1;
    } catch (const std::exception& e) {
        std::cerr << e.what() << ".\n";
        return 1;
    }
}
