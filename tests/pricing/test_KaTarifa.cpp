// The base fare component in process against the private database: the routine's
// answer, the toll folded into interstate fares, additional fares of the fare table's
// line or of the line asked for, and the texts of a refused segment.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EventoTeste.h"
#include "platform/core/DateTime.h"
#include "platform/db/Query.h"
#include "pricing/KaTarifa.h"

namespace {

using platform::Currency;

class KaTarifaTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = velumar::test::OpenTestDb();
        eventotest::GarantirMundo(*db);
    }
    // A component for a segment of line E100 on category E1 in 2030.
    std::unique_ptr<TKaTarifa> Tarifa(const std::string& origem, const std::string& destino) {
        auto t = std::make_unique<TKaTarifa>();
        t->SetConnection(db.get());
        t->Linha = "E100";
        t->Origem = t->Embarque = origem;
        t->Destino = t->Desembarque = destino;
        t->SetCategoria("E1");
        t->DataOperacao = platform::EncodeDate(2030, 6, 15);
        return t;
    }
    std::unique_ptr<platform::Connection> db;
};

TEST_F(KaTarifaTest, TollIsFoldedIntoInterstateFaresOnly) {
    struct Caso {
        const char* origem;
        const char* destino;
        bool integrado;
        double tarifa, tarifaCalc, referencial, pedagio;
    };
    const std::vector<Caso> casos = {
        {"E001", "E003", false, 100.00, 100.00, 110.00, 5.50},
        {"E001", "E003", true, 105.50, 105.50, 115.50, 0.00},  // TA to TB
        {"E001", "E002", true, 50.00, 50.00, 55.00, 3.00},     // inside TA
        {"E001", "E002", false, 50.00, 50.00, 55.00, 3.00},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.origem) + "-" + c.destino + (c.integrado ? " integrado" : ""));
        auto t = Tarifa(c.origem, c.destino);
        t->PedagioAdicionalIntegrado = c.integrado;
        // The routine answers "ok" in lower case for E001-E003: still a fare.
        ASSERT_TRUE(t->Busca()) << t->MsgErro;
        EXPECT_EQ(t->Tarifa, Currency::FromDouble(c.tarifa));
        EXPECT_EQ(t->TarifaCalc, Currency::FromDouble(c.tarifaCalc));
        EXPECT_EQ(t->TarifaReferencial, Currency::FromDouble(c.referencial));
        EXPECT_EQ(t->Pedagio, Currency::FromDouble(c.pedagio));
        EXPECT_EQ(t->LinhaTarifa, "E100");
        EXPECT_EQ(t->MsgErro, "");
    }
    auto t = Tarifa("E001", "E002");
    ASSERT_TRUE(t->Busca());
    EXPECT_EQ(t->DescontoRecurso, Currency(5));
    EXPECT_EQ(t->KmRecurso, Currency(20));
    EXPECT_EQ(t->TipoRecurso, "Recurso");
    EXPECT_EQ(t->TaxaEmbarque, Currency::FromDouble(4.5));
}

TEST_F(KaTarifaTest, AdditionalFaresFallBackToTheRequestedLine) {
    struct Caso {
        const char* origem;
        const char* destino;
        const char* linhaTarifa;
        std::vector<std::string> adicionais;
    };
    const std::vector<Caso> casos = {
        {"E001", "E003", "E100", {"Travesseiro=2", "Cobertor=3"}},
        // The fare comes from the state line E202, which has no additional fares.
        {"E002", "E004", "E202", {"Lanche=7"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.origem) + "-" + c.destino);
        auto t = Tarifa(c.origem, c.destino);
        t->BuscarAdicionalLista = true;
        ASSERT_TRUE(t->Busca()) << t->MsgErro;
        EXPECT_EQ(t->LinhaTarifa, c.linhaTarifa);
        std::vector<std::string> lista;
        for (const auto& a : t->AdicionalLista) lista.push_back(a.Descricao + "=" + std::to_string(int(a.Valor.ToDouble())));
        EXPECT_EQ(lista, c.adicionais);
    }
    auto t = Tarifa("E001", "E003");
    ASSERT_TRUE(t->Busca());
    EXPECT_TRUE(t->AdicionalLista.empty());  // not asked for
}

TEST_F(KaTarifaTest, RefusedSegmentsSayWhy) {
    struct Caso {
        const char* linha;
        const char* origem;
        const char* destino;
        bool linhaEstadual;
        std::string mensagem;
    };
    const std::vector<Caso> casos = {
        {"E100", "E001", "E004", true, "Trecho bloqueado para venda."},
        {"E100", "E002", "E004", false, "Tarifa não cadastrada para o trecho E002 x E004."},
        // No row at all: the routine gives no text, the component still says why.
        {"ZZZZ", "E001", "E003", true, "Tarifa não disponível para origem x destino."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.linha) + " " + c.origem + "-" + c.destino);
        auto t = Tarifa(c.origem, c.destino);
        t->Linha = c.linha;
        t->BuscarLinhaEstadual = c.linhaEstadual;
        try {
            t->Busca();
            ADD_FAILURE() << "sem erro";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.mensagem);
        }
        EXPECT_EQ(t->MsgErro, c.mensagem);
        t->MostrarMsgErro = false;
        EXPECT_FALSE(t->Busca());
        EXPECT_EQ(t->MsgErro, c.mensagem);
        EXPECT_EQ(t->Tarifa, Currency());
    }
}

TEST_F(KaTarifaTest, CategoryAndVehicleTypeSetEachOther) {
    TKaTarifa t;
    t.SetConnection(db.get());
    t.SetCategoria("E2");
    EXPECT_EQ(t.TipoVeiculo(), 51002);
    t.SetTipoVeiculo(51001);
    EXPECT_EQ(t.Categoria(), "E1");
    struct Caso {
        std::function<void()> acao;
        std::string mensagem;
    };
    const std::vector<Caso> casos = {
        {[&] { t.SetCategoria("Z9"); }, "Categoria não cadastrada: Z9"},
        {[&] { t.SetCategoria("E1' OR '1'='1"); }, "Categoria não cadastrada: E1' OR '1'='1"},
        {[&] { t.SetTipoVeiculo(999999); }, "Tipo de veículo não cadastrado: 999999"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.mensagem);
        try {
            c.acao();
            ADD_FAILURE() << "sem erro";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.mensagem);
        }
        // The old value stays.
        EXPECT_EQ(t.Categoria(), "E1");
        EXPECT_EQ(t.TipoVeiculo(), 51001);
    }
    // The same category again asks nothing: it works without a connection.
    t.SetConnection(nullptr);
    t.SetCategoria("E1");
    EXPECT_EQ(t.TipoVeiculo(), 51001);
}

}  // namespace
