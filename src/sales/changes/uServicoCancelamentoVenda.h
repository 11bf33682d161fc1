// uServicoCancelamentoVenda: `TServicoCancelamentoVenda`, the cancellation of a whole
// sale behind TSMVendas's CancelarVenda (the client's ticket and payment packets),
// CancelarVendaPDV (an open sale, closed by the cancellation), CancelamentoPassagensViaTEF
// (every ticket of the sale after its TEF payment was undone), CancelamentoECFZemlor (one
// fiscal-printer ticket) and CancelamentoCartaoKaCARD (a card-programme "Cancelamento").
//
// Connection: the session's write connection; each operation but the last is one
// transaction level (retried whole on a lost lock conflict when it is the outermost one)
// that locks every ticket before it reads it; the BP-e events of CancelarVenda and
// CancelamentoPassagensViaTEF are queued for after the commit (a rollback sends none,
// their errors are only logged). The ticket steps are TServicoCancelamentoPassagem's.
// One instance serves one call.
#pragma once

#include <cstdint>
#include <string>

#include "base/uTipo_Sessao.h"
#include "platform/core/Currency.h"
#include "platform/core/Variant.h"

class TSMVendas;
class TVendaCancelamento;
namespace platform {
class Connection;
}

class TServicoCancelamentoVenda {
public:
    TServicoCancelamentoVenda(TSMVendas& Modulo, platform::Connection& Gravacao, const TSessao& Sessao)
        : modulo_(Modulo), gravacao_(Gravacao), sessao_(Sessao) {}

    // Refuses, before writing, a packet ticket that is no item of the sale.
    bool CancelarVenda(int32_t pVenda_Id, int32_t pUsuario_Id, const platform::Variant& DadosPassagem,
                       const platform::Variant& DadosPagamento, const std::string& pMotivo);
    bool CancelarVendaPDV(TVendaCancelamento& ADados);
    bool CancelamentoPassagensViaTEF(int32_t pVenda_Id);
    bool CancelamentoECFZemlor(int32_t iPassagem_Id);
    // No transaction of its own (joins the caller's); a value of 0 writes nothing.
    void CancelamentoCartaoKaCARD(int32_t iSeccionamento_Id, int32_t iVenda_Id, int32_t iALP_Id,
                                  platform::Currency cValor);

private:
    void LogPDV(const std::string& texto);

    TSMVendas& modulo_;
    platform::Connection& gravacao_;
    const TSessao& sessao_;
};
