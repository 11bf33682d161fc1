// uSerieBPeTerminal: a terminal's network address and its BP-e series (VRK.BpeControleSerie,
// one row per address, company and environment). A company has 999 series and a row is
// taken for good, so rows go only to terminals that use them: a terminal takes a
// company's series when it first numbers a BP-e of that company, or at its start once it
// is approved (its latest status row a sealed "Ativo", or an administrator of users at it),
// never merely because a new computer name logged in.
//
// A terminal's series are those of the one address it claims (SeccionamentoPdv.MAC). A
// session claims for its own terminal only, an address no other terminal holds; an
// address that already has series and no terminal (a terminal from before claims were
// recorded) is another terminal's, claimed only with the approval above.
//
// Every function runs on the connection given, inside the caller's transaction; the
// claim holds the terminal row's lock to its end, so one terminal's first calls queue.
// Web and in-process callers are trusted and act for no terminal.
#pragma once

#include <cstdint>
#include <string>

namespace platform {
class Connection;
}

namespace serie_bpe {

// Refuses an empty address or one longer than the column (before any statement).
void ValidarMAC(const std::string& mac);

// True when the call comes from a TCP session, whose terminal the rules judge.
bool SessaoDeTerminal();

// The calling session's claim of `mac` for its terminal: passes when the terminal holds
// it, claims it when the rules above let the terminal, and raises a Portuguese refusal
// otherwise (nothing written). Marks the call's owner check. Web and in-process callers
// pass without a claim.
void ReivindicarMAC(platform::Connection& c, const std::string& mac);

// Whether the session's terminal may take series at its start: an administrator of users
// at it, or the terminal's latest status row a sealed "Ativo". Web and in-process callers:
// true.
bool TerminalAprovado(platform::Connection& c);

// The issuing company of a CNPJ (digits, as the series rows hold it): its first
// CnpjCentralizador row and its code; Id 0 when the CNPJ issues for no state.
struct Emissora {
    int32_t Id = 0;
    std::string Empresa;
};
Emissora EmissoraDoCNPJ(platform::Connection& c, const std::string& cnpj);

// The series of `mac` for the company `cnpj` (digits): the one the address has, or the
// next free one of the company taken now, under the lock of the company's rows so two
// terminals never take the same. A company with no series left is refused in words.
std::string TomarSerie(platform::Connection& c, const std::string& mac, const std::string& cnpj,
                       const std::string& empresa);

}  // namespace serie_bpe
