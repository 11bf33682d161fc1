// uCLEncomenda: the parcel's transfer classes of the classic module: a parcel
// (TEncomenda), one dispatch leg (TExpedicao) and a return (TEncomendaDevolucao). Nested
// objects exist from construction and travel as nested transfer objects; a client may
// send any of them as JSON null, which reads as an absent object (the helpers below give
// its id as 0).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/uCLPessoa.h"
#include "base/uCLSeccionamento.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"

class TEncomendaDevolucao {
public:
    int32_t Id = 0;
    int32_t Encomenda_Id = 0;
    std::shared_ptr<TSeccionamento> AgenciaEmitente = std::make_shared<TSeccionamento>();
    std::shared_ptr<TPessoaFuncionario> AgenteEmitente = std::make_shared<TPessoaFuncionario>();
    platform::TDateTime DataDevolucao;
    platform::TDateTime DataRegistro;
    platform::TDateTime HoraRegistro;
    std::string CodigoDevolucao;
    std::string CompTEF;
    std::string Motivo;
    platform::TDateTime DataCaixa;
};

class TEncomenda {
public:
    // Registration date and time are the application server's clock.
    TEncomenda();

    int32_t Id = 0;
    platform::TDateTime DataRegistro;
    platform::TDateTime HoraRegistro;
    std::shared_ptr<TSeccionamento> AgenciaEmitente = std::make_shared<TSeccionamento>();
    std::shared_ptr<TPessoaFuncionario> AgenteEmitente = std::make_shared<TPessoaFuncionario>();
    std::shared_ptr<TPessoa> Remetente = std::make_shared<TPessoa>();
    std::shared_ptr<TPessoa> Destinatario = std::make_shared<TPessoa>();
    std::string Destinatario_Docto;
    std::string Destinatario_Nome;
    std::string Destinatario_Telefone;
    int32_t DescontoAutorizado_Id = 0;
    bool Cortesia = false;
    bool Confirmada = false;
    platform::TDateTime DataCaixa;
    std::string Obs;
    std::string ObjetoStr;
    platform::Currency ValorDeclarado;
    platform::Currency ValorTarifa;
    std::string FormaPagamento;
    platform::TDateTime DataDevolucao;
    std::shared_ptr<TEncomendaDevolucao> Devolucao = std::make_shared<TEncomendaDevolucao>();
};

class TExpedicao {
public:
    int32_t Id = 0;
    int32_t Encomenda_Id = 0;
    int32_t Viagem_Id = 0;
    std::shared_ptr<TSeccionamento> Seccionamento_Inicial = std::make_shared<TSeccionamento>();
    std::shared_ptr<TSeccionamento> Seccionamento_Final = std::make_shared<TSeccionamento>();
    std::shared_ptr<TLinha> Linha = std::make_shared<TLinha>();
    double KmTrecho = 0;
    std::string Transferido;
    platform::TDateTime DataSaida;
    platform::TDateTime HoraSaida;
};

VELUMAR_TRANSFER(TEncomendaDevolucao, "uCLEncomenda", Id, Encomenda_Id, AgenciaEmitente, AgenteEmitente,
                 DataDevolucao, DataRegistro, HoraRegistro, CodigoDevolucao, CompTEF, Motivo, DataCaixa)
VELUMAR_TRANSFER(TEncomenda, "uCLEncomenda", Id, DataRegistro, HoraRegistro, AgenciaEmitente, AgenteEmitente,
                 Remetente, Destinatario, Destinatario_Docto, Destinatario_Nome, Destinatario_Telefone,
                 DescontoAutorizado_Id, Cortesia, Confirmada, DataCaixa, Obs, ObjetoStr, ValorDeclarado,
                 ValorTarifa, FormaPagamento, DataDevolucao, Devolucao)
VELUMAR_TRANSFER(TExpedicao, "uCLEncomenda", Id, Encomenda_Id, Viagem_Id, Seccionamento_Inicial,
                 Seccionamento_Final, Linha, KmTrecho, Transferido, DataSaida, HoraSaida)

// Ids and texts of nested objects that a client may have sent as null.
template <class T>
int32_t IdDe(const std::shared_ptr<T>& p) {
    return p ? p->Id : 0;
}
