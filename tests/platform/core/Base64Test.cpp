// Base64: the RFC 4648 vectors both ways, bytes of every value and lengths across the
// coder's internal blocks, what decoding forgives (blanks, line breaks, missing padding)
// and what it refuses.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/Base64.h"

namespace platform {
namespace {

TEST(Base64, StandardVectorsBothWays) {
    struct Case {
        const char* bytes;
        const char* text;
    } cases[] = {
        {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"usuario:s3nh@", "dXN1YXJpbzpzM25oQA=="},
        {"\xff\xfe\xfd", "//79"}, {"\xfb\xff", "+/8="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base64Encode(c.bytes), c.text) << c.bytes;
        std::string out = "lixo";
        ASSERT_TRUE(Base64Decode(c.text, out)) << c.text;
        EXPECT_EQ(out, c.bytes) << c.text;
    }
}

TEST(Base64, EveryByteAndLengthsAcrossBlocksRoundTrip) {
    std::string todos;
    for (int b = 0; b < 256; ++b) todos.push_back(char(b));
    // Around the 4096-group pieces the coder is handed, and a zero byte at the end.
    for (size_t tamanho : {size_t(1), size_t(2), size_t(3), size_t(255), size_t(256), size_t(3 * 4096 - 1),
                           size_t(3 * 4096), size_t(3 * 4096 + 1), size_t(3 * 4096 * 2 + 2)}) {
        std::string bytes;
        while (bytes.size() < tamanho) bytes += todos;
        bytes.resize(tamanho);
        bytes.back() = '\0';
        const std::string texto = Base64Encode(bytes);
        EXPECT_EQ(texto.size(), (tamanho + 2) / 3 * 4) << tamanho;
        std::string volta;
        ASSERT_TRUE(Base64Decode(texto, volta)) << tamanho;
        EXPECT_EQ(volta, bytes) << tamanho;
    }
}

TEST(Base64, DecodingForgivesBlanksAndMissingPadding) {
    struct Case {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"Zm9v\r\nYmFy", "foobar"},   {" Zm9vYg== ", "foob"}, {"Zm 9v\tYg\n==", "foob"},
        {"Zm9vYg", "foob"},           {"Zm9vYmE", "fooba"},   {"Zg=", "f"},
        {"\r\n", ""},
    };
    for (const auto& c : cases) {
        std::string out;
        ASSERT_TRUE(Base64Decode(c.text, out)) << c.text;
        EXPECT_EQ(out, c.bytes) << c.text;
    }
}

TEST(Base64, DecodingRefusesWhatIsNotBase64) {
    for (const char* text : {"Zm9v!", "Zm9v-_", "Zg==Zg==", "Z=g=", "Zg===", "Zm9vY", "Z", "@@@@", "Zm9v\x01"}) {
        std::string out;
        EXPECT_FALSE(Base64Decode(text, out)) << text;
    }
}

}  // namespace
}  // namespace platform
