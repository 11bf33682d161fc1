// The boarding-code module over TCP against the private database: the virtual boarding
// fee issued once per ticket and never twice for one credit, the cheapest fee used up,
// the voucher's fee for a BP-e issued from it, the cancellation row, the turnstile codes,
// the stock boarding tickets, the host's fee issue and the boarding API's health check
// against a fake server.
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "VendasTeste.h"
#include "base/uTipo_Passagem.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "sales/boarding/uServicoEmbarqueVirtual.h"
#include "sales/boarding/uSMEmbarqueVirtual.h"
#include "platform/rpc/Transfer.h"
#include "support/FakeHttpServer.h"

namespace vendastest {
namespace {

using velumar::test::FakeRequest;
using velumar::test::FakeResponse;


// Parameters these tests switch, restored at the end while the lock keeps other test
// processes out.
struct ParametrosEmbarque : velumar::test::ParametrosRestaurados {
    // The string passed to the base is the lock's name. Every test here that switches parameters
    // declares this struct before its first Definir, so the change and the restoring both happen
    // under the same lock.
    ParametrosEmbarque() : ParametrosRestaurados("velumar_parametros_embarque") {}
};

// Fixture that gives each test a town, an agency in that town and a tariff type of its own. The
// module finds fees by the town of the boarding agency, so only the credits a test inserts through
// Taxa are in play, and tests can name the exact credit they expect.
class EmbarqueVirtualTest : public VendasTest {
protected:
    void SetUp() override {
        // The base goes first: the lines below already use db and dados.
        VendasTest::SetUp();
        // The fee checks read it; a host test removes it while it tries the missing case.
        db->ExecSQL("INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('HabilitarCatracaEletronicaEmitente', 'N')");
        // Eight digits that differ by process: pid 4321 gives 89000000 + 43210 = 89043210. The
        // same number marks the town, the fees and the tail of each credit's number, so all three
        // must come from this one value.
        ibge = 89000000 + (::getpid() % 100000) * 10;
        // The town is inserted before the agency because the agency row stores its id; that link
        // leads from an agency code to the fees of its town.
        const int32_t localidade =
            dados->Inserir("VRK.Localidade", {{"Nome", V("Cidade embarque teste")}, {"CodigoIBGE", V(int64_t(ibge))}});
        agencia = dados->Codigo("A");
        agenciaId = dados->Inserir("VRK.Seccionamento",
                                   {{"Codigo", V(agencia)}, {"Nome", V("Embarque teste")}, {"Localidade_Id", V(int64_t(localidade))}});
        // The name is checked later as TarifaDescricao and as QRCode_DescricaoTaxa, so changing it
        // here means changing those expectations too.
        tipoTarifa = Inserir("Embarque_Eletronico.tipo_tarifa", {{"nome", V("Taxa embarque teste")}, {"gratuidade", V(int64_t(0))}});
    }
    // The server writes the boarding rows itself, so dados does not know them. Their deletes are
    // built here and not in SetUp because the list of tickets is complete only when the test body
    // has ended, and they must be in Limpeza before the base TearDown runs.
    void TearDown() override {
        for (const std::string& sql : {std::string("DELETE FROM Embarque_Eletronico.embarque WHERE id_passagem IN (") +
                                           Lista(passagens) + ")",
                                       std::string("DELETE FROM VRK.TicketEmbarqueEstoque WHERE Passagem_Id IN (") +
                                           Lista(passagens) + ")"})
            Limpeza.push_back(sql);
        VendasTest::TearDown();
    }

    // Starts with 0 so that an empty list still makes valid SQL: no ids give IN (0), while 5 and 7
    // give IN (0,5,7).
    static std::string Lista(const std::vector<int32_t>& ids) {
        std::string r = "0";
        for (int32_t i : ids) r += "," + std::to_string(i);
        return r;
    }
    int32_t Inserir(const std::string& tabela, std::initializer_list<std::pair<const char*, platform::Variant>> colunas) {
        const int32_t id = dados->Inserir(tabela, colunas);
        return id;
    }

    // A ticket of company 00089 boarding at the test's agency.
    int32_t Passagem(const std::string& tipo = "01", const std::string& modelo = "BPE", const std::string& sit = "N",
                     const char* taxaEmb = "5.00") {
        // Ten characters, as the column is filled elsewhere: with pid 4321 the first ticket is
        // 0890432101 and the second 0890432102. Two digits are left for the counter, so a test may
        // make at most 99 tickets before it reaches the numbers of the next pid.
        const std::string numero = "0" + std::to_string(890000000 + (::getpid() % 10000) * 100 + int(++contador));
        // The model is padded on the left to ten characters: BPE gets seven blanks, VOUCHER three.
        // A name longer than ten would make the unsigned subtraction wrap around, so keep to ten
        // or fewer.
        const int32_t id = dados->Inserir(
            "DaROD.MSGPA50", {{"Codigo", V("00089")}, {"Empresa", V("00089")}, {"Modelo", V(std::string(10 - modelo.size(), ' ') + modelo)},
                              {"Serie", V("    1")}, {"Bilhete", V(numero)}, {"TipoBilh", V(tipo)}, {"SitBilh", V(sit)},
                              {"CodEmb", V(agencia)}, {"CodAgExt", V(agencia)}, {"Tarifa", platform::Variant(platform::Currency::FromPlainString("50"))},
                              {"TaxaEmb", platform::Variant(platform::Currency::FromPlainString(taxaEmb))}});
        // Remembered for TearDown, which deletes the boarding rows by ticket id. A test that
        // inserts a ticket without this helper has to add the id itself.
        passagens.push_back(id);
        return id;
    }
    // A fee of the test's town for company 89 with its batch and boarding tickets.
    std::vector<int32_t> Taxa(int km, const std::vector<std::string>& numeros, int32_t tipo = 0) {
        // Fee, batch and credits form a chain of ids, so they are inserted in that order. The fee
        // holds the company as 89 while tickets and calls say 00089; the lookup has to bring the
        // two together. A tipo of 0 stands for the fixture's own tariff type.
        const int32_t taxa = Inserir("Embarque_Eletronico.taxa",
                                     {{"empresa", V("89")}, {"localidade", V(std::to_string(ibge))}, {"km", V(int64_t(km))},
                                      {"orgao_regulador", V("ANTT")}, {"id_tipo_tarifa", V(int64_t(tipo ? tipo : tipoTarifa))}});
        const int32_t lote = Inserir("Embarque_Eletronico.lote", {{"id_taxa", V(int64_t(taxa))}});
        // The ids come back in the order of numeros, so index 0 is the credit named first. Each
        // number carries the town as a tail, for example Q1-89043210, which keeps short names such
        // as Q1 apart between processes.
        std::vector<int32_t> ids;
        for (const std::string& n : numeros)
            ids.push_back(Inserir("Embarque_Eletronico.bilhete",
                                  {{"id_lote", V(int64_t(lote))}, {"numero", V(n + "-" + std::to_string(ibge))}, {"usado", V(int64_t(0))}}));
        return ids;
    }
    // Builds the number as Taxa stores it; the two must keep the same form or the comparisons on
    // Bilhete fail.
    std::string N(const std::string& numero) const { return numero + "-" + std::to_string(ibge); }

