// KeptPerThread<T>: objects of a kind that a thread gave back, kept for its next ones.
// A schedule list opens and closes thousands of statements and datasets with the same
// shapes; reusing their parameters and fields, names and all, spares an allocation each.
// Bounded; the thread's own (no lock), freed when the thread ends.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace platform {

template <class T>
class KeptPerThread {
public:
    static constexpr size_t kKeep = 4096;

    // One kept object, or null when none is kept (or the thread is ending).
    static std::unique_ptr<T> Take() {
        auto* kept = Get();
        if (!kept || kept->empty()) return nullptr;
        std::unique_ptr<T> p = std::move(kept->back());
        kept->pop_back();
        return p;
    }

    // Keeps what fits of `objects` (taking them; null entries are skipped); the rest are
    // freed with the vector's owner.
    static void Give(std::vector<std::unique_ptr<T>>& objects) {
        auto* kept = Get();
        if (!kept) return;
        for (auto& p : objects)
            if (p && kept->size() < kKeep) kept->push_back(std::move(p));
    }

private:
    static std::vector<std::unique_ptr<T>>* Get() {
        if (!kept_ && !gone_) {
            kept_ = new std::vector<std::unique_ptr<T>>();
            static thread_local Owner owner;
        }
        return kept_;
    }
    // Frees the kept objects when the thread ends; one given back later on that thread (by
    // another thread-local's destructor) is freed by its owner.
    struct Owner {
        ~Owner() {
            delete kept_;
            kept_ = nullptr;
            gone_ = true;
        }
    };
    static inline thread_local std::vector<std::unique_ptr<T>>* kept_ = nullptr;
    static inline thread_local bool gone_ = false;
};

}  // namespace platform
