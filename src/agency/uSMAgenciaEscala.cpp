// uSMAgenciaEscala: the trip's crew, header and vehicles, and the driver's trip sheet built
// from the crew and the scheduled stop times (see uSMAgencia.h).
#include <algorithm>
#include <optional>
#include <vector>

#include "agency/uHorarioParadas.h"
#include "agency/uSMAgencia.h"
#include "base/KaDialogs.h"
#include "host/uContextoChamada.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"

using platform::FieldType;
using platform::TDateTime;
using platform::Variant;

namespace {

// One crew row: a driver assignment or a conductor.
struct Tripulante {
    // Sort key of the crew list. Drivers arrive with 0, 1 or 2 from the query, zeros are
    // renumbered past the highest value, and conductors count from 1 on their own.
    int32_t Ordem = 0;
    std::string SeccCodigoOrigem, SeccOrigem, SeccCodigoDestino, SeccDestino;
    // Filled for drivers; conductor rows leave it empty, which becomes NULL in the packet.
    std::optional<int32_t> Pessoa_Id;
    std::string Codigo, CodigoSAT, Motorista, Tipo, Situacao, Alternancia;
    // ViagemItem ids of the leg's two ends. Conductors have neither, so the comparison by leg in
    // ConsEscalaViagemMotorista drops them.
    std::optional<int32_t> Origem, Destino;
    // Both belong to the previous journey, not to this trip: the departure from its first stop and
    // the arrival at its last. They stay empty when no earlier assignment is found.
    std::optional<TDateTime> JornadaEntrada, JornadaSaida;
    // 1 marks a driver who is at the wheel in a DUPLA or PONTE assignment. Ficha starts from the
    // first such driver and passes the mark on at each change.
    int32_t proximo = 0;
};

// A stop with its scheduled local times.
struct Parada {
    int32_t id = 0;
    std::string Codigo, Nome;
    std::optional<TDateTime> Chegada, Saida;
    int32_t TempoParada = 0;
};

// One row of the sheet.
struct LinhaFicha {
    // Stays 0, with blank code and name, when the row is written without a current stop.
    int32_t id = 0;
    std::string Codigo, Nome, Matricula, NomeMotorista;
    // Empty, like the registration and name, when the turn belongs to a PONTE assignment.
    std::optional<int32_t> Ordem;
    std::optional<TDateTime> Chegada, Saida;
    std::optional<int32_t> TempoParada;
};

std::string Texto(platform::Query& q, const char* campo) { return q.FieldByName(campo).AsString(); }
// Keeps a NULL moment apart from a real one. The sheet depends on this: an empty arrival or
// departure steers which rows are matched, filled in or cleared.
std::optional<TDateTime> Momento(platform::Query& q, const char* campo) {
    if (q.FieldByName(campo).IsNull()) return std::nullopt;
    return q.FieldByName(campo).AsDateTime();
}
std::optional<int32_t> Inteiro(platform::Query& q, const char* campo) {
    if (q.FieldByName(campo).IsNull()) return std::nullopt;
    return q.FieldByName(campo).AsInteger();
}

// Runs a read and reraises its failure as the crew methods' text: the prefix, the
// function's line and the database message.
template <class F>
auto ComFalha(const std::string& texto, const std::string& funcao, F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const std::exception& e) {
        // A bare rethrow keeps the original exception, so a lock conflict can still be recognised
        // further up instead of being flattened into message text.
        if (platform::IsLockConflict(e)) throw;
        RaiseRemoteError(texto + "\rFunção: " + funcao + "\r" + e.what());
    }
}

// The statement must contain :Viagem_Id. The query comes back already open, so callers loop
// straight from Eof to Next, and it lives as long as the returned pointer. Errors pass through
// unchanged unless the call sits inside ComFalha.
std::unique_ptr<platform::Query> LeituraDaViagem(TContextoChamada& ctx, const std::string& sql, int32_t viagem) {
    auto q = ctx.CriarADQueryLeitura();
    q->SetSQL(sql);
    q->ParamByName("Viagem_Id").SetAsInteger(viagem);
    q->Open();
    return q;
}

// The packet of a statement over the trip :Viagem_Id; a failure comes back as the
// method's text.
Variant PacoteDaViagem(TContextoChamada& ctx, const std::string& texto, const std::string& funcao,
                       const std::string& sql, int32_t viagem) {
    // Creating, binding and packing all happen inside the lambda, so a failure at any of these
    // steps carries the same prefix and function name.
    return ComFalha(texto, funcao, [&] {
        auto q = ctx.CriarADQueryLeitura();
        q->SetSQL(sql);
        q->ParamByName("Viagem_Id").SetAsInteger(viagem);
        return ctx.ResultOleVariantQuery(*q);
    });
}

// Relies on the enclosing statement naming its ViagemMotorista table `vm`, as kPernas does.
const char* const kNaoCancelado =
    "NOT EXISTS (SELECT 1 FROM VRK.ViagemMotoristaCancel c WHERE c.ViagemMotorista_Id = vm.Id)";

// The legs' end stops and their agencies, for the driver assignments `vm`.
const char* const kPernas =
    "JOIN VRK.ViagemItem o ON o.Id = vm.ViagemItem_Id_Origem JOIN VRK.ViagemItem d ON d.Id = vm.ViagemItem_Id_Destino "
    "JOIN VRK.ComplementoRota oc ON oc.Id = o.ComplementoRota_Id JOIN VRK.Seccionamento so ON so.Id = "
    "oc.Seccionamento_Id JOIN VRK.ComplementoRota dc ON dc.Id = d.ComplementoRota_Id JOIN VRK.Seccionamento sd ON "
    "sd.Id = dc.Seccionamento_Id ";

