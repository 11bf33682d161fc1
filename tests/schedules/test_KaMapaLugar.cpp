// The seat-map model against the private database: one fixture trip whose seats each
// carry one case of the state rules, the schedule form, the failures with their texts
// and the seat-map log, and the layout of a stretch served by two vehicles.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/HorariosTeste.h"
#include "ModuloTeste.h"
#include "base/KaUtils.h"
#include "schedules/KaMapaLugarDaRod.h"

namespace {

using namespace horariostest;

class KaMapaLugarTest : public ::testing::Test {
protected:
    void SetUp() override {
        PastaInstanciaHorarios();
        db = velumar::test::OpenTestDb();
    }

    // A row of the legacy ticket table on the fixture trip's departure.
    struct Bilhete {
        int poltrona;
        int embarque, desembarque;  // stop indexes 0..3 (A..D)
        std::string agencia;
        const char* modelo = "BPE";
        const char* tipoBilh = "01";
        const char* tipo = "00";
        const char* situacao = "N";
        const char* viagem = kDataSaida;  // the passenger's travel date
        const char* horPart = "08:00:00";  // and boarding time
    };
    int Inserir(TDados& d, const TViagemTeste& f, const Bilhete& b) {
        static int numero = 0;
        return d.Inserir("DaROD.MSGPA50", {{"Codigo", V(f.empresa.substr(0, 5))},
                                           {"Modelo", V(b.modelo)},
                                           {"Serie", V("001")},
                                           {"Bilhete", V(d.Codigo(std::to_string(++numero)).substr(0, 10))},
                                           {"Empresa", V(f.empresa)},
                                           {"CodLin", V(f.linhaCodigo)},
                                           {"Sentido", V("1")},
                                           {"Saida", V(kDataSaida)},
                                           {"HorInic", V("08:00:00")},
                                           {"Viagem", V(b.viagem)},
                                           {"HorPart", V(b.horPart)},
                                           {"TipoBilh", V(b.tipoBilh)},
                                           {"Tipo", V(b.tipo)},
                                           {"Tarifa", V(100)},
                                           {"Poltrona", V(PadZerosInt(b.poltrona, 2))},
                                           {"CodAgExt", V(b.agencia)},
                                           {"CodEmb", V(f.codigo[b.embarque])},
                                           {"Desemb", V(f.codigo[b.desembarque])},
                                           {"NomePass", V("Passageiro")},
                                           {"SitBilh", V(b.situacao)}});
    }

