/*
 * Keeps one set of counters per thread, which the Note functions change without locking and Now
 * returns as a copied snapshot.
 */
#include "platform/core/CallEffects.h"

namespace platform::effects {

namespace {
thread_local Counters t_counters;
}

Counters Now() { return t_counters; }

void NoteDurable() { ++t_counters.durable; }
void NoteLockConflict() { ++t_counters.lockConflicts; }
void NoteTransactionOpened() { ++t_counters.openTransactions; }
void NoteTransactionEnded() { --t_counters.openTransactions; }
void NoteOutsideCall() { ++t_counters.outsideCalls; }

}  // namespace platform::effects
