// Profiles and clones over TCP: a clone copies the origin's rows (any non-zero or empty
// Bloqueio as a block) over the destination's, moves the profile when it differs, writes
// history and system-log rows in the name of the session's principal (version 2), and
// leaves the session's write connection open; profile and agency changes with their log
// row and messages; the profile name look-ups.
#include "UsuariosTeste.h"

namespace userstest {
namespace {

// Fixture with two profiles and three users: the origin is on profile A and the destination on
// profile B, so a clone between them has a profile to move as well as permissions to copy.
class Perfis : public UsuariosTeste {
protected:
    // The base SetUp comes first for `db` and `sufixo`. The operator is on an ordinary profile and
    // gets the administration permission as a row of its own.
    void SetUp() override {
        UsuariosTeste::SetUp();
        perfilA = CriarPerfil("Perfil A ");
        perfilB = CriarPerfil("Perfil B ");
        operador = CriarUsuario("oper", perfilA);
        origem = CriarUsuario("origem", perfilA);
        destino = CriarUsuario("destino", perfilB);
        Administrador(operador);
        cliente = Cliente("oper");
    }

    // Takes every permission row of the user, whatever the object, so leftovers show up; the
    // multiset also reveals duplicates. NULL is spelled out to keep it apart from 0.
    std::multiset<std::string> Todas(int32_t id) {
        platform::Query q(db.get());
        q.Open("SELECT Modulo, ObjName, Bloqueio FROM Permissoes WHERE IdUser = " + std::to_string(id));
        std::multiset<std::string> r;
        for (q.First(); !q.Eof(); q.Next())
            r.insert(q.Fields(0).AsString() + "/" + q.Fields(1).AsString() + "/" +
                     (q.Fields(2).IsNull() ? "NULL" : q.Fields(2).AsString()));
        return r;
    }

    int32_t perfilA = 0, perfilB = 0, operador = 0, origem = 0, destino = 0;
    std::unique_ptr<RpcClient> cliente;
};

// Runs both versions of the clone with and without a profile change and compares the destination's
// full permission set, its profile and the session's write connection.
TEST_F(Perfis, ClonesCopiamPermissoesEPerfilSemFecharAConexao) {
    // `mesmoPerfil` says which destination profile is passed in the call, not which one the
    // database holds.
    struct Caso {
        const char* metodo;
        bool mesmoPerfil;
    } casos[] = {{"ClonarPerfilUsuario", true}, {"ClonarPerfilUsuario_v2", true},
                 {"ClonarPerfilUsuario", false}, {"ClonarPerfilUsuario_v2", false}};
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.metodo) + (c.mesmoPerfil ? " mesmo perfil" : " outro perfil"));
        // Each turn starts clean, because the previous one left cloned rows on the destination and
        // the origin's rows are inserted again below.
        db->ExecSQL("DELETE FROM Permissoes WHERE IdUser IN (" + std::to_string(origem) + ", " + std::to_string(destino) + ")");
        // Puts back profile B, which the turns with another profile change to A.
        db->ExecSQL("UPDATE Usuarios SET Perfil = " + std::to_string(perfilB) + " WHERE IdUser = " + std::to_string(destino));
        Permissao(origem, "actA", "0");
        Permissao(origem, "actB", "1");
        Permissao(origem, "actC", "NULL", "RETAGUARDA");
        // Must be gone afterwards: a clone replaces the destination's rows instead of adding to
        // them.
        Permissao(destino, "actVelha", "0");
        // With `mesmoPerfil` the call claims profile A although the row says B. The clone compares
        // the profiles it is given, finds them equal and leaves B in place, as the last check of
        // the turn expects.
        const int32_t perfilDestino = c.mesmoPerfil ? perfilA : perfilB;

        // The server's thread id for the connection; had the clone closed it, the session would
        // come back with another number.
        const auto conexao = cliente->Call("TSMTesteConexao", "IdGravacao").Result.as_int64();
        json::array params{origem, perfilA, destino, perfilDestino};
        // Only version 2 takes an author id; the value sent is deliberately not the operator's.
        if (std::string(c.metodo) == "ClonarPerfilUsuario_v2") params.push_back(999999);
        EXPECT_TRUE(Chamar(*cliente, c.metodo, params).as_bool());
        EXPECT_EQ(cliente->Call("TSMTesteConexao", "IdGravacao").Result.as_int64(), conexao);

