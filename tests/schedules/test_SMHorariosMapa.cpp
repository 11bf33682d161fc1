// The seat-map packets end to end over TCP: grids, states, markings with their running
// counts, reservation expiry and discount rows, the columns of every version, the
// per-ticket-type packet, the benefit multiplier, the layouts a grid cannot hold, and a
// call that names neither a trip nor a schedule.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/HorariosTeste.h"
#include "ModuloTeste.h"
#include "base/KaUtils.h"

namespace {

using namespace horariostest;

// The zero of the date-time type, sent where a version takes a second date right after the travel
// date.
const char* const kZero = "1899-12-30T00:00:00";

// Args builds the positional call of a version and Carregar sends it. The two share emb_ and des_:
// Carregar sets them to the fixture's first and fourth stops before it calls Args, which reads
// them.
class MapaTest : public ModuloTest {
protected:
    // A ticket (or reservation, with modelo "RESERVA") on the fixture's departure.
    int Bilhete(TDados& d, const TViagemTeste& f, int poltrona, const char* tipo, const char* tarifa,
                const char* modelo = "BPE", const char* serie = "001", const char* horPart = "08:00:00",
                int de = 0, int ate = 3, const std::string& agencia = {}) {
        // The counter is shared by the tests of one run, so two tickets never get the same number
        // there even with equal Modelo and Serie. The first is "0000000001".
        static int numero = 0;
        // HorInic stays at the trip's departure while HorPart is the time at the boarding stop, so
        // a passenger who boards later differs only in HorPart. The name and document number are
        // made from the seat, which lets a test recognise the ticket: seat 2 is "Passageiro 2"
        // with "RG2", and its Poltrona is stored as "02".
        return d.Inserir("DaROD.MSGPA50", {{"Codigo", V(f.empresa.substr(0, 5))},
                                           {"Modelo", V(modelo)},
                                           {"Serie", V(serie)},
                                           {"Bilhete", V(PadZerosInt(++numero, 10))},
                                           {"Empresa", V(f.empresa)},
                                           {"CodLin", V(f.linhaCodigo)},
                                           {"Sentido", V("1")},
                                           {"Saida", V(kDataSaida)},
                                           {"HorInic", V("08:00:00")},
                                           {"Viagem", V(kDataSaida)},
                                           {"HorPart", V(horPart)},
                                           {"TipoBilh", V(tipo)},
                                           {"Tipo", V("00")},
                                           {"Tarifa", V(tarifa)},
                                           {"Poltrona", V(PadZerosInt(poltrona, 2))},
                                           {"CodAgExt", V(agencia.empty() ? f.codigo[0] : agencia)},
                                           {"CodEmb", V(f.codigo[de])},
                                           {"Desemb", V(f.codigo[ate])},
                                           {"NomePass", V("Passageiro " + std::to_string(poltrona))},
                                           {"NumDoc", V("RG" + std::to_string(poltrona))},
                                           {"OrgExp", V("SSP")},
                                           {"SitBilh", V("N")}});
    }
    // Reads the ticket type's text from the database, so the expected values follow its data
    // instead of a copy in the test. An unknown code gives an empty text.
    std::string Descricao(const char* codigo) {
        platform::Query q(db.get());
        q.SetSQL("SELECT Descricao FROM TipoBilhete WHERE Codigo = :Codigo");
        q.ParamByName("Codigo").SetAsString(codigo);
        q.Open();
        return q.IsEmpty() ? std::string() : q.Fields(0).AsString();
    }

