// uServicoPendentes: `TServicoPendentes`, payments a sale records before their details are
// known, published on the sales module by Publish. A card paid on a stand-alone POS
// terminal and a cheque are settled with amount and number only and completed later by
// the agent; a web sale waits until the web platform's sales API says its payment was
// approved.
//
// Connection: the read connection for the POS card and cheque lists; the write connection
// for the web list (it sees the newest payment situations) and for every write.
// Transactions: none of its own; each completion is one update that commits alone or joins
// the caller's transaction. One instance serves one session.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

class TContextoChamada;
class TCartaoPOS;
class TCheque;
class TSMVendas;
namespace platform {
class Connection;
}

class TServicoPendentes {
public:
    using Variant = platform::Variant;
    using TDateTime = platform::TDateTime;

    TServicoPendentes(TContextoChamada& Ctx, platform::Connection& Gravacao, platform::Connection& Leitura)
        : ctx_(Ctx), gravacao_(Gravacao), leitura_(Leitura) {}

    // The pending-payment methods of the sales module, published as its members.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    // The agency's and user's POS cards (or cheques) still without company, network and
    // brand (or company, bank and issuer), of sales and of ALPs.
    Variant ConsultarPOSPendente(const std::string& pAgencia, int32_t pUsuario_Id);
    Variant ConsultarChequePendente(const std::string& pAgencia, int32_t pUsuario_Id);
    // The agent's completion of one card or cheque, by its id.
    bool ConfirmarPOSPendente(const TCartaoPOS& Dados);
    bool ConfirmarChequePendente(const TCheque& Dados);
    // Web sales (ticket type 15) of the period, of one customer or all (0), with a payment
    // still pending and none approved.
    Variant ConsultarPagamentoPendenteInternet(int32_t iCliente_Id, TDateTime DataInicial, TDateTime DataFinal);
    // Asks the sales API of the web platform (APIv4URL) for the payment's status and
    // confirms its sale when approved. False for any other status, a failed request (one
    // line in log\ConfirmarVendaWeb.txt), a reply of another shape, or an unknown payment.
    bool ConfirmarPagamentoVendaInternet(int32_t iPagamento_Id);

private:
    Variant ListaPendentes(const char* tabela, const char* pendente, const std::string& agencia, int32_t usuario);

    TContextoChamada& ctx_;
    platform::Connection& gravacao_;
    platform::Connection& leitura_;
};
