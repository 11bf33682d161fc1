// The ALP's print packets over TCP: the card receipt spread over P1 … P51, the fares,
// discounts and totals of the confirmation, the refund prints by kind of ALP, the
// history's state and rows, the counterpart receipt with the tickets it accounts for and
// those it leaves out, and the look-ups of the tickets issued for an ALP.
#include <string>
#include <tuple>
#include <vector>

#include "AlpTeste.h"
#include "alp/uAlpImpressao.h"

namespace alptest {
namespace {

using PacoteImpressao = std::shared_ptr<const platform::DataPacket>;

// ---- The receipt rule, without a server ----

TEST(AlpComprovanteColunas, ReceiptLinesBecomeColumns) {
    // The separator expected between two plan receipts: a full line of 38 dashes.
    const std::string tracos(38, '-');
    struct Caso {
        const char* nome;
        std::vector<std::string> planos;
        std::string avulso;
        std::vector<std::string> esperado;  // the first columns; the rest are " "
    };
    // A single receipt is cut at backslashes, plan receipts at line breaks, so "X\Y" in a plan
    // stays one line. Braces turn into spaces, the establishment-copy phrase into 17 spaces, and
    // the message and footer lines into a single space. When there are plans, the single receipt
    // is ignored.
    const Caso casos[] = {
        {"sem comprovante", {}, "", {}},
        {"avulso: a última parte sem \\ fica de fora", {}, "A\\B", {"A"}},
        {"avulso: chaves, via do estabelecimento, rodapé e linha vazia",
         {},
         "{VIA}\\2a VIA-ESTABELECIMENTO\\mensagem DE\\\\Final de cupom!\\OK\\",
         {" VIA ", std::string(17, ' '), " ", " ", " ", "OK"}},
        {"planos: quebras de linha e traço entre dois",
         {"L1\r\nMensagem de\nL3", "X\\Y"},
         "ignorado\\",
         {"L1", " ", "L3", tracos, "X\\Y"}},
    };
    for (const Caso& c : casos) {
        const auto colunas = alp::ColunasComprovante(c.planos, c.avulso);
        ASSERT_EQ(colunas.size(), 51u) << c.nome;
        // Columns past the expected ones must hold one space, not an empty text.
        for (size_t k = 0; k < colunas.size(); ++k)
            EXPECT_EQ(colunas[k], k < c.esperado.size() ? c.esperado[k] : " ") << c.nome << " P" << k + 1;
    }
    // A single receipt gives at most 21 lines; plan receipts fill up to P51 and lose the rest.
    std::string longo;
    // Every line ends with a backslash, so none is lost as an unfinished last part. Index 20 is
    // P21 and holds L21; index 21 is already blank.
    for (int i = 1; i <= 30; ++i) longo += "L" + std::to_string(i) + "\\";
    auto colunas = alp::ColunasComprovante({}, longo);
    EXPECT_EQ(colunas[20], "L21");
    EXPECT_EQ(colunas[21], " ");
    std::string plano;
    // Of the 60 lines, L1 to L51 fill the columns and L52 to L60 are dropped.
    for (int i = 1; i <= 60; ++i) plano += "L" + std::to_string(i) + "\n";
    colunas = alp::ColunasComprovante({plano}, "");
    ASSERT_EQ(colunas.size(), 51u);
    EXPECT_EQ(colunas[50], "L51");
}

// ---- Over TCP ----

class AlpImpressaoTest : public AlpTest {
protected:
    // Calls the print method with a single id and decodes the answer into a packet whose rows the
    // tests read with S and D.
    PacoteImpressao Imprimir(const std::string& metodo, int32_t id) { return velumar::test::PacoteDe(Chamar(metodo, {id})); }
    void Executar(const std::string& sql) {
        platform::Query q(db.get());
        q.SetSQL(sql);
        q.ExecSQL();
    }
    static std::string S(const PacoteImpressao& p, size_t linha, const char* coluna) {
        return p->Value(linha, coluna).AsString();
    }
    static double D(const PacoteImpressao& p, size_t linha, const char* coluna) { return p->Value(linha, coluna).AsFloat(); }

