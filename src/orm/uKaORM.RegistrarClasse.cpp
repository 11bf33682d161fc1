// uKaORM.RegistrarClasse: the checks of an entity declaration at start-up.
#include "orm/uKaORM.RegistrarClasse.h"

#include "platform/core/Exception.h"

namespace orm {

namespace {
// The property kind the writer reads for each field type it writes.
bool TipoCompativel(TFieldType tipo, TTipoPropriedade kind) {
    // Must follow the getters VincularValor calls: amounts, dates and times are all read through
    // the float getter, so all five types require Flutuante.
    switch (tipo) {
    case ftString: case ftWideString: return kind == TTipoPropriedade::Texto;
    case ftInteger: return kind == TTipoPropriedade::Inteiro;
    case ftBoolean: return kind == TTipoPropriedade::Booleano;
    case ftFloat: case ftCurrency: case ftDate: case ftDateTime: case ftTime:
        return kind == TTipoPropriedade::Flutuante;
    case ftObject: return kind == TTipoPropriedade::Objeto;
    // Types the writer has no case for are accepted here; VincularValor binds them as NULL.
    default: return true;
    }
}
}  // namespace

void TRegistrarEntidade::Register(const TDescritorEntidade& Classe) {
    int chaves = 0;
    for (const TPropriedade& p : Classe.Propriedades()) {
        // A property without a field is not mapped to a column, so it has nothing to check.
        if (!p.Campo) continue;
        const FieldDefs& f = *p.Campo;
        if (f.Flags().Contem(ffKey)) {
            ++chaves;
            // Salvar tests the key with the integer getter and Inserir stores the new id with the
            // integer setter.
            if (p.Tipo != TTipoPropriedade::Inteiro)
                throw platform::Exception("Entidade " + Classe.NomeClasse() + ": a chave " + p.Nome +
                                          " não é inteira");
        }
        if (!TipoCompativel(f.Tipo(), p.Tipo))
            throw platform::Exception("Entidade " + Classe.NomeClasse() + ": o tipo do campo " +
                                      p.Nome + " não corresponde ao da propriedade");
    }
    // Salvar acts once per key field: with none it would write nothing, with two it would write
    // twice.
    if (chaves != 1)
        throw platform::Exception("Entidade " + Classe.NomeClasse() +
                                  ": é preciso exatamente um campo chave");
}

}  // namespace orm
