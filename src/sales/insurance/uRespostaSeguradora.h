// uRespostaSeguradora: the outside insurer's replies, read apart from the request so that
// only the reply's text decides what is written and shown (and a fuzz target reads them
// exactly as the insurance recorder does).
#pragma once

#include <string>
#include <string_view>

#include <boost/json/object.hpp>

// What an accepted registration gives back: the insurer's ticket and policy link, both ""
// when the reply holds no "data" list whose first entry is an object (Lida false).
struct TRespostaSeguradora {
    bool Lida = false;
    std::string Bilhete;
    std::string LinkPDF;
};
TRespostaSeguradora LerRespostaSeguradora(std::string_view corpo);

// The operator's text of a refusal body: one line per message of the "erros" object (at
// the top or under "data"), each under its field's friendly name; the unknown-error text
// for any other body.
std::string TextoErroSeguradora(std::string_view corpo);
// The friendly name of a field of the insurer's request ("passengers.0.cpf" and the like).
std::string NomeAmigavelCampoSeguradora(const std::string& ChaveTecnica);
// A member of one of the insurer's objects as text: a string as it is, null or absent as "",
// anything else as its JSON.
std::string TextoMembroSeguradora(const boost::json::object& o, const char* membro);
