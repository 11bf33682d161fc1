// Supervisor approval, the authorising user's text, the agency status check and the user
// sections (one user, one computer) over TCP, with users, profiles, permissions and
// agencies the tests create in the private database.
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "VersoesTeste.h"
#include "base/KaScrambler.h"
#include "platform/db/Query.h"

namespace {

namespace json = boost::json;
using velumar::test::Cliente;
using velumar::test::RpcError;
using velumar::test::RpcReply;

// Helpers that build users, profiles, permissions and agencies directly in the tables, so that
// each test drives the service only through the calls it checks. Rows made through Inserir
// register their own deletion. Rows the service writes itself, such as user sections, do not pass
// through it, and the tests add a cleanup for those.
class SupervisorTest : public velumar::test::VersoesTest {
protected:
    // Runs the insert and returns the new row's id. tabela must name the table used in sql, since
    // nothing compares the two and the deletion is built from it.
    int Inserir(const std::string& sql, const std::string& tabela) {
        db->ExecSQL(sql);
        const int id = int(db->LastInsertId());
        // VRK.Usuarios has IdUser as its key, while the other tables used here have Id.
        Limpeza.push_back("DELETE FROM " + tabela + " WHERE " + (tabela == "VRK.Usuarios" ? "IdUser" : "Id") +
                          " = " + std::to_string(id));
        return id;
    }
    // A perfil or pessoa of 0 is stored as NULL, meaning no profile or no linked person. The
    // password is given in plain form and encoded here, as the login check expects.
    int Usuario(const std::string& login, const std::string& senha, int perfil, int pessoa = 0) {
        return Inserir("INSERT INTO VRK.Usuarios (Login, Senha, Tipo, Perfil, Pessoa_Id_Funcionario) VALUES ('" + login +
                           "', " + db->QuoteString(CodificarSenha(senha)) + ", 'U', " +
                           (perfil ? std::to_string(perfil) : "NULL") + ", " +
                           (pessoa ? std::to_string(pessoa) : "NULL") + ")",
                       "VRK.Usuarios");
    }
    // idUser may be a user or a profile, because both are rows of VRK.Usuarios. modulo is the
    // program the grant belongs to.
    void Permissao(int idUser, const std::string& objeto, const std::string& modulo = "ZUVIVO") {
        Inserir("INSERT INTO VRK.Permissoes (IdUser, Modulo, ObjName) VALUES (" + std::to_string(idUser) + ", '" +
                    modulo + "', '" + objeto + "')",
                "VRK.Permissoes");
    }
    // Reads the table directly, so the count does not depend on the service's own answer about
    // sections.
    int Secoes(int usuario) {
        platform::Query q(db.get());
        q.Open("SELECT COUNT(*) FROM VRK.UsuarioSecao WHERE Usuario_Id = " + std::to_string(usuario));
        return q.Fields(0).AsInteger();
    }
};

TEST_F(SupervisorTest, ApprovalNeedsTheRightPasswordAndThePermissionOfUserOrProfile) {
    Pdv->Logar(1);
    // A profile is a row with Tipo 'P', and a user of Tipo 'U' points to it through Perfil.
    const int perfil = Inserir("INSERT INTO VRK.Usuarios (Login, Tipo) VALUES ('perfil-" + Sufixo + "', 'P')",
                               "VRK.Usuarios");
    const std::string sup = "sup-" + Sufixo, op = "op-" + Sufixo;
    const int supervisor = Usuario(sup, "Senha#1", perfil);
    // This user has a valid password but neither a profile nor a grant, which separates a missing
    // permission from a failed login.
    Usuario(op, "Senha#2", 0);
    Permissao(perfil, "actCancelarPassagem");      // through the profile only
    Permissao(supervisor, "actReimprimir");        // the user's own grant
    Permissao(supervisor, "actDevolver", "OUTRO");  // another program's permission

    struct Caso {
        std::string usuario, senha, permissao;
        std::string erro;  // empty: approved
    };
    const std::string semCadastro = "Usuário não cadastrado ou senha inválida.";
    const std::string semPermissao = "Usuário sem permissão para esta operação!";
    // A wrong letter case, an empty password and an unknown login share one message, so the answer
    // does not tell which part was wrong. The permission is reported on only once the password
    // matches.
    const std::vector<Caso> casos{
        {sup, "Senha#1", "actCancelarPassagem", ""},
        {sup, "Senha#1", "actReimprimir", ""},
        {sup, "senha#1", "actReimprimir", semCadastro},
        {sup, "", "actReimprimir", semCadastro},
        {"ninguem-" + Sufixo, "Senha#1", "actReimprimir", semCadastro},
        {sup, "Senha#1", "actDevolver", semPermissao},
        {op, "Senha#2", "actCancelarPassagem", semPermissao},
        // Quotes in the input stay data.
        {sup + "' OR '1'='1", "x' OR '1'='1", "actReimprimir", semCadastro},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.usuario + " / " + c.permissao);
        try {
            RpcReply r = Pdv->Principal("VerificaLoginPermissao",
                                        {json::string(c.usuario), json::string(c.senha), json::string(c.permissao)});
            // Each case is checked both ways: an approval fails the test if an error was expected,
            // and an error fails it if erro is empty.
            EXPECT_TRUE(c.erro.empty()) << "aprovou";
            EXPECT_EQ(r.Result, json::value(true));
        } catch (const RpcError& e) {
            EXPECT_EQ(e.Message, c.erro);
        }
    }
}

