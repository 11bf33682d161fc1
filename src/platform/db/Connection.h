// Connection: one session with the MariaDB/MySQL server through Connector/C. It opens
// with server, port, database, user and password, speaks utf8mb4 with the found-rows and
// multi-results client flags, and makes the session settings the system's SQL relies on
// (no ANSI quotes, loose GROUP BY, zero dates allowed, strict inserts, no backslash
// escapes). Transactions nest: an inner StartTransaction is a savepoint, so a module can
// group its writes inside a caller's transaction without committing it; work queued with
// AfterCommit runs once the outermost transaction commits and is dropped on rollback.
// A lost connection is reopened on the next statement only outside a transaction. One
// statement runs at a time per connection (an internal lock, never handed out), so the
// process-wide local connection may be shared by threads. A statement observer, when set,
// hears of every statement with its text, bound values and the time the server took.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/core/Variant.h"
#include "platform/db/DbError.h"

struct st_mysql;
struct st_mysql_res;

namespace platform {

struct ConnectionParams {
    std::string Server = "127.0.0.1";
    unsigned Port = 3306;
    std::string Database;
    std::string UserName;
    std::string Password;
    unsigned ConnectTimeoutSeconds = 10;
    // How many times a statement sent outside a transaction is sent when it loses a lock
    // conflict (deadlock or lock wait time-out). The server's writers run their rounds
    // again whole (RetryTransaction), so they keep 1; the test support's connections,
    // whose set-up and clean-up statements meet the writers of other test programs on
    // shared tables, send such a statement again. A CALL is never sent again: the
    // statements of a routine commit one by one outside a transaction.
    unsigned LockConflictRounds = 1;
};

// Frees a stored result set.
struct ResultSetFree {
    void operator()(st_mysql_res* result) const noexcept;
};
// A stored result set, freed with its owner.
using ResultSet = std::unique_ptr<st_mysql_res, ResultSetFree>;

// Result sets of one statement: the first one that has columns is kept (stored whole,
// rows fetched), the rest are drained.
struct StatementResult {
    ResultSet Result;
    uint64_t AffectedRows = 0;  // of the last statement (found rows, not changed rows)
    uint64_t InsertId = 0;
};

// A value a statement was given, by its parameter's name.
struct BoundValue {
    std::string_view Name;
    const Variant* Value = nullptr;
};

// Where a statement text came from, when its sender knows: the text with its :Name
// markers and the values bound to them.
struct StatementSource {
    std::string_view Template;
    std::span<const BoundValue> Params;
};

// What a statement observer hears after each statement, failed ones included. The views
// live only during the call.
struct StatementEvent {
    std::string_view Sql;                    // the text sent to the server
    std::string_view Template;               // before its parameters were rendered ("" when none)
    std::span<const BoundValue> Params;      // the values bound ("" template: none)
    std::chrono::nanoseconds DatabaseTime{}; // from sending the text until every result was stored
    uint64_t AffectedRows = 0;
    uint64_t Rows = 0;                       // rows of the result set kept
    bool Failed = false;
    const char* Initiator = "";              // "Query", "Connection"
    std::span<const std::string> Batch;      // the statements Sql joins, when one text carried several
};

class Connection {
public:
    // Called with the class name of the object that started the failing operation
    // ("Query", "Connection") and the error; the host plugs its debug log in here.
    using ErrorHook = std::function<void(const std::string& initiator, const Exception& error)>;

    Connection() = default;
    explicit Connection(ConnectionParams params, std::string name = {});
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const ConnectionParams& Params() const { return params_; }
    void SetParams(ConnectionParams params);  // takes effect at the next Open

    void Open();                 // no-op when already open; raises EMySQLNativeException
    void Close();                // never raises; a pending transaction is rolled back by the server
    bool Connected() const;
    // Pings; a failed ping outside a transaction reopens the connection. True when the
    // connection is open afterwards. Never raises.
    bool Ping();
    // Makes the open session as a new one would be, without reconnecting: rolls back,
    // drops temporary tables, releases named and table locks, clears variables and makes
    // the connect-time settings again; queued AfterCommit work is dropped. Raises when the
    // server cannot do it (the caller should close the connection then).
    void Reset();

