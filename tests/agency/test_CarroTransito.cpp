// The bus-in-transit module and the driver's trip sheet over TCP against the private
// database. The world lives at agencies C691..C695 (ids 69101..69105, one stop each in
// that order) of line L691; trip 69101 leaves C691 on 01/07/2031 at 08:00 and reaches the
// stops after 0, 120, 360, 540 and 720 minutes (08:00, 10:00, 14:00, 17:00, 20:00, no
// standing time); C692 and C693 require entries. Its drivers take the whole trip in turns
// by the hour; trip 69102 (same stops, ids 69106..69110) has three drivers taking turns
// stop by stop and a bridge on its last leg. Entries and the pending trips are each test's.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/uTipo_Agencia.h"
#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Marshal.h"
#include "platform/rpc/Transfer.h"
#include "support/HostTestServer.h"

namespace {

namespace json = boost::json;
using velumar::test::PacoteDe;
using velumar::test::RpcClient;

// Checks the bus-in-transit module, and through EscalaTest the trip sheet of TSMAgencia, against
// one small world of stops, crews and tickets with fixed ids. GarantirMundoTransito writes that
// world before a test; the test then calls the module over RPC and compares the answers, or the
// rows read back, with figures worked out from the seeded minutes. Stop entries in CarroTransito
// are the main state the tests change, so the fixture holds a database lock and clears them before
// each test. PendentesTest adds trips dated around today, because pending entries depend on the
// clock.
double MomentoTransito(int ano, int mes, int dia, int h, int m) {
    return platform::EncodeDateTime(ano, mes, dia, h, m, 0).Value;
}
// An empty value becomes an empty string, so a first stop's arrival and a last stop's departure
// compare as blanks. Minutes are nn in this format, since mm is the month; the year is dropped.
std::string HoraTransito(const platform::Variant& v) {
    if (v.IsEmpty()) return "";
    return platform::FormatDateTime("dd/mm hh:nn", v.AsDateTime());
}

// Writes the shared world with fixed ids, parent rows ahead of the rows that refer to them. INSERT
// IGNORE makes it repeatable, but a value edited here does not reach a database that already holds
// the row. Expected times in the tests follow from TempoTotal, the minutes after the trip's
// departure: 360 on an 08:00 trip is 14:00.
void GarantirMundoTransito(platform::Connection& db) {
    static const std::vector<std::string> sql = {
        "INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome, DigitacaoCarroRequerida) VALUES "
        "(69101, 'C691', 'Trânsito Um', 0), (69102, 'C692', 'Trânsito Dois', 1), (69103, 'C693', 'Trânsito Três', 1), "
        "(69104, 'C694', 'Trânsito Quatro', 0), (69105, 'C695', 'Trânsito Cinco', 0)",
        "INSERT IGNORE INTO VRK.Linha (Id, Codigo, SeccionamentoOrigem_Id, SeccionamentoDestino_Id) VALUES "
        "(69101, 'L691', 69101, 69105)",
        "INSERT IGNORE INTO VRK.Horario (Id, Linha_Id, Sentido, HoraSaida, Seccionamento_Id_Referencia) VALUES "
        "(69101, 69101, 'Ida', '08:00:00', 69101)",
        "INSERT IGNORE INTO VRK.Viagem (Id, MapaViagem, Horario_Id, DataSaida, HoraSaida) VALUES "
        "(69101, 69101, 69101, '2031-07-01', '08:00:00'), (69102, 69102, 69101, '2031-07-02', '08:00:00')",
        "INSERT IGNORE INTO VRK.ComplementoRota (Id, Rota_Id, Seccionamento_Id) VALUES (69101, 69101, 69101), "
        "(69102, 69101, 69102), (69103, 69101, 69103), (69104, 69101, 69104), (69105, 69101, 69105)",
        "INSERT IGNORE INTO VRK.ViagemItem (Id, Viagem_Id, ComplementoRota_Id, TempoTotal, TempoParada) VALUES "
        "(69101, 69101, 69101, 0, 0), (69102, 69101, 69102, 120, 0), (69103, 69101, 69103, 360, 0), "
        "(69104, 69101, 69104, 540, 0), (69105, 69101, 69105, 720, 0), "
        "(69106, 69102, 69101, 0, 0), (69107, 69102, 69102, 120, 0), (69108, 69102, 69103, 360, 0), "
        "(69109, 69102, 69104, 540, 0), (69110, 69102, 69105, 720, 0)",
        "INSERT IGNORE INTO VRK.Pessoa (Id, Nome, NomeUsual, Tipo) VALUES (69101, 'Motorista Um', 'Mot Um', "
        "'Fisica'), (69102, 'Motorista Dois', 'Mot Dois', 'Fisica'), (69103, 'Motorista Tres', 'Mot Tres', "
        "'Fisica'), (69104, 'Cobrador Um', 'Cob Um', 'Fisica'), (69105, 'Agente Transito', 'Agente T', 'Fisica')",
        "INSERT IGNORE INTO VRK.PessoaFuncionario (Id, Pessoa_Id, Codigo, CodigoSAT) VALUES (69101, 69101, 'M691', "
        "'S691'), (69102, 69102, 'M692', 'S692'), (69103, 69103, 'M693', 'S693'), (69104, 69104, 'K691', 'K691'), "
        "(69105, 69105, 'A691', 'A691')",
        "INSERT IGNORE INTO VRK.PessoaFisica (Id, Pessoa_Id, CPF) VALUES (69101, 69101, '11111111111'), "
        "(69102, 69102, '22222222222')",
        // Trip 69101: three drivers of one pair taking the whole trip by the hour.
        "INSERT IGNORE INTO VRK.ViagemMotorista (Id, Pessoa_Id_Motorista, ViagemItem_Id_Origem, "
        "ViagemItem_Id_Destino, Tipo, Situacao, Alternancia) VALUES (69101, 69101, 69101, 69105, 'DUPLA', "
        "'DIRIGINDO', 'HORA'), (69102, 69102, 69101, 69105, 'DUPLA', NULL, 'HORA'), (69103, 69103, 69101, 69105, "
        "'DUPLA', NULL, 'HORA'), "
        // Trip 69102: three drivers stop by stop from its first to its fourth stop, a bridge after.
        "(69104, 69101, 69106, 69109, 'DUPLA', 'DIRIGINDO', 'SECCIONAMENTO'), (69105, 69102, 69106, 69109, 'DUPLA', "
        "NULL, 'SECCIONAMENTO'), (69106, 69103, 69106, 69109, 'DUPLA', NULL, 'SECCIONAMENTO'), (69107, 69103, "
        "69109, 69110, 'PONTE', 'DIRIGINDO', 'SECCIONAMENTO')",
        "INSERT IGNORE INTO VRK.viagemmotoristadupla (Id, ViagemMotorista1_Id, ViagemMotorista2_Id) VALUES "
        "(69101, 69101, 69102), (69102, 69104, 69105)",
        "INSERT IGNORE INTO VRK.ViagemCobrador (Id, ViagemItem_Id, Pessoa_Id_Cobrador) VALUES (69101, 69101, 69104)",
        "INSERT IGNORE INTO VRK.Veiculo (Id, Codigo, Placa) VALUES (69101, 'V691', 'AAA6901')",
        "INSERT IGNORE INTO VRK.ViagemVeiculo (Id, ViagemItem_Id, Veiculo_Id) VALUES (69101, 69101, 69101)",
        // Tickets of trip 69101: through C693, alighting there, boarding there; a reservation
        // and a seatless ticket that never count.
        "INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Modelo, Serie, Bilhete, CodLin, Sentido, Saida, HorInic, "
        "HorPart, Viagem, Poltrona, SitBilh, CodEmb, Desemb) VALUES "
        "(69101, '00069', 'BPE', '001', '0000069101', 'L691', '1', '2031-07-01', '08:00:00', '08:00:00', "
        "'2031-07-01', '01', 'N', 'C691', 'C695'), "
        "(69102, '00069', 'BPE', '001', '0000069102', 'L691', '1', '2031-07-01', '08:00:00', '08:00:00', "
        "'2031-07-01', '02', 'N', 'C691', 'C693'), "
        "(69103, '00069', 'BPE', '001', '0000069103', 'L691', '1', '2031-07-01', '08:00:00', '14:00:00', "
        "'2031-07-01', '03', 'N', 'C693', 'C695'), "
        "(69104, '00069', 'RESERVA', '001', '0000069104', 'L691', '1', '2031-07-01', '08:00:00', '08:00:00', "
        "'2031-07-01', '04', 'N', 'C691', 'C695'), "
        "(69105, '00069', 'BPE', '001', '0000069105', 'L691', '1', '2031-07-01', '08:00:00', '08:00:00', "
        "'2031-07-01', NULL, 'N', 'C691', 'C695')",
        // The agent of C692 who types its entries.
        "INSERT IGNORE INTO VRK.Usuarios (IdUser, Login, Nome, Seccionamento_Id, Pessoa_Id_Funcionario) VALUES "
        "(69101, 'agente692', 'Agente 692', 69102, 69105)",
        "INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('intervaloFichaMovimentacaoMotorista', '04:00')",
        // Driver 69101's earlier journeys: 2019, 01/01/2020 06:00 (C691 to C692, two hours) and a
        // cancelled one in June 2020; the second is the previous journey.
        "INSERT IGNORE INTO VRK.Viagem (Id, MapaViagem, Horario_Id, DataSaida, HoraSaida) VALUES "
        "(69120, NULL, 69101, '2019-05-01', '07:00:00'), (69121, NULL, 69101, '2020-01-01', '06:00:00'), "
        "(69122, NULL, 69101, '2020-06-01', '06:00:00')",
        "INSERT IGNORE INTO VRK.ViagemItem (Id, Viagem_Id, ComplementoRota_Id, TempoTotal, TempoParada) VALUES "
        "(69120, 69120, 69101, 0, 0), (69121, 69120, 69102, 120, 0), (69122, 69121, 69101, 0, 5), "
        "(69123, 69121, 69102, 120, 0), (69124, 69122, 69101, 0, 0), (69125, 69122, 69102, 120, 0)",
        "INSERT IGNORE INTO VRK.ViagemMotorista (Id, Pessoa_Id_Motorista, ViagemItem_Id_Origem, "
        "ViagemItem_Id_Destino, Tipo, Situacao, Alternancia) VALUES (69120, 69101, 69120, 69121, 'DUPLA', NULL, "
        "'HORA'), (69121, 69101, 69122, 69123, 'DESLOCAMENTO', NULL, NULL), (69122, 69101, 69124, 69125, 'DUPLA', "
        "NULL, 'HORA')",
        "INSERT IGNORE INTO VRK.ViagemMotoristaCancel (Id, ViagemMotorista_Id) VALUES (69122, 69122)",
    };
    for (const std::string& s : sql) db.ExecSQL(s);
}

class CarroTransitoTest : public velumar::test::ServidorModuloTest {
protected:
    CarroTransitoTest() : ServidorModuloTest("TSMCarroTransito") {}
    // The tests share the demo trip's stops and count its entries: one at a time, cleanup
    // included.
    velumar::test::TravaBanco vez{"velumar_teste_carro_transito"};
    void SetUp() override {
        static const std::string pasta = velumar::test::CriarPastaInstancia("carrotransito");
        (void)pasta;
        ServidorModuloTest::SetUp();
        GarantirMundoTransito(*db);
        // The same delete is queued for the end and run now, since entries left by a run that
        // stopped halfway would count in this test. The range also covers the stops from 69111 on
        // that some tests add.
        Limpeza.push_back("DELETE FROM VRK.CarroTransito WHERE ViagemItem_Id BETWEEN 69101 AND 69199");
        db->ExecSQL("DELETE FROM VRK.CarroTransito WHERE ViagemItem_Id BETWEEN 69101 AND 69199");
    }
    // The agent of C692, bound as principal.
    void ConectarAgente(RpcClient& c) {
        // User 69101, agency 69102 and code C692 repeat the seeded Usuarios row, whose employee is
        // person 69105. They must agree with that row, because the module checks an entry against
        // the session's agency, user and employee.
        platform::rpc::Principal p;
        p.Usuario_Id = 69101;
        p.Usuario_Login = "agente692";
        p.Seccionamento_Id = 69102;
        p.Seccionamento_Codigo = "C692";
        p.Terminal_Id = 1;
        Conectar(c, p);
    }
    // With item 69102 and code C692 this is an entry the agent of C692 may save: the agent is that
    // user's employee, and the passengers balance as 3 arriving + 1 boarding = 4 leaving. Date and
    // time travel in separate fields, the date at midnight and the time as a fraction of a day.
    static TDigitacaoCarro Entrada(int32_t item, const std::string& agencia) {
        TDigitacaoCarro d;
        d.Viagem_Id = 69101;
        d.ViagemItem_Id = item;
        d.Pessoa_Id_Agente = 69105;
        d.Seccionamento_Codigo = agencia;
        d.DataChegada.Value = MomentoTransito(2031, 7, 1, 0, 0);
        d.HoraChegada.Value = platform::EncodeTime(9, 58, 0).Value;
        d.DataSaida.Value = MomentoTransito(2031, 7, 1, 0, 0);
        d.HoraSaida.Value = platform::EncodeTime(10, 0, 0).Value;
        d.PassChegada = 3;
        d.PassEmbarque = 1;
        d.PassSaida = 4;
        d.Obs = "ok";
        return d;
    }
    // Uses the connection's Call directly, so a refusal reaches the caller as an exception; the
    // tests that expect a refusal go through Erro instead. The last argument is the user named for
    // the entry, by default the agent's own.
    void Gravar(RpcClient& c, const TDigitacaoCarro& d, int32_t usuario = 69101) {
        c.Call(Classe, "GravarDigitacao", {platform::rpc::TransferToJson(d), "", "", "", "", usuario});
    }
    // Reads the first column of the first row, so it serves for an Id as well as for a COUNT. It
    // does not test for an empty result: the query has to return a row.
    int Contar(const std::string& sql) {
        auto q = std::make_unique<platform::Query>(db.get());
        q->SetSQL(sql);
        q->Open();
        return q->Fields(0).AsInteger();
    }
};

// Given a trip and an agency code, the method fills four output values: stop id, minutes from
// departure, whether it is the first stop and whether it is the last. The three agencies cover a
// first, a middle and a last stop.
TEST_F(CarroTransitoTest, ParadaDaAgenciaNaViagem) {
    struct Caso {
        const char* agencia;
        int id, tempo;
        bool primeiro, ultimo;
    };
    for (const Caso& c : {Caso{"C691", 69101, 0, true, false}, Caso{"C693", 69103, 360, false, false},
                          Caso{"C695", 69105, 720, false, true}}) {
        // Called through Pdv because Chamar hands back only the method's result, and the answer
        // here is in the output values. Their number is asserted before they are indexed.
        auto r = Pdv.Call(Classe, "CarregarViagemItem", {69101, c.agencia});
        ASSERT_EQ(r.Out.size(), 4u) << c.agencia;
        EXPECT_EQ(r.Out[0].to_number<int>(), c.id) << c.agencia;
        EXPECT_EQ(r.Out[1].to_number<int>(), c.tempo) << c.agencia;
        EXPECT_EQ(r.Out[2].as_bool(), c.primeiro) << c.agencia;
        EXPECT_EQ(r.Out[3].as_bool(), c.ultimo) << c.agencia;
    }
    EXPECT_EQ(Erro("CarregarViagemItem", {69101, "X999"}), "O seccionamento X999 não pertence à viagem.");
}

// Three tickets count: 69101 rides from C691 to C695 and passes through, 69102 gets off at C693
// and 69103 gets on there. Arriving is passing plus alighting, 1 + 1 = 2; leaving is arriving less
// alighting plus boarding, 2 - 1 + 1 = 2.
TEST_F(CarroTransitoTest, PassageirosPropostosNaParada) {
    // At C693: one passing, one alighting, one boarding; the reservation and the seatless
    // ticket count nowhere.
    auto r = Chamar("CarregarPassagens", {69101, 360, "C693"});
    TDigitacaoCarro d;
    platform::rpc::TransferFromJson(r, d);
    EXPECT_EQ(d.PassChegada, 2);
    EXPECT_EQ(d.PassDesembarque, 1);
    EXPECT_EQ(d.PassEmbarque, 1);
    EXPECT_EQ(d.PassSaida, 2);
}

TEST_F(CarroTransitoTest, TripulacaoEVeiculoPropostos) {
    // Every driver's leg runs from the first to the last stop: at C693 all three arrive and
    // leave; at the first stop none arrives.
    EXPECT_EQ(Chamar("CarregarMotoristaChegada", {69101, 360}).as_string(),
              "M691 - Mot Um, M692 - Mot Dois, M693 - Mot Tres");
    EXPECT_EQ(Chamar("CarregarMotoristaChegada", {69101, 0}).as_string(), "");
    // The result lists the drivers, and the output value is the CPF of the last one. That is
    // person 69103, who has no PessoaFisica row, hence the empty text although the other two have
    // a CPF.
    auto saida = Pdv.Call(Classe, "CarregarMotoristaSaida", {69101, 0});
    EXPECT_EQ(saida.Result.as_string(), "M691 - Mot Um, M692 - Mot Dois, M693 - Mot Tres");
    EXPECT_EQ(saida.Out[0].as_string(), "") << "the last driver listed has no CPF";
    // The only conductor is assigned at the first stop, and so leaves it without having arrived
    // there, but arrives with the crew at the stop of minute 120.
    EXPECT_EQ(Chamar("CarregarCobradorChegada", {69101, 0}).as_string(), "");
    EXPECT_EQ(Chamar("CarregarCobradorSaida", {69101, 0}).as_string(), "K691 - Cob Um");
    EXPECT_EQ(Chamar("CarregarCobradorChegada", {69101, 120}).as_string(), "K691 - Cob Um");
    auto v = Pdv.Call(Classe, "CarregarVeiculoChegada", {69101, 360});
    EXPECT_EQ(v.Out[0].as_string(), "V691");
    EXPECT_EQ(v.Out[1].as_string(), "AAA6901");
    EXPECT_EQ(Chamar("CarregarProximaParada", {69101, 360}).as_string(), "Trânsito Quatro");
    EXPECT_EQ(Chamar("CarregarProximaParada", {69101, 720}).as_string(), "");
}

// First saves an entry with no arrival and looks at the raw columns, then loads the same row under
// different positions. Between the loads only Importado is rewritten, so a blank in the answer
// comes from the position passed in and not from the row.
TEST_F(CarroTransitoTest, GravarSemChegadaECarregarPorPosicao) {
    RpcClient agente;
    ConectarAgente(agente);
    TDigitacaoCarro d = Entrada(69102, "C692");
    // Zero stands for no arrival and is stored as the zero date and 00:00:00, not as NULL. The
    // second agent and the reason, which Entrada does not fill, are stored as NULL.
    d.DataChegada.Value = 0;
    d.HoraChegada.Value = 0;
    Gravar(agente, d);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM VRK.CarroTransito WHERE ViagemItem_Id = 69102 AND DataChegada = "
                     "'0000-00-00' AND HoraChegada = '00:00:00' AND HoraSaida = '10:00:00' AND Pessoa_Id_Agente2 "
                     "IS NULL AND CarroTransitoMotivo_Id IS NULL"),
              1);

    // Loading it back: an arrival only when not the first stop (or imported), a departure
    // only when not the last, counts only for an intermediate trip.
    struct Caso {
        bool primeiro, ultimo, importado;
        const char* intermediaria;
        bool temChegada, temSaida;
        int passChegada;
    };
    db->ExecSQL("UPDATE VRK.CarroTransito SET DataChegada = '2031-07-01', HoraChegada = '09:58:00' WHERE "
                "ViagemItem_Id = 69102");
    // First stop, not imported: no arrival, but a departure and 3 arriving passengers, with "sim"
    // accepted in lower case. Last stop of a trip that is not intermediate: an arrival, no
    // departure, and 0 for the count stored as 3. First stop again but imported: the arrival is
    // given after all.
    for (const Caso& c : {Caso{true, false, false, "sim", false, true, 3}, Caso{false, true, false, "Não", true, false, 0},
                          Caso{true, false, true, "Sim", true, true, 3}}) {
        db->ExecSQL(std::string("UPDATE VRK.CarroTransito SET Importado = ") + (c.importado ? "1" : "0") +
                    " WHERE ViagemItem_Id = 69102");
        TDigitacaoCarro r;
        platform::rpc::TransferFromJson(
            Chamar("CarregarDigitacao", {69102, c.primeiro, c.ultimo, c.intermediaria}), r);
        EXPECT_EQ(r.DataChegada.Value != 0, c.temChegada) << c.primeiro << c.importado;
        EXPECT_EQ(r.DataSaida.Value != 0, c.temSaida) << c.ultimo;
        EXPECT_EQ(r.PassChegada, c.passChegada) << c.intermediaria;
        EXPECT_EQ(r.eImportado, c.importado);
        EXPECT_EQ(r.Id, 0);
        if (c.temChegada) EXPECT_EQ(platform::FormatDateTime("hh:nn", r.HoraChegada), "09:58");
    }
}

