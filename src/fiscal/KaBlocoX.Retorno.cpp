// KaBlocoX.Retorno: see KaBlocoX.Retorno.h.
#include "fiscal/KaBlocoX.Retorno.h"

#include <cctype>
#include <charconv>

#include "platform/net/Soap.h"

namespace soap = platform::net::soap;

namespace {

// Reads a reply in two steps: TextoRespostaBlocoX unwraps the escaped answer from the operation's
// element, then a LerXml cuts the Resposta group out of that text and takes its fields through
// Campo. Both LerXml reset their object first, so a failed read keeps nothing from an earlier
// reply.
std::string Aparar(std::string s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

std::string Campo(const std::string& grupo, const char* nome) {
    return Aparar(soap::DecodificarTexto(soap::ConteudoElemento(grupo, nome)));
}

// A code the service did not send as a number reads as 0.
int Inteiro(const std::string& texto) {
    // The number must fill the text: "12a" stops from_chars before the end and gives 0, as do an
    // empty text and an overflow.
    int v = 0;
    const auto r = std::from_chars(texto.data(), texto.data() + texto.size(), v);
    return r.ec == std::errc() && r.ptr == texto.data() + texto.size() ? v : 0;
}

// The flag tells an absent group from an empty one, which still counts as an answer.
bool Grupo(const std::string& texto, std::string& grupo) {
    bool achado = false;
    grupo = soap::ConteudoElemento(texto, "Resposta", &achado);
    return achado;
}

}  // namespace

std::string TextoRespostaBlocoX(const std::string& soapTexto, const std::string& elemento) {
    return Aparar(soap::DecodificarTexto(soap::ConteudoElemento(soapTexto, elemento)));
}

bool TRetEnvBlocoX::LerXml(const std::string& texto) {
    *this = {};
    std::string g;
    if (!Grupo(texto, g)) return false;
    // An attribute of the Resposta tag itself, so it is read from the whole text; g holds just the
    // content.
    Versao = soap::AtributoElemento(texto, "Resposta", "Versao");
    SituacaoProcCod = Inteiro(Campo(g, "SituacaoProcessamentoCodigo"));
    SituacaoProcStr = Campo(g, "SituacaoProcessamentoDescricao");
    Recibo = Campo(g, "Recibo");
    Tipo = Campo(g, "Tipo");
    Mensagem = Campo(g, "Mensagem");
    DataRef = Campo(g, "DataReferencia");
    return true;
}

bool TRetTransmitirBlocoX::LerXml(const std::string& texto) {
    *this = {};
    std::string g;
    if (!Grupo(texto, g)) return false;
    Recibo = Campo(g, "Recibo");
    SituacaoProcCod = Inteiro(Campo(g, "SituacaoProcessamentoCodigo"));
    SituacaoProcStr = Campo(g, "SituacaoProcessamentoDescricao");
    Mensagem = Campo(g, "Mensagem");
    return true;
}
