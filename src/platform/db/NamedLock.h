// NamedLock: a lock the database keeps by name for one session (GET_LOCK), held from
// construction to destruction. It outlives commits, so work that spans a commit and what
// follows it (a numbering read after the previous one's commit, a document sent once)
// runs one session at a time; a lost session releases it with itself.
#pragma once

#include <string>
#include <utility>

#include "platform/core/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace platform {

class NamedLock {
public:
    // Raises `busy` when the lock is not had within `waitSeconds`.
    NamedLock(Connection& c, std::string name, int waitSeconds, const std::string& busy)
        : c_(c), name_(std::move(name)) {
        Query q(&c_);
        q.SetSQL("SELECT GET_LOCK(:Nome, :Espera)");
        q.ParamByName("Nome").SetAsString(name_);
        q.ParamByName("Espera").SetAsInteger(waitSeconds);
        q.Open();
        if (q.IsEmpty() || q.Fields(0).IsNull() || q.Fields(0).AsInteger() != 1) throw Exception(busy);
    }
    ~NamedLock() {
        try {
            Query q(&c_);
            q.SetSQL("SELECT RELEASE_LOCK(:Nome)");
            q.ParamByName("Nome").SetAsString(name_);
            q.Open();
        } catch (...) {
            // A lost connection released the lock with it.
        }
    }
    NamedLock(const NamedLock&) = delete;
    NamedLock& operator=(const NamedLock&) = delete;

private:
    Connection& c_;
    std::string name_;
};

}  // namespace platform
