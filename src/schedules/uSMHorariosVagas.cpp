// uSMHorariosVagas: vacancies of the schedule module (see uSMHorarios.h). Which seats of a
// trip are free between its stops: the free seats of a special-passenger quota per
// boarding stop; the seats free without a break from an origin; a seat-change plan from
// an origin to a destination; and the next trips with a free special seat, counted on
// the session's seat map. Nothing here writes to the database.
//
// The pair tables of the second and third look-ups are kept as compact seat-by-pair
// tables (one bit or one mark per seat) and datasets are built only for the answer: the
// sold seats of a trip are read in one statement and assigned to stop pairs in memory,
// codes compared as the database compares them (letter case and trailing blanks
// ignored), and stop names are looked up once per code per call.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/KaUtils.h"
#include "host/uContextoChamada.h"
#include "host/uLogArquivo.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "schedules/uSMHorarios.h"

using platform::DataPacket;
using platform::FieldType;
using platform::PacketField;
using platform::TDateTime;
using platform::Variant;

// The name lists follow the order of the parameters in each signature and have to change together
// with it.
void TSMHorarios::PublishVagas(platform::rpc::MethodTable<TSMHorarios>& t) {
    t.Publish("ConsultarVagasDisponiveisNaViagem", &TSMHorarios::ConsultarVagasDisponiveisNaViagem,
              {"Viagem_Id", "TipoPassagem"}).Reads();
    t.Publish("ConsultarVagasDisponiveisNaViagemTrechoATrecho",
              &TSMHorarios::ConsultarVagasDisponiveisNaViagemTrechoATrecho,
              {"Viagem_Id", "Origem_Codigo", "Destino_Codigo"}).Reads();
    t.Publish("ConsultarVagasTrechoATrecho", &TSMHorarios::ConsultarVagasTrechoATrecho,
              {"Viagem_Id", "IncPoltronaMulher", "Origem_Codigo", "Destino_Codigo", "iTipoAproveitamento"}).Reads();
    t.Publish("VerificarHorarioProximaVaga", &TSMHorarios::VerificarHorarioProximaVaga,
              {"Horario_Id", "DataSaida", "Embarque_Codigo", "Desembarque_Codigo", "Agencia_Codigo", "TipoPesquisa"})
        .Reads();
    t.Publish("VerificarHorarioProximaVaga_NEW", &TSMHorarios::VerificarHorarioProximaVaga_NEW,
              {"DataSaida", "Embarque_Codigo", "Desembarque_Codigo", "Agencia_Codigo", "TipoPesquisa"}).Reads();
}

