// tbDevolucao.Cancel: TCLDevolucaoCancel, the reversal of a refund on the entity model.
#pragma once

#include <cstdint>
#include <string>

#include "orm/uKaORM.Atributo.h"
#include "orm/uKaORM.Entidade.h"
#include "platform/core/DateTime.h"

class TCLDevolucaoCancel : public orm::TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    int32_t DevolucaoPassagem_Id = 0;
    platform::TDateTime DataRegistro;
    platform::TDateTime HoraRegistro;
    int32_t Usuario_Id = 0;
    std::string Usuario_Login;
    std::string Obs;
    ORM_ENTIDADE(TCLDevolucaoCancel)
};

ORM_DECLARACAO(TCLDevolucaoCancel, orm::TableName("DevolucaoPassagemCancel"), orm::KeyField("Id"))
    .ORM_PROPRIEDADE(Id, orm::Campo({orm::ffKey}, orm::ftInteger, "DevolucaoPassagemCancel.Id", "Id", 8))
    .ORM_PROPRIEDADE(DevolucaoPassagem_Id,
                     orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftInteger,
                                "DevolucaoPassagemCancel.DevolucaoPassagem_Id", "Devolução passagem Id", 12))
    .ORM_PROPRIEDADE(DataRegistro, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftDateTime,
                                              "DevolucaoPassagemCancel.DataRegistro", "Data registro", 14))
    .ORM_PROPRIEDADE(HoraRegistro, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftTime,
                                              "DevolucaoPassagemCancel.HoraRegistro", "Hora registro", 14))
    .ORM_PROPRIEDADE(Usuario_Id,
                     orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftInteger,
                                "DevolucaoPassagemCancel.Usuario_Id", "Usuário Id", 15),
                     orm::Join("LEFT JOIN Usuarios ON Usuarios.IdUser = DevolucaoPassagemCancel.Usuario_Id"))
    .ORM_PROPRIEDADE(Usuario_Login, orm::Campo({orm::ffReadOnly}, orm::ftString, "Usuarios.Login", "Login", 25))
    .ORM_PROPRIEDADE(Obs, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftString, "DevolucaoPassagemCancel.Obs",
                                     "Observação", 50))
    .ORM_FIM

ORM_TRANSFER(TCLDevolucaoCancel, "tbDevolucao.Cancel")
