// Ticket layouts over TCP against the private database: the object layout, the older text
// layout, the free-pass layout, the print data of a sale's forms and the reprint. Each
// test builds its own company, form product and tickets (a company code no other process
// uses), so the form and printer queries see only its rows.
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VendasTeste.h"
#include "base/KaUtils.h"
#include "base/uLayoutImpressao.h"
#include "platform/db/MemTable.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Transfer.h"

namespace vendastest {
namespace {

// The tests that read or change the parameter LinhaNaoImprimePrefixo take this lock.
const char* const kTravaParametrosImpressao = "velumar_impressao_parametros";

struct TCampo {
    std::string nome;
    int superior = 1, esquerda = 1;
    bool dinheiro = false;
    bool imprimir = true;
};

class LayoutTest : public VendasTest {
protected:
    void SetUp() override {
        VendasTest::SetUp();
        empresa = std::to_string(10000 + (std::random_device{}() % 90000));
        const int32_t pessoa = dados->Inserir("VRK.Pessoa", {{"Nome", V("Empresa layout")}, {"NomeUsual", V("Layout")}});
        dados->Inserir("VRK.PessoaEmpresa", {{"Codigo", V(empresa)}, {"Nome", V("Empresa layout")}, {"Pessoa_Id", V(pessoa)}});
        modelo = dados->Codigo("M");
        const int32_t mod = dados->Inserir("VRK.ModeloImpresso", {{"Codigo", V(modelo)}});
        const int32_t ser = dados->Inserir("VRK.SerieImpresso", {{"Codigo", V("1")}});
        produto = dados->Inserir("VRK.Produto", {{"Codigo", V(dados->Codigo("P"))}, {"Descricao", V("Bilhete layout")},
                                                 {"Pessoa_Id_Empresa", V(pessoa)}});
        dados->Inserir("VRK.ProdutoImpresso", {{"Produto_Id", V(produto)}, {"ModeloImpresso_Id", V(mod)},
                                               {"SerieImpresso_Id", V(ser)}, {"Informatizado", V(1)}});
        // Boarding agency in São Paulo, whose ICMS on departures is 12 % in the demo data.
        const int32_t loc = 2201;
        // Agency codes are four characters and unique: "E" and three random letters.
        std::random_device rd;
        const char* letras = "ABCDEFGHJKLMNPQRSTUVWXYZ";
        embarque = std::string("E") + letras[rd() % 24] + letras[rd() % 24] + letras[rd() % 24];
        embarqueId = dados->Inserir("VRK.Seccionamento",
                                    {{"Codigo", V(embarque)}, {"Nome", V("Agência layout")}, {"Localidade_Id", V(loc)}});
    }

    int32_t Formulario(const std::vector<TCampo>& campos, int64_t inicial = 1, int64_t final = 999999,
                       const std::string& lpp = "33") {
        const int32_t f = dados->Inserir("VRK.Formulario", {{"Descricao", V("Form")}, {"Altura", V(100)},
                                                            {"Largura", V(200)}, {"LPP", V(lpp)}});
        for (const TCampo& c : campos)
            dados->Inserir("VRK.FormularioCampo",
                           {{"Formulario_Id", V(f)}, {"Nome", V(c.nome)}, {"Superior", V(c.superior)},
                            {"Esquerda", V(c.esquerda)}, {"Prefixo", V("<")}, {"Sufixo", V(">")},
                            {"FonteTamanho", V(9)}, {"FonteNegrito", V(1)}, {"Imprimir", V(c.imprimir ? 1 : 0)},
                            {"FormatarValor", V(c.dinheiro ? 1 : 0)}});
        dados->Inserir("VRK.ProdutoFormulario", {{"Produto_Id", V(produto)}, {"Formulario_Id", V(f)},
                                                 {"NumeroInicial", V(int64_t(inicial))}, {"NumeroFinal", V(int64_t(final))}});
        return f;
    }
    void Impressora(const std::string& nome, int terminal = 1) {
        dados->Inserir("VRK.ProdutoImpressora",
                       {{"Produto_Id", V(produto)}, {"SeccionamentoPDV_Id", V(terminal)}, {"Impressora", V(nome)}});
    }

