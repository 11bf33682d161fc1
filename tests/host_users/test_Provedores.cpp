// The user module's dataset providers over TCP (get records; a delta with an insert, an
// update and a delete; a failing change sent back and, under a zero error limit, every
// change undone; the permission statement through OwnerData and its filter check; no
// password column in the user rows), and the BP-e series of a terminal address.
#include <cstdio>
#include <thread>

#include "UsuariosTeste.h"
#include "host/uSMPrincipal.h"
#include "platform/db/DbError.h"

namespace userstest {
namespace {

using platform::DataPacket;
using platform::RowState;
using platform::Variant;

class Provedores : public UsuariosTeste {
protected:
    void SetUp() override {
        UsuariosTeste::SetUp();
        perfil = CriarPerfil("Prov ");
        // The operator administers users through a profile of its own, so the rows of
        // `perfil` and of the operator that the tests read are only theirs.
        const int32_t administradores = CriarPerfil("Prov adm ");
        Permissao(administradores, kObjAdministrarUsuarios, "0");
        operador = CriarUsuario("prov", administradores);
        cliente = Cliente("prov");
    }

    // AS_GetRecords: the packet, with RecsOut checked against its rows.
    std::shared_ptr<DataPacket> Ler(const std::string& provedor, json::value params, json::value ownerData = nullptr) {
        auto r = cliente->Call("TSMUsuario", "AS_GetRecords", {provedor, -1, 0, "", params, ownerData});
        auto p = Pacote(r.Result);
        EXPECT_EQ(r.Out[0].as_int64(), int64_t(p->RowCount()));
        return p;
    }

    // AS_ApplyUpdates: the error count and the packet of failed rows (null when none).
    std::pair<int64_t, std::shared_ptr<DataPacket>> Aplicar(const std::string& provedor, const DataPacket& delta,
                                                           int maxErros) {
        json::object pacote;
        pacote["packet"] = delta.ToXml();
        auto r = cliente->Call("TSMUsuario", "AS_ApplyUpdates", {provedor, pacote, maxErros, nullptr});
        std::shared_ptr<DataPacket> erros;
        if (r.Result.is_object() && r.Result.as_object().contains("packet")) erros = Pacote(r.Result);
        return {r.Out[0].as_int64(), erros};
    }

    // A delta of dspPerfil's fields.
    static DataPacket Delta(const DataPacket& modelo) { return DataPacket(modelo.Fields()); }

    int32_t Id(const std::string& nome) {
        const std::string v = Valor("SELECT IdUser FROM Usuarios WHERE Nome = " + db->QuoteString(nome));
        return v.empty() ? 0 : std::stoi(v);
    }

