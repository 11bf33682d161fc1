// The property declarations of the refund entities, compiled here once: their headers only
// declare them (see ORM_DEFINICAO in orm/uKaORM.Atributo.h).
#include "payments/tbDevolucao.Cancel.h"
#include "payments/tbDevolucao.Passagem.h"
#include "payments/tbDevolucao.Item.h"
#include "payments/tbDevolucao.Saldo.h"
#include "payments/tbDevolucao.h"

// Maps five refund entities to their tables, giving each property its column or SQL expression,
// type, caption and write flags. The refund is the root: it lists its items by
// DevolucaoPassagem_Id, and an item reaches its ticket through MSGPA50_Id. Values from joined
// tables and subqueries are read-only, as is everything on the ticket but its key. A join is
// declared on one property and its alias used by others, so removing that property breaks them:
// AgenciaEmitente_Nome needs the join on Seccionamento_Id_AgenciaEmitente. Flags read through
// IF(column,1,0) turn NULL into 0. Properties declared by name alone have no column here.
ORM_DEFINICAO(TCLDevolucaoCancel, orm::TableName("DevolucaoPassagemCancel"), orm::KeyField("Id"))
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
ORM_TRANSFER_DEFINICAO(TCLDevolucaoCancel, "tbDevolucao.Cancel")

ORM_DEFINICAO(TCLDevolucaoPassagem, orm::TableName("DaROD.MSGPA50"), orm::KeyField("Id"))
    .ORM_PROPRIEDADE(Id, orm::Campo({orm::ffKey}, orm::ftInteger, "DaROD.MSGPA50.Id", "Id", 8))
    .ORM_PROPRIEDADE(TipoBilh, orm::Campo({orm::ffReadOnly}, orm::ftString, "DaROD.MSGPA50.TipoBilh", "Tipo bilhete", 10))
    .ORM_PROPRIEDADE(Passagem_Codigo, orm::Campo({orm::ffReadOnly}, orm::ftString, "DaROD.MSGPA50.Codigo", "Código", 10))
    .ORM_PROPRIEDADE(Passagem_Modelo, orm::Campo({orm::ffReadOnly}, orm::ftString, "DaROD.MSGPA50.Modelo", "Modelo", 10))
    .ORM_PROPRIEDADE(Passagem_Serie, orm::Campo({orm::ffReadOnly}, orm::ftString, "DaROD.MSGPA50.Serie", "Série", 10))
    .ORM_PROPRIEDADE(Passagem_Bilhete,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "DaROD.MSGPA50.Bilhete", "Bilhete", 10))
    .ORM_PROPRIEDADE(Tarifa, orm::Campo({orm::ffReadOnly}, orm::ftCurrency, "DaROD.MSGPA50.Tarifa", "Tarifa", 10))
    .ORM_PROPRIEDADE(Seguro, orm::Campo({orm::ffReadOnly}, orm::ftCurrency, "DaROD.MSGPA50.Seguro", "Seguro", 10))
    .ORM_PROPRIEDADE(TaxaEmb,
                     orm::Campo({orm::ffReadOnly}, orm::ftCurrency, "DaROD.MSGPA50.TaxaEmb", "Taxa de embarque", 10))
    .ORM_PROPRIEDADE(Pedagio, orm::Campo({orm::ffReadOnly}, orm::ftCurrency, "DaROD.MSGPA50.Pedagio", "Pedagio", 10))
    .ORM_PROPRIEDADE(Balsa, orm::Campo({orm::ffReadOnly}, orm::ftCurrency, "DaROD.MSGPA50.Balsa", "Balsa", 10))
    .ORM_PROPRIEDADE(IntermediacaoValor,
                     orm::Campo({orm::ffReadOnly}, orm::ftCurrency,
                                "(SELECT IntermediacaoValor FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = "
                                "DaROD.MSGPA50.Id)",
                                "IntermediacaoValor", 10))
    .ORM_PROPRIEDADE(TaxaServicoValor,
                     orm::Campo({orm::ffReadOnly}, orm::ftCurrency,
                                "(SELECT TaxaServicoValor FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = "
                                "DaROD.MSGPA50.Id)",
                                "TaxaServicoValor", 10))
    .ORM_PROPRIEDADE(TotalDesconto,
                     orm::Campo({orm::ffReadOnly}, orm::ftCurrency,
                                "(SELECT IFNULL(SUM(ValorDesconto), 0) FROM DaRod.DescontoItem  WHERE "
                                "DescontoItem.Empresa = DaROD.MSGPA50.Codigo    AND DescontoItem.Modelo = "
                                "TRIM(DaROD.MSGPA50.Modelo)    AND DescontoItem.Serie = TRIM(DaROD.MSGPA50.Serie)    AND "
                                "DescontoItem.Bilhete = DaROD.MSGPA50.Bilhete)",
                                "Total Desconto", 10))
    .ORM_PROPRIEDADE(Itinerario,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "CONCAT(Embarque.Nome, \" x \", Desembarque.Nome)",
                                "Itinerário", 50),
                     orm::Join("JOIN Seccionamento AS Embarque ON Embarque.Codigo = DaROD.MSGPA50.CodEmb JOIN "
                               "Seccionamento AS Desembarque ON Desembarque.Codigo = DaROD.MSGPA50.Desemb"))
    .ORM_PROPRIEDADE(Agencia_Codigo,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "Agencia.Codigo", "Agência Codigo", 10),
                     orm::Join("JOIN Seccionamento AS Agencia ON Agencia.Codigo = DaROD.MSGPA50.CodAgExt"))
    .ORM_FIM
