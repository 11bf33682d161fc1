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

// Its properties are declared in parcels/uEntidadesEncomenda.cpp.
ORM_TRANSFER_DECLARADO(TCLEncomenda)