    int32_t perfil = 0, operador = 0;
    std::unique_ptr<RpcClient> cliente;
};

TEST_F(Provedores, PerfisIdaEVoltaComInclusaoAlteracaoEExclusao) {
    const int32_t alterar = CriarPerfil("Alterar ");
    const int32_t apagar = CriarPerfil("Apagar ");
    auto lidos = Ler("dspPerfil", json::array{"P"});
    const size_t iNome = lidos->FieldIndexOf("Nome");
    const auto nomes = [&] {
        std::set<std::string> s;
        for (size_t l = 0; l < lidos->RowCount(); ++l) s.insert(lidos->Value(l, iNome).AsString());
        return s;
    }();
    EXPECT_TRUE(nomes.count("Alterar " + sufixo));
    EXPECT_FALSE(nomes.count("Usuário prov"));  // a user, not a profile

    DataPacket delta = Delta(*lidos);
    delta.AppendRow({Variant(), Variant("Incluido " + sufixo), Variant("P")}, RowState::Inserted);
    delta.AppendRow({Variant(int64_t(alterar)), Variant("Alterar " + sufixo), Variant("P")}, RowState::Original);
    delta.AppendRow({Variant(), Variant("Alterado " + sufixo), Variant()}, RowState::Modified);
    delta.AppendRow({Variant(int64_t(apagar)), Variant("Apagar " + sufixo), Variant("P")}, RowState::Deleted);
    auto [erros, pacote] = Aplicar("dspPerfil", delta, -1);
    EXPECT_EQ(erros, 0);
    EXPECT_FALSE(pacote);

    const int32_t incluido = Id("Incluido " + sufixo);
    if (incluido) criados.push_back(incluido);
    EXPECT_NE(incluido, 0);
    EXPECT_EQ(Valor("SELECT Tipo FROM Usuarios WHERE IdUser = " + std::to_string(incluido)), "P");
    EXPECT_EQ(Valor("SELECT Nome FROM Usuarios WHERE IdUser = " + std::to_string(alterar)), "Alterado " + sufixo);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM Usuarios WHERE IdUser = " + std::to_string(apagar)), 0);
}

TEST_F(Provedores, MudancaQueFalhaVoltaNoPacoteELimiteZeroDesfazTudo) {
    auto modelo = Ler("dspPerfil", json::array{"P"});
    const int32_t inexistente = 2000000000;
    DataPacket delta = Delta(*modelo);
    delta.AppendRow({Variant(), Variant("Lote " + sufixo), Variant("P")}, RowState::Inserted);
    delta.AppendRow({Variant(int64_t(inexistente)), Variant("Ninguém"), Variant("P")}, RowState::Deleted);

    // Limit 0: one failure undoes the insert too.
    auto [erros0, pacote0] = Aplicar("dspPerfil", delta, 0);
    EXPECT_EQ(erros0, 1);
    EXPECT_EQ(Id("Lote " + sufixo), 0);
    ASSERT_TRUE(pacote0);
    EXPECT_EQ(pacote0->RowCount(), 1u);
    EXPECT_EQ(pacote0->Value(0, "ERROR_MESSAGE").AsString(), "Record not found or changed by another user");

    // No limit: the good change stays.
    auto [erros1, pacote1] = Aplicar("dspPerfil", delta, -1);
    EXPECT_EQ(erros1, 1);
    const int32_t lote = Id("Lote " + sufixo);
    if (lote) criados.push_back(lote);
    EXPECT_NE(lote, 0);
}

TEST_F(Provedores, PermissoesPeloOwnerDataComFiltroValidado) {
    Permissao(perfil, "mnuA", "0");
    Permissao(operador, "mnuA", "1");
    Permissao(operador, "actB", "0");
    const std::string filtro = "WHERE Permissao.IdUser IN (" + std::to_string(perfil) + ", " +
                               std::to_string(operador) + ") AND Permissao.Modulo = 'ZUVIVO') AS Consulta";
    auto p = Ler("dspPermissoes", nullptr, json::array{filtro, operador});
    std::multiset<std::string> linhas;
    for (size_t l = 0; l < p->RowCount(); ++l)
        linhas.insert(p->Value(l, "IdUser").AsString() + "/" + p->Value(l, "ObjName").AsString() + "/" +
                      p->Value(l, "UsuarioBloqueado").AsString());
    const std::string pf = std::to_string(perfil), op = std::to_string(operador);
    EXPECT_EQ(linhas, (std::multiset<std::string>{pf + "/mnuA/1", op + "/mnuA/1", op + "/actB/0"}));

    // A delta deletes the user's row of actB.
    DataPacket delta(p->Fields());
    delta.AppendRow({Variant(int64_t(operador)), Variant("actB"), Variant("ZUVIVO"), Variant(int64_t(0))},
                    RowState::Deleted);
    EXPECT_EQ(Aplicar("dspPermissoes", delta, 0).first, 0);
    EXPECT_TRUE(Linhas(operador, "actB").empty());

    // Conditions outside the permission columns never reach the database.
    for (const std::string& ruim :
         {std::string("WHERE Permissao.IdUser = 1 UNION SELECT IdUser, Senha, Login, 0 FROM Usuarios) AS Consulta"),
          std::string("WHERE (SELECT Senha FROM Usuarios LIMIT 1) = 'x') AS Consulta")}) {
        EXPECT_THROW(Ler("dspPermissoes", nullptr, json::array{ruim, operador}), RpcError) << ruim;
    }
    EXPECT_THROW(Ler("dspPermissoes", nullptr, nullptr), RpcError);
}

TEST_F(Provedores, UsuariosSemColunaDeSenha) {
    auto p = Ler("dspUsuario", nullptr);
    EXPECT_EQ(p->FieldIndex("Senha"), -1);
    EXPECT_EQ(p->FieldIndex("SenhaSHA512"), -1);
    bool achou = false;
    for (size_t l = 0; l < p->RowCount(); ++l) achou = achou || p->Value(l, "Login").AsString() == LoginDe("prov");
    EXPECT_TRUE(achou);
}

class SerieBPe : public Provedores {
protected:
    void TearDown() override {
        for (const std::string& m : {mac, mac + "-2", mac + "-3", mac + "-4", mac + "-5"})
            db->ExecSQL("DELETE FROM BpeControleSerie WHERE MAC = " + db->QuoteString(m));
        if (!cnpjCheio.empty()) db->ExecSQL("DELETE FROM BpeControleSerie WHERE CNPJ = " + db->QuoteString(cnpjCheio));
        if (!terminais.empty()) {
            db->ExecSQL("DELETE FROM SeccionamentoPdvSituacao WHERE SeccionamentoPdv_Id IN (" + terminais + ")");
            db->ExecSQL("DELETE FROM SeccionamentoPdv WHERE Id IN (" + terminais + ")");
        }
        for (const auto& [tabela, lista] : {std::pair{"CnpjCentralizador", &centralizadores},
                                            {"PessoaJuridica", &juridicas}, {"PessoaEmpresa", &empresasCriadas},
                                            {"Pessoa", &pessoas}, {"Uf", &ufs}})
            if (!lista->empty()) db->ExecSQL(std::string("DELETE FROM ") + tabela + " WHERE Id IN (" + *lista + ")");
        Provedores::TearDown();
    }
    // A terminal row of the demo agency and a client whose session is the user's at it (by
    // default the operator, an administrator of users).
    std::unique_ptr<RpcClient> ClienteDoTerminal(int32_t& terminal, int32_t usuario = 0) {
        db->ExecSQL("INSERT INTO SeccionamentoPdv (Seccionamento_Id, Terminal, NumeroHD) VALUES (1, " +
                    db->QuoteString("SERIE-" + sufixo) + ", 'HD')");
        terminal = int32_t(db->LastInsertId());
        terminais += (terminais.empty() ? "" : ", ") + std::to_string(terminal);
        auto c = ClienteNovo();
        platform::rpc::Principal p;
        p.Usuario_Id = usuario != 0 ? usuario : operador;
        p.Usuario_Login = usuario != 0 ? Valor("SELECT Login FROM Usuarios WHERE IdUser = " + std::to_string(usuario))
                                       : LoginDe("prov");
        p.Seccionamento_Id = 1;
        p.Seccionamento_Codigo = "0001";
        p.Terminal_Id = terminal;
        EXPECT_TRUE(velumar::test::VincularPrincipal(Servidor(), *c, p));
        return c;
    }
    // A state of its own with the companies given as "code/CNPJ". Ids come from the
    // database: test programs running beside this one insert people too, and an id picked
    // here could be the next one the database hands them (and then TearDown would delete it).
    std::string Estado(int base, const std::vector<std::pair<std::string, std::string>>& empresas) {
        // Two letters no other state holds: test programs of this suite make states of their
        // own at the same time, and a seed state keeps its letters.
        std::string uf;
        for (int k = 0;; ++k) {
            const int n = int((unsigned(::getpid()) * 31u + unsigned(base) + unsigned(k) * 7u) % 676u);
            uf = std::string(1, char('A' + n / 26)) + char('A' + n % 26);
            try {
                db->ExecSQL("INSERT INTO Uf (Sigla, Nome) VALUES ('" + uf + "', 'Teste')");
                break;
            } catch (const std::exception& e) {
                if (!platform::IsDuplicateKey(e) || k > 676) throw;
            }
        }
        const std::string estado = std::to_string(db->LastInsertId());
        Anotar(ufs, estado);
        for (const auto& [codigo, cnpj] : empresas) {
            db->ExecSQL("INSERT INTO Pessoa (Nome) VALUES ('Empresa')");
            const std::string pessoa = std::to_string(db->LastInsertId());
            Anotar(pessoas, pessoa);
            db->ExecSQL("INSERT INTO PessoaEmpresa (Codigo, Nome, Pessoa_Id) VALUES (" + db->QuoteString(codigo) +
                        ", 'E', " + pessoa + ")");
            const std::string empresa = std::to_string(db->LastInsertId());
            Anotar(empresasCriadas, empresa);
            db->ExecSQL("INSERT INTO PessoaJuridica (Pessoa_Id, CNPJ) VALUES (" + pessoa + ", " +
                        db->QuoteString(cnpj) + ")");
            const std::string juridica = std::to_string(db->LastInsertId());
            Anotar(juridicas, juridica);
            db->ExecSQL("INSERT INTO CnpjCentralizador (PessoaEmpresa_Id, PessoaJuridica_Id, UF_Id) VALUES (" +
                        empresa + ", " + juridica + ", " + estado + ")");
            Anotar(centralizadores, std::to_string(db->LastInsertId()));
        }
        return uf;
    }
    static void Anotar(std::string& lista, const std::string& id) { lista += (lista.empty() ? "" : ", ") + id; }
    // A user of a profile without the user administration permission.
    int32_t Vendedor() {
        if (vendedor == 0) vendedor = CriarUsuario("vend", perfil);
        return vendedor;
    }
    // The back office's approval of a terminal: its latest status row, "Ativo", sealed
    // with `constante` (the instance's own unless a forged one is asked for).
    void Aprovar(int32_t terminal, const std::string& constante = TSMPrincipal::ConstanteChaveSistema()) {
        const std::string quando = "2024-03-05 08:09:10.045";
        std::string juntado = quando;
        juntado[19] = ':';
        const std::string texto = std::to_string(terminal) + "|Ativo|" + std::to_string(operador) + "|" + juntado;
        const std::string selo = constante == TSMPrincipal::ConstanteChaveSistema()
                                     ? TSMPrincipal::CalcularChaveSistema(texto)
                                     : std::string(64, '0');
        db->ExecSQL("INSERT INTO SeccionamentoPdvSituacao (SeccionamentoPdv_Id, Usuario_Id, Situacao, ChaveSistema, "
                    "DataHoraRegistro) VALUES (" + std::to_string(terminal) + ", " + std::to_string(operador) +
                    ", 'Ativo', " + db->QuoteString(selo) + ", " + db->QuoteString(quando) + ")");
    }
    // The next BP-e number the terminal's session gets for an address and a company.
    int64_t Numero(RpcClient& c, const std::string& m, const std::string& cnpj) {
        return c.Call("TSMBPe", "BPe_GerarNumero", {m, cnpj, ""}).Result.as_int64();
    }
    int32_t vendedor = 0;
    int Series(const std::string& m) {
        return Contar("SELECT COUNT(*) FROM BpeControleSerie WHERE MAC = " + db->QuoteString(m));
    }
    std::string mac = "AA:BB:" + std::to_string(::getpid());
    std::string ufs, pessoas, empresasCriadas, juridicas, centralizadores, terminais, cnpjCheio;
};

TEST_F(SerieBPe, PrimeiroAcessoDoTerminalGanhaSerieDeCadaEmpresa) {
    // Two companies of one state.
    const int base = 900000 + int(::getpid() % 90000);
    const std::string sb = std::to_string(base).substr(2);
    const std::string uf = Estado(base, {{"E" + sb, "11.222.333/0001-81"}, {"F" + sb, "44.555.666/0001-99"}});
    int32_t terminal = 0;
    auto pdv = ClienteDoTerminal(terminal);

    auto r = pdv->Call("TSMUsuario", "BPe_VerificarSerie", {uf, mac});
    EXPECT_TRUE(r.Result.as_bool());
    auto p = Pacote(r.Out[0]);
    ASSERT_EQ(p->RowCount(), 2u);
    EXPECT_EQ(p->Value(0, "CNPJ").AsString(), "11222333000181");
    EXPECT_EQ(p->Value(1, "CNPJ").AsString(), "44555666000199");
    EXPECT_EQ(p->Value(0, "Serie").AsString().size(), 3u);
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM BpeControleSerie WHERE MAC = " + db->QuoteString(mac) +
                     " AND TipoAmbiente = '2'"),
              2);
    EXPECT_EQ(Valor("SELECT MAC FROM SeccionamentoPdv WHERE Id = " + std::to_string(terminal)), mac);

