// uSMEmbarqueVirtual: `TSMEmbarqueVirtual` (registration DSCEmbarqueVirtual, login
// required), the boarding-code module: its published methods, forwarded to
// TServicoEmbarqueVirtual (uServicoEmbarqueVirtual.h, which states the connection, the
// transactions and what each method answers) on the calling session's write connection,
// so a caller's open transaction sees and holds what is written.
//
// The module has no creation handler and keeps no state. The print data, the cancellation
// record and the host's fee hook (TSMPrincipal::DefinirQRCodeEmbarque, set at start by
// the composition root, src/uGanchos.cpp) use the service directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/uTipo_Passagem.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

class TServicoEmbarqueVirtual;

class TSMEmbarqueVirtual : public platform::rpc::ServerModule {
public:
    using Variant = platform::Variant;

    static void Publish(platform::rpc::MethodTable<TSMEmbarqueVirtual>& t);

    Variant ImprimirTaxaVirtual(const std::string& pCodigo, const std::string& pModelo,
                                const std::string& pSerie, const std::string& pBilhete);
    // Published as "QRCode": a null object is answered with a new one.
    bool QRCodeRemoto(const std::string& pEmpresa, const std::string& pAgencia,
                      const std::string& pOrgaoRegulador, double pDistancia, int32_t pPassagem_Id,
                      std::shared_ptr<TRespostaEmbarqueVirtual>& RespostaEmbarque);
    bool CancelarTaxaVirtual(int32_t pPassagem_Id);
    bool ValidarEmbarqueCatracaCuritiba(int32_t pPassagem_id);
    std::string GerarQRCodeCuritiba(const std::string& pEmpresa, const std::string& pTipoBilh);
    bool ValidarTicketEmbarque(const std::string& pAgencia, int32_t iPassagem_Id, std::string& pTicket,
                               bool& eQRCode, int32_t& iTicketEmbarqueEstoque_Id);
    // Links a free stock ticket to the ticket (nothing when the ticket holds one).
    void AtualizarTicketEmbarqueEstoque(int32_t iTicketEmbarqueEstoque_Id, int32_t iPassagem_Id);
    bool StatusEmbarqueEletronico();

private:
    TServicoEmbarqueVirtual Servico();
};
