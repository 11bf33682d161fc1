// What an operator may do to a person named by id. A person has no agency: what bounds a
// terminal is the kind of record (the point of sale edits customers only), the
// administrator permission for the approval of a free pass, and, for a customer's
// contacts, a sale of the operator's agency to that customer. Each row is a write or a
// read that worked for the plain operator of agency 0001 and is now refused with nothing
// written; beside it the same call on a customer, which keeps working.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "PessoaTeste.h"
#include "host/uDonoVenda.h"
#include "host/uPermissaoUsuario.h"
#include "host/uSMUsuario.h"
#include "persons/uSMPessoaComum.h"

namespace pessoatest {
namespace {

class PessoaDonosTest : public PessoaTest {
protected:
    int32_t Inserir(const std::string& sql) {
        db->ExecSQL(sql);
        return int32_t(db->LastInsertId());
    }
    // A person of kind `tipo` with a CPF; removed at the end.
    int32_t NovaPessoa(const std::string& extra = {}) {
        const int32_t id = Inserir("INSERT INTO VRK.Pessoa (Nome, Tipo, eCliente) VALUES ('Pessoa Donos', 'Fisica', 1)");
        Inserir("INSERT INTO VRK.PessoaFisica (Pessoa_Id, CPF) VALUES (" + std::to_string(id) + ", '" +
                Mascara(NovoCPF()) + "')");
        if (!extra.empty()) db->ExecSQL(Trocar(extra, id));
        Limpeza.push_back("DELETE FROM VRK.PessoaSituacao WHERE Pessoa_Id = " + std::to_string(id));
        Limpeza.push_back("DELETE FROM VRK.PessoaFisica WHERE Pessoa_Id = " + std::to_string(id));
        Limpeza.push_back("DELETE FROM VRK.Pessoa WHERE Id = " + std::to_string(id));
        return id;
    }
    static std::string Trocar(std::string sql, int32_t id) {
        for (size_t i; (i = sql.find('%')) != std::string::npos;) sql.replace(i, 1, std::to_string(id));
        return sql;
    }
    // A sale of agency id `agencia` to the customer.
    void VendaAoCliente(int32_t cliente, int32_t agencia) {
        const int32_t v = Inserir("INSERT INTO VRK.Venda (Tipo, Confirmada, Seccionamento_Id, Pessoa_Id_Cliente) "
                                  "VALUES ('Venda', 1, " + std::to_string(agencia) + ", " + std::to_string(cliente) + ")");
        Limpeza.push_back("DELETE FROM VRK.Venda WHERE Id = " + std::to_string(v));
    }
    // The seed's plain operator (agency 0001, profile without user administration).
    static constexpr int32_t kOperador = 3004;
    void ConectarOperador(velumar::test::RpcClient& c) {
        platform::rpc::Principal p = Operador;
        p.Usuario_Id = kOperador;
        p.Usuario_Login = "operador";
        Conectar(c, p);
    }
};

TEST_F(PessoaDonosTest, PersonWritersByIdKeepToTheOperatorsRights) {
    const int32_t funcionario = NovaPessoa("INSERT INTO VRK.PessoaFuncionario (Pessoa_Id, CodigoSAT) VALUES (%, 'D%')");
    const int32_t fornecedor = NovaPessoa("UPDATE VRK.Pessoa SET eFornecedor = 1 WHERE Id = %");
    const int32_t agencia = NovaPessoa("UPDATE VRK.Pessoa SET eAgencia = 1 WHERE Id = %");
    const int32_t semVenda = NovaPessoa(), vendaAlheia = NovaPessoa(), cliente = NovaPessoa(),
                  apagado = NovaPessoa();
    Limpeza.push_back("DELETE FROM VRK.PessoaFuncionario WHERE Pessoa_Id = " + std::to_string(funcionario));
    VendaAoCliente(vendaAlheia, 2203);
    VendaAoCliente(cliente, kAgencia);
    struct Caso {
        const char* metodo;
        json::array args;
        std::string erro;  // "" when the call must answer
    };
    const std::vector<Caso> casos = {
        // Erasing is the customer administrator's: a plain operator erases no one.
        {"ExcluirCadastroPessoa", {funcionario, kOperador}, kMsgSomenteAdministrador},
        {"ExcluirCadastroPessoa", {apagado, kOperador}, kMsgSomenteAdministrador},
        {"AtualizarPessoaEmail", {funcionario, "intruso@exemplo.com"}, pessoa::kMsgSomenteCadastroDeCliente},
        {"AtualizarPessoaEmail", {agencia, "intruso@exemplo.com"}, pessoa::kMsgSomenteCadastroDeCliente},
        {"CarregarDadosClienteLinkPagamento", {semVenda}, pessoa::kMsgClienteDeOutroSeccionamento},
        {"CarregarDadosClienteLinkPagamento", {vendaAlheia}, pessoa::kMsgClienteDeOutroSeccionamento},
        {"AtualizarPessoaEmail", {semVenda, "cliente@exemplo.com"}, ""},
        {"CarregarDadosClienteLinkPagamento", {cliente}, ""},
    };
    velumar::test::RpcClient operador;
    ConectarOperador(operador);
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.metodo) + " " + json::serialize(c.args));
        EXPECT_EQ(Erro(operador, c.metodo, c.args), c.erro);
    }
    // The administrator (the demo admin on `Pdv`) still erases customers only.
    for (int32_t p : {funcionario, fornecedor, agencia})
        EXPECT_EQ(Erro(Pdv, "ExcluirCadastroPessoa", {p, kUsuario}), pessoa::kMsgSomenteCadastroDeCliente) << p;
    EXPECT_EQ(Valor("SELECT IFNULL(Nome, 'NULL') FROM VRK.Pessoa WHERE Id = " + std::to_string(apagado)), "Pessoa Donos");
    EXPECT_EQ(Erro(Pdv, "ExcluirCadastroPessoa", {apagado, kUsuario}), "");
    for (int32_t p : {funcionario, fornecedor, agencia})
        EXPECT_EQ(Valor("SELECT CONCAT_WS('|', Nome, IFNULL(eMailWeb, 'NULL'), (SELECT COUNT(*) FROM "
                        "VRK.PessoaSituacao WHERE Pessoa_Id = Pessoa.Id)) FROM VRK.Pessoa WHERE Id = " +
                        std::to_string(p)),
                  "Pessoa Donos|NULL|0")
            << p;
    EXPECT_EQ(Valor("SELECT IFNULL(Nome, 'NULL') FROM VRK.Pessoa WHERE Id = " + std::to_string(apagado)), "NULL");
    EXPECT_EQ(Valor("SELECT eMailWeb FROM VRK.Pessoa WHERE Id = " + std::to_string(semVenda)), "cliente@exemplo.com");
    // The web platform, which has no agency, reads any customer's contacts for a link.
    const auto r = Rest("CarregarDadosClienteLinkPagamento/" + std::to_string(vendaAlheia));
    EXPECT_EQ(r.Status, 200) << r.Corpo;
    EXPECT_NE(r.Corpo.find("Pessoa Donos"), std::string::npos) << r.Corpo;
}

