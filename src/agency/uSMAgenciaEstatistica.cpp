// uSMAgenciaEstatistica: the statistics sheets a stop prints for a trip: parcels and
// passengers boarding, leaving and going on (see uSMAgencia.h).
#include <map>

#include "agency/uFiltroFechamento.h"
#include "agency/uRelatorioViagem.h"
#include "agency/uSMAgencia.h"
#include "base/KaUtils.h"
#include "host/uContextoChamada.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"

using platform::FieldType;
using platform::Variant;
namespace rv = agencia::viagem;

namespace {


}  // namespace

// Reads the trip through LerViagemDeEncomendas, sets each parcel's route positions against c.C,
// and prints one row per parcel whose stretch includes that position. The four totals are written
// on the first row alone, so whoever prints the packet has to take them from there.
Variant TSMAgencia::RelatorioEstatisticaEncomendas(const std::string& AgenciaEmitente_Codigo,
                                                   const std::string& Linha_Codigo, const std::string& Sentido,
                                                   const std::string& Horario, TDateTime DataSaida,
                                                   bool SomenteDestaAgencia) {
    const rv::ViagemDeEncomendas v = rv::LerViagemDeEncomendas(ContextoDe(*this), AgenciaEmitente_Codigo, Linha_Codigo,
                                                               Sentido, Horario, DataSaida, SomenteDestaAgencia);
    const rv::Cabecalho& c = v.C;

    rv::Relatorio r({{"Encomenda", FieldType::String, 10},      {"Linha", FieldType::String, 80},
                     {"Empresa", FieldType::String, 100},       {"DataHora", FieldType::String, 15},
                     {"OrigemXDestino", FieldType::String, 50}, {"Qtd", FieldType::String, 15},
                     {"Horario", FieldType::String, 5},         {"Agencia", FieldType::String, 15},
                     {"Agencia_Nome", FieldType::String, 50},   {"Empresa_Nome", FieldType::String, 50},
                     {"Extremos", FieldType::String, 50},       {"DestinoEncomenda", FieldType::String, 80},
                     {"Embarcaram", FieldType::String, 10},     {"Desembarcaram", FieldType::String, 10},
                     {"Seguem", FieldType::String, 10},         {"Chega", FieldType::String, 10},
                     {"Encomendas", FieldType::String, 200}});
    int embarcaram = 0, desembarcaram = 0, chega = 0;
    for (const rv::Encomenda& e : v.Encomendas) {
        const int32_t a = rv::Posicao(c.Rota, e.CodOrigem), b = rv::Posicao(c.Rota, e.CodDestino);
        // The three counters overlap on purpose. With c.C = 3, a parcel going from position 1 to 3
        // adds to both desembarcaram and chega, one from 3 to 5 adds to embarcaram, and one from 1
        // to 5 adds to chega alone.
        if (c.C == a) ++embarcaram;
        if (c.C == b) ++desembarcaram;
        if (a < c.C && c.C <= b) ++chega;
        // A parcel already delivered before this position, or loaded after it, gets no row. With
        // c.C = 3, the pairs 1 to 2 and 4 to 6 are skipped.
        if (!(a <= c.C && c.C <= b)) continue;
        const size_t i = r.Nova();
        // RelatorioListaEncomendas fills its rows through the same call, so a change to that
        // helper shows on both sheets. The Encomendas column is added here and holds the parcel's
        // Id.
        rv::LinhaDeEncomenda(r, i, c, e, AgenciaEmitente_Codigo, Linha_Codigo);
        r.Def(i, "Encomendas", std::to_string(e.Id));
    }
    // Row 0 and v.Encomendas.back() are used right below. A printed row proves that both exist, so
    // this check has to stay ahead of them.
    if (r.Linhas() == 0) throw platform::Exception("Nenhum registro encontrado.");
    r.Def(0, "Encomendas", r.Val(0, "Encomendas").AsString() + "," + std::to_string(v.Encomendas.back().Id));
    // Parcels that came from an earlier position and get off here are inside chega, so they are
    // taken off again. With 2 loaded, 5 arriving and 3 unloaded, 4 go on.
    r.Def(0, "Seguem", std::to_string(embarcaram + chega - desembarcaram));
    r.Def(0, "Chega", std::to_string(chega));
    r.Def(0, "Embarcaram", std::to_string(embarcaram));
    r.Def(0, "Desembarcaram", std::to_string(desembarcaram));
    return r.Pacote();
}

