// Who may administer users over TCP: every write to permissions, profiles, a user's
// agency, clones, the password-change record, the writable providers (dspUsuario,
// dspPerfil, dspPermissoes, DSPParametro) and the workstation command queue needs the
// session's principal to hold the user administration permission. Each attack a plain
// operator could make (granting itself that permission first of all) is refused with the
// same message and changes nothing; reads stay open to it; an administrator's grant
// takes effect at the operator's next call. Client-written filters are measured before
// they are read: a huge one is refused with a clear message and the server keeps serving.
#include <functional>

#include "UsuariosTeste.h"

namespace userstest {
namespace {

using platform::DataPacket;
using platform::RowState;
using platform::Variant;

// Fixture with an ordinary operator and its logged-in client, a second user whose data the refused
// calls aim at, an administrator and one parameter row. `Estado` turns the rows at stake into one
// string, so a test finds a change by comparing two strings, while `Aplicar` and `Linha` build the
// deltas sent to the providers.
class Administracao : public UsuariosTeste {
protected:
    // The base SetUp runs first because it opens `db` and sets `sufixo`, which the names and
    // logins below are built from. Profiles come before users, since a user row stores its
    // profile's id, and the login comes last because it needs the operator's row.
    void SetUp() override {
        UsuariosTeste::SetUp();
        perfil = CriarPerfil("Comum ");
        perfilAdm = CriarPerfil("Adm ");
        // The permission sits on the profile and `adm` gets no row of its own, so what the
        // administrator may do in these tests comes through its profile.
        Permissao(perfilAdm, kObjAdministrarUsuarios, "0");
        operador = CriarUsuario("comum", perfil);
        outro = CriarUsuario("vitima", perfil);
        admin = CriarUsuario("adm", perfilAdm);
        // The grant that the attempts to deactivate or delete a permission aim at, and the one the
        // profile listing is expected to return.
        Permissao(outro, "actVender", "0");
        nomeParametro = "ParamAdm" + sufixo;
        db->ExecSQL("INSERT INTO Parametro (Nome, Valor) VALUES (" + db->QuoteString(nomeParametro) + ", 'antes')");
        cliente = Cliente("comum");
    }

    void TearDown() override {
        // Neither the parameter nor a profile created through the server is in `criados`, so the
        // base TearDown would leave them behind. The second delete matters when a call that should
        // be refused was accepted.
        db->ExecSQL("DELETE FROM Parametro WHERE Nome = " + db->QuoteString(nomeParametro));
        db->ExecSQL("DELETE FROM Usuarios WHERE Nome LIKE " + db->QuoteString("%Invasor " + sufixo + "%"));
        UsuariosTeste::TearDown();
    }

