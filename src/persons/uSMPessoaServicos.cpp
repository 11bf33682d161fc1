// uSMPessoaServicos: the two outside services of the person module. The web platform's
// person API v4 validates a CPF at the federal registry (ValidarCPFReceitaFededal), with
// the earlier answers kept in PessoaReceitaFederal; the marketing platform receives a
// person's consent to promotional e-mails, one conversion event per segmentation
// (EnviarPreferenciaEmailRDStation, in process only). The API key ([ConfigPadrao]
// ChaveAPIv4) and the marketing platform's bearer token go in headers only, never into a
// log or a message; a CPF reaches the request only when it holds nothing but digits, "."
// and "-", as one percent-encoded path segment.
#include <string>

#include <boost/json.hpp>

#include "host/uContextoChamada.h"
#include "base/KaUtils.h"
#include "base/KaValidacao.h"
#include "base/uRest.h"
#include "host/uConfigLocal.h"
#include "host/uParametro.h"
#include "persons/uSMPessoa.h"
#include "persons/uSMPessoaComum.h"
#include "platform/core/Convert.h"
#include "platform/core/Text.h"
#include "platform/net/HttpClient.h"

using platform::TDateTime;
namespace json = boost::json;

// Calls two HTTP services and turns their answers into a success flag, output data and messages.
// The CPF validation checks the characters, picks a base URL by environment, sends one GET and
// sorts the answer by status, letting exceptions reach its caller. The e-mail preference chains
// three steps, each needing the one before: token, segmentation list, then one event per
// segmentation; it catches standard exceptions, logs them and returns false.
// ConsultarPessoaReceitaFederal makes no request and only looks the CPF up in the local table.
inline constexpr const char* kMsgCPFInvalido = "CPF informado é inválido";

void TSMPessoa::PublishServicos(platform::rpc::MethodTable<TSMPessoa>& t) {
    // The listed names follow the parameter order of the method, output parameters included, so a
    // change of signature must be repeated here.
    t.Publish("ValidarCPFReceitaFededal", &TSMPessoa::ValidarCPFReceitaFededal, {"sCPF", "DadosPessoa", "sMsgErro"}).Reads();
    t.Publish("ConsultarPessoaReceitaFederal", &TSMPessoa::ConsultarPessoaReceitaFederal, {"sCPF", "iPessoa_Id"}).Reads();
}

namespace {

// Joins the two parts with one slash whether or not the base ends in one: "base" and "base/" both
// give "base/person".
std::string Endereco(const std::string& base, const std::string& caminho) {
    if (!base.empty() && base.back() == '/') return base + caminho;
    return base + "/" + caminho;
}

// A member the answer must have (the JSON reader's own message when it lacks it).
const json::value& Membro(const json::object& o, const char* chave) {
    // A member holding JSON null counts as present. The returned reference points into the object,
    // which must outlive its use.
    const json::value* v = o.if_contains(chave);
    if (!v) throw platform::Exception(std::string("Value '") + chave + "' not found", "EJSONException");
    return *v;
}

// Gives strings without quotes, null as empty text and other values in JSON form, so a code sent
// as 7 or as "7" reads the same.
std::string Texto(const json::value& v) {
    if (v.is_string()) return std::string(v.as_string());
    if (v.is_null()) return {};
    return json::serialize(v);
}

// "yyyy-mm-dd" (characters 1-4, 6-7 and 9-10 of the text).
bool Data(const std::string& s, TDateTime& out) {
    // The length test keeps the substr calls below within the text. Separators are not checked and
    // anything after the tenth character is ignored: "2024-03-15T10:00" gives 2024, 3 and 15.
    if (s.size() < 10) return false;
    int32_t a, m, d;
    if (!platform::TryStrToInt(s.substr(0, 4), a) || !platform::TryStrToInt(s.substr(5, 2), m) ||
        !platform::TryStrToInt(s.substr(8, 2), d))
        return false;
    return platform::TryEncodeDate(a, m, d, out);
}

// The field keeps its previous value when the member is absent, empty or does not form a date.
// With zeroVale false, "0000-00-00" is dropped before parsing; with true it goes to Data like
// other text.
void DataSePresente(const json::object& o, const char* chave, TDateTime& campo, bool zeroVale) {
    const json::value* v = o.if_contains(chave);
    if (!v) return;
    const std::string s = Texto(*v);
    if (s.empty() || (!zeroVale && s == "0000-00-00")) return;
    TDateTime d;
    if (Data(s, d)) campo = d;
}

}  // namespace

