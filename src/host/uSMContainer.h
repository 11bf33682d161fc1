// uSMContainer: `TVelumarServidor`, the one service object of the process, reached
// everywhere through `VelumarServidor`. It owns the application server (a TCP side that a
// pause stops and an HTTP side that keeps answering), the per-session write and read
// database connections and the process-wide local connection, the in-memory list of
// point-of-sale connections, the session traces of `ControleSessaoDatasnap` and the stop
// watch. Every server module asks it for its session's connection, for queries bound to
// it, for data packets and for the logs (one-line forwards to uLog). The code is split by
// topic: uSMContainer.cpp (life cycle, formats, identity), uSMContainerConexoes.cpp
// (connections and query factories), uSMContainerPacotes.cpp (data packets and SQL
// helpers), uSMContainerSessoes.cpp (transports, authentication and session bookkeeping),
// uSMContainerLogs.cpp (log forwards). The reference data the modules look up by a key
// (agencies, users, ticket types, BP-e series...) is not here but in uDadosReferencia.h,
// on the connection the caller passes.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/uTipo_Passagem.h"  // modules still take the ticket types from here
#include "base/uTipo_Sessao.h"  // TConexaoDataSnap
#include "base/uTipo_Tarifa.h"
#include "base/uUtil.h"
#include "host/uLog.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/ThreadAnnotations.h"
#include "platform/core/Variant.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/rpc/Registry.h"
#include "platform/rpc/Server.h"

class TStopThread;

// Texts the service object itself answers with.
inline constexpr const char* kEstacaoMonitor = "Monitor-DataSnap";
inline constexpr const char* kMsgConexaoNaoAutorizada = "Conexão não autorizada.";
inline constexpr const char* kMsgPerfilUsuarioIndeterminado =
    "não foi possível determinar o perfil do Usuário!\rTente novamente por favor.";
inline constexpr const char* kMsgPortaNaoConfigurada =
    "Porta não configurada corretamente!\r\n\r\n[ConfigPadrao]\r\n   DatasnapPortaTCP=1414";

class TVelumarServidor {
public:
    // What the creation takes from outside. Every field has a working default.
    struct Opcoes {
        // True while the program only installs or removes the service: no service name
        // is set from the port, nothing is listened on.
        bool Instalando = false;
        // Called by the stop watch when ReinicioForcado turns on (the service
        // application's stop request); without one the watch stops the server itself.
        std::function<void()> PararServico;
        // Test aids: 0 keeps the ports of the INI (TCP N, HTTP N + 100).
        bool PortasLivres = false;  // bind any free ports instead
        // Bind address of both transports.
        std::string EnderecoEscuta = "0.0.0.0";
        // Fills the registry with the server classes at construction (the program's class
        // table, uRegistroClasses.h); without one the server answers no class.
        std::function<void(platform::rpc::Registry&)> RegistrarClasses;
    };

    TVelumarServidor();
    explicit TVelumarServidor(Opcoes opcoes);
    ~TVelumarServidor();  // ServiceDestroy
    TVelumarServidor(const TVelumarServidor&) = delete;
    TVelumarServidor& operator=(const TVelumarServidor&) = delete;

    // ---- Life cycle ----
    // Creation steps; raises kMsgPortaNaoConfigurada for a port of 0 (the service then
    // refuses to start) and the database error when the trace clean-up fails.
    void ServiceCreate();
    // Reads the owner map's granted methods into the call marks (platform/db/DonoChamada.h).
    void CarregarMetodosConcedidos();
    // Start: logs the settings, starts both transports and the stop watch. Never raises.
    void ServiceStart();
    // Stop: always ends stopped. Never raises.
    void DoStop();
    void ServiceStop();
    void DoPause();     // the TCP side stops; HTTP and the stop watch keep running
    void DoContinue();  // never raises
    void ServiceDestroy();
    bool Iniciado() const;  // the TCP side answers
    bool Pausado() const { return FPausado; }
    bool Parado() const { return FParado; }

