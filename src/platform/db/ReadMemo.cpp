// ReadMemo: the memory of one call's reads (see the header). The state is per thread;
// per connection it keeps the answers by statement text and, per procedure, the CALL
// whose answer the call last asked for and the one its answer table really holds.
#include "platform/db/ReadMemo.h"

#include <algorithm>
#include <mysql.h>

#include <atomic>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace platform {

namespace readmemo_detail {
namespace {

enum class Kind { Read, Volatile, Call, Other };

struct PerConnection {
    std::unordered_map<std::string, Answer> answers;
    std::map<std::string, std::string> asked;  // procedure -> CALL text the call last asked for
    std::map<std::string, std::string> held;   // procedure -> CALL text its table holds
};

struct Memo {
    std::unordered_map<Connection*, PerConnection> connections;
    bool restoring = false;  // sending a CALL again for its answer table
};

thread_local Memo* t_memo = nullptr;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
bool NameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

std::string LowerText(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = Lower(c);
    return out;
}

// The statement's first word, past blanks and comments.
std::string_view FirstWord(std::string_view s) {
    size_t i = 0;
    for (;;) {
        while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
        if (s.compare(i, 2, "/*") == 0) {
            size_t end = s.find("*/", i + 2);
            i = end == std::string_view::npos ? s.size() : end + 2;
        } else if (s.compare(i, 2, "--") == 0 || s.compare(i, 1, "#") == 0) {
            size_t end = s.find('\n', i);
            i = end == std::string_view::npos ? s.size() : end + 1;
        } else {
            break;
        }
    }
    size_t j = i;
    while (j < s.size() && NameChar(s[j])) ++j;
    return s.substr(i, j - i);
}

// A read that locks asks for what holds from then on: it is sent, and what was read
// before it is read again.
constexpr std::string_view kLocking[] = {"for update", "lock in share mode", "get_lock", "release_lock",
                                         "is_free_lock", "is_used_lock"};
// What a read may not be remembered for: assignments, and values that change from one
// statement to the next.
constexpr std::string_view kVolatile[] = {
    " into ", "@", "last_insert_id", "found_rows", "row_count", "rand(", "uuid", "now(", "sysdate", "current_timestamp",
    "current_date", "current_time", "curdate", "curtime", "utc_", "unix_timestamp", "localtime",
    "sleep(", "nextval", "lastval", "setval", "connection_id", "benchmark("};

// The procedures whose answer tables (named like them) a statement names.
std::vector<std::string> Procedures(const std::string& lower) {
    std::vector<std::string> out;
    size_t i = 0;
    while ((i = lower.find("proc_", i)) != std::string::npos) {
        if (i > 0 && NameChar(lower[i - 1])) {
            i += 5;
            continue;
        }
        size_t j = i;
        while (j < lower.size() && NameChar(lower[j])) ++j;
        out.emplace_back(lower, i, j - i);
        i = j;
    }
    return out;
}

Kind Classify(std::string_view sql, std::string& lower, std::string& procedure) {
    const std::string word = LowerText(FirstWord(sql));
    lower = LowerText(sql);
    if (word == "select") {
        for (std::string_view v : kLocking)
            if (lower.find(v) != std::string::npos) return Kind::Other;
        for (std::string_view v : kVolatile)
            if (lower.find(v) != std::string::npos) return Kind::Volatile;
        return Kind::Read;
    }
    if (word == "call") {
        size_t i = lower.find("call") + 4;
        while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t' || lower[i] == '\n' || lower[i] == '\r')) ++i;
        size_t j = i;
        while (j < lower.size() && (NameChar(lower[j]) || lower[j] == '.' || lower[j] == '`')) ++j;
        procedure = lower.substr(i, j - i);
        procedure.erase(std::remove(procedure.begin(), procedure.end(), '`'), procedure.end());
        const size_t dot = procedure.rfind('.');
        if (dot != std::string::npos) procedure.erase(0, dot + 1);
        return procedure.empty() ? Kind::Other : Kind::Call;
    }
    if (word == "show" || word == "describe" || word == "desc" || word == "explain") return Kind::Volatile;
    return Kind::Other;
}

// A read's answer depends on which CALL each answer table it names holds.
std::string Key(PerConnection& pc, const std::string& sql, const std::string& lower) {
    std::string key = sql;
    for (const std::string& p : Procedures(lower)) {
        key += '\x1f';
        auto it = pc.asked.find(p);
        if (it != pc.asked.end()) key += it->second;
    }
    return key;
}

}  // namespace

bool Active() { return t_memo != nullptr; }

const Answer* Find(Connection* c, const std::string& sql) {
    if (!t_memo) return nullptr;
    std::string lower, procedure;
    const Kind kind = Classify(sql, lower, procedure);
    if (kind != Kind::Read && kind != Kind::Call) return nullptr;
    PerConnection& pc = t_memo->connections[c];
    auto it = pc.answers.find(kind == Kind::Call ? sql : Key(pc, sql, lower));
    if (it == pc.answers.end()) return nullptr;
    if (kind == Kind::Call) pc.asked[procedure] = sql;
    return &it->second;
}

void Prepare(Connection* c, std::string_view sql) {
    if (!t_memo) return;
    std::string lower, procedure;
    const Kind kind = Classify(sql, lower, procedure);
    if (kind == Kind::Call) return;
    PerConnection& pc = t_memo->connections[c];
    // A read restores the tables it names; any other statement (it may write them) all
    // of them first, so that it finds them as the code expects.
    std::vector<std::string> names;
    if (kind == Kind::Other)
        for (const auto& [p, call] : pc.asked) names.push_back(p);
    else
        names = Procedures(lower);
    for (const std::string& p : names) {
        auto asked = pc.asked.find(p);
        if (asked == pc.asked.end()) continue;
        auto held = pc.held.find(p);
        if (held != pc.held.end() && held->second == asked->second) continue;
        const std::string call = asked->second;
        t_memo->restoring = true;
        struct Reset {
            ~Reset() {
                if (t_memo) t_memo->restoring = false;
            }
        } reset;
        c->Run(call, "Query");
    }
}

void Keep(Connection* c, const std::string& sql, Answer answer) {
    if (!t_memo) return;
    std::string lower, procedure;
    const Kind kind = Classify(sql, lower, procedure);
    if (kind != Kind::Read && kind != Kind::Call) return;
    PerConnection& pc = t_memo->connections[c];
    pc.answers[kind == Kind::Call ? sql : Key(pc, sql, lower)] = std::move(answer);
}

void Sending(Connection* c, std::string_view sql) {
    if (!t_memo) return;
    std::string lower, procedure;
    switch (Classify(sql, lower, procedure)) {
        case Kind::Read:
        case Kind::Volatile:
            return;
        case Kind::Call: {
            PerConnection& pc = t_memo->connections[c];
            pc.held[procedure] = std::string(sql);
            if (!t_memo->restoring) pc.asked[procedure] = std::string(sql);
            return;
        }
        case Kind::Other: {
            // What was read may have changed. The answer tables of this connection hold
            // what the statement leaves in them; a table still waiting for the answer the
            // code last asked for is brought to it before it is read.
            for (auto& [conn, pc] : t_memo->connections) {
                pc.answers.clear();
                if (conn != c) continue;
                for (auto it = pc.asked.begin(); it != pc.asked.end();) {
                    auto held = pc.held.find(it->first);
                    const bool current = held != pc.held.end() && held->second == it->second;
                    if (held != pc.held.end()) pc.held.erase(held);
                    it = current ? pc.asked.erase(it) : std::next(it);
                }
                pc.held.clear();
            }
            return;
        }
    }
}

void Failed() {
    if (!t_memo) return;
    // Nothing is known of what the failed statement did: every answer is read again and
    // every answer table brought to its answer before it is read.
    for (auto& [conn, pc] : t_memo->connections) {
        pc.answers.clear();
        pc.held.clear();
    }
}

namespace {
// Owners beyond the first of the stored results a memory shares; empty almost always,
// so freeing a result looks here only when something is shared.
std::mutex g_sharedMutex;
std::unordered_map<st_mysql_res*, int> g_shared;
std::atomic<size_t> g_sharedCount{0};
}  // namespace

ResultSet Share(st_mysql_res* result) {
    std::lock_guard lock(g_sharedMutex);
    ++g_shared[result];
    g_sharedCount.store(g_shared.size(), std::memory_order_relaxed);
    return ResultSet(result);
}

void Release(st_mysql_res* result) noexcept {
    if (g_sharedCount.load(std::memory_order_relaxed) != 0) {
        std::lock_guard lock(g_sharedMutex);
        auto it = g_shared.find(result);
        if (it != g_shared.end()) {
            if (--it->second == 0) g_shared.erase(it);
            g_sharedCount.store(g_shared.size(), std::memory_order_relaxed);
            return;
        }
    }
    mysql_free_result(result);
}

}  // namespace readmemo_detail

