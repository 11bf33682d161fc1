// The agency module over TCP against the private database. The closing world lives at
// agency A671 (ids from 67101, inserted once and never changed) on 10/06/2031: agent A67
// sold two voucher tickets of 40,00 and 60,00 paid 100,00 in cash, an open voucher of
// 25,00 paid in cash, and a web-platform sale paid "money" 15,00 without a gateway row
// (and one of 7,00 with one); occurrences +30,00 and -10,00. Wallet rows are each test's.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/uTipo_Agencia.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Marshal.h"
#include "support/HostTestServer.h"

namespace {

namespace json = boost::json;
using velumar::test::PacoteDe;
using velumar::test::RpcClient;

// The dates travel to the server as plain numbers, so the day is kept as the raw Value of the date
// type. The fixture's Filtro uses it for both ends of the period.
const double kDia = platform::EncodeDate(2031, 6, 10).Value;

// The fixture runs this before each test, so the statements must bear repetition: INSERT IGNORE
// skips a row whose key is already there. The other side of that is that an edited value here does
// not reach a database that already holds the row; it needs a new id or a fresh database.
void GarantirMundo(platform::Connection& db) {
    static const std::vector<std::string> sql = {
        "INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome) VALUES (67101, 'A671', 'Agência Fechamento'),"
        " (67102, 'A672', 'Outra Agência')",
        "INSERT IGNORE INTO VRK.Pessoa (Id, Nome, NomeUsual, Tipo) VALUES (67101, 'Agente Fechamento', 'Agente', "
        "'Fisica')",
        "INSERT IGNORE INTO VRK.PessoaFuncionario (Id, Pessoa_Id, Codigo, CodigoSAT) VALUES (67101, 67101, '67101', "
        "'A67')",
        "INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Tipo, Seccionamento_Id, DataRegistro, HoraRegistro, "
        "DataOperacao, Pessoa_Id_Vendedor, Sistema) VALUES (67101, 1, 'Venda', 67101, '2031-06-10', '10:00:00', "
        "'2031-06-10', 67101, 'VRK'), (67102, 1, 'Venda', 67101, '2031-06-10', '11:00:00', '2031-06-10', 67101, "
        "'VRK'), (67103, 1, 'Venda', 67101, '2031-06-10', '12:00:00', '2031-06-10', 67101, 'kapassagem'), "
        "(67104, 1, 'Venda', 67101, '2031-06-10', '12:30:00', '2031-06-10', 67101, 'kapassagem')",
        "INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Modelo, Serie, Bilhete, Empresa, Viagem, Venda, Hora, "
        "CodAgExt, Operador, SitBilh, Tarifa, TipoBilh) VALUES "
        "(67101, '00067', 'VOUCHER', '001', '0000067101', '00067', '2031-06-20', '2031-06-10', '10:00:00', 'A671', "
        "'A67', 'N', 40, '01'), "
        "(67102, '00067', 'VOUCHER', '001', '0000067102', '00067', '2031-06-20', '2031-06-10', '10:00:00', 'A671', "
        "'A67', 'N', 60, '01'), "
        "(67103, '00067', 'VOUCHER', '001', '0000067103', NULL, NULL, '2031-06-10', '11:00:00', 'A671', 'A67', 'N', "
        "25, '01')",
        "INSERT IGNORE INTO DaROD.MSGPA50Complemento (Id, MSGPA50_Id, IntermediacaoValor, TaxaServicoValor) VALUES "
        "(67101, 67101, 0, 0), (67102, 67102, 0, 0), (67103, 67103, 0, 0)",
        "INSERT IGNORE INTO VRK.VendaItemBPe (Id, Venda_Id, MSGPA50_Id) VALUES (67101, 67101, 67101), "
        "(67102, 67101, 67102), (67103, 67102, 67103)",
        // The web sale's money is the web platform's payment row alone: the sale holds no
        // ticket, so no payment of the point of sale's.
        "INSERT IGNORE INTO VRK.VendaPagamento (Id, Venda_Id, Tipo, Valor) VALUES (67101, 67101, 'Dinheiro', 100), "
        "(67102, 67102, 'Dinheiro', 25)",
        "INSERT IGNORE INTO KaPassagem.Pagamento (Id, Venda_Id, Tipo, Valor) VALUES (67101, 67103, 'money', 15), "
        "(67102, 67104, 'money', 7)",
        "INSERT IGNORE INTO KaPassagem.VendaItemGateway (Id, VendaId) VALUES (67101, 67104)",
        "INSERT IGNORE INTO VRK.OcorrenciaTipo (Id, Descricao, Tipo) VALUES (67101, 'Sangria', 'Caixa')",
        "INSERT IGNORE INTO VRK.OcorrenciaMovimento (Id, OcorrenciaTipo_Id, Seccionamento_Id, Pessoa_Id, "
        "DataMovimento, Valor, Confirmado) VALUES (67101, 67101, 67101, 67101, '2031-06-10', 30, 1), "
        "(67102, 67101, 67101, 67101, '2031-06-10', -10, 1)",
        // An open sale of the next day with an older item and a BP-e item, tickets of its own
        // (a ticket is an item of one sale): the older path lists it.
        "INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Tipo, Seccionamento_Id, DataRegistro) VALUES (67106, 0, "
        "'Venda', 67101, '2031-06-11')",
        "INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Modelo, Serie, Bilhete, Empresa, Viagem, Venda, Hora, "
        "CodAgExt, Operador, SitBilh, Tarifa, TipoBilh) VALUES "
        "(67107, '00067', 'VOUCHER', '001', '0000067107', '00067', '2031-06-21', '2031-06-11', '10:00:00', 'A671', "
        "'A67', 'N', 40, '01'), "
        "(67108, '00067', 'VOUCHER', '001', '0000067108', '00067', '2031-06-21', '2031-06-11', '10:00:00', 'A671', "
        "'A67', 'N', 60, '01')",
        "INSERT IGNORE INTO VRK.VendaItem (Id, Venda_Id, MSGPA50_Id) VALUES (67106, 67106, 67107)",
        "INSERT IGNORE INTO VRK.VendaItemBPe (Id, Venda_Id, MSGPA50_Id) VALUES (67106, 67106, 67108)",
        // A user without any permission, to act as an ordinary agent of A671.
        "INSERT IGNORE INTO VRK.Usuarios (IdUser, Login, Nome, Seccionamento_Id) VALUES (67101, 'agente671', "
        "'Agente 671', 67101)",
    };
    // The list runs in order, so sales and tickets go in before the items, payments and
    // complements that point to them by id.
    for (const std::string& s : sql) db.ExecSQL(s);
}

// The base fixture is given the class name TSMAgencia and supplies the connection db, the client
// Pdv, the call helpers Chamar and Erro, and the Limpeza list of delete statements. Tests that add
// rows of their own either queue their deletes there or use fixed ids with INSERT IGNORE.
class AgenciaTest : public velumar::test::ServidorModuloTest {
protected:
    AgenciaTest() : ServidorModuloTest("TSMAgencia") {}
    void SetUp() override {
        // A function static, so the instance folder is created at the first SetUp of the process
        // and shared by the later tests, those of the derived fixtures included. It comes before
        // the base SetUp, and the cast silences the unused-variable warning.
        static const std::string pasta = velumar::test::CriarPastaInstancia("agencia");
        (void)pasta;
        // The base SetUp goes first because the next line already uses its connection.
        ServidorModuloTest::SetUp();
        GarantirMundo(*db);
    }

