// Tests of the two money roundings (halves away from zero and its truncating twin, halves
// to even), the number masks, CPF/CNPJ masks and the four-part versions, including the
// version resource read from small PE images the tests write themselves.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/KaNumbers.h"

using platform::Currency;

TEST(KaNumbers, RoundingTables) {
    struct Case {
        double value;
        int decimals;
        double expected;
    };
    // Several inputs have no exact binary form: 1.005 is stored slightly below itself, so a plain
    // multiply, add a half and cut would give 1.00 where 1.01 is expected. A negative count of
    // decimals rounds to the left of the point: with -1, 1234.5 gives 1230 and 1235, a half, gives
    // 1240.
    const Case halfAway[] = {
        {2.345, 2, 2.35},   {-2.345, 2, -2.35}, {2.344999, 2, 2.34}, {1.005, 2, 1.01},
        {12.25, 1, 12.3},   {2.675, 2, 2.68},   {0.125, 2, 0.13},    {-0.5, 0, -1},
        {0.49999, 0, 0},    {1234.5, -1, 1230}, {1235, -1, 1240},    {-1235, -1, -1240},
        {4.9995, 3, 5.0},   {0.0, 2, 0.0},      {1e20, 2, 1e20},     {123456789012.345, 2, 123456789012.35},
    };
    for (const auto& c : halfAway)
        EXPECT_DOUBLE_EQ(double(RoundDecimals(c.value, c.decimals)), c.expected)
            << "RoundDecimals(" << c.value << ", " << c.decimals << ")";

    // Cutting must not lose a unit to binary noise. In double arithmetic 0.29 * 100 comes out just
    // below 29, and a bare cut would give 0.28. The sign plays no part in the direction: -2.349
    // goes toward zero, to -2.34.
    const Case truncate[] = {
        {2.349, 2, 2.34}, {-2.349, 2, -2.34}, {0.29, 2, 0.29}, {4.35, 2, 4.35},
        {1.9999, 0, 1},   {-0.5, 0, 0},       {1299, -2, 1200}, {1e20, 2, 1e20},
    };
    for (const auto& c : truncate)
        EXPECT_DOUBLE_EQ(double(TruncateDecimals(c.value, c.decimals)), c.expected)
            << "TruncateDecimals(" << c.value << ", " << c.decimals << ")";

    // A half goes to the even neighbour: 0.125 is 12.5 cents and gives 12, 0.135 is 13.5 cents and
    // gives 14. Anything above the half goes up, so 0.1251 gives 0.13. With exponent 2 the unit is
    // a hundred: 1250 is 12.5 hundreds and gives 1200.
    const Case halfEven[] = {  // RoundTo takes the power of ten: -2 is cents
        {0.125, -2, 0.12},  {0.135, -2, 0.14}, {10.125, -2, 10.12}, {10.135, -2, 10.14},
        {50.625, -2, 50.62}, {-0.125, -2, -0.12}, {0.1251, -2, 0.13}, {1.005, -2, 1.00},
        {2.5, 0, 2},        {3.5, 0, 4},        {-2.5, 0, -2},       {1250, 2, 1200},
        {1350, 2, 1400},    {0.0125, -3, 0.012},
    };
    // In this table the decimals field carries the exponent, whose sign is opposite to that of the
    // two routines above.
    for (const auto& c : halfEven)
        EXPECT_DOUBLE_EQ(double(RoundTo(c.value, c.decimals)), c.expected)
            << "RoundTo(" << c.value << ", " << c.decimals << ")";

    // Raw values are ten-thousandths, so 1250 is 0.1250. With digit -2 the unit is 100 raw, 12.5
    // units go to the even 12, and 1200 is expected. Digits -4 and -6 change nothing, as a
    // currency has no finer decimals. A unit of 10^20 lies far above the amount, so the result is
    // 0.
    struct CurrencyCase {
        int64_t raw;
        int digit;
        int64_t expectedRaw;
    } currency[] = {
        {1250, -2, 1200},    {1350, -2, 1400},   {-1250, -2, -1200}, {-1350, -2, -1400},
        {1251, -2, 1300},    {1249, -2, 1200},   {1235, -4, 1235},   {1235, -6, 1235},
        {25000, 0, 20000},   {35000, 0, 40000},  {250000, 1, 200000}, {125, -3, 120},
        {506250, -2, 506200}, {int64_t(9e17), 20, 0},
    };
    for (const auto& c : currency)
        EXPECT_EQ(RoundTo(Currency::FromRaw(c.raw), c.digit).Raw(), c.expectedRaw)
            << "RoundTo(raw " << c.raw << ", " << c.digit << ")";
}

