// RelatorMedianas: the benchmarks' reporter (Relator.h) read by the median of each
// benchmark's CPU time per iteration over its repetitions, so that a program can print the
// ratio of two medians measured in the same run.
#pragma once

#include <string>

#include "support/Relator.h"

namespace velumar::bench {

class RelatorMedianas : public Relator {
public:
    // 0 when it did not run.
    double Mediana(const std::string& nome) const { return MedianaCpu(nome); }
};

}  // namespace velumar::bench
