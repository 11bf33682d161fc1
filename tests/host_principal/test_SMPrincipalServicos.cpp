// The principal module's small services end to end: a point-of-sale client logged in
// over TCP (and a web caller over REST) asks the look-ups on the demo data of
// db/seed/31_principal.sql, writes screen sizes, surveys, extensions and validity periods,
// and finds that caller input never changes what the SQL does.
#include <cmath>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "PrincipalTeste.h"
#include "platform/core/DateTime.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "sales/boarding/uSMEmbarqueVirtual.h"

namespace {

using namespace principaltest;
using velumar::test::RpcError;

// Fixture for the services that need a login: the tests start with Pdv logged in as the seed
// operator, whose user and agency are what the session checks compare against. Tests that need
// another operator open a client of their own and bind it with Vincular.
// ServicesNeedALoggedInSession uses PrincipalTest instead, because the login here would defeat it.
class SMPrincipalServicosTest : public PrincipalTest {
protected:
    void SetUp() override {
        PrincipalTest::SetUp();
        // A failed base SetUp does not end this function by itself; without the check Logar would
        // run on a server that may not have started.
        if (HasFatalFailure()) return;
        Logar();
    }
};

// Reads only, so the cases do not depend on their order. The CPF between blanks is 13 characters
// long and must still be found as the 11-digit number it holds. In the filter with doubled quotes
// the whole text 0045' OR '1'='1 is one literal, which matches no code, so the answer is false and
// not a refusal.
TEST_F(SMPrincipalServicosTest, LookUpsAnswerFromTheDemoData) {
    struct Caso {
        const char* metodo;
        json::array args;
        json::value esperado;
    };
    const std::vector<Caso> casos = {
        {"Linha_Descricao", {"1000"}, "Agência Central x Agência Pouso Alegre"},
        {"Linha_Descricao", {""}, ""},
        {"Linha_Descricao", {"9999"}, ""},
        // The regulator's prefix wins over the company's; a category without a prefix: empty.
        {"Prefixo_Linha", {"1000", "01"}, "1000-01"},
        {"Prefixo_Linha", {"1000", "05"}, "12-0345-05"},
        {"Prefixo_Linha", {"1000", "99"}, ""},
        {"MapaViagem", {3101}, "4521"},
        {"MapaViagem", {3102}, ""},
        {"PoderConcedente_Descricao", {3101}, "Agência Nacional de Transportes Terrestres"},
        {"Empresa_Nome", {"00001"}, "Viação Demonstração"},
        {"Empresa_NomeUsual", {"00001"}, "Demonstração"},
        {"Empresa_CNPJ", {"00001"}, "12.345.678/0001-95"},
        {"Seccionamento_Id", {"admin"}, kSeccionamentoCentral},
        {"Seccionamento_Id_Usuario", {kUsuarioAdmin}, kSeccionamentoCentral},
        {"Secc_Id", {"0045"}, 2202},
        {"TipoRMD", {"S3101"}, "02"},
        {"TipoRMD", {"S9999"}, ""},
        // Digits only are masked before the search; more than 11 characters is a CNPJ.
        {"ExistsCPF_CNPJ", {"12345678000195"}, true},
        {"ExistsCPF_CNPJ", {" 12345678909 "}, true},
        {"ExistsCPF_CNPJ", {"98765432100"}, false},
        {"ExistsCPF_CNPJ", {"12.345.678/0001-95"}, true},
        {"ExisteEmpresaAgenciadoraNFSe", {"00001", "0001"}, true},
        {"ExisteEmpresaAgenciadoraNFSe", {"00001", "0120"}, false},
        {"ExisteEmpresaAgenciadoraNFSe", {"00002", "0001"}, false},
        {"CalcTipLin", {"0001", "0045"}, "2"},
        {"CalcTipLin", {"0001", "0120"}, "3"},
        {"CalcTipLin", {"0120", "0900"}, "4"},
        {"CalcTipLin", {"0001", "ZZZZ"}, ""},
        {"CalcTipLin", {"ZZZZ", "0001"}, ""},
        {"DBMisc_Exists", {"Seccionamento", "Codigo = '0045'"}, true},
        {"DBMisc_Exists", {"Seccionamento", "Codigo = '0045'' OR ''1''=''1'"}, false},
        {"DBMisc_String", {"Nome", "Seccionamento", "Codigo = '0045'"}, "Agência Campinas"},
        {"DBMisc_String", {"Nome", "Seccionamento", "Codigo = 'ZZZZ'"}, ""},
        {"DBMisc_Integer", {"Id", "Seccionamento", "Codigo = '0045'"}, 2202},
        {"DBMisc_Integer", {"MapaViagem", "Viagem", "Id = 3101"}, 4521},
    };
    // The try sits inside the loop, so a refused look-up is reported under its own trace and the
    // cases after it still run.
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.metodo) + json::serialize(c.args));
        try {
            EXPECT_EQ(Chamar(c.metodo, c.args), c.esperado);
        } catch (const RpcError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

// An unknown key is refused by these look-ups, while Linha_Descricao or DBMisc_String answer an
// empty text for one. DBMisc_Integer shows the step behind its refusal: a missing row reads as the
// empty text, which then fails the conversion to a number. SetLocalidade also refuses by
// conversion, whereas SetPais and SetRegiao report the same kind of input as a place not found.
// Msg hands its argument back as the refusal text, line break included.
TEST_F(SMPrincipalServicosTest, LookUpsRefuseWithTheirTexts) {
    struct Caso {
        const char* metodo;
        json::array args;
        std::string mensagem;
    };
    const std::vector<Caso> casos = {
        {"MapaViagem", {999999}, "Mapa de viagem não cadastrado: 999999"},
        {"PoderConcedente_Descricao", {999999}, "Poder concedente não cadastrado ou indisponível: 999999"},
        {"Empresa_Nome", {"77777"}, "Empresa não cadastrada ou indisponível: 77777"},
        {"Empresa_NomeUsual", {"77777"}, "Empresa não cadastrada ou indisponível: 77777"},
        // A company without a legal-person row has no CNPJ to give.
        {"Empresa_CNPJ", {"00002"}, "Empresa não cadastrada ou indisponível: 00002"},
        {"Seccionamento_Id", {"ninguem-aqui"}, "Seccionamento não encontrado"},
        {"Seccionamento_Id", {"admin' OR '1'='1"}, "Seccionamento não encontrado"},
        {"Seccionamento_Id_Usuario", {-1}, "Seccionamento não encontrado"},
        {"Secc_Id", {"ZZZZ"}, "Seccionamento não cadastrado ou indisponivel: ZZZZ"},
        {"SetLocalidade", {"999999"}, "Localidade não cadastrada ou indisponivel: 999999"},
        {"SetLocalidade", {"2201 OR 1=1"}, "'2201 OR 1=1' não é um valor inteiro válido"},
        {"SetPais", {"999999"}, "País não localizado ou indisponível: 999999"},
        {"SetPais", {"3101 OR 1=1"}, "País não localizado ou indisponível: 3101 OR 1=1"},
        {"SetRegiao", {"0"}, "Região não localizada ou indisponível: 0"},
        {"SetRegiao",
         {"3101; DELETE FROM Regiao"},
         "Região não localizada ou indisponível: 3101; DELETE FROM Regiao"},
        {"Msg",
         {"Venda não permitida.\r\nProcure o supervisor."},
         "Venda não permitida.\r\nProcure o supervisor."},
        {"DBMisc_Integer",
         {"Nome", "Seccionamento", "Codigo = '0045'"},
         "'Agência Campinas' não é um valor inteiro válido"},
        {"DBMisc_Integer", {"Nome", "Seccionamento", "Codigo = 'ZZZZ'"}, "'' não é um valor inteiro válido"},
        {"DBMisc_String", {"Nome", "TabelaQueNaoExiste", ""}, "Tabela não encontrada: TabelaQueNaoExiste"},
        {"DBMisc_String",
         {"Nome", "Seccionamento s, Usuarios", ""},
         "Nome de tabela inválido: Seccionamento s, Usuarios"},
        {"DBMisc_String", {"Nome, Senha", "Usuarios", ""}, "Campo não permitido: Nome, Senha"},
        {"DBMisc_String", {"Senha", "Usuarios", "Login = 'admin'"}, "Campo não permitido: Senha"},
        {"DBMisc_Exists",
         {"Usuarios", "Login = 'admin' AND Senha LIKE 'M%'"},
         "Filtro recusado: o filtro cita um campo não permitido."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.metodo) + json::serialize(c.args));
        // The whole message is compared, with the caller's input echoed unchanged in it, because
        // this is the text the client receives.
        EXPECT_EQ(Erro(c.metodo, c.args), c.mensagem);
    }
    // Refused filters say why, in Portuguese, and never run.
    for (const char* filtro :
         {"Codigo = '0001' OR SLEEP(1)", "Codigo = '0001'; DROP TABLE Seccionamento",
          "Codigo IN (SELECT Senha FROM Usuarios)", "1 = 1 UNION SELECT Login FROM Usuarios"}) {
        SCOPED_TRACE(filtro);
        const std::string erro = Erro("DBMisc_String", {"Nome", "Seccionamento", filtro});
        // rfind with position 0 finds the prefix only at the very start, which makes it a
        // starts-with test. The reason after the prefix is left open, since the four filters break
        // different rules.
        EXPECT_EQ(erro.rfind("Filtro recusado", 0), 0u) << erro;
    }
}