    // The second call finds the same series and inserts nothing.
    auto r2 = pdv->Call("TSMUsuario", "BPe_VerificarSerie", {uf, mac});
    EXPECT_EQ(Pacote(r2.Out[0])->Value(0, "Serie").AsString(), p->Value(0, "Serie").AsString());
    EXPECT_EQ(Series(mac), 2);

    // A state without companies: the silent abort. A digit keeps the letters out of those
    // Estado gives other tests' states.
    try {
        pdv->Call("TSMUsuario", "BPe_VerificarSerie", {"9Q", mac});
        ADD_FAILURE() << "estado sem empresas aceito";
    } catch (const RpcError& e) {
        EXPECT_EQ(e.ClassName, "EAbort");
    }
}

// Series are few and taken for good: a session asks only for its own terminal's address,
// which the terminal claims once; anything else is refused with nothing written.
TEST_F(SerieBPe, SomenteOEnderecoDoProprioTerminal) {
    const int base = 800000 + int(::getpid() % 90000);
    const std::string uf = Estado(base, {{"G" + std::to_string(base).substr(2), "11.222.333/0001-81"}});
    int32_t terminal = 0, outroTerminal = 0;
    auto pdv = ClienteDoTerminal(terminal);
    auto outro = ClienteDoTerminal(outroTerminal);
    ASSERT_TRUE(pdv->Call("TSMUsuario", "BPe_VerificarSerie", {uf, mac}).Result.as_bool());

    struct Caso {
        const char* nome;
        RpcClient* cliente;
        std::string mac;
        std::string erro;
    };
    const std::vector<Caso> casos{
        {"outro endereço no mesmo terminal", pdv.get(), mac + "-2",
         "Série BP-e: o endereço MAC informado não é o do terminal da sessão. A troca do endereço de um terminal é "
         "feita pela retaguarda."},
        {"endereço de outro terminal", outro.get(), mac,
         "Série BP-e: o endereço MAC informado pertence a outro terminal."},
        {"sessão sem terminal", cliente.get(), mac + "-3",
         "Série BP-e: a sessão não pertence a um terminal; entre no sistema pelo login do terminal."},
        {"sem endereço", outro.get(), "  ", "Série BP-e: endereço MAC do terminal não informado."},
        {"endereço longo", outro.get(), std::string(41, 'A'),
         "Série BP-e: endereço MAC do terminal com mais de 40 caracteres."},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        try {
            k.cliente->Call("TSMUsuario", "BPe_VerificarSerie", {uf, k.mac});
            ADD_FAILURE() << "aceito";
        } catch (const RpcError& e) {
            EXPECT_EQ(e.Message, k.erro);
        }
    }
    EXPECT_EQ(Series(mac), 1);
    EXPECT_EQ(Series(mac + "-2") + Series(mac + "-3"), 0);
    EXPECT_EQ(Valor("SELECT IFNULL(MAC, '') FROM SeccionamentoPdv WHERE Id = " + std::to_string(outroTerminal)), "");
    EXPECT_EQ(Valor("SELECT MAC FROM SeccionamentoPdv WHERE Id = " + std::to_string(terminal)), mac);
}

