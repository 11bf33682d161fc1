// uKaORM.RegistrarClasse: the start-up hook each entity unit calls with its class. There
// is no registry: the data-access object reaches a class's descriptor through the object
// itself. The hook only checks the declaration, so that a malformed entity stops the
// program at start instead of writing wrong rows later.
#pragma once

#include "orm/uKaORM.Atributo.h"

namespace orm {

class TRegistrarEntidade {
public:
    TRegistrarEntidade() = delete;

    // Raises when the declaration has no single integer key or maps a field to a
    // property of a kind the writer cannot read.
    static void Register(const TDescritorEntidade& Classe);

    template <class T>
    static void Register() { Register(T::Declaracao().Descritor()); }
};

}  // namespace orm