// Both connections belong to the same agent and save the same stop at once. Both calls have to
// succeed and leave one row between them. The two entries differ in Obs, but which text survives
// is left open.
TEST_F(CarroTransitoTest, DoisTerminaisGravamUmaSoEntrada) {
    RpcClient a, b;
    ConectarAgente(a);
    ConectarAgente(b);
    for (int rodada = 0; rodada < 5; ++rodada) {
        // Each round starts with no entry, because only then can both saves find the stop empty
        // and try to insert.
        db->ExecSQL("DELETE FROM VRK.CarroTransito WHERE ViagemItem_Id = 69102");
        TDigitacaoCarro da = Entrada(69102, "C692"), dbb = Entrada(69102, "C692");
        dbb.Obs = "b";
        // An exception that leaves a thread's function ends the whole process, so each thread
        // catches its own and keeps the text. Each writes one string, read after both joins, so no
        // lock is needed.
        std::string erroA, erroB;
        std::thread ta([&] {
            try {
                Gravar(a, da);
            } catch (const std::exception& e) {
                erroA = e.what();
            }
        });
        std::thread tb([&] {
            try {
                Gravar(b, dbb);
            } catch (const std::exception& e) {
                erroB = e.what();
            }
        });
        ta.join();
        tb.join();
        EXPECT_EQ(erroA, "");
        EXPECT_EQ(erroB, "");
        EXPECT_EQ(Contar("SELECT COUNT(*) FROM VRK.CarroTransito WHERE ViagemItem_Id = 69102"), 1);
    }
}

