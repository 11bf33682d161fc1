// tbEncomenda: TCLEncomenda, a parcel on the entity model: the row of Encomenda with its
// issuing agency, agent and sender read through joins and the payment form read from
// its payment row; its legs (Expedicao, newest first when loaded) and its return
// (EncomendaDevolucao) are filled by the loader and never saved with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "orm/uKaORM.Atributo.h"
#include "orm/uKaORM.Entidade.h"
#include "parcels/tbEncomenda.Devolucao.h"
#include "parcels/tbEncomenda.Expedicao.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"

class TCLEncomenda : public orm::TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    int32_t Seccionamento_Id_AgenciaEmitente = 0;
    int32_t Pessoa_Id_AgenteEmitente = 0;
    int32_t Pessoa_Id_Remetente = 0;
    int32_t Pessoa_Id_Destinatario = 0;
    std::string Pessoa_Docto_Destinatario;
    std::string Pessoa_Nome_Destinatario;
    std::string Pessoa_Telefone_Destinatario;
    platform::TDateTime DataRegistro;
    int32_t EncomendaDescontoAutorizado_Id = 0;
    platform::TDateTime HoraRegistro;
    int32_t Cortesia = 0;
    platform::Currency ValorDeclarado;
    platform::Currency ValorTarifa;
    std::string FormaPagamento;
    int32_t Confirmada = 0;
    platform::TDateTime DataCaixa;
    std::string Obs;
    std::string Objeto;
    std::string AgenciaEmitente_Codigo;
    std::string AgenciaEmitente_Nome;
    std::string AgenteEmitente_Codigo;
    std::string AgenteEmitente_Nome;
    std::string Remetente_Docto;
    std::string Remetente_Nome;
    std::string Remetente_Telefone;
    int32_t CaixaTipo = 0;
    // The legs own their entities; the list goes with the parcel.
    platform::rpc::ObjectList<TCLExpedicao> Expedicao;
    std::shared_ptr<TCLEncomendaDevolucao> EncomendaDevolucao;
    ORM_ENTIDADE(TCLEncomenda)
};

ORM_DECLARACAO(TCLEncomenda, orm::TableName("Encomenda"), orm::KeyField("Id"))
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

ORM_TRANSFER(TCLEncomenda, "tbEncomenda")