    // Builds the five arguments the period methods share, by position: agency code, agent code,
    // company code, first day, last day. A blank agent or company means no filter. Methods with
    // further arguments get them appended by the caller, and tests that move the period overwrite
    // positions 3 and 4.
    json::array Filtro(const std::string& agencia, const std::string& agente = "", const std::string& empresa = "") {
        return {json::value(agencia), json::value(agente), json::value(empresa), json::value(kDia),
                json::value(kDia)};
    }
    // For methods that answer a packet; those that may answer a bare number are read straight from
    // Chamar instead.
    std::shared_ptr<const platform::DataPacket> Lista(const std::string& metodo, json::array args) {
        return PacoteDe(Chamar(metodo, std::move(args)));
    }
    // The list takes two flags after the period. The first one, when true, keeps just the
    // conductors' sales, as VendasDoCobrador checks; here both are false, so the ordinary agent
    // list comes back.
    std::shared_ptr<const platform::DataPacket> Passagens(const std::string& agente = "") {
        json::array a = Filtro("A671", agente);
        a.push_back(false);
        a.push_back(false);
        return Lista("ListarPassagemAgente", std::move(a));
    }
    // Reads a cell as a double so that money columns can be compared with EXPECT_DOUBLE_EQ
    // whatever their packet type.
    static double Num(const platform::DataPacket& p, size_t linha, const char* campo) {
        return p.Value(linha, campo).AsFloat();
    }
    // A principal of A671 that holds no permission.
    void ConectarAgente(RpcClient& c) {
        // Starts from a copy of the fixture's operator and replaces just the user and the agency,
        // so the remaining fields stay valid for a login. User 67101 comes from GarantirMundo
        // without any permission row, which is what makes the refusals testable.
        platform::rpc::Principal p = Operador;
        p.Usuario_Id = 67101;
        p.Usuario_Login = "agente671";
        p.Seccionamento_Id = 67101;
        p.Seccionamento_Codigo = "A671";
        Conectar(c, p);
    }
};

// The two web sales hold no ticket, so the day's list has three rows: 67101 and 67102 of the
// 100,00 sale and the open voucher 67103.
TEST_F(AgenciaTest, ListaDePassagensRepartePagamentoEVoucherEmAberto) {
    auto p = Passagens();
    ASSERT_EQ(p->RowCount(), 3u);
    // Rows are recognised by Id rather than by position, so the test does not depend on the order
    // of tickets sold at the same time.
    for (size_t i = 0; i < p->RowCount(); ++i) {
        const int id = p->Value(i, "Id").AsInteger();
        if (id == 67103) {
            // An open voucher: no company, no trip; alone in its sale, it takes the sale's cash.
            EXPECT_EQ(p->Value(i, "Empresa").AsString(), "VOUCHER EM ABERTO");
            // The voucher's sale 67102 has one ticket and one cash payment of 25,00, so nothing
            // has to be split.
            EXPECT_DOUBLE_EQ(Num(*p, i, "Dinheiro"), 25.0);
            continue;
        }
        // Each voucher of the 100,00 cash sale gets its own share of the cash.
        const double valor = id == 67101 ? 40.0 : 60.0;
        // The sale total repeats on both rows while the cash is split by ticket value: 40,00 and
        // 60,00. Adding up the cash column therefore gives 100,00 for the sale; repeating the full
        // payment on each row would give 200,00.
        EXPECT_DOUBLE_EQ(Num(*p, i, "ValorPassagem"), valor) << id;
        EXPECT_DOUBLE_EQ(Num(*p, i, "ValorTotalVenda"), 100.0) << id;
        EXPECT_DOUBLE_EQ(Num(*p, i, "Dinheiro"), valor) << id;
        EXPECT_DOUBLE_EQ(Num(*p, i, "PIX"), 0.0) << id;
        EXPECT_DOUBLE_EQ(Num(*p, i, "SubstituicaoValor"), 0.0) << id;
        // The issuer text joins the employee's CodigoSAT, found through the ticket's Operador, and
        // the person's name.
        EXPECT_EQ(p->Value(i, "Emissor").AsString(), "A67 - Agente Fechamento");
    }
}

// The day has three tickets, all of agent A67, so a case gives 3 when the filter is off or matches
// and 0 when it matches no one. The last three codes carry quoting characters: they must count as
// plain text, neither breaking the statement nor bringing back all 3 rows.
TEST_F(AgenciaTest, FiltroDoAgenteAplicaAsRegrasDoFechamento) {
    struct Caso {
        std::string agente;
        size_t linhas;
    };
    // Blank means every agent; a code is compared with its blanks; a quote or a backslash
    // only selects nothing.
    for (const Caso& c : std::vector<Caso>{{"", 3}, {"   ", 3}, {"A67", 3}, {" A67", 0}, {"A6'7", 0},
                                           {"A67\\", 0}, {"' OR '1'='1", 0}})
        EXPECT_EQ(Passagens(c.agente)->RowCount(), c.linhas) << "[" << c.agente << "]";
}

TEST_F(AgenciaTest, AgenciaDoFechamentoEhADoPrincipalSalvoAdministrador) {
    // A second connection is needed because the fixture's own client is logged in as the operator,
    // who may see other agencies.
    RpcClient agente;
    ConectarAgente(agente);
    // Its own agency answers; another agency, or every agency, is refused.
    EXPECT_EQ(Erro(agente, "ListarVendas", Filtro("A671")), "");
    // Erro gives an empty string when the call succeeds, so these lines ask for some refusal
    // without fixing its wording.
    EXPECT_NE(Erro(agente, "ListarVendas", Filtro("A672")), "");
    EXPECT_NE(Erro(agente, "ValorVendaEmDinheiroAgente", Filtro("0001")), "");
    // A blank agency asks for the whole network. The lambda appends the occurrence type, the sixth
    // argument of this method, so that the call is well formed and the refusal is about the
    // agency.
    EXPECT_NE(Erro(agente, "ListarOcorrenciaAgente", [&] {
                  auto a = Filtro("");
                  a.push_back("Caixa");
                  return a;
              }()),
              "");
    // The operator of 0001 administers users: any agency answers.
    EXPECT_EQ(Erro("ListarVendas", Filtro("A671")), "");
    agente.Close();
}

TEST_F(AgenciaTest, TotaisDoCaixa) {
    // 100,00 + 25,00 of sales in cash and 15,00 of web "money" without a gateway; the
    // web sale's own cash row and the "money" row with a gateway are not cash of the agent.
    EXPECT_DOUBLE_EQ(Chamar("ValorVendaEmDinheiroAgente", Filtro("A671")).to_number<double>(), 140.0);
    // A company code that no ticket has drops the 100,00 and the 25,00, which are tied to tickets.
    // The 15,00 of web money has no ticket to take a company from and stays in the total.
    EXPECT_DOUBLE_EQ(Chamar("ValorVendaEmDinheiroAgente", Filtro("A671", "", "99999")).to_number<double>(),
                     15.0);
    // Occurrences add up with their signs; the list shows them without.
    EXPECT_DOUBLE_EQ(Chamar("ValorMovimentoOcorrencia", Filtro("A671")).to_number<double>(), 20.0);
    // The occurrence list takes the type as a sixth argument, while the total above takes the
    // plain five.
    auto a = Filtro("A671");
    a.push_back("Caixa");
    auto o = Lista("ListarOcorrenciaAgente", a);
    ASSERT_EQ(o->RowCount(), 2u);
    // The rows of 30,00 and -10,00 come back as 30,00 and 10,00, which add up to 40,00, against 30
    // - 10 = 20 in the total. Adding both rows keeps the check independent of their order.
    EXPECT_DOUBLE_EQ(Num(*o, 0, "Valor") + Num(*o, 1, "Valor"), 40.0);
    // The occurrence total tests the agent untrimmed: blanks filter (and find no one).
    EXPECT_DOUBLE_EQ(Chamar("ValorMovimentoOcorrencia", Filtro("A671", " ")).to_number<double>(), 0.0);
    // Nothing at all is 0, never null.
    json::array vazio = Filtro("A671");
    // No row of the closing world falls on 30 June, so each total sums over nothing. SQL gives
    // NULL for such a sum, and to_number would throw on a JSON null, so a method that lets it
    // through fails here.
    vazio[3] = vazio[4] = platform::EncodeDate(2031, 6, 30).Value;
    for (const char* total : {"ValorDevolucaoSubstituicaoAgente", "ValorVendaEmCreditoDigitalAgente",
                              "ValorVendaEmDinheiroAgente", "ValorMovimentoOcorrencia", "ValorVendaEmCartaoKaMaisAgente"})
        EXPECT_DOUBLE_EQ(Chamar(total, vazio).to_number<double>(), 0.0) << total;
}

// Clients have to cope with two result shapes: a sale with items answers a packet, and a sale
// without any answers the integer 0 in place of an empty packet. Sale 67103 is the web sale that
// holds no ticket.
TEST_F(AgenciaTest, PassagensPorVendaSemItensEhZero) {
    // as_int64 throws unless the JSON value is an integer, so this checks the kind of the result
    // as well as its value.
    EXPECT_EQ(Chamar("ListarPassagensPorVenda", {67103}).as_int64(), 0);
    EXPECT_EQ(Chamar("ListarPassagensPorVenda_v2", {67103, false}).as_int64(), 0);
    auto v = PacoteDe(Chamar("ListarPassagensPorVenda_v2", {67101, false}));
    EXPECT_EQ(v->RowCount(), 2u);
    // Both item kinds: "VendaItem" sorts first and decides.
    auto mista = PacoteDe(Chamar("ListarPassagensPorVenda", {67106}));
    // Sale 67106 holds ticket 67107 through VendaItem and ticket 67108 through VendaItemBPe. The
    // older method answers one kind alone, so a single row is right, and it must be 67107.
    ASSERT_EQ(mista->RowCount(), 1u);
    EXPECT_EQ(mista->Value(0, "Id").AsInteger(), 67107);
    // The same over REST, as the web platform calls it (the host answers the bare value).
    auto r = Rest("ListarPassagensPorVenda/67103");
    // Over REST the number arrives as the whole body, with no envelope around it, and an empty
    // sale is still a 200.
    EXPECT_EQ(r.Status, 200);
    EXPECT_EQ(r.Corpo, "0");
}

TEST_F(AgenciaTest, ExtratoDoCartaoDaAgenciaComSaldo) {
    // The card is stored as inactive, and its transactions must still appear in the statement.
    db->ExecSQL("INSERT IGNORE INTO VRK.SeccionamentoCartaoKacard (Id, Seccionamento_Id, Ativo) VALUES (67101, 67101, "
                "0)");
    db->ExecSQL("INSERT INTO VRK.VendaTransacaoCartao (Tipo, SeccionamentoCartaoKacard_Id, Venda_Id, Valor, "
                "DataHoraRegistro) VALUES ('Venda', 67101, 67101, 100, '2031-06-10 08:00:00')");
    // LastInsertId has to be read before the next insert on this connection, which would replace
    // it.
    const std::string venda = std::to_string(db->LastInsertId());
    db->ExecSQL("INSERT INTO VRK.VendaTransacaoCartao (Tipo, SeccionamentoCartaoKacard_Id, Venda_Id, Valor, "
                "DataHoraRegistro) VALUES ('Devolução', 67101, 67101, 30, '2031-06-10 09:00:00')");
    const std::string devolucao = std::to_string(db->LastInsertId());
    // The two deletes name the exact ids of this run. Leftover rows would change the row count and
    // the balances of the next run, since both transactions have fixed dates at the same agency.
    Limpeza.push_back("DELETE FROM VRK.VendaTransacaoCartao WHERE Id IN (" + venda + ", " + devolucao + ")");
    Limpeza.push_back("DELETE FROM VRK.VendaTransacaoCartaoSituacao WHERE VendaTransacaoCartao_Id = " + venda);
    // The sale of 100,00 gets a confirmation and the refund of 30,00 gets none. That difference
    // drives both the order of the rows and the second query by confirmation date.
    db->ExecSQL("INSERT INTO VRK.VendaTransacaoCartaoSituacao (VendaTransacaoCartao_Id, Situacao, NSU, "
                "DataHoraTransacao) VALUES (" + venda + ", 'Confirmado', '77', '2031-06-10 08:01:00')");
    // This method takes one transfer object instead of positional arguments, so it goes through
    // TransferToJson and is called on the client directly.
    TExtratoTransacaoKacardDinheiro filtro;
    filtro.Agencia_Codigo = "A671";
    filtro.DataInicial = filtro.DataFinal = platform::TDateTime(kDia);
    auto p = PacoteDe(Pdv.Call(Classe, "ConsultarExtratoTransacaoKacardDinheiro",
                               {platform::rpc::TransferToJson(filtro)}).Result);
    // Two transactions and the closing total row.
    ASSERT_EQ(p->RowCount(), 3u);
    // The transaction without a confirmation comes first, with no confirmation time.
    EXPECT_EQ(p->Value(0, "Transacao_Chave").AsString(), devolucao);
    EXPECT_TRUE(p->Value(0, "Transacao_DataHoraCON").IsNull());
    // The balance follows the order of the rows, not the registration times: the unconfirmed
    // refund comes first and gives 0 - 30 = -30, then the sale brings it to -30 + 100 = 70.
    EXPECT_DOUBLE_EQ(p->Value(0, "Transacao_Saldo").AsFloat(), -30.0);
    EXPECT_DOUBLE_EQ(p->Value(1, "Transacao_Saldo").AsFloat(), 70.0);
    EXPECT_EQ(p->Value(2, "Transacao_Registro").AsString(), "TOTAL EM DINHEIRO");
    // The total row sums each side on its own, 100,00 in and 30,00 out.
    EXPECT_DOUBLE_EQ(p->Value(2, "Transacao_Credito").AsFloat(), 100.0);
    EXPECT_DOUBLE_EQ(p->Value(2, "Transacao_Debito").AsFloat(), 30.0);
    // By confirmation date only the confirmed one.
    filtro.TipoDePeriodo = 1;
    // Two rows are the confirmed sale and the total; the refund has no confirmation date to fall
    // in the period.
    EXPECT_EQ(PacoteDe(Pdv.Call(Classe, "ConsultarExtratoTransacaoKacardDinheiro",
                                {platform::rpc::TransferToJson(filtro)}).Result)->RowCount(), 2u);
}

TEST_F(AgenciaTest, ExtratoDoCaixaComSaldoCorrido) {
    // A refund of 30,00 in cash on the same day, between the two sales.
    db->ExecSQL("INSERT INTO VRK.DevolucaoPassagem (Confirmada, Seccionamento_Id_AgenciaEmitente, DataOperacao, "
                "DataRegistro, HoraRegistro) VALUES (1, 67101, '2031-06-10', '2031-06-10', '10:30:00')");
    // The id is kept as text since it is used just to build the statements that follow.
    const std::string dev = std::to_string(db->LastInsertId());
    Limpeza.push_back("DELETE FROM VRK.DevolucaoPassagem WHERE Id = " + dev);
    // The refund's cash is held on its item, so a refund header without this row would bring no
    // amount into the statement.
    db->ExecSQL("INSERT INTO VRK.DevolucaoPassagemItem (DevolucaoPassagem_Id, MSGPA50_Id, ValorDinheiro) VALUES (" +
                dev + ", 67101, 30)");
    Limpeza.push_back("DELETE FROM VRK.DevolucaoPassagemItem WHERE DevolucaoPassagem_Id = " + dev);
    TExtratoMovimentoFinanceiroDinheiro filtro;
    filtro.Agencia_Codigo = "A671";
    filtro.DataVenda = platform::TDateTime(kDia);
    auto r = Pdv.Call(Classe, "ConsultarExtrato", {platform::rpc::TransferToJson(filtro)});
    auto p = PacoteDe(r.Result);
    // The sale payments (100,00, 25,00, 15,00) come in registration time with the refund.
    ASSERT_GE(p->RowCount(), 2u);
    // The total is the last row, so the index is taken from the row count and the test need not
    // know how many movements precede it.
    const size_t total = p->RowCount() - 1;
    EXPECT_EQ(p->Value(total, "OperacaoHistorico").AsString(), "TOTAL EM DINHEIRO");
    EXPECT_DOUBLE_EQ(Num(*p, total, "OperacaoDebito"), 30.0);
    // The balance is tied to the credits rather than to a fixed figure: with credits of 140,00,
    // for example, it would have to be 110,00.
    EXPECT_DOUBLE_EQ(Num(*p, total, "OperacaoSaldo"), Num(*p, total, "OperacaoCredito") - 30.0);
    // The running balance of the last movement must already equal the balance of the total row,
    // which shows that the total neither skips nor repeats a movement.
    EXPECT_DOUBLE_EQ(Num(*p, total - 1, "OperacaoSaldo"), Num(*p, total, "OperacaoSaldo"));

    // A672 has no cash movement on this day, and the method then raises an error instead of
    // answering an empty packet. Tests that add movements at A672 must keep to other days or this
    // check breaks.
    filtro.Agencia_Codigo = "A672";
    EXPECT_EQ(Erro("ConsultarExtrato", {platform::rpc::TransferToJson(filtro)}),
              "Erro ao gerar o extrato do movimento financeiro em dinheiro da agência: Nenhum registro encontrado.");
}

// Gives each test two wallets of its own. The first holds an unused item of 50,00 (livre) and a
// spent one of 20,00 (usado); the second, of another person, starts empty and serves to try items
// that belong elsewhere.
class CarteiraTest : public AgenciaTest {
protected:
    void SetUp() override {
        AgenciaTest::SetUp();
        db->ExecSQL("INSERT INTO VRK.CarteiraDigital (Pessoa_Id) VALUES (67101)");
        // Read before NovaCarteira runs, because its insert on the same connection replaces the
        // last id.
        carteira = int32_t(db->LastInsertId());
        outra = NovaCarteira();
        Limpeza.push_back("DELETE FROM VRK.CarteiraDigital WHERE Id IN (" + std::to_string(carteira) + ", " +
                          std::to_string(outra) + ")");
        // The far expiry date keeps both items valid whenever the tests run, so expiry is tested
        // just where a case asks for it.
        livre = Item(carteira, "50", "Não", "2031-01-01 10:00:00", "2099-12-31");
        usado = Item(carteira, "20", "Pagamento", "2031-01-02 10:00:00", "2099-12-31");
    }
    int32_t NovaCarteira() {
        db->ExecSQL("INSERT INTO VRK.CarteiraDigital (Pessoa_Id) VALUES (67102)");
        return int32_t(db->LastInsertId());
    }
    // Inserts one wallet credit and queues the deletes for it. The values are spliced into the
    // statement as given, so valor must be a plain SQL number and the dates must be in the
    // database's format.
    int32_t Item(int32_t c, const std::string& valor, const std::string& utilizado, const std::string& registro,
                 const std::string& validade) {
        db->ExecSQL("INSERT INTO VRK.CarteiraDigitalItem (CarteiraDigital_Id, Tipo, Valor, Utilizado, "
                    "DataHoraRegistro, DataValidade) VALUES (" + std::to_string(c) + ", 'Devolução', " + valor +
                    ", '" + utilizado + "', '" + registro + "', '" + validade + "')");
        const int32_t id = int32_t(db->LastInsertId());
        Limpeza.push_back("DELETE FROM VRK.CarteiraDigitalItem WHERE Id = " + std::to_string(id));
        // A test may turn the item into a withdrawal, so the withdrawals of the whole wallet are
        // deleted too. The LEFT JOIN also takes a withdrawal that has no items. With several items
        // in one wallet the statement is queued more than once, and the repeats find nothing.
        Limpeza.push_back("DELETE R, I FROM VRK.CarteiraDigitalRestituicao R LEFT JOIN "
                          "VRK.CarteiraDigitalRestituicaoItem I ON I.CarteiraDigitalRestituicao_Id = R.Id WHERE "
                          "R.CarteiraDigital_Id = " + std::to_string(c));
        return id;
    }
    // Builds the packet a terminal sends for a withdrawal, one row for each item with the amount
    // to take from it. An empty list gives a packet with its two columns and no rows, which is one
    // of the refused cases.
    json::value Saque(const std::vector<std::pair<int32_t, double>>& itens) {
        using platform::FieldType;
        // The rows appended below carry no names, so their values must follow the order of these
        // two fields.
        std::vector<platform::PacketField> campos(2);
        campos[0].Name = "CarteiraDigitalItem_Id";
        campos[0].Type = FieldType::Integer;
        campos[1].Name = "Valor";
        campos[1].Type = FieldType::Currency;
        auto p = std::make_shared<platform::DataPacket>(std::move(campos));
        for (const auto& [item, valor] : itens)
            p->AppendRow({platform::Variant(int64_t(item)), platform::Variant(platform::Currency::FromDouble(valor))});
        // The packet is wrapped as a pointer to const because that is the form Variant carries;
        // VariantToJson then encodes it as a call argument.
        return platform::rpc::VariantToJson(platform::Variant(std::shared_ptr<const platform::DataPacket>(p)));
    }
    // Reads the column from the database instead of asking the module, so the tests see what was
    // really stored after a call.
    std::string Utilizado(int32_t item) {
        platform::Query q(db.get());
        q.SetSQL("SELECT Utilizado FROM VRK.CarteiraDigitalItem WHERE Id = " + std::to_string(item));
        q.Open();
        return q.Fields(0).AsString();
    }
    // Counts the withdrawals of the first wallet alone. The tests use it to prove that a refused
    // call left no header row behind.
    int Saques() {
        platform::Query q(db.get());
        q.SetSQL("SELECT COUNT(*) FROM VRK.CarteiraDigitalRestituicao WHERE CarteiraDigital_Id = " +
                 std::to_string(carteira));
        q.Open();
        return q.Fields(0).AsInteger();
    }
    // Filled by SetUp with the ids of the running test; no test may count on their values, since
    // the database assigns them.
    int32_t carteira = 0, outra = 0, livre = 0, usado = 0;
};

TEST_F(CarteiraTest, ExtratoDaCarteira) {
    // The arguments are the person and an option; 0 asks for all items, spent ones included.
    auto todos = PacoteDe(Chamar("ConsultarExtratoCarteiraDigital", {67101, 0}));
    // Other tests' wallets of this person may exist; ours are the rows of our items.
    double saldoFinal = -1;
    // The flag, and the -1 that saldoFinal starts from, make the test fail if the expected rows
    // are missing; without them a loop over an empty packet would pass.
    bool viuUsado = false;
    for (size_t i = 0; i < todos->RowCount(); ++i) {
        const int item = todos->Value(i, "CarteiraDigitalItem_Id").AsInteger();
        if (item == usado) {
            viuUsado = true;
            // A spent item shows on both sides, 20,00 in and 20,00 out, so it stays visible in the
            // statement and adds nothing to the balance.
            EXPECT_DOUBLE_EQ(Num(*todos, i, "Credito"), 20.0);
            EXPECT_DOUBLE_EQ(Num(*todos, i, "Debito"), 20.0);
            EXPECT_EQ(todos->Value(i, "Utilizado").AsString(), "Pagamento");
        }
        if (todos->Value(i, "Referencia_Tipo").AsString() == "TOTAL") saldoFinal = Num(*todos, i, "Saldo");
    }
    EXPECT_TRUE(viuUsado);
    // The test's own items give 50 + 20 - 20 = 50. The check is a lower bound because other
    // wallets of the same person may add to the total.
    EXPECT_GE(saldoFinal, 50.0);
    // Only unused, unexpired items with option 1.
    auto livres = PacoteDe(Chamar("ConsultarExtratoCarteiraDigital", {67101, 1}));
    for (size_t i = 0; i < livres->RowCount(); ++i)
        EXPECT_NE(livres->Value(i, "CarteiraDigitalItem_Id").AsInteger(), usado);
    // A person without a wallet gets an error, not an empty statement.
    EXPECT_EQ(Erro("ConsultarExtratoCarteiraDigital", {67199, 0}),
              "Erro ao gerar o extrato da carteira digital: Nenhum registro encontrado.");
}

TEST_F(CarteiraTest, SaqueRecusaOQueACarteiraNaoPaga) {
    // The expiry is far in the past and the item unused, so the expiry is the one reason to refuse
    // it.
    const int32_t vencido = Item(carteira, "10", "Não", "2031-01-03 10:00:00", "2020-01-01");
    // Valid in itself, but held by the second wallet; the calls below name the first.
    const int32_t alheio = Item(outra, "10", "Não", "2031-01-03 10:00:00", "2099-12-31");
    struct Caso {
        std::vector<std::pair<int32_t, double>> itens;
        std::string erro;
    };
    // Refusals found while the withdrawal is being made carry this prefix. The checks of a missing
    // agency or user further down answer their own text without it.
    const std::string prefixo = "Erro ao realizar o saque da carteira digital: ";
    // The amounts sit at the edge: the item holds 50,00, so 50,01 is refused for one cent. In the
    // last case the first item is acceptable, so the failure comes when part of the work may
    // already be done.
    for (const Caso& c : std::vector<Caso>{
             {{}, prefixo + "Erro ao realizar o saque da carteira digital!"},
             {{{alheio, 10}}, prefixo + "o item " + std::to_string(alheio) + " não pertence à carteira " +
                                  std::to_string(carteira) + "."},
             {{{usado, 20}}, prefixo + "o item " + std::to_string(usado) + " já foi utilizado."},
             {{{vencido, 10}}, prefixo + "o item " + std::to_string(vencido) + " está vencido."},
             {{{livre, 50.01}}, prefixo + "o valor do item " + std::to_string(livre) +
                                    " excede o crédito disponível."},
             // A good item before a bad one: nothing of the withdrawal stays.
             {{{livre, 50}, {usado, 20}}, prefixo + "o item " + std::to_string(usado) + " já foi utilizado."}}) {
        // After the packet come the wallet, the agency id 1 and the user id 3002, which the server
        // accepts for this session; the refusal is then about the items.
        EXPECT_EQ(Erro("ConfirmarSaqueCarteiraDigital", {Saque(c.itens), carteira, 1, 3002}), c.erro);
    }
    // These two checks belong mostly to the last case: had the accepted 50,00 been kept, there
    // would be one withdrawal and the item would no longer read "Não".
    EXPECT_EQ(Saques(), 0);
    EXPECT_EQ(Utilizado(livre), "Não");
    // Agency 0 and user 0 count as not given. The items sent here are good ones, so that nothing
    // else can be the cause of the refusal.
    EXPECT_EQ(Erro("ConfirmarSaqueCarteiraDigital", {Saque({{livre, 50}}), carteira, 0, 3002}),
              "Seccionamento não informado!");
    EXPECT_EQ(Erro("ConfirmarSaqueCarteiraDigital", {Saque({{livre, 50}}), carteira, 1, 0}),
              "Usuário não informado!");
    // Another agency's or user's name on TCP is refused.
    EXPECT_NE(Erro("ConfirmarSaqueCarteiraDigital", {Saque({{livre, 50}}), carteira, 67101, 3002}), "");
    // The item is still free after all the refusals, so this count would show a call that wrote
    // before it checked.
    EXPECT_EQ(Saques(), 0);
}

// Both calls try to take the full 50,00 from the same item. They may overlap or run one after the
// other, as nothing synchronises them, and the result must be the same either way: one success and
// one refusal.
TEST_F(CarteiraTest, DoisTerminaisSacamUmItemUmaVez) {
    // A connection of its own for the second terminal, so that the two calls run in separate
    // sessions.
    RpcClient outro;
    Conectar(outro);
    // Each thread writes its own element, so no lock is needed; they are read after the join.
    std::string erros[2];
    std::thread t([&] { erros[1] = Erro(outro, "ConfirmarSaqueCarteiraDigital", {Saque({{livre, 50}}), carteira, 1, 3002}); });
    erros[0] = Erro("ConfirmarSaqueCarteiraDigital", {Saque({{livre, 50}}), carteira, 1, 3002});
    // The join has to come before the client is closed and before the errors are read.
    t.join();
    outro.Close();
    // An empty error means success, so the sum counts the calls that went through. Which of the
    // two wins is left open, and both texts are printed on failure.
    EXPECT_EQ((erros[0].empty() ? 1 : 0) + (erros[1].empty() ? 1 : 0), 1) << erros[0] << " / " << erros[1];
    EXPECT_EQ(Saques(), 1);
    // The winner marks the item as paid back, which is what makes any later attempt fail.
    EXPECT_EQ(Utilizado(livre), "Restituição");
}

TEST_F(AgenciaTest, ReciboDeDevolucaoSoDeRegistroConfirmadoForaDoCaixa) {
    db->ExecSQL("INSERT INTO VRK.DevolucaoPassagem (Confirmada, Seccionamento_Id_AgenciaEmitente, DataOperacao) "
                "VALUES (0, 67101, '2031-06-10'), (1, 67101, '2031-06-10')");
    // After an insert of two rows MySQL reports the id of the first, so the confirmed refund is
    // the next number.
    const int64_t primeira = db->LastInsertId();
    Limpeza.push_back("DELETE FROM VRK.DevolucaoPassagem WHERE Id IN (" + std::to_string(primeira) + ", " +
                      std::to_string(primeira + 1) + ")");
    // A date in DataCaixa ties the refund to a closed till. It is set on the confirmed row, so the
    // first row can fail for the missing confirmation alone and the second for the till alone.
    db->ExecSQL("UPDATE VRK.DevolucaoPassagem SET DataCaixa = '2031-06-10' WHERE Id = " +
                std::to_string(primeira + 1));
    EXPECT_EQ(Erro("ImprimirDevolucao", {primeira}), "Este registro não foi confirmado.");
    EXPECT_EQ(Erro("ImprimirDevolucao", {primeira + 1}), "Este registro já está vinculado ao caixa.");
    // An id that no refund has gets the same answer as an unconfirmed one.
    EXPECT_EQ(Erro("ImprimirDevolucao", {0}), "Este registro não foi confirmado.");
}


// Every list and total answers on the closing world: a statement that names a missing
// column or breaks its own syntax fails here whatever its data.
TEST_F(AgenciaTest, TodasAsListasRespondem) {
    // The methods that take exactly the five arguments of Filtro. A new method with that signature
    // can be added here by name; one with other arguments goes in the second table.
    const std::vector<std::string> comFiltro = {
        "ListarVendas", "ListarPassagemVinculoAgente", "ListarALPAgente", "ListarALPDinheiro",
        "ListarDescontoAgente", "ListarEncomendaAgente", "ListarCartoesTEFAgente", "ListarCartoesTEFAgenteCancelamento",
        "ListarCartoesPOSAgente", "ListarChequesAgente", "ListarPIXTEFAgente", "ListarPIXTEFAgenteCancelamento",
        "ListarCartoesPagamentoPorLink", "ListarPassagemDevolucao", "ListarPassagemDevolucaoCredito",
        "ListarPassagemDevolucaoDinheiro", "ListarPassagemDevolucaoSCDEmitido", "ListarPassagemDevolucaoSCDBaixado",
        "ListarVendaSubstituicao", "ListarVendaSubstituicaoIsenta", "ListarVendaSubstituicaoRequisitada",
        "ListarRemarcacaoAgente", "ValorVendaEmCreditoDigitalAgente", "ValorVendaEmCartaoKaMaisAgente",
        "ValorDevolucaoSubstituicaoAgente", "ValidarValorDevolucaoSubstituicaoAgente", "VerificarBilhetesComAgente"};
    // Each method is called twice because the agent and the company are optional: once with both
    // filled and once with both blank, so the statement is run in either form.
    for (const std::string& m : comFiltro) {
        EXPECT_EQ(Erro(m, Filtro("A671", "A67", "00067")), "") << m;
        EXPECT_EQ(Erro(m, Filtro("A671")), "") << m;
    }
    // Methods with their own argument lists, given by position. ListarPassagemCobrador appears
    // twice, once for a period with an agent and once for a trip.
    struct Chamada {
        std::string metodo;
        json::array args;
    };
    for (const Chamada& c : std::vector<Chamada>{
             {"ListarPassagemAgente", {"A671", "", "", kDia, kDia, true, true}},
             {"QuantidadePassagemSubstituidaAgente", {"A671", "", "", kDia, kDia, true}},
             {"ListarPassagemDevolucaoSolicitacao", {"A671", "", "", kDia, kDia, true}},
             {"ListarCartoesTEFCobrador", {"A671", "A67", kDia, kDia}},
             {"ListarMovtoCartao", {"A671", "", "sp", kDia, kDia}},
             {"ListarMovtoCartao_v2", {"", "", kDia, kDia}},
             {"ListarPassagemCobrador", {"A671", "A67", kDia, kDia, false, 0}},
             {"ListarPassagemCobrador", {"A671", "", kDia, kDia, false, 67101}},
             {"ListarPassagemCobradorVenda", {67101}},
             {"ListarPassagemVinculoPorPassagem", {67101}},
             {"ListarPlanosDeAcerto", {67101}},
             {"ListarRemarcacaoPorVenda", {67101}},
             {"ListarSubstituicaoPorVenda", {67101}},
             {"ImprimirExtratoCarteiraDigital", {67101}},
             {"ListarPassagensPorVenda_v2", {67101, true}}})
        EXPECT_EQ(Erro(c.metodo, c.args), "") << c.metodo;
}

// The same lists on the demo closing day (db/seed/67_fechamento_agente.sql: agent C6701 at
// agency 0001 on 20/09/2027), each with its row count and first cell, so a list that
// loses its rows or reads another column fails. The filtered lists are asked for the agent
// and company, then for the whole agency: the debit card and PIX rows carry no company, so
// only the agency sees them; the link payment is listed once per situation it went through.
TEST_F(AgenciaTest, ListasDoDiaDeDemonstracao) {
    const double dia = platform::EncodeDate(2027, 9, 20).Value;
    // Reduces any answer to one short text so that the tables below can hold it: "erro: ..." for a
    // refused call, the JSON text for a bare value, "0 linhas" for an empty packet, or the row
    // count with the first column's name and its least value.
    auto resumo = [&](const std::string& metodo, json::array args) -> std::string {
        velumar::test::RpcReply r;
        try {
            // Calls through the client to get the whole reply, and turns an error into text. One
            // failing method then shows up as a mismatch in its own row and the remaining rows are
            // still checked.
            r = Chamar(Pdv, metodo, std::move(args));
        } catch (const velumar::test::RpcError& e) {
            return "erro: " + e.Message;
        }
        // Totals come back as bare values without a packet, so their text is compared directly.
        if (!r.Result.is_object() || !r.Result.as_object().contains("packet")) return json::serialize(r.Result);
        const auto p = PacoteDe(r.Result);
        std::string s = std::to_string(p->RowCount()) + " linhas";
        // An empty packet has no first cell to read, so it must leave here.
        if (p->RowCount() == 0) return s;
        // The least first cell, not the first row's: rows that tie in a list's order (two
        // tickets of one sale at one time) come back in either order.
        std::string menor = p->Value(0, size_t(0)).AsString();
        for (size_t i = 1; i < p->RowCount(); ++i) {
            const std::string v = p->Value(i, size_t(0)).AsString();
            // Shorter text counts as smaller and equal lengths are compared as text. For whole
            // numbers without leading zeros this is numeric order: "99" comes before "100", where
            // plain text order would put it after.
            if (v.size() < menor.size() || (v.size() == menor.size() && v < menor)) menor = v;
        }
        // The column's name is part of the text, so a list that changes its first column fails
        // even when the value happens to agree.
        return s + ": " + p->Field(0).Name + "=" + menor;
    };
    struct Caso {
        std::string metodo;
        std::string doAgente;  // for agent C6701 of company 00001
        std::string daAgencia;
    };
    // The two expected texts of a row show what the agent and company filters remove.
    // ListarCartoesTEFAgente, for instance, has one row for the agent and two for the agency, and
    // its least sale falls from 67004 to 67003. The figures follow the seed file, so a change
    // there has to be carried over to this table.
    const std::vector<Caso> comFiltro = {
        {"ListarVendas", "4 linhas: VendaSubstituicao=0", "4 linhas: VendaSubstituicao=0"},
        {"ListarPassagemVinculoAgente", "0 linhas", "0 linhas"},
        {"ListarALPAgente", "0 linhas", "0 linhas"},
        {"ListarALPDinheiro", "1 linhas: ValorTotalDinheiro=0", "1 linhas: ValorTotalDinheiro=0"},
        {"ListarDescontoAgente", "0 linhas", "0 linhas"},
        {"ListarEncomendaAgente", "0 linhas", "0 linhas"},
        {"ListarCartoesTEFAgente", "1 linhas: Venda_Id=67004", "2 linhas: Venda_Id=67003"},
        {"ListarCartoesTEFAgenteCancelamento", "0 linhas", "0 linhas"},
        {"ListarCartoesPOSAgente", "1 linhas: Processo=Venda", "1 linhas: Processo=Venda"},
        {"ListarChequesAgente", "1 linhas: Processo=Venda", "1 linhas: Processo=Venda"},
        {"ListarPIXTEFAgente", "0 linhas", "1 linhas: Venda_Id=67004"},
        {"ListarPIXTEFAgenteCancelamento", "0 linhas", "0 linhas"},
        {"ListarCartoesPagamentoPorLink", "0 linhas", "2 linhas: Venda_Id=67004"},
        {"ListarPassagemDevolucao", "1 linhas: VendaTransacaoCartao_Id=0", "1 linhas: VendaTransacaoCartao_Id=0"},
        {"ListarPassagemDevolucaoCredito", "0 linhas", "0 linhas"},
        {"ListarPassagemDevolucaoDinheiro", "0 linhas", "0 linhas"},
        {"ListarPassagemDevolucaoSCDEmitido", "1 linhas: VendaTransacaoCartao_Id=0", "1 linhas: VendaTransacaoCartao_Id=0"},
        {"ListarPassagemDevolucaoSCDBaixado", "0 linhas", "0 linhas"},
        {"ListarVendaSubstituicao", "1 linhas: VendaTransacaoCartao_Id=0", "1 linhas: VendaTransacaoCartao_Id=0"},
        {"ListarVendaSubstituicaoIsenta", "1 linhas: eDiferenca=1", "1 linhas: eDiferenca=1"},
        {"ListarVendaSubstituicaoRequisitada", "0 linhas", "0 linhas"},
        {"ListarRemarcacaoAgente", "1 linhas: VendaTransacaoCartao_Id=67001", "1 linhas: VendaTransacaoCartao_Id=67001"},
        {"ValorVendaEmCreditoDigitalAgente", "0", "0"},
        {"ValorVendaEmCartaoKaMaisAgente", "0", "0"},
        {"ValorDevolucaoSubstituicaoAgente", "115", "145"},
        {"ValidarValorDevolucaoSubstituicaoAgente", "0 linhas", "1 linhas: Venda_Id=67003"},
        {"VerificarBilhetesComAgente", "0 linhas", "0 linhas"},
    };
    // The same agency and day both times; just the agent and the company go from filled to blank.
    for (const Caso& c : comFiltro) {
        EXPECT_EQ(resumo(c.metodo, {"0001", "C6701", "00001", dia, dia}), c.doAgente) << c.metodo;
        EXPECT_EQ(resumo(c.metodo, {"0001", "", "", dia, dia}), c.daAgencia) << c.metodo;
    }
    struct Chamada {
        std::string metodo;
        json::array args;
        std::string esperado;
    };
    // Methods whose arguments differ from the common five. Some are listed twice with one flag or
    // id changed, as with tickets 67005 and 67007, of which the first has a linked ticket and the
    // second none.
    const std::vector<Chamada> chamadas = {
        {"ListarPassagemAgente", {"0001", "", "", dia, dia, false, false}, "5 linhas: Id=67001"},
        {"ListarPassagemAgente", {"0001", "C6701", "", dia, dia, false, true}, "1 linhas: Id=67004"},
        {"QuantidadePassagemSubstituidaAgente", {"0001", "", "", dia, dia, false}, "2"},
        {"QuantidadePassagemSubstituidaAgente", {"0001", "", "", dia, dia, true}, "0"},
        {"ListarPassagemDevolucaoSolicitacao", {"0001", "", "", dia, dia, true}, "0 linhas"},
        {"ListarCartoesTEFCobrador", {"0001", "C6701", dia, dia}, "0 linhas"},
        {"ListarMovtoCartao", {"0001", "", "sp", dia, dia}, "5 linhas: AgenciaCodigo=0001"},
        {"ListarMovtoCartao_v2", {"0001", "", dia, dia}, "1 linhas: AgenciaCodigo=0001"},
        {"ListarPassagemCobrador", {"0001", "C6701", dia, dia, false, 0}, "0 linhas"},
        {"ListarPassagemCobrador", {"0001", "", dia, dia, true, 0}, "0 linhas"},
        {"ListarPassagemCobradorVenda", {67001}, "0 linhas"},
        {"ListarPassagemVinculoPorPassagem", {67005}, "1 linhas: Codigo=00001"},
        {"ListarPassagemVinculoPorPassagem", {67007}, "0 linhas"},
        {"ListarPlanosDeAcerto", {67001}, "1 linhas: Id=67001"},
        {"ListarRemarcacaoPorVenda", {67001}, "1 linhas: Id=67001"},
        {"ListarSubstituicaoPorVenda", {67004}, "2 linhas: Id=67001"},
        {"ImprimirExtratoCarteiraDigital", {67001}, "2 linhas: Ordenacao=1"},
        {"ListarPassagensPorVenda_v2", {67001, true}, "2 linhas: Id=67001"},
    };
    for (const Chamada& c : chamadas) EXPECT_EQ(resumo(c.metodo, c.args), c.esperado) << c.metodo;
}

// Refunds, SCDs and substitutions, each test on its own day at A671 (A) and A672 (B).
class DevolucaoTest : public AgenciaTest {
protected:
    // Runs a statement and gives the id it generated. The result has a meaning just after an
    // insert into a table with an automatic id; for the UPDATE in the fine test it is ignored.
    int64_t Exec(const std::string& sql) {
        db->ExecSQL(sql);
        return db->LastInsertId();
    }
    // A ticket of fare `tarifa` sold by A671's agent, with an empty complement.
    int32_t NovaPassagem(const std::string& tarifa, const std::string& dia, const std::string& seguro = "0") {
        // The ticket number is drawn at random and padded to ten digits, 1234567 becoming
        // 0001234567, so that tickets of repeated runs do not share one. The situation is 'D' and
        // the other charges are zero, so the fare and the insurance alone make up the value.
        const int32_t id = int32_t(Exec(
            "INSERT INTO DaROD.MSGPA50 (Codigo, Modelo, Serie, Bilhete, Empresa, Viagem, Venda, Hora, CodAgExt, "
            "Operador, SitBilh, Tarifa, Seguro, TaxaEmb, Pedagio, Balsa, TipoBilh) VALUES ('00067', 'VOUCHER', '002', "
            "LPAD(FLOOR(RAND() * 1000000000), 10, '0'), '00067', '2031-07-01', '" + dia + "', '09:00:00', 'A671', "
            "'A67', 'D', " + tarifa + ", " + seguro + ", 0, 0, 0, '01')"));
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(id));
        // The complement row is created with zero fees, like those of the closing world, so that
        // the fare stays the whole value of the ticket.
        Exec("INSERT INTO DaROD.MSGPA50Complemento (MSGPA50_Id, IntermediacaoValor, TaxaServicoValor) VALUES (" +
             std::to_string(id) + ", 0, 0)");
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = " + std::to_string(id));
        return id;
    }
    // Creates a confirmed refund header issued by agent 67101 with the given agency, day and
    // situation. The situation decides which lists show it: the tests use "Devolução", "SCD" and
    // "Solicitação". fatura is an SQL number.
    int32_t NovaDevolucao(int32_t agencia, const std::string& dia, const std::string& situacao, int cobrarMulta = 0,
                          const std::string& fatura = "0") {
        const int32_t id = int32_t(Exec(
            "INSERT INTO VRK.DevolucaoPassagem (Confirmada, Situacao, Seccionamento_Id_AgenciaEmitente, "
            "Pessoa_Id_AgenteEmitente, DataOperacao, DataRegistro, HoraRegistro, CobrarMulta, "
            "ValorRestituirViaFatura) VALUES (1, '" + situacao + "', " + std::to_string(agencia) + ", 67101, '" + dia +
            "', '" + dia + "', '09:30:00', " + std::to_string(cobrarMulta) + ", " + fatura + ")"));
        Limpeza.push_back("DELETE FROM VRK.DevolucaoPassagem WHERE Id = " + std::to_string(id));
        // The items are deleted by refund, which is why NovoItem queues nothing itself.
        Limpeza.push_back("DELETE FROM VRK.DevolucaoPassagemItem WHERE DevolucaoPassagem_Id = " + std::to_string(id));
        return id;
    }
    // Links a ticket to a refund with the part given back in cash and the part given as credit.
    // The returned id is needed where something points to the item, as an SCD write-off does.
    int32_t NovoItem(int32_t dev, int32_t passagem, const std::string& dinheiro, const std::string& credito = "0") {
        return int32_t(Exec("INSERT INTO VRK.DevolucaoPassagemItem (DevolucaoPassagem_Id, MSGPA50_Id, ValorDinheiro, "
                            "ValorCredito) VALUES (" + std::to_string(dev) + ", " + std::to_string(passagem) + ", " +
                            dinheiro + ", " + credito + ")"));
    }
    // The common five arguments with no agent or company filter, for one day of June 2031. Tests
    // keep apart by day, so a new test should take a day no other uses.
    json::array Dia(const std::string& agencia, int dia) {
        const double d = platform::EncodeDate(2031, 6, dia).Value;
        return {json::value(agencia), json::value(""), json::value(""), json::value(d), json::value(d)};
    }
    // Gives one column in the order of the rows. The tests use its size as the row count and its
    // values where the amounts matter.
    std::vector<double> Coluna(const std::string& metodo, json::array args, const char* campo) {
        auto p = PacoteDe(Chamar(metodo, std::move(args)));
        std::vector<double> r;
        for (size_t i = 0; i < p->RowCount(); ++i) r.push_back(p->Value(i, campo).AsFloat());
        return r;
    }
};

