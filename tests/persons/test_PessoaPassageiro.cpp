// A customer's passenger list and the passenger-data writers end to end: duplicates by
// name or CPF, empty CPF and phone stored as NULL, values kept or cleared by each writer,
// the scoring of the newer writer, and its acting agent bound to the session.
#include <string>

#include <gtest/gtest.h>

#include "PessoaTeste.h"

namespace {

using namespace pessoatest;

// Each test puts its starting rows in with plain SQL, runs one server method through Chamar or
// Erro, and reads the tables back with Valor or Contar. Erro gives the message of a refused call
// and "" for an accepted one, so it serves both outcomes.
class PessoaPassageiroTest : public PessoaTest {
protected:
    // The id has to be read right after the insert on the same connection, because a later insert
    // would replace it. Callers that add child rows ignore the result.
    int64_t Inserir(const std::string& sql) {
        db->ExecSQL(sql);
        return int64_t(db->LastInsertId());
    }
    // A customer with a physical-person row and a residential address at São Paulo.
    int64_t NovoCliente() {
        // The two phones and the e-mail are the old values the writer tests compare against. The
        // newer writer's test sends 11990001111 again to show an unchanged phone, so a change here
        // must be repeated there.
        const int64_t id = Inserir(
            "INSERT INTO VRK.Pessoa (Nome, Telefone1, Telefone3, eMailWeb, Tipo, eCliente) VALUES ('Cliente "
            "Passageiro', '1130001111', '11990001111', 'cliente@exemplo.com.br', 'Fisica', 1)");
        // Each customer gets a new CPF, so two customers in one test do not clash. RG, Sexo and
        // DataNascimento are fixed, since later tests expect them to be kept, cleared or left
        // unscored.
        Inserir("INSERT INTO VRK.PessoaFisica (Pessoa_Id, CPF, RG, Sexo, DataNascimento) VALUES (" + std::to_string(id) +
                ", '" + Mascara(NovoCPF()) + "', 'RG-ANTIGO', 'Feminino', '1980-01-02')");
        // The starting locality is 2201; the newer writer's test moves it to 2202 and expects one
        // Alterar item for that.
        Inserir("INSERT INTO VRK.PessoaEndereco (Pessoa_Id, Tipo, Localidade_Id) VALUES (" + std::to_string(id) +
                ", 'Residencial', 2201)");
        return id;
    }
    // Id 0 asks for a new entry and an existing Id for a change to that entry. The fields that are
    // not parameters stay the same in every call, so cases differ just in name, CPF and phone.
    static json::object Passageiro(int64_t id, int64_t cliente, const std::string& nome, const std::string& cpf,
                                   const std::string& telefone = "") {
        return json::object{{"Id", id},        {"Pessoa_Id", cliente}, {"Nome", nome},       {"DocumentoTipo", "RG"},
                            {"DocumentoNumero", "1"}, {"CPF", cpf},     {"Telefone", telefone}, {"Sexo", "Feminino"},
                            {"GrauRelacionamento", "Filha"}, {"Brasileiro", true}, {"DataNascimento", "2001-02-03"}};
    }
    // The passenger packet as the sale screen sends it: one record of text fields.
    static std::string Pacote(const std::vector<std::pair<std::string, std::string>>& campos) {
        std::vector<platform::PacketField> defs;
        std::vector<platform::Variant> linha;
        // Definitions and values are filled in the same pass, which keeps value i under field i.
        // An empty string still makes a field, and that is how the tests send a cleared input.
        for (const auto& [nome, valor] : campos) {
            platform::PacketField f;
            f.Name = nome;
            f.Size = 100;
            defs.push_back(f);
            linha.push_back(platform::Variant(valor));
        }
        platform::DataPacket p(defs);
        p.AppendRow(linha);
        return p.ToXml();
    }
    static json::object ComoVariant(const std::string& xml) { return json::object{{"packet", xml}}; }
};

TEST_F(PessoaPassageiroTest, DuplicatesByNameOrCpf) {
    const int64_t cliente = NovoCliente();
    const std::string cpf = Mascara(NovoCPF());
    Chamar("InsereAlteraPassageiro", {Passageiro(0, cliente, "Joana", cpf)});
    // The query names no passenger, so it gives the right id only while this customer has a single
    // entry. It must stay before the later inserts.
    const std::string id = Valor("SELECT Id FROM VRK.PessoaPassageiro WHERE Pessoa_Id = " + std::to_string(cliente));
    struct Caso {
        const char* nome;
        std::string cpf;
        const char* erro;
    };
    // The last case matches on both name and CPF and expects the CPF message, so that one takes
    // precedence. The second shows that an empty CPF does not switch off the name check.
    for (const Caso& c : {Caso{"Joana", Mascara(NovoCPF()), "Já existe um cadastro com este nome!"},
                          Caso{"Joana", "", "Já existe um cadastro com este nome!"},
                          Caso{"Outra", cpf, "Já existe um cadastro com este CPF!"},
                          Caso{"Joana", cpf, "Já existe um cadastro com este CPF!"}}) {
        SCOPED_TRACE(std::string(c.nome) + " " + c.cpf);
        EXPECT_EQ(Erro("InsereAlteraPassageiro", {Passageiro(0, cliente, c.nome, c.cpf)}), c.erro);
    }
    // Another customer's list is apart; the entry itself passes its own check.
    EXPECT_EQ(Erro("InsereAlteraPassageiro", {Passageiro(0, NovoCliente(), "Joana", cpf)}), "");
    // The same name and CPF are accepted here because the entry's own Id is sent, so the duplicate
    // check leaves that row out. The new phone 1133 lets the next line prove that the change was
    // stored.
    EXPECT_EQ(Erro("InsereAlteraPassageiro", {Passageiro(std::stoll(id), cliente, "Joana", cpf, "1133")}), "");
    EXPECT_EQ(Valor("SELECT Telefone FROM VRK.PessoaPassageiro WHERE Id = " + id), "1133");

    // Without CPF and phone: NULL, so two such entries do not collide on CPF.
    Chamar("InsereAlteraPassageiro", {Passageiro(0, cliente, "Sem Documento", "  ")});
    // The name must differ from the previous one, or the name check would refuse the entry before
    // the empty CPF could be tested.
    Chamar("InsereAlteraPassageiro", {Passageiro(0, cliente, "Sem Documento 2", "")});
    // A count of 2 covers both inputs: the CPF of two blanks and the empty one each end as NULL,
    // not as text.
    EXPECT_EQ(Contar("SELECT Id FROM VRK.PessoaPassageiro WHERE CPF IS NULL AND Telefone IS NULL AND Pessoa_Id = " +
                     std::to_string(cliente)),
              2);
    Chamar("ExcluirPassageiro", {std::stoi(id)});
    EXPECT_EQ(Valor("SELECT Id FROM VRK.PessoaPassageiro WHERE Id = " + id), "<none>");
}

TEST_F(PessoaPassageiroTest, FirstWriterKeepsEmptyFieldsButClearsTheDocument) {
    const int64_t cliente = NovoCliente();
    Chamar("GravarDadosPassageiro", {ComoVariant(Pacote({{"Pessoa_Id", std::to_string(cliente)},
                                                         {"Passageiro_Nome", "Nome Novo"},
                                                         {"Passageiro_Telefone", ""},
                                                         {"Passageiro_Celular", "11990002222"},
                                                         {"Passageiro_RG", ""}}))});
    // CONCAT_WS skips NULL arguments, so a phone cleared to NULL would shorten the text to "Nome
    // Novo/11990002222". The full text proves that the empty phone left 1130001111 in place.
    EXPECT_EQ(Valor("SELECT CONCAT_WS('/', Nome, Telefone1, Telefone3) FROM VRK.Pessoa WHERE Id = " +
                    std::to_string(cliente)),
              "Nome Novo/1130001111/11990002222");
    // The same packet's empty RG is written, replacing RG-ANTIGO, unlike the empty phone above.
    EXPECT_EQ(Valor("SELECT RG FROM VRK.PessoaFisica WHERE Pessoa_Id = " + std::to_string(cliente)), "");
}

TEST_F(PessoaPassageiroTest, NewerWriterClearsEmptyFieldsAndScoresTheChange) {
    const int64_t cliente = NovoCliente();
    // The packet mixes three kinds of field: changed (phone, locality), equal to the stored value
    // (mobile, RG, birth date) and empty (name, e-mail, gender). Equal ones must produce no
    // scoring item; changed ones score 1 and empty ones score 0 as removed.
    Chamar("GravarDadosPassageiro_New",
           {ComoVariant(Pacote({{"Pessoa_Id", std::to_string(cliente)},
                                {"Passageiro_Nome", ""},
                                {"Passageiro_Telefone", "1130009999"},
                                {"Passageiro_Celular", "11990001111"},
                                {"Passageiro_Email", ""},
                                {"Passageiro_RG", "RG-ANTIGO"},
                                {"Passageiro_DataNascimento", "1980-01-02"},
                                {"Passageiro_Genero", ""},
                                {"Passageiro_Localidade_Id", "2202"}})),
            Sessao()});
    // IFNULL is needed because CONCAT_WS would silently drop a NULL e-mail. The empty name is
    // kept, while the empty e-mail becomes NULL.
    EXPECT_EQ(Valor("SELECT CONCAT_WS('/', Nome, Telefone1, Telefone3, IFNULL(eMailWeb, 'NULL')) FROM VRK.Pessoa "
                    "WHERE Id = " + std::to_string(cliente)),
              "Cliente Passageiro/1130009999/11990001111/NULL");
    EXPECT_EQ(Valor("SELECT CONCAT_WS('/', RG, Sexo, DataNascimento) FROM VRK.PessoaFisica WHERE Pessoa_Id = " +
                    std::to_string(cliente)),
              "RG-ANTIGO/Feminino/1980-01-02");
    EXPECT_EQ(Valor("SELECT Localidade_Id FROM VRK.PessoaEndereco WHERE Pessoa_Id = " + std::to_string(cliente)),
              "2202");
    // Nome and Sexo empty in the packet: scored as removed, though the writer kept them.
    EXPECT_EQ(Itens(int32_t(cliente)), (std::vector<std::string>{"Nome/Remover/0", "Telefone/Alterar/1",
                                                                  "Email/Remover/0", "Sexo/Remover/0",
                                                                  "Localidade_Id/Alterar/1"}));
    // The expected user and agency are the ones the default Sessao() stands for, which ties the
    // scoring row to the session passed in the call.
    EXPECT_EQ(Valor("SELECT CONCAT(Agente_Id, '/', Agencia_Id) FROM VRK.CadastroClientePontuacao WHERE Cliente_Id = " +
                    std::to_string(cliente)),
              std::to_string(kUsuario) + "/" + std::to_string(kAgencia));
}

TEST_F(PessoaPassageiroTest, NewerWriterForAnUnknownPersonOnlyScores) {
    // This person has no phone and no VRK.PessoaFisica row, so neither value sent has an old one
    // to replace. Both therefore count as Inserir with 1 point, not as Alterar.
    const int64_t ninguem = Inserir("INSERT INTO VRK.Pessoa (Nome) VALUES ('Sem pessoa física')");
    Chamar("GravarDadosPassageiro_New",
           {ComoVariant(Pacote({{"Pessoa_Id", std::to_string(ninguem)},
                                {"Passageiro_Telefone", "1130007777"},
                                {"Passageiro_RG", "RG-1"}})),
            Sessao()});
    EXPECT_EQ(Itens(int32_t(ninguem)), (std::vector<std::string>{"Telefone/Inserir/1", "RG/Inserir/1"}));
}

TEST_F(PessoaPassageiroTest, NewerWriterActsOnlyAsTheSessionsOperator) {
    const int64_t cliente = NovoCliente();
    const std::string pacote = Pacote({{"Pessoa_Id", std::to_string(cliente)}, {"Passageiro_Telefone", "1"}});
    // One part of the session differs in each call: first the user, then the second value. Either
    // mismatch alone must be refused; the wording of the message is left open.
    EXPECT_FALSE(Erro("GravarDadosPassageiro_New", {ComoVariant(pacote), Sessao(kUsuario + 1)}).empty());
    EXPECT_FALSE(Erro("GravarDadosPassageiro_New", {ComoVariant(pacote), Sessao(kUsuario, 2203)}).empty());
    // Had either refused call written anything, the phone would now be "1". The old number shows
    // that the refusal comes before the write.
    EXPECT_EQ(Valor("SELECT Telefone1 FROM VRK.Pessoa WHERE Id = " + std::to_string(cliente)), "1130001111");
}

}  // namespace
