// KaBlocoX.Retorno: the replies of the Bloco X web service. The SOAP reply carries the
// authority's answer as escaped text inside the operation's result element; the answer is
// a `Resposta` document. Both steps are functions of the text alone, so the fuzz target
// calls them as the operations do.
#pragma once

#include <string>

// The reply text of an operation: the content of `elemento` (the operation's element plus
// "Response" or "Result"; letter case ignored, with or without a prefix such as "NS2:"),
// entities replaced, trimmed. Empty when the element is absent.
std::string TextoRespostaBlocoX(const std::string& soap, const std::string& elemento);

// The answer to Enviar and Consultar.
class TRetEnvBlocoX {
public:
    // False, every property empty, when the text has no `Resposta` group.
    bool LerXml(const std::string& texto);

    std::string Versao, SituacaoProcStr, Recibo, Tipo, Mensagem, DataRef;
    int SituacaoProcCod = 0;
};

// The answer to TransmitirArquivo.
class TRetTransmitirBlocoX {
public:
    bool LerXml(const std::string& texto);

    std::string Recibo, SituacaoProcStr, Mensagem;
    int SituacaoProcCod = 0;
};
