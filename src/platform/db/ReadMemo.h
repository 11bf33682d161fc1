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

// The list form of a procedure: one CALL that takes the arguments of many CALLs of the
// procedure and answers one result set per CALL, in order, each what that CALL would have
// answered (the list form calls the procedure for each one inside the server). A round of
// ReadInRounds sends the CALLs of the procedure its probes noted as one CALL of the list
// form, the arguments as a JSON array of arrays (texts or null, as each CALL's literals
// give them), and keeps each answer as that CALL's (Preload). A CALL whose arguments are
// not all plain literals, or a list form that fails or answers another number of result
// sets, leaves the CALLs to the round's batch, one statement each.
struct ListForm {
    std::string Procedure;  // the per-row procedure ("Proc_ConsDesconto1")
    std::string List;       // its list form ("Proc_ConsDesconto1_Linhas")
    size_t Arguments = 0;   // how many arguments a CALL of the procedure has
    // For a procedure that answers through its answer table: the read of that table the
    // code sends after the CALL, word for word; the list form answers that read per row.
    // Empty when the CALL answers itself.
    std::string Read;
};

// Reads a list's per-row look-ups in rounds instead of a round trip each. While the
// call's read memory lives, runs `probe(i)` for every i in [0, n) as a probe: the first read
// of a probe that the memory cannot answer (a SELECT or a CALL sent through a Query) is
// noted and the probe waits there (each probe but the first runs on a stack of its own);
// then the noted reads of all probes are sent together, one round trip per connection
// carrying several statements, and their answers kept in the memory; and the waiting
// probes go on from where they waited, again, until the probes note nothing new. A probe
// reads after waiting what it would have read running alone (its own CALLs decide what
// an answer table holds for it); one that misses a read inside an exception handler stops
// instead and runs again from the top in the next round; probes still waiting when the
// rounds end are unwound. The probe may be called for several rows before any of them
// ends: what it works on must be its own. The caller then runs its rows for
// real, and they find their reads in memory. Answers cannot change: a row's reads are
// still its own statements, word for word, answered as the memory answers a repeat; what
// a probe does not reach is simply asked by the row itself.
// A probe must have no effect: it works on scratch state, and whatever would have one
// stops it: a statement that is not a read, a CALL sent other than through a Query, and
// the places that call ProbeBarrier (log lines, outside calls). A read of an answer table
// (`followUps`, e.g. "SELECT * FROM Proc_X") is sent right after each CALL of its
// procedure, so that its answer comes in the same round; the memory also learns such
// reads as it meets them. Inside a probe, or without a memory, does nothing.
// `listForms`: procedures whose CALLs a round reads for all its probes in one statement
// instead of one each (ListForm). A list form's answers are kept as they arrive, and the
// probe waiting for each goes on at once, while the server works out the next row's; such
// a probe stops where it would use the connection the list is read on (Entering), and
// when the list does not answer one result set per row, what was kept from it is
// forgotten and the probes it let go on are not whole (ProbedRows).
// Answers what each probe left (ProbedRows).
class ProbedRows;
ProbedRows ReadInRounds(size_t n, const std::function<void(size_t)>& probe,
                        const std::vector<std::string>& followUps = {}, const std::vector<ListForm>& listForms = {});

// What the probes of ReadInRounds left for their rows. A probe is whole when it ran its row
// to the end exactly as the row would run for real next: nothing stopped it, no statement
// failed, and every answer table it read held the answer of a CALL of its own (what a
// table holds when a row starts is the rows' before it). A row whose probe is whole may
// take what the probe built instead of running again, provided what the row leaves for
// the rows after it is its own work too: TakeOver then leaves in the call's memory what
// running it would have left (the CALL each answer table is to hold). Valid while the
// memory the rounds ran in lives; nothing is whole outside it.
class ProbedRows {
public:
    bool Whole(size_t row) const;
    void TakeOver(size_t row) const;

private:
    friend ProbedRows ReadInRounds(size_t, const std::function<void(size_t)>&, const std::vector<std::string>&,
                                   const std::vector<ListForm>&);
    struct Asked {
        Connection* conn;
        const void* call;  // the class of the CALL the probe asked last of its procedure
    };
    struct Row {
        bool whole = false;
        std::vector<Asked> asked;
    };
    const void* memo_ = nullptr;
    std::vector<Row> rows_;
};

