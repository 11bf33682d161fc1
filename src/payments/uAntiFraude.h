// uAntiFraude: what the anti-fraud analysis of a phone sale and the card code typed on the
// phone keypad exchange with their outside services, apart from the module so that it can
// be tried alone: the analysis body (a JSON writer: texts escaped, members in the
// service's order), the two replies, the telephony form and the check of its address.
// It reads no table and no setting.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/uTipo_Pagamento.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace antifraude {

// One ticket of the sale, as the analysis sends it.
struct TViagem {
    std::string Origem, Destino;  // agency names
    platform::Currency Valor;     // the ticket total
    std::string Data;             // "yyyy-mm-ddThh:nn:ssZ" (local time, a literal Z)
    std::string Nome, Documento, TipoDocumento;
};

// The number in its shortest plain form, a point as decimal separator (150,5 is 150.5).
std::string Numero(platform::Currency v);
// The first ASCII letter of each blank-separated word in upper case, the others lower.
std::string TituloPais(std::string_view pais);
// The card's digits: the first six and the last four.
std::string Primeiros6(std::string_view cartao);
std::string Ultimos4(std::string_view cartao);
// The card number as it may be stored: its first six and last four digits, the others
// as "*".
std::string CartaoMascarado(std::string_view cartao);

// The analysis body. `email` is the one to send (the customer's or the CPF's digits at
// the company's domain); `hoje` gives data_cadastro and data_de_criacao.
std::string Corpo(const TAnaliseAntiFraude& a, const std::string& email, const std::vector<TViagem>& viagens,
                  platform::TDateTime hoje);

struct TResultado {
    std::string Status;
    std::string Recomendacao;
};
// The service's reply: members `status` and `recomendacao`; raises platform::Exception
// when it is not a JSON object.
TResultado LerResposta(std::string_view corpo);

// The telephony form: user and password, and the extension as "dst" for an incoming call
// ("Recebimento", any letter case) or "src" otherwise, only when it is not empty.
std::string FormularioCVV(const std::string& usuario, const std::string& senha, const std::string& ramal,
                          const std::string& tipoChamada);
// The first non-empty `tag` of the reply's `arrayreturn` objects; empty when none. Raises
// platform::Exception when the reply is not a JSON object.
std::string LerCVV(std::string_view corpo);

// True when the URL's scheme, host (ignoring case) and port (the scheme's default when
// absent) are those of one address of the list (separated by ";", "," or blanks).
bool EnderecoPermitido(std::string_view url, std::string_view lista);

}  // namespace antifraude
