// The generic data-access object against the private database: the SELECT it builds and
// what it reads, the rows and history rows it writes, and the stored form of every field
// type it writes.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/EntidadesTeste.h"
#include "support/TestDb.h"
#include "orm/uKaORM.DaoGenerico.h"
#include "orm/uKaORM.RegistrarClasse.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"

namespace {

using namespace ormteste;
using orm::TGenericDao;
using platform::EncodeDate;
using platform::EncodeDateTime;

// Saves entities through TGenericDao and checks with separate SQL what reached the table and the
// history. Salvar inserts while the key is 0 and puts the new id into the entity; once the key is
// set it updates that row, and both paths leave history rows. GerarSelect and SetarDados go the
// other way, from a query's current row into the entity. HistoricoDe and Coluna bypass the
// data-access object, so a mistake made alike in writing and reading cannot hide. The tables
// outlive a test, so checks go by the id of the row just written.
struct Historico {
    std::string Atributo, Operacao, Valor;
    int32_t Usuario = 0, Tipo = 0;
};

class GenericDaoTest : public ::testing::Test {
protected:
    // Runs before each test, so each has its own connection and finds the types table in place.
    void SetUp() override {
        db = velumar::test::OpenTestDb();
        CriarTabelaTipos(*db);
    }

    // The history rows of one entity row, oldest first.
    std::vector<Historico> HistoricoDe(const std::string& tabela, int32_t chave) {
        platform::Query q(db.get());
        // Ordering by Id is what lets the tests index the result: the rows of an insert come
        // before those of a later update.
        q.SetSQL("SELECT Usuario, Atributo, Operacao, Tipo, Valor, DataOperacao, HoraOperacao "
                 "FROM Historico.Historico WHERE Entidade = :E AND Chave = :C ORDER BY Id");
        q.ParamByName("E").SetAsString(tabela);
        q.ParamByName("C").SetAsInteger(chave);
        q.Open();
        std::vector<Historico> r;
        for (; !q.Eof(); q.Next()) {
            // Date and time of the operation cannot be predicted, so they are checked for presence
            // here and left out of the returned struct.
            EXPECT_FALSE(q.FieldByName("DataOperacao").IsNull());
            EXPECT_FALSE(q.FieldByName("HoraOperacao").IsNull());
            // The values follow the member order of Historico, not the column order of the SELECT.
            r.push_back({q.FieldByName("Atributo").AsString(), q.FieldByName("Operacao").AsString(),
                         q.FieldByName("Valor").AsString(), q.FieldByName("Usuario").AsInteger(),
                         q.FieldByName("Tipo").AsInteger()});
        }
        return r;
    }

