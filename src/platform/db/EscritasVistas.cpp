/*
 * Records, while Pasta() gives a folder, which methods wrote to the database and which of their
 * stated checks did not run. A ChamadaVista sets the mark in the thread's own ChamadaEmCurso;
 * while it lives, Enviado classifies statements through Escrita and Verificado adds the kinds of
 * the checks that ran. When the mark ends, its destructor compares the stated kinds with those and
 * restores the outer call. Lines from different threads meet in one locked Registro, whose
 * destructor appends them to the process's file.
 */
#include "platform/db/EscritasVistas.h"
#include "platform/db/ReferenceCache.h"

#include "platform/db/ColunasLidas.h"

#include <cctype>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <mutex>
#include <set>
#include <utility>
#include <unistd.h>

namespace platform::escritas {

// What the thread's current call did so far; named outside the file's anonymous namespace
// for ChamadaVista keeps the outer call's.
struct ChamadaEmCurso {
    std::string nome;         // "Class.Method\tR" while a call runs
    unsigned exigidas = 0;    // the check kinds its statement names
    unsigned feitas = 0;      // the kinds whose checks ran
    // Only a view is held, so the text must outlive the mark: the destructor reads it when the
    // call ends.
    std::string_view regra;   // the statement's text (a literal)
    std::set<std::string> escritas;  // what it wrote
};

namespace {

using Chamada = ChamadaEmCurso;

using colunas::Pasta;

// Kinds outside this mask are dropped from the stated ones; no Verificado would come for them and
// the call would count as missing a check.
constexpr unsigned kVerificaveis = kVerificacaoDono | kVerificacaoPermissao | kVerificacaoEstado;

// "owner,state": the words of the catalogue for the kinds.
std::string NomesDasVerificacoes(unsigned kinds) {
    std::string out;
    for (auto [k, nome] : {std::pair{kVerificacaoDono, "owner"}, std::pair{kVerificacaoPermissao, "permission"},
                           std::pair{kVerificacaoEstado, "state"}})
        if (kinds & k) out.append(out.empty() ? "" : ",").append(nome);
    return out;
}

// An empty nome means no call is marked on this thread; Verificado and Enviado rely on that.
Chamada& EstaThread() {
    thread_local Chamada c;
    return c;
}

// One mutex guards both sets, since calls on several threads record at once. The sets drop
// duplicates, so a method that sends the same kind of statement in a loop leaves one line.
class Registro {
public:
    void Anotar(std::string linha) {
        std::lock_guard lock(mutex_);
        linhas_.insert(std::move(linha));
    }
    void Temporaria(std::string nome) {
        std::lock_guard lock(mutex_);
        temporarias_.insert(std::move(nome));
    }
    bool EhTemporaria(const std::string& nome) {
        std::lock_guard lock(mutex_);
        return temporarias_.count(nome) > 0;
    }
    void Descartar(const std::string& prefixo) {
        std::lock_guard lock(mutex_);
        std::erase_if(linhas_, [&](const std::string& l) { return l.starts_with(prefixo); });
    }
    std::vector<std::string> Linhas() {
        std::lock_guard lock(mutex_);
        return {linhas_.begin(), linhas_.end()};
    }
    ~Registro() {
        if (linhas_.empty() || !Pasta()) return;
        // The pid keeps processes that share the folder apart, and append mode keeps lines a file
        // of that name already holds.
        std::ofstream out(std::string(Pasta()) + "/escritas-" + std::to_string(::getpid()) + ".tsv", std::ios::app);
        for (const std::string& l : linhas_) out << l << '\n';
    }

private:
    std::mutex mutex_;
    std::set<std::string> linhas_;
    std::set<std::string> temporarias_;  // upper case, as written after CREATE TEMPORARY TABLE
};

Registro& ORegistro() {
    static Registro r;
    return r;
}

// Reads words of a statement, comments and brackets skipped.
class Palavras {
public:
    explicit Palavras(std::string_view sql) : s_(sql) {}
    // Returns the next word in upper case, with a qualified name as one word: VRK.Venda,
    // `VRK`.`Venda` and VRK.`Venda` all give VRK.VENDA. An empty result means either the end of
    // the text or a sign such as "=" that was stepped over.
    std::string Proxima() {
        Pular();
        std::string w;
        if (i_ < s_.size() && s_[i_] == '`') {
            for (++i_; i_ < s_.size() && s_[i_] != '`'; ++i_) w += static_cast<char>(std::toupper(s_[i_]));
            ++i_;
            // A quoted name may go on with .`name`.
            if (i_ < s_.size() && s_[i_] == '.') {
                ++i_;
                return w + "." + Proxima();
            }
            return w;
        }
        while (i_ < s_.size()) {
            const char ch = s_[i_];
            if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '.' || ch == '$') {
                w += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                ++i_;
            } else if (ch == '`' && !w.empty() && w.back() == '.') {
                w += Proxima();
            } else {
                break;
            }
        }
        if (w.empty() && i_ < s_.size()) ++i_;  // a sign of its own: skip it
        return w;
    }

private:
    // Opening brackets count as space, so a statement that starts with a bracket still shows its
    // verb. A comment without an end takes the rest of the text.
    void Pular() {
        for (;;) {
            while (i_ < s_.size() && (std::isspace(static_cast<unsigned char>(s_[i_])) || s_[i_] == '(')) ++i_;
            if (s_.substr(i_, 2) == "/*") {
                const size_t fim = s_.find("*/", i_ + 2);
                i_ = fim == std::string_view::npos ? s_.size() : fim + 2;
            } else if (s_.substr(i_, 2) == "--" || s_.substr(i_, 1) == "#") {
                const size_t fim = s_.find('\n', i_);
                i_ = fim == std::string_view::npos ? s_.size() : fim + 1;
            } else {
                return;
            }
        }
    }
    std::string_view s_;
    size_t i_ = 0;
};

}  // namespace