bool TSMPessoa::ValidarCPFReceitaFededal(const std::string& sCPF, TPessoaReceitaFederal& DadosPessoa,
                                         std::string& sMsgErro) {
    // Runs before parameters are read or a request is sent. Only the character set is tested here,
    // not the length or the check digits.
    for (char c : sCPF)
        if (!(c >= '0' && c <= '9') && c != '.' && c != '-') throw platform::Exception(kMsgCPFInvalido);
    bool resultado = false;
    const std::string aceitos = ContextoDe(*this).Parametros().AsString("TipoSituacaoCadastralRFSucesso");
    std::string base;
    // The value 2 selects the homologation address and any other value the production one; only
    // the selected address has to be configured.
    if (ContextoDe(*this).Parametros().AsInteger("BPeTipoAmbiente") == 2) {
        base = ContextoDe(*this).Parametros().AsString("APIv4URLHomologacao");
        if (TrimStr(base).empty())
            throw platform::Exception(
                "Parâmetro não configurado para geração do QRCode Homologação: APIv4URLHomologacao");
    } else {
        base = ContextoDe(*this).Parametros().AsString("APIv4URL");
        if (TrimStr(base).empty())
            throw platform::Exception("Parâmetro não configurado para geração do QRCode Produção: APIv4URL");
    }

    TArrayParamRequest parametros;
    AddParamRequest(parametros, "Authorization", ConfigLocal().GetSChaveAPIv4(), rpHTTPHEADER, false);
    const auto resposta =
        ExecuteRequest(platform::net::HttpMethod::Get,
                       Endereco(base, "person/vrk/validate_cpf/" + platform::net::UrlEncode(sCPF)), parametros, "");
    // A 404 ends the call with an exception carrying the status text, so neither DadosPessoa nor
    // sMsgErro is touched.
    if (resposta.StatusCode == 404) throw platform::Exception(resposta.StatusText);

    std::string erro;
    bool temErro = false;
    if (resposta.StatusCode == 422) {
        const auto corpo = platform::net::ParseJsonBody(resposta);
        if (!corpo.is_object()) throw platform::Exception("Value 'message' not found", "EJSONException");
        const std::string mensagem = Texto(Membro(corpo.as_object(), "message"));
        // This message is turned into the same exception as the character check above, so the
        // caller sees one error for an invalid CPF. Other 422 messages come back in sMsgErro with
        // a false result.
        if (mensagem == kMsgCPFInvalido) throw platform::Exception(kMsgCPFInvalido);
        erro = mensagem;
        temErro = true;
    } else if (resposta.StatusCode >= 200 && resposta.StatusCode <= 204) {
        const auto corpo = platform::net::ParseJsonBody(resposta);
        if (!corpo.is_object()) throw platform::Exception("Value 'situation' not found", "EJSONException");
        const json::object& o = corpo.as_object();
        // The required members are read before DadosPessoa is written, so an answer lacking
        // situation, code or description throws and leaves the caller's data as it was.
        const json::value& situacao = Membro(o, "situation");
        if (!situacao.is_object()) throw platform::Exception("Value 'code' not found", "EJSONException");
        const std::string codigo = Texto(Membro(situacao.as_object(), "code"));
        const std::string descricao = Texto(Membro(situacao.as_object(), "description"));
        if (const json::value* v = o.if_contains("person_id")) {
            const std::string s = TrimStr(Texto(*v));
            // An absent, null, blank or non-numeric person_id becomes 0, so an id from an earlier
            // use of the structure cannot remain.
            DadosPessoa.PersonId = s.empty() ? 0 : platform::StrToIntDef(s, 0);
        } else {
            DadosPessoa.PersonId = 0;
        }
        // Only the birth date discards "0000-00-00" up front; the two other dates pass it on to
        // the parser.
        DataSePresente(o, "birthDate", DadosPessoa.BirthDate, false);
        if (const json::value* v = o.if_contains("name")) DadosPessoa.Name = Texto(*v);
        if (const json::value* v = o.if_contains("ni")) DadosPessoa.Ni = Texto(*v);
        DataSePresente(o, "consultationDate", DadosPessoa.ConsultationDate, true);
        DataSePresente(o, "deceased", DadosPessoa.Deceased, true);
        // Filled in even when the situation is not accepted, so the caller can see the code behind
        // a false result.
        DadosPessoa.Situation.Code = codigo;
        DadosPessoa.Situation.Description = descricao;
        const std::string codigoLimpo = TrimStr(codigo);
        // An empty code must be ruled out first, because searching for an empty string succeeds at
        // position 0 and would accept it. The code may stand anywhere in the parameter text, and
        // case is ignored: " b " is found in "A;B".
        if (!codigoLimpo.empty() &&
            platform::UpperCase(aceitos).find(platform::UpperCase(codigoLimpo)) != std::string::npos) {
            resultado = true;
        } else {
            erro = "Code: " + codigo + " - Descrição: " + descricao;
            temErro = true;
        }
    }
    // Written only when there is an error to report; after a success the caller's text stays as it
    // was.
    if (temErro) sMsgErro = erro;
    return resultado;
}