namespace {

// Whether a statement text is a SELECT of one row with no FROM: nothing after its select
// list, so "FROM <rows>" may follow it. Words inside quotes count too: a text that only
// looks like more is not read ahead, which costs round trips, never answers.
bool OneRowSelect(std::string_view text) {
    const std::string lower = readmemo_detail::LowerText(text);
    size_t i = 0;
    while (i < lower.size() && static_cast<unsigned char>(lower[i]) <= ' ') ++i;
    if (lower.compare(i, 6, "select") != 0) return false;
    static constexpr std::string_view kMore[] = {"from",  "where",  "union", "limit", "order", "group",
                                                 "having", "into", "for",   "lock",  "window", "select"};
    size_t pos = i + 6;
    while (pos < lower.size()) {
        if (!readmemo_detail::NameChar(lower[pos]) || (lower[pos] >= '0' && lower[pos] <= '9')) {
            if (lower[pos] == ';' || lower[pos] == '@') return false;
            ++pos;
            continue;
        }
        size_t end = pos;
        while (end < lower.size() && readmemo_detail::NameChar(lower[end])) ++end;
        const std::string_view word(lower.data() + pos, end - pos);
        for (std::string_view m : kMore)
            if (word == m) return false;
        pos = end;
    }
    return true;
}

}  // namespace

