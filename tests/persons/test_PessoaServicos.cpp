// The person module's outside services and the customer's rights end to end: CPF
// validation at the person API, the loyalty status, the e-mail preferences with their
// marketing-platform sync and LGPD log, and the erasure of a person's data. The outside
// services are fake servers on 127.0.0.1 whose addresses the tests write into the
// parameters, under a database lock so that no other test process reads them meanwhile.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "PessoaTeste.h"
#include "platform/rpc/Marshal.h"
#include "host/uConfigLocal.h"
#include "support/FakeHttpServer.h"

namespace {

using namespace pessoatest;
using velumar::test::FakeHttpServer;
using velumar::test::FakeRequest;
using velumar::test::FakeResponse;

// The tests compare this value with the Authorization header exactly, so it must reach the service
// with no prefix, and they also search the logs for it.
constexpr const char* kChave = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0";
// The fake token address hands this out. It must come back as a Bearer header on the events and
// must not turn up in any log.
constexpr const char* kToken = "token-secreto-da-plataforma-de-marketing";

// Fixture for the tests below. SetUp points the settings at a fake server and registers default
// answers; a test then overrides single answers with Fake.On, calls the module, and checks the
// result, the database rows and the requests the fake recorded. The fake belongs to the fixture
// object, and each test gets a new one, so request counts start at zero.
class PessoaServicosTest : public PessoaTest {
protected:
    void SetUp() override {
        PessoaTest::SetUp();
        // Created here rather than with the fixture, so that the overrides last from this point
        // until the reset in TearDown. Parametro dereferences it and can only be called after this
        // line.
        parametros = std::make_unique<velumar::test::ParametrosRestaurados>("velumar_parametros_apiv4");
        ini.Gravar("ChaveAPIv4", kChave);
        // Both the production and the homologation address lead to the same fake, so the tests
        // hold whichever of the two the module picks.
        Parametro("APIv4URL", Fake.Url("/api/v4"));
        Parametro("APIv4URLHomologacao", Fake.Url("/api/v4"));
        // These are the registration codes that count as accepted: in the table of
        // CpfValidationAnswers code 1 passes and code 3 is refused.
        Parametro("TipoSituacaoCadastralRFSucesso", "0,1,2");
        Parametro("TokenRDStationURL", Fake.Url("/token"));
        Parametro("SegmentationsRDSationURL", Fake.Url("/segmentations"));
        Parametro("EventsRDStationURL", Fake.Url("/events"));
        Fake.On("GET", "/token", FakeResponse::Json(std::string(R"({"access_token":")") + kToken + "\"}"));
        // Two segmentations on purpose: the sync sends one event for each, in this order, and the
        // preferences test checks both the number and the second one's name.
        Fake.On("GET", "/segmentations",
                FakeResponse::Json(R"({"segmentations":[{"name":"Clientes ativos"},{"name":"Newsletter"}]})"));
        Fake.On("POST", "/events", FakeResponse::Json("{}"));
    }
    void TearDown() override {
        // The base teardown runs while the parameters are still overridden; they are released
        // last.
        PessoaTest::TearDown();
        parametros.reset();
    }
    void Parametro(const std::string& nome, const std::string& valor) { parametros->Definir(nome, valor); }
    // Runs one INSERT and returns its new id. The id must be read straight after the insert, on
    // the same connection, before another insert replaces it.
    int64_t Inserir(const std::string& sql) {
        db->ExecSQL(sql);
        return int64_t(db->LastInsertId());
    }
    // Creates a customer with a physical-person row and returns the Pessoa id. The default CPF is
    // evaluated on each call, so every person made without an explicit one gets a new number. An
    // empty e-mail or CPF is stored as NULL, not as an empty string.
    int64_t NovaPessoa(const std::string& email, const std::string& cpf = Mascara(NovoCPF())) {
        // The Pessoa row goes first because its id is needed by the PessoaFisica row. AtivoWeb
        // starts at 1 so that the erasure test can see it drop to 0.
        const int64_t id = Inserir("INSERT INTO VRK.Pessoa (Nome, NomeUsual, Telefone1, eMailWeb, Tipo, eCliente, "
                                   "AtivoWeb) VALUES ('Pessoa Serviços', 'Serviços', '1130002222', " +
                                   (email.empty() ? std::string("NULL") : "'" + email + "'") + ", 'Fisica', 1, 1)");
        Inserir("INSERT INTO VRK.PessoaFisica (Pessoa_Id, CPF, RG, Sexo, DataNascimento) VALUES (" +
                std::to_string(id) + ", " + (cpf.empty() ? std::string("NULL") : "'" + cpf + "'") +
                ", 'RG-9', 'Feminino', '1970-07-07')");
        return id;
    }
    // Every log the instance wrote (all its files but the INI), in one text.
    static std::string TextoDosLogs() {
        std::string tudo;
        for (const auto& e : std::filesystem::recursive_directory_iterator(PastaInstanciaPessoa())) {
            // The INI holds the service key itself, written by SetUp, so reading it would make the
            // search for the key in the logs match every time.
            if (!e.is_regular_file() || e.path().extension() == ".ini") continue;
            std::ifstream f(e.path(), std::ios::binary);
            std::stringstream s;
            s << f.rdbuf();
            tudo += s.str();
        }
        return tudo;
    }
    // Gives an object's fields whether or not they are wrapped in a "fields" member. It returns a
    // copy, so the tests may use operator[] freely: a missing name reads as null and fails the
    // comparison without altering the answer.
    static json::object Campos(const json::value& v) {
        const json::object& o = v.as_object();
        if (auto f = o.if_contains("fields")) return f->as_object();
        return o;
    }

