// Travel insurance against the private database, with the sales API and the outside
// insurer played by a fake on 127.0.0.1: the certificate taken once per voucher and never
// shared by two clients, the insurer's refusal cancelling the record with the operator's
// text, an accepted registration completing it, the print rows with the QR link, the
// removal of an insurance voucher only, and the voucher writers that record insurance.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "VendasTeste.h"
#include "base/KaUtils.h"
#include "base/uTipo_Sessao.h"
#include "host/uConfigLocal.h"
#include "host/uSMContainer.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Transfer.h"
#include "sales/insurance/uServicoSeguro.h"
#include "support/FakeHttpServer.h"

namespace vendastest {
namespace {

using velumar::test::FakeHttpServer;
using velumar::test::FakeRequest;
using velumar::test::FakeResponse;

// Written to the ini in SetUp and expected back, without a prefix, in the Authorization header of
// the token request.
constexpr const char* kChave = "84a1b2c3d4e5f60718293a4b5c6d7e8f84a1b2c3d4e5f60718293a4b5c6d7e8f";
// The fake hands this out as the access token; it must return as the bearer token of the
// registration.
constexpr const char* kToken = "token-do-seguro-84";

// Ties every ticket made by Ticket to one passenger name, by which the clean-up finds it again,
// and points the server at the fake for both outside services. Rows that the server itself creates
// are cleaned up by the test that causes them.
class SeguroTest : public VendasTest {
protected:
    void SetUp() override {
        VendasTest::SetUp();
        // The sales API's address and key are shared with other test files.
        parametros = std::make_unique<velumar::test::ParametrosRestaurados>("velumar_parametros_apiv4");
        ini.Gravar("ChaveAPIv4", kChave);
        // Both services live on the one fake and differ by path, so their requests land in a
        // single list, in the order they were made.
        Parametro("APIv4URL", Fake.Url("/api/v4/"));
        Parametro("URLHeroSegurosProducao", Fake.Url("/seguros/"));
        // The token answer is set for all tests here; the other answers are set by the tests that
        // need them.
        Fake.On("GET", "/api/v4/sales/vrk/insurance_auth_token",
                FakeResponse::Json(std::string(R"({"access_token":")") + kToken + "\"}"));
        // Certificates are taken by company, so the tests stock this code instead of the demo
        // company's 00001, except for the one test that has to use that.
        empresa = dados->Codigo("S").substr(0, 5);
        // From here down each statement finds its rows through the tickets' passenger name, and
        // cancellations also through the insurance record. So cancellations go before insurances
        // and the tickets go last; any other order would leave rows that can no longer be found.
        Limpeza.push_back("DELETE FROM VRK.SeguroViagemPassagemCancelamento WHERE SeguroViagemPassagem_Id IN "
                          "(SELECT Id FROM VRK.SeguroViagemPassagem WHERE Passagem_Id IN (SELECT Id FROM DaRod.MSGPA50 "
                          "WHERE NomePass = '" + Nome() + "'))");
        Limpeza.push_back("DELETE FROM VRK.SeguroViagemPassagem WHERE Passagem_Id IN (SELECT Id FROM DaRod.MSGPA50 "
                          "WHERE NomePass = '" + Nome() + "')");
        Limpeza.push_back("DELETE FROM VRK.PassagemVinculo WHERE Passagem_Id_Vinculada IN (SELECT Id FROM DaRod.MSGPA50 "
                          "WHERE NomePass = '" + Nome() + "')");
        Limpeza.push_back("DELETE FROM VRK.VendaItemBPe WHERE MSGPA50_Id IN (SELECT Id FROM DaRod.MSGPA50 "
                          "WHERE NomePass = '" + Nome() + "')");
        Limpeza.push_back("DELETE FROM DaRod.MSGPA50Complemento WHERE MSGPA50_Id IN (SELECT Id FROM DaRod.MSGPA50 "
                          "WHERE NomePass = '" + Nome() + "')");
        // This table is matched by the ticket's four-part key, not by its id.
        Limpeza.push_back("DELETE FROM DaRod.MSATA63 WHERE (cCodigo, cMod, cSerie, cBilhet) IN (SELECT Codigo, Modelo, "
                          "Serie, Bilhete FROM DaRod.MSGPA50 WHERE NomePass = '" + Nome() + "')");
        Limpeza.push_back("DELETE FROM DaRod.MSGPA50 WHERE NomePass = '" + Nome() + "'");
    }
    // The parameter holder is released after the base tear-down, and not left to the fixture's
    // destructor.
    void TearDown() override {
        VendasTest::TearDown();
        parametros.reset();
    }

