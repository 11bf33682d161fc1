// uSMCarroTransitoConsultas: the four queries over bus-in-transit entries (see
// uSMCarroTransito.h).
#include "agency/uHorarioParadas.h"
#include "agency/uSMCarroTransito.h"
#include "host/uContextoChamada.h"
#include "platform/core/Convert.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"

using platform::Variant;

namespace {

// The filter's texts are read in the client's fixed formats whatever the server's
// settings: a text that is no date, time or number is refused before the procedure runs.
const platform::FormatSettings& FormatoFiltro() {
    // The lambda runs once, on the first call, and later calls get the same object. It starts from
    // Default(), so a setting not assigned here keeps that value. With the day first, "03/04/2024"
    // is 3 April.
    static const platform::FormatSettings fs = [] {
        platform::FormatSettings f = platform::FormatSettings::Default();
        f.ShortDateFormat = "dd/MM/yyyy";
        f.DateSeparator = '/';
        f.ShortTimeFormat = "hh:mm:ss";
        f.LongTimeFormat = "hh:mm:ss";
        f.TimeSeparator = ':';
        return f;
    }();
    return fs;
}

// A text of blanks alone counts as no filter, so "   " is sent as NULL instead of being compared
// or refused as a bad date.
bool FiltroVazio(const std::string& s) { return platform::Trim(s).empty(); }

// A blank text becomes a NULL typed as String, which tells the procedure "no value" instead of
// "equal to the empty text". Any other text goes as it came: it is trimmed for the blank test but
// not for the binding.
void FiltroTexto(platform::Query& q, const char* nome, const std::string& valor) {
    if (FiltroVazio(valor))
        q.ParamByName(nome).Clear(platform::FieldType::String);
    else
        q.ParamByName(nome).SetAsString(valor);
}

// Blank gives a NULL typed as Date. Otherwise the text is trimmed before it is read, so "
// 31/12/2024 " is accepted, while a text StrToDate can't read raises here and the query is never
// opened.
void FiltroData(platform::Query& q, const char* nome, const std::string& valor) {
    if (FiltroVazio(valor))
        q.ParamByName(nome).Clear(platform::FieldType::Date);
    else
        q.ParamByName(nome).SetAsDate(platform::StrToDate(platform::Trim(valor), FormatoFiltro()));
}

}  // namespace

