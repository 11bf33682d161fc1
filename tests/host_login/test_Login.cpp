// The operator's login end to end over TCP: the session packet and the traces a good
// login leaves, the refusals and their texts (password, expiry, leave, contract, status),
// and what the session may call before and after its login.
#include <cctype>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "LoginTeste.h"

namespace logintest {
namespace {

// Registers the terminal first and logs in with the same name and disk value, so the login has to
// find the existing row. The id returned by the registration is then expected in the session
// packet, in the session row and in the terminal row.
TEST_F(LoginTest, RegisteredTerminalLogsInWithPacketTraceAndLastAccess) {
    const Agencia a = NovaAgencia();
    const Usuario u = NovoUsuario(a);
    RpcClient& c = NovoCliente("10.9.8.7");
    const std::string terminal = Unico("PC");
    const int32_t terminalId = RegistrarTerminal(c, a, terminal, "HD-1");
    // Everything below compares against this id, so a zero stops the test here and doesn't show up
    // later as confusing mismatches.
    ASSERT_NE(terminalId, 0);

    const RespostaLogin r = Logar(c, u.Login, u.Senha, terminal, "HD-1");
    ASSERT_TRUE(r.Ok) << r.Msg;
    EXPECT_EQ(r.Msg, "");

    auto p = PacoteDe(r.Sessao);
    // Names and order are both compared, exactly as spelled here, so renaming, moving or adding a
    // column in the session packet fails the test until this list changes too.
    const std::vector<std::string> colunas{
        "Usuario_Id", "Usuario_Login", "Usuario_Nome", "Usuario_Email", "Seccionamento_Id", "Seccionamento_Codigo",
        "Seccionamento_Nome", "Seccionamento_UF", "Seccionamento_CodigoLojaTEF", "Seccionamento_eRodoviaria",
        "Seccionamento_eEmbarqueDesembarque", "Perfil_Id", "Perfil_Nome", "Funcionario_Id", "Funcionario_Codigo",
        "Funcionario_CodigoSAT", "Funcionario_Nome", "Funcionario_NomeUsual", "Funcionario_TipoRMD",
        "Funcionario_Ramal", "CodigoIBGE", "UF_Sigla", "Terminal_Id", "Terminal_Descricao", "Teminal_NumeroHD"};
    std::vector<std::string> nomes;
    for (const auto& f : p->Fields()) nomes.push_back(f.Name);
    EXPECT_EQ(nomes, colunas);
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, "Usuario_Id").AsInteger(), u.Id);
    EXPECT_EQ(p->Value(0, "Seccionamento_Codigo").AsString(), a.Codigo);
    EXPECT_EQ(p->Value(0, "Seccionamento_UF").AsString(), "LG");
    EXPECT_EQ(p->Value(0, "Perfil_Id").AsInteger(), u.PerfilId);
    EXPECT_EQ(p->Value(0, "Funcionario_Id").AsInteger(), u.PessoaId) << "the employee's person id";
    EXPECT_EQ(p->Value(0, "Funcionario_CodigoSAT").AsString(), u.CodigoSAT);
    // The extension must arrive as a null, which is distinct from an empty string in the packet.
    EXPECT_TRUE(p->Value(0, "Funcionario_Ramal").IsNull());
    EXPECT_EQ(p->Value(0, "Terminal_Id").AsInteger(), terminalId);
    EXPECT_EQ(p->Value(0, "Teminal_NumeroHD").AsString(), "HD-1");
    // This checks the field's declared size in the packet's metadata, not the length of the login
    // that this user happens to have.
    EXPECT_EQ(p->Field(p->FieldIndexOf("Usuario_Login")).Size, 35);

    // The row is found by the name of the client's session. In MySQL, CONCAT gives NULL as soon as
    // one argument is NULL, so a single comparison also catches a user, agency or terminal id that
    // was never filled in.
    EXPECT_EQ(Texto("SELECT CONCAT(Usuario_Id, '/', Seccionamento_Id, '/', SeccionamentoPdv_Id, '/', Situacao) "
                    "FROM VRK.ControleSessaoDatasnap WHERE Sessao = " + Q(c.SessionName())),
              std::to_string(u.Id) + "/" + std::to_string(a.Id) + "/" + std::to_string(terminalId) + "/Ativa");
    // The comparison is done in the database, so the date is judged by the server's own clock. It
    // yields 1 when the column holds today's date.
    EXPECT_EQ(Inteiro("SELECT DataUltimoAcesso = CURRENT_DATE FROM VRK.Usuarios WHERE IdUser = " + std::to_string(u.Id)), 1);
    EXPECT_EQ(Texto("SELECT IP FROM VRK.SeccionamentoPdv WHERE Id = " + std::to_string(terminalId)), "10.9.8.7");
}

