// The BP-e module over TCP against the private database and the fake BP-e service: the
// events of a ticket (cancellation window, no-show deferral, seat change), the agent's
// queues, the checks, the numbering and the ticket data.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "bpe/uBPeParametros.h"
#include "bpe/uSMBPe.h"
#include "host/uParametro.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/rpc/Server.h"
#include "support/FakeBPeService.h"
#include "support/HostTestServer.h"
#include "support/TestDb.h"

namespace {

namespace json = boost::json;
namespace fs = std::filesystem;
using velumar::test::CenarioBPe;
using velumar::test::FakeBPeService;

// The function-local static creates the folder on the first call and hands out the same one for
// the rest of the process, so the tests share one instance folder and NoLogHoldsTheToken can
// search it.
const std::string& PastaInstanciaBPe() {
    static const std::string pasta = velumar::test::CriarPastaInstancia("bpe");
    return pasta;
}

// Returns text, so leading zeros survive. The seed differs in each process, which keeps the
// numbers made here apart from rows of other runs in the same database. The generator has no lock,
// so call it from one thread; the threaded test below draws its digits before starting the
// threads.
std::string Digitos(int n) {
    static std::mt19937_64 g{std::random_device{}()};
    std::string s;
    for (int i = 0; i < n; ++i) s += char('0' + g() % 10);
    return s;
}

// The session object that some methods take as their first argument. The defaults are the operator
// and agency the tests work as; tests pass 3001 to show that a session of another operator is
// refused.
json::object Sessao(int32_t usuario = 3002, int32_t agencia = 1) {
    return json::object{{"Usuario_Id", usuario}, {"Seccionamento_Id", agencia}};
}

// Holds the ids and numbers of one ticket made by SMBPeTest::BPe: Passagem is the Id in
// DaROD.MSGPA50, Item the Id in VendaItemBPe.
struct Bilhete {
    int32_t Passagem = 0;
    int32_t Item = 0;
    std::string Chave;
    std::string Protocolo;
};

// Fixture that sets up the TSMBPe server with a fake BP-e service behind it. Tests make rows with
// BPe and Inserir, call the module through Pdv, and compare the database and the service's request
// counts. What they add must be entered in Limpeza, because the database outlives the test.
class SMBPeTest : public velumar::test::ServidorModuloTest {
protected:
    SMBPeTest() : ServidorModuloTest("TSMBPe") {}
    void SetUp() override {
        // Called for its effect: the folder must exist before ServidorModuloTest::SetUp runs. The
        // result is not needed here.
        PastaInstanciaBPe();
        // The service's address and token are process-wide rows: one test at a time.
        trava = std::make_unique<velumar::test::TravaNomeada>("velumar_bpe_parametros");
        servico = std::make_unique<FakeBPeService>(FakeBPeService::kTokenDemo, velumar::test::OpenTestDb());
        // Both host parameters point at the fake, so no request leaves the machine whichever
        // environment the database is set to.
        parametros.Definir("ApiBPeHostProducao", servico->BaseUrl());
        parametros.Definir("ApiBPeHostHomologacao", servico->BaseUrl());
        parametros.Definir("ApiBPeToken", FakeBPeService::kTokenDemo);
        // 30/12/1899 is day zero of the platform's date type and stands for "no date". Tests that
        // need another cancellation window overwrite it.
        parametros.Definir("DataEmbarqueParaCancelamentoBPe", "30/12/1899");
        // Runs after the parameters are written, so the server starts with the fake's address in
        // place. Valor needs the connection db, so it can be used just after this call.
        ServidorModuloTest::SetUp();
        ambiente = std::stoi(Valor("SELECT Valor FROM Parametro WHERE Nome = 'BPeTipoAmbiente'"));
        // The fake must work in the same environment as the database, since BPe files each access
        // key under that environment.
        servico->TipoAmbiente(ambiente);
    }
    void TearDown() override {
        ServidorModuloTest::TearDown();
        // Any request the fake refused fails the test, even when the test itself did not look at
        // it. The macro evaluates the streamed text on failure alone, so front() is not called on
        // an empty list.
        EXPECT_TRUE(servico->Recusas().empty()) << servico->Recusas().front();
    }