    std::unique_ptr<platform::Connection> db;
};

TEST_F(KaMapaLugarTest, SeatStatesOfOneTrip) {
    TDados d(*db);
    TViagemTeste f(d);
    const std::string venda = d.Codigo("R"), outra = d.Codigo("O"), digital = d.Codigo("G");
    const int idVenda =
        d.Inserir("VRK.Seccionamento", {{"Codigo", V(venda)}, {"Nome", V("Agência que vende")}});
    const int idOutra = d.Inserir("VRK.Seccionamento", {{"Codigo", V(outra)}, {"Nome", V("Outra agência")}});
    const int idDigital =
        d.Inserir("VRK.Seccionamento", {{"Codigo", V(digital)}, {"Nome", V("Agência digital")}});
    velumar::test::ParametrosRestaurados parametros;
    parametros.Guardar("AgenciaDigital");
    db->ExecSQL("INSERT IGNORE INTO Parametro (Nome, Valor) VALUES ('AgenciaDigital', 'S')");
    platform::Query p(db.get());
    p.Open("SELECT Id FROM Parametro WHERE Nome = 'AgenciaDigital'");
    d.Inserir("VRK.ParametroSeccionamento",
              {{"Parametro_Id", V(p.Fields(0).AsInteger())}, {"Seccionamento_Id", V(idDigital)}});

    // Tickets. The stretch asked for is B -> C (indexes 1 -> 2) sold by `venda`.
    Inserir(d, f, {2, 0, 1, venda});                              // elsewhere on the trip
    Inserir(d, f, {3, 0, 2, venda});                              // overlapping sale
    Inserir(d, f, {4, 1, 2, outra, "RESERVA"});                   // another agency's reservation
    Inserir(d, f, {5, 1, 2, digital, "RESERVA"});                 // a digital agency's
    Inserir(d, f, {6, 1, 2, venda, "RESERVA"});                   // own, same stretch
    Inserir(d, f, {7, 0, 3, venda, "RESERVA"});                   // own, other stretch
    Inserir(d, f, {8, 1, 3, outra, "BPE", "11"});                 // elderly passenger
    Inserir(d, f, {9, 1, 3, outra, "BPE", "11", "5"});            // promotional action
    Inserir(d, f, {10, 0, 3, outra});                             // sold, then a bed
    const int alterada = Inserir(d, f, {15, 0, 3, venda});        // the ticket being changed
    const int alp = Inserir(d, f, {16, 1, 3, outra, "RESERVA", "01", "00", "N", "2020-01-01"});  // ALP, past
    Inserir(d, f, {1, 1, 2, outra, "RESERVA", "01", "00", "N", "2020-01-01"});                    // expired
    Inserir(d, f, {1, 1, 2, outra, "BPE", "01", "00", "C"});                     // cancelled
    Inserir(d, f, {11, 1, 2, outra, "BPE", "10"});                               // young passenger on a
    d.Inserir("VRK.ALPPassagemReserva", {{"MSGPA50_Id", V(alp)}});               // special seat

    // A bed on the whole trip over a sold seat; a bed only on A -> B leaves seat 12 free
    // on B -> C but marked elsewhere.
    d.Inserir("VRK.ViagemCamaMotorista", {{"Viagem_Id", V(f.viagem)}, {"Poltrona", V(10)}});
    const int cama = d.Inserir("VRK.ViagemCamaMotorista", {{"Viagem_Id", V(f.viagem)}, {"Poltrona", V(12)}});
    d.Inserir("VRK.ViagemCamaMotoristaTrecho", {{"ViagemCamaMotorista_Id", V(cama)},
                                                {"Seccionamento_Id_Embarque", V(f.secc[0])},
                                                {"Seccionamento_Id_Desembarque", V(f.secc[1])}});
    // Special seats: the first kind has no quantity (its seats were never read before), a
    // later kind not listed among the known ones keeps seat 13, the young passengers'
    // kind has seat 11 (already taken by a ticket).
    const int jovem = d.Inserir("VRK.ViagemPoltronaEspecial",
                                {{"Viagem_Id", V(f.viagem)}, {"Tipo", V("Jovem")}, {"Quantidade", V(0)}});
    const int gestante =
        d.Inserir("VRK.ViagemPoltronaEspecial",
                  {{"Viagem_Id", V(f.viagem)}, {"Tipo", V("Gestante")}, {"Quantidade", V(1)}});
    d.Inserir("VRK.ViagemPoltronaEspecialNumero",
              {{"ViagemPoltronaEspecial_Id", V(gestante)}, {"Poltrona", V("13")}});
    d.Inserir("VRK.ViagemPoltronaEspecialNumero",
              {{"ViagemPoltronaEspecial_Id", V(jovem)}, {"Poltrona", V("11")}});
    // Quotas: seat 14 of another agency; seat 1 also the selling agency's own (hidden).
    const int cotaOutra = d.Inserir(
        "VRK.HorarioCota",
        {{"Horario_Id", V(f.horario)}, {"Seccionamento_Id_Agencia", V(idOutra)}, {"Tipo", V("Reserva")}});
    d.Inserir("VRK.HorarioCotaVigencia", {{"HorarioCota_Id", V(cotaOutra)}, {"Vigencia_Id", V(f.vigencia)}});
    d.Inserir("VRK.HorarioCotaItem", {{"HorarioCota_Id", V(cotaOutra)}, {"Poltrona", V(14)}});
    d.Inserir("VRK.HorarioCotaItem", {{"HorarioCota_Id", V(cotaOutra)}, {"Poltrona", V(1)}});
    const int cotaPropria = d.Inserir(
        "VRK.HorarioCota",
        {{"Horario_Id", V(f.horario)}, {"Seccionamento_Id_Agencia", V(idVenda)}, {"Tipo", V("Bloqueio")}});
    d.Inserir("VRK.HorarioCotaVigencia",
              {{"HorarioCota_Id", V(cotaPropria)}, {"Vigencia_Id", V(f.vigencia)}});
    d.Inserir("VRK.HorarioCotaItem", {{"HorarioCota_Id", V(cotaPropria)}, {"Poltrona", V(1)}});
    // The occupancy tool's class of seat 2, in whatever letter case it writes.
    d.Inserir("VRK.ViagemAproveitamentoPoltrona",
              {{"Viagem_Id", V(f.viagem)}, {"Poltrona", V(2)}, {"Classificacao", V("mlaprovbom")}});

    TKaMapaLugarDaRod m;
    m.Connection = db.get();
    m.Agencia = venda;
    m.Embarque = f.codigo[1];
    m.Desembarque = f.codigo[2];
    m.SetHorario_Id(0);
    m.SetViagem_Id(f.viagem);
    m.DataSaida = DataSaida();
    m.Passagem_Id = alterada;
    m.DataViagem = DataSaida();
    m.Executar();

    struct Caso {
        int poltrona;
        TKaMapaLugarPoltronaSituacao situacao;
        const char* porque;
    };
    const std::vector<Caso> casos = {
        {1, mlLivre, "cancelled ticket, expired reservation, another's quota hidden by the agency's own"},
        {2, mlAprovBom, "marked elsewhere, class from the occupancy procedure"},
        {3, mlVendida, "sold on an overlapping stretch"},
        {4, mlResNaoDisp, "another agency's reservation on the same stretch"},
        {5, mlResDisp, "a digital agency's reservation on the same stretch"},
        {6, mlResDisp, "own reservation on the same stretch"},
        {7, mlResNaoDisp, "own reservation on another stretch"},
        {8, mlPassIdoso, "elderly passenger"},
        {9, mlPassAcoesPromocionais, "elderly ticket of a promotional action"},
        {10, mlCamaMotorista, "a bed overrides a sold seat"},
        {11, mlPassJovem, "a special seat only takes a seat nothing else touched"},
        {12, mlAprovMinimo, "bed on another stretch"},
        {13, mlReservaIdoso, "special seat of a kind not listed, read although the first kind has none"},
        {14, mlCota, "another agency's quota"},
        {15, mlAprovMinimo, "the ticket being changed leaves mlLivre but does not occupy"},
        {16, mlALPReserva, "ALP reservation past its boarding, the trip not yet typed in"},
    };
    ASSERT_EQ(m.MapaPoltrona.ItemLista.Count(), 16);
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::to_string(c.poltrona) + ": " + c.porque);
        auto* s = m.MapaPoltrona.ItemLista.Buscar(c.poltrona);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(NomeSituacao(s->Situacao), NomeSituacao(c.situacao));
    }
    EXPECT_EQ(m.MapaPoltrona.ItemLista.Buscar(16)->Andar, 2);
    EXPECT_EQ(m.QuantidadePoltronaLivre(), 4);  // 1, 2, 12, 15

    // The rules' own markings follow the tickets, told apart by their passenger names.
    std::vector<std::string> nomes;
    for (int i = 0; i < m.MarcacaoLista.Count(); ++i)
        if (m.MarcacaoLista.Items(i)->Bilhete->Numero.empty())
            nomes.push_back(m.MarcacaoLista.Items(i)->Passageiro->Nome);
    EXPECT_EQ(nomes, (std::vector<std::string>{"POLTRONA PARA MOTORISTA", "POLTRONA PARA GESTANTE",
                                               "Outra agência"}));
    EXPECT_EQ(m.CotaLista.Count(), 1);
    EXPECT_EQ(m.MapaPoltrona.TipoVeiculoLista.BuscarCategoria(12)->CategoriaSAT, "01");
    EXPECT_EQ(m.MapaPoltrona.TipoVeiculoLista.BuscarCategoria(13)->CategoriaSAT, "05");
    EXPECT_EQ(m.MapaPoltrona.TipoVeiculoLista.BuscarCategoria(0), nullptr);
    EXPECT_TRUE(m.MapaPoltrona.TipoVeiculoMisto);

    // A marking whose alighting stop is not on the trip runs to its end; the asked
    // alighting stop not on the trip overlaps nothing.
    m.Desembarque = d.Codigo("?");
    m.Executar();
    EXPECT_EQ(NomeSituacao(m.MapaPoltrona.ItemLista.Buscar(3)->Situacao), "mlAprovMinimo");
    EXPECT_EQ(NomeSituacao(m.MapaPoltrona.ItemLista.Buscar(10)->Situacao), "mlCamaMotorista");
    EXPECT_EQ(m.Passagem_Id, alterada);  // inputs survive between runs
}

