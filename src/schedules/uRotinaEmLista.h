// uRotinaEmLista: a company procedure that answers one row at a time through its answer
// table, asked for all the rows of a list in one statement. The list form of the
// procedure (db/routines: Proc_X_Lista) takes every row's arguments at once, calls the
// procedure itself for each row inside the server and answers the gathered answer rows,
// each behind its row's key (K), in one result set: the procedure still computes every
// value, and the list costs one statement instead of two a row.
// A row's arguments are given as the per-row statement binds them (the same values,
// types and NULLs), so that the procedure sees the same arguments either way.
// The list form leaves the per-row procedure's answer table as it found it, so that what
// the call's read memory (platform/db/ReadMemo.h) knows of that table stays true.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Variant.h"
#include "platform/db/ReadMemo.h"

namespace platform {
class Connection;
class Param;
class Query;
}  // namespace platform

class TRotinaEmLista {
public:
    // `procedimentoLista`: the list form's name ("Proc_ConsCashback_Lista").
    TRotinaEmLista(platform::Connection* conexao, std::string procedimentoLista);
    ~TRotinaEmLista();
    TRotinaEmLista(const TRotinaEmLista&) = delete;
    TRotinaEmLista& operator=(const TRotinaEmLista&) = delete;

    // Adds a row: the per-row procedure's arguments in order, taken from the parameters of
    // the per-row statement (all of them, in the order they appear) and then `extras`, the
    // arguments the per-row statement writes as literals. Answers the row's key; a row
    // whose statement is word for word one added before shares its key (and its answer).
    size_t Anexar(platform::Query& porLinha, const std::vector<platform::Variant>& extras = {});
    size_t Linhas() const { return linhas_; }
    // The key of the row whose per-row statement this is, word for word, once the list
    // was sent; none when the list does not hold it (the row then asks alone).
    std::optional<size_t> Chave(platform::Query& porLinha) const;

    // Sends the list form once (nothing when no row was added). When it fails, the list
    // answers no row (Chave answers none), so that each row asks alone and meets the
    // failure, if it is its own, as it always did.
    void Executar();
    bool Executada() const { return executada_; }

    // The answer rows of row `chave` (0 when it has none) and the answer positioned on the
    // i-th of them, to be read by column name.
    size_t Respostas(size_t chave) const;
    const platform::Query& Resposta(size_t chave, size_t i);

private:
    platform::Connection* conexao_;
    std::string procedimento_;
    std::string argumentos_;  // the JSON array being built
    size_t linhas_ = 0;
    bool executada_ = false;
    std::unique_ptr<platform::Query> resposta_;
    std::map<size_t, std::vector<int>> posicoes_;  // row key -> record numbers of its answer rows
    std::map<std::string, size_t> chaves_;         // per-row statement -> row key
};

// The per-row procedures a row of a schedule list calls with values of its own that
// answer a whole round of rows through a list form of one result set per row
// (platform::ReadInRounds): the fare pipeline's discount rule and seat discounts, the
// outside pricing rule and the loyalty rule.
const std::vector<platform::ListForm>& RotinasEmLinhas();
