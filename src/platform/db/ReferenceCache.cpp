// ReferenceCache: the kept answers, the tables each was read from, and what the process's
// writes drop (see ReferenceCache.h).
#include "platform/db/ReferenceCache.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

#include "platform/db/EscritasVistas.h"
#include "platform/db/ReadMemo.h"

namespace platform::referencia {

namespace {

using Clock = std::chrono::steady_clock;

// Past this many answers everything is dropped: reference reads have few distinct keys,
// and a read marked by mistake with a key per row must not grow the process without end.
constexpr size_t kMaxAnswers = 20000;

struct Answer {
    std::shared_ptr<const readmemo_detail::MemoRows> rows;
    Clock::time_point until;
    std::vector<std::string> tables;
};

struct Cache {
    std::mutex mutex;
    std::unordered_map<std::string, Answer> answers;  // by statement
    std::map<std::string, std::set<std::string>> byTable;
    // Every write seen counts one; a table's entry is the count at its last write (begun or
    // ended), so a read stamped before it is not kept.
    uint64_t generation = 0;
    std::map<std::string, uint64_t> lastWrite;
};

Cache& TheCache() {
    static Cache c;
    return c;
}

std::atomic<int64_t> g_maxAgeMs{0};
std::atomic<uint64_t> g_hits{0};

// "VRK.Parametro", "`DaROD`.`MSGPA50`", "parametro" -> "PARAMETRO".
std::string TableKey(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name.remove_prefix(dot + 1);
    std::string k;
    for (char ch : name)
        if (ch != '`') k += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return k;
}

void DropLocked(Cache& c, const std::string& table) {
    c.lastWrite[table] = ++c.generation;
    auto it = c.byTable.find(table);
    if (it == c.byTable.end()) return;
    for (const std::string& key : it->second) {
        auto a = c.answers.find(key);
        if (a == c.answers.end()) continue;
        for (const std::string& t : a->second.tables)
            if (t != table) {
                auto other = c.byTable.find(t);
                if (other != c.byTable.end()) other->second.erase(key);
            }
        c.answers.erase(a);
    }
    c.byTable.erase(it);
}

void ClearLocked(Cache& c) {
    c.answers.clear();
    c.byTable.clear();
}

// The tables this thread wrote since its last COMMIT or ROLLBACK: dropped again then, so that
// whatever was read while the write was uncommitted (the old rows by other connections,
// the new ones by its own) does not outlive the transaction.
thread_local std::set<std::string> t_pending;

// The statement's first word, upper-cased (comments, blanks and parentheses skipped).
std::string FirstWord(std::string_view sql) {
    size_t i = 0;
    for (;;) {
        while (i < sql.size() && (std::isspace(static_cast<unsigned char>(sql[i])) || sql[i] == '(')) ++i;
        if (sql.substr(i, 2) == "/*") {
            const size_t end = sql.find("*/", i + 2);
            i = end == std::string_view::npos ? sql.size() : end + 2;
        } else if (sql.substr(i, 2) == "--" || sql.substr(i, 1) == "#") {
            const size_t end = sql.find('\n', i);
            i = end == std::string_view::npos ? sql.size() : end + 1;
        } else {
            break;
        }
    }
    std::string w;
    while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])))
        w += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i++])));
    return w;
}

}  // namespace

void SetMaxAge(std::chrono::milliseconds age) {
    g_maxAgeMs.store(std::max<int64_t>(0, age.count()), std::memory_order_relaxed);
    if (age.count() <= 0) Clear();
}

std::chrono::milliseconds MaxAge() { return std::chrono::milliseconds(g_maxAgeMs.load(std::memory_order_relaxed)); }

void Clear() {
    Cache& c = TheCache();
    std::lock_guard lock(c.mutex);
    ClearLocked(c);
}

uint64_t Hits() { return g_hits.load(std::memory_order_relaxed); }

namespace detail {

std::shared_ptr<const readmemo_detail::MemoRows> Find(const std::string& key) {
    if (MaxAge().count() <= 0) return nullptr;
    Cache& c = TheCache();
    std::lock_guard lock(c.mutex);
    auto it = c.answers.find(key);
    if (it == c.answers.end()) return nullptr;
    if (Clock::now() >= it->second.until) return nullptr;
    g_hits.fetch_add(1, std::memory_order_relaxed);
    return it->second.rows;
}

Stamp Begin() {
    Cache& c = TheCache();
    std::lock_guard lock(c.mutex);
    return Stamp{c.generation};
}

void Keep(const std::string& key, const std::vector<std::string>& tables, const Stamp& stamp,
          std::shared_ptr<const readmemo_detail::MemoRows> rows) {
    const std::chrono::milliseconds age = MaxAge();
    if (age.count() <= 0) return;
    std::vector<std::string> keys;
    for (const std::string& t : tables) keys.push_back(TableKey(t));
    Cache& c = TheCache();
    std::lock_guard lock(c.mutex);
    for (const std::string& t : keys) {
        auto w = c.lastWrite.find(t);
        if (w != c.lastWrite.end() && w->second > stamp.generation) return;
    }
    if (c.answers.size() >= kMaxAnswers) ClearLocked(c);
    for (const std::string& t : keys) c.byTable[t].insert(key);
    c.answers[key] = Answer{std::move(rows), Clock::now() + age, std::move(keys)};
}

void Sent(std::string_view sql) {
    if (MaxAge().count() <= 0) return;
    const std::string verb = FirstWord(sql);
    if (verb == "COMMIT" || verb == "ROLLBACK") {
        if (t_pending.empty()) return;
        Cache& c = TheCache();
        std::lock_guard lock(c.mutex);
        for (const std::string& t : t_pending) DropLocked(c, t);
        // A rollback to a savepoint leaves the transaction, and what it wrote before, open.
        std::string rest(sql);
        std::transform(rest.begin(), rest.end(), rest.begin(), [](unsigned char ch) { return std::toupper(ch); });
        if (rest.find(" TO ") == std::string::npos) t_pending.clear();
        return;
    }
    if (verb != "INSERT" && verb != "UPDATE" && verb != "DELETE" && verb != "REPLACE" && verb != "TRUNCATE" &&
        verb != "ALTER" && verb != "DROP")
        return;
    const std::optional<std::string> e = escritas::Escrita(sql);
    if (!e) return;
    const size_t space = e->rfind(' ');
    const std::string table = TableKey(space == std::string::npos ? *e : std::string_view(*e).substr(space + 1));
    Cache& c = TheCache();
    std::lock_guard lock(c.mutex);
    DropLocked(c, table);
    t_pending.insert(table);
}

}  // namespace detail
}  // namespace platform::referencia
