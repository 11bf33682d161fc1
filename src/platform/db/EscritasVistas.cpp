#include "platform/db/EscritasVistas.h"

#include "platform/db/ColunasLidas.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <unistd.h>

namespace platform::escritas {
namespace {

using colunas::Pasta;

struct Chamada {
    std::string nome;  // "Class.Method\tR" while a call runs
};

Chamada& EstaThread() {
    thread_local Chamada c;
    return c;
}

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
    std::vector<std::string> Linhas() {
        std::lock_guard lock(mutex_);
        return {linhas_.begin(), linhas_.end()};
    }
    ~Registro() {
        if (linhas_.empty() || !Pasta()) return;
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

ChamadaVista::ChamadaVista(std::string_view classe, std::string_view metodo, char declarada) {
    if (!Ativo()) return;
    ORegistro();  // made before any thread's use, so it is written after them
    EstaThread().nome.assign(classe).append(".").append(metodo).append("\t").push_back(declarada);
    ativa_ = true;
}

ChamadaVista::~ChamadaVista() {
    if (ativa_) EstaThread().nome.clear();
}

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
                ORegistro().Temporaria(nome);
            }
            return std::nullopt;
        }
        alvo = w + " " + p.Proxima();
        return verbo + " " + alvo;
    } else {
        return std::nullopt;
    }
    if (verbo != "CALL" && ORegistro().EhTemporaria(alvo)) return std::nullopt;
    return verbo + " " + alvo;
}

void Enviado(std::string_view sql) {
    if (!Ativo()) return;
    const Chamada& c = EstaThread();
    if (c.nome.empty()) return;
    if (std::optional<std::string> e = Escrita(sql)) ORegistro().Anotar(c.nome + "\t" + *e);
}

std::vector<std::string> Registradas() { return ORegistro().Linhas(); }

}  // namespace platform::escritas
