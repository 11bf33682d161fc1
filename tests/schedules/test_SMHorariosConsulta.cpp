// The look-ups of the schedule module end to end over TCP (and the private ones in
// process): one schedule validated, the schedule and trip lists with their client
// filters, the fare class of a stretch, the delay of a running trip, the intermediate
// trips of a departure, the validation with restriction, the revenue and distance of a
// trip and the stop names.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/HorariosTeste.h"
#include "ModuloTeste.h"
#include "base/uTipo_Horario.h"
#include "platform/core/Exception.h"
#include "platform/rpc/Session.h"
#include "schedules/KaHorario.h"
#include "schedules/uSMHorarios.h"

namespace {

using namespace horariostest;

// Remote methods are called through Pdv as a client would call them. The private and in-process
// ones are called on the object that Modulo returns, with a CallScope opened by the test around
// them.
class ConsultaTest : public ModuloTest {
protected:
    // The module instance of the point-of-sale session, created by a first call.
    TSMHorarios& Modulo() {
        // The answer is ignored; the call is there so that the session creates its module.
        Chamar("Viagem_Id", {"2030-01-15T08:00:00", "nenhuma"});
        auto s = Servidor->DSServer()->Sessions().Find(Pdv.SessionName());
        auto& m = s->ModuleFor("TSMHorarios", [] { return std::make_unique<TSMHorarios>(); });
        // The cast to a reference throws std::bad_cast on a wrong type. The object belongs to the
        // session, so the reference must not be used after Pdv closes.
        return dynamic_cast<TSMHorarios&>(m);
    }
    // Gives a column as text in packet order. The list tests sort the result themselves, because
    // the rows come in no promised order.
    std::vector<std::string> ValoresDe(const platform::DataPacket& p, const char* coluna) {
        std::vector<std::string> r;
        for (size_t i = 0; i < p.RowCount(); ++i) r.push_back(p.Value(i, coluna).AsString());
        return r;
    }
};

TEST_F(ConsultaTest, ScheduleDataByTravelDate) {
    TDados d(*db);
    TViagemTeste f(d);
    struct Caso {
        const char* metodo;
        const char* dataAtual;
        std::string linha;
        const char* resultado;  // "" found
    };
    const std::vector<Caso> casos = {
        {"hvdatasaida", "2030-01-10T00:00:00", f.linhaCodigo, ""},  // not the exact word: by travel date
        {"hvDataViagem", "2030-01-10T00:00:00", f.linhaCodigo, ""},
        {"hvDataViagem", "2030-01-10T00:00:00", d.Codigo("X"), "Horário não disponível."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.metodo + std::string(" ") + c.linha);
        // Pdv.Call is used directly because the four var parameters are needed too: direction,
        // category, category description and departure date. Boarding at B and alighting at C lie
        // inside the stretch from A to D.
        auto r = Pdv.Call("TSMHorarios", "BuscasDadosHorario",
                          {c.linha.c_str(), f.codigo[0].c_str(), f.codigo[3].c_str(), f.codigo[1].c_str(),
                           f.codigo[2].c_str(), c.metodo, "2030-01-15T08:00:00", c.dataAtual,
                           "2030-01-15T00:00:00", 3});
        // An empty text means that the schedule was found; otherwise the result is the reason, and
        // direction and category come back empty.
        EXPECT_EQ(r.Result, json::value(c.resultado));
        ASSERT_EQ(r.Out.size(), 4u) << json::serialize(r.Out);
        EXPECT_EQ(r.Out[2], json::value(""));  // Categoria_Descricao
        if (std::string(c.resultado).empty()) {
            EXPECT_EQ(r.Out[0], json::value("Ida"));
            EXPECT_EQ(r.Out[1], json::value("01"));
            // The date travels as a number, so it is compared as a double with the fixture's own
            // departure date.
            EXPECT_EQ(json::value_to<double>(r.Out[3]), double(DataSaida()));
        } else {
            EXPECT_EQ(r.Out[0], json::value(""));
            EXPECT_EQ(r.Out[1], json::value(""));
        }
    }
    // The validator's own raise reaches the client.
    EXPECT_EQ(Erro(Pdv, "BuscasDadosHorario",
                   {f.linhaCodigo.c_str(), f.codigo[0].c_str(), f.codigo[3].c_str(), "", "", "hvDataViagem",
                    "2030-01-15T08:00:00", "1899-12-30T00:00:00", "2030-01-15T00:00:00", 3}),
              "Data de referência indefinida na verificação do horário.");
}

TEST_F(ConsultaTest, RestrictionCheckValidatesByTripDateUnlessExactlyByDeparture) {
    TDados d(*db);
    TViagemTeste f(d);
    // Everything but the method is fixed, so the answers differ by that word alone. The result is
    // the validator's message, with "" for a schedule that may be used.
    auto chamar = [&](const char* metodo) {
        return Chamar("VerificarHorarioRestricao",
                      {f.linhaCodigo.c_str(), f.codigo[0].c_str(), f.codigo[3].c_str(), f.codigo[0].c_str(),
                       f.codigo[3].c_str(), "Ida", "01", metodo, "2030-01-15T08:00:00", "2030-01-10T00:00:00", 3,
                       false, 0});
    };
    EXPECT_EQ(chamar("hvDataSaida"), json::value(""));
    // No travel date is given to this check: by trip date nothing runs on it.
    EXPECT_EQ(chamar("HVDATASAIDA"), json::value("Horário não disponível."));
    // The correctly spelled trip-date method gives the same answer as the wrong-case word above,
    // which shows that the latter fell through to it.
    EXPECT_EQ(chamar("hvDataViagem"), json::value("Horário não disponível."));
    // A blocked trip is the validator's message, not an error.
    d.Inserir("VRK.ViagemSituacao", {{"Viagem_Id", V(f.viagem)},
                                     {"DataSituacao", V("2029-12-01")},
                                     {"Situacao", V("Bloqueada")},
                                     {"TipoBloqueio", V("Agência")}});
    // The same call answered "" above; the block is dated before the departure and is the one
    // thing that changed.
    EXPECT_EQ(chamar("hvDataSaida"), json::value("Viagem bloqueada."));
    // With the direction "Norte" and empty stop codes the call fails outright, unlike the refusals
    // above, which come back as an ordinary result.
    EXPECT_EQ(Erro(Pdv, "VerificarHorarioRestricao",
                   {f.linhaCodigo.c_str(), "", "", "", "", "Norte", "01", "hvDataSaida", "2030-01-15T08:00:00",
                    "2030-01-10T00:00:00", 3, false, 0})
                  .empty(),
              false);
}

TEST_F(ConsultaTest, ScheduleListWithClientFilter) {
    TDados d(*db);
    TViagemTeste f(d);
    // Together with the fixture's 08:00 "Ida" there are now three schedules: a return at 15:00 and
    // an intermediate "Ida" at 10:30. Each filter below picks a different subset of them.
    const int volta = f.NovoHorario("Volta", "15:00:00");
    const int inter = f.NovoHorario("Ida", "10:30:00");
    d.Db().ExecSQL("UPDATE Horario SET Intermediario = 1 WHERE Id = " + std::to_string(inter));
    const std::vector<std::string> colunas = {
        "Horario_Id",     "Linha_Id",          "Linha_Codigo",          "Linha_Descricao",
        "Horario_Descricao", "Horario_HoraSaida", "Horario_Sentido",    "TipoVeiculo_Id",
        "TipoVeiculo_DescEmpresa", "TipoVeiculo_DescReduzida", "TipoVeiculo_CategoriaSAT", "Horario_Intermediario",
        "MapaPoltrona_Id", "MapaPoltrona_Descricao", "MapaPoltrona_Poltronas", "SeccRef_Id", "SeccRef_Codigo",
        "SeccRef_Nome"};
    const std::string h = std::to_string(f.horario), v = std::to_string(volta), i = std::to_string(inter);
    struct Caso {
        std::string sentido, filtro, hora;
        std::vector<std::string> ids;  // in the database's order of Horario_Id
    };
    // Midnight on 1899-12-30 is the zero date-time and means no condition on the hour. The OR case
    // also needs its filter kept together as one condition beside the line's; ungrouped, the OR
    // could let in "Volta" schedules of other lines. It names its columns with the view's prefix,
    // and the case before it without; both forms are accepted.
    const std::vector<Caso> casos = {
        {"", "", "1899-12-30T00:00:00", {h, v, i}},
        {"Ida", "", "1899-12-30T00:00:00", {h, i}},
        {"Ida", "Horario_Intermediario = 0", "1899-12-30T00:00:00", {h}},
        {"", "View_Horario.Horario_Intermediario = 1 OR View_Horario.Horario_Sentido = 'Volta'",
         "1899-12-30T00:00:00", {v, i}},
        {"", "   ", "1899-12-30T00:00:00", {h, v, i}},  // blanks add no condition
        {"", "", "1899-12-30T10:30:00", {i}},
        {"Volta", "", "1899-12-30T08:00:00", {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.sentido + "|" + c.filtro + "|" + c.hora);
        auto p = PacoteDe(Chamar("LocalizarHorarioDlg",
                                 {f.linhaCodigo.c_str(), c.sentido.c_str(), c.filtro.c_str(), c.hora.c_str()}));
        EXPECT_EQ(Colunas(*p), colunas);
        std::vector<std::string> ids = ValoresDe(*p, "Horario_Id");
        // Sorted as numbers, because as text "100" would come before "99". The expected lists are
        // in creation order, which is ascending id order.
        std::sort(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
            return std::stoll(a) < std::stoll(b);
        });
        EXPECT_EQ(ids, c.ids);
    }
    auto p = PacoteDe(Chamar("LocalizarHorarioDlg", {f.linhaCodigo.c_str(), "Ida", "", "1899-12-30T08:00:00"}));
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, "Linha_Descricao").AsString(), "Parada A x Parada D");
    EXPECT_EQ(p->Value(0, "MapaPoltrona_Poltronas").AsInteger(), 16);
    EXPECT_EQ(p->Value(0, "TipoVeiculo_CategoriaSAT").AsString(), "01");

    // A filter outside the grammar, or naming what is not a column of the view, is
    // refused with the filter check's message; a quote in a value never leaves its literal.
    for (const char* filtro : {"1=1; DELETE FROM Horario", "Senha = 'x'", "Linha.Codigo = 'x'",
                               "Horario_Sentido = 'Ida' UNION SELECT 1"}) {
        SCOPED_TRACE(filtro);
        // rfind with position 0 returns 0 exactly when the text starts with the phrase, so the
        // rest of the message is free to change.
        EXPECT_EQ(Erro(Pdv, "LocalizarHorarioDlg", {f.linhaCodigo.c_str(), "", filtro, "1899-12-30T00:00:00"})
                      .rfind("Filtro recusado", 0),
                  0u);
    }
    // The doubled quotes keep the whole filter value inside one literal, so the filter passes the
    // check. Neither it nor the quoted line code matches a row, and the answer is an empty list,
    // not an error.
    auto nenhum = PacoteDe(Chamar("LocalizarHorarioDlg",
                                  {(f.linhaCodigo + "' OR '1'='1").c_str(), "", "Horario_Sentido = 'Ida'' OR ''1''=''1'",
                                   "1899-12-30T00:00:00"}));
    EXPECT_EQ(nenhum->RowCount(), 0u);
}