    // A column of one row as the server renders it to text; nullopt for NULL.
    std::optional<std::string> Coluna(const std::string& tabela, const std::string& coluna, int32_t id) {
        platform::Query q(db.get());
        // The cast makes the server produce the text, so stored detail such as the scale in
        // 1234.50 is not lost in a client conversion. Table and column names are joined into the
        // statement and must come from the tests themselves; only the id is a parameter.
        q.SetSQL("SELECT CAST(" + coluna + " AS CHAR) AS v FROM " + tabela + " WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(id);
        q.Open();
        // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
        // function that returns one.
        EXPECT_EQ(q.RecordCount(), 1);
        if (q.FieldByName("v").IsNull()) return std::nullopt;
        return q.FieldByName("v").AsString();
    }

    std::unique_ptr<platform::Connection> db;
};

// The text is compared to the letter, double spaces included. The entity's own columns are
// prefixed with its table, joined ones with theirs, and the description is a function call with no
// prefix. The inherited properties UsuarioHistorico and Funcionario_CodigoSAT do not appear, which
// leaves eight columns.
const char* const kSelectViagem =
    "SELECT  RemessaEstoqueCobViagem.Id AS Id,  RemessaEstoqueCobViagem.RemessaEstoqueCob_Id AS "
    "RemessaEstoqueCob_Id,  RemessaEstoqueCobViagem.Viagem_Id AS Viagem_Id, Linha.Codigo AS "
    "Linha_Codigo, Viagem.DataSaida AS Viagem_DataSaida, Viagem.HoraSaida AS Viagem_HoraSaida, "
    "Horario.Sentido AS Horario_Sentido, Func_ViagemDescricao(Viagem.Id) AS Viagem_Descricao FROM "
    "RemessaEstoqueCobViagem  JOIN Viagem ON Viagem.Id = RemessaEstoqueCobViagem.Viagem_Id JOIN "
    "Horario ON Horario.Id = Viagem.Horario_Id JOIN Linha ON Linha.Id = Horario.Linha_Id  ";

TEST_F(GenericDaoTest, SelectTextOfTheTripEntity) {
    TCLRemessaEstoqueCobViagem v;
    const orm::TKaEntidadeGenerica& base = v;  // the actual class decides, not the declared type
    EXPECT_EQ(TGenericDao::GerarSelect(base, ""), kSelectViagem);
    // The condition is appended after WHERE as it stands, which is why it can also carry ORDER BY
    // and LIMIT. With an empty condition no WHERE is written.
    EXPECT_EQ(TGenericDao::GerarSelect(base, "RemessaEstoqueCobViagem.RemessaEstoqueCob_Id = :Cob ORDER BY ID DESC LIMIT 1"),
              std::string(kSelectViagem) +
                  " WHERE RemessaEstoqueCobViagem.RemessaEstoqueCob_Id = :Cob ORDER BY ID DESC LIMIT 1");
    EXPECT_EQ(TGenericDao::NomeTabela(base), "RemessaEstoqueCobViagem");
}

TEST_F(GenericDaoTest, SelectReadsAllEightValuesThroughTheJoinsAndTheFunction) {
    // Fixed ids below the test database's first auto id (1,000,000, see scripts/db), of a
    // range no fixture of other suites uses: an id above it would move the table's counter
    // into ids other test processes take.
    const int32_t base = 800000 + int32_t(::getpid() % 10000) * 10;
    // For pid 12345 base is 823450 and the code is O823450. The largest possible base is 899990.
    // The same number serves as the id in all three tables.
    const std::string codigo = "O" + std::to_string(base);
    platform::Query q(db.get());
    // A trip refers to a timetable and a timetable to a line, so rows are deleted in this order
    // and inserted below in the opposite one.
    for (const char* t : {"Viagem", "Horario", "Linha"}) {  // left by an earlier run of this pid
        q.SetSQL(std::string("DELETE FROM ") + t + " WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(base);
        q.ExecSQL();
    }
    q.SetSQL("INSERT INTO Linha (Id, Codigo) VALUES (:Id, :C)");
    q.ParamByName("Id").SetAsInteger(base);
    q.ParamByName("C").SetAsString(codigo);
    q.ExecSQL();
    q.SetSQL("INSERT INTO Horario (Id, Linha_Id, Sentido, HoraSaida) VALUES (:Id, :L, 'Volta', '14:30:00')");
    q.ParamByName("Id").SetAsInteger(base);
    q.ParamByName("L").SetAsInteger(base);
    q.ExecSQL();
    q.SetSQL("INSERT INTO Viagem (Id, Horario_Id, DataSaida, HoraSaida) VALUES (:Id, :H, '2024-05-05', '14:30:00')");
    q.ParamByName("Id").SetAsInteger(base);
    q.ParamByName("H").SetAsInteger(base);
    q.ExecSQL();
    const int32_t viagem = base;

    TCLRemessaEstoqueCobViagem nova;
    // No row 77 is created for this reference; the SELECT does not join the table it points to.
    nova.RemessaEstoqueCob_Id = 77;
    nova.Viagem_Id = viagem;
    TGenericDao::Salvar(nova, *db);

    TCLRemessaEstoqueCobViagem lida;
    platform::Query s(db.get());
    s.SetSQL(TGenericDao::GerarSelect(lida, "RemessaEstoqueCobViagem.Id = :Id"));
    s.ParamByName("Id").SetAsInteger(nova.Id);
    s.Open();
    // The joins are inner, so a missing trip, timetable or line would give no row at all instead
    // of empty fields.
    ASSERT_EQ(s.RecordCount(), 1);
    TGenericDao::SetarDados(lida, s);
    EXPECT_EQ(lida.Id, nova.Id);
    EXPECT_EQ(lida.RemessaEstoqueCob_Id, 77);
    EXPECT_EQ(lida.Viagem_Id, viagem);
    EXPECT_EQ(lida.Linha_Codigo, codigo);
    EXPECT_DOUBLE_EQ(double(lida.Viagem_DataSaida), double(EncodeDate(2024, 5, 5)));
    // 14:30 is 14.5 / 24 of a day, a fraction without an exact binary form, hence the tolerance.
    // The date is a whole number and can be compared directly.
    EXPECT_NEAR(double(lida.Viagem_HoraSaida), 14.5 / 24, 1e-9);
    EXPECT_EQ(lida.Horario_Sentido, "Volta");
    EXPECT_EQ(lida.Viagem_Descricao, codigo + " 05/05/2024 14:30 Volta");
}

TEST_F(GenericDaoTest, InsertUpdateAndHistoryOfTheTripEntity) {
    TCLRemessaEstoqueCobViagem v;
    v.RemessaEstoqueCob_Id = 7;
    // A reference of 0 points to no row: the column must hold NULL, while the history keeps the
    // property's own text, 0.
    v.Viagem_Id = 0;
    v.UsuarioHistorico = 5;
    TGenericDao::Salvar(v, *db, db->InTransaction());
    ASSERT_GT(v.Id, 0);
    EXPECT_EQ(Coluna("RemessaEstoqueCobViagem", "RemessaEstoqueCob_Id", v.Id), "7");
    EXPECT_EQ(Coluna("RemessaEstoqueCobViagem", "Viagem_Id", v.Id), std::nullopt);
    auto h = HistoricoDe("RemessaEstoqueCobViagem", v.Id);
    // The size is asserted because the indexes below would otherwise read past the end.
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].Atributo, "RemessaEstoqueCob_Id");
    EXPECT_EQ(h[0].Operacao, "Inclusão");
    EXPECT_EQ(h[0].Usuario, 5);
    EXPECT_EQ(h[0].Tipo, 2);
    EXPECT_EQ(h[0].Valor, "7");
    EXPECT_EQ(h[1].Atributo, "Viagem_Id");
    EXPECT_EQ(h[1].Valor, "0");

