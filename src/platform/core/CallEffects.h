// CallEffects: what the work running on this thread has done that running it again could
// not take back, counted per thread so that the dispatcher can tell whether a call that
// lost a lock conflict may simply run again (platform/rpc/Dispatcher.cpp).
//
// The database layer notes a lost lock conflict (deadlock or lock wait time-out), a
// transaction opened and ended, and work made durable (an outermost commit, a writing
// statement outside a transaction); the HTTP client notes each request it sends out. A
// caller takes Now() before the work and compares after it. Counters only grow (but
// `openTransactions`), are read and written by their own thread only, and cost one
// thread-local increment.
#pragma once

#include <cstdint>

namespace platform::effects {

struct Counters {
    uint64_t durable = 0;           // commits and writes outside a transaction
    uint64_t lockConflicts = 0;     // deadlocks and lock wait time-outs raised
    int64_t openTransactions = 0;   // transactions opened and not yet ended
    uint64_t outsideCalls = 0;      // requests sent to outside services
};

Counters Now();

void NoteDurable();
void NoteLockConflict();
void NoteTransactionOpened();
void NoteTransactionEnded();
void NoteOutsideCall();

}  // namespace platform::effects
