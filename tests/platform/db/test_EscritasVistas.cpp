// EscritasVistas: which statement texts write. A reading method that wrote is found only if
// every form of a write is told apart from every form of a read.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/db/EscritasVistas.h"

using platform::escritas::Escrita;

TEST(EscritasVistas, StatementsThatWriteAreToldFromThoseThatRead) {
    struct Caso {
        const char* sql;
        std::optional<std::string> escrita;
    };
    // The temporary table first: a later write to it is the session's own.
    EXPECT_EQ(Escrita("CREATE TEMPORARY TABLE IF NOT EXISTS tmpEscritasLista (Id INT)"), std::nullopt);
    const Caso casos[] = {
        {"INSERT INTO VRK.Venda (Id) VALUES (1)", "INSERT VRK.VENDA"},
        {"insert ignore into `VRK`.`VendaItem` SELECT 1", "INSERT VRK.VENDAITEM"},
        {"  /* sale */ -- note\n REPLACE INTO Parametro VALUES (1)", "REPLACE PARAMETRO"},
        {"UPDATE LOW_PRIORITY DaROD.MSGPA50 SET SitBilh = 'C'", "UPDATE DAROD.MSGPA50"},
        {"DELETE FROM VRK.Pagamento WHERE Id = 3", "DELETE VRK.PAGAMENTO"},
        {"delete quick ignore from x", "DELETE X"},
        {"CALL Proc_GuardarPoltrona(1, 2)", "CALL PROC_GUARDARPOLTRONA"},
        {"(CALL VRK.Proc_ConsVendaItem('1'))", "CALL VRK.PROC_CONSVENDAITEM"},
        {"TRUNCATE TABLE Log", "TRUNCATE LOG"},
        {"CREATE TABLE Nova (Id INT)", "CREATE TABLE NOVA"},
        {"DROP TABLE Velha", "DROP TABLE VELHA"},
        {"CREATE OR REPLACE VIEW V AS SELECT 1", "CREATE VIEW V"},
        {"SELECT * FROM VRK.Venda WHERE Id = 1 FOR UPDATE", std::nullopt},
        {"(SELECT 1) UNION (SELECT 2)", std::nullopt},
        {"SET @x = 1", std::nullopt},
        {"START TRANSACTION", std::nullopt},
        {"SELECT GET_LOCK('VRK.PoltronaTomada', 5)", std::nullopt},
        {"DROP TEMPORARY TABLE IF EXISTS tmpEscritasLista", std::nullopt},
        {"INSERT INTO tmpEscritasLista VALUES (1)", std::nullopt},
        {"DELETE FROM tmpescritaslista", std::nullopt},
        {"", std::nullopt},
        {"/* unfinished comment", std::nullopt},
    };
    for (const Caso& c : casos) EXPECT_EQ(Escrita(c.sql), c.escrita) << c.sql;
}
