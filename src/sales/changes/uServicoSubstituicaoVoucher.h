// uServicoSubstituicaoVoucher: `TServicoSubstituicaoVoucher`, a sold ticket replaced by a
// new form for the same journey (published on the sales module by Publish; a VOUCHER, a BP-e, a fiscal-printer form
// or a pre-printed form): the new ticket is a copy of the old one under the new identity
// (complement and discounts included), linked to it, an item of the sale the client made
// beforehand, and that sale is confirmed. The two published members are one routine; what
// tells them apart is `TVersaoSubstituicaoVoucher`.
//
// Built from the session's write connection, the fare module (the toll of a line) and the
// sales services it leans on: the agency look-ups and clock, the toll row of a ticket, the
// form's used flag and the fiscal-printer voucher.
// Connection: the session's write connection; the transaction is its own (a level of the
// caller's when there is one, retried whole on a lost lock conflict when outermost). The
// substituted ticket's row is locked before its links are looked at, so two terminals
// substituting the same ticket at once make one new ticket: the second one finds the
// first one's link and is refused. On TCP the agency, agent and sale named must be the
// principal's, checked before anything is written. One instance serves one session (the
// sales module's accessor SubstituicaoVoucher builds it).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/rpc/Module.h"
#include "sales/confirmation/uServicoImpressos.h"
#include "sales/recording/uServicoPassagem.h"
#include "sales/recording/uServicoApoioGravacao.h"
#include "sales/recording/uServicoVouchers.h"

class TContextoChamada;
namespace platform {
class Connection;
}
class TSMVendas;
class TNFSeDados;
class TImpressoPersistent;
class TKaDadosECF;

struct TVersaoSubstituicaoVoucher {
    // false: the first member (issue link type 10, old ticket "E", integrated toll, sale
    // left unconfirmed when paid by link); true: `_V2` (substitution link type 3 with its
    // VendaSubstituicao row, old ticket "S", no item for a BP-e).
    bool V2 = false;
    bool eBPe = false;
};

struct TPedidoSubstituicaoVoucher {
    std::string Empresa, Serie, Modelo, Bilhete;  // the substituted ticket
    std::string Agencia, AgenteCodigoSAT;
    int32_t Venda_Id = 0;
    int32_t ECFItem_Id = 0;  // the agency's printer of the ECF data, when the form is an ECF form
};

class TServicoSubstituicaoVoucher {
public:
    // The sales services the new ticket is written with: the agencies' states and clocks,
    // the integrated toll row, the form's used flag, the fiscal-printer voucher.
    struct TServicos {
        TServicoApoioGravacao Reserva;
        TServicoPassagem Passagem;
        TServicoImpressos Impressos;
        TServicoVouchers Vouchers;
        // The agency's fiscal printer of a serial number; 0 when none (the print service's).
        std::function<int32_t(const std::string& Serial, const std::string& Agencia_Codigo)> ECFItemId;
    };

    TServicoSubstituicaoVoucher(TContextoChamada& Ctx, platform::Connection& Gravacao, TServicos Servicos)
        : ctx_(Ctx), gravacao_(Gravacao), servicos_(std::move(Servicos)) {}

    // The substitution-by-voucher methods of the sales module, published as its members.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    // The two published members (ADadosNFSe is not read); true, the new ticket's id in
    // iPassagem_Nova_Id.
    bool ConfirmarSubstituicaoDePassagemVoucher(const std::string& pEmpresa, const std::string& pSerie,
                                                const std::string& pModelo, const std::string& pBilhete,
                                                const std::string& pAgencia, const std::string& pAgenteCodigoSAT,
                                                const TImpressoPersistent& AImpresso, int32_t pVenda_Id, bool eBPe,
                                                const TKaDadosECF& ADadosECF, int32_t& iPassagem_Nova_Id);
    bool ConfirmarSubstituicaoDePassagemVoucher_V2(const std::string& pEmpresa, const std::string& pSerie,
                                                   const std::string& pModelo, const std::string& pBilhete,
                                                   const std::string& pAgencia, const std::string& pAgenteCodigoSAT,
                                                   const TImpressoPersistent& AImpresso, int32_t pVenda_Id, bool eBPe,
                                                   const TKaDadosECF& ADadosECF, int32_t& iPassagem_Nova_Id,
                                                   const TNFSeDados& ADadosNFSe);

    // The new ticket's id; raises "Erro ao gravar a substituição de passagem " + the reason.
    int32_t Substituir(const TPedidoSubstituicaoVoucher& Pedido, const TImpressoPersistent& Impresso,
                       const TKaDadosECF& DadosECF, const TVersaoSubstituicaoVoucher& Versao);

    // True for a form model of a fiscal printer (ECF), whose item carries the printer.
    static bool FormaECF(const std::string& Modelo);

private:
    int32_t Gravar(const TPedidoSubstituicaoVoucher& Pedido, const TImpressoPersistent& Impresso,
                   const TKaDadosECF& DadosECF, const TVersaoSubstituicaoVoucher& Versao, bool PedagioIntegrado);

    TContextoChamada& ctx_;
    platform::Connection& gravacao_;
    TServicos servicos_;
};
