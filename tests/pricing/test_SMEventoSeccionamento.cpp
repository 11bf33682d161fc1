// The reference module's agency look-ups end to end: a point-of-sale client over TCP (and
// a web caller over REST) asks about the agencies of the shared test world, and finds
// that typed codes and client conditions never change what the SQL does.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "EventoTeste.h"
#include "base/KaDBMisc.h"
#include "base/uTipo_Email.h"
#include "platform/rpc/Transfer.h"
#include "platform/core/DateTime.h"
#include "platform/db/Query.h"

namespace {

using namespace eventotest;
using velumar::test::RpcError;

using SMEventoSeccionamentoTest = EventoTest;

// These look-ups do not fail on an unknown agency. They give the neutral value of their result
// type, which is 0, an empty text or false, so a caller cannot tell "unknown" from "no" by the
// answer alone.
TEST_F(SMEventoSeccionamentoTest, LookUpsAnswerOrFallBackToTheirDefaults) {
    struct Caso {
        const char* metodo;
        json::array args;
        json::value esperado;
    };
    // The code with quotes in it must give 0, just like ZZZZ. Were it pasted into the statement,
    // '1'='1' would hold for every row and some agency's id would come back. Seccionamento_UF and
    // SeccionamentoUF agree on E003, but only the second answers an unknown code with an empty
    // text.
    const std::vector<Caso> casos = {
        {"Seccionamento_Id", {"E002"}, 51002},
        {"Seccionamento_Id", {"ZZZZ"}, 0},
        {"Seccionamento_Id", {"E002' OR '1'='1"}, 0},
        {"Seccionamento_Tipo", {"E002"}, "Rodoviária"},
        {"Seccionamento_UF", {"E003"}, "TB"},
        {"SeccionamentoUF", {"E003"}, "TB"},
        {"SeccionamentoUF", {"9999"}, ""},
        {"Seccionamento_BloqueioReservaPoltrona", {"E001"}, 1},
        {"Seccionamento_BloqueioReservaPoltrona", {"E002"}, 0},
        {"SeccionamentoBloqueadoVendaGratuidade", {"E001"}, true},
        {"SeccionamentoBloqueadoVendaGratuidade", {"E002"}, false},
        {"SeccionamentoBloqueadoVendaGratuidade", {"ZZZZ"}, false},
        {"AgenciaBloqueadaVendaDinheiro", {51001}, true},
        {"AgenciaBloqueadaVendaDinheiro", {51002}, false},
        // Only an active card account counts.
        {"AgenciaAtendeKaCARD", {"E001"}, true},
        {"AgenciaAtendeKaCARD", {"E002"}, false},
        {"VerificarSeEmiteTaxaEmbarque", {51001}, true},
        {"VerificarSeEmiteTaxaEmbarque", {51002}, false},
        // The newest agency-company link wins; without one, the agency's own issuer.
        {"PessaEmpresaSeccionamentoEmitente", {"E001"}, "E5102 - Empresa Dois"},
        {"PessaEmpresaSeccionamentoEmitente", {"E002"}, "E5101 - Empresa Um"},
        // No end date: in force even before its start; a period that is over: not.
        {"VerificarIntermediacaoAtiva", {"E001"}, true},
        {"VerificarIntermediacaoAtiva", {"E006"}, false},
        {"VerificarIntermediacaoAtiva", {"E002"}, false},
        {"VerificarIntermediacaoTipoTrecho", {"E001"}, "ESTADUAL"},
        {"VerificarIntermediacaoTipoTrecho", {"E006"}, ""},
        {"Seccionamento_TimeZone", {"E003"}, -4},
        {"Seccionamento_TimeZone", {"ZZZZ"}, 0},
        // The place's offset, plus the daylight-saving period in force (the later of the
        // two periods of E005's place).
        {"Seccionamento_Fuso", {"E001"}, -60},
        {"Seccionamento_Fuso", {"E005"}, 60},
        {"Seccionamento_Fuso", {"E003"}, 0},
        {"Seccionamento_Fuso", {"ZZZZ"}, 0},
        {"BuscarSeccKm", {"E004", "E100"}, 200.0},
        // The region is the administering agency's: E002 lies in the south through E001.
        {"VerificarSeccionamentoRegiao", {51001}, 2},
        {"VerificarSeccionamentoRegiao", {51002}, 2},
        {"VerificarSeccionamentoRegiao", {51003}, 1},
        {"VerificarSeccionamentoRegiao", {51004}, 3},
        {"VerificarSeccionamentoRegiao", {51005}, 3},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.metodo) + json::serialize(c.args));
        // A refusal where a default was expected fails its own row only, and the rest of the table
        // still runs.
        try {
            EXPECT_EQ(Chamar(c.metodo, c.args), c.esperado);
        } catch (const RpcError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST_F(SMEventoSeccionamentoTest, LookUpsRefuseWithTheirTexts) {
    struct Caso {
        const char* metodo;
        json::array args;
        std::string mensagem;
    };
    // The texts repeat the code as typed, quotes included. BuscarSeccKm names the agency even when
    // it is the line that does not exist, as with E001 on ZZZZ. The \r characters belong to the
    // message about the voucher issuer and are compared like the rest of it.
    const std::vector<Caso> casos = {
        {"Seccionamento_Tipo", {"ZZZZ"}, "Seccionamento não cadastrado ou indisponivel: ZZZZ"},
        {"Seccionamento_UF", {"9999"}, "UF não cadastrada ou indisponivel: 9999"},
        {"Seccionamento_UF", {"E001' OR '1'='1"}, "UF não cadastrada ou indisponivel: E001' OR '1'='1"},
        {"Seccionamento_BloqueioReservaPoltrona", {"ZZZZ"}, "Seccionamento não cadastrado ou indisponivel: ZZZZ"},
        {"PessaEmpresaSeccionamentoEmitente",
         {"E003"},
         "\r\rA configuração da empresa emitente do voucher ainda\rnão foi feita para esta agência.\r\r"
         "Informe o comercial sobre este problema!"},
        {"BuscarSeccKm", {"E005", "E100"}, "Seccionamento não disponível na linha: E005"},
        {"BuscarSeccKm", {"E001", "ZZZZ"}, "Seccionamento não disponível na linha: E001"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.metodo) + json::serialize(c.args));
        EXPECT_EQ(Erro(c.metodo, c.args), c.mensagem);
    }
}

// Both pairs, origin to destination and boarding to alighting, must run the same way along the
// line. The first row goes from 10 to 250 and from 30 to 200, both rising, which is direction 1;
// the second row is its reverse and gives 2. A pair with equal ends has no direction, and the last
// row is refused because 10 to 250 rises while 200 to 30 falls.
TEST_F(SMEventoSeccionamentoTest, DirectionComesFromTheKilometresOnTheLine) {
    struct Caso {
        json::array args;  // origin, destination, boarding, alighting
        json::value sentido;  // null: "Itinerário inválido."
    };
    // Kilometres: E001 10, E002 30, E004 200, E003 250.
    const std::vector<Caso> casos = {
        {{"E001", "E003", "E002", "E004"}, 1.0},
        {{"E003", "E001", "E004", "E002"}, 2.0},
        {{"E001", "E001", "E002", "E004"}, nullptr},
        {{"E001", "E003", "E002", "E002"}, nullptr},
        {{"E001", "E003", "E004", "E002"}, nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(json::serialize(c.args));
        // The line code is the fifth argument and the same for every row, so it is added to a
        // copy; the table itself is const.
        json::array args = c.args;
        args.push_back("E100");
        // A null direction marks a refusal, since no valid answer is null.
        if (c.sentido.is_null())
            EXPECT_EQ(Erro("BuscarSentido", args), "Itinerário inválido.");
        else
            EXPECT_EQ(Chamar("BuscarSentido", args), c.sentido);
    }
    // A stop that is not on the line is reported before any direction is judged, with the text
    // that BuscarSeccKm uses.
    EXPECT_EQ(Erro("BuscarSentido", {"E001", "E005", "E002", "E004", "E100"}),
              "Seccionamento não disponível na linha: E005");
}

// The region is found through the agency that administers the one asked about, so 51002 counts as
// south through 51001. The same rule is tried on both sides: 5101 applies to 51002 but not to
// 51003, and 5103 the other way round.
TEST_F(SMEventoSeccionamentoTest, DateRulesApplyByTheRegionOfTheAdministeringAgency) {
    // Dates travel as a number of days with the time as a fraction, so the + 0.5 in the last check
    // means noon. This trip, in June 2030, lies before the end of rule 5103 in 2040, so the region
    // alone decides between the first rows.
    const double viagem = platform::EncodeDate(2030, 6, 15);
    struct Caso {
        int32_t seccionamento;
        int32_t tipo;
        bool esperado;
    };
    const std::vector<Caso> casos = {
        {51002, 5101, true},   // south agency, rule for the south
        {51002, 5102, true},   // rule for every region
        {51002, 5103, false},  // rule for the north
        {51003, 5103, true},   // north agency (region named in capitals)
        {51003, 5101, false},
        {51004, 5102, true},   // no north or south: only rules for everywhere
        {51004, 5101, false},
        {51002, 5104, false},  // its only validity is cancelled
        {51002, 5999, false},  // no rule of that kind
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::to_string(c.seccionamento) + " tipo " + std::to_string(c.tipo));
        EXPECT_EQ(Chamar("VerificaRegraPorDataVigente", {c.seccionamento, c.tipo, viagem}), json::value(c.esperado));
    }
    // Rule 5103 ends in 2040: a later trip has no rule.
    EXPECT_EQ(Chamar("VerificaRegraPorDataVigente", {51003, 5103, platform::EncodeDate(2041, 1, 1) + 0.5}),
              json::value(false));
}

// Short and long codes are both brought to four characters before the search, so "12" and "123456"
// each find exactly one agency. A code with SQL in it goes the same way: it matches nothing and
// gives an empty packet, not an error.
TEST_F(SMEventoSeccionamentoTest, TypedAgencyCodeIsCutOrFilledToFourCharacters) {
    EXPECT_EQ(ColunaDe(Chamar("SeccionamentoSetText", {"12", ""}), "Nome"),
              std::vector<std::string>{"Agência Doze"});
    EXPECT_EQ(ColunaDe(Chamar("SeccionamentoSetText", {"123456", ""}), "Nome"),
              std::vector<std::string>{"Agência Mil"});
    const json::value r = Chamar("SeccionamentoSetText", {"E001", ""});
    // The order of the columns is checked along with their names.
    EXPECT_EQ(Colunas(r), (std::vector<std::string>{"Id", "Nome", "Codigo", "Localidade", "UF", "Pais"}));
    EXPECT_EQ(ColunaDe(r, "Pais"), std::vector<std::string>{"Pais Teste"});
    EXPECT_TRUE(PacoteDe(Chamar("SeccionamentoSetText", {"E0' OR '1'='1", ""}))->Empty());
}

// Each accepted condition is asked together with agency E001, so the row count shows whether it
// was really applied: 1 when it holds for E001 and 0 when it does not. The second row matters for
// this reason, because a condition that was silently dropped would still give 1.
TEST_F(SMEventoSeccionamentoTest, ClientConditionsAreCheckedAgainstTheStatementsTables) {
    struct Caso {
        const char* filtro;
        size_t linhas;
    };
    // Besides the agency, a condition may name the tables UF and Localidade. The template's
    // subselects on the permission tables are accepted too, while a subselect on Usuarios is
    // refused further down, so it is the table and not the subselect that counts.
    const std::vector<Caso> aceitos = {
        {"Seccionamento.Tipo = 'Agência'", 1},
        {"Seccionamento.Tipo = 'Rodoviária'", 0},
        {"UF.Sigla IN ('TA', 'TB') AND Localidade.FusoHorario < 0", 1},
        // The agency permission template, filled by the client.
        {"(Seccionamento.Id = 51001 OR Seccionamento.Id IN   (SELECT Seccionamento_Id FROM UsuarioSeccionamento"
         "    WHERE Usuario_Id = 3002) OR Seccionamento.Id IN   (SELECT GrupoSeccionamentoItem.Seccionamento_Id"
         "    FROM UsuarioGrupoSeccionamento    JOIN GrupoSeccionamentoItem ON"
         "      GrupoSeccionamentoItem.GrupoSeccionamento_Id =      UsuarioGrupoSeccionamento.GrupoSeccionamento_Id"
         "    WHERE UsuarioGrupoSeccionamento.Usuario_Id = 3002))",
         1},
    };
    for (const Caso& c : aceitos) {
        SCOPED_TRACE(c.filtro);
        try {
            EXPECT_EQ(PacoteDe(Chamar("SeccionamentoSetText", {"E001", c.filtro}))->RowCount(), c.linhas);
        } catch (const RpcError& e) {
            ADD_FAILURE() << e.what();
        }
    }
    // Each text tries another way out of a plain condition: a second statement, a subselect on a
    // foreign table, a function call, a column of a foreign table, and a UNION whose six values
    // match the six columns of the look-up.
    for (const char* filtro :
         {"1=1; DELETE FROM Seccionamento", "Seccionamento.Id IN (SELECT Senha FROM Usuarios)",
          "Seccionamento.Id = 51001 OR SLEEP(1)", "Usuarios.Senha = 'x'", "1 = 1 UNION SELECT 1, 2, 3, 4, 5, 6"}) {
        SCOPED_TRACE(filtro);
        const std::string erro = Erro("SeccionamentoSetText", {"E001", filtro});
        EXPECT_EQ(erro.rfind("Filtro recusado", 0), 0u) << erro;
    }
}

// FiltroSetor puts the caller's column in the three places where the agency is compared and leaves
// <Seccionamento_Id> and <Usuario_Id> for the caller to fill. Filled in, it has the form that
// SeccionamentoSetText accepts in the test above. The whole text is compared, runs of blanks
// included, so a change of layout alone fails here.
TEST_F(SMEventoSeccionamentoTest, PermissionTemplateNamesTheCallersColumn) {
    const std::string t = Chamar("FiltroSetor", {"Venda.Seccionamento_Id"}).as_string().c_str();
    EXPECT_EQ(t,
              "(Venda.Seccionamento_Id = <Seccionamento_Id> OR Venda.Seccionamento_Id IN"
              "   (SELECT Seccionamento_Id FROM UsuarioSeccionamento"
              "    WHERE Usuario_Id = <Usuario_Id>) OR Venda.Seccionamento_Id IN"
              "   (SELECT GrupoSeccionamentoItem.Seccionamento_Id"
              "    FROM UsuarioGrupoSeccionamento"
              "    JOIN GrupoSeccionamentoItem ON"
              "      GrupoSeccionamentoItem.GrupoSeccionamento_Id ="
              "      UsuarioGrupoSeccionamento.GrupoSeccionamento_Id"
              "    WHERE UsuarioGrupoSeccionamento.Usuario_Id = <Usuario_Id>))");
}

// The relation runs one way: E002 is offered in place of E001, but asking for E002 with the same
// first argument gives no rows.
TEST_F(SMEventoSeccionamentoTest, AlternativeBoardingPointsOfATrip) {
    const json::value r = Chamar("CarregarListaSeccionamentoEmbarqueAlternativo", {51001, "E001"});
    EXPECT_EQ(ColunaDe(r, "Codigo"), std::vector<std::string>{"E002"});
    EXPECT_EQ(ColunaDe(r, "NomeSemAcento"), std::vector<std::string>{"Agencia Acao"});
    EXPECT_TRUE(PacoteDe(Chamar("CarregarListaSeccionamentoEmbarqueAlternativo", {51001, "E002"}))->Empty());
}

// An agency's local time is the server's clock moved by its place's offset (E001 lies an
// hour behind, E005 an hour ahead in its daylight saving, E004 on standard time); an
// unknown agency falls back to the server's clock.
TEST_F(SMEventoSeccionamentoTest, LocalTimeFollowsThePlacesOffset) {
    platform::Query q(db.get());
    q.Open("SELECT CURRENT_TIMESTAMP");
    // The reference time is read from the database once, before the loop; the tolerance of one
    // minute absorbs the time that passes until each answer.
    const double agora = q.Fields(0).AsDateTime();
    // A date counts days, and a day has 1440 minutes. An offset of -60 therefore moves the clock
    // by -60/1440, about -0.0417 of a day.
    const double umMinuto = 1.0 / 1440;
    const std::pair<const char*, int> casos[] = {{"E001", -60}, {"E005", 60}, {"E004", 0}, {"ZZZZ", 0}};
    for (const auto& [agencia, minutos] : casos)
        EXPECT_NEAR(Chamar("Seccionamento_DataHora", {agencia}).to_number<double>(), agora + minutos * umMinuto,
                    umMinuto)
            << agencia;
}

// There are three outcomes to keep apart: the value, an empty text when the parameter exists but
// not for this agency, and a refusal. EventoTesteRestrito answers for E001 and E002 and is empty
// for E003 or no agency. A secret name gets the same refusal as one that does not exist, so the
// answer does not reveal whether it is configured.
TEST_F(SMEventoSeccionamentoTest, ParametersFollowTheAgencyListAndHideCredentials) {
    struct Caso {
        const char* nome;
        const char* agencia;
        const char* esperado;  // nullptr: not configured
    };
    const std::vector<Caso> casos = {
        {"EventoTesteLivre", "E003", "livre"},
        {"EventoTesteLivre", "", "livre"},
        {"EventoTesteRestrito", "E001", "restrito"},
        {"EventoTesteRestrito", "E002", "restrito"},
        {"EventoTesteRestrito", "E003", ""},
        {"EventoTesteRestrito", "", ""},
        {"EventoTesteApiToken", "E001", nullptr},
        // The one list of secret names: any parameter a later version names so is hidden.
        {"EventoTesteSenhaSMTP", "E001", nullptr},
        {"EventoTesteChaveX", "", nullptr},
        {"DataSnapWebPassword", "", nullptr},
        {"EventoTesteNaoExiste", "E001", nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.nome) + "/" + c.agencia);
        // The pointer is tested and not the text, because "" is a valid expectation of its own.
        if (c.esperado)
            EXPECT_EQ(Chamar("Parametro", {c.nome, c.agencia}), c.esperado);
        else
            EXPECT_EQ(Erro("Parametro", {c.nome, c.agencia}), std::string("Parametro não configurado: ") + c.nome);
    }
}

