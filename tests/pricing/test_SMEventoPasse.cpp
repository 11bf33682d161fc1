// The reference module's free-pass look-ups end to end over TCP: which passes each form
// returns (type, confirmation, validity, situation, digital passes) and the writer of a
// disabled person's boarding-assistance needs.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EventoTeste.h"
#include "platform/db/Query.h"

namespace {

using namespace eventotest;
using velumar::test::RpcError;

using SMEventoPasseTest = EventoTest;

// The ids of the passes of the test world in a look-up's answer (other passes of the
// database are left out), in the answer's order.
std::vector<std::string> PassesDoMundo(const json::value& r) {
    std::vector<std::string> ids;
    for (const std::string& id : ColunaDe(r, "Id"))
        if (id.rfind("5100", 0) == 0) ids.push_back(id);
    return ids;
}

TEST_F(SMEventoPasseTest, EachFormReturnsThePassesItAdmits) {
    struct Caso {
        const char* metodo;
        json::array args;
        std::vector<std::string> passes;
    };
    const std::vector<Caso> casos = {
        // Any situation; one row per validity period in force (the cancelled one is not).
        {"NumeroPessoaPasseSetText", {"PL51001"}, {"51001", "51001"}},
        {"NumeroPessoaPasseSetText", {"PL51002"}, {"51002"}},
        {"NumeroPessoaPasseSetText", {"PL51003"}, {}},
        // Situation "Normal" required; grouped to one row.
        {"VerificarPasseLivreSetText", {"PL51001"}, {"51001"}},
        {"VerificarPasseLivreSetText", {"PL51002"}, {}},
        {"VerificarPasseLivreSetText", {"PL51003"}, {}},
        {"VerificarPasseLivreSetText", {"PD51005"}, {}},  // another type
        {"VerificarPasseLivreSetText", {"PL51001' OR '1'='1"}, {}},
        // Blank arguments skip their condition.
        {"VerificarPasseLivreNumeroCPFSetText", {"", "222.333.444-05"}, {"51001"}},
        {"VerificarPasseLivreNumeroCPFSetText", {"PL51001", "  "}, {"51001"}},
        {"VerificarPasseLivreNumeroCPFSetText", {"PL51001", "123.456.789-09"}, {}},
        {"VerificarPasseAuditoresSetText", {"PA51004"}, {"51004"}},
        {"VerificarPasseAuditoresNumeroCPFSetText", {"", "222.333.444-05"}, {"51004"}},
        {"VerificarPasseDeficienteSetText", {"PD51005"}, {"51005"}},
        {"VerificarPasseDeficienteSetText", {"PD51006"}, {}},  // expired
        {"VerificarPasseDeficienteSetText", {"PD51007"}, {}},  // no period
        {"VerificarPasseDeficienteSetText", {"PD51008"}, {}},  // not confirmed
        // Digital passes need no period; a pass with no period passes the left joins.
        {"VerificarPasseDeficienteDocumentoSetText", {"222.333.444-05", ""}, {"51005", "51006", "51007"}},
        {"VerificarPasseDeficienteDocumentoSetText", {"", "PD51006"}, {"51006"}},
        {"VerificarPasseDeficientePessoaId", {51014}, {"51007"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.metodo) + json::serialize(c.args));
        try {
            EXPECT_EQ(PassesDoMundo(Chamar(c.metodo, c.args)), c.passes);
        } catch (const RpcError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST_F(SMEventoPasseTest, ColumnsOfTheLists) {
    const json::value b = Chamar("VerificarPasseLivreSetText", {"PL51001"});
    EXPECT_EQ(Colunas(b), (std::vector<std::string>{"Id", "Numero", "Tipo", "Pessoa_Id", "Nome", "CPF", "RG",
                                                    "DataNascimento", "Localidade_Id", "LocalidadeDescricao",
                                                    "Instituicao_Id", "Instituicao_Nome", "Instituicao_NomeUsual",
                                                    "Telefone", "Celular", "Email", "Situacao", "Categoria"}));
    EXPECT_EQ(ColunaDe(b, "Categoria"), std::vector<std::string>{"E1,E2"});
    EXPECT_EQ(ColunaDe(b, "RG"), std::vector<std::string>{"0"});
    EXPECT_EQ(ColunaDe(b, "DataNascimento"), std::vector<std::string>{"0"});
    EXPECT_EQ(ColunaDe(b, "LocalidadeDescricao"), std::vector<std::string>{"Cidade A"});
    EXPECT_EQ(ColunaDe(Chamar("VerificarPasseAuditoresSetText", {"PA51004"}), "DataNascimento"),
              std::vector<std::string>{"<null>"});
    EXPECT_EQ(ColunaDe(Chamar("NumeroPessoaPasseSetText", {"PL51002"}), "Situacao"),
              std::vector<std::string>{"Suspenso"});

    const json::value c2 = Chamar("VerificarPasseDeficienteDocumentoSetText", {"", "PD51006"});
    EXPECT_EQ(ColunaDe(c2, "ePasseLivreDigital"), std::vector<std::string>{"SIM"});
    EXPECT_EQ(ColunaDe(c2, "InformarMobilidade"), std::vector<std::string>{"1"});
    EXPECT_EQ(ColunaDe(c2, "TipoDeAuxilioNoEmbarque"), std::vector<std::string>{"1"});
    const json::value c = Chamar("VerificarPasseDeficienteSetText", {"PD51005"});
    EXPECT_EQ(ColunaDe(c, "ObrigatorioAcompanhante"), std::vector<std::string>{"1"});
    EXPECT_EQ(ColunaDe(c, "InformarMobilidade"), std::vector<std::string>{"99"});

    EXPECT_EQ(ColunaDe(Chamar("VerificarPasseAcompanhanteSetText", {"51005"}), "Nome"),
              (std::vector<std::string>{"Ana Acompanhante", "Zeca Acompanhante"}));
    // A typed value stays one value: it never widens the condition.
    EXPECT_EQ(PacoteDe(Chamar("VerificarPasseAcompanhanteSetText", {"51005 OR 1=1"}))->RowCount(), 2u);
    EXPECT_EQ(ColunaDe(Chamar("PessoaPasseCategoria", {51001}), "Descricao_Empresa"),
              (std::vector<std::string>{"Convencional Teste", "Leito Teste"}));
}

TEST_F(SMEventoPasseTest, AssistanceKindFalseIsStoredAsTwo) {
    // A pass of this test's own: the shared ones stay as they are.
    Limpeza.push_back("DELETE FROM VRK.PessoaPasse WHERE Id = 51090");
    Limpeza.push_back("DELETE FROM VRK.PessoaPasseVigencia WHERE Id = 51090");
    Limpeza.push_back("DELETE FROM VRK.PessoaPasseSituacao WHERE Id = 51090");
    db->ExecSQL(
        "REPLACE INTO VRK.PessoaPasse (Id, Numero, Tipo, Confirmado, Pessoa_Id_Beneficiario, Pessoa_Id_Instituicao)"
        " VALUES (51090, 'PD51090', 'Deficiente', 1, 51013, 51013)");
    db->ExecSQL("REPLACE INTO VRK.PessoaPasseVigencia (Id, PessoaPasse_Id, Vigencia_Id) VALUES (51090, 51090, 51010)");
    db->ExecSQL("REPLACE INTO VRK.PessoaPasseSituacao (Id, PessoaPasse_Id, Situacao) VALUES (51090, 51090, 'Normal')");
    auto gravado = [&] {
        platform::Query q(db.get());
        q.Open("SELECT CONCAT(NecessidadeDeAuxilioNoEmbarque, '/', TipoDeAuxilioNoEmbarque) FROM VRK.PessoaPasse"
               " WHERE Id = 51090");
        return q.Fields(0).AsString();
    };
    struct Caso {
        bool necessita, tipo;
        const char* gravado;
        const char* informado;  // NecessidadeDeAuxilioNoEmbarque/TipoDeAuxilioNoEmbarque of the look-up
    };
    for (const Caso& c : std::vector<Caso>{{true, false, "1/2", "1/1"}, {false, true, "0/1", "0/1"}}) {
        SCOPED_TRACE(c.gravado);
        Chamar("AtualizarPessoaPasseDeficiente", {51090, c.necessita, c.tipo});
        EXPECT_EQ(gravado(), c.gravado);
        const json::value r = Chamar("VerificarPasseDeficienteSetText", {"PD51090"});
        EXPECT_EQ(ColunaDe(r, "NecessidadeDeAuxilioNoEmbarque")[0] + "/" + ColunaDe(r, "TipoDeAuxilioNoEmbarque")[0],
                  c.informado);
    }
    // An unknown pass changes nothing and is no error.
    EXPECT_EQ(Erro("AtualizarPessoaPasseDeficiente", {999999, true, true}), "");
}

}  // namespace
