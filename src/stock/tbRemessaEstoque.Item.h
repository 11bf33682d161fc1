// tbRemessaEstoque.Item: one item of an agency shipment, a product's number interval
// (inclusive), read with the form identity of its product.
#pragma once

#include <cstdint>
#include <string>

#include "orm/uKaORM.Atributo.h"
#include "orm/uKaORM.Entidade.h"

// The joins that reach a form's product identity from an item table's Produto_Id.
#define ESTOQUE_JUNCAO_PRODUTO(TabelaItem)                                                            \
    "JOIN Produto ON Produto.Id = " TabelaItem ".Produto_Id "                                       \
    "LEFT JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa "               \
    "LEFT JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id "                         \
    "LEFT JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id "            \
    "LEFT JOIN SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id"

class TCLRemessaEstoqueItem : public orm::TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    int32_t RemessaEstoque_Id = 0;
    int32_t Produto_Id = 0;
    std::string Produto_Codigo;
    std::string Produto_Descricao;
    std::string Empresa_Codigo;
    std::string ModeloImpresso_Codigo;
    std::string SerieImpresso_Codigo;
    int32_t NumeroInicial = 0;
    int32_t NumeroFinal = 0;
    int32_t Quantidade = 0;  // not mapped: the client's count of the interval
    ORM_ENTIDADE(TCLRemessaEstoqueItem)
};

// Its properties are declared in stock/uEntidadesEstoque.cpp.
ORM_TRANSFER_DECLARADO(TCLRemessaEstoqueItem)
