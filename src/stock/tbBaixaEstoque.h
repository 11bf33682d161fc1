// tbBaixaEstoque: a stock write-off of forms at an agency (cancellation, consumption, loss
// or destruction) with its items, which it owns, and the plain object of its reversal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "orm/uKaORM.Atributo.h"
#include "orm/uKaORM.Entidade.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"
#include "stock/tbBaixaEstoque.Item.h"

class TCLBaixaEstoque : public orm::TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    int32_t Seccionamento_Id = 0;
    std::string Seccionamento_Codigo;
    std::string Seccionamento_Nome;
    platform::TDateTime DataBaixa;
    platform::TDateTime HoraBaixa;
    int32_t Confirmada = 0;
    std::string Obs;
    platform::TDateTime Estorno_Data;
    platform::TDateTime Estorno_Hora;
    std::string Estorno_Obs;
    std::string Estorno_Usuario;
    std::string Motivo;
    platform::rpc::ObjectList<TCLBaixaEstoqueItem> Itens;
    ORM_ENTIDADE(TCLBaixaEstoque)
};

// Its properties are declared in stock/uEntidadesEstoque.cpp.
ORM_TRANSFER_DECLARADO(TCLBaixaEstoque)

// The reversal of a write-off, as its client sends it.
class TCLEstornoBaixaEstoque {
public:
    int32_t Id = 0;
    int32_t BaixaEstoque_Id = 0;
    int32_t Usuario_Id = 0;
    platform::TDateTime DataHoraEstorno;
    std::string Obs;
};

// Its field table is built in stock/uEntidadesEstoque.cpp.
const ::platform::rpc::TransferInfo<TCLEstornoBaixaEstoque>& VelumarTransferInfo(const TCLEstornoBaixaEstoque*);
