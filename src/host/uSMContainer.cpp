// uSMContainer: life cycle of the service object (creation, start, pause, continue,
// stop, destruction), its identity (service and display names from the TCP port, the
// server identity "<IP>:<port>" of the session traces) and the format report. The
// process-wide formats are one immutable value set before any request runs, so the
// format routine only marks the points where the formats used to be set again.
#include "host/uSMContainer.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include <boost/asio.hpp>

#include "base/KaUtils.h"
#include "host/uConfigLocal.h"
#include "host/uContextoChamada.h"
#include "host/uLogArquivo.h"
#include "host/uParametro.h"
#include "host/uStopThread.h"
#include "platform/core/Convert.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/LogSink.h"
#include "platform/db/ReferenceCache.h"
#include "platform/db/DonoChamada.h"
#include "platform/db/Query.h"

TVelumarServidor* VelumarServidor = nullptr;

namespace {

std::string Porta(int n) { return std::to_string(n); }

// The first non-loopback IPv4 address of the machine; the loopback when there is none.
std::string IpLocal() {
    std::string ip;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* a = list; a; a = a->ifa_next) {
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
            if (a->ifa_flags & IFF_LOOPBACK) continue;
            char buf[INET_ADDRSTRLEN];
            auto* in = reinterpret_cast<sockaddr_in*>(a->ifa_addr);
            if (inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf)) {
                ip = buf;
                break;
            }
        }
        freeifaddrs(list);
    }
    return ip.empty() ? "127.0.0.1" : ip;
}

}  // namespace

TVelumarServidor::TVelumarServidor() : TVelumarServidor(Opcoes{}) {}

TVelumarServidor::TVelumarServidor(Opcoes opcoes) : FOpcoes(std::move(opcoes)) {
    FLogs = std::make_unique<TServiceLogs>(
        ExeFolder(), [this]() -> platform::Connection* { return ConexaoMysqlGravacao(); });
    SetParametroConexaoLocal([this]() -> platform::Connection* { return ConexaoMysqlGravacaoLocal(); });
    if (FOpcoes.RegistrarClasses) FOpcoes.RegistrarClasses(FRegistro);
    // Only the methods a terminal needs to reach its login answer before it, whatever
    // classes were registered.
    FRegistro.SetLoginRequired(true);
    VelumarServidor = this;
    // Every module created while this object serves is handed its context. It keeps no
    // state of its own (the calling session picks the connections), so one serves all.
    auto contexto = std::make_shared<TContextoChamada>(*this);
    platform::rpc::SetModuleContextMaker([contexto](platform::rpc::Session*) { return contexto; });
}

TVelumarServidor::~TVelumarServidor() {
    if (FParadaPropria.joinable()) FParadaPropria.join();
    if (!FParado && FIniciadoUmaVez) ServiceStop();
    ServiceDestroy();
    // The transports call back into this object: they go before anything they reach.
    FDSServer.reset();
    FDSHTTPService.reset();
    StopThread.reset();
    SetParametroConexaoLocal({});
    if (FCriado) platform::Connection::SetDefaultErrorHook({});
    if (VelumarServidor == this) {
        platform::rpc::SetModuleContextMaker({});
        VelumarServidor = nullptr;
    }
}

// ---- Identity ----

std::string TVelumarServidor::NomeServico() const {
    return "VelumarServidor_" + Porta(ConfigLocal().GetDatasnapPortaTCP());
}

std::string TVelumarServidor::DisplayName() const {
    return "Servidor DataSnap Velumar - Porta " + Porta(ConfigLocal().GetDatasnapPortaTCP());
}

std::string TVelumarServidor::Descricao() {
    return "Servidor DataSnap Velumar - Mantenha este serviço iniciado.";
}

void TVelumarServidor::DefinirNomeServico() { FNomeServico = NomeServico(); }
void TVelumarServidor::DefinirDisplayName() { FDisplayName = DisplayName(); }

