// uSMPagamentoComum: what the payments module's files share inside the module.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Currency.h"

namespace platform {
class Connection;
}

namespace pagamento {

// Every payment writer's refusal of an amount below zero.
inline constexpr const char* kMsgValorNegativo = "Valor do pagamento não pode ser negativo.";

// "CC" and "CD" as the payment's stored type; any other text as it is.
std::string TraduzirTipo(const std::string& Tipo);
// The card number as it may be stored and shown (first six digits).
std::string MascararNumeroCartao(const std::string& Numero);
// Money as the logs and notices show it ("1.234,56").
std::string Dinheiro(platform::Currency v);
// A VendaPagamento row (with the paying company when given, and the change handed back over
// a cash payment); its new id. The writers bound Valor first (limitepagamento::Limitar).
int32_t InserirVendaPagamento(platform::Connection& c, int32_t Venda_Id, const std::string& Tipo,
                              platform::Currency Valor, std::optional<int32_t> Empresa_Id,
                              platform::Currency Troco = platform::Currency());
// The agency's active card-programme account with the highest id (0 without one).
int32_t ContaCartaoAgencia(platform::Connection& c, int32_t Agencia_Id);
void InserirTransacaoCartao(platform::Connection& c, int32_t Venda_Id, int32_t Conta_Id, int32_t Agencia_Id,
                            platform::Currency Valor, const std::string& Tipo);

// The finance notice of a manual change of a sale's payments, queued in the caller's
// transaction: from parameter Substituicao_EnviarEmail_Remetente to
// Pagamento_EnviarEmail_Destinatario (both must exist), the lines each ended by CR LF,
// two empty lines and the closing sentence without a line break.
void EnviarAvisoFinanceiro(const std::string& Assunto, const std::vector<std::string>& Linhas);
// "Usuário..............: " + the id + " - " + the user's name, the notices' user line.
std::string LinhaUsuario(int32_t Usuario_Id);

}  // namespace pagamento
