// The line and agency look-ups and the row copier on data each test makes itself: a
// line from an origin agency to a destination agency in another state through a middle
// agency in the origin's state, outward and back, run by one company after another.
#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MonitorTeste.h"
#include "base/uUtil.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"

namespace {

// Builds one complete line for each test through the inserts in SetUp, and records every row made
// through Inserir so that TearDown can remove it.
class ConsultasLinhaTest : public velumar::test::DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // The counter is shared by the tests of this process and the process id separates parallel
        // runs: process 123456 on its third test gets "234562".
        static std::atomic<int> n{0};
        Sufixo = std::to_string(::getpid() % 100000) + std::to_string(n++);
        Linha = "L" + Sufixo;
        Origem = "O" + Sufixo;
        Meio = "M" + Sufixo;
        Destino = "D" + Sufixo;

        // The two states are shared between runs: IGNORE keeps existing ones, and they are not
        // recorded for deletion. Their ids are therefore looked up by abbreviation, since an
        // ignored insert yields no new id.
        db->ExecSQL("INSERT IGNORE INTO VRK.Uf (Sigla, Nome) VALUES ('Q1', 'Estado de teste 1'), ('Q2', 'Estado de teste 2')");
        const int uf1 = Id("SELECT Id FROM VRK.Uf WHERE Sigla = 'Q1'");
        const int uf2 = Id("SELECT Id FROM VRK.Uf WHERE Sigla = 'Q2'");
        const int loc1 = Inserir("VRK.Localidade", "INSERT INTO VRK.Localidade (Nome, Uf_Id) VALUES ('Cidade 1', " +
                                                       std::to_string(uf1) + ")");
        const int loc2 = Inserir("VRK.Localidade", "INSERT INTO VRK.Localidade (Nome, Uf_Id) VALUES ('Cidade 2', " +
                                                       std::to_string(uf2) + ")");
        // 35 characters, accents included: the name is cut by characters, not bytes.
        const int o = Agencia(Origem, "Agência de Origem com Nome Comprido", loc1);
        // The middle agency shares the origin's city and so its state Q1, while the destination
        // lies in Q2; the state-line test rests on this.
        const int m = Agencia(Meio, "Meio", loc1);
        const int d = Agencia(Destino, "Agência Destino", loc2);
        const int pAtual = Inserir("VRK.Pessoa", "INSERT INTO VRK.Pessoa (Nome) VALUES ('Empresa Atual')");
        const int pAnterior = Inserir("VRK.Pessoa", "INSERT INTO VRK.Pessoa (Nome) VALUES ('Empresa Anterior')");
        // The name 'x' is a decoy: the tests expect the company's name from VRK.Pessoa and only
        // the code from this table.
        Inserir("VRK.PessoaEmpresa", "INSERT INTO VRK.PessoaEmpresa (Codigo, Nome, Pessoa_Id) VALUES ('A" + Sufixo +
                                         "', 'x', " + std::to_string(pAtual) + ")");
        Inserir("VRK.PessoaEmpresa", "INSERT INTO VRK.PessoaEmpresa (Codigo, Nome, Pessoa_Id) VALUES ('B" + Sufixo +
                                         "', 'x', " + std::to_string(pAnterior) + ")");
        const int linha = Inserir(
            "VRK.Linha", "INSERT INTO VRK.Linha (Codigo, Pessoa_Id, EmpresaAnterior_Id, SeccionamentoOrigem_Id, "
                         "SeccionamentoDestino_Id) VALUES ('" + Linha + "', " + std::to_string(pAtual) + ", " +
                             std::to_string(pAnterior) + ", " + std::to_string(o) + ", " + std::to_string(d) + ")");
        const int rota = 900000 + linha % 100000;
        const int itin = Inserir("VRK.ItinerarioLinhaRota",
                                 "INSERT INTO VRK.ItinerarioLinhaRota (Linha_Id, Rota_Id) VALUES (" +
                                     std::to_string(linha) + ", " + std::to_string(rota) + ")");
        // Each stop holds its distance from the start of either direction: the middle agency is at
        // 50 outward and 70 back, of 120 in all.
        struct Parada { int agencia; int kmIda; int kmVolta; };
        // Inserted out of route order: the distance decides the order.
        for (Parada p : {Parada{d, 120, 0}, Parada{o, 0, 120}, Parada{m, 50, 70}}) {
            const int comp = Inserir("VRK.ComplementoRota",
                                     "INSERT INTO VRK.ComplementoRota (Rota_Id, Seccionamento_Id) VALUES (" +
                                         std::to_string(rota) + ", " + std::to_string(p.agencia) + ")");
            // Writes two distance rows for each stop, direction "1" outward and "2" back, both
            // tied to the same route entry.
            for (auto [sentido, km] : {std::pair{"1", p.kmIda}, std::pair{"2", p.kmVolta}})
                Inserir("VRK.LinhaKmTempo",
                        "INSERT INTO VRK.LinhaKmTempo (ItinerarioLinhaRota_Id, ComplementoRota_Id, Sentido, KmPercurso) "
                        "VALUES (" + std::to_string(itin) + ", " + std::to_string(comp) + ", '" + sentido + "', " +
                            std::to_string(km) + ")");
        }
    }

    void TearDown() override {
        // Deletes in reverse order of creation, so rows that refer to others go before the rows
        // they refer to. A failed delete is ignored so that the remaining rows are still tried.
        for (auto it = Criados.rbegin(); it != Criados.rend(); ++it) {
            try {
                db->ExecSQL("DELETE FROM " + it->first + " WHERE Id = " + std::to_string(it->second));
            } catch (...) {
            }
        }
        // Comes last because the deletes above still need `db`.
        DbTest::TearDown();
    }

    // Reads the first row of the result, so the query must return a column named Id.
    int Id(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        return q.FieldByName("Id").AsInteger();
    }
    // The new id has to be read straight after the insert on the same connection, before another
    // insert replaces it. `tabela` must be the table named in `sql`, as TearDown builds its DELETE
    // from it.
    int Inserir(const std::string& tabela, const std::string& sql) {
        db->ExecSQL(sql);
        const int id = int(db->LastInsertId());
        Criados.emplace_back(tabela, id);
        return id;
    }
    int Agencia(const std::string& codigo, const std::string& nome, int localidade) {
        return Inserir("VRK.Seccionamento", "INSERT INTO VRK.Seccionamento (Codigo, Nome, Localidade_Id) VALUES ('" +
                                                codigo + "', '" + nome + "', " + std::to_string(localidade) + ")");
    }

    std::string Sufixo, Linha, Origem, Meio, Destino;
    // Table and id of each inserted row, in order of creation; TearDown relies on that order.
    std::vector<std::pair<std::string, int>> Criados;
};

