// uSMPrecificacaoComum: what the files of the pricing module share (private to
// src/pricing): the pricing log, the price-list entries (a key left-filled with "0" to two
// characters, "=" and the amount through the money mask, entries joined by ";") and the
// occupancy class names.
#pragma once

#include <cstdint>
#include <string>

#include "host/uSMContainer.h"
#include "platform/core/Currency.h"

namespace precificacao {

// The pricing log of the service object (nothing outside a running server).
void LogPrecificacao(const std::string& texto);

std::string Chave(int32_t n);
std::string Chave(const std::string& codigo);
std::string Valor(platform::Currency v);
void Acrescentar(std::string& lista, const std::string& entrada);

// "mlAprovOtimo" .. "mlAprovMinimo" (any case) as "Ótimo" .. "Mínimo"; anything else empty.
std::string Aproveitamento(const std::string& tipo);

}  // namespace precificacao
