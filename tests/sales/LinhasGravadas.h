// LinhasGravadas: every row a recording wrote for a set of tickets, column by column, as
// text that does not depend on the run: ids become the order they were first met in
// (P1, P2... for tickets, V1 for sales, D1 for discounts), the form numbers the ticket's
// place in the call (B1...), today's date and the clock's time a mark. Two recordings of
// the same packet, by two builds of the server, give the same text exactly when they
// wrote the same rows with the same values; the expected text of a recording is kept in
// tests/sales/linhas, and a test compares the call's rows with it line by line.
// VELUMAR_REGRAVAR_LINHAS=1 writes the file anew from the run (and fails the test, so a
// rewritten file is never taken for a pass).
#pragma once

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "VelumarCaminhos.h"

namespace vendastest::linhas {

class Mapa {
public:
    // The run's own values of a kind ("P" ticket ids, "B" form numbers...) under their mark.
    void Marcar(const std::string& tipo, const std::string& valor) {
        auto& m = marcas_[tipo];
        if (!m.count(valor)) m[valor] = tipo + std::to_string(m.size() + 1);
    }
    std::string Trocar(const std::string& tipo, const std::string& valor) {
        Marcar(tipo, valor);
        return marcas_[tipo][valor];
    }
    // Every mark of the form numbers inside a text (a history entry names its form).
    std::string TrocarNoTexto(std::string t) const {
        auto it = marcas_.find("B");
        if (it == marcas_.end()) return t;
        for (const auto& [valor, marca] : it->second)
            for (size_t p = t.find(valor); p != std::string::npos; p = t.find(valor, p + marca.size()))
                t.replace(p, valor.size(), marca);
        return t;
    }

private:
    std::map<std::string, std::map<std::string, std::string>> marcas_;
};

// Which columns of a table carry which kind of id ("P", "V", "D"), and which change with
// the clock; the rest are compared as they are.
struct Tabela {
    std::string nome;     // schema.table
    std::string filtro;   // WHERE ... (the rows of the call)
    std::string ordem;    // ORDER BY ...
    std::map<std::string, std::string> ids;  // column -> kind
    std::vector<std::string> relogio;        // columns that hold the clock's date or time
};

inline std::string Linhas(platform::Connection& db, const std::vector<Tabela>& tabelas, Mapa& mapa,
                          const std::string& hoje) {
    std::ostringstream out;
    for (const Tabela& t : tabelas) {
        platform::Query q(&db);
        q.Open("SELECT * FROM " + t.nome + " WHERE " + t.filtro + " ORDER BY " + t.ordem);
        int n = 0;
        for (q.First(); !q.Eof(); q.Next()) {
            out << t.nome << " #" << ++n << "\n";
            for (int i = 0; i < q.FieldCount(); ++i) {
                const std::string coluna = q.Fields(i).Name();
                std::string v = q.Fields(i).IsNull() ? "NULL" : q.Fields(i).AsString();
                if (auto k = t.ids.find(coluna); k != t.ids.end() && v != "NULL" && v != "0") {
                    v = mapa.Trocar(k->second, v);
                } else {
                    bool relogio = false;
                    for (const auto& c : t.relogio) relogio = relogio || c == coluna;
                    if (relogio && v != "NULL") v = "<relógio>";
                    else if (v.rfind(hoje, 0) == 0) v = "<hoje>" + v.substr(hoje.size());
                    v = mapa.TrocarNoTexto(v);
                }
                // A history entry's clock and server lines change with the run.
                for (const char* marca : {"Data e hora..: ", "Servidor DS..: "}) {
                    const size_t p = v.find(marca);
                    if (p == std::string::npos) continue;
                    const size_t fim = v.find('\n', p);
                    v.replace(p + std::string(marca).size(),
                              (fim == std::string::npos ? v.size() : fim) - p - std::string(marca).size(), "<...>");
                }
                for (char& c : v)
                    if (c == '\n') c = '|';
                    else if (c == '\r') c = ' ';
                out << "  " << coluna << " = " << v << "\n";
            }
        }
    }
    return out.str();
}

// Compares the rows with the kept file `nome` (tests/sales/linhas), line by line, naming the
// first lines that differ.
inline void Comparar(const std::string& nome, const std::string& obtido) {
    const std::string arquivo = std::string(VELUMAR_LINHAS_DIR) + "/" + nome;
    if (const char* r = std::getenv("VELUMAR_REGRAVAR_LINHAS"); r && std::string(r) == "1") {
        std::ofstream(arquivo) << obtido;
        FAIL() << "rewritten: " << arquivo;
    }
    std::ifstream in(arquivo);
    ASSERT_TRUE(in.good()) << "missing " << arquivo << " (VELUMAR_REGRAVAR_LINHAS=1 writes it)";
    std::stringstream esperado;
    esperado << in.rdbuf();
    std::istringstream a(esperado.str()), b(obtido);
    std::string la, lb, tabela;
    int linha = 0, diferencas = 0;
    while (true) {
        const bool ha = bool(std::getline(a, la)), hb = bool(std::getline(b, lb));
        if (!ha && !hb) break;
        ++linha;
        if (ha && la.rfind("  ", 0) != 0) tabela = la;
        if (ha != hb || la != lb) {
            ADD_FAILURE() << nome << ":" << linha << " (" << tabela << ")\n  expected: " << (ha ? la : "<end>")
                          << "\n  written:  " << (hb ? lb : "<end>");
            if (++diferencas == 10) break;
        }
    }
}

}  // namespace vendastest::linhas
