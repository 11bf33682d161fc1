// tbDevolucao.Passagem: TCLDevolucaoPassagem, the refunded ticket as a refund item sees it
// (read only: never inserted nor updated).
#pragma once

#include <cstdint>
#include <string>

#include "orm/uKaORM.Atributo.h"
#include "orm/uKaORM.Entidade.h"
#include "platform/core/Currency.h"

class TCLDevolucaoPassagem : public orm::TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    std::string TipoBilh;
    std::string Passagem_Codigo;
    std::string Passagem_Modelo;
    std::string Passagem_Serie;
    std::string Passagem_Bilhete;
    platform::Currency Tarifa;
    platform::Currency Seguro;
    platform::Currency TaxaEmb;
    platform::Currency Pedagio;
    platform::Currency Balsa;
    platform::Currency IntermediacaoValor;
    platform::Currency TaxaServicoValor;
    platform::Currency TotalDesconto;
    std::string Itinerario;
    std::string Agencia_Codigo;
    ORM_ENTIDADE(TCLDevolucaoPassagem)
};

// Its properties are declared in payments/uEntidadesDevolucao.cpp.
ORM_TRANSFER_DECLARADO(TCLDevolucaoPassagem)