        // Bloqueio 0 stays 0 and 1 stays 1, while the NULL of `actC` becomes 1; the module is
        // kept.
        EXPECT_EQ(Todas(destino), (std::multiset<std::string>{"ZUVIVO/actA/0", "ZUVIVO/actB/1", "RETAGUARDA/actC/1"}));
        EXPECT_EQ(Valor("SELECT Perfil FROM Usuarios WHERE IdUser = " + std::to_string(destino)),
                  std::to_string(c.mesmoPerfil ? perfilB : perfilA));
    }
}

// Checks what version 2 records: one history row per copied permission, one for the profile, and
// two system-log rows, all under the operator's id and not under the 999999 sent as author.
TEST_F(Perfis, CloneV2GravaHistoricoELogDoPrincipal) {
    Permissao(origem, "actA", "0");
    Permissao(origem, "actB", "1");
    EXPECT_TRUE(Chamar(*cliente, "ClonarPerfilUsuario_v2", {origem, perfilA, destino, perfilB, 999999}).as_bool());

    platform::Query q(db.get());
    // Sorting by Id makes the writing order part of the check: permissions first, then the
    // profile.
    q.Open("SELECT Usuario, Entidade, Atributo, Operacao, Tipo, Valor FROM Historico.Historico "
           "WHERE Entidade IN ('Permissoes', 'Usuarios') AND Chave = " +
           std::to_string(destino) + " ORDER BY Id");
    std::vector<std::string> linhas;
    for (q.First(); !q.Eof(); q.Next()) {
        std::string l;
        for (int i = 0; i < q.FieldCount(); ++i) l += (i ? "|" : "") + q.Fields(i).AsString();
        linhas.push_back(l);
    }
    const std::string op = std::to_string(operador);
    // Operacao tells the effect on the user, not the SQL run: `actA` with Bloqueio 0 is recorded
    // as an inclusion and `actB` with 1 as an exclusion. The profile row holds the new profile's
    // id.
    EXPECT_EQ(linhas, (std::vector<std::string>{op + "|Permissoes|ObjName|Inclusão|0|actA",
                                                op + "|Permissoes|ObjName|Exclusão|0|actB",
                                                op + "|Usuarios|Perfil|Alteração|0|" + std::to_string(perfilA)}));
    // The whole text is compared, carriage returns included, so changing a word of the log message
    // breaks this check.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM LogSistema WHERE Usuario_Id = " + op + " AND Sistema = 'VRK XE' AND Atualizado = 11 "
                     "AND Texto = " + db->QuoteString("Clonou usuário.\rUsuário de Origem: " + std::to_string(origem) +
                                                      "\rUsuário de Destino: " + std::to_string(destino))),
              1);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM LogSistema WHERE Usuario_Id = " + op + " AND Operacao = 'Alteração de perfil' "
                     "AND Texto = " + db->QuoteString("Alterou perfil de usuário.\rPerfil anterior: " + std::to_string(perfilB) +
                                                      "\rPerfil atual: " + std::to_string(perfilA))),
              1);
    // The clone's rows are not permission history of the listing.
    EXPECT_TRUE(Coluna(Chamar(*cliente, "CarregarHistoricoPermissao", {destino, "", ""}), "Menu").empty());
}

// A clone that fails half-way undoes its own work only: the destination keeps its rows,
// the answer is false, and the session's write connection is the same one afterwards.
TEST_F(Perfis, CloneQueFalhaDesfazSoOSeuTrabalho) {
    // Trigger names are shared by the whole schema, so the suffix keeps parallel test processes
    // from colliding.
    const std::string gatilho = "TG_Teste_CloneFalha_" + sufixo;
    // Fires only for this destination and this object, so the origin's own `actFalha` row and
    // inserts by other test programs go through. SIGNAL makes the clone's INSERT fail inside the
    // database.
    db->ExecSQL("CREATE TRIGGER " + gatilho + " BEFORE INSERT ON Permissoes FOR EACH ROW "
                "IF NEW.IdUser = " + std::to_string(destino) + " AND NEW.ObjName = 'actFalha' THEN "
                "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'falha de teste'; END IF");
    // Drops the trigger however the test ends. The destructor swallows errors because an exception
    // leaving it would terminate the process.
    struct Remover {
        platform::Connection& db;
        std::string nome;
        ~Remover() {
            try {
                db.ExecSQL("DROP TRIGGER IF EXISTS " + nome);
            } catch (...) {
            }
        }
    } remover{*db, gatilho};
    Permissao(origem, "actBoa", "0");
    Permissao(origem, "actFalha", "0");
    Permissao(destino, "actVelha", "0");

    // Nothing is reset between the two versions, since a failed clone must leave the destination
    // as it was.
    for (const char* metodo : {"ClonarPerfilUsuario", "ClonarPerfilUsuario_v2"}) {
        SCOPED_TRACE(metodo);
        const auto conexao = cliente->Call("TSMTesteConexao", "IdGravacao").Result.as_int64();
        json::array params{origem, perfilA, destino, perfilB};
        if (std::string(metodo) == "ClonarPerfilUsuario_v2") params.push_back(operador);
        EXPECT_FALSE(Chamar(*cliente, metodo, params).as_bool());
        EXPECT_EQ(cliente->Call("TSMTesteConexao", "IdGravacao").Result.as_int64(), conexao);
        // The old row is back and `actBoa`, which could be copied, is not there: both the removal
        // and the partial copy were undone.
        EXPECT_EQ(Todas(destino), (std::multiset<std::string>{"ZUVIVO/actVelha/0"}));
        EXPECT_EQ(Valor("SELECT Perfil FROM Usuarios WHERE IdUser = " + std::to_string(destino)), std::to_string(perfilB));
    }
    // Other suites key their history rows by their own ids (tickets, sales), which may equal a user id.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM Historico.Historico WHERE Entidade IN ('Permissoes', 'Usuarios') "
                     "AND Chave = " + std::to_string(destino)),
              0);
}

