// Time zones of places in process against the private database, and the readers of
// times of day.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EventoTeste.h"
#include "platform/core/DateTime.h"
#include "pricing/KaFusoHorario.h"

namespace {

using platform::EncodeDateTime;

// Checks how a station's offset in minutes shifts a standard time to local time and back, and how
// bare digits are read as a fraction of a day. The fixture opens the database and prepares it
// through GarantirMundo before each test; the components borrow that connection by raw pointer, so
// it must outlive them. The digit-reading tests use no fixture, as they need no database.
class KaFusoHorarioTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = velumar::test::OpenTestDb();
        eventotest::GarantirMundo(*db);
    }
    std::unique_ptr<platform::Connection> db;
};

TEST_F(KaFusoHorarioTest, OffsetsOfAStationAtStandardAndLocalTimes) {
    struct Caso {
        const char* estacao;
        platform::TDateTime padrao;
        int32_t fuso;
    };
    const std::vector<Caso> casos = {
        {"E001", EncodeDateTime(2030, 6, 15, 12, 0, 0), -60},
        // Cidade Verão: +60 inside the period of 2020-2040, +30 inside the old one of
        // 2000, nothing outside both.
        {"E005", EncodeDateTime(2030, 6, 15, 12, 0, 0), 60},
        {"E005", EncodeDateTime(2000, 2, 1, 12, 0, 0), 30},
        {"E005", EncodeDateTime(2010, 6, 15, 12, 0, 0), 0},
        {"E005", EncodeDateTime(2041, 1, 1, 0, 0, 0), 0},
        {"ZZZZ", EncodeDateTime(2030, 6, 15, 12, 0, 0), 0},
        {"E001' OR '1'='1", EncodeDateTime(2030, 6, 15, 12, 0, 0), 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.estacao) + " " + std::to_string(double(c.padrao)));
        TKaFusoHorarioSecc f;
        f.FConnection = db.get();
        f.SetSecc_Codigo(c.estacao);
        EXPECT_EQ(f.FusoHoraPadrao(c.padrao), c.fuso);
        const platform::TDateTime local = f.HoraLocal(c.padrao);
        // The offset is in minutes and a TDateTime counts days, hence the division by 1440: -60
        // becomes about -0.0417, which takes 12:00 to 11:00. Converting the result back must give
        // the starting time, outside the periods too, where the offset is 0.
        EXPECT_NEAR(double(local), double(c.padrao) + c.fuso / 1440.0, 1e-9);
        EXPECT_NEAR(double(f.HoraPadrao(local)), double(c.padrao), 1e-9);
    }
    TKaFusoHorarioSecc f;
    f.FConnection = db.get();
    f.SetSecc_Id(51001);
    EXPECT_NEAR(double(f.HoraLocal(EncodeDateTime(2030, 6, 15, 12, 0, 0))),
                double(EncodeDateTime(2030, 6, 15, 11, 0, 0)), 1e-9);
    EXPECT_NEAR(double(f.HoraPadrao(EncodeDateTime(2030, 6, 15, 11, 0, 0))),
                double(EncodeDateTime(2030, 6, 15, 12, 0, 0)), 1e-9);
    // The lookup by id leaves the code empty; it isn't filled in from the row found.
    EXPECT_EQ(f.Secc_Codigo(), "");
}

TEST_F(KaFusoHorarioTest, WithoutAStationNothingIsAsked) {
    TKaFusoHorario f;
    f.FConnection = db.get();
    try {
        f.FusoHoraPadrao(EncodeDateTime(2030, 6, 15, 12, 0, 0));
        // ADD_FAILURE records the failure and goes on, so a call that doesn't throw is reported
        // here.
        ADD_FAILURE() << "sem erro";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Nenhum parâmetro informado para filtragem.");
    }
}

TEST(StrToHora, ReadsFourOrSixDigits) {
    struct Caso {
        const char* texto;
        double esperado;  // NaN: not a time
    };
    const double nan = std::nan("");
    const std::vector<Caso> casos = {
        {"0830", 8.5 / 24}, {"083015", (8 * 3600 + 30 * 60 + 15) / 86400.0}, {"2359", (23 * 60 + 59) / 1440.0},
        {"0000", 0.0},      {"830", nan},    {"2460", nan},  {"0860", nan}, {"083060", nan},
        {"08301", nan},     {"", nan},       {"ab30", nan},  {"$A30", nan}, {"08:3", nan},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        const double r = StrToHora(c.texto);
        // NaN compares unequal even to itself, so a text that isn't a time needs isnan instead of
        // a comparison.
        if (std::isnan(c.esperado)) EXPECT_TRUE(std::isnan(r)) << r;
        else EXPECT_NEAR(r, c.esperado, 1e-12);
    }
    EXPECT_EQ(double(StrToHoraDef("", platform::TDateTime(0))), 0.0);
    // An unreadable text gives the default back unchanged.
    EXPECT_EQ(double(StrToHoraDef("2460", platform::TDateTime(0.25))), 0.25);
    EXPECT_NEAR(double(StrToHoraDef("1200", platform::TDateTime(0))), 0.5, 1e-12);
}

}  // namespace
