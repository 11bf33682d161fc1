// The reference module's transport look-ups end to end over TCP and REST: lines,
// vehicle categories, products, schedules, promotional ticket types, trip reasons, and
// the rebooking value whose reprint mark is a write in an agency's name.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EventoTeste.h"
#include "platform/db/Query.h"

namespace {

using namespace eventotest;
using velumar::test::RpcError;

using SMEventoLinhaTest = EventoTest;

TEST_F(SMEventoLinhaTest, LookUpsAnswerOrFallBackToTheirDefaults) {
    struct Caso {
        const char* metodo;
        json::array args;
        json::value esperado;
    };
    const std::vector<Caso> casos = {
        {"CodigoEmpresaLInha", {"E100"}, "E5101"},
        {"CodigoEmpresaLInha", {"ZZZZ"}, ""},
        {"EmpresaLinha", {"E100"}, "Empresa Um"},
        {"LinhaSetText", {"E100"}, "Agência Um x Agência Três"},
        {"LinhaSetText", {"E100' OR '1'='1"}, ""},
        // The regulator's prefix when recorded, else the company's.
        {"PrefixoLinha", {"E100", "E1"}, "E100-1"},
        {"PrefixoLinha", {"E100", "E2"}, "12-E100-2"},
        {"PrefixoLinha", {"E100", "07"}, ""},
        {"CNPJPessoaEmpresa", {"E5101"}, "11.222.333/0001-81"},
        {"CNPJPessoaEmpresa", {"E5102"}, ""},
        {"CategoriaSAT_Lista", {51001}, "E1,E2"},
        {"CategoriaSAT_Lista", {999999}, ""},
        // A typed category is trimmed and made two characters long.
        {"CategoriaSetText", {" 7 "}, "SETE T"},
        {"CategoriaSetText", {"789"}, "SETENTA T"},
        {"CategoriaSetText", {"99"}, ""},
        {"TipoVeiculo_DescricaoReduzida", {"E2"}, "LEITO T"},
        {"TipoVeiculo_DescricaoReduzida", {""}, ""},
        {"TipoVeiculo_Id", {"E2"}, 51002},
        {"TipoVeiculo_Id", {""}, 0},
        {"TipoVeiculo_Id", {"ZZ"}, 0},
        {"VeiculoPlaca", {"V51"}, "ABC1D23"},
        {"VeiculoPlaca", {"V99"}, ""},
        {"ProdutoDescricaoSetText", {"P52"}, "Sem Embalagem"},
        {"ProdutoDescricaoSetText", {"P51' OR '1'='1"}, ""},
        {"MapaPoltronaId_Viagem", {51001}, 51001},
        {"MapaPoltronaId_Viagem", {999999}, 0},
        // Any flag but 0 allows several fares.
        {"VerificarVendaMultiplasTarifas", {51001}, true},
        {"VerificarVendaMultiplasTarifas", {51002}, true},
        {"VerificarVendaMultiplasTarifas", {51003}, false},
        {"VerificarVendaMultiplasTarifas", {999999}, false},
        {"TipoBilhete_Descricao", {"Z1"}, "Promoção Teste"},
        {"TipoBilhete_Descricao", {"ZZ"}, ""},
        {"ViagemMotivoTipo_Id", {"Turismo Teste"}, 51001},
        // An unknown description answers 1, whatever ids exist.
        {"ViagemMotivoTipo_Id", {"Motivo que não existe"}, 1},
        {"ViagemMotivoTipo_Descricao", {51002}, "Acompanhante Teste"},
        // Substitution: the amount to give back, else the amount received, else the difference.
        {"ValorSubstituicao", {"5101", "1", "BPE", "125"}, -15.5},
        {"ValorSubstituicao", {"5101", "1", "BPE", "126"}, 20.0},
        {"ValorSubstituicao", {"5101", "1", "BPE", "127"}, 0.0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.metodo) + json::serialize(c.args));
        try {
            EXPECT_EQ(Chamar(c.metodo, c.args), c.esperado);
        } catch (const RpcError& e) {
            ADD_FAILURE() << e.what();
        }
    }
    EXPECT_EQ(Erro("TipoVeiculoSetText", {999999}), "Tipo de veículo não cadastrado ou indisponível: 999999");
    EXPECT_EQ(ColunaDe(Chamar("TipoVeiculoSetText", {51001}), "CategoriaSAT"), std::vector<std::string>{"E1"});
    const std::string convencionais = Chamar("CategoriaSATConvencional").as_string().c_str();
    EXPECT_NE(("," + convencionais + ",").find(",E1,"), std::string::npos) << convencionais;
    EXPECT_EQ(("," + convencionais + ",").find(",E2,"), std::string::npos) << convencionais;