// Every four-decimal amount in the ranges, passed as the double a currency converts to,
// must round exactly as decimal arithmetic on the amount says: binary noise never decides.
TEST(KaNumbers, RoundingOfCurrencyAmountsIsDecidedByTheirDecimals) {
    // The expected values come from integer arithmetic on the raw amount alone, so they share no
    // floating-point step with the routines under test. An ASSERT that fails leaves only this
    // lambda, and the next range is still checked.
    auto check = [](int64_t from, int64_t to) {
        for (int64_t raw = from; raw <= to; ++raw) {
            // The amount passes through double first, so x carries the binary error of that
            // conversion even though its type is wider.
            long double x = Currency::FromRaw(raw).ToDouble();
            // Integer division cuts toward zero, so q is already the truncated number of cents and
            // r has the sign of raw. For raw -1250, q is -12, r is -50 and away is -1.
            int64_t q = raw / 100, r = raw % 100, away = raw < 0 ? -1 : 1;
            int64_t absR = r < 0 ? -r : r;
            int64_t halfAway = q + (absR >= 50 ? away : 0);
            // Only an exact half looks at whether q is even. The test is q % 2 != 0 because the
            // remainder of a negative odd q is -1, not 1. For raw -1250 q is even and stays -12,
            // while halfAway gives -13.
            int64_t halfEven = q + ((absR > 50 || (absR == 50 && q % 2 != 0)) ? away : 0);
            // The comparison is exact, with no tolerance, so a result off by the last bit of the
            // long double fails too.
            ASSERT_EQ(RoundDecimals(x, 2), halfAway / 100.0L) << "raw " << raw;
            ASSERT_EQ(TruncateDecimals(x, 2), q / 100.0L) << "raw " << raw;
            ASSERT_EQ(RoundTo(x, -2), halfEven / 100.0L) << "raw " << raw;
            ASSERT_EQ(RoundTo(Currency::FromRaw(raw), -2).Raw(), halfEven * 100) << "raw " << raw;
        }
    };
    check(-30000, 30000);                  // -3,0000 .. 3,0000
    check(9999000, 10001000);              // around 1.000,0000
    // At this size fewer bits of the double are left for the fraction, so the error of each amount
    // is larger than in the ranges above.
    check(123456780000 - 10000, 123456780000 + 10000);  // around 12.345.678,0000
}

TEST(KaNumbers, MoneyLine) {
    // value x percent / 100 in currency, then brought to cents by each routine.
    struct Case {
        double fare, percent;
        double halfEven, halfAway, truncated;
    } cases[] = {
        {12.50, 1, 0.12, 0.13, 0.12},     // the PIX discount of 1% on 12,50
        {101.25, 50, 50.62, 50.63, 50.62},  // half a fare
        {33.33, 15, 5.00, 5.00, 4.99},    // 4,9995
        {10.10, 10, 1.01, 1.01, 1.01},
        {-12.50, 1, -0.12, -0.13, -0.12},
    };
    for (const auto& c : cases) {
        // The product is formed before the division. For 33.33 at 15 it is 499.95, then 4.9995,
        // which still fits the four decimals of a currency. Dividing the percentage or the fare
        // first could need more decimals than that.
        Currency amount = Currency::FromDouble(c.fare) * Currency::FromDouble(c.percent) / Currency(100);
        EXPECT_DOUBLE_EQ(RoundTo(amount, -2).ToDouble(), c.halfEven) << c.fare;
        // The double overload gets the same amount and must agree with the currency overload, so a
        // caller may use either without moving a cent.
        EXPECT_DOUBLE_EQ(double(RoundTo(amount.ToDouble(), -2)), c.halfEven) << c.fare;
        EXPECT_DOUBLE_EQ(double(RoundDecimals(amount.ToDouble(), 2)), c.halfAway) << c.fare;
        EXPECT_DOUBLE_EQ(double(TruncateDecimals(amount.ToDouble(), 2)), c.truncated) << c.fare;
    }
    Currency fare = Currency::FromDouble(12.50);
    // The discount is rounded first and then subtracted: 12.50 - 0.12 is 12.38. Rounding it away
    // from zero would take 0.13 and leave 12.37.
    EXPECT_EQ(fare - RoundTo(fare * Currency(1) / Currency(100), -2), Currency::FromDouble(12.38));
}

