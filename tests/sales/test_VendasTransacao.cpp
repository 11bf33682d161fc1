// The retried rounds of the seat routes against the private database: a round run again
// after a lost lock reads, as the first one did, what other sessions commit while it runs.
// The seat check after the seat guard depends on it: the guard's previous holder commits
// its ticket while this round waits for the guard, after the round began reading.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "sales/uVendasTransacao.h"
#include "schedules/KaGuardaPoltrona.h"
#include "support/TestDb.h"

namespace {

using TransacaoTrabalho = std::function<void(platform::Connection&)>;
using TransacaoRodadas = std::function<void(platform::Connection&, const TransacaoTrabalho&)>;

int64_t TransacaoContar(platform::Connection& c, const std::string& tabela) {
    platform::Query q(&c);
    q.Open("SELECT COUNT(*) FROM " + tabela);
    return q.Fields(0).AsInteger();
}

class VendasTransacaoTest : public velumar::test::DbTest {};

// The first round fails on a deadlock; the second reads the table (which takes a
// repeatable-read view), another session commits a row, and the round reads again.
TEST_F(VendasTransacaoTest, EveryRoundReadsWhatOthersCommitted) {
    struct Caso {
        const char* nome;
        TransacaoRodadas rodadas;
    };
    const Caso casos[] = {
        {"RodadasLeituraConfirmada",
         [](platform::Connection& c, const TransacaoTrabalho& w) {
             RodadasLeituraConfirmada(c, "Teste de rodadas", w);
         }},
        {"EmTransacaoLeituraConfirmada",
         [](platform::Connection& c, const TransacaoTrabalho& w) {
             vendastransacao::EmTransacaoLeituraConfirmada(c, "Teste de rodadas", w);
         }},
    };
    auto outra = velumar::test::OpenTestDb();
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        const std::string tabela = CreateTable("Rodadas", "(Id INT PRIMARY KEY) ENGINE=InnoDB");
        int rodada = 0;
        std::vector<int64_t> vistas;  // per round: before and after the other session's commit
        k.rodadas(*db, [&](platform::Connection& c) {
            ++rodada;
            vistas.push_back(TransacaoContar(c, tabela));
            outra->ExecSQL("INSERT INTO " + tabela + " VALUES (" + std::to_string(rodada) + ")");
            vistas.push_back(TransacaoContar(c, tabela));
            if (rodada == 1) throw platform::EMySQLNativeException("deadlock de teste", 1213);
        });
        EXPECT_EQ(rodada, 2);
        EXPECT_EQ(vistas, (std::vector<int64_t>{0, 1, 1, 2}));
        EXPECT_FALSE(db->InTransaction());
    }
}

}  // namespace
