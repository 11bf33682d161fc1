// Where cashback goes and how often it comes back, over TCP as an operator of an agency of
// the test's own: a ticket's cashback lands only in the wallet of its passenger or of a
// customer of a sale holding it, a refund gives a spent credit back once and never more
// than it held, however often it is asked, and a person keeps one wallet, however often
// it is registered. Each refusal is read back by SQL: nothing written.
#include <string>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "base/uTipo_Tarifa.h"
#include "payments/PagamentosTeste.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"

namespace carteiracashback {
namespace {

namespace json = boost::json;
using horariostest::V;

platform::Variant Decimal(double v) { return platform::Variant(v); }

class CarteiraCashbackTest : public pagamentostest::AgenciaPropriaTest {
protected:
    CarteiraCashbackTest() : AgenciaPropriaTest("TSMCashBack", "Agência carteira e cashback") {}
    void SetUp() override {
        AgenciaPropriaTest::SetUp();
        if (HasFatalFailure()) return;
        regra = dados->Inserir("VRK.Cashback", {{"Linha_Id", V(4001)}, {"Descricao", V("Cinco por cento")},
                                                {"Tipo", V("Percentual")}, {"Valor", Decimal(5)}});
    }
    // A person, with the wallet rows the server writes for it removed at the end.
    int32_t Pessoa(const char* nome) {
        const int32_t p = dados->Inserir("VRK.Pessoa", {{"Nome", V(nome)}});
        const std::string carteiras = "(SELECT Id FROM VRK.CarteiraDigital WHERE Pessoa_Id = " + std::to_string(p) + ")";
        Limpeza.push_back("DELETE FROM VRK.CarteiraDigitalItemCashback WHERE CarteiraDigitalItem_Id IN (SELECT Id FROM "
                          "VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id IN " + carteiras + ")");
        Limpeza.push_back("DELETE FROM VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id IN " + carteiras);
        Limpeza.push_back("DELETE FROM VRK.CarteiraDigitalSituacao WHERE CarteiraDigital_Id IN " + carteiras);
        Limpeza.push_back("DELETE FROM VRK.CarteiraDigital WHERE Pessoa_Id = " + std::to_string(p));
        return p;
    }
    // The person's usable wallet, as the sale recording makes it.
    int32_t Carteira(int32_t pessoa) {
        const auto r = Pdv.Call("TSMCarteiraDigital", "CadastrarClienteCarteiraDigitalUsuario",
                                {pessoa, Operador.Usuario_Id});
        return int32_t(r.Out.at(0).as_int64());
    }
    // A valid ticket of the test's agency with a fare of 36,00.
    int32_t Passagem() {
        return dados->Inserir(
            "DaROD.MSGPA50",
            {{"Codigo", V("00001")}, {"Empresa", V("00001")}, {"Modelo", V("       BPE")}, {"Serie", V("1")},
             {"Bilhete", V(dados->Codigo(std::to_string(++bilhetes)))}, {"Agencia", V(agenciaCodigo)},
             {"CodAgExt", V(agenciaCodigo)}, {"Tarifa", Decimal(36)}, {"TaxaEmb", Decimal(0)}, {"Seguro", Decimal(0)},
             {"Pedagio", Decimal(0)}, {"SitBilh", V("N")}});
    }
    json::array Credito(int32_t passagem, int32_t carteira) {
        TGerarCashback g;
        g.CarteiraDigital_Id = carteira;
        g.Usuario_Id = Operador.Usuario_Id;
        g.Seccionamento_Id = agencia;
        g.Cashback_Id = regra;
        g.Passagem_Id = g.Referencia_Id = passagem;
        g.Tipo = "Cashback";
        g.Utilizado = "NÃO";
        g.DataOperacao = platform::Now();
        g.DataValidade = platform::IncMonth(platform::Today(), 12);
        return json::array{platform::rpc::TransferToJson(g)};
    }
    std::string Erro(const char* classe, const char* metodo, json::array args) {
        try {
            Pdv.Call(classe, metodo, std::move(args));
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
        return {};
    }

    // A sale of the test's agency whose wallet payment of `pago` spent the cashback credits
    // `gastos` of `carteira`: the payment's id and the credits' ids.
    std::pair<int32_t, std::vector<int32_t>> PagamentoComCashback(int32_t carteira, double pago,
                                                                   std::vector<double> gastos) {
        const int32_t passagem = Passagem();
        const int32_t venda = dados->Inserir("VRK.Venda", {{"Seccionamento_Id", V(agencia)}, {"Confirmada", V(1)}});
        const int32_t pagamento = dados->Inserir(
            "VRK.VendaPagamento", {{"Venda_Id", V(venda)}, {"Tipo", V("Carteira digital")}, {"Valor", Decimal(pago)}});
        std::vector<int32_t> itens;
        for (double valor : gastos) {
            const int32_t item = dados->Inserir(
                "VRK.CarteiraDigitalItem",
                {{"CarteiraDigital_Id", V(carteira)}, {"Tipo", V("Cashback")}, {"Valor", Decimal(valor)},
                 {"Referencia_Id", V(passagem)}, {"Utilizado", V("Pagamento")}, {"DataValidade", V("2099-12-31")}});
            dados->Inserir("VRK.CarteiraDigitalItemCashback", {{"CarteiraDigitalItem_Id", V(item)},
                                                               {"Cashback_Id", V(regra)},
                                                               {"Passagem_Id", V(passagem)},
                                                               {"Ativo", V(1)}});
            dados->Inserir("VRK.CarteiraDigitalItemVendaPagamento",
                           {{"CarteiraDigitalItem_Id", V(item)}, {"VendaPagamento_Id", V(pagamento)}});
            itens.push_back(item);
        }
        return {pagamento, itens};
    }
    // A refund of the test's agency that took `valor` from the payment.
    int32_t Devolucao(int32_t pagamento, double valor) {
        const int32_t d = dados->Inserir("VRK.DevolucaoPassagem", {{"Seccionamento_Id_AgenciaEmitente", V(agencia)}});
        dados->Inserir("VRK.VendaPagamentoReembolso",
                       {{"VendaPagamento_Id", V(pagamento)}, {"Valor", Decimal(valor)}, {"DevolucaoPassagem_Id", V(d)}});
        return d;
    }
    // The give-backs of the spent credits, in order: "cN|value|note;" with the credit named
    // by its position N in `gastos`.
    std::string Devolvidos(const std::vector<int32_t>& gastos) {
        std::string lista;
        for (int32_t g : gastos) lista += (lista.empty() ? "" : ",") + std::to_string(g);
        return Linhas("SELECT CONCAT('c', FIELD(CarteiraDigitalItem_Id_Estornado, " + lista + ")), "
                      "CONCAT(CAST(Valor AS DECIMAL(12,2))), Observacao FROM VRK.CarteiraDigitalItem "
                      "WHERE CarteiraDigitalItem_Id_Estornado IN (" + lista + ") ORDER BY Id");
    }
    void LimparDevolvidos(int32_t carteira) {
        const std::string w = std::to_string(carteira);
        Limpeza.Primeiro("DELETE FROM VRK.CarteiraDigitalItemCashback WHERE CarteiraDigitalItem_Id IN (SELECT Id FROM "
                         "VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id = " + w + " AND Observacao = 'Cashback restituído')");
        Limpeza.Primeiro("DELETE FROM VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id = " + w +
                         " AND Observacao = 'Cashback restituído'");
    }

    int32_t regra = 0;
    int bilhetes = 0;
};

// The cashback of a ticket goes to its passenger's wallet or to the wallet of the customer
// of a sale holding it; a wallet registered for anyone else, or the passenger's own wallet
// used for another ticket, is refused and nothing is credited.
TEST_F(CarteiraCashbackTest, ACashbackCreditGoesOnlyToTheTicketsPassengerOrBuyer) {
    const int32_t passageiro = Pessoa("Passageiro"), comprador = Pessoa("Comprador"), estranho = Pessoa("Estranho");
    const int32_t comPassageiro = Passagem(), soComprador = Passagem();
    dados->Inserir("DaROD.MSGPA50Complemento", {{"MSGPA50_Id", V(comPassageiro)}, {"Passageiro_Id", V(passageiro)}});
    const int32_t venda = dados->Inserir(
        "VRK.Venda", {{"Seccionamento_Id", V(agencia)}, {"Confirmada", V(1)}, {"Pessoa_Id_Cliente", V(comprador)}});
    dados->Inserir("VRK.VendaItemBPE", {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(soComprador)}});
    // The attacker's way in: an empty wallet registered for someone the ticket does not name.
    const auto r = Pdv.Call("TSMCarteiraDigital", "CadastrarClienteCarteiraDigital", {estranho});
    const int32_t alheia = int32_t(r.Out.at(0).as_int64());
    ASSERT_NE(alheia, 0);
    const int32_t doPassageiro = Carteira(passageiro), doComprador = Carteira(comprador);
    auto recusa = [](int32_t carteira, int32_t passagem) {
        return "Erro ao gerar crédito digital no cash back: A carteira digital " + std::to_string(carteira) +
               " não é do passageiro nem do comprador da passagem " + std::to_string(passagem) +
               ": o cashback vai para a carteira de um deles.";
    };
    struct Caso {
        const char* nome;
        int32_t passagem, carteira;
        std::string erro;  // "" when credited
    };
    const std::vector<Caso> casos = {
        {"carteira de um estranho, passagem com passageiro", comPassageiro, alheia, recusa(alheia, comPassageiro)},
        {"carteira de um estranho, passagem de uma venda", soComprador, alheia, recusa(alheia, soComprador)},
        {"carteira do passageiro de outra passagem", soComprador, doPassageiro, recusa(doPassageiro, soComprador)},
        {"carteira do comprador de outra passagem", comPassageiro, doComprador, recusa(doComprador, comPassageiro)},
        {"carteira do passageiro", comPassageiro, doPassageiro, ""},
        {"carteira do comprador", soComprador, doComprador, ""},
    };
    const std::string creditos = "SELECT W.Pessoa_Id, I.Referencia_Id, CONCAT(CAST(I.Valor AS DECIMAL(12,2))) FROM "
                                 "VRK.CarteiraDigitalItem I JOIN VRK.CarteiraDigital W ON W.Id = I.CarteiraDigital_Id "
                                 "WHERE I.Referencia_Id IN (" + std::to_string(comPassageiro) + "," +
                                 std::to_string(soComprador) + ") ORDER BY I.Id";
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string antes = Linhas(creditos);
        EXPECT_EQ(Erro("TSMCashBack", "GerarCreditoDigitalCashBack", Credito(c.passagem, c.carteira)), c.erro);
        if (!c.erro.empty()) {
            EXPECT_EQ(Linhas(creditos), antes);
        }
    }
    EXPECT_EQ(Linhas(creditos), std::to_string(passageiro) + "|" + std::to_string(comPassageiro) + "|1.80;" +
                                    std::to_string(comprador) + "|" + std::to_string(soComprador) + "|1.80;");
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id = " + std::to_string(alheia)),
              "0;");
}

