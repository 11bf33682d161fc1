// uRespostaStatusPagamento: the web platform's payment-status reply, read apart from the
// request so that only the reply's text decides whether a web sale is confirmed (and a
// fuzz target reads it exactly as the pending-payment module does).
#pragma once

#include <string>
#include <string_view>

// Aprovado: the last entry of the reply's "statuses" list says "Aprovado" or "Confirmado"
// (any case) in its third member, as the platform orders them. Falha: the log line of a
// reply of the wrong shape ("" for a well-formed one or one without "statuses").
struct TStatusPagamentoWeb {
    bool Aprovado = false;
    std::string Falha;
};
TStatusPagamentoWeb LerStatusPagamentoWeb(std::string_view corpo);
