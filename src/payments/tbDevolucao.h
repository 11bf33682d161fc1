// tbDevolucao: TCLDevolucao, a ticket refund on the entity model: the header with its
// agency, agent, customer, type and user read through joins, whether it was reversed or
// has a balance, and its items (newest first when loaded), reversal and balance, filled
// by the loading code and never saved with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "orm/uKaORM.Atributo.h"
#include "orm/uKaORM.Entidade.h"
#include "payments/tbDevolucao.Cancel.h"
#include "payments/tbDevolucao.Item.h"
#include "payments/tbDevolucao.Saldo.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"

class TCLDevolucao : public orm::TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    std::string Numero;
    platform::TDateTime DataOperacao;
    platform::TDateTime DataRegistro;
    platform::TDateTime HoraRegistro;
    platform::TDateTime DataHoraRegistro;
    std::string Situacao;
    int32_t Confirmada = 0;
    platform::Currency ValorRestituirViaFatura;
    platform::Currency ValorRestituirViaAgencia;
    platform::Currency ValorMulta;
    int32_t Seccionamento_Id_AgenciaEmitente = 0;
    std::string AgenciaEmitente_Codigo;
    std::string AgenciaEmitente_Nome;
    int32_t Pessoa_Id_AgenteEmitente = 0;
    std::string AgenteEmitente_Codigo;
    std::string AgenteEmitente_Nome;
    int32_t Pessoa_Id_Cliente = 0;
    std::string Pessoa_Nome_Cliente;
    std::string Pessoa_Telefone_Cliente;
    std::string Pessoa_CPFCNPJ_Cliente;
    int32_t DevolverTaxaEmb = 0;
    int32_t CobrarMulta = 0;
    int32_t CobrarComissao = 0;
    int32_t DevolucaoPassagemTipo_Id = 0;
    std::string DevolucaoPassagemTipo_Descricao;
    std::string Obs;
    platform::TDateTime DataCaixa;
    int32_t Usuario_Id = 0;
    std::string Usuario_Login;
    int32_t TemEstorno = 0;
    int32_t TemSaldo = 0;
    std::string Protocolo;
    platform::rpc::ObjectList<TCLDevolucaoPassagemItem> DevolucaoPassagemItem;
    std::shared_ptr<TCLDevolucaoCancel> DevolucaoPassagemCancel = std::make_shared<TCLDevolucaoCancel>();
    std::shared_ptr<TCLDevolucaoSaldo> DevolucaoPassagemSaldo = std::make_shared<TCLDevolucaoSaldo>();
    ORM_ENTIDADE(TCLDevolucao)
};

ORM_DECLARACAO(TCLDevolucao, orm::TableName("DevolucaoPassagem"), orm::KeyField("Id"))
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

ORM_TRANSFER(TCLDevolucao, "tbDevolucao")

// Registers the five refund entities with the generic data access, in the order their
// units register: cancellation, ticket, item, balance, refund.
void RegistrarEntidadesDevolucao();
