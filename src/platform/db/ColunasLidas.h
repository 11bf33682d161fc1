// ColunasLidas: which columns of a caller's data packet each published method reads, so the
// method catalogue can list them instead of leaving clients to learn them one refusal at a
// time.
//
// Off unless the environment names a folder in VELUMAR_COLUNAS_LIDAS (scripts/test does).
// When on, the dispatcher marks each call, the argument reader says which parameter it is
// reading, and a packet read from that parameter (with the tables loaded from it and its
// nested packets) carries "Class.Method<TAB>parameter" for the rest of the call. Every
// look-up of a column by name on such a packet or table is recorded; at exit the process
// writes what it saw to <folder>/colunas-<pid>.tsv, one line per column:
//   Class.Method <TAB> parameter <TAB> column <TAB> 1 (looked up by a read that refuses a
//   missing column) or 0 (only looked for, read when present)
// and one line with the column kRecebido for each parameter that was sent a packet, so that
// a method that reads none of a packet's columns is told from one never sent a packet.
// A packet a caller sends as XML text (a string where the method takes a Variant) is
// followed from where the method parses that text.
// scripts/colunas merges those files and checks them against docs/packet-columns.tsv.
//
// Marks live in a per-thread table cleared at the end of each call, so nothing here costs
// more than one flag test when the recording is off.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::colunas {

bool Ativo();
// The folder VELUMAR_COLUNAS_LIDAS names, or nullptr when the recording is off.
const char* Pasta();

// The column of the line that says "this parameter was sent a packet".
inline constexpr std::string_view kRecebido = "-";

// Marks the thread's current call for its lifetime (the dispatcher's).
class ChamadaRegistrada {
public:
    ChamadaRegistrada(std::string_view classe, std::string_view metodo);
    ~ChamadaRegistrada();
    ChamadaRegistrada(const ChamadaRegistrada&) = delete;
    ChamadaRegistrada& operator=(const ChamadaRegistrada&) = delete;

private:
    bool ativa_ = false;
};

// The parameter whose value the argument reader reads next; `texto`, when the caller sent
// a text, is kept so that a packet later parsed from that very text is the parameter's.
void ParametroAtual(std::string_view nome, std::string_view texto = {});
// A packet just read from the current parameter's value.
void PacoteRecebido(const void* pacote);
// A packet the method parsed from `texto`: the parameter's when a caller sent that text.
void TextoAnalisado(std::string_view texto, const void* pacote);
// `filho` holds what `pai` holds (a table loaded from a packet); `sufixo` names a nested
// packet's field.
void HerdarOrigem(const void* pai, const void* filho, std::string_view sufixo = {});
// An object whose contents no longer come from the caller (a table redefined or destroyed).
void Esquecer(const void* objeto);
// A look-up of `coluna` on `objeto`; `obrigatoria` when a missing column refuses the call.
void ColunaProcurada(const void* objeto, std::string_view coluna, bool obrigatoria);
// What the process recorded so far, as the lines it writes at exit.
std::vector<std::string> Registradas();

}  // namespace platform::colunas
