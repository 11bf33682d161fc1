// KaDonoSemaforo (defined in KaMarcacaoPoltrona.cpp): whose a seat hold (DaRod.MSGPA90) is. A hold belongs to the terminal
// whose session took it (its Terminal_Id), or, when it records none (taken by the web
// platform or written before terminals were recorded), to the agency that took it. A TCP
// session may refresh, use (skip it in the seat check) or release only a hold of its own;
// web and in-process callers are trusted. Every route that names a hold by id asks here
// first, on the connection and in the transaction it writes with; the hold's row is read
// with a lock, so it cannot change hands before the caller's commit.
#pragma once

#include <cstdint>
#include <string>

namespace platform {
class Connection;
}

// Raises "Poltrona N marcada por outro terminal." when `semaforo` names another terminal's
// (or another agency's) hold, and a clear refusal when it names the caller's hold of
// another seat than `poltrona`. A hold id of 0, or one naming no hold (it lapsed), passes:
// there is nothing to skip or release, and the seat check decides. Marks the owner check.
void ExigirSemaforoDoChamador(platform::Connection& c, int32_t semaforo, int32_t poltrona);

// The terminal a new hold is recorded under: the calling session's principal's, 0 when
// the caller has none (web, in-process).
int32_t TerminalDoSemaforo();
