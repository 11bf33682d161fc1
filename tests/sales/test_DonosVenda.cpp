// Rows have owners, amounts are the server's: an operator of agency 0001, over TCP, tried
// each write below on a sale or a ticket of agency 0120, or with an amount of its own
// choosing, and each worked. Every row of the tables is such an attack, now refused, and
// beside it the same write on the operator's own sale or ticket, which must keep working.
// The coupon check of the recording transaction holds a coupon's quota when two
// terminals record it at once.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "VendasTeste.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "host/uDonoVenda.h"
#include "host/uLogArquivo.h"
#include "platform/core/DateTime.h"
#include "platform/db/Transaction.h"
#include "platform/rpc/Transfer.h"
#include "pricing/uCupomGravacao.h"

namespace vendastest {
namespace {

class DonosTest : public VendasTest {
protected:
    // A ticket issued by agency `agencia` ("": one that records no agency and no sale) with
    // a fare of 100.00.
    int32_t Passagem(const char* agencia) {
        return dados->Inserir("DaROD.MSGPA50", {{"Codigo", V("82001")},
                                                {"Modelo", V("     TESTE")},
                                                {"Serie", V("    1")},
                                                {"Bilhete", V(dados->Codigo(std::to_string(++n_)))},
                                                {"CodAgExt", V(agencia)},
                                                {"Tarifa", V("100.00")}});
    }
    // A ticket of `agencia` (fare 100.00) whose number is its id, zero-filled as stored, with
    // its discount rows removed at the end: its number and the key of its discount rows.
    std::pair<std::string, std::string> PassagemComDesconto(const char* agencia) {
        const int32_t id = Passagem(agencia);
        db->ExecSQL("UPDATE DaROD.MSGPA50 SET Bilhete = LPAD(Id, 10, '0') WHERE Id = " + std::to_string(id));
        const std::string bilhete = Valor("SELECT Bilhete FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(id));
        const std::string chave = "Empresa = '82001' AND Modelo = 'TESTE' AND Serie = '1' AND Bilhete = '" + bilhete + "'";
        Limpeza.push_back("DELETE FROM DaROD.Desconto WHERE Id IN (SELECT Desconto_Id FROM DaROD.DescontoItem WHERE " +
                          chave + ")");
        Limpeza.push_back("DELETE FROM DaROD.DescontoItem WHERE " + chave);
        return {bilhete, chave};
    }
    // An unconfirmed sale of agency id `agencia`.
    int32_t Venda(int32_t agencia) {
        return dados->Inserir("VRK.Venda", {{"Seccionamento_Id", V(agencia)}, {"Confirmada", V(0)}, {"Tipo", V("Venda")}});
    }
    // A confirmed (or open) sale of agency id `agencia` paid `pago` in cash, for customer
    // `cliente` (0: none).
    int32_t VendaPaga(int32_t agencia, const char* pago, int confirmada = 1, int32_t cliente = 0) {
        const int32_t v = dados->Inserir("VRK.Venda", {{"Seccionamento_Id", V(agencia)},
                                                       {"Confirmada", V(confirmada)},
                                                       {"Tipo", V("Venda")},
                                                       {"Pessoa_Id_Cliente", cliente ? V(cliente) : Nulo()}});
        dados->Inserir("VRK.VendaPagamento", {{"Venda_Id", V(v)}, {"Tipo", V("Dinheiro")}, {"Valor", V(pago)}});
        Limpeza.push_back("DELETE FROM VRK.VendaTransacaoCartao WHERE Venda_Id = " + std::to_string(v));
        return v;
    }
    // A confirmed refund of agency id `agencia` for customer `cliente` (0: none) that owes
    // `agencia_valor` at the agency, into the wallet.
    int32_t Devolucao(int32_t agencia, const char* agencia_valor, int32_t cliente = 0) {
        return dados->Inserir("VRK.DevolucaoPassagem", {{"Seccionamento_Id_AgenciaEmitente", V(agencia)},
                                                        {"Pessoa_Id_Cliente", cliente ? V(cliente) : Nulo()},
                                                        {"Confirmada", V(1)},
                                                        {"Situacao", V("Devolução")},
                                                        {"RestituirCarteiraDigital", V(1)},
                                                        {"ValorRestituirViaAgencia", V(agencia_valor)}});
    }
    // A customer with no wallet yet; its wallet rows go at the end.
    int32_t Cliente() {
        const int32_t p = dados->Inserir("VRK.Pessoa", {{"Nome", V("Cliente da carteira")}});
        const std::string carteira = "(SELECT Id FROM VRK.CarteiraDigital WHERE Pessoa_Id = " + std::to_string(p) + ")";
        Limpeza.push_back("DELETE FROM VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id IN " + carteira);
        Limpeza.push_back("DELETE FROM VRK.CarteiraDigitalSituacao WHERE CarteiraDigital_Id IN " + carteira);
        Limpeza.push_back("DELETE FROM VRK.CarteiraDigital WHERE Pessoa_Id = " + std::to_string(p));
        return p;
    }
    // A ticket of an ALP issued by agency id `agencia`.
    int32_t AlpPassagem(int32_t agencia) {
        const int32_t alp = dados->Inserir("VRK.ALP", {{"Seccionamento_Id_AgenciaEmitente", V(agencia)}});
        return dados->Inserir("VRK.ALPPassagem", {{"ALP_Id", V(alp)}});
    }
    // A second point-of-sale client of the same operator.
    std::unique_ptr<velumar::test::RpcClient> OutroTerminal() {
        auto c = std::make_unique<velumar::test::RpcClient>();
        c->Open("127.0.0.1", Servidor->PortaTCPEscuta());
        c->Connect(velumar::test::RpcClient::TerminalProperties("1"));
        Vincular(*c, 3002, "admin");
        return c;
    }
    std::string Valor(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        if (q.Eof()) return "";
        return q.Fields(0).IsNull() ? "NULL" : q.Fields(0).AsString();
    }
    int n_ = 0;
};

// Each writer that names a ticket or a sale by id (or a row of a sale): another agency's
// row, and one that records no agency at all, are refused and keep what they held; the
// operator's own row takes the write.
TEST_F(DonosTest, WritesNamingAnotherAgencysSaleOrTicketAreRefused) {
    const double quando = platform::EncodeDateTime(2026, 12, 1, 14, 35, 10).Value;
    struct Caso {
        const char* metodo;
        bool venda;  // names a sale (else a ticket)
        std::function<json::array(int32_t)> args;
    } casos[] = {
        {"GravarTarifaRequisitada", false, [](int32_t id) { return json::array{id, 0.01, 0.0, 0.0, 0.0, 0.0}; }},
        {"ReduzirTarifaPassagem", false, [](int32_t id) { return json::array{id, 10.0}; }},
        {"HistoricoPassagem", false, [](int32_t id) { return json::array{id, "texto"}; }},
        {"NaoCobrarAdicionais", false, [](int32_t id) { return json::array{id}; }},
        {"AtualizarDataHora", false, [=](int32_t id) { return json::array{id, quando}; }},
        {"VoltarVendaPendente", true, [](int32_t id) { return json::array{id}; }},
        // The instalment exception recorded for the sale, by the exception row's own id.
        {"ExcluirVendaParcelamentoExcecaoItem", true,
         [this](int32_t venda) {
             return json::array{dados->Inserir("VRK.VendaParcelamentoExcecaoItem",
                                               {{"VendaParcelamentoExcecao_Id", V(870)}, {"Venda_Id", V(venda)}})};
         }},
    };
    // What a write could change: the ticket's amounts, sale date and history; the sale's
    // confirmation and instalment exceptions.
    auto retrato = [&](bool venda, int32_t id) {
        const std::string i = std::to_string(id);
        return venda ? Valor("SELECT CONCAT(CAST(Confirmada AS SIGNED), '|', (SELECT COUNT(*) FROM "
                             "VRK.VendaParcelamentoExcecaoItem WHERE Venda_Id = " + i + ")) FROM VRK.Venda "
                             "WHERE Id = " + i)
                     : Valor("SELECT CONCAT_WS('|', Tarifa, Seguro, TaxaEmb, Balsa, Pedagio, IFNULL(Venda, '-'), "
                             "IFNULL(Hora, '-'), (SELECT COUNT(*) FROM DaROD.MSATA63 h WHERE h.cCodigo = p.Codigo "
                             "AND h.cMod = p.Modelo AND h.cSerie = p.Serie AND h.cBilhet = p.Bilhete)) "
                             "FROM DaROD.MSGPA50 p WHERE Id = " + i);
    };
    auto vendaConfirmada = [&](std::optional<int32_t> agencia) {
        return dados->Inserir("VRK.Venda", {{"Seccionamento_Id", agencia ? V(*agencia) : Nulo()},
                                            {"Confirmada", V(1)},
                                            {"Tipo", V("Venda")}});
    };
    // A ticket with extra charges to waive.
    auto passagem = [&](const char* agencia) {
        const int32_t id = Passagem(agencia);
        db->ExecSQL("UPDATE DaROD.MSGPA50 SET Seguro = 1.50 WHERE Id = " + std::to_string(id));
        return id;
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.metodo);
        const int32_t alheias[] = {c.venda ? vendaConfirmada(kOutraAgencia) : passagem("0120"),
                                   c.venda ? vendaConfirmada(std::nullopt) : passagem("")};
        for (int32_t alheia : alheias) {
            const json::array args = c.args(alheia);
            const std::string antes = retrato(c.venda, alheia);
            EXPECT_EQ(Erro(c.metodo, args), kMsgVendaOutroSeccionamento) << alheia;
            EXPECT_EQ(retrato(c.venda, alheia), antes) << alheia;
        }
        const int32_t propria = c.venda ? vendaConfirmada(1) : passagem("0001");
        const std::string antes = retrato(c.venda, propria);
        EXPECT_EQ(Erro(c.metodo, c.args(propria)), "");
        if (std::string(c.metodo) != "ExcluirVendaParcelamentoExcecaoItem")
            EXPECT_NE(retrato(c.venda, propria), antes);
        else
            EXPECT_EQ(retrato(c.venda, propria), "1|0");
    }
    // An instalment exception whose sale is gone names no owner: it stays.
    const int32_t orfa = dados->Inserir("VRK.VendaParcelamentoExcecaoItem",
                                        {{"VendaParcelamentoExcecao_Id", V(870)}, {"Venda_Id", V(2000000000)}});
    EXPECT_EQ(Erro("ExcluirVendaParcelamentoExcecaoItem", {orfa}), kMsgVendaOutroSeccionamento);
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.VendaParcelamentoExcecaoItem WHERE Id = " + std::to_string(orfa)), "1");
}

// The other writers that name a sale or a ticket by id: each refuses another agency's row
// before it writes, while a sale recorded for another agency at the operator's request
// stays the operator's.
TEST_F(DonosTest, EveryOtherWriterByIdRefusesAnotherAgencysRow) {
    enum Dono { kVenda, kPassagem };
    using Args = std::function<json::array(int32_t alvo, int32_t venda, int32_t passagem)>;
    struct Caso {
        const char* metodo;
        Dono dono;  // what `alvo` names
        Args args;
    };
    const Caso casos[] = {
        {"ConfirmarVenda_Id", kVenda, [](int32_t a, int32_t, int32_t) { return json::array{a}; }},
        {"ConfirmarVenda_Id_Valor", kVenda, [](int32_t a, int32_t, int32_t) { return json::array{a, 10.0}; }},
        {"ConfirmarVendaSeccionamento", kVenda, [](int32_t a, int32_t, int32_t) { return json::array{a, 1}; }},
        {"ConfirmarVendaSeccionamentoValor", kVenda,
         [](int32_t a, int32_t, int32_t) { return json::array{a, 1, 10.0}; }},
        {"GravarTransacaoFidelidade", kVenda, [](int32_t a, int32_t, int32_t) { return json::array{a}; }},
        {"GravarVendaItemBPe", kVenda, [](int32_t a, int32_t, int32_t p) { return json::array{a, "", "", "", "", p}; }},
        {"GravarVendaItemECF", kVenda, [](int32_t a, int32_t, int32_t p) { return json::array{a, "", "", "", "", p}; }},
        {"GravarVendaItemReservaPublic", kVenda, [](int32_t a, int32_t, int32_t p) { return json::array{a, p}; }},
        {"IncluirVendaParcelamentoExcecaoItem", kVenda, [](int32_t a, int32_t, int32_t) { return json::array{1, a}; }},
        {"GravarVendaRemarcacao", kVenda,
         [](int32_t a, int32_t, int32_t p) { return json::array{"0001", a, p, 0, 5.0}; }},
        {"GravarVOUCHERInformatizadoECF", kVenda, [](int32_t a, int32_t, int32_t p) { return json::array{p, a}; }},
        {"GravarVOUCHERInformatizadoECF", kPassagem, [](int32_t a, int32_t v, int32_t) { return json::array{a, v}; }},
        {"ClonarPassagemTipoBilhete", kVenda,
         [](int32_t a, int32_t, int32_t p) { return json::array{p, a, "01", "", "", "", ""}; }},
        {"ClonarPassagemTipoBilhete", kPassagem,
         [](int32_t a, int32_t v, int32_t) { return json::array{a, v, "01", "", "", "", ""}; }},
        {"GravarMSGPA50Componente", kPassagem,
         [](int32_t a, int32_t, int32_t) { return json::array{a, 5.0, "Desconto à vista", 5.0}; }},
        {"InformarEmbarqueAlternativo", kPassagem, [](int32_t a, int32_t, int32_t) { return json::array{a, "0120"}; }},
    };
    std::vector<int32_t> vendasAlheias, passagensAlheias;
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.metodo) + (c.dono == kVenda ? " (venda)" : " (passagem)"));
        const int32_t venda = Venda(1), passagem = Passagem("0001");
        const int32_t alvo = c.dono == kVenda ? Venda(kOutraAgencia) : Passagem("0120");
        (c.dono == kVenda ? vendasAlheias : passagensAlheias).push_back(alvo);
        EXPECT_EQ(Erro(c.metodo, c.args(alvo, venda, passagem)), kMsgVendaOutroSeccionamento);
    }
    // Nothing reached another agency's rows.
    for (int32_t v : vendasAlheias) {
        const std::string id = std::to_string(v);
        EXPECT_EQ(Valor("SELECT CONCAT_WS('|', CAST(Confirmada AS SIGNED), "
                        "(SELECT COUNT(*) FROM VRK.VendaItemBPe WHERE Venda_Id = " + id + "), "
                        "(SELECT COUNT(*) FROM VRK.VendaItemReserva WHERE Venda_Id = " + id + "), "
                        "(SELECT COUNT(*) FROM VRK.VendaRemarcacao WHERE Venda_Id = " + id + ")) "
                        "FROM VRK.Venda WHERE Id = " + id),
                  "0|0|0|0")
            << v;
    }
    for (int32_t p : passagensAlheias) {
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.MSGPA50Componente WHERE MSGPA50_Id = " + std::to_string(p)), "0");
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSGPA50EmbarqueAlternativo WHERE MSGPA50_Id = " +
                        std::to_string(p)),
                  "0");
    }

    // The operator's own sale, and one recorded for agency 0120 at the operator's
    // request, take their items.
    const int32_t passagem = Passagem("0001");
    const int32_t solicitada = dados->Inserir("VRK.Venda", {{"Seccionamento_Id", V(kOutraAgencia)},
                                                            {"Seccionamento_Id_Solicitante", V(1)},
                                                            {"Confirmada", V(0)},
                                                            {"Tipo", V("Venda")}});
    for (int32_t v : {Venda(1), solicitada}) {
        Limpeza.push_back("DELETE FROM VRK.VendaItemReserva WHERE Venda_Id = " + std::to_string(v));
        EXPECT_EQ(Erro("GravarVendaItemReservaPublic", {v, passagem}), "") << v;
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.VendaItemReserva WHERE Venda_Id = " + std::to_string(v)), "1");
    }
}

