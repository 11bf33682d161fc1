// Pending POS cards, cheques and web payments over TCP against the private database; the
// web platform's sales API is a fake server on 127.0.0.1.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "VendasTeste.h"
#include "base/uTipo_Pagamento.h"
#include "host/uConfigLocal.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Transfer.h"
#include "support/FakeHttpServer.h"

namespace vendastest {
namespace {

using velumar::test::FakeResponse;



// Exercises, through RPC calls on a TCP session, the listing and completion of pending cards and
// cheques and the listing and confirmation of web payments, then reads the database to see what
// was really stored. Test data goes in through dados, calls go through Chamar when a result is
// expected and Erro when a refusal text is, and Valor reads rows back over db. The fixture creates
// a new agency for each test. The card and cheque tests must bind the session to that agency
// before their first call, because the service compares the session's agency and user with what is
// asked. The web tests also need APIv4URL pointed at the fake server first.
class PendentesTest : public VendasTest {
protected:
    void SetUp() override {
        VendasTest::SetUp();
        agencia = dados->Codigo("P");
        agenciaId = dados->Inserir("VRK.Seccionamento", {{"Codigo", V(agencia)}, {"Nome", V("Pendentes")}});
    }
    // Inserts an unconfirmed sale at the test's agency. A cliente of 0 is stored as SQL NULL,
    // since 0 is no person id.
    int32_t Venda(int32_t usuario, int32_t cliente = 0) {
        return dados->Inserir("VRK.Venda", {{"Confirmada", V(0)}, {"Seccionamento_Id", V(agenciaId)},
                                            {"Usuarios_Id", V(usuario)}, {"Pessoa_Id_Cliente", cliente ? V(cliente) : Nulo()}});
    }
    // Returns the first column of the first row as text. No row gives "" and a NULL column gives
    // "NULL", so an assertion can tell a vanished row from an unfilled one.
    std::string Valor(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        if (q.Eof()) return "";
        return q.Fields(0).IsNull() ? "NULL" : q.Fields(0).AsString();
    }
    std::string agencia;
    int32_t agenciaId = 0;
};

TEST_F(PendentesTest, PendingCardsAndChequesOfTheAgentUntilCompleted) {
    // The operator works at the test's agency.
    platform::rpc::Principal p = Operador;
    // Id and code must both name the new agency: the inserted rows refer to it by id, while the
    // calls pass its code.
    p.Seccionamento_Id = agenciaId;
    p.Seccionamento_Codigo = agencia;
    ASSERT_TRUE(velumar::test::VincularPrincipal(*Servidor, Pdv, p));
    // Both sales are at the same agency, so only the user can keep the second one out of the
    // lists.
    const int32_t minha = Venda(3002), alheia = Venda(3003);
    // An ALP issued here by the employee behind user 3002.
    const int32_t alp = dados->Inserir("VRK.ALP", {{"Seccionamento_Id_AgenciaEmitente", V(agenciaId)},
                                                   {"Pessoa_Id_AgenteEmitente", V(3001)}});
    struct Tabela {
        const char* tabela;
        const char* consulta;
    };
    std::vector<int32_t> pos, cheques;
    // The 0 stands for "no sale" and ties the pair to the ALP instead. In pos and cheques, index 0
    // is therefore the user's own sale, 1 the other user's sale and 2 the ALP.
    for (int32_t v : {minha, alheia, 0}) {
        // Only the amount is filled in; company, network and brand stay empty until the
        // confirmation supplies them.
        const int32_t c = dados->Inserir("VRK.CartaoPOS", {{"Valor", platform::Variant(platform::Currency::FromPlainString("10"))}});
        const int32_t h = dados->Inserir("VRK.Cheque", {{"Valor", platform::Variant(platform::Currency::FromPlainString("20"))}});
        if (v) {
            dados->Inserir("VRK.VendaCartaoPOS", {{"CartaoPOS_Id", V(c)}, {"PlanoAcerto_Id", V(1)}, {"Venda_Id", V(v)}});
            dados->Inserir("VRK.VendaCheque", {{"Cheque_Id", V(h)}, {"PlanoAcerto_Id", V(1)}, {"Venda_Id", V(v)}});
        } else {
            dados->Inserir("VRK.ALPCartaoPOS", {{"CartaoPOS_Id", V(c)}, {"PlanoAcerto_Id", V(1)}, {"ALP_Id", V(alp)}});
            dados->Inserir("VRK.ALPCheque", {{"Cheque_Id", V(h)}, {"PlanoAcerto_Id", V(1)}, {"ALP_Id", V(alp)}});
        }
        pos.push_back(c);
        cheques.push_back(h);
    }
    auto pPOS = PacoteDe(Chamar("ConsultarPOSPendente", {agencia, 3002}));
    // pos[1] must be absent because its sale belongs to user 3003. The ALP's card is listed
    // although it has no sale: its issuer 3001 is the employee behind user 3002.
    EXPECT_EQ(Coluna(*pPOS, "Id"), (std::vector<int64_t>{pos[0], pos[2]}));
    // A card has one owner here, and the column of the other kind reads 0: the first row gives
    // (minha, 0), the second (0, alp).
    EXPECT_EQ(Coluna(*pPOS, "Venda_Id"), (std::vector<int64_t>{minha, 0}));
    EXPECT_EQ(Coluna(*pPOS, "ALP_Id"), (std::vector<int64_t>{0, alp}));
    auto pCheque = PacoteDe(Chamar("ConsultarChequePendente", {agencia, 3002}));
    EXPECT_EQ(Coluna(*pCheque, "Id"), (std::vector<int64_t>{cheques[0], cheques[2]}));

    TCartaoPOS c;
    // The card completed is the one tied to a sale, while the cheque below is the one tied to the
    // ALP, so both kinds of ownership go through a successful confirmation.
    c.Id = pos[0];
    c.Empresa_Id = 2201;
    c.RedeTEF_Id = 1;
    c.BandeiraTEF_Id = 1;
    c.NumeroDocumento = "DOC1";
    EXPECT_EQ(Chamar("ConfirmarPOSPendente", {platform::rpc::TransferToJson(c)}), true);
    TCheque h;
    h.Id = cheques[2];
    h.Empresa_Id = 2201;
    h.Banco_Id = 1;
    h.Pessoa_Id = 3101;
    h.Conta = "123";
    // This number is sent to show that it is not stored; the query on the cheque below expects
    // that column to be empty.
    h.NumeroCheque = "ignorado";
    h.DataHoraPreDatado = platform::EncodeDate(2031, 1, 2);
    EXPECT_EQ(Chamar("ConfirmarChequePendente", {platform::rpc::TransferToJson(h)}), true);
    // Completing a row takes it off its list and leaves the other alone: the cards go from
    // {pos[0], pos[2]} to {pos[2]}, the cheques from {cheques[0], cheques[2]} to {cheques[0]}.
    EXPECT_EQ(Coluna(*PacoteDe(Chamar("ConsultarPOSPendente", {agencia, 3002})), "Id"), (std::vector<int64_t>{pos[2]}));
    EXPECT_EQ(Coluna(*PacoteDe(Chamar("ConsultarChequePendente", {agencia, 3002})), "Id"), (std::vector<int64_t>{cheques[0]}));
    // IFNULL is needed because CONCAT yields NULL as soon as one argument is NULL. The leading
    // blank in the expected text is the separator after an empty NumeroCheque.
    EXPECT_EQ(Valor("SELECT CONCAT(IFNULL(NumeroCheque, ''), ' ', Conta, ' ', DATE(DataPredatado)) FROM VRK.Cheque WHERE Id = " +
                    std::to_string(cheques[2])),
              " 123 2031-01-02");
    // On a TCP session the lists are the session's own: another agency's or another
    // user's are refused, never answered (the agency code a value, never SQL).
    for (const std::string metodo : {"ConsultarPOSPendente", "ConsultarChequePendente"}) {
        SCOPED_TRACE(metodo);
        EXPECT_EQ(Erro(metodo, {"0001", 3002}), "Operação recusada: a sessão pertence a outro seccionamento.");
        EXPECT_EQ(Erro(metodo, {agencia + "' OR '1'='1", 3002}),
                  "Operação recusada: a sessão pertence a outro seccionamento.");
        // User 3003 does have a pending card and cheque at this agency, so an error here is a real
        // refusal and not just an empty list.
        EXPECT_EQ(Erro(metodo, {agencia, 3003}), "Operação recusada: a sessão pertence a outro usuário.");
    }
}

// The foreign sale and ALP use the same user 3002 and employee 3001 as the session's operator, so
// the agency is the only thing that can cause the refusal.
TEST_F(PendentesTest, PendingCardsAndChequesAreCompletedOnlyByTheirAgency) {
    platform::rpc::Principal p = Operador;
    p.Seccionamento_Id = agenciaId;
    p.Seccionamento_Codigo = agencia;
    ASSERT_TRUE(velumar::test::VincularPrincipal(*Servidor, Pdv, p));
    const int32_t outra = dados->Inserir("VRK.Seccionamento", {{"Codigo", V(dados->Codigo("Q"))}, {"Nome", V("Outra")}});
    const int32_t vendaAlheia = dados->Inserir("VRK.Venda", {{"Confirmada", V(0)}, {"Seccionamento_Id", V(outra)},
                                                             {"Usuarios_Id", V(3002)}});
    const int32_t alpAlheia = dados->Inserir("VRK.ALP", {{"Seccionamento_Id_AgenciaEmitente", V(outra)},
                                                         {"Pessoa_Id_AgenteEmitente", V(3001)}});
    const std::string recusa = "Operação recusada: a venda pertence a outro seccionamento.";
    struct Caso {
        const char* nome;
        const char* dono;  // "venda", "alp", "" (tied to nothing), "inexistente"
        // For a missing id these hold only the start of the message; the check appends the id and
        // a full stop, as in "Cheque não encontrado: 2147480001.".
        std::string erroPOS, erroCheque;
    };
    const std::vector<Caso> casos = {
        {"venda de outro seccionamento", "venda", recusa, recusa},
        {"ALP de outro seccionamento", "alp", recusa, recusa},
        {"sem venda nem ALP", "", recusa, recusa},
        {"id inexistente", "inexistente", "Cartão POS não encontrado: ", "Cheque não encontrado: "},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The rows are created even for the missing-id case, where they stay untied, so that the
        // NULL checks at the end of the loop have a row to read.
        int32_t pos = dados->Inserir("VRK.CartaoPOS", {{"Valor", platform::Variant(platform::Currency::FromPlainString("10"))}});
        int32_t cheque = dados->Inserir("VRK.Cheque", {{"Valor", platform::Variant(platform::Currency::FromPlainString("20"))}});
        const std::string dono = c.dono;
        if (dono == "venda") {
            dados->Inserir("VRK.VendaCartaoPOS", {{"CartaoPOS_Id", V(pos)}, {"PlanoAcerto_Id", V(1)}, {"Venda_Id", V(vendaAlheia)}});
            dados->Inserir("VRK.VendaCheque", {{"Cheque_Id", V(cheque)}, {"PlanoAcerto_Id", V(1)}, {"Venda_Id", V(vendaAlheia)}});
        } else if (dono == "alp") {
            dados->Inserir("VRK.ALPCartaoPOS", {{"CartaoPOS_Id", V(pos)}, {"PlanoAcerto_Id", V(1)}, {"ALP_Id", V(alpAlheia)}});
            dados->Inserir("VRK.ALPCheque", {{"Cheque_Id", V(cheque)}, {"PlanoAcerto_Id", V(1)}, {"ALP_Id", V(alpAlheia)}});
        }
        // 2147480001 still fits an int32_t (the maximum is 2147483647) but lies far above the ids
        // the inserts are expected to reach.
        const int32_t idPOS = dono == "inexistente" ? 2147480001 : pos;
        const int32_t idCheque = dono == "inexistente" ? 2147480001 : cheque;
        TCartaoPOS cartao;
        cartao.Id = idPOS;
        cartao.Empresa_Id = 2201;
        cartao.RedeTEF_Id = 1;
        cartao.BandeiraTEF_Id = 1;
        TCheque h;
        h.Id = idCheque;
        h.Empresa_Id = 2201;
        h.Banco_Id = 1;
        h.Pessoa_Id = 3101;
        const bool inexistente = dono == "inexistente";
        EXPECT_EQ(Erro("ConfirmarPOSPendente", {platform::rpc::TransferToJson(cartao)}),
                  inexistente ? c.erroPOS + std::to_string(idPOS) + "." : c.erroPOS);
        EXPECT_EQ(Erro("ConfirmarChequePendente", {platform::rpc::TransferToJson(h)}),
                  inexistente ? c.erroCheque + std::to_string(idCheque) + "." : c.erroCheque);
        // Nothing of the refused call was written.
        EXPECT_EQ(Valor("SELECT Empresa_Id FROM VRK.CartaoPOS WHERE Id = " + std::to_string(pos)), "NULL");
        EXPECT_EQ(Valor("SELECT Empresa_Id FROM VRK.Cheque WHERE Id = " + std::to_string(cheque)), "NULL");
    }
}

class VendaWebTest : public PendentesTest {
protected:
    void SetUp() override {
        PendentesTest::SetUp();
        // The person tests switch the same address under this lock.
        parametros = std::make_unique<velumar::test::ParametrosRestaurados>("velumar_parametros_apiv4");
        // The service appends its own path to this value, so the prefix and final slash must match
        // the stubs registered under "/v4/sales/vrk/payment_status/".
        Definir(api.BaseUrl() + "/v4/");
    }
    void TearDown() override {
        // Released before the base fixture is torn down, the reverse of SetUp, and while the fake
        // server member still exists.
        parametros.reset();
        PendentesTest::TearDown();
    }
    void Definir(const std::string& v) { parametros->Definir("APIv4URL", v); }
    // A web sale of client 3101 with one type-15 ticket sold on the day given, and its payment.
    int32_t Pagamento(const std::vector<const char*>& situacoes, int32_t cliente = 3101, int dia = 2) {
        const int32_t v = Venda(3002, cliente);
        // Mixes the process id into the number so that parallel runs rarely collide. With pid
        // 41234 the first ticket is 893000000 + 1234 * 100 + 1 = 893123401; a process has 99
        // numbers before it enters the next one's range.
        const std::string numero = std::to_string(893000000 + (::getpid() % 10000) * 100 + ++contador);
        const int32_t p = dados->Inserir("DaROD.MSGPA50", {{"Codigo", V("00001")}, {"Modelo", V("       BPE")}, {"Serie", V("    1")},
                                                           {"Bilhete", V(numero)}, {"TipoBilh", V("15")},
                                                           {"Venda", platform::Variant(platform::EncodeDate(2031, 5, dia))}});
        dados->Inserir("VRK.VendaItemBPe", {{"Venda_Id", V(v)}, {"MSGPA50_Id", V(p)}});
        const int32_t pg = dados->Inserir("VRK.VendaPagamento", {{"Venda_Id", V(v)}, {"Tipo", V("Pagamento por link")},
                                                                 {"Valor", platform::Variant(platform::Currency::FromPlainString("80"))}});
        for (const char* s : situacoes)
            dados->Inserir("VRK.VendaPagamentoSituacao", {{"VendaPagamento_Id", V(pg)}, {"Situacao", V(s)}});
        return pg;
    }
    // A file that does not exist reads as "", the same as an empty one, which is how the tests see
    // that nothing was logged.
    std::string Log() {
        std::ifstream f(PastaInstanciaVendas() + "log/ConfirmarVendaWeb.txt");
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    velumar::test::FakeHttpServer api;
    std::unique_ptr<velumar::test::ParametrosRestaurados> parametros;
    int contador = 0;
};

TEST_F(VendaWebTest, PendingWebPaymentsListed) {
    const int32_t pendente = Pagamento({"Pendente"});
    // An empty status still counts as pending, unlike having no status row, which keeps
    // semSituacao off the list.
    const int32_t vazio = Pagamento({""});
    const int32_t aprovado = Pagamento({"Pendente", "Aprovado"});
    const int32_t semSituacao = Pagamento({});
    const int32_t outroCliente = Pagamento({"Pendente"}, 6001);
    const int32_t foraDoPeriodo = Pagamento({"Pendente"}, 3101, 20);
    (void)aprovado, (void)semSituacao, (void)foraDoPeriodo;
    // The period travels as plain day numbers. It covers 1 to 3 May, so the default day 2 falls
    // inside and day 20 outside.
    const double de = double(platform::EncodeDate(2031, 5, 1)), ate = double(platform::EncodeDate(2031, 5, 3));
    struct Caso {
        int32_t cliente;
        std::vector<int64_t> pagamentos;  // newest sale first
    };
    // Client 0 means no client filter, so the payment of client 6001 joins the list, first because
    // its sale is the newest of the three.
    for (const Caso& c : {Caso{3101, {vazio, pendente}}, Caso{0, {outroCliente, vazio, pendente}}}) {
        SCOPED_TRACE(c.cliente);
        auto p = PacoteDe(Chamar("ConsultarPagamentoPendenteInternet", {c.cliente, de, ate}));
        std::vector<int64_t> meus;
        // Without a client filter the list may hold rows from elsewhere, so only ids in this
        // test's own range are kept. foraDoPeriodo was inserted last and closes the range
        // inclusively, so listing it by mistake would still fail the comparison.
        for (int64_t id : Coluna(*p, "PagamentoId"))
            if (id >= pendente && id <= foraDoPeriodo) meus.push_back(id);
        EXPECT_EQ(meus, c.pagamentos);
    }
}

TEST_F(VendaWebTest, PaymentStatusConfirmsTheSaleOnlyWhenApproved) {
    struct Caso {
        std::string nome;
        FakeResponse resposta;
        bool esperado;
        std::string log;  // start of the log line, "" for none
    };
    // The third member of a status entry decides, whatever its key: "s" and "status" both work, a
    // fourth member is ignored and an entry of two is logged as too short. Case does not matter,
    // and in the first case the approval is the second entry, so reading only the first would miss
    // it. An approving body that comes with HTTP 500 confirms nothing.
    const std::vector<Caso> casos = {
        {"confirmado", FakeResponse::Json(R"({"statuses":[{"a":1,"b":2,"s":"Pendente"},{"a":1,"b":2,"s":"confirmado"}]})"), true, ""},
        {"aprovado", FakeResponse::Json(R"({"statuses":[{"id":1,"at":"x","status":"APROVADO","extra":0}]})"), true, ""},
        {"pendente", FakeResponse::Json(R"({"statuses":[{"a":1,"b":2,"s":"Pendente"}]})"), false, ""},
        {"sem statuses", FakeResponse::Json(R"({"status":"Aprovado"})"), false, ""},
        {"statuses vazio", FakeResponse::Json(R"({"statuses":[]})"), false, ""},
        {"erro http", FakeResponse::Json(R"({"statuses":[{"a":1,"b":2,"s":"Aprovado"}]})", 500), false, "HTTP Error: 500 "},
        {"não é objeto", FakeResponse::Json(R"([1,2])"), false, "Resposta não é um objeto JSON"},
        {"statuses de textos", FakeResponse::Json(R"({"statuses":["Aprovado"]})"), false, "Membro statuses"},
        {"dois membros", FakeResponse::Json(R"({"statuses":[{"a":1,"s":"Aprovado"}]})"), false, "Situação com menos"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const int32_t pg = Pagamento({"Pendente"});
        api.On("GET", "/v4/sales/vrk/payment_status/" + std::to_string(pg), c.resposta);
        // Each case must see only its own log line. Removing a file that is not there merely
        // returns an error code, which is ignored.
        std::remove((PastaInstanciaVendas() + "log/ConfirmarVendaWeb.txt").c_str());
        EXPECT_EQ(Chamar("ConfirmarPagamentoVendaInternet", {pg}), c.esperado);
        // The sale is reached through its payment and must agree with the returned value. Adding 0
        // makes MySQL deliver a number, so the text is "1" or "0" even for a bit column.
        EXPECT_EQ(Valor("SELECT v.Confirmada + 0 FROM VRK.Venda v JOIN VRK.VendaPagamento p ON p.Venda_Id = v.Id WHERE p.Id = " +
                        std::to_string(pg)),
                  c.esperado ? "1" : "0");
        const std::string log = Log();
        if (c.log.empty()) EXPECT_EQ(log, "");
        else EXPECT_NE(log.find(c.log), std::string::npos) << log;
        // The key is sent as the whole Authorization header, with no scheme word before it, and
        // must not turn up in the log, not even in the failing cases that do write there.
        EXPECT_EQ(log.find(TConfigLocal::kChaveAPIv4Padrao), std::string::npos);
        EXPECT_EQ(api.LastRequest().Header("Authorization"), TConfigLocal::kChaveAPIv4Padrao);
    }
    // Approved, but no such payment: no sale to confirm.
    api.On("GET", "/v4/sales/vrk/payment_status/999999999",
           FakeResponse::Json(R"({"statuses":[{"a":1,"b":2,"s":"Aprovado"}]})"));
    // The stub approves this id, so the false can only come from the database having no payment to
    // match.
    EXPECT_EQ(Chamar("ConfirmarPagamentoVendaInternet", {999999999}), false);

    // A blank address raises before any request.
    const size_t antes = api.Requests().size();
    // Blanks rather than an empty text: a value of spaces alone must count as not configured.
    Definir("   ");
    EXPECT_EQ(Erro("ConfirmarPagamentoVendaInternet", {Pagamento({"Pendente"})}),
              "Parâmetro não configurado para confirmar pagamento venda internet: APIv4URL");
    EXPECT_EQ(api.Requests().size(), antes);
}

}  // namespace
}  // namespace vendastest
