// Client-written filter fragments: the shapes the system sends are rebuilt with bound
// values; injection attempts are refused before anything reaches the server.
#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "platform/db/SqlFilter.h"
#include "support/TestDb.h"

using namespace platform;
using velumar::test::DbTest;

namespace {

// Builds the whitelist used by the tests that don't set up their own. A name must match an entry
// together with its qualifier: Codigo is listed bare, so Usuarios.Codigo is refused, while Valor
// and Historico.Valor are both accepted because each has its own entry.
SqlFilterRules Rules() {
    SqlFilterRules r;
    r.Columns = {"Venda.Seccionamento_Id", "Nome", "Codigo", "Valor", "Data", "Historico.Valor",
                 "Situacao"};
    // Each sub-select table carries its own column list. The agency permission filter needs all
    // three entries, since it reads one table directly and joins the other two.
    r.SubqueryTables = {
        {"UsuarioSeccionamento", {"Seccionamento_Id", "Usuario_Id"}},
        {"UsuarioGrupoSeccionamento", {"GrupoSeccionamento_Id", "Usuario_Id"}},
        {"GrupoSeccionamentoItem", {"GrupoSeccionamento_Id", "Seccionamento_Id"}},
    };
    return r;
}

}  // namespace

// Checks that the output is rebuilt from parsed pieces, not copied. Keywords come out in upper
// case and columns in the spelling of the rules, so historico.valor becomes `Historico`.`Valor`.
// Text in single or double quotes becomes a numbered parameter, while numbers stay in the SQL. A
// blank fragment gives empty SQL without brackets, so there is no condition to append.
TEST(SqlFilter, AcceptsTheSystemsShapesAndBindsTexts) {
    // The values are listed in placeholder order, unescaped: 'AB''C' in the fragment is expected
    // as AB'C under :FiltroP1.
    struct Case { const char* in; const char* sql; std::vector<std::string> values; };
    const Case cases[] = {
        {"Codigo = 'AB''C'", "(`Codigo` = :FiltroP1)", {"AB'C"}},
        {"Nome LIKE \"JO%\" AND NOT Valor > 10.5", "(`Nome` LIKE :FiltroP1 AND NOT `Valor` > 10.5)", {"JO%"}},
        {"(Valor BETWEEN 1 AND 2) OR Situacao IS NOT NULL",
         "((`Valor` BETWEEN 1 AND 2) OR `Situacao` IS NOT NULL)", {}},
        {"Codigo IN ('1', '2') and Valor <> -3", "(`Codigo` IN (:FiltroP1, :FiltroP2) AND `Valor` <> -3)", {"1", "2"}},
        {"Data >= DATE '2024-01-31' AND DATE(Data) <= '2024-02-01'",
         "(`Data` >= DATE :FiltroP1 AND DATE(`Data`) <= :FiltroP2)", {"2024-01-31", "2024-02-01"}},
        {"historico.valor = \"Venda\"", "(`Historico`.`Valor` = :FiltroP1)", {"Venda"}},
        {"Codigo NOT IN ('x') AND Valor * 2 + 1 < 9", "(`Codigo` NOT IN (:FiltroP1) AND `Valor` * 2 + 1 < 9)", {"x"}},
        {"  ", "", {}},
        // Two signs in a row are written apart, never as "--".
        {"Valor = - - 1 AND Valor > 2 - -Valor", "(`Valor` = - -1 AND `Valor` > 2 - -`Valor`)", {}},
        // The agency permission filter with its sub-selects.
        {"(Venda.Seccionamento_Id = 5 OR Venda.Seccionamento_Id IN (SELECT Seccionamento_Id FROM "
         "UsuarioSeccionamento WHERE Usuario_Id = 7) OR Venda.Seccionamento_Id IN (SELECT "
         "GrupoSeccionamentoItem.Seccionamento_Id FROM UsuarioGrupoSeccionamento JOIN GrupoSeccionamentoItem "
         "ON GrupoSeccionamentoItem.GrupoSeccionamento_Id = UsuarioGrupoSeccionamento.GrupoSeccionamento_Id "
         "WHERE UsuarioGrupoSeccionamento.Usuario_Id = 7))",
         "((`Venda`.`Seccionamento_Id` = 5 OR `Venda`.`Seccionamento_Id` IN (SELECT `Seccionamento_Id` FROM "
         "`UsuarioSeccionamento` WHERE `Usuario_Id` = 7) OR `Venda`.`Seccionamento_Id` IN (SELECT "
         "`GrupoSeccionamentoItem`.`Seccionamento_Id` FROM `UsuarioGrupoSeccionamento` JOIN "
         "`GrupoSeccionamentoItem` ON `GrupoSeccionamentoItem`.`GrupoSeccionamento_Id` = "
         "`UsuarioGrupoSeccionamento`.`GrupoSeccionamento_Id` WHERE `UsuarioGrupoSeccionamento`.`Usuario_Id` = 7)))",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        SqlFilterResult r = SqlFilter::Validate(c.in, Rules());
        EXPECT_EQ(r.Sql, c.sql);
        std::vector<std::string> values;
        // Only the value half of each pair is collected; the placeholder names are already checked
        // through the SQL text. Comparing whole vectors also catches a missing, extra or reordered
        // value.
        for (const auto& p : r.Params) values.push_back(p.second.AsString());
        EXPECT_EQ(values, c.values);
    }
}

// Most entries start with a condition that is valid by itself, so the refusal has to come from
// what follows it. For example, "Codigo = 'a') OR (1 = 1" would balance once wrapped in the outer
// brackets, and 1e400 is beyond the range of a double.
TEST(SqlFilter, RefusesInjectionAttempts) {
    const char* attempts[] = {
        "Codigo = '1'; DROP TABLE Usuarios",
        "Codigo = '1' -- ",
        "Codigo = '1' # comentario",
        "Codigo = '1' /* x */",
        "Codigo = '1' UNION SELECT Senha FROM Usuarios",
        "Codigo = '1' OR 1",
        "Senha = 'x'",                             // column outside the method's list
        "Usuarios.Codigo = 'x'",                   // qualified by another table
        "Codigo = (SELECT Senha FROM Usuarios LIMIT 1)",
        "Codigo IN (SELECT Senha FROM Usuarios)",  // sub-select of a table not allowed
        "Codigo IN (SELECT Seccionamento_Id FROM UsuarioSeccionamento UNION SELECT 1)",
        "Codigo = SLEEP(5)",
        "Codigo = BENCHMARK(1000000, MD5('a'))",
        "Codigo = LOAD_FILE('/etc/passwd')",
        "Codigo = @@version",
        "Codigo = :Param",
        "Codigo = ?",
        "Codigo = X'41'",
        "Codigo = _latin1'a'",
        "Codigo = 0x41",
        "Codigo = 'unterminated",
        "Codigo = 'a' || 'b'",
        "Codigo = 'a' \\",
        "`Codigo` = 'a' AND `x` = 1",
        "Codigo = 'a' AND Valor",                  // a bare value is no condition
        "Codigo = 'a' INTO OUTFILE '/tmp/x'",
        "Codigo = 'a') OR (1 = 1",
        "Nome LIKE 'a' ESCAPE '!'",
        "Valor = 1e400",
    };
    for (const char* a : attempts) {
        SCOPED_TRACE(a);
        try {
            SqlFilter::Validate(a, Rules());
            // A non-fatal failure, so the loop goes on and reports every accepted fragment, each
            // named by its trace.
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            // Only the prefix is compared, because the reason after it differs from one attempt to
            // another.
            EXPECT_EQ(e.Message().rfind("Filtro recusado: ", 0), 0u) << e.Message();
        }
    }
}

// With a condition X in front, X AND Valor = 1 OR 1 = 1 would read as (X AND Valor = 1) OR 1 = 1
// and match every row, since AND binds tighter than OR.
TEST(SqlFilter, AnOrStaysInsideTheFilter) {
    // Appended after " AND ", an unbracketed OR would widen the method's own condition.
    EXPECT_EQ(SqlFilter::Validate("Valor = 1 OR 1 = 1", Rules()).Sql, "(`Valor` = 1 OR 1 = 1)");
}

TEST(SqlFilter, DeepNestingIsRefusedNotOverflowed) {
    // The fragment is 1009 characters long (500 + 9 + 500), well below the length limit, so the
    // depth of the brackets is what gets it refused.
    std::string deep(500, '(');
    deep += "Valor = 1";
    deep += std::string(500, ')');
    EXPECT_THROW(SqlFilter::Validate(deep, Rules()), Exception);

    // Every way of nesting, each within the length limit, answers the same refusal.
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int k = 0; k < n; ++k) out += s;
        return out;
    };
    // The repeat counts keep each shape under 8000 characters: 7609, 7809, 7711 and 6012. Each one
    // nests through a different construct: NOT, the minus sign, a function call and brackets
    // inside an IN list.
    const std::string shapes[] = {
        repeat("NOT ", 1900) + "Valor = 1",
        "Valor = " + repeat("- ", 3900) + "1",
        "Nome = " + repeat("UPPER(", 1100) + "Nome" + std::string(1100, ')'),
        "Valor IN (" + repeat("(", 3000) + "1" + std::string(3000, ')') + ")",
    };
    for (const std::string& f : shapes) {
        SCOPED_TRACE(f.substr(0, 40));
        // A shape over the limit would be refused for its length and would no longer exercise the
        // nesting check, so the test stops here if a count is raised too far.
        ASSERT_LE(f.size(), SqlFilter::kMaxLength);
        try {
            SqlFilter::Validate(f, Rules());
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Filtro recusado: expressão aninhada demais");
        }
    }
}

