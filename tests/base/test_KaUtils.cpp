// Tests of the text, date and SQL-literal routines: the edge rules other units rely on
// (cutting keeps the first characters, widths and positions count characters not bytes,
// the loose comma list, token splitting, SQL literals).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>

#include "base/KaUtils.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"
#include "support/TestDb.h"

using platform::EncodeDate;
using platform::EncodeDateTime;
using platform::TDateTime;

namespace {

// The call is kept as a function and runs in RunTextCases, not while the table is built, so the
// cases before one that throws have already been compared.
struct TextCase {
    const char* name;
    std::function<std::string()> call;
    std::string expected;
};

void RunTextCases(const std::vector<TextCase>& cases) {
    for (const auto& c : cases) EXPECT_EQ(c.call(), c.expected) << c.name;
}

}  // namespace

TEST(KaUtils, FixedWidthFieldsCutToTheFirstCharactersAndCountCharacters) {
    // Too long a text keeps its first characters on both sides, PadLeft included, so a number that
    // does not fit loses its last digits: 123456 at width 4 gives "1234". The fill goes in front
    // of the whole text, sign included, and -5 at width 4 becomes "00-5". A width of zero or less
    // gives an empty text. Widths count characters, so "ação" with its six bytes still gets two
    // fill characters at width 6.
    RunTextCases({
        {"PadLeft cut keeps the left part", [] { return PadLeft("ABCDEF", 4, U'0'); }, "ABCD"},
        {"PadLeft fills on the left", [] { return PadLeft("7", 3, U' '); }, "  7"},
        {"PadLeft counts characters", [] { return PadLeft("ação", 6, U'*'); }, "**ação"},
        {"PadLeft cuts characters", [] { return PadLeft("ação", 3, U'x'); }, "açã"},
        {"PadLeft multi-byte fill", [] { return PadLeft("a", 3, U'ç'); }, "çça"},
        {"PadLeft width 0", [] { return PadLeft("abc", 0, U'0'); }, ""},
        {"PadLeft negative width", [] { return PadLeft("abc", -2, U'0'); }, ""},
        {"PadLeft exact width", [] { return PadLeft("abc", 3, U'0'); }, "abc"},
        {"PadRight cut", [] { return PadRight("ABCDEF", 4, U' '); }, "ABCD"},
        {"PadRight fills on the right", [] { return PadRight("é", 3, U'.'); }, "é.."},
        {"PadRight negative width", [] { return PadRight("é", -1, U'.'); }, ""},
        {"PadZeros", [] { return PadZeros("12", 5); }, "00012"},
        {"PadZerosInt", [] { return PadZerosInt(42, 5); }, "00042"},
        {"PadZerosInt keeps the first digits", [] { return PadZerosInt(123456, 4); }, "1234"},
        {"PadZerosInt pads the sign like a digit", [] { return PadZerosInt(-5, 4); }, "00-5"},
        {"PadZerosInt width is 8-bit (260 is 4)", [] { return PadZerosInt(7, 260); }, "0007"},
        {"PadZerosInt width 256 is 0", [] { return PadZerosInt(7, 256); }, ""},
        {"PadZerosInt64", [] { return PadZerosInt64(9876543210123LL, 15); }, "009876543210123"},
        {"PadZerosInt64 cut", [] { return PadZerosInt64(9876543210123LL, 3); }, "987"},
        {"Spaces", [] { return Spaces(3); }, "   "},
        {"Spaces negative", [] { return Spaces(-1); }, ""},
        {"RepeatChar multi-byte", [] { return RepeatChar(U'ã', 2); }, "ãã"},
        {"RepeatChar zero", [] { return RepeatChar(U'x', 0); }, ""},
        {"RightChars", [] { return RightChars("ação", 2); }, "ão"},
        {"RightChars longer than text", [] { return RightChars("abc", 5); }, "abc"},
        {"RightChars zero", [] { return RightChars("abc", 0); }, ""},
        {"LeftChars", [] { return LeftChars("ação", 3); }, "açã"},
        {"LeftChars longer than text", [] { return LeftChars("ab", 9); }, "ab"},
        {"LeftChars negative", [] { return LeftChars("ab", -1); }, ""},
        {"TrimStr blanks and controls", [] { return TrimStr(" \t\r\nação \x01"); }, "ação"},
    });
}

