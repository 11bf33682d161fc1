// tbDevolucao.Item: TCLDevolucaoPassagemItem, one ticket of a refund on the entity model,
// with its ticket (Passagem) and what the loading code works out for it (the properties
// without a column: total, fine, receipt code, flags, sale and ALP).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "orm/uKaORM.Atributo.h"
#include "orm/uKaORM.Entidade.h"
#include "payments/tbDevolucao.Passagem.h"
#include "platform/core/Currency.h"

class TCLDevolucaoPassagemItem : public orm::TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    int32_t DevolucaoPassagem_Id = 0;
    int32_t MSGPA50_Id = 0;
    double Comissao = 0;
    double DiferencaTrecho = 0;
    int32_t Credito = 0;
    std::shared_ptr<TCLDevolucaoPassagem> Passagem = std::make_shared<TCLDevolucaoPassagem>();
    platform::Currency Total;
    platform::Currency Multa;
    std::string CodigoRecebimento;
    bool IdosoParcial = false;
    int32_t eForaDoPrazo = 0;
    bool eSemEventoNaoEmbarque = false;
    bool eComEventoNaoEmbarque = false;
    int32_t Venda_Id = 0;
    int32_t ALP_Id = 0;
    platform::Currency ValorDinheiro;
    platform::Currency ValorCredito;
    ORM_ENTIDADE(TCLDevolucaoPassagemItem)
};

ORM_DECLARACAO(TCLDevolucaoPassagemItem, orm::TableName("DevolucaoPassagemItem"), orm::KeyField("Id"))
    .ORM_PROPRIEDADE(Id, orm::Campo({orm::ffKey}, orm::ftInteger, "DevolucaoPassagemItem.Id", "Id", 8))
    .ORM_PROPRIEDADE(DevolucaoPassagem_Id,
                     orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftInteger,
                                "DevolucaoPassagemItem.DevolucaoPassagem_Id", "Devolução passagem Id", 12))
    .ORM_PROPRIEDADE(MSGPA50_Id, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired, orm::ffHistory},
                                            orm::ftInteger, "DevolucaoPassagemItem.MSGPA50_Id", "Passagem Id", 15))
    .ORM_PROPRIEDADE(Comissao, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftCurrency,
                                          "DevolucaoPassagemItem.Comissao", "Comissão", 18))
    .ORM_PROPRIEDADE(DiferencaTrecho, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftCurrency,
                                                 "DevolucaoPassagemItem.DiferencaTrecho", "Diferença de trecho", 18))
    .ORM_PROPRIEDADE(Credito, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftInteger,
                                         "IF(DevolucaoPassagemItem.Credito,1,0)", "Crédito", 15))
    .ORM_PROPRIEDADE(Passagem, orm::Lista("MSGPA50_Id"))
    .ORM_PROPRIEDADE(Total)
    .ORM_PROPRIEDADE(Multa)
    .ORM_PROPRIEDADE(CodigoRecebimento)
    .ORM_PROPRIEDADE(IdosoParcial)
    .ORM_PROPRIEDADE(eForaDoPrazo, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftInteger,
                                              "IF(DevolucaoPassagemItem.eForaDoPrazo,1,0)", "Fora do Prazo", 15))
    .ORM_PROPRIEDADE(eSemEventoNaoEmbarque)
    .ORM_PROPRIEDADE(eComEventoNaoEmbarque)
    .ORM_PROPRIEDADE(Venda_Id)
    .ORM_PROPRIEDADE(ALP_Id)
    .ORM_PROPRIEDADE(ValorDinheiro, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftCurrency,
                                               "DevolucaoPassagemItem.ValorDinheiro", "Valor em dinheiro", 18))
    .ORM_PROPRIEDADE(ValorCredito, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftCurrency,
                                              "DevolucaoPassagemItem.ValorCredito", "Valor em cartão de crédito", 18))
    .ORM_FIM

ORM_TRANSFER(TCLDevolucaoPassagemItem, "tbDevolucao.Item")
