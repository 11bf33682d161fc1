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

ORM_DECLARACAO(TCLRemessaEstoqueCobItem, orm::TableName("RemessaEstoqueCobItem"), orm::KeyField("Id"))
    .ORM_PROPRIEDADE(Id, orm::Campo({orm::ffKey}, orm::ftInteger, "", "", 8))
    .ORM_PROPRIEDADE(RemessaEstoqueCob_Id, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftInteger, "", "", 8))
    .ORM_PROPRIEDADE(Produto_Id,
                     orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired, orm::ffHistory}, orm::ftInteger,
                                "RemessaEstoqueCobItem.Produto_Id", "Produto", 12),
                     orm::Join(ESTOQUE_JUNCAO_PRODUTO("RemessaEstoqueCobItem")))
    .ORM_PROPRIEDADE(Produto_Codigo, orm::Campo({orm::ffReadOnly}, orm::ftString, "Produto.Codigo", "Produto", 10))
    .ORM_PROPRIEDADE(Produto_Descricao,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "Produto.Descricao", "Descrição do produto", 30))
    .ORM_PROPRIEDADE(Empresa_Codigo, orm::Campo({orm::ffReadOnly}, orm::ftString, "PessoaEmpresa.Codigo", "Empresa", 8))
    .ORM_PROPRIEDADE(ModeloImpresso_Codigo,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "ModeloImpresso.Codigo", "Modelo", 8))
    .ORM_PROPRIEDADE(SerieImpresso_Codigo, orm::Campo({orm::ffReadOnly}, orm::ftString, "SerieImpresso.Codigo", "Série", 5))
    .ORM_PROPRIEDADE(NumeroInicial, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired, orm::ffHistory},
                                               orm::ftInteger, "RemessaEstoqueCobItem.NumeroInicial", "Nº Inicial", 10))
    .ORM_PROPRIEDADE(NumeroFinal, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired, orm::ffHistory},
                                             orm::ftInteger, "RemessaEstoqueCobItem.NumeroFinal", "Nº final", 10))
    .ORM_PROPRIEDADE(Quantidade)
    .ORM_FIM

ORM_TRANSFER(TCLRemessaEstoqueCobItem, "tbRemessaEstoqueCob.Item")