// Terminals of one company starting together each get a series of their own, none refused:
// the numbering reads the company's highest series, so two first accesses at once must not
// both read the same one.
TEST_F(SerieBPe, TerminaisQueComecamJuntosGanhamSeriesDiferentes) {
    const int base = 600000 + int(::getpid() % 90000);
    char cnpj[16];
    std::snprintf(cnpj, sizeof cnpj, "96%012d", int(::getpid()));
    cnpjCheio = cnpj;
    const std::string uf = Estado(base, {{"J" + std::to_string(base).substr(2), cnpjCheio}});
    constexpr int kTerminais = 6;
    std::vector<int32_t> terminal(kTerminais);
    std::vector<std::unique_ptr<RpcClient>> pdv;
    for (int i = 0; i < kTerminais; ++i) pdv.push_back(ClienteDoTerminal(terminal[i]));
    std::vector<std::string> erros(kTerminais);
    std::vector<std::thread> juntos;
    for (int i = 0; i < kTerminais; ++i)
        juntos.emplace_back([&, i] {
            try {
                pdv[i]->Call("TSMUsuario", "BPe_VerificarSerie", {uf, mac + "-T" + std::to_string(i)});
            } catch (const std::exception& e) {
                erros[i] = e.what();
            }
        });
    for (auto& t : juntos) t.join();
    for (int i = 0; i < kTerminais; ++i) EXPECT_EQ(erros[i], "") << "terminal " << i;
    EXPECT_EQ(Contar("SELECT COUNT(DISTINCT Serie) FROM BpeControleSerie WHERE CNPJ = " + db->QuoteString(cnpjCheio)),
              kTerminais);
}

