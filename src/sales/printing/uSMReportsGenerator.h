// uSMReportsGenerator: `TSMReportsGenerator` (registration DSReportsGenerator, login
// required). The clients lay out and print their tabular reports themselves; this module
// only ships the stored definitions: the report header (`Geralst`) and its columns
// (`Geradet`). It runs no report and writes nothing.
#pragma once

#include <cstdint>

#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

class TSMReportsGenerator : public platform::rpc::ServerModule {
public:
    // Header packet of the `Geralst` rows of that report number (empty when unknown).
    // The flags come as 1/0; `Traco` and `Cabecalho` as the texts "1"/"0".
    platform::Variant BuscarConfiguracaoRelatorio(int32_t Relatorio_Numero);
    // Column packet of the distinct `Geradet` rows of that report code.
    platform::Variant BuscarConfiguracaoCampos(int32_t Relatorio_Codigo);

    static void Publish(platform::rpc::MethodTable<TSMReportsGenerator>& t);
};
