// Connection over MariaDB Connector/C. Statements go through the text protocol with
// parameters already rendered as escaped literals (Query), so CALLs with several result
// sets need nothing special: every result set is stored or drained before the lock is
// released (or, when the read memory asks for them, all kept: ReadMemo.h, AllResultSets). A lost connection is reopened and the statement sent again only when the
// server cannot have run it (the connection was already gone or killed when the
// statement was sent) and no transaction was open; inside a transaction the work of the
// transaction is gone with the session, so the error goes to the caller and the
// transaction can only be rolled back.
#include "platform/db/Connection.h"

#include <mysql.h>
#include <errmsg.h>
#include <mysqld_error.h>

#include <malloc.h>
#include <poll.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <mutex>

#include "platform/core/CallEffects.h"
#include "platform/core/LogSink.h"
#include "platform/db/DonoChamada.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/ReadMemo.h"
#include "platform/db/ReferenceCache.h"
#include "platform/db/Transaction.h"

namespace platform {

namespace {

// The session settings the system's SQL relies on: double-quoted strings, loose GROUP BY,
// zero dates, strict inserts and quote doubling as the complete escape.
constexpr const char* kSessionInit =
    "SET SESSION sql_mode = 'STRICT_TRANS_TABLES,NO_BACKSLASH_ESCAPES,NO_ENGINE_SUBSTITUTION'";

std::once_flag g_libraryInit;
std::mutex g_hookMutex;
Connection::ErrorHook g_defaultHook;

bool IsLostCode(unsigned code) {
    return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST || code == ER_CONNECTION_KILLED;
}

// The statement never reached a live session: safe to send again after reconnecting.
bool StatementNotRun(unsigned code) {
    return code == CR_SERVER_GONE_ERROR || code == ER_CONNECTION_KILLED;
}

// A CALL of a stored routine: its statements commit one by one outside a transaction, so a
// lost lock may leave the earlier ones done.
bool IsCallStatement(std::string_view sql) {
    size_t i = 0;
    while (i < sql.size() && (sql[i] == ' ' || sql[i] == '\t' || sql[i] == '\r' || sql[i] == '\n')) ++i;
    const std::string_view call = "CALL";
    if (sql.size() - i < call.size()) return false;
    for (size_t k = 0; k < call.size(); ++k)
        if ((sql[i + k] & ~0x20) != call[k]) return false;
    return sql.size() - i == call.size() || !std::isalnum(static_cast<unsigned char>(sql[i + call.size()]));
}

// Whether a statement sent outside a transaction may leave something behind (platform/core/
// CallEffects.h): anything but a plain read or a session statement is taken as a write.
bool MayWrite(std::string_view sql) {
    size_t i = 0;
    for (;;) {
        while (i < sql.size() && (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '(')) ++i;
        if (sql.substr(i, 2) == "/*") {
            const size_t end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? sql.size() : end + 2;
        } else {
            break;
        }
    }
    std::string word;
    while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])) && word.size() < 10)
        word += char(std::toupper(static_cast<unsigned char>(sql[i++])));
    static const char* const kReads[] = {"SELECT", "SET", "SHOW", "DO", "EXPLAIN", "DESCRIBE", "DESC", "WITH",
                                         "START", "BEGIN", "COMMIT", "ROLLBACK", "SAVEPOINT", "RELEASE", "USE"};
    for (const char* r : kReads)
        if (word == r) return false;
    return true;
}

// Between statements the server sends nothing; input waiting on an idle connection is
// the server's goodbye (a killed session, a restart, a time-out) or the closed socket.
bool IdleSessionGone(MYSQL* m) {
    pollfd p{};
    p.fd = int(mysql_get_socket(m));
    p.events = POLLIN;
    return p.fd >= 0 && poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
}

// A read method holds megabytes at once (the stored result, its packet, the packet's XML)
// and frees them when it answers. Left to itself, the C library gives that memory back
// to the kernel after each answer (it trims the heap once more than twice the biggest
// block it ever unmapped lies free at its top) and the next answer takes it again a page
// at a time: a page fault per 4 KiB, on a virtual machine several times the work of
// filling the page. A process that reads from the database keeps what it freed instead,
// up to the bounds below, and takes blocks of up to 32 MiB from the heap.
void KeepFreedMemory() {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
}

}  // namespace

void ResultSetFree::operator()(st_mysql_res* result) const noexcept { readmemo_detail::Release(result); }

