// The dependants' provider dspDependente end to end: the rows of the physical person the
// client names (a whole number, never SQL), and a change written back to that row alone.
#include <string>

#include <gtest/gtest.h>

#include "PessoaTeste.h"

namespace {

using namespace pessoatest;
using platform::DataPacket;
using platform::RowState;
using platform::Variant;

// Reads and updates dependants through the provider calls AS_GetRecords and AS_ApplyUpdates, on
// persons inserted directly by SQL. The owner data of a read carries the PessoaFisica id that
// selects the rows.
class PessoaDependenteTest : public PessoaTest {
protected:
    int64_t Inserir(const std::string& sql) {
        db->ExecSQL(sql);
        // Has to follow the insert at once on the same connection, or the id could be that of
        // another insert.
        return int64_t(db->LastInsertId());
    }
    int64_t NovaFisica(std::initializer_list<const char*> dependentes) {
        const int64_t p = Inserir("INSERT INTO VRK.Pessoa (Nome, Tipo) VALUES ('Titular', 'Fisica')");
        const int64_t f = Inserir("INSERT INTO VRK.PessoaFisica (Pessoa_Id, CPF) VALUES (" + std::to_string(p) + ", '" +
                                  Mascara(NovoCPF()) + "')");
        for (const char* d : dependentes)
            Inserir("INSERT INTO VRK.PessoaDependente (PessoaFisica_Id, Nome) VALUES (" + std::to_string(f) + ", '" + d +
                    "')");
        // The id of the PessoaFisica row, not of the Pessoa above it, because dependants point to
        // the former.
        return f;
    }
    std::shared_ptr<const DataPacket> Ler(json::value ownerData) {
        // A count of -1 asks for all the rows in one packet.
        auto r = Pdv.Call("TSMPessoa", "AS_GetRecords", {"dspDependente", -1, 0, "", nullptr, ownerData});
        return PacoteDe(r.Result);
    }
    std::string ErroLer(json::value ownerData) {
        try {
            Ler(ownerData);
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
        return {};
    }
};

TEST_F(PessoaDependenteTest, RowsOfTheNamedPhysicalPerson) {
    const int64_t f = NovaFisica({"Ana Dependente", "Beto Dependente"});
    // A second owner, so that a read without the filter would return more than 2 rows.
    NovaFisica({"De outra pessoa"});
    for (json::value dono : {json::value(f), json::value(std::to_string(f)), json::value(" " + std::to_string(f))}) {
        auto p = Ler(dono);
        ASSERT_EQ(p->RowCount(), 2u);
        for (size_t i = 0; i < p->RowCount(); ++i) EXPECT_EQ(p->Value(i, "PessoaFisica_Id").AsLargeInt(), f);
    }
    const std::string msg = "Informe o código da pessoa física dos dependentes (número inteiro).";
    // Not only SQL is refused: -1 is an integer but no id, 1.5 is not whole, and true must not
    // pass as 1.
    for (json::value dono : {json::value(std::to_string(f) + " OR 1=1"), json::value("' OR '1'='1"), json::value(""),
                             json::value(1.5), json::value(nullptr), json::value("-1"), json::value(true)}) {
        SCOPED_TRACE(json::serialize(dono));
        EXPECT_EQ(ErroLer(dono), msg);
    }
}

TEST_F(PessoaDependenteTest, AChangeWritesItsOwnRow) {
    const int64_t f = NovaFisica({"Carla Dependente", "Davi Dependente"});
    auto lidos = Ler(json::value(f));
    ASSERT_EQ(lidos->RowCount(), 2u);
    DataPacket delta(lidos->Fields());
    std::vector<Variant> original(lidos->Row(0).begin(), lidos->Row(0).end());
    // Starts with empty variants; a cell left empty in the modified row means unchanged, so only
    // Nome is written.
    std::vector<Variant> mudanca(lidos->FieldCount());
    mudanca[lidos->FieldIndexOf("Nome")] = Variant("Carla Alterada");
    // The order matters: the modified row refers to the original just before it, whose values find
    // the row to update.
    delta.AppendRow(original, RowState::Original);
    delta.AppendRow(mudanca, RowState::Modified);
    auto r = Pdv.Call("TSMPessoa", "AS_ApplyUpdates",
                      {"dspDependente", json::object{{"packet", delta.ToXml()}}, 0, nullptr});
    EXPECT_EQ(r.Out[0], json::value(0));
    EXPECT_EQ(Valor("SELECT GROUP_CONCAT(Nome ORDER BY Nome) FROM VRK.PessoaDependente WHERE PessoaFisica_Id = " +
                    std::to_string(f)),
              "Carla Alterada,Davi Dependente");
}

}  // namespace
