// uServicoVinculoSubstituicao: `TServicoVinculoSubstituicao`, the links and history of a
// ticket substitution behind TSMVendas: the provisional tie (type 8) written while a
// substitution is processed and the questions the point of sale asks about it, the old
// ticket's situation, and the two history blocks that tell on each ticket which one
// replaced which (with the exemption granted for the new ticket, when there is one).
//
// Connection: the session's write connection. The tie is written in one transaction level
// (retried whole on a lost lock conflict when it is the outermost one) under the principal
// ticket's row lock, so two terminals tying the same pair leave one row. The history joins
// the caller's transaction and opens none; the blocks are stamped with the database's
// clock (TServicoApoioGravacao's). One instance serves one session: it is built for one call on
// the session's write connection.
#pragma once

#include <cstdint>
#include <string>

#include "sales/recording/uServicoApoioGravacao.h"

namespace platform {
class Connection;
}

// The provisional link type of PassagemVinculo: a substitution in progress.
namespace tipovinculo {
inline constexpr int kProcessamento = 8;
}  // namespace tipovinculo

// What the old ticket's history says of the operation and of who did it.
struct TAutorHistoricoSubstituicao {
    std::string Operacao;
    std::string Seccionamento_Codigo;
    std::string Seccionamento_Nome;
    std::string Funcionario_CodigoSAT;
    std::string Funcionario_NomeUsual;
};

class TServicoVinculoSubstituicao {
public:
    TServicoVinculoSubstituicao(platform::Connection& Gravacao, TServicoApoioGravacao Reserva)
        : gravacao_(Gravacao), reserva_(Reserva) {}

    // True when the ticket is the new ticket of a substitution in progress.
    bool PassagemVinculoSubstituicaoNova(int32_t Passagem_Id);
    // Ties the pair provisionally once; always true.
    bool VincularPassagemSubstituicao(int32_t Principal_Id, int32_t Vinculada_Id);
    // The ticket by its stored key (`Preencher` false: the values as given, the company
    // compared with Empresa) or by its trimmed key filled as stored (`Preencher` true, the
    // company compared with Codigo); true when it is tied only provisionally. Raises
    // "Passagem não encontrada" for no ticket.
    bool VerificaVinculoProcessando(bool Preencher, const std::string& Empresa, const std::string& Modelo,
                                    const std::string& Serie, const std::string& Bilhete);
    // True when the ticket exists and is sold ("N").
    bool ValidaSituacaoPassagemSubstituida(int32_t Principal_Id);
    // The history block on the old ticket (with the new ticket's key), the exemption's
    // block on it when the new ticket has one, and the block on the new ticket (with the
    // old one's key).
    void GravarHistoricoSubstituicaoPassagem(int32_t Antiga_Id, int32_t Nova_Id,
                                             const TAutorHistoricoSubstituicao& Autor);

private:
    struct TChave {
        std::string Codigo, Modelo, Serie, Bilhete;
    };
    TChave Chave(int32_t Passagem_Id);
    std::string BlocoSubstituicao(const TAutorHistoricoSubstituicao& Autor, const std::string& dataHora,
                                  const char* lado, const TChave& chave);
    std::string BlocoIsencao(int32_t Nova_Id);

    platform::Connection& gravacao_;
    TServicoApoioGravacao reserva_;
};
