// KaSessionInfo: the value list, the one-instance rule and the token expansion. Typed
// values are stored as the system's texts (decimal comma, dd/mm/yyyy) so that a value
// written by one reader reads back the same in every other.
#include "base/KaSessionInfo.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"

namespace {

// Guards g_instance only; g_owned is written under the separate lock inside KaSession().
std::mutex g_instanceMutex;
TKaSession* g_instance = nullptr;
// Declared after the mutex and the pointer, so it is destroyed before them: the session's
// destructor still uses both.
std::unique_ptr<TKaSession> g_owned;  // the one made by KaSession(), freed at exit

const std::string kTokenStart = "{KaSession.";

}  // namespace

TKaSession::TKaSession() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    // When this raises, the destructor of the rejected object does not run and the registered
    // session stays in place.
    if (g_instance)
        throw platform::Exception("Não é permitido mais que um TKaSession por aplicação.");
    g_instance = this;
}

TKaSession::~TKaSession() {
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    // Clearing the pointer allows a new session to be created afterwards.
    if (g_instance == this) g_instance = nullptr;
}

TKaSession& KaSession() {
    static std::mutex creating;
    // Held for the whole call, so two threads arriving first cannot both construct a session and
    // make one of them raise.
    std::lock_guard<std::mutex> one(creating);
    {
        // This lock must end before make_unique: the constructor takes the same non-recursive
        // mutex and would deadlock.
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        if (g_instance) return *g_instance;
    }
    g_owned = std::make_unique<TKaSession>();  // registers itself
    return *g_owned;
}

std::vector<std::pair<std::string, std::string>>::iterator TKaSession::FindLocked(const std::string& name) {
    // The caller must hold mutex_, and the iterator is valid only while it does. Names match
    // without regard to case, so "Loja" and "LOJA" are one value.
    return std::find_if(values_.begin(), values_.end(),
                        [&](const auto& v) { return platform::SameText(v.first, name); });
}

std::vector<std::pair<std::string, std::string>>::const_iterator TKaSession::FindLocked(
    const std::string& name) const {
    return std::find_if(values_.begin(), values_.end(),
                        [&](const auto& v) { return platform::SameText(v.first, name); });
}

std::vector<std::string> TKaSession::Items() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    out.reserve(values_.size());
    // These are the stored texts; OnGetText is not asked, so an entry may differ from what
    // GetAsString returns.
    for (const auto& [name, value] : values_) out.push_back(name + "=" + value);
    return out;
}

std::string TKaSession::GetAsString(const std::string& valueName) const {
    std::string text;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = FindLocked(valueName);
        if (it != values_.end()) text = it->second;
    }
    // Called after the lock is released, so the handler may use the session itself. It also runs
    // for a name that is not stored, with an empty text it can fill in. The typed getters read
    // through here and see its changes too.
    if (OnGetText) OnGetText(const_cast<TKaSession&>(*this), valueName, text);
    return text;
}

int32_t TKaSession::GetAsInteger(const std::string& valueName) const {
    return platform::StrToIntDef(GetAsString(valueName), 0);
}

double TKaSession::GetAsFloat(const std::string& valueName) const {
    return platform::StrToFloatDef(GetAsString(valueName), 0.0);
}

platform::Currency TKaSession::GetAsCurrency(const std::string& valueName) const {
    platform::Currency value;
    // A missing or unreadable text gives zero instead of an error, as in the other numeric and
    // date getters.
    if (!platform::TryStrToCurr(GetAsString(valueName), value)) return platform::Currency();
    return value;
}

platform::TDateTime TKaSession::GetAsDateTime(const std::string& valueName) const {
    platform::TDateTime value;
    if (!platform::TryStrToDateTime(GetAsString(valueName), value)) return platform::TDateTime(0.0);
    return value;
}

platform::TDateTime TKaSession::GetAsDate(const std::string& valueName) const {
    // The whole part is the date and the fraction the time: 45000.75 gives 45000 here and 0.75 in
    // GetAsTime.
    return platform::TDateTime(std::trunc(GetAsDateTime(valueName).Value));
}

