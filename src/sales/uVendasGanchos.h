// uVendasGanchos: the hooks of the sales module, in one place and one style. A hook is a
// step another module serves for sales (the ALP module, the after-sale module, the payments
// modules) or a stand-in a test puts in place of such a step. It is set once, at start, by
// the module that serves it (from the composition root) or by a test's fixture, through
// its Definir setter; sales read it through its getter, which answers a copy taken under
// the hook's lock, so a hook is never read half-set and a call never runs under the lock.
// A hook not set answers an empty function: the caller then raises its own
// "... indisponível neste servidor." text.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <boost/json/value.hpp>

#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"

class TContaReembolso;
class TGerarCashback;
class TSMVendas;
class TSessao;
namespace platform {
class Connection;
}

namespace vendasganchos {

// One hook: a function guarded by its own lock.
template <class F>
class TGancho {
public:
    void Definir(F f) {
        std::lock_guard lock(mutex_);
        f_ = std::move(f);
    }
    F Obter() const {
        std::lock_guard lock(mutex_);
        return f_;
    }

private:
    mutable std::mutex mutex_;
    F f_;  // guarded by mutex_
};

// ALP module: the passengers of an ALP ticket (columns Id, Nome, CPF, OrgExp,
// DataNascimento, NumDoc), for the open-date sale as vouchers.
using TCarregarPassageirosRequisitadaItinerario = std::function<platform::Variant(int32_t AlpPassagem_Id)>;
void DefinirCarregarPassageirosRequisitadaItinerario(TCarregarPassageirosRequisitadaItinerario f);
TCarregarPassageirosRequisitadaItinerario CarregarPassageirosRequisitadaItinerario();

// ALP module: the itinerary a ticket serves (raises when none fits), and the check that
// raises "Existem itinerários pendentes nesta ALP." while an itinerary has tickets to
// issue; both on the caller's connection, for the channel confirmation.
struct TPassagemAtendAlp {
    int32_t AlpPassagem_Id = 0;
    int32_t MSGPA50_Id = 0;
    platform::TDateTime Venda;
    std::string Situacao;
};
using TBuscarPassagemAtend =
    std::function<TPassagemAtendAlp(int32_t Alp_Id, const std::string& Codigo, const std::string& Modelo,
                                    const std::string& Serie, const std::string& Bilhete, platform::Connection*)>;
using TVerificarPassagemPendenteCX = std::function<void(int32_t Alp_Id, platform::Connection*)>;
void DefinirBuscarPassagemAtend(TBuscarPassagemAtend f);
TBuscarPassagemAtend BuscarPassagemAtend();
void DefinirVerificarPassagemPendenteCX(TVerificarPassagemPendenteCX f);
TVerificarPassagemPendenteCX VerificarPassagemPendenteCX();

// BP-e module (above sales): the ticket's BP-e events, on the calling session's write
// connection and inside whatever transaction it holds. Cancelamento answers the protocol
// and key of the last reply; both raise the module's errors. Status answers whether the
// BP-e service reports the access key authorised.
struct TEventosBPe {
    std::function<void(int32_t Passagem_Id, std::string& Protocolo, std::string& ChaveAcesso)> Cancelamento;
    std::function<void(int32_t Passagem_Id)> NaoEmbarque;
    // The seat-change event of a moved ticket, in the acting session's name.
    std::function<void(const TSessao& Sessao, int32_t Passagem_Id, int32_t Poltrona)> AlterarPoltrona;
    // Whether the BP-e service reports the access key authorised.
    std::function<bool(const std::string& ChaveAcesso)> Status;
};
void DefinirEventosBPe(TEventosBPe e);
TEventosBPe EventosBPe();

// Payments module (above sales): what the automatic refund of a substituted ticket takes
// from the refunds, each on the caller's connection and inside its transaction: the next
// refund number (locked to the commit), the customer's account of a reimbursement row and
// the cashback reversal of a refund.
struct TDevolucaoPagamentos {
    std::function<int32_t(platform::Connection&)> ProximoNumero;
    std::function<void(platform::Connection&, TContaReembolso&)> GravarContaReembolso;
    std::function<void(platform::Connection&, int32_t Devolucao_Id, int32_t Seccionamento_Id, int32_t Usuario_Id)>
        EstornarCashback;
};
void DefinirDevolucaoPagamentos(TDevolucaoPagamentos d);
TDevolucaoPagamentos DevolucaoPagamentos();

// Payments modules (above sales): the wallet registration of a customer who has none (its
// id in CarteiraDigital_Id) and the cashback credit to a wallet, both for the cashback of
// a sale's tickets.
using TCadastrarCarteira = std::function<bool(int32_t Pessoa_Id, int32_t Usuario_Id, int32_t& CarteiraDigital_Id)>;
void DefinirCadastroCarteiraDigital(TCadastrarCarteira f);
TCadastrarCarteira CadastroCarteiraDigital();
using TGerarCreditoCashback = std::function<bool(TGerarCashback& Param)>;
void DefinirGeracaoCashback(TGerarCreditoCashback f);
TGerarCreditoCashback GeracaoCashback();

// Printing: a stand-in for the layout builder of a system-printed form in the sale print
// data, answering the marshalled TLayout (JSON null for none); empty means the print's own
// GerarLayoutImpressao_NEW.
using TGeradorLayoutImpressao = std::function<boost::json::value(
    TSMVendas& Modulo, const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
    const std::string& Bilhete, int32_t Terminal_Id, const std::vector<std::string>& pTipoPagamento,
    const std::string& pICMS, const std::string& pOutros, bool bReimpressao)>;
void DefinirGeradorLayoutImpressao(TGeradorLayoutImpressao f);
TGeradorLayoutImpressao GeradorLayoutImpressao();

// Printing: the electronic-boarding steps the sale print data asks for; all empty (the
// default) means the boarding-code module's own, created on the session and joining the
// print's transaction.
struct TEmbarqueImpressao {
    std::function<bool(int32_t Passagem_Id)> CatracaQRCode;
    std::function<std::string(const std::string& Empresa, const std::string& TipoBilh)> CodigoCatraca;
    std::function<bool(const std::string& Agencia, int32_t Passagem_Id, std::string& Ticket, bool& eQRCode,
                       int32_t& Estoque_Id)>
        TicketEstoque;
    std::function<void(int32_t Estoque_Id, int32_t Passagem_Id)> VincularTicketEstoque;
    // True with the boarding ticket and the fare's name; false with the refusal.
    std::function<bool(const std::string& Empresa, const std::string& Agencia, const std::string& Orgao,
                       double Distancia, int32_t Passagem_Id, std::string& Bilhete, std::string& TarifaDescricao,
                       std::string& Erro)>
        TaxaVirtual;
};
void DefinirEmbarqueImpressao(TEmbarqueImpressao e);
TEmbarqueImpressao EmbarqueImpressao();

}  // namespace vendasganchos
