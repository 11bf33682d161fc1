// The fare pipeline over TCP against the private database, one path at a time: the own
// rule (normalised prices, space surcharges, seat percentages rounded to the even cent),
// the outside dynamic-pricing service (answered by a fake server on 127.0.0.1), the
// discount rules (progressive and per-seat discounts of the map) and the passenger
// benefits; and the client of the outside service on its own. The tests that change the
// pricing parameters hold a database lock, so test processes never see each other's.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "EventoTeste.h"
#include "PrecificacaoTeste.h"
#include "base/KaUtils.h"
#include "base/uTipo_Tarifa.h"
#include "platform/core/DateTime.h"
#include "platform/db/Query.h"
#include "platform/rpc/Transfer.h"
#include "support/FakeHttpServer.h"

namespace {

namespace json = boost::json;
using platform::Currency;
using velumar::test::FakeResponse;

using eventotest::C;

// The entries of a price list as key -> amount text.
std::map<std::string, std::string> Entradas(const std::string& lista) {
    std::map<std::string, std::string> r;
    std::stringstream in(lista);
    for (std::string e; std::getline(in, e, ';');) {
        const auto igual = e.find('=');
        r[e.substr(0, igual)] = igual == std::string::npos ? "" : e.substr(igual + 1);
    }
    return r;
}

std::string Decodificar(const std::string& s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            r += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            r += s[i];
        }
    }
    return r;
}

class PipelineTest : public eventotest::EventoTest {
protected:
    void SetUp() override {
        EventoTest::SetUp();
        precificacaotest::GarantirMundo(*db);
        parametros = std::make_unique<velumar::test::ParametrosRestaurados>("velumar_precificacao_parametros");
        Parametro("HabilitaLogErrorFormatacao", "0");
        Parametro("PedagioAdicionalIntegrado", "N");
        Parametro("MelhorIdadeDescontoPercentual", "40");
        Parametro("PrecificacaoZozidIdozURL", Fake.BaseUrl() + "/");
        Vincular(52005, "P005");
    }
    void TearDown() override {
        parametros.reset();
        EventoTest::TearDown();
    }
    void Parametro(const std::string& nome, const std::string& valor) { parametros->Definir(nome, valor); }

    // A sale on line P10, trip 52001 of 10/07/2030 08:30, from P001 to `destino`.
    static TTarifaV1 Tarifa(const std::string& destino, const std::string& origem = "P001") {
        TTarifaV1 t;
        t.Linha_Codigo = "P10";
        t.Origem_Codigo = t.Embarque_Codigo = origem;
        t.Destino_Codigo = t.Desembarque_Codigo = destino;
        t.Categoria_Codigo = "06";
        t.BuscarLinhaEstadual = true;
        t.DataOperacao = platform::EncodeDate(2030, 7, 10);
        t.DataVenda = platform::EncodeDateTime(2030, 7, 1, 10, 15, 0);
        t.DataViagem = platform::EncodeDateTime(2030, 7, 10, 8, 30, 0);
        t.DataSaida = platform::EncodeDate(2030, 7, 10);
        t.HoraSaida = platform::EncodeTime(8, 30, 0, 0);
        t.Horario_Sentido = "Ida";
        t.Linha_Id = 52001;
        t.Horario_Id = 52001;
        t.Viagem_Id = 52001;
        t.Agencia_Id = 52005;
        t.Sessao.Usuario_Id = 3002;  // the operator bound to the client's session
        t.Sessao.Seccionamento_Id = 52005;
        t.Sessao.Seccionamento_Codigo = "P005";
        return t;
    }

