// Vacancies end to end over TCP: quota vacancies per boarding stop, the seats free
// without a break from an origin, the seat-change plan (its legs, its refusals, its
// timing file) and the next trips with a free special seat. The fixture's four stops
// A, B, C, D (km 0, 100, 200, 300) are bus stations; its bus has 16 seats.
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/HorariosTeste.h"
#include "ModuloTeste.h"
#include "base/KaUtils.h"
#include "platform/core/Convert.h"
#include "platform/core/Text.h"

namespace {

using namespace horariostest;

class VagasTest : public ModuloTest {
protected:
    // The fixture's stops take passengers and stand no time at a stop.
    void Rodoviarias(TDados& d, const TViagemTeste& f) {
        for (int s : f.secc) d.Db().ExecSQL("UPDATE VRK.Seccionamento SET eRodoviaria = 1 WHERE Id = " + std::to_string(s));
        d.Db().ExecSQL("UPDATE VRK.ViagemItem SET TempoParada = 0 WHERE Viagem_Id = " + std::to_string(f.viagem));
    }
    // A ticket of a departure of the fixture's line between two codes.
    int Bilhete(TDados& d, const TViagemTeste& f, const std::string& poltrona, const std::string& embarque,
                const std::string& desembarque, const char* tipo = "01", const char* tarifa = "90.00",
                const char* data = kDataSaida) {
        static int numero = 0;
        return d.Inserir("DaROD.MSGPA50", {{"Codigo", V(f.empresa)},
                                           {"Modelo", V("BPE")},
                                           {"Serie", V("001")},
                                           {"Bilhete", V(PadZerosInt(++numero, 10))},
                                           {"Empresa", V(f.empresa)},
                                           {"CodLin", V(f.linhaCodigo)},
                                           {"Sentido", V("1")},
                                           {"Saida", V(data)},
                                           {"HorInic", V("08:00:00")},
                                           {"Viagem", V(data)},
                                           {"HorPart", V("08:00:00")},
                                           {"TipoBilh", V(tipo)},
                                           {"Tipo", V("00")},
                                           {"Tarifa", V(tarifa)},
                                           {"Poltrona", V(poltrona)},
                                           {"CodAgExt", V(f.codigo[0])},
                                           {"CodOrig", V(embarque)},
                                           {"CodDes", V(desembarque)},
                                           {"CodEmb", V(embarque)},
                                           {"Desemb", V(desembarque)},
                                           {"SitBilh", V("N")}});
    }
    int Bilhete(TDados& d, const TViagemTeste& f, int poltrona, int de, int ate, const char* tipo = "01",
                const char* tarifa = "90.00", const char* data = kDataSaida) {
        return Bilhete(d, f, PadZerosInt(poltrona, 2), f.codigo[de], f.codigo[ate], tipo, tarifa, data);
    }
    void Cota(TDados& d, int viagem, const char* tipo, int quantidade) {
        d.Inserir("VRK.ViagemPoltronaEspecial", {{"Viagem_Id", V(viagem)}, {"Tipo", V(tipo)}, {"Quantidade", V(quantidade)}});
    }
};

// The answer of a call that assigns no result.
const json::value kSemPacote = json::object{{"unassigned", true}};

std::string Hora(const platform::Variant& v) {
    return v.IsEmpty() ? std::string("nulo") : platform::FormatDateTime("yyyy-mm-dd hh:nn", v.AsDateTime());
}

std::vector<int64_t> Coluna(const platform::DataPacket& p, const char* nome) {
    std::vector<int64_t> r;
    for (size_t i = 0; i < p.RowCount(); ++i) r.push_back(p.Value(i, nome).AsLargeInt());
    return r;
}

TEST_F(VagasTest, QuotaVacanciesPerBoardingStop) {
    struct Caso {
        const char* nome;
        const char* tipo;              // TipoPassagem
        int de, ate;                   // the one ticket's stops (-1: none)
        const char* bilhete;           // its ticket type
        const char* tarifa;
        std::vector<int64_t> esperado; // rows A and B
    };
    const std::vector<Caso> casos = {
        {"free elderly A to C", "Idoso gratuito", 0, 2, "11", "0.00", {1, 1}},
        {"free elderly B to C: the last row's boarding is not added", "Idoso gratuito", 1, 2, "11", "0.00", {2, 2}},
        {"paid elderly uses no quota", "Idoso gratuito", 0, 2, "11", "30.00", {2, 2}},
        {"unknown kind: no filter, quota 0", "idoso gratuito", 0, 2, "01", "90.00", {-1, -1}},
        {"young passengers", "Jovem", 0, 1, "10", "45.00", {0, 1}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TDados d(*db);
        TViagemTeste f(d);
        Rodoviarias(d, f);
        // Stops A, B and C: D is switched off.
        d.Db().ExecSQL("UPDATE VRK.ViagemItem SET Ativa = 0 WHERE Id = " + std::to_string(f.itemViagem[3]));
        Cota(d, f.viagem, "Idoso", 2);
        Cota(d, f.viagem, "Jovem", 1);
        Bilhete(d, f, 5, c.de, c.ate, c.bilhete, c.tarifa);
        auto p = PacoteDe(Chamar("ConsultarVagasDisponiveisNaViagem", {f.viagem, c.tipo}));
        EXPECT_EQ(Colunas(*p), (std::vector<std::string>{"Viagem_Id", "EmbarqueCodigo", "EmbarqueNome",
                                                         "DesembarqueCodigo", "DesembarqueNome", "LinhaCodigo",
                                                         "DataSaida", "DataViagem", "Tipo", "QtdDisponivel"}));
        ASSERT_EQ(p->RowCount(), 2u);
        EXPECT_EQ(Coluna(*p, "QtdDisponivel"), c.esperado);
        EXPECT_EQ(p->Value(0, "EmbarqueNome").AsString(), "Parada A");
        EXPECT_EQ(p->Value(1, "DesembarqueNome").AsString(), "Parada C");
        EXPECT_EQ(p->Value(1, "Tipo").AsString(), c.tipo);
        EXPECT_EQ(Hora(p->Value(1, "DataViagem")), "2030-01-15 09:40");
    }

    TDados d(*db);
    TViagemTeste f(d);
    Rodoviarias(d, f);
    // A kind without a quota row, even on an empty bus; a trip id that is no trip.
    for (auto [viagem, tipo] : std::vector<std::pair<int, const char*>>{{f.viagem, "Deficiente"}, {0, "Idoso gratuito"}})
        EXPECT_EQ(Erro("ConsultarVagasDisponiveisNaViagem", {viagem, tipo}),
                  "No momento não foi possível determinar nenhuma vaga disponível.");
    EXPECT_EQ(PacoteDe(Chamar("ConsultarVagasDisponiveisNaViagem", {0, "Outro"}))->RowCount(), 0u);
}

TEST_F(VagasTest, SeatsFreeWithoutABreakFromTheOrigin) {
    TDados d(*db);
    TViagemTeste f(d);
    Rodoviarias(d, f);
    // Seat 1 taken from B to C only (free again after it), seat 2 free all the way, seat
    // 3 taken from C (its codes in other letter case and with a trailing blank, as the
    // database still finds them), seat 4 the driver's bed, the others taken A to D.
    Bilhete(d, f, 1, 1, 2);
    Bilhete(d, f, "03", platform::LowerCase(f.codigo[2]), f.codigo[3] + " ");
    d.Inserir("VRK.ViagemCamaMotorista", {{"Viagem_Id", V(f.viagem)}, {"Poltrona", V(4)}});
    for (int s = 5; s <= 16; ++s) Bilhete(d, f, s, 0, 3);

    auto p = PacoteDe(Chamar("ConsultarVagasDisponiveisNaViagemTrechoATrecho",
                             {f.viagem, json::value(f.codigo[0]), json::value(f.codigo[3])}));
    std::vector<std::string> colunas = {"Embarque_Codigo", "Embarque_Nome", "Desembarque_Codigo", "Desembarque_Nome",
                                        "KmPercurso", "Poltrona", "Ordem", "Qtd", "Trecho"};
    for (int s = 1; s <= 16; ++s) colunas.push_back(PadZerosInt(s, 2));
    EXPECT_EQ(Colunas(*p), colunas);
    struct Linha {
        const char *embarque, *desembarque, *poltrona;
        int64_t ordem, qtd, trecho;
    };
    const std::vector<Linha> esperado = {
        {"Parada A", "Parada D", "02", 1, 3, 2},
        {"Parada A", "Parada C", "03", 2, 2, 1},
        // Free on the segment after the last stretch found (C to D): numbered plainly.
        {"Parada C", "Parada D", "1", 6, 1, 2},
        {"Parada C", "Parada D", "2", 7, 1, 2},
    };
    ASSERT_EQ(p->RowCount(), esperado.size());
    for (size_t i = 0; i < esperado.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p->Value(i, "Embarque_Nome").AsString(), esperado[i].embarque);
        EXPECT_EQ(p->Value(i, "Desembarque_Nome").AsString(), esperado[i].desembarque);
        EXPECT_EQ(p->Value(i, "Poltrona").AsString(), esperado[i].poltrona);
        EXPECT_EQ(p->Value(i, "Ordem").AsLargeInt(), esperado[i].ordem);
        EXPECT_EQ(p->Value(i, "Qtd").AsLargeInt(), esperado[i].qtd);
        EXPECT_EQ(p->Value(i, "Trecho").AsLargeInt(), esperado[i].trecho);
        EXPECT_EQ(p->Value(i, "Embarque_Codigo").AsString(), LeftChars(f.codigo[0], 4));
        EXPECT_TRUE(p->Value(i, "KmPercurso").IsNull());
        EXPECT_TRUE(p->Value(i, "01").IsNull());
    }

    // The web platform gets the same rows.
    auto web = Rest("ConsultarVagasDisponiveisNaViagemTrechoATrecho/" + std::to_string(f.viagem) + "/" + f.codigo[0] +
                    "/" + f.codigo[3]);
    ASSERT_EQ(web.Status, 200) << web.Corpo;
    EXPECT_EQ(PacoteDe(json::parse(web.Corpo))->RowCount(), esperado.size());

    // An origin off the trip: no rows; a trip without stops: no packet.
    EXPECT_EQ(PacoteDe(Chamar("ConsultarVagasDisponiveisNaViagemTrechoATrecho",
                              {f.viagem, "ZZZZ", json::value(f.codigo[3])}))
                  ->RowCount(),
              0u);
    EXPECT_EQ(Chamar("ConsultarVagasDisponiveisNaViagemTrechoATrecho",
                     {0, json::value(f.codigo[0]), json::value(f.codigo[3])}),
              kSemPacote);
}

// The seats taken are the ones the seat guard protects, whatever company sold them: a
// seat another company's ticket holds is not offered; a cancelled ticket frees its seat.
TEST_F(VagasTest, TakenSeatsAreTheOnesTheSeatCheckRefuses) {
    TDados d(*db);
    TViagemTeste f(d);
    Rodoviarias(d, f);
    for (int s = 4; s <= 16; ++s) Bilhete(d, f, s, 0, 3);
    const int outra = Bilhete(d, f, 2, 0, 3);
    d.Db().ExecSQL("UPDATE DaROD.MSGPA50 SET Codigo = '99998', Empresa = '99998' WHERE Id = " + std::to_string(outra));
    const int cancelada = Bilhete(d, f, 3, 0, 3);
    d.Db().ExecSQL("UPDATE DaROD.MSGPA50 SET SitBilh = 'C' WHERE Id = " + std::to_string(cancelada));

    auto p = PacoteDe(Chamar("ConsultarVagasDisponiveisNaViagemTrechoATrecho",
                             {f.viagem, json::value(f.codigo[0]), json::value(f.codigo[3])}));
    std::vector<std::string> livres;
    for (size_t i = 0; i < p->RowCount(); ++i) livres.push_back(p->Value(i, "Poltrona").AsString());
    EXPECT_EQ(livres, (std::vector<std::string>{"01", "03"}));
}

class PlanoTest : public VagasTest {
protected:
    std::string Arquivo() {
        std::ifstream in(ExeFolder() + "TempoGastoTrechoATrecho.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    json::value Plano(const TViagemTeste& f, bool mulher, int origem, int destino, int aproveitamento = 1) {
        return Chamar("ConsultarVagasTrechoATrecho", {f.viagem, mulher, json::value(f.codigo[origem]),
                                                      json::value(f.codigo[destino]), aproveitamento});
    }
    // Puts the stop in a place of a state an hour behind standard time.
    void UmaHoraAtras(TDados& d, int seccionamento) {
        d.Db().ExecSQL("INSERT IGNORE INTO VRK.Uf (Id, Sigla, Nome, TimeZone) VALUES (97001, 'AM', 'Amazonas', -4)");
        const int lugar =
            d.Inserir("VRK.Localidade", {{"Nome", V("Manaus")}, {"Uf_Id", V(97001)}, {"FusoHorario", V(-60)}});
        d.Db().ExecSQL("UPDATE VRK.Seccionamento SET Localidade_Id = " + std::to_string(lugar) +
                       " WHERE Id = " + std::to_string(seccionamento));
    }
    struct Perna {
        const char *embarque, *desembarque, *poltrona;
        int64_t ordem, trecho;
    };
    void Conferir(const json::value& v, const std::vector<Perna>& esperado) {
        auto p = PacoteDe(v);
        ASSERT_EQ(p->RowCount(), esperado.size());
        for (size_t i = 0; i < esperado.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(p->Value(i, "Embarque_Nome").AsString(), esperado[i].embarque);
            EXPECT_EQ(p->Value(i, "Desembarque_Nome").AsString(), esperado[i].desembarque);
            EXPECT_EQ(p->Value(i, "Poltrona").AsString(), esperado[i].poltrona);
            EXPECT_EQ(p->Value(i, "Ordem").AsLargeInt(), esperado[i].ordem);
            EXPECT_EQ(p->Value(i, "Trecho").AsLargeInt(), esperado[i].trecho);
            EXPECT_EQ(p->Value(i, "Qtd").AsLargeInt(), 16);
        }
    }
};

TEST_F(PlanoTest, LegsGoAsFarAsOneFreeSeatAndTheLastStandsFirst) {
    TDados d(*db);
    TViagemTeste f(d);
    Rodoviarias(d, f);
    // Seat 1 free from A to B only, seat 2 from B on; the rest taken all the way.
    Bilhete(d, f, 1, 1, 3);
    Bilhete(d, f, 2, 0, 1);
    for (int s = 3; s <= 16; ++s) Bilhete(d, f, s, 0, 3);
    const json::value v = Plano(f, true, 0, 3);
    // Pairs with a free seat: A-B (1), B-C (2), B-D (3).
    Conferir(v, {{"Parada B", "Parada D", "02", 2, 3}, {"Parada A", "Parada B", "01", 1, 1}});
    auto p = PacoteDe(v);
    EXPECT_EQ(Hora(p->Value(0, "DataHoraSaida")), "2030-01-15 09:40");
    EXPECT_EQ(p->Value(0, "KmEmbarque").AsFloat(), 100.0);
    EXPECT_EQ(p->Fields().size(), 11u + 16u);
    EXPECT_TRUE(p->Value(0, "16").IsNull());

    // The timing file holds this call's steps, in order.
    const std::string t = Arquivo();
    size_t pos = 0;
    for (const std::string& rotulo : {std::string("Consulta Viagem: "), std::string("Quantidade de poltronas da viagem: "),
                                      std::string("Lista de possibilidades de itinerários completa: "),
                                      std::string("Verificando poltronas marcadas: "),
                                      "Gera trecho a trecho " + f.codigo[0] + " x " + f.codigo[3] + " (incluindo marcação): ",
                                      "Gera marcação final " + f.codigo[0] + " x " + f.codigo[3] + ": ",
                                      std::string("Preparando resultado: "), std::string("Tempo total: ")}) {
        const size_t achou = t.find(rotulo, pos);
        ASSERT_NE(achou, std::string::npos) << rotulo << "\n" << t;
        EXPECT_EQ(t.substr(achou + rotulo.size(), 12).size(), 12u);
        EXPECT_EQ(t[achou + rotulo.size() + 8], ':') << t;
        pos = achou;
    }
    EXPECT_EQ(t.find("Ajusta para"), std::string::npos);
}

TEST_F(PlanoTest, WhereThePlanStopsOrRefuses) {
    TDados d(*db);
    TViagemTeste f(d);
    Rodoviarias(d, f);
    // Seat 1 free from A to C only, seat 2 from C on; seat 8 of the women's space is free
    // all the way; the rest taken all the way.
    Bilhete(d, f, 1, 2, 3);
    Bilhete(d, f, 2, 0, 2);
    for (int s = 3; s <= 16; ++s)
        if (s != 8) Bilhete(d, f, s, 0, 3);
    const int mulher = d.Inserir("VRK.ViagemPoltronaEspecial",
                                 {{"Viagem_Id", V(f.viagem)}, {"Tipo", V("Espaço mulher")}, {"Quantidade", V(1)}});
    d.Inserir("VRK.ViagemPoltronaEspecialNumero", {{"ViagemPoltronaEspecial_Id", V(mulher)}, {"Poltrona", V("8")}});

    // With the women's seat offered it is the one seat that goes all the way.
    Conferir(Plano(f, true, 0, 3), {{"Parada A", "Parada D", "08", 1, 3}});
    // Without it, the plan reaches C and ends there: no pair from C goes on.
    Conferir(Plano(f, false, 0, 3), {{"Parada A", "Parada C", "01", 1, 2}});

    EXPECT_EQ(Erro("ConsultarVagasTrechoATrecho", {f.viagem, true, json::value(f.codigo[1]),
                                                   json::value(f.codigo[2]), 1}),
              "Só é possível utilizar essa consulta onde o intervalo entre a origem e o destino possua mais de um "
              "trecho!");
    EXPECT_NE(Arquivo().find("Tempo total: "), std::string::npos);
    // An origin off the trip: an empty plan.
    EXPECT_EQ(PacoteDe(Chamar("ConsultarVagasTrechoATrecho", {f.viagem, true, "ZZZZ", json::value(f.codigo[3]), 1}))
                  ->RowCount(),
              0u);

    // A trip without stops answers no packet; its timing file has the first and last lines.
    EXPECT_EQ(Chamar("ConsultarVagasTrechoATrecho", {0, true, json::value(f.codigo[0]), json::value(f.codigo[3]), 1}),
              kSemPacote);
    const std::string t = Arquivo();
    EXPECT_EQ(t.rfind("Consulta Viagem: ", 0), 0u) << t;
    EXPECT_NE(t.find("\r\nTempo total: "), std::string::npos) << t;
    EXPECT_EQ(t.find("Quantidade de poltronas"), std::string::npos) << t;
}

TEST_F(PlanoTest, OccupancyClassesPickTheSeatAndAStrangeTicketSeatFails) {
    TDados d(*db);
    TViagemTeste f(d);
    Rodoviarias(d, f);
    d.Inserir("VRK.ViagemAproveitamentoPoltrona",
              {{"Viagem_Id", V(f.viagem)}, {"Poltrona", V(9)}, {"Classificacao", V("mlAprovBom")}});
    d.Inserir("VRK.ViagemAproveitamentoPoltrona",
              {{"Viagem_Id", V(f.viagem)}, {"Poltrona", V(5)}, {"Classificacao", V("mlAprovOtimo")}});
    Bilhete(d, f, 5, 0, 1);  // the best-classified seat is taken: the next best is chosen
    Conferir(Plano(f, true, 0, 3), {{"Parada A", "Parada D", "01", 1, 3}});
    Conferir(Plano(f, true, 0, 3, 2), {{"Parada A", "Parada D", "09", 1, 3}});
    EXPECT_NE(Arquivo().find("Ajusta para poltronas com melhor aproveitamento: "), std::string::npos);

    // A ticket on a seat the bus does not have names the missing column.
    Bilhete(d, f, 40, 0, 1);
    EXPECT_EQ(Erro("ConsultarVagasTrechoATrecho",
                   {f.viagem, true, json::value(f.codigo[0]), json::value(f.codigo[3]), 1}),
              "Campo '40' não encontrado.");
    // The steps done before the failure, then the total.
    const std::string t = Arquivo();
    EXPECT_NE(t.find("Lista de possibilidades de itinerários completa: "), std::string::npos) << t;
    EXPECT_EQ(t.find("Verificando poltronas marcadas"), std::string::npos) << t;
    EXPECT_NE(t.find("Tempo total: "), std::string::npos) << t;
}

// Stop B in a state an hour behind standard time. The plan's leg from B leaves an hour
// earlier by B's clock; and a reservation boarding at B whose hold ends half an hour ago
// on the server's (standard) clock is, by B's clock, still in force: it keeps its seat,
// so the plan takes the next free one.
TEST_F(PlanoTest, AStopOnAnotherOffsetMovesItsTimeAndItsLiveReservations) {
    TDados d(*db);
    TViagemTeste f(d);
    Rodoviarias(d, f);
    // Seat 1 free from A to B; seats 2 and 3 free from B on; the rest taken all the way.
    Bilhete(d, f, 1, 1, 3);
    Bilhete(d, f, 2, 0, 1);
    Bilhete(d, f, 3, 0, 1);
    for (int s = 4; s <= 16; ++s) Bilhete(d, f, s, 0, 3);
    // The reservation of seat 2 from B, held until half an hour ago by the server's clock.
    const platform::TDateTime fim(double(platform::Now()) - 30.0 / 1440);
    d.Inserir("DaROD.MSGPA50", {{"Codigo", V(f.empresa)}, {"Modelo", V("RESERVA")}, {"Serie", V("001")},
                                {"Bilhete", V(d.Codigo("9"))}, {"Empresa", V(f.empresa)},
                                {"CodLin", V(f.linhaCodigo)}, {"Sentido", V("1")}, {"Saida", V(kDataSaida)},
                                {"HorInic", V("08:00:00")}, {"Viagem", V(platform::FormatDateTime("yyyy-mm-dd", fim))},
                                {"HorPart", V(platform::FormatDateTime("hh:nn:ss", fim))}, {"TipoBilh", V("04")},
                                {"Poltrona", V("02")}, {"CodAgExt", V(f.codigo[0])}, {"CodOrig", V(f.codigo[1])},
                                {"CodDes", V(f.codigo[3])}, {"CodEmb", V(f.codigo[1])}, {"Desemb", V(f.codigo[3])},
                                {"SitBilh", V("N")}});
    const auto pernaDeB = [&](const json::value& v) {
        auto p = PacoteDe(v);
        for (size_t i = 0; i < p->RowCount(); ++i)
            if (p->Value(i, "Embarque_Nome").AsString() == "Parada B")
                return std::make_pair(p->Value(i, "Poltrona").AsString(), p->Value(i, "DataHoraSaida").AsDateTime());
        return std::make_pair(std::string("nenhuma"), platform::TDateTime());
    };

    // On standard time the hold is over: seat 2 is free from B.
    const auto padrao = pernaDeB(Plano(f, true, 0, 3));
    EXPECT_EQ(padrao.first, "02");

    UmaHoraAtras(d, f.secc[1]);
    const auto local = pernaDeB(Plano(f, true, 0, 3));
    EXPECT_EQ(local.first, "03");
    EXPECT_NEAR(double(local.second), double(padrao.second) - 60.0 / 1440, 1.0 / 86400);
}

// The time-zone and seat-count routines on the same fixture: stop C an hour behind,
// and from C on the trip runs a bus of 8 seats.
TEST_F(PlanoTest, TimeZoneAndSeatRoutinesOfAStop) {
    TDados d(*db);
    TViagemTeste f(d);
    UmaHoraAtras(d, f.secc[2]);
    const int mapa = d.Inserir("VRK.MapaPoltrona", {{"Descricao", V("Micro de teste")}});
    for (int n = 1; n <= 8; ++n)
        d.Inserir("VRK.MapaPoltronaItem", {{"MapaPoltrona_Id", V(mapa)}, {"Numero", V(n)}, {"Linha", V(n)},
                                           {"Coluna", V(1)}, {"Andar", V(1)}});
    const int veiculo = d.Inserir("VRK.Veiculo", {{"Codigo", V(d.Codigo("V"))}, {"MapaPoltrona_Id", V(mapa)}});
    platform::Query item(db.get());
    item.Open("SELECT Id FROM VRK.ViagemItem WHERE Viagem_Id = " + std::to_string(f.viagem) +
              " AND ComplementoRota_Id = " + std::to_string(f.complemento[2]));
    d.Inserir("VRK.ViagemVeiculo", {{"ViagemItem_Id", V(item.Fields(0).AsInteger())}, {"Veiculo_Id", V(veiculo)}});

    const std::string a = std::to_string(f.secc[0]), c = std::to_string(f.secc[2]), v = std::to_string(f.viagem);
    const std::pair<std::string, std::string> casos[] = {
        {"Func_HoraLocalSecc(" + c + ", '2030-01-15 12:00:00')", "2030-01-15 11:00:00"},
        {"Func_HoraLocalSecc(" + a + ", '2030-01-15 12:00:00')", "2030-01-15 12:00:00"},
        {"Func_HoraPadraoSecc(" + c + ", '2030-01-15 11:00:00')", "2030-01-15 12:00:00"},
        {"Func_FusoSeccPadrao(" + c + ", '2030-01-15 12:00:00')", "-60"},
        {"Func_FusoSeccPadrao(" + a + ", '2030-01-15 12:00:00')", "0"},
        {"Func_FusoSeccPadrao(0, '2030-01-15 12:00:00')", "0"},
        {"Func_ViagemQtdPoltronaTrecho(" + v + ", " + a + ")", "16"},
        {"Func_ViagemQtdPoltronaTrecho(" + v + ", " + std::to_string(f.secc[1]) + ")", "16"},
        {"Func_ViagemQtdPoltronaTrecho(" + v + ", " + c + ")", "8"},
        {"Func_ViagemQtdPoltronaTrecho(" + v + ", " + std::to_string(f.secc[3]) + ")", "8"},
    };
    for (const auto& [chamada, esperado] : casos) {
        platform::Query q(db.get());
        q.Open("SELECT CAST(VRK." + chamada + " AS CHAR)");
        EXPECT_EQ(q.Fields(0).AsString(), esperado) << chamada;
    }
}

class ProximaVagaTest : public VagasTest {
protected:
    // A trip of the fixture's schedule on another day, with its four stops.
    int ViagemEm(TDados& d, const TViagemTeste& f, const char* data) {
        const int v = d.Inserir("VRK.Viagem", {{"Horario_Id", V(f.horario)},
                                               {"DataSaida", V(data)},
                                               {"HoraSaida", V("08:00:00")},
                                               {"TipoVeiculo_Id", V(f.tipoConv)},
                                               {"MapaPoltrona_Id", V(f.mapa)},
                                               {"MapaViagem", V(778)}});
        for (int i = 0; i < 4; ++i)
            d.Inserir("VRK.ViagemItem",
                      {{"Viagem_Id", V(v)}, {"ComplementoRota_Id", V(f.complemento[i])}, {"TempoTotal", V(i * 100)}});
        return v;
    }
};

TEST_F(ProximaVagaTest, FirstLaterTripWithAFreeSpecialSeat) {
    TDados d(*db);
    TViagemTeste f(d);
    const int cheia = ViagemEm(d, f, "2030-01-16");
    const int livre = ViagemEm(d, f, "2030-01-17");
    for (int v : {cheia, livre}) {
        Cota(d, v, "Idoso", 2);
        Cota(d, v, "Jovem", 3);
    }
    Cota(d, f.viagem, "Idoso", 2);  // same day as asked: not a later trip
    Bilhete(d, f, 3, 0, 3, "11", "0.00", "2030-01-16");
    Bilhete(d, f, 4, 1, 2, "11", "0.00", "2030-01-16");
    Bilhete(d, f, 6, 0, 3, "11", "30.00", "2030-01-17");  // a paid elderly ticket uses no quota
    struct Caso {
        const char* tipo;
        const char* esperado;  // the boarding time, "" for 0
    };
    for (const Caso& c : std::vector<Caso>{
             {"Idoso gratuito", "2030-01-17T08:00"},
             {"IDOSO GRATUITO", "2030-01-17T08:00"},
             {"Jovem", ""},
             {"Deficiente", ""},
         }) {
        SCOPED_TRACE(c.tipo);
        const json::value r = Chamar("VerificarHorarioProximaVaga",
                                     {f.horario, "2030-01-15T10:00:00", json::value(f.codigo[0]),
                                      json::value(f.codigo[3]), json::value(f.codigo[0]), c.tipo});
        const double dias = r.is_number() ? json::value_to<double>(r) : -1;
        if (*c.esperado == 0)
            EXPECT_EQ(dias, 0.0) << r;
        else
            EXPECT_EQ(platform::FormatDateTime("yyyy-mm-dd'T'hh:nn", platform::TDateTime(dias)), c.esperado) << r;
    }
    // The session's map is the last trip examined: the paid elderly ticket of the 17th.
    EXPECT_EQ(Chamar("BuscarSituacaoPoltrona", {6}), json::value("mlPassIdoso"));

    // The 16th freed and without a time at the boarding stop: the search ends there, with 0.
    d.Db().ExecSQL("DELETE FROM DaROD.MSGPA50 WHERE CodLin = '" + f.linhaCodigo + "' AND Saida = '2030-01-16'");
    d.Db().ExecSQL("DELETE FROM VRK.ViagemItem WHERE Viagem_Id = " + std::to_string(cheia) +
                   " AND ComplementoRota_Id = " + std::to_string(f.complemento[0]));
    EXPECT_EQ(json::value_to<double>(Chamar("VerificarHorarioProximaVaga",
                                            {f.horario, "2030-01-15T10:00:00", json::value(f.codigo[0]),
                                             json::value(f.codigo[3]), json::value(f.codigo[0]), "Idoso gratuito"})),
              0.0);
}

TEST_F(ProximaVagaTest, WholeLineTripsOverTheNextSixtyDays) {
    TDados d(*db);
    TViagemTeste f(d);
    d.Inserir("VRK.ItinerarioLinha",
              {{"Linha_Id", V(f.linha)}, {"SeccionamentoInicial_Id", V(f.secc[0])}, {"SeccionamentoFinal_Id", V(f.secc[3])}});
    const int cheia = ViagemEm(d, f, "2030-01-16");
    const int livre = ViagemEm(d, f, "2030-01-17");
    const int limite = ViagemEm(d, f, "2030-03-17");  // exactly 60 days after the 16th
    const int fora = ViagemEm(d, f, "2030-03-18");
    const int semCota = ViagemEm(d, f, "2030-01-18");
    for (int v : {cheia, livre, limite, fora}) Cota(d, v, "Idoso", 2);
    Cota(d, livre, "Jovem", 1);
    Bilhete(d, f, 3, 0, 3, "11", "0.00", "2030-01-16");
    Bilhete(d, f, 4, 0, 3, "11", "0.00", "2030-01-16");
    auto chamar = [&](const char* tipo) {
        return PacoteDe(Chamar("VerificarHorarioProximaVaga_NEW",
                               {"2030-01-16T00:00:00", json::value(f.codigo[0]), json::value(f.codigo[3]),
                                json::value(f.codigo[0]), tipo}));
    };
    auto p = chamar("Idoso gratuito");
    EXPECT_EQ(Colunas(*p), (std::vector<std::string>{"Viagem_Id", "Horario_Id", "DataHoraSaida",
                                                     "Viagem_PrevisaoChegada", "Horario_Descricao", "Linha_Codigo",
                                                     "Qtd_Disponivel"}));
    EXPECT_EQ(Coluna(*p, "Viagem_Id"), (std::vector<int64_t>{livre, limite}));
    EXPECT_EQ(Coluna(*p, "Qtd_Disponivel"), (std::vector<int64_t>{2, 2}));
    ASSERT_EQ(p->RowCount(), 2u);
    EXPECT_EQ(p->Value(0, "Horario_Descricao").AsString(), "Parada A x Parada D");
    EXPECT_EQ(p->Value(0, "Linha_Codigo").AsString(), LeftChars(f.linhaCodigo, 8));
    EXPECT_EQ(p->Value(0, "Horario_Id").AsLargeInt(), f.horario);
    (void)semCota;

    // The young passengers' quota counts here; "Idoso" exactly is no known kind.
    EXPECT_EQ(Coluna(*chamar("Jovem"), "Viagem_Id"), (std::vector<int64_t>{livre}));
    EXPECT_EQ(chamar("Idoso")->RowCount(), 0u);
}

}  // namespace