ORM_TRANSFER_DEFINICAO(TCLDevolucaoPassagem, "tbDevolucao.Passagem")

ORM_DEFINICAO(TCLDevolucaoPassagemItem, orm::TableName("DevolucaoPassagemItem"), orm::KeyField("Id"))
    .ORM_PROPRIEDADE(Id, orm::Campo({orm::ffKey}, orm::ftInteger, "DevolucaoPassagemItem.Id", "Id", 8))
    .ORM_PROPRIEDADE(DevolucaoPassagem_Id,
                     orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftInteger,
                                "DevolucaoPassagemItem.DevolucaoPassagem_Id", "Devolução passagem Id", 12))
    .ORM_PROPRIEDADE(MSGPA50_Id, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired, orm::ffHistory},
                                            orm::ftInteger, "DevolucaoPassagemItem.MSGPA50_Id", "Passagem Id", 15))
    .ORM_PROPRIEDADE(Comissao, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftCurrency,
                                          "DevolucaoPassagemItem.Comissao", "Comissão", 18))
    .ORM_PROPRIEDADE(DiferencaTrecho, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftCurrency,
                                                 "DevolucaoPassagemItem.DiferencaTrecho", "Diferença de trecho", 18))
    .ORM_PROPRIEDADE(Credito, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftInteger,
                                         "IF(DevolucaoPassagemItem.Credito,1,0)", "Crédito", 15))
    .ORM_PROPRIEDADE(Passagem, orm::Lista("MSGPA50_Id"))
    .ORM_PROPRIEDADE(Total)
    .ORM_PROPRIEDADE(Multa)
    .ORM_PROPRIEDADE(CodigoRecebimento)
    .ORM_PROPRIEDADE(IdosoParcial)
    .ORM_PROPRIEDADE(eForaDoPrazo, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftInteger,
                                              "IF(DevolucaoPassagemItem.eForaDoPrazo,1,0)", "Fora do Prazo", 15))
    .ORM_PROPRIEDADE(eSemEventoNaoEmbarque)
    .ORM_PROPRIEDADE(eComEventoNaoEmbarque)
    .ORM_PROPRIEDADE(Venda_Id)
    .ORM_PROPRIEDADE(ALP_Id)
    .ORM_PROPRIEDADE(ValorDinheiro, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftCurrency,
                                               "DevolucaoPassagemItem.ValorDinheiro", "Valor em dinheiro", 18))
    .ORM_PROPRIEDADE(ValorCredito, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftCurrency,
                                              "DevolucaoPassagemItem.ValorCredito", "Valor em cartão de crédito", 18))
    .ORM_FIM
ORM_TRANSFER_DEFINICAO(TCLDevolucaoPassagemItem, "tbDevolucao.Item")

ORM_DEFINICAO(TCLDevolucaoSaldo, orm::TableName("DevolucaoPassagemSaldo"), orm::KeyField("Id"))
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
ORM_TRANSFER_DEFINICAO(TCLDevolucaoSaldo, "tbDevolucao.Saldo")