// The counterpart of the test above: no registration call comes first, so the terminal row read at
// the end can only come from the login itself.
TEST_F(LoginTest, UnknownTerminalIsRegisteredByTheLogin) {
    const Agencia a = NovaAgencia();
    const Usuario u = NovoUsuario(a);
    RpcClient& c = NovoCliente("10.0.0.5");
    const std::string terminal = Unico("PC");
    const RespostaLogin r = Logar(c, u.Login, u.Senha, terminal, "HD-NOVO");
    ASSERT_TRUE(r.Ok) << r.Msg;
    // The unique terminal name plus the agency id picks out the one new row. Its address must be
    // the one the client was created with, 10.0.0.5.
    EXPECT_EQ(Texto("SELECT CONCAT(NumeroHD, '/', IP, '/', Versao, '/', Pdv) FROM VRK.SeccionamentoPdv WHERE Terminal = " +
                    Q(terminal) + " AND Seccionamento_Id = " + std::to_string(a.Id)),
              "HD-NOVO/10.0.0.5/3.0.0.1/0");
}

// Runs one table of logins through five methods that differ in arguments and in the texts they
// refuse with. All cases share one connection, so accepted and refused logins follow each other in
// the same session.
TEST_F(LoginTest, PasswordIsCheckedByEveryLoginGeneration) {
    const Agencia a = NovaAgencia();
    const Usuario u = NovoUsuario(a);
    RpcClient& c = NovoCliente();
    const std::string desconhecido = Unico("ninguem");
    // The scrambled alphabet is case-sensitive while the column's collation is not: a
    // stored text that differs from the scrambled password only in letter case must not
    // let the password in.
    const Usuario caixa = NovoUsuario(a);
    std::string trocada = CodificarSenha(caixa.Senha);
    // Flips the case of each letter and leaves other characters alone, so a stored "aB3" would
    // become "Ab3". The cast to unsigned char is needed because isupper is undefined for negative
    // char values.
    for (char& ch : trocada) ch = std::isupper((unsigned char)ch) ? char(std::tolower(ch)) : char(std::toupper(ch));
    // A scrambled password without letters would survive the flip unchanged, and the cases that
    // expect a refusal would then test nothing.
    ASSERT_NE(trocada, CodificarSenha(caixa.Senha));
    db->ExecSQL("UPDATE VRK.Usuarios SET Senha = " + Q(trocada) + " WHERE IdUser = " + std::to_string(caixa.Id));

    struct Caso {
        std::string metodo, login, senha;
        bool ok;
        std::string msg;
    };
    // The same mistake gets different answers: for a wrong password VerificaLoginNew2 gives the
    // text of an unregistered user, while the other methods with a message say that user or
    // password is incorrect. VerificaLogin is judged by its boolean alone, so its text stays empty
    // here.
    const std::vector<Caso> casos{
        {"VerificaLoginTerminalSeccionamento", u.Login, "errada", false, "Usuário ou senha estão incorretos"},
        {"VerificaLoginTerminalSeccionamento", caixa.Login, caixa.Senha, false, "Usuário ou senha estão incorretos"},
        {"VerificaLogin", caixa.Login, caixa.Senha, false, ""},
        {"VerificaLoginTerminalSeccionamento", desconhecido, "x", false,
         "Usuário não cadastrado ou indisponível: " + desconhecido},
        {"VerificaLoginNew3", u.Login, "errada", false, "Usuário ou senha estão incorretos"},
        {"VerificaLoginNew2", u.Login, "errada", false, "Usuário não cadastrado ou indisponível: " + u.Login},
        {"VerificaLoginNew2", u.Login, u.Senha, true, ""},
        {"VerificaLoginNew", u.Login, "errada", false, "Usuário ou senha estão incorretos"},
        {"VerificaLoginNew", u.Login, u.Senha, true, ""},
        {"VerificaLogin", u.Login, "errada", false, ""},
        {"VerificaLogin", u.Login, u.Senha, true, ""},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.metodo + " " + k.senha);
        // Login and password open each argument list, and the branches below append what the
        // longer signatures take. VerificaLoginNew and VerificaLogin are called with just these
        // two.
        json::array args{k.login.c_str(), k.senha.c_str()};
        if (k.metodo == "VerificaLoginTerminalSeccionamento") {
            args.insert(args.end(), {"3.0.0.1", "PC-X", "HD-X", nullptr});
        } else if (k.metodo == "VerificaLoginNew3") {
            args.insert(args.end(), {"3.0.0.1", nullptr});
        } else if (k.metodo == "VerificaLoginNew2") {
            args.push_back(nullptr);
        }
        auto r = c.Call("TSMPrincipal", k.metodo, args);
        EXPECT_EQ(r.Result, json::value(k.ok));
        // The first output value carries the message. VerificaLogin is left out because only its
        // result is compared.
        if (k.metodo != "VerificaLogin") {
            EXPECT_EQ(r.Out.at(0), json::value(k.msg.c_str()));
        }
        // A refused login hands out no session packet.
        if (!k.ok && r.Out.size() > 1) {
            EXPECT_TRUE(r.Out.at(1).is_null()) << r.Out.at(1);
        }
    }
}