    // Viagem_Id is declared without ffModify and is written all the same.
    const int32_t id = v.Id;
    v.Viagem_Id = 12;
    TGenericDao::Salvar(v, *db);
    EXPECT_EQ(v.Id, id);
    EXPECT_EQ(Coluna("RemessaEstoqueCobViagem", "Viagem_Id", id), "12");
    h = HistoricoDe("RemessaEstoqueCobViagem", id);
    // Two rows from the insert and two from the update. The update also logs RemessaEstoqueCob_Id,
    // which did not change, so the history does not list differences only.
    ASSERT_EQ(h.size(), 4u);
    EXPECT_EQ(h[2].Operacao, "Alteração");
    EXPECT_EQ(h[2].Valor, "7");
    EXPECT_EQ(h[3].Operacao, "Alteração");
    EXPECT_EQ(h[3].Valor, "12");

    // Unchanged: the row still matches, and the history is written again.
    TGenericDao::Salvar(v, *db);
    // Four rows plus two. MySQL by default counts only rows whose content really changed, so an
    // update with equal values must not be mistaken for one that found no row.
    EXPECT_EQ(HistoricoDe("RemessaEstoqueCobViagem", id).size(), 6u);

    // A row that no longer exists.
    platform::Query d(db.get());
    d.SetSQL("DELETE FROM RemessaEstoqueCobViagem WHERE Id = :Id");
    d.ParamByName("Id").SetAsInteger(id);
    d.ExecSQL();
    // Written with try and catch, not EXPECT_THROW, because the message is checked too. FAIL
    // covers the case where nothing is thrown.
    try {
        TGenericDao::Salvar(v, *db);
        FAIL() << "sem erro";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "Erro ao alterar!");
    }
    // Still six: a failed update must leave no history behind.
    EXPECT_EQ(HistoricoDe("RemessaEstoqueCobViagem", id).size(), 6u);
}