    // Ticket writes this name, the clean-up searches for it, and the insurer test expects it as
    // the passenger's name in the request.
    std::string Nome() const { return "SEGURO " + dados->Codigo("N"); }
    void Parametro(const std::string& nome, const std::string& valor) { parametros->Definir(nome, valor); }
    // Reads the first row without testing for one, so it is meant for COUNT, which gives a row
    // even when nothing matches.
    int64_t Contar(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        return q.Fields(0).AsInteger();
    }
    // Keeps a missing row ("<nenhum>") apart from a null value ("<null>"). A GROUP_CONCAT over
    // nothing gives a row with a null, so it reads "<null>".
    std::string Valor(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        if (q.Eof()) return "<nenhum>";
        return q.Fields(0).IsNull() ? "<null>" : q.Fields(0).AsString();
    }

    // A travel ticket and its insurance voucher (model "VOUCHER", type "27", company
    // codigo) tied by a type-11 link; gives the voucher's id.
    int32_t Voucher(const std::string& codigo, const std::string& tipoBilh = "27", int32_t* viagem = nullptr) {
        // The counter lives as long as the process, so the numbers do not repeat from test to
        // test. Process 1234 draws 0000123401, then 0000123402. Each voucher uses two, and the
        // suffix 99 is taken by the test of the voucher writers, so the count must stay below
        // that.
        static int n = 0;
        auto bilhete = [&] { return PadZerosInt64(int64_t(::getpid()) * 100 + ++n, 10); };
        // Models are written right-aligned in ten characters: seven spaces before BPE, three
        // before VOUCHER.
        const int32_t passagem = Ticket(codigo, "       BPE", "01", bilhete());
        const int32_t voucher = Ticket(codigo, "   VOUCHER", tipoBilh, bilhete());
        // Callers that need the travel ticket's id pass a pointer; the others get just the
        // voucher's.
        if (viagem) *viagem = passagem;
        // The travel ticket is the principal side and the voucher the linked one; the clean-up and
        // the checks search by the linked side.
        db->ExecSQL("INSERT INTO VRK.PassagemVinculo (Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) VALUES (" +
                    std::to_string(passagem) + ", " + std::to_string(voucher) + ", 11)");
        return voucher;
    }
    // Inserts a normal ticket directly, without the sales routines, and gives its id. The fare of
    // 7.50 is the reference value that the certificate test expects in the insurance record.
    int32_t Ticket(const std::string& codigo, const std::string& modelo, const std::string& tipoBilh,
                   const std::string& bilhete) {
        platform::Query q(db.get());
        q.SetSQL("INSERT INTO DaRod.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, Sentido, Saida, Viagem, "
                 "HorPart, Categ, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, Tarifa, TipoBilh, SitBilh, NomePass, "
                 "Venda) VALUES (:C, :C, :M, '    1', :B, '1000', '1', '2036-07-01', '2036-07-01', '08:00:00', '01', "
                 "'0001', '0120', '0001', '0120', '0001', 7.50, :T, 'N', :Nome, CURRENT_DATE)");
        // One parameter fills both Codigo and Empresa.
        q.ParamByName("C").SetAsString(codigo);
        q.ParamByName("M").SetAsString(modelo);
        q.ParamByName("B").SetAsString(bilhete);
        q.ParamByName("T").SetAsString(tipoBilh);
        q.ParamByName("Nome").SetAsString(Nome());
        q.ExecSQL();
        // The id belongs to the connection that ran the insert, so it is read from db before
        // anything else is inserted there.
        return int32_t(db->LastInsertId());
    }
    // Gives the row's id, which is what the insurance record stores; numero is the certificate's
    // own number, which the print rows show.
    int32_t Certificado(const std::string& codigo, int numero) {
        return dados->Inserir("VRK.SeguroViagemCertificado", {{"EmpresaCodigo", V(codigo)},
                                                               {"Serie", V("T")},
                                                               {"Certificado", V(numero)},
                                                               {"NumeroSorte", V("S" + std::to_string(numero))}});
    }

