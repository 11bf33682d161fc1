// ReadMemo: the memory of one call's reads (see the header). The state is per thread;
// per connection it keeps the answers by statement text and, per procedure, the CALL
// whose answer the call last asked for and the one its answer table really holds.
#include "platform/db/ReadMemo.h"

#include <algorithm>
#include <mysql.h>
#include <sys/mman.h>
#include <ucontext.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <optional>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace platform {

namespace {

// Where a probe of ReadInRounds waits and where the rounds wait for it: a stack left and
// taken up again on one thread. A list switches thousands of times per call; the C
// library's swapcontext saves and restores the signal mask each time, a system call, though
// nothing here changes the mask. On x86-64 the switch keeps only what a function call must
// keep (the callee-saved registers and the floating-point control words), so it costs a
// few instructions; elsewhere it is swapcontext.
#if !defined(__x86_64__)
#define VELUMAR_SWAPCONTEXT 1
#endif

// The address sanitizer keeps its own record of the stack the thread runs on (to clear a
// stack's poisoned frames when an exception leaves them, to tell a stack address from a
// wild one): every switch is announced to it, or it takes a probe's stack for a heap and
// the thread's own stack for the probe's.
#if defined(__SANITIZE_ADDRESS__)
#define VELUMAR_ASAN_FIBERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELUMAR_ASAN_FIBERS 1
#endif
#endif
#ifdef VELUMAR_ASAN_FIBERS
#include <sanitizer/common_interface_defs.h>
#endif

#ifndef VELUMAR_SWAPCONTEXT
extern "C" void velumar_readmemo_switch(void** save, void* to);
extern "C" void velumar_readmemo_start();
asm(R"(
    .text
    .p2align 4
    .globl velumar_readmemo_switch
    .hidden velumar_readmemo_switch
    .type velumar_readmemo_switch, @function
velumar_readmemo_switch:
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $8, %rsp
    stmxcsr (%rsp)
    fnstcw 4(%rsp)
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    ldmxcsr (%rsp)
    fldcw 4(%rsp)
    addq $8, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    ret
    .size velumar_readmemo_switch, .-velumar_readmemo_switch

    .p2align 4
    .globl velumar_readmemo_start
    .hidden velumar_readmemo_start
    .type velumar_readmemo_start, @function
velumar_readmemo_start:
    .cfi_startproc
    .cfi_undefined rip
    movq %r12, %rdi
    subq $8, %rsp
    call *%r13
    ud2
    .cfi_endproc
    .size velumar_readmemo_start, .-velumar_readmemo_start
)");

struct Context {
    void* sp = nullptr;
#ifdef VELUMAR_ASAN_FIBERS
    const void* bottom = nullptr;  // the stack's extent, as the sanitizer is told of it
    size_t size = 0;
    void* fakeStack = nullptr;
#endif
};

// Leaves `from` (to be taken up again where it left) for `to`.
inline void RawSwitch(Context* from, Context* to) { velumar_readmemo_switch(&from->sp, to->sp); }

// Makes `c` start `entry(arg)` on the stack [stack, stack + size) when switched to; entry
// must never return (it switches away for good instead).
void MakeRawContext(Context* c, char* stack, size_t size, void (*entry)(void*), void* arg) {
    auto* top = reinterpret_cast<uintptr_t*>((reinterpret_cast<uintptr_t>(stack + size)) & ~uintptr_t(15));
    uint32_t controls[2] = {0, 0};  // MXCSR, x87 control word: as the thread has them
    asm volatile("stmxcsr %0\n\tfnstcw %1" : "=m"(controls[0]), "=m"(controls[1]));
    uintptr_t* sp = top;
    *--sp = 0;                                                  // the start's return address: none
    *--sp = reinterpret_cast<uintptr_t>(&velumar_readmemo_start);  // where the switch returns to
    *--sp = 0;                                                  // rbp
    *--sp = 0;                                                  // rbx
    *--sp = reinterpret_cast<uintptr_t>(arg);                   // r12
    *--sp = reinterpret_cast<uintptr_t>(entry);                 // r13
    *--sp = 0;                                                  // r14
    *--sp = 0;                                                  // r15
    *--sp = uintptr_t(controls[0]) | (uintptr_t(controls[1] & 0xffff) << 32);
    c->sp = sp;
}
#else
struct Context {
    ucontext_t uc;
#ifdef VELUMAR_ASAN_FIBERS
    const void* bottom = nullptr;
    size_t size = 0;
    void* fakeStack = nullptr;
#endif
};

void Trampoline(unsigned eh, unsigned el, unsigned ah, unsigned al) {
    auto entry = reinterpret_cast<void (*)(void*)>((uintptr_t(eh) << 32) | el);
    entry(reinterpret_cast<void*>((uintptr_t(ah) << 32) | al));
}

inline void RawSwitch(Context* from, Context* to) { swapcontext(&from->uc, &to->uc); }

void MakeRawContext(Context* c, char* stack, size_t size, void (*entry)(void*), void* arg) {
    getcontext(&c->uc);
    c->uc.uc_stack.ss_sp = stack;
    c->uc.uc_stack.ss_size = size;
    c->uc.uc_link = nullptr;
    const auto a = reinterpret_cast<uintptr_t>(arg);
    const auto e = reinterpret_cast<uintptr_t>(entry);
    makecontext(&c->uc, reinterpret_cast<void (*)()>(&Trampoline), 4, unsigned(e >> 32), unsigned(e & 0xffffffffu),
                unsigned(a >> 32), unsigned(a & 0xffffffffu));
}
#endif

#ifdef VELUMAR_ASAN_FIBERS
// The context that switched last on this thread: the one a context taken up learns the
// stack of (the rounds run on the thread's own stack, known only once they leave it).
thread_local Context* t_switchedFrom = nullptr;

// On the stack just taken up: tells the sanitizer the switch is done and records the stack
// left behind.
void Arrived(Context* here) {
    const void* bottom = nullptr;
    size_t size = 0;
    __sanitizer_finish_switch_fiber(here ? here->fakeStack : nullptr, &bottom, &size);
    if (t_switchedFrom) {
        t_switchedFrom->bottom = bottom;
        t_switchedFrom->size = size;
    }
}
#endif

// Leaves `from` for `to`; `last` when `from` is never taken up again (its stack is made
// anew first).
inline void Switch(Context* from, Context* to, bool last = false) {
#ifdef VELUMAR_ASAN_FIBERS
    t_switchedFrom = from;
    __sanitizer_start_switch_fiber(last ? nullptr : &from->fakeStack, to->bottom, to->size);
    RawSwitch(from, to);
    Arrived(from);
#else
    (void)last;
    RawSwitch(from, to);
#endif
}

void MakeContext(Context* c, char* stack, size_t size, void (*entry)(void*), void* arg) {
    MakeRawContext(c, stack, size, entry, arg);
#ifdef VELUMAR_ASAN_FIBERS
    c->bottom = stack;
    c->size = size;
    c->fakeStack = nullptr;
#endif
}

// First thing on a stack MakeContext made.
inline void Started() {
#ifdef VELUMAR_ASAN_FIBERS
    Arrived(nullptr);
#endif
}

}  // namespace

