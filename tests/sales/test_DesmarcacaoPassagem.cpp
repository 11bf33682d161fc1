// Unmarking a sold ticket over TCP against the private database: the open ticket and the
// not-boarded one, the refusals (already open, not boarded, a free ticket, late without the
// permission) that change nothing, and what goes along (the child's seat, the ticket issued
// with it, the travel-insurance voucher with one cancellation row).
#include <string>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "MudancasTeste.h"
#include "base/uTipo_Sessao.h"
#include "platform/rpc/Marshal.h"

namespace vendastest {
namespace {

class DesmarcacaoTest : public MudancasTest {
protected:
    void SetUp() override {
        MudancasTest::SetUp();
        if (HasFatalFailure()) return;
        sessao.Usuario_Id = 3002;
        sessao.Seccionamento_Id = 1;
        sessao.Seccionamento_Codigo = "0001";
        sessao.Seccionamento_Nome = "Agência Central";
        sessao.Funcionario_CodigoSAT = "3001";
        sessao.Funcionario_NomeUsual = "Operador";
    }
    // A departure still ahead of the boarding agency's clock.
    int32_t Marcada(std::vector<std::pair<std::string, std::string>> colunas = {}) {
        colunas.insert(colunas.begin(), {{"Viagem", "2030-01-15"}, {"Saida", "2030-01-15"}});
        return Passagem(colunas);
    }
    std::string Desmarcar(int32_t id, bool naoEmbarcada = false, const std::string& mod = {}) {
        return Erro("DesmarcarPassagem_New", {"00001", mod.empty() ? modelo : mod, "1", Numero(id), "Motivo idoso\r\n",
                                              naoEmbarcada, platform::rpc::TransferToJson(sessao)});
    }
    std::string Trecho(int32_t id) {
        return Coluna(id, "CONCAT_WS('|', IFNULL(Empresa, '-'), IFNULL(Saida, '-'), IFNULL(Viagem, '-'), "
                          "IFNULL(Linha, '-'), IFNULL(Poltrona, '-'), IFNULL(OperConf, '-'))");
    }
    TSessao sessao;
};

// Open: trip and seat cleared, history block with the previous trip; the child loses its
// seat only; the ticket issued with it goes along; the insurance voucher is cancelled with
// one cancellation row, also when its insurance already had one.
TEST_F(DesmarcacaoTest, OpensTheTicketAndWhatGoesWithIt) {
    const int32_t id = Marcada({{"OperConf", "3001"}});
    const int32_t crianca = Marcada({{"Poltrona", "06"}});
    const int32_t emitida = Marcada({{"TipoBilh", "08"}, {"Tarifa", "0.00"}, {"Poltrona", "07"}});
    const int32_t voucher = Passagem({{"TipoBilh", "27"}, {"Viagem", "<null>"}});
    Vinculo(id, crianca, 2);
    Vinculo(id, emitida, 10);
    Vinculo(id, voucher, 11);
    db->ExecSQL("INSERT INTO SeguroViagemPassagem (Passagem_Id) VALUES (" + std::to_string(voucher) + ")");
    const std::string seguro = Valor("SELECT MAX(Id) FROM SeguroViagemPassagem WHERE Passagem_Id = " +
                                     std::to_string(voucher));
    Limpeza.push_back("DELETE FROM SeguroViagemPassagemCancelamento WHERE SeguroViagemPassagem_Id = " + seguro);
    Limpeza.push_back("DELETE FROM SeguroViagemPassagem WHERE Id = " + seguro);

    ASSERT_EQ(Desmarcar(id), "");
    EXPECT_EQ(Trecho(id), "-|-|-|-|-|-");
    EXPECT_EQ(Trecho(emitida), "-|-|-|-|-|-");
    EXPECT_EQ(Coluna(crianca, "CONCAT_WS('|', Saida, IFNULL(Poltrona, '-'))"), "2030-01-15|-");
    EXPECT_EQ(Coluna(voucher, "SitBilh"), "C");
    EXPECT_EQ(Contar("FROM SeguroViagemPassagemCancelamento WHERE SeguroViagemPassagem_Id = " + seguro), 1);

    const auto h = Historico(id);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].rfind("Operação.....: Desmarcação (Em aberto)\r\nMotivo idoso\r\nServidor DS..: ", 0), 0u) << h[0];
    EXPECT_NE(h[0].find("DADOS ANTERIORES\r\n\r\nLinha........: 4000\r\nSentido......: Ida\r\n"), std::string::npos);
    EXPECT_NE(h[0].find("Poltrona.....: 05"), std::string::npos);
    ASSERT_EQ(Historico(crianca).size(), 1u);
    EXPECT_EQ(Historico(crianca)[0].rfind("Operação.....:  Desmarcação de poltrona criança \r\n", 0), 0u);
    ASSERT_EQ(Historico(voucher).size(), 1u);
    EXPECT_EQ(Historico(voucher)[0].rfind("Operação.....: Cancelamento de passagem ( Desmarcação ) \r\n", 0), 0u);