// Builds a scalar subquery as text. `pessoa` is pasted in as an SQL expression, so it must be a
// column of the outer statement and not a value. A person with several employee records yields the
// one with the lowest Id; a person with none yields NULL.
std::string Funcionario(const std::string& pessoa, const char* coluna) {
    return "(SELECT pf." + std::string(coluna) + " FROM VRK.PessoaFuncionario pf WHERE pf.Pessoa_Id = " + pessoa +
           " ORDER BY pf.Id LIMIT 1)";
}

// The local moment of a stop (by id) of any trip: its arrival, or with `saida` its
// departure, by the same formula as the trip's stop query.
std::string MomentoLocalParada(const std::string& parada, bool saida) {
    // Offsets are minutes from the route's start, rebased on the reference stop's departure. With
    // a reference at 120 and a stay of 10, a stop at 300 arrives 300 - 120 - 10 = 170 minutes
    // after the base moment; a stay of 15 there makes its departure 185. The reference stop itself
    // departs exactly at the base moment.
    const std::string padrao =
        "(VRK.Func_HoraPadraoSecc(h.Seccionamento_Id_Referencia, TIMESTAMP(v.DataSaida, v.HoraSaida)) - INTERVAL "
        "IFNULL(ref.TempoTotal, 0) MINUTE - INTERVAL IFNULL(ref.TempoParada, 0) MINUTE + INTERVAL "
        "IFNULL(vi.TempoTotal, 0) MINUTE" +
        std::string(saida ? " + INTERVAL IFNULL(vi.TempoParada, 0) MINUTE" : "") + ")";
    // The expression appears twice because the zone shift is looked up for the very moment it
    // corrects. If the trip doesn't pass the reference stop, the LEFT JOIN leaves its offsets NULL
    // and they count as 0; if the route passes it twice, the earlier pass is used.
    return "(SELECT " + padrao + " + INTERVAL VRK.Func_FusoSeccPadrao(cr.Seccionamento_Id, " + padrao +
           ") MINUTE FROM VRK.ViagemItem vi JOIN VRK.ComplementoRota cr ON cr.Id = vi.ComplementoRota_Id JOIN "
           "VRK.Viagem v ON v.Id = vi.Viagem_Id JOIN VRK.Horario h ON h.Id = v.Horario_Id LEFT JOIN VRK.ViagemItem "
           "ref ON ref.Id = (SELECT r.Id FROM VRK.ViagemItem r JOIN VRK.ComplementoRota rc ON rc.Id = "
           "r.ComplementoRota_Id WHERE r.Viagem_Id = v.Id AND rc.Seccionamento_Id = h.Seccionamento_Id_Referencia "
           "ORDER BY r.TempoTotal LIMIT 1) WHERE vi.Id = " +
           parada + ")";
}

