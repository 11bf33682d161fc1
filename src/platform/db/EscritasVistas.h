// EscritasVistas: which published methods wrote to the database in a test run, so that a
// method whose publication says it only reads (WriteRule, platform/rpc/Module.h) and yet
// writes is found by the run that made it write.
//
// Off unless VELUMAR_COLUNAS_LIDAS names a folder (scripts/test does), as ColunasLidas.h.
// When on, the dispatcher marks each call with its method and what its publication
// states ('R' reads only, 'W' writes, '?' nothing); every statement a connection sends on
// that thread is looked at, and each writing one (INSERT, UPDATE, DELETE, REPLACE, CALL,
// CREATE, ALTER, DROP, TRUNCATE, RENAME, LOAD; the session's own temporary tables aside)
// is recorded once per method and statement kind.
//
// A writer's statement names the checks that guard its writes (rule::Owner, Permission,
// State); the dispatcher hands those kinds to the call's mark, and each check marks the
// call when it runs (Verificado), whether it lets the caller through or not: the owner
// helpers (host/uPrincipal.h, host/uDonoVenda.h and the modules' own owner checks), the
// permission helpers (host/uPermissaoUsuario.h) and every check that refuses a write
// because the row's state does not allow it. The owner helpers mark on web and in-process
// calls too, which they let through. A call that wrote without the mark of some stated
// kind is recorded with the kinds it missed, unless it ended in an error: its writer's
// transaction rolls back, and a check that an earlier refusal kept from running is no
// fault.
//
// Every stated kind must have run, not just one of them: a statement that names two
// checks promises both, and a call that skipped one on its writing path is the fault this
// looks for. Where a statement names alternatives ("the agency's own, or the back
// office"), the one helper that decides between them marks both kinds, for it is that
// helper that holds the rule; a writer needs no extra check to satisfy this record. The
// marks count over the whole call, so a check that runs after a write still counts: the
// order within one transaction is the writer's to keep. TrustedWeb and None are not
// marked (nothing runs for them).
//
// A kind that guards only some of a method's writes (a permission needed only when the
// caller asks for what it guards, an owner check of a confirmation a plain print does not
// make) is marked where the writer decides that the call does not make those writes:
// that decision is the check, and requiring the check itself there would force a
// meaningless one. A check made by the database (a guarded UPDATE ... WHERE state, a
// unique key that refuses a second filing) is marked where its statement is sent.
//
// At exit the process writes <folder>/escritas-<pid>.tsv, one line per (method, what it
// wrote), and one more per (method, what it wrote, kinds missed) when a call missed some:
//   Class.Method <TAB> R|W|? <TAB> INSERT VRK.Venda
//   Class.Method <TAB> W <TAB> INSERT VRK.Venda <TAB> owner,state <TAB> the statement's text
// scripts/escritas reads those files and fails on a line marked R and on a line that
// names kinds missed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::escritas {

bool Ativo();

// The check kinds a call's mark knows, the values of rule::Kind (platform/rpc/Module.h,
// above this library).
inline constexpr unsigned kVerificacaoDono = 1;
inline constexpr unsigned kVerificacaoPermissao = 2;
inline constexpr unsigned kVerificacaoEstado = 4;

// Marks the thread's current call for its lifetime (the dispatcher's), with the check
// kinds its statement names (rule::Kind flags; kinds other than the three above are
// ignored) and the statement's text (a literal, as WriteRule's). A call made inside
// another keeps its own mark and gives the outer one back.
class ChamadaVista {
public:
    ChamadaVista(std::string_view classe, std::string_view metodo, char declarada, unsigned exigidas = 0,
                 std::string_view regra = {});
    ~ChamadaVista();
    ChamadaVista(const ChamadaVista&) = delete;
    ChamadaVista& operator=(const ChamadaVista&) = delete;

private:
    bool ativa_ = false;
    int excecoes_ = 0;  // errors in flight when the call began
    struct Anterior;
    Anterior* anterior_ = nullptr;
};

// The checks of `kinds` (rule::Kind flags) ran in the thread's current call. Nothing
// outside a marked call or when recording is off.
void Verificado(unsigned kinds);

// A statement text about to be sent on this thread (only looked at while a call is marked;
// the reference cache, ReferenceCache.h, sees every one for the tables it writes).
void Enviado(std::string_view sql);

// "INSERT VRK.Venda" for a statement that writes, nullopt for one that does not (a read, a
// transaction statement, a variable, a temporary table of the session).
std::optional<std::string> Escrita(std::string_view sql);

// What the process recorded so far, as the lines it writes at exit.
std::vector<std::string> Registradas();
// Forgets what was recorded of the methods of class `classe` (a test's own faults, made
// on purpose, that the run's check must not see).
void Descartar(std::string_view classe);

}  // namespace platform::escritas