namespace readmemo_detail {

enum class Kind { Read, Volatile, Call, Other };

// What a statement is, as the memory treats it: worked out once per text, since a list's
// rows are probed round after round and send the same texts again and again.
struct Class {
    Kind kind = Kind::Other;
    std::string procedure;            // of a CALL
    std::vector<std::string> tables;  // of a read: the answer tables it names
    const std::string* text = nullptr;  // the memory's own copy of the text (Memo::classes)
};

namespace {

struct PerConnection {
    // A statement whose answer depends on its text alone is kept under its class (one per
    // text, see Memo::classes): the text is hashed once, to find its class, not again here.
    std::unordered_map<const Class*, Answer> plain;
    // A read of answer tables, under its text and the CALLs those tables answer (Key).
    std::unordered_map<std::string, Answer> answers;
    // The CALL texts are the memory's own (Memo::classes): one per text, so that two are
    // the same text when they are the same pointer, and a view is copied without its texts.
    std::map<std::string, const std::string*> asked;  // procedure -> CALL the call last asked for
    std::map<std::string, const std::string*> held;   // procedure -> CALL its table holds
};

// A read a probe could not find: the statement, and for a read of answer tables the CALL
// whose answer each one had to hold.
struct Need {
    Connection* conn = nullptr;
    std::string sql;
    bool call = false;
    std::string procedure;                                     // of a CALL
    std::vector<std::pair<std::string, std::string>> tables;  // procedure -> CALL text
};

struct Probe {
    bool stopped = false;  // everything after the first stop stops it again, noting nothing
    bool eager = false;    // reads what it misses at once instead of noting it
    std::deque<Need> needs;  // a deque: the rounds hold pointers to them while it notes more
    // A probe that runs on a stack of its own waits where it missed a read (its context
    // kept here) and goes on from there once the round has read it, instead of stopping.
    Context* own = nullptr;
    bool cancel = false;  // the rounds are over: a waiting probe stops where it waits
    // While it waits: what the probe's code last asked of each procedure, per connection,
    // so that it reads the answer tables as it would have read them had it run alone.
    std::unordered_map<Connection*, std::map<std::string, const std::string*>> asked;
    // What its row would not run alike for real (ProbedRows): a statement failed, or it read
    // an answer table that no CALL of its own had filled (what the table holds then is left
    // by the rows before it).
    bool spoiled = false;
    // The CALL it asked last of each procedure, per connection: what its row leaves for the
    // rows after it.
    std::vector<std::pair<Connection*, const Class*>> calls;
};

struct Memo {
    std::unordered_map<Connection*, PerConnection> connections;
    std::unordered_map<std::string, Class, TextHash, std::equal_to<>> classes;
    // The class looked up last: a statement's text is looked up again and again on its way
    // (found or missed, prepared, sent, kept), and comparing it costs less than hashing it.
    const std::pair<const std::string, Class>* last = nullptr;
    bool restoring = false;  // sending a CALL again for its answer table
    Probe* probe = nullptr;  // the probe running, if any
    // Reads of a procedure's answer table met after its CALLs: sent with the next ones.
    std::map<std::string, std::vector<std::string>> followUps;
    std::vector<ListForm> listForms;  // of the rounds running
    Context* rounds = nullptr;        // where a waiting probe goes back to
    // While a list form's answers arrive on `streaming`: called with the need each answer
    // was for, once it is kept, so that its probe goes on while the server works out the
    // next row's (ReadInRounds); and, when the answers turn out not to be the rows' after
    // all, told that the probes it let go on read wrong ones.
    Connection* streaming = nullptr;
    std::function<void(const Need*)> arrived;
    std::function<void()> misread;
};

thread_local Memo* t_memo = nullptr;
// Changes whenever a class handed out may stand for another text than it did: a memory
// begins, or a statement that may change how values are written was sent.
thread_local uint64_t t_generation = 0;
thread_local std::vector<ResultSet>* t_allResultSets = nullptr;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
bool NameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Every statement text the memory meets is lowered once to be classified: eight bytes at
// a time, each ASCII capital gaining 0x20 and every other byte (UTF-8 ones too) kept.
std::string LowerText(std::string_view s) {
    std::string out(s);
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kHigh = 0x8080808080808080ull, kOnes = 0x0101010101010101ull;
    size_t i = 0;
    for (; i + 8 <= out.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, out.data() + i, 8);
        const uint64_t low = w & kLow7;
        const uint64_t fromA = low + kOnes * (0x80 - 'A');       // top bit: the byte is 'A' or above
        const uint64_t pastZ = low + kOnes * (0x80 - 'Z' - 1);   // top bit: the byte is past 'Z'
        const uint64_t capital = (fromA ^ pastZ) & ~w & kHigh;  // 'A'..'Z', and not a byte >= 0x80
        w |= capital >> 2;
        std::memcpy(out.data() + i, &w, 8);
    }
    for (; i < out.size(); ++i) out[i] = Lower(out[i]);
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

const Class& ClassOf(std::string_view sql) {
    Memo& m = *t_memo;
    if (m.last && m.last->first.size() == sql.size() &&
        (m.last->first.data() == sql.data() ||
         std::char_traits<char>::compare(m.last->first.data(), sql.data(), sql.size()) == 0))
        return m.last->second;
    auto it = m.classes.find(sql);
    if (it == m.classes.end()) {
        Class c;
        std::string lower;
        c.kind = Classify(sql, lower, c.procedure);
        if (c.kind == Kind::Read) c.tables = Procedures(lower);
        it = m.classes.emplace(std::string(sql), std::move(c)).first;
        it->second.text = &it->first;
    }
    // Entries of the map keep their place until the memory ends.
    m.last = &*it;
    return it->second;
}

// The memory's own copy of a statement text, kept while the memory lives.
const std::string* Interned(std::string_view sql) {
    ClassOf(sql);
    return &t_memo->last->first;
}

// Whether the memory holds the answer of a statement kept under its text alone (a CALL).
bool HasPlain(PerConnection& pc, std::string_view sql) { return pc.plain.count(&ClassOf(sql)) != 0; }

// A read's answer depends on which CALL each answer table it names holds.
std::string Key(PerConnection& pc, const std::string& sql, const Class& cls) {
    std::string key = sql;
    for (const std::string& p : cls.tables) {
        key += '\x1f';
        auto it = pc.asked.find(p);
        if (it != pc.asked.end()) key += *it->second;
    }
    return key;
}

// A probe asked this CALL (found it, or sent it).
void AskedByProbe(Probe& probe, Connection* c, const Class& call) {
    for (auto& [conn, cls] : probe.calls)
        if (conn == c && cls->procedure == call.procedure) {
            cls = &call;
            return;
        }
    probe.calls.emplace_back(c, &call);
}

// A probe reads answer tables: each must hold what a CALL of the probe's own asked for.
void ReadByProbe(Probe& probe, Connection* c, const Class& read) {
    for (const std::string& p : read.tables) {
        bool own = false;
        for (const auto& [conn, cls] : probe.calls)
            if (conn == c && cls->procedure == p) own = true;
        if (!own) probe.spoiled = true;
    }
}

}  // namespace

bool Active() { return t_memo != nullptr; }

std::vector<ResultSet>* TakeResultSets() { return std::exchange(t_allResultSets, nullptr); }

namespace {
thread_local std::function<void(std::vector<ResultSet>&)>* t_resultSetArrived = nullptr;
[[noreturn]] void Stop();
}

void ResultSetArrived(std::vector<ResultSet>& all) {
    if (t_resultSetArrived) (*t_resultSetArrived)(all);
}

bool HeldForProbe(const Connection* c) { return t_memo && t_memo->probe && t_memo->streaming == c; }

void Entering(Connection* c) {
    // The connection is busy reading a list form's answers for the rounds, which let this
    // probe go on meanwhile: the probe stops, and its row runs for real.
    if (t_memo && t_memo->probe && t_memo->streaming == c) Stop();
}

uint64_t Generation() { return t_generation; }

const Class& Know(std::string_view sql) { return ClassOf(sql); }

const std::string& TextOf(const Class& known) { return *known.text; }

const Answer* Find(Connection* c, const std::string& sql) {
    if (!t_memo) return nullptr;
    return Find(c, ClassOf(sql));
}

const Answer* Find(Connection* c, const Class& cls) {
    if (!t_memo) return nullptr;
    const std::string& sql = *cls.text;
    if (cls.kind != Kind::Read && cls.kind != Kind::Call) return nullptr;
    if (t_memo->probe && !cls.tables.empty()) ReadByProbe(*t_memo->probe, c, cls);
    PerConnection& pc = t_memo->connections[c];
    const Answer* found = nullptr;
    if (cls.tables.empty()) {
        auto it = pc.plain.find(&cls);
        if (it != pc.plain.end()) found = &it->second;
    } else {
        auto it = pc.answers.find(Key(pc, sql, cls));
        if (it != pc.answers.end()) found = &it->second;
    }
    if (!found) return nullptr;
    if (cls.kind == Kind::Call) {
        const std::string* text = cls.text;
        auto asked = pc.asked.find(cls.procedure);
        if (asked == pc.asked.end()) pc.asked.emplace(cls.procedure, text);
        else asked->second = text;
        if (t_memo->probe) AskedByProbe(*t_memo->probe, c, cls);
    }
    return found;
}

void Prepare(Connection* c, std::string_view sql) {
    if (!t_memo) return;
    Prepare(c, ClassOf(sql));
}

void Prepare(Connection* c, const Class& cls) {
    if (!t_memo) return;
    if (cls.kind == Kind::Call) return;
    PerConnection& pc = t_memo->connections[c];
    // A read restores the tables it names; any other statement (it may write them) all
    // of them first, so that it finds them as the code expects.
    std::vector<std::string> names;
    if (cls.kind == Kind::Other)
        for (const auto& [p, call] : pc.asked) names.push_back(p);
    else
        names = cls.tables;
    for (const std::string& p : names) {
        auto asked = pc.asked.find(p);
        if (asked == pc.asked.end()) continue;
        auto held = pc.held.find(p);
        if (held != pc.held.end() && held->second == asked->second) continue;
        const std::string& call = *asked->second;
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
    Keep(c, ClassOf(sql), std::move(answer));
}

void Keep(Connection* c, const Class& cls, Answer answer) {
    if (!t_memo) return;
    if (cls.kind != Kind::Read && cls.kind != Kind::Call) return;
    PerConnection& pc = t_memo->connections[c];
    if (cls.tables.empty()) pc.plain[&cls] = std::move(answer);
    else pc.answers[Key(pc, *cls.text, cls)] = std::move(answer);
}

namespace {
[[noreturn]] void Stop() {
    t_memo->probe->stopped = true;
    throw ProbeStop{};
}
}  // namespace

namespace {
// A probe on its own stack gives the thread back to the rounds until its read is there.
// What its code asked of each procedure goes with it (ProbeFiber::Resume).
void Wait() {
    Memo& m = *t_memo;
    Switch(m.probe->own, m.rounds);
}
}  // namespace

bool Missed(Connection* c, const std::string& sql) {
    if (!t_memo || !t_memo->probe) return false;
    return Missed(c, ClassOf(sql));
}

bool Missed(Connection* c, const Class& cls) {
    if (!t_memo || !t_memo->probe) return false;
    Probe& probe = *t_memo->probe;
    if (probe.stopped) throw ProbeStop{};
    const std::string& sql = *cls.text;
    if (cls.kind == Kind::Volatile) return false;
    if (cls.kind == Kind::Other) Stop();
    if (probe.eager) return false;
    Need need;
    need.conn = c;
    need.sql = sql;
    need.call = cls.kind == Kind::Call;
    need.procedure = cls.procedure;
    if (cls.kind == Kind::Read) {
        PerConnection& pc = t_memo->connections[c];
        for (const std::string& p : cls.tables) {
            auto it = pc.asked.find(p);
            // Which answer the table holds is not known: the row asks for itself.
            if (it == pc.asked.end()) Stop();
            need.tables.emplace_back(p, *it->second);
        }
    }
    probe.needs.push_back(std::move(need));
    // The thread's record of the exceptions being handled is one for all stacks: a probe
    // inside a handler (or unwinding) stops, and the next round runs it again from the top.
    if (probe.own && std::uncaught_exceptions() == 0 && !std::current_exception()) {
        Wait();
        if (probe.cancel) Stop();
        return true;
    }
    Stop();
}

void Sending(Connection* c, std::string_view sql) {
    if (!t_memo) return;
    const Class& cls = ClassOf(sql);
    const Kind kind = cls.kind;
    const std::string& procedure = cls.procedure;
    // A probe sends only reads; a CALL not asked through a Query, or any other statement,
    // might change something.
    if (t_memo->probe && !t_memo->restoring) {
        if (t_memo->probe->stopped) throw ProbeStop{};
        if (kind == Kind::Other || (kind == Kind::Call && !t_memo->probe->eager)) Stop();
        if (kind == Kind::Call) AskedByProbe(*t_memo->probe, c, cls);
        if (!cls.tables.empty()) ReadByProbe(*t_memo->probe, c, cls);
    }
    switch (kind) {
        case Kind::Read:
        case Kind::Volatile:
            return;
        case Kind::Call: {
            PerConnection& pc = t_memo->connections[c];
            const std::string* text = Interned(sql);
            pc.held[procedure] = text;
            if (!t_memo->restoring) pc.asked[procedure] = text;
            return;
        }
        case Kind::Other: {
            // It may change how values are written into a statement (SET NAMES, sql_mode):
            // a statement form is expanded again before its text is taken.
            ++t_generation;
            // What was read may have changed. The answer tables of this connection hold
            // what the statement leaves in them; a table still waiting for the answer the
            // code last asked for is brought to it before it is read.
            for (auto& [conn, pc] : t_memo->connections) {
                pc.plain.clear();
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
    ++t_generation;
    if (t_memo->probe) t_memo->probe->spoiled = true;
    // Nothing is known of what the failed statement did: every answer is read again and
    // every answer table brought to its answer before it is read.
    for (auto& [conn, pc] : t_memo->connections) {
        pc.plain.clear();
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
    // Inside a probe the runs are noted one by one and read with the round's others.
    if (runs.size() < 2 || !readmemo_detail::Active() || readmemo_detail::t_memo->probe) return;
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

namespace {

// A stored answer as the memory keeps it: the result and its rows.
readmemo_detail::Answer AnswerOf(ResultSet result) {
    readmemo_detail::Answer a;
    if (!result) return a;
    MYSQL_RES* res = result.get();
    const unsigned nf = mysql_num_fields(res);
    auto kept = std::make_shared<readmemo_detail::MemoRows>();
    mysql_data_seek(res, 0);
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        kept->rows.push_back(row);
        const unsigned long* len = mysql_fetch_lengths(res);
        kept->lengths.insert(kept->lengths.end(), len, len + nf);
    }
    kept->result = std::move(result);
    a.rows = std::move(kept);
    return a;
}

}  // namespace

bool Preload(Connection* c, const std::string& call, ResultSet rows, const std::string& read) {
    using namespace readmemo_detail;
    if (!t_memo || !c) return false;
    const Class& cls = ClassOf(call);
    if (read.empty()) {
        if (cls.kind != Kind::Read && cls.kind != Kind::Call) return false;
        Keep(c, call, AnswerOf(std::move(rows)));
        return true;
    }
    const Class& readCls = ClassOf(read);
    if (cls.kind != Kind::Call || readCls.kind != Kind::Read) return false;
    const std::string procedure = cls.procedure;
    if (readCls.tables.size() != 1 || readCls.tables.front() != procedure) return false;
    Keep(c, call, Answer{});
    // The read is kept as one asked right after this CALL: under its answer.
    PerConnection& pc = t_memo->connections[c];
    auto it = pc.asked.find(procedure);
    const std::string* before = it == pc.asked.end() ? nullptr : it->second;
    pc.asked[procedure] = Interned(call);
    Keep(c, read, AnswerOf(std::move(rows)));
    if (before) pc.asked[procedure] = before;
    else pc.asked.erase(procedure);
    return true;
}

namespace {

using readmemo_detail::Need;
using readmemo_detail::PerConnection;

// The arguments of a CALL text when every one is a plain literal (a quoted text, a number,
// NULL), each as the text it gives the procedure (none for NULL); nothing otherwise.
std::optional<std::vector<std::optional<std::string>>> CallArguments(std::string_view sql) {
    const size_t open = sql.find('(');
    if (open == std::string_view::npos) return std::nullopt;
    std::vector<std::optional<std::string>> out;
    size_t i = open + 1;
    auto blanks = [&] {
        while (i < sql.size() && static_cast<unsigned char>(sql[i]) <= ' ') ++i;
    };
    blanks();
    if (i < sql.size() && sql[i] == ')') {
        ++i;
    } else {
        for (;;) {
            blanks();
            if (i >= sql.size()) return std::nullopt;
            const char q = sql[i];
            if (q == '\'' || q == '"') {
                std::string text;
                for (++i;; ++i) {
                    if (i >= sql.size()) return std::nullopt;
                    // The server reads a backslash as an escape, so a bound text that held a
                    // quote reads differently here: such a CALL stays on the batch.
                    if (sql[i] == '\\') return std::nullopt;
                    if (sql[i] != q) {
                        text += sql[i];
                    } else if (i + 1 < sql.size() && sql[i + 1] == q) {
                        text += q;
                        ++i;
                    } else {
                        ++i;
                        break;
                    }
                }
                out.emplace_back(std::move(text));
            } else {
                const size_t start = i;
                while (i < sql.size() && (readmemo_detail::NameChar(sql[i]) || sql[i] == '.' || sql[i] == '-' ||
                                          sql[i] == '+'))
                    ++i;
                const std::string word(sql.substr(start, i - start));
                if (readmemo_detail::LowerText(word) == "null") {
                    out.emplace_back(std::nullopt);
                } else {
                    // A number: digits with an optional sign, point and exponent.
                    size_t k = word[0] == '-' || word[0] == '+' ? 1 : 0;
                    bool digit = false;
                    while (k < word.size() && word[k] >= '0' && word[k] <= '9') ++k, digit = true;
                    if (k < word.size() && word[k] == '.')
                        for (++k; k < word.size() && word[k] >= '0' && word[k] <= '9';) ++k, digit = true;
                    if (digit && k < word.size() && (word[k] == 'e' || word[k] == 'E')) {
                        ++k;
                        if (k < word.size() && (word[k] == '-' || word[k] == '+')) ++k;
                        bool exp = false;
                        while (k < word.size() && word[k] >= '0' && word[k] <= '9') ++k, exp = true;
                        if (!exp) return std::nullopt;
                    }
                    if (!digit || k != word.size()) return std::nullopt;
                    out.emplace_back(word);
                }
            }
            blanks();
            if (i < sql.size() && sql[i] == ',') {
                ++i;
                continue;
            }
            if (i < sql.size() && sql[i] == ')') {
                ++i;
                break;
            }
            return std::nullopt;
        }
    }
    for (; i < sql.size(); ++i)
        if (static_cast<unsigned char>(sql[i]) > ' ' && sql[i] != ';') return std::nullopt;
    return out;
}

void JsonText(std::string& out, const std::string& text) {
    out += '"';
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            static const char* hex = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    out += '"';
}

// The round's CALLs of procedures that have a list form, read a list form each; answers
// the needs left to the batch, and in `kept` whether any answer was kept.
std::vector<const Need*> ReadLists(Connection* conn, const std::vector<const Need*>& needs, bool& kept) {
    using namespace readmemo_detail;
    Memo& memo = *t_memo;
    if (memo.listForms.empty()) return needs;
    PerConnection& pc = memo.connections[conn];
    std::vector<const Need*> rest;
    std::map<size_t, std::vector<const Need*>> per;  // list form -> its CALLs
    std::vector<std::string> procedures;             // of the list forms, as a CALL's class names them
    for (const ListForm& form : memo.listForms) procedures.push_back(LowerText(form.Procedure));
    for (const Need* n : needs) {
        size_t f = memo.listForms.size();
        if (n->call)
            for (size_t i = 0; i < memo.listForms.size(); ++i)
                if (procedures[i] == n->procedure) f = i;
        if (f == memo.listForms.size()) rest.push_back(n);
        else per[f].push_back(n);
    }
    for (auto& [f, calls] : per) {
        const ListForm form = memo.listForms[f];
        std::vector<const Need*> rows;
        std::set<std::string> seen;
        std::string json = "[";
        for (const Need* n : calls) {
            if (HasPlain(pc, n->sql) || !seen.insert(n->sql).second) continue;
            const auto args = CallArguments(n->sql);
            if (!args || args->size() != form.Arguments) {
                rest.push_back(n);
                continue;
            }
            if (!rows.empty()) json += ',';
            json += '[';
            for (size_t a = 0; a < args->size(); ++a) {
                if (a) json += ',';
                if ((*args)[a]) JsonText(json, *(*args)[a]);
                else json += "null";
            }
            json += ']';
            rows.push_back(n);
        }
        json += ']';
        if (rows.empty()) continue;
        // Each answer is kept as it arrives, and the probe that waits for it goes on while
        // the server works out the next row's: the probes' work overlaps the server's.
        bool early = false;  // answers were kept before the last one arrived
        try {
            const std::string call = "CALL " + form.List + "(" + conn->QuoteString(json) + ")";
            std::vector<ResultSet> results;
            std::function<void(std::vector<ResultSet>&)> arrived = [&](std::vector<ResultSet>& all) {
                const size_t i = all.size() - 1;
                if (i >= rows.size()) return;
                early = true;
                kept = Preload(conn, rows[i]->sql, std::move(all[i]), form.Read) || kept;
                if (memo.arrived) memo.arrived(rows[i]);
            };
            struct Streaming {
                Memo& m;
                std::function<void(std::vector<ResultSet>&)>* before;
                ~Streaming() {
                    m.streaming = nullptr;
                    t_resultSetArrived = before;
                }
            } streaming{memo, std::exchange(t_resultSetArrived, &arrived)};
            memo.streaming = conn;
            {
                AllResultSets all(results);
                conn->Run(call, "Query");
            }
            // The procedure's answer table now holds the last row's answer: whichever
            // answer the code asks for next is brought to it before it is read.
            pc.held.erase(LowerText(form.Procedure));
            if (results.size() == rows.size()) continue;
        } catch (const std::exception& e) {
            if (IsLockConflict(e)) {
                if (early) {
                    Failed();
                    if (memo.misread) memo.misread();
                }
                throw;
            }
        }
        if (early) {
            // Not one answer per row after all: what was kept may belong to other rows.
            Failed();
            if (memo.misread) memo.misread();
        }
        rest.insert(rest.end(), rows.begin(), rows.end());
    }
    return rest;
}

std::string Statement(std::string_view text) {
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == ';'))
        text.remove_suffix(1);
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
    return std::string(text);
}

// One connection's noted reads in one round trip. False when nothing could be kept.
bool Fetch(Connection* conn, const std::vector<const Need*>& asked) {
    using namespace readmemo_detail;
    Memo& memo = *t_memo;
    bool listed = false;
    const std::vector<const Need*> needs = ReadLists(conn, asked, listed);
    PerConnection& pc = memo.connections[conn];
    // What each statement of the batch is: a CALL (its text and procedure) or a read
    // (its text, and the CALL each answer table it names holds when it runs).
    struct Step {
        std::string text;
        bool call;
        std::string procedure;
        std::vector<std::pair<std::string, std::string>> tables;
    };
    std::vector<Step> steps;
    std::set<std::string> sent;
    std::map<std::string, std::string> holds;  // procedure -> CALL its table holds in the batch
    auto addCall = [&](const std::string& text, const std::string& procedure) {
        if (holds.count(procedure) && holds[procedure] == text) return;
        steps.push_back({text, true, procedure, {}});
        holds[procedure] = text;
        auto f = memo.followUps.find(procedure);
        if (f == memo.followUps.end()) return;
        for (const std::string& read : f->second) {
            if (!sent.insert(read + '\x1f' + text).second) continue;
            steps.push_back({read, false, {}, {{procedure, text}}});
        }
    };
    for (const Need* n : needs) {
        if (n->call) {
            if (HasPlain(pc, n->sql) || !sent.insert(n->sql).second) continue;
            addCall(n->sql, n->procedure);
            continue;
        }
        std::string key = n->sql;
        for (const auto& [p, call] : n->tables) key += '\x1f' + call;
        if (!sent.insert(key).second) continue;
        for (const auto& [p, call] : n->tables) addCall(call, p);
        bool there = false;  // a follow-up already read it
        for (const Step& st : steps)
            if (!st.call && st.text == n->sql && st.tables == n->tables) there = true;
        if (!there) steps.push_back({n->sql, false, {}, n->tables});
        if (n->tables.size() == 1) {
            auto& reads = memo.followUps[n->tables.front().first];
            if (std::find(reads.begin(), reads.end(), n->sql) == reads.end()) reads.push_back(n->sql);
        }
    }
    if (steps.empty()) return listed;
    std::vector<std::string> texts;
    std::vector<bool> calls;
    for (const Step& st : steps) {
        texts.push_back(Statement(st.text));
        calls.push_back(st.call);
    }
    std::vector<StatementResult> results = conn->RunBatch(texts, calls, "Query");
    for (size_t i = 0; i < results.size(); ++i)
        if (steps[i].call) pc.held[steps[i].procedure] = Interned(steps[i].text);
    if (results.size() < steps.size()) {
        // The failing statement may have left anything behind; each row meets the failure
        // itself.
        Failed();
        return false;
    }
    bool kept = listed;
    for (size_t i = 0; i < steps.size(); ++i) {
        Answer a;
        a.affectedRows = results[i].AffectedRows;
        if (results[i].Result) {
            MYSQL_RES* res = results[i].Result.get();
            const unsigned nf = mysql_num_fields(res);
            auto rows = std::make_shared<MemoRows>();
            rows->result = Share(res);
            while (MYSQL_ROW row = mysql_fetch_row(res)) {
                rows->rows.push_back(row);
                unsigned long* len = mysql_fetch_lengths(res);
                rows->lengths.insert(rows->lengths.end(), len, len + nf);
            }
            a.rows = std::move(rows);
        }
        if (steps[i].call) {
            Keep(conn, steps[i].text, std::move(a));
        } else {
            // Kept under the answers its tables held, as a read asked after those CALLs.
            std::map<std::string, const std::string*> before;
            for (const auto& [p, call] : steps[i].tables) {
                auto it = pc.asked.find(p);
                before[p] = it == pc.asked.end() ? nullptr : it->second;
                pc.asked[p] = Interned(call);
            }
            Keep(conn, steps[i].text, std::move(a));
            for (const auto& [p, was] : before) {
                if (!was) pc.asked.erase(p);
                else pc.asked[p] = was;
            }
        }
        kept = true;
    }
    return kept;
}

}  // namespace

namespace {

// The probes' stacks, kept for the next list once their probes end: mapping a stack and
// touching its pages again for every probe of every list costs more than the probe, and
// unmapping one stops the process's other threads for a TLB flush. At most kKeep are kept;
// only the pages a probe touched take memory.
class StackPool {
public:
    static constexpr size_t kGuard = 4096;        // never mapped: an overflow faults
    static constexpr size_t kStack = 512 * 1024;  // touched only as deep as the code goes

    static char* Take() {
        {
            std::lock_guard lock(mutex_);
            if (!free_.empty()) {
                char* s = free_.back();
                free_.pop_back();
                return s;
            }
        }
        void* m = mmap(nullptr, kGuard + kStack, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (m == MAP_FAILED) throw std::bad_alloc();
        char* s = static_cast<char*>(m);
        mprotect(s, kGuard, PROT_NONE);
        return s;
    }
    static void Give(char* s) noexcept {
        {
            std::lock_guard lock(mutex_);
            if (free_.size() < kKeep) {
                try {
                    free_.push_back(s);
                    return;
                } catch (...) {
                }
            }
        }
        munmap(s, kGuard + kStack);
    }

private:
    static constexpr size_t kKeep = 512;
    static inline std::mutex mutex_;
    static inline std::vector<char*> free_;
};

// A probe of ReadInRounds on a stack of its own (Context: the probe's code waits inside a
// Query and goes on there later).
class ProbeFiber {
public:
    using Asked = std::unordered_map<Connection*, std::map<std::string, const std::string*>>;

    ProbeFiber(size_t row, const std::function<void(size_t)>& probe, const Asked& asked)
        : row_(row), probe_(&probe), start_(&asked), stack_(StackPool::Take()) {
        Start();
    }
    ~ProbeFiber() { StackPool::Give(stack_); }
    ProbeFiber(const ProbeFiber&) = delete;
    ProbeFiber& operator=(const ProbeFiber&) = delete;

    readmemo_detail::Probe state;

    // Runs the probe until it waits for a read or ends.
    void Resume(readmemo_detail::Memo& memo) {
        // The probe reads the answer tables as its own code left them, and takes what it
        // asks meanwhile along when it waits: its view and the rounds' trade places, never
        // copied (a list form's CALL, asked by the rounds, carries every row's arguments).
        // A connection the probe meets first while it runs joins on the way back.
        auto trade = [&] {
            for (auto& [c, pc] : memo.connections) std::swap(pc.asked, state.asked[c]);
        };
        trade();
        memo.probe = &state;
        Switch(memo.rounds, &context_);
        memo.probe = nullptr;
        trade();
    }
    bool Ended() const { return ended_; }
    bool Waits() const { return !ended_; }
    size_t Row() const { return row_; }
    bool done = false;  // ended while the rounds read a list form: its row is settled
    // Ended, having run its row to the end as the row would run for real (ProbedRows).
    bool Whole() const { return ended_ && returned_ && !state.stopped && !state.spoiled; }
    // Runs the probe again from the top.
    void Restart() { Start(); }

private:
    void Start() {
        ended_ = false;
        returned_ = false;
        state = readmemo_detail::Probe();
        state.own = &context_;
        state.asked = *start_;
        MakeContext(&context_, stack_ + StackPool::kGuard, StackPool::kStack, &ProbeFiber::Main, this);
    }
    static void Main(void* arg) {
        Started();
        auto* self = static_cast<ProbeFiber*>(arg);
        try {
            (*self->probe_)(self->row_);
            self->returned_ = true;
        } catch (...) {
            // A failure is the row's own: it meets it again when it runs.
        }
        self->ended_ = true;
        // Back to the rounds for good: nothing on this stack is left to unwind, and the
        // stack is made anew before it runs a probe again.
        Switch(&self->context_, readmemo_detail::t_memo->rounds, true);
    }

    size_t row_;
    const std::function<void(size_t)>* probe_;
    const Asked* start_;  // what the call had asked when the rounds began: the rounds keep it
    char* stack_;
    Context context_;
    bool ended_ = false;
    bool returned_ = false;  // the probe returned, rather than raised
};

}  // namespace

ProbedRows ReadInRounds(size_t n, const std::function<void(size_t)>& probe, const std::vector<std::string>& followUps,
                        const std::vector<ListForm>& listForms) {
    using namespace readmemo_detail;
    ProbedRows out;
    if (!t_memo || t_memo->probe || n == 0) return out;
    Memo& memo = *t_memo;
    out.memo_ = &memo;
    out.rows_.resize(n);
    auto settle = [&](size_t row, bool whole, const Probe& state) {
        ProbedRows::Row& r = out.rows_[row];
        r.whole = whole;
        r.asked.clear();
        if (whole)
            for (const auto& [c, cls] : state.calls) r.asked.push_back({c, cls});
    };
    memo.listForms = listForms;
    struct Forget {
        Memo& m;
        ~Forget() { m.listForms.clear(); }
    } forget{memo};
    for (const std::string& f : followUps) {
        const std::vector<std::string> procs = Procedures(LowerText(f));
        if (procs.size() != 1) continue;
        auto& reads = memo.followUps[procs.front()];
        if (std::find(reads.begin(), reads.end(), f) == reads.end()) reads.push_back(f);
    }
    // Probes move what the code last asked of each procedure; the rows start from where
    // the call was.
    std::unordered_map<Connection*, std::map<std::string, const std::string*>> asked;
    for (auto& [c, pc] : memo.connections) asked[c] = pc.asked;
    // A round either keeps new answers or ends the rounds, so each probe goes further
    // every round; the bound only guards against a row that never settles.
    constexpr int kRounds = 64;
    // The first row goes first and alone, reading what it misses at once: what every row
    // asks alike (parameters, permissions, the first fares and rules) is then in memory,
    // and the rounds only take the rows' own reads, a round each.
    {
        Probe first;
        first.eager = true;
        memo.probe = &first;
        bool returned = false;
        try {
            probe(0);
            returned = true;
        } catch (...) {
        }
        memo.probe = nullptr;
        settle(0, returned && !first.stopped && !first.spoiled, first);
    }
    // The other rows' probes run each on a stack of its own: a probe that misses a read
    // waits there, and once the round has read what every probe missed, goes on from
    // where it waited; a row's code runs once however many rounds its reads take.
    {
        Context rounds;
        memo.rounds = &rounds;
        std::vector<std::unique_ptr<ProbeFiber>> waiting;
        struct Unwind {
            Memo& m;
            std::vector<std::unique_ptr<ProbeFiber>>& waiting;
            // Whatever ends the rounds, every probe still waiting unwinds its own stack.
            ~Unwind() {
                for (auto& f : waiting)
                    if (f && f->Waits()) {
                        f->state.cancel = true;
                        f->Resume(m);
                    }
                m.rounds = nullptr;
            }
        } unwind{memo, waiting};
        for (int round = 0; round < kRounds && (round == 0 || !waiting.empty()); ++round) {
            std::vector<std::unique_ptr<ProbeFiber>> next;
            // Only a row that noted a read goes on in the next round: one that ran to its
            // end found everything (its stack serves the next probe), and one stopped by
            // anything else would stop there again. One that noted a read and stopped all
            // the same (it missed the read inside an exception handler) runs again from
            // the top.
            auto run = [&](std::unique_ptr<ProbeFiber> f) {
                if (f->done) return;
                f->state.needs.clear();
                f->Resume(memo);
                if (f->Ended()) settle(f->Row(), f->Whole(), f->state);
                if (!f->state.needs.empty()) next.push_back(std::move(f));
            };
            if (round == 0)
                for (size_t i = 1; i < n; ++i) run(std::make_unique<ProbeFiber>(i, probe, asked));
            else
                for (auto& f : waiting) run(std::move(f));
            waiting = std::move(next);
            if (waiting.empty()) break;
            std::vector<Connection*> order;
            std::unordered_map<Connection*, std::vector<const Need*>> per;
            std::unordered_map<const Need*, ProbeFiber*> owner;  // the probe waiting for each
            for (const auto& f : waiting)
                for (const Need& need : f->state.needs) {
                    if (!per.count(need.conn)) order.push_back(need.conn);
                    per[need.conn].push_back(&need);
                    owner.emplace(&need, f.get());
                }
            // A probe whose answer a list form brings goes on as soon as it is kept, up to
            // its next read (noted for the next round) or its end.
            std::vector<ProbeFiber*> early;
            memo.arrived = [&](const Need* need) {
                auto it = owner.find(need);
                if (it == owner.end()) return;
                ProbeFiber* f = it->second;
                owner.erase(it);
                if (f->Ended()) return;
                early.push_back(f);
                f->Resume(memo);
                if (f->Ended()) {
                    settle(f->Row(), f->Whole(), f->state);
                    f->done = true;
                }
            };
            memo.misread = [&] {
                for (ProbeFiber* f : early) {
                    f->state.spoiled = true;
                    if (f->done) settle(f->Row(), false, f->state);
                }
            };
            struct Quiet {
                Memo& m;
                ~Quiet() {
                    m.arrived = nullptr;
                    m.misread = nullptr;
                }
            } quiet{memo};
            bool kept = false;
            try {
                for (Connection* c : order) kept = Fetch(c, per[c]) || kept;
            } catch (const std::exception&) {
                kept = false;
            }
            if (!kept) break;
            for (auto& f : waiting)
                if (f->Ended() && !f->done) f->Restart();
        }
    }
    for (auto& [c, pc] : memo.connections) {
        auto it = asked.find(c);
        if (it == asked.end()) pc.asked.clear();
        else pc.asked = it->second;
    }
    return out;
}

bool ProbedRows::Whole(size_t row) const {
    return readmemo_detail::t_memo == memo_ && memo_ && row < rows_.size() && rows_[row].whole;
}

void ProbedRows::TakeOver(size_t row) const {
    using namespace readmemo_detail;
    if (!Whole(row)) return;
    for (const Asked& a : rows_[row].asked) {
        const auto& cls = *static_cast<const Class*>(a.call);
        t_memo->connections[a.conn].asked[cls.procedure] = cls.text;
    }
}

void ProbeBarrier() {
    if (readmemo_detail::t_memo && readmemo_detail::t_memo->probe) readmemo_detail::Stop();
}

AllResultSets::AllResultSets(std::vector<ResultSet>& into) {
    into.clear();
    readmemo_detail::t_allResultSets = &into;
}

AllResultSets::~AllResultSets() { readmemo_detail::t_allResultSets = nullptr; }

ReadMemoScope::ReadMemoScope() : owner_(readmemo_detail::t_memo == nullptr) {
    if (owner_) {
        readmemo_detail::t_memo = new readmemo_detail::Memo();
        ++readmemo_detail::t_generation;
    }
}

ReadMemoScope::~ReadMemoScope() {
    if (owner_) {
        ++readmemo_detail::t_generation;
        delete readmemo_detail::t_memo;
        readmemo_detail::t_memo = nullptr;
    }
}

}  // namespace platform
