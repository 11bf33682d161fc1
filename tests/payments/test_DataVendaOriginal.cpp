// The first sale of a ticket's substitution chain, as the refund check reads it: the sale
// date and time of the ticket the chain started from, for every ticket of the chain; a
// ticket that replaced none is its own start; a link that is no substitution does not
// count; an unknown ticket has none.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "platform/db/Query.h"
#include "support/TestDb.h"

using velumar::test::DbTest;

namespace {

class DataVendaOriginalTest : public DbTest {
protected:
    void TearDown() override {
        for (const std::string& sql : limpeza) {
            try {
                db->ExecSQL(sql);
            } catch (...) {
            }
        }
        DbTest::TearDown();
    }
    int32_t Bilhete(const std::string& venda, const char* hora) {
        char numero[16];
        std::snprintf(numero, sizeof numero, "8%06d%02d", int(::getpid() % 1000000), int(limpeza.size()));
        db->ExecSQL(std::string("INSERT INTO DaROD.MSGPA50 (Codigo, Modelo, Serie, Bilhete, Venda, Hora, SitBilh) VALUES "
                                "('00001', '       BPE', '    1', '") +
                    numero + "', '" + venda + "', " + (hora ? "'" + std::string(hora) + "'" : "NULL") + ", 'N')");
        const int32_t id = int32_t(db->LastInsertId());
        limpeza.push_back("DELETE FROM VRK.PassagemVinculo WHERE Passagem_Id_Vinculada = " + std::to_string(id));
        limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(id));
        return id;
    }
    void Vincular(int32_t principal, int32_t vinculada, const char* tipoSubstituicao) {
        db->ExecSQL("INSERT INTO VRK.PassagemVinculo (Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo, "
                    "TipoSubstituicao) VALUES (" +
                    std::to_string(principal) + ", " + std::to_string(vinculada) + ", 1, " + tipoSubstituicao + ")");
    }
    std::string Original(int32_t id) {
        platform::Query q(db.get());
        q.Open("SELECT CAST(VRK.Func_PassagemDataVendaOriginal(" + std::to_string(id) + ") AS CHAR)");
        return q.Fields(0).IsNull() ? "NULL" : q.Fields(0).AsString();
    }
    std::vector<std::string> limpeza;
};

}  // namespace

TEST_F(DataVendaOriginalTest, EveryTicketOfAChainAnswersTheFirstSale) {
    const int32_t primeira = Bilhete("2030-01-05", "09:15:00");
    const int32_t segunda = Bilhete("2030-02-10", "10:00:00");
    const int32_t terceira = Bilhete("2030-03-20", "11:30:00");
    Vincular(primeira, segunda, "1");
    Vincular(segunda, terceira, "2");
    const int32_t sozinha = Bilhete("2030-04-01", nullptr);
    const int32_t outroVinculo = Bilhete("2030-05-01", "08:00:00");
    Vincular(primeira, outroVinculo, "NULL");  // a link that is no substitution
    struct Caso {
        const char* nome;
        int32_t id;
        const char* data;
    };
    const std::vector<Caso> casos = {
        {"a primeira", primeira, "2030-01-05 09:15:00"},
        {"a segunda", segunda, "2030-01-05 09:15:00"},
        {"a terceira", terceira, "2030-01-05 09:15:00"},
        {"sem substituição, sem hora", sozinha, "2030-04-01 00:00:00"},
        {"vínculo que não é substituição", outroVinculo, "2030-05-01 08:00:00"},
        {"passagem inexistente", -1, "NULL"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(Original(c.id), c.data);
    }
}