// One rule names the secrets: the check made in process, the condition the database
// applies, the parameter reader of the terminals, the tax-rate reader and the web caller
// agree on every name, including ones no parameter carries today.
TEST_F(SMEventoSeccionamentoTest, OneSecretNameRuleForEveryReader) {
    struct Caso {
        std::string nome;
        bool segredo;
    };
    // The secret word may stand at the start, in the middle or at the end of the name, and its
    // case does not matter, as in EventoRegrasenhaminuscula. The last two names hold no such word
    // and stay readable.
    const std::vector<Caso> casos = {
        {"EventoRegraSenhaSMTP", true},     {"EventoRegraChaveX", true},     {"EventoRegrasenhaminuscula", true},
        {"EventoRegraDbPassword", true},    {"EventoRegraApiToken", true},   {"EventoRegraClientSecret", true},
        {"EventoRegraHashArquivo", true},   {"EventoRegraAutorizador", true}, {"TokenEventoRegraURL", true},
        {"EventoRegraAliquota", false},     {"EventoRegraSemNada", false},
    };
    for (const Caso& c : casos) {
        platform::Query q(db.get());
        // Every name gets a real row with the value 7. Without it a refusal could simply mean that
        // the parameter is missing, and the rate check below would have nothing to find.
        q.SetSQL("INSERT INTO VRK.Parametro (Nome, Valor) VALUES (:Nome, '7')");
        q.ParamByName("Nome").SetAsString(c.nome);
        q.ExecSQL();
        Limpeza.push_back("DELETE FROM VRK.Parametro WHERE Nome = '" + c.nome + "'");
    }
    // The password's lifetimes are public numbers whose names hold a secret word.
    std::vector<Caso> todos = casos;
    // These two are exceptions to the word rule. The test does not insert them, so they must
    // already be configured for the web call below to answer with status 200.
    todos.push_back({"TempoVencSenha", false});
    todos.push_back({"TempoVencSenhaTerceiros", false});
    for (const Caso& c : todos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(ParametroDeSegredo(c.nome), c.segredo);
        platform::Query q(db.get());
        // The condition is evaluated as a column over a derived table of one row whose only column
        // is Nome. The SQL side of the rule can thus be tried on any name, without searching the
        // parameter table. It gives 0 for a secret name.
        q.SetSQL("SELECT " + CondicaoParametroSemSegredo() + " FROM (SELECT CAST(:Nome AS CHAR(100)) AS Nome) AS t");
        q.ParamByName("Nome").SetAsString(c.nome);
        q.Open();
        EXPECT_EQ(q.Fields(0).AsInteger() == 0, c.segredo);
        const std::string recusa = "Parametro não configurado: " + c.nome;
        // Comparing two booleans checks both directions at once: a secret name must give exactly
        // this refusal, and a public one must not.
        EXPECT_EQ(Erro("Parametro", {c.nome, "E001"}) == recusa, c.segredo);
        // The tax-rate reader hides a secret by answering 0 and not by refusing, so the stored 7
        // must not show through.
        const double taxa = Pdv.Call("TSMTarifa", "OutrosTributos", {c.nome}).Result.to_number<double>();
        if (c.segredo) EXPECT_EQ(taxa, 0);
        else if (c.nome.starts_with("EventoRegra")) EXPECT_EQ(taxa, 7);
        const auto r = Rest("Parametro/" + c.nome + "/E001");
        // Over REST the refusal is searched for inside the body, since it need not be the whole of
        // it.
        EXPECT_EQ(r.Corpo.find(recusa) != std::string::npos, c.segredo) << r.Corpo;
        if (!c.segredo) EXPECT_EQ(r.Status, 200) << r.Corpo;
    }
}