    // The voucher's insurance is cancelled once, whatever calls it again.
    db->ExecSQL("UPDATE DaROD.MSGPA50 SET Viagem = '2030-01-15', Poltrona = '05' WHERE Id = " + std::to_string(id));
    ASSERT_EQ(Desmarcar(id), "");
    EXPECT_EQ(Contar("FROM SeguroViagemPassagemCancelamento WHERE SeguroViagemPassagem_Id = " + seguro), 1);
}

// Not boarded, and a zero-fare type "11": the trip stays, the seat goes.
TEST_F(DesmarcacaoTest, SeatOnlyWhenNotBoardedOrZeroFareEleven) {
    const int32_t naoEmbarcou = Marcada();
    ASSERT_EQ(Desmarcar(naoEmbarcou, true), "");
    EXPECT_EQ(Trecho(naoEmbarcou), "00001|2030-01-15|2030-01-15|4000|-|-");
    EXPECT_EQ(Historico(naoEmbarcou).at(0).rfind("Operação.....: Desmarcação (não embarcada)", 0), 0u);

    const int32_t onze = Marcada({{"TipoBilh", "11"}, {"Tarifa", "0.00"}});
    ASSERT_EQ(Desmarcar(onze), "");
    EXPECT_EQ(Trecho(onze), "00001|2030-01-15|2030-01-15|4000|-|-");
}

// Each refusal leaves the ticket as it was, history included.
TEST_F(DesmarcacaoTest, Refusals) {
    struct Caso {
        std::vector<std::pair<std::string, std::string>> colunas;
        std::string texto;  // %n: the ticket number
    };
    const std::vector<Caso> casos = {
        {{{"Viagem", "<null>"}}, "A passagem informada não está marcada."},
        {{{"Poltrona", "<null>"}}, "A passagem %n não pode ser confirmada porque é uma passagem não embarcada."},
        {{{"TipoBilh", "08"}, {"Tarifa", "0.00"}},
         "A passagem informada não pode ser desmarcada porque é uma gratuidade.\rPara realizar esta operação "
         "desmarque a passagem a qual ela foi vinculada."},
        {{{"Viagem", "2020-01-15"}, {"Saida", "2020-01-15"}}, "Usuário sem permissão para desmarcar passagem com atraso."},
        // Only a ticket still sold, of the operator's agency, leaves its trip.
        {{{"SitBilh", "C"}}, "Passagem cancelada ou devolvida."},
        {{{"SitBilh", "D"}}, "Passagem cancelada ou devolvida."},
        {{{"CodAgExt", "0120"}, {"Agencia", "0120"}}, "Operação recusada: a venda pertence a outro seccionamento."},
        {{{"CodAgExt", "<null>"}, {"Agencia", "<null>"}}, "Operação recusada: a venda pertence a outro seccionamento."},
    };
    for (const Caso& c : casos) {
        const int32_t id = Marcada(c.colunas);
        const std::string antes = Trecho(id);
        std::string texto = c.texto;
        if (const auto n = texto.find("%n"); n != std::string::npos) texto.replace(n, 2, Numero(id));
        EXPECT_EQ(Desmarcar(id), "Erro ao desmarcar passagem " + texto);
        EXPECT_EQ(Trecho(id), antes);
        EXPECT_TRUE(Historico(id).empty());
    }
    // A passenger who did not board is marked where the bus boards, whichever agency sold
    // the ticket.
    const int32_t deOutra = Marcada({{"CodAgExt", "0120"}, {"Agencia", "0120"}});
    EXPECT_EQ(Desmarcar(deOutra, true), "");
    EXPECT_EQ(Coluna(deOutra, "IFNULL(Poltrona, '-')"), "-");
    const std::string falta = Erro("DesmarcarPassagem_New", {"00001", modelo, "1", "77", "", false,
                                                            platform::rpc::TransferToJson(sessao)});
    EXPECT_EQ(falta, "Erro ao desmarcar passagem Passagem não encontrada ou indisponível no sistema.\rEmpresa: "
                     "00001\rModelo: " + modelo + "\rSérie: 1\rBilhete: 0000000077");
}

// A user holding the late-unmark permission unmarks a departed ticket; the permission is
// the principal's, whatever user the session object names.
TEST_F(DesmarcacaoTest, LateUnmarkNeedsThePrincipalsPermission) {
    const int32_t perfil = Usuario(0, "P");
    const int32_t usuario = Usuario(perfil);
    Permissao(perfil, "ZUVIVO", "actDesmarcarPassagemComAtraso", 0);
    Vincular(usuario, "desmarcador");
    sessao.Usuario_Id = usuario;
    const int32_t id = Marcada({{"Viagem", "2020-01-15"}, {"Saida", "2020-01-15"}});
    EXPECT_EQ(Desmarcar(id), "");
    EXPECT_EQ(Trecho(id), "-|-|-|-|-|-");

    // The seed operator has no such permission.
    Vincular(3002, "admin");
    sessao.Usuario_Id = 3002;
    const int32_t outra = Marcada({{"Viagem", "2020-01-15"}, {"Saida", "2020-01-15"}});
    EXPECT_NE(Desmarcar(outra), "");
    EXPECT_NE(Trecho(outra), "-|-|-|-|-|-");
}

}  // namespace
}  // namespace vendastest
