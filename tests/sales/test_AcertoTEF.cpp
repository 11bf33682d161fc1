// TEF settlement over TCP against the private database: the multi-payment settlement of a
// sale (plans, masked card transaction, links, all or nothing when an element is empty,
// not a settlement or worth nothing), the single-transaction writers (wallet payments,
// debit and credit plans, the reused transaction), the operator's own agency and sale as
// the only ones a settlement reaches, and the credit-card test of a substituted ticket's
// first sale; a settlement above zero, of a row that exists, within what the row still
// has to settle, once when two terminals race.
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "VendasTeste.h"
#include "base/KaUtils.h"
#include "base/uTipo_Pagamento.h"
#include "host/uDonoVenda.h"
#include "platform/rpc/Transfer.h"

namespace vendastest {
namespace {

// Checks the settlement calls of the sales server from outside: the helpers write sales, tickets,
// ALPs and parcels straight to the database, build the transfer objects a terminal would send, and
// read the resulting rows back with SQL. A test usually goes from Venda() to Nsu(), then
// Elemento() or Transacao(), a call through Erro(), Lista() or Chamar(), and last Um(). The
// helpers share contador, which keeps NSUs and ticket numbers apart, and the clean-up list, which
// runs in the order written. A sale is therefore created before the NSUs that settle it, so that
// its plan links are removed before the transactions.
class AcertoTEFTest : public VendasTest {
protected:
    // A sale of the operator's agency worth `pago` by its recorded payment (nullptr: no
    // payment, worth nothing until a ticket is added).
    int32_t Venda(const char* pago = "500.00") {
        // Seccionamento_Id 1 makes the sale the operator's own, which a settlement requires. The
        // default payment of 500.00 leaves room for tests that settle one sale several times, such
        // as four transactions of 80 (320 in all).
        const int32_t v =
            dados->Inserir("Venda", {{"Confirmada", V(0)}, {"Tipo", V("Venda")}, {"Seccionamento_Id", V(1)}});
        const std::string id = std::to_string(v);
        if (pago) dados->Inserir("VendaPagamento", {{"Venda_Id", V(v)}, {"Tipo", V("Dinheiro")}, {"Valor", V(pago)}});
        // These three statements depend on their order. The first two find the plan ids through
        // VendaPlanoAcerto, so that table is emptied last; emptied earlier, it would leave the
        // plans and their transaction links behind with nothing to find them by.
        Limpeza.push_back("DELETE FROM VRK.PlanoAcertoTEF WHERE PlanoAcerto_Id IN (SELECT PlanoAcerto_Id FROM "
                          "VRK.VendaPlanoAcerto WHERE Venda_Id = " + id + ")");
        Limpeza.push_back("DELETE FROM VRK.PlanoAcerto WHERE Id IN (SELECT PlanoAcerto_Id FROM VRK.VendaPlanoAcerto "
                          "WHERE Venda_Id = " + id + ")");
        Limpeza.push_back("DELETE FROM VRK.VendaPlanoAcerto WHERE Venda_Id = " + id);
        return v;
    }
    // An NSU of this test process; its transactions are removed at the end.
    std::string Nsu() {
        // The process id keeps parallel test processes apart and the counter keeps the NSUs of one
        // test apart: process 4711 gets T4711-1, then T4711-2. The counter belongs to the fixture
        // object, so it starts again with the next test, after this one's rows have been removed.
        const std::string n = "T" + std::to_string(::getpid()) + "-" + std::to_string(++contador);
        // The AcertoTEFPIX rows are found through their transaction's NSU, so they must go before
        // the AcertoTEF rows do.
        Limpeza.push_back("DELETE FROM VRK.AcertoTEFPIX WHERE AcertoTEF_Id IN (SELECT Id FROM VRK.AcertoTEF WHERE "
                          "NSU = '" + n + "')");
        Limpeza.push_back("DELETE FROM VRK.AcertoTEF WHERE NSU = '" + n + "'");
        return n;
    }
    // The TEF fields are filled for cash too, with an empty NSU by default. ValorPago stays at the
    // default of TAcerto, and the caller that pays an ALP or a parcel passes sale 0 and then sets
    // TipoModulo and the matching id.
    TAcerto Elemento(int32_t venda, TTipoAcertoTEF tipo, double valor, int plano, const std::string& nsu = "") {
        TAcerto a;
        a.Venda_Id = venda;
        a.PlanoPagto_Id = plano;
        a.TipoAcerto = tipo;
        a.TipoModulo = mdVenda;
        a.Agencia = "0001";
        a.Valor = valor;
        a.TEF.NSU = nsu;
        a.TEF.NSUComprovante = nsu;
        a.TEF.Modalidade = "1003";
        a.TEF.Bandeira = "01";
        a.TEF.Rede = "99";
        a.TEF.NumeroCartao = "4111111111111111";
        a.TEF.QtdParcela = 3;
        return a;
    }
    // The value is 80 unless the caller changes it, and the card number is filled whatever the
    // description says. A test can therefore tell that a writer dropped the number rather than
    // never having received it.
    TAcertoTEFNew Transacao(int32_t venda, const std::string& nsu, const std::string& descricao, bool debito) {
        TAcertoTEFNew t;
        t.Descricao = descricao;
        t.Venda_Id = venda;
        t.NSU = nsu;
        t.NSUComprovante = nsu;
        t.Modalidade = "20";
        t.NumeroCartao = "5500000000000004";
        t.CodigoAutorizacao = "A1";
        t.Valor = 80;
        t.Agencia = "0001";
        t.eDebito = debito;
        return t;
    }
    // Answers the first column of the first row as text. No row and a NULL value both come back as
    // "NULL", so a test that expects "NULL" needs another check to show that the row exists.
    std::string Um(const std::string& sql) {
        platform::Query q(db.get());
        q.SetSQL(sql);
        q.Open();
        return q.IsEmpty() || q.Fields(0).IsNull() ? std::string("NULL") : q.Fields(0).AsString();
    }
    // A ticket of the sale worth fare plus boarding fee.
    void Bilhete(int32_t venda, const char* tarifa, const char* taxa, const char* situacao = "N") {
        // Each process gets a block of 100 numbers and the shared counter picks one inside it:
        // process 12345 with counter 1 gives 862000000 + 1234500 + 1 = 863234501. A test must draw
        // fewer than 100 values from the counter to stay inside its block.
        const std::string numero = std::to_string(++contador + 862000000 + (::getpid() % 20000) * 100);
        const int32_t p = dados->Inserir("DaRod.MSGPA50", {{"Codigo", V("00001")}, {"Empresa", V("00001")},
                                                           {"Modelo", V("       BPE")}, {"Serie", V("    1")},
                                                           {"Bilhete", V(PadZeros(numero, 10))}, {"TipoBilh", V("01")},
                                                           {"SitBilh", V(situacao)}, {"Tarifa", V(tarifa)},
                                                           {"TaxaEmb", V(taxa)}});
        // This link is what makes the ticket count towards the sale's value; the ticket row itself
        // does not name the sale.
        dados->Inserir("VendaItemBPe", {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(p)}});
    }
    // A plan already settled on the sale.
    void Acertado(int32_t venda, const char* valor) {
        // Written directly, without a call to the server and without a TEF transaction, so a test
        // can start from a partly settled sale. Nothing here checks the amount against what the
        // sale is worth.
        const int32_t plano = dados->Inserir("PlanoAcerto", {{"PlanoPagto_Id", V(10)}, {"Valor", V(valor)}});
        dados->Inserir("VendaPlanoAcerto", {{"Venda_Id", V(venda)}, {"PlanoAcerto_Id", V(plano)}});
    }
    // An ALP issued at `agencia` with one itinerary of `quantidade` fares of `tarifa`.
    int32_t Alp(int32_t agencia, int quantidade, const char* tarifa) {
        const int32_t alp = dados->Inserir("VRK.ALP", {{"Seccionamento_Id_AgenciaEmitente", V(agencia)}});
        // The itinerary gives the ALP its value: 2 fares of 20.00 make it worth 40.00, the most
        // that may be settled on it.
        dados->Inserir("VRK.ALPPassagem", {{"ALP_Id", V(alp)}, {"Quantidade", V(quantidade)}, {"Tarifa", V(tarifa)}});
        const std::string id = std::to_string(alp);
        // As with a sale, the plans go before the links through which they are found.
        Limpeza.push_back("DELETE FROM VRK.PlanoAcerto WHERE Id IN (SELECT PlanoAcerto_Id FROM VRK.ALPPlanoAcerto "
                          "WHERE ALP_Id = " + id + ")");
        Limpeza.push_back("DELETE FROM VRK.ALPPlanoAcerto WHERE ALP_Id = " + id);
        return alp;
    }
    // A parcel issued at `agencia` by the demo operator with its tariff.
    int32_t Encomenda(int32_t agencia, const char* tarifa) {
        // ValorTarifa is the value that bounds the parcel's settlement, so a tariff of 36 accepts
        // 36 and refuses more.
        const int32_t e = dados->Inserir(
            "VRK.Encomenda", {{"DataRegistro", V("2027-06-14")}, {"HoraRegistro", V("09:00:00")},
                              {"Seccionamento_Id_AgenciaEmitente", V(agencia)}, {"Pessoa_Id_AgenteEmitente", V(3001)},
                              {"Pessoa_Id_Remetente", V(70001)}, {"Confirmada", V(1)}, {"ValorTarifa", V(tarifa)}});
        const std::string id = std::to_string(e);
        Limpeza.push_back("DELETE FROM VRK.PlanoAcerto WHERE Id IN (SELECT PlanoAcerto_Id FROM "
                          "VRK.EncomendaPlanoAcerto WHERE Encomenda_Id = " + id + ")");
        Limpeza.push_back("DELETE FROM VRK.EncomendaPlanoAcerto WHERE Encomenda_Id = " + id);
        return e;
    }
    // Settles a list of one element for company 00001 and answers the error text, "" when the
    // settlement went through. Refusals that name a position therefore say "acerto 1".
    std::string Lista(const TAcerto& a) {
        json::array lista;
        lista.push_back(platform::rpc::TransferToJson(a));
        return Erro("AcertoTEF_PorEmpresa", {"00001", lista});
    }
    // What a sale has settled: its plans' total.
    std::string AcertadoNaVenda(int32_t venda) {
        // Counts plans, not transactions, so a transaction reported without a plan does not show
        // here. COALESCE turns a sale without plans into 0. The sum comes back without trailing
        // zeros ("33"), unlike the amounts joined by CONCAT in the SQL ("50.00").
        return Um("SELECT COALESCE(SUM(P.Valor), 0) FROM VRK.VendaPlanoAcerto VP JOIN VRK.PlanoAcerto P "
                  "ON P.Id = VP.PlanoAcerto_Id WHERE VP.Venda_Id = " + std::to_string(venda));
    }
    // Shared by Nsu(), Bilhete() and the substitution test, which all increment it before use, so
    // the first value is 1 and no value is drawn twice in a test.
    int contador = 0;
};

TEST_F(AcertoTEFTest, SettlementOfASaleKeepsEveryPaymentWithTheCardMasked) {
    const int32_t venda = Venda();
    const std::string nsu = Nsu();
    json::array lista;
    lista.push_back(platform::rpc::TransferToJson(Elemento(venda, acDinheiro, 50, 10)));
    TAcerto cartao = Elemento(venda, acCartao, 30, 14, nsu);
    cartao.ValorPago = 0;  // kept as the value due
    lista.push_back(platform::rpc::TransferToJson(cartao));
    auto r = ChamarTudo("AcertoTEF_PorEmpresa", {"00001", lista});
    EXPECT_EQ(r.Result, json::value(true));
    ASSERT_FALSE(r.Out.empty());
    EXPECT_EQ(r.Out[0], json::value(1000));

    const std::string v = std::to_string(venda);
    // Ordering by plan id shows the plans in the order they were written, which follows the list.
    // The card's second amount is 30.00 although the element sent ValorPago 0, so the value due
    // took its place.
    EXPECT_EQ(Um("SELECT GROUP_CONCAT(CONCAT(P.PlanoPagto_Id, ':', P.Valor, ':', P.ValorPago) ORDER BY P.Id) FROM "
                 "VRK.VendaPlanoAcerto VP JOIN VRK.PlanoAcerto P ON P.Id = VP.PlanoAcerto_Id WHERE VP.Venda_Id = " + v),
              "10:50.00:50.00,14:30.00:30.00");
    // Of 4111111111111111 only the first six digits are kept. A second transaction with this NSU
    // would add a comma and another group to the text, so the comparison also proves that there is
    // exactly one.
    EXPECT_EQ(Um("SELECT GROUP_CONCAT(CONCAT(NumeroCartao, '|', QtdParcela, '|', GrupoTEF_Id, '|', SubGrupoTEF_Id, "
                 "'|', BandeiraTEF_Id, '|', RedeTEF_Id)) FROM VRK.AcertoTEF WHERE NSU = '" + nsu + "'"),
              "4111 11** **** ****|3|86001|86002|86001|1");
    // The cash element carries no NSU, so the single link counted here is the one between the
    // card's plan and its transaction.
    EXPECT_EQ(Um("SELECT COUNT(*) FROM VRK.PlanoAcertoTEF PT JOIN VRK.AcertoTEF T ON T.Id = PT.AcertoTEF_Id "
                 "WHERE T.NSU = '" + nsu + "'"),
              "1");
}

// An element that cannot be settled undoes the elements before it.
TEST_F(AcertoTEFTest, BadElementLeavesNothing) {
    struct Caso {
        const char* nome;
        json::value segundo;
        const char* erro;
    };
    const int32_t venda = Venda();
    // Valid but for its value of 0, so the refusal can come from nothing else.
    json::value semValor = platform::rpc::TransferToJson(Elemento(venda, acDinheiro, 0, 10));
    // A transfer object of another class: it reads as an object, but its type is not the one the
    // list takes.
    json::value outroTipo = platform::rpc::TransferToJson(Transacao(venda, "X", "Credito", false));
    const std::vector<Caso> casos = {
        {"sem valor", semValor, "Erro ao finalizar acerto: Acerto TEF sem valor"},
        {"nulo", nullptr, "Erro ao finalizar acerto: o acerto 2 está vazio."},
        {"outro objeto", outroTipo, "Erro ao finalizar acerto: o acerto 2 não é um TAcerto."},
    };
    // The cases share one sale. A plan left behind by one case would also make the counts of the
    // following cases fail.
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string nsu = Nsu();
        json::array lista;
        // The good element comes first on purpose. With the bad one in front the call would stop
        // before writing anything, and the counts below would not show that earlier writes are
        // undone. It also makes the refused element number 2 in the message.
        lista.push_back(platform::rpc::TransferToJson(Elemento(venda, acCartao, 30, 14, nsu)));
        lista.push_back(c.segundo);
        EXPECT_EQ(Erro("AcertoTEF_PorEmpresa", {"00001", lista}), c.erro);
        EXPECT_EQ(Um("SELECT COUNT(*) FROM VRK.VendaPlanoAcerto WHERE Venda_Id = " + std::to_string(venda)), "0");
        EXPECT_EQ(Um("SELECT COUNT(*) FROM VRK.AcertoTEF WHERE NSU = '" + nsu + "'"), "0");
    }
}

