// uSMContainerSessoes: who may call and what is kept of each caller. Web (HTTP) callers
// are checked on every request against the web user and password parameters; whether a
// request came from a web caller travels in its request context, never in a shared flag.
// Point-of-sale connections are listed with their station, terminal, address and
// versions; the monitoring tool and web callers are not. When a session ends its
// database connections are closed and its ControleSessaoDatasnap trace is marked ended.
#include "host/uSMContainer.h"

#include <algorithm>

#include "base/KaUtils.h"
#include "host/uDadosReferencia.h"
#include "host/uParametro.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/packet/DataPacket.h"
#include "platform/db/MemTable.h"

namespace {

// How long a web request that matches the web user and password read before passes
// without reading them again.
constexpr auto kValidadeCredenciaisWeb = std::chrono::seconds(1);

std::string Trim(const std::string& s) {
    const char* ws = " \t\r\n";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Equal texts, compared in time that does not depend on where they differ.
bool IguaisSeguro(const std::string& a, const std::string& b) {
    unsigned char d = a.size() == b.size() ? 0 : 1;
    const size_t n = std::max(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = i < a.size() ? a[i] : 0;
        unsigned char y = i < b.size() ? b[i] : 0;
        d |= x ^ y;
    }
    return d == 0;
}

}  // namespace

bool TVelumarServidor::CMAuthManagerUserAuthenticate(const platform::rpc::AuthRequest& req,
                                                     platform::rpc::RequestContext& ctx) {
    ctx.webCaller = false;
    // Terminals and the monitor are checked at login, not here.
    if (req.protocol != "datasnap") return true;
    const auto agora = std::chrono::steady_clock::now();
    uint64_t geracao;
    {
        std::lock_guard lock(FCredenciaisWebLock);
        const CredenciaisWeb& c = FCredenciaisWeb;
        if (c.validas && agora - c.lidasEm < kValidadeCredenciaisWeb &&
            (IguaisSeguro(req.user, c.usuario) & IguaisSeguro(req.password, c.senha))) {
            ctx.webCaller = true;
            return true;
        }
        geracao = FGeracaoCredenciaisWeb;
    }
    // Not the credentials of a moment ago (or none read yet): read them anew, so a
    // changed user or password applies at once to the callers who use the new ones.
    CredenciaisWeb lidas;
    lidas.usuario = ParametroGlobal().AsString("DataSnapWebUser");
    lidas.senha = ParametroGlobal().AsString("DataSnapWebPassword");
    lidas.lidasEm = agora;
    lidas.validas = !Trim(lidas.usuario).empty() && !Trim(lidas.senha).empty();
    const bool valido =
        lidas.validas && (IguaisSeguro(req.user, lidas.usuario) & IguaisSeguro(req.password, lidas.senha));
    {
        // A forget that came while the database was read wins over what was read.
        std::lock_guard lock(FCredenciaisWebLock);
        if (geracao == FGeracaoCredenciaisWeb) FCredenciaisWeb = std::move(lidas);
    }
    if (valido) ctx.webCaller = true;
    return valido;
}

void TVelumarServidor::EsquecerCredenciaisWeb() {
    std::lock_guard lock(FCredenciaisWebLock);
    FCredenciaisWeb = CredenciaisWeb{};
    ++FGeracaoCredenciaisWeb;
}

void TVelumarServidor::DSServerConnect(platform::rpc::Session& session, platform::rpc::RequestContext& ctx) {
    try {
        AjustarFormatSettings();
        const std::string estacao = session.Property(platform::rpc::kPropEstacao);
        if (estacao == kEstacaoMonitor) return;
        if (ctx.webCaller || session.Transport() != platform::rpc::TransportKind::Tcp) return;
        std::string usuario = session.Property(platform::rpc::kPropAuthenticationUser);
        const std::string sessao = session.Name();
        const std::string versao = session.Property(platform::rpc::kPropVersao);
        const std::string ip = session.Property(platform::rpc::kPropIp);
        const std::string versaoSO = session.Property(platform::rpc::kPropVersaoSO);
        if (Trim(estacao).empty() || Trim(ip).empty() || Trim(versaoSO).empty()) {
            session.Close();
            throw platform::Exception(kMsgConexaoNaoAutorizada);
        }
        if (Trim(usuario).empty()) usuario = "000000";
        // The terminal id: digits only, refused otherwise (it names the row whose agency
        // the connection is listed under).
        const std::string digitos = Trim(usuario);
        bool soDigitos = digitos.size() <= 10;
        for (char ch : digitos) soDigitos = soDigitos && ch >= '0' && ch <= '9';
        if (!soDigitos || std::stoll(digitos) > INT32_MAX) {
            session.Close();
            throw platform::Exception("Conexão não autorizada: DSAuthenticationUser deve conter apenas dígitos.");
        }
        const int32_t terminal = int32_t(std::stoll(digitos));
        const std::string agencia =
            terminal <= 0 ? std::string("0") : dadosreferencia::Seccionamento_Codigo_Pdv(*ConexaoMysqlGravacao(), terminal);
        auto conexao = std::make_unique<TConexaoDataSnap>();
        conexao->TerminalId = terminal;
        conexao->Sessao = sessao;
        conexao->IP = ip;
        conexao->Estacao = estacao;
        conexao->Versao = versao;
        conexao->SeccionamentoCodigo = agencia;
        conexao->VersaoSO = versaoSO;
        AdicionarConexaoUsuario(std::move(conexao));
    } catch (const std::exception& e) {
        LogServidor("DSServerConnect: " + platform::MessageOf(e));
        // A refused client is told why; a listing error leaves the connection open.
        if (session.IsClosing()) throw;
    }
}

void TVelumarServidor::DSServerDisconnect(const std::string& sessao) { RemoverConexaoUsuario(sessao, true); }

void TVelumarServidor::DSServerError(const std::string& className, const std::string& message) {
    std::string c = platform::UpperCase(className);
    if (c == "EXCEPTION" || c == "EIDSOCKETERROR") return;
    LogServidor("DSServerError: " + className + " - " + message);
}

void TVelumarServidor::DSHTTPServiceFormatResult(const platform::rpc::RequestContext&,
                                                 platform::rpc::HttpResult& result) {
    result.contentType = "application/json";
    if (!result.result.empty()) result.body = result.result.front();
}

void TVelumarServidor::AdicionarConexaoUsuario(std::unique_ptr<TConexaoDataSnap> conexao) {
    std::lock_guard lock(FListaUsuarioLock);
    FListaUsuario.push_back(std::move(conexao));
}

void TVelumarServidor::RemoverConexaoUsuario(const std::string& sessao, bool fecharRastro) {
    if (sessao.empty()) return;
    // Only a session that wrote its trace (at login) has a row to mark: the many web
    // sessions end without a database round trip.
    if (fecharRastro) {
        bool comRastro;
        {
            std::lock_guard lock(FSessionIdListLock);
            comRastro = FSessoesComRastro.erase(sessao) > 0;
        }
        if (comRastro) RegistrarTerminoSessaoDatasnap(sessao);
    }
    std::lock_guard lock(FListaUsuarioLock);
    for (auto it = FListaUsuario.rbegin(); it != FListaUsuario.rend(); ++it) {
        if ((*it)->Sessao == sessao) {
            FListaUsuario.erase(std::next(it).base());
            return;
        }
    }
}

void TVelumarServidor::RegistrarConexaoTCP(const std::string& sessao, const std::string& ip) {
    std::lock_guard lock(FConnectionsListLock);
    ConnectionsList[sessao] = Trim(ip).empty() ? std::string("0") : std::to_string(++FQtdAcesso);
}

void TVelumarServidor::AddOrRemoveSession(const std::string& sessao, bool IsAdd) {
    std::lock_guard critSec(FCritSecSessions);
    try {
        if (!IsAdd) {
            std::lock_guard lock(FListaUsuarioLock);
            for (auto it = FListaUsuario.rbegin(); it != FListaUsuario.rend(); ++it) {
                if ((*it)->Sessao == sessao) {
                    FListaUsuario.erase(std::next(it).base());
                    break;
                }
            }
        }
        {
            std::lock_guard lock(FSessionIdListLock);
            if (IsAdd)
                SessionIdList.insert(sessao);
            else
                SessionIdList.erase(sessao);
        }
        if (!IsAdd) {
            {
                std::lock_guard lock(FConnectionsListLock);
                ConnectionsList.erase(sessao);
            }
            for (auto* dic : {&ConexoesGravacao, &ConexoesLeitura}) {
                auto it = dic->find(sessao);
                if (it == dic->end()) continue;
                try {
                    it->second.conexao->Close();
                } catch (...) {
                }
                dic->erase(it);
            }
        }
    } catch (const std::exception& e) {
        LogServidor(std::string("AddOrRemoveSession IsAdd = ") + (IsAdd ? "-1" : "0") + ": " + platform::MessageOf(e));
    }
}

bool TVelumarServidor::RegistrarSessaoDatasnap(const platform::Variant& pSessao, int32_t pTerminal_Id) {
    try {
        const std::string sessao = SessaoAtual();
        auto pacote = platform::DataPacket::FromVariant(pSessao);
        if (!pacote) throw platform::Exception("Pacote da sessão vazio.");
        platform::MemTable cds;
        pacote->LoadIntoMemTable(cds);
        cds.First();
        auto q = CriarADQueryGravacao();
        q->SetSQL("SELECT Id FROM ControleSessaoDatasnap WHERE Sessao = :Sessao");
        q->ParamByName("Sessao").SetAsString(sessao);
        q->Open();
        if (q->RecordCount() == 0) {
            q->SetSQL(
                "INSERT INTO ControleSessaoDatasnap (Seccionamento_Id, SeccionamentoPdv_Id,  Usuario_Id, "
                "Sessao, Servidor, Situacao) VALUES (:Seccionamento_Id, :SeccionamentoPdv_Id,  :Usuario_Id, "
                ":Sessao, :Servidor, :Situacao) ");
            q->ParamByName("Seccionamento_Id").SetAsInteger(cds.FieldByName("Seccionamento_Id").AsInteger());
            q->ParamByName("SeccionamentoPdv_Id").SetAsInteger(pTerminal_Id);
            q->ParamByName("Usuario_Id").SetAsInteger(cds.FieldByName("Usuario_Id").AsInteger());
            q->ParamByName("Sessao").SetAsString(sessao);
            q->ParamByName("Servidor").SetAsString(IdentidadeServidor());
            q->ParamByName("Situacao").SetAsString("Ativa");
            q->ExecSQL();
        }
        {
            std::lock_guard lock(FSessionIdListLock);
            FSessoesComRastro.insert(sessao);
        }
        return true;
    } catch (const std::exception& e) {
        LogServidor("Erro ao registrar sessão do datasnap: " + platform::MessageOf(e));
        return false;
    }
}

void TVelumarServidor::RegistrarTerminoSessaoDatasnap(const std::string& pSessaoDS) {
    try {
        auto q = CriarADQueryLeituraLocal();
        q->SetSQL(
            "UPDATE ControleSessaoDatasnap SET   Situacao = \"Inativa\",   DataHoraTerminoSessao = "
            "CURRENT_TIMESTAMP WHERE Sessao = :Sessao ");
        q->ParamByName("Sessao").SetAsString(pSessaoDS);
        q->ExecSQL();
    } catch (const std::exception& e) {
        LogServidor("Erro ao remover seção do datasnap: " + platform::MessageOf(e));
    }
}

void TVelumarServidor::RemoverConexaoInativaDatasnap() {
    auto q = CriarADQueryLeituraLocal();
    q->SetSQL(
        "UPDATE ControleSessaoDatasnap SET   Situacao = \"Inativa\",   DataHoraTerminoSessao = "
        "CURRENT_TIMESTAMP WHERE Servidor = :Servidor   AND Situacao = \"Ativa\" ");
    q->ParamByName("Servidor").SetAsString(IdentidadeServidor());
    q->ExecSQL();
}

std::vector<TConexaoDataSnap> TVelumarServidor::ListaUsuarios() const {
    std::lock_guard lock(FListaUsuarioLock);
    std::vector<TConexaoDataSnap> v;
    for (const auto& c : FListaUsuario) v.push_back(*c);
    return v;
}

std::vector<std::string> TVelumarServidor::SessoesAtivas() const {
    std::lock_guard lock(FSessionIdListLock);
    return std::vector<std::string>(SessionIdList.begin(), SessionIdList.end());
}

std::vector<std::string> TVelumarServidor::ConexoesNumeradas() const {
    std::lock_guard lock(FConnectionsListLock);
    std::vector<std::string> v;
    for (const auto& [s, n] : ConnectionsList) v.push_back(n);
    return v;
}