// The place setters answer objects of the client's place classes.
TEST_F(SMPrincipalServicosTest, PlaceSettersFillThePlaceObjects) {
    // The blanks around the number must be ignored: the same country comes back as for the bare
    // code.
    const json::object pais = Chamar("SetPais", {" 3101 "}).as_object();
    EXPECT_EQ(pais.at("type"), "uClassLocalidade.TClassPais");
    // The complete object is compared, so a field added to the class or renamed fails here.
    EXPECT_EQ(pais.at("fields"), (json::object{{"FId", 3101}, {"FSigla", "BRA"}, {"FNome", "Brasil"}}));
    // A blank code clears the place: an object with zero and empty texts, not the refusal an
    // unknown code such as 999999 gets.
    EXPECT_EQ(Chamar("SetPais", {"  "}).at("fields"),
              (json::object{{"FId", 0}, {"FSigla", ""}, {"FNome", ""}}));
    EXPECT_EQ(Chamar("SetRegiao", {"3102"}).at("fields"),
              (json::object{{"FId", 3102}, {"FNome", "Região Oriental"}}));
    EXPECT_EQ(Chamar("SetRegiao", {""}).at("fields"), (json::object{{"FId", 0}, {"FNome", ""}}));

    const json::object loc = Chamar("SetLocalidade", {"2201"}).as_object();
    EXPECT_EQ(loc.at("type"), "uClassLocalidade.TClassLocalidade");
    // This class has many more fields than the other two, so only chosen ones are read; at()
    // throws when one is absent.
    const json::object& f = loc.at("fields").as_object();
    EXPECT_EQ(f.at("Id"), 2201);
    EXPECT_EQ(f.at("Nome"), "São Paulo");
    EXPECT_EQ(f.at("CEP"), "01000-000");
    // The code's own row id travels beside its text. PostalCodeTakesTheFirstSourceThatKnowsIt
    // relies on CEP and CEP_Id being filled for a town and empty for the other sources.
    EXPECT_EQ(f.at("CEP_Id"), 3101);
    EXPECT_EQ(f.at("UF_Sigla"), "SP");
    EXPECT_EQ(f.at("Pais_Nome"), "Brasil");
    // A town looked up by its id brings no street, so the street id stays zero.
    EXPECT_EQ(f.at("LocalidadeLogradouro_Id"), 0);
}