    // Keeps the method's own result (ok) apart from the Ok field of the returned object
    // (respostaOk), since the two travel separately and a test can check that they agree.
    struct Qr {
        bool ok = false;
        std::string bilhete, erro, descricao;
        bool respostaOk = false;
    };
    // The last argument is an empty answer object that the server fills and sends back as the
    // first out value. The default of 8 km fits a fee of 10 km, the one most tests set up; the
    // company is fixed at 00089, so tests with another company make the call directly.
    Qr QRCode(velumar::test::RpcClient& c, int32_t passagem, double km = 8) {
        auto r = c.Call("TSMEmbarqueVirtual", "QRCode",
                        {"00089", agencia, "ANTT", km, passagem, platform::rpc::TransferToJson(TRespostaEmbarqueVirtual{})});
        Qr q;
        q.ok = r.Result.as_bool();
        const json::object& f = r.Out.at(0).as_object().at("fields").as_object();
        q.bilhete = std::string(f.at("Bilhete").as_string());
        q.erro = std::string(f.at("Erro").as_string());
        q.descricao = std::string(f.at("TarifaDescricao").as_string());
        q.respostaOk = f.at("Ok").as_bool();
        return q;
    }
    // Returns only the result. Methods that also answer through out parameters, such as
    // ValidarTicketEmbarque, are called on Pdv directly.
    json::value Embarque(const std::string& metodo, json::array args) {
        return Pdv.Call("TSMEmbarqueVirtual", metodo, std::move(args)).Result;
    }
    // Turns a refusal into its text. A call that succeeds gives an empty string, so comparing with
    // an expected message also fails when no error was raised.
    std::string ErroEmbarque(const std::string& metodo, json::array args) {
        try {
            Pdv.Call("TSMEmbarqueVirtual", metodo, std::move(args));
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
        return {};
    }
    // First column of the first row as text. No row gives an empty string and a null gives NULL,
    // so a test can tell a missing row from an empty column.
    std::string Valor(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        if (q.Eof()) return "";
        return q.Fields(0).IsNull() ? "NULL" : q.Fields(0).AsString();
    }
    // A second point-of-sale session with the same principal.
    std::unique_ptr<velumar::test::RpcClient> OutroPdv() {
        // The connection must be open and connected before the lookup below, which finds the
        // server's session by the name the client received. The principal is then set straight on
        // that session object, without a login call, which works because the server runs inside
        // the test process.
        auto c = std::make_unique<velumar::test::RpcClient>();
        c->Open("127.0.0.1", Servidor->PortaTCPEscuta());
        c->Connect(velumar::test::RpcClient::TerminalProperties("1"));
        auto s = Servidor->DSServer()->Sessions().Find(c->SessionName());
        platform::rpc::Principal p;
        p.Usuario_Id = 3002;
        p.Usuario_Login = "admin";
        p.Seccionamento_Id = 1;
        p.Seccionamento_Codigo = "0001";
        p.Terminal_Id = 1;
        s->SetPrincipal(p);
        return c;
    }

    int64_t ibge = 0;
    std::string agencia;
    int32_t agenciaId = 0;
    int32_t tipoTarifa = 0;
    // Raised before use by Passagem, so the first ticket of a test takes 1. It is a plain int:
    // tickets are to be created from one thread.
    int contador = 0;
    // Tickets whose server-written rows TearDown removes, including ids whose ticket row is
    // already deleted.
    std::vector<int32_t> passagens;
};

TEST_F(EmbarqueVirtualTest, QRCodeTakesOneCreditPerTicketAndReturnsItAgain) {
    // Two credits on purpose: if the second call issued again, it would return Q2 and the count of
    // used credits would be 2.
    const std::vector<int32_t> bilhetes = Taxa(10, {"Q1", "Q2"});
    const int32_t p = Passagem();
    const Qr primeira = QRCode(Pdv, p);
    const Qr segunda = QRCode(Pdv, p);
    EXPECT_TRUE(primeira.ok);
    EXPECT_TRUE(primeira.respostaOk);
    EXPECT_EQ(primeira.bilhete, N("Q1"));
    EXPECT_EQ(primeira.descricao, "Taxa embarque teste");
    EXPECT_EQ(segunda.bilhete, N("Q1"));
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM Embarque_Eletronico.bilhete WHERE usado = 1 AND id IN (" + Lista(bilhetes) + ")"), "1");
    // One text checks two facts: a single boarding row exists for the ticket, and its status is
    // Normal.
    EXPECT_EQ(Valor("SELECT CONCAT(COUNT(*), ' ', MIN(status)) FROM Embarque_Eletronico.embarque WHERE id_passagem = " +
                    std::to_string(p)),
              "1 Normal");
}

// A cancelled or refunded ticket boards no more, and an id that names no ticket (one the
// database handed out and that was deleted, so no ticket takes it again) boards nobody:
// neither takes a credit of the stock, while a valid ticket beside them takes one.
TEST_F(EmbarqueVirtualTest, CancelledOrRefundedTicketsTakeNoCredit) {
    // A single credit makes a leak visible: had one of the refused calls taken K1, the valid
    // ticket at the end would get nothing.
    const std::vector<int32_t> bilhetes = Taxa(10, {"K1"});
    // Created and then deleted to obtain an id that is well formed but names no ticket. The id
    // stays in passagens, so a boarding row written for it by mistake would still be cleaned up.
    const int32_t nenhuma = Passagem();
    db->ExecSQL("DELETE FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(nenhuma));
    const struct Caso {
        const char* nome;
        int32_t passagem;
        const char* erro;
    } casos[] = {
        {"cancelada", Passagem("01", "BPE", "C"), "Passagem cancelada ou devolvida."},
        {"devolvida", Passagem("01", "BPE", "D"), "Passagem cancelada ou devolvida."},
        {"nenhuma", nenhuma, "Operação recusada: a passagem informada não existe."},
    };
    Vincular(3004, "operador");  // a plain operator of agency 0001
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const Qr r = QRCode(Pdv, c.passagem);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.erro, c.erro);
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM Embarque_Eletronico.embarque WHERE id_passagem = " +
                        std::to_string(c.passagem)),
                  "0");
    }
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM Embarque_Eletronico.bilhete WHERE usado = 1 AND id IN (" + Lista(bilhetes) + ")"),
              "0");
    // The counterpart of the refusals: same agency, same distance, same stock. That this ticket
    // gets K1 shows the others were refused for their state and not for want of credit.
    const int32_t valida = Passagem();
    EXPECT_EQ(QRCode(Pdv, valida).bilhete, N("K1"));
}