// A card element reuses today's transaction of the same sale; an older one or another
// sale's is not reused.
TEST_F(AcertoTEFTest, SameNsuIsReusedForTheSameSaleOnTheSameDayOnly) {
    struct Caso {
        const char* nome;
        const char* data;
        bool mesmaVenda;
        const char* linhas;
    };
    // linhas is the number of transactions with the NSU after the call: 1 when the row written
    // beforehand is reused, 2 when the server adds its own beside it. Each of the last two cases
    // changes one condition, the day or the sale, so neither can hide behind the other.
    for (const Caso& c : std::vector<Caso>{{"hoje", "CURRENT_DATE", true, "1"},
                                            {"ontem", "CURRENT_DATE - INTERVAL 1 DAY", true, "2"},
                                            {"outra venda", "CURRENT_DATE", false, "2"}}) {
        SCOPED_TRACE(c.nome);
        const int32_t venda = Venda();
        const std::string nsu = Nsu();
        // Puts in place the transaction that the call may find. Adding 1000000 gives a sale id
        // other than the one being settled. The row is not written through dados, so the clean-up
        // by NSU removes it.
        db->ExecSQL(std::string("INSERT INTO VRK.AcertoTEF (NSU, DataRegistro, Venda_Id, Valor) VALUES ('") + nsu +
                    "', " + c.data + ", " + std::to_string(c.mesmaVenda ? venda : venda + 1000000) + ", 30)");
        json::array lista;
        lista.push_back(platform::rpc::TransferToJson(Elemento(venda, acCartao, 30, 14, nsu)));
        Chamar("AcertoTEF_PorEmpresa", {"00001", lista});
        EXPECT_EQ(Um("SELECT COUNT(*) FROM VRK.AcertoTEF WHERE NSU = '" + nsu + "'"), c.linhas);
    }
}

