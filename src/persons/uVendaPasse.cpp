// uVendaPasse: where the sales module's steps for free-pass tickets are installed.
#include "persons/uVendaPasse.h"

#include <mutex>

#include "platform/core/Exception.h"

namespace {

std::mutex gVendaPasseLock;
TCriarVendaPasse gCriarVendaPasse;  // guarded by gVendaPasseLock

}  // namespace

void DefinirVendaPasse(TCriarVendaPasse criar) {
    std::lock_guard<std::mutex> l(gVendaPasseLock);
    gCriarVendaPasse = std::move(criar);
}

std::unique_ptr<TVendaPasse> CriarVendaPasse() {
    TCriarVendaPasse criar;
    {
        std::lock_guard<std::mutex> l(gVendaPasseLock);
        criar = gCriarVendaPasse;
    }
    if (!criar) throw platform::Exception("Passagens de passe indisponíveis: módulo de vendas não instalado.");
    return criar();
}