// An item puts a ticket into a sale, and every owner check of a ticket follows the sales
// that hold it: the operator's sale takes in only a ticket that is already his agency's
// (issued by it, or held by a sale it made or asked for), by id or by form. Another
// agency's ticket, one that records no agency, and an id that names no ticket yet write no
// item anywhere.
TEST_F(DonosTest, ItemWritersTakeOnlyTheOperatorsTicketsIntoHisSale) {
    enum Tabela { kBPe, kECF, kImpresso };
    using Args = std::function<json::array(int32_t venda, int32_t passagem, const std::string& bilhete)>;
    struct Caso {
        const char* metodo;
        const char* via;
        Tabela tabela;
        Args args;
    };
    const Caso casos[] = {
        {"GravarVendaItemBPe", "id", kBPe,
         [](int32_t v, int32_t p, const std::string&) { return json::array{v, "", "", "", "", p}; }},
        {"GravarVendaItemBPe", "formulário", kBPe,
         [](int32_t v, int32_t, const std::string& b) { return json::array{v, "82001", "TESTE", "1", b, 0}; }},
        {"GravarVendaItemECF", "id", kECF,
         [](int32_t v, int32_t p, const std::string&) { return json::array{v, "", "", "", "", p}; }},
        {"GravarVendaItemECF", "formulário", kECF,
         [](int32_t v, int32_t, const std::string& b) { return json::array{v, "82001", "TESTE", "1", b, 0}; }},
        {"GravarVendaItem", "formulário", kImpresso,
         [](int32_t v, int32_t, const std::string& b) { return json::array{v, "82001", "TESTE", "1", b}; }},
    };
    const char* const tabelas[] = {"VRK.VendaItemBPe", "VRK.VendaItemECF", "VRK.VendaItem"};
    // A ticket of `agencia` whose number is its id, on the line company's form too.
    auto passagem = [&](const char* agencia) {
        const int32_t id = Passagem(agencia);
        db->ExecSQL("UPDATE DaROD.MSGPA50 SET Empresa = '82001', Bilhete = LPAD(Id, 10, '0') WHERE Id = " +
                    std::to_string(id));
        return std::make_pair(id, Valor("SELECT Bilhete FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(id)));
    };
    auto itens = [&](int32_t passagem) {
        std::string n;
        for (const char* t : tabelas)
            n += (n.empty() ? "" : "|") +
                 Valor(std::string("SELECT COUNT(*) FROM ") + t + " WHERE MSGPA50_Id = " + std::to_string(passagem));
        return n;
    };
    // A sale of agency 0120 that the operator's agency asked for, holding a ticket of 0120.
    const int32_t solicitada = dados->Inserir("VRK.Venda", {{"Seccionamento_Id", V(kOutraAgencia)},
                                                            {"Seccionamento_Id_Solicitante", V(1)},
                                                            {"Confirmada", V(0)},
                                                            {"Tipo", V("Venda")}});
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.metodo) + " por " + c.via);
        const int32_t venda = Venda(1);
        for (const char* t : tabelas) Limpeza.push_back(std::string("DELETE FROM ") + t + " WHERE Venda_Id = " + std::to_string(venda));
        for (const char* agencia : {"0120", ""}) {
            const auto [id, bilhete] = passagem(agencia);
            EXPECT_EQ(Erro(c.metodo, c.args(venda, id, bilhete)), kMsgVendaOutroSeccionamento) << agencia;
            EXPECT_EQ(itens(id), "0|0|0") << agencia;
        }
        if (std::string(c.via) == "id") {
            EXPECT_EQ(Erro(c.metodo, c.args(venda, 2000000000, "")), "Passagem não encontrada no sistema.");
            EXPECT_EQ(itens(2000000000), "0|0|0");
        }
        // The operator's own ticket, and 0120's ticket of the sale his agency asked for.
        const auto propria = passagem("0001");
        const auto pedida = passagem("0120");
        Limpeza.push_back("DELETE FROM VRK.VendaItemBPe WHERE Venda_Id = " + std::to_string(solicitada));
        dados->Inserir("VRK.VendaItemBPe", {{"Venda_Id", V(solicitada)}, {"MSGPA50_Id", V(pedida.first)}});
        for (const auto& [id, bilhete] : {propria, pedida}) {
            EXPECT_EQ(Erro(c.metodo, c.args(venda, id, bilhete)), "") << id;
            EXPECT_EQ(Valor(std::string("SELECT COUNT(*) FROM ") + tabelas[c.tabela] + " WHERE Venda_Id = " +
                            std::to_string(venda) + " AND MSGPA50_Id = " + std::to_string(id)),
                      "1")
                << id;
        }
    }
}

