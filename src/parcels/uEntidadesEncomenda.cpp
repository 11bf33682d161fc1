// The property declarations of the parcel entities (the parcel, its return and its dispatches),
// compiled here once: their headers only declare them (see ORM_DEFINICAO in
// orm/uKaORM.Atributo.h).
#include "parcels/tbEncomenda.Devolucao.h"
#include "parcels/tbEncomenda.Expedicao.h"
#include "parcels/tbEncomenda.h"

// Describes the parcel, its legs and its return to the entity mapper: each property gets flags, a
// type, an SQL expression, a label and sometimes the join its expression needs. A join is written
// once and serves other properties, so SeccInicial_Nome depends on the alias joined at
// Seccionamento_Id_Inicial, and Remetente_Nome on the one joined at Remetente_Docto. The leg's
// trip and section joins are inner, so a leg without one of those rows is not selected; the
// parcel's are left joins and keep it. KmTrecho's expression uses names of sibling properties, so
// renaming those affects it. Joined values are flagged ffReadOnly.
ORM_DEFINICAO(TCLEncomendaDevolucao, orm::TableName("EncomendaDevolucao"), orm::KeyField("Id"))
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
ORM_TRANSFER_DEFINICAO(TCLEncomendaDevolucao, "tbEncomenda.Devolucao")

ORM_DEFINICAO(TCLExpedicao, orm::TableName("EncomendaExpedicao"), orm::KeyField("Id"))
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
ORM_TRANSFER_DEFINICAO(TCLExpedicao, "tbEncomenda.Expedicao")

