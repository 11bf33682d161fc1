// The simplified registration end to end, both versions: a new customer and its scoring
// rows, the comparison of an alteration (rows, changed flag, LGPD lines), the web
// customer's e-mail, the legal person's residential address, and whole rollbacks when a
// writer fails, a person kind is unknown or the caller is not the principal.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PessoaTeste.h"

namespace {

using namespace pessoatest;

// Calls the two versions of the registration service through Pdv and then reads the VRK tables
// back with SQL, so each test checks stored rows as well as the reply. Registrar hides the
// differences between the versions, Eventos counts a person's scoring events and UltimoLog reads
// one column of the newest log row. A test normally registers a customer, keeps the Id, sends the
// same object again with TipoCadastro set to "Alteração" and compares what was added. Fresh
// documents from NovoCPF also go into the names, so lookups find the row of this test alone.
class PessoaSimplificadaTest : public PessoaTest {
protected:
    // Registers the customer with that version; the object it returns.
    json::object Registrar(const json::object& pessoa, bool v2) {
        // V2 takes the session as a second argument, while the first version receives the customer
        // object alone.
        auto r = v2 ? Chamar(Pdv, "InserirAtualizarPessoaSimplificadaV2", {pessoa, Sessao()})
                    : Chamar(Pdv, "InserirAtualizarPessoaSimplificada", {pessoa});
        // The reply may carry its values under a "fields" member or directly; both shapes are
        // reduced to the plain object, so callers read Id in the same way.
        const json::value& o = r.Out.at(0);
        return o.as_object().contains("fields") ? o.at("fields").as_object() : o.as_object();
    }
    // Callers compare this count before and after a call, because a customer gathers one more
    // event with each scored alteration.
    int Eventos(int32_t id) {
        return Contar("SELECT Id FROM VRK.CadastroClientePontuacao WHERE Cliente_Id = " + std::to_string(id));
    }
    // The column name is pasted into the SQL as it stands, so pass a literal column. Ordering by
    // Id downwards picks the row written last, which means the call under test must come just
    // before.
    std::string UltimoLog(int32_t id, const char* coluna) {
        return Valor(std::string("SELECT ") + coluna + " FROM VRK.LogSistemaLGPD WHERE Pessoa_Id = " +
                     std::to_string(id) + " ORDER BY Id DESC LIMIT 1");
    }
};

TEST_F(PessoaSimplificadaTest, NewPhysicalCustomerIsOneRegistrationWithNineInsertRows) {
    const std::string cpf = Mascara(NovoCPF());
    json::object p = Cliente("Maria " + cpf, cpf);
    // Genero is emptied so that the stored sex has to come from somewhere other than the form.
    p["Genero"] = "";
    const json::object r = Registrar(p, false);
    const int32_t id = int32_t(r.at("Id").as_int64());
    ASSERT_GT(id, 0);
    EXPECT_EQ(r.at("TipoCadastro"), json::value("Cadastro"));
    EXPECT_EQ(PessoaDoCPF(cpf), id);
    const std::string i = std::to_string(id);
    EXPECT_EQ(Valor("SELECT eCliente FROM VRK.Pessoa WHERE Id = " + i), "1");
    EXPECT_EQ(Contar("SELECT Id FROM VRK.PessoaFisica WHERE Pessoa_Id = " + i), 1);
    EXPECT_EQ(Valor("SELECT CONCAT(Situacao, '/', Obs) FROM VRK.PessoaSituacao WHERE Pessoa_Id = " + i),
              "Normal/Cadastro simplificado");
    // The first name taught the sex the form left empty.
    EXPECT_EQ(Valor("SELECT Sexo FROM VRK.PessoaFisica WHERE Pessoa_Id = " + i), "Feminino");
    // The comparison is exact in content and order. Sexo ends in 0 because the form brought no
    // value, even though the column was filled with Feminino.
    EXPECT_EQ(Itens(id), (std::vector<std::string>{"CPF/Inserir/1", "Nome/Inserir/1", "Telefone/Inserir/1",
                                                   "Celular/Inserir/1", "Email/Inserir/1", "Documento/Inserir/1",
                                                   "Sexo/Inserir/0", "DataNascimento/Inserir/1",
                                                   "Localidade_id/Inserir/1"}));
    EXPECT_EQ(Valor("SELECT Numero FROM VRK.PessoaEndereco WHERE Tipo = 'Residencial' AND Pessoa_Id = " + i), "10");
}

// The cases build on each other: each request starts again from base, but the database keeps what
// the previous case stored. Later cases therefore repeat Telefone 1130000002 and Genero Masculino;
// without them the base values would count as further changes. Reordering the cases breaks the
// expected "de: ... para: ..." texts.
TEST_F(PessoaSimplificadaTest, AlterationScoresEachChangedFieldFoundByDocument) {
    const std::string cpf = Mascara(NovoCPF());
    const json::object base = Cliente("Joana " + cpf, cpf);
    const int32_t id = int32_t(Registrar(base, true).at("Id").as_int64());
    const std::string i = std::to_string(id);
    struct Caso {
        const char* nome;
        std::vector<std::pair<const char*, json::value>> mudancas;
        bool v2;
        std::vector<std::string> itens;  // empty: no scoring event at all
        const char* linha;               // V2's LGPD text, or nullptr (a cleared field writes no line)
    };
    const std::vector<Caso> casos = {
        {"telefone", {{"Telefone", "1130000001"}}, false, {"Telefone/Alterar/1"}, nullptr},
        {"telefone v2", {{"Telefone", "1130000002"}}, true, {"Telefone/Alterar/1"},
         "Alterou o Telefone de: 1130000001 para: 1130000002\r\n"},
        {"sexo", {{"Telefone", "1130000002"}, {"Genero", "Masculino"}}, true, {"Sexo/Alterar/1"},
         "Alterou o Sexo de: Feminino para: Masculino\r\n"},
        // A field the form leaves empty is not carried: it keeps its value, nothing is scored.
        {"e-mail vazio", {{"Telefone", "1130000002"}, {"Genero", "Masculino"}, {"Email", ""}}, true, {}, nullptr},
        {"nada", {{"Telefone", "1130000002"}, {"Genero", "Masculino"}, {"Email", ""}}, true, {}, nullptr},
    };
    // Running total of scoring events, raised only by the cases that expect items, so it also
    // shows that the others add none.
    int eventos = Eventos(id);
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        json::object p = base;
        p["TipoCadastro"] = "Alteração";
        for (const auto& [campo, valor] : c.mudancas) p[campo] = valor;
        // Taken before the call, so that a case without changes can prove it wrote no log row.
        const int logs = Contar("SELECT Id FROM VRK.LogSistemaLGPD WHERE Pessoa_Id = " + i);
        EXPECT_EQ(Registrar(p, c.v2).at("Id"), json::value(id));
        if (c.itens.empty()) {
            EXPECT_EQ(Eventos(id), eventos);
            EXPECT_EQ(Contar("SELECT Id FROM VRK.LogSistemaLGPD WHERE Pessoa_Id = " + i), logs);
            continue;
        }
        // One alteration adds one event however many fields it touches; the fields are the items
        // of that event.
        EXPECT_EQ(Eventos(id), ++eventos);
        EXPECT_EQ(Itens(id), c.itens);
        // The log is checked only where a text is given, which leaves out the first-version case.
        if (c.linha) {
            EXPECT_EQ(UltimoLog(id, "Texto"), c.linha);
            EXPECT_EQ(UltimoLog(id, "Operacao"), "LGPD - Atualização de cadastro");
            EXPECT_EQ(UltimoLog(id, "Usuario_Id"), std::to_string(kUsuario));
        }
    }
    // The stored e-mail is still the one from base, although the last two cases sent it empty.
    EXPECT_EQ(Valor("SELECT Telefone1 FROM VRK.Pessoa WHERE Id = " + i), "1130000002");
    EXPECT_EQ(Valor("SELECT eMailWeb FROM VRK.Pessoa WHERE Id = " + i), "c@x.com");

