// Printing over TCP against the private database: the report definitions a client prints
// from and the payment-forms line of a printed ticket. Demo rows 88000-88999 are read,
// never changed; each test writes its own sales and tickets.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VendasTeste.h"
#include "base/KaUtils.h"
#include "sales/printing/uTextosImpressao.h"

namespace vendastest {
namespace {

// The tax arguments a layout receives and the texts it prints from them; a percentage
// without its value cannot be read.
TEST(TextosImpressao, TributosDaImpressao) {
    struct Caso {
        std::string icms, outros, fim;
        std::vector<std::string> esperado;  // ICMS, ICMSPerc, ICMSValor, Outros, OutrosPerc, OutrosValor
    };
    const std::vector<Caso> casos{
        {"12,00;15,30;", "", " )", {"ICMS ( 12,00% )  Vlr ( 15,30 )", "12,00%", "15,30", "", "", ""}},
        {"12;1234,5;", "", " );", {"ICMS ( 12,00% )  Vlr ( 1.234,50 );", "12,00%", "1234,5", "", "", ""}},
        {"", "0,5;2,25;", " )", {"", "", "", "Outros Vlr ( 2,25 )", "0,50%", "2,25"}},
        {"", "", " )", {"", "", "", "", "", ""}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.icms + "|" + c.outros);
        const TTextosTributos t = TextosTributos(c.icms, c.outros, c.fim.c_str());
        EXPECT_EQ((std::vector<std::string>{t.ICMS, t.ICMSPerc, t.ICMSValor, t.Outros, t.OutrosPerc, t.OutrosValor}),
                  c.esperado);
    }
    EXPECT_ANY_THROW(TextosTributos("12,00", ""));
    EXPECT_ANY_THROW(TextosTributos("", "x;1;"));
}

// What a print hands to the layout: rate and value to cents, halves away from zero.
TEST(TextosImpressao, TextoDoTributoPassadoAoLayout) {
    EXPECT_EQ(TextoTributo(platform::Currency::FromDouble(10.05), 12), "12;1,21;");
    EXPECT_EQ(TextoTributo(platform::Currency::FromDouble(12.5), 1), "1;0,13;");
    EXPECT_EQ(TextoTributo(platform::Currency::FromDouble(45), 0), "0;0;");

    std::string texto = "ab;cd", campo = "antes";
    ExtrairCampoMaiusculo(texto, ';', campo);
    EXPECT_EQ(campo, "AB");
    ExtrairCampoMaiusculo(texto, ';', campo);
    EXPECT_EQ(campo, "CD");
    EXPECT_EQ(texto, "");
    ExtrairCampoMaiusculo(texto, ';', campo);
    EXPECT_EQ(campo, "CD");
}

class ImpressaoTest : public VendasTest {
protected:
    json::value Relatorios(const std::string& metodo, json::array args) {
        return Pdv.Call("TSMReportsGenerator", metodo, std::move(args)).Result;
    }