TEST_F(ConsultasLinhaTest, OriginAndDestinationOfALineByDirection) {
    const std::string o = "Agência de Origem com Nome Comprido";
    const std::string d = "Agência Destino";
    EXPECT_EQ(OrigemDestinoLinha(*db, Linha), o + " x " + d);
    // An unknown line is no error: both names come back empty and only the separator remains.
    EXPECT_EQ(OrigemDestinoLinha(*db, "naoexiste"), " x ");
    EXPECT_EQ(OrigemDestinoSentido(*db, Linha, 1), "Origem.: " + o + " - Destino: " + d);
    // Direction 2 swaps the two names; the labels keep their places.
    EXPECT_EQ(OrigemDestinoSentido(*db, Linha, 2), "Origem.: " + d + " - Destino: " + o);
}

TEST_F(ConsultasLinhaTest, RouteAgenciesFollowTheDistanceOfEachDirection) {
    // Outward the distances are 0, 50 and 120. Each code is followed by "|", the last one too.
    EXPECT_EQ(SeccionamentosItinerario(*db, Linha, "1"), Origem + "|" + Meio + "|" + Destino + "|");
    // On the way back the destination is at 0, the middle at 70 and the origin at 120. The rows
    // were inserted as destination, origin, middle, which matches neither direction.
    EXPECT_EQ(SeccionamentosItinerario(*db, Linha, "2"), Destino + "|" + Meio + "|" + Origem + "|");
    // A direction without distance rows gives an empty text, as does an unknown line.
    EXPECT_EQ(SeccionamentosItinerario(*db, Linha, "3"), "");
    EXPECT_EQ(SeccionamentosItinerario(*db, "naoexiste", "1"), "");
}