TEST_F(ConsultaTest, TripListByDatesTimesAndFilter) {
    TDados d(*db);
    TViagemTeste f(d);
    // This trip belongs to the 08:00 schedule but leaves at 09:00, which lets the cases tell the
    // schedule's hour from the trip's.
    const int nove = f.NovaViagem(f.horario, "09:00:00", f.mapa);
    const int volta = f.NovaViagem(f.NovoHorario("Volta", "15:00:00"), "15:00:00", f.mapa, false);
    d.Db().ExecSQL("UPDATE Viagem SET Intermediaria = 1 WHERE Id = " + std::to_string(nove));
    const std::string a = std::to_string(f.viagem), b = std::to_string(nove), c = std::to_string(volta);
    const char* zero = "1899-12-30T00:00:00";
    struct Caso {
        const char *de, *ate;
        std::string sentido;
        const char *horaHorario, *horaViagem;
        std::string filtro;
        std::vector<std::string> ids;
    };
    // Both ends of the date range count: the same day as start and end finds that day's trips.
    // Schedule hour 08:00 gives a and b, since both hang on that schedule, while trip hour 09:00
    // gives b alone. A zero hour adds no condition, and neither does a filter of blanks and a tab.
    const std::vector<Caso> casos = {
        {"2030-01-15T00:00:00", "2030-01-15T00:00:00", "", zero, zero, "", {a, b, c}},
        {"2030-01-16T00:00:00", "2030-01-20T00:00:00", "", zero, zero, "", {}},
        {"2030-01-01T00:00:00", "2030-01-31T00:00:00", "Ida", zero, zero, "", {a, b}},
        {"2030-01-15T00:00:00", "2030-01-15T00:00:00", "", "1899-12-30T08:00:00", zero, "", {a, b}},
        {"2030-01-15T00:00:00", "2030-01-15T00:00:00", "", zero, "1899-12-30T09:00:00", "", {b}},
        {"2030-01-15T00:00:00", "2030-01-15T00:00:00", "", zero, zero, "Viagem_Intermediaria = 1", {b}},
        {"2030-01-15T00:00:00", "2030-01-15T00:00:00", "", zero, zero, "  \t ", {a, b, c}},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(std::string(k.de) + " " + k.sentido + " " + k.horaHorario + " " + k.horaViagem + " " + k.filtro);
        auto p = PacoteDe(Chamar("LocalizarViagem", {k.de, k.ate, f.linhaCodigo.c_str(), k.sentido.c_str(),
                                                      k.horaHorario, k.horaViagem, k.filtro.c_str()}));
        ASSERT_EQ(p->FieldCount(), 19u);
        EXPECT_EQ(p->Field(0).Name, "Viagem_Id");
        EXPECT_EQ(p->Field(18).Name, "TipoVeiculo_DescEmpresa");
        std::vector<std::string> ids = ValoresDe(*p, "Viagem_Id");
        std::sort(ids.begin(), ids.end(), [](const std::string& x, const std::string& y) {
            return std::stoll(x) < std::stoll(y);
        });
        EXPECT_EQ(ids, k.ids);
    }
    // A function call in the filter is refused even with the line and direction left empty.
    EXPECT_EQ(Erro(Pdv, "LocalizarViagem",
                   {"2030-01-15T00:00:00", "2030-01-15T00:00:00", "", "", zero, zero, "SLEEP(5) = 0"})
                  .rfind("Filtro recusado", 0),
              0u);
}