bool Ativo() { return Pasta() != nullptr; }

struct ChamadaVista::Anterior {
    ChamadaEmCurso chamada;
};

ChamadaVista::ChamadaVista(std::string_view classe, std::string_view metodo, char declarada, unsigned exigidas,
                           std::string_view regra) {
    if (!Ativo()) return;
    ORegistro();  // made before any thread's use, so it is written after them
    Chamada& c = EstaThread();
    // A nested call on the same thread moves the outer state aside here. Marks must therefore end
    // in reverse order of their making, as scoped objects do.
    if (!c.nome.empty()) anterior_ = new Anterior{std::move(c)};
    c = Chamada{};
    c.nome.assign(classe).append(".").append(metodo).append("\t").push_back(declarada);
    c.exigidas = exigidas & kVerificaveis;
    c.regra = regra;
    // The count is kept, not just whether an error is in flight: a call made during another
    // error's unwinding starts at 1 and is judged failed only if it ends above 1.
    excecoes_ = std::uncaught_exceptions();
    ativa_ = true;
}

ChamadaVista::~ChamadaVista() {
    if (!ativa_) return;
    Chamada& c = EstaThread();
    // A call ended by an error is left out: its writer's transaction rolls back, and a
    // check an earlier refusal kept from running is no fault.
    const bool falhou = std::uncaught_exceptions() > excecoes_;
    // With owner and state stated (1 | 4 = 5) and only owner run (1), 5 & ~1 leaves 4, so "state"
    // is reported. A call that wrote nothing is not reported, for there was nothing to guard.
    if (const unsigned faltam = c.exigidas & ~c.feitas; faltam != 0 && !c.escritas.empty() && !falhou) {
        std::string regra;  // one line of the file: no tab or line break of the text
        for (char ch : c.regra) regra.push_back(ch == '\t' || ch == '\n' || ch == '\r' ? ' ' : ch);
        const std::string fim = "\t" + NomesDasVerificacoes(faltam) + "\t" + NomesDasVerificacoes(c.exigidas) + ": " + regra;
        for (const std::string& e : c.escritas) ORegistro().Anotar(c.nome + "\t" + e + fim);
    }
    c = Chamada{};
    if (anterior_) {
        c = std::move(anterior_->chamada);
        delete anterior_;
    }
}