// Works in a fixed order: drivers, their previous journeys, renumbering of the zeros, then
// conductors, then the sort. Conductors must come after the renumbering, or their numbers would
// raise the maximum it starts from. Each of the three reads fails with its own text.
std::vector<Tripulante> Tripulacao(TContextoChamada& ctx, int32_t viagem) {
    std::vector<Tripulante> lista;
    ComFalha("Erro ao consultar motoristas!", "ConsMotorista()", [&] {
        // The CASE takes the first match: DESLOCAMENTO gives 0, PONTE gives 1, the first driver of
        // a registered pair gives 1, and the rest give 2. Rows come in leg order, which the stable
        // sort at the end keeps among equal numbers. Assignments missing either end stop fall out
        // through the inner joins of kPernas.
        auto q = LeituraDaViagem(ctx,
            
            "SELECT CASE WHEN UPPER(vm.Tipo) = 'DESLOCAMENTO' THEN 0 WHEN UPPER(vm.Tipo) = 'PONTE' THEN 1 WHEN "
            "EXISTS (SELECT 1 FROM VRK.viagemmotoristadupla dp WHERE dp.ViagemMotorista1_Id = vm.Id) THEN 1 ELSE 2 "
            "END AS Ordem, so.Codigo AS SeccCodigoOrigem, so.Nome AS SeccOrigem, sd.Codigo AS SeccCodigoDestino, "
            "sd.Nome AS SeccDestino, vm.Pessoa_Id_Motorista, " +
                Funcionario("vm.Pessoa_Id_Motorista", "Codigo") + " AS Codigo, " +
                Funcionario("vm.Pessoa_Id_Motorista", "CodigoSAT") +
                " AS CodigoSAT, (SELECT pe.NomeUsual FROM VRK.Pessoa pe WHERE pe.Id = vm.Pessoa_Id_Motorista) AS "
                "Motorista, vm.Tipo, vm.Situacao, vm.Alternancia, vm.ViagemItem_Id_Origem, vm.ViagemItem_Id_Destino, "
                "IF(UPPER(vm.Situacao) = 'DIRIGINDO' AND UPPER(vm.Tipo) IN ('DUPLA', 'PONTE'), 1, 0) AS proximo FROM "
                "VRK.ViagemMotorista vm " +
                kPernas + "WHERE o.Viagem_Id = :Viagem_Id AND " + kNaoCancelado +
                " ORDER BY o.TempoTotal, d.TempoTotal, vm.Id",
            viagem);
        for (; !q->Eof(); q->Next()) {
            Tripulante t;
            t.Ordem = q->FieldByName("Ordem").AsInteger();
            t.SeccCodigoOrigem = Texto(*q, "SeccCodigoOrigem");
            t.SeccOrigem = Texto(*q, "SeccOrigem");
            t.SeccCodigoDestino = Texto(*q, "SeccCodigoDestino");
            t.SeccDestino = Texto(*q, "SeccDestino");
            t.Pessoa_Id = q->FieldByName("Pessoa_Id_Motorista").AsInteger();
            t.Codigo = Texto(*q, "Codigo");
            t.CodigoSAT = Texto(*q, "CodigoSAT");
            t.Motorista = Texto(*q, "Motorista");
            t.Tipo = Texto(*q, "Tipo");
            t.Situacao = Texto(*q, "Situacao");
            t.Alternancia = Texto(*q, "Alternancia");
            t.Origem = q->FieldByName("ViagemItem_Id_Origem").AsInteger();
            t.Destino = q->FieldByName("ViagemItem_Id_Destino").AsInteger();
            t.proximo = q->FieldByName("proximo").AsInteger();
            lista.push_back(std::move(t));
        }
    });

    // Previous journey: each driver's latest assignment of the three journey types on a trip
    // of an earlier date that has already departed; its departure and arrival come from that
    // same assignment.
    ComFalha("Erro ao consultar jornada anterior do Motorista!", "getDataHoraJornadaAnterior()", [&] {
        // The comparison is by date, so an assignment on another trip of the same day isn't
        // counted as previous, even if it left hours earlier. Ties on date and time go to the
        // highest assignment Id. Drivers with no match produce no row and keep both times empty.
        auto q = LeituraDaViagem(ctx,
            
            "SELECT drv.Pessoa_Id, " + MomentoLocalParada("ant.ViagemItem_Id_Origem", true) + " AS dataHoraOrigem, " +
                MomentoLocalParada("ant.ViagemItem_Id_Destino", false) +
                " AS dataHoraDestino FROM (SELECT DISTINCT vm.Pessoa_Id_Motorista AS Pessoa_Id FROM "
                "VRK.ViagemMotorista vm JOIN VRK.ViagemItem o ON o.Id = vm.ViagemItem_Id_Origem WHERE o.Viagem_Id = "
                ":Viagem_Id) drv JOIN VRK.ViagemMotorista ant ON ant.Id = (SELECT x.Id FROM VRK.ViagemMotorista x "
                "JOIN VRK.ViagemItem xo ON xo.Id = x.ViagemItem_Id_Origem JOIN VRK.Viagem xv ON xv.Id = xo.Viagem_Id "
                "WHERE x.Pessoa_Id_Motorista = drv.Pessoa_Id AND UPPER(x.Tipo) IN ('DUPLA', 'PONTE', "
                "'DESLOCAMENTO') AND xv.DataSaida < (SELECT DataSaida FROM VRK.Viagem WHERE Id = :Viagem_Id) AND "
                "TIMESTAMP(xv.DataSaida, xv.HoraSaida) < NOW() AND NOT EXISTS (SELECT 1 FROM "
                "VRK.ViagemMotoristaCancel c WHERE c.ViagemMotorista_Id = x.Id) ORDER BY xv.DataSaida DESC, "
                "xv.HoraSaida DESC, x.Id DESC LIMIT 1)",
            viagem);
        for (; !q->Eof(); q->Next()) {
            const int32_t pessoa = q->FieldByName("Pessoa_Id").AsInteger();
            // The same person may hold several assignments on this trip, for instance one per leg,
            // so the search goes on after a match and fills them all.
            for (Tripulante& t : lista) {
                if (t.Pessoa_Id != pessoa) continue;
                t.JornadaEntrada = Momento(*q, "dataHoraOrigem");
                t.JornadaSaida = Momento(*q, "dataHoraDestino");
            }
        }
    });

    // Journeys to the start of the trip come after the drivers.
    int32_t maior = 0;
    // The maximum must be known before any zero is replaced. Orders 0, 1, 2, 0 become 3, 1, 2, 4;
    // if all are 0 they become 1, 2, 3 and so on.
    for (const Tripulante& t : lista) maior = std::max(maior, t.Ordem);
    for (Tripulante& t : lista)
        if (t.Ordem == 0) t.Ordem = ++maior;

    // Kept apart from the drivers until they are numbered, because their sequence starts again at
    // 1.
    std::vector<Tripulante> cobradores;
    ComFalha("Erro ao consultar Cobrador!", "getCobrador()", [&] {
        auto q = LeituraDaViagem(ctx,
            
            "SELECT s.Nome AS Seccionamento, " + Funcionario("vc.Pessoa_Id_Cobrador", "Codigo") + " AS Codigo, " +
                Funcionario("vc.Pessoa_Id_Cobrador", "CodigoSAT") +
                " AS CodigoSAT, (SELECT pe.NomeUsual FROM VRK.Pessoa pe WHERE pe.Id = vc.Pessoa_Id_Cobrador) AS "
                "Nome FROM VRK.ViagemCobrador vc JOIN VRK.ViagemItem vi ON vi.Id = vc.ViagemItem_Id JOIN "
                "VRK.ComplementoRota cr ON cr.Id = vi.ComplementoRota_Id JOIN VRK.Seccionamento s ON s.Id = "
                "cr.Seccionamento_Id WHERE vi.Viagem_Id = :Viagem_Id AND NOT EXISTS (SELECT 1 FROM "
                "VRK.ViagemCobradorCancel c WHERE c.ViagemCobrador_Id = vc.Id) ORDER BY vi.TempoTotal, vc.Id",
            viagem);
        for (; !q->Eof(); q->Next()) {
            Tripulante t;
            t.Tipo = "COBRADOR";
            // A conductor without an employee code still takes up a row, but it stays blank apart
            // from the type: the name isn't shown without the code.
            if (!Texto(*q, "Codigo").empty()) {
                t.Codigo = Texto(*q, "Codigo");
                t.CodigoSAT = Texto(*q, "CodigoSAT");
                t.Motorista = Texto(*q, "Nome");
            }
            cobradores.push_back(std::move(t));
        }
    });
    // Guarantees at least two conductor rows: none found gives two blank ones, one found gives one
    // blank, and three or more are left as they are.
    while (cobradores.size() < 2) {
        Tripulante vazio;
        vazio.Tipo = "COBRADOR";
        cobradores.push_back(std::move(vazio));
    }
    // Since these numbers overlap the drivers', the sort interleaves the two groups: drivers 1 and
    // 2 with conductors 1 and 2 come out as driver 1, conductor 1, driver 2, conductor 2.
    for (size_t i = 0; i < cobradores.size(); ++i) {
        cobradores[i].Ordem = int32_t(i + 1);
        lista.push_back(std::move(cobradores[i]));
    }
    // Stability matters here: drivers were added before conductors, so on equal numbers the driver
    // comes first, and drivers with the same number stay in leg order.
    std::stable_sort(lista.begin(), lista.end(),
                     [](const Tripulante& a, const Tripulante& b) { return a.Ordem < b.Ordem; });
    return lista;
}

