// Rows have owners, amounts are the server's: an operator of agency 0001, over TCP, tried
// each write below on a sale or a ticket of agency 0120, or with an amount of its own
// choosing, and each worked. Every row of the tables is such an attack, now refused, and
// beside it the same write on the operator's own sale or ticket, which must keep working.
// The coupon check of the recording transaction holds a coupon's quota when two
// terminals record it at once.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "VendasTeste.h"
#include "host/uDonoVenda.h"
#include "platform/core/DateTime.h"
#include "platform/db/Transaction.h"
#include "pricing/uCupomGravacao.h"

namespace vendastest {
namespace {

class DonosTest : public VendasTest {
protected:
    // A ticket of agency `agencia` with a fare of 100.00.
    int32_t Passagem(const char* agencia) {
        return dados->Inserir("DaROD.MSGPA50", {{"Codigo", V("82001")},
                                                {"Modelo", V("     TESTE")},
                                                {"Serie", V("    1")},
                                                {"Bilhete", V(dados->Codigo(std::to_string(++n_)))},
                                                {"Agencia", V(agencia)},
                                                {"Tarifa", V("100.00")}});
    }
    // An unconfirmed sale of agency id `agencia`.
    int32_t Venda(int32_t agencia) {
        return dados->Inserir("VRK.Venda", {{"Seccionamento_Id", V(agencia)}, {"Confirmada", V(0)}, {"Tipo", V("Venda")}});
    }
    std::string Valor(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        if (q.Eof()) return "";
        return q.Fields(0).IsNull() ? "NULL" : q.Fields(0).AsString();
    }
    int n_ = 0;
};

constexpr int32_t kOutraAgencia = 2203;  // 0120 of the seed

// Each writer that names a ticket or a sale by id.
TEST_F(DonosTest, WritesNamingAnotherAgencysSaleOrTicketAreRefused) {
    const double quando = platform::EncodeDateTime(2026, 12, 1, 14, 35, 10).Value;
    struct Caso {
        const char* metodo;
        bool venda;  // names a sale (else a ticket)
        std::function<json::array(int32_t)> args;
    } casos[] = {
        {"GravarTarifaRequisitada", false, [](int32_t id) { return json::array{id, 80.0, 0.0, 0.0, 0.0, 0.0}; }},
        {"ReduzirTarifaPassagem", false, [](int32_t id) { return json::array{id, 10.0}; }},
        {"HistoricoPassagem", false, [](int32_t id) { return json::array{id, "texto"}; }},
        {"NaoCobrarAdicionais", false, [](int32_t id) { return json::array{id}; }},
        {"AtualizarDataHora", false, [=](int32_t id) { return json::array{id, quando}; }},
        {"VoltarVendaPendente", true, [](int32_t id) { return json::array{id}; }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.metodo);
        const int32_t alheia = c.venda ? Venda(kOutraAgencia) : Passagem("0120");
        EXPECT_EQ(Erro(c.metodo, c.args(alheia)), kMsgVendaOutroSeccionamento);
        const int32_t propria = c.venda ? Venda(1) : Passagem("0001");
        EXPECT_EQ(Erro(c.metodo, c.args(propria)), "");
    }
    // Nothing of the other agency's ticket changed.
    const int32_t alheia = Passagem("0120");
    Erro("ReduzirTarifaPassagem", {alheia, 50.0});
    EXPECT_EQ(Valor("SELECT CAST(Tarifa AS DECIMAL(12,2)) FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(alheia)), "100");
}

// Amounts stay within what the ticket and the sale allow.
TEST_F(DonosTest, AmountsOutsideTheirBoundsAreRefused) {
    struct Caso {
        const char* metodo;
        json::array (*args)(int32_t);
        const char* erro;  // "" when the call must answer
    } casos[] = {
        {"ReduzirTarifaPassagem", [](int32_t id) { return json::array{id, 150.0}; },
         "Percentual de redução inválido: informe um valor entre 0 e 100."},
        {"ReduzirTarifaPassagem", [](int32_t id) { return json::array{id, -5.0}; },
         "Percentual de redução inválido: informe um valor entre 0 e 100."},
        {"ReduzirTarifaPassagem", [](int32_t id) { return json::array{id, 100.0}; }, ""},
        {"GravarTarifaRequisitada", [](int32_t id) { return json::array{id, 150.0, 0.0, 0.0, 0.0, 0.0}; },
         "Tarifa inválida: informe um valor entre 0 e a tarifa da passagem (100)."},
        {"GravarTarifaRequisitada", [](int32_t id) { return json::array{id, -1.0, 0.0, 0.0, 0.0, 0.0}; },
         "Tarifa inválida: informe um valor entre 0 e a tarifa da passagem (100)."},
        {"GravarTarifaRequisitada", [](int32_t id) { return json::array{id, 10.0, -3.0, 0.0, 0.0, 0.0}; },
         "Valor inválido: os valores da passagem não podem ser negativos."},
        {"GravarTarifaRequisitada", [](int32_t id) { return json::array{id, 100.0, 1.0, 2.0, 0.0, 3.0}; }, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.metodo) + " " + json::serialize(c.args(0)));
        const int32_t id = Passagem("0001");
        EXPECT_EQ(Erro(c.metodo, c.args(id)), c.erro);
        if (*c.erro)
            EXPECT_EQ(Valor("SELECT CAST(Tarifa AS DECIMAL(12,2)) FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(id)), "100");
    }
}

// A sale of tickets is finished only once it is paid, as the other confirmers require.
TEST_F(DonosTest, FinishingASaleNeedsItsPayment) {
    const int32_t venda = Venda(1);
    const int32_t passagem = Passagem("0001");
    dados->Inserir("VRK.VendaItemBPe", {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(passagem)}});
    EXPECT_EQ(Erro("FinalizarVenda", {venda}),
              "Venda " + std::to_string(venda) + " sem pagamento registrado: não é possível finalizá-la.");
    EXPECT_EQ(Valor("SELECT CAST(Confirmada AS SIGNED) FROM VRK.Venda WHERE Id = " + std::to_string(venda)), "0");
    EXPECT_EQ(Erro("FinalizarVenda", {Venda(kOutraAgencia)}), kMsgVendaOutroSeccionamento);
    dados->Inserir("VRK.VendaPagamento", {{"Venda_Id", V(venda)}, {"Tipo", V("Dinheiro")}, {"Valor", V("100.00")}});
    EXPECT_EQ(Erro("FinalizarVenda", {venda}), "");
    EXPECT_EQ(Valor("SELECT CAST(Confirmada AS SIGNED) FROM VRK.Venda WHERE Id = " + std::to_string(venda)), "1");
}

// The client's log files take a few KiB per call, not megabytes.
TEST_F(DonosTest, LogWritersTakeAFewKiB) {
    const std::string grande(8 * 1024 * 1024, 'x');
    EXPECT_EQ(Erro("LogHTTP", {"tag", grande}), "Texto de log acima de 4 KiB: não gravado.");
    EXPECT_EQ(Erro("GravarLog", {grande}), "Texto de log acima de 4 KiB: não gravado.");
    EXPECT_EQ(Erro("LogHTTP", {"tag", "resposta curta"}), "");
    EXPECT_EQ(Erro("GravarLog", {"linha curta"}), "");
}

// The insurer's token goes to an operator of an agency that sells insurance, never to
// the web caller.
TEST_F(DonosTest, TheInsurersTokenIsNotForTheWebCaller) {
    const velumar::test::CredenciaisWeb web = velumar::test::GarantirCredenciaisWeb(*db);
    auto r = velumar::test::HttpGet(Servidor->PortaHTTPEscuta(), "/datasnap/rest/TSMVendas/Insurance_Auth_Token",
                                    velumar::test::BasicAuth(web.Usuario, web.Senha));
    EXPECT_NE(r.Corpo.find("Token da seguradora disponível somente para o operador de uma agência."),
              std::string::npos)
        << r.Corpo;
}

// Five terminals record the same coupon of three uses at once: three uses are written,
// the others are refused, under the coupon row's lock.
TEST_F(DonosTest, ACouponsQuotaHoldsUnderTerminalsRecordingAtOnce) {
    const std::string codigo = dados->Codigo("CUPOM");
    const int32_t cupom = dados->Inserir(
        "VRK.CupomDesconto", {{"Cupom", V(codigo)},          {"Confirmado", V(1)},     {"Emissor", V(1)},
                              {"Percentagem", V(10)},         {"DescontoMaximoPermitido", V("0")},
                              {"TipoDesconto", V(1)},         {"DescontoTotal", V(0)},  {"VendaEmAberto", V(0)},
                              {"DataVigenciaInicial", V("2000-01-01")}, {"DataVigenciaFinal", V("2099-12-31")},
                              {"HoraVigenciaInicial", V("00:00:00")},  {"HoraVigenciaFinal", V("00:00:00")},
                              {"QuantidadeMaxima", V(3)},     {"QuantidadeMaximaLimite", V(1)},
                              {"SomenteUnicaCompra", V(0)},   {"AplicarSobreDescontos", V(0)}});
    Limpeza.insert(Limpeza.begin(), "DELETE FROM VRK.CupomDescontoItem WHERE CupomDesconto_Id = " + std::to_string(cupom));
    // A discount the coupon does not give is refused before any quota is spent.
    {
        auto c = velumar::test::OpenTestDb();
        platform::Transaction t(*c);
        try {
            ConferirCupomNaGravacao(*c, codigo, Passagem("0001"), platform::Currency::FromDouble(20));
            ADD_FAILURE() << "20,00 de desconto aceito";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("Desconto acima do que o cupom concede: no máximo 10 "),
                      std::string::npos)
                << e.what();
        }
    }
    // Outside its daily window the coupon is refused (a window some hours from now).
    {
        db->ExecSQL("UPDATE VRK.CupomDesconto SET HoraVigenciaInicial = SEC_TO_TIME((TIME_TO_SEC(CURTIME()) + 21600) "
                    "% 86400), HoraVigenciaFinal = SEC_TO_TIME((TIME_TO_SEC(CURTIME()) + 25200) % 86400) WHERE Id = " +
                    std::to_string(cupom));
        auto c = velumar::test::OpenTestDb();
        platform::Transaction t(*c);
        EXPECT_THROW(ConferirCupomNaGravacao(*c, codigo, Passagem("0001"), platform::Currency::FromDouble(5)),
                     std::exception);
        t.Rollback();
        db->ExecSQL("UPDATE VRK.CupomDesconto SET HoraVigenciaInicial = '00:00:00', HoraVigenciaFinal = '00:00:00' "
                    "WHERE Id = " + std::to_string(cupom));
    }
    std::vector<int32_t> passagens;
    for (int i = 0; i < 5; ++i) passagens.push_back(Passagem("0001"));
    std::atomic<int> aceitos{0}, recusados{0};
    std::vector<std::thread> terminais;
    for (int i = 0; i < 5; ++i)
        terminais.emplace_back([&, i] {
            auto c = velumar::test::OpenTestDb();
            try {
                platform::Transaction t(*c);
                const int32_t id = ConferirCupomNaGravacao(*c, codigo, passagens[size_t(i)],
                                                                        platform::Currency::FromDouble(10));
                // The rest of a recording takes a while, the lock still held.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                c->ExecSQL("INSERT INTO VRK.CupomDescontoItem (CupomDesconto_Id, MSGPA50_Id, DataHoraRegistro, Valor) "
                           "VALUES (" + std::to_string(id) + ", " + std::to_string(passagens[size_t(i)]) +
                           ", CURRENT_TIMESTAMP, 10)");
                t.Commit();
                ++aceitos;
            } catch (const std::exception&) {
                ++recusados;
            }
        });
    for (auto& t : terminais) t.join();
    EXPECT_EQ(aceitos.load(), 3);
    EXPECT_EQ(recusados.load(), 2);
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.CupomDescontoItem WHERE CupomDesconto_Id = " + std::to_string(cupom)), "3");
}

}  // namespace
}  // namespace vendastest
