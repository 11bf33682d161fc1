// RelatorMedianas: a console reporter that also keeps each benchmark's CPU time per
// iteration (one per repetition), so that a program can print the ratio of two medians
// measured in the same run.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace velumar::bench {

class RelatorMedianas : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                tempos_[r.run_name.function_name].push_back(r.GetAdjustedCPUTime());
        ConsoleReporter::ReportRuns(runs);
    }
    // The median CPU time of the benchmark's repetitions; 0 when it did not run.
    double Mediana(const std::string& nome) const {
        auto it = tempos_.find(nome);
        if (it == tempos_.end() || it->second.empty()) return 0;
        auto v = it->second;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> tempos_;
};

}  // namespace velumar::bench
