// Text: character (not byte) counts and cuts, Portuguese casing of accented letters,
// damaged UTF-8, the CP1252 and UTF-16LE byte forms, trimming and splitting.
#include <gtest/gtest.h>

#include "platform/core/Text.h"

namespace platform {
namespace {

TEST(Text, CountsAndCutsCharacters) {
    EXPECT_EQ(CharLength("ação"), 4u);
    EXPECT_EQ(CharLength(""), 0u);
    EXPECT_EQ(CharLength("€😀a"), 3u);
    // Positions start at 0 and both numbers count characters: "ação" is 6 bytes, and 1, 2 selects
    // the second and third letters. A start at or beyond the end gives an empty text, and a count
    // that is too large stops at the end.
    EXPECT_EQ(CharSubstr("ação", 1, 2), "çã");
    EXPECT_EQ(CharSubstr("ação", 3), "o");
    EXPECT_EQ(CharSubstr("ação", 4), "");
    EXPECT_EQ(CharSubstr("ação", 9, 2), "");
    EXPECT_EQ(CharSubstr("ação", 2, 99), "ão");
    EXPECT_EQ(CharSubstr("😀x", 0, 1), "😀");
}

TEST(Text, DamagedUtf8ReadsAsReplacementCharacters) {
    // Bytes that form no valid sequence are replaced one by one, so the three bytes of an encoded
    // surrogate give three U+FFFD. A valid byte after a broken start is kept, as the "(" shows.
    // The literal "\xFF" "b" is split because b is a hexadecimal digit and would otherwise join
    // the escape.
    const struct {
        std::string text;
        std::u32string cps;
    } cases[] = {
        {"a\xFF" "b", U"a\uFFFDb"},
        {"\xC3", U"\uFFFD"},                 // cut two-byte sequence
        {"\xC3(", U"\uFFFD("},
        {"\xC0\xAF", U"\uFFFD\uFFFD"},       // overlong '/'
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // surrogate
        {"\xE2\x82\xAC", U"\u20AC"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8Decode(c.text), c.cps);
        EXPECT_EQ(CharLength(c.text), c.cps.size());
    }
    EXPECT_EQ(Utf8Encode(U"aç€😀"), "aç€😀");
    // A lone surrogate has no UTF-8 form; the three bytes expected are those of U+FFFD.
    EXPECT_EQ(Utf8Encode(char32_t(0xD800)), "\xEF\xBF\xBD");
}

TEST(Text, UpperAndLowerCaseOfLatinLetters) {
    // Rows are checked in both directions, so a pair belongs here only if it is reversible.
    const struct {
        const char* lower;
        const char* upper;
    } cases[] = {
        {"ação", "AÇÃO"},
        {"áéíóú âêô àü ñ õ", "ÁÉÍÓÚ ÂÊÔ ÀÜ Ñ Õ"},
        {"ÿ", "Ÿ"},
        {"łžőčšđ", "ŁŽŐČŠĐ"},
        {"são paulo 123", "SÃO PAULO 123"},
        {"ß×÷µ", "ß×÷µ"},  // no single upper letter, or not a letter
        {"漢字", "漢字"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpperCase(c.lower), c.upper) << c.lower;
        EXPECT_EQ(LowerCase(c.upper), c.lower) << c.upper;
    }
    EXPECT_EQ(UpperChar(0x131), U'I');
    EXPECT_EQ(LowerChar(0x130), U'i');
    EXPECT_TRUE(SameText("ação", "AÇÃO"));
    EXPECT_TRUE(SameText("", ""));
    EXPECT_FALSE(SameText("Sim", "S"));
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_GT(CompareText("ab", "A"), 0);
    EXPECT_LT(CompareText("a", "AB"), 0);
    EXPECT_EQ(CompareText("Éclair", "éCLAIR"), 0);
    // Plain ASCII compares as the folded code points do: upper case, so "_" sorts after
    // letters; a letter whose upper case is ASCII still equals it; order across ASCII and
    // accented letters follows the code points.
    const struct {
        const char* a;
        const char* b;
        int sinal;
    } ordem[] = {
        {"_", "a", 1}, {"[", "b", 1}, {"Passagem_Id", "PASSAGEM_ID", 0}, {"Passagem_Id", "PassagemId", 1},
        {"ſim", "SIM", 0}, {"ıd", "ID", 0}, {"Z", "é", -1}, {"oé", "OÉx", -1}, {"Ação_1", "AÇÃO_2", -1},
    };
    for (const auto& c : ordem) {
        const int r = CompareText(c.a, c.b);
        // Just the sign is compared, so CompareText is free to return any magnitude.
        EXPECT_EQ((r > 0) - (r < 0), c.sinal) << c.a << " / " << c.b;
        EXPECT_EQ(SameText(c.a, c.b), c.sinal == 0) << c.a << " / " << c.b;
    }
}

TEST(Text, Cp1252) {
    // All 256 byte values must survive the round trip, including 0 and the five that CP1252 leaves
    // unassigned.
    std::string all;
    for (int b = 0; b < 256; ++b) all += char(b);
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
    EXPECT_EQ(Utf8ToCp1252("ação €"), "a\xE7\xE3o \x80");
    EXPECT_EQ(Utf8ToCp1252("“x” – Š"), "\x93x\x94 \x96 \x8A");
    // One '?' stands for a whole character: the four bytes of the emoji give a single mark.
    EXPECT_EQ(Utf8ToCp1252("漢a😀"), "?a?");
    EXPECT_EQ(Cp1252ToUtf8("\xC7\x80\x9F"), "Ç€Ÿ");
}

TEST(Text, Utf16LeBytes) {
    // The length is passed because the expected bytes contain zeros, where a plain literal would
    // end.
    EXPECT_EQ(Utf8ToUtf16LeBytes("aé"), std::string("a\0\xE9\0", 4));
    EXPECT_EQ(Utf8ToUtf16LeBytes("€"), std::string("\xAC\x20", 2));
    // U+1F600 lies above U+FFFF and becomes the pair D83D DE00, low byte first.
    EXPECT_EQ(Utf8ToUtf16LeBytes("😀"), std::string("\x3D\xD8\x00\xDE", 4));
    EXPECT_EQ(Utf8ToUtf16LeBytes(""), "");
}

TEST(Text, TrimAndSplit) {
    EXPECT_EQ(Trim("\t a b \r\n"), "a b");
    EXPECT_EQ(TrimLeft("  a "), "a ");
    // Control characters such as \x01 are trimmed like blanks.
    EXPECT_EQ(TrimRight("  a \x01"), "  a");
    EXPECT_EQ(Trim(" \t "), "");
    EXPECT_EQ(Trim(" ção "), "ção");

    using V = std::vector<std::string>;
    // A text with n separators gives n + 1 pieces, empty ones included. The parentheses around
    // V{...} keep the macro from splitting its arguments at the commas.
    EXPECT_EQ(SplitString("a;;b", ";"), (V{"a", "", "b"}));
    EXPECT_EQ(SplitString("", ";"), (V{""}));
    EXPECT_EQ(SplitString("a;", ";"), (V{"a", ""}));
    EXPECT_EQ(SplitString("1=>2=>3", "=>"), (V{"1", "2", "3"}));
    EXPECT_EQ(SplitString("abc", ""), (V{"abc"}));
}

}  // namespace
}  // namespace platform
