// uAlpImpressao: the data packets the clients print an ALP from (confirmation, refund,
// history, counterpart receipt) and the look-ups of the tickets issued for it. TSMAlp
// publishes them as forwards (uSMAlpImpressao.cpp). Every statement binds the ALP id; the
// packets are read on the session's read connection, the counterpart receipt on the write
// one (it is printed right after the counterpart is written).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Variant.h"

namespace alp {

// The card receipt spread over the print columns P1 … P51: the second copies of the plan
// transactions (`planos`, cut at their line breaks, a line of 38 "-" between two), else
// the receipt of the ALP's own transaction (`avulso`, cut at "\" at most 21 times; a last
// part without "\" is left out). Lines a printer must not show become a blank (" "), and
// so does every column past the receipt; lines past P51 are dropped.
inline constexpr int kColunasComprovante = 51;
std::vector<std::string> ColunasComprovante(const std::vector<std::string>& planos, const std::string& avulso);

class TImpressaoAlp {
public:
    using Variant = platform::Variant;

    // One row per itinerary (an ALP without itinerary: one row of the ALP).
    static Variant ConfirmacaoAlp(int32_t Alp_Id);
    static Variant ConfirmacaoTelevenda(int32_t Alp_Id);
    static Variant ConfirmacaoRequisitada(int32_t Alp_Id);
    // One row per itinerary of a refunded ALP of the print's kinds; none otherwise.
    static Variant DevolucaoAlp(int32_t Alp_Id);
    static Variant DevolucaoTelevenda(int32_t Alp_Id);
    // A header row, the itineraries, then the issued tickets.
    static Variant Historico(int32_t Alp_Id, bool Televenda);
    // One row per issued ticket of a served ALP; none without counterpart.
    static Variant ReciboContraPartida(int32_t Alp_Id);
    static Variant PassagemEmitidaBpe(int32_t Alp_Id);
    static Variant PassagensEmitidas(int32_t Alp_Id);
    // The CNPJ of the customer's first affiliated company ("" when none).
    static std::string CPFCNPJColigada(int32_t Cliente_Id);

    // The counterpart receipt's statement (parameter :Id), for the benchmark's bare fetch.
    static const std::string& SqlReciboContraPartida();
};

}  // namespace alp
