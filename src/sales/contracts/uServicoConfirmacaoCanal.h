// uServicoConfirmacaoCanal: `TServicoConfirmacaoCanal`, the confirmation of a sale whose
// tickets were written earlier with the sale still open, for the channels that skip the
// main recording route (ALP attendance, phone and web sales served at an agency,
// requisitioned tickets under a company contract, contract customers with a discount),
// and the contract requisitions they write; published on the sales module by Publish
// (contracts/uServicoConfirmacaoCanal.cpp).
//
// Connection: the session's write connection, taken when a method first needs it (a
// refused session or a contract that already has its requisition opens none).
// Transactions: ConfirmarValidarVenda opens one and everything it calls, the other
// modules' steps included, joins it, so any failure leaves no row of the call; the
// requisition writers are single statements that commit alone or join the caller's
// transaction. One instance serves one session: it is built for one call on the
// session's current connections and keeps the session's contract in the face's slot.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"
#include "sales/loyalty/uServicoFidelidade.h"
#include "sales/recording/uServicoPassagem.h"
#include "sales/recording/uServicoApoioGravacao.h"

class TContextoChamada;
class TContrato;
class TECF;
class TKaDadosECF;
class TMSGPA50;
class TSMVendas;
class TSessao;
namespace platform {
class Connection;
class DataSet;
}  // namespace platform

class TServicoConfirmacaoCanal {
public:
    using Currency = platform::Currency;
    using Variant = platform::Variant;
    // The session's write connection, asked for when a method needs it.
    using TConexao = std::function<platform::Connection*()>;

    // The services and steps of other sales topics the confirmation calls, each built for
    // one call on the session's current connections.
    struct TServicos {
        // The ticket row loader and writer.
        std::function<TServicoPassagem()> Passagem;
        // The agency and database clocks, an agency's state.
        std::function<TServicoApoioGravacao()> Reserva;
        // The sale's loyalty transaction.
        std::function<TServicoFidelidade()> Fidelidade;
        // The agency's fiscal printer of a serial number; 0 when none (the print topic's).
        std::function<int32_t(const std::string& Serial, const std::string& Agencia_Codigo)> ECFItemId;
    };

    // Contrato is the session's contract slot, which the face keeps between calls. The
    // agency's ICMS rate is the pricing tax service's, on the write connection.
    TServicoConfirmacaoCanal(TContextoChamada& Ctx, TConexao Gravacao, std::shared_ptr<TContrato>& Contrato, TServicos Servicos)
        : ctx_(Ctx), gravacao_(Gravacao), contrato_(Contrato), servicos_(std::move(Servicos)) {}

    // The channel-confirmation and requisition methods of the sales module, published as its members.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    // Every ticket of the packet re-read and checked, its contract, ALP, alternative-
    // boarding and fiscal-printer rows written, the ticket written back with its history,
    // then the sale confirmed (unless paid by link), PIX vouchers re-numbered, the ALP
    // checked for pending itineraries and the loyalty transaction recorded. Id is 1000
    // when it completes. A contract ticket ("02", "14") needs the session's contract. An
    // unknown sale is refused ("Venda não encontrada: N"). On TCP Sessao must be the
    // principal's, and so must the sale and each ticket, checked in the call's transaction
    // before anything of theirs is written (uDonoVenda.h). Serving an ALP (AlpId > 0) calls the ALP
    // module's steps (uVendasGanchos.h); until they are set it raises "Atendimento de ALP
    // indisponível neste servidor.".
    bool ConfirmarValidarVenda(const Variant& Passagem, int32_t FVenda_Id, const std::string& Linha_Descricao,
                               const TSessao& Sessao, int32_t AlpId, double& FTotalDesconto, int32_t& Id,
                               TKaDadosECF& ADadosECF);
    bool ConfirmarVendaAtendimento(const Variant& Passagem, int32_t FVenda_Id, const std::string& Linha_Descricao,
                                   const TSessao& Sessao, int32_t AlpId, double& FTotalDesconto);
    // Keeps Contrato as the session's contract, then confirms.
    bool ConfirmarVendaRequisitada(const Variant& Passagem, int32_t FVenda_Id, const std::string& Linha_Descricao,
                                   const TSessao& Sessao, int32_t AlpId, const TContrato& Contrato,
                                   double& TotalDesconto, TKaDadosECF& ADadosECF);
    // A requisition of the contract when it has none yet (its id comes back in Contrato).
    void GravarRequisicao(TContrato& Contrato, const TSessao& Sessao, const std::string& AlpPassagem_Id);
    // The requisition of an ALP itinerary; AlpPassagem_Id must be a whole number naming an
    // itinerary ("Itinerário da ALP não encontrado: N." otherwise), on TCP one of an ALP
    // the principal's agency issued.
    void GravarAlpRequisicao(TContrato& Contrato, const TSessao& Sessao, const std::string& AlpPassagem_Id);

private:
    void InserirRequisicao(TContrato& Contrato, const TSessao& Sessao, platform::Connection* Conexao);
    void AjustarContrato(TMSGPA50& P, platform::DataSet& Linha, const TSessao& Sessao, platform::Connection* Conexao,
                         bool ApenasPassagemTemp);
    void VincularAlpPassagem(const TMSGPA50& P, int32_t Passagem_Id, int32_t AlpId, const TSessao& Sessao,
                             platform::Connection* Conexao);
    void AtualizarContadoresECF(const TMSGPA50& P, int32_t Passagem_Id, int32_t n, const TKaDadosECF& E,
                                const TECF& Impressora, const TSessao& Sessao, int32_t OrdinalCOO,
                                platform::Connection* Conexao);
    void RenumerarVoucherPix(int32_t Venda_Id, platform::Connection* Conexao);

    TContextoChamada& ctx_;
    TConexao gravacao_;
    std::shared_ptr<TContrato>& contrato_;
    TServicos servicos_;
};