    // Transactions (nested as savepoints).
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return depth_ > 0; }
    int TransactionDepth() const { return depth_; }
    // Runs fn after the outermost commit; outside a transaction it runs at once. Work
    // queued inside a savepoint that is rolled back is dropped with it. An error of fn
    // is written to the log and does not undo the commit.
    void AfterCommit(std::function<void()> fn);

    // Runs one statement text (parameters already rendered) and drains its result sets;
    // `source`, when given, is what the observer hears the text came from.
    StatementResult Run(std::string_view sql, const char* initiator = "Connection",
                        const StatementSource* source = nullptr);
    // Runs one query and hands each row to `row` as it arrives (its pointers live until
    // the next row), so a caller can refuse a large answer before it is all read. When
    // `row` answers false the statement is cancelled on the server, what was already on
    // its way is drained, and false is answered. `result` keeps the answer's columns.
    // The connection is held until the last row was read, so `row` must not use it. When
    // `row` raises, the rest of the answer is read and dropped and the error goes on: the
    // connection can run the next statement. `source` is what the observer hears the text
    // came from; `affectedRows`, when given, receives the count Run would answer.
    bool RunStreamed(std::string_view sql, const std::function<bool(char**, const unsigned long*)>& row,
                     ResultSet& result, const char* initiator = "Connection",
                     const StatementSource* source = nullptr, uint64_t* affectedRows = nullptr);
    // Sends several whole statements (none ending in ';') in one round trip and answers
    // each one's result as Run would answer it alone: its first result set and its count.
    // `call[i]` tells that statement i is a CALL (a CALL ends with a status of its own, so
    // its results are told apart by it). A failing statement ends the batch without
    // raising: the statements after it were not run, and fewer results come back. Never
    // reconnects; the observer hears one statement. Several statements per text are
    // allowed for this round trip only.
    std::vector<StatementResult> RunBatch(const std::vector<std::string>& statements, const std::vector<bool>& call,
                                          const char* initiator = "Connection");
    // Executes a statement and answers the affected (found) rows.
    uint64_t ExecSQL(std::string_view sql);
    uint64_t LastInsertId() const { return lastInsertId_; }
    uint64_t AffectedRows() const { return affectedRows_; }
    uint64_t ThreadId() const;   // the server's connection id (CONNECTION_ID())

    // A complete quoted SQL literal of the text ('it''s'), escaped for this session.
    std::string QuoteString(std::string_view text);

    void SetErrorHook(ErrorHook hook) { onError_ = std::move(hook); }
    // Hook used by connections that have none of their own.
    static void SetDefaultErrorHook(ErrorHook hook);

    // Called after every statement this connection sends (transaction statements too),
    // on the thread that sent it and while the connection is held: it must not use this
    // connection. An empty function removes it. Errors it raises are ignored.
    using StatementObserver = std::function<void(const StatementEvent&)>;
    void SetStatementObserver(StatementObserver observer);
    // Lets senders skip gathering what only an observer would read.
    bool HasStatementObserver() const { return observed_.load(std::memory_order_relaxed); }

private:
    void OpenLocked();
    void CloseLocked();
    [[noreturn]] void RaiseError(const char* initiator);
    void Report(const char* initiator, const Exception& e);
    void Exec(std::string_view sql);  // statement without result, no reconnect
    // Before a writing statement: makes the session carry the thread's call mark
    // (platform/db/DonoChamada.h) when it carries another.
    void CarregarDonoLocked();
    void ReviveIfGone(const char* initiator);  // reopens a session the server closed while idle
    // Before a statement: refuses a connection lost inside a transaction, opens or revives it.
    void ReadyLocked(const char* initiator);
    struct Observation;
    // Sends a text, reopening and sending again when the session was lost before it ran.
    void SendLocked(std::string_view sql, const char* initiator, Observation& seen);

    struct Pending { int depth; std::function<void()> fn; };

    ConnectionParams params_;
    std::string name_;
    st_mysql* mysql_ = nullptr;
    std::recursive_mutex mutex_;
    int depth_ = 0;
    bool lostInTransaction_ = false;
    std::vector<Pending> afterCommit_;
    uint64_t lastInsertId_ = 0;
    uint64_t affectedRows_ = 0;
    std::string donoEnviado_;  // the call mark the session's variables hold (DonoChamada.h)
    ErrorHook onError_;
    StatementObserver observer_;
    std::atomic<bool> observed_{false};
};

}  // namespace platform