    // A ticket of the test's product numbered `numero`; cols override the defaults.
    int32_t Passagem(int numero, std::vector<std::pair<const char*, platform::Variant>> cols = {}) {
        std::vector<std::pair<const char*, platform::Variant>> base{
            {"Codigo", V(empresa)}, {"Empresa", V(empresa)}, {"Modelo", V(PadLeft(modelo, 10))},
            {"Serie", V("    1")}, {"Bilhete", V(PadZeros(std::to_string(numero), 10))}, {"CodLin", V("Z" + embarque.substr(1))},
            {"TipLin", V("1")}, {"Tipo", V("0")}, {"TipoBilh", V("01")}, {"SitBilh", V("N")},
            {"Tarifa", V("45.00")}, {"Seguro", V("1.20")}, {"TaxaEmb", V("3.50")}, {"Pedagio", V("0")},
            {"Balsa", V("0")}, {"CodOrig", V(embarque)}, {"CodDes", V("0120")}, {"CodEmb", V(embarque)},
            {"Desemb", V("0120")}, {"CodAgExt", V("0001")}, {"Venda", V("2027-07-10")}, {"Viagem", V("2027-07-20")},
            {"Saida", V("2027-07-20")}, {"HorInic", V("20:00:00")}, {"HorPart", V("20:00:00")},
            {"Sentido", V("1")}, {"NomePass", V("Passageira")}, {"NumDoc", V("998877")}, {"OrgExp", V("SSP")}};
        for (auto& [c, v] : cols) {
            bool achou = false;
            for (auto& b : base)
                if (std::string(b.first) == c) b.second = v, achou = true;
            if (!achou) base.emplace_back(c, v);
        }
        std::string nomes, valores;
        for (auto& [c, v] : base) {
            nomes += std::string(nomes.empty() ? "" : ", ") + c;
            valores += std::string(valores.empty() ? ":" : ", :") + c;
        }
        platform::Query q(db.get());
        q.SetSQL("INSERT INTO DaRod.MSGPA50 (" + nomes + ") VALUES (" + valores + ")");
        for (auto& [c, v] : base) q.ParamByName(c).SetValue(v);
        q.ExecSQL();
        const int32_t id = int32_t(db->LastInsertId());
        Limpeza.push_back("DELETE FROM DaRod.MSGPA50 WHERE Id = " + std::to_string(id));
        return id;
    }

    // The object layout of ticket `numero` (null when none was built).
    std::unique_ptr<TLayout> Layout(int numero, json::array pagamento = {}, const std::string& icms = "",
                                    const std::string& outros = "", bool reimpressao = false) {
        auto r = ChamarTudo("GerarLayoutImpressao_NEW", {json::value(empresa), json::value(modelo), "1",
                                                         json::value(std::to_string(numero)), 1, std::move(pagamento),
                                                         json::value(icms), json::value(outros), reimpressao});
        std::unique_ptr<TLayout> l;
        platform::rpc::Marshal<std::unique_ptr<TLayout>>::From(r.Out.at(0), l);
        return l;
    }
    // The text of the first item at that line and column; nullopt when none is there.
    static std::optional<std::string> Item(const TLayout& l, int superior, int esquerda = 1) {
        for (const auto& i : l.Dados)
            if (i->Superior == superior && i->Esquerda == esquerda) return i->Campo;
        return std::nullopt;
    }
    static std::vector<std::string> Textos(const TLayout& l) {
        std::vector<std::string> r;
        for (const auto& i : l.Dados) r.push_back(i->Campo);
        return r;
    }

    std::string empresa, modelo, embarque;
    int32_t produto = 0, embarqueId = 0;
};

// Legal line, title and sale-restriction text by ticket type, line kind and sale kind.
TEST_F(LayoutTest, LinhaLegalTituloERestricaoPorTipoDeBilhete) {
    Formulario({{"Tipo", 1}, {"BilheteDeEmbarque", 2}, {"VendaProibida", 3}, {"Extra", 4}, {"TipoExtra", 5}});
    const int32_t alp = dados->Inserir("VRK.ALP", {{"Tipo", V("Internet")}, {"Numero", V(77)}});
    const int32_t ap = dados->Inserir("VRK.AlpPassagem", {{"ALP_Id", V(alp)}});
    const int32_t contrato = dados->Inserir("VRK.Contrato", {{"Pessoa_Id_Cliente", V(2201)}, {"TipoContrato", V("Passagem Requisitada")},
                                                           {"StatusContrato", V("Ativo")}, {"CupomDesctoUnico", V(1)}});
    const int32_t req = dados->Inserir("VRK.Requisicao", {{"Contrato_Id", V(contrato)}, {"NumeroManual", V("4321")}});
    struct Caso {
        const char* tipoBilh;
        const char* tipLin;
        const char* tipo;
        std::string linha, titulo, restricao;
    };
    const std::string alpId = std::to_string(alp);
    const std::vector<Caso> casos{
        {"11", "2", "0", "EST-Idoso Lei 1307", "BILHETE DE VIAGEM DO IDOSO", ""},
        {"11", "1", "0", "FED-Idoso Lei 10.741", "BILHETE DE VIAGEM DO IDOSO", ""},
        {"11", "2", "5", "EST-", "Bilhete de embarque", ""},
        {"06", "1", "0", "PASSE - Lei 8899", "BILHETE DE EMBARQUE GRATUIDADE", ""},
        {"22", "1", "0", "PASSE - Lei 8899", "BILHETE DE EMBARQUE PASSE DEFICIENTE PARCIAL", ""},
        {"15", "1", "0", "FED-Voucher PD" + alpId + " PASS WEB", "Bilhete de embarque", "VENDA PROIBIDA BALCAO"},
        {"02", "1", "0", "FED-Req / 4321", "Bilhete de embarque", ""},
        {"05", "1", "0", "PASSE LIVRE", "BILHETE DE EMBARQUE GRATUIDADE", "VENDA PROIBIDA"},
    };
    int numero = 100;
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.tipoBilh) + "/" + c.tipLin + "/" + c.tipo);
        const int32_t id = Passagem(++numero, {{"TipoBilh", V(c.tipoBilh)}, {"TipLin", V(c.tipLin)}, {"Tipo", V(c.tipo)}});
        if (std::string(c.tipoBilh) == "15")
            dados->Inserir("VRK.AlpPassagemEmitida", {{"ALPPassagem_Id", V(ap)}, {"MSGPA50_Id", V(id)}});
        if (std::string(c.tipoBilh) == "02")
            dados->Inserir("VRK.PassagemTemp", {{"A50cEmpresa", V(empresa)}, {"A50cModelo", V(PadLeft(modelo, 10))},
                                                {"A50cSerie", V("    1")},
                                                {"A50cBilhete", V(PadZeros(std::to_string(numero), 10))},
                                                {"Requisicao_Id", V(req)}});
        auto l = Layout(numero);
        ASSERT_TRUE(l);
        // No trip of the ticket's line exists: an extra trip.
        EXPECT_EQ(Textos(*l), (std::vector<std::string>{c.linha, c.titulo, c.restricao, "Extra", "SIM"}));
    }
}