// The module first picks the smallest fee that covers the distance and only then looks for a free
// credit in it. For 8 km both the 10 and the 50 km fee fit, 10 is picked, and its lack of credits
// ends the call; falling through to L1 would charge the passenger for a longer stretch.
TEST_F(EmbarqueVirtualTest, CheapestFittingFeeUsedUpRefusesWithoutTakingALargerOne) {
    const std::vector<int32_t> usados = Taxa(10, {"U1"});
    const std::vector<int32_t> livres = Taxa(50, {"L1"});
    // The only ticket of the 10 km fee was used up outside this server.
    db->ExecSQL("UPDATE Embarque_Eletronico.bilhete SET usado = 1 WHERE id = " + std::to_string(usados[0]));
    const int32_t p = Passagem();
    const Qr r = QRCode(Pdv, p);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.respostaOk);
    EXPECT_EQ(r.erro, "Agência não possui créditos da taxa de embarque!\r\nUse a contingência manual da taxa de embarque.");
    // The column is read here as a boolean, whose text is False. Where a test wants a digit, it
    // asks for usado + 0 instead.
    EXPECT_EQ(Valor("SELECT usado FROM Embarque_Eletronico.bilhete WHERE id = " + std::to_string(livres[0])), "False");
    // A longer stretch fits only the 50 km fee.
    EXPECT_EQ(QRCode(Pdv, p, 30).bilhete, N("L1"));
}

// Sessions ask for credits of one fee at the same moment. With 1 credit for 2 passengers exactly
// one must be refused; with 3 for 3 nobody may be refused merely because another session was
// holding a credit.
TEST_F(EmbarqueVirtualTest, RacingSessionsNeverShareACredit) {
    struct Caso {
        int creditos;
        int passageiros;
    };
    for (const Caso c : {Caso{1, 2}, Caso{3, 3}}) {
        SCOPED_TRACE(c.creditos);
        std::vector<std::string> numeros;
        // Names carry the case and the position: three credits give R30, R31 and R32, which do not
        // clash with R10 of the first case.
        for (int i = 0; i < c.creditos; ++i) numeros.push_back("R" + std::to_string(c.creditos) + std::to_string(i));
        // The cases use 101 and 103 km. The second asks for 103, which the exhausted 101 km fee
        // does not cover, so it cannot be refused because of the first case.
        const int km = 100 + c.creditos;  // a fee of its own per case
        Taxa(km, numeros);
        std::vector<int32_t> ps;
        std::vector<std::unique_ptr<velumar::test::RpcClient>> clientes;
        // Tickets and sessions are all made here, before a thread starts: the helpers change the
        // counter, the list of tickets and the shared database connection without a lock. Each
        // thread then has a client of its own.
        for (int i = 0; i < c.passageiros; ++i) {
            ps.push_back(Passagem());
            clientes.push_back(OutroPdv());
        }
        // Sized in advance so that each thread writes only its own element; nothing is appended
        // and no lock is needed. The results are read after the joins below.
        std::vector<Qr> r(size_t(c.passageiros));
        // Start line for the threads: each counts itself in and yields until all have arrived, so
        // that the calls overlap. Without it the first could finish before the second begins and
        // the race would not be tried.
        std::atomic<int> prontos{0};
        std::vector<std::thread> ts;
        for (int i = 0; i < c.passageiros; ++i)
            ts.emplace_back([&, i] {
                ++prontos;
                while (prontos < c.passageiros) std::this_thread::yield();
                r[size_t(i)] = QRCode(*clientes[size_t(i)], ps[size_t(i)], km);
            });
        for (auto& t : ts) t.join();
        std::set<std::string> dados_;
        int emitidas = 0;
        for (const Qr& q : r) {
            if (q.ok) {
                ++emitidas;
                // insert reports false in second when the number was already in the set, which
                // means two passengers were given the same credit.
                EXPECT_TRUE(dados_.insert(q.bilhete).second) << "crédito repetido: " << q.bilhete;
            } else {
                // rfind with position 0 tests for a prefix, so the loser must be refused for lack
                // of credit; a deadlock or lock timeout text would fail here.
                EXPECT_EQ(q.erro.rfind("Agência não possui créditos", 0), 0u) << q.erro;
            }
        }
        // 1 issued in the first case and 3 in the second: no credit is handed out twice and none
        // is left idle while someone is refused.
        EXPECT_EQ(emitidas, std::min(c.creditos, c.passageiros));
        // The same rule checked in the tables: the comparison gives 1 only while no credit id
        // appears in two boarding rows of these tickets.
        EXPECT_EQ(Valor("SELECT COUNT(DISTINCT id_bilhete) = COUNT(*) FROM Embarque_Eletronico.embarque WHERE id_passagem IN (" +
                        Lista(ps) + ")"),
                  "1");
    }
}