// The filled fields tell which source answered: a unit, post box or large user sets its own id
// field, a street sets LocalidadeLogradouro_Id alone, and a town sets CEP and CEP_Id. For
// 01001-000, known to two sources, the case lists the street's fields and neither CEP nor CEP_Id,
// so an answer from the town fails on those two.
TEST_F(SMPrincipalServicosTest, PostalCodeTakesTheFirstSourceThatKnowsIt) {
    struct Caso {
        const char* cep;
        json::object esperado;  // fields that must read so; every other field stays empty
    };
    const std::vector<Caso> casos = {
        {"01001-970",  // operational unit
         {{"UnidadeOperacionalCEP_Id", 3101},
          {"LocalidadeBairro_Id", 3101},
          {"BairroInicial_Nome", "Sé"},
          {"Id", 2201},
          {"Nome", "São Paulo"},
          {"LocalidadeLogradouro_Id", 3101},
          {"Logradouro_Nome", "Praça da Sé"},
          {"UF_Sigla", "SP"},
          {"Pais_Nome", "Brasil"},
          {"Logradouro_Complemento", "loja 1"},
          {"CaixaPostal", "S"}}},
        {"37550-970",  // community post box
         {{"CaixaPostalComunitariaCEP_Id", 3101},
          {"Id", 2203},
          {"Nome", "Pouso Alegre"},
          {"UF_Sigla", "MG"},
          {"Pais_Nome", "Brasil"}}},
        {"01002-900",  // large user
         {{"GrandeUsuarioCEP_Id", 3101},
          {"LocalidadeBairro_Id", 3102},
          {"BairroInicial_Nome", "República"},
          {"Id", 2201},
          {"Nome", "São Paulo"},
          {"LocalidadeLogradouro_Id", 3102},
          {"Logradouro_Nome", "Viaduto do Chá"},
          {"UF_Sigla", "SP"},
          {"Pais_Nome", "Brasil"},
          {"Logradouro_Complemento", "edifício Matarazzo"}}},
        // Known as a street and as a code of the town itself: the street wins.
        {"01001-000",
         {{"LocalidadeBairro_Id", 3101},
          {"BairroInicial_Nome", "Sé"},
          {"Id", 2201},
          {"LocalidadeLogradouro_Id", 3101},
          {"Logradouro_Nome", "Praça da Sé"},
          {"Logradouro_Complemento", "lado ímpar"},
          {"UF_Sigla", "SP"},
          {"Pais_Nome", "Brasil"},
          {"Nome", "São Paulo"}}},
        // A street whose final district is its initial one names it.
        {"01002-000",
         {{"LocalidadeBairro_Id", 3102},
          {"BairroInicial_Nome", "República"},
          {"Id", 2201},
          {"LocalidadeLogradouro_Id", 3102},
          {"Logradouro_Nome", "Viaduto do Chá"},
          {"UF_Sigla", "SP"},
          {"Pais_Nome", "Brasil"},
          {"Nome", "São Paulo"}}},
        // A street across two districts names none.
        {"01305-000",
         {{"Id", 2201},
          {"LocalidadeLogradouro_Id", 3103},
          {"Logradouro_Nome", "Rua Augusta"},
          {"Logradouro_Complemento", "até 899"},
          {"UF_Sigla", "SP"},
          {"Pais_Nome", "Brasil"},
          {"Nome", "São Paulo"}}},
        {"13000-000",  // a town with one code
         {{"Id", 2202},
          {"Nome", "Campinas"},
          {"UF_Sigla", "SP"},
          {"Pais_Nome", "Brasil"},
          {"CEP", "13000-000"},
          {"CEP_Id", 3103}}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cep);
        const json::object obj = Chamar("SetLogradouro_CEP", {c.cep}).as_object();
        // Fatal, because the fields of another class would only produce a row of misleading
        // failures below.
        ASSERT_EQ(obj.at("type"), "uClassLocalidade.TClassLocalidade");
        // Walks the fields of the answer and not those of the case, so a field filled by the wrong
        // source is noticed although the case does not mention it.
        for (const auto& [campo, valor] : obj.at("fields").as_object()) {
            SCOPED_TRACE(std::string(campo));
            // if_contains gives a null pointer for a field the case does not list; such a field
            // must then hold the empty value of its kind, "" or 0.
            if (const json::value* e = c.esperado.if_contains(campo))
                EXPECT_EQ(valor, *e);
            else
                EXPECT_TRUE(valor == json::value("") || valor == json::value(0)) << valor;
        }
    }
    // A street of a town whose streets share its code is no source of its own.
    EXPECT_EQ(Erro("SetLogradouro_CEP", {"13010-001"}), "Número de CEP inválido: 13010-001");
    // The quotes reach the search as plain text: the input matches no code and comes back whole in
    // the refusal.
    EXPECT_EQ(Erro("SetLogradouro_CEP", {"' OR ''='"}), "Número de CEP inválido: ' OR ''='");
}

