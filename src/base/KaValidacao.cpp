// KaValidacao: the CPF check digits by weights 2.. from the right, and the e-mail syntax
// as a one-pass state machine (states named after where in the address the character
// stands).
#include "base/KaValidacao.h"

#include <string>

#include "platform/core/Text.h"

// Two stateless checks that share nothing and report failure only by returning false. ValidarCPF
// settles length, digits and repetition first, so its arithmetic can index all eleven places.
// ValidarEmail decodes the text to code points and moves one state per character, refusing at the
// first one that does not fit, then judges the state it ended in.
bool ValidarCPF(std::string_view cpf) {
    if (cpf.size() != 11) return false;
    for (char c : cpf)
        if (c < '0' || c > '9') return false;
    // Equal digits would pass the arithmetic: for eleven 1s both sums, 54 and 65, leave 10, which
    // gives the digit 1.
    if (cpf.find_first_not_of(cpf[0]) == std::string_view::npos) return false;

    // Check digit over the first `count` digits, weights 2, 3, ... from the right.
    auto digit = [&](size_t count) {
        // For 12345678909 the first sum is 210, remainder 1, so digit 0; the second, which takes
        // in that 0, is 255, remainder 2, so digit 9.
        int sum = 0;
        for (size_t i = 0; i < count; ++i) sum += (cpf[count - 1 - i] - '0') * int(i + 2);
        int r = sum % 11;
        return r < 2 ? 0 : 11 - r;
    };
    return digit(9) == cpf[9] - '0' && digit(10) == cpf[10] - '0';
}

namespace {

bool IsAtomChar(char32_t c) {
    if (c >= 0x80 && c <= 0xFF) return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    static const std::u32string_view specials = U"!#$%&'*+-=?^_{|}~`";
    return specials.find(c) != std::u32string_view::npos;
}

bool IsDomainChar(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

enum class State { Start, InAtom, InQuotes, Escaped, AfterQuotes, AfterDot, DomainStart, InLabel, AfterHyphen };

}  // namespace

bool ValidarEmail(std::string_view email) {
    State state = State::Start;
    int labels = 0;
    for (char32_t c : platform::Utf8Decode(email)) {
        switch (state) {
            case State::Start:
                if (IsAtomChar(c)) state = State::InAtom;
                else if (c == '"') state = State::InQuotes;
                else return false;
                break;
            case State::InAtom:
                if (c == '@') {
                    state = State::DomainStart;
                    labels = 1;
                } else if (c == '.') state = State::AfterDot;
                else if (!IsAtomChar(c)) return false;
                break;
            case State::InQuotes:
                if (c == '"') state = State::AfterQuotes;
                else if (c == '\\') state = State::Escaped;
                else if (c == '\r' || c > 0xFF) return false;
                break;
            // Takes the character after a backslash as content, so an escaped quote does not close
            // the quoted part.
            case State::Escaped:
                state = State::InQuotes;
                break;
            case State::AfterQuotes:
                if (c == '@') {
                    state = State::DomainStart;
                    labels = 1;
                } else if (c == '.') state = State::AfterDot;
                else return false;
                break;
            // Needs a new atom or quoted part, so "a..b@" and "a.@" fail.
            case State::AfterDot:
                if (IsAtomChar(c)) state = State::InAtom;
                else if (c == '"') state = State::InQuotes;
                else return false;
                break;
            case State::DomainStart:
                if (IsDomainChar(c)) state = State::InLabel;
                else return false;
                break;
            case State::InLabel:
                if (c == '.') {
                    state = State::DomainStart;
                    ++labels;
                } else if (c == '-') state = State::AfterHyphen;
                else if (!IsDomainChar(c)) return false;
                break;
            // Hyphens may repeat, but a dot here is refused: no label ends in one.
            case State::AfterHyphen:
                if (IsDomainChar(c)) state = State::InLabel;
                else if (c != '-') return false;
                break;
        }
    }
    return state == State::InLabel && labels >= 2;
}
