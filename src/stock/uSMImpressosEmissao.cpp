// uSMImpressosEmissao: the counter issue of excess-baggage and linked tickets, as clients have
// always called it on this module. Issuing writes a sale's ticket, items, vouchers and
// complement, which are the sales module's: the stock only forwards each member to the issue
// service above it through its hook, and the service claims the form from the stock below it
// (MarcarImpressoUtilizado). The registry publishes a class under its own name only, so the
// members stay here, each one line.
#include <utility>

#include "base/uGancho.h"
#include "platform/core/Exception.h"
#include "stock/uSMImpressos.h"

namespace {

TGancho<TEmissaoBalcao> gEmissaoBalcao;

}  // namespace

void TSMImpressos::DefinirEmissaoBalcao(TEmissaoBalcao e) { gEmissaoBalcao.Definir(std::move(e)); }

TEmissaoBalcao TSMImpressos::EmissaoBalcao() {
    TEmissaoBalcao e = gEmissaoBalcao.Obter();
    if (!e.ConfirmarExcessoBagagem || !e.ConfirmarExcessoBagagem_v2 || !e.ConfirmarExcessoBagagem_v3 ||
        !e.ConfirmarPassagemVinculo)
        throw platform::Exception("Emissão de passagens indisponível neste servidor.");
    return e;
}

bool TSMImpressos::ConfirmarExcessoBagagem(TMSGPA50& Passagem, TImpresso& Impresso, int32_t Passagem_Marcada_Id,
                                           std::string& Layout, std::string& Impressora, std::string& LPP,
                                           int32_t& Altura, int32_t& Largura, TSessao& Sessao, bool pObserver,
                                           const std::string& pECF, bool ECFHabilitada, int32_t pVenda_Id) {
    return EmissaoBalcao().ConfirmarExcessoBagagem(Passagem, Impresso, Passagem_Marcada_Id, Layout, Impressora, LPP,
                                                   Altura, Largura, Sessao, pObserver, pECF, ECFHabilitada, pVenda_Id);
}

bool TSMImpressos::ConfirmarExcessoBagagem_v2(TMSGPA50& Passagem, TImpresso& Impresso, int32_t Passagem_Marcada_Id,
                                              std::string& Layout, std::string& Impressora, std::string& LPP,
                                              int32_t& Altura, int32_t& Largura, TSessao& Sessao, bool pObserver,
                                              const std::string& pECF, bool ECFHabilitada, int32_t pVenda_Id,
                                              std::string& pEmpresa, std::string& pModelo, std::string& pSerie,
                                              std::string& pBilhete) {
    return EmissaoBalcao().ConfirmarExcessoBagagem_v2(Passagem, Impresso, Passagem_Marcada_Id, Layout, Impressora,
                                                      LPP, Altura, Largura, Sessao, pObserver, pECF, ECFHabilitada,
                                                      pVenda_Id, pEmpresa, pModelo, pSerie, pBilhete);
}

bool TSMImpressos::ConfirmarExcessoBagagem_v3(TMSGPA50& Passagem, TImpresso& Impresso, int32_t Passagem_Marcada_Id,
                                              std::string& Layout, std::string& Impressora, std::string& LPP,
                                              int32_t& Altura, int32_t& Largura, TSessao& Sessao, bool pObserver,
                                              const std::string& pECF, bool ECFHabilitada, int32_t pVenda_Id,
                                              int32_t& pPassagem_Id) {
    return EmissaoBalcao().ConfirmarExcessoBagagem_v3(Passagem, Impresso, Passagem_Marcada_Id, Layout, Impressora,
                                                      LPP, Altura, Largura, Sessao, pObserver, pECF, ECFHabilitada,
                                                      pVenda_Id, pPassagem_Id);
}

bool TSMImpressos::ConfirmarPassagemVinculo(TMSGPA50& Passagem, TImpresso& Impresso, int32_t Passagem_Marcada_Id,
                                            std::string& Layout, std::string& Impressora, std::string& LPP,
                                            int32_t& Altura, int32_t& Largura, TSessao& Sessao,
                                            TKaDadosECF& ADadosECF, bool ECFHabilitada) {
    return EmissaoBalcao().ConfirmarPassagemVinculo(Passagem, Impresso, Passagem_Marcada_Id, Layout, Impressora, LPP,
                                                    Altura, Largura, Sessao, ADadosECF, ECFHabilitada);
}