TEST_F(AcertoTEFTest, SingleTransactionWriters) {
    struct Caso {
        const char* descricao;
        bool debito;
        const char* tipoCartao;
        const char* cartao;
        const char* pix;
    };
    const int32_t venda = Venda();
    // The description decides the kind of payment, not the debit flag: "Carteira Digital" and
    // "CARDSE" differ in the flag, yet both get a PIX row and no card number. For the two card
    // descriptions the flag does count, with type 1 for credit and 0 for debit.
    for (const Caso& c : std::vector<Caso>{{"Carteira Digital", false, "0", "NULL", "1"},
                                            {"CARDSE", true, "0", "NULL", "1"},
                                            {"Credito", false, "1", "5500 00** **** ****", "0"},
                                            {"Debito", true, "0", "5500 00** **** ****", "0"}}) {
        SCOPED_TRACE(c.descricao);
        const std::string nsu = Nsu();
        Chamar("GravarAcertoTEFAposConfirmarTransacaoNew",
               {platform::rpc::TransferToJson(Transacao(venda, nsu, c.descricao, c.debito))});
        const std::string onde = " FROM VRK.AcertoTEF WHERE NSU = '" + nsu + "'";
        // For the wallet payments this check also proves that the row exists, since the "NULL"
        // expected for their card number would be answered for a missing row as well.
        EXPECT_EQ(Um("SELECT TipoCartao" + onde), c.tipoCartao);
        EXPECT_EQ(Um("SELECT NumeroCartao" + onde), c.cartao);
        EXPECT_EQ(Um("SELECT COUNT(*) FROM VRK.AcertoTEFPIX WHERE AcertoTEF_Id IN (SELECT Id" + onde + ")"), c.pix);
    }

    // The older writer: debit is plan 15, credit 14; the same report again reuses the
    // transaction and adds a plan.
    for (const bool debito : {true, false}) {
        SCOPED_TRACE(debito);
        // A new sale for each mode keeps the plans of the debit round out of the credit round's
        // list.
        const int32_t v = Venda();
        const std::string nsu = Nsu();
        // Both reports carry the same NSU and a value of 80. The sale's 500.00 covers the two
        // plans, 160 in all, so the value limit does not interfere with the reuse being tested.
        for (int vez = 0; vez < 2; ++vez)
            EXPECT_EQ(Chamar("GravarAcertoTEFAposConfirmarTransacao",
                             {platform::rpc::TransferToJson(Transacao(v, nsu, "Cartao", debito)), v, "00001"}),
                      json::value(true));
        EXPECT_EQ(Um("SELECT COUNT(*) FROM VRK.AcertoTEF WHERE NSU = '" + nsu + "'"), "1");
        // Two plans over one transaction: "15,15" for debit and "14,14" for credit. The
        // description is "Cartao" in both rounds, so the debit flag alone picks the plan.
        EXPECT_EQ(Um("SELECT GROUP_CONCAT(P.PlanoPagto_Id) FROM VRK.VendaPlanoAcerto VP JOIN VRK.PlanoAcerto P "
                     "ON P.Id = VP.PlanoAcerto_Id WHERE VP.Venda_Id = " + std::to_string(v)),
                  debito ? "15,15" : "14,14");
    }
}