// The tax arguments as printed, and a rate without its value: no layout, normal return.
TEST_F(LayoutTest, TextosDeTributos) {
    Formulario({{"ICMS", 1}, {"ICMSPerc", 2}, {"ICMSValor", 3}, {"Outros", 4}, {"OutrosPerc", 5}, {"OutrosValor", 6}});
    Passagem(7);
    auto l = Layout(7, {}, "12,00;15,30;", "1,5;0,68;");
    ASSERT_TRUE(l);
    EXPECT_EQ(Textos(*l), (std::vector<std::string>{"ICMS ( 12,00% )  Vlr ( 15,30 )", "12,00%", "15,30",
                                                    "Outros Vlr ( 0,68 )", "1,50%", "0,68"}));
    EXPECT_FALSE(Layout(7, {}, "12,00", ""));

    // A web ticket works its taxes out from the boarding agency's rate and the fare.
    Passagem(8, {{"TipoBilh", V("15")}, {"Tarifa", V("100.00")}});
    auto web = Layout(8, {}, "", "");
    ASSERT_TRUE(web);
    EXPECT_EQ(*Item(*web, 1), "ICMS ( 12,00% )  Vlr ( 12,00 )");
    EXPECT_EQ(*Item(*web, 4), "Outros Vlr ( 1,50 )");
}

// Fare fields: a child's gratuity prints 0,00 in the fare fields and keeps the insurance;
// a net discount prints the fare before it and then the fare paid; an elderly ticket with
// a fare prints that fare.
TEST_F(LayoutTest, CamposDeValor) {
    Formulario({{"ValorTarifa", 1, 1, true}, {"ValorTotal", 2, 1, true}, {"ValorPromocional", 3, 1, true},
                {"ValorSeguro", 4, 1, true}, {"NaoExiste", 5, 1, true}, {"Poltrona", 6}});
    struct Caso {
        const char* nome;
        const char* tipo;
        const char* tarifa;
        const char* descontoLiquido;  // "" for none
        std::vector<std::string> esperado;
    };
    const std::vector<Caso> casos{
        {"criança", "08", "45.00", "", {"0,00", "0,00", "0,00", "1,20", "7"}},
        {"desconto líquido", "01", "45.00", "5.00", {"50,00", "49,70", "45,00", "1,20", "7"}},
        {"idoso pagante", "11", "30.00", "", {"30,00", "34,70", "30,00", "1,20", "7"}},
    };
    int numero = 200;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const int32_t id = Passagem(++numero, {{"TipoBilh", V(c.tipo)}, {"Tarifa", V(c.tarifa)}, {"Poltrona", V("7")}});
        dados->Inserir("DaROD.MSGPA50Complemento",
                       {{"MSGPA50_Id", V(id)}, {"TarifaReal", V(c.tarifa)}, {"TarifaPromocional", V("0")}});
        if (*c.descontoLiquido)
            dados->Inserir("DaROD.DescontoLiquido", {{"MSGPA50_Id", V(id)}, {"ValorDesconto", V(c.descontoLiquido)}});
        auto l = Layout(numero);
        ASSERT_TRUE(l);
        // The money field of no column is missing; the rest is printed.
        EXPECT_EQ(Textos(*l), c.esperado);
    }
}

