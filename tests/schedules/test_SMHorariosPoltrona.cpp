// Seat status and seat checks end to end over TCP: the state of a seat in the session's
// last seat map and its short list of names, the free-seat count, the database's seat
// check (never an error), the reservations on a seat and who may see them, the vehicle
// category and floor of a seat, and a schedule's special seats with their sale rules.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/HorariosTeste.h"
#include "ModuloTeste.h"
#include "base/KaUtils.h"

namespace {

using namespace horariostest;

// Each test inserts its own rows through TDados and a departure through TViagemTeste, then calls
// the server with Chamar, Erro or Pdv.Call and compares the JSON result or the unpacked packet.
// Rows have to be in place before the call that reads them. In the first test the order of calls
// matters as well, because the seat answers come from the map the session loaded last.
class PoltronaTest : public ModuloTest {
protected:
    // A ticket of the fixture's departure between two of its stops.
    int Bilhete(TDados& d, const TViagemTeste& f, int poltrona, const char* tipo, const char* tarifa, int de,
                int ate, const char* modelo = "BPE") {
        // Shared by all tests in the process, so two tickets never carry the same number. The
        // first call yields "0000000001".
        static int numero = 0;
        // de and ate are indexes into f.codigo and set only boarding and landing; the selling
        // agency stays stop 0. The seat is stored as two-digit text, so 3 becomes "03".
        return d.Inserir("DaROD.MSGPA50", {{"Codigo", V(f.empresa)},
                                           {"Modelo", V(modelo)},
                                           {"Serie", V("001")},
                                           {"Bilhete", V(PadZerosInt(++numero, 10))},
                                           {"Empresa", V(f.empresa)},
                                           {"CodLin", V(f.linhaCodigo)},
                                           {"Sentido", V("1")},
                                           {"Saida", V(kDataSaida)},
                                           {"HorInic", V("08:00:00")},
                                           {"Viagem", V(kDataSaida)},
                                           {"HorPart", V("08:00:00")},
                                           {"TipoBilh", V(tipo)},
                                           {"Tipo", V("00")},
                                           {"Tarifa", V(tarifa)},
                                           {"Poltrona", V(PadZerosInt(poltrona, 2))},
                                           {"CodAgExt", V(f.codigo[0])},
                                           {"CodEmb", V(f.codigo[de])},
                                           {"Desemb", V(f.codigo[ate])},
                                           {"SitBilh", V("N")}});
    }
    // Asks for the stretch from stop 0 to stop 1, with stop 0 passed again as the last argument. A
    // nonzero viagem makes the session load that trip's map; with horario and viagem both 0 the
    // count comes from the map it already holds.
    json::value Quantidade(const TViagemTeste& f, int horario, int viagem) {
        return Chamar("QuantidadePoltronaLivre",
                      {horario, viagem, "2030-01-15T00:00:00", json::value(f.codigo[0]), json::value(f.codigo[1]),
                       json::value(f.codigo[0])});
    }
};

// The sequence is the point here: ask with no map, insert the seat rows, load the map through
// Quantidade, then ask seat by seat. Rows inserted after the load would not show in the seat
// answers. Of the 16 seats, 2, 3, 4, 5 and 7 drop out of the count and 6 stays in, which gives 11.
TEST_F(PoltronaTest, StateAvailabilityAndCountComeFromTheSessionsLastMap) {
    TDados d(*db);
    TViagemTeste f(d);
    // Before any map the session answers from an empty one, without the database.
    EXPECT_EQ(Chamar("BuscarSituacaoPoltrona", {1}), json::value(""));
    // With an empty map a seat is reported as not available and the count is 0; neither call
    // raises an error.
    EXPECT_EQ(Chamar("PoltronaDisponivel", {1}), json::value(false));
    EXPECT_EQ(Quantidade(f, 0, 0), json::value(0));

    // Seat 2 kept for young passengers, 3 sold, 4 an elderly passenger's, 5 a reservation
    // the selling agency may use, 6 sold further on, 7 another agency's quota.
    const int jovem = d.Inserir("VRK.ViagemPoltronaEspecial",
                                {{"Viagem_Id", V(f.viagem)}, {"Tipo", V("Jovem")}, {"Quantidade", V(1)}});
    // The seat number hangs on the special-seat entry through its id and is stored as text, unlike
    // the integer seat of the quota item below.
    d.Inserir("VRK.ViagemPoltronaEspecialNumero", {{"ViagemPoltronaEspecial_Id", V(jovem)}, {"Poltrona", V("2")}});
    // Stops 0 to 3 cover the queried stretch 0 to 1, so the seat counts as sold there.
    Bilhete(d, f, 3, "01", "90.00", 0, 3);
    // Same stretch as seat 3; the ticket type "11" and the zero fare are what set it apart and
    // lead to mlPassIdoso.
    Bilhete(d, f, 4, "11", "0.00", 0, 3);
    // The model RESERVA makes this a reservation. Its agency is stop 0, the same one that asks, so
    // the seat stays available to it.
    Bilhete(d, f, 5, "01", "90.00", 0, 1, "RESERVA");
    // Boarding at stop 2 comes after the queried stretch has ended at stop 1, so the seat can
    // still be used on that stretch and remains in the count.
    Bilhete(d, f, 6, "01", "90.00", 2, 3);
    // The quota belongs to the agency at stop 2 while the queries come from stop 0, which is why
    // seat 7 is refused.
    const int cota = d.Inserir("VRK.HorarioCota",
                               {{"Horario_Id", V(f.horario)}, {"Seccionamento_Id_Agencia", V(f.secc[2])},
                                {"Tipo", V("Reserva")}});
    // Ties the quota to the validity period of the fixture's departure.
    d.Inserir("VRK.HorarioCotaVigencia", {{"HorarioCota_Id", V(cota)}, {"Vigencia_Id", V(f.vigencia)}});
    d.Inserir("VRK.HorarioCotaItem", {{"HorarioCota_Id", V(cota)}, {"Poltrona", V(7)}});

    // Free and occupancy states count; the reserved ones do not, though available.
    EXPECT_EQ(Quantidade(f, 0, f.viagem), json::value(16 - 5));

    struct Caso {
        int poltrona;
        const char* situacao;
        bool disponivel;
    };
    // Name and availability are checked separately because an empty name does not decide: seats 1
    // and 2 are empty and available, seat 7 is empty and refused. Seat 99 is not in the map and
    // gets the same answer as seat 7.
    for (const Caso& c : std::vector<Caso>{
             {1, "", true},
             {2, "", true},  // mlReservaJovem reads as empty here
             {3, "mlVendida", false},
             {4, "mlPassIdoso", false},
             {5, "mlResDisp", true},
             {7, "", false},  // mlCota
             {99, "", false},
         }) {
        SCOPED_TRACE(c.poltrona);
        EXPECT_EQ(Chamar("BuscarSituacaoPoltrona", {c.poltrona}), json::value(c.situacao));
        EXPECT_EQ(Chamar("PoltronaDisponivel", {c.poltrona}), json::value(c.disponivel));
    }
    // rfind with position 0 matches only at the start of the string, so this checks the prefix
    // mlAprov and leaves the rest of the text open. That is why seat 6 is not in the table above.
    const std::string seis = json::value_to<std::string>(Chamar("BuscarSituacaoPoltrona", {6}));
    EXPECT_EQ(seis.rfind("mlAprov", 0), 0u) << seis;

    // The seat-map packet names the states this short list leaves empty.
    auto out = Pdv.Call("TSMHorarios", "CarregarMapaPoltrona",
                        {nullptr, nullptr, nullptr, nullptr, 0, f.viagem, "2030-01-15T00:00:00",
                         json::value(f.codigo[0]), json::value(f.codigo[1]), json::value(f.codigo[0]), 0, 0, ""})
                   .Out;
    auto st = PacoteDe(out[3]);
    // Keyed by seat number so the checks do not depend on row order. A seat missing from the
    // packet would read as an empty string and fail the comparisons below.
    std::map<int, std::string> situacao;
    for (size_t i = 0; i < st->RowCount(); ++i)
        situacao[st->Value(i, "Poltrona").AsInteger()] = st->Value(i, "Situacao").AsString();
    EXPECT_EQ(situacao[2], "mlReservaJovem");
    EXPECT_EQ(situacao[7], "mlCota");

    // Both ids 0 keep the last map and its count.
    EXPECT_EQ(Quantidade(f, 0, 0), json::value(16 - 5));
}

// The caller gets false both for a refusal and for a failure in the database. The first and third
// cases use the same free seat 2 and differ only in FSentido, so the overlong text alone turns
// true into false.
TEST_F(PoltronaTest, SeatCheckAnswersFalseOnRefusalAndOnDatabaseError) {
    TDados d(*db);
    TViagemTeste f(d);
    // Sold from stop 0 to 3, which covers the stretch 0 to 2 asked for below.
    Bilhete(d, f, 3, "01", "90.00", 0, 3);
    // Builds the seat object in its serialized form. Date and time travel in separate fields;
    // 1899-12-30 is day zero of a Delphi TDateTime, so FHoraSaida carries only the time 08:00.
    auto objeto = [&](int poltrona, const char* sentido) {
        return json::object{{"type", "uCLPassagem.TPoltrona"},
                            {"id", 1},
                            {"fields",
                             {{"FAgencia", f.codigo[0]},
                              {"FAgente", "OP1"},
                              {"FLinha", f.linhaCodigo},
                              {"FDataSaida", "2030-01-15T00:00:00"},
                              {"FHoraSaida", "1899-12-30T08:00:00"},
                              {"FSentido", sentido},
                              {"FEmbarque", f.codigo[0]},
                              {"FDesembarque", f.codigo[2]},
                              {"FPoltrona", poltrona},
                              {"FPodeSobreporReserva", true},
                              {"FPassagem_Id", 0}}}};
    };
    struct Caso {
        const char* nome;
        int poltrona;
        const char* sentido;
        bool esperado;
    };
    for (const Caso& c : std::vector<Caso>{
             {"free seat", 2, "Ida", true},
             {"sold on the stretch", 3, "Ida", false},
             {"a value the procedure cannot take", 2, "Ida e volta, texto longo demais", false},
         }) {
        SCOPED_TRACE(c.nome);
        // Called through Pdv.Call because both the result and the returned object are examined.
        auto r = Pdv.Call("TSMHorarios", "VerificarPoltronaDisponivel", {objeto(c.poltrona, c.sentido)});
        EXPECT_EQ(r.Result, json::value(c.esperado));
        // Stops the test before Out[0] is read if nothing came back.
        ASSERT_EQ(r.Out.size(), 1u);
        // The object must return with the direction it was sent with, also when the check failed
        // in the database.
        EXPECT_EQ(r.Out[0].as_object().at("fields").as_object().at("FSentido"), json::value(c.sentido));
    }
}

TEST_F(PoltronaTest, ReservationOnASeatByDirectionAndOnlyAfterLogin) {
    TDados d(*db);
    TViagemTeste f(d);
    // The person supplies the e-mail and, through PessoaFisica, the CPF that the reservation query
    // returns.
    const int pessoa = d.Inserir("VRK.Pessoa", {{"Nome", V("Passageira")}, {"EmailWeb", V("p@exemplo.com.br")}});
    d.Inserir("VRK.PessoaFisica", {{"Pessoa_Id", V(pessoa)}, {"CPF", V("12345678909")}});
    // A reservation on the return direction: Sentido "2", origin stop 3, destination stop 0,
    // boarding at 2 and landing at 1. Linha holds only the first five characters of the line code,
    // and the query has to pass the same cut.
    const int reserva = d.Inserir("DaROD.MSGPA50", {{"Codigo", V(f.empresa)},
                                                    {"Modelo", V("RESERVA ")},
                                                    {"Serie", V("001")},
                                                    {"Bilhete", V("0000000077")},
                                                    {"Linha", V(f.linhaCodigo.substr(0, 5))},
                                                    {"CodOrig", V(f.codigo[3])},
                                                    {"CodDes", V(f.codigo[0])},
                                                    {"CodEmb", V(f.codigo[2])},
                                                    {"Desemb", V(f.codigo[1])},
                                                    {"Saida", V(kDataSaida)},
                                                    {"HorInic", V("08:00:00")},
                                                    {"SitBilh", V("N")},
                                                    {"Categ", V("01")},
                                                    {"Sentido", V("2")},
                                                    {"Poltrona", V("07")},
                                                    {"CodAgExt", V(f.codigo[3])},
                                                    {"NomePass", V("Passageira")},
                                                    {"Fone", V("11999990000")}});
    // Links the reservation to the person; without this row there would be no path from the ticket
    // to Pessoa_Id, and the birth date is stored here too.
    d.Inserir("DaROD.MSGPA50Complemento",
              {{"MSGPA50_Id", V(reserva)}, {"Pessoa_Id", V(pessoa)}, {"PassageiroDataNascimento", V("1950-02-03")}});
    // The stops follow the order origin, destination, boarding, landing, matching the row above.
    // The time passed is 14:00 while the row has HorInic 08:00, and a match is still expected, so
    // the two need not be equal.
    auto args = [&](const char* sentido, const char* poltrona) {
        return json::array{json::value(f.codigo[3]), json::value(f.codigo[0]), json::value(f.codigo[2]),
                           json::value(f.codigo[1]), json::value(f.linhaCodigo.substr(0, 5)), sentido, "01",
                           poltrona, "2030-01-15T14:00:00"};
    };
    struct Caso {
        const char* sentido;
        const char* poltrona;
        size_t linhas;
    };
    // The direction text is case-sensitive: "ida" finds the row stored with Sentido "2" just as
    // "Volta" does, while "Ida" finds none. The last case changes only the seat.
    for (const Caso& c : std::vector<Caso>{{"Volta", "07", 1}, {"ida", "07", 1}, {"Ida", "07", 0}, {"Volta", "08", 0}}) {
        SCOPED_TRACE(std::string(c.sentido) + " " + c.poltrona);
        auto p = PacoteDe(Chamar("VerificarPoltronaMarcada", args(c.sentido, c.poltrona)));
        // Checked before the row count, so an answer without rows must also carry these columns in
        // this order.
        EXPECT_EQ(Colunas(*p), (std::vector<std::string>{"CodAgExt", "Pessoa_CPF", "Pessoa_Email", "Pessoa_Id",
                                                         "NomePass", "NumDoc", "OrgExp", "Fone",
                                                         "PassageiroDataNascimento"}));
        ASSERT_EQ(p->RowCount(), c.linhas);
        if (c.linhas) {
            EXPECT_EQ(p->Value(0, "Pessoa_CPF").AsString(), "12345678909");
            EXPECT_EQ(p->Value(0, "Pessoa_Email").AsString(), "p@exemplo.com.br");
            EXPECT_EQ(p->Value(0, "Pessoa_Id").AsInteger(), pessoa);
        }
    }
    // A terminal that has not logged in reaches no passenger data.
    velumar::test::RpcClient anonimo;
    // A second connection to the same server that sends terminal properties but never logs in. It
    // repeats arguments that found a row in the logged-in session, so the refusal can only come
    // from the missing login.
    anonimo.Open("127.0.0.1", Servidor->PortaTCPEscuta());
    anonimo.Connect(velumar::test::RpcClient::TerminalProperties("1"));
    EXPECT_EQ(Erro(anonimo, "VerificarPoltronaMarcada", args("Volta", "07")), "Sessão não autenticada.");
    anonimo.Close();
}

TEST_F(PoltronaTest, CategoryOfASeatByVehicleTypeBlocksAndItsFloor) {
    TDados d(*db);
    TViagemTeste f(d);
    // Creates a seat map and its blocks, given as pairs of first seat and vehicle type. A block
    // stores no last seat; it runs until the next block starts. An empty list gives a map with no
    // blocks.
    auto layout = [&](bool misto, std::vector<std::pair<int, int>> blocos) {
        const int m = d.Inserir("VRK.MapaPoltrona", {{"Descricao", V("Blocos")}, {"TipoVeiculoMisto", V(misto ? 1 : 0)}});
        for (auto [inicial, tipo] : blocos)
            d.Inserir("VRK.MapaPoltronaTipoVeiculo",
                      {{"MapaPoltrona_Id", V(m)}, {"TipoVeiculo_Id", V(tipo)}, {"PoltronaInicial", V(inicial)}});
        return m;
    };
    // Category "07" differs from the "01" and "05" of the block types, so an answer of "07" can
    // only have come from the trip's own vehicle.
    const int executivo = d.Inserir("VRK.TipoVeiculo", {{"CategoriaSAT", V("07")}, {"Descricao_Empresa", V("Leito")}});
    d.Db().ExecSQL("UPDATE VRK.Viagem SET TipoVeiculo_Id = " + std::to_string(executivo) +
                   " WHERE Id = " + std::to_string(f.viagem));
    // The later block is inserted first, so the right answer cannot depend on insertion order.
    // Seat 28 falls in the block from 1 and gives "01"; seats 29 and 40 fall in the block from 29
    // and give "05".
    const int dois = layout(true, {{29, f.tipoExec}, {1, f.tipoConv}});
    // The first block starts at seat 5, so seat 3 belongs to none and its category is empty.
    const int tardio = layout(true, {{5, f.tipoConv}, {29, f.tipoExec}});
    // With a single block the mixed flag decides. This map takes the block's type, "05"; the plain
    // one below ignores its block, which would give "01", and takes the trip's vehicle, "07", or
    // an empty text when the trip is unknown.
    const int misto = layout(true, {{1, f.tipoExec}});
    const int simples = layout(false, {{1, f.tipoConv}});
    struct Caso {
        const char* nome;
        int mapa, viagem, poltrona;
        const char* categoria;
    };
    for (const Caso& c : std::vector<Caso>{
             {"before the second block", dois, f.viagem, 28, "01"},
             {"first seat of the second block", dois, f.viagem, 29, "05"},
             {"beyond the second block", dois, f.viagem, 40, "05"},
             {"before every block", tardio, f.viagem, 3, ""},
             {"one mixed block", misto, f.viagem, 3, "05"},
             {"one plain block: the trip's vehicle", simples, f.viagem, 3, "07"},
             {"one plain block, unknown trip", simples, 0, 3, ""},
         }) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(Chamar("VerificarPoltronaCategoria", {c.mapa, c.viagem, c.poltrona}), json::value(c.categoria));
    }
    // A map without any block is an error, unlike a seat that lies before the first block, which
    // gives an empty category.
    EXPECT_EQ(Erro("VerificarPoltronaCategoria", {layout(true, {}), f.viagem, 1}), "Mapa de poltrona não encontrado...");

