// The checks of the schedule module end to end over TCP: the versions of the schedule
// validation (blocked schedules, the seat's category, the route segment), the connection
// checks, the kilometres of a stretch and the fare-date rule.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/HorariosTeste.h"
#include "ModuloTeste.h"

namespace {

using namespace horariostest;

// Adds no state to ModuloTest and only names the suite. Each test builds its own trip with
// TViagemTeste over a TDados, changes the rows it is about, and then asks the server, so an
// expected value can be traced to rows written a few lines above.
class VerificacaoTest : public ModuloTest {};

// The in-out codes and the result of one call of the _NEW family.
struct Resposta {
    std::string resultado;
    std::vector<std::string> codigos;  // origin, destination, boarding, alighting
    std::string categoria;             // "" for _NEW (its category is not in-out)
};

// Blocks one schedule and then sends the same trip through each version of the validation, so a
// differing answer comes from the version, the category, the seat or the permission flag.
TEST_F(VerificacaoTest, BlockedScheduleAndSeatCategoryByVersion) {
    TDados d(*db);
    TViagemTeste f(d);
    // The situation is dated 2020, before the 2030 departure and before the 2029 reference date
    // used further down, so the block is in force for every call of this test.
    d.Inserir("VRK.HorarioSituacao", {{"Horario_Id", V(f.horario)},
                                      {"DataSituacao", V("2020-01-01")},
                                      {"Situacao", V("Bloqueado")}});
    // Boarding and alighting repeat the origin and destination codes. The twelve arguments built
    // here are common to the three methods; only the name, category and seat vary.
    auto chamar = [&](const char* metodo, const char* categoria, int poltrona, bool bloqueadoPermitido) {
        json::array args = {f.codigo[0].c_str(), f.codigo[3].c_str(), f.codigo[0].c_str(), f.codigo[3].c_str(),
                            f.linhaCodigo.c_str(), "Ida", categoria, "hvDataSaida", "2030-01-15T08:00:00",
                            poltrona, false, false};
        // Only VerificarHorario_SM takes this thirteenth argument. In the rows of the other
        // methods bloqueadoPermitido is not sent at all.
        if (std::string(metodo) == "VerificarHorario_SM") args.push_back(bloqueadoPermitido);
        auto r = Pdv.Call("TSMHorarios", metodo, args);
        Resposta x;
        x.resultado = json::value_to<std::string>(r.Result);
        for (size_t i = 0; i < 4; ++i) x.codigos.push_back(json::value_to<std::string>(r.Out.at(i)));
        // A reply with only four out values leaves categoria empty, which is what the _NEW row of
        // the table expects.
        if (r.Out.size() > 4) x.categoria = json::value_to<std::string>(r.Out.at(4));
        return x;
    };
    struct Caso {
        const char* metodo;
        const char* categoria;
        int poltrona;
        bool bloqueadoPermitido;
        const char* resultado;
        const char* categoriaDevolvida;
    };
    // In the last three rows the category asked for is "07". Seat 13 comes back as "05" and seat 2
    // as "01", so the returned category follows the seat and not the request. The _SM row permits
    // the block, otherwise the refusal would hide the category check.
    const std::vector<Caso> casos = {
        // _NEW_V2 always lets a blocked schedule pass.
        {"VerificarHorario_NEW_V2", "01", 3, false, "", "01"},
        {"VerificarHorario_SM", "01", 3, false, "Horário bloqueado.", "01"},
        {"VerificarHorario_SM", "01", 3, true, "", "01"},
        {"VerificarHorario_NEW", "01", 3, false, "Horário bloqueado.", ""},
        // A category the two-category bus lacks: the sold seat's category, no refusal.
        {"VerificarHorario_NEW_V2", "07", 13, false, "", "05"},
        {"VerificarHorario_NEW_V2", "07", 2, false, "", "01"},
        {"VerificarHorario_SM", "07", 13, true, "", "05"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.metodo) + " " + c.categoria + " " + std::to_string(c.poltrona));
        const Resposta r = chamar(c.metodo, c.categoria, c.poltrona, c.bloqueadoPermitido);
        EXPECT_EQ(r.resultado, c.resultado);
        EXPECT_EQ(r.categoria, c.categoriaDevolvida);
    }
    // The first version takes the caller's reference date and direction as given.
    auto v1 = [&](const char* sentido, bool bloqueadoPermitido) {
        // The line code comes first here, unlike in the later versions, and the reference date is
        // an argument of its own, months before the departure.
        return Chamar("VerificarHorario", {f.linhaCodigo.c_str(), f.codigo[0].c_str(), f.codigo[3].c_str(), "", "",
                                           sentido, "01", "hvDataSaida", "2030-01-15T08:00:00",
                                           "2029-06-01T00:00:00", 3, bloqueadoPermitido, 0});
    };
    // The two calls differ only in the flag, so the flag alone turns the refusal into a pass.
    EXPECT_EQ(v1("Ida", false), json::value("Horário bloqueado."));
    EXPECT_EQ(v1("Ida", true), json::value(""));
    // A direction that does not exist is raised as an error and not returned as a refusal text,
    // hence Erro in place of Chamar.
    EXPECT_EQ(Erro("VerificarHorario", {f.linhaCodigo.c_str(), f.codigo[0].c_str(), f.codigo[3].c_str(), "", "",
                                        "Norte", "01", "hvDataSaida", "2030-01-15T08:00:00",
                                        "2029-06-01T00:00:00", 3, false, 0}),
              "Valor inválido para a propriedade 'Sentido'.");
}

