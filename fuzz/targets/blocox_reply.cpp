// The Bloco X web service's SOAP reply as the operations read it: the result element's
// text (TextoRespostaBlocoX, any prefix and letter case, entities replaced) and then the
// answer group (TRetTransmitirBlocoX, TRetEnvBlocoX). The first input byte chooses the
// result element.
// Must never: crash, hang, give a receipt for a reply without a `Resposta` group.
// Checked: a reader that answers false has every property empty; a receipt comes only from
// a text that holds "resposta" in some letter case.
#include <algorithm>
#include <cctype>
#include <string>

#include "../support/FuzzTarget.h"
#include "fiscal/KaBlocoX.Retorno.h"

VELUMAR_FUZZ_TARGET(blocox_reply) {
    if (size == 0) return 0;
    static const char* const kElementos[] = {"TransmitirArquivoResult", "EnviarResponse", "ConsultarResponse",
                                             "DownloadArquivoResult"};
    const std::string elemento = kElementos[data[0] % 4];
    const std::string soap(velumar::fuzz::AsText(data + 1, size - 1));
    const std::string texto = TextoRespostaBlocoX(soap, elemento);

    TRetTransmitirBlocoX t;
    const bool lidoT = t.LerXml(texto);
    FUZZ_CHECK(lidoT || (t.Recibo.empty() && t.Mensagem.empty() && t.SituacaoProcStr.empty() &&
                         t.SituacaoProcCod == 0),
               "properties filled by a reply without Resposta");
    TRetEnvBlocoX e;
    const bool lidoE = e.LerXml(texto);
    FUZZ_CHECK(lidoE || (e.Recibo.empty() && e.Versao.empty() && e.Tipo.empty()), "properties of an unread reply");
    if (!t.Recibo.empty() || !e.Recibo.empty()) {
        std::string minusculo = texto;
        std::transform(minusculo.begin(), minusculo.end(), minusculo.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        FUZZ_CHECK(minusculo.find("resposta") != std::string::npos, "a receipt without a Resposta group");
    }
    return 0;
}
