// uServicoNaoEmbarque: `TServicoNaoEmbarque`, the no-show of a ticket
// (BPe_EventoNaoEmbarque, published on the sales module by Publish): the seats of the ticket, of the companions of a disabled
// passenger's free pass and of its children are freed (each under the one seat guard),
// their history written, the ticket's voucher detached from its boarding item, and the
// BP-e no-show event of each released ticket asked of the BP-e module, all in one
// transaction: an event that fails undoes the no-show. A departure 24 hours or more in
// the past refuses the whole call.
//
// Connection: the session's write connection, one transaction level (retried whole on a
// lost lock conflict when it is the outermost one, a savepoint of the caller's
// otherwise). The ticket steps are TServicoCancelamentoPassagem's, the companions of a
// free pass the persons module's. On TCP the session named must be the principal's. One
// instance serves one session: it is built for one call on the session's write connection
// and companions (the sales module's accessor NaoEmbarque, with no session: the operation
// acts for the session it is handed).
#pragma once

#include <cstdint>
#include <string>

#include "base/uTipo_Sessao.h"
#include "platform/rpc/Module.h"
#include "sales/changes/uServicoCancelamentoPassagem.h"

class TContextoChamada;
class TSMPessoa;
class TSMVendas;
namespace platform {
class Connection;
}

class TServicoNaoEmbarque {
public:
    // Sessao: who releases the seats (its agency's clock, the history blocks' lines through
    // Cancelamento, which runs on the same write connection and session). Pessoa is the
    // session's persons module.
    TServicoNaoEmbarque(TContextoChamada& Ctx, platform::Connection& Gravacao, const TSessao& Sessao,
                        TServicoCancelamentoPassagem Cancelamento, TSMPessoa& Pessoa)
        : ctx_(Ctx), gravacao_(Gravacao), sessao_(Sessao), cancelamento_(Cancelamento), pessoa_(Pessoa) {}

    // The no-show of the sales module, published as its member.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    void BPe_EventoNaoEmbarque(int32_t Passagem_Id, const TSessao& pSessao);

private:
    // The no-show for the session this instance acts for.
    void LiberarPassagem(int32_t Passagem_Id);
    struct TLiberada {
        std::string TipoBilh;
        int32_t Pessoa_Id = 0;
    };
    TLiberada LiberarPoltrona(TServicoCancelamentoPassagem& p, int32_t Passagem_Id);
    void DesvincularEmbarque(int32_t Passagem_Id);

    TContextoChamada& ctx_;
    platform::Connection& gravacao_;
    const TSessao& sessao_;
    TServicoCancelamentoPassagem cancelamento_;
    TSMPessoa& pessoa_;
};
