// tbRemessaEstoqueCob: a conductor shipment of forms (from an origin agency, carried by a
// conductor to a destination agency) with its items and trips, which it owns.
#pragma once

#include <cstdint>
#include <string>

#include "orm/uKaORM.Atributo.h"
#include "orm/uKaORM.Entidade.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"
#include "stock/tbRemessaEstoqueCob.Item.h"
#include "stock/tbRemessaEstoqueCob.Viagem.h"

class TCLRemessaEstoqueCob : public orm::TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    int32_t Seccionamento_Id_Origem = 0;
    std::string Origem_Codigo;
    std::string Origem_Nome;
    int32_t Seccionamento_Id_Destino = 0;
    std::string Destino_Codigo;
    std::string Destino_Nome;
    int32_t Pessoa_Id_Cobrador = 0;
    std::string Cobrador_Codigo;
    std::string Cobrador_NomeUsual;
    platform::TDateTime DataRemessa;
    platform::TDateTime HoraRemessa;
    int32_t Confirmada = 0;
    platform::TDateTime DataRecebimento;
    platform::TDateTime HoraRecebimento;
    std::string UsuarioRecebimento;
    platform::TDateTime Estorno_Data;
    platform::TDateTime Estorno_Hora;
    std::string Estorno_Obs;
    std::string Estorno_Usuario;
    platform::rpc::ObjectList<TCLRemessaEstoqueCobItem> Itens;
    platform::rpc::ObjectList<TCLRemessaEstoqueCobViagem> Viagens;
    ORM_ENTIDADE(TCLRemessaEstoqueCob)
};

// Its properties are declared in stock/uEntidadesEstoque.cpp.
ORM_TRANSFER_DECLARADO(TCLRemessaEstoqueCob)
