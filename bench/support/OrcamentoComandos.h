// The statement budget of a benchmark's calls: the round trips a call of a given size may
// send, set at what the call sent when the budget was measured. Time varies with the
// machine; the count does not, so a change that adds round trips per ticket shows here
// even on a loaded machine. A call over its budget is marked in the report (lower the
// budget when a change saves statements).
#pragma once

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace velumar::bench {

// ", N comandos por <unidade> (orçamento: no máximo M por chamada)" for the report line of
// the call `nome` (as the budget table names it) that sent `comandos` statements for
// `unidades` units; "sem orçamento" when the table has none for it.
inline std::string OrcamentoComandos(const std::map<std::string, int>& orcamentos, const std::string& nome,
                                     double comandos, int unidades, const char* unidade) {
    char linha[200];
    const auto it = orcamentos.find(nome);
    if (it == orcamentos.end()) {
        std::snprintf(linha, sizeof linha, "; %.1f comandos por %s (sem orçamento)", comandos / unidades, unidade);
        return linha;
    }
    const bool acima = std::lround(comandos) > it->second;
    std::snprintf(linha, sizeof linha, "; %.1f comandos por %s (orçamento: no máximo %d por chamada)%s",
                  comandos / unidades, unidade, it->second, acima ? " ACIMA DO ORÇAMENTO" : "");
    return linha;
}

}  // namespace velumar::bench