// Markings come in the order of seat, travel date and boarding time, and a later one
// overrides the state an earlier one set, except a sale.
TEST_F(KaMapaLugarTest, LaterMarkingsOverrideButNotASale) {
    TDados d(*db);
    TViagemTeste f(d);
    const std::string outra = d.Codigo("O");
    // Inserted latest first, so only the query's order can put them right.
    Inserir(d, f, {1, 1, 2, outra, "RESERVA", "01", "00", "N", kDataSaida, "09:40:00"});
    Inserir(d, f, {1, 1, 2, outra, "BPE", "11", "00", "N", kDataSaida, "09:30:00"});
    Inserir(d, f, {2, 1, 2, outra, "BPE", "11", "00", "N", kDataSaida, "09:40:00"});
    Inserir(d, f, {2, 1, 2, outra, "BPE", "01", "00", "N", kDataSaida, "09:30:00"});
    TKaMapaLugarDaRod m;
    m.Connection = db.get();
    m.SetViagem_Id(f.viagem);
    m.Agencia = d.Codigo("P");
    m.Embarque = f.codigo[1];
    m.Desembarque = f.codigo[2];
    m.Executar();
    EXPECT_EQ(NomeSituacao(m.MapaPoltrona.ItemLista.Buscar(1)->Situacao), "mlResNaoDisp");
    EXPECT_EQ(NomeSituacao(m.MapaPoltrona.ItemLista.Buscar(2)->Situacao), "mlVendida");
    ASSERT_EQ(m.MarcacaoLista.Count(), 4);
    EXPECT_EQ(m.MarcacaoLista.Items(0)->Tipo, mlVenda);    // seat 1, 09:30
    EXPECT_EQ(m.MarcacaoLista.Items(1)->Tipo, mlReserva);  // seat 1, 09:40
    EXPECT_EQ(m.MarcacaoLista.Items(2)->Bilhete->Tipo, "01");
    EXPECT_EQ(platform::TimeOf(m.MarcacaoLista.Items(3)->HoraViagem), platform::EncodeTime(9, 40, 0));
}