// A company whose last series is taken is told in words, not by a duplicate key.
TEST_F(SerieBPe, SeriesEsgotadasComMensagemClara) {
    const int base = 700000 + int(::getpid() % 90000);
    char cnpj[16];
    std::snprintf(cnpj, sizeof cnpj, "97%012d", int(::getpid()));
    cnpjCheio = cnpj;
    const std::string empresa = "H" + std::to_string(base).substr(2);
    const std::string uf = Estado(base, {{empresa, cnpjCheio}});
    db->ExecSQL("INSERT INTO BpeControleSerie (CNPJ, MAC, TipoAmbiente, Serie) VALUES (" + db->QuoteString(cnpjCheio) +
                ", " + db->QuoteString("CHEIO-" + sufixo) + ", '2', '999')");
    int32_t terminal = 0;
    auto pdv = ClienteDoTerminal(terminal);
    try {
        pdv->Call("TSMUsuario", "BPe_VerificarSerie", {uf, mac});
        ADD_FAILURE() << "série além da última";
    } catch (const RpcError& e) {
        EXPECT_EQ(e.Message, "Série BP-e: as 999 séries da empresa " + empresa + " (CNPJ " + cnpjCheio +
                                 ") já estão em uso; libere séries de terminais desativados pela retaguarda.");
    }
    EXPECT_EQ(Series(mac), 0);
    EXPECT_EQ(Valor("SELECT IFNULL(MAC, '') FROM SeccionamentoPdv WHERE Id = " + std::to_string(terminal)), "")
        << "the claim went with the refused call";
}

