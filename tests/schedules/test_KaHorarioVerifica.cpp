// The schedule validator against the private database: a table of cases, each on a
// fresh fixture trip (line A-B-C-D, 08:00 outbound, trip on 2030-01-15, a Tuesday) with
// the rows its case needs, giving true, false with the operator's text, or a raise.
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/HorariosTeste.h"
#include "base/KaUtils.h"
#include "schedules/KaHorario.h"
#include "support/TestDb.h"

namespace {

using namespace horariostest;

// Checks the schedule validator case by case, then its direction and route-segment helpers, and
// last that the search procedure agrees with the frequency function. A case's preparar changes the
// fixture's rows or the validator's inputs after the defaults are set; Executar then answers true,
// answers false with a text in MsgErro, or raises. An expected raise is compared by its text
// alone, so esperado plays no part in it. An accepted case must leave the text empty. Each case
// gets its own fixture, so nothing it changes there reaches the next one.
struct Caso {
    const char* nome;
    std::function<void(TDados&, TViagemTeste&, TKaHorarioVerifica&)> preparar;
    bool esperado;
    std::string mensagem;  // {A}..{D} stand for the stop codes, {Z} for a code on no trip
    bool levanta = false;
};

// Adds one state row for a trip or a schedule: dono is the name of the owner's id column in that
// table, and a null tipo is stored as SQL NULL. The default date lies before the reference date
// 2030-01-15, so the state is already in force unless a case passes a later one.
void Situacao(TDados& d, const char* tabela, const char* dono, int id, const char* situacao, const char* tipo,
              const char* data = "2029-12-01") {
    d.Inserir(tabela, {{dono, V(id)},
                       {"DataSituacao", V(data)},
                       {"Situacao", V(situacao)},
                       {"TipoBloqueio", tipo ? V(tipo) : Nulo()}});
}

// A frequency of its own for the fixture's schedule (the shared one removed).
void SoFrequencia(TDados& d, TViagemTeste& f, std::initializer_list<std::pair<const char*, Variant>> dias) {
    // Only the link between schedule and frequency is deleted. If it stayed, the fixture's own
    // frequency would still let the schedule run on the Tuesday under test, and a Monday-only case
    // could not fail.
    d.Db().ExecSQL("DELETE FROM HorarioFrequencia WHERE Horario_Id = " + std::to_string(f.horario));
    // A frequency takes effect through two links: one to a validity period, here the fixture's
    // own, and one to the schedule. With either missing, the new days would not be tied to this
    // schedule in a period in force.
    const int fr = d.Inserir("VRK.Frequencia", dias);
    d.Inserir("VRK.FrequenciaVigencia", {{"Frequencia_Id", V(fr)}, {"Vigencia_Id", V(f.vigencia)}});
    d.Inserir("VRK.HorarioFrequencia", {{"Horario_Id", V(f.horario)}, {"Frequencia_Id", V(fr)}});
}

// Fills the stop codes into an expected text, since they are known only once the fixture exists:
// "{C} x {B}" becomes codigo[2] x codigo[1]. {Z} works because Codigo gives the same code for the
// same suffix, so it matches the one the case passed to the validator.
std::string Codigos(std::string s, const TViagemTeste& f) {
    const char* marcas[] = {"{A}", "{B}", "{C}", "{D}"};
    for (int i = 0; i < 4; ++i) s = ReplaceAll(s, marcas[i], f.codigo[i]);
    return ReplaceAll(s, "{Z}", f.dados.Codigo("Z"));
}

TEST(KaHorarioVerificaTest, AnswersOfTheChecks) {
    auto db = velumar::test::OpenTestDb();
    // The first element spells out its type so that auto can deduce the list; the others follow
    // it. Copying an initializer_list copies only a handle to the elements, so the lambdas that
    // capture this one by value still depend on this variable being alive when they run.
    const auto todosOsDias = {std::pair<const char*, Variant>{"Segunda", V(1)},
                              {"Terca", V(1)},
                              {"Quarta", V(1)},
                              {"Quinta", V(1)},
                              {"Sexta", V(1)},
                              {"Sabado", V(1)},
                              {"Domingo", V(1)},
                              {"Feriado", V("Excluir")}};
    const std::vector<Caso> casos = {
        {"reference date missing",
         [](TDados&, TViagemTeste&, TKaHorarioVerifica& v) { v.DataRef = platform::TDateTime(); }, false,
         "Data de referência indefinida na verificação do horário.", true},
        {"a plain trip", nullptr, true, ""},
        {"trip blocked for the web only",
         [](TDados& d, TViagemTeste& f, TKaHorarioVerifica&) {
             // The same state with block type Agência makes the next case fail, so for a trip the
             // block type decides. For a schedule it does not: a later case blocks one with
             // Internet and is refused.
             Situacao(d, "VRK.ViagemSituacao", "Viagem_Id", f.viagem, "Bloqueada", "Internet");
         },
         true, ""},
        {"trip blocked",
         [](TDados& d, TViagemTeste& f, TKaHorarioVerifica&) {
             Situacao(d, "VRK.ViagemSituacao", "Viagem_Id", f.viagem, "Bloqueada", "Agência");
         },
         false, "Viagem bloqueada."},
        {"trip blocked after the reference date",
         [](TDados& d, TViagemTeste& f, TKaHorarioVerifica&) {
             // The state starts on 2030-02-01, after the reference date 2030-01-15, so it is not
             // yet in force and the trip passes.
             Situacao(d, "VRK.ViagemSituacao", "Viagem_Id", f.viagem, "Bloqueada", "Agência", "2030-02-01");
         },
         true, ""},
        {"a later state row wins",
         [](TDados& d, TViagemTeste& f, TKaHorarioVerifica&) {
             // Both rows carry the same default date, so the date cannot decide between them; the
             // row inserted second, Normal, has to win.
             Situacao(d, "VRK.ViagemSituacao", "Viagem_Id", f.viagem, "Cancelada", nullptr);
             Situacao(d, "VRK.ViagemSituacao", "Viagem_Id", f.viagem, "Normal", nullptr);
         },
         true, ""},
        {"seller may sell on blocked departures",
         [](TDados& d, TViagemTeste& f, TKaHorarioVerifica& v) {
             Situacao(d, "VRK.ViagemSituacao", "Viagem_Id", f.viagem, "Bloqueada", "Agência");
             v.PodeMarcarHorarioBloqueado = true;
         },
         true, ""},
        {"schedule blocked whatever its block type",
         [](TDados& d, TViagemTeste& f, TKaHorarioVerifica&) {
             Situacao(d, "VRK.HorarioSituacao", "Horario_Id", f.horario, "Bloqueado", "Internet");
         },
         false, "Horário bloqueado."},
        {"schedule cancelled",
         [](TDados& d, TViagemTeste& f, TKaHorarioVerifica&) {
             Situacao(d, "VRK.HorarioSituacao", "Horario_Id", f.horario, "cancelado", nullptr);
         },
         false, "Horário cancelado."},
        {"schedule stopped on the date",
         [](TDados& d, TViagemTeste& f, TKaHorarioVerifica&) {
             // First and last day are both the departure date, which shows that the two ends of
             // the stoppage count as stopped.
             d.Inserir("VRK.HorarioParalisacao", {{"Horario_Id", V(f.horario)},
                                                  {"DataInicial", V("2030-01-15")},
                                                  {"DataFinal", V("2030-01-15")}});
         },
         false, "Horário paralisado."},
        {"extra trip skips the schedule's state, stoppage and running days",
         [](TDados& d, TViagemTeste& f, TKaHorarioVerifica&) {
             // The three rows added below would each refuse a regular trip: a blocked schedule, a
             // stoppage over the whole year and a Monday-only frequency for a Tuesday. Changing
             // the type alone makes them irrelevant.
             d.Db().ExecSQL("UPDATE Viagem SET Tipo = 'Extra' WHERE Id = " + std::to_string(f.viagem));
             Situacao(d, "VRK.HorarioSituacao", "Horario_Id", f.horario, "Bloqueado", nullptr);
             d.Inserir("VRK.HorarioParalisacao", {{"Horario_Id", V(f.horario)},
                                                  {"DataInicial", V("2030-01-01")},
                                                  {"DataFinal", V("2030-12-31")}});
             SoFrequencia(d, f, {{"Segunda", V(1)}});
         },
         true, ""},
        {"extra trip keeps its own state",
         [](TDados& d, TViagemTeste& f, TKaHorarioVerifica&) {
             // Deslocamento is exempt from the schedule's checks like Extra, but the trip's own
             // state is still read.
             d.Db().ExecSQL("UPDATE Viagem SET Tipo = 'Deslocamento' WHERE Id = " + std::to_string(f.viagem));
             Situacao(d, "VRK.ViagemSituacao", "Viagem_Id", f.viagem, "Cancelada", nullptr);
         },
         false, "Viagem cancelada."},
        {"trip concluded",
         [](TDados& d, TViagemTeste& f, TKaHorarioVerifica&) {
             Situacao(d, "VRK.ViagemSituacao", "Viagem_Id", f.viagem, "Concluída", nullptr);
         },
         false, "Viagem concluída."},
        {"not a running day",
         [](TDados& d, TViagemTeste& f, TKaHorarioVerifica&) {
             SoFrequencia(d, f, {{"Segunda", V(1)}});
         },
         false, "A data informada não está na frequência do horário."},
        {"a listed date beats the frequency",
         [](TDados& d, TViagemTeste& f, TKaHorarioVerifica&) {
             SoFrequencia(d, f, {{"Segunda", V(1)}});
             // The frequency is the same Monday-only one that fails in the case above; this row
             // for the exact date is the only difference.
             d.Inserir("VRK.HorarioData", {{"Horario_Id", V(f.horario)}, {"Data", V("2030-01-15")}});
         },
         true, ""},
        {"national holiday excluded",
         [todosOsDias](TDados& d, TViagemTeste& f, TKaHorarioVerifica&) {
             SoFrequencia(d, f, todosOsDias);
             // A Fixo holiday is given by day and month without a year, a Móvel one by its full
             // date. A null UF_Id makes it national, and with Excluir it removes a Tuesday that
             // the frequency would otherwise allow.
             d.Inserir("VRK.Feriado",
                       {{"Tipo", V("Fixo")}, {"Dia", V(15)}, {"Mes", V(1)}, {"UF_Id", Nulo()}});
         },
         false, "A data informada não está na frequência do horário."},
        {"a state's holiday does not touch a federal line",
         [todosOsDias](TDados& d, TViagemTeste& f, TKaHorarioVerifica&) {
             SoFrequencia(d, f, todosOsDias);
             d.Inserir("VRK.Feriado",
                       {{"Tipo", V("Móvel")}, {"DataMovel", V("2030-01-15")}, {"UF_Id", V(1)}});
         },
         true, ""},
        {"holiday included on a Sunday-only frequency",
         [](TDados& d, TViagemTeste& f, TKaHorarioVerifica&) {
             // Tuesday is not among the days, so only Incluir together with the holiday below can
             // let this departure run.
             SoFrequencia(d, f, {{"Domingo", V(1)}, {"Feriado", V("Incluir")}});
             d.Inserir("VRK.Feriado",
                       {{"Tipo", V("Móvel")}, {"DataMovel", V("2030-01-15")}, {"UF_Id", Nulo()}});
         },
         true, ""},
        {"boarding after alighting",
         [](TDados&, TViagemTeste& f, TKaHorarioVerifica& v) {
             v.SetEmbarque(f.codigo[2]);
             v.SetDesembarque(f.codigo[1]);
         },
         false, "O itinerário {C} x {B} não está disponível."},
        {"origin after destination",
         [](TDados&, TViagemTeste& f, TKaHorarioVerifica& v) {
             v.Origem = f.codigo[3];
             v.Destino = f.codigo[0];
         },
         false, "O itinerário {D} x {A} não está disponível."},
        {"alighting beyond the destination",
         [](TDados&, TViagemTeste& f, TKaHorarioVerifica& v) {
             // The destination moves back to C while the passenger alights at D. The text names
             // boarding and alighting, B x D, whereas the case above names origin and destination.
             v.Destino = f.codigo[2];
             v.SetDesembarque(f.codigo[3]);
         },
         false, "O itinerário {B} x {D} não está disponível."},
        {"alighting beyond the destination, authorised",
         [](TDados&, TViagemTeste& f, TKaHorarioVerifica& v) {
             v.Destino = f.codigo[2];
             v.SetDesembarque(f.codigo[3]);
             v.AutorizarRecursoDesembarqueAposDestino = true;
         },
         true, ""},
        {"a stop not on the trip fails even when authorised",
         [](TDados& d, TViagemTeste&, TKaHorarioVerifica& v) {
             // The authorisation relaxes only the order of the stops; a stop that the trip does
             // not have is still refused.
             v.SetDesembarque(d.Codigo("Z"));
             v.AutorizarRecursoDesembarqueAposDestino = true;
         },
         false, "O seccionamento {Z} não está na viagem."},
        {"of two stops off the trip the boarding one is named",
         [](TDados& d, TViagemTeste&, TKaHorarioVerifica& v) {
             v.SetEmbarque(d.Codigo("Z"));
             v.SetDesembarque(d.Codigo("Y"));
         },
         false, "O seccionamento {Z} não está na viagem."},
        {"a stop is found whatever the case of its code",
         [](TDados&, TViagemTeste& f, TKaHorarioVerifica& v) {
             std::string embarque = f.codigo[1];
             // tolower is defined only for unsigned char values and EOF, so a negative char has to
             // be converted first.
             for (char& c : embarque) c = char(std::tolower(static_cast<unsigned char>(c)));
             v.SetEmbarque(embarque);
         },
         true, ""},
        {"an inactive stop is not on the trip",
         [](TDados& d, TViagemTeste& f, TKaHorarioVerifica&) {
             d.Db().ExecSQL("UPDATE ViagemItem SET Ativa = 0 WHERE Id = " + std::to_string(f.itemViagem[2]));
         },
         false, "O seccionamento {C} não está na viagem."},
        {"category among the layout's",
         [](TDados&, TViagemTeste&, TKaHorarioVerifica& v) { v.Categoria = "05"; }, true, ""},
        {"category of no block", [](TDados&, TViagemTeste&, TKaHorarioVerifica& v) { v.Categoria = "07"; },
         false, "A categoria do horário é diferente."},
        {"schedule without a trip at that time",
         [](TDados&, TViagemTeste& f, TKaHorarioVerifica& v) {
             // No trip is created for 21:00, and the schedule alone is enough for a true answer.
             // At 22:00, in the next case, there is no schedule either and the answer is false.
             f.NovoHorario("Ida", "21:00:00");
             v.HoraSaida = platform::EncodeTime(21, 0, 0);
         },
         true, ""},
        {"no schedule at that time",
         [](TDados&, TViagemTeste&, TKaHorarioVerifica& v) { v.HoraSaida = platform::EncodeTime(22, 0, 0); },
         false, "Horário não cadastrado."},
        {"a blocking restriction raises its text",
         [](TDados& d, TViagemTeste& f, TKaHorarioVerifica&) {
             // BloquearAproveitamento makes the restriction raise without any option being set.
             // Without that column the row is a mere notice, which raises only under
             // VerificaRestricao; ConsultaTarifa skips even the blocking kind.
             d.Inserir("VRK.ViagemRestricaoVenda", {{"Viagem_Id", V(f.viagem)},
                                                    {"Mensagem", V("Venda suspensa.")},
                                                    {"BloquearAproveitamento", V(1)}});
         },
         false, "Venda suspensa.", true},
        {"a notice only blocks when asked to",
         [](TDados& d, TViagemTeste& f, TKaHorarioVerifica&) {
             d.Inserir("VRK.ViagemRestricaoVenda", {{"Viagem_Id", V(f.viagem)}, {"Mensagem", V("Aviso.")}});
         },
         true, ""},
        {"a notice blocks with VerificaRestricao",
         [](TDados& d, TViagemTeste& f, TKaHorarioVerifica& v) {
             d.Inserir("VRK.ViagemRestricaoVenda", {{"Viagem_Id", V(f.viagem)}, {"Mensagem", V("Aviso.")}});
             v.VerificaRestricao = true;
         },
         false, "Aviso.", true},
        {"fare look-ups skip restrictions",
         [](TDados& d, TViagemTeste& f, TKaHorarioVerifica& v) {
             d.Inserir("VRK.ViagemRestricaoVenda", {{"Viagem_Id", V(f.viagem)},
                                                    {"Mensagem", V("Venda suspensa.")},
                                                    {"BloquearAproveitamento", V(1)}});
             v.ConsultaTarifa = true;
         },
         true, ""},
        {"by travel date: the search finds the trip",
         [](TDados&, TViagemTeste&, TKaHorarioVerifica& v) {
             // The departure date is cleared and the direction set to the wrong one, so a correct
             // result shows that the search supplied both. The checks after the try block read
             // them back as 2030-01-15 and Ida.
             v.Metodo = hvDataViagem;
             v.DataViagem = DataSaida();
             v.DataSaida = platform::TDateTime();
             v.SetSentido("Volta");
         },
         true, ""},
        {"by travel date: no departure",
         [](TDados&, TViagemTeste&, TKaHorarioVerifica& v) {
             // Neither the day nor the hour matches the fixture trip, and this method answers with
             // a text of its own instead of "Horário não cadastrado."
             v.Metodo = hvDataViagem;
             v.DataViagem = platform::EncodeDate(2030, 1, 16);
             v.HoraSaida = platform::EncodeTime(7, 0, 0);
         },
         false, "Horário não disponível."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TDados d(*db);
        TViagemTeste f(d);
        TKaHorarioVerifica v;
        v.Connection = db.get();
        v.Linha = f.linhaCodigo;
        v.Origem = f.codigo[0];
        v.Destino = f.codigo[3];
        // The defaults board at B and alight at C, inside the A to D trip, which leaves room to
        // move either stop in both directions.
        v.SetEmbarque(f.codigo[1]);
        v.SetDesembarque(f.codigo[2]);
        v.SetSentido("Ida");
        v.DataSaida = DataSaida();
        v.HoraSaida = platform::EncodeTime(8, 0, 0);
        v.DataRef = DataSaida();
        v.Categoria = "01";
        // Comes last so that a case can override the inputs above; anything set after it would
        // undo the case.
        if (c.preparar) c.preparar(d, f, v);
        const std::string esperada = Codigos(c.mensagem, f);
        try {
            const bool r = v.Executar();
            EXPECT_FALSE(c.levanta) << "devia levantar " << esperada;
            EXPECT_EQ(r, c.esperado);
            EXPECT_EQ(v.MsgErro(), esperada);
        } catch (const EKaHorarioVerifica& e) {
            // A refusal has to come back as false with MsgErro, so this exception type fails the
            // test even in a case that expects a raise. Handlers are tried in order, which is why
            // it stands before the general one.
            ADD_FAILURE() << "a falha de uma verificação é resposta, não exceção: " << e.what();
        } catch (const std::exception& e) {
            EXPECT_TRUE(c.levanta) << e.what();
            EXPECT_EQ(std::string(e.what()), esperada);
        }
        // The extra checks are tied to the start of the case's name; renaming the case would
        // silently skip them. The "no departure" case shares the prefix but is kept out by its
        // expected false.
        if (c.esperado && std::string(c.nome).rfind("by travel date", 0) == 0) {
            EXPECT_EQ(v.Viagem_Id(), f.viagem);
            EXPECT_EQ(v.Sentido(), "Ida");
            EXPECT_EQ(platform::DateOf(v.DataSaida), DataSaida());
        }
    }
}

TEST(KaHorarioVerificaTest, DirectionAndRouteSegment) {
    auto db = velumar::test::OpenTestDb();
    TKaHorarioVerifica v;
    for (const char* s : {"Ida", "volta", "IDA"}) EXPECT_NO_THROW(v.SetSentido(s)) << s;
    // Only letter case is forgiven: an empty text, a digit or a trailing space is refused.
    for (const char* s : {"", "1", "Ida "}) {
        try {
            v.SetSentido(s);
            ADD_FAILURE() << "aceitou " << s;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), "Valor inválido para a propriedade 'Sentido'.");
        }
    }

