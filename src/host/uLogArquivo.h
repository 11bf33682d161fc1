// uLogArquivo: the one way every log writer of the host puts text into a file. A line
// is appended with a single write on a descriptor opened for appending, while the
// process-wide lock of that file is held, so writers of any thread never interleave or
// lose each other's lines, and a file removed or rotated between lines is simply
// created again. Errors are raised as Exception with a Portuguese text naming the file.
//
// The log files together have a size cap: every folder a writer logs into under the
// instance folder (its first level: "Log", "QRCode", ...) and every file written directly
// in the instance folder count; when the total passes the cap, the oldest files are
// removed (rotation) until it is back below nine tenths of it, so no caller can fill the
// disk by logging. Files outside the instance folder count only themselves.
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

// The cap of the log files' total size, in bytes (0: no cap); the setting
// "LogTamanhoMaximoMB" of the INI gives it at the service's start.
inline constexpr uint64_t kLimiteTotalPadrao = uint64_t(1024) * 1024 * 1024;
void DefinirLimiteTotal(uint64_t bytes);
uint64_t LimiteTotal();

// The text as one line of a log: its line breaks (CR, LF, VT, FF and the Unicode NEL,
// LS and PS) written as the visible escapes \r, \n, \v, \f, \u0085, \u2028 and \u2029,
// so text that came from a caller never starts a line that passes for one of the log's.
std::string UmaLinha(std::string_view texto);

}  // namespace logarquivo