TEST(KaNumbers, MasksAndWidths) {
    // A number wider than its field is never cut, since that would show a wrong amount:
    // "123.456.789,50" has 14 characters, so a width of 12 gives twelve question marks. Width 266
    // keeps its low 8 bits, 10, and "1.234,50" gets two blanks. The document masks apply only to
    // the right count of digits, and other texts come back as they were.
    struct Case {
        std::string got, expected;
    } cases[] = {
        {FormatMoney(1234.5), "1.234,50"},
        {FormatMoney(0), "0,00"},
        {FormatMoney(-3), "-3,00"},
        {FormatMoney(1234.5, 12), "    1.234,50"},
        {FormatMoney(123456789.5, 12), "????????????"},
        {FormatMoney(1234.5, 8), "1.234,50"},           // exactly the width
        {FormatMoney(1234.5, 256 + 10), "  1.234,50"},  // only the low 8 bits count
        {FormatPercent(12.5), "12,50%"},
        {FormatInteger(1234567), "1.234.567"},
        {FormatInteger(-42, 5), "  -42"},
        {FormatNumber(NumberMasks[0], 99.99, 0, false), "?,??"},
        {FormatNumber(NumberMasks[0], 99.99, 6, false), "  ?,??"},
        {FormatNumber(NumberMasks[3], 2.5, 0, true), "2,50 Kg"},
        {FormatNumber(NumberMasks[11], 80, 0, true), "80 km/h"},
        {FormatNumber(NumberMasks[8], 0.1234567, 0, true), "0,123457"},
        {FormatCPF("12345678909"), "123.456.789-09"},
        {FormatCPF("1234567890"), "1234567890"},
        {FormatCPF("1234567890a"), "1234567890a"},
        {FormatCNPJ("12345678000195"), "12.345.678/0001-95"},
        {FormatCNPJ("12.345.678/0001"), "12.345.678/0001"},
        {FormatCPFCNPJ("12345678909"), "123.456.789-09"},
        {FormatCPFCNPJ("12345678000195"), "12.345.678/0001-95"},
        {FormatCPFCNPJ("123"), "123"},
    };
    // The calls ran while the table was being built, so an exception from one of them ends the
    // test before the first comparison.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(KaNumbers, VersionTexts) {
    // Numbers are picked out of the text wherever they stand, so "v10.0.3 build 45" fills all four
    // parts, and a fifth number is dropped. Each part keeps 16 bits: 70000 - 65536 is 4464, and
    // 2147483647 leaves 65535. A number beyond 32 bits gives 0, not its low bits.
    struct Parse {
        const char* text;
        FileVersion expected;
    } parses[] = {
        {"1.2", FileVersion::Of(1, 2, 0, 0)},
        {"v10.0.3 build 45", FileVersion::Of(10, 0, 3, 45)},
        {"", FileVersion::Of(0, 0, 0, 0)},
        {"70000.1", FileVersion::Of(4464, 1, 0, 0)},          // low 16 bits
        {"1.2.3.4.5", FileVersion::Of(1, 2, 3, 4)},
        {"99999999999.7", FileVersion::Of(0, 7, 0, 0)},       // beyond 32 bits: 0
        {"2147483647.1", FileVersion::Of(65535, 1, 0, 0)},
        {"3.10.0.512", FileVersion::Of(3, 10, 0, 512)},
    };
    for (const auto& p : parses) EXPECT_EQ(StrToVersion(p.text), p.expected) << p.text;

    EXPECT_EQ(VersionToStr(FileVersion::Of(3, 10, 0, 512)), "3.10.0.512");
    EXPECT_EQ(VersionToStr(FileVersion::Of(65535, 0, 65535, 1)), "65535.0.65535.1");

    struct Compare {
        FileVersion a, b;
        int expected;
    } compares[] = {
        {FileVersion::Of(1, 2, 0, 10), FileVersion::Of(1, 2, 0, 9), 1},
        {FileVersion::Of(1, 2, 0, 9), FileVersion::Of(1, 2, 0, 10), -1},
        {FileVersion::Of(1, 2, 3, 4), FileVersion::Of(1, 2, 3, 4), 0},
        {FileVersion::Of(2, 0, 0, 0), FileVersion::Of(1, 65535, 65535, 65535), 1},
        {FileVersion::Of(40000, 0, 0, 0), FileVersion::Of(1, 0, 0, 0), 1},  // unsigned words
        {FileVersion::Of(1, 0, 40000, 0), FileVersion::Of(1, 0, 1, 0), 1},
    };
    for (const auto& c : compares)
        EXPECT_EQ(CompareVersion(c.a, c.b), c.expected) << VersionToStr(c.a) << " vs " << VersionToStr(c.b);
}

