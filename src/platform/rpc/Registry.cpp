// Registry: server classes, their method tables and providers (see Registry.h).
#include "platform/rpc/Registry.h"

#include <algorithm>
#include <stdexcept>

#include "platform/core/Text.h"

namespace platform::rpc {

// The exact spelling is tried over the whole list before the looser SameText comparison, so an
// exact match wins even when a looser one stands earlier. The pointer goes into `methods` and is
// valid only while that vector is not changed; nullptr means no match.
const MethodInfo* ServerClass::FindMethod(std::string_view name) const {
    for (const auto& m : methods)
        if (m.name == name) return &m;
    for (const auto& m : methods)
        if (SameText(m.name, name)) return &m;
    return nullptr;
}

// Published on a table of ServerModule itself, so CallMember casts to ServerModule and the same
// invokers serve a module of whatever class.
std::vector<MethodInfo> Registry::ProviderMethods() {
    MethodTable<ServerModule> t;
    // Names follow the member function's parameter order. Params and OwnerData are non-const
    // references without Out(), hence var: a caller sends six values (all but RecsOut) and gets
    // three back besides the result (RecsOut, Params, OwnerData).
    t.Publish("AS_GetRecords", &ServerModule::AS_GetRecords,
              {"ProviderName", "Count", Out("RecsOut"), "Options", "CommandText", "Params", "OwnerData"})
        .Reads();
    t.Publish("AS_ApplyUpdates", &ServerModule::AS_ApplyUpdates,
              {"ProviderName", "Delta", "MaxErrors", Out("ErrorCount"), "OwnerData"})
        .Writes(rule::None, "the provider's own rule, listed with the class's providers; "
                            "a provider that only reads refuses every change");
    t.Publish("AS_GetProviderNames", &ServerModule::AS_GetProviderNames, {}).Reads();
    return t.Take();
}

ServerClass& Registry::Add(std::string registrationName, std::string className,
                           std::unique_ptr<ServerModule> (*factory)(), detail::MethodList& table) {
    // Must come before Take(), or the class would be registered without the provider calls.
    table.Include(ProviderMethods());
    std::vector<std::string> providers = table.Providers();
    std::vector<WriteRule> providerRules = table.ProviderRules();
    return Add(ServerClass{std::move(registrationName), std::move(className), factory, table.Take(),
                           std::move(providers), std::move(providerRules)});
}

// Refuses a name that SameText equates with a registered one, before anything is stored, so a
// failed call leaves the registry as it was.
ServerClass& Registry::Add(ServerClass c) {
    for (const auto& e : classes_)
        if (SameText(e->className, c.className))
            throw std::logic_error("classe registrada duas vezes: " + c.className);
    // Each class has its own allocation, so the reference returned here stays good when later
    // additions make the list grow.
    classes_.push_back(std::make_unique<ServerClass>(std::move(c)));
    return *classes_.back();
}

// Same two passes as FindMethod; returns nullptr for an unknown class.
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

// The class must already be registered: an unknown class or method raises logic_error instead of
// being ignored. The flag is only ever set here, not cleared.
void Registry::AllowBeforeLogin(std::string_view className, std::string_view methodName) {
    ServerClass* c = nullptr;
    for (auto& e : classes_)
        if (SameText(e->className, className)) c = e.get();
    if (!c) throw std::logic_error("classe não registrada: " + std::string(className));
    // "*" opens every method the class holds, the provider calls included when they were added
    // from its table.
    if (methodName == "*") {
        for (auto& m : c->methods) m.beforeLogin = true;
        return;
    }
    // FindMethod is const and answers a const pointer, but `c` is a mutable class of this
    // registry, so casting the const away to set the flag is legal.
    auto* m = const_cast<MethodInfo*>(c->FindMethod(methodName));
    if (!m) throw std::logic_error("método não publicado: " + c->className + "." + std::string(methodName));
    m->beforeLogin = true;
}

// An unknown class or method answers false, the same as one that needs a login.
bool Registry::AllowedBeforeLogin(std::string_view className, std::string_view methodName) const {
    const ServerClass* c = Find(className);
    const MethodInfo* m = c ? c->FindMethod(methodName) : nullptr;
    return m && m->beforeLogin;
}

namespace {
std::string Code(std::string_view s) { return "`" + std::string(s) + "`"; }

// A rule as a table cell: a '|' would end the cell.
std::string RuleCell(const WriteRule& r) {
    std::string text = WriteRuleText(r);
    if (text.empty()) return "**not stated**";
    std::string out;
    // For example, `a|b` is written as `a\|b`.
    for (char ch : text) {
        if (ch == '|') out += '\\';
        out += ch;
    }
    return out;
}

// Sorted by className, so the output does not depend on the order of registration. The pointers
// belong to the registry.
std::vector<const ServerClass*> SortedClasses(const Registry& registry) {
    std::vector<const ServerClass*> classes;
    for (const auto& name : registry.ClassNames()) classes.push_back(registry.Find(name));
    std::sort(classes.begin(), classes.end(),
              [](const ServerClass* a, const ServerClass* b) { return a->className < b->className; });
    return classes;
}
}  // namespace

// Entries read like `TSMFoo provider dspFoo` or `TSMFoo.Soma`, each class's providers before its
// methods; an empty list means every rule is stated.
std::vector<std::string> UnstatedWriteRules(const Registry& registry) {
    std::vector<std::string> out;
    for (const ServerClass* c : SortedClasses(registry)) {
        // Rules are matched to providers by position. A ServerClass added directly may carry fewer
        // rules than providers, and the ones left over count as unstated.
        for (size_t i = 0; i < c->providers.size(); ++i)
            if (i >= c->providerRules.size() || c->providerRules[i].stated == WriteRule::Stated::No)
                out.push_back(c->className + " provider " + c->providers[i]);
        for (const auto& m : c->methods)
            if (m.rule.stated == WriteRule::Stated::No) out.push_back(c->className + "." + m.name);
    }
    return out;
}

std::string MethodCatalog(const Registry& registry) {
    std::string out;
    for (const ServerClass* c : SortedClasses(registry)) {
        out += "## " + c->className + "\n\n";
        out += "Registration name: " + Code(c->registrationName) + ".\n\n";
        if (c->providers.empty()) {
            out += "Providers: none.\n\n";
        } else {
            out += "Providers:\n\n";
            // A provider with no rule at its position gets a default WriteRule, whose state is No,
            // rather than a read past the end.
            for (size_t i = 0; i < c->providers.size(); ++i)
                out += "- " + Code(c->providers[i]) + ": " +
                       RuleCell(i < c->providerRules.size() ? c->providerRules[i] : WriteRule{}) + "\n";
            out += "\n";
        }
        out += "| Method | Parameters | Result | Before login | Write rule |\n|---|---|---|---|---|\n";
        // Methods keep their order in the class's list; only the classes are sorted.
        for (const auto& m : c->methods) {
            std::string params;
            for (const auto& p : m.params) {
                if (!params.empty()) params += "; ";
                params += std::string(ParamDirName(p.dir)) + " " + Code(p.name) + ": " + Code(p.typeName);
            }
            out += "| " + Code(m.name) + " | " + (params.empty() ? "none" : params) + " | " +
                   (m.resultTypeName.empty() ? "none" : Code(m.resultTypeName)) + " | " +
                   (m.beforeLogin ? "yes" : "no") + " | " + RuleCell(m.rule) + " |\n";
        }
        out += "\n";
    }
    return out;
}

}  // namespace platform::rpc