// Without a trip the model works from the schedule: its stops in force, its layout and
// its special seats; the ids follow the writing order of the two properties.
TEST_F(KaMapaLugarTest, ScheduleFormAndIdProperties) {
    TDados d(*db);
    TViagemTeste f(d);
    const int h = f.NovoHorario("Ida", "21:00:00");
    const int e = d.Inserir("VRK.HorarioPoltronaEspecial",
                            {{"Horario_Id", V(h)}, {"Tipo", V("Deficiente")}, {"Quantidade", V(1)}});
    d.Inserir("VRK.HorarioPoltronaEspecialNumero",
              {{"HorarioPoltronaEspecial_Id", V(e)}, {"Poltrona", V("4")}});
    d.Inserir("VRK.HorarioPoltronaEspecialNumero",
              {{"HorarioPoltronaEspecial_Id", V(e)}, {"Poltrona", V("5")}, {"Plataforma", V("Internet")}});
    TKaMapaLugarDaRod m;
    m.Connection = db.get();
    m.SetViagem_Id(f.viagem);
    m.SetHorario_Id(h);
    EXPECT_EQ(m.Viagem_Id(), 0);
    m.SetViagem_Id(0);
    EXPECT_EQ(m.Horario_Id(), h);
    m.Agencia = d.Codigo("P");
    m.Embarque = f.codigo[0];
    m.Desembarque = f.codigo[3];
    m.DataSaida = DataSaida();
    m.Executar();
    ASSERT_EQ(m.SeccLista.Count(), 4);
    EXPECT_EQ(m.SeccLista.PosicaoCodigo(f.codigo[2]), 2);
    EXPECT_EQ(m.Linha, f.linhaCodigo);
    EXPECT_EQ(m.Empresa, f.empresa);
    EXPECT_EQ(m.VeiculoLista.Count(), 0);
    EXPECT_EQ(NomeSituacao(m.MapaPoltrona.ItemLista.Buscar(4)->Situacao), "mlReservaDeficiente");
    EXPECT_EQ(NomeSituacao(m.MapaPoltrona.ItemLista.Buscar(5)->Situacao), "mlLivre");  // web only
    EXPECT_TRUE(m.AprovIdeal(1));  // the whole line asked: both ends closed
    // Writing a trip id after a trip clears the schedule the trip brought.
    m.SetViagem_Id(f.viagem);
    m.Executar();
    EXPECT_EQ(m.Horario_Id(), f.horario);
    m.SetViagem_Id(f.viagem);
    EXPECT_EQ(m.Horario_Id(), 0);
}

