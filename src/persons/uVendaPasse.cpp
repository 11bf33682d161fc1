// uVendaPasse: where the sales module's steps for free-pass tickets are installed.
#include "persons/uVendaPasse.h"

#include "base/uGancho.h"
#include "platform/core/Exception.h"

namespace {

TGancho<TCriarVendaPasse> gVendaPasse;

}  // namespace

void DefinirVendaPasse(TCriarVendaPasse criar) { gVendaPasse.Definir(std::move(criar)); }
TCriarVendaPasse VendaPasse() { return gVendaPasse.Obter(); }

std::unique_ptr<TVendaPasse> CriarVendaPasse() {
    const TCriarVendaPasse criar = VendaPasse();
    if (!criar) throw platform::Exception("Passagens de passe indisponíveis: módulo de vendas não instalado.");
    return criar();
}