// A terminal's start takes no series: a made-up computer name that logs in and asks would
// otherwise use one of the company's 999 for good. Its first BP-e number of a company
// takes that company's series, once; the start then reports it.
TEST_F(SerieBPe, SerieTomadaNoPrimeiroBPeNaoNoInicio) {
    const int base = 500000 + int(::getpid() % 90000);
    const std::string sb = std::to_string(base).substr(2);
    char cnpjA[16], cnpjB[16];
    std::snprintf(cnpjA, sizeof cnpjA, "95%012d", int(::getpid()));
    std::snprintf(cnpjB, sizeof cnpjB, "94%012d", int(::getpid()));
    const std::string uf = Estado(base, {{"K" + sb, cnpjA}, {"L" + sb, cnpjB}});
    int32_t terminal = 0;
    auto pdv = ClienteDoTerminal(terminal, Vendedor());

    auto inicio = pdv->Call("TSMUsuario", "BPe_VerificarSerie", {uf, mac});
    EXPECT_FALSE(inicio.Result.as_bool());
    EXPECT_EQ(Series(mac), 0);
    EXPECT_EQ(Valor("SELECT MAC FROM SeccionamentoPdv WHERE Id = " + std::to_string(terminal)), mac)
        << "a new address is claimed at the start all the same";

    EXPECT_EQ(Numero(*pdv, mac, cnpjA), 1);
    EXPECT_EQ(Numero(*pdv, mac, cnpjA), 1) << "nothing is reserved";
    EXPECT_EQ(Series(mac), 1);
    // A CNPJ that issues for no state takes nothing.
    EXPECT_EQ(Numero(*pdv, mac, "93" + std::string(12, '1')), 0);
    EXPECT_EQ(Series(mac), 1);

    auto depois = pdv->Call("TSMUsuario", "BPe_VerificarSerie", {uf, mac});
    EXPECT_TRUE(depois.Result.as_bool());
    auto p = Pacote(depois.Out[0]);
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, "CNPJ").AsString(), cnpjA);
    EXPECT_EQ(Series(mac), 1) << "the start of an unapproved terminal took company B's series";

    // The back office's approval lets the start take the rest; a forged seal does not.
    Aprovar(terminal, "forjada");
    pdv->Call("TSMUsuario", "BPe_VerificarSerie", {uf, mac});
    EXPECT_EQ(Series(mac), 1);
    db->ExecSQL("DELETE FROM SeccionamentoPdvSituacao WHERE SeccionamentoPdv_Id = " + std::to_string(terminal));
    Aprovar(terminal);
    EXPECT_EQ(Pacote(pdv->Call("TSMUsuario", "BPe_VerificarSerie", {uf, mac}).Out[0])->RowCount(), 2u);
    EXPECT_EQ(Series(mac), 2);
}

