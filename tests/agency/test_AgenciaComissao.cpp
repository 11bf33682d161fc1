// Commissions of partner agencies over TCP against the private database. Partner agencies
// C681 and C682 (ids 68201, 68202) sell tickets of company 00001; each case owns its own
// days in September 2031 (runs and movements are read back by those days), the operator is
// the seed's admin of agency 0001.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/uTipo_Sessao.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Marshal.h"
#include "platform/rpc/Transfer.h"
#include "support/HostTestServer.h"

namespace comissao_agencia {

namespace json = boost::json;
using platform::FieldType;
using velumar::test::PacoteDe;
using velumar::test::RpcClient;

// Gives midnight of the day as a plain number of days, so callers can add a fraction for a time of
// day: Dia(18) + 0.1 and Dia(18) + 0.7 are both on the 18th.
double Dia(int d) { return platform::EncodeDate(2031, 9, d).Value; }

// A money answer, however the transport wrote the number.
double Valor(const json::value& v) {
    // The order goes from number kinds to text. A value that is neither a double nor a signed
    // integer must be a string, since as_string throws on other kinds, so a null answer fails the
    // test instead of reading as 0.
    if (v.is_double()) return v.as_double();
    if (v.is_int64()) return double(v.as_int64());
    return std::stod(std::string(v.as_string()));
}

// Each case gets a fresh fixture. SetUp gives both partner agencies a new closing with one day,
// the helpers build requests and seed rows directly in the database, and the cases compare short
// text summaries read back by SQL. Statements pushed to Limpeza are the cleanup.
class ComissaoTest : public velumar::test::ServidorModuloTest {
protected:
    ComissaoTest() : ServidorModuloTest("TSMAgencia") {}
    // The tests share the partner agencies' items and sum what was paid on them: one at a
    // time, cleanup included.
    velumar::test::TravaBanco vez{"velumar_teste_comissao"};
    // Other programs write the same agencies and item tables at once: a statement here can
    // lose a deadlock, which the database rolled back, so it runs again.
    void Executar(const std::string& sql) {
        // The lambda may run more than once, so it holds a single statement: a rolled back
        // deadlock leaves nothing of it behind and repeating it does not double any row.
        platform::RetryOnLockConflict("dados de comissão", [&] { db->ExecSQL(sql); });
    }
    void SetUp() override {
        // The path is kept because the failure case later opens Comissao.log inside this folder.
        pasta = velumar::test::CriarPastaInstancia("agencia");
        ServidorModuloTest::SetUp();
        // The ids are fixed and the rows are not queued for cleanup here, so a later case finds
        // them already present. INSERT IGNORE then leaves the existing row as it is instead of
        // failing on the duplicate key.
        for (const char* sql : {
                 "INSERT IGNORE INTO VRK.Seccionamento (Id, Codigo, Nome, GlobusCodigoParceiro) VALUES (68201, "
                 "'C681', 'Parceira Comissão 1', 'G681'), (68202, 'C682', 'Parceira Comissão 2', 'G682')",
                 "INSERT IGNORE INTO VRK.Comissao (Id, Descricao) VALUES (68201, 'Comissão parceira')",
                 "INSERT IGNORE INTO VRK.TipoBilhete (Codigo, Descricao) VALUES ('01', 'Normal')"})
            Executar(sql);
        // Each call first deletes the agency's earlier closings, so calling it again for the same
        // agency would make the id stored here point to a deleted day.
        diaC681 = DiaDeFechamento(68201);
        diaC682 = DiaDeFechamento(68202);
    }
    // The September 2031 closing of a partner agency with one day, where commissions are paid.
    int32_t DiaDeFechamento(int agencia) {
        const std::string a = std::to_string(agencia);
        // Selects the closing days of the agency through their closing, because the agency is
        // stored on the closing and not on the day.
        const std::string itens = "SELECT I.Id FROM VRK.FechamentoParceiroItem I JOIN VRK.FechamentoParceiro F ON F.Id = "
                                  "I.FechamentoParceiro_Id WHERE F.Seccionamento_Id = " + a;
        // Children go before parents: payments are found through the days and the days through the
        // closing, so deleting a closing first would leave its days and payments out of reach of
        // the statements that look for them.
        const std::string limpar[] = {
            "DELETE FROM VRK.ComissaoMovimentoPagamento WHERE FechamentoParceiroItem_Id IN (SELECT Id FROM (" + itens +
                ") X)",
            "DELETE I FROM VRK.FechamentoParceiroItem I JOIN VRK.FechamentoParceiro F ON F.Id = I.FechamentoParceiro_Id "
            "WHERE F.Seccionamento_Id = " + a,
            "DELETE FROM VRK.FechamentoParceiro WHERE Seccionamento_Id = " + a};
        // Also runs before the inserts, so that rows left by an interrupted run do not add to the
        // sums paid on these days.
        for (const std::string& sql : limpar) Executar(sql);
        // The list runs newest first: the payments, then the days, then the closing.
        for (auto i = std::rbegin(limpar); i != std::rend(limpar); ++i) Limpeza.push_back(*i);
        // The closing covers the whole month, but only the 15th gets a day below. Payments name
        // that day's id, not the id of the closing.
        Executar("INSERT INTO VRK.FechamentoParceiro (Empresa_Id, Seccionamento_Id, DataFechamentoInicial, "
                 "DataFechamentoFinal, ValorEmDinheiro) VALUES (2201, " + a + ", '2031-09-01', '2031-09-30', 100)");
        // Must be read before the next insert, which replaces the connection's last id.
        const std::string f = std::to_string(db->LastInsertId());
        Executar("INSERT INTO VRK.FechamentoParceiroItem (FechamentoParceiro_Id, DataFechamento, ValorEmDinheiro) "
                 "VALUES (" + f + ", '2031-09-15', 100)");
        return int32_t(db->LastInsertId());
    }
    // Builds the prefix the server puts before a payment error. The day comes first and the
    // movement second, the reverse of their order in the arguments of
    // ComissaoMovimentoRegistrarValorPago.
    std::string Pago(int32_t dia, int32_t movimento) {
        return "Erro ao consolidar comissão (Fechamento Parceiro Item ID: " + std::to_string(dia) +
               " Comissão Id: " + std::to_string(movimento) + "): ";
    }
    // Ids of the closing days of agencies 68201 and 68202, set again by SetUp for each case.
    int32_t diaC681 = 0, diaC682 = 0;
    // Reads the first column of the first row as text. No row and a NULL both give "<nada>", which
    // keeps them apart from an empty string; Eof is tested first so that no field is read from an
    // empty result.
    std::string Texto(const std::string& sql) {
        platform::Query q(db.get());
        q.SetSQL(sql);
        q.Open();
        return q.Eof() || q.Fields(0).IsNull() ? "<nada>" : q.Fields(0).AsString();
    }
    // A ticket sold at `agencia` (code) on day `dia` of September 2031.
    void Passagem(int id, const std::string& agencia, int dia, const std::string& tarifa) {
        // Removing the ticket first lets the same fixed id be used again in a later run, since
        // this helper queues no cleanup of its own.
        db->ExecSQL("DELETE FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(id));
        // The fare is placed in the SQL without quotes, so it must be written as a number with a
        // decimal point, such as "100.00". The day is padded to two digits: 9 becomes
        // '2031-09-09'.
        db->ExecSQL("INSERT INTO DaROD.MSGPA50 (Id, Codigo, Modelo, Serie, Bilhete, CodAgExt, SitBilh, TipoBilh, Tarifa, "
                    "Venda, Hora) VALUES (" + std::to_string(id) + ", '00001', 'BPE', '682', '" + std::to_string(id) +
                    "', '" + agencia + "', 'N', '01', " + tarifa + ", '2031-09-" + (dia < 10 ? "0" : "") +
                    std::to_string(dia) + "', '10:00:00')");
    }
    // The parts of a packet row that vary between cases. The day is a whole date, the deduction is
    // the text exactly as sent, and the commission also determines the calculation base.
    struct Linha {
        double data;
        int agencia;
        const char* deduzir;
        double comissao;
    };
    json::value Pacote(const std::vector<Linha>& linhas) {
        // The order here must match the order of the values in AppendRow below, because the rows
        // are filled by position.
        const std::vector<std::pair<const char*, FieldType>> campos = {
            {"Empresa_Id", FieldType::Integer},     {"Seccionamento_Id", FieldType::Integer},
            {"TipoOperacao", FieldType::String},    {"DataOperacao", FieldType::DateTime},
            {"Passagem_Id", FieldType::Integer},    {"Comissao_Id", FieldType::Integer},
            {"DeduzirIcms", FieldType::String},     {"TipoCalculo", FieldType::String},
            {"TipoRegra", FieldType::String},       {"ValorRegra", FieldType::Currency},
            {"ValorBaseCalculo", FieldType::Currency}, {"ValorComissao", FieldType::Currency}};
        std::vector<platform::PacketField> f;
        for (const auto& [nome, tipo] : campos) {
            platform::PacketField c;
            c.Name = nome;
            c.Type = tipo;
            // Only text columns carry a size; 20 is enough for the longest text sent,
            // "Percentual".
            c.Size = tipo == FieldType::String ? 20 : 0;
            f.push_back(c);
        }
        auto p = std::make_shared<platform::DataPacket>(std::move(f));
        // Incremented before use, so the rows carry tickets 68291, 68292 and so on, in list order.
        // The recording case creates tickets 68291 to 68294 to match its four rows.
        int passagem = 68290;
        // Adding 0.4 puts the operation at 09:36, so the server receives a time along with the
        // date. The base is ten times the commission to agree with the 10 percent rule: a
        // commission of 3 is sent with a base of 30.
        for (const Linha& l : linhas)
            p->AppendRow({platform::Variant(int64_t(2201)), platform::Variant(int64_t(l.agencia)),
                          platform::Variant(std::string("Venda")), platform::Variant(platform::TDateTime(l.data + 0.4)),
                          platform::Variant(int64_t(++passagem)), platform::Variant(int64_t(68201)),
                          platform::Variant(std::string(l.deduzir)), platform::Variant(std::string("Tarifa")),
                          platform::Variant(std::string("Percentual")),
                          platform::Variant(platform::Currency::FromDouble(10)),
                          platform::Variant(platform::Currency::FromDouble(l.comissao * 10)),
                          platform::Variant(platform::Currency::FromDouble(l.comissao))});
        return platform::rpc::VariantToJson(platform::Variant(std::shared_ptr<const platform::DataPacket>(p)));
    }
    // With 0 the session names the connected operator. Another id makes the session claim that
    // user, which the cases use both for a second operator's own session and for a mismatch with
    // the connection.
    json::value Sessao(int32_t usuario = 0) {
        TSessao s;
        s.Usuario_Id = usuario ? usuario : Operador.Usuario_Id;
        s.Seccionamento_Id = Operador.Seccionamento_Id;
        s.Terminal_Id = Operador.Terminal_Id;
        return platform::rpc::TransferToJson(s);
    }
    // Runs, movements and marks of the days (yyyy-mm-dd list), cleaned up after the case.
    std::string Contagem(const std::string& dias) {
        // Queued before the counts are read, so the cleanup is registered even if the comparison
        // in the caller fails. Calling it again for the same days only repeats deletes that then
        // match nothing.
        Limpar(dias);
        // The answer reads runs/movements/marks, so "3/4/4" means 3 runs, 4 movements and 4 marks.
        // The list of days is placed as it is inside IN (...), so each date must already have its
        // quotes. Runs are compared through DATE, which drops a time of day.
        return Texto("SELECT CONCAT((SELECT COUNT(*) FROM VRK.ComissaoProcessamento WHERE DATE(DataMovimento) IN (" +
                     dias + ")), '/', (SELECT COUNT(*) FROM VRK.ComissaoMovimento WHERE DataMovimento IN (" + dias +
                     ")), '/', (SELECT COUNT(*) FROM VRK.ComissaoProcessamentoSeccionamento M JOIN "
                     "VRK.ComissaoProcessamento P ON P.Id = M.ComissaoProcessamento_Id WHERE DATE(P.DataMovimento) IN "
                     "(" + dias + ")))");
    }
    // Only queues the deletes; nothing is removed at the call, so a case can call it before it
    // creates its rows.
    void Limpar(const std::string& dias) {
        Limpeza.push_back("DELETE M FROM VRK.ComissaoProcessamentoSeccionamento M JOIN VRK.ComissaoProcessamento P ON "
                          "P.Id = M.ComissaoProcessamento_Id WHERE DATE(P.DataMovimento) IN (" + dias + ")");
        Limpeza.push_back("DELETE FROM VRK.ComissaoProcessamento WHERE DATE(DataMovimento) IN (" + dias + ")");
        Limpeza.push_back("DELETE FROM VRK.ComissaoMovimento WHERE DataMovimento IN (" + dias + ")");
    }
    // A movement of `valor` on day `dia`.
    int32_t Movimento(double valor, int dia) {
        // Inserts an open movement (Consolidado 0) of agency 68201 directly, without going through
        // the server, so payment cases start from a known commission and no payments.
        db->ExecSQL("INSERT INTO VRK.ComissaoMovimento (Empresa_Id, Seccionamento_Id, Passagem_Id, Comissao_Id, "
                    "ValorComissao, Consolidado, DataMovimento) VALUES (2201, 68201, 68299, 68201, " +
                    std::to_string(valor) + ", 0, '2031-09-" + std::to_string(dia) + "')");
        const int32_t id = int32_t(db->LastInsertId());
        Limpeza.push_back("DELETE FROM VRK.ComissaoMovimentoPagamento WHERE ComissaoMovimento_Id = " + std::to_string(id));
        Limpeza.push_back("DELETE FROM VRK.ComissaoMovimento WHERE Id = " + std::to_string(id));
        return id;
    }
    // Answers flag/payments: "1/2" is a movement consolidated by two payments, "0/1" one still
    // open with a single payment. An id that does not exist gives "<nada>".
    std::string Consolidado(int32_t id) {
        return Texto("SELECT CONCAT(Consolidado, '/', (SELECT COUNT(*) FROM VRK.ComissaoMovimentoPagamento WHERE "
                     "ComissaoMovimento_Id = M.Id)) FROM VRK.ComissaoMovimento M WHERE Id = " + std::to_string(id));
    }
    // The file name is appended directly to this path, with no separator added.
    std::string pasta;
};

TEST_F(ComissaoTest, PreviaDoDiaPorAgenciaOuDeTodasAsParceiras) {
    Passagem(68211, "C681", 10, "100.00");
    Passagem(68212, "C682", 10, "50.00");
    Passagem(68213, "C681", 11, "70.00");  // another day
    // Returns the whole packet together with the ids of this case's tickets. The ids are filtered
    // because a call without an agency may also bring tickets of other agencies sold that day;
    // their order is kept, so the comparisons check it too.
    auto linhas = [&](int agencia) {
        auto p = PacoteDe(Chamar("ProcessarComissaoMovimento", {agencia, Dia(10)}));
        std::vector<int> r;
        for (size_t i = 0; i < p->RowCount(); ++i) {
            const int id = p->Value(i, "Passagem_Id").AsInteger();
            if (id >= 68211 && id <= 68213) r.push_back(id);
        }
        return std::make_pair(p, r);
    };
    auto [um, idsUm] = linhas(68201);
    EXPECT_EQ(idsUm, std::vector<int>({68211}));
    // Counts the unfiltered packet: with an agency given, neither the ticket of C682 nor that of
    // the 11th may appear. ASSERT stops the case here, since the lines below read row 0.
    ASSERT_EQ(um->RowCount(), 1u);
    EXPECT_EQ(um->Value(0, "Seccionamento_Codigo").AsString(), "C681");
    EXPECT_EQ(um->Value(0, "DeduzirIcms").AsString(), "Sim");
    // The text belongs to ticket type '01', the type Passagem gives its tickets.
    EXPECT_EQ(um->Value(0, "Passagem_Descricao").AsString(), "Normal");
    EXPECT_EQ(um->Value(0, "Comissao_Descricao").AsString(), "Comissão parceira");
    EXPECT_DOUBLE_EQ(um->Value(0, "ValorComissao").AsFloat(), 10.0);
    // Agency 0 reaches the procedure as no filter: both partners' tickets of the day.
    EXPECT_EQ(linhas(0).second, std::vector<int>({68211, 68212}));
}

// A new run opens when the day differs from that of the row before, not once per distinct day. The
// days 12, 12, 13, 12 therefore give three runs, the last one a second run for the 12th.
TEST_F(ComissaoTest, RegistroAbreUmaExecucaoPorSequenciaDeDias) {
    const std::string dias = "'2031-09-12', '2031-09-13'";
    for (int id = 68291; id <= 68294; ++id) Passagem(id, "C681", 12, "10.00");
    // Pdv.Call is used where the case needs both the result and the out parameter; the last
    // argument is the initial value of that message, which must come back empty on success.
    auto r = Pdv.Call(Classe, "RegistrarComissaoMovimento",
                      {Pacote({{Dia(12), 68201, "SIM", 1}, {Dia(12), 68202, "sim", 2}, {Dia(13), 68201, "Sim", 3},
                               {Dia(12), 68201, "Não", 4}}),
                       Sessao(), ""});
    ASSERT_TRUE(r.Result.as_bool()) << json::serialize(r.Out);
    EXPECT_EQ(r.Out.at(0).as_string(), "");
    // Marks count agencies within each run: the first run has 68201 and 68202, the second and
    // third have 68201 alone, which makes 2 + 1 + 1 = 4 marks for 4 movements.
    EXPECT_EQ(Contagem(dias), "3/4/4");
    // Ordering by commission (1, 2, 3, 4) restores the order of the rows sent. "SIM", "sim" and
    // "Sim" are stored as 1 and "Não" as 0, so letter case must not matter.
    EXPECT_EQ(Texto("SELECT GROUP_CONCAT(DeduzirICMS ORDER BY ValorComissao SEPARATOR '') FROM VRK.ComissaoMovimento "
                    "WHERE DataMovimento IN (" + dias + ")"),
              "1110");
    // The recorded list by period, with the company filter on any id but 0.
    auto lista = [&](int empresa) {
        return PacoteDe(Chamar("ConsultarComissaoMovimento", {empresa, 0, Dia(12), Dia(13)}))->RowCount();
    };
    EXPECT_EQ(lista(0), 4u);
    EXPECT_EQ(lista(2201), 4u);
    // Here -1 is an ordinary company id that matches nothing, unlike in
    // VerificarComissaoMovimento, where -1 removes the condition.
    EXPECT_EQ(lista(-1), 0u);
}

TEST_F(ComissaoTest, PacoteVazioOuSessaoAlheiaNaoGravaNada) {
    const std::string dias = "'2031-09-14'";
    auto r = Pdv.Call(Classe, "RegistrarComissaoMovimento", {Pacote({}), Sessao(), ""});
    EXPECT_FALSE(r.Result.as_bool());
    EXPECT_EQ(r.Out.at(0).as_string(), "Nenhum registro encontrado. Exception");
    // The packet is valid, but the session names user 68299 while the connection belongs to the
    // operator. Only the presence of a message is checked, not its wording.
    r = Pdv.Call(Classe, "RegistrarComissaoMovimento", {Pacote({{Dia(14), 68201, "Sim", 1}}), Sessao(68299), ""});
    EXPECT_FALSE(r.Result.as_bool());
    EXPECT_NE(r.Out.at(0).as_string(), "");
    // Both calls must leave the day without runs, movements or marks.
    EXPECT_EQ(Contagem(dias), "0/0/0");
}

// Commission runs and their marks are the back office's: a plain operator, whose own
// agency would profit from the amounts it sends, records nothing; the administrator's run
// beside it goes through.
TEST_F(ComissaoTest, SoARetaguardaRegistraExecucoesEMarcas) {
    const std::string dias = "'2031-09-20', '2031-09-21'";
    Limpar(dias);
    // A copy of the administrator's principal with only the user replaced, so the agency stays the
    // same and the refusal depends on the user.
    platform::rpc::Principal operador = Operador;  // agency 0001, without the administration permission
    operador.Usuario_Id = 3004;
    operador.Usuario_Login = "operador";
    RpcClient plano;
    Conectar(plano, operador);
    const std::string recusa = "Acesso negado: operação permitida somente a administradores de usuários.";
    // The session names 3004, the same user as the connection, so this refusal comes from the
    // missing permission and not from a mismatch of users.
    auto r = plano.Call(Classe, "RegistrarComissaoMovimento", {Pacote({{Dia(20), 68201, "Sim", 500}}), Sessao(3004), ""});
    EXPECT_FALSE(r.Result.as_bool());
    EXPECT_EQ(r.Out.at(0).as_string(), recusa + " Exception");
    // The run of the 21st is seeded with a mark for 68201 only, which leaves 68202 for the marking
    // call to complete.
    db->ExecSQL("INSERT INTO VRK.ComissaoProcessamento (Usuario_Id, DataMovimento) VALUES (3002, '2031-09-21')");
    db->ExecSQL("INSERT INTO VRK.ComissaoProcessamentoSeccionamento (ComissaoProcessamento_Id, Seccionamento_Id) "
                "VALUES (" + std::to_string(db->LastInsertId()) + ", 68201)");
    // This method raises its error to the caller, so the message arrives alone, whereas
    // RegistrarComissaoMovimento returns false and puts the message in the out parameter with "
    // Exception" after it.
    EXPECT_EQ(Erro(plano, "ExisteProcessamentoComissao", {68202, Dia(21), Dia(21), ""}), recusa);
    plano.Close();
    // Just the seeded run and its mark: neither refused call added anything.
    EXPECT_EQ(Contagem(dias), "1/0/1");

    r = Pdv.Call(Classe, "RegistrarComissaoMovimento", {Pacote({{Dia(20), 68201, "Sim", 5}}), Sessao(), ""});
    EXPECT_TRUE(r.Result.as_bool()) << json::serialize(r.Out);
    EXPECT_TRUE(Chamar("ExisteProcessamentoComissao", {68202, Dia(21), Dia(21), ""}).as_bool());
    // The administrator's packet adds a run, a movement and a mark on the 20th, and the second
    // call adds the mark of 68202 to the seeded run: 1/0/1 becomes 2/1/3.
    EXPECT_EQ(Contagem(dias), "2/1/3");
}

// Payments against a closing day of the movement's agency consolidate it when they reach
// its commission; a payment beyond what is left, of nothing, in another agency's closing
// or by another agency's operator is refused and writes nothing.
TEST_F(ComissaoTest, PagamentosConsolidamQuandoSomamAComissao) {
    // Two movements of 10 that differ only in what is paid: one receives 4 + 6 and closes, the
    // other receives 4 and keeps 6 open for the refusals below.
    const int32_t exato = Movimento(10, 15), excede = Movimento(10, 15);
    for (double v : {4.0, 6.0}) Chamar("ComissaoMovimentoRegistrarValorPago", {exato, diaC681, 3002, v});
    Chamar("ComissaoMovimentoRegistrarValorPago", {excede, diaC681, 3002, 4.0});
    EXPECT_EQ(Consolidado(exato), "1/2");
    EXPECT_EQ(Consolidado(excede), "0/1");

    struct Caso {
        const char* oque;
        int32_t movimento, dia;
        double valor;
        std::string erro;
    };
    const std::string positivo = "O valor pago da comissão deve ser maior que zero.";
    // Each case breaks one rule. The payments of 1,00 on the open movement fit within the 6,00
    // left, so their refusal can only come from the closing day. The movement already consolidated
    // has 0,00 left, so it gets the same message as an excess.
    for (const Caso& c : std::vector<Caso>{
             {"além do que falta", excede, diaC681, 7.0, "O valor pago (7,00) excede o que falta pagar da comissão (6,00)."},
             {"movimento já consolidado", exato, diaC681, 1.0,
              "O valor pago (1,00) excede o que falta pagar da comissão (0,00)."},
             {"nada", excede, diaC681, 0.0, positivo},
             {"negativo", excede, diaC681, -5.0, positivo},
             {"fechamento de outra agência", excede, diaC682, 1.0,
              "A comissão é paga só no fechamento da agência que a ganhou."},
             {"dia que não existe", excede, 68299, 1.0, "Dia do fechamento da agência não encontrado: 68299"}})
        EXPECT_EQ(Erro("ComissaoMovimentoRegistrarValorPago", {c.movimento, c.dia, 3002, c.valor}),
                  Pago(c.dia, c.movimento) + c.erro)
            << c.oque;
    platform::rpc::Principal alheio = Operador;  // agency 0001, without the administration permission
    alheio.Usuario_Id = 3004;
    alheio.Usuario_Login = "operador";
    RpcClient outraAgencia;
    Conectar(outraAgencia, alheio);
    // User 3004 pays in its own name and an amount that fits, so the refusal concerns the agency
    // it works for.
    EXPECT_EQ(Erro(outraAgencia, "ComissaoMovimentoRegistrarValorPago", {excede, diaC681, 3004, 1.0}),
              Pago(diaC681, excede) + "Operação recusada: o fechamento da agência parceira só pode ser alterado pela "
                                      "própria agência ou pela retaguarda.");
    outraAgencia.Close();
    // The same values as before the refusals: no payment row was written and neither flag changed.
    EXPECT_EQ(Consolidado(exato), "1/2");
    EXPECT_EQ(Consolidado(excede), "0/1");
    // The total belongs to the closing day, not to a movement: 4 + 6 from the first and 4 from the
    // second make 14. The refused payment on the other agency's day leaves that day at 0.
    EXPECT_DOUBLE_EQ(Valor(Chamar("RetornaComissaoPagaFechamentoParceiroItem", {diaC681})), 14.0);
    EXPECT_DOUBLE_EQ(Valor(Chamar("RetornaComissaoPagaFechamentoParceiroItem", {diaC682})), 0.0);
    // Open movements up to the day: -1 applies no company condition.
    auto abertos = PacoteDe(Chamar("VerificarComissaoMovimento", {-1, 68201, Dia(15)}));
    bool viuExcede = false, viuExato = false;
    // Looks for the two ids instead of comparing the whole list, which may hold other open
    // movements of the agency up to that day.
    for (size_t i = 0; i < abertos->RowCount(); ++i) {
        viuExcede |= abertos->Value(i, "Id").AsInteger() == excede;
        viuExato |= abertos->Value(i, "Id").AsInteger() == exato;
    }
    EXPECT_TRUE(viuExcede);
    EXPECT_FALSE(viuExato);
    // Another user's name is refused on TCP.
    EXPECT_NE(Erro("ComissaoMovimentoRegistrarValorPago", {excede, diaC681, 68299, 1.0}), "");
}

TEST_F(ComissaoTest, FalhaDoPagamentoDesfazEVaiAoLog) {
    const int32_t m = Movimento(10, 16);
    // The amount is far beyond the commission of 10. Only the start of the error is compared, with
    // rfind at position 0, so the text after the prefix is left free.
    const std::string erro = Erro("ComissaoMovimentoRegistrarValorPago", {m, diaC681, 3002, 5e14});
    EXPECT_EQ(erro.rfind(Pago(diaC681, m), 0), 0u) << erro;
    // The flag is still 0 and no payment row remains after the failure.
    EXPECT_EQ(Consolidado(m), "0/0");
    std::ifstream log(pasta + "Comissao.log");
    std::stringstream s;
    s << log.rdbuf();
    // The closing parenthesis is part of the search so that the id must match in full: 12 is not
    // found inside 123.
    EXPECT_NE(s.str().find("Comissão Id: " + std::to_string(m) + ")"), std::string::npos);
}

TEST_F(ComissaoTest, DoisTerminaisPagamQuatroESeisEConsolidam) {
    // The second thread needs a client of its own, so that the two payments travel on separate
    // connections and can overlap in the server.
    RpcClient outro;
    Conectar(outro);
    // The race is run often enough for an unlocked payment to be caught missing the other.
    for (int rodada = 0; rodada < 15; ++rodada) {
        // Each round needs a new movement, because the previous one is already fully paid.
        const int32_t m = Movimento(10, 17);
        std::thread t([&] { Chamar(outro, "ComissaoMovimentoRegistrarValorPago", {m, diaC681, 3002, 6.0}); });
        Chamar("ComissaoMovimentoRegistrarValorPago", {m, diaC681, 3002, 4.0});
        // The wait comes before the check, so both payments have finished, and before the end of
        // the round, because the thread uses m by reference.
        t.join();
        // Should each payment sum only its own amount, 4 and 6 would both fall short of 10 and the
        // answer would be "0/2": two payments with the flag unset.
        EXPECT_EQ(Consolidado(m), "1/2") << "rodada " << rodada;
    }
    outro.Close();
}

TEST_F(ComissaoTest, MarcasDasParceirasCompletamAUltimaExecucaoDoDia) {
    const std::string dias = "'2031-09-18', '2031-09-19'";
    Limpar(dias);
    // A reversed period does nothing.
    auto r = Pdv.Call(Classe, "ExisteProcessamentoComissao", {68202, Dia(19), Dia(18), ""});
    EXPECT_TRUE(r.Result.as_bool());
    db->ExecSQL("INSERT INTO VRK.ComissaoProcessamento (Usuario_Id, DataMovimento) VALUES (3002, '2031-09-18')");
    const std::string run = std::to_string(db->LastInsertId());
    // The mark of 68201 has a fixed time, so that the time given to the mark of 68202 can be
    // recognized.
    db->ExecSQL("INSERT INTO VRK.ComissaoProcessamentoSeccionamento (ComissaoProcessamento_Id, Seccionamento_Id, "
                "DataHoraRegistro) VALUES (" + run + ", 68201, '2031-09-18 20:00:00')");
    // The start is later than the end by the clock, but both fall on the 18th. The period is
    // compared by whole days, so this is not treated as reversed and the day is completed.
    r = Pdv.Call(Classe, "ExisteProcessamentoComissao", {68202, Dia(18) + 0.7, Dia(18) + 0.1, ""});
    EXPECT_TRUE(r.Result.as_bool());
    // Exactly one mark for 68202, carrying the 20:00:00 of the existing mark and not the time of
    // the call.
    EXPECT_EQ(Texto("SELECT CONCAT(COUNT(*), '/', MAX(DataHoraRegistro)) FROM VRK.ComissaoProcessamentoSeccionamento "
                    "WHERE ComissaoProcessamento_Id = " + run + " AND Seccionamento_Id = 68202"),
              "1/2031-09-18 20:00:00");
    // A day without any run cannot be completed.
    EXPECT_EQ(Erro("ExisteProcessamentoComissao", {68202, Dia(19), Dia(19), ""}), "Não existe comissão processada");
}

}  // namespace comissao_agencia