// Turns the crew list into a packet, keeping its order. Records are filled by position, so the
// values in AppendRecord must follow the order of the field definitions; a field added in one
// place has to be added at the same position in the other.
Variant PacoteTripulacao(const std::vector<Tripulante>& lista) {
    platform::MemTable t;
    struct Def {
        const char* nome;
        FieldType tipo;
        int tam;
    };
    for (const Def& f : std::initializer_list<Def>{
             {"Ordem", FieldType::Integer, 0},          {"SeccCodigoOrigem", FieldType::String, 10},
             {"SeccOrigem", FieldType::String, 50},      {"SeccCodigoDestino", FieldType::String, 10},
             {"SeccDestino", FieldType::String, 50},     {"Pessoa_id_Motorista", FieldType::Integer, 0},
             {"Codigo", FieldType::String, 10},          {"CodigoSAT", FieldType::String, 10},
             {"Motorista", FieldType::String, 60},       {"Tipo", FieldType::String, 20},
             {"Situacao", FieldType::String, 20},        {"Alternancia", FieldType::String, 20},
             {"ViagemItem_id_Origem", FieldType::Integer, 0}, {"ViagemItem_id_Destino", FieldType::Integer, 0},
             {"dtJornadaAnterior", FieldType::DateTime, 0}, {"hrEntradaJornadaAnterior", FieldType::DateTime, 0},
             {"hrSaidaJornadaAnterior", FieldType::DateTime, 0}, {"proximo", FieldType::Integer, 0},
             {"tempoDirigindo", FieldType::Integer, 0}})
        t.AddFieldDef(f.nome, f.tipo, f.tam);
    t.CreateDataSet();
    // An empty moment becomes NULL, so a missing previous journey can't be taken for a real date.
    auto talvez = [](const auto& v) { return v ? Variant(*v) : Variant::Null(); };
    for (const Tripulante& c : lista) {
        // The journey's start is written twice in a row, once for dtJornadaAnterior and once for
        // hrEntradaJornadaAnterior. The closing 0 is tempoDirigindo, which isn't calculated here.
        t.AppendRecord({Variant(int64_t(c.Ordem)), Variant(c.SeccCodigoOrigem), Variant(c.SeccOrigem),
                        Variant(c.SeccCodigoDestino), Variant(c.SeccDestino),
                        c.Pessoa_Id ? Variant(int64_t(*c.Pessoa_Id)) : Variant::Null(), Variant(c.Codigo),
                        Variant(c.CodigoSAT), Variant(c.Motorista), Variant(c.Tipo), Variant(c.Situacao),
                        Variant(c.Alternancia), c.Origem ? Variant(int64_t(*c.Origem)) : Variant::Null(),
                        c.Destino ? Variant(int64_t(*c.Destino)) : Variant::Null(), talvez(c.JornadaEntrada),
                        talvez(c.JornadaEntrada), talvez(c.JornadaSaida), Variant(int64_t(c.proximo)),
                        Variant(int64_t(0))});
    }
    t.First();
    return Variant(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromMemTable(t)));
}

// Moments are compared as whole milliseconds, so one reached by adding minutes can be tested for
// equality with one read from the database.
int64_t Ms(TDateTime t) { return platform::DateTimeToMilliseconds(t); }

// Builds the sheet of the leg's drivers over the trip's stops.
class Ficha {
public:
    // Takes its own copies because the run changes the drivers' `proximo` marks. The order of
    // `motoristas` is the order of rotation, and `turno` is in minutes and must be positive for
    // the hourly mode.
    Ficha(std::vector<Parada> paradas, std::vector<Tripulante> motoristas, int64_t turno)
        : paradas_(std::move(paradas)), motoristas_(std::move(motoristas)), turno_(turno) {}