    // The amount is per seat. The tariff kind decides where it shows: "Líquida" is taken off the
    // fare, "Cheia" is printed as a discount of its own.
    void Desconto(int32_t itinerario, const char* tipo, const char* tipoTarifa, double valor) {
        dados->Inserir("VRK.AlpPassagemDesconto", {{"ALPPassagem_Id", V(itinerario)}, {"Tipo", V(tipo)},
                                                   {"TipoTarifa", V(tipoTarifa)}, {"Valor", Variant(valor)}});
    }
    void Adicional(int32_t itinerario, double valor) {
        dados->Inserir("VRK.AlpPassagemAdicional",
                       {{"ALPPassagem_Id", V(itinerario)}, {"TipoAdicionalTarifa_Id", V(3)}, {"Valor", Variant(valor)}});
    }
    // The defaults describe a valid ticket worth 80 + 5 = 85. Tests fill the fields by position,
    // so their order must not change. The suffix is only a pointer, and its text must live until
    // Emitir returns.
    struct Bilhete {
        const char* sufixo;
        const char* sitBilh = "N";
        const char* tipoBilh = "03";
        double tarifa = 80, taxa = 5, pedagio = 0;
        const char* agencia = "0001";
        const char* modelo = "BPE";
    };
    // An issued ticket of the itinerary (and its link); gives the ticket's id.
    int32_t Emitir(int32_t itinerario, const Bilhete& b) {
        const int32_t m = dados->Inserir(
            "DaROD.MSGPA50", {{"Codigo", V("00001")}, {"Empresa", V("00001")}, {"Modelo", V(b.modelo)},
                              {"Serie", V("1")}, {"Bilhete", V(dados->Codigo(b.sufixo))}, {"SitBilh", V(b.sitBilh)},
                              {"TipoBilh", V(b.tipoBilh)}, {"Tarifa", Variant(b.tarifa)}, {"Seguro", Variant(0.0)},
                              {"TaxaEmb", Variant(b.taxa)}, {"Pedagio", Variant(b.pedagio)}, {"Balsa", Variant(0.0)},
                              {"CodAgExt", V(b.agencia)}, {"CodOrig", V("0001")}, {"CodDes", V("0120")}});
        // This link is what ties the ticket to the itinerary, and through it to the ALP.
        dados->Inserir("VRK.ALPPassagemEmitida", {{"ALPPassagem_Id", V(itinerario)}, {"MSGPA50_Id", V(m)}});
        return m;
    }
    // The discount names its ticket by company, model, series and number, not by id. Suffix and
    // model must therefore be the ones given to Emitir.
    void DescontoItem(const char* sufixo, const char* modelo, double valor) {
        const int32_t d = dados->Inserir("DaROD.Desconto", {{"Agencia", V(agenciaCodigo)}});
        dados->Inserir("DaROD.DescontoItem", {{"Desconto_Id", V(d)}, {"Empresa", V("00001")}, {"Modelo", V(modelo)},
                                              {"Serie", V("1")}, {"Bilhete", V(dados->Codigo(sufixo))},
                                              {"Tipo", V("Item")}, {"ValorDesconto", Variant(valor)}});
    }
    // Agency 2203 is the one expected on the prints as "0120-Agência Pouso Alegre", which keeps
    // the counterpart's agency apart from the test agency that issued the ALP.
    void ContraPartida(int32_t alp) {
        dados->Inserir("VRK.AlpContraPartida",
                       {{"Alp_Id", V(alp)}, {"Pessoa_Id_AgenteEmitente", V(3001)},
                        {"Seccionamento_Id_AgenciaEmitente", V(2203)}, {"Informatizada", V(1)},
                        {"DataOperacao", V("2026-12-02")}, {"DataRegistro", V("2026-12-02")},
                        {"HoraRegistro", V("15:00:00")}});
    }
    // The state is a number that the print turns into text; cobrarDespesa true means that the
    // customer does not get the expense back.
    void Devolucao(int32_t alp, int situacao, bool cobrarDespesa) {
        dados->Inserir("VRK.AlpDevolucao",
                       {{"Alp_Id", V(alp)}, {"Situacao", V(situacao)}, {"DataOperacao", V("2026-12-03")},
                        {"DataRegistro", V("2026-12-03")}, {"HoraRegistro", V("11:00:00")},
                        {"Pessoa_Id_AgenteEmitente", V(3001)}, {"Seccionamento_Id_AgenciaEmitente", V(agencia)},
                        {"CobrarValorDespesa", V(cobrarDespesa ? 1 : 0)}});
    }
    // The column name chooses which copy of the receipt is filled: the plan test uses
    // Comprovante2Via, the ALP's own transaction uses Comprovante.
    int32_t Transacao(const char* coluna, const std::string& texto) {
        return dados->Inserir("VRK.AcertoTEF", {{"Descricao", V("Crédito")}, {coluna, V(texto)}});
    }
    // Sets the number 1234, printed with ten digits as 0000001234, together with the two amounts
    // that enter the general totals.
    void Valores(int32_t alp, double despesa, double dinheiro) {
        Executar("UPDATE VRK.Alp SET Numero = 1234, ValorDespesa = " + std::to_string(despesa) +
                 ", ValorDinheiro = " + std::to_string(dinheiro) + " WHERE Id = " + std::to_string(alp));
    }
};

// Per itinerary: "Líquida" discounts lower the fare, "Cheia" ones are printed apart; the
// ALP's totals add the "Cheia" discounts back into the tickets total and take them out of
// the general total. The plan receipts win over the ALP's own transaction.
TEST_F(AlpImpressaoTest, ConfirmationFaresDiscountsTotalsAndReceipt) {
    const int32_t alp = Alp("Agência", 1);
    Valores(alp, 2, 10);
    // Per seat: 100 less the net discount of 10 is a fare of 90, plus 5 of charges and 3 extra,
    // less the full discount of 4, gives 94. Two seats make 188.
    const int32_t a = Itinerario(alp, 100.0, 2);
    Desconto(a, "Recurso", "Líquida", 10);
    Desconto(a, "Limite", "Cheia", 4);
    Adicional(a, 3);
    Itinerario(alp, 50.0, 1);
    const int32_t plano = dados->Inserir("VRK.PlanoAcerto", {{"PlanoPagto_Id", V(14)}});
    dados->Inserir("VRK.ALPPlanoAcerto", {{"ALP_Id", V(alp)}, {"PlanoAcerto_Id", V(plano)}});
    // Two transactions on the same plan, to be printed one after the other with the dashes between
    // them.
    for (const char* via : {"{VIA}\nMensagem de\nLINHA 3", "FINAL DE CUPOM!\n2a VIA-ESTABELECIMENTO X"})
        dados->Inserir("VRK.PlanoAcertoTEF",
                       {{"PlanoAcerto_Id", V(plano)}, {"AcertoTEF_Id", V(Transacao("Comprovante2Via", via))}});
    // If the plan receipts did not win, "OUTRA" would appear in P1.
    dados->Inserir("VRK.AlpAcertoTEF", {{"ALP_Id", V(alp)}, {"AcertoTEF_Id", V(Transacao("Comprovante", "OUTRA\\"))}});

    const auto p = Imprimir("ImprimirConfirmacaoAlp", alp);
    ASSERT_EQ(p->RowCount(), 2u);
    EXPECT_EQ(S(p, 0, "Numero"), "0000001234");
    EXPECT_EQ(S(p, 0, "Idoso"), "NÃO");
    EXPECT_EQ(S(p, 0, "AgenciaEmitente_Nome"), agenciaCodigo + " - Agência ALP");
    EXPECT_EQ(S(p, 0, "Origem_Destino"), "0001-Agência Central X 0120-Agência Pouso Alegre");
    EXPECT_EQ(S(p, 0, "Cliente_Nome"), "Cliente ALP Demonstração");
    struct Linha {
        double tarifas, adicional, descontos, total;
    };
    // The second itinerary has no discounts or extras, so its single seat gives 50 + 5 = 55.
    const Linha linhas[] = {{90, 3, 4, (90 + 5 + 3 - 4) * 2}, {50, 0, 0, 55}};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_DOUBLE_EQ(D(p, i, "Tarifas"), linhas[i].tarifas) << i;
        EXPECT_DOUBLE_EQ(D(p, i, "TotalAdicional"), linhas[i].adicional) << i;
        EXPECT_DOUBLE_EQ(D(p, i, "Descontos"), linhas[i].descontos) << i;
        EXPECT_DOUBLE_EQ(D(p, i, "TotalPassagem"), linhas[i].total) << i;
        // The ALP's totals repeat on every row.
        EXPECT_DOUBLE_EQ(D(p, i, "TotalDescontoGeral"), 8) << i;
        // The tickets total is 188 + 55 + 8 = 251. The 8 is the "Cheia" discount of 4 on two
        // seats; the "Líquida" 10 is already inside the fare and is not counted again.
        EXPECT_DOUBLE_EQ(D(p, i, "TotalPassagemGeral"), 188 + 55 + 8) << i;
        // Here the 8 is out again, and the expense of 2 and the 10 in money come in: 188 + 55 + 2
        // + 10 = 255.
        EXPECT_DOUBLE_EQ(D(p, i, "TotalGeral"), 188 + 55 + 2 + 10) << i;
    }
    // The first three entries come from the first receipt, then the dashes, then the second. Its
    // establishment line loses only the known phrase, so " X" survives after the 17 spaces.
    const std::vector<std::string> recibo = {" VIA ", " ", "LINHA 3", std::string(38, '-'), " ",
                                             std::string(17, ' ') + " X"};
    // Read from the second row, which shows that the receipt repeats on every itinerary and not
    // just on the first.
    for (size_t k = 0; k < 51; ++k)
        EXPECT_EQ(S(p, 1, ("P" + std::to_string(k + 1)).c_str()), k < recibo.size() ? recibo[k] : " ") << k + 1;
}

// Which print carries which columns, and what an ALP without itinerary or receipt prints.
TEST_F(AlpImpressaoTest, ReceiptColumnsPerPrint) {
    const int32_t vazia = Alp("Agência", 1);
    Valores(vazia, 2, 10);
    auto p = Imprimir("ImprimirConfirmacaoAlp", vazia);
    ASSERT_EQ(p->RowCount(), 1u);
    // Without itineraries the ALP still prints one row, with only the expense of 2 and the 10 in
    // money in the total.
    EXPECT_DOUBLE_EQ(D(p, 0, "TotalGeral"), 12);
    for (int k = 1; k <= 51; ++k) EXPECT_EQ(S(p, 0, ("P" + std::to_string(k)).c_str()), " ") << k;
    // FieldIndex gives -1 for a column the packet does not have, so the receipt must end at P51.
    EXPECT_EQ(p->FieldIndex("P52"), -1);

    const int32_t televenda = Alp("Televenda", 1);
    // The columns by discount type show the amount per seat, 5 and 1, while TotalDesconto covers
    // both seats and both kinds: (5 + 1) x 2 = 12.
    const int32_t it = Itinerario(televenda, 60.0, 2);
    Desconto(it, "Efetivo", "Cheia", 5);
    Desconto(it, "Recurso", "Líquida", 1);
    dados->Inserir("VRK.AlpAcertoTEF",
                   {{"ALP_Id", V(televenda)}, {"AcertoTEF_Id", V(Transacao("Comprovante", "A\\B"))}});
    p = Imprimir("ImprimirConfirmacaoTelevenda", televenda);
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(S(p, 0, "P1"), "A");
    // "B" has no backslash after it, so the single-receipt rule leaves it out.
    EXPECT_EQ(S(p, 0, "P2"), " ");
    EXPECT_DOUBLE_EQ(D(p, 0, "DescontoEfetivo"), 5);
    EXPECT_DOUBLE_EQ(D(p, 0, "DescontoRecurso"), 1);
    EXPECT_DOUBLE_EQ(D(p, 0, "DescontoLimite"), 0);
    EXPECT_DOUBLE_EQ(D(p, 0, "TotalDesconto"), 12);
    EXPECT_EQ(p->FieldIndex("Bilhete_Manual"), -1);

    // ALP 64004 is not created here; the test needs it to be in the database already.
    p = Imprimir("ImprimirConfirmacaoAlpRequisitada", 64004);
    ASSERT_GE(p->RowCount(), 1u);
    EXPECT_EQ(S(p, 0, "Requisicao_Numero"), "REQ-64001");
    EXPECT_EQ(p->FieldIndex("P1"), -1);
}

// An ALP issued on a pre-printed form has no number of its own: the form's stands in, and
// the form's company, model, series and number are printed.
TEST_F(AlpImpressaoTest, ManualFormStandsInForTheNumber) {
    const int32_t alp = Alp("Agência", 1);
    const int32_t pessoa = dados->Inserir("VRK.Pessoa", {{"Nome", V("Empresa do formulário")}});
    // A code of its own lets the print be traced back to this company and not to one that was
    // there before.
    const std::string empresa = dados->Codigo("M");
    dados->Inserir("VRK.PessoaEmpresa", {{"Codigo", V(empresa)}, {"Nome", V("Formulário")}, {"Pessoa_Id", V(pessoa)}});
    // The form's data is spread over several tables: the product leads to the company,
    // ProdutoImpresso to model and series, and ProdutoIndividual holds the form's number.
    const int32_t produto = dados->Inserir("VRK.Produto", {{"Codigo", V(dados->Codigo("PM"))}, {"Pessoa_Id_Empresa", V(pessoa)},
                                                           {"Tipo", V("Impresso")}});
    dados->Inserir("VRK.ProdutoImpresso", {{"Produto_Id", V(produto)}, {"Tipo", V("Alp")},
                                           {"ModeloImpresso_Id", V(dados->Inserir("VRK.ModeloImpresso", {{"Codigo", V("ALPM")}}))},
                                           {"SerieImpresso_Id", V(dados->Inserir("VRK.SerieImpresso", {{"Codigo", V("M")}}))}});
    const int32_t formulario = dados->Inserir("VRK.ProdutoIndividual", {{"Produto_Id", V(produto)}, {"Numero", V(4321)}});
    dados->Inserir("VRK.AlpManual", {{"Alp_Id", V(alp)}, {"ProdutoIndividual_Id", V(formulario)}});

    const auto p = Imprimir("ImprimirConfirmacaoAlp", alp);
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(S(p, 0, "Numero"), "0000004321");
    EXPECT_EQ(S(p, 0, "Empresa_Manual") + "/" + S(p, 0, "Modelo_Manual") + "/" + S(p, 0, "Serie_Manual") + "/" +
                  S(p, 0, "Bilhete_Manual"),
              empresa + "/ALPM/M/0000004321");
    // With a number of its own the ALP prints that one, although the link to the form is still
    // there.
    Executar("UPDATE VRK.Alp SET Numero = 77 WHERE Id = " + std::to_string(alp));
    EXPECT_EQ(S(Imprimir("ImprimirConfirmacaoAlp", alp), 0, "Numero"), "0000000077");
}

// A refund prints through the method of its kind of ALP only; the expense goes back to
// the customer unless the refund charged it.
TEST_F(AlpImpressaoTest, RefundPrintsByKind) {
    struct Caso {
        const char* tipo;
        bool devolvida;
        int linhasAlp, linhasTelevenda;
    };
    // Every ALP goes through both methods. An "Internet" sale prints with the ALP method, a
    // "Televenda" only with the other, and an ALP without refund gives no row in either.
    for (const Caso& c : {Caso{"Agência", true, 1, 0}, Caso{"Internet", true, 1, 0}, Caso{"Televenda", true, 0, 1},
                          Caso{"Agência", false, 0, 0}}) {
        const int32_t alp = Alp(c.tipo, 1);
        Itinerario(alp, 80.0);
        if (c.devolvida) Devolucao(alp, 1, false);
        EXPECT_EQ(Imprimir("ImprimirDevolucaoAlp", alp)->RowCount(), size_t(c.linhasAlp)) << c.tipo;
        EXPECT_EQ(Imprimir("ImprimirDevolucaoTelevenda", alp)->RowCount(), size_t(c.linhasTelevenda)) << c.tipo;
    }

    struct Situacao {
        int codigo;
        bool cobrar;
        const char* texto;
        double despesa;
    };
    // The expense column is what the customer gets back: 0 when the refund charged it, 2 when it
    // did not.
    for (const Situacao& s : {Situacao{0, false, "Pendente", 2}, Situacao{1, true, "Devolução em dinheiro", 0},
                              Situacao{2, false, "Solicitação do crédito junto a operadora do cartão de crédito", 2}}) {
        const int32_t alp = Alp("Agência", 1);
        Valores(alp, 2, 10);
        Itinerario(alp, 80.0);
        Devolucao(alp, s.codigo, s.cobrar);
        const auto p = Imprimir("ImprimirDevolucaoAlp", alp);
        ASSERT_EQ(p->RowCount(), 1u);
        EXPECT_EQ(S(p, 0, "Situacao"), s.texto);
        EXPECT_DOUBLE_EQ(D(p, 0, "ValorDespesa"), s.despesa) << s.texto;
        // The ticket is 80 + 5 = 85, and 10 was paid in money. The total is 95 with the expense
        // charged and 97 without.
        EXPECT_DOUBLE_EQ(D(p, 0, "Total"), 85 + 10 + s.despesa) << s.texto;
        // Despite the name, the column is read as a number and must equal Total.
        EXPECT_DOUBLE_EQ(D(p, 0, "TotalExtenso"), 85 + 10 + s.despesa) << s.texto;
        EXPECT_EQ(S(p, 0, "AgenciaDevolucao_Nome"), agenciaCodigo + "-Agência ALP");
    }
}

// The history's state follows refund, counterpart and confirmation in that order; its rows
// are the header, the itineraries (elderly ones with insurance and boarding tax) and the
// issued tickets by state, each less its discount items.
TEST_F(AlpImpressaoTest, HistoryStateAndRows) {
    struct Caso {
        int confirmada;
        bool contraPartida, devolvida;
        const char* situacao;
    };
    // The first case has refund, counterpart and confirmation at once and must read "Devolvida";
    // each following case takes one away, so the next state shows through.
    for (const Caso& c : {Caso{1, true, true, "Devolvida"}, Caso{1, true, false, "Concluída"},
                          Caso{1, false, false, "Confirmada"}, Caso{0, false, false, "Não confirmada"}}) {
        const int32_t alp = Alp("Agência", c.confirmada);
        if (c.contraPartida) ContraPartida(alp);
        if (c.devolvida) Devolucao(alp, 1, false);
        const auto p = Imprimir("ImprimirHistoricoAlp", alp);
        // These ALPs have no itinerary or ticket, so the header is the only row.
        ASSERT_EQ(p->RowCount(), 1u) << c.situacao;
        EXPECT_EQ(S(p, 0, "Situacao"), c.situacao);
        EXPECT_EQ(S(p, 0, "AgenciaEmitenteCP_Nome"), c.contraPartida ? "0120-Agência Pouso Alegre" : "");
    }

    for (const bool idoso : {false, true}) {
        const int32_t alp = Alp("Televenda", 1, idoso);
        const int32_t it = Itinerario(alp, 100.0, 2);
        Desconto(it, "Recurso", "Líquida", 10);
        Adicional(it, 3);
        // Separate suffixes for each pass keep the ticket numbers of the two ALPs from colliding.
        const std::string cancelada = idoso ? "IC" : "NC", normal = idoso ? "IN" : "NN";
        Emitir(it, {normal.c_str(), "N"});
        Emitir(it, {cancelada.c_str(), "C", "03", 70});
        DescontoItem(normal.c_str(), "BPE", 6);
        const auto p = Imprimir("ImprimirHistoricoTelevenda", alp);
        // One header, one itinerary and two tickets.
        ASSERT_EQ(p->RowCount(), 4u);
        EXPECT_DOUBLE_EQ(D(p, 0, "TotalPassagens"), (100 + 5 + 3 - 10) * 2);
        EXPECT_EQ(S(p, 1, "Tipo"), "ITINERÁRIO TELEVENDA");
        EXPECT_EQ(S(p, 1, "Quantidade"), "2");
        // For the elderly the itinerary row includes the 5 of charges, (100 - 10 + 5 + 3) x 2 =
        // 196. Otherwise they stay out, giving 186, while the header above shows 196 in both
        // passes.
        EXPECT_DOUBLE_EQ(D(p, 1, "TotalPassagem"), idoso ? (100 - 10 + 5 + 3) * 2 : (100 + 3 - 10) * 2);
        // The cancelled ticket was inserted last but comes first, since the rows are ordered by
        // state.
        EXPECT_EQ(S(p, 2, "SitBilh") + S(p, 3, "SitBilh"), "CN");
        EXPECT_EQ(S(p, 3, "Descricao"), "[ 00001 - BPE - 1 - " + dados->Codigo(normal) + " ]");
        // The discount item of 6 lowers only the ticket whose number it carries: 85 - 6 = 79. The
        // other one stays at 70 + 5 = 75.
        EXPECT_DOUBLE_EQ(D(p, 3, "Tarifa"), 80 + 5 - 6);
        EXPECT_DOUBLE_EQ(D(p, 2, "Tarifa"), 70 + 5);
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(p->Value(i, "Quebra").AsInteger(), 1);
    }
    EXPECT_EQ(S(Imprimir("ImprimirHistoricoAlp", Alp("Agência", 1)), 0, "Situacao"), "Confirmada");
}

// The counterpart receipt: nothing without counterpart; with it, one row per ticket of the
// itineraries the agency accounts for, and the ALP's totals: the web-issued tickets apart,
// intermediation as text, the difference to the tickets total.
TEST_F(AlpImpressaoTest, CounterpartReceipt) {
    const int32_t alp = Alp("Agência", 1);
    Valores(alp, 2, 30);
    const int32_t it = Itinerario(alp, 80.0, 3);
    Executar("UPDATE VRK.AlpPassagem SET IntermediacaoValor = 1.50 WHERE Id = " + std::to_string(it));
    // Three tickets for the three seats: a plain one, one issued on the web and a cancelled one.
    // Each takes a different path through the receipt.
    Emitir(it, {"R1"});
    // Type "15" with agency "9999" is the combination the receipt is expected to treat as issued
    // on the site; the defaults of Bilhete are not.
    const int32_t web = Emitir(it, {"R2", "N", "15", 80, 5, 0, "9999", "BPE"});
    dados->Inserir("DaROD.MSGPA50Complemento", {{"MSGPA50_Id", V(web)}, {"IntermediacaoValor", Variant(3.25)}});
    DescontoItem("R2", "BPE", 10);
    Emitir(it, {"R3", "C"});
    EXPECT_EQ(Imprimir("ReciboContraPartida", alp)->RowCount(), 0u);

    // Left out: an itinerary served outside (RavuvOdu row), one between two RavuvOdu
    // stations, one refunded to the customer's credit.
    const int32_t fora = Itinerario(alp, 40.0);
    dados->Inserir("VRK.AlpPassagemRavuvOdu", {{"ALPPassagem_Id", V(fora)}});
    Emitir(fora, {"F1"});
    int32_t estacoes[2];
    // Both ends have to be such stations for the itinerary to count as served outside, so two are
    // created.
    for (int i = 0; i < 2; ++i) {
        estacoes[i] = dados->Inserir("VRK.Seccionamento", {{"Codigo", V(dados->Codigo("S" + std::to_string(i)))},
                                                           {"Nome", V("Estação RavuvOdu")}});
        dados->Inserir("VRK.SeccionamentoRavuvOdu", {{"Seccionamento_Id", V(estacoes[i])}, {"ConsultarRavuvOdu", V(1)}});
    }
    const int32_t externo = Itinerario(alp, 40.0);
    Executar("UPDATE VRK.AlpPassagem SET Seccionamento_Id_Origem = " + std::to_string(estacoes[0]) +
             ", Seccionamento_Id_Destino = " + std::to_string(estacoes[1]) + " WHERE Id = " + std::to_string(externo));
    Emitir(externo, {"E1"});
    const int32_t credito = Itinerario(alp, 20.0);
    Executar("UPDATE VRK.AlpPassagem SET IntermediacaoValor = 7 WHERE Id = " + std::to_string(credito));
    dados->Inserir("VRK.PessoaCredito", {{"Pessoa_Id", V(64001)}, {"AlpPassagem_Id", V(credito)}, {"Valor", Variant(25.0)}});
    // Added last, because the empty receipt above depends on the ALP having no counterpart yet.
    ContraPartida(alp);

    const auto p = Imprimir("ReciboContraPartida", alp);
    // Only R1, R2 and R3 get rows; F1, E1 and the credited itinerary do not.
    ASSERT_EQ(p->RowCount(), 3u);
    EXPECT_EQ(S(p, 0, "Numero"), "0000001234");
    EXPECT_EQ(S(p, 0, "AgenciaEmitente"), "0120-Agência Pouso Alegre");
    EXPECT_EQ(S(p, 0, "Passageiro") + "|" + S(p, 0, "PassageiroAss"), "|");
    EXPECT_NE(S(p, 0, "DataEmissaoCP").find("Pouso Alegre, "), std::string::npos);
    // Ticket "03": no intermediation; the web ticket carries its complement's.
    EXPECT_EQ(S(p, 0, "Bilhete"), dados->Codigo("R1"));
    EXPECT_DOUBLE_EQ(D(p, 0, "TotalTarifa"), 85);
    EXPECT_EQ(S(p, 0, "IntermediacaoValor"), "0,00");
    EXPECT_EQ(S(p, 0, "Obs"), "");
    EXPECT_EQ(S(p, 1, "IntermediacaoValor"), "3,25");
    // The row shows the full 85 plus 3,25 of intermediation. The discount of 10 on this ticket is
    // not taken off here, only in the totals below.
    EXPECT_DOUBLE_EQ(D(p, 1, "Total"), 88.25);
    EXPECT_EQ(S(p, 1, "Obs"), "BPe emitido através do site.");
    EXPECT_EQ(S(p, 1, "Modelo") + "/" + S(p, 1, "Serie"), "BPE/1");
    // The cancelled ticket keeps its row without ticket columns.
    EXPECT_EQ(S(p, 2, "Bilhete"), "");
    // Read as text because an empty column must not be mistaken for a ticket worth zero.
    EXPECT_EQ(S(p, 2, "TotalTarifa"), "");

    struct Total {
        const char* coluna;
        double valor;
    };
    // Issued: 85 + (85 - 10) + the ticket of the itinerary served outside (its ends are
    // ordinary agencies, so it counts).
    const double vendas = 85 + 75 + 85;
    // Priced: the three seats and the itinerary refunded to credit (left out of the rows
    // only); not the two served outside.
    const double emissao = 85 * 3 + 25;
    // The 30 is the money paid, so TotalGeral is 30 + 245 = 275. Less the web ticket's 75 that
    // leaves 200, and with intermediation it becomes 276.5. The difference is 280 - 245 = 35.
    for (const Total& t : {Total{"VendaTotal", vendas}, Total{"ValorTotalBPeWeb", 75}, Total{"TotalGeral", 30 + vendas},
                           Total{"Bilhete_ValorTotal3", 30 + vendas - 75}, Total{"TotalPago", 30 + vendas + 1.5},
                           Total{"TotalEmissao", emissao}, Total{"VendaTotalCalculo", vendas - 75},
                           Total{"Diferenca", emissao - vendas}})
        for (size_t i = 0; i < p->RowCount(); ++i) EXPECT_DOUBLE_EQ(D(p, i, t.coluna), t.valor) << t.coluna;
    // Taken once from the itinerary, not once per seat, and without the 7 of the credited
    // itinerary.
    EXPECT_EQ(S(p, 0, "IntermediacaoValorTotal"), "1,50");
    // A positive difference, priced above sold, is named a discount.
    EXPECT_EQ(S(p, 0, "DiferencaTipo"), "Desconto");
}

// The sales that hold BP-e items of the ALP's tickets, with their counts; the customer's
// company group.
TEST_F(AlpImpressaoTest, IssuedTicketLookupsAndAffiliatedCompany) {
    const int32_t alp = Alp("Agência", 1);
    const int32_t a = Itinerario(alp, 80.0, 2), b = Itinerario(alp, 80.0, 1);
    const int32_t bpe = dados->Inserir("VRK.Venda", {{"Confirmada", V(1)}});
    const int32_t papel = dados->Inserir("VRK.Venda", {{"Confirmada", V(1)}});
    // The first sale holds L1 and L2 with their BP-e items. The second holds L3 without one, so
    // both look-ups must leave it out.
    for (const auto& [it, venda, sufixo, item] :
         {std::tuple{a, bpe, "L1", true}, std::tuple{b, bpe, "L2", true}, std::tuple{a, papel, "L3", false}}) {
        const int32_t m = Emitir(it, {sufixo});
        dados->Inserir("VRK.VendaItem", {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(m)}});
        if (item) dados->Inserir("VRK.VendaItemBPE", {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(m)}});
    }
    // An item without a ticket: it raises the sale's item count to 3 but not its count of BP-e
    // items, which stays at 2.
    dados->Inserir("VRK.VendaItem", {{"Venda_Id", V(bpe)}});

    auto p = Imprimir("ConsultarPassagemEmitidaBpe", alp);
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, "Id").AsInteger(), bpe);
    p = Imprimir("ConsultarPassagensEmitidasALP", alp);
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, "Venda_Id").AsInteger(), bpe);
    EXPECT_EQ(p->Value(0, "Quantidade").AsInteger(), 3);
    EXPECT_EQ(p->Value(0, "QtdBPeEmitido").AsInteger(), 2);
    EXPECT_EQ(p->Value(0, "QtdReserva").AsInteger(), 3);
    // An unknown ALP gives an empty packet, not an error.
    EXPECT_EQ(Imprimir("ConsultarPassagensEmitidasALP", -alp)->RowCount(), 0u);

    const int32_t cliente = dados->Inserir("VRK.Pessoa", {{"Nome", V("Cliente Coligado")}});
    // Without an affiliated company the answer is an empty text.
    EXPECT_EQ(std::string(Chamar("VerificarCPFCNPJ_Coligada", {cliente}).as_string()), "");
    // Two companies are linked, yet the method answers with a single CNPJ.
    for (const char* cnpj : {"11222333000181", "99888777000166"}) {
        const int32_t empresa = dados->Inserir("VRK.Pessoa", {{"Nome", V("Coligada")}});
        dados->Inserir("VRK.PessoaJuridica", {{"Pessoa_Id", V(empresa)}, {"CNPJ", V(cnpj)}});
        dados->Inserir("VRK.PessoaColigada", {{"Pessoa_Id", V(cliente)}, {"Pessoa_Id_Coligada", V(empresa)}});
    }
    EXPECT_EQ(std::string(Chamar("VerificarCPFCNPJ_Coligada", {cliente}).as_string()), "11222333000181");
}

