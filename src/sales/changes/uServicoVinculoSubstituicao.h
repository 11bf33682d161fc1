// uServicoVinculoSubstituicao: `TServicoVinculoSubstituicao`, the links and history of a
// ticket substitution, published on the sales module by Publish: the provisional tie (type 8) written while a
// substitution is processed and the questions the point of sale asks about it, the old
// ticket's situation, and the two history blocks that tell on each ticket which one
// replaced which (with the exemption granted for the new ticket, when there is one).
//
// Connection: the session's write connection. The tie is written in one transaction level
// (retried whole on a lost lock conflict when it is the outermost one) under the principal
// ticket's row lock, so two terminals tying the same pair leave one row. The history joins
// the caller's transaction and opens none; the blocks are stamped with the database's
// clock (TServicoApoioGravacao's). On TCP the agency and employee the history names must be the
// principal's. One instance serves one session: it is built for one call on the session's
// write connection (the sales module's accessor Vinculos).
#pragma once

#include <cstdint>
#include <string>

#include "platform/rpc/Module.h"
#include "sales/recording/uServicoApoioGravacao.h"

class TContextoChamada;
class TSMVendas;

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
    TServicoVinculoSubstituicao(TContextoChamada& Ctx, platform::Connection& Gravacao, TServicoApoioGravacao Reserva)
        : ctx_(Ctx), gravacao_(Gravacao), reserva_(Reserva) {}

    // The substitution link and history methods of the sales module, published as its
    // members.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    // True when the ticket is the new ticket of a substitution in progress.
    bool PassagemVinculoSubstituicaoNova(int32_t Passagem_Id);
    // Ties the pair provisionally once; always true.
    bool VincularPassagemSubstituicao(int32_t Principal_Id, int32_t Vinculada_Id);
    // The ticket by its stored key (`Preencher` false: the values as given, the company
    // compared with Empresa) or by its trimmed key filled as stored (`Preencher` true, the
    // company compared with Codigo); true when it is tied only provisionally. Raises
    // "Passagem não encontrada" for no ticket. The published members: `_v2` fills the key.
    bool VinculoProcessando(bool Preencher, const std::string& Empresa, const std::string& Modelo,
                            const std::string& Serie, const std::string& Bilhete);
    bool VerificaVinculoProcessando(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                                    const std::string& Bilhete) {
        return VinculoProcessando(false, Empresa, Modelo, Serie, Bilhete);
    }
    bool VerificaVinculoProcessando_v2(const std::string& Codigo, const std::string& Modelo, const std::string& Serie,
                                       const std::string& Bilhete) {
        return VinculoProcessando(true, Codigo, Modelo, Serie, Bilhete);
    }
    // True when the ticket exists and is sold ("N").
    bool ValidaSituacaoPassagemSubstituida(int32_t Principal_Id);
    // The history block on the old ticket (with the new ticket's key), the exemption's
    // block on it when the new ticket has one, and the block on the new ticket (with the
    // old one's key).
    void GravarHistorico(int32_t Antiga_Id, int32_t Nova_Id, const TAutorHistoricoSubstituicao& Autor);
    // The same as published: on TCP the agency and employee code must be the principal's.
    void GravarHistoricoSubstituicaoPassagem(int32_t iPassagem_Id_Antiga, int32_t iPassagem_Id_Nova,
                                             const std::string& sOperacao, const std::string& sSeccionamento_Codigo,
                                             const std::string& sSeccionamento_Nome,
                                             const std::string& sFuncionario_CodigoSAT,
                                             const std::string& sFuncionario_NomeUsual);

private:
    struct TChave {
        std::string Codigo, Modelo, Serie, Bilhete;
    };
    TChave Chave(int32_t Passagem_Id);
    std::string BlocoSubstituicao(const TAutorHistoricoSubstituicao& Autor, const std::string& dataHora,
                                  const char* lado, const TChave& chave);
    std::string BlocoIsencao(int32_t Nova_Id);

    TContextoChamada& ctx_;
    platform::Connection& gravacao_;
    TServicoApoioGravacao reserva_;
};