// The complement's discount message joins the legal line each time a `Tipo` field prints.
TEST_F(LayoutTest, MensagemDeDescontoEmDoisCamposTipo) {
    Formulario({{"Tipo", 1}, {"Tipo", 2}});
    const int32_t id = Passagem(9);
    dados->Inserir("DaROD.MSGPA50Complemento", {{"MSGPA50_Id", V(id)}, {"TarifaReal", V("45")},
                                                {"DescontoMsgPassagem", V("Desc 10%")}});
    auto l = Layout(9);
    ASSERT_TRUE(l);
    EXPECT_EQ(Textos(*l), (std::vector<std::string>{"FED--Desc 10%", "FED--Desc 10%-Desc 10%"}));
}

// Payment lines, the reprint mark and the form page: the form's last row gives the page,
// a field not to print and a number outside every range give nothing, the lowest printer
// of the terminal wins.
TEST_F(LayoutTest, PaginaImpressoraEPagamento) {
    Formulario({{"TipoPagamento", 3}, {"TipoPagamento1", 4}, {"TipoPagamento4", 5}, {"Oculto", 6, 1, false, false}},
               1, 50, "30");
    Formulario({{"DescricaoSAT", 1}, {"TipoPagamento3", 9}}, 40, 60, "44");
    Impressora("Primeira");
    Impressora("Segunda");
    Impressora("Outro terminal", 2);
    Passagem(45);
    auto l = Layout(45, {"Dinheiro", "PIX"}, "", "", true);
    ASSERT_TRUE(l);
    const std::string sat = "VRK/" + PadZeros("45", 10) + "/" + modelo + "/1/R";
    EXPECT_EQ(Textos(*l), (std::vector<std::string>{sat, "Dinheiro", "PIX", ""}));
    EXPECT_EQ(l->LPP, "44");
    EXPECT_EQ(l->Impressora, "Primeira");
    EXPECT_EQ(l->Dados[0]->Prefixo, "<");
    EXPECT_TRUE(l->Dados[0]->FonteNegrito);

    // Without lines a web ticket prints the web text; a form of no range prints nothing.
    Passagem(46, {{"TipoBilh", V("15")}});
    EXPECT_EQ(*Item(*Layout(46), 3), "CARTÃO DE CRÉDITO WEB/TELEVENDA");
    Passagem(70);
    EXPECT_FALSE(Layout(70));
    EXPECT_FALSE(Layout(47));  // no such ticket
    // With the debug log off, the service log still names the ticket that got no layout.
    std::ifstream arquivo(Servidor->Logs().ServiceLogFile(platform::Now()));
    const std::string log((std::istreambuf_iterator<char>(arquivo)), std::istreambuf_iterator<char>());
    for (const char* n : {"70: Formulário não disponivel para esse modelo e série.", "47: Bilhete não encontrado."})
        EXPECT_NE(log.find("Layout de impressão não gerado para o bilhete " + empresa + "/" + modelo + "/1/" + n),
                  std::string::npos)
            << n;
}

// Lines listed in LinhaNaoImprimePrefixo print an empty code and no description; without
// the parameter the four line fields are missing and the rest prints.
TEST_F(LayoutTest, LinhaQueNaoImprimePrefixo) {
    TravaBanco trava(kTravaParametrosImpressao);
    Formulario({{"Linha_Codigo", 1}, {"Linha_Descricao", 2}, {"HorarioInicial", 3}, {"Poltrona", 4}});
    Passagem(10, {{"CodLin", V("8800")}, {"Poltrona", V("3")}});
    auto l = Layout(10);
    ASSERT_TRUE(l);
    EXPECT_EQ(Textos(*l), (std::vector<std::string>{"", "3"}));

    std::unique_ptr<TLayout> sem;
    {
        velumar::test::ParametrosRestaurados semLista;
        semLista.Remover("LinhaNaoImprimePrefixo");
        sem = Layout(10);
    }
    ASSERT_TRUE(sem);
    EXPECT_EQ(Textos(*sem), (std::vector<std::string>{"3"}));
}

