// tbEncomenda.Expedicao: TCLExpedicao, one dispatch leg of a parcel on the entity model:
// its trip with line and departure, both agencies with code and name, the kilometres of
// the stretch and whether the leg was moved to another trip.
#pragma once

#include <cstdint>
#include <string>

#include "orm/uKaORM.Atributo.h"
#include "orm/uKaORM.Entidade.h"
#include "platform/core/DateTime.h"

class TCLExpedicao : public orm::TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    int32_t Encomenda_Id = 0;
    int32_t Viagem_Id = 0;
    std::string Linha_Codigo;
    platform::TDateTime Viagem_DataSaida;
    platform::TDateTime Viagem_HoraSaida;
    int32_t Seccionamento_Id_Inicial = 0;
    std::string SeccInicial_Codigo;
    std::string SeccInicial_Nome;
    int32_t Seccionamento_Id_Final = 0;
    std::string SeccFinal_Codigo;
    std::string SeccFinal_Nome;
    int32_t KmTrecho = 0;
    std::string Transferido;
    ORM_ENTIDADE(TCLExpedicao)
};

ORM_DECLARACAO(TCLExpedicao, orm::TableName("EncomendaExpedicao"), orm::KeyField("Id"))
    .ORM_PROPRIEDADE(Id, orm::Campo({orm::ffKey}, orm::ftInteger, "EncomendaExpedicao.Id", "Id", 8))
    .ORM_PROPRIEDADE(Encomenda_Id, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired}, orm::ftInteger,
                                              "EncomendaExpedicao.Encomenda_Id", "Encomenda", 18))
    .ORM_PROPRIEDADE(Viagem_Id,
                     orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired}, orm::ftInteger,
                                "EncomendaExpedicao.Viagem_Id", "Viagem", 18),
                     orm::Join("JOIN Viagem ON Viagem.Id = EncomendaExpedicao.Viagem_Id JOIN Horario ON Horario.Id = "
                               "Viagem.Horario_Id JOIN Linha ON Linha.Id = Horario.Linha_Id "))
    .ORM_PROPRIEDADE(Linha_Codigo, orm::Campo({orm::ffReadOnly}, orm::ftString, "Linha.Codigo", "Linha", 25))
    .ORM_PROPRIEDADE(Viagem_DataSaida,
                     orm::Campo({orm::ffReadOnly}, orm::ftDate, "Viagem.DataSaida", "Data Saída", 15))
    .ORM_PROPRIEDADE(Viagem_HoraSaida,
                     orm::Campo({orm::ffReadOnly}, orm::ftTime, "Viagem.HoraSaida", "Hora Saída", 15))
    .ORM_PROPRIEDADE(Seccionamento_Id_Inicial,
                     orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftInteger,
                                "EncomendaExpedicao.Seccionamento_Id_Inicial", "Origem", 18),
                     orm::Join("JOIN Seccionamento SeccInicial ON SeccInicial.Id = "
                               "EncomendaExpedicao.Seccionamento_Id_Inicial "))
    .ORM_PROPRIEDADE(SeccInicial_Codigo,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "SeccInicial.Codigo", "Origem código", 13))
    .ORM_PROPRIEDADE(SeccInicial_Nome,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "SeccInicial.Nome", "Origem nome", 35))
    .ORM_PROPRIEDADE(Seccionamento_Id_Final,
                     orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftInteger,
                                "EncomendaExpedicao.Seccionamento_Id_Final", "Destino", 18),
                     orm::Join("JOIN Seccionamento SeccFinal ON SeccFinal.Id = "
                               "EncomendaExpedicao.Seccionamento_Id_Final "))
    .ORM_PROPRIEDADE(SeccFinal_Codigo,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "SeccFinal.Codigo", "Destino código", 13))
    .ORM_PROPRIEDADE(SeccFinal_Nome,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "SeccFinal.Nome", "Destino nome", 35))
    .ORM_PROPRIEDADE(KmTrecho, orm::Campo({orm::ffReadOnly}, orm::ftInteger,
                                          "(SELECT Func_LinhaKmTotal(Linha_Codigo,SeccInicial_Codigo,SeccFinal_Codigo))",
                                          "Km", 18))
    .ORM_PROPRIEDADE(Transferido,
                     orm::Campo({orm::ffReadOnly}, orm::ftString,
                                "IF(EncomendaTransferencia.Viagem_ID IS NULL, \"NÃO\", \"SIM\")", "Transferido", 18),
                     orm::Join("LEFT JOIN EncomendaTransferencia ON EncomendaTransferencia.EncomendaExpedicao_Id = "
                               "EncomendaExpedicao.Id "))
    .ORM_FIM

ORM_TRANSFER(TCLExpedicao, "tbEncomenda.Expedicao")
