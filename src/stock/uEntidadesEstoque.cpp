// The property declarations of the stock entities (write-offs, shipments and collection
// shipments with their items and trips), compiled here once: their headers only declare them
// (see ORM_DEFINICAO in orm/uKaORM.Atributo.h).
#include "stock/tbBaixaEstoque.Item.h"
#include "stock/tbBaixaEstoque.h"
#include "stock/tbRemessaEstoque.Item.h"
#include "stock/tbRemessaEstoque.h"
#include "stock/tbRemessaEstoqueCob.Item.h"
#include "stock/tbRemessaEstoqueCob.Viagem.h"
#include "stock/tbRemessaEstoqueCob.h"

// The form's product and number range, the same in every item table: Tabela names the
// item table. Properties of the entity that opens the declaration (ORM_PROPRIEDADE).
#define ESTOQUE_PROPRIEDADES_FORMULARIO(Tabela)                                                   \
    .ORM_PROPRIEDADE(Produto_Id,                                                                  \
                     orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired, orm::ffHistory}, \
                                orm::ftInteger, Tabela ".Produto_Id", "Produto", 12),            \
                     orm::Join(ESTOQUE_JUNCAO_PRODUTO(Tabela)))                                   \
    .ORM_PROPRIEDADE(Produto_Codigo,                                                              \
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "Produto.Codigo", "Produto", 10)) \
    .ORM_PROPRIEDADE(Produto_Descricao, orm::Campo({orm::ffReadOnly}, orm::ftString, "Produto.Descricao", \
                                                   "Descrição do produto", 30))                   \
    .ORM_PROPRIEDADE(Empresa_Codigo,                                                              \
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "PessoaEmpresa.Codigo", "Empresa", 8)) \
    .ORM_PROPRIEDADE(ModeloImpresso_Codigo,                                                       \
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "ModeloImpresso.Codigo", "Modelo", 8)) \
    .ORM_PROPRIEDADE(SerieImpresso_Codigo,                                                        \
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "SerieImpresso.Codigo", "Série", 5)) \
    .ORM_PROPRIEDADE(NumeroInicial, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired, orm::ffHistory}, \
                                               orm::ftInteger, Tabela ".NumeroInicial", "Nº Inicial", 10)) \
    .ORM_PROPRIEDADE(NumeroFinal, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired, orm::ffHistory}, \
                                             orm::ftInteger, Tabela ".NumeroFinal", "Nº final", 10))

// Maps each stock entity to its table, key field and columns, and gives it a transfer name, so one
// declaration serves both SQL and transfer. The ffReadOnly columns mostly come from joined tables.
// A join is attached to one property and its alias is then used by others, so removing the
// Seccionamento_Id_Origem property would leave Origem.Codigo without its table. Joins can also
// build on earlier ones: UsuarioEstorno is matched through Estorno, which has to be joined first.
// Headers list their item and trip collections as properties without a column. The write-off
// reversal has only a transfer description, built by hand at the end.
ORM_DEFINICAO(TCLBaixaEstoqueItem, orm::TableName("BaixaEstoqueItem"), orm::KeyField("Id"))
    .ORM_PROPRIEDADE(Id, orm::Campo({orm::ffKey}, orm::ftInteger, "", "", 8))
    .ORM_PROPRIEDADE(BaixaEstoque_Id, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftInteger, "", "", 8))
    ESTOQUE_PROPRIEDADES_FORMULARIO("BaixaEstoqueItem")
    .ORM_PROPRIEDADE(ProdutoImpresso_Tipo, orm::Campo({orm::ffReadOnly}, orm::ftString, "ProdutoImpresso.Tipo", "Tipo", 5))
    .ORM_FIM
ORM_TRANSFER_DEFINICAO(TCLBaixaEstoqueItem, "tbBaixaEstoque.Item")

ORM_DEFINICAO(TCLBaixaEstoque, orm::TableName("BaixaEstoque"), orm::KeyField("Id"))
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
ORM_TRANSFER_DEFINICAO(TCLBaixaEstoque, "tbBaixaEstoque")

ORM_DEFINICAO(TCLRemessaEstoqueItem, orm::TableName("RemessaEstoqueItem"), orm::KeyField("Id"))
    .ORM_PROPRIEDADE(Id, orm::Campo({orm::ffKey}, orm::ftInteger, "", "", 8))
    .ORM_PROPRIEDADE(RemessaEstoque_Id, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftInteger, "", "", 8))
    ESTOQUE_PROPRIEDADES_FORMULARIO("RemessaEstoqueItem")
    .ORM_PROPRIEDADE(Quantidade)
    .ORM_FIM
ORM_TRANSFER_DEFINICAO(TCLRemessaEstoqueItem, "tbRemessaEstoque.Item")

ORM_DEFINICAO(TCLRemessaEstoque, orm::TableName("RemessaEstoque"), orm::KeyField("Id"))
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
ORM_TRANSFER_DEFINICAO(TCLRemessaEstoque, "tbRemessaEstoque")

ORM_DEFINICAO(TCLRemessaEstoqueCobItem, orm::TableName("RemessaEstoqueCobItem"), orm::KeyField("Id"))
    .ORM_PROPRIEDADE(Id, orm::Campo({orm::ffKey}, orm::ftInteger, "", "", 8))
    .ORM_PROPRIEDADE(RemessaEstoqueCob_Id, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftInteger, "", "", 8))
    ESTOQUE_PROPRIEDADES_FORMULARIO("RemessaEstoqueCobItem")
    .ORM_PROPRIEDADE(Quantidade)
    .ORM_FIM
ORM_TRANSFER_DEFINICAO(TCLRemessaEstoqueCobItem, "tbRemessaEstoqueCob.Item")

ORM_DEFINICAO(TCLRemessaEstoqueCobViagem, orm::TableName("RemessaEstoqueCobViagem"), orm::KeyField("Id"))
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
ORM_TRANSFER_DEFINICAO(TCLRemessaEstoqueCobViagem, "tbRemessaEstoqueCob.Viagem")

ORM_DEFINICAO(TCLRemessaEstoqueCob, orm::TableName("RemessaEstoqueCob"), orm::KeyField("Id"))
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
ORM_TRANSFER_DEFINICAO(TCLRemessaEstoqueCob, "tbRemessaEstoqueCob")

const ::platform::rpc::TransferInfo<TCLEstornoBaixaEstoque>& VelumarTransferInfo(const TCLEstornoBaixaEstoque*) {
    // A function-local static is built on the first call, and the language guarantees that
    // concurrent first calls build it once. The pointer parameter is unnamed and never read: its
    // type alone selects this overload, so a null pointer of the right type is enough. The field
    // list is written out by hand, so a member added to the class is not described here until its
    // name is added too. The moment of reversal is a single field, DataHoraEstorno, whereas
    // TCLBaixaEstoque shows it as the separate Estorno_Data and Estorno_Hora.
    static const ::platform::rpc::TransferInfo<TCLEstornoBaixaEstoque> info(
        std::string("tbBaixaEstoque.TCLEstornoBaixaEstoque"),
        std::vector<::platform::rpc::TransferField<TCLEstornoBaixaEstoque>>{VELUMAR_PP_FOR_EACH(
            VELUMAR_TRANSFER_FIELD_, TCLEstornoBaixaEstoque, Id, BaixaEstoque_Id, Usuario_Id, DataHoraEstorno, Obs)});
    // The reference stays valid after the call because the object is static, and each call returns
    // the same one.
    return info;
}