// The registry writers a terminal calls by person id (the whole record, the mobile phone)
// and the customer of a sale follow the rule of the e-mail writer: customers' records
// only, a web account's e-mail stays, and the sale is the operator's agency's. Each
// attack beside the flow it must leave working.
TEST_F(PessoaDonosTest, ContactsAndASalesCustomerFollowTheCustomerRule) {
    const int32_t funcionario = NovaPessoa("INSERT INTO VRK.PessoaFuncionario (Pessoa_Id, CodigoSAT) VALUES (%, 'T%')");
    Limpeza.push_back("DELETE FROM VRK.PessoaFuncionario WHERE Pessoa_Id = " + std::to_string(funcionario));
    const int32_t usuario = NovaPessoa("UPDATE VRK.Pessoa SET eUsuario = 1 WHERE Id = %");
    const int32_t empresa = NovaPessoa("UPDATE VRK.Pessoa SET eEmpresa = 1 WHERE Id = %");
    const int32_t cliente = NovaPessoa();
    const int32_t contaWeb =
        NovaPessoa("UPDATE VRK.Pessoa SET AtivoWeb = 1, eMailWeb = 'dona@exemplo.com' WHERE Id = %");
    auto venda = [&](const std::string& agencia) {
        const int32_t v = Inserir("INSERT INTO VRK.Venda (Tipo, Confirmada, Seccionamento_Id) VALUES ('Venda', 1, " +
                                  agencia + ")");
        Limpeza.push_back("DELETE FROM VRK.Venda WHERE Id = " + std::to_string(v));
        return v;
    };
    const int32_t minha = venda(std::to_string(kAgencia)), alheia = venda("2203"), semAgencia = venda("NULL");
    // InserirAtualizarPessoa's whole record: id, names, three phones, e-mail, home page,
    // kind and the role flags (company, supplier, employee, customer, user, agency).
    auto registro = [](int32_t id, int empresaFlag, int funcionarioFlag) {
        return json::array{id, "Intruso", "Intruso", "11 1111", "", "11 9999", "intruso@exemplo.com", "", "Fisica",
                           empresaFlag, 0, funcionarioFlag, 1, 0, 0};
    };
    struct Caso {
        const char* metodo;
        json::array args;
        std::string erro;  // "" when the call must answer
    };
    const std::vector<Caso> casos = {
        {"InserirAtualizarPessoa", registro(funcionario, 0, 0), pessoa::kMsgSomenteCadastroDeCliente},
        {"InserirAtualizarPessoa", registro(usuario, 0, 0), pessoa::kMsgSomenteCadastroDeCliente},
        {"InserirAtualizarPessoa", registro(empresa, 0, 0), pessoa::kMsgSomenteCadastroDeCliente},
        {"InserirAtualizarPessoa", registro(cliente, 0, 1), pessoa::kMsgSomenteCadastroDeCliente},
        {"InserirAtualizarPessoa", registro(999999999, 1, 0), pessoa::kMsgSomenteCadastroDeCliente},
        {"AtualizarPessoaTelefone", {funcionario, "11 9999"}, pessoa::kMsgSomenteCadastroDeCliente},
        {"AtualizarPessoaTelefone", {usuario, "11 9999"}, pessoa::kMsgSomenteCadastroDeCliente},
        {"AtualizarClienteVenda", {cliente, alheia}, kMsgVendaOutroSeccionamento},
        {"AtualizarClienteVenda", {cliente, semAgencia}, kMsgVendaOutroSeccionamento},
        {"AtualizarClienteVenda", {funcionario, minha}, pessoa::kMsgSomenteCadastroDeCliente},
        // The record's detail writers by person id follow the same rule.
        {"InserirAtualizarPessoaFisica", {"", "", "RG intruso", 40000.0, "Feminino", funcionario},
         pessoa::kMsgSomenteCadastroDeCliente},
        {"InserirAtualizarPessoaJuridica", {usuario, "", "IE intrusa"}, pessoa::kMsgSomenteCadastroDeCliente},
        {"InserirGenero", {funcionario}, pessoa::kMsgSomenteCadastroDeCliente},
        {"InserirAtualizarPessoaFisica", {"", "", "RG cliente", 40000.0, "Feminino", cliente}, ""},
        {"InserirAtualizarPessoa", registro(cliente, 0, 0), ""},
        {"InserirAtualizarPessoa", registro(contaWeb, 0, 0), ""},
        {"AtualizarPessoaTelefone", {cliente, "11 7777"}, ""},
        {"AtualizarClienteVenda", {cliente, minha}, ""},
    };
    velumar::test::RpcClient operador;
    ConectarOperador(operador);
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.metodo) + " " + json::serialize(c.args));
        EXPECT_EQ(Erro(operador, c.metodo, c.args), c.erro);
    }
    const std::string contato = "SELECT CONCAT_WS('|', Nome, IFNULL(Telefone1, 'NULL'), IFNULL(Telefone3, 'NULL'), "
                                "IFNULL(eMailWeb, 'NULL'), IFNULL(eEmpresa, 0), IFNULL(eFuncionario, 0)) FROM VRK.Pessoa "
                                "WHERE Id = ";
    EXPECT_EQ(Valor(contato + std::to_string(funcionario)), "Pessoa Donos|NULL|NULL|NULL|0|0");
    EXPECT_EQ(Valor(contato + std::to_string(usuario)), "Pessoa Donos|NULL|NULL|NULL|0|0");
    EXPECT_EQ(Valor(contato + std::to_string(empresa)), "Pessoa Donos|NULL|NULL|NULL|1|0");
    EXPECT_EQ(Valor(contato + std::to_string(cliente)), "Intruso|11 1111|11 7777|intruso@exemplo.com|0|0");
    // The web account's owner signs in with its e-mail: the terminal's record keeps it.
    EXPECT_EQ(Valor(contato + std::to_string(contaWeb)), "Intruso|11 1111|11 9999|dona@exemplo.com|0|0");
    EXPECT_EQ(Valor("SELECT GROUP_CONCAT(IFNULL(RG, 'NULL') ORDER BY Pessoa_Id) FROM VRK.PessoaFisica WHERE Pessoa_Id IN (" +
                    std::to_string(funcionario) + ", " + std::to_string(cliente) + ")"),
              "NULL,RG cliente");
    EXPECT_EQ(Contar("SELECT Pessoa_Id FROM VRK.PessoaJuridica WHERE Pessoa_Id = " + std::to_string(usuario)), 0);
    EXPECT_EQ(Contar("SELECT Id FROM VRK.Pessoa WHERE Nome = 'Intruso' AND Id NOT IN (" + std::to_string(cliente) +
                     ", " + std::to_string(contaWeb) + ")"),
              0);
    const std::string clienteDa = "SELECT IFNULL(Pessoa_Id_Cliente, 'NULL') FROM VRK.Venda WHERE Id = ";
    EXPECT_EQ(Valor(clienteDa + std::to_string(alheia)), "NULL");
    EXPECT_EQ(Valor(clienteDa + std::to_string(semAgencia)), "NULL");
    EXPECT_EQ(Valor(clienteDa + std::to_string(minha)), std::to_string(cliente));
}