    FakeHttpServer Fake;
    // A pointer, because it is created in SetUp and released in TearDown, while ini lives as long
    // as the fixture.
    std::unique_ptr<velumar::test::ParametrosRestaurados> parametros;
    velumar::test::IniRestaurado ini;
    std::string empresa;
};

// A voucher takes the lowest free certificate of its company once: a second call keeps the
// first record, the next voucher takes the next one, and an empty stock is an error that
// records nothing (it used to record certificate 0).
TEST_F(SeguroTest, CertificateTakenOncePerVoucherAndNeverWithoutStock) {
    const int32_t c1 = Certificado(empresa, 1), c2 = Certificado(empresa, 2);
    const int32_t v1 = Voucher(empresa), v2 = Voucher(empresa), v3 = Voucher(empresa);
    // Kept alive for as long as m is used, because the recording connection is asked for within
    // it.
    auto e = Escopo();
    TServicoSeguro m(*VelumarServidor->ConexaoMysqlGravacao());
    EXPECT_TRUE(m.GravarSeguroViagemCertificado(v1));
    // The repeated call must succeed too, without taking a second certificate.
    EXPECT_TRUE(m.GravarSeguroViagemCertificado(v1));
    EXPECT_TRUE(m.GravarSeguroViagemCertificado(v2));
    // Joins all records of the voucher, so a second record from the repeated call would show as
    // two ids instead of one.
    const std::string de = "SELECT GROUP_CONCAT(SeguroViagemCertificado_Id) FROM VRK.SeguroViagemPassagem WHERE Passagem_Id = ";
    EXPECT_EQ(Valor(de + std::to_string(v1)), std::to_string(c1));
    EXPECT_EQ(Valor(de + std::to_string(v2)), std::to_string(c2));
    // The 7.50 is the voucher's fare, as Ticket wrote it.
    EXPECT_EQ(Valor("SELECT CONCAT(CanalVenda, '/', Seguradora, '/', ValorReferencia) FROM VRK.SeguroViagemPassagem "
                    "WHERE Passagem_Id = " + std::to_string(v1)),
              "Guiche/Capemisa/7.50");
    // The two certificates are spent by now, so the third voucher finds none.
    try {
        m.GravarSeguroViagemCertificado(v3);
        ADD_FAILURE() << "sem certificado livre";
    } catch (const std::exception& x) {
        EXPECT_EQ(std::string(x.what()), "Erro ao inserir dados do seguro viagem certificado/passagem: Não há certificado "
                                         "de seguro viagem disponível para a empresa " + empresa);
    }
    // The query gives one row in any case; its null means that no record was written for the
    // voucher.
    EXPECT_EQ(Valor(de + std::to_string(v3)), "<null>");
}

// Two clients insuring two vouchers of one company at once: the second waits for the
// first's certificate and then takes the next one.
TEST_F(SeguroTest, TwoClientsNeverShareACertificate) {
    const int32_t c1 = Certificado(empresa, 1), c2 = Certificado(empresa, 2);
    const int32_t v1 = Voucher(empresa), v2 = Voucher(empresa);

    // A second session is needed because the lock is between connections: within one connection
    // the second insert would not wait for the first.
    velumar::test::RpcClient outro;
    outro.Open("127.0.0.1", Servidor->PortaTCPEscuta());
    outro.Connect(velumar::test::RpcClient::TerminalProperties("1"));
    // Finds the server's side of a client's session. The server runs in this process, so each
    // thread can enter a call scope for its client and use the service directly, holding its
    // transaction open for as long as the test needs.
    auto sessao = [&](velumar::test::RpcClient& c) { return Servidor->DSServer()->Sessions().Find(c.SessionName()); };

    // The first flag tells that thread a has recorded or failed, the second lets it commit.
    // Between the two, its certificate stays uncommitted.
    std::atomic<bool> primeiroGravou{false}, liberar{false};
    std::string erroA, erroB;
    std::thread a([&] {
        try {
            platform::rpc::CallScope escopo(sessao(Pdv).get(), nullptr);
            platform::Connection* c = VelumarServidor->ConexaoMysqlGravacao();
            platform::Transaction t(*c);
            TServicoSeguro(*c).GravarSeguroViagemCertificado(v1);
            primeiroGravou = true;
            while (!liberar) std::this_thread::yield();
            t.Commit();
        } catch (const std::exception& x) {
            erroA = x.what();
            // Set on failure as well, since the main thread would otherwise spin forever waiting
            // for it.
            primeiroGravou = true;
        }
    });
    while (!primeiroGravou) std::this_thread::yield();
    // Identifies the second client's recording connection before its thread starts, so that the
    // wait below can watch that very connection.
    const uint64_t segunda = SessaoGravacao(outro);
    std::thread b([&] {
        try {
            platform::rpc::CallScope escopo(sessao(outro).get(), nullptr);
            platform::Connection* c = VelumarServidor->ConexaoMysqlGravacao();
            platform::Transaction t(*c);
            TServicoSeguro(*c).GravarSeguroViagemCertificado(v2);
            t.Commit();
        } catch (const std::exception& x) {
            erroB = x.what();
        }
    });
    // The second client's insert waits on the first's certificate before the first commits.
    EXPECT_TRUE(velumar::test::EsperarSessoes(
        *db, "ID = " + std::to_string(segunda) + " AND INFO LIKE 'INSERT INTO SeguroViagemPassagem%'", 1));
    // Reached even when the expectation above fails, as EXPECT does not stop the test; without it
    // thread a would not finish and the join would hang.
    liberar = true;
    a.join();
    b.join();
    // The threads hand their errors over as text, to be checked here once both have ended.
    EXPECT_EQ(erroA, "");
    EXPECT_EQ(erroB, "");
    // v1 was inserted before v2 and so has the lower id; ordering by ticket puts its certificate
    // first.
    EXPECT_EQ(Valor("SELECT GROUP_CONCAT(SeguroViagemCertificado_Id ORDER BY Passagem_Id) FROM VRK.SeguroViagemPassagem "
                    "WHERE Passagem_Id IN (" + std::to_string(v1) + ", " + std::to_string(v2) + ")"),
              std::to_string(c1) + "," + std::to_string(c2));
    outro.Close();
}

// The outside insurer refuses: the record is cancelled and the operator reads which field
// failed; the insurer accepts: the record takes its ticket and policy link. The request
// carries the bearer token, the gateway's plan and the default contacts.
TEST_F(SeguroTest, InsurerRefusalCancelsAndAcceptanceCompletes) {
    std::vector<FakeRequest> pedidos;
    // The insurer counts passengers from 0 and the operator's text from 1, so passengers.0.cpf is
    // shown as "Passageiro 1 - CPF".
    Fake.On("POST", "/seguros/api/setPassengers", FakeResponse::Json(R"({"erros":{"passengers.0.cpf":["inválido"]}})", 422));
    const int32_t recusado = Voucher(empresa), aceito = Voucher(empresa);
    auto e = Escopo();
    TServicoSeguro m(*VelumarServidor->ConexaoMysqlGravacao());
    try {
        m.GravarSeguroViagemVaiSeguro(recusado, 0, platform::Currency::FromDouble(4.2));
        ADD_FAILURE() << "recusa da seguradora";
    } catch (const std::exception& x) {
        EXPECT_EQ(std::string(x.what()), "🚫 **ERRO DE VALIDAÇÃO:**\r\n  - **Passageiro 1 - CPF:** inválido\r\n");
    }
    // The refused record is kept: it gains a row in the cancellation table and is not deleted.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM VRK.SeguroViagemPassagem S JOIN VRK.SeguroViagemPassagemCancelamento X "
                     "ON X.SeguroViagemPassagem_Id = S.Id WHERE S.Passagem_Id = " + std::to_string(recusado)),
              1);