TEST_F(SupervisorTest, AuthorisingUserIsNamedByCodeAndUpperCaseName) {
    Pdv->Logar(1);
    // The accented letters matter: the upper-case form must turn ç and ã into Ç and Ã, which a
    // conversion limited to ASCII would leave alone.
    const int pessoa = Inserir("INSERT INTO VRK.Pessoa (Nome) VALUES ('Maria da Conceição')", "VRK.Pessoa");
    Inserir("INSERT INTO VRK.PessoaFuncionario (Pessoa_Id, CodigoSAT) VALUES (" + std::to_string(pessoa) + ", 'S123')",
            "VRK.PessoaFuncionario");
    const std::string login = "maria-" + Sufixo;
    Usuario(login, "x", 0, pessoa);
    RpcReply r = Pdv->Principal("VerificaLoginDadosAutorizacao", {json::string(login)});
    EXPECT_EQ(r.Result, json::value(true));
    EXPECT_EQ(r.Out.at(0), "S123 - MARIA DA CONCEIÇÃO");

    // This login exists but has no person linked to it. It must get the same message as a login
    // that does not exist.
    Usuario("semfuncionario-" + Sufixo, "x", 0);
    for (const std::string& l : {"semfuncionario-" + Sufixo, "ninguem-" + Sufixo}) {
        try {
            Pdv->Principal("VerificaLoginDadosAutorizacao", {json::string(l)});
            ADD_FAILURE() << l;
        } catch (const RpcError& e) {
            EXPECT_EQ(e.Message, "Usuário não cadastrado!");
        }
    }
}

