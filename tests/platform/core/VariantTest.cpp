// Variant: value semantics of arrays, the conversion rules between kinds with the
// system's formats, equality across numeric kinds, and the small misc core pieces
// (settings value, field type names, log sink).
#include <gtest/gtest.h>

#include <atomic>
#include <boost/json.hpp>
#include <iomanip>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/FieldType.h"
#include "platform/core/FormatSettings.h"
#include "platform/core/LogSink.h"
#include "platform/core/Variant.h"

namespace platform {
namespace {

TEST(Variant, CopiesOfArraysAreIndependent) {
    // The nested array makes a shallow copy visible: if b shared its inner elements with a, the
    // change two levels down would show up in a as well.
    Variant a = VarArrayOf({1, "x", VarArrayOf({2, 3})});
    Variant b = a;
    b.AsArray()[0] = 99;
    b.AsArray()[2].AsArray()[1] = "changed";
    EXPECT_EQ(a.AsArray()[0].AsInteger(), 1);
    EXPECT_EQ(a.AsArray()[2].AsArray()[1].AsInteger(), 3);

    // Assignment to an existing value is checked apart from copy construction, this time by
    // changing the source after the copy.
    Variant c;
    c = a;
    a.AsArray().push_back(5);
    EXPECT_EQ(c.AsArray().size(), 3u);
    EXPECT_EQ(a.AsArray().size(), 4u);

    Variant moved = std::move(c);
    EXPECT_EQ(moved.AsArray().size(), 3u);
    EXPECT_EQ(moved, VarArrayOf({1, "x", VarArrayOf({2, 3})}));
}

// The constructor argument decides the kind. Null and Unassigned are different kinds, yet both
// count as empty; a zero is a value and does not.
TEST(Variant, KindsAndSize) {
    EXPECT_EQ(Variant().Type(), VarType::Unassigned);
    EXPECT_EQ(Variant::Null().Type(), VarType::Null);
    EXPECT_EQ(Variant(true).Type(), VarType::Boolean);
    EXPECT_EQ(Variant(5u).Type(), VarType::Integer);
    EXPECT_EQ(Variant(1.5).Type(), VarType::Double);
    EXPECT_EQ(Variant(Currency(1)).Type(), VarType::Currency);
    EXPECT_EQ(Variant(TDateTime(1)).Type(), VarType::Date);
    EXPECT_EQ(Variant("x").Type(), VarType::String);
    EXPECT_EQ(Variant(Bytes{"\x01"}).Type(), VarType::Bytes);
    EXPECT_TRUE(Variant::Null().IsEmpty());
    EXPECT_TRUE(Variant().IsEmpty());
    EXPECT_FALSE(Variant(0).IsEmpty());
    // Carried in every dataset row: no bigger than a string and its tag.
    EXPECT_LE(sizeof(Variant), sizeof(std::string) + 8);
}

TEST(Variant, AsString) {
    // A date whose time is midnight prints without a time, and a double prints with fifteen
    // significant digits, so 0.1 + 0.2 reads 0,3.
    const struct {
        Variant v;
        const char* text;
    } cases[] = {
        {Variant(), ""},
        {Variant::Null(), ""},
        {Variant(true), "True"},
        {Variant(false), "False"},
        {Variant(-42), "-42"},
        {Variant(12.5), "12,5"},
        {Variant(0.1 + 0.2), "0,3"},
        {Variant(Currency::FromRaw(15000)), "1,5"},
        {Variant(EncodeDate(2026, 12, 5)), "05/12/2026"},
        {Variant(EncodeDateTime(2026, 12, 5, 9, 7, 3)), "05/12/2026 09:07:03"},
        {Variant("ação"), "ação"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.v.AsString(), c.text);
}

TEST(Variant, NumericConversions) {
    // The integer column rounds halves to the even neighbour, unlike the number formatting: 2.5
    // gives 2 and 3.5 gives 4. Raw -25001 is -2.5001, past the half, and gives -3. The currency
    // column counts ten-thousandths, so the text "1,23456" gives 12345.6, rounded to 12346.
    const struct {
        Variant v;
        int64_t asInt;
        double asFloat;
        int64_t currencyRaw;
    } cases[] = {
        {Variant(), 0, 0, 0},
        {Variant::Null(), 0, 0, 0},
        {Variant(true), 1, 1, 10000},
        {Variant(7), 7, 7, 70000},
        {Variant(2.5), 2, 2.5, 25000},     // integers round half to even
        {Variant(3.5), 4, 3.5, 35000},
        {Variant(-2.5), -2, -2.5, -25000},
        {Variant(0.1 + 0.2), 0, 0.1 + 0.2, 3000},
        {Variant(Currency::FromRaw(25000)), 2, 2.5, 25000},
        {Variant(Currency::FromRaw(35000)), 4, 3.5, 35000},
        {Variant(Currency::FromRaw(-25001)), -3, -2.5001, -25001},
        {Variant("12"), 12, 12, 120000},
        {Variant(" 12,5 "), 12, 12.5, 125000},
        {Variant("1,23456"), 1, 1.23456, 12346},
        {Variant(TDateTime(1.75)), 2, 1.75, 17500},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.v.AsLargeInt(), c.asInt) << c.v.AsString();
        EXPECT_EQ(c.v.AsFloat(), c.asFloat) << c.v.AsString();
        EXPECT_EQ(c.v.AsCurrency().Raw(), c.currencyRaw) << c.v.AsString();
    }
    EXPECT_THROW(Variant("abc").AsInteger(), EConvertError);
    EXPECT_THROW(Variant("12.5").AsFloat(), EConvertError);
    // Values out of range raise instead of wrapping: 3000000000 is above the 32-bit maximum of
    // 2147483647 but fits AsLargeInt, and 1e30 fits neither.
    EXPECT_THROW(Variant(3000000000LL).AsInteger(), Exception);
    EXPECT_EQ(Variant(3000000000LL).AsLargeInt(), 3000000000LL);
    EXPECT_THROW(Variant(1e30).AsLargeInt(), Exception);
}

TEST(Variant, BooleanAndDateConversions) {
    // Words and single letters are matched without regard to case or outer blanks; other texts are
    // read as numbers, where nonzero is true, so "0,0" is false.
    for (const char* t : {"True", "true", "S", "s", "1", "-1", " TRUE "}) EXPECT_TRUE(Variant(t).AsBoolean()) << t;
    for (const char* t : {"False", "N", "n", "0", "0,0"}) EXPECT_FALSE(Variant(t).AsBoolean()) << t;
    EXPECT_THROW(Variant("x").AsBoolean(), EConvertError);
    // An empty text is an error, while Null converts to false.
    EXPECT_THROW(Variant("").AsBoolean(), EConvertError);
    // Raw 1 is 0.0001. Going through an integer would round it to 0 and lose the true.
    EXPECT_TRUE(Variant(Currency::FromRaw(1)).AsBoolean());
    EXPECT_FALSE(Variant::Null().AsBoolean());

    EXPECT_EQ(Variant("05/12/2026 09:07:03").AsDateTime().Value, EncodeDateTime(2026, 12, 5, 9, 7, 3).Value);
    // An integer is taken as a day count: 46361 days after 1899-12-30 is 2026-12-05.
    EXPECT_EQ(Variant(46361).AsDateTime().Value, EncodeDate(2026, 12, 5).Value);
    EXPECT_EQ(Variant::Null().AsDateTime().Value, 0);
    EXPECT_THROW(Variant("31/02/2026").AsDateTime(), EConvertError);
}

TEST(Variant, ContainersConvertOnlyToThemselves) {
    const Variant arr = VarArrayOf({1});
    // The JSON tree is held through a shared pointer to const, so values holding it cannot change
    // it.
    const Variant json(std::make_shared<const boost::json::value>(boost::json::parse(R"({"a":1})")));
    for (const Variant* v : {&arr, &json}) {
        // The try block is needed to look at the message and class name; EXPECT_THROW checks the
        // type alone.
        try {
            (void)v->AsString();
            ADD_FAILURE();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Conversão de tipo de variante inválida");
            EXPECT_EQ(e.ClassName(), "EVariantTypeCastError");
        }
        EXPECT_THROW((void)v->AsInteger(), Exception);
        EXPECT_THROW((void)v->AsBoolean(), Exception);
    }
    EXPECT_THROW((void)Variant(5).AsArray(), Exception);
    EXPECT_THROW((void)Variant(5).AsJson(), Exception);
    EXPECT_THROW((void)Variant(5).AsPacket(), Exception);
    EXPECT_EQ(json.AsJson()->at("a").as_int64(), 1);
}

TEST(Variant, Bytes) {
    // The explicit length keeps the leading zero byte, at which a plain literal would end.
    const Variant b(Bytes{std::string("\0\xFF", 2)});
    EXPECT_EQ(b.AsBytes().data, std::string("\0\xFF", 2));
    // A text gives its own UTF-8 bytes, and Null gives none. An integer has no byte form and
    // raises.
    EXPECT_EQ(Variant("ab").AsBytes().data, "ab");
    EXPECT_EQ(Variant("ab").ToBytes().data, "ab");
    EXPECT_TRUE(Variant::Null().AsBytes().data.empty());
    EXPECT_THROW((void)Variant(1).AsBytes(), Exception);
}

TEST(Variant, Equality) {
    // Integer, Double and Currency compare by numeric value. Texts, booleans and dates do not
    // equal a number, even where a conversion would give it. Null equals Null but not Unassigned,
    // although IsEmpty is true for both.
    EXPECT_EQ(Variant(1), Variant(1.0));
    EXPECT_EQ(Variant(1), Variant(Currency(1)));
    EXPECT_EQ(Variant(Currency(1)), Variant(1.0));
    EXPECT_NE(Variant(Currency::FromRaw(10001)), Variant(1));
    EXPECT_NE(Variant(1), Variant("1"));
    EXPECT_NE(Variant(1), Variant(true));
    EXPECT_EQ(Variant::Null(), Variant::Null());
    EXPECT_NE(Variant::Null(), Variant());
    EXPECT_EQ(Variant("a"), Variant(std::string("a")));
    EXPECT_NE(VarArrayOf({1, 2}), VarArrayOf({1, 3}));
    EXPECT_NE(VarArrayOf({1, 2}), VarArrayOf({1}));
    EXPECT_EQ(Variant(TDateTime(2)), Variant(TDateTime(2)));
    // Dates compare with a small tolerance: 0.1 + 0.2 and 0.3 differ in the last bits and still
    // match. It must stay below one millisecond, about 1.16e-8 of a day, as the next check
    // requires.
    EXPECT_EQ(Variant(TDateTime(0.1 + 0.2)), Variant(TDateTime(0.3)));
    EXPECT_NE(Variant(EncodeTime(0, 0, 0, 1)), Variant(EncodeTime(0, 0, 0, 2)));
    EXPECT_NE(Variant(TDateTime(2)), Variant(2.0));
    // The maximum has more digits than a double can hold, so two integers should be compared as
    // integers.
    EXPECT_EQ(Variant(std::numeric_limits<int64_t>::max()), Variant(std::numeric_limits<int64_t>::max()));
    auto j = [](const char* t) {
        return Variant(std::make_shared<const boost::json::value>(boost::json::parse(t)));
    };
    EXPECT_EQ(j(R"({"a":[1,2]})"), j(R"({"a":[1,2]})"));
    EXPECT_NE(j(R"({"a":[1,2]})"), j(R"({"a":[2,1]})"));
}

// Texts a maker put in a shared block (a packet's text column) read, convert and compare
// as the same texts held in std::strings do: short, long, empty, non-ASCII, numbers, dates.
TEST(Variant, TextsOfASharedBlockReadAsTextsOfTheirOwn) {
    // The lengths 15 and 16 lie on the two sides of the size that some standard libraries store
    // inside std::string itself. The length 11 takes in the literal's own terminator, giving a
    // zero in the middle and one at the end. Texts added here must differ from one another,
    // because the loop below expects different entries to be unequal.
    const std::vector<std::string> texts = {
        "", "a", "exactly 15 byte", "sixteen bytes ok", "Passageiro 10000 da Conceição",
        "Embarque & conexão <7> \"x\"", "123456789012345678", " 12,5 ", "S", "05/12/2026 09:07:03",
        std::string("nul\0inside", 11), std::string(5000, 'z') + "é",
    };
    size_t bytes = 0;
    for (const auto& t : texts) bytes += t.size();
    // The room is the exact sum of the lengths and the exact count, so the last text fills the
    // block to its final byte.
    TextBlockWriter block(bytes, texts.size());
    std::vector<Variant> shared;
    for (const auto& t : texts) shared.push_back(block.Add(t));
    // The same outcome of a conversion, the value or the error's text.
    auto outcome = [](auto read) -> std::string {
        try {
            std::ostringstream o;
            o << std::setprecision(17) << read();
            return o.str();
        } catch (const Exception& e) {
            return std::string("raises ") + e.ClassName() + ": " + e.Message();
        }
    };
    for (size_t i = 0; i < texts.size(); ++i) {
        // The trace names the text of a failed check, cut to 40 bytes because one of them has over
        // 5000.
        SCOPED_TRACE(texts[i].substr(0, 40));
        const Variant& v = shared[i];
        const Variant own(texts[i]);
        EXPECT_EQ(VarType::String, v.Type());
        // ASSERT stops the test here, since the next line dereferences the result.
        ASSERT_TRUE(v.GetText());
        EXPECT_EQ(texts[i], *v.GetText());
        EXPECT_EQ(texts[i], v.AsString());
        EXPECT_EQ(texts[i], v.AsBytes().data);
        EXPECT_EQ(texts[i], v.ToBytes().data);
        EXPECT_TRUE(v == own);
        EXPECT_TRUE(own == v);
        EXPECT_TRUE(v == Variant(v));
        EXPECT_EQ(outcome([&] { return own.AsLargeInt(); }), outcome([&] { return v.AsLargeInt(); }));
        EXPECT_EQ(outcome([&] { return own.AsFloat(); }), outcome([&] { return v.AsFloat(); }));
        EXPECT_EQ(outcome([&] { return own.AsCurrency().Raw(); }), outcome([&] { return v.AsCurrency().Raw(); }));
        EXPECT_EQ(outcome([&] { return own.AsBoolean(); }), outcome([&] { return v.AsBoolean(); }));
        EXPECT_EQ(outcome([&] { return own.AsDateTime().Value; }), outcome([&] { return v.AsDateTime().Value; }));
        // Comparing against the other entries shows that a value reads its own stretch of the
        // block and not a neighbour's.
        for (size_t k = 0; k < texts.size(); ++k)
            if (k != i) EXPECT_FALSE(v == shared[k]) << k;
    }
    // The text "a" does not equal a number, and an empty text is not Null.
    EXPECT_FALSE(shared[1] == Variant(1));
    EXPECT_FALSE(shared[0] == Variant::Null());
}

// A shared text lives as long as any value holding it: copies and moved values outlive
// the writer and the values it made, whatever was allocated where the block was; changing
// one value leaves the others of its block as they were.
TEST(Variant, AWriterAskedForMoreThanItsRoomGivesTextsOfTheirOwn) {
    // Room for two values of 20 bytes in all: a third value, and a text past the bytes
    // left, come out whole instead of written past the block.
    const std::string a(12, 'a'), b(16, 'b'), c(17, 'c');
    std::vector<Variant> made;
    {
        // The first text takes 12 of the 20 bytes. The checks run after this scope has closed, so
        // the values must not depend on the writer still existing.
        TextBlockWriter block(20, 2);
        made.push_back(block.Add(a));
        made.push_back(block.Add(b));  // 16 > the 8 bytes left
        made.push_back(block.Add(c));  // one value beyond the two
    }
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(a, made[0].AsString());
    EXPECT_EQ(b, made[1].AsString());
    EXPECT_EQ(c, made[2].AsString());
    // The kind is String whether the bytes lie in the block or in a string of the value's own.
    for (const Variant& v : made) EXPECT_EQ(VarType::String, v.Type());
}

TEST(Variant, SharedTextsOutliveTheirMakerAndChangeOneByOne) {
    const std::string longText = "Passageiro 10000 da Conceição & <cia>";
    std::vector<Variant> copies;
    // assigned starts as an integer, so that taking a shared text also has to replace a value of
    // another kind.
    Variant moved, assigned = Variant(7);
    {
        std::vector<Variant> made;
        {
            TextBlockWriter block(longText.size() * 4, 4);
            for (int i = 0; i < 3; ++i) made.push_back(block.Add(longText));
            // One value fewer than room was taken for: the block still lives for the others.
        }
        // From here the block has holders outside made: the three copies, then moved and assigned.
        // They must keep it alive once the writer and made are gone.
        copies.assign(made.begin(), made.end());
        moved = std::move(made[1]);
        assigned = made[2];
        // Replacing one value gives up its hold on the block and must leave made[2] readable.
        made[0] = Variant("replaced");
        EXPECT_EQ("replaced", made[0].AsString());
        EXPECT_EQ(longText, made[2].AsString());
    }
    // The block's bytes would be handed to the next allocations of their size if it had
    // been freed: fill those with something else.
    std::vector<std::string> filler;
    // Four sizes are tried, 0, 16, 32 and 48 bytes above the room requested, since the block may
    // be somewhat larger than its texts.
    for (int i = 0; i < 64; ++i) filler.emplace_back(longText.size() * 4 + 16 * (i % 4), char('A' + i % 26));
    for (const Variant& v : copies) EXPECT_EQ(longText, v.AsString());
    EXPECT_EQ(longText, moved.AsString());
    EXPECT_EQ(longText, assigned.AsString());
    // Dropping one holder must not free the block while others remain.
    copies[0] = Variant::Null();
    EXPECT_TRUE(copies[0].IsNull());
    EXPECT_EQ(longText, copies[1].AsString());

    // Copies taken and dropped on many threads at once count the block's holders right.
    std::vector<std::thread> threads;
    // The threads only read copies[1] and copies[2] (copies[0] is Null by now) and share no other
    // value. Each round adds four holders, c and the three in more, and drops them again. A count
    // that is not updated atomically would drift and free the block too early or not at all.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                Variant c = copies[1 + i % 2];
                std::vector<Variant> more(3, c);
                (void)more;
            }
        });
    // The threads hold references to copies, so they must end before it is cleared.
    for (auto& t : threads) t.join();
    copies.clear();
    // This leaves assigned as the last holder. If the count had come out too low, the block would
    // be free now and the new fillers could overwrite it before the final check.
    moved = Variant();
    for (int i = 0; i < 64; ++i) filler.emplace_back(longText.size() * 4 + 16 * (i % 4), 'B');
    EXPECT_EQ(longText, assigned.AsString());
}