    TDados d(*db);
    TViagemTeste f(d);
    // The segment runs from A to C, so a stretch from B to C lies inside it and one from C to D
    // does not.
    d.Inserir("VRK.LinhaRecurso", {{"Linha_Id", V(f.linha)},
                                   {"Seccionamento_Id_Origem", V(f.secc[0])},
                                   {"Seccionamento_Id_Destino", V(f.secc[2])}});
    v.Connection = db.get();
    struct Caso {
        int origem, destino;
        const char* sentido;
        std::vector<std::string> esperado;  // origin, destination, boarding, alighting
    };
    const std::string A = f.codigo[0], B = f.codigo[1], C = f.codigo[2], D = f.codigo[3];
    // For B to C, Ida widens the origin to A, keeps C as destination and puts the asked stops into
    // boarding and alighting. With volta, origin and destination swap to C and A, while boarding
    // and alighting stay B and C.
    const std::vector<Caso> casos = {
        {1, 2, "Ida", {A, C, B, C}},
        {1, 2, "volta", {C, A, B, C}},
        {2, 3, "Ida", {C, D, "embarque", "desembarque"}},  // no segment: nothing changes
    };
    for (const Caso& c : casos) {
        // The call rewrites its first four arguments in place, so they are rebuilt for each case.
        // The two literal words are not stop codes, so finding them unchanged proves that nothing
        // was written.
        std::string o = f.codigo[c.origem], de = f.codigo[c.destino], e = "embarque", a = "desembarque";
        v.VerificarRecurso_NEW(o, de, e, a, f.linhaCodigo, c.sentido);
        EXPECT_EQ((std::vector<std::string>{o, de, e, a}), c.esperado);
    }
}

}  // namespace