int TVelumarServidor::ServidorDS() const {
    // Read anew on each call; the key's letter case as the modules write it.
    return ConfigLocal().Ini().ReadInteger("ConfigPadrao", "DataSnapPortaTCP", 0);
}

std::string TVelumarServidor::IdentidadeServidor() const {
    if (!FIdentidade.empty()) return FIdentidade;
    return IpLocal() + ":" + Porta(FPortaTCP);
}

uint16_t TVelumarServidor::PortaTCPEscuta() const { return FDSServer ? FDSServer->TcpPort() : 0; }
uint16_t TVelumarServidor::PortaHTTPEscuta() const {
    return FDSHTTPService ? FDSHTTPService->HttpPort() : 0;
}

bool TVelumarServidor::PortIsOpen(int APort, const std::string& AAddress) {
    try {
        namespace asio = boost::asio;
        asio::io_context ioc;
        asio::ip::tcp::socket s(ioc);
        boost::system::error_code result = asio::error::would_block;
        auto ep = asio::ip::tcp::endpoint(asio::ip::make_address(AAddress), uint16_t(APort));
        s.async_connect(ep, [&](const boost::system::error_code& ec) { result = ec; });
        ioc.run_for(std::chrono::milliseconds(500));
        return result == boost::system::error_code();
    } catch (...) {
        return false;
    }
}

// ---- Formats ----

void TVelumarServidor::AjustarFormatSettings() {
    // Deliberately empty: FormatSettings::Default() is fixed before any thread runs.
}