TEST_F(SupervisorTest, AgencyStatusByBlockAndContract) {
    Pdv->Logar(1);
    // Adds the tolerance of 10 days only if the parameter is missing. Setting Nome to itself
    // leaves an existing row as it is.
    db->ExecSQL("INSERT INTO VRK.Parametro (Nome, Valor) VALUES ('PrazoLimiteEmDiasParaAcessoTerceiroVencido', '10') "
                "ON DUPLICATE KEY UPDATE Nome = Nome");
    platform::Query prazo(db.get());
    prazo.Open("SELECT Valor FROM VRK.Parametro WHERE Nome = 'PrazoLimiteEmDiasParaAcessoTerceiroVencido'");
    // The value in force is read back, because it may not be 10. The contract dates below are
    // built from it and hold for whatever it is.
    const int dias = prazo.FieldByName("Valor").AsInteger();

    auto agencia = [&](const std::string& codigo, const std::string& tipo) {
        return Inserir("INSERT INTO VRK.Seccionamento (Codigo, Nome, Tipo) VALUES ('" + codigo + "', 'Agência', '" +
                           tipo + "')",
                       "VRK.Seccionamento");
    };
    // Adds one status row. Rows are added in the order of the calls, and the latest one decides.
    auto situacao = [&](int ag, const std::string& s) {
        Inserir("INSERT INTO VRK.SeccionamentoSituacao (Seccionamento_Id, Situacao) VALUES (" + std::to_string(ag) +
                    ", '" + s + "')",
                "VRK.SeccionamentoSituacao");
    };
    // A contract that ends `fim` days from today.
    auto contrato = [&](int ag, int fim) {
        // The contract began 30 days ago, so only its end date can decide the outcome.
        Inserir("INSERT INTO VRK.SeccionamentoContrato (Seccionamento_Id, Situacao, DataInicial, DataFinal) VALUES (" +
                    std::to_string(ag) + ", 'Ativo', CURRENT_DATE - INTERVAL 30 DAY, CURRENT_DATE + INTERVAL " +
                    std::to_string(fim) + " DAY)",
                "VRK.SeccionamentoContrato");
    };
    // Takes at most the last 6 characters of Sufixo: "12345678" gives "V345678", and agency codes
    // such as "V345678A". A suffix of 6 or fewer is used whole, since the start is then 0.
    const std::string p = "V" + Sufixo.substr(Sufixo.size() > 6 ? Sufixo.size() - 6 : 0);
    const int propria = agencia(p + "A", "Agência Própria");  // no status rows: not blocked here
    const int bloqueada = agencia(p + "B", "Agência Própria");
    // Released and then blocked counts as blocked. The next agency gets the same two rows in
    // reverse order and must pass.
    situacao(bloqueada, "Liberada");
    situacao(bloqueada, "Bloqueada");
    const int liberadaDeNovo = agencia(p + "C", "Agência Própria");
    situacao(liberadaDeNovo, "Bloqueada");
    situacao(liberadaDeNovo, "Liberada");
    // A third-party agency without any contract row is accepted. Only one whose contract ends too
    // soon is refused.
    const int semContrato = agencia(p + "D", "Agência Terceirizada");
    const int vigente = agencia(p + "E", "Agência Terceirizada");
    contrato(vigente, dias + 5);
    // Ends within the tolerance: no contract in force (across a month's end, too).
    const int vencendo = agencia(p + "F", "Agência de Turismo");
    // With a tolerance of 10 days this contract ends in 9 and is refused although it has not ended
    // yet, while the one above ends in 15 and passes.
    contrato(vencendo, dias - 1);

    platform::Query dia(db.get());
    // Today's date comes from the database, the same clock that dated the contracts, and in the
    // format the message uses.
    dia.Open("SELECT DATE_FORMAT(CURRENT_DATE, '%d/%m/%Y') AS Hoje");
    const std::string hoje = dia.FieldByName("Hoje").AsString();
    struct Caso {
        int id;
        bool ok;
        std::string msg;
    };
    const std::vector<Caso> casos{
        {propria, true, ""},
        {bloqueada, false, "Agência " + p + "B bloqueada.\r\nFavor entrar em contato com o Comercial."},
        {liberadaDeNovo, true, ""},
        {semContrato, true, ""},
        {vigente, true, ""},
        {vencendo, false, "Não existe contrato vigente em " + hoje + " para a agência " + p + "F."},
        {-1, false, "Não foi possível verificar a situação deste seccionamento, entre em contato com o Comercial."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.id);
        RpcReply r = Pdv->Principal("ValidarSituacaoSeccionamento", {c.id});
        // A refusal comes as false with a text in the output, not as an error, and so does an id
        // that does not exist, such as -1.
        EXPECT_EQ(r.Result, json::value(c.ok));
        EXPECT_EQ(r.Out.at(0), json::value(c.msg.c_str()));
    }
}