TEST(KaUtils, TextBuildingAndReplacing) {
    // ReplaceAt counts positions from 1 and in characters: in "ação", position 2 with count 2
    // removes "çã" and leaves "aco". A position outside the text changes nothing, while a count
    // that runs past the end only removes what is there. The replacing routines go on after the
    // inserted text, so replacing "a" with "aa" ends. When the separator is absent, TextBefore
    // returns the whole text and TextAfter an empty one.
    RunTextCases({
        {"TextBefore", [] { return TextBefore("chave=valor=x", U'='); }, "chave"},
        {"TextBefore absent", [] { return TextBefore("chave", U'='); }, "chave"},
        {"TextBefore multi-byte", [] { return TextBefore("açãoç", U'ã'); }, "aç"},
        {"TextAfter", [] { return TextAfter("chave=valor=x", U'='); }, "valor=x"},
        {"TextAfter absent", [] { return TextAfter("chave", U'='); }, ""},
        {"AppendSeparated to empty", [] { return AppendSeparated("", ";", "a"); }, "a"},
        {"AppendSeparated empty addition", [] { return AppendSeparated("a", ";", ""); }, "a"},
        {"AppendSeparated builds a list",
         [] { return AppendSeparated(AppendSeparated("", ";", "1=10,50"), ";", "2=12,00"); },
         "1=10,50;2=12,00"},
        {"ReplaceAll never rescans", [] { return ReplaceAll("aaa", "a", "aa"); }, "aaaaaa"},
        {"ReplaceAll case-sensitive", [] { return ReplaceAll("aAa", "a", "x"); }, "xAx"},
        {"ReplaceAll empty old", [] { return ReplaceAll("abc", "", "x"); }, "abc"},
        {"ReplaceAll to nothing", [] { return ReplaceAll("a'b'c", "'", ""); }, "abc"},
        {"ReplaceAllIgnoreCase accents",
         [] { return ReplaceAllIgnoreCase("Ação e AÇÃO!", "ação", "x"); }, "x e x!"},
        {"ReplaceAllIgnoreCase keeps the rest's bytes",
         [] { return ReplaceAllIgnoreCase("éAé", "a", "bb"); }, "ébbé"},
        {"ReplaceAllIgnoreCase never rescans", [] { return ReplaceAllIgnoreCase("Aa", "a", "AA"); },
         "AAAA"},
        {"ReplaceAt", [] { return ReplaceAt("abcdef", 3, 2, "XY"); }, "abXYef"},
        {"ReplaceAt position 0", [] { return ReplaceAt("abcdef", 0, 2, "XY"); }, "abcdef"},
        {"ReplaceAt past the end", [] { return ReplaceAt("abcdef", 7, 2, "XY"); }, "abcdef"},
        {"ReplaceAt last character", [] { return ReplaceAt("abcdef", 6, 1, "Z"); }, "abcdeZ"},
        {"ReplaceAt count beyond the end", [] { return ReplaceAt("abcdef", 5, 10, "Z"); }, "abcdZ"},
        {"ReplaceAt count 0 inserts", [] { return ReplaceAt("abc", 2, 0, "-"); }, "a-bc"},
        {"ReplaceAt counts characters", [] { return ReplaceAt("ação", 2, 2, "c"); }, "aco"},
        {"StrToHex", [] { return StrToHex(std::string("\x01\xAB\xFF\x00", 4)); }, "01ABFF00"},
        {"StrToHex empty", [] { return StrToHex(""); }, ""},
    });
}

