// Free passes end to end: confirmation, cancelled periods, the situation and the end of
// the period in force, the companion tickets of a trip, and the checks the sales path
// makes (stretches, seats per day, zero-fare seats of a trip, open free tickets, the
// elderly age), on the demo passes (ids from 61000) and on passes each test makes.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PessoaTeste.h"
#include "platform/rpc/Marshal.h"

namespace {

using namespace pessoatest;

// The day of a date the server answered (days since 1899-12-30), "yyyy-mm-dd".
std::string Dia(const json::value& v) {
    // The first ten characters of the ISO text are the date, so a time of day in the answer cannot
    // affect a comparison.
    return platform::rpc::DateTimeToIso(platform::rpc::DateTimeFromJson(v)).substr(0, 10);
}

// A usable pass is spread over several tables: the pass row, periods linked through
// PessoaPasseVigencia, states, situations and tickets linked through PessoaPassePassagem. The
// helpers add these parts separately, so a test can leave one out and see which check reacts.
class PessoaPasseTest : public PessoaTest {
protected:
    int64_t Inserir(const std::string& sql) {
        db->ExecSQL(sql);
        return int64_t(db->LastInsertId());
    }
    // A pass of the demo institution for a new beneficiary; returns its id.
    int64_t NovoPasse(const std::string& tipo, bool digital, bool confirmado = false) {
        // A new person for each pass keeps the tests apart, and the person's id also makes the
        // pass number different each time, as in T-123 for person 123.
        const int64_t pessoa = Inserir("INSERT INTO VRK.Pessoa (Nome, Tipo) VALUES ('Beneficiário de teste', 'Fisica')");
        return Inserir("INSERT INTO VRK.PessoaPasse (DataEmissao, Numero, Tipo, Confirmado, Pessoa_Id_Beneficiario, "
                       "Pessoa_Id_Instituicao, PasseLivreDigital) VALUES (CURRENT_DATE, 'T-" +
                       std::to_string(pessoa) + "', '" + tipo + "', " + (confirmado ? "1" : "0") + ", " +
                       std::to_string(pessoa) + ", 61001, " + (digital ? "1" : "0") + ")");
    }
    // Both dates go into the SQL without quotes, so callers pass expressions such as CURRENT_DATE
    // or NULL for an open end. A literal date would need quotes of its own.
    int64_t NovaVigencia(int64_t passe, const std::string& inicio, const std::string& fim) {
        const int64_t v = Inserir("INSERT INTO VRK.Vigencia (DataInicial, DataFinal) VALUES (" + inicio + ", " + fim + ")");
        Inserir("INSERT INTO VRK.PessoaPasseVigencia (PessoaPasse_Id, Vigencia_Id) VALUES (" + std::to_string(passe) +
                ", " + std::to_string(v) + ")");
        // This is the id of the period, not of its link to the pass; CancelarVigencia expects the
        // period's id.
        return v;
    }
    // A seated ticket under the pass on the given day.
    void NovaPassagem(int64_t passe, const std::string& saida, const std::string& sitBilh = "N") {
        const int64_t t = Inserir(
            "INSERT INTO DaROD.MSGPA50 (Codigo, Modelo, Serie, Bilhete, CodLin, Sentido, Saida, HorInic, Viagem, "
            "Poltrona, SitBilh, TipoBilh, Tarifa) VALUES ('00001', '       BPE', '    1', '0000000000', '9100', '1', '" +
            saida + "', '07:00:00', '" + saida + "', '5', '" + sitBilh + "', '05', 0)");
        // Without this link the ticket would exist but belong to no pass, and the counts per pass
        // would not see it.
        Inserir("INSERT INTO VRK.PessoaPassePassagem (PessoaPasse_Id, MSGPA50_Id) VALUES (" + std::to_string(passe) +
                ", " + std::to_string(t) + ")");
    }
};

TEST_F(PessoaPasseTest, StretchesOfAPass) {
    struct Caso {
        int passe;
        const char* codigo;
        const char* tipo;
        const char* erro;
    };
    // 61001 lists SP and the Campinas agency (SP); 61003 lists SP and no agency; 61002 is digital.
    for (const Caso& c : {
             // Code 0120 is refused for the two passes with listed stretches and accepted for the
             // digital pass 61002. The unknown pass 999999 has nothing listed, so even 0001 is
             // refused.
             Caso{61001, "0045", "Embarque", ""},
             Caso{61001, "0001", "Embarque", "O Embarque \"0001\" não é permitido para este passe."},
             Caso{61001, "0120", "origem", "A origem \"0120\" não é permitida para este passe."},
             Caso{61001, "0120", "Desembarque", "O Desembarque \"0120\" não é permitido para este passe."},
             Caso{61003, "0001", "Embarque", ""},
             Caso{61003, "0120", "Embarque", "O Embarque \"0120\" não é permitido para este passe."},
             Caso{61002, "0120", "Origem", ""},
             Caso{999999, "0001", "Embarque", "O Embarque \"0001\" não é permitido para este passe."},
         }) {
        SCOPED_TRACE(std::to_string(c.passe) + " " + c.codigo + " " + c.tipo);
        // The message repeats the type as it was sent, so "origem" stays in lower case, and the
        // Portuguese article and participle agree with it: "A origem ... permitida" but "O
        // Embarque ... permitido".
        EXPECT_EQ(Erro("VerificarTrechosPasse", {c.passe, c.codigo, c.tipo}), c.erro);
    }
}

TEST_F(PessoaPasseTest, SituationAndPeriodInForce) {
    // The newest situation counts, letters compared without case.
    EXPECT_EQ(Chamar("SituacaoPessoaPasse", {61001}), json::value(true));
    const int64_t passe = NovoPasse("Normal", false, true);
    // A pass with no situation row raises an error instead of answering false, even though it is
    // confirmed.
    EXPECT_EQ(Erro("SituacaoPessoaPasse", {passe}), "Nenhum registro encontrado.");
    // Suspenso comes last on purpose: two normal rows already exist by then, so the answer false
    // proves that the newest row decides and not just some matching row.
    for (const char* s : {"NORMAL", "normal", "Suspenso"}) {
        Inserir("INSERT INTO VRK.PessoaPasseSituacao (PessoaPasse_Id, Situacao) VALUES (" + std::to_string(passe) +
                ", '" + s + "')");
        EXPECT_EQ(Chamar("SituacaoPessoaPasse", {passe}), json::value(std::string(s) != "Suspenso")) << s;
    }

    EXPECT_EQ(Dia(Chamar("VerificarPasseVigenciaFinal", {61003})), "2099-12-31");
    // Open-ended, or no period in force: the zero date.
    const std::string zero = "1899-12-30";
    EXPECT_EQ(Dia(Chamar("VerificarPasseVigenciaFinal", {61002})), zero);
    EXPECT_EQ(Dia(Chamar("VerificarPasseVigenciaFinal", {61001})), zero);
    // The period runs from yesterday to nine days ahead, so it is in force today whenever the test
    // runs. The expected end is worked out by the database too, so both sides use the same
    // calendar.
    const int64_t v = NovaVigencia(passe, "DATE_SUB(CURRENT_DATE, INTERVAL 1 DAY)", "DATE_ADD(CURRENT_DATE, INTERVAL 9 DAY)");
    EXPECT_EQ(Dia(Chamar("VerificarPasseVigenciaFinal", {passe})),
              Valor("SELECT DATE_FORMAT(DATE_ADD(CURRENT_DATE, INTERVAL 9 DAY), '%Y-%m-%d')"));

    // A cancelled period no longer counts; cancelling it again is refused.
    EXPECT_EQ(Erro("CancelarVigencia", {v, kUsuario + 1, "outro operador"}).empty(), false);
    Chamar("CancelarVigencia", {v, kUsuario, "Pedido do beneficiário"});
    EXPECT_EQ(Valor("SELECT CONCAT(Usuario_Id, '/', Obs, '/', DataCancel IS NOT NULL) FROM VRK.VigenciaCancel WHERE "
                    "Vigencia_Id = " + std::to_string(v)),
              std::to_string(kUsuario) + "/Pedido do beneficiário/1");
    EXPECT_EQ(Erro("CancelarVigencia", {v, kUsuario, "de novo"}), "Este registro já foi cancelado.");
    // Still one row: the refused second cancellation added nothing and left the first record
    // alone.
    EXPECT_EQ(Contar("SELECT Id FROM VRK.VigenciaCancel WHERE Vigencia_Id = " + std::to_string(v)), 1);
    // The pass had this one period, so once it is cancelled the answer falls back to the zero
    // date.
    EXPECT_EQ(Dia(Chamar("VerificarPasseVigenciaFinal", {passe})), zero);
}

TEST_F(PessoaPasseTest, ConfirmationNeedsPeriodAndStatesUnlessDigital) {
    const int64_t passe = NovoPasse("Normal", false);
    // Period and states are both missing here, and the period is the one reported, so it is
    // checked first.
    EXPECT_EQ(Erro("ConfirmarPessoaPasse", {passe}), "Falta informar a vigência do passe.");
    const int64_t v = NovaVigencia(passe, "CURRENT_DATE", "NULL");
    // A cancelled period still counts as given.
    Chamar("CancelarVigencia", {v, kUsuario, ""});
    // The complaint has moved on to the states, which shows that the cancelled period satisfied
    // the first check.
    EXPECT_EQ(Erro("ConfirmarPessoaPasse", {passe}), "Falta informar as UFs permitidas para o respectivo passe.");
    Inserir("INSERT INTO VRK.PessoaPasseUF (PessoaPasse_Id, UF_Id) VALUES (" + std::to_string(passe) + ", 2201)");
    Chamar("ConfirmarPessoaPasse", {passe});
    EXPECT_EQ(Valor("SELECT Confirmado FROM VRK.PessoaPasse WHERE Id = " + std::to_string(passe)), "True");
    // Going back to pending needs no further data and undoes just the flag that the confirmation
    // set.
    Chamar("VoltarPendentePessoaPasse", {passe});
    EXPECT_EQ(Valor("SELECT Confirmado FROM VRK.PessoaPasse WHERE Id = " + std::to_string(passe)), "False");

    // This pass gets neither a period nor a state, yet its confirmation succeeds: the digital flag
    // skips both checks.
    const int64_t digital = NovoPasse("Normal", true);
    Chamar("ConfirmarPessoaPasse", {digital});
    EXPECT_EQ(Valor("SELECT Confirmado FROM VRK.PessoaPasse WHERE Id = " + std::to_string(digital)), "True");
    // An unknown id has no message of its own; it stops at the first check like a pass without a
    // period.
    EXPECT_EQ(Erro("ConfirmarPessoaPasse", {999999}), "Falta informar a vigência do passe.");
}

TEST_F(PessoaPasseTest, SeatsPerDayCountOnlyNormalPasses) {
    // The two passes differ only in type and get the same tickets, so any difference in the
    // answers comes from the type.
    const int64_t normal = NovoPasse("Normal", false, true);
    const int64_t deficiente = NovoPasse("Deficiente", false, true);
    for (int64_t p : {normal, deficiente}) {
        NovaPassagem(p, "2031-03-03");
        NovaPassagem(p, "2031-03-03", "C");  // cancelled: not counted
    }
    // Of the two tickets on that day one is cancelled, which leaves 1. The other pass has the same
    // tickets but answers 0, because its type has no daily limit.
    EXPECT_EQ(Chamar("VerificarLimitePoltronaPasse_v2", {normal, "2031-03-03T07:00:00"}), json::value(1));
    EXPECT_EQ(Chamar("VerificarLimitePoltronaPasse_v2", {deficiente, "2031-03-03T07:00:00"}), json::value(0));
    // These bring each pass to two valid tickets on the day, the point at which the normal one is
    // refused.
    NovaPassagem(normal, "2031-03-03");
    NovaPassagem(deficiente, "2031-03-03");
    // The tickets leave at 07:00 and the question is about 22:00, yet the call is refused: the
    // limit goes by day, not by hour. At two tickets the method raises an error instead of
    // returning 2.
    EXPECT_EQ(Erro("VerificarLimitePoltronaPasse_v2", {normal, "2031-03-03T22:00:00"}),
              "O passe já esta marcado duas vezes para este dia.");
    EXPECT_EQ(Chamar("VerificarLimitePoltronaPasse_v2", {deficiente, "2031-03-03T07:00:00"}), json::value(0));
    EXPECT_EQ(Chamar("VerificarLimitePoltronaPasse_v2", {normal, "2031-03-04T07:00:00"}), json::value(0));
    // The trip form counts the trip (line, direction, day and time).
    EXPECT_EQ(Chamar("VerificarLimitePoltronaPasse", {deficiente, "9100", "1", "2031-03-03T07:00:00"}), json::value(2));
    EXPECT_EQ(Chamar("VerificarLimitePoltronaPasse", {deficiente, "9100", "1", "2031-03-03T08:00:00"}), json::value(0));
}

TEST_F(PessoaPasseTest, ZeroFareSeatsOfATrip) {
    // A trip of its own: line 9300, outward, on a day no other test uses.
    auto passagem = [&](const char* tipo, const char* tarifa, const char* sit, const char* poltrona) {
        Inserir(std::string("INSERT INTO DaROD.MSGPA50 (Codigo, Modelo, Serie, Bilhete, CodLin, Sentido, Saida, "
                            "HorInic, Viagem, Poltrona, SitBilh, TipoBilh, Tarifa) VALUES ('00001', '       BPE', "
                            "'    1', '0000000000', '9300', '1', '2031-05-05', '06:30:00', '2031-05-05', '") +
                poltrona + "', '" + sit + "', '" + tipo + "', " + tarifa + ")");
    };
    passagem("11", "0", "N", "1");
    passagem("11", "0", "N", "2");
    passagem("06", "0", "N", "3");
    passagem("10", "0", "N", "4");
    passagem("11", "12.50", "N", "5");  // paid: not a gratuity seat
    passagem("06", "0", "C", "6");      // cancelled
    passagem("10", "0", "N", "0");      // no seat
    // This uses Pdv.Call directly because the three counts come back as output parameters, in Out,
    // and not as the result.
    auto r = Pdv.Call("TSMPessoa", "VerificarLimitePoltronaEspecial", {"9300", "1", "2031-05-05T06:30:00"});
    // Type 11 counts seats 1 and 2 but not the paid seat 5. Type 06 counts seat 3 but not the
    // cancelled 6, and type 10 counts seat 4 but not the ticket with seat 0.
    EXPECT_EQ(r.Out, (json::array{2, 1, 1}));  // elderly, disabled, young
    // Only the direction differs from the call above, so all three counts must drop to zero.
    r = Pdv.Call("TSMPessoa", "VerificarLimitePoltronaEspecial", {"9300", "2", "2031-05-05T06:30:00"});
    EXPECT_EQ(r.Out, (json::array{0, 0, 0}));
}

TEST_F(PessoaPasseTest, CompanionTicketsOfATrip) {
    auto p = PacoteDe(Chamar("CarregarListaPessoaPassePassagem", {61004, 61001}));
    std::vector<int> ids;
    for (size_t i = 0; i < p->RowCount(); ++i) ids.push_back(p->Value(i, "Id").AsInteger());
    // Each "06" ticket of the pass on the trip, the first followed by its linked companion.
    ASSERT_EQ(ids.size(), 3u);
    // The search leaves the order of the "06" tickets open and fixes just that companion 61003
    // comes directly after 61001. Both iterator checks must stay before the dereference, since
    // reading at end() is undefined behaviour; ASSERT leaves the test there.
    const auto primeiro = std::find(ids.begin(), ids.end(), 61001);
    ASSERT_NE(primeiro, ids.end());
    ASSERT_NE(primeiro + 1, ids.end());
    EXPECT_EQ(*(primeiro + 1), 61003);
    EXPECT_NE(std::find(ids.begin(), ids.end(), 61002), ids.end());
    EXPECT_EQ(p->Value(0, "SitBilh").AsString(), "N");
    EXPECT_EQ(p->Field(p->FieldIndexOf("NomePass")).Size, 50);

    // For pass 61004 the ticket is really looked up, so an unknown one is an error. The same
    // ticket id with pass 61002 below gives an empty list, because the pass is tested first.
    EXPECT_EQ(Erro("CarregarListaPessoaPassePassagem", {61004, 999999999}), "Passageem não encontrada para validação.");
    // Without a confirmed pass that requires a companion: an empty list, the ticket unread.
    EXPECT_EQ(PacoteDe(Chamar("CarregarListaPessoaPassePassagem", {61002, 999999999}))->RowCount(), 0u);
}

TEST_F(PessoaPasseTest, ListsOfPassesAndCompanions) {
    // The argument is not the pass id: 61002 goes in and pass 61001 comes back. DadosPessoaPasse
    // further down does take the pass id.
    auto p = PacoteDe(Chamar("CarregarListaPessoaPasse", {61002}));
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, "PessoaPasse_Id").AsInteger(), 61001);
    EXPECT_EQ(p->Value(0, "Situacao").AsString(), "Normal");
    EXPECT_EQ(p->Value(0, "Beneficiario_CPF").AsString(), "301.602.903-04");
    EXPECT_EQ(p->Value(0, "Instituicao_NomeUsual").AsString(), "Secretaria Assistência");
    p = PacoteDe(Chamar("CarregarListaPessoaPasseAcompanhante", {61003}));
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, "Nome").AsString(), "Pedro Acompanhante");
    p = PacoteDe(Chamar("DadosPessoaPasse", {61001}));
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, "Numero").AsString(), "PLD-61001");
    // The empty end date agrees with the zero date that VerificarPasseVigenciaFinal answers for
    // this same pass.
    EXPECT_TRUE(p->Value(0, "DataFinal").IsEmpty());
}

