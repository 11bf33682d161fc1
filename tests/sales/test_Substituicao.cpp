// Ticket substitution over TCP against the private database: the automatic refund of the
// old ticket (spread over its sale's payments, situations, numbering, the older
// generations, a failure that keeps nothing, two terminals numbering at once, another
// user's or agency's refund refused), and the substitution itself (the type of a late
// exchange, fine, insurance and cashback, exemptions, a sale paid by link, a requisitioned
// sale, a late failure that keeps nothing, two terminals on one ticket, another user's
// request refused, the documented call on the demo data).
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sales/SubstituicaoTeste.h"

namespace vendastest {
namespace substituicao_teste {


// ---- Automatic refund ------------------------------------------------------------------------

// The newest member: header, item, the spread over the sale's payments (largest available
// first), the number, the ticket refunded and its history, by the mode of the spread.
TEST_F(SubstituicaoTest, RefundSpreadsOverThePaymentsByMode) {
    struct Caso {
        const char* nome;
        const char* modo;
        std::vector<std::pair<std::string, double>> pagamentos;
        double ag, fat;
        const char* situacao;
        const char* rows;
    };
    const std::vector<Caso> casos = {
        {"separate totals, cash before PIX", "Devolução", {{"Pix", 50}, {"Dinheiro", 60}}, 80, 0, "Devolução",
         "Dinheiro=60.00;Pix=20.00;"},
        {"general total over every kind", "Solicitação", {{"Dinheiro", 60}, {"Cartão de crédito", 50}}, 40, 60,
         "Solicitação", "Dinheiro=60.00;Cartão de crédito=40.00;"},
        {"invoice only to the credit card", "Devolução", {{"Dinheiro", 60}, {"Cartão de crédito", 50}}, 0, 30,
         "Solicitação", "Cartão de crédito=30.00;"},
        {"kinds compared in upper case, a piece of the list counts", "Devolução",
         {{"pix", 30}, {"Cartão", 20}, {"Cartão de Crédito", 10}}, 45, 0, "Devolução", "pix=30.00;Cartão=15.00;"},
        {"an empty payment still gets its row", "Devolução", {{"Cartão de crédito", 50}, {"Dinheiro", 0}}, 10, 0,
         "Devolução", "Dinheiro=0.00;"},
        {"nothing to give back", "Devolução", {{"Dinheiro", 25}}, 0, 0, "Devolução", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Parametros.Definir("TipoSituacaoDevolucaoDinheiro", c.modo);
        const int32_t p = Passagem(100);
        Venda(p, c.pagamentos);
        const int32_t d = DevolverV3(p, c.ag, c.fat);
        const std::string rows = c.rows;
        EXPECT_EQ(Reembolsos(d), rows);
        EXPECT_EQ(Linhas("SELECT Situacao, Confirmada + 0, Numero > 0, Automatica + 0, DataLiberarPagamento, "
                         "FORMAT(ValorRestituirViaAgencia, 2), FORMAT(ValorRestituirViaFatura, 2) FROM "
                         "VRK.DevolucaoPassagem WHERE Id = " + std::to_string(d)),
                  std::string(c.situacao) + "|1|1|1|<null>|" + Fmt(c.ag) + "|" + Fmt(c.fat) + ";");
        // One item naming the ticket; every reimbursement row names it too.
        EXPECT_EQ(Linhas("SELECT MSGPA50_Id, Identificador FROM VRK.DevolucaoPassagemItem WHERE DevolucaoPassagem_Id = " +
                         std::to_string(d)),
                  std::to_string(p) + "|<null>;");
        EXPECT_EQ(Contar("FROM VRK.VendaPagamentoReembolso r JOIN VRK.DevolucaoPassagemItem i ON i.Id = "
                         "r.DevolucaoPassagemItem_Id WHERE r.DevolucaoPassagem_Id = " + std::to_string(d)),
                  int(std::count(rows.begin(), rows.end(), ';')));
        EXPECT_EQ(Linhas("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(p)), "D;");
        const std::string h = Historico(p);
        EXPECT_NE(h.find("Operação.....: Devolução de passagem automática (XE)\r\nServidor DS..: "), std::string::npos);
        EXPECT_EQ(h.find("SCD Emitido"), std::string::npos);
    }
}

// With SCD refunds on, an agency amount makes an "SCD" refund: release date, identifier,
// the second history text; an invoice-only refund stays a request.
TEST_F(SubstituicaoTest, RefundAtTheAgencyBecomesScdWhenOn) {
    Parametros.Definir("HabilitaDevolucaoSCD", "S");
    Parametros.Definir("PrazoBaixaSCD", "12");
    const int32_t p = Passagem(100);
    Venda(p, {{"Dinheiro", 60}, {"Cartão de crédito", 40}});
    const int32_t d = DevolverV3(p, 50, 20);
    EXPECT_EQ(Linhas("SELECT Situacao, DATEDIFF(DataLiberarPagamento, DataRegistro) FROM VRK.DevolucaoPassagem WHERE "
                     "Id = " + std::to_string(d)),
              "SCD|12;");
    EXPECT_EQ(Linhas("SELECT Identificador IS NOT NULL AND Identificador <> '' FROM VRK.DevolucaoPassagemItem WHERE "
                     "DevolucaoPassagem_Id = " + std::to_string(d)),
              "1;");
    const std::string h = Historico(p);
    EXPECT_NE(h.find("Devolução de passagem automática (XE)"), std::string::npos);
    EXPECT_NE(h.find("Operação.....: SCD Emitido (Substituição)\r\n"), std::string::npos);

    const int32_t soFatura = Passagem(100);
    Venda(soFatura, {{"Cartão de crédito", 40}});
    const int32_t f = DevolverV3(soFatura, 0, 20);
    EXPECT_EQ(Linhas("SELECT d.Situacao, d.DataLiberarPagamento, i.Identificador FROM VRK.DevolucaoPassagem d JOIN "
                     "VRK.DevolucaoPassagemItem i ON i.DevolucaoPassagem_Id = d.Id WHERE d.Id = " + std::to_string(f)),
              "Solicitação|<null>|<null>;");
}

// The caller's Confirmada only holds until the number is given: every refund ends numbered.
// The general shares carry the customer's account when accounts are on.
TEST_F(SubstituicaoTest, RefundIsNumberedWhateverConfirmadaAndCarriesTheAccount) {
    Parametros.Definir("TipoSituacaoDevolucaoDinheiro", "Solicitação");
    const int32_t p = Passagem(100);
    Venda(p, {{"Pix", 70}});
    TContaReembolso conta;
    conta.TipoReembolso = 0;
    conta.ChavePix = "chave-substituicao-" + agenciaCodigo;
    auto r = Pdv.Call(Classe, "GerarDevolucaoPassagemAutomatica_V3", ArgsV3(p, 30, 0, 0, false, conta));
    const int32_t d = int32_t(r.Result.as_int64());
    Limpeza.Primeiro("DELETE FROM VRK.ContaReembolso WHERE ChavePix = '" + conta.ChavePix + "'");
    EXPECT_EQ(Linhas("SELECT Confirmada + 0, Numero > 0 FROM VRK.DevolucaoPassagem WHERE Id = " + std::to_string(d)),
              "1|1;");
    EXPECT_EQ(Linhas("SELECT r.ContaReembolso_Id = c.Id FROM VRK.VendaPagamentoReembolso r JOIN VRK.ContaReembolso c "
                     "ON c.ChavePix = '" + conta.ChavePix + "' WHERE r.DevolucaoPassagem_Id = " + std::to_string(d)),
              "1;");
}

// The older members: the second writes rows without the item and never an account; the
// first always says "Devolução", writes no cashback and spreads before the item.
TEST_F(SubstituicaoTest, OlderRefundMembers) {
    Parametros.Definir("TipoSituacaoDevolucaoDinheiro", "Solicitação");
    const int32_t p2 = Passagem(100);
    Venda(p2, {{"Dinheiro", 60}, {"Cartão de crédito", 50}});
    const int32_t d2 = int32_t(Chamar("GerarDevolucaoPassagemAutomatica_V2",
                                      {9, agencia, 3001, 3002, p2, "obs", true, 40, 60, 0, true})
                                   .as_int64());
    EXPECT_EQ(Reembolsos(d2), "Dinheiro=60.00;Cartão de crédito=40.00;");
    EXPECT_EQ(Linhas("SELECT Situacao, Confirmada + 0, COUNT(r.DevolucaoPassagemItem_Id) FROM VRK.DevolucaoPassagem d "
                     "LEFT JOIN VRK.VendaPagamentoReembolso r ON r.DevolucaoPassagem_Id = d.Id WHERE d.Id = " +
                     std::to_string(d2) + " GROUP BY d.Id"),
              "Solicitação|1|0;");

    // The first member ignores the mode: separate totals, no request, no cashback share.
    const int32_t p1 = Passagem(100);
    Venda(p1, {{"Dinheiro", 60}, {"Cartão de crédito", 50}});
    const int32_t d1 = int32_t(
        Chamar("GerarDevolucaoPassagemAutomatica", {9, agencia, 3001, 3002, p1, "obs", true, 30, 20}).as_int64());
    EXPECT_EQ(Reembolsos(d1), "Dinheiro=30.00;Cartão de crédito=20.00;");
    EXPECT_EQ(Linhas("SELECT Situacao, Numero > 0, FORMAT(ValorCashback, 2) FROM VRK.DevolucaoPassagem WHERE Id = " +
                     std::to_string(d1)),
              "Devolução|1|0.00;");
    EXPECT_EQ(Linhas("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(p1)), "D;");
}

// The cashback a refund gives back returns to the wallet at once, but not with an SCD
// refund, whose money goes back later.
TEST_F(SubstituicaoTest, CashbackIsReversedUnlessTheRefundIsScd) {
    for (bool scd : {false, true}) {
        SCOPED_TRACE(scd ? "SCD" : "Devolução");
        Parametros.Definir("HabilitaDevolucaoSCD", scd ? "S" : "N");
        const int32_t pessoa = dados->Inserir("VRK.Pessoa", {{"Nome", V("Cliente cashback")}, {"Tipo", V("Fisica")}});
        const int32_t carteira = dados->Inserir("VRK.CarteiraDigital", {{"Pessoa_Id", V(pessoa)}});
        const int32_t credito = dados->Inserir(
            "VRK.CarteiraDigitalItem", {{"CarteiraDigital_Id", V(carteira)}, {"Usuario_Id", V(3002)},
                                        {"Seccionamento_Id", V(agencia)}, {"Tipo", V("Cashback")}, {"Valor", D(10)},
                                        {"Utilizado", V("Pagamento")}, {"DataValidade", V("2099-12-31")}});
        const int32_t p = Passagem(100);
        dados->Inserir("VRK.CarteiraDigitalItemCashback", {{"CarteiraDigitalItem_Id", V(credito)}, {"Cashback_Id", V(1)},
                                                          {"Passagem_Id", V(p)}, {"Percentual", D(5)}, {"Ativo", V(1)}});
        // What the reversal credits back.
        Limpeza.Primeiro("DELETE FROM VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id = " + std::to_string(carteira) +
                         " AND Id <> " + std::to_string(credito));
        Limpeza.Primeiro("DELETE c FROM VRK.CarteiraDigitalItemCashback c JOIN VRK.CarteiraDigitalItem i ON i.Id = "
                         "c.CarteiraDigitalItem_Id WHERE i.CarteiraDigital_Id = " + std::to_string(carteira) +
                         " AND i.Id <> " + std::to_string(credito));
        Venda(p, {{"Dinheiro", 60}, {"Carteira digital", 10}});
        dados->Inserir("VRK.CarteiraDigitalItemVendaPagamento",
                       {{"CarteiraDigitalItem_Id", V(credito)}, {"VendaPagamento_Id", V(pagamento["Carteira digital"])}});
        const int32_t d = DevolverV3(p, 20, 0, 10);
        EXPECT_EQ(Reembolsos(d), "Dinheiro=20.00;Carteira digital=10.00;");
        EXPECT_EQ(Linhas("SELECT Estornado + 0 FROM VRK.CarteiraDigitalItem WHERE Id = " + std::to_string(credito)),
                  scd ? "0;" : "1;");
    }
}

// A failure in the spread keeps nothing: no header, no item, no row, the ticket unchanged.
TEST_F(SubstituicaoTest, RefundThatFailsKeepsNothing) {
    const int32_t p = Passagem(100);
    Venda(p, {{"Dinheiro", 60}, {"Cartão de crédito", 50}});
    // The account switch is read only once an invoice share is written (after header and item).
    Parametros.Remover("HabilitaDevolucaoContaReembolso");
    TContaReembolso conta;
    try {
        Pdv.Call(Classe, "GerarDevolucaoPassagemAutomatica_V3", ArgsV3(p, 10, 20, 0, true, conta));
        ADD_FAILURE() << "no error";
    } catch (const velumar::test::RpcError& e) {
        EXPECT_EQ(e.Message, "Problemas ao gerar passagem automática: Parametro não configurado: "
                             "HabilitaDevolucaoContaReembolso");
    }
    EXPECT_EQ(Contar("FROM VRK.DevolucaoPassagem WHERE Seccionamento_Id_AgenciaEmitente = " + std::to_string(agencia)), 0);
    EXPECT_EQ(Contar("FROM VRK.DevolucaoPassagemItem WHERE MSGPA50_Id = " + std::to_string(p)), 0);
    EXPECT_EQ(Contar("FROM VRK.VendaPagamentoReembolso WHERE VendaPagamento_Id = " +
                     std::to_string(pagamento["Dinheiro"])), 0);
    EXPECT_EQ(Linhas("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(p)), "N;");
    EXPECT_EQ(Historico(p), "");
}

// The refund is issued in the session's name: another user or agency is refused before
// anything is written.
TEST_F(SubstituicaoTest, RefundInAnotherNameIsRefused) {
    const int32_t p = Passagem(100);
    Venda(p, {{"Dinheiro", 60}});
    EXPECT_EQ(Erro("GerarDevolucaoPassagemAutomatica_V3", ArgsV3(p, 10, 0, 0, true, {}, 3001)),
              "Operação recusada: a sessão pertence a outro usuário.");
    EXPECT_NE(Erro("GerarDevolucaoPassagemAutomatica_V2", {9, 1, 3001, 3002, p, "obs", true, 10, 0, 0, true}), "");
    EXPECT_NE(Erro("GerarDevolucaoPassagemAutomatica", {9, agencia, 3001, 3001, p, "obs", true, 10, 0}), "");
    EXPECT_EQ(Linhas("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(p)), "N;");
    EXPECT_EQ(Contar("FROM VRK.DevolucaoPassagemItem WHERE MSGPA50_Id = " + std::to_string(p)), 0);
}

// Two terminals refunding two tickets at once take two numbers, one after the other.
TEST_F(SubstituicaoTest, TwoTerminalsNumberTheirRefundsApart) {
    for (int rodada = 0; rodada < 5; ++rodada) {
        const int32_t a = Passagem(100), b = Passagem(100);
        Venda(a, {{"Dinheiro", 60}});
        Venda(b, {{"Dinheiro", 60}});
        velumar::test::RpcClient outro;
        Conectar(outro);
        int32_t da = 0, db_ = 0;
        std::string ea, eb;
        std::thread ta([&] {
            try { da = DevolverV3(a, 10, 0); } catch (const std::exception& e) { ea = e.what(); }
        });
        std::thread tb([&] {
            try { db_ = DevolverV3(b, 10, 0, 0, true, &outro); } catch (const std::exception& e) { eb = e.what(); }
        });
        ta.join();
        tb.join();
        ASSERT_EQ(ea, "");
        ASSERT_EQ(eb, "");
        const std::string numeros = Linhas("SELECT MAX(Numero) - MIN(Numero), COUNT(DISTINCT Numero) FROM "
                                           "VRK.DevolucaoPassagem WHERE Id IN (" + std::to_string(da) + "," +
                                           std::to_string(db_) + ")");
        // Other test programs may number refunds in between; never the same number twice.
        EXPECT_EQ(numeros.substr(numeros.find('|')), "|2;") << "rodada " << rodada;
    }
}


// ---- Substitution ------------------------------------------------------------------------------

// The type of the exchange: 0 long before departure; close to departure by passenger and
// departure of the new ticket. Only a classified exchange writes the type on the link.
TEST_F(SubstituicaoTest, SubstitutionTypeOfALateExchange) {
    LimparSubstituicao();
    Parametros.Definir("MaxAntDesmarcarPassagem", "180");
    const std::string dia = Linhas("SELECT DATE_FORMAT(NOW() + INTERVAL 1 HOUR, '%Y-%m-%d')");
    const std::string hora = Linhas("SELECT TIME_FORMAT(NOW() + INTERVAL 1 HOUR, '%H:%i:%s')");
    TBilhete perto;
    perto.Viagem = dia.substr(0, dia.size() - 1);
    perto.Hora = hora.substr(0, hora.size() - 1);
    perto.Modelo = "ECF";
    struct Caso {
        const char* nome;
        bool tarde;
        const char* viagem;  // empty: the old ticket's
        const char* hora;    // empty: the old ticket's
        const char* passageiro;
        const char* documento;
        int tipo;
    };
    const std::vector<Caso> casos = {
        {"long before departure", false, "2099-04-01", "", "OUTRO", "999", 0},
        {"same passenger, other date", true, "2099-04-01", "", "", "", 1},
        {"same passenger, other time", true, "", "23:59:00", "", "", 1},
        {"other passenger, same departure", true, "", "", "OUTRO", "999", 2},
        {"other passenger, other date", true, "2099-04-01", "", "OUTRO", "999", 3},
        {"other passenger, same date at another time", true, "", "23:59:00", "OUTRO", "999", 0},
        {"only the name differs", true, "2099-04-01", "", "OUTRO", "", 0},
        {"only the document differs", true, "", "", "", "999", 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TBilhete antiga = c.tarde ? perto : TBilhete();
        antiga.Modelo = "ECF";
        TBilhete nova = antiga;
        nova.Modelo = "BPE";
        if (*c.viagem) nova.Viagem = c.viagem;
        if (*c.hora) nova.Hora = c.hora;
        if (*c.passageiro) nova.Nome = c.passageiro;
        if (*c.documento) nova.Documento = c.documento;
        const TTroca t = Troca(antiga, nova);
        const auto r = Substituir(Pedido(t.Antiga, t.Nova, t.Venda));
        EXPECT_TRUE(r.Result.as_bool());
        ASSERT_GE(r.Out.size(), 6u);
        EXPECT_EQ(r.Out[2].as_string(), "");
        EXPECT_EQ(r.Out[3].as_string(), "");
        EXPECT_EQ(r.Out[4].as_int64(), c.tipo);
        EXPECT_EQ(VinculosDe(t.Antiga),
                  "3:" + (c.tipo ? std::to_string(c.tipo) : std::string("-")) + ":01;");
        EXPECT_EQ(Sit(t.Antiga), "D;");
        EXPECT_EQ(Linhas("SELECT Confirmada + 0 FROM VRK.Venda WHERE Id = " + std::to_string(t.Venda)), "1;");
    }
}

// The whole exchange with a fine, an insurance voucher for the new ticket and cashback:
// the old ticket refunded with its child and its insurance cancelled, the fine and
// insurance vouchers in the sale, the sale confirmed, the cashback credited.
TEST_F(SubstituicaoTest, SubstitutionWithFineInsuranceAndCashback) {
    LimparSubstituicao();
    SerieVoucher();
    Parametros.Definir("FornecedorSeguroViagem", "1");
    const int32_t pessoa = dados->Inserir("VRK.Pessoa", {{"Nome", V("Cliente troca")}, {"Tipo", V("Fisica")}});
    const std::string cpf = Linhas("SELECT LPAD(" + std::to_string(::getpid() % 100000) + " * 1000 + " +
                                   std::to_string(pessoa % 1000) + ", 11, '7')");
    dados->Inserir("VRK.PessoaFisica", {{"Pessoa_Id", V(pessoa)}, {"CPF", V(cpf.substr(0, cpf.size() - 1))}});
    TBilhete a = Antiga(), n = Nova();
    n.Viagem = "2099-03-05";
    n.Pessoa = pessoa;
    const TTroca t = Troca(a, n);
    // The old ticket's child and its insurance voucher with its record.
    const int32_t crianca = Passagem(50, "ECF");
    const int32_t seguroAntigo = Passagem(5, "VOUCHER");
    dados->Inserir("VRK.PassagemVinculo", {{"Passagem_Id_Principal", V(t.Antiga)}, {"Passagem_Id_Vinculada", V(crianca)},
                                           {"Tipo", V(2)}});
    dados->Inserir("VRK.PassagemVinculo", {{"Passagem_Id_Principal", V(t.Antiga)},
                                           {"Passagem_Id_Vinculada", V(seguroAntigo)}, {"Tipo", V(11)}});
    const int32_t registro = dados->Inserir("VRK.SeguroViagemPassagem", {{"Passagem_Id", V(seguroAntigo)}});
    TVendaSubstituicaoV3 v = Pedido(t.Antiga, t.Nova, t.Venda);
    v.eRemarcacao = true;
    v.ValorRemarcacao = platform::Currency::FromDouble(10);
    v.ValorSeguroViagem = platform::Currency::FromDouble(5);
    v.ValorRestituirViaAgencia = platform::Currency::FromDouble(40);
    v.VendaPessoa_Id = pessoa;
    v.Cashback.Id = dados->Inserir("VRK.Cashback", {{"Linha_Id", V(4001)}, {"Descricao", V("Cashback troca")},
                                                    {"Tipo", V("Valor")}, {"Valor", D(2)}});
    v.Cashback.Descricao = "Cashback troca";
    v.Cashback.Valor = platform::Currency::FromDouble(2);
    v.Cashback.Percentagem = platform::Currency::FromDouble(2);
    Limpeza.Primeiro("DELETE FROM VRK.CarteiraDigitalItemCashback WHERE Passagem_Id = " + std::to_string(t.Nova));
    Limpeza.Primeiro("DELETE FROM VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id IN (SELECT Id FROM "
                     "VRK.CarteiraDigital WHERE Pessoa_Id = " + std::to_string(pessoa) + ")");
    Limpeza.Primeiro("DELETE FROM VRK.CarteiraDigitalSituacao WHERE CarteiraDigital_Id IN (SELECT Id FROM "
                     "VRK.CarteiraDigital WHERE Pessoa_Id = " + std::to_string(pessoa) + ")");
    Limpeza.push_back("DELETE FROM VRK.CarteiraDigital WHERE Pessoa_Id = " + std::to_string(pessoa));

    const auto r = Substituir(v);
    ASSERT_TRUE(r.Result.as_bool());
    // The link's id comes back in the request.
    const std::string vinculo = Linhas("SELECT Id FROM VRK.PassagemVinculo WHERE Tipo = 3 AND Passagem_Id_Principal = " +
                                       std::to_string(t.Antiga) + " AND Passagem_Id_Vinculada = " + std::to_string(t.Nova));
    EXPECT_EQ(std::to_string(r.Out[0].as_object().at("fields").as_object().at("PassagemVinculo_Id").as_int64()) + ";",
              vinculo);
    // Old ticket: the new ticket and the new insurance voucher as substitutes, the child and
    // the old insurance voucher kept.
    EXPECT_EQ(VinculosDe(t.Antiga), "2:-:01;11:-:01;3:-:01;3:-:27;");
    EXPECT_EQ(Sit(t.Antiga), "D;");
    EXPECT_EQ(Sit(crianca), "D;");
    EXPECT_EQ(Sit(seguroAntigo), "C;");
    EXPECT_EQ(Contar("FROM VRK.SeguroViagemPassagemCancelamento WHERE SeguroViagemPassagem_Id = " +
                     std::to_string(registro)), 1);
    EXPECT_NE(Historico(seguroAntigo).find("Operação.....: Cancelamento de passagem (XE)\r\n"), std::string::npos);
    // The refund of the old ticket, numbered.
    EXPECT_EQ(Linhas("SELECT d.Situacao, d.Automatica + 0, d.Numero > 0, FORMAT(i.ValorDinheiro, 2) FROM "
                     "VRK.DevolucaoPassagem d JOIN VRK.DevolucaoPassagemItem i ON i.DevolucaoPassagem_Id = d.Id WHERE "
                     "i.MSGPA50_Id = " + std::to_string(t.Antiga)),
                     "Devolução|1|1|40.00;");
    // New ticket: the fine voucher "25" and the insurance voucher "27", both items of the sale.
    EXPECT_EQ(VinculosDe(t.Nova), "11:-:27;9:-:25;");
    EXPECT_EQ(Linhas("SELECT GROUP_CONCAT(p.TipoBilh, '=', FORMAT(p.Tarifa, 2) ORDER BY p.TipoBilh) FROM "
                     "VRK.VendaItemBPe i JOIN DaROD.MSGPA50 p ON p.Id = i.MSGPA50_Id WHERE i.Venda_Id = " +
                     std::to_string(t.Venda) + " AND p.Id <> " + std::to_string(t.Nova)),
              "25=10.00,27=5.00;");
    EXPECT_EQ(Contar("FROM VRK.SeguroViagemPassagem s JOIN VRK.PassagemVinculo v ON v.Passagem_Id_Vinculada = "
                     "s.Passagem_Id AND v.Tipo = 11 WHERE v.Passagem_Id_Principal = " + std::to_string(t.Nova)), 1);
    EXPECT_EQ(Linhas("SELECT Confirmada + 0 FROM VRK.Venda WHERE Id = " + std::to_string(t.Venda)), "1;");
    EXPECT_EQ(Contar("FROM VRK.CarteiraDigitalItemCashback WHERE Passagem_Id = " + std::to_string(t.Nova)), 1);
}

// An insurance link whose voucher has no insurance record: the voucher is cancelled with its
// history, and no cancellation row names a record that does not exist.
TEST_F(SubstituicaoTest, InsuranceVoucherWithoutRecordIsCancelledAlone) {
    LimparSubstituicao();
    const TTroca t = Troca(Antiga(), Nova());
    const int32_t seguro = Passagem(5, "VOUCHER");
    dados->Inserir("VRK.PassagemVinculo", {{"Passagem_Id_Principal", V(t.Antiga)}, {"Passagem_Id_Vinculada", V(seguro)},
                                           {"Tipo", V(11)}});
    const int antes = Contar("FROM VRK.SeguroViagemPassagemCancelamento WHERE SeguroViagemPassagem_Id = 0");
    ASSERT_TRUE(Substituir(Pedido(t.Antiga, t.Nova, t.Venda)).Result.as_bool());
    EXPECT_EQ(Sit(seguro), "C;");
    EXPECT_NE(Historico(seguro).find("Operação.....: Cancelamento de passagem (XE)\r\n"), std::string::npos);
    EXPECT_EQ(Contar("FROM VRK.SeguroViagemPassagemCancelamento WHERE SeguroViagemPassagem_Id = 0"), antes);
}

// An exemption: the fine waived writes no fine voucher; the fare difference waived gives
// the new ticket the old one's fare values. Each leaves its history entry on the new ticket.
TEST_F(SubstituicaoTest, ExemptionWaivesTheFineOrTheFareDifference) {
    LimparSubstituicao();
    SerieVoucher();
    struct Caso {
        const char* nome;
        int multa, diferenca;
        const char* vinculos;
        const char* tarifa;
        const char* operacao;
    };
    for (const Caso& c : {Caso{"fine", 1, 0, "", "130.00", "Isenção de multa de substituição/remarcação."},
                          Caso{"difference", 0, 1, "9:-:25;", "100.00", "Isenção de diferença de trecho."}}) {
        SCOPED_TRACE(c.nome);
        TBilhete a = Antiga(), n = Nova();
        n.Tarifa = 130;
        const TTroca t = Troca(a, n);
        const int32_t isencao = dados->Inserir(
            "VRK.SubstituicaoIsencao", {{"MSGPA50_Id", V(t.Nova)}, {"Seccionamento_Id", V(agencia)},
                                        {"Usuario_Id", V(3002)}, {"Motivo", V("Troca autorizada")},
                                        {"eMulta", V(c.multa)}, {"eDiferenca", V(c.diferenca)},
                                        {"DataHoraRegistro", V("2026-02-01 09:20:00")}});
        TVendaSubstituicaoV3 v = Pedido(t.Antiga, t.Nova, t.Venda);
        v.eRemarcacao = true;
        v.ValorRemarcacao = platform::Currency::FromDouble(10);
        v.SubstituicaoIsencao_Id = isencao;
        ASSERT_TRUE(Substituir(v).Result.as_bool());
        EXPECT_EQ(VinculosDe(t.Nova), c.vinculos);
        EXPECT_EQ(Linhas("SELECT FORMAT(Tarifa, 2) FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(t.Nova)),
                  std::string(c.tarifa) + ";");
        const std::string h = Historico(t.Nova);
        EXPECT_NE(h.find(std::string("Operação.....: ") + c.operacao + "\r\n"), std::string::npos) << h;
        EXPECT_NE(h.find("Data e hora..: 01/02/2026 09:20:00 ( Isenção ) \r\n"), std::string::npos);
        EXPECT_NE(h.find("Motivo.......: Troca autorizada\r\n"), std::string::npos);
    }
}

// A sale paid by a payment link is left for the link's payment: unconfirmed, the old
// ticket still in use; the refund is numbered all the same.
TEST_F(SubstituicaoTest, SalePaidByLinkStaysOpen) {
    LimparSubstituicao();
    TBilhete a = Antiga(), n = Nova();
    const TTroca t = Troca(a, n);
    dados->Inserir("VRK.VendaPagamento", {{"Venda_Id", V(t.Venda)}, {"Tipo", V("Pagamento por link")}, {"Valor", D(100)}});
    ASSERT_TRUE(Substituir(Pedido(t.Antiga, t.Nova, t.Venda)).Result.as_bool());
    EXPECT_EQ(Linhas("SELECT Confirmada + 0 FROM VRK.Venda WHERE Id = " + std::to_string(t.Venda)), "0;");
    EXPECT_EQ(Sit(t.Antiga), "N;");
    EXPECT_EQ(Linhas("SELECT d.Confirmada + 0, d.Numero > 0 FROM VRK.DevolucaoPassagem d JOIN VRK.DevolucaoPassagemItem i "
                     "ON i.DevolucaoPassagem_Id = d.Id WHERE i.MSGPA50_Id = " + std::to_string(t.Antiga)),
              "1|1;");
}

// Until the link is paid the old ticket is back in use beside the new one: on one seat that
// is the passenger's own pair, but any other valid ticket on the seat refuses the exchange
// with nothing written.
TEST_F(SubstituicaoTest, LinkPaidExchangePutsTheOldTicketBackOnlyOnItsOwnSeat) {
    for (const bool outro : {false, true}) {
        SCOPED_TRACE(outro ? "another ticket on the seat" : "the passenger's own pair");
        LimparSubstituicao();
        const TTroca t = Troca(Antiga(), Nova());
        std::string ids = std::to_string(t.Antiga) + ", " + std::to_string(t.Nova);
        if (outro) ids += ", " + std::to_string(Passagem(TBilhete()));
        Executar("UPDATE DaROD.MSGPA50 SET CodLin = 'TRLNK', Sentido = '1', Saida = '2099-03-01', "
                 "HorInic = '10:00:00', Poltrona = '07' WHERE Id IN (" + ids + ")");
        dados->Inserir("VRK.VendaPagamento",
                       {{"Venda_Id", V(t.Venda)}, {"Tipo", V("Pagamento por link")}, {"Valor", D(100)}});
        std::string erro;
        try {
            EXPECT_TRUE(Substituir(Pedido(t.Antiga, t.Nova, t.Venda)).Result.as_bool());
        } catch (const std::exception& e) {
            erro = e.what();
        }
        EXPECT_EQ(Sit(t.Antiga), "N;");
        const std::string devolvido =
            Linhas("SELECT COUNT(*) FROM VRK.DevolucaoPassagemItem WHERE MSGPA50_Id = " + std::to_string(t.Antiga));
        if (outro) {
            EXPECT_NE(erro.find("Poltrona 7 já vendida ou reservada neste trecho."), std::string::npos) << erro;
            EXPECT_EQ(devolvido, "0;");
        } else {
            EXPECT_EQ(erro, "");
            EXPECT_EQ(devolvido, "1;");
        }
    }
}

// A requisitioned sale charges the contract instead of a fine: its rows and the contract's
// row of the new ticket.
TEST_F(SubstituicaoTest, RequisitionedSaleWritesTheContractRows) {
    LimparSubstituicao();
    SerieVoucher();
    TBilhete a = Antiga();
    a.TipoBilh = "02";
    TBilhete n = a;
    n.Modelo = "BPE";
    const TTroca t = Troca(a, n);
    TVendaSubstituicaoV3 v = Pedido(t.Antiga, t.Nova, t.Venda);
    v.eRemarcacao = true;
    v.ValorRemarcacao = platform::Currency::FromDouble(10);
    v.ValorRequisitada = platform::Currency::FromDouble(15);
    ASSERT_TRUE(Substituir(v).Result.as_bool());
    EXPECT_EQ(VinculosDe(t.Nova), "");  // no fine voucher
    EXPECT_EQ(Linhas("SELECT FORMAT(Valor, 2), PassagemVinculo_Id > 0 FROM VRK.VendaSubstituicaoRequisitada WHERE "
                     "Venda_Id = " + std::to_string(t.Venda)),
              "15.00|1;");
    EXPECT_EQ(Linhas("SELECT Situacao, Contrato_Id, FORMAT(A50nTarifa, 2), FORMAT(Adicionais, 2) FROM VRK.PassagemTemp "
                     "WHERE A50Codigo = '" + empresa + "'"),
              "Normal|<null>|100.00|2.00;");

    // A credit to a contract: the invoice credit, the amounts of an exemption 0.
    const TTroca c = Troca(a, n);
    TVendaSubstituicaoV3 w = Pedido(c.Antiga, c.Nova, c.Venda);
    w.ValorRequisitada = platform::Currency::FromDouble(-15);
    w.ValorRestituirViaFatura = platform::Currency::FromDouble(15);
    TContrato contrato;
    contrato.Id = 58999;
    contrato.Requisicao_Id = 58998;
    ASSERT_TRUE(Substituir(w, contrato).Result.as_bool());
    EXPECT_EQ(Linhas("SELECT Contrato_Id, FORMAT(Valor, 2) FROM VRK.RequisitadaFaturaCredito WHERE MSGPA50_Id = " +
                     std::to_string(c.Antiga)),
              "58999|15.00;");
}

// A step that fails late (the new ticket's fiscal voucher without a voucher series) keeps
// nothing of the call: no link, no refund, the old ticket sold, the sale open.
TEST_F(SubstituicaoTest, LateFailureKeepsNothing) {
    LimparSubstituicao();
    TBilhete a = Antiga();
    const TTroca t = Troca(a, a);
    TVendaSubstituicaoV3 v = Pedido(t.Antiga, t.Nova, t.Venda);
    v.ValorRestituirViaAgencia = platform::Currency::FromDouble(30);
    EXPECT_EQ(Erro("ConfirmarSubstituicaoDePassagem_V5", ArgsV5(v)),
              "Não foi possível concluir a substituição de passagem\r\rNão foi possível gerar o voucher "
              "informatizado/ecf");
    EXPECT_EQ(VinculosDe(t.Antiga), "");
    EXPECT_EQ(Sit(t.Antiga), "N;");
    EXPECT_EQ(Contar("FROM VRK.DevolucaoPassagemItem WHERE MSGPA50_Id = " + std::to_string(t.Antiga)), 0);
    EXPECT_EQ(Linhas("SELECT Confirmada + 0 FROM VRK.Venda WHERE Id = " + std::to_string(t.Venda)), "0;");
    EXPECT_EQ(Historico(t.Antiga), "");
}

// A second exchange of the same ticket is refused as it is; a link to an insurance voucher
// does not count.
TEST_F(SubstituicaoTest, SecondSubstitutionIsRefused) {
    LimparSubstituicao();
    TBilhete a = Antiga(), n = Nova();
    const TTroca t = Troca(a, n);
    const int32_t seguro = Passagem(5, "VOUCHER");
    Executar("UPDATE DaROD.MSGPA50 SET TipoBilh = '27' WHERE Id = " + std::to_string(seguro));
    dados->Inserir("VRK.PassagemVinculo", {{"Passagem_Id_Principal", V(t.Antiga)}, {"Passagem_Id_Vinculada", V(seguro)},
                                           {"Tipo", V(3)}});
    ASSERT_TRUE(Substituir(Pedido(t.Antiga, t.Nova, t.Venda)).Result.as_bool());
    const int32_t outra = Passagem(n);
    const int32_t venda = Venda(outra, {}, false);
    EXPECT_EQ(Erro("ConfirmarSubstituicaoDePassagem_V5", ArgsV5(Pedido(t.Antiga, outra, venda))),
              "Passagem principal já existe vínculo de substituição!");
    EXPECT_EQ(Linhas("SELECT Confirmada + 0 FROM VRK.Venda WHERE Id = " + std::to_string(venda)), "0;");
}

// Two terminals exchanging one ticket for two new ones at once: one link, one refund, one
// confirmed sale; the other is refused and writes nothing.
TEST_F(SubstituicaoTest, TwoTerminalsSubstituteOneTicketOnce) {
    LimparSubstituicao();
    for (int rodada = 0; rodada < 5; ++rodada) {
        TBilhete a = Antiga(), n = Nova();
        const TTroca t = Troca(a, n);
        const int32_t nova2 = Passagem(n);
        const int32_t venda2 = Venda(nova2, {}, false);
        velumar::test::RpcClient outro;
        Conectar(outro);
        std::string e1 = "-", e2 = "-";
        auto trocar = [&](velumar::test::RpcClient& c, const TVendaSubstituicaoV3& v, std::string& erro) {
            try {
                erro = Substituir(v, TContrato(), &c).Result.as_bool() ? "" : "false";
            } catch (const std::exception& e) {
                erro = e.what();
            }
        };
        std::thread x([&] { trocar(Pdv, Pedido(t.Antiga, t.Nova, t.Venda), e1); });
        std::thread y([&] { trocar(outro, Pedido(t.Antiga, nova2, venda2), e2); });
        x.join();
        y.join();
        SCOPED_TRACE("rodada " + std::to_string(rodada));
        EXPECT_TRUE((e1.empty() && e2.find(kRecusa) != std::string::npos) ||
                    (e2.empty() && e1.find(kRecusa) != std::string::npos))
            << e1 << " / " << e2;
        EXPECT_EQ(Contar("FROM VRK.PassagemVinculo WHERE Tipo = 3 AND Passagem_Id_Principal = " +
                         std::to_string(t.Antiga)), 1);
        EXPECT_EQ(Contar("FROM VRK.DevolucaoPassagemItem WHERE MSGPA50_Id = " + std::to_string(t.Antiga)), 1);
        EXPECT_EQ(Contar("FROM VRK.Venda WHERE Confirmada = 1 AND Id IN (" + std::to_string(t.Venda) + "," +
                         std::to_string(venda2) + ")"), 1);
    }
}

// The request names who exchanges: another user's fields are refused before anything is written.
TEST_F(SubstituicaoTest, SubstitutionInAnotherNameIsRefused) {
    LimparSubstituicao();
    TBilhete a = Antiga(), n = Nova();
    const TTroca t = Troca(a, n);
    TVendaSubstituicaoV3 outroUsuario = Pedido(t.Antiga, t.Nova, t.Venda);
    outroUsuario.SessaoUsuario_Id = 3001;
    TVendaSubstituicaoV3 outraAgencia = Pedido(t.Antiga, t.Nova, t.Venda);
    outraAgencia.SessaoSeccionamento_Id = 1;
    TVendaSubstituicaoV3 outroCodigo = Pedido(t.Antiga, t.Nova, t.Venda);
    outroCodigo.SessaoSeccionamento_Codigo = "0001";
    for (const TVendaSubstituicaoV3* v : {&outroUsuario, &outraAgencia, &outroCodigo}) {
        EXPECT_NE(Erro("ConfirmarSubstituicaoDePassagem_V5", ArgsV5(*v)), "");
        EXPECT_EQ(VinculosDe(t.Antiga), "");
        EXPECT_EQ(Sit(t.Antiga), "N;");
    }
}

// The exchange docs/operations.md shows, sent as written, on the demo data (put back before
// and after).
TEST_F(SubstituicaoTest, DocumentedSubstitutionOnDemoData) {
    std::ifstream in(std::string(VELUMAR_DOCS_DIR) + "/operations.md");
    std::stringstream texto;
    texto << in.rdbuf();
    const std::string doc = texto.str();
    const size_t secao = doc.find("## Ticket substitution and its automatic refund");
    ASSERT_NE(secao, std::string::npos);
    const size_t inicio = doc.find("```json\n", secao);
    ASSERT_NE(inicio, std::string::npos);
    const size_t fim = doc.find("```", inicio + 8);
    const json::array params = json::parse(doc.substr(inicio + 8, fim - inicio - 8)).as_array();
    // The demo agency is the seed operator's.
    Operador.Seccionamento_Id = 1;
    Operador.Seccionamento_Codigo = "0001";
    Pdv.Close();
    Conectar(Pdv);
    Parametros.Definir("FornecedorSeguroViagem", "1");
    const std::string novos = "(SELECT Passagem_Id_Vinculada FROM VRK.PassagemVinculo WHERE Passagem_Id_Principal = 58010)";
    const std::string devolucoes = "(SELECT DevolucaoPassagem_Id FROM VRK.DevolucaoPassagemItem WHERE MSGPA50_Id = 58001)";
    const std::vector<std::string> demo = {
        "DELETE FROM VRK.VendaPagamentoReembolso WHERE DevolucaoPassagem_Id IN " + devolucoes,
        "DELETE d FROM VRK.DevolucaoPassagem d JOIN VRK.DevolucaoPassagemItem i ON i.DevolucaoPassagem_Id = d.Id WHERE "
        "i.MSGPA50_Id = 58001",
        "DELETE FROM VRK.DevolucaoPassagemItem WHERE MSGPA50_Id = 58001",
        "DELETE FROM VRK.SeguroViagemPassagem WHERE Passagem_Id IN " + novos,
        "DELETE FROM VRK.VendaItemBPe WHERE Venda_Id = 58002 AND MSGPA50_Id <> 58010",
        "DELETE h FROM DaROD.MSATA63 h JOIN DaROD.MSGPA50 p ON p.Codigo = h.cCodigo AND p.Modelo = h.cMod AND p.Serie = "
        "h.cSerie AND p.Bilhete = h.cBilhet WHERE p.Id IN (58001, 58002, 58003, 58010) OR p.Id IN " + novos,
        "DELETE c FROM DaROD.MSGPA50Complemento c JOIN VRK.PassagemVinculo v ON v.Passagem_Id_Vinculada = c.MSGPA50_Id "
        "WHERE v.Passagem_Id_Principal = 58010",
        "DELETE p FROM DaROD.MSGPA50 p JOIN VRK.PassagemVinculo v ON v.Passagem_Id_Vinculada = p.Id WHERE "
        "v.Passagem_Id_Principal = 58010",
        "DELETE FROM VRK.PassagemVinculo WHERE Passagem_Id_Principal = 58010 OR (Passagem_Id_Principal = 58001 AND "
        "Tipo = 3)",
        "DELETE FROM VRK.SeguroViagemPassagemCancelamento WHERE SeguroViagemPassagem_Id = 58001",
        "DELETE FROM VRK.TransacaoFidelidadeItens WHERE MSGPA50_Id = 58010",
        "DELETE FROM VRK.TransacaoFidelidade WHERE Referencia_Id = 58002",
        "DELETE c FROM VRK.CarteiraDigitalItemCashback c JOIN VRK.CarteiraDigitalItem i ON i.Id = "
        "c.CarteiraDigitalItem_Id WHERE i.CarteiraDigital_Id = 58001 AND i.Id <> 58001",
        "DELETE FROM VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id = 58001 AND Id <> 58001",
        "UPDATE VRK.CarteiraDigitalItem SET Estornado = 0 WHERE Id = 58001",
        "UPDATE DaROD.MSGPA50 SET SitBilh = 'N' WHERE Id IN (58001, 58002, 58003)",
        "UPDATE VRK.Venda SET Confirmada = 0 WHERE Id = 58002"};
    // The demo rows are everyone's: one test program at a time.
    TravaBanco trava("velumar_substituicao_demo");
    for (const std::string& sql : demo) {
        Executar(sql);
        Limpeza.push_back(sql);
    }
    const auto r = Pdv.Call(Classe, "ConfirmarSubstituicaoDePassagem_V5", params);
    EXPECT_TRUE(r.Result.as_bool());
    EXPECT_EQ(r.Out[4].as_int64(), 0);
    EXPECT_EQ(Linhas("SELECT Id, SitBilh FROM DaROD.MSGPA50 WHERE Id IN (58001, 58002, 58003) ORDER BY Id"),
              "58001|D;58002|D;58003|C;");
    EXPECT_EQ(Linhas("SELECT d.Automatica + 0, d.Numero > 0, FORMAT(d.ValorRestituirViaAgencia, 2) FROM "
                     "VRK.DevolucaoPassagem d WHERE d.Id IN " + devolucoes),
              "1|1|100.00;");
    EXPECT_EQ(Linhas("SELECT GROUP_CONCAT(CONCAT(vp.Tipo, '=', FORMAT(r.Valor, 2)) ORDER BY r.Id) FROM "
                     "VRK.VendaPagamentoReembolso r JOIN VRK.VendaPagamento vp ON vp.Id = r.VendaPagamento_Id WHERE "
                     "r.DevolucaoPassagem_Id IN " + devolucoes),
              "Dinheiro=60.00,Pix=40.00,Carteira digital=10.00;");
    EXPECT_EQ(Linhas("SELECT Estornado + 0 FROM VRK.CarteiraDigitalItem WHERE Id = 58001"), "1;");
    EXPECT_EQ(Contar("FROM VRK.SeguroViagemPassagemCancelamento WHERE SeguroViagemPassagem_Id = 58001"), 1);
    EXPECT_EQ(VinculosDe(58010), "11:-:27;");
    EXPECT_EQ(Linhas("SELECT Confirmada + 0 FROM VRK.Venda WHERE Id = 58002"), "1;");
    EXPECT_NE(Historico(58010).find("Isenção de multa de substituição/remarcação."), std::string::npos);
}


TEST_F(SubstituicaoBPeTest, OldBPeGetsItsEventAfterTheCommit) {
    LimparSubstituicao();
    Parametros.Definir("MaxAntDesmarcarPassagem", "180");
    const std::string dia = Linhas("SELECT DATE_FORMAT(NOW() + INTERVAL 1 HOUR, '%Y-%m-%d')");
    const std::string hora = Linhas("SELECT TIME_FORMAT(NOW() + INTERVAL 1 HOUR, '%H:%i:%s')");
    struct Caso {
        const char* nome;
        bool tarde, outraEmpresa, bpe;
        size_t cancelamentos, naoEmbarques;
    };
    for (const Caso& c : {Caso{"long before departure", false, false, true, 1, 0},
                          Caso{"late, one company", true, false, true, 0, 1},
                          Caso{"late, another company", true, true, true, 1, 0},
                          Caso{"old ticket no BP-e", true, false, false, 0, 0}}) {
        SCOPED_TRACE(c.nome);
        TBilhete a = Nova();
        if (!c.bpe) a.Modelo = "ECF";
        if (c.tarde) {
            a.Viagem = dia.substr(0, dia.size() - 1);
            a.Hora = hora.substr(0, hora.size() - 1);
        }
        TBilhete n = Nova();
        n.Viagem = "2099-05-01";
        if (c.outraEmpresa) n.Empresa = "00001";
        const TTroca t = Troca(a, n);
        if (c.bpe) EmitirBPe(t.Antiga);
        const size_t antes = servico->Contar("cancelar"), naoAntes = NaoEmbarques(t.Antiga);
        const auto r = Substituir(Pedido(t.Antiga, t.Nova, t.Venda));
        ASSERT_TRUE(r.Result.as_bool());
        EXPECT_EQ(r.Out[4].as_int64(), c.tarde ? 1 : 0);
        EXPECT_EQ(servico->Contar("cancelar") - antes, c.cancelamentos);
        EXPECT_EQ(NaoEmbarques(t.Antiga) - naoAntes, c.naoEmbarques);
    }
}

}  // namespace substituicao_teste
}  // namespace vendastest
