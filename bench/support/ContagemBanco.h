// What the database itself counts of a call's statements, beside what the statement
// observer of the session's connections hears: the statements the database received from
// every connection of the server (the session's, the process-wide local one the parameter
// reader uses, any other), and those it ran inside stored functions, procedures and
// triggers, which no client sends: a `SELECT f(x)` is one statement received and every
// statement of f's body run again for each row. `Questions` counts the statements
// received, `Queries` those plus the ones run inside stored programs (triggers included),
// so two readings give both. They are the server's totals, not a session's: the counts are
// right while nothing else uses the benchmark's private database, and the benchmark's own
// set-up between calls is taken out by reading around it (Bancada::ForaDaMedida). A
// reading is itself one statement received; Entre takes it out.
// CpuDoBanco gives the database server's own CPU time, read from /proc: the database must
// run on this machine.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "support/CargaHost.h"

namespace velumar::bench {

struct ContagemBanco {
    int64_t recebidos = 0;  // statements the clients sent
    int64_t rotinas = 0;    // statements run inside stored routines and triggers

    ContagemBanco& operator+=(const ContagemBanco& o) {
        recebidos += o.recebidos;
        rotinas += o.rotinas;
        return *this;
    }
};

// The database's counts so far.
inline ContagemBanco LerContagemBanco() {
    platform::Query q(&BancoProprio("BenchContagem"));
    q.Open("SELECT SUM(IF(VARIABLE_NAME = 'QUESTIONS', VARIABLE_VALUE, 0)), "
           "SUM(IF(VARIABLE_NAME = 'QUERIES', VARIABLE_VALUE, -VARIABLE_VALUE)) FROM "
           "information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME IN ('QUERIES', 'QUESTIONS')");
    return {q.Fields(0).AsLargeInt(), q.Fields(1).AsLargeInt()};
}

// What ran between two readings, without the later reading itself.
inline ContagemBanco Entre(const ContagemBanco& antes, const ContagemBanco& depois) {
    return {depois.recebidos - antes.recebidos - 1, depois.rotinas - antes.rotinas};
}

// The database server's CPU time so far (user + system), in seconds.
inline double CpuDoBanco() {
    static const std::string pid = [] {
        platform::Query q(&BancoProprio("BenchContagem"));
        q.Open("SELECT @@pid_file");
        std::ifstream f(q.Fields(0).AsString());
        std::string p;
        f >> p;
        return p;
    }();
    std::ifstream f("/proc/" + pid + "/stat");
    std::string linha;
    std::getline(f, linha);
    std::istringstream in(linha.substr(linha.rfind(')') + 2));
    std::string campo;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> campo; ++i) {
        if (i == 14) utime = std::stod(campo);
        if (i == 15) stime = std::stod(campo);
    }
    return (utime + stime) / double(sysconf(_SC_CLK_TCK));
}

}  // namespace velumar::bench