    // The first driver marked `proximo` starts. With no such driver, or with an Alternancia other
    // than HORA or SECCIONAMENTO, the sheet is empty and no error is raised. The rows are moved
    // out at the end, so one object serves one call.
    std::vector<LinhaFicha> Montar() {
        atual_ = -1;
        for (size_t i = 0; i < motoristas_.size(); ++i)
            if (motoristas_[i].proximo == 1) {
                atual_ = int(i);
                break;
            }
        if (atual_ < 0) return {};
        const Tripulante& m = motoristas_[size_t(atual_)];
        cursor_ = IndiceDe(m.Origem.value_or(0));
        const std::string modo = platform::UpperCase(m.Alternancia);
        if (modo == "HORA") PorHora();
        if (modo == "SECCIONAMENTO") PorParada();
        return std::move(linhas_);
    }

private:
    // Returns the position in paradas_, or -1 when the id isn't among the trip's stops. Callers
    // pass 0 for an unset end.
    int IndiceDe(int32_t id) const {
        for (size_t i = 0; i < paradas_.size(); ++i)
            if (paradas_[i].id == id) return int(i);
        return -1;
    }

    // Adds one row for the driver at atual_ and the stop at cursor_, with `t` as departure. With
    // `parada` the stop's arrival and stay are copied. Without it the stay is set to 1 and the
    // arrival is left empty, which PorHora later reads as the sign of a change between stops.
    void Passo(std::optional<TDateTime> t, bool parada) {
        LinhaFicha l;
        if (cursor_ >= 0) {
            const Parada& p = paradas_[size_t(cursor_)];
            l.id = p.id;
            l.Codigo = p.Codigo;
            l.Nome = p.Nome;
            if (parada) {
                l.TempoParada = p.TempoParada;
                l.Chegada = p.Chegada;
            }
        }
        if (!parada) l.TempoParada = 1;
        const Tripulante& m = motoristas_[size_t(atual_)];
        // A PONTE turn keeps its row and its place in the rotation but names no driver, so these
        // columns end up NULL in the packet.
        if (platform::UpperCase(m.Tipo) != "PONTE") {
            l.Matricula = m.CodigoSAT;
            l.NomeMotorista = m.Motorista;
            l.Ordem = m.Ordem;
        }
        l.Saida = t;
        linhas_.push_back(std::move(l));
    }

    // Hands the wheel to the next driver, wrapping from the last to the first. The old mark is
    // cleared before the new one is set, so a lone driver, who follows himself, ends up marked.
    void Rodar() {
        motoristas_[size_t(atual_)].proximo = 0;
        atual_ = (atual_ + 1) % int(motoristas_.size());
        motoristas_[size_t(atual_)].proximo = 1;
    }

    // Changes drivers every `turno_` minutes, wherever the bus is. Rows are first laid down by
    // time alone; later passes attach stops and arrivals to them, then settle the last turn and
    // blank the two ends. Those passes depend on this order, since each reads what the one before
    // it filled in.
    void PorHora() {
        const Tripulante& m = motoristas_[size_t(atual_)];
        const int fim = IndiceDe(m.Destino.value_or(0));
        const int inicio = IndiceDe(m.Origem.value_or(0));
        if (fim < 0 || !paradas_[size_t(fim)].Saida)
            throw platform::Exception("Erro, não foi possível encontrar seccionamento final");
        if (inicio < 0 || !paradas_[size_t(inicio)].Saida)
            throw platform::Exception("Erro, não foi possível encontrar seccionamento inicial");
        const TDateTime F = *paradas_[size_t(fim)].Saida;
        // Lists the turn starts, closed by the final departure. From 08:00 to 17:00 with turns of
        // 240 minutes this gives 08:00, 12:00, 16:00 and 17:00. The strict comparison keeps an end
        // that falls on a turn start, such as 16:00, from appearing twice. There are at least two
        // entries, which the size() - 2 below needs.
        std::vector<TDateTime> inicios{*paradas_[size_t(inicio)].Saida};
        while (Ms(platform::IncMinute(inicios.back(), turno_)) < Ms(F))
            inicios.push_back(platform::IncMinute(inicios.back(), turno_));
        inicios.push_back(F);

        for (size_t k = 0; k < inicios.size(); ++k) {
            // After the first turn, the stop set here is provisional: the passes below replace it
            // with the stop departing at that moment or with the last one passed.
            cursor_ = k == 0 ? inicio : int(paradas_.size()) - 1;
            Passo(inicios[k], false);
            if (k + 1 < inicios.size())
                for (size_t i = 0; i < paradas_.size(); ++i) {
                    const auto& s = paradas_[i].Saida;
                    // Strict on both sides: a stop departing exactly at a turn start already has
                    // that turn's row, and including it here would repeat it under two drivers.
                    if (s && Ms(*s) > Ms(inicios[k]) && Ms(*s) < Ms(inicios[k + 1])) {
                        cursor_ = int(i);
                        Passo(*s, false);
                    }
                }
            // Runs after the stops inside the turn, so they belong to the driver who began it.
            // With drivers A and B, the starts above fall to A, B, A and B.
            Rodar();
        }
        // Rows at a stop's departure are that stop's rows.
        for (LinhaFicha& l : linhas_)
            for (const Parada& p : paradas_)
                if (l.Saida && p.Saida && Ms(*l.Saida) == Ms(*p.Saida)) {
                    // The stop's own arrival and stay replace the empty arrival and the stay of 1.
                    // When two stops share a departure time, the first in the list wins.
                    l.id = p.id;
                    l.Codigo = p.Codigo;
                    l.Nome = p.Nome;
                    l.Chegada = p.Chegada;
                    l.TempoParada = p.TempoParada;
                    break;
                }
        // A change of driver between stops is shown at the last stop passed, arriving a
        // minute before the change.
        const LinhaFicha* ultima = nullptr;
        // `ultima` points into linhas_, which is valid because no row is added during this loop. A
        // change at 12:00 after a stop left at 11:20 takes that stop's id, code and name, with
        // arrival 11:59 and departure 12:00. Rows filled this way don't become `ultima`
        // themselves.
        for (LinhaFicha& l : linhas_) {
            if (l.Chegada) {
                ultima = &l;
                continue;
            }
            if (ultima) {
                l.id = ultima->id;
                l.Codigo = ultima->Codigo;
                l.Nome = ultima->Nome;
            }
            if (l.Saida) l.Chegada = platform::IncSecond(*l.Saida, -60);
        }
        // A last turn that would start at most a turn before the arrival stays with the
        // driver of the turn before it.
        LinhaFicha& ult = linhas_.back();
        // The start of the last real turn: the final entry of `inicios` is the end of the leg, not
        // a turn.
        const TDateTime inicioUltimo = inicios[inicios.size() - 2];
        // In the 08:00 to 17:00 example with arrival at 16:55, the last turn began at 16:00, 55
        // minutes earlier, which is within 240. The rotation had put B on the closing row, so it
        // is given back to A, who took over at 16:00.
        if (ult.Chegada && platform::MinutesBetween(*ult.Chegada, inicioUltimo) <= turno_) {
            for (const LinhaFicha& l : linhas_)
                if (l.Saida && Ms(*l.Saida) == Ms(inicioUltimo)) {
                    for (const Tripulante& t : motoristas_)
                        if (t.CodigoSAT == l.Matricula) {
                            ult.Matricula = t.CodigoSAT;
                            ult.NomeMotorista = t.Motorista;
                            ult.Ordem = t.Ordem;
                            break;
                        }
                    break;
                }
            ult.Saida.reset();
            linhas_.front().Chegada.reset();
        }
        // The leg's ends are open: nobody departs from the last row or arrives at the first, and
        // neither has a stay. The first arrival must be cleared this late because the pass above
        // fills empty arrivals.
        linhas_.back().Saida.reset();
        linhas_.back().TempoParada.reset();
        linhas_.front().Chegada.reset();
        linhas_.front().TempoParada.reset();
    }

