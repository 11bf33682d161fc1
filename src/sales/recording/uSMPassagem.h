// uSMPassagem: `TSMPassagem` (registration DSCPassagem, login required), the ticket-issue
// module. Executar writes one ticket row per row of a client's packet, all of them in one
// transaction on the session's write connection: schedule and seat checks, the seat hold
// released, a reservation on the seat overwritten when the caller may, the ticket, its
// discounts and its history. The other methods answer the small questions of a ticket
// substitution and three passenger summaries of a line and period (read connection).
//
// On TCP, Executar must be called by the issuing operator at the issuing agency of the
// ticket object: a session cannot issue tickets in another operator's name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/uCLPassagem.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

class TLinhaVenda;
namespace platform {
class Connection;
class Query;
}  // namespace platform

class TSMPassagem : public platform::rpc::ServerModule {
public:
    using Variant = platform::Variant;
    using TDateTime = platform::TDateTime;
    using Currency = platform::Currency;

    // DSServerModuleCreate: takes the session's write and read connections.
    void OnCreate() override;
    void OnDestroy() override {}

    static void Publish(platform::rpc::MethodTable<TSMPassagem>& t);

    // One ticket per packet row, all or nothing; Passagem.FPassagem_Id ends as the last
    // ticket written. Any failure rolls everything back and reaches the caller unchanged.
    void Executar(const Variant& cdsPassagem, std::shared_ptr<uCLPassagem::TPassagem>& Passagem);
    // Whether the ticket (or, for a ticket issued from a voucher, its voucher) boarded.
    bool EmbarqueRealizado(int32_t iPassagem_Id, std::string& sMsg, std::string& sEmpresa,
                           std::string& sModelo, std::string& sSerie, std::string& sBilhete);
    bool ExisteAutorizacaoParaSubstituicao(int32_t pPassagem_Id);
    bool ExisteIsencaoSubstituicao(int32_t iSubstituicaoIsencao_Id, bool& eMulta, bool& eDiferencaTrecho);
    bool ExisteIsencaoSubstituicaoV2(int32_t iSubstituicaoIsencao_Id, bool& eMulta, bool& eDiferencaTrecho,
                                     bool& eTrecho);
    Variant ExisteTrechoaTrecho(int32_t pPassagem_id, bool& eVendaTrecho);
    // Fare plus fees of the original ticket when it is an ALP ticket; 0 when any part is
    // NULL or the ticket is not one.
    Currency TotalPassagemPrincipal(int32_t pPassagem_Id, int32_t& pALP_Id, int32_t& pContrato_Id,
                                    int32_t& pRequisicao_Id);
    // pFiltroRMD: a condition over the ticket table's columns, a leading AND accepted.
    Variant ResumoPassagensItinerario(const std::string& pLinha_Codigo, const std::string& pSentido,
                                      const std::string& pFiltroRMD, const std::string& pHoraSaida,
                                      TDateTime pDataInicial, TDateTime pDataFinal);
    Variant ResumoPassagensTipo(const std::string& pLinha_Codigo, const std::string& pSentido,
                                const std::string& pFiltroRMD, const std::string& pHoraSaida,
                                TDateTime pDataInicial, TDateTime pDataFinal);
    // One row per agency of the line's route with the boardings and alightings there and
    // the first confirmed trip of the first day at pHoraSaida.
    Variant ResumoPassagensTrecho(const std::string& pLinha_Codigo, const std::string& pSentido,
                                  const std::string& pFiltroRMD, const std::string& pHoraSaida,
                                  TDateTime pDataInicial, TDateTime pDataFinal);

    // Private steps, public for the tests and the other sale paths.
    std::string TipoLinhaTrecho(const std::string& Origem_Codigo, const std::string& Destino_Codigo);
    std::string GerarNumeroRmd(const std::string& TipoBilhete, const std::string& TipoLinha,
                               const std::string& Agencia_Codigo, const std::string& TipoRMD,
                               const std::string& TipoSI, const std::string& Classificacao, TDateTime DataVenda);
    void IncluirHistorico(int32_t Passagem_Id, const std::string& Texto);

private:
    void ValidarHorario(const TLinhaVenda& Linha);
    void InserirPassagem(uCLPassagem::TPassagem& Passagem);
    void GravarDescontos(const TLinhaVenda& Linha, const uCLPassagem::TPassagem& Passagem, TDateTime DataHora);
    void SobreporReservas(const TLinhaVenda& Linha, const uCLPassagem::TPassagem& Passagem);
    std::string CabecalhoHistorico(const std::string& Operacao, const uCLPassagem::TPassagem& Passagem);
    void VerificarEmitente(const uCLPassagem::TPassagem& Passagem);
    // The common filter of the summaries with the caller's condition checked and bound.
    void FiltroResumo(platform::Query& q, const std::string& sql, const std::string& pLinha_Codigo,
                      const std::string& pSentido, const std::string& pFiltroRMD, const std::string& pHoraSaida,
                      TDateTime pDataInicial, TDateTime pDataFinal);

    platform::Connection* FConexaoGravacao = nullptr;
    platform::Connection* FConexaoLeitura = nullptr;
};
