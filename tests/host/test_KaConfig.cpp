// Tests of TKaConfig's typed accessors over an in-memory store: how each type is written
// as text, what a bad or out-of-range text reads as, and that the defaults reach the
// store as text so a store that knows nothing answers them unchanged.
#include <gtest/gtest.h>

#include <map>

#include "base/KaConfig.h"
#include "platform/core/DateTime.h"

using platform::EncodeDate;
using platform::EncodeDateTime;
using platform::EncodeTime;
using platform::TDateTime;

namespace {

// Keeps the texts in a map and records the defaults it was asked with.
class MemoryConfig : public TKaConfig {
public:
    std::string ReadText(const std::string& name, const std::string& def) const override {
        lastDefault = def;
        auto it = values.find(name);
        return it == values.end() ? def : it->second;
    }
    void WriteText(const std::string& name, const std::string& value) override {
        values[name] = value;
    }

    std::map<std::string, std::string> values;
    mutable std::string lastDefault;
};

TEST(KaConfig, IntegerReadsAndRanges) {
    MemoryConfig c;
    c.values = {{"Doze", "12"}, {"Sete", " 7 "}, {"Hex", "$0A"}, {"Texto", "abc"},
                {"Vazio", ""}, {"Fracao", "1.5"}};
    struct Case {
        const char* name;
        int def, min, max;
        int plain, ranged;  // ReadInteger(name, def) and ReadInteger(name, def, min, max)
    } cases[] = {
        {"Doze", 5, 1, 10, 12, 5},     // out of range, default inside: the default
        {"Doze", 20, 1, 10, 12, 1},    // out of range, default outside too: the minimum
        {"Doze", 5, 1, 12, 12, 12},    // the bounds belong to the range
        {"Sete", 5, 1, 10, 7, 7},
        {"Hex", 0, 0, 100, 10, 10},
        {"Texto", 5, 1, 10, 5, 5},     // not an integer: the default
        {"Vazio", 3, 1, 10, 3, 3},
        {"Fracao", 4, 1, 10, 4, 4},
        {"Ausente", 9, 1, 10, 9, 9},
        {"Ausente", -3, 1, 10, -3, 1},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(c.ReadInteger(k.name, k.def), k.plain) << k.name << " def " << k.def;
        EXPECT_EQ(c.ReadInteger(k.name, k.def, k.min, k.max), k.ranged)
            << k.name << " def " << k.def;
    }
    c.ReadInteger("Ausente", -42);
    EXPECT_EQ(c.lastDefault, "-42");
    c.WriteInteger("N", -17);
    EXPECT_EQ(c.values["N"], "-17");
}

TEST(KaConfig, FloatsTravelWithAPoint) {
    MemoryConfig c;
    c.values = {{"Ponto", "1.5"}, {"Virgula", "1,5"}, {"Texto", "x"}, {"Alto", "250.75"}};
    EXPECT_DOUBLE_EQ(c.ReadFloat("Ponto", 9), 1.5);
    EXPECT_DOUBLE_EQ(c.ReadFloat("Virgula", 9), 9);  // the comma is not the separator here
    EXPECT_DOUBLE_EQ(c.ReadFloat("Texto", 9), 9);
    EXPECT_DOUBLE_EQ(c.ReadFloat("Ausente", 2.25), 2.25);
    EXPECT_EQ(c.lastDefault, "2.25");
    EXPECT_DOUBLE_EQ(c.ReadFloat("Alto", 5, 0, 100), 5);
    EXPECT_DOUBLE_EQ(c.ReadFloat("Alto", 500, 0, 100), 0);
    EXPECT_DOUBLE_EQ(c.ReadFloat("Ponto", 5, 0, 100), 1.5);

    c.WriteFloat("F", 0.1);
    EXPECT_EQ(c.values["F"], "0.1");
    c.WriteFloat("G", -1234.5);
    EXPECT_EQ(c.values["G"], "-1234.5");
    EXPECT_DOUBLE_EQ(c.ReadFloat("G"), -1234.5);
}

TEST(KaConfig, DecimalsCutTheDefaultButNotTheValueRead) {
    MemoryConfig c;
    c.values = {{"Longo", "2.5678"}};
    struct Case {
        const char* name;
        double def;
        int decimals;
        double expected;
    } cases[] = {
        {"Ausente", 1.239, 2, 1.23},
        {"Ausente", 1.23, 2, 1.23},
        {"Ausente", 0.29, 2, 0.29},     // 0.29 * 100 is 28.999... in binary: still 0.29
        {"Ausente", -1.239, 2, -1.23},  // toward zero
        {"Ausente", 7.9, 0, 7},
        {"Longo", 1.0, 2, 2.5678},      // the value read is not cut
    };
    for (const auto& k : cases)
        EXPECT_DOUBLE_EQ(c.ReadDec(k.name, k.def, k.decimals), k.expected)
            << k.name << " " << k.def;
    // Range overload: the bounds are cut as well (9.999 to 9.99 puts 9.995 outside).
    c.values["Borda"] = "9.995";
    EXPECT_DOUBLE_EQ(c.ReadDec("Borda", 5.555, 0, 9.999, 2), 5.55);
    EXPECT_DOUBLE_EQ(c.ReadDec("Borda", 5.555, 0, 10, 2), 9.995);

    c.WriteDec("W", 2.999, 2);
    EXPECT_EQ(c.values["W"], "2.99");
}

TEST(KaConfig, DatesAndTimesRoundTripThroughTheirText) {
    MemoryConfig c;
    TDateTime moment = EncodeDateTime(2024, 3, 5, 14, 30, 15);
    c.WriteDateTime("Momento", moment);
    EXPECT_EQ(c.values["Momento"], "05/03/2024 14:30:15");
    EXPECT_DOUBLE_EQ(c.ReadDateTime("Momento"), moment);
    EXPECT_DOUBLE_EQ(c.ReadDate("Momento"), EncodeDate(2024, 3, 5));
    EXPECT_NEAR(c.ReadTime("Momento"), EncodeTime(14, 30, 15), 1e-9);

    c.WriteDate("Dia", moment);
    EXPECT_EQ(c.values["Dia"], "05/03/2024");
    c.WriteTime("Hora", moment);
    EXPECT_NEAR(c.ReadTime("Hora"), EncodeTime(14, 30, 15), 1e-9);
    EXPECT_DOUBLE_EQ(c.ReadDate("Hora"), 0);

    TDateTime def = EncodeDateTime(2020, 1, 2, 3, 4, 5);
    c.values["Ruim"] = "31/02/2024";
    EXPECT_DOUBLE_EQ(c.ReadDateTime("Ruim", def), def);
    EXPECT_DOUBLE_EQ(c.ReadDateTime("Ausente", def), def);
    EXPECT_DOUBLE_EQ(c.ReadDate("Ausente", def), EncodeDate(2020, 1, 2));
    EXPECT_NEAR(c.ReadTime("Ausente", def), EncodeTime(3, 4, 5), 1e-9);

    // Ranges compare the same part of the value, the default and the bounds.
    TDateTime lo = EncodeDate(2024, 1, 1), hi = EncodeDateTime(2024, 3, 4, 23, 0, 0);
    EXPECT_DOUBLE_EQ(c.ReadDateTime("Momento", lo, lo, hi), lo);
    EXPECT_DOUBLE_EQ(c.ReadDate("Momento", def, lo, hi), lo);  // default outside: minimum
    EXPECT_DOUBLE_EQ(c.ReadDate("Momento", lo, lo, TDateTime(EncodeDate(2024, 3, 5) + 0.5)),
                     EncodeDate(2024, 3, 5));
    EXPECT_NEAR(c.ReadTime("Momento", EncodeTime(8, 0, 0), EncodeTime(6, 0, 0),
                           EncodeTime(12, 0, 0)),
                EncodeTime(8, 0, 0), 1e-9);
}

TEST(KaConfig, BooleansAreIntegersOfTheirLowestByte) {
    MemoryConfig c;
    c.values = {{"Um", "1"}, {"Dois", "2"}, {"Zero", "0"}, {"X256", "256"}, {"X257", "257"},
                {"Texto", "sim"}};
    struct Case {
        const char* name;
        bool def, expected;
    } cases[] = {
        {"Um", false, true},    {"Dois", false, true},  {"Zero", true, false},
        {"X256", true, false},  {"X257", false, true},  {"Texto", true, true},
        {"Texto", false, false}, {"Ausente", true, true},
    };
    for (const auto& k : cases) EXPECT_EQ(c.ReadBool(k.name, k.def), k.expected) << k.name;
    c.WriteBool("Sim", true);
    c.WriteBool("Nao", false);
    EXPECT_EQ(c.values["Sim"], "1");
    EXPECT_EQ(c.values["Nao"], "0");
}

TEST(KaConfig, WithoutAStoreOnlyTheEventsAnswer) {
    TKaConfig c;
    EXPECT_EQ(c.ReadString("Nome", "padrao"), "padrao");
    EXPECT_EQ(c.ReadInteger("Numero", 4), 4);
    c.WriteString("Nada", "x");  // no handler: nothing happens

    std::map<std::string, std::string> written;
    std::string seenDefault;
    c.OnRead = [&](const TKaConfig& sender, const std::string& name, const std::string& def,
                   std::string& value) {
        EXPECT_EQ(&sender, &c);
        seenDefault = def;
        if (name == "Numero") value = "11";
    };
    c.OnWrite = [&](TKaConfig&, const std::string& name, const std::string& value) {
        written[name] = value;
    };
    EXPECT_EQ(c.ReadInteger("Numero", 4), 11);
    EXPECT_EQ(seenDefault, "4");
    EXPECT_EQ(c.ReadString("Outro", "d"), "d");
    c.WriteBool("Flag", true);
    EXPECT_EQ(written["Flag"], "1");
}

}  // namespace