// A link of type 10 with the voucher as principal leads from the BP-e to the voucher. The
// voucher's situation decides: E lends its fee to the BP-e, N does not.
TEST_F(EmbarqueVirtualTest, BPeIssuedFromAnIssuedVoucherUsesTheVouchersFee) {
    Taxa(10, {"V1", "V2"});
    const int32_t voucher = Passagem("01", "VOUCHER", "E");
    ASSERT_EQ(QRCode(Pdv, voucher).bilhete, N("V1"));
    const int32_t bpe = Passagem();
    dados->Inserir("VRK.PassagemVinculo", {{"Passagem_Id_Principal", V(int64_t(voucher))},
                                           {"Passagem_Id_Vinculada", V(int64_t(bpe))}, {"Tipo", V(int64_t(10))}});
    EXPECT_EQ(QRCode(Pdv, bpe).bilhete, N("V1"));
    // The BP-e only shows the voucher's credit. No boarding row of its own is written, so one
    // journey uses one credit.
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM Embarque_Eletronico.embarque WHERE id_passagem = " + std::to_string(bpe)), "0");
    // A voucher not yet issued ("N") leaves the BP-e its own fee.
    const int32_t aberto = Passagem("01", "VOUCHER", "N");
    const int32_t bpe2 = Passagem();
    dados->Inserir("VRK.PassagemVinculo", {{"Passagem_Id_Principal", V(int64_t(aberto))},
                                           {"Passagem_Id_Vinculada", V(int64_t(bpe2))}, {"Tipo", V(int64_t(10))}});
    // V1 belongs to the first voucher, so the next free credit is V2. Getting it shows that the
    // link alone is not enough to share a fee.
    EXPECT_EQ(QRCode(Pdv, bpe2).bilhete, N("V2"));
}

TEST_F(EmbarqueVirtualTest, CancellingTwiceAddsOneRowAndTheNumberStaysTheTickets) {
    Taxa(10, {"C1", "C2"});
    const int32_t p = Passagem();
    ASSERT_TRUE(QRCode(Pdv, p).ok);
    // While the ticket is valid its fee stays: the fee goes back only with the ticket.
    EXPECT_EQ(ErroEmbarque("CancelarTaxaVirtual", {p}), "A taxa de embarque só é cancelada com a passagem cancelada.");
    EXPECT_EQ(Valor("SELECT GROUP_CONCAT(status) FROM Embarque_Eletronico.embarque WHERE id_passagem = " +
                    std::to_string(p)),
              "Normal");
    // The situation is changed directly in the table, so what follows depends on the fee's own
    // cancellation and not on the ticket cancellation service.
    db->ExecSQL("UPDATE DaROD.MSGPA50 SET SitBilh = 'C' WHERE Id = " + std::to_string(p));
    EXPECT_EQ(Embarque("CancelarTaxaVirtual", {p}), true);
    EXPECT_EQ(Embarque("CancelarTaxaVirtual", {p}), true);
    // Cancelling adds a second row and leaves the Normal one as it was. The repeated call adds
    // nothing, so a client may send it again after a lost answer.
    EXPECT_EQ(Valor("SELECT GROUP_CONCAT(status ORDER BY id) FROM Embarque_Eletronico.embarque WHERE id_passagem = " +
                    std::to_string(p)),
              "Normal,Cancelado");
    // A cancelled ticket that already has a fee still gets its old number back, where one without
    // a fee is refused. C2 stays free: the stored number is found before a new credit is sought.
    EXPECT_EQ(QRCode(Pdv, p).bilhete, N("C1"));
    // A cancelled ticket without a fee: nothing to cancel, still true.
    const int32_t sem = Passagem("01", "BPE", "C");
    EXPECT_EQ(Embarque("CancelarTaxaVirtual", {sem}), true);
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM Embarque_Eletronico.embarque WHERE id_passagem = " + std::to_string(sem)), "0");
}

