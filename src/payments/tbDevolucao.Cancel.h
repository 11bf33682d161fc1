// tbDevolucao.Cancel: TCLDevolucaoCancel, the reversal of a refund on the entity model.
#pragma once

#include <cstdint>
#include <string>

#include "orm/uKaORM.Atributo.h"
#include "orm/uKaORM.Entidade.h"
#include "platform/core/DateTime.h"

class TCLDevolucaoCancel : public orm::TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    int32_t DevolucaoPassagem_Id = 0;
    platform::TDateTime DataRegistro;
    platform::TDateTime HoraRegistro;
    int32_t Usuario_Id = 0;
    std::string Usuario_Login;
    std::string Obs;
    ORM_ENTIDADE(TCLDevolucaoCancel)
};

// Its properties are declared in payments/uEntidadesDevolucao.cpp.
ORM_TRANSFER_DECLARADO(TCLDevolucaoCancel)
