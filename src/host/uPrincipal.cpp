// uPrincipal: the principal checks every module uses (see uPrincipal.h).
#include "host/uPrincipal.h"
#include "host/uDonoVenda.h"

#include <map>
#include <memory>
#include <mutex>

#include "base/uTipo_Sessao.h"
#include "host/uSMContainer.h"
#include "host/uPermissaoUsuario.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/rpc/Module.h"

using platform::rpc::Principal;
using platform::rpc::Session;
using platform::rpc::TransportKind;

namespace {

using platform::escritas::Verificado;
namespace rule = platform::rpc::rule;

// Compares what a call claims (user, login, agency, terminal, employee or a stored row) with the
// principal bound to the calling session, and raises on a mismatch. The checks share one path:
// mark the rule as run, get the principal that must match, and let the call through when none is
// required. Checks on stored rows query the owning agencies first and compare afterwards. A
// separate map, shared by all threads under its own mutex, holds the expired-password grants;
// clearing the principal also removes the session's grant.
const char* const kMsgOutroUsuario = "Operação recusada: a sessão pertence a outro usuário.";
const char* const kMsgOutroSeccionamento =
    "Operação recusada: a sessão pertence a outro seccionamento.";
const char* const kMsgOutroTerminal = "Operação recusada: a sessão pertence a outro terminal.";

// The principal a bound call must match; nullopt when the call is not bound.
std::optional<Principal> PrincipalExigido() {
    // An unbound call leaves here before the principal is looked at, and a bound one without a
    // principal raises below. An empty result therefore has one meaning, not bound, and the checks
    // can treat it as a pass.
    if (!SessaoVinculadaAoPrincipal()) return std::nullopt;
    std::optional<Principal> p = Session::Current()->GetPrincipal();
    if (!p) throw platform::Exception(kMsgSessaoNaoAutenticada);
    return p;
}

// The expired-password grants by session. The weak reference tells a live session from a
// new one that happens to reuse a freed address.
struct Concessao {
    std::weak_ptr<Session> Sessao;
    TrocaSenhaPendente Troca;
};
std::mutex gMutexConcessoes;
// The raw pointer serves as a key and is not dereferenced through the map, so an entry may outlive
// its session until it is pruned or found stale.
std::map<const Session*, Concessao> gConcessoes;  // guarded by gMutexConcessoes

// Takes gMutexConcessoes itself, so it must not be called with that mutex held. Erasing a session
// that has no grant does nothing.
void RemoverConcessao(const Session* s) {
    std::lock_guard<std::mutex> trava(gMutexConcessoes);
    gConcessoes.erase(s);
}

}  // namespace

bool SessaoVinculadaAoPrincipal() {
    const Session* s = Session::Current();
    return s != nullptr && s->Transport() == TransportKind::Tcp;
}

// Unlike PrincipalExigido it does not raise when a TCP session has no principal; the caller has to
// handle the empty answer.
std::optional<Principal> PrincipalAtual() {
    const Session* s = Session::Current();
    if (s == nullptr) return std::nullopt;
    return s->GetPrincipal();
}

// Verificado comes first here and in the other checks, so the call counts as checked even when it
// is not bound or ends in a refusal.
void VerificarPrincipalUsuario(int32_t Usuario_Id) {
    Verificado(rule::Owner);
    std::optional<Principal> p = PrincipalExigido();
    if (p && p->Usuario_Id != Usuario_Id) throw platform::Exception(kMsgOutroUsuario);
}

void VerificarPrincipalLogin(const std::string& Usuario_Login) {
    Verificado(rule::Owner);
    std::optional<Principal> p = PrincipalExigido();
    if (p && !platform::SameText(platform::Trim(p->Usuario_Login), platform::Trim(Usuario_Login)))
        throw platform::Exception(kMsgOutroUsuario);
}

void VerificarPrincipalSeccionamento(int32_t Seccionamento_Id) {
    Verificado(rule::Owner);
    std::optional<Principal> p = PrincipalExigido();
    if (p && p->Seccionamento_Id != Seccionamento_Id)
        throw platform::Exception(kMsgOutroSeccionamento);
}

