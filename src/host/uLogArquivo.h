// uLogArquivo: the one way every log writer of the host puts text into a file. A line
// is appended with a single write on a descriptor opened for appending, while the
// process-wide lock of that file is held, so writers of any thread never interleave or
// lose each other's lines, and a file removed or rotated between lines is simply
// created again. Errors are raised as Exception with a Portuguese text naming the file.
//
// The files written below the instance folder have size caps, in two groups that never
// rotate each other out: the server's own logs (the folders "Log" and "LogServidor") and
// every other folder a writer uses (its first level: "QRCode", "xml bpe", "Redução Z",
// ...) together with the files written directly in the instance folder. When a group's
// total passes its cap, its oldest files are removed (rotation) until it is back below
// nine tenths of it, so no caller can fill the disk. Files outside the instance folder
// count only themselves, in the second group. A writer that does not write through
// Gravar (a whole document per emission) counts its file with Contar.
//
// Text a caller sends to be logged is bounded per call by its method and per minute by
// ExigirCotaDoChamador, so one caller cannot rotate out another's files quickly.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace logarquivo {

// The lock of one file path (the same object for the same path, for the process's life).
std::mutex& LockOf(const std::string& path);

// Creates the folder and every missing parent; raises when it cannot.
void CriarPastas(const std::string& folder);

enum class Modo {
    Acrescentar,       // append, create when missing
    AcrescentarExistente,  // append only when the file exists (answers false otherwise)
    Recriar,           // start the file anew (emptying an existing one)
    RecriarExistente,  // empty and write an existing file only (answers false otherwise)
};

// Writes text (the caller's line breaks included) under LockOf(path). False only when
// a mode that needs an existing file finds none. The caller holds no lock of the file.
bool Gravar(const std::string& path, const std::string& text, Modo modo = Modo::Acrescentar);

// The cap of the server's own logs' total size, in bytes (0: no cap); the setting
// "LogTamanhoMaximoMB" of the INI gives it at the service's start.
inline constexpr uint64_t kLimiteTotalPadrao = uint64_t(1024) * 1024 * 1024;
void DefinirLimiteTotal(uint64_t bytes);
uint64_t LimiteTotal();
// The cap of the other files' total size ("ArquivosTamanhoMaximoMB").
inline constexpr uint64_t kLimiteArquivosPadrao = uint64_t(1024) * 1024 * 1024;
void DefinirLimiteArquivos(uint64_t bytes);
uint64_t LimiteArquivos();

// Counts a file written by other means toward its group's cap (removing the oldest files
// past it); a folder is counted whole and its group measured anew. Never raises: a file
// that cannot be measured now is measured with the next.
void Contar(const std::string& path) noexcept;

// The bytes of caller text one caller (the principal's user on a terminal, else the
// session) may have logged within the current minute ("LogChamadorKBPorMinuto").
inline constexpr uint64_t kCotaChamadorPadrao = uint64_t(1024) * 1024;
void DefinirCotaChamador(uint64_t bytes);
// Takes `bytes` from the calling caller's quota of the minute; raises (and takes nothing)
// when they do not fit. Calls outside a client session are not bounded.
void ExigirCotaDoChamador(uint64_t bytes);
// The text one call of a caller may log.
inline constexpr uint64_t kTextoChamadorMaximo = 4096;
// Raises when a caller's text passes kTextoChamadorMaximo; else ExigirCotaDoChamador.
void ExigirTextoDoChamador(uint64_t bytes);

// The text as one line of a log: its line breaks (CR, LF, VT, FF and the Unicode NEL,
// LS and PS) written as the visible escapes \r, \n, \v, \f, \u0085, \u2028 and \u2029,
// so text that came from a caller never starts a line that passes for one of the log's.
std::string UmaLinha(std::string_view texto);

}  // namespace logarquivo
