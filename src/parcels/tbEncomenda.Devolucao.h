// tbEncomenda.Devolucao: TCLEncomendaDevolucao, the return of a parcel on the entity model,
// with the name of the agent who registered it.
#pragma once

#include <cstdint>
#include <string>

#include "orm/uKaORM.Atributo.h"
#include "orm/uKaORM.Entidade.h"
#include "platform/core/DateTime.h"

class TCLEncomendaDevolucao : public orm::TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    int32_t Encomenda_Id = 0;
    int32_t Pessoa_Id_AgenteEmitente = 0;
    std::string Agente_Nome;
    platform::TDateTime DataRegistro;
    platform::TDateTime HoraRegistro;
    std::string CodigoDevolucao;
    std::string ComprovanteTEF;
    std::string Motivo;
    platform::TDateTime DataCaixa;
    ORM_ENTIDADE(TCLEncomendaDevolucao)
};

// Its properties are declared in parcels/uEntidadesEncomenda.cpp.
ORM_TRANSFER_DECLARADO(TCLEncomendaDevolucao)