    // The first version: a change of CEP alone marks the change but scores no field.
    json::object p = base;
    // Phone, sex and e-mail repeat the state the table left behind, so the CEP is the only
    // difference. The event count grows by one, yet the newest event has no item rows.
    p["TipoCadastro"] = "Alteração";
    p["Telefone"] = "1130000002";
    p["Genero"] = "Masculino";
    p["Email"] = "";
    p["Endereco"].as_object()["CEP"] = "02002-000";
    Registrar(p, false);
    EXPECT_EQ(Eventos(id), eventos + 1);
    EXPECT_TRUE(Itens(id).empty());
}

TEST_F(PessoaSimplificadaTest, WebCustomerKeepsItsEmailAndNewLegalPersonIsLogged) {
    const std::string cpf = Mascara(NovoCPF());
    const json::object base = Cliente("Web " + cpf, cpf);
    const int32_t id = int32_t(Registrar(base, true).at("Id").as_int64());
    const std::string i = std::to_string(id);
    EXPECT_EQ(UltimoLog(id, "Operacao"), "LGPD - Novo cadastro");
    EXPECT_EQ(UltimoLog(id, "Texto"), "Novo cadastro em nome de: Web " + cpf + "\r\n");
    // Set directly in the table, after the registration and before the alteration, since the flag
    // is what changes the outcome below.
    db->ExecSQL("UPDATE VRK.Pessoa SET AtivoWeb = 1 WHERE Id = " + i);
    json::object p = base;
    p["TipoCadastro"] = "Alteração";
    p["Email"] = "novo@x.com";
    Registrar(p, true);
    EXPECT_EQ(Itens(id), (std::vector<std::string>{"Email/Alterar/1"}));
    EXPECT_EQ(UltimoLog(id, "Texto"), "Alterou o Email de: c@x.com para: novo@x.com\r\n");
    EXPECT_EQ(Valor("SELECT eMailWeb FROM VRK.Pessoa WHERE Id = " + i), "c@x.com");

    // A new legal person: six rows, none for CPF, sex and birth date.
    const std::string cnpj = "J" + NovoCPF();
    json::object j = Cliente("Empresa " + cnpj, cnpj);
    j["Tipo"] = "Juridica";
    const int32_t empresa = int32_t(Registrar(j, true).at("Id").as_int64());
    EXPECT_EQ(Itens(empresa), (std::vector<std::string>{"Nome/Inserir/1", "Telefone/Inserir/1", "Celular/Inserir/1",
                                                        "Email/Inserir/1", "Documento/Inserir/1",
                                                        "Localidade_id/Inserir/1"}));
    EXPECT_EQ(Valor("SELECT CONCAT(CNPJ, '/', TipoPessoa) FROM VRK.PessoaJuridica WHERE Pessoa_Id = " +
                    std::to_string(empresa)),
              cnpj + "/0");
}

