// Partner-agency closings over TCP against the private database. Each case closes its own
// partner agency (ids from 68301, codes F6xx) for company 00001 (person 2201) in 2031, so
// the cases run side by side; remittance numbers are the cases' own (from 683001).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/uTipo_Agencia.h"
#include "platform/core/Currency.h"
#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Marshal.h"
#include "platform/rpc/Transfer.h"
#include "support/HostTestServer.h"

namespace parceiro_agencia {

namespace json = boost::json;
using velumar::test::PacoteDe;
using velumar::test::RpcClient;

// Drives the partner-agency closing module end to end: a case seeds rows straight through the
// fixture's database connection, calls the module over RPC, and reads the stored columns back as
// text. Order matters within a case, since Agencia wipes an agency's closings and must come before
// anything inserted for it. The rules pinned here are the absorption of an earlier negative
// balance, cash taken from sales and not from the terminal, who may change a closing, and single
// results when two terminals act at once.
double Data(int mes, int dia) { return platform::EncodeDate(2031, mes, dia).Value; }

class ParceiroTest : public velumar::test::ServidorModuloTest {
protected:
    ParceiroTest() : ServidorModuloTest("TSMAgencia") {}
    void SetUp() override {
        // A function-local static is initialized once per process, so the cases of one run share a
        // folder, made ahead of the first base SetUp. The cast only quiets the unused-variable
        // warning.
        static const std::string pasta = velumar::test::CriarPastaInstancia("agencia");
        (void)pasta;
        ServidorModuloTest::SetUp();
    }
    // Partner agency `id` with no closing yet.
    void Agencia(int id) {
        // The code drops the first two digits of the id: 68304 gives F304 and G68304. INSERT
        // IGNORE keeps an agency row from an earlier run as it is, and no cleanup is queued for
        // it.
        const std::string s = std::to_string(id);
        db->ExecSQL("INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome, GlobusCodigoParceiro) VALUES (" + s +
                    ", 'F" + s.substr(2) + "', 'Parceira " + s + "', 'G" + s + "')");
        // Items go first because they are found through a join to their header; with the header
        // gone they would match nothing and stay behind. Deleting now, besides the queued cleanup,
        // covers rows left by a run that stopped halfway.
        db->ExecSQL("DELETE I FROM VRK.FechamentoParceiroItem I JOIN VRK.FechamentoParceiro F ON F.Id = "
                    "I.FechamentoParceiro_Id WHERE F.Seccionamento_Id = " + s);
        db->ExecSQL("DELETE FROM VRK.FechamentoParceiro WHERE Seccionamento_Id = " + s);
        Limpeza.push_back("DELETE I FROM VRK.FechamentoParceiroItem I JOIN VRK.FechamentoParceiro F ON F.Id = "
                          "I.FechamentoParceiro_Id WHERE F.Seccionamento_Id = " + s);
        Limpeza.push_back("DELETE FROM VRK.FechamentoParceiro WHERE Seccionamento_Id = " + s);
    }
    // A closing of agency `agencia` for company 2201 from `de` to `ate` (yyyy-mm-dd).
    int32_t Fechamento(int agencia, const std::string& de, const std::string& ate, const std::string& dinheiro) {
        db->ExecSQL("INSERT INTO VRK.FechamentoParceiro (Empresa_Id, Seccionamento_Id, DataFechamentoInicial, "
                    "DataFechamentoFinal, ValorEmDinheiro) VALUES (2201, " + std::to_string(agencia) + ", '" + de +
                    "', '" + ate + "', " + dinheiro + ")");
        return int32_t(db->LastInsertId());
    }
    // Adds a day without touching the header's cash, so the caller keeps the two in step, as with
    // days of 30 and 70 under a header of 100. ValorSaldo is not written.
    int32_t Dia(int32_t fechamento, const std::string& data, const std::string& dinheiro,
                const std::string& comissao = "0") {
        db->ExecSQL("INSERT INTO VRK.FechamentoParceiroItem (FechamentoParceiro_Id, DataFechamento, ValorEmDinheiro, "
                    "ValorEmComissao) VALUES (" + std::to_string(fechamento) + ", '" + data + "', " + dinheiro + ", " +
                    comissao + ")");
        return int32_t(db->LastInsertId());
    }
    // A confirmed sale of agency `agencia` on `data` (yyyy-mm-dd) paid `valor` in cash to
    // company 2201 (the closings' company).
    void VendaEmDinheiro(int agencia, const std::string& data, const std::string& valor) {
        db->ExecSQL("INSERT INTO VRK.Venda (Confirmada, Tipo, Seccionamento_Id, DataRegistro, DataOperacao) VALUES (1, "
                    "'Venda', " + std::to_string(agencia) + ", '" + data + "', '" + data + "')");
        // Read before the payment insert, which uses the same connection and could replace the
        // last insert id.
        const std::string venda = std::to_string(db->LastInsertId());
        db->ExecSQL("INSERT INTO VRK.VendaPagamento (Venda_Id, Tipo, Valor, PessoaEmpresa_Id) VALUES (" + venda +
                    ", 'Dinheiro', " + valor + ", 2201)");
        Limpeza.push_back("DELETE FROM VRK.VendaPagamento WHERE Venda_Id = " + venda);
        Limpeza.push_back("DELETE FROM VRK.Venda WHERE Id = " + venda);
    }
    // Returns the first column of the first row. No row and NULL both become "<nada>", so an
    // absent closing fails a comparison with readable text; a COUNT over nothing still reads "0".
    std::string Texto(const std::string& sql) {
        platform::Query q(db.get());
        q.SetSQL(sql);
        q.Open();
        return q.Eof() || q.Fields(0).IsNull() ? "<nada>" : q.Fields(0).AsString();
    }
    // "saldo anterior/dinheiro" of a closing and of each of its days in date order.
    std::string Saldos(int32_t f) {
        // The closing's pair comes first, then one pair per day, separated by spaces. The ORDER BY
        // inside GROUP_CONCAT is needed because the days' order would otherwise not be guaranteed,
        // and the cases compare the whole string.
        return Texto("SELECT CONCAT(FORMAT(ValorSaldoAnterior, 2), '/', FORMAT(ValorEmDinheiro, 2)) FROM "
                     "VRK.FechamentoParceiro WHERE Id = " + std::to_string(f)) +
               " " +
               Texto("SELECT GROUP_CONCAT(CONCAT(FORMAT(ValorSaldoAnterior, 2), '/', FORMAT(ValorEmDinheiro, 2)) ORDER "
                     "BY DataFechamento SEPARATOR ' ') FROM VRK.FechamentoParceiroItem WHERE FechamentoParceiro_Id = " +
                     std::to_string(f));
    }
    // Gives the id of the closing that took this one's balance. NULL becomes "0", read by the
    // cases as still free, while "<nada>" means the closing does not exist.
    std::string Absorvido(int32_t f) {
        return Texto("SELECT IFNULL(FechamentoParceiro_Id, 0) FROM VRK.FechamentoParceiro WHERE Id = " +
                     std::to_string(f));
    }
    // No closing id is set: the module has to find the closing by company code, agency and period.
    // Dates are day counts, so ate + 5 is five days after the period's end. Some cases pass agency
    // 0 or an unknown company code on purpose.
    static json::value Cabecalho(int agencia, double de, double ate, double dinheiro = 0,
                                 const std::string& empresa = "00001") {
        TFechamentoParceiro f;
        f.Empresa_Codigo = empresa;
        f.Seccionamento_Id = agencia;
        f.DataFechamentoInicial = platform::TDateTime(de);
        f.DataFechamentoFinal = platform::TDateTime(ate);
        f.DataEmissao = platform::TDateTime(ate);
        f.DataVencimento = platform::TDateTime(ate + 5);
        f.ValorEmDinheiro = platform::Currency::FromDouble(dinheiro);
        return platform::rpc::TransferToJson(f);
    }
    // The balance sent is cash less commission, 80 - 5 = 75 for example. The registration case
    // expects 80.00 stored, so a balance copied from the terminal would show.
    static json::value ItemDoDia(int32_t fechamento, double dia, double dinheiro, double comissao) {
        TFechamentoParceiroItem i;
        i.FechamentoParceiro_Id = fechamento;
        i.DataFechamento = platform::TDateTime(dia);
        i.ValorEmDinheiro = platform::Currency::FromDouble(dinheiro);
        i.ValorEmComissao = platform::Currency::FromDouble(comissao);
        i.ValorSaldo = platform::Currency::FromDouble(dinheiro - comissao);
        return platform::rpc::TransferToJson(i);
    }
};

TEST_F(ParceiroTest, SaldoNegativoAnteriorEntraNosDiasDoFechamento) {
    struct Caso {
        int agencia;
        const char* anterior;
        const char* saldos;  // closing, then its days
        bool absorvido;
    };
    // With days of 30 and 70, a balance of -50 empties the first day (-30, cash 0) and takes -20
    // from the second (cash 50). With -150 the days cover only 100, and the 50 left over lands on
    // the first day: -30 - 50 = -80, cash -50, while the second gives up exactly its 70.
    for (const Caso& c : std::vector<Caso>{
             {68301, "-50", "-50.00/50.00 -30.00/0.00 -20.00/50.00", true},
             {68302, "-150", "-150.00/-50.00 -80.00/-50.00 -70.00/0.00", true}}) {
        Agencia(c.agencia);
        const int32_t antes = Fechamento(c.agencia, "2031-01-01", "2031-01-31", c.anterior);
        const int32_t atual = Fechamento(c.agencia, "2031-02-01", "2031-02-28", "100");
        Dia(atual, "2031-02-01", "30");
        Dia(atual, "2031-02-02", "70");
        Chamar("VerificarSaldoAnteriorFechamentoParceiro", {atual});
        EXPECT_EQ(Saldos(atual), c.saldos) << c.anterior;
        EXPECT_EQ(Absorvido(antes), std::to_string(atual)) << c.anterior;
    }
    // Cash of -100 cannot take a -50 balance in: it stays free.
    Agencia(68303);
    const int32_t antes = Fechamento(68303, "2031-01-01", "2031-01-31", "-50");
    const int32_t atual = Fechamento(68303, "2031-02-01", "2031-02-28", "-100");
    Dia(atual, "2031-02-01", "-100");
    Chamar("VerificarSaldoAnteriorFechamentoParceiro", {atual});
    EXPECT_EQ(Saldos(atual), "0.00/-100.00 0.00/-100.00");
    EXPECT_EQ(Absorvido(antes), "0");
}

// Follows one March closing: created by the first verification, found again by the second, filled
// by day registrations, then totalled and listed. The steps build on one another, so an inserted
// step changes the figures expected further down.
TEST_F(ParceiroTest, FechamentoEncontradoOuCriadoDiasSomamNoCabecalhoEBoleto) {
    Agencia(68304);
    EXPECT_EQ(Erro("VerificarFechamentoParceiro", {Cabecalho(0, Data(3, 1), Data(3, 31))}),
              "Erro ao gravar o fechamento da agência! O ID da agência deve ser informado!");
    // Company, agency and period identify the closing: the next call differs only in its cash and
    // has to return the same id.
    const int64_t f = Chamar("VerificarFechamentoParceiro", {Cabecalho(68304, Data(3, 1), Data(3, 31), 0.004)}).as_int64();
    // The cash a verification declares is not taken: the closing's cash comes from its days.
    EXPECT_EQ(Chamar("VerificarFechamentoParceiro", {Cabecalho(68304, Data(3, 1), Data(3, 31), -999.99)}).as_int64(), f);
    EXPECT_EQ(Texto("SELECT FORMAT(ValorEmDinheiro, 2) FROM VRK.FechamentoParceiro WHERE Id = " + std::to_string(f)),
              "0.00");
    EXPECT_EQ(Texto("SELECT CONCAT(COUNT(*), '/', MAX(Empresa_Id)) FROM VRK.FechamentoParceiro WHERE Seccionamento_Id "
                    "= 68304"),
              "1/2201");

    // The same day twice: the header takes the cash twice; the day's cash is the agency's
    // cash sales of the day (80,00: 50,00 and 30,00), whatever the terminal declares, the
    // commission sent is not the day's (none was paid in it), its balance is its cash.
    VendaEmDinheiro(68304, "2031-03-02", "50.00");
    VendaEmDinheiro(68304, "2031-03-02", "30.00");
    VendaEmDinheiro(68304, "2031-03-03", "999.00");
    for (double declarado : {-999.99, 80.0})
        Chamar("RegistrarFechamentoParceiroItem", {ItemDoDia(int32_t(f), Data(3, 2), declarado, 5)});
    // The cash sum would read 160.00 had the second registration inserted another day or added to
    // the first; the count tells the two apart.
    EXPECT_EQ(Texto("SELECT CONCAT(COUNT(*), '/', FORMAT(SUM(ValorEmComissao), 2), '/', FORMAT(SUM(ValorEmDinheiro), "
                    "2), '/', FORMAT(SUM(ValorSaldo), 2)) FROM VRK.FechamentoParceiroItem WHERE FechamentoParceiro_Id = " +
                    std::to_string(f)),
              "1/0.00/80.00/80.00");
    // 80 + 80 of sales. Had the declared amounts been used, this would read -919.99.
    EXPECT_EQ(Texto("SELECT FORMAT(ValorEmDinheiro, 2) FROM VRK.FechamentoParceiro WHERE Id = " + std::to_string(f)),
              "160.00");

    // Boleto: item cash 80 less commissions 100 is never negative.
    db->ExecSQL("UPDATE VRK.FechamentoParceiroItem SET ValorEmComissao = 100 WHERE FechamentoParceiro_Id = " +
                std::to_string(f));
    json::value cab = Cabecalho(68304, Data(3, 1), Data(3, 31));
    Chamar("AtualizarFechamentoParceiro", {cab});
    EXPECT_EQ(Texto("SELECT CONCAT(FORMAT(ValorDoBoleto, 2), '/', FORMAT(ValorEmComissao, 2)) FROM "
                    "VRK.FechamentoParceiro WHERE Id = " + std::to_string(f)),
              "0.00/100.00");
    db->ExecSQL("UPDATE VRK.FechamentoParceiroItem SET ValorEmComissao = 30 WHERE FechamentoParceiro_Id = " +
                std::to_string(f));
    // 80 - 30 = 50. Starting from the header's 160,00 would give 130,00, so this pins that the
    // boleto comes from the days' cash.
    Chamar("AtualizarFechamentoParceiro", {cab});
    EXPECT_EQ(Texto("SELECT FORMAT(ValorDoBoleto, 2) FROM VRK.FechamentoParceiro WHERE Id = " + std::to_string(f)),
              "50.00");

    // Lists of the period, by company code (a code of no company, or holding a quote,
    // finds nothing).
    EXPECT_EQ(PacoteDe(Chamar("ConsultarFechamentoParceiro", {cab}))->RowCount(), 1u);
    auto itens = PacoteDe(Chamar("ConsultarFechamentoParceiroItem", {cab}));
    ASSERT_EQ(itens->RowCount(), 1u);
    EXPECT_EQ(itens->Value(0, "Seccionamento_GlobusParceiro").AsString(), "G68304");
    for (const char* codigo : {"99999", "0' OR '1'='1"})
        EXPECT_EQ(PacoteDe(Chamar("ConsultarFechamentoParceiro", {Cabecalho(68304, Data(3, 1), Data(3, 31), 0, codigo)}))
                      ->RowCount(),
                  0u)
            << codigo;
    auto parceira = PacoteDe(Chamar("VerificarSeccionamentoGlobusParceiro", {"F304"}));
    ASSERT_EQ(parceira->RowCount(), 1u);
    EXPECT_EQ(parceira->Value(0, "GlobusCodigoParceiro").AsString(), "G68304");
    // Placed raw between quotes, this text would make the condition true for every row; no rows
    // shows that it is taken as one literal code.
    EXPECT_EQ(PacoteDe(Chamar("VerificarSeccionamentoGlobusParceiro", {"F304' OR ''='"}))->RowCount(), 0u);
}

// The period asked for is 01/03 to 03/03, both ends included. The first closing shares only 01/03
// with it and the second only 03/03, so both are found; the other two start on 04/03 and end on
// 27/02, outside it. A strict comparison at either end would lose an expected id.
TEST_F(ParceiroTest, BoletoGeradoCobreQualquerDiaDoPeriodo) {
    Agencia(68305);
    const int32_t fev = Fechamento(68305, "2031-02-28", "2031-03-01", "1");
    const int32_t mar = Fechamento(68305, "2031-03-03", "2031-03-10", "1");
    Fechamento(68305, "2031-03-04", "2031-03-10", "1");
    Fechamento(68305, "2031-02-20", "2031-02-27", "1");
    auto p = PacoteDe(Chamar("ConsultarFechamentoParceiroBoletoGerado", {Cabecalho(68305, Data(3, 1), Data(3, 3))}));
    std::set<int> ids;
    for (size_t i = 0; i < p->RowCount(); ++i) ids.insert(p->Value(i, "Id").AsInteger());
    EXPECT_EQ(ids, std::set<int>({fev, mar}));
    // A period that ends before it starts is an error. The result of rfind is 0 only when the
    // message begins with this text; what follows the colon is left open.
    EXPECT_EQ(Erro("ConsultarFechamentoParceiroBoletoGerado", {Cabecalho(68305, Data(3, 3), Data(3, 1))})
                  .rfind("Erro ao consultar o fechamento da agência. Boleto já gerado: ", 0),
              0u);
}

TEST_F(ParceiroTest, NumeroDeRemessaSoNumFechamento) {
    Agencia(68306);
    const int32_t a = Fechamento(68306, "2031-04-01", "2031-04-30", "1");
    const int32_t b = Fechamento(68306, "2031-05-01", "2031-05-31", "1");
    const int64_t proximo = Chamar("RetornarFechamentoParceiroSequencia").as_int64();
    EXPECT_GE(proximo, 1);
    EXPECT_EQ(Chamar("RetornarFechamentoParceiroSequencia").as_int64(), proximo);  // reserves nothing
    // The same over REST, as the web platform calls it.
    auto rest = Rest("RetornarFechamentoParceiroSequencia");
    EXPECT_EQ(rest.Status, 200);
    EXPECT_EQ(rest.Corpo, std::to_string(proximo));
    Chamar("AtualizarFechamentoParceiroDadosBoleto", {a, 683001, "34191.79001"});
    // The barcode differs, so it is the number alone that causes the refusal.
    EXPECT_EQ(Erro("AtualizarFechamentoParceiroDadosBoleto", {b, 683001, "34191.79002"}),
              "Número de remessa do boleto já utilizado: 683001");
    EXPECT_EQ(Texto("SELECT CONCAT(NumeroDaRemessaBoleto, '/', CodigoDeBarrasBoleto) FROM VRK.FechamentoParceiro "
                    "WHERE Id = " + std::to_string(a)),
              "683001/34191.79001");
    EXPECT_EQ(Absorvido(b), "0");
}

// Another agency's operator writes none of a partner's closing; nobody, the back office
// included, sets a day's commission other than what was paid in it. Each refusal writes
// nothing (read back). Beside them the back office and the partner's own terminal adjust
// the day to its paid commission and the boleto follows.
TEST_F(ParceiroTest, SoADonaOuARetaguardaAlteramEAComissaoEADoDia) {
    Agencia(68308);
    // Header and day start with cash 100 and commission 0, out of step with the 7,50 paid below.
    // The later steps try to close that gap from different sessions.
    const int32_t f = Fechamento(68308, "2031-06-01", "2031-06-30", "100");
    const int32_t dia = Dia(f, "2031-06-02", "100");
    // A commission of 7,50 paid against the day.
    db->ExecSQL("INSERT INTO VRK.ComissaoMovimentoPagamento (ComissaoMovimento_Id, FechamentoParceiroItem_Id, "
                "Usuario_Id, Valor) VALUES (68308, " + std::to_string(dia) + ", 3002, 7.5)");
    Limpeza.push_back("DELETE FROM VRK.ComissaoMovimentoPagamento WHERE FechamentoParceiroItem_Id = " +
                      std::to_string(dia));
    // Builds an update of the day from its id, its closing and a commission. The cash is left
    // unset and the balance is deliberately absurd: the 92.50 stored later has to come from the
    // day's own 100.
    auto item = [&](double comissao) {
        TFechamentoParceiroItem i;
        i.Id = dia;
        i.FechamentoParceiro_Id = f;
        i.ValorEmComissao = platform::Currency::FromDouble(comissao);
        i.ValorSaldo = platform::Currency::FromDouble(-900);  // never taken
        return platform::rpc::TransferToJson(i);
    };
    // One line with the header's cash, commission, boleto and remittance number, then each day's
    // cash, commission and balance. IFNULL guards the last value of each part, because CONCAT
    // gives NULL if one argument is NULL. Since all days are listed, a day inserted by a refused
    // call would show too.
    const std::string estado =
        "SELECT CONCAT(FORMAT(F.ValorEmDinheiro, 2), '/', FORMAT(F.ValorEmComissao, 2), '/', FORMAT(F.ValorDoBoleto, "
        "2), '/', IFNULL(F.NumeroDaRemessaBoleto, '-'), ' ', GROUP_CONCAT(CONCAT(FORMAT(I.ValorEmDinheiro, 2), '/', "
        "FORMAT(I.ValorEmComissao, 2), '/', IFNULL(FORMAT(I.ValorSaldo, 2), '-')) ORDER BY I.DataFechamento)) FROM "
        "VRK.FechamentoParceiro F JOIN VRK.FechamentoParceiroItem I ON I.FechamentoParceiro_Id = F.Id WHERE F.Id = " +
        std::to_string(f);
    const std::string antes = Texto(estado);

    platform::rpc::Principal alheio = Operador;  // agency 0001, without the administration permission
    alheio.Usuario_Id = 3004;
    alheio.Usuario_Login = "operador";
    RpcClient outraAgencia;
    Conectar(outraAgencia, alheio);
    const std::string recusa = "Operação recusada: o fechamento da agência parceira só pode ser alterado pela "
                               "própria agência ou pela retaguarda.";
    struct Caso {
        const char* metodo;
        json::array args;
    };
    // The refusal depends on the session's agency and comes ahead of the other checks: item(7.5)
    // carries the correct commission and is still refused, and item(1000) gets this message and
    // not the one about the commission. A header naming agency 0 gets the same answer.
    for (const Caso& c : std::vector<Caso>{
             {"AtualizarFechamentoParceiroItem", {item(1000)}},
             {"AtualizarFechamentoParceiroItem", {item(7.5)}},
             {"RegistrarFechamentoParceiroItem", {ItemDoDia(f, Data(6, 3), 500, 0)}},
             {"VerificarFechamentoParceiro", {Cabecalho(68308, Data(6, 1), Data(6, 30), 1)}},
             {"AtualizarFechamentoParceiro", {Cabecalho(68308, Data(6, 1), Data(6, 30))}},
             {"AtualizarFechamentoParceiro", {Cabecalho(0, Data(6, 1), Data(6, 30))}},
             {"VerificarSaldoAnteriorFechamentoParceiro", {f}},
             {"AtualizarFechamentoParceiroDadosBoleto", {f, 683081, "34191.79081"}}})
        EXPECT_EQ(Erro(outraAgencia, c.metodo, c.args), recusa) << c.metodo;
    // The back office (the fixture's administrator at agency 0001) sets no commission of its own.
    for (double comissao : {1000.0, 0.0, 7.49})
        EXPECT_EQ(Erro("AtualizarFechamentoParceiroItem", {item(comissao)}),
                  "A comissão do dia 02/06/2031 é a soma das comissões pagas nele (7,50); o valor informado (" +
                      platform::FormatCurr("#,##0.00", platform::Currency::FromDouble(comissao)) +
                      ") não é aceito.")
            << comissao;
    // Nothing moved after the eight refusals of the other agency and the three of the back office.
    // The last of those, 7.49, is a cent below the paid sum, so the match has to be exact.
    EXPECT_EQ(Texto(estado), antes);

    // The back office brings the day to its paid commission, the balance from the day's cash.
    Chamar("AtualizarFechamentoParceiroItem", {item(7.5)});
    // Totals the header from its days: commission 7.50, boleto 100 - 7.50 = 92.50. The remittance
    // number is still NULL and shows as a dash.
    Chamar("AtualizarFechamentoParceiro", {Cabecalho(68308, Data(6, 1), Data(6, 30))});
    EXPECT_EQ(Texto(estado), "100.00/7.50/92.50/- 100.00/7.50/92.50");
    // The partner's own terminal, without the administration permission, may do the same.
    platform::rpc::Principal dona = alheio;
    // Same user as the refused session; only the agency changes, so it is the agency that grants
    // the right.
    dona.Seccionamento_Id = 68308;
    dona.Seccionamento_Codigo = "F308";
    RpcClient parceira;
    Conectar(parceira, dona);
    EXPECT_EQ(Erro(parceira, "AtualizarFechamentoParceiroItem", {item(7.5)}), "");
    EXPECT_EQ(Erro(parceira, "AtualizarFechamentoParceiroDadosBoleto", {f, 683082, "34191.79082"}), "");
    EXPECT_EQ(Texto(estado), "100.00/7.50/92.50/683082 100.00/7.50/92.50");
    outraAgencia.Close();
    parceira.Close();
}

// Two connections overlap in three situations: finding or creating a closing, adding days to one
// header, and absorbing one balance. In each, the outcome has to equal what the calls would give
// one after the other.
TEST_F(ParceiroTest, DoisTerminaisFechamUmaVezEAbsorvemUmSaldoUmaVez) {
    Agencia(68307);
    RpcClient outro;
    Conectar(outro);
    int64_t ids[2] = {0, 0};
    // Single-day periods of August, one per round, so an unlocked find-or-create is caught.
    for (int dia = 1; dia <= 10; ++dia) {
        // The thread writes ids[1] and the main thread ids[0], and both are compared after the
        // join, so the array needs no lock.
        std::thread t([&] {
            ids[1] = Chamar(outro, "VerificarFechamentoParceiro", {Cabecalho(68307, Data(8, dia), Data(8, dia), 1)})
                         .Result.as_int64();
        });
        ids[0] = Chamar("VerificarFechamentoParceiro", {Cabecalho(68307, Data(8, dia), Data(8, dia), 1)}).as_int64();
        t.join();
        EXPECT_EQ(ids[0], ids[1]) << "dia " << dia;
    }
    EXPECT_EQ(Texto("SELECT COUNT(*) FROM VRK.FechamentoParceiro WHERE Seccionamento_Id = 68307"), "10");
    ids[0] = Chamar("VerificarFechamentoParceiro", {Cabecalho(68307, Data(6, 1), Data(6, 30), 10)}).as_int64();
    VendaEmDinheiro(68307, "2031-06-02", "20.00");
    VendaEmDinheiro(68307, "2031-06-03", "30.00");
    // Two days registered at once both reach the header, which took nothing from the 10,00
    // the verification declared.
    {
        std::thread t([&] { Chamar(outro, "RegistrarFechamentoParceiroItem", {ItemDoDia(int32_t(ids[0]), Data(6, 2), 20, 0)}); });
        Chamar("RegistrarFechamentoParceiroItem", {ItemDoDia(int32_t(ids[0]), Data(6, 3), 30, 0)});
        t.join();
    }
    // 20 + 30 = 50. Reading the cash, adding and writing it back without a lock could leave 20.00
    // or 30.00, and a header that kept the declared 10 would show 60.00.
    EXPECT_EQ(Texto("SELECT FORMAT(ValorEmDinheiro, 2) FROM VRK.FechamentoParceiro WHERE Id = " + std::to_string(ids[0])),
              "50.00");
    // One free balance, two later closings verifying at once: absorbed once.
    const int32_t antes = Fechamento(68307, "2031-05-01", "2031-05-31", "-50");
    const int32_t julho = Fechamento(68307, "2031-07-01", "2031-07-31", "100");
    Dia(julho, "2031-07-01", "100");
    {
        std::thread t([&] { Chamar(outro, "VerificarSaldoAnteriorFechamentoParceiro", {int32_t(ids[0])}); });
        Chamar("VerificarSaldoAnteriorFechamentoParceiro", {julho});
        t.join();
    }
    outro.Close();
    // Which closing wins is left open, so the check counts the holders of the -50 and then asks
    // only that May is linked to a closing.
    EXPECT_EQ(Texto("SELECT COUNT(*) FROM VRK.FechamentoParceiro WHERE Seccionamento_Id = 68307 AND "
                    "ValorSaldoAnterior = -50"),
              "1");
    EXPECT_NE(Absorvido(antes), "0");
}

}  // namespace parceiro_agencia