// Open-date vouchers rewrite the ticket and fill the sale their object names and take
// their passengers from an ALP ticket: all three must be the operator's agency's.
TEST_F(DonosTest, OpenDateVouchersNameOnlyTheOperatorsRows) {
    TSessao s;
    s.Usuario_Id = 3002;
    s.Seccionamento_Id = 1;
    s.Seccionamento_Codigo = "0001";
    auto args = [&](const TMSGPA50_v2& m, int32_t quantidade, int32_t alp) {
        return json::array{platform::rpc::TransferToJson(m), platform::rpc::TransferToJson(s), quantidade, alp};
    };
    const TMSGPA50_v2 vazio;
    TMSGPA50_v2 passagemAlheia;
    passagemAlheia.Id = Passagem("0120");
    TMSGPA50_v2 vendaAlheia;
    vendaAlheia.Venda_Id = Venda(kOutraAgencia);
    EXPECT_EQ(Erro("BPe_ConfirmarPassagemEmAberto_Voucher", args(vazio, 1, AlpPassagem(kOutraAgencia))),
              kMsgVendaOutroSeccionamento);
    EXPECT_EQ(Erro("BPe_ConfirmarPassagemEmAberto_Voucher", args(passagemAlheia, 1, 0)), kMsgVendaOutroSeccionamento);
    EXPECT_EQ(Erro("BPe_ConfirmarPassagemEmAberto_Voucher", args(vendaAlheia, 1, 0)), kMsgVendaOutroSeccionamento);
    EXPECT_EQ(Valor("SELECT CONCAT(TRIM(Modelo), '|', CAST(Tarifa AS DECIMAL(12,2))) FROM DaROD.MSGPA50 WHERE Id = " +
                    std::to_string(passagemAlheia.Id)),
              "TESTE|100.00");
    // The operator's own ALP passes the owner check (no voucher asked, nothing written).
    EXPECT_NE(Erro("BPe_ConfirmarPassagemEmAberto_Voucher", args(vazio, 0, AlpPassagem(1))),
              kMsgVendaOutroSeccionamento);
}

