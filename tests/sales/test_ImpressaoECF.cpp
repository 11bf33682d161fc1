// Fiscal-printer print data over TCP against the private database (demo printer VK860001,
// its paid ticket 86004 of sale 86004 and free ticket 86005): the print record with its
// payment text, taxes and receipt, the fiscal items before a cancellation, the receipt
// heading, the line's regulator prefix, and the printers of a terminal's products.
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "VendasTeste.h"
#include "host/uSMContainer.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "sales/printing/uServicoImpressao.h"

namespace vendastest {
namespace {

class ECFTest : public VendasTest {
protected:
    std::shared_ptr<const platform::DataPacket> Registro(std::vector<std::string> chave, int32_t venda) {
        const auto rep = ChamarTudo("CarregarDadosImpressaoECF", {chave[0], chave[1], chave[2], chave[3], venda});
        EXPECT_EQ(rep.Result, json::value(true));
        return PacoteDe(rep.Out.at(0));
    }
};

// The record of a paid and of a free ticket, the key typed without its fillers.
TEST_F(ECFTest, PrintRecordOfPaidAndFreeTickets) {
    struct Caso {
        const char* nome;
        std::vector<std::string> chave;
        std::vector<std::pair<const char*, const char*>> esperado;
        std::vector<std::pair<const char*, double>> numeros;
    };
    const std::vector<Caso> casos = {
        {"pago em 3x e PIX",
         {"1", "ECF00011", "1", "86004"},
         {{"Id", "86004"},
          {"Venda_Id", "86004"},
          {"Bilhete", "0000086004"},
          {"TipoPagamento", "Cartão crédito 3x  | PIX"},
          {"FormaPagamento", "Cartão crédito 3x  | PIX"},
          {"TEF1Via", "<null>"},
          {"Descricao", "Agência Central x Agência Pouso Alegre"},
          {"Embarque", "0001-Agência Central"},
          {"Embarque_UF", "SP"},
          {"Desembarque_UF", "MG"},
          {"Sentido", "Ida"},
          {"Poltrona", "23"}},
         // ICMS of the boarding agency's state (SP, 12 %), other taxes 1,5 %, and the last
         // plan's value as the settlement.
         {{"ICMS", 12}, {"ICMSVlr", 12}, {"Outros", 1.5}, {"OutrosVlr", 1.5}, {"Acerto_Valor", 40},
          {"Acerto_ValorPago", 40}, {"Tarifa", 100}}},
        {"gratuito",
         {"00001", "  ECF00011", "    1", "0000086005"},
         {{"Id", "86005"},
          {"TipoPagamento", "GRATUITO - VENDA PROIBIDA"},
          {"FormaPagamento", "<null>"},
          {"ICMS", "<null>"},
          {"ICMSVlr", "<null>"},
          {"OutrosVlr", "<null>"},
          {"TipoBilhete", "11"}},
         {{"Tarifa", 0}}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        auto p = Registro(c.chave, 86004);
        ASSERT_EQ(p->RowCount(), 1u);
        for (const auto& [campo, valor] : c.esperado) EXPECT_EQ(Campo(*p, 0, campo), valor) << campo;
        for (const auto& [campo, valor] : c.numeros) {
            const int i = p->FieldIndex(campo);
            ASSERT_GE(i, 0) << campo;
            EXPECT_DOUBLE_EQ(p->Value(0, size_t(i)).AsFloat(), valor) << campo;
        }
        EXPECT_TRUE(p->Value(0, size_t(p->FieldIndex("Informatizado"))).AsBoolean());
    }
    EXPECT_EQ(Registro({"1", "ECF00011", "1", "999999999"}, 86004)->RowCount(), 0u);
}

// The record's shape is what the fiscal point of sale loads: every field in place, with
// its type and size, also when no ticket is found.
TEST_F(ECFTest, PrintRecordKeepsTheFieldsOrderTypesAndSizes) {
    auto p = Registro({"1", "ECF00011", "1", "999999999"}, 0);
    ASSERT_EQ(p->FieldCount(), 88u);
    struct Posicao {
        size_t i;
        const char* nome;
        const char* tipo;
        int tamanho;
    };
    for (const Posicao& c : std::vector<Posicao>{{0, "Id", "i4", 0},
                                                 {1, "Codigo", "string", 5},
                                                 {14, "HoraVenda", "time", 0},
                                                 {43, "TEF2Via", "string", 500},
                                                 {69, "Informatizado", "boolean", 0},
                                                 {71, "Layout", "string", 1500},
                                                 {87, "TarifaPromocional", "r8", 0}}) {
        SCOPED_TRACE(c.nome);
        const platform::PacketField& f = p->Fields()[c.i];
        EXPECT_EQ(f.Name, c.nome);
        EXPECT_EQ(std::string(platform::PacketTypeName(f).first), c.tipo);
        if (c.tamanho) EXPECT_EQ(f.Size, c.tamanho);
    }
}

// The payment text of a paid ticket is what the payments module answers for its sale: the
// card plan with its instalments and its receipts, the PIX plan after it; the receipt
// carried is the last plan's (PIX: none).
TEST_F(ECFTest, PaidTicketShowsItsSalePaymentForms) {
    auto formas = PacoteDe(Pdv.Call("TSMPagamento", "RetornarFormasDePagamento", {86004}).Result);
    ASSERT_EQ(formas->RowCount(), 2u);
    EXPECT_EQ(formas->Value(0, "TipoPagamento").AsString(), "Cartão crédito 3x ");
    EXPECT_EQ(formas->Value(0, "Comprovante1Via").AsString(), "VIA CLIENTE 860004");
    EXPECT_EQ(formas->Value(0, "QtdParcelas").AsInteger(), 3);
    EXPECT_EQ(formas->Value(1, "TipoPagamento").AsString(), "PIX");

    auto p = Registro({"1", "ECF00011", "1", "86004"}, 86004);
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(Campo(*p, 0, "TipoPagamento"), "Cartão crédito 3x  | PIX");
    EXPECT_EQ(Campo(*p, 0, "FormaPagamento"), "Cartão crédito 3x  | PIX");
    EXPECT_EQ(Campo(*Registro({"1", "ECF00011", "1", "86005"}, 86004), 0, "TipoPagamento"),
              "GRATUITO - VENDA PROIBIDA");
}

// The regulator's line prefix a fiscal record shows: the prefix registry's row in force for
// the ticket's category, else its row without category; a line not in force there, its
// prefix of the category (the regulator's over the company's), else its first; a line
// with none, none. The demo ticket of line 1000 shows the conventional prefix.
TEST_F(ECFTest, PrintRecordShowsTheLinesRegulatorPrefix) {
    EXPECT_EQ(Campo(*Registro({"1", "ECF00011", "1", "86004"}, 86004), 0, "Prefixo"), "1000-01");

    // Five-digit line codes of this process (the ticket's line column holds five).
    const std::string sufixo = std::to_string(1000 + ::getpid() % 9000);
    const std::string porCategoria = "6" + sufixo, registrada = "7" + sufixo, semPrefixo = "8" + sufixo;
    const int32_t linhaCategoria = dados->Inserir("VRK.Linha", {{"Codigo", V(porCategoria)}});
    const int32_t linhaRegistrada = dados->Inserir("VRK.Linha", {{"Codigo", V(registrada)}});
    dados->Inserir("VRK.Linha", {{"Codigo", V(semPrefixo)}});
    // Demo vehicle categories: 3101 conventional (01), 3102 executive (05).
    dados->Inserir("VRK.PrefixoLinha", {{"Linha_Id", V(linhaCategoria)}, {"VeiculoPoderConcedente_Id", V(3101)},
                                        {"Prefixo", V("C-01")}});
    dados->Inserir("VRK.PrefixoLinha", {{"Linha_Id", V(linhaCategoria)}, {"VeiculoPoderConcedente_Id", V(3102)},
                                        {"Prefixo", V("C-05")}, {"PrefixoANTT", V("ANTT-C-05")}});
    dados->Inserir("VRK.PrefixoLinha", {{"Linha_Id", V(linhaRegistrada)}, {"VeiculoPoderConcedente_Id", V(3101)},
                                        {"Prefixo", V("R-01")}});
    dados->Inserir("VRK.LinhaPrefixoANTT", {{"Linha_Id", V(linhaRegistrada)}, {"VigenciaInicial", V("2026-01-01 00:00:00")},
                                            {"Prefixo", V("REG-R")}});
    dados->Inserir("VRK.LinhaPrefixoANTT", {{"Linha_Id", V(linhaRegistrada)}, {"CategoriaSAT", V("05")},
                                            {"VigenciaInicial", V("2026-06-01 00:00:00")}, {"Prefixo", V("REG-R-05")}});

    struct Caso {
        const char* nome;
        std::string linha;
        const char* categoria;
        const char* venda;
        const char* prefixo;
    };
    const std::vector<Caso> casos = {
        {"categoria com prefixo da empresa", porCategoria, "01", "2026-03-01", "C-01"},
        {"prefixo do regulador vence o da empresa", porCategoria, "05", "2026-03-01", "ANTT-C-05"},
        {"categoria sem prefixo: o primeiro da linha", porCategoria, "03", "2026-03-01", "C-01"},
        {"registro sem categoria vence o da linha", registrada, "01", "2026-03-01", "REG-R"},
        {"registro da categoria ainda não vigente", registrada, "05", "2026-03-01", "REG-R"},
        {"registro da categoria vigente", registrada, "05", "2026-07-01", "REG-R-05"},
        {"antes do registro: o prefixo da linha", registrada, "01", "2025-12-01", "R-01"},
        {"linha sem prefixo", semPrefixo, "01", "2026-03-01", "<null>"},
    };
    int numero = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string bilhete = std::to_string(870000000 + (::getpid() % 10000) * 10 + (++numero));
        dados->Inserir("DaROD.MSGPA50", {{"Codigo", V("00001")}, {"Empresa", V("00001")}, {"Modelo", V("       LPX")},
                                         {"Serie", V("    1")}, {"Bilhete", V("0" + bilhete)}, {"Linha", V(c.linha)},
                                         {"CodLin", V(c.linha)}, {"Categ", V(c.categoria)}, {"Venda", V(c.venda)},
                                         {"Hora", V("10:00:00")}, {"Sentido", V("1")}, {"CodOrig", V("0001")},
                                         {"CodDes", V("0120")}, {"SitBilh", V("N")}});
        auto p = Registro({"1", "LPX", "1", bilhete}, 0);
        ASSERT_EQ(p->RowCount(), 1u);
        EXPECT_EQ(Campo(*p, 0, "Prefixo"), c.prefixo);
    }
}

// Fiscal items of a ticket before its cancellation, with its printer's point of sale.
TEST_F(ECFTest, FiscalItemsOfATicket) {
    auto p = PacoteDe(Chamar("CarregarDadosPassagemECF", {"1", "ECF00011", "1", "86004"}));
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(Campo(*p, 0, "Passagem_Id"), "86004");
    EXPECT_EQ(Campo(*p, 0, "COO"), "1201");
    EXPECT_EQ(Campo(*p, 0, "PDV"), "1");
    EXPECT_DOUBLE_EQ(p->Value(0, size_t(p->FieldIndex("ValorTotal"))).AsFloat(), 100.0);
}

// The heading of the receipt: the centralising entity of the company in the agency's
// state; a company without one leaves the company columns empty; codes are bound.
TEST_F(ECFTest, ReceiptHeading) {
    struct Caso {
        const char* empresa;
        const char* agencia;
        size_t linhas;
        const char* cnpj;
    };
    for (const Caso& c : std::vector<Caso>{{"00001", "0001", 1, "11222333000181"},
                                           {"00002", "0001", 1, "<null>"},
                                           {"00001", "0120", 1, "<null>"},
                                           {"00001", "0001' OR '1'='1", 0, ""}}) {
        SCOPED_TRACE(std::string(c.empresa) + " " + c.agencia);
        auto p = PacoteDe(Chamar("CarregarDadosCNPJCentralizadorAgencia", {c.empresa, c.agencia}));
        ASSERT_EQ(p->RowCount(), c.linhas);
        if (!c.linhas) continue;
        EXPECT_EQ(Campo(*p, 0, "EmpresaEmitenteJuridica_CNPJ"), c.cnpj);
    }
    auto p = PacoteDe(Chamar("CarregarDadosCNPJCentralizadorAgencia", {"00001", "0001"}));
    EXPECT_EQ(Campo(*p, 0, "AgenciaAutorizada_Nome"), "0001 - Agência Central");
    EXPECT_EQ(Campo(*p, 0, "AgenciaAutorizada_Localidade").substr(Campo(*p, 0, "AgenciaAutorizada_Localidade").size() - 5),
              " - SP");
    EXPECT_EQ(Campo(*p, 0, "RazaoSocial"), "Viação Demonstração Ltda");
}

// The web platform reads the receipt heading over REST as the point of sale does over TCP.
TEST_F(ECFTest, ReceiptHeadingOverRest) {
    const velumar::test::CredenciaisWeb web = velumar::test::GarantirCredenciaisWeb(*db);
    const auto r = velumar::test::HttpGet(Servidor->PortaHTTPEscuta(),
                                          "/datasnap/rest/TSMVendas/CarregarDadosCNPJCentralizadorAgencia/00001/0001",
                                          velumar::test::BasicAuth(web.Usuario, web.Senha));
    ASSERT_EQ(r.Status, 200) << r.Corpo;
    auto p = PacoteDe(json::parse(r.Corpo));
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(Campo(*p, 0, "EmpresaEmitenteJuridica_CNPJ"), "11222333000181");
}

// A terminal is created once and read back at once; its product printers are listed by
// printer name and removed per product.
TEST_F(ECFTest, TerminalsAndProductPrinters) {
    const std::string terminal = "T86-" + std::to_string(::getpid());
    Limpeza.push_back("DELETE FROM VRK.SeccionamentoPDV WHERE Terminal = '" + terminal + "'");
    auto a = PacoteDe(Chamar("CarregarProdutoImpressora", {"0001", terminal}));
    ASSERT_EQ(a->RowCount(), 1u);
    EXPECT_EQ(Campo(*a, 0, "Secc_Id"), "1");
    auto b = PacoteDe(Chamar("CarregarProdutoImpressora", {"0001", terminal}));
    ASSERT_EQ(b->RowCount(), 1u);
    EXPECT_EQ(Campo(*b, 0, "PDV_Id"), Campo(*a, 0, "PDV_Id"));
    const int32_t pdv = std::stoi(Campo(*a, 0, "PDV_Id"));

    dados->Inserir("VRK.ProdutoImpressora", {{"Produto_Id", V(8001)}, {"SeccionamentoPDV_Id", V(pdv)},
                                             {"Impressora", V("ZEBRA")}});
    dados->Inserir("VRK.ProdutoImpressora", {{"Produto_Id", V(8002)}, {"SeccionamentoPDV_Id", V(pdv)},
                                             {"Impressora", V("AGFA")}});
    auto l = PacoteDe(Chamar("CarregarDadosProdutoImpressora", {pdv}));
    ASSERT_EQ(l->RowCount(), 2u);
    EXPECT_EQ(Campo(*l, 0, "Impressora"), "AGFA");
    EXPECT_EQ(Campo(*l, 0, "Produto_Codigo"), "PASS-BPI-2");
    EXPECT_EQ(Campo(*l, 1, "Empresa_Codigo"), "00001");
    Chamar("ExcluirProdutoImpressora", {8002, pdv});
    l = PacoteDe(Chamar("CarregarDadosProdutoImpressora", {pdv}));
    ASSERT_EQ(l->RowCount(), 1u);
    EXPECT_EQ(Campo(*l, 0, "Impressora"), "ZEBRA");
}

// A terminal's printers are set only by its own agency's operator: another agency's
// terminal, or one that cannot be found, is refused with nothing written, while the
// operator's own terminal (above) takes its settings.
TEST_F(ECFTest, PrintersOfAnotherAgencysTerminalAreRefused) {
    const std::string recusa = "Operação recusada: o terminal pertence a outro seccionamento.";
    const std::string nome = "T86X-" + std::to_string(::getpid());
    const int32_t alheio = dados->Inserir("VRK.SeccionamentoPDV", {{"Seccionamento_Id", V(2)}, {"Terminal", V(nome)}});
    const int32_t linha = dados->Inserir("VRK.ProdutoImpressora", {{"Produto_Id", V(8001)},
                                                                   {"SeccionamentoPDV_Id", V(alheio)},
                                                                   {"Impressora", V("ZEBRA")}});
    const int32_t inexistente = 2000000000;
    auto valor = [&](const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        return q.IsEmpty() || q.Fields(0).IsNull() ? std::string("<null>") : q.Fields(0).AsString();
    };
    EXPECT_EQ(Erro("InserirAtualizarProdutoImpressora", {0, 8002, alheio, "AGFA"}), recusa);
    EXPECT_EQ(Erro("InserirAtualizarProdutoImpressora", {0, 8002, inexistente, "AGFA"}), recusa);
    EXPECT_EQ(Erro("InserirAtualizarProdutoImpressora", {linha, 8002, alheio, "AGFA"}), recusa);
    EXPECT_EQ(Erro("ExcluirProdutoImpressora", {8001, alheio}), recusa);
    EXPECT_EQ(Erro("CarregarProdutoImpressora", {"0120", nome + "N"}),
              "Operação recusada: a sessão pertence a outro seccionamento.");
    EXPECT_EQ(valor("SELECT GROUP_CONCAT(CONCAT(Produto_Id, ':', Impressora)) FROM VRK.ProdutoImpressora WHERE "
                    "SeccionamentoPDV_Id IN (" + std::to_string(alheio) + ", " + std::to_string(inexistente) + ")"),
              "8001:ZEBRA");
    EXPECT_EQ(valor("SELECT COUNT(*) FROM VRK.SeccionamentoPDV WHERE Terminal = '" + nome + "N'"), "0");
}

// The agency's printer by serial number: another agency's printer is not it.
TEST_F(ECFTest, PrinterOfAnAgencyBySerial) {
    auto escopo = Escopo();
    TServicoImpressao m(*VelumarServidor->ConexaoMysqlGravacao(), *VelumarServidor->ConexaoMysqlLeitura(), {}, {});
    EXPECT_EQ(m.ECFItemId("VK860001", "0001"), 86001);
    EXPECT_EQ(m.ECFItemId("VK860001", "0120"), 0);
    EXPECT_EQ(m.ECFItemId("VK869999", "0001"), 0);
}

}  // namespace
}  // namespace vendastest