    struct Mapa {
        json::value resultado;
        json::array saidas;
    };
    // A call of one version on the fixture's trip, stretch A-D, with the in-out values
    // sent as null; extra holds what the version adds after the discount list.
    json::array Args(const std::string& versao, int horario, int viagem, const std::string& agencia,
                     const std::string& descontos, bool operacao = false) {
        // The positions count, since the tests read the answers by index: floor 1 grid, floor 2
        // grid, markings, seat states.
        json::array a = {nullptr, nullptr, nullptr, nullptr};
        // The search also matches "Precificacao_v2". These three versions take a fifth packet, the
        // seat spaces, which comes back at index 4 where Base answers the layout's id.
        const bool espaco = versao.find("Precificacao") != std::string::npos || versao == "OperacaoSimultanea";
        if (espaco) a.push_back(nullptr);
        a.push_back(horario);
        a.push_back(viagem);
        a.push_back("2030-01-15T00:00:00");
        // The second date must stand between the travel date and the stops; arguments go by
        // position, so in another place it would shift the ones after it.
        if (versao == "Precificacao_v2" || versao == "OperacaoSimultanea") a.push_back(kZero);
        a.push_back(json::value(emb_));
        a.push_back(json::value(des_));
        a.push_back(json::value(agencia));
        // Only this version has the parameter. For the others the value given to Carregar is
        // dropped here.
        if (versao == "OperacaoSimultanea") a.push_back(operacao);
        a.push_back(0);
        a.push_back(7);  // pMapaPoltrona_Id as the client had it
        a.push_back(json::value(descontos));
        // Room for the per-ticket-type packet, which the V2 test reads at index 5.
        if (versao == "V2") a.push_back(nullptr);
        return a;
    }
    // "Base" and "V2" are the tests' own short names; other names are appended as they stand, so
    // "Precificacao_v2" becomes "CarregarMapaPoltronaPrecificacao_v2".
    static std::string Metodo(const std::string& versao) {
        if (versao == "Base") return "CarregarMapaPoltrona";
        if (versao == "V2") return "CarregarMapaPoltrona_V2";
        return "CarregarMapaPoltrona" + versao;
    }
    // A negative horario or viagem means the fixture's own, and an empty agencia means its first
    // stop; 0 is passed on as 0. The result is the call's in-out values, not its return value.
    json::array Carregar(const std::string& versao, const TViagemTeste& f, const std::string& descontos = {},
                         const std::string& agencia = {}, bool operacao = false, int horario = -1,
                         int viagem = -1) {
        // Overwritten on each call, so a test that wants another stretch has to set emb_ or des_
        // afterwards and call with Args itself.
        emb_ = f.codigo[0];
        des_ = f.codigo[3];
        return Pdv
            .Call("TSMHorarios", Metodo(versao),
                  Args(versao, horario < 0 ? f.horario : horario, viagem < 0 ? f.viagem : viagem,
                       agencia.empty() ? f.codigo[0] : agencia, descontos, operacao))
            .Out;
    }