ORM_DEFINICAO(TCLEncomenda, orm::TableName("Encomenda"), orm::KeyField("Id"))
    .ORM_PROPRIEDADE(Id, orm::Campo({orm::ffKey}, orm::ftInteger, "Encomenda.Id", "Id", 8),
                     orm::Join("LEFT JOIN EncomendaPagamento ON EncomendaPagamento.Encomenda_Id = Encomenda.Id "))
    .ORM_PROPRIEDADE(Seccionamento_Id_AgenciaEmitente,
                     orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired}, orm::ftInteger,
                                "Encomenda.Seccionamento_Id_AgenciaEmitente", "Agência emitente", 12),
                     orm::Join("LEFT JOIN Seccionamento AS AgenciaEmitente ON AgenciaEmitente.Id = "
                               "Encomenda.Seccionamento_Id_AgenciaEmitente"))
    .ORM_PROPRIEDADE(Pessoa_Id_AgenteEmitente,
                     orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired, orm::ffHistory}, orm::ftInteger,
                                "Encomenda.Pessoa_Id_AgenteEmitente", "Agente Id", 12),
                     orm::Join("LEFT JOIN Pessoa PessoaAgente ON PessoaAgente.Id = Encomenda.Pessoa_Id_AgenteEmitente "
                               "LEFT JOIN PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = PessoaAgente.Id"))
    .ORM_PROPRIEDADE(Pessoa_Id_Remetente,
                     orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired, orm::ffHistory}, orm::ftInteger,
                                "Encomenda.Pessoa_Id_Remetente", "Remetente Id", 15))
    .ORM_PROPRIEDADE(Pessoa_Id_Destinatario, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftInteger,
                                                        "Encomenda.Pessoa_Id_Destinatario", "Destinatário", 12))
    .ORM_PROPRIEDADE(Pessoa_Docto_Destinatario,
                     orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftString,
                                "Encomenda.Pessoa_Docto_Destinatario", "Documento", 20))
    .ORM_PROPRIEDADE(Pessoa_Nome_Destinatario,
                     orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired}, orm::ftString,
                                "Encomenda.Pessoa_Nome_Destinatario", "Destinatário", 50))
    .ORM_PROPRIEDADE(Pessoa_Telefone_Destinatario,
                     orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftString,
                                "Encomenda.Pessoa_Telefone_Destinatario", "Telefone", 25))
    .ORM_PROPRIEDADE(DataRegistro, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftDate, "Encomenda.DataRegistro",
                                              "Data registro", 12))
    .ORM_PROPRIEDADE(EncomendaDescontoAutorizado_Id,
                     orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftInteger,
                                "Encomenda.EncomendaDescontoAutorizado_Id", "Desconto autorizado", 12))
    .ORM_PROPRIEDADE(HoraRegistro, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftTime, "Encomenda.HoraRegistro",
                                              "Hora registro", 12))
    .ORM_PROPRIEDADE(Cortesia, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftInteger,
                                          "IF(Encomenda.Cortesia,1,0)", "Cortesia", 10))
    .ORM_PROPRIEDADE(ValorDeclarado, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftCurrency,
                                                "Encomenda.ValorDeclarado", "Valor declarado", 15))
    .ORM_PROPRIEDADE(ValorTarifa, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftCurrency, "Encomenda.ValorTarifa",
                                             "Valor tarifa", 15))
    .ORM_PROPRIEDADE(FormaPagamento, orm::Campo({orm::ffReadOnly}, orm::ftString, "EncomendaPagamento.Tipo ",
                                                "Forma de pagamento", 50))
    .ORM_PROPRIEDADE(Confirmada, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftInteger,
                                            "IF(Encomenda.Confirmada,1,0)", "Confirmada?", 12))
    .ORM_PROPRIEDADE(DataCaixa, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftDateTime, "Encomenda.DataCaixa",
                                           "Data caixa", 12))
    .ORM_PROPRIEDADE(Obs, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftString, "Encomenda.Obs", "Observação", 200))
    .ORM_PROPRIEDADE(Objeto, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftString, "Encomenda.Objeto", "Objeto", 50))
    .ORM_PROPRIEDADE(AgenciaEmitente_Codigo,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "AgenciaEmitente.Codigo", "Código", 12))
    .ORM_PROPRIEDADE(AgenciaEmitente_Nome,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "AgenciaEmitente.Nome", "Nome", 12))
    .ORM_PROPRIEDADE(AgenteEmitente_Codigo,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "PessoaFuncionario.CodigoSAT", "Código", 12))
    .ORM_PROPRIEDADE(AgenteEmitente_Nome,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "PessoaAgente.NomeUsual", "Agente", 35))
    .ORM_PROPRIEDADE(Remetente_Docto,
                     orm::Campo({orm::ffReadOnly}, orm::ftString,
                                "IF(PessoaRemetente.Tipo = \"Fisica\", PessoaFisicaRemetente.CPF, "
                                "PessoaJuridicaRemetente.CNPJ)",
                                "Remetente documento", 20),
                     orm::Join("LEFT JOIN Pessoa PessoaRemetente ON PessoaRemetente.Id = Encomenda.Pessoa_Id_Remetente "
                               "LEFT JOIN PessoaFisica PessoaFisicaRemetente ON PessoaFisicaRemetente.Pessoa_Id = "
                               "PessoaRemetente.Id LEFT JOIN PessoaJuridica PessoaJuridicaRemetente ON "
                               "PessoaJuridicaRemetente.Pessoa_Id = PessoaRemetente.Id "))
    .ORM_PROPRIEDADE(Remetente_Nome, orm::Campo({orm::ffReadOnly}, orm::ftString, "PessoaRemetente.Nome", "", 35))
    .ORM_PROPRIEDADE(Remetente_Telefone,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "PessoaRemetente.Telefone1", "", 18))
    .ORM_PROPRIEDADE(CaixaTipo, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftInteger, "Encomenda.CaixaTipo",
                                           "Tipo de caixa", 12))
    .ORM_PROPRIEDADE(Expedicao, orm::Lista("Encomenda_Id"))
    .ORM_PROPRIEDADE(EncomendaDevolucao)
    .ORM_FIM
ORM_TRANSFER_DEFINICAO(TCLEncomenda, "tbEncomenda")
