// Substitution links and history over TCP against the private database: the provisional
// tie written once (also from two terminals at once), the questions asked about it by
// ticket key, the old ticket's situation, and the history blocks on both tickets with and
// without an exemption, refused for another agency or employee.
#include <string>
#include <thread>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "platform/db/Query.h"
#include "sales/VendasTeste.h"
#include "support/HostTestServer.h"
#include "support/RpcClient.h"

namespace {

namespace json = boost::json;
using vendastest::Digitos;
using vendastest::Id;

// Checks over RPC how the server ties an old ticket to its replacement, answers questions about
// that tie and writes the history of the exchange. Passagem inserts real ticket rows and returns
// their id and unpadded number, which the tests pass to the server by id or by key. Vinculo writes
// ties directly to set up a state, while Vinculos and Blocos read back what the server stored. The
// ids gathered in passagens drive the cleanup, so a ticket created any other way would be left
// behind.
struct BilheteVinculo {
    int32_t Id = 0;
    std::string Numero;  // unpadded
};

class SubstituicaoVinculoTest : public vendastest::VendasTest {
protected:
    // Queues the deletes before handing over to the base TearDown. With no tickets the block is
    // skipped, since the list would give the invalid SQL "IN ()".
    void TearDown() override {
        if (!passagens.empty()) {
            std::string ids;
            // The comma goes before each id but the first, so tickets 41 and 42 give " IN
            // (41,42)".
            for (int32_t p : passagens) ids += (ids.empty() ? "" : ",") + Id(p);
            const std::string em = " IN (" + ids + ")";
            // History rows carry no ticket id and are found by joining on the four key columns, so
            // this delete is queued ahead of the one that removes the tickets.
            Limpeza.push_back(
                "DELETE h FROM DaROD.MSATA63 h JOIN DaROD.MSGPA50 p ON p.Codigo = h.cCodigo AND p.Modelo = h.cMod AND "
                "p.Serie = h.cSerie AND p.Bilhete = h.cBilhet WHERE p.Id" + em);
            Limpeza.push_back("DELETE FROM SubstituicaoIsencao WHERE MSGPA50_Id" + em);
            // A ticket may stand on either side of a tie, so both columns are matched.
            Limpeza.push_back("DELETE FROM PassagemVinculo WHERE Passagem_Id_Principal" + em +
                              " OR Passagem_Id_Vinculada" + em);
            Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Id" + em);
        }
        VendasTest::TearDown();
    }

    // Returns the first column of the first row as text. No row and a NULL value come back as
    // different markers, so a failed comparison shows which one it was.
    std::string Valor(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        if (q.IsEmpty()) return "<none>";
        return q.Fields(0).IsNull() ? "<null>" : q.Fields(0).AsString();
    }
    // Takes the statement from FROM onwards. COUNT(*) without grouping gives one row even when
    // nothing matches, so stoi gets a number and not a marker.
    int Contar(const std::string& sql) { return std::stoi(Valor("SELECT COUNT(*) " + sql)); }