// The agent of C692 is held to its own agency, user and employee when saving, and to its own
// agency when deleting. The refused saves are followed by a count of 0, so a refusal that came
// after a write would be noticed.
TEST_F(CarroTransitoTest, GravarEExcluirSomenteComOPrincipal) {
    RpcClient agente;
    ConectarAgente(agente);
    // Another agency's stop, another agency's code, another employee, another user.
    TDigitacaoCarro outraParada = Entrada(69103, "C692");
    EXPECT_NE(Erro(agente, "GravarDigitacao", {platform::rpc::TransferToJson(outraParada), "", "", "", "", 69101}),
              "");
    TDigitacaoCarro outraAgencia = Entrada(69103, "C693");
    EXPECT_NE(Erro(agente, "GravarDigitacao", {platform::rpc::TransferToJson(outraAgencia), "", "", "", "", 69101}),
              "");
    TDigitacaoCarro outroAgente = Entrada(69102, "C692");
    outroAgente.Pessoa_Id_Agente = 69101;
    EXPECT_EQ(Erro(agente, "GravarDigitacao", {platform::rpc::TransferToJson(outroAgente), "", "", "", "", 69101}),
              "Operação recusada: o agente da digitação não é o funcionário do usuário da sessão.");
    // The entry is right in itself; only the user passed beside it, 3002, is not the session's.
    EXPECT_NE(Erro(agente, "GravarDigitacao",
                   {platform::rpc::TransferToJson(Entrada(69102, "C692")), "", "", "", "", 3002}),
              "");
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM VRK.CarroTransito WHERE ViagemItem_Id BETWEEN 69101 AND 69199"), 0);

    // An entry at C693 cannot be deleted by C692's agent; its own can, imported or not.
    db->ExecSQL("INSERT INTO VRK.CarroTransito (ViagemItem_Id, DataSaida, HoraSaida, Importado) VALUES (69103, "
                "'2031-07-01', '14:00:00', 1)");
    const int alheia = Contar("SELECT Id FROM VRK.CarroTransito WHERE ViagemItem_Id = 69103");
    EXPECT_NE(Erro(agente, "ExcluirDigitacaoPorId", {alheia}), "");
    Gravar(agente, Entrada(69102, "C692"));
    db->ExecSQL("UPDATE VRK.CarroTransito SET Importado = 1 WHERE ViagemItem_Id = 69102");
    const int propria = Contar("SELECT Id FROM VRK.CarroTransito WHERE ViagemItem_Id = 69102");
    agente.Call(Classe, "ExcluirDigitacaoPorId", {propria});
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM VRK.CarroTransito WHERE ViagemItem_Id BETWEEN 69101 AND 69199"), 1);

    // The screen's delete takes the packet's entry; one that names no entry (deleted
    // already) is refused rather than answered as done.
    auto pacote = [](int id) {
        platform::PacketField campo;
        campo.Name = "Id";
        campo.Type = platform::FieldType::Integer;
        auto p = std::make_shared<platform::DataPacket>(std::vector<platform::PacketField>{campo});
        p->AppendRow({platform::Variant(int64_t(id))});
        return platform::rpc::PacketToJson(std::shared_ptr<const platform::DataPacket>(std::move(p)));
    };
    Gravar(agente, Entrada(69102, "C692"));
    const int nova = Contar("SELECT Id FROM VRK.CarroTransito WHERE ViagemItem_Id = 69102");
    EXPECT_EQ(Erro(agente, "ExcluirDigitacao", {pacote(nova)}), "");
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM VRK.CarroTransito WHERE ViagemItem_Id = 69102"), 0);
    EXPECT_EQ(Erro(agente, "ExcluirDigitacao", {pacote(nova)}),
              "Digitação do carro em trânsito não encontrada: " + std::to_string(nova) + ".");

    // An entry whose stop names no agency cannot be told to be the agent's: refused by both
    // deletes, and it stays.
    for (const char* sql : {
             "INSERT IGNORE INTO VRK.Linha (Id, Codigo) VALUES (69111, 'L699')",
             "INSERT IGNORE INTO VRK.Horario (Id, Linha_Id, Sentido, HoraSaida) VALUES (69111, 69111, 'Ida', "
             "'09:00:00')",
             "INSERT IGNORE INTO VRK.Viagem (Id, MapaViagem, Horario_Id, DataSaida, HoraSaida) VALUES (69111, 69111, "
             "69111, '2031-07-03', '09:00:00')",
             "INSERT IGNORE INTO VRK.ComplementoRota (Id, Rota_Id, Seccionamento_Id) VALUES (69111, 69111, 69199)",
             "INSERT IGNORE INTO VRK.ViagemItem (Id, Viagem_Id, ComplementoRota_Id, TempoTotal, TempoParada) VALUES "
             "(69111, 69111, 69111, 0, 0)",
             "INSERT INTO VRK.CarroTransito (ViagemItem_Id, DataSaida, HoraSaida) VALUES (69111, '2031-07-03', "
             "'09:00:00')"})
        db->ExecSQL(sql);
    // Stop 69111 belongs to a route item whose agency, 69199, is not among the seeded ones, so no
    // agency can be found for this entry.
    const int semAgencia = Contar("SELECT Id FROM VRK.CarroTransito WHERE ViagemItem_Id = 69111");
    const std::string recusa = "Operação recusada: a digitação do carro em trânsito não tem agência que a identifique.";
    EXPECT_EQ(Erro(agente, "ExcluirDigitacaoPorId", {semAgencia}), recusa);
    EXPECT_EQ(Erro(agente, "ExcluirDigitacao", {pacote(semAgencia)}), recusa);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM VRK.CarroTransito WHERE ViagemItem_Id = 69111"), 1);
}

