// uRespostaZozidIdoz: see uRespostaZozidIdoz.h.
#include "pricing/uRespostaZozidIdoz.h"

#include <string>

#include <boost/json.hpp>

#include "platform/core/Convert.h"
#include "platform/core/Exception.h"

namespace {

namespace json = boost::json;

// A JSON string is returned without its quotes; serialising it would give "Leito" with the quotes
// included, which matches no category. Other values, such as the number 90, are returned as their
// JSON text.
std::string TextoDe(const json::value& v) {
    if (v.is_string()) return std::string(v.as_string());
    return json::serialize(v);
}

}  // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. Each entry holds a pointer to a member of the request, which lets the reader fill any
// price field without a branch per category. A new category needs only a new entry here.
const std::vector<TCategoriaZozidIdoz>& CategoriasZozidIdoz() {
    static const std::vector<TCategoriaZozidIdoz> c = {
        {"Convencional", "PrecoCategoriaConvencional", "PrecoCategoriaConvencional: ",
         &TConsPrecificacaoV2::PrecoCategoriaConvencional},
        {"Executivo", "PrecoCategoriaExecutivo", "PrecoCategoriaExecutivo: ",
         &TConsPrecificacaoV2::PrecoCategoriaExecutivo},
        {"Leito", "PrecoCategoriaLeito", "PrecoCategoriaLeito: ", &TConsPrecificacaoV2::PrecoCategoriaLeito},
        {"Leito Conjugado", "PrecoCategoriaLeitoConjugado", "PrecoCategoriaLeitoConjugado: ",
         &TConsPrecificacaoV2::PrecoCategoriaLeitoConjugado},
        {"Espaço Mulher", "PrecoEspacoMulher", "PrecoCategoriaEspacoMulher: ", &TConsPrecificacaoV2::PrecoEspacoMulher},
        {"Espaço Confort", "PrecoEspacoConfort", "PrecoCategoriaConfort: ", &TConsPrecificacaoV2::PrecoEspacoConfort},
        {"Espaço Panorâmico", "PrecoEspacoPanoramico", "PrecoCategoriaPanoramico: ",
         &TConsPrecificacaoV2::PrecoEspacoPanoramico},
        {"Econômico", "PrecoEspacoEconomico", "PrecoCategoriaEconomico: ", &TConsPrecificacaoV2::PrecoEspacoEconomico},
    };
    return c;
}

// Prices are set while the list is read, so when a later item raises, those of earlier items are
// already on the request. Categories missing from the reply keep the price they had.
void LerRespostaZozidIdoz(std::string_view corpo, TConsPrecificacaoV2& c) {
    json::value resposta;
    try {
        resposta = json::parse(corpo);
    } catch (const std::exception&) {
        throw platform::Exception("RD: resposta do serviço de precificação não é JSON.");
    }
    if (!resposta.is_array()) throw platform::Exception("RD: resposta do serviço de precificação não é uma lista.");
    for (const json::value& item : resposta.as_array()) {
        // Members are read by position: the first names the category, the second its price.
        if (!item.is_object() || item.as_object().size() < 2)
            throw platform::Exception("RD: item da resposta do serviço de precificação sem categoria e preço.");
        auto it = item.as_object().begin();
        const std::string categoria = TextoDe(it->value());
        ++it;
        const std::string textoPreco = TextoDe(it->value());
        for (const TCategoriaZozidIdoz& k : CategoriasZozidIdoz()) {
            if (categoria != k.texto) continue;
            // The price is converted only once the category is known, so an unknown category with
            // an unreadable price is skipped without an error. Zero is accepted.
            const platform::Currency preco = platform::StrToCurr(textoPreco);
            if (preco < platform::Currency())
                throw platform::Exception(std::string("RD: Falha ao carregar tarifa, ") + k.campo +
                                          " menor que zero.");
            // If the reply names a category twice, the last price stays.
            c.*(k.preco) = preco;
            break;
        }
    }
}