TEST(KaUtils, DocumentTextCleaning) {
    // Special characters become one blank each and are not removed, so the number of characters
    // stays the same. In the last case RemoveAccents folds the letters and blanks º and the slash
    // but keeps ª, which RemoveSpecialChars then blanks. That is why "Nº 1ª" ends as "N  1 " with
    // two blanks after the N.
    RunTextCases({
        {"RemoveAccents folds letters",
         [] { return RemoveAccents("ÀÁÂÃÄÅÇÈÉÊËÌÍÎÏÑÒÓÔÕÖÙÚÛÜÝŸàáâãäåçèéêëìíîïñòóôõöùúûüýÿ"); },
         "AAAAAACEEEEIIIINOOOOOUUUUYYaaaaaaceeeeiiiinooooouuuuyy"},
        {"RemoveAccents keeps the other Latin-1 letters",
         [] { return RemoveAccents("ÆÐ×ØÞßæðøþ÷ª"); }, "ÆÐ×ØÞßæðøþ÷ª"},
        {"RemoveAccents blanks special characters",
         [] { return RemoveAccents("a/b?c\\d|e°fºgƒh"); }, "a b c d e f g h"},
        {"RemoveSpecialChars blanks ª too, keeps accents",
         [] { return RemoveSpecialChars("ª/São?|°ºƒ\\"); }, "  São      "},
        {"StripAccents folds without blanking", [] { return StripAccents("São/Ç?ª"); }, "Sao/C?ª"},
        {"BP-e order: accents then specials",
         [] { return RemoveSpecialChars(RemoveAccents("Nº 1ª Classe/São João")); },
         "N  1  Classe Sao Joao"},
    });
}

TEST(KaUtils, CharacterClassesAndMembership) {
    // An empty text is not a number, so a caller needs no separate test for emptiness before
    // converting.
    EXPECT_FALSE(IsDigits(""));
    EXPECT_TRUE(IsDigits("0123"));
    EXPECT_FALSE(IsDigits("12a"));
    EXPECT_FALSE(IsDigits("１２"));  // full-width digits are not digits
    EXPECT_EQ(DigitsOnly("123.456.789-09"), "12345678909");
    EXPECT_EQ(DigitsOnly("(11) 9 8888-7777"), "11988887777");
    EXPECT_EQ(DigitsOnly("abc"), "");
    EXPECT_EQ(CountChar(U'ç', "açúcar ç"), 2);
    EXPECT_EQ(CountChar(U'a', ""), 0);

    EXPECT_TRUE(IsOneOf("S", {"S", "N"}));
    EXPECT_FALSE(IsOneOf("s", {"S", "N"}));
    EXPECT_FALSE(IsOneOf("S", {}));
    EXPECT_TRUE(IsOneOfIgnoreCase("ação", {"X", "AÇÃO"}));
    // The whole text must match, so "Sim" is not found through its first letter.
    EXPECT_FALSE(IsOneOfIgnoreCase("Sim", {"S"}));
    // The vector overload compares texts, not numbers, so "3" does not match "03".
    std::vector<std::string> list{"01", "03"};
    EXPECT_TRUE(IsOneOf("03", list));
    EXPECT_FALSE(IsOneOf("3", list));
    EXPECT_TRUE(IsOneOfIgnoreCase("é", std::vector<std::string>{"É"}));
}

TEST(KaUtils, CommaListIsReadLoosely) {
    // An item ends at a comma or a blank, so a value with a blank inside has to be quoted, and a
    // doubled quote inside quotes stands for one. A text ending in a comma has a last empty item,
    // but an empty list has no items at all, so an empty value is found in "1," and not in "".
    struct Case {
        const char* text;
        const char* list;
        bool expected;
    } cases[] = {
        {"2", "1, 2,3", true},
        {"2", "1 2,3", true},   // a blank also ends an item
        {"2", "1,22", false},
        {"22", "1,22", true},
        {"x", "  x", true},     // blanks before an item are skipped
        {"a b", "\"a b\",c", true},
        {"a b", "a b,c", false},
        {"a\"b", "\"a\"\"b\"", true},
        {"", "1,,2", true},     // empty item between two commas
        {"", "1,", true},       // a trailing comma closes an empty item
        {"", "", false},
        {"1", "", false},
        {"B", "a,b", false},    // case-sensitive
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsInCommaList(c.text, c.list), c.expected) << c.text << " in " << c.list;
}

