// uNumeracaoALP: the one numbering of ALPs, used by the ALP module's confirmation (alp sits
// above sales) and by the support correction that numbers and confirms an ALP.
//
// A number is one more than the greatest of the ALP's kind, over every ALP of that kind
// whatever its confirmation (an ALP set back to pending keeps its number, so a count over
// confirmed ALPs alone would hand that number out again); a kind's first ALP gets 0, and
// every kind outside "Agência", "Televenda", "Requisitada" and "Remessa" ("Internet" among
// them) is always 0.
//
// Two sessions numbering one kind at once: the numbering holds a lock the database keeps
// for that kind (GET_LOCK), taken before the writer's transaction and released when this
// object goes, after that transaction ended, so the next numberer reads the number this
// one wrote. Create it before the transaction starts and keep it past the commit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/db/NamedLock.h"

namespace platform {
class Connection;
}

class TNumeracaoALP {
public:
    // Waits for the kind's lock (none for a kind not numbered); raises when another
    // session holds it too long.
    TNumeracaoALP(platform::Connection& c, const std::string& Tipo);

    // The next number of the kind, read on the connection (inside the writer's transaction).
    int32_t Proximo() const { return Ler(c_, tipo_); }

    // The next number without the lock: what a client is shown before it confirms.
    static int32_t Ler(platform::Connection& c, const std::string& Tipo);
    static bool TipoNumerado(const std::string& Tipo);

private:
    platform::Connection& c_;
    std::string tipo_;
    std::optional<platform::NamedLock> trava_;
};