TEST_F(PessoaSimplificadaTest, LegalPersonAlterationTouchesOnlyTheResidentialAddress) {
    const std::string cnpj = "J" + NovoCPF();
    json::object j = Cliente("Loja " + cnpj, cnpj);
    j["Tipo"] = "Juridica";
    const int32_t id = int32_t(Registrar(j, true).at("Id").as_int64());
    const std::string i = std::to_string(id);
    // A second address with different values in every column, so an update that forgot to filter
    // by Tipo would show up in the last check.
    db->ExecSQL("INSERT INTO VRK.PessoaEndereco (Pessoa_Id, Tipo, Numero, CEP, Logradouro, Bairro) VALUES (" + i +
                ", 'Comercial', '99', '09999-000', 'Av Comercial', 'Industrial')");
    j["TipoCadastro"] = "Alteração";
    j["Endereco"].as_object()["CEP"] = "03003-000";
    j["Endereco"].as_object()["Numero"] = "";
    Registrar(j, true);
    // Ends in "Tipo = " so each query appends its own quoted type. CONCAT_WS skips nulls, so
    // IFNULL is needed to make a lost number visible as "03003-000/nulo".
    const std::string w = " FROM VRK.PessoaEndereco WHERE Pessoa_Id = " + i + " AND Tipo = ";
    // The number the form leaves empty is one it does not carry: the stored one stays.
    EXPECT_EQ(Valor("SELECT CONCAT_WS('/', CEP, IFNULL(Numero, 'nulo'))" + w + "'Residencial'"), "03003-000/10");
    EXPECT_EQ(Valor("SELECT CONCAT_WS('/', CEP, Numero, Logradouro)" + w + "'Comercial'"),
              "09999-000/99/Av Comercial");
}

