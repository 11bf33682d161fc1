// An agency's name and state by its code, on the real server: an agency with a state, one
// whose place has no state, one without a place and an unknown code.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "base/uSeccionamento.h"
#include "support/TestDb.h"

namespace {

using velumar::test::DbTest;

TEST_F(DbTest, AgencyNameAndStateByCode) {
    // Up to five digits of the process id, added to names and codes so that concurrent runs rarely
    // collide.
    const std::string s = std::to_string(getpid() % 100000);
    // The state is shared between runs: IGNORE accepts one that already exists, and the cleanup
    // leaves it in place.
    db->ExecSQL("INSERT IGNORE INTO VRK.Uf (Sigla, Nome) VALUES ('Q7', 'Estado de teste')");
    db->ExecSQL("INSERT INTO VRK.Localidade (Nome, Uf_Id) SELECT 'Cidade " + s + "', Id FROM VRK.Uf WHERE Sigla = 'Q7'");
    // Must be read before the next insert, which replaces the connection's last id.
    const std::string comUF = std::to_string(db->LastInsertId());
    db->ExecSQL("INSERT INTO VRK.Localidade (Nome, Uf_Id) VALUES ('Vila " + s + "', NULL)");
    const std::string semUF = std::to_string(db->LastInsertId());
    db->ExecSQL("INSERT INTO VRK.Seccionamento (Codigo, Nome, Localidade_Id) VALUES ('SA" + s + "', 'Agência A', " +
                comUF + "), ('SB" + s + "', 'Agência B', " + semUF + "), ('SC" + s + "', 'Agência C', NULL)");
    // The destructor cleans up on every way out of the test, exceptions included. Agencies go
    // first because they refer to the places.
    struct Limpar {
        platform::Connection& c;
        std::string s, a, b;
        ~Limpar() {
            c.ExecSQL("DELETE FROM VRK.Seccionamento WHERE Codigo IN ('SA" + s + "', 'SB" + s + "', 'SC" + s + "')");
            c.ExecSQL("DELETE FROM VRK.Localidade WHERE Id IN (" + a + ", " + b + ")");
        }
    } limpar{*db, s, comUF, semUF};

    struct Caso {
        std::string codigo, nome, uf;
    };
    const Caso casos[] = {
        {"SA" + s, "Agência A", "Q7"},
        {"SB" + s, "Agência B", ""},
        {"SC" + s, "Agência C", ""},
        {"ZZ" + s, "", ""},
    };
    // A missing state and an unknown code both answer with an empty string, so only the name tells
    // SB from ZZ.
    for (const Caso& c : casos) {
        EXPECT_EQ(NomeDoSeccionamento(*db, c.codigo), c.nome) << c.codigo;
        EXPECT_EQ(SiglaUFDoSeccionamento(*db, c.codigo), c.uf) << c.codigo;
    }
}

}  // namespace