TEST(KaUtils, SearchAndComparison) {
    // An empty search text is found nowhere, which differs from StartsWith below, where an empty
    // prefix always matches.
    EXPECT_FALSE(Contains("", "abc"));
    EXPECT_TRUE(Contains("b", "abc"));
    EXPECT_FALSE(Contains("B", "abc"));
    EXPECT_TRUE(ContainsIgnoreCase("ÇÃ", "ação"));
    EXPECT_FALSE(ContainsIgnoreCase("", "abc"));

    // Positions count characters: "ÃO" starts at the 3rd character, the 4th byte.
    EXPECT_EQ(PosIgnoreCase("ÃO", "ação"), 3);
    EXPECT_EQ(PosIgnoreCase("", "abc"), 0);
    EXPECT_EQ(PosIgnoreCase("x", "abc"), 0);
    EXPECT_EQ(PosIgnoreCase("abcd", "abc"), 0);
    // The result counts from the beginning of the text, not from the start position. From 3 in
    // "banana" the next "a" is the 4th character. A start of 0 searches from the beginning and
    // finds position 2, and a start past the end gives 0.
    EXPECT_EQ(PosIgnoreCaseFrom("A", "banana", 3), 4);
    EXPECT_EQ(PosIgnoreCaseFrom("a", "banana", 6), 6);
    EXPECT_EQ(PosIgnoreCaseFrom("a", "banana", 7), 0);
    EXPECT_EQ(PosIgnoreCaseFrom("a", "banana", 0), 2);

    EXPECT_TRUE(EqualsIgnoreCase("ação", "AÇÃO"));
    EXPECT_TRUE(EqualsIgnoreCase("", ""));
    EXPECT_TRUE(EqualsIgnoreCase("s", "S"));
    EXPECT_FALSE(EqualsIgnoreCase("Sim", "S"));
    // Ignoring case does not ignore accents, so "a" and "á" stay different.
    EXPECT_FALSE(EqualsIgnoreCase("a", "á"));

    EXPECT_TRUE(StartsWith("Remote error", "Remote"));
    EXPECT_FALSE(StartsWith("Remote error", "remote"));
    EXPECT_TRUE(StartsWith("Remote error", "remote", true));
    EXPECT_TRUE(StartsWith("ÉPOCA", "épo", true));
    EXPECT_TRUE(StartsWith("", ""));
    EXPECT_TRUE(StartsWith("abc", ""));
    EXPECT_FALSE(StartsWith("ab", "abc", true));
}

TEST(KaUtils, NextTokenWalksThroughAText) {
    // The token starts with a value so that the last check can tell "left alone" from "set to
    // empty".
    std::string text = "a;b", token = "previous";
    ASSERT_TRUE(NextToken(text, token, ";"));
    EXPECT_EQ(token, "a");
    // The delimiter is removed together with the token, so the rest can go straight into the next
    // call.
    EXPECT_EQ(text, "b");
    ASSERT_TRUE(NextToken(text, token, ";"));
    EXPECT_EQ(token, "b");
    EXPECT_EQ(text, "");
    // False comes only once the text is used up, which is the condition that ends a loop over
    // tokens.
    EXPECT_FALSE(NextToken(text, token, ";"));
    EXPECT_EQ(token, "b");  // unchanged when the text is empty

    text = "C:\\dir;x";
    // Each character of the last argument is a delimiter by itself, and the one that comes first
    // in the text cuts. Here that is the backslash, and the semicolon stays in the rest.
    ASSERT_TRUE(NextToken(text, token, "\\;"));
    EXPECT_EQ(token, "C:");
    EXPECT_EQ(text, "dir;x");

    text = ";x";  // a delimiter in front gives an empty token
    // The call still succeeds with an empty token, so a loop must look at the returned value and
    // not at the token.
    ASSERT_TRUE(NextTokenByChar(text, token, U';'));
    EXPECT_EQ(token, "");
    EXPECT_EQ(text, "x");

    text = "xçy";  // a Latin-1 delimiter counts
    ASSERT_TRUE(NextTokenByChar(text, token, U'ç'));
    EXPECT_EQ(token, "x");
    EXPECT_EQ(text, "y");

    text = "a€b";  // a delimiter above U+00FF never counts
    // With no usable delimiter the whole text becomes the token and nothing is left.
    ASSERT_TRUE(NextToken(text, token, "€"));
    EXPECT_EQ(token, "a€b");
    EXPECT_EQ(text, "");
}