TEST_F(DevolucaoTest, MultaESeguroVinculadoNaDevolucao) {
    const int32_t comMulta = NovaPassagem("100", "2031-06-12");
    const int32_t semMulta = NovaPassagem("100", "2031-06-12");
    // Of a fare of 100,00 the passenger gets 95,00 back with the fine charged, which leaves a fine
    // of 5,00.
    NovoItem(NovaDevolucao(67101, "2031-06-12", "Devolução", 1), comMulta, "95");
    const int32_t dev = NovaDevolucao(67101, "2031-06-12", "Devolução", 0);
    // An amount of 12,00 is stored as fine while CobrarMulta is 0. The list must show a fine of
    // 0,00, so the flag decides and not the stored amount.
    Exec("UPDATE VRK.DevolucaoPassagem SET ValorMulta = 12 WHERE Id = " + std::to_string(dev));
    NovoItem(dev, semMulta, "100");
    // Travel insurance of 7,50 sold as a linked ticket of the second one.
    const int32_t seguro = NovaPassagem("7.50", "2031-06-12");
    // The insurance is a ticket of its own, tied to the refunded one by a link of type 11; the
    // list has to find it through the link, since the main ticket's own Seguro is zero.
    const int64_t link = Exec("INSERT INTO VRK.PassagemVinculo (Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) "
                              "VALUES (" + std::to_string(semMulta) + ", " + std::to_string(seguro) + ", 11)");
    Limpeza.push_back("DELETE FROM VRK.PassagemVinculo WHERE Id = " + std::to_string(link));
    auto p = PacoteDe(Chamar("ListarPassagemDevolucao", Dia("A671", 12)));
    ASSERT_EQ(p->RowCount(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        // The row is recognised by its amount, 95,00 or 100,00, so the order of the two refunds
        // does not matter.
        const bool cobrada = p->Value(i, "ValorRestituirViaAgencia").AsFloat() == 95.0;
        EXPECT_DOUBLE_EQ(p->Value(i, "Multa").AsFloat(), cobrada ? 5.0 : 0.0);
        EXPECT_DOUBLE_EQ(p->Value(i, "Passagem_Seguro").AsFloat(), cobrada ? 0.0 : 7.5);
        // The total is the money returned plus the fine plus the linked insurance: 95 + 5 + 0 =
        // 100 in one row and 100 + 0 + 7,50 = 107,50 in the other.
        EXPECT_DOUBLE_EQ(p->Value(i, "Total").AsFloat(), cobrada ? 100.0 : 107.5);
    }
}

TEST_F(DevolucaoTest, ScdEmitidoNumaAgenciaEBaixadoNoutra) {
    const int32_t passagem = NovaPassagem("80", "2031-06-13");
    const int32_t item = NovoItem(NovaDevolucao(67101, "2031-06-13", "SCD"), passagem, "80");
    // The write-off names agency 67102, while the refund it belongs to was issued at 67101. With
    // the two apart, the test can tell which agency each list goes by.
    const int64_t baixa = Exec("INSERT INTO VRK.DevolucaoPassagemBaixaScd (DevolucaoPassagemItem_Id, "
                               "Seccionamento_Id, DataBaixa) VALUES (" + std::to_string(item) + ", 67102, "
                               "'2031-06-13')");
    Limpeza.push_back("DELETE FROM VRK.DevolucaoPassagemBaixaScd WHERE Id = " + std::to_string(baixa));
    struct Caso {
        const char* metodo;
        const char* agencia;
        size_t linhas;
    };
    // The issued list goes by the agency of the refund and the written-off list by the agency of
    // the write-off. The last case shows that an SCD does not also appear among the ordinary
    // refunds.
    for (const Caso& c : std::vector<Caso>{{"ListarPassagemDevolucaoSCDEmitido", "A671", 1},
                                           {"ListarPassagemDevolucaoSCDEmitido", "A672", 0},
                                           {"ListarPassagemDevolucaoSCDBaixado", "A672", 1},
                                           {"ListarPassagemDevolucaoSCDBaixado", "A671", 0},
                                           {"ListarPassagemDevolucao", "A671", 0}})
        EXPECT_EQ(Coluna(c.metodo, Dia(c.agencia, 13), "Passagem_Tarifa").size(), c.linhas)
            << c.metodo << " " << c.agencia;
    // The SCD's agency part is cash paid back where it was written off, once.
    EXPECT_DOUBLE_EQ(Chamar("ValorDevolucaoSubstituicaoAgente", Dia("A672", 13)).to_number<double>(), 80.0);
    // The issuing agency paid nothing out, so its total stays at zero; counting it at both would
    // double the 80,00.
    EXPECT_DOUBLE_EQ(Chamar("ValorDevolucaoSubstituicaoAgente", Dia("A671", 13)).to_number<double>(), 0.0);
}

TEST_F(DevolucaoTest, SolicitacaoAgrupadaPorDevolucao) {
    // The 150,00 to return through the invoice is stored on the refund, not on its items, and
    // equals the 70,00 and 80,00 of the two tickets.
    const int32_t dev = NovaDevolucao(67101, "2031-06-14", "Solicitação", 0, "150");
    NovoItem(dev, NovaPassagem("70", "2031-06-14"), "0", "70");
    NovoItem(dev, NovaPassagem("80", "2031-06-14"), "0", "80");
    auto porPassagem = Dia("A671", 14);
    porPassagem.push_back(false);
    auto agrupada = Dia("A671", 14);
    agrupada.push_back(true);
    // Without grouping there is one row for each ticket. Grouped, the refund gives a single row
    // with its 150,00, not the 300,00 that adding the header once for each ticket would give.
    EXPECT_EQ(Coluna("ListarPassagemDevolucaoSolicitacao", porPassagem, "ValorRestituirViaFatura").size(), 2u);
    EXPECT_EQ(Coluna("ListarPassagemDevolucaoSolicitacao", agrupada, "ValorRestituirViaFatura"),
              std::vector<double>{150.0});
}

TEST_F(DevolucaoTest, DinheiroDevolvidoSomaDevolucaoESubstituicao) {
    // A refund of 50,00 in cash, one credited to the wallet, and a substitution giving
    // 50,00 back: 100,00 paid back in cash.
    NovoItem(NovaDevolucao(67101, "2031-06-15", "Devolução"), NovaPassagem("50", "2031-06-15"), "50");
    const int32_t carteira = NovaDevolucao(67101, "2031-06-15", "Devolução");
    NovoItem(carteira, NovaPassagem("40", "2031-06-15"), "40");
    // This wallet has a fixed id and is not deleted afterwards, so the insert must also work when
    // the row is already there.
    db->ExecSQL("INSERT INTO VRK.CarteiraDigital (Id, Pessoa_Id) VALUES (67115, 67101) ON DUPLICATE KEY UPDATE "
                "Pessoa_Id = 67101");
    // Referencia_Id points to the second refund, and this is how the module can tell that its
    // 40,00 went to the wallet. The refund's item still says 40,00 in cash, so without this row
    // the total would be 140,00.
    const int64_t credito = Exec("INSERT INTO VRK.CarteiraDigitalItem (CarteiraDigital_Id, Tipo, Referencia_Id, Valor, "
                                 "Utilizado) VALUES (67115, 'Devolução', " + std::to_string(carteira) + ", 40, 'Não')");
    Limpeza.push_back("DELETE FROM VRK.CarteiraDigitalItem WHERE Id = " + std::to_string(credito));
    const int64_t venda = Exec("INSERT INTO VRK.Venda (Confirmada, Tipo, Seccionamento_Id, DataRegistro, "
                               "DataOperacao, Pessoa_Id_Vendedor) VALUES (1, 'Venda', 67101, '2031-06-15', "
                               "'2031-06-15', 67101)");
    Limpeza.push_back("DELETE FROM VRK.Venda WHERE Id = " + std::to_string(venda));
    // The three differences cover money given back, an even exchange and an extra payment by the
    // passenger. The cash returned is filled in for the first alone, so it adds 50,00 and the
    // others nothing.
    for (const char* dif : {"-50", "0", "10"}) {
        const int64_t s = Exec(std::string("INSERT INTO VRK.VendaSubstituicao (PassagemVinculo_Id, Venda_Id, "
                                           "TipoEmissao, ValorDiferenca, ValorRestituirViaAgencia, DataHoraRegistro) "
                                           "VALUES (0, ") + std::to_string(venda) + ", 'Normal', " + dif + ", " +
                               (std::string(dif) == "-50" ? "50" : "0") + ", '2031-06-15 10:00:00')");
        Limpeza.push_back("DELETE FROM VRK.VendaSubstituicao WHERE Id = " + std::to_string(s));
    }
    EXPECT_DOUBLE_EQ(Chamar("ValorDevolucaoSubstituicaoAgente", Dia("A671", 15)).to_number<double>(), 100.0);
    // Only the substitution that gives money back is listed.
    EXPECT_EQ(Coluna("ListarVendaSubstituicao", Dia("A671", 15), "ValorDiferenca"), std::vector<double>{-50.0});
}

TEST_F(DevolucaoTest, PagamentosPorInstrumento) {
    const int64_t venda = Exec("INSERT INTO VRK.Venda (Confirmada, Tipo, Seccionamento_Id, DataRegistro, "
                               "DataOperacao, Pessoa_Id_Vendedor) VALUES (1, 'Venda', 67101, '2031-06-16', "
                               "'2031-06-16', 67101)");
    Limpeza.push_back("DELETE FROM VRK.Venda WHERE Id = " + std::to_string(venda));
    // A card payment and a link payment, each "Aprovado" then "Confirmado".
    for (const char* tipo : {"Cartão de crédito", "Pagamento por link"}) {
        // Both payments have the same sale, day and value, so what decides the list they fall in
        // is the payment type.
        const int64_t pg = Exec("INSERT INTO VRK.VendaPagamento (Venda_Id, Tipo, Valor) VALUES (" +
                                std::to_string(venda) + ", '" + tipo + "', 30)");
        Limpeza.push_back("DELETE FROM VRK.VendaPagamento WHERE Id = " + std::to_string(pg));
        Limpeza.push_back("DELETE FROM VRK.VendaPagamentoItem WHERE VendaPagamento_Id = " + std::to_string(pg));
        Limpeza.push_back("DELETE FROM VRK.VendaPagamentoSituacao WHERE VendaPagamento_Id = " + std::to_string(pg));
        Exec("INSERT INTO VRK.VendaPagamentoItem (VendaPagamento_Id, Operacao, QtdParcela, AutorizacaoCodigo) VALUES (" +
             std::to_string(pg) + ", 'Crédito', 1, 'AUT67')");
        // Both situations are stored for each payment. A statement that joins the situations
        // without choosing one would list a payment twice.
        Exec("INSERT INTO VRK.VendaPagamentoSituacao (VendaPagamento_Id, Situacao) VALUES (" + std::to_string(pg) +
             ", 'Aprovado'), (" + std::to_string(pg) + ", 'Confirmado')");
    }
    // The card payment appears once in spite of its two situations, and the link payment is not
    // among the cards. The link list below gives one row for each situation, hence 30,00 twice.
    EXPECT_EQ(Coluna("ListarCartoesTEFAgente", Dia("A671", 16), "Valor"), std::vector<double>{30.0});
    EXPECT_EQ(Coluna("ListarCartoesPagamentoPorLink", Dia("A671", 16), "Valor"), (std::vector<double>{30.0, 30.0}));
}

TEST_F(DevolucaoTest, BandeiraDoPagamentoWebDeAlp) {
    const int64_t alp = Exec("INSERT INTO VRK.ALP (Tipo, Seccionamento_Id_AgenciaEmitente, Confirmada, Emissor) "
                             "VALUES ('Internet', 67102, 1, 'Site')");
    Limpeza.push_back("DELETE FROM VRK.ALP WHERE Id = " + std::to_string(alp));
    Limpeza.push_back("DELETE FROM VRK.AlpTransacaoWeb WHERE ALP_Id = " + std::to_string(alp));
    // The code is stored as the value too, so a row of the answer can be traced back to its
    // Autorizadora by its amount.
    for (const char* cod : {"41", "99"})
        Exec("INSERT INTO VRK.AlpTransacaoWeb (ALP_Id, Situacao, TipoPagamento, Valor, Autorizadora, Parcelas, "
             "DataRegistro) VALUES (" + std::to_string(alp) + ", 'CON', 'C', " + cod + ", " + cod +
             ", 1, '2031-06-17')");
    const double d = platform::EncodeDate(2031, 6, 17).Value;
    // The second argument picks the origin of the payment: "WEB" finds the two rows, and "PDV" at
    // the end of the test finds none.
    auto p = PacoteDe(Chamar("ListarMovtoCartao", {"A672", "WEB", "", d, d}));
    ASSERT_EQ(p->RowCount(), 2u);
    // Code 41 has a brand name. Code 99 has none, and the row must still be listed, with a null
    // brand instead of being dropped.
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(p->Value(i, "Bandeira").IsNull() ? "<null>" : p->Value(i, "Bandeira").AsString(),
                  p->Value(i, "Valor").AsFloat() == 41.0 ? "Elo" : "<null>");
    EXPECT_EQ(PacoteDe(Chamar("ListarMovtoCartao", {"A672", "PDV", "", d, d}))->RowCount(), 0u);
}

TEST_F(AgenciaTest, PermissaoDoPerfilEBloqueioDoUsuario) {
    for (const char* sql :
         {"INSERT IGNORE INTO VRK.Usuarios (IdUser, Login, Nome, Perfil) VALUES (67102, 'perm671a', 'Permissão A', "
          "67150), (67103, 'perm671b', 'Permissão B', 67150)",
          "INSERT IGNORE INTO VRK.Permissoes (Id, IdUser, Modulo, ObjName, Bloqueio) VALUES (67101, 67150, 'ZUVIVO', "
          "'actAgencia67', 0), (67102, 67103, 'ZUVIVO', 'actAgencia67', 1)"})
        db->ExecSQL(sql);
    // Both users share profile 67150, and Permissoes holds the ids of profiles and of users in the
    // same IdUser column. Row 67101 therefore grants to both, and row 67102 blocks the second user
    // alone.
    struct Caso {
        const char* objeto;
        int usuario;
        bool permitido;
    };
    // The profile's row grants; the user's own blocking row wins; no row denies.
    for (const Caso& c : std::vector<Caso>{
             {"actAgencia67", 67102, true}, {"actAgencia67", 67103, false}, {"actNenhum67", 67102, false}})
        EXPECT_EQ(Chamar("VerificarPermissao", {c.objeto, c.usuario}).as_bool(), c.permitido)
            << c.objeto << " " << c.usuario;
    // An unknown user is an error and not a plain false, because there is no profile to look the
    // permission up in.
    EXPECT_EQ(Erro("VerificarPermissao", {"actAgencia67", 67199}),
              "não foi possível determinar o perfil do Usuário!\rTente novamente por favor.");
}

TEST_F(AgenciaTest, ExpiracaoDaReservaDaAgencia) {
    db->ExecSQL("INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome, ExpiraReserva) VALUES (67103, 'A673', "
                "'Reserva 30', 30), (67104, 'A674', 'Reserva negativa', -5), (67105, 'A675', 'Reserva nula', NULL)");
    // The answer is a usable number of minutes in each case: 30 is kept, while -5, a null, an
    // agency that does not exist and a code with a quote in it all give 0.
    for (const auto& [codigo, minutos] : std::vector<std::pair<std::string, int>>{
             {"A673", 30}, {"A674", 0}, {"A675", 0}, {"A679", 0}, {"A673'", 0}})
        EXPECT_EQ(Chamar("SeccionamentoExpiraReserva", {codigo}).as_int64(), minutos) << codigo;
}

// The demo day of docs/operations.md (db/seed/67_fechamento_agente.sql) answers as told.
TEST_F(AgenciaTest, DiaDeDemonstracao) {
    const double d = platform::EncodeDate(2027, 9, 20).Value;
    // The agent is given and the company left blank, which also brings in the web money, as it has
    // no company.
    const json::array filtro{"0001", "C6701", "", d, d};
    // 100,00 and 25,00 of cash sales and 15,00 of web "money".
    EXPECT_DOUBLE_EQ(Chamar("ValorVendaEmDinheiroAgente", filtro).to_number<double>(), 140.0);
    EXPECT_DOUBLE_EQ(Chamar("ValorMovimentoOcorrencia", filtro).to_number<double>(), 20.0);
    // The refund's 95,00 and the substitution's 20,00 (the SCD is paid at 2202).
    EXPECT_DOUBLE_EQ(Chamar("ValorDevolucaoSubstituicaoAgente", filtro).to_number<double>(), 115.0);
    // A copy, so that the two flags of the ticket list do not end up in the arguments of the calls
    // that still use filtro.
    json::array lista = filtro;
    lista.push_back(false);
    lista.push_back(false);
    auto p = PacoteDe(Chamar("ListarPassagemAgente", lista));
    EXPECT_EQ(p->RowCount(), 5u);
    EXPECT_EQ(PacoteDe(Chamar("ListarCartoesPagamentoPorLink", filtro))->RowCount(), 2u);
    EXPECT_EQ(PacoteDe(Chamar("ConsultarExtratoCarteiraDigital", {67001, 1}))->RowCount(), 2u);
}

// 18/06/2031 at A671: a conductor's sale of one voucher (agent A68, imported for trip 67118)
// and a counter sale of another (agent A67, earlier in the day).
TEST_F(AgenciaTest, VendasDoCobrador) {
    for (const char* sql : {
             "INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Tipo, Seccionamento_Id, DataRegistro) VALUES (67118, 1, "
             "'Cobrador', 67101, '2031-06-18'), (67119, 1, 'Venda', 67101, '2031-06-18')",
             "INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Modelo, Serie, Bilhete, Empresa, Viagem, Venda, Hora, "
             "CodAgExt, Operador, SitBilh, Tarifa, TipoBilh) VALUES (67118, '00067', 'VOUCHER', '001', '0000067118', "
             "'00067', '2031-06-18', '2031-06-18', '15:00:00', 'A671', 'A68', 'N', 22, '01'), (67119, '00067', "
             "'VOUCHER', '001', '0000067119', '00067', '2031-06-19', '2031-06-18', '08:00:00', 'A671', 'A67', 'N', 33, "
             "'01')",
             "INSERT IGNORE INTO DaROD.MSGPA50Complemento (Id, MSGPA50_Id, IntermediacaoValor, TaxaServicoValor) "
             "VALUES (67118, 67118, 0, 0), (67119, 67119, 0, 0)",
             "INSERT IGNORE INTO VRK.VendaItemBPe (Id, Venda_Id, MSGPA50_Id) VALUES (67118, 67118, 67118), "
             "(67119, 67119, 67119)",
             "INSERT IGNORE INTO Embarcado.Importacao (Id, Viagem_Id) VALUES (67118, 67118)",
             "INSERT IGNORE INTO Embarcado.Venda (Id, Importacao_Id, DataVenda) VALUES (67118, 67118, '2031-06-18')",
             "INSERT IGNORE INTO Embarcado.Passagem (Id, MSGPA50_Id, Venda_Id) VALUES (67118, 67118, 67118)"})
        db->ExecSQL(sql);
    const double d = platform::EncodeDate(2031, 6, 18).Value;
    // Returns the ticket ids in the order of the list, with the conductor flag as its argument, so
    // that both the selection and the order are compared.
    auto ids = [&](bool cobrador) {
        auto p = PacoteDe(Chamar("ListarPassagemAgente", {"A671", "", "", d, d, cobrador, false}));
        std::vector<int> r;
        for (size_t i = 0; i < p->RowCount(); ++i) r.push_back(p->Value(i, "Id").AsInteger());
        return r;
    };
    // With the flag on, the counter sale 67119 drops out and the conductor's ticket remains.
    EXPECT_EQ(ids(true), std::vector<int>{67118});
    EXPECT_EQ(ids(false), (std::vector<int>{67119, 67118}));  // by company, sale day, time
    // The conductor's sale by period and by trip, with its paid value.
    for (const json::array& args : {json::array{"A671", "", d, d, false, 0}, json::array{"A671", "", 0, 0, false, 67118}}) {
        auto p = PacoteDe(Chamar("ListarPassagemCobrador", args));
        // The two argument lists ask for the same sale in two ways: by its day with trip 0, and by
        // trip 67118 with both dates 0. The trip alone must be enough to find it.
        ASSERT_EQ(p->RowCount(), 1u) << json::serialize(args);
        EXPECT_DOUBLE_EQ(p->Value(0, "ValorPago").AsFloat(), 22.0);
        EXPECT_EQ(p->Value(0, "QtdPassagem").AsInteger(), 1);
    }
    auto v = PacoteDe(Chamar("ListarPassagemCobradorVenda", {67118}));
    ASSERT_EQ(v->RowCount(), 1u);
    // The ticket is stored with SitBilh 'N', which the list shows as a word.
    EXPECT_EQ(v->Value(0, "Passagem_Situacao").AsString(), "Normal");
}

// No-shows of closed boardings at agency N671 (ids from 67201), on trips of line L6720 on
// 01/07/2031. Each trip has its own boarding, written anew by the test that owns it with
// closing times relative to now, since the list without range looks at today. The cases run
// side by side: each touches only its own boardings, and the parameters are only ever set
// to the same values.
class NaoEmbarqueTest : public AgenciaTest {
protected:
    void SetUp() override {
        AgenciaTest::SetUp();
        // The fixed rows go in with INSERT IGNORE, but the parameters are overwritten, since the
        // database may hold other values. The counts in the tests rest on them: at least 3
        // no-shows for an agency boarding, 2 for one of the app, 30 minutes since closing, and
        // ticket types 07 and 09 left out.
        for (const char* sql : {
                 "INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome) VALUES (67201, 'N671', 'Embarque Agência'), "
                 "(67202, 'N672', 'Referência')",
                 "INSERT IGNORE INTO VRK.Linha (Id, Codigo) VALUES (67201, 'L6720')",
                 "INSERT IGNORE INTO VRK.Horario (Id, Linha_Id, Sentido, HoraSaida, Seccionamento_Id_Referencia) VALUES "
                 "(67201, 67201, 'Ida', '08:00:00', 67202), (67202, 67201, 'Volta', '08:00:00', 67202)",
                 "INSERT IGNORE INTO VRK.ComplementoRota (Id, Rota_Id, Seccionamento_Id) VALUES (67201, 67201, 67201), "
                 "(67202, 67201, 67202)",
                 "INSERT IGNORE INTO VRK.Usuarios (IdUser, Login, Nome, Pessoa_Id_Funcionario) VALUES (67201, "
                 "'embarque672', 'Abre Embarque', 67201)",
                 "INSERT IGNORE INTO VRK.Pessoa (Id, Nome, Tipo) VALUES (67201, 'Abre Embarque', 'Fisica')",
                 "INSERT IGNORE INTO VRK.PessoaFuncionario (Id, Pessoa_Id, CodigoSAT) VALUES (67201, 67201, 'E672')",
                 "INSERT INTO VRK.Parametro (Nome, Valor) VALUES ('QtdEmbarquesPendentesVRK', '3'), "
                 "('QtdEmbarquesPendentesAPP', '2'), ('MinutosParaProcessarNaoEmbarque', '30'), "
                 "('ListaExcecaoNaoEmbarque', '07,09') ON DUPLICATE KEY UPDATE Valor = VALUES(Valor)"})
            db->ExecSQL(sql);
    }
    // Each trip leaves at its own minute after 01:00, so tickets match one trip only.
    static std::string Hora(int viagem) {
        // Trip 67201 leaves at 01:01 and trip 67226 at 01:26. The ids must stay between 67200 and
        // 67259 to give a valid minute. The quotes are part of the result, which goes into the SQL
        // as it is.
        const int minuto = viagem - 67200;
        return std::string("'01:") + (minuto < 10 ? "0" : "") + std::to_string(minuto) + ":00'";
    }
    // Trip `id` stops at the reference agency at minute 0 and at N671 at minute 90 for 10
    // minutes.
    void Viagem(int id) {
        const std::string v = std::to_string(id);
        db->ExecSQL("INSERT IGNORE INTO VRK.Viagem (Id, Horario_Id, DataSaida, HoraSaida) VALUES (" + v +
                    ", 67201, '2031-07-01', " + Hora(id) + ")");
        // The ids of the two stops are the trip's id with a 0 or a 1 appended, 672010 and 672011
        // for trip 67201, so trips cannot collide. The times count in minutes from the departure.
        db->ExecSQL("INSERT IGNORE INTO VRK.ViagemItem (Id, Viagem_Id, ComplementoRota_Id, TempoTotal, TempoParada) "
                    "VALUES (" + v + "0, " + v + ", 67202, 0, NULL), (" + v + "1, " + v + ", 67201, 90, 10)");
    }
    // A ticket `id` of trip `viagem` boarding at N671; `sentido` '1' travels "Ida".
    void Passagem(int id, int viagem, const std::string& tipo = "01", const std::string& poltrona = "NULL",
                  const std::string& sentido = "1", const std::string& situacao = "N",
                  const std::string& data = "'2031-07-01'") {
        // The ticket carries no trip id: it meets its trip through line, direction, departure day
        // and hour, which is why the hour comes from Hora. The defaults describe a ticket that
        // counts as a no-show, and each case changes one of them. poltrona and data are raw SQL,
        // so text needs its own quotes, while the other text arguments are quoted here.
        db->ExecSQL("INSERT IGNORE INTO DaROD.MSGPA50 (Id, Codigo, Modelo, Serie, Bilhete, CodLin, Sentido, Saida, "
                    "HorInic, CodEmb, SitBilh, Viagem, TipoBilh, Poltrona) VALUES (" + std::to_string(id) +
                    ", '00067', 'BPE', '672', '" + std::to_string(id) + "', 'L6720', '" + sentido +
                    "', '2031-07-01', " + Hora(viagem) + ", 'N671', '" + situacao + "', " +
                    data + ", '" + tipo + "', " + poltrona + ")");
    }
    // A boarding of trip `viagem` at N671 closed `minutos` ago, with its situations in order.
    void Embarque(int id, int viagem, int minutos, const std::vector<std::string>& situacoes,
                  const std::string& tipo = "Agência", int processado = 1) {
        // The boarding is written anew each time because its closing time is relative to now.
        // Situations and items go before the boarding they belong to, and this also clears the
        // passengers that an earlier run had put aboard.
        const std::string e = std::to_string(id);
        for (const char* t :
             {"EmbarqueSituacao WHERE Embarque_Id", "EmbarqueItem WHERE Embarque_Id", "Embarque WHERE Id"})
            db->ExecSQL(std::string("DELETE FROM VRK.") + t + " = " + e);
        // The boarding opens one hour before it closes: with 120 minutes it opened 180 minutes
        // ago. The times come from the database's own clock.
        db->ExecSQL("INSERT INTO VRK.Embarque (Id, Agencia_Id, Viagem_Id, Tipo, UsuarioAbertura_Id, "
                    "DataHoraAbertura, DataHoraFechamento, ProcessadoNaoEmbarque) VALUES (" + e + ", 67201, " +
                    std::to_string(viagem) + ", '" + tipo + "', 67201, NOW() - INTERVAL " +
                    std::to_string(minutos + 60) + " MINUTE, NOW() - INTERVAL " + std::to_string(minutos) +
                    " MINUTE, " + std::to_string(processado) + ")");
        // Inserted one by one so that their order is the history of the boarding; the last one is
        // its current situation.
        for (const std::string& s : situacoes)
            db->ExecSQL("INSERT INTO VRK.EmbarqueSituacao (Embarque_Id, Situacao) VALUES (" + e + ", '" + s + "')");
    }
    // The boardings the running case owns (from de_ to ate_).
    int de_ = 0, ate_ = 0;
    // Boarding id -> QtdNaoEmbarque of the case's boardings in the packet.
    std::map<int, int> Contagem(const platform::DataPacket& p) const {
        // The lists cover the whole network, so boardings of other cases and of the demo data may
        // be in the packet too. Just those of the running case are kept, which lets the tests
        // compare the whole map.
        std::map<int, int> r;
        for (size_t i = 0; i < p.RowCount(); ++i) {
            const int e = p.Value(i, "Embarque_Id").AsInteger();
            if (e >= de_ && e <= ate_) r[e] = p.Value(i, "QtdNaoEmbarque").AsInteger();
        }
        return r;
    }
    // The list without a range, where both the minimum count and the waiting time after closing
    // apply.
    std::map<int, int> SemFiltro() { return Contagem(*PacoteDe(Chamar("VerificarNaoEmbarques"))); }
    // Yesterday and today: boardings closed up to three hours ago, whatever the hour.
    std::map<int, int> Recentes(int deDias = 1, int ateDias = 0) {
        // The arguments count days back from today. The default starts yesterday because a
        // boarding closed two hours ago belongs to the day before when the test runs just after
        // midnight.
        const double hoje = platform::Today().Value;
        return Contagem(*PacoteDe(Chamar("VerificarNaoEmbarquesFiltro", {hoje - deDias, hoje - ateDias})));
    }
    // A history that ends as processed, the state in which a boarding can be listed.
    const std::vector<std::string> kProcessado{"Aberto", "Processado não embarque"};
};

TEST_F(NaoEmbarqueTest, SoPassageirosSemPoltronaDeixadosParaTrasContam) {
    de_ = ate_ = 67201;
    Viagem(67201);
    // Three counted: a plain seatless ticket, one with a blank seat and one whose latest
    // link points to an older ticket that never boarded.
    Passagem(67201, 67201);
    Passagem(67202, 67201, "01", "''");
    Passagem(67203, 67201);
    // Never counted: excepted type, a seat, cancelled, no trip date, the other direction,
    // an alternative boarding point, a conductor's sale, boarded on this boarding, and an
    // older linked ticket that boarded.
    Passagem(67204, 67201, "09");
    Passagem(67205, 67201, "01", "'12'");
    // These tickets differ from the counted ones in a single point each, so a rule that stops
    // working raises the count above 3.
    Passagem(67206, 67201, "01", "NULL", "1", "C");
    Passagem(67207, 67201, "01", "NULL", "1", "N", "NULL");
    Passagem(67208, 67201, "01", "NULL", "2");
    Passagem(67209, 67201);
    Passagem(67210, 67201);
    Passagem(67211, 67201);
    Passagem(67212, 67201);
    Passagem(67213, 67201);  // the older ticket of 67212's latest link
    for (const char* sql : {
             "INSERT IGNORE INTO DaROD.MSGPA50EmbarqueAlternativo (Id, MSGPA50_Id, Embarque_Codigo) VALUES (67209, "
             "67209, 'N672')",
             "INSERT IGNORE INTO VRK.Venda (Id, Confirmada, Tipo, Seccionamento_Id) VALUES (67210, 1, 'Cobrador', 67201)",
             "INSERT IGNORE INTO VRK.VendaItemBPe (Id, Venda_Id, MSGPA50_Id) VALUES (67210, 67210, 67210)",
             "INSERT IGNORE INTO VRK.PassagemVinculo (Id, Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) VALUES "
             "(67201, 67203, 67205, 10), (67202, 67212, 67208, 10), (67203, 67212, 67213, 10)"})
        db->ExecSQL(sql);
    // Closed 120 minutes ago, well past the 30 minutes of the parameter, so that the tickets alone
    // decide the result.
    Embarque(67201, 67201, 120, kProcessado);
    // Ticket 67211 boards itself, 67213 is the latest link of 67212, and 67205 is the link of
    // 67203. Ticket 67212 also has an earlier link to 67208, which never boarded: going by that
    // one would count 67212 as well and give 4.
    db->ExecSQL("INSERT INTO VRK.EmbarqueItem (MSGPA50_Id, Embarque_Id) VALUES (67211, 67201), (67213, 67201), "
                "(67205, 67201)");
    // 67203's link points to 67205, which boarded: 67203 is no longer counted either.
    EXPECT_EQ(SemFiltro(), (std::map<int, int>{}));
    // With 67205 aboard just 67201 and 67202 counted, and two are under the minimum of 3, so the
    // boarding was not listed at all. Taking 67205 off brings 67203 back and the count reaches 3.
    db->ExecSQL("DELETE FROM VRK.EmbarqueItem WHERE MSGPA50_Id = 67205 AND Embarque_Id = 67201");
    EXPECT_EQ(SemFiltro(), (std::map<int, int>{{67201, 3}}));

    auto p = PacoteDe(Chamar("VerificarNaoEmbarques"));
    for (size_t i = 0; i < p->RowCount(); ++i) {
        // Other boardings may be in the answer, and the texts below hold for this one alone.
        if (p->Value(i, "Embarque_Id").AsInteger() != 67201) continue;
        EXPECT_EQ(p->Value(i, "AgenciaEmbarque_Codigo").AsString(), "N671");
        EXPECT_EQ(p->Value(i, "Linha_Codigo").AsString(), "L6720");
        EXPECT_EQ(p->Value(i, "Viagem_Sentido").AsString(), "Ida");
        EXPECT_EQ(p->Value(i, "Viagem_Id").AsInteger(), 67201);
        // The user who opened the boarding is shown through the linked employee, as CodigoSAT and
        // name.
        EXPECT_EQ(p->Value(i, "Usuario").AsString(), "E672 - Abre Embarque");
        // 01:01 at the reference stop, 90 minutes on and 10 standing at N671.
        EXPECT_TRUE(platform::SameDateTime(p->Value(i, "HoraEmbarqueViagem").AsDateTime(),
                                           platform::EncodeDateTime(2031, 7, 1, 2, 41, 0)));
    }
}

TEST_F(NaoEmbarqueTest, LimiteTempoESituacaoDoEmbarque) {
    de_ = 67221, ate_ = 67226;
    // Each trip holds three seatless tickets but 67222's, which holds two.
    for (int v = 67221; v <= 67226; ++v) {
        Viagem(v);
        // Each trip has its own block of ten ticket ids: 67221 uses 67300 to 67302 and 67226 uses
        // 67350 to 67352. These must stay clear of the ids of the other cases.
        for (int k = 0; k < (v == 67222 ? 2 : 3); ++k) Passagem(67300 + (v - 67221) * 10 + k, v);
    }
    // This is the reference case; each of the next four boardings changes one condition that must
    // keep it out of the list without range.
    Embarque(67221, 67221, 120, kProcessado);                                   // listed
    Embarque(67222, 67222, 120, kProcessado);                                   // two: under 3
    Embarque(67223, 67223, 10, kProcessado);                                    // too recent
    // The current situation is the right one here, so what excludes the boarding is that
    // "Concluído" appears earlier in its history.
    Embarque(67224, 67224, 120, {"Concluído", "Processado não embarque"});      // once concluded
    Embarque(67225, 67225, 120, {"Processado não embarque", "Pendente"});       // not current
    Embarque(67226, 67226, 120, kProcessado, "App");                            // 3 >= 2
    // Of the six, 67221 reaches the agency minimum of 3 and 67226 the app minimum of 2.
    EXPECT_EQ(SemFiltro(), (std::map<int, int>{{67221, 3}, {67226, 3}}));
    // With a range of days the 30 minute wait does not apply, so 67223, closed 10 minutes ago,
    // joins the list. The minimum still does: 67222 stays out with its two tickets.
    EXPECT_EQ(Recentes(), (std::map<int, int>{{67221, 3}, {67223, 3}, {67226, 3}}));
    // Three to two days ago is before any of these closings, which shows that the range is applied
    // to the closing time.
    EXPECT_EQ(Recentes(3, 2), (std::map<int, int>{}));
    // An unprocessed boarding is not listed.
    db->ExecSQL("UPDATE VRK.Embarque SET ProcessadoNaoEmbarque = 0 WHERE Id = 67221");
    // The tickets and situations of 67221 are unchanged, so the flag alone takes it off the list.
    EXPECT_EQ(SemFiltro(), (std::map<int, int>{{67226, 3}}));
}

TEST_F(NaoEmbarqueTest, ListaDeTodasAsAgenciasSoParaAdministrador) {
    RpcClient agente;
    ConectarAgente(agente);
    const double hoje = platform::Today().Value;
    // Neither method takes an agency, so the answer would cover all of them; a user without
    // permission is refused whatever the dates.
    EXPECT_NE(Erro(agente, "VerificarNaoEmbarques"), "");
    EXPECT_NE(Erro(agente, "VerificarNaoEmbarquesFiltro", {hoje, hoje}), "");
    agente.Close();
    EXPECT_EQ(Erro("VerificarNaoEmbarques"), "");
    EXPECT_EQ(Erro("VerificarNaoEmbarquesFiltro", {hoje, hoje}), "");
}

// The demo boarding of docs/operations.md (db/seed/68_nao_embarque.sql): three seatless
// tickets left behind at 0001 on 20/09/2027, the one with a seat not counted.
TEST_F(NaoEmbarqueTest, EmbarqueDeDemonstracao) {
    const double d = platform::EncodeDate(2027, 9, 20).Value;
    auto p = PacoteDe(Chamar("VerificarNaoEmbarquesFiltro", {d, d}));
    // Set when the boarding is found. The checks sit inside the loop, so without the flag a list
    // that lacks the boarding would pass.
    bool achou = false;
    for (size_t i = 0; i < p->RowCount(); ++i) {
        if (p->Value(i, "Embarque_Id").AsInteger() != 68001) continue;
        achou = true;
        EXPECT_EQ(p->Value(i, "QtdNaoEmbarque").AsInteger(), 3);
        EXPECT_EQ(p->Value(i, "AgenciaEmbarque_Codigo").AsString(), "0001");
    }
    EXPECT_TRUE(achou);
}

}  // namespace
