// The reference module's place and state look-ups end to end over TCP, the ICMS base of a
// stretch among them, and the dataset filler that only in-process callers reach.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EventoTeste.h"
#include "base/KaDBClient.h"
#include "platform/core/FieldType.h"
#include "platform/rpc/Session.h"
#include "pricing/uSMEvento.h"

namespace {

using namespace eventotest;
using velumar::test::RpcError;

using SMEventoUFTest = EventoTest;

// Expected answers sit in one table as JSON values, and a look-up that finds nothing is expected
// to return a default (0.0, false or an empty text) instead of raising an error.
TEST_F(SMEventoUFTest, LookUpsAnswerOrFallBackToTheirDefaults) {
    struct Caso {
        const char* metodo;
        json::array args;
        // The comparison takes in the JSON kind as well as the value: a rate has to be written
        // 12.0, because an integer 12 is not equal to a double 12.0 here.
        json::value esperado;
    };
    const std::vector<Caso> casos = {
        {"ICMSUFEquivalencia_Seccionamento", {"E001", "E003"}, 12.0},
        {"ICMSUFEquivalencia_UF", {"TB", "TA"}, 7.0},
        {"ICMSUFEquivalencia_UF", {"XX", "TA"}, 0.0},
        {"VerificaTrechoEstadual", {"E001", "E002"}, true},
        {"VerificaTrechoEstadual", {"E001", "E003"}, false},
        {"VerificaTrechoEstadual", {"E001", "ZZZZ"}, false},
        {"VerificarLinhaEstadual", {"E100"}, false},
        {"VerificarLinhaEstadual", {"E202"}, true},
        {"VerificarLinhaEstadual", {"ZZZZ"}, false},
        {"VerificarSeLinhaEstadualRondonia", {"E200"}, true},
        {"VerificarSeLinhaEstadualRondonia", {"E201"}, false},  // linked to a state line
        {"VerificarSeLinhaEstadualRondonia", {"E100"}, false},
        {"LojaTEF_MultiEmpresa", {"TA", "E5101"}, "TEF-A"},
        {"LojaPIX_MultiEmpresa", {"TA", "E5101"}, "PIX-A"},
        // A state without one store per company gives no code, PIX included.
        {"LojaTEF_MultiEmpresa", {"TB", "E5101"}, ""},
        {"LojaPIX_MultiEmpresa", {"TB", "E5101"}, ""},
        {"LojaPIX_MultiEmpresa", {"TA", "E5102"}, ""},
        {"UFHabilitado_MultiEmpresa", {"TA"}, true},
        {"UFHabilitado_MultiEmpresa", {"TB"}, false},
        {"UFHabilitado_MultiEmpresa", {"XX"}, false},
        {"BandeiraTEF_Descricao", {51001}, "Bandeira Teste"},
        {"RedeTEF_Descricao", {51001}, "Rede Teste"},
    };
    for (const Caso& c : casos) {
        // The trace names the call and its arguments, since several rows share a method and differ
        // in their arguments alone.
        SCOPED_TRACE(std::string(c.metodo) + json::serialize(c.args));
        // The catch sits inside the loop so that a refused call fails its own row and the rows
        // after it still run; an escaping exception would end the test.
        try {
            EXPECT_EQ(Chamar(c.metodo, c.args), c.esperado);
        } catch (const RpcError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST_F(SMEventoUFTest, LookUpsRefuseWithTheirTexts) {
    struct Caso {
        const char* metodo;
        json::array args;
        // The text is compared whole, accents included: "indisponivel" and "indisponível" both
        // occur in the table and are not interchangeable.
        std::string mensagem;
    };
    const std::vector<Caso> casos = {
        {"ICMSUFEquivalencia_Seccionamento", {"E001", "ZZZZ"}, "UF não cadastrada ou indisponivel: ZZZZ"},
        // The destination is looked up first.
        {"ValorReducaoBaseDeCalculoUF", {"ZZZ1", "ZZZ2", 10.0}, "UF não cadastrada ou indisponivel: ZZZ2"},
        {"LocalidadeSetText", {"999999"}, "Localidade não cadastrada ou indisponivel: 999999"},
        {"LocalidadeSetText", {"abc"}, "'abc' não é um valor inteiro válido"},
        {"LocalidadeBairroSetText", {"999999"}, "Localidade bairro não cadastrado ou indisponível: 999999"},
        {"LocalidadeLogradouroSetText", {"999999"}, "Localidade logradouro não cadastrado ou indisponível: 999999"},
        {"BancoSetText", {"ZZZ"}, "Banco não cadastrado ou não encontrado"},
        {"BandeiraTEF_Descricao", {999999}, "BandeiraTEF não cadastrada ou não encontrada"},
        {"RedeTEF_Descricao", {999999}, "RedeTEF não cadastrada ou não encontrada"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.metodo) + json::serialize(c.args));
        EXPECT_EQ(Erro(c.metodo, c.args), c.mensagem);
    }
}

// The base is the fare times the state's percentage, kept to four decimal places. Stretches that
// cross states, or a state with no rate, give the fare unreduced.
TEST_F(SMEventoUFTest, ReducedIcmsBaseRoundsHalvesToEven) {
    struct Caso {
        const char* origem;
        const char* destino;
        double tarifa;
        double base;
    };
    // The two 0.5 % rows only work as a pair. 0.01 gives 0.00005, halfway between 0.0000 and
    // 0.0001, and goes down to the even 0.0000; 0.03 gives 0.00015 and goes up to the even 0.0002.
    // Rounding halves up would break the first, and cutting off digits would break the second.
    const std::vector<Caso> casos = {
        {"E001", "E002", 100.00, 41.67},   // TA: 41.67 %
        {"E001", "E002", 0.05, 0.0208},    // 0.020835 to four places
        {"E004", "E004", 0.01, 0.0},       // TC: 0.5 %, 0.00005
        {"E004", "E004", 0.03, 0.0002},    // 0.00015
        {"E003", "E003", 80.00, 80.00},    // TB: no rate
        {"E001", "E003", 100.00, 100.00},  // two states: the whole fare
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.origem) + "-" + c.destino + " " + std::to_string(c.tarifa));
        const auto r = ChamarTudo("ValorReducaoBaseDeCalculoUF", {c.origem, c.destino, c.tarifa});
        // The tolerance is far below the 0.0001 rounding step, so a result rounded the wrong way
        // still fails. to_number also accepts a whole amount sent as a JSON integer.
        EXPECT_NEAR(r.Result.to_number<double>(), c.base, 1e-9);
        // Fatal on purpose, because the next check indexes Out[0]. A failure here also skips the
        // remaining rows.
        ASSERT_EQ(r.Out.size(), 1u);
        EXPECT_NEAR(r.Out[0].to_number<double>(), c.tarifa, 1e-9);  // the fare comes back as sent
    }
}

TEST_F(SMEventoUFTest, PlacesStatesAndListsComeAsPackets) {
    // Comparing whole vectors fixes the row order as well as the contents.
    EXPECT_EQ(ColunaDe(Chamar("LocalidadeSetText", {"51001"}), "LocalidadeCEP_CEP"),
              (std::vector<std::string>{"70000-001", "70000-002", "70000-003"}));
    // A typed value stays one value: it never widens the condition.
    EXPECT_EQ(PacoteDe(Chamar("LocalidadeSetText", {"51001 OR 1=1"}))->RowCount(), 3u);
    EXPECT_EQ(ColunaDe(Chamar("LocalidadeBairroSetText", {"51002"}), "Nome"),
              std::vector<std::string>{"Vila Teste"});
    const json::value rua = Chamar("LocalidadeLogradouroSetText", {"51001"});
    // The column names are checked in packet order, so adding, renaming or moving a column fails
    // here.
    EXPECT_EQ(Colunas(rua), (std::vector<std::string>{"CEP", "BairroInicial_Id", "BairroInicial_Nome",
                                                      "BairroFinal_Id", "BairroFinal_Nome", "LocalidadeBairro_Id",
                                                      "Logradouro_Nome", "Logradouro_Complemento"}));
    EXPECT_EQ(ColunaDe(rua, "BairroFinal_Nome"), std::vector<std::string>{"Vila Teste"});

    // The country through the state's region, or the state's own when it has none.
    EXPECT_EQ(ColunaDe(Chamar("UFSetText", {"TA", ""}), "Pais"), std::vector<std::string>{"Pais Teste"});
    EXPECT_EQ(ColunaDe(Chamar("UFSetText", {"TC", ""}), "Pais"), std::vector<std::string>{"Pais Teste"});
    // The second argument is an extra condition joined to the state code: TA exists, but its name
    // is not 'Estado B', so no row is left.
    EXPECT_EQ(PacoteDe(Chamar("UFSetText", {"TA", "UF.Nome = 'Estado B'"}))->RowCount(), 0u);
    EXPECT_EQ(PacoteDe(Chamar("UFSetText", {"TA", "Pais.Nome LIKE 'Pais%'"}))->RowCount(), 1u);
    // A filter holding a subquery on another table must come back as an error, not as rows.
    const std::string erro = Erro("UFSetText", {"TA", "UF.Id = 51001 OR (SELECT COUNT(*) FROM Usuarios) > 0"});
    // rfind with position 0 tests for a prefix, which leaves the rest of the message free to
    // change.
    EXPECT_EQ(erro.rfind("Filtro recusado", 0), 0u) << erro;
    EXPECT_EQ(ColunaDe(Chamar("UFPaisSetText", {51001}), "Sigla"),
              (std::vector<std::string>{"TA", "TB", "TC", "RO"}));

    // The lists from here on are checked for single members, not whole, so further rows in the
    // database do not break the test.
    const std::vector<std::string> contingencia = ColunaDe(Chamar("UF_ContingenciaManual"), "Sigla");
    EXPECT_NE(std::find(contingencia.begin(), contingencia.end(), "TA"), contingencia.end());
    EXPECT_EQ(std::find(contingencia.begin(), contingencia.end(), "TB"), contingencia.end());
    const std::vector<std::string> bandeiras = ColunaDe(Chamar("ListaBandeiraTEF"), "Descricao");
    EXPECT_NE(std::find(bandeiras.begin(), bandeiras.end(), "Bandeira Teste"), bandeiras.end());
    EXPECT_FALSE(PacoteDe(Chamar("ListaRedeTEF"))->Empty());

    const auto banco = ChamarTudo("BancoSetText", {"E51"});
    EXPECT_EQ(banco.Result, json::value(true));
    // One comparison covers the number of output values, their order (id, then name) and their
    // kinds.
    EXPECT_EQ(banco.Out, (json::array{51001, "Banco Teste"}));
}

// In process: the caller's dataset gets the state's fields, read-only ones included.
TEST_F(SMEventoUFTest, StateFieldsOfACallersDataset) {
    // The in-process call borrows the session that the TCP client already opened, found by its
    // name.
    auto s = Servidor->DSServer()->Sessions().Find(Pdv.SessionName());
    ASSERT_TRUE(s);
    platform::rpc::RequestContext ctx;
    ctx.transport = platform::rpc::TransportKind::Tcp;
    // The scope is given raw pointers to the session and the context, so both are declared before
    // it and outlive it. The module is created after it and is destroyed first.
    platform::rpc::CallScope escopo(s.get(), &ctx);
    auto evento = platform::rpc::ServerModule::Create<TSMEvento>();

    TKaClientDataSet cds;
    cds.AddFieldDef("UF_Id", platform::FieldType::Integer);
    cds.AddFieldDef("UF_Sigla", platform::FieldType::String, 2);
    cds.AddFieldDef("UF_Nome", platform::FieldType::String, 50);
    cds.AddFieldDef("Pais_Nome", platform::FieldType::String, 60);
    cds.CreateDataSet();
    // The new row is left unposted, and the calls below fill its fields in place.
    cds.Append();
    // Set once the dataset exists, on the field that the next call has to write despite the flag.
    cds.FieldByName("UF_Nome").SetReadOnly(true);
    // The first four texts name the target fields, followed by the state code, an extra filter and
    // the error text. The code is sent in lower case, and "TA" is stored.
    evento->UF().UFFiltroSetText(cds, "UF_Id", "UF_Sigla", "UF_Nome", "Pais_Nome", "ta", "", "UF %s não cadastrada");
    EXPECT_EQ(cds.FieldByName("UF_Id").AsInteger(), 51001);
    EXPECT_EQ(cds.FieldByName("UF_Sigla").AsString(), "TA");
    EXPECT_EQ(cds.FieldByName("UF_Nome").AsString(), "Estado A");
    EXPECT_EQ(cds.FieldByName("Pais_Nome").AsString(), "Pais Teste");

    // An empty code clears the fields that are named. The name and country fields are passed
    // empty, so they are skipped and "Estado A" from the call before survives.
    evento->UF().UFFiltroSetText(cds, "UF_Id", "UF_Sigla", "", "", "", "", "");
    EXPECT_TRUE(cds.FieldByName("UF_Id").IsNull());
    EXPECT_TRUE(cds.FieldByName("UF_Sigla").IsNull());
    EXPECT_EQ(cds.FieldByName("UF_Nome").AsString(), "Estado A");

    try {
        // An empty id field name is accepted too. The unknown code replaces %s in upper case, so
        // "xx" is reported as "UF XX não cadastrada".
        evento->UF().UFFiltroSetText(cds, "", "UF_Sigla", "", "", "xx", "", "UF %s não cadastrada");
        // Reached only if the call does not throw; without it a missing error would pass
        // unnoticed.
        ADD_FAILURE() << "sem erro";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "UF XX não cadastrada");
    }
}

}  // namespace