// Turns the filter into one call of the stored procedure. Each parameter gets either a value or a
// typed NULL, and the texts are converted before the query runs, so a conversion error leaves
// nothing executed. The filter is taken by non-const reference but is only read, through c.
Variant TSMCarroTransito::CarregarCarroTransito(TConsultaCarroTransito& ConsultaCarroTransito) {
    const TConsultaCarroTransito& c = ConsultaCarroTransito;
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // CALL passes its arguments by position, so the order of these markers must follow the
    // procedure's own parameter list. The bindings below go by name and may stand in any order,
    // but a parameter added here needs its binding too.
    q->SetSQL(
        "CALL Proc_ConsCarroTransito(:Seccionamento_Codigo, :DataChegadaInicial, :DataSaidaInicial, "
        ":DataRegistroInicial, :DataChegadaFinal, :DataSaidaFinal, :DataRegistroFinal, :Linha_Codigo, "
        ":Horario_Sentido, :Viagem_DataSaida, :Viagem_HoraSaida, :Viagem_MapaViagem, :Viagem_Tipo, "
        ":Viagem_Intermediaria, :Veiculo_Codigo, :Cobrador_Codigo, :Motorista_Codigo, :VisualizarReceita, :Ordem)");
    q->ParamByName("Ordem").SetAsInteger(c.Ordem);
    FiltroTexto(*q, "Seccionamento_Codigo", c.Seccionamento_Codigo);
    FiltroTexto(*q, "Linha_Codigo", c.Linha_Codigo);
    FiltroTexto(*q, "Horario_Sentido", c.Horario_Sentido);
    FiltroTexto(*q, "Viagem_Tipo", c.Viagem_Tipo);
    FiltroTexto(*q, "Veiculo_Codigo", c.Veiculo_Codigo);
    FiltroTexto(*q, "Cobrador_Codigo", c.Cobrador_Codigo);
    FiltroTexto(*q, "Motorista_Codigo", c.Motorista_Codigo);
    FiltroData(*q, "Viagem_DataSaida", c.Viagem_DataSaida);
    // A blank hour must become NULL and not 00:00:00, because midnight is a real departure time
    // that can be asked for.
    if (FiltroVazio(c.Viagem_HoraSaida))
        q->ParamByName("Viagem_HoraSaida").Clear(platform::FieldType::Time);
    else
        q->ParamByName("Viagem_HoraSaida")
            .SetAsTime(platform::StrToTime(platform::Trim(c.Viagem_HoraSaida), FormatoFiltro()));
    // The trip map arrives as text, so blank can mean "no filter" while "0" is still bound as the
    // number 0. A text that is no integer raises in StrToInt.
    if (FiltroVazio(c.Viagem_MapaViagem))
        q->ParamByName("Viagem_MapaViagem").Clear(platform::FieldType::Integer);
    else
        q->ParamByName("Viagem_MapaViagem").SetAsInteger(platform::StrToInt(platform::Trim(c.Viagem_MapaViagem)));
    // Three outcomes: blank sends NULL, "Sim" in upper or lower case sends 1, and any other text,
    // such as "Não", sends 0.
    if (FiltroVazio(c.Viagem_Intermediaria))
        q->ParamByName("Viagem_Intermediaria").Clear(platform::FieldType::Integer);
    else
        q->ParamByName("Viagem_Intermediaria").SetAsInteger(platform::SameText(c.Viagem_Intermediaria, "Sim") ? 1 : 0);
    // Unlike the filters above, this flag has no "not given" state: it is sent as 0 or 1.
    q->ParamByName("VisualizarReceita").SetAsInteger(c.ReceitaTotal ? 1 : 0);
    // The period applies to arrival (0), departure (1) or registration (2); any other kind
    // leaves every bound without a value.
    static const char* const kIniciais[] = {"DataChegadaInicial", "DataSaidaInicial", "DataRegistroInicial"};
    // Both arrays are indexed by TipoPeriodo, so their entries must stay in the same order as each
    // other and as the kinds: position 1 is departure in both.
    static const char* const kFinais[] = {"DataChegadaFinal", "DataSaidaFinal", "DataRegistroFinal"};
    // All six bounds are bound whatever the kind, since the statement names them all. With
    // TipoPeriodo 1, DataInicial "01/03/2024" and DataFinal blank, pass 1 puts 1 March in
    // DataSaidaInicial and NULL in DataSaidaFinal, while passes 0 and 2 bind NULL to the other
    // four.
    for (int i = 0; i < 3; ++i) {
        FiltroData(*q, kIniciais[i], c.TipoPeriodo == i ? c.DataInicial : std::string());
        FiltroData(*q, kFinais[i], c.TipoPeriodo == i ? c.DataFinal : std::string());
    }
    // Texts of another kind are still read, so that a bad date is refused whatever the kind.
    if (c.TipoPeriodo < 0 || c.TipoPeriodo > 2) {
        // The converted date is thrown away: the call is there for the exception it raises on a
        // bad text.
        if (!FiltroVazio(c.DataInicial)) platform::StrToDate(platform::Trim(c.DataInicial), FormatoFiltro());
        if (!FiltroVazio(c.DataFinal)) platform::StrToDate(platform::Trim(c.DataFinal), FormatoFiltro());
    }
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}

