// ReferenceCache: the answers of reference reads, held by the process. Rows that nearly
// every call reads and that change rarely (parameters, agencies and their states, vehicle
// types, travel reasons, tax rates) cost a round trip each, many times per sale; a query
// marked with the tables its answer comes from (Query::SetReferencia) is answered from
// here when the same statement, word for word with its values, was answered before:
// - an answer is kept at most MaxAge() (0: nothing is kept, every read goes to the
//   database);
// - a statement this process sends that writes one of those tables (INSERT, UPDATE,
//   DELETE, REPLACE, TRUNCATE, ALTER, DROP naming it first), on any connection, drops at
//   once every answer read from it, and again when that thread's transaction ends
//   (COMMIT, ROLLBACK), so a read made while the write was under way is not kept either;
// - a change made elsewhere (another instance, a hand-run statement, a routine this
//   process calls that writes the table) is seen once the answer is older than MaxAge().
// What decides a seat, a number taken from a series, a balance or a lock must never be
// marked: only rows whose staleness for MaxAge() harms no one.
// Thread-safe: answers are shared, read-only, between the threads that read them.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

namespace readmemo_detail {
struct MemoRows;
}

namespace referencia {

// How old a kept answer may be; 0 turns the cache off (and drops what it holds).
void SetMaxAge(std::chrono::milliseconds age);
std::chrono::milliseconds MaxAge();

// Drops every kept answer.
void Clear();

// How many statements were answered from memory so far (for tests and benchmarks).
uint64_t Hits();

namespace detail {

// The state of the tables a read is about to read, taken before it is sent: an answer is
// kept only when no write to them began or ended since.
struct Stamp {
    uint64_t generation = 0;
};

// The kept answer of the statement `key`, or null.
std::shared_ptr<const readmemo_detail::MemoRows> Find(const std::string& key);
Stamp Begin();
// Keeps `rows` as the answer of `key`, read from `tables` (names as the SQL writes them,
// schema optional, any letter case), unless a write to one of them was seen since `stamp`.
void Keep(const std::string& key, const std::vector<std::string>& tables, const Stamp& stamp,
          std::shared_ptr<const readmemo_detail::MemoRows> rows);
// Every statement this process sends, before it is sent.
void Sent(std::string_view sql);

}  // namespace detail
}  // namespace referencia
}  // namespace platform