// Asks for the inner stretch, stops 1 to 2, of a line whose registered segment runs over the outer
// stops 0 to 3, so mapped and unmapped codes can't be confused.
TEST_F(VerificacaoTest, RouteSegmentMapsTheStretch) {
    TDados d(*db);
    TViagemTeste f(d);
    d.Inserir("VRK.LinhaRecurso",
              {{"Linha_Id", V(f.linha)}, {"Seccionamento_Id_Origem", V(f.secc[0])}, {"Seccionamento_Id_Destino", V(f.secc[3])}});
    // Returns just the four in-out codes and ignores the method's result, because the mapping
    // shows only in the codes.
    auto chamar = [&](const std::string& o, const std::string& dd, const char* e, const char* s) {
        auto r = Pdv.Call("TSMHorarios", "VerificarHorario_NEW",
                          {o.c_str(), dd.c_str(), e, s, f.linhaCodigo.c_str(), "Ida", "01", "hvDataSaida",
                           "2030-01-15T08:00:00", 3, false, false});
        std::vector<std::string> c;
        for (size_t i = 0; i < 4; ++i) c.push_back(json::value_to<std::string>(r.Out.at(i)));
        return c;
    };
    // Found: the segment's ends, and the caller's own stops as boarding and alighting,
    // whatever boarding codes it passed.
    EXPECT_EQ(chamar(f.codigo[1], f.codigo[2], "x", "y"),
              (std::vector<std::string>{f.codigo[0], f.codigo[3], f.codigo[1], f.codigo[2]}));
    // A line without that segment leaves the four codes as passed.
    d.Db().ExecSQL("DELETE FROM LinhaRecurso WHERE Linha_Id = " + std::to_string(f.linha));
    // The same call as before the deletion, so the missing segment row is the one thing that can
    // change the answer.
    EXPECT_EQ(chamar(f.codigo[1], f.codigo[2], "x", "y"),
              (std::vector<std::string>{f.codigo[1], f.codigo[2], "x", "y"}));
}