platform::TDateTime TKaSession::GetAsTime(const std::string& valueName) const {
    double v = GetAsDateTime(valueName).Value;
    return platform::TDateTime(v - std::trunc(v));
}

bool TKaSession::GetAsBoolean(const std::string& valueName) const {
    // Any text other than "True" in some letter case is false, including "1" and a missing value.
    return platform::SameText(GetAsString(valueName), "True");
}

void TKaSession::SetAsString(const std::string& valueName, const std::string& value) {
    std::string text = value;
    // The handler runs before storing and may replace the text; if it empties it, the value is
    // removed below.
    if (OnSetText) OnSetText(*this, valueName, text);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = FindLocked(valueName);
        // An empty text is never stored, so setting one is the same as deleting the name.
        if (text.empty()) {
            if (it != values_.end()) values_.erase(it);
        } else if (it != values_.end()) {
            // Only the text changes; the name keeps the spelling and position of its first writer.
            it->second = text;
        } else {
            values_.emplace_back(valueName, text);
        }
    }
    // Fires after the lock is released, so the handler can read the new value. It fires even when
    // the text stayed the same or there was nothing to remove.
    if (OnChange) OnChange(*this, valueName);
}

void TKaSession::SetAsInteger(const std::string& valueName, int32_t value) {
    SetAsString(valueName, platform::IntToStr(value));
}

void TKaSession::SetAsFloat(const std::string& valueName, double value) {
    SetAsString(valueName, platform::FloatToStr(value));
}

void TKaSession::SetAsCurrency(const std::string& valueName, platform::Currency value) {
    SetAsString(valueName, platform::CurrToStr(value));
}

void TKaSession::SetAsDateTime(const std::string& valueName, platform::TDateTime value) {
    SetAsString(valueName, platform::DateTimeToStr(value));
}

void TKaSession::SetAsDate(const std::string& valueName, platform::TDateTime value) {
    SetAsDateTime(valueName, platform::TDateTime(std::trunc(value.Value)));
}

void TKaSession::SetAsTime(const std::string& valueName, platform::TDateTime value) {
    SetAsDateTime(valueName, platform::TDateTime(value.Value - std::trunc(value.Value)));
}

void TKaSession::SetAsBoolean(const std::string& valueName, bool value) {
    // "False" is a non-empty text, so a false value stays in the list and is not removed.
    SetAsString(valueName, value ? "True" : "False");
}

void TKaSession::DeleteValue(const std::string& valueName) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = FindLocked(valueName);
    // Unlike setting an empty text, this calls neither OnSetText nor OnChange.
    if (it != values_.end()) values_.erase(it);
}

namespace {

// Byte position of the first "{KaSession." ignoring case. The prefix is ASCII, so an
// ASCII-only case fold finds exactly what an upper-casing comparison finds.
size_t FindTokenStart(const std::string& s) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    // The sum on the left avoids a subtraction that would wrap for a text shorter than the prefix.
    for (size_t i = 0; i + kTokenStart.size() <= s.size(); ++i) {
        bool match = true;
        for (size_t k = 0; k < kTokenStart.size() && match; ++k)
            match = lower(s[i + k]) == lower(kTokenStart[k]);
        if (match) return i;
    }
    return std::string::npos;
}

}  // namespace

std::string TKaSession::ReplaceValues(const std::string& s) const {
    std::string text = s;
    // Each round searches from the beginning again, so tokens inside an inserted value are
    // expanded too. The limit ends the loop when a value contains its own token; tokens left at
    // that point stay in the text.
    for (int replaced = 0; replaced < MaxReplacements; ++replaced) {
        size_t start = FindTokenStart(text);
        if (start == std::string::npos) break;
        size_t close = text.find('}', start);
        // Without a closing brace after this token no later token can have one either, so the rest
        // stays as written.
        if (close == std::string::npos) break;
        size_t nameStart = start + kTokenStart.size();
        std::string name = text.substr(nameStart, close - nameStart);
        // With Nome = "Centro", "Loja {kasession.nome}!" becomes "Loja Centro!"; an unknown name
        // leaves nothing in its place unless OnGetText supplies a text. mutex_ must not be held
        // here, as GetAsString locks it.
        text.replace(start, close + 1 - start, GetAsString(name));
    }
    return text;
}
