// uLogArquivo: per-path locks, the single-write append shared by the log writers, the
// size caps of the two groups of files and the callers' minute quota.
#include "host/uLogArquivo.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "base/KaUtils.h"
#include "host/uPrincipal.h"
#include "platform/core/Exception.h"
#include "platform/rpc/Session.h"

namespace logarquivo {
namespace {

[[noreturn]] void Falha(const std::string& what, const std::string& path, int err) {
    throw platform::Exception(what + " " + path + ": " + std::strerror(err), "EInOutError");
}

namespace fs = std::filesystem;

std::atomic<uint64_t> g_limite{kLimiteTotalPadrao};
std::atomic<uint64_t> g_limiteArquivos{kLimiteArquivosPadrao};
std::atomic<uint64_t> g_cota{kCotaChamadorPadrao};

// What a cap counts: the folders of its group met so far (whole trees) and the loose
// files, with the running total since they were last measured.
struct Contagem {
    std::mutex Trava;
    std::set<std::string> Pastas;
    std::set<std::string> Arquivos;
    uint64_t Total = 0;
};

// The server's own logs.
Contagem& ContagemServidor() {
    static Contagem c;
    return c;
}
// Everything else.
Contagem& ContagemArquivos() {
    static Contagem c;
    return c;
}

bool PastaDoServidor(const std::string& primeiroNivel) {
    return primeiroNivel == "Log" || primeiroNivel == "LogServidor";
}

struct ArquivoLog {
    fs::file_time_type Quando;
    uint64_t Tamanho;
    std::string Caminho;
};

// Every file the cap counts, as it is on disk now.
std::vector<ArquivoLog> ArquivosContados(const Contagem& c) {
    std::vector<ArquivoLog> r;
    auto incluir = [&r](const fs::path& p) {
        std::error_code ec;
        if (!fs::is_regular_file(fs::symlink_status(p, ec))) return;
        const uint64_t tamanho = fs::file_size(p, ec);
        if (ec) return;
        const fs::file_time_type quando = fs::last_write_time(p, ec);
        if (ec) return;
        r.push_back({quando, tamanho, p.string()});
    };
    for (const std::string& pasta : c.Pastas) {
        std::error_code ec;
        fs::recursive_directory_iterator it(pasta, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) incluir(it->path());
    }
    for (const std::string& arquivo : c.Arquivos) incluir(arquivo);
    return r;
}

// Counts the bytes just written to `path`; past its group's cap, removes the group's
// oldest files.
void Contabilizar(const std::string& path, uint64_t bytes, bool medir = false) noexcept {
    try {
        const std::string base = ExeFolder();
        std::string pasta;  // the first-level folder below the instance folder, if any
        if (!base.empty() && path.size() > base.size() && path.compare(0, base.size(), base) == 0) {
            const size_t barra = path.find('/', base.size());
            if (barra != std::string::npos) pasta = path.substr(0, barra);
        }
        const bool doServidor = !pasta.empty() && PastaDoServidor(pasta.substr(base.size()));
        const uint64_t limite = doServidor ? g_limite.load() : g_limiteArquivos.load();
        Contagem& c = doServidor ? ContagemServidor() : ContagemArquivos();
        std::lock_guard<std::mutex> guard(c.Trava);
        const bool novo = pasta.empty() ? c.Arquivos.insert(path).second : c.Pastas.insert(pasta).second;
        c.Total += bytes;
        if (!novo && !medir && (limite == 0 || c.Total <= limite)) return;
        std::vector<ArquivoLog> arquivos = ArquivosContados(c);
        c.Total = 0;
        for (const ArquivoLog& a : arquivos) c.Total += a.Tamanho;
        if (limite == 0 || c.Total <= limite) return;
        // Back below nine tenths, so a busy log is not measured again at every line.
        const uint64_t alvo = limite - limite / 10;
        std::sort(arquivos.begin(), arquivos.end(),
                  [](const ArquivoLog& a, const ArquivoLog& b) { return a.Quando < b.Quando; });
        for (const ArquivoLog& a : arquivos) {
            if (c.Total <= alvo) break;
            std::error_code ec;
            if (fs::remove(a.Caminho, ec)) c.Total -= std::min(c.Total, a.Tamanho);
        }
    } catch (...) {
        // The line is written; a cap that cannot be measured now is measured at the next.
    }
}

}  // namespace

namespace {
// The write itself, under the file's lock (Gravar counts it for the cap after the lock).
bool GravarSemContar(const std::string& path, const std::string& text, Modo modo);
}  // namespace

void DefinirLimiteTotal(uint64_t bytes) { g_limite.store(bytes); }
uint64_t LimiteTotal() { return g_limite.load(); }
void DefinirLimiteArquivos(uint64_t bytes) { g_limiteArquivos.store(bytes); }
uint64_t LimiteArquivos() { return g_limiteArquivos.load(); }
void DefinirCotaChamador(uint64_t bytes) { g_cota.store(bytes); }

void Contar(const std::string& path) noexcept {
    std::error_code ec;
    // A folder another layer wrote into (names it chose): its group is measured anew.
    if (std::filesystem::is_directory(path, ec)) {
        Contabilizar(path + (path.ends_with('/') ? "." : "/."), 0, true);
        return;
    }
    const uint64_t tamanho = std::filesystem::file_size(path, ec);
    if (!ec) Contabilizar(path, tamanho);
}

void ExigirTextoDoChamador(uint64_t bytes) {
    if (bytes > kTextoChamadorMaximo)
        throw platform::Exception("Texto de log acima de " + std::to_string(kTextoChamadorMaximo / 1024) +
                                  " KiB: não gravado.");
    ExigirCotaDoChamador(bytes);
}

void ExigirCotaDoChamador(uint64_t bytes) {
    std::string chamador;
    if (const auto p = PrincipalAtual()) chamador = "u" + std::to_string(p->Usuario_Id);
    else if (platform::rpc::Session* s = platform::rpc::Session::Current()) chamador = "s" + s->Name();
    if (chamador.empty()) return;
    const uint64_t cota = g_cota.load();
    const int64_t minuto = std::chrono::duration_cast<std::chrono::minutes>(
                               std::chrono::steady_clock::now().time_since_epoch()).count();
    // One window per minute: the counts of the minute before are dropped with it.
    static std::mutex trava;
    static int64_t minutoAtual = 0;
    static std::map<std::string, uint64_t> usados;
    std::lock_guard<std::mutex> guard(trava);
    if (minuto != minutoAtual) {
        usados.clear();
        minutoAtual = minuto;
    }
    uint64_t& usado = usados[chamador];
    if (cota != 0 && (bytes > cota || usado > cota - bytes))
        throw platform::Exception("Limite de texto de log atingido: no máximo " + std::to_string(cota / 1024) +
                                  " KiB por minuto para cada usuário; texto não gravado.");
    usado += bytes;
}

std::mutex& LockOf(const std::string& path) {
    // Locks are never freed: there are a few log files a day, and a freed lock could be
    // still held by a writer of the same path.
    static std::mutex registryLock;
    static std::map<std::string, std::unique_ptr<std::mutex>> registry;
    std::lock_guard<std::mutex> guard(registryLock);
    auto& slot = registry[path];
    if (!slot) slot = std::make_unique<std::mutex>();
    return *slot;
}

void CriarPastas(const std::string& folder) {
    if (folder.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec && !std::filesystem::is_directory(folder))
        throw platform::Exception("Não foi possível criar a pasta de log " + folder + ": " +
                                      ec.message(),
                                  "EInOutError");
}

bool Gravar(const std::string& path, const std::string& text, Modo modo) {
    if (!GravarSemContar(path, text, modo)) return false;
    Contabilizar(path, text.size());
    return true;
}

namespace {

bool GravarSemContar(const std::string& path, const std::string& text, Modo modo) {
    std::lock_guard<std::mutex> guard(LockOf(path));
    int flags = O_WRONLY | O_CLOEXEC;
    switch (modo) {
        case Modo::Acrescentar: flags |= O_APPEND | O_CREAT; break;
        case Modo::AcrescentarExistente: flags |= O_APPEND; break;
        case Modo::Recriar: flags |= O_CREAT | O_TRUNC; break;
        case Modo::RecriarExistente: flags |= O_TRUNC; break;
    }
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        if ((modo == Modo::AcrescentarExistente || modo == Modo::RecriarExistente) && errno == ENOENT)
            return false;
        Falha("Não foi possível abrir o arquivo de log", path, errno);
    }
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            Falha("Não foi possível gravar o arquivo de log", path, err);
        }
        p += n;
        left -= size_t(n);
    }
    if (::close(fd) != 0 && errno != EINTR)
        Falha("Não foi possível fechar o arquivo de log", path, errno);
    return true;
}

}  // namespace

std::string UmaLinha(std::string_view texto) {
    std::string out;
    out.reserve(texto.size());
    for (size_t i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        switch (c) {
            case '\r': out += "\\r"; continue;
            case '\n': out += "\\n"; continue;
            case '\v': out += "\\v"; continue;
            case '\f': out += "\\f"; continue;
            default: break;
        }
        // In UTF-8: NEL is C2 85, LS E2 80 A8, PS E2 80 A9.
        if (c == '\xC2' && i + 1 < texto.size() && texto[i + 1] == '\x85') {
            out += "\\u0085";
            ++i;
            continue;
        }
        if (c == '\xE2' && i + 2 < texto.size() && texto[i + 1] == '\x80' &&
            (texto[i + 2] == '\xA8' || texto[i + 2] == '\xA9')) {
            out += texto[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace logarquivo