// Compares a stop's times with its neighbours' entries. The bounds are strict: with C692 left at
// 10:00, reaching C693 at 10:00 is refused and 10:01 passes; with C692 reached at 09:58, leaving
// C691 at 09:58 is refused and 09:57 passes. Beyond either end of the trip there is nothing to
// compare with, and empty vehicle and driver texts pass.
TEST_F(CarroTransitoTest, VerificacoesContraParadasVizinhas) {
    const double dia = MomentoTransito(2031, 7, 1, 0, 0);
    auto hora = [](int h, int m) { return platform::EncodeTime(h, m, 0).Value; };
    // The first stop: nothing before it, nothing to check.
    EXPECT_EQ(Erro("VerificarSeccAnterior", {true, true, 69101, 0, dia, hora(8, 0), "C691", "", ""}), "");
    // C692 requires an entry and has none: C693 must wait.
    EXPECT_EQ(Erro("VerificarSeccAnterior", {true, false, 69101, 360, dia, hora(14, 0), "C693", "V", "M"}),
              "O seccionamento \"Trânsito Dois\" ainda não digitou.");
    // One entry at C692 serves both directions: its departure limits C693's arrival and its
    // arrival limits C691's departure. The call just above needs the stop still without an entry,
    // so the order matters.
    db->ExecSQL("INSERT INTO VRK.CarroTransito (ViagemItem_Id, DataChegada, HoraChegada, DataSaida, HoraSaida) "
                "VALUES (69102, '2031-07-01', '09:58:00', '2031-07-01', '10:00:00')");
    EXPECT_EQ(Erro("VerificarSeccAnterior", {false, true, 69101, 360, dia, hora(14, 0), "C693", "", "M"}),
              "Não existe veículo escalado para o trecho anterior.");
    EXPECT_EQ(Erro("VerificarSeccAnterior", {false, true, 69101, 360, dia, hora(14, 0), "C693", "V", " "}),
              "Não existe motorista escalado para o trecho anterior.");
    const std::string antes = "Data e hora de chegada igual ou anterior à data e hora de saída do seccionamento "
                              "anterior.";
    // With the flags true, false the empty vehicle and driver texts are let through and the times
    // decide; with false, true above they were refused.
    EXPECT_EQ(Erro("VerificarSeccAnterior", {true, false, 69101, 360, dia, hora(10, 0), "C693", "", ""}), antes);
    EXPECT_EQ(Erro("VerificarSeccAnterior", {true, false, 69101, 360, dia, hora(10, 1), "C693", "", ""}), "");

    const std::string depois = "Data e hora de saída igual ou posterior à data e hora de chegada ao seccionamento "
                               "posterior.";
    EXPECT_EQ(Erro("VerificarSeccPosterior", {69101, 0, dia, hora(9, 58), "C691", "V", "M"}), depois);
    EXPECT_EQ(Erro("VerificarSeccPosterior", {69101, 0, dia, hora(9, 57), "C691", "V", "M"}), "");
    EXPECT_EQ(Erro("VerificarSeccPosterior", {69101, 0, dia, hora(9, 57), "C691", "", "M"}),
              "Não existe veículo escalado para o trecho posterior.");
    EXPECT_EQ(Erro("VerificarSeccPosterior", {69101, 720, dia, hora(21, 0), "C695", "", ""}), "");
}