// Times one statement from the moment its text is sent and tells the observer when it
// ends, however it ends (the error paths leave by exceptions).
struct Connection::Observation {
    // `batch`: the statements a joined text carries; the read memory keeps its own account
    // of those.
    Observation(Connection& c, std::string_view sql, const char* initiator, const StatementSource* source,
                std::span<const std::string> batch = {})
        : conn(c.observed_.load(std::memory_order_relaxed) ? &c : nullptr), sql(sql), initiator(initiator),
          source(source), batch(batch), exceptions(std::uncaught_exceptions()) {
        // The read memory's look at the text is the client's work, not the database's.
        if (batch.empty()) readmemo_detail::Sending(&c, sql);
        if (conn) start = std::chrono::steady_clock::now();
    }
    ~Observation() {
        if (std::uncaught_exceptions() > exceptions) readmemo_detail::Failed();
        if (!conn || !conn->observer_) return;
        StatementEvent e;
        e.DatabaseTime = std::chrono::steady_clock::now() - start;
        e.Sql = sql;
        if (source) {
            e.Template = source->Template;
            e.Params = source->Params;
        }
        e.AffectedRows = affectedRows;
        e.Rows = rows;
        e.Failed = failed || std::uncaught_exceptions() > exceptions;
        e.Initiator = initiator;
        e.Batch = batch;
        try {
            conn->observer_(e);
        } catch (...) {
        }
    }
    // Starts the clock again (the text is sent a second time after a reconnection).
    void Restart() {
        if (conn) start = std::chrono::steady_clock::now();
    }

    Connection* conn;
    std::string_view sql;
    const char* initiator;
    const StatementSource* source;
    std::span<const std::string> batch;
    int exceptions;
    std::chrono::steady_clock::time_point start{};
    uint64_t affectedRows = 0;
    uint64_t rows = 0;
    bool failed = false;
};

bool EMySQLNativeException::IsConnectionLost() const noexcept { return IsLostCode(ErrorCode()); }
// InnoDB reports a deadlock met while taking a table's auto-increment lock (an INSERT ...
// SELECT takes it) as a failed auto-increment read, having rolled the transaction back as
// for any deadlock; an exhausted counter gives the same code and fails again on retry.
bool EMySQLNativeException::IsDeadlock() const noexcept {
    return ErrorCode() == ER_LOCK_DEADLOCK || ErrorCode() == ER_AUTOINC_READ_FAILED;
}
bool EMySQLNativeException::IsLockWaitTimeout() const noexcept { return ErrorCode() == ER_LOCK_WAIT_TIMEOUT; }
bool EMySQLNativeException::IsDuplicateKey() const noexcept {
    const unsigned c = ErrorCode();
    return c == ER_DUP_ENTRY || c == ER_DUP_KEY || c == ER_DUP_ENTRY_WITH_KEY_NAME;
}
bool EMySQLNativeException::IsForeignKeyViolation() const noexcept {
    const unsigned c = ErrorCode();
    return c == ER_NO_REFERENCED_ROW || c == ER_NO_REFERENCED_ROW_2 || c == ER_ROW_IS_REFERENCED ||
           c == ER_ROW_IS_REFERENCED_2;
}
bool EMySQLNativeException::IsStatementTimeout() const noexcept { return ErrorCode() == ER_STATEMENT_TIMEOUT; }
bool EMySQLNativeException::IsBadValue() const noexcept {
    const unsigned c = ErrorCode();
    return c == ER_DATA_TOO_LONG || c == ER_WARN_DATA_OUT_OF_RANGE || c == ER_BAD_NULL_ERROR ||
           c == ER_TRUNCATED_WRONG_VALUE || c == ER_TRUNCATED_WRONG_VALUE_FOR_FIELD ||
           c == WARN_DATA_TRUNCATED;
}

namespace {
template <bool (EMySQLNativeException::*Check)() const noexcept>
bool Is(const std::exception& e) noexcept {
    auto* m = dynamic_cast<const EMySQLNativeException*>(&e);
    return m && (m->*Check)();
}
}  // namespace

