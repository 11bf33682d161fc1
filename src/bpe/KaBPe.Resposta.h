// KaBPe.Resposta: the reading of the BP-e service's replies, apart from the requests so
// that nothing but a reply's text decides what it sets (and so that a fuzz target reads
// it exactly as the component does).
//
// A reply is parsed with limits first (at most TamanhoMaximoResposta bytes, nesting at
// most 64 deep); only then are its members looked at, in order, by exact key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>

#include "bpe/KaBPe.Adicionais.h"

// The error path and text of an error reply ("erro" member).
struct TAPIErro {
    std::string Identificacao;  // dotted path, lower case: "erro.detalhes...."
    std::string Mensagem;       // the text value in its JSON form, quotes included
};

inline constexpr size_t TamanhoMaximoResposta = 1u << 20;

// The path of the one error the service reports with a code of its own (1).
inline constexpr const char* kErroDocumentoPassageiro =
    "erro.detalhes.bpe.informacoes.passagem.passageiro.numero_documento";

// Reads the members of a reply object into r; a key absent keeps its field. Raises
// platform::EConvertError for a value under an integer key that is not an integer.
void TratarRespostaBPe(const boost::json::object& o, TKaBPe_Resposta& r);

// The reply text as the component reads it: false (r untouched) when the text is not
// JSON or is over the limits; raises platform::Exception "Resposta do BP-e não é um
// objeto JSON." when it is JSON but not an object; else reads it and gives true.
bool LerRespostaBPe(std::string_view texto, TKaBPe_Resposta& r);

// The error member's path and text: descends through the first member while the value
// is an object; both empty when the value reached is neither an object nor a text.
TAPIErro LerErroBPe(const boost::json::value& erro);

// One certificate of the service's list: its id and its company's code as sent.
struct TCertificadoBPe {
    int64_t CertificadoId = 0;
    std::string Empresa;  // at most 5 characters
};

// The certificate list ("certificados"): a JSON array of objects with "id" and an
// "empresa" list (or object) holding "codigo". Items without an integer id are skipped.
// Raises platform::Exception "Lista de certificados do BP-e inválida." for a text that is
// not a JSON array within the limits.
std::vector<TCertificadoBPe> LerCertificadosBPe(std::string_view texto);

// True for a company code that may name a certificate file: 1 to 5 letters or digits.
bool CodigoEmpresaCertificadoValido(std::string_view codigo);
// True for an access key: exactly 44 digits.
bool ChaveAcessoValida(std::string_view chave);
