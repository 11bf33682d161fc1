// uPrecificacaoMemoria: `TPrecificacaoMemoria`, the calculation memory of a sold ticket,
// of the pricing module (TSMPrecificacao, uSMPrecificacao.h): the pricing rule, the fares
// practised and priced and the text of the calculation, one row per ticket.
//
// Connection: the write connection it is built with (uConexaoPrecificacao.h). It opens no
// transaction: the row joins the caller's (the sale recording that has just written the
// ticket), and a lost lock goes up as it is, for that recording to run its round again. One
// instance serves one session and keeps nothing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Currency.h"
#include "platform/rpc/Module.h"
#include "pricing/uConexaoPrecificacao.h"

class TPrecificacaoMemoria : public TConexaoPrecificacao {
public:
    using Currency = platform::Currency;
    using TConexaoPrecificacao::TConexaoPrecificacao;


    // Stores the calculation memory of a ticket in the caller's transaction, if any.
    bool GravarMemoriaDeCalculo(int32_t iPassagem_Id, int32_t iPrecificacao_Id, Currency dTarifaPraticada,
                                Currency dTarifaPrecificada, const std::string& sTexto);
    // The same for a client: on TCP only for a ticket of the principal's agency (the
    // recording code calls the one above for the tickets it has just written).
    bool GravarMemoriaDeCalculoRemoto(int32_t iPassagem_Id, int32_t iPrecificacao_Id, Currency dTarifaPraticada,
                                      Currency dTarifaPrecificada, const std::string& sTexto);
};