// A card-programme movement takes its amount from a confirmed sale of the operator's agency:
// what it was paid, less what was already moved.
TEST_F(DonosTest, CardMovementsComeFromTheConfirmedSale) {
    const int32_t cliente = Cliente();
    const int32_t paga = VendaPaga(1, "100.00", 1, cliente);
    const int32_t aberta = VendaPaga(1, "100.00", 0, cliente);
    const int32_t alheia = VendaPaga(kOutraAgencia, "100.00", 1, cliente);
    const std::string p = std::to_string(paga);
    auto k = [](const char* tipo, int32_t agencia, int32_t venda, double valor) {
        return json::array{tipo, agencia, venda, 0, 0, valor, ""};
    };
    const std::string outraAgencia = "Operação recusada: a sessão pertence a outro seccionamento.";
    struct Caso {
        json::array args;
        std::string erro;  // "" when the call must answer
    };
    const std::vector<Caso> casos = {
        {k("Venda", kOutraAgencia, paga, 10), outraAgencia},
        {k("Venda", 1, alheia, 10), kMsgVendaOutroSeccionamento},
        {k("Venda", 1, aberta, 10),
         "A venda " + std::to_string(aberta) + " não está confirmada: o movimento do cartão usa o valor da venda "
                                               "confirmada."},
        {k("Venda", 1, 0, 10), "Informe a venda do movimento do cartão."},
        {k("Bonus", 1, paga, 10), "Tipo de movimento do cartão inválido: \"Bonus\" (informe Venda, Cancelamento ou Devolução)."},
        {k("Venda", 1, paga, -5), "Valor negativo não é aceito no movimento do cartão: -5,00."},
        {k("Venda", 1, paga, 150), "Valor do movimento do cartão acima do valor da venda " + p + ": no máximo 100,00."},
        {k("Venda", 1, paga, 100), ""},
        {k("Venda", 1, paga, 0.01), "Valor do movimento do cartão acima do valor da venda " + p + ": no máximo 0,00."},
        {k("Devolução", 1, paga, 30), ""},
        {k("Cancelamento", 1, paga, 80), "Valor do movimento do cartão acima do valor da venda " + p + ": no máximo 70,00."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(json::serialize(c.args));
        EXPECT_EQ(Erro("KacardVendaTransacaoCartao", c.args), c.erro);
    }
    EXPECT_EQ(Valor("SELECT GROUP_CONCAT(CONCAT(Tipo, ':', CAST(Valor AS DECIMAL(12,2))) ORDER BY Id) FROM "
                    "VRK.VendaTransacaoCartao WHERE Venda_Id IN (" + p + ", " + std::to_string(aberta) + ", " +
                    std::to_string(alheia) + ")"),
              "Venda:100.00,Devolução:30.00");
}

// A wallet credit is money the company owes: it names the refund it comes from, which must
// stand, be the operator's agency's and the customer's, and not have paid its agency part
// already; it is credited once, within that part. Any other id is refused, however much a
// sale of that number was paid.
TEST_F(DonosTest, WalletCreditsComeOnceFromAStandingRefund) {
    const int32_t cliente = Cliente(), outroCliente = Cliente();
    const int32_t devolucao = Devolucao(1, "50.00", cliente);
    const int32_t alheia = Devolucao(kOutraAgencia, "50.00", cliente);
    const int32_t estornada = Devolucao(1, "50.00", cliente);
    dados->Inserir("VRK.DevolucaoPassagemCancel", {{"DevolucaoPassagem_Id", V(estornada)}});
    const int32_t saldoPago = Devolucao(1, "50.00", cliente);
    dados->Inserir("VRK.DevolucaoPassagemSaldo", {{"DevolucaoPassagem_Id", V(saldoPago)}, {"Valor", V("50.00")}});
    const std::string d = std::to_string(devolucao);
    auto w = [](int32_t pessoa, int32_t agencia, int32_t origem, double valor) {
        return json::array{pessoa, 3002, agencia, origem, "Devolução", valor, 47000.0};
    };
    struct Caso {
        json::array args;
        std::string erro;  // "" when credited
    } casos[] = {
        {w(cliente, kOutraAgencia, devolucao, 10), "Operação recusada: a sessão pertence a outro seccionamento."},
        {w(cliente, 1, 989999999, 10),
         "O crédito na carteira digital vem de uma devolução: a devolução 989999999 não existe."},
        {w(cliente, 1, alheia, 10), "Operação recusada: a devolução pertence a outro seccionamento."},
        {w(cliente, 1, estornada, 10),
         "A devolução " + std::to_string(estornada) + " foi estornada: não gera crédito na carteira digital."},
        {w(cliente, 1, saldoPago, 10),
         "A devolução " + std::to_string(saldoPago) +
             " já pagou ao cliente o valor da agência: não gera crédito na carteira digital."},
        {w(outroCliente, 1, devolucao, 10),
         "A devolução " + d + " é do cliente " + std::to_string(cliente) + ": o crédito vai para a carteira dele."},
        {w(cliente, 1, devolucao, -1), "Valor negativo não é aceito no crédito da carteira digital: -1,00."},
        {w(cliente, 1, devolucao, 50.01),
         "Crédito acima do valor a restituir na agência da devolução " + d + ": no máximo 50,00."},
        {w(cliente, 1, devolucao, 50), ""},
        {w(cliente, 1, devolucao, 0.01), "A devolução " + d + " já foi creditada na carteira digital."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(json::serialize(c.args));
        EXPECT_EQ(Erro("GravarCreditoCarteiraDigital", c.args), c.erro);
    }
    EXPECT_EQ(Valor("SELECT GROUP_CONCAT(CONCAT(I.Referencia_Id, ':', CAST(I.Valor AS DECIMAL(12,2)), ':', I.Utilizado)) "
                    "FROM VRK.CarteiraDigitalItem I JOIN VRK.CarteiraDigital C ON C.Id = I.CarteiraDigital_Id "
                    "WHERE C.Pessoa_Id IN (" + std::to_string(cliente) + ", " + std::to_string(outroCliente) + ")"),
              d + ":50.00:Não");
}

// Two terminals take money from one sale (or refund) at once: the row's lock lets one
// through and shows the other what the first took.
TEST_F(DonosTest, TwoTerminalsTakingFromOneSaleGetItOnce) {
    struct Caso {
        const char* metodo;
        // The call on the sale or the refund (`origem`) that holds the money.
        std::function<json::array(int32_t origem, int32_t cliente)> args;
        const char* tabela;  // where the amount lands
        const char* recusa;  // what the second terminal hears
        bool daDevolucao;    // the money is a refund's, not a sale's
    } casos[] = {
        {"KacardVendaTransacaoCartao",
         [](int32_t v, int32_t) { return json::array{"Venda", 1, v, 0, 0, 60.0, ""}; },
         "SELECT CAST(IFNULL(SUM(Valor), 0) AS DECIMAL(12,2)) FROM VRK.VendaTransacaoCartao WHERE Venda_Id = ",
         "no máximo 40,00", false},
        {"GravarCreditoCarteiraDigital",
         [](int32_t d, int32_t c) { return json::array{c, 3002, 1, d, "Devolução", 60.0, 47000.0}; },
         "SELECT CAST(IFNULL(SUM(Valor), 0) AS DECIMAL(12,2)) FROM VRK.CarteiraDigitalItem WHERE Referencia_Id = ",
         "já foi creditada", true},
    };
    auto outro = OutroTerminal();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.metodo);
        for (int rodada = 0; rodada < 3; ++rodada) {
            const int32_t cliente = Cliente();
            const int32_t venda = c.daDevolucao ? Devolucao(1, "100.00", cliente) : VendaPaga(1, "100.00", 1, cliente);
            std::atomic<int> aceitos{0}, recusados{0};
            std::mutex m;
            std::string outrosErros;  // guarded by m
            std::vector<std::thread> terminais;
            for (velumar::test::RpcClient* t : {&Pdv, outro.get()})
                terminais.emplace_back([&, t] {
                    std::string erro;
                    try {
                        t->Call("TSMVendas", c.metodo, c.args(venda, cliente));
                        ++aceitos;
                        return;
                    } catch (const velumar::test::RpcError& e) {
                        if (e.Message.find(c.recusa) != std::string::npos) {
                            ++recusados;
                            return;
                        }
                        erro = e.Message;
                    } catch (const std::exception& e) {
                        erro = e.what();
                    }
                    std::lock_guard<std::mutex> l(m);
                    outrosErros += "\n  " + erro;
                });
            for (auto& t : terminais) t.join();
            EXPECT_EQ(aceitos.load(), 1) << "other errors:" << outrosErros;
            EXPECT_EQ(recusados.load(), 1) << "other errors:" << outrosErros;
            EXPECT_EQ(Valor(c.tabela + std::to_string(venda)), "60");
        }
    }
    outro->Close();
}

