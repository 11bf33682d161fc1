// uServicoVouchers: `TServicoVouchers`, voucher tickets (model "VOUCHER") and their links,
// the sales module's voucher methods (published on it by Publish): the voucher of other revenue tied to a ticket
// (remarking fee, travel insurance, refund fine), the voucher that stands for a
// fiscal-printer or form ticket, and the list of a sale's vouchers with the ticket each
// was exchanged for. A voucher is numbered from the agency's series, is an item of the
// sale and is tied to its ticket by a link row.
//
// Connection: the write connection it is given, for every read and write; the read
// connection only for the origin's state of a fiscal-printer voucher. Transactions:
// every writer takes one level of the transaction guard (a savepoint inside a caller's
// transaction); the other-revenue and fiscal-printer writers are retried whole on a lost
// lock conflict when they are the outermost level. Both lock the ticket's row before they
// look for an existing voucher: two clients writing for one ticket at once see each
// other's voucher instead of writing a second one, and a failure leaves no voucher
// without its link, history, complement, insurance or item. One instance serves one
// session.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

class TBPe_Bilhete;
class TSessao;
class TSMVendas;
namespace platform {
class Connection;
}

class TServicoVouchers {
public:
    using Variant = platform::Variant;
    using Currency = platform::Currency;

    // The steps of other sales topics a voucher is written with; each runs on the
    // session's write connection inside the voucher's transaction.
    struct TPassos {
        // The next form of the agency's series for the company and model; null or an empty
        // number when the agency has none.
        std::function<std::unique_ptr<TBPe_Bilhete>(const std::string& Agencia, const std::string& Empresa,
                                                    const std::string& Modelo, const std::string& UF_Origem)>
            BPe_CalcularSerieBilheteUF;
        // The sale's item of the voucher, written once per sale and ticket.
        std::function<void(int32_t Venda_Id, int32_t MSGPA50_Id, platform::Connection* Conexao)> BPe_GravarVendaItem;
    };

    TServicoVouchers(platform::Connection& Gravacao, platform::Connection& Leitura, TPassos Passos)
        : gravacao_(Gravacao), leitura_(Leitura), passos_(std::move(Passos)) {}

    // The voucher methods of the sales module, published as its members.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    // The other-revenue voucher of a link type, or the one the ticket already has of that
    // type; false with pVoucher_Id 0 when the ticket does not exist. On TCP the agency must
    // be the principal's.
    bool GravarVOUCHEROutrasReceitas(int32_t pPassagem_Id, const std::string& pPassagem_Empresa,
                                     const std::string& pPassagem_Modelo, const std::string& pPassagem_Serie,
                                     const std::string& pPassagem_Bilhete, const std::string& pTipoBilhete,
                                     Currency pValorTarifa, int32_t& pVoucher_Id, const std::string& pAgencia_Codigo,
                                     const std::string& pFuncionario_CodigoSAT, int32_t pTipoPassagemVinculo);
    // The travel-insurance voucher (type "27", link 11) with its certificate and sale item;
    // in a substitution also linked (type 3) to the ticket it replaces, which may be another
    // agency's. Nothing when the agency has no voucher series. On TCP the session, the sale
    // and (outside a substitution) the ticket must be the principal's.
    void GravarVoucherSeguroViagem(const TSessao& pSessao, const std::string& pEmpresaCodigo, int32_t pPassagem_Id,
                                   int32_t pVenda_Id, Currency pValorSeguro, bool eSubstituicao);
    // As above for a substitution, with the insurer the global setting names: the
    // certificate stock (1) or the outside insurer's registration of pPessoa_Id.
    void GravarVoucherSeguroViagemSubstituicao(const std::string& pSeccionamento_Codigo,
                                               const std::string& pFuncionarioCodigoSAT,
                                               const std::string& pEmpresaCodigo, int32_t pPessoa_Id,
                                               int32_t pPassagem_Id, int32_t pVenda_Id, Currency pValorSeguro,
                                               bool eSubstituicao);
    // The remarking-fee voucher (type "25", link 9) replacing the ticket's previous one,
    // whichever agency issued it; both stand or fall together. On TCP the session and the
    // sale must be the principal's.
    void GravarVoucherTaxaRemarcacao(const TSessao& pSessao, const std::string& pEmpresaCodigo, int32_t pPassagem_Id,
                                     int32_t pVenda_Id, Currency pValor);
    // The "E" copy of a fiscal-printer or form ticket as a voucher (link 10), once per
    // ticket; false, writing nothing, when the ticket does not exist or its agency has no
    // voucher series. On TCP the ticket and the sale must be the principal's.
    bool GravarVOUCHERInformatizadoECF(int32_t pPassagem_Id, int32_t pVenda_Id);
    // The sale's vouchers, each with the first ticket it is linked to.
    Variant CarregarVendaPassagensVoucherPendentes(int32_t iVenda_Id);

private:
    // The insurance voucher's common part; `Certificado` records the insurance.
    void GravarVoucherSeguro(const std::string& Agencia_Codigo, const std::string& FuncionarioCodigoSAT,
                             const std::string& EmpresaCodigo, int32_t Passagem_Id, int32_t Venda_Id,
                             Currency ValorSeguro, bool eSubstituicao,
                             const std::function<bool(int32_t Voucher_Id)>& Certificado);

    platform::Connection& gravacao_;
    platform::Connection& leitura_;
    TPassos passos_;
};