// A settlement lands in the books of the agency it names and pays the sale it names: both
// must be the operator's. Each refused call writes no transaction and no plan; the
// operator's own settlement beside it is recorded.
TEST_F(AcertoTEFTest, SettlementsKeepToTheOperatorsAgencyAndSale) {
    const int32_t propria = Venda();
    // Written without Venda(), which would put the sale at the operator's agency.
    const int32_t alheia =
        dados->Inserir("Venda", {{"Confirmada", V(0)}, {"Tipo", V("Venda")}, {"Seccionamento_Id", V(kOutraAgencia)}});
    // The agency column is left out, so the sale has no owner. It must be refused like another
    // agency's sale, not accepted because there is nothing to compare.
    const int32_t semAgencia = dados->Inserir("Venda", {{"Confirmada", V(0)}, {"Tipo", V("Venda")}});
    const std::string outraAgencia = "Operação recusada: a sessão pertence a outro seccionamento.";
    struct Caso {
        const char* nome;
        int32_t venda;
        const char* agencia;
        std::string erro;  // "" when recorded
    } casos[] = {
        {"venda de outra agência", alheia, "0001", kMsgVendaOutroSeccionamento},
        {"venda sem agência", semAgencia, "0001", kMsgVendaOutroSeccionamento},
        {"outra agência nomeada", propria, "0120", outraAgencia},
        {"venda e agência do operador", propria, "0001", ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // One NSU for each writer. With a shared one, the list could reuse the transaction the
        // first call had just written, and the count of two below would not hold.
        const std::string nsu = Nsu(), nsuLista = Nsu();
        TAcertoTEFNew t = Transacao(c.venda, nsu, "Credito", false);
        t.Agencia = c.agencia;
        const std::string erro = Erro("GravarAcertoTEFAposConfirmarTransacaoNew", {platform::rpc::TransferToJson(t)});
        TAcerto a = Elemento(c.venda, acCartao, 30, 14, nsuLista);
        a.Agencia = c.agencia;
        json::array lista;
        lista.push_back(platform::rpc::TransferToJson(a));
        const std::string erroLista = Erro("AcertoTEF_PorEmpresa", {"00001", lista});
        if (c.erro.empty()) {
            EXPECT_EQ(erro, "");
            EXPECT_EQ(erroLista, "");
        } else {
            EXPECT_EQ(erro, c.erro);
            // The list call puts its own prefix before the refusal, while the single-transaction
            // call answers the bare text.
            EXPECT_EQ(erroLista, "Erro ao finalizar acerto: " + c.erro);
        }
        // One plan link for two transactions: the list writes a plan with its transaction, whereas
        // the single-transaction writer records the transaction alone. That is why the link is
        // looked up by nsuLista.
        const char* linhas = c.erro.empty() ? "1" : "0";
        EXPECT_EQ(Um("SELECT COUNT(*) FROM VRK.AcertoTEF WHERE NSU IN ('" + nsu + "', '" + nsuLista + "')"),
                  c.erro.empty() ? "2" : "0");
        EXPECT_EQ(Um("SELECT COUNT(*) FROM VRK.VendaPlanoAcerto VP JOIN VRK.PlanoAcertoTEF PT "
                     "ON PT.PlanoAcerto_Id = VP.PlanoAcerto_Id JOIN VRK.AcertoTEF T ON T.Id = PT.AcertoTEF_Id "
                     "WHERE T.NSU = '" + nsuLista + "'"),
                  linhas);
    }
    // An ALP's settlement pays an ALP the operator's agency issued.
    struct CasoAlp {
        const char* nome;
        std::optional<int32_t> agencia;  // the ALP's issuing agency
        std::string erro;
    } alps[] = {
        {"ALP de outra agência", kOutraAgencia, "Erro ao finalizar acerto: Operação recusada: a ALP pertence a outro "
                                                "seccionamento."},
        {"ALP sem agência", std::nullopt, "Erro ao finalizar acerto: Operação recusada: a ALP pertence a outro "
                                          "seccionamento."},
        {"ALP do operador", 1, ""},
    };
    for (const CasoAlp& c : alps) {
        SCOPED_TRACE(c.nome);
        // Alp() takes an agency number and cannot write a NULL one, so the row is written here. It
        // has no itinerary: the 30.00 in ValorDinheiro is enough for the settlement of 30 to be
        // accepted when the ALP is the operator's.
        const int32_t alp =
            dados->Inserir("VRK.ALP", {{"Seccionamento_Id_AgenciaEmitente", c.agencia ? V(*c.agencia) : Nulo()},
                                       {"ValorDinheiro", V("30.00")}});
        const std::string id = std::to_string(alp);
        Limpeza.push_back("DELETE FROM VRK.PlanoAcerto WHERE Id IN (SELECT PlanoAcerto_Id FROM VRK.ALPPlanoAcerto "
                          "WHERE ALP_Id = " + id + ")");
        Limpeza.push_back("DELETE FROM VRK.ALPPlanoAcerto WHERE ALP_Id = " + id);
        TAcerto a = Elemento(0, acDinheiro, 30, 10);
        a.TipoModulo = mdAlp;
        a.ALP_Id = alp;
        json::array lista;
        lista.push_back(platform::rpc::TransferToJson(a));
        EXPECT_EQ(Erro("AcertoTEF_PorEmpresa", {"00001", lista}), c.erro);
        // The refused cases must leave no link, and the operator's own ALP exactly one, for its
        // single cash element.
        EXPECT_EQ(Um("SELECT COUNT(*) FROM VRK.ALPPlanoAcerto WHERE ALP_Id = " + id), c.erro.empty() ? "1" : "0");
    }
}

// A settlement is above zero, pays a sale, ALP or parcel that exists and is the
// operator's, and never takes that row past what it is worth less what it has settled.
// Every refused call writes no transaction, plan, link or card-programme movement.
TEST_F(AcertoTEFTest, SettlementsArePositiveOfAnOwnRowAndWithinWhatIsLeft) {
    const int32_t venda = Venda(nullptr);  // 33,00 of tickets, 10,00 settled: 23,00 left
    Bilhete(venda, "30.00", "3.00");
    Acertado(venda, "10.00");
    // A refunded ticket alone in a sale without payment: the sale is worth nothing.
    const int32_t devolvida = Venda(nullptr);
    Bilhete(devolvida, "30.00", "6.00", "D");
    // Worth 2 x 20.00, so 40.00 can be settled and 40.01 cannot.
    const int32_t alp = Alp(1, 2, "20.00");  // 40,00
    const int32_t alpAlheia = Alp(kOutraAgencia, 2, "20.00");
    const int32_t encomenda = Encomenda(1, "36");
    const int32_t encomendaAlheia = Encomenda(kOutraAgencia, "40");
    // Meant to be an id without a row in any of the three tables. It still fits a 32-bit integer,
    // so the refusal comes from the lookup and not from reading the number.
    const int32_t nenhuma = 2000000000;
    const std::string v = std::to_string(venda), a = std::to_string(alp), aa = std::to_string(alpAlheia),
                      e = std::to_string(encomenda), ea = std::to_string(encomendaAlheia);
    const std::string alpOutra = "Operação recusada: a ALP pertence a outro seccionamento.";
    const std::string encOutra = "Operação recusada: a encomenda pertence a outro seccionamento.";
    // A fragment shared by the sale and ALP messages, for cases where the amounts in the text are
    // not checked.
    const std::string acima = "passaria do seu valor";
    const std::string semValor = "Acerto recusado: o valor da transação TEF deve ser maior que zero.";
    const std::string lista = "Erro ao finalizar acerto: ";
    auto naVenda = [&](int32_t id, TTipoAcertoTEF tipo, double valor, const std::string& nsu) {
        return Elemento(id, tipo, valor, tipo == acDinheiro ? 10 : 14, nsu);
    };
    auto naAlp = [&](int32_t id, double valor, const std::string& nsu) {
        TAcerto x = Elemento(0, acCartao, valor, 14, nsu);
        x.TipoModulo = mdAlp;
        x.ALP_Id = id;
        return x;
    };
    // Cash without an NSU, so the count by NSU says nothing about the parcel cases; the snapshot
    // of the link tables is what covers them.
    auto naEncomenda = [&](int32_t id, double valor) {
        TAcerto x = Elemento(0, acDinheiro, valor, 10);
        x.TipoModulo = mdEncomenda;
        x.Encomenda_Id = id;
        return x;
    };
    // Calls the writer that records a transaction without a plan. The transaction names either a
    // sale or an ALP, and the other id is passed as 0.
    auto nova = [&](const std::string& nsu, int32_t vendaId, int32_t alpId, double valor) {
        TAcertoTEFNew t = Transacao(vendaId, nsu, "Credito", false);
        t.ALP_Id = alpId;
        t.Valor = valor;
        return Erro("GravarAcertoTEFAposConfirmarTransacaoNew", {platform::rpc::TransferToJson(t)});
    };
    // The older writer receives the sale twice, inside the transaction and as its own argument,
    // and both get the same id here. The ALP named inside the transaction is checked too, as the
    // last case shows.
    auto antiga = [&](const std::string& nsu, int32_t vendaId, int32_t alpId, double valor) {
        TAcertoTEFNew t = Transacao(vendaId, nsu, "Credito", false);
        t.ALP_Id = alpId;
        t.Valor = valor;
        return Erro("GravarAcertoTEFAposConfirmarTransacao", {platform::rpc::TransferToJson(t), vendaId, "00001"});
    };
    struct Caso {
        const char* nome;
        std::function<std::string(const std::string& nsu)> chamar;
        std::string erro;  // a part of the refusal
    };
    // The sale is worth 33.00 with 10.00 settled. A card of 9999 would bring it to 10,009.00, the
    // amount in the message, and cash of 23.01 would bring it to 33.01, one cent too much. The
    // message thus gives the total the row would reach, not the amount asked for.
    const std::vector<Caso> casos = {
        {"dinheiro negativo", [&](auto& n) { return Lista(naVenda(venda, acDinheiro, -500, n)); },
         lista + "o acerto 1 tem valor negativo."},
        {"valor pago negativo",
         [&](auto& n) {
             // The value of 5 fits in the 23.00 left, so the negative amount paid is the only
             // ground for refusal.
             TAcerto x = naVenda(venda, acDinheiro, 5, n);
             x.ValorPago = -1;
             return Lista(x);
         },
         lista + "o acerto 1 tem valor negativo."},
        {"cartão acima da venda", [&](auto& n) { return Lista(naVenda(venda, acCartao, 9999, n)); },
         lista + "Acerto recusado: o acertado na venda " + v + " (R$ 10.009,00) passaria do seu valor (R$ 33,00)."},
        {"um centavo acima do que resta", [&](auto& n) { return Lista(naVenda(venda, acDinheiro, 23.01, n)); },
         acima},
        {"venda de passagem devolvida", [&](auto& n) { return Lista(naVenda(devolvida, acCartao, 36, n)); },
         lista + "Acerto recusado: o acertado na venda " + std::to_string(devolvida) +
             " (R$ 36,00) passaria do seu valor (R$ 0,00)."},
        {"venda zero", [&](auto& n) { return Lista(naVenda(0, acCartao, 5, n)); },
         lista + "Acerto recusado: a venda 0 não existe."},
        {"venda inexistente", [&](auto& n) { return Lista(naVenda(nenhuma, acDinheiro, 5, n)); },
         lista + "Acerto recusado: a venda 2000000000 não existe."},
        {"ALP de outra agência", [&](auto& n) { return Lista(naAlp(alpAlheia, 5, n)); }, lista + alpOutra},
        {"ALP inexistente", [&](auto& n) { return Lista(naAlp(nenhuma, 5, n)); },
         lista + "Acerto recusado: a ALP 2000000000 não existe."},
        {"ALP acima do valor", [&](auto& n) { return Lista(naAlp(alp, 40.01, n)); },
         lista + "Acerto recusado: o acertado na ALP " + a + " (R$ 40,01) passaria do seu valor (R$ 40,00)."},
        {"encomenda de outra agência", [&](auto&) { return Lista(naEncomenda(encomendaAlheia, 40)); },
         lista + encOutra},
        {"encomenda acima da tarifa", [&](auto&) { return Lista(naEncomenda(encomenda, 4000)); },
         lista + "Acerto recusado: o acertado na encomenda " + e + " (R$ 4.000,00) passaria do seu valor (R$ 36,00)."},
        {"encomenda inexistente", [&](auto&) { return Lista(naEncomenda(nenhuma, 5)); },
         lista + "Acerto recusado: a encomenda 2000000000 não existe."},
        {"módulo que não paga nada",
         [&](auto& n) {
             // The sale exists and has room for 5; the module alone makes the element invalid,
             // since it names none of the three kinds of row that can be paid.
             TAcerto x = naVenda(venda, acDinheiro, 5, n);
             x.TipoModulo = mdMenu;
             return Lista(x);
         },
         lista + "o acerto 1 não paga uma venda, uma ALP nem uma encomenda."},
        {"transação negativa na ALP", [&](auto& n) { return nova(n, 0, alp, -200); }, semValor},
        {"transação na ALP de outra agência", [&](auto& n) { return nova(n, 0, alpAlheia, 200); }, alpOutra},
        {"transação acima da ALP", [&](auto& n) { return nova(n, 0, alp, 40.01); }, acima},
        {"transação acima da venda", [&](auto& n) { return nova(n, venda, 0, 23.01); }, acima},
        {"transação de venda inexistente", [&](auto& n) { return nova(n, nenhuma, 0, 5); },
         "Acerto recusado: a venda 2000000000 não existe."},
        {"plano negativo", [&](auto& n) { return antiga(n, venda, 0, -300); }, semValor},
        {"plano acima da venda", [&](auto& n) { return antiga(n, venda, 0, 9999); }, acima},
        {"plano de venda inexistente", [&](auto& n) { return antiga(n, nenhuma, 0, 5); },
         "Acerto recusado: a venda 2000000000 não existe."},
        {"plano cuja transação nomeia ALP alheia", [&](auto& n) { return antiga(n, venda, alpAlheia, 5); },
         alpOutra},
    };
    // A one-line picture of the links, transactions and card movements of the sale, the ALPs and
    // the parcels. The sale's plans appear by id, not by count, so replacing one would show.
    // CONCAT_WS skips NULL parts, but the plan written by Acertado() keeps the first part filled.
    const std::string retrato =
        "SELECT CONCAT_WS('|', (SELECT GROUP_CONCAT(PlanoAcerto_Id) FROM VRK.VendaPlanoAcerto WHERE Venda_Id = " + v +
        "), (SELECT COUNT(*) FROM VRK.ALPPlanoAcerto WHERE ALP_Id IN (" + a + ", " + aa + ")), (SELECT COUNT(*) "
        "FROM VRK.EncomendaPlanoAcerto WHERE Encomenda_Id IN (" + e + ", " + ea + ")), (SELECT COUNT(*) FROM "
        "VRK.AcertoTEF WHERE Venda_Id = " + v + " OR ALP_Id IN (" + a + ", " + aa + ")), (SELECT COUNT(*) FROM "
        "VRK.VendaTransacaoCartao WHERE Venda_Id = " + v + "))";
    // Taken once before the loop, so each case is compared with the untouched state and not with
    // what the case before it left.
    const std::string antes = Um(retrato);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string nsu = Nsu();
        const std::string erro = c.chamar(nsu);
        // No expected text is empty, so a call that wrongly succeeds and answers "" fails here as
        // well.
        EXPECT_NE(erro.find(c.erro), std::string::npos) << erro;
        EXPECT_EQ(Um("SELECT COUNT(*) FROM VRK.AcertoTEF WHERE NSU = '" + nsu + "'"), "0");
        EXPECT_EQ(Um(retrato), antes);
    }
}