TEST_F(GenericDaoTest, StoredValueAndHistoryOfEachFieldType) {
    struct Caso {
        const char* nome;
        // Changes one property of a new entity; the rest keep their defaults, so a case depends on
        // that property alone.
        std::function<void(TCLTipos&)> preparar;
        const char* coluna;
        // Text of the column after saving, with nullopt for NULL. It is kept apart from the
        // history text because the two often differ: 1234.5 is stored as 1234.50 and logged as
        // 1234,5.
        std::optional<std::string> gravado;
        int32_t tipo;
        std::string historico;
    };
    auto relacionado = [](int32_t id) {
        auto r = std::make_shared<TCLRelacionado>();
        r->Id = id;
        return r;
    };
    // Text made up only of blanks or control characters is stored as NULL, but blanks around other
    // text are kept. Ties round away from zero: 0.125 becomes 0.13 and -0.125 becomes -0.13, and
    // 0.125 is exact in binary, so it is a true tie. A zero date becomes NULL, while a zero time
    // is a real midnight. The DataHora case stores the day with the time cut to 00:00:00. The time
    // 14.5 / 24 + 5 / 86400 is 14:30:05. The history keeps the unrounded value and the untrimmed
    // text.
    const std::vector<Caso> casos = {
        {"brancos", [](TCLTipos& t) { t.Nome = "   "; }, "Nome", std::nullopt, 1, "   "},
        {"controle", [](TCLTipos& t) { t.Nome = " \t\r\n"; }, "Nome", std::nullopt, 1, " \t\r\n"},
        {"brancos em volta", [](TCLTipos& t) { t.Nome = "  a b  "; }, "Nome", "  a b  ", 1, "  a b  "},
        {"aspas e barra", [](TCLTipos& t) { t.Nome = "O'Neil \\' x"; }, "Nome", "O'Neil \\' x", 1, "O'Neil \\' x"},
        {"zero em Confirmada", [](TCLTipos& t) { t.Confirmada = 0; }, "Confirmada", "0", 2, "0"},
        {"zero em Produto_Id", [](TCLTipos& t) { t.Produto_Id = 0; }, "Produto_Id", std::nullopt, 2, "0"},
        {"inteiro", [](TCLTipos& t) { t.Produto_Id = -3; }, "Produto_Id", "-3", 2, "-3"},
        {"moeda", [](TCLTipos& t) { t.Valor = platform::Currency::FromDouble(1234.5); }, "Valor", "1234.50", 3, "1234,5"},
        {"meio centavo", [](TCLTipos& t) { t.Taxa = 0.125; }, "Taxa", "0.13", 3, "0,125"},
        {"meio centavo negativo", [](TCLTipos& t) { t.Valor = platform::Currency::FromDouble(-0.125); }, "Valor", "-0.13", 3, "-0,125"},
        {"data zero", [](TCLTipos& t) { t.Data = platform::TDateTime(0); }, "Data", std::nullopt, 5, "30/12/1899"},
        {"data", [](TCLTipos& t) { t.Data = EncodeDate(2024, 2, 29); }, "Data", "2024-02-29", 5, "29/02/2024"},
        {"data e hora", [](TCLTipos& t) { t.DataHora = EncodeDateTime(2024, 5, 5, 14, 30, 0); }, "DataHora",
         "2024-05-05 00:00:00", 5, "05/05/2024"},
        {"hora zero", [](TCLTipos& t) { t.Hora = platform::TDateTime(0); }, "Hora", "00:00:00", 6, "00:00:00"},
        {"hora", [](TCLTipos& t) { t.Hora = platform::TDateTime(14.5 / 24 + 5.0 / 86400); }, "Hora", "14:30:05", 6, "14:30:05"},
        {"verdadeiro", [](TCLTipos& t) { t.Ativo = true; }, "Ativo", "1", 4, "1"},
        {"falso", [](TCLTipos& t) { t.Ativo = false; }, "Ativo", "0", 4, "0"},
        {"objeto", [&](TCLTipos& t) { t.Relacionado = relacionado(42); }, "Relacionado", "42", 10, "42"},
        {"sem objeto", [](TCLTipos& t) { t.Relacionado.reset(); }, "Relacionado", std::nullopt, 10, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // A new entity for each case has key 0, so Salvar takes the insert path each time.
        TCLTipos t;
        t.UsuarioHistorico = 9;
        c.preparar(t);
        TGenericDao::Salvar(t, *db);
        ASSERT_GT(t.Id, 0);
        EXPECT_EQ(Coluna(kTabelaTipos, c.coluna, t.Id), c.gravado);
        bool achou = false;
        for (const Historico& h : HistoricoDe(kTabelaTipos, t.Id)) {
            // The save also logs other properties of the entity; the loop looks at the one under
            // test.
            if (h.Atributo != c.coluna) continue;
            achou = true;
            EXPECT_EQ(h.Tipo, c.tipo);
            EXPECT_EQ(h.Valor, c.historico);
            EXPECT_EQ(h.Usuario, 9);
            EXPECT_EQ(h.Operacao, "Inclusão");
        }
        // Without this check a case with no history row would pass, since the expectations in the
        // loop would never run.
        EXPECT_TRUE(achou);
    }
}

// Integer columns of every kind the writer tells apart: plain values (one NOT NULL, as a
// flag column often is), references to other rows and a number assigned later.
class TCLInteirosDao : public orm::TKaEntidadeGenerica {
public:
    int32_t Id = 0;
    int32_t Idoso = 0;
    int32_t Quantidade = 0;
    int32_t Confirmada = 0;
    int32_t Produto_Id = 0;
    int32_t Pessoa_Id_Cliente = 0;
    int32_t Numero = 0;
    ORM_ENTIDADE(TCLInteirosDao)
};

// Quantidade, Confirmada, Produto_Id, Pessoa_Id_Cliente and Numero have the same flags and the
// same type, yet a zero is stored as 0 in the first two and as NULL in the other three. What
// differs is the property name, so renaming a property can change what its zero becomes.
ORM_DECLARACAO(TCLInteirosDao, orm::TableName("OrmTeste_Inteiros"), orm::KeyField("Id"))
    .ORM_PROPRIEDADE(Id, orm::Campo({orm::ffKey}, orm::ftInteger))
    .ORM_PROPRIEDADE(Idoso, orm::Campo({orm::ffInsert, orm::ffRequired}, orm::ftInteger))
    .ORM_PROPRIEDADE(Quantidade, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftInteger))
    .ORM_PROPRIEDADE(Confirmada, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftInteger))
    .ORM_PROPRIEDADE(Produto_Id, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftInteger))
    .ORM_PROPRIEDADE(Pessoa_Id_Cliente, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftInteger))
    .ORM_PROPRIEDADE(Numero, orm::Campo({orm::ffInsert, orm::ffModify}, orm::ftInteger))
    .ORM_FIM