TEST_F(KaMapaLugarTest, FailuresRaiseTheirTextsAndAppendToTheLog) {
    TDados d(*db);
    TViagemTeste f(d);
    // A trip with a vehicle but no layout of its own, although its schedule has one.
    const int semMapa = f.NovaViagem(f.horario, "11:00:00", 0);
    const int veiculo = d.Inserir("VRK.Veiculo", {{"Codigo", V(d.Codigo("V"))}});
    d.Inserir("VRK.ViagemVeiculo", {{"ViagemItem_Id", V(f.itemViagem[0])}, {"Veiculo_Id", V(veiculo)}});
    // A layout without seats, and a special seat typed as a word.
    const int vazio = d.Inserir("VRK.MapaPoltrona", {{"Descricao", V("Vazio")}});
    const int semPoltronas = f.NovaViagem(f.horario, "12:00:00", vazio);
    const int palavra = f.NovaViagem(f.horario, "13:00:00", f.mapa);
    const int e = d.Inserir("VRK.ViagemPoltronaEspecial",
                            {{"Viagem_Id", V(palavra)}, {"Tipo", V("Idoso")}, {"Quantidade", V(1)}});
    d.Inserir("VRK.ViagemPoltronaEspecialNumero",
              {{"ViagemPoltronaEspecial_Id", V(e)}, {"Poltrona", V("x1")}});

    const std::string log = ExeFolder() + "log_mapalugar.txt";
    { std::ofstream(log, std::ios::app) << "linha anterior\n"; }

    struct Caso {
        int horario, viagem;
        std::string mensagem, passo;
    };
    const std::vector<Caso> casos = {
        {0, 999999999, "Viagem não encontrada: 999999999", "CarregarViagem"},
        {999999999, 0, "Horário não encontrado: 999999999", "CarregarHorario"},
        {0, semMapa, "O veículo " + d.Codigo("V") + " está sem mapa de poltronas.", "CarregarVeiculo"},
        {0, semPoltronas, "Mapa de poltronas sem poltronas: " + std::to_string(vazio),
         "CarregarMapaPoltrona"},
        {0, palavra, "'x1' não é um valor inteiro válido", "DeterminarSituacao"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.mensagem);
        TKaMapaLugarDaRod m;
        m.Connection = db.get();
        m.SetHorario_Id(c.horario);
        m.SetViagem_Id(c.viagem);
        m.Embarque = f.codigo[0];
        m.Desembarque = f.codigo[1];
        m.DataSaida = DataSaida();
        try {
            m.Executar();
            ADD_FAILURE() << "sem erro";
        } catch (const std::exception& ex) {
            EXPECT_EQ(std::string(ex.what()), c.mensagem);
        }
        std::ifstream in(log);
        std::stringstream s;
        s << in.rdbuf();
        EXPECT_NE(s.str().find("KaMapaLugar->Executar->" + c.passo + ": " + c.mensagem), std::string::npos)
            << s.str();
        EXPECT_EQ(s.str().rfind("linha anterior\n", 0), 0u);
    }
}

