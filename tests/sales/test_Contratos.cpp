// Sale and contract queries and the contract balance over TCP (and REST) against the
// private database: which contracts an agency may use, the coupon-number question bound
// as text, an agent's confirmed sales and their value, the refund-account walk (credit
// card, link, cash, an exchange sale, a cycle), the voucher window of an agency, new
// discount coupons, and the standing, open itineraries and state pairs of a contract.
// The demo contract 87001 and certificate 870001 are read, never changed; the rest is
// this process's own.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VendasTeste.h"
#include "base/uTipo_Sessao.h"
#include "base/uTipo_Tarifa.h"
#include "platform/core/DateTime.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Transfer.h"

namespace vendastest {
namespace {

using platform::rpc::TransferFromJson;
using platform::rpc::TransferToJson;


class ContratosTest : public VendasTest {
protected:
    int32_t Cliente() { return dados->Inserir("Pessoa", {{"Nome", V("Cliente Contrato")}, {"NomeUsual", V("Cli")}}); }
    int32_t Contrato(int32_t cliente, const char* tipo, const char* status, platform::Variant validoAte,
                     const char* total = "0") {
        return dados->Inserir("VRK.Contrato", {{"Pessoa_Id_Cliente", V(cliente)},
                                               {"Numero", V(++numero)},
                                               {"TipoContrato", V(tipo)},
                                               {"StatusContrato", V(status)},
                                               {"ValidoAte", validoAte},
                                               {"TotalContrato", V(total)}});
    }
    std::string Data(const std::string& expressao) {
        platform::Query q(db.get());
        q.Open("SELECT CAST(" + expressao + " AS CHAR)");
        return q.Fields(0).AsString();
    }
    int32_t Venda(int confirmada = 1) {
        return dados->Inserir("Venda", {{"Confirmada", V(confirmada)}, {"Tipo", V("Venda")}});
    }
    int32_t Pagamento(int32_t venda, const char* tipo, const char* valor, const char* operacao = nullptr) {
        const int32_t id = dados->Inserir("VendaPagamento", {{"Venda_Id", V(venda)}, {"Tipo", V(tipo)}, {"Valor", V(valor)}});
        if (operacao) dados->Inserir("VendaPagamentoItem", {{"VendaPagamento_Id", V(id)}, {"Operacao", V(operacao)}});
        return id;
    }
    // A BP-e ticket item of the sale; its ticket id.
    int32_t BilheteDaVenda(int32_t venda) {
        const int32_t id = dados->Inserir("DaRod.MSGPA50", {{"Codigo", V("00001")},
                                                            {"Modelo", V("       BPE")},
                                                            {"Serie", V("    1")},
                                                            {"Bilhete", V(dados->Codigo("B"))}});
        dados->Inserir("VendaItemBPE", {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(id)}});
        return id;
    }
    void Substituiu(int32_t novo, int32_t original) {
        dados->Inserir("PassagemVinculo",
                       {{"Passagem_Id_Principal", V(original)}, {"Passagem_Id_Vinculada", V(novo)}, {"Tipo", V(3)}});
    }
    int numero = 870000 + (::getpid() % 1000) * 100;
};

// A requisition contract is listed for an agency it allows, today: restricted to another
// agency, expired yesterday or not approved it is not; no end date and no restriction
// always are. The discount-contract list has no agency test.
TEST_F(ContratosTest, ContractsAnAgencyMayUse) {
    const int32_t cliente = Cliente();
    const int32_t livre = Contrato(cliente, "Passagem Requisitada", "Aprovado", Nulo());
    const int32_t hoje = Contrato(cliente, "Passagem Requisitada", "Aprovado", V(Data("CURRENT_DATE")));
    const int32_t ontem = Contrato(cliente, "Passagem Requisitada", "Aprovado", V(Data("CURRENT_DATE - INTERVAL 1 DAY")));
    const int32_t pendente = Contrato(cliente, "Passagem Requisitada", "Em análise", Nulo());
    const int32_t outraAgencia = Contrato(cliente, "Passagem Requisitada", "Aprovado", Nulo());
    dados->Inserir("VRK.ContratoSeccionamento", {{"Contrato_Id", V(outraAgencia)}, {"Seccionamento_Id", V(2202)}});
    const int32_t desconto = Contrato(cliente, "Cliente com desconto", "Aprovado", Nulo());
    dados->Inserir("VRK.ContratoSeccionamento", {{"Contrato_Id", V(desconto)}, {"Seccionamento_Id", V(2202)}});
    (void)ontem;
    (void)pendente;
    struct Caso {
        int agencia;
        std::vector<int64_t> contratos;
    };
    for (const Caso& c : std::vector<Caso>{{1, {livre, hoje}}, {2202, {livre, hoje, outraAgencia}}}) {
        auto p = PacoteDe(Chamar("ConsultarContratoRequisitada", {cliente, c.agencia}));
        EXPECT_EQ(Coluna(*p, "Contrato_Id"), c.contratos) << c.agencia;
        for (size_t i = 0; i < p->RowCount(); ++i)
            EXPECT_EQ(Inteiro(*p, i, "ExisteBloqueio") != 0, Inteiro(*p, i, "Contrato_Id") == outraAgencia);
    }
    auto p = PacoteDe(Chamar("ConsultarContratoCliente", {cliente}));
    EXPECT_EQ(Coluna(*p, "Contrato_Id"), (std::vector<int64_t>{desconto}));
    EXPECT_EQ(Texto(*p, 0, "Cliente_NomeUsual"), "Cli");
}

// The manual requisition number is a text compared as a whole: quoting tricks find
// nothing.
TEST_F(ContratosTest, CouponNumberIsComparedAsText) {
    const int32_t cliente = Cliente();
    const int32_t contrato = Contrato(cliente, "Passagem Requisitada", "Aprovado", Nulo());
    dados->Inserir("VRK.Requisicao", {{"Contrato_Id", V(contrato)}, {"NumeroManual", V("RM-1")}});
    for (const auto& [numero, existe] : std::vector<std::pair<std::string, int>>{
             {"RM-1", 1}, {"RM-2", 0}, {"x' OR '1'='1", 0}, {"RM-1' -- ", 0}}) {
        auto p = PacoteDe(Chamar("ConsultarNumCupomDescto", {cliente, numero}));
        ASSERT_EQ(p->RowCount(), 1u);
        EXPECT_EQ(Inteiro(*p, 0, "JaExiste"), existe) << numero;
    }
}

// An agent's confirmed sales at an agency, newest first, each filter narrowing; the value
// of a sale with two settlement plans and two payments is the plans' sum, counted once.
TEST_F(ContratosTest, AgentConfirmedSales) {
    const std::string sat = dados->Codigo("S");
    const int32_t vendedor = dados->Inserir("Pessoa", {{"Nome", V("Agente Teste")}});
    dados->Inserir("PessoaFuncionario", {{"Pessoa_Id", V(vendedor)}, {"CodigoSAT", V(sat)}});
    const int32_t cliente = Cliente();
    auto venda = [&](int confirmada, int32_t comCliente, const char* data) {
        return dados->Inserir("Venda", {{"Confirmada", V(confirmada)},
                                        {"Tipo", V("Venda")},
                                        {"Seccionamento_Id", V(1)},
                                        {"Pessoa_Id_Vendedor", V(vendedor)},
                                        {"Pessoa_Id_Cliente", comCliente ? V(comCliente) : Nulo()},
                                        {"DataRegistro", V(data)}});
    };
    const int32_t a = venda(1, 0, "2026-11-10");
    const int32_t b = venda(1, cliente, "2026-11-11");
    venda(0, cliente, "2026-11-11");
    for (const char* v : {"30.00", "70.00"}) {
        const int32_t plano = dados->Inserir("PlanoAcerto", {{"PlanoPagto_Id", V(10)}, {"Valor", V(v)}});
        dados->Inserir("VendaPlanoAcerto", {{"Venda_Id", V(b)}, {"PlanoAcerto_Id", V(plano)}});
        Pagamento(b, "Dinheiro", v);
    }
    Pagamento(a, "PIX", "25.00");
    dados->Inserir("VendaRemarcacao", {{"Venda_Id", V(a)}, {"Msgpa50_Id", V(0)}, {"Valor", V("0")}});
    const double zero = 0;
    struct Caso {
        int32_t venda, cliente;
        double data;
        std::vector<int64_t> esperadas;
    };
    const std::vector<Caso> casos = {
        {0, 0, zero, {b, a}},
        {a, 0, zero, {a}},
        {0, cliente, zero, {b}},
        {0, 0, platform::EncodeDate(2026, 11, 10).Value, {a}},
    };
    for (const Caso& c : casos) {
        auto p = PacoteDe(Chamar("ConsultarVenda", {c.venda, c.cliente, "0001", sat, c.data}));
        EXPECT_EQ(Coluna(*p, "Id"), c.esperadas);
    }
    auto p = PacoteDe(Chamar("ConsultarVenda", {0, 0, "0001", sat, zero}));
    ASSERT_EQ(p->RowCount(), 2u);
    EXPECT_DOUBLE_EQ(Numero(*p, 0, "Valor"), 100.0);
    EXPECT_EQ(Texto(*p, 0, "Tipo"), "Venda");
    EXPECT_EQ(Texto(*p, 1, "Tipo"), "Remarcação");
    EXPECT_DOUBLE_EQ(Numero(*p, 1, "Valor"), 25.0) << "without plans the payments count";
    EXPECT_EQ(Texto(*p, 1, "Cliente_Nome"), "CONSUMIDOR FINAL");
    EXPECT_EQ(Texto(*p, 0, "Confirmada"), "Sim");
    EXPECT_EQ(Texto(*p, 0, "AgenciaEmitente"), "Agência Central");
}

// The walk behind a refund: a payment that is not a credit card counts (cash not, since
// the demo data hands cash back at the counter); a sale without payments answers for the
// sale its ticket substituted; a chain that turns back on itself ends false.
TEST_F(ContratosTest, RefundAccountWalk) {
    struct Pago {
        const char* tipo;
        const char* operacao;
    };
    struct Caso {
        const char* nome;
        std::vector<Pago> pagamentos;
        bool esperado;
    };
    const std::vector<Caso> casos = {
        {"só crédito", {{"Cartão de crédito", "Crédito"}}, false},
        {"débito", {{"Cartão de débito", "Débito"}}, true},
        {"link no crédito", {{"Pagamento por link", "Crédito"}}, false},
        {"link no débito", {{"Pagamento por link", "Débito"}}, true},
        {"dinheiro devolvido no balcão", {{"Dinheiro", nullptr}}, false},
        {"crédito e PIX", {{"Cartão de crédito", "Crédito"}, {"PIX", nullptr}}, true},
    };
    for (const Caso& c : casos) {
        const int32_t original = Venda();
        for (const Pago& pg : c.pagamentos) Pagamento(original, pg.tipo, "10.00", pg.operacao);
        EXPECT_EQ(Chamar("ValidarPagamentoContaReembolso", {original}), json::value(c.esperado)) << c.nome;
        // An exchange sale without payments of its own answers for the substituted one.
        const int32_t troca = Venda();
        Substituiu(BilheteDaVenda(troca), BilheteDaVenda(original));
        EXPECT_EQ(Chamar("ValidarPagamentoContaReembolso", {troca}), json::value(c.esperado)) << c.nome << " (troca)";
    }
    // Two sales without payments, each substituting the other's ticket.
    const int32_t x = Venda(), y = Venda();
    const int32_t bx = BilheteDaVenda(x), by = BilheteDaVenda(y);
    Substituiu(bx, by);
    Substituiu(by, bx);
    EXPECT_EQ(Chamar("ValidarPagamentoContaReembolso", {x}), json::value(false));
    EXPECT_EQ(Chamar("ValidarPagamentoContaReembolso", {Venda()}), json::value(false)) << "nothing to walk to";
}

// An agency with a 120-minute limit issues vouchers for departures further than that
// either way; an agency without a limit never does.
TEST_F(ContratosTest, VoucherWindowOfAnAgency) {
    const std::string comLimite = dados->Codigo("V");
    const std::string semLimite = dados->Codigo("W");
    dados->Inserir("VRK.Seccionamento", {{"Codigo", V(comLimite)}, {"Nome", V("Voucher")}, {"TempoEmissaoVoucher", V(120)}});
    dados->Inserir("VRK.Seccionamento", {{"Codigo", V(semLimite)}, {"Nome", V("Sem voucher")}});
    platform::Query q(db.get());
    q.Open("SELECT CURRENT_TIMESTAMP");
    const platform::TDateTime agora = q.Fields(0).AsDateTime();
    struct Caso {
        std::string agencia;
        int minutos;
        bool esperado;
    };
    const std::vector<Caso> casos = {
        {comLimite, 200, true}, {comLimite, -200, true}, {comLimite, 60, false},
        {semLimite, 200, false}, {"XXXXXXXX", 200, false},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(Chamar("AgenciaEmiteVoucher", {c.agencia, platform::IncMinute(agora, c.minutos).Value}),
                  json::value(c.esperado))
            << c.agencia << " " << c.minutos;
}

// Each coupon gets a new code, returned and stored with the fixed issuing values; on TCP
// the coupon is issued in the principal's name only.
TEST_F(ContratosTest, DiscountCouponsGetNewCodes) {
    TCupomDesconto c;
    c.Seccionamento_Id = 1;
    c.Usuario_Id = 3002;
    c.Pessoa_Id = 6001;
    c.Percentagem = 15;
    c.DescontoMaximoPermitido = platform::Currency::FromDouble(20);
    c.Observacao = dados->Codigo("C");
    c.DataVigenciaInicial = platform::EncodeDate(2026, 12, 1);
    c.DataVigenciaFinal = platform::EncodeDate(2026, 12, 31);
    c.Emissor = 9;
    c.SomenteUnicaCompra = true;
    Limpeza.push_back("DELETE FROM CupomDesconto WHERE Observacao = '" + c.Observacao + "'");
    std::set<std::string> codigos;
    for (int i = 0; i < 2; ++i) {
        const auto r = ChamarTudo("GerarCupomDesconto", {TransferToJson(c)});
        EXPECT_EQ(r.Result, json::value(true));
        TCupomDesconto devolvido;
        TransferFromJson(r.Out.at(0), devolvido);
        EXPECT_FALSE(devolvido.CupomDesconto.empty());
        codigos.insert(devolvido.CupomDesconto);
    }
    EXPECT_EQ(codigos.size(), 2u);
    platform::Query q(db.get());
    q.Open("SELECT CONCAT_WS('|', Emissor, Tipo, TipoDesconto, OpcaoEmissao, AplicarSobreDescontos, Percentagem, "
           "DescontoMaximoPermitido, SomenteUnicaCompra, DataVigenciaInicial, DataVigenciaFinal), Cupom "
           "FROM CupomDesconto WHERE Observacao = '" + c.Observacao + "' ORDER BY Id");
    ASSERT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.Fields(0).AsString(), "5|2|2|1|1|15.0000|20.00|1|2026-12-01|2026-12-31");
    EXPECT_EQ(codigos.count(q.Fields(1).AsString()), 1u);
    TCupomDesconto alheio = c;
    alheio.Usuario_Id = 3001;
    EXPECT_NE(Erro("GerarCupomDesconto", {TransferToJson(alheio)}), "");
    TCupomDesconto outraAgencia = c;
    outraAgencia.Seccionamento_Id = 2202;
    EXPECT_NE(Erro("GerarCupomDesconto", {TransferToJson(outraAgencia)}), "");
}

// The demo requisition contract: 1.000,00 less an ALP of 300,00 and loose items of
// 100,00, plus the 10 % invoice discount of what was bought (40,00): 640,00. Its two
// states give four pairs.
TEST_F(ContratosTest, DemoContractStanding) {
    auto p = PacoteDe(Chamar("VerificarContratoRequisitada", {87001}));
    ASSERT_EQ(p->RowCount(), 1u);
    const std::vector<std::pair<const char*, double>> valores = {
        {"ValorContrato", 1000}, {"ValorPorALP", 300}, {"ValorRequisicaoAvulsa", 100},
        {"DescontoFatura", 40},  {"SaldoContrato", 640}, {"TemValor", 1},
        {"TemItiner", 1},        {"TemUF", 1},          {"Liberado", 0},
    };
    for (const auto& [campo, v] : valores) EXPECT_DOUBLE_EQ(Numero(*p, 0, campo), v) << campo;
    EXPECT_EQ(Texto(*p, 0, "Combinacao"), "1110");
    EXPECT_EQ(p->Fields().front().Name, "Id");

    auto uf = PacoteDe(Chamar("BuscarContratoRequisitadaUF", {87001}));
    std::vector<std::string> pares;
    for (size_t i = 0; i < uf->RowCount(); ++i)
        pares.push_back(Texto(*uf, i, "UF_Origem_Sigla") + "-" + Texto(*uf, i, "UF_Destino_Sigla"));
    EXPECT_EQ(pares, (std::vector<std::string>{"MG-MG", "MG-SP", "SP-MG", "SP-SP"}));
    EXPECT_EQ(Texto(*uf, 0, "UFCombinada"), "Minas Gerais x Minas Gerais");

    // 10 requested from 0001, 2 bought by the ALP: 8 left; the other itinerary has no
    // quantity and the contract's total is not passed.
    auto it = PacoteDe(Chamar("BuscarContratoRequisitadaItinerario", {87001}));
    ASSERT_EQ(it->RowCount(), 2u);
    EXPECT_EQ(Texto(*it, 0, "Origem"), "0001");
    EXPECT_EQ(Inteiro(*it, 0, "QuantidadeDisponivel"), 8);
    EXPECT_EQ(Texto(*it, 0, "Itinerario"), "Agência Central x Agência Pouso Alegre");
    EXPECT_EQ(Inteiro(*it, 1, "QuantidadeRequisitada"), 0);
}

// Only an approved contract of one of the two kinds, in force today, has a standing.
TEST_F(ContratosTest, StandingOnlyForContractsInForce) {
    const int32_t cliente = Cliente();
    struct Caso {
        const char* tipo;
        const char* status;
        platform::Variant validoAte;
        size_t linhas;
    };
    const std::vector<Caso> casos = {
        {"Passagem Requisitada", "Aprovado", Nulo(), 1},
        {"Cliente com desconto", "Aprovado", V(Data("CURRENT_DATE")), 1},
        {"Passagem Requisitada", "Aprovado", V(Data("CURRENT_DATE - INTERVAL 1 DAY")), 0},
        {"Passagem Requisitada", "Em análise", Nulo(), 0},
        {"Convênio", "Aprovado", Nulo(), 0},
    };
    for (const Caso& c : casos) {
        const int32_t id = Contrato(cliente, c.tipo, c.status, c.validoAte, "500");
        auto p = PacoteDe(Chamar("VerificarContratoRequisitada", {id}));
        EXPECT_EQ(p->RowCount(), c.linhas) << c.tipo << " " << c.status;
        if (p->RowCount() == 1) {
            EXPECT_DOUBLE_EQ(Numero(*p, 0, "SaldoContrato"), 500);
        }
    }
}

// An itinerary without a quantity stays open until the value issued under the contract
// passes its total; one with a quantity closes when its passengers and ALPs use it up.
TEST_F(ContratosTest, ItineraryWithoutQuantityOpenUntilTotalIsPassed) {
    const int32_t cliente = Cliente();
    const int32_t contrato = Contrato(cliente, "Passagem Requisitada", "Aprovado", Nulo(), "100");
    const int32_t aberto = dados->Inserir("VRK.PassagemRequisitadaItinerario",
                                          {{"Contrato_Id", V(contrato)}, {"Seccionamento_Id_Origem", V(1)},
                                           {"Seccionamento_Id_Destino", V(2203)}, {"Quantidade", V(0)}});
    const int32_t cota = dados->Inserir("VRK.PassagemRequisitadaItinerario",
                                        {{"Contrato_Id", V(contrato)}, {"Seccionamento_Id_Origem", V(2202)},
                                         {"Seccionamento_Id_Destino", V(2203)}, {"Quantidade", V(2)}});
    dados->Inserir("VRK.PassagemRequisitadaPassageiro", {{"PassagemRequisitadaItinerario_Id", V(cota)}, {"Quantidade", V(2)}});
    auto abertos = [&] { return Coluna(*PacoteDe(Chamar("BuscarContratoRequisitadaItinerario", {contrato})), "Id"); };
    EXPECT_EQ(abertos(), (std::vector<int64_t>{aberto})) << "the quota of passengers uses the second one up";
    auto temp = [&](const char* valor) {
        dados->Inserir("VRK.PassagemTemp", {{"Contrato_Id", V(contrato)}, {"A50NTarifa", V(valor)},
                                            {"Situacao", V("Normal")}, {"DataVenda", V(Data("CURRENT_DATE"))}});
    };
    temp("100.00");
    EXPECT_EQ(abertos(), (std::vector<int64_t>{aberto})) << "reaching the total is not passing it";
    temp("0.01");
    EXPECT_EQ(abertos(), (std::vector<int64_t>{}));

    // Value, itineraries, no states, a passenger quota nobody used this month; what was
    // issued without itinerary counts apart from the states.
    auto p = PacoteDe(Chamar("VerificarContratoRequisitada", {contrato}));
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(Texto(*p, 0, "Combinacao"), "1101");
    EXPECT_DOUBLE_EQ(Numero(*p, 0, "TotPasSemItiSemUf"), 100.01);
    EXPECT_DOUBLE_EQ(Numero(*p, 0, "TotPasUF"), 0);
    EXPECT_DOUBLE_EQ(Numero(*p, 0, "TotPasIti"), 0);
    EXPECT_EQ(Inteiro(*p, 0, "FaltaEmitirPasIti"), 1) << "an itinerary without quantity is never used up";
}

// A discount contract's itinerary counts only this month's issues against its quantity;
// cancelled ones and last month's do not use it up.
TEST_F(ContratosTest, DiscountContractCountsThisMonthsIssues) {
    const int32_t contrato = Contrato(Cliente(), "Cliente com desconto", "Aprovado", Nulo());
    const int32_t itinerario = dados->Inserir("VRK.PassagemRequisitadaItinerario",
                                              {{"Contrato_Id", V(contrato)}, {"Seccionamento_Id_Origem", V(1)},
                                               {"Seccionamento_Id_Destino", V(2203)}, {"Quantidade", V(2)}});
    auto emitida = [&](const char* situacao, const std::string& data) {
        dados->Inserir("VRK.PassagemTemp", {{"Contrato_Id", V(contrato)}, {"PassagemRequisitadaItinerario_Id", V(itinerario)},
                                            {"A50NTarifa", V("50.00")}, {"Situacao", V(situacao)}, {"DataVenda", V(data)}});
    };
    auto disponivel = [&]() -> int64_t {
        auto p = PacoteDe(Chamar("BuscarContratoClienteItinerario", {contrato}));
        return p->RowCount() == 0 ? 0 : Inteiro(*p, 0, "QuantidadeDisponivel");
    };
    emitida("Normal", Data("CURRENT_DATE - INTERVAL 1 MONTH"));
    emitida("Cancelada", Data("CURRENT_DATE"));
    EXPECT_EQ(disponivel(), 2);
    emitida("Normal", Data("CURRENT_DATE"));
    EXPECT_EQ(disponivel(), 1);
    emitida("Normal", Data("CURRENT_DATE"));
    EXPECT_EQ(PacoteDe(Chamar("BuscarContratoClienteItinerario", {contrato}))->RowCount(), 0u);
}

// The sale's payment readers agree on one sale: its header per payment, the settlement
// layout with the wallet item's kind, the ticket's payments and the live fiscal receipts.
TEST_F(ContratosTest, PaymentReadersOfOneSale) {
    const int32_t venda = dados->Inserir("Venda", {{"Confirmada", V(1)}, {"Tipo", V("Venda")}, {"Seccionamento_Id", V(1)}});
    const int32_t bilhete = BilheteDaVenda(venda);
    Pagamento(venda, "Cartão de crédito", "60.00", "Crédito");
    const int32_t carteira = Pagamento(venda, "Carteira digital", "40.00");
    const int32_t item = dados->Inserir("CarteiraDigitalItem", {{"CarteiraDigital_Id", V(1)}, {"Tipo", V("Cashback")}});
    dados->Inserir("VRK.CarteiraDigitalItemVendaPagamento",
                   {{"CarteiraDigitalItem_Id", V(item)}, {"VendaPagamento_Id", V(carteira)}});
    dados->Inserir("VendaItemECF", {{"Venda_Id", V(venda)}, {"COO", V(11)}, {"CCF", V(5)}, {"NumeroECF", V("1")}});
    dados->Inserir("VendaItemECF", {{"Venda_Id", V(venda)}, {"COO", V(12)}, {"COOCancelado", V(12)}});

    auto dadosVenda = PacoteDe(Chamar("DadosDaVenda", {venda}));
    ASSERT_EQ(dadosVenda->RowCount(), 2u);
    EXPECT_EQ(Texto(*dadosVenda, 0, "VendaPagamento_Tipo"), "Cartão de crédito");
    auto formas = PacoteDe(Chamar("FormasDePagamentoVenda", {venda}));
    ASSERT_EQ(formas->RowCount(), 2u);
    EXPECT_EQ(Texto(*formas, 0, "TipoCartao"), "Crédito");
    EXPECT_EQ(Texto(*formas, 0, "Agencia"), "0001");
    EXPECT_EQ(Texto(*formas, 0, "PlanoPagto_Id"), "0");
    EXPECT_EQ(Texto(*formas, 1, "CarteiraDigital_Tipo"), "Cashback");
    EXPECT_EQ(PacoteDe(Chamar("PassagemFormaDePagamento", {bilhete, 0}))->RowCount(), 2u);
    EXPECT_EQ(PacoteDe(Chamar("PassagemFormaDePagamento", {bilhete, venda}))->RowCount(), 2u);
    auto cupons = PacoteDe(Chamar("ConsultarCupomFiscalVenda", {venda}));
    EXPECT_EQ(Coluna(*cupons, "COO"), (std::vector<int64_t>{11}));
    EXPECT_EQ(PacoteDe(Chamar("DadosDaVenda", {Venda()}))->RowCount(), 0u) << "a sale without payments";
}

// The demo insurance certificate is found with its travel ticket's number only.
TEST_F(ContratosTest, InsuranceCertificateOfATicket) {
    auto p = PacoteDe(Chamar("ConsultarCertificadoSeguroViagem", {870001, "0000087002"}));
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(Texto(*p, 0, "Bilhete_VoucherSeguro"), "0000087001");
    EXPECT_EQ(Texto(*p, 0, "Bilhete_VoucherPassagem"), "0000087002");
    EXPECT_DOUBLE_EQ(Numero(*p, 0, "ValorSeguro"), 3.5);
    EXPECT_TRUE(p->Value(0, size_t(p->FieldIndexOf("DataHoraSeguroCancelamento"))).IsNull());
    EXPECT_EQ(PacoteDe(Chamar("ConsultarCertificadoSeguroViagem", {870001, "0000087001"}))->RowCount(), 0u);
}

// The web platform reads the contract answers over REST; the ALP loaders fill the object
// it sends.
TEST_F(ContratosTest, WebCallerReadsContractsOverRest) {
    const velumar::test::CredenciaisWeb web = velumar::test::GarantirCredenciaisWeb(*db);
    auto rest = [&](const std::string& metodo, const json::array& args) {
        return velumar::test::HttpPost(Servidor->PortaHTTPEscuta(), "/datasnap/rest/TSMVendas/" + metodo,
                                       json::serialize(args), velumar::test::BasicAuth(web.Usuario, web.Senha));
    };
    auto r = rest("VerificarContratoRequisitada", {87001});
    ASSERT_EQ(r.Status, 200) << r.Corpo;
    auto p = PacoteDe(json::parse(r.Corpo));
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_DOUBLE_EQ(Numero(*p, 0, "SaldoContrato"), 640);
    r = rest("AgenciaEmiteVoucher", {"0001", 0.0});
    ASSERT_EQ(r.Status, 200) << r.Corpo;
    EXPECT_EQ(json::parse(r.Corpo), json::value(false));

    TContrato c;
    const auto tcp = ChamarTudo("ConsultarContratoRequisitadaAlp", {TransferToJson(c), 87001});
    TransferFromJson(tcp.Out.at(0), c);
    EXPECT_EQ(c.Id, 87001);
    EXPECT_EQ(c.Requisicao_Id, 87001);
    EXPECT_EQ(c.Itinerario_Id, 87001);
    TContrato carregado;
    carregado.Id = 5;
    TransferFromJson(ChamarTudo("CarregarContratoRequisitada", {TransferToJson(carregado), 87002}).Out.at(0), carregado);
    EXPECT_EQ(carregado.Id, 5) << "the web ALP has no requisition";
    TransferFromJson(ChamarTudo("CarregarContratoRequisitada", {TransferToJson(carregado), 87001}).Out.at(0), carregado);
    EXPECT_EQ(carregado.Id, 87001);
}

}  // namespace
}  // namespace vendastest