namespace {

// Raised by the quota look-up when a known kind is asked for and the trip's quota for it is zero,
// or the trip has no stops to list.
constexpr const char* kSemVaga = "No momento não foi possível determinar nenhuma vaga disponível.";
// Raised by the seat-change plan, which has nothing to change when origin and destination are
// neighbouring stops.
constexpr const char* kUmTrecho =
    "Só é possível utilizar essa consulta onde o intervalo entre a origem e o destino possua mais de um trecho!";

// Builds a text column; tamanho is also the length to which Resposta::Por cuts a value.
PacketField Texto(const std::string& nome, int tamanho) {
    PacketField f;
    f.Name = nome;
    f.Type = FieldType::String;
    f.Size = tamanho;
    return f;
}
// Builds a column whose type needs no length, such as a number or a date; Size keeps its default.
PacketField CampoVaga(const std::string& nome, FieldType tipo) {
    PacketField f;
    f.Name = nome;
    f.Type = tipo;
    return f;
}

// An answer written straight into its packet, by column name; a text longer than its
// column is cut to it, as the client's datasets do. A row is filled before the next one
// is added.
class Resposta {
public:
    // Maps each column name to its position once, so that rows can be filled by name. Were a name
    // given twice, the later column would win.
    explicit Resposta(const std::vector<PacketField>& campos) : pacote_(std::make_shared<DataPacket>(campos)) {
        for (size_t i = 0; i < campos.size(); ++i) indice_[campos[i].Name] = i;
    }
    void Reservar(size_t linhas) { pacote_->ReserveRows(linhas); }
    // The span refers to the packet's own cells and does not own them, which is why a row is
    // finished before the next one is appended.
    std::span<Variant> Nova() { return pacote_->AppendRow(); }
    void Por(std::span<Variant> l, const std::string& nome, Variant v) const {
        // A name that is not among the columns throws std::out_of_range here, so a mistyped column
        // shows up on the first row written.
        const size_t i = indice_.at(nome);
        const PacketField& f = pacote_->Fields()[i];
        // The cut applies only when both column and value are text: "ABCDE" in a column of 4
        // becomes "ABCD". Numbers, dates and empty values pass unchanged.
        if (f.Type == FieldType::String && v.Type() == platform::VarType::String)
            v = Variant(LeftChars(v.AsString(), f.Size));
        l[i] = std::move(v);
    }
    // Hands out the same packet as a shared read-only pointer instead of a copy, so the rows
    // should be complete by now.
    Variant Pacote() const { return Variant(std::shared_ptr<const DataPacket>(pacote_)); }

private:
    std::shared_ptr<DataPacket> pacote_;
    std::unordered_map<std::string, size_t> indice_;
};

// A code as the database compares it: letter case and trailing blanks do not count.
std::string ChaveCodigo(const std::string& codigo) {
    std::string s = codigo;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    // Folds only the letters a to z: "ab1  " becomes "AB1", while accented letters and leading
    // blanks stay as they are. Keys built here are for comparing; the answers carry codes as they
    // were read.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// The trip's stops and its keys, as the stop list of the three look-ups reads them.
struct Parada {
    // Id is the stop's Seccionamento key, which the database functions take; tickets and callers
    // name stops by Codigo.
    int32_t Id = 0;
    std::string Codigo, Nome;
    double Km = 0;
    Variant SaidaLocal;  // third look-up only
};
struct ChavesViagem {
    // Tickets carry no trip id in these queries: date, time, line and direction together tie them
    // to the trip. The direction is kept twice, as the digit that tickets use and as the text that
    // Func_LinhaKmPercurso is given.
    TDateTime DataSaida, HoraSaida;
    std::string Linha, Sentido /* "1" or "2" */, SentidoTexto, Empresa;
};

// The stop list: the trip's stops that take passengers (not garages, bus stations
// only), in order of their kilometre on the route. Stops of a direction are found under
// the direction's text or its digit, as the route tables keep it.
const char* const kParadasDe =
    "FROM Viagem JOIN Horario ON Horario.Id = Viagem.Horario_Id "
    "JOIN Linha ON Linha.Id = Horario.Linha_Id "
    "LEFT JOIN Pessoa ON Pessoa.Id = Linha.Pessoa_Id "
    "LEFT JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Pessoa.Id "
    "JOIN ViagemItem ON ViagemItem.Viagem_Id = Viagem.Id "
    "JOIN ComplementoRota ON ComplementoRota.Id = ViagemItem.ComplementoRota_Id "
    "JOIN ItinerarioLinhaRota ON ItinerarioLinhaRota.Linha_Id = Linha.Id "
    "AND ItinerarioLinhaRota.Rota_Id = ComplementoRota.Rota_Id "
    "JOIN LinhaKmTempo ON LinhaKmTempo.ItinerarioLinhaRota_Id = ItinerarioLinhaRota.Id "
    "AND LinhaKmTempo.ComplementoRota_Id = ComplementoRota.Id "
    "AND LinhaKmTempo.Sentido IN (Horario.Sentido, IF(Horario.Sentido = 'Ida', '1', '2')) "
    "JOIN Seccionamento ON Seccionamento.Id = ComplementoRota.Seccionamento_Id "
    "WHERE Viagem.Id = :Viagem_Id AND IFNULL(Seccionamento.Tipo, '') <> 'Garagem' AND Seccionamento.eRodoviaria <> 0 ";

// LerChaves and LerParada read these aliases by name, and the quota look-up uses them inside its
// WITH query, so a renamed alias has to change in all those places. The trailing blank separates
// the list from the FROM that follows.
const char* const kParadasColunas =
    "Viagem.Id AS Viagem_Id, Viagem.DataSaida AS Viagem_DataSaida, Viagem.HoraSaida AS Viagem_HoraSaida, "
    "Horario.HoraSaida AS Horario_HoraSaida, Horario.Sentido AS Horario_Sentido, Linha.Codigo AS Linha_Codigo, "
    "PessoaEmpresa.Codigo AS Empresa_Codigo, Seccionamento.Id AS Secc_Id, Seccionamento.Codigo AS Secc_Codigo, "
    "Seccionamento.Nome AS Secc_Nome, LinhaKmTempo.KmPercurso AS KmPercurso ";

// Reads the keys from the current row. They repeat on each stop of the trip, so the callers take
// them from the first row alone.
ChavesViagem LerChaves(platform::Query& q) {
    ChavesViagem c;
    c.DataSaida = q.FieldByName("Viagem_DataSaida").AsDateTime();
    c.HoraSaida = q.FieldByName("Viagem_HoraSaida").AsDateTime();
    c.Linha = q.FieldByName("Linha_Codigo").AsString();
    c.SentidoTexto = q.FieldByName("Horario_Sentido").AsString();
    // "Ida" in any letter case gives "1"; any other text gives "2".
    c.Sentido = EqualsIgnoreCase(c.SentidoTexto, "Ida") ? "1" : "2";
    c.Empresa = q.FieldByName("Empresa_Codigo").AsString();
    return c;
}

// Reads one stop from the current row. SaidaLocal stays empty, since only the plan's query returns
// it.
Parada LerParada(platform::Query& q) {
    Parada p;
    p.Id = q.FieldByName("Secc_Id").AsInteger();
    p.Codigo = q.FieldByName("Secc_Codigo").AsString();
    p.Nome = q.FieldByName("Secc_Nome").AsString();
    p.Km = q.FieldByName("KmPercurso").AsFloat();
    return p;
}

// Segments: each stop with the next stop along the route (the nearest farther one with
// another code); a stop without one starts no segment.
struct Segmento {
    size_t embarque, desembarque;  // indexes into the stop list
};
// For stops A at km 0, B at 50 and C at 120 this gives A-B and B-C; C has nothing ahead and starts
// no segment. Fewer than two stops give an empty list, which the caller has to handle.
std::vector<Segmento> Segmentos(const std::vector<Parada>& paradas) {
    std::vector<Segmento> r;
    for (size_t i = 0; i < paradas.size(); ++i) {
        std::optional<size_t> proxima;
        for (size_t j = 0; j < paradas.size(); ++j) {
            // The code test keeps a stop that is listed twice from becoming its own neighbour; the
            // kilometre test keeps the segments running forward.
            if (paradas[j].Codigo == paradas[i].Codigo || paradas[j].Km <= paradas[i].Km) continue;
            // The strict comparison keeps the first of two stops at the same kilometre, so the
            // result follows the order of the stop list.
            if (!proxima || paradas[j].Km < paradas[*proxima].Km) proxima = j;
        }
        if (proxima) r.push_back({i, *proxima});
    }
    // The pair grid of the second look-up treats a higher segment number as farther along the
    // route, so the segments have to leave here in kilometre order. Ties keep their list order.
    std::stable_sort(r.begin(), r.end(), [&](const Segmento& a, const Segmento& b) {
        if (paradas[a.embarque].Km != paradas[b.embarque].Km) return paradas[a.embarque].Km < paradas[b.embarque].Km;
        return paradas[a.desembarque].Km < paradas[b.desembarque].Km;
    });
    return r;
}

// Stop names by code, looked up once per call for every code needed (session's write
// connection, as the names are read there).
std::map<std::string, std::string> NomesSeccionamentos(TContextoChamada& ctx, const std::vector<std::string>& codigos) {
    // The result holds an entry for every code asked for, with an empty name where the database
    // knows none. Callers can therefore use at() for any code they passed in.
    std::map<std::string, std::string> nomes;
    // An IN list without items is not valid SQL, so an empty request ends before the statement is
    // built.
    if (codigos.empty()) return nomes;
    auto q = ctx.CriarADQueryGravacao();
    std::string sql = "SELECT Codigo, Nome FROM Seccionamento WHERE Codigo IN (";
    // Builds one parameter per code, ":C0, :C1, :C2" for three, so the codes travel bound and not
    // as part of the statement.
    for (size_t i = 0; i < codigos.size(); ++i) sql += (i ? ", :C" : ":C") + std::to_string(i);
    q->SetSQL(sql + ")");
    for (size_t i = 0; i < codigos.size(); ++i) q->ParamByName("C" + std::to_string(i)).SetAsString(codigos[i]);
    q->Open();
    // Names are collected under the normalised code, because the database may return "ab1" for a
    // request of "AB1". If two rows share a key, emplace keeps the first.
    std::map<std::string, std::string> porChave;
    for (q->First(); !q->Eof(); q->Next())
        porChave.emplace(ChaveCodigo(q->Fields(0).AsString()), q->Fields(1).AsString());
    // Keyed by the code exactly as the caller wrote it, so the caller's look-up needs no
    // normalising.
    for (const std::string& c : codigos) {
        auto it = porChave.find(ChaveCodigo(c));
        nomes[c] = it == porChave.end() ? std::string() : it->second;
    }
    return nomes;
}

// Driver-bed seats of a trip, as the comma list the database joins them into.
std::vector<std::string> Separar(const std::string& lista) {
    // Splits without trimming: "12, 7" gives "12" and " 7", so the callers trim. An empty text
    // gives no item at all, while two commas in a row give an empty one.
    std::vector<std::string> r;
    if (lista.empty()) return r;
    for (size_t i = 0;;) {
        // j is the next comma from i on. When none is left, the rest of the text is the last item
        // and the loop ends.
        const size_t j = lista.find(',', i);
        if (j == std::string::npos) {
            r.push_back(lista.substr(i));
            return r;
        }
        r.push_back(lista.substr(i, j - i));
        i = j + 1;
    }
}

// "hh:mm:ss:zzz" of a step's duration.
std::string Duracao(std::chrono::steady_clock::duration d) {
    // 3723045 ms gives "01:02:03:045": the hours are not wrapped at a day, while minutes and
    // seconds are taken modulo 60 and the rest modulo 1000.
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    return PadZerosInt(int32_t(ms / 3600000), 2) + ":" + PadZerosInt(int32_t(ms / 60000 % 60), 2) + ":" +
           PadZerosInt(int32_t(ms / 1000 % 60), 2) + ":" + PadZerosInt(int32_t(ms % 1000), 3);
}

// The timing lines of one plan, written when the call ends (also when it fails) in one
// write that replaces the file's content, under the file's lock, so concurrent calls
// never mix their lines.
class Cronometro {
public:
    Cronometro() : inicio_(std::chrono::steady_clock::now()), passo_(inicio_) {}
    // Logs the time since the previous mark and moves the mark, so each line covers one step and a
    // label belongs after the work it names.
    void Marcar(const std::string& rotulo) {
        const auto agora = std::chrono::steady_clock::now();
        texto_ += rotulo + Duracao(agora - passo_) + "\r\n";
        passo_ = agora;
    }
    void Reiniciar() { passo_ = std::chrono::steady_clock::now(); }
    ~Cronometro() {
        // Destructors are noexcept by default, and this one may run while another exception is
        // unwinding; letting an error out of the write would end the process.
        try {
            logarquivo::Gravar(ExeFolder() + "TempoGastoTrechoATrecho.log",
                               texto_ + "Tempo total: " + Duracao(std::chrono::steady_clock::now() - inicio_) +
                                   "\r\n",
                               logarquivo::Modo::Recriar);
        } catch (...) {
            // The timings never decide the answer.
        }
    }

private:
    // inicio_ has to stay declared before passo_, because members are initialised in declaration
    // order and passo_ copies inicio_. The steady clock keeps the durations right when the system
    // time is adjusted.
    std::chrono::steady_clock::time_point inicio_, passo_;
    std::string texto_;
};

}  // namespace

// ---- Quota vacancies per boarding stop ----

Variant TSMHorarios::ConsultarVagasDisponiveisNaViagem(int32_t Viagem_Id, const std::string& TipoPassagem) {
    // The column names match the list nomes further down, which fills the first eight; Tipo and
    // QtdDisponivel are written separately. Codes are cut at 5 characters and names at 40.
    Resposta r({CampoVaga("Viagem_Id", FieldType::Integer), Texto("EmbarqueCodigo", 5), Texto("EmbarqueNome", 40),
                Texto("DesembarqueCodigo", 5), Texto("DesembarqueNome", 40), Texto("LinhaCodigo", 5),
                CampoVaga("DataSaida", FieldType::DateTime), CampoVaga("DataViagem", FieldType::DateTime), Texto("Tipo", 20),
                CampoVaga("QtdDisponivel", FieldType::Integer)});
    // The kind is told here, exactly: any other text filters no ticket and has no quota.
    int tipo = 0;
    // The number serves twice: it selects the ticket filter in the statement, and tipo - 1 is the
    // index into cota.
    if (TipoPassagem == "Idoso gratuito")
        tipo = 1;
    else if (TipoPassagem == "Deficiente")
        tipo = 2;
    else if (TipoPassagem == "Jovem")
        tipo = 3;

    // Each boarding stop with the next stop, and the trip's sold seats (of the kind) that
    // start at the boarding stop or end at the next one, in one statement.
    auto q = Contexto().CriarADQueryLeitura();
    // Pares holds one row per boarding stop with the nearest farther stop. The ticket conditions
    // sit in the ON of the left join, so a stop without tickets still returns a row with a null
    // Passagem_Id. With stops A, B and C, a ticket from A to C appears twice: under A-B as a
    // boarding and under B-C as an alighting. One from A to B appears once, with both flags set.
    q->SetSQL(std::string("WITH Paradas AS (SELECT ") + kParadasColunas + kParadasDe +
              "AND ViagemItem.Ativa <> 0), "
              "Pares AS (SELECT e.*, d.Secc_Codigo AS Desembarque_Codigo, d.Secc_Nome AS Desembarque_Nome, "
              "  d.KmPercurso AS KmDesembarque FROM Paradas e JOIN Paradas d ON d.Secc_Codigo <> e.Secc_Codigo "
              "  AND d.KmPercurso = (SELECT MIN(x.KmPercurso) FROM Paradas x "
              "    WHERE x.Secc_Codigo <> e.Secc_Codigo AND x.KmPercurso > e.KmPercurso) "
              "  GROUP BY e.Secc_Codigo) "
              "SELECT Pares.Viagem_Id, Pares.Secc_Codigo, Pares.Secc_Nome, Pares.Desembarque_Codigo, "
              "Pares.Desembarque_Nome, Pares.Linha_Codigo, "
              "TIMESTAMP(Pares.Viagem_DataSaida, Pares.Horario_HoraSaida) AS DataSaida, "
              "Func_ViagemSaidaLocal(Pares.Viagem_Id, Pares.Secc_Id) AS DataViagem, "
              "(SELECT Quantidade FROM ViagemPoltronaEspecial WHERE Viagem_Id = Pares.Viagem_Id AND Tipo = 'Idoso' "
              "  ORDER BY Id LIMIT 1) AS QtdPoltronaIdoso, "
              "(SELECT Quantidade FROM ViagemPoltronaEspecial WHERE Viagem_Id = Pares.Viagem_Id "
              "  AND Tipo = 'Deficiente' ORDER BY Id LIMIT 1) AS QtdPoltronaDeficiente, "
              "(SELECT Quantidade FROM ViagemPoltronaEspecial WHERE Viagem_Id = Pares.Viagem_Id AND Tipo = 'Jovem' "
              "  ORDER BY Id LIMIT 1) AS QtdPoltronaJovem, "
              "Passagem.Id AS Passagem_Id, CAST(Passagem.Poltrona AS UNSIGNED) AS Poltrona, "
              "IF(Passagem.CodOrig = Pares.Secc_Codigo, 1, 0) AS Embarque, "
              "IF(Passagem.CodDes = Pares.Desembarque_Codigo, 1, 0) AS Desembarque "
              // The seats the seat guard protects (whatever company sold them, reservations
              // while they hold), as the seat check reads them.
              "FROM Pares LEFT JOIN (DaROD.MSGPA50 Passagem JOIN VRK.PoltronaTomada Tomada ON Tomada.Id = Passagem.Id) "
              "ON Passagem.Saida = Pares.Viagem_DataSaida "
              "AND Passagem.HorInic = Pares.Viagem_HoraSaida AND Passagem.CodLin = Pares.Linha_Codigo "
              "AND Passagem.Sentido = IF(Pares.Horario_Sentido = 'Ida', '1', '2') "
              "AND (Passagem.CodOrig = Pares.Secc_Codigo OR Passagem.CodDes = Pares.Desembarque_Codigo) "
              "AND (:Tipo = 0 OR (:Tipo = 1 AND Passagem.TipoBilh = '11' AND Passagem.Tarifa = 0) "
              "  OR (:Tipo = 2 AND Passagem.TipoBilh = '06') OR (:Tipo = 3 AND Passagem.TipoBilh = '10')) "
              "ORDER BY Pares.Linha_Codigo, Pares.Horario_HoraSaida, Pares.Horario_Sentido, Pares.KmPercurso, "
              "Pares.KmDesembarque, Pares.Viagem_Id, Passagem.Id");
    q->ParamByName("Viagem_Id").SetAsInteger(Viagem_Id);
    // Zero switches the ticket filter off in the statement, so the seats of all ticket kinds are
    // read.
    q->ParamByName("Tipo").SetAsInteger(tipo);
    q->Open();

    // One entry per boarding stop: a seat counts once for boarding there and once for
    // alighting at the next stop.
    struct Linha {
        // Holds the row's first eight answer values by position; their order has to match the list
        // nomes used when the answer is written.
        std::vector<Variant> copia;
        // Keyed by seat, so two tickets on one seat count as one boarding. The first flag is set
        // with the entry, the second when one of the seat's tickets also ends at the next stop.
        std::map<int64_t, std::pair<bool, bool>> embarca;  // seat -> (alights at the next stop too)
        std::map<int64_t, bool> desembarca;                 // seats that only alight there
        // Ordered Idoso, Deficiente, Jovem, the same order as tipo 1 to 3.
        int32_t cota[3] = {};
    };
    std::vector<Linha> linhas;
    std::string atual;
    for (q->First(); !q->Eof(); q->Next()) {
        const std::string codigo = q->FieldByName("Secc_Codigo").AsString();
        // The rows arrive sorted by the stop's kilometre, so a change of code marks the next stop
        // and opens its entry.
        if (linhas.empty() || codigo != atual) {
            atual = codigo;
            Linha l;
            for (const char* c : {"Viagem_Id", "Secc_Codigo", "Secc_Nome", "Desembarque_Codigo", "Desembarque_Nome",
                                  "Linha_Codigo", "DataSaida", "DataViagem"})
                l.copia.push_back(q->FieldByName(c).Value());
            l.cota[0] = q->FieldByName("QtdPoltronaIdoso").AsInteger();
            l.cota[1] = q->FieldByName("QtdPoltronaDeficiente").AsInteger();
            l.cota[2] = q->FieldByName("QtdPoltronaJovem").AsInteger();
            linhas.push_back(std::move(l));
        }
        // The row of a stop without tickets: its entry has been created above and stays with no
        // seats, so the stop still shows in the answer.
        if (q->FieldByName("Passagem_Id").IsNull()) continue;
        Linha& l = linhas.back();
        const int64_t poltrona = q->FieldByName("Poltrona").AsLargeInt();
        const bool desembarque = q->FieldByName("Desembarque").AsInteger() == 1;
        if (q->FieldByName("Embarque").AsInteger() == 1) {
            auto& e = l.embarca[poltrona];
            e.first = true;
            // Once set, the flag stays set: a later ticket of the same seat that goes farther does
            // not clear it.
            e.second = e.second || desembarque;
        } else {
            l.desembarca[poltrona] = true;
        }
    }

    int32_t cota = 0;
    if (tipo != 0) {
        // The quotas belong to the trip and repeat on each row, so the first entry is enough. A
        // trip without stops counts as having none and ends in the exception below.
        cota = linhas.empty() ? 0 : linhas.front().cota[tipo - 1];
        if (cota == 0) throw platform::Exception(kSemVaga);
    }
    // Running number of occupied seats, carried from stop to stop. Quota 2, seat 1 sold A to C and
    // seat 2 sold B to C: at A one is occupied and 1 is left; at B two are occupied and 0 are
    // left; both then alight at C, where 2 are left again.
    int64_t ocupadas = 0;
    const char* nomes[] = {"Viagem_Id",    "EmbarqueCodigo", "EmbarqueNome", "DesembarqueCodigo",
                           "DesembarqueNome", "LinhaCodigo",   "DataSaida",    "DataViagem"};
    for (size_t i = 0; i < linhas.size(); ++i) {
        const Linha& l = linhas[i];
        const int64_t embarques = int64_t(l.embarca.size());
        int64_t desembarques = int64_t(l.desembarca.size());
        // Seats that board here and alight at the next stop live in embarca, so they are added to
        // the ones that only alight there.
        for (const auto& [poltrona, e] : l.embarca) desembarques += e.second ? 1 : 0;
        // Boardings at the last stop listed are not counted.
        if (i + 1 < linhas.size() && embarques > 0) ocupadas += embarques;
        auto o = r.Nova();
        // Pairs the two lists by position; an entry added to one needs its counterpart at the same
        // place in the other.
        for (size_t c = 0; c < std::size(nomes); ++c) r.Por(o, nomes[c], l.copia[c]);
        r.Por(o, "Tipo", Variant(TipoPassagem));
        r.Por(o, "QtdDisponivel", Variant(int64_t(cota) - ocupadas));
        // Subtracted after the row is written: these passengers still occupy their seats on the
        // stretch the row describes and free them for the next one.
        if (desembarques > 0) ocupadas -= desembarques;
    }
    return r.Pacote();
}

// ---- Free seats stop by stop from an origin ----

Variant TSMHorarios::ConsultarVagasDisponiveisNaViagemTrechoATrecho(int32_t Viagem_Id,
                                                                   const std::string& Origem_Codigo,
                                                                   const std::string& Destino_Codigo) {
    // The trip's stops and keys.
    std::vector<Parada> paradas;
    ChavesViagem chaves;
    {
        auto q = Contexto().CriarADQueryLeitura();
        // The shared text already ends inside a WHERE, so further conditions start with AND.
        // Sorting by kilometre makes the first row the trip's first stop.
        q->SetSQL(std::string("SELECT ") + kParadasColunas + kParadasDe +
                  "AND ViagemItem.Ativa <> 0 ORDER BY LinhaKmTempo.KmPercurso, ViagemItem.Id");
        q->ParamByName("Viagem_Id").SetAsInteger(Viagem_Id);
        q->Open();
        for (q->First(); !q->Eof(); q->Next()) {
            if (paradas.empty()) chaves = LerChaves(*q);
            paradas.push_back(LerParada(*q));
        }
    }
    const std::vector<Segmento> segmentos = Segmentos(paradas);
    // A trip that is unknown or has fewer than two usable stops is answered with an empty Variant,
    // not with a packet without rows.
    if (segmentos.empty()) return Variant();
    const size_t n = segmentos.size();

    // Seats and driver beds.
    int32_t qtdPoltronas = 0;
    std::vector<std::string> camas;
    {
        auto q = Contexto().CriarADQueryLeitura();
        q->SetSQL(
            "SELECT Func_ViagemQtdPoltronaTrecho(:Viagem_Id, :Seccionamento_Id) AS QtdPoltronas, "
            "(SELECT GROUP_CONCAT(Poltrona) FROM ViagemCamaMotorista WHERE Viagem_Id = :Viagem_Id) "
            "AS PoltronasMotorista");
        q->ParamByName("Viagem_Id").SetAsInteger(Viagem_Id);
        // The number of seats is asked for at the boarding stop of the first segment and used for
        // the whole route.
        q->ParamByName("Seccionamento_Id").SetAsInteger(paradas[segmentos[0].embarque].Id);
        q->Open();
        qtdPoltronas = q->FieldByName("QtdPoltronas").AsInteger();
        camas = Separar(q->FieldByName("PoltronasMotorista").AsString());
    }
    // A negative count would turn into a huge number when converted to size_t, so it is raised to
    // zero first.
    const size_t N = size_t(std::max(qtdPoltronas, 0));
    // Seat columns "01" .. N, found by name ignoring letter case.
    std::unordered_map<std::string, size_t> coluna;
    // Seat "01" gets index 0, "12" index 11: from here on seats are handled by index, one less
    // than their number.
    for (size_t j = 0; j < N; ++j) coluna.emplace(ChaveCodigo(PadZerosInt(int32_t(j + 1), 2)), j);

    // The pair grid: row (k, r) is the boarding stop of segment k with the alighting stop
    // of segment r (k <= r); a bit per seat, set when the seat is taken on the pair.
    const size_t palavras = (N + 63) / 64;
    // Position of a pair in a triangle stored row by row. For n = 4, row 0 fills places 0 to 3,
    // row 1 starts at 1 * 8 / 2 = 4 and row 2 at 2 * 7 / 2 = 7, so the pair (2, 3) is place 8 of
    // 10. It is valid only for k <= r; a smaller r has no place in the grid.
    auto indice = [&](size_t k, size_t r) { return (k * (2 * n - k + 1)) / 2 + (r - k); };
    std::vector<uint64_t> ocupado(n * (n + 1) / 2 * palavras, 0);
    auto bits = [&](size_t k, size_t r) { return &ocupado[indice(k, r) * palavras]; };
    // Seat 70 has index 69, which is bit 5 of word 1. The one is widened to 64 bits before the
    // shift, as shifting a plain int that far would be undefined.
    auto marcar = [&](uint64_t* b, size_t j) { b[j / 64] |= uint64_t(1) << (j % 64); };

    // Taken seats (the ones the seat guard protects: valid tickets of any company and live
    // reservations), all of the trip in one statement, each put on the pairs it was sold for.
    {
        // One code can belong to several segments, as when two stops at the same kilometre share
        // the next stop, so each code keeps a list of segment numbers.
        std::unordered_map<std::string, std::vector<size_t>> embarques, desembarques;
        for (size_t k = 0; k < n; ++k) {
            embarques[ChaveCodigo(paradas[segmentos[k].embarque].Codigo)].push_back(k);
            desembarques[ChaveCodigo(paradas[segmentos[k].desembarque].Codigo)].push_back(k);
        }
        auto q = Contexto().CriarADQueryLeitura();
        // Seat numbers come padded to two digits to match the column keys, "7" as "07".
        q->SetSQL(
            "SELECT CodEmb, Desemb, LPAD(Poltrona, 2, '0') AS Poltrona FROM VRK.PoltronaTomada "
            "WHERE Saida = :Saida AND HorInic = :HorInic AND CodLin = :CodLin AND Sentido = :Sentido");
        q->ParamByName("Saida").SetAsDate(chaves.DataSaida);
        q->ParamByName("HorInic").SetAsTime(chaves.HoraSaida);
        q->ParamByName("CodLin").SetAsString(chaves.Linha);
        q->ParamByName("Sentido").SetAsString(chaves.Sentido);
        q->Open();
        for (q->First(); !q->Eof(); q->Next()) {
            auto c = coluna.find(ChaveCodigo(q->Fields(2).AsString()));
            // A seat number without a column is passed over, as is a ticket whose stops do not
            // begin and end segments of this trip.
            if (c == coluna.end()) continue;
            auto e = embarques.find(ChaveCodigo(q->Fields(0).AsString()));
            auto d = desembarques.find(ChaveCodigo(q->Fields(1).AsString()));
            if (e == embarques.end() || d == desembarques.end()) continue;
            // The ticket is marked on the one pair it was sold for; the two passes further down
            // spread it to the shorter pairs inside it. Combinations that would run backwards have
            // no grid cell and are left out.
            for (size_t k : e->second)
                for (size_t r : d->second)
                    if (k <= r) marcar(bits(k, r), c->second);
        }
    }
    // Driver beds are taken on every pair.
    for (const std::string& cama : camas) {
        int32_t numero = 0;
        // A numeric bed such as " 7" is looked up as "07"; a text that is not a number is looked
        // up as it was written.
        auto c = platform::TryStrToInt(TrimStr(cama), numero) ? coluna.find(ChaveCodigo(PadZerosInt(numero, 2)))
                                                              : coluna.find(ChaveCodigo(cama));
        if (c == coluna.end()) continue;
        for (size_t k = 0; k < n; ++k)
            for (size_t r = k; r < n; ++r) marcar(bits(k, r), c->second);
    }
    // A seat taken to a stop is taken to every nearer stop from the same boarding stop,
    // and from every later boarding stop to the same alighting stop: a pair is taken when
    // a ticket covers it whole.
    std::vector<uint64_t> acumulado(palavras);
    // A ticket over segments 0 to 2 sets the pair (0, 2). This pass copies it to (0, 1) and (0,
    // 0); the next one carries it to (1, 2), (1, 1) and (2, 2), so that the single segments 0, 1
    // and 2 all end up taken.
    for (size_t k = 0; k < n; ++k) {
        std::fill(acumulado.begin(), acumulado.end(), 0);
        // Counts from n - 1 down to k. The test happens before the decrement takes effect in the
        // body, so the unsigned counter does not wrap when k is 0.
        for (size_t r = n; r-- > k;) {
            uint64_t* b = bits(k, r);
            // Evaluated from the right: the pair's own seats join the running set first, then the
            // whole set is stored back in the pair.
            for (size_t w = 0; w < palavras; ++w) b[w] = acumulado[w] |= b[w];
        }
    }
    // Same accumulation down a column: for a fixed alighting segment, from the earliest boarding
    // to the latest.
    for (size_t r = 0; r < n; ++r) {
        std::fill(acumulado.begin(), acumulado.end(), 0);
        for (size_t k = 0; k <= r; ++k) {
            uint64_t* b = bits(k, r);
            for (size_t w = 0; w < palavras; ++w) b[w] = acumulado[w] |= b[w];
        }
    }
    // Reads the diagonal alone, that is, one segment by itself. After the two passes its bit is
    // set when some ticket or driver bed covers that segment.
    auto livre = [&](size_t k, size_t j) { return (bits(k, k)[j / 64] & (uint64_t(1) << (j % 64))) == 0; };

    // The segments from the origin up to the destination (or the trip's last).
    std::vector<size_t> trechos;
    bool copiando = false;
    for (size_t k = 0; k < n; ++k) {
        // Compared exactly, unlike the sold tickets, so the origin's letter case matters. An
        // origin that starts no segment leaves trechos empty, and the answer is then a packet
        // without rows.
        if (!copiando && paradas[segmentos[k].embarque].Codigo == Origem_Codigo) copiando = true;
        if (!copiando) continue;
        trechos.push_back(k);
        // Checked after the segment has been added, so the one that ends at the destination is
        // part of the stretch.
        if (paradas[segmentos[k].desembarque].Codigo == Destino_Codigo) break;
    }
    // The free seats of each segment, and each seat's segments in order.
    struct Livre {
        // trecho is a position in trechos, so 0 is the segment at the origin, whatever its number
        // in segmentos.
        size_t trecho, poltrona;  // poltrona 0-based
        int32_t ordem;
    };
    std::vector<Livre> livres;
    std::vector<size_t> lista;  // seats in order of first appearance
    std::vector<std::vector<size_t>> trechosDa(N);
    for (size_t t = 0; t < trechos.size(); ++t)
        for (size_t j = 0; j < N; ++j)
            if (livre(trechos[t], j)) {
                // ordem numbers the free seats from 1, segment by segment and by seat within a
                // segment.
                livres.push_back({t, j, int32_t(livres.size() + 1)});
                // Must run before the push below: an empty list is what shows that the seat is met
                // for the first time.
                if (trechosDa[j].empty()) lista.push_back(j);
                // Segments are visited in ascending order, so each seat's list is sorted; the test
                // for an unbroken stretch depends on that.
                trechosDa[j].push_back(t);
            }

    std::vector<PacketField> campos = {Texto("Embarque_Codigo", 4),   Texto("Embarque_Nome", 50),
                                       Texto("Desembarque_Codigo", 4), Texto("Desembarque_Nome", 50),
                                       CampoVaga("KmPercurso", FieldType::Float), Texto("Poltrona", 2),
                                       CampoVaga("Ordem", FieldType::Integer),  CampoVaga("Qtd", FieldType::Integer),
                                       CampoVaga("Trecho", FieldType::Integer)};
    for (size_t j = 0; j < N; ++j) campos.push_back(Texto(PadZerosInt(int32_t(j + 1), 2), 3));
    std::vector<std::string> codigos;
    for (const Parada& p : paradas) codigos.push_back(p.Codigo);
    // Asks for the codes of all stops, which covers every code a row below can carry.
    const std::map<std::string, std::string> nomes = NomesSeccionamentos(Contexto(), codigos);
    auto codigoEmbarque = [&](size_t t) -> const std::string& { return paradas[segmentos[trechos[t]].embarque].Codigo; };
    auto codigoDesembarque = [&](size_t t) -> const std::string& {
        return paradas[segmentos[trechos[t]].desembarque].Codigo;
    };
    struct Saida {
        std::string embarque, desembarque, poltrona;
        int64_t ordem, qtd, trecho;
    };
    std::vector<Saida> saidas;

    // Seats free from the origin without a break, each as far as it goes.
    std::optional<size_t> ultimo;  // the last such stretch's last segment
    for (size_t i = 0; i < lista.size(); ++i) {
        const std::vector<size_t>& ts = trechosDa[lista[i]];
        bool seguidos = true;
        // Position p must hold segment p. With four segments, a seat free on 0 and 1 passes with k
        // = 2; one free on 1 and 2 fails at once, and one free on 0, 1 and 3 fails at the third
        // place.
        for (size_t p = 0; p < ts.size() && seguidos; ++p) seguidos = ts[p] == p;
        if (!seguidos) continue;
        const size_t k = ts.size();
        // The stretch starts at the origin and ends where segment k - 1 ends. Here ordem is the
        // seat's place in lista, counted from 0, and qtd the number of segments covered.
        saidas.push_back({codigoEmbarque(0), codigoDesembarque(k - 1), PadZerosInt(int32_t(lista[i] + 1), 2),
                          int64_t(i), int64_t(k), int64_t(k - 1)});
        // Overwritten by each seat that passes, so it ends up with the last one in the order of
        // lista, which need not be the longest.
        ultimo = k - 1;
    }
    // The seats free on the segment that starts where the last stretch found ends.
    if (ultimo) {
        const std::string p = codigoDesembarque(*ultimo);
        // Each free seat of that segment becomes a row of its own covering one segment. If the
        // stretch ended where no chosen segment starts, nothing is added.
        for (const Livre& f : livres)
            if (codigoEmbarque(f.trecho) == p)
                saidas.push_back({p, codigoDesembarque(f.trecho), std::to_string(f.poltrona + 1), int64_t(f.ordem), 1,
                                  int64_t(f.trecho)});
    }
    // Longest stretches first; the sort is stable, so rows of equal length stay in the order in
    // which they were found.
    std::stable_sort(saidas.begin(), saidas.end(), [](const Saida& a, const Saida& b) { return a.qtd > b.qtd; });
    Resposta r(campos);
    r.Reservar(saidas.size());
    for (const Saida& x : saidas) {
        auto l = r.Nova();
        r.Por(l, "Embarque_Codigo", Variant(x.embarque));
        r.Por(l, "Embarque_Nome", Variant(nomes.at(x.embarque)));
        r.Por(l, "Desembarque_Codigo", Variant(x.desembarque));
        r.Por(l, "Desembarque_Nome", Variant(nomes.at(x.desembarque)));
        r.Por(l, "Ordem", Variant(x.ordem));
        r.Por(l, "Qtd", Variant(x.qtd));
        r.Por(l, "Trecho", Variant(x.trecho));
        r.Por(l, "Poltrona", Variant(x.poltrona));
    }
    return r.Pacote();
}

// ---- Seat-change plan ----

namespace {

// One seat-change plan, as its steps: each step's result is a member the next ones read.
// The timings go to the plan's own log, also when a step fails.
struct TPlanoTrechos {
        // A stretch between two stops, given as indexes into paradas, with one mark for each seat
        // of lista.
        struct Par {
            size_t embarque, desembarque;
            int32_t ordem;
            std::vector<char> marca;  // per seat of the list: 0 free, 'X' taken, 'M' chosen
        };
        struct Candidato {
            // Points into pares, so pares must not grow or be reordered once candidates exist; a
            // reallocation would leave the pointer dangling.
            const Par* par;
            // A copy of the pair's marks: beds, excluded seats and the chosen seat are marked here
            // without touching the pair.
            std::vector<char> marca;
        };
        struct Perna {
            // Both are indexes, into candidatos and into lista, so neither list may be reordered
            // after the legs are formed.
            size_t candidato;
            size_t poltrona;
            int32_t ordem, trecho;
        };

