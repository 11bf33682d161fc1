// BuscaCrua: the yardstick of a packet in the business benchmarks: the same statement and
// rows fetched bare on the benchmark's own connection, every value read once, timed per
// round and per row.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/db/Query.h"

namespace velumar::bench {

struct MedidaCrua {
    double linhas = 0;      // rows per round
    double nsPorLinha = 0;  // 0 when there were none
};

// Runs the bound query once per round of `state`.
inline MedidaCrua BuscaCrua(benchmark::State& state, platform::Query& q) {
    int64_t linhas = 0, ns = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        q.Open();
        for (; !q.Eof(); q.Next())
            for (int i = 0; i < q.FieldCount(); ++i) benchmark::DoNotOptimize(q.Fields(i).Value());
        linhas += q.RecordCount();
        q.Close();
        ns += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
    }
    MedidaCrua m;
    m.linhas = double(linhas) / double(state.iterations());
    m.nsPorLinha = linhas > 0 ? double(ns) / double(linhas) : 0;
    return m;
}

// The report's comparison of a packet call of `ms` per round against the bare fetch of its
// rows (target: at most 2x per row); empty when the fetch saw no rows.
inline std::string PorLinhaContraCrua(const MedidaCrua& crua, double ms) {
    if (crua.nsPorLinha <= 0 || crua.linhas <= 0) return {};
    const double porLinha = ms * 1e6 / crua.linhas;
    char linha[200];
    std::snprintf(linha, sizeof linha,
                  "; %.0f linhas, %.2f us por linha no pacote contra %.2f us na busca crua: %.2fx (meta: no máximo 2x)",
                  crua.linhas, porLinha / 1e3, crua.nsPorLinha / 1e3, porLinha / crua.nsPorLinha);
    return linha;
}

}  // namespace velumar::bench