// A refund gives each spent credit back once: called again (in its own transaction or
// joining none) it adds nothing. A later refund of the same payment gives back what is left
// of the credits, never more than they held nor more than its own share.
TEST_F(CarteiraCashbackTest, AGiveBackHappensOncePerCredit) {
    const int32_t pessoa = Pessoa("Cliente do estorno");
    const int32_t carteira = Carteira(pessoa);
    LimparDevolvidos(carteira);
    const auto [pagamento, gastos] = PagamentoComCashback(carteira, 3.0, {1.80, 1.20});
    auto estornar = [&](int32_t devolucao, bool ativar) {
        Pdv.Call("TSMCashBack", "EstornarCashback", {ativar, devolucao, agencia, Operador.Usuario_Id});
    };
    struct Passo {
        double reembolso;                  // the refund's share of the payment
        std::vector<bool> chamadas;        // AtivarTransacao of each call for that refund
        const char* devolvidos;            // every give-back so far
    } passos[] = {
        {1.50, {true, false, true}, "c1|1.50|Cashback restituído;"},
        {1.50, {false, true}, "c1|1.50|Cashback restituído;c1|0.30|Cashback restituído;c2|1.20|Cashback restituído;"},
        {1.00, {true}, "c1|1.50|Cashback restituído;c1|0.30|Cashback restituído;c2|1.20|Cashback restituído;"},
    };
    for (const Passo& p : passos) {
        SCOPED_TRACE(p.reembolso);
        const int32_t devolucao = Devolucao(pagamento, p.reembolso);
        for (bool ativar : p.chamadas) estornar(devolucao, ativar);
        EXPECT_EQ(Devolvidos(gastos), p.devolvidos);
    }
    EXPECT_EQ(Linhas("SELECT Estornado FROM VRK.CarteiraDigitalItem WHERE Id IN (" + std::to_string(gastos[0]) + "," +
                     std::to_string(gastos[1]) + ") ORDER BY Id"),
              "True;True;");
}

