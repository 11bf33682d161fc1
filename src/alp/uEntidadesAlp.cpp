// The property declarations of the ALP entity, compiled here once: their headers only declare
// them (see ORM_DEFINICAO in orm/uKaORM.Atributo.h).
#include "alp/uCLAlp.h"

// clang-format off
ORM_DEFINICAO(TCLAlp, orm::TableName("Alp"), orm::KeyField("Id"))
    .ORM_PROPRIEDADE(Id, orm::Campo({orm::ffKey}, orm::ftInteger, "Alp.Id", "Id", 11))
    .ORM_PROPRIEDADE(Tipo, orm::Campo({orm::ffInsert, orm::ffRequired}, orm::ftString, "Alp.Tipo", "Tipo", 10))
    .ORM_PROPRIEDADE(Informatizada, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired}, orm::ftInteger,
                                               "Alp.Informatizada", "Informatizada", 10))
    .ORM_PROPRIEDADE(Numero, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired}, orm::ftInteger,
                                        "Alp.Numero", "Numero", 10))
    .ORM_PROPRIEDADE(Idoso, orm::Campo({orm::ffInsert, orm::ffRequired}, orm::ftInteger, "Alp.Idoso", "Idoso", 1))
    .ORM_PROPRIEDADE(DataOperacao, orm::Campo({orm::ffInsert, orm::ffRequired}, orm::ftDate, "Alp.DataOperacao",
                                              "DataOperacao", 10))
    .ORM_PROPRIEDADE(DataRegistro, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired}, orm::ftDate,
                                              "Alp.DataRegistro", "DataRegistro", 10))
    .ORM_PROPRIEDADE(HoraRegistro, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired}, orm::ftTime,
                                              "Alp.HoraRegistro", "HoraRegistro", 10))
    .ORM_PROPRIEDADE(Confirmada, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired}, orm::ftInteger,
                                            "Alp.Confirmada", "Confirmada", 10))
    .ORM_PROPRIEDADE(Seccionamento_Id_AgenciaEmitente,
                     orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired}, orm::ftInteger,
                                "Alp.Seccionamento_Id_AgenciaEmitente", "Seccionamento_Id_AgenciaEmitente", 10),
                     orm::Join("JOIN Seccionamento AS AgenciaEmitente ON AgenciaEmitente.Id = "
                               "Alp.Seccionamento_Id_AgenciaEmitente"))
    .ORM_PROPRIEDADE(AgenciaEmitente_Codigo, orm::Campo({orm::ffReadOnly}, orm::ftString, "AgenciaEmitente.Codigo",
                                                        "AgenciaEmitente_Codigo", 4))
    .ORM_PROPRIEDADE(AgenciaEmitente_Nome, orm::Campo({orm::ffReadOnly}, orm::ftString, "AgenciaEmitente.Nome",
                                                      "AgenciaEmitente_Nome", 30))
    .ORM_PROPRIEDADE(Seccionamento_Id_AgenciaDestino,
                     orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired}, orm::ftInteger,
                                "Alp.Seccionamento_Id_AgenciaDestino", "Seccionamento_Id_AgenciaDestino", 10),
                     orm::Join("JOIN Seccionamento AS AgenciaDestino ON AgenciaDestino.Id = "
                               "Alp.Seccionamento_Id_AgenciaDestino"))
    .ORM_PROPRIEDADE(AgenciaDestino_Codigo, orm::Campo({orm::ffReadOnly}, orm::ftString, "AgenciaDestino.Codigo",
                                                       "AgenciaDestino_Codigo", 4))
    .ORM_PROPRIEDADE(AgenciaDestino_Nome, orm::Campo({orm::ffReadOnly}, orm::ftString, "AgenciaDestino.Nome",
                                                     "AgenciaDestino_Nome", 30))
    .ORM_PROPRIEDADE(Pessoa_Id_AgenteEmitente,
                     orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired}, orm::ftInteger,
                                "Alp.Pessoa_Id_AgenteEmitente", "Pessoa_Id_AgenteEmitente", 10),
                     orm::Join("JOIN Pessoa AS AgenteEmitente ON AgenteEmitente.Id = Alp.Pessoa_Id_AgenteEmitente"))
    .ORM_PROPRIEDADE(AgenteEmitente_Codigo, orm::Campo({orm::ffReadOnly}, orm::ftString, "AgenteEmitente.Codigo",
                                                       "AgenteEmitente_Codigo", 10))
    .ORM_PROPRIEDADE(AgenteEmitente_Nome, orm::Campo({orm::ffReadOnly}, orm::ftString, "AgenteEmitente.Nome",
                                                     "AgenteEmitente_Nome", 50))
    .ORM_PROPRIEDADE(Pessoa_Id_Cliente,
                     orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired}, orm::ftInteger,
                                "Alp.Pessoa_Id_Cliente", "Pessoa_Id_Cliente", 10),
                     orm::Join("LEFT JOIN Pessoa AS PessoaCliente ON PessoaCliente.Id = Alp.Pessoa_Id_Cliente "
                               "LEFT JOIN PessoaFisica AS PessoaFisicaCliente ON PessoaFisicaCliente.Pessoa_Id = "
                               "PessoaCliente.Id LEFT JOIN PessoaJuridica AS PessoaJuridicaCliente ON "
                               "PessoaJuridicaCliente.Pessoa_Id = PessoaCliente.Id"))
    .ORM_PROPRIEDADE(Pessoa_CPFCNPJ_Cliente,
                     orm::Campo({orm::ffReadOnly}, orm::ftString,
                                "IF(PessoaCliente.Tipo = \"Fisica\", PessoaFisicaCliente.CPF, PessoaJuridicaCliente.CNPJ)",
                                "Pessoa_CPFCNPJ_Cliente", 14))
    .ORM_PROPRIEDADE(Pessoa_Nome_Cliente, orm::Campo({orm::ffReadOnly}, orm::ftString, "PessoaCliente.Nome",
                                                     "Pessoa_Nome_Cliente", 50))
    .ORM_PROPRIEDADE(Pessoa_Telefone_Cliente, orm::Campo({orm::ffReadOnly}, orm::ftString, "PessoaCliente.Telefone1",
                                                         "Pessoa_Telefone_Cliente", 10))
    .ORM_PROPRIEDADE(Pessoa_Id_Destino,
                     orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftInteger, "Alp.Pessoa_Id_Destino",
                                "Pessoa_Id_Destino", 10),
                     orm::Join("LEFT JOIN Pessoa AS PessoaPassageiro ON PessoaPassageiro.Id = Alp.Pessoa_Id_Destino "
                               "LEFT JOIN PessoaFisica AS PessoaFisicaPassageiro ON "
                               "PessoaFisicaPassageiro.Pessoa_Id = PessoaPassageiro.Id"))
    .ORM_PROPRIEDADE(PessoaPassageiro_CPF, orm::Campo({orm::ffReadOnly}, orm::ftString, "PessoaFisicaPassageiro.CPF",
                                                      "PessoaPassageiro_CPF", 11))
    .ORM_PROPRIEDADE(PessoaPassageiro_Nome, orm::Campo({orm::ffReadOnly}, orm::ftString, "PessoaPassageiro.Nome",
                                                       "PessoaPassageiro_Nome", 50))
    .ORM_PROPRIEDADE(PessoaPassageiro_Telefone, orm::Campo({orm::ffReadOnly}, orm::ftString,
                                                           "PessoaPassageiro.Telefone1", "PessoaPassageiro_Telefone",
                                                           10))
    .ORM_PROPRIEDADE(Pessoa_Docto_Destino, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftString,
                                                      "Alp.Pessoa_Docto_Destino", "Pessoa_Docto_Destino", 20))
    .ORM_PROPRIEDADE(Pessoa_Nome_Destino, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftString,
                                                     "Alp.Pessoa_Nome_Destino", "Pessoa_Nome_Destino", 50))
    .ORM_PROPRIEDADE(Pessoa_Telefone_Destino, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftString,
                                                         "Alp.Pessoa_Telefone_Destino", "Pessoa_Telefone_Destino", 15))
    .ORM_PROPRIEDADE(DataValidade, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired}, orm::ftDate,
                                              "Alp.DataValidade", "DataValidade", 10))
    .ORM_PROPRIEDADE(DataCaixa, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftDate, "Alp.DataCaixa",
                                           "DataCaixa", 10))
    .ORM_PROPRIEDADE(ValorDespesa, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired}, orm::ftCurrency,
                                              "Alp.ValorDespesa", "ValorDespesa", 10))
    .ORM_PROPRIEDADE(ValorDinheiro, orm::Campo({orm::ffInsert, orm::ffModify, orm::ffRequired}, orm::ftCurrency,
                                               "Alp.ValorDinheiro", "ValorDinheiro", 10))
    .ORM_PROPRIEDADE(Obs, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftString, "Alp.Obs", "Obs", 10))
    .ORM_PROPRIEDADE(DataHoraRegistro, orm::Campo({orm::ffReadOnly}, orm::ftDateTime, "", "DataHoraRegistro", 16))
    .ORM_PROPRIEDADE(Devolucao_DataOperacao,
                     orm::Campo({orm::ffReadOnly}, orm::ftDate, "AlpDevolucao.DataOperacao",
                                "Devolucao_DataOperacao", 10),
                     orm::Join("LEFT JOIN AlpDevolucao ON AlpDevolucao.Alp_Id = Alp.Id"))
    .ORM_FIM
// clang-format on
ORM_TRANSFER_DEFINICAO(TCLAlp, "uCLAlp")
