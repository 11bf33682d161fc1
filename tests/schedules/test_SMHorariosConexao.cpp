// The connection itineraries of the schedule module end to end over TCP: the legs with
// their fares per category, the connection discount on its leg, the totals, the legs
// without fares, the second version built from the schedule search, and the category of
// a seat.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/HorariosTeste.h"
#include "ModuloTeste.h"
#include "support/TarifasTeste.h"

namespace {

using namespace horariostest;

// Carregar hides the one difference between the two versions of the method, the sixth argument,
// and sorts the reply into packets, so each test only sets up stops, trips and fares and compares
// the result.
class ConexaoTest : public ModuloTest {
protected:
    // Legs and totals of one call; the totals variable goes in as `antes`.
    struct Itinerario {
        // Both pointers stay null when the method assigned nothing, so a test asserts them before
        // dereferencing. The raw JSON is kept beside them to tell "unassigned" from "left as the
        // caller sent it".
        std::shared_ptr<const platform::DataPacket> pernas, totais;
        json::value resultado, totalizacao;
    };
    Itinerario Carregar(const char* metodo, const std::string& conexao, const std::string& o, const std::string& d,
                        json::value antes = json::value("antes")) {
        json::array args = {conexao.c_str(), o.c_str(), d.c_str(), "", ""};
        // Compared as std::string, because == on two const char* would compare addresses and not
        // text.
        if (std::string(metodo) == "CarregarHorariosConexao_V2") {
            // The second version takes a session object where the first takes the agency code. The
            // user id is read from Operador at this moment, so a test that changes the operator
            // must do so before calling Carregar.
            json::object sessao = {{"type", "uTipo.TSessao"},
                                   {"id", 7},
                                   {"fields",
                                    {{"Usuario_Id", Operador.Usuario_Id},
                                     {"Seccionamento_Id", 1},
                                     {"Seccionamento_Codigo", "0001"}}}};
            args.push_back(sessao);
        } else {
            args.push_back("0001");
        }
        args.push_back(antes);
        auto r = Pdv.Call("TSMHorarios", metodo, args);
        Itinerario it;
        it.resultado = r.Result;
        // A reply without a var parameter is recorded as a failure and the function goes on, since
        // it has to return a value; totalizacao then stays JSON null and totais stays null.
        if (r.Out.empty()) ADD_FAILURE() << "sem var: " << r.Result;
        else it.totalizacao = r.Out.at(0);
        if (!NaoAtribuido(r.Result)) it.pernas = PacoteDe(r.Result);
        // The is_object test comes first because untouched totals are still the string "antes",
        // which is not a packet.
        if (it.totalizacao.is_object() && !NaoAtribuido(it.totalizacao)) it.totais = PacoteDe(it.totalizacao);
        return it;
    }
};

TEST_F(ConexaoTest, LegsPricedPerCategoryWithTheConnectionDiscount) {
    TDados d(*db);
    TViagemTeste f(d);
    // Leg 1 (the discount leg) A->B on the fixture's two-category bus; leg 2 B->D on a
    // 09:00 trip of three categories.
    const int mapa3 = MapaTresCategorias(d);
    const int h2 = f.NovoHorario("Ida", "09:00:00");
    const int v2 = f.NovaViagem(h2, "09:00:00", mapa3);
    // Perna takes the schedule, the trip, the indexes of the first and last stop of the leg, and
    // whether it is the discount leg. The order of the calls is the order of the legs, checked
    // below as Ordem 1 and 2.
    TConexaoTeste c(d, f);
    c.Perna(f.horario, f.viagem, 0, 1, true);
    c.Perna(h2, v2, 1, 3, false);
    Tarifa(d, f, 0, 1, "01", 100.00);
    Tarifa(d, f, 0, 1, "05", 120.00);
    // The last argument is an amount on top of the fare: 60.00 + 5.00 is expected as 65,00.
    // Category 03 comes after 05 here and in the expected list, which is therefore not sorted by
    // category code.
    Tarifa(d, f, 1, 3, "01", 60.00, 5.00);
    Tarifa(d, f, 1, 3, "05", 70.00, 5.00);
    Tarifa(d, f, 1, 3, "03", 80.00, 5.00);
    // A connection-only rule of 10 % on the line; the legs' own searches do not see it.
    d.Inserir("VRK.DescontoRegra", {{"Tipo", V("Efetivo")},
                                    {"Descricao", V("Conexão")},
                                    {"Percentagem", V(10)},
                                    {"TipoTarifa", V("Cheia")},
                                    {"Linha_Codigo", V(f.linhaCodigo)},
                                    {"ExclusivoConexao", V(1)}});

    const Itinerario it = Carregar("CarregarHorariosConexao", std::to_string(c.id), f.codigo[0], f.codigo[3]);
    ASSERT_TRUE(it.pernas && it.totais);
    // The column count and the place of one column are pinned, so a column added, removed or moved
    // ahead of position 27 shows up here.
    ASSERT_EQ(it.pernas->FieldCount(), 57u);
    EXPECT_EQ(it.pernas->Field(27).Name, "ListaTarifaCategoria");
    ASSERT_EQ(it.pernas->RowCount(), 2u);
    struct Esperado {
        int viagem;
        const char* lista;
        const char* visualizar;
        double tarifa;
        const char* codigos[4];
    };
    // Leg 1 loses the 10 %: 100.00 becomes 90.00 and 120.00 becomes 108.00. Leg 2 is not the
    // discount leg and shows fare plus 5.00: 65.00, 75.00 and 85.00. The single Tarifa of each leg
    // is 108.00 and 85.00. The code pointers borrow from f, which outlives the table.
    const Esperado esperado[] = {
        {f.viagem, "01=90,00;05=108,00", "90,00 | 108,00", 108.00, {f.codigo[0].c_str(), f.codigo[1].c_str(), f.codigo[0].c_str(), f.codigo[1].c_str()}},
        {v2, "01=65,00;05=75,00;03=85,00", "65,00 | 75,00 | 85,00", 85.00,
         {f.codigo[1].c_str(), f.codigo[3].c_str(), f.codigo[1].c_str(), f.codigo[3].c_str()}},
    };
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const auto& p = *it.pernas;
        EXPECT_EQ(p.Value(i, "Ordem").AsInteger(), int(i + 1));
        EXPECT_EQ(p.Value(i, "Viagem_Id").AsInteger(), esperado[i].viagem);
        EXPECT_EQ(p.Value(i, "ListaTarifaCategoria").AsString(), esperado[i].lista);
        EXPECT_EQ(p.Value(i, "TarifaVisualizar").AsString(), esperado[i].visualizar);
        EXPECT_EQ(p.Value(i, "Tarifa").AsCurrency(), platform::Currency::FromDouble(esperado[i].tarifa));
        const char* cols[] = {"Origem_Codigo", "Destino_Codigo", "Embarque_Codigo", "Desembarque_Codigo"};
        // Stop codes travel in four characters.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(p.Value(i, cols[k]).AsString(), std::string(esperado[i].codigos[k]).substr(0, 4));
    }
    EXPECT_EQ(it.pernas->Value(0, "CategVisualizar").AsString(), "CONV,EXEC");
    const auto& t = *it.totais;
    EXPECT_EQ(Colunas(t), (std::vector<std::string>{"ReceitaTotalConexao", "KmTotalConexao", "ReceitaKmConexao",
                                                    "TarifaConexao", "TempoTotalConexao"}));
    ASSERT_EQ(t.RowCount(), 1u);
    // The sum of the two legs' Tarifa: 108.00 + 85.00. The other categories do not enter it.
    EXPECT_EQ(t.Value(0, "TarifaConexao").AsCurrency(), platform::Currency::FromDouble(193.00));
    // One minute a kilometre: 100 from A to B plus 200 from B to D. Leg times are added up, and
    // the departures at 08:00 and 09:00 play no part in it.
    EXPECT_EQ(t.Value(0, "TempoTotalConexao").AsInteger(), 300);