    TPlanoTrechos(TContextoChamada& contexto, int32_t viagem, bool incMulher, const std::string& origem,
                  const std::string& destino)
        : ctx(contexto), Viagem_Id(viagem), IncPoltronaMulher(incMulher), Origem_Codigo(origem), Destino_Codigo(destino) {}

    // Held by reference, so the plan must not outlive the call whose context it was given.
    TContextoChamada& ctx;
    int32_t Viagem_Id;
    bool IncPoltronaMulher;
    std::string Origem_Codigo, Destino_Codigo;
    Cronometro tempo;
    std::vector<Parada> paradas;
    ChavesViagem chaves;
    // All three hold seats as two-digit text such as "07"; lista also fixes the order of the marks
    // and of the seat columns in the answer.
    std::vector<std::string> camas, mulher, lista;
    TDateTime dataInicio, dataTermino;
    std::unordered_map<std::string, size_t> coluna;  // a seat's place in the list
    std::vector<Par> pares;
    std::vector<Candidato> candidatos;
    std::vector<Perna> pernas;

    // A seat outside the list has no column.
    size_t ColunaDa(const std::string& poltrona) const {
        auto c = coluna.find(ChaveCodigo(poltrona));
        // Ends the whole plan when a sold or classified seat is not in lista. Beds and women's
        // seats are looked up without this method and simply skipped when absent.
        if (c == coluna.end()) throw platform::Exception("Campo '" + poltrona + "' não encontrado.");
        return c->second;
    }

