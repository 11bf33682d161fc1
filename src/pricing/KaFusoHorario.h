// KaFusoHorario: conversion between standard time (the reference in which the offsets of
// places are counted) and the local time of a place, from the place's offset and the
// daylight-saving period in force; TKaFusoHorarioSecc names the place by station. Also
// StrToHora/StrToHoraDef, readers of times of day written as hhmm or hhmmss.
//
// A converter is made per use, given its connection (FConnection, not owned) and a
// station, and used for any number of conversions; one caller at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/DateTime.h"

namespace platform {
class Connection;
class Query;
}

class TKaFusoHorario {
public:
    TKaFusoHorario();
    virtual ~TKaFusoHorario();
    TKaFusoHorario(const TKaFusoHorario&) = delete;
    TKaFusoHorario& operator=(const TKaFusoHorario&) = delete;

    platform::Connection* FConnection = nullptr;

    // Offset in minutes of the place at a local (standard) time: the place's own plus
    // that of the daylight-saving period in force; 0 for an unknown place. Without a
    // place set: "Nenhum parâmetro informado para filtragem.".
    int32_t FusoHoraLocal(platform::TDateTime HoraLocal);
    int32_t FusoHoraPadrao(platform::TDateTime HoraPadrao);
    platform::TDateTime HoraLocal(platform::TDateTime HoraPadrao);
    platform::TDateTime HoraPadrao(platform::TDateTime HoraLocal);

protected:
    // How the place is chosen: a condition on Localidade with at most one parameter,
    // :Secc (the station's id or code); empty while none is chosen.
    std::string FFiltro;
    bool FFiltroPorCodigo = false;
    int32_t FFiltroId = 0;
    std::string FFiltroCodigo;

private:
    int32_t Fuso(platform::TDateTime hora, bool local);
    std::unique_ptr<platform::Query> FQuery;
};

class TKaFusoHorarioSecc : public TKaFusoHorario {
public:
    int32_t Secc_Id() const { return FFiltroId; }
    void SetSecc_Id(int32_t v);
    const std::string& Secc_Codigo() const { return FFiltroCodigo; }
    void SetSecc_Codigo(const std::string& v);
};

// The time of day of "hhmm" or "hhmmss" (hours 0-23, minutes and seconds 0-59); NaN for
// any other text. Never raises.
platform::TDateTime StrToHora(std::string_view texto);
// StrToHora, or the default when that gives NaN.
platform::TDateTime StrToHoraDef(std::string_view texto, platform::TDateTime padrao);
