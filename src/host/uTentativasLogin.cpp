// uTentativasLogin: length limits and lock-outs of the password checks (see the header).
#include "host/uTentativasLogin.h"

#include <cstdio>
#include <vector>

#include "host/uConfigLocal.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/rpc/Session.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

namespace {

const char* const kSecao = "ConfigPadrao";
const char TipoLogin = 'L';
const char TipoEndereco = 'E';

struct Limites {
    int32_t PorUsuario;
    int32_t PorEndereco;
    int32_t Janela;
    int32_t Bloqueio;
};

Limites LerLimites() {
    const platform::IniFile& ini = ConfigLocal().Ini();
    auto ler = [&ini](const char* chave, int32_t padrao) {
        const int32_t v = ini.ReadInteger(kSecao, chave, padrao);
        return v > 0 ? v : padrao;
    };
    return {ler("LoginTentativasPorUsuario", kPadraoTentativasPorUsuario),
            ler("LoginTentativasPorEndereco", kPadraoTentativasPorEndereco),
            ler("LoginJanelaTentativasSegundos", kPadraoJanelaTentativasSegundos),
            ler("LoginTempoBloqueioSegundos", kPadraoTempoBloqueioSegundos)};
}

// The TCP peer's address when it is counted; "" for web and in-process callers and for
// the addresses the setting leaves out.
std::string EnderecoContado() {
    const platform::rpc::RequestContext* ctx = platform::rpc::RequestContext::Current();
    if (ctx == nullptr || ctx->transport != platform::rpc::TransportKind::Tcp || ctx->remoteAddress.empty())
        return {};
    const std::string lista = ConfigLocal().Ini().ReadString(kSecao, "LoginEnderecosSemLimite", kPadraoEnderecosSemLimite);
    for (const std::string& e : platform::SplitString(lista, ";"))
        if (platform::SameText(platform::Trim(e), ctx->remoteAddress)) return {};
    return ctx->remoteAddress;
}

// Seconds left of the lock-out of the key; 0 when there is none.
int64_t SegundosBloqueado(char tipo, const std::string& chave) {
    platform::Query q(Servidor().ConexaoMysqlGravacao());
    q.SetSQL(
        "SELECT TIMESTAMPDIFF(SECOND, NOW(), BloqueadoAte) AS Resta FROM LoginTentativa "
        "WHERE Tipo = :Tipo AND Chave = :Chave AND BloqueadoAte > NOW()");
    q.ParamByName("Tipo").SetAsString(std::string(1, tipo));
    q.ParamByName("Chave").SetAsString(chave);
    q.Open();
    if (q.RecordCount() == 0) return 0;
    const int64_t resta = q.FieldByName("Resta").AsLargeInt();
    return resta > 0 ? resta : 1;
}

// One more failure of the key, under the row's lock held by `conn`'s transaction; true when it started a lock-out.
// `novaJanela` tells whether the failure opened a new window.
bool ContarFalhaUmaVez(platform::Connection& conn, char tipo, const std::string& chave, int32_t limite,
                       const Limites& l, bool& novaJanela) {
    platform::Query q(&conn);
    // The upsert locks the row at once (a plain read lock first would let two sessions
    // both wait to upgrade it).
    q.SetSQL(
        "INSERT INTO LoginTentativa (Tipo, Chave, Falhas, InicioJanela) VALUES (:Tipo, :Chave, 0, NOW()) "
        "ON DUPLICATE KEY UPDATE Falhas = Falhas");
    q.ParamByName("Tipo").SetAsString(std::string(1, tipo));
    q.ParamByName("Chave").SetAsString(chave);
    q.ExecSQL();
    q.SetSQL(
        "SELECT Falhas, IF(InicioJanela > NOW() - INTERVAL :Janela SECOND, 1, 0) AS NaJanela "
        "FROM LoginTentativa WHERE Tipo = :Tipo AND Chave = :Chave FOR UPDATE");
    q.ParamByName("Janela").SetAsInteger(l.Janela);
    q.ParamByName("Tipo").SetAsString(std::string(1, tipo));
    q.ParamByName("Chave").SetAsString(chave);
    q.Open();
    const bool naJanela = q.FieldByName("NaJanela").AsInteger() == 1 && q.FieldByName("Falhas").AsInteger() > 0;
    const int32_t falhas = (naJanela ? q.FieldByName("Falhas").AsInteger() : 0) + 1;
    q.Close();
    novaJanela = !naJanela;
    const bool bloqueia = falhas >= limite;
    if (bloqueia) {
        q.SetSQL(
            "UPDATE LoginTentativa SET Falhas = 0, InicioJanela = NOW(), "
            "BloqueadoAte = NOW() + INTERVAL :Bloqueio SECOND WHERE Tipo = :Tipo AND Chave = :Chave");
        q.ParamByName("Bloqueio").SetAsInteger(l.Bloqueio);
    } else {
        q.SetSQL(
            "UPDATE LoginTentativa SET Falhas = :Falhas, InicioJanela = IF(:NovaJanela = 1, NOW(), InicioJanela) "
            "WHERE Tipo = :Tipo AND Chave = :Chave");
        q.ParamByName("Falhas").SetAsInteger(falhas);
        q.ParamByName("NovaJanela").SetAsInteger(naJanela ? 0 : 1);
    }
    q.ParamByName("Tipo").SetAsString(std::string(1, tipo));
    q.ParamByName("Chave").SetAsString(chave);
    q.ExecSQL();
    return bloqueia;
}

bool ContarFalha(char tipo, const std::string& chave, int32_t limite, const Limites& l) {
    bool novaJanela = false;
    bool bloqueia = false;
    // Sessions failing on the same keys at once may meet in a deadlock, which the
    // database resolves by undoing one of them: that one counts again.
    bloqueia = platform::RetryTransaction(*Servidor().ConexaoMysqlGravacao(), "contagem de falhas de login",
                                          [&](platform::Connection& conn) {
                                              return ContarFalhaUmaVez(conn, tipo, chave, limite, l, novaJanela);
                                          });
    if (novaJanela) {
        // Keys quiet for a day go, so the table keeps only live ones; a clean-up that
        // meets a lock is left for the next window.
        try {
            platform::Query limpar(Servidor().ConexaoMysqlGravacao());
            limpar.SetSQL(
                "DELETE FROM LoginTentativa WHERE InicioJanela < NOW() - INTERVAL 1 DAY "
                "AND (BloqueadoAte IS NULL OR BloqueadoAte < NOW())");
            limpar.ExecSQL();
        } catch (const std::exception&) {
        }
    }
    return bloqueia;
}

std::string Minutos(int64_t segundos) {
    const int64_t m = (segundos + 59) / 60;
    return std::to_string(m) + (m == 1 ? " minuto" : " minutos");
}

}  // namespace

