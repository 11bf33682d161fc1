// KaMapaLugarDaRod: the seat-map model that reads its markings from the legacy ticket
// table DaRod.MSGPA50: every valid ticket of the trip's departure and every reservation
// still alive (its boarding moment not yet passed at the boarding stop's local time, or
// an ALP reservation of a trip whose boarding has not been typed in), in the order of
// seat, travel date and boarding time. The ticket being changed (Passagem_Id) stays among
// the markings as mlIgnorar: its seat leaves mlLivre but is not occupied by it.
#pragma once

#include "schedules/KaMapaLugar.h"

class TKaMapaLugarDaRod : public TKaMapaLugar {
public:
    void CarregarMarcacao() override;
    void ClassificarAprov() override { TKaMapaLugar::ClassificarAprov(); }
};