bool IsConnectionLost(const std::exception& e) noexcept { return Is<&EMySQLNativeException::IsConnectionLost>(e); }
bool IsDeadlock(const std::exception& e) noexcept { return Is<&EMySQLNativeException::IsDeadlock>(e); }
bool IsLockWaitTimeout(const std::exception& e) noexcept { return Is<&EMySQLNativeException::IsLockWaitTimeout>(e); }
bool IsDuplicateKey(const std::exception& e) noexcept { return Is<&EMySQLNativeException::IsDuplicateKey>(e); }
bool IsForeignKeyViolation(const std::exception& e) noexcept {
    return Is<&EMySQLNativeException::IsForeignKeyViolation>(e);
}
bool IsBadValue(const std::exception& e) noexcept { return Is<&EMySQLNativeException::IsBadValue>(e); }
bool IsStatementTimeout(const std::exception& e) noexcept {
    return Is<&EMySQLNativeException::IsStatementTimeout>(e);
}
bool IsLockConflict(const std::exception& e) noexcept { return IsDeadlock(e) || IsLockWaitTimeout(e); }

Connection::Connection(ConnectionParams params, std::string name)
    : params_(std::move(params)), name_(std::move(name)) {}

Connection::~Connection() { Close(); }

void Connection::SetParams(ConnectionParams params) {
    std::lock_guard lock(mutex_);
    params_ = std::move(params);
}

void Connection::SetStatementObserver(StatementObserver observer) {
    std::lock_guard lock(mutex_);
    observed_.store(bool(observer), std::memory_order_relaxed);
    observer_ = std::move(observer);
}

void Connection::SetDefaultErrorHook(ErrorHook hook) {
    std::lock_guard lock(g_hookMutex);
    g_defaultHook = std::move(hook);
}

void Connection::Report(const char* initiator, const Exception& e) {
    try {
        if (onError_) {
            onError_(initiator, e);
            return;
        }
        ErrorHook hook;
        {
            std::lock_guard lock(g_hookMutex);
            hook = g_defaultHook;
        }
        if (hook) hook(initiator, e);
    } catch (...) {
        // A failing log must not hide the database error.
    }
}

void Connection::RaiseError(const char* initiator) {
    if (dono::EhRecusaDoGuarda(mysql_errno(mysql_), mysql_sqlstate(mysql_), mysql_error(mysql_))) {
        // The owner guard's refusal is an answer for the operator, worded as the server's
        // own owner checks word theirs.
        Exception refusal(mysql_error(mysql_));
        Report(initiator, refusal);
        throw refusal;
    }
    EMySQLNativeException e(mysql_error(mysql_), mysql_errno(mysql_), mysql_sqlstate(mysql_));
    if (e.IsDeadlock() || e.IsLockWaitTimeout()) effects::NoteLockConflict();
    if (e.IsConnectionLost()) {
        if (depth_ > 0) lostInTransaction_ = true;
        CloseLocked();
    }
    Report(initiator, e);
    throw e;
}

void Connection::Open() {
    readmemo_detail::Entering(this);
    std::lock_guard lock(mutex_);
    if (!mysql_) OpenLocked();
}

void Connection::OpenLocked() {
    std::call_once(g_libraryInit, [] {
        mysql_library_init(0, nullptr, nullptr);
        KeepFreedMemory();
    });
    MYSQL* m = mysql_init(nullptr);
    if (!m) throw EMySQLNativeException("Sem memória para a conexão", CR_OUT_OF_MEMORY);
    unsigned protocol = MYSQL_PROTOCOL_TCP;  // "localhost" must not mean the machine's socket
    unsigned timeout = params_.ConnectTimeoutSeconds;
    unsigned localInfile = 0;
    mysql_options(m, MYSQL_OPT_PROTOCOL, &protocol);
    mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_options(m, MYSQL_OPT_LOCAL_INFILE, &localInfile);
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    mysql_options(m, MYSQL_INIT_COMMAND, kSessionInit);
    const char* db = params_.Database.empty() ? nullptr : params_.Database.c_str();
    if (!mysql_real_connect(m, params_.Server.c_str(), params_.UserName.c_str(),
                            params_.Password.c_str(), db, params_.Port, nullptr,
                            CLIENT_FOUND_ROWS | CLIENT_MULTI_RESULTS)) {
        EMySQLNativeException e(mysql_error(m), mysql_errno(m), mysql_sqlstate(m));
        mysql_close(m);
        Report("Connection", e);
        throw e;
    }
    mysql_ = m;
    donoEnviado_.clear();  // a new session starts with the guard's variables unset
}

