// tbDevolucao.Saldo: TCLDevolucaoSaldo, the payment of a refund's balance at an agency on
// the entity model; TemProtocolo tells whether the refund's protocol releases it.
#pragma once

#include <cstdint>
#include <string>

#include "orm/uKaORM.Atributo.h"
#include "orm/uKaORM.Entidade.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

class TCLDevolucaoSaldo : public orm::TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    int32_t DevolucaoPassagem_Id = 0;
    platform::TDateTime DataRegistro;
    platform::TDateTime HoraRegistro;
    int32_t AgenciaDevolveu_Id = 0;
    std::string AgenciaDevolveu_Codigo;
    std::string AgenciaDevolveu_Nome;
    int32_t Usuario_Id = 0;
    std::string Usuario_Login;
    platform::TDateTime DataCaixa;
    platform::TDateTime DataDevolucao;
    platform::Currency Valor;
    std::string TemProtocolo;
    ORM_ENTIDADE(TCLDevolucaoSaldo)
};

ORM_DECLARACAO(TCLDevolucaoSaldo, orm::TableName("DevolucaoPassagemSaldo"), orm::KeyField("Id"))
    .ORM_PROPRIEDADE(Id, orm::Campo({orm::ffKey}, orm::ftInteger, "DevolucaoPassagemSaldo.Id", "Id", 8))
    .ORM_PROPRIEDADE(DevolucaoPassagem_Id,
                     orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftInteger,
                                "DevolucaoPassagemSaldo.DevolucaoPassagem_Id", "Devolução de passagem", 12))
    .ORM_PROPRIEDADE(DataRegistro, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftDateTime,
                                              "DevolucaoPassagemSaldo.DataRegistro", "Data registro", 14))
    .ORM_PROPRIEDADE(HoraRegistro, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftDateTime,
                                              "DevolucaoPassagemSaldo.HoraRegistro", "Hora registro", 14))
    .ORM_PROPRIEDADE(AgenciaDevolveu_Id, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftInteger,
                                                    "DevolucaoPassagemSaldo.Seccionamento_Id_Devolveu", "Agência", 10))
    .ORM_PROPRIEDADE(AgenciaDevolveu_Codigo,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "Seccionamento.Codigo", "Agência código", 10),
                     orm::Join("LEFT JOIN Seccionamento ON Seccionamento.Id = "
                               "DevolucaoPassagemSaldo.Seccionamento_Id_Devolveu"))
    .ORM_PROPRIEDADE(AgenciaDevolveu_Nome,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "Seccionamento.Nome", "Agência nome", 25))
    .ORM_PROPRIEDADE(Usuario_Id, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftInteger,
                                            "DevolucaoPassagemSaldo.Usuario_Id_Devolveu", "Usuário", 10))
    .ORM_PROPRIEDADE(Usuario_Login, orm::Campo({orm::ffReadOnly}, orm::ftString, "Usuarios.Login", "Login", 25),
                     orm::Join("LEFT JOIN Usuarios ON Usuarios.IdUser = DevolucaoPassagemSaldo.Usuario_Id_Devolveu"))
    .ORM_PROPRIEDADE(DataCaixa, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftDateTime,
                                           "DevolucaoPassagemSaldo.DataCaixa", "Data caixa", 14))
    .ORM_PROPRIEDADE(DataDevolucao, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftDateTime,
                                               "DevolucaoPassagemSaldo.DataDevolucao", "Data devolução", 14))
    .ORM_PROPRIEDADE(Valor, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftCurrency, "DevolucaoPassagemSaldo.Valor",
                                       "Valor", 15))
    .ORM_PROPRIEDADE(TemProtocolo,
                     orm::Campo({orm::ffReadOnly}, orm::ftString,
                                "IF(DevolucaoPassagem.Protocolo IS NULL, \"Pagamento de saldo ainda não disponível\", "
                                "\"Pagamento de saldo disponível\")",
                                "Tem protocolo", 25),
                     orm::Join("LEFT JOIN DevolucaoPassagem ON DevolucaoPassagem.Id = "
                               "DevolucaoPassagemSaldo.DevolucaoPassagem_Id"))
    .ORM_FIM

ORM_TRANSFER(TCLDevolucaoSaldo, "tbDevolucao.Saldo")