// The inner select takes confirmed trips with a trip map, departing today or up to 10 days back,
// that have an active stop at the agency and no entry there. The outer one keeps those whose
// departure and expected arrival have passed by the agency's local clock. A trip that left
// yesterday at 22:00 and is expected today at 06:30 is absent at 06:00 and can appear at 07:00. If
// the agency's earliest stop is at TempoTotal 120, a required stop without entry at 60 hides the
// trip, one at 200 does not. A NULL expected arrival also leaves it out.
std::string TSMCarroTransito::SqlDigitacaoPendente() {
    // The agency's stop of a trip is its earliest active stop there; a stop before it at an
    // agency that requires entries and has none makes the trip wait for that agency first.
    return "SELECT Consulta.Linha_Id, Consulta.Linha_Codigo, Consulta.Linha_Descricao, Consulta.Horario_Sentido, "
           "Consulta.Viagem_Id, Consulta.Viagem_Descricao, Consulta.Viagem_DataSaida, Consulta.Viagem_HoraSaida, "
           "Consulta.Viagem_Tipo, Consulta.Viagem_Mapa, Consulta.Viagem_PrevisaoChegada FROM ("
           "SELECT l.Id AS Linha_Id, l.Codigo AS Linha_Codigo, CONCAT(IFNULL(so.Nome, ''), ' x ', IFNULL(sd.Nome, "
           "'')) AS Linha_Descricao, h.Sentido AS Horario_Sentido, v.Id AS Viagem_Id, VRK.Func_ViagemDescricao(v.Id) "
           "AS Viagem_Descricao, v.DataSaida AS Viagem_DataSaida, v.HoraSaida AS Viagem_HoraSaida, v.Tipo AS "
           "Viagem_Tipo, v.MapaViagem AS Viagem_Mapa, VRK.Func_ViagemChegadaLocal(v.Id, sec.Id) AS "
           "Viagem_PrevisaoChegada, sec.Agora, (SELECT MIN(a.TempoTotal) FROM VRK.ViagemItem a JOIN "
           "VRK.ComplementoRota ac ON ac.Id = a.ComplementoRota_Id WHERE a.Viagem_Id = v.Id AND a.Ativa = 1 AND "
           "ac.Seccionamento_Id = sec.Id) AS TempoAgencia "
           "FROM (SELECT s.Id, VRK.Func_HoraLocalSecc(s.Id, CURRENT_TIMESTAMP) AS Agora FROM VRK.Seccionamento s "
           "WHERE s.Id = :Seccionamento_Id AND s.DigitacaoCarroRequerida = 1) sec "
           "JOIN VRK.Viagem v FORCE INDEX (Viagem_DataSaida) ON v.DataSaida BETWEEN CURRENT_DATE - INTERVAL 10 DAY "
           "AND CURRENT_DATE AND v.Confirmado = 1 AND v.MapaViagem IS NOT NULL "
           "JOIN VRK.Horario h ON h.Id = v.Horario_Id JOIN VRK.Linha l ON l.Id = h.Linha_Id "
           "LEFT JOIN VRK.Seccionamento so ON so.Id = l.SeccionamentoOrigem_Id "
           "LEFT JOIN VRK.Seccionamento sd ON sd.Id = l.SeccionamentoDestino_Id "
           "WHERE EXISTS (SELECT 1 FROM VRK.ViagemItem a JOIN VRK.ComplementoRota ac ON ac.Id = a.ComplementoRota_Id "
           "WHERE a.Viagem_Id = v.Id AND a.Ativa = 1 AND ac.Seccionamento_Id = sec.Id) "
           "AND NOT EXISTS (SELECT 1 FROM VRK.ViagemItem a JOIN VRK.ComplementoRota ac ON ac.Id = "
           "a.ComplementoRota_Id JOIN VRK.CarroTransito ct ON ct.ViagemItem_Id = a.Id WHERE a.Viagem_Id = v.Id AND "
           "a.Ativa = 1 AND ac.Seccionamento_Id = sec.Id)) Consulta "
           "WHERE VRK.Func_ViagemOK(Consulta.Viagem_Id, NULL, NULL, NULL, NULL, FALSE, FALSE, FALSE, TRUE, FALSE) "
           "AND IF(Consulta.Viagem_DataSaida = CURRENT_DATE, Consulta.Viagem_HoraSaida < TIME(Consulta.Agora), "
           "Consulta.Viagem_DataSaida <= CURRENT_DATE) "
           "AND IF(DATE(Consulta.Viagem_PrevisaoChegada) = CURRENT_DATE, TIME(Consulta.Viagem_PrevisaoChegada) < "
           "TIME(Consulta.Agora), DATE(Consulta.Viagem_PrevisaoChegada) <= CURRENT_DATE) "
           "AND NOT EXISTS (SELECT 1 FROM VRK.ViagemItem b JOIN VRK.ComplementoRota bc ON bc.Id = "
           "b.ComplementoRota_Id JOIN VRK.Seccionamento bs ON bs.Id = bc.Seccionamento_Id WHERE b.Viagem_Id = "
           "Consulta.Viagem_Id AND b.Ativa = 1 AND b.TempoTotal < Consulta.TempoAgencia AND "
           "bs.DigitacaoCarroRequerida = 1 AND NOT EXISTS (SELECT 1 FROM VRK.CarroTransito bt WHERE "
           "bt.ViagemItem_Id = b.Id)) "
           "ORDER BY Consulta.Viagem_DataSaida, Consulta.Viagem_HoraSaida";
}

// An agency whose DigitacaoCarroRequerida is not 1, or an unknown id, gives an empty list and no
// error, because the statement's sec row is then missing and the trips are joined to it.
Variant TSMCarroTransito::ConsultarDigitacaoPendentte(int32_t pSeccionamento_Id) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    q->SetSQL(SqlDigitacaoPendente());
    q->ParamByName("Seccionamento_Id").SetAsInteger(pSeccionamento_Id);
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}