// Kinds add up over the call. Marking one the method never stated does no harm, because the
// destructor looks only at the stated ones.
void Verificado(unsigned kinds) {
    if (!Ativo()) return;
    Chamada& c = EstaThread();
    if (!c.nome.empty()) c.feitas |= kinds;
}

// Works from the leading words alone: the verb, then the first name after its modifiers. "INSERT
// IGNORE INTO VRK.Venda (Id) ..." gives "INSERT VRK.VENDA", and a statement opening with another
// verb, such as SELECT or SET, gives nullopt.
std::optional<std::string> Escrita(std::string_view sql) {
    Palavras p(sql);
    const std::string verbo = p.Proxima();
    std::string alvo;
    if (verbo == "INSERT" || verbo == "REPLACE") {
        alvo = p.Proxima();
        while (alvo == "LOW_PRIORITY" || alvo == "DELAYED" || alvo == "HIGH_PRIORITY" || alvo == "IGNORE" ||
               alvo == "INTO")
            alvo = p.Proxima();
    } else if (verbo == "UPDATE") {
        alvo = p.Proxima();
        while (alvo == "LOW_PRIORITY" || alvo == "IGNORE") alvo = p.Proxima();
    } else if (verbo == "DELETE") {
        alvo = p.Proxima();
        while (alvo == "LOW_PRIORITY" || alvo == "QUICK" || alvo == "IGNORE" || alvo == "FROM") alvo = p.Proxima();
    } else if (verbo == "CALL" || verbo == "TRUNCATE" || verbo == "RENAME" || verbo == "LOAD" ||
               verbo == "ALTER") {
        alvo = p.Proxima();
        if (alvo == "TABLE") alvo = p.Proxima();
    } else if (verbo == "CREATE" || verbo == "DROP") {
        std::string w = p.Proxima();
        if (w == "OR") {  // CREATE OR REPLACE
            p.Proxima();
            w = p.Proxima();
        }
        if (w == "TEMPORARY") {
            if (verbo == "CREATE") {
                p.Proxima();  // TABLE
                std::string nome = p.Proxima();
                if (nome == "IF") {
                    p.Proxima();
                    p.Proxima();
                    nome = p.Proxima();
                }
                // The name is remembered so that later writes to this table are recognised below
                // and left out of the record.
                ORegistro().Temporaria(nome);
            }
            return std::nullopt;
        }
        alvo = w + " " + p.Proxima();
        return verbo + " " + alvo;
    } else {
        return std::nullopt;
    }
    // CALL is exempt because its target is a procedure, which may share a temporary table's name
    // and still write elsewhere.
    if (verbo != "CALL" && ORegistro().EhTemporaria(alvo)) return std::nullopt;
    return verbo + " " + alvo;
}

void Enviado(std::string_view sql) {
    // Comes before the tests below, so the reference cache is told of the statement even when
    // recording is off or no call is marked.
    referencia::detail::Sent(sql);
    if (!Ativo()) return;
    Chamada& c = EstaThread();
    if (c.nome.empty()) return;
    if (std::optional<std::string> e = Escrita(sql)) {
        ORegistro().Anotar(c.nome + "\t" + *e);
        // Kept on the mark as well, because the destructor repeats each write with the kinds
        // missed. The move has to follow the line above, which still reads the text.
        c.escritas.insert(std::move(*e));
    }
}

std::vector<std::string> Registradas() { return ORegistro().Linhas(); }

// The dot ends the class name, so discarding "Venda" leaves the lines of a class "VendaItem"
// alone.
void Descartar(std::string_view classe) { ORegistro().Descartar(std::string(classe) + "."); }

}  // namespace platform::escritas
