// The sales module's frame over TCP against the private database: the companion modules
// of an instance, the line log and the operation log, the attribute history in the
// session's name, the permission rule, the sale-by-travel-date rule, and in process the
// free-pass day limit and the issuing-company check.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "VendasTeste.h"
#include "base/KaUtils.h"
#include "host/uPrincipal.h"
#include "platform/core/DateTime.h"
#include "host/uSMPrincipal.h"
#include "persons/uSMPessoa.h"
#include "pricing/uSMDesconto.h"
#include "pricing/uSMEvento.h"
#include "pricing/uSMTarifa.h"
#include "sales/confirmation/uServicoVerificacoes.h"
#include "schedules/uSMHorarios.h"
#include "host/uDadosReferencia.h"

// The session state of the sales module that no method publishes.
struct TSMVendasTeste {
    static std::string ArquivoLogOperacoes() { return TSMVendas::ArquivoLogOperacoes(); }
    // Hands out a reference to the module's own pointer, so it is valid only while the module
    // lives and adds no owner.
    static const std::shared_ptr<TContrato>& Contrato(const TSMVendas& m) { return m.FContrato; }
    static bool AtendimentoAlpManual(const TSMVendas& m) { return m.FAtendimentoAlpManual; }
};

namespace vendastest {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty list, so callers check the number of lines before
// indexing. A final line break adds no extra entry.
std::vector<std::string> LinhasDoArquivo(const std::string& caminho) {
    std::ifstream f(caminho);
    std::vector<std::string> r;
    for (std::string l; std::getline(f, l);) r.push_back(l);
    return r;
}

// The free-pass and issuing-company checks are steps of the seat confirmation, asked of
// its checks service on the calling session's connections (inside an Escopo()).
TServicoVerificacoes Verificacoes() {
    return TServicoVerificacoes(*VelumarServidor->ConexaoMysqlGravacao(), *VelumarServidor->ConexaoMysqlLeitura());
}

// Every companion exists and serves the session that created the sales module.
TEST_F(VendasTest, CompanionsServeTheCallingSession) {
    TSMVendas* m = Modulo();
    ASSERT_NE(m, nullptr);
    // The session is looked up by the client's session name, so the comparison below proves that
    // the companions belong to this very connection and not merely to some session.
    auto s = Servidor->DSServer()->Sessions().Find(Pdv.SessionName());
    const std::vector<platform::rpc::ServerModule*> companheiros = {
        m->SMHorario(), m->SMPrincipal(), m->SMPessoa()};
    for (size_t i = 0; i < companheiros.size(); ++i) {
        // Must stop the test here, since the next line uses the pointer.
        ASSERT_NE(companheiros[i], nullptr) << i;
        EXPECT_EQ(companheiros[i]->GetSession(), s.get()) << i;
    }
    EXPECT_NE(m->SMHorario()->MapaLugar(), nullptr);  // its own creation handler ran
    // A new module starts without a contract and with manual service off; nothing in this test has
    // set either.
    EXPECT_EQ(TSMVendasTeste::Contrato(*m), nullptr);
    EXPECT_FALSE(TSMVendasTeste::AtendimentoAlpManual(*m));
}

// The operation log: columns of 15 and 20 characters, blank lines dropped, further lines
// indented under the date.
TEST_F(VendasTest, OperationLogKeepsItsColumns) {
    // The expected lines are spelled out column by column. Nothing separates the columns, so a
    // value that fills its own runs straight into the next: "Cancelamento de passagem longo" is
    // cut to 20 characters and the line ends in "Cancelamento de passx".
    struct Caso {
        std::string login, operacao, texto;
        std::vector<std::string> esperado;  // after the 19-character date and a blank
    };
    // Cut to 15 characters, this becomes "operadorcomvint".
    const std::string vinte = "operadorcomvintechar";  // 20 characters
    const std::vector<Caso> casos = {
        {vinte, "Venda", "um", {"operadorcomvint" + std::string("Venda") + std::string(15, ' ') + "um"}},
        {"admin", "abc", "texto", {"admin" + std::string(10, ' ') + "abc" + std::string(17, ' ') + "texto"}},
        {"admin", "Cancelamento de passagem longo", "x",
         {"admin" + std::string(10, ' ') + "Cancelamento de pass" + "x"}},
        {"admin", "abc", "primeira\r\n\r\nterceira",
         {"admin" + std::string(10, ' ') + "abc" + std::string(17, ' ') + "primeira",
          std::string(20, ' ') + "terceira"}},
    };
    for (const Caso& c : casos) {
        // The session has to carry the same login that is then passed to LogArquivo, because
        // another operator's login is refused.
        Vincular(3002, c.login);
        std::error_code ec;
        // Each case starts without the file, so the line count below is that of one call. The
        // error_code form keeps a failed removal from throwing.
        fs::remove(TSMVendasTeste::ArquivoLogOperacoes(), ec);
        Chamar("LogArquivo", {c.operacao, c.texto, c.login});
        const std::vector<std::string> linhas = LinhasDoArquivo(TSMVendasTeste::ArquivoLogOperacoes());
        // For the last case this expects 2 lines out of "primeira", an empty line and "terceira".
        ASSERT_EQ(linhas.size(), c.esperado.size()) << c.texto;
        // Guarantees that the date and its blank are there, so that substr(20) cannot start past
        // the end of the line.
        ASSERT_GE(linhas[0].size(), 20u);
        EXPECT_EQ(linhas[0][2], '/');
        EXPECT_EQ(linhas[0].substr(20), c.esperado[0]);
        // Later lines carry no date and are compared whole, including their 20 leading blanks: 19
        // for the date and one for the separator.
        for (size_t i = 1; i < linhas.size(); ++i) EXPECT_EQ(linhas[i], c.esperado[i]);
    }
}

// Another operator's login is refused on TCP and nothing is written.
TEST_F(VendasTest, OperationLogRefusesAnotherLogin) {
    std::error_code ec;
    // Removed first, so that finding the file afterwards can only mean the refused call wrote it.
    fs::remove(TSMVendasTeste::ArquivoLogOperacoes(), ec);
    EXPECT_NE(Erro("LogArquivo", {"Venda", "texto", "outro"}), "");
    EXPECT_FALSE(fs::exists(TSMVendasTeste::ArquivoLogOperacoes()));
}

TEST_F(VendasTest, LineLogStaysInTheInstanceFolder) {
    const std::string pasta = "logvendas" + dados->Codigo("") + "/sub";
    // Lines left by an earlier run would add to the count, since the log appends. Removing the top
    // folder also makes the first call create both levels.
    fs::remove_all(ExeFolder() + "logvendas" + dados->Codigo(""));
    Chamar("Log", {"primeira", pasta + "/x.txt"});
    // The same file again: this line must be added after the first and not replace it.
    Chamar("Log", {"segunda", pasta + "/x.txt"});
    const std::vector<std::string> linhas = LinhasDoArquivo(ExeFolder() + pasta + "/x.txt");
    ASSERT_EQ(linhas.size(), 2u);
    // yyyy-mm-dd hh:nn:ss - text
    EXPECT_EQ(linhas[0].size(), 19u + 3u + 8u);
    EXPECT_EQ(linhas[0][4], '-');
    EXPECT_EQ(linhas[0].substr(19), " - primeira");
    EXPECT_EQ(linhas[1].substr(19), " - segunda");
    fs::remove_all(ExeFolder() + "logvendas" + dados->Codigo(""));

    // Ways of naming a file outside the folder: directly through the parent, by an absolute path,
    // by climbing further than the path descended ("a/../../x" ends at "../x"), with backslashes,
    // and an empty name. Each must be refused with the same message.
    for (const std::string& fora : {std::string("../x"), std::string("/tmp/x.txt"), std::string("a/../../x"),
                                    std::string("..\\x"), std::string("")}) {
        EXPECT_NE(Erro("Log", {"texto", fora}).find("fora da pasta"), std::string::npos) << fora;
    }
}

TEST_F(VendasTest, AttributeHistoryIsWrittenInTheSessionsName) {
    // A key from 80000 to 89999 taken from the process id, so that test processes running side by
    // side seldom share rows; the delete is queued before the row is written.
    const int chave = 80000 + int(::getpid() % 10000);
    Limpeza.push_back("DELETE FROM Historico.Historico WHERE Entidade = 'TesteVendas' AND Chave = " +
                      std::to_string(chave));
    Chamar("LogHistorico", {"Alteração", "TesteVendas", "Poltrona", "12", chave, 1, 3002});
    platform::Query q(db.get());
    // The database itself compares the stored date with its current one and returns 1 or 0, so the
    // clock and date format of the test machine play no part.
    q.SetSQL("SELECT Operacao, Atributo, Valor, Tipo, Usuario, DataOperacao = CURRENT_DATE AS Hoje "
             "FROM Historico.Historico WHERE Entidade = 'TesteVendas' AND Chave = :Chave");
    q.ParamByName("Chave").SetAsInteger(chave);
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName("Operacao").AsString(), "Alteração");
    EXPECT_EQ(q.FieldByName("Valor").AsString(), "12");
    EXPECT_EQ(q.FieldByName("Tipo").AsInteger(), 1);
    EXPECT_EQ(q.FieldByName("Usuario").AsInteger(), 3002);
    EXPECT_EQ(q.FieldByName("Hoje").AsInteger(), 1);

