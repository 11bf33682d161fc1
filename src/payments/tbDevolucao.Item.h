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

// Its properties are declared in payments/uEntidadesDevolucao.cpp.
ORM_TRANSFER_DECLARADO(TCLDevolucaoPassagemItem)
