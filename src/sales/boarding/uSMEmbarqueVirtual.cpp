// uSMEmbarqueVirtual: the boarding-code module's method table and one-line forwards to
// TServicoEmbarqueVirtual (see uServicoEmbarqueVirtual.h), on the calling session's write
// connection.
#include "sales/boarding/uSMEmbarqueVirtual.h"

#include <memory>
#include <string>

#include "host/uContextoChamada.h"
#include "host/uPrincipal.h"
#include "host/uSMPrincipal.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "sales/boarding/uServicoEmbarqueVirtual.h"

// Each entry ties a public name to a method and names its parameters in the order of the C++
// signature, so a changed signature needs its list changed too. Methods that write also state the
// rule that protects them and why it is enough; the others are marked Reads.
void TSMEmbarqueVirtual::Publish(platform::rpc::MethodTable<TSMEmbarqueVirtual>& t) {
    namespace rule = platform::rpc::rule;
    t.Publish("ImprimirTaxaVirtual", &TSMEmbarqueVirtual::ImprimirTaxaVirtual,
              {"pCodigo", "pModelo", "pSerie", "pBilhete"})
        .Writes(rule::State,
                "a cancelled or refunded ticket takes no new credit; another takes one boarding credit of "
                "its agency's stock once (a ticket that has one gets it again); boarding is done at "
                "another agency than the issuing one, so no owner is asked");
    t.Publish("QRCode", &TSMEmbarqueVirtual::QRCodeRemoto,
              {"pEmpresa", "pAgencia", "pOrgaoRegulador", "pDistancia", "pPassagem_Id", "RespostaEmbarque"})
        .Writes(rule::State,
                "a cancelled or refunded ticket takes no new credit; another takes one boarding credit of "
                "the named agency's stock once (a ticket that has one gets it again); boarding is done at "
                "another agency than the issuing one, so no owner is asked");
    // Two rules are named because the method has two paths: State is the check of the locked
    // ticket on a session bound to a principal, TrustedWeb the direct forward for a session that
    // is not.
    t.Publish("CancelarTaxaVirtual", &TSMEmbarqueVirtual::CancelarTaxaVirtual, {"pPassagem_Id"})
        .Writes(rule::State | rule::TrustedWeb,
                "on a terminal the ticket, locked, must already be cancelled ('C'); the web platform, "
                "trusted, cancels as its own flow orders; a fee is cancelled once");
    t.Publish("ValidarEmbarqueCatracaCuritiba", &TSMEmbarqueVirtual::ValidarEmbarqueCatracaCuritiba,
              {"pPassagem_id"}).Reads();
    t.Publish("GerarQRCodeCuritiba", &TSMEmbarqueVirtual::GerarQRCodeCuritiba, {"pEmpresa", "pTipoBilh"}).Reads();
    t.Publish("ValidarTicketEmbarque", &TSMEmbarqueVirtual::ValidarTicketEmbarque,
              {"pAgencia", "iPassagem_Id", "pTicket", "eQRCode", "iTicketEmbarqueEstoque_Id"}).Reads();
    t.Publish("AtualizarTicketEmbarqueEstoque", &TSMEmbarqueVirtual::AtualizarTicketEmbarqueEstoque,
              {"iTicketEmbarqueEstoque_Id", "iPassagem_Id"})
        .Writes(rule::State,
                "a stock boarding ticket is tied to a ticket only while it is free, and a ticket keeps "
                "the first one it got");
    t.Publish("StatusEmbarqueEletronico", &TSMEmbarqueVirtual::StatusEmbarqueEletronico, {}).Reads();
}

// Built anew for each call from the session's current write connection, so nothing is carried from
// one call to the next. The connection pointer is dereferenced untested: the session must have
// one.
TServicoEmbarqueVirtual TSMEmbarqueVirtual::Servico() {
    return TServicoEmbarqueVirtual(*ContextoDe(*this).ConexaoMysqlGravacao());
}

