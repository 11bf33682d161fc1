// Completion of an open-date ticket over TCP against the private database, on the demo line
// 1000 (0001 - 0045 - 0120, outbound): the return half of an outward-and-return sale, the
// unrounded taxes of a priced stretch, a record with excess baggage keeping its fares, and
// a line blocked for sales here.
#include <string>

#include <gtest/gtest.h>

#include "VendasTeste.h"
#include "base/uClassVendaPassagemAberta.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"

namespace vendastest {
namespace {

class DigitacaoTest : public VendasTest {
protected:
    TVendaPassagemAberta_v3 Registro() {
        TVendaPassagemAberta_v3 r;
        r.Linha_Codigo = "1000";
        r.Origem_Codigo = r.Embarque_Codigo = "0045";
        r.Destino_Codigo = r.Desembarque_Codigo = "0120";
        r.Sentido = "1";
        r.Agencia_Codigo = "0001";
        r.Categoria_Codigo = "01";
        r.Usuario_Id = 3002;
        r.Bilhete_Numero = 12;
        r.Venda_Id = venda;
        r.DataHoraViagem = platform::EncodeDateTime(2030, 3, 10, 7, 30, 0, 0);
        r.DataVenda = platform::EncodeDate(2030, 3, 1);
        r.DataSaida = platform::EncodeDate(2030, 3, 10);
        r.HoraSaida = platform::EncodeTime(7, 30, 0, 0);
        return r;
    }
    TVendaPassagemAberta_v3 Completar(const TVendaPassagemAberta_v3& r) {
        auto resposta = ChamarTudo("CompletarDigitacao_v3", {platform::rpc::TransferToJson(r)});
        TVendaPassagemAberta_v3 volta;
        platform::rpc::TransferFromJson(resposta.Out.at(0), volta);
        return volta;
    }
    int32_t Passagem(const char* tipo, const char* origem, const char* destino) {
        const int32_t id = dados->Inserir("DaRod.MSGPA50", {{"Codigo", V("00001")},
                                                            {"Modelo", V("       BPE")},
                                                            {"Serie", V("    1")},
                                                            {"Bilhete", V("0000000001")},
                                                            {"TipoBilh", V(tipo)},
                                                            {"SitBilh", V("N")},
                                                            {"CodOrig", V(origem)},
                                                            {"CodDes", V(destino)}});
        dados->Inserir("VendaItemBPe", {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(id)}});
        return id;
    }
    void SetUp() override {
        VendasTest::SetUp();
        // One test of this suite blocks the demo line for a moment; the others wait for it.
        trava = std::make_unique<TravaBanco>("velumar_digitacao_linha_1000");
        // Pricing parameters (the toll joined to the fare, say) are switched for a moment by
        // tests of other programs under this lock; the prices below assume the seed's values.
        parametros = std::make_unique<TravaBanco>("velumar_precificacao_parametros");
        venda = dados->Inserir("Venda", {{"Confirmada", V(0)}, {"Tipo", V("Venda")}});
        // A fare of 10.01 for 0045 - 0120 in category 01, newer than the demo's.
        dados->Inserir("TarifaTrecho", {{"Linha_Id", V(2201)},
                                        {"Embarque_Id", V(2202)},
                                        {"Desembarque_Id", V(2203)},
                                        {"TipoVeiculo_Id", V(3101)},
                                        {"DataInicial", V("2029-01-01")},
                                        {"Mensagem", V("OK")},
                                        {"TarifaCalc", V("10.01")},
                                        {"Tarifa", V("10.01")},
                                        {"TarifaReferencial", V("10.01")},
                                        {"Seguro", V("0.50")},
                                        {"TaxaEmbarque", V("4.50")},
                                        {"Adicional", V("0")},
                                        {"Pedagio", V("1.00")},
                                        {"Balsa", V("0")},
                                        {"DescontoRecurso", V("0")},
                                        {"KmTotal", V(115)},
                                        {"KmRecurso", V(0)},
                                        {"TarifaAntesDoRecurso", V("10.01")},
                                        {"TipoRecurso", V("")}});
    }
    void TearDown() override {
        VendasTest::TearDown();
        parametros.reset();
        trava.reset();
    }
    std::unique_ptr<TravaBanco> trava;
    std::unique_ptr<TravaBanco> parametros;
    int32_t venda = 0;
};

TEST_F(DigitacaoTest, PricesTheStretchWithUnroundedTaxes) {
    TVendaPassagemAberta_v3 r = Registro();
    r.DescontoAutorizado = 1.00;
    const TVendaPassagemAberta_v3 c = Completar(r);
    EXPECT_EQ(c.Sentido, "Ida");
    EXPECT_EQ(c.EmpresaViajou_Codigo, "00001");
    EXPECT_DOUBLE_EQ(c.TarifaTela, 10.01);
    EXPECT_NEAR(c.ICMS, 1.2012, 1e-9);  // 12 % of the agency's state, every decimal kept
    EXPECT_DOUBLE_EQ(c.TaxaEmbarque, 4.5);
    EXPECT_DOUBLE_EQ(c.Pedagio, 1.0);
    EXPECT_NEAR(c.TarifaLiquida, 9.01, 1e-9);
    EXPECT_NEAR(c.Total, 9.01 + 0.5 + 4.5 + 1.0, 1e-9);
    EXPECT_FALSE(c.VendaCasada);
}

TEST_F(DigitacaoTest, ExcessBaggageKeepsTheFaresSent) {
    TVendaPassagemAberta_v3 r = Registro();
    r.TemExcesso = true;
    r.TarifaTela = 77;
    r.Total = 80;
    const TVendaPassagemAberta_v3 c = Completar(r);
    EXPECT_DOUBLE_EQ(c.TarifaTela, 77);
    EXPECT_DOUBLE_EQ(c.Total, 80);
    EXPECT_DOUBLE_EQ(c.ICMS, 0);
    EXPECT_EQ(c.Sentido, "Ida");
    EXPECT_EQ(c.EmpresaViajou_Codigo, "00001");
}

// An earlier ticket of the sale from this destination to this origin is the outward half,
// unless it is requisitioned or discounted-customer, or already paired.
TEST_F(DigitacaoTest, FindsTheOutwardHalfOfTheSale) {
    Passagem("02", "0120", "0045");
    Passagem("01", "0001", "0120");
    EXPECT_FALSE(Completar(Registro()).VendaCasada);

    const int32_t pareada = Passagem("01", "0120", "0045");
    const int32_t par = dados->Inserir("PassagemVendaCasada", {{"Passagem_Id_Ida", V(pareada)}});
    (void)par;
    EXPECT_FALSE(Completar(Registro()).VendaCasada);

    const int32_t ida = Passagem("01", "0120", "0045");
    const TVendaPassagemAberta_v3 c = Completar(Registro());
    EXPECT_TRUE(c.VendaCasada);
    EXPECT_EQ(c.Passagem_Id_Ida_VendaCasada, ida);
}

TEST_F(DigitacaoTest, BlockedLineIsRefused) {
    dados->Inserir("LinhaBloqueadaVRK", {{"Codigo", V("1000")}});
    EXPECT_EQ(Erro("CompletarDigitacao_v3", {platform::rpc::TransferToJson(Registro())}),
              "\r\rLinha \"1000\" bloqueada para vendas no VRK.\rUtilize o RavuvOdu para realizar vendas nessa linha.");
}

}  // namespace
}  // namespace vendastest
