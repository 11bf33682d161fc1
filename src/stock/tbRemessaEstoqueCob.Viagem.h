// tbRemessaEstoqueCob.Viagem: a trip of a conductor shipment, read with its line, departure
// and description.
#pragma once

#include <cstdint>
#include <string>

#include "orm/uKaORM.Atributo.h"
#include "orm/uKaORM.Entidade.h"
#include "platform/core/DateTime.h"

class TCLRemessaEstoqueCobViagem : public orm::TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    int32_t RemessaEstoqueCob_Id = 0;
    int32_t Viagem_Id = 0;
    std::string Linha_Codigo;
    platform::TDateTime Viagem_DataSaida;
    platform::TDateTime Viagem_HoraSaida;
    std::string Horario_Sentido;
    std::string Viagem_Descricao;
    ORM_ENTIDADE(TCLRemessaEstoqueCobViagem)
};

// Its properties are declared in stock/uEntidadesEstoque.cpp.
ORM_TRANSFER_DECLARADO(TCLRemessaEstoqueCobViagem)
