// uSMPagamentoComum: what the payments module's files share inside the module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/Currency.h"

namespace platform {
class Connection;
}

namespace pagamento {

// "CC" and "CD" as the payment's stored type; any other text as it is.
std::string TraduzirTipo(const std::string& Tipo);
// The card number as it may be stored and shown (first six digits).
std::string MascararNumeroCartao(const std::string& Numero);
// Money as the logs and notices show it ("1.234,56").
std::string Dinheiro(platform::Currency v);
// A VendaPagamento row (with the paying company when given); its new id.
int32_t InserirVendaPagamento(platform::Connection& c, int32_t Venda_Id, const std::string& Tipo,
                              platform::Currency Valor, std::optional<int32_t> Empresa_Id);
// The agency's active card-programme account with the highest id (0 without one).
int32_t ContaCartaoAgencia(platform::Connection& c, int32_t Agencia_Id);
void InserirTransacaoCartao(platform::Connection& c, int32_t Venda_Id, int32_t Conta_Id, int32_t Agencia_Id,
                            platform::Currency Valor, const std::string& Tipo);

}  // namespace pagamento