TEST_F(SupervisorTest, OneComputerHoldsAUsersSection) {
    const int usuario = Usuario("secao-" + Sufixo, "x", 0);
    Limpeza.push_back("DELETE FROM VRK.UsuarioSecao WHERE Usuario_Id = " + std::to_string(usuario));
    // The session must belong to the same user, because sections of somebody else are refused.
    Pdv->Logar(usuario);

    RpcReply r = Pdv->Principal("RegistrarSecaoUsuario", {usuario, "  CAIXA-01 ", "HD-1 "});
    EXPECT_EQ(r.Result, json::value(true));
    EXPECT_EQ(r.Out.at(0), "Seção registrada com sucesso.");
    // The same computer again (blanks and letter case aside): replaced, still one row.
    r = Pdv->Principal("RegistrarSecaoUsuario", {usuario, "caixa-01", "HD-1"});
    EXPECT_EQ(r.Result, json::value(true));
    // The row now holds the name as sent the second time, and that is why the refusal below shows
    // caixa-01 in small letters.
    EXPECT_EQ(Secoes(usuario), 1);

    // Another computer is turned away with the holder's name.
    r = Pdv->Principal("RegistrarSecaoUsuario", {usuario, "CAIXA-02", "HD-2"});
    EXPECT_EQ(r.Result, json::value(false));
    EXPECT_EQ(r.Out.at(0),
              "Este usuário está ativo em outro terminal, não é possível realizar o login neste terminal!\r\n\r\n"
              "Nome do computador logado: caixa-01");
    // The computer is recognised by its name and disk together, so a matching name alone does not
    // let it in.
    r = Pdv->Principal("RegistrarSecaoUsuario", {usuario, "CAIXA-01", "HD-9"});
    EXPECT_EQ(r.Result, json::value(false)) << "mesmo nome, outro disco";

    // _v2 takes it over and answers the new section's id.
    r = Pdv->Principal("RegistrarSecaoUsuario_v2", {usuario, "CAIXA-02", "HD-2"});
    // Unlike the first version, the result is the section's id and not a boolean. The count of 1
    // below shows that the former holder's row was replaced.
    const int64_t secao = r.Result.as_int64();
    EXPECT_GT(secao, 0);
    EXPECT_EQ(r.Out.at(0), "Seção registrada com sucesso.");
    EXPECT_EQ(Secoes(usuario), 1);
    EXPECT_EQ(Pdv->Principal("ExisteSecaoUsuario", {secao}).Result, json::value(true));

    // This version removes by section id, whereas RemoverSecaoUsuario further down takes the
    // user's id.
    Pdv->Principal("RemoverSecaoUsuario_v2", {secao});
    EXPECT_EQ(Pdv->Principal("ExisteSecaoUsuario", {secao}).Result, json::value(false));
    Pdv->Principal("RegistrarSecaoUsuario", {usuario, "CAIXA-03", "HD-3"});
    Pdv->Principal("RemoverSecaoUsuario", {usuario});
    EXPECT_EQ(Secoes(usuario), 0);
}

TEST_F(SupervisorTest, SectionsAreBoundToTheLoggedInUser) {
    const int usuario = Usuario("dono-" + Sufixo, "x", 0);
    const int outro = Usuario("outro-" + Sufixo, "x", 0);
    Limpeza.push_back("DELETE FROM VRK.UsuarioSecao WHERE Usuario_Id IN (" + std::to_string(usuario) + ", " +
                      std::to_string(outro) + ")");
    // Two sessions are needed: the owner registers the section here, and Pdv then acts as another
    // user.
    Cliente dono(*Servidor, "CAIXA-DONO");
    dono.Logar(usuario);
    const int64_t secao = dono.Principal("RegistrarSecaoUsuario_v2", {usuario, "CAIXA-DONO", "HD"}).Result.as_int64();

    Pdv->Logar(outro);
    // Each method gets valid ids that belong to the owner, so the only reason to refuse is that
    // the caller is somebody else.
    for (const auto& [metodo, params] : std::vector<std::pair<std::string, json::array>>{
             {"RegistrarSecaoUsuario", {usuario, "INTRUSO", "HD"}},
             {"RegistrarSecaoUsuario_v2", {usuario, "INTRUSO", "HD"}},
             {"RemoverSecaoUsuario", {usuario}},
             {"RemoverSecaoUsuario_v2", {secao}}}) {
        SCOPED_TRACE(metodo);
        // A foreign user is refused with an error, unlike the plain false for a user who is active
        // on another computer.
        EXPECT_THROW(Pdv->Principal(metodo, params), RpcError);
    }
    // The section is still there under its first id, so neither the takeover nor the removals had
    // any effect.
    EXPECT_EQ(Pdv->Principal("ExisteSecaoUsuario", {secao}).Result, json::value(true));
}