    // The stops with their local departure, from the schedule's reference stop.
    bool LerParadas() {
        {
            auto q = ctx.CriarADQueryLeitura();
            // Departure is worked out from the reference stop: its time, less its own travel and
            // halt minutes, plus this stop's. With the reference at 08:00 after 60 + 10 minutes, a
            // stop at 150 minutes with a 5-minute halt leaves at 06:50 + 155 minutes = 09:25. The
            // outer SELECT is needed because the local shift is computed from that result.
            q->SetSQL(std::string("SELECT p.*, p.SaidaPadrao + INTERVAL Func_FusoSeccPadrao(p.Secc_Id, p.SaidaPadrao) "
                                  "MINUTE AS SaidaLocal FROM (SELECT ") +
                      kParadasColunas +
                      ", Func_HoraPadraoSecc(Horario.Seccionamento_Id_Referencia, "
                      "TIMESTAMP(Viagem.DataSaida, Viagem.HoraSaida)) "
                      "- INTERVAL IFNULL((SELECT IFNULL(Ref.TempoTotal, 0) + IFNULL(Ref.TempoParada, 0) "
                      "  FROM ViagemItem Ref JOIN ComplementoRota RefRota ON RefRota.Id = Ref.ComplementoRota_Id "
                      "  WHERE Ref.Viagem_Id = Viagem.Id "
                      "  AND RefRota.Seccionamento_Id = Horario.Seccionamento_Id_Referencia ORDER BY Ref.Id LIMIT 1), 0) "
                      "MINUTE + INTERVAL IFNULL(ViagemItem.TempoTotal, 0) MINUTE "
                      "+ INTERVAL ViagemItem.TempoParada MINUTE AS SaidaPadrao, ViagemItem.Id AS ViagemItem_Id " +
                      kParadasDe + ") p ORDER BY p.KmPercurso, p.ViagemItem_Id");
            q->ParamByName("Viagem_Id").SetAsInteger(Viagem_Id);
            q->Open();
            for (q->First(); !q->Eof(); q->Next()) {
                if (paradas.empty()) chaves = LerChaves(*q);
                Parada p = LerParada(*q);
                // Kept as a Variant and passed on unchanged to the answer's DataHoraSaida.
                p.SaidaLocal = q->FieldByName("SaidaLocal").Value();
                paradas.push_back(std::move(p));
            }
        }
        tempo.Marcar("Consulta Viagem: ");
        // False makes the caller stop early; the later steps take the first and last stop and need
        // at least one.
        return !paradas.empty();
    }