void Connection::CarregarDonoLocked() {
    const std::optional<dono::Chamador>& atual = dono::Atual();
    std::string chave = dono::Chave(atual);
    if (chave == donoEnviado_) return;
    Exec(dono::ComandoSessao(atual));
    donoEnviado_ = std::move(chave);
}

void Connection::Close() {
    std::lock_guard lock(mutex_);
    CloseLocked();
    depth_ = 0;
    lostInTransaction_ = false;
    afterCommit_.clear();
}

void Connection::CloseLocked() {
    if (mysql_) {
        mysql_close(mysql_);
        mysql_ = nullptr;
    }
}

bool Connection::Connected() const { return mysql_ != nullptr; }

bool Connection::Ping() {
    readmemo_detail::Entering(this);
    std::lock_guard lock(mutex_);
    try {
        if (!mysql_) {
            if (depth_ > 0) return false;
            OpenLocked();
            return true;
        }
        if (mysql_ping(mysql_) == 0) return true;
        if (depth_ > 0) {
            lostInTransaction_ = true;
            CloseLocked();
            return false;
        }
        CloseLocked();
        OpenLocked();
        return true;
    } catch (...) {
        CloseLocked();
        return false;
    }
}

void Connection::ReviveIfGone(const char* initiator) {
    if (!IdleSessionGone(mysql_)) return;
    if (depth_ > 0) {
        // The open transaction went with the session: the caller must roll back.
        lostInTransaction_ = true;
        CloseLocked();
        EMySQLNativeException e("Lost connection to server during query", CR_SERVER_LOST);
        Report(initiator, e);
        throw e;
    }
    CloseLocked();
    OpenLocked();
}

void Connection::Reset() {
    readmemo_detail::Entering(this);
    std::lock_guard lock(mutex_);
    depth_ = 0;
    lostInTransaction_ = false;
    afterCommit_.clear();
    if (!mysql_) OpenLocked();
    if (mysql_reset_connection(mysql_) != 0) RaiseError("Connection");
    donoEnviado_.clear();
    // The reset takes the server's defaults, which need not be what the connect asked for:
    // the character set and the settings above are made again, in one statement.
    static const std::string again = std::string("SET NAMES utf8mb4, ") + (kSessionInit + 4);
    Exec(again);
}

uint64_t Connection::ThreadId() const { return mysql_ ? mysql_thread_id(mysql_) : 0; }

void Connection::ReadyLocked(const char* initiator) {
    if (lostInTransaction_) {
        EMySQLNativeException e("Conexão com o banco perdida durante a transação", CR_SERVER_LOST);
        Report(initiator, e);
        throw e;
    }
    if (!mysql_) OpenLocked();
    ReviveIfGone(initiator);
}

void Connection::SendLocked(std::string_view sql, const char* initiator, Observation& seen) {
    escritas::Enviado(sql);
    // Outside a transaction a write is durable once it ran; a routine's statements commit
    // one by one, so its call counts before it is sent, whatever it answers.
    const bool writes = MayWrite(sql);
    const bool mayWrite = depth_ == 0 && writes;
    if (mayWrite && IsCallStatement(sql)) effects::NoteDurable();
    struct Landed {
        bool note;
        int exceptions = std::uncaught_exceptions();
        ~Landed() {
            if (note && std::uncaught_exceptions() == exceptions) effects::NoteDurable();
        }
    } landed{mayWrite && !IsCallStatement(sql)};
    if (writes) CarregarDonoLocked();
    if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0) {
        unsigned code = mysql_errno(mysql_);
        // Outside a transaction a statement that lost a lock conflict was rolled back
        // alone, so sending it again cannot apply it twice.
        for (unsigned round = 1; round < params_.LockConflictRounds && depth_ == 0 &&
                                 (code == ER_LOCK_DEADLOCK || code == ER_LOCK_WAIT_TIMEOUT) && !IsCallStatement(sql);
             ++round) {
            detail::PauseBeforeRetry(int(round));
            seen.Restart();
            if (mysql_real_query(mysql_, sql.data(), sql.size()) == 0) return;
            code = mysql_errno(mysql_);
        }
        if (!(IsLostCode(code) && depth_ == 0)) RaiseError(initiator);
        // Outside a transaction the session held nothing: open a new one. The statement
        // is sent again only when the old session cannot have run it.
        const bool resend = StatementNotRun(code);
        EMySQLNativeException lost(mysql_error(mysql_), code, mysql_sqlstate(mysql_));
        CloseLocked();
        OpenLocked();
        if (!resend) {
            Report(initiator, lost);
            throw lost;
        }
        seen.Restart();
        if (writes) CarregarDonoLocked();  // the new session carries no mark yet
        if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0) RaiseError(initiator);
    }
}