    // Set again for the same method and path, so the second voucher gets an acceptance where the
    // first got a refusal.
    Fake.On("POST", "/seguros/api/setPassengers",
            FakeResponse::Json(R"({"data":[{"pdf":"https://apolice.invalid/84.pdf","ticket":"HS-84"}]})"));
    // Drops the refused attempt's requests, so the two looked at below are the accepted call's:
    // the token first, then the registration.
    Fake.ClearRequests();
    EXPECT_TRUE(m.GravarSeguroViagemVaiSeguro(aceito, 0, platform::Currency::FromDouble(4.2)));
    // The reference value is the amount passed in the call, 4.20, and not the voucher's fare of
    // 7.50.
    EXPECT_EQ(Valor("SELECT CONCAT(Seguradora, '/', Bilhete, '/', LinkPDF, '/', ValorReferencia) FROM "
                    "VRK.SeguroViagemPassagem WHERE Passagem_Id = " + std::to_string(aceito)),
              "Vai Seguros/HS-84/https://apolice.invalid/84.pdf/4.20");
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM VRK.SeguroViagemPassagemCancelamento X JOIN VRK.SeguroViagemPassagem S ON "
                     "S.Id = X.SeguroViagemPassagem_Id WHERE S.Passagem_Id = " + std::to_string(aceito)),
              0);