TEST_F(ConsultaTest, IntermediateTripsOfADeparture) {
    TDados d(*db);
    TViagemTeste f(d);
    // Same schedule, date and hour as the fixture's trip, so the Intermediaria flag set next is
    // what separates the two.
    const int inter = f.NovaViagem(f.horario, "08:00:00", f.mapa);
    d.Db().ExecSQL("UPDATE Viagem SET Intermediaria = 1 WHERE Id = " + std::to_string(inter));
    struct Caso {
        std::string linha;
        const char *sentido, *hora;
        bool acha;
    };
    const std::vector<Caso> casos = {
        {f.linhaCodigo, "Ida", "1899-12-30T08:00:00", true},
        {f.linhaCodigo, "Ida", "1899-12-30T08:00:01", false},  // to the second
        {f.linhaCodigo, "Volta", "1899-12-30T08:00:00", false},
        {f.linhaCodigo + "' OR ''='", "Ida", "1899-12-30T08:00:00", false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.linha + " " + c.sentido + " " + c.hora);
        auto p = PacoteDe(Chamar("BuscarDadosViagem", {c.linha.c_str(), c.sentido, "2030-01-15T00:00:00", c.hora}));
        // The columns are there whether or not a trip is found, so this check comes before the
        // branch.
        EXPECT_EQ(Colunas(*p), (std::vector<std::string>{"Id", "Descricao"}));
        if (!c.acha) {
            EXPECT_EQ(p->RowCount(), 0u);
            continue;
        }
        ASSERT_EQ(p->RowCount(), 1u);  // the regular trip leaving with it is not intermediate
        EXPECT_EQ(p->Value(0, "Id").AsInteger(), inter);
        // The description is put together from the line code, the date as day/month/year, the hour
        // without seconds, and the direction.
        EXPECT_EQ(p->Value(0, "Descricao").AsString(), f.linhaCodigo + " 15/01/2030 08:00 Ida");
    }
}