    // Changes drivers at every stop of the leg. With drivers A and B and three stops, the rows go
    // to A, B and A.
    void PorParada() {
        const Tripulante& m = motoristas_[size_t(atual_)];
        const int32_t origem = m.Origem.value_or(0), destino = m.Destino.value_or(0);
        for (size_t i = 0; i < paradas_.size(); ++i) {
            const Parada& p = paradas_[i];
            // The leg is cut out by comparing stop ids, both ends included, not by position in the
            // list.
            if (p.id < origem || p.id > destino) continue;
            cursor_ = int(i);
            Passo(p.Saida, true);
            // The origin has no arrival or stay and the destination no departure or stay. These
            // are cleared after Passo has copied them from the stop, and before the next row is
            // added, while back() is still this stop's row.
            if (p.id == origem) {
                linhas_.back().Chegada.reset();
                linhas_.back().TempoParada.reset();
            }
            if (p.id == destino) {
                linhas_.back().Saida.reset();
                linhas_.back().TempoParada.reset();
            }
            Rodar();
        }
        if (!linhas_.empty() && !paradas_.empty()) linhas_.back().Chegada = paradas_.back().Chegada;
    }

    std::vector<Parada> paradas_;
    // The leg's drivers in rotation order. The size doesn't change after construction, so
    // references to its elements survive Rodar.
    std::vector<Tripulante> motoristas_;
    int64_t turno_;
    // Position of the driver at the wheel. It is -1 until Montar finds a starter, and Passo and
    // Rodar need it to be valid.
    int atual_ = -1;
    // Position of the stop the next row is written for; with -1, Passo leaves the row's stop
    // fields blank.
    int cursor_ = -1;
    std::vector<LinhaFicha> linhas_;
};

// The length of a driving turn in minutes; a zero or negative length would never end the
// list of turn starts.
int64_t TurnoDeDirecao(TContextoChamada& ctx) {
    auto q = ctx.CriarADQueryLeitura();
    // Seconds of the time the value reads as (NULL when it is none, negative when signed).
    q->SetSQL("SELECT TIME_TO_SEC(time(valor)) AS Turno FROM vrk.parametro where nome = :Nome");
    q->ParamByName("Nome").SetAsString("intervaloFichaMovimentacaoMotorista");
    q->Open();
    // A parameter that doesn't exist and one with an unusable value are reported with different
    // messages.
    if (q->Eof()) throw platform::Exception("Parâmetro: intervaloFichaMovimentacaoMotorista não informado!");
    // NULL counts as 0 and is refused below. '04:00:00' reads as 14400 seconds and gives 240
    // minutes. The division drops leftover seconds, so anything under a minute also becomes 0 and
    // is refused.
    const int64_t minutos = q->FieldByName("Turno").IsNull() ? 0 : int64_t(q->FieldByName("Turno").AsFloat()) / 60;
    if (minutos <= 0) throw platform::Exception("Parâmetro: intervaloFichaMovimentacaoMotorista inválido!");
    return minutos;
}

}  // namespace

// The two leg arguments are ignored: the result covers the crew of the whole trip, including the
// blank conductor rows.
Variant TSMAgencia::ConsMotorista(int32_t pViagem_id, int32_t /*pViagemItemID_Origem*/,
                                  int32_t /*pViagemItemID_Destino*/) {
    return PacoteTripulacao(Tripulacao(ContextoDe(*this), pViagem_id));
}

