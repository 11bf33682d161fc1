// KaSessionInfo: TKaSession, the process's one store of named session values (texts
// kept as name=value lines, names compared ignoring case) with typed readers and writers
// in the system's number and date formats, three hooks that may rewrite a value on its
// way in or out or learn of a change, and the expansion of "{KaSession.Name}" tokens in
// a text. At most one instance exists; KaSession() makes it on first use. The store is
// shared by every thread of the server, so each operation holds a lock; the hooks run
// outside it, so a hook may read the store again.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

class TKaSession;

// Sender, value name, text in and out.
using TKaSessionTextEvent = std::function<void(TKaSession& sender, const std::string& valueName, std::string& text)>;
// Sender, value name.
using TKaSessionChangeEvent = std::function<void(TKaSession& sender, const std::string& valueName)>;

class TKaSession {
public:
    // Raises "Não é permitido mais que um TKaSession por aplicação." when one exists.
    TKaSession();
    ~TKaSession();
    TKaSession(const TKaSession&) = delete;
    TKaSession& operator=(const TKaSession&) = delete;

    // The value list as "name=value" lines, in the order the names were first stored.
    std::vector<std::string> Items() const;

    // Set the hooks before the store is shared between threads.
    TKaSessionTextEvent OnGetText;
    TKaSessionTextEvent OnSetText;
    TKaSessionChangeEvent OnChange;

    std::string GetAsString(const std::string& valueName) const;
    int32_t GetAsInteger(const std::string& valueName) const;
    double GetAsFloat(const std::string& valueName) const;
    platform::Currency GetAsCurrency(const std::string& valueName) const;
    platform::TDateTime GetAsDateTime(const std::string& valueName) const;
    platform::TDateTime GetAsDate(const std::string& valueName) const;
    platform::TDateTime GetAsTime(const std::string& valueName) const;
    bool GetAsBoolean(const std::string& valueName) const;

    // An empty value removes the name.
    void SetAsString(const std::string& valueName, const std::string& value);
    void SetAsInteger(const std::string& valueName, int32_t value);
    void SetAsFloat(const std::string& valueName, double value);
    void SetAsCurrency(const std::string& valueName, platform::Currency value);
    void SetAsDateTime(const std::string& valueName, platform::TDateTime value);
    void SetAsDate(const std::string& valueName, platform::TDateTime value);
    void SetAsTime(const std::string& valueName, platform::TDateTime value);
    void SetAsBoolean(const std::string& valueName, bool value);

    void DeleteValue(const std::string& valueName);

    // Replaces each "{KaSession.Name}" token (the prefix found ignoring case) by the
    // name's value, searching again from the start after each replacement so that tokens
    // inside inserted values are expanded too. A value that holds its own token would
    // expand without end: after MaxReplacements replacements the text is returned as it
    // stands.
    std::string ReplaceValues(const std::string& s) const;
    static constexpr int MaxReplacements = 256;

private:
    std::vector<std::pair<std::string, std::string>>::iterator FindLocked(const std::string& name);
    std::vector<std::pair<std::string, std::string>>::const_iterator FindLocked(const std::string& name) const;

    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, std::string>> values_;
};

// The process's TKaSession, created on first use and freed when the program ends (or
// the instance the program created itself, while it lives).
TKaSession& KaSession();