    // A plan needs more than one segment.
    void RecusarUmTrecho() const {
        // Written as i + 1 < size because size - 1 would wrap on an empty list. Only the first
        // stop with the origin's code is examined, and an origin that is not on the trip raises
        // nothing here.
        for (size_t i = 0; i + 1 < paradas.size(); ++i)
            if (paradas[i].Codigo == Origem_Codigo) {
                if (paradas[i + 1].Codigo == Destino_Codigo) throw platform::Exception(kUmTrecho);
                break;
            }
    }

    // Driver beds, the seat list, the women's seats and the days the trip runs.
    void LerPoltronas() {
        {
            auto q = ctx.CriarADQueryLeitura();
            // The local arrival days at the first and last stop bound the departure dates that
            // MarcarTomadas accepts for tickets.
            q->SetSQL(
                "SELECT (SELECT GROUP_CONCAT(Poltrona) FROM ViagemCamaMotorista WHERE Viagem_Id = :Viagem_Id) "
                "AS PoltronasMotorista, DATE(Func_ViagemChegadaLocal(:Viagem_Id, :Primeira)) AS DataInicio, "
                "DATE(Func_ViagemChegadaLocal(:Viagem_Id, :Ultima)) AS DataTermino");
            q->ParamByName("Viagem_Id").SetAsInteger(Viagem_Id);
            q->ParamByName("Primeira").SetAsInteger(paradas.front().Id);
            q->ParamByName("Ultima").SetAsInteger(paradas.back().Id);
            q->Open();
            for (const std::string& c : Separar(q->FieldByName("PoltronasMotorista").AsString())) {
                int32_t v = 0;
                // Brought to the same two-digit form as lista, so "7" is later found as "07";
                // other text is kept as read.
                camas.push_back(platform::TryStrToInt(TrimStr(c), v) ? PadZerosInt(v, 2) : c);
            }
            dataInicio = q->FieldByName("DataInicio").AsDateTime();
            dataTermino = q->FieldByName("DataTermino").AsDateTime();
            auto s = ctx.CriarADQueryGravacao();
            s->SetSQL("CALL Proc_ConsPrecificacaoPoltronaTipo(:Viagem_Id, :Embarque_Id)");
            s->ParamByName("Viagem_Id").SetAsInteger(Viagem_Id);
            s->ParamByName("Embarque_Id").SetAsInteger(paradas.front().Id);
            s->Open();
            // The order in which the procedure returns the seats becomes the order of preference,
            // since FormarPernas takes the first free one.
            for (s->First(); !s->Eof(); s->Next()) lista.push_back(PadZerosInt(s->FieldByName("Poltrona").AsInteger(), 2));
            // The women's seats are read only when they are to be left out; otherwise mulher stays
            // empty and excludes nothing.
            if (!IncPoltronaMulher) {
                auto w = ctx.CriarADQueryLeitura();
                w->SetSQL(
                    "SELECT Numero.Poltrona FROM ViagemPoltronaEspecial Especial "
                    "JOIN ViagemPoltronaEspecialNumero Numero ON Numero.ViagemPoltronaEspecial_Id = Especial.Id "
                    "WHERE Especial.Viagem_Id = :Viagem_Id AND Especial.Tipo = 'Espaço mulher' "
                    "ORDER BY CAST(Numero.Poltrona AS UNSIGNED)");
                w->ParamByName("Viagem_Id").SetAsInteger(Viagem_Id);
                w->Open();
                for (w->First(); !w->Eof(); w->Next()) {
                    int32_t v = 0;
                    const std::string t = TrimStr(w->Fields(0).AsString());
                    mulher.push_back(platform::TryStrToInt(t, v) ? PadZerosInt(v, 2) : t);
                }
            }
        }
        // Built once lista is complete; the later steps reach the marks through these positions.
        for (size_t j = 0; j < lista.size(); ++j) coluna.emplace(ChaveCodigo(lista[j]), j);
        tempo.Marcar("Quantidade de poltronas da viagem: ");
    }

