// The ticket-form checks over TCP against forms of the test's own company: the rules of
// VerificarImpresso in their order, the agent's next computerised form with the
// requisitioned-to-normal fallback, the series look-ups and the look-ups by form key, and
// in process the used-flag writers inside the caller's transaction.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VendasTeste.h"
#include "base/uTipo_Sessao.h"
#include "platform/db/DbError.h"
#include "sales/confirmation/uServicoImpressos.h"

namespace vendastest {
namespace {

class ImpressosTest : public VendasTest {
protected:
    void SetUp() override {
        VendasTest::SetUp();
        // A form's product names its company by person. The company row's own id is kept
        // apart from that person's id (of two persons, the one it does not equal), or a
        // join on the wrong one would pass unseen.
        const int pessoas[] = {dados->Inserir("VRK.Pessoa", {{"Nome", V("Empresa impressos")}}),
                               dados->Inserir("VRK.Pessoa", {{"Nome", V("Empresa impressos")}})};
        empresa = std::to_string(80000 + ::getpid() % 9999);
        const int empresaId = dados->Inserir("VRK.PessoaEmpresa", {{"Codigo", V(empresa)},
                                                                   {"Nome", V("Empresa impressos")},
                                                                   {"Pessoa_Id", V(pessoas[0])}});
        empresaPessoa = pessoas[empresaId == pessoas[0] ? 1 : 0];
        db->ExecSQL("UPDATE VRK.PessoaEmpresa SET Pessoa_Id = " + std::to_string(empresaPessoa) +
                    " WHERE Id = " + std::to_string(empresaId));
        embalagem = dados->Inserir("VRK.Embalagem", {{"Descricao", V("Bloco")}, {"Divisivel", V(1)}});
        outraAgencia = dados->Codigo("O");
        outraAgenciaId = dados->Inserir("VRK.Seccionamento", {{"Codigo", V(outraAgencia)}, {"Nome", V("Outra")}});
        agentePessoa = dados->Inserir("VRK.Pessoa", {{"Nome", V("Agente")}});
        agente = dados->Codigo("F");
        dados->Inserir("VRK.PessoaFuncionario", {{"Pessoa_Id", V(agentePessoa)}, {"Codigo", V(agente)}});
    }
    // A form series (model and series codes of the test) of a product.
    int Serie(const std::string& modelo, const std::string& serie, const char* tipo, const char* subtipo,
              int informatizado, int controlaEstoque) {
        const int m = dados->Inserir("VRK.ModeloImpresso", {{"Codigo", V(modelo)}});
        const int s = dados->Inserir("VRK.SerieImpresso", {{"Codigo", V(serie)}});
        const int produto = dados->Inserir("VRK.Produto", {{"Codigo", V(dados->Codigo(modelo))},
                                                           {"Tipo", V("Impresso")},
                                                           {"Embalagem_Id", V(embalagem)},
                                                           {"Pessoa_Id_Empresa", V(empresaPessoa)},
                                                           {"ControlaEstoque", V(controlaEstoque)},
                                                           {"Numerado", V(1)},
                                                           {"Consumivel", V(0)}});
        dados->Inserir("VRK.ProdutoImpresso", {{"Produto_Id", V(produto)},
                                               {"Tipo", V(tipo)},
                                               {"SubTipo", V(subtipo)},
                                               {"Informatizado", V(informatizado)},
                                               {"NumeroInicial", V(1000)},
                                               {"NumeroFinal", V(1099)},
                                               {"ModeloImpresso_Id", V(m)},
                                               {"SerieImpresso_Id", V(s)}});
        return produto;
    }
    int Form(int produto, int numero, int agencia, int utilizado = 0, int emTransito = 0) {
        return dados->Inserir("VRK.ProdutoIndividual", {{"Produto_Id", V(produto)},
                                                        {"Numero", V(numero)},
                                                        {"Seccionamento_Id", V(agencia)},
                                                        {"Pessoa_Id_Funcionario", V(agentePessoa)},
                                                        {"Utilizado", V(utilizado)},
                                                        {"EmTransito", V(emTransito)}});
    }
    TSessao Sessao(int usuario) {
        TSessao s;
        s.Usuario_Id = usuario;
        s.Seccionamento_Id = 1;
        s.Seccionamento_Codigo = "0001";
        s.Funcionario_Codigo = agente;
        return s;
    }
    std::string empresa, outraAgencia, agente;
    int empresaPessoa = 0, embalagem = 0, outraAgenciaId = 0, agentePessoa = 0;
};

TEST_F(ImpressosTest, FormRulesInTheirOrder) {
    const int perfil = Usuario(0, "P");
    const int operador = Usuario(perfil);
    Vincular(operador, "operador-impressos");
    const std::string m = dados->Codigo("M"), c = dados->Codigo("C"), v = dados->Codigo("V"),
                      b = dados->Codigo("B"), i = dados->Codigo("I");
    const int normal = Serie(m, "1", "Passagem", "Normal", 0, 1);
    const int cortesia = Serie(c, "1", "Passagem", "Cortesia", 0, 1);
    const int vencida = Serie(v, "1", "Passagem", "Normal", 0, 0);
    Serie(b, "1", "Bagagem", "Normal", 0, 0);
    const int informatizada = Serie(i, "1", "Passagem", "Normal", 1, 0);
    Form(normal, 1000, 1);
    Form(normal, 1001, outraAgenciaId);
    Form(normal, 1002, outraAgenciaId, 1);  // used: where it sits no longer matters
    Form(normal, 1003, 1, 0, 1);           // in transit
    Form(cortesia, 1000, 1);
    Form(informatizada, 1000, 1);
    const int entrada = dados->Inserir("VRK.EntradaEstoque", {{"Confirmada", V(1)}});
    dados->Inserir("VRK.EntradaEstoqueItem", {{"EntradaEstoque_Id", V(entrada)},
                                              {"Produto_Id", V(vencida)},
                                              {"NumeroInicial", V(1000)},
                                              {"NumeroFinal", V(1010)},
                                              {"DataValidade", V("2001-01-01 00:00:00")}});
    auto F = [&](const std::string& modelo, int n) {
        return "Empresa: " + empresa + ", Modelo: " + modelo + ", Série: 1, Número: " + std::to_string(n) + ".";
    };
    struct Caso {
        std::string modelo;
        int numero;
        bool idoso;
        std::string erro;  // "" passes
    };
    const std::vector<Caso> casos = {
        {m, 1000, false, ""},
        {m, 1050, false, "Impresso não cadastrado ou indisponível.\r" + F(m, 1050)},
        {dados->Codigo("X"), 1000, false, "Impresso não cadastrado ou indisponível.\r" + F(dados->Codigo("X"), 1000)},
        {b, 1000, false, "Operação não permitida porque o impresso não é passagem.\r" + F(b, 1000)},
        {c, 1000, false, "Usuário sem permissão para esta operação:\rMarcar passagem de cortesia"},
        {i, 1000, false, "Operação não permitida com impresso informatizado."},
        {i, 1000, true, ""},
        {v, 1005, false,
         "Impresso vencido!\rEmpresa: " + empresa + ", Modelo: " + v +
             ", Série: 1.\r\rEntre em contato com o departamento de impressos!"},
        {v, 1020, false, ""},  // outside the entry's range: no validity
        {m, 1001, false, "O impresso número 1001 está disponível para o seccionamento " + outraAgencia + "."},
        {m, 1002, false, ""},
        {m, 1003, false, "Operação não permitida porque o impresso está em trânsito.\r" + F(m, 1003)},
    };
    const json::value sessao = platform::rpc::TransferToJson(Sessao(operador));
    const json::value impresso = platform::rpc::TransferToJson(TImpressoPersistent());
    for (const Caso& k : casos) {
        EXPECT_EQ(Erro("VerificarImpresso", {"0001", empresa, k.modelo, "1", k.numero, k.idoso, impresso, sessao}),
                  k.erro)
            << k.modelo << " " << k.numero;
    }
    // With the permissions the courtesy and expired forms pass.
    Permissao(perfil, "ZUVIVO", "actMarcarPassagemCortesia", 0);
    Permissao(operador, "ZUVIVO", "actPermitirUsarImpressoVencido", 0);
    EXPECT_EQ(Erro("VerificarImpresso", {"0001", empresa, c, "1", 1000, false, impresso, sessao}), "");
    EXPECT_EQ(Erro("VerificarImpresso", {"0001", empresa, v, "1", 1005, false, impresso, sessao}), "");
    // The form's state comes back in the var parameter.
    const auto r = ChamarTudo("VerificarImpresso", {"0001", empresa, m, "1", 1002, false, impresso, sessao});
    ASSERT_EQ(r.Out.size(), 1u);
    const json::object& f = r.Out[0].as_object().at("fields").as_object();
    EXPECT_EQ(f.at("Seccionamento_Codigo"), json::value(outraAgencia.c_str()));
    EXPECT_EQ(f.at("Utilizado"), json::value(true));
    // Another operator's session object is refused.
    EXPECT_NE(Erro("VerificarImpresso", {"0001", empresa, m, "1", 1000, false, impresso,
                                         platform::rpc::TransferToJson(Sessao(3002))}),
              "");
}

TEST_F(ImpressosTest, RequisitionedFormFallsBackToNormal) {
    const std::string n = dados->Codigo("N");
    const int normal = Serie(n, "2", "Passagem", "Normal", 1, 1);
    Form(normal, 1005, 1);
    Form(normal, 1004, 1, 1);  // used
    Form(normal, 1003, outraAgenciaId);
    TImpresso pedido;
    pedido.Empresa_Codigo = empresa;
    pedido.SubTipo = "Requisitada";
    const json::value r = Chamar("EstoqueInformatizadoDisponivel",
                                 {platform::rpc::TransferToJson(Sessao(3002)), platform::rpc::TransferToJson(pedido)});
    const json::object& f = r.as_object().at("fields").as_object();
    EXPECT_EQ(f.at("SubTipo"), json::value("Normal"));
    EXPECT_EQ(f.at("Modelo_Codigo"), json::value(n.c_str()));
    EXPECT_EQ(f.at("Bilhete_Numero"), json::value(1005));
    // The agent's free computerised forms of the company, as the stock procedure lists them.
    const auto livres = velumar::test::PacoteDe(Chamar("VerificarImpressoDisponivel", {"0001", agente, "", empresa, ""}));
    ASSERT_EQ(livres->RowCount(), 1u);
    EXPECT_EQ(Campo(*livres, 0, "Empresa_Codigo") + "/" + Campo(*livres, 0, "Modelo_Codigo") + "/" +
                  Campo(*livres, 0, "Bilhete_Numero"),
              empresa + "/" + n + "/1005");

    pedido.SubTipo = "Cortesia";
    EXPECT_EQ(Erro("EstoqueInformatizadoDisponivel",
                   {platform::rpc::TransferToJson(Sessao(3002)), platform::rpc::TransferToJson(pedido)}),
              "Remessa de passagem não encontrada para o agente");
    EXPECT_EQ(Chamar("VerificarSubTipoImpresso", {empresa, n, "2"}), json::value("Normal"));
    EXPECT_EQ(Chamar("VerificarSubTipoImpresso", {empresa, n, "' OR ''='"}), json::value(""));
}

// The look-ups the seat screens ask by form key, over the wire: each answers for the form
// it names (a look-up bound to the wrong member or arguments answers for another), and the
// existence check hands the form's stock state back in its var parameter.
TEST_F(ImpressosTest, FormLookUpsByKey) {
    const std::string l = dados->Codigo("L");
    const int produto = Serie(l, "4", "Passagem", "Normal", 0, 1);
    Serie(l, "5", "Passagem", "Normal", 0, 1);
    Form(produto, 1020, outraAgenciaId, 1);
    const int entrada = dados->Inserir("VRK.EntradaEstoque", {{"Confirmada", V(1)}});
    dados->Inserir("VRK.EntradaEstoqueItem", {{"EntradaEstoque_Id", V(entrada)},
                                              {"Produto_Id", V(produto)},
                                              {"NumeroInicial", V(1000)},
                                              {"NumeroFinal", V(1010)},
                                              {"DataValidade", V("2001-01-01 00:00:00")}});

    TImpressoPersistent enviado;
    enviado.Seccionamento_Codigo = "como veio";
    const json::value antes = platform::rpc::TransferToJson(enviado);
    const auto existe = ChamarTudo("ExisteImpresso", {empresa, l, "4", 1020, antes});
    EXPECT_EQ(existe.Result, json::value(true));
    ASSERT_EQ(existe.Out.size(), 1u);
    const json::object& f = existe.Out[0].as_object().at("fields").as_object();
    EXPECT_EQ(f.at("Seccionamento_Codigo"), json::value(outraAgencia.c_str()));
    EXPECT_EQ(f.at("Bilhete_Numero"), json::value(1020));
    EXPECT_EQ(f.at("ExisteEstoque"), json::value(true));
    EXPECT_EQ(f.at("Utilizado"), json::value(true));
    // A series the company lacks: false, and the var parameter comes back as it was sent.
    const auto falta = ChamarTudo("ExisteImpresso", {empresa, l, "9", 1020, antes});
    EXPECT_EQ(falta.Result, json::value(false));
    ASSERT_EQ(falta.Out.size(), 1u);
    EXPECT_EQ(falta.Out[0].as_object().at("fields").as_object().at("Seccionamento_Codigo"), json::value("como veio"));

    // Validity: only a number inside the confirmed entry, of that series, has one (passed).
    struct Caso {
        const char* serie;
        int numero;
        bool vencido;
    };
    for (const Caso& c : {Caso{"4", 1005, true}, Caso{"4", 1020, false}, Caso{"5", 1005, false}})
        EXPECT_EQ(Chamar("ValidadeImpresso", {empresa, l, c.serie, c.numero}), json::value(c.vencido))
            << c.serie << " " << c.numero;

    const auto intervalo = velumar::test::PacoteDe(Chamar("IntervaloImpresso", {empresa, l, "4"}));
    ASSERT_EQ(intervalo->RowCount(), 1u);
    EXPECT_EQ(Campo(*intervalo, 0, "NumeroInicial") + "-" + Campo(*intervalo, 0, "NumeroFinal"), "1000-1099");

    // The newest terminal of that name at the agency; another agency's name gives none.
    const std::string terminal = "TL-" + std::to_string(::getpid());
    dados->Inserir("VRK.SeccionamentoPdv", {{"Seccionamento_Id", V(1)}, {"Terminal", V(terminal)}});
    const int novo = dados->Inserir("VRK.SeccionamentoPdv", {{"Seccionamento_Id", V(1)}, {"Terminal", V(terminal)}});
    EXPECT_EQ(Chamar("BuscaTerminal_Id", {"0001", terminal}), json::value(novo));
    EXPECT_EQ(Chamar("BuscaTerminal_Id", {outraAgencia, terminal}), json::value(0));
}

// The used flag joins the caller's transaction; a failed update leaves the transaction
// going, a lost one is raised.
TEST_F(ImpressosTest, UsedFlagWritersInTheCallersTransaction) {
    const std::string u = dados->Codigo("U");
    const int produto = Serie(u, "3", "Passagem", "Normal", 0, 1);
    const int form = Form(produto, 1010, 1);
    TSMVendas* m = Modulo();
    auto escopo = Escopo();
    platform::Connection* c = VelumarServidor->ConexaoMysqlGravacao();
    auto utilizado = [&] {
        platform::Query q(db.get());
        q.SetSQL("SELECT Utilizado FROM VRK.ProdutoIndividual WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(form);
        q.Open();
        return q.Fields(0).AsInteger();
    };
    // No ticket row for the form: the first writer changes nothing.
    c->StartTransaction();
    TServicoImpressos(*c, *VelumarServidor->ConexaoMysqlLeitura(), {})
        .MarcarImpressoComoUtilizado(empresa, u, "3", 1010, c);
    c->Commit();
    EXPECT_EQ(utilizado(), 0);

    c->StartTransaction();
    m->Impressos().MarcarImpressoUtilizado(empresa, "   " + u, "  3", 1010, c, true);
    c->Commit();
    EXPECT_EQ(utilizado(), 1);

    // A statement that fails (the row is locked elsewhere past the wait) is swallowed and
    // the caller's transaction goes on.
    auto outra = velumar::test::OpenTestDb();
    outra->StartTransaction();
    outra->ExecSQL("SELECT Id FROM VRK.ProdutoIndividual WHERE Id = " + std::to_string(form) + " FOR UPDATE");
    c->ExecSQL("SET SESSION innodb_lock_wait_timeout = 1");
    c->StartTransaction();
    c->ExecSQL("UPDATE VRK.ProdutoIndividual SET Cancelado = 1 WHERE Id = " + std::to_string(form) + " AND 1 = 0");
    EXPECT_NO_THROW(m->Impressos().MarcarImpressoUtilizado(empresa, u, "3", 1010, c, false));
    EXPECT_TRUE(c->InTransaction());
    c->Commit();
    outra->Rollback();
    c->ExecSQL("SET SESSION innodb_lock_wait_timeout = DEFAULT");
    EXPECT_EQ(utilizado(), 1);

    // A connection lost in the middle of the sale is raised.
    c->StartTransaction();
    db->ExecSQL("KILL CONNECTION " + std::to_string(c->ThreadId()));
    EXPECT_ANY_THROW(m->Impressos().MarcarImpressoUtilizado(empresa, u, "3", 1010, c, false));
    try {
        c->Rollback();
    } catch (...) {
    }
    EXPECT_EQ(utilizado(), 1);
}

}  // namespace
}  // namespace vendastest