    // Without a marked leg every leg keeps its own discount: no 10 % anywhere.
    d.Db().ExecSQL("UPDATE HorarioConexaoTrecho SET EmitirDescto = 0 WHERE HorarioConexao_Id = " +
                   std::to_string(c.id));
    const Itinerario sem = Carregar("CarregarHorariosConexao", std::to_string(c.id), f.codigo[0], f.codigo[3]);
    ASSERT_TRUE(sem.pernas);
    // The same rule and fares as before, so the return to 100,00 and 120,00 comes from the cleared
    // mark alone.
    EXPECT_EQ(sem.pernas->Value(0, "ListaTarifaCategoria").AsString(), "01=100,00;05=120,00");
}

TEST_F(ConexaoTest, NoLegsAndLegsWithoutFares) {
    TDados d(*db);
    TViagemTeste f(d);
    TConexaoTeste c(d, f);
    c.Perna(f.horario, f.viagem, 0, 3, true);
    // Between other stops the connection has no legs: nothing, and the caller's totals stay.
    const Itinerario nada = Carregar("CarregarHorariosConexao", std::to_string(c.id), f.codigo[1], f.codigo[3]);
    EXPECT_TRUE(NaoAtribuido(nada.resultado));
    EXPECT_EQ(nada.totalizacao, json::value("antes"));
    // A connection id that is not a number reaches the client as a conversion error; it is not
    // treated as a connection without legs.
    EXPECT_EQ(Erro("CarregarHorariosConexao", {"12x", f.codigo[0].c_str(), f.codigo[3].c_str(), "", "", "0001", "antes"}),
              "'12x' não é um valor inteiro válido");
    // Another agency's code is refused on the operator's session.
    EXPECT_FALSE(Erro("CarregarHorariosConexao", {std::to_string(c.id).c_str(), f.codigo[0].c_str(),
                                                  f.codigo[3].c_str(), "", "", "0045", "antes"})
                     .empty());

    // This method takes neither an agency nor a totals variable, hence the five arguments.
    auto lista = Chamar("CarregarListaHorariosConexao",
                        {std::to_string(c.id).c_str(), f.codigo[0].c_str(), f.codigo[3].c_str(), "", ""});
    auto p = PacoteDe(lista);
    ASSERT_EQ(p->FieldCount(), 40u);
    ASSERT_EQ(p->RowCount(), 1u);
    // No fare is registered in this test. The fare still comes as zero, while Poltronas comes as
    // null, so a reader of the packet has to handle the two differently.
    EXPECT_EQ(p->Value(0, "Tarifa").AsCurrency(), platform::Currency());
    EXPECT_EQ(p->Value(0, "PoltronaEspecialDeficiente").AsInteger(), 0);
    EXPECT_TRUE(p->Value(0, "Poltronas").IsNull());
    EXPECT_EQ(p->Value(0, "Embarque_Codigo").AsString(), f.codigo[0].substr(0, 4));
    EXPECT_TRUE(NaoAtribuido(Chamar("CarregarListaHorariosConexao",
                                    {std::to_string(c.id).c_str(), f.codigo[1].c_str(), f.codigo[3].c_str(), "", ""})));
    // Arguments that name nothing still give an unassigned result here, not an error.
    EXPECT_TRUE(NaoAtribuido(Chamar("CarregarHorarios", {"a", "b", "c", "d", "2030-01-15T00:00:00", true})));
}