// Column lists are compared as vectors, so names, their number and their order all count. The rows
// are checked only where the demo data is known, which lets other rows be added to the same
// tables.
TEST_F(SMPrincipalServicosTest, PacketsCarryTheirColumns) {
    auto secc = PacoteDe(Chamar("SeccionamentoSimples"));
    EXPECT_EQ(Colunas(*secc), (std::vector<std::string>{"Id", "Codigo", "Nome", "NomeSemAcento",
                                                        "eRodoviaria", "eEmbarqueDesembarque"}));
    // Without this flag the loop would pass silently when agency 0900 is missing from the packet.
    bool achou = false;
    for (size_t r = 0; r < secc->RowCount(); ++r) {
        if (secc->Value(r, "Codigo").AsString() != "0900") continue;
        achou = true;
        EXPECT_EQ(secc->Value(r, "Nome").AsString(), "Agência Assunção");
        EXPECT_EQ(secc->Value(r, "NomeSemAcento").AsString(), "Agencia Assuncao");
    }
    EXPECT_TRUE(achou);

    // Two tickets of one trip give one row.
    auto voucher = PacoteDe(Chamar("ConfigEmitirVoucherImprimir", {kSeccionamentoCentral}));
    EXPECT_EQ(Colunas(*voucher),
              (std::vector<std::string>{"Linha", "Sentido", "Saida", "HoraInic", "HoraPar", "Viagem"}));
    // Fatal, since row 0 is read next.
    ASSERT_EQ(voucher->RowCount(), 1u);
    EXPECT_EQ(voucher->Value(0, "Linha").AsString(), "1000");
    EXPECT_EQ(voucher->Value(0, "Viagem").AsString(), "2026-01-15");  // the travel date
    // Saida also carries the time of departure; DateOf cuts it off, so the demo trip's hour is not
    // part of the check.
    EXPECT_EQ(platform::DateOf(voucher->Value(0, "Saida").AsDateTime()), platform::EncodeDate(2026, 1, 15));

    // The four packets come back as out parameters and not as the result, so the call goes through
    // Pdv directly to get at Out.
    json::array outs = Pdv.Call("TSMPrincipal", "CarregarDadosBPeContingencia").Out;
    // Fatal because the four positions are indexed below; their order is agencies, issuer, lines,
    // line categories.
    ASSERT_EQ(outs.size(), 4u);
    auto agencias = PacoteDe(outs[0]);
    EXPECT_EQ(Colunas(*agencias),
              (std::vector<std::string>{"Pessoa_Id", "Codigo", "Nome", "UF_Sigla", "UF_Id", "CodigoIBGE"}));
    // Compares neighbours, starting at the second row, so a packet with no row or one row passes.
    // Equal codes are allowed; only a descending pair fails.
    for (size_t r = 1; r < agencias->RowCount(); ++r)
        EXPECT_LE(platform::CompareText(agencias->Value(r - 1, "Codigo").AsString(),
                                        agencias->Value(r, "Codigo").AsString()),
                  0);
    auto emitente = PacoteDe(outs[1]);
    EXPECT_EQ(Colunas(*emitente),
              (std::vector<std::string>{"Emitente_CNPJ", "Emitente_IE", "Emitente_IM", "Emitente_RazaoSocial",
                                        "Emitente_NomeFantasia", "Emitente_Logradouro", "Emitente_Numero",
                                        "Emitente_Bairro", "CodigoIBGE", "Emitente_Municipio", "Emitente_CEP",
                                        "Emitente_UFSigla", "EmitenteUF_Id", "Empresa_Codigo", "Empresa_TAR",
                                        "Emitente_CRT", "Emitente_CNAE", "Empresa_AliqICMS"}));
    auto linha = PacoteDe(outs[2]);
    EXPECT_EQ(Colunas(*linha),
              (std::vector<std::string>{"Linha_Codigo", "Linha_Descricao", "Linha_Empresa"}));
    auto categorias = PacoteDe(outs[3]);
    EXPECT_EQ(Colunas(*categorias),
              (std::vector<std::string>{"Linha_Codigo", "Linha_Empresa", "Linha_CategoriaSAT",
                                        "Linha_Descricao", "Categoria_Descricao", "Linha_Prefixo",
                                        "Linha_TipoServicoCodigoBPe", "Linha_TipoServicoDescricaoBPe"}));
    // Line 1000 once in the line list, once per category in the other, each with its prefix.
    std::vector<std::string> linha1000;
    for (size_t r = 0; r < linha->RowCount(); ++r)
        if (linha->Value(r, "Linha_Codigo").AsString() == "1000")
            linha1000.push_back(linha->Value(r, "Linha_Empresa").AsString() + "|" +
                                linha->Value(r, "Linha_Descricao").AsString());
    EXPECT_EQ(linha1000,
              (std::vector<std::string>{"00001 - Demonstração|Agência Central x Agência Pouso Alegre"}));
    std::vector<std::string> cat1000;
    for (size_t r = 0; r < categorias->RowCount(); ++r)
        if (categorias->Value(r, "Linha_Codigo").AsString() == "1000")
            cat1000.push_back(categorias->Value(r, "Linha_CategoriaSAT").AsString() + "|" +
                              categorias->Value(r, "Linha_Prefixo").AsString() + "|" +
                              categorias->Value(r, "Linha_Empresa").AsString() + "|" +
                              categorias->Value(r, "Linha_TipoServicoCodigoBPe").AsString());
    // The two lists write the company differently, with a dash in the line list and without one
    // here. The prefixes are those Prefixo_Linha answers for the same categories: 1000-01 for 01
    // and 12-0345-05 for 05.
    EXPECT_EQ(cat1000, (std::vector<std::string>{"01|1000-01|00001 Demonstração|1",
                                                 "05|12-0345-05|00001 Demonstração|6"}));
}

// The four users cover one rule apiece. 931001 is a profile without an agency, so its last column
// is empty. 931002 holds the grant twice and must show once. 931003 is inactive. 931004 is blocked
// in ZUVIVO, and its open grant under the module OUTRO must not bring it back.
TEST_F(SMPrincipalServicosTest, PermissionHoldersAreActiveUsersAndProfilesWithoutBlock) {
    // A profile and two users of the central agency; the inactive one and the blocked grant
    // never show. The object name is quoted, never spliced.
    const std::string obj = "actTestePrincipal" + std::to_string(::getpid());
    // Rows a broken earlier run may have left go first.
    db->ExecSQL("DELETE FROM VRK.Usuarios WHERE IdUser BETWEEN 931001 AND 931004");
    // Grants are keyed here by the same fixed ids as the users, so rows left under them would add
    // to the expected list or hide a missing one.
    db->ExecSQL("DELETE FROM VRK.Permissoes WHERE IdUser BETWEEN 931001 AND 931004");
    db->ExecSQL(
        "INSERT INTO VRK.Usuarios (IdUser, Login, Nome, Tipo, Ativo, Seccionamento_Id) VALUES "
        "(931001, NULL, 'Perfil Teste Principal', 'P', 1, NULL), "
        "(931002, 'tp.ana', 'Ana Teste', 'U', 1, 1), "
        "(931003, 'tp.bia', 'Bia Teste', 'U', 0, 1), "
        "(931004, 'tp.caio', 'Caio Teste', 'U', 1, 1)");
    Limpeza.push_back("DELETE FROM VRK.Usuarios WHERE IdUser BETWEEN 931001 AND 931004");
    db->ExecSQL(
        "INSERT INTO VRK.Permissoes (IdUser, Modulo, ObjName, Bloqueio) VALUES "
        "(931001, 'ZUVIVO', '" +
        obj + "', 0), (931002, 'ZUVIVO', '" + obj +
        "', 0), "
        "(931002, 'ZUVIVO', '" +
        obj + "', 0), (931003, 'ZUVIVO', '" + obj +
        "', 0), "
        "(931004, 'ZUVIVO', '" +
        obj + "', 1), (931004, 'OUTRO', '" + obj + "', 0)");
    Limpeza.push_back("DELETE FROM VRK.Permissoes WHERE IdUser BETWEEN 931001 AND 931004");

    auto p = PacoteDe(Chamar("ConsultarPermissoes", {obj}));
    EXPECT_EQ(Colunas(*p), (std::vector<std::string>{"X", "IdUser", "Tipo", "ObJName", "Nome", "Agencia"}));
    std::vector<std::string> linhas;
    for (size_t r = 0; r < p->RowCount(); ++r)
        linhas.push_back(p->Value(r, "IdUser").AsString() + "|" + p->Value(r, "Tipo").AsString() + "|" +
                         p->Value(r, "Nome").AsString() + "|" + p->Value(r, "Agencia").AsString());
    // The list is compared in order, and the type letters P and U must arrive as the words Perfil
    // and Usuário. The agency is code and name joined by a dash.
    EXPECT_EQ(linhas, (std::vector<std::string>{"931001|Perfil|Perfil Teste Principal|",
                                                "931002|Usuário|Ana Teste|0001 - Agência Central"}));
    // Spliced into the SQL, this text would make the condition true for all grants; quoted, it is
    // just a name nobody holds.
    EXPECT_EQ(PacoteDe(Chamar("ConsultarPermissoes", {obj + "' OR '1'='1"}))->RowCount(), 0u);
}