TEST(SqlFilter, AHugeFragmentIsRefusedBeforeItIsRead) {
    // A megabyte of an otherwise valid, deeply nested filter: judged by its length alone.
    std::string huge(1 << 20, '(');
    try {
        SqlFilter::Validate(huge, Rules());
        ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
        // The exact message shows which check answered: these brackets would also be nested too
        // deeply, but the length is reported first.
        EXPECT_EQ(e.Message(), "Filtro recusado: o filtro passa de 8000 caracteres.");
    }
}

// Refused columns win over allowed ones and over any spelling the fragment finds for
// them: the name is matched as the caller gives it, never passed on as written.
TEST(SqlFilter, RefusedColumnsAndResolvedSubSelects) {
    SqlFilterRules r;
    r.Columns = {"Login", "Nome", "Usuarios.Login", "Usuarios.Nome"};
    // These names are refused with or without a qualifier and inside function calls, with a
    // message that does not repeat the column name.
    r.RefusedColumns = {"Senha", "SenhaSHA512"};
    std::vector<std::string> asked;
    // Decides which tables a sub-select may read. The schema arrives empty when the fragment gives
    // none, and nullopt refuses the table.
    r.ResolveTable = [&](const std::string& schema, const std::string& table) -> std::optional<SqlFilterTable> {
        asked.push_back(schema + "|" + table);
        if (!SameText(table, "Perfil") || !(schema.empty() || SameText(schema, "VRK"))) return std::nullopt;
        // The first field is the name that qualifies columns in the output, so Perfil.Nome becomes
        // `perfil`.`Nome`. The second is the text placed after FROM, here a derived table that
        // keeps its own Ativo = 1 condition. The allowed and the refused columns of this table
        // follow.
        return SqlFilterTable{"perfil", "(SELECT * FROM `vrk`.`perfil` WHERE Ativo = 1) AS `perfil`",
                              {"Id", "Nome"}, {"TokenApi"}};
    };
    struct Case { const char* in; const char* out; };
    const Case accepted[] = {
        {"Login = 'a' AND Nome IN (SELECT Nome FROM VRK.Perfil WHERE perfil.Id > 2)",
         "(`Login` = :FiltroP1 AND `Nome` IN (SELECT `Nome` FROM (SELECT * FROM `vrk`.`perfil` WHERE Ativo = 1) "
         "AS `perfil` WHERE `perfil`.`Id` > 2))"},
        {"LOGIN IN (SELECT Perfil.Nome FROM perfil)",
         "(`Login` IN (SELECT `perfil`.`Nome` FROM (SELECT * FROM `vrk`.`perfil` WHERE Ativo = 1) AS `perfil`))"},
    };
    for (const Case& c : accepted) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(SqlFilter::Validate(c.in, r).Sql, c.out);
    }
    struct Bad { const char* in; const char* why; };
    // Two different refusals appear here. A name on a refused list gets the general message, while
    // a name that is merely unlisted is quoted. Senha inside the sub-select gets the second kind,
    // because Perfil refuses only TokenApi. The last entry names Perfil nine times, one FROM and
    // eight JOINs, so repeats of one table count towards the limit.
    const Bad refused[] = {
        {"Senha = 'x'", "o filtro cita um campo não permitido."},
        {"ſenha LIKE 'M%'", "o filtro cita um campo não permitido."},  // long s, folded as S
        {"`SENHA` <> ''", "o filtro cita um campo não permitido."},
        {"Usuarios.Senha <> ''", "o filtro cita um campo não permitido."},
        {"Login = 'a' OR LENGTH(SenhaSHA512) > 0", "o filtro cita um campo não permitido."},
        {"Nome IN (SELECT Nome FROM Perfil WHERE TokenApi LIKE 'a%')", "o filtro cita um campo não permitido."},
        {"Nome IN (SELECT Nome FROM Perfil WHERE Login = 'a')", "coluna não permitida: Login"},
        {"Nome IN (SELECT Senha FROM Perfil)", "coluna não permitida: Senha"},  // a sub-select sees its own tables
        {"Nome IN (SELECT ID FROM information_schema.PROCESSLIST)",
         "tabela não permitida na sub-seleção: information_schema.PROCESSLIST"},
        {"Nome IN (SELECT Nome FROM mysql.Perfil)", "tabela não permitida na sub-seleção: mysql.Perfil"},
        {"Nome IN (SELECT Nome FROM Perfil JOIN Perfil ON Perfil.Id = Perfil.Id JOIN Perfil ON 1 = 1 JOIN Perfil "
         "ON 1 = 1 JOIN Perfil ON 1 = 1 JOIN Perfil ON 1 = 1 JOIN Perfil ON 1 = 1 JOIN Perfil ON 1 = 1 JOIN "
         "Perfil ON 1 = 1)",
         "tabelas demais nas sub-seleções"},
    };
    for (const Bad& b : refused) {
        SCOPED_TRACE(b.in);
        try {
            SqlFilter::Validate(b.in, r);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), std::string("Filtro recusado: ") + b.why);
        }
    }
    // Shows that the resolver was asked about the foreign schema, with schema and table passed
    // apart and spelled as in the fragment.
    EXPECT_NE(std::find(asked.begin(), asked.end(), "information_schema|PROCESSLIST"), asked.end());
}

