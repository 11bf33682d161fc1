// The second reservation conversion over TCP, on what the first version does not do: the
// toll carried inside the fare of an interstate trip (the reservation's, else the line's
// toll table) with its integrated-toll row, and the agency's intermediation fee on ALPs not
// sold at the agency, by the kind of stretch the agency charges it on. The integrated-toll
// switch is global: it is changed under the lock the pricing and sale tests read it under,
// and put back.
#include <random>
#include <tuple>
#include <string>

#include "AlpTeste.h"
#include "base/uTipo_Sessao.h"
#include "platform/rpc/Transfer.h"

namespace alptest {
namespace {

class AlpConversaoSegundaTest : public AlpTest {
protected:
    AlpConversaoSegundaTest() : precos("velumar_precificacao_parametros") {}

    void SetUp() override {
        AlpTest::SetUp();
        if (HasFatalFailure()) return;
        numero = 7000000 + int(std::random_device{}() % 900000);
    }

    struct Reserva {
        const char* tipoAlp = "Agência";
        bool idoso = false;
        const char* destino = "0120";  // 0001 is in São Paulo, 0120 in Minas Gerais, 0045 in São Paulo
        double pedagio = 0;
        double tarifa = 70;  // 0: an unpriced reservation
    };
    // A confirmed ALP with one itinerary on trip 4001 (line company 00001) held by a
    // reservation of line 1000, priced at 70,00 with the given toll, and an open sale.
    void Preparar(const Reserva& r) {
        alp = Alp(r.tipoAlp, 1, r.idoso);
        const int32_t destinoId = r.destino == std::string("0120") ? 2203 : 2202;
        const int32_t it = dados->Inserir("VRK.AlpPassagem", {{"Alp_Id", V(alp)}, {"Quantidade", V(1)},
                                                              {"Seccionamento_Id_Origem", V(1)},
                                                              {"Seccionamento_Id_Destino", V(destinoId)},
                                                              {"Viagem_Id", V(4001)}, {"Tarifa", Variant(r.tarifa)}});
        const std::string bilhete = "00" + dados->Codigo("V" + std::to_string(++n));
        reserva = dados->Inserir(
            "DaROD.MSGPA50",
            {{"Codigo", V("00001")}, {"Empresa", V("00001")}, {"Modelo", V("   RESERVA")}, {"Serie", V("99999")},
             {"Bilhete", V(bilhete.substr(bilhete.size() > 10 ? bilhete.size() - 10 : 0))}, {"CodLin", V("1000")},
             {"Linha", V("1000")}, {"Sentido", V("1")}, {"Saida", V("2027-06-15")}, {"HorInic", V("08:00:00")},
             {"Viagem", V("2027-06-15")}, {"HorPart", V("08:00:00")}, {"Venda", V("2027-06-01")}, {"Categ", V("01")},
             {"CodOrig", V("0001")}, {"CodDes", V(r.destino)}, {"CodEmb", V("0001")}, {"Desemb", V(r.destino)},
             {"TipoBilh", V("01")}, {"SitBilh", V("N")}, {"Tarifa", Variant(r.tarifa)}, {"Seguro", Variant(0.0)},
             {"TaxaEmb", Variant(5.0)}, {"Pedagio", Variant(r.pedagio)}, {"Balsa", Variant(0.0)},
             {"CodAgExt", V("0001")}});
        linha = dados->Inserir("VRK.AlpPassagemReserva", {{"MSGPA50_Id", V(reserva)}, {"AlpPassagem_Id", V(it)}});
        venda = dados->Inserir("VRK.Venda", {{"Confirmada", V(0)}, {"Tipo", V("Venda")}, {"Seccionamento_Id", V(agencia)},
                                             {"Pessoa_Id_Vendedor", V(3001)}});
        const std::string copia = "(SELECT Passagem_Id_Vinculada FROM VRK.PassagemVinculo WHERE Passagem_Id_Principal = " +
                                  std::to_string(reserva) + ")";
        for (const char* t : {"DaROD.MSGPA50PedagioIntegrado", "DaROD.MSGPA50MemoriaCalculo", "DaROD.MSGPA50Complemento",
                              "VRK.VendaItemBPE", "VRK.VendaItem"})
            Limpeza.push_back(std::string("DELETE FROM ") + t + " WHERE MSGPA50_Id IN " + copia);
        Limpeza.push_back("DELETE D FROM DaROD.Desconto D JOIN DaROD.DescontoItem I ON I.Desconto_Id = D.Id JOIN "
                          "DaROD.MSGPA50 M ON M.Empresa = I.Empresa AND TRIM(M.Modelo) = I.Modelo AND M.Bilhete = "
                          "I.Bilhete WHERE M.Id IN " + copia);
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Id IN " + copia);
        Limpeza.push_back("DELETE FROM VRK.PassagemVinculo WHERE Passagem_Id_Principal = " + std::to_string(reserva));
    }
    void Executar(const std::string& sql) {
        platform::Query q(db.get());
        q.SetSQL(sql);
        q.ExecSQL();
    }
    std::string Converter() {
        TImpressoPersistent f;
        f.Empresa_Codigo = "00001";
        f.Modelo_Codigo = "BPE";
        f.Serie_Codigo = "1";
        f.Bilhete_Numero = ++numero;
        return Erro("AlpVendaItemReserva_V2",
                    {alp, linha, venda, agenciaCodigo, "3001", "PDV-1", platform::rpc::TransferToJson(f), false});
    }
    // "fare/toll/integrated toll" of the new ticket ("-" without integrated toll).
    std::string Nova() {
        return Valor("SELECT CONCAT_WS('/', M.Tarifa, M.Pedagio, IFNULL((SELECT ROUND(I.Valor, 2) FROM "
                     "DaROD.MSGPA50PedagioIntegrado I WHERE I.MSGPA50_Id = M.Id), '-')) FROM DaROD.MSGPA50 M WHERE "
                     "M.Id = (SELECT MSGPA50_Id FROM VRK.AlpPassagemReserva WHERE Id = " + std::to_string(linha) + ")");
    }
    // "fare/extras" of the new ticket (insurance, boarding tax, toll and ferry summed).
    std::string FareAndExtras() {
        return Valor("SELECT CONCAT_WS('/', M.Tarifa, M.Seguro + M.TaxaEmb + M.Pedagio + M.Balsa) FROM DaROD.MSGPA50 M "
                     "WHERE M.Id = (SELECT MSGPA50_Id FROM VRK.AlpPassagemReserva WHERE Id = " + std::to_string(linha) +
                     ")");
    }
    std::string Complemento(const char* colunas) {
        return Valor(std::string("SELECT CONCAT_WS('/', ") + colunas + ") FROM DaROD.MSGPA50Complemento C JOIN "
                     "VRK.AlpPassagemReserva R ON R.MSGPA50_Id = C.MSGPA50_Id WHERE R.Id = " + std::to_string(linha));
    }