    // Every stop with every later stop ("possibilidades").
    void FormarPares() {
        {
            const std::string* anterior = nullptr;
            for (size_t i = 0; i + 1 < paradas.size(); ++i)
                for (size_t j = i + 1; j < paradas.size(); ++j) {
                    // Two stops at the same kilometre form no pair, as there is no distance
                    // between them.
                    if (!(paradas[i].Km < paradas[j].Km)) continue;
                    if (anterior && paradas[j].Codigo == *anterior) continue;
                    // The marks start out free and are as many as lista has seats, so LerPoltronas
                    // has to run before this step.
                    pares.push_back({i, j, int32_t(pares.size() + 1), std::vector<char>(lista.size(), 0)});
                    anterior = &paradas[j].Codigo;
                }
        }
        tempo.Marcar("Lista de possibilidades de itinerários completa: ");
    }

    // Sold seats and live reservations: each takes its seat on every pair it overlaps.
    void MarcarTomadas() {
        {
            auto q = ctx.CriarADQueryLeitura();
            // A ticket names its stops by code, so the statement turns both into kilometres of
            // this line and direction; the overlap can then be tested with numbers. The joins tie
            // the ticket to the trip through line, time, direction and date, with schedule and
            // trip confirmed.
            q->SetSQL(
                "SELECT Passagem.Id, Passagem.CodEmb, Passagem.Desemb, Passagem.Poltrona, "
                "Func_LinhaKmPercurso(:Linha, Passagem.CodEmb, :SentidoTexto) AS KmEmbarque, "
                "Func_LinhaKmPercurso(:Linha, Passagem.Desemb, :SentidoTexto) AS KmDesembarque "
                // The seats the seat guard protects, as the seat check reads them.
                "FROM VRK.PoltronaTomada Passagem "
                "JOIN Linha ON Linha.Codigo = Passagem.CodLin "
                "JOIN Horario ON Horario.Linha_Id = Linha.Id AND Horario.HoraSaida = Passagem.HorInic "
                "AND Horario.Sentido = IF(Passagem.Sentido = '1', 'Ida', 'Volta') AND Horario.Confirmado = 1 "
                "JOIN Viagem ON Viagem.Horario_Id = Horario.Id AND Viagem.DataSaida = Passagem.Saida "
                "AND Viagem.HoraSaida = Passagem.HorInic AND Viagem.Confirmado = 1 "
                "WHERE Viagem.Id = :Viagem_Id AND Passagem.Saida BETWEEN :DataInicio AND :DataTermino "
                "AND Passagem.CodLin = :Linha AND Passagem.Sentido = :Sentido "
                "ORDER BY KmEmbarque, KmDesembarque, Passagem.CodEmb, Passagem.Desemb, Passagem.Poltrona");
            q->ParamByName("Linha").SetAsString(chaves.Linha);
            q->ParamByName("SentidoTexto").SetAsString(chaves.SentidoTexto);
            q->ParamByName("Viagem_Id").SetAsInteger(Viagem_Id);
            q->ParamByName("DataInicio").SetAsDate(dataInicio);
            q->ParamByName("DataTermino").SetAsDate(dataTermino);
            q->ParamByName("Sentido").SetAsString(chaves.Sentido);
            q->Open();
            for (q->First(); !q->Eof(); q->Next()) {
                // Normalised through a number, so "7" and "07" reach the same column.
                const size_t j = ColunaDa(PadZerosInt(platform::StrToInt(TrimStr(q->FieldByName("Poltrona").AsString())), 2));
                const double kmEmbarque = q->FieldByName("KmEmbarque").AsFloat();
                const double kmDesembarque = q->FieldByName("KmDesembarque").AsFloat();
                for (Par& p : pares)
                    if (paradas[p.desembarque].Km > kmEmbarque && paradas[p.embarque].Km < kmDesembarque)
                        p.marca[j] = 'X';
            }
        }
        tempo.Marcar("Verificando poltronas marcadas: ");
    }

    // The pairs from the origin that end no farther than the destination.
    void EscolherCandidatos() {
        {
            // Turned into one flag per place in lista, so the loop over the pairs need not search
            // by text.
            std::vector<bool> cama(lista.size()), reservadaMulher(lista.size());
            for (const std::string& c : camas)
                if (auto it = coluna.find(ChaveCodigo(c)); it != coluna.end()) cama[it->second] = true;
            for (const std::string& m : mulher)
                if (auto it = coluna.find(ChaveCodigo(m)); it != coluna.end()) reservadaMulher[it->second] = true;
            bool ligado = false;
            double limite = 0;
            for (const Par& p : pares) {
                // Stays on after the origin, so pairs that board at later stops also become
                // candidates for the second and later legs.
                if (paradas[p.embarque].Codigo == Origem_Codigo) ligado = true;
                // Pairs come grouped by boarding stop along the route, so from here on they would
                // start at the destination or beyond.
                if (paradas[p.embarque].Codigo == Destino_Codigo) break;
                if (!ligado) continue;
                // Until the destination is met the limit is 0 and nothing is cut off. With the
                // origin at km 0 and the destination at 120, the pair ending at 50 passes, the one
                // ending at 120 sets the limit, and the one ending at 200 is dropped.
                if (paradas[p.desembarque].Codigo == Destino_Codigo) limite = paradas[p.desembarque].Km;
                if (!(paradas[p.desembarque].Km <= limite || limite == 0)) continue;
                // p is a reference into pares, so its address remains good after the loop; the
                // marks are copied.
                Candidato c{&p, p.marca};
                for (size_t s = 0; s < lista.size(); ++s) {
                    if (c.marca[s] == 0 && cama[s]) c.marca[s] = 'X';
                    if (!IncPoltronaMulher && reservadaMulher[s]) c.marca[s] = 'X';
                }
                // A pair without a free seat is dropped, so a place in candidatos differs from the
                // pair's own ordem. Since the marks are moved along, c must not be used
                // afterwards.
                if (std::find(c.marca.begin(), c.marca.end(), 0) != c.marca.end()) candidatos.push_back(std::move(c));
            }
        }
        tempo.Marcar("Gera trecho a trecho " + Origem_Codigo + " x " + Destino_Codigo + " (incluindo marcação): ");
    }

    // The legs: from the origin, each to the farthest stop with a free seat.
    void FormarPernas() {
        {
            // Empty until the first leg is chosen; from then on it is the stop where the last leg
            // ends and the next must begin.
            std::optional<std::string> atual;
            double ultimoKm = 0;
            bool escolheu = true;
            // Ends on arrival, or when a pass adds no leg. In the second case the legs found so
            // far remain, and the plan stops short of the destination without an exception.
            while (escolheu && !(atual && *atual == Destino_Codigo)) {
                escolheu = false;
                // Runs backwards because candidates with the same boarding stop are sorted by
                // distance, so the farthest stop is tried first. With A-B, A-C and B-C and no free
                // seat on A-C, the legs become A-B, then B-C.
                for (size_t i = candidatos.size(); i-- > 0 && !escolheu;) {
                    Candidato& c = candidatos[i];
                    const Parada& e = paradas[c.par->embarque];
                    const Parada& d = paradas[c.par->desembarque];
                    for (size_t s = 0; s < lista.size(); ++s) {
                        if (c.marca[s] != 0) continue;
                        const bool inicio = !atual && e.Codigo == Origem_Codigo;
                        // A following leg must board where the last one ended and farther on than
                        // the last one boarded, so the plan moves forward and the loop cannot
                        // circle.
                        const bool seguinte = atual && e.Codigo == *atual && *atual != Destino_Codigo &&
                                              e.Km > ultimoKm && d.Codigo != *atual;
                        if (!inicio && !seguinte) continue;
                        // ordem counts the legs from 1 in travel order; trecho is the candidate's
                        // place, also from 1.
                        pernas.push_back({i, s, int32_t(pernas.size() + 1), int32_t(i + 1)});
                        ultimoKm = e.Km;
                        atual = d.Codigo;
                        // Marked as chosen rather than taken, so that Aproveitar still accepts
                        // this seat for the same leg.
                        c.marca[s] = 'M';
                        escolheu = true;
                        break;
                    }
                }
            }
        }
        tempo.Marcar("Gera marcação final " + Origem_Codigo + " x " + Destino_Codigo + ": ");
    }

