// Benefit registrations and situations end to end: the first situation of a new elderly
// registration, the young writer's dates on both paths, situations appended only when
// they change, the elderly writer of the session's person with its expiry, and the
// free-pass form numbers.
#include <string>

#include <gtest/gtest.h>

#include "PessoaTeste.h"

namespace {

using namespace pessoatest;

class PessoaBeneficioTest : public PessoaTest {
protected:
    int32_t NovaPessoa(const std::string& nome) {
        auto r = Chamar(Pdv, "InserirAtualizarPessoa",
                        {999999999, nome, nome, "", "", "", "", "", "Fisica", 0, 0, 0, 1, 0, 0});
        return int32_t(r.Out.at(0).as_int64());
    }
    json::array Idoso(int32_t pessoa, const std::string& situacao, double vencimento = 47848 /* 2030-12-31 */) {
        return {pessoa, kUsuario, 1500.5, "", "DOC", "Carteira", "INSS", "Inst", 1, vencimento, "Gratuito", situacao};
    }
};

TEST_F(PessoaBeneficioTest, ElderlyRegistrationStartsPendingAndAnUpdateAddsNoSituation) {
    const int32_t id = NovaPessoa(velumar::test::UniqueName("Idoso"));
    const std::string sit = "SELECT GROUP_CONCAT(s.Situacao ORDER BY s.Id) FROM VRK.PessoaIdosoSituacao s JOIN "
                            "VRK.PessoaIdoso i ON i.Id = s.PessoaIdoso_Id WHERE i.Pessoa_Id = " + std::to_string(id);
    EXPECT_EQ(Chamar("InserirAtualizarPessoaIdosoV2", Idoso(id, "  ")), json::value(true));
    EXPECT_EQ(Valor(sit), "Pendente");
    EXPECT_EQ(Chamar("InserirAtualizarPessoaIdosoV2", Idoso(id, "Aprovado", 0)), json::value(true));
    EXPECT_EQ(Valor(sit), "Pendente");
    EXPECT_EQ(Valor("SELECT Vencimento FROM VRK.PessoaIdoso WHERE Pessoa_Id = " + std::to_string(id)), "<null>");

    // Situations: appended only when the latest differs, letters compared without case.
    Chamar("GravarPessoaIdosoSituacao", {id, kUsuario, "pendente", "igual"});
    Chamar("GravarPessoaIdosoSituacao", {id, kUsuario, "Normal", "aprovado"});
    Chamar("GravarPessoaIdosoSituacao", {id, kUsuario, "normal", "igual"});
    EXPECT_EQ(Valor(sit), "Pendente,Normal");
    auto p = PacoteDe(Chamar("CarregarPessoaIdosoSituacao", {id}));
    ASSERT_EQ(p->RowCount(), 2u);
    EXPECT_EQ(p->Value(0, "Situacao").AsString(), "Normal");
    EXPECT_EQ(Erro("GravarPessoaJovemSituacao", {id, kUsuario, "Normal", ""}), "Cadastro não localizado!");
    // Another user's name is refused.
    EXPECT_FALSE(Erro("GravarPessoaIdosoSituacao", {id, 1, "Suspenso", ""}).empty());
    EXPECT_FALSE(Erro("InserirAtualizarPessoaIdosoV2", {id, 1, 1.0, "", "", "", "", "", 0, 0, "", ""}).empty());
    EXPECT_EQ(Valor(sit), "Pendente,Normal");
}

TEST_F(PessoaBeneficioTest, SessionPersonElderlyRowKeepsItsExpiry) {
    const int32_t id = NovaPessoa(velumar::test::UniqueName("IdosoZero"));
    EXPECT_EQ(Chamar("InserirAtualizarPessoaIdoso", {0, 900.0, "", "D", "T", "O", "I", 1, 47848, "Parcial"}),
              json::value(true));
    EXPECT_EQ(Valor("SELECT Vencimento FROM VRK.PessoaIdoso WHERE Pessoa_Id = " + std::to_string(id)), "31/12/2030");
}

TEST_F(PessoaBeneficioTest, YoungDatesAreTheSameWhetherInsertedOrUpdated) {
    const int32_t id = NovaPessoa(velumar::test::UniqueName("Jovem"));
    const std::string w = " FROM VRK.PessoaJovem WHERE Pessoa_Id = " + std::to_string(id);
    // 2027-03-04 10:30 and 2028-03-04 23:59.
    EXPECT_EQ(Chamar("InserirAtualizarPessoaJovem", {id, "NIS1", 46450.4375, 46816.999}), json::value(true));
    const std::string inserido = Valor("SELECT CONCAT(DataEmissao, ' ', DataVencto)" + w);
    EXPECT_EQ(inserido, "2027-03-04 2028-03-04");
    EXPECT_EQ(Chamar("InserirAtualizarPessoaJovem", {id, "NIS2", 46450.4375, 46816.999}), json::value(true));
    EXPECT_EQ(Valor("SELECT CONCAT(DataEmissao, ' ', DataVencto)" + w), inserido);
    EXPECT_EQ(Valor("SELECT NISNumero" + w), "NIS2");
    EXPECT_EQ(Contar("SELECT Id" + w), 1);
}

TEST_F(PessoaBeneficioTest, FreePassFormNumbers) {
    const std::string empresa = "E" + NovoCPF().substr(0, 4);
    auto bilhete = [&](const std::string& numero) {
        platform::Query q(db.get());
        q.SetSQL("INSERT INTO DaROD.MSGPA50 (Codigo, Modelo, Serie, Bilhete) VALUES (:C, '     PASSE', '  S/N', :B)");
        q.ParamByName("C").SetAsString(empresa);
        q.ParamByName("B").SetAsString(numero);
        q.ExecSQL();
    };
    EXPECT_EQ(Chamar("GerarNumeroPasse", {empresa, "12345"}), json::value("0123450001"));
    bilhete("0123450041");
    EXPECT_EQ(Chamar("GerarNumeroPasse", {empresa, "12345"}), json::value("0123450042"));
    EXPECT_EQ(Chamar("GerarNumeroPasse", {empresa, "9912345678"}), json::value("3456780001"));
    // A wildcard in the pass number matches only itself.
    EXPECT_EQ(Chamar("GerarNumeroPasse", {empresa, "1234_"}), json::value("01234_0001"));
    bilhete("0123459999");
    EXPECT_EQ(Erro("GerarNumeroPasse", {empresa, "12345"}), "Numeração de bilhetes esgotada para o passe 012345.");
}

TEST_F(PessoaBeneficioTest, PassSituationsAndCompanionsAreWrittenOnce) {
    // The writers do not look the pass up: a number no other test uses will do.
    const int32_t id = 900000000 + std::stoi(NovoCPF().substr(0, 8));
    const std::string passe = std::to_string(id);
    Chamar("IncluirSituacao", {id, kUsuario, "Normal", "a"});
    Chamar("IncluirSituacao", {id, kUsuario, "NORMAL", "b"});
    Chamar("InserePessoaPasseAcompanhante", {id, "Rita", "RG 1"});
    Chamar("InserePessoaPasseAcompanhante", {id, "Rita", "RG 1"});
    EXPECT_EQ(Contar("SELECT Id FROM VRK.PessoaPasseSituacao WHERE PessoaPasse_Id = " + passe), 1);
    EXPECT_EQ(Contar("SELECT Id FROM VRK.PessoaPasseAcompanhante WHERE PessoaPasse_Id = " + passe), 1);
    EXPECT_FALSE(Erro("IncluirSituacao", {id, 1, "Suspenso", ""}).empty());
}

}  // namespace
