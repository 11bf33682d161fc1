// tbEncomenda.Expedicao: TCLExpedicao, one dispatch leg of a parcel on the entity model:
// its trip with line and departure, both agencies with code and name, the kilometres of
// the stretch and whether the leg was moved to another trip.
#pragma once

#include <cstdint>
#include <string>

#include "orm/uKaORM.Atributo.h"
#include "orm/uKaORM.Entidade.h"
#include "platform/core/DateTime.h"

class TCLExpedicao : public orm::TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    int32_t Encomenda_Id = 0;
    int32_t Viagem_Id = 0;
    std::string Linha_Codigo;
    platform::TDateTime Viagem_DataSaida;
    platform::TDateTime Viagem_HoraSaida;
    int32_t Seccionamento_Id_Inicial = 0;
    std::string SeccInicial_Codigo;
    std::string SeccInicial_Nome;
    int32_t Seccionamento_Id_Final = 0;
    std::string SeccFinal_Codigo;
    std::string SeccFinal_Nome;
    int32_t KmTrecho = 0;
    std::string Transferido;
    ORM_ENTIDADE(TCLExpedicao)
};

// Its properties are declared in parcels/uEntidadesEncomenda.cpp.
ORM_TRANSFER_DECLARADO(TCLExpedicao)
