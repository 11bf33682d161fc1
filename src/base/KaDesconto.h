// KaDesconto: the discount rule (TKaDescontoRegra) and the ticket key (TKaDescontoBilhete)
// that the discount search carries. In the system's code both keep their fields private
// behind properties without the "F": here the members carry the property names and the
// wire the field names ("FPercentagem"), as type "KaDesconto.<Class>".
#pragma once

#include <cstdint>
#include <string>

#include "base/uTipo_Base.h"
#include "platform/core/Currency.h"
#include "platform/rpc/Transfer.h"

// A discount rule and the amounts it gives.
class TKaDescontoRegra {
public:
    int32_t Id = 0;
    std::string Descricao;
    platform::Currency Percentagem;
    std::string TipoTarifa;
    std::string MsgPassagem;
    std::string MsgVigencia;
    platform::Currency ValorCheio;
    platform::Currency ValorLiquido;
    platform::Currency ValorTarifa;

    // No rule: every amount 0, texts empty, and the full fare ("Cheia") as the fare type.
    void Limpar();
};

VELUMAR_TRANSFER_F(TKaDescontoRegra, "KaDesconto", Id, Descricao, Percentagem, TipoTarifa,
                   MsgPassagem, MsgVigencia, ValorCheio, ValorLiquido, ValorTarifa)

// The pre-printed form a discount is searched for: company, model, series and number.
class TKaDescontoBilhete {
public:
    std::string Empresa;
    std::string Modelo;
    std::string Serie;
    int32_t Numero = 0;
};

VELUMAR_TRANSFER_F(TKaDescontoBilhete, "KaDesconto", Empresa, Modelo, Serie, Numero)
