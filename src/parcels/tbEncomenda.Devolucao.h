// tbEncomenda.Devolucao: TCLEncomendaDevolucao, the return of a parcel on the entity model,
// with the name of the agent who registered it.
#pragma once

#include <cstdint>
#include <string>

#include "orm/uKaORM.Atributo.h"
#include "orm/uKaORM.Entidade.h"
#include "platform/core/DateTime.h"

class TCLEncomendaDevolucao : public orm::TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    int32_t Encomenda_Id = 0;
    int32_t Pessoa_Id_AgenteEmitente = 0;
    std::string Agente_Nome;
    platform::TDateTime DataRegistro;
    platform::TDateTime HoraRegistro;
    std::string CodigoDevolucao;
    std::string ComprovanteTEF;
    std::string Motivo;
    platform::TDateTime DataCaixa;
    ORM_ENTIDADE(TCLEncomendaDevolucao)
};

ORM_DECLARACAO(TCLEncomendaDevolucao, orm::TableName("EncomendaDevolucao"), orm::KeyField("Id"))
    .ORM_PROPRIEDADE(Id, orm::Campo({orm::ffKey}, orm::ftInteger, "EncomendaDevolucao.Id", "Id", 8))
    .ORM_PROPRIEDADE(Encomenda_Id, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired}, orm::ftInteger,
                                              "EncomendaDevolucao.Encomenda_Id", "Encomenda", 18))
    .ORM_PROPRIEDADE(Pessoa_Id_AgenteEmitente,
                     orm::Campo({orm::ffRequired}, orm::ftInteger, "EncomendaDevolucao.Pessoa_Id_AgenteEmitente",
                                "Agente emitente", 13))
    .ORM_PROPRIEDADE(Agente_Nome, orm::Campo({orm::ffReadOnly}, orm::ftString, "Pessoa.Nome", "Agente", 35),
                     orm::Join("JOIN Pessoa ON Pessoa.Id = EncomendaDevolucao.Pessoa_Id_AgenteEmitente"))
    .ORM_PROPRIEDADE(DataRegistro, orm::Campo({}, orm::ftDate, "", "Data registro", 13))
    .ORM_PROPRIEDADE(HoraRegistro, orm::Campo({}, orm::ftTime, "", "Hora registro", 13))
    .ORM_PROPRIEDADE(CodigoDevolucao, orm::Campo({}, orm::ftString, "", "Código devolução", 25))
    .ORM_PROPRIEDADE(ComprovanteTEF, orm::Campo({}, orm::ftString, "", "TEF", 25))
    .ORM_PROPRIEDADE(Motivo, orm::Campo({orm::ffRequired}, orm::ftString, "", "Motivo", 50))
    .ORM_PROPRIEDADE(DataCaixa, orm::Campo({}, orm::ftDate, "", "Data caixa", 15))
    .ORM_FIM

ORM_TRANSFER(TCLEncomendaDevolucao, "tbEncomenda.Devolucao")
