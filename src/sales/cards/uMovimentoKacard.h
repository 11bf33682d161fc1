// uMovimentoKacard: the movement of an agency's card-programme account as the server's own
// flows write it (a boarded sale's cancellation or change of issuing agency moves the old
// agency's money too). The published KacardVendaTransacaoCartao checks an operator's
// movement against the confirmed sale first, then writes it through this.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Currency.h"

class TContextoChamada;

// Nothing for a value of 0; the agency's first active account with a token, account 0
// when it has none; the agency's local time. On the session connections of `ctx`.
void GravarMovimentoKacard(TContextoChamada& ctx, const std::string& Tipo, int32_t Seccionamento_Id, int32_t Venda_Id, int32_t ALP_Id,
                           int32_t DevolucaoPassagem_Id, platform::Currency Valor, const std::string& Observacao);
