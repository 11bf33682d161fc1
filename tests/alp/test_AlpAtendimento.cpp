// Attendance over TCP (and the sale path's in-process steps on a connection of the
// test): which itinerary a typed ticket serves, the pending checks, manual tickets
// registered once under two clients, the web check-in rows and passenger, the ALP form
// check, and a method answering over REST.
#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "AlpTeste.h"
#include "alp/uAlpComum.h"
#include "host/uDonoVenda.h"
#include "alp/uSMAlp.h"
#include "platform/core/Exception.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Marshal.h"
#include "platform/rpc/Transfer.h"
#include "support/PacotesTeste.h"

namespace alptest {
namespace {

class AlpAtendimentoTest : public AlpTest {
protected:
    void SetUp() override {
        AlpTest::SetUp();
        if (HasFatalFailure()) return;
        for (const char* n : {"O", "D", "E", "S"}) {
            codigo[n] = dados->Codigo(n);
            estacao[n] = dados->Inserir("VRK.Seccionamento", {{"Codigo", V(codigo[n])}, {"Nome", V(std::string("Parada ") + n)}});
        }
    }
    // An itinerary from O to D boarding at E and alighting at S (or at `desembarque`).
    int32_t Itinerario(int32_t alp, int quantidade, const char* desembarque = "S") {
        const int32_t id = dados->Inserir("VRK.AlpPassagem", {{"Alp_Id", V(alp)}, {"Quantidade", V(quantidade)},
                                                              {"Seccionamento_Id_Origem", V(estacao["O"])},
                                                              {"Seccionamento_Id_Destino", V(estacao["D"])},
                                                              {"Tarifa", Variant(50.0)}});
        dados->Inserir("VRK.AlpPassagemRecurso", {{"AlpPassagem_Id", V(id)},
                                                  {"Seccionamento_Id_Embarque", V(estacao["E"])},
                                                  {"Seccionamento_Id_Desembarque", V(estacao[desembarque])}});
        return id;
    }
    // A ticket from O to D, E to S unless told, issued at the test's agency; its number is
    // the test's own.
    int32_t Passagem(const std::string& sufixo, const char* modelo = "   BILHETE", const char* serie = "    1",
                     const char* desembarque = "S", const char* sit = "N") {
        const int32_t id = dados->Inserir(
            "DaROD.MSGPA50",
            {{"Codigo", V("00001")}, {"Empresa", V("00001")}, {"Modelo", V(modelo)}, {"Serie", V(serie)},
             {"Bilhete", V(Numero(sufixo))}, {"CodLin", V("4000")}, {"Sentido", V("1")},
             {"Viagem", V("2027-08-17")}, {"HorPart", V("08:00:00")}, {"Venda", V("2026-12-10")},
             {"CodOrig", V(codigo["O"])}, {"CodDes", V(codigo["D"])}, {"CodEmb", V(codigo["E"])},
             {"Desemb", V(codigo[desembarque])}, {"TipoBilh", V("01")}, {"SitBilh", V(sit)},
             {"CodAgExt", V(agenciaCodigo)}});
        Limpeza.push_back("DELETE FROM VRK.AlpPassagemEmitida WHERE MSGPA50_Id = " + std::to_string(id));
        return id;
    }
    // The ticket number as the ticket table holds it: zero-filled to 10 on the left.
    std::string Numero(const std::string& sufixo) {
        const std::string n = dados->Codigo(sufixo);
        return std::string(n.size() < 10 ? 10 - n.size() : 0, '0') + n;
    }
    void Emitida(int32_t itinerario, int32_t passagem) {
        dados->Inserir("VRK.AlpPassagemEmitida", {{"ALPPassagem_Id", V(itinerario)}, {"MSGPA50_Id", V(passagem)}});
    }
    // The in-process matching the sale path calls, on a connection of the test.
    std::string Atender(int32_t alp, const std::string& sufixo, const std::string& modelo, const std::string& serie) {
        try {
            const auto r = TSMAlp::BuscarPassagemAtend(alp, "1", modelo, serie, dados->Codigo(sufixo), *db);
            return "itinerário " + std::to_string(r.AlpPassagem_Id) + " situação " + r.Situacao;
        } catch (const platform::Exception& e) {
            return e.what();
        }
    }
    std::string Pendente(int32_t alp) { return Erro("VerificarPassagemPendente", {alp}); }