// Who claims an address: never one another terminal holds, and one that already has
// another terminal's series (none recorded its claim) only with the terminal's approval
// or an administrator at it; the pricing's numbering claims as the start does.
TEST_F(SerieBPe, EnderecoComSeriesDeOutroTerminalExigeAprovacao) {
    const int base = 400000 + int(::getpid() % 90000);
    char cnpj[16];
    std::snprintf(cnpj, sizeof cnpj, "92%012d", int(::getpid()));
    cnpjCheio = cnpj;
    // A second company, for which no address has a series yet: numbering an address that
    // already has the company's series only reads it.
    char segunda[16];
    std::snprintf(segunda, sizeof segunda, "90%012d", int(::getpid()));
    const std::string cnpj2 = segunda;
    const std::string sb = std::to_string(base).substr(2);
    const std::string uf = Estado(base, {{"M" + sb, cnpjCheio}, {"O" + sb, cnpj2}});
    const std::string orfao = mac + "-4";
    db->ExecSQL("INSERT INTO BpeControleSerie (CNPJ, MAC, TipoAmbiente, Serie) VALUES (" + db->QuoteString(cnpjCheio) +
                ", " + db->QuoteString(orfao) + ", '2', '001')");
    int32_t dono = 0, vend = 0, outroVend = 0, aprovado = 0, adm = 0;
    auto pdvDono = ClienteDoTerminal(dono, Vendedor());
    ASSERT_EQ(Numero(*pdvDono, mac, cnpjCheio), 1);
    auto pdvVend = ClienteDoTerminal(vend, Vendedor());
    auto pdvOutro = ClienteDoTerminal(outroVend, Vendedor());
    auto pdvAprovado = ClienteDoTerminal(aprovado, Vendedor());
    Aprovar(aprovado);
    auto pdvAdm = ClienteDoTerminal(adm);
    const std::string deOutro = "Série BP-e: o endereço MAC informado pertence a outro terminal.";
    const std::string comSeries =
        "Série BP-e: o endereço MAC informado já tem séries de outro terminal; somente um terminal aprovado pela "
        "retaguarda, ou um administrador, assume esse endereço.";
    struct Caso {
        const char* nome;
        RpcClient* cliente;
        int32_t terminal;
        const char* metodo;
        std::string endereco;
        std::string erro;
    };
    const std::vector<Caso> casos{
        {"início, endereço de outro terminal", pdvVend.get(), vend, "BPe_VerificarSerie", mac, deOutro},
        {"numeração, endereço de outro terminal", pdvVend.get(), vend, "BPe_GerarNumero", mac, deOutro},
        {"início, séries sem terminal", pdvVend.get(), vend, "BPe_VerificarSerie", orfao, comSeries},
        {"numeração, séries sem terminal", pdvOutro.get(), outroVend, "BPe_GerarNumero", orfao, comSeries},
        {"terminal aprovado", pdvAprovado.get(), aprovado, "BPe_VerificarSerie", orfao, ""},
        {"administrador, endereço já assumido", pdvAdm.get(), adm, "BPe_VerificarSerie", orfao, deOutro},
        {"administrador, endereço de outro terminal", pdvAdm.get(), adm, "BPe_GerarNumero", mac, deOutro},
        {"administrador, endereço novo", pdvAdm.get(), adm, "BPe_GerarNumero", mac + "-5", ""},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        const std::string antes =
            Valor("SELECT IFNULL(MAC, '') FROM SeccionamentoPdv WHERE Id = " + std::to_string(k.terminal));
        json::array args = std::string(k.metodo) == "BPe_GerarNumero" ? json::array{k.endereco, cnpj2, ""}
                                                                       : json::array{uf, k.endereco};
        const std::string classe = std::string(k.metodo) == "BPe_GerarNumero" ? "TSMBPe" : "TSMUsuario";
        std::string erro;
        try {
            k.cliente->Call(classe, k.metodo, args);
        } catch (const RpcError& e) {
            erro = e.Message;
        }
        EXPECT_EQ(erro, k.erro);
        const std::string depois =
            Valor("SELECT IFNULL(MAC, '') FROM SeccionamentoPdv WHERE Id = " + std::to_string(k.terminal));
        EXPECT_EQ(depois, k.erro.empty() ? k.endereco : antes);
    }
    EXPECT_EQ(Series(orfao), 2) << "the approved terminal kept the address's series and took the second company's";
    EXPECT_EQ(Series(mac), 1);
    EXPECT_EQ(Series(mac + "-5"), 1);
}