    // ---- Identity and formats ----
    std::string Name() const { return FNomeServico; }
    std::string NomeServico() const;   // "VelumarServidor_" + port
    std::string DisplayName() const;   // "Servidor DataSnap Velumar - Porta " + port
    static std::string Descricao();    // the service's description text
    void DefinirNomeServico();
    void DefinirDisplayName();
    // The formats are one immutable value (FormatSettings::Default); this only marks
    // the points where the process-wide formats were set.
    void AjustarFormatSettings();
    void LogFormatSettings(const std::string& fileName);
    int PortaTCP() const { return FPortaTCP; }    // from the INI at creation
    int PortaHTTP() const { return FPortaHTTP; }  // PortaTCP + 100
    uint16_t PortaTCPEscuta() const;   // the bound ports (differ only with PortasLivres)
    uint16_t PortaHTTPEscuta() const;
    int ServidorDS() const;            // DataSnapPortaTCP read anew from the INI
    std::string IdentidadeServidor() const;  // "<local IP>:<port>"
    platform::TDateTime DataHoraInicio() const { return FDataHoraIncio; }
    static bool PortIsOpen(int APort, const std::string& AAddress);

    // ---- Server classes (Opcoes::RegistrarClasses fills the registry at construction) ----
    platform::rpc::Registry& Registro() { return FRegistro; }
    platform::rpc::Server* DSServer() { return FDSServer.get(); }
    platform::rpc::Server* DSHTTPService() { return FDSHTTPService.get(); }

    // ---- Session connections and query factories ----
    // The calling session's connections (owned here; never close or free them). Raise
    // the driver's error when they cannot be opened, and a clear error outside a session.
    platform::Connection* ConexaoMysqlGravacao();
    platform::Connection* ConexaoMysqlLeitura();
    platform::Connection* ConexaoMysqlLeituraLocal();
    // The process-wide local connection; nullptr when it cannot be opened (logged).
    platform::Connection* ConexaoMysqlGravacaoLocal();
    std::unique_ptr<platform::Query> CriarADQueryGravacao();
    std::unique_ptr<platform::Query> CriarADQueryLeitura();
    std::unique_ptr<platform::Query> CriarADQueryLeituraLocal();
    bool IsConexaoValida(platform::Connection* AConn);
    void ConexaoMysqlGravacaoClose();
    void ConexaoMysqlLeituraClose();
    void FecharConexoesBanco();
    size_t QtdConexoesGravacao() const;  // the monitor's counts
    size_t QtdConexoesLeitura() const;
    // Web (HTTP) sessions take their connections from a few kept free, not opening their
    // own, and give them back reset: after a one-off request (its modules, which may hold
    // them, are ended first) and when the session ends.
    void DevolverConexoesWeb(platform::rpc::Session& s, bool encerrarModulos);
    size_t QtdConexoesLivresWeb() const;  // both kinds
    // The settings of the write and read servers from the INI.
    static platform::ConnectionParams ParametrosGravacao();
    static platform::ConnectionParams ParametrosLeitura();

    // ---- Data packets and SQL helpers ----
    platform::Variant ResultOleVariant(const std::string& SQL);
    platform::Variant ResultOleVariantMaster(const std::string& SQL);
    // ResultOleVariantMaster's packet of a query the caller bound (opened here when closed).
    platform::Variant ResultOleVariantMasterQuery(platform::Query& pADQuery);
    platform::Variant ResultOleVariantConexao(const std::string& SQL, platform::Connection* pConexao);
    bool ResultOleVariantBool(const std::string& SQL, platform::Variant& pOleVariant);
    platform::Variant ResultOleVariantQuery(platform::Query& pADQuery);
    std::string Query_AsString(const std::string& ASQL);
    int32_t GetLastInsertId(platform::Connection* Conexao);
    platform::TDateTime GetDataHoraServidor();
    bool ExecuteSQL(const std::string& pSQL, platform::Connection* Conexao);
    std::unique_ptr<platform::Query> GetDataSet(const std::string& pSQL, platform::Connection* Conexao);
    // The base library's dataset dialog, titled "Dlg" (on a server it writes the rows
    // to the service log).
    void ExecutarDlgDataSet(platform::DataSet& cds);

