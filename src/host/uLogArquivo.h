// uLogArquivo: the one way every log writer of the host puts text into a file. A line
// is appended with a single write on a descriptor opened for appending, while the
// process-wide lock of that file is held, so writers of any thread never interleave or
// lose each other's lines, and a file removed or rotated between lines is simply
// created again. Errors are raised as Exception with a Portuguese text naming the file.
#pragma once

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

// The text as one line of a log: its line breaks (CR, LF, VT, FF and the Unicode NEL,
// LS and PS) written as the visible escapes \r, \n, \v, \f, \u0085, \u2028 and \u2029,
// so text that came from a caller never starts a line that passes for one of the log's.
std::string UmaLinha(std::string_view texto);

}  // namespace logarquivo