bool TSMPessoa::ConsultarPessoaReceitaFederal(const std::string& sCPF, int32_t& iPessoa_Id) {
    // Cleared first, so a CPF that is not found returns false with id 0 and not a leftover value.
    iPessoa_Id = 0;
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    q->SetSQL("SELECT   * FROM PessoaReceitaFederal   WHERE Pessoa_CPF = :CPF ");
    // Only surrounding spaces are removed. Dots and dashes stay, so the CPF must be sent in the
    // form in which the table stores it.
    q->ParamByName("CPF").SetAsString(TrimStr(sCPF));
    q->Open();
    if (q->IsEmpty()) return false;
    iPessoa_Id = q->FieldByName("Pessoa_Id").AsInteger();
    return true;
}

namespace {

// Turns an unsuccessful status into an exception naming the step, such as "HTTP 401 Unauthorized
// (token)", so the log line shows which request failed.
json::value Resposta(const platform::net::HttpResponse& r, const char* oque) {
    if (!r.Ok())
        throw platform::Exception(std::string("HTTP ") + std::to_string(r.StatusCode) + " " + r.StatusText + " (" +
                                  oque + ")");
    return platform::net::ParseJsonBody(r);
}

}  // namespace

bool TSMPessoa::EnviarPreferenciaEmailRDStation(int32_t Pessoa_Id, bool Disponivel) {
    // Declared outside the try so that the handler can log them. An empty segmentacao there
    // usually means the failure came before the first event.
    std::string email, segmentacao;
    try {
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        q->SetSQL("SELECT eMailWeb FROM Pessoa WHERE Id = :Pessoa_Id");
        q->ParamByName("Pessoa_Id").SetAsInteger(Pessoa_Id);
        q->Open();
        // A missing person, like a blank or invalid address below, counts as nothing to send: the
        // result is true and no request is made.
        if (q->IsEmpty()) return true;
        email = q->FieldByName("eMailWeb").AsString();
        if (TrimStr(email).empty() || !ValidarEmail(email)) return true;

        const std::string urlToken = ContextoDe(*this).Parametros().AsString("TokenRDStationURL");
        const std::string urlSegmentacoes = ContextoDe(*this).Parametros().AsString("SegmentationsRDSationURL");
        const std::string urlEventos = ContextoDe(*this).Parametros().AsString("EventsRDStationURL");

        platform::net::HttpClient http;
        // Milliseconds: 60 seconds to connect and 120 for the request timeout, set on the one
        // client that all the requests share.
        http.ConnectTimeoutMs = 60000;
        http.TimeoutMs = 120000;
        // The bearer token goes to the platform's own hosts only.
        http.RedirectsSameHostOnly = true;
        http.DefaultHeaders = {{"Accept", "application/json; charset=utf-8"}};
        const json::value t = Resposta(
            http.Get(urlToken, {{"Content-Type", "application/json; charset=utf-8"}}), "token");
        // Points into t, so t must stay alive until the token has been copied into the header. An
        // answer that is not an object gives null and fails the next test.
        const json::value* token = t.is_object() ? t.as_object().if_contains("access_token") : nullptr;
        if (!token || !token->is_string()) throw platform::Exception("Resposta sem access_token.");
        const platform::net::HttpHeaders autorizacao = {
            {"Authorization", "Bearer " + std::string(token->as_string())}};

        const json::value s = Resposta(http.Get(urlSegmentacoes, autorizacao), "segmentations");
        const json::value* lista = s.is_object() ? s.as_object().if_contains("segmentations") : nullptr;
        // The list must be an array, but it may be empty: then no event is posted and the method
        // returns true.
        if (!lista || !lista->is_array()) throw platform::Exception("Resposta sem segmentations.");
        for (const json::value& item : lista->as_array()) {
            // Cleared on each pass so that an item without a name does not inherit the previous
            // one, in the event or in the error log.
            segmentacao.clear();
            if (item.is_object())
                if (const json::value* n = item.as_object().if_contains("name")) segmentacao = Texto(*n);
            json::object payload;
            payload["conversion_identifier"] = segmentacao;
            payload["email"] = email;
            payload["available_for_mailing"] = Disponivel;
            json::object evento;
            evento["event_type"] = "CONVERSION";
            evento["event_family"] = "CDP";
            evento["payload"] = std::move(payload);
            // The parsed answer is dropped; the call is there for its status check. If the third
            // of five events fails, the loop stops, the first two stay sent and the method returns
            // false.
            Resposta(http.Post(urlEventos, json::serialize(evento), autorizacao, "application/json; charset=utf-8"),
                     "events");
        }
        return true;
    } catch (const std::exception& e) {
        // The failure is logged with the address and the current segmentation and then reported as
        // false, so the caller must check the result to notice it.
        ContextoDe(*this).LogServidor("Erro ao atualizar preferência de email na RDStation (" + email + "," + segmentacao +
                               "): " + e.what());
        return false;
    }
}
