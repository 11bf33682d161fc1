// The schedule search against the private database: on a fixture line A-B-C-D with two
// departures and two connections A -> D, the rows, their order and every completion
// (restrictions, states, stoppage, floors, special seats, via, cashback), then the
// filters that decide which departures are answered at all.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/HorariosTeste.h"
#include "schedules/KaHorario.h"
#include "support/TestDb.h"

namespace {

using namespace horariostest;

// Runs the schedule search against freshly inserted rows and compares the departures it answers,
// their order and the details filled into them. The struct extends the 08:00 fixture trip with a
// 09:00 schedule and trip, two connections and a sale restriction, and keeps the new ids for the
// expected tables. A test inserts its own extra rows, lets Preparar aim a search from A to D,
// overrides single inputs and calls Executar. The rows have to be in place before Executar,
// because the result list is read straight afterwards.
struct Cenario {
    explicit Cenario(TDados& d) : f(d) {
        h2 = f.NovoHorario("Ida", "09:00:00");
        v2 = f.NovaViagem(h2, "09:00:00", f.mapa);
        // Connection 1 rides the 08:00 trip, whose direct sale is restricted: dropped.
        c1 = Conexao(d, f.horario, f.viagem, h2, v2);
        // Connection 2 rides the 09:00 trip on both legs: kept.
        c2 = Conexao(d, h2, v2, h2, v2);
        // The restriction has two effects in the expected rows: the direct 08:00 departure stays
        // and carries this text in Viagem_Restrita, while connection 1, whose first leg rides that
        // trip, gives no row.
        d.Inserir("VRK.ViagemRestricaoVenda",
                  {{"Viagem_Id", V(f.viagem)}, {"Mensagem", V("Venda só no guichê.")}});
    }
    // Builds a connection from A to D with a change at B: ha and va ride A to B, hb and vb ride B
    // to D. The parent row goes in first because both legs store its id, which the search later
    // reports as Conexao_Id.
    int Conexao(TDados& d, int ha, int va, int hb, int vb) {
        const int c = d.Inserir("VRK.HorarioConexao", {{"Descricao", V("Conexão de teste")},
                                                       {"Seccionamento_Id_Origem", V(f.secc[0])},
                                                       {"Seccionamento_Id_Destino", V(f.secc[3])}});
        d.Inserir("VRK.HorarioConexaoTrecho", {{"HorarioConexao_Id", V(c)},
                                               {"Horario_Id", V(ha)},
                                               {"Viagem_Id", V(va)},
                                               {"Seccionamento_Id_Inicial", V(f.secc[0])},
                                               {"Seccionamento_Id_Final", V(f.secc[1])}});
        d.Inserir("VRK.HorarioConexaoTrecho", {{"HorarioConexao_Id", V(c)},
                                               {"Horario_Id", V(hb)},
                                               {"Viagem_Id", V(vb)},
                                               {"Seccionamento_Id_Inicial", V(f.secc[1])},
                                               {"Seccionamento_Id_Final", V(f.secc[3])}});
        return c;
    }
    // A search of the fixture's journey A -> D on its departure date.
    void Preparar(TKaHorarioBusca& b, platform::Connection& db) const {
        // The search is given a plain pointer, so the connection has to outlive it. Boarding,
        // alighting and hour are left unset; a case that needs them sets them after this call.
        b.Connection = &db;
        b.Origem = f.codigo[0];
        b.Destino = f.codigo[3];
        b.DataViagem = DataSaida();
    }
    TViagemTeste f;
    int h2 = 0, v2 = 0, c1 = 0, c2 = 0;
};

TEST(KaHorarioBuscaTest, RowsAndTheirCompletions) {
    auto db = velumar::test::OpenTestDb();
    TDados d(*db);
    Cenario s(d);
    TViagemTeste& f = s.f;
    // The 08:00 schedule is blocked for agencies; the 09:00 one stops that day.
    d.Inserir("VRK.HorarioSituacao", {{"Horario_Id", V(f.horario)},
                                      {"DataSituacao", V("2029-01-01")},
                                      {"Situacao", V("Bloqueado")},
                                      {"TipoBloqueio", V("Agência")}});
    // The stoppage ends on 2030-01-15, the travel date itself, so the flag expected on the 09:00
    // row also shows that the last day counts.
    d.Inserir("VRK.HorarioParalisacao",
              {{"Horario_Id", V(s.h2)}, {"DataInicial", V("2030-01-10")}, {"DataFinal", V("2030-01-15")}});
    // Seat 123 on the upper floor; special seats of the 08:00 trip; the line's via and
    // the 09:00 schedule's own.
    d.Inserir("VRK.MapaPoltronaItem", {{"MapaPoltrona_Id", V(f.mapa)},
                                       {"Numero", V(123)},
                                       {"Linha", V(9)},
                                       {"Coluna", V(1)},
                                       {"Andar", V(2)}});
    const int idoso = d.Inserir("VRK.ViagemPoltronaEspecial",
                                {{"Viagem_Id", V(f.viagem)}, {"Tipo", V("Idoso")}, {"Quantidade", V(2)}});
    // Seat 4 goes in before seat 3, so the expected list 03, 04 depends on sorting and two-digit
    // padding, not on insertion order.
    d.Inserir("VRK.ViagemPoltronaEspecialNumero",
              {{"ViagemPoltronaEspecial_Id", V(idoso)}, {"Poltrona", V("4")}});
    d.Inserir("VRK.ViagemPoltronaEspecialNumero",
              {{"ViagemPoltronaEspecial_Id", V(idoso)}, {"Poltrona", V("3")}});
    d.Inserir("VRK.ViagemPoltronaEspecial",
              {{"Viagem_Id", V(f.viagem)}, {"Tipo", V("Ação promocional")}, {"Quantidade", V(1)}});
    for (int i : {1, 2})
        d.Inserir("VRK.LinhaVia", {{"Linha_Id", V(f.linha)}, {"Seccionamento_Id", V(f.secc[i])}});
    // A via of the schedule's own replaces the line's instead of adding to it: the 09:00 row is
    // expected to show only Parada C, while the 08:00 row, having none, shows B and C.
    d.Inserir("VRK.HorarioVia", {{"Horario_Id", V(s.h2)}, {"Seccionamento_Id", V(f.secc[2])}});
    d.Inserir("VRK.Cashback", {{"Linha_Id", V(f.linha)},
                               {"Descricao", V("Volte com 5")},
                               {"Valor", V(5)},
                               {"Emissor", V("agência")}});

    TKaHorarioBusca b;
    s.Preparar(b, *db);
    b.ConsultarCashBack = true;
    b.AgenciaEmitente = f.codigo[0];
    ASSERT_TRUE(b.Executar());

    struct Linha {
        int horario, viagem, conexao;
        const char* restrita;
    };
    // Order is part of the expectation. The last two rows share schedule and trip, so only
    // Conexao_Id tells them apart; 0 marks a direct departure.
    const std::vector<Linha> esperado = {
        {f.horario, f.viagem, 0, "Venda só no guichê."},
        {s.h2, s.v2, 0, ""},
        {s.h2, s.v2, s.c2, ""},
    };
    ASSERT_EQ(b.Horarios().size(), esperado.size());
    for (size_t i = 0; i < esperado.size(); ++i) {
        SCOPED_TRACE(i);
        const TKaHorario& h = *b.Horarios()[i];
        EXPECT_EQ(h.Id, esperado[i].horario);
        EXPECT_EQ(h.Viagem_Id, esperado[i].viagem);
        EXPECT_EQ(h.Conexao_Id, esperado[i].conexao);
        EXPECT_EQ(h.Viagem_Restrita, esperado[i].restrita);
        EXPECT_EQ(h.Linha->Codigo, f.linhaCodigo);
        EXPECT_EQ(h.TipoVeiculo->CategoriaSAT_Lista, "01,05");
        EXPECT_EQ(h.TipoVeiculo->Categoria_DescricaoReduzida_Lista, "CONV,EXEC");
        EXPECT_TRUE(h.CashBack_Ativo);
        EXPECT_EQ(h.CashBack_Descricao, "Volte com 5");
    }
    const TKaHorario& oito = *b.Horarios()[0];
    const TKaHorario& nove = *b.Horarios()[1];
    EXPECT_EQ(oito.Viagem_Situacao, "Bloqueada");
    EXPECT_EQ(oito.Viagem_TipoBloqueio, "Agência");
    EXPECT_FALSE(oito.Horario_Paralisado);
    EXPECT_TRUE(nove.Horario_Paralisado);
    EXPECT_EQ(nove.Viagem_Situacao, "");
    // Each seat is two digits followed by CR LF, the last one included, so a change of separator
    // or a trimmed ending breaks this comparison.
    EXPECT_EQ(oito.ListaPoltronasAndar1,
              "01\r\n02\r\n03\r\n04\r\n05\r\n06\r\n07\r\n08\r\n09\r\n10\r\n11\r\n12\r\n");
    EXPECT_EQ(oito.ListaPoltronasAndar2, "13\r\n14\r\n15\r\n16\r\n12\r\n");  // 123 cut to two digits
    EXPECT_EQ(*oito.PoltronaEspecialIdoso, (std::vector<std::string>{"03", "04"}));
    EXPECT_EQ(oito.BuscarQuantidade("Idoso"), 2);
    // The promotional kind has a quantity of 1 but no seat-number rows, so the answer comes from
    // Quantidade and not from counting seats. The argument names no inserted kind and the result
    // is still 1.
    EXPECT_EQ(oito.BuscarQuantidadeAcaoPromo("ignorado"), 1);
    EXPECT_TRUE(nove.PoltronaEspecialIdoso->empty());
    EXPECT_EQ(*oito.Via, (std::vector<std::string>{"Parada B", "Parada C"}));
    EXPECT_EQ(*nove.Via, (std::vector<std::string>{"Parada C"}));
    // oito and nove refer to rows of this list, so they must not be read after this call. The
    // connection pointer goes too, and has to be set again before another search.
    b.Limpar();
    EXPECT_TRUE(b.Horarios().empty());
    EXPECT_EQ(b.Connection, nullptr);
}

TEST(KaHorarioBuscaTest, WhichDeparturesAreAnswered) {
    auto db = velumar::test::OpenTestDb();
    TDados d(*db);
    Cenario s(d);
    TViagemTeste& f = s.f;
    const int semViagem = f.NovoHorario("Ida", "20:00:00");
    const int volta = f.NovoHorario("Volta", "15:00:00");
    // Cancelling the 09:00 trip removes its direct row under the default validation, but the
    // connection that rides it stays: the first case expects {s.h2, s.c2} without {s.h2, 0}, the
    // second expects both.
    d.Inserir("VRK.ViagemSituacao",
              {{"Viagem_Id", V(s.v2)}, {"DataSituacao", V("2029-01-01")}, {"Situacao", V("Cancelada")}});
    struct Caso {
        const char* nome;
        std::function<void(TKaHorarioBusca&)> preparar;
        std::vector<std::pair<int, int>> esperado;  // schedule, connection
    };
    const std::vector<Caso> casos = {
        {"default: cancelled left out", nullptr, {{f.horario, 0}, {s.h2, s.c2}, {semViagem, 0}}},
        {"cancelled included",
         [](TKaHorarioBusca& b) { b.Validacao = {hvFrequencia}; },
         {{f.horario, 0}, {s.h2, 0}, {s.h2, s.c2}, {semViagem, 0}}},
        {"a departure time",
         [](TKaHorarioBusca& b) { b.HoraSaida = platform::EncodeTime(20, 0, 0); },
         {{semViagem, 0}}},
        {"a stretch",
         [&](TKaHorarioBusca& b) {
             b.Embarque = f.codigo[1];
             b.Desembarque = f.codigo[2];
         },
         // the direct rows travel from B, 100 km after the connection's departure
         {{s.h2, s.c2}, {f.horario, 0}, {semViagem, 0}}},
        {"the way back",
         [&](TKaHorarioBusca& b) {
             b.Origem = f.codigo[3];
             b.Destino = f.codigo[0];
         },
         {{volta, 0}}},
        {"a line of another code", [&](TKaHorarioBusca& b) { b.Linha = d.Codigo("X"); }, {}},
        // A code holding a quote stays one value: it matches no line and no stop.
        {"a quote in the line", [](TKaHorarioBusca& b) { b.Linha = "' OR ''='"; }, {}},
        {"a quote in the origin", [](TKaHorarioBusca& b) { b.Origem = "' OR ''='"; }, {}},
        {"charter only", [](TKaHorarioBusca& b) { b.MostrarSomenteHorarioFretamento = true; }, {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // A new object per case keeps one case's filters out of the next; the database rows are
        // shared by the whole table.
        TKaHorarioBusca b;
        s.Preparar(b, *db);
        // Runs after Preparar so that the case's values win. The first case holds an empty
        // function, which would throw if it were called.
        if (c.preparar) c.preparar(b);
        EXPECT_EQ(b.Executar(), !c.esperado.empty());
        std::vector<std::pair<int, int>> obtido;
        for (const auto& h : b.Horarios()) obtido.emplace_back(h->Id, h->Conexao_Id);
        EXPECT_EQ(obtido, c.esperado);
    }
    // A charter line is answered only to a charter search.
    d.Db().ExecSQL("UPDATE Linha SET Tipo = 'Fretamento' WHERE Id = " + std::to_string(f.linha));
    // The line has just been turned into a charter line, so this part has to follow the table,
    // whose rows are expected for the line as the fixture made it.
    TKaHorarioBusca regular;
    s.Preparar(regular, *db);
    EXPECT_FALSE(regular.Executar());
    TKaHorarioBusca fretamento;
    s.Preparar(fretamento, *db);
    fretamento.MostrarSomenteHorarioFretamento = true;
    EXPECT_TRUE(fretamento.Executar());
    EXPECT_EQ(fretamento.Horarios().front()->Linha_Tipo, "Fretamento");

    // The direction is checked without a connection. Letter case does not matter, and an empty
    // text is accepted here although TKaHorarioVerifica refuses it.
    TKaHorarioBusca b;
    EXPECT_NO_THROW(b.SetSentido("volta"));
    EXPECT_NO_THROW(b.SetSentido(""));
    try {
        b.SetSentido("Circular");
        ADD_FAILURE() << "aceitou Circular";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Valor inválido para a propriedade 'Sentido'.");
    }
}

}  // namespace