ORM_DEFINICAO(TCLDevolucao, orm::TableName("DevolucaoPassagem"), orm::KeyField("Id"))
    .ORM_PROPRIEDADE(Id, orm::Campo({orm::ffKey}, orm::ftInteger, "DevolucaoPassagem.Id", "Id", 8))
    .ORM_PROPRIEDADE(Numero, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftString,
                                        "DevolucaoPassagem.Numero", "Número", 12))
    .ORM_PROPRIEDADE(DataOperacao, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftDateTime,
                                              "DevolucaoPassagem.DataOperacao", "Data operação", 14))
    .ORM_PROPRIEDADE(DataRegistro, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftDateTime,
                                              "DevolucaoPassagem.DataRegistro", "Data registro", 14))
    .ORM_PROPRIEDADE(HoraRegistro, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftTime,
                                              "DevolucaoPassagem.HoraRegistro", "Hora registro", 14))
    .ORM_PROPRIEDADE(DataHoraRegistro,
                     orm::Campo({orm::ffReadOnly}, orm::ftDateTime,
                                "TIMESTAMP(DevolucaoPassagem.DataRegistro,DevolucaoPassagem.HoraRegistro)",
                                "Data Hora registro", 14))
    .ORM_PROPRIEDADE(Situacao, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftString, "DevolucaoPassagem.Situacao",
                                          "Situação", 14))
    .ORM_PROPRIEDADE(Confirmada, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftInteger,
                                            "IF(DevolucaoPassagem.Confirmada,1,0)", "Confirmada", 14))
    .ORM_PROPRIEDADE(ValorRestituirViaFatura,
                     orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftCurrency,
                                "DevolucaoPassagem.ValorRestituirViaFatura", "Valor Restituir Via Fatura", 20))
    .ORM_PROPRIEDADE(ValorRestituirViaAgencia,
                     orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftCurrency,
                                "DevolucaoPassagem.ValorRestituirViaAgencia", "Valor Restituir Via Agencia", 20))
    .ORM_PROPRIEDADE(ValorMulta, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftCurrency,
                                            "DevolucaoPassagem.ValorMulta", "Valor Multa", 14))
    .ORM_PROPRIEDADE(Seccionamento_Id_AgenciaEmitente,
                     orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired}, orm::ftInteger,
                                "DevolucaoPassagem.Seccionamento_Id_AgenciaEmitente", "Agência emitente", 12),
                     orm::Join("LEFT JOIN Seccionamento AS AgenciaEmitente ON AgenciaEmitente.Id = "
                               "DevolucaoPassagem.Seccionamento_Id_AgenciaEmitente"))
    .ORM_PROPRIEDADE(AgenciaEmitente_Codigo,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "AgenciaEmitente.Codigo", "Código", 12))
    .ORM_PROPRIEDADE(AgenciaEmitente_Nome, orm::Campo({orm::ffReadOnly}, orm::ftString, "AgenciaEmitente.Nome", "Nome", 12))
    .ORM_PROPRIEDADE(Pessoa_Id_AgenteEmitente,
                     orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftInteger,
                                "DevolucaoPassagem.Pessoa_Id_AgenteEmitente", "Agente emitente", 10),
                     orm::Join("LEFT JOIN Pessoa AS PessoaAgente ON PessoaAgente.Id = "
                               "DevolucaoPassagem.Pessoa_Id_AgenteEmitente LEFT JOIN PessoaFuncionario ON "
                               "PessoaFuncionario.Pessoa_Id = PessoaAgente.Id"))
    .ORM_PROPRIEDADE(AgenteEmitente_Codigo,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "PessoaFuncionario.Codigo", "Agente", 25))
    .ORM_PROPRIEDADE(AgenteEmitente_Nome,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "PessoaAgente.Nome", "Funcionario nome", 25))
    .ORM_PROPRIEDADE(Pessoa_Id_Cliente,
                     orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired, orm::ffHistory}, orm::ftInteger,
                                "DevolucaoPassagem.Pessoa_Id_Cliente", "", 15),
                     orm::Join("LEFT JOIN Pessoa AS PessoaCliente ON PessoaCliente.Id = DevolucaoPassagem.Pessoa_Id_Cliente "
                               "LEFT JOIN PessoaFisica AS PessoaFisicaCliente ON PessoaFisicaCliente.Pessoa_Id = "
                               "PessoaCliente.Id LEFT JOIN PessoaJuridica AS PessoaJuridicaCliente ON "
                               "PessoaJuridicaCliente.Pessoa_Id = PessoaCliente.Id"))
    .ORM_PROPRIEDADE(Pessoa_Nome_Cliente,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "PessoaCliente.Nome", "Pessoa nome", 25))
    .ORM_PROPRIEDADE(Pessoa_Telefone_Cliente,
                     orm::Campo({orm::ffReadOnly}, orm::ftString,
                                "IFNULL(IFNULL(PessoaCliente.Telefone1, PessoaCliente.Telefone2),PessoaCliente.Telefone3)",
                                "Pessoa telefone", 18))
    .ORM_PROPRIEDADE(Pessoa_CPFCNPJ_Cliente,
                     orm::Campo({orm::ffReadOnly}, orm::ftString,
                                "IF(PessoaCliente.Tipo = \"Fisica\", PessoaFisicaCliente.CPF, PessoaJuridicaCliente.CNPJ)",
                                "CPF/CNPJ", 18))
    .ORM_PROPRIEDADE(DevolverTaxaEmb, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftInteger,
                                                 "IF(DevolucaoPassagem.DevolverTaxaEmb,1,0)",
                                                 "Devolver taxa de embarque", 10))
    .ORM_PROPRIEDADE(CobrarMulta, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftInteger,
                                             "IF(DevolucaoPassagem.CobrarMulta,1,0)", "Cobrar multa 5%", 15))
    .ORM_PROPRIEDADE(CobrarComissao, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftInteger,
                                                "IF(DevolucaoPassagem.CobrarComissao,1,0)", "Cobrar comissão", 15))
    .ORM_PROPRIEDADE(DevolucaoPassagemTipo_Id,
                     orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftInteger,
                                "DevolucaoPassagem.DevolucaoPassagemTipo_Id", "Tipo devolucao", 15),
                     orm::Join("LEFT JOIN DevolucaoPassagemTipo ON DevolucaoPassagemTipo.Id = "
                               "DevolucaoPassagem.DevolucaoPassagemTipo_Id"))
    .ORM_PROPRIEDADE(DevolucaoPassagemTipo_Descricao,
                     orm::Campo({orm::ffReadOnly}, orm::ftString, "DevolucaoPassagemTipo.Descricao", "Tipo de descrição", 25))
    .ORM_PROPRIEDADE(Obs, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftString, "DevolucaoPassagem.Obs",
                                     "Observação", 255))
    .ORM_PROPRIEDADE(DataCaixa, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftDateTime,
                                           "DevolucaoPassagem.DataCaixa", "Data caixa", 15))
    .ORM_PROPRIEDADE(Usuario_Id,
                     orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftInteger,
                                "DevolucaoPassagem.Usuario_Id", "Usuário", 15),
                     orm::Join("LEFT JOIN Usuarios ON Usuarios.IdUser = DevolucaoPassagem.Usuario_Id"))
    .ORM_PROPRIEDADE(Usuario_Login, orm::Campo({orm::ffReadOnly}, orm::ftString, "Usuarios.Login", "Login", 15))
    .ORM_PROPRIEDADE(TemEstorno,
                     orm::Campo({orm::ffReadOnly}, orm::ftInteger,
                                "IF((SELECT EXISTS  (SELECT * FROM DevolucaoPassagemCancel   WHERE "
                                "DevolucaoPassagemCancel.DevolucaoPassagem_Id = DevolucaoPassagem.Id)),1,0)",
                                "Tem estorno?", 15))
    .ORM_PROPRIEDADE(TemSaldo,
                     orm::Campo({orm::ffReadOnly}, orm::ftInteger,
                                "IF((SELECT EXISTS  (SELECT * FROM DevolucaoPassagemSaldo    WHERE "
                                "DevolucaoPassagemSaldo.DevolucaoPassagem_Id = DevolucaoPassagem.Id)),1,0)",
                                "Tem Saldo?", 15))
    .ORM_PROPRIEDADE(Protocolo, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffHistory}, orm::ftString,
                                           "DevolucaoPassagem.Protocolo", "Protocolo", 25))
    .ORM_PROPRIEDADE(DevolucaoPassagemItem, orm::Lista("DevolucaoPassagem_Id"))
    .ORM_PROPRIEDADE(DevolucaoPassagemCancel)
    .ORM_PROPRIEDADE(DevolucaoPassagemSaldo)
    .ORM_FIM
ORM_TRANSFER_DEFINICAO(TCLDevolucao, "tbDevolucao")
