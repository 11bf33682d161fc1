// The after-sale modules as the web platform calls them over REST: the cancellation, the
// substitution and the transfer each answer the web caller what they answer the point of
// sale, on tickets of this test's own.
#include <string>

#include <gtest/gtest.h>

#include "MudancasTeste.h"

namespace vendastest {
namespace {

class RestMudancasTest : public MudancasTest {
protected:
    velumar::test::RespostaHttp Get(const std::string& caminho) {
        return velumar::test::HttpGet(Servidor->PortaHTTPEscuta(), "/datasnap/rest/TSMVendas/" + caminho,
                                      velumar::test::BasicAuth(Web.Usuario, Web.Senha));
    }
    velumar::test::RespostaHttp Post(const std::string& metodo, const json::array& args) {
        return velumar::test::HttpPost(Servidor->PortaHTTPEscuta(), "/datasnap/rest/TSMVendas/" + metodo,
                                       json::serialize(args), velumar::test::BasicAuth(Web.Usuario, Web.Senha));
    }
    // The answer of a call that must succeed, as JSON.
    json::value Resposta(const velumar::test::RespostaHttp& r) {
        EXPECT_EQ(r.Status, 200) << r.Corpo;
        return r.Status == 200 ? json::parse(r.Corpo) : json::value();
    }
};

// The cancellation: the tickets of a sale the cancellation screen lists, and an unknown
// ticket refused with the point of sale's text and nothing written.
TEST_F(RestMudancasTest, CancellationAnswersTheWebCaller) {
    const auto lista = PacoteDe(Resposta(Get("CarregarPassagensCancelamento/83001")));
    ASSERT_EQ(lista->RowCount(), 3u);
    EXPECT_EQ(lista->Value(0, "Id").AsInteger(), 83001);

    const json::object sessao{{"type", "uTipo.TSessao"},
                              {"fields", json::object{{"Usuario_Id", 3002},
                                                      {"Seccionamento_Id", 1},
                                                      {"Seccionamento_Codigo", "0001"},
                                                      {"Funcionario_CodigoSAT", "3002"}}}};
    const auto recusa = Post("BPe_EventoCancelamento_V2", {999999999, sessao, "", "", "m", 0, 0});
    EXPECT_NE(recusa.Status, 200);
    EXPECT_NE(recusa.Corpo.find("Passagem não encontrada para cancelamento: 999999999"), std::string::npos)
        << recusa.Corpo;
    EXPECT_EQ(Contar("FROM VRK.PassagemCancelamento WHERE MSGPA50_Id = 999999999"), 0);
}

// The substitution: only a sold ticket may be substituted.
TEST_F(RestMudancasTest, SubstitutionAnswersTheWebCaller) {
    const int32_t vendida = Passagem({{"SitBilh", "N"}});
    const int32_t cancelada = Passagem({{"SitBilh", "C"}});
    EXPECT_EQ(Resposta(Get("ValidaSituacaoPassagemSubstituida/" + std::to_string(vendida))), json::value(true));
    EXPECT_EQ(Resposta(Get("ValidaSituacaoPassagemSubstituida/" + std::to_string(cancelada))), json::value(false));
}

// The transfer: a substitution sold within the limit before the old ticket's departure
// counts as a rebooking; one sold days earlier does not.
TEST_F(RestMudancasTest, TransferAnswersTheWebCaller) {
    const int32_t antiga = Passagem();
    Vinculo(antiga, Passagem({{"Venda", "2027-07-19"}, {"Hora", "07:00:00"}}), 3);
    const int32_t antes = Passagem();
    Vinculo(antes, Passagem({{"Venda", "2027-07-10"}, {"Hora", "07:00:00"}}), 3);
    EXPECT_EQ(Resposta(Get("ExisteRemarcacao/" + std::to_string(antiga))), json::value(true));
    EXPECT_EQ(Resposta(Get("ExisteRemarcacao/" + std::to_string(antes))), json::value(false));
}

}  // namespace
}  // namespace vendastest
