// uCLAlp: TCLAlp, the ALP (table Alp) as an entity of the object-relational mapping and,
// with the same properties, as the transfer object TSMAlpOO hands to clients. The
// customer, the collecting person and the refund are outer joins, so every ALP loads,
// whether or not it names a registered collector or has been refunded.
#pragma once

#include <cstdint>
#include <string>

#include "orm/uKaORM.Atributo.h"
#include "orm/uKaORM.Entidade.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

class TCLAlp : public orm::TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    std::string Tipo;
    int32_t Informatizada = 0;
    int32_t Numero = 0;
    int32_t Idoso = 0;
    platform::TDateTime DataOperacao;
    platform::TDateTime DataRegistro;
    platform::TDateTime HoraRegistro;
    int32_t Confirmada = 0;
    int32_t Seccionamento_Id_AgenciaEmitente = 0;
    std::string AgenciaEmitente_Codigo;
    std::string AgenciaEmitente_Nome;
    int32_t Seccionamento_Id_AgenciaDestino = 0;
    std::string AgenciaDestino_Codigo;
    std::string AgenciaDestino_Nome;
    int32_t Pessoa_Id_AgenteEmitente = 0;
    std::string AgenteEmitente_Codigo;
    std::string AgenteEmitente_Nome;
    int32_t Pessoa_Id_Cliente = 0;
    std::string Pessoa_CPFCNPJ_Cliente;
    std::string Pessoa_Nome_Cliente;
    std::string Pessoa_Telefone_Cliente;
    int32_t Pessoa_Id_Destino = 0;
    std::string PessoaPassageiro_CPF;
    std::string PessoaPassageiro_Nome;
    std::string PessoaPassageiro_Telefone;
    std::string Pessoa_Docto_Destino;
    std::string Pessoa_Nome_Destino;
    std::string Pessoa_Telefone_Destino;
    platform::TDateTime DataValidade;
    platform::TDateTime DataCaixa;
    platform::Currency ValorDespesa;
    platform::Currency ValorDinheiro;
    std::string Obs;
    platform::TDateTime DataHoraRegistro;
    platform::TDateTime Devolucao_DataOperacao;
    ORM_ENTIDADE(TCLAlp)
};

// Its properties are declared in alp/uEntidadesAlp.cpp.
ORM_TRANSFER_DECLARADO(TCLAlp)