// Personal data kept to those who need it. The plain operator of 0001 reads full
// documents, address, e-mail and refund account only of a customer its agency sold to
// (the refund at that counter), never of one who never bought there; what a counter sale
// needs to fill a passenger answers every agency; a stored CPF or RG is replaced only by
// the user administrator; a registration that leaves a field empty keeps the stored one.
TEST_F(PessoaDonosTest, PersonalDataKeepsToThoseWhoNeedIt) {
    const int32_t semVenda = NovaPessoa(
        "UPDATE VRK.PessoaFisica SET RG = 'RG-ORIGINAL', DataNascimento = '1980-02-03', Sexo = 'Feminino' "
        "WHERE Pessoa_Id = %");
    const int32_t cliente = NovaPessoa("UPDATE VRK.PessoaFisica SET RG = 'RG-CLIENTE' WHERE Pessoa_Id = %");
    VendaAoCliente(cliente, kAgencia);
    const std::string cpf = Valor("SELECT CPF FROM VRK.PessoaFisica WHERE Pessoa_Id = " + std::to_string(semVenda));
    // The simplified form carrying the name, a phone and the record's own CPF, nothing else.
    json::object simples{{"Id", semVenda},           {"Nome", "Cliente Simples"}, {"Telefone", "1133334444"},
                         {"Tipo", "Fisica"},          {"CPF_CNPJ", cpf},           {"TipoCadastro", "Alteração"},
                         {"Usuario_Id", kOperador},   {"Agencia_Id", kAgencia}};
    json::object outroCpf = simples;
    outroCpf["CPF_CNPJ"] = Mascara(NovoCPF());
    const json::object sessao = Sessao(kOperador, kAgencia);
    struct Caso {
        const char* metodo;
        json::array args;
        std::string erro;
    };
    const std::vector<Caso> casos = {
        {"CarregarContaReembolso", {semVenda}, pessoa::kMsgDadosRestritos},
        {"CarregarPessoaAntiFraude", {semVenda}, pessoa::kMsgDadosRestritos},
        {"InserirAtualizarPessoaSimplificadaV2", {outroCpf, sessao}, pessoa::kMsgDocumentoSomenteAdministrador},
        {"InserirAtualizarPessoaFisica", {"", "", "RG-OUTRO", 40000.0, "Feminino", semVenda},
         pessoa::kMsgDocumentoSomenteAdministrador},
        {"ExcluirCadastroPessoa", {semVenda, kOperador}, kMsgSomenteAdministrador},
        {"CarregarContaReembolso", {cliente}, ""},
        {"CarregarPessoaAntiFraude", {cliente}, ""},
        {"DadosPassageiro", {semVenda}, ""},
        {"InserirAtualizarPessoaSimplificadaV2", {simples, sessao}, ""},
        {"InserirAtualizarPessoaFisica", {"", "", "", 0.0, "", semVenda}, ""},
    };
    velumar::test::RpcClient operador;
    ConectarOperador(operador);
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.metodo) + " " + json::serialize(c.args));
        EXPECT_EQ(Erro(operador, c.metodo, c.args), c.erro);
    }
    const std::string registro =
        "SELECT CONCAT_WS('|', P.Nome, P.Telefone1, F.CPF, F.RG, F.DataNascimento, F.Sexo) FROM VRK.Pessoa P JOIN "
        "VRK.PessoaFisica F ON F.Pessoa_Id = P.Id WHERE P.Id = " + std::to_string(semVenda);
    EXPECT_EQ(Valor(registro), "Cliente Simples|1133334444|" + cpf + "|RG-ORIGINAL|1980-02-03|Feminino");
    // The user administrator reads and replaces them.
    EXPECT_EQ(Erro(Pdv, "CarregarPessoaAntiFraude", {semVenda}), "");
    EXPECT_EQ(Erro(Pdv, "InserirAtualizarPessoaFisica", {"", "", "RG-NOVO", 0.0, "", semVenda}), "");
    EXPECT_EQ(Valor(registro), "Cliente Simples|1133334444|" + cpf + "|RG-NOVO|1980-02-03|Feminino");
}

