// uMemoriaGravacao: what one round of a sale's recording already read about the things its
// rows share (the departure and its schedule check, the agencies' states and local time,
// the fares' tax rules, the ticket types, travel reasons and lines): a sale of 40 tickets
// of one departure asks each of them once instead of 40 times. The answers are of rows
// the back office keeps, which the recording itself never writes; the rows of one call
// are judged against one reading of them and dated with one reading of the agency's
// clock, as if the call had been made at one instant.
// A member of the round (the object that lives for one recording call; a round run again
// after a lost lock reads afresh), handed to the steps it calls that read these things;
// a step handed none (a caller outside a recording) reads for itself every time.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

class TMemoriaGravacao {
public:
    using Currency = platform::Currency;
    using TTexto = std::string;

    // The schedule check's question: line, origin, destination, boarding, alighting, the
    // direction as the row names it, category, departure and connection (0: none).
    using TChaveHorario = std::tuple<TTexto, TTexto, TTexto, TTexto, TTexto, TTexto, TTexto, double, int32_t>;
    // The ICMS base of a fare: the state, then fare, boarding tax, insurance, toll and ferry.
    using TChaveBaseICMS = std::tuple<TTexto, Currency, Currency, Currency, Currency, Currency>;
    using TTrecho = std::pair<TTexto, TTexto>;

    TMemoriaGravacao() = default;
    TMemoriaGravacao(const TMemoriaGravacao&) = delete;
    TMemoriaGravacao& operator=(const TMemoriaGravacao&) = delete;

    // By agency code: its id, its state's abbreviation, its local time and whether it
    // mediates its sales.
    std::map<TTexto, int32_t> SeccionamentoIds;
    std::map<TTexto, TTexto> UFs;
    std::map<TTexto, platform::TDateTime> HorasLocais;
    std::map<TTexto, bool> Intermediacoes;
    // Trips found to exist, by id.
    std::map<int32_t, bool> ViagensVerificadas;
    // The schedule check's refusal text ("" lets the sale through).
    std::map<TChaveHorario, TTexto> Horarios;
    // By line code: its description.
    std::map<TTexto, TTexto> DescricoesLinha;
    // By travel reason: its type's id.
    std::map<TTexto, int32_t> MotivosViagem;
    // By ticket type code: its BP-e discount type.
    std::map<TTexto, TTexto> TiposDescontoBPe;
    // By stretch (origin, destination): its line type and its ICMS percentage.
    std::map<TTrecho, TTexto> TiposLinha;
    std::map<TTrecho, double> ICMSPercentuais;
    std::map<TChaveBaseICMS, Currency> BasesICMS;
};

// The answer the round's memory `m` keeps in `onde` under `chave`, or `ler()`'s, kept for
// the next ask; every time `ler()` without one (nullptr). An answer that raises is not
// kept: the next ask reads again (and raises again).
template <class Mapa, class Chave, class Ler>
auto LembrarNaGravacao(TMemoriaGravacao* m, Mapa TMemoriaGravacao::*onde, const Chave& chave, Ler&& ler)
    -> decltype(ler()) {
    if (!m) return ler();
    Mapa& mapa = m->*onde;
    if (auto it = mapa.find(chave); it != mapa.end()) return it->second;
    auto valor = ler();
    mapa.emplace(chave, valor);
    return valor;
}
