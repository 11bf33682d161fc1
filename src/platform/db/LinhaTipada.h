// LinhaTipada: a query's row read into a struct, through a table of its columns declared
// beside the struct. Each column names the member it fills and what a NULL means:
//   Requerida(nome, &R::m)          NULL refuses the row ("A coluna ... veio nula");
//   ComPadrao(nome, &R::m[, valor]) NULL reads as the value (by default the type's zero:
//                                    0, "", no date, zero money);
//   Opcional(nome, &R::m)           a std::optional member, NULL reads as none.
// Members may be int32_t, int64_t, double, bool, std::string, platform::Currency or
// platform::TDateTime (or an optional of one).
//
//     struct TLinhaX { int32_t Id = 0; std::string Nome; std::optional<TDateTime> Saida; };
//     inline const platform::ColunasLinha<TLinhaX> kColunasX{"TLinhaX", {
//         platform::Requerida("Id", &TLinhaX::Id),
//         platform::ComPadrao("Nome", &TLinhaX::Nome),
//         platform::Opcional("Saida", &TLinhaX::Saida)}};
//     platform::LeitorLinha<TLinhaX> ler(kColunasX);
//     for (q.First(); !q.Eof(); q.Next()) linhas.push_back(ler(q));
//
// The reader finds its columns by name at its first row of a dataset and reads them by
// position after that; a column the dataset lacks refuses that first row, naming the
// column and the row type, before any member is read. A reader serves one dataset at a
// time (another dataset, or one whose columns changed in number, is looked up again; a
// dataset opened again on another statement of as many columns wants a reader of its own)
// and one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"

namespace platform {

enum class NuloLinha { Requerida, ComPadrao, Opcional };

namespace linhatipada {

template <class T>
T ValorDe(const Field& f) {
    if constexpr (std::is_same_v<T, int32_t>) return f.AsInteger();
    else if constexpr (std::is_same_v<T, int64_t>) return f.AsLargeInt();
    else if constexpr (std::is_same_v<T, double>) return f.AsFloat();
    else if constexpr (std::is_same_v<T, bool>) return f.AsBoolean();
    else if constexpr (std::is_same_v<T, std::string>) return f.AsString();
    else if constexpr (std::is_same_v<T, Currency>) return f.AsCurrency();
    else if constexpr (std::is_same_v<T, TDateTime>) return f.AsDateTime();
    else static_assert(sizeof(T) == 0, "tipo de coluna sem leitura");
}

// The refusals, out of line so that every row type shares their text.
[[noreturn]] void ColunaAusente(const char* linha, const char* coluna);
[[noreturn]] void ColunaNula(const char* linha, const char* coluna);

}  // namespace linhatipada

template <class R>
struct ColunaLinha {
    const char* Nome;
    NuloLinha Nulo;
    std::function<void(R&, const Field&)> Ler;  // a value that is not NULL
    std::function<void(R&)> Padrao;             // a NULL under ComPadrao or Opcional
};

template <class R, class T>
ColunaLinha<R> Requerida(const char* nome, T R::*m) {
    return {nome, NuloLinha::Requerida, [m](R& r, const Field& f) { r.*m = linhatipada::ValorDe<T>(f); }, {}};
}

template <class R, class T, class P = T>
ColunaLinha<R> ComPadrao(const char* nome, T R::*m, P padrao = T{}) {
    return {nome, NuloLinha::ComPadrao, [m](R& r, const Field& f) { r.*m = linhatipada::ValorDe<T>(f); },
            [m, v = T(std::move(padrao))](R& r) { r.*m = v; }};
}

// A column read into a place the struct reaches through a function (a member of a member):
// `membro(r)` answers a reference to it. NULL reads as the type's zero.
template <class R, class F>
ColunaLinha<R> ComPadraoEm(const char* nome, F membro) {
    using T = std::remove_reference_t<std::invoke_result_t<F, R&>>;
    return {nome, NuloLinha::ComPadrao, [membro](R& r, const Field& f) { membro(r) = linhatipada::ValorDe<T>(f); },
            [membro](R& r) { membro(r) = T{}; }};
}

template <class R, class T>
ColunaLinha<R> Opcional(const char* nome, std::optional<T> R::*m) {
    return {nome, NuloLinha::Opcional, [m](R& r, const Field& f) { r.*m = linhatipada::ValorDe<T>(f); },
            [m](R& r) { r.*m = std::nullopt; }};
}

// The columns of one row type, with the type's name for the refusals.
template <class R>
struct ColunasLinha {
    const char* Linha;
    std::vector<ColunaLinha<R>> Colunas;
};

template <class R>
class LeitorLinha {
public:
    explicit LeitorLinha(const ColunasLinha<R>& colunas) : colunas_(colunas) {}

    // The dataset's current row.
    R operator()(const DataSet& ds) {
        R r{};
        Ler(ds, r);
        return r;
    }

    // The dataset's current row into an existing struct (one not copied or moved).
    void Ler(const DataSet& ds, R& r) {
        if (&ds != ligado_ || ds.FieldCount() != campos_) Ligar(ds);
        for (size_t i = 0; i < posicoes_.size(); ++i) {
            const ColunaLinha<R>& c = colunas_.Colunas[i];
            const Field& f = ds.Fields(posicoes_[i]);
            if (!f.IsNull())
                c.Ler(r, f);
            else if (c.Nulo == NuloLinha::Requerida)
                linhatipada::ColunaNula(colunas_.Linha, c.Nome);
            else
                c.Padrao(r);
        }
    }

    // Every row of the dataset from its first, the cursor left past the last.
    template <class DS>
    std::vector<R> Todas(DS& ds) {
        std::vector<R> linhas;
        for (ds.First(); !ds.Eof(); ds.Next()) linhas.push_back((*this)(ds));
        return linhas;
    }

private:
    void Ligar(const DataSet& ds) {
        std::vector<int> posicoes;
        posicoes.reserve(colunas_.Colunas.size());
        for (const ColunaLinha<R>& c : colunas_.Colunas) {
            const Field* f = ds.FindField(c.Nome);
            if (!f) linhatipada::ColunaAusente(colunas_.Linha, c.Nome);
            posicoes.push_back(f->Index());
        }
        posicoes_ = std::move(posicoes);
        ligado_ = &ds;
        campos_ = ds.FieldCount();
    }

    const ColunasLinha<R>& colunas_;
    const DataSet* ligado_ = nullptr;
    int campos_ = -1;
    std::vector<int> posicoes_;
};

}  // namespace platform
