// tbRemessaEstoque: an agency shipment of forms (from an origin agency to a destination
// agency) with its items, its receipt and its reversal as the listings read them. The
// header owns its items.
#pragma once

#include <cstdint>
#include <string>

#include "orm/uKaORM.Atributo.h"
#include "orm/uKaORM.Entidade.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"
#include "stock/tbRemessaEstoque.Item.h"

class TCLRemessaEstoque : public orm::TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    std::string Lote;
    platform::TDateTime DataRemessa;
    platform::TDateTime HoraRemessa;
    int32_t Confirmada = 0;
    platform::TDateTime DataRecebimento;
    platform::TDateTime HoraRecebimento;
    std::string UsuarioRecebimento;
    int32_t Seccionamento_Id_Origem = 0;
    std::string Origem_Codigo;
    std::string Origem_Nome;
    int32_t Seccionamento_Id_Destino = 0;
    std::string Destino_Codigo;
    std::string Destino_Nome;
    platform::TDateTime Estorno_Data;
    platform::TDateTime Estorno_Hora;
    std::string Estorno_Obs;
    std::string Estorno_Usuario;
    platform::rpc::ObjectList<TCLRemessaEstoqueItem> Itens;
    ORM_ENTIDADE(TCLRemessaEstoque)
};

ORM_DECLARACAO(TCLRemessaEstoque, orm::TableName("RemessaEstoque"), orm::KeyField("Id"))
    .ORM_PROPRIEDADE(Id, orm::Campo({orm::ffKey}, orm::ftInteger, "", "", 8))
    .ORM_PROPRIEDADE(Lote, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftString, "", "Nº do lote", 25))
    .ORM_PROPRIEDADE(DataRemessa, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftDate, "",
                                             "Data da remessa", 13))
    .ORM_PROPRIEDADE(HoraRemessa, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftTime, "",
                                             "Hora da remessa", 15))
    .ORM_PROPRIEDADE(Confirmada, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftInteger,
                                            "IF(RemessaEstoque.Confirmada,1,0)", "Confirmada?", 12))
    .ORM_PROPRIEDADE(DataRecebimento, orm::Campo({orm::ffHistory}, orm::ftDate, "", "Data do recebimento", 15))
    .ORM_PROPRIEDADE(HoraRecebimento, orm::Campo({orm::ffHistory}, orm::ftTime, "", "Hora do recebimento", 15))
    .ORM_PROPRIEDADE(UsuarioRecebimento,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "UsuarioRec.Nome", "Usuário que recebeu", 35),
                     orm::Join("LEFT JOIN Usuarios AS UsuarioRec ON UsuarioRec.IdUser = "
                               "RemessaEstoque.Usuario_Id_Recebimento"))
    .ORM_PROPRIEDADE(Seccionamento_Id_Origem,
                     orm::Campo({orm::ffHistory}, orm::ftInteger, "RemessaEstoque.Seccionamento_Id_Origem",
                                "Seccionamento origem", 12),
                     orm::Join("LEFT JOIN Seccionamento AS Origem ON Origem.Id = RemessaEstoque.Seccionamento_Id_Origem"))
    .ORM_PROPRIEDADE(Origem_Codigo, orm::Campo({orm::ffReadOnly}, orm::ftString, "Origem.Codigo", "Código", 12))
    .ORM_PROPRIEDADE(Origem_Nome, orm::Campo({orm::ffReadOnly}, orm::ftString, "Origem.Nome", "Origem", 35))
    .ORM_PROPRIEDADE(Seccionamento_Id_Destino,
                     orm::Campo({orm::ffHistory}, orm::ftInteger, "RemessaEstoque.Seccionamento_Id_Destino",
                                "Seccionamento destino", 12),
                     orm::Join("LEFT JOIN Seccionamento AS Destino ON Destino.Id = RemessaEstoque.Seccionamento_Id_Destino"))
    .ORM_PROPRIEDADE(Destino_Codigo, orm::Campo({orm::ffReadOnly}, orm::ftString, "Destino.Codigo", "Código", 12))
    .ORM_PROPRIEDADE(Destino_Nome, orm::Campo({orm::ffReadOnly}, orm::ftString, "Destino.Nome", "Destino", 35))
    .ORM_PROPRIEDADE(Estorno_Data, orm::Campo({orm::ffReadOnly}, orm::ftDate, "Estorno.DataEstorno", "Data estorno", 13),
                     orm::Join("LEFT JOIN EstornoRemessaEstoque AS Estorno ON Estorno.RemessaEstoque_Id = RemessaEstoque.Id"))
    .ORM_PROPRIEDADE(Estorno_Hora, orm::Campo({orm::ffReadOnly}, orm::ftTime, "Estorno.HoraEstorno", "Hora estorno", 13))
    .ORM_PROPRIEDADE(Estorno_Obs, orm::Campo({orm::ffReadOnly}, orm::ftString, "Estorno.Obs", "Motivo estorno", 200))
    .ORM_PROPRIEDADE(Estorno_Usuario,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "UsuarioEstorno.Nome", "Usuário", 45),
                     orm::Join("LEFT JOIN Usuarios AS UsuarioEstorno ON UsuarioEstorno.IdUser = Estorno.Usuario_Id"))
    .ORM_PROPRIEDADE(Itens)
    .ORM_FIM

ORM_TRANSFER(TCLRemessaEstoque, "tbRemessaEstoque")
