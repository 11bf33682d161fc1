// uAntiFraude: see the header.
#include "payments/uAntiFraude.h"

#include <boost/json.hpp>

#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/net/HttpClient.h"

namespace antifraude {

namespace json = boost::json;

namespace {

// Serialising through Boost.JSON escapes quotes, backslashes and control characters and adds the
// outer quotes: a"b becomes "a\"b".
std::string TextoJsonAntiFraude(std::string_view s) { return json::serialize(json::value(json::string_view(s.data(), s.size()))); }

std::string Digitos(std::string_view s) {
    std::string d;
    for (char c : s)
        if (c >= '0' && c <= '9') d += c;
    return d;
}

// A JSON object written member by member, values already in JSON form.
class Objeto {
public:
    // Puts valorJson in as it stands, so it must already be valid JSON; plain text goes through
    // TextoMembro. The comma comes before every member but the first, and a repeated name is not
    // detected.
    Objeto& Membro(std::string_view nome, const std::string& valorJson) {
        texto_ += (texto_.empty() ? "" : ",") + TextoJsonAntiFraude(nome) + ":" + valorJson;
        return *this;
    }
    Objeto& TextoMembro(std::string_view nome, std::string_view valor) { return Membro(nome, TextoJsonAntiFraude(valor)); }
    std::string Json() const { return "{" + texto_ + "}"; }

private:
    // The members written so far, without the braces. Being empty is how Membro knows that no
    // comma is due.
    std::string texto_;
};

// Gives a string member without its quotes and any other value as JSON text, so 7 becomes "7". A
// missing member, a null and an empty string all come back empty; callers cannot tell them apart.
std::string MembroJson(const json::object& o, const char* nome) {
    auto it = o.find(nome);
    if (it == o.end() || it->value().is_null()) return {};
    if (it->value().is_string()) return std::string(it->value().as_string());
    return json::serialize(it->value());
}

json::object ObjetoJson(std::string_view corpo, const char* origem) {
    boost::system::error_code ec;
    // With the error code, malformed text does not raise Boost's own exception; it ends in the
    // same platform::Exception as valid JSON that is not an object, such as [].
    json::value v = json::parse(corpo, ec);
    if (ec || !v.is_object()) throw platform::Exception(std::string("Resposta inválida do serviço ") + origem + ".");
    return std::move(v.as_object());
}

}  // namespace

std::string Numero(platform::Currency v) {
    int64_t raw = v.Raw();
    const bool negativo = raw < 0;
    // The sign is set aside first because the whole part of -0.5 is 0 and would lose it.
    if (negativo) raw = -raw;
    std::string s = std::to_string(raw / platform::Currency::Scale);
    std::string frac = std::to_string(raw % platform::Currency::Scale);
    // Pads the fraction to four digits before trailing zeros are cut: 150.05 leaves a remainder of
    // 500, which becomes "0500" and then "05"; unpadded it would read 150.5. This relies on Scale
    // being 10000, since a longer remainder would make 4 - size wrap around.
    frac = std::string(4 - frac.size(), '0') + frac;
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    if (!frac.empty()) s += "." + frac;
    return (negativo ? "-" : "") + s;
}

std::string TituloPais(std::string_view pais) {
    std::string r(pais);
    bool inicio = true;
    for (char& c : r) {
        // Only a space starts a new word; a hyphen does not.
        if (c == ' ') {
            inicio = true;
            continue;
        }
        if (c >= 'a' && c <= 'z' && inicio) c = char(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z' && !inicio) c = char(c - 'A' + 'a');
        // Any character other than a space ends the start of the word, even one left unchanged.
        // The bytes of an accented letter are not touched, so "ÁUSTRIA" becomes "Áustria".
        inicio = false;
    }
    return r;
}

std::string Primeiros6(std::string_view cartao) { return Digitos(cartao).substr(0, 6); }

std::string Ultimos4(std::string_view cartao) {
    const std::string d = Digitos(cartao);
    // Without the size test, size minus 4 would wrap around for a shorter number and substr would
    // throw.
    return d.size() <= 4 ? d : d.substr(d.size() - 4);
}

std::string CartaoMascarado(std::string_view cartao) {
    const std::string d = Digitos(cartao);
    // With ten digits or fewer, the first six and last four would together show the whole number,
    // so everything is masked. Sixteen digits give six digits, six asterisks and four digits.
    // Separators are dropped beforehand.
    if (d.size() <= 10) return std::string(d.size(), '*');
    return d.substr(0, 6) + std::string(d.size() - 10, '*') + d.substr(d.size() - 4);
}

// Works from the inside out: the inner objects are built as JSON text and then placed in the outer
// one with Membro. TextoMembro on them would send a quoted string instead of an object. Amounts
// and instalments go as JSON numbers, while ids and the house number go as strings.
std::string Corpo(const TAnaliseAntiFraude& a, const std::string& email, const std::vector<TViagem>& viagens,
                  platform::TDateTime hoje) {
    const std::string cadastro = platform::FormatDateTime("yyyy-mm-dd", hoje);
    // Built once and used three times below: for billing, for delivery and as the address itself.
    const std::string endereco = Objeto()
                                     .TextoMembro("logradouro", a.Logradouro)
                                     .TextoMembro("complemento", "")
                                     .TextoMembro("numero", std::to_string(a.Numero))
                                     .TextoMembro("bairro", a.Bairro)
                                     .TextoMembro("cidade", a.Cidade)
                                     .TextoMembro("uf", a.UF_Sigla)
                                     .TextoMembro("cep", a.CEP)
                                     .TextoMembro("pais", TituloPais(a.Pais))
                                     .Json();
    const std::string cliente =
        Objeto()
            .TextoMembro("id", std::to_string(a.Cliente_Id))
            .TextoMembro("nome", a.Nome)
            .TextoMembro("cpf", a.CPF)
            .TextoMembro("documento", a.Documento)
            .TextoMembro("data_de_nascimento", platform::FormatDateTime("yyyy-mm-dd", a.DataNascimento))
            .TextoMembro("telefone1", a.Telefone)
            .TextoMembro("telefone2", a.Celular)
            .TextoMembro("email", email)
            .TextoMembro("data_cadastro", cadastro)
            .Json();
    // The card number enters the body only as its first six and last four digits.
    const std::string pagamento = Objeto()
                                      .TextoMembro("tipo", "crédito")
                                      .TextoMembro("primeiros_6", Primeiros6(a.NumeroCartao))
                                      .TextoMembro("ultimos_4", Ultimos4(a.NumeroCartao))
                                      .TextoMembro("data_de_expiracao", a.DataVencimento)
                                      .TextoMembro("status", "aprovado")
                                      .Json();
    // The tickets joined by commas; with none, the body carries an empty array.
    std::string lista;
    for (const TViagem& v : viagens)
        lista += (lista.empty() ? "" : ",") +
                 Objeto()
                     .TextoMembro("origem", v.Origem)
                     .TextoMembro("destino", v.Destino)
                     .Membro("valor", Numero(v.Valor))
                     .TextoMembro("data", v.Data)
                     .Membro("passageiro", Objeto()
                                               .TextoMembro("nome", v.Nome)
                                               .TextoMembro("documento", v.Documento)
                                               .TextoMembro("tipo_documento", v.TipoDocumento)
                                               .Json())
                     .Json();
    return Objeto()
        .Membro("valor_total", Numero(a.Valor))
        .TextoMembro("tipo_da_moeda", "BRL")
        .Membro("parcelas", std::to_string(a.Parcelas))
        .Membro("cliente", cliente)
        .Membro("fatura", Objeto().TextoMembro("nome", a.Nome).Membro("endereco_1", endereco).Json())
        .Membro("entrega", Objeto().TextoMembro("nome", a.Nome).Membro("endereco_1", endereco).Json())
        .Membro("pagamentos", "[" + pagamento + "]")
        .Membro("endereco", endereco)
        .Membro("viagens", "[" + lista + "]")
        .Membro("vendedor", Objeto()
                                .TextoMembro("id", "VRKTLV" + std::to_string(a.Venda_Id))
                                .TextoMembro("nome", "VRKTLV - VRK")
                                .TextoMembro("data_de_criacao", cadastro)
                                .Json())
        .Json();
}

TResultado LerResposta(std::string_view corpo) {
    const json::object o = ObjetoJson(corpo, "de análise anti fraude");
    // A missing member gives an empty text, not an exception, so callers must expect an empty
    // Status. The values follow the field order of TResultado.
    return TResultado{MembroJson(o, "status"), MembroJson(o, "recomendacao")};
}

std::string FormularioCVV(const std::string& usuario, const std::string& senha, const std::string& ramal,
                          const std::string& tipoChamada) {
    using platform::net::UrlEncode;
    // Each value is encoded, so an & or = in the password cannot begin another field.
    std::string f = "user=" + UrlEncode(usuario, true) + "&pass=" + UrlEncode(senha, true);
    if (!ramal.empty())
        f += (platform::SameText(tipoChamada, "Recebimento") ? "&dst=" : "&src=") + UrlEncode(ramal, true);
    return f;
}

std::string LerCVV(std::string_view corpo) {
    const json::object o = ObjetoJson(corpo, "de telefonia");
    auto it = o.find("arrayreturn");
    // An object without the array counts as no code yet and answers empty; only a reply that is
    // not an object raises.
    if (it == o.end() || !it->value().is_array()) return {};
    // Passes over entries that are not objects and tags that are missing, null or empty: [5,
    // {"tag":""}, {"tag":"12"}] gives "12".
    for (const json::value& item : it->value().as_array()) {
        if (!item.is_object()) continue;
        const std::string tag = MembroJson(item.as_object(), "tag");
        if (!tag.empty()) return tag;
    }
    return {};
}

namespace {

// An address reduced to what is compared: scheme and host in lower case, and the port filled in
// even when the URL leaves it out.
struct TOrigem {
    std::string Esquema, Host;
    int Porta = 0;
};

// Accepts only http and https. On false, the output may be partly filled and must not be used.
bool LerOrigem(std::string_view url, TOrigem& o) {
    const size_t sep = url.find("://");
    if (sep == std::string_view::npos) return false;
    o.Esquema = platform::LowerCase(url.substr(0, sep));
    if (o.Esquema != "http" && o.Esquema != "https") return false;
    std::string_view resto = url.substr(sep + 3);
    // Cuts the path, query and fragment, leaving only host and port; an address with none of them
    // is kept whole.
    resto = resto.substr(0, resto.find_first_of("/?#"));
    // Credentials before the host would let "allowed@evil" pass for the allowed host.
    if (resto.find('@') != std::string_view::npos || resto.empty()) return false;
    std::string_view host = resto, porta;
    // An IPv6 address has colons of its own, so its port is looked for only after the closing
    // bracket: [::1]:8080 gives host [::1] and port 8080. Anything but a colon after the bracket
    // is refused.
    if (resto.front() == '[') {
        const size_t fim = resto.find(']');
        if (fim == std::string_view::npos) return false;
        host = resto.substr(0, fim + 1);
        if (fim + 1 < resto.size()) {
            if (resto[fim + 1] != ':') return false;
            porta = resto.substr(fim + 2);
        }
    } else if (const size_t dp = resto.rfind(':'); dp != std::string_view::npos) {
        host = resto.substr(0, dp);
        porta = resto.substr(dp + 1);
    }
    if (host.empty()) return false;
    o.Host = platform::LowerCase(host);
    if (porta.empty()) {
        o.Porta = o.Esquema == "https" ? 443 : 80;
        return true;
    }
    // Five digits at most keep the sum below within an int; 70000 passes this test and is refused
    // by the range check at the end.
    if (porta.size() > 5) return false;
    o.Porta = 0;
    for (char c : porta) {
        if (c < '0' || c > '9') return false;
        o.Porta = o.Porta * 10 + (c - '0');
    }
    return o.Porta > 0 && o.Porta <= 65535;
}

}  // namespace

bool EnderecoPermitido(std::string_view url, std::string_view lista) {
    TOrigem alvo;
    // An address that cannot be read is refused before the list is looked at. An unreadable list
    // entry is merely skipped, and an empty list permits nothing.
    if (!LerOrigem(url, alvo)) return false;
    size_t i = 0;
    while (i < lista.size()) {
        const size_t fim = lista.find_first_of(";, \t\r\n", i);
        // Separators in a row, as in "a; b", give an empty item, which the next test passes over.
        const std::string_view item = lista.substr(i, fim == std::string_view::npos ? std::string_view::npos : fim - i);
        TOrigem o;
        if (!item.empty() && LerOrigem(item, o) && o.Esquema == alvo.Esquema && o.Host == alvo.Host &&
            o.Porta == alvo.Porta)
            return true;
        // Needed before the step forward: npos + 1 wraps to 0 and the loop would start the list
        // again without end.
        if (fim == std::string_view::npos) break;
        i = fim + 1;
    }
    return false;
}

}  // namespace antifraude
