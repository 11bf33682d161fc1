// Relator: the console reporter of the business benchmarks. It prints what the console
// reporter prints and keeps, for the lines a program prints after the runs, each run's
// adjusted real time by its full name (the last one when repeated, "BM_X/4" for an
// argument) and the real and CPU times of every repetition by the benchmark's name, for
// medians. A ratio of two runs that did not both run is 0: the caller skips its line.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace velumar::bench {

class Relator : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            tempos_[r.benchmark_name()] = r.GetAdjustedRealTime();
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
                reais_[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
                cpus_[r.run_name.function_name].push_back(r.GetAdjustedCPUTime());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The run's real time in its unit; 0 when it did not run.
    double Tempo(const std::string& execucao) const {
        const auto it = tempos_.find(execucao);
        return it == tempos_.end() ? 0 : it->second;
    }
    // Tempo(a) / Tempo(b); 0 unless both ran.
    double Razao(const std::string& a, const std::string& b) const {
        const double ta = Tempo(a), tb = Tempo(b);
        return ta > 0 && tb > 0 ? ta / tb : 0;
    }
    // The median over the repetitions of the benchmark's real (CPU) time; 0 when it did
    // not run.
    double MedianaReal(const std::string& nome) const { return Mediana(reais_, nome); }
    double MedianaCpu(const std::string& nome) const { return Mediana(cpus_, nome); }

private:
    using Tempos = std::map<std::string, std::vector<double>>;
    static double Mediana(const Tempos& t, const std::string& nome) {
        const auto it = t.find(nome);
        if (it == t.end() || it->second.empty()) return 0;
        auto v = it->second;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }

    std::map<std::string, double> tempos_;
    Tempos reais_;
    Tempos cpus_;
};

}  // namespace velumar::bench
