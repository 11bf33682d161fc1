// uServicoCartoes: `TServicoCartoes`, what a sale leaves on accounts outside it, published
// on the sales module by Publish: movements of the agency's card-programme account,
// credits to a customer's digital wallet and the cashback the sold tickets earn. The wallet
// registration and the cashback credit belong to the payments modules, which install
// them at start as hooks (sales/uVendasGanchos.h); the usable-wallet query is this
// service's.
//
// Connection: writes and locking reads on the write connection it is given; the wallet
// look-up of the cashback on the read connection. Transactions: a checked card movement
// and a wallet credit open their own (a savepoint inside a caller's), taking the sale's row
// lock first, so two terminals writing against one sale never pass its paid amount; the
// unchecked movement (GravarMovimentoKacard) is one statement that joins the caller's.
// One instance serves one session.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

class TContextoChamada;
class TGerarCashback;
class TSMVendas;
class TSessao;
namespace platform {
class Connection;
}

class TServicoCartoes {
public:
    using Variant = platform::Variant;
    using Currency = platform::Currency;
    using TDateTime = platform::TDateTime;

    TServicoCartoes(TContextoChamada& Ctx, platform::Connection& Gravacao, platform::Connection& Leitura)
        : ctx_(Ctx), gravacao_(Gravacao), leitura_(Leitura) {}

    // The card-programme, wallet and cashback methods of the sales module, published as its members.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    // A movement of the agency's card-programme account; nothing for 0, a negative amount
    // refused. On TCP the agency is the session's, the type one of "Venda", "Cancelamento"
    // and "Devolução", and the amount comes from a confirmed sale of the session's agency:
    // a sale's movements up to what it was paid, reversals up to what its sales moved.
    void KacardVendaTransacaoCartao(const std::string& iTipo, int32_t iSeccionamento_Id, int32_t iVenda_Id,
                                    int32_t iALP_Id, int32_t iDevolucaoPassagem_Id, platform::Currency cValor,
                                    const std::string& iObservacao);
    // The movement as the server's own flows write it, unchecked: nothing for a value of 0;
    // the agency's first active account with a token, account 0 when it has none; the
    // agency's local time.
    void GravarMovimentoKacard(const std::string& Tipo, int32_t Seccionamento_Id, int32_t Venda_Id, int32_t ALP_Id,
                               int32_t DevolucaoPassagem_Id, platform::Currency Valor, const std::string& Observacao);
    // True with the sale's card-programme total (sales less refunds) when it has sales.
    bool VendaCartaoKaCARD(int32_t iVenda_Id, platform::Currency& vValor);
    // A credit to the customer's wallet (created when missing), all or nothing; a wallet
    // that is not "Normal" gets nothing, silently. A negative amount is refused. On TCP the
    // user and the agency are the session's, and the reference is a confirmed sale of that
    // agency: the credit goes to its customer and, with every credit already made of the
    // sale whatever its type (its tickets' cashback too), stays within what it was paid
    // less what went back to it.
    void GravarCreditoCarteiraDigital(int32_t pCliente_Id, int32_t pUsuario_Id, int32_t pAgenciaEmitente_Id,
                                      int32_t pReferencia_Id, const std::string& pCarteiraDigitalItemTipo,
                                      platform::Currency pTotalCredito, platform::TDateTime pDataValidade);
    // The cashback of each ticket row of pDados that carries a rule and a passenger CPF,
    // credited through the cashback service to the wallet of the ticket's passenger or,
    // without one, its sale's customer (the row's CPF picks no one). On TCP FSessao
    // must be the session's. iVenda_Id is not read (the rows name their tickets).
    bool VerificarEIncluirCashbackVenda(int32_t iVenda_Id, const platform::Variant& pDados, const TSessao& FSessao);
    // The one query a usable wallet is known by: true with its id when the person's wallet
    // is "Normal".
    static bool ClientePossueCarteiraDigital(platform::Connection* Conexao, int32_t Pessoa_Id,
                                             int32_t& CarteiraDigital_Id);
    // The payments modules' wallet registration and cashback credit (their hooks); until
    // they are installed, "Carteira digital indisponível neste servidor." and "Cashback
    // indisponível neste servidor." are raised.
    static bool CadastrarClienteCarteiraDigitalUsuario(int32_t Pessoa_Id, int32_t Usuario_Id,
                                                       int32_t& CarteiraDigital_Id);
    static bool GerarCreditoDigitalCashBack(TGerarCashback& Param);

private:
    TContextoChamada& ctx_;
    platform::Connection& gravacao_;
    platform::Connection& leitura_;
};
