// KaFusoHorario: time zones of places (see KaFusoHorario.h).
#include "pricing/KaFusoHorario.h"

#include <cmath>
#include <limits>

#include "base/KaDialogs.h"
#include "platform/core/Convert.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"

TKaFusoHorario::TKaFusoHorario() : FQuery(std::make_unique<platform::Query>()) {}

TKaFusoHorario::~TKaFusoHorario() = default;

int32_t TKaFusoHorario::Fuso(platform::TDateTime hora, bool local) {
    if (platform::Trim(FFiltro).empty()) RaiseError("Nenhum parâmetro informado para filtragem.");
    // At a local time the period is found by that time brought back to standard time
    // with the place's and the period's own offsets.
    const std::string momento =
        local ? "(:Hora - INTERVAL (IFNULL(Localidade.FusoHorario, 0) + IFNULL(HorarioVerao.DiferencaFuso, 0)) MINUTE)"
              : ":Hora";
    // A place with several periods has one row per link: the one whose period is in
    // force comes first (the newest when several are).
    FQuery->SetConnection(FConnection);
    FQuery->SetSQL(
        "SELECT IFNULL(Localidade.FusoHorario, 0) + IFNULL(HorarioVerao.DiferencaFuso, 0) AS Fuso FROM Localidade"
        " LEFT JOIN HorarioVeraoLocalidade ON HorarioVeraoLocalidade.Localidade_Id = Localidade.Id"
        " LEFT JOIN HorarioVerao ON HorarioVerao.Id = HorarioVeraoLocalidade.HorarioVerao_Id AND " +
        momento +
        " BETWEEN TIMESTAMP(HorarioVerao.DataInicial, HorarioVerao.HoraInicial)"
        " AND TIMESTAMP(HorarioVerao.DataFinal, HorarioVerao.HoraFinal)"
        " WHERE " + FFiltro + " ORDER BY HorarioVerao.Id IS NULL, HorarioVerao.Id DESC LIMIT 1");
    FQuery->ParamByName("Hora").SetAsDateTime(hora);
    if (FFiltroPorCodigo) FQuery->ParamByName("Secc").SetAsString(FFiltroCodigo);
    else FQuery->ParamByName("Secc").SetAsInteger(FFiltroId);
    FQuery->Open();
    const int32_t fuso = FQuery->IsEmpty() || FQuery->Fields(0).IsNull() ? 0 : FQuery->Fields(0).AsInteger();
    FQuery->Close();
    return fuso;
}

int32_t TKaFusoHorario::FusoHoraLocal(platform::TDateTime HoraLocal) {
    return Fuso(HoraLocal, true);
}

int32_t TKaFusoHorario::FusoHoraPadrao(platform::TDateTime HoraPadrao) {
    return Fuso(HoraPadrao, false);
}

platform::TDateTime TKaFusoHorario::HoraLocal(platform::TDateTime HoraPadrao) {
    return platform::TDateTime(double(HoraPadrao) + FusoHoraPadrao(HoraPadrao) / 1440.0);
}

platform::TDateTime TKaFusoHorario::HoraPadrao(platform::TDateTime HoraLocal) {
    return platform::TDateTime(double(HoraLocal) - FusoHoraLocal(HoraLocal) / 1440.0);
}

void TKaFusoHorarioSecc::SetSecc_Id(int32_t v) {
    FFiltroCodigo.clear();
    FFiltroId = v;
    FFiltroPorCodigo = false;
    FFiltro = "Localidade.Id = (SELECT Localidade_Id FROM Seccionamento WHERE Id = :Secc)";
}

void TKaFusoHorarioSecc::SetSecc_Codigo(const std::string& v) {
    FFiltroId = 0;
    FFiltroCodigo = v;
    FFiltroPorCodigo = true;
    FFiltro =
        "Localidade.Id = (SELECT Localidade_Id FROM Seccionamento WHERE Codigo = :Secc ORDER BY Seccionamento.Id"
        " LIMIT 1)";
}

namespace {

// Two characters read as a decimal number, or -1.
int Parte(std::string_view texto, size_t inicio) {
    int32_t v = 0;
    const std::string parte(texto.substr(inicio, 2));
    if (parte.find_first_of("$xX") != std::string::npos) return -1;
    if (!platform::TryStrToInt(parte, v)) return -1;
    return v;
}

}  // namespace

platform::TDateTime StrToHora(std::string_view texto) {
    const platform::TDateTime nan(std::numeric_limits<double>::quiet_NaN());
    // Byte length: any text of other than ASCII characters fails the readers below anyway.
    if (texto.size() != 4 && texto.size() != 6) return nan;
    const int h = Parte(texto, 0), m = Parte(texto, 2), s = texto.size() == 6 ? Parte(texto, 4) : 0;
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return nan;
    return platform::TDateTime((h * 3600 + m * 60 + s) / 86400.0);
}

platform::TDateTime StrToHoraDef(std::string_view texto, platform::TDateTime padrao) {
    const platform::TDateTime t = StrToHora(texto);
    return std::isnan(double(t)) ? padrao : t;
}
