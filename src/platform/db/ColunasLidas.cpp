/*
 * Ties data packets to the call parameter they came from, so that a column look-up on an object
 * can be credited to that parameter. Marks sit in a per-thread table keyed by object address,
 * filled while a ChamadaRegistrada lives and emptied when it ends. ColunaProcurada finds the
 * object's origin there and notes the column in one mutex-guarded register shared by the process,
 * whose destructor writes the file.
 */
#include "platform/db/ColunasLidas.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <unistd.h>
#include <unordered_map>

namespace platform::colunas {
namespace {

struct Thread {
    std::string chamada;    // "Class.Method" while a call runs
    std::string parametro;
    // The addresses are only compared, never dereferenced.
    std::unordered_map<const void*, std::string> origens;  // object -> "Class.Method\tparam"
    std::unordered_map<size_t, std::string> textos;         // hash of a text sent -> its parameter
};

// False once the thread's table is gone (objects freed at exit may outlive it).
thread_local bool tabelaViva = true;

// The flag lives outside the table because a plain bool can still be read after the table's
// destructor has run.
struct TabelaDaThread : Thread {
    ~TabelaDaThread() { tabelaViva = false; }
};

Thread& EstaThread() {
    thread_local TabelaDaThread t;
    return t;
}

// Everything the process saw: (origin, column) -> looked up by a refusing read.
class Registro {
public:
    void Anotar(const std::string& origem, std::string_view coluna, bool obrigatoria) {
        std::lock_guard lock(mutex_);
        // A new pair starts as false and the OR makes true stick: look-ups with 0, 1, 0 leave 1.
        bool& o = vistas_[{origem, std::string(coluna)}];
        o = o || obrigatoria;
    }
    std::vector<std::string> Linhas() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> r;
        for (const auto& [chave, obrigatoria] : vistas_)
            r.push_back(chave.first + '\t' + chave.second + '\t' + (obrigatoria ? '1' : '0'));
        return r;
    }
    // Takes no lock itself, since Linhas locks the same non-recursive mutex.
    ~Registro() {
        if (vistas_.empty() || !Pasta()) return;
        std::ofstream out(std::string(Pasta()) + "/colunas-" + std::to_string(::getpid()) + ".tsv",
                          std::ios::app);
        for (const std::string& l : Linhas()) out << l << '\n';
    }

private:
    std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, bool> vistas_;
};

Registro& ORegistro() {
    static Registro r;
    return r;
}

}  // namespace

std::vector<std::string> Registradas() { return ORegistro().Linhas(); }

const char* Pasta() {
    // Read once per process, so later changes to the environment don't switch recording; an empty
    // value counts as off.
    static const char* pasta = [] {
        const char* p = std::getenv("VELUMAR_COLUNAS_LIDAS");
        return p && *p ? p : nullptr;
    }();
    return pasta;
}

bool Ativo() { return Pasta() != nullptr; }

// Marks don't nest: a second recorded call on the same thread replaces the first one's, and its
// end clears the table.
ChamadaRegistrada::ChamadaRegistrada(std::string_view classe, std::string_view metodo) {
    if (!Ativo()) return;
    // The provider calls move whole deltas field by field: they are no method's columns.
    if (metodo.starts_with("AS_")) return;
    ORegistro();  // made before any thread's table, so it is written after them
    Thread& t = EstaThread();
    t.chamada.assign(classe).append(".").append(metodo);
    t.parametro.clear();
    t.origens.clear();
    t.textos.clear();
    ativa_ = true;
}

ChamadaRegistrada::~ChamadaRegistrada() {
    if (!ativa_) return;
    Thread& t = EstaThread();
    t.chamada.clear();
    t.parametro.clear();
    t.origens.clear();
    t.textos.clear();
}

void ParametroAtual(std::string_view nome, std::string_view texto) {
    if (!Ativo()) return;
    Thread& t = EstaThread();
    if (t.chamada.empty()) return;
    t.parametro.assign(nome);
    // When two parameters carry the same text, the later one takes the entry.
    if (!texto.empty())
        t.textos[std::hash<std::string_view>{}(texto)] = t.chamada + '\t' + t.parametro;
}

void PacoteRecebido(const void* pacote) {
    if (!Ativo() || !pacote) return;
    Thread& t = EstaThread();
    if (t.chamada.empty() || t.parametro.empty()) return;
    const std::string origem = t.chamada + '\t' + t.parametro;
    ORegistro().Anotar(origem, kRecebido, false);
    t.origens[pacote] = origem;
}

// Matches by hash, so the text must be byte for byte what ParametroAtual was given.
void TextoAnalisado(std::string_view texto, const void* pacote) {
    if (!Ativo() || !pacote) return;
    Thread& t = EstaThread();
    if (t.textos.empty()) return;
    auto it = t.textos.find(std::hash<std::string_view>{}(texto));
    if (it == t.textos.end()) return;
    ORegistro().Anotar(it->second, kRecebido, false);
    t.origens[pacote] = it->second;
}

void HerdarOrigem(const void* pai, const void* filho, std::string_view sufixo) {
    if (!Ativo() || !filho) return;
    Thread& t = EstaThread();
    if (t.chamada.empty()) return;
    auto it = t.origens.find(pai);
    if (it == t.origens.end()) {
        // The child may hold a mark from earlier contents, which would credit its columns to the
        // wrong parameter.
        t.origens.erase(filho);
        return;
    }
    // Copied so the suffix leaves the parent's origin alone: "C.M\tDados" with "Itens" gives the
    // child "C.M\tDados/Itens".
    std::string origem = it->second;
    if (!sufixo.empty()) origem.append("/").append(sufixo);
    t.origens[filho] = std::move(origem);
}

void Esquecer(const void* objeto) {
    // tabelaViva must be tested before EstaThread, which would otherwise return a destroyed table.
    // Erasing matters because a new object can reuse the address.
    if (!Ativo() || !tabelaViva) return;
    Thread& t = EstaThread();
    if (!t.origens.empty()) t.origens.erase(objeto);
}

void ColunaProcurada(const void* objeto, std::string_view coluna, bool obrigatoria) {
    if (!Ativo()) return;
    Thread& t = EstaThread();
    if (t.origens.empty()) return;
    auto it = t.origens.find(objeto);
    if (it != t.origens.end()) ORegistro().Anotar(it->second, coluna, obrigatoria);
}

}  // namespace platform::colunas