TEST_F(PessoaPasseTest, OpenFreeTicketsOfACustomer) {
    const int64_t cliente = Inserir("INSERT INTO VRK.Pessoa (Nome, Tipo) VALUES ('Cliente Gratuidade', 'Fisica')");
    // The trip is always five days ahead of the current date, so the ticket stays in the future on
    // any run. The customer is tied to it through MSGPA50Complemento, not through a pass.
    auto passagem = [&](const std::string& origem, const std::string& destino) {
        const int64_t t = Inserir(
            "INSERT INTO DaROD.MSGPA50 (Codigo, Modelo, Serie, Bilhete, Viagem, Saida, HorInic, CodOrig, CodDes, "
            "SitBilh, TipoBilh, Tarifa) VALUES ('00001', '       BPE', '    1', '0000000000', "
            "DATE_ADD(CURRENT_DATE, INTERVAL 5 DAY), DATE_ADD(CURRENT_DATE, INTERVAL 5 DAY), '10:00:00', '" +
            origem + "', '" + destino + "', 'N', '11', 0)");
        Inserir("INSERT INTO DaROD.MSGPA50Complemento (MSGPA50_Id, Pessoa_Id) VALUES (" + std::to_string(t) + ", " +
                std::to_string(cliente) + ")");
        return t;
    };
    // Both messages end in a line break because the method may return them joined in one text, as
    // the last case shows.
    const std::string itinerario = "Já existe uma ou mais passagem(ns) marcada(s) para o itinerário desejado!\r\n";
    const std::string total = "Não é permitido marcar mais de 4 passagens e não ter viagens concluídas.\r\n";
    auto validar = [&](const char* origem, const char* destino) {
        // Out[0] carries the message, empty when the purchase is allowed, and Result carries the
        // packet of tickets.
        return Pdv.Call("TSMPessoa", "ValidarPessoaQuantidadeDeViagens", {cliente, "11", origem, destino});
    };
    auto r = validar("0001", "0045");
    EXPECT_EQ(r.Out[0], json::value(""));
    const int64_t primeira = passagem("0001", "0045");
    r = validar("0001", "0045");
    EXPECT_EQ(r.Out[0], json::value(itinerario));
    EXPECT_EQ(PacoteDe(r.Result)->RowCount(), 1u);
    // A boarded ticket is no longer open.
    Inserir("INSERT INTO VRK.EmbarqueItem (MSGPA50_Id) VALUES (" + std::to_string(primeira) + ")");
    EXPECT_EQ(validar("0001", "0045").Out[0], json::value(""));
    // Three tickets here and one more below make four open ones; the boarded ticket no longer
    // counts.
    for (int i = 0; i < 3; ++i) passagem("0120", "0001");
    passagem("0001", "0045");
    // The customer has no ticket from 0200 to 0300, so only the total is reported. Four open
    // tickets are enough, as the one being asked for would be the fifth.
    EXPECT_EQ(validar("0200", "0300").Out[0], json::value(total));
    EXPECT_EQ(validar("0120", "0001").Out[0], json::value(total + itinerario));
    // Both rules apply, and three of the tickets also match the itinerary, yet the packet has four
    // rows and not seven: no ticket is listed twice.
    EXPECT_EQ(PacoteDe(validar("0120", "0001").Result)->RowCount(), 4u);
}