// The planned departure is 08:00 plus 120 minutes. At 10:05 a reason is demanded, and the text
// "pneu" satisfies it; 10:00 itself and 09:55 need none. The same 10:05 one day later also passes
// without a reason, so not every departure after the planned moment is asked for one.
TEST_F(CarroTransitoTest, SaidaAtrasadaPedeMotivo) {
    const std::string atraso = "Carro em trânsito com hora de saída atrasada.\rPor favor informe o motivo do atraso.";
    struct Caso {
        double saida;
        const char* motivo;
        bool recusa;
    };
    // C692's planned departure is 10:00 on 01/07/2031.
    for (const Caso& c : {Caso{MomentoTransito(2031, 7, 1, 10, 5), "", true}, Caso{MomentoTransito(2031, 7, 1, 10, 5), "pneu", false},
                          Caso{MomentoTransito(2031, 7, 1, 9, 55), "", false}, Caso{MomentoTransito(2031, 7, 1, 10, 0), "", false},
                          Caso{MomentoTransito(2031, 7, 2, 10, 5), "", false}}) {
        EXPECT_EQ(Erro("VerificarAdicional", {69101, "C692", c.saida, c.motivo}), c.recusa ? atraso : "")
            << c.saida;
    }
}

// The answer carries the search arguments in Arg_ columns, which lets the test see how each filter
// arrived: a blank as empty, date text as a date, number text as an integer, a flag as 0 or 1.
// They can be read only when a row comes back, hence the entry inserted first.
TEST_F(CarroTransitoTest, BuscaPassaOsFiltrosAoProcedimento) {
    db->ExecSQL("INSERT INTO VRK.CarroTransito (ViagemItem_Id, DataChegada, HoraChegada, DataSaida, HoraSaida, "
                "DataRegistro) VALUES (69102, '2031-07-01', '09:58:00', '2031-07-01', '10:00:00', '2031-07-01')");
    TConsultaCarroTransito c;
    c.Ordem = 3;
    c.TipoPeriodo = 1;
    c.Seccionamento_Codigo = " ";
    auto p = PacoteDe(Chamar("CarregarCarroTransito", {platform::rpc::TransferToJson(c)}));
    ASSERT_GT(p->RowCount(), 0u);
    for (const char* arg : {"Arg_Seccionamento_Codigo", "Arg_DataChegadaInicial", "Arg_DataSaidaInicial",
                            "Arg_DataRegistroInicial", "Arg_Linha_Codigo", "Arg_Viagem_DataSaida",
                            "Arg_Viagem_HoraSaida", "Arg_Viagem_MapaViagem", "Arg_Viagem_Intermediaria",
                            "Arg_Motorista_Codigo"})
        EXPECT_TRUE(p->Value(0, arg).IsEmpty()) << arg;
    EXPECT_EQ(p->Value(0, "Arg_Ordem").AsInteger(), 3);
    EXPECT_EQ(p->Value(0, "Arg_VisualizarReceita").AsInteger(), 0);

    // Reset so that the blank agency and the order of the first search do not stay set. Kind 2
    // sends the date to the registration filter; the arrival and departure arguments stay empty.
    c = TConsultaCarroTransito{};
    c.TipoPeriodo = 2;
    c.DataInicial = "05/03/2024";
    c.Linha_Codigo = "L691";
    c.Viagem_DataSaida = "01/07/2031";
    c.Viagem_HoraSaida = "08:00";
    c.Viagem_MapaViagem = "69101";
    c.Viagem_Intermediaria = "SIM";
    c.ReceitaTotal = true;
    p = PacoteDe(Chamar("CarregarCarroTransito", {platform::rpc::TransferToJson(c)}));
    ASSERT_EQ(p->RowCount(), 0u) << "trip 69101 is not intermediate";
    // The entry was registered after the initial date and fits line, date, hour and map number, so
    // this filter alone decides between no row and one.
    c.Viagem_Intermediaria = "Não";
    p = PacoteDe(Chamar("CarregarCarroTransito", {platform::rpc::TransferToJson(c)}));
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(platform::FormatDateTime("dd/mm/yyyy", p->Value(0, "Arg_DataRegistroInicial").AsDateTime()),
              "05/03/2024");
    EXPECT_TRUE(p->Value(0, "Arg_DataChegadaInicial").IsEmpty());
    EXPECT_TRUE(p->Value(0, "Arg_DataSaidaInicial").IsEmpty());
    EXPECT_EQ(p->Value(0, "Arg_VisualizarReceita").AsInteger(), 1);
    EXPECT_EQ(p->Value(0, "Arg_Viagem_MapaViagem").AsInteger(), 69101);

    // A text that is no date (or no number) is refused before the procedure runs, whatever
    // the period kind.
    for (int tipo : {0, 7}) {
        c = TConsultaCarroTransito{};
        c.TipoPeriodo = tipo;
        c.DataInicial = "2024-03-05";
        EXPECT_NE(Erro("CarregarCarroTransito", {platform::rpc::TransferToJson(c)}), "") << tipo;
    }
    // The text starts with a digit, so a conversion that stopped at the first bad character would
    // let it through as 1.
    c = TConsultaCarroTransito{};
    c.Viagem_MapaViagem = "1 OR 1=1";
    EXPECT_NE(Erro("CarregarCarroTransito", {platform::rpc::TransferToJson(c)}), "");
}