// What a row still has to settle can be settled, by a transaction reported first and
// then planned (counted once), and a cancelled transaction gives its share back.
TEST_F(AcertoTEFTest, WhatIsLeftIsSettledOnceAndACancellationGivesItBack) {
    const int32_t venda = Venda(nullptr);
    Bilhete(venda, "30.00", "3.00");
    const std::string nsu = Nsu(), outro = Nsu(), cancelado = Nsu();
    TAcertoTEFNew t = Transacao(venda, nsu, "Credito", false);
    // First step of the worked sum: 20 of the sale's 33.00 is reported as a transaction, with no
    // plan yet.
    t.Valor = 20;
    EXPECT_EQ(Erro("GravarAcertoTEFAposConfirmarTransacaoNew", {platform::rpc::TransferToJson(t)}), "");
    json::array lista;
    lista.push_back(platform::rpc::TransferToJson(Elemento(venda, acDinheiro, 13, 10)));
    // The same NSU as the transaction above, so its 20 is counted once: 13 + 20 = 33, exactly the
    // sale's value. Counted twice it would be 53 and the list would be refused.
    lista.push_back(platform::rpc::TransferToJson(Elemento(venda, acCartao, 20, 14, nsu)));
    EXPECT_EQ(Erro("AcertoTEF_PorEmpresa", {"00001", lista}), "");
    EXPECT_EQ(AcertadoNaVenda(venda), "33");
    // Nothing is left, so even the smallest amount is refused.
    EXPECT_NE(Lista(Elemento(venda, acDinheiro, 0.01, 10)).find("passaria do seu valor"), std::string::npos);

    // The card transaction is cancelled and paid again with another card.
    TAcertoTEFNew c = Transacao(venda, cancelado, "Credito", false);
    // The cancellation has its own NSU and a positive value; the eCancelamento flag is what makes
    // it subtract. The settled amount falls from 33 to 13, which leaves room for the 20 of the new
    // card.
    c.Valor = 20;
    c.eCancelamento = true;
    EXPECT_EQ(Erro("GravarAcertoTEFAposConfirmarTransacaoNew", {platform::rpc::TransferToJson(c)}), "");
    TAcertoTEFNew novo = Transacao(venda, outro, "Credito", false);
    novo.Valor = 20;
    EXPECT_EQ(Erro("GravarAcertoTEFAposConfirmarTransacaoNew", {platform::rpc::TransferToJson(novo)}), "");
    // Sending the same transaction again through this writer counts as another 20: 33 + 20 = 53 is
    // over 33. Unlike the older writer, it does not accept the repeated NSU as the same report.
    EXPECT_NE(Erro("GravarAcertoTEFAposConfirmarTransacaoNew", {platform::rpc::TransferToJson(novo)})
                  .find("passaria do seu valor"),
              std::string::npos);
    // Nothing is cancelled beyond what was settled.
    c.NSU = c.NSUComprovante = Nsu();
    // With 33 settled again, cancelling 33.01 would take the sale below zero. The limit on
    // cancellations has a message of its own.
    c.Valor = 33.01;
    EXPECT_EQ(Erro("GravarAcertoTEFAposConfirmarTransacaoNew", {platform::rpc::TransferToJson(c)}),
              "Acerto recusado: o cancelamento passaria do que foi acertado na venda " + std::to_string(venda) + ".");

    // An ALP and a parcel take their whole value.
    const int32_t alp = Alp(1, 2, "20.00");
    TAcerto a = Elemento(0, acDinheiro, 40, 10);
    // mdTelevenda settles an ALP just as mdAlp does, so both modules use ALP_Id.
    a.TipoModulo = mdTelevenda;
    a.ALP_Id = alp;
    EXPECT_EQ(Lista(a), "");
    const int32_t encomenda = Encomenda(1, "36");
    TAcerto p = Elemento(0, acDinheiro, 36, 10);
    p.TipoModulo = mdEncomenda;
    p.Encomenda_Id = encomenda;
    EXPECT_EQ(Lista(p), "");
    EXPECT_EQ(Um("SELECT COUNT(*) FROM VRK.ALPPlanoAcerto WHERE ALP_Id = " + std::to_string(alp)), "1");
    EXPECT_EQ(Um("SELECT COUNT(*) FROM VRK.EncomendaPlanoAcerto WHERE Encomenda_Id = " + std::to_string(encomenda)),
              "1");
}

