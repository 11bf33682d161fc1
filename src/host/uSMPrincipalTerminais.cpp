// uSMPrincipalTerminais: registration of point-of-sale terminals (rows of
// SeccionamentoPdv: a computer, by name and disk serial, registered for an agency) in four
// generations, and the authorisation the login checks for terminals of restricted
// agencies: the latest row of the terminal's status history must say "Ativo" and carry a
// valid seal. The back-office tools write and seal those rows; the server recomputes the
// seal, with a constant it shares with them, and writes one kind of row itself: when a
// registration adopts a terminal's row under a different disk serial (a replaced disk,
// or another computer giving that name), the change is logged and a sealed "Pendente"
// status withdraws the terminal's authorisation, so neither a restricted agency's check
// nor the login by terminal lets it in until the back-office approves it again. The
// same serial changes nothing. Before login only a new terminal is registered; a row that
// exists is changed by its own terminal's session or an administrator, and a new serial
// only by an administrator (PodeAlterarTerminal). The constant is a setting of the
// instance's INI file and is never written to a log.
#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

#include <openssl/evp.h>

#include "host/uConfigLocal.h"
#include "host/uParametro.h"
#include "host/uPermissaoUsuario.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "host/uSMPrincipal.h"
#include "host/uTentativasLogin.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"
#include "platform/rpc/Session.h"
#include "platform/core/ThreadAnnotations.h"

namespace {

// The constant the installation used before it became a setting (33 letters and digits).
const char* const kConstanteChaveSistemaPadrao = "Vlm7TerminalSituacao2024Chave9Qx3";
const char* const kSecaoIni = "ConfigPadrao";
const char* const kChaveIni = "ChaveSistemaTerminal";
const char* const kErroAutorizacao = "Erro ao validar autorização do terminal: ";

std::string Sha256Hex(const std::string& bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), md.data(), &len, EVP_sha256(), nullptr) != 1)
        throw platform::Exception("Falha ao calcular o resumo SHA-256.");
    static const char* const hex = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 0x0F];
    }
    return out;
}

// The row of this agency and computer name (and disk serial when given); 0 when none.
int32_t BuscarTerminal(platform::Query& q, int32_t seccionamentoId, const std::string& terminal,
                       const std::string* numeroHD) {
    std::string sql = "SELECT Id FROM SeccionamentoPdv WHERE Seccionamento_Id = :Seccionamento_Id AND Terminal = :Terminal";
    if (numeroHD) sql += " AND NumeroHD = :NumeroHD";
    q.SetSQL(sql + " ORDER BY Id");
    q.ParamByName("Seccionamento_Id").SetAsInteger(seccionamentoId);
    q.ParamByName("Terminal").SetAsString(terminal);
    if (numeroHD) q.ParamByName("NumeroHD").SetAsString(*numeroHD);
    q.Open();
    const int32_t id = q.RecordCount() > 0 ? q.FieldByName("Id").AsInteger() : 0;
    q.Close();
    return id;
}

// Third and fourth generations: by disk serial first, then by name alone (a replaced disk).
// `trocaHD` tells that the row found holds another serial.
int32_t BuscarTerminalHD(platform::Query& q, int32_t seccionamentoId, const std::string& terminal,
                         const std::string& numeroHD, bool& trocaHD) {
    int32_t id = BuscarTerminal(q, seccionamentoId, terminal, &numeroHD);
    trocaHD = false;
    if (id == 0) {
        id = BuscarTerminal(q, seccionamentoId, terminal, nullptr);
        trocaHD = id != 0;
    }
    return id;
}

