// uServicoSeguro: `TServicoSeguro`, the travel insurance of an insurance voucher, published
// on the sales module by Publish (a "VOUCHER" ticket of type "27" tied to the travel ticket
// by a type-11 link). Two insurers: a stock of pre-numbered certificates per company, or
// the outside insurer's API, which registers the passenger and answers its own ticket and
// policy link. Also the print and display queries, the removal of an insurance voucher and
// the logs of the insurer calls.
//
// Connection: the write connection it is given. Transactions: the two recorders join the
// caller's (the voucher's recording): the certificate one takes the company's lowest free
// certificate under a unique key, so two clients never share one; the API one registers
// the passenger inside it because a refusal must fail the sale, and writes an acceptance
// to the service log, since the insurer keeps it even when the caller later rolls back.
// The removal of an insurance voucher opens its own transaction; the removal of a
// substituted ticket's voucher joins the caller's. One instance serves one session.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

class TSMVendas;
namespace platform {
class Connection;
}

class TServicoSeguro {
public:
    using Variant = platform::Variant;
    using Currency = platform::Currency;

    explicit TServicoSeguro(platform::Connection& Gravacao) : gravacao_(Gravacao) {}

    // The travel-insurance methods of the sales module, published as its members.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    // The certificate record of a voucher; a voucher already insured keeps its first record.
    // Raises "Não há certificado de seguro viagem disponível para a empresa " + code when
    // none is free.
    bool GravarSeguroViagemCertificado(int32_t iPassagem_Id);
    // The outside insurer's registration of the voucher's passenger: a refusal cancels the
    // record and raises the friendly text (the caller's rollback undoes both).
    bool GravarSeguroViagemVaiSeguro(int32_t iPassagem_Id, int32_t iPessoa_Id, Currency cValorSeguro);
    // The sales API's insurance token, only for an operator logged in at an agency that
    // sells insurance; every hand-out is logged (never the token).
    std::string Insurance_Auth_Token();
    // The operator's text of an insurer refusal body.
    std::string ProcessarJsonErro(const std::string& JsonErroString);
    std::string ObterNomeAmigavelCampo(const std::string& ChaveTecnica);
    // Print rows of the live insurance of a voucher; null when it has none.
    Variant CarregarSeguroViagemImpressao(int32_t iPassagem_Id);
    // Every insurance record (live or cancelled) of a travel ticket's insurance voucher.
    Variant CarregarSeguroViagemPorPassagem(int32_t iPassagem_Id);
    // Removes an insurance voucher ("VOUCHER", type "27") with its item, link and record;
    // any other ticket is refused.
    bool CancelarSeguroViagemPDV(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                                 const std::string& Bilhete);
    // Drops the insurance voucher of a travel ticket being substituted. An unknown ticket is
    // refused ("Passagem não encontrada: N."), and on TCP one of another agency.
    void ExcluirSeguroViagemSubstituicao(int32_t pPassagem_Id_Principal);
    // The insurer calls' log (heroseguros/http_yyyy_mm_dd.txt) and the HTTP event log
    // (QRCode/dd-mm-yy.txt): appended under the file's lock; failures ignored.
    void LogHTTP(const std::string& ATag, const std::string& AContent);
    void GravarLog(const std::string& sMsg);

private:
    platform::Connection* Gravacao() const { return &gravacao_; }

    platform::Connection& gravacao_;
};