// Two terminals settle the same sale at once, each within what is left but not both:
// one is kept, the other refused. Run over several sales, both sessions warmed up first,
// so that the two calls do overlap.
TEST_F(AcertoTEFTest, TwoTerminalsDoNotSettleTheSameShareTwice) {
    velumar::test::RpcClient outro;
    Conectar(outro);
    // Each terminal asks for 20 of a sale worth 33.00. Either request fits alone, but together
    // they make 40, so the right outcome is one success and one refusal.
    auto lista = [&](int32_t venda) {
        json::array l;
        l.push_back(platform::rpc::TransferToJson(Elemento(venda, acDinheiro, 20, 10)));
        return l;
    };
    // The warm-up settles a separate sale of 20.00 for each client, so it takes nothing from the
    // sales of the rounds below.
    for (velumar::test::RpcClient* c : {&Pdv, &outro})
        ASSERT_EQ(Erro(*c, "AcertoTEF_PorEmpresa", {"00001", lista(Venda("20.00"))}), "");
    for (int rodada = 0; rodada < 10; ++rodada) {
        SCOPED_TRACE(rodada);
        const int32_t venda = Venda("33.00");
        std::atomic<int> prontos{0};
        std::string erro[2];
        velumar::test::RpcClient* clientes[] = {&Pdv, &outro};
        std::vector<std::thread> fios;
        for (int i = 0; i < 2; ++i)
            fios.emplace_back([&, i] {
                // A small barrier: each thread reports in and spins until both have, so the calls
                // start together. Without it the first thread could finish its call before the
                // second one starts, and the round would test nothing.
                ++prontos;
                while (prontos < 2) std::this_thread::yield();
                // Each thread writes its own slot of erro, which is read after the joins, so the
                // strings need no lock.
                erro[i] = Erro(*clientes[i], "AcertoTEF_PorEmpresa", {"00001", lista(venda)});
            });
        // Both threads are joined before the assertions. A fatal assertion returns from the test,
        // and destroying a std::thread that is still joinable ends the process.
        for (auto& f : fios) f.join();
        ASSERT_EQ(int(erro[0].empty()) + int(erro[1].empty()), 1) << erro[0] << " / " << erro[1];
        // One of the two texts is empty here, so their concatenation is the loser's message. It
        // must be the value refusal; a deadlock or lock timeout reported to the terminal would
        // fail the test.
        EXPECT_NE((erro[0] + erro[1]).find("passaria do seu valor"), std::string::npos) << erro[0] << erro[1];
        EXPECT_EQ(AcertadoNaVenda(venda), "20");
    }
    // VendasTest::TearDown() closes Pdv before it stops the server, but does not know this client.
    outro.Close();
}