// The older text layout: records with their position and font parts as the columns read,
// the payment text of the caller, a listed line's code record kept empty, and a product
// without printer for the terminal failing after the layout was made.
TEST_F(LayoutTest, LayoutTexto) {
    TravaBanco trava(kTravaParametrosImpressao);
    Formulario({{"Tipo", 1, 2}, {"ValorTarifa", 2, 3, true}, {"TipoPagamento", 3, 1}, {"ICMS", 4, 1},
                {"Linha_Descricao", 5, 1}, {"CampoInexistente", 6, 1}});
    Passagem(11, {{"TipoBilh", V("11")}, {"TipLin", V("2")}, {"Tipo", V("5")}, {"CodLin", V("8801")}});
    auto chamar = [&] {
        return ChamarTudo("GerarLayoutImpressao", {json::value(empresa), json::value(modelo), "1", "11", 1, "", "", "",
                                                   0, 0, "Dinheiro", "12;5,4;", ""});
    };
    EXPECT_EQ(Erro("GerarLayoutImpressao", {json::value(empresa), json::value(modelo), "1", "11", 1, "", "", "", 0, 0,
                                            "", "", ""}),
              "Impressora não cadastrada ou indisponível.");
    Impressora("Caixa");
    auto r = chamar();
    // The older layout tests no `Tipo` for the elderly; the unknown field loses its record.
    EXPECT_EQ(r.Out.at(0).as_string(),
              "EST-Idoso Lei 1307_1_2_<_>_9_True_False_False@45,00_2_3_<_>_9_True_False_False@"
              "Dinheiro_3_1_<_>_9_True_False_False@ICMS ( 12,00% )  Vlr ( 5,40 );_4_1_<_>_9_True_False_False@"
              "_5_1_<_>_9_True_False_False@");
    EXPECT_EQ(r.Out.at(1).as_string(), "Caixa");
    EXPECT_EQ(r.Out.at(2).as_string(), "33");
    EXPECT_EQ(r.Out.at(3).as_int64(), 100);
    EXPECT_EQ(Erro("GerarLayoutImpressao", {json::value(empresa), json::value(modelo), "1", "12", 1, "", "", "", 0, 0,
                                            "", "", ""}),
              "Bilhete não encontrado.");
    EXPECT_EQ(Erro("GerarLayoutImpressao", {json::value(empresa), "OUTRO", "1", "11", 1, "", "", "", 0, 0, "", "", ""}),
              "Formulário não disponivel para esse modelo e série.");
    // The partial-disabled and student types have no legal text of their own here.
    int numero = 12;
    for (const char* tipo : {"22", "18"}) {
        Passagem(++numero, {{"TipoBilh", V(tipo)}});
        const std::string layout = json::value_to<std::string>(
            ChamarTudo("GerarLayoutImpressao", {json::value(empresa), json::value(modelo), "1",
                                                json::value(std::to_string(numero)), 1, "", "", "", 0, 0, "", "", ""})
                .Out.at(0));
        EXPECT_EQ(layout.substr(0, layout.find('@') + 1), "FED-_1_2_<_>_9_True_False_False@") << tipo;
    }
}

// The free-pass layout: the pass number and validity, empty without a validity row; the
// printer configured last wins; a field of the other layouts fails the call.
TEST_F(LayoutTest, LayoutPasse) {
    Formulario({{"Tipo", 1}, {"Passe", 2}, {"VencimentoPasse", 3}, {"NumeroPasse", 4}});
    Impressora("Antiga");
    Impressora("Nova");
    Passagem(12, {{"TipoBilh", V("11")}, {"TipLin", V("2")}});
    const int32_t passe = dados->Inserir("VRK.PessoaPasse", {{"Numero", V("PL-900")}, {"Tipo", V("Normal")},
                                                             {"Pessoa_Id_Beneficiario", V(2201)}, {"Pessoa_Id_Instituicao", V(2201)}});
    const int32_t vig = dados->Inserir("VRK.Vigencia", {{"DataInicial", V("2027-01-01")}, {"DataFinal", V("2027-12-31")}});
    dados->Inserir("VRK.PessoaPasseVigencia", {{"PessoaPasse_Id", V(passe)}, {"Vigencia_Id", V(vig)}});
    const int32_t semVigencia = dados->Inserir("VRK.PessoaPasse", {{"Numero", V("PL-901")}, {"Tipo", V("Normal")},
                                                                   {"Pessoa_Id_Beneficiario", V(2201)}, {"Pessoa_Id_Instituicao", V(2201)}});
    auto chamar = [&](int32_t p) {
        return ChamarTudo("GerarLayoutImpressaoPasse",
                          {json::value(empresa), json::value(modelo), "1", "12", 1, "", "", "", 0, 0, p});
    };
    const std::string fim = "_<_>_9_True_False_False@";
    auto r = chamar(passe);
    EXPECT_EQ(r.Out.at(0).as_string(), "EST-Idoso Lei 1307_1_1" + fim + "PL-900_2_1" + fim + "31/12/2027_3_1" + fim +
                                           "0_4_1" + fim);
    EXPECT_EQ(r.Out.at(1).as_string(), "Nova");
    EXPECT_EQ(chamar(semVigencia).Out.at(0).as_string(),
              "EST-Idoso Lei 1307_1_1" + fim + "_2_1" + fim + "_3_1" + fim + "0_4_1" + fim);

    Formulario({{"CPFPassageiro", 9}});
    EXPECT_NE(Erro("GerarLayoutImpressaoPasse",
                   {json::value(empresa), json::value(modelo), "1", "12", 1, "", "", "", 0, 0, passe}),
              "");
}

