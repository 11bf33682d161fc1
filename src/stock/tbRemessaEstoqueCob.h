// tbRemessaEstoqueCob: a conductor shipment of forms (from an origin agency, carried by a
// conductor to a destination agency) with its items and trips, which it owns.
#pragma once

#include <cstdint>
#include <string>

#include "orm/uKaORM.Atributo.h"
#include "orm/uKaORM.Entidade.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"
#include "stock/tbRemessaEstoqueCob.Item.h"
#include "stock/tbRemessaEstoqueCob.Viagem.h"

class TCLRemessaEstoqueCob : public orm::TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    int32_t Seccionamento_Id_Origem = 0;
    std::string Origem_Codigo;
    std::string Origem_Nome;
    int32_t Seccionamento_Id_Destino = 0;
    std::string Destino_Codigo;
    std::string Destino_Nome;
    int32_t Pessoa_Id_Cobrador = 0;
    std::string Cobrador_Codigo;
    std::string Cobrador_NomeUsual;
    platform::TDateTime DataRemessa;
    platform::TDateTime HoraRemessa;
    int32_t Confirmada = 0;
    platform::TDateTime DataRecebimento;
    platform::TDateTime HoraRecebimento;
    std::string UsuarioRecebimento;
    platform::TDateTime Estorno_Data;
    platform::TDateTime Estorno_Hora;
    std::string Estorno_Obs;
    std::string Estorno_Usuario;
    platform::rpc::ObjectList<TCLRemessaEstoqueCobItem> Itens;
    platform::rpc::ObjectList<TCLRemessaEstoqueCobViagem> Viagens;
    ORM_ENTIDADE(TCLRemessaEstoqueCob)
};

ORM_DECLARACAO(TCLRemessaEstoqueCob, orm::TableName("RemessaEstoqueCob"), orm::KeyField("Id"))
    .ORM_PROPRIEDADE(Id, orm::Campo({orm::ffKey}, orm::ftInteger, "", "", 8))
    .ORM_PROPRIEDADE(Seccionamento_Id_Origem,
                     orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftInteger,
                                "RemessaEstoqueCob.Seccionamento_Id_Origem", "Seccionamento de origem", 8),
                     orm::Join("LEFT JOIN Seccionamento AS Origem ON Origem.Id = RemessaEstoqueCob.Seccionamento_Id_Origem"))
    .ORM_PROPRIEDADE(Origem_Codigo, orm::Campo({orm::ffReadOnly}, orm::ftString, "Origem.Codigo", "Código origem", 12))
    .ORM_PROPRIEDADE(Origem_Nome, orm::Campo({orm::ffReadOnly}, orm::ftString, "Origem.Nome", "Origem", 45))
    .ORM_PROPRIEDADE(Seccionamento_Id_Destino,
                     orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftInteger,
                                "RemessaEstoqueCob.Seccionamento_Id_Destino", "Seccionamento de destino", 8),
                     orm::Join("LEFT JOIN Seccionamento AS Destino ON Destino.Id = RemessaEstoqueCob.Seccionamento_Id_Destino"))
    .ORM_PROPRIEDADE(Destino_Codigo, orm::Campo({orm::ffReadOnly}, orm::ftString, "Destino.Codigo", "Código destino", 12))
    .ORM_PROPRIEDADE(Destino_Nome, orm::Campo({orm::ffReadOnly}, orm::ftString, "Destino.Nome", "Destino", 45))
    .ORM_PROPRIEDADE(Pessoa_Id_Cobrador,
                     orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftInteger,
                                "RemessaEstoqueCob.Pessoa_Id_Cobrador", "Cobrador", 8),
                     orm::Join("LEFT JOIN (SELECT Pessoa.Id, PessoaFuncionario.Codigo, Pessoa.NomeUsual FROM Pessoa "
                               "JOIN PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = Pessoa.Id) AS Cobrador "
                               "ON Cobrador.Id = RemessaEstoqueCob.Pessoa_Id_Cobrador"))
    .ORM_PROPRIEDADE(Cobrador_Codigo,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "Cobrador.Codigo", "Código do cobrador", 12))
    .ORM_PROPRIEDADE(Cobrador_NomeUsual, orm::Campo({orm::ffReadOnly}, orm::ftString, "Cobrador.NomeUsual", "Cobrador", 45))
    .ORM_PROPRIEDADE(DataRemessa, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftDate,
                                             "RemessaEstoqueCob.DataRemessa", "Data da remessa", 12))
    .ORM_PROPRIEDADE(HoraRemessa, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftTime,
                                             "RemessaEstoqueCob.HoraRemessa", "Hora da remessa", 12))
    .ORM_PROPRIEDADE(Confirmada, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftInteger,
                                            "IF(RemessaEstoqueCob.Confirmada,1,0)", "Confirmada?", 12))
    .ORM_PROPRIEDADE(DataRecebimento, orm::Campo({orm::ffHistory}, orm::ftDate, "RemessaEstoqueCob.DataRecebimento",
                                                 "Data do recebimento", 15))
    .ORM_PROPRIEDADE(HoraRecebimento, orm::Campo({orm::ffHistory}, orm::ftTime, "RemessaEstoqueCob.HoraRecebimento",
                                                 "Hora do recebimento", 15))
    .ORM_PROPRIEDADE(UsuarioRecebimento,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "UsuarioRec.Nome", "Usuário que recebeu", 35),
                     orm::Join("LEFT JOIN Usuarios AS UsuarioRec ON UsuarioRec.IdUser = "
                               "RemessaEstoqueCob.Usuario_Id_Recebimento"))
    .ORM_PROPRIEDADE(Estorno_Data, orm::Campo({orm::ffReadOnly}, orm::ftDate, "Estorno.DataEstorno", "Data estorno", 13),
                     orm::Join("LEFT JOIN EstornoRemessaEstoqueCob AS Estorno ON Estorno.RemessaEstoqueCob_Id = "
                               "RemessaEstoqueCob.Id"))
    .ORM_PROPRIEDADE(Estorno_Hora, orm::Campo({orm::ffReadOnly}, orm::ftTime, "Estorno.HoraEstorno", "Hora estorno", 13))
    .ORM_PROPRIEDADE(Estorno_Obs, orm::Campo({orm::ffReadOnly}, orm::ftString, "Estorno.Obs", "Motivo estorno", 200))
    .ORM_PROPRIEDADE(Estorno_Usuario,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "UsuarioEstorno.Nome", "Usuário", 45),
                     orm::Join("LEFT JOIN Usuarios AS UsuarioEstorno ON UsuarioEstorno.IdUser = Estorno.Usuario_Id"))
    .ORM_PROPRIEDADE(Itens)
    .ORM_PROPRIEDADE(Viagens)
    .ORM_FIM

ORM_TRANSFER(TCLRemessaEstoqueCob, "tbRemessaEstoqueCob")
