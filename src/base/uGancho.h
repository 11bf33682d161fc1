// uGancho: one hook, the one shape every hook of the server takes. A hook is a step a
// lower module needs from a module above it (which it may not include or link), or a
// stand-in a test puts in its place. The module that needs the step owns the hook and
// declares, beside the step's type, a setter DefinirX and a getter X() over one TGancho;
// the composition root sets every hook once at start (src/uGanchos.cpp, InstalarGanchos),
// and a test's fixture may set a stand-in through the same setter and put back what the
// getter gave. The getter answers a copy taken under the hook's lock, so a hook is never
// read half-set and a call never runs under the lock; a hook not set answers an empty
// function, and its reader raises its own "... indisponível ..." text.
#pragma once

#include <mutex>
#include <utility>

template <class F>
class TGancho {
public:
    void Definir(F f) {
        std::lock_guard lock(mutex_);
        f_ = std::move(f);
    }
    F Obter() const {
        std::lock_guard lock(mutex_);
        return f_;
    }

private:
    mutable std::mutex mutex_;
    F f_;  // guarded by mutex_
};
