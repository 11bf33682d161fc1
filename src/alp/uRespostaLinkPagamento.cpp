// uRespostaLinkPagamento: see uRespostaLinkPagamento.h.
#include "alp/uRespostaLinkPagamento.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"

namespace alp {

namespace {

namespace json = boost::json;

constexpr const char* kRespostaInvalida = "Resposta inválida do serviço de link de pagamento.";

// A missing member and a null one both read as empty text, so callers need no separate test. A
// string loses its JSON quotes, while a number such as 123 becomes the text 123.
std::string Texto(const json::object& o, const char* nome) {
    auto it = o.find(nome);
    if (it == o.end() || it->value().is_null()) return {};
    if (it->value().is_string()) return std::string(it->value().as_string());
    return json::serialize(it->value());
}

platform::Variant DataHora(const json::object& o, const char* nome) {
    const std::string t = Texto(o, nome);
    if (t.empty()) return platform::Variant::Null();
    platform::TDateTime d;
    // The error names the member and quotes at most 40 characters of its value, which keeps an
    // overlong reply out of the message.
    if (!platform::TryStrToDateTime(t, d))
        throw platform::Exception(std::string(kRespostaInvalida) + "\r" + nome + ": '" + platform::CharSubstr(t, 0, 40) +
                                  "' não é uma data e hora válida.");
    return platform::Variant(d);
}

}  // namespace

TRespostaLinkPagamento LerRespostaLinkPagamento(std::string_view corpo) {
    json::value resposta;
    try {
        resposta = json::parse(corpo);
    } catch (const std::exception&) {
        // The parser's own error is replaced, so malformed text ends in the same message as a
        // reply of the wrong shape.
        throw platform::Exception(kRespostaInvalida);
    }
    if (!resposta.is_object()) throw platform::Exception(kRespostaInvalida);
    TRespostaLinkPagamento r;
    const json::object& raiz = resposta.as_object();
    auto it = raiz.find("retorno");
    // Returns the default record, with TemLink false. The empty text has to be caught here,
    // because the object test below would refuse it.
    if (it == raiz.end() || it->value().is_null() ||
        (it->value().is_string() && it->value().as_string().empty()))
        return r;
    if (!it->value().is_object()) throw platform::Exception(kRespostaInvalida);
    const json::object& link = it->value().as_object();
    // Set from the presence of the object alone: its members may still be missing, which leaves
    // empty texts and Null dates.
    r.TemLink = true;
    r.LinkCurto = Texto(link, "link_pagamento_curto");
    r.Link = Texto(link, "link_pagamento");
    r.DataHoraCriacao = DataHora(link, "criado_em");
    r.DataHoraExpiracao = DataHora(link, "expira_em");
    r.CodigoEstabelecimento = platform::CharSubstr(Texto(link, "codigo_estabelecimento"), 0, 50);
    return r;
}

}  // namespace alp