TEST_F(PessoaPasseTest, ElderlyAge) {
    // The birth date is an SQL expression and goes in unquoted. The row stores the CPF with its
    // mask while the caller gets it without, so ValidarIdadeIdoso has to match the two forms.
    auto pessoa = [&](const std::string& sexo, const std::string& nascimento) {
        const std::string cpf = NovoCPF();
        const int64_t id = Inserir("INSERT INTO VRK.Pessoa (Nome, Tipo) VALUES ('Idoso de teste', 'Fisica')");
        Inserir("INSERT INTO VRK.PessoaFisica (Pessoa_Id, CPF, Sexo, DataNascimento) VALUES (" + std::to_string(id) +
                ", '" + Mascara(cpf) + "', '" + sexo + "', " + nascimento + ")");
        return cpf;
    };
    struct Caso {
        std::string cpf;
        const char* erro;
    };
    const std::string jovem = "DATE_SUB(CURRENT_DATE, INTERVAL 59 YEAR)";
    // One day short of sixty: still too young.
    const std::string vespera = "DATE_ADD(DATE_SUB(CURRENT_DATE, INTERVAL 60 YEAR), INTERVAL 1 DAY)";
    // Exactly sixty years ago today is the first accepted birth date; one day later, as in
    // vespera, is refused.
    const std::string sessenta = "DATE_SUB(CURRENT_DATE, INTERVAL 60 YEAR)";
    for (const Caso& c : {
             // The wording follows the gender, "um idoso" or "uma idosa". At 59, "masculino" in
             // lower case and "Não informado" give no message, so the age check reacts to the
             // exact stored text. A CPF that no person has passes as well.
             Caso{pessoa("Masculino", jovem), "A idade minima para se cadastrar um idoso é de 60 anos"},
             Caso{pessoa("Feminino", vespera), "A idade minima para se cadastrar uma idosa é de 60 anos"},
             Caso{pessoa("Feminino", sessenta), ""},
             Caso{pessoa("masculino", jovem), ""},
             Caso{pessoa("Não informado", jovem), ""},
             Caso{NovoCPF(), ""},
         }) {
        SCOPED_TRACE(c.cpf);
        EXPECT_EQ(Erro("ValidarIdadeIdoso", {c.cpf}), c.erro);
    }
}

}  // namespace