    const auto reqs = Fake.Requests();
    ASSERT_EQ(reqs.size(), 2u);
    // The key goes as it is, while the token in the next request has the Bearer prefix.
    EXPECT_EQ(reqs[0].Header("Authorization"), kChave);
    EXPECT_EQ(reqs[1].Header("Authorization"), std::string("Bearer ") + kToken);
    const json::object corpo = json::parse(reqs[1].Body).as_object();
    EXPECT_EQ(corpo.at("plan_id"), json::value(31));
    EXPECT_EQ(corpo.at("destinyGroup"), json::value("Nacional"));
    const std::string operacao(corpo.at("operation").as_string());
    // A UUID in text form has 36 characters in groups of 8-4-4-4-12, so index 14 starts the third
    // group and holds the version digit: here version 7. The size is asserted first so that the
    // index exists.
    ASSERT_EQ(operacao.size(), 36u);
    EXPECT_EQ(operacao[14], '7') << operacao;
    // The identifier sent to the insurer must be the one stored, so that the record and the
    // request can be matched.
    EXPECT_EQ(Valor("SELECT Operacao FROM VRK.SeguroViagemPassagem WHERE Passagem_Id = " + std::to_string(aceito)),
              operacao);
    const json::object& p = corpo.at("passengers").as_array().at(0).as_object();
    EXPECT_EQ(p.at("email"), json::value("seguro@velumar.invalid"));
    EXPECT_EQ(p.at("phone"), json::value("3500000000"));
    EXPECT_EQ(p.at("name"), json::value(Nome()));
    EXPECT_EQ(corpo.at("address").as_object().at("city"), json::value("Pouso Alegre"));
}

// The operator's text of a refusal, by the shape of the insurer's body.
TEST_F(SeguroTest, RefusalTextByBody) {
    const std::string cab = "🚫 **ERRO DE VALIDAÇÃO:**\r\n";
    const std::string desconhecido = "Ocorreu um erro desconhecido na validação dos dados.";
    // The cases cover the errors at the top level and under "data", a field with two messages
    // giving two lines, and a field path in capitals that is still recognised. A passenger field
    // without a label shows its whole path. A body with no errors, with an empty set of them, or
    // that is not JSON falls back to the general text.
    const std::vector<std::pair<std::string, std::string>> casos = {
        {R"({"erros":{"passengers.0.cpf":["inválido"]}})", cab + "  - **Passageiro 1 - CPF:** inválido\r\n"},
        {R"({"data":{"erros":{"departure":["passada"],"address.cep":["a","b"]}}})",
         cab + "  - **Data de Partida:** passada\r\n  - **CEP:** a\r\n  - **CEP:** b\r\n"},
        {R"({"erros":{"PASSENGERS.0.birthday":["x"],"passengers.0.foo":["y"],"arrival":["z"]}})",
         cab + "  - **Passageiro 1 - Data de Nascimento:** x\r\n  - **Passageiro 1 - passengers.0.foo:** y\r\n"
               "  - **Data de Chegada:** z\r\n"},
        {R"({"message":"erro"})", desconhecido},
        {R"({"erros":{}})", desconhecido},
        {"<html>502</html>", desconhecido},
    };
    for (const auto& [corpo, texto] : casos) EXPECT_EQ(Chamar("ProcessarJsonErro", {corpo}), json::value(texto)) << corpo;
}

