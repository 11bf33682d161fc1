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

ORM_DECLARACAO(TCLBaixaEstoqueItem, orm::TableName("BaixaEstoqueItem"), orm::KeyField("Id"))
    .ORM_PROPRIEDADE(Id, orm::Campo({orm::ffKey}, orm::ftInteger, "", "", 8))
    .ORM_PROPRIEDADE(BaixaEstoque_Id, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftInteger, "", "", 8))
    .ORM_PROPRIEDADE(Produto_Id,
                     orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired, orm::ffHistory}, orm::ftInteger,
                                "BaixaEstoqueItem.Produto_Id", "Produto", 12),
                     orm::Join(ESTOQUE_JUNCAO_PRODUTO("BaixaEstoqueItem")))
    .ORM_PROPRIEDADE(Produto_Codigo, orm::Campo({orm::ffReadOnly}, orm::ftString, "Produto.Codigo", "Produto", 10))
    .ORM_PROPRIEDADE(Produto_Descricao,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "Produto.Descricao", "Descrição do produto", 30))
    .ORM_PROPRIEDADE(Empresa_Codigo, orm::Campo({orm::ffReadOnly}, orm::ftString, "PessoaEmpresa.Codigo", "Empresa", 8))
    .ORM_PROPRIEDADE(ModeloImpresso_Codigo,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "ModeloImpresso.Codigo", "Modelo", 8))
    .ORM_PROPRIEDADE(SerieImpresso_Codigo, orm::Campo({orm::ffReadOnly}, orm::ftString, "SerieImpresso.Codigo", "Série", 5))
    .ORM_PROPRIEDADE(NumeroInicial, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired, orm::ffHistory},
                                               orm::ftInteger, "BaixaEstoqueItem.NumeroInicial", "Nº Inicial", 10))
    .ORM_PROPRIEDADE(NumeroFinal, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired, orm::ffHistory},
                                             orm::ftInteger, "BaixaEstoqueItem.NumeroFinal", "Nº final", 10))
    .ORM_PROPRIEDADE(ProdutoImpresso_Tipo, orm::Campo({orm::ffReadOnly}, orm::ftString, "ProdutoImpresso.Tipo", "Tipo", 5))
    .ORM_FIM

ORM_TRANSFER(TCLBaixaEstoqueItem, "tbBaixaEstoque.Item")