// Only the surrounding blanks are forgiven: letter case counts here, unlike in the login check.
void VerificarPrincipalSeccionamentoCodigo(const std::string& Seccionamento_Codigo) {
    Verificado(rule::Owner);
    std::optional<Principal> p = PrincipalExigido();
    if (p && platform::Trim(p->Seccionamento_Codigo) != platform::Trim(Seccionamento_Codigo))
        throw platform::Exception(kMsgOutroSeccionamento);
}

void VerificarPrincipalTerminal(int32_t Terminal_Id) {
    Verificado(rule::Owner);
    std::optional<Principal> p = PrincipalExigido();
    if (p && p->Terminal_Id != Terminal_Id) throw platform::Exception(kMsgOutroTerminal);
}

void VerificarPrincipalSessao(const TSessao& Sessao) {
    Verificado(rule::Owner);
    std::optional<Principal> p = PrincipalExigido();
    if (!p) return;
    // User, agency and terminal are compared in this order, so the refusal text names the first
    // one that differs.
    if (p->Usuario_Id != Sessao.Usuario_Id) throw platform::Exception(kMsgOutroUsuario);
    if (p->Seccionamento_Id != Sessao.Seccionamento_Id)
        throw platform::Exception(kMsgOutroSeccionamento);
    // Older clients leave the terminal out of the object; a named one must be the session's.
    if (Sessao.Terminal_Id != 0 && p->Terminal_Id != Sessao.Terminal_Id)
        throw platform::Exception(kMsgOutroTerminal);
}

// A 0 in the list is skipped, so it cannot match even a principal whose own agency is 0. For a
// principal of agency 12, {0, 12} passes while {0, 0} and {0, 15} are refused.
void ExigirAgenciaDoPrincipal(std::initializer_list<int32_t> Agencias, const char* Recusa) {
    Verificado(rule::Owner);
    std::optional<Principal> p = PrincipalExigido();
    if (!p) return;
    for (int32_t a : Agencias)
        if (a != 0 && a == p->Seccionamento_Id) return;
    throw platform::Exception(Recusa);
}

