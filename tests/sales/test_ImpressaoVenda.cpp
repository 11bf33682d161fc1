// The print data of a sale over TCP against the private database: the three versions of
// the ticket and payment packets, the payment split, free tickets, taxes, boarding codes,
// the turnstile stock number, and the print-side look-ups. Every test writes its own sales
// and tickets (numbers of its own process); demo rows 90000-90999 are only read, and the
// boarding-ticket stock, shared by every process, is used under a named lock.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "VendasTeste.h"
#include "base/KaUtils.h"
#include "platform/core/Text.h"
#include "sales/uVendasGanchos.h"

namespace vendastest {
namespace {

const char* const kTravaEstoque = "velumar_ticket_embarque_estoque";
const char* const kNaoConfirmada = "Venda não confirmada!\r\nnão é possível imprimir as passagens!";

// The packet of a print's answer, or none when the call failed and answered no packet.
std::shared_ptr<const platform::DataPacket> PacoteImpresso(const json::value& v) {
    if (!v.is_object() || !v.as_object().contains("packet")) return nullptr;
    return PacoteDe(v);
}
bool Tem(const platform::DataPacket& p, const char* campo) {
    for (const auto& f : p.Fields())
        if (f.Name == campo) return true;
    return false;
}

const std::vector<std::string> kVersoes{"ImprimirVendaPassagemFormaPagamentoRateio", "ImprimirVendaPassagemTEF",
                                        "ImprimirVendaPassagemTEF_v2"};

struct TImpressaoVenda {
    bool ok = false;
    std::shared_ptr<const platform::DataPacket> dados, pagamento;
    json::value layout;
    std::string msg;
};

// What a fake layout builder received for each form.
struct TPedidoLayout {
    std::string bilhete, icms, outros;
    std::vector<std::string> pagamentos;
};

class ImpressaoVendaTest : public VendasTest {
protected:
    void SetUp() override {
        VendasTest::SetUp();
        // Another suite removes this parameter when it ends; a fee check without it fails.
        db->ExecSQL("INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('HabilitarCatracaEletronicaEmitente', 'N')");
    }
    void TearDown() override {
        vendasganchos::DefinirGeradorLayoutImpressao({});
        vendasganchos::DefinirEmbarqueImpressao({});
        VendasTest::TearDown();
    }

    TImpressaoVenda Imprimir(const std::string& metodo, int32_t venda, int32_t alp = 0) {
        auto r = ChamarTudo(metodo, {venda, alp, 1, json::array{"antigo"}});
        if (r.Out.size() != 4) ADD_FAILURE() << json::serialize(r.Result) << " " << json::serialize(r.Out);
        TImpressaoVenda i;
        i.ok = r.Result.as_bool();
        i.dados = PacoteImpresso(r.Out.at(0));
        i.pagamento = PacoteImpresso(r.Out.at(1));
        i.layout = r.Out.at(2);
        i.msg = std::string(r.Out.at(3).as_string());
        return i;
    }