    // Naming user 3004 instead of the session's 3002 is an error, and the refused value 13 must
    // not leave a second row under the key.
    EXPECT_NE(Erro("LogHistorico", {"Alteração", "TesteVendas", "Poltrona", "13", chave, 1, 3004}), "");
    q.Open();
    EXPECT_EQ(q.RecordCount(), 1);
}

TEST_F(VendasTest, PermissionRule) {
    // A profile is itself a user row, of type "P"; ordinary users are created pointing at it.
    const int perfil = Usuario(0, "P");
    const std::string obj = "actTesteVendas" + dados->Codigo("");
    struct Caso {
        const char* nome;
        bool perfilConcede, usuarioConcede, usuarioBloqueia, outroModulo;
        bool esperado;
    };
    const std::vector<Caso> casos = {
        {"profile grants", true, false, false, false, true},
        {"profile grants, user blocks", true, false, true, false, false},
        {"user row alone", false, true, false, false, true},
        {"other module only", false, false, false, true, false},
        {"nothing", false, false, false, false, false},
    };
    // One grant on the shared profile serves every case that has perfilConcede set. The last
    // argument is the block flag: 0 grants, 1 blocks.
    Permissao(perfil, "ZUVIVO", obj, 0);
    for (const Caso& c : casos) {
        // Cases without a profile grant still get a new, empty profile, because a user with no
        // profile at all raises an error instead of answering false.
        const int u = Usuario(c.perfilConcede ? perfil : Usuario(0, "P"));
        if (c.usuarioConcede) Permissao(u, "ZUVIVO", obj, 0);
        // The user's own blocking row has to win over the profile's grant.
        if (c.usuarioBloqueia) Permissao(u, "ZUVIVO", obj, 1);
        if (c.outroModulo) Permissao(u, "OUTRO", obj, 0);
        // The published method answers for the user it names, not only the session's.
        EXPECT_EQ(Chamar("VerificarPermissao", {obj, u}), json::value(c.esperado)) << c.nome;
        // The scope ends with each turn of the loop, so it is not held during the next turn's
        // remote call. The rule is asked again in process to show that both ways give the same
        // answer.
        auto escopo = Escopo();
        EXPECT_EQ(dadosreferencia::VerificarPermissao(*VelumarServidor->ConexaoMysqlGravacao(), obj, u), c.esperado) << c.nome;
    }
    // A user without a profile and a user that does not exist give the same message, including the
    // carriage return in the middle.
    const int semPerfil = Usuario(0);
    const std::string msg = "não foi possível determinar o perfil do Usuário!\rTente novamente por favor.";
    EXPECT_EQ(Erro("VerificarPermissao", {obj, semPerfil}), msg);
    EXPECT_EQ(Erro("VerificarPermissao", {obj, 999999999}), msg);
    // Values are bound: a quote in the name is just a name nobody holds.
    EXPECT_EQ(Chamar("VerificarPermissao", {"x' OR '1'='1", 3002}), json::value(false));
}