// Two writers with opposite habits: the screen size is kept from the first call, while the survey
// adds a row on its call and copies the form's address into it.
TEST_F(SMPrincipalServicosTest, WritersKeepTheFirstScreenSizeAndRecordTheSurvey) {
    const std::string terminal = "TESTE-PRINCIPAL-" + std::to_string(::getpid());
    Limpeza.push_back("DELETE FROM VRK.TamanhoTela WHERE Terminal_Nome = '" + terminal + "'");
    // The same terminal reports two sizes; the row must still read 1366 by 768, so the second call
    // may neither add a row nor change the first.
    Chamar("GravarTamanhoTela", {kSeccionamentoCentral, 1366, 768, terminal});
    Chamar("GravarTamanhoTela", {kSeccionamentoCentral, 1920, 1080, terminal});
    platform::Query q(db.get());
    q.Open("SELECT Tamanho_Largura, Tamanho_Altura FROM VRK.TamanhoTela WHERE Terminal_Nome = '" + terminal +
           "'");
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.Fields(0).AsInteger(), 1366);
    EXPECT_EQ(q.Fields(1).AsInteger(), 768);

    // The survey row takes the form's address from the parameter.
    db->ExecSQL(
        "INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('PesquisaSatisfacao', "
        "'https://pesquisa.exemplo.com.br/pdv')");
    // INSERT IGNORE leaves a parameter that is already there as it is, so the address may differ
    // from the one above and is read back for the comparison. It needs a query of its own because
    // q is reopened before the value is used.
    platform::Query url(db.get());
    url.Open("SELECT Valor FROM VRK.Parametro WHERE Nome = 'PesquisaSatisfacao'");
    // The highest id before the call separates the new row from older surveys: with 41 here, only
    // ids from 42 on are looked at or deleted. IFNULL turns the NULL that MAX gives on an empty
    // table into 0.
    q.Open("SELECT IFNULL(MAX(Id), 0) FROM VRK.PesquisaSatisfacao");
    const int ultimo = q.Fields(0).AsInteger();
    // Limited to the seed operator as well as to the new ids, so later rows of other users are
    // left alone.
    Limpeza.push_back("DELETE FROM VRK.PesquisaSatisfacao WHERE Id > " + std::to_string(ultimo) +
                      " AND Usuario_Id = " + std::to_string(kUsuarioAdmin));
    EXPECT_EQ(Chamar("GravaPesquisaSatisfacao", {kUsuarioAdmin}), json::value(true));
    q.Open("SELECT FormularioUrl FROM VRK.PesquisaSatisfacao WHERE Id > " + std::to_string(ultimo) +
           " AND Usuario_Id = " + std::to_string(kUsuarioAdmin));
    // One call, one survey row; fatal because its address is read next.
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.Fields(0).AsString(), url.Fields(0).AsString());
}