    // Each leg's seat re-chosen by the seats' occupancy classes.
    void Aproveitar(int32_t iTipoAproveitamento) {
        // Other values leave each leg with the first free seat found by FormarPernas.
        if (iTipoAproveitamento == 2) {
            for (Perna& perna : pernas) {
                const Candidato& c = candidatos[perna.candidato];
                // The procedure is run for the leg's stretch first; the SELECT that follows reads
                // a table bearing the procedure's name, through the same kind of connection.
                auto p = ctx.CriarADQueryGravacao();
                p->SetSQL("CALL vrk.Proc_ConsAproveitamentoPoltrona2(:Viagem_Id, :Origem, :Destino)");
                p->ParamByName("Viagem_Id").SetAsInteger(Viagem_Id);
                p->ParamByName("Origem").SetAsString(paradas[c.par->embarque].Codigo);
                p->ParamByName("Destino").SetAsString(paradas[c.par->desembarque].Codigo);
                p->ExecSQL();
                auto q = ctx.CriarADQueryGravacao();
                // Best class first, then by seat, so the first usable row is the choice. A class
                // outside the list sorts last.
                q->Open(
                    "SELECT Poltrona, Classificacao FROM Proc_ConsAproveitamentoPoltrona2 "
                    "ORDER BY CASE Classificacao WHEN 'mlAprovOtimo' THEN 1 WHEN 'mlAprovBom' THEN 2 "
                    "WHEN 'mlAprovMedio' THEN 3 WHEN 'mlAprovMinimo' THEN 4 WHEN 'mlLivre' THEN 5 ELSE 6 END, Poltrona");
                for (q->First(); !q->Eof(); q->Next()) {
                    const size_t s = ColunaDa(PadZerosInt(q->FieldByName("Poltrona").AsInteger(), 2));
                    // Accepts seats that are free on this leg and the one already chosen for it.
                    // If no row qualifies, the leg keeps the seat it had.
                    if (c.marca[s] == 0 || c.marca[s] == 'M') {
                        perna.poltrona = s;
                        break;
                    }
                }
            }
            tempo.Marcar("Ajusta para poltronas com melhor aproveitamento: ");
        }
    }