StatementResult Connection::Run(std::string_view sql, const char* initiator, const StatementSource* source) {
    readmemo_detail::Entering(this);
    std::lock_guard lock(mutex_);
    ReadyLocked(initiator);
    Observation seen(*this, sql, initiator, source);
    SendLocked(sql, initiator, seen);
    StatementResult r;
    r.InsertId = mysql_insert_id(mysql_);
    bool affectedSet = false;
    // The read memory may ask for every result set (a list form answers one per row).
    std::vector<ResultSet>* all = readmemo_detail::TakeResultSets();
    uint64_t allRows = 0;
    for (;;) {
        ResultSet res(mysql_store_result(mysql_));
        if (res) {
            if (all) {
                allRows += uint64_t(mysql_num_rows(res.get()));
                all->push_back(std::move(res));
                readmemo_detail::ResultSetArrived(*all);
            } else if (!r.Result) {
                r.Result = std::move(res);
            }
        } else if (mysql_field_count(mysql_) != 0) {
            RaiseError(initiator);
        } else if (!affectedSet) {
            // The first statement's count (a CALL ends with a status of its own).
            r.AffectedRows = mysql_affected_rows(mysql_);
            affectedSet = true;
        }
        const int next = mysql_next_result(mysql_);
        if (next == -1) break;
        if (next > 0) RaiseError(initiator);
    }
    if (r.AffectedRows == uint64_t(-1)) r.AffectedRows = 0;
    affectedRows_ = r.AffectedRows;
    if (r.InsertId) lastInsertId_ = r.InsertId;
    seen.affectedRows = r.AffectedRows;
    seen.rows = r.Result ? uint64_t(mysql_num_rows(r.Result.get())) : 0;
    seen.rows += allRows;
    return r;
}

bool Connection::RunStreamed(std::string_view sql, const std::function<bool(char**, const unsigned long*)>& row,
                             ResultSet& result, const char* initiator, const StatementSource* source,
                             uint64_t* affectedRows) {
    readmemo_detail::Entering(this);
    std::unique_lock lock(mutex_);
    ReadyLocked(initiator);
    Observation seen(*this, sql, initiator, source);
    SendLocked(sql, initiator, seen);
    // What follows the first result set (a CALL's status, further sets) is read and
    // dropped; the first count among them is the statement's, as Run answers it.
    const auto drainRest = [&] {
        bool counted = false;
        while (mysql_more_results(mysql_) && mysql_next_result(mysql_) == 0) {
            ResultSet rest(mysql_store_result(mysql_));
            if (!rest && !counted && mysql_field_count(mysql_) == 0) {
                const uint64_t n = mysql_affected_rows(mysql_);
                if (affectedRows) *affectedRows = n == uint64_t(-1) ? 0 : n;
                counted = true;
            }
        }
    };
    if (affectedRows) *affectedRows = 0;
    result.reset(mysql_use_result(mysql_));
    if (!result) {
        if (mysql_field_count(mysql_) != 0) RaiseError(initiator);
        drainRest();
        return true;
    }
    uint64_t rows = 0;
    bool whole = true;
    try {
        while (MYSQL_ROW r = mysql_fetch_row(result.get())) {
            ++rows;
            if (row(r, mysql_fetch_lengths(result.get()))) continue;
            whole = false;
            break;
        }
    } catch (...) {
        // The caller gave up on the answer: freeing an unfinished answer reads the rest of
        // it, so the session is ready for the next statement once the other sets are read.
        result.reset();
        drainRest();
        throw;
    }
    if (whole) {
        // A row that could not be read ends the loop as the last row does.
        if (mysql_errno(mysql_) != 0) RaiseError(initiator);
    } else {
        // The server would send the rest whatever the client does; another session stops
        // the statement, and what was already sent is read and thrown away.
        const std::string kill = "KILL QUERY " + std::to_string(mysql_thread_id(mysql_));
        try {
            Connection cancel(params_, "Cancelamento");
            cancel.ExecSQL(kill);
        } catch (const std::exception&) {
            // Unable to stop it: draining reads the whole answer, but the rows are not kept.
        }
        while (mysql_fetch_row(result.get())) {
        }
    }
    drainRest();
    seen.rows = rows;
    return whole;
}