TEST_F(GenericDaoTest, AnIntegerZeroIsWrittenAsZeroUnlessItNamesNoRowOrNoNumberYet) {
    // Apart from the key and Idoso the columns accept NULL, so the database does not hide a wrong
    // choice. IF NOT EXISTS keeps a table from an earlier run: a change to the columns here takes
    // effect only once the old table is dropped.
    db->ExecSQL("CREATE TABLE IF NOT EXISTS VRK.OrmTeste_Inteiros (Id INT NOT NULL AUTO_INCREMENT, Idoso TINYINT(1) "
                "NOT NULL DEFAULT 0, Quantidade INT NULL, Confirmada INT NULL, Produto_Id INT NULL, "
                "Pessoa_Id_Cliente INT NULL, Numero INT NULL, PRIMARY KEY (Id)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
    // Every property 0: a NOT NULL flag would refuse a NULL outright.
    TCLInteirosDao zero;
    TGenericDao::Salvar(zero, *db);
    ASSERT_GT(zero.Id, 0);
    TCLInteirosDao um;
    // The counterpart to the row of zeros: a value other than zero must reach each column as it
    // is, references included.
    um.Idoso = um.Quantidade = um.Confirmada = um.Produto_Id = um.Pessoa_Id_Cliente = um.Numero = 1;
    TGenericDao::Salvar(um, *db);
    struct Caso {
        const char* coluna;
        std::optional<std::string> gravado;  // for 0
    };
    const Caso casos[] = {
        {"Idoso", "0"},          {"Quantidade", "0"},          {"Confirmada", "0"},
        {"Produto_Id", std::nullopt}, {"Pessoa_Id_Cliente", std::nullopt}, {"Numero", std::nullopt},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.coluna);
        EXPECT_EQ(Coluna("OrmTeste_Inteiros", c.coluna, zero.Id), c.gravado);
        EXPECT_EQ(Coluna("OrmTeste_Inteiros", c.coluna, um.Id), "1");
    }
    // An update writes a value back to 0 the same way.
    um.Quantidade = um.Produto_Id = 0;
    TGenericDao::Salvar(um, *db);
    EXPECT_EQ(Coluna("OrmTeste_Inteiros", "Quantidade", um.Id), "0");
    EXPECT_EQ(Coluna("OrmTeste_Inteiros", "Produto_Id", um.Id), std::nullopt);
}

