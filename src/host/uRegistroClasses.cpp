// uRegistroClasses: the registrations of the modules built so far. To add a module:
// include its header, add `registro.Register<TSMXxx>("DSCXxx", "TSMXxx");` below (the
// names of kClassesServidor), and list with AllowBeforeLogin what a terminal must reach
// before its login (version checks, terminal registration, server assignment, login).
#include "host/uRegistroClasses.h"

#include "host/uSMAtualizacao.h"
#include "host/uSMMonitor.h"
#include "host/uSMPrincipal.h"
#include "host/uSMUsuario.h"
#include "pricing/uSMDesconto.h"
#include "pricing/uSMEvento.h"
#include "persons/uSMPessoa.h"
#include "schedules/uSMHorarios.h"

void RegistrarClasses(platform::rpc::Registry& registro) {
    registro.Register<TSMMonitor>("DSCMonitor", "TSMMonitor");
    // The monitoring tool never logs in: all of its methods are open before login.
    registro.AllowBeforeLogin("TSMMonitor");
    registro.Register<TSMPrincipal>("DSCPrincipal", "TSMPrincipal");
    // What a point-of-sale client needs to reach its login: server assignment, liveness,
    // version checks and the update download, terminal registration and the login itself.
    for (const char* m :
         {"VerificarConexaoDataSnap", "Ativo", "ServidorDS", "VerificarVersao", "VersaoDisponivel",
          "VersaoDisponivelHostAtualizacao", "VersaoDisponivelPdv", "VersaoDisponivelPdv_v2",
          "NovoModeloUpdate", "EnviarArquivo", "EnviarAtualizacao", "EnviarNovaVersao",
          "RegistrarTerminal", "RegistrarTerminal_v2", "RegistrarTerminal_v3",
          "RegistrarTerminal_v4", "VerificaLogin", "VerificaLoginNew", "VerificaLoginNew2",
          "VerificaLoginNew3", "VerificaLoginTerminalSeccionamento"})
        registro.AllowBeforeLogin("TSMPrincipal", m);
    registro.Register<TSMUsuario>("DSCUsuario", "TSMUsuario");
    // A login refused for an expired password lets its session set a new one (the method
    // itself refuses any other session or user).
    registro.AllowBeforeLogin("TSMUsuario", "AtualizarSenhaUsuario");
    registro.Register<TSMAtualizacao>("DSAtualizacao", "TSMAtualizacao");
    // The legacy clients' update module only checks versions and hands out update files.
    registro.AllowBeforeLogin("TSMAtualizacao");
    registro.Register<TSMHorarios>("DSCHorarios", "TSMHorarios");
    registro.Register<TSMEvento>("DSCEvento", "TSMEvento");
    registro.Register<TSMPessoa>("DSCPessoa", "TSMPessoa");
    registro.Register<TSMDesconto>("DSCDesconto", "TSMDesconto");
    // The other classes of kClassesServidor are not built yet and have no registration.
    registro.SetLoginRequired(true);
}

std::string_view RegistroDaClasse(std::string_view classe) {
    for (const auto& c : kClassesServidor)
        if (c.Classe == classe) return c.Registro;
    return {};
}