TEST(KaUtils, IsoDatesAndDateParts) {
    EXPECT_EQ(IsoStrToDate("2024-03-05").Value, EncodeDate(2024, 3, 5).Value);
    // Other separators are accepted and whatever follows the day is ignored, the time included.
    EXPECT_EQ(IsoStrToDate("2024/03/05 10:00").Value, EncodeDate(2024, 3, 5).Value);
    // There are two kinds of failure: a date that can be read but does not exist raises
    // EDateEncodeError, and a text that cannot be read as a date raises EConvertError.
    EXPECT_THROW(IsoStrToDate("2024-13-01"), platform::EDateEncodeError);
    EXPECT_THROW(IsoStrToDate("2023-02-29"), platform::EDateEncodeError);
    EXPECT_THROW(IsoStrToDate("20x4-01-01"), platform::EConvertError);
    EXPECT_THROW(IsoStrToDate("2024-1"), platform::EConvertError);
    EXPECT_THROW(IsoStrToDate(""), platform::EConvertError);

    // Only whole years count, and the time of day is ignored: 23:00 to 01:00 on the same day 30
    // years later is still 30. Someone born on 29 February has not completed the year on 28
    // February of a common year, only on 1 March.
    struct Age {
        TDateTime a, b;
        int years;
    } ages[] = {
        {EncodeDate(2000, 2, 29), EncodeDate(2001, 2, 28), 0},
        {EncodeDate(2000, 2, 29), EncodeDate(2001, 3, 1), 1},
        {EncodeDate(2001, 3, 1), EncodeDate(2000, 2, 29), 1},  // either order
        {EncodeDateTime(1990, 5, 10, 23, 0, 0), EncodeDateTime(2020, 5, 10, 1, 0, 0), 30},
        {EncodeDate(1990, 5, 11), EncodeDate(2020, 5, 10), 29},
        {EncodeDate(2020, 1, 1), EncodeDate(2020, 1, 1), 0},
    };
    for (const auto& c : ages) EXPECT_EQ(AgeInYears(c.a, c.b), c.years) << c.a.Value << " " << c.b.Value;

    // 1500 minutes are 1440 + 60, one day and one hour. Minutes beyond a day must carry into the
    // date and not be lost.
    auto parts = platform::DecodeDateTime(MinutesToTime(1500));
    EXPECT_EQ(parts.Day, 31);  // one day after 1899-12-30
    EXPECT_EQ(parts.Hour, 1);
    EXPECT_EQ(parts.Minute, 0);
    parts = platform::DecodeDateTime(MinutesToTime(90));
    EXPECT_EQ(parts.Hour, 1);
    EXPECT_EQ(parts.Minute, 30);

    // The last second of the year lies very close to the next whole day, so a routine that rounded
    // instead of cutting would answer 1 January 2025.
    TDateTime d = EncodeDateTime(2024, 12, 31, 23, 59, 59);
    EXPECT_EQ(DayOfDate(d), 31);
    EXPECT_EQ(MonthOfDate(d), 12);
    EXPECT_EQ(YearOfDate(d), 2024);
}