// The ticket a substitution replaced prints its key (company without zeros, the rest as
// stored), its sale date and its sale's first payment plan.
TEST_F(LayoutTest, PassagemOriginalDeUmaSubstituicao) {
    Formulario({{"PassagemOriginalBilhete", 1}, {"PassagemOriginalDataVenda", 2}, {"PassagemOriginalFormaPagto", 3}});
    const int32_t original = Passagem(50);
    const int32_t nova = Passagem(51);
    Passagem(52);
    dados->Inserir("VRK.PassagemVinculo",
                   {{"Passagem_Id_Principal", V(original)}, {"Passagem_Id_Vinculada", V(nova)}, {"Tipo", V(3)}});
    const int32_t venda = dados->Inserir("VRK.Venda", {{"Confirmada", V(1)}, {"Seccionamento_Id", V(1)}});
    dados->Inserir("VRK.VendaItemBPe", {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(original)}});
    const int32_t plano = dados->Inserir("VRK.PlanoAcerto", {{"PlanoPagto_Id", V(10)}});
    dados->Inserir("VRK.VendaPlanoAcerto", {{"Venda_Id", V(venda)}, {"PlanoAcerto_Id", V(plano)}});
    auto l = Layout(51);
    ASSERT_TRUE(l);
    EXPECT_EQ(Textos(*l), (std::vector<std::string>{empresa + "/" + PadLeft(modelo, 10) + "/    1/" +
                                                        PadZeros("50", 10),
                                                    "10/07/2027", "Dinheiro"}));
    // A ticket that replaced none prints the three empty.
    auto sem = Layout(52);
    ASSERT_TRUE(sem);
    EXPECT_EQ(Textos(*sem), (std::vector<std::string>{"", "", ""}));
}

// The demo ticket the operations guide names prints on the demo form and printer.
TEST_F(LayoutTest, BilheteDeDemonstracao) {
    TravaBanco trava(kTravaParametrosImpressao);
    empresa = "00001";
    modelo = "BPR";
    auto l = Layout(1088);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->Impressora, "Impressora-Caixa-01");
    EXPECT_EQ(l->LPP, "33");
    EXPECT_EQ(*Item(*l, 9, 2), "45,00");
    EXPECT_EQ(*Item(*l, 9, 40), "48,50");
    EXPECT_EQ(*Item(*l, 5, 2), "1000");
    EXPECT_EQ(*Item(*l, 14, 2), "VRK/0000001088/BPR/1");
    EXPECT_EQ(l->Dados.size(), 15u);
}

// A line with a net-fare resource marks its paying tickets promotional: the fare fields
// print the promotional fare and the complement's message stays off the legal line. A
// gratuity on the same line gets neither the mark nor the flag.
TEST_F(LayoutTest, TarifaPromocionalDaLinha) {
    Formulario({{"Tipo", 1}, {"ValorTarifa", 2, 1, true}, {"ValorTotal", 3, 1, true}});
    const int32_t linha = dados->Inserir("VRK.Linha", {{"Codigo", V("Z" + embarque.substr(1))}, {"Pessoa_Id", V(2201)},
                                                      {"SeccionamentoOrigem_Id", V(embarqueId)},
                                                      {"SeccionamentoDestino_Id", V(2203)}});
    dados->Inserir("VRK.LinhaRecurso", {{"Linha_Id", V(linha)}, {"Seccionamento_Id_Origem", V(embarqueId)},
                                        {"Seccionamento_Id_Destino", V(2203)}, {"Seccionamento_Id_Embarque", V(embarqueId)},
                                        {"Seccionamento_Id_Desembarque", V(2203)}, {"TipoTarifa", V("Líquida")},
                                        {"Ativo", V(1)}});
    struct Caso {
        const char* tipo;
        std::vector<std::string> esperado;
    };
    int numero = 300;
    for (const Caso& c : {Caso{"01", {"FED--TARIFA PROMOCIONAL", "40,00", "44,70"}},
                          Caso{"06", {"PASSE - Lei 8899-Desc", "0,00", "0,00"}}}) {
        SCOPED_TRACE(c.tipo);
        const int32_t id = Passagem(++numero, {{"TipoBilh", V(c.tipo)}});
        dados->Inserir("DaROD.MSGPA50Complemento", {{"MSGPA50_Id", V(id)}, {"TarifaReal", V("45")},
                                                    {"TarifaPromocional", V("40")}, {"DescontoMsgPassagem", V("Desc")}});
        auto l = Layout(numero);
        ASSERT_TRUE(l);
        EXPECT_EQ(Textos(*l), c.esperado);
    }
}

// A random CPF with its two check digits, so no other test's person shares it.
std::string CPFAleatorio() {
    std::random_device rd;
    int d[11];
    for (int i = 0; i < 9; ++i) d[i] = int(rd() % 10);
    for (int k = 9; k < 11; ++k) {
        int soma = 0;
        for (int i = 0; i < k; ++i) soma += d[i] * (k + 1 - i);
        d[k] = (soma * 10) % 11 % 10;
    }
    std::string r;
    for (int v : d) r += char('0' + v);
    return r;
}