TEST_F(LoginTest, PasswordAboutToExpireAsksForAChangeWithTheDayCount) {
    const Agencia a = NovaAgencia();
    // The period is read from the database, so the dates below follow whatever value is configured
    // there and the cases hold for any setting.
    const int32_t tempo = Inteiro("SELECT Valor FROM VRK.Parametro WHERE Nome = 'TempoVencSenha'");
    RpcClient& c = NovoCliente();

    // Expiry date E = the change date + TempoVencSenha; the count is E minus now, cut
    // toward zero, so during the day before E it is 0 and on E itself still 0.
    struct Caso {
        std::string nome;
        int diasAteVencer;  // E minus today
        bool propria;       // the user changed it himself
        std::string msg;    // "" for no message
    };
    // The day count is one less than the days to E while E is ahead, because part of today is
    // already gone. Seven days ahead counts as 6 and stays silent, six counts as 5 and is the
    // first to ask. One day late is cut to -1 and still asks, with the negative number in the
    // text.
    const std::vector<Caso> casos{
        {"sete dias", 7, true, ""},
        {"seis dias", 6, true, "Sua senha vence em 5 dias.\rDeseja alterá-la agora?"},
        {"dois dias", 2, true, "Sua senha vence amanhã.\rDeseja alterá-la agora?"},
        {"amanhã", 1, true, "Sua senha vence hoje.\rDeseja alterá-la agora?"},
        {"hoje", 0, true, "Sua senha vence hoje.\rDeseja alterá-la agora?"},
        {"ontem", -1, true, "Sua senha vence em -1 dias.\rDeseja alterá-la agora?"},
        {"trocada pelo administrador", 30, false, "*"},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        const Usuario u = NovoUsuario(a, false);
        // For a change made by someone else, the profile's id stands in as the author, as it
        // differs from the user's own. Such a change doesn't count: with 30 days left it would be
        // silent, yet a negative count is expected.
        const std::string alterador = std::to_string(k.propria ? u.Id : u.PerfilId);
        // The change date is placed so that E falls diasAteVencer days from today. With a period
        // of 90 and 6 days left, the change is dated 84 days ago, and 84 days ago plus 90 is today
        // plus 6.
        db->ExecSQL("INSERT INTO VRK.AlteracaoSenha (Usuario_Id, DataAlteracao, HoraAlteracao, Usuario_Id_Alterador) "
                    "VALUES (" + std::to_string(u.Id) + ", CURRENT_DATE - INTERVAL " + std::to_string(tempo - k.diasAteVencer) +
                    " DAY, '10:00:00', " + alterador + ")");
        const RespostaLogin r = Logar(c, u.Login, u.Senha, Unico("PC"), "HD");
        if (k.msg.empty()) {
            EXPECT_TRUE(r.Ok) << r.Msg;
        } else if (k.msg == "*") {
            EXPECT_FALSE(r.Ok);
            // A search limited to position 0 is a prefix test. The number itself is not compared,
            // since it depends on the day the test runs.
            EXPECT_EQ(r.Msg.rfind("Sua senha vence em -", 0), 0u) << r.Msg;
        } else {
            EXPECT_FALSE(r.Ok);
            EXPECT_EQ(r.Msg, k.msg);
            // Refused, yet the session packet comes back and the client offers the change.
            EXPECT_EQ(PacoteDe(r.Sessao)->RowCount(), 1u);
        }
    }
    // No change on record at all: always asked, with a large negative count.
    const Usuario semHistorico = NovoUsuario(a, false);
    const RespostaLogin r = Logar(c, semHistorico.Login, semHistorico.Senha, Unico("PC"), "HD");
    EXPECT_FALSE(r.Ok);
    // Only the sign and the first digit are compared, because the rest of the count moves on with
    // each day.
    EXPECT_EQ(r.Msg.rfind("Sua senha vence em -4", 0), 0u) << r.Msg;
}

