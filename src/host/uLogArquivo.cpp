// uLogArquivo: per-path locks and the single-write append shared by the log writers.
#include "host/uLogArquivo.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

#include "platform/core/Exception.h"

namespace logarquivo {
namespace {

[[noreturn]] void Falha(const std::string& what, const std::string& path, int err) {
    throw platform::Exception(what + " " + path + ": " + std::strerror(err), "EInOutError");
}

}  // namespace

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