// The passenger's document: the object layout takes the registered passenger of the
// complement (CPF and RG, the ticket's issuing body), nothing when that person has no
// record; the text layout takes a ticket document that is a CPF as the CPF and the
// person's RG; any other document prints as stored.
TEST_F(LayoutTest, DocumentoDoPassageiro) {
    Formulario({{"DocumentoPassageiro", 1}, {"OrgaoExpedidor", 2}, {"CPFPassageiro", 3}});
    Impressora("Caixa");
    const std::string cpf = CPFAleatorio();
    const int32_t pessoa = dados->Inserir("VRK.Pessoa", {{"Nome", V("Passageira registrada")}});
    dados->Inserir("VRK.PessoaFisica", {{"Pessoa_Id", V(pessoa)}, {"CPF", V(cpf)}, {"RG", V("MG-123")}});
    const int32_t semFicha = dados->Inserir("VRK.Pessoa", {{"Nome", V("Sem ficha")}});
    struct Caso {
        const char* nome;
        const char* numDoc;
        int32_t pessoa;  // of the complement; 0 for no complement
        std::vector<std::string> objeto, texto;
    };
    const std::vector<Caso> casos{
        {"registrada", "998877", pessoa, {"MG-123", "SSP", cpf}, {"998877", "SSP", ""}},
        {"sem ficha", "998877", semFicha, {"", "", ""}, {"998877", "SSP", ""}},
        {"CPF no bilhete", cpf.c_str(), 0, {cpf, "SSP", ""}, {"MG-123", "", cpf}},
    };
    int numero = 400;
    const std::string fim = "_<_>_9_True_False_False@";
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const int32_t id = Passagem(++numero, {{"NumDoc", V(c.numDoc)}});
        if (c.pessoa)
            dados->Inserir("DaROD.MSGPA50Complemento", {{"MSGPA50_Id", V(id)}, {"TarifaReal", V("45")},
                                                        {"Pessoa_Id", V(c.pessoa)}});
        auto l = Layout(numero);
        ASSERT_TRUE(l);
        EXPECT_EQ(Textos(*l), c.objeto);
        auto r = ChamarTudo("GerarLayoutImpressao", {json::value(empresa), json::value(modelo), "1",
                                                     json::value(std::to_string(numero)), 1, "", "", "", 0, 0, "", "", ""});
        EXPECT_EQ(r.Out.at(0).as_string(),
                  c.texto[0] + "_1_1" + fim + c.texto[1] + "_2_1" + fim + c.texto[2] + "_3_1" + fim);
    }
}

class ImpressaoFormularioTest : public LayoutTest {
protected:
    // The sale paid in cash and by PIX through the terminal, as the payments module records
    // it: the PIX payment carries the terminal's receipts.
    void PagarEmDinheiroEPix(int32_t venda) {
        dados->Inserir("VRK.VendaPagamento", {{"Venda_Id", V(venda)}, {"Tipo", V("Dinheiro")}, {"Valor", V("20.00")}});
        const int32_t pix =
            dados->Inserir("VRK.VendaPagamento", {{"Venda_Id", V(venda)}, {"Tipo", V("PIX")}, {"Valor", V("25.00")}});
        dados->Inserir("VRK.VendaPagamentoItem", {{"VendaPagamento_Id", V(pix)}, {"Operacao", V("Débito")},
                                                  {"Comprovante1Via", V("via 1 PIX")}, {"Comprovante2Via", V("via 2 PIX")}});
    }
    // A sale (confirmed or not) holding these forms of the test's product.
    int32_t Venda(const std::vector<int>& numeros, bool confirmada = true) {
        const int32_t v = dados->Inserir("VRK.Venda", {{"Confirmada", V(confirmada ? 1 : 0)}, {"Seccionamento_Id", V(1)}});
        for (int n : numeros) {
            const int32_t pi = dados->Inserir("VRK.ProdutoIndividual", {{"Produto_Id", V(produto)}, {"Numero", V(n)}});
            dados->Inserir("VRK.VendaItem", {{"Venda_Id", V(v)}, {"ProdutoIndividual_Id", V(pi)}});
        }
        return v;
    }
};