TEST(CoreMisc, DefaultSettingsAreOneValue) {
    const FormatSettings& a = FormatSettings::Default();
    // Equal addresses show that callers share one object, so a reference to it can be kept.
    EXPECT_EQ(&a, &FormatSettings::Default());
    EXPECT_EQ(a.DecimalSeparator, ',');
    EXPECT_EQ(a.ThousandSeparator, '.');
    EXPECT_EQ(a.ShortDateFormat, "dd/MM/yyyy");
    // Month names are indexed from 0, so March is at 2.
    EXPECT_EQ(a.LongMonthNames[2], "março");
}

TEST(CoreMisc, FieldTypeNames) {
    // The names cannot be derived from the enumerators by adding "ft": LargeInt becomes
    // "ftLargeint" with a small i, while LongWord keeps its capital W.
    const struct {
        FieldType t;
        const char* name;
    } cases[] = {
        {FieldType::String, "ftString"},     {FieldType::Integer, "ftInteger"},
        {FieldType::LargeInt, "ftLargeint"}, {FieldType::SmallInt, "ftSmallint"},
        {FieldType::ShortInt, "ftShortint"}, {FieldType::FMTBcd, "ftFMTBcd"},
        {FieldType::AutoInc, "ftAutoInc"},   {FieldType::WideMemo, "ftWideMemo"},
        {FieldType::LongWord, "ftLongWord"}, {FieldType::DataSet, "ftDataSet"},
    };
    for (const auto& c : cases) EXPECT_EQ(FieldTypeName(c.t), c.name);
}

