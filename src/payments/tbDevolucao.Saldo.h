// tbDevolucao.Saldo: TCLDevolucaoSaldo, the payment of a refund's balance at an agency on
// the entity model; TemProtocolo tells whether the refund's protocol releases it.
#pragma once

#include <cstdint>
#include <string>

#include "orm/uKaORM.Atributo.h"
#include "orm/uKaORM.Entidade.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

class TCLDevolucaoSaldo : public orm::TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    int32_t DevolucaoPassagem_Id = 0;
    platform::TDateTime DataRegistro;
    platform::TDateTime HoraRegistro;
    int32_t AgenciaDevolveu_Id = 0;
    std::string AgenciaDevolveu_Codigo;
    std::string AgenciaDevolveu_Nome;
    int32_t Usuario_Id = 0;
    std::string Usuario_Login;
    platform::TDateTime DataCaixa;
    platform::TDateTime DataDevolucao;
    platform::Currency Valor;
    std::string TemProtocolo;
    ORM_ENTIDADE(TCLDevolucaoSaldo)
};

// Its properties are declared in payments/uEntidadesDevolucao.cpp.
ORM_TRANSFER_DECLARADO(TCLDevolucaoSaldo)