// A terminal row adopted under another disk serial loses its authorisation: a sealed
// status row that is not "Ativo", later than any other of the terminal, in the name of
// the session's user (0 before login); and the change goes to the service log. Runs on
// `conn` inside the caller's transaction; the row's serial was read into `anterior`.
void RetirarAutorizacao(platform::Connection* conn, int32_t id, int32_t seccionamentoId, const std::string& terminal,
                        const std::string& anterior, const std::string& novo) {
    const auto principal = PrincipalAtual();
    const int32_t usuario = principal ? principal->Usuario_Id : 0;
    platform::Query q(conn);
    q.SetSQL(
        "INSERT INTO SeccionamentoPdvSituacao (SeccionamentoPdv_Id, Usuario_Id, Situacao, ChaveSistema, "
        "DataHoraRegistro) SELECT :Id, :Usuario, :Situacao, '', "
        "GREATEST(NOW(3), COALESCE(MAX(S.DataHoraRegistro) + INTERVAL 1000 MICROSECOND, NOW(3))) "
        "FROM SeccionamentoPdvSituacao S WHERE S.SeccionamentoPdv_Id = :Id");
    q.ParamByName("Id").SetAsInteger(id);
    q.ParamByName("Usuario").SetAsInteger(usuario);
    q.ParamByName("Situacao").SetAsString(TSMPrincipal::kSituacaoTerminalPendente);
    q.ExecSQL();
    const int64_t situacaoId = Servidor().GetLastInsertId(conn);
    q.SetSQL("SELECT DataHoraRegistro FROM SeccionamentoPdvSituacao WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(int32_t(situacaoId));
    q.Open();
    const std::string selo = TSMPrincipal::CalcularChaveSistema(TSMPrincipal::TextoChaveSistema(
        id, TSMPrincipal::kSituacaoTerminalPendente, usuario, q.FieldByName("DataHoraRegistro").AsDateTime()));
    q.Close();
    q.SetSQL("UPDATE SeccionamentoPdvSituacao SET ChaveSistema = :Chave WHERE Id = :Id");
    q.ParamByName("Chave").SetAsString(selo);
    q.ParamByName("Id").SetAsInteger(int32_t(situacaoId));
    q.ExecSQL();
    Servidor().LogServidor("Registro de terminal: número de série do terminal " + std::to_string(id) + " (" +
                           TextoParaLog(terminal) + ", seccionamento " + std::to_string(seccionamentoId) +
                           ") trocado de \"" + TextoParaLog(anterior) + "\" para \"" + TextoParaLog(novo) +
                           "\"; autorização retirada até nova aprovação.");
}

// The serial the row holds now.
std::string NumeroHDAtual(platform::Query& q, int32_t id) {
    q.SetSQL("SELECT NumeroHD FROM SeccionamentoPdv WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();
    const std::string hd = q.RecordCount() > 0 ? q.FieldByName("NumeroHD").AsString() : std::string();
    q.Close();
    return hd;
}

// Who may change a terminal row that exists. A new terminal registers itself before
// login (the client does so at its first start), but a call before login cannot be told
// from anyone who knows a terminal's name and serial, and a new serial withdraws the
// terminal's authorisation (a locked-out till): so before login an existing row is left
// as it is (the same identity answers as registered, another serial is refused); after
// login the terminal's own session may update its point-of-sale number and version, and
// a new disk serial, which only the back office can vouch for, takes an administrator
// (the user administration permission). Web and in-process callers are trusted.
enum class AlteracaoTerminal { Permitida, NadaAGravar, Recusada };

AlteracaoTerminal PodeAlterarTerminal(int32_t id, bool trocaHD, std::string& recusa) {
    // The terminal's own session or an administrator: this decides both.
    platform::escritas::Verificado(platform::rpc::rule::Owner | platform::rpc::rule::Permission);
    if (!SessaoVinculadaAoPrincipal()) return AlteracaoTerminal::Permitida;
    const auto principal = PrincipalAtual();
    if (!principal) {
        if (!trocaHD) return AlteracaoTerminal::NadaAGravar;
        recusa = "Registro de terminal: o terminal já está cadastrado com outro número de série; a troca do número "
                 "de série exige o login de um administrador.";
        return AlteracaoTerminal::Recusada;
    }
    if (!trocaHD && principal->Terminal_Id == id) return AlteracaoTerminal::Permitida;
    if (UsuarioPossuiPermissao(principal->Usuario_Id, kObjAdministrarUsuarios)) return AlteracaoTerminal::Permitida;
    recusa = trocaHD ? "Registro de terminal: a troca do número de série de um terminal cadastrado exige um "
                       "administrador."
                     : "Registro de terminal: somente o próprio terminal ou um administrador altera um terminal "
                       "cadastrado.";
    return AlteracaoTerminal::Recusada;
}

// No row names this terminal: the call adds a new one, which is open to anyone within
// the new terminals' bounds, and changes none of those the owner and permission checks
// guard.
void TerminalNovo(platform::Connection& c, int32_t seccionamentoId) {
    platform::escritas::Verificado(platform::rpc::rule::Owner | platform::rpc::rule::Permission);
    TSMPrincipal::ExigirVagaTerminalNovo(c, seccionamentoId);
}

// The new terminal rows of the last hour, by client address and in all (this instance's).
struct VagasTerminais {
    using Instante = std::chrono::steady_clock::time_point;
    std::mutex Trava;
    std::map<std::string, std::deque<Instante>> PorEndereco GUARDED_BY(Trava);
    std::deque<Instante> Todos GUARDED_BY(Trava);
};

VagasTerminais& Vagas() {
    static VagasTerminais v;
    return v;
}

int32_t LimiteIni(const char* chave, int32_t padrao) {
    const int32_t v = ConfigLocal().Ini().ReadInteger(kSecaoIni, chave, 0);
    return v > 0 ? v : padrao;
}

}  // namespace

void TSMPrincipal::PublishTerminais(platform::rpc::MethodTable<TSMPrincipal>& t) {
    namespace rule = platform::rpc::rule;
    constexpr const char* kRegraTerminal =
        "open before login for a new terminal (it registers itself); an existing row is changed only by "
        "the terminal's own session or a principal holding the user administration permission, a new "
        "disk serial only by the latter (and the terminal then awaits the back office's approval); "
        "before login an existing row is left as it is";
    t.PublishBeforeLogin("RegistrarTerminal", &TSMPrincipal::RegistrarTerminal, {"pSeccionamento_Id", "pTerminal"})
        .Writes(rule::None,
                "called before login by design (a terminal registers itself), so no principal can be checked: "
                "it only adds the agency's terminal row when missing, which grants no access without a disk "
                "serial");
    t.PublishBeforeLogin("RegistrarTerminal_v2", &TSMPrincipal::RegistrarTerminal_v2,
              {"pSeccionamento_Id", "pTerminal", "pPdv"})
        .Writes(rule::Owner | rule::Permission,
                "open before login for a new terminal (it registers itself), whose row grants no access without "
                "a disk serial; an existing row is changed only by the terminal's own session or a principal "
                "holding the user administration permission, and before login it is left as it is");
    t.PublishBeforeLogin("RegistrarTerminal_v3", &TSMPrincipal::RegistrarTerminal_v3,
              {"pSeccionamento_Id", "pTerminal", "pNumeroHD", "pPdv"})
        .Writes(rule::Owner | rule::Permission, kRegraTerminal);
    t.PublishBeforeLogin("RegistrarTerminal_v4", &TSMPrincipal::RegistrarTerminal_v4,
              {"pSeccionamento_Id", "pTerminal", "pNumeroHD", "pVersao", "pPdv"})
        .Writes(rule::Owner | rule::Permission, kRegraTerminal);
}

bool TSMPrincipal::RegistrarTerminal(int32_t pSeccionamento_Id, const std::string& pTerminal) {
    auto q = Servidor().CriarADQueryGravacao();
    if (BuscarTerminal(*q, pSeccionamento_Id, pTerminal, nullptr) != 0) return true;
    TerminalNovo(*Servidor().ConexaoMysqlGravacao(), pSeccionamento_Id);
    try {
        q->SetSQL("INSERT INTO SeccionamentoPdv (Seccionamento_id, Terminal) VALUES (:Seccionamento_Id, :Terminal)");
        q->ParamByName("Seccionamento_Id").SetAsInteger(pSeccionamento_Id);
        q->ParamByName("Terminal").SetAsString(pTerminal);
        q->ExecSQL();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TSMPrincipal::RegistrarTerminal_v2(int32_t pSeccionamento_Id, const std::string& pTerminal, int32_t pPdv) {
    auto q = Servidor().CriarADQueryGravacao();
    const int32_t id = BuscarTerminal(*q, pSeccionamento_Id, pTerminal, nullptr);
    if (id != 0) {
        std::string recusa;
        switch (PodeAlterarTerminal(id, false, recusa)) {
            case AlteracaoTerminal::NadaAGravar: return true;
            case AlteracaoTerminal::Recusada: return false;
            case AlteracaoTerminal::Permitida: break;
        }
    } else {
        TerminalNovo(*Servidor().ConexaoMysqlGravacao(), pSeccionamento_Id);
    }
    try {
        if (id != 0) {
            q->SetSQL("UPDATE SeccionamentoPdv SET Pdv = :Pdv WHERE Id = :Id");
            q->ParamByName("Pdv").SetAsInteger(pPdv);
            q->ParamByName("Id").SetAsInteger(id);
        } else {
            q->SetSQL(
                "INSERT INTO SeccionamentoPdv (Seccionamento_id, Terminal, Pdv) "
                "VALUES (:Seccionamento_Id, :Terminal, :Pdv)");
            q->ParamByName("Seccionamento_Id").SetAsInteger(pSeccionamento_Id);
            q->ParamByName("Terminal").SetAsString(pTerminal);
            q->ParamByName("Pdv").SetAsInteger(pPdv);
        }
        q->ExecSQL();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TSMPrincipal::RegistrarTerminal_v3(int32_t pSeccionamento_Id, const std::string& pTerminal,
                                        const std::string& pNumeroHD, int32_t pPdv) {
    platform::Connection* conexao = Servidor().ConexaoMysqlGravacao();
    auto q = std::make_unique<platform::Query>(conexao);
    bool trocaHD = false;
    const int32_t id = BuscarTerminalHD(*q, pSeccionamento_Id, pTerminal, pNumeroHD, trocaHD);
    if (id != 0) {
        std::string recusa;
        switch (PodeAlterarTerminal(id, trocaHD, recusa)) {
            case AlteracaoTerminal::NadaAGravar: return true;
            case AlteracaoTerminal::Recusada: return false;
            case AlteracaoTerminal::Permitida: break;
        }
    } else {
        TerminalNovo(*conexao, pSeccionamento_Id);
    }
    try {
        platform::Transaction t(*conexao);
        const std::string anterior = trocaHD ? NumeroHDAtual(*q, id) : std::string();
        if (id != 0) {
            q->SetSQL(
                "UPDATE SeccionamentoPdv SET NumeroHD = :NumeroHD, Pdv = :Pdv, "
                "DataHoraAtualizacao = CURRENT_TIMESTAMP WHERE Id = :Id");
            q->ParamByName("Id").SetAsInteger(id);
        } else {
            q->SetSQL(
                "INSERT INTO SeccionamentoPdv (Seccionamento_id, Terminal, NumeroHD, Pdv) "
                "VALUES (:Seccionamento_Id, :Terminal, :NumeroHD, :Pdv)");
            q->ParamByName("Seccionamento_Id").SetAsInteger(pSeccionamento_Id);
            q->ParamByName("Terminal").SetAsString(pTerminal);
        }
        q->ParamByName("NumeroHD").SetAsString(pNumeroHD);
        q->ParamByName("Pdv").SetAsInteger(pPdv);
        q->ExecSQL();
        if (trocaHD) RetirarAutorizacao(conexao, id, pSeccionamento_Id, pTerminal, anterior, pNumeroHD);
        t.Commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TSMPrincipal::RegistrarTerminal_v4(int32_t pSeccionamento_Id, const std::string& pTerminal,
                                        const std::string& pNumeroHD, const std::string& pVersao, int32_t pPdv) {
    // 1.
    if (pSeccionamento_Id == 0)
        throw platform::Exception("Registro de terminal: Seccionamento não informado " +
                                  std::to_string(pSeccionamento_Id));
    if (pTerminal.empty()) throw platform::Exception("Registro de terminal: Terminal não informado " + pTerminal);
    if (pNumeroHD.empty())
        throw platform::Exception("Registro de terminal: Número série HD não informado " + pNumeroHD);

    // 2.
    platform::Connection* conexao = Servidor().ConexaoMysqlGravacao();
    platform::Query q(conexao);
    bool trocaHD = false;
    int32_t id = BuscarTerminalHD(q, pSeccionamento_Id, pTerminal, pNumeroHD, trocaHD);
    if (id != 0) {
        std::string recusa;
        switch (PodeAlterarTerminal(id, trocaHD, recusa)) {
            case AlteracaoTerminal::NadaAGravar: return true;
            case AlteracaoTerminal::Recusada: throw platform::Exception(recusa);
            case AlteracaoTerminal::Permitida: break;
        }
        try {
            // The new serial and the withdrawn authorisation go together or not at all.
            platform::Transaction t(*conexao);
            const std::string anterior = trocaHD ? NumeroHDAtual(q, id) : std::string();
            q.SetSQL(
                "UPDATE SeccionamentoPdv SET NumeroHD = :NumeroHD, Versao = :Versao, Pdv = :Pdv, "
                "DataHoraAtualizacao = CURRENT_TIMESTAMP WHERE Id = :Id");
            q.ParamByName("NumeroHD").SetAsString(pNumeroHD);
            q.ParamByName("Versao").SetAsString(pVersao);
            q.ParamByName("Pdv").SetAsInteger(pPdv);
            q.ParamByName("Id").SetAsInteger(id);
            q.ExecSQL();
            if (trocaHD) RetirarAutorizacao(conexao, id, pSeccionamento_Id, pTerminal, anterior, pNumeroHD);
            t.Commit();
        } catch (const std::exception& e) {
            throw platform::Exception(std::string("Problemas ao atualizar Seccionamento PDV: ") + e.what());
        }
    } else {
        TerminalNovo(*conexao, pSeccionamento_Id);
        try {
            q.SetSQL(
                "INSERT INTO SeccionamentoPdv (Seccionamento_id, Terminal, NumeroHD, Pdv, Versao) "
                "VALUES (:Seccionamento_Id, :Terminal, :NumeroHD, :Pdv, :Versao)");
            q.ParamByName("Seccionamento_Id").SetAsInteger(pSeccionamento_Id);
            q.ParamByName("Terminal").SetAsString(pTerminal);
            q.ParamByName("NumeroHD").SetAsString(pNumeroHD);
            q.ParamByName("Pdv").SetAsInteger(pPdv);
            q.ParamByName("Versao").SetAsString(pVersao);
            q.ExecSQL();
        } catch (const std::exception& e) {
            throw platform::Exception(std::string("Erro ao gravar seccionamento PDV: ") + e.what());
        }
        id = Servidor().GetLastInsertId(conexao);
    }

    // 3.
    if (id == 0)
        throw platform::Exception("Terminal ID não cadastrado ou indisponível: " + pTerminal + " - " + pNumeroHD);

    // 4.
    if (ParametroGlobal().AsBoolean("HabilitaLogAtualizacaoTerminal")) {
        q.SetSQL(
            "SELECT Id FROM VersaoTerminalHistorico WHERE Sistema_Id = 2 AND SeccionamentoPdv_Id = :Id "
            "AND Versao = :Versao");
        q.ParamByName("Id").SetAsInteger(id);
        q.ParamByName("Versao").SetAsString(pVersao);
        q.Open();
        const bool existe = q.RecordCount() > 0;
        q.Close();
        if (!existe) {
            try {
                q.SetSQL(
                    "INSERT INTO VersaoTerminalHistorico (SeccionamentoPdv_Id, Sistema_Id, Versao) "
                    "VALUES (:Id, 2, :Versao)");
                q.ParamByName("Id").SetAsInteger(id);
                q.ParamByName("Versao").SetAsString(pVersao);
                q.ExecSQL();
            } catch (const std::exception& e) {
                throw platform::Exception(std::string("Problemas ao inserir Versao terminal histórico: ") + e.what());
            }
        }
    }
    return true;
}

void TSMPrincipal::ExigirVagaTerminalNovo(platform::Connection& c, int32_t pSeccionamento_Id) {
    platform::Query q(&c);
    q.SetSQL("SELECT 1 FROM Seccionamento WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(pSeccionamento_Id);
    q.Open();
    if (q.IsEmpty())
        throw platform::Exception("Registro de terminal: seccionamento " + std::to_string(pSeccionamento_Id) +
                                  " não cadastrado.");
    // Bounded where a caller that proved nothing can reach: a TCP session (before login,
    // or logging in under a name no row has). The web platform and in-process callers are
    // trusted.
    const platform::rpc::RequestContext* ctx = platform::rpc::RequestContext::Current();
    if (!ctx || ctx->transport != platform::rpc::TransportKind::Tcp) return;
    const int32_t porEndereco = LimiteIni("TerminaisNovosPorEnderecoHora", 10);
    const int32_t porHora = LimiteIni("TerminaisNovosPorHora", 100);
    const auto agora = std::chrono::steady_clock::now();
    const auto horaAtras = agora - std::chrono::hours(1);
    VagasTerminais& v = Vagas();
    std::lock_guard<std::mutex> guarda(v.Trava);
    auto podar = [&](std::deque<VagasTerminais::Instante>& d) {
        while (!d.empty() && d.front() <= horaAtras) d.pop_front();
    };
    podar(v.Todos);
    for (auto it = v.PorEndereco.begin(); it != v.PorEndereco.end();) {
        podar(it->second);
        it = it->second.empty() ? v.PorEndereco.erase(it) : std::next(it);
    }
    std::deque<VagasTerminais::Instante>& doEndereco = v.PorEndereco[ctx->remoteAddress];
    const std::string depois = "; tente mais tarde ou peça o cadastro do terminal à retaguarda.";
    if (int64_t(doEndereco.size()) >= porEndereco) {
        if (doEndereco.empty()) v.PorEndereco.erase(ctx->remoteAddress);
        throw platform::Exception("Registro de terminal: limite de " + std::to_string(porEndereco) +
                                  " terminais novos por hora deste endereço atingido" + depois);
    }
    if (int64_t(v.Todos.size()) >= porHora) {
        if (doEndereco.empty()) v.PorEndereco.erase(ctx->remoteAddress);
        throw platform::Exception("Registro de terminal: limite de " + std::to_string(porHora) +
                                  " terminais novos por hora deste servidor atingido" + depois);
    }
    doEndereco.push_back(agora);
    v.Todos.push_back(agora);
}

std::string TSMPrincipal::ConstanteChaveSistema() {
    return ConfigLocal().Ini().ReadString(kSecaoIni, kChaveIni, kConstanteChaveSistemaPadrao);
}

std::string TSMPrincipal::CalcularChaveSistema(const std::string& pTexto) {
    return Sha256Hex(pTexto + "|" + ConstanteChaveSistema());
}

std::string TSMPrincipal::TextoChaveSistema(int32_t pSeccionamentoPdv_Id, const std::string& pSituacao,
                                            int32_t pUsuario_Id, TDateTime pDataHoraRegistro) {
    int ano = 0, mes = 0, dia = 0, hora = 0, minuto = 0, segundo = 0, ms = 0;
    platform::DecodeDate(pDataHoraRegistro, ano, mes, dia);
    platform::DecodeTime(pDataHoraRegistro, hora, minuto, segundo, ms);
    char data[32];
    std::snprintf(data, sizeof data, "%04d-%02d-%02d %02d:%02d:%02d:%03d", ano, mes, dia, hora, minuto, segundo, ms);
    return std::to_string(pSeccionamentoPdv_Id) + "|" + pSituacao + "|" + std::to_string(pUsuario_Id) + "|" + data;
}

TSMPrincipal::TSituacaoSelada TSMPrincipal::SituacaoSelada(platform::Connection& c, int32_t pTerminal_Id) {
    platform::Query q(&c);
    q.SetSQL(
        "SELECT SeccionamentoPdv_Id, Usuario_Id, Situacao, ChaveSistema, DataHoraRegistro "
        "FROM SeccionamentoPdvSituacao WHERE SeccionamentoPdv_Id = :pTerminal_Id "
        "ORDER BY DataHoraRegistro DESC LIMIT 1");
    q.ParamByName("pTerminal_Id").SetAsInteger(pTerminal_Id);
    q.Open();
    TSituacaoSelada s;
    if (q.IsEmpty()) return s;
    s.Existe = true;
    s.Situacao = q.FieldByName("Situacao").AsString();
    const std::string texto =
        TextoChaveSistema(q.FieldByName("SeccionamentoPdv_Id").AsInteger(), s.Situacao,
                          q.FieldByName("Usuario_Id").AsInteger(), q.FieldByName("DataHoraRegistro").AsDateTime());
    s.SeloConfere = CalcularChaveSistema(texto) == q.FieldByName("ChaveSistema").AsString();
    return s;
}

bool TSMPrincipal::ValidarAutorizacaoTerminal(int32_t pTerminal_Id, const std::string& pSeccionamento_Codigo) {
    // 1. A missing parameter reaches the caller as it is.
    if (!ParametroGlobal().AsBoolean("HabilitaSeccionamentoRestrito", pSeccionamento_Codigo)) return true;
    try {
        // 2. Only agencies listed for the parameter are restricted.
        auto q = Servidor().CriarADQueryLeitura();
        q->SetSQL(
            "SELECT ParametroSeccionamento.Id FROM ParametroSeccionamento "
            "JOIN Parametro ON Parametro.Id = ParametroSeccionamento.Parametro_Id "
            "JOIN Seccionamento ON Seccionamento.Id = ParametroSeccionamento.Seccionamento_Id "
            "WHERE Parametro.Nome = :Parametro_Nome AND Seccionamento.Codigo = :Seccionamento_Codigo");
        q->ParamByName("Parametro_Nome").SetAsString("HabilitaSeccionamentoRestrito");
        q->ParamByName("Seccionamento_Codigo").SetAsString(pSeccionamento_Codigo);
        q->Open();
        if (q->RecordCount() == 0) return true;
        q->Close();

        // 3. The latest status row.
        const TSituacaoSelada s = SituacaoSelada(*q->GetConnection(), pTerminal_Id);
        if (!s.Existe) return false;

        // 4. The seal, compared exactly.
        if (!s.SeloConfere) throw platform::Exception(std::string(kErroAutorizacao) + "Chave inválida!");

        // 5.
        return s.Situacao == "Ativo";
    } catch (const std::exception& e) {
        const std::string msg = e.what();
        Servidor().LogServidor(kErroAutorizacao + msg);
        throw platform::Exception(msg);
    }
}