namespace {
// Marks the rule itself because the early returns below never reach ExigirAgenciaDoPrincipal,
// which would otherwise do it. An unbound call leaves before the query and costs no database read.
void PrincipalVendaDoPrincipal(platform::Connection& c, int32_t Venda_Id, bool exigirVenda) {
    Verificado(rule::Owner);
    if (!SessaoVinculadaAoPrincipal()) return;
    platform::Query q(&c);
    // IFNULL turns an agency that was not recorded into 0, the value ExigirAgenciaDoPrincipal
    // skips.
    q.SetSQL("SELECT IFNULL(Seccionamento_Id, 0), IFNULL(Seccionamento_Id_Solicitante, 0) FROM VRK.Venda "
             "WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(Venda_Id);
    q.Open();
    if (q.IsEmpty()) {
        if (exigirVenda) throw platform::Exception(kMsgVendaInexistente);
        return;
    }
    ExigirAgenciaDoPrincipal({q.Fields(0).AsInteger(), q.Fields(1).AsInteger()}, kMsgVendaOutroSeccionamento);
}
}  // namespace

// A sale id that is not in the table passes, leaving the caller to deal with the absence; an
// existing sale must belong to the principal's agency.
void VerificarVendaDoPrincipal(platform::Connection& c, int32_t Venda_Id) {
    PrincipalVendaDoPrincipal(c, Venda_Id, false);
}

// Also refuses a bound call when the sale does not exist, so a write cannot attach rows to an id
// nobody owns.
void VerificarVendaGravavelDoPrincipal(platform::Connection& c, int32_t Venda_Id) {
    PrincipalVendaDoPrincipal(c, Venda_Id, true);
}

void VerificarPassagemDoPrincipal(platform::Connection& c, int32_t Passagem_Id) {
    Verificado(rule::Owner);
    std::optional<Principal> p = PrincipalExigido();
    if (!p) return;
    // The ticket's issuing agency, and the agencies of a sale it was recorded in (the
    // sale's own and the one that asked for it): either makes it the principal's. A sale
    // may hold it through any of its item tables: a BP-e or fiscal-printer ticket issued
    // elsewhere (the web's agency) sits in the operator's sale only through theirs.
    platform::Query q(&c);
    // The LEFT JOINs keep the ticket's row even when no sale holds it, so an empty result means
    // that the ticket itself does not exist. A ticket held by several sales gives one row for
    // each, and UNION drops the repeats of a sale found through more than one item table.
    q.SetSQL("SELECT TRIM(p.CodAgExt), v.Seccionamento_Id, v.Seccionamento_Id_Solicitante "
             "FROM DaROD.MSGPA50 p "
             "LEFT JOIN (SELECT Venda_Id, MSGPA50_Id FROM VRK.VendaItem WHERE MSGPA50_Id = :Id "
             "  UNION SELECT Venda_Id, MSGPA50_Id FROM VRK.VendaItemBPe WHERE MSGPA50_Id = :Id "
             "  UNION SELECT Venda_Id, MSGPA50_Id FROM VRK.VendaItemECF WHERE MSGPA50_Id = :Id) i "
             "  ON i.MSGPA50_Id = p.Id "
             "LEFT JOIN VRK.Venda v ON v.Id = i.Venda_Id WHERE p.Id = :Id");
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.Open();
    if (q.IsEmpty()) return;
    const std::string meu = platform::Trim(p->Seccionamento_Codigo);
    for (; !q.Eof(); q.Next()) {
        // An empty agency code on the principal's side is not compared, or it would match a ticket
        // whose code is blank.
        if (!q.Fields(0).IsNull() && !meu.empty() && q.Fields(0).AsString() == meu) return;
        // Columns 1 and 2 are the sale's own and requesting agencies, both null when no sale holds
        // the ticket. One match in one row is enough: a ticket issued by another agency but sold
        // by the principal's passes here.
        for (int i = 1; i < 3; ++i)
            if (!q.Fields(i).IsNull() && q.Fields(i).AsInteger() == p->Seccionamento_Id) return;
    }
    throw platform::Exception(kMsgVendaOutroSeccionamento);
}

void VerificarAlpPassagemDoPrincipal(platform::Connection& c, int32_t AlpPassagem_Id) {
    Verificado(rule::Owner);
    std::optional<Principal> p = PrincipalExigido();
    if (!p) return;
    platform::Query q(&c);
    // The LEFT JOIN separates two cases: no row means the id does not exist and the check ends,
    // while a row with a null agency means no issuer is known and is refused.
    q.SetSQL("SELECT ALP.Seccionamento_Id_AgenciaEmitente FROM VRK.ALPPassagem "
             "LEFT JOIN VRK.ALP ON ALP.Id = ALPPassagem.ALP_Id WHERE ALPPassagem.Id = :Id");
    q.ParamByName("Id").SetAsInteger(AlpPassagem_Id);
    q.Open();
    if (q.IsEmpty()) return;
    if (q.Fields(0).IsNull() || q.Fields(0).AsInteger() != p->Seccionamento_Id)
        throw platform::Exception(kMsgVendaOutroSeccionamento);
}

void VerificarPrincipalFuncionario(int32_t Pessoa_Id, const char* Recusa) {
    Verificado(rule::Owner);
    std::optional<Principal> p = PrincipalExigido();
    if (!p) return;
    const char* recusa = Recusa ? Recusa : kMsgOutroUsuario;
    // Without the server object there is no connection to look the employee up, so a bound call is
    // refused rather than let through.
    if (VelumarServidor == nullptr) throw platform::Exception(recusa);
    platform::Query q(VelumarServidor->ConexaoMysqlLeitura());
    q.SetSQL("SELECT Pessoa_Id_Funcionario FROM Usuarios WHERE IdUser = :IdUser");
    q.ParamByName("IdUser").SetAsInteger(p->Usuario_Id);
    q.Open();
    if (q.IsEmpty() || q.Fields(0).IsNull() || q.Fields(0).AsInteger() != Pessoa_Id)
        throw platform::Exception(recusa);
}

void VerificarPrincipalCodigoSAT(const std::string& CodigoSAT) {
    Verificado(rule::Owner);
    std::optional<Principal> p = PrincipalExigido();
    if (!p) return;
    if (VelumarServidor == nullptr) throw platform::Exception(kMsgOutroUsuario);
    platform::Query q(VelumarServidor->ConexaoMysqlLeitura());
    // The inner join gives no row for a user without a linked employee, so the loop below finds
    // nothing and the call ends in the refusal.
    q.SetSQL("SELECT PessoaFuncionario.CodigoSAT FROM Usuarios JOIN PessoaFuncionario "
             "ON PessoaFuncionario.Pessoa_Id = Usuarios.Pessoa_Id_Funcionario WHERE Usuarios.IdUser = :IdUser");
    // Which employee a user is changes through user administration (which drops it at once).
    q.SetReferencia({"Usuarios", "PessoaFuncionario"});
    q.ParamByName("IdUser").SetAsInteger(p->Usuario_Id);
    q.Open();
    for (; !q.Eof(); q.Next())
        if (!q.Fields(0).IsNull() && platform::Trim(q.Fields(0).AsString()) == platform::Trim(CodigoSAT)) return;
    throw platform::Exception(kMsgOutroUsuario);
}

// The permission is looked up for the principal's own user id, not for an id the call supplies.
void ExigirAdministradorDeUsuarios() {
    Verificado(rule::Permission);
    std::optional<Principal> p = PrincipalExigido();
    if (p && !UsuarioPossuiPermissao(p->Usuario_Id, kObjAdministrarUsuarios))
        throw platform::Exception(kMsgSomenteAdministrador);
}

// Does nothing outside a session. It leaves a pending expired-password grant in place;
// LimparPrincipalAtual is what removes one, so a login has to call that first.
void DefinirPrincipalAtual(const Principal& p) {
    if (Session* s = Session::Current()) s->SetPrincipal(p);
}

void LimparPrincipalAtual() {
    if (Session* s = Session::Current()) {
        s->ClearPrincipal();
        RemoverConcessao(s);
    }
}

// Stores nothing for callers that are not on TCP. A second grant to the same session replaces the
// first, so a session has one user at most whose password it may change.
void ConcederTrocaSenhaVencida(int32_t Usuario_Id, const std::string& Usuario_Login) {
    Session* s = Session::Current();
    if (s == nullptr || !SessaoVinculadaAoPrincipal()) return;
    std::lock_guard<std::mutex> trava(gMutexConcessoes);
    // Grants of sessions gone are dropped here, so the map holds live sessions only.
    for (auto it = gConcessoes.begin(); it != gConcessoes.end();)
        it = it->second.Sessao.expired() ? gConcessoes.erase(it) : std::next(it);
    // The weak reference does not keep the session alive. It needs the session to be owned by a
    // shared_ptr; otherwise it would be empty and the grant would count as expired.
    gConcessoes[s] = Concessao{s->weak_from_this(), TrocaSenhaPendente{Usuario_Id, Usuario_Login}};
}

// Returns a copy and leaves the grant in place, so asking does not use it up;
// EncerrarTrocaSenhaVencida has to follow once the password is changed.
std::optional<TrocaSenhaPendente> TrocaSenhaVencidaDaSessao() {
    Session* s = Session::Current();
    if (s == nullptr) return std::nullopt;
    std::lock_guard<std::mutex> trava(gMutexConcessoes);
    auto it = gConcessoes.find(s);
    if (it == gConcessoes.end()) return std::nullopt;
    // An entry found under this address may belong to a session already destroyed. Its weak
    // reference then locks to null, which differs from the current session, so the stale grant is
    // dropped instead of passing to the newcomer.
    if (it->second.Sessao.lock().get() != s) {
        gConcessoes.erase(it);
        return std::nullopt;
    }
    return it->second.Troca;
}

// Ends the grant alone and leaves the session's principal untouched, unlike LimparPrincipalAtual.
void EncerrarTrocaSenhaVencida() {
    if (Session* s = Session::Current()) RemoverConcessao(s);
}