TEST(CoreMisc, LogSinkTakesEveryLineFromManyThreads) {
    std::mutex m;
    std::vector<std::string> lines;
    // The sink keeps references to m and lines, so it has to be replaced before they go out of
    // scope. It takes its own lock because lines arrive from eight threads.
    SetLogSink([&](const std::string& line) {
        std::lock_guard<std::mutex> lock(m);
        lines.push_back(line);
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i) LogLine("t" + std::to_string(t) + " " + std::to_string(i));
        });
    for (auto& th : threads) th.join();
    // 8 threads with 100 lines give 800. Reading without the lock is fine because the threads have
    // been joined.
    EXPECT_EQ(lines.size(), 800u);

    // A sink may replace itself or log again without a dead-lock; a throwing sink is contained.
    std::atomic<int> calls{0};
    // The first call logs again from inside the sink and the second does not, so one LogLine gives
    // two calls. A lock held by LogLine around the sink would hang here if it were not recursive.
    SetLogSink([&](const std::string& line) {
        if (calls++ == 0) LogLine("nested " + line);
    });
    LogLine("x");
    EXPECT_EQ(calls.load(), 2);
    SetLogSink([](const std::string&) { throw std::runtime_error("sink down"); });
    EXPECT_NO_THROW(LogLine("y"));
    // Removing the sink keeps the throwing one from staying installed for tests that run later in
    // the same process.
    SetLogSink(nullptr);
    EXPECT_NO_THROW(LogLine("back on stderr"));
}

}  // namespace
}  // namespace platform