// Print rows: a certificate whose template asks for the QR code gets the sales API's link;
// a cancelled insurance prints nothing but still shows in the ticket's list.
TEST_F(SeguroTest, PrintRowsAndCancelledInsurance) {
    Fake.On("GET", "/api/v4/sales/vrk/download_insurance_link_qrcode",
            FakeResponse::Json(R"({"link_qrcode":"https://qr.invalid/84"})"));
    Certificado(empresa, 7);
    // The voucher's own id goes into the print call, but the QR link and the ticket's list are
    // asked for by this travel ticket.
    int32_t viagem = 0;
    const int32_t voucher = Voucher(empresa, "27", &viagem);
    // The template is stored for an insurer and a company; this one matches the insurer that the
    // certificate record is given.
    dados->Inserir("VRK.SeguroViagemCertificadoModelo", {{"Seguradora", V("Capemisa")},
                                                          {"PoderConcedente_Id", V(3101)},
                                                          {"EmpresaCodigo", V(empresa)},
                                                          {"Modelo", V("Certificado @QRCode")}});
    {
        // The block ends the scope before the calls below go through the client.
        auto e = Escopo();
        ASSERT_TRUE(TServicoSeguro(*VelumarServidor->ConexaoMysqlGravacao()).GravarSeguroViagemCertificado(voucher));
    }
    // Takes the packet's XML out of the answer. It needs an object, so the null answer of a
    // cancelled insurance is checked without it.
    auto pacote = [](const json::value& v) {
        const json::string& xml = v.as_object().at("packet").as_string();
        return platform::DataPacket::FromXml(std::string_view(xml.data(), xml.size()));
    };
    auto p = pacote(Chamar("CarregarSeguroViagemImpressao", {voucher}));
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, "QRCode").AsString(), "https://qr.invalid/84");
    EXPECT_EQ(p->Value(0, "Certificado").AsInteger(), 7);
    EXPECT_EQ(p->Value(0, "Passagem_Id").AsInteger(), voucher);
    // The marker comes back unreplaced: the link travels in its own column, beside the template.
    EXPECT_EQ(p->Value(0, "ModeloImpressao").AsString(), "Certificado @QRCode");
    // The request names the travel ticket, not the voucher, under the parameter name ticked_id.
    EXPECT_EQ(Fake.LastRequest().QueryParam("ticked_id"), std::to_string(viagem));

    // Cancelling adds a row to a table of its own; the insurance record stays, which is why the
    // list can still show it.
    db->ExecSQL("INSERT INTO VRK.SeguroViagemPassagemCancelamento (SeguroViagemPassagem_Id) SELECT Id FROM "
                "VRK.SeguroViagemPassagem WHERE Passagem_Id = " + std::to_string(voucher));
    // Nothing to print is answered with null, not with a packet of no rows.
    EXPECT_TRUE(Chamar("CarregarSeguroViagemImpressao", {voucher}).is_null());
    auto l = pacote(Chamar("CarregarSeguroViagemPorPassagem", {viagem}));
    ASSERT_EQ(l->RowCount(), 1u);
    EXPECT_FALSE(l->Value(0, "DataHoraCancelamento").IsNull());
}

// Only an insurance voucher is removed, with its item, link and record, also after a
// lost lock.
TEST_F(SeguroTest, CancelRemovesOnlyAnInsuranceVoucher) {
    Certificado(empresa, 3);
    int32_t viagem = 0;
    const int32_t voucher = Voucher(empresa, "27", &viagem);
    {
        auto e = Escopo();
        ASSERT_TRUE(TServicoSeguro(*VelumarServidor->ConexaoMysqlGravacao()).GravarSeguroViagemCertificado(voucher));
    }
    // The cancellation names a ticket by company, model, series and number instead of by id.
    // Reading them from the stored row gives the padded forms exactly as they were written.
    auto chave = [&](int32_t id) {
        platform::Query q(db.get());
        q.Open("SELECT Empresa, Modelo, Serie, Bilhete FROM DaRod.MSGPA50 WHERE Id = " + std::to_string(id));
        return json::array{q.Fields(0).AsString(), q.Fields(1).AsString(), q.Fields(2).AsString(), q.Fields(3).AsString()};
    };
    // The key is of a ticket that exists, so the refusal comes from its kind and not from a failed
    // search.
    EXPECT_EQ(Erro("CancelarSeguroViagemPDV", chave(viagem)),
              "Problemas ao cancelar seguro viagem: A passagem informada não é um voucher de seguro viagem.");
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM DaRod.MSGPA50 WHERE Id = " + std::to_string(viagem)), 1);
    // Another terminal holds the voucher past the lock wait: the cancellation waits its turn.
    EXPECT_EQ(ComBloqueioAteNovaRodada("SELECT Id FROM DaRod.MSGPA50 WHERE Id = " + std::to_string(voucher) +
                                           " FOR UPDATE",
                                       "SELECT Id, Modelo, TipoBilh FROM DaROD.MSGPA50",
                                       [&] { return Erro("CancelarSeguroViagemPDV", chave(voucher)); }),
              "");
    // The ticket, its insurance record and its link must all be gone, as the links and records are
    // tied to the ticket by id alone.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM DaRod.MSGPA50 WHERE Id = " + std::to_string(voucher)), 0);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM VRK.SeguroViagemPassagem WHERE Passagem_Id = " + std::to_string(voucher)), 0);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM VRK.PassagemVinculo WHERE Passagem_Id_Vinculada = " + std::to_string(voucher)),
              0);
}