// The look-ups a counter sale uses to find and fill a passenger answer name, documents and
// phone to every agency; birth date, address, web e-mail and income come empty to an
// operator whose agency never sold to the person, and whole to the agency that did and to
// the user administrator.
TEST_F(PessoaDonosTest, LookUpsLeaveRestrictedFieldsToThoseWhoNeedThem) {
    const std::string comDados =
        "UPDATE VRK.PessoaFisica SET RG = 'RG-%', DataNascimento = '1980-02-03' WHERE Pessoa_Id = %; "
        "UPDATE VRK.Pessoa SET Telefone1 = '1133334444', EmailWeb = 'p%@exemplo.com' WHERE Id = %";
    std::vector<int32_t> pessoas;
    for (int i = 0; i < 2; ++i) {
        const int32_t id = NovaPessoa();
        for (size_t a = 0, b; a < comDados.size(); a = b + 2) {
            b = comDados.find("; ", a);
            if (b == std::string::npos) b = comDados.size();
            db->ExecSQL(Trocar(comDados.substr(a, b - a), id));
        }
        Inserir("INSERT INTO VRK.PessoaEndereco (Pessoa_Id, Tipo, Localidade_Id, Logradouro) VALUES (" +
                std::to_string(id) + ", 'Residencial', 2202, 'Rua Reservada')");
        Limpeza.push_back("DELETE FROM VRK.PessoaEndereco WHERE Pessoa_Id = " + std::to_string(id));
        pessoas.push_back(id);
    }
    const int32_t semVenda = pessoas[0], cliente = pessoas[1];
    VendaAoCliente(cliente, kAgencia);
    auto cpfDe = [&](int32_t id) {
        return Valor("SELECT CPF FROM VRK.PessoaFisica WHERE Pessoa_Id = " + std::to_string(id));
    };
    struct Leitor {
        const char* classe;
        const char* metodo;
        std::function<json::array(int32_t)> args;
        std::vector<const char*> restritos, abertos;
    };
    const std::vector<Leitor> leitores = {
        {"TSMEvento", "PessoaSetText", [](int32_t id) { return json::array{"", "", id}; },
         {"DataNascimento", "Email", "Logradouro"}, {"Nome", "CPF", "RG", "Telefone"}},
        {"TSMEvento", "PessoaSetText", [&](int32_t id) { return json::array{cpfDe(id), "Residencial", 0}; },
         {"DataNascimento", "Email", "Logradouro"}, {"Nome", "CPF", "RG", "Telefone"}},
        {"TSMEvento", "PessoaJovemSetText", [](int32_t id) { return json::array{"", "Residencial", id}; },
         {"DataNascimento", "Logradouro"}, {"Nome", "CPF", "RG", "Telefone"}},
        {"TSMEvento", "PessoaCPF_CNPJSetTex", [&](int32_t id) { return json::array{cpfDe(id), false}; },
         {"DataNascimento"}, {"Nome", "CPF_CNPJ", "RG_IE", "Telefone"}},
        {"TSMPessoa", "CarregarDadosEstudanteDlg", [&](int32_t id) { return json::array{cpfDe(id), "Residencial"}; },
         {"DataNascimento", "Logradouro"}, {"Nome", "CPF", "RG", "Telefone"}},
    };
    velumar::test::RpcClient operador;
    ConectarOperador(operador);
    struct Quem {
        const char* nome;
        velumar::test::RpcClient* cliente;
        int32_t pessoa;
        bool restritos;
    };
    const std::vector<Quem> quem = {
        {"operador, pessoa sem venda na agência", &operador, semVenda, false},
        {"operador, cliente da agência", &operador, cliente, true},
        {"administrador de usuários", &Pdv, semVenda, true},
    };
    for (const Leitor& l : leitores)
        for (const Quem& q : quem) {
            SCOPED_TRACE(std::string(l.metodo) + " " + json::serialize(l.args(q.pessoa)) + ": " + q.nome);
            auto r = q.cliente->Call(l.classe, l.metodo, l.args(q.pessoa));
            auto p = platform::DataPacket::FromXml(std::string(r.Result.at("packet").as_string()));
            ASSERT_GE(p->RowCount(), 1u);
            for (const char* c : l.abertos) EXPECT_NE(p->Value(0, c).AsString(), "") << c;
            for (const char* c : l.restritos) EXPECT_EQ(p->Value(0, c).AsString() != "", q.restritos) << c;
        }
}

