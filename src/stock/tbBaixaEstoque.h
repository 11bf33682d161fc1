// tbBaixaEstoque: a stock write-off of forms at an agency (cancellation, consumption, loss
// or destruction) with its items, which it owns, and the plain object of its reversal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "orm/uKaORM.Atributo.h"
#include "orm/uKaORM.Entidade.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"
#include "stock/tbBaixaEstoque.Item.h"

class TCLBaixaEstoque : public orm::TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    int32_t Seccionamento_Id = 0;
    std::string Seccionamento_Codigo;
    std::string Seccionamento_Nome;
    platform::TDateTime DataBaixa;
    platform::TDateTime HoraBaixa;
    int32_t Confirmada = 0;
    std::string Obs;
    platform::TDateTime Estorno_Data;
    platform::TDateTime Estorno_Hora;
    std::string Estorno_Obs;
    std::string Estorno_Usuario;
    std::string Motivo;
    platform::rpc::ObjectList<TCLBaixaEstoqueItem> Itens;
    ORM_ENTIDADE(TCLBaixaEstoque)
};

ORM_DECLARACAO(TCLBaixaEstoque, orm::TableName("BaixaEstoque"), orm::KeyField("Id"))
    .ORM_PROPRIEDADE(Id, orm::Campo({orm::ffKey}, orm::ftInteger, "", "", 8))
    .ORM_PROPRIEDADE(Seccionamento_Id,
                     orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired, orm::ffHistory}, orm::ftInteger,
                                "BaixaEstoque.Seccionamento_Id", "Seccionamento", 10),
                     orm::Join("LEFT JOIN Seccionamento ON Seccionamento.Id = BaixaEstoque.Seccionamento_Id"))
    .ORM_PROPRIEDADE(Seccionamento_Codigo, orm::Campo({orm::ffReadOnly}, orm::ftString, "Seccionamento.Codigo",
                                                      "Código do secciomanento", 12))
    .ORM_PROPRIEDADE(Seccionamento_Nome,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "Seccionamento.Nome", "Nome do seccionamento", 45))
    .ORM_PROPRIEDADE(DataBaixa, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftDate, "",
                                           "Data da baixa", 12))
    .ORM_PROPRIEDADE(HoraBaixa, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftTime, "", "Hora da baixa", 12))
    .ORM_PROPRIEDADE(Confirmada, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftInteger,
                                            "IF(BaixaEstoque.Confirmada,1,0)", "Confirmada?", 12))
    .ORM_PROPRIEDADE(Obs, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired, orm::ffHistory}, orm::ftString,
                                     "BaixaEstoque.Obs", "Observação", 255))
    .ORM_PROPRIEDADE(Estorno_Data, orm::Campo({orm::ffReadOnly}, orm::ftDate, "Estorno.DataEstorno", "Data do estorno", 12),
                     orm::Join("LEFT JOIN EstornoBaixaEstoque AS Estorno ON Estorno.BaixaEstoque_id = BaixaEstoque.Id "
                               "LEFT JOIN Usuarios AS UsuarioEstorno ON UsuarioEstorno.IdUser = Estorno.Usuario_Id"))
    .ORM_PROPRIEDADE(Estorno_Hora, orm::Campo({orm::ffReadOnly}, orm::ftTime, "Estorno.HoraEstorno", "Hora do estorno", 12))
    .ORM_PROPRIEDADE(Estorno_Obs, orm::Campo({orm::ffReadOnly}, orm::ftString, "Estorno.Obs", "Motivo do estorno", 255))
    .ORM_PROPRIEDADE(Estorno_Usuario,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "UsuarioEstorno.Nome", "Usuário que estornou", 45))
    .ORM_PROPRIEDADE(Motivo, orm::Campo({orm::ffInsert}, orm::ftString, "BaixaEstoque.Motivo", "Motivo da baixa", 80))
    .ORM_PROPRIEDADE(Itens)
    .ORM_FIM

ORM_TRANSFER(TCLBaixaEstoque, "tbBaixaEstoque")

// The reversal of a write-off, as its client sends it.
class TCLEstornoBaixaEstoque {
public:
    int32_t Id = 0;
    int32_t BaixaEstoque_Id = 0;
    int32_t Usuario_Id = 0;
    platform::TDateTime DataHoraEstorno;
    std::string Obs;
};

// Its field table inline: the stock library has no file of transfer definitions.
inline const ::platform::rpc::TransferInfo<TCLEstornoBaixaEstoque>& VelumarTransferInfo(const TCLEstornoBaixaEstoque*) {
    static const ::platform::rpc::TransferInfo<TCLEstornoBaixaEstoque> info(
        std::string("tbBaixaEstoque.TCLEstornoBaixaEstoque"),
        std::vector<::platform::rpc::TransferField<TCLEstornoBaixaEstoque>>{VELUMAR_PP_FOR_EACH(
            VELUMAR_TRANSFER_FIELD_, TCLEstornoBaixaEstoque, Id, BaixaEstoque_Id, Usuario_Id, DataHoraEstorno, Obs)});
    return info;
}
