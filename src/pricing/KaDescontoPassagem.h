// KaDescontoPassagem: TKaDescontoPassagem, the recorder of the discounts a sold ticket
// received, one amount per kind ("Recurso", "Efetivo", "Autorizado", "Limite", ...): a
// header per ticket (who recorded it and when) and one item per kind. Recording a kind
// again with another amount replaces it, with zero removes it (and the header with the
// last item). The sale writers create one, set the properties, call Gravar or
// GravarSemAgencia once per kind and free it.
//
// The recorder opens no transaction: every statement runs on the caller's connection as
// it stands, so the caller's transaction decides what stays. Every failure reaches the
// caller as "Error Message" (the callers show that text alone), except a lost lock
// conflict, which goes up unchanged for the caller's retry. Not thread-safe.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace platform {
class Connection;
}

class TKaDescontoPassagem {
public:
    using Currency = platform::Currency;

    platform::Connection* Connection = nullptr;  // not owned
    std::string Empresa;
    std::string Modelo;
    std::string Serie;
    std::string Bilhete;
    std::string Agencia;
    std::string UsuarioSAT;
    std::string Nome;
    std::string Telefone;
    platform::TDateTime DataHoraGravacao;
    bool ReciboManual = false;

    // Records Valor for the kind Tipo; a new item with a coupon code also records the
    // coupon's use on the ticket. A coupon code or a ticket that matches nothing is
    // refused rather than recorded as a use of nothing.
    void Gravar(const std::string& Tipo, Currency Valor, const std::string& Cupom);
    // The same with a header that has no agency and operator, and no coupon.
    void GravarSemAgencia(const std::string& Tipo, Currency Valor);

private:
    void Registrar(const std::string& Tipo, Currency Valor, const std::string& Cupom, bool comAgencia);
};