// Sessions write the seat-map log at once: every line of every writer is kept whole,
// after the lines that were there, each stamped with the date and time.
TEST_F(KaMapaLugarTest, LogKeepsEveryLineOfConcurrentWriters) {
    const std::string log = ExeFolder() + "log_mapalugar.txt";
    const std::string marca = "concorrente-" + std::to_string(::getpid());
    { std::ofstream(log, std::ios::app) << "linha anterior " << marca << "\n"; }
    std::vector<std::thread> escritores;
    for (int t = 0; t < 4; ++t)
        escritores.emplace_back([t, &marca] {
            for (int i = 0; i < 50; ++i)
                TKaMapaLugar::GravarLog(marca + " " + std::to_string(t) + "-" + std::to_string(i));
        });
    for (auto& e : escritores) e.join();
    std::ifstream in(log);
    std::string linha;
    int anterior = 0, minhas = 0;
    while (std::getline(in, linha)) {
        if (linha == "linha anterior " + marca) anterior = minhas == 0 ? 1 : -1;
        else if (linha.find(" | " + marca + " ") != std::string::npos) {
            ++minhas;
            EXPECT_EQ(linha.find(" | "), 19u) << linha;  // dd/mm/yyyy hh:nn:ss
        }
    }
    EXPECT_EQ(anterior, 1);
    EXPECT_EQ(minhas, 200);
}

// Two vehicles: the second takes over at C with a smaller layout; a stretch that rides
// both keeps only the seats both have, a stretch before C keeps the first's.
TEST_F(KaMapaLugarTest, StretchLayoutKeepsSeatsOfEveryVehicleOnIt) {
    TDados d(*db);
    TViagemTeste f(d);
    const int pequeno = d.Inserir("VRK.MapaPoltrona", {{"Descricao", V("Pequeno")}});
    for (int n = 1; n <= 10; ++n)
        d.Inserir("VRK.MapaPoltronaItem",
                  {{"MapaPoltrona_Id", V(pequeno)}, {"Numero", V(n)}, {"Linha", V(n)}, {"Coluna", V(1)}});
    const int v1 = d.Inserir("VRK.Veiculo", {{"Codigo", V(d.Codigo("1"))}});
    const int v2 = d.Inserir("VRK.Veiculo", {{"Codigo", V(d.Codigo("2"))}, {"MapaPoltrona_Id", V(pequeno)}});
    d.Inserir("VRK.ViagemVeiculo", {{"ViagemItem_Id", V(f.itemViagem[0])}, {"Veiculo_Id", V(v1)}});
    d.Inserir("VRK.ViagemVeiculo", {{"ViagemItem_Id", V(f.itemViagem[2])}, {"Veiculo_Id", V(v2)}});
    struct Caso {
        int embarque, desembarque, poltronas;
    };
    for (const Caso& c : {Caso{0, 1, 16}, Caso{1, 3, 10}, Caso{2, 3, 10}, Caso{0, 2, 16}, Caso{2, 1, 16}}) {
        SCOPED_TRACE(std::to_string(c.embarque) + "->" + std::to_string(c.desembarque));
        TKaMapaLugarDaRod m;
        m.Connection = db.get();
        m.SetViagem_Id(f.viagem);
        m.Embarque = f.codigo[c.embarque];
        m.Desembarque = f.codigo[c.desembarque];
        m.Executar();
        EXPECT_EQ(m.VeiculoLista.Count(), 2);
        EXPECT_EQ(m.MapaPoltrona.ItemLista.Count(), c.poltronas);
    }
}

}  // namespace