TEST_F(ConsultasLinhaTest, StateLinesAndCompaniesOfALine) {
    // An agency that does not exist, on either side, makes the answer false and raises nothing.
    struct Caso { std::string origem, destino; bool estadual; };
    for (const Caso& c : {Caso{Origem, Meio, true}, Caso{Origem, Destino, false}, Caso{Origem, "naoexiste", false},
                          Caso{"naoexiste", Origem, false}})
        EXPECT_EQ(LinhaEstadual(*db, c.origem, c.destino), c.estadual) << c.origem << " x " << c.destino;

    // The current company is reached through the line's Pessoa_Id and the previous one through
    // EmpresaAnterior_Id, so different codes and names show whether the two were mixed up.
    TDadosEmpresa atual = EmpresaLinha(*db, Linha);
    EXPECT_EQ(atual.Codigo, "A" + Sufixo);
    EXPECT_EQ(atual.Nome, "Empresa Atual");
    TDadosEmpresa anterior = EmpresaAnteriorLinha(*db, Linha);
    EXPECT_EQ(anterior.Codigo, "B" + Sufixo);
    EXPECT_EQ(anterior.Nome, "Empresa Anterior");
    TDadosEmpresa nenhuma = EmpresaLinha(*db, "naoexiste");
    EXPECT_EQ(nenhuma.Codigo, "");
    EXPECT_EQ(nenhuma.Nome, "");
}

TEST_F(ConsultasLinhaTest, AgencyNameIsExactlyThirtyCharacters) {
    // The 35 characters are cut after the 30th, inside "Comprido". The accented letter takes two
    // bytes in UTF-8, so a cut by bytes would end one character earlier.
    EXPECT_EQ(NomeSeccionamento(*db, Origem), "Agência de Origem com Nome Com");
    // Short names are padded with spaces: 4 letters and 26 spaces. An unknown agency gives 30
    // spaces, so the width holds there too.
    EXPECT_EQ(NomeSeccionamento(*db, Meio), "Meio" + std::string(26, ' '));
    EXPECT_EQ(NomeSeccionamento(*db, "naoexiste"), std::string(30, ' '));
}

TEST_F(ConsultasLinhaTest, TheReadAccountRunsTheLookUps) {
    // A second connection, so the rows that SetUp wrote through `db` must already be visible
    // outside it.
    auto leitura = velumar::test::OpenTestDb(true);
    EXPECT_EQ(SeccionamentosItinerario(*leitura, Linha, "1"), Origem + "|" + Meio + "|" + Destino + "|");
    EXPECT_FALSE(LinhaEstadual(*leitura, Origem, Destino));
    EXPECT_GT(double(DataHoraAtual(*leitura)), 40000.0);
}

TEST_F(ConsultasLinhaTest, CopiesRowsFromTheCurrentOneByFieldName) {
    const std::string t = CreateTable("copia", "(Id INT PRIMARY KEY, Nome VARCHAR(20), Valor DECIMAL(10,2))");
    db->ExecSQL("INSERT INTO " + t + " VALUES (1, 'um', 1.5), (2, 'dois', 2.5), (3, 'três', 3.5)");
    platform::Query q(db.get());
    q.Open("SELECT Id, Nome, Valor FROM " + t + " ORDER BY Id");
    q.Next();  // from the second row on

    platform::MemTable cds;
    // The target lists its fields in another order than the query and lacks Valor, so a copy by
    // position would put values in the wrong fields, and a query field without a counterpart must
    // be passed over.
    cds.AddFieldDef("Nome", platform::FieldType::String, 20);
    cds.AddFieldDef("Id", platform::FieldType::Integer);
    cds.CreateDataSet();
    CopiarRegistros(q, cds);
    // Of three rows the second and third are copied, because the copy starts at the query's
    // current row and does not go back to the first.
    ASSERT_EQ(cds.RecordCount(), 2);
    cds.First();
    EXPECT_EQ(cds.FieldByName("Nome").AsString(), "dois");
    EXPECT_EQ(cds.FieldByName("Id").AsInteger(), 2);
    cds.Next();
    EXPECT_EQ(cds.FieldByName("Nome").AsString(), "três");

    // A closed query is opened; a field the query lacks stops the copy without a half row.
    platform::Query fechada(db.get());
    // Only the SQL is set; opening the query is left to the copier, which the Active check below
    // confirms.
    fechada.SetSQL("SELECT Id FROM " + t);
    platform::MemTable outra;
    outra.AddFieldDef("Id", platform::FieldType::Integer);
    // Id exists in the query and this field does not, so the copy fails on a row it could
    // otherwise have begun to fill.
    outra.AddFieldDef("Inexistente", platform::FieldType::String, 5);
    outra.CreateDataSet();
    try {
        CopiarRegistros(fechada, outra);
        FAIL() << "sem erro";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "Field 'Inexistente' not found");
    }
    EXPECT_TRUE(fechada.Active());
    // No row was kept, and the Browse state shows that no started insert is still pending in the
    // table.
    EXPECT_EQ(outra.RecordCount(), 0);
    EXPECT_EQ(outra.State(), platform::DataSetState::Browse);
}

}  // namespace