TEST_F(ConexaoTest, SecondVersionListsEverySchedulePerLeg) {
    TDados d(*db);
    TViagemTeste f(d);
    // Two schedules of the line leave at 08:00: the first leg's search finds both; the
    // second leg runs at 09:00.
    const int h2 = f.NovoHorario("Ida", "08:00:00");
    const int v2 = f.NovaViagem(h2, "08:00:00", 0);
    const int h3 = f.NovoHorario("Ida", "09:00:00");
    const int v3 = f.NovaViagem(h3, "09:00:00", 0);
    TConexaoTeste c(d, f);
    c.Perna(f.horario, f.viagem, 0, 1, false);
    c.Perna(h3, v3, 1, 3, false);
    Tarifa(d, f, 0, 1, "01", 50.00);
    Tarifa(d, f, 1, 3, "01", 70.00);
    // The session was opened for another operator, so it is closed and opened again once the new
    // user is set. Carregar also sends this id in its session object, which keeps the two in
    // agreement.
    Operador.Usuario_Id = UsuarioComPerfil(d, {});
    Pdv.Close();
    Conectar(Pdv);
    const Itinerario it = Carregar("CarregarHorariosConexao_V2", std::to_string(c.id), f.codigo[0], f.codigo[3]);
    ASSERT_TRUE(it.pernas && it.totais) << it.resultado;
    ASSERT_EQ(it.pernas->FieldCount(), 123u);
    // Two schedules for the first leg plus one for the second.
    ASSERT_EQ(it.pernas->RowCount(), 3u);
    std::vector<int> primeira = {int(it.pernas->Value(0, "Viagem_Id").AsInteger()),
                                 int(it.pernas->Value(1, "Viagem_Id").AsInteger())};
    // The order of the two schedules within a leg is not fixed, so their ids are sorted; the
    // expected pair relies on v2 having been inserted after f.viagem. The order of the legs is
    // fixed: row 2 has to be the second leg.
    std::sort(primeira.begin(), primeira.end());
    EXPECT_EQ(primeira, (std::vector<int>{f.viagem, v2}));
    EXPECT_EQ(it.pernas->Value(2, "Viagem_Id").AsInteger(), v3);
    EXPECT_EQ(it.pernas->Value(2, "Conexao_Id").AsInteger(), c.id);
    // Every row adds to the totals: the leg found twice counts twice.
    platform::Currency soma;
    for (size_t i = 0; i < 3; ++i) soma += it.pernas->Value(i, "Tarifa").AsCurrency();
    EXPECT_EQ(it.totais->Value(0, "TarifaConexao").AsCurrency(), soma);
    // The first leg's 100 minutes come in twice, which makes 400 where the journey itself takes
    // 300.
    EXPECT_EQ(it.totais->Value(0, "TempoTotalConexao").AsInteger(), 100 + 100 + 200);
}

TEST_F(ConexaoTest, CategoryOfASeat) {
    TDados d(*db);
    TViagemTeste f(d);
    struct Caso {
        int poltrona;
        const char* categoria;
    };
    // Seats 12 and 13 sit on either side of the change of category, and 1 and 16 are the ends of
    // the 16-seat map.
    for (const Caso& c : {Caso{1, "01"}, Caso{12, "01"}, Caso{13, "05"}, Caso{16, "05"}}) {
        SCOPED_TRACE(c.poltrona);
        EXPECT_EQ(Chamar("CarregarCategoriaPoltrona", {f.viagem, c.poltrona}), json::value(c.categoria));
    }
    // A trip that does not exist gives an empty category and no error. The large offset moves the
    // id past those in the table.
    EXPECT_EQ(Chamar("CarregarCategoriaPoltrona", {f.viagem + 1000000, 1}), json::value(""));
}

}  // namespace
