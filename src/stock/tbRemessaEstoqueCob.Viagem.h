// tbRemessaEstoqueCob.Viagem: a trip of a conductor shipment, read with its line, departure
// and description.
#pragma once

#include <cstdint>
#include <string>

#include "orm/uKaORM.Atributo.h"
#include "orm/uKaORM.Entidade.h"
#include "platform/core/DateTime.h"

class TCLRemessaEstoqueCobViagem : public orm::TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    int32_t RemessaEstoqueCob_Id = 0;
    int32_t Viagem_Id = 0;
    std::string Linha_Codigo;
    platform::TDateTime Viagem_DataSaida;
    platform::TDateTime Viagem_HoraSaida;
    std::string Horario_Sentido;
    std::string Viagem_Descricao;
    ORM_ENTIDADE(TCLRemessaEstoqueCobViagem)
};

ORM_DECLARACAO(TCLRemessaEstoqueCobViagem, orm::TableName("RemessaEstoqueCobViagem"), orm::KeyField("Id"))
    .ORM_PROPRIEDADE(Id, orm::Campo({orm::ffKey}, orm::ftInteger, "", "", 8))
    .ORM_PROPRIEDADE(RemessaEstoqueCob_Id,
                     orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftInteger, "", "", 8))
    .ORM_PROPRIEDADE(Viagem_Id, orm::Campo({orm::ffHistory}, orm::ftInteger, "", "", 12))
    .ORM_PROPRIEDADE(Linha_Codigo, orm::Campo({orm::ffReadOnly}, orm::ftString, "Linha.Codigo", "Linha", 10),
                     orm::Join("LEFT JOIN Viagem ON Viagem.Id = RemessaEstoqueCobViagem.Viagem_Id "
                               "LEFT JOIN Horario ON Horario.Id = Viagem.Horario_Id "
                               "LEFT JOIN Linha ON Linha.Id = Horario.Linha_Id"))
    .ORM_PROPRIEDADE(Viagem_DataSaida, orm::Campo({orm::ffReadOnly}, orm::ftDate, "Viagem.DataSaida", "Data saída", 10))
    .ORM_PROPRIEDADE(Viagem_HoraSaida, orm::Campo({orm::ffReadOnly}, orm::ftTime, "Viagem.HoraSaida", "Hora saída", 8))
    .ORM_PROPRIEDADE(Horario_Sentido, orm::Campo({orm::ffReadOnly}, orm::ftString, "Horario.Sentido", "Sentido", 8))
    .ORM_PROPRIEDADE(Viagem_Descricao,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "Func_ViagemDescricao(Viagem.Id)", "Viagem", 40))
    .ORM_FIM

ORM_TRANSFER(TCLRemessaEstoqueCobViagem, "tbRemessaEstoqueCob.Viagem")