// Sales go by the travel date only on a day a period of the rule covers (days before any
// other test's periods).
TEST_F(VendasTest, SaleByTravelDateRule) {
    const char* dia = "1987-03-10T00:00:00";
    // Asked before the rule exists, to show that the later true comes from the rows inserted here.
    EXPECT_EQ(Chamar("VendaPorDataViagemVigencia", {dia}), json::value(false));
    const int regra = dados->Inserir("VRK.RegrasPorData", {{"Descricao", V("Venda pela data")}, {"Tipo", V(2)}});
    // Start and end are the same day, the shortest possible period: the 10th must be covered, so
    // the end date counts as inside, and the 11th must not.
    const int periodo = dados->Inserir("VRK.Vigencia", {{"DataInicial", V("1987-03-10")}, {"DataFinal", V("1987-03-10")}});
    // The period takes effect for the rule only through this link row, which needs both ids.
    dados->Inserir("VRK.RegrasPorDataVigencia", {{"RegrasPorData_Id", V(regra)}, {"Vigencia_Id", V(periodo)}});
    EXPECT_EQ(Chamar("VendaPorDataViagemVigencia", {dia}), json::value(true));
    EXPECT_EQ(Chamar("VendaPorDataViagemVigencia", {"1987-03-11T00:00:00"}), json::value(false));
}

