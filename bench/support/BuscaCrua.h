// BuscaCrua: the yardstick of a packet in the business benchmarks: the same statement and
// rows fetched bare on the benchmark's own connection, every value read once, timed per
// round and per row.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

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

}  // namespace velumar::bench
