// Tests of the CPF and e-mail checks, as tables of texts and the expected answer.
#include "base/KaValidacao.h"

#include <gtest/gtest.h>

TEST(ValidarCPF, Cases) {
    struct Case {
        const char* cpf;
        bool valid;
    };
    const Case cases[] = {
        {"52998224725", true},
        {"11144477735", true},
        {"12345678909", true},   // first check digit 0: remainder below 2
        {"00000000191", true},   // leading zeros are digits like any other
        {"52998224735", false},  // first check digit changed
        {"52998224726", false},  // second check digit changed
        {"11111111111", false},  // all equal, though its digits would check
        {"00000000000", false},
        {"99999999999", false},
        {"529.982.247-25", false},  // formatted: length is not 11
        {"5299822472", false},
        {"529982247250", false},
        {"5299822472a", false},
        {"52998 24725", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ValidarCPF(c.cpf), c.valid) << c.cpf;
}

TEST(ValidarEmail, Cases) {
    struct Case {
        const char* email;
        bool valid;
    };
    const Case cases[] = {
        {"joao.silva@empresa.com.br", true},
        {"a@b.co", true},
        {"x+tag@dominio-bom.com", true},
        {"o'neil!#$%&*=?^_{|}~`@exemplo.com", true},
        {"josé@exemplo.com", true},               // U+00E9 is an atom character
        {"\"joao silva\"@exemplo.com", true},      // quoted local part
        {"\"diz \\\"oi\\\"\"@exemplo.com", true},  // escaped double quotes inside
        {"\"a\".b@exemplo.com", true},
        {"a@sub-dominio--duplo.com", true},
        {"joao@localhost", false},        // one domain label
        {"joao@-exemplo.com", false},     // label begins with a hyphen
        {"joao@exemplo-.com", false},     // label ends with a hyphen
        {"joao@exemplo.com-", false},
        {".joao@exemplo.com", false},     // local part begins with a dot
        {"jo..ao@exemplo.com", false},    // two dots in a row
        {"joao.@exemplo.com", false},
        {"joao@exemplo..com", false},
        {"joao@exemplo.com.", false},
        {"joao@@exemplo.com", false},
        {"joao@exemplo_x.com", false},    // '_' is not a domain character
        {"joão@exemplo.çom", false},      // accents are not domain characters
        {"jo ao@exemplo.com", false},
        {"joao", false},
        {"@exemplo.com", false},
        {"joao@", false},
        {"\"aberto@exemplo.com", false},  // quote never closed
        {"\"a\r\"@exemplo.com", false},   // CR inside quotes
        {"\"a\"b@exemplo.com", false},    // text right after the closing quote
        {"日本@exemplo.com", false},      // above U+00FF
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ValidarEmail(c.email), c.valid) << c.email;
}
