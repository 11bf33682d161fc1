// KaScrambler: the reversible scrambler that keeps passwords out of clear text: the
// database passwords in the INI file and the users' passwords in `Usuarios.Senha`.
// CodificarSenha runs a 16-bit key stream over the password's CP1252 bytes and writes the
// result with the 64 characters of the Base64 alphabet (little-endian groups, no
// padding); DecodificarSenha undoes both. Equal clear texts always give equal scrambled
// texts, which is what the login compares. It is not encryption.
//
// The three key-stream constants are a setting: VELUMAR_SCRAMBLER_KEY="start,mult,add"
// (decimal, 0-65535 each) replaces the defaults below. Every INI file and every
// `Usuarios` row of an installation must be written and read with the same values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct ScramblerKey {
    uint16_t Start = 14973;
    uint16_t Multiplier = 27429;
    uint16_t Addend = 7993;

    // "start,mult,add"; raises Exception with a Portuguese message on anything else.
    static ScramblerKey Parse(std::string_view text);
    // VELUMAR_SCRAMBLER_KEY when set, else the defaults.
    static ScramblerKey FromEnvironment();
    // FromEnvironment, read once per process.
    static const ScramblerKey& Current();

    bool operator==(const ScramblerKey&) const = default;
};

// The clear text is UTF-8; it is scrambled as CP1252 bytes (characters without a CP1252
// byte become '?'). The result is plain ASCII: 4 characters per 3 bytes, plus 2 or 3 for
// a last group of 1 or 2 bytes.
std::string CodificarSenha(std::string_view clearText,
                           const ScramblerKey& key = ScramblerKey::Current());
// Back to the UTF-8 clear text. Characters outside the alphabet count as 0 and a lone
// last character adds nothing, so any text decodes to something.
std::string DecodificarSenha(std::string_view scrambled,
                             const ScramblerKey& key = ScramblerKey::Current());
