// uRespostaSeguradora: see uRespostaSeguradora.h.
#include "sales/insurance/uRespostaSeguradora.h"

#include <boost/json.hpp>

#include "platform/core/Text.h"

namespace json = boost::json;

// An absent member and a null one both give empty text. Other non-string values come back as their
// JSON text, so a ticket sent as the number 123 reads "123".
std::string TextoMembroSeguradora(const json::object& o, const char* membro) {
    const json::value* v = o.if_contains(membro);
    if (!v) return "";
    if (v->is_string()) return std::string(v->as_string());
    if (v->is_null()) return "";
    return json::serialize(*v);
}

// Parsing reports errors through ec and does not throw, so malformed JSON returns a reply with
// Lida unset.
TRespostaSeguradora LerRespostaSeguradora(std::string_view corpo) {
    TRespostaSeguradora r;
    boost::system::error_code ec;
    const json::value v = json::parse(corpo, ec);
    const json::object* o = !ec ? v.if_object() : nullptr;
    const json::value* dados = o ? o->if_contains("data") : nullptr;
    // Only the first element of "data" is read. Lida says that element was an object; the link or
    // the ticket can still be empty.
    if (dados && dados->is_array() && !dados->as_array().empty() && dados->as_array()[0].is_object()) {
        r.Lida = true;
        r.LinkPDF = TextoMembroSeguradora(dados->as_array()[0].as_object(), "pdf");
        r.Bilhete = TextoMembroSeguradora(dados->as_array()[0].as_object(), "ticket");
    }
    return r;
}

// Any reply without at least one message in the expected shape gives the generic text.
std::string TextoErroSeguradora(std::string_view corpo) {
    const std::string desconhecido = "Ocorreu um erro desconhecido na validação dos dados.";
    boost::system::error_code ec;
    const json::value v = json::parse(corpo, ec);
    if (ec || !v.is_object()) return desconhecido;
    const json::object& o = v.as_object();
    const json::value* erros = o.if_contains("erros");
    // The top-level "erros" wins; the one inside "data" is tried only when it is absent.
    if (!erros) {
        const json::value* dados = o.if_contains("data");
        if (dados && dados->is_object()) erros = dados->as_object().if_contains("erros");
    }
    if (!erros || !erros->is_object()) return desconhecido;
    std::string linhas = "🚫 **ERRO DE VALIDAÇÃO:**\r\n";
    bool alguma = false;
    for (const auto& membro : erros->as_object()) {
        if (!membro.value().is_array()) continue;
        for (const json::value& texto : membro.value().as_array()) {
            const std::string t = texto.is_string() ? std::string(texto.as_string()) : json::serialize(texto);
            linhas += "  - **" + NomeAmigavelCampoSeguradora(std::string(membro.key())) + ":** " + t + "\r\n";
            alguma = true;
        }
    }
    // The heading alone is never returned.
    return alguma ? linhas : desconhecido;
}

std::string NomeAmigavelCampoSeguradora(const std::string& ChaveTecnica) {
    const std::string prefixo = "passengers.0.";
    // The prefix ignores case, but the field name after it must match exactly. "passengers.0.cpf"
    // gives "Passageiro 1 - CPF", while an unknown field keeps its full key after the dash.
    if (ChaveTecnica.size() >= prefixo.size() && platform::SameText(ChaveTecnica.substr(0, prefixo.size()), prefixo)) {
        const std::string resto = ChaveTecnica.substr(prefixo.size());
        std::string nome = ChaveTecnica;
        if (resto == "doc_number") nome = "Número do Documento";
        else if (resto == "cpf") nome = "CPF";
        else if (resto == "name") nome = "Nome";
        else if (resto == "birthday") nome = "Data de Nascimento";
        return "Passageiro 1 - " + nome;
    }
    if (ChaveTecnica == "departure") return "Data de Partida";
    if (ChaveTecnica == "arrival") return "Data de Chegada";
    if (ChaveTecnica == "address.cep") return "CEP";
    return ChaveTecnica;
}
