// uSMEncomendas: `TSMEncomendas` (registration DSCEncomendas), the classic parcel module:
// its own SQL, the transfer classes of uCLEncomenda as objects or JSON, data packets, and
// the dataset provider dtspEncomenda (a parcel with its legs nested; a new parcel's id
// goes back in pId). Its methods run on the session's connections; every value a caller
// sends is bound.
//
// One class, several files:
//   uSMEncomendas.cpp          method table, the provider, registration and loading
//   uSMEncomendasExpedicao.cpp the dispatch legs
//   uSMEncomendasTarifa.cpp    tariff, quotes and the authorised discount
//   uSMEncomendasDevolucao.cpp return, its print data, tracking and the cash date
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <boost/json.hpp>

#include "parcels/uCLEncomenda.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

class TSMEncomendas : public platform::rpc::ServerModule {
public:
    using TDateTime = platform::TDateTime;

    // Adds dtspEncomenda over the session's write connection.
    void OnCreate() override;
    static void Publish(platform::rpc::MethodTable<TSMEncomendas>& t);

    // ---- Registration and loading ----
    // Inserts (Id 0, then Id is the new row's) or updates the parcel row in one transaction.
    // The authorised discount comes only through VerificarCortesia; once the parcel has
    // legs, ValorTarifa must be the tariff of its route less that discount.
    void InserirAtualizarEncomenda(TEncomenda& Encomenda);
    // The same from JSON; a new parcel without a payment form is "Dinheiro". JSON null is
    // refused before anything is written.
    void InserirEncomenda(const boost::json::value& pEncomendaJSON, int32_t& pEncomenda_Id);
    // The stored parcel with its return; ValorTarifa recomputed from the legs.
    TEncomenda CarregarEncomenda(int32_t Encomenda_Id);
    boost::json::value CarregarEncomendaJSON(int32_t Encomenda_Id);

    // ---- Dispatch legs ----
    boost::json::array CarregarExpedicao(int32_t pEncomenda_Id);  // ascending leg ids
    platform::Variant CarregarExpedicaoDataSet(int32_t pEncomenda_Id);
    // One leg (agencies by their codes); the leg's id.
    int32_t InserirExpedicao(const boost::json::value& pExpedicao);
    // Legs of a packet in one transaction; false for an empty packet.
    bool InserirExpedicaoDataSet(const platform::Variant& pDataSet);
    // True unless the delete failed, whether or not a row was there.
    bool ExcluirExpedicao(int32_t Expedicao_Id);

    // ---- Tariff ----
    double CalcularTarifa(int32_t pEncomenda_Id);
    double ConsultarTarifa(int32_t pOrigem_Id, int32_t pDestino_Id, int32_t pKmTrecho, std::string& pPromocional);
    double ConsultarKmTrecho(int32_t pOrigem_Id, int32_t pDestino_Id);
    // Applies the authorised discount `Codigo` to the parcel (route from the legs given)
    // and saves it, checked and saved in one transaction under the discount's lock.
    void VerificarCortesia(const std::string& Codigo, const std::shared_ptr<TEncomenda>& Encomenda,
                           const boost::json::array& JSONExpedicao);

    // ---- Return, tracking, cash date ----
    bool VerificarDevolucao(int32_t Encomenda_Id);
    bool DevolucaoEncomenda(const std::shared_ptr<TEncomendaDevolucao>& pDevolucao);
    // The return registered by the parcel's own issuing agent, now.
    bool DevolverEncomenda(const std::string& Motivo, const std::shared_ptr<TEncomenda>& Encomenda);
    TEncomendaDevolucao ImprimirDevolucao(int32_t Encomenda_Id);
    platform::Variant RastrearEncomenda(int32_t pEncomenda_Id, int32_t pCliente_Id, const std::string& pOrigem,
                                        const std::string& pDestino, TDateTime pData);
    // No date is given to it: it changes nothing and answers false.
    bool AlterarDataCaixa(int32_t Encomenda_Id);

    // The tracking statement, its filters as :Encomenda, :AgOrigem, :AgDestino, :Data,
    // :AgEmitente and :Doc (NULL disables one); the benchmark fetches it bare.
    static const char* SqlRastrearEncomenda();

private:
    void CalcularValorTarifa(TEncomenda& Encomenda);
    // Writes the parcel row in one transaction, refusing an authorised discount other than
    // the row's own or `descontoVerificado`, and an amount other than its route's tariff.
    void Gravar(TEncomenda& Encomenda, bool dinheiroNaInclusao, int32_t descontoVerificado = 0);
    bool InserirDevolucao(int32_t encomenda, int32_t agente, TDateTime data, TDateTime hora, const std::string& motivo);
};