TEST_F(SMEventoSeccionamentoTest, EmailIsQueuedOnceAndHeaderBreaksAreRefused) {
    // The process number keeps the messages of this run apart from those of another, and every
    // subject below starts with this text.
    const std::string assunto = "Teste evento " + std::to_string(::getpid());
    Limpeza.push_back("DELETE FROM VRK.EnviarEmail WHERE Assunto LIKE 'Teste evento " + std::to_string(::getpid()) +
                      "%'");
    // The body itself holds a line break after "Olá,", and the message is still accepted: breaks
    // are refused in the sender, the recipient and the subject.
    auto email = [](const std::string& de, const std::string& para, const std::string& a) {
        TEnviarEmail m;
        m.Remetente = de;
        m.Destinatario = para;
        m.Assunto = a;
        m.Mensagem.AppendLine("Olá,").Append("Corpo");
        return platform::rpc::TransferToJson(m);
    };
    ChamarTudo("EnviarEmail", {email("a@velumar.test", "b@velumar.test", assunto)});
    struct Caso {
        std::string de, para, assunto;
        std::string campo;
    };
    // The rows try the three forms of a line break, CR LF, LF alone and CR alone, each in another
    // field. In a mail header a break ends the line, so the text after it would count as a header
    // of its own and add a hidden recipient.
    const std::vector<Caso> recusados = {
        {"a@velumar.test\r\nBcc: x@fora.test", "b@velumar.test", assunto + " 1", "Remetente"},
        {"a@velumar.test", "b@velumar.test\nBcc: x@fora.test", assunto + " 2", "Destinatario"},
        {"a@velumar.test", "b@velumar.test", assunto + "\rBcc: x@fora.test", "Assunto"},
    };
    for (const Caso& c : recusados) {
        SCOPED_TRACE(c.campo);
        EXPECT_EQ(Erro("EnviarEmail", {email(c.de, c.para, c.assunto)}),
                  "E-mail recusado: quebra de linha em " + c.campo + ".");
    }
    platform::Query q(db.get());
    q.Open("SELECT Remetente, Destinatario, Assunto, Mensagem FROM VRK.EnviarEmail WHERE Assunto LIKE 'Teste evento " +
           std::to_string(::getpid()) + "%'");
    // The LIKE pattern also covers the subjects of the refused messages, which begin with the same
    // text. A refused message that was queued all the same would raise the count above 1.
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName("Assunto").AsString(), assunto);
    EXPECT_EQ(q.FieldByName("Destinatario").AsString(), "b@velumar.test");
}