// The demo ALPs of the operations guide answer, over TCP and over REST.
TEST_F(AlpImpressaoTest, DemoPrints) {
    // These ids are not created by the test, so it depends on the demo data being loaded and
    // unchanged.
    auto p = Imprimir("ReciboContraPartida", 66801);
    ASSERT_EQ(p->RowCount(), 2u);
    EXPECT_DOUBLE_EQ(D(p, 0, "VendaTotal"), 170);
    EXPECT_DOUBLE_EQ(D(p, 0, "ValorTotalBPeWeb"), 85);
    EXPECT_DOUBLE_EQ(D(p, 0, "TotalEmissao"), 170);
    // Sold and priced are both 170, so there is no difference to name.
    EXPECT_EQ(S(p, 0, "DiferencaTipo"), "");
    EXPECT_EQ(S(Imprimir("ImprimirHistoricoAlp", 66802), 0, "Situacao"), "Devolvida");
    EXPECT_EQ(Imprimir("ImprimirDevolucaoAlp", 66802)->RowCount(), 1u);
    EXPECT_EQ(S(Imprimir("ImprimirConfirmacaoTelevenda", 66803), 0, "P1"), "A");
    EXPECT_EQ(Imprimir("ConsultarPassagemEmitidaBpe", 66801)->Value(0, "Id").AsInteger(), 66801);
    EXPECT_EQ(std::string(Chamar("VerificarCPFCNPJ_Coligada", {64001}).as_string()), "11222333000181");

    const auto rest = Rest("ImprimirHistoricoAlp/66801");
    ASSERT_EQ(rest.Status, 200) << rest.Corpo;
    // The searched text stops before the accented letter, so the check holds however the response
    // encodes it.
    EXPECT_NE(rest.Corpo.find("Conclu"), std::string::npos) << rest.Corpo;
}

}  // namespace
}  // namespace alptest