    // On the fixture's own map seat 1 is on the first floor and seat 13 on the second; a seat the
    // map does not have gives 0, not an error.
    for (auto [poltrona, andar] : std::vector<std::pair<int, int>>{{1, 1}, {13, 2}, {99, 0}})
        EXPECT_EQ(Chamar("VerificarAndarPoltrona", {f.mapa, poltrona}), json::value(andar)) << poltrona;
}

TEST_F(PoltronaTest, SpecialSeatsOfAScheduleWithTheirConfirmedSaleRules) {
    TDados d(*db);
    TViagemTeste f(d);
    const std::string codigo = d.Codigo("T").substr(0, 2);
    // Keeps the id between 900000 and 989999: line id 123456 leaves 33456 and gives 933456.
    const int tipoBilhete = 900000 + int(f.linha % 90000);
    d.Db().ExecSQL("INSERT INTO VRK.TipoBilhete (Codigo, Descricao, Id) VALUES ('" + codigo + "', 'Idoso teste', " +
                   std::to_string(tipoBilhete) + ")");
    // Removes the ticket type when the test ends, also when an ASSERT returns early. The catch is
    // needed because an exception leaving a destructor would end the whole test program.
    struct ApagaTipo {
        platform::Connection& db;
        std::string codigo;
        ~ApagaTipo() {
            try {
                db.ExecSQL("DELETE FROM VRK.TipoBilhete WHERE Codigo = '" + codigo + "'");
            } catch (...) {
            }
        }
    } apaga{*db, codigo};
    // Confirmado 1 is what lets the special-seat entry using this rule appear in the result.
    const int regra = d.Inserir("VRK.VendaBilhete", {{"TipoBilhete_Codigo", V(codigo)},
                                                     {"TipoBilhete_Id", V(tipoBilhete)},
                                                     {"Confirmado", V(1)},
                                                     {"DescontoValor", V("100.0000")},
                                                     {"ValidarIdadeMinima", V(60)},
                                                     {"TipoTrecho", V("Ambos")}});
    // The percentage has four decimals here and is expected with two in the list, rounded up:
    // 50.1250 becomes 50.13.
    d.Inserir("VRK.VendaBilheteDescontoFaixaEtaria",
              {{"VendaBilhete_Id", V(regra)}, {"IdadeInicial", V(60)}, {"IdadeFinal", V(64)}, {"Percentagem", V("50.1250")}});
    const int frequencia = d.Inserir("VRK.Frequencia", {{"Segunda", V(1)}, {"Sabado", V(1)}, {"Feriado", V("Excluir")}});
    const int vigente = d.Inserir("VRK.Vigencia", {{"DataInicial", V("2030-01-01")}, {"DataFinal", V("2030-12-31")}});
    // This period is cancelled by the row that follows. It hangs on the same frequency as the
    // valid one, so its 2029 date must be missing from Frequencia_lista.
    const int cancelada = d.Inserir("VRK.Vigencia", {{"DataInicial", V("2029-01-01")}});
    d.Inserir("VRK.VigenciaCancel", {{"Vigencia_Id", V(cancelada)}});
    d.Inserir("VRK.FrequenciaVigencia", {{"Frequencia_Id", V(frequencia)}, {"Vigencia_Id", V(vigente)}});
    d.Inserir("VRK.FrequenciaVigencia", {{"Frequencia_Id", V(frequencia)}, {"Vigencia_Id", V(cancelada)}});
    d.Inserir("VRK.VendaBilheteFrequencia", {{"VendaBilhete_Id", V(regra)}, {"Frequencia_Id", V(frequencia)}});
    d.Inserir("VRK.VendaBilheteCategoria", {{"VendaBilhete_Id", V(regra)}, {"TipoVeiculo_Id", V(f.tipoExec)}});
    const int especial = d.Inserir("VRK.HorarioPoltronaEspecial", {{"Horario_Id", V(f.horario)},
                                                                  {"Tipo", V("Idoso")},
                                                                  {"Quantidade", V(2)},
                                                                  {"VendaBilhete_Id", V(regra)}});
    // Seats are split by platform into two lists: 3 and 4 are expected under the agency, 9 under
    // the internet.
    for (auto [poltrona, plataforma] : std::vector<std::pair<const char*, const char*>>{
             {"3", "Agência"}, {"4", "Ambos"}, {"9", "Internet"}})
        d.Inserir("VRK.HorarioPoltronaEspecialNumero", {{"HorarioPoltronaEspecial_Id", V(especial)},
                                                        {"Poltrona", V(poltrona)},
                                                        {"Plataforma", V(plataforma)}});
    // An entry without a sale rule, and one whose rule is not confirmed, are left out.
    d.Inserir("VRK.HorarioPoltronaEspecial", {{"Horario_Id", V(f.horario)}, {"Tipo", V("Jovem")}, {"Quantidade", V(1)}});
    // Uses the same ticket type code as the confirmed rule, but with Confirmado 0.
    const int rascunho = d.Inserir("VRK.VendaBilhete", {{"TipoBilhete_Codigo", V(codigo)}, {"Confirmado", V(0)}});
    d.Inserir("VRK.HorarioPoltronaEspecial", {{"Horario_Id", V(f.horario)},
                                              {"Tipo", V("Deficiente")},
                                              {"Quantidade", V(1)},
                                              {"VendaBilhete_Id", V(rascunho)}});

    auto p = PacoteDe(Chamar("CarregarPoltronasEspeciais", {f.horario}));
    EXPECT_EQ(Colunas(*p),
              (std::vector<std::string>{"Quantidade", "Tipo", "VendaBilhete_Id", "TipoBilhete_Codigo",
                                        "TipoBilhete_Descricao", "descontoTipo", "descontoValor", "validarIdadeMinima",
                                        "validarIdadeMaxima", "permitirAplicarDesconto", "permitirDescontoFaixaEtaria",
                                        "FaixaEtaria_lista", "Frequencia_lista", "Categoria_lista", "tipoTrecho",
                                        "Poltrona_Agencia", "Poltrona_Internet"}));
    // Three entries exist for the schedule and only the one with a confirmed rule remains.
    // Stopping here also keeps the reads of row 0 from running on an empty packet.
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, "Tipo").AsString(), "Idoso");
    EXPECT_EQ(p->Value(0, "TipoBilhete_Codigo").AsString(), codigo);
    EXPECT_EQ(p->Value(0, "TipoBilhete_Descricao").AsString(), "Idoso teste");
    EXPECT_EQ(p->Value(0, "FaixaEtaria_lista").AsString(), "60|64|50.13");
    // Seven day flags starting on Sunday, so Monday is the second digit and Saturday the seventh,
    // followed by the holiday rule and the first and last day of the period.
    EXPECT_EQ(p->Value(0, "Frequencia_lista").AsString(), "0100001|Excluir|2030-01-01|2030-12-31");
    // The category code of the vehicle type linked to the rule, not its id.
    EXPECT_EQ(p->Value(0, "Categoria_lista").AsString(), "05");
    EXPECT_EQ(p->Value(0, "tipoTrecho").AsString(), "Ambos");
    EXPECT_EQ(p->Value(0, "Poltrona_Agencia").AsString(), "3,4");
    EXPECT_EQ(p->Value(0, "Poltrona_Internet").AsString(), "9");

    // A schedule id of 0 gives a packet with no rows instead of an error.
    EXPECT_EQ(PacoteDe(Chamar("CarregarPoltronasEspeciais", {0}))->RowCount(), 0u);
}

}  // namespace