// Origin and destination are the same user, so clearing the destination before copying would wipe
// the rows to be copied.
TEST_F(Perfis, CloneSobreSiMesmoNaoApagaNada) {
    Permissao(origem, "actA", "0");
    EXPECT_TRUE(Chamar(*cliente, "ClonarPerfilUsuario", {origem, perfilA, origem, perfilA}).as_bool());
    EXPECT_EQ(Todas(origem), (std::multiset<std::string>{"ZUVIVO/actA/0"}));
}

// Covers the single-user changes and the look-ups: profile change with its log row, names by id,
// agency by code, and profile creation.
TEST_F(Perfis, PerfilESeccionamentoDoUsuario) {
    Chamar(*cliente, "AtualizarPerfil", {LoginDe("destino"), perfilA, 999999});
    EXPECT_EQ(Valor("SELECT Perfil FROM Usuarios WHERE IdUser = " + std::to_string(destino)), std::to_string(perfilA));
    // The log is written under the operator's id, not the 999999 passed. It quotes the profiles by
    // name, suffix included, while the user's name has no suffix because only the login carries
    // one.
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM LogSistema WHERE Usuario_Id = " + std::to_string(operador) +
                     " AND Sistema = 'Velumar PDV' AND Atualizado = 1 AND Texto = " +
                     db->QuoteString("Alterou perfil do usuário: Usuário destino\rPerfil anterior: Perfil B " + sufixo +
                                     "\rPerfil atual: Perfil A " + sufixo)),
              1);

    EXPECT_EQ(Chamar(*cliente, "PerfilSetText", {perfilA}).as_string(), "Perfil A " + sufixo);
    // Despite its name, this one returns the profile's id as text, not its name.
    EXPECT_EQ(Chamar(*cliente, "PerfilUsuarioSetText", {destino}).as_string(), std::to_string(perfilA));
    // An id with no profile gives an empty string, not an error.
    EXPECT_EQ(Chamar(*cliente, "PerfilSetText", {2000000000}).as_string(), "");

    Chamar(*cliente, "AtualizarSeccionamento", {LoginDe("destino"), "0001"});
    // The code `0001` sent by the client is stored as the agency's id, 1.
    EXPECT_EQ(Valor("SELECT Seccionamento_Id FROM Usuarios WHERE IdUser = " + std::to_string(destino)), "1");
    try {
        Chamar(*cliente, "AtualizarSeccionamento", {LoginDe("destino"), "ZZ99"});
        ADD_FAILURE() << "código de seccionamento desconhecido aceito";
    } catch (const RpcError& e) {
        // Unlike an unknown profile id, an unknown agency code raises an error that quotes the
        // code.
        EXPECT_EQ(e.Message, "Seccionamento não cadastrado ou indisponivel: ZZ99");
    }

    EXPECT_TRUE(Chamar(*cliente, "InserirPerfil", {"Novo perfil " + sufixo, "P"}).as_bool());
    // The call returns only a boolean, so the new id has to be found by name.
    const std::string novo = Valor("SELECT IdUser FROM Usuarios WHERE Nome = " + db->QuoteString("Novo perfil " + sufixo));
    // Stops here on an empty result, since std::stoi throws on an empty string.
    ASSERT_FALSE(novo.empty());
    // Hands the profile to the base TearDown, which deletes only what is listed in `criados`.
    criados.push_back(std::stoi(novo));
}

}  // namespace
}  // namespace userstest