// Each case builds its own agency and user, lets a callback put the data into the state under
// test, then logs in with the right password. A refusal can therefore only come from the check
// being exercised.
TEST_F(LoginTest, UserEmployeeAndAgencyChecksRefuseWithTheirTexts) {
    struct Caso {
        std::string nome;
        // Runs after the agency and user exist, because it needs their ids and codes, and before
        // the login. An empty text means the login must succeed.
        std::function<std::string(LoginTest&, Agencia&, Usuario&)> preparar;  // gives the expected text
        std::string tipo = {};
        bool situacao = true;
        bool ativo = true;
    };
    const std::vector<Caso> casos{
        {"usuário inativo",
         [](LoginTest&, Agencia&, Usuario& u) {
             return "Usuário " + u.Login + " não está ativo no sistema.\r\n\r\nFavor entrar em contato com o suporte técnico!";
         },
         {}, true, false},
        {"funcionário afastado hoje",
         [](LoginTest& t, Agencia&, Usuario& u) {
             // The leave runs from yesterday to tomorrow, so today lies inside it, and its reason
             // must appear in the refusal.
             t.db->ExecSQL("INSERT INTO VRK.PessoaFuncionarioAfastamento (PessoaFuncionario_Id, Ativo, DataInicial, DataFinal, "
                           "Motivo) VALUES (" + std::to_string(u.FuncionarioId) +
                           ", 1, CURRENT_DATE - INTERVAL 1 DAY, CURRENT_DATE + INTERVAL 1 DAY, 'Férias')");
             return std::string("Usuário sem acesso ao sistema por motivo de: Férias");
         }},
        {"funcionário inativo com afastamento antigo",
         [](LoginTest& t, Agencia&, Usuario& u) {
             // The employee is inactive and the only leave ended long ago. The text must name the
             // inactive record, not the reason of the old leave.
             t.db->ExecSQL("UPDATE VRK.PessoaFuncionario SET Ativo = 0 WHERE Id = " + std::to_string(u.FuncionarioId));
             t.db->ExecSQL("INSERT INTO VRK.PessoaFuncionarioAfastamento (PessoaFuncionario_Id, Ativo, DataInicial, DataFinal, "
                           "Motivo) VALUES (" + std::to_string(u.FuncionarioId) +
                           ", 1, '2020-01-01', '2020-01-31', 'Licença')");
             return std::string("Usuário sem acesso ao sistema por motivo de: Cadastro inativo.");
         }},
        {"agência sem situação",
         [](LoginTest&, Agencia& a, Usuario&) {
             return "Seccionamento " + a.Codigo + " bloqueado.\r\nFavor entrar em contato com o Comercial.";
         },
         {}, false},
        {"agência bloqueada por último",
         [](LoginTest& t, Agencia& a, Usuario&) {
             // The agency already has a status from its creation. This later row must win, giving
             // the same text as an agency with no status at all.
             t.db->ExecSQL("INSERT INTO VRK.SeccionamentoSituacao (Seccionamento_Id, Situacao) VALUES (" +
                           std::to_string(a.Id) + ", 'Bloqueada')");
             return "Seccionamento " + a.Codigo + " bloqueado.\r\nFavor entrar em contato com o Comercial.";
         }},
        {"terceirizada com contrato vencido",
         [](LoginTest& t, Agencia& a, Usuario&) {
             // The contract is still marked active but ended yesterday, so the dates have to
             // decide. The next case has no contract rows at all and is let in: the refusal needs
             // a contract that has run out.
             t.db->ExecSQL("INSERT INTO VRK.SeccionamentoContrato (Seccionamento_Id, Situacao, DataInicial, DataFinal) "
                           "VALUES (" + std::to_string(a.Id) +
                           ", 'Ativo', CURRENT_DATE - INTERVAL 30 DAY, CURRENT_DATE - INTERVAL 1 DAY)");
             // The date is formatted by the database, so the expected text uses the same clock as
             // the contract dates inserted above.
             return "Não existe contrato vigente em " + t.Texto("SELECT DATE_FORMAT(CURRENT_DATE, '%d/%m/%Y')") +
                    " para o seccionamento " + a.Codigo + ".";
         },
         "Agência Terceirizada"},
        {"terceirizada sem contrato algum", [](LoginTest&, Agencia&, Usuario&) { return std::string(); },
         "Agência Terceirizada"},
        {"terceirizada com contrato em vigor",
         [](LoginTest& t, Agencia& a, Usuario&) {
             t.db->ExecSQL("INSERT INTO VRK.SeccionamentoContrato (Seccionamento_Id, Situacao, DataInicial, DataFinal) "
                           "VALUES (" + std::to_string(a.Id) +
                           ", 'Ativo', CURRENT_DATE - INTERVAL 30 DAY, CURRENT_DATE + INTERVAL 400 DAY)");
             return std::string();
         },
         "Agência de Turismo"},
    };
    RpcClient& c = NovoCliente();
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        Agencia a = NovaAgencia(k.tipo, k.situacao);
        Usuario u = NovoUsuario(a, true, k.ativo);
        const std::string esperado = k.preparar(*this, a, u);
        const RespostaLogin r = Logar(c, u.Login, u.Senha, Unico("PC"), "HD");
        EXPECT_EQ(r.Ok, esperado.empty());
        EXPECT_EQ(r.Msg, esperado);
    }
}