// Trips of yesterday and today at C692/C693 (ids 69111..), each test's own.
class PendentesTest : public CarroTransitoTest {
protected:
    void SetUp() override {
        CarroTransitoTest::SetUp();
        Limpeza.push_back("DELETE FROM VRK.ViagemItem WHERE Id BETWEEN 69111 AND 69119");
        Limpeza.push_back("DELETE FROM VRK.Viagem WHERE Id BETWEEN 69111 AND 69119");
        // Removed now as well as at the end, because another test here also creates trip and stop
        // 69111 without queueing their removal, and a plain INSERT of the same ids would fail.
        // Stops go before the trips they belong to.
        db->ExecSQL("DELETE FROM VRK.ViagemItem WHERE Id BETWEEN 69111 AND 69119");
        db->ExecSQL("DELETE FROM VRK.Viagem WHERE Id BETWEEN 69111 AND 69119");
    }
    // A trip leaving `saida` days from today at `hora` whose stops are (stop id, agency's
    // route item, minutes).
    void Viagem(int id, int saida, const char* hora, std::vector<std::tuple<int, int, int>> paradas) {
        // The day is counted from the database's CURRENT_DATE, so -1 is yesterday whenever the
        // test runs. Several trips may pass the same agency: they share its route item, and only
        // the stop id has to be new.
        db->ExecSQL("INSERT INTO VRK.Viagem (Id, MapaViagem, Horario_Id, DataSaida, HoraSaida) VALUES (" +
                    std::to_string(id) + ", 1, 69101, CURRENT_DATE + INTERVAL " + std::to_string(saida) + " DAY, '" +
                    hora + "')");
        for (auto [item, rota, minutos] : paradas)
            db->ExecSQL("INSERT INTO VRK.ViagemItem (Id, Viagem_Id, ComplementoRota_Id, TempoTotal) VALUES (" +
                        std::to_string(item) + ", " + std::to_string(id) + ", " + std::to_string(rota) + ", " +
                        std::to_string(minutos) + ")");
    }
    std::vector<int> Pendentes(int agencia) {
        auto p = PacoteDe(Chamar("ConsultarDigitacaoPendentte", {agencia}));
        std::vector<int> ids;
        for (size_t i = 0; i < p->RowCount(); ++i) ids.push_back(p->Value(i, "Viagem_Id").AsInteger());
        return ids;
    }
};

