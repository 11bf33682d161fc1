// uKaORM.Entidade: the flag set of a mapped field and TKaEntidadeGenerica, the base of
// every entity class. C++ has no run-time attribute reflection, so each entity class
// answers its own descriptor (uKaORM.Atributo) through Descritor(): the data-access
// object always reaches the descriptor of the object's actual class, whatever the
// declared type of the reference it was handed.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "base/KaBaseObject.h"

namespace orm {

// Member n is bit n of TFlags.
enum TFlag : uint8_t { ffKey, ffInsert, ffModify, ffReadOnly, ffHide, ffRequired, ffCalc, ffHistory };

class TFlags {
public:
    constexpr TFlags() = default;
    constexpr TFlags(std::initializer_list<TFlag> flags) {
        for (TFlag f : flags) bits_ = uint8_t(bits_ | (1u << f));
    }
    constexpr bool Contem(TFlag f) const { return (bits_ >> f) & 1u; }
    constexpr uint8_t Bits() const { return bits_; }
    constexpr bool operator==(const TFlags&) const = default;

private:
    uint8_t bits_ = 0;
};

class TDescritorEntidade;

class TKaEntidadeGenerica : public TKaBaseObject {
public:
    // The user on whose behalf the entity is written: every history row records it.
    int32_t UsuarioHistorico = 0;
    // The acting employee's code, for the modules that need it; the mapping ignores it.
    std::string Funcionario_CodigoSAT;

    virtual const TDescritorEntidade& Descritor() const = 0;
};

}  // namespace orm
