// tbRemessaEstoque: an agency shipment of forms (from an origin agency to a destination
// agency) with its items, its receipt and its reversal as the listings read them. The
// header owns its items.
#pragma once

#include <cstdint>
#include <string>

#include "orm/uKaORM.Atributo.h"
#include "orm/uKaORM.Entidade.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"
#include "stock/tbRemessaEstoque.Item.h"

class TCLRemessaEstoque : public orm::TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    std::string Lote;
    platform::TDateTime DataRemessa;
    platform::TDateTime HoraRemessa;
    int32_t Confirmada = 0;
    platform::TDateTime DataRecebimento;
    platform::TDateTime HoraRecebimento;
    std::string UsuarioRecebimento;
    int32_t Seccionamento_Id_Origem = 0;
    std::string Origem_Codigo;
    std::string Origem_Nome;
    int32_t Seccionamento_Id_Destino = 0;
    std::string Destino_Codigo;
    std::string Destino_Nome;
    platform::TDateTime Estorno_Data;
    platform::TDateTime Estorno_Hora;
    std::string Estorno_Obs;
    std::string Estorno_Usuario;
    platform::rpc::ObjectList<TCLRemessaEstoqueItem> Itens;
    ORM_ENTIDADE(TCLRemessaEstoque)
};

// Its properties are declared in stock/uEntidadesEstoque.cpp.
ORM_TRANSFER_DECLARADO(TCLRemessaEstoque)
