// ReadMemo: what one call already read. While a ReadMemoScope lives on a thread, a
// statement a Query sends that the call already sent on the same connection, word for
// word, is answered with the first answer instead of a second round trip. Meant for calls
// that only read (a list answered to a client), where the per-row look-ups ask the same
// question many times. The first answer stands for a repeat while nothing could have
// changed it:
// - a SELECT is remembered unless it locks, assigns or reads something that changes from
//   one statement to the next (time, random numbers, session counters, variables);
// - a CALL is remembered with its answer; since a procedure leaves its answer in a table
//   named like itself, a CALL answered from memory is sent for real before any statement
//   that reads that table while the table holds another CALL's answer, and a SELECT of
//   such a table is remembered per CALL whose answer it read;
// - any other statement sent while the scope lives (on any connection), a read that
//   locks, and a failed statement forget everything.
// Scopes nest: an inner scope on the same thread shares the outer one's memory. Not for
// use across threads: each thread has its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/Connection.h"

namespace platform {

class ReadMemoScope {
public:
    ReadMemoScope();
    ~ReadMemoScope();
    ReadMemoScope(const ReadMemoScope&) = delete;
    ReadMemoScope& operator=(const ReadMemoScope&) = delete;

private:
    bool owner_;
};

class Query;

// While a call's read memory lives, reads in one statement what each of `runs` (queries of
// one connection and one text, each with its own parameter values) is about to read, so
// that each run then takes its row from memory instead of a round trip of its own. Only
// for a SELECT of one row without FROM (a routine's value for one row of a list); for
// anything else, or when the statement fails, nothing is read ahead and every run asks
// for itself. Read ahead, a column keeps its name only where the text names it (AS).
void ReadAhead(const std::vector<Query*>& runs);

// Reads a list's per-row look-ups in rounds instead of a round trip each. While the
// call's read memory lives, runs `probe(i)` for every i in [0, n) as a probe: the first read
// of a probe that the memory cannot answer (a SELECT or a CALL sent through a Query) is
// noted and stops that probe; then the noted reads of all probes are sent together, one
// round trip per connection carrying several statements, and their answers kept in the
// memory; and again, until the probes note nothing new. The caller then runs its rows for
// real, and they find their reads in memory. Answers cannot change: a row's reads are
// still its own statements, word for word, answered as the memory answers a repeat; what
// a probe does not reach is simply asked by the row itself.
// A probe must have no effect: it works on scratch state, and whatever would have one
// stops it: a statement that is not a read, a CALL sent other than through a Query, and
// the places that call ProbeBarrier (log lines, outside calls). A read of an answer table
// (`followUps`, e.g. "SELECT * FROM Proc_X") is sent right after each CALL of its
// procedure, so that its answer comes in the same round; the memory also learns such
// reads as it meets them. Inside a probe, or without a memory, does nothing.
void ReadInRounds(size_t n, const std::function<void(size_t)>& probe, const std::vector<std::string>& followUps = {});

// Where a probe of ReadInRounds must stop: before an effect the call must have once (a
// line written to a log, a call to an outside service). Elsewhere does nothing.
void ProbeBarrier();

// What stops a probe. Not an std::exception, so that the handlers of the code a probe runs
// do not take it for a failure of their own.
struct ProbeStop {};

// The connection's and the query's side of the memory.
namespace readmemo_detail {

// A stored answer of a query: the result, shared with the queries that read it, and its
// rows (pointers into the result) with their cell lengths.
struct MemoRows {
    ResultSet result;
    std::vector<char**> rows;
    std::vector<unsigned long> lengths;
};

struct Answer {
    std::shared_ptr<const void> rows;  // the query's stored rows; none for ExecSQL
    uint64_t affectedRows = 0;
};

bool Active();
// The remembered answer of this statement, or null.
const Answer* Find(Connection* c, const std::string& sql);
// Before a statement is sent for real: restores the answer tables it reads.
void Prepare(Connection* c, std::string_view sql);
void Keep(Connection* c, const std::string& sql, Answer answer);
// While a probe runs: a statement the memory could not answer. Notes a read and stops the
// probe; lets a read that is never remembered (time, variables) run.
void Missed(Connection* c, const std::string& sql);
// Every statement a connection sends while a scope lives, and each one that failed.
void Sending(Connection* c, std::string_view sql);
void Failed();
// One more owner of a stored result: it is freed with the last of them.
ResultSet Share(st_mysql_res* result);
// Frees the result unless another owner still holds it.
void Release(st_mysql_res* result) noexcept;

}  // namespace readmemo_detail
}  // namespace platform
