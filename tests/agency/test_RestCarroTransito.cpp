// The bus-in-transit module as the web platform calls it over REST, on the demo trip of
// db/seed/69_carro_transito.sql: the drivers arriving at a stop answer the web caller as
// they answer the point of sale.
#include <gtest/gtest.h>

#include <string>

#include "support/HostTestServer.h"

namespace {

namespace json = boost::json;

class RestCarroTransitoTest : public velumar::test::ServidorModuloTest {
protected:
    RestCarroTransitoTest() : ServidorModuloTest("TSMCarroTransito") {}
    void SetUp() override {
        static const std::string pasta = velumar::test::CriarPastaInstancia("restcarrotransito");
        (void)pasta;
        ServidorModuloTest::SetUp();
    }
};

// Trip 69001 reaches 6903 after 360 minutes with its three drivers of the first leg; none
// arrives at the first stop.
TEST_F(RestCarroTransitoTest, DriversArrivingAtAStopOverRest) {
    struct Caso {
        int tempo;
        std::string motoristas;
    };
    for (const Caso& c : {Caso{360, "6901 - Ana, 6902 - Bruno, 6903 - Carla"}, Caso{0, ""}}) {
        const auto r = Rest("CarregarMotoristaChegada/69001/" + std::to_string(c.tempo));
        ASSERT_EQ(r.Status, 200) << r.Corpo;
        EXPECT_EQ(json::parse(r.Corpo), json::value(c.motoristas)) << c.tempo;
        EXPECT_EQ(Chamar("CarregarMotoristaChegada", {69001, c.tempo}), json::value(c.motoristas)) << c.tempo;
    }
}

}  // namespace
