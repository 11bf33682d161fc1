// Tests of the password scrambler: round trips, lengths, the stored form of known clear
// texts with the default key (stored INI values and `Usuarios` rows depend on it), the
// tolerant decoding and the key setting.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/KaScrambler.h"
#include "platform/core/Exception.h"

TEST(KaScrambler, RoundTripAndLengths) {
    struct Case {
        std::string clear;
        size_t scrambledLength;
    } cases[] = {
        {"", 0}, {"a", 2}, {"ab", 3}, {"abc", 4}, {"abcd", 6},
        {"Senha@2024", 14},
        {"ação", 6},  // four CP1252 bytes, not six UTF-8 ones
        {std::string(300, 'x'), 400},
    };
    for (const auto& c : cases) {
        std::string scrambled = CodificarSenha(c.clear);
        EXPECT_EQ(scrambled.size(), c.scrambledLength) << c.clear;
        EXPECT_EQ(scrambled.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
                  std::string::npos)
            << c.clear;
        EXPECT_EQ(DecodificarSenha(scrambled), c.clear) << c.clear;
    }
    // Printable ASCII and the CP1252 letters beyond ASCII survive.
    std::string all;
    for (int b = 0x20; b <= 0x7E; ++b) all += char(b);
    all += "€ŠšŒœŽžŸ¡¿ÀÿÇçÑñ";
    EXPECT_EQ(DecodificarSenha(CodificarSenha(all)), all);
    // A character without a CP1252 byte is stored as '?'.
    EXPECT_EQ(DecodificarSenha(CodificarSenha("łódź")), "?ód?");
}

TEST(KaScrambler, KnownStoredTextsWithTheDefaultKey) {
    ASSERT_EQ(ScramblerKey{}, (ScramblerKey{14973, 27429, 7993}));
    const ScramblerKey key{};
    struct Case {
        const char* clear;
        const char* stored;
    } cases[] = {
        {"a", "bB"},
        {"abc", "bp41"},
        {"abcd", "bp41VD"},
        {"Senha@2024", "pFaznzYnRttboD"},
        {"ação", "b9g2oB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CodificarSenha(c.clear, key), c.stored) << c.clear;
        EXPECT_EQ(DecodificarSenha(c.stored, key), c.clear) << c.stored;
    }
}

TEST(KaScrambler, DecodingIsTolerant) {
    const ScramblerKey key{};
    // A lone fifth character carries no whole byte.
    EXPECT_EQ(DecodificarSenha("bp41Q", key), DecodificarSenha("bp41", key));
    EXPECT_EQ(DecodificarSenha("bp41Q", key), "abc");
    EXPECT_EQ(DecodificarSenha("Q", key), "");
    // Characters outside the alphabet count as 'A' (value 0).
    EXPECT_EQ(DecodificarSenha("b*41", key), DecodificarSenha("bA41", key));
    EXPECT_EQ(DecodificarSenha("", key), "");
}

TEST(KaScrambler, KeyIsASetting) {
    EXPECT_EQ(ScramblerKey::Parse("1,2,3"), (ScramblerKey{1, 2, 3}));
    EXPECT_EQ(ScramblerKey::Parse(" 65535 , 0 ,7 "), (ScramblerKey{65535, 0, 7}));
    for (const char* bad : {"", "1,2", "1,2,3,4", "a,b,c", "65536,1,1", "-1,2,3", "1;2;3", "1,,3"})
        EXPECT_THROW(ScramblerKey::Parse(bad), platform::Exception) << bad;

    ::setenv("VELUMAR_SCRAMBLER_KEY", "100,200,300", 1);
    EXPECT_EQ(ScramblerKey::FromEnvironment(), (ScramblerKey{100, 200, 300}));
    ::unsetenv("VELUMAR_SCRAMBLER_KEY");
    EXPECT_EQ(ScramblerKey::FromEnvironment(), ScramblerKey{});

    // Another key gives another stored text, and only that key reads it back.
    const ScramblerKey other{100, 200, 300};
    std::string stored = CodificarSenha("Senha@2024", other);
    EXPECT_NE(stored, CodificarSenha("Senha@2024", ScramblerKey{}));
    EXPECT_EQ(DecodificarSenha(stored, other), "Senha@2024");
    EXPECT_NE(DecodificarSenha(stored, ScramblerKey{}), "Senha@2024");
}