// A paid form prints the sale's payment forms (two of them begin with " | ") and its tax
// texts; the free form after it prints neither.
TEST_F(ImpressaoFormularioTest, ImprimirPassagemDaVenda) {
    Formulario({{"TipoPagamento", 1}, {"ICMS", 2}});
    Impressora("Caixa");
    Passagem(21);
    Passagem(22, {{"Tarifa", V("0")}, {"TipoBilh", V("11")}});
    const int32_t venda = Venda({21, 22});
    PagarEmDinheiroEPix(venda);
    const json::value r = Chamar("ImprimirPassagem_NEW", {venda, 1});
    const json::string& xml = r.as_object().at("packet").as_string();
    auto p = platform::DataPacket::FromXml(std::string_view(xml.data(), xml.size()));
    ASSERT_EQ(p->RowCount(), 2u);
    const std::string fim = "_<_>_9_True_False_False@";
    EXPECT_EQ(p->Value(0, "Layout").AsString(), " | Dinheiro | PIX_1_1" + fim + "ICMS ( 12,00% )  Vlr ( 5,40 );_2_1" + fim);
    EXPECT_EQ(p->Value(0, "Comprovante1Via").AsString(), "via 1 PIX");
    EXPECT_EQ(p->Value(0, "TituloImpressao").AsString(), modelo + "-1|21");
    EXPECT_EQ(p->Value(0, "Impressora").AsString(), "Caixa");
    EXPECT_EQ(p->Value(1, "Layout").AsString(), "_1_1" + fim + "_2_1" + fim);

    // The web platform prints the same sale over REST, as its client does (a GET with the
    // sale and the terminal in the path).
    const velumar::test::CredenciaisWeb web = velumar::test::GarantirCredenciaisWeb(*db);
    const auto rest = velumar::test::HttpGet(Servidor->PortaHTTPEscuta(),
                                             "/datasnap/rest/TSMVendas/ImprimirPassagem_NEW/" + std::to_string(venda) + "/1",
                                             velumar::test::BasicAuth(web.Usuario, web.Senha));
    ASSERT_EQ(rest.Status, 200) << rest.Corpo;
    const json::value corpo = json::parse(rest.Corpo);
    ASSERT_TRUE(corpo.is_object() && corpo.as_object().contains("packet")) << rest.Corpo;
    const json::string& xmlRest = corpo.as_object().at("packet").as_string();
    auto pr = platform::DataPacket::FromXml(std::string_view(xmlRest.data(), xmlRest.size()));
    ASSERT_EQ(pr->RowCount(), 2u);
    EXPECT_EQ(pr->Value(0, "Layout").AsString(), p->Value(0, "Layout").AsString());
    EXPECT_EQ(pr->Value(0, "TituloImpressao").AsString(), modelo + "-1|21");

    // A form whose ticket is missing fails the call.
    EXPECT_EQ(Erro("ImprimirPassagem_NEW", {Venda({23}), 1}), "Erro ao gerar layout de impressão! Quantidade de itens...");
}

// The reprint: an unconfirmed sale is refused; a free elderly ticket is labelled; a paid
// reprint lists the payment forms; a ticket not found answers true without layout.
TEST_F(ImpressaoFormularioTest, ReimpressaoDaVenda) {
    Formulario({{"TipoPagamento", 1}, {"TipoPagamento1", 2}, {"DescricaoSAT", 3}, {"ICMS", 4}});
    Passagem(31, {{"TipoBilh", V("11")}, {"Tarifa", V("0")}, {"TaxaEmb", V("0")}});
    const int32_t confirmada = Venda({31});
    auto reimprimir = [&](int32_t venda, const char* numero, double tarifa) {
        return ChamarTudo("GerarReImpressaoVenda", {"0001", json::value(empresa), json::value(modelo), "1", numero, venda,
                                                    1, nullptr, tarifa, false});
    };
    EXPECT_EQ(Erro("GerarReImpressaoVenda", {"0001", json::value(empresa), json::value(modelo), "1", "31",
                                             Venda({}, false), 1, nullptr, 0.0, false}),
              "Venda não confirmada!");
    auto gratis = reimprimir(confirmada, "31", 0);
    EXPECT_TRUE(gratis.Result.as_bool());
    std::unique_ptr<TLayout> l;
    platform::rpc::Marshal<std::unique_ptr<TLayout>>::From(gratis.Out.at(0), l);
    ASSERT_TRUE(l);
    const std::string sat = "VRK/" + PadZeros("31", 10) + "/" + modelo + "/1/R";
    EXPECT_EQ(Textos(*l), (std::vector<std::string>{"Bilhete de Viagem do Idoso", "", sat, ""}));

    PagarEmDinheiroEPix(confirmada);
    platform::rpc::Marshal<std::unique_ptr<TLayout>>::From(reimprimir(confirmada, "31", 10.05).Out.at(0), l);
    ASSERT_TRUE(l);
    EXPECT_EQ(Textos(*l), (std::vector<std::string>{"Dinheiro", "PIX", sat, "ICMS ( 12,00% )  Vlr ( 1,21 )"}));

    auto ausente = reimprimir(confirmada, "39", 0);
    EXPECT_TRUE(ausente.Result.as_bool());
    EXPECT_TRUE(ausente.Out.at(0).is_null());
}

}  // namespace
}  // namespace vendastest
