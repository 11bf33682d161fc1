// uSMAlp, forms: whether a pre-printed form the client looked up may be the paper of an
// ALP at an agency. The form object is judged as the client filled it; nothing is read.
#include <string>

#include "alp/uSMAlp.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"
#include "stock/uSMImpressos.h"

namespace {

std::string DadosImpresso(const TImpressoPersistent& f) {
    return "\rEmpresa: " + f.Empresa_Codigo + ", Modelo: " + f.Modelo_Codigo + ", Série: " + f.Serie_Codigo +
           ", Número: " + std::to_string(f.Bilhete_Numero) + ".";
}

}  // namespace

void TSMAlp::VerificarImpresso(TImpressoPersistent& FImpresso, const std::string& Agencia_Codigo) {
    platform::escritas::Verificado(platform::rpc::rule::State);
    const TImpressoPersistent& f = FImpresso;
    if (!platform::SameText(f.Tipo, "Alp"))
        throw platform::Exception("Operação não permitida porque o impresso não é passagem." + DadosImpresso(f));
    // A used form is refused whatever its stock row says: it may not be claimed twice.
    if (f.Utilizado) throw platform::Exception(kMsgImpressoJaUtilizado);
    if (!f.ControlaEstoque && !f.ExisteEstoque) return;
    if (!f.ExisteEstoque) throw platform::Exception("Impresso não cadastrado ou indisponível." + DadosImpresso(f));
    if (f.Cancelado)
        throw platform::Exception("Operação não permitida porque o impresso está cancelado." + DadosImpresso(f));
    if (f.Extraviado || f.Destruido)
        throw platform::Exception("Impresso não disponível. Contate a conferência." + DadosImpresso(f));
    if (f.EmTransito)
        throw platform::Exception("Operação não permitida porque o impresso está em trânsito." + DadosImpresso(f));
    if (f.Seccionamento_Codigo != Agencia_Codigo)
        throw platform::Exception("O impresso número " + std::to_string(f.Bilhete_Numero) +
                                  " está disponível para o seccionamento " + f.Seccionamento_Codigo + ".");
}
