// uVendasGanchos: the hooks of the sales module (base/uGancho.h gives their one shape): the
// steps the modules above sales serve it (ALP, BP-e, payments) and the print stand-ins
// tests set. The composition root sets them at start (src/uGanchos.cpp); a hook not set
// answers an empty function and its caller raises its own "... indisponível neste
// servidor." text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <boost/json/value.hpp>

#include "base/uGancho.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"

class TContaReembolso;
class TGerarCashback;
class TSessao;
namespace platform {
class Connection;
}

namespace vendasganchos {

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
    const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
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