    bool Precificar(TTarifaV1& t, bool zozidIdoz = true) {
        const auto r = Pdv.Call("TSMPrecificacao", "BuscarTarifaDescontoV1",
                                {platform::rpc::TransferToJson(t), zozidIdoz});
        EXPECT_EQ(r.Out.size(), 1u);
        if (r.Out.size() == 1) platform::rpc::TransferFromJson(r.Out[0], t);
        return r.Result.as_bool();
    }
    bool PrecificarForma2(TTarifaV2& t) {
        const auto r = Pdv.Call("TSMPrecificacao", "BuscarTarifaDesconto", {platform::rpc::TransferToJson(t)});
        if (r.Out.size() == 1) platform::rpc::TransferFromJson(r.Out[0], t);
        return r.Result.as_bool();
    }
    std::string ErroPrecificar(TTarifaV1 t) {
        try {
            Precificar(t);
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
        return {};
    }

    // The outside service's answer with the prices of the conventional category and of the
    // three spaces of the layout.
    void RespostaPadrao() {
        Fake.On("GET", "/suggested_price/",
                FakeResponse::Json(R"([{"c":"Convencional","p":"123,45"},{"c":"convencional","p":"1"},)"
                                   R"({"c":"Espaço Panorâmico","p":"150,00"},{"c":"Espaço Confort","p":"140,00"},)"
                                   R"({"c":"Espaço Mulher","p":"130,00"}])"));
    }

    velumar::test::FakeHttpServer Fake;
    std::unique_ptr<velumar::test::ParametrosRestaurados> parametros;
};

// ---- Own pricing rule ----

TEST_F(PipelineTest, OwnRuleNormalisesPricesAndAddsTheSurchargesOfTheSeat) {
    struct Caso {
        const char* nome;
        int poltrona;
        const char* aproveitamento;
        double gravar;  // TarifaGravar after the seat percentages
    };
    const std::vector<Caso> casos = {
        // 30 + 15.25 (Ótimo) + 10 (no space) = 55.25, then -10 %: -5.525 goes to the even
        // cent, 5.52 -> 49.73.
        {"seat 12 Ótimo, -10 %", 12, "mlAprovOtimo", 49.73},
        // 30 + 0 + 6 (comfort space of the trip) = 36; seat 2 has no percentage.
        {"seat 2 comfort", 2, "", 36.00},
        // 30 + 0 + 8 (panoramic) = 38.
        {"seat 1 panoramic, unknown class", 1, "mlLivre", 38.00},
        // Whole map: the cheapest space (econômico, 5) is not on this trip's map, so no
        // present space is the cheapest: the surcharge is the no-space price, 10.
        {"whole map", 0, "", 40.00},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TTarifaV1 t = Tarifa("P002");
        t.Poltrona = c.poltrona;
        t.TipoAproveitamento = c.aproveitamento;
        t.eMemoriaDeCalculo = true;
        ASSERT_TRUE(Precificar(t));
        EXPECT_TRUE(t.ePrecificacao);
        EXPECT_FALSE(t.ePrecificacaoZozidIdoz);
        EXPECT_EQ(t.Precificacao_Id, 52001);
        EXPECT_EQ(t.TarifaPrecificada, C(30));
        EXPECT_EQ(t.TarifaCalculada.PrecoApOtimo, C(15.25));
        EXPECT_EQ(t.TarifaCalculada.PrecoApNenhum, C(0));
        EXPECT_EQ(t.ListaPrecoApOtimo, "06=15,25");
        EXPECT_EQ(t.ListaTarifaPrecificada, "06=30,00");
        EXPECT_EQ(t.Tarifa, C(100));  // the base fare stays
        EXPECT_EQ(t.TarifaCalculada.TarifaGravar, C(c.gravar));
        EXPECT_EQ(t.MemoriaDeCalculo, "regra P");
        EXPECT_EQ(t.TarifaPraticada, C(100));
        if (c.poltrona == 12) {
            EXPECT_EQ(t.DescontoValor, C(100 - 49.73));
            EXPECT_EQ(t.TarifaPromocional, C(49.73));
            EXPECT_EQ(t.TarifaCalculada.TarifaReal, C(100));
        }
    }
}

TEST_F(PipelineTest, OwnRuleWholeMapPaysTheLowestListedSeatNeverMoreThanUndiscounted) {
    struct Caso {
        const char* deck;
        double pagar;
    };
    const std::vector<Caso> casos = {
        {"12\n13", 41.00},  // seat 12: 40 + 5 - 4; seat 13 would be 53
        {"13", 45.00},      // only a dearer seat listed: the undiscounted 45 stays
        {"", 45.00},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.deck);
        TTarifaV1 t = Tarifa("P002");
        t.ListaPoltronasAndar1 = c.deck;
        t.ListaPoltronasAndar2 = "12\n13";  // the other deck is not looked at
        ASSERT_TRUE(Precificar(t));
        EXPECT_EQ(t.TarifaPagar, C(c.pagar));
    }
}