// A discount is recorded in the operator's name, on a ticket of its agency, within the
// ticket's priced fare; each refused call leaves the ticket without discount rows.
TEST_F(DonosTest, DiscountsTakeTheOperatorsTicketAndStayWithinItsFare) {
    const double quando = platform::EncodeDateTime(2026, 12, 1, 14, 35, 10).Value;
    auto args = [&](const std::string& bilhete, const char* agencia, const char* agente, double recurso,
                    double efetivo, double limite) {
        return json::array{"82001", "TESTE", "1", bilhete, agencia, agente, "Passageiro", "11 5555-0000", quando,
                           true, recurso, efetivo, 0.0, limite, 0.0, ""};
    };
    struct Caso {
        const char* nome;
        const char* dono;     // agency of the ticket ("": a number no ticket has)
        const char* agencia;  // the agency and agent the call names
        const char* agente;
        double recurso, efetivo, limite;
        std::string erro;        // "" when recorded
        const char* gravado;     // the ticket's items after the call
    } casos[] = {
        {"own ticket", "0001", "0001", "3001", 0, 12.5, 0, "", "Efetivo:12.50"},
        {"all three up to the fare", "0001", "0001", "3001", 60, 30, 10, "", "Recurso:60.00,Efetivo:30.00,Limite:10.00"},
        {"another agency's ticket", "0120", "0001", "3001", 0, 12.5, 0, kMsgVendaOutroSeccionamento, ""},
        {"another agency named", "0001", "0120", "3001", 0, 12.5, 0,
         "Operação recusada: a sessão pertence a outro seccionamento.", ""},
        {"another agent named", "0001", "0001", "7777", 0, 12.5, 0,
         "Operação recusada: a sessão pertence a outro usuário.", ""},
        {"negative amount", "0001", "0001", "3001", 0, -5, 0,
         "Valor negativo não é aceito no desconto da passagem: -5,00.", ""},
        {"above the fare", "0001", "0001", "3001", 60, 30, 10.01,
         "Desconto acima da tarifa da passagem: no máximo 100,00.", ""},
        {"one kind above the fare", "0001", "0001", "3001", 150, 0, 0,
         "Desconto acima da tarifa da passagem: no máximo 100,00.", ""},
        {"no such ticket", "", "0001", "3001", 0, 12.5, 0, "Passagem não encontrada: 82001 TESTE 1 ", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto [bilhete, chave] = PassagemComDesconto(*c.dono ? c.dono : "0001");
        const std::string alvo = *c.dono ? bilhete : "9" + bilhete.substr(1);
        const std::string erro = Erro("DescontoPassagem", args(alvo, c.agencia, c.agente, c.recurso, c.efetivo, c.limite));
        if (c.erro.empty()) EXPECT_EQ(erro, "");
        else EXPECT_EQ(erro.substr(0, c.erro.size()), c.erro) << erro;
        EXPECT_EQ(Valor("SELECT IFNULL(GROUP_CONCAT(CONCAT(Tipo, ':', ValorDesconto) ORDER BY Id), '') "
                        "FROM DaROD.DescontoItem WHERE " + chave),
                  c.gravado);
    }
}

// Another terminal holds the ticket's discount row past the lock wait: recording the
// discount again waits its turn and lands in a new round instead of failing.
TEST_F(DonosTest, ADiscountRecordedAgainRunsAgainAfterALostLock) {
    const auto ticket = PassagemComDesconto("0001");
    const std::string& bilhete = ticket.first;
    const std::string& chave = ticket.second;
    auto args = [&](double efetivo) {
        return json::array{"82001", "TESTE",      "1",  bilhete, "0001", "3001", "Passageiro", "11 5555-0000",
                           platform::EncodeDateTime(2026, 12, 1, 14, 35, 10).Value, true, 0.0, efetivo, 0.0, 0.0,
                           0.0,     ""};
    };
    EXPECT_EQ(Erro("DescontoPassagem", args(12.5)), "");
    EXPECT_EQ(ComBloqueioAteNovaRodada("SELECT Id FROM DaROD.DescontoItem WHERE " + chave + " FOR UPDATE",
                                       "SET ValorDesconto", [&] { return Erro("DescontoPassagem", args(20)); }),
              "");
    EXPECT_EQ(Valor("SELECT GROUP_CONCAT(CONCAT(Tipo, ':', ValorDesconto)) FROM DaROD.DescontoItem WHERE " + chave),
              "Efetivo:20.00");
}

// A sale takes in a reservation made at the operator's agency or at a digital agency,
// whose reservations every agency may sell; never another agency's own.
TEST_F(DonosTest, ASaleTakesOnlyReservationsItMaySell) {
    const std::string digital = dados->Codigo("G");
    const int32_t idDigital = dados->Inserir("VRK.Seccionamento", {{"Codigo", V(digital)}, {"Nome", V("Agência digital")}});
    velumar::test::ParametrosRestaurados parametros;
    parametros.Guardar("AgenciaDigital");
    db->ExecSQL("INSERT IGNORE INTO Parametro (Nome, Valor) VALUES ('AgenciaDigital', 'S')");
    dados->Inserir("VRK.ParametroSeccionamento",
                   {{"Parametro_Id", V(std::stoi(Valor("SELECT Id FROM Parametro WHERE Nome = 'AgenciaDigital'")))},
                    {"Seccionamento_Id", V(idDigital)}});
    struct Caso {
        std::string agencia;  // where the reservation was made
        std::string erro;
    } casos[] = {
        {"0001", ""},
        {digital, ""},
        {"0120", kMsgVendaOutroSeccionamento},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.agencia);
        const int32_t venda = Venda(1), reserva = Passagem(c.agencia.c_str());
        Limpeza.push_back("DELETE FROM VRK.VendaItemReserva WHERE Venda_Id = " + std::to_string(venda));
        EXPECT_EQ(Erro("GravarVendaItemReservaPublic", {venda, reserva}), c.erro);
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.VendaItemReserva WHERE Venda_Id = " + std::to_string(venda)),
                  c.erro.empty() ? "1" : "0");
    }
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
        if (*c.erro) {
            EXPECT_EQ(Valor("SELECT CAST(Tarifa AS DECIMAL(12,2)) FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(id)), "100");
        }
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

// What a caller sends to be logged is bounded per minute and per user, across every
// writer of caller text, so one operator cannot rotate out the files of another (nor, by
// naming their folders, the server's own logs); another user's quota is untouched.
TEST_F(DonosTest, CallerLogTextIsBoundedPerMinuteAndUser) {
    logarquivo::DefinirCotaChamador(16 * 1024);
    struct Restaurar {
        ~Restaurar() { logarquivo::DefinirCotaChamador(logarquivo::kCotaChamadorPadrao); }
    } restaurar;
    platform::rpc::Principal operador = Operador;
    operador.Usuario_Id = 3004;  // the seed's plain operator, whose quota no other test spends
    operador.Usuario_Login = "operador";
    velumar::test::RpcClient c;
    Conectar(c, operador);
    const std::string pasta = "logcota" + dados->Codigo("");
    const std::string texto(3000, 'x');
    const std::string recusa = "Limite de texto de log atingido: no máximo 16 KiB por minuto para cada usuário; "
                               "texto não gravado.";
    const std::vector<std::pair<const char*, json::array>> escritores = {
        {"GravarLog", {texto}},
        {"LogHTTP", {"tag", texto}},
        {"Log", {texto, pasta + "/x.txt"}},
        {"LogArquivo", {"Operacao", texto, "operador"}},
    };
    // Five texts fit a minute's 16 KiB; a minute that turns meanwhile gives five more.
    int aceitos = 0;
    std::string erro;
    for (int i = 0; i < 12 && erro.empty(); ++i) {
        const auto& [metodo, args] = escritores[size_t(i) % escritores.size()];
        erro = Erro(c, metodo, args);
        if (erro.empty()) ++aceitos;
    }
    EXPECT_EQ(erro, recusa);
    EXPECT_GE(aceitos, 5);
    EXPECT_LE(aceitos, 10);
    EXPECT_EQ(Erro("GravarLog", {"outro usuário"}), "") << "each user has a quota of its own";
    for (const char* reservada : {"Log/x.txt", "LogServidor/x.txt", "log/x.txt"})
        EXPECT_EQ(Erro("Log", {"texto", reservada}),
                  std::string("Caminho de log reservado aos logs do servidor: ") + reservada);
    // A "." or empty segment would reach the same folders by another spelling.
    for (const char* torta : {"./Log/x.txt", "Log//x.txt"})
        EXPECT_EQ(Erro("Log", {"texto", torta}), std::string("Caminho de log fora da pasta da instância: ") + torta);
    // The operation log is named after the program, beside it.
    const std::string operacoes = std::filesystem::read_symlink("/proc/self/exe").stem().string() + ".log";
    EXPECT_EQ(Erro("Log", {"texto", operacoes}), "Caminho de log reservado aos logs do servidor: " + operacoes);
    std::error_code ec;
    std::filesystem::remove_all(ExeFolder() + pasta, ec);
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
    Limpeza.Primeiro("DELETE FROM VRK.CupomDescontoItem WHERE CupomDesconto_Id = " + std::to_string(cupom));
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

// The same attacks through the web entry: the web platform sells for every agency, so no
// owner check binds it, but the bounds on amounts and sizes hold for it as for a
// terminal, and it may still act on any agency's ticket.
TEST_F(DonosTest, TheSameAttacksThroughTheWebEntry) {
    const velumar::test::CredenciaisWeb web = velumar::test::GarantirCredenciaisWeb(*db);
    auto rest = [&](const std::string& metodo, const json::array& args) {
        return velumar::test::HttpPost(Servidor->PortaHTTPEscuta(), "/datasnap/rest/TSMVendas/" + metodo,
                                       json::serialize(args), velumar::test::BasicAuth(web.Usuario, web.Senha));
    };
    const int32_t alheia = Passagem("0120");
    Limpeza.push_back("DELETE FROM VRK.MSGPA50Componente WHERE MSGPA50_Id = " + std::to_string(alheia));
    const int32_t venda = Venda(kOutraAgencia);
    dados->Inserir("VRK.VendaItemBPe", {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(alheia)}});
    const int32_t cliente = Cliente();
    struct Caso {
        const char* metodo;
        json::array args;
        std::string erro;
    };
    const std::vector<Caso> casos = {
        {"ReduzirTarifaPassagem", {alheia, 150.0}, "Percentual de redução inválido: informe um valor entre 0 e 100."},
        {"GravarTarifaRequisitada", {alheia, 150.0, 0.0, 0.0, 0.0, 0.0},
         "Tarifa inválida: informe um valor entre 0 e a tarifa da passagem (100)."},
        {"FinalizarVenda", {venda},
         "Venda " + std::to_string(venda) + " sem pagamento registrado: não é possível finalizá-la."},
        {"LogHTTP", {"tag", std::string(8 * 1024, 'x')}, "Texto de log acima de 4 KiB: não gravado."},
        {"KacardVendaTransacaoCartao", {"Venda", 1, venda, 0, 0, -5.0, ""},
         "Valor negativo não é aceito no movimento do cartão: -5,00."},
        {"GravarCreditoCarteiraDigital", {cliente, 3002, 1, venda, "Devolução", -1.0, 47000.0},
         "Valor negativo não é aceito no crédito da carteira digital: -1,00."},
        {"BPe_ConfirmarPassagemEmAberto_Voucher",
         {platform::rpc::TransferToJson(TMSGPA50_v2()), platform::rpc::TransferToJson(TSessao()), 300, 0},
         "Quantidade de vouchers inválida: no máximo 100 por operação."},
        {"DescontoPassagem",
         {"82001", "TESTE", "1", "0000000001", "0120", "", "", "", 47000.0, true, 0.0, -5.0, 0.0, 0.0, 0.0, ""},
         "Valor negativo não é aceito no desconto da passagem: -5,00."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.metodo);
        const auto r = rest(c.metodo, c.args);
        EXPECT_NE(r.Status, 200);
        EXPECT_NE(r.Corpo.find(c.erro), std::string::npos) << r.Corpo;
    }
    EXPECT_EQ(Valor("SELECT CAST(Tarifa AS DECIMAL(12,2)) FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(alheia)),
              "100");
    EXPECT_EQ(Valor("SELECT CAST(Confirmada AS SIGNED) FROM VRK.Venda WHERE Id = " + std::to_string(venda)), "0");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.VendaTransacaoCartao WHERE Venda_Id = " + std::to_string(venda)), "0");
    // Within the bounds the web platform writes on agency 0120's ticket.
    const auto r = rest("ReduzirTarifaPassagem", {alheia, 10.0});
    EXPECT_EQ(r.Status, 200) << r.Corpo;
    EXPECT_EQ(Valor("SELECT CAST(Tarifa AS DECIMAL(12,2)) FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(alheia)),
              "90");
}

// An item written under a sale id that names no sale (one the database handed out and
// that was deleted, so no sale takes it again) would belong to whichever sale takes the id
// later, another agency's as likely as not: each item writer refuses it and writes nothing,
// while the operator's own sale takes the item.
TEST_F(DonosTest, ItemsUnderASaleIdNamingNoSaleAreRefused) {
    Vincular(3004, "operador");  // a plain operator of agency 0001
    const int32_t nenhuma = Venda(1);
    db->ExecSQL("DELETE FROM VRK.Venda WHERE Id = " + Id(nenhuma));
    const struct Caso {
        const char* metodo;
        const char* tabela;
        bool propria;  // the own sale's item is written by id (GravarVendaItem's needs a printed form)
    } casos[] = {
        {"GravarVendaItem", "VendaItem", false},
        {"GravarVendaItemBPe", "VendaItemBPe", true},
        {"GravarVendaItemECF", "VendaItemECF", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.metodo);
        const int32_t passagem = Passagem("0001");
        const std::string bilhete = Valor("SELECT TRIM(Bilhete) FROM DaROD.MSGPA50 WHERE Id = " + Id(passagem));
        auto args = [&](int32_t venda) {
            return std::string(c.metodo) == "GravarVendaItem" ? json::array{venda, "82001", "TESTE", "1", bilhete}
                                                               : json::array{venda, "", "", "", "", passagem};
        };
        auto itens = [&](int32_t venda) {
            return Valor("SELECT COUNT(*) FROM VRK." + std::string(c.tabela) + " WHERE Venda_Id = " + Id(venda));
        };
        Limpeza.push_back("DELETE FROM VRK." + std::string(c.tabela) + " WHERE Venda_Id = " + Id(nenhuma));
        const std::string erro = Erro(c.metodo, args(nenhuma));
        EXPECT_EQ(erro.rfind("Operação recusada:", 0), 0u) << erro;
        EXPECT_EQ(itens(nenhuma), "0");
        if (!c.propria) continue;
        const int32_t propria = Venda(1);
        Limpeza.push_back("DELETE FROM VRK." + std::string(c.tabela) + " WHERE Venda_Id = " + Id(propria));
        EXPECT_EQ(Erro(c.metodo, args(propria)), "");
        EXPECT_EQ(itens(propria), "1");
    }
}

// A history line or a requisition link written on another agency's sale, ALP or user is
// that agency's record falsified: each is refused and nothing is written, while the same
// write on the operator's own rows passes.
TEST_F(DonosTest, HistoryAndRequisitionLinksOnAnotherAgencysRowsAreRefused) {
    Vincular(3004, "operador");  // a plain operator of agency 0001
    const std::string marca = dados->Codigo("H");
    Limpeza.push_back("DELETE FROM Historico.Historico WHERE Usuario = 3004 AND Valor = '" + marca + "'");
    // A requisition ALP of agency id `agencia` with one passage; the passage's id.
    auto alpRequisitada = [&](int32_t agencia) {
        const int32_t requisicao = dados->Inserir("VRK.Requisicao", {{"Confirmada", V(1)}});
        Limpeza.push_back("DELETE FROM VRK.AlpRequisicao WHERE Requisicao_Id = " + Id(requisicao));
        const int32_t alp = dados->Inserir("VRK.Alp", {{"Tipo", V("Requisitada")},
                                                       {"Requisicao_Id", V(requisicao)},
                                                       {"Seccionamento_Id_AgenciaEmitente", V(agencia)}});
        return std::pair{alp, dados->Inserir("VRK.ALPPassagem", {{"ALP_Id", V(alp)}})};
    };
    // A user of agency id `agencia`.
    auto usuario = [&](int32_t agencia) {
        const int32_t u = Usuario(0);
        db->ExecSQL("UPDATE VRK.Usuarios SET Seccionamento_Id = " + Id(agencia) + " WHERE IdUser = " + Id(u));
        return u;
    };
    struct Caso {
        const char* nome;
        std::function<int32_t(int32_t agencia)> alvo;  // the row of that agency written on
        std::function<std::string(int32_t)> chamar;    // the call's error text
        std::function<std::string(int32_t)> escrito;   // what the call wrote on the row
    };
    auto historico = [&](const char* entidade, const char* atributo) {
        return [=, this](int32_t chave) {
            return Erro("LogHistorico", {"Alteração", entidade, atributo, marca, chave, 1, 3004});
        };
    };
    auto linhas = [&](const char* entidade) {
        return [=, this](int32_t chave) {
            return Valor(std::string("SELECT COUNT(*) FROM Historico.Historico WHERE Entidade = '") + entidade +
                         "' AND Chave = " + Id(chave) + " AND Valor = '" + marca + "'");
        };
    };
    std::map<int32_t, int32_t> passagemDoAlp;
    const Caso casos[] = {
        {"uma linha no histórico da venda", [&](int32_t a) { return Venda(a); }, historico("Venda", "Confirmada"),
         linhas("Venda")},
        {"uma permissão forjada no histórico do usuário", usuario,
         historico("Permissoes", "Habilitou actAdministrarUsuarios"), linhas("Permissoes")},
        {"o vínculo de requisição do ALP",
         [&](int32_t a) {
             const auto [alp, passagem] = alpRequisitada(a);
             passagemDoAlp[alp] = passagem;
             return alp;
         },
         [&](int32_t alp) { return Erro("ValidarAlpRequisicao", {alp}); },
         [&](int32_t alp) {
             return Valor("SELECT COUNT(*) FROM VRK.AlpRequisicao WHERE AlpPassagem_Id = " + Id(passagemDoAlp[alp]));
         }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const int32_t alheio = c.alvo(kOutraAgencia);
        const std::string erro = c.chamar(alheio);
        EXPECT_EQ(erro.rfind("Operação recusada:", 0), 0u) << erro;
        EXPECT_EQ(c.escrito(alheio), "0");
        const int32_t proprio = c.alvo(1);
        EXPECT_EQ(c.chamar(proprio), "");
        EXPECT_EQ(c.escrito(proprio), "1");
    }
}

}  // namespace
}  // namespace vendastest