void TVelumarServidor::LogFormatSettings(const std::string& fileName) {
    const platform::FormatSettings& fs = platform::FormatSettings::Default();
    auto q = [](const std::string& label, const std::string& v) { return label + ": \"" + v + "\"\n"; };
    platform::TDateTime agora = platform::Now();
    std::string t;
    t += "--- FormatSettings Log (" + platform::FormatDateTime("dd/mm/yyyy hh:mm:ss", agora) + ") ---\n";
    t += "\n## Configurações Numéricas ##\n";
    t += q("Decimal Separator", std::string(1, fs.DecimalSeparator));
    t += q("Thousand Separator", std::string(1, fs.ThousandSeparator));
    t += q("Currency String", fs.CurrencyString);
    t += "Currency Decimals: " + std::to_string(fs.CurrencyDecimals) + "\n";
    t += "Neg Currency Format: " + std::to_string(fs.NegCurrFormat) + "\n";
    t += "\n## Configurações de Data e Hora ##\n";
    t += q("Short Date Format", fs.ShortDateFormat);
    t += q("Long Date Format", fs.LongDateFormat);
    t += q("Date Separator", std::string(1, fs.DateSeparator));
    t += q("Short Time Format", fs.ShortTimeFormat);
    t += q("Long Time Format", fs.LongTimeFormat);
    t += q("Time Separator", std::string(1, fs.TimeSeparator));
    t += q("Time AM String", "");
    t += q("Time PM String", "");
    t += "\n## Exemplos de Formatação ##\n";
    t += "Exemplo Float (1234.56): " + platform::FloatToStr(1234.56) + "\n";
    t += "Exemplo Data Curta: " + platform::DateToStr(agora) + "\n";
    t += "Exemplo Hora Curta: " + platform::FormatDateTime(fs.ShortTimeFormat, agora) + "\n";
    std::string path = ExeFolder() + fileName;
    std::error_code ec;
    std::filesystem::create_directories(ExeFolder(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << t;
}

// ---- Creation ----

platform::ConnectionParams TVelumarServidor::ParametrosGravacao() { return ConfigLocal().GetConexaoGravacao(); }

platform::ConnectionParams TVelumarServidor::ParametrosLeitura() { return ConfigLocal().GetConexaoLeitura(); }

void TVelumarServidor::CriarServidores() {
    platform::rpc::ServerHooks hooks;
    hooks.authenticate = [this](const platform::rpc::AuthRequest& r, platform::rpc::RequestContext& ctx) {
        return CMAuthManagerUserAuthenticate(r, ctx);
    };
    hooks.connect = [this](platform::rpc::Session& s, platform::rpc::RequestContext& ctx) {
        DSServerConnect(s, ctx);
    };
    // AddSessionListener: one listener for the sessions of both transports.
    hooks.sessionEvents.created = [this](platform::rpc::Session& s) {
        if (FShuttingDown) return;
        if (s.Transport() == platform::rpc::TransportKind::Tcp) {
            auto* ctx = platform::rpc::RequestContext::Current();
            RegistrarConexaoTCP(s.Name(), ctx ? ctx->remoteAddress : std::string());
        }
        std::lock_guard lock(FCritSecSessions);
        AddOrRemoveSession(s.Name(), true);
    };
    hooks.sessionEvents.closed = [this](platform::rpc::Session& s) {
        if (FShuttingDown) return;
        DSServerDisconnect(s.Name());
        if (s.Transport() == platform::rpc::TransportKind::Http) DevolverConexoesWeb(s, false);
        std::lock_guard lock(FCritSecSessions);
        AddOrRemoveSession(s.Name(), false);
    };
    hooks.freshRequestDone = [this](platform::rpc::Session& s) { DevolverConexoesWeb(s, true); };
    hooks.error = [this](const std::string& c, const std::string& m) { DSServerError(c, m); };
    hooks.formatResult = [this](const platform::rpc::RequestContext& ctx, platform::rpc::HttpResult& r) {
        DSHTTPServiceFormatResult(ctx, r);
    };

    platform::rpc::ServerOptions tcp;
    tcp.bindAddress = FOpcoes.EnderecoEscuta;
    tcp.tcpPort = FOpcoes.PortasLivres ? 0 : uint16_t(FPortaTCP);
    tcp.httpPort = std::nullopt;
    tcp.maxThreads = 100;
    tcp.poolSize = 50;
    tcp.tcpKeepAlive = true;
    tcp.tcpKeepAliveTime = std::chrono::seconds(10);
    tcp.tcpKeepAliveInterval = std::chrono::seconds(1);
    // Limits of the TCP side before login (docs/operations.md); a value below 0 keeps the default.
    const platform::IniFile& ini = ConfigLocal().Ini();
    auto limite = [&](std::string_view chave, size_t padrao) {
        int32_t v = ini.ReadInteger("ConfigPadrao", chave, int32_t(padrao));
        return v < 0 ? padrao : size_t(v);
    };
    tcp.preLoginFrameBytes = limite("TCPLimiteQuadroAntesLogin", tcp.preLoginFrameBytes);
    tcp.connectTimeout = std::chrono::seconds(limite("TCPTempoConnect", 30));
    tcp.maxConnectionsPerAddress = limite("TCPMaxConexoesPorEndereco", tcp.maxConnectionsPerAddress);
    tcp.maxPreLoginCallsPerMinute = limite("TCPMaxChamadasAntesLoginPorMinuto", tcp.maxPreLoginCallsPerMinute);
    FDSServer = std::make_unique<platform::rpc::Server>(FRegistro, tcp, hooks);

    platform::rpc::ServerOptions http = tcp;
    http.tcpPort = std::nullopt;
    http.httpPort = FOpcoes.PortasLivres ? 0 : uint16_t(FPortaHTTP);
    http.maxFreshHttpSessions = limite("HTTPMaxSessoesNaoRetomadas", http.maxFreshHttpSessions);
    FDSHTTPService = std::make_unique<platform::rpc::Server>(FRegistro, http, hooks);
}

void TVelumarServidor::ServiceCreate() {
    // The files' size caps and the callers' log quota (docs/operations.md), before the first
    // line is written.
    const int32_t logMB = ConfigLocal().Ini().ReadInteger("ConfigPadrao", "LogTamanhoMaximoMB", 0);
    logarquivo::DefinirLimiteTotal(logMB > 0 ? uint64_t(logMB) * 1024 * 1024 : logarquivo::kLimiteTotalPadrao);
    platform::referencia::SetMaxAge(std::chrono::seconds(std::max(0, ConfigLocal().GetReferenciaValidadeSegundos())));
    const int32_t arquivosMB = ConfigLocal().Ini().ReadInteger("ConfigPadrao", "ArquivosTamanhoMaximoMB", 0);
    logarquivo::DefinirLimiteArquivos(arquivosMB > 0 ? uint64_t(arquivosMB) * 1024 * 1024
                                                     : logarquivo::kLimiteArquivosPadrao);
    const int32_t cotaKB = ConfigLocal().Ini().ReadInteger("ConfigPadrao", "LogChamadorKBPorMinuto", 0);
    logarquivo::DefinirCotaChamador(cotaKB > 0 ? uint64_t(cotaKB) * 1024 : logarquivo::kCotaChamadorPadrao);
    AjustarFormatSettings();
    LogFormatSettings("FormatSettingsLog.txt");
    LogFormatSettings("FormatSettingsLog_atualizado.txt");
    DefinirNomeServico();
    DefinirDisplayName();
    FDataHoraIncio = platform::Now();
    FShuttingDown = false;
    platform::Connection::SetDefaultErrorHook(
        [this](const std::string& initiator, const platform::Exception& e) {
            InserirLog(initiator + " - " + e.Message());
        });

    FPortaTCP = ConfigLocal().GetDatasnapPortaTCP();
    FPortaHTTP = uint16_t(FPortaTCP + 100);
    // Mended: a port of 0 refuses to start instead of listening on a random port.
    if (FPortaTCP <= 0 || FPortaTCP > 65535) throw platform::Exception(kMsgPortaNaoConfigurada);
    FIdentidade = IpLocal() + ":" + Porta(FPortaTCP);
    FCriado = true;
    if (FOpcoes.Instalando) return;

    CriarServidores();
    try {
        RemoverConexaoInativaDatasnap();
    } catch (const std::exception& e) {
        // The database may come up after the service: it starts all the same, and the
        // traces left active stay so until the next start.
        LogServidor(std::string("ServiceCreate: ") + e.what());
    }
}

// ---- Start, stop, pause, continue ----

void TVelumarServidor::ServiceStart() {
    try {
        TConfigLocal& c = ConfigLocal();
        const std::string tracos(32, '-');
        LogServidor("Servidor Gravação: " + c.GetSServidorGravacao());
        LogServidor("Banco Gravação: " + c.GetSBancoGravacao());
        LogServidor("Porta Gravação: " + Porta(c.GetPortaGravacao()));
        LogServidor(tracos);
        LogServidor("Servidor Leitura: " + c.GetSServidorLeitura());
        LogServidor("Banco Leitura: " + c.GetSBancoLeitura());
        LogServidor("Porta Leitura: " + Porta(c.GetPortaLeitura()));
        LogServidor(tracos);
        LogServidor("Porta DataSnap: " + Porta(FPortaTCP));
        LogServidor("Iniciando servidor DataSnap...");
        FShuttingDown = false;
        FParado = false;
        FIniciadoUmaVez = true;
        FLogs->PlugPlatformLogSink();
        AjustarFormatSettings();
        // Cleared before the transports listen, so that a restart asked for as soon as
        // the port answers is not lost.
        c.SetReinicioForcado(false);
        if (!FDSServer) CriarServidores();
        CarregarMetodosConcedidos();
        FDSServer->Start();
        FDSHTTPService->Start();
        LogServidor(FDSServer->Running() ? "Servidor DataSnap iniciado com sucesso."
                                         : "Não foi possível iniciar servidor DataSnap.");
        std::function<void()> parar = FOpcoes.PararServico;
        if (!parar) {
            // Without a service application the watch's stop runs on a thread of its
            // own: the stop waits for the watch, which must not wait for itself.
            parar = [this] {
                if (FParadaPropria.joinable()) return;
                FParadaPropria = std::thread([this] { DoStop(); });
            };
        }
        StopThread = std::make_unique<TStopThread>(parar);
        StopThread->Start();
    } catch (const std::exception& e) {
        LogServidor(std::string("StartServer: ") + e.what());
        // A server without its port would run answering nobody while the clients it was
        // meant for reach whatever holds the port: what did open is closed again and the
        // caller (the program) ends with the reason.
        try {
            if (FDSHTTPService) FDSHTTPService->Stop();
            if (FDSServer) FDSServer->Stop();
        } catch (const std::exception& f) {
            LogServidor(std::string("StartServer: ") + f.what());
        }
        throw;
    }
}

void TVelumarServidor::CarregarMetodosConcedidos() {
    // The owner map's granted methods (db/donos.map): the others' calls share one mark per
    // session. Unread (a database without the guard), every call carries its method.
    try {
        platform::Query q(ConexaoMysqlGravacaoLocal());
        q.Open("SELECT Metodo FROM VRK.DonoConcessao");
        std::vector<std::string> metodos;
        for (; !q.Eof(); q.Next()) metodos.push_back(q.Fields(0).AsString());
        platform::dono::DefinirMetodosConcedidos(metodos);
    } catch (const std::exception& e) {
        LogServidor(std::string("Concessões do mapa de donos não lidas: ") + e.what());
    }
}

bool TVelumarServidor::Iniciado() const { return FDSServer && FDSServer->Running(); }

void TVelumarServidor::DoStop() {
    try {
        if (FDSServer) FDSServer->Stop();
    } catch (const std::exception& e) {
        LogServidor(std::string("ServiceStop: Exception - ") + e.what());
    }
    ServiceStop();
}

void TVelumarServidor::ServiceStop() {
    FShuttingDown = true;
    try {
        if (StopThread) {
            StopThread->Terminate();
            StopThread->WaitFor(std::chrono::milliseconds(5000));
            StopThread.reset();
        }
        if (FDSHTTPService) FDSHTTPService->Stop();
        if (FDSServer && FDSServer->Running()) FDSServer->Stop();
        FParado = true;
        LogServidor("Servidor DataSnap parado com sucesso.");
    } catch (const platform::Exception& e) {
        LogServidor("ServiceStop: " + e.ClassName() + " - " + e.Message());
    } catch (const std::exception& e) {
        LogServidor(std::string("ServiceStop: Exception - ") + e.what());
    }
    FParado = true;
}

void TVelumarServidor::DoPause() {
    try {
        if (FDSServer) FDSServer->Stop();
        FPausado = true;
    } catch (const std::exception& e) {
        LogServidor(std::string("DoPause: ") + e.what());
    }
}

void TVelumarServidor::DoContinue() {
    try {
        if (FDSServer) FDSServer->Start();
        FPausado = false;
    } catch (const std::exception& e) {
        LogServidor(std::string("StartServer: ") + e.what());
    }
}

void TVelumarServidor::ServiceDestroy() {
    if (FDestruido) return;
    FDestruido = true;
    try {
        FShuttingDown = true;
        if (FDSServer) FDSServer->Stop();
        if (FDSHTTPService) FDSHTTPService->Stop();
        FecharConexoesBanco();
        {
            std::lock_guard lock(FSessionIdListLock);
            SessionIdList.clear();
            FSessoesComRastro.clear();
        }
        {
            std::lock_guard lock(FConnectionsListLock);
            ConnectionsList.clear();
        }
        std::lock_guard lock(FListaUsuarioLock);
        FListaUsuario.clear();
    } catch (const std::exception& e) {
        LogServidor(std::string("DataModuleDestroy: ") + e.what());
    }
}