// One row per stop of the trip, with its entry and its latest boarding (highest Embarque Id for
// the trip and agency). The LEFT JOINs keep a stop that has neither, with NULL times.
// TempoParadaCarro is 'Sim' only when arrival and departure both have date and time, as one NULL
// makes the difference NULL. Importado is 'Não' for a stop without entry. DigitacaoRequerida
// narrows the list to stops at agencies that require entries.
Variant TSMCarroTransito::ConsultarTemposDeViagem(int32_t pViagem_Id, bool DigitacaoRequerida) {
    const std::string sql = agencia::SqlParadasViagem(
        DigitacaoRequerida ? "s.DigitacaoCarroRequerida = 1" : "",
        ", p.CodigoSecc AS Codigo, p.NomeSecc AS Nome, TIMESTAMP(ct.DataChegada, ct.HoraChegada) AS DataHoraChegada, TIMESTAMP(ct.DataSaida, ct.HoraSaida) AS "
        "DataHoraSaida, IF(TIMESTAMPDIFF(MINUTE, TIMESTAMP(ct.DataChegada, ct.HoraChegada), TIMESTAMP(ct.DataSaida, "
        "ct.HoraSaida)) IS NULL, 'Não', 'Sim') AS TempoParadaCarro, IF(ct.Importado = 1, 'Sim', 'Não') AS Importado, "
        "e.DataHoraAbertura, e.DataHoraFechamento, ua.Nome AS UsuarioAbriu_Nome, uf.Nome AS UsuarioFechou_Nome, "
        "(SELECT es.Situacao FROM VRK.EmbarqueSituacao es WHERE es.Embarque_Id = e.Id ORDER BY es.Id DESC LIMIT 1) "
        "AS situacao, e.Tipo",
        "LEFT JOIN VRK.CarroTransito ct ON ct.ViagemItem_Id = p.id "
        "LEFT JOIN VRK.Embarque e ON e.Id = (SELECT e2.Id FROM VRK.Embarque e2 WHERE e2.Viagem_Id = :Viagem_Id AND "
        "e2.Seccionamento_Id = p.Seccionamento_Id ORDER BY e2.Id DESC LIMIT 1) "
        "LEFT JOIN VRK.Usuarios ua ON ua.IdUser = e.UsuarioAbertura_Id "
        "LEFT JOIN VRK.Usuarios uf ON uf.IdUser = e.UsuarioFechamento_Id");
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    q->SetSQL(sql);
    // The boarding subselect above uses :Viagem_Id as well, so its name must stay the same as the
    // one bound here.
    q->ParamByName("Viagem_Id").SetAsInteger(pViagem_Id);
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}

// Lists the trips of one map by departure, with v.Id settling ties so that equal times keep a
// stable order. The LEFT JOINs keep a trip that lacks a schedule, line, company or vehicle type,
// with those columns NULL. A NULL Intermediaria reads 'NÃO', and a map without trips gives an
// empty result.
Variant TSMCarroTransito::MapaViagemSetText(int32_t MapaViagem_Id) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    q->SetSQL(
        "SELECT v.Id AS Viagem_Id, l.Codigo AS Viagem_Linha, v.DataSaida AS Viagem_DataSaida, v.HoraSaida AS "
        "Viagem_HoraSaida, VRK.Func_ViagemDescricao(v.Id) AS Viagem_Descricao, pe.NomeUsual AS Viagem_Empresa, "
        "tv.Descricao_Empresa AS Viagem_Categoria, IF(v.Intermediaria = 1, 'SIM', 'NÃO') AS Viagem_Intermediaria "
        "FROM VRK.Viagem v LEFT JOIN VRK.Horario h ON h.Id = v.Horario_Id LEFT JOIN VRK.Linha l ON l.Id = "
        "h.Linha_Id LEFT JOIN VRK.Pessoa pe ON pe.Id = l.Pessoa_Id LEFT JOIN VRK.TipoVeiculo tv ON tv.Id = "
        "v.TipoVeiculo_Id WHERE v.MapaViagem = :MapaViagem ORDER BY v.DataSaida, v.HoraSaida, v.Id");
    // The value is compared with Viagem.MapaViagem, not with the trip's own Id, so one number can
    // bring several trips.
    q->ParamByName("MapaViagem").SetAsInteger(MapaViagem_Id);
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}