    // A ticket of company 00001, model "BPE", series "1", stored padded as the sale writes it,
    // issued at the demo agency.
    BilheteVinculo Passagem(const std::string& sit = "N") {
        BilheteVinculo b;
        // Nine digits, which the insert pads to ten with one zero; that is why the tests write the
        // stored number as "0" + Numero.
        b.Numero = "9" + Digitos(8);
        db->ExecSQL("INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, Agencia, CodAgExt, TipoBilh, "
                    "SitBilh, NomePass) VALUES ('00001', '00001', LPAD('BPE', 10, ' '), LPAD('1', 5, ' '), LPAD('" +
                    b.Numero + "', 10, '0'), '0001', '0001', '01', '" + sit + "', 'TESTE SUBSTITUICAO')");
        // Must follow the insert directly, before another insert on this connection changes the
        // last id.
        b.Id = int32_t(db->LastInsertId());
        passagens.push_back(b.Id);
        return b;
    }
    // Writes the row straight to the table, so a test can set up ties of any type without the
    // server's own checks.
    void Vinculo(int32_t principal, int32_t vinculada, int tipo) {
        db->ExecSQL("INSERT INTO PassagemVinculo (Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) VALUES (" +
                    Id(principal) + ", " + Id(vinculada) + ", " + std::to_string(tipo) + ")");
    }
    // Direction counts: a tie stored with principal and linked ticket swapped is not counted.
    int Vinculos(int32_t principal, int32_t vinculada, int tipo) {
        return Contar("FROM PassagemVinculo WHERE Passagem_Id_Principal = " + Id(principal) +
                      " AND Passagem_Id_Vinculada = " + Id(vinculada) + " AND Tipo = " + std::to_string(tipo));
    }
    // Returns the history texts of one ticket in cOrdem order, so index 0 is the first block and
    // index 1 the one after it.
    std::vector<std::string> Blocos(int32_t p) {
        platform::Query q(db.get());
        q.Open("SELECT h.mOp FROM DaROD.MSATA63 h JOIN DaROD.MSGPA50 p ON p.Codigo = h.cCodigo AND p.Modelo = h.cMod "
               "AND p.Serie = h.cSerie AND p.Bilhete = h.cBilhet WHERE p.Id = " + Id(p) + " ORDER BY h.cOrdem");
        std::vector<std::string> r;
        for (; !q.Eof(); q.Next()) r.push_back(q.Fields(0).AsString());
        return r;
    }
    // Gives the server's refusal text, or an empty string when the call succeeds. Exceptions of
    // other types are not caught and fail the test.
    std::string Falha(const std::string& metodo, json::array args) {
        try {
            Chamar(metodo, std::move(args));
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
        return {};
    }
    // Arguments of the history call, old ticket first. The defaults are the agency and employee
    // the server accepts here; the refusal test replaces one of them at a time.
    json::array Historico(const BilheteVinculo& antiga, const BilheteVinculo& nova,
                          const std::string& agencia = "0001", const std::string& agente = "3001") {
        return json::array{antiga.Id, nova.Id, "Remarcação", agencia, "Agencia Teste", agente, "Operador Teste"};
    }

    std::vector<int32_t> passagens;
};

// ---- Provisional tie ----------------------------------------------------------------------

TEST_F(SubstituicaoVinculoTest, TieIsWrittenOnceAndMarksTheNewTicket) {
    const BilheteVinculo antiga = Passagem(), nova = Passagem();
    EXPECT_FALSE(Chamar("PassagemVinculoSubstituicaoNova", {nova.Id}).as_bool());
    EXPECT_TRUE(Chamar("VincularPassagemSubstituicao", {antiga.Id, nova.Id}).as_bool());
    // Repeating the call still answers true, yet the count below must stay at 1.
    EXPECT_TRUE(Chamar("VincularPassagemSubstituicao", {antiga.Id, nova.Id}).as_bool());
    EXPECT_EQ(Vinculos(antiga.Id, nova.Id, 8), 1);
    EXPECT_TRUE(Chamar("PassagemVinculoSubstituicaoNova", {nova.Id}).as_bool());
    // Only the linked side is the new ticket; a tie of another type is no substitution in progress.
    EXPECT_FALSE(Chamar("PassagemVinculoSubstituicaoNova", {antiga.Id}).as_bool());
    const BilheteVinculo crianca = Passagem();
    Vinculo(antiga.Id, crianca.Id, 2);
    EXPECT_FALSE(Chamar("PassagemVinculoSubstituicaoNova", {crianca.Id}).as_bool());
}

// The window between the look and the insert is short: a writer without the ticket's lock
// leaves two rows within a few rounds, so the race is run many times.
TEST_F(SubstituicaoVinculoTest, TwoTerminalsTieOnce) {
    for (int rodada = 0; rodada < 25; ++rodada) {
        // Each round needs a fresh pair, because a tie left by the round before would end the race
        // before it starts.
        const BilheteVinculo antiga = Passagem(), nova = Passagem();
        velumar::test::RpcClient outro;
        Conectar(outro);
        // The "-" start value is neither success nor an error text, so a thread that never stored
        // its outcome fails the checks below.
        std::string e1 = "-", e2 = "-";
        auto vincular = [&](velumar::test::RpcClient& c, std::string& erro) {
            try {
                erro = c.Call(Classe, "VincularPassagemSubstituicao", {antiga.Id, nova.Id}).Result.as_bool()
                           ? ""
                           : "false";
            } catch (const std::exception& e) {
                // An exception leaving a std::thread function would terminate the whole test
                // program, so it is kept as text and compared after the joins.
                erro = e.what();
            }
        };
        std::thread a([&] { vincular(Pdv, e1); });
        std::thread b([&] { vincular(outro, e2); });
        // Both threads write to locals of this round and use its client, so they must end before
        // the results are read and the round closes.
        a.join();
        b.join();
        EXPECT_EQ(e1, "");
        EXPECT_EQ(e2, "");
        EXPECT_EQ(Vinculos(antiga.Id, nova.Id, 8), 1) << "rodada " << rodada;
    }
}

// ---- Questions by ticket key --------------------------------------------------------------

TEST_F(SubstituicaoVinculoTest, ProcessingByKey) {
    const BilheteVinculo antiga = Passagem(), so8 = Passagem(), com3 = Passagem(), livre = Passagem();
    Vinculo(antiga.Id, so8.Id, 8);
    Vinculo(antiga.Id, com3.Id, 8);
    // The type 3 tie beside the type 8 one is what turns the answer to false for this ticket.
    Vinculo(antiga.Id, com3.Id, 3);
    struct Caso {
        const char* nome;
        // A reference is enough, as the tickets are locals that outlive the loop.
        const BilheteVinculo& b;
        bool esperado;
    };
    for (const Caso& c : {Caso{"only type 8", so8, true}, Caso{"type 8 and type 3", com3, false},
                          Caso{"no tie", livre, false}}) {
        SCOPED_TRACE(c.nome);
        // The second form trims and fills every part of the key as stored.
        EXPECT_EQ(Chamar("VerificaVinculoProcessando_v2", {" 1", " BPE ", "1", c.b.Numero + " "}).as_bool(),
                  c.esperado);
        // The first form takes the key only as stored (the company by Empresa).
        EXPECT_EQ(Chamar("VerificaVinculoProcessando",
                         {"00001", "       BPE", "    1", "0" + c.b.Numero})
                      .as_bool(),
                  c.esperado);
    }
    // The ticket exists, so only the unpadded key causes the refusal. An unmatched key is an error
    // here, not a false answer.
    EXPECT_EQ(Falha("VerificaVinculoProcessando", {"1", "BPE", "1", so8.Numero}), "Passagem não encontrada");
    // A model no ticket has: number 0 of the demo series may be taken by other tests' tickets.
    EXPECT_EQ(Falha("VerificaVinculoProcessando_v2", {"1", "ZZZ", "1", so8.Numero}), "Passagem não encontrada");
    // A key part that only looks like SQL is a value like any other.
    EXPECT_EQ(Falha("VerificaVinculoProcessando_v2", {"1' OR '1'='1", "BPE", "1", so8.Numero}),
              "Passagem não encontrada");
}

TEST_F(SubstituicaoVinculoTest, OldTicketMustBeSold) {
    struct Caso {
        const char* sit;
        bool esperado;
    };
    // The lowercase "n" row makes sure the situation is compared with regard to case.
    for (const Caso& c : {Caso{"N", true}, Caso{"C", false}, Caso{"E", false}, Caso{"n", false}}) {
        SCOPED_TRACE(c.sit);
        EXPECT_EQ(Chamar("ValidaSituacaoPassagemSubstituida", {Passagem(c.sit).Id}).as_bool(), c.esperado);
    }
    // Unlike the questions by key, an id without a ticket answers false and raises nothing.
    EXPECT_FALSE(Chamar("ValidaSituacaoPassagemSubstituida", {999999999}).as_bool());
}

// ---- History ------------------------------------------------------------------------------

TEST_F(SubstituicaoVinculoTest, HistoryOnBothTicketsNamesTheOther) {
    const BilheteVinculo antiga = Passagem(), nova = Passagem();
    Chamar("GravarHistoricoSubstituicaoPassagem", Historico(antiga, nova));
    const auto a = Blocos(antiga.Id), n = Blocos(nova.Id);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(n.size(), 1u);
    // Builds the expected end of a block: the side of the ticket that holds it, then the key of
    // the other ticket, with model and series trimmed but the number still padded.
    auto corpo = [](const std::string& lado, const BilheteVinculo& outra) {
        return "Seccionamento: 0001 - Agencia Teste\r\nUsuário......: 3001 - Operador Teste\r\n"
               "Dados da passagem: Remarcação" + lado + "\r\n  Empresa....: 00001\r\n  Modelo.....: BPE\r\n"
               "  Série......: 1\r\n  Número.....: 0" + outra.Numero + "\r\n";
    };
    // Start and end are compared exactly; of the server line between them only its closing mark is
    // checked.
    for (const auto& [texto, esperado] : {std::pair{a[0], corpo(" ( Antiga ) ", nova)},
                                          std::pair{n[0], corpo(" ( Nova ) ", antiga)}}) {
        EXPECT_EQ(texto.rfind("Operação.....: Remarcação\r\nServidor DS..: ", 0), 0u) << texto;
        EXPECT_NE(texto.find(" ( Servidor ) \r\n"), std::string::npos) << texto;
        // Without this guard a shorter text would make the unsigned subtraction wrap, and substr
        // would throw.
        ASSERT_GE(texto.size(), esperado.size());
        EXPECT_EQ(texto.substr(texto.size() - esperado.size()), esperado);
    }
}

TEST_F(SubstituicaoVinculoTest, ExemptionAddsItsBlockToTheOldTicket) {
    struct Caso {
        int multa, diferenca, trecho;
        const char* linhas;
    };
    // The first case sets two flags and expects their lines in this order. The last sets none and
    // still expects a block, holding only the reason.
    for (const Caso& c : {Caso{1, 0, 1, "  Isenção da multa de remarcação \r\n  Autorização para troca de trecho do "
                                        "itinerário \r\n"},
                          Caso{0, 1, 0, "  Isenção da diferença de trecho \r\n"}, Caso{0, 0, 0, ""}}) {
        const BilheteVinculo antiga = Passagem(), nova = Passagem();
        // The exemption is stored under the new ticket, though its block is expected on the old
        // one. It names user 3002, while the block must show 3001, the employee of the history
        // call. The fixed date and time let the test find them in the block.
        db->ExecSQL("INSERT INTO SubstituicaoIsencao (MSGPA50_Id, Seccionamento_Id, Usuario_Id, Motivo, eMulta, "
                    "eDiferenca, eTrecho, DataHoraRegistro) VALUES (" + Id(nova.Id) + ", 1, 3002, 'Cliente idoso', " +
                    std::to_string(c.multa) + ", " + std::to_string(c.diferenca) + ", " + std::to_string(c.trecho) +
                    ", '2026-03-04 05:06:07')");
        Chamar("GravarHistoricoSubstituicaoPassagem", Historico(antiga, nova));
        const auto a = Blocos(antiga.Id);
        // Must stop the test on failure, because a[1] is read next.
        ASSERT_EQ(a.size(), 2u);
        EXPECT_EQ(Blocos(nova.Id).size(), 1u);
        const std::string& t = a[1];
        EXPECT_EQ(t.rfind("Operação.....: Autorização de substituição e isenção\r\nServidor DS..: ", 0), 0u) << t;
        // No line break follows the reason, so the block has to end exactly there.
        const std::string fim = std::string("Autorização: \r\n") + c.linhas + "  Motivo: Cliente idoso";
        ASSERT_GE(t.size(), fim.size());
        EXPECT_EQ(t.substr(t.size() - fim.size()), fim);
        EXPECT_NE(t.find(" ( Servidor ) \r\nSeccionamento: 0001 - "), std::string::npos) << t;
        EXPECT_NE(t.find("2026 05:06:07 ( Servidor ) \r\n"), std::string::npos) << t;
        EXPECT_NE(t.find("\r\nUsuário......: 3001 - Operador\r\nAutorização: "), std::string::npos) << t;
    }
}

TEST_F(SubstituicaoVinculoTest, HistoryInAnotherNameIsRefused) {
    const BilheteVinculo antiga = Passagem(), nova = Passagem();
    // Only the fact of a refusal is checked for the other agency; the wording is fixed just for
    // the other employee.
    EXPECT_NE(Falha("GravarHistoricoSubstituicaoPassagem", Historico(antiga, nova, "0120")), "");
    EXPECT_EQ(Falha("GravarHistoricoSubstituicaoPassagem", Historico(antiga, nova, "0001", "3002")),
              "Operação recusada: a sessão pertence a outro usuário.");
    // Checked after both refusals, so neither may have left a block on either ticket.
    EXPECT_TRUE(Blocos(antiga.Id).empty());
    EXPECT_TRUE(Blocos(nova.Id).empty());
}

}  // namespace
