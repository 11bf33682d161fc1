// EscritasVistas: which published methods wrote to the database in a test run, so that a
// method whose publication says it only reads (WriteRule, platform/rpc/Module.h) and yet
// writes is found by the run that made it write.
//
// Off unless VELUMAR_COLUNAS_LIDAS names a folder (scripts/test does), as ColunasLidas.h.
// When on, the dispatcher marks each call with its method and what its publication
// states ('R' reads only, 'W' writes, '?' nothing); every statement a connection sends on
// that thread is looked at, and each writing one (INSERT, UPDATE, DELETE, REPLACE, CALL,
// CREATE, ALTER, DROP, TRUNCATE, RENAME, LOAD; the session's own temporary tables aside)
// is recorded once per method and statement kind. At exit the process writes
// <folder>/escritas-<pid>.tsv, one line per (method, what it wrote):
//   Class.Method <TAB> R|W|? <TAB> INSERT VRK.Venda
// scripts/escritas reads those files and fails on a line marked R.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::escritas {

bool Ativo();

// Marks the thread's current call for its lifetime (the dispatcher's).
class ChamadaVista {
public:
    ChamadaVista(std::string_view classe, std::string_view metodo, char declarada);
    ~ChamadaVista();
    ChamadaVista(const ChamadaVista&) = delete;
    ChamadaVista& operator=(const ChamadaVista&) = delete;

private:
    bool ativa_ = false;
};

// A statement text about to be sent on this thread (only looked at while a call is marked).
void Enviado(std::string_view sql);

// "INSERT VRK.Venda" for a statement that writes, nullopt for one that does not (a read, a
// transaction statement, a variable, a temporary table of the session).
std::optional<std::string> Escrita(std::string_view sql);

// What the process recorded so far, as the lines it writes at exit.
std::vector<std::string> Registradas();

}  // namespace platform::escritas
