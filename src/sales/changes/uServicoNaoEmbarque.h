// uServicoNaoEmbarque: `TServicoNaoEmbarque`, the no-show of a ticket behind TSMVendas's
// BPe_EventoNaoEmbarque: the seats of the ticket, of the companions of a disabled
// passenger's free pass and of its children are freed (each under the one seat guard),
// their history written, the ticket's voucher detached from its boarding item, and the
// BP-e no-show event of each released ticket asked of the BP-e module, all in one
// transaction: an event that fails undoes the no-show. A departure 24 hours or more in
// the past refuses the whole call.
//
// Connection: the session's write connection, one transaction level (retried whole on a
// lost lock conflict when it is the outermost one). One instance serves one call.
#pragma once

#include <cstdint>
#include <string>

#include "base/uTipo_Sessao.h"

class TSMVendas;
class TServicoCancelamentoPassagem;
namespace platform {
class Connection;
}

class TServicoNaoEmbarque {
public:
    TServicoNaoEmbarque(TSMVendas& Modulo, platform::Connection& Gravacao, const TSessao& Sessao)
        : modulo_(Modulo), gravacao_(Gravacao), sessao_(Sessao) {}

    void BPe_EventoNaoEmbarque(int32_t Passagem_Id);

private:
    struct TLiberada {
        std::string TipoBilh;
        int32_t Pessoa_Id = 0;
    };
    TLiberada LiberarPoltrona(TServicoCancelamentoPassagem& p, int32_t Passagem_Id);
    void DesvincularEmbarque(int32_t Passagem_Id);

    TSMVendas& modulo_;
    platform::Connection& gravacao_;
    const TSessao& sessao_;
};