// An extension carries a telephony password: a terminal reads and writes only its own
// operator's; the web caller is not bound.
TEST_F(SMPrincipalServicosTest, ExtensionsAreTheSessionUsersOwn) {
    // Falls between 932000 and 932999, for example 932345 for process 12345, which keeps it clear
    // of the demo employee 3102 used below.
    const int32_t pessoa = 932000 + int32_t(::getpid() % 1000);
    const int32_t usuario = 931005;
    // The user id is fixed, unlike the employee number, so a row left by an interrupted run would
    // make the INSERT collide.
    db->ExecSQL("DELETE FROM VRK.Usuarios WHERE IdUser = 931005");
    db->ExecSQL(
        "INSERT INTO VRK.Usuarios (IdUser, Login, Nome, Tipo, Ativo, Seccionamento_Id, "
        "Pessoa_Id_Funcionario) "
        "VALUES (931005, 'tp.ramal', 'Ramal Teste', 'U', 1, 1, " +
        std::to_string(pessoa) + ")");
    Limpeza.push_back("DELETE FROM VRK.Usuarios WHERE IdUser = 931005");
    Limpeza.push_back("DELETE FROM VRK.VoipRamal WHERE Pessoa_Id = " + std::to_string(pessoa));
    // A second connection, because Pdv's session belongs to the seed operator and the service
    // compares the employee asked for with the session's own user.
    velumar::test::RpcClient cliente;
    cliente.Open("127.0.0.1", Servidor->PortaTCPEscuta());
    cliente.Connect(velumar::test::RpcClient::TerminalProperties(std::to_string(kTerminalCaixa)));
    // Binds by user id and needs no password. The employee number is not passed here; it stands
    // only in the user row inserted above.
    Vincular(cliente, usuario, "tp.ramal");
    // Takes the arguments by value, so the move empties only the copy and the array built in the
    // refusal loop can be sent a second time by Erro.
    auto chamar = [&](const char* metodo, json::array args) {
        return cliente.Call("TSMPrincipal", metodo, std::move(args));
    };

    auto r = chamar("ConsultarRamalFuncionario", {pessoa});
    // An employee without an extension is not an error: the result and the three out parameters
    // are empty texts.
    EXPECT_EQ(r.Result, "");
    EXPECT_EQ(r.Out, (json::array{"", "", ""}));
    // Written once, then changed in place (the same value again finds the row too).
    for (const char* ramal : {"2001", "2002", "2002"})
        EXPECT_EQ(chamar("GravarRamalFuncionario", {pessoa, ramal}).Result, "");
    platform::Query q(db.get());
    q.Open("SELECT Ramal FROM VRK.VoipRamal WHERE Pessoa_Id = " + std::to_string(pessoa));
    // Three writes must leave a single row that holds the last value.
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.Fields(0).AsString(), "2002");
    EXPECT_EQ(chamar("ConsultarRamalFuncionario", {pessoa}).Result, "2002");

    // Another employee's extension: refused to both terminals, whatever the operator.
    const std::string recusa = "Operação recusada: o funcionário não é o usuário da sessão.";
    for (const char* metodo : {"ConsultarRamalFuncionario", "GravarRamalFuncionario"}) {
        SCOPED_TRACE(metodo);
        json::array args =
            std::string(metodo) == "GravarRamalFuncionario" ? json::array{3102, "9999"} : json::array{3102};
        try {
            chamar(metodo, args);
            // Reached only when the call returns, that is, when another employee's extension was
            // handed out or changed.
            ADD_FAILURE() << "aceito";
        } catch (const RpcError& e) {
            EXPECT_EQ(e.Message, recusa);
        }
        // Erro sends the same call through the fixture's client, logged in as admin, so the seed
        // operator gets no exception either.
        EXPECT_EQ(Erro(metodo, args), recusa);
    }
    q.Open("SELECT Ramal FROM VRK.VoipRamal WHERE Pessoa_Id = 3102");
    ASSERT_EQ(q.RecordCount(), 1);
    // The refused write carried 9999; the stored 4101 shows that nothing was changed before the
    // refusal.
    EXPECT_EQ(q.Fields(0).AsString(), "4101");

    auto web = Rest("ConsultarRamalFuncionario/3102");
    ASSERT_EQ(web.Status, 200) << web.Corpo;
    EXPECT_NE(web.Corpo.find("4101"), std::string::npos) << web.Corpo;
}

// An id of 0 asks for a new period and any other id for a change of that row; both calls answer
// the row's id. The test follows one row through the two, so the second part depends on the id the
// first one returned.
TEST_F(SMPrincipalServicosTest, ValidityPeriodInsertsWithoutEndAndUpdatesByItsId) {
    // Builds the object as the client sends it: class name, object id and fields, with dates as
    // TDateTime numbers, which count days and keep the time in the fraction.
    auto vigencia = [](int32_t id, platform::TDateTime inicial, const char* obsIni,
                       platform::TDateTime final_, const char* obsFim) {
        return json::object{{"type", "uTipo.TVigencia"},
                            {"id", 1},
                            {"fields",
                             {{"Id", id},
                              {"DataInicial", double(inicial)},
                              {"HoraInicial", 0.0},
                              {"ObsInicial", obsIni},
                              {"DataFinal", double(final_)},
                              {"HoraFinal", 0.0},
                              {"ObsFinal", obsFim}}}};
    };
    // The time of day is there to be dropped: 15:30 adds about 0.646 of a day, and the stored
    // start date must read as midnight.
    const platform::TDateTime inicio = platform::EncodeDateTime(2026, 2, 1, 15, 30, 0);
    // A final date of 0 stands for no end, and the new row must hold NULL for it and not the zero
    // date.
    const json::value novo =
        Chamar("VigenciaDataDlg", {vigencia(0, inicio, "início", platform::TDateTime(0), "")});
    // Fatal, like the check on the value, because the id goes into the clean-up statement and into
    // the queries that follow.
    ASSERT_TRUE(novo.is_int64());
    const int64_t id = novo.as_int64();
    ASSERT_GT(id, 0);
    Limpeza.push_back("DELETE FROM VRK.Vigencia WHERE Id = " + std::to_string(id));
    platform::Query q(db.get());
    // Kept in a variable because the same row is read after the insert and again after the update.
    // The start hour is read only as set or not set, since its value is not fixed by the test.
    const std::string sel =
        "SELECT DataInicial, HoraInicial IS NOT NULL, ObsInicial, DataFinal, ObsFinal "
        "FROM VRK.Vigencia WHERE Id = " +
        std::to_string(id);
    q.Open(sel);
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.Fields(0).AsDateTime(), platform::EncodeDate(2026, 2, 1)) << "só a data";
    EXPECT_TRUE(q.Fields(1).AsBoolean());
    EXPECT_EQ(q.Fields(2).AsString(), "início");
    EXPECT_TRUE(q.Fields(3).IsNull());

    // Same id, new values: the dates and notes are replaced, and the end that was NULL gets a
    // value.
    const json::value alterado =
        Chamar("VigenciaDataDlg", {vigencia(int32_t(id), platform::EncodeDate(2026, 3, 1), "novo início",
                                            platform::EncodeDate(2026, 12, 31), "fim do ano")});
    // The answer is the id that was sent, so a change that added a second row under a new id would
    // fail here.
    EXPECT_EQ(alterado, json::value(id));
    q.Open(sel);
    EXPECT_EQ(q.Fields(0).AsDateTime(), platform::EncodeDate(2026, 3, 1));
    EXPECT_EQ(q.Fields(2).AsString(), "novo início");
    EXPECT_EQ(q.Fields(3).AsDateTime(), platform::EncodeDate(2026, 12, 31));
    EXPECT_EQ(q.Fields(4).AsString(), "fim do ano");
}