// The insurance voucher writers: the voucher is linked to its ticket (11) and, in a
// substitution, as its replacement (3), and it holds a certificate.
TEST_F(SeguroTest, InsuranceVoucherWritersLinkAndInsure) {
    // The writers number from the demo agency's series and insure with the demo company's
    // certificates, which every test process shares.
    TravaBanco demo("velumar_seguro_certificados_demo");
    // Makes sure that at least one certificate is free. The number falls between 84100 and 84899:
    // process 12345 gives 84100 + 345 = 84445.
    const int32_t livre = Certificado("00001", 84100 + int(::getpid() % 800));
    // The suffix 99 stays clear of the numbers Voucher draws, which count up from 01.
    const int32_t viagem = Ticket("00001", "       BPE", "01", PadZerosInt64(int64_t(::getpid()) * 100 + 99, 10));
    const int32_t venda = 
        dados->Inserir("Venda", {{"Seccionamento_Id", V(1)}, {"Confirmada", V(0)}, {"Tipo", V("Venda")}});
    // Goes to the server as the first argument, with the same user and agency as the other
    // recording tests use.
    TSessao s;
    s.Usuario_Id = 3002;
    s.Seccionamento_Id = 1;
    s.Seccionamento_Codigo = "0001";
    s.Funcionario_CodigoSAT = "3001";
    Chamar("GravarVoucherSeguroViagem", {platform::rpc::TransferToJson(s), "00001", viagem, venda, 5.0, true});
    platform::Query q(db.get());
    // One row sums up all links of the ticket. Once the distinct count is known to be 1, the
    // maximum is simply that voucher's id.
    q.Open("SELECT GROUP_CONCAT(Tipo ORDER BY Tipo), MAX(Passagem_Id_Vinculada), COUNT(DISTINCT Passagem_Id_Vinculada) "
           "FROM VRK.PassagemVinculo WHERE Passagem_Id_Principal = " + std::to_string(viagem));
    // Without links the joined types are null; stopping here keeps the clean-up below from being
    // built on an id that does not exist.
    ASSERT_FALSE(q.Fields(0).IsNull());
    EXPECT_EQ(q.Fields(0).AsString(), "3,11");
    EXPECT_EQ(q.Fields(2).AsInteger(), 1) << "one voucher, linked twice";
    const std::string novo = q.Fields(1).AsString();
    // The server created this voucher, so its clean-up goes by id and can be queued only now. The
    // rows that depend on the voucher are queued with Primeiro and the ticket with push_back, so
    // that the ticket goes last.
    Limpeza.Primeiro("DELETE FROM VRK.SeguroViagemPassagem WHERE Passagem_Id = " + novo);
    Limpeza.Primeiro("DELETE FROM VRK.VendaItemBPe WHERE MSGPA50_Id = " + novo);
    Limpeza.Primeiro("DELETE FROM DaRod.MSGPA50Complemento WHERE MSGPA50_Id = " + novo);
    Limpeza.Primeiro("DELETE FROM VRK.PassagemVinculo WHERE Passagem_Id_Vinculada = " + novo);
    Limpeza.push_back("DELETE FROM DaRod.MSGPA50 WHERE Id = " + novo);
    // The stock is the shared demo company's, so the test asks for a record and does not expect a
    // particular certificate.
    EXPECT_NE(Valor("SELECT SeguroViagemCertificado_Id FROM VRK.SeguroViagemPassagem WHERE Passagem_Id = " + novo),
              "<nenhum>");
    // The voucher's two links must not lead to two items in the sale.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM VRK.VendaItemBPe WHERE Venda_Id = " + std::to_string(venda)), 1);
    (void)livre;
}