    int32_t Venda(bool confirmada = true, int32_t agencia = 1) {
        return dados->Inserir("VRK.Venda", {{"Confirmada", V(confirmada ? 1 : 0)},
                                            {"Tipo", V("Venda")},
                                            {"Seccionamento_Id", V(agencia)},
                                            {"DataRegistro", V("2026-12-01")},
                                            {"HoraRegistro", V("10:00:00")},
                                            {"Pessoa_Id_Vendedor", V(3001)},
                                            {"Usuarios_Id", V(3002)}});
    }
    bool Confirmada(int32_t venda) {
        platform::Query q(db.get());
        q.SetSQL("SELECT Confirmada FROM VRK.Venda WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(venda);
        q.Open();
        return q.Fields(0).AsBoolean();
    }

    struct TPassagem {
        // Boarding at an agency without stock boarding tickets, so that no print here takes one.
        std::string modelo = "BPE", serie = "1", tipo = "01", embarque = "0120";
        std::string tarifa = "30.00", taxa = "0", pedagio = "0", codigo = "00001";
    };
    std::string NovoNumero() { return std::to_string(900000000 + (::getpid() % 90000) * 10 + (++contador)); }
    int32_t Passagem(const TPassagem& p, std::string numero = {}) {
        if (numero.empty()) numero = NovoNumero();
        return dados->Inserir("DaROD.MSGPA50", {{"Codigo", V(p.codigo)},
                                                {"Empresa", V(p.codigo)},
                                                {"Modelo", V(PadLeft(p.modelo, 10))},
                                                {"Serie", V(PadLeft(p.serie, 5))},
                                                {"Bilhete", V(PadZeros(numero, 10))},
                                                {"Linha", V("1000")},
                                                {"CodLin", V("1000")},
                                                {"Sentido", V("1")},
                                                {"Saida", V("2027-07-20")},
                                                {"HorInic", V("20:00:00")},
                                                {"Viagem", V("2027-07-20")},
                                                {"HorPart", V("20:00:00")},
                                                {"Poltrona", V("10")},
                                                {"CodOrig", V("0001")},
                                                {"CodDes", V("0120")},
                                                {"CodEmb", V(p.embarque)},
                                                {"Desemb", V("0120")},
                                                {"CodAgExt", V("0001")},
                                                {"Operador", V("3001")},
                                                {"TipoBilh", V(p.tipo)},
                                                {"SitBilh", V("N")},
                                                {"Tarifa", V(p.tarifa)},
                                                {"Seguro", V("0")},
                                                {"TaxaEmb", V(p.taxa)},
                                                {"Pedagio", V(p.pedagio)},
                                                {"Balsa", V("0")},
                                                {"NomePass", V("Passageiro de teste")},
                                                {"Venda", V("2026-12-01")},
                                                {"DataCaixa", V("2026-12-01")},
                                                {"Categ", V("01")}});
    }
    int32_t BPe(int32_t venda, const TPassagem& p) {
        const int32_t id = Passagem(p);
        dados->Inserir("VRK.VendaItemBPe", {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(id)}});
        return id;
    }
    int32_t ECF(int32_t venda, const TPassagem& p) {
        TPassagem e = p;
        e.modelo = "ECF";
        const int32_t id = Passagem(e);
        dados->Inserir("VRK.VendaItemECF", {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(id)}});
        return id;
    }
    // A system-printed form of the demo product IMP/9 with its ticket (or none).
    int32_t Impresso(int32_t venda, const TPassagem& p, bool comPassagem = true) {
        const std::string numero = NovoNumero();
        TPassagem f = p;
        f.modelo = "IMP";
        f.serie = "9";
        const int32_t id = comPassagem ? Passagem(f, numero) : 0;
        const int32_t pi = dados->Inserir("VRK.ProdutoIndividual", {{"Produto_Id", V(90001)},
                                                                    {"Numero", V(std::stoi(numero))},
                                                                    {"Seccionamento_Id", V(1)}});
        dados->Inserir("VRK.VendaItem", {{"Venda_Id", V(venda)}, {"ProdutoIndividual_Id", V(pi)}});
        return id;
    }
    void Pagamento(int32_t venda, const char* tipo, const char* valor, const char* bandeira = nullptr) {
        const int32_t p = dados->Inserir("VRK.VendaPagamento", {{"Venda_Id", V(venda)}, {"Tipo", V(tipo)},
                                                                {"Valor", V(valor)}});
        if (bandeira)
            dados->Inserir("VRK.VendaPagamentoItem", {{"VendaPagamento_Id", V(p)},
                                                      {"QtdParcela", V(1)},
                                                      {"Comprovante1Via", V("via 1")},
                                                      {"Comprovante2Via", V("via 2")},
                                                      {"CartaoBandeira", V(bandeira)}});
    }
    int32_t Plano(int32_t plano, const char* valor) {
        return dados->Inserir("VRK.PlanoAcerto", {{"PlanoPagto_Id", V(plano)}, {"Valor", V(valor)},
                                                  {"ValorPago", V(valor)}});
    }
    // A fake layout builder that records what each form handed to it.
    std::shared_ptr<std::vector<TPedidoLayout>> GravarLayouts() {
        auto pedidos = std::make_shared<std::vector<TPedidoLayout>>();
        vendasganchos::DefinirGeradorLayoutImpressao(
            [pedidos](const std::string&, const std::string&, const std::string&, const std::string& b,
                      int32_t, const std::vector<std::string>& tipos, const std::string& icms,
                      const std::string& outros, bool) -> json::value {
                pedidos->push_back({b, icms, outros, tipos});
                return json::object{{"type", "uLayoutImpressao.TLayout"}, {"fields", json::object{{"FLPP", b}}}};
            });
        return pedidos;
    }
    int contador = 0;
};

// A sale that is not confirmed (or does not exist) prints nothing in any version: false,
// the reason, no packets and an empty array in place of the caller's.
TEST_F(ImpressaoVendaTest, VendaNaoConfirmadaNaoImprime) {
    const int32_t aberta = Venda(false);
    BPe(aberta, {});
    for (const std::string& metodo : kVersoes)
        for (int32_t venda : {aberta, 989999999}) {
            SCOPED_TRACE(metodo + " " + std::to_string(venda));
            const TImpressaoVenda i = Imprimir(metodo, venda);
            EXPECT_FALSE(i.ok);
            EXPECT_EQ(i.msg, kNaoConfirmada);
            EXPECT_FALSE(i.dados);
            EXPECT_FALSE(i.pagamento);
            EXPECT_EQ(i.layout, json::value(json::array{}));
        }
    EXPECT_FALSE(Confirmada(aberta));
}

// -1 confirms and prints in one call; the confirmation stays when the print then fails, and
// the failure is reported behind the method's own prefix. A terminal may confirm only a
// sale of its own agency, and then nothing is written; a sale of tickets without a payment
// is not confirmed by its print, of any version, as the closing would refuse it.
TEST_F(ImpressaoVendaTest, MenosUmConfirmaMesmoQuandoAImpressaoFalha) {
    const int32_t semPagamento = Venda(false);
    BPe(semPagamento, {});
    for (const std::string& metodo : kVersoes)
        EXPECT_EQ(Erro(metodo, {semPagamento, -1, 1, json::array{}}),
                  "Venda " + std::to_string(semPagamento) + " sem pagamento registrado: não é possível confirmá-la.")
            << metodo;
    EXPECT_FALSE(Confirmada(semPagamento));

    const int32_t boa = Venda(false);
    BPe(boa, {});
    Pagamento(boa, "Dinheiro", "30.00");
    const TImpressaoVenda i = Imprimir("ImprimirVendaPassagemTEF", boa, -1);
    EXPECT_TRUE(i.ok);
    EXPECT_TRUE(Confirmada(boa));
    ASSERT_TRUE(i.dados);
    EXPECT_EQ(i.dados->RowCount(), 1u);

    struct Caso {
        const char* nome;
        bool ecf;
    };
    for (const Caso c : {Caso{"formulário", false}, Caso{"ECF", true}}) {
        SCOPED_TRACE(c.nome);
        const int32_t ruim = Venda(false);
        Pagamento(ruim, "Dinheiro", "30.00");
        if (c.ecf) {
            const int32_t id = ECF(ruim, {});
            // An unknown station hides the ticket from its look-up.
            db->ExecSQL("UPDATE DaROD.MSGPA50 SET CodOrig = '9998' WHERE Id = " + std::to_string(id));
        } else {
            Impresso(ruim, {}, false);
        }
        for (const std::string& metodo : kVersoes)
            EXPECT_EQ(Erro(metodo, {ruim, -1, 1, json::array{}}),
                      "Erro ao imprimir venda: Erro ao gerar impressão! Passagen(s) não encontrada!")
                << metodo;
        EXPECT_TRUE(Confirmada(ruim));
    }

    const int32_t outra = Venda(false, 2203);
    BPe(outra, {});
    EXPECT_EQ(Erro("ImprimirVendaPassagemTEF_v2", {outra, -1, 1, json::array{}}),
              "Operação recusada: a venda pertence a outro seccionamento.");
    EXPECT_FALSE(Confirmada(outra));
}

// The web platform confirms and prints a sale of any agency through REST.
TEST_F(ImpressaoVendaTest, WebConfirmaVendaDeQualquerAgencia) {
    const velumar::test::CredenciaisWeb web = velumar::test::GarantirCredenciaisWeb(*db);
    const int32_t venda = Venda(false, 2203);
    BPe(venda, {});
    Pagamento(venda, "Cartão de crédito", "30.00");
    const auto r = velumar::test::HttpPost(Servidor->PortaHTTPEscuta(),
                                           "/datasnap/rest/TSMVendas/ImprimirVendaPassagemTEF_v2",
                                           json::serialize(json::array{venda, -1, 1, json::array{}}),
                                           velumar::test::BasicAuth(web.Usuario, web.Senha));
    ASSERT_EQ(r.Status, 200) << r.Corpo;
    EXPECT_EQ(r.Corpo.find("error"), std::string::npos) << r.Corpo;
    EXPECT_TRUE(Confirmada(venda));
}

// The split gives each BP-e ticket its share of every payment, rounded on its own (no
// residue correction), once per call although a paid form runs the step too; the sale's
// summary lands on the last ticket row.
TEST_F(ImpressaoVendaTest, RateioDosPagamentos) {
    struct Caso {
        std::vector<const char*> tarifas;
        std::vector<double> partes;
        double acerto;
    };
    for (const Caso& c : {Caso{{"30.00", "70.00"}, {30.00, 70.00}, 100.00},
                          Caso{{"10.00", "10.00", "10.00"}, {33.33, 33.33, 33.33}, 99.99}}) {
        SCOPED_TRACE(c.tarifas.size());
        const int32_t venda = Venda();
        std::vector<int32_t> ids;
        for (const char* t : c.tarifas) {
            TPassagem p;
            p.tarifa = t;
            ids.push_back(BPe(venda, p));
        }
        Impresso(venda, {});  // a paid form runs the payment step before the BP-e route
        Pagamento(venda, "Dinheiro", "100.00");
        const TImpressaoVenda i = Imprimir("ImprimirVendaPassagemFormaPagamentoRateio", venda);
        ASSERT_TRUE(i.ok);
        ASSERT_EQ(i.pagamento->RowCount(), c.partes.size());
        for (size_t k = 0; k < c.partes.size(); ++k) {
            EXPECT_EQ(Valor(*i.pagamento, k, "Passagem_Id").AsInteger(), ids[k]);
            EXPECT_EQ(Campo(*i.pagamento, k, "Forma"), "Dinheiro");
            EXPECT_DOUBLE_EQ(Numero(*i.pagamento, k, "Valor"), c.partes[k]);
        }
        const size_t ultima = i.dados->RowCount() - 1;
        EXPECT_DOUBLE_EQ(Numero(*i.dados, ultima, "Acerto_Valor"), c.acerto);
        EXPECT_EQ(Campo(*i.dados, ultima, "TipoPagamento"), "Dinheiro");
    }

    // Tickets that total nothing share nothing.
    const int32_t gratis = Venda();
    TPassagem zero;
    zero.tarifa = "0";
    zero.tipo = "01";
    BPe(gratis, zero);
    Pagamento(gratis, "Dinheiro", "5.00");
    const TImpressaoVenda z = Imprimir("ImprimirVendaPassagemFormaPagamentoRateio", gratis);
    ASSERT_EQ(z.pagamento->RowCount(), 1u);
    EXPECT_DOUBLE_EQ(Numero(*z.pagamento, 0, "Valor"), 0.0);
}

// The later versions put every payment record on the first paid ticket and none on the
// later ones; with settlement plans, only the first plan counts.
TEST_F(ImpressaoVendaTest, PagamentosNoPrimeiroBilhetePago) {
    const int32_t venda = Venda();
    BPe(venda, {});
    BPe(venda, {});
    Pagamento(venda, "Dinheiro", "20.00");
    Pagamento(venda, "Cartão de crédito", "40.00", "Mastercard");
    for (const char* metodo : {"ImprimirVendaPassagemTEF", "ImprimirVendaPassagemTEF_v2"}) {
        SCOPED_TRACE(metodo);
        const TImpressaoVenda i = Imprimir(metodo, venda);
        ASSERT_EQ(i.pagamento->RowCount(), 2u);
        EXPECT_EQ(i.pagamento->FieldCount(), 17u);
        EXPECT_EQ(Campo(*i.pagamento, 1, "Forma"), "Cartão de crédito");
        EXPECT_TRUE(Valor(*i.pagamento, 1, "Cartao").AsBoolean());
        EXPECT_EQ(Valor(*i.pagamento, 1, "Bandeira_Id").AsInteger(), 2);
        EXPECT_DOUBLE_EQ(Numero(*i.dados, 0, "Acerto_Valor"), 60.0);
        EXPECT_EQ(Campo(*i.dados, 0, "Comprovante1Via"), "via 1");
        EXPECT_DOUBLE_EQ(Numero(*i.dados, 1, "Acerto_Valor"), 0.0);
    }

    const int32_t planos = Venda();
    BPe(planos, {});
    const int32_t credito = Plano(14, "30.00");
    const int32_t tef = dados->Inserir("VRK.AcertoTEF", {{"QtdParcela", V(3)}, {"Comprovante1Via", V("tef 1")}});
    dados->Inserir("VRK.PlanoAcertoTEF", {{"PlanoAcerto_Id", V(credito)}, {"AcertoTEF_Id", V(tef)}});
    dados->Inserir("VRK.VendaPlanoAcerto", {{"Venda_Id", V(planos)}, {"PlanoAcerto_Id", V(credito)}});
    dados->Inserir("VRK.VendaPlanoAcerto", {{"Venda_Id", V(planos)}, {"PlanoAcerto_Id", V(Plano(10, "10.00"))}});
    const TImpressaoVenda p = Imprimir("ImprimirVendaPassagemTEF", planos);
    ASSERT_EQ(p.pagamento->RowCount(), 1u);
    EXPECT_EQ(Campo(*p.pagamento, 0, "Forma"), "Cartão crédito 3x");
    EXPECT_EQ(Campo(*p.dados, 0, "TipoPagamento"), "Cartão de crédito 3x");
    EXPECT_DOUBLE_EQ(Numero(*p.dados, 0, "Acerto_Valor"), 30.0);
}

// An ALP's payment: one packet row per call whatever the number of tickets, every plan in
// the totals of each paid ticket; a web payment names its card kind by "D" exactly.
TEST_F(ImpressaoVendaTest, PagamentoDaALP) {
    const int32_t alp = dados->Inserir("VRK.ALP", {{"Tipo", V("Normal")}});
    dados->Inserir("VRK.ALPPlanoAcerto", {{"ALP_Id", V(alp)}, {"PlanoAcerto_Id", V(Plano(10, "50.00"))}});
    dados->Inserir("VRK.ALPPlanoAcerto", {{"ALP_Id", V(alp)}, {"PlanoAcerto_Id", V(Plano(14, "30.00"))}});
    const int32_t venda = Venda();
    BPe(venda, {});
    BPe(venda, {});
    for (const std::string& metodo : kVersoes) {
        SCOPED_TRACE(metodo);
        const TImpressaoVenda i = Imprimir(metodo, venda, alp);
        ASSERT_EQ(i.pagamento->RowCount(), 1u);
        EXPECT_EQ(Campo(*i.pagamento, 0, "Forma"), "Dinheiro");
        EXPECT_DOUBLE_EQ(Numero(*i.pagamento, 0, "Valor"), 50.0);
        EXPECT_DOUBLE_EQ(Numero(*i.dados, i.dados->RowCount() - 1, "Acerto_Valor"), 80.0);
    }

    struct Caso {
        const char* tipo;
        const char* forma;
    };
    for (const Caso c : {Caso{"D", "Cartão de débito"}, Caso{"d", "Cartão de crédito"}, Caso{"C", "Cartão de crédito"}}) {
        SCOPED_TRACE(c.tipo);
        const int32_t web = dados->Inserir("VRK.ALP", {{"Tipo", V("Web")}});
        dados->Inserir("VRK.AlpTransacaoWEB", {{"ALP_Id", V(web)}, {"TipoPagamento", V(c.tipo)}});
        TPassagem p;
        p.tarifa = "10.00";
        p.pedagio = "2.00";
        const int32_t v = Venda();
        BPe(v, p);
        const TImpressaoVenda i = Imprimir("ImprimirVendaPassagemTEF_v2", v, web);
        ASSERT_EQ(i.pagamento->RowCount(), 1u);
        EXPECT_EQ(Campo(*i.pagamento, 0, "Forma"), c.forma);
        EXPECT_TRUE(Valor(*i.pagamento, 0, "Valor").IsNull());
        EXPECT_EQ(Campo(*i.dados, 0, "TipoPagamento"), c.forma);
        EXPECT_DOUBLE_EQ(Numero(*i.dados, 0, "Acerto_Valor"), 12.0);
    }
}

// A free ticket prints its own gratuity and settles nothing; with a boarding fee or a toll it is
// left alone; a BP-e of a promotional type is named so by the versions that know it; a
// type-"01" BP-e of fare 0 is no free ticket but gets the discount message.
TEST_F(ImpressaoVendaTest, BilhetesGratuitos) {
    struct Caso {
        const char* tipo;
        const char* adicional;
        std::vector<std::string> esperado;  // Rateio, TEF, TEF_v2
    };
    const std::vector<Caso> casos{
        {"11", "0", {"Bilhete de viagem do idoso", "Bilhete de viagem do idoso", "Bilhete de viagem do idoso"}},
        {"11", "3.50", {"<null>", "<null>", "<null>"}},
        {"P8", "0", {"Ação promocional", "Bilhete de viagem do jovem", "Ação promocional"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.tipo) + " " + c.adicional);
        const int32_t venda = Venda();
        TPassagem jovem;
        jovem.tarifa = "0";
        jovem.tipo = "10";
        BPe(venda, jovem);  // the first free ticket fills the list's first entry
        TPassagem p;
        p.tarifa = "0";
        p.tipo = c.tipo;
        p.pedagio = c.adicional;
        BPe(venda, p);
        for (size_t k = 0; k < kVersoes.size(); ++k) {
            SCOPED_TRACE(kVersoes[k]);
            const TImpressaoVenda i = Imprimir(kVersoes[k], venda);
            ASSERT_EQ(i.dados->RowCount(), 2u);
            EXPECT_EQ(Campo(*i.dados, 1, "TipoPagamento"), c.esperado[k]);
            // The split version writes the sale's summary on the last row whatever it holds.
            if (k > 0) {
                EXPECT_EQ(Campo(*i.dados, 1, "Acerto_Valor"), c.esperado[k] == "<null>" ? "<null>" : "0");
            }
        }
    }

    const int32_t venda = Venda();
    TPassagem p;
    p.tarifa = "0";
    p.tipo = "01";
    const int32_t id = BPe(venda, p);
    const std::string bilhete = PadZeros(std::to_string(900000000 + (::getpid() % 90000) * 10 + contador), 10);
    dados->Inserir("DaROD.DescontoItem", {{"Empresa", V("00001")}, {"Modelo", V("BPE")}, {"Serie", V("1")},
                                          {"Bilhete", V(bilhete)}, {"Tipo", V("Recurso")}, {"ValorDesconto", V("5")},
                                          {"Desconto_Id", V(0)}});
    BPe(venda, p);
    const TImpressaoVenda i = Imprimir("ImprimirVendaPassagemTEF_v2", venda);
    EXPECT_EQ(Valor(*i.dados, 0, "Id").AsInteger(), id);
    EXPECT_EQ(Campo(*i.dados, 0, "Msg"), "TARIFA PROMOCIONAL");
    EXPECT_EQ(Campo(*i.dados, 0, "TipoPagamento"), "<null>");
    EXPECT_DOUBLE_EQ(Numero(*i.dados, 1, "ICMSVlr"), 0.0);  // no complement: no real fare to tax
}

// The tax texts a form hands to its layout are cut to cents by the later versions and
// rounded half away from zero by the split version; the packet's own values round half to
// even; tickets sold on the web or by phone hand their payment name instead of a payment.
TEST_F(ImpressaoVendaTest, TributosEListaDoLayout) {
    const std::vector<std::pair<std::string, std::string>> casos{
        {"ImprimirVendaPassagemFormaPagamentoRateio", "12;1,21;"},
        {"ImprimirVendaPassagemTEF", "12;1,2;"},
        {"ImprimirVendaPassagemTEF_v2", "12;1,2;"}};
    for (const auto& [metodo, icms] : casos) {
        SCOPED_TRACE(metodo);
        auto pedidos = GravarLayouts();
        const int32_t venda = Venda();
        TPassagem p;
        p.tarifa = "10.05";
        Impresso(venda, p);
        TPassagem web = p;
        web.tipo = "15";
        Impresso(venda, web);
        ECF(venda, p);
        const TImpressaoVenda i = Imprimir(metodo, venda);
        ASSERT_TRUE(i.ok);
        ASSERT_EQ(pedidos->size(), 2u);
        EXPECT_EQ((*pedidos)[0].icms, icms);
        EXPECT_EQ((*pedidos)[1].pagamentos.back(), "Cartão de crédito WEB/TELEVENDA");
        ASSERT_EQ(i.layout.as_array().size(), 2u);
        EXPECT_EQ(i.dados->RowCount(), 3u);
        for (size_t k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(Numero(*i.dados, k, "ICMSVlr"), 1.21);
        EXPECT_EQ(Campo(*i.dados, 2, "Modelo"), "       ECF");  // forms first, then the fiscal printer
        EXPECT_EQ(Campo(*i.dados, 0, "TituloImpressao"), "IMP-9|" + (*pedidos)[0].bilhete);
    }
}

// Packets of each version: the newer issuer block, IBGE codes and eQRCode in the split
// and second versions, the older issuer names only in the first TEF version; the form
// rows carry the company's usual name where each version puts it.
TEST_F(ImpressaoVendaTest, CamposDeCadaVersao) {
    const int32_t venda = Venda();
    BPe(venda, {});
    Impresso(venda, {});
    struct Caso {
        std::string metodo;
        size_t campos;
        const char* nomeEmpresa;  // field of the form row holding the company's name
    };
    for (const Caso& c : {Caso{kVersoes[0], 176, nullptr}, Caso{kVersoes[1], 171, "EmpresaEmitente_NomeUsual"},
                          Caso{kVersoes[2], 176, "EmpresaEmitente_NomeFantasia"}}) {
        SCOPED_TRACE(c.metodo);
        const TImpressaoVenda i = Imprimir(c.metodo, venda);
        EXPECT_EQ(i.dados->FieldCount(), c.campos);
        const bool novos = c.campos == 176;
        for (const char* f : {"Embarque_CodigoIBGE", "EmpresaEmitente_CRT", "EmpresaEmitente_Municipio", "eQRCode"})
            EXPECT_EQ(Tem(*i.dados, f), novos) << f;
        for (const char* f : {"Empresa_TAR", "EmpresaEmitenteJuridica_CNPJ", "EmpresaEmitenteUF_UF"})
            EXPECT_EQ(Tem(*i.dados, f), !novos) << f;
        ASSERT_EQ(i.dados->RowCount(), 2u);
        if (novos) {
            EXPECT_EQ(Campo(*i.dados, 1, "Embarque_CodigoIBGE"), "3152501");
        }
        EXPECT_EQ(Campo(*i.dados, 0, "Empresa_NomeUsual"), "Demonstração");
        if (c.nomeEmpresa) {
            EXPECT_EQ(Campo(*i.dados, 0, c.nomeEmpresa), "Demonstração");
        }
        EXPECT_EQ(Campo(*i.dados, 0, "Embarque_Id"), c.metodo == kVersoes[1] ? "2203" : "<null>");
    }
}

// The DAV number a voucher prints: its principal's through the link in the split version,
// its own in the TEF versions (where an ordinary ticket looks through the link instead).
TEST_F(ImpressaoVendaTest, NumeroDAV) {
    const int32_t venda = Venda();
    TPassagem voucher;
    voucher.modelo = "VOUCHER";
    const int32_t v = BPe(venda, voucher);
    const int32_t principal = Passagem({});
    dados->Inserir("VRK.PassagemVinculo", {{"Passagem_Id_Principal", V(principal)},
                                           {"Passagem_Id_Vinculada", V(v)},
                                           {"Tipo", V(10)}});
    dados->Inserir("VRK.DAVPassagem", {{"Passagem_Id", V(principal)}, {"Numero", V(111)}});
    dados->Inserir("VRK.DAVPassagem", {{"Passagem_Id", V(v)}, {"Numero", V(222)}});
    const std::vector<std::string> esperado{"111", "222", "222"};
    for (size_t k = 0; k < kVersoes.size(); ++k)
        EXPECT_EQ(Campo(*Imprimir(kVersoes[k], venda).dados, 0, "NumeroDAV"), esperado[k]) << kVersoes[k];
}

// The boarding code by version: the company turnstile, then the agency's stock, then the
// virtual fee, whose refusal is written on the row while the sale still prints; types
// without boarding get nothing, whatever the services would answer.
TEST_F(ImpressaoVendaTest, CodigoDeEmbarque) {
    dados->Inserir("VRK.SeccionamentoCatracaEletronica",
                   {{"Empresa_Id", V(2201)}, {"Seccionamento_Id", V(2203)}, {"Ativo", V(1)}});
    vendasganchos::TEmbarqueImpressao e;
    auto catraca = std::make_shared<std::atomic<bool>>(false);
    e.CatracaQRCode = [catraca](int32_t) { return catraca->load(); };
    e.CodigoCatraca = [](const std::string&, const std::string& tipo) { return "99900421" + std::string(tipo == "11" ? "0" : "1"); };
    e.TaxaVirtual = [](const std::string&, const std::string&, const std::string&, double, int32_t, std::string&,
                       std::string&, std::string& erro) {
        erro = "Agência não possui créditos da taxa de embarque!\r\nUse a contingência manual da taxa de embarque.";
        return false;
    };
    vendasganchos::DefinirEmbarqueImpressao(e);
    const int32_t venda = Venda();
    TPassagem taxa;
    taxa.embarque = "0120";
    taxa.taxa = "4.50";
    TPassagem reserva = taxa;
    reserva.tipo = "13";
    BPe(venda, taxa);
    BPe(venda, reserva);
    for (const std::string& metodo : kVersoes) {
        SCOPED_TRACE(metodo);
        catraca->store(false);
        TImpressaoVenda i = Imprimir(metodo, venda);
        ASSERT_TRUE(i.ok);
        EXPECT_EQ(Campo(*i.dados, 0, "QRCode_Erro"),
                  "Agência não possui créditos da taxa de embarque!\r\nUse a contingência manual da taxa de embarque.");
        EXPECT_EQ(Campo(*i.dados, 1, "QRCode_Erro"), "<null>");
        EXPECT_EQ(Campo(*i.dados, 1, "QRCode_TaxaVirtual"), "<null>");
        catraca->store(true);
        i = Imprimir(metodo, venda);
        // The first TEF version knows only the virtual fee.
        EXPECT_EQ(Campo(*i.dados, 0, "QRCode_TaxaVirtual"), metodo == kVersoes[1] ? "<null>" : "999004211");
        if (metodo != kVersoes[1]) {
            EXPECT_TRUE(Valor(*i.dados, 0, "eQRCode").AsBoolean());
            EXPECT_EQ(Campo(*i.dados, 0, "QRCode_Erro"), "<null>");
        }
    }
}

// Agency 0209's turnstile number: the lowest free stock ticket, kept on a reprint; nothing
// when the stock is empty; two sessions printing at once never share one.
TEST_F(ImpressaoVendaTest, NumeroDaCatraca) {
    TravaBanco trava(kTravaEstoque);
    const int32_t lote = dados->Inserir("VRK.TicketEmbarque", {{"Seccionamento_Id_Embarque", V(90209)},
                                                               {"Confirmado", V(1)}});
    // Numbers below every other stock's, so that demo and other tests' rows stay untouched.
    for (int n : {-1, -3, -2})
        dados->Inserir("VRK.TicketEmbarqueEstoque",
                       {{"TicketEmbarque_Id", V(lote)}, {"Numero", V(n)}, {"Ticket", V("T" + std::to_string(n))}});
    dados->Inserir("VRK.TicketEmbarqueEstoque", {{"TicketEmbarque_Id", V(lote)}, {"Ticket", V("sem número")}});
    TPassagem p;
    p.embarque = "0209";
    const int32_t venda = Venda();
    BPe(venda, p);
    EXPECT_EQ(Campo(*Imprimir("ImprimirVendaPassagemTEF", venda).dados, 0, "Sequencial"), "-3");
    EXPECT_EQ(Campo(*Imprimir("ImprimirVendaPassagemTEF_v2", venda).dados, 0, "Sequencial"), "-3");

    // Two sessions at once, each on its own sale.
    velumar::test::RpcClient outro;
    outro.Open("127.0.0.1", Servidor->PortaTCPEscuta());
    outro.Connect(velumar::test::RpcClient::TerminalProperties("1"));
    {
        auto s = Servidor->DSServer()->Sessions().Find(outro.SessionName());
        platform::rpc::Principal pr;
        pr.Usuario_Id = 3002;
        pr.Usuario_Login = "admin";
        pr.Seccionamento_Id = 1;
        pr.Terminal_Id = 1;
        s->SetPrincipal(pr);
    }
    const int32_t v1 = Venda(), v2 = Venda();
    BPe(v1, p);
    BPe(v2, p);
    std::string n1, n2;
    std::thread t([&] {
        auto r = outro.Call("TSMVendas", "ImprimirVendaPassagemTEF", {v1, 0, 1, json::array{}});
        n1 = Campo(*PacoteImpresso(r.Out.at(0)), 0, "Sequencial");
    });
    n2 = Campo(*Imprimir("ImprimirVendaPassagemTEF", v2).dados, 0, "Sequencial");
    t.join();
    outro.Close();
    EXPECT_NE(n1, n2);
    EXPECT_TRUE((n1 == "-2" && n2 == "-1") || (n1 == "-1" && n2 == "-2")) << n1 << " " << n2;

    // No free numbered ticket left anywhere: this ticket gets none.
    db->ExecSQL("UPDATE VRK.TicketEmbarqueEstoque SET Passagem_Id = -90999 WHERE Passagem_Id IS NULL AND Numero IS "
                "NOT NULL");
    const int32_t v3 = Venda();
    BPe(v3, p);
    const std::string vazio = Campo(*Imprimir("ImprimirVendaPassagemTEF", v3).dados, 0, "Sequencial");
    db->ExecSQL("UPDATE VRK.TicketEmbarqueEstoque SET Passagem_Id = NULL WHERE Passagem_Id = -90999");
    EXPECT_EQ(vazio, "0");
    db->ExecSQL("UPDATE VRK.TicketEmbarqueEstoque SET Passagem_Id = NULL WHERE TicketEmbarque_Id = " +
                std::to_string(lote));
}

// The demo sale of the operations guide prints every item kind, forms first, each with its
// line's prefix; its cash and card payments split 30/70 over the two BP-e tickets.
TEST_F(ImpressaoVendaTest, VendaDeDemonstracao) {
    for (const std::string& metodo : kVersoes) {
        SCOPED_TRACE(metodo);
        const TImpressaoVenda i = Imprimir(metodo, 90001);
        ASSERT_TRUE(i.ok);
        ASSERT_EQ(i.dados->RowCount(), 5u);
        std::vector<std::string> modelos;
        for (size_t k = 0; k < 5; ++k) modelos.push_back(platform::Trim(Campo(*i.dados, k, "Modelo")));
        EXPECT_EQ(modelos, (std::vector<std::string>{"IMP", "BPE", "BPE", "ECF", "TURISMO"}));
        EXPECT_EQ(i.layout.as_array().size(), 1u);
    }
    const TImpressaoVenda r = Imprimir(kVersoes[0], 90001);
    std::vector<double> partes;
    for (size_t k = 0; k < r.pagamento->RowCount(); ++k) partes.push_back(Numero(*r.pagamento, k, "Valor"));
    EXPECT_EQ(partes, (std::vector<double>{15, 35, 15, 35}));
    EXPECT_EQ(Campo(*Imprimir(kVersoes[2], 90002).pagamento, 0, "Forma"), "Cartão crédito 2x");
    EXPECT_FALSE(Imprimir(kVersoes[2], 90003).ok);
    // Every ticket of line 1000 shows the line's regulator prefix for its category: the
    // forms and fiscal items in Prefixo, the electronic tickets (the boarding document)
    // in Linha_Prefixo.
    for (size_t k = 0; k < r.dados->RowCount(); ++k) {
        const bool eletronico = platform::Trim(Campo(*r.dados, k, "Modelo")) == "BPE";
        EXPECT_EQ(Campo(*r.dados, k, eletronico ? "Linha_Prefixo" : "Prefixo"), "1000-01") << k;
    }
}

// The voucher of a sale's other-company tickets, the printer assignments and their
// duplicate check, the promotional-type look-ups and whether a BP-e may be printed again.
TEST_F(ImpressaoVendaTest, ConsultasDaImpressao) {
    const int32_t venda = Venda();
    TPassagem t;
    t.codigo = "00002";
    const int32_t id = Passagem(t);
    db->ExecSQL("UPDATE DaROD.MSGPA50 SET HorPart = '14:30:00' WHERE Id = " + std::to_string(id));
    dados->Inserir("VRK.VendaItemTerceiro", {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(id)}});
    auto v = PacoteImpresso(Chamar("ImprimirVoucherDeViagemDeTurismo", {venda}));
    ASSERT_EQ(v->RowCount(), 1u);
    EXPECT_EQ(Campo(*v, 0, "Venda_ClienteNome"), "CONSUMIDOR FINAL");
    EXPECT_EQ(Campo(*v, 0, "Venda_ClienteDocumento"), "CONSUMIDOR FINAL");
    EXPECT_EQ(Campo(*v, 0, "Viagem_HoraSaida"), "02:30");
    EXPECT_EQ(Campo(*v, 0, "Viagem_Sentido"), "IDA");
    EXPECT_EQ(PacoteImpresso(Chamar("ImprimirVoucherDeViagemDeTurismo", {Venda()}))->RowCount(), 0u);

    // A terminal of the operator's agency: only its own agency sets its printers.
    const int32_t terminal = dados->Inserir("VRK.SeccionamentoPDV", {{"Seccionamento_Id", V(1)},
                                                                     {"Terminal", V("TI-" + std::to_string(::getpid()))}});
    EXPECT_TRUE(Chamar("InserirAtualizarProdutoImpressora", {0, 90001, terminal, "Balcão A"}).as_bool());
    Limpeza.push_back("DELETE FROM VRK.ProdutoImpressora WHERE SeccionamentoPDV_Id = " + std::to_string(terminal));
    struct Caso {
        int32_t produto;
        const char* impressora;
        bool livre;
    };
    for (const Caso c : {Caso{90001, "Balcão A", false}, Caso{90001, "balcão a", true}, Caso{90002, "Balcão A", true}}) {
        SCOPED_TRACE(c.impressora);
        EXPECT_EQ(Chamar("VerificarDuplicacao", {terminal, c.produto, "00001", "IMP", "9", c.impressora}).as_bool(),
                  c.livre);
    }
    // A second assignment of the same product must not hide the first one's duplicate.
    Chamar("InserirAtualizarProdutoImpressora", {0, 90001, terminal, "Balcão B"});
    EXPECT_FALSE(Chamar("VerificarDuplicacao", {terminal, 90001, "00001", "IMP", "9", "Balcão A"}).as_bool());
    EXPECT_FALSE(Chamar("VerificarDuplicacao", {terminal, 90001, "00001", "IMP", "9", "Balcão B"}).as_bool());

    EXPECT_EQ(Chamar("TipoBilheteAcaoPromocional_Id", {"P8"}).as_int64(), 88002);
    EXPECT_EQ(Chamar("TipoBilheteAcaoPromocional_Id", {"P9"}).as_int64(), 0);
    EXPECT_EQ(Chamar("TipoBilheteAcaoPromocional_Codigo", {88001}).as_string(), "P8");
    EXPECT_EQ(Chamar("TipoBilheteAcaoPromocional_Codigo", {88003}).as_string(), "");

    struct Reimpressao {
        const char* modelo;
        const char* processado;  // NULL when not yet processed
        const char* protocolo;
        const char* contingencia;
        bool retransmitir, pode;
    };
    for (const Reimpressao r : {Reimpressao{"BPE", "1", "135", nullptr, false, true},
                                Reimpressao{"BPE", nullptr, nullptr, nullptr, false, false},
                                Reimpressao{"BPE", nullptr, nullptr, "2026-12-01 10:00:00", false, true},
                                Reimpressao{"BPE", nullptr, nullptr, nullptr, true, true},
                                Reimpressao{"VOUCHER", nullptr, nullptr, nullptr, false, true}}) {
        SCOPED_TRACE(std::string(r.modelo) + (r.processado ? " processado" : "") + (r.contingencia ? " cont" : ""));
        const int32_t vv = Venda();
        TPassagem p;
        p.modelo = r.modelo;
        const std::string numero = NovoNumero();
        const int32_t pid = Passagem(p, numero);
        dados->Inserir("VRK.VendaItemBPe", {{"Venda_Id", V(vv)},
                                            {"MSGPA50_Id", V(pid)},
                                            {"Processado", r.processado ? V(r.processado) : Nulo()},
                                            {"Protocolo", r.protocolo ? V(r.protocolo) : Nulo()},
                                            {"DataHoraContingencia", r.contingencia ? V(r.contingencia) : Nulo()}});
        auto resp = ChamarTudo("BPe_VerificarEReimprimir", {"1", r.modelo, "1", numero, r.retransmitir});
        EXPECT_EQ(resp.Result.as_bool(), r.pode);
        if (r.pode) {
            EXPECT_EQ(resp.Out.at(0).as_int64(), vv);
        }
    }
}

}  // namespace
}  // namespace vendastest
