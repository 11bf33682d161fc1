// tbDevolucao.Passagem: TCLDevolucaoPassagem, the refunded ticket as a refund item sees it
// (read only: never inserted nor updated).
#pragma once

#include <cstdint>
#include <string>

#include "orm/uKaORM.Atributo.h"
#include "orm/uKaORM.Entidade.h"
#include "platform/core/Currency.h"

class TCLDevolucaoPassagem : public orm::TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    std::string TipoBilh;
    std::string Passagem_Codigo;
    std::string Passagem_Modelo;
    std::string Passagem_Serie;
    std::string Passagem_Bilhete;
    platform::Currency Tarifa;
    platform::Currency Seguro;
    platform::Currency TaxaEmb;
    platform::Currency Pedagio;
    platform::Currency Balsa;
    platform::Currency IntermediacaoValor;
    platform::Currency TaxaServicoValor;
    platform::Currency TotalDesconto;
    std::string Itinerario;
    std::string Agencia_Codigo;
    ORM_ENTIDADE(TCLDevolucaoPassagem)
};

ORM_DECLARACAO(TCLDevolucaoPassagem, orm::TableName("DaROD.MSGPA50"), orm::KeyField("Id"))
    .ORM_PROPRIEDADE(Id, orm::Campo({orm::ffKey}, orm::ftInteger, "DaROD.MSGPA50.Id", "Id", 8))
    .ORM_PROPRIEDADE(TipoBilh, orm::Campo({orm::ffReadOnly}, orm::ftString, "DaROD.MSGPA50.TipoBilh", "Tipo bilhete", 10))
    .ORM_PROPRIEDADE(Passagem_Codigo, orm::Campo({orm::ffReadOnly}, orm::ftString, "DaROD.MSGPA50.Codigo", "Código", 10))
    .ORM_PROPRIEDADE(Passagem_Modelo, orm::Campo({orm::ffReadOnly}, orm::ftString, "DaROD.MSGPA50.Modelo", "Modelo", 10))
    .ORM_PROPRIEDADE(Passagem_Serie, orm::Campo({orm::ffReadOnly}, orm::ftString, "DaROD.MSGPA50.Serie", "Série", 10))
    .ORM_PROPRIEDADE(Passagem_Bilhete,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "DaROD.MSGPA50.Bilhete", "Bilhete", 10))
    .ORM_PROPRIEDADE(Tarifa, orm::Campo({orm::ffReadOnly}, orm::ftCurrency, "DaROD.MSGPA50.Tarifa", "Tarifa", 10))
    .ORM_PROPRIEDADE(Seguro, orm::Campo({orm::ffReadOnly}, orm::ftCurrency, "DaROD.MSGPA50.Seguro", "Seguro", 10))
    .ORM_PROPRIEDADE(TaxaEmb,
                     orm::Campo({orm::ffReadOnly}, orm::ftCurrency, "DaROD.MSGPA50.TaxaEmb", "Taxa de embarque", 10))
    .ORM_PROPRIEDADE(Pedagio, orm::Campo({orm::ffReadOnly}, orm::ftCurrency, "DaROD.MSGPA50.Pedagio", "Pedagio", 10))
    .ORM_PROPRIEDADE(Balsa, orm::Campo({orm::ffReadOnly}, orm::ftCurrency, "DaROD.MSGPA50.Balsa", "Balsa", 10))
    .ORM_PROPRIEDADE(IntermediacaoValor,
                     orm::Campo({orm::ffReadOnly}, orm::ftCurrency,
                                "(SELECT IntermediacaoValor FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = "
                                "DaROD.MSGPA50.Id)",
                                "IntermediacaoValor", 10))
    .ORM_PROPRIEDADE(TaxaServicoValor,
                     orm::Campo({orm::ffReadOnly}, orm::ftCurrency,
                                "(SELECT TaxaServicoValor FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = "
                                "DaROD.MSGPA50.Id)",
                                "TaxaServicoValor", 10))
    .ORM_PROPRIEDADE(TotalDesconto,
                     orm::Campo({orm::ffReadOnly}, orm::ftCurrency,
                                "(SELECT IFNULL(SUM(ValorDesconto), 0) FROM DaRod.DescontoItem  WHERE "
                                "DescontoItem.Empresa = DaROD.MSGPA50.Codigo    AND DescontoItem.Modelo = "
                                "TRIM(DaROD.MSGPA50.Modelo)    AND DescontoItem.Serie = TRIM(DaROD.MSGPA50.Serie)    AND "
                                "DescontoItem.Bilhete = DaROD.MSGPA50.Bilhete)",
                                "Total Desconto", 10))
    .ORM_PROPRIEDADE(Itinerario,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "CONCAT(Embarque.Nome, \" x \", Desembarque.Nome)",
                                "Itinerário", 50),
                     orm::Join("JOIN Seccionamento AS Embarque ON Embarque.Codigo = DaROD.MSGPA50.CodEmb JOIN "
                               "Seccionamento AS Desembarque ON Desembarque.Codigo = DaROD.MSGPA50.Desemb"))
    .ORM_PROPRIEDADE(Agencia_Codigo,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "Agencia.Codigo", "Agência Codigo", 10),
                     orm::Join("JOIN Seccionamento AS Agencia ON Agencia.Codigo = DaROD.MSGPA50.CodAgExt"))
    .ORM_FIM

ORM_TRANSFER(TCLDevolucaoPassagem, "tbDevolucao.Passagem")
