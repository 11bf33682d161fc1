// uSMContainerConexoes: the per-session write and read connections, the process-wide
// local connection and the query factories. One lock (FCritSecSessions) guards both
// dictionaries; a new connection is opened outside it so that a slow database server
// never holds up the other sessions. A stored connection is tested before it is handed
// out again, but the ping is skipped when it was handed out moments ago: a connection the
// server dropped meanwhile is reopened by the next statement anyway.
#include "host/uSMContainer.h"

#include "platform/core/Exception.h"
#include "platform/rpc/Session.h"

namespace {

// A connection handed out this recently is given again without a ping.
constexpr auto kSemPing = std::chrono::seconds(3);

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
    auto nova = std::make_unique<platform::Connection>(gravacao ? ParametrosGravacao() : ParametrosLeitura(),
                                                       prefixo + sessao);
    nova->Open();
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
    std::lock_guard lock(FCritSecSessions);
    for (auto* dic : {&ConexoesGravacao, &ConexoesLeitura}) {
        for (auto& [nome, e] : *dic) e.conexao->Close();
        dic->clear();
    }
}

size_t TVelumarServidor::QtdConexoesGravacao() const {
    std::lock_guard lock(FCritSecSessions);
    return ConexoesGravacao.size();
}

size_t TVelumarServidor::QtdConexoesLeitura() const {
    std::lock_guard lock(FCritSecSessions);
    return ConexoesLeitura.size();
}