    const auto empresa = ChamarTudo("EmpresaSetText", {"E5101"});
    EXPECT_EQ(empresa.Out, (json::array{51001, "Empresa Um Ltda", "Empresa Um"}));
    EXPECT_EQ(ChamarTudo("EmpresaSetText", {"ZZZZZ"}).Out, (json::array{0, "", ""}));
}

TEST_F(SMEventoLinhaTest, TripReasonDefaultsAreTheLowestIds) {
    platform::Query q(db.get());
    q.Open("SELECT Id, Descricao FROM VRK.ViagemMotivoTipo ORDER BY Id LIMIT 1");
    const int64_t menor = q.Fields(0).AsInteger();
    const std::string menorDescricao = q.Fields(1).AsString();
    q.Open("SELECT Id, Descricao FROM VRK.ViagemMotivoTipo WHERE Descricao LIKE '%Acompanhante%' ORDER BY Id LIMIT 1");
    EXPECT_EQ(Chamar("ViagemMotivoTipo_Id_Default"), menor);
    EXPECT_EQ(Chamar("ViagemMotivoTipo_Descricao_Default"), menorDescricao.c_str());
    EXPECT_EQ(Chamar("ViagemMotivoTipo_Descricao", {-1}), menorDescricao.c_str());
    EXPECT_EQ(Chamar("ViagemMotivoTipo_Acompanhante_Id"), q.Fields(0).AsInteger());
    EXPECT_EQ(Chamar("ViagemMotivoTipo_Acompanhante_Descricao"), q.Fields(1).AsString().c_str());
    const std::vector<std::string> ids = ColunaDe(Chamar("ViagemMotivoTipo"), "Id");
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), std::to_string(menor));
}

TEST_F(SMEventoLinhaTest, ProductsSchedulesAndMenuComeAsPackets) {
    const json::value produto = Chamar("ProdutoSetText", {"P51"});
    EXPECT_EQ(Colunas(produto), (std::vector<std::string>{"Id", "Descricao", "Empresa_Codigo", "Modelo_Codigo",
                                                          "Serie_Codigo", "ProdutoImpresso_Tipo"}));
    EXPECT_EQ(ColunaDe(produto, "Modelo_Codigo"), std::vector<std::string>{"MOD1"});
    // Without packaging or printed form a product is not found.
    EXPECT_TRUE(PacoteDe(Chamar("ProdutoSetText", {"P52"}))->Empty());

    // Confirmed schedules only, by departure time; the client's condition narrows them.
    const json::value horarios = Chamar("Horario", {"Linha.Codigo = 'E100'"});
    EXPECT_EQ(ColunaDe(horarios, "Id"), (std::vector<std::string>{"51002", "51001"}));
    EXPECT_EQ(ColunaDe(horarios, "MapaPoltrona_Poltronas"), (std::vector<std::string>{"3", "3"}));
    EXPECT_EQ(ColunaDe(horarios, "SeccRef_Codigo"), (std::vector<std::string>{"E003", "E001"}));
    EXPECT_EQ(ColunaDe(Chamar("Horario", {"Linha.Codigo = 'E100' AND SeccRef.Codigo = 'E001'"}), "Linha_Descricao"),
              std::vector<std::string>{"Agência Um x Agência Três"});
    for (const char* filtro : {"Linha.Codigo = 'E100' OR (SELECT Senha FROM Usuarios LIMIT 1) = ''",
                               "Linha.Codigo = 'E100') UNION (SELECT 1"}) {
        SCOPED_TRACE(filtro);
        const std::string erro = Erro("Horario", {filtro});
        EXPECT_EQ(erro.rfind("Filtro recusado", 0), 0u) << erro;
    }
    const std::vector<std::string> todos = ColunaDe(Chamar("Horario", {""}), "Id");
    EXPECT_EQ(std::find(todos.begin(), todos.end(), "51003"), todos.end());

    // The menu: confirmed rules offered there and in force today; ages as texts.
    const json::value menu = Chamar("CarregarAcaoDeVendaNoMenu", {"E001"});
    const std::vector<std::string> ids = ColunaDe(menu, "VendaBilhete_Id");
    const std::vector<std::string> minimas = ColunaDe(menu, "ValidarIdadeMinima");
    const std::vector<std::string> maximas = ColunaDe(menu, "ValidarIdadeMaxima");
    const auto i = std::find(ids.begin(), ids.end(), "51001");
    ASSERT_NE(i, ids.end());
    EXPECT_EQ(minimas[i - ids.begin()] + "|" + maximas[i - ids.begin()], "60 anos|");
    for (const char* fora : {"51002", "51003", "51004"}) EXPECT_EQ(std::find(ids.begin(), ids.end(), fora), ids.end()) << fora;
    EXPECT_EQ(ColunaDe(menu, "TipoBilhete_Descricao")[i - ids.begin()], "Promoção Teste");
}