// Builds a connection of three legs over two trips and asks each connection check about it. The
// order in which the legs are inserted matters, since their ids decide which marked leg is chosen.
TEST_F(VerificacaoTest, ConnectionChecks) {
    TDados d(*db);
    TViagemTeste f(d);
    // The second trip runs the other way and at another hour, so an answer that names it can't be
    // mistaken for one about f.viagem.
    const int volta = f.NovaViagem(f.NovoHorario("Volta", "15:00:00"), "15:00:00", f.mapa, false);
    const int conexao = d.Inserir("VRK.HorarioConexao", {{"Descricao", V("Conexão de teste")},
                                                        {"Seccionamento_Id_Origem", V(f.secc[0])},
                                                        {"Seccionamento_Id_Destino", V(f.secc[3])}});
    // `inicial` and `final` are positions in f.secc, not ids. Every leg stores f.horario, the one
    // of the return trip too; only Viagem_Id tells the trips apart.
    auto trecho = [&](int viagem, int inicial, int final, int emitir) {
        return d.Inserir("VRK.HorarioConexaoTrecho", {{"HorarioConexao_Id", V(conexao)},
                                                      {"Horario_Id", V(f.horario)},
                                                      {"Viagem_Id", V(viagem)},
                                                      {"Seccionamento_Id_Inicial", V(f.secc[inicial])},
                                                      {"Seccionamento_Id_Final", V(f.secc[final])},
                                                      {"EmitirDescto", V(emitir)}});
    };
    // Without legs the answer is 0 and not an error.
    EXPECT_EQ(Chamar("VerificaHorarioConexaoDesconto", {conexao}), json::value(0));
    // The first leg has the lowest id but is unmarked, so picking the lowest id without looking at
    // EmitirDescto would give the wrong trip.
    trecho(f.viagem, 0, 1, 0);
    trecho(volta, 1, 2, 1);
    trecho(f.viagem, 2, 3, 1);
    // Two legs marked: the one with the lower leg id, as a trip id.
    EXPECT_EQ(Chamar("VerificaHorarioConexaoDesconto", {conexao}), json::value(volta));
    auto p = PacoteDe(Chamar("VerificaHorarioConexaoEmitiDescto", {conexao}));
    EXPECT_EQ(Colunas(*p), (std::vector<std::string>{"Viagem_Id", "Viagem_DataSaida", "Viagem_HoraSaida",
                                                     "Linha_Codigo", "CategoriaSAT", "Sentido"}));
    // Stops the test here when the row is missing, before the next lines read row 0.
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, "Viagem_Id").AsInteger(), volta);
    EXPECT_EQ(p->Value(0, "Sentido").AsString(), "Volta");
    // An unknown connection still answers with a packet, one without rows.
    EXPECT_EQ(PacoteDe(Chamar("VerificaHorarioConexaoEmitiDescto", {conexao + 1000000}))->RowCount(), 0u);

    // The return trip's leg runs from stop 1 to stop 2, so its destination is codigo[2], not the
    // end of the whole connection. A trip outside the connection gives an empty text.
    EXPECT_EQ(Chamar("VerificaDestinoDaViagemEmHorarioDeConexao", {conexao, volta}), json::value(f.codigo[2]));
    EXPECT_EQ(Chamar("VerificaDestinoDaViagemEmHorarioDeConexao", {conexao, f.viagem + 1000000}), json::value(""));

    // Only the latest situation counts, in any letter case.
    EXPECT_EQ(Chamar("VerificaHorarioConexao", {conexao}), json::value(false));
    struct Caso {
        const char* situacao;
        bool bloqueada;
    };
    for (const Caso& c : {Caso{"bloqueada", true}, Caso{"Normal", false}, Caso{"BLOQUEADA", true}}) {
        SCOPED_TRACE(c.situacao);
        // The rows pile up on one connection: "Normal" must win over the older "bloqueada", and
        // the third row over both. Reordering the cases would change what they prove.
        d.Inserir("VRK.HorarioConexaoSituacao", {{"HorarioConexao_Id", V(conexao)}, {"Situacao", V(c.situacao)}});
        EXPECT_EQ(Chamar("VerificaHorarioConexao", {conexao}), json::value(c.bloqueada));
    }
}

TEST_F(VerificacaoTest, KilometresOfAStretchAndTheFareDateRule) {
    TDados d(*db);
    TViagemTeste f(d);
    // Stops 1 and 3 span two sections of the test line, 200 km together.
    EXPECT_EQ(json::value_to<double>(Chamar("VerificaKmPercurso", {f.viagem, f.codigo[1].c_str(), f.codigo[3].c_str()})),
              200.0);
    // A stop code the trip does not have gives 0 and no error.
    EXPECT_EQ(json::value_to<double>(Chamar("VerificaKmPercurso", {f.viagem, "nenhum", f.codigo[3].c_str()})), 0.0);

    // A period covering the date but cancelled does not count; another valid one does.
    const char* data = "1991-05-10T00:00:00";
    // Checked before any row is written: nothing already in the database covers this date, so
    // later answers come from the rows below.
    EXPECT_EQ(Chamar("VendaPorDataViagemVigencia", {data}), json::value(false));
    const int regra = d.Inserir("VRK.RegrasPorData", {{"Descricao", V("Venda pela data")}, {"Tipo", V(2)}});
    const int cancelada = d.Inserir("VRK.Vigencia", {{"DataInicial", V("1991-01-01")}, {"DataFinal", V("1991-12-31")}});
    d.Inserir("VRK.RegrasPorDataVigencia", {{"RegrasPorData_Id", V(regra)}, {"Vigencia_Id", V(cancelada)}});
    // The period itself keeps its dates; a row in VigenciaCancel is what takes it out of the
    // count.
    d.Inserir("VRK.VigenciaCancel", {{"Vigencia_Id", V(cancelada)}});
    EXPECT_EQ(Chamar("VendaPorDataViagemVigencia", {data}), json::value(false));
    // Starts on the very day asked about and has no end, so it shows that the first day is
    // included and that a NULL end leaves the period open.
    const int valida = d.Inserir("VRK.Vigencia", {{"DataInicial", V("1991-05-10")}, {"DataFinal", Nulo()}});
    d.Inserir("VRK.RegrasPorDataVigencia", {{"RegrasPorData_Id", V(regra)}, {"Vigencia_Id", V(valida)}});
    EXPECT_EQ(Chamar("VendaPorDataViagemVigencia", {data}), json::value(true));
    // The day before lies only in the cancelled period, so the new period must not make it count.
    EXPECT_EQ(Chamar("VendaPorDataViagemVigencia", {"1991-05-09T00:00:00"}), json::value(false));
}

}  // namespace