// Undoing a substitution removes the ticket's latest insurance voucher with its record,
// item and links, and leaves the ticket and another ticket's voucher alone.
TEST_F(SeguroTest, UndoingASubstitutionRemovesOnlyThatTicketsVoucher) {
    // One certificate for each of the two vouchers insured below.
    Certificado(empresa, 5);
    Certificado(empresa, 6);
    int32_t viagem = 0, outraViagem = 0;
    const int32_t voucher = Voucher(empresa, "27", &viagem);
    const int32_t outro = Voucher(empresa, "27", &outraViagem);
    const int32_t venda = 
        dados->Inserir("Venda", {{"Seccionamento_Id", V(1)}, {"Confirmada", V(0)}, {"Tipo", V("Venda")}});
    // Gives both vouchers the full set of rows, an insurance record and a sale item besides the
    // ticket and link, so that whatever the removal misses or takes too much of can be seen.
    for (int32_t v : {voucher, outro}) {
        auto e = Escopo();
        ASSERT_TRUE(TServicoSeguro(*VelumarServidor->ConexaoMysqlGravacao()).GravarSeguroViagemCertificado(v));
        db->ExecSQL("INSERT INTO VRK.VendaItemBPe (Venda_Id, MSGPA50_Id) VALUES (" + std::to_string(venda) + ", " +
                    std::to_string(v) + ")");
    }
    // Packs four counts into one number, a digit for each table: 1111 means ticket, insurance,
    // link and item are all there, and 1011 would mean that the insurance alone is gone. It relies
    // on each count staying below 10.
    auto resto = [&](int32_t v) {
        const std::string id = std::to_string(v);
        return Contar("SELECT COUNT(*) FROM DaRod.MSGPA50 WHERE Id = " + id) * 1000 +
               Contar("SELECT COUNT(*) FROM VRK.SeguroViagemPassagem WHERE Passagem_Id = " + id) * 100 +
               Contar("SELECT COUNT(*) FROM VRK.PassagemVinculo WHERE Passagem_Id_Vinculada = " + id) * 10 +
               Contar("SELECT COUNT(*) FROM VRK.VendaItemBPe WHERE MSGPA50_Id = " + id);
    };
    // Asserted first, because a 0 afterwards proves a removal only if the rows were there before.
    ASSERT_EQ(resto(voucher), 1111);
    // The call names the travel ticket; the server finds the voucher through it.
    EXPECT_EQ(Erro("ExcluirSeguroViagemSubstituicao", {viagem}), "");
    EXPECT_EQ(resto(voucher), 0) << "ticket, insurance, link, sale item";
    EXPECT_EQ(resto(outro), 1111);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM DaRod.MSGPA50 WHERE Id = " + std::to_string(viagem)), 1);
    // A ticket with no insurance voucher left: nothing to do, and nothing else removed.
    EXPECT_EQ(Erro("ExcluirSeguroViagemSubstituicao", {viagem}), "");
    EXPECT_EQ(resto(outro), 1111);
}

// Undoing a substitution's insurance keeps to the operator's own tickets: the voucher of a
// ticket of another agency, or of an id that names no ticket, stays whole.
TEST_F(SeguroTest, UndoingASubstitutionKeepsToTheOperatorsTickets) {
    struct Caso {
        const char* nome;
        const char* agencia;  // of the travel ticket
        bool conhecida;       // the call names the ticket (else an id of no ticket)
        std::string erro;
    };
    // In the last case the voucher hangs on one of the operator's own tickets, yet must stay
    // because the call names another id. That id, 2000000000, still fits a 32-bit integer, so it
    // fails as an unknown ticket and not as a bad argument.
    const Caso casos[] = {
        {"do operador", "0001", true, ""},
        {"de outra agência", "0120", true, "Operação recusada: a venda pertence a outro seccionamento."},
        {"desconhecida", "0001", false, "Passagem não encontrada: 2000000000."},
    };
    // Incremented before use, giving certificates 11, 12 and 13, so a case does not depend on what
    // an earlier one used up.
    int numero = 10;
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        Certificado(empresa, ++numero);
        int32_t viagem = 0;
        const int32_t voucher = Voucher(empresa, "27", &viagem);
        // The agency that issued both tickets is their owner.
        db->ExecSQL("UPDATE DaRod.MSGPA50 SET Agencia = '" + std::string(k.agencia) + "', CodAgExt = '" +
                    std::string(k.agencia) + "' WHERE Id IN (" +
                    std::to_string(viagem) + ", " + std::to_string(voucher) + ")");
        {
            auto e = Escopo();
            ASSERT_TRUE(TServicoSeguro(*VelumarServidor->ConexaoMysqlGravacao()).GravarSeguroViagemCertificado(voucher));
        }
        const std::string id = std::to_string(voucher);
        // The same digit scheme with three tables, so 111 is a whole voucher; no sale item is made
        // in this test.
        auto resto = [&] {
            return Contar("SELECT COUNT(*) FROM DaRod.MSGPA50 WHERE Id = " + id) * 100 +
                   Contar("SELECT COUNT(*) FROM VRK.SeguroViagemPassagem WHERE Passagem_Id = " + id) * 10 +
                   Contar("SELECT COUNT(*) FROM VRK.PassagemVinculo WHERE Passagem_Id_Vinculada = " + id);
        };
        ASSERT_EQ(resto(), 111);
        EXPECT_EQ(Erro("ExcluirSeguroViagemSubstituicao", {k.conhecida ? viagem : 2000000000}), k.erro);
        // The expected state follows from the expected error: a call that answers removes
        // everything, a refused one must leave all three rows.
        EXPECT_EQ(resto(), k.erro.empty() ? 0 : 111) << "voucher, insurance, link";
    }
}

}  // namespace
}  // namespace vendastest
