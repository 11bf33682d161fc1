// uSMContainerConexoes: the per-session write and read connections, the process-wide
// local connection and the query factories. One lock (FCritSecSessions) guards both
// dictionaries; a new connection is opened outside it so that a slow database server
// never holds up the other sessions. A stored connection is tested before it is handed
// out again, but the ping is skipped when it was handed out moments ago: a connection the
// server dropped meanwhile is reopened by the next statement anyway. Web sessions borrow
// their connections from a few kept free and give them back reset, so the many one-off
// web calls do not connect each.
#include "host/uSMContainer.h"

#include "platform/core/Exception.h"
#include "platform/rpc/Session.h"

namespace {

// A connection handed out this recently is given again without a ping.
constexpr auto kSemPing = std::chrono::seconds(3);
// Free web connections kept of each kind; one given back beyond that is closed.
constexpr size_t kLivresWeb = 16;

bool SessaoWeb() {
    platform::rpc::Session* s = platform::rpc::Session::Current();
    return s && s->Transport() == platform::rpc::TransportKind::Http;
}

void Fechar(std::unique_ptr<platform::Connection>& c) {
    try {
        if (c) c->Close();
    } catch (...) {
    }
    c.reset();
}

}  // namespace

std::string TVelumarServidor::SessaoAtual() {
    platform::rpc::Session* s = platform::rpc::Session::Current();
    return s ? s->Name() : std::string();
}

bool TVelumarServidor::IsConexaoValida(platform::Connection* AConn) {
    if (!AConn) return false;
    try {
        if (!AConn->Connected()) AConn->Open();
        if (AConn->Connected() && !AConn->Ping()) {
            AConn->Close();
            AConn->Open();
        }
        return AConn->Connected();
    } catch (...) {
        try {
            AConn->Close();
        } catch (...) {
        }
        return false;
    }
}

platform::Connection* TVelumarServidor::ConexaoSessao(Dicionario& dic, bool gravacao,
                                                       const std::string& prefixo) {
    AjustarFormatSettings();
    const std::string sessao = SessaoAtual();
    if (sessao.empty())
        throw platform::Exception("Conexão com o banco pedida fora de uma sessão de cliente.");
    const auto agora = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(FCritSecSessions);
        auto it = dic.find(sessao);
        if (it != dic.end()) {
            EntradaConexao& e = it->second;
            if (!e.conexao->InTransaction() && agora - e.testadaEm < kSemPing && e.conexao->Connected()) {
                e.testadaEm = agora;
                return e.conexao.get();
            }
            // Inside a transaction the test never reconnects (that would lose it): the
            // statement itself reports a lost connection.
            if (e.conexao->InTransaction() || IsConexaoValida(e.conexao.get())) {
                e.testadaEm = agora;
                return e.conexao.get();
            }
            Fechar(e.conexao);
            dic.erase(it);
        }
    }
    // A web session borrows one of the free connections; anything else opens its own.
    std::unique_ptr<platform::Connection> nova = SessaoWeb() ? TomarConexaoLivre(gravacao) : nullptr;
    if (nova) {
        nova->SetName(prefixo + sessao);
    } else {
        nova = std::make_unique<platform::Connection>(gravacao ? ParametrosGravacao() : ParametrosLeitura(),
                                                      prefixo + sessao);
        nova->Open();
    }
    std::lock_guard lock(FCritSecSessions);
    auto it = dic.find(sessao);
    if (it != dic.end()) {
        // Another thread of this session stored one meanwhile: keep that one.
        Fechar(nova);
        return it->second.conexao.get();
    }
    platform::Connection* c = nova.get();
    dic.emplace(sessao, EntradaConexao{std::move(nova), agora});
    return c;
}

platform::Connection* TVelumarServidor::ConexaoMysqlGravacao() {
    return ConexaoSessao(ConexoesGravacao, true, "VRK_Gravacao_");
}

platform::Connection* TVelumarServidor::ConexaoMysqlLeitura() {
    return ConexaoSessao(ConexoesLeitura, false, "VRK_Leitura_");
}

platform::Connection* TVelumarServidor::ConexaoMysqlLeituraLocal() {
    return ConexaoSessao(ConexoesLeitura, false, "VRK_Leitura_Local_");
}

platform::Connection* TVelumarServidor::ConexaoMysqlGravacaoLocal() {
    // Each thread keeps to one of a few connections; a connection runs one statement at
    // a time, so threads that share one are safe. The lock makes two threads arriving
    // first together open one connection, not two.
    const size_t slot = std::hash<std::thread::id>{}(std::this_thread::get_id()) % kConexoesLocais;
    std::lock_guard lock(FConexaoLocalLock);
    try {
        if (Conexao[slot]) return Conexao[slot].get();
        auto c = std::make_unique<platform::Connection>(ParametrosGravacao(), "VRK_Gravacao_Local");
        c->Open();
        Conexao[slot] = std::move(c);
        return Conexao[slot].get();
    } catch (const std::exception& e) {
        LogServidor(std::string("ConexãoMySQLGravacaoLocal: ") + e.what());
        return nullptr;
    }
}

