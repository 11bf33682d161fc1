// The forms module over TCP: the fiscal printers of a point of sale and their numbers,
// the ECF register's provider, the form checks and marking, and two sessions claiming one
// form in process.
#include <fstream>
#include <thread>

#include "platform/core/Exception.h"
#include "platform/db/Transaction.h"
#include "stock/EstoqueTeste.h"
#include "stock/uSMImpressos.h"

namespace estoquetest {
namespace {

using platform::DataPacket;
using platform::RowState;
using platform::Variant;

// Base fixture for the forms tests. The class name handed to EstoqueTest picks the server class
// under test, and Passagem adds the one thing the shared helpers are not used for here: a ticket
// row.
class ImpressosTest : public EstoqueTest {
protected:
    ImpressosTest() : EstoqueTest("TSMImpressos") {}

    // Inserts one ticket and returns its id. The code goes into both Codigo and Empresa, while
    // model and series are left-padded with blanks to 10 and 5 characters, so series "7" is stored
    // as four blanks and a 7. LPAD also cuts longer text, so a model over 10 characters would be
    // stored shortened and no longer match.
    int32_t Passagem(const std::string& modelo, const std::string& serie, const std::string& bilhete,
                     const std::string& tipo = "01", const std::string& codigo = "00001") {
        const int32_t id = Inserir("INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, TipoBilh, SitBilh) "
                                   "VALUES ('" + codigo + "', '" + codigo + "', LPAD('" + modelo + "', 10, ' '), LPAD('" +
                                   serie + "', 5, ' '), '" + bilhete + "', '" + tipo + "', 'N')");
        // The delete is registered straight after the insert, so an assertion that fails later in
        // the test does not leave the row without its cleanup.
        Limpeza.Primeiro("DELETE FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(id));
        return id;
    }
};

// The form name is built as "ECF" + agency + the printer's sequence: agency 0001 and sequence 1
// give ECF00011. The point of sale (2) does not enter it, and the returned PDV is expected to be 0
// even though 2 was asked for.
TEST_F(ImpressosTest, SerieECFPadsTheCompanyAndNamesThePrintersForm) {
    auto r = Chamar("SerieECF", {"0001", "1", 2});
    TECF ecf;
    platform::rpc::TransferFromJson(r, ecf);
    EXPECT_EQ(ecf.Empresa_Codigo, "00001");
    EXPECT_EQ(ecf.ModeloBilhete, "ECF00011");
    EXPECT_EQ(ecf.Serial, "VK610001");
    EXPECT_EQ(ecf.SerieBilhete, "61");
    EXPECT_EQ(ecf.PortaSerial, "COM1");
    EXPECT_EQ(ecf.NumeroBilhete, 500);
    EXPECT_EQ(ecf.PDV, 0);
    EXPECT_EQ(Erro("SerieECF", {"0001", "1", 9}), "Impressora não cadastrada ou indisponível ECF no caixa 9");

    // Company "12" finds the printer of company 00012.
    db->ExecSQL("INSERT IGNORE INTO VRK.Pessoa (Id, Nome) VALUES (61512, 'Empresa doze')");
    db->ExecSQL("INSERT IGNORE INTO VRK.PessoaEmpresa (Codigo, Nome, Pessoa_Id) VALUES ('00012', 'Empresa doze', 61512)");
    // The person's id is read back, not assumed to be 61512: INSERT IGNORE keeps a row for company
    // 00012 that already exists, and that row may point to another person.
    const std::string pessoa = Valor("SELECT Pessoa_Id FROM VRK.PessoaEmpresa WHERE Codigo = '00012'");
    const int32_t ecfId = Inserir("INSERT INTO VRK.ECF (Seccionamento_Id) VALUES (" + std::to_string(NovaAgencia("Agência")) + ")");
    Limpeza.Primeiro("DELETE FROM VRK.ECFItem WHERE ECF_Id = " + std::to_string(ecfId));
    Limpeza.Primeiro("DELETE FROM VRK.ECF WHERE Id = " + std::to_string(ecfId));
    // PDV 1 and Sequencial 3 differ on purpose of the check below: the form name must end in 3, so
    // a name built from the point of sale would end in 1 and fail.
    Inserir("INSERT INTO VRK.ECFItem (ECF_Id, Pessoa_Id, Serial, PDV, Sequencial, Serie, NumeroBilhete) VALUES (" +
            std::to_string(ecfId) + ", " + pessoa + ", 'VK12', 1, 3, '1', 0)");
    const std::string agencia = Valor("SELECT S.Codigo FROM VRK.ECF JOIN VRK.Seccionamento S ON S.Id = ECF.Seccionamento_Id "
                                      "WHERE ECF.Id = " + std::to_string(ecfId));
    // The same ecf object is filled again. Both fields checked next have values other than those
    // of the first call, so a field left over from it would show up as a failure.
    platform::rpc::TransferFromJson(Chamar("SerieECF", {agencia, "12", 1}), ecf);
    EXPECT_EQ(ecf.Empresa_Codigo, "00012");
    EXPECT_EQ(ecf.ModeloBilhete, "ECF" + agencia + "3");
}

TEST_F(ImpressosTest, APointOfSaleWithTwoPrintersOfTwoCompaniesGivesBothWithTheirLastNumbers) {
    // Agency 0001, point of sale 2 has one printer for company 00001 and one for 00002. The
    // expected text joins columns with "|" and rows with ";", so the order of the printers is
    // checked too.
    auto p = PacoteDe(Chamar("ImpressorasECF", {"0001", 2}));
    // No ticket of these forms yet: the printers' stored numbers.
    EXPECT_EQ(Texto(p, {"Empresa_Codigo", "Modelo", "Serie", "Sequencial", "NumeroBilhete"}),
              "00001|ECF000101|61|1|500;00002|ECF000102|62|2|700;");
}

// Tickets may be written out of number order, so neither the last row nor a plain count gives the
// answer. In the second case the last row written is 90 but 100 is expected; in the fourth the
// last is 95 and 130 is expected. With no ticket at all the answer is 0.
TEST_F(ImpressosTest, TheLastTicketNumberIsTheHighestFromTheMostRecentOneUp) {
    struct Caso {
        std::vector<std::string> bilhetes;  // in the order written
        int esperado;
    };
    const Caso casos[] = {{{}, 0},
                          {{"0000000100", "0000000090"}, 100},
                          {{"0000000100", "0000000120"}, 120},
                          {{"0000000130", "0000000100", "0000000090", "0000000095"}, 130}};
    for (const Caso& c : casos) {
        // Each case gets a model of its own; otherwise the 100 of the second case would still
        // count in the third and the cases would depend on their order.
        const std::string modelo = CodigoUnico("X", 9);
        for (const auto& b : c.bilhetes) Passagem(modelo, "7", b);
        EXPECT_EQ(Chamar("NumeroBilhetePassagemRemoto", {"00001", modelo, "7"}).as_int64(), c.esperado) << modelo;
    }
}

// The call returns null whether or not a form matched, so the table is read after each call to see
// the effect. Blanks around model and series are ignored, but " 00001" with a leading blank is a
// different company: form 2 stays unmarked and no error is raised.
TEST_F(ImpressosTest, MarkingAFormUsedTrimsModelAndSeriesButNotTheCompany) {
    const TProdutoTeste p = NovoProduto(1, true);
    Formas(p, 1, 3);
    struct Caso {
        std::string empresa, modelo, serie;
        int numero;
        bool marca;
    };
    const Caso casos[] = {{"00001", "  " + p.Modelo + " ", " " + p.Serie, 1, true},
                          {" 00001", p.Modelo, p.Serie, 2, false},
                          {"00001", p.Modelo, p.Serie, 3, true}};
    for (const Caso& c : casos) {
        EXPECT_TRUE(Chamar("MarcarImpressoUtilizado", {c.empresa, c.modelo, c.serie, c.numero, true}).is_null());
        // IF turns the flag into a plain 1 or 0, and a NULL flag reads as 0 as well, so an
        // unmarked form compares the same either way.
        EXPECT_EQ(Valor("SELECT IF(Utilizado,1,0) FROM VRK.ProdutoIndividual WHERE Produto_Id = " + std::to_string(p.Id) +
                        " AND Numero = " + std::to_string(c.numero)),
                  c.marca ? "1" : "0")
            << c.numero;
    }
    // Clearing works the same way; a number without a form is no error.
    Chamar("MarcarImpressoUtilizado", {"00001", p.Modelo, p.Serie, 3, false});
    // Forms 1 and 3 were marked, 2 never was, and 3 has just been cleared, which leaves a sum of
    // 1.
    EXPECT_EQ(Valor("SELECT SUM(Utilizado) FROM VRK.ProdutoIndividual WHERE Produto_Id = " + std::to_string(p.Id)), "1");
    EXPECT_TRUE(Chamar("MarcarImpressoUtilizado", {"00001", p.Modelo, p.Serie, 999, true}).is_null());
}

// Runs the claim directly on two database connections, without the TCP client, because the point
// is what happens between two open transactions. Exactly one session may commit; the other must
// get the "already used" message and lose everything it wrote in the same transaction.
TEST_F(ImpressosTest, TwoSessionsClaimingOneFormInProcessOneWinsTheOtherKeepsNothing) {
    const TProdutoTeste p = NovoProduto(1, true);
    Formas(p, 1, 2);
    // Two connections are needed: each session holds its own transaction, and on a shared
    // connection the claims could not compete.
    auto a = velumar::test::OpenTestDb();
    auto b = velumar::test::OpenTestDb();
    // Both sessions write this value into Tipo, so one count over it later shows how many of the
    // two inventory rows survived.
    const std::string marca = CodigoUnico("M", 10);
    // Each session writes a row of its own before the claim: the loser's goes with its rollback.
    auto sessao = [&](platform::Connection& c, bool& ganhou, std::string& erro) {
        // Every exception is caught in here because the lambda also runs as a thread body, where
        // an escaping exception would end the whole test program.
        try {
            platform::Transaction t(c);
            c.ExecSQL("INSERT INTO VRK.ProdutoInventario (Tipo, Seccionamento_Id, Produto_Id, NumeroInicial, "
                      "NumeroFinal) VALUES ('" + marca + "', 1, " + std::to_string(p.Id) + ", 1, 1)");
            // The claim runs inside the caller's transaction. When it throws, t leaves scope
            // without Commit and the inventory row inserted just above is rolled back with it.
            TSMImpressos::MarcarImpressoUtilizado(c, "00001", p.Modelo, p.Serie, 1, true);
            // Keeps the winner's transaction open after its claim, so the other session's claim
            // meets an uncommitted one. Without the pause the two sessions could simply run one
            // after the other.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            t.Commit();
            // Set after Commit has returned, so a failing commit counts as a loss and not as a
            // win.
            ganhou = true;
        } catch (const platform::Exception& e) {
            erro = e.Message();
        } catch (const std::exception& e) {
            // The prefix makes a different kind of exception visible: the text can then not equal
            // the expected message in the comparison below.
            erro = std::string("inesperado: ") + e.what();
        }
    };
    bool ganhouA = false, ganhouB = false;
    std::string erroA, erroB;
    // The thread uses connection b and its own flag and text, the main thread uses a and the other
    // pair. Nothing is shared between them until the join, after which the results may be read.
    std::thread t([&] { sessao(*b, ganhouB, erroB); });
    sessao(*a, ganhouA, erroA);
    t.join();
    // Unequal flags mean exactly one winner; two wins and two losses both fail here.
    EXPECT_NE(ganhouA, ganhouB);
    EXPECT_EQ(ganhouA ? erroB : erroA, kMsgImpressoJaUtilizado);
    // One row is the winner's. Two would mean that the loser's insert outlived its failed claim.
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.ProdutoInventario WHERE Tipo = '" + marca + "'"), "1");
    EXPECT_EQ(Valor("SELECT SUM(Utilizado) FROM VRK.ProdutoIndividual WHERE Produto_Id = " + std::to_string(p.Id)), "1");

    // A number without a form row is no claim and no error; clearing always applies.
    EXPECT_NO_THROW(TSMImpressos::MarcarImpressoUtilizado(*a, "00001", p.Modelo, p.Serie, 77, true));
    // Form 1 is still marked by the winner of the race, so it must be cleared before the second
    // claim can go through.
    TSMImpressos::MarcarImpressoUtilizado(*a, "00001", p.Modelo, p.Serie, 1, false);
    EXPECT_NO_THROW(TSMImpressos::MarcarImpressoUtilizado(*a, "00001", p.Modelo, p.Serie, 1, true));
}

// A ticket with no sale linked to it counts as unconfirmed: the call returns true and appends a
// line to the log. The last argument contains a line break followed by text that looks like a new
// entry, and it must stay within the one line.
TEST_F(ImpressosTest, AnUnconfirmedSaleWritesOneLineOfTheCallersTextToTheSecondCopyLog) {
    const std::string modelo = CodigoUnico("V", 9);
    Passagem(modelo, "1", "0000000042");
    const std::string arquivo = PastaInstanciaEstoque() + "ImpressaoSegundaVia.log";
    EXPECT_TRUE(Chamar("VendaNaoConfirmada", {"00001", modelo, "1", "0000000042", "77\nData e hora: forjada"}).as_bool());
    const std::string texto = velumar::test::LerArquivo(arquivo);
    // The line break arrives as the two characters backslash and n. The trailing real line break
    // in the expected text shows that the entry ends after the ticket number.
    const std::string esperado = " - Código: 77\\nData e hora: forjada : Dados do bilhete: 00001 / " + modelo +
                                 " / 1 / 0000000042\n";
    // The log may hold earlier entries, so the entry is searched for; the unique model in it keeps
    // an older line from matching.
    const size_t pos = texto.find(esperado);
    ASSERT_NE(pos, std::string::npos) << texto;
    // Steps back to the start of the entry: the character after the previous line break, or
    // position 0 when the entry is the first in the file.
    const size_t inicio = texto.rfind('\n', pos) == std::string::npos ? 0 : texto.rfind('\n', pos) + 1;
    EXPECT_EQ(texto.substr(inicio, 13), "Data e hora: ");
    EXPECT_EQ(texto.substr(inicio + 13, 19).size(), 19u);
    // The prefix "Data e hora: " is 13 characters long, so offset 15 is the third character of the
    // date, the slash after its first two digits.
    EXPECT_EQ(texto[inicio + 15], '/');

    // A confirmed sale: false and nothing written.
    const std::string modelo2 = CodigoUnico("V", 9);
    const int32_t bilhete = Passagem(modelo2, "1", "0000000043");
    // The ticket counts as sold through a chain of rows: VendaItemECF ties the ticket's id to a
    // Venda with Confirmada = 1. Without the link row this would be the unconfirmed case again.
    const int32_t venda = Inserir("INSERT INTO VRK.Venda (Confirmada, Seccionamento_Id) VALUES (1, 1)");
    Inserir("INSERT INTO VRK.VendaItemECF (Venda_Id, MSGPA50_Id) VALUES (" + std::to_string(venda) + ", " +
            std::to_string(bilhete) + ")");
    Limpeza.Primeiro("DELETE FROM VRK.VendaItemECF WHERE Venda_Id = " + std::to_string(venda));
    Limpeza.Primeiro("DELETE FROM VRK.Venda WHERE Id = " + std::to_string(venda));
    EXPECT_FALSE(Chamar("VendaNaoConfirmada", {"00001", modelo2, "1", "0000000043", "77"}).as_bool());
    EXPECT_EQ(velumar::test::LerArquivo(arquivo).find(modelo2), std::string::npos);
}

// One ticket has two linked tickets, a type 08 one on VOUCHER and a type 01 one on ECF00011. The
// type passed in the call decides which is reported, and the answer is one row, not one per link.
TEST_F(ImpressosTest, AMarkedFormReportsItsLinkedTicketByTheTicketType) {
    const std::string modelo = CodigoUnico("K", 9);
    const int32_t principal = Passagem(modelo, "1", "0000000010");
    // VOUCHER and ECF00011 are fixed names that other tickets may use as well, so the ticket
    // numbers are the part that has to be unique.
    const int32_t gratuidade = Passagem("VOUCHER", "1", CodigoUnico("", 10), "08");
    const int32_t ecf = Passagem("ECF00011", "61", CodigoUnico("", 10), "01");
    for (int32_t v : {gratuidade, ecf}) {
        Inserir("INSERT INTO VRK.PassagemVinculo (Passagem_Id_Vinculada, Passagem_Id_Principal, Tipo) VALUES (" +
                std::to_string(v) + ", " + std::to_string(principal) + ", 2)");
    }
    Limpeza.Primeiro("DELETE FROM VRK.PassagemVinculo WHERE Passagem_Id_Principal = " + std::to_string(principal));
    // Pads the model to the 10 characters that Passagem stored. The subtraction is unsigned, so a
    // model longer than 10 would wrap to a huge length and throw; keep the length given to
    // CodigoUnico within that limit.
    const std::string m = std::string(10 - modelo.size(), ' ') + modelo;
    auto oito = PacoteDe(Chamar("ImpressoMarcado", {"00001", m, "    1", "0000000010", "08"}));
    ASSERT_EQ(oito->RowCount(), 1u);
    EXPECT_EQ(oito->Value(0, "Id").AsLargeInt(), principal);
    EXPECT_EQ(oito->Value(0, "PassagemVinculada_Id").AsLargeInt(), gratuidade);
    auto outro = PacoteDe(Chamar("ImpressoMarcado", {"00001", m, "    1", "0000000010", "01"}));
    EXPECT_EQ(outro->Value(0, "PassagemVinculada_Id").AsLargeInt(), ecf);
    // Values that would change the statement's text are only values.
    auto nenhum = PacoteDe(Chamar("ImpressoMarcado", {"00001' OR '1'='1", m, "    1", "0000000010", "01"}));
    EXPECT_EQ(nenhum->RowCount(), 0u);
}

TEST_F(ImpressosTest, FormLookUpsAnswerWhereAFormLiesAndWhetherAPrinterServesIt) {
    const TProdutoTeste p = NovoProduto(1, true);
    Formas(p, 1, 2);
    std::string codigo, nome;
    // No agency is reported for these three models: the result is false and the output parameter
    // holds an empty text. The blank in front of " ECF00011" does not stop it from being treated
    // like the others.
    for (const char* modelo : {"VOUCHER", "BPE0001", " ECF00011"}) {
        auto r = Pdv.Call(Classe, "SeccionamentoDisponivelImpresso", {"00001", modelo, "1", "1"});
        EXPECT_FALSE(r.Result.as_bool()) << modelo;
        EXPECT_EQ(r.Out.at(0).as_string(), "") << modelo;
    }
    auto r = Pdv.Call(Classe, "SeccionamentoDisponivelImpresso", {"00001", p.Modelo, p.Serie, "2"});
    EXPECT_TRUE(r.Result.as_bool());
    EXPECT_EQ(r.Out.at(0).as_string(), "0001");
    // Series comes before model in this call, the reverse of the other form calls in this test.
    // The first argument is the point of sale's id, and the printer row inserted next uses the
    // same 1.
    EXPECT_EQ(Erro("VerificarProdutoImpressora", {1, "00001", p.Serie, p.Modelo}),
              "Impressora não cadastrada\r\r SERIE: " + p.Serie + " MODELO: " + p.Modelo + " EMPRESA: 00001");
    const int32_t impressora = Inserir("INSERT INTO VRK.ProdutoImpressora (Produto_Id, SeccionamentoPDV_Id, Impressora) "
                                       "VALUES (" + std::to_string(p.Id) + ", 1, 'Térmica')");
    Limpeza.Primeiro("DELETE FROM VRK.ProdutoImpressora WHERE Id = " + std::to_string(impressora));
    // The same call as before, now with a printer linked: an empty text from Erro means that no
    // exception came back.
    EXPECT_EQ(Erro("VerificarProdutoImpressora", {1, "00001", p.Serie, p.Modelo}), "");
    EXPECT_FALSE(Chamar("ImpressoBloqueadoVenda", {"00001", p.Modelo, p.Serie}).as_bool());
    EXPECT_EQ(Chamar("VerificarSubTipoImpresso", {"00001", p.Modelo, p.Serie}).as_string(), "Normal");
}

// The agent 3001 holds forms 5 to 7 of product a and 1 to 2 of product b, whose form 1 is used.
// The first call gives the lowest unused number per product, so 5 and 2; the second lists all
// numbers, so 5, 6 and 7 for a.
TEST_F(ImpressosTest, TheAgentsComputerisedFormsComeOneRowPerProductOrEveryNumber) {
    const TProdutoTeste a = NovoProduto(1, true, true);
    const TProdutoTeste b = NovoProduto(1, true, true);
    Formas(a, 5, 7, kAgencia, 3001);
    Formas(b, 1, 2, kAgencia, 3001, "Utilizado = (Numero = 1)");
    auto porProduto = PacoteDe(Chamar("VerificarImpressoAgente", {"0001", "3001", "1", ""}));
    std::string achados;
    // The agent may hold forms of other products too, so rows of other codes are skipped before
    // comparing.
    for (size_t i = 0; i < porProduto->RowCount(); ++i) {
        const std::string c = porProduto->Value(i, "Produto_Codigo").AsString();
        if (c == a.Codigo || c == b.Codigo) achados += c + "|" + porProduto->Value(i, "Numero").AsString() + ";";
    }
    EXPECT_EQ(achados, a.Codigo + "|5;" + b.Codigo + "|2;");

    json::object sessao{{"Usuario_Id", kUsuario}, {"Seccionamento_Id", kAgencia}, {"Seccionamento_Codigo", "0001"},
                        {"Funcionario_Codigo", "0001"}, {"Terminal_Id", 1}};
    TSessao s;
    s.Usuario_Id = kUsuario;
    s.Seccionamento_Id = kAgencia;
    s.Seccionamento_Codigo = "0001";
    s.Funcionario_Codigo = "0001";
    s.Terminal_Id = 1;
    auto todos = PacoteDe(Chamar("EstoqueInformatizadoDisponivelAgente", {platform::rpc::TransferToJson(s), "00001", " "}));
    achados.clear();
    for (size_t i = 0; i < todos->RowCount(); ++i)
        if (todos->Value(i, "Produto_Codigo").AsString() == a.Codigo)
            achados += todos->Value(i, "Numero").AsString() + ";";
    EXPECT_EQ(achados, "5;6;7;");
    // Another agency's code in the session object is refused.
    s.Seccionamento_Codigo = "0120";
    EXPECT_NE(Erro("EstoqueInformatizadoDisponivelAgente", {platform::rpc::TransferToJson(s), "00001", ""}), "");
}

// Reads a register with its printers as a nested packet, then sends an insert through the same
// provider. The client cannot know the id the database will give, so the provider has to hand it
// back in the reply.
TEST_F(ImpressosTest, TheRegisterProviderNestsThePrintersAndGivesANewAgencyRowItsId) {
    auto r = Pdv.Call(Classe, "AS_GetRecords", {"dspECF", -1, 0, "", json::array{61501}, nullptr});
    auto p = PacoteDe(r.Result);
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, "Seccionamento_Codigo").AsString(), "0001");
    auto itens = p->Nested(0, p->FieldIndexOf("QECFItem"));
    // Must stop the test here: the next line would otherwise work on a null nested packet.
    ASSERT_TRUE(itens);
    EXPECT_EQ(Texto(itens, {"Serial", "Empresa_Codigo", "Sequencial", "Porta"}), "VK610001|00001|1|COM1;VK610002|00002|2|COM2;");

