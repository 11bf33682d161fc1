// The reference module's person look-ups end to end over TCP: persons by id, CPF or
// CNPJ, contract clients, employees and drivers, RMD types, users, the rebooking
// exemption permission and the satisfaction survey.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EventoTeste.h"
#include "base/uTipo_Agencia.h"
#include "platform/db/Query.h"
#include "platform/rpc/Transfer.h"

namespace {

using namespace eventotest;
using velumar::test::RpcError;

using SMEventoPessoaTest = EventoTest;

// Each row names a method, its arguments and the column to read back, so methods with different
// argument lists share one loop. The column is compared as a whole vector, which fixes the number
// of rows as well as their content: three times "51010" means one person answered in three rows.
TEST_F(SMEventoPessoaTest, PersonsAreFoundByIdCpfOrCnpj) {
    struct Caso {
        const char* metodo;
        json::array args;
        const char* coluna;
        std::vector<std::string> esperado;  // empty: refused as an unknown customer
    };
    // The two spellings of a number are not interchangeable. PessoaCPFSetText is asked with the
    // bare digits 39053344705 and finds Maria Teste, while PessoaCPF_CNPJSetTex finds
    // 390.533.447-05 but refuses the same digits without their marks. The kind of address counts
    // as well: the CNPJ answers under "Comercial" and is refused under "Residencial".
    const std::vector<Caso> casos = {
        // One row per postal code of the place of the residential address.
        {"PessoaSetText", {"", "", 51010}, "Pessoa_Id", {"51010", "51010", "51010"}},
        {"PessoaSetText", {"390.533.447-05", "Residencial", 0}, "profissao", {"Professora", "Professora", "Professora"}},
        {"PessoaSetText", {"11.444.777/0001-61", "Comercial", 0}, "IE", {"IE-51011"}},
        {"PessoaSetText", {"11.444.777/0001-61", "Residencial", 0}, "Pessoa_Id", {}},
        // A kind that is neither names nobody (it would otherwise list every person).
        {"PessoaSetText", {"390.533.447-05", "Outro", 0}, "Pessoa_Id", {}},
        {"PessoaSetText", {"", "", 0}, "Pessoa_Id", {}},
        {"PessoaJovemSetText", {"390.533.447-05", "Residencial", 0}, "NISNumero", {"NIS51010", "NIS51010", "NIS51010"}},
        // The young person's look-up by CNPJ runs; the address is the one of the kind given.
        {"PessoaJovemSetText", {"11.444.777/0001-61", "Comercial", 0}, "Numero", {"30"}},
        {"PessoaJovemSetText", {"x", "Qualquer", 0}, "Pessoa_Id", {}},
        {"PessoaJovemSetText", {"", "Comercial", 51010}, "Numero", {"20"}},
        {"PessoaCPFSetText", {"39053344705"}, "Nome", {"Maria Teste"}},
        // The text as typed: a CPF with its points, a CNPJ with its marks.
        {"PessoaCPF_CNPJSetTex", {"390.533.447-05", false}, "CPF_CNPJ", {"390.533.447-05"}},
        {"PessoaCPF_CNPJSetTex", {"11.444.777/0001-61", true}, "RG_IE", {"IE-51011"}},
        {"PessoaCPF_CNPJSetTex", {"39053344705", false}, "Pessoa_Id", {}},
        {"PessoaCPF_CNPJSetTex", {"11444777000161", false}, "Pessoa_Id", {}},
        {"PessoaFisicaNomeCPF", {51010}, "CPF", {"390.533.447-05"}},
        {"PessoaIDSetTex", {51011}, "CPF_CNPJ", {"11.444.777/0001-61"}},
        {"PessoaIDSetTex", {51010}, "RG_IE", {"12345"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.metodo) + json::serialize(c.args));
        // An empty vector selects the refusal branch here, so this table has no way to express an
        // answer without rows.
        if (c.esperado.empty()) {
            const std::string erro = Erro(c.metodo, c.args);
            // rfind with position 0 can match only at the start, so this is a starts-with test.
            // The text after the colon differs from row to row and is left to the exact checks
            // below the loop.
            EXPECT_EQ(erro.rfind("Cliente não cadastrado ou indisponível: ", 0), 0u) << erro;
            continue;
        }
        // A refusal from the server arrives as an exception. Catching it here fails the one row,
        // under its trace, and lets the remaining rows run.
        try {
            EXPECT_EQ(ColunaDe(Chamar(c.metodo, c.args), c.coluna), c.esperado);
        } catch (const RpcError& e) {
            ADD_FAILURE() << e.what();
        }
    }
    // The refusal repeats the number as it was typed, points and dash included.
    EXPECT_EQ(Erro("PessoaSetText", {"999.999.999-99", "Residencial", 0}),
              "Cliente não cadastrado ou indisponível: 999.999.999-99");
    // The wording depends on the method: PessoaCPFSetText and PessoaFisicaNomeCPF speak of a
    // "Pessoa", PessoaSetText and PessoaIDSetTex of a "Cliente".
    EXPECT_EQ(Erro("PessoaCPFSetText", {"11111111111"}), "Pessoa não cadastrada ou indisponível: 11111111111");
    EXPECT_EQ(Erro("PessoaFisicaNomeCPF", {999999}), "Pessoa não cadastrada ou indisponível: 999999");
    EXPECT_EQ(Erro("PessoaIDSetTex", {999999}), "Cliente não cadastrado ou indisponível: 999999");
    // The second argument is an SQL condition that narrows the look-up. Person 51010 passes the
    // one for "Fisica"; under "Juridica" the same id gives an empty packet and not a refusal.
    EXPECT_EQ(ColunaDe(Chamar("ClienteSetText", {"51010", "Pessoa.Tipo = 'Fisica'"}), "NomeUsual"),
              std::vector<std::string>{"Maria"});
    EXPECT_TRUE(PacoteDe(Chamar("ClienteSetText", {"51010", "Pessoa.Tipo = 'Juridica'"}))->Empty());
    // A condition may not reach another table through a subselect. This one is refused by its
    // content, although its syntax is valid SQL.
    const std::string erro = Erro("ClienteSetText", {"51010", "Pessoa.Id IN (SELECT IdUser FROM Usuarios)"});
    EXPECT_EQ(erro.rfind("Filtro recusado", 0), 0u) << erro;
}

// The five empty strings after the id are places for values the server fills in. Out returns just
// those five, without the id, in a fixed order: name, usual name, document, identity number and
// telephone.
TEST_F(SMEventoPessoaTest, ContractClientsFillTheirFields) {
    auto r = ChamarTudo("ContratoRequisitadaPessoa", {51010, "", "", "", "", ""});
    EXPECT_EQ(r.Result, json::value(true));
    EXPECT_EQ(r.Out, (json::array{"Maria Teste", "Maria", "390.533.447-05", "12345", "11999990000"}));
    r = ChamarTudo("ContratoClientePessoa", {51011, "", "", "", "", ""});
    // For a company the fourth value stays empty, although PessoaCPF_CNPJSetTex reports IE-51011
    // as RG_IE for this CNPJ.
    EXPECT_EQ(r.Out, (json::array{"Cliente Juridico Ltda", "Cliente PJ", "11.444.777/0001-61", "", "1133330000"}));
    struct Caso {
        const char* metodo;
        int32_t pessoa;
    };
    // Each method accepts one kind of client. 51010 and 51011 were accepted above by one method
    // and are refused here by the other, and 51012 is refused as well; both methods use the same
    // text.
    for (const Caso& c : std::vector<Caso>{{"ContratoClientePessoa", 51010},
                                           {"ContratoRequisitadaPessoa", 51011},
                                           {"ContratoRequisitadaPessoa", 51012}}) {
        SCOPED_TRACE(std::string(c.metodo) + " " + std::to_string(c.pessoa));
        EXPECT_EQ(Erro(c.metodo, {c.pessoa, "", "", "", "", ""}),
                  "Cliente de contrato não cadastrado ou indisponível: " + std::to_string(c.pessoa));
    }
}

// The answers come in three shapes, hence three tables: rows of a packet, refusals with their
// exact text, and single values. In the first table an empty vector means an answer without rows,
// unlike the table of persons above.
TEST_F(SMEventoPessoaTest, EmployeesDriversAndRmdTypes) {
    struct Caso {
        const char* metodo;
        json::array args;
        const char* coluna;
        std::vector<std::string> esperado;
    };
    // The look-ups treat a miss differently. FuncionarioSetText answers the unknown code ZZ with
    // no rows, while PessoaFuncionarioCodigoSetTex refuses it in the next table. F52, who is
    // inactive, is still found by PessoaFuncionarioCodigoSetTex but not by MotoristaSetText.
    const std::vector<Caso> casos = {
        {"FuncionarioSetText", {"F51", ""}, "CPF", {"390.533.447-05"}},
        {"FuncionarioSetText", {"F51", "PessoaFuncionario.Ativo = 0"}, "Id", {}},
        {"FuncionarioSetText", {"ZZ", ""}, "Id", {}},
        // The SAT code is made six characters long.
        {"FuncionarioSatSetText", {"123", ""}, "NomeUsual", {"Maria"}},
        {"FuncionarioSatSetText", {" 123 ", "Pessoa.Id = 51010"}, "Id", {"51010"}},
        {"PessoaFuncionarioCodigoSetTex", {"F52"}, "Nome", {"João Inativo"}},
        {"MotoristaSetText", {"F51"}, "Nome", {"Maria Teste"}},
        {"UsuarioLoginSetText", {"evento_teste"}, "Perfil_Nome", {"Perfil Evento"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.metodo) + json::serialize(c.args));
        try {
            EXPECT_EQ(ColunaDe(Chamar(c.metodo, c.args), c.coluna), c.esperado);
        } catch (const RpcError& e) {
            ADD_FAILURE() << e.what();
        }
    }
    struct Recusa {
        const char* metodo;
        json::array args;
        std::string mensagem;
    };
    // The code shown in the text is not always the one that was sent: SAT code 124 is repeated as
    // typed, while RMD type 8 is reported as 0008. A condition that excludes the employee, as with
    // 123 and Pessoa.Id = 1, reads exactly like an unknown code.
    const std::vector<Recusa> recusas = {
        {"FuncionarioSatSetText", {"124", ""}, "Funcionário não cadastrado ou indisponível: 124"},
        {"FuncionarioSatSetText", {"123", "Pessoa.Id = 1"}, "Funcionário não cadastrado ou indisponível: 123"},
        {"PessoaFuncionarioCodigoSetTex", {"ZZ"}, "Funcionário não cadastrado ou indisponível: ZZ"},
        // An inactive employee drives nothing.
        {"MotoristaSetText", {"F52"}, "Funcionário não cadastrado ou indisponível: F52"},
        {"Funcionario_NomeUsual", {"", "ZZ"}, "Funcionário não cadastrado ou indisponível: ZZ"},
        {"TipoRmdSetText", {"8"}, "Tipo de RMD não cadastrado ou indisponível: 0008"},
        {"UsuarioLoginSetText", {"ninguem"}, "Usuário não cadastrado ou indisponível: ninguem"},
        {"UsuarioNome", {"ninguem"}, "Usuário não cadastrado ou indisponível: ninguem"},
        {"VerificarPermissaoIsentarRemarcacao", {51012, ""}, "Pessoa não cadastrada ou indisponível: 51012"},
    };
    for (const Recusa& c : recusas) {
        SCOPED_TRACE(std::string(c.metodo) + json::serialize(c.args));
        EXPECT_EQ(Erro(c.metodo, c.args), c.mensagem);
    }
    // Naming a column of a table outside the look-up is enough for a refusal; no subselect is
    // needed.
    const std::string erro = Erro("FuncionarioSetText", {"F51", "Usuarios.Senha = ''"});
    EXPECT_EQ(erro.rfind("Filtro recusado", 0), 0u) << erro;

    struct Escalar {
        const char* metodo;
        json::array args;
        json::value esperado;
    };
    // An empty login gives an empty name, whereas the unknown login "ninguem" is refused above.
    // The blank in " 7" does not prevent the match.
    const std::vector<Escalar> escalares = {
        // The code wins over the SAT code; both empty: nothing asked.
        {"Funcionario_NomeUsual", {"F52", "000123"}, "João"},
        {"Funcionario_NomeUsual", {"", "000123"}, "Maria"},
        {"Funcionario_NomeUsual", {"", ""}, ""},
        {"TipoRmdSetText", {" 7"}, "RMD Sete"},
        {"UsuarioNome", {"evento_teste"}, "Usuário Evento"},
        {"UsuarioNome", {""}, ""},
    };
    for (const Escalar& c : escalares) {
        SCOPED_TRACE(std::string(c.metodo) + json::serialize(c.args));
        EXPECT_EQ(Chamar(c.metodo, c.args), c.esperado);
    }
    // The record travels in both directions: a blank one is sent in its transfer form and comes
    // back filled as the only Out value.
    const json::value vazio = platform::rpc::TransferToJson(TTipoRmd{});
    auto rmd = ChamarTudo("BuscarTipoRmd", {vazio, "000123"});
    // The next lines index Out[0], so the test must stop here if nothing came back.
    ASSERT_EQ(rmd.Out.size(), 1u);
    EXPECT_EQ(rmd.Out[0].at("fields").at("Codigo"), "E1");
    EXPECT_EQ(rmd.Out[0].at("fields").at("Descricao"), "RMD Teste");
    // A SAT code without an RMD type is no error; the record comes back with an empty Codigo.
    // Sending the blank record again ensures that "E1" from the first call cannot linger in it.
    rmd = ChamarTudo("BuscarTipoRmd", {vazio, "S52"});
    EXPECT_EQ(rmd.Out[0].at("fields").at("Codigo"), "");
    const auto permissao = ChamarTudo("VerificarPermissaoIsentarRemarcacao", {51010, ""});
    EXPECT_EQ(permissao.Result, json::value(true));
    EXPECT_EQ(permissao.Out, (json::array{"Maria Teste"}));
}

// The latest answer of a user decides. With 30 days set, 51020 answered 40 and 10 days ago and is
// not due, because 10 is less than 30; 51021 answered 31 days ago and is due; 51022 never answered
// and is due.
TEST_F(SMEventoPessoaTest, SurveyIsDueAfterItsDays) {
    Limpeza.push_back("DELETE FROM VRK.PesquisaSatisfacao WHERE Usuario_Id IN (51020, 51021)");
    // User 51022 is cleared too, although no row is inserted for it: it stands for somebody who
    // never answered, and a leftover row would change its result.
    db->ExecSQL("DELETE FROM VRK.PesquisaSatisfacao WHERE Usuario_Id IN (51020, 51021, 51022)");
    // The dates are counted back from NOW(), so the ages stay at 40, 10 and 31 days whenever the
    // test runs.
    db->ExecSQL(
        "INSERT INTO VRK.PesquisaSatisfacao (Usuario_Id, DataHoraRegistro) VALUES"
        " (51020, NOW() - INTERVAL 40 DAY), (51020, NOW() - INTERVAL 10 DAY), (51021, NOW() - INTERVAL 31 DAY)");
    Parametros.Definir("PesquisaSatisfacaoDias", "30");
    struct Caso {
        int32_t usuario;
        bool esperado;
    };
    for (const Caso& c : std::vector<Caso>{{51020, false}, {51021, true}, {51022, true}}) {
        SCOPED_TRACE(c.usuario);
        EXPECT_EQ(Chamar("VerificaPesquisaSatisfacao", {c.usuario}), json::value(c.esperado));
    }
    // Zero days switches the survey off: 51022, due a moment ago with 30 days, is no longer asked.
    Parametros.Definir("PesquisaSatisfacaoDias", "0");
    EXPECT_EQ(Chamar("VerificaPesquisaSatisfacao", {51022}), json::value(false));
}

}  // namespace
