// uServicoTransferencia: `TServicoTransferencia`, a sold ticket moved to another trip in
// place (published on the sales module by Publish): the transfer (every check: schedule, seat, travel insurance,
// minimum fare, the BP-e seat change) and the rebooking (schedule check only, excess-
// baggage tickets refused) are one routine with the differences as switches; the companion
// ticket linked to a moved ticket moves with it. Also the question whether a ticket's chain
// holds a substitution made close to the previous ticket's departure.
//
// Built from the session's write connection, its companion modules (schedule, fare,
// discount, event, login) and the sales services it leans on: the ticket writer and loader,
// the small look-ups, the travel-date rule and the link query.
// Connection: the session's write connection; the chain question reads the read
// connection. A whole packet is one transaction it opens (retried whole on a lost lock
// conflict; a level of the caller's when there is one); the transfer takes the seat guard
// of each new seat before that seat's check, so two transfers onto one seat never both
// succeed. The BP-e seat-change event is sent inside the transaction: a refusal undoes the
// move. On TCP the session a move names must be the principal's. One instance serves one
// session (the sales module's accessor Transferencia builds it with no session; a move
// acts for the session it is handed).
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"
#include "sales/confirmation/uServicoVerificacoes.h"
#include "sales/recording/uServicoPassagem.h"
#include "sales/recording/uServicoApoioGravacao.h"

class TContextoChamada;
namespace platform {
class Connection;
class DataSet;
}  // namespace platform
class TConsultasVenda;
class TMSGPA50;
class TSMVendas;
class TSessao;
class TSMHorarios;
class TSMPrincipal;

// What distinguishes the two moves.
struct TModoMudanca {
    bool Remarcacao = false;           // the rebooking: fewer checks, no seat event
    bool MarcarTarifaMaior = false;    // skip the minimum-fare check
    bool TipoBilheteParcial = false;   // the minimum is half the discounted fare
    platform::TDateTime DataViagem;    // 0: fares and discounts of DataVenda
    platform::TDateTime DataVenda;
    std::string Autorizacao;           // goes into the history entry
};

class TServicoTransferencia {
public:
    // The session's companion module a move asks: the line names of the history. The
    // schedule check is built on the move's own connection; the fare, the discounts of the
    // minimum fare and the vehicle type come from the pricing services, on the write
    // connection.
    struct TCompanheiros {
        TSMPrincipal& Principal;
    };
    // The sales services a move leans on: the ticket row's loader and writer and its
    // recorded discounts, the state of a stretch, the travel-date rule, the ticket's links.
    struct TServicos {
        TServicoPassagem Passagem;
        TServicoApoioGravacao Reserva;
        TServicoVerificacoes Verificacoes;
        TConsultasVenda& Consultas;
    };

    TServicoTransferencia(TContextoChamada& Ctx, platform::Connection& Gravacao, const TSessao& Sessao, TCompanheiros Companheiros,
                          TServicos Servicos)
        : ctx_(Ctx), gravacao_(Gravacao), sessao_(Sessao), companheiros_(Companheiros), servicos_(std::move(Servicos)) {}

    // The transfer and rebooking methods of the sales module, published as its members.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    // The published moves: on TCP Sessao must be the principal's; the rebooking reads only
    // the packet, the session and the authorisation.
    void ConfirmarOperacaoTransferirPassagem(const platform::Variant& Passagem, const TSessao& Sessao,
                                             bool actMarcarPassagemTarifaMaior, bool TipoBilheteParcial,
                                             platform::TDateTime DataViagem, platform::TDateTime DataVenda,
                                             const std::string& Autorizacao);
    void ConfirmarOperacaoRemarcarPassagem(const platform::Variant& Passagem, const TSessao& Sessao,
                                           bool actMarcarPassagemTarifaMaior, bool TipoBilheteIdosoParcial,
                                           platform::TDateTime DataViagem, platform::TDateTime DataVenda,
                                           const std::string& Autorizacao);

    // Moves every ticket of the packet (one row each) or none.
    void Mover(const platform::Variant& Passagem, const TModoMudanca& Modo);

    // True when, walking the ticket's linked tickets, a substitution was sold within
    // MaxAntRemarcarPassagem minutes of the previous ticket's departure.
    bool ExisteRemarcacao(int32_t Passagem_Id);

private:
    void MoverLinha(platform::DataSet& Linha, const TModoMudanca& Modo);
    void VerificarTarifaMinima(const TMSGPA50& Passagem, platform::DataSet& Linha, const TModoMudanca& Modo);
    bool ExigeTarifaMinima(const TMSGPA50& Passagem, platform::DataSet& Linha);

    TContextoChamada& ctx_;
    platform::Connection& gravacao_;
    const TSessao& sessao_;
    TCompanheiros companheiros_;
    TServicos servicos_;
};