// A validity period is what a line's departures are on sale under: an operator without
// the back-office permission neither adds one nor rewrites one by id.
TEST_F(SMPrincipalServicosTest, ValidityPeriodNeedsTheBackOfficePermission) {
    // Puts the same note in both note fields, so a write can be recognised by either one.
    auto vigencia = [](int32_t id, const char* obs) {
        return json::object{{"type", "uTipo.TVigencia"},
                            {"id", 1},
                            {"fields",
                             {{"Id", id},
                              {"DataInicial", double(platform::EncodeDate(2026, 4, 1))},
                              {"HoraInicial", 0.0},
                              {"ObsInicial", obs},
                              {"DataFinal", double(platform::EncodeDate(2026, 4, 2))},
                              {"HoraFinal", 0.0},
                              {"ObsFinal", obs}}}};
    };
    // Unique to the process, so a count of 0 further down speaks for this run alone.
    const std::string marca = "vigência recusada " + std::to_string(::getpid());
    db->ExecSQL("INSERT INTO VRK.Vigencia (DataInicial, HoraInicial, ObsInicial) VALUES ('2026-01-01', CURRENT_TIME, "
                "'original')");
    // Read right after the INSERT, because the value belongs to the last insert made on this
    // connection.
    const int32_t existente = int32_t(db->LastInsertId());
    // Covers both outcomes of a call that was wrongly accepted: the existing row by its id, even
    // if rewritten, and an added row by its note.
    Limpeza.push_back("DELETE FROM VRK.Vigencia WHERE Id = " + std::to_string(existente) + " OR ObsInicial = '" +
                      marca + "'");
    // Needs its own client: Pdv is logged in as admin, whose calls to the same service succeed in
    // the test above.
    velumar::test::RpcClient operador;
    operador.Open("127.0.0.1", Servidor->PortaTCPEscuta());
    operador.Connect(velumar::test::RpcClient::TerminalProperties("1"));
    Vincular(operador, 3004, "operador");
    // 0 tries to add a period and the existing id to rewrite one; the refusal must be the same for
    // both.
    for (int32_t id : {0, existente}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Erro(operador, "VigenciaDataDlg", {vigencia(id, marca.c_str())}),
                  "Acesso negado: operação permitida somente a administradores de usuários.");
    }
    platform::Query q(db.get());
    q.Open("SELECT COUNT(*) FROM VRK.Vigencia WHERE ObsInicial = '" + marca + "' OR ObsFinal = '" + marca + "'");
    EXPECT_EQ(q.Fields(0).AsInteger(), 0);
    // CONCAT gives NULL as soon as one part is NULL, so the missing end is turned into a dash. The
    // single text then shows date, note and the absent end unchanged.
    q.Open("SELECT CONCAT(DataInicial, '/', ObsInicial, '/', IFNULL(DataFinal, '-')) FROM VRK.Vigencia WHERE Id = " +
           std::to_string(existente));
    EXPECT_EQ(q.Fields(0).AsString(), "2026-01-01/original/-");
}

TEST_F(SMPrincipalServicosTest, PositionAndClocksOfAgencies) {
    // The call has no result of interest; the position comes back in two out parameters, longitude
    // first and latitude second.
    auto r = Pdv.Call("TSMPrincipal", "RetornaGeoLocalizacaoSeccionamento", {"0001"});
    ASSERT_EQ(r.Out.size(), 2u);
    // The numbers pass through the database and JSON as floating point, so they are compared with
    // a tiny tolerance and not for equality.
    EXPECT_NEAR(r.Out[0].to_number<double>(), -46.6333, 1e-9);
    EXPECT_NEAR(r.Out[1].to_number<double>(), -23.5505, 1e-9);
    // No position, no agency: 0, 0 and no error.
    for (const char* codigo : {"0120", "ZZZZ"}) {
        // An agency without coordinates and a code that does not exist give the same answer, so a
        // caller cannot tell the two apart from it.
        r = Pdv.Call("TSMPrincipal", "RetornaGeoLocalizacaoSeccionamento", {codigo});
        EXPECT_EQ(r.Out, (json::array{0.0, 0.0})) << codigo;
    }

    // Both clocks are the database's (the stand-in gives every agency the server's time
    // zone): they read as the test's own connection does, give or take a minute.
    platform::Query q(db.get());
    q.Open("SELECT CURRENT_TIMESTAMP");
    const double banco = q.Fields(0).AsDateTime();
    // TDateTime counts in days and a day has 1440 minutes, so one minute is about 0.00069.
    const double umMinuto = 1.0 / 1440;
    // The reference was taken just before the calls, so the two clocks may run slightly ahead of
    // it; the tolerance covers that delay.
    EXPECT_NEAR(Chamar("DataServidor").to_number<double>(), banco, umMinuto);
    EXPECT_NEAR(Chamar("Seccionamento_DataHora", {"0001"}).to_number<double>(), banco, umMinuto);
}

// The session belongs to agency 1 and user 3002. Agency 2202 exists and user 3003 is simply the
// next number, so the refusals come from the comparison with the session and not from malformed
// arguments.
TEST_F(SMPrincipalServicosTest, AgencyAndUserParametersMustBeTheSessionsOwn) {
    const std::string terminal = "TESTE-OUTRA-" + std::to_string(::getpid());
    Limpeza.push_back("DELETE FROM VRK.TamanhoTela WHERE Terminal_Nome = '" + terminal + "'");
    EXPECT_EQ(Erro("GravarTamanhoTela", {2202, 800, 600, terminal}),
              "Operação recusada: a sessão pertence a outro seccionamento.");
    EXPECT_EQ(Erro("ConfigEmitirVoucherImprimir", {2202}),
              "Operação recusada: a sessão pertence a outro seccionamento.");
    EXPECT_EQ(Erro("GravaPesquisaSatisfacao", {kUsuarioAdmin + 1}),
              "Operação recusada: a sessão pertence a outro usuário.");
    platform::Query q(db.get());
    q.Open("SELECT COUNT(*) FROM VRK.TamanhoTela WHERE Terminal_Nome = '" + terminal + "'");
    // Nothing may be stored under the terminal's name: the agency has to be compared before the
    // screen size is written.
    EXPECT_EQ(q.Fields(0).AsInteger(), 0);
}

