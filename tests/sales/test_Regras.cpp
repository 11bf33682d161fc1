// The passenger-rule check of a marked seat over TCP: the line block of an agency under
// restriction, the partial young sale that asks too many seats, the military sale whose
// operator may sell late but not past the rule's delay, the "Melhor idade" sale of a
// category and schedule that allow it, the identified elderly seat found by its two
// digits, and another operator's session object refused.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VendasTeste.h"
#include "base/uTipo_Horario.h"
#include "platform/core/DateTime.h"

namespace vendastest {
namespace {

using platform::EncodeDateTime;

// Global parameters these tests switch, restored when the test ends (also on a failed
// assertion) while the lock keeps other test processes out.
struct ParametrosTemporarios : velumar::test::ParametrosRestaurados {
    ParametrosTemporarios() : ParametrosRestaurados("velumar_parametros_vendas") {}
};

class RegrasTest : public VendasTest {
protected:
    void SetUp() override {
        VendasTest::SetUp();
        linha = dados->Codigo("L");
        linhaId = dados->Inserir("VRK.Linha", {{"Codigo", V(linha)}});
    }
    // An elderly-free seat on the test's line, far ahead, from the demo agency.
    THorarioMarcarPoltronaFast Base(int32_t usuario = 3002) {
        THorarioMarcarPoltronaFast h;
        h.DadosHorario.DataHoraInicial = EncodeDateTime(2036, 7, 1, 7, 30, 0, 0);
        h.DadosHorario.DataHoraViagem = EncodeDateTime(2036, 7, 1, 8, 0, 0, 0);
        h.DadosHorario.DataHoraSaida = EncodeDateTime(2036, 7, 1, 8, 0, 0, 0);
        h.DadosHorario.Linha_Codigo = linha;
        h.DadosHorario.Sentido = "Ida";
        h.DadosHorario.Categoria = "C" + std::to_string(::getpid() % 10);
        h.DadosHorario.PoltronaEspecialIdoso = 2;
        h.DadosHorario.PoltronaEspecialJovem = 2;
        h.Embarque_Codigo = h.Origem_Codigo = "0001";
        h.Desembarque_Codigo = h.Destino_Codigo = "0120";
        h.MultiplicadorBeneficioOperacaoSimultanea = 1;
        h.QuantidadePoltronaMarcadaNova = 1;
        h.PoltronaSelecionada = 5;
        h.Sessao.Usuario_Id = usuario;
        h.Sessao.Seccionamento_Id = 1;
        h.Sessao.Seccionamento_Codigo = "0001";
        return h;
    }
    // Result and message, or the raised text.
    struct Resposta {
        bool resultado = false;
        std::string msg;
        std::string erro;
    };
    Resposta Verificar(const THorarioMarcarPoltronaFast& h) {
        Resposta r;
        try {
            const auto rep = ChamarTudo("HorarioMarcarPoltronaFast", {platform::rpc::TransferToJson(h)});
            r.resultado = rep.Result.as_bool();
            r.msg = std::string(rep.Out.at(1).as_string());
        } catch (const velumar::test::RpcError& e) {
            r.erro = e.Message;
        }
        return r;
    }
    std::string linha;
    int linhaId = 0;
};

constexpr const char* kCheio = "Já foram marcadas todas poltronas especiais disponíveis para este horário.";

TEST_F(RegrasTest, BenefitCases) {
    const int perfil = Usuario(0, "P");
    const int militar = Usuario(perfil);
    Permissao(militar, "ZUVIVO", "actMarcarPassagemMilitarForaPrazo", 0);
    const int regraMilitar = dados->Inserir("VRK.VendaBilhete", {{"TipoBilhete_Codigo", V("16")},
                                                                {"Confirmado", V(1)},
                                                                {"ConfPasTempoMaxAtraso", V(60)},
                                                                {"ConfPasTempoMinAntecipado", V(0)}});
    struct Caso {
        const char* nome;
        std::function<void(THorarioMarcarPoltronaFast&)> ajuste;
        int32_t usuario;
        bool resultado;
        std::string msg;
        std::string erro;
    };
    const std::vector<Caso> casos = {
        {"idoso identificado 05", [](THorarioMarcarPoltronaFast& h) {
             h.TiposDeBilhetes.IdosoGratuito = true;
             h.QuantidadePoltronaIdosoIdentDisp = 2;
             h.PoltronaEspecialIdosoIdent = "03,05";
         }, 3002, true, "", ""},
        {"idoso fora das identificadas", [](THorarioMarcarPoltronaFast& h) {
             h.TiposDeBilhetes.IdosoGratuito = true;
             h.QuantidadePoltronaIdosoIdentDisp = 2;
             h.PoltronaEspecialIdosoIdent = "03,15";
         }, 3002, false, "",
         "A poltrona 5 não está disponível para esta operação.\rMarque primeiramente todas as poltronas "
         "obrigatórias."},
        {"jovem parcial com 3 novas", [](THorarioMarcarPoltronaFast& h) {
             h.TiposDeBilhetes.JovemParcial = true;
             h.QuantidadePoltronaMarcadaNova = 3;
         }, 3002, false, kCheio, ""},
        {"jovem parcial com 2 novas", [](THorarioMarcarPoltronaFast& h) {
             h.TiposDeBilhetes.JovemParcial = true;
             h.QuantidadePoltronaMarcadaNova = 2;
         }, 3002, false, "TipoBilheteJovemParcial", ""},
        {"militar atrasado com permissão", [&](THorarioMarcarPoltronaFast& h) {
             h.TiposDeBilhetes.Militar = true;
             h.TipoBilheteVendaBilhete_Id = regraMilitar;
             h.TipoBilheteTipoTrecho = "Ambos";
             const platform::TDateTime tresHorasAtras{platform::Now().Value - 3.0 / 24.0};
             h.DadosHorario.DataHoraViagem = tresHorasAtras;
         }, militar, false, "",
         "O Prazo para marcação de passagem com atraso\r\npassou do limite máximo de 1 horas"},
        {"sem benefício", [](THorarioMarcarPoltronaFast&) {}, 3002, true, "", ""},
    };
    for (const Caso& c : casos) {
        Vincular(c.usuario, c.usuario == 3002 ? "admin" : "militar-teste");
        THorarioMarcarPoltronaFast h = Base(c.usuario);
        c.ajuste(h);
        const Resposta r = Verificar(h);
        EXPECT_EQ(r.erro, c.erro) << c.nome;
        if (c.erro.empty()) {
            EXPECT_EQ(r.resultado, c.resultado) << c.nome;
            EXPECT_EQ(r.msg, c.msg) << c.nome;
        }
    }
    // Another operator's session object is refused.
    Vincular(3002, "admin");
    EXPECT_NE(Verificar(Base(militar)).erro, "");
}

TEST_F(RegrasTest, LineBlockAndMelhorIdade) {
    ParametrosTemporarios p;
    THorarioMarcarPoltronaFast base = Base();
    p.Definir("BloqueioInternacionalPorLinha", linha + " Ida");
    p.Definir("BloqueioInternacionalPorAgencia", "S");
    p.Definir("CategoriaVendaMelhorIdade", base.DadosHorario.Categoria + ",XX");
    EXPECT_EQ(Verificar(base).erro, "Agência com restrição para venda nesta linha e sentido!");
    THorarioMarcarPoltronaFast volta = base;
    volta.DadosHorario.Sentido = "Volta";
    EXPECT_EQ(Verificar(volta).erro, "");

    // "Melhor idade": a schedule of the line at the departure time that sells it and a
    // date rule of type 6 in force on the travel day.
    p.Definir("BloqueioInternacionalPorAgencia", "N");
    THorarioMarcarPoltronaFast mi = Base();
    mi.MelhorIdade = true;
    Resposta r = Verificar(mi);
    EXPECT_FALSE(r.resultado);
    EXPECT_EQ(r.msg, "Não existe poltrona disponível para venda melhor idade");
    dados->Inserir("VRK.Horario", {{"Linha_Id", V(linhaId)}, {"HoraSaida", V("08:00:00")}, {"VendaMelhorIdade", V(1)}});
    const int vig = dados->Inserir("VRK.Vigencia", {{"DataInicial", V("2036-07-01")}, {"DataFinal", V("2036-07-01")}});
    const int regra = dados->Inserir("VRK.RegrasPorData", {{"Descricao", V("Melhor idade teste")}, {"Tipo", V(6)},
                                                           {"TipoBloqueio", V(3)}});
    dados->Inserir("VRK.RegrasPorDataVigencia", {{"RegrasPorData_Id", V(regra)}, {"Vigencia_Id", V(vig)}});
    r = Verificar(mi);
    EXPECT_EQ(r.erro, "");
    EXPECT_TRUE(r.resultado);
    EXPECT_EQ(r.msg, "MelhorIdade");
    mi.DadosHorario.Categoria = "YY";
    r = Verificar(mi);
    EXPECT_FALSE(r.resultado);
    EXPECT_EQ(r.msg, "Categoria não permitida para este tipo de operação  \"Melhor Idade\"");
}

// The older form: the trip's quotas as they come, no stop after a late confirmation, the
// young sale the client already asked as partial, and "none offered" without quotas.
TEST_F(RegrasTest, OlderFormCases) {
    auto v2 = [&](const std::function<void(THorarioMarcarPoltrona_V2&)>& ajuste, int32_t usuario = 3002) {
        const THorarioMarcarPoltronaFast b = Base(usuario);
        THorarioMarcarPoltrona_V2 h;
        h.DadosHorario = b.DadosHorario;
        h.Embarque_Codigo = b.Embarque_Codigo;
        h.Origem_Codigo = b.Origem_Codigo;
        h.Desembarque_Codigo = b.Desembarque_Codigo;
        h.Destino_Codigo = b.Destino_Codigo;
        h.QuantidadePoltronaMarcadaNova = 1;
        h.PoltronaSelecionada = 5;
        h.Sessao = b.Sessao;
        ajuste(h);
        Resposta r;
        try {
            const auto rep = ChamarTudo("HorarioMarcarPoltrona_V2", {platform::rpc::TransferToJson(h)});
            r.resultado = rep.Result.as_bool();
            r.msg = std::string(rep.Out.at(1).as_string());
        } catch (const velumar::test::RpcError& e) {
            r.erro = e.Message;
        }
        return r;
    };
    const platform::TDateTime tresHorasAtras{platform::Now().Value - 3.0 / 24.0};
    struct Caso {
        const char* nome;
        std::function<void(THorarioMarcarPoltrona_V2&)> ajuste;
        bool resultado;
        std::string msg;
        std::string erro;
    };
    const std::vector<Caso> casos = {
        {"sem benefício", [](THorarioMarcarPoltrona_V2&) {}, true, "", ""},
        {"jovem já parcial", [](THorarioMarcarPoltrona_V2& h) {
             h.Jovem = true;
             h.TipoBilheteJovemParcial = true;
         }, false, "TipoBilheteJovemParcial", ""},
        {"idoso sem cotas", [](THorarioMarcarPoltrona_V2& h) {
             h.IdosoGratuito = true;
             h.DadosHorario.PoltronaEspecialIdoso = 0;
             h.DadosHorario.PoltronaEspecialJovem = 0;
         }, false, "Não existem poltronas especiais disponíveis para este horário.", ""},
        // Late: the message is set but the seats are still checked, and the seat outside the
        // identified ones is refused.
        {"idoso atrasado fora das identificadas", [&](THorarioMarcarPoltrona_V2& h) {
             h.IdosoGratuito = true;
             h.DadosHorario.DataHoraViagem = tresHorasAtras;
             h.QuantidadePoltronaIdosoIdentDisp = 2;
             h.PoltronaEspecialIdosoIdent = "03,15";
         }, false, "",
         "A poltrona 5 não está disponível para esta operação.\rMarque primeiramente todas as poltronas "
         "obrigatórias."},
        {"idoso atrasado identificado", [&](THorarioMarcarPoltrona_V2& h) {
             h.IdosoGratuito = true;
             h.DadosHorario.DataHoraViagem = tresHorasAtras;
             h.QuantidadePoltronaIdosoIdentDisp = 2;
             h.PoltronaEspecialIdosoIdent = "03,05";
         }, false, "O Prazo para marcação de passagem com atraso\r\npassou do limite máximo de 2 horas", ""},
    };
    for (const Caso& c : casos) {
        const Resposta r = v2(c.ajuste);
        EXPECT_EQ(r.erro, c.erro) << c.nome;
        if (c.erro.empty()) {
            EXPECT_EQ(r.resultado, c.resultado) << c.nome;
            EXPECT_EQ(r.msg, c.msg) << c.nome;
        }
    }
    // The same late elderly seat on the current form stops at the delay.
    THorarioMarcarPoltronaFast atrasado = Base();
    atrasado.TiposDeBilhetes.IdosoGratuito = true;
    atrasado.DadosHorario.DataHoraViagem = tresHorasAtras;
    atrasado.QuantidadePoltronaIdosoIdentDisp = 2;
    atrasado.PoltronaEspecialIdosoIdent = "03,15";
    EXPECT_EQ(Verificar(atrasado).erro, "");
    // Another operator's session object is refused.
    EXPECT_NE(v2([](THorarioMarcarPoltrona_V2& h) { h.Sessao.Usuario_Id = 3001; }).erro, "");
}

}  // namespace
}  // namespace vendastest