    // ---- Transports, authentication and session bookkeeping ----
    // A web caller passes with the web user and password parameters. A request that
    // matches them as read within the last second is not checked against the database
    // again; any other request reads them anew before it is refused.
    bool CMAuthManagerUserAuthenticate(const platform::rpc::AuthRequest& req,
                                       platform::rpc::RequestContext& ctx);
    // Drops the copy of the web user and password (after a write of Parametro).
    void EsquecerCredenciaisWeb();
    void DSServerConnect(platform::rpc::Session& session, platform::rpc::RequestContext& ctx);
    void DSServerDisconnect(const std::string& sessao);
    void DSServerError(const std::string& className, const std::string& message);
    void DSHTTPServiceFormatResult(const platform::rpc::RequestContext& ctx,
                                   platform::rpc::HttpResult& result);
    void AdicionarConexaoUsuario(std::unique_ptr<TConexaoDataSnap> conexao);
    void RemoverConexaoUsuario(const std::string& sessao, bool fecharRastro);
    void AddOrRemoveSession(const std::string& sessao, bool IsAdd);
    void RegistrarConexaoTCP(const std::string& sessao, const std::string& ip);
    bool RegistrarSessaoDatasnap(const platform::Variant& pSessao, int32_t pTerminal_Id);
    void RegistrarTerminoSessaoDatasnap(const std::string& pSessaoDS);
    void RemoverConexaoInativaDatasnap();
    // Copies, for the monitor and the tests.
    std::vector<TConexaoDataSnap> ListaUsuarios() const;
    std::vector<std::string> SessoesAtivas() const;
    std::vector<std::string> ConexoesNumeradas() const;  // numbers of the TCP sessions

    // ---- Logs (one-line forwards to uLog) ----
    void LogServidor(const std::string& Texto);
    void InserirLog(const std::string& Texto);
    void LogBPeText(const std::string& sMsg, const std::string& sArquivo = {});
    void LogPrecificacao(const std::string& sMsg);
    void LogGeradorDeLinkPagamento(const std::string& Texto);
    void LogTXT(const std::string& sTexto, const std::string& sArquivo);
    void LogTarifaHorario(const std::string& sMsg);
    void LogBanco(const std::string& Sistema, const std::string& Operacao, const std::string& Texto,
                  const std::string& Mensagem, int32_t Atualizado, int32_t Usuario_Id);
    void LogHistoricoNew(const std::string& Operacao, const std::string& Entidade,
                         const std::string& Atributo, const std::string& Valor, int32_t Tipo,
                         int32_t Chave, int32_t Usuario);
    void LogHistorico(int32_t pUsuario, const std::string& pEntidade, const std::string& pAtributo,
                      int32_t pChave, TOperacaoLog pOperacao, const std::string& pValor);

    TServiceLogs& Logs() { return *FLogs; }

    // The calling thread's session name ("" outside a call).
    static std::string SessaoAtual();

private:
    struct EntradaConexao {
        std::unique_ptr<platform::Connection> conexao;
        std::chrono::steady_clock::time_point testadaEm;
    };
    using Dicionario = std::map<std::string, EntradaConexao>;

    platform::Connection* ConexaoSessao(Dicionario& dic, bool gravacao, const std::string& prefixo);
    std::unique_ptr<platform::Connection> TomarConexaoLivre(bool gravacao);
    void DevolverConexaoLivre(bool gravacao, std::unique_ptr<platform::Connection> c);
    void FecharConexaoSessao(Dicionario& dic);
    std::unique_ptr<platform::Query> CriarQuery(platform::Connection* (TVelumarServidor::*obter)(),
                                                const char* prefixoErro);
    platform::Variant Pacote(platform::Query& q, int rotina, const char* prefixoErro);
    void CriarServidores();