// Keeps `rows` as the answer the call's memory gives to `call` sent on `c`, as if it had
// been sent now and answered so: the answer of one row of a list form, under the row's own
// statement text. For a procedure that answers through its table, `read` is the read of
// that table (word for word as the code sends it) and `rows` its answer; the CALL itself is
// then remembered without rows. What the memory keeps and what makes it forget are as for
// an answer it read itself: a later statement that could change it (a write, a read that
// locks, a failure) forgets it, and a read of the answer table that the memory cannot
// answer first brings the table to this CALL's answer for real. Outside a memory, or for a
// statement the memory would not keep, keeps nothing and answers false.
bool Preload(Connection* c, const std::string& call, ResultSet rows, const std::string& read = {});

// Where a probe of ReadInRounds must stop: before an effect the call must have once (a
// line written to a log, a call to an outside service). Elsewhere does nothing.
void ProbeBarrier();

// What stops a probe. Not an std::exception, so that the handlers of the code a probe runs
// do not take it for a failure of their own.
struct ProbeStop {};

// While it lives, the next statement Run sends on this thread keeps every result set that
// has columns in `into`, in the order they came (a list form's CALL answers one per row),
// instead of its first one only; its StatementResult then holds none. Only that one
// statement: the next ones keep their first result set again.
class AllResultSets {
public:
    explicit AllResultSets(std::vector<ResultSet>& into);
    ~AllResultSets();
    AllResultSets(const AllResultSets&) = delete;
    AllResultSets& operator=(const AllResultSets&) = delete;
};

// The connection's and the query's side of the memory.
namespace readmemo_detail {

// Connection::Run: where the statement it is about to read keeps all its result sets
// (AllResultSets), or null; asking again answers null until the next AllResultSets.
std::vector<ResultSet>* TakeResultSets();
// Connection::Run, each time it has kept one more of them there: the rounds may take it
// (it is then left empty) and let its probe go on while the next one arrives.
void ResultSetArrived(std::vector<ResultSet>& all);
// Every entry of a Connection, before it takes the connection: a probe let go on while the
// connection reads a list form's answers stops there.
void Entering(Connection* c);
// Whether the connection is held by this thread's rounds, reading a list form's answers,
// while a probe they let go on runs.
bool HeldForProbe(const Connection* c);

// A stored answer of a query: the result, shared with the queries that read it, and its
// rows (pointers into the result) with their cell lengths.
struct MemoRows {
    ResultSet result;
    std::vector<char**> rows;
    std::vector<unsigned long> lengths;
    // The columns as the first query that read the answer described them (the query's
    // own form): they depend on the result alone, and a list's rows read the same answer
    // round after round. Filled by that query; the memory is the thread's.
    mutable std::shared_ptr<const void> columns;
};

struct Answer {
    std::shared_ptr<const void> rows;  // the query's stored rows; none for ExecSQL
    uint64_t affectedRows = 0;
};

bool Active();

// A statement text as the memory knows it (what it is, and the memory's own copy of the
// text), valid while the memory lives. A query that sends the same statement form with
// the same values again takes it from Know once, and hands it to Find, Missed, Prepare
// and Keep instead of the text, which is then neither built nor hashed again.
struct Class;
const Class& Know(std::string_view sql);
const std::string& TextOf(const Class& known);
// Changes when a class from Know may no longer stand for the text it stood for: a memory
// began or ended, or a statement was sent that may change how values are written (a
// statement that is not a read, a failure). What was kept by class is dropped then.
uint64_t Generation();

// The remembered answer of this statement, or null.
const Answer* Find(Connection* c, const std::string& sql);
const Answer* Find(Connection* c, const Class& known);
// Before a statement is sent for real: restores the answer tables it reads.
void Prepare(Connection* c, std::string_view sql);
void Prepare(Connection* c, const Class& known);
void Keep(Connection* c, const std::string& sql, Answer answer);
void Keep(Connection* c, const Class& known, Answer answer);
// While a probe runs: a statement the memory could not answer. Notes a read and stops the
// probe, or (a probe of ReadInRounds on its own stack) waits until the round has read it
// and answers true: the memory may answer the statement now. Answers false for a read
// that is never remembered (time, variables): it runs.
bool Missed(Connection* c, const std::string& sql);
bool Missed(Connection* c, const Class& known);
// Every statement a connection sends while a scope lives, and each one that failed.
void Sending(Connection* c, std::string_view sql);
void Failed();
// One more owner of a stored result: it is freed with the last of them.
ResultSet Share(st_mysql_res* result);
// Frees the result unless another owner still holds it.
void Release(st_mysql_res* result) noexcept;

}  // namespace readmemo_detail
}  // namespace platform