TEST(KaUtils, SqlLiterals) {
    TDateTime dt = EncodeDateTime(2024, 3, 5, 13, 4, 5);
    // Only the exact value 0 becomes NULL. 0.25 is six o'clock on day 0, so it is written as a
    // date, while the plain SqlDate writes even 0 as 1899-12-30. The lambdas refer to the local
    // dt, which is still alive because they run inside this call.
    RunTextCases({
        {"SqlDate quoted", [&] { return SqlDate(dt, true); }, "'2024-03-05'"},
        {"SqlDate bare", [&] { return SqlDate(dt, false); }, "2024-03-05"},
        {"SqlDate of 0", [] { return SqlDate(TDateTime(0), true); }, "'1899-12-30'"},
        {"SqlTime", [&] { return SqlTime(dt, false); }, "13:04:05"},
        {"SqlTime quoted", [&] { return SqlTime(dt, true); }, "'13:04:05'"},
        {"SqlDateTime", [&] { return SqlDateTime(dt, true); }, "'2024-03-05 13:04:05'"},
        {"SqlDateOrNull of 0", [] { return SqlDateOrNull(TDateTime(0)); }, "NULL"},
        {"SqlDateOrNull of a time on day 0", [] { return SqlDateOrNull(TDateTime(0.25)); },
         "'1899-12-30'"},
        {"SqlDateOrNull drops the time", [&] { return SqlDateOrNull(dt); }, "'2024-03-05'"},
        {"SqlDateOrNull pads the year", [] { return SqlDateOrNull(EncodeDate(987, 1, 2)); },
         "'0987-01-02'"},
        {"QuotedStr doubles quotes", [] { return QuotedStr("O'Brien's"); }, "'O''Brien''s'"},
        {"QuotedStr empty", [] { return QuotedStr(""); }, "''"},
        {"QuotedStr leaves backslashes", [] { return QuotedStr("a\\'b"); }, "'a\\''b'"},
        {"QuotedStr UTF-8", [] { return QuotedStr("São João"); }, "'São João'"},
    });
    // The length of 3 keeps the zero byte in the string, which would otherwise end after "a". Such
    // a text is refused with an exception and not quoted.
    EXPECT_THROW(QuotedStr(std::string("a\0b", 3)), platform::Exception);
}

// On the real server, with the session settings every connection makes, a quoted text
// reads back as itself: quote doubling is the whole escape, backslashes included.
using velumar::test::DbTest;

TEST_F(DbTest, QuotedStrIsACompleteEscapeOnTheServer) {
    // Several texts end in a backslash or have one before a quote. If the server took the
    // backslash as an escape, the literal for a single backslash would lose its closing quote and
    // the query would fail.
    const std::string texts[] = {
        "O'Brien", "'", "''", "\\", "a\\'b", "\\'; DROP TABLE x; -- ", "fim\\",
        "\"aspas\"", "linha\r\nnova\ttab", "São João – ç €", "\\0\\n\\Z%_",
    };
    for (const auto& text : texts) {
        platform::Query q(db.get());
        // The literal goes into the statement text itself, not into a parameter, so the server's
        // own parser has to read it back.
        q.Open("SELECT " + QuotedStr(text) + " AS V");
        EXPECT_EQ(q.FieldByName("V").AsString(), text) << text;
    }
}

TEST(KaUtils, InstanceFolderAndAccount) {
    // On Linux this link names the running executable. parent_path returns the folder without a
    // final slash, which is added because ExeFolder always ends with one here.
    std::string exeDir = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
    EXPECT_EQ(ExeFolder(), exeDir);
    SetExeFolder("/srv/velumar/porta211");
    EXPECT_EQ(ExeFolder(), "/srv/velumar/porta211/");
    // A slash already present is not doubled, so callers can append a file name in both cases.
    SetExeFolder("/srv/velumar/");
    EXPECT_EQ(ExeFolder(), "/srv/velumar/");
    // The folder set above is kept between calls, so the test puts it back for the tests that run
    // after it in the same process.
    SetExeFolder("");  // back to the executable's folder
    EXPECT_EQ(ExeFolder(), exeDir);

    EXPECT_FALSE(WindowsUserName().empty());
}
