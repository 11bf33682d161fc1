// The person look-ups and customer checks end to end on the demo customers: documents
// masked or not, the debt block and its cancellation, the allow list, the residential
// address, the e-mail preference column and the weights of the registration score.
#include <string>

#include <gtest/gtest.h>

#include "PessoaTeste.h"

namespace {

using namespace pessoatest;

using PessoaConsultasTest = PessoaTest;

TEST_F(PessoaConsultasTest, PersonIdByDocumentMaskedOrNot) {
    struct Caso {
        const char* documento;
        int id;
    };
    for (const Caso& c : {Caso{"45231987059", 6001}, Caso{"452.319.870-59", 6001}, Caso{"45997418000153", 6002},
                          Caso{"45.997.418/0001-53", 6002}, Caso{"1234567890", 0}, Caso{"' OR '1'='1", 0}}) {
        SCOPED_TRACE(c.documento);
        EXPECT_EQ(Chamar("Pessoa_Id", {c.documento}), json::value(c.id));
    }
    auto r = Rest("Pessoa_Id/45231987059");
    EXPECT_EQ(r.Status, 200);
    EXPECT_NE(r.Corpo.find("6001"), std::string::npos) << r.Corpo;
}

TEST_F(PessoaConsultasTest, ANewestConfirmedDebtBlocksUnlessCancelled) {
    EXPECT_EQ(Erro("CPF_CNPJ_SetText", {"111.444.777-35", true}),
              "O cliente Bruno Devedor \\r está com pendências com a empresa, verifique na conferência.");
    EXPECT_EQ(Erro("VerificarNegativacaoCliente", {6003}),
              "Cliente Bruno Devedor \\r está com pendências com a empresa, verifique no departamento de conferencia.");
    // Without the check the blocked customer is found all the same.
    EXPECT_EQ(PacoteDe(Chamar("CPF_CNPJ_SetText", {"111.444.777-35", false}))->RowCount(), 1u);
    // Carla's newest confirmed debt was cancelled; an older one still stands, and does not count.
    auto p = PacoteDe(Chamar("CPF_CNPJ_SetText", {"862.731.540-04", true}));
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, "Id").AsInteger(), 6004);
    EXPECT_EQ(p->Value(0, "Telefone").AsString(), "1133336666");
    EXPECT_EQ(Erro("VerificarNegativacaoCliente", {6004}), "");
    // Fourteen characters are read as a masked CPF, so an unmasked CNPJ finds nobody.
    EXPECT_EQ(PacoteDe(Chamar("CPF_CNPJ_SetText", {"45997418000153", true}))->RowCount(), 0u);
    EXPECT_EQ(PacoteDe(Chamar("CPF_CNPJ_SetText", {"45.997.418/0001-53", true}))->RowCount(), 1u);
}

TEST_F(PessoaConsultasTest, CustomerChecks) {
    EXPECT_EQ(Chamar("VerificarClienteListaBranca", {6001}), json::value(true));
    EXPECT_EQ(Chamar("VerificarClienteListaBranca", {6003}), json::value(false));
    // True means the residential address is still missing or incomplete.
    EXPECT_EQ(Chamar("VerificaEnderecoResidencial", {6001}), json::value(false));
    EXPECT_EQ(Chamar("VerificaEnderecoResidencial", {6003}), json::value(true));

    struct Caso {
        const char* tipo;
        bool resposta;
    };
    for (const Caso& c : {Caso{"EmailTransacional", true}, Caso{"EmailNovidades", false},
                          Caso{"EmailCarrinhoAbandonado", true}, Caso{"EmailNPS", false}}) {
        SCOPED_TRACE(c.tipo);
        EXPECT_EQ(Chamar("VerificaPreferenciaEmail", {6001, c.tipo}), json::value(c.resposta));
        EXPECT_EQ(Chamar("VerificaPreferenciaEmail", {6003, c.tipo}), json::value(false));
    }
    for (const char* tipo : {"Pessoa_Id", "EmailNPS FROM Pessoa UNION SELECT 1", ""})
        EXPECT_EQ(Erro("VerificaPreferenciaEmail", {6001, tipo}), std::string("Tipo de e-mail inválido: ") + tipo);
}

TEST_F(PessoaConsultasTest, PacketsOfACustomer) {
    auto p = PacoteDe(Chamar("NumDocSetText", {"452.319.870-59"}));
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, "Localidade_Descricao").AsString(), "São Paulo");
    EXPECT_EQ(p->Value(0, "EmiteGratuito").AsString(), "SIM");
    EXPECT_EQ(p->Value(0, "QtdDependente").AsInteger(), 1);
    EXPECT_EQ(p->Value(0, "SituacaoIdoso").AsString(), "Normal");

    p = PacoteDe(Chamar("PessoaDependente", {"452.319.870-59"}));
    ASSERT_EQ(p->RowCount(), 2u);
    EXPECT_EQ(p->Value(0, "Tipo").AsString(), "Titular");
    EXPECT_EQ(p->Value(1, "Tipo").AsString(), "Neto");
    EXPECT_EQ(p->Value(1, "Passageiro_Id").AsInteger(), 6001);

    p = PacoteDe(Chamar("ConsultaPessoaSituacao", {"45231987059"}));
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, "Operacao").AsString(), "Cadastro simplificado");
    EXPECT_EQ(PacoteDe(Chamar("ConsultaPessoaSituacao", {"00000000000"}))->RowCount(), 0u);

    p = PacoteDe(Chamar("CarregarContaReembolso", {6001}));
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, "TipoReembolso").AsInteger(), 0);
    EXPECT_EQ(p->Value(0, "TipoChave").AsInteger(), 4);

    // The contacts of a payment link are read for a customer of a sale of the agency.
    db->ExecSQL("INSERT INTO VRK.Venda (Tipo, Confirmada, Seccionamento_Id, Pessoa_Id_Cliente) VALUES ('Venda', 0, 1, 6002)");
    Limpeza.push_back("DELETE FROM VRK.Venda WHERE Id = " + std::to_string(db->LastInsertId()));
    auto r = Chamar(Pdv, "CarregarDadosClienteLinkPagamento", {6002});
    EXPECT_EQ(r.Out, (json::array{"Transportes Demonstração Ltda", "45.997.418/0001-53", "1140040000",
                                  "contato@exemplo.com.br"}));
    EXPECT_EQ(Chamar("CarregarGenero", {"Ana"}), json::value("Feminino"));
    EXPECT_EQ(Chamar("CarregarGenero", {"Zzz"}), json::value(""));
}

TEST_F(PessoaConsultasTest, WeightsFillOnlyTheirFields) {
    auto r = Chamar(Pdv, "CarregarPesoCampos", {json::object{{"CPF", 1}, {"Nome", 2}}});
    const json::value& peso = r.Out.at(0);
    const json::object& f = peso.as_object().contains("fields") ? peso.at("fields").as_object() : peso.as_object();
    EXPECT_EQ(f.at("CPF"), json::value(20));
    EXPECT_EQ(f.at("Celular"), json::value(15));
    EXPECT_EQ(f.at("Sexo"), json::value(5));
}

}  // namespace
