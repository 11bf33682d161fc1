// Registry: the server classes clients may call. Each registration has its registration
// name (DSCPrincipal), the class name clients call (TSMPrincipal), the factory of the module
// class, its published method table and the providers it declares. Which methods a TCP
// session may call before its login fills the principal is part of the method table
// (PublishBeforeLogin, OpenBeforeLogin); everything else is refused with "Sessão não
// autenticada." while that check is on.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rpc/Module.h"

namespace platform::rpc {

struct ServerClass {
    std::string registrationName;
    std::string className;
    std::function<std::unique_ptr<ServerModule>()> factory;
    std::vector<MethodInfo> methods;
    std::vector<std::string> providers;  // declared in Publish, in declaration order
    std::vector<WriteRule> providerRules;  // in the same order

    // Exact name first, then ignoring letter case.
    const MethodInfo* FindMethod(std::string_view name) const;
};

class Registry {
public:
    // Registers module class M (which has `static void Publish(MethodTable<M>&)`).
    template <class M>
    ServerClass& Register(std::string registrationName, std::string className) {
        static_assert(std::is_base_of_v<ServerModule, M>, "a classe não é um ServerModule");
        MethodTable<M> table;
        M::Publish(table);
        return Add(std::move(registrationName), std::move(className), [] { return MakeModule<M>(); }, table);
    }

    // Exact name first, then ignoring letter case.
    const ServerClass* Find(std::string_view className) const;
    std::vector<std::string> ClassNames() const;

    // Opens a published method (or "*": every method of the class) before login for a
    // class registered without saying so, as tests and benchmarks do with their modules;
    // a class or method that is not registered is a programming error.
    void AllowBeforeLogin(std::string_view className, std::string_view methodName = "*");
    bool AllowedBeforeLogin(std::string_view className, std::string_view methodName) const;
    // On by default: TCP sessions without a principal may call only the allowed methods.
    void SetLoginRequired(bool required) { loginRequired_ = required; }
    bool LoginRequired() const { return loginRequired_; }

private:
    // The provider calls every class answers, built once: compiled per class they were
    // half of the class table's compile time.
    static std::vector<MethodInfo> ProviderMethods();
    // The class with its table, the provider calls appended.
    ServerClass& Add(std::string registrationName, std::string className,
                     std::unique_ptr<ServerModule> (*factory)(), detail::MethodList& table);
    ServerClass& Add(ServerClass c);

    std::vector<std::unique_ptr<ServerClass>> classes_;
    bool loginRequired_ = true;
};

// The Markdown catalogue of the registered classes, sorted by class name: per class its
// registration name and providers, per published method (in publish order) its
// parameters with direction and type, its result type and whether it answers before login.
std::string MethodCatalog(const Registry& registry);

// "Class.Method" (or "Class provider") of every method and provider of the registered
// classes that states no write rule (WriteRule), in catalogue order.
std::vector<std::string> UnstatedWriteRules(const Registry& registry);

}  // namespace platform::rpc