TEST_F(EmbarqueVirtualTest, TurnstileAgencyGetsTheCompanyCodeAndNoCredit) {
    Taxa(10, {"T1"});
    const std::string instalacao = "ANTT" + dados->Codigo("I");
    db->ExecSQL("UPDATE VRK.Seccionamento SET CodigoInstalacaoANTT = '" + instalacao + "' WHERE Id = " +
                std::to_string(agenciaId));
    // Five digits beginning with 9: pid 4321 gives 14321, cut to 4321, so 94321. Adding 10000
    // before dropping the first digit keeps the leading zeros of small pids.
    const std::string empresa = "9" + std::to_string(10000 + ::getpid() % 89999).substr(1);
    const int32_t pessoaEmpresa = dados->Inserir("VRK.PessoaEmpresa", {{"Codigo", V(empresa)}});
    dados->Inserir("VRK.PessoaEmpresaCatracaCuritiba",
                   {{"PessoaEmpresa_Id", V(int64_t(pessoaEmpresa))}, {"CatracaEmpresaCodigo", V(int64_t(37))}, {"Ativo", V(int64_t(1))}});
    ParametrosEmbarque par;
    par.Definir("HabilitarQRCodeCatracaCuritiba", "S");
    // The agency's code stands in the middle of the list, in lower case and with blanks around it.
    // A match therefore needs the list split at commas, the blanks trimmed and the case ignored.
    par.Definir("ListaCodigoInstalacaoANTTCatracaCuritiba", "X9 , " + platform::LowerCase(instalacao) + " ,Y8");

    struct Caso {
        const char* tipo;
        const char* fim;
    };
    // The last digit depends on the ticket type: 26 and 08 end in 0, 01 and 15 in 1. For company
    // code 37 and type 26 the whole is 999, 0037 and 0, that is 99900370.
    for (const Caso c : {Caso{"26", "0"}, Caso{"01", "1"}, Caso{"08", "0"}, Caso{"15", "1"}}) {
        SCOPED_TRACE(c.tipo);
        EXPECT_EQ(Embarque("GerarQRCodeCuritiba", {empresa, c.tipo}), json::value("9990037" + std::string(c.fim)));
    }
    const int32_t p = Passagem("26");
    EXPECT_EQ(Embarque("ValidarEmbarqueCatracaCuritiba", {p}), true);
    // Called directly because the helper sends company 00089, while the turnstile code belongs to
    // the company created here.
    auto r = Pdv.Call("TSMEmbarqueVirtual", "QRCode",
                      {empresa, agencia, "ANTT", 8.0, p, platform::rpc::TransferToJson(TRespostaEmbarqueVirtual{})});
    EXPECT_EQ(r.Result, true);
    EXPECT_EQ(r.Out.at(0).at("fields").at("Bilhete"), "99900370");
    // The turnstile branch answers before the stock is touched: no boarding row is written
    // although T1 is free and would fit 8 km.
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM Embarque_Eletronico.embarque WHERE id_passagem = " + std::to_string(p)), "0");

    // A company without an active row: empty code; an unknown company: the refusal, which
    // QRCode hands back in Erro.
    db->ExecSQL("UPDATE VRK.PessoaEmpresaCatracaCuritiba SET Ativo = 0 WHERE PessoaEmpresa_Id = " +
                std::to_string(pessoaEmpresa));
    EXPECT_EQ(Embarque("GerarQRCodeCuritiba", {empresa, "01"}), "");
    // Compared character by character: two blanks stand before the company and a lone carriage
    // return, without a line feed, before the table name.
    const std::string recusa = "Não existe código cadastrado para catraca, para a empresa:  X0000\rTabela: "
                               "PessoaEmpresaCatracaCuritiba";
    try {
        Embarque("GerarQRCodeCuritiba", {"X0000", "01"});
        // Reached only if the call raised nothing; without it, a missing refusal would let the
        // test pass.
        ADD_FAILURE() << "sem erro";
    } catch (const velumar::test::RpcError& e) {
        EXPECT_EQ(e.Message, recusa);
    }
    r = Pdv.Call("TSMEmbarqueVirtual", "QRCode",
                 {"X0000", agencia, "ANTT", 8.0, p, platform::rpc::TransferToJson(TRespostaEmbarqueVirtual{})});
    // QRCode returns true even though the code was refused, so a caller has to look at Erro and at
    // the empty Bilhete and not only at the result.
    EXPECT_EQ(r.Result, true);
    EXPECT_EQ(r.Out.at(0).at("fields").at("Erro"), json::value(recusa));
    EXPECT_EQ(r.Out.at(0).at("fields").at("Bilhete"), "");

    // Off: no turnstile, whatever the list says.
    par.Definir("HabilitarQRCodeCatracaCuritiba", "N");
    EXPECT_EQ(Embarque("ValidarEmbarqueCatracaCuritiba", {p}), false);
}

// Adds stock tickets to the town and agency of the parent fixture. These are ready codes tied to a
// ticket by Passagem_Id, apart from the credits that Taxa creates.
class TicketEstoqueTest : public EmbarqueVirtualTest {
protected:
    // A confirmed batch of the test's agency with its stock tickets, oldest first.
    std::vector<int32_t> Estoque(int tipoImpressao, const std::vector<std::string>& tickets, bool confirmado = true) {
        const int32_t lote = dados->Inserir("VRK.TicketEmbarque", {{"TipoImpressao", V(int64_t(tipoImpressao))},
                                                                    {"Seccionamento_Id_Embarque", V(int64_t(agenciaId))},
                                                                    {"Confirmado", V(int64_t(confirmado ? 1 : 0))}});
        // Inserted one by one so that the ids rise with the position: the last name in the list is
        // the newest ticket, the one the module offers first.
        std::vector<int32_t> ids;
        for (const std::string& t : tickets)
            ids.push_back(dados->Inserir("VRK.TicketEmbarqueEstoque", {{"TicketEmbarque_Id", V(int64_t(lote))}, {"Ticket", V(t)}}));
        return ids;
    }
};

