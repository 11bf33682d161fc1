// uSMMonitor: `TSMMonitor` (registration DSCMonitor), the server module the monitoring
// tool calls to see that the server answers, how its databases are configured, which
// point-of-sale clients are connected with which versions, how many session database
// connections are open and how long the server has been up. It only reads: the service
// object's state and the instance's INI file, plus the newest published client version
// from the database. The monitoring tool connects as station "Monitor-DataSnap", is never
// listed among the clients and never logs in, so every method is open before login.
// The tool runs beside the servers: the answers that show where the databases are and
// who the terminals are (RetornaBancoGravacao, RetornaBancoLeitura,
// RetornaUsuariosConectados) go, to a caller without a login, only to loopback and to
// the addresses of the INI key [ConfigPadrao] MonitorEnderecosAutorizados.
#pragma once

#include <cstdint>
#include <string>

#include "base/uTipo_Sessao.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

class TSMMonitor : public platform::rpc::ServerModule {
public:
    // Always true: answering proves the server is alive.
    bool Ativo();
    // Server, port, database and user of the write (read) database from the INI file;
    // never the password.
    TConexaoBanco RetornaBancoGravacao();
    TConexaoBanco RetornaBancoLeitura();
    // The newest published point-of-sale version and the server's own version.
    TDadosVersaoDatasnap RetornaDadosVersao();
    // Open session connections to the write (read) database, at this moment.
    int32_t RetornaQtConexaoGravacao();
    int32_t RetornaQtConexaoLeitura();
    // "2 dia(s), 3 hora(s) e 7 minuto(s)" since the service object was created.
    std::string RetornaTempoAtivo();
    // Packet of the listed point-of-sale connections: Estacao, Versao,
    // SeccionamentoCodigo, SeccionamentoNome, IP, Sessao, VersaoSO, Terminal_Id.
    platform::Variant RetornaUsuariosConectados();
    // Packet of Qtd and Versao: how many listed connections run each client version, in
    // order of first appearance.
    platform::Variant RetornaVersoesConectadas();
    // Runs "DO 0;" on the calling session's write and read connections; false on any
    // failure, never raises.
    bool TesteBancoDados();

    static void Publish(platform::rpc::MethodTable<TSMMonitor>& t);

private:
    std::string VersaoClientePublicada();
};

// INI key (section ConfigPadrao) of the addresses, besides loopback, that may read the
// monitor's revealing answers without a login: IPv4 or IPv6 addresses separated by
// commas, semicolons or blanks; empty by default.
inline constexpr const char* kChaveMonitorEnderecos = "MonitorEnderecosAutorizados";

// True when the peer address is a loopback address (127.0.0.0/8, ::1, or either mapped
// into IPv6) or equals one of the listed addresses. An empty or unreadable peer address
// is never authorised; unreadable entries of the list are ignored.
bool OrigemAutorizadaMonitor(const std::string& enderecoRemoto, const std::string& listaAutorizados);

// The uptime text of a span of days: whole days, then the hours (0-23) and minutes (0-59)
// of the rest, without leading zeros.
std::string FormatarTempoAtivo(double dias);

// The server's version as four dotted numbers: the version resource of the running
// executable when it has one, otherwise the version this build was made with.
std::string VersaoServidorExecutavel();