TEST_F(ConsultaTest, FareClassOfAStretch) {
    TDados d(*db);
    TViagemTeste f(d);
    // Stops A and B in one state, C in another; D has no town.
    const int l1 = d.Inserir("VRK.Localidade", {{"Nome", V("Cidade 1")}, {"Uf_Id", V(990001)}});
    const int l2 = d.Inserir("VRK.Localidade", {{"Nome", V("Cidade 2")}, {"Uf_Id", V(990002)}});
    // A and B share a town and so a state, C gets the other one, and D is left without a town,
    // which gives the case of a stop without a state.
    for (int i : {0, 1})
        d.Db().ExecSQL("UPDATE Seccionamento SET Localidade_Id = " + std::to_string(l1) +
                       " WHERE Id = " + std::to_string(f.secc[i]));
    d.Db().ExecSQL("UPDATE Seccionamento SET Localidade_Id = " + std::to_string(l2) +
                   " WHERE Id = " + std::to_string(f.secc[2]));
    // Each case has a day of its own, so only its classes are in force.
    auto classe = [&](const char* dia, const char* descricao, const char* tipo, bool confirmado = true) {
        // Start and end of validity are the same day, which keeps the cases apart. The three
        // percentages are equal in every class, so the id is what tells which class was chosen.
        return d.Inserir("VRK.ClasseTarifaria", {{"Descricao", V(descricao)},
                                                 {"TipoTrecho", V(tipo)},
                                                 {"PercentualLight", V("1.2500")},
                                                 {"PercentualStandard", V("2.5000")},
                                                 {"PercentualPremium", V("12.3456")},
                                                 {"Confirmado", V(confirmado ? 1 : 0)},
                                                 {"DataVigenciaInicial", V(dia)},
                                                 {"DataVigenciaFinal", V(dia)}});
    };
    const int par = classe("2031-03-01", "Par A-B", "Ambos");
    // This class is tied to one pair of stops and one line. The classes below have no such rows
    // and are expected to apply without regard to either.
    d.Inserir("VRK.ClasseTarifariaItinerario",
              {{"ClasseTarifaria_Id", V(par)}, {"Seccionamento_Id_Inicial", V(f.secc[0])}, {"Seccionamento_Id_Final", V(f.secc[1])}});
    d.Inserir("VRK.ClasseTarifariaLinha", {{"ClasseTarifaria_Id", V(par)}, {"Linha_Id", V(f.linha)}});
    const int estadual = classe("2031-03-02", "Estadual", "Estadual");
    const int interestadual = classe("2031-03-02", "Interestadual", "Interestadual");
    const int ambos = classe("2031-03-03", "Ambos", "Ambos");
    classe("2031-03-04", "Não confirmada", "Ambos", false);
    // Two classes fit this day equally. The id of the second is not kept, because the expected
    // answer is the one inserted first.
    const int primeira = classe("2031-03-05", "Primeira", "Ambos");
    classe("2031-03-05", "Segunda", "Ambos");

    struct Caso {
        const char* nome;
        const char* data;
        int linha;
        std::string origem, destino;
        int esperado;  // 0: none
    };
    const std::string z = d.Codigo("Z");
    // The first cases ask at 10:00 on a class whose last day is that same date, so the hour must
    // not count against the validity. The pair holds in both directions. "Estadual" and
    // "Interestadual" need a state at both ends, so A to D finds nothing, while "Ambos" needs none
    // and accepts even a code that is not registered.
    const std::vector<Caso> casos = {
        {"pair as registered", "2031-03-01T10:00:00", f.linha, f.codigo[0], f.codigo[1], par},
        {"pair the other way", "2031-03-01T10:00:00", f.linha, f.codigo[1], f.codigo[0], par},
        {"another pair", "2031-03-01T10:00:00", f.linha, f.codigo[0], f.codigo[2], 0},
        {"another line", "2031-03-01T10:00:00", f.linha + 1, f.codigo[0], f.codigo[1], 0},
        {"same state", "2031-03-02T00:00:00", f.linha, f.codigo[0], f.codigo[1], estadual},
        {"across states", "2031-03-02T00:00:00", f.linha, f.codigo[1], f.codigo[2], interestadual},
        {"a stop without a state", "2031-03-02T00:00:00", f.linha, f.codigo[0], f.codigo[3], 0},
        {"Ambos with an unknown code", "2031-03-03T00:00:00", f.linha, z, f.codigo[1], ambos},
        {"not confirmed", "2031-03-04T00:00:00", f.linha, f.codigo[0], f.codigo[1], 0},
        {"the lowest id of two", "2031-03-05T00:00:00", f.linha, f.codigo[0], f.codigo[1], primeira},
    };
    // The object is sent as a var parameter with "antes" as its description, so the checks can see
    // that the call overwrote it.
    json::object objeto = {{"type", "uTipo.TClasseTarifaria"},
                           {"id", 1},
                           {"fields",
                            {{"FDescricao", "antes"},
                             {"FId", 0},
                             {"FPercentualLight", 0},
                             {"FPercentualStandard", 0},
                             {"FPercentualPremium", 0}}}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        auto r = Pdv.Call("TSMHorarios", "ConsultarClasseTarifaria",
                          {c.data, c.linha, c.origem.c_str(), c.destino.c_str(), objeto});
        ASSERT_EQ(r.Out.size(), 1u);
        if (!c.esperado) {
            EXPECT_EQ(r.Result, json::value(false));
            // When no class applies, the caller's object comes back as null, not as the object
            // that was sent in.
            EXPECT_TRUE(r.Out[0].is_null()) << r.Out[0];
            continue;
        }
        EXPECT_EQ(r.Result, json::value(true));
        const json::object& campos = r.Out[0].as_object().at("fields").as_object();
        EXPECT_EQ(campos.at("FId"), json::value(c.esperado));
        EXPECT_NE(campos.at("FDescricao"), json::value("antes"));
        // All four decimals have to survive the trip through JSON.
        EXPECT_EQ(json::value_to<double>(campos.at("FPercentualPremium")), 12.3456);
    }

    // In process, as the schedule lists call it with an object of their own.
    TSMHorarios& m = Modulo();
    auto s = Servidor->DSServer()->Sessions().Find(Pdv.SessionName());
    platform::rpc::CallScope escopo(s.get(), nullptr);
    auto obj = std::make_shared<TClasseTarifaria>();
    // Remembers the address, to show that a found class is written into the caller's own object
    // and not into a new one.
    TClasseTarifaria* antes = obj.get();
    ASSERT_TRUE(m.ConsultarClasseTarifaria(platform::EncodeDate(2031, 3, 1), f.linha, f.codigo[1], f.codigo[0], obj));
    EXPECT_EQ(obj.get(), antes);
    EXPECT_EQ(obj->Id, par);
    EXPECT_EQ(obj->Descricao, "Par A-B");
    EXPECT_EQ(obj->PercentualLight, platform::Currency::FromDouble(1.25));
    // On the day of the unconfirmed class nothing is found, and the caller's pointer is reset.
    // In-process callers therefore have to test the result before using their object again.
    EXPECT_FALSE(m.ConsultarClasseTarifaria(platform::EncodeDate(2031, 3, 4), f.linha, f.codigo[1], f.codigo[0], obj));
    EXPECT_EQ(obj, nullptr);
}