    // Up to FRegistro, StopThread included: written by the life-cycle calls (creation,
    // start, stop, pause, continue, destruction), which the service application makes
    // one at a time; requests only read them. The flags requests read are atomic.
    Opcoes FOpcoes;
    std::unique_ptr<TServiceLogs> FLogs;
    std::thread FParadaPropria;  // the watch's stop when no service application asks
    std::string FNomeServico;
    std::string FDisplayName;
    int FPortaTCP = 0;
    int FPortaHTTP = 0;
    platform::TDateTime FDataHoraIncio;
    std::atomic<bool> FShuttingDown{false};
    std::atomic<bool> FPausado{false};
    std::atomic<bool> FParado{false};
    bool FCriado = false;
    std::atomic<bool> FIniciadoUmaVez{false};
    bool FDestruido = false;

    platform::rpc::Registry FRegistro;
    std::unique_ptr<platform::rpc::Server> FDSServer;       // TCP
    std::unique_ptr<platform::rpc::Server> FDSHTTPService;  // HTTP
    std::unique_ptr<TStopThread> StopThread;

    // Lock order: FCritSecSessions, then FListaUsuarioLock, then FSessionIdListLock;
    // FConnectionsListLock last (nothing is taken while it is held).
    mutable std::recursive_mutex FCritSecSessions;
    Dicionario ConexoesGravacao GUARDED_BY(FCritSecSessions);
    Dicionario ConexoesLeitura GUARDED_BY(FCritSecSessions);

    // The free web connections (write, read), each with the time it was given back.
    mutable std::mutex FLivresLock;
    std::vector<EntradaConexao> FLivresGravacao GUARDED_BY(FLivresLock);
    std::vector<EntradaConexao> FLivresLeitura GUARDED_BY(FLivresLock);

    mutable std::mutex FListaUsuarioLock ACQUIRED_AFTER(FCritSecSessions);
    std::vector<std::unique_ptr<TConexaoDataSnap>> FListaUsuario GUARDED_BY(FListaUsuarioLock);
    mutable std::mutex FSessionIdListLock ACQUIRED_AFTER(FListaUsuarioLock);
    std::set<std::string> SessionIdList GUARDED_BY(FSessionIdListLock);
    // Sessions whose ControleSessaoDatasnap row this process wrote (marked ended when
    // they end).
    std::set<std::string> FSessoesComRastro GUARDED_BY(FSessionIdListLock);
    mutable std::mutex FConnectionsListLock ACQUIRED_AFTER(FSessionIdListLock);
    std::map<std::string, std::string> ConnectionsList GUARDED_BY(FConnectionsListLock);  // session -> number
    std::atomic<int32_t> FQtdAcesso{0};

    // The web caller's user and password as last read; FGeracaoCredenciaisWeb counts the
    // forgets, so a read that overlapped one does not store what it read.
    struct CredenciaisWeb {
        std::string usuario;
        std::string senha;
        std::chrono::steady_clock::time_point lidasEm;
        bool validas = false;  // both set and not blank
    };
    mutable std::mutex FCredenciaisWebLock;
    CredenciaisWeb FCredenciaisWeb GUARDED_BY(FCredenciaisWebLock);
    uint64_t FGeracaoCredenciaisWeb GUARDED_BY(FCredenciaisWebLock) = 0;

    // The local connection: a few connections with the same settings, one chosen by the
    // calling thread, so that parameter reads of many requests do not queue on one.
    static constexpr size_t kConexoesLocais = 8;
    std::mutex FConexaoLocalLock;
    std::array<std::unique_ptr<platform::Connection>, kConexoesLocais> Conexao GUARDED_BY(FConexaoLocalLock);
    std::string FIdentidade;
};

// The service object of the process (set while one exists).
extern TVelumarServidor* VelumarServidor;

// The service object for module code: a call that arrives before it exists or after it
// is gone gets an error reply instead of a null object.
inline TVelumarServidor& Servidor() {
    if (!VelumarServidor) throw platform::Exception("Servidor de aplicação não iniciado.");
    return *VelumarServidor;
}
