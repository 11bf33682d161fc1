// uBlocoCancelamento: the history block every cancellation path appends to a ticket
// (operation, server, date, agency, issuing agency, user, ticket lines, each ended by
// CR LF). The paths differ only in which lines they write and what they add after the
// date or at the end, so one builder takes the lines as options. Header-only; no state.
#pragma once

#include <cstdint>
#include <string>

#include "base/uTipo_Sessao.h"

// The agency that issued the ticket an operation was asked on (Seccionamento by the
// ticket's CodAgExt); Id 0 when the ticket names none.
struct TAgenciaOrigem {
    int32_t Id = 0;
    std::string Codigo;
    std::string Nome;
};

struct TBlocoCancelamento {
    std::string Operacao;
    bool Servidor = true;
    std::string AposData;                    // lines written right after the date line, as given
    bool Agencia = true;                     // "Seccionamento: " of the caller's session
    const TAgenciaOrigem* Origem = nullptr;  // "Sec. Origem..: " when given
    bool Usuario = true;                     // "Usuário......: " of the caller's session
    int32_t Passagem_Id = 0;                 // "Passagem Id  : " when not 0
    std::string Final;                       // the block's last text, as given
};

inline std::string TextoBlocoCancelamento(const TBlocoCancelamento& b, const TSessao& s, const std::string& dataHora,
                                          int servidorDS) {
    const char* const crlf = "\r\n";
    std::string t = "Operação.....: " + b.Operacao + crlf;
    if (b.Servidor) t += "Servidor DS..: " + std::to_string(servidorDS) + crlf;
    t += "Data e hora..: " + dataHora + " ( Servidor ) " + crlf;
    t += b.AposData;
    if (b.Agencia) t += "Seccionamento: " + s.Seccionamento_Codigo + " - " + s.Seccionamento_Nome + crlf;
    if (b.Origem) t += "Sec. Origem..: " + b.Origem->Codigo + " - " + b.Origem->Nome + crlf;
    if (b.Usuario) t += "Usuário......: " + s.Funcionario_CodigoSAT + " - " + s.Funcionario_NomeUsual + crlf;
    if (b.Passagem_Id != 0) t += "Passagem Id  : " + std::to_string(b.Passagem_Id) + crlf;
    t += b.Final;
    return t;
}
