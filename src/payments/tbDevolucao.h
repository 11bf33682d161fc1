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

// Its properties are declared in payments/uEntidadesDevolucao.cpp.
ORM_TRANSFER_DECLARADO(TCLDevolucao)

// Registers the five refund entities with the generic data access, in the order their
// units register: cancellation, ticket, item, balance, refund.
void RegistrarEntidadesDevolucao();