// Reads the trip's stops, narrows the crew to the drivers of the requested leg, and lets Ficha
// work out the rows. When no driver holds that exact leg, the result is a packet with the columns
// and no rows.
Variant TSMAgencia::ConsEscalaViagemMotorista(int32_t pViagem_id, int32_t pViagemItemID_Origem,
                                              int32_t pViagemItemID_Destino) {
    std::vector<Parada> paradas;
    {
        // The inner block releases the stops query before the crew reads begin.
        auto q = LeituraDaViagem(ContextoDe(*this), agencia::SqlParadasViagem(), pViagem_id);
        for (; !q->Eof(); q->Next()) {
            Parada p;
            p.id = q->FieldByName("id").AsInteger();
            p.Codigo = Texto(*q, "CodigoSecc");
            p.Nome = Texto(*q, "NomeSecc");
            // A stop may lack either time. An empty departure keeps it out of the hourly sheet's
            // rows and makes that mode fail if the stop is an end of the leg.
            p.Chegada = Momento(*q, "ChegadaLocal");
            p.Saida = Momento(*q, "SaidaLocal");
            p.TempoParada = q->FieldByName("TempoParada").AsInteger();
            paradas.push_back(std::move(p));
        }
    }
    std::vector<Tripulante> perna;
    // Both ends must match exactly, so a driver on a longer leg that contains this one is left
    // out. The crew arrives sorted by Ordem, and that order becomes the rotation.
    for (Tripulante& t : Tripulacao(ContextoDe(*this), pViagem_id))
        if (t.Origem == pViagemItemID_Origem && t.Destino == pViagemItemID_Destino) perna.push_back(std::move(t));
    // Read whatever the alternation mode, so a missing or invalid parameter also stops sheets that
    // change drivers by stop.
    const int64_t turno = TurnoDeDirecao(ContextoDe(*this));
    std::vector<LinhaFicha> linhas = Ficha(std::move(paradas), std::move(perna), turno).Montar();

    // Records are filled by position, so these definitions and the values below must stay in the
    // same order. Blank driver data is written as NULL, not as empty text.
    platform::MemTable t;
    t.AddFieldDef("id", FieldType::Integer);
    t.AddFieldDef("CodigoSecc", FieldType::String, 10);
    t.AddFieldDef("OrdemMotorista", FieldType::Integer);
    t.AddFieldDef("NomeSecc", FieldType::String, 120);
    t.AddFieldDef("MatriculaMotoristaDirigindo", FieldType::String, 10);
    t.AddFieldDef("NomeMotoristaDirigindo", FieldType::String, 120);
    t.AddFieldDef("ChegadaLocal", FieldType::DateTime);
    t.AddFieldDef("SaidaLocal", FieldType::DateTime);
    t.AddFieldDef("tempoParada", FieldType::Integer);
    t.CreateDataSet();
    auto talvez = [](const auto& v) { return v ? Variant(*v) : Variant::Null(); };
    for (const LinhaFicha& l : linhas)
        t.AppendRecord({Variant(int64_t(l.id)), Variant(l.Codigo),
                        l.Ordem ? Variant(int64_t(*l.Ordem)) : Variant::Null(), Variant(l.Nome),
                        l.Matricula.empty() ? Variant::Null() : Variant(l.Matricula),
                        l.NomeMotorista.empty() ? Variant::Null() : Variant(l.NomeMotorista), talvez(l.Chegada),
                        talvez(l.Saida), l.TempoParada ? Variant(int64_t(*l.TempoParada)) : Variant::Null()});
    t.First();
    return Variant(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromMemTable(t)));
}

// Gives one row per leg, with its DUPLA and PONTE drivers joined into lists. The three lists share
// the order of vm.Id, so equal positions mean the same driver. IFNULL keeps the positions aligned,
// because GROUP_CONCAT skips NULLs: drivers 7 and 9, the second without a code, give '7,9' and
// '123,'. On a leg with both types, MIN shows DUPLA, the first alphabetically.
Variant TSMAgencia::ConsMotoristaDupla(int32_t pViagem_id) {
    return PacoteDaViagem(ContextoDe(*this),
        "Erro ao consultar motoristas!", "ConsMotoristaDupla()",
        "SELECT CONCAT(so.Nome, ' X ', sd.Nome) AS itinerario, CONCAT(l.Codigo, ' - ', IFNULL(lo.Nome, ''), ' x ', "
        "IFNULL(ld.Nome, '')) AS Linha, h.Sentido, GROUP_CONCAT(vm.Pessoa_Id_Motorista ORDER BY vm.Id) AS "
        "Pessoa_id_Motorista, GROUP_CONCAT(IFNULL(" +
            Funcionario("vm.Pessoa_Id_Motorista", "Codigo") +
            ", '') ORDER BY vm.Id) AS Codigo, GROUP_CONCAT(IFNULL((SELECT pe.NomeUsual FROM VRK.Pessoa pe WHERE pe.Id "
            "= vm.Pessoa_Id_Motorista), '') ORDER BY vm.Id) AS Motorista, MIN(vm.Tipo) AS Tipo, MIN(vm.Alternancia) "
            "AS Alternancia, vm.ViagemItem_Id_Origem AS ViagemItem_id_Origem, vm.ViagemItem_Id_Destino AS "
            "ViagemItem_id_Destino FROM VRK.ViagemMotorista vm " +
            std::string(kPernas) +
            "JOIN VRK.Viagem v ON v.Id = o.Viagem_Id JOIN VRK.Horario h ON h.Id = v.Horario_Id JOIN VRK.Linha l ON "
            "l.Id = h.Linha_Id LEFT JOIN VRK.Seccionamento lo ON lo.Id = l.SeccionamentoOrigem_Id LEFT JOIN "
            "VRK.Seccionamento ld ON ld.Id = l.SeccionamentoDestino_Id WHERE o.Viagem_Id = :Viagem_Id AND "
            "UPPER(vm.Tipo) IN ('DUPLA', 'PONTE') AND " +
            kNaoCancelado +
            " GROUP BY vm.ViagemItem_Id_Origem, vm.ViagemItem_Id_Destino ORDER BY MIN(o.TempoTotal), "
            "MIN(d.TempoTotal)",
        pViagem_id);
}

