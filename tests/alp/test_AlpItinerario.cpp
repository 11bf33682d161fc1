// Itineraries over TCP: a reservation ticket priced into an itinerary (plain, elderly,
// contract price, surcharge and discount), only a contract ALP rewriting the ticket, a
// stretch without a fare writing nothing; discounts by fare type, passengers written and
// read, the phone sale's first passenger, the look-ups by ticket, the pending-itinerary
// check; and the sales module reaching an itinerary's passengers through its hook.
#include <string>

#include "AlpTeste.h"
#include "base/uTipo_Sessao.h"
#include "platform/rpc/Server.h"
#include "platform/rpc/Transfer.h"
#include "sales/uVendasGanchos.h"

namespace alptest {
namespace {

class AlpItinerarioTest : public AlpTest {
protected:
    // A "   RESERVA" ticket of line 4000 like the seed's 64001, on a day the schedule tests'
    // saved trip lists do not show.
    int32_t Reserva(const std::string& destino = "0120", const std::string& poltrona = "16") {
        return dados->Inserir(
            "DaROD.MSGPA50",
            {{"Codigo", V("00001")}, {"Empresa", V("00001")}, {"Modelo", V("   RESERVA")}, {"Serie", V("    1")},
             {"Bilhete", V(dados->Codigo(poltrona))}, {"CodLin", V("4000")}, {"Sentido", V("1")},
             {"Saida", V("2027-08-17")}, {"HorInic", V("08:00:00")}, {"Viagem", V("2027-08-17")},
             {"HorPart", V("08:00:00")}, {"Poltrona", V(poltrona)}, {"CodOrig", V("0001")}, {"CodDes", V(destino)},
             {"CodEmb", V("0001")}, {"Desemb", V(destino)}, {"CodAgExt", V("0001")}, {"Categ", V("01")},
             {"TipoBilh", V("01")}, {"SitBilh", V("N")}, {"Tarifa", Variant(1.0)}, {"TaxaEmb", Variant(0.0)},
             {"Seguro", Variant(0.0)}, {"NomePass", V("Passageira Reserva")}, {"NumDoc", V("998877")},
             {"OrgExp", V("SSP")}});
    }
    json::value Contrato(int id = 0, double valor = 0, double acrescimo = 0, double desconto = 0) {
        TContrato c;
        c.Id = id;
        c.Requisicao_Id = id ? 64001 : 0;
        c.Itinerario_Id = id ? 64001 : 0;
        c.Itinerario_Valor = platform::Currency::FromDouble(valor);
        c.PercAcrescimo = platform::Currency::FromDouble(acrescimo);
        c.PercDesconto = platform::Currency::FromDouble(desconto);
        return platform::rpc::TransferToJson(c);
    }
    std::string Gravar(int32_t alp, int32_t reserva, const json::value& contrato) {
        return Erro("GravarReservaItinerario", {alp, reserva, 3001, agenciaCodigo, contrato, 0, "", ""});
    }
    // Tarifa|Seguro|TaxaEmbarque of the ALP's itinerary.
    std::string Precos(int32_t alp) {
        return Valor("SELECT CONCAT(Tarifa, '|', IFNULL(Seguro, '-'), '|', IFNULL(TaxaEmbarque, '-')) FROM "
                     "VRK.AlpPassagem WHERE Alp_Id = " + std::to_string(alp));
    }
    double Tarifa(int32_t alp) {
        return std::stod(Valor("SELECT Tarifa FROM VRK.AlpPassagem WHERE Alp_Id = " + std::to_string(alp)));
    }
};

TEST_F(AlpItinerarioTest, AReservationBecomesAPricedItinerary) {
    const int32_t viagem = dados->Inserir(
        "VRK.Viagem", {{"Horario_Id", V(4001)}, {"DataSaida", V("2027-08-17")}, {"HoraSaida", V("08:00:00")}});
    const int32_t simples = Alp("Agência");
    const int32_t reserva = Reserva();
    ASSERT_EQ(Gravar(simples, reserva, Contrato()), "");
    const double base = Tarifa(simples);
    EXPECT_GT(base, 0);
    const std::string s = std::to_string(simples);
    EXPECT_EQ(Valor("SELECT CONCAT(I.Seccionamento_Id_Origem, '>', I.Seccionamento_Id_Destino, ' ', I.Viagem_Id, ' ', "
                    "R.Seccionamento_Id_Embarque, '>', R.Seccionamento_Id_Desembarque, ' ', X.MSGPA50_Id, ' ', P.Nome, "
                    "' ', P.CPF) FROM VRK.AlpPassagem I JOIN VRK.AlpPassagemRecurso R ON R.AlpPassagem_Id = I.Id JOIN "
                    "VRK.AlpPassagemReserva X ON X.AlpPassagem_Id = I.Id JOIN VRK.AlpPassagemPassageiro P ON "
                    "P.AlpPassagem_Id = I.Id WHERE I.Alp_Id = " + s),
              "1>2203 " + std::to_string(viagem) + " 1>2203 " + std::to_string(reserva) + " Passageira Reserva 998877");
    // An "Agência" ALP leaves the reservation's own fare alone.
    EXPECT_EQ(Valor("SELECT Tarifa FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(reserva)), "1");

    struct Caso {
        const char* nome;
        std::string tipo;
        bool idoso;
        json::value contrato;
        double esperado;
    } casos[] = {
        {"sobretaxa 10%", "Agência", false, Contrato(0, 0, 10, 0), base + RoundTo2(base * 0.10)},
        {"desconto 10%", "Agência", false, Contrato(0, 0, 0, 10), base - RoundTo2(base * 0.10)},
    };
    for (auto& c : casos) {
        const int32_t alp = Alp(c.tipo, 0, c.idoso);
        ASSERT_EQ(Gravar(alp, Reserva(), c.contrato), "") << c.nome;
        EXPECT_NEAR(Tarifa(alp), c.esperado, 0.005) << c.nome;
    }

    // A contract price: the price less insurance, additions and tolls, no boarding tax; a
    // contract ALP writes its values back to the reservation.
    const int32_t contrato = Alp("Requisitada");
    const int32_t r2 = Reserva();
    ASSERT_EQ(Gravar(contrato, r2, Contrato(64001, 90)), "");
    const std::string precos = Precos(contrato);
    EXPECT_EQ(precos.substr(precos.rfind('|')), "|0.00");
    EXPECT_EQ(Valor("SELECT CONCAT(P.Tarifa, '|', P.TaxaEmb) FROM DaROD.MSGPA50 P WHERE P.Id = " + std::to_string(r2)),
              Valor("SELECT CONCAT(Tarifa, '|', TaxaEmbarque) FROM VRK.AlpPassagem WHERE Alp_Id = " +
                    std::to_string(contrato)));
    EXPECT_EQ(Contar("VRK.AlpRequisicao R JOIN VRK.AlpPassagem I ON I.Id = R.AlpPassagem_Id WHERE I.Alp_Id = " +
                     std::to_string(contrato)),
              1);
    EXPECT_EQ(Contar("VRK.AlpRequisitadaPassageiro R JOIN VRK.AlpPassagem I ON I.Id = R.AlpPassagem_Id WHERE "
                     "I.Alp_Id = " + std::to_string(contrato)),
              1);

    // The elderly half fare, whatever the contract says.
    const int32_t idoso = Alp("Agência", 0, true);
    ASSERT_EQ(Gravar(idoso, Reserva(), Contrato(0, 90)), "");
    EXPECT_LE(Tarifa(idoso), base / 2 + 0.005);

    // No fare for the stretch: its text, nothing written.
    const int32_t semTarifa = Alp("Agência");
    const std::string erro = Gravar(semTarifa, Reserva("0300"), Contrato());
    EXPECT_EQ(erro.rfind("Erro ao buscar tarifa precificação: ", 0), 0u) << erro;
    EXPECT_EQ(Contar("VRK.AlpPassagem WHERE Alp_Id = " + std::to_string(semTarifa)), 0);
}

TEST_F(AlpItinerarioTest, DiscountsPassengersAndLookUps) {
    const int32_t alp = Alp("Televenda");
    const int32_t i = Itinerario(alp, 100);
    Chamar("InserirDescontos", {i, "Efetivo", "Cheia", 3.0});
    Chamar("InserirDescontos", {i, "Limite", "cheia", 2.0});
    EXPECT_EQ(Valor("SELECT GROUP_CONCAT(CONCAT(Tipo, ':', TipoTarifa) ORDER BY Id) FROM VRK.AlpPassagemDesconto "
                    "WHERE AlpPassagem_Id = " + std::to_string(i)),
              "Efetivo:Cheia,Limite:Líquida");
    Chamar("DeletarDescontos", {i});
    EXPECT_EQ(Contar("VRK.AlpPassagemDesconto WHERE AlpPassagem_Id = " + std::to_string(i)), 0);

    // The phone sale's first passenger, once.
    const int32_t reserva = dados->Inserir("DaROD.MSGPA50", {{"Codigo", V("00001")}, {"Modelo", V("   RESERVA")}, {"Serie", V("    1")},
                                                            {"Bilhete", V(dados->Codigo("T"))}, {"SitBilh", V("N")}});
    dados->Inserir("VRK.AlpPassagemReserva", {{"AlpPassagem_Id", V(i)}, {"MSGPA50_Id", V(reserva)}});
    Chamar("VerificarIncluirPassageirosAlpReserva", {reserva, "Ana", "123", "456", "SSP", 0.0});
    Chamar("VerificarIncluirPassageirosAlpReserva", {reserva, "Outra", "999", "999", "SSP", 0.0});
    auto p = velumar::test::PacoteDe(Chamar("CarregarPassageirosAlp", {i, "Televenda"}));
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, "Nome").AsString(), "Ana");
    EXPECT_TRUE(p->Value(0, "DataNascimento").IsNull());

    // A packet of passengers: the known one updated by its id, the new one inserted.
    platform::DataPacket pac(p->Fields());
    std::vector<Variant> a(p->Row(0).begin(), p->Row(0).end());
    a[pac.FieldIndexOf("Nome")] = Variant("Ana Maria");
    pac.AppendRow(a);
    std::vector<Variant> b(p->FieldCount(), Variant::Null());
    b[pac.FieldIndexOf("Nome")] = Variant("Bruno");
    b[pac.FieldIndexOf("CPF")] = Variant("111");
    pac.AppendRow(b);
    Chamar("InserirPassageirosAlp", {json::object{{"packet", pac.ToXml()}}, i, "Televenda"});
    EXPECT_EQ(Valor("SELECT GROUP_CONCAT(Nome ORDER BY Id) FROM VRK.AlpPassagemPassageiro WHERE AlpPassagem_Id = " +
                    std::to_string(i)),
              "Ana Maria,Bruno");

    // Look-ups by ticket: the seed's reservation 64001 holds ALP 64001's itinerary.
    EXPECT_EQ(Chamar("CarregarALP_Id", {"1", "RESERVA", "1", "64001"}).as_int64(), 64001);
    EXPECT_EQ(Chamar("CarregarALP_Id", {"1", "BPE", "1", "64001"}).as_int64(), 0);
    EXPECT_EQ(Chamar("VerificarReservaAlpTelevendaWeb", {"00001", "RESERVA", "1", "64001"}).as_int64(), 1);
    EXPECT_EQ(Chamar("VerificarReservaAlpTelevendaWeb", {"00001", "RESERVA", "1", "64002"}).as_int64(), 0);
    // ALP 64001 ("Agência") has an itinerary 0001 -> 0120 to issue: a ticket sharing only
    // its destination passes, one sharing nothing is refused.
    auto bilhete = [&](const std::string& sufixo, const char* orig, const char* des, const char* emb, const char* desemb) {
        std::string numero = dados->Codigo(sufixo);
        numero = std::string(10 - numero.size(), '0') + numero;
        dados->Inserir("DaROD.MSGPA50", {{"Codigo", V("00001")}, {"Modelo", V("       BPE")}, {"Serie", V("    1")},
                                         {"Bilhete", V(numero)}, {"CodOrig", V(orig)}, {"CodDes", V(des)},
                                         {"CodEmb", V(emb)}, {"Desemb", V(desemb)}, {"SitBilh", V("N")}});
        return numero;
    };
    EXPECT_EQ(Erro("ValidarPassagemItinerario", {64001, "1", "BPE", "1", bilhete("D", "0045", "0120", "0045", "0200")}), "");
    EXPECT_EQ(Erro("ValidarPassagemItinerario", {64001, "1", "BPE", "1", bilhete("N", "0045", "0200", "0045", "0200")}),
              "Itinerário não confere com intinerário pendente.");

    EXPECT_FALSE(Chamar("ExisteAlpPassagemEmitida", {i}).as_bool());
    EXPECT_FALSE(Chamar("ExisteAlpPassagemBPeAutorizado", {i}).as_bool());
    dados->Inserir("VRK.AlpPassagemBPe", {{"ALPPassagem_Id", V(i)}, {"BPeEmitirAutorizacao", V(1)}});
    EXPECT_TRUE(Chamar("ExisteAlpPassagemBPeAutorizado", {i}).as_bool());
    Chamar("ExcluirAlpPassagemBPe", {i});
    EXPECT_FALSE(Chamar("ExisteAlpPassagemBPeAutorizado", {i}).as_bool());
    // Another agency's itinerary is not written from this terminal.
    EXPECT_EQ(Erro("InserirAdicionais", {64001, 4, 1.0}), "Operação recusada: a venda pertence a outro seccionamento.");
}

TEST_F(AlpItinerarioTest, TheSalesModuleReadsAContractItinerarysPassengers) {
    auto ler = [&](int32_t itinerario) {
        auto s = Servidor->DSServer()->Sessions().Find(Pdv.SessionName());
        platform::rpc::CallScope escopo(s.get(), nullptr);
        auto gancho = vendasganchos::CarregarPassageirosRequisitadaItinerario();
        EXPECT_TRUE(bool(gancho));
        return gancho ? platform::DataPacket::FromVariant(gancho(itinerario)) : nullptr;
    };
    // Seed: itinerary 64004 of a contract ALP with two passengers, 64001 with one of its own.
    auto contrato = ler(64004);
    ASSERT_TRUE(contrato);
    ASSERT_EQ(contrato->RowCount(), 2u);
    EXPECT_EQ(contrato->Value(0, "Nome").AsString(), "João Contrato");
    EXPECT_TRUE(contrato->Value(0, "Id").IsNull());
    {
        auto s = Servidor->DSServer()->Sessions().Find(Pdv.SessionName());
        platform::rpc::CallScope escopo(s.get(), nullptr);
        EXPECT_THROW(vendasganchos::CarregarPassageirosRequisitadaItinerario()(99999999), std::exception);
    }
    auto proprio = ler(64001);
    ASSERT_TRUE(proprio);
    ASSERT_EQ(proprio->RowCount(), 1u);
    EXPECT_EQ(proprio->Value(0, "Nome").AsString(), "Helena Demonstração");
}

}  // namespace
}  // namespace alptest