TEST_F(SupervisorTest, TwoComputersClaimingOneUserAtOnceLeaveOneWinner) {
    const int usuario = Usuario("corrida-" + Sufixo, "x", 0);
    Limpeza.push_back("DELETE FROM VRK.UsuarioSecao WHERE Usuario_Id = " + std::to_string(usuario));
    constexpr int kComputadores = 6;
    // Repeated because the outcome of a race depends on timing, and a single round could pass by
    // luck.
    for (int rodada = 0; rodada < 3; ++rodada) {
        SCOPED_TRACE(rodada);
        // The last round's winner still holds the section and would turn every newcomer away.
        db->ExecSQL("DELETE FROM VRK.UsuarioSecao WHERE Usuario_Id = " + std::to_string(usuario));
        std::vector<std::unique_ptr<Cliente>> clientes;
        for (int i = 0; i < kComputadores; ++i) {
            clientes.push_back(std::make_unique<Cliente>(*Servidor, "PC-" + std::to_string(i)));
            // All logins are finished before the threads start, so that only the registrations
            // compete.
            clientes.back()->Logar(usuario);
        }
        std::vector<json::value> resultados(kComputadores);
        std::vector<std::string> mensagens(kComputadores);
        // A latch cannot be used again once it has opened, so each round makes its own.
        std::latch largada(kComputadores);
        std::vector<std::thread> threads;
        for (int i = 0; i < kComputadores; ++i)
            threads.emplace_back([&, i] {
                largada.arrive_and_wait();
                // Name and disk differ for each thread. Two equal pairs would count as the same
                // computer, and both would be accepted.
                RpcReply r = clientes[i]->Principal(
                    "RegistrarSecaoUsuario", {usuario, json::string("PC-" + std::to_string(i)), json::string("HD-" + std::to_string(i))});
                resultados[i] = r.Result;
                mensagens[i] = std::string(r.Out.at(0).as_string());
            });
        for (auto& t : threads) t.join();

        int vencedor = -1, vencedores = 0;
        for (int i = 0; i < kComputadores; ++i)
            if (resultados[i] == json::value(true)) {
                ++vencedores;
                vencedor = i;
            }
        // Stops here on any other number: with no winner vencedor stays at -1, and the checks
        // below would compare with a computer that does not exist.
        ASSERT_EQ(vencedores, 1);
        EXPECT_EQ(Secoes(usuario), 1);
        for (int i = 0; i < kComputadores; ++i) {
            if (i == vencedor) continue;
            // Compares the last 4 characters of the refusal, the length of "PC-0", with the
            // winner's name. This works while the numbers have one digit, so for at most 10
            // computers.
            EXPECT_EQ(mensagens[i].substr(mensagens[i].size() - std::string("PC-0").size()),
                      "PC-" + std::to_string(vencedor))
                << mensagens[i];
        }
        platform::Query q(db.get());
        q.Open("SELECT Terminal FROM VRK.UsuarioSecao WHERE Usuario_Id = " + std::to_string(usuario));
        // The stored row must name the same computer that was told it had won.
        EXPECT_EQ(q.FieldByName("Terminal").AsString(), "PC-" + std::to_string(vencedor));
    }
}

}  // namespace