    // A new agency row: its id comes back in pId.
    auto modelo = PacoteDe(Pdv.Call(Classe, "AS_GetRecords", {"dspECF", -1, 0, "", json::array{0}, nullptr}).Result);
    const int32_t agencia = NovaAgencia("Agência");
    // The packet fetched for id 0 serves for its field layout, so the delta has the very columns
    // the provider expects.
    DataPacket delta(modelo->Fields());
    std::vector<Variant> linha(modelo->FieldCount(), Variant::Null());
    // A placeholder id; the row gets its real one from the database on insert, which is why it is
    // looked up by agency afterwards.
    linha[modelo->FieldIndexOf("Id")] = Variant(int64_t(-1));
    linha[modelo->FieldIndexOf("Seccionamento_Id")] = Variant(int64_t(agencia));
    linha[modelo->FieldIndexOf("pId")] = Variant(int64_t(0));
    delta.AppendRow(linha, RowState::Inserted);
    auto aplicado = Pdv.Call(Classe, "AS_ApplyUpdates", {"dspECF", json::object{{"packet", delta.ToXml()}}, 0, nullptr});
    EXPECT_EQ(aplicado.Out.at(0).as_int64(), 0);
    const std::string novo = Valor("SELECT Id FROM VRK.ECF WHERE Seccionamento_Id = " + std::to_string(agencia));
    // Registered before the assertions that may end the test, so the row the provider inserted is
    // still removed.
    Limpeza.Primeiro("DELETE FROM VRK.ECF WHERE Seccionamento_Id = " + std::to_string(agencia));
    ASSERT_NE(novo, "<none>");
    auto resposta = PacoteDe(aplicado.Result);
    ASSERT_GE(resposta->RowCount(), 1u);
    EXPECT_EQ(resposta->Value(0, "pId").AsString(), novo);
}

// Packages hold 50 forms and numbers 1 to 80 exist. Item 2-50 starts inside a package and is
// reported by the first check. Item 51-100 covers a whole package but finds 51 to 80, so the
// second check gives 50 wanted and 30 available. Item 2-50 overlaps 1-50 without being reported as
// short: items are counted separately.
TEST_F(ImpressosTest, TheConductorShipmentChecksReportBrokenPackagesAndMissingNumbers) {
    const TProdutoTeste p = NovoProduto(50);
    Formas(p, 1, 80);
    const int32_t cob = Inserir("INSERT INTO VRK.RemessaEstoqueCob (Seccionamento_Id_Origem, Seccionamento_Id_Destino) "
                                "VALUES (1, 2203)");
    Limpeza.Primeiro("DELETE FROM VRK.RemessaEstoqueCobItem WHERE RemessaEstoqueCob_Id = " + std::to_string(cob));
    Limpeza.Primeiro("DELETE FROM VRK.RemessaEstoqueCob WHERE Id = " + std::to_string(cob));
    for (const char* i : {"1, 50", "2, 50", "51, 100"})
        db->ExecSQL("INSERT INTO VRK.RemessaEstoqueCobItem (RemessaEstoqueCob_Id, Produto_Id, NumeroInicial, NumeroFinal) "
                    "VALUES (" + std::to_string(cob) + ", " + std::to_string(p.Id) + ", " + i + ")");
    EXPECT_EQ(Texto(PacoteDe(Chamar("VerificarEmbalagensIndivisiveis", {cob})), {"NumeroInicial", "NumeroFinal"}), "2|50;");
    EXPECT_EQ(Texto(PacoteDe(Chamar("VerificarProdutoIndividual", {cob})), {"NumeroInicial", "QtdRemessa", "QtdDisponivel"}),
              "51|50|30;");
}

}  // namespace
}  // namespace estoquetest
