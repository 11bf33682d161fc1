// KaGuardaPoltrona: the one seat guard.
//
// What it guarantees: while a transaction holds the guard of a departure's seat, no other
// transaction can take the guard of that seat; the second one waits until the first has
// committed or rolled back. Every route that sells, holds, reserves or issues a seat takes
// it, so two of them (of any kind) on one seat run one after the other, and the seat check
// the second one makes after the guard sees the first one's ticket, reservation or hold.
// The guard is a row lock (Proc_GuardarPoltrona): it needs no trip row, ends with the
// transaction and is released by a rollback as well.
//
// What a new route that writes a seat must do, in this order, on its write connection:
//   1. LeituraConfirmada(c) before it opens its transaction (so each statement of the
//      transaction reads what others committed, the seat check after the guard included);
//   2. open the transaction (platform::Transaction). A route that runs its work again
//      after a lost lock runs it through RodadasLeituraConfirmada, which does 1 and 2 for
//      every round: the level set before the first round is gone by the second;
//   3. GuardarPoltrona(...) for every seat it will write, before the seat's checks;
//   4. check the seat (TKaVerificaPoltrona, or the hold procedure's own check) and write;
//   5. commit. Nothing else releases the guard.
// A seat of 0 (no seat) or a departure without a date takes no guard.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/core/DateTime.h"
#include "platform/db/LostLockRetry.h"

namespace platform {
class Connection;
}

// The transaction the connection opens next reads committed rows at every statement.
// Does nothing when a transaction is already open (the caller's level is kept).
void LeituraConfirmada(platform::Connection* Conexao);

// `work(c)` in retried rounds as platform::RetryTransaction runs it, each round a fresh
// transaction that reads committed rows. The isolation level holds for one transaction
// only, so it is set again before every round: a round run again after losing a lock
// must see what the session that won it committed (the seat guard's previous holder's
// ticket above all). Refused when the connection is already in a transaction.
template <class Work>
auto RodadasLeituraConfirmada(platform::Connection& c, const std::string& oque, Work&& work) {
    return platform::RetryTransactionReadCommitted(c, oque, std::forward<Work>(work));
}

// Takes the guard of the seat of the departure (line, direction as '1'/'2' or
// 'Ida'/'Volta', departure date and time) to the end of the connection's transaction;
// raises when the connection has no transaction open.
void GuardarPoltrona(platform::Connection* Conexao, const std::string& Linha, const std::string& Sentido,
                     platform::TDateTime DataSaida, platform::TDateTime HoraSaida, int32_t Poltrona);