std::vector<StatementResult> Connection::RunBatch(const std::vector<std::string>& statements,
                                                  const std::vector<bool>& call, const char* initiator) {
    std::vector<StatementResult> out;
    if (statements.empty()) return out;
    readmemo_detail::Entering(this);
    if (call.size() != statements.size()) throw EDatabaseError("Lote de comandos sem o tipo de cada um");
    std::string text;
    for (const std::string& s : statements) {
        if (!text.empty()) text += ";\n";
        text += s;
        escritas::Enviado(s);
    }
    std::lock_guard lock(mutex_);
    ReadyLocked(initiator);
    const bool batchWrites =
        std::any_of(statements.begin(), statements.end(), [](const std::string& st) { return MayWrite(st); });
    if (depth_ == 0 && batchWrites) effects::NoteDurable();
    if (batchWrites) CarregarDonoLocked();
    if (mysql_set_server_option(mysql_, MYSQL_OPTION_MULTI_STATEMENTS_ON) != 0) RaiseError(initiator);
    // Whatever happens, the session goes back to one statement per text.
    struct Single {
        st_mysql* m;
        ~Single() {
            if (m) mysql_set_server_option(m, MYSQL_OPTION_MULTI_STATEMENTS_OFF);
        }
    } single{mysql_};
    Observation seen(*this, text, initiator, nullptr, std::span<const std::string>(statements));
    if (mysql_real_query(mysql_, text.data(), text.size()) != 0) {
        if (IsLostCode(mysql_errno(mysql_))) {
            single.m = nullptr;
            RaiseError(initiator);
        }
        seen.failed = true;
        return out;  // the first statement failed: nothing was run
    }
    out.reserve(statements.size());
    StatementResult cur;
    for (;;) {
        ResultSet res(mysql_store_result(mysql_));
        if (res) {
            if (!cur.Result) cur.Result = std::move(res);
            if (!call[out.size()]) {
                out.push_back(std::move(cur));
                cur = StatementResult();
            }
        } else if (mysql_field_count(mysql_) != 0) {
            break;  // the rows could not be read: the rest is drained below
        } else {
            // A statement's own status; a CALL's ends its results.
            cur.AffectedRows = mysql_affected_rows(mysql_);
            if (cur.AffectedRows == uint64_t(-1)) cur.AffectedRows = 0;
            out.push_back(std::move(cur));
            cur = StatementResult();
        }
        if (out.size() == statements.size()) break;
        if (mysql_next_result(mysql_) != 0) break;  // the end, or the next statement failed
    }
    if (IsLostCode(mysql_errno(mysql_))) {
        single.m = nullptr;
        RaiseError(initiator);
    }
    seen.failed = out.size() < statements.size();
    // Whatever is left (rows not read, a status after the last answer) is drained.
    while (mysql_more_results(mysql_) && mysql_next_result(mysql_) == 0) ResultSet(mysql_store_result(mysql_));
    seen.rows = out.size();
    return out;
}

uint64_t Connection::ExecSQL(std::string_view sql) {
    return Run(sql).AffectedRows;
}

void Connection::Exec(std::string_view sql) {
    referencia::detail::Sent(sql);  // a COMMIT or ROLLBACK ends what the held reference rows wait for
    if (!mysql_) OpenLocked();
    Observation seen(*this, sql, "Connection", nullptr);
    if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0) RaiseError("Connection");
    // Transaction statements return no rows; drain for form's sake.
    do {
        ResultSet res(mysql_store_result(mysql_));
    } while (mysql_next_result(mysql_) == 0);
}

void Connection::StartTransaction() {
    readmemo_detail::Entering(this);
    std::lock_guard lock(mutex_);
    if (lostInTransaction_)
        throw EMySQLNativeException("Conexão com o banco perdida durante a transação", CR_SERVER_LOST);
    if (depth_ == 0) {
        if (!mysql_) OpenLocked();
        ReviveIfGone("Connection");
        bool sent;
        {
            Observation seen(*this, "START TRANSACTION", "Connection", nullptr);
            sent = mysql_real_query(mysql_, "START TRANSACTION", 17) == 0;
        }
        if (!sent) {
            // A session lost while idle: nothing was pending, so a fresh one will do.
            if (IsLostCode(mysql_errno(mysql_))) {
                CloseLocked();
                OpenLocked();
                Exec("START TRANSACTION");
            } else {
                RaiseError("Connection");
            }
        }
    } else {
        Exec("SAVEPOINT VELUMAR_SP" + std::to_string(depth_));
    }
    if (depth_ == 0) effects::NoteTransactionOpened();
    ++depth_;
}