TEST_F(ConsultaTest, DelayAtTheFarthestRecordedStop) {
    TDados d(*db);
    TViagemTeste f(d);
    const std::vector<std::string> colunas = {"Codigo", "Nome", "TempoAtraso", "TemTelemetria"};
    auto chamar = [&](int horario, const char* secc, const char* data) {
        return PacoteDe(Chamar("ConsultarTempoAtrasoETelemetria", {f.viagem, horario, secc, data}));
    };
    // No passage is recorded yet, and the answer is a packet with its columns and no rows.
    auto vazio = chamar(f.horario, f.codigo[0].c_str(), "2030-01-15T00:00:00");
    EXPECT_EQ(Colunas(*vazio), colunas);
    EXPECT_EQ(vazio->RowCount(), 0u);

    // Scheduled at B: 08:00 plus 100 minutes (one a kilometre); the bus left at 09:52.
    d.Inserir("VRK.CarroTransito", {{"ViagemItem_Id", V(f.itemViagem[0])},
                                    {"DataSaida", V(kDataSaida)},
                                    {"HoraSaida", V("07:58:00")},
                                    {"Importado", V(1)}});
    // B is the later of the two stops. Its record differs from A's in both answers: late instead
    // of early, and Importado 0 instead of 1.
    d.Inserir("VRK.CarroTransito", {{"ViagemItem_Id", V(f.itemViagem[1])},
                                    {"DataSaida", V(kDataSaida)},
                                    {"HoraSaida", V("09:52:00")},
                                    {"Importado", V(0)}});
    // Three calls with different schedule, stop and date, some of them naming nothing, give the
    // same row: the trip alone decides the answer.
    for (auto p : {chamar(f.horario, f.codigo[0].c_str(), "2030-01-15T00:00:00"),
                   chamar(0, "", "1899-12-30T00:00:00"), chamar(999999, "x", "2040-01-01T00:00:00")}) {
        EXPECT_EQ(Colunas(*p), colunas);
        ASSERT_EQ(p->RowCount(), 1u);
        EXPECT_EQ(p->Value(0, "Codigo").AsString(), f.codigo[1]);
        EXPECT_EQ(p->Value(0, "Nome").AsString(), "Parada B");
        // 09:52 against the scheduled 09:40. A's record, two minutes early, does not enter into
        // it.
        EXPECT_EQ(p->Value(0, "TempoAtraso").AsInteger(), 12);
        // Taken from the record at B, where Importado is 0, although A's record has 1.
        EXPECT_EQ(p->Value(0, "TemTelemetria").AsString(), "Não");
    }
    // An extra trip is timed from its own stop times (B 100 minutes after 08:00 here too),
    // and an early bus is a negative delay.
    d.Db().ExecSQL("UPDATE Viagem SET Tipo = 'Extra' WHERE Id = " + std::to_string(f.viagem));
    // 09:35 against 09:40 gives the -5 expected below, and Importado 1 turns the telemetry answer
    // to "Sim".
    d.Db().ExecSQL("UPDATE CarroTransito SET HoraSaida = '09:35:00', Importado = 1 WHERE ViagemItem_Id = " +
                   std::to_string(f.itemViagem[1]));
    auto p = chamar(f.horario, "", "2030-01-15T00:00:00");
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, "TempoAtraso").AsInteger(), -5);
    EXPECT_EQ(p->Value(0, "TemTelemetria").AsString(), "Sim");
}