// Follows one connection through its states: before login, logged in, after a failed second login,
// and bound to another user. The order of the calls matters, as each block relies on the state the
// previous one left.
TEST_F(LoginTest, BusinessCallsWaitForTheLoginAndAnswerOnlyForTheSessionsUser) {
    const Agencia a = NovaAgencia();
    const Usuario u = NovoUsuario(a);
    const Usuario outro = NovoUsuario(a);
    RpcClient& c = NovoCliente();

    // Turns a call into its error text, with an empty string for a call that went through. Other
    // exception types are not caught and fail the test.
    auto erro = [&](const std::string& metodo, json::array args) -> std::string {
        try {
            c.Call("TSMPrincipal", metodo, std::move(args));
            return "";
        } catch (const RpcError& e) {
            return e.Message;
        }
    };

    EXPECT_EQ(erro("ConfiguraSessao", {u.Login.c_str()}), "Sessão não autenticada.");
    EXPECT_EQ(erro("AS_GetProviderNames", {}), "Sessão não autenticada.");
    ASSERT_TRUE(Logar(c, u.Login, u.Senha, Unico("PC"), "HD").Ok);

    EXPECT_EQ(PacoteDe(c.Call("TSMPrincipal", "ConfiguraSessao", {u.Login.c_str()}).Result)->RowCount(), 1u);
    EXPECT_NE(json::serialize(c.Call("TSMPrincipal", "AS_GetProviderNames").Result).find("DSPParametro"),
              std::string::npos);
    EXPECT_EQ(erro("ConfiguraSessao", {outro.Login.c_str()}), "Operação recusada: a sessão pertence a outro usuário.");
    EXPECT_EQ(erro("ConfigurarSessaoTerminal", {outro.Login.c_str(), "PC"}),
              "Operação recusada: a sessão pertence a outro usuário.");
    // By employee: only the session's own user's rows.
    EXPECT_EQ(PacoteDe(c.Call("TSMPrincipal", "ConfigurarSessaoFuncionario", {u.CodigoSAT.c_str()}).Result)->RowCount(), 1u);
    // Another employee's code is not an error here, unlike the two calls above: the call succeeds
    // and the packet simply has no rows.
    EXPECT_EQ(PacoteDe(c.Call("TSMPrincipal", "ConfigurarSessaoFuncionario", {outro.CodigoSAT.c_str()}).Result)->RowCount(),
              0u);

    // Another login on the same connection that fails leaves no one logged in.
    EXPECT_FALSE(Logar(c, outro.Login, "errada", Unico("PC"), "HD").Ok);
    // The user who was logged in before the failed attempt is refused too, so the failure ended
    // the earlier login and did not fall back to it.
    EXPECT_EQ(erro("ConfiguraSessao", {u.Login.c_str()}), "Sessão não autenticada.");
    // An older login generation binds the session as well.
    auto r = c.Call("TSMPrincipal", "VerificaLoginNew3", {outro.Login.c_str(), outro.Senha.c_str(), "3.0.0.1", nullptr});
    ASSERT_EQ(r.Result, json::value(true)) << r.Out.at(0);
    EXPECT_EQ(erro("ConfiguraSessao", {outro.Login.c_str()}), "");
    // Ownership has moved completely: the user who opened this connection's first session is now
    // the foreign one.
    EXPECT_EQ(erro("ConfiguraSessao", {u.Login.c_str()}), "Operação recusada: a sessão pertence a outro usuário.");
}

}  // namespace
}  // namespace logintest