std::string VerificarTentativaLogin(const std::string& login, const std::string& senha) {
    // The login's proof (this gate, then its password) is its owner check: a refused attempt
    // writes only the tried login's own counters.
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    // Bytes first: counting characters of a huge text is work already.
    if (login.size() > kTamanhoMaximoLogin * 4 || platform::CharLength(login) > kTamanhoMaximoLogin ||
        senha.size() > kTamanhoMaximoSenha * 4 || platform::CharLength(senha) > kTamanhoMaximoSenha)
        return kMsgLoginTamanho;
    if (const int64_t s = SegundosBloqueado(TipoLogin, login); s > 0)
        return "Acesso bloqueado por excesso de tentativas de login sem sucesso. Aguarde " + Minutos(s) +
               " e tente novamente.";
    const std::string endereco = EnderecoContado();
    if (!endereco.empty())
        if (const int64_t s = SegundosBloqueado(TipoEndereco, endereco); s > 0)
            return "Acesso bloqueado para este endereço por excesso de tentativas de login sem sucesso. Aguarde " +
                   Minutos(s) + " e tente novamente.";
    return {};
}

void RegistrarFalhaLogin(const std::string& login, const std::string& motivo) {
    const Limites l = LerLimites();
    const std::string endereco = EnderecoContado();
    const platform::rpc::RequestContext* ctx = platform::rpc::RequestContext::Current();
    const std::string origem = ctx != nullptr && !ctx->remoteAddress.empty() ? ctx->remoteAddress : "local";
    Servidor().LogServidor("Login recusado: usuário \"" + TextoParaLog(login) + "\", endereço " + origem + ": " + motivo);
    if (ContarFalha(TipoLogin, login, l.PorUsuario, l))
        Servidor().LogServidor("Login bloqueado por " + std::to_string(l.Bloqueio) + " s após " +
                               std::to_string(l.PorUsuario) + " tentativas sem sucesso: usuário \"" + TextoParaLog(login) +
                               "\"");
    if (!endereco.empty() && ContarFalha(TipoEndereco, endereco, l.PorEndereco, l))
        Servidor().LogServidor("Login bloqueado por " + std::to_string(l.Bloqueio) + " s após " +
                               std::to_string(l.PorEndereco) + " tentativas sem sucesso: endereço " + endereco);
}

void RegistrarSucessoLogin(const std::string& login) {
    platform::Query q(Servidor().ConexaoMysqlGravacao());
    q.SetSQL("DELETE FROM LoginTentativa WHERE Tipo = :Tipo AND Chave = :Chave");
    q.ParamByName("Tipo").SetAsString(std::string(1, TipoLogin));
    q.ParamByName("Chave").SetAsString(login);
    q.ExecSQL();
}

std::string TextoParaLog(const std::string& texto) {
    std::string r;
    for (unsigned char c : texto) {
        if (c == '\r') r += "\\r";
        else if (c == '\n') r += "\\n";
        else if (c < 0x20 || c == 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            r += b;
        } else {
            r += char(c);
        }
    }
    return r;
}
