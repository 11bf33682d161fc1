// The seat questions of a sale over TCP (and in process for the members that are not
// remote): special-ticket counts of a departure, the special-seat functions with the
// departure time in hours and minutes, the seat hold's refresh, use and release by its own
// terminal only, the ticket
// of a form key, and seat "00" that needs no check at all.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VendasTeste.h"
#include "support/HorariosTeste.h"
#include "base/uClassDetalhePassagem.h"
#include "platform/core/DateTime.h"
#include "platform/packet/DataPacket.h"
#include "sales/confirmation/uServicoPoltronas.h"

namespace vendastest {
namespace {

using platform::EncodeDate;
using platform::EncodeTime;


class PoltronasTest : public VendasTest {
protected:
    void SetUp() override {
        VendasTest::SetUp();
        linha = dados->Codigo("L");
    }
    // The seat service as the sales module builds it, on the session's connections (inside
    // an Escopo()).
    TServicoPoltronas Poltronas() {
        return TServicoPoltronas(*VelumarServidor->ConexaoMysqlGravacao(), *VelumarServidor->ConexaoMysqlLeitura());
    }
    // A ticket of the test's line on 2031-03-05 at 07:05, outward.
    int Bilhete(const char* tipo, const char* tarifa, const char* sit, const char* poltrona,
                const char* hora = "07:05:00", const std::string& embarque = {}, const std::string& desembarque = {}) {
        return dados->Inserir("DaROD.MSGPA50", {{"Codigo", V("80001")},
                                                {"CodEmb", embarque.empty() ? Nulo() : V(embarque)},
                                                {"Desemb", desembarque.empty() ? Nulo() : V(desembarque)},
                                                {"Modelo", V("TESTE")},
                                                {"Serie", V("1")},
                                                {"Bilhete", V(dados->Codigo(std::to_string(++numero)))},
                                                {"CodLin", V(linha)},
                                                {"Sentido", V("1")},
                                                {"Saida", V("2031-03-05")},
                                                {"HorInic", V(hora)},
                                                {"TipoBilh", V(tipo)},
                                                {"Tarifa", V(tarifa)},
                                                {"SitBilh", V(sit)},
                                                {"Viagem", V("1")},
                                                {"Poltrona", V(poltrona)}});
    }
    std::string linha;
    int numero = 0;
};

TEST_F(PoltronasTest, SpecialTicketCountsOfADeparture) {
    Bilhete("10", "0", "N", "01");     // young, free
    Bilhete("10", "0.01", "N", "02");  // young, partial
    Bilhete("10", "0", "C", "03");     // cancelled
    Bilhete("10", "0", "N", "00");     // no seat
    Bilhete("11", "0", "N", "04");
    Bilhete("11", "0", "N", "05");
    Bilhete("06", "0", "N", "06");
    Bilhete("16", "0", "N", "07");
    Bilhete("18", "12.50", "N", "08");
    Bilhete("18", "0", "N", "09");  // a free student ticket is no partial one
    Bilhete("11", "0", "N", "10", "07:06:00");  // another departure

    const json::value r =
        Chamar("QtdPoltronasEspeciaisPorTipo", {linha, "1", "2031-03-05T00:00:00", "1899-12-30T07:05:59"});
    auto p = PacoteDe(r);
    ASSERT_EQ(p->RowCount(), 1u);
    const std::vector<std::pair<std::string, int>> esperado = {
        {"QtdDeficiente", 1}, {"QtdJovem", 1},   {"QtdIdoso", 2},
        {"QtdJovemParcial", 1}, {"QtdMilitar", 1}, {"QtdEstudanteParcial", 1}};
    for (const auto& [coluna, qtd] : esperado) {
        const int i = p->FieldIndex(coluna);
        ASSERT_GE(i, 0) << coluna;
        EXPECT_EQ(p->Value(0, size_t(i)).AsInteger(), qtd) << coluna;
    }
}

// The functions get the departure time cut to minutes: a ticket at 07:05 counts for a
// departure asked as 07:05:59.
TEST_F(PoltronasTest, SpecialSeatFunctionsSeeTheDepartureInMinutes) {
    Bilhete("11", "0", "N", "04");
    struct Caso {
        const char* metodo;
        const char* tipo;
        const char* hora;
        int ofertada;
        bool esperado;
    };
    const std::vector<Caso> casos = {
        {"VerificarPoltronaEspecial", "Idoso", "1899-12-30T07:05:59", 1, false},
        {"VerificarPoltronaEspecial", "Idoso", "1899-12-30T07:05:59", 2, true},
        {"VerificarPoltronaEspecial", "Idoso", "1899-12-30T07:06:00", 1, true},
        {"VerificarPoltronaEspecial", "Jovem", "1899-12-30T07:05:00", 1, true},
        {"VerificarPoltronaEspecial", "Idoso", "1899-12-30T07:06:00", 0, false},
        {"VerificaPoltronaEspecialPorTipoBilhete", "11", "1899-12-30T07:05:59", 1, false},
        {"VerificaPoltronaEspecialPorTipoBilhete", "11'--", "1899-12-30T07:05:59", 1, true},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(Chamar(c.metodo, {linha, "1", c.tipo, "A", "B", "2031-03-05T00:00:00", c.hora, c.ofertada}),
                  json::value(c.esperado))
            << c.metodo << " " << c.tipo << " " << c.hora << " " << c.ofertada;
    }
}

// A sold special seat counts only against a stretch that shares road with its own: on
// the fixture's line A-B-C-D (km 0, 100, 200, 300) an elderly free seat sold from B to C
// leaves A-B and C-D free and takes A-C, B-C, B-D and A-D; a stop the line does not know
// stands for its first or last stop, so it never hides the seat.
TEST_F(PoltronasTest, SpecialSeatFunctionsCountOnlyOverlappingStretches) {
    horariostest::TViagemTeste v(*dados);
    ASSERT_EQ(v.linhaCodigo, linha);
    const std::string& a = v.codigo[0];
    const std::string& b = v.codigo[1];
    const std::string& c = v.codigo[2];
    const std::string& d = v.codigo[3];
    Bilhete("11", "0", "N", "04", "07:05:00", b, c);
    struct Caso {
        std::string origem, destino;
        bool livre;
    };
    const std::vector<Caso> casos = {
        {a, b, true},  {c, d, true},  {a, c, false}, {b, c, false}, {b, d, false},
        {a, d, false}, {"ZZZZ", b, true}, {"ZZZZ", c, false}, {c, "ZZZZ", true}, {b, "ZZZZ", false},
    };
    for (const Caso& k : casos) {
        for (const auto& [metodo, tipo] : {std::pair{"VerificarPoltronaEspecial", "Idoso"},
                                           std::pair{"VerificaPoltronaEspecialPorTipoBilhete", "11"}})
            EXPECT_EQ(Chamar(metodo, {linha, "1", tipo, k.origem, k.destino, "2031-03-05T00:00:00",
                                      "1899-12-30T07:05:00", 1}),
                      json::value(k.livre))
                << metodo << " " << k.origem << "-" << k.destino;
    }
    // The same stretches in the other direction are another departure's.
    EXPECT_EQ(Chamar("VerificarPoltronaEspecial", {linha, "2", "Idoso", b, c, "2031-03-05T00:00:00",
                                                   "1899-12-30T07:05:00", 1}),
              json::value(true));
}

// A hold is refreshed, skipped by the seat check and released only by the terminal that
// took it (a hold that records no terminal: by its agency), and only as the hold of the
// seat the caller describes. The caller is the demo operator at terminal 1 of agency 0001;
// the fixture's seat 5 of the departure, stretch A-B.
TEST_F(PoltronasTest, SeatHoldServesOnlyItsTerminal) {
    horariostest::TViagemTeste v(*dados);
    ASSERT_EQ(v.linhaCodigo, linha);
    auto hold = [&](const char* agencia, int terminal, int poltrona) {
        return dados->Inserir("DaROD.MSGPA90", {{"Agencia", V(agencia)},
                                                {"Agente", V("3001")},
                                                {"Linha", V(linha)},
                                                {"DataSaida", V(horariostest::kDataSaida)},
                                                {"HoraSaida", V("08:00:00")},
                                                {"Sentido", V("Ida")},
                                                {"Embarque", V(v.codigo[0])},
                                                {"Desembarque", V(v.codigo[1])},
                                                {"Poltrona", V(poltrona)},
                                                {"Terminal_Id", terminal ? V(terminal) : Nulo()},
                                                {"Sistema", V("OUTRO")}});
    };
    auto detalhe = [&](int semaforo, const char* poltrona) {
        TDetalhePassagem d;
        d.CodLin = linha;
        d.Saida = EncodeDate(2030, 1, 15);
        d.HorInic = EncodeTime(8, 0, 0, 0);
        d.Sentido = "1";
        d.CodEmb = v.codigo[0];
        d.Desemb = v.codigo[1];
        d.CodAgExt = "0001";
        d.Operador = "3001";
        d.Poltrona = poltrona;
        d.Semaforo_Id = semaforo;
        return d;
    };
    auto sistema = [&](int semaforo) {
        platform::Query q(db.get());
        q.SetSQL("SELECT Sistema FROM DaROD.MSGPA90 WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(semaforo);
        q.Open();
        return q.Eof() ? std::string("<liberada>") : q.Fields(0).AsString();
    };
    const std::string outro = "Poltrona 5 marcada por outro terminal.";
    struct Caso {
        const char* nome;
        const char* agencia;
        int terminal, poltronaMarcada;
        const char* poltrona;  // as the caller describes it
        std::string erro;
    };
    const std::vector<Caso> casos = {
        {"deste terminal", "0001", 1, 5, "05", ""},
        {"da agência, sem terminal", "0001", 0, 5, "05", ""},
        {"de outro terminal", "0001", 2, 5, "05", outro},
        {"de outra agência, sem terminal", "0045", 0, 5, "05", outro},
        {"deste terminal, outra poltrona", "0001", 1, 6, "05", "A marcação informada é da poltrona 6, não da poltrona 5."},
        {"deste terminal, sem poltrona descrita", "0001", 1, 5, "00", "A marcação informada é da poltrona 5, não da poltrona 0."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const int semaforo = hold(c.agencia, c.terminal, c.poltronaMarcada);
        const TDetalhePassagem d = detalhe(semaforo, c.poltrona);
        EXPECT_EQ(Erro("VerificarPoltronaSemaforoEAtualiza", {platform::rpc::TransferToJson(d)}), c.erro);
        EXPECT_EQ(sistema(semaforo), c.erro.empty() ? "VRK" : "OUTRO") << "renovada só pelo dono";
        auto escopo = Escopo();
        TServicoPoltronas poltronas = Poltronas();
        if (c.erro.empty()) {
            EXPECT_NO_THROW(poltronas.VerificarPoltronaReserva(d, db.get()));
            poltronas.LiberarSemaforoPoltrona(d, db.get());
            EXPECT_EQ(sistema(semaforo), "<liberada>");
            continue;
        }
        // A sale naming the hold neither skips it in the seat check nor releases it.
        if (std::string(c.poltrona) != "00") {
            try {
                poltronas.VerificarPoltronaReserva(d, db.get());
                ADD_FAILURE() << "a verificação pulou a marcação alheia";
            } catch (const std::exception& e) {
                EXPECT_EQ(std::string(e.what()), c.erro);
            }
        }
        try {
            poltronas.LiberarSemaforoPoltrona(d, db.get());
            ADD_FAILURE() << "a marcação alheia foi liberada";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.erro);
        }
        EXPECT_EQ(sistema(semaforo), "OUTRO");
    }
}

// A hold id naming no hold (it lapsed) has nothing to refresh or release; without a
// connection the release fails with its own text.
TEST_F(PoltronasTest, LapsedHoldAndNoConnection) {
    TDetalhePassagem d;
    d.Poltrona = "00";
    d.Semaforo_Id = 2000000000;
    EXPECT_EQ(Erro("VerificarPoltronaSemaforoEAtualiza", {platform::rpc::TransferToJson(d)}), "");
    auto escopo = Escopo();
    TServicoPoltronas poltronas = Poltronas();
    EXPECT_NO_THROW(poltronas.LiberarSemaforoPoltrona(d, db.get()));
    try {
        poltronas.LiberarSemaforoPoltrona(d, nullptr);
        ADD_FAILURE() << "sem conexão a liberação deveria falhar";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Semaforo Id: 2000000000 não foi liberado");
    }
}

// Seat "00" is no seat: the check returns before it touches a connection.
TEST_F(PoltronasTest, NoSeatNeedsNoCheck) {
    auto escopo = Escopo();
    TDetalhePassagem d;
    d.Poltrona = "00";
    EXPECT_NO_THROW(Poltronas().VerificarPoltronaReserva(d, nullptr));
    d.Poltrona = "x1";
    EXPECT_ANY_THROW(Poltronas().VerificarPoltronaReserva(d, db.get()));
}

TEST_F(PoltronasTest, TicketOfAFormKeyAndItsSeat) {
    const int id = Bilhete("00", "80", "N", "12");
    const std::string bilhete = dados->Codigo(std::to_string(numero));
    dados->Inserir("DaROD.DescontoItem", {{"Desconto_Id", V(0)},
                                          {"Empresa", V("80001")},
                                          {"Modelo", V("TESTE")},
                                          {"Serie", V("1")},
                                          {"Bilhete", V(bilhete)},
                                          {"Tipo", V("Efetivo")},
                                          {"ValorDesconto", V("7.5")}});
    auto p = PacoteDe(Chamar("VerificarPassagem", {"80001", "TESTE", "1", bilhete}));
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, size_t(p->FieldIndex("Poltrona"))).AsString(), "12");
    EXPECT_DOUBLE_EQ(p->Value(0, size_t(p->FieldIndex("DescontoEfetivo"))).AsFloat(), 7.5);
    EXPECT_DOUBLE_EQ(p->Value(0, size_t(p->FieldIndex("DescontoRecurso"))).AsFloat(), 0);
    EXPECT_EQ(p->Value(0, size_t(p->FieldIndex("MotViag"))).AsInteger(), 0);
    EXPECT_EQ(PacoteDe(Chamar("VerificarPassagem", {"80001", "TESTE", "1", "' OR ''='"}))->RowCount(), 0u);
    EXPECT_EQ(Chamar("Poltrona", {id}), json::value("12"));
    EXPECT_EQ(Chamar("Poltrona", {0}), json::value(""));
}

}  // namespace
}  // namespace vendastest