TEST_F(SMEventoLinhaTest, RebookingValueMarksTheReprintOnlyForTheSalesAgency) {
    db->ExecSQL("UPDATE VRK.VendaRemarcacao SET PassReimpressa = 0 WHERE Id IN (51001, 51002)");
    auto reimpressa = [&] {
        platform::Query q(db.get());
        q.Open("SELECT PassReimpressa FROM VRK.VendaRemarcacao WHERE Id = 51001");
        return q.Fields(0).AsInteger();
    };
    // A terminal of another agency may not mark it.
    EXPECT_EQ(Erro("ValorRemarcacao", {"E001", "E5101", "1", "BPE", "123"}),
              "Operação recusada: a sessão pertence a outro seccionamento.");
    EXPECT_EQ(reimpressa(), 0);
    // A terminal of E002 asking for its own agency: the sale is E001's.
    Vincular(51002, "E002");
    EXPECT_EQ(Erro("ValorRemarcacao", {"E002", "E5101", "1", "BPE", "123"}),
              "Remarcação diferente do seccionamento da venda!");
    EXPECT_EQ(reimpressa(), 0);
    // The sale's own agency: the value, and the mark (model blank-filled, number zero-filled).
    Vincular(51001, "E001");
    EXPECT_EQ(Chamar("ValorRemarcacao", {"E001", "E5101", "1", "BPE", "123"}), 35.5);
    EXPECT_EQ(reimpressa(), 1);
    EXPECT_EQ(Chamar("ValorRemarcacao", {"E001", "E5101", "1", "BPE", "0000000123"}), 35.5);
    // A cancelled sale, or a ticket without rebooking: 0.
    EXPECT_EQ(Chamar("ValorRemarcacao", {"E001", "E5101", "1", "BPE", "124"}), 0.0);
    EXPECT_EQ(Chamar("ValorRemarcacao", {"E001", "E5101", "1", "BPE", "999"}), 0.0);

    // A web caller names any agency; the sale's agency still decides.
    db->ExecSQL("UPDATE VRK.VendaRemarcacao SET PassReimpressa = 0 WHERE Id = 51001");
    auto r = Rest("ValorRemarcacao/E002/E5101/1/BPE/123");
    EXPECT_NE(r.Corpo.find("Remarcação diferente do seccionamento da venda!"), std::string::npos) << r.Corpo;
    EXPECT_EQ(reimpressa(), 0);
    r = Rest("ValorRemarcacao/E001/E5101/1/BPE/123");
    EXPECT_EQ(r.Status, 200) << r.Corpo;
    EXPECT_EQ(json::parse(r.Corpo), json::value(35.5));
    EXPECT_EQ(reimpressa(), 1);
}

}  // namespace
