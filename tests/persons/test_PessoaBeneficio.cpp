// Benefit registrations and situations end to end: the first situation of a new elderly
// registration, the young writer's dates on both paths, situations appended only when
// they change, the elderly writer of the session's person with its expiry, the free-pass
// companions and their bound, and the free-pass form numbers.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "PessoaTeste.h"

namespace {

using namespace pessoatest;

// Builds the rows that the benefit calls need, then checks their effects through Valor and Contar,
// which read the database directly. A rule is thus judged by what was stored as well as by what
// the call answered.
class PessoaBeneficioTest : public PessoaTest {
protected:
    // Registers a person through the module itself and returns the id that the call hands back in
    // its first out parameter. The name is passed twice, and the documents and contact fields stay
    // empty.
    int32_t NovaPessoa(const std::string& nome) {
        auto r = Chamar(Pdv, "InserirAtualizarPessoa",
                        {999999999, nome, nome, "", "", "", "", "", "Fisica", 0, 0, 0, 1, 0, 0});
        return int32_t(r.Out.at(0).as_int64());
    }
    // A confirmed pass of a new beneficiary from the demo institution: digital (usable at
    // every agency) or listing one agency only; removed at the end with its companions.
    int32_t NovoPasse(bool digital, int32_t agencia = 0) {
        const int32_t beneficiario = NovaPessoa(velumar::test::UniqueName("Passe"));
        platform::Query q(db.get());
        q.SetSQL("INSERT INTO VRK.PessoaPasse (Tipo, Confirmado, Pessoa_Id_Beneficiario, Pessoa_Id_Instituicao, "
                 "PasseLivreDigital) VALUES ('Normal', 1, :Beneficiario, 61001, :Digital)");
        q.ParamByName("Beneficiario").SetAsInteger(beneficiario);
        q.ParamByName("Digital").SetAsInteger(digital ? 1 : 0);
        q.ExecSQL();
        // Must be read before the next insert on this connection, which would replace the value.
        const std::string id = std::to_string(db->LastInsertId());
        // The clean-up is queued before the agency row is written, so a failure there still leaves
        // the pass listed for removal.
        Limpeza.push_back("DELETE FROM VRK.PessoaPasse WHERE Id = " + id);
        Limpeza.push_back("DELETE FROM VRK.PessoaPasseSeccionamento WHERE PessoaPasse_Id = " + id);
        Limpeza.push_back("DELETE FROM VRK.PessoaPasseAcompanhante WHERE PessoaPasse_Id = " + id);
        // With agencia 0 no agency row is written, which suits a digital pass. A pass that is not
        // digital needs an agency here to be usable anywhere.
        if (agencia)
            q.ExecSQL("INSERT INTO VRK.PessoaPasseSeccionamento (PessoaPasse_Id, Seccionamento_Id) VALUES (" + id + ", " +
                      std::to_string(agencia) + ")");
        return std::stoi(id);
    }
    // Arguments in the order InserirAtualizarPessoaIdosoV2 takes them. The situation comes last,
    // and a vencimento of 0 stands for no expiry date.
    json::array Idoso(int32_t pessoa, const std::string& situacao, double vencimento = 47848 /* 2030-12-31 */) {
        return {pessoa, kUsuario, 1500.5, "", "DOC", "Carteira", "INSS", "Inst", 1, vencimento, "Gratuito", situacao};
    }
};

TEST_F(PessoaBeneficioTest, ElderlyRegistrationStartsPendingAndAnUpdateAddsNoSituation) {
    const int32_t id = NovaPessoa(velumar::test::UniqueName("Idoso"));
    // The whole history in the order written, joined by commas, so a situation appended by mistake
    // shows up as an extra item.
    const std::string sit = "SELECT GROUP_CONCAT(s.Situacao ORDER BY s.Id) FROM VRK.PessoaIdosoSituacao s JOIN "
                            "VRK.PessoaIdoso i ON i.Id = s.PessoaIdoso_Id WHERE i.Pessoa_Id = " + std::to_string(id);
    // A situation of blanks counts as none given, and the new registration gets "Pendente".
    EXPECT_EQ(Chamar("InserirAtualizarPessoaIdosoV2", Idoso(id, "  ")), json::value(true));
    EXPECT_EQ(Valor(sit), "Pendente");
    // The same call now finds the row and updates it: "Aprovado" is ignored because situations
    // have their own writer, while the expiry of 0 clears the stored date to NULL.
    EXPECT_EQ(Chamar("InserirAtualizarPessoaIdosoV2", Idoso(id, "Aprovado", 0)), json::value(true));
    EXPECT_EQ(Valor(sit), "Pendente");
    EXPECT_EQ(Valor("SELECT Vencimento FROM VRK.PessoaIdoso WHERE Pessoa_Id = " + std::to_string(id)), "<null>");

    // Situations: appended only when the latest differs, letters compared without case.
    Chamar("GravarPessoaIdosoSituacao", {id, kUsuario, "pendente", "igual"});
    Chamar("GravarPessoaIdosoSituacao", {id, kUsuario, "Normal", "aprovado"});
    // Compared with the newest entry, by now "Normal", so nothing is appended. Of the three calls
    // only the second adds a row.
    Chamar("GravarPessoaIdosoSituacao", {id, kUsuario, "normal", "igual"});
    EXPECT_EQ(Valor(sit), "Pendente,Normal");
    auto p = PacoteDe(Chamar("CarregarPessoaIdosoSituacao", {id}));
    ASSERT_EQ(p->RowCount(), 2u);
    // This read answers the newest situation first, the reverse of the order in sit.
    EXPECT_EQ(p->Value(0, "Situacao").AsString(), "Normal");
    // The person has an elderly registration but no young one, and a situation needs a
    // registration of its own kind to attach to.
    EXPECT_EQ(Erro("GravarPessoaJovemSituacao", {id, kUsuario, "Normal", ""}), "Cadastro não localizado!");
    // Another user's name is refused.
    EXPECT_FALSE(Erro("GravarPessoaIdosoSituacao", {id, 1, "Suspenso", ""}).empty());
    EXPECT_FALSE(Erro("InserirAtualizarPessoaIdosoV2", {id, 1, 1.0, "", "", "", "", "", 0, 0, "", ""}).empty());
    // Neither refused call left a situation behind.
    EXPECT_EQ(Valor(sit), "Pendente,Normal");
}

TEST_F(PessoaBeneficioTest, SessionPersonElderlyRowKeepsItsExpiry) {
    const int32_t id = NovaPessoa(velumar::test::UniqueName("IdosoZero"));
    // No argument carries the new person's id. The row is expected under the person this session
    // has just registered, so NovaPessoa has to run first.
    EXPECT_EQ(Chamar("InserirAtualizarPessoaIdoso", {0, 900.0, "", "D", "T", "O", "I", 1, 47848, "Parcial"}),
              json::value(true));
    // A date column read directly comes back as day/month/year. The tests that wrap dates in
    // CONCAT get the database's year-month-day text instead.
    EXPECT_EQ(Valor("SELECT Vencimento FROM VRK.PessoaIdoso WHERE Pessoa_Id = " + std::to_string(id)), "31/12/2030");
}

TEST_F(PessoaBeneficioTest, YoungDatesAreTheSameWhetherInsertedOrUpdated) {
    const int32_t id = NovaPessoa(velumar::test::UniqueName("Jovem"));
    const std::string w = " FROM VRK.PessoaJovem WHERE Pessoa_Id = " + std::to_string(id);
    // 2027-03-04 10:30 and 2028-03-04 23:59.
    EXPECT_EQ(Chamar("InserirAtualizarPessoaJovem", {id, "NIS1", 46450.4375, 46816.999}), json::value(true));
    const std::string inserido = Valor("SELECT CONCAT(DataEmissao, ' ', DataVencto)" + w);
    // The time of day is dropped, not rounded: 46816.999 is almost midnight and still gives
    // 2028-03-04, not the 5th.
    EXPECT_EQ(inserido, "2027-03-04 2028-03-04");
    EXPECT_EQ(Chamar("InserirAtualizarPessoaJovem", {id, "NIS2", 46450.4375, 46816.999}), json::value(true));
    EXPECT_EQ(Valor("SELECT CONCAT(DataEmissao, ' ', DataVencto)" + w), inserido);
    // Shows that the second call really wrote, so the equal dates above are not just the first
    // call's row left untouched.
    EXPECT_EQ(Valor("SELECT NISNumero" + w), "NIS2");
    EXPECT_EQ(Contar("SELECT Id" + w), 1);
}

TEST_F(PessoaBeneficioTest, FreePassFormNumbers) {
    // A random company code makes it unlikely that tickets from another run raise the first number
    // expected here.
    const std::string empresa = "E" + NovoCPF().substr(0, 4);
    auto bilhete = [&](const std::string& numero) {
        platform::Query q(db.get());
        q.SetSQL("INSERT INTO DaROD.MSGPA50 (Codigo, Modelo, Serie, Bilhete) VALUES (:C, '     PASSE', '  S/N', :B)");
        q.ParamByName("C").SetAsString(empresa);
        q.ParamByName("B").SetAsString(numero);
        q.ExecSQL();
    };
    // The pass number is brought to six digits and followed by a four-digit sequence: "12345"
    // becomes "012345", and with no ticket stored the sequence starts at 0001.
    EXPECT_EQ(Chamar("GerarNumeroPasse", {empresa, "12345"}), json::value("0123450001"));
    bilhete("0123450041");
    // The sequence continues from the highest stored ticket of the same company and pass, 0041,
    // not from the number answered before, which was never stored.
    EXPECT_EQ(Chamar("GerarNumeroPasse", {empresa, "12345"}), json::value("0123450042"));
    // A longer pass number keeps its last six digits, "345678".
    EXPECT_EQ(Chamar("GerarNumeroPasse", {empresa, "9912345678"}), json::value("3456780001"));
    // A wildcard in the pass number matches only itself.
    EXPECT_EQ(Chamar("GerarNumeroPasse", {empresa, "1234_"}), json::value("01234_0001"));
    bilhete("0123459999");
    // After 9999 a fifth digit would not fit the sequence, so the call fails instead of wrapping
    // around.
    EXPECT_EQ(Erro("GerarNumeroPasse", {empresa, "12345"}), "Numeração de bilhetes esgotada para o passe 012345.");
}

// A pass's situations and companions are written once each.
TEST_F(PessoaBeneficioTest, PassSituationsAndCompanionsAreWrittenOnce) {
    const int32_t id = NovoPasse(true);
    const std::string passe = std::to_string(id);
    Chamar("IncluirSituacao", {id, kUsuario, "Normal", "a"});
    // Only the situation decides whether this is a repeat; the different note "b" does not make it
    // a new one.
    Chamar("IncluirSituacao", {id, kUsuario, "NORMAL", "b"});
    Chamar("InserePessoaPasseAcompanhante", {id, "Rita", "RG 1"});
    Chamar("InserePessoaPasseAcompanhante", {id, "Rita", "RG 1"});
    EXPECT_EQ(Contar("SELECT Id FROM VRK.PessoaPasseSituacao WHERE PessoaPasse_Id = " + passe), 1);
    EXPECT_EQ(Contar("SELECT Id FROM VRK.PessoaPasseAcompanhante WHERE PessoaPasse_Id = " + passe), 1);
    EXPECT_FALSE(Erro("IncluirSituacao", {id, 1, "Suspenso", ""}).empty());

}

// Companions a pass lists are bounded by the setting, added only to a pass the counter's
// agency (0001) may use, and never to a pass id that names no pass. The demo agency 0045
// (id 2202) stands for another agency of the same state.
TEST_F(PessoaBeneficioTest, CompanionsAreBoundedAndOnlyOnAPassTheAgencyMayUse) {
    Parametros.Definir("LimiteAcompanhantesPorPasse", "2");
    const int32_t livre = NovoPasse(true);
    const int32_t outraAgencia = NovoPasse(false, 2202);
    const int32_t nenhum = 2000000000;
    struct Caso {
        const char* nome;
        int32_t passe;
        const char* acompanhante;
        // The exact error text expected; empty means the call must succeed.
        std::string erro;
    };
    // The order matters, because the cases share one pass: Ana and Bia fill the limit of 2 before
    // Caio is refused. Bia again still succeeds, so a companion already listed must be recognised
    // before the limit is applied.
    const std::vector<Caso> casos = {
        {"primeiro", livre, "Ana", ""},
        {"o mesmo outra vez", livre, "Ana", ""},
        {"segundo", livre, "Bia", ""},
        {"além do limite", livre, "Caio", "O passe " + std::to_string(livre) + " já tem 2 acompanhantes, o máximo permitido."},
        {"um já listado, no limite", livre, "Bia", ""},
        {"passe de outra agência", outraAgencia, "Ana",
         "O passe " + std::to_string(outraAgencia) + " não pode ser usado na agência 0001."},
        {"passe que não existe", nenhum, "Ana", "Passe 2000000000 não encontrado."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(Erro("InserePessoaPasseAcompanhante", {c.passe, c.acompanhante, std::string("RG ") + c.acompanhante}),
                  c.erro);
    }
    auto nomes = [&](int32_t passe) {
        // GROUP_CONCAT over no rows gives NULL; IFNULL turns it into an empty text so that a pass
        // without companions compares as "".
        return Valor("SELECT IFNULL(GROUP_CONCAT(Nome ORDER BY Nome), '') FROM VRK.PessoaPasseAcompanhante WHERE "
                     "PessoaPasse_Id = " + std::to_string(passe));
    };
    EXPECT_EQ(nomes(livre), "Ana,Bia");
    EXPECT_EQ(nomes(outraAgencia), "");
    EXPECT_EQ(nomes(nenhum), "");
    // Without the setting the default bound holds.
    Parametros.Definir("LimiteAcompanhantesPorPasse", "");
    const int32_t outro = NovoPasse(true);
    // A0 to A4 share the document "RG" and still count as five companions, since their names
    // differ.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Erro("InserePessoaPasseAcompanhante", {outro, "A" + std::to_string(i), "RG"}), "");
    EXPECT_EQ(Erro("InserePessoaPasseAcompanhante", {outro, "A5", "RG"}),
              "O passe " + std::to_string(outro) + " já tem 5 acompanhantes, o máximo permitido.");
}

TEST_F(PessoaBeneficioTest, StudentPacketRegistersTheFiveTablesTogether) {
    const std::string cpf = Mascara(NovoCPF());
    auto pacote = [&](int32_t usuario, const std::string& cie) {
        // Id 0 asks for a new person. The RG is two blanks, to see how a blank document is stored.
        return PacoteEstudante(0, "Estudante " + cpf, usuario, cie, cpf, "  ", 38000);
    };
    // Someone else's user in the packet is refused before anything is written.
    EXPECT_FALSE(Erro("InserirAtualizarDadosEstudante", {pacote(1, "CIE-1")}).empty());
    EXPECT_EQ(PessoaDoCPF(cpf), 0);
    // A student card too long for its column fails after the person was written: nothing stays.
    EXPECT_FALSE(Erro("InserirAtualizarDadosEstudante", {pacote(kUsuario, std::string(40, 'C'))}).empty());
    // Searched by name, which contains the CPF, so a person row left without its PessoaFisica row
    // would still be found.
    EXPECT_EQ(Contar("SELECT Id FROM VRK.Pessoa WHERE Nome = 'Estudante " + cpf + "'"), 0);

    EXPECT_EQ(Chamar("InserirAtualizarDadosEstudante", {pacote(kUsuario, "CIE-1")}), json::value(true));
    const int32_t id = PessoaDoCPF(cpf);
    ASSERT_GT(id, 0);
    const std::string i = std::to_string(id);
    // The packet sends an empty NomeUsual, and the person's name takes its place.
    EXPECT_EQ(Valor("SELECT CONCAT(NomeUsual, '/', eCliente) FROM VRK.Pessoa WHERE Id = " + i),
              "Estudante " + cpf + "/0");
    // The packet's expiry, serial date 46418, is 2027-01-31.
    EXPECT_EQ(Valor("SELECT CONCAT(CIENumero, ' ', DataVencto) FROM VRK.PessoaEstudante WHERE Pessoa_Id = " + i),
              "CIE-1 2027-01-31");
    // The blank RG is stored as NULL, not as blanks.
    EXPECT_EQ(Valor("SELECT IFNULL(RG, 'nulo') FROM VRK.PessoaFisica WHERE Pessoa_Id = " + i), "nulo");
    EXPECT_EQ(Valor("SELECT CONCAT(Localidade_Id, '/', Numero) FROM VRK.PessoaEndereco WHERE Tipo = 'Residencial' "
                    "AND Pessoa_Id = " + i),
              "2202/12");
    // The packet carries no situation; the registration adds this one itself.
    EXPECT_EQ(Valor("SELECT CONCAT(Situacao, '/', Obs) FROM VRK.PessoaSituacao WHERE Pessoa_Id = " + i),
              "Normal/Cadastro simplificado");
    auto p = PacoteDe(Chamar("CarregarDadosEstudanteDlg", {cpf, "Residencial"}));
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, "EntidadeEstudantil_NomeUsual").AsString(), "UniDemo");
}

}  // namespace