namespace logintest {
namespace {

TEST_F(LoginTest, ParameterProviderKeepsSecretsOutOfReadsAndChanges) {
    const Agencia a = NovaAgencia();
    const Usuario u = NovoUsuario(a);
    // Parameters are changed by administrators of users only.
    db->ExecSQL("INSERT INTO VRK.Permissoes (IdUser, Modulo, ObjName, Bloqueio) VALUES (" + std::to_string(u.PerfilId) +
                ", 'ZUVIVO', 'actAdministrarUsuarios', 0)");
    RpcClient& c = NovoCliente();
    ASSERT_TRUE(Logar(c, u.Login, u.Senha, Unico("PC"), "HD").Ok);
    // With INSERT IGNORE a duplicate key is skipped without an error, so a row already present
    // keeps its value.
    db->ExecSQL("INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('DataSnapWebPassword', 'troque-esta-senha')");
    const std::string nome = Unico("ParamTeste");
    const int32_t id = Inserir("INSERT INTO VRK.Parametro (Nome, Valor) VALUES (" + Q(nome) + ", 'antes')");
    const int32_t segredo = Inteiro("SELECT Id FROM VRK.Parametro WHERE Nome = 'DataSnapWebPassword'");

    auto r = c.Call("TSMPrincipal", "AS_GetRecords", {"DSPParametro", -1, 0, "", nullptr, nullptr});
    auto lidos = PacoteDe(r.Result);
    std::set<std::string> nomes;
    for (size_t l = 0; l < lidos->RowCount(); ++l) nomes.insert(lidos->Value(l, "Nome").AsString());
    // Finding the ordinary parameter proves that the read returned data, so the absence checked
    // next is a real exclusion and not an empty packet.
    EXPECT_TRUE(nomes.count(nome));
    EXPECT_FALSE(nomes.count("DataSnapWebPassword"));

    // Builds a change packet for one row and sends it through the provider. The packet reuses the
    // fields of the packet just read, so column positions found in one are valid in the other.
    auto aplicar = [&](int32_t linha, const std::string& valor) {
        platform::DataPacket delta(lidos->Fields());
        std::vector<platform::Variant> original(lidos->FieldCount()), novo(lidos->FieldCount());
        original[lidos->FieldIndexOf("Id")] = platform::Variant(int64_t(linha));
        novo[lidos->FieldIndexOf("Valor")] = platform::Variant(valor);
        // A change is a pair of rows, the original followed by the modified one. The original
        // carries just the Id that identifies the record and the modified one just the new Valor;
        // the other fields stay at their default.
        delta.AppendRow(original, platform::RowState::Original);
        delta.AppendRow(novo, platform::RowState::Modified);
        json::object pacote;
        pacote["packet"] = delta.ToXml();
        return c.Call("TSMPrincipal", "AS_ApplyUpdates", {"DSPParametro", pacote, -1, nullptr});
    };
    // The first output value is 0 for an accepted change. The database is read again afterwards,
    // so the test doesn't rely on the reply alone.
    EXPECT_EQ(aplicar(id, "depois").Out.at(0), json::value(0));
    EXPECT_EQ(Texto("SELECT Valor FROM VRK.Parametro WHERE Id = " + std::to_string(id)), "depois");
    try {
        aplicar(segredo, "roubada");
        // Reached only when the call doesn't throw. Without it, an accepted change would pass
        // through the try block unnoticed.
        ADD_FAILURE() << "a senha do web foi alterada pelo provedor";
    } catch (const RpcError& e) {
        EXPECT_EQ(e.Message, "Parâmetro protegido: não pode ser alterado por este meio.");
    }
    // The error text alone doesn't prove that nothing was written, so the stored value is checked
    // as well.
    EXPECT_NE(Texto("SELECT Valor FROM VRK.Parametro WHERE Id = " + std::to_string(segredo)), "roubada");
    db->ExecSQL("DELETE FROM VRK.Parametro WHERE Id = " + std::to_string(id));
}

}  // namespace
}  // namespace logintest