    // What an attack could change: the rows of the users and profiles of the test, the
    // history and password records naming them, the parameter, the command queue.
    std::string Estado() {
        // Profiles and users are rows of the same table, so one id list covers both, and a
        // profile's permissions are found by IdUser just like a user's.
        const std::string ids = std::to_string(operador) + ", " + std::to_string(outro) + ", " +
                                std::to_string(perfil) + ", " + std::to_string(perfilAdm) + ", " + std::to_string(admin);
        std::string r;
        platform::Query q(db.get());
        // COALESCE keeps a NULL Bloqueio (-1) apart from a grant (0), and the ORDER BY makes equal
        // rows give equal text.
        q.Open("SELECT IdUser, Modulo, ObjName, COALESCE(Bloqueio, -1) FROM Permissoes WHERE IdUser IN (" + ids +
               ") ORDER BY IdUser, Modulo, ObjName");
        for (q.First(); !q.Eof(); q.Next())
            r += q.Fields(0).AsString() + q.Fields(1).AsString() + q.Fields(2).AsString() + q.Fields(3).AsString() + ";";
        // A change of profile or agency shows here: moving the operator from `perfil` to
        // `perfilAdm` alters the third column of its row.
        q.Open("SELECT IdUser, Nome, COALESCE(Perfil, 0), COALESCE(Seccionamento_Id, 0), Login, Ativo FROM Usuarios "
               "WHERE IdUser IN (" + ids + ") ORDER BY IdUser");
        for (q.First(); !q.Eof(); q.Next())
            for (int i = 0; i < q.FieldCount(); ++i) r += q.Fields(i).AsString() + "|";
        // A forged history row is counted whether a test id is its key or its author.
        r += "#" + std::to_string(Contar("SELECT COUNT(*) FROM Historico.Historico WHERE Chave IN (" + ids +
                                         ") OR Usuario IN (" + ids + ")"));
        r += "#" + std::to_string(Contar("SELECT COUNT(*) FROM AlteracaoSenha WHERE Usuario_Id IN (" + ids + ")"));
        // A profile created by a call gets a new id that is not in `ids`, so it is looked for by
        // name.
        r += "#" + std::to_string(Contar("SELECT COUNT(*) FROM Usuarios WHERE Nome LIKE " +
                                         db->QuoteString("%Invasor " + sufixo + "%")));
        // The count spans the whole queue, rows of others included, so only the difference between
        // two calls of `Estado` says anything.
        r += "#" + std::to_string(Contar("SELECT COUNT(*) FROM KaWinCmd WHERE Comando = '666F726D617420633A'"));
        // `Valor` gives an empty string when the row is missing, so a deleted parameter shows up
        // as well as a changed one.
        r += "#" + Valor("SELECT Valor FROM Parametro WHERE Nome = " + db->QuoteString(nomeParametro));
        return r;
    }

    // AS_ApplyUpdates of a provider of `classe` with a delta built on the fields it reads.
    json::value Aplicar(RpcClient& c, const std::string& classe, const std::string& provedor, json::value params,
                        const std::function<void(DataPacket&, const DataPacket&)>& montar) {
        // Reads the provider first so that the delta has exactly the fields it serves; `montar`
        // then gets the empty delta and the packet read, from which it takes field positions and
        // original values. An RpcError from the read or from the update goes on to the caller. No
        // OwnerData is sent, so a provider that needs it cannot be driven through here.
        auto lidos = Pacote(c.Call(classe, "AS_GetRecords", {provedor, -1, 0, "", params, nullptr}).Result);
        DataPacket delta(lidos->Fields());
        montar(delta, *lidos);
        json::object pacote;
        pacote["packet"] = delta.ToXml();
        return c.Call(classe, "AS_ApplyUpdates", {provedor, pacote, -1, nullptr}).Result;
    }

    // A row of the packet read whose field `campo` holds `valor`, as a delta's original.
    static std::vector<Variant> Linha(const DataPacket& p, const std::string& campo, const std::string& valor) {
        // Values are compared as text and the first match wins, so `campo` should be one that
        // identifies the row, such as a login or a parameter name.
        const size_t i = p.FieldIndexOf(campo);
        for (size_t l = 0; l < p.RowCount(); ++l)
            if (p.Value(l, i).AsString() == valor) {
                auto v = p.Row(l);
                return std::vector<Variant>(v.begin(), v.end());
            }
        // ADD_FAILURE does not stop the test, so a row of empty values with the right width is
        // returned to keep the caller's delta well formed.
        ADD_FAILURE() << campo << " = " << valor << " não lido";
        return std::vector<Variant>(p.FieldCount());
    }