// Prints one row per alighting stop, with the number of passengers and their seats, ordered along
// the route. One pass over the tickets does two jobs: it counts the trip's movement before the
// options are applied, then groups the tickets that survive them. The totals end up on the last
// row.
Variant TSMAgencia::RelatorioEstatisticaPassageiros(const std::string& AgenciaEmitente_Codigo,
                                                    const std::string& Horario, const std::string& Linha_Codigo,
                                                    int32_t Sentido, TDateTime DataSaida, bool SomenteEmbarque,
                                                    bool SomenteNoOnibus, bool MostrarPassagemEstadual,
                                                    bool MostrarReservas) {
    VerificarAgenciaDoFechamento(AgenciaEmitente_Codigo);
    const rv::Cabecalho c = rv::LerCabecalho(ContextoDe(*this), AgenciaEmitente_Codigo, Linha_Codigo, Sentido,
                                             Sentido == 1 ? "Ida" : "Volta", DataSaida, true);

    // CondicaoEmpresa puts the company condition into the text and VincularEmpresa later receives
    // the same c, so the two calls go together and both come before Open. IFNULL around TipoBilh
    // keeps tickets with a null type, which NOT IN alone would drop. The order by Id decides the
    // order in which seats are listed inside a group.
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    q->SetSQL("SELECT P.CodOrig, P.CodDes, P.CodEmb, P.Desemb, P.CodAgExt, P.Modelo, P.Poltrona, P.TipoBilh, "
              "TIMESTAMP(P.Viagem, IFNULL(P.HorPart, '00:00:00')) AS Partida, " +
              std::string(rv::kEstadual) +
              " AS Estadual, SDesemb.Nome AS Desembarque FROM DaRod.MSGPA50 P" + rv::JuncaoEstados("P") +
              "LEFT JOIN VRK.Seccionamento SDesemb ON SDesemb.Codigo = P.Desemb WHERE P.CodLin = :Linha AND P.Saida "
              "= :Saida AND " +
              rv::CondicaoEmpresa(c, "P.Empresa") +
              " AND P.Sentido = :Sentido AND P.HorInic = :Horario AND IFNULL(P.TipoBilh, '') NOT IN ('04', '13', "
              "'27') AND P.SitBilh = 'N' AND P.Poltrona IS NOT NULL AND TRIM(P.Poltrona) <> '' ORDER BY P.Id");
    q->ParamByName("Linha").SetAsString(Linha_Codigo);
    q->ParamByName("Saida").SetAsDate(DataSaida);
    rv::VincularEmpresa(c, *q);
    q->ParamByName("Sentido").SetAsString(std::to_string(Sentido));
    q->ParamByName("Horario").SetAsString(Horario);
    q->Open();
    // This covers a trip with no matching ticket. When tickets exist but the options below drop
    // them, nothing is thrown and the sheet goes out with totals alone.
    if (q->Eof()) throw platform::Exception(rv::kConsultaSemDados);
    // A reservation whose departure passed at the agency leaves the sheet (unless asked for).
    const double agora = MostrarReservas ? 0 : rv::AgoraLocalCodigo(ContextoDe(*this), AgenciaEmitente_Codigo).Value;

    rv::Relatorio r({{"Agencia", FieldType::String, 4},        {"Agencia_Nome", FieldType::String, 30},
                     {"NumeroMapa", FieldType::String, 10},    {"Carro", FieldType::String, 5},
                     {"DataSaida", FieldType::String, 10},     {"Empresa", FieldType::String, 5},
                     {"Empresa_Nome", FieldType::String, 55},  {"Linha", FieldType::String, 5},
                     {"Extremos", FieldType::String, 35},      {"OrigemDestino", FieldType::String, 50},
                     {"Sentido", FieldType::String, 10},       {"Horario", FieldType::String, 5},
                     {"Categoria", FieldType::String, 2},      {"Desemb", FieldType::String, 4},
                     {"Desembarque", FieldType::String, 30},   {"Qtd", FieldType::Integer, 0},
                     {"Poltronas", FieldType::String, 80},     {"PosLinha", FieldType::Integer, 0},
                     {"SegViag", FieldType::Integer, 0},       {"Chegaram", FieldType::Integer, 0},
                     {"Embarcaram", FieldType::Integer, 0},    {"Desembarc", FieldType::Integer, 0},
                     {"Crianca", FieldType::Integer, 0}});
    std::map<std::string, size_t> grupos;
    int crianca = 0, desembarc = 0, embarcaram = 0, chegaram = 0;
    for (; !q->Eof(); q->Next()) {
        const std::string emb = q->FieldByName("CodEmb").AsString(), des = q->FieldByName("Desemb").AsString();
        const int32_t e = rv::Posicao(c.Rota, emb), d = rv::Posicao(c.Rota, des);
        // The counters come before the continue lines, so SomenteEmbarque, SomenteNoOnibus and the
        // other options change the rows but not the totals. Moving a filter above them would
        // change the printed figures.
        if (EqualsIgnoreCase(q->FieldByName("TipoBilh").AsString(), "08")) ++crianca;
        if (c.C == d) ++desembarc;
        if (c.C == e) ++embarcaram;
        if (e < c.C && c.C <= d) ++chegaram;

        // What remains has e <= c.C <= d: the passenger is on board at, boards at, or gets off at
        // this position.
        if (d < c.C || c.C < e) continue;
        if (SomenteEmbarque && q->FieldByName("CodAgExt").AsString() != AgenciaEmitente_Codigo) continue;
        // After the previous range test, what this still removes is the passenger who came from
        // before and gets off here. With c.C = 3, the pair 1 to 3 is dropped, while 1 to 5 and 3
        // to 5 stay.
        if (SomenteNoOnibus && ((e < c.C && c.C >= d) || c.C < e)) continue;
        if (!MostrarReservas && q->FieldByName("Modelo").AsString().find("RESERVA") != std::string::npos) {
            // A null departure counts as 0 and so is earlier than agora. A null HorPart was read
            // as midnight by the query, so at 14:00 on the day of the trip such a reservation is
            // already left out.
            const double partida = q->FieldByName("Partida").IsNull() ? 0 : q->FieldByName("Partida").AsDateTime().Value;
            if (partida < agora) continue;
        }
        if (!MostrarPassagemEstadual && q->FieldByName("Estadual").AsInteger() == 1) continue;
        // Passengers who get off at the agency itself form no group; they appear in the Desembarc
        // total.
        if (des == AgenciaEmitente_Codigo) continue;

        const std::string poltrona = PadZeros(TrimStr(q->FieldByName("Poltrona").AsString()), 2);
        auto g = grupos.find(des);
        // The first ticket to a stop opens its row and later ones add to it. Seats 7, 12 and 15 to
        // the same stop give Qtd 3 and Poltronas "07,12,15".
        if (g != grupos.end()) {
            r.Def(g->second, "Qtd", r.Val(g->second, "Qtd").AsInteger() + 1);
            r.Def(g->second, "Poltronas", r.Val(g->second, "Poltronas").AsString() + "," + poltrona);
            continue;
        }
        const size_t i = r.Nova();
        // The map keeps row indexes, which hold only while rows stay where they were created. That
        // is why the sort waits until the loop is over.
        grupos.emplace(des, i);
        r.Def(i, "Agencia", AgenciaEmitente_Codigo);
        r.Def(i, "Agencia_Nome", c.AgenciaNome);
        r.Def(i, "Empresa", c.Empresa.Codigo);
        r.Def(i, "Empresa_Nome", c.Empresa.Nome);
        r.Def(i, "Linha", Linha_Codigo);
        r.Def(i, "Extremos", c.Extremos);
        r.Def(i, "OrigemDestino", c.OrigemDestino);
        r.Def(i, "Horario", Horario);
        r.Def(i, "Sentido", std::to_string(Sentido));
        r.Def(i, "DataSaida", rv::DataTexto(DataSaida));
        r.Def(i, "Desemb", des);
        r.Def(i, "Desembarque", PadRight(q->FieldByName("Desembarque").AsString(), 30));
        r.Def(i, "PosLinha", d);
        r.Def(i, "Qtd", 1);
        r.Def(i, "Poltronas", poltrona);
    }
    r.OrdenarPorInteiro("PosLinha");
    // Taken after the sort, so the totals land on the row printed last. If the options left no
    // row, a blank one is created to carry them.
    const size_t ultima = r.Linhas() == 0 ? r.Nova() : r.Linhas() - 1;
    r.Def(ultima, "SegViag", embarcaram + chegaram - desembarc);
    r.Def(ultima, "Chegaram", chegaram);
    r.Def(ultima, "Embarcaram", embarcaram);
    r.Def(ultima, "Desembarc", desembarc);
    r.Def(ultima, "Crianca", crianca);
    return r.Pacote();
}