// Reads one row of the types entity back through its own SELECT.
TCLTipos Carregar(platform::Connection& c, int32_t id) {
    TCLTipos t;
    platform::Query q(&c);
    // The column is qualified because the SELECT joins another table that has an Id as well; a
    // bare Id would be ambiguous.
    q.SetSQL(TGenericDao::GerarSelect(t, "OrmTeste_Tipos.Id = :Id"));
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();
    // If no row has this id, the properties are cleared and nothing is thrown, so the caller sees
    // an Id of 0.
    TGenericDao::SetarDados(t, q);
    return t;
}

TEST_F(GenericDaoTest, ValuesWrittenAreReadBackTheSame) {
    // Both values are needed: with one alone, a flag that was never written or read could match by
    // its default.
    for (bool ativo : {true, false}) {
        SCOPED_TRACE(ativo);
        TCLTipos t;
        // The quote and the backslash both have a meaning inside an SQL string, so a mistake in
        // escaping would alter the name or break the statement.
        t.Nome = "Ida'\\";
        t.Confirmada = 1;
        t.Valor = platform::Currency::FromDouble(10.25);
        t.Data = EncodeDate(2024, 5, 5);
        t.Hora = platform::TDateTime(0.75);
        t.Ativo = ativo;
        TGenericDao::Salvar(t, *db);
        const TCLTipos l = Carregar(*db, t.Id);
        EXPECT_EQ(l.Id, t.Id);
        EXPECT_EQ(l.Ativo, ativo);
        EXPECT_EQ(l.Nome, t.Nome);
        EXPECT_EQ(l.Confirmada, 1);
        EXPECT_EQ(l.Valor, t.Valor);
        EXPECT_DOUBLE_EQ(double(l.Data), double(t.Data));
        EXPECT_NEAR(double(l.Hora), 0.75, 1e-9);
        // An update of every written field, then read again.
        TCLTipos m = l;
        // The copy carries the id just read, so saving it updates the same row.
        m.Ativo = !ativo;
        m.Nome = "Volta";
        TGenericDao::Salvar(m, *db);
        const TCLTipos l2 = Carregar(*db, t.Id);
        EXPECT_EQ(l2.Ativo, !ativo);
        EXPECT_EQ(l2.Nome, "Volta");
    }
}

TEST_F(GenericDaoTest, ReadingARowByColumnAlias) {
    platform::Query q(db.get());
    // The rows are made of literals, so no table is needed. The aliases differ in case from the
    // property names and must still match, and Desconhecida, which belongs to no property, must be
    // passed over.
    q.Open("SELECT 5 AS id, 'x' AS NOME, 2 AS Ativo, NULL AS Produto_Id, 'z' AS Desconhecida, "
           "1 AS usuariohistorico UNION ALL SELECT 6, 'y', 1, 3, 'w', 1");
    TCLTipos t;
    // The starting values differ from the expected ones, so a property that is not written shows:
    // 9 has to become 0 and true has to become false.
    t.Produto_Id = 9;
    t.Ativo = true;
    t.Confirmada = 4;  // no column names it
    TGenericDao::SetarDados(t, q);
    EXPECT_EQ(t.Id, 5);
    EXPECT_EQ(t.Nome, "x");
    EXPECT_FALSE(t.Ativo);        // only 1 is true
    EXPECT_EQ(t.Produto_Id, 0);   // NULL
    EXPECT_EQ(t.Confirmada, 4);
    EXPECT_EQ(t.UsuarioHistorico, 1);  // inherited properties are found too
    EXPECT_EQ(q.RecNo(), 1);      // not moved
    // The caller moves the cursor; SetarDados fills the entity from whichever row is current and
    // overwrites what the previous row left.
    q.Next();
    TGenericDao::SetarDados(t, q);
    EXPECT_EQ(t.Id, 6);
    EXPECT_TRUE(t.Ativo);
    EXPECT_EQ(t.Produto_Id, 3);
}