    // Declared first and therefore destroyed last, after the members that restore the settings
    // holding its addresses.
    FakeHttpServer Fake;
    std::unique_ptr<velumar::test::ParametrosRestaurados> parametros;
    velumar::test::IniRestaurado ini;
};

// Each row sets one answer of the service and makes the same call. Three outcomes are told apart:
// a normal return with the person filled in, a false return with or without a new message, and a
// raised error. A 422 can go either way: the invalid-CPF message is raised, another message comes
// back as a refusal.
TEST_F(PessoaServicosTest, CpfValidationAnswers) {
    struct Caso {
        const char* nome;
        FakeResponse resposta;
        bool aceito;
        const char* mensagem;  // sMsgErro after the call ("anterior" when kept)
        const char* erro;      // raised instead
    };
    // The service sends person_id as text; the checks below expect it as the number 4321 in
    // PersonId.
    const std::string ok =
        R"({"person_id":"4321","name":"MARIA DA SILVA","ni":"12345678909","birthDate":"1961-04-05",)"
        R"("consultationDate":"2026-12-01","deceased":"","situation":{"code":"1","description":"Regular"}})";
    // The blank code is not treated as missing: it goes into the message as it is, which gives
    // three spaces between "Code:" and the hyphen. A 500 returns false and leaves the caller's
    // message alone, while a reply lacking "situation" raises.
    for (const Caso& c : {
             Caso{"aceito", FakeResponse::Json(ok), true, "anterior", ""},
             Caso{"situação recusada",
                  FakeResponse::Json(R"({"name":"X","situation":{"code":"3","description":"Suspensa"}})"), false,
                  "Code: 3 - Descrição: Suspensa", ""},
             Caso{"código vazio", FakeResponse::Json(R"({"situation":{"code":" ","description":"?"}})"), false,
                  "Code:   - Descrição: ?", ""},
             Caso{"422 CPF inválido", FakeResponse::Json(R"({"message":"CPF informado é inválido"})", 422), false, "",
                  "CPF informado é inválido"},
             Caso{"422 outro", FakeResponse::Json(R"({"message":"Serviço da Receita indisponível"})", 422), false,
                  "Serviço da Receita indisponível", ""},
             Caso{"404", FakeResponse::Json("{}", 404), false, "", "Not Found"},
             Caso{"500", FakeResponse::Text("falhou", 500), false, "anterior", ""},
             Caso{"sem situação", FakeResponse::Json(R"({"name":"X"})"), false, "", "Value 'situation' not found"},
         }) {
        SCOPED_TRACE(c.nome);
        // Registering the same path again replaces the previous row's answer. The CPF travels in
        // the path with its punctuation, as the caller gave it.
        Fake.On("GET", "/api/v4/person/vrk/validate_cpf/123.456.789-09", c.resposta);
        // The starting values differ from everything the service answers, so a field or message
        // that was overwritten can be told from one that was kept.
        json::array args{"123.456.789-09", json::object{{"PersonId", 7}, {"Name", "antes"}}, "anterior"};
        // An empty erro has the terminator as its first character and means a normal return. For
        // the raising rows the loop moves on here, so their aceito and mensagem are not checked.
        if (*c.erro) {
            EXPECT_EQ(Erro("ValidarCPFReceitaFededal", args), c.erro);
            continue;
        }
        auto r = Pdv.Call("TSMPessoa", "ValidarCPFReceitaFededal", args);
        EXPECT_EQ(r.Result, json::value(c.aceito));
        EXPECT_EQ(r.Out[1], json::value(c.mensagem));
        if (std::string(c.nome) == "aceito") {
            auto d = Campos(r.Out[0]);
            EXPECT_EQ(d["PersonId"], json::value(4321));
            EXPECT_EQ(d["Name"], json::value("MARIA DA SILVA"));
            // The date is decoded and formatted again before the comparison, so the test does not
            // depend on its form on the wire; the first ten characters drop the time.
            EXPECT_EQ(platform::rpc::DateTimeToIso(platform::rpc::DateTimeFromJson(d["BirthDate"])).substr(0, 10),
                      "1961-04-05");
            EXPECT_EQ(Campos(d["Situation"])["Description"], json::value("Regular"));
        }
    }
    // The key of the setting goes as it is, and the path is the same with or without a final "/".
    EXPECT_EQ(Fake.LastRequest().Header("Authorization"), kChave);
    // With a final slash in the setting, plain joining would give "/api/v4//person"; the recorded
    // path must have a single slash.
    Parametro("APIv4URL", Fake.Url("/api/v4/"));
    Parametro("APIv4URLHomologacao", Fake.Url("/api/v4/"));
    Fake.ClearRequests();
    // A 500 suffices here, since it returns false without raising and only the requested path
    // matters.
    Fake.On("GET", "/api/v4/person/vrk/validate_cpf/12345678909", FakeResponse::Json("{}", 500));
    Pdv.Call("TSMPessoa", "ValidarCPFReceitaFededal", {"12345678909", json::object{}, ""});
    EXPECT_EQ(Fake.LastRequest().Path, "/api/v4/person/vrk/validate_cpf/12345678909");
    // Checked at the end, so it covers the accepted, refused and failed calls made above.
    EXPECT_EQ(TextoDosLogs().find(kChave), std::string::npos);
}

// The CPF becomes part of the request path, so a character that could change the address, such as
// a slash, a question mark or a percent sign, must be refused beforehand. A space or a letter is
// refused too, with the same text as the service's own invalid-CPF answer.
TEST_F(PessoaServicosTest, CpfWithOtherCharactersNeverLeaves) {
    for (const char* cpf : {"123/../../admin", "123?x=1", "1 2", "123%2F", "123.456.789-0a"}) {
        SCOPED_TRACE(cpf);
        EXPECT_EQ(Erro("ValidarCPFReceitaFededal", {cpf, json::object{}, ""}), "CPF informado é inválido");
    }
    // This must stay before the dropped-connection case, which does send a request.
    EXPECT_EQ(Fake.RequestCount(), 0u);
    // No answer at all: the REST routine's error.
    Fake.On("GET", "/api/v4/person/vrk/validate_cpf/11122233344", FakeResponse::Dropped());
    // rfind with position 0 is a prefix test: it returns 0 only if the text starts with "Request
    // Error ", and leaves the rest of the message open.
    EXPECT_EQ(Erro("ValidarCPFReceitaFededal", {"11122233344", json::object{}, ""}).rfind("Request Error ", 0), 0u);
}

TEST_F(PessoaServicosTest, EarlierCpfAnswersAreLookedUpLocally) {
    const std::string cpf = Mascara(NovoCPF());
    Inserir("INSERT INTO VRK.PessoaReceitaFederal (Pessoa_CPF, Pessoa_Id) VALUES ('" + cpf + "', 61002)");
    // The spaces around the CPF must not prevent the match. The 99 is the output argument's old
    // value, replaced by the stored person id.
    auto r = Pdv.Call("TSMPessoa", "ConsultarPessoaReceitaFederal", {" " + cpf + " ", 99});
    EXPECT_EQ(r.Result, json::value(true));
    EXPECT_EQ(r.Out[0], json::value(61002));
    // A CPF with no stored row gives false and sets the output to 0, so the caller's 99 does not
    // survive as if it were an id.
    r = Pdv.Call("TSMPessoa", "ConsultarPessoaReceitaFederal", {Mascara(NovoCPF()), 99});
    EXPECT_EQ(r.Result, json::value(false));
    EXPECT_EQ(r.Out[0], json::value(0));
}

// The status has three values: 1 when the service says active, 0 when it says otherwise or omits
// the field, and 2 when the call fails with a 404.
TEST_F(PessoaServicosTest, LoyaltyStatus) {
    const int64_t pessoa = NovaPessoa("", "301.700.800-11");
    struct Caso {
        FakeResponse resposta;
        int status;
    };
    for (const Caso& c : {Caso{FakeResponse::Json(R"({"active":"true"})"), 1},
                          Caso{FakeResponse::Json(R"({"active":"false"})"), 0},
                          Caso{FakeResponse::Json(R"({"other":1})"), 0},
                          Caso{FakeResponse::Json("{}", 404), 2}}) {
        Fake.On("GET", "/api/v4/person/vrk/fidelity", c.resposta);
        EXPECT_EQ(Chamar("FidelidadeHabilitada", {pessoa}), json::value(c.status));
    }
    // The document is sent as digits only: the stored 301.700.800-11 becomes 30170080011.
    EXPECT_EQ(Fake.LastRequest().QueryParam("document_number"), "30170080011");
    EXPECT_EQ(Fake.LastRequest().Header("Authorization"), kChave);
    std::ifstream log(PastaInstanciaPessoa() + "log/Fidelidade.txt");
    std::stringstream s;
    s << log.rdbuf();
    EXPECT_NE(s.str().find("HTTP Error: 404 Not Found"), std::string::npos) << s.str();

    // A passport when there is no CPF; nothing to ask without a document or a physical person.
    const int64_t estrangeiro = NovaPessoa("", "");
    // The passport loses its letters as well as its punctuation, so FX-765.432 is asked for as
    // 765432.
    db->ExecSQL("UPDATE VRK.PessoaFisica SET Passaporte = 'FX-765.432' WHERE Pessoa_Id = " + std::to_string(estrangeiro));
    // The last row of the loop left a 404 registered for this path, so a good answer has to be set
    // again.
    Fake.On("GET", "/api/v4/person/vrk/fidelity", FakeResponse::Json(R"({"active":"true"})"));
    EXPECT_EQ(Chamar("FidelidadeHabilitada", {estrangeiro}), json::value(1));
    EXPECT_EQ(Fake.LastRequest().QueryParam("document_number"), "765432");
    // Cleared so that the final count covers only the two calls that must be settled without
    // asking the service.
    Fake.ClearRequests();
    EXPECT_EQ(Chamar("FidelidadeHabilitada", {NovaPessoa("", "")}), json::value(0));
    EXPECT_EQ(Chamar("FidelidadeHabilitada", {61001}), json::value(0));
    EXPECT_EQ(Fake.RequestCount(), 0u);
}

// The steps build on one another: each call is compared with the preferences saved by the one
// before, so their order and the expected log counts go together.
TEST_F(PessoaServicosTest, PreferencesLogTheirChangesAndSyncThePromotionalConsent) {
    const int64_t pessoa = NovaPessoa("cliente.servicos@exemplo.com.br");
    const std::string id = std::to_string(pessoa);
    // Id stays 0 in every call, yet only one row exists at the end: the person's existing row is
    // updated instead of a second one being added.
    auto preferencias = [&](bool t, bool n, bool c, bool nps) {
        return json::object{{"Id", 0},
                            {"Pessoa_Id", pessoa},
                            {"EmailTransacional", t},
                            {"EmailNovidades", n},
                            {"EmailCarrinhoAbandonado", c},
                            {"EmailNPS", nps}};
    };
    auto logs = [&] { return Contar("SELECT Id FROM VRK.LogSistemaLGPD WHERE Pessoa_Id = " + id); };
    auto ultimoLog = [&] {
        return Valor("SELECT CONCAT(Usuario_Id, '|', Seccionamento_Id, '|', Sistema, '|', Operacao, '|', Texto) FROM "
                     "VRK.LogSistemaLGPD WHERE Pessoa_Id = " + id + " ORDER BY Id DESC LIMIT 1");
    };

    // With no earlier row, preferences sent as false count as unchanged, so only the NPS line is
    // logged. NPS alone does not concern the platform, and not even a token is requested.
    Chamar("InserirAlterarPessoaEmailPreferencia", {preferencias(false, false, false, true), Sessao()});
    EXPECT_EQ(ultimoLog(), std::to_string(kUsuario) + "|" + std::to_string(kAgencia) +
                               "|VRK XE|LGPD - Atualização de cadastro|Ativou o envio de e-mails de pesquisa NPS.\r\n");
    EXPECT_EQ(Fake.RequestCount(), 0u);

    // The same again: written, no log line.
    Chamar("InserirAlterarPessoaEmailPreferencia", {preferencias(false, false, false, true), Sessao()});
    EXPECT_EQ(logs(), 1);

    Chamar("InserirAlterarPessoaEmailPreferencia", {preferencias(true, true, false, true), Sessao()});
    // The 9 is the length of "cadastro|", which leaves just the text. NPS was already on and is
    // not mentioned; the two changes share one log row, each line ending in CRLF.
    EXPECT_EQ(ultimoLog().substr(ultimoLog().find("cadastro|") + 9),
              "Ativou o envio de e-mails transacionais.\r\nAtivou o envio de e-mails promocionais, newsletters e "
              "novidades.\r\n");
    std::vector<FakeRequest> eventos;
    for (const FakeRequest& r : Fake.Requests())
        if (r.Path == "/events") eventos.push_back(r);
    // ASSERT, not EXPECT, because the lines below index the vector.
    ASSERT_EQ(eventos.size(), 2u);
    // Compared as text, so the order of the JSON fields is fixed as well.
    EXPECT_EQ(eventos[1].Body,
              R"({"event_type":"CONVERSION","event_family":"CDP","payload":{"conversion_identifier":"Newsletter",)"
              R"("email":"cliente.servicos@exemplo.com.br","available_for_mailing":true}})");
    EXPECT_EQ(eventos[0].Header("Authorization"), std::string("Bearer ") + kToken);
    EXPECT_EQ(Contar("SELECT Id FROM VRK.PessoaEmailPreferencia WHERE Pessoa_Id = " + id), 1);

    // The platform down: nothing of the change stays, and the token never reaches a log.
    Fake.On("GET", "/segmentations", FakeResponse::Text("indisponível", 503));
    // EmailNovidades goes from on to off here, so withdrawing the consent also calls the platform,
    // and its 503 makes the whole call fail.
    EXPECT_EQ(Erro("InserirAlterarPessoaEmailPreferencia", {preferencias(false, false, true, false), Sessao()}),
              "Erro ao inserir/atualizar dados pessoa email preferencia. Erro ao atualizar preferências de envio de "
              "e-mails promocionais, newsletters e novidades.");
    // The digits are transactional, news, abandoned cart and NPS. 1101 is the state saved by the
    // previous successful call; the rejected one would have left 0010.
    EXPECT_EQ(Valor("SELECT CONCAT(EmailTransacional, EmailNovidades, EmailCarrinhoAbandonado, EmailNPS) FROM "
                    "VRK.PessoaEmailPreferencia WHERE Pessoa_Id = " + id),
              "1101");
    // The log row is undone together with the preferences, so the log never reports a change that
    // did not take place.
    EXPECT_EQ(logs(), 2);
    const std::string textoLogs = TextoDosLogs();
    EXPECT_NE(textoLogs.find("Erro ao atualizar preferência de email na RDStation (cliente.servicos@exemplo.com.br,"),
              std::string::npos);
    EXPECT_EQ(textoLogs.find(kToken), std::string::npos);

    // Someone else's session is refused before anything is written.
    EXPECT_FALSE(Erro("InserirAlterarPessoaEmailPreferencia", {preferencias(false, false, false, false),
                                                                Sessao(kUsuario + 1)})
                     .empty());
    EXPECT_EQ(logs(), 2);
}

// The consent is saved even when it cannot be passed on. A missing or malformed address is not an
// error, and the platform is not contacted at all.
TEST_F(PessoaServicosTest, PromotionalConsentWithoutAValidEmailSendsNothing) {
    for (const char* email : {"", "sem-arroba"}) {
        const int64_t pessoa = NovaPessoa(email);
        Chamar("InserirAlterarPessoaEmailPreferencia",
               {json::object{{"Id", 0}, {"Pessoa_Id", pessoa}, {"EmailTransacional", false}, {"EmailNovidades", true},
                             {"EmailCarrinhoAbandonado", false}, {"EmailNPS", false}},
                Sessao()});
        EXPECT_EQ(Valor("SELECT EmailNovidades FROM VRK.PessoaEmailPreferencia WHERE Pessoa_Id = " +
                        std::to_string(pessoa)),
                  "1");
    }
    EXPECT_EQ(Fake.RequestCount(), 0u);
}

// Erasure treats the data in two ways: the person, physical-person and address rows stay with
// their identifying columns set to NULL, while passengers, preferences, dependents and passes are
// deleted. The setup therefore creates rows of both kinds.
TEST_F(PessoaServicosTest, ErasureKeepsThePersonRowOnly) {
    const int64_t pessoa = NovaPessoa("apagar@exemplo.com.br");
    const std::string id = std::to_string(pessoa);
    // Dependents hang from the PessoaFisica id, not the Pessoa id, so it is read here for the
    // insert and for the later check.
    const std::string fisica = Valor("SELECT Id FROM VRK.PessoaFisica WHERE Pessoa_Id = " + id);
    Inserir("INSERT INTO VRK.PessoaPassageiro (Pessoa_Id, Nome) VALUES (" + id + ", 'Filho')");
    Inserir("INSERT INTO VRK.PessoaEmailPreferencia (Pessoa_Id, EmailNPS) VALUES (" + id + ", 1)");
    Inserir("INSERT INTO VRK.PessoaEndereco (Pessoa_Id, Tipo, Localidade_Id, Logradouro, CEP) VALUES (" + id +
            ", 'Residencial', 2201, 'Rua X', '01001-000')");
    Inserir("INSERT INTO VRK.PessoaDependente (PessoaFisica_Id, Nome) VALUES (" + fisica + ", 'Dependente')");
    const std::string passe = std::to_string(
        Inserir("INSERT INTO VRK.PessoaPasse (Numero, Tipo, Pessoa_Id_Beneficiario, Pessoa_Id_Instituicao) VALUES "
                "('APAGAR', 'Normal', " + id + ", 61001)"));
    for (const char* t : {"PessoaPasseUF (PessoaPasse_Id, UF_Id) VALUES (%, 2201)",
                          "PessoaPasseSituacao (PessoaPasse_Id, Situacao) VALUES (%, 'Normal')",
                          "PessoaPasseAcompanhante (PessoaPasse_Id, Nome) VALUES (%, 'A')",
                          "PessoaPasseVigencia (PessoaPasse_Id, Vigencia_Id) VALUES (%, 61001)"}) {
        std::string sql = std::string("INSERT INTO VRK.") + t;
        // The % stands for the id of the pass created above; each template has exactly one.
        sql.replace(sql.find('%'), 1, passe);
        Inserir(sql);
    }

    // The refused call comes first, while there is still a name whose survival can be checked.
    EXPECT_FALSE(Erro("ExcluirCadastroPessoa", {pessoa, kUsuario + 1}).empty());
    EXPECT_EQ(Valor("SELECT Nome FROM VRK.Pessoa WHERE Id = " + id), "Pessoa Serviços");

    EXPECT_EQ(Chamar("ExcluirCadastroPessoa", {pessoa, kUsuario}), json::value(true));
    // CONCAT_WS skips NULL arguments, so without IFNULL a cleared column would vanish from the
    // text instead of showing as NULL.
    EXPECT_EQ(Valor("SELECT CONCAT_WS('|', Id, Tipo, AtivoWeb, IFNULL(Nome, 'NULL'), IFNULL(eMailWeb, 'NULL')) FROM "
                    "VRK.Pessoa WHERE Id = " + id),
              id + "|Fisica|0|NULL|NULL");
    // Sex and birth date identify nobody by themselves here and are expected to remain, unlike CPF
    // and RG.
    EXPECT_EQ(Valor("SELECT CONCAT_WS('|', IFNULL(CPF, 'NULL'), IFNULL(RG, 'NULL'), Sexo, DataNascimento) FROM "
                    "VRK.PessoaFisica WHERE Pessoa_Id = " + id),
              "NULL|NULL|Feminino|1970-07-07");
    EXPECT_EQ(Valor("SELECT CONCAT_WS('|', Tipo, Localidade_Id, IFNULL(Logradouro, 'NULL')) FROM VRK.PessoaEndereco "
                    "WHERE Pessoa_Id = " + id),
              "Residencial|2201|NULL");
    // The erasure leaves a trace: the newest status row names the user who did it.
    EXPECT_EQ(Valor("SELECT CONCAT_WS('|', Usuario_Id, Situacao, Obs, Sistema) FROM VRK.PessoaSituacao WHERE "
                    "Pessoa_Id = " + id + " ORDER BY Id DESC LIMIT 1"),
              std::to_string(kUsuario) + "|Excluído|Registro excluído pelo cadastro simplificado|VRK");
    for (const std::string& sql :
         {"SELECT Id FROM VRK.PessoaPassageiro WHERE Pessoa_Id = " + id,
          "SELECT Id FROM VRK.PessoaEmailPreferencia WHERE Pessoa_Id = " + id,
          "SELECT Id FROM VRK.PessoaDependente WHERE PessoaFisica_Id = " + fisica,
          "SELECT Id FROM VRK.PessoaPasse WHERE Id = " + passe,
          "SELECT Id FROM VRK.PessoaPasseUF WHERE PessoaPasse_Id = " + passe,
          "SELECT Id FROM VRK.PessoaPasseSituacao WHERE PessoaPasse_Id = " + passe,
          "SELECT Id FROM VRK.PessoaPasseVigencia WHERE PessoaPasse_Id = " + passe})
        EXPECT_EQ(Contar(sql), 0) << sql;
    // Another beneficiary's pass and the shared period stay.
    EXPECT_EQ(Contar("SELECT Id FROM VRK.PessoaPasseVigencia WHERE PessoaPasse_Id = 61001"), 1);
    // The erased pass pointed at this same period, so only the link may go, not the period.
    EXPECT_EQ(Contar("SELECT Id FROM VRK.Vigencia WHERE Id = 61001"), 1);

    // A person without a physical-person row is erased all the same.
    const int64_t juridica = Inserir("INSERT INTO VRK.Pessoa (Nome, Tipo) VALUES ('Empresa Apagar', 'Juridica')");
    EXPECT_EQ(Chamar("ExcluirCadastroPessoa", {juridica, kUsuario}), json::value(true));
    EXPECT_EQ(Valor("SELECT IFNULL(Nome, 'NULL') FROM VRK.Pessoa WHERE Id = " + std::to_string(juridica)), "NULL");
}

}  // namespace