namespace {

// The schedule search writes the validator's frequency rule into its own statement: on
// each day rule below, it lists the fixture's departure exactly when the validator's
// function lets it run (and both give the expected answer).
// The date (a Tuesday) and its holiday are this test's own: tests run side by side on one
// database, and a holiday on another test's date would change that test's answers.
TEST(KaHorarioVerificaTest, TheSearchListsADepartureOnTheValidatorsRunningDays) {
    auto db = velumar::test::OpenTestDb();
    const auto todosOsDias = {std::pair<const char*, Variant>{"Segunda", V(1)}, {"Terca", V(1)},
                              {"Quarta", V(1)}, {"Quinta", V(1)}, {"Sexta", V(1)}, {"Sabado", V(1)},
                              {"Domingo", V(1)}, {"Feriado", V("Excluir")}};
    // Day 21 of month 10 is the date queried below; uf decides whether the holiday is national or
    // belongs to one state.
    const auto feriado = [](TDados& d, Variant uf) {
        d.Inserir("VRK.Feriado", {{"Tipo", V("Fixo")}, {"Dia", V(21)}, {"Mes", V(10)}, {"UF_Id", uf}});
    };
    const struct {
        const char* nome;
        std::function<void(TDados&, TViagemTeste&)> preparar;
        bool roda;
    } casos[] = {
        {"every day", nullptr, true},
        {"not a running day", [](TDados& d, TViagemTeste& f) { SoFrequencia(d, f, {{"Segunda", V(1)}}); }, false},
        {"a listed date beats the frequency",
         [](TDados& d, TViagemTeste& f) {
             SoFrequencia(d, f, {{"Segunda", V(1)}});
             d.Inserir("VRK.HorarioData", {{"Horario_Id", V(f.horario)}, {"Data", V("2031-10-21")}});
         },
         true},
        {"a national holiday excluded",
         [&](TDados& d, TViagemTeste& f) {
             SoFrequencia(d, f, todosOsDias);
             feriado(d, Nulo());
         },
         false},
        {"another state's holiday",
         [&](TDados& d, TViagemTeste& f) {
             SoFrequencia(d, f, todosOsDias);
             feriado(d, V(1));
         },
         true},
        {"a holiday of the line's own state excluded",
         [&](TDados& d, TViagemTeste& f) {
             SoFrequencia(d, f, todosOsDias);
             // The same holiday of state 1 left the previous case running. Giving that state to
             // the line's granting authority is what makes the holiday count for this line.
             d.Db().ExecSQL("UPDATE PoderConcedente SET UF_Id = 1 WHERE Id = " + std::to_string(f.poder));
             feriado(d, V(1));
         },
         false},
        {"a holiday included on a Sunday-only frequency",
         [&](TDados& d, TViagemTeste& f) {
             SoFrequencia(d, f, {{"Domingo", V(1)}, {"Feriado", V("Incluir")}});
             feriado(d, Nulo());
         },
         true},
        {"a Sunday-only frequency on a plain Tuesday",
         [](TDados& d, TViagemTeste& f) { SoFrequencia(d, f, {{"Domingo", V(1)}, {"Feriado", V("Incluir")}}); },
         false},
        {"a validity called off",
         [](TDados& d, TViagemTeste& f) { d.Inserir("VRK.VigenciaCancel", {{"Vigencia_Id", V(f.vigencia)}}); },
         false},
        {"a validity ended before the date",
         [](TDados& d, TViagemTeste& f) {
             // The validity ends eleven days before 2031-10-21, so its frequency no longer applies
             // although the weekday fits.
             d.Db().ExecSQL("UPDATE Vigencia SET DataFinal = '2031-10-10' WHERE Id = " + std::to_string(f.vigencia));
         },
         false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TDados d(*db);
        TViagemTeste f(d);
        if (c.preparar) c.preparar(d, f);
        platform::Query regra(db.get());
        regra.Open("SELECT Func_HorarioNaFrequencia(" + std::to_string(f.horario) + ", '2031-10-21') AS Roda");
        EXPECT_EQ(regra.FieldByName("Roda").AsInteger(), c.roda ? 1 : 0);
        // The four stops ask for the whole line, with boarding at the origin and alighting at the
        // destination. The call returns nothing here; its rows are read afterwards from the table
        // named like the procedure, on the same connection.
        db->ExecSQL("CALL Proc_ConsHorarios('2031-10-21', '" + f.codigo[0] + "', '" + f.codigo[3] + "', '" +
                    f.codigo[0] + "', '" + f.codigo[3] + "', 1, 1, 1, 1, 0, NULL, NULL, NULL)");
        platform::Query lista(db.get());
        // Counts only this fixture's schedule, because other tests' departures may be in the
        // database too. Exactly one row is expected on a running day, so a duplicate fails as
        // well.
        lista.Open("SELECT COUNT(*) AS N FROM Proc_ConsHorarios WHERE Horario_Id = " + std::to_string(f.horario));
        EXPECT_EQ(lista.FieldByName("N").AsInteger(), c.roda ? 1 : 0);
    }
}

}  // namespace