    velumar::test::ParametrosRestaurados precos;
    int32_t alp = 0, reserva = 0, linha = 0, venda = 0;
    int numero = 0, n = 0;
};

// Interstate with the switch on: the reservation's toll, else the line's toll table
// (6,40 from 0001 to 0120 on line 1000), goes into the fare and into its own row; inside
// one state, for an elderly passenger too, or with the switch off, fare and toll stay.
TEST_F(AlpConversaoSegundaTest, InterstateTollGoesIntoTheFare) {
    struct Caso {
        Reserva reserva;
        const char* parametro;
        const char* esperado;
    };
    const Caso casos[] = {
        {{"Agência", false, "0120", 0}, "S", "76.40/0.00/6.40"},
        {{"Agência", false, "0120", 3}, "S", "73.00/0.00/3.00"},
        {{"Agência", false, "0120", 3}, "N", "70.00/3.00/-"},
        {{"Agência", true, "0045", 3}, "S", "70.00/3.00/-"},
    };
    for (const Caso& c : casos) {
        precos.Definir("PedagioAdicionalIntegrado", c.parametro);
        Preparar(c.reserva);
        ASSERT_EQ(Converter(), "") << c.esperado;
        EXPECT_EQ(Nova(), c.esperado) << c.reserva.destino << " " << c.parametro;
    }
}

// An unpriced reservation is priced through the full fare pipeline: an elderly passenger
// pays the whole fare (the second version does not halve it) and no extras; a requisition
// keeps the reservation's values.
TEST_F(AlpConversaoSegundaTest, UnpricedReservationIsPricedInFull) {
    precos.Definir("PedagioAdicionalIntegrado", "N");
    std::string inteira, idosa, requisitada;
    for (auto [tipo, idoso, saida] : {std::tuple{"Agência", false, &inteira}, std::tuple{"Agência", true, &idosa},
                                      std::tuple{"Requisitada", false, &requisitada}}) {
        Preparar({tipo, idoso, "0120", 0, 0});
        ASSERT_EQ(Converter(), "") << tipo << idoso;
        *saida = FareAndExtras();
    }
    const double tarifa = std::stod(inteira);
    EXPECT_GT(tarifa, 0) << inteira;
    EXPECT_EQ(idosa, inteira.substr(0, inteira.find('/')) + "/0.00");
    EXPECT_EQ(requisitada, "0.00/5.00");
}

// The fee is charged on an ALP not sold at the agency when the agency charges it on the
// trip's kind of stretch: the net fare on the ticket, value and percentage on its
// complement; an "Agência" ALP never pays it.
TEST_F(AlpConversaoSegundaTest, IntermediationFeeByStretchKind) {
    precos.Definir("PedagioAdicionalIntegrado", "N");
    const int32_t empresa = dados->Inserir("VRK.Pessoa", {{"Nome", V("Agenciadora " + dados->Codigo("G"))}});
    // The agency's voucher company names the company row by its own id.
    const int32_t voucher = dados->Inserir("VRK.PessoaEmpresa", {{"Codigo", V(dados->Codigo("G"))}, {"Nome", V("Agenciadora")},
                                                                 {"Pessoa_Id", V(empresa)}});
    dados->Inserir("VRK.SeccionamentoAgenciadora", {{"Seccionamento_Id", V(agencia)}, {"Pessoa_Id_Empresa", V(voucher)}});
    struct Caso {
        const char* tipoAlp;
        const char* trecho;
        const char* destino;
        bool cobra;
    };
    const Caso casos[] = {
        {"Televenda", "AMBOS", "0120", true},     {"Televenda", "FEDERAL", "0120", true},
        {"Televenda", "FEDERAL", "0045", false},  {"Internet", "ESTADUAL", "0045", true},
        {"Televenda", "ESTADUAL", "0120", false}, {"Agência", "AMBOS", "0120", false},
    };
    for (const Caso& c : casos) {
        Executar("UPDATE VRK.Seccionamento SET IntermediacaoAtiva = 1, IntermediacaoTipoTrecho = '" +
                 std::string(c.trecho) + "', IntermediacaoPercentagem = 10 WHERE Id = " + std::to_string(agencia));
        Preparar({c.tipoAlp, false, c.destino, 0});
        ASSERT_EQ(Converter(), "") << c.tipoAlp << " " << c.trecho << " " << c.destino;
        EXPECT_EQ(Nova(), c.cobra ? "63.00/0.00/-" : "70.00/0.00/-") << c.tipoAlp << " " << c.trecho << " " << c.destino;
        EXPECT_EQ(Complemento("IFNULL(C.IntermediacaoValor, '-'), IFNULL(ROUND(C.IntermediacaoPercentagem, 2), '-')"),
                  c.cobra ? "7.00/10.00" : "-/-")
            << c.tipoAlp << " " << c.trecho << " " << c.destino;
    }
}

}  // namespace
}  // namespace alptest