// A client's message goes out under the company's sender to any address: only the back
// office queues one (the server's own notices are queued inside its flows).
TEST_F(SMEventoSeccionamentoTest, EmailFromAClientNeedsTheAdministrationPermission) {
    const std::string assunto = "Teste permissao " + std::to_string(::getpid());
    Limpeza.push_back("DELETE FROM VRK.EnviarEmail WHERE Assunto = '" + assunto + "'");
    TEnviarEmail m;
    m.Remetente = "atendimento@velumar.test";
    m.Destinatario = "qualquer@fora.test";
    m.Assunto = assunto;
    m.Mensagem.Append(std::string(64 * 1024, 'x'));
    const json::value email = platform::rpc::TransferToJson(m);
    // The count is read anew on each call, so it shows the queue as it stands after each attempt.
    auto fila = [&] {
        platform::Query q(db.get());
        q.Open("SELECT COUNT(*) FROM VRK.EnviarEmail WHERE Assunto = '" + assunto + "'");
        return q.Fields(0).AsInteger();
    };

    struct Caso {
        const char* quem;
        int32_t usuario;  // 0: a session without login
        std::string erro;
    };
    // An empty text means that any refusal will do; only the operator's message is fixed.
    const std::vector<Caso> recusados = {
        {"operador sem permissão", 3004, "Acesso negado: operação permitida somente a administradores de usuários."},
        {"sessão sem login", 0, ""},
    };
    for (const Caso& c : recusados) {
        SCOPED_TRACE(c.quem);
        velumar::test::RpcClient cliente;
        if (c.usuario != 0) {
            // The fixture's principal is copied and only the user is changed, so the refusal can
            // be put down to the user's permissions and not to some other difference in the
            // session.
            platform::rpc::Principal p = Operador;
            p.Usuario_Id = c.usuario;
            p.Usuario_Login = "operador";
            Conectar(cliente, p);
        } else {
            cliente.Open("127.0.0.1", Servidor->PortaTCPEscuta());
            cliente.Connect(velumar::test::RpcClient::TerminalProperties("1"));
        }
        // Before login the server reads no big frame: the session without login sends a
        // short e-mail, or the server may close the connection while the client still writes.
        TEnviarEmail curto = m;
        // The copy still holds the 64 KiB body, and Append would add to it, so the body is emptied
        // first.
        curto.Mensagem = {};
        curto.Mensagem.Append("curto");
        const std::string erro =
            Erro(cliente, "EnviarEmail", {c.usuario != 0 ? email : platform::rpc::TransferToJson(curto)});
        if (c.erro.empty()) EXPECT_FALSE(erro.empty());
        else EXPECT_EQ(erro, c.erro);
        // The error text alone would not show whether the message was queued before the refusal.
        EXPECT_EQ(fila(), 0);
    }
    // The administrator still queues it.
    ChamarTudo("EnviarEmail", {email});
    // This is the same large message that the operator sent, so its size and content were not the
    // cause of that refusal. A count of exactly 1 also confirms that nothing was left from the
    // earlier attempts.
    EXPECT_EQ(fila(), 1);
}

// The path carries the method and then its argument. A good answer is a JSON value, so the body is
// parsed before it is compared: the text arrives as "TB" with its quotes. For a refusal only a
// status other than 200 is required, together with the same message that the TCP client gets.
TEST_F(SMEventoSeccionamentoTest, WebCallersReachTheSameLookUps) {
    auto r = Rest("Seccionamento_UF/E003");
    EXPECT_EQ(r.Status, 200) << r.Corpo;
    EXPECT_EQ(json::parse(r.Corpo), json::value("TB"));
    r = Rest("Seccionamento_UF/9999");
    EXPECT_NE(r.Status, 200);
    EXPECT_NE(r.Corpo.find("UF não cadastrada ou indisponivel: 9999"), std::string::npos) << r.Corpo;
}

}  // namespace