TEST_F(ConsultaTest, TripRevenueAndDistance) {
    TDados d(*db);
    TViagemTeste f(d);
    struct Bilhete {
        const char* tipo;
        const char* poltrona;  // nullptr: seatless
        const char* situacao;
        const char* sentido;
        int tarifa;
        bool desconto;
    };
    int numero = 0;
    auto inserir = [&](const Bilhete& b) {
        // A new number for each ticket. The discount rows repeat it, which is how they belong to
        // this ticket and no other.
        const std::string bilhete = PadZerosInt(++numero, 10);
        // Modelo and Serie are written with trailing blanks, while the discount rows below carry
        // them without. The expected revenue still counts those discounts, so the padding must not
        // get in the way of the match.
        const int id = d.Inserir("DaROD.MSGPA50", {{"Codigo", V("00001")},
                                                   {"Modelo", V("BPE       ")},
                                                   {"Serie", V("R1   ")},
                                                   {"Bilhete", V(bilhete)},
                                                   {"Empresa", V(f.empresa)},
                                                   {"CodLin", V(f.linhaCodigo)},
                                                   {"Sentido", V(b.sentido)},
                                                   {"Saida", V(kDataSaida)},
                                                   {"HorInic", V("08:00:00")},
                                                   {"Viagem", V(kDataSaida)},
                                                   {"HorPart", V("08:00:00")},
                                                   {"TipoBilh", V(b.tipo)},
                                                   {"Tarifa", V(b.tarifa)},
                                                   {"Seguro", V("1.10")},
                                                   {"Pedagio", V("2.20")},
                                                   {"Balsa", V("0.30")},
                                                   {"TaxaEmb", V("4.40")},
                                                   {"Poltrona", b.poltrona ? V(b.poltrona) : Nulo()},
                                                   {"SitBilh", V(b.situacao)}});
        // Two more amounts of the revenue, 5.00 and 6.00, sit in this table, tied to the ticket by
        // its id.
        d.Inserir("DaROD.MSGPA50Complemento",
                  {{"MSGPA50_Id", V(id)}, {"IntermediacaoValor", V("5.00")}, {"TaxaServicoValor", V("6.00")}});
        // Two discount rows on one ticket, 7.50 together. They must lower the revenue once each
        // without making the ticket's own amounts count twice.
        if (b.desconto)
            for (const char* valor : {"3.00", "4.50"})
                d.Inserir("DaROD.DescontoItem", {{"Desconto_Id", V(1)},
                                                 {"Empresa", V("00001")},
                                                 {"Modelo", V("BPE")},
                                                 {"Serie", V("R1")},
                                                 {"Bilhete", V(bilhete)},
                                                 {"Tipo", V("Teste")},
                                                 {"ValorDesconto", V(valor)}});
    };
    // Filled by hand with the line, the direction, the departure and the trip id; no search has to
    // run first.
    TKaHorario h;
    h.Linha = std::make_unique<TKaHorarioLinha>();
    h.Linha->Codigo = f.linhaCodigo;
    // Written in lower case, and still expected to read the outward tickets below.
    h.SetSentido("ida");
    h.DataSaidaRef = DataSaida();
    h.HoraSaidaRef = platform::EncodeTime(8, 0, 0);
    h.Viagem_Id = f.viagem;

    TSMHorarios& m = Modulo();
    auto s = Servidor->DSServer()->Sessions().Find(Pdv.SessionName());
    platform::rpc::CallScope escopo(s.get(), nullptr);
    EXPECT_EQ(m.BuscarReceitaViagem(h), platform::Currency());  // no ticket: 0, not null
    // The distance of the whole line, A to D, in kilometres; it does not depend on tickets, as
    // none exists yet.
    EXPECT_EQ(m.BuscarKmTotalViagem(h), platform::Currency(300));

    // Every ticket below but the first two adds nothing. Each ticket's amounts: fare +
    // 1.10 + 2.20 + 0.30 + 4.40 + 5.00 + 6.00 = fare + 19.00.
    for (const Bilhete& b : std::vector<Bilhete>{{"01", "01", "N", "1", 100, false},
                                                 {"10", "02", "N", "1", 50, true},
                                                 {"13", "03", "N", "1", 80, false},
                                                 {"24", "04", "N", "1", 80, false},
                                                 {"25", "05", "N", "1", 80, false},
                                                 {"01", nullptr, "N", "1", 80, false},
                                                 {"01", "06", "C", "1", 80, false},
                                                 {"01", "07", "N", "2", 80, false}})
        inserir(b);
    // The first ticket gives 100 + 19 = 119.00 and the second 50 + 19 = 69.00 less its 7.50, so
    // 180.50 in all. The others stay out by type (13, 24, 25), for want of a seat, by situation C,
    // or by direction 2.
    EXPECT_EQ(m.BuscarReceitaViagem(h), platform::Currency::FromDouble(119.00 + 69.00 - 7.50));
    // Any direction but "Ida" reads the return tickets.
    h.SetSentido("Volta");
    // The one ticket with direction 2 now counts, 80 + 19, and the outward ones drop out.
    EXPECT_EQ(m.BuscarReceitaViagem(h), platform::Currency(99));
}

