// uCLPassagem: the two computed readings of a ticket, in the form the legacy ticket table
// stores them.
#include "base/uCLPassagem.h"

#include "platform/core/Text.h"

namespace uCLPassagem {

std::string TPassagem::TipoSI() const { return platform::Trim(FTipoSI).empty() ? "00" : FTipoSI; }

std::string TPassagem::Viagem_Sentido() const {
    return platform::SameText(FViagem_Sentido, "Ida") ? "1" : "2";
}

}  // namespace uCLPassagem