TEST_F(PipelineTest, ConnectionDiscountAndRefusedOutsideServiceTakeTheOtherPaths) {
    // A connection discount ignores the own rule of P001-P002.
    TTarifaV1 t = Tarifa("P002");
    t.eDescontoConexao = true;
    ASSERT_TRUE(Precificar(t));
    EXPECT_FALSE(t.ePrecificacao);
    EXPECT_EQ(t.Precificacao_Id, 0);
    EXPECT_EQ(t.Efetivo.Descricao, "Efetivo P");
    EXPECT_EQ(Entradas(t.ListaTarifaPoltrona).size(), 2u);

    // The outside service not allowed: P001-P003 has no own rule, so the discount rules.
    RespostaPadrao();
    t = Tarifa("P003");
    ASSERT_TRUE(Precificar(t, false));
    EXPECT_FALSE(t.ePrecificacaoZozidIdoz);
    EXPECT_EQ(t.Efetivo.Descricao, "Efetivo P");
    EXPECT_TRUE(Fake.Requests().empty());
}

// ---- Outside dynamic-pricing service ----

TEST_F(PipelineTest, DynamicPricingListsEverySeatOfTheMapAndPaysTheLowest) {
    RespostaPadrao();
    TTarifaV1 t = Tarifa("P003");
    ASSERT_TRUE(Precificar(t));
    EXPECT_TRUE(t.ePrecificacaoZozidIdoz);
    const auto poltronas = Entradas(t.ListaPoltrona);
    ASSERT_EQ(poltronas.size(), 44u);
    EXPECT_EQ(poltronas.at("01"), "155,00");  // panoramic 150 + boarding tax 5
    EXPECT_EQ(poltronas.at("02"), "145,00");  // the trip's comfort seat
    EXPECT_EQ(poltronas.at("05"), "135,00");
    EXPECT_EQ(poltronas.at("44"), "128,45");  // category "06": conventional
    // The lower-case "convencional" of the reply is not the category.
    EXPECT_EQ(t.TarifaCalculada.PrecoCategoriaConvencional, C(123.45));
    EXPECT_EQ(t.TarifaCalculada.TarifaGravar, C(123.45));
    EXPECT_EQ(t.Tarifa, C(123.45));
    EXPECT_EQ(t.TarifaPagar, C(128.45));
    EXPECT_EQ(t.ListaPrecoEspacoPanoramico, "06=150,00");
    // One entry of the extras per seat row.
    std::stringstream in(t.ListaTarifaPrecificada);
    int n = 0;
    for (std::string e; std::getline(in, e, ';'); ++n) EXPECT_EQ(e, "06=5,00");
    EXPECT_EQ(n, 44);

    // What the service was asked: the sale's date only, the base fare with two decimals.
    const auto pedidos = Fake.Requests();
    ASSERT_EQ(pedidos.size(), 1u);
    const auto& r = pedidos.front();
    EXPECT_EQ(Decodificar(r.QueryParam("travelAt")), "2030-07-10T08:30:00Z");
    EXPECT_EQ(Decodificar(r.QueryParam("saleAt")), "2030-07-01T00:00:00Z");
    EXPECT_EQ(r.QueryParam("origin"), "P001");
    EXPECT_EQ(r.QueryParam("destination"), "P003");
    EXPECT_EQ(r.QueryParam("occupation"), "5");
    EXPECT_EQ(r.QueryParam("line"), "P10");
    EXPECT_EQ(r.QueryParam("baseTicketPrice"), "100.00");
    EXPECT_EQ(r.Header("User-Agent"), "");
}

