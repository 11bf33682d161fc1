// The itineraries, vacancies and seat maps of the demo days, whole: every answer below
// (the result and every var parameter, as the client receives them) is compared byte for
// byte with the answer saved in tests/schedules/fixtures/respostas, so that a change to
// how the module reads its rows or builds its packets cannot change what a client sees.
// VELUMAR_SALVAR_RESPOSTAS=1 writes the fixtures from the current answers instead (only
// when the answers are meant to change).
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ModuloTeste.h"

namespace respostasdemo {

using namespace horariostest;

const char* const kZero = "1899-12-30T00:00:00";
const char* const kDia = "2027-06-15T00:00:00";
const char* const kPartida = "2027-06-15T08:00:00";

struct Pedido {
    const char* nome;  // the fixture's file
    const char* metodo;
    json::array args;
};

json::object Sessao() {
    return {{"type", "uTipo.TSessao"},
            {"id", 7},
            {"fields", {{"Usuario_Id", 3002}, {"Seccionamento_Id", 1}, {"Seccionamento_Codigo", "0001"}}}};
}

// The seat map's arguments for trip 4001 (schedule 4001) of the demo day, 0001 to 0200 at
// agency 0001: `espaco` for the versions with the seat-space packet, `filtro` for those
// with the travel-date filter, `operacao` for the simultaneous-operation flag.
json::array Mapa(bool espaco, bool filtro, bool operacao, int horario, int viagem, const char* e, const char* d) {
    json::array a = {nullptr, nullptr, nullptr, nullptr};
    if (espaco) a.push_back(nullptr);
    a.push_back(horario);
    a.push_back(viagem);
    a.push_back(kDia);
    if (filtro) a.push_back(kZero);
    a.push_back(e);
    a.push_back(d);
    a.push_back("0001");
    if (operacao) a.push_back(true);
    a.push_back(0);
    a.push_back(0);
    a.push_back("");
    return a;
}

std::vector<Pedido> Pedidos() {
    std::vector<Pedido> p = {
        // The connection's itineraries, whole and for a stretch of it.
        {"conexao_0001_0300", "CarregarHorariosConexao", {"4001", "0001", "0300", "", "", "0001", nullptr}},
        {"conexao_0045_0300", "CarregarHorariosConexao", {"4001", "0045", "0300", "0045", "0300", "0001", nullptr}},
        {"conexao_lista_0001_0300", "CarregarListaHorariosConexao", {"4001", "0001", "0300", "", ""}},
        {"conexao_v2_0001_0300", "CarregarHorariosConexao_V2", {"4001", "0001", "0300", "", "", Sessao(), nullptr}},
        // The vacancies of the demo trip, of its next day (elderly quota used up) and the
        // next vacancy of each kind.
        {"vagas_idoso", "ConsultarVagasDisponiveisNaViagem", {4001, "Idoso gratuito"}},
        {"vagas_deficiente", "ConsultarVagasDisponiveisNaViagem", {4001, "Deficiente"}},
        {"vagas_jovem", "ConsultarVagasDisponiveisNaViagem", {4001, "Jovem"}},
        {"vagas_idoso_16", "ConsultarVagasDisponiveisNaViagem", {41101, "Idoso gratuito"}},
        {"vagas_trecho_0001_0200", "ConsultarVagasDisponiveisNaViagemTrechoATrecho", {4001, "0001", "0200"}},
        {"vagas_trecho_0045_0200", "ConsultarVagasDisponiveisNaViagemTrechoATrecho", {4001, "0045", "0200"}},
        {"vagas_plano_0001_0200", "ConsultarVagasTrechoATrecho", {4001, false, "0001", "0200", 0}},
        {"vagas_plano_mulher_0001_0200", "ConsultarVagasTrechoATrecho", {4001, true, "0001", "0200", 1}},
        {"proxima_vaga_idoso", "VerificarHorarioProximaVaga", {4001, kPartida, "0001", "0200", "0001", "Idoso gratuito"}},
        {"proxima_vaga_deficiente", "VerificarHorarioProximaVaga", {4001, kPartida, "0001", "0200", "0001", "Deficiente"}},
        {"proxima_vaga_new_idoso", "VerificarHorarioProximaVaga_NEW", {kPartida, "0001", "0200", "0001", "Idoso gratuito"}},
        // The seat map in every version, by trip, by schedule and date, and for a stretch.
        {"mapa", "CarregarMapaPoltrona", Mapa(false, false, false, 4001, 4001, "0001", "0200")},
        {"mapa_trecho", "CarregarMapaPoltrona", Mapa(false, false, false, 4001, 4001, "0045", "0120")},
        {"mapa_horario", "CarregarMapaPoltrona", Mapa(false, false, false, 4001, 0, "0001", "0200")},
        {"mapa_new", "CarregarMapaPoltronaNew", Mapa(false, false, false, 4001, 4001, "0001", "0200")},
        {"mapa_precificacao", "CarregarMapaPoltronaPrecificacao", Mapa(true, false, false, 4001, 4001, "0001", "0200")},
        {"mapa_precificacao_v2", "CarregarMapaPoltronaPrecificacao_v2",
         Mapa(true, true, false, 4001, 4001, "0001", "0200")},
        {"mapa_operacao", "CarregarMapaPoltronaOperacaoSimultanea", Mapa(true, true, true, 4001, 4001, "0001", "0200")},
        {"mapa_tres_categorias", "CarregarMapaPoltronaPrecificacao",
         Mapa(true, false, false, 42001, 42001, "0001", "0200")},
    };
    json::array v2 = Mapa(false, false, false, 4001, 4001, "0001", "0200");
    v2.push_back(nullptr);
    p.push_back({"mapa_v2", "CarregarMapaPoltrona_V2", v2});
    // The operation flag sits before the ticket and layout ids, the multiplier after the
    // discount list.
    for (Pedido& x : p)
        if (std::string(x.metodo) == "CarregarMapaPoltronaOperacaoSimultanea") x.args.push_back(0);
    return p;
}

std::string Arquivo(const Pedido& p) { return std::string(VELUMAR_RESPOSTAS_DIR) + "/" + p.nome + ".json"; }

class RespostasDemoTest : public ModuloTest {
protected:
    RespostasDemoTest() {
        Operador.Usuario_Id = 3002;
        Operador.Usuario_Login = "admin";
    }
    // The answer as the client receives it: the result and the var values, or the error.
    std::string Responder(const Pedido& p) {
        json::object r;
        try {
            auto x = Pdv.Call("TSMHorarios", p.metodo, p.args);
            r["resultado"] = x.Result;
            r["saidas"] = x.Out;
        } catch (const velumar::test::RpcError& e) {
            r["erro"] = e.Message;
        }
        return json::serialize(r);
    }
};

TEST_F(RespostasDemoTest, DemoDaysAnswerTheSavedRepliesByteForByte) {
    const bool salvar = std::getenv("VELUMAR_SALVAR_RESPOSTAS") && *std::getenv("VELUMAR_SALVAR_RESPOSTAS") == '1';
    for (const Pedido& pedido : Pedidos()) {
        SCOPED_TRACE(pedido.nome);
        const std::string resposta = Responder(pedido);
        if (salvar) {
            std::ofstream(Arquivo(pedido), std::ios::binary) << resposta << '\n';
            continue;
        }
        std::ifstream in(Arquivo(pedido), std::ios::binary);
        ASSERT_TRUE(in) << "sem a resposta salva " << Arquivo(pedido);
        std::stringstream salvo;
        salvo << in.rdbuf();
        EXPECT_EQ(salvo.str(), resposta + '\n');
    }
}

}  // namespace respostasdemo