    // A ticket of this test process (company 00001, model BPE, series 1, a number of its own).
    int32_t Passagem(const std::string& tipo) {
        numero = std::to_string(++contador + 880000000 + (::getpid() % 20000) * 100);
        return dados->Inserir("DaRod.MSGPA50", {{"Codigo", V("00001")},
                                                {"Empresa", V("00001")},
                                                {"Modelo", V("       BPE")},
                                                {"Serie", V("    1")},
                                                {"Bilhete", V(PadZeros(numero, 10))},
                                                {"CodOrig", V("0001")},
                                                {"CodDes", V("0120")},
                                                {"CodEmb", V("0001")},
                                                {"Desemb", V("0120")},
                                                {"TipoBilh", V(tipo)},
                                                {"SitBilh", V("V")},
                                                {"Tarifa", V("45.00")}});
    }
    // A sale settled by these plans (payment plan id, instalments or 0), in this order.
    int32_t Venda(const std::vector<std::pair<int, int>>& planos) {
        const int32_t venda = dados->Inserir("Venda", {{"Confirmada", V(1)}, {"Seccionamento_Id", V(1)}});
        for (const auto& [plano, parcelas] : planos) {
            const int32_t acerto = dados->Inserir("PlanoAcerto", {{"PlanoPagto_Id", V(plano)}});
            if (parcelas) {
                const int32_t tef = dados->Inserir("AcertoTEF", {{"QtdParcela", V(parcelas)}});
                dados->Inserir("PlanoAcertoTEF", {{"PlanoAcerto_Id", V(acerto)}, {"AcertoTEF_Id", V(tef)}});
            }
            dados->Inserir("VendaPlanoAcerto", {{"Venda_Id", V(venda)}, {"PlanoAcerto_Id", V(acerto)}});
        }
        return venda;
    }
    std::string numero;
    int contador = 0;
};

// The header travels with its flags as 1/0 (two of them as text) and an unknown number
// gives an empty packet; a column stored twice comes back once.
TEST_F(ImpressaoTest, DefinicoesDeRelatorio) {
    auto p = PacoteDe(Relatorios("BuscarConfiguracaoRelatorio", {88001}));
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(Texto(*p, 0, "Titulo"), "Vendas por agência");
    EXPECT_EQ(Texto(*p, 0, "SQL"), "SELECT Agencia, Bilhetes, Total FROM VendasDia");
    EXPECT_EQ(Texto(*p, 0, "Traco"), "1");
    EXPECT_EQ(Texto(*p, 0, "Cabecalho"), "1");
    EXPECT_EQ(p->Value(0, size_t(p->FieldIndexOf("NewPage1"))).AsInteger(), 1);
    EXPECT_EQ(p->Value(0, size_t(p->FieldIndexOf("NewPage2"))).AsInteger(), 0);
    EXPECT_EQ(p->Value(0, size_t(p->FieldIndexOf("LPP"))).AsInteger(), 66);
    EXPECT_EQ(PacoteDe(Relatorios("BuscarConfiguracaoRelatorio", {88999}))->RowCount(), 0u);

    auto c = PacoteDe(Relatorios("BuscarConfiguracaoCampos", {88001}));
    ASSERT_EQ(c->RowCount(), 3u);
    std::vector<std::string> nomes;
    for (size_t i = 0; i < c->RowCount(); ++i) nomes.push_back(Texto(*c, i, "NomeCampo"));
    std::sort(nomes.begin(), nomes.end());
    EXPECT_EQ(nomes, (std::vector<std::string>{"Agencia", "Bilhetes", "Total"}));
    EXPECT_EQ(c->Value(0, size_t(c->FieldIndexOf("Imprimir"))).AsInteger(), 1);
}

// A promotional type prints the message of its newest confirmed rule that asks for one;
// a type with only an unconfirmed rule is no promotional type.
TEST_F(ImpressaoTest, TipoDeBilhetePromocional) {
    struct Caso {
        const char* tipo;
        bool promocional;
        const char* mensagem;
    };
    for (const Caso& c : {Caso{"P8", true, "Promoção Verão"}, Caso{"P9", false, ""}, Caso{"' OR ''='", false, ""}}) {
        SCOPED_TRACE(c.tipo);
        EXPECT_EQ(Chamar("TipoBilheteAcaoPromocional", {c.tipo}).as_bool(), c.promocional);
        EXPECT_EQ(Chamar("MensagemDeImpressaoAcaoPromocional", {c.tipo}).as_string(), c.mensagem);
    }
}

// The payment line: plans in recording order joined by " | ", a card plan with its
// instalments, a plan of another kind adding nothing between its separators, and a web
// sale (type 15) always printing the web text.
TEST_F(ImpressaoTest, FormasDePagamentoDaVendaDaPassagem) {
    struct Caso {
        const char* nome;
        std::vector<std::pair<int, int>> planos;
        const char* tipo;
        const char* tabela;
        std::string esperado;
    };
    const std::vector<Caso> casos{
        {"dinheiro e crédito em 3x", {{10, 0}, {14, 3}}, "01", "VendaItemBPe", "Dinheiro | Cartão crédito 3x "},
        {"outro plano entre dois", {{10, 0}, {77, 0}, {39, 0}}, "01", "VendaItemECF", "Dinheiro |  | PIX"},
        {"débito só", {{15, 0}}, "01", "VendaItemECF", "Cartão débito"},
        {"venda web", {{10, 0}}, "15", "VendaItemBPe", "CARTÃO DE CRÉDITO WEB/TELEVENDA"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const int32_t passagem = Passagem(c.tipo);
        const int32_t venda = Venda(c.planos);
        dados->Inserir(c.tabela, {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(passagem)}});
        // The number as the client types it, without its zeros.
        EXPECT_EQ(Chamar("FormasDePagamento", {"1", "BPE", "1", numero}).as_string(), c.esperado);
    }
    EXPECT_EQ(Chamar("FormasDePagamento", {"1", "BPE", "1", "' OR ''='"}).as_string(), "");
}

// The receipt lists the discount items of the sale's BP-e tickets (model and series
// matched trimmed), one row per item, dated in words at the agency's town; the sale's
// fiscal-printer ticket is left out, and a seller without employee row gives no row.
TEST_F(ImpressaoTest, ReciboDeDesconto) {
    const int32_t bpe = Passagem("01");
    const std::string numeroBpe = PadZeros(numero, 10);
    const int32_t ecf = Passagem("01");
    const std::string numeroEcf = PadZeros(numero, 10);
    auto venda = [&](int32_t vendedor) {
        const int32_t v = dados->Inserir("Venda", {{"Confirmada", V(1)}, {"Seccionamento_Id", V(1)},
                                                   {"Pessoa_Id_Vendedor", V(vendedor)}});
        dados->Inserir("VendaItemBPe", {{"Venda_Id", V(v)}, {"MSGPA50_Id", V(bpe)}});
        dados->Inserir("VendaItemECF", {{"Venda_Id", V(v)}, {"MSGPA50_Id", V(ecf)}});
        return v;
    };
    const int32_t comFuncionario = venda(3001);
    const int32_t semFuncionario = venda(dados->Inserir("Pessoa", {{"Nome", V("Vendedor sem cadastro")}}));
    EXPECT_EQ(PacoteDe(Chamar("ImprimirReciboDesconto", {comFuncionario}))->RowCount(), 0u);

    const int32_t desconto = dados->Inserir("DaROD.Desconto", {{"DataGravacao", V("2025-03-05")}});
    const int32_t item1 = dados->Inserir("DaROD.DescontoItem", {{"Desconto_Id", V(desconto)}, {"Empresa", V("00001")},
                                                                {"Modelo", V("BPE")}, {"Serie", V("1")},
                                                                {"Bilhete", V(numeroBpe)}, {"Tipo", V("Efetivo")},
                                                                {"ValorDesconto", V("5.00")}});
    const int32_t item2 = dados->Inserir("DaROD.DescontoItem", {{"Desconto_Id", V(desconto)}, {"Empresa", V("00001")},
                                                                {"Modelo", V("BPE")}, {"Serie", V("1")},
                                                                {"Bilhete", V(numeroBpe)}, {"Tipo", V("Limite")},
                                                                {"ValorDesconto", V("2.50")}});
    dados->Inserir("DaROD.DescontoItem", {{"Desconto_Id", V(desconto)}, {"Empresa", V("00001")}, {"Modelo", V("BPE")},
                                          {"Serie", V("1")}, {"Bilhete", V(numeroEcf)}, {"Tipo", V("Efetivo")},
                                          {"ValorDesconto", V("1.00")}});

    auto p = PacoteDe(Chamar("ImprimirReciboDesconto", {comFuncionario}));
    ASSERT_EQ(p->RowCount(), 2u);
    std::vector<int64_t> itens;
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Texto(*p, i, "Bilhete"), numeroBpe);
        EXPECT_EQ(Texto(*p, i, "Agente_Emitente").substr(0, 7), "0001 - ");
        EXPECT_EQ(Texto(*p, i, "Agencia_Emitente"), "0001 - Agência Central");
        EXPECT_EQ(Texto(*p, i, "MesExtenso"), "Março");
        EXPECT_EQ(Texto(*p, i, "DataRecibo"), "São Paulo/SP, 5 de Março de 2025");
        itens.push_back(p->Value(i, size_t(p->FieldIndexOf("DescontoItem_Id"))).AsInteger());
    }
    std::sort(itens.begin(), itens.end());
    EXPECT_EQ(itens, (std::vector<int64_t>{item1, item2}));
    EXPECT_EQ(PacoteDe(Chamar("ImprimirReciboDesconto", {semFuncionario}))->RowCount(), 0u);
}

}  // namespace
}  // namespace vendastest