// An entry is pending at an agency that requires one when the planned time at its stop has passed,
// no entry exists there, and the stop before it that requires one has been entered. Each trip
// below breaks or meets one of these conditions.
TEST_F(PendentesTest, ViagensQueJaPassaramEAindaFaltamDigitar) {
    // Yesterday 08:00 through C692 at 09:00: pending at C692.
    Viagem(69111, -1, "08:00:00", {{69111, 69102, 60}});
    // Yesterday 23:59, reaching C692 a day later, later today: not yet.
    Viagem(69112, -1, "23:59:00", {{69112, 69102, 1440}});
    // Yesterday: C692 then C693, both requiring entries; C693 waits for C692.
    Viagem(69113, -1, "06:00:00", {{69113, 69102, 0}, {69114, 69103, 60}});
    // Yesterday through C692, already entered.
    Viagem(69115, -1, "07:00:00", {{69116, 69102, 60}});
    db->ExecSQL("INSERT INTO VRK.CarroTransito (ViagemItem_Id, DataSaida, HoraSaida) VALUES (69116, CURRENT_DATE, "
                "'08:00:00')");
    // Trip 69113 passes C692 at 06:00 and 69111 at 09:00, so the earlier one comes first though
    // its id is higher. 69112 is due at 23:59 today, 23:59 yesterday plus 1440 minutes, and 69115
    // has its entry at stop 69116.
    EXPECT_EQ(Pendentes(69102), (std::vector<int>{69113, 69111}));
    EXPECT_EQ(Pendentes(69103), std::vector<int>{});
    // This entry for C692 is all that changes; C693, planned for 07:00 yesterday on the same trip,
    // now becomes pending.
    db->ExecSQL("INSERT INTO VRK.CarroTransito (ViagemItem_Id, DataSaida, HoraSaida) VALUES (69113, CURRENT_DATE, "
                "'06:00:00')");
    EXPECT_EQ(Pendentes(69103), std::vector<int>{69113});
    // An agency that requires no entry has nothing pending.
    EXPECT_EQ(Pendentes(69101), std::vector<int>{});
}

// Compares planned with typed times for each stop of trip 69101, then looks up a trip by its map
// number. Row 1 is C692, the only stop with an entry: planned to leave at 08:00 plus 120 minutes,
// it was left at 10:03. Row 2 is C693, which has no entry, so its arrival is empty.
TEST_F(CarroTransitoTest, TemposDaViagemEMapa) {
    db->ExecSQL("INSERT INTO VRK.CarroTransito (ViagemItem_Id, DataChegada, HoraChegada, DataSaida, HoraSaida, "
                "Importado) VALUES (69102, '2031-07-01', '09:58:00', '2031-07-01', '10:03:00', 1)");
    auto p = PacoteDe(Chamar("ConsultarTemposDeViagem", {69101, false}));
    ASSERT_EQ(p->RowCount(), 5u);
    EXPECT_EQ(p->Value(1, "Codigo").AsString(), "C692");
    EXPECT_EQ(p->Value(1, "TempoTotal").AsInteger(), 120);
    EXPECT_EQ(HoraTransito(p->Value(1, "SaidaLocal")), "01/07 10:00");
    EXPECT_EQ(HoraTransito(p->Value(1, "DataHoraSaida")), "01/07 10:03");
    EXPECT_EQ(p->Value(1, "TempoParadaCarro").AsString(), "Sim");
    EXPECT_EQ(p->Value(1, "Importado").AsString(), "Sim");
    EXPECT_EQ(p->Value(2, "TempoParadaCarro").AsString(), "Não");
    EXPECT_TRUE(p->Value(2, "DataHoraChegada").IsEmpty());
    // The second argument cuts the five stops to two, matching the agencies that require entries,
    // C692 and C693.
    p = PacoteDe(Chamar("ConsultarTemposDeViagem", {69101, true}));
    ASSERT_EQ(p->RowCount(), 2u);
    EXPECT_EQ(p->Value(1, "Codigo").AsString(), "C693");

    p = PacoteDe(Chamar("MapaViagemSetText", {69102}));
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, "Viagem_Id").AsInteger(), 69102);
    EXPECT_EQ(p->Value(0, "Viagem_Intermediaria").AsString(), "NÃO");
}

// ---- The driver's trip sheet (TSMAgencia) ----

class EscalaTest : public CarroTransitoTest {
protected:
    // Set in the body, after the base constructor has passed its own module name, so Chamar and
    // Erro reach TSMAgencia while world, lock and cleanup stay the same.
    EscalaTest() { Classe = "TSMAgencia"; }
    // Origin and destination are stop ids, not agency ids. The two coincide in number on trip
    // 69101 but not on 69102, whose stops are 69106 to 69110.
    std::shared_ptr<const platform::DataPacket> Ficha(int viagem, int origem, int destino) {
        return PacoteDe(Chamar("ConsEscalaViagemMotorista", {viagem, origem, destino}));
    }
    // One line per row: stop code, driver's registration, arrival, departure.
    static std::vector<std::string> Linhas(const platform::DataPacket& p) {
        std::vector<std::string> r;
        for (size_t i = 0; i < p.RowCount(); ++i)
            r.push_back(p.Value(i, "CodigoSecc").AsString() + " " + p.Value(i, "MatriculaMotoristaDirigindo").AsString() +
                        " " + HoraTransito(p.Value(i, "ChegadaLocal")) + " | " + HoraTransito(p.Value(i, "SaidaLocal")));
        return r;
    }
};