    // The stretch that Args sends, as stop codes.
    std::string emb_, des_;
};

// Rows of the markings packet by seat: the first of each seat unless asked for the
// discount row (Ordenacao 2).
size_t Linha(const platform::DataPacket& p, int poltrona, int ordenacao = 1) {
    // The first match wins, which is enough because a marking and a discount of one seat differ in
    // Ordenacao.
    for (size_t i = 0; i < p.RowCount(); ++i)
        if (p.Value(i, "Poltrona").AsInteger() == poltrona && p.Value(i, "Ordenacao").AsInteger() == ordenacao)
            return i;
    // A function that returns a value cannot use the fatal assertions, so the failure is recorded
    // and the test goes on with row 0. Failures reported after this one may just come from reading
    // the wrong row.
    ADD_FAILURE() << "sem linha da poltrona " << poltrona;
    return 0;
}

TEST_F(MapaTest, MarkingsCountsExpiryAndDiscounts) {
    TDados d(*db);
    TViagemTeste f(d);
    // A code apart from the fixture's stops, so that the agency name checked below can only come
    // from this row and not from the boarding stop.
    const std::string agencia = d.Codigo("G");
    d.Inserir("VRK.Seccionamento", {{"Codigo", V(agencia)}, {"Nome", V("Agência de venda")}});
    // The fixture's layout has 16 seats, and this one makes 17. Its three-digit number and its
    // lone place on row 5 exercise the second grid and the discount list.
    d.Inserir("VRK.MapaPoltronaItem",
              {{"MapaPoltrona_Id", V(f.mapa)}, {"Numero", V(123)}, {"Linha", V(5)}, {"Coluna", V(2)}, {"Andar", V(2)}});
    Bilhete(d, f, 2, "01", "100.00", "BPE", "001", "08:00:00", 0, 3, agencia);
    // Type 11 is used with and without a fare: seats 4 and 9 at 0.00 count as full senior passes,
    // seat 6 at 30.00 as a partial one.
    Bilhete(d, f, 4, "11", "0.00");
    Bilhete(d, f, 6, "11", "30.00");
    Bilhete(d, f, 7, "01", "50.00", "RESERVA", "99999");
    // Boards at the second stop at 09:30 on a trip that leaves at 08:00, so the expiry checked
    // below shows which of the two times is used.
    Bilhete(d, f, 8, "01", "50.00", "RESERVA", "001", "09:30:00", 1, 2);
    Bilhete(d, f, 9, "11", "0.00");
    d.Inserir("VRK.ViagemCamaMotorista", {{"Viagem_Id", V(f.viagem)}, {"Poltrona", V(12)}});

    // The list mixes both separators, ';' and a blank, and has texts with '&' and texts too long
    // for the column. Seats 5, 13 and 14 have no ticket, while 7 has a reservation and 12 the
    // driver's bed, so discounts are tried on free and on marked seats.
    const json::array out = Carregar("Base", f, "05-Leito;12-A&B 07-Semi Leito;13-ABCDEFGHIJKLMNOPQRS;14-A&B&C&D&E");
    ASSERT_EQ(out.size(), 5u);
    // The call sent 7 in this position; the layout of the trip must replace it.
    EXPECT_EQ(out[4], json::value(f.mapa));

    auto g1 = PacoteDe(out[0]), g2 = PacoteDe(out[1]);
    EXPECT_EQ(Colunas(*g1), (std::vector<std::string>{"Coluna1", "Coluna2", "Coluna3", "Coluna4"}));
    ASSERT_EQ(g1->RowCount(), 3u);
    // The third row holds seats 9 to 12, four to a row: column index 0 gives 9, index 3 gives 12.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(g1->Value(2, size_t(c)).AsInteger(), 9 + c);
    // Floor 2 starts on row 4: rows 1 to 3 are empty, seat 123 sits on row 5.
    ASSERT_EQ(g2->RowCount(), 5u);
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(g2->Value(0, size_t(c)).IsNull());
    // Grid rows count from 0 and layout rows from 1, so row index 3 is layout row 4, where seat 13
    // opens the second floor.
    EXPECT_EQ(g2->Value(3, 0).AsInteger(), 13);
    EXPECT_EQ(g2->Value(4, 1).AsInteger(), 123);
    EXPECT_TRUE(g2->Value(4, 0).IsNull());

    auto st = PacoteDe(out[3]);
    EXPECT_EQ(Colunas(*st), (std::vector<std::string>{"Poltrona", "Situacao", "Categoria", "Categoria_Id"}));
    // The 16 seats of the fixture's layout plus seat 123; free seats have a row too.
    ASSERT_EQ(st->RowCount(), 17u);
    std::map<int, std::string> situacao;
    for (size_t i = 0; i < st->RowCount(); ++i) {
        situacao[st->Value(i, "Poltrona").AsInteger()] = st->Value(i, "Situacao").AsString();
        EXPECT_EQ(st->Value(i, "Categoria").AsString(), "01");
        EXPECT_TRUE(st->Value(i, "Categoria_Id").IsNull());
    }
    EXPECT_EQ(situacao[1], "");  // mlLivre
    EXPECT_EQ(situacao[2], "mlVendida");
    // A ticket of type 11 with no fare takes a state of its own, apart from the mlVendida of seat
    // 2.
    EXPECT_EQ(situacao[4], "mlPassIdoso");
    EXPECT_EQ(situacao[12], "mlCamaMotorista");

    auto m = PacoteDe(out[2]);
    ASSERT_EQ(m->FieldCount(), 53u);
    EXPECT_EQ(m->Field(0).Name, "Ordenacao");
    EXPECT_EQ(m->Field(52).Name, "Passageiro_RG");
    // Sorted by seat, then marking before discount.
    for (size_t i = 1; i < m->RowCount(); ++i) {
        const int64_t a = m->Value(i - 1, "Poltrona").AsInteger(), b = m->Value(i, "Poltrona").AsInteger();
        EXPECT_TRUE(a < b || (a == b && m->Value(i - 1, "Ordenacao").AsInteger() <= m->Value(i, "Ordenacao").AsInteger()));
    }
    // An empty qtd or a null lista means that the cell must be NULL, which is not the same as 0 or
    // an empty text.
    struct Contagem {
        int poltrona;
        const char* coluna;
        std::optional<int> qtd;
        const char* listaColuna;
        const char* lista;
    };
    // Each row carries the count up to its own seat, in seat order: seat 4 says 1 and "4, ", seat
    // 9 says 2 and "4, 9, ", with the trailing comma kept. Seat 6 lies between them but paid a
    // fare, so it enters the partial columns and leaves the full ones NULL. Seat 2 is an ordinary
    // ticket and touches neither.
    for (const Contagem& c : std::vector<Contagem>{
             {4, "QtdPoltronaMarcadaIdoso", 1, "PoltronaEspecialIdoso", "4, "},
             {9, "QtdPoltronaMarcadaIdoso", 2, "PoltronaEspecialIdoso", "4, 9, "},
             {6, "QtdPoltronaMarcadaIdosoParcial", 1, "PoltronaEspecialIdosoParcial", "6, "},
             {6, "QtdPoltronaMarcadaIdoso", std::nullopt, "PoltronaEspecialIdoso", nullptr},
             {2, "QtdPoltronaMarcadaIdoso", std::nullopt, "PoltronaEspecialIdosoParcial", nullptr},
         }) {
        SCOPED_TRACE(std::to_string(c.poltrona) + " " + c.coluna);
        const size_t r = Linha(*m, c.poltrona);
        if (c.qtd)
            EXPECT_EQ(m->Value(r, c.coluna).AsInteger(), *c.qtd);
        else
            EXPECT_TRUE(m->Value(r, c.coluna).IsNull());
        if (c.lista)
            EXPECT_EQ(m->Value(r, c.listaColuna).AsString(), c.lista);
        else
            EXPECT_TRUE(m->Value(r, c.listaColuna).IsNull());
    }

    const size_t vendido = Linha(*m, 2);
    EXPECT_EQ(m->Value(vendido, "TipoMarcacao").AsString(), "Passagem");
    EXPECT_EQ(m->Value(vendido, "TipoBilhete").AsString(), "01");
    EXPECT_EQ(m->Value(vendido, "TipoBilhete_Descricao").AsString(), Descricao("01"));
    EXPECT_EQ(m->Value(vendido, "Passageiro_Nome").AsString(), "Passageiro 2");
    EXPECT_EQ(m->Value(vendido, "Passageiro_RG").AsString(), "RG2");
    EXPECT_EQ(m->Value(vendido, "Passageiro_OrgaoExpedidor").AsString(), "SSP");
    EXPECT_EQ(m->Value(vendido, "Embarque_Nome").AsString(), "Parada A");
    EXPECT_EQ(m->Value(vendido, "Desembarque_Nome").AsString(), "Parada D");
    // The packet carries just the first four characters of the stop's code.
    EXPECT_EQ(m->Value(vendido, "Origem_Codigo").AsString(), LeftChars(f.codigo[0], 4));
    EXPECT_EQ(m->Value(vendido, "Agencia_Nome").AsString(), "Agência de venda");
    EXPECT_EQ(m->Value(vendido, "Serie").AsString(), "001");
    EXPECT_TRUE(m->Value(vendido, "ExpiraReserva").IsNull());
    // NULL even though the ticket was inserted with its line in CodLin.
    EXPECT_TRUE(m->Value(vendido, "Linha_Codigo").IsNull());

    // A reservation expires at its boarding; series 99999 never; the bed's entry is a
    // reservation without ticket data: the zero date-time.
    const size_t reserva = Linha(*m, 8);
    EXPECT_EQ(m->Value(reserva, "TipoMarcacao").AsString(), "Reserva");
    // Date-times are fractions of a day held in floating point, so 09:30 is compared with
    // SameDateTime rather than by exact equality.
    EXPECT_TRUE(platform::SameDateTime(m->Value(reserva, "ExpiraReserva").AsDateTime(),
                                       platform::EncodeDateTime(2030, 1, 15, 9, 30, 0)));
    EXPECT_TRUE(m->Value(Linha(*m, 7), "ExpiraReserva").IsNull());
    const size_t cama = Linha(*m, 12);
    EXPECT_EQ(m->Value(cama, "Passageiro_Nome").AsString(), "POLTRONA PARA MOTORISTA");
    EXPECT_EQ(double(m->Value(cama, "ExpiraReserva").AsDateTime()), 0.0);

    // The text expected in a seat's discount row, looked up with Ordenacao 2.
    struct Desconto {
        int poltrona;
        const char* texto;
    };
    // Each '&' becomes " com ", and a blank ends the text, so "Semi Leito" leaves "Semi". Long
    // texts are cut: seat 13 keeps 15 letters, and seat 14 ends inside its third " com " with 16
    // characters. Seat 123 carries the text of entry 12.
    for (const Desconto& c : std::vector<Desconto>{{5, "Leito"},
                                                   {12, "A com B"},
                                                   {123, "A com B"},
                                                   {7, "Semi"},
                                                   {13, "ABCDEFGHIJKLMNO"},
                                                   {14, "A com B com C co"}}) {
        SCOPED_TRACE(c.poltrona);
        const size_t r = Linha(*m, c.poltrona, 2);
        EXPECT_EQ(m->Value(r, "PoltronaTarifaDesconto").AsString(), c.texto);
        // Discount rows say "Passagem" even where nobody holds the seat, as on seat 5, so
        // TipoMarcacao alone does not tell a sale; Ordenacao and the NULL ticket type do.
        EXPECT_EQ(m->Value(r, "TipoMarcacao").AsString(), "Passagem");
        EXPECT_TRUE(m->Value(r, "TipoBilhete").IsNull());
    }
    size_t descontos = 0;
    // The comparison is done first and adds 1 or 0 to the count.
    for (size_t i = 0; i < m->RowCount(); ++i) descontos += m->Value(i, "Ordenacao").AsInteger() == 2;
    // Five entries in the list make six rows, since seats 12 and 123 both show entry 12. The total
    // also rules out discount rows on other seats.
    EXPECT_EQ(descontos, 6u);
}

TEST_F(MapaTest, ColumnsAndCountsOfEachVersion) {
    TDados d(*db);
    TViagemTeste f(d);
    // Both tickets have a fare, so they belong in the partial columns: type 18 for students on
    // seat 3, type 10 for the young pass on seat 5.
    Bilhete(d, f, 3, "18", "40.00");
    Bilhete(d, f, 5, "10", "25.00");
    // What tells one version's answer from another's. colunas counts the fields of the markings
    // packet, saidas the in-out values of the call.
    struct Caso {
        const char* versao;
        size_t colunas, saidas;
        const char *primeira, *ultima;
        bool tipoBilhete;                  // TipoBilhete written
        std::optional<int> estudante;      // QtdPoltronaMarcadaEstudanteParcial on seat 3; absent: -1
        std::optional<int> jovemParcial;   // QtdPoltronaMarcadaJovemParcial on seat 5; absent: -1
        bool categoriaId;
    };
    const std::vector<Caso> casos = {
        {"Base", 53, 5, "Ordenacao", "Passageiro_RG", true, 1, 1, true},
        {"New", 48, 5, "Ordenacao", "Passageiro_RG", false, std::nullopt, -1, false},
        {"Precificacao", 54, 6, "Ordenacao", "Passageiro_RG", true, 1, 1, true},
        {"Precificacao_v2", 60, 6, "TipoMarcacao", "QtdPoltronaMarcadaAcaoPromo", true, 1, 1, true},
        {"OperacaoSimultanea", 60, 7, "TipoMarcacao", "QtdPoltronaMarcadaAcaoPromo", true, 1, 1, true},
        {"V2", 49, 6, "Ordenacao", "Passageiro_RG", false, -1, -1, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.versao);
        // One discount on a seat that also has a ticket, so seat 3 has two rows and the checks
        // must say which one they read.
        const json::array out = Carregar(c.versao, f, "03-Promo");
        ASSERT_EQ(out.size(), c.saidas);
        auto m = PacoteDe(out[2]);
        ASSERT_EQ(m->FieldCount(), c.colunas);
        EXPECT_EQ(m->Field(0).Name, c.primeira);
        EXPECT_EQ(m->Field(c.colunas - 1).Name, c.ultima);
        // The index is tested first so that a missing column is not read. A false expectation is
        // met both by a version without the column and by one that leaves it NULL.
        EXPECT_EQ(m->FieldIndex("TipoBilhete") >= 0 && !m->Value(Linha(*m, 3), "TipoBilhete").IsNull(), c.tipoBilhete);
        // Three outcomes are kept apart: a negative value means the column does not exist, an
        // empty one that it exists and is NULL, and a number that it holds that count. "New" has
        // the student column with NULL and no young-pass column at all.
        auto conferir = [&](const char* coluna, int poltrona, const std::optional<int>& v) {
            SCOPED_TRACE(coluna);
            if (v && *v < 0) {
                EXPECT_LT(m->FieldIndex(coluna), 0);
            } else if (!v) {
                EXPECT_TRUE(m->Value(Linha(*m, poltrona), coluna).IsNull());
            } else {
                EXPECT_EQ(m->Value(Linha(*m, poltrona), coluna).AsInteger(), *v);
            }
        };
        conferir("QtdPoltronaMarcadaEstudanteParcial", 3, c.estudante);
        conferir("QtdPoltronaMarcadaJovemParcial", 5, c.jovemParcial);
        // Where the packet has a fare column, the discount row holds a zero amount and the marking
        // row NULL, although the ticket on seat 3 cost 40.00.
        if (m->FieldIndex("Tarifa") >= 0) {
            EXPECT_EQ(m->Value(Linha(*m, 3, 2), "Tarifa").AsCurrency(), platform::Currency());
            EXPECT_TRUE(m->Value(Linha(*m, 3), "Tarifa").IsNull());
        }
        EXPECT_EQ(m->Value(Linha(*m, 3, 2), "PoltronaTarifaDesconto").AsString(), "Promo");
        auto st = PacoteDe(out[3]);
        EXPECT_EQ(st->FieldIndex("Categoria_Id") >= 0, c.categoriaId);
        // V2 also answers six values, but its extra one is the per-ticket-type packet at the end,
        // so index 4 is not a seat-space packet there.
        if (out.size() >= 6 && std::string(c.versao) != "V2") {
            auto espaco = PacoteDe(out[4]);
            EXPECT_GE(espaco->FieldIndex("Poltrona"), 0);
        }
        if (std::string(c.versao) == "OperacaoSimultanea") EXPECT_EQ(out[6], json::value(1));
    }
}

// The pricing module's seat types of the trip, for the selling agency's station, copied
// as they come in each version that carries them.
TEST_F(MapaTest, SeatSpacesFromThePricingModule) {
    TDados d(*db);
    TViagemTeste f(d);
    // One seat type is tied to the trip and the next to the layout; the answer must bring both
    // together.
    d.Inserir("VRK.PrecificacaoPoltronaEspaco",
              {{"Viagem_Id", V(f.viagem)}, {"Poltrona", V(3)}, {"Tipo", V("Espaço panorâmico")}});
    d.Inserir("VRK.PrecificacaoPoltronaEspaco",
              {{"MapaPoltrona_Id", V(f.mapa)}, {"Poltrona", V(14)}, {"Tipo", V("Espaço mulher")}});
    for (const char* versao : {"Precificacao", "Precificacao_v2", "OperacaoSimultanea"}) {
        SCOPED_TRACE(versao);
        auto p = PacoteDe(Carregar(versao, f)[4]);
        ASSERT_GE(p->FieldIndex("Poltrona"), 0);
        ASSERT_GE(p->FieldIndex("Tipo"), 0);
        // One row for each seat of the layout, not just the two with a type of their own. Seat 1
        // stands for the rest with "Normal".
        ASSERT_EQ(p->RowCount(), 16u);
        std::map<int, std::string> tipos;
        for (size_t i = 0; i < p->RowCount(); ++i)
            tipos[p->Value(i, "Poltrona").AsInteger()] = p->Value(i, "Tipo").AsString();
        EXPECT_EQ(tipos[3], "Espaço panorâmico");
        EXPECT_EQ(tipos[14], "Espaço mulher");
        EXPECT_EQ(tipos[1], "Normal");
    }
}

// The multiplier is 2 only when the schedule allows simultaneous use and the caller asks for it.
// The four combinations are tried, and the other three give 1.
TEST_F(MapaTest, BenefitMultiplierOnlyWhenAskedFor) {
    TDados d(*db);
    TViagemTeste f(d);
    EXPECT_EQ(Carregar("OperacaoSimultanea", f, "", "", false)[6], json::value(1));
    EXPECT_EQ(Carregar("OperacaoSimultanea", f, "", "", true)[6], json::value(1));
    d.Db().ExecSQL("UPDATE Horario SET AproveitamentoSimultaneo = 1 WHERE Id = " + std::to_string(f.horario));
    EXPECT_EQ(Carregar("OperacaoSimultanea", f, "", "", true)[6], json::value(2));
    EXPECT_EQ(Carregar("OperacaoSimultanea", f, "", "", false)[6], json::value(1));
    // A stretch the database function cannot place answers NULL: 0.
    emb_ = d.Codigo("Z");
    // Calls with Args directly because Carregar would set emb_ back to the fixture's first stop.
    // des_ still holds the fourth stop from the calls above.
    auto out = Pdv.Call("TSMHorarios", "CarregarMapaPoltronaOperacaoSimultanea",
                        Args("OperacaoSimultanea", f.horario, f.viagem, f.codigo[0], "", true))
                   .Out;
    EXPECT_EQ(out[6], json::value(0));
}

TEST_F(MapaTest, NeitherTripNorScheduleAssignsNothing) {
    // The arguments are written out because Args sends null in the packet positions, where an
    // untouched value could not be told from one cleared by the call. The two zeros after the
    // markers are the schedule and the trip.
    json::array a = {"antes1", "antes2", "antes3", "antes4", "antes5", 0, 0, "2030-01-15T00:00:00", kZero,
                     "A", "B", "0001", true, 0, 7, ""};
    auto out = Pdv.Call("TSMHorarios", "CarregarMapaPoltronaOperacaoSimultanea", a).Out;
    ASSERT_EQ(out.size(), 7u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[size_t(i)], json::value("antes" + std::to_string(i + 1)));
    // Sent as 7, so the 0 shows that the layout's id is reset even when no packet is assigned.
    EXPECT_EQ(out[5], json::value(0));  // pMapaPoltrona_Id
    // Stays at 1 although the call asks for the benefit.
    EXPECT_EQ(out[6], json::value(1));  // multiplier
}

TEST_F(MapaTest, LayoutsAGridCannotHold) {
    TDados d(*db);
    TViagemTeste f(d);
    // Rows 1 and 3 of floor 1, a seat on row 0 and one on floor 3: three grid rows, the
    // middle one empty; the other two seats only in the states packet.
    const int mapa = d.Inserir("VRK.MapaPoltrona", {{"Descricao", V("Mapa com falhas")}});
    struct Assento {
        int numero, linha, coluna, andar;
    };
    // Seats 1 and 2 fit the first floor's grid, seat 3 sits on row 0 and seat 4 on floor 3.
    for (const Assento& a : std::vector<Assento>{{1, 1, 1, 1}, {2, 3, 4, 1}, {3, 0, 2, 1}, {4, 1, 1, 3}})
        d.Inserir("VRK.MapaPoltronaItem", {{"MapaPoltrona_Id", V(mapa)},
                                           {"Numero", V(a.numero)},
                                           {"Linha", V(a.linha)},
                                           {"Coluna", V(a.coluna)},
                                           {"Andar", V(a.andar)}});
    // Links the layout to a vehicle type from seat 1 on.
    d.Inserir("VRK.MapaPoltronaTipoVeiculo",
              {{"MapaPoltrona_Id", V(mapa)}, {"TipoVeiculo_Id", V(f.tipoConv)}, {"PoltronaInicial", V(1)}});
    // A second trip on the same schedule carries the new layout, so the fixture's own trip and
    // layout are left as they were.
    const int viagem = f.NovaViagem(f.horario, "11:00:00", mapa);
    const json::array out = Carregar("Base", f, "", "", false, f.horario, viagem);
    auto g1 = PacoteDe(out[0]), g2 = PacoteDe(out[1]), st = PacoteDe(out[3]);
    ASSERT_EQ(g1->RowCount(), 3u);
    EXPECT_EQ(g1->Value(0, 0).AsInteger(), 1);
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(g1->Value(1, size_t(c)).IsNull());
    // Seat 2 was placed on row 3, column 4, which is row index 2 and column index 3.
    EXPECT_EQ(g1->Value(2, 3).AsInteger(), 2);
    // With no seat on floor 2 the grid still comes with its four columns and no rows; the seat on
    // floor 3 is not moved into it.
    EXPECT_EQ(Colunas(*g2), (std::vector<std::string>{"Coluna1", "Coluna2", "Coluna3", "Coluna4"}));
    EXPECT_EQ(g2->RowCount(), 0u);
    EXPECT_EQ(st->RowCount(), 4u);
    EXPECT_EQ(out[4], json::value(mapa));

    // A seat in a fifth column fails the call; nothing is written outside the grid.
    d.Inserir("VRK.MapaPoltronaItem",
              {{"MapaPoltrona_Id", V(mapa)}, {"Numero", V(5)}, {"Linha", V(2)}, {"Coluna", V(5)}, {"Andar", V(1)}});
    // Erro is given Args directly, without Carregar, so the stretch is set here.
    emb_ = f.codigo[0];
    des_ = f.codigo[3];
    EXPECT_EQ(Erro(Pdv, "CarregarMapaPoltrona", Args("Base", f.horario, viagem, f.codigo[0], "")),
              "Poltrona 5 na coluna 5 do mapa de poltronas: as colunas vão de 1 a 4.");
}

TEST_F(MapaTest, MixedLayoutCategoryPerBlock) {
    TDados d(*db);
    TViagemTeste f(d);
    const int mapa = d.Inserir("VRK.MapaPoltrona", {{"Descricao", V("Misto")}, {"TipoVeiculoMisto", V(1)}});
    // Six seats filled four to a row: seat 4 goes to row 1, column 4, and seat 5 to row 2, column
    // 1.
    for (int n = 1; n <= 6; ++n)
        d.Inserir("VRK.MapaPoltronaItem", {{"MapaPoltrona_Id", V(mapa)},
                                           {"Numero", V(n)},
                                           {"Linha", V((n - 1) / 4 + 1)},
                                           {"Coluna", V((n - 1) % 4 + 1)},
                                           {"Andar", V(1)}});
    // A block runs from its first seat to the one before the next block: this type covers seats 3
    // and 4, the next one seats 5 and 6. Seats 1 and 2 are left before the first block on purpose.
    d.Inserir("VRK.MapaPoltronaTipoVeiculo",
              {{"MapaPoltrona_Id", V(mapa)}, {"TipoVeiculo_Id", V(f.tipoConv)}, {"PoltronaInicial", V(3)}});
    d.Inserir("VRK.MapaPoltronaTipoVeiculo",
              {{"MapaPoltrona_Id", V(mapa)}, {"TipoVeiculo_Id", V(f.tipoExec)}, {"PoltronaInicial", V(5)}});
    const int viagem = f.NovaViagem(f.horario, "12:00:00", mapa);
    // Loads the map anew on each call, so the same trip can be read before and after the schedule
    // is changed. Index 3 is the states packet, and the categories come in its row order.
    auto categorias = [&] {
        auto st = PacoteDe(Carregar("Base", f, "", "", false, f.horario, viagem)[3]);
        std::vector<std::string> r;
        for (size_t i = 0; i < st->RowCount(); ++i) r.push_back(st->Value(i, "Categoria").AsString());
        return r;
    };
    // One fare on the bus: the trip's vehicle type for every seat.
    EXPECT_EQ(categorias(), (std::vector<std::string>{"01", "01", "01", "01", "01", "01"}));
    // Several fares: each seat its block's; the seats before the first block none.
    d.Db().ExecSQL("UPDATE Horario SET VendaMultiplasTarifas = 1 WHERE Id = " + std::to_string(f.horario));
    // Seats 1 and 2 have no block, 3 and 4 take "01" and 5 and 6 take "05".
    EXPECT_EQ(categorias(), (std::vector<std::string>{"", "", "01", "01", "05", "05"}));
}

TEST_F(MapaTest, MarkedAndOfferedSeatsPerTicketType) {
    TDados d(*db);
    TViagemTeste f(d);
    // Two young-pass tickets that differ in fare, one free and one at 40.00, must give two rows of
    // the same type.
    Bilhete(d, f, 2, "10", "0.00");
    Bilhete(d, f, 3, "10", "40.00");
    Bilhete(d, f, 4, "01", "90.00");
    // Offered seats name their type by a word, while tickets use a code; "Jovem" has to meet code
    // 10 in the answer. The second quota has no ticket behind it, which shows that a type is
    // listed for its offer alone.
    d.Inserir("VRK.ViagemPoltronaEspecial", {{"Viagem_Id", V(f.viagem)}, {"Tipo", V("Jovem")}, {"Quantidade", V(4)}});
    d.Inserir("VRK.ViagemPoltronaEspecial",
              {{"Viagem_Id", V(f.viagem)}, {"Tipo", V("Deficiente")}, {"Quantidade", V(2)}});
    const json::array out = Carregar("V2", f);
    ASSERT_EQ(out.size(), 6u);
    auto p = PacoteDe(out[5]);
    EXPECT_EQ(Colunas(*p), (std::vector<std::string>{"TipoBilh", "QtdMarcada", "QtdDisponivel", "Gratuidade"}));
    const std::string jovem = Descricao("10"), normal = Descricao("01"), deficiente = Descricao("06");
    // Within this test the name hides the Linha function above. An empty optional stands for a
    // NULL cell, so "no ticket" and "zero tickets" stay apart.
    struct Linha {
        std::string tipo;
        std::optional<int> marcada, disponivel;
        std::optional<std::string> gratuidade;
    };
    std::vector<Linha> linhas;
    for (size_t i = 0; i < p->RowCount(); ++i) {
        Linha l{p->Value(i, "TipoBilh").AsString(), {}, {}, {}};
        if (!p->Value(i, "QtdMarcada").IsNull()) l.marcada = p->Value(i, "QtdMarcada").AsInteger();
        if (!p->Value(i, "QtdDisponivel").IsNull()) l.disponivel = p->Value(i, "QtdDisponivel").AsInteger();
        if (!p->Value(i, "Gratuidade").IsNull()) l.gratuidade = p->Value(i, "Gratuidade").AsString();
        linhas.push_back(l);
    }
    // Ordered by description; the two young-pass rows keep their order of appearance,
    // and the offered quantity goes to the first.
    for (size_t i = 1; i < linhas.size(); ++i) EXPECT_LE(linhas[i - 1].tipo, linhas[i].tipo);
    // Counts the young-pass rows met so far; its value also tells the first from the second in the
    // checks below.
    int jovens = 0;
    // The loop checks the rows it finds, so a missing row would go unnoticed without this flag.
    bool achouDeficiente = false;
    for (const Linha& l : linhas) {
        if (l.tipo == jovem) {
            ++jovens;
            EXPECT_EQ(l.marcada, 1);
            // The free ticket on seat 2 comes first with "SIM" and the offer of 4; the paid one on
            // seat 3 follows with "NÃO" and no offer.
            EXPECT_EQ(l.gratuidade, jovens == 1 ? "SIM" : "NÃO");
            EXPECT_EQ(l.disponivel, jovens == 1 ? std::optional<int>(4) : std::nullopt);
        } else if (l.tipo == deficiente) {
            achouDeficiente = true;
            // With no ticket of this type the marked count is NULL rather than 0, and it is
            // neither free nor paid.
            EXPECT_EQ(l.marcada, std::nullopt);
            EXPECT_EQ(l.gratuidade, std::nullopt);
            EXPECT_EQ(l.disponivel, 2);
        } else if (l.tipo == normal) {
            EXPECT_EQ(l.marcada, 1);
            EXPECT_EQ(l.gratuidade, "NÃO");
        }
    }
    EXPECT_EQ(jovens, 2);
    EXPECT_TRUE(achouDeficiente);
}

}  // namespace
