// uServicoCancelamentoVenda: `TServicoCancelamentoVenda`, the cancellation of a whole
// sale, published on the sales module by Publish: CancelarVenda (the client's ticket and payment packets),
// CancelarVendaPDV (an open sale, closed by the cancellation), CancelamentoPassagensViaTEF
// (every ticket of the sale after its TEF payment was undone), CancelamentoECFZemlor (one
// fiscal-printer ticket) and CancelamentoCartaoKaCARD (a card-programme "Cancelamento").
//
// Connection: the session's write connection; each operation but the last is one
// transaction level (retried whole on a lost lock conflict when it is the outermost one)
// that locks every ticket before it reads it; the BP-e events of CancelarVenda and
// CancelamentoPassagensViaTEF are queued for after the commit (a rollback sends none,
// their errors are only logged); CancelamentoCartaoKaCARD opens none and joins the
// caller's. The ticket steps are TServicoCancelamentoPassagem's, the user's agency the
// login module's. The caller's identity is checked before anything is written. One
// instance serves one session: it is built for one call (the sales module's accessor
// CancelamentoVenda, with no session: an operation that names one acts for it) on the
// session's write connection and companions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/core/Currency.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"
#include "sales/changes/uServicoCancelamentoPassagem.h"

class TContextoChamada;
class TSMPrincipal;
class TSMVendas;
class TVendaCancelamento;
namespace platform {
class Connection;
}

class TServicoCancelamentoVenda {
public:
    // Cancelamento runs on the same write connection (its session names who cancels);
    // Principal is the session's login module; Log appends one line to a log file below the
    // instance folder (the module's log).
    TServicoCancelamentoVenda(TContextoChamada& Ctx, platform::Connection& Gravacao, TServicoCancelamentoPassagem Cancelamento,
                              TSMPrincipal& Principal,
                              std::function<void(const std::string& Texto, const std::string& Arquivo)> Log)
        : ctx_(Ctx), gravacao_(Gravacao), cancelamento_(Cancelamento), principal_(Principal), log_(std::move(Log)) {}

    // The sale cancellation methods of the sales module, published as their members.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    // On TCP the user must be the principal and the sale of the principal's agency. Refuses,
    // before writing, a packet ticket that is no item of the sale.
    bool CancelarVenda(int32_t pVenda_Id, int32_t pUsuario_Id, const platform::Variant& DadosPassagem,
                       const platform::Variant& DadosPagamento, const std::string& pMotivo);
    bool CancelarVendaPDV(TVendaCancelamento& ADados);
    // On TCP pSessao must be the principal's (it names who cancels), and the sale of the
    // principal's agency.
    bool CancelamentoPassagensViaTEF(int32_t pVenda_Id, const TSessao& pSessao);
    // On TCP FSessao must be the principal's; iVenda_Id and cValor are not read.
    bool CancelamentoECFZemlor(int32_t iVenda_Id, int32_t iPassagem_Id, platform::Currency cValor,
                               const TSessao& FSessao);
    // On TCP the agency must be the principal's. No transaction of its own (joins the
    // caller's); a value of 0 writes nothing.
    void CancelamentoCartaoKaCARD(int32_t iSeccionamento_Id, int32_t iVenda_Id, int32_t iALP_Id,
                                  platform::Currency cValor);

private:
    // This service acting for Sessao, and the two operations for the session it acts for.
    TServicoCancelamentoVenda Para(const TSessao& Sessao) const {
        return TServicoCancelamentoVenda(ctx_, gravacao_, cancelamento_.Para(Sessao), principal_, log_);
    }
    bool CancelarPorTEF(int32_t pVenda_Id);
    bool CancelarECF(int32_t iPassagem_Id);
    void LogPDV(const std::string& texto);

    TContextoChamada& ctx_;
    platform::Connection& gravacao_;
    TServicoCancelamentoPassagem cancelamento_;
    TSMPrincipal& principal_;
    std::function<void(const std::string& Texto, const std::string& Arquivo)> log_;
};
