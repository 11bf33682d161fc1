// Tests of the MD5 seal: the RFC 1321 digest itself, the peer's choice of bytes (the
// first N bytes of the UTF-16LE text, N its length in UTF-16 units) and the upper-case
// hexadecimal form.
#include "base/MD5.h"

#include <gtest/gtest.h>

// The expected values are published RFC 1321 vectors, so a failure here points at the digest or
// its hex form, not at the text conversion.
TEST(MD5, DigestOfBytesMatchesRfc1321) {
    struct Case {
        std::string bytes;
        const char* hex;
    };
    const Case cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
    };
    for (const Case& c : cases) EXPECT_EQ(MD5DigestToHex(MD5OfBytes(c.bytes)), c.hex) << c.bytes;
}

// N units give 2N bytes and only N are digested: "Comando 123" contributes "Coman" and the low
// byte of "d", so its ending never affects the seal.
TEST(MD5, TextDigestsTheFirstHalfOfItsUtf16Bytes) {
    struct Case {
        const char* text;
        const char* hex;  // expected digest
        const char* why;
    };
    const Case cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E", "no bytes"},
        {"A", "7FC56270E7A70FA81A5935B72EACBE29", "one byte: 41"},
        {"AB", "8214D1003F68A7D9B0356C0CBD7EEE1A", "41 00"},
        {"abc", "70350F6027BCE3713F6B76473084309B", "61 00 62"},
        {"Comando 123", "DA1D33F350B1266B77F91583A44DFAD7", "first 11 of 22 bytes"},
        {"ç", "9D5A273E0FB6AEBCA825009EE2363E2C", "low byte E7"},
        {"€", "20A7F30FB9F8E145422B66B3D4F4DA70", "low byte AC of U+20AC"},
        {"ação", "70556B3DC2B64758F4E32B24FEC996BC", "61 00 E7 00"},
        {"😀", "C6AECE66BA311344132658216942344D", "two UTF-16 units: 3D D8"},
    };
    for (const Case& c : cases) EXPECT_EQ(MD5DigestToHex(MD5OfText(c.text)), c.hex) << c.why;
}

TEST(MD5, ContextIsReusableAfterFinalAndFeedsInPieces) {
    TMD5Context ctx;
    // The two pieces total 14 bytes, less than one 64-byte MD5 block, so the context must hold
    // them until Final.
    ctx.Update("message ");
    ctx.Update("digest");
    EXPECT_EQ(MD5DigestToHex(ctx.Final()), "F96B697D7CB7938D525A2F31AAF161D0");
    // No reset call comes between: Final itself must restore the initial state, or "message
    // digest" would leak into this result.
    ctx.Update("abc");
    EXPECT_EQ(MD5DigestToHex(ctx.Final()), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(MD5OfText("Comando 123"), MD5OfText("Comando 123"));
}

TEST(MD5, HexIsUpperCaseInByteOrder) {
    TMD5Digest d{};
    // Multiplying by 17 repeats one hex digit per byte, e.g. 10 * 17 = 170 = AA, which exposes
    // reordered bytes or lower-case letters.
    for (int i = 0; i < 16; ++i) d[i] = uint8_t(i * 17);
    EXPECT_EQ(MD5DigestToHex(d), "00112233445566778899AABBCCDDEEFF");
}