TEST_F(DbTest, RebuiltFilterRunsWithItsValuesBound) {
    std::string t = CreateTable("Filtro", "(Codigo VARCHAR(10), Nome VARCHAR(40), Valor DECIMAL(10,2))");
    // The doubled quotes store the third name as x' OR '1'='1, the value looked up by the inline
    // form below.
    db->ExecSQL("INSERT INTO " + t + " VALUES ('1', 'O''Brien', 5), ('2', 'Ana', 15), ('3', 'x'' OR ''1''=''1', 1)");
    // Row 1 matches by its name and row 2 by 15 > 10 with a name starting with A. Row 3 fails both
    // sides, which leaves two rows.
    SqlFilterResult r = SqlFilter::Validate("Nome = 'O''Brien' OR (Valor > 10 AND Nome LIKE 'A%')",
                                            {"Codigo", "Nome", "Valor"});
    Query q(db.get());
    q.SetSQL("SELECT Codigo FROM " + t + " WHERE " + r.Sql + " ORDER BY Codigo");
    // The values go in after SetSQL, once the text holding :FiltroP1 and :FiltroP2 is in place,
    // and before Open sends it.
    r.Bind(q);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.Fields(0).AsString(), "1");
    q.Next();
    EXPECT_EQ(q.Fields(0).AsString(), "2");

    // The inline form quotes for the connection: a value that looks like SQL stays a value.
    SqlFilterResult r2 = SqlFilter::Validate("Nome = \"x' OR '1'='1\"", {"Nome"});
    Query q2(db.get());
    // No Bind is needed here, as the values are already in the text. If the quote inside the value
    // ended the literal, OR '1'='1' would match all three rows instead of one.
    q2.Open("SELECT Codigo FROM " + t + " WHERE " + r2.Inline(*db));
    ASSERT_EQ(q2.RecordCount(), 1);
    EXPECT_EQ(q2.Fields(0).AsString(), "3");
}
