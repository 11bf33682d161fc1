// uVendaPasse: the sale-side steps a free-pass ticket is written with (the form's ticket,
// the ticket record, the sale item, the database clock). They belong to the sales module,
// which sits above this one: the composition root sets the sales module's steps at start
// (a hook, base/uGancho.h: DefinirVendaPasse), so this module never includes or links sales.
// One instance serves one call of one session and writes on the connection it is given,
// inside the caller's transaction (it opens none).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/uClassHistoricoPassagem.h"
#include "base/uTipo_Passagem.h"
#include "platform/core/DateTime.h"

namespace platform {
class Connection;
}

class TVendaPasse {
public:
    virtual ~TVendaPasse() = default;
    // The database server's clock.
    virtual platform::TDateTime DataHoraBanco() = 0;
    // The ticket of a form key, read on the connection (a record with Id 0 when none).
    virtual std::unique_ptr<TMSGPA50> CarregarPassagemConfirmacao(const std::string& Empresa,
                                                                  const std::string& Modelo,
                                                                  const std::string& Serie,
                                                                  const std::string& Bilhete,
                                                                  platform::Connection* Conexao) = 0;
    // Inserts (Id 0) or rewrites the ticket record; Passagem_Id receives its id.
    virtual void GravarMSGP50(TMSGPA50& MSGP50, THistoricoPassagem& Historico, int32_t& Passagem_Id,
                              platform::Connection* Conexao) = 0;
    // Links the ticket to the sale as one of its items.
    virtual void GravarVendaItemReserva(int32_t Venda, int32_t Reserva, platform::Connection* Conexao) = 0;
};

using TCriarVendaPasse = std::function<std::unique_ptr<TVendaPasse>()>;

void DefinirVendaPasse(TCriarVendaPasse criar);
TCriarVendaPasse VendaPasse();
// The installed steps for the calling session; raises when none were installed.
std::unique_ptr<TVendaPasse> CriarVendaPasse();