// Two terminals giving one refund back at once meet on the spent credit's lock: one
// give-back, and both calls answer.
TEST_F(CarteiraCashbackTest, TwoClientsGiveARefundBackOnce) {
    const int32_t pessoa = Pessoa("Cliente de dois terminais");
    const int32_t carteira = Carteira(pessoa);
    LimparDevolvidos(carteira);
    auto segundo = velumar::test::ConectarCliente(*Servidor);
    Vincular(*segundo, Operador.Usuario_Id);
    for (int rodada = 0; rodada < 3; ++rodada) {
        SCOPED_TRACE(rodada);
        const auto [pagamento, gastos] = PagamentoComCashback(carteira, 1.80, {1.80});
        const int32_t devolucao = Devolucao(pagamento, 1.80);
        const int certos = pagamentostest::AoMesmoTempo(Pdv, *segundo, [&](velumar::test::RpcClient& c) {
            c.Call("TSMCashBack", "EstornarCashback", {true, devolucao, agencia, Operador.Usuario_Id});
        });
        EXPECT_EQ(certos, 2);
        EXPECT_EQ(Devolvidos(gastos), "c1|1.80|Cashback restituído;");
    }
    segundo->Close();
}

// A person has one wallet: registering it again answers the wallet it has (0 when that one
// is blocked), whichever registration made it; an unknown person is refused.
TEST_F(CarteiraCashbackTest, APersonKeepsOneWallet) {
    const int32_t nova = Pessoa("Cliente de uma carteira");
    const int32_t desconhecida = 2100000000;
    struct Caso {
        const char* metodo;
        int32_t pessoa;
        std::string esperado;  // the wallet answered, or the refusal
    };
    auto cadastrar = [&](const Caso& c) {
        json::array args{c.pessoa};
        if (std::string(c.metodo) == "CadastrarClienteCarteiraDigitalUsuario") args.push_back(Operador.Usuario_Id);
        try {
            const auto r = Pdv.Call("TSMCarteiraDigital", c.metodo, std::move(args));
            return std::to_string(r.Out.at(0).as_int64());
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
    };
    const std::string primeira = cadastrar({"CadastrarClienteCarteiraDigital", nova, ""});
    const std::vector<Caso> casos = {
        {"CadastrarClienteCarteiraDigital", 95001, "95001"},  // the seed's customer with a wallet
        {"CadastrarClienteCarteiraDigital", 95001, "95001"},
        {"CadastrarClienteCarteiraDigital", nova, primeira},
        {"CadastrarClienteCarteiraDigitalUsuario", nova, primeira},
        {"CadastrarClienteCarteiraDigital", 82002, "0"},  // the seed's blocked wallet
        {"CadastrarClienteCarteiraDigital", desconhecida,
         "Erro ao cadastrar cliente na carteira digital: Pessoa " + std::to_string(desconhecida) + " não encontrada."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.metodo) + " " + std::to_string(c.pessoa));
        EXPECT_EQ(cadastrar(c), c.esperado);
    }
    auto carteiras = [&](int32_t pessoa) {
        return "(SELECT COUNT(*) FROM VRK.CarteiraDigital WHERE Pessoa_Id = " + std::to_string(pessoa) + ")";
    };
    EXPECT_EQ(Linhas("SELECT " + carteiras(95001) + ", " + carteiras(82002) + ", " + carteiras(nova) + ", " +
                     carteiras(desconhecida)),
              "1|1|1|0;");
    // The empty wallet has no situation: the one the registration for a sale then answered
    // was the same, and it wrote none either.
    EXPECT_EQ(Linhas("SELECT COUNT(*) FROM VRK.CarteiraDigitalSituacao WHERE CarteiraDigital_Id = " + primeira), "0;");
}

}  // namespace
}  // namespace carteiracashback
