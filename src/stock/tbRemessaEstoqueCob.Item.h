// tbRemessaEstoqueCob.Item: one item of a conductor shipment, with the shape of an agency
// shipment's item.
#pragma once

#include <cstdint>
#include <string>

#include "orm/uKaORM.Atributo.h"
#include "orm/uKaORM.Entidade.h"
#include "stock/tbRemessaEstoque.Item.h"

class TCLRemessaEstoqueCobItem : public orm::TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    int32_t RemessaEstoqueCob_Id = 0;
    int32_t Produto_Id = 0;
    std::string Produto_Codigo;
    std::string Produto_Descricao;
    std::string Empresa_Codigo;
    std::string ModeloImpresso_Codigo;
    std::string SerieImpresso_Codigo;
    int32_t NumeroInicial = 0;
    int32_t NumeroFinal = 0;
    int32_t Quantidade = 0;  // not mapped: the client's count of the interval
    ORM_ENTIDADE(TCLRemessaEstoqueCobItem)
};

// Its properties are declared in stock/uEntidadesEstoque.cpp.
ORM_TRANSFER_DECLARADO(TCLRemessaEstoqueCobItem)