// A normal pass may hold two tickets a day: "E" counts, cancelled tickets and tickets of
// other days do not, and other kinds of pass never reach the limit.
TEST_F(VendasTest, FreePassDayLimit) {
    {
        platform::Query p(db.get());
        p.Open("SELECT Valor FROM VRK.Parametro WHERE Nome = 'QtdMaxPasseLivreNormal'");
        ASSERT_FALSE(p.Eof());
        ASSERT_EQ(p.FieldByName("Valor").AsString(), "2");
    }
    const int pessoa = dados->Inserir("VRK.Pessoa", {{"Nome", V("Passageiro passe")}});
    // The same person stands as beneficiary and as institution, which spares a second row; the
    // check is asked by pass id and not by person.
    auto passe = [&](const char* tipo) {
        return dados->Inserir("VRK.PessoaPasse", {{"Numero", V(dados->Codigo(tipo))},
                                                  {"Tipo", V(tipo)},
                                                  {"Confirmado", V(1)},
                                                  {"Pessoa_Id_Beneficiario", V(pessoa)},
                                                  {"Pessoa_Id_Instituicao", V(pessoa)}});
    };
    int numero = 0;
    // Writes the ticket and then ties it to the pass; without the second row it would belong to no
    // pass. The running number gives every ticket its own Bilhete value, as the other identifying
    // columns are constant.
    auto bilhete = [&](int idPasse, const char* sit, const char* saida, const char* poltrona) {
        const int id = dados->Inserir("DaROD.MSGPA50", {{"Codigo", V("80001")},
                                                        {"Modelo", V("TESTE")},
                                                        {"Serie", V("1")},
                                                        {"Bilhete", V(dados->Codigo(std::to_string(++numero)))},
                                                        {"SitBilh", V(sit)},
                                                        {"Saida", V(saida)},
                                                        {"Viagem", V("123")},
                                                        {"Poltrona", V(poltrona)}});
        dados->Inserir("VRK.PessoaPassePassagem", {{"PessoaPasse_Id", V(idPasse)}, {"MSGPA50_Id", V(id)}});
    };
    const int normal = passe("Normal");
    const int deficiente = passe("Deficiente");
    // Of these four only the first counts for 10 February: one is cancelled, one is on the 11th
    // and one has seat 00. The normal pass therefore stands at 1 of 2.
    bilhete(normal, "N", "2031-02-10", "05");
    bilhete(normal, "C", "2031-02-10", "06");  // cancelled
    bilhete(normal, "N", "2031-02-11", "07");  // another day
    bilhete(normal, "N", "2031-02-10", "00");  // no seat
    // Three tickets on one day, already above the limit, to show that it does not bind this kind
    // of pass.
    bilhete(deficiente, "N", "2031-02-10", "01");
    bilhete(deficiente, "E", "2031-02-10", "02");
    bilhete(deficiente, "N", "2031-02-10", "03");

    Modulo();
    auto escopo = Escopo();
    // Tickets are stored with a date only, while the check gets 14:30: the time of day must not
    // keep them from matching.
    const platform::TDateTime dia = platform::EncodeDateTime(2031, 2, 10, 14, 30, 0, 0);
    EXPECT_NO_THROW(Verificacoes().VerificarPasseLivreDia(normal, dia));
    EXPECT_NO_THROW(Verificacoes().VerificarPasseLivreDia(deficiente, dia));
    // Raises the count from 1 to 2. The check refuses a pass that already holds two tickets, so
    // this is the point where the next one is turned down.
    bilhete(normal, "E", "2031-02-10", "08");
    try {
        Verificacoes().VerificarPasseLivreDia(normal, dia);
        // Reached only when the check does not throw, which would otherwise pass unnoticed.
        ADD_FAILURE() << "o passe com dois bilhetes no dia deveria ser recusado";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "O passe já esta marcado duas vezes para este dia.");
    }
    // The limit is counted per day: the same pass has a single ticket on the 11th and is still
    // accepted.
    EXPECT_NO_THROW(Verificacoes().VerificarPasseLivreDia(normal, platform::EncodeDate(2031, 2, 11)));
}