    // Ids of Usuarios rows, profiles and users alike, filled in by SetUp.
    int32_t perfil = 0, perfilAdm = 0, operador = 0, outro = 0, admin = 0;
    std::string nomeParametro;
    // Session of `operador`, opened in SetUp before a test changes any permission.
    std::unique_ptr<RpcClient> cliente;
};

// Runs each forbidden call on the operator's session and expects three things: an RpcError, the
// administrator-only message, and an unchanged `Estado`. The reads at the end show that the
// refusal covers writes only.
TEST_F(Administracao, OperadorComumNaoAdministraNemSeDaAPermissao) {
    const std::string adm = kObjAdministrarUsuarios;
    // `nome` labels the failure output; `fazer` must end in an RpcError, since returning normally
    // counts as accepted.
    struct Ataque {
        const char* nome;
        std::function<void(RpcClient&)> fazer;
    };
    const std::vector<Ataque> ataques{
        {"concede a si a permissão de administrador",
         [&](RpcClient& c) { Chamar(c, "InserePermissaoUsuario", {operador, perfil, adm, operador}); }},
        {"concede a permissão ao próprio perfil",
         [&](RpcClient& c) { Chamar(c, "InserePermissaoPerfil", {perfil, adm}); }},
        {"muda o próprio perfil para o de administrador",
         [&](RpcClient& c) { Chamar(c, "AtualizarPerfil", {LoginDe("comum"), perfilAdm, operador}); }},
        {"clona o administrador sobre si",
         [&](RpcClient& c) {
             // The administrator has no permission rows of its own, so what this clone would bring
             // is the profile: `perfilAdm` differs from `perfil`, the case in which a clone moves
             // the destination's profile.
             Chamar(c, "ClonarPerfilUsuario", {admin, perfilAdm, operador, perfil});
         }},
        {"clona o administrador sobre si (v2)",
         [&](RpcClient& c) {
             // The extra argument names the administrator as the author, although the session
             // belongs to the operator; that must not help.
             Chamar(c, "ClonarPerfilUsuario_v2", {admin, perfilAdm, operador, perfil, admin});
         }},
        {"tira permissão de outro",
         [&](RpcClient& c) { Chamar(c, "DesativarPermissao", {outro, "actVender", operador}); }},
        {"apaga permissão de outro",
         [&](RpcClient& c) { Chamar(c, "DeletarPermissoes", {outro, "ZUVIVO", "actVender", operador}); }},
        {"forja histórico", [&](RpcClient& c) {
             // Both ids in the call are in the list of `Estado`, so a row written here would raise
             // its history count.
             Chamar(c, "GravarHistoricoPermissao", {operador, "Permissoes", "ObjName", outro, "Inclusão", 11, adm});
         }},
        {"cria perfil", [&](RpcClient& c) { Chamar(c, "InserirPerfil", {"Invasor " + sufixo, "P"}); }},
        {"muda a agência de outro",
         [&](RpcClient& c) { Chamar(c, "AtualizarSeccionamento", {LoginDe("vitima"), "0001"}); }},
        {"força outro a trocar a senha",
         [&](RpcClient& c) { Chamar(c, "LogAlteracaoSenha", {outro, operador}); }},
        {"dspPermissoes: insere a permissão para si",
         [&](RpcClient& c) {
             // This provider takes its filter and a user id as OwnerData, which `Aplicar` does not
             // send, so the delta is built by hand. The filter text itself closes the parenthesis
             // and names the `Consulta` alias.
             const std::string filtro = "WHERE Permissao.IdUser = " + std::to_string(operador) + ") AS Consulta";
             auto pacote = Pacote(c.Call("TSMUsuario", "AS_GetRecords",
                                         {"dspPermissoes", -1, 0, "", nullptr, json::array{filtro, operador}})
                                      .Result);
             DataPacket delta(pacote->Fields());
             // Values go by position in the packet's field order; the final 0 is Bloqueio, which
             // makes the row a grant, as in `Administrador`.
             delta.AppendRow({Variant(int64_t(operador)), Variant(adm), Variant("ZUVIVO"), Variant(int64_t(0))},
                             RowState::Inserted);
             json::object p;
             p["packet"] = delta.ToXml();
             c.Call("TSMUsuario", "AS_ApplyUpdates", {"dspPermissoes", p, -1, nullptr});
         }},
        {"dspUsuario: passa a si para o perfil de administrador",
         [&](RpcClient& c) {
             // A change travels as two rows, the original as it was read and then the modified
             // one, in which only the changed field has a value. Here that is Perfil, going from
             // `perfil` to `perfilAdm`.
             Aplicar(c, "TSMUsuario", "dspUsuario", nullptr, [&](DataPacket& d, const DataPacket& lidos) {
                 auto original = Linha(lidos, "Login", LoginDe("comum"));
                 std::vector<Variant> novo(lidos.FieldCount());
                 novo[lidos.FieldIndexOf("Perfil")] = Variant(int64_t(perfilAdm));
                 d.AppendRow(original, RowState::Original);
                 d.AppendRow(novo, RowState::Modified);
             });
         }},
        {"dspPerfil: cria perfil",
         [&](RpcClient& c) {
             // The first value stays empty in the inserted row. The name carries `sufixo` so that
             // `Estado` can count the profile and TearDown can remove it.
             Aplicar(c, "TSMUsuario", "dspPerfil", json::array{"P"}, [&](DataPacket& d, const DataPacket&) {
                 d.AppendRow({Variant(), Variant("Invasor " + sufixo), Variant("P")}, RowState::Inserted);
             });
         }},
        {"DSPParametro: muda um parâmetro",
         [&](RpcClient& c) {
             // If this were accepted, the last part of `Estado` would turn from `#antes` into
             // `#depois`.
             Aplicar(c, "TSMPrincipal", "DSPParametro", nullptr, [&](DataPacket& d, const DataPacket& lidos) {
                 auto original = Linha(lidos, "Nome", nomeParametro);
                 std::vector<Variant> novo(lidos.FieldCount());
                 novo[lidos.FieldIndexOf("Valor")] = Variant("depois");
                 d.AppendRow(original, RowState::Original);
                 d.AppendRow(novo, RowState::Modified);
             });
         }},
        {"enfileira comando nas estações",
         [&](RpcClient& c) { c.Call("TSMPrincipal", "KaWinCmd", {"format c:"}); }},
    };

    // Taken once, after SetUp's login, and never renewed: a call that leaves a trace also makes
    // the later comparisons fail, so the first SCOPED_TRACE reported is the one to look at.
    const std::string antes = Estado();
    for (const Ataque& a : ataques) {
        SCOPED_TRACE(a.nome);
        try {
            a.fazer(*cliente);
            ADD_FAILURE() << "aceito";
        } catch (const RpcError& e) {
            // The exact text matters: an SQL error or a wrong parameter would also raise an
            // RpcError, and must not pass for a refusal.
            EXPECT_EQ(e.Message, kMsgSomenteAdministrador);
        }
        // Placed outside the try so that it runs for accepted calls too.
        EXPECT_EQ(Estado(), antes);
    }
    // Still a plain operator: another user's password stays out of reach.
    EXPECT_FALSE(Chamar(*cliente, "AtualizarSenhaUsuario", {"roubada", LoginDe("vitima"), outro}).as_bool());

    // Reads need no more than the login.
    EXPECT_EQ(Coluna(Chamar(*cliente, "AplicarPerfil", {outro, perfil, "ZUVIVO"}), "ObjName"),
              (std::vector<std::string>{"actVender"}));
    // The same two providers whose updates were refused above still answer a read.
    EXPECT_GT(Pacote(cliente->Call("TSMUsuario", "AS_GetRecords", {"dspUsuario", -1, 0, "", nullptr, nullptr}).Result)
                  ->RowCount(),
              0u);
    EXPECT_GT(Pacote(cliente->Call("TSMPrincipal", "AS_GetRecords", {"DSPParametro", -1, 0, "", nullptr, nullptr}).Result)
                  ->RowCount(),
              0u);
}

// Two sessions work side by side: `adm` grants and revokes, while `cliente`, never logged in
// again, must follow each change at its next call. A permission remembered from the login would
// fail here.
TEST_F(Administracao, AdministradorConcedeEOOperadorPassaAAdministrar) {
    auto adm = Cliente("adm");
    Chamar(*adm, "InserePermissaoUsuario", {operador, perfil, kObjAdministrarUsuarios, 0});
    EXPECT_EQ(Linhas(operador, kObjAdministrarUsuarios), (std::multiset<std::string>{"ZUVIVO/0"}));

    // The operator's session, logged in before the grant, administers at its next call.
    Chamar(*cliente, "DesativarPermissao", {outro, "actVender", 0});
    // Deactivating the grant leaves no row at all for the object, not one with Bloqueio 1.
    EXPECT_TRUE(Linhas(outro, "actVender").empty());
    // The same method answered false, not an RpcError, while the operator lacked the permission.
    EXPECT_TRUE(Chamar(*cliente, "AtualizarSenhaUsuario", {"redefinida", LoginDe("vitima"), outro}).as_bool());

    // And loses it again when the administrator blocks it.
    Chamar(*adm, "DesativarPermissao", {operador, kObjAdministrarUsuarios, 0});
    try {
        Chamar(*cliente, "InserePermissaoUsuario", {outro, perfil, "actVender", 0});
        ADD_FAILURE() << "aceito depois da revogação";
    } catch (const RpcError& e) {
        // The message is the one a plain operator gets, so the revoked session is refused for the
        // same reason.
        EXPECT_EQ(e.Message, kMsgSomenteAdministrador);
    }

    // The administrator changes a parameter through the provider.
    Aplicar(*adm, "TSMPrincipal", "DSPParametro", nullptr, [&](DataPacket& d, const DataPacket& lidos) {
        // The same pair of rows that was refused to the operator, now sent by the administrator's
        // session.
        auto original = Linha(lidos, "Nome", nomeParametro);
        std::vector<Variant> novo(lidos.FieldCount());
        novo[lidos.FieldIndexOf("Valor")] = Variant("depois");
        d.AppendRow(original, RowState::Original);
        d.AppendRow(novo, RowState::Modified);
    });
    // Read through the test's own connection, so the value has really reached the database.
    EXPECT_EQ(Valor("SELECT Valor FROM Parametro WHERE Nome = " + db->QuoteString(nomeParametro)), "depois");
}

// Sends oversized filters through each entry that takes client text, checks after each one that
// old and new sessions still work, and then checks that ordinary filters are not caught by the
// same rules.
TEST_F(Administracao, FiltroEnormeRecusadoEOServidorSegueAtendendo) {
    // Needed by the `InserePermissaoUsuario` calls further down; the session opened in SetUp picks
    // it up without a new login.
    Administrador(operador);
    // Built from the constant, so a new limit changes the expected message by itself.
    const std::string limite = "Filtro recusado: o texto passa de " + std::to_string(kTamanhoMaximoFiltro) + " caracteres.";
    // A long run of nested parentheses is what made a backtracking pattern recurse.
    auto parenteses = [](size_t n) { return std::string(n, '(') + "1=1" + std::string(n, ')'); };
    struct Caso {
        const char* nome;
        std::function<json::value(RpcClient&)> chamar;
    };
    // `parenteses(n)` yields 2n + 3 characters. With 2500 that is 5003, and the WHERE and the
    // closing bring the first filter to 5022; the limit must stay below that for this case to
    // hold.
    const std::vector<Caso> casos{
        {"Filtro de 5 KB",
         [&](RpcClient& c) { return Chamar(c, "CarregarPermissoes", {"WHERE " + parenteses(2500) + ") AS Consulta", operador}); }},
        {"Filtro de 1 MB",
         [&](RpcClient& c) { return Chamar(c, "CarregarPermissoes", {"WHERE " + std::string(1 << 20, ' ') + "1=1", operador}); }},
        {"FiltroData de 30 KB",
         [&](RpcClient& c) { return Chamar(c, "CarregarHistoricoPermissao", {outro, "", "AND " + parenteses(15000)}); }},
        {"FiltroData de 1 MB com ORDER BY",
         [&](RpcClient& c) {
             // The condition is short and the sort list holds the length, so this case fails if
             // only the part before ORDER BY is measured.
             return Chamar(c, "CarregarHistoricoPermissao",
                           {outro, "", "AND Historico.Id > 0 ORDER BY " + std::string(1 << 20, 'a')});
         }},
        {"OwnerData do dspPermissoes de 1 MB",
         [&](RpcClient& c) {
             // The text arrives inside the OwnerData array instead of as a method parameter, and
             // the same limit must hold.
             return c.Call("TSMUsuario", "AS_GetRecords",
                           {"dspPermissoes", -1, 0, "", nullptr,
                            json::array{"WHERE " + parenteses(1 << 19) + ") AS Consulta", operador}})
                 .Result;
         }},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        try {
            k.chamar(*cliente);
            ADD_FAILURE() << "aceito";
        } catch (const RpcError& e) {
            EXPECT_EQ(e.Message, limite);
        }
        // The same session and a new one are still served.
        EXPECT_EQ(Chamar(*cliente, "PerfilSetText", {perfil}).as_string(), "Comum " + sufixo);
        // Opens a fresh TCP connection and login for each case; the client lasts until the end of
        // the statement.
        EXPECT_EQ(Chamar(*Cliente("adm"), "PerfilSetText", {perfil}).as_string(), "Comum " + sufixo);
    }

    // What the clients write still passes: the closing and a sort list in any spacing and
    // letter case, and a long condition just under the limit.
    Chamar(*cliente, "InserePermissaoUsuario", {outro, perfil, "actA", 0});
    // Inserted after `actA` so that its history row has the higher Id, which the orders expected
    // below rely on. `actVender` was written by direct SQL and leaves no history row.
    Chamar(*cliente, "InserePermissaoUsuario", {outro, perfil, "actB", 0});
    // `menus` is a vector because the order of the rows is part of the check.
    struct Valido {
        std::string filtro;
        std::vector<std::string> menus;
    };
    // Starts at 20 characters and grows by 21 a turn, ending between 40 and 20 below the limit.
    // The ORDER BY added later takes 22 more, so count again when the limit or either text
    // changes.
    std::string longo = "AND Historico.Id > 0";
    while (longo.size() + 40 < kTamanhoMaximoFiltro) longo += " AND Historico.Id > 0";
    // The first filter mixes lower case, a tab and repeated spaces, and its `desc` must turn the
    // order around; the second sorts by Valor, which holds the object name.
    const std::vector<Valido> validos{
        {"and Historico.Id > 0 order\tby Historico.Id   desc", {"actB", "actA"}},
        {"AND Historico.Id > 0 ORDER BY Historico.Valor ASC, Historico.Id", {"actA", "actB"}},
        {longo + " ORDER BY Historico.Id", {"actA", "actB"}},
    };
    for (const Valido& v : validos) {
        SCOPED_TRACE(v.filtro.substr(0, 60));
        EXPECT_EQ(Coluna(Chamar(*cliente, "CarregarHistoricoPermissao", {outro, "", v.filtro}), "Menu"), v.menus);
    }
    // A sort list may not name just any column: this one is short enough, yet must still be
    // refused.
    EXPECT_THROW(Chamar(*cliente, "CarregarHistoricoPermissao", {outro, "", "AND Historico.Id > 0 ORDER BY Senha"}),
                 RpcError);
    // Leading spaces, lower case, gaps around the closing and a final semicolon must all be
    // accepted.
    const std::string filtro = "  where Permissao.IdUser = " + std::to_string(outro) + " )  as  consulta ; ";
    auto p = Pacote(cliente->Call("TSMUsuario", "AS_GetRecords", {"dspPermissoes", -1, 0, "", nullptr,
                                                                  json::array{filtro, outro}})
                        .Result);
    std::set<std::string> objetos;
    for (size_t l = 0; l < p->RowCount(); ++l) objetos.insert(p->Value(l, "ObjName").AsString());
    // The grant from SetUp plus the two inserted above; a set, since this filter asks for no
    // order.
    EXPECT_EQ(objetos, (std::set<std::string>{"actVender", "actA", "actB"}));
}

}  // namespace
}  // namespace userstest