// Schedule and line are required, while the other tables are outer joined so that a trip lacking
// them still returns its row with NULLs. The prefix prefers PrefixoANTT and is matched on vehicle
// type and on PoderConcedente_Id; `<=>` lets two NULLs match there, which `=` would not. A NULL
// Intermediaria reads as 'Não'.
Variant TSMAgencia::ConsResumoViagem(int32_t pViagem_id) {
    return PacoteDaViagem(ContextoDe(*this),
        "Erro ao consultar viagem!", "ConsResumoViagem()",
        "SELECT CONCAT(l.Codigo, ' - ', IFNULL(lo.Nome, ''), ' x ', IFNULL(ld.Nome, '')) AS Linha, h.Sentido, "
        "pe.NomeUsual AS Empresa, pe.Nome AS EmpresaRazao, (SELECT e.Codigo FROM VRK.PessoaEmpresa e WHERE "
        "e.Pessoa_Id = l.Pessoa_Id ORDER BY e.Id LIMIT 1) AS empresaCodigo, pc.Descricao AS PoderConcedente, "
        "tv.Descricao_Empresa AS TipoVeiculo, (SELECT IFNULL(pl.PrefixoANTT, pl.Prefixo) FROM VRK.PrefixoLinha pl "
        "JOIN VRK.VeiculoPoderConcedente vpc ON vpc.Id = pl.VeiculoPoderConcedente_Id WHERE pl.Linha_Id = l.Id "
        "AND vpc.TipoVeiculo_Id = v.TipoVeiculo_Id AND vpc.PoderConcedente_Id <=> l.PoderConcedente_Id ORDER BY "
        "pl.Id LIMIT 1) AS Prefixo, VRK.Func_ViagemDescricao(v.Id) AS Descricao, CONCAT(sr.Codigo, ' - ', "
        "sr.Nome) AS SeccRef, v.Tipo, v.DataSaida, v.HoraSaida, v.MapaViagem, v.MapaEletronico, "
        "IF(v.Intermediaria = 1, 'Sim', 'Não') AS Intermediaria FROM VRK.Viagem v JOIN VRK.Horario h ON h.Id = "
        "v.Horario_Id JOIN VRK.Linha l ON l.Id = h.Linha_Id LEFT JOIN VRK.Seccionamento lo ON lo.Id = "
        "l.SeccionamentoOrigem_Id LEFT JOIN VRK.Seccionamento ld ON ld.Id = l.SeccionamentoDestino_Id LEFT JOIN "
        "VRK.Pessoa pe ON pe.Id = l.Pessoa_Id LEFT JOIN VRK.PoderConcedente pc ON pc.Id = l.PoderConcedente_Id "
        "LEFT JOIN VRK.TipoVeiculo tv ON tv.Id = v.TipoVeiculo_Id LEFT JOIN VRK.Seccionamento sr ON sr.Id = "
        "h.Seccionamento_Id_Referencia WHERE v.Id = :Viagem_Id",
        pViagem_id);
}

// Returns one row per vehicle assignment that hasn't been cancelled, in route order, so a change
// of vehicle on the way shows as a further row with the stop where it applies. Seats are counted
// from the vehicle's seat map, and a vehicle without a map shows 0 instead of dropping out.
Variant TSMAgencia::ConsVeiculo(int32_t pViagem_id) {
    return PacoteDaViagem(ContextoDe(*this),
        "Erro ao consultar veiculo!", "ConsVeiculo()",
        "SELECT s.Nome AS Seccionamento, ve.Codigo AS Veiculo_Codigo, ve.Placa AS Veiculo_Placa, (SELECT COUNT(*) "
        "FROM VRK.MapaPoltronaItem mpi WHERE mpi.MapaPoltrona_Id = ve.MapaPoltrona_Id) AS Veiculo_Poltronas, "
        "ve.ArCondicionado AS Veiculo_ArCondicionado, ve.Frigobar AS Veiculo_Frigobar, ve.Sanitario AS "
        "Veiculo_Sanitario, ve.Som AS Veiculo_Som, ve.Video AS Veiculo_Video FROM VRK.ViagemVeiculo vv JOIN "
        "VRK.ViagemItem vi ON vi.Id = vv.ViagemItem_Id JOIN VRK.ComplementoRota cr ON cr.Id = "
        "vi.ComplementoRota_Id JOIN VRK.Seccionamento s ON s.Id = cr.Seccionamento_Id JOIN VRK.Veiculo ve ON "
        "ve.Id = vv.Veiculo_Id WHERE vi.Viagem_Id = :Viagem_Id AND NOT EXISTS (SELECT 1 FROM "
        "VRK.ViagemVeiculoCancel c WHERE c.ViagemVeiculo_Id = vv.Id) ORDER BY vi.TempoTotal, vv.Id",
        pViagem_id);
}