    std::map<std::string, std::string> codigo;
    std::map<std::string, int32_t> estacao;
};

TEST_F(AlpAtendimentoTest, TheTypedTicketServesAPendingItineraryWithItsStops) {
    const int32_t alp = Alp("Agência", 1);
    const int32_t cheio = Itinerario(alp, 1);
    const int32_t outro = Itinerario(alp, 1, "D");
    Emitida(cheio, Passagem("A1"));
    Passagem("B1");
    Passagem("C1", "       BPE", "  001", "O");
    Passagem("D1", "   BILHETE", "    1", "O");
    const std::string recusa = "Passagem não confere com os dados desta ALP.\rOrigem: " + codigo["O"] +
                               " x Destino: " + codigo["D"] + "\rEmbarque: " + codigo["E"] + " x Desembarque: ";
    // The only itinerary with the ticket's stops has all its tickets: refused, with the
    // ticket's four codes.
    EXPECT_EQ(Atender(alp, "B1", "BILHETE", "1"), recusa + codigo["S"]);
    // A BP-e ticket (three-character series) serves any pending itinerary.
    EXPECT_EQ(Atender(alp, "C1", "BPE", "001"), "itinerário " + std::to_string(outro) + " situação N");
    // A printed form with the same mismatch does not.
    EXPECT_EQ(Atender(alp, "D1", "BILHETE", "1"), recusa + codigo["O"]);
    EXPECT_EQ(Atender(alp, "XX", "BILHETE", "1"), "Bilhete não encontrado. Verifique a digitação.");

    // A cancelled ticket frees its seat; of two itineraries that accept, the last wins.
    const int32_t segundo = Itinerario(alp, 1);
    platform::Query q(db.get());
    q.SetSQL("UPDATE DaROD.MSGPA50 SET SitBilh = 'C' WHERE Bilhete = '" + Numero("A1") + "'");
    q.ExecSQL();
    EXPECT_EQ(Atender(alp, "B1", "BILHETE", "1"), "itinerário " + std::to_string(segundo) + " situação N");

    // The strict published form takes the first itinerary whose stops match.
    const auto r = Pdv.Call(Classe, "BuscarPassagem", {alp, "1", "BILHETE", "1", dados->Codigo("B1"), 0, 0, 0.0, ""});
    ASSERT_GE(r.Out.size(), 4u);
    EXPECT_EQ(r.Out[0].to_number<int64_t>(), cheio);
    EXPECT_EQ(std::string(r.Out[3].as_string()), "N");
    EXPECT_EQ(Erro("BuscarPassagem", {alp, "1", "BILHETE", "1", dados->Codigo("D1"), 0, 0, 0.0, ""}),
              "Passagem não confere com os dados desta ALP.");
}

// Two terminals selling the last seat of an itinerary at once: the second waits for the
// first's sale and then finds nothing left to serve, even though its transaction had
// already read before the first one committed.
TEST_F(AlpAtendimentoTest, TwoTerminalsServeTheLastSeatOnce) {
    const int32_t alp = Alp("Agência", 1);
    const int32_t it = Itinerario(alp, 1);
    const int32_t p1 = Passagem("A5");
    Passagem("B5");
    auto c1 = velumar::test::OpenTestDb();
    auto c2 = velumar::test::OpenTestDb();
    auto sql = [](platform::Connection& c, const std::string& texto) {
        platform::Query q(&c);
        q.SetSQL(texto);
        q.ExecSQL();
    };
    sql(*c1, "START TRANSACTION");
    const auto r1 = TSMAlp::BuscarPassagemAtend(alp, "1", "BILHETE", "1", dados->Codigo("A5"), *c1);
    EXPECT_EQ(r1.AlpPassagem_Id, it);
    sql(*c1, "INSERT INTO VRK.AlpPassagemEmitida (ALPPassagem_Id, MSGPA50_Id) VALUES (" + std::to_string(it) + ", " +
                 std::to_string(p1) + ")");
    sql(*c2, "START TRANSACTION");
    {
        platform::Query leitura(c2.get());
        leitura.SetSQL("SELECT COUNT(*) FROM VRK.AlpPassagemEmitida WHERE ALPPassagem_Id = " + std::to_string(it));
        leitura.Open();
    }
    auto segundo = std::async(std::launch::async, [&]() -> std::string {
        try {
            TSMAlp::BuscarPassagemAtend(alp, "1", "BILHETE", "1", dados->Codigo("B5"), *c2);
            return "aceita";
        } catch (const platform::Exception& e) {
            return e.what();
        }
    });
    EXPECT_EQ(segundo.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
        << "the second terminal did not wait for the first";
    sql(*c1, "COMMIT");
    EXPECT_EQ(segundo.get().rfind("Passagem não confere com os dados desta ALP.", 0), 0u);
    sql(*c2, "ROLLBACK");
}

// The sale path serves an ALP through this module: a ticket for a pending itinerary is
// recorded with its issued-ticket row; once every seat is served another ticket for the
// ALP is refused and the sale stays as it was.
TEST_F(AlpAtendimentoTest, TheSalePathServesAnALP) {
    using platform::FieldType;
    using vendastest::CampoPacote;
    const int32_t alp = Alp("Agência", 1);
    const int32_t it = Itinerario(alp, 1);
    auto bilhete = [&](const std::string& sufixo) {
        const int32_t id = Passagem(sufixo, "       BPE", "  001");
        platform::Query q(db.get());
        q.SetSQL("UPDATE DaROD.MSGPA50 SET CodLin = '1000', Linha = '1000', Saida = '2026-02-02', HorInic = "
                 "'08:00:00', Viagem = '2026-02-02', Categ = '01', Poltrona = '10', Tarifa = 70, Seguro = 0, "
                 "TaxaEmb = 0, Pedagio = 0, Balsa = 0, NomePass = 'Passageira ALP' WHERE Id = " +
                 std::to_string(id));
        q.ExecSQL();
        Limpeza.push_back("DELETE FROM VRK.PassagemTemp WHERE A50cBilhete = '" + Numero(sufixo) + "'");
        Limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '00001' AND cBilhet = '" + Numero(sufixo) + "'");
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50EmbarqueAlternativo WHERE MSGPA50_Id = " + std::to_string(id));
        return id;
    };
    auto confirmar = [&](int32_t passagem) {
        const int32_t venda =
            dados->Inserir("VRK.Venda", {{"Confirmada", V(0)}, {"Tipo", V("Venda")}, {"Seccionamento_Id", V(agencia)}});
        auto p = std::make_shared<platform::DataPacket>(std::vector<platform::PacketField>{
            CampoPacote("Bilhete_Empresa", FieldType::String, 5), CampoPacote("Bilhete_Modelo", FieldType::String, 10),
            CampoPacote("Bilhete_Serie", FieldType::String, 5), CampoPacote("Bilhete_Numero", FieldType::String, 10),
            CampoPacote("VendaItem_Id", FieldType::Integer), CampoPacote("PDV", FieldType::Integer),
            CampoPacote("Seccionamento_Origem", FieldType::String, 10),
            CampoPacote("Embarque_Alternativo", FieldType::String, 10),
            CampoPacote("DataHoraSaida", FieldType::DateTime)});
        platform::Query q(db.get());
        q.SetSQL("SELECT Codigo, TRIM(Modelo), TRIM(Serie), Bilhete FROM DaROD.MSGPA50 WHERE Id = " +
                 std::to_string(passagem));
        q.Open();
        p->AppendRow({Variant(q.Fields(0).AsString()), Variant(q.Fields(1).AsString()), Variant(q.Fields(2).AsString()),
                      Variant(q.Fields(3).AsString()), Variant(int64_t(0)), Variant(int64_t(0)),
                      Variant(std::string("0001")), Variant::Null(), Variant(platform::EncodeDate(2026, 2, 2))});
        TSessao sessao;
        sessao.Usuario_Id = Operador.Usuario_Id;
        sessao.Usuario_Login = "admin";
        sessao.Seccionamento_Id = agencia;
        sessao.Seccionamento_Codigo = agenciaCodigo;
        sessao.Funcionario_Id = 3001;
        sessao.Funcionario_CodigoSAT = "3001";
        json::array args = {platform::rpc::PacketToJson(std::shared_ptr<const platform::DataPacket>(std::move(p))), venda,
                            "Linha de demonstração", platform::rpc::TransferToJson(sessao), alp};
        try {
            Pdv.Call("TSMVendas", "ConfirmarVendaAtendimento", std::move(args));
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
        return std::string("confirmada ") + Valor("SELECT CAST(Confirmada AS SIGNED) FROM VRK.Venda WHERE Id = " +
                                                  std::to_string(venda));
    };
    const int32_t primeira = bilhete("V1");
    EXPECT_EQ(confirmar(primeira), "confirmada 1");
    EXPECT_EQ(Valor("SELECT CONCAT(COUNT(*), '/', MIN(ALPPassagem_Id)) FROM VRK.AlpPassagemEmitida WHERE MSGPA50_Id = " +
                    std::to_string(primeira)),
              "1/" + std::to_string(it));
    const int32_t segunda = bilhete("V2");
    EXPECT_EQ(confirmar(segunda).rfind("Passagem não confere com os dados desta ALP.", 0), 0u);
    EXPECT_EQ(Contar("VRK.AlpPassagemEmitida WHERE MSGPA50_Id = " + std::to_string(segunda)), 0);
}

TEST_F(AlpAtendimentoTest, PendingChecks) {
    const std::string pendente = "Existem itinerários pendentes nesta ALP.";
    // An "Internet" ALP never has pending itineraries.
    const int32_t internet = Alp("Internet", 1);
    Itinerario(internet, 2);
    EXPECT_EQ(Pendente(internet), "");

    // Two seats, one issued: pending; a cancelled ticket does not count; both issued: done.
    const int32_t agencia = Alp("Agência", 1);
    const int32_t it = Itinerario(agencia, 2);
    Emitida(it, Passagem("A2"));
    EXPECT_EQ(Pendente(agencia), pendente);
    const int32_t cancelada = Passagem("B2", "   BILHETE", "    1", "S", "C");
    Emitida(it, cancelada);
    EXPECT_EQ(Pendente(agencia), pendente);
    Emitida(it, Passagem("C2"));
    EXPECT_EQ(Pendente(agencia), "");
    // A seat sold through the outside system is not the agency's to issue.
    const int32_t vendido = Itinerario(agencia, 1);
    EXPECT_EQ(Pendente(agencia), pendente);
    dados->Inserir("VRK.AlpPassagemRavuvOdu", {{"ALPPassagem_Id", V(vendido)}});
    EXPECT_EQ(Pendente(agencia), "");

    // An itinerary between two stations of that system is never pending.
    const int32_t ravuv = Alp("Agência", 1);
    Itinerario(ravuv, 3);
    EXPECT_EQ(Pendente(ravuv), pendente);
    dados->Inserir("VRK.SeccionamentoRavuvOdu", {{"Seccionamento_Id", V(estacao["O"])}, {"ConsultarRavuvOdu", V(1)}});
    EXPECT_EQ(Pendente(ravuv), pendente);
    dados->Inserir("VRK.SeccionamentoRavuvOdu", {{"Seccionamento_Id", V(estacao["D"])}, {"ConsultarRavuvOdu", V(1)}});
    EXPECT_EQ(Pendente(ravuv), "");

    // Issued tickets are counted over every itinerary: one of two issued leaves one to do.
    const std::string emitidas = "As passagens desta ALP já foram emitidas.";
    const int32_t duas = Alp("Agência", 1);
    EXPECT_EQ(Erro("VerificarItinerarioPendente", {duas}), emitidas);
    const int32_t primeiro = Itinerario(duas, 1);
    const int32_t segundo = Itinerario(duas, 1);
    Emitida(primeiro, Passagem("D2"));
    EXPECT_EQ(Erro("VerificarItinerarioPendente", {duas}), "");
    Emitida(segundo, Passagem("E2"));
    EXPECT_EQ(Erro("VerificarItinerarioPendente", {duas}), emitidas);
}

TEST_F(AlpAtendimentoTest, AManualTicketIsRegisteredOnceByTwoClients) {
    const int32_t alp = Alp("Agência", 1);
    const int32_t it = Itinerario(alp, 2);
    const int32_t p = Passagem("A3");
    velumar::test::RpcClient outro;
    Conectar(outro, Operador);
    std::string e1, e2;
    std::thread t1([&] { e1 = Erro(Pdv, "InserirPassagemManual", {it, p}); });
    std::thread t2([&] { e2 = Erro(outro, "InserirPassagemManual", {it, p}); });
    t1.join();
    t2.join();
    outro.Close();
    EXPECT_EQ(e1 + e2, "");
    Chamar("InserirPassagemManual", {Itinerario(alp, 1), p});
    EXPECT_EQ(Valor("SELECT CONCAT(COUNT(*), '/', MIN(ALPPassagem_Id)) FROM VRK.AlpPassagemEmitida WHERE MSGPA50_Id = " +
                    std::to_string(p)),
              "1/" + std::to_string(it));

    // A ticket another agency issued is not this terminal's to register, nor one that
    // records no issuing agency (whose it is cannot be told).
    for (const char* agencia : {"'0001'", "NULL"}) {
        SCOPED_TRACE(agencia);
        const int32_t alheia = Passagem(agencia[0] == 'N' ? "C3" : "B3");
        platform::Query q(db.get());
        q.SetSQL(std::string("UPDATE DaROD.MSGPA50 SET CodAgExt = ") + agencia + " WHERE Id = " + std::to_string(alheia));
        q.ExecSQL();
        EXPECT_EQ(Erro("InserirPassagemManual", {it, alheia}), kMsgVendaOutroSeccionamento);
        EXPECT_EQ(Contar("VRK.AlpPassagemEmitida WHERE MSGPA50_Id = " + std::to_string(alheia)), 0);
    }
}

TEST_F(AlpAtendimentoTest, WebCheckInRowsAndPassenger) {
    const int32_t alp = Alp("Internet", 1);
    const int32_t a = Itinerario(alp, 1);
    const int32_t b = Itinerario(alp, 1);
    for (int32_t it : {a, b}) dados->Inserir("VRK.AlpPassagemCheckin", {{"ALPPassagem_Id", V(it)}, {"Status", V(0)}});
    dados->Inserir("VRK.AlpPassagemPassageiro", {{"AlpPassagem_Id", V(a)}, {"Nome", V("Passageira Web")},
                                                 {"CPF", V("12345678909")}, {"NumDoc", V("MG123")},
                                                 {"Telefone", V("35999990000")}});
    const int32_t venda = dados->Inserir("VRK.Venda", {{"Confirmada", V(0)}, {"Tipo", V("Venda")}, {"Seccionamento_Id", V(agencia)}});

    // The loaders: a time of 0 goes as NULL (the whole day), an alert only lists the
    // check-ins not yet served.
    dados->Inserir("VRK.AlpPassagemReserva", {{"MSGPA50_Id", V(Passagem("R8"))}, {"AlpPassagem_Id", V(a)}});
    auto web = [&](const char* metodo, const char* hora, std::optional<bool> alerta = {}) -> std::string {
        json::array args = {"2027-08-17T00:00:00.000", std::string("1899-12-30T") + hora + ".000", codigo["E"]};
        if (alerta) args.push_back(*alerta);
        auto p = velumar::test::PacoteDe(Chamar(metodo, std::move(args)));
        std::string r;
        for (size_t i = 0; i < p->RowCount(); ++i)
            r += p->Value(i, "ALPPassagem_Id").AsString() + "@" +
                 (p->Value(i, "Horario").IsNull() ? std::string("NULL") : p->Value(i, "Horario").AsString()) + ";";
        return r;
    };
    const std::string linhaA = std::to_string(a);
    EXPECT_EQ(web("CarregarDadosWEBCheckIn", "00:00:00"), linhaA + "@NULL;");
    EXPECT_EQ(web("CarregarDadosWEBCheckIn", "08:00:00"), linhaA + "@30/12/1899 08:00:00;");
    EXPECT_EQ(web("CarregarDadosWEBCheckIn", "09:00:00"), "");
    EXPECT_EQ(web("CarregarDadosWEBCheckIn_v2", "09:00:00", true), linhaA + "@NULL;");
    EXPECT_EQ(web("CarregarDadosWEBCheckIn_v2", "09:00:00", false), "");
    EXPECT_EQ(velumar::test::PacoteDe(Chamar("CarregarDadosALPCheckIn", {alp}))->RowCount(), 2u);

    // Another agency's sale is not this terminal's to confirm: refused before any write.
    const int32_t alheia = dados->Inserir("VRK.Venda", {{"Confirmada", V(0)}, {"Tipo", V("Venda")}, {"Seccionamento_Id", V(1)}});
    EXPECT_EQ(Erro("AlterarStatusCheckIn", {alp, alheia}), kMsgVendaOutroSeccionamento);
    EXPECT_EQ(web("CarregarDadosWEBCheckIn_v2", "09:00:00", true), linhaA + "@NULL;");

    EXPECT_FALSE(Chamar("AlterarStatusCheckIn", {alp, venda}).as_bool());
    EXPECT_EQ(web("CarregarDadosWEBCheckIn_v2", "09:00:00", true), "");
    EXPECT_EQ(Valor("SELECT GROUP_CONCAT(Status ORDER BY ALPPassagem_Id) FROM VRK.AlpPassagemCheckin WHERE ALPPassagem_Id IN (" +
                    std::to_string(a) + "," + std::to_string(b) + ")"),
              "1,1");
    EXPECT_EQ(Valor("SELECT CAST(Confirmada AS SIGNED) FROM VRK.Venda WHERE Id = " + std::to_string(venda)), "1");

    EXPECT_TRUE(Chamar("VerificarCheckinALPPassagem", {a}).as_bool());
    Chamar("ExcluirVinculoCheckinALPPassagem", {a});
    EXPECT_FALSE(Chamar("VerificarCheckinALPPassagem", {a}).as_bool());
    EXPECT_TRUE(Chamar("VerificarCheckinALPPassagem", {b}).as_bool());

    TPessoaPassageiro passageiro;
    platform::rpc::TransferFromJson(Chamar("CarregarDadosPassageiroWeb", {a}), passageiro);
    EXPECT_EQ(passageiro.Nome + "/" + passageiro.CPF_CNPJ + "/" + passageiro.RG_IE + "/" + passageiro.Telefone,
              "Passageira Web/12345678909/MG123/35999990000");
    TPessoaPassageiro vazio;
    platform::rpc::TransferFromJson(Chamar("CarregarDadosPassageiroWeb", {b}), vazio);
    EXPECT_EQ(vazio.Nome + vazio.CPF_CNPJ, "");
    // Without a passenger the texts come back as passed.
    auto r = Pdv.Call(Classe, "CarregarPassageiroWeb", {b, "antes", "000"});
    ASSERT_EQ(r.Out.size(), 2u);
    EXPECT_EQ(std::string(r.Out[0].as_string()) + "/" + std::string(r.Out[1].as_string()), "antes/000");
    r = Pdv.Call(Classe, "CarregarPassageiroWeb", {a, "antes", "000"});
    EXPECT_EQ(std::string(r.Out[0].as_string()) + "/" + std::string(r.Out[1].as_string()),
              "Passageira Web/12345678909");

    // The web platform's call over REST reaches the same method.
    const auto rest = Rest("VerificarCheckinALPPassagem/" + std::to_string(b));
    ASSERT_EQ(rest.Status, 200) << rest.Corpo;
    EXPECT_NE(rest.Corpo.find("true"), std::string::npos) << rest.Corpo;
    const auto semCheckin = Rest("VerificarCheckinALPPassagem/" + std::to_string(a));
    EXPECT_NE(semCheckin.Corpo.find("false"), std::string::npos) << semCheckin.Corpo;
}

// The search for ALPs to serve: the destination agency is required except for "Internet"
// ALPs, which are listed only once they hold a reservation; name prefixes are literal.
TEST_F(AlpAtendimentoTest, SearchForALPsToServe) {
    const int32_t agencia = Alp("Agência", 1);
    platform::Query q(db.get());
    q.SetSQL("UPDATE VRK.Alp SET Pessoa_Nome_Destino = '100% Silva' WHERE Id = " + std::to_string(agencia));
    q.ExecSQL();
    auto buscar = [&](int32_t id, const std::string& tipo, const std::string& destino, const std::string& responsavel,
                      const std::string& passageiro = "") -> std::string {
        const json::value v = Chamar("BuscarAtendimento", {std::to_string(id), "", "", destino, "", passageiro,
                                                           responsavel, tipo, "", ""});
        if (v.is_null()) return "Null";
        auto p = velumar::test::PacoteDe(v);
        std::string r;
        for (size_t i = 0; i < p->RowCount(); ++i)
            r += p->Value(i, "Id").AsString() + ":" + p->Value(i, "Passageiro").AsString() + ";";
        return r;
    };
    const std::string a = std::to_string(agencia);
    struct Caso {
        const char* caso;
        std::string destino, responsavel, esperado;
    } casos[] = {
        {"sem destino", "", "", "Null"},
        {"destino da ALP", "0200", "", a + ":100% Silva;"},
        {"outro destino", "0300", "", "Null"},
        {"prefixo com %", "0200", "100%", a + ":100% Silva;"},
        {"% é letra", "0200", "10%", "Null"},
        {"_ é letra", "0200", "10_", "Null"},
        {"%  sozinho", "0200", "%", "Null"},
    };
    for (const auto& c : casos) EXPECT_EQ(buscar(agencia, "Agência", c.destino, c.responsavel), c.esperado) << c.caso;

    // "Internet": any destination; listed once it holds a reservation (empty packet, not
    // Null, while the query found it but skipped it).
    const int32_t internet = Alp("Internet", 1);
    const int32_t it = Itinerario(internet, 1);
    dados->Inserir("VRK.AlpPassagemPassageiro", {{"AlpPassagem_Id", V(it)}, {"Nome", V("Maria_Web")}});
    EXPECT_EQ(buscar(internet, "Internet", "", ""), "");
    dados->Inserir("VRK.AlpPassagemReserva", {{"MSGPA50_Id", V(Passagem("A6"))}, {"AlpPassagem_Id", V(it)}});
    EXPECT_EQ(buscar(internet, "Internet", "", "", "Maria_"), std::to_string(internet) + ":Maria_Web;");
    EXPECT_EQ(buscar(internet, "Internet", "", "", "Maria%"), "Null");
    EXPECT_EQ(buscar(internet, "Internet", "", "", "João"), "Null");
    // "Requisitada": the passenger filter reads the requisition passengers.
    const int32_t requisitada = Alp("Requisitada", 1);
    dados->Inserir("VRK.AlpRequisitadaPassageiro", {{"AlpPassagem_Id", V(Itinerario(requisitada, 1))},
                                                    {"Nome", V("Rita Contrato")}});
    EXPECT_EQ(buscar(requisitada, "Requisitada", "0200", "", "Rita"), std::to_string(requisitada) + ":Rita Contrato;");
    EXPECT_EQ(buscar(requisitada, "Requisitada", "0200", "", "Maria"), "Null");
    // A dated filter that is no date fails with the conversion's text.
    EXPECT_NE(Erro("BuscarAtendimento", {"", "", "", "", "", "", "", "Internet", "ontem", ""}), "");
}

// The load of one ALP: the head's totals (two discount rows of an elderly itinerary are
// summed), the itineraries with their pending count, Null for passages only, and no head
// row once the counterpart was issued.
TEST_F(AlpAtendimentoTest, LoadOfOneALP) {
    const int32_t idoso = Alp("Agência", 1, true);
    const int32_t it = Itinerario(idoso, 2);
    dados->Inserir("VRK.AlpPassagemDesconto", {{"ALPPassagem_Id", V(it)}, {"Valor", Variant(5.0)}, {"Tipo", V("Limite")}});
    dados->Inserir("VRK.AlpPassagemDesconto", {{"ALPPassagem_Id", V(it)}, {"Valor", Variant(2.5)}, {"Tipo", V("Recurso")}});
    dados->Inserir("VRK.AlpPassagemAdicional", {{"ALPPassagem_Id", V(it)}, {"Valor", Variant(3.0)},
                                                {"TipoAdicionalTarifa_Id", V(3)}});
    Emitida(it, Passagem("A7"));
    auto r = Pdv.Call(Classe, "CarregarAtendimentoAlp", {idoso, 0, false, nullptr, nullptr});
    auto cabeca = velumar::test::PacoteDe(r.Result);
    ASSERT_EQ(cabeca->RowCount(), 1u);
    // (50 - 7.50 + 3) x 2
    EXPECT_DOUBLE_EQ(cabeca->Value(0, "TotalPassagem").AsFloat(), 91.0);
    EXPECT_DOUBLE_EQ(cabeca->Value(0, "TotalGeral").AsFloat(), 91.0);
    EXPECT_EQ(cabeca->Value(0, "Idoso").AsString(), "Sim");
    ASSERT_EQ(r.Out.size(), 2u);
    auto itinerarios = velumar::test::PacoteDe(r.Out[0]);
    ASSERT_EQ(itinerarios->RowCount(), 1u);
    EXPECT_DOUBLE_EQ(itinerarios->Value(0, "total").AsFloat(), 91.0);
    EXPECT_DOUBLE_EQ(itinerarios->Value(0, "Balsa").AsFloat(), 3.0);
    EXPECT_DOUBLE_EQ(itinerarios->Value(0, "DescontoLimite").AsFloat(), 5.0);
    EXPECT_TRUE(itinerarios->Value(0, "DescontoEfetivo").IsNull());
    EXPECT_EQ(itinerarios->Value(0, "QtdPendente").AsInteger(), 2);

    // A sale that already holds a ticket of the itinerary's stops leaves one seat pending;
    // the sale that issued the ALP's tickets takes the place of the one named.
    const int32_t venda = dados->Inserir("VRK.Venda", {{"Confirmada", V(0)}, {"Tipo", V("Venda")},
                                                       {"Seccionamento_Id", V(agencia)}});
    dados->Inserir("VRK.VendaItemBPE", {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(Passagem("B7"))}});
    r = Pdv.Call(Classe, "CarregarAtendimentoAlp", {idoso, venda, true, nullptr, nullptr});
    EXPECT_EQ(velumar::test::PacoteDe(r.Out[0])->Value(0, "QtdPendente").AsInteger(), 1);
    const int32_t emitiu = dados->Inserir("VRK.Venda", {{"Confirmada", V(1)}, {"Tipo", V("Venda")},
                                                        {"Seccionamento_Id", V(agencia)}});
    dados->Inserir("VRK.VendaItemBPE", {{"Venda_Id", V(emitiu)},
                                        {"MSGPA50_Id", V(std::stoi(Valor("SELECT Id FROM DaROD.MSGPA50 WHERE "
                                                                          "Bilhete = '" + Numero("A7") + "'")))}});
    r = Pdv.Call(Classe, "CarregarAtendimentoAlp", {idoso, 999999999, true, nullptr, nullptr});
    EXPECT_EQ(velumar::test::PacoteDe(r.Out[0])->Value(0, "QtdPendente").AsInteger(), 1);

    r = Pdv.Call(Classe, "CarregarAtendimentoAlp", {idoso, 0, true, nullptr, nullptr});
    EXPECT_TRUE(r.Result.is_null());
    EXPECT_EQ(velumar::test::PacoteDe(r.Out[0])->RowCount(), 1u);

    dados->Inserir("VRK.AlpContraPartida", {{"Alp_Id", V(idoso)}});
    r = Pdv.Call(Classe, "CarregarAtendimentoAlp", {idoso, 0, false, nullptr, nullptr});
    EXPECT_EQ(velumar::test::PacoteDe(r.Result)->RowCount(), 0u);
}

// A manual ALP is closed on its paper form: checked as an ALP form of the issuing
// agency, then claimed; a form of another kind, or one already used, is refused and
// nothing is marked.
TEST_F(AlpAtendimentoTest, AManualALPClaimsItsForm) {
    const std::string empresa = std::to_string(10000 + (std::random_device{}() % 90000));
    // A form's product names its company by the company's person; the sale module's form
    // look-up joins it by the company row.
    const int32_t pessoa = EmpresaComIdDaPessoa(empresa, "Empresa ALP");
    auto formulario = [&](const char* tipo, int utilizado) {
        const std::string sufixo = std::string("M") + tipo[0];
        const int32_t modelo = dados->Inserir("VRK.ModeloImpresso", {{"Codigo", V(dados->Codigo(sufixo))}});
        const int32_t serie = dados->Inserir("VRK.SerieImpresso", {{"Codigo", V("A" + sufixo)}});
        const int32_t produto = dados->Inserir("VRK.Produto", {{"Codigo", V(dados->Codigo("P" + sufixo))},
                                                               {"Descricao", V("Formulário ALP")},
                                                               {"Pessoa_Id_Empresa", V(pessoa)}, {"Tipo", V("Impresso")},
                                                               {"ControlaEstoque", V(1)}});
        dados->Inserir("VRK.ProdutoImpresso", {{"Produto_Id", V(produto)}, {"Tipo", V(tipo)}, {"SubTipo", V("Normal")},
                                               {"Informatizado", V(0)}, {"ModeloImpresso_Id", V(modelo)},
                                               {"SerieImpresso_Id", V(serie)}});
        const int32_t individual = dados->Inserir("VRK.ProdutoIndividual", {{"Produto_Id", V(produto)}, {"Numero", V(7)},
                                                                            {"Seccionamento_Id", V(agencia)},
                                                                            {"Utilizado", V(utilizado)}});
        const int32_t alp = Alp("Agência", 1);
        dados->Inserir("VRK.AlpManual", {{"Alp_Id", V(alp)}, {"ProdutoIndividual_Id", V(individual)}});
        return std::make_pair(alp, individual);
    };
    auto usado = [&](int32_t individual) {
        return Valor("SELECT CAST(Utilizado AS SIGNED) FROM VRK.ProdutoIndividual WHERE Id = " + std::to_string(individual));
    };
    const auto [alp, form] = formulario("Alp", 0);
    EXPECT_EQ(Erro("ConcluiAlpManual", {alp}), "");
    EXPECT_EQ(usado(form), "1");
    EXPECT_EQ(Erro("ConcluiAlpManual", {alp}),
              "Atenção: Impresso já utilizado \rVerifique a sua remessa com a empresa e modelo!");

    const auto [outra, passagem] = formulario("Passagem", 0);
    EXPECT_EQ(Erro("ConcluiAlpManual", {outra}).rfind("Operação não permitida porque o impresso não é passagem.", 0), 0u);
    EXPECT_EQ(usado(passagem), "0");
}

// The form check's steps in order: each row breaks one more rule than the form of the
// row above it passes, so an out-of-order check answers another row's text.
TEST_F(AlpAtendimentoTest, FormCheckStepsInOrder) {
    const std::string f = "\rEmpresa: 00001, Modelo: ALP, Série: 1, Número: 42.";
    struct Caso {
        const char* nome;
        void (*mudar)(TImpressoPersistent&);
        std::string erro;
    } casos[] = {
        {"livre na agência", [](TImpressoPersistent&) {}, ""},
        {"sem estoque e sem controle, noutra agência",
         [](TImpressoPersistent& i) { i.ControlaEstoque = i.ExisteEstoque = false; i.Seccionamento_Codigo = "9999"; i.Cancelado = true; }, ""},
        {"noutra agência", [](TImpressoPersistent& i) { i.Seccionamento_Codigo = "9999"; },
         "O impresso número 42 está disponível para o seccionamento 9999."},
        {"em trânsito", [](TImpressoPersistent& i) { i.Seccionamento_Codigo = "9999"; i.EmTransito = true; },
         "Operação não permitida porque o impresso está em trânsito." + f},
        {"extraviado", [](TImpressoPersistent& i) { i.EmTransito = i.Extraviado = true; },
         "Impresso não disponível. Contate a conferência." + f},
        {"destruído", [](TImpressoPersistent& i) { i.EmTransito = i.Destruido = true; },
         "Impresso não disponível. Contate a conferência." + f},
        {"cancelado", [](TImpressoPersistent& i) { i.Destruido = i.Cancelado = true; },
         "Operação não permitida porque o impresso está cancelado." + f},
        {"sem estoque", [](TImpressoPersistent& i) { i.Cancelado = true; i.ExisteEstoque = false; },
         "Impresso não cadastrado ou indisponível." + f},
        {"utilizado", [](TImpressoPersistent& i) { i.ExisteEstoque = false; i.Cancelado = i.Utilizado = true; },
         "Atenção: Impresso já utilizado \rVerifique a sua remessa com a empresa e modelo!"},
        {"de passagem", [](TImpressoPersistent& i) { i.Utilizado = true; i.Tipo = "Passagem"; },
         "Operação não permitida porque o impresso não é passagem." + f},
    };
    for (const auto& c : casos) {
        TImpressoPersistent i;
        i.Empresa_Codigo = "00001";
        i.Modelo_Codigo = "ALP";
        i.Serie_Codigo = "1";
        i.Bilhete_Numero = 42;
        i.Tipo = "alp";
        i.ControlaEstoque = i.ExisteEstoque = true;
        i.Seccionamento_Codigo = agenciaCodigo;
        c.mudar(i);
        EXPECT_EQ(Erro("VerificarImpresso", {platform::rpc::TransferToJson(i), agenciaCodigo}), c.erro) << c.nome;
    }
}

}  // namespace
}  // namespace alptest
