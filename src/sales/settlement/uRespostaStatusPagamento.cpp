// uRespostaStatusPagamento: see uRespostaStatusPagamento.h.
#include "sales/settlement/uRespostaStatusPagamento.h"

#include <boost/json.hpp>

#include "platform/core/Text.h"

// Walks the whole list but keeps only the latest third member, so a list reading Aprovado and then
// Cancelado is not approved.
TStatusPagamentoWeb LerStatusPagamentoWeb(std::string_view corpo) {
    TStatusPagamentoWeb r;
    boost::system::error_code ec;
    // The error code overload reports malformed text through ec instead of throwing.
    const boost::json::value v = boost::json::parse(corpo, ec);
    if (ec || !v.is_object()) {
        r.Falha = "Resposta não é um objeto JSON";
        return r;
    }
    const boost::json::value* statuses = v.as_object().if_contains("statuses");
    // A reply without the list is neither approved nor a failure.
    if (!statuses) return r;
    if (!statuses->is_array()) {
        r.Falha = "Membro statuses não é uma lista de objetos";
        return r;
    }
    // Stays empty for an empty list, which then matches neither accepted word.
    std::string status;
    for (const boost::json::value& item : statuses->as_array()) {
        if (!item.is_object()) {
            r.Falha = "Membro statuses não é uma lista de objetos";
            return r;
        }
        const boost::json::object& o = item.as_object();
        // Checked first because begin() + 2 needs a third member to exist.
        if (o.size() < 3) {
            r.Falha = "Situação com menos de três membros";
            return r;
        }
        // The members keep the order of the reply: the third one carries the status.
        const boost::json::value& terceiro = (o.begin() + 2)->value();
        // A non-string member is compared by its JSON text, so true becomes "true".
        status = terceiro.is_string() ? std::string(terceiro.as_string()) : boost::json::serialize(terceiro);
    }
    r.Aprovado = platform::SameText(status, "Aprovado") || platform::SameText(status, "Confirmado");
    return r;
}
