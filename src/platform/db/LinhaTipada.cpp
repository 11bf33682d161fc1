// LinhaTipada: the typed row reader's refusals (see LinhaTipada.h).
#include "platform/db/LinhaTipada.h"

#include "platform/core/Exception.h"

namespace platform::linhatipada {

void ColunaAusente(const char* linha, const char* coluna) {
    throw Exception(std::string("A consulta não traz a coluna '") + coluna + "' que " + linha + " lê.");
}

void ColunaNula(const char* linha, const char* coluna) {
    throw Exception(std::string("A coluna '") + coluna + "' de " + linha + " veio nula.");
}

}  // namespace platform::linhatipada
