// Registry: server classes and the methods allowed before login (see Registry.h).
#include "platform/rpc/Registry.h"

#include <stdexcept>

#include "platform/core/Text.h"

namespace platform::rpc {

const MethodInfo* ServerClass::FindMethod(std::string_view name) const {
    for (const auto& m : methods)
        if (m.name == name) return &m;
    for (const auto& m : methods)
        if (SameText(m.name, name)) return &m;
    return nullptr;
}

ServerClass& Registry::Add(ServerClass c) {
    for (const auto& e : classes_)
        if (SameText(e->className, c.className))
            throw std::logic_error("classe registrada duas vezes: " + c.className);
    classes_.push_back(std::make_unique<ServerClass>(std::move(c)));
    return *classes_.back();
}

const ServerClass* Registry::Find(std::string_view className) const {
    for (const auto& c : classes_)
        if (c->className == className) return c.get();
    for (const auto& c : classes_)
        if (SameText(c->className, className)) return c.get();
    return nullptr;
}

std::vector<std::string> Registry::ClassNames() const {
    std::vector<std::string> out;
    for (const auto& c : classes_) out.push_back(c->className);
    return out;
}

void Registry::AllowBeforeLogin(std::string className, std::string methodName) {
    beforeLogin_.emplace(UpperCase(className), UpperCase(methodName));
}

bool Registry::AllowedBeforeLogin(std::string_view className, std::string_view methodName) const {
    std::string c = UpperCase(className);
    return beforeLogin_.count({c, "*"}) || beforeLogin_.count({c, UpperCase(methodName)});
}

}  // namespace platform::rpc
