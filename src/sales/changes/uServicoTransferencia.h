// uServicoTransferencia: `TServicoTransferencia`, a sold ticket moved to another trip in
// place behind TSMVendas: the transfer (every check: schedule, seat, travel insurance,
// minimum fare, the BP-e seat change) and the rebooking (schedule check only, excess-
// baggage tickets refused) are one routine with the differences as switches; the companion
// ticket linked to a moved ticket moves with it. Also the question whether a ticket's chain
// holds a substitution made close to the previous ticket's departure.
//
// Connection: the session's write connection. A whole packet is one transaction (retried
// whole on a lost lock conflict); the transfer takes the seat guard of each new seat before
// that seat's check, so two transfers onto one seat never both succeed. The BP-e seat-change
// event is sent inside the transaction: a refusal undoes the move. One instance serves one
// call.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"

namespace platform {
class Connection;
class DataSet;
}  // namespace platform
class TSMVendas;
class TSessao;
class TMSGPA50;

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
    TServicoTransferencia(TSMVendas& Modulo, platform::Connection& Gravacao, const TSessao& Sessao)
        : modulo_(Modulo), gravacao_(Gravacao), sessao_(Sessao) {}

    // Moves every ticket of the packet (one row each) or none.
    void Mover(const platform::Variant& Passagem, const TModoMudanca& Modo);

    // True when, walking the ticket's linked tickets, a substitution was sold within
    // MaxAntRemarcarPassagem minutes of the previous ticket's departure.
    bool ExisteRemarcacao(int32_t Passagem_Id);

private:
    void MoverLinha(platform::DataSet& Linha, const TModoMudanca& Modo);
    void VerificarTarifaMinima(const TMSGPA50& Passagem, platform::DataSet& Linha, const TModoMudanca& Modo);
    static bool ExigeTarifaMinima(TSMVendas& Modulo, const TMSGPA50& Passagem, platform::DataSet& Linha);

    TSMVendas& modulo_;
    platform::Connection& gravacao_;
    const TSessao& sessao_;
};