TEST_F(GenericDaoTest, AnEmptyResultClearsEveryNamedProperty) {
    TCLTipos t;
    t.Id = 31;
    t.Nome = "a";
    t.Ativo = true;
    t.Valor = platform::Currency::FromDouble(2);
    platform::Query q(db.get());
    // The condition is false for all rows, but the result still has its columns, and these name
    // the properties that get cleared.
    q.Open(TGenericDao::GerarSelect(t, "1 = 0"));
    TGenericDao::SetarDados(t, q);
    EXPECT_EQ(t.Id, 0);
    EXPECT_EQ(t.Nome, "");
    EXPECT_FALSE(t.Ativo);
    EXPECT_EQ(t.Valor, platform::Currency());
}

TEST_F(GenericDaoTest, AJoinWithoutFieldDefsStillJoins) {
    TCLRemessaEstoqueCobViagem v;
    v.RemessaEstoqueCob_Id = 1;
    v.Viagem_Id = 4321;
    TGenericDao::Salvar(v, *db);
    TCLTipos t;
    // The join compares Rcv.Id with Produto_Id, so the id of the saved trip entity is placed here
    // for the join to find it.
    t.Produto_Id = v.Id;
    TGenericDao::Salvar(t, *db);
    const std::string sql = TGenericDao::GerarSelect(t, "");
    EXPECT_NE(sql.find("FROM OrmTeste_Tipos  LEFT JOIN RemessaEstoqueCobViagem AS Rcv ON "
                       "Rcv.Id = OrmTeste_Tipos.Produto_Id "), std::string::npos);
    // The join shows up in the FROM part alone; no column named Juncao may be selected for it.
    EXPECT_EQ(sql.find("AS Juncao"), std::string::npos);
    // 4321 was saved in the other table, so it can get into this entity only through the join.
    EXPECT_EQ(Carregar(*db, t.Id).Rcv_Viagem_Id, 4321);
}

TEST_F(GenericDaoTest, DatabaseErrorsPassOutUnchanged) {
    TCLTipos t;
    t.Nome = std::string(21, 'x');  // longer than the column
    t.UsuarioHistorico = 3;
    try {
        TGenericDao::Salvar(t, *db);
        FAIL() << "sem erro";
    } catch (const platform::Exception& e) {
        // Neither the general insert message nor the base class name may appear, which shows that
        // the database's own exception came through without being wrapped.
        EXPECT_NE(e.Message(), "Erro ao cadastrar!");
        EXPECT_NE(e.ClassName(), "Exception");
    }
    EXPECT_EQ(t.Id, 0);  // the key is set only after a successful insert
}

TEST_F(GenericDaoTest, HistoryRowOfItsOwn) {
    // The field definition is built by hand: a history row can be written without an entity or a
    // declared class.
    const orm::FieldDefs campo({orm::ffHistory}, orm::ftString, "Nome", "", "", 0);
    // Keeps the key in a high range and tied to the process: pid 12345 gives 900012345. No table
    // row with this key is needed.
    const int32_t chave = 900000000 + ::getpid() % 1000000;
    TGenericDao::GravarHistorico(4, campo, "Alteração", "OrmTeste_Avulso", "it's", 1, chave, *db);
    const auto h = HistoricoDe("OrmTeste_Avulso", chave);
    ASSERT_EQ(h.size(), 1u);
    // The apostrophe must come back unchanged, neither doubled nor preceded by a backslash.
    EXPECT_EQ(h[0].Valor, "it's");
    EXPECT_EQ(h[0].Usuario, 4);
}

}  // namespace