// Terminals pricing their first BP-e of one company at once each take a series of their
// own, and two first numberings of one terminal take one between them.
TEST_F(SerieBPe, PrimeirosBPeJuntosTomamSeriesDiferentes) {
    const int base = 300000 + int(::getpid() % 90000);
    char cnpj[16];
    std::snprintf(cnpj, sizeof cnpj, "91%012d", int(::getpid()));
    cnpjCheio = cnpj;
    Estado(base, {{"N" + std::to_string(base).substr(2), cnpjCheio}});
    constexpr int kTerminais = 5;
    std::vector<int32_t> terminal(kTerminais);
    std::vector<std::unique_ptr<RpcClient>> pdv;
    for (int i = 0; i < kTerminais; ++i) pdv.push_back(ClienteDoTerminal(terminal[i], Vendedor()));
    // The first terminal's second session: the same principal on another connection.
    int32_t mesmo = terminal[0];
    auto segunda = ClienteNovo();
    platform::rpc::Principal p;
    p.Usuario_Id = Vendedor();
    p.Usuario_Login = Valor("SELECT Login FROM Usuarios WHERE IdUser = " + std::to_string(Vendedor()));
    p.Seccionamento_Id = 1;
    p.Seccionamento_Codigo = "0001";
    p.Terminal_Id = mesmo;
    ASSERT_TRUE(velumar::test::VincularPrincipal(Servidor(), *segunda, p));
    std::vector<RpcClient*> clientes;
    std::vector<std::string> enderecos;
    for (int i = 0; i < kTerminais; ++i) {
        clientes.push_back(pdv[i].get());
        enderecos.push_back(mac + "-T" + std::to_string(i));
    }
    clientes.push_back(segunda.get());
    enderecos.push_back(enderecos[0]);
    std::vector<std::string> erros(clientes.size());
    std::vector<int64_t> numeros(clientes.size());
    std::vector<std::thread> juntos;
    for (size_t i = 0; i < clientes.size(); ++i)
        juntos.emplace_back([&, i] {
            try {
                numeros[i] = Numero(*clientes[i], enderecos[i], cnpjCheio);
            } catch (const std::exception& e) {
                erros[i] = e.what();
            }
        });
    for (auto& t : juntos) t.join();
    for (size_t i = 0; i < clientes.size(); ++i) {
        EXPECT_EQ(erros[i], "") << "sessão " << i;
        EXPECT_EQ(numeros[i], 1) << "sessão " << i;
    }
    EXPECT_EQ(Contar("SELECT COUNT(*) FROM BpeControleSerie WHERE CNPJ = " + db->QuoteString(cnpjCheio)), kTerminais);
    EXPECT_EQ(Contar("SELECT COUNT(DISTINCT Serie) FROM BpeControleSerie WHERE CNPJ = " + db->QuoteString(cnpjCheio)),
              kTerminais);
}

}  // namespace
}  // namespace userstest