void Connection::Commit() {
    readmemo_detail::Entering(this);
    std::unique_lock lock(mutex_);
    if (depth_ == 0) return;
    if (lostInTransaction_)
        throw EMySQLNativeException("Conexão com o banco perdida durante a transação", CR_SERVER_LOST);
    if (depth_ > 1) {
        Exec("RELEASE SAVEPOINT VELUMAR_SP" + std::to_string(depth_ - 1));
        --depth_;
        // Work queued inside the savepoint now belongs to the enclosing level.
        for (Pending& p : afterCommit_)
            if (p.depth > depth_) p.depth = depth_;
        return;
    }
    Exec("COMMIT");
    depth_ = 0;
    effects::NoteTransactionEnded();
    effects::NoteDurable();
    std::vector<Pending> queue;
    queue.swap(afterCommit_);
    lock.unlock();
    for (Pending& p : queue) {
        try {
            p.fn();
        } catch (const std::exception& e) {
            LogLine(std::string("AfterCommit: ") + e.what());
        } catch (...) {
            LogLine("AfterCommit: erro desconhecido");
        }
    }
}

void Connection::Rollback() {
    readmemo_detail::Entering(this);
    std::lock_guard lock(mutex_);
    if (depth_ == 0) return;
    const int level = depth_;
    --depth_;
    if (depth_ == 0) effects::NoteTransactionEnded();
    std::erase_if(afterCommit_, [level](const Pending& p) { return p.depth >= level; });
    if (lostInTransaction_) {
        // The server already dropped the transaction with the session.
        if (depth_ == 0) lostInTransaction_ = false;
        return;
    }
    if (depth_ == 0) {
        Exec("ROLLBACK");
    } else {
        const std::string sp = "VELUMAR_SP" + std::to_string(depth_);
        try {
            Exec("ROLLBACK TO SAVEPOINT " + sp);
            Exec("RELEASE SAVEPOINT " + sp);
        } catch (const EMySQLNativeException& e) {
            // A deadlock inside the level made the server roll the whole transaction back,
            // savepoints included: the level is undone already, and the caller must see the
            // deadlock it is handling, not this.
            if (e.ErrorCode() != ER_SP_DOES_NOT_EXIST) throw;
        }
    }
}

void Connection::AfterCommit(std::function<void()> fn) {
    readmemo_detail::Entering(this);
    std::unique_lock lock(mutex_);
    if (depth_ == 0) {
        lock.unlock();
        fn();
        return;
    }
    afterCommit_.push_back({depth_, std::move(fn)});
}

namespace {

// A text as a quoted literal for the session `mysql`.
std::string Quote(MYSQL* mysql, std::string_view text) {
    // Plain ASCII with nothing the escape would touch (quotes, backslash, control bytes it
    // escapes) comes out as it went in, whatever the session's escaping rules: most
    // parameters (codes, dates, names) are such texts.
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x20 && b < 0x7f && c != '\'' && c != '"' && c != '\\';
    });
    if (plain) {
        std::string out;
        out.reserve(text.size() + 2);
        out += '\'';
        out += text;
        out += '\'';
        return out;
    }
    std::string out;
    out.resize(text.size() * 2 + 3);
    out[0] = '\'';
    unsigned long n = mysql_real_escape_string(mysql, out.data() + 1, text.data(), text.size());
    out[n + 1] = '\'';
    out.resize(n + 2);
    return out;
}

}  // namespace

std::string Connection::QuoteString(std::string_view text) {
    // The read memory's rounds hold this connection, reading a list form's answers, while a
    // probe they let go on writes a value for it: the escape reads only the session's
    // character set and modes, which reading answers does not change.
    if (readmemo_detail::HeldForProbe(this)) return Quote(mysql_, text);
    std::lock_guard lock(mutex_);
    if (!mysql_) OpenLocked();
    return Quote(mysql_, text);
}

}  // namespace platform