TEST_F(PessoaSimplificadaTest, AFailureLeavesNothingOfTheRegistration) {
    struct Caso {
        const char* nome;
        const char* tipo;
        const char* beneficiario;
        bool v2;
        std::string erro;
    };
    const std::string longo(40, 'X');  // too long for its column: the writer answers false
    // The oversized Idoso and Jovem objects go along in all four cases; only Tipo,
    // TipoBeneficiario and the version differ. The last case must fail on the unknown kind and
    // name it in the message.
    for (const Caso& c : {Caso{"idoso", "Fisica", "Idoso", false, "Não foi possivel inserir os dados"},
                          Caso{"idoso v2", "Fisica", "Idoso", true, "Não foi possivel inserir os dados"},
                          Caso{"jovem", "Fisica", "Jovem", false, "Não foi possivel inserir os dados"},
                          Caso{"tipo", "Estrangeira", "", true, "Tipo de pessoa inválido: Estrangeira"}}) {
        SCOPED_TRACE(c.nome);
        const std::string cpf = Mascara(NovoCPF());
        json::object p = Cliente("Falha " + cpf, cpf);
        p["Tipo"] = c.tipo;
        p["TipoBeneficiario"] = c.beneficiario;
        p["Idoso"] = json::object{{"Tipo", longo}};
        p["Jovem"] = json::object{{"NISNumero", longo}};
        const std::string erro = c.v2 ? Erro("InserirAtualizarPessoaSimplificadaV2", {p, Sessao()})
                                      : Erro("InserirAtualizarPessoaSimplificada", {p});
        EXPECT_EQ(erro, c.erro);
        // Looked up by name as well as by CPF: a person row left behind without its document would
        // escape the second check.
        EXPECT_EQ(Contar("SELECT Id FROM VRK.Pessoa WHERE Nome = 'Falha " + cpf + "'"), 0);
        EXPECT_EQ(PessoaDoCPF(cpf), 0);
    }
}

TEST_F(PessoaSimplificadaTest, OnlyThePrincipalRegisters) {
    const std::string cpf = Mascara(NovoCPF());
    json::object p = Cliente("Alheio " + cpf, cpf);
    // These two calls change one session argument each, while the customer object is still
    // unaltered, so the refusal can only come from the session.
    EXPECT_FALSE(Erro("InserirAtualizarPessoaSimplificadaV2", {p, Sessao(1)}).empty());
    EXPECT_FALSE(Erro("InserirAtualizarPessoaSimplificadaV2", {p, Sessao(kUsuario, 2202)}).empty());
    // The first version has no session argument, so the caller is altered through Usuario_Id
    // inside the object.
    p["Usuario_Id"] = 1;
    EXPECT_FALSE(Erro("InserirAtualizarPessoaSimplificada", {p}).empty());
    EXPECT_FALSE(Erro("LogSistemaLGPD", {0, "VRK XE", "x", "y", Sessao(1)}).empty());
    // One check is enough for all the refused registrations because they share the same CPF.
    EXPECT_EQ(PessoaDoCPF(cpf), 0);
}

}  // namespace
