// uServicoDevolucaoAutomatica: `TServicoDevolucaoAutomatica`, the refund a ticket
// substitution records for the old ticket by itself: header and item, the refunded money
// spread over the payments of the ticket's sale, the cashback reversal, the number, the
// ticket marked "D" and its history. The three generations of the published method
// (published on the sales module by Publish) are one routine; `TOpcoesDevolucaoAutomatica`
// holds what tells them apart. On TCP the user and the issuing agency asked for must be
// the principal's.
//
// Before it writes, every generation takes the refund rule (uLimiteDevolucao.h): the
// ticket exists, is "N" and has no standing refund, and the three amounts, none negative,
// fit in what the ticket and its sale's payments still hold; a refusal writes nothing.
//
// Connection: the session's write connection. Every call is one transaction level: its
// own transaction (retried whole on a lost lock conflict) when none is open, a savepoint
// of the caller's otherwise, so a substitution keeps or drops the refund with its own
// rows. The number comes from the refunds' locked numbering (payments module, through
// vendasganchos::DevolucaoPagamentos). The agency's clock is TServicoApoioGravacao's; the
// debug lines of the later generations go to the module's log writer. One instance serves
// one session: it is built for one call on the session's write connection (the sales
// module's accessor DevolucaoAutomatica).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/core/Currency.h"
#include "platform/rpc/Module.h"
#include "sales/recording/uServicoApoioGravacao.h"

class TContextoChamada;
namespace platform {
class Connection;
}
class TContaReembolso;
class TSMVendas;

struct TOpcoesDevolucaoAutomatica {
    // The generation's debug line of a failure; empty: the first generation, which keeps
    // no log file and lets errors reach the caller unchanged.
    std::string LinhaErro;
    // Situations "SCD"/"Solicitação", the cashback columns, the release date, the SCD
    // identifier and its history, the cashback reversal and the spread's cashback share;
    // off: always "Devolução" and the agency and invoice totals only.
    bool Completa = true;
    // The newest generation: the header's Confirmada at insertion is the caller's (else 1),
    // a failing header insert is worded as such, the reimbursement rows name the item and
    // the invoice shares get the customer's account.
    bool ContaEConfirmada = true;
};

// The three published generations.
inline const TOpcoesDevolucaoAutomatica kDevolucaoV3{"Erro ao Gerar passagem automática V3: ", true, true};
inline const TOpcoesDevolucaoAutomatica kDevolucaoV2{"Erro ao Gerar passagem automática V2: ", true, false};
inline const TOpcoesDevolucaoAutomatica kDevolucaoV1{"", false, false};

// The refund asked for: the ids, the observation and the three amounts as the caller
// gives them. `Conta` may be null (no account step).
struct TPedidoDevolucaoAutomatica {
    int32_t Tipo_Id = 0;
    int32_t Agencia_Id = 0;
    int32_t Agente_Id = 0;
    int32_t Usuario_Id = 0;
    int32_t Passagem_Id = 0;
    std::string Obs;
    bool DevolverTaxaEmbarque = false;
    platform::Currency Agencia, Fatura, Cashback;
    TContaReembolso* Conta = nullptr;
    bool Confirmada = true;
};

class TServicoDevolucaoAutomatica {
public:
    // Log: one line appended to a log file below the instance folder (the module's log).
    TServicoDevolucaoAutomatica(TContextoChamada& Ctx, platform::Connection& Gravacao, TServicoApoioGravacao Reserva,
                                std::function<void(const std::string& Texto, const std::string& Arquivo)> Log)
        : ctx_(Ctx), gravacao_(Gravacao), reserva_(Reserva), log_(std::move(Log)) {}

    // The automatic refund of the sales module, published as its members.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    // The refund's id.
    int32_t Gerar(const TOpcoesDevolucaoAutomatica& Opcoes, const TPedidoDevolucaoAutomatica& Pedido);

    // The three generations as published, each the refund's id; eTransacao is not read
    // (every call is one level, its own or the caller's).
    int32_t GerarDevolucaoPassagemAutomatica_V3(int32_t pDevolucaoPassagemTipo_Id, int32_t pAgenciaEmitente_Id,
                                                int32_t pAgenteEmitente_Id, int32_t pUsuario_Id, int32_t pPassagem_Id,
                                                const std::string& pObs, bool pDevolverTaxaEmbarque,
                                                platform::Currency pValorRestituirViaAgencia,
                                                platform::Currency pValorRestituirViaFatura,
                                                platform::Currency pValorCashback, TContaReembolso& pContaReembolso,
                                                bool pConfirmada, bool eTransacao);
    int32_t GerarDevolucaoPassagemAutomatica_V2(int32_t pDevolucaoPassagemTipo_Id, int32_t pAgenciaEmitente_Id,
                                                int32_t pAgenteEmitente_Id, int32_t pUsuario_Id, int32_t pPassagem_Id,
                                                const std::string& pObs, bool pDevolverTaxaEmbarque,
                                                platform::Currency pValorRestituirViaAgencia,
                                                platform::Currency pValorRestituirViaFatura,
                                                platform::Currency pValorCashback, bool eTransacao);
    int32_t GerarDevolucaoPassagemAutomatica(int32_t pDevolucaoPassagemTipo_Id, int32_t pAgenciaEmitente_Id,
                                             int32_t pAgenteEmitente_Id, int32_t pUsuario_Id, int32_t pPassagem_Id,
                                             const std::string& pObs, bool pDevolverTaxaEmbarque,
                                             platform::Currency pValorRestituirViaAgencia,
                                             platform::Currency pValorRestituirViaFatura);

private:
    int32_t Passos(platform::Connection& c, const TOpcoesDevolucaoAutomatica& o, const TPedidoDevolucaoAutomatica& p);
    void Ratear(platform::Connection& c, const TOpcoesDevolucaoAutomatica& o, const TPedidoDevolucaoAutomatica& p,
                int32_t Devolucao_Id, int32_t Item_Id);
    void Log(const std::string& Texto);

    TContextoChamada& ctx_;
    platform::Connection& gravacao_;
    TServicoApoioGravacao reserva_;
    std::function<void(const std::string& Texto, const std::string& Arquivo)> log_;
    bool comLog_ = false;
    std::string arquivo_;
};