    // The answer: each leg in front of the one before it.
    Variant Pacote() const {
        std::vector<PacketField> campos = {Texto("Embarque_Codigo", 4),        Texto("Embarque_Nome", 50),
                                           Texto("Desembarque_Codigo", 4),     Texto("Desembarque_Nome", 50),
                                           CampoVaga("KmEmbarque", FieldType::Float), CampoVaga("KmDesembarque", FieldType::Float),
                                           Texto("Poltrona", 2),               CampoVaga("Ordem", FieldType::Integer),
                                           CampoVaga("Qtd", FieldType::Integer),     CampoVaga("Trecho", FieldType::Integer),
                                           CampoVaga("DataHoraSaida", FieldType::DateTime)};
        // The seat columns follow lista and are named by the seat, after the eleven fixed columns.
        for (const std::string& s : lista) campos.push_back(Texto(s, 3));
        Resposta r(campos);
        r.Reservar(pernas.size());
        // Legs A-B and B-C leave as B-C, then A-B; Ordem still holds 2 and 1, from which a reader
        // can restore the travel order.
        for (auto it = pernas.rbegin(); it != pernas.rend(); ++it) {
            const Candidato& c = candidatos[it->candidato];
            const Parada& e = paradas[c.par->embarque];
            const Parada& d = paradas[c.par->desembarque];
            auto l = r.Nova();
            r.Por(l, "Embarque_Codigo", Variant(e.Codigo));
            r.Por(l, "Embarque_Nome", Variant(e.Nome));
            r.Por(l, "Desembarque_Codigo", Variant(d.Codigo));
            r.Por(l, "Desembarque_Nome", Variant(d.Nome));
            r.Por(l, "KmEmbarque", Variant(e.Km));
            r.Por(l, "KmDesembarque", Variant(d.Km));
            r.Por(l, "Poltrona", Variant(lista[it->poltrona]));
            r.Por(l, "Ordem", Variant(int64_t(it->ordem)));
            // The number of seats in the list, the same on each row, and not the number of free
            // ones.
            r.Por(l, "Qtd", Variant(int64_t(lista.size())));
            r.Por(l, "Trecho", Variant(int64_t(it->trecho)));
            r.Por(l, "DataHoraSaida", e.SaidaLocal);
        }
        return r.Pacote();
    }
};

}  // namespace

Variant TSMHorarios::ConsultarVagasTrechoATrecho(int32_t Viagem_Id, bool IncPoltronaMulher,
                                                 const std::string& Origem_Codigo, const std::string& Destino_Codigo,
                                                 int32_t iTipoAproveitamento) {
    // The steps run in a fixed order because each reads what earlier ones stored: LerPoltronas
    // needs the stops, FormarPares the seat list, MarcarTomadas the pairs and the dates,
    // EscolherCandidatos the finished marks, and FormarPernas the candidates.
    TPlanoTrechos plano(Contexto(), Viagem_Id, IncPoltronaMulher, Origem_Codigo, Destino_Codigo);
    // No stops means no trip to plan for: the answer is an empty Variant, and the timing log is
    // still written when plano is destroyed.
    if (!plano.LerParadas()) return Variant();
    plano.RecusarUmTrecho();
    plano.LerPoltronas();
    plano.FormarPares();
    plano.MarcarTomadas();
    plano.EscolherCandidatos();
    plano.FormarPernas();
    plano.Aproveitar(iTipoAproveitamento);
    Variant pacote = plano.Pacote();
    // The packet is built beforehand so that its time is on this line; the total follows when
    // plano goes out of scope.
    plano.tempo.Marcar("Preparando resultado: ");
    return pacote;
}

// ---- Next trip with a free special seat ----

TSMHorarios::TContagemEspecial TSMHorarios::ContarPoltronasEspeciais(int32_t Horario_Id, int32_t Viagem_Id,
                                                                     const std::string& Embarque,
                                                                     const std::string& Desembarque,
                                                                     const std::string& Agencia) {
    TContagemEspecial c;
    // Works on the session's seat map, so each count replaces what the map held; after a search it
    // is left on the last trip examined.
    TKaMapaLugarDaRod& mapa = *FMapaLugar;
    mapa.Connection = Contexto().ConexaoMysqlGravacao();
    mapa.SetHorario_Id(Horario_Id);
    mapa.SetViagem_Id(Viagem_Id);
    // Without a schedule or a trip there is nothing to run, and the counts go back as they were
    // created.
    if (Horario_Id == 0 && Viagem_Id == 0) return c;
    mapa.Embarque = Embarque;
    mapa.Desembarque = Desembarque;
    mapa.Agencia = Agencia;
    mapa.Executar();
    for (int i = 0; i < mapa.MarcacaoLista.Count(); ++i) {
        const TKaMapaLugarBilhete& b = *mapa.MarcacaoLista.Items(i)->Bilhete;
        // Type "06" and type "11" count only without a fare, type "10" at whatever fare was paid.
        const bool gratuita = b.Tarifa == platform::Currency();
        if (b.Tipo == "11" && gratuita) ++c.Idoso;
        if (b.Tipo == "06" && gratuita) ++c.Deficiente;
        if (b.Tipo == "10") ++c.Jovem;
    }
    return c;
}

namespace {

// The free special seats of a trip for the kind asked (any letter case); the young
// passengers' kind counts only where the caller says so.
int32_t Livres(const std::string& TipoPesquisa, const platform::Query& cotas, int32_t usadosIdoso,
               int32_t usadosDeficiente, int32_t usadosJovem, bool contaJovem) {
    // cotas must stand on the row of the trip that was counted, as the quotas are read from its
    // current record.
    const int32_t idoso = cotas.FieldByName("QtdPoltronaIdoso").AsInteger();
    const int32_t deficiente = cotas.FieldByName("QtdPoltronaDeficiente").AsInteger();
    const int32_t jovem = cotas.FieldByName("QtdPoltronaJovem").AsInteger();
    // The result can fall below zero, quota 2 with 3 used giving -1, so callers compare with 1
    // instead of testing for zero.
    if (EqualsIgnoreCase(TipoPesquisa, "Idoso gratuito")) return idoso - usadosIdoso;
    if (EqualsIgnoreCase(TipoPesquisa, "Deficiente")) return deficiente - usadosDeficiente;
    if (EqualsIgnoreCase(TipoPesquisa, "Jovem")) return contaJovem ? jovem - usadosJovem : 0;
    return 0;
}

// Ends without a comma, so it has to be the last item of a SELECT list and be followed by FROM.
// The subqueries name Viagem directly, so the outer statement must not give that table an alias. A
// trip without a quota row of a kind gets null for it, which the HAVING conditions rely on.
const char* const kCotas =
    "(SELECT Quantidade FROM ViagemPoltronaEspecial WHERE ViagemPoltronaEspecial.Viagem_Id = Viagem.Id "
    "  AND ViagemPoltronaEspecial.Tipo = 'Idoso' ORDER BY ViagemPoltronaEspecial.Id LIMIT 1) AS QtdPoltronaIdoso, "
    "(SELECT Quantidade FROM ViagemPoltronaEspecial WHERE ViagemPoltronaEspecial.Viagem_Id = Viagem.Id "
    "  AND ViagemPoltronaEspecial.Tipo = 'Deficiente' ORDER BY ViagemPoltronaEspecial.Id LIMIT 1) "
    "  AS QtdPoltronaDeficiente, "
    "(SELECT Quantidade FROM ViagemPoltronaEspecial WHERE ViagemPoltronaEspecial.Viagem_Id = Viagem.Id "
    "  AND ViagemPoltronaEspecial.Tipo = 'Jovem' ORDER BY ViagemPoltronaEspecial.Id LIMIT 1) AS QtdPoltronaJovem ";

}  // namespace

// Goes through the schedule's later trips by date and returns the expected arrival at the boarding
// stop for the first one with a free seat. A default TDateTime means that none was found, or that
// the trip found has no expected arrival.
TDateTime TSMHorarios::VerificarHorarioProximaVaga(int32_t Horario_Id, TDateTime DataSaida,
                                                   const std::string& Embarque_Codigo,
                                                   const std::string& Desembarque_Codigo,
                                                   const std::string& Agencia_Codigo,
                                                   const std::string& TipoPesquisa) {
    TDateTime resultado;
    const int32_t embarque_Id = BuscarSeccionamentoId(Embarque_Codigo);
    auto q = Contexto().CriarADQueryGravacao();
    // The trip's date against the moment given: only trips of later days count.
    q->SetSQL(std::string("SELECT Viagem.Id AS Viagem_Id, Viagem.DataSaida AS Viagem_DataSaida, "
                          "Func_ViagemChegadaLocal(Viagem.Id, :Embarque_Id) AS Viagem_PrevisaoChegada, ") +
              kCotas +
              "FROM Viagem WHERE Viagem.Horario_Id = :Horario_Id AND Viagem.Tipo = 'Normal' "
              "AND Viagem.DataSaida > CAST(:DataSaida AS DATETIME) "
              "AND Func_ViagemOK(Viagem.Id, NULL, NULL, NULL, NULL, FALSE, FALSE, FALSE, FALSE, FALSE) "
              "ORDER BY Viagem.DataSaida");
    q->ParamByName("Embarque_Id").SetAsInteger(embarque_Id);
    q->ParamByName("Horario_Id").SetAsInteger(Horario_Id);
    // Bound with its time. A trip's date counts as midnight, so for 10:00 that day's own trip is
    // already earlier, and for 00:00 it is equal; neither is greater, and both are left out.
    q->ParamByName("DataSaida").SetAsDateTime(DataSaida);
    q->Open();
    for (q->First(); !q->Eof(); q->Next()) {
        // Runs the seat map once per trip, which is the costly part of the loop; stopping at the
        // first hit avoids the remaining runs.
        const TContagemEspecial c = ContarPoltronasEspeciais(Horario_Id, q->FieldByName("Viagem_Id").AsInteger(),
                                                             Embarque_Codigo, Desembarque_Codigo, Agencia_Codigo);
        // With the last argument false, the kind "Jovem" yields 0 for each trip and finds no date
        // here.
        const int32_t livres = Livres(TipoPesquisa, *q, c.Idoso, c.Deficiente, c.Jovem, false);
        if (livres >= 1) {
            if (!q->FieldByName("Viagem_PrevisaoChegada").IsNull())
                resultado = q->FieldByName("Viagem_PrevisaoChegada").AsDateTime();
            break;
        }
    }
    return resultado;
}

// Lists the trips of all schedules between the two stops instead of stopping at the first. Both
// stops must be the ends of a line's route, and one without a free seat of the kind is left out.
Variant TSMHorarios::VerificarHorarioProximaVaga_NEW(TDateTime DataSaida, const std::string& Embarque_Codigo,
                                                     const std::string& Desembarque_Codigo,
                                                     const std::string& Agencia_Codigo,
                                                     const std::string& TipoPesquisa) {
    Resposta r({CampoVaga("Viagem_Id", FieldType::Integer), CampoVaga("Horario_Id", FieldType::Integer),
                CampoVaga("DataHoraSaida", FieldType::DateTime), CampoVaga("Viagem_PrevisaoChegada", FieldType::DateTime),
                Texto("Horario_Descricao", 35), Texto("Linha_Codigo", 8), CampoVaga("Qtd_Disponivel", FieldType::Integer)});
    const int32_t embarque_Id = BuscarSeccionamentoId(Embarque_Codigo);
    // Kinds written exactly so leave out, in the statement, the trips without that quota.
    std::string condicao;
    if (TipoPesquisa == "Idoso")
        condicao = " HAVING QtdPoltronaIdoso IS NOT NULL ";
    else if (TipoPesquisa == "Deficiente")
        condicao = " HAVING QtdPoltronaDeficiente IS NOT NULL ";
    else if (TipoPesquisa == "Jovem")
        condicao = " HAVING QtdPoltronaJovem IS NOT NULL ";
    auto q = Contexto().CriarADQueryLeitura();
    // The window is 5184000 seconds, which is 60 days of 86400. For the return direction the
    // route's ends change places, both in the description and in the comparison with the stops.
    // GROUP BY leaves one row per trip when the joins would repeat it.
    q->SetSQL(std::string("SELECT Viagem.Id AS Viagem_Id, Viagem.Horario_Id, "
                          "Func_ViagemChegadaLocal(Viagem.Id, :Embarque_Id) AS Viagem_PrevisaoChegada, "
                          "TIMESTAMP(Viagem.DataSaida, Viagem.HoraSaida) AS DataHoraSaida, "
                          "IF(Horario.Sentido = 'Ida', CONCAT(Inicial.Nome, ' x ', Final.Nome), "
                          "   CONCAT(Final.Nome, ' x ', Inicial.Nome)) AS Horario_Descricao, "
                          "Linha.Codigo AS Linha, Horario.Sentido, ") +
              kCotas +
              "FROM Viagem JOIN Horario ON Horario.Id = Viagem.Horario_Id "
              "JOIN Linha ON Linha.Id = Horario.Linha_Id "
              "JOIN ItinerarioLinha ON ItinerarioLinha.Linha_Id = Linha.Id "
              "JOIN Seccionamento Inicial ON Inicial.Id = ItinerarioLinha.SeccionamentoInicial_Id "
              "JOIN Seccionamento Final ON Final.Id = ItinerarioLinha.SeccionamentoFinal_Id "
              "WHERE Viagem.DataSaida BETWEEN CAST(:DataSaida AS DATETIME) "
              "AND CAST(:DataSaida AS DATETIME) + INTERVAL 5184000 SECOND "
              "AND ((Horario.Sentido = 'Ida' AND Inicial.Codigo = :Embarque AND Final.Codigo = :Desembarque) "
              "  OR (Horario.Sentido = 'Volta' AND Inicial.Codigo = :Desembarque AND Final.Codigo = :Embarque)) "
              "AND Func_ViagemOK(Viagem.Id, NULL, NULL, NULL, NULL, FALSE, FALSE, FALSE, FALSE, FALSE) "
              "AND Func_ViagemItemOk(Viagem.Id, Inicial.Id) AND Func_ViagemItemOk(Viagem.Id, Final.Id) "
              "GROUP BY Viagem.Id" +
              condicao + " ORDER BY Viagem_PrevisaoChegada");
    q->ParamByName("Embarque_Id").SetAsInteger(embarque_Id);
    q->ParamByName("DataSaida").SetAsDateTime(DataSaida);
    q->ParamByName("Embarque").SetAsString(Embarque_Codigo);
    q->ParamByName("Desembarque").SetAsString(Desembarque_Codigo);
    q->Open();
    for (q->First(); !q->Eof(); q->Next()) {
        const int32_t horario = q->FieldByName("Horario_Id").AsInteger();
        const int32_t viagem = q->FieldByName("Viagem_Id").AsInteger();
        // Counting moves the session's seat map to this trip; q is a separate query and keeps its
        // place in the loop.
        const TContagemEspecial c =
            ContarPoltronasEspeciais(horario, viagem, Embarque_Codigo, Desembarque_Codigo, Agencia_Codigo);
        // The last argument is true, so the kind "Jovem" is counted here against its quota.
        const int32_t livres = Livres(TipoPesquisa, *q, c.Idoso, c.Deficiente, c.Jovem, true);
        // Trips without an expected arrival at the boarding stop are skipped and the search goes
        // on, so a row in the answer has that date filled.
        if (livres < 1 || q->FieldByName("Viagem_PrevisaoChegada").IsNull()) continue;
        auto l = r.Nova();
        r.Por(l, "Viagem_Id", Variant(int64_t(viagem)));
        r.Por(l, "Horario_Id", Variant(int64_t(horario)));
        r.Por(l, "DataHoraSaida", q->FieldByName("DataHoraSaida").Value());
        r.Por(l, "Viagem_PrevisaoChegada", q->FieldByName("Viagem_PrevisaoChegada").Value());
        r.Por(l, "Horario_Descricao", Variant(q->FieldByName("Horario_Descricao").AsString()));
        r.Por(l, "Linha_Codigo", Variant(q->FieldByName("Linha").AsString()));
        r.Por(l, "Qtd_Disponivel", Variant(int64_t(livres)));
    }
    // With no trip found this is a packet with its columns and no rows.
    return r.Pacote();
}