std::unique_ptr<platform::Query> TVelumarServidor::CriarQuery(
    platform::Connection* (TVelumarServidor::*obter)(), const char* prefixoErro) {
    try {
        platform::Connection* c = (this->*obter)();
        if (!c) throw platform::Exception("Conexão local com o banco indisponível.");
        return std::make_unique<platform::Query>(c);
    } catch (const platform::Exception& e) {
        LogServidor(std::string(prefixoErro) + e.ClassName() + " - " + e.Message());
        throw;
    } catch (const std::exception& e) {
        LogServidor(std::string(prefixoErro) + "Exception - " + e.what());
        throw;
    }
}

std::unique_ptr<platform::Query> TVelumarServidor::CriarADQueryGravacao() {
    return CriarQuery(&TVelumarServidor::ConexaoMysqlGravacao, "CriarADQueryGravacao - Erro: ");
}

std::unique_ptr<platform::Query> TVelumarServidor::CriarADQueryLeitura() {
    return CriarQuery(&TVelumarServidor::ConexaoMysqlLeitura, "CriarADQueryLeitura - Erro: ");
}

std::unique_ptr<platform::Query> TVelumarServidor::CriarADQueryLeituraLocal() {
    return CriarQuery(&TVelumarServidor::ConexaoMysqlGravacaoLocal, "CriarADQueryLeituraLocal - Erro: ");
}

void TVelumarServidor::FecharConexaoSessao(Dicionario& dic) {
    const std::string sessao = SessaoAtual();
    std::unique_ptr<platform::Connection> c;
    {
        std::lock_guard lock(FCritSecSessions);
        auto it = dic.find(sessao);
        if (it == dic.end()) return;
        c = std::move(it->second.conexao);
        dic.erase(it);
    }
    Fechar(c);
}

void TVelumarServidor::ConexaoMysqlGravacaoClose() { FecharConexaoSessao(ConexoesGravacao); }
void TVelumarServidor::ConexaoMysqlLeituraClose() { FecharConexaoSessao(ConexoesLeitura); }

void TVelumarServidor::FecharConexoesBanco() {
    {
        std::lock_guard lock(FCritSecSessions);
        for (auto* dic : {&ConexoesGravacao, &ConexoesLeitura}) {
            for (auto& [nome, e] : *dic) e.conexao->Close();
            dic->clear();
        }
    }
    std::lock_guard lock(FLivresLock);
    FLivresGravacao.clear();
    FLivresLeitura.clear();
}

size_t TVelumarServidor::QtdConexoesGravacao() const {
    std::lock_guard lock(FCritSecSessions);
    return ConexoesGravacao.size();
}

size_t TVelumarServidor::QtdConexoesLeitura() const {
    std::lock_guard lock(FCritSecSessions);
    return ConexoesLeitura.size();
}

std::unique_ptr<platform::Connection> TVelumarServidor::TomarConexaoLivre(bool gravacao) {
    for (;;) {
        EntradaConexao e;
        {
            std::lock_guard lock(FLivresLock);
            auto& livres = gravacao ? FLivresGravacao : FLivresLeitura;
            if (livres.empty()) return nullptr;
            e = std::move(livres.back());
            livres.pop_back();
        }
        // One that waited long may have been dropped by the server meanwhile.
        if (std::chrono::steady_clock::now() - e.testadaEm < kSemPing || IsConexaoValida(e.conexao.get()))
            return std::move(e.conexao);
        Fechar(e.conexao);
    }
}

void TVelumarServidor::DevolverConexaoLivre(bool gravacao, std::unique_ptr<platform::Connection> c) {
    // Nothing of the session that used it goes on to the next: no transaction, temporary
    // table, named lock or variable, and nobody listening to its statements.
    try {
        c->SetStatementObserver({});
        c->Reset();
    } catch (const std::exception& e) {
        LogServidor(std::string("Conexão web não devolvida: ") + e.what());
        Fechar(c);
        return;
    }
    {
        std::lock_guard lock(FLivresLock);
        auto& livres = gravacao ? FLivresGravacao : FLivresLeitura;
        if (livres.size() < kLivresWeb) {
            livres.push_back(EntradaConexao{std::move(c), std::chrono::steady_clock::now()});
            return;
        }
    }
    Fechar(c);
}

void TVelumarServidor::DevolverConexoesWeb(platform::rpc::Session& s, bool encerrarModulos) {
    const std::string& sessao = s.Name();
    auto tem = [&] {
        std::lock_guard lock(FCritSecSessions);
        return ConexoesGravacao.count(sessao) || ConexoesLeitura.count(sessao);
    };
    if (!tem()) return;
    // Modules may keep the connections they were given: they go first (and what their
    // ending uses is given back with the rest); the next call creates them anew.
    if (encerrarModulos) s.EndModules();
    std::vector<std::pair<bool, std::unique_ptr<platform::Connection>>> tiradas;
    {
        std::lock_guard lock(FCritSecSessions);
        for (bool gravacao : {true, false}) {
            Dicionario& dic = gravacao ? ConexoesGravacao : ConexoesLeitura;
            auto it = dic.find(sessao);
            if (it == dic.end()) continue;
            tiradas.emplace_back(gravacao, std::move(it->second.conexao));
            dic.erase(it);
        }
    }
    for (auto& [gravacao, c] : tiradas) DevolverConexaoLivre(gravacao, std::move(c));
}

size_t TVelumarServidor::QtdConexoesLivresWeb() const {
    std::lock_guard lock(FLivresLock);
    return FLivresGravacao.size() + FLivresLeitura.size();
}