// The student form rewrites a customer's record: replacing a stored CPF or RG is the user
// administrator's, and what the form leaves blank (RG, birth date) stays as it was.
TEST_F(PessoaDonosTest, StudentFormReplacesDocumentsOnlyForTheAdministrator) {
    const int32_t pessoa =
        NovaPessoa("UPDATE VRK.PessoaFisica SET RG = 'RG-ORIGINAL', DataNascimento = '1980-02-03' WHERE Pessoa_Id = %");
    for (const char* t : {"PessoaEstudante", "PessoaEndereco", "PessoaSituacao"})
        Limpeza.push_back(std::string("DELETE FROM VRK.") + t + " WHERE Pessoa_Id = " + std::to_string(pessoa));
    const std::string cpf = Valor("SELECT CPF FROM VRK.PessoaFisica WHERE Pessoa_Id = " + std::to_string(pessoa));
    const std::string outroCpf = Mascara(NovoCPF());
    const std::string registro = "SELECT CONCAT_WS('|', CPF, IFNULL(RG, 'nulo'), IFNULL(DataNascimento, 'nula')) "
                                 "FROM VRK.PessoaFisica WHERE Pessoa_Id = " + std::to_string(pessoa);
    velumar::test::RpcClient operador;
    ConectarOperador(operador);
    struct Caso {
        const char* nome;
        velumar::test::RpcClient* cliente;
        int32_t usuario;
        std::string cpf, rg;
        std::string erro, depois;
    };
    const std::vector<Caso> casos = {
        {"operador troca o CPF", &operador, kOperador, outroCpf, "", pessoa::kMsgDocumentoSomenteAdministrador,
         cpf + "|RG-ORIGINAL|1980-02-03"},
        {"operador troca o RG", &operador, kOperador, cpf, "RG-OUTRO", pessoa::kMsgDocumentoSomenteAdministrador,
         cpf + "|RG-ORIGINAL|1980-02-03"},
        {"operador sem documentos", &operador, kOperador, "", "", "", cpf + "|RG-ORIGINAL|1980-02-03"},
        {"administrador troca o RG", &Pdv, kUsuario, cpf, "RG-NOVO", "", cpf + "|RG-NOVO|1980-02-03"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(Erro(*c.cliente, "InserirAtualizarDadosEstudante",
                       {PacoteEstudante(pessoa, "Pessoa Donos", c.usuario, "CIE-D", c.cpf, c.rg, 0)}),
                  c.erro);
        EXPECT_EQ(Valor(registro), c.depois);
    }
}

TEST_F(PessoaDonosTest, OnlyAnAdministratorConfirmsAFreePass) {
    const int32_t beneficiario = NovaPessoa();
    const int32_t passe = Inserir(
        "INSERT INTO VRK.PessoaPasse (DataEmissao, Numero, Tipo, Confirmado, Pessoa_Id_Beneficiario, "
        "Pessoa_Id_Instituicao, PasseLivreDigital) VALUES (CURRENT_DATE, 'D-" + std::to_string(beneficiario) +
        "', 'Normal', 0, " + std::to_string(beneficiario) + ", 61001, 1)");
    Limpeza.push_back("DELETE FROM VRK.PessoaPasse WHERE Id = " + std::to_string(passe));
    const std::string confirmado = "SELECT CAST(Confirmado AS SIGNED) FROM VRK.PessoaPasse WHERE Id = " +
                                   std::to_string(passe);
    velumar::test::RpcClient operador;
    ConectarOperador(operador);
    EXPECT_EQ(Erro(operador, "ConfirmarPessoaPasse", {passe}), kMsgSomenteAdministrador);
    EXPECT_EQ(Valor(confirmado), "0");
    EXPECT_EQ(Erro(Pdv, "ConfirmarPessoaPasse", {passe}), "");
    EXPECT_EQ(Valor(confirmado), "1");
    EXPECT_EQ(Erro(operador, "VoltarPendentePessoaPasse", {passe}), kMsgSomenteAdministrador);
    EXPECT_EQ(Valor(confirmado), "1");
    EXPECT_EQ(Erro(Pdv, "VoltarPendentePessoaPasse", {passe}), "");
    EXPECT_EQ(Valor(confirmado), "0");
}

}  // namespace
}  // namespace pessoatest
