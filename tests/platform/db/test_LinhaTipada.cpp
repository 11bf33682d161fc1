// The typed row reader on the private database: each NULL policy, the value kinds a row
// holds (whole numbers, money, text, date-time) as the server sends them, a column the
// statement lacks or a required one that comes NULL refused with the names the caller
// needs, and a reader moved to another statement's columns.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/db/LinhaTipada.h"
#include "platform/db/Query.h"
#include "support/TestDb.h"

using namespace platform;
using velumar::test::DbTest;

namespace linhatipadatest {

struct TLinhaTeste {
    int32_t Id = -1;
    int64_t Grande = -1;
    std::string Nome = "antes";
    Currency Valor;
    TDateTime Saida;
    std::optional<TDateTime> Chegada;
    std::optional<int32_t> Poltrona;
    std::string Sentido = "antes";
    double Km = -1;
    bool Ativo = false;
};

const ColunasLinha<TLinhaTeste> kColunas{"TLinhaTeste",
                                        {Requerida("Id", &TLinhaTeste::Id),
                                         ComPadrao("Grande", &TLinhaTeste::Grande),
                                         ComPadrao("Nome", &TLinhaTeste::Nome),
                                         ComPadrao("Valor", &TLinhaTeste::Valor),
                                         ComPadrao("Saida", &TLinhaTeste::Saida),
                                         Opcional("Chegada", &TLinhaTeste::Chegada),
                                         Opcional("Poltrona", &TLinhaTeste::Poltrona),
                                         ComPadrao("Sentido", &TLinhaTeste::Sentido, "Ida"),
                                         ComPadrao("Km", &TLinhaTeste::Km),
                                         ComPadrao("Ativo", &TLinhaTeste::Ativo)}};

class LinhaTipadaTest : public DbTest {
protected:
    std::string Tabela() {
        return CreateTable("linha_tipada",
                           "(Id INT NULL, Grande BIGINT NULL, Nome VARCHAR(40) NULL, Valor DECIMAL(15,4) NULL, "
                           "Saida DATETIME NULL, Chegada DATETIME NULL, Poltrona INT NULL, Sentido VARCHAR(5) NULL, "
                           "Km DOUBLE NULL, Ativo TINYINT NULL, Ordem INT)");
    }
};

TEST_F(LinhaTipadaTest, ValuesAndNullPoliciesAsTheServerSendsThem) {
    const std::string t = Tabela();
    db->ExecSQL("INSERT INTO " + t +
                " VALUES (7, 9000000000, 'São Paulo – Ré', 1234.5678, '2027-06-15 08:30:15', "
                "'2027-06-15 14:05:00', 12, 'Volta', 210.5, 1, 1), "
                "(8, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 2), "
                "(-3, 0, '', -0.01, '1899-12-30 00:00:00', '1899-12-30 00:00:00', 0, '', 0, 0, 3)");
    Query q(db.get());
    q.SetSQL("SELECT * FROM " + t + " ORDER BY Ordem");
    q.Open();
    LeitorLinha<TLinhaTeste> ler(kColunas);
    const std::vector<TLinhaTeste> l = ler.Todas(q);
    ASSERT_EQ(l.size(), 3u);

    EXPECT_EQ(l[0].Id, 7);
    EXPECT_EQ(l[0].Grande, 9000000000LL);
    EXPECT_EQ(l[0].Nome, "São Paulo – Ré");
    EXPECT_EQ(l[0].Valor, Currency::FromRaw(12345678));
    EXPECT_TRUE(SameDateTime(l[0].Saida, EncodeDateTime(2027, 6, 15, 8, 30, 15)));
    ASSERT_TRUE(l[0].Chegada);
    EXPECT_TRUE(SameDateTime(*l[0].Chegada, EncodeDateTime(2027, 6, 15, 14, 5, 0)));
    EXPECT_EQ(l[0].Poltrona, std::optional<int32_t>(12));
    EXPECT_EQ(l[0].Sentido, "Volta");
    EXPECT_DOUBLE_EQ(l[0].Km, 210.5);
    EXPECT_TRUE(l[0].Ativo);

    // NULL: the type's zero or the declared value, never what the struct started with;
    // an optional member is none.
    EXPECT_EQ(l[1].Id, 8);
    EXPECT_EQ(l[1].Grande, 0);
    EXPECT_EQ(l[1].Nome, "");
    EXPECT_EQ(l[1].Valor, Currency());
    EXPECT_EQ(l[1].Saida.Value, 0.0);
    EXPECT_FALSE(l[1].Chegada);
    EXPECT_FALSE(l[1].Poltrona);
    EXPECT_EQ(l[1].Sentido, "Ida");
    EXPECT_EQ(l[1].Km, 0);
    EXPECT_FALSE(l[1].Ativo);

    // Zero values are values: an optional holds them, a default does not replace them.
    EXPECT_EQ(l[2].Id, -3);
    EXPECT_EQ(l[2].Valor, Currency::FromRaw(-100));
    EXPECT_EQ(l[2].Sentido, "");
    ASSERT_TRUE(l[2].Chegada);
    EXPECT_EQ(l[2].Poltrona, std::optional<int32_t>(0));
}

TEST_F(LinhaTipadaTest, RefusesAMissingOrNullRequiredColumnNamingIt) {
    const std::string t = Tabela();
    db->ExecSQL("INSERT INTO " + t + " (Id, Ordem) VALUES (1, 1), (NULL, 2)");
    struct Caso {
        const char* sql;
        const char* texto;
    };
    const Caso casos[] = {
        // Refused at the first row, whichever column is missing, even with no row to read.
        {"SELECT Id, Grande, Nome, Valor, Saida, Chegada, Poltrona, Sentido, Km FROM %t ORDER BY Ordem",
         "A consulta não traz a coluna 'Ativo' que TLinhaTeste lê."},
        {"SELECT Grande, Nome, Valor, Saida, Chegada, Poltrona, Sentido, Km, Ativo FROM %t ORDER BY Ordem",
         "A consulta não traz a coluna 'Id' que TLinhaTeste lê."},
        // The second row's required Id is NULL.
        {"SELECT * FROM %t ORDER BY Ordem", "A coluna 'Id' de TLinhaTeste veio nula."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.sql);
        std::string sql = c.sql;
        sql.replace(sql.find("%t"), 2, t);
        Query q(db.get());
        q.SetSQL(sql);
        q.Open();
        LeitorLinha<TLinhaTeste> ler(kColunas);
        try {
            ler.Todas(q);
            ADD_FAILURE() << "lida sem recusa";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.texto);
        }
    }
}