TEST_F(TicketEstoqueTest, TheLinkedStockTicketIsTheOnePrintedAgain) {
    const std::vector<int32_t> ids = Estoque(1, {"TK-A", "TK-B"});
    Estoque(0, {"TK-N"}, false);  // a batch not confirmed is never offered
    const int32_t p = Passagem();
    // The three values after the ticket id come back as out parameters: the stock ticket's text, a
    // flag that follows the batch's TipoImpressao (true for 1, false for 0) and the stock row's
    // id.
    auto r = Pdv.Call("TSMEmbarqueVirtual", "ValidarTicketEmbarque", {agencia, p, "", false, 0});
    ASSERT_EQ(r.Result, true);
    // TK-B is the newest free ticket of a confirmed batch. TK-N is newer, but its batch is
    // unconfirmed.
    EXPECT_EQ(r.Out.at(0), "TK-B");
    EXPECT_EQ(r.Out.at(1), true);
    EXPECT_EQ(r.Out.at(2), ids[1]);
    // Validation only offers a ticket; this call makes the link. The lookup after it depends on
    // this step, or the newer TK-C would be offered.
    Embarque("AtualizarTicketEmbarqueEstoque", {ids[1], p});
    // A newer free ticket arrives: the ticket keeps the one it was printed with.
    const std::vector<int32_t> novos = Estoque(0, {"TK-C"});
    r = Pdv.Call("TSMEmbarqueVirtual", "ValidarTicketEmbarque", {agencia, p, "", false, 0});
    EXPECT_EQ(r.Out.at(0), "TK-B");
    EXPECT_EQ(r.Out.at(1), true);
    // Another ticket gets the new one, and the link of a taken stock ticket never moves.
    const int32_t outra = Passagem();
    // Tries to give the taken TK-B to a second passenger. The call raises no error and changes
    // nothing, as the next query shows.
    Embarque("AtualizarTicketEmbarqueEstoque", {ids[1], outra});
    EXPECT_EQ(Valor("SELECT Passagem_Id FROM VRK.TicketEmbarqueEstoque WHERE Id = " + std::to_string(ids[1])),
              std::to_string(p));
    // TK-A is free as well, but TK-C is newer and wins. Its batch has TipoImpressao 0, hence the
    // false flag below.
    r = Pdv.Call("TSMEmbarqueVirtual", "ValidarTicketEmbarque", {agencia, outra, "", false, 0});
    EXPECT_EQ(r.Out.at(0), "TK-C");
    EXPECT_EQ(r.Out.at(1), false);
}

// The print data of a stock ticket: the row links it, a second print shows the same one,
// and a ticket with no trip gives no row.
TEST_F(TicketEstoqueTest, PrintDataLinksTheStockTicket) {
    const std::vector<int32_t> ids = Estoque(1, {"PR-A"});
    // A trip of a line of the test's own, from 0001 to 0120.
    const std::string linha = dados->Codigo("L");
    // Line, timetable and trip must agree with the ticket inserted below: the same line code,
    // direction Ida for Sentido 1, the same day and 20:00. The print data is found through this
    // trip.
    const int32_t linhaId = dados->Inserir("VRK.Linha", {{"Codigo", V(linha)}});
    const int32_t horario = dados->Inserir("VRK.Horario", {{"Linha_Id", V(linhaId)}, {"Sentido", V("Ida")},
                                                           {"HoraSaida", platform::Variant(platform::EncodeTime(20, 0, 0))}});
    dados->Inserir("VRK.Viagem", {{"Horario_Id", V(horario)}, {"DataSaida", platform::Variant(platform::EncodeDate(2027, 7, 20))},
                                  {"HoraSaida", platform::Variant(platform::EncodeTime(20, 0, 0))}});
    // Starts at 891000000, above the highest number Passagem can produce, so tickets inserted by
    // hand do not collide with those of the helper.
    const std::string numero = "0" + std::to_string(891000000 + (::getpid() % 100000));
    const int32_t p = dados->Inserir(
        "DaROD.MSGPA50", {{"Codigo", V("00001")}, {"Empresa", V("00001")}, {"Modelo", V("       BPE")}, {"Serie", V("    1")},
                          {"Bilhete", V(numero)}, {"TipoBilh", V("01")}, {"SitBilh", V("N")}, {"CodLin", V(linha)},
                          {"Sentido", V("1")}, {"Saida", platform::Variant(platform::EncodeDate(2027, 7, 20))}, {"Viagem", V("2027-07-20")},
                          {"HorInic", platform::Variant(platform::EncodeTime(20, 0, 0, 0))}, {"HorPart", platform::Variant(platform::EncodeTime(20, 0, 0, 0))},
                          {"CodOrig", V("0001")}, {"CodDes", V("0120")}, {"CodEmb", V(agencia)}, {"Desemb", V("0120")},
                          {"CodAgExt", V("0001")}, {"Tarifa", platform::Variant(platform::Currency::FromPlainString("80"))},
                          {"TaxaEmb", platform::Variant(platform::Currency::FromPlainString("4.5"))}});
    // Inserted without the helper, so the id is added by hand; otherwise TearDown would not look
    // for its rows.
    passagens.push_back(p);
    for (int vez = 0; vez < 2; ++vez) {
        SCOPED_TRACE(vez);
        // The key goes in as typed, BPE and 1, while the row holds both padded with blanks; the
        // method does the padding.
        auto pacote = PacoteDe(Embarque("ImprimirTaxaVirtual", {"00001", "BPE", "1", numero}));
        ASSERT_EQ(pacote->RowCount(), 1u);
        EXPECT_EQ(pacote->Value(0, size_t(pacote->FieldIndexOf("QRCode_TaxaVirtual"))).AsString(), "PR-A");
        EXPECT_EQ(pacote->Value(0, size_t(pacote->FieldIndexOf("eQRCode"))).AsBoolean(), true);
        EXPECT_EQ(pacote->Value(0, size_t(pacote->FieldIndexOf("Embarque_Nome"))).AsString(), "Embarque teste");
        EXPECT_EQ(double(pacote->Value(0, size_t(pacote->FieldIndexOf("DataViagem"))).AsDateTime()),
                  double(platform::EncodeDate(2027, 7, 20)));
        EXPECT_EQ(pacote->Value(0, size_t(pacote->FieldIndexOf("TaxaEmbarque"))).AsCurrency(),
                  platform::Currency::FromPlainString("4.5"));
    }
    EXPECT_EQ(Valor("SELECT Passagem_Id FROM VRK.TicketEmbarqueEstoque WHERE Id = " + std::to_string(ids[0])),
              std::to_string(p));
    // Another departure time: no trip, no row.
    db->ExecSQL("UPDATE DaROD.MSGPA50 SET HorInic = '21:17:00' WHERE Id = " + std::to_string(p));
    EXPECT_EQ(PacoteDe(Embarque("ImprimirTaxaVirtual", {"00001", "BPE", "1", numero}))->RowCount(), 0u);
}