// The service reaches the boarding module through a handler held statically in TSMPrincipal. The
// test puts three states through it: no handler, a handler that answers, and one that reports no
// data. The recorded arguments show what the service itself prepares before handing over.
TEST_F(SMPrincipalServicosTest, VirtualBoardingDataComesFromTheBoardingModule) {
    // The server installs the boarding module's issue at start; without it, a refusal.
    struct Desfazer {
        // Taken when desfazer is constructed, which must come before the handler is emptied below;
        // otherwise the empty one would be put back.
        TSMPrincipal::TQRCodeEmbarque instalado = TSMPrincipal::QRCodeEmbarque();
        // Runs however the test ends, also when an exception such as RpcError leaves it early. The
        // handler is static, so without this the tests that follow in the process would find this
        // test's one.
        ~Desfazer() { TSMPrincipal::DefinirQRCodeEmbarque(instalado); }
    } desfazer;
    // An empty handler stands for a server where the module was not installed; the call must then
    // be refused with a text.
    TSMPrincipal::DefinirQRCodeEmbarque({});
    EXPECT_EQ(Erro("DadosEmissaoTaxaVirtual", {"00001", "0001", "0045", 123.9, 77}),
              "Serviço de embarque virtual indisponível neste servidor.");

    struct Visto {
        std::string empresa, agencia, orgao;
        // Starts at -1, a distance no call here passes, so a handler that was never reached does
        // not look like one that got 0.
        double distancia = -1;
        int32_t passagem = 0;
    };
    // Shared and captured by value: the handler copy held by TSMPrincipal and the test look at the
    // same record, which stays alive as long as either of them.
    auto visto = std::make_shared<Visto>();
    TSMPrincipal::DefinirQRCodeEmbarque([visto](const std::string& empresa, const std::string& agencia,
                                                const std::string& orgao, double distancia, int32_t passagem,
                                                TRespostaEmbarqueVirtual& resposta) {
        *visto = Visto{empresa, agencia, orgao, distancia, passagem};
        // Returning false means no data; the answer object is left as it came, which the last part
        // of the test relies on.
        if (passagem == 0) return false;
        resposta.Ok = true;
        resposta.Bilhete = "QR-" + std::to_string(passagem);
        return true;
    });
    const json::object r =
        Chamar("DadosEmissaoTaxaVirtual", {"00001", "0001", "0045", 123.9, 77}).as_object();
    EXPECT_EQ(r.at("type"), "uTipo.TRespostaEmbarqueVirtual");
    EXPECT_EQ(r.at("fields").at("Ok"), true);
    EXPECT_EQ(r.at("fields").at("Bilhete"), "QR-77");
    // The boarding agency, the ticket's regulator and the whole kilometres go to the module.
    EXPECT_EQ(visto->empresa, "00001");
    EXPECT_EQ(visto->agencia, "0001");
    // The regulator is none of the five arguments sent, so the service has to look it up before
    // calling the handler.
    EXPECT_EQ(visto->orgao, "ANTT");
    // The fraction is cut and not rounded: 123.9 arrives as 123, where rounding would give 124.
    EXPECT_EQ(visto->distancia, 123.0);
    EXPECT_EQ(visto->passagem, 77);

    // No data: an empty answer, not an error.
    const json::object vazio =
        Chamar("DadosEmissaoTaxaVirtual", {"00001", "0001", "0045", 10.0, 0}).as_object();
    // Bilhete must be empty as well, which also shows that nothing of the earlier QR-77 answer is
    // carried over.
    EXPECT_EQ(vazio.at("fields").at("Ok"), false);
    EXPECT_EQ(vazio.at("fields").at("Bilhete"), "");
}

// Arguments travel as path segments in the order of the method's parameters, all as text, so the
// server has to convert them. In the GerarNumRmd case the date gives the code 05034 (day 05, month
// 03, last digit of the year 4), and 310 + 5034 + 120 + 0 = 5464 is padded to six digits.
TEST_F(SMPrincipalServicosTest, WebCallerGetsTheSameAnswersOverRest) {
    struct Caso {
        std::string caminho;
        json::value esperado;
    };
    const std::vector<Caso> casos = {
        {"CalcTipLin/0120/0900", "4"},
        {"Linha_Descricao/1000", "Agência Central x Agência Pouso Alegre"},
        {"Secc_Id/0045", 2202},
        {"ExistsCPF_CNPJ/12345678909", true},
        {"GerarNumRmd/2024-03-05T10:00:00/02/3/1/00/120/0", "005464"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caminho);
        auto r = Rest(c.caminho);
        // Fatal, because the body of a failed request need not be the JSON value that is parsed
        // next.
        ASSERT_EQ(r.Status, 200) << r.Corpo;
        // Parsed before it is compared, so the type counts too: 2202 must come as a number and "4"
        // as a text.
        EXPECT_EQ(json::parse(r.Corpo), c.esperado);
    }
    auto pais = Rest("SetPais/3101");
    ASSERT_EQ(pais.Status, 200) << pais.Corpo;
    EXPECT_EQ(json::parse(pais.Corpo).at("fields").at("FNome"), "Brasil");
    // The web caller is not bound to an agency of its own.
    auto voucher = Rest("ConfigEmitirVoucherImprimir/2202");
    EXPECT_EQ(voucher.Status, 200) << voucher.Corpo;
}

// Before its login a terminal reaches none of these services.
TEST_F(PrincipalTest, ServicesNeedALoggedInSession) {
    // A sample of three kinds: a plain look-up, a generic query and a service tied to the
    // session's user.
    for (const char* metodo : {"Linha_Descricao", "DBMisc_String", "ConsultarRamalFuncionario"}) {
        SCOPED_TRACE(metodo);
        // The arguments fit their methods, so the expected refusal can come only from the missing
        // login and not from a wrong number or type of parameters.
        json::array args = std::string(metodo) == "DBMisc_String" ? json::array{"Nome", "Seccionamento", ""}
                           : std::string(metodo) == "Linha_Descricao" ? json::array{"1000"}
                                                                      : json::array{3102};
        EXPECT_EQ(Erro(metodo, args), "Sessão não autenticada.");
    }
}

}  // namespace
