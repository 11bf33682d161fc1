// uSMCarteiraDigital: `TSMCarteiraDigital` (registration DSCarteiraDigital, login
// required), the customer's digital wallet: registration, the usable wallet, the usable
// credits and balance, the wallet payments of a sale, the statement with its running
// balance and the monthly-credit question. Its registration (CadastrarCarteira) is the sales
// module's wallet hook, set at start by the composition root (src/uGanchos.cpp), which
// credits cashback to new wallets; whether a
// customer has a usable wallet is the sales module's one query for both modules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

namespace platform {
class Connection;
}

// A usable credit, in the order payments spend them (latest validity first).
struct TCreditoDigital {
    int32_t CarteiraDigital_Id = 0;
    int32_t CarteiraDigitalItem_Id = 0;
    int32_t CarteiraDigitalItemCashback_Id = 0;
    platform::Currency Valor;
};

class TSMCarteiraDigital : public platform::rpc::ServerModule {
public:
    using Currency = platform::Currency;
    using Variant = platform::Variant;

    static void Publish(platform::rpc::MethodTable<TSMCarteiraDigital>& t);

    // The person's wallet: the one it has (0 when blocked), or a new one without a
    // situation row. A person has one wallet; an unknown person is refused.
    bool CadastrarClienteCarteiraDigital(int32_t iPessoa_Id, int32_t& iCarteiraDigital_Id);
    // The customer's wallet, created "Normal" when there is none; 0 when it is blocked.
    // On TCP the user must be the session's. Two calls for one customer at once make one
    // wallet.
    bool CadastrarClienteCarteiraDigitalUsuario(int32_t iPessoa_Id, int32_t iUsuario_Id, int32_t& iCarteiraDigital_Id);
    static bool CadastrarCarteira(int32_t iPessoa_Id, int32_t iUsuario_Id, int32_t& iCarteiraDigital_Id);
    bool ClientePossueCarteiraDigital(int32_t iPessoa_Id, int32_t& iCarteiraDigital_Id);
    Variant CarregarCarteiraDigitalItens(int32_t iPessoa_Id, bool eSomenteCashBack);
    Currency CarregarCreditoDigitalPessoa(int32_t iPessoa_Id);
    Variant CarregarCreditosDigitalPessoa(int32_t iPessoa_Id);
    Variant ConsultarCarteiraDigitalVendaItemPagamento(int32_t iVenda_Id);
    Variant ConsultarExtratoCarteiraDigital(int32_t Pessoa_Id, int32_t Opcao, int32_t Mes);
    bool ExisteCreditoDigitalMensalDisponivel(int32_t iPessoa_Id);

    // The usable credits on the caller's connection (its transaction sees its own
    // writes); with travar, locked to the end of that transaction.
    static std::vector<TCreditoDigital> Creditos(platform::Connection& c, int32_t Pessoa_Id, bool travar);
    // A refund's credit to the customer's wallet on the caller's transaction (the wallet
    // created "Normal" when the customer has none); raises "Cliente não informado para
    // crédito na carteira digital." for customer 0 and refuses a blocked wallet.
    static void CreditarDevolucao(platform::Connection& c, int32_t Pessoa_Id, int32_t Usuario_Id, int32_t Agencia_Id,
                                  int32_t Referencia_Id, const std::string& Tipo, Currency Valor,
                                  platform::TDateTime Validade);

private:
    static bool Registrar(int32_t iPessoa_Id, int32_t iUsuario_Id, bool situacaoNormal, int32_t& iCarteiraDigital_Id);
};
