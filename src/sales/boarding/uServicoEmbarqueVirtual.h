// uServicoEmbarqueVirtual: `TServicoEmbarqueVirtual`, the boarding codes of a ticket behind
// TSMEmbarqueVirtual's methods and the steps the sale print data, the cancellation record
// and the host's fee hook call in process. A ticket boards with one of three codes: the
// city transit turnstile code of its company, a pre-printed boarding ticket from the
// boarding agency's stock, or a virtual boarding fee taken from the electronic-boarding
// credit batches (schema Embarque_Eletronico).
//
// Connection: every statement runs on the write connection it is given (the session's), so
// a caller's open transaction sees and holds what is written here. Transactions: the fee
// takes its credit in a transaction of its own (a savepoint inside a caller's); the stock
// link and the cancellation row are single statements that join the caller's transaction.
// Two sessions never share a credit or a stock boarding ticket: a credit is taken only by
// an update of an unused one (else the next attempt takes another), a stock ticket only by
// a link of a free one.
//
// One instance serves one session (it holds that session's connection); it keeps no state
// between calls.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Variant.h"

class TRespostaEmbarqueVirtual;
namespace platform {
class Connection;
}

class TServicoEmbarqueVirtual {
public:
    using Variant = platform::Variant;

    explicit TServicoEmbarqueVirtual(platform::Connection& Gravacao) : gravacao_(Gravacao) {}

    // Print data of the boarding code of one ticket (its key, unpadded): zero or one row.
    Variant ImprimirTaxaVirtual(const std::string& pCodigo, const std::string& pModelo, const std::string& pSerie,
                                const std::string& pBilhete);
    // The virtual boarding fee of a ticket: the one it holds already, else a new credit
    // of the cheapest fitting fee, with up to six attempts. False with Erro filled when the
    // agency has no credit left. Inside a caller's transaction a deadlock or a lost
    // connection is raised: the caller's work is gone and only the caller can run it again.
    bool QRCode(const std::string& pEmpresa, const std::string& pAgencia, const std::string& pOrgaoRegulador,
                double pDistancia, int32_t pPassagem_Id, TRespostaEmbarqueVirtual& RespostaEmbarque);
    // One "Cancelado" row beside the ticket's "Normal" one; a second call adds nothing.
    bool CancelarTaxaVirtual(int32_t pPassagem_Id);
    // Whether the ticket boards at a turnstile agency (parameters
    // HabilitarQRCodeCatracaCuritiba and ListaCodigoInstalacaoANTTCatracaCuritiba).
    bool ValidarEmbarqueCatracaCuritiba(int32_t pPassagem_id);
    // "999", the company's four-digit turnstile code and "0" for the free-pass kinds, else
    // "1"; empty when the company has no active turnstile row.
    std::string GerarQRCodeCuritiba(const std::string& pEmpresa, const std::string& pTipoBilh);
    // The stock boarding ticket of the ticket: the one linked to it already, else the
    // newest free one of a confirmed batch of the boarding agency.
    bool ValidarTicketEmbarque(const std::string& pAgencia, int32_t iPassagem_Id, std::string& pTicket,
                               bool& eQRCode, int32_t& iTicketEmbarqueEstoque_Id);
    // True when the ticket holds the stock ticket afterwards: false when another ticket
    // took it first (nothing changes when the ticket holds one).
    bool VincularTicketEmbarqueEstoque(int32_t iTicketEmbarqueEstoque_Id, int32_t iPassagem_Id);
    // Whether the electronic-boarding API answers "UP" (failures logged to
    // log\EmbarqueVirtual.txt, never the authorisation).
    bool StatusEmbarqueEletronico();

private:
    platform::Connection* Gravacao() const { return &gravacao_; }

    platform::Connection& gravacao_;
};
