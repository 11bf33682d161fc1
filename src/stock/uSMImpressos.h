// uSMImpressos: what the sale paths ask the ticket-form stock module, until that module
// lives here: the fiscal printer of an agency's point of sale (in process only).
#pragma once

#include <cstdint>
#include <string>

#include "base/uTipo_Fiscal.h"

class TSMImpressos {
public:
    // The fiscal printer of the agency, company (zero-filled to 5) and point-of-sale
    // number, with its ticket form ("ECF" + agency code + the printer's sequence); raises
    // "Impressora não cadastrada ou indisponível ECF no caixa <pdv>" when there is none.
    // PDV is left for the caller. Read on the session's write connection.
    static TECF SerieECF(const std::string& pSeccionamento_Codigo, const std::string& pEmpresa, int32_t pPDV);
};