// Refunds ask how the first sale of a substitution chain was paid: its first plan, or its
// card items when it has no plan.
TEST_F(AcertoTEFTest, CreditCardOfTheFirstSaleOfASubstitutionChain) {
    struct Caso {
        const char* nome;
        int plano;                // 0: none
        const char* operacao;     // card item of a payment; nullptr: none
        bool esperado;
    };
    // "plano débito" also has a credit card item and still expects false, which shows that the
    // plan wins over the items. The last two cases have no plan, so the item decides.
    for (const Caso& c : std::vector<Caso>{{"plano crédito", 14, nullptr, true},
                                            {"plano débito", 15, "Crédito", false},
                                            {"item crédito", 0, "Crédito", true},
                                            {"item débito", 0, "Débito", false}}) {
        SCOPED_TRACE(c.nome);
        // The sale's default payment is in cash and has no item, so it does not affect the answer.
        const int32_t venda = Venda();
        const std::string numero = std::to_string(++contador + 861000000 + (::getpid() % 20000) * 100);
        const int32_t primeira = dados->Inserir("DaRod.MSGPA50", {{"Codigo", V("00001")}, {"Empresa", V("00001")},
                                                                  {"Modelo", V("       BPE")}, {"Serie", V("    1")},
                                                                  {"Bilhete", V(PadZeros(numero, 10))},
                                                                  {"TipoBilh", V("01")}, {"SitBilh", V("C")}});
        // Only the first ticket is linked to the sale. The replacements are not, so the answer for
        // the last one can be found only by following the substitutions back.
        dados->Inserir("VendaItemBPe", {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(primeira)}});
        int32_t atual = primeira;
        for (int troca = 0; troca < 2; ++troca) {  // two substitutions down the chain
            const std::string n2 = std::to_string(++contador + 861000000 + (::getpid() % 20000) * 100);
            const int32_t nova = dados->Inserir("DaRod.MSGPA50", {{"Codigo", V("00001")}, {"Empresa", V("00001")},
                                                                  {"Modelo", V("       BPE")}, {"Serie", V("    1")},
                                                                  {"Bilhete", V(PadZeros(n2, 10))},
                                                                  {"TipoBilh", V("01")}, {"SitBilh", V("N")}});
            // The older ticket is the principal and its replacement the linked one. After two
            // rounds the chain is first, second, third, and atual holds the third.
            dados->Inserir("PassagemVinculo",
                           {{"Passagem_Id_Principal", V(atual)}, {"Passagem_Id_Vinculada", V(nova)}, {"Tipo", V(3)}});
            atual = nova;
        }
        if (c.plano) {
            const int32_t plano = dados->Inserir("PlanoAcerto", {{"PlanoPagto_Id", V(c.plano)}, {"Valor", V("10.00")}});
            dados->Inserir("VendaPlanoAcerto", {{"Venda_Id", V(venda)}, {"PlanoAcerto_Id", V(plano)}});
        }
        if (c.operacao) {
            const int32_t pg = dados->Inserir("VendaPagamento", {{"Venda_Id", V(venda)}, {"Tipo", V("Cartão")},
                                                                 {"Valor", V("10.00")}});
            dados->Inserir("VendaPagamentoItem", {{"VendaPagamento_Id", V(pg)}, {"Operacao", V(c.operacao)}});
        }
        // Asks about the newest ticket, two links away from the sale, so a search that goes back a
        // single step would not reach the plan or the card item.
        EXPECT_EQ(Chamar("FormaDePagamentoPassagemVinculadaTEF", {atual}), json::value(c.esperado));
    }
}

}  // namespace
}  // namespace vendastest
