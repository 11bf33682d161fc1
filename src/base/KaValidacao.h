// KaValidacao: the two checks of a person's data the modules run before they store or
// send it: the CPF's two modulus-11 check digits, and the syntax of an e-mail address
// (dot-separated atoms or a quoted local part, "@", two or more domain labels). Both
// answer true or false and never raise.
#pragma once

#include <string_view>

// True only for eleven digits, not all equal, with both check digits right. A CPF
// written with dots and dash is not accepted (strip it first).
bool ValidarCPF(std::string_view cpf);

// True only for a syntactically valid address. Characters are read as code points of
// the UTF-8 text: U+0080..U+00FF count as atom characters, anything above is refused.
bool ValidarEmail(std::string_view email);