TSMEmbarqueVirtual::Variant TSMEmbarqueVirtual::ImprimirTaxaVirtual(const std::string& pCodigo,
                                                                    const std::string& pModelo,
                                                                    const std::string& pSerie,
                                                                    const std::string& pBilhete) {
    return Servico().ImprimirTaxaVirtual(pCodigo, pModelo, pSerie, pBilhete);
}
bool TSMEmbarqueVirtual::QRCodeRemoto(const std::string& pEmpresa, const std::string& pAgencia,
                                      const std::string& pOrgaoRegulador, double pDistancia, int32_t pPassagem_Id,
                                      std::shared_ptr<TRespostaEmbarqueVirtual>& RespostaEmbarque) {
    // The pointer is a reference parameter, so the object made here is also the one the caller
    // gets back. It must exist before the next line dereferences it.
    if (!RespostaEmbarque) RespostaEmbarque = std::make_shared<TRespostaEmbarqueVirtual>();
    return Servico().QRCode(pEmpresa, pAgencia, pOrgaoRegulador, pDistancia, pPassagem_Id, *RespostaEmbarque);
}
// A session not bound to a principal is forwarded as it is. A bound one first locks the ticket,
// checks its status and then cancels the fee, in one transaction.
bool TSMEmbarqueVirtual::CancelarTaxaVirtual(int32_t pPassagem_Id) {
    // A terminal calling it on its own gets the fee back only for a ticket already
    // cancelled: a valid ticket keeps the boarding it paid for. The cancellation paths call
    // the service inside their own transaction, after the ticket became "C"; the web
    // platform, trusted as for every check, runs its own cancellation order.
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    if (!SessaoVinculadaAoPrincipal()) return Servico().CancelarTaxaVirtual(pPassagem_Id);
    // The block may run more than once, so it reads the ticket afresh each time and changes
    // nothing it captured.
    return platform::RetryTransaction(c, "Cancelar taxa virtual", [&](platform::Connection& t) {
        platform::Query q(&t);
        // FOR UPDATE keeps the row locked until the transaction ends, so the status cannot change
        // between this check and the fee's cancellation. A NULL status is read as an empty text
        // and refused like any status other than "C".
        q.SetSQL("SELECT TRIM(IFNULL(SitBilh, '')) FROM DaROD.MSGPA50 WHERE Id = :Id FOR UPDATE");
        q.ParamByName("Id").SetAsInteger(pPassagem_Id);
        q.Open();
        if (q.IsEmpty()) throw platform::Exception("Passagem não encontrada: " + std::to_string(pPassagem_Id) + ".");
        if (!platform::SameText(q.Fields(0).AsString(), "C"))
            throw platform::Exception("A taxa de embarque só é cancelada com a passagem cancelada.");
        // The service is built on t and not through Servico(), so that its writes belong to the
        // transaction that holds the ticket's lock.
        return TServicoEmbarqueVirtual(t).CancelarTaxaVirtual(pPassagem_Id);
    });
}
bool TSMEmbarqueVirtual::ValidarEmbarqueCatracaCuritiba(int32_t pPassagem_id) {
    return Servico().ValidarEmbarqueCatracaCuritiba(pPassagem_id);
}
std::string TSMEmbarqueVirtual::GerarQRCodeCuritiba(const std::string& pEmpresa, const std::string& pTipoBilh) {
    return Servico().GerarQRCodeCuritiba(pEmpresa, pTipoBilh);
}
// pTicket, eQRCode and iTicketEmbarqueEstoque_Id are references handed straight to the service, so
// the caller gets back whatever it puts in them beside the true or false.
bool TSMEmbarqueVirtual::ValidarTicketEmbarque(const std::string& pAgencia, int32_t iPassagem_Id, std::string& pTicket,
                                               bool& eQRCode, int32_t& iTicketEmbarqueEstoque_Id) {
    return Servico().ValidarTicketEmbarque(pAgencia, iPassagem_Id, pTicket, eQRCode, iTicketEmbarqueEstoque_Id);
}
// Forwards to the service under another name, VincularTicketEmbarqueEstoque. Nothing is returned,
// so a ticket that already holds a stock ticket looks the same to the caller as a new link.
void TSMEmbarqueVirtual::AtualizarTicketEmbarqueEstoque(int32_t iTicketEmbarqueEstoque_Id, int32_t iPassagem_Id) {
    Servico().VincularTicketEmbarqueEstoque(iTicketEmbarqueEstoque_Id, iPassagem_Id);
}
bool TSMEmbarqueVirtual::StatusEmbarqueEletronico() { return Servico().StatusEmbarqueEletronico(); }