TEST_F(VendasTest, IssuingCompanyCheck) {
    Modulo();
    auto escopo = Escopo();
    struct Caso {
        std::string empresa, agencia, erro;
    };
    // With both values empty the company's message is expected, so the company has to be checked
    // before the agency; the agency's message appears only once a company is given.
    for (const Caso& c : std::vector<Caso>{{"", "", "Empresa não informada!"},
                                           {"", "0001", "Empresa não informada!"},
                                           {"80001", "", "Seccionamento não informado!"}}) {
        try {
            Verificacoes().VerificarEmpresaEmitente(c.empresa, c.agencia);
            ADD_FAILURE() << c.erro;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.erro);
        }
    }
    // A code between 80000 and 89998 derived from the process id, which has no issuer yet; that is
    // an ordinary false and not an error.
    const std::string empresa = std::to_string(80000 + ::getpid() % 9999);
    EXPECT_FALSE(Verificacoes().VerificarEmpresaEmitente(empresa, "0001"));
    const int emissor = dados->Inserir("VRK.BPeEmpresa", {{"Empresa_Codigo", V(empresa)},
                                                          {"CNPJ", V("00000000000191")},
                                                          {"RazaoSocial", V("Emissora de teste")}});
    // Ties the issuer to section id 1, while the check is asked by the code "0001"; the expected
    // true depends on both naming the same section.
    dados->Inserir("VRK.BPeEmpresaSeccionamento",
                   {{"BPeEmpresa_Id", V(emissor)}, {"Empresa_Codigo", V(empresa)}, {"Seccionamento_Id", V(1)}});
    EXPECT_TRUE(Verificacoes().VerificarEmpresaEmitente(empresa, "0001"));
    // The same company with a code containing quotes: it has to be compared as a plain value,
    // which matches no section.
    EXPECT_FALSE(Verificacoes().VerificarEmpresaEmitente(empresa, "' OR ''='"));
}

}  // namespace
}  // namespace vendastest
