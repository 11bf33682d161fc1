// The person registry writers end to end: the session's last inserted person, the NULL
// rules of the physical-person and address writers, the quick passenger registration,
// the scoring writer over the wire and the bound look-up of an employee's code.
#include <string>

#include <gtest/gtest.h>

#include "PessoaTeste.h"

namespace {

using namespace pessoatest;

// Calls the person writers through an RPC client and then reads the tables with plain SQL, so a
// test checks both the answer and the stored rows. Which client makes a call matters: a detail
// writer given person 0 writes for the person last inserted in that client's session, so
// NovaPessoa has to run first on the same client.
class PessoaCadastroTest : public PessoaTest {
protected:
    // InserirAtualizarPessoa of a new person on that client; the id it answers.
    int32_t NovaPessoa(velumar::test::RpcClient& c, const std::string& nome) {
        // 999999999 in the id position asks for a new person, and the first out parameter brings
        // back the real key. An existing id there updates that person instead.
        auto r = Chamar(c, "InserirAtualizarPessoa",
                        {999999999, nome, nome, "", "", "", "", "", "Fisica", 0, 0, 0, 1, 0, 0});
        EXPECT_EQ(r.Result, json::value(true));
        return int32_t(r.Out.at(0).as_int64());
    }
};

TEST_F(PessoaCadastroTest, ZeroMeansThePersonThisSessionInserted) {
    const std::string nome = velumar::test::UniqueName("Ultima");
    const int32_t minha = NovaPessoa(Pdv, nome);
    EXPECT_NE(minha, 999999999);
    EXPECT_EQ(Valor("SELECT Nome FROM VRK.Pessoa WHERE Id = " + std::to_string(minha)), nome);

    // Another session inserts after us: our detail writers still write for our person.
    velumar::test::RpcClient outro;
    Conectar(outro);
    const int32_t dele = NovaPessoa(outro, nome + "-outro");
    // The other person must be the newer one. Otherwise a writer that took the newest person of
    // the table, instead of the session's, would still pass the checks below.
    ASSERT_GT(dele, minha);
    const std::string cpf = Mascara(NovoCPF());
    EXPECT_EQ(Chamar("InserirAtualizarPessoaFisica", {"", cpf, "RG", 40000.0, "Feminino", 0}), json::value(true));
    EXPECT_EQ(Valor("SELECT Pessoa_Id FROM VRK.PessoaFisica WHERE CPF = '" + cpf + "'"), std::to_string(minha));
    const std::string cnpj = "J" + NovoCPF();
    EXPECT_EQ(Chamar(outro, "InserirAtualizarPessoaJuridica", {0, cnpj, "IE"}).Result, json::value(true));
    EXPECT_EQ(Valor("SELECT Pessoa_Id FROM VRK.PessoaJuridica WHERE CNPJ = '" + cnpj + "'"),
              std::to_string(dele));

    // A session that inserted nobody, and one whose last call updated, write nothing.
    velumar::test::RpcClient novo;
    Conectar(novo);
    const std::string cpf2 = Mascara(NovoCPF());
    // This client never inserted a person, so 0 names no one and the writer answers false.
    EXPECT_EQ(Chamar(novo, "InserirAtualizarPessoaFisica", {"", cpf2, "RG", 40000.0, "Feminino", 0}).Result,
              json::value(false));
    EXPECT_EQ(Chamar(novo, "InserirPessoaSituacao", {kUsuario, 0, "", "Normal", 46000.0, 0.5, "x"}).Result,
              json::value(false));
    // A real id makes this an update, and after it the session no longer has a last inserted
    // person: the address call with 0 below answers false, even though this client inserted dele
    // earlier.
    auto r = Chamar(outro, "InserirAtualizarPessoa", {dele, nome, nome, "", "", "", "", "", "Fisica", 0, 0, 0, 1, 0, 0});
    EXPECT_EQ(r.Out.at(0), json::value(dele));
    EXPECT_EQ(Chamar(outro, "InserirAtualizarPessoaEndereco",
                     {0, "", 0, 0, 0, 0, 0, 2201, 0, 5, 0, "", "Rua " + cpf2, "", "", "Residencial"})
                  .Result,
              json::value(false));
    EXPECT_EQ(Contar("SELECT Id FROM VRK.PessoaFisica WHERE CPF = '" + cpf2 + "' OR Pessoa_Id = 0"), 0);
    EXPECT_EQ(Contar("SELECT Id FROM VRK.PessoaEndereco WHERE Logradouro = 'Rua " + cpf2 + "'"), 0);
    EXPECT_EQ(Contar("SELECT Id FROM VRK.PessoaSituacao WHERE Pessoa_Id = 0"), 0);
    novo.Close();
    outro.Close();
}

TEST_F(PessoaCadastroTest, PhysicalPersonNullRulesApplyOnlyForAGivenPerson) {
    // A day count from 30/12/1899. The writer stores null for this date when the person is given,
    // and the plain date when the person is 0.
    const double semData = 32508;  // 31/12/1988
    struct Caso {
        bool pessoaDada;
        const char* cpf;
        const char* rg;
        const char* sexo;
        const char* data;
    };
    // With the person given, empty CPF and RG become null and an empty sex becomes 'Não
    // informado'. With 0 the same input is stored as it came, empty strings included.
    for (const Caso& c : {Caso{true, "<null>", "<null>", "Não informado", "<null>"},
                          Caso{false, "", "", "", "1988-12-31"}}) {
        SCOPED_TRACE(c.pessoaDada);
        const int32_t id = NovaPessoa(Pdv, velumar::test::UniqueName("Nulos"));
        // Both cases send the same values and differ only in the person. NovaPessoa has just run
        // on this session, so 0 also leads to id and one query serves both.
        EXPECT_EQ(Chamar("InserirAtualizarPessoaFisica", {"", "", "", semData, "", c.pessoaDada ? id : 0}),
                  json::value(true));
        const std::string w = " FROM VRK.PessoaFisica WHERE Pessoa_Id = " + std::to_string(id);
        EXPECT_EQ(Valor("SELECT CPF" + w), c.cpf);
        EXPECT_EQ(Valor("SELECT RG" + w), c.rg);
        EXPECT_EQ(Valor("SELECT Sexo" + w), c.sexo);
        EXPECT_EQ(Valor("SELECT DATE_FORMAT(DataNascimento, '%Y-%m-%d')" + w), c.data);
    }
}

TEST_F(PessoaCadastroTest, AddressOfAPassengerKeepsStoredValuesAndRefusesAWordAsNumber) {
    const int32_t id = NovaPessoa(Pdv, velumar::test::UniqueName("Endereco"));
    auto pessoa = [&](const char* numero, const char* cep) {
        return json::object{{"Id", id},
                            {"Endereco", json::object{{"Localidade_Id", 2202}, {"Numero", numero}, {"CEP", cep}}}};
    };
    EXPECT_EQ(Erro("InserirAtualizarPessoaEndereco_New", {pessoa("S/N", ""), "Residencial"}),
              "'S/N' não é um valor inteiro válido");
    EXPECT_EQ(Chamar("InserirAtualizarPessoaEndereco_New", {pessoa("15", "01001-000"), "Residencial"}),
              json::value(true));
    // Blank fields mean no change: after this second write the row still has 15 and 01001-000 from
    // the one before.
    EXPECT_EQ(Chamar("InserirAtualizarPessoaEndereco_New", {pessoa("", ""), "Residencial"}), json::value(true));
    const std::string w = " FROM VRK.PessoaEndereco WHERE Pessoa_Id = " + std::to_string(id);
    EXPECT_EQ(Valor("SELECT Numero" + w), "15");
    EXPECT_EQ(Valor("SELECT CEP" + w), "01001-000");
    EXPECT_EQ(Valor("SELECT Logradouro" + w), "<null>");
    EXPECT_EQ(Valor("SELECT Localidade_Id" + w), "2202");
    // Id 0 gets false, even though this session has inserted a person.
    EXPECT_EQ(Chamar("InserirAtualizarPessoaEndereco_New", {json::object{{"Id", 0}}, "Residencial"}),
              json::value(false));
}

TEST_F(PessoaCadastroTest, QuickPassengerKeepsOnePhysicalRowAndActsOnlyAsThePrincipal) {
    const std::string cpf = Mascara(NovoCPF());
    json::object p{{"Id", 0},           {"Nome", "Passageiro " + cpf}, {"CPF_CNPJ", cpf}, {"Situacao", "Normal"},
                   {"Usuario_Id", kUsuario}, {"Agencia_Id", kAgencia},  {"eCliente", 1}};
    Chamar("InserirPessoaPassageiro", {p});
    const int32_t id = PessoaDoCPF(cpf);
    ASSERT_GT(id, 0);
    p["Id"] = id;
    p["Nome"] = "Passageiro renomeado " + cpf;
    Chamar("InserirPessoaPassageiro", {p});
    EXPECT_EQ(Contar("SELECT Id FROM VRK.PessoaFisica WHERE Pessoa_Id = " + std::to_string(id)), 1);
    // Each accepted call adds one status row, so the creation and the renaming give 2, while the
    // physical row stays single.
    EXPECT_EQ(Contar("SELECT Id FROM VRK.PessoaSituacao WHERE Obs = 'Cadastro simplificado' AND Pessoa_Id = " +
                     std::to_string(id)),
              2);
    EXPECT_EQ(Valor("SELECT Nome FROM VRK.Pessoa WHERE Id = " + std::to_string(id)), "Passageiro renomeado " + cpf);

    // Someone else's user or agency is refused before anything is written.
    for (const auto& [campo, valor] : {std::pair{"Usuario_Id", 1}, std::pair{"Agencia_Id", 2202}}) {
        SCOPED_TRACE(campo);
        // A fresh copy each time, so only one of the two is wrong: user 1 with the caller's
        // agency, then the caller's user with agency 2202.
        json::object outro = p;
        outro["Id"] = 0;
        // A document no other row should have, so a count of 0 afterwards shows that the refused
        // call stored no physical person.
        outro["CPF_CNPJ"] = cpf + "x";
        outro[campo] = valor;
        EXPECT_FALSE(Erro("InserirPessoaPassageiro", {outro}).empty());
        EXPECT_EQ(Contar("SELECT Id FROM VRK.PessoaFisica WHERE CPF = '" + cpf + "x'"), 0);
    }
}

TEST_F(PessoaCadastroTest, ScoringEventOverTheWireIsStoredWholeOrNotAtAll) {
    const int32_t id = NovaPessoa(Pdv, velumar::test::UniqueName("Pontos"));
    auto pacote = [](std::vector<std::pair<std::string, bool>> linhas, const std::string& acao) {
        std::vector<platform::PacketField> f(4);
        f[0].Name = "CadastroClientePontuacao_Id";
        f[0].Type = platform::FieldType::Integer;
        f[1].Name = "Campo";
        f[1].Size = 100;
        f[2].Name = "Acao";
        // Size 100 in the packet leaves room for the 60-letter action below, so it is the table's
        // column that refuses it.
        f[2].Size = 100;
        f[3].Name = "Preenchido";
        f[3].Type = platform::FieldType::Boolean;
        platform::DataPacket p(f);
        for (auto& [campo, preenchido] : linhas)
            p.AppendRow({platform::Variant(), platform::Variant(campo), platform::Variant(acao),
                         platform::Variant(preenchido)});
        return json::object{{"packet", p.ToXml()}};
    };
    json::object cliente{{"Id", id}, {"Usuario_Id", kUsuario}, {"Agencia_Id", kAgencia}, {"TipoCadastro", "Alteração"}};
    Chamar("InserirPontuacaoCadastroCliente", {cliente, pacote({{"Nome", true}, {"Email", false}}, "Alterar")});
    EXPECT_EQ(Itens(id), (std::vector<std::string>{"Nome/Alterar/1", "Email/Alterar/0"}));

    // An action too long for its column fails the second item: the event goes with it.
    const std::string longa(60, 'A');
    EXPECT_FALSE(Erro("InserirPontuacaoCadastroCliente", {cliente, pacote({{"Nome", true}}, longa)}).empty());
    // The 1 is the event of the first call; the failed one left no event row without items.
    EXPECT_EQ(Contar("SELECT Id FROM VRK.CadastroClientePontuacao WHERE Cliente_Id = " + std::to_string(id)), 1);

    json::object alheio = cliente;
    alheio["Usuario_Id"] = 1;
    EXPECT_FALSE(Erro("InserirPontuacaoCadastroCliente", {alheio, pacote({}, "Inserir")}).empty());
    cliente["Id"] = 0;
    Chamar("InserirPontuacaoCadastroCliente", {cliente, pacote({}, "Inserir")});
}

TEST_F(PessoaCadastroTest, LookupsOfAnEmployeeAndACustomerBindWhatTheCallerTypes) {
    // Pasted into the SQL text, the first code would make the condition true and could match an
    // employee. The answer 0, the same as for an unknown code, shows it was compared as a plain
    // value.
    for (const char* codigo : {"x' OR '1'='1", "nenhum"}) EXPECT_EQ(Chamar("Funcionario_Id", {codigo}), json::value(0));
    auto r = Chamar(Pdv, "InformarCliente", {6002});
    EXPECT_EQ(r.Out, (json::array{"Transportes Demonstração Ltda", "1140040000", "45.997.418/0001-53"}));
    // An unknown customer gives three empty strings, neither nulls nor an error.
    r = Chamar(Pdv, "InformarCliente", {-1});
    EXPECT_EQ(r.Out, (json::array{"", "", ""}));
}

TEST_F(PessoaCadastroTest, HandlersAndInternalStepsAreNotRemote) {
    for (const char* metodo : {"DSServerModuleCreate", "DSServerModuleDestroy", "OnCreate", "OnDestroy",
                               "CompararCadastroCliente", "CriarPontuacaoDataSet", "InserirPontuacaoCadastroClienteRemoto"}) {
        SCOPED_TRACE(metodo);
        // Erro gives an empty text for a call that succeeds, so each name must end in some error.
        EXPECT_NE(Erro(metodo, {}), "");
    }
    // The web platform is not bound to a principal: it may name any user.
    auto r = Rest("InserirPessoaSituacao/1/6001/x/Normal/2026-01-10/2026-01-10T12:00:00/web");
    // The path passes user 1, the same user the passenger and scoring writers refuse from a
    // terminal.
    EXPECT_EQ(r.Status, 200) << r.Corpo;
    EXPECT_NE(r.Corpo.find("true"), std::string::npos) << r.Corpo;
}

}  // namespace