TEST_F(EmbarqueVirtualTest, HostIssuesTheFeeThroughTheBoardingModule) {
    Taxa(10, {"H1"});
    const int32_t p = Passagem();
    // The distance of 8.7 km is still covered by the 10 km fee. The call goes to the host module,
    // and the boarding row counted below shows that it issued a real credit.
    const json::value r =
        Pdv.Call("TSMPrincipal", "DadosEmissaoTaxaVirtual", {"00089", agencia, agencia, 8.7, p}).Result;
    EXPECT_EQ(r.at("fields").at("Ok"), true);
    EXPECT_EQ(r.at("fields").at("Bilhete"), json::value(N("H1")));
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM Embarque_Eletronico.embarque WHERE id_passagem = " + std::to_string(p)), "1");
}

TEST_F(EmbarqueVirtualTest, BoardingApiStatusAndItsFailures) {
    velumar::test::FakeHttpServer api;
    ParametrosEmbarque par;
    // The value 1 makes the module read the production address, which the next line points at the
    // fake server; the last check of this test names the same parameter.
    par.Definir("TaxaVirtualTipoAmbiente", "1");
    par.Definir("APIEmbarqueVirtualProducaoUrl", api.BaseUrl() + "/embarque/");
    par.Definir("TaxaVirtualAutorizador", "chave-secreta-89");
    const std::string log = PastaInstanciaVendas() + "log/EmbarqueVirtual.txt";

    struct Caso {
        FakeResponse resposta;
        bool esperado;
        bool registra;
    };
    // Only the exact text UP with status 200 counts as up: the comparison respects case, and an
    // empty body means down. A 500 is down whatever its body says, and it is the one case here
    // that is written to the log.
    const Caso casos[] = {
        {FakeResponse::Json(R"({"status":"UP"})"), true, false},
        {FakeResponse::Json(R"({"status":"up"})"), false, false},
        {FakeResponse::Json(R"({"status":"DOWN"})"), false, false},
        {FakeResponse::Json(R"({"status":"UP"})", 500), false, true},
        {FakeResponse::Text("", 200), false, false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.resposta.Status);
        // Removed for each case so that a line logged by an earlier one cannot satisfy this one.
        std::remove(log.c_str());
        api.On("GET", "/embarque/status", c.resposta);
        EXPECT_EQ(Embarque("StatusEmbarqueEletronico", {}), c.esperado);
        // If the module wrote no log the file does not open and the text stays empty, which is
        // what the cases without a log entry expect.
        std::ifstream f(log);
        std::stringstream ss;
        ss << f.rdbuf();
        EXPECT_EQ(ss.str().find("Erro ao conectar na " + api.BaseUrl() + "/embarque/ erro: ") != std::string::npos,
                  c.registra)
            << ss.str();
        // The key travels in the request header, so the failure text that reaches the log must not
        // include it.
        EXPECT_EQ(ss.str().find("chave-secreta-89"), std::string::npos);
    }
    EXPECT_EQ(api.LastRequest().Header("Authorization"), "BRVN vrk:chave-secreta-89");
    EXPECT_EQ(api.LastRequest().Header("User-Agent"), "");

    api.On("GET", "/embarque/status", FakeResponse::Text("<html/>"));
    // A body that is not JSON raises an error to the caller, unlike an empty one, which answers
    // false.
    EXPECT_NE(ErroEmbarque("StatusEmbarqueEletronico", {}), "");
    // Blanks count as not configured: the call stops with the parameter's name before a request is
    // made.
    par.Definir("APIEmbarqueVirtualProducaoUrl", "  ");
    EXPECT_EQ(ErroEmbarque("StatusEmbarqueEletronico", {}),
              "Parâmetro não configurado API embarque eletrônico produção: APIEmbarqueVirtualProducaoUrl");
}

// The boarding API's key is a secret: no parameter reader a client reaches hands it out.
TEST_F(EmbarqueVirtualTest, BoardingApiKeyNeverReachesAClient) {
    auto lidos = PacoteDe(Pdv.Call("TSMPrincipal", "AS_GetRecords", {"DSPParametro", -1, 0, "", nullptr, nullptr}).Result);
    // Set when another parameter is found in the packet. Without this check an empty answer would
    // pass the loop and prove nothing about the key being left out.
    bool outros = false;
    for (size_t i = 0; i < lidos->RowCount(); ++i) {
        const std::string nome = lidos->Value(i, size_t(lidos->FieldIndexOf("Nome"))).AsString();
        EXPECT_NE(nome, "TaxaVirtualAutorizador");
        outros = outros || nome == "TaxaVirtualTipoAmbiente";
    }
    EXPECT_TRUE(outros);
    try {
        Pdv.Call("TSMEvento", "Parametro", {"TaxaVirtualAutorizador", ""});
        ADD_FAILURE() << "sem erro";
    } catch (const velumar::test::RpcError& e) {
        // The direct reader answers as if the parameter did not exist, so the reply does not tell
        // a client that a key is stored.
        EXPECT_EQ(e.Message, "Parametro não configurado: TaxaVirtualAutorizador");
    }
}