    // Gives the first column of the first row as text. No row and a NULL have their own markers,
    // so a test can tell both from an empty string.
    std::string Valor(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        if (q.IsEmpty()) return "<none>";
        return q.Fields(0).IsNull() ? "<null>" : q.Fields(0).AsString();
    }
    // Runs one INSERT and registers the matching DELETE. The id comes from LastInsertId, so the
    // statement must insert a single row into a table with an automatic Id, and `tabela` must name
    // that same table.
    int32_t Inserir(const std::string& sql, const std::string& tabela) {
        db->ExecSQL(sql);
        const int32_t id = int32_t(db->LastInsertId());
        Limpeza.push_back("DELETE FROM " + tabela + " WHERE Id = " + std::to_string(id));
        return id;
    }
    // A ticket of agency 0001 with its issued BP-e boarding at `embarque` (an SQL
    // expression of the database clock), kept by the service at -03:00 (or with a NULL
    // offset).
    Bilhete BPe(const std::string& embarque, bool comFuso = true, const std::string& agencia = "0001") {
        Bilhete b;
        // 44 digits in all, the length of an access key: the fixed 50 and 42 random ones.
        b.Chave = "50" + Digitos(42);
        // The leading 1 matters: the queued no-show event writes the protocol as a JSON number,
        // where a leading zero would be lost and the text comparison would fail.
        b.Protocolo = "1" + Digitos(14);
        // Modelo and Serie are stored padded with blanks on the left, ' BPE0001SP' and '  001'.
        // Methods that look a ticket up by these columns have to deal with the blanks.
        b.Passagem = Inserir(
            "INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, Agencia, CodAgExt, CodOrig, CodDes, "
            "TipoBilh, SitBilh, Viagem, NomePass) VALUES ('00001', '00001', ' BPE0001SP', '  001', '" + Digitos(10) +
                "', '" + agencia + "', '" + agencia + "', '0001', '0120', '01', 'N', '1', 'TESTE BPE')",
            "DaROD.MSGPA50");
        // This DELETE finds the ticket number through MSGPA50, so it has to run while the ticket
        // row still exists. The history, queue and event rows are written by the server, which is
        // why Inserir cannot register them.
        Limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE cBilhet = (SELECT Bilhete FROM DaROD.MSGPA50 WHERE Id = " +
                          std::to_string(b.Passagem) + ")");
        Limpeza.push_back("DELETE FROM BPeAgenteEvento WHERE MSGPA50_Id = " + std::to_string(b.Passagem));
        Limpeza.push_back("DELETE FROM PassagemEvento WHERE MSGPA50_Id = " + std::to_string(b.Passagem));
        b.Item = Inserir("INSERT INTO VendaItemBPe (Venda_Id, MSGPA50_Id, ChaveAcesso, Protocolo, Processado) VALUES "
                         "(0, " + std::to_string(b.Passagem) + ", '" + b.Chave + "', '" + b.Protocolo + "', 1)",
                         "VendaItemBPe");
        const int32_t chave = Inserir("INSERT INTO BPe.ChaveAcesso (TipoAmbiente, Chave) VALUES (" +
                                          std::to_string(ambiente) + ", '" + b.Chave + "')",
                                      "BPe.ChaveAcesso");
        Limpeza.push_back("DELETE FROM BPe.Evento WHERE ChaveAcesso_Id = " + std::to_string(chave));
        Inserir("INSERT INTO BPe.Transacao (Protocolo, ChaveAcesso_Id) VALUES ('" + b.Protocolo + "', " +
                    std::to_string(chave) + ")",
                "BPe.Transacao");
        // The boarding time is given by the database clock but stored as local time at -03:00,
        // hence the conversion. The expression "NULL" passes through CONVERT_TZ as NULL and gives
        // a BP-e without a boarding time.
        Inserir("INSERT INTO BPe.BPE (ChaveAcesso_Id, DataHoraEmbarque, FusoHorario) VALUES (" +
                    std::to_string(chave) + ", CONVERT_TZ(" + embarque + ", @@global.time_zone, '-03:00'), " +
                    (comFuso ? "'-03:00'" : "NULL") + ")",
                "BPe.BPE");
        return b;
    }
    // Records an event directly against the key, as if it had been registered earlier, without a
    // request to the fake.
    void Evento(const Bilhete& b, const std::string& tipo) {
        db->ExecSQL("INSERT INTO BPe.Evento (ChaveAcesso_Id, TipoEvento) SELECT Id, '" + tipo +
                    "' FROM BPe.ChaveAcesso WHERE Chave = '" + b.Chave + "'");
    }
    // The history table has no ticket id, so it is joined by the four columns that identify a
    // ticket: code, model, series and number. Renumbering a ticket would cut it off from its
    // earlier history here.
    int Historicos(const Bilhete& b) {
        return std::stoi(Valor("SELECT COUNT(*) FROM DaROD.MSATA63 h JOIN DaROD.MSGPA50 p ON p.Codigo = h.cCodigo "
                               "AND p.Modelo = h.cMod AND p.Serie = h.cSerie AND p.Bilhete = h.cBilhet WHERE p.Id = " +
                               std::to_string(b.Passagem)));
    }
    std::string UltimoHistorico(const Bilhete& b) {
        return Valor("SELECT h.mOp FROM DaROD.MSATA63 h JOIN DaROD.MSGPA50 p ON p.Codigo = h.cCodigo AND "
                     "p.Modelo = h.cMod AND p.Serie = h.cSerie AND p.Bilhete = h.cBilhet WHERE p.Id = " +
                     std::to_string(b.Passagem) + " ORDER BY h.cOrdem DESC LIMIT 1");
    }
    // The ticket cancelled at the counter, then its BP-e event asked for: the event's error
    // text ("" when it returned) and its var results.
    std::string Cancelar(const Bilhete& b, json::array* resultado = nullptr) {
        // The status has to change first: the event is refused while the ticket itself is not
        // cancelled, as the agency test below shows.
        db->ExecSQL("UPDATE DaROD.MSGPA50 SET SitBilh = 'C' WHERE Id = " + std::to_string(b.Passagem));
        try {
            // The two empty strings hold the places of the var parameters; their results come back
            // in r.Out as the event's protocol and the access key.
            auto r = Pdv.Call(Classe, "BPe_EnviarEventoDeCancelamento", {b.Passagem, "", ""});
            if (resultado) *resultado = r.Out;
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
        return {};
    }

    // Members are destroyed in reverse order of declaration: the fake service first, then the
    // parameters, and this lock last. Keep the order, or another test process could start while
    // the shared rows still hold this test's values.
    std::unique_ptr<velumar::test::TravaNomeada> trava;
    velumar::test::ParametrosRestaurados parametros;  // put back before the lock goes
    std::unique_ptr<FakeBPeService> servico;
    // Overwritten in SetUp by the database's BPeTipoAmbiente. Keys inserted by BPe carry this
    // value.
    int ambiente = 1;
};

// ---- Cancellation ------------------------------------------------------------------------

// The window of a cancellation by the parameter date and the boarding time.
TEST_F(SMBPeTest, CancellationWindow) {
    struct Caso {
        const char* nome;
        const char* data;      // DataEmbarqueParaCancelamentoBPe
        const char* embarque;  // boarding, database clock
        bool enviado;
    };
    // With the zero date the limit lies between 14 and 16 minutes after boarding. With a past date
    // 23 hours is still in time. With a future date the boarding is compared to that date: one
    // after it is not sent, one before it is sent even 30 hours later.
    const std::vector<Caso> casos = {
        {"zero date, 16 min after boarding", "30/12/1899", "NOW() - INTERVAL 16 MINUTE", false},
        {"zero date, 14 min after boarding", "30/12/1899", "NOW() - INTERVAL 14 MINUTE", true},
        {"past date, 23 h after boarding", "01/01/2020", "NOW() - INTERVAL 23 HOUR", true},
        {"future date, boarding after it", "01/01/2099", "'2099-06-01 10:00:00'", false},
        {"future date, boarding before it, 30 h ago", "01/01/2099", "NOW() - INTERVAL 30 HOUR", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        parametros.Definir("DataEmbarqueParaCancelamentoBPe", c.data);
        const Bilhete b = BPe(c.embarque);
        // The fake counts over the whole test, so each case compares with the count before its own
        // call.
        const size_t antes = servico->Contar("cancelar");
        json::array saida;
        // A cancellation outside these windows also returns without error; the request count on
        // the next line is what tells the two outcomes apart.
        EXPECT_EQ(Cancelar(b, &saida), "");
        EXPECT_EQ(servico->Contar("cancelar") - antes, c.enviado ? 1u : 0u);
        if (c.enviado) {
            // Must stop here on a wrong size, since the next lines index into the results.
            ASSERT_EQ(saida.size(), 2u);
            EXPECT_EQ(saida[0].as_string(), servico->UltimoProtocolo());
            EXPECT_EQ(saida[1].as_string(), b.Chave);
            // 110111 is the code stored for a cancellation; a no-show stores 110115, as the
            // fallback test below shows.
            EXPECT_EQ(Valor("SELECT TipoEvento FROM VendaItemBPe WHERE Id = " + std::to_string(b.Item)), "110111");
        }
    }
}

TEST_F(SMBPeTest, CancellationPast24HoursIsRefusedWithTwoHistoryBlocks) {
    parametros.Definir("DataEmbarqueParaCancelamentoBPe", "01/01/2020");
    // One hour past the limit; the window test shows 23 hours still accepted with the same
    // parameter date.
    const Bilhete b = BPe("NOW() - INTERVAL 25 HOUR");
    // The text speaks of the no-show because the module turned to that event in place of the
    // cancellation, and its time limit had passed as well.
    EXPECT_EQ(Cancelar(b), "Erro ao realizar cancelamento: Evento de não embarque não enviado. Data e hora "
                           "ultrapassou o limite permitido.");
    EXPECT_EQ(servico->Contar("cancelar"), 0u);
    // One failed call leaves two history blocks, and UltimoHistorico reads the one with the
    // highest cOrdem.
    EXPECT_EQ(Historicos(b), 2);
    const std::string h = UltimoHistorico(b);
    // rfind with position 0 can match at the very start alone, so this tests a prefix. The rest of
    // the block varies with the server name.
    EXPECT_EQ(h.rfind("Operação.....: Erro ao executar cancelamento BP-E\r\nServidor DS..: ", 0), 0u) << h;
    EXPECT_NE(h.find("\r\nErro.........: Evento de não embarque não enviado."), std::string::npos) << h;
}

TEST_F(SMBPeTest, RejectedCancellationFallsBackToTheNoShow) {
    parametros.Definir("DataEmbarqueParaCancelamentoBPe", "01/01/2020");
    // The scenario stays in force until it is replaced, so the second ticket of this test meets a
    // rejected cancellation too.
    servico->Cenario("cancelar", CenarioBPe::Rejeitado);
    const Bilhete b = BPe("NOW() - INTERVAL 23 HOUR");
    EXPECT_EQ(Cancelar(b), "");
    EXPECT_EQ(servico->Contar("cancelar"), 1u);
    EXPECT_EQ(servico->Contar("nao-embarcou"), 1u);
    // The sale item records the event that was accepted, the no-show, and not the cancellation
    // that was asked for.
    EXPECT_EQ(Valor("SELECT TipoEvento FROM VendaItemBPe WHERE Id = " + std::to_string(b.Item)), "110115");

    // Both refused: the caller learns why.
    servico->Cenario("nao-embarcou", CenarioBPe::Rejeitado);
    const Bilhete c = BPe("NOW() - INTERVAL 23 HOUR");
    // When both events fail the caller gets one message that ends with the service's own reason
    // for the rejection.
    EXPECT_EQ(Cancelar(c), "Erro ao realizar cancelamento: Evento de cancelamento e evento de não embarque não "
                           "realizado! Rejeição: evento não permitido para o BP-e");
}

TEST_F(SMBPeTest, CancellationSkipsWhatItMustNotCancel) {
    const Bilhete cancelado = BPe("NOW() - INTERVAL 5 MINUTE");
    // Two events of different kinds, the cancellation in lower case and not first: the check has
    // to look through all events of the key and ignore letter case.
    Evento(cancelado, "NAO_EMBARQUE");
    Evento(cancelado, "cancelamento");
    const Bilhete contingencia = BPe("NOW() - INTERVAL 5 MINUTE");
    // A ticket issued in contingency is left alone, recognised by DataHoraContingencia being
    // filled.
    db->ExecSQL("UPDATE VendaItemBPe SET DataHoraContingencia = NOW() WHERE Id = " + std::to_string(contingencia.Item));
    const Bilhete semProtocolo = BPe("NOW() - INTERVAL 5 MINUTE");
    // A protocol made of blanks counts as no protocol.
    db->ExecSQL("UPDATE VendaItemBPe SET Protocolo = '  ' WHERE Id = " + std::to_string(semProtocolo.Item));
    // Here the boarding time itself is NULL, so no window can be worked out.
    const Bilhete semEmbarque = BPe("NULL");
    for (const Bilhete* b : {&cancelado, &contingencia, &semProtocolo, &semEmbarque}) EXPECT_EQ(Cancelar(*b), "");
    // A voucher has no BP-e row: nothing, no error.
    const int32_t voucher = Inserir("INSERT INTO DaROD.MSGPA50 (Codigo, Modelo, Serie, Bilhete, CodAgExt, SitBilh) "
                                    "VALUES ('00001', '   VOUCHER', '    1', '" + Digitos(10) + "', '0001', 'C')",
                                    "DaROD.MSGPA50");
    EXPECT_EQ(Erro("BPe_EnviarEventoDeCancelamento", {voucher, "", ""}), "");
    // The list of all requests is checked, not just the cancellations, so a no-show sent in place
    // of a skipped cancellation would fail here as well.
    EXPECT_EQ(servico->Requests().size(), 0u);
}

// A client's cancellation event goes only with the ticket's own cancellation, by the agency
// whose ticket it is or the one that cancelled it; refused before anything is sent or written.
TEST_F(SMBPeTest, CancellationEventNeedsTheTicketsOwnCancellationByItsAgency) {
    // With a past date the window reaches past 23 hours, so the tickets below, boarded one hour
    // ago, are in time. Under the zero date set in SetUp they would be too late and the accepted
    // cases would send nothing.
    parametros.Definir("DataEmbarqueParaCancelamentoBPe", "01/01/2020");
    const std::string naoCancelada =
        "Evento de cancelamento do BP-e recusado: a passagem não está cancelada. Cancele a passagem primeiro.";
    const std::string alheia = "Operação recusada: a venda pertence a outro seccionamento.";
    struct Caso {
        const char* nome;
        const char* agencia;     // CodAgExt of the ticket ("" none)
        const char* situacao;    // SitBilh
        bool canceladaAqui;      // PassagemCancelamento recorded by the operator's agency (1)
        const std::string* erro;  // nullptr: sent
    };
    // Ownership is checked before the status: another agency's valid ticket gets the ownership
    // message, not the one about cancelling first. Status D, a refund, counts as cancelled like C.
    // A ticket with no agency recorded belongs to nobody and is refused.
    const std::vector<Caso> casos = {
        {"own valid ticket", "0001", "N", false, &naoCancelada},
        {"another agency's valid ticket", "5701", "N", false, &alheia},
        {"another agency's cancelled ticket", "5701", "C", false, &alheia},
        {"cancelled ticket recording no agency", "", "C", false, &alheia},
        {"own cancelled ticket", "0001", "C", false, nullptr},
        {"own refunded ticket", "0001", "D", false, nullptr},
        {"another agency's ticket cancelled at the operator's agency", "0120", "C", true, nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const Bilhete b = BPe("NOW() - INTERVAL 1 HOUR", true, c.agencia);
        const std::string id = std::to_string(b.Passagem);
        // CodAgExt is the column under test, so it is rewritten for each case; an empty agency in
        // the table is stored as NULL.
        db->ExecSQL(std::string("UPDATE DaROD.MSGPA50 SET SitBilh = '") + c.situacao + "', CodAgExt = " +
                    (*c.agencia ? std::string("'") + c.agencia + "'" : std::string("NULL")) + " WHERE Id = " + id);
        // This row names agency 1 as the one that cancelled the ticket, which gives its operator
        // the right to send the event for a ticket of agency 0120.
        if (c.canceladaAqui) {
            Inserir("INSERT INTO PassagemCancelamento (MSGPA50_Id, Usuario_Id, Agencia_Id, Obs) VALUES (" + id +
                        ", 3002, 1, 'Desistência')",
                    "PassagemCancelamento");
        }
        const size_t antes = servico->Contar("cancelar");
        const int historicos = Historicos(b);
        const std::string erro = Erro("BPe_EnviarEventoDeCancelamento", {b.Passagem, "", ""});
        if (c.erro) {
            EXPECT_EQ(erro, *c.erro);
            EXPECT_EQ(servico->Contar("cancelar"), antes);
            // A refusal must leave no trace: no request, no history block and no event type on the
            // sale item.
            EXPECT_EQ(Historicos(b), historicos);
            EXPECT_EQ(Valor("SELECT IFNULL(TipoEvento, 0) FROM VendaItemBPe WHERE Id = " + std::to_string(b.Item)), "0");
        } else {
            EXPECT_EQ(erro, "");
            EXPECT_EQ(servico->Contar("cancelar"), antes + 1);
        }
    }
    // The other events of a client: another agency's ticket is refused before anything is sent.
    const Bilhete outra = BPe("NOW() + INTERVAL 2 DAY", true, "5701");
    for (const char* metodo : {"BPe_EnviarEventoDeNaoEmbarque", "BPe_EnviarEventoDeNaoEmbarqueApi"})
        EXPECT_EQ(Erro(metodo, {outra.Passagem}), alheia) << metodo;
    EXPECT_EQ(Erro("BPe_EnviarEventoAlterarPoltrona", {Sessao(), outra.Passagem, 14}), alheia);
    // Boarding is two days ahead, so an accepted no-show would have been queued rather than sent.
    // The empty queue is therefore needed as proof besides the request counts.
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM BPeAgenteEvento WHERE MSGPA50_Id = " + std::to_string(outra.Passagem)), "0");
    EXPECT_EQ(servico->Contar("nao-embarcou") + servico->Contar("alterar-poltrona"), 0u);
}

// ---- No-show and seat change -----------------------------------------------------------

TEST_F(SMBPeTest, NoShowAheadOfBoardingIsQueuedOnceAndASeatChangeDropsIt) {
    // A boarding two days ahead with a known offset makes the module hold the no-show back in
    // BPeAgenteEvento instead of sending it.
    const Bilhete b = BPe("NOW() + INTERVAL 2 DAY");
    Chamar("BPe_EnviarEventoDeNaoEmbarque", {b.Passagem});
    Chamar("BPe_EnviarEventoDeNaoEmbarque", {b.Passagem});
    EXPECT_EQ(servico->Requests().size(), 0u);
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM BPeAgenteEvento WHERE MSGPA50_Id = " + std::to_string(b.Passagem)), "1");
    // The queued text is compared exactly: keys in alphabetical order, the reason without accents,
    // and the protocol as a number without quotes.
    EXPECT_EQ(Valor("SELECT CONCAT(Evento, '|', JSON) FROM BPeAgenteEvento WHERE MSGPA50_Id = " +
                    std::to_string(b.Passagem)),
              "Não embarque|{\"chave_acesso\":\"" + b.Chave +
                  "\",\"justificativa\":\"Passageiro nao compareceu ao embarque.\",\"protocolo\":" + b.Protocolo + "}");
    EXPECT_TRUE(Chamar("ExisteBPeAgenteEventoNaoEmbarque", {b.Passagem}).as_bool());
    // The second call added no queue row but did write its own history block, so there are two
    // blocks for one queued event.
    EXPECT_EQ(Historicos(b), 2);
    EXPECT_EQ(UltimoHistorico(b).rfind("Operação.....: Embarque não realizado BP-e\r\n", 0), 0u);

    // Another operator's session is not the caller's.
    EXPECT_NE(Erro("BPe_EnviarEventoAlterarPoltrona", {Sessao(3001), b.Passagem, 14}), "");
    EXPECT_EQ(servico->Contar("alterar-poltrona"), 0u);

    // The seat change goes to the service at once and also removes the waiting no-show, since a
    // passenger who changes seats is still travelling.
    Chamar("BPe_EnviarEventoAlterarPoltrona", {Sessao(), b.Passagem, 14});
    EXPECT_EQ(servico->Contar("alterar-poltrona"), 1u);
    EXPECT_FALSE(Chamar("ExisteBPeAgenteEventoNaoEmbarque", {b.Passagem}).as_bool());
    // The event row records the operator 3002, agency 1 and event type 1.
    EXPECT_EQ(Valor("SELECT CONCAT(Usuario_Id, '|', Agencia_Id, '|', Tipo) FROM PassagemEvento WHERE MSGPA50_Id = " +
                    std::to_string(b.Passagem)),
              "3002|1|1");
    EXPECT_NE(UltimoHistorico(b).find("\r\nPoltrona.....: 14"), std::string::npos);
}

TEST_F(SMBPeTest, NoShowIsSentAtOnceWhenBoardingPassedOrHasNoOffset) {
    const Bilhete passado = BPe("NOW() - INTERVAL 2 DAY");
    // Same boarding as in the queue test but with a NULL offset. The module then does not defer
    // the event and sends it at once.
    const Bilhete semFuso = BPe("NOW() + INTERVAL 2 DAY", false);
    Chamar("BPe_EnviarEventoDeNaoEmbarque", {passado.Passagem});
    Chamar("BPe_EnviarEventoDeNaoEmbarque", {semFuso.Passagem});
    EXPECT_EQ(servico->Contar("nao-embarcou"), 2u);
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM BPeAgenteEvento WHERE MSGPA50_Id IN (" + std::to_string(passado.Passagem) +
                    ", " + std::to_string(semFuso.Passagem) + ")"),
              "0");

    // Marked no-show already: the deferring variant stops, the other sends.
    Evento(passado, "NAO_EMBARQUE");
    Chamar("BPe_EnviarEventoDeNaoEmbarque", {passado.Passagem});
    EXPECT_EQ(servico->Contar("nao-embarcou"), 2u);
    Chamar("BPe_EnviarEventoDeNaoEmbarqueApi", {passado.Passagem});
    EXPECT_EQ(servico->Contar("nao-embarcou"), 3u);
    // A seat change for a ticket already marked as no-show ends without error and without a
    // request.
    EXPECT_EQ(Erro("BPe_EnviarEventoAlterarPoltrona", {Sessao(), passado.Passagem, 3}), "");
    EXPECT_EQ(servico->Contar("alterar-poltrona"), 0u);

    servico->Cenario("nao-embarcou", CenarioBPe::Rejeitado);
    // The service's reason is appended to the module's own text, so the operator sees why the
    // event was rejected.
    EXPECT_EQ(Erro("BPe_EnviarEventoDeNaoEmbarqueApi", {semFuso.Passagem}),
              "Não foi possível realizar o \"não embarque\" Rejeição: evento não permitido para o BP-e");
    // Here the service gives no reason of its own, and the HTTP status text takes its place in the
    // message.
    servico->Cenario("alterar-poltrona", CenarioBPe::Erro500);
    const Bilhete troca = BPe("NOW()");
    EXPECT_EQ(Erro("BPe_EnviarEventoAlterarPoltrona", {Sessao(), troca.Passagem, 3}),
              "Não foi possível realizar o \"alterar poltrona\" Internal Server Error");
}

TEST_F(SMBPeTest, StatusAndEventTest) {
    const Bilhete b = BPe("NOW()");
    // Status 102 reads as true and 101 as false; both are proper answers from the service, unlike
    // the dropped connection further down.
    servico->Cenario("consultar", CenarioBPe::Status102);
    EXPECT_TRUE(Chamar("BPe_Status", {b.Chave}).as_bool());
    servico->Cenario("consultar", CenarioBPe::Status101);
    EXPECT_FALSE(Chamar("BPe_Status", {b.Chave}).as_bool());
    // The reply before this one was a good one, so a module that kept its last answer could return
    // it here by mistake.
    servico->Cenario("consultar", CenarioBPe::Derrubado);
    // Not answered: the call fails instead of reading the previous reply.
    EXPECT_NE(Erro("BPe_Status", {b.Chave}), "");

    // The same key is asked before and after the event. At the end the cancellation still reads
    // false, so the test is by event type and not by the presence of any event.
    EXPECT_FALSE(Chamar("BPe_TemEventoAssociado", {b.Chave, kEventoBPeNaoEmbarque}).as_bool());
    Chamar("BPe_EnviarEventoDeNaoEmbarqueApi", {b.Passagem});
    EXPECT_TRUE(Chamar("BPe_TemEventoAssociado", {b.Chave, kEventoBPeNaoEmbarque}).as_bool());
    EXPECT_FALSE(Chamar("BPe_TemEventoAssociado", {b.Chave, kEventoBPeCancelamento}).as_bool());
}

// The after-sale modules call the events in process, inside their own transaction.
TEST_F(SMBPeTest, InProcessEventsWriteInsideTheCallersTransaction) {
    const Bilhete b = BPe("NOW() + INTERVAL 2 DAY");
    // Looks up the server-side session of the Pdv client, so the module created below works under
    // a real operator.
    auto s = Servidor->DSServer()->Sessions().Find(Pdv.SessionName());
    ASSERT_TRUE(s);
    // Puts this thread inside a call of that session, as the server would do for a remote call. It
    // must exist before the module is created and stay alive while it is used.
    platform::rpc::CallScope escopo(s.get(), nullptr);
    auto bpe = platform::rpc::ServerModule::Create<TSMBPe>();
    // The leading :: is needed because the fixture has a member of the same name that hides the
    // global function. This is the connection used for writing, so the transaction opened on it
    // must cover the module's own statements.
    platform::Connection& c = *::Servidor().ConexaoMysqlGravacao();
    {
        platform::Transaction t(c);
        bpe->BPe_EnviarEventoDeNaoEmbarque(b.Passagem);
        // The queue row is visible inside the transaction that wrote it; after the block it must
        // be gone.
        EXPECT_TRUE(bpe->ExisteBPeAgenteEventoNaoEmbarque(b.Passagem));
    }  // rolled back
    EXPECT_FALSE(bpe->ExisteBPeAgenteEventoNaoEmbarque(b.Passagem));
    // The history goes back with the queue row. If the module committed by itself or wrote over
    // another connection, rows would remain here.
    EXPECT_EQ(Historicos(b), 0);
}

TEST_F(SMBPeTest, VoucherQueueKeepsTheFirstObjectAndRefusesAnythingElse) {
    const Bilhete b = BPe("NOW()");
    EXPECT_TRUE(Chamar("GravarBPeAgenteVoucher", {b.Passagem, R"({"passageiro":"José Conceição"})"}).as_bool());
    // The second call also returns true, but the stored text stays that of the first.
    EXPECT_TRUE(Chamar("GravarBPeAgenteVoucher", {b.Passagem, R"({"passageiro":"outro"})"}).as_bool());
    Limpeza.push_back("DELETE FROM VRK.BPeAgenteEmissaoVoucher WHERE MSGPA50_Id = " + std::to_string(b.Passagem));
    // GROUP_CONCAT would join two rows with a comma, so the exact match also proves there is one
    // row. The stored name has lost its accents.
    EXPECT_EQ(Valor("SELECT GROUP_CONCAT(JSON) FROM VRK.BPeAgenteEmissaoVoucher WHERE MSGPA50_Id = " +
                    std::to_string(b.Passagem)),
              R"({"passageiro":"Jose Conceicao"})");
    // The inputs are empty text, an array, two objects in a row, an unfinished object and a plain
    // string. Just one complete JSON object is accepted; being valid JSON is not enough.
    for (const char* ruim : {"", "[1]", R"({"a":1} {"b":2})", "{", "\"texto\""})
        EXPECT_EQ(Erro("GravarBPeAgenteVoucher", {b.Passagem, ruim}), "Erro ao gravar voucher no agente: JSON inválido")
            << ruim;
    // Another agency's ticket is not the operator's to queue.
    const Bilhete outra = BPe("NOW()", true, "0120");
    // "{}" is an acceptable object, so the refusal can come just from the ticket's agency.
    EXPECT_EQ(Erro("GravarBPeAgenteVoucher", {outra.Passagem, "{}"}),
              "Operação recusada: a venda pertence a outro seccionamento.");
}

TEST_F(SMBPeTest, NoLogHoldsTheToken) {
    parametros.Definir("DataEmbarqueParaCancelamentoBPe", "01/01/2020");
    const Bilhete b = BPe("NOW() - INTERVAL 1 HOUR");
    // The cancellation and the status query make the module talk to the service, so there is
    // something that could have been logged.
    EXPECT_EQ(Cancelar(b), "");
    Chamar("BPe_Status", {b.Chave});
    // Guards the search below: without requests the token could not have reached a log, and the
    // test would pass while proving nothing.
    ASSERT_GE(servico->Requests().size(), 2u);
    // Searches every regular file under the instance folder, whatever its name, so a new log file
    // is covered without a change here.
    for (const auto& e : fs::recursive_directory_iterator(PastaInstanciaBPe())) {
        if (!e.is_regular_file()) continue;
        std::ifstream f(e.path(), std::ios::binary);
        std::stringstream t;
        t << f.rdbuf();
        EXPECT_EQ(t.str().find(FakeBPeService::kTokenDemo), std::string::npos) << e.path();
    }
}

// ---- Checks and ticket data ----------------------------------------------------------------

TEST_F(SMBPeTest, BenefitTextsAndCompanion) {
    const int32_t pessoa = Inserir("INSERT INTO Pessoa (Nome) VALUES ('Maria Benefício')", "Pessoa");
    Inserir("INSERT INTO PessoaFisica (Pessoa_Id, RG, CPF) VALUES (" + std::to_string(pessoa) +
                ", '11.222.333-4', '123.456.789-09')",
            "PessoaFisica");
    // Confirmado = 1 is what makes this pass count. The person without documents has no confirmed
    // pass, and a ticket of type 22 gives an empty text for them.
    Inserir("INSERT INTO PessoaPasse (Numero, Tipo, Confirmado, Pessoa_Id_Beneficiario, Pessoa_Id_Instituicao) VALUES "
            "('PL-77', 'Passe', 1, " + std::to_string(pessoa) + ", 1)",
            "PessoaPasse");
    Inserir("INSERT INTO PessoaJovem (Pessoa_Id, NISNumero) VALUES (" + std::to_string(pessoa) + ", 'NIS-9')",
            "PessoaJovem");
    const int32_t semDocs = Inserir("INSERT INTO Pessoa (Nome) VALUES ('Sem Documentos')", "Pessoa");
    Inserir("INSERT INTO PessoaIdoso (Pessoa_Id, NumeroDocumento) VALUES (" + std::to_string(semDocs) + ", 'ID-5')",
            "PessoaIdoso");
    // Creates a ticket of the given type and ties it to the person through MSGPA50Complemento. The
    // name printed on the ticket is separate from the person's own name, which the companion case
    // uses.
    auto passagem = [&](const char* tipo, int32_t p, const char* nome) {
        const int32_t id = Inserir("INSERT INTO DaROD.MSGPA50 (Codigo, Modelo, Serie, Bilhete, TipoBilh, NomePass) "
                                   "VALUES ('00001', 'BPE0001SP', '  001', '" + Digitos(10) + "', '" + tipo + "', '" +
                                       nome + "')",
                                   "DaROD.MSGPA50");
        Inserir("INSERT INTO DaROD.MSGPA50Complemento (MSGPA50_Id, Pessoa_Id) VALUES (" + std::to_string(id) + ", " +
                    std::to_string(p) + ")",
                "DaROD.MSGPA50Complemento");
        return id;
    };
    struct Caso {
        int32_t passagem;
        std::string texto;
        int acompanhante;
    };
    // The ticket type selects the source of the benefit number: 06 the pass, 10 the NIS number, 09
    // the document of the elderly person. RG and CPF are left out when missing. The text names the
    // linked person, not the name on the ticket, so the companion's ticket gives the beneficiary's
    // data and differs just in the flag.
    const std::vector<Caso> casos = {
        {passagem("06", pessoa, "Maria Benefício"),
         "Passageiro: Maria Benefício RG: 11.222.333-4\r\n CPF: 123.456.789-09 Benefício: PL-77", 0},
        {passagem("06", pessoa, "Acompanhante da Maria"),
         "Passageiro: Maria Benefício RG: 11.222.333-4\r\n CPF: 123.456.789-09 Benefício: PL-77", 1},
        {passagem("10", pessoa, "Maria"), "Passageiro: Maria Benefício RG: 11.222.333-4\r\n CPF: 123.456.789-09 "
                                          "Benefício: NIS-9", 0},
        {passagem("09", semDocs, "Sem Documentos"), "Passageiro: Sem Documentos\r\n Benefício: ID-5", 0},
        {passagem("22", semDocs, "Sem Documentos"), "", 0},  // no confirmed pass
        {987654321, "", 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.passagem);
        EXPECT_EQ(Chamar("RetornaDadosBeneficioPassageiro", {c.passagem}).as_string(), c.texto);
        EXPECT_EQ(Chamar("VerificaTipoBilheteAcompanhante", {c.passagem}).as_int64(), c.acompanhante);
    }
}

TEST_F(SMBPeTest, IssueChecks) {
    // Company 00001 issues BP-e at agency 0001 (seed rows of the sales demo are not relied
    // on: the test makes its own emitting company for company 00077).
    const int32_t emitente = Inserir("INSERT INTO BPeEmpresa (Empresa_Codigo, CNPJ, RazaoSocial) VALUES ('00077', "
                                     "'99888777000166', 'Viação Teste BP-e')",
                                     "BPeEmpresa");
    // A NULL agency links the emitter to the company as a whole: the tickets below match without a
    // row for their own agency.
    Inserir("INSERT INTO BPeEmpresaSeccionamento (BPeEmpresa_Id, Empresa_Codigo, Seccionamento_Id) VALUES (" +
                std::to_string(emitente) + ", '00077', NULL)",
            "BPeEmpresaSeccionamento");
    Inserir("INSERT INTO BPeEmpresaSeccionamento (BPeEmpresa_Id, Empresa_Codigo, Seccionamento_Id) VALUES (" +
                std::to_string(emitente) + ", '00053', NULL)",
            "BPeEmpresaSeccionamento");
    // The state row is made just when the database has none. An existing one is used as found and
    // is not entered for clean-up.
    const int32_t uf = std::stoi(Valor("SELECT Id FROM Uf WHERE Sigla = 'SC'") == "<none>"
                                     ? std::to_string(Inserir("INSERT INTO Uf (Sigla, Nome) VALUES ('SC', 'Santa "
                                                              "Catarina')", "Uf"))
                                     : Valor("SELECT Id FROM Uf WHERE Sigla = 'SC'"));
    const int32_t local = Inserir("INSERT INTO Localidade (Nome, Uf_Id) VALUES ('Floripa Teste', " +
                                      std::to_string(uf) + ")",
                                  "Localidade");
    // Four characters, the width of the agency codes used here such as 0001. The random digits
    // avoid a clash with existing agencies.
    const std::string sc = "S" + Digitos(3);
    Inserir("INSERT INTO Seccionamento (Codigo, Nome, Localidade_Id) VALUES ('" + sc + "', 'Agência SC', " +
                std::to_string(local) + ")",
            "Seccionamento");

    struct Caso {
        const char* nome;
        std::string empresa, modelo, serie, tipo, origem;
        bool aberto;
        bool passagem;  // VerificaEmissaoBPePassagem
    };
    // The length of the trimmed series decides for the BP-e model: 0001 passes, 001 does not. Each
    // refusing row changes one thing from an accepted one. The last two rows differ in the company
    // alone: with boarding in SC, 00053 passes and 00077 does not.
    const std::vector<Caso> casos = {
        {"voucher of an emitting company", "00077", "   VOUCHER", "    1", "01", "0001", false, true},
        {"BP-e model, 4-character series", "00077", " BPE0001SP", " 0001", "01", "0001", false, true},
        {"BP-e model, 3-character series", "00077", " BPE0001SP", "  001", "01", "0001", false, false},
        {"other model", "00077", "    MANUAL", " 0001", "01", "0001", false, false},
        {"type 13", "00077", "   VOUCHER", "    1", "13", "0001", false, false},
        {"type 27", "00077", "   VOUCHER", "    1", "27", "0001", false, false},
        {"open-dated", "00077", "   VOUCHER", "    1", "01", "0001", true, false},
        {"blank company", "     ", "   VOUCHER", "    1", "01", "0001", false, false},
        {"company without emitter", "00078", "   VOUCHER", "    1", "01", "0001", false, false},
        {"boarding in SC, other company", "00077", "   VOUCHER", "    1", "01", sc, false, false},
        {"boarding in SC, company 00053", "00053", "   VOUCHER", "    1", "01", sc, false, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string bilhete = Digitos(10);
        // Codigo stays 00077 in all rows while Empresa varies, so the differing answers come from
        // Empresa and not from the code the ticket is found by.
        Inserir("INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, CodOrig, CodDes, TipoBilh, Viagem) "
                "VALUES ('00077', '" + c.empresa + "', '" + c.modelo + "', '" + c.serie +
                    "', '" + bilhete + "', '" + c.origem + "', '0120', '" + c.tipo + "', " +
                    (c.aberto ? "NULL" : "'1'") + ")",
                "DaROD.MSGPA50");
        // The client sends the key without padding: "77" for the stored 00077, and model and
        // series trimmed. The method has to find the padded row from that.
        const json::array chave{"77", platform::Trim(c.modelo), platform::Trim(c.serie), bilhete};
        // Checked first so that a ticket that was not found cannot pass for a plain "false"
        // answer.
        ASSERT_EQ(Erro("VerificaEmissaoBPePassagem", chave), "");
        EXPECT_EQ(Chamar("VerificaEmissaoBPePassagem", chave).as_bool(), c.passagem);
    }
    // At print: the issue rule of the operator's agency and the ticket type first (the most
    // specific configuration row wins), then the same company rules.
    Inserir("INSERT INTO ConfigEmitirBPe (Seccionamento_Id, TipoBilhete_Codigo, EmitirBPe) VALUES (1, 'Z8', 1)",
            "ConfigEmitirBPe");
    // Z8 and Z9 belong to this test, one allowed and one denied, so the outcome does not depend on
    // other rule rows for agency 1.
    Inserir("INSERT INTO ConfigEmitirBPe (Seccionamento_Id, TipoBilhete_Codigo, EmitirBPe) VALUES (1, 'Z9', 0)",
            "ConfigEmitirBPe");
    struct Impressao {
        const char* nome;
        std::string empresa, tipo, origem;
        bool esperado;
    };
    // A positive rule is needed but not enough: Z8 is allowed, yet a company without an emitter or
    // a boarding in SC by another company still gives false.
    const std::vector<Impressao> impressoes = {
        {"rule says yes", "00077", "Z8", "0001", true},
        {"rule says no", "00077", "Z9", "0001", false},
        {"company without emitter", "00078", "Z8", "0001", false},
        {"boarding in SC, other company", "00077", "Z8", sc, false},
        {"boarding in SC, company 00053", "00053", "Z8", sc, true},
    };
    for (const Impressao& c : impressoes) {
        SCOPED_TRACE(c.nome);
        const int32_t id = Inserir("INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, CodOrig, CodDes, "
                                   "TipoBilh, Viagem, Tarifa) VALUES ('00077', '" + c.empresa + "', '   VOUCHER', "
                                   "'    1', '" + Digitos(10) + "', '" + c.origem + "', '0120', '" + c.tipo +
                                       "', '1', 50)",
                                   "DaROD.MSGPA50");
        EXPECT_EQ(Chamar("VerificaEmissaoBPeImpressao", {Sessao(), id}).as_bool(), c.esperado);
    }
    EXPECT_EQ(Erro("VerificaEmissaoBPePassagem", {"00077", "VOUCHER", "1", "9999999999"}),
              "Não foi possível validar emissão do BP-e, passagem não encontrada!");
    EXPECT_EQ(Erro("VerificaEmissaoBPeImpressao", {Sessao(), 987654321}),
              "Não foi possível validar emissão do BP-e na impressão, passagem não encontrada!");
    const Bilhete b = BPe("NOW()");
    EXPECT_NE(Erro("VerificaEmissaoBPeImpressao", {Sessao(3001), b.Passagem}), "");
}

TEST_F(SMBPeTest, NumberingAndTheTicketsSeriesAndNumber) {
    const std::string cnpj = "9" + Digitos(13);
    const std::string mac = "TESTE-" + Digitos(8);
    // Without a control row for this MAC and CNPJ there is no series to count in, and the answer
    // is 0 rather than an error.
    EXPECT_EQ(Chamar("BPe_GerarNumero", {mac, cnpj, "999"}).as_int64(), 0);
    Inserir("INSERT INTO VRK.BpeControleSerie (MAC, CNPJ, TipoAmbiente, Serie) VALUES ('" + mac + "', '" + cnpj +
                "', '2', '007')",
            "VRK.BpeControleSerie");
    // The control row gives series 007, and with no history for it the numbering starts at 1.
    EXPECT_EQ(Chamar("BPe_GerarNumero", {mac, cnpj, ""}).as_int64(), 1);
    Inserir("INSERT INTO bpehistorico (CNPJ, Serie, Numero) VALUES ('" + cnpj + "', '007', 41)", "bpehistorico");
    Inserir("INSERT INTO bpehistorico (CNPJ, Serie, Numero) VALUES ('" + cnpj + "', '008', 90)", "bpehistorico");
    // The series passed in does not override the one assigned to the MAC: series 007 has 41, so
    // the answer is 42, and not 91 from series 008.
    EXPECT_EQ(Chamar("BPe_GerarNumero", {mac, cnpj, "008"}).as_int64(), 42);
    // Nothing is reserved.
    EXPECT_EQ(Chamar("BPe_GerarNumero", {mac, cnpj, ""}).as_int64(), 42);

    const Bilhete b = BPe("NOW()");
    EXPECT_TRUE(Chamar("BPe_AtualizarSerieNumeroBilheteBPe", {b.Passagem, 12, 345}).as_bool());
    // 12 is stored as '  012': three digits, then blanks up to five. 345 is filled with zeros to
    // ten digits. The brackets make the leading blanks part of the comparison.
    EXPECT_EQ(Valor("SELECT CONCAT('[', Serie, '|', Bilhete, ']') FROM DaROD.MSGPA50 WHERE Id = " +
                    std::to_string(b.Passagem)),
              "[  012|0000000345]");
    auto r = Pdv.Call(Classe, "BPe_CarregarSerieBilheteBPe", {b.Passagem});
    // This method returns model and series trimmed, while BPe_DadosPassagem below returns them
    // with their blanks. Callers that build a key must not mix the two.
    EXPECT_EQ(json::serialize(r.Out), R"(["00001","BPE0001SP","012","0000000345"])");
    r = Pdv.Call(Classe, "BPe_DadosPassagem", {b.Passagem});
    EXPECT_TRUE(r.Result.as_bool());
    EXPECT_EQ(json::serialize(r.Out), R"(["00001"," BPE0001SP","  012","0000000345"])");
    EXPECT_EQ(Chamar("BPe_ConsultarVendaItem", {"BPE0001SP", "012", 345}).as_int64(), b.Item);
    r = Pdv.Call(Classe, "BPe_DadosPassagem", {987654321});
    EXPECT_FALSE(r.Result.as_bool());

    // The series must fit in three digits, so 1000 is out, and neither value may be negative. The
    // check comes before anything is written.
    for (auto [serie, numero] : std::vector<std::pair<int, int>>{{1000, 1}, {-1, 1}, {1, -5}})
        EXPECT_EQ(Erro("BPe_AtualizarSerieNumeroBilheteBPe", {b.Passagem, serie, numero}),
                  "Série ou número do BP-e fora do limite.");
    // Another ticket of the company and model cannot take the same series and number.
    const Bilhete outro = BPe("NOW()");
    EXPECT_EQ(Erro("BPe_AtualizarSerieNumeroBilheteBPe", {outro.Passagem, 12, 345}),
              "Série e número do BP-e já usados pela passagem " + std::to_string(b.Passagem) + ".");
    const Bilhete alheio = BPe("NOW()", true, "0120");
    // Number 346 is free, so the refusal is due to the agency and not to a number already in use.
    EXPECT_EQ(Erro("BPe_AtualizarSerieNumeroBilheteBPe", {alheio.Passagem, 12, 346}),
              "Operação recusada: a venda pertence a outro seccionamento.");

    Chamar("BPe_LimparDadosVendaItemBPe", {b.Item});
    // CONCAT_WS skips NULL values, so an empty result means that all three columns are NULL; empty
    // strings would have left the separators.
    EXPECT_EQ(Valor("SELECT CONCAT_WS('|', ChaveAcesso, Protocolo, Processado) FROM VendaItemBPe WHERE Id = " +
                    std::to_string(b.Item)),
              "");
}

// Two clients numbering two tickets with one series and number at once: one gets it.
TEST_F(SMBPeTest, TwoClientsNeverGiveOneNumberToTwoTickets) {
    // Repeated because a race may not show in a single round.
    for (int rodada = 0; rodada < 5; ++rodada) {
        const Bilhete a = BPe("NOW()");
        const Bilhete b = BPe("NOW()");
        // Each round has its own block of 1000 numbers, so a number from an earlier round cannot
        // cause the refusal.
        const int32_t numero = 500000 + rodada * 1000 + std::stoi(Digitos(3));
        // The second client needs its own connection; two calls over one connection would not
        // compete.
        velumar::test::RpcClient outro;
        Conectar(outro);
        std::atomic<int> prontos{0};
        std::string erroA, erroB;
        std::thread ta([&] {
            ++prontos;
            // Both threads spin until the other has arrived, so the two calls start as close
            // together as possible.
            while (prontos < 2) {}
            erroA = Erro(Pdv, "BPe_AtualizarSerieNumeroBilheteBPe", {a.Passagem, 77, numero});
        });
        std::thread tb([&] {
            ++prontos;
            while (prontos < 2) {}
            erroB = Erro(outro, "BPe_AtualizarSerieNumeroBilheteBPe", {b.Passagem, 77, numero});
        });
        // Both threads must end before erroA and erroB are read, as each one writes its string
        // without a lock.
        ta.join();
        tb.join();
        outro.Close();
        // Exactly one call may fail. Two successes would mean a shared number, two errors that
        // neither ticket got it.
        EXPECT_TRUE(erroA.empty() != erroB.empty()) << erroA << " / " << erroB;
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM DaROD.MSGPA50 WHERE Serie = '  077' AND Bilhete = LPAD(" +
                        std::to_string(numero) + ", 10, '0') AND Id IN (" + std::to_string(a.Passagem) + ", " +
                        std::to_string(b.Passagem) + ")"),
                  "1");
    }
}

TEST_F(SMBPeTest, AdditionalTextsInsertThenUpdate) {
    const Bilhete b = BPe("NOW()");
    Limpeza.push_back("DELETE FROM VRK.BPeComplemento WHERE Passagem_Id = " + std::to_string(b.Passagem));
    EXPECT_FALSE(Chamar("BPe_ExisteInformacaoComplementar", {b.Passagem}).as_bool());
    auto r = Pdv.Call(Classe, "BPe_RetornaInformacaoAdicional", {b.Passagem});
    // A ticket without texts returns two empty strings, not an error.
    EXPECT_EQ(json::serialize(r.Out), R"(["",""])");
    Chamar("BPe_GravaInformacaoAdicional", {b.Passagem, "fisco 1", "contribuinte 1"});
    // The second save must replace the first, which the row count of 1 confirms. The quotes in the
    // text check that it is stored as given and does not end the SQL string.
    Chamar("BPe_GravaInformacaoAdicional", {b.Passagem, "fisco 2", "contribuinte 'x'"});
    EXPECT_TRUE(Chamar("BPe_ExisteInformacaoComplementar", {b.Passagem}).as_bool());
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.BPeComplemento WHERE Passagem_Id = " + std::to_string(b.Passagem)), "1");
    r = Pdv.Call(Classe, "BPe_RetornaInformacaoAdicional", {b.Passagem});
    EXPECT_EQ(json::serialize(r.Out), R"(["fisco 2","contribuinte 'x'"])");
}

TEST_F(SMBPeTest, LookUps) {
    const std::string codigo = "A" + Digitos(3);
    Inserir("INSERT INTO Seccionamento (Codigo, Nome, CodigoInstalacaoANTT) VALUES ('" + codigo + "', 'ANTT', '4321')",
            "Seccionamento");
    EXPECT_EQ(Chamar("RetornaCodigoInstalacaoANTT", {codigo}).as_string(), "4321");
    EXPECT_EQ(Chamar("RetornaCodigoInstalacaoANTT", {"ZZZZ"}).as_string(), "");
    // The web platform reaches the same methods over REST.
    const auto rest = Rest("RetornaCodigoInstalacaoANTT/" + codigo);
    EXPECT_EQ(rest.Status, 200);
    EXPECT_NE(rest.Corpo.find("4321"), std::string::npos) << rest.Corpo;

    const std::string linha = "L" + Digitos(4);
    const int32_t l = Inserir("INSERT INTO Linha (Codigo) VALUES ('" + linha + "')", "Linha");
    const int32_t tv = Inserir("INSERT INTO TipoVeiculo (CategoriaSAT) VALUES ('Q" + Digitos(1) + "')", "TipoVeiculo");
    // Read back from the table, so the lookup uses the category exactly as the database stored it.
    const std::string cat = Valor("SELECT CategoriaSAT FROM TipoVeiculo WHERE Id = " + std::to_string(tv));
    const int32_t vpc = Inserir("INSERT INTO VeiculoPoderConcedente (TipoVeiculo_Id) VALUES (" + std::to_string(tv) +
                                    ")",
                                "VeiculoPoderConcedente");
    Inserir("INSERT INTO PrefixoLinha (Linha_Id, VeiculoPoderConcedente_Id, Prefixo, Ativo) VALUES (" +
                std::to_string(l) + ", " + std::to_string(vpc) + ", 'INATIVO', 0)",
            "PrefixoLinha");
    // The one prefix at this point is inactive, so the lookup finds nothing. The second row has
    // the same line and vehicle and differs by Ativo = 1 besides its prefix.
    EXPECT_EQ(Chamar("RetornaPrefixoSGP", {linha, cat}).as_string(), "");
    Inserir("INSERT INTO PrefixoLinha (Linha_Id, VeiculoPoderConcedente_Id, Prefixo, Ativo) VALUES (" +
                std::to_string(l) + ", " + std::to_string(vpc) + ", '12-3456-00', 1)",
            "PrefixoLinha");
    EXPECT_EQ(Chamar("RetornaPrefixoSGP", {linha, cat}).as_string(), "12-3456-00");

    const Bilhete b = BPe("NOW()");
    // The expected value is read from TipoBilhete because it depends on the database's own rows.
    // MAX gives NULL when the type is absent, which IFNULL turns into 0, the same answer as for an
    // unknown ticket.
    EXPECT_EQ(Chamar("VerificaBilheteIntransferivel", {b.Passagem}).as_int64(),
              std::stoi(Valor("SELECT IFNULL(MAX(Intransferivel), 0) FROM TipoBilhete WHERE Codigo = '01'")));
    EXPECT_EQ(Chamar("VerificaBilheteIntransferivel", {987654321}).as_int64(), 0);
    EXPECT_EQ(Chamar("BPe_ConsEmpresaEmitente", {"ZZZZZ", "0001"}).as_int64(), 0);
}

// The demo data answers as docs/operations.md says.
TEST_F(SMBPeTest, DemoDataAnswersAsTheOperationsGuideSays) {
    EXPECT_EQ(Chamar("RetornaDadosBeneficioPassageiro", {96005}).as_string(),
              "Passageiro: Paulo Passe Livre RG: 12.345.678-9\r\n CPF: 804.217.396-51 Benefício: PL-96001");
    EXPECT_EQ(Chamar("BPe_GerarNumero", {"AA:BB:CC:00:00:01", "11222333000181", ""}).as_int64(), 3);
    if (ambiente != 1) GTEST_SKIP() << "the demo keys are production keys";
    // The demo rows must survive the test, so the clean-up puts their columns back instead of
    // deleting them.
    Limpeza.push_back("UPDATE VendaItemBPe SET TipoEvento = NULL WHERE Id = 96002");
    Limpeza.push_back("DELETE FROM BPe.Evento WHERE ChaveAcesso_Id = 96002");
    // A boarding before this future date can be cancelled however long ago it was, so the demo
    // ticket does not become too old as time passes.
    parametros.Definir("DataEmbarqueParaCancelamentoBPe", "01/01/2099");
    // The event follows the ticket's own cancellation.
    Limpeza.push_back("UPDATE DaROD.MSGPA50 SET SitBilh = 'N' WHERE Id = 96002");
    db->ExecSQL("UPDATE DaROD.MSGPA50 SET SitBilh = 'C' WHERE Id = 96002");
    auto r = Pdv.Call(Classe, "BPe_EnviarEventoDeCancelamento", {96002, "", ""});
    ASSERT_EQ(r.Out.size(), 2u);
    EXPECT_EQ(r.Out[0].as_string(), servico->UltimoProtocolo());
    EXPECT_EQ(r.Out[1].as_string(), "50260111222333000181630010000000021000960025");
    // Boarding ahead: the no-show of 96001 is queued, not sent.
    Limpeza.push_back("DELETE FROM BPeAgenteEvento WHERE MSGPA50_Id = 96001");
    // This ticket was not made by BPe, so its history is removed by the four key columns, with the
    // series written in its padded form.
    Limpeza.push_back("DELETE FROM DaROD.MSATA63 WHERE cCodigo = '00001' AND cMod = 'BPE0001SP' AND cSerie = '  001' "
                      "AND cBilhet = '0000000001'");
    Chamar("BPe_EnviarEventoDeNaoEmbarque", {96001});
    EXPECT_TRUE(Chamar("ExisteBPeAgenteEventoNaoEmbarque", {96001}).as_bool());
    EXPECT_EQ(servico->Contar("nao-embarcou"), 0u);
}


// ---- The call's settings ---------------------------------------------------------------------

// The settings a BP-e call reads ahead in one statement answer as the global reader does,
// name by name (a null value, a setting restricted to listed agencies, a name not read
// ahead), keep what they read for the rest of the call, and report a missing name only
// when it is used.
TEST_F(SMBPeTest, CallSettingsAnswerAsTheGlobalReaderAndStayForTheCall) {
    // The process id makes the names unique to this run, so the LIKE in the clean-up cannot touch
    // the rows of another one.
    const std::string p = "TesteBPePar" + std::to_string(::getpid()) + "_";
    Limpeza.push_back("DELETE FROM Parametro WHERE Nome LIKE '" + p + "%'");
    // Placed at the front because these rows are found through Parametro; once the parameters were
    // deleted, the join would match nothing.
    Limpeza.Primeiro("DELETE s FROM ParametroSeccionamento s JOIN Parametro x ON x.Id = s.Parametro_Id WHERE x.Nome "
                     "LIKE '" + p + "%'");
    db->ExecSQL("INSERT INTO Parametro (Nome, Valor) VALUES ('" + p + "Numero', ' 12 '), ('" + p + "Nulo', NULL), ('" +
                p + "Restrito', 'S'), ('" + p + "Sim', 'sim'), ('" + p + "Depois', 'lido no uso')");
    // Limits the setting to agency 1. Its value is 'S', yet it reads as false below, because the
    // restriction counts and not just the value.
    db->ExecSQL("INSERT INTO ParametroSeccionamento (Parametro_Id, Seccionamento_Id) SELECT Id, 1 FROM Parametro "
                "WHERE Nome = '" + p + "Restrito'");
    const std::vector<std::string> nomes = {p + "Numero", p + "Nulo", p + "Restrito", p + "Sim", p + "Depois"};
    // The global answers are taken before the object is built and before the value changes, so
    // they are the reference for what it must return.
    std::vector<std::string> globais;
    for (const auto& n : nomes) globais.push_back(ParametroGlobal().AsString(n));

    // Reads the listed names in advance. "Depois" is left out on purpose of the list, and "Falta"
    // has no row, which must not raise here. The c_str pointers refer to temporaries that end with
    // this statement, so the object has to copy any name it keeps.
    TParametrosBPe par{(p + "Numero").c_str(), (p + "Nulo").c_str(), (p + "Restrito").c_str(), (p + "Sim").c_str(),
                       (p + "Falta").c_str()};
    // Changes the row after the values were read ahead; the object must go on answering with the
    // old one.
    db->ExecSQL("UPDATE Parametro SET Valor = '99' WHERE Nome = '" + p + "Numero'");
    for (size_t i = 0; i < nomes.size(); ++i) EXPECT_EQ(par.AsString(nomes[i]), globais[i]) << nomes[i];
    // The stored text is ' 12 ', so the conversion has to accept the blanks around it, and 12
    // instead of 99 shows that the value was kept.
    EXPECT_EQ(par.AsInteger(p + "Numero"), 12);
    EXPECT_FALSE(par.AsBoolean(p + "Restrito"));
    EXPECT_TRUE(par.AsBoolean(p + "Sim"));
    try {
        par.AsString(p + "Falta");
        ADD_FAILURE() << "a missing name must raise";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Parametro não configurado: " + p + "Falta");
    }
    // The global reader sees the new value, which proves that the update took effect and that the
    // 12 above came from the object's own copy.
    EXPECT_EQ(ParametroGlobal().AsString(p + "Numero"), "99");
}

}  // namespace