TEST_F(ConsultaTest, StopNamesFromTheSeatMapThenTheDatabase) {
    TDados d(*db);
    TViagemTeste f(d);
    // The first stop is registered with an empty name, the second under a code made with a quote;
    // the cases below use both.
    const std::string semNome = d.Codigo("S"), aspas = d.Codigo("'");
    d.Inserir("VRK.Seccionamento", {{"Codigo", V(semNome)}, {"Nome", V("")}});
    d.Inserir("VRK.Seccionamento", {{"Codigo", V(aspas)}, {"Nome", V("Com aspas")}});
    TSMHorarios& m = Modulo();
    auto s = Servidor->DSServer()->Sessions().Find(Pdv.SessionName());
    platform::rpc::CallScope escopo(s.get(), nullptr);
    // A stop of the session's map answers from the map, even when the table says otherwise.
    m.MapaLugar()->SeccLista.Clear();
    // The new item is changed through the returned pointer and stays in the session's map. Its
    // code is that of a registered stop, so the two sources disagree on purpose.
    auto* secc = m.MapaLugar()->SeccLista.Add();
    secc->Codigo = f.codigo[2];
    secc->Nome = "Nome do mapa";
    struct Caso {
        std::string codigo, nome;
    };
    // The order of the sources shows in the cases: the map first, then the table, and the code
    // itself when the table has a blank name or no such stop. A caller therefore gets something to
    // display even for a code that does not exist.
    for (const Caso& c : std::vector<Caso>{{f.codigo[2], "Nome do mapa"},
                                           {f.codigo[1], "Parada B"},
                                           {aspas, "Com aspas"},
                                           {semNome, semNome},
                                           {d.Codigo("Q"), d.Codigo("Q")},
                                           {"' OR ''='", "' OR ''='"}}) {
        SCOPED_TRACE(c.codigo);
        EXPECT_EQ(m.BuscarNomeSeccionamento(c.codigo), c.nome);
    }
}

// What other modules call in process stays out of the clients' reach.
TEST_F(ConsultaTest, InProcessHelpersAreNotRemote) {
    // Each name is tried over both TCP and REST, so a method opened on one of the two would be
    // noticed.
    for (const char* metodo : {"BuscarNomeSeccionamento", "BuscarReceitaViagem", "BuscarKmTotalViagem",
                               "ExecutarMapa", "PacoteEspaco"}) {
        SCOPED_TRACE(metodo);
        EXPECT_NE(Erro(Pdv, metodo, {"0001"}), "");
        auto web = Rest(std::string(metodo) + "/0001");
        EXPECT_NE(web.Status, 200) << web.Corpo;
    }
}

}  // namespace