TEST_F(LinhaTipadaTest, FindsTheColumnsAgainOnAnotherStatement) {
    const std::string t = Tabela();
    db->ExecSQL("INSERT INTO " + t + " (Id, Nome, Ordem) VALUES (1, 'um', 1)");
    LeitorLinha<TLinhaTeste> ler(kColunas);
    Query a(db.get()), b(db.get());
    a.SetSQL("SELECT * FROM " + t);
    a.Open();
    // Another order of the same columns, and more of them: each read by its name.
    b.SetSQL("SELECT Ordem, Ativo, Km, Sentido, Poltrona, Chegada, Saida, Valor, 'x' AS Outra, Nome, Grande, "
             "Id FROM " + t);
    b.Open();
    EXPECT_EQ(ler(a).Nome, "um");
    EXPECT_EQ(ler(b).Nome, "um");
    EXPECT_EQ(ler(b).Id, 1);
    EXPECT_EQ(ler(a).Id, 1);
}

// A row read into an object that already exists: members reached through another object
// are filled, and what no column names keeps its value.
struct TEmpresaTeste {
    std::string Nome;
};
struct TComDono {
    std::unique_ptr<TEmpresaTeste> Empresa = std::make_unique<TEmpresaTeste>();
    int32_t Id = 0;
    std::string Outro = "meu";
};
const ColunasLinha<TComDono> kColunasDono{
    "TComDono",
    {ComPadrao("Id", &TComDono::Id),
     ComPadraoEm<TComDono>("Nome", [](TComDono& r) -> auto& { return r.Empresa->Nome; })}};

TEST_F(LinhaTipadaTest, FillsAnExistingObjectThroughItsMembersMembers) {
    Query q(db.get());
    q.SetSQL("SELECT 5 AS Id, 'Viação' AS Nome UNION ALL SELECT 6, NULL");
    q.Open();
    LeitorLinha<TComDono> ler(kColunasDono);
    TComDono r;
    ler.Ler(q, r);
    EXPECT_EQ(r.Id, 5);
    EXPECT_EQ(r.Empresa->Nome, "Viação");
    EXPECT_EQ(r.Outro, "meu");
    q.Next();
    ler.Ler(q, r);
    EXPECT_EQ(r.Id, 6);
    EXPECT_EQ(r.Empresa->Nome, "");
}

}  // namespace linhatipadatest