TEST_F(PipelineTest, DynamicPricingOfOneSeatAndWhenTheServiceGivesNothing) {
    struct Caso {
        const char* nome;
        FakeResponse resposta;
        int poltrona;
        double tarifa;
    };
    const std::vector<Caso> casos = {
        {"seat 5", FakeResponse::Json(R"([{"c":"Espaço Mulher","p":"130,00"},{"c":"Convencional","p":"99,00"}])"), 5,
         130.00},
        {"seat missing from the map", FakeResponse::Json(R"([{"c":"Convencional","p":"99,00"}])"), 45, 9999.00},
        {"all zero", FakeResponse::Json(R"([{"c":"Convencional","p":"0"}])"), 5, 0},
        {"status 500", FakeResponse::Json("{}", 500), 5, 0},
        {"negative price", FakeResponse::Json(R"([{"c":"Leito","p":"-1,00"}])"), 5, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Fake.On("GET", "/suggested_price/", c.resposta);
        TTarifaV1 t = Tarifa("P003");
        t.Poltrona = c.poltrona;
        ASSERT_TRUE(Precificar(t));  // a failing service is "not priced", never an error
        EXPECT_EQ(t.Tarifa, C(c.tarifa));
        if (c.tarifa == 0) {
            EXPECT_EQ(t.TarifaCalc, C(0));
            EXPECT_EQ(t.TarifaReferencial, C(0));
        }
    }
}

TEST_F(PipelineTest, PromotionalActionOnTheDynamicPriceWaivesTheBoardingTax) {
    RespostaPadrao();
    TTarifaV1 t = Tarifa("P003");
    t.eCalcularBeneficios = t.eAcaoPromocional = true;
    t.AcaoPromocional_Id = 52001;
    ASSERT_TRUE(Precificar(t));
    EXPECT_EQ(t.TarifaCalculada.TarifaGravar, C(108.45));
    EXPECT_EQ(t.TarifaCalculada.TarifaReal, C(123.45));
    EXPECT_EQ(t.TarifaCalculada.TarifaPromocional, C(108.45));
    EXPECT_EQ(t.TaxaEmbarque, C(0));
    EXPECT_EQ(t.TarifaCalculada.TarifaTipo, "Líquida");
    EXPECT_EQ(t.TarifaCalculada.DescontoMsgPassagem, "Promoção P");

    // An unconfirmed action applies nothing, and no other benefit either.
    t = Tarifa("P003");
    t.eCalcularBeneficios = t.eAcaoPromocional = t.ePasseDeficienteParcial = true;
    t.AcaoPromocional_Id = 52002;
    ASSERT_TRUE(Precificar(t));
    EXPECT_EQ(t.TarifaCalculada.TarifaGravar, C(123.45));
    EXPECT_EQ(t.TaxaEmbarque, C(5));
}

TEST_F(PipelineTest, SecondFormKeepsTheBoardingTaxOfAPromotionalAction) {
    TTarifaV2 t = Tarifa("P002");
    t.eCalcularBeneficios = t.eAcaoPromocional = true;
    t.AcaoPromocional_Id = 52001;
    ASSERT_TRUE(PrecificarForma2(t));
    EXPECT_EQ(t.TarifaCalculada.TarifaGravar, C(25));  // 40 whole map - 15
    EXPECT_EQ(t.TaxaEmbarque, C(5));
    EXPECT_EQ(t.TarifaCalculada.TarifaTipo, "Líquida");
}

// ---- Discount rules ----

TEST_F(PipelineTest, DiscountRulesPriceTheSeatsWithTheProgressiveDiscount) {
    TTarifaV1 t = Tarifa("P004");
    ASSERT_TRUE(Precificar(t));
    EXPECT_FALSE(t.ePrecificacao);
    EXPECT_TRUE(t.eDescontoProgressivo);
    EXPECT_EQ(t.DescontoProgressivo.Tarifa, C(90));
    EXPECT_EQ(t.DescontoPercentagem, C(10));
    // 90 - 10 (effective discount) + 5.
    EXPECT_EQ(t.TarifaItinerario, C(85));
    // Seat 3: 10 % on top of the rule's 10 % is 19 %; seat 7: 20 % on top is 28 %.
    EXPECT_EQ(t.ListaTarifaPoltrona, "03=86,00;07=77,00");
    EXPECT_EQ(t.DescontoPoltrona, "03=86,00&19,00;07=77,00&28,00");
    EXPECT_EQ(t.TarifaMenorPreco, C(77));
    EXPECT_EQ(t.MenorPoltrona, 3);  // the first seat that set a lowest price
    EXPECT_EQ(Entradas(t.ListaTarifaCategoria).at("06"), "85,00");

    // One seat: its own percentage only, on the net fare.
    t = Tarifa("P004");
    t.Poltrona = 7;
    ASSERT_TRUE(Precificar(t));
    EXPECT_EQ(t.PoltronaPercentagem, C(20));
    EXPECT_EQ(t.TarifaPromocional, C(80));
    EXPECT_EQ(t.DescontoValor, C(20));

    // Resource kilometres: no seat discounts and no category entry from this path.
    t = Tarifa("P003", "P002");
    t.eCalcularBeneficios = true;
    ASSERT_TRUE(Precificar(t));
    EXPECT_EQ(t.ListaTarifaPoltrona, "");
    EXPECT_EQ(t.ListaTarifaCategoria, "");
}

// ---- Passenger benefits ----

TEST_F(PipelineTest, PassengerBenefitsAdjustTheFareToRecord) {
    struct Caso {
        const char* nome;
        const char* destino;
        const char* origem;
        void (*marcar)(TTarifaV1&);
        double gravar, descontoValor;
    };
    const std::vector<Caso> casos = {
        // Own rule P002-P004 at 100: 40 % of 100 off, 60 to record.
        {"elderly, sold on the day", "P004", "P002",
         [](TTarifaV1& t) {
             t.eMelhorIdade = true;
             t.DataSaida = platform::EncodeDate(2031, 3, 3);
         },
         60.00, 40.00},
        // The 09:00 schedule does not sell the benefit: half fare.
        {"elderly, schedule does not sell it", "P004", "P002",
         [](TTarifaV1& t) {
             t.eMelhorIdade = true;
             t.DataSaida = platform::EncodeDate(2031, 3, 3);
             t.HoraSaida = platform::EncodeTime(9, 0, 0, 0);
         },
         50.00, 0},
        // Discount rules on 101.25: half is 50.625, the even cent 50.62.
        {"disabled partial", "P004", "P003", [](TTarifaV1& t) { t.ePasseDeficienteParcial = true; }, 50.62, 0},
        // Young and student at once: one halving.
        {"young and student", "P004", "P002",
         [](TTarifaV1& t) { t.eJovemParcial = t.eEstudanteParcial = true; }, 50.00, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TTarifaV1 t = Tarifa(c.destino, c.origem);
        t.eCalcularBeneficios = true;
        c.marcar(t);
        ASSERT_TRUE(Precificar(t));
        EXPECT_EQ(t.TarifaCalculada.TarifaGravar, C(c.gravar));
        if (c.descontoValor != 0) EXPECT_EQ(t.TarifaCalculada.DescontoValor, C(c.descontoValor));
    }
}

// ---- Failures ----

TEST_F(PipelineTest, BaseFareFailureReachesTheCallerAndLaterOnesAbortSilently) {
    // Another agency than the session's is refused before anything is read.
    TTarifaV1 outra = Tarifa("P002");
    outra.Sessao.Seccionamento_Id = 52006;
    EXPECT_EQ(ErroPrecificar(outra), "Operação recusada: a sessão pertence a outro seccionamento.");

    TTarifaV1 t = Tarifa("P006");  // no fare for the stretch
    const std::string erro = ErroPrecificar(t);
    EXPECT_NE(erro, "");
    EXPECT_EQ(erro.find("Operation aborted"), std::string::npos);

    // A fare object reused: additional fares of this call only.
    t = Tarifa("P002");
    auto item = std::make_shared<TTarifaAdicional>();
    item->FDescricao = "de antes";
    t.AdicionalLista.push_back(item);
    ASSERT_TRUE(Precificar(t));
    EXPECT_TRUE(t.AdicionalLista.empty());
}

// ---- Outside service client ----

class ZozidIdozTest : public PipelineTest {
protected:
    TConsPrecificacaoV2 Consulta() {
        TConsPrecificacaoV2 c;
        c.ViagemData = platform::EncodeDateTime(2026, 12, 26, 22, 5, 9);
        c.VendaData = platform::EncodeDateTime(2026, 12, 24, 0, 0, 0);
        c.Embarque_Codigo = "P 01&x=1";  // a code can never add a key to the query
        c.Desembarque_Codigo = "P003";
        c.Linha_Id = 52001;
        c.TarifaBase = C(1234.5);
        c.PrecoEspacoMulher = C(7);
        return c;
    }
    json::value Chamar(TConsPrecificacaoV2& c) {
        const auto r = Pdv.Call("TSMPrecificacaoZozidIdoz", "BuscarRegraPrecificacaoZozidIdoz",
                                {platform::rpc::TransferToJson(c)});
        if (r.Out.size() == 1) platform::rpc::TransferFromJson(r.Out[0], c);
        return r.Result;
    }
    std::string Erro(TConsPrecificacaoV2& c) {
        try {
            Chamar(c);
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
        return {};
    }
    static std::string Ler(const std::string& arquivo) {
        std::ifstream in(ExeFolder() + arquivo);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(ZozidIdozTest, RequestCarriesTheSaleAsTheServiceReadsIt) {
    Fake.On("GET", "/suggested_price/", FakeResponse::Json("[]"));
    TConsPrecificacaoV2 c = Consulta();
    Chamar(c);
    const auto pedidos = Fake.Requests();
    ASSERT_EQ(pedidos.size(), 1u);
    const auto& r = pedidos.front();
    EXPECT_EQ(r.Method, "GET");
    EXPECT_EQ(Decodificar(r.QueryParam("saleAt")), "2026-12-24T00:00:00Z");
    EXPECT_EQ(Decodificar(r.QueryParam("travelAt")), "2026-12-26T22:05:09Z");
    EXPECT_EQ(Decodificar(r.QueryParam("origin")), "P 01&x=1");
    EXPECT_EQ(r.QueryParam("x"), "");
    EXPECT_EQ(r.QueryParam("baseTicketPrice"), "1234.50");
    EXPECT_EQ(r.QueryParam("line"), "P10");
    EXPECT_FALSE(r.HasHeader("Authorization"));
    // An empty reply changes nothing.
    EXPECT_EQ(c.PrecoEspacoMulher, C(7));
    EXPECT_EQ(c.PrecoCategoriaConvencional, C(0));
}

TEST_F(ZozidIdozTest, ReplyFillsTheKnownCategoriesInOrder) {
    struct Caso {
        const char* nome;
        std::string resposta;
        int status;
        std::string erro;
        double convencional, leito;
    };
    const std::vector<Caso> casos = {
        {"first of each name; lower case ignored",
         R"([{"c":"Convencional","p":"123,45"},{"c":"convencional","p":"1"},{"x":"Leito","y":"1234,50"}])", 200, "",
         123.45, 1234.50},
        {"repeated category keeps the last", R"([{"c":"Leito","p":"10"},{"c":"Leito","p":"20"}])", 200, "", 0, 20},
        {"negative price after a stored one",
         R"([{"c":"Convencional","p":"50"},{"c":"Leito","p":"-0,01"},{"c":"Convencional","p":"60"}])", 200,
         "RD: Falha ao carregar tarifa, PrecoCategoriaLeito menor que zero.", 50, 0},
        {"server error", "{}", 500, "RD: Falha ao carregar tarifa.", 0, 0},
        {"not a list", R"({"c":"Leito"})", 200, "*", 0, 0},
        {"element of one member", R"([{"c":"Leito"}])", 200, "*", 0, 0},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        Fake.On("GET", "/suggested_price/", FakeResponse::Json(k.resposta, k.status));
        TConsPrecificacaoV2 c = Consulta();
        const std::string erro = Erro(c);
        if (k.erro == "*") {
            EXPECT_NE(erro, "");
            continue;
        }
        EXPECT_EQ(erro, k.erro);
        if (k.erro.empty()) {
            EXPECT_EQ(c.PrecoCategoriaConvencional, C(k.convencional));
            EXPECT_EQ(c.PrecoCategoriaLeito, C(k.leito));
        }
    }
    EXPECT_NE(Ler("log/PrecificacaoZozidIdoz.txt").find("HTTP Error: 500"), std::string::npos);
}

TEST_F(ZozidIdozTest, PriceLogOnlyWhenTheParameterAsks) {
    Fake.On("GET", "/suggested_price/", FakeResponse::Json(R"([{"c":"Leito","p":"1234,5"}])"));
    std::filesystem::remove(ExeFolder() + "error_zozididoz.log");
    TConsPrecificacaoV2 c = Consulta();
    Chamar(c);
    EXPECT_EQ(Ler("error_zozididoz.log"), "");
    Parametro("HabilitaLogErrorFormatacao", "1");
    Chamar(c);
    Chamar(c);
    const std::string log = Ler("error_zozididoz.log");
    int linhas = 0;
    for (char ch : log) linhas += ch == '\n';
    EXPECT_EQ(linhas, 16);  // eight lines a call, appended
    EXPECT_NE(log.find(" às "), std::string::npos);
    EXPECT_NE(log.find(" = PrecoCategoriaLeito: 1.234,50\n"), std::string::npos);
    EXPECT_NE(log.find(" = PrecoCategoriaEspacoMulher: 7,00\n"), std::string::npos);
}

}  // namespace