void ReadAhead(const std::vector<Query*>& runs) {
    if (runs.size() < 2 || !readmemo_detail::Active()) return;
    Query& first = *runs.front();
    Connection* conn = first.GetConnection();
    const int nparams = first.ParamCount();
    if (!conn || nparams == 0) return;
    for (Query* q : runs)
        if (q->GetConnection() != conn || q->SQL() != first.SQL() || q->ParamCount() != nparams) return;
    try {
        // The text with each parameter read from its column: every parameter set to a
        // marker no statement holds, the markers' literals then replaced.
        Query modelo(conn);
        modelo.SetSQL(first.SQL());
        std::vector<std::string> marcas;
        for (int p = 0; p < nparams; ++p) {
            marcas.push_back("velumar_adiante_" + std::to_string(p) + "_x");
            modelo.Params(p).SetAsString(marcas.back());
        }
        std::string texto = modelo.ExpandedSQL();
        while (!texto.empty() && (static_cast<unsigned char>(texto.back()) <= ' ' || texto.back() == ';'))
            texto.pop_back();
        if (!OneRowSelect(texto)) return;
        for (int p = 0; p < nparams; ++p) {
            const std::string literal = "'" + marcas[size_t(p)] + "'";
            for (size_t at; (at = texto.find(literal)) != std::string::npos;)
                texto.replace(at, literal.size(), "L.p" + std::to_string(p));
        }
        // SELECT <the select list> FROM (one row of values per run, numbered) ORDER BY the
        // number: one answer row per run, in order.
        std::string sql = texto + " FROM (";
        std::vector<std::string> own;
        own.reserve(runs.size());
        for (size_t i = 0; i < runs.size(); ++i) {
            sql += i == 0 ? "SELECT 0 AS k" : " UNION ALL SELECT " + std::to_string(i);
            for (int p = 0; p < nparams; ++p) {
                sql += ", " + runs[i]->Params(p).Literal(*conn);
                if (i == 0) sql += " AS p" + std::to_string(p);
            }
            own.push_back(runs[i]->ExpandedSQL());
        }
        sql += ") AS L ORDER BY L.k";
        readmemo_detail::Prepare(conn, sql);
        StatementResult r = conn->Run(sql, "Query");
        if (!r.Result) return;
        MYSQL_RES* res = r.Result.get();
        if (mysql_num_rows(res) != runs.size()) return;
        const unsigned nf = mysql_num_fields(res);
        for (size_t i = 0; i < runs.size(); ++i) {
            MYSQL_ROW row = mysql_fetch_row(res);
            const unsigned long* len = mysql_fetch_lengths(res);
            auto kept = std::make_shared<readmemo_detail::MemoRows>();
            kept->result = readmemo_detail::Share(res);
            kept->rows = {row};
            kept->lengths.assign(len, len + nf);
            readmemo_detail::Answer a;
            a.rows = std::move(kept);
            readmemo_detail::Keep(conn, own[i], std::move(a));
        }
    } catch (const std::exception&) {
        // Each run asks for itself and meets the failure, if any, as it always did.
    }
}

ReadMemoScope::ReadMemoScope() : owner_(readmemo_detail::t_memo == nullptr) {
    if (owner_) readmemo_detail::t_memo = new readmemo_detail::Memo();
}

ReadMemoScope::~ReadMemoScope() {
    if (owner_) {
        delete readmemo_detail::t_memo;
        readmemo_detail::t_memo = nullptr;
    }
}

}  // namespace platform