namespace {

// A minimal Windows PE image: headers, one ".rsrc" section, a resource tree of type ->
// name -> language, and a version block whose fixed info holds the file version (and a
// different product version, which must not be taken).
struct PeLayout {
    bool pe64 = false;
    bool withResources = true;
    bool withVersion = true;
    FileVersion version = FileVersion::Of(3, 10, 0, 512);
    // A nonzero value becomes the final size of the image, while its headers still announce the
    // full one.
    size_t truncateTo = 0;  // 0: whole image
};

// Writes the low 16 bits in little-endian order, as PE files store them. The position is not
// checked, so the caller must have sized the buffer to hold at + 1.
void Put16(std::string& b, size_t at, uint32_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8 & 0xFF);
}

void Put32(std::string& b, size_t at, uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// The image is built in one zero-filled string by writing fields at fixed offsets, so a field not
// written reads as 0. The order of the writes matters only at the end, where the finished image
// may be cut.
std::string BuildPe(const PeLayout& layout) {
    // The optional header follows the 4-byte signature and the 20-byte file header, hence pe + 24.
    const size_t pe = 0x40, optional = pe + 24, rsrcFile = 0x400;
    const uint32_t rsrcRva = 0x1000;
    // The size is the fixed part plus 16 directories of 8 bytes: 112 + 128 is 240 for the 64-bit
    // form and 96 + 128 is 224 for the 32-bit one.
    const uint32_t optionalSize = layout.pe64 ? 240 : 224;
    std::string b(rsrcFile + 0x200, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    Put32(b, 0x3C, pe);
    // The length is given because the signature holds two zero bytes, and a plain literal would
    // end at the first.
    b.replace(pe, 4, std::string("PE\0\0", 4));
    Put16(b, pe + 4, layout.pe64 ? 0x8664 : 0x14C);
    Put16(b, pe + 6, 1);  // one section
    Put16(b, pe + 20, optionalSize);
    Put16(b, optional, layout.pe64 ? 0x20B : 0x10B);
    size_t directories = optional + (layout.pe64 ? 112 : 96);
    Put32(b, directories - 4, 16);  // number of data directories
    if (layout.withResources) {
        // The resource directory is entry number 2, and at 8 bytes an entry it starts 16 bytes
        // into the table. When it is not written its address and size stay 0, although the section
        // itself is still there.
        Put32(b, directories + 16, rsrcRva);
        Put32(b, directories + 20, 0x200);
    }
    size_t section = optional + optionalSize;
    b.replace(section, 5, ".rsrc");
    // These four fields let a reader turn an address into a file position: address 0x1000 is file
    // offset 0x400, so an address a maps to a - 0x1000 + 0x400.
    Put32(b, section + 8, 0x200);        // virtual size
    Put32(b, section + 12, rsrcRva);
    Put32(b, section + 16, 0x200);       // raw size
    Put32(b, section + 20, rsrcFile);

    // Root: one named entry, then ids 3 (icons) and, when asked, 16 (version); every
    // type leads to the same name and language levels.
    const size_t r = rsrcFile, level2 = 0x28, level3 = 0x40, dataEntry = 0x58, block = 0x68;
    // Offsets in the tree count from the start of the section. A level is a 16-byte header and 8
    // bytes an entry, so the root with three entries takes 40 bytes and level2 starts at 0x28. The
    // next levels take 24 bytes each, giving 0x40 and 0x58, and the 16-byte data entry puts the
    // block at 0x68. Changing the number of entries moves everything after it.
    Put16(b, r + 12, 1);
    Put16(b, r + 14, layout.withVersion ? 2 : 1);
    // In the first word of an entry the high bit marks a name instead of an id, and in the second
    // it marks a subdirectory instead of data. The named entry comes first, so a reader that
    // ignores the bit does not get past it correctly.
    Put32(b, r + 16, 0x80000000 | 0x90);  Put32(b, r + 20, 0x80000000 | level2);
    Put32(b, r + 24, 3);                  Put32(b, r + 28, 0x80000000 | level2);
    // This entry is written even without a version. The count above then excludes it, so a reader
    // has to respect the count and not scan on.
    Put32(b, r + 32, 16);                 Put32(b, r + 36, 0x80000000 | level2);
    Put16(b, r + level2 + 14, 1);
    Put32(b, r + level2 + 16, 1);         Put32(b, r + level2 + 20, 0x80000000 | level3);
    Put16(b, r + level3 + 14, 1);
    // The second word has no high bit, so the walk ends here at the data entry.
    Put32(b, r + level3 + 16, 0x0416);    Put32(b, r + level3 + 20, dataEntry);
    // Unlike the offsets in the tree, this is an image address and has to be mapped through the
    // section header: 0x1068 leads to file offset 0x468.
    Put32(b, r + dataEntry, rsrcRva + block);
    Put32(b, r + dataEntry + 4, 92);

    // VS_VERSIONINFO: lengths, type, the key in UTF-16, padding, fixed file info.
    size_t v = r + block;
    Put16(b, v, 92);
    Put16(b, v + 2, 52);
    const char* key = "VS_VERSION_INFO";
    // The 15 characters take 30 bytes from offset 6 and the terminator 2 more, which ends at 38.
    // Two bytes of padding bring the fixed info to offset 40, a multiple of four, and 40 + 52
    // gives the block length of 92.
    for (size_t k = 0; k < std::strlen(key); ++k) Put16(b, v + 6 + 2 * k, uint8_t(key[k]));
    Put32(b, v + 40, 0xFEEF04BD);
    Put32(b, v + 44, 0x00010000);
    Put32(b, v + 48, layout.version.High);
    Put32(b, v + 52, layout.version.Low);
    Put32(b, v + 56, FileVersion::Of(9, 9, 9, 9).High);  // product version
    Put32(b, v + 60, FileVersion::Of(9, 9, 9, 9).Low);
    // Cutting comes last, so that all the writes above stay inside the buffer.
    if (layout.truncateTo) b.resize(layout.truncateTo);
    return b;
}

// The process id in the name keeps test programs that run at the same time from writing over each
// other's files.
std::string WriteTemp(const std::string& name, const std::string& bytes) {
    auto path = std::filesystem::temp_directory_path() /
                ("velumar_" + std::to_string(getpid()) + "_" + name);
    // The stream is a temporary and is destroyed at the end of this statement, so the file is
    // flushed and closed before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

}  // namespace

TEST(KaNumbers, ReadFileVersionFromPeImages) {
    struct Case {
        const char* name;
        std::string bytes;
        FileVersion expected;
    };
    PeLayout pe32, pe64, noVersion, noResources, truncated, otherVersion;
    pe64.pe64 = true;
    noVersion.withVersion = false;
    noResources.withResources = false;
    // The fixed info starts 40 bytes into the block, so 30 bytes leave part of the key and none of
    // the version.
    truncated.truncateTo = 0x400 + 0x68 + 30;  // cut inside the version block
    otherVersion.version = FileVersion::Of(65535, 1, 40000, 7);
    const Case cases[] = {
        {"pe32", BuildPe(pe32), FileVersion::Of(3, 10, 0, 512)},
        {"pe64", BuildPe(pe64), FileVersion::Of(3, 10, 0, 512)},
        {"high parts", BuildPe(otherVersion), FileVersion::Of(65535, 1, 40000, 7)},
        {"no version resource", BuildPe(noVersion), {}},
        {"no resources", BuildPe(noResources), {}},
        {"truncated", BuildPe(truncated), {}},
        {"text file", "MZ but not an executable\n", {}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        // The file lives for one case only, and the name of the case becomes part of the file
        // name, so it must not contain a slash.
        std::string path = WriteTemp(c.name, c.bytes);
        EXPECT_EQ(ReadFileVersion(path), c.expected) << c.name;
        std::filesystem::remove(path);
    }
    // A path that cannot be opened and a path that is a folder give the default version too, with
    // no exception.
    EXPECT_EQ(ReadFileVersion("/nonexistent/velumar/client.exe"), FileVersion{});
    EXPECT_EQ(ReadFileVersion(std::filesystem::temp_directory_path().string()), FileVersion{});
}
