// The priced-ticket row writer and the marked-seat reader, in process: columns the client
// left out, forced writes, the relaxed required flags of the marked-seat family, and the
// seats read in confirmation order with the whole packet given back.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/PacotesTeste.h"
#include "platform/core/Exception.h"
#include "platform/db/Field.h"
#include "sales/confirmation/uPacotePassagem.h"

namespace vendastest {
namespace {

using platform::Currency;
using platform::Variant;

std::string ErroDe(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

TEST(PacotePassagem, ColumnsTheClientLeftOut) {
    struct Caso {
        std::string sem;
        std::string campo;
        bool sePresente;
        std::string erro;
    };
    const std::vector<Caso> casos = {
        {"Pedagio", "Pedagio", true, ""},
        {"MemoriaDeCalculo", "MemoriaDeCalculo", true, ""},
        {"TarifaTela", "TarifaTela", false, "Field 'TarifaTela' not found"},
        {"", "Pedagio", true, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.sem + "/" + c.campo);
        TPacotePassagem p(PacotePassagem(c.sem.empty() ? std::set<std::string>{} : std::set<std::string>{c.sem}),
                          true);
        p.NovaLinha();
        const Variant valor(Currency::FromDouble(3.25));
        EXPECT_EQ(ErroDe([&] { c.sePresente ? p.GravarSePresente(c.campo, valor) : p.Gravar(c.campo, valor); }),
                  c.erro);
        if (c.erro.empty() && c.sem.empty()) {
            EXPECT_EQ(p.Valor(c.campo).AsCurrency(), Currency::FromDouble(3.25));
        }
    }
}

TEST(PacotePassagem, DisplayNamesReadOnlyFieldsAndRequiredFlags) {
    // A column under another display label counts by that label; a read-only one is written.
    TPacotePassagem p(PacotePassagem(), false);
    p.DataSet().FieldByName("Balsa").SetDisplayLabel("Travessia");
    p.DataSet().FieldByName("TarifaTela").SetReadOnly(true);
    EXPECT_FALSE(p.Presente("Balsa"));
    EXPECT_TRUE(p.Presente("Travessia"));
    p.NovaLinha();
    p.GravarSePresente("Balsa", Variant(Currency(9)));
    EXPECT_TRUE(p.Valor("Balsa").IsNull());
    p.Gravar("TarifaTela", Variant(Currency(40)));
    EXPECT_EQ(p.Valor("TarifaTela").AsCurrency(), Currency(40));
    EXPECT_TRUE(p.DataSet().FieldByName("TarifaTela").ReadOnly());
    // The object family keeps the client's required flags: no name, no row.
    EXPECT_EQ(ErroDe([&] { p.Confirmar(); }), "Field 'DataVenda' must have a value");

    // The marked-seat family posts without the sale date and the name; earlier rows go.
    auto velho = std::make_shared<platform::DataPacket>(*PacotePassagem().AsPacket());
    std::vector<Variant> linha(velho->FieldCount());
    velho->AppendRow(linha);
    TPacotePassagem q(Variant(std::shared_ptr<const platform::DataPacket>(velho)), true);
    for (int poltrona : {4, 2}) {
        q.NovaLinha();
        q.Gravar("Poltrona", Variant(int64_t(poltrona)));
        q.Gravar("TarifaTela", Variant(Currency(10)));
        q.Confirmar();
    }
    const auto resposta = q.Pacote().AsPacket();
    ASSERT_EQ(resposta->RowCount(), 2u);
    EXPECT_EQ(resposta->Value(0, "Poltrona").AsInteger(), 4);
    EXPECT_EQ(resposta->Value(1, "Poltrona").AsInteger(), 2);
}

TEST(MarcacaoNova, NewSeatsInOrderAndThePacketBackWhole) {
    std::vector<Marcada> linhas(5);
    linhas[0].Poltrona = 9;
    linhas[1].Poltrona = 3;
    linhas[2].Poltrona = 1;
    linhas[2].TipoMarcacao = "Passagem";  // already sold: not confirmed
    linhas[3].Poltrona = 2;
    linhas[3].Marcacao_Sentido = "Volta";
    linhas[3].Bilhete = "1234";
    linhas[4].Poltrona = 4;
    linhas[4].TipoMarcacao = "Novas";  // only the exact word counts
    const Variant nova = PacoteMarcacao(linhas);
    const Variant conexao = PacoteMarcacao({Marcada{}});

    struct Caso {
        bool conexao;
        std::vector<int> poltronas;
    };
    for (const Caso& c : std::vector<Caso>{{false, {3, 9, 2}}, {true, {1}}}) {
        SCOPED_TRACE(c.conexao ? "conexão" : "direta");
        TMarcacaoNova m(nova, conexao, c.conexao);
        EXPECT_EQ(m.Quantidade(), int(c.poltronas.size()));
        std::vector<int> lidas;
        TPoltronaMarcada p;
        while (m.Proxima(p)) lidas.push_back(p.Poltrona);
        EXPECT_EQ(lidas, c.poltronas);
        EXPECT_EQ(*m.Pacote().AsPacket(), *(c.conexao ? conexao : nova).AsPacket());
    }
    TMarcacaoNova m(nova, conexao, false);
    TPoltronaMarcada p;
    int bilhete = -1;
    while (m.Proxima(p))
        if (p.Poltrona == 2) bilhete = p.Bilhete;
    EXPECT_EQ(bilhete, 1234);

    linhas[0].TipoMarcacao = linhas[1].TipoMarcacao = linhas[3].TipoMarcacao = "Reserva";
    TMarcacaoNova nenhuma(PacoteMarcacao(linhas), conexao, false);
    EXPECT_EQ(nenhuma.Quantidade(), 0);
    EXPECT_FALSE(nenhuma.Proxima(p));
}

}  // namespace
}  // namespace vendastest