// The trip leaves at 08:00 and turns last four hours, so the driver changes at 12:00 and 16:00.
// Neither falls on a stop, so an extra row repeats the stop last passed under the next driver:
// C692 with 11:59 and 12:00, C693 with 15:59 and 16:00. The turn ending at 20:00 meets the arrival
// at C695, and no further change is listed.
TEST_F(EscalaTest, FichaPorHoraEmTurnosDeQuatroHoras) {
    Parametros.Definir("intervaloFichaMovimentacaoMotorista", "04:00");
    EXPECT_EQ(Linhas(*Ficha(69101, 69101, 69105)), (std::vector<std::string>{
                                                        "C691 S691  | 01/07 08:00",
                                                        "C692 S691 01/07 10:00 | 01/07 10:00",
                                                        "C692 S692 01/07 11:59 | 01/07 12:00",
                                                        "C693 S692 01/07 14:00 | 01/07 14:00",
                                                        "C693 S693 01/07 15:59 | 01/07 16:00",
                                                        "C694 S693 01/07 17:00 | 01/07 17:00",
                                                        "C695 S693 01/07 20:00 | ",
                                                    }));
    // A turn longer than the leg: the first driver throughout.
    Parametros.Definir("intervaloFichaMovimentacaoMotorista", "13:00");
    for (const std::string& l : Linhas(*Ficha(69101, 69101, 69105))) EXPECT_EQ(l.substr(5, 4), "S691") << l;
}

TEST_F(EscalaTest, TurnoSemDuracaoRecusado) {
    // Half a minute is refused like zero, so seconds alone do not make a turn; text that is no
    // time and a negative time get the same message.
    for (const char* valor : {"00:00", "00:00:30", "abc", "-04:00"}) {
        Parametros.Definir("intervaloFichaMovimentacaoMotorista", valor);
        EXPECT_EQ(Erro("ConsEscalaViagemMotorista", {69101, 69101, 69105}),
                  "Parâmetro: intervaloFichaMovimentacaoMotorista inválido!")
            << valor;
    }
    Parametros.Remover("intervaloFichaMovimentacaoMotorista");
    EXPECT_EQ(Erro("ConsEscalaViagemMotorista", {69101, 69101, 69105}),
              "Parâmetro: intervaloFichaMovimentacaoMotorista não informado!");
}

TEST_F(EscalaTest, FichaPorParadaEPonte) {
    Parametros.Definir("intervaloFichaMovimentacaoMotorista", "04:00");
    // Drivers change at every stop here and the list wraps round: after S691, S692 and S693 the
    // first is shown again at the fourth stop. The four-hour turn set above adds no rows.
    EXPECT_EQ(Linhas(*Ficha(69102, 69106, 69109)), (std::vector<std::string>{
                                                        "C691 S691  | 02/07 08:00",
                                                        "C692 S692 02/07 10:00 | 02/07 10:00",
                                                        "C693 S693 02/07 14:00 | 02/07 14:00",
                                                        "C694 S691 02/07 20:00 | ",
                                                    }));
    // The bridge still gives a row for each of its two stops, but names nobody as driving and
    // gives no driver order.
    auto ponte = Ficha(69102, 69109, 69110);
    ASSERT_EQ(ponte->RowCount(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(ponte->Value(i, "MatriculaMotoristaDirigindo").IsEmpty());
        EXPECT_TRUE(ponte->Value(i, "OrdemMotorista").IsEmpty());
    }
}

TEST_F(EscalaTest, TripulacaoComCobradoresEJornadaAnterior) {
    auto p = PacoteDe(Chamar("ConsMotorista", {69101, 0, 0}));
    std::vector<std::string> r;
    for (size_t i = 0; i < p->RowCount(); ++i)
        r.push_back(std::to_string(p->Value(i, "Ordem").AsInteger()) + " " + p->Value(i, "Tipo").AsString() + " " +
                    p->Value(i, "Codigo").AsString() + " " + std::to_string(p->Value(i, "proximo").AsInteger()));
    // Each line reads order, kind, code and the proximo flag. M691, whose assignment is marked
    // DIRIGINDO, has the flag; M692 and M693 share order 2. The second COBRADOR row has no code,
    // since the trip has one conductor.
    EXPECT_EQ(r, (std::vector<std::string>{"1 DUPLA M691 1", "1 COBRADOR K691 0", "2 DUPLA M692 0",
                                           "2 DUPLA M693 0", "2 COBRADOR  0"}));
    // The previous journey is one earlier assignment's departure and arrival: driver M691's
    // of 01/01/2020 (the cancelled one of June 2020 does not count); the others had none.
    // Trip 69101 of 2031 has not departed, so it is no previous journey of trip 69102.
    for (int viagem : {69101, 69102}) {
        p = PacoteDe(Chamar("ConsMotorista", {viagem, 0, 0}));
        for (size_t i = 0; i < p->RowCount(); ++i) {
            const bool m691 = p->Value(i, "Codigo").AsString() == "M691";
            EXPECT_EQ(HoraTransito(p->Value(i, "hrEntradaJornadaAnterior")), m691 ? "01/01 06:00" : "") << viagem;
            EXPECT_EQ(HoraTransito(p->Value(i, "dtJornadaAnterior")), m691 ? "01/01 06:00" : "") << viagem;
            // 06:00 plus the 120 minutes to C692 is 08:00; the 07:55 expected is five minutes
            // less, the same as the five minutes of TempoParada on that journey's first stop.
            EXPECT_EQ(HoraTransito(p->Value(i, "hrSaidaJornadaAnterior")), m691 ? "01/01 07:55" : "") << viagem;
        }
    }

    auto v = PacoteDe(Chamar("ConsVeiculo", {69101}));
    ASSERT_EQ(v->RowCount(), 1u);
    EXPECT_EQ(v->Value(0, "Veiculo_Placa").AsString(), "AAA6901");
    auto d = PacoteDe(Chamar("ConsMotoristaDupla", {69102}));
    // Row 0 joins the three drivers who share the leg up to the fourth stop; row 1 is the bridge,
    // an assignment of its own.
    ASSERT_EQ(d->RowCount(), 2u);
    EXPECT_EQ(d->Value(0, "Codigo").AsString(), "M691,M692,M693");
    EXPECT_EQ(d->Value(1, "Tipo").AsString(), "PONTE");
    auto h = PacoteDe(Chamar("ConsResumoViagem", {69101}));
    ASSERT_EQ(h->RowCount(), 1u);
    EXPECT_EQ(h->Value(0, "SeccRef").AsString(), "C691 - Trânsito Um");
}

}  // namespace
