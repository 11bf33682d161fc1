// tbBaixaEstoque.Item: one item of a stock write-off, a product's number interval, with the
// kind of its form.
#pragma once

#include <cstdint>
#include <string>

#include "orm/uKaORM.Atributo.h"
#include "orm/uKaORM.Entidade.h"
#include "stock/tbRemessaEstoque.Item.h"

class TCLBaixaEstoqueItem : public orm::TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    int32_t BaixaEstoque_Id = 0;
    int32_t Produto_Id = 0;
    std::string Produto_Codigo;
    std::string Produto_Descricao;
    std::string Empresa_Codigo;
    std::string ModeloImpresso_Codigo;
    std::string SerieImpresso_Codigo;
    int32_t NumeroInicial = 0;
    int32_t NumeroFinal = 0;
    std::string ProdutoImpresso_Tipo;
    ORM_ENTIDADE(TCLBaixaEstoqueItem)
};

// Its properties are declared in stock/uEntidadesEstoque.cpp.
ORM_TRANSFER_DECLARADO(TCLBaixaEstoqueItem)