// Inside a caller's transaction the fee is a part of the caller's work: rolled back with it.
TEST_F(EmbarqueVirtualTest, FeeIssuedInsideACallersTransactionGoesWithIt) {
    const std::vector<int32_t> bilhetes = Taxa(10, {"S1"});
    const int32_t p = Passagem();
    {
        // Declared before the transaction so that it is destroyed after it. The connection, the
        // transaction and the service all have to be on the same session connection for the
        // rollback to cover the fee.
        auto escopo = Escopo();
        platform::Connection* c = Servidor->ConexaoMysqlGravacao();
        platform::Transaction t(*c);
        TServicoEmbarqueVirtual m(*c);
        TRespostaEmbarqueVirtual r;
        ASSERT_TRUE(m.QRCode("00089", agencia, "ANTT", 8, p, r));
        EXPECT_EQ(r.Bilhete, N("S1"));
        // The service found a transaction already open and joined it: it must neither commit nor
        // end it, or the rollback below would have nothing left to undo.
        EXPECT_TRUE(c->InTransaction());
        t.Rollback();
    }
    EXPECT_EQ(Valor("SELECT usado + 0 FROM Embarque_Eletronico.bilhete WHERE id = " + std::to_string(bilhetes[0])), "0");
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM Embarque_Eletronico.embarque WHERE id_passagem = " + std::to_string(p)), "0");
    // Asked again over TCP, the ticket gets S1, which shows that the credit is free again and that
    // nothing about the first issue outlived the rollback.
    EXPECT_EQ(QRCode(Pdv, p).bilhete, N("S1"));
}

// Where the company charges the fee at the boarding agency and no stock ticket is left,
// the print data issues the virtual fee, and a reprint shows the same credit.
TEST_F(EmbarqueVirtualTest, PrintDataIssuesTheVirtualFeeWhereTheCompanyChargesIt) {
    Taxa(10, {"P1", "P2"});
    // Three digits that vary by process, then 89: pid 4321 gives 821 and so 82189. The ending
    // matters, because Taxa writes company 89 on the fee and the credit has to be found for this
    // longer code.
    const std::string empresa = std::to_string(100 + ::getpid() % 900) + "89";
    const int32_t pessoaEmpresa = dados->Inserir("VRK.PessoaEmpresa", {{"Codigo", V(empresa)}});
    // This active row for the company and the agency is what makes the print data issue a fee. The
    // agency has no stock tickets here, so the virtual credit is the only source.
    dados->Inserir("VRK.SeccionamentoCatracaEletronica",
                   {{"Empresa_Id", V(pessoaEmpresa)}, {"Seccionamento_Id", V(agenciaId)}, {"Ativo", V(1)}});
    const std::string linha = dados->Codigo("M");
    const int32_t linhaId = dados->Inserir("VRK.Linha", {{"Codigo", V(linha)}});
    // Volta goes with Sentido 2 on the ticket below, where the stock ticket test pairs Ida with 1.
    // A mismatch would leave the ticket without a trip and the packet without a row.
    const int32_t horario = dados->Inserir("VRK.Horario", {{"Linha_Id", V(linhaId)}, {"Sentido", V("Volta")},
                                                           {"HoraSaida", platform::Variant(platform::EncodeTime(6, 0, 0))}});
    dados->Inserir("VRK.Viagem", {{"Horario_Id", V(horario)}, {"DataSaida", platform::Variant(platform::EncodeDate(2027, 8, 2))},
                                  {"HoraSaida", platform::Variant(platform::EncodeTime(6, 0, 0))}});
    const std::string numero = "0" + std::to_string(894000000 + (::getpid() % 100000));
    const int32_t p = dados->Inserir(
        "DaROD.MSGPA50", {{"Codigo", V(empresa)}, {"Empresa", V(empresa)}, {"Modelo", V("       BPE")}, {"Serie", V("    1")},
                          {"Bilhete", V(numero)}, {"TipoBilh", V("15")}, {"SitBilh", V("N")}, {"CodLin", V(linha)},
                          {"Sentido", V("2")}, {"Saida", platform::Variant(platform::EncodeDate(2027, 8, 2))},
                          {"HorInic", platform::Variant(platform::EncodeTime(6, 0, 0))}, {"CodOrig", V("0120")},
                          {"CodDes", V("0001")}, {"CodEmb", V(agencia)}, {"Desemb", V("0001")}, {"CodAgExt", V("0001")},
                          {"Tarifa", platform::Variant(platform::Currency::FromPlainString("80"))}});
    passagens.push_back(p);
    for (int vez = 0; vez < 2; ++vez) {
        SCOPED_TRACE(vez);
        auto pacote = PacoteDe(Embarque("ImprimirTaxaVirtual", {empresa, "BPE", "1", numero}));
        ASSERT_EQ(pacote->RowCount(), 1u);
        EXPECT_EQ(pacote->Value(0, size_t(pacote->FieldIndexOf("QRCode_TaxaVirtual"))).AsString(), N("P1"));
        EXPECT_EQ(pacote->Value(0, size_t(pacote->FieldIndexOf("QRCode_DescricaoTaxa"))).AsString(), "Taxa embarque teste");
        EXPECT_EQ(pacote->Value(0, size_t(pacote->FieldIndexOf("eQRCode"))).AsBoolean(), true);
    }
    // Two prints, one boarding row: the second pass found the stored credit and left P2 untouched.
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM Embarque_Eletronico.embarque WHERE id_passagem = " + std::to_string(p)), "1");
    // A free pass of fare 0 gets no fee.
    db->ExecSQL("UPDATE DaROD.MSGPA50 SET Tarifa = 0, TipoBilh = '05' WHERE Id = " + std::to_string(p));
    // The earlier fee is deleted first. Otherwise the reprint path could find it and return a row,
    // and the rule for free passes would not be tested.
    db->ExecSQL("DELETE FROM Embarque_Eletronico.embarque WHERE id_passagem = " + std::to_string(p));
    EXPECT_EQ(PacoteDe(Embarque("ImprimirTaxaVirtual", {empresa, "BPE", "1", numero}))->RowCount(), 0u);
}

}  // namespace
}  // namespace vendastest
