// Module: server modules and the table of the methods they publish. A server module
// derives from ServerModule, overrides OnCreate/OnDestroy when it has set-up to do, and
// lists the methods clients may call in a static Publish function:
//
//   class TSMFoo : public platform::rpc::ServerModule {
//   public:
//       int Soma(int a, int b);
//       bool Ler(int64_t id, std::string& pMensagem);           // var parameter
//       void Contar(int32_t& pTotal);                            // marked out below
//       static void Publish(platform::rpc::MethodTable<TSMFoo>& t) {
//           t.Publish("Soma", &TSMFoo::Soma, {"a", "b"});
//           t.Publish("Ler", &TSMFoo::Ler, {"id", "pMensagem"});
//           t.Publish("Contar", &TSMFoo::Contar, {Out("pTotal")});
//           t.PublishBeforeLogin("Versao", &TSMFoo::Versao, {});   // open before login
//           t.Provider("dspFoo");                                   // added by OnCreate
//       }
//   };
//
// Parameter types come from the member function: a value or const reference is an in
// parameter, a non-const reference a var parameter unless its name is wrapped in Out().
// Only what Publish lists is reachable remotely. A TCP session without a principal may
// call only the methods published with PublishBeforeLogin (or every method of a class
// whose Publish calls OpenBeforeLogin). Every module also answers the dataset provider
// calls (AS_GetRecords, AS_ApplyUpdates, AS_GetProviderNames) for the providers it adds
// with AddProvider; each provider name is declared in Publish with Provider(), and
// AddProvider refuses a name its class did not declare, so the method catalogue generated
// from these tables lists every provider a client can reach.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/Text.h"
#include "platform/rpc/Marshal.h"
#include "platform/rpc/Provider.h"
#include "platform/rpc/Session.h"
#include "platform/rpc/Transfer.h"

namespace platform::rpc {

enum class ParamDir { In, Out, Var };

std::string_view ParamDirName(ParamDir d);  // "in", "out", "var"

// A parameter name in a Publish list; Out("x") marks an out parameter.
struct ParamName {
    ParamName(const char* n) : name(n) {}
    ParamName(std::string n) : name(std::move(n)) {}
    std::string name;
    std::optional<ParamDir> dir;
};

inline ParamName Out(std::string name) {
    ParamName p(std::move(name));
    p.dir = ParamDir::Out;
    return p;
}

struct ParamInfo {
    std::string name;
    ParamDir dir = ParamDir::In;
    std::string_view type;
    std::string typeName;  // for readers: the transfer class or enumeration behind "object", "enum"
    bool structured = false;  // a REST URL argument is read as JSON text
};

// What a call hands back: the result (absent for a procedure) and the out and var
// parameters in declaration order.
struct CallOutcome {
    std::optional<json::value> result;
    json::array outs;
};

class ServerModule;

template <class M>
std::unique_ptr<ServerModule> MakeModule();

struct MethodInfo {
    std::string name;
    std::vector<ParamInfo> params;
    std::string_view resultType;  // "" for a procedure
    std::string resultTypeName;   // as ParamInfo::typeName
    bool beforeLogin = false;     // a TCP session may call it before its login
    std::function<CallOutcome(ServerModule&, const json::array& args)> invoke;

    size_t InputCount() const;   // in and var parameters: what a caller must send
    size_t OutputCount() const;  // out and var parameters
};

// Raised while reading call arguments: the caller sent a wrong count or wrong types.
class ParameterError : public Exception {
public:
    explicit ParameterError(const std::string& message) : Exception(message, "EParameterError") {}
};

class ServerModule {
public:
    ServerModule() = default;
    virtual ~ServerModule() = default;
    ServerModule(const ServerModule&) = delete;
    ServerModule& operator=(const ServerModule&) = delete;

    // Creation and destruction handlers: run with the session current, on the call's
    // thread (creation) or when the session ends (destruction).
    virtual void OnCreate() {}
    virtual void OnDestroy() {}

    // The session this module serves (that of the call that created it).
    Session* GetSession() const { return session_; }

    // A module of another class bound to the same session, created with its creation
    // handler run; the returned pointer runs the destruction handler when freed.
    template <class M>
    static std::unique_ptr<M, void (*)(ServerModule*)> Create();

    // Dataset providers of this module.
    DatasetProvider& AddProvider(std::string name, std::unique_ptr<ProviderSource> source);
    DatasetProvider* FindProvider(std::string_view name);

    // The provider calls every module answers.
    Variant AS_GetRecords(std::string ProviderName, int32_t Count, int32_t& RecsOut,
                          int32_t Options, std::string CommandText, Variant& Params,
                          Variant& OwnerData);
    Variant AS_ApplyUpdates(std::string ProviderName, Variant Delta, int32_t MaxErrors,
                            int32_t& ErrorCount, Variant& OwnerData);
    Variant AS_GetProviderNames();

    // Runs the destruction handler (logging what it raises) and frees the module.
    static void Destroy(ServerModule* m);

private:
    friend class Session;
    template <class M>
    friend std::unique_ptr<ServerModule> MakeModule();

    Session* session_ = nullptr;
    // The provider names the class's Publish declared (set by MakeModule).
    const std::vector<std::string>* declaredProviders_ = nullptr;
    std::vector<std::unique_ptr<DatasetProvider>> providers_;
};

template <class M>
std::unique_ptr<M, void (*)(ServerModule*)> ServerModule::Create() {
    static_assert(std::is_base_of_v<ServerModule, M>);
    std::unique_ptr<ServerModule> base = MakeModule<M>();
    base->OnCreate();
    return std::unique_ptr<M, void (*)(ServerModule*)>(static_cast<M*>(base.release()),
                                                        &ServerModule::Destroy);
}

namespace detail {

template <class A>
using Stored = std::remove_cvref_t<A>;

template <class A>
constexpr bool IsWritableRef = std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>;

template <class T>
constexpr bool IsStructured() {
    if constexpr (StructuredMarshal<T>) return true;
    else return false;
}

[[noreturn]] void ThrowParamError(const std::string& method, const ParamInfo& p,
                                  const std::string& message);
[[noreturn]] void ThrowArgCount(const std::string& method, size_t expected, size_t total,
                                size_t got);
void CheckPublishNames(const std::string& method, size_t arity, std::vector<ParamInfo>& params,
                       const std::vector<ParamName>& names, const std::vector<bool>& writable);
json::value ArgFor(const ParamInfo& p, const json::value& arg);

template <class T>
struct TypeLabelOf {
    static std::string Get() { return std::string(Marshal<T>::TypeName); }
};
template <TransferType T>
struct TypeLabelOf<T> {
    static std::string Get() { return InfoOf<T>().TypeName(); }
};
template <TransferType T>
struct TypeLabelOf<std::shared_ptr<T>> {
    static std::string Get() { return InfoOf<T>().TypeName(); }
};
template <TransferType T>
struct TypeLabelOf<std::unique_ptr<T>> {
    static std::string Get() { return InfoOf<T>().TypeName(); }
};
template <TransferType T>
struct TypeLabelOf<ObjectList<T>> {
    static std::string Get() { return "TObjectList<" + InfoOf<T>().TypeName() + ">"; }
};
template <EnumWithNames E>
struct TypeLabelOf<E> {
    static std::string Get() {
        std::string out = "enum (";
        const char* sep = "";
        for (std::string_view n : VelumarEnumNames(static_cast<const E*>(nullptr))) {
            out += sep;
            out += n;
            sep = ", ";
        }
        return out + ")";
    }
};
template <Marshallable T>
struct TypeLabelOf<std::vector<T>> {
    static std::string Get() { return "array of " + TypeLabelOf<T>::Get(); }
};

template <class C, class Fn, class R, class... A>
MethodInfo BuildMethod(std::string name, Fn fn, std::vector<ParamName> names) {
    static_assert((Marshallable<Stored<A>> && ...), "tipo de parâmetro sem marshalling (Marshal<T>)");
    MethodInfo m;
    m.name = std::move(name);
    std::vector<bool> writable{IsWritableRef<A>...};
    m.params = {ParamInfo{"", ParamDir::In, Marshal<Stored<A>>::TypeName, TypeLabelOf<Stored<A>>::Get(),
                          IsStructured<Stored<A>>()}...};
    CheckPublishNames(m.name, sizeof...(A), m.params, names, writable);
    if constexpr (!std::is_void_v<R>) {
        static_assert(Marshallable<Stored<R>>, "tipo de resultado sem marshalling (Marshal<T>)");
        m.resultType = Marshal<Stored<R>>::TypeName;
        m.resultTypeName = TypeLabelOf<Stored<R>>::Get();
    }
    m.invoke = [fn, params = m.params, methodName = m.name](ServerModule& module,
                                                            const json::array& args) {
        const size_t total = params.size();
        size_t inputs = 0;
        for (const auto& p : params) inputs += p.dir != ParamDir::Out;
        // Callers may send the in and var values only, or a slot for every parameter.
        const bool allSlots = args.size() == total && inputs != total;
        if (args.size() != inputs && !allSlots) ThrowArgCount(methodName, inputs, total, args.size());

        std::tuple<Stored<A>...> values{};
        size_t next = 0;
        auto read = [&]<size_t I>(std::integral_constant<size_t, I>) {
            const ParamInfo& p = params[I];
            if (p.dir == ParamDir::Out && !allSlots) return;
            const json::value& arg = args[next++];
            if (p.dir == ParamDir::Out) return;
            using T = std::tuple_element_t<I, std::tuple<Stored<A>...>>;
            try {
                Marshal<T>::From(ArgFor(p, arg), std::get<I>(values));
            } catch (const MarshalError& e) {
                ThrowParamError(methodName, p, e.Message());
            }
        };
        [&]<size_t... I>(std::index_sequence<I...>) {
            (read(std::integral_constant<size_t, I>{}), ...);
        }(std::index_sequence_for<A...>{});

        C& self = static_cast<C&>(module);
        CallOutcome out;
        auto call = [&]<size_t... I>(std::index_sequence<I...>) -> decltype(auto) {
            return (self.*fn)(std::get<I>(values)...);
        };
        if constexpr (std::is_void_v<R>) {
            call(std::index_sequence_for<A...>{});
        } else {
            out.result = Marshal<Stored<R>>::To(call(std::index_sequence_for<A...>{}));
        }
        auto write = [&]<size_t I>(std::integral_constant<size_t, I>) {
            if (params[I].dir == ParamDir::In) return;
            using T = std::tuple_element_t<I, std::tuple<Stored<A>...>>;
            out.outs.push_back(Marshal<T>::To(std::get<I>(values)));
        };
        [&]<size_t... I>(std::index_sequence<I...>) {
            (write(std::integral_constant<size_t, I>{}), ...);
        }(std::index_sequence_for<A...>{});
        return out;
    };
    return m;
}

}  // namespace detail

// The methods a module class publishes, filled by its static Publish function.
template <class C>
class MethodTable {
public:
    template <class B, class R, class... A>
    MethodTable& Publish(std::string name, R (B::*fn)(A...), std::initializer_list<ParamName> names = {}) {
        static_assert(std::is_base_of_v<B, C>, "método de outra classe");
        Add(detail::BuildMethod<C, R (B::*)(A...), R, A...>(std::move(name), fn, names));
        return *this;
    }
    template <class B, class R, class... A>
    MethodTable& Publish(std::string name, R (B::*fn)(A...) const,
                         std::initializer_list<ParamName> names = {}) {
        static_assert(std::is_base_of_v<B, C>, "método de outra classe");
        Add(detail::BuildMethod<C, R (B::*)(A...) const, R, A...>(std::move(name), fn, names));
        return *this;
    }

    // The same, and callable by a TCP session before its login (version checks, terminal
    // registration, the login itself).
    template <class F>
    MethodTable& PublishBeforeLogin(std::string name, F fn, std::initializer_list<ParamName> names = {}) {
        Publish(std::move(name), fn, names);
        methods_.back().beforeLogin = true;
        return *this;
    }

    // Every method of the class, the provider calls included, is open before login (a
    // class whose clients never log in, such as the monitoring tool's).
    MethodTable& OpenBeforeLogin() {
        openBeforeLogin_ = true;
        return *this;
    }

    // Declares a dataset provider the module adds with AddProvider.
    MethodTable& Provider(std::string name) {
        for (const auto& e : providers_)
            if (SameText(e, name)) throw std::logic_error("provedor declarado duas vezes: " + name);
        providers_.push_back(std::move(name));
        return *this;
    }

    // Methods built once for every class (the provider calls), appended in their order.
    MethodTable& Include(std::vector<MethodInfo> built) {
        for (auto& m : built) Add(std::move(m));
        return *this;
    }

    std::vector<MethodInfo> Take() {
        if (openBeforeLogin_)
            for (auto& m : methods_) m.beforeLogin = true;
        return std::move(methods_);
    }
    const std::vector<std::string>& Providers() const { return providers_; }

private:
    void Add(MethodInfo m) {
        for (const auto& e : methods_)
            if (e.name == m.name)
                throw std::logic_error("método publicado duas vezes: " + m.name);
        methods_.push_back(std::move(m));
    }
    std::vector<MethodInfo> methods_;
    std::vector<std::string> providers_;
    bool openBeforeLogin_ = false;
};

// The provider names module class M declares in its Publish, read once per class.
template <class M>
const std::vector<std::string>& DeclaredProviders() {
    static const std::vector<std::string> names = [] {
        MethodTable<M> t;
        M::Publish(t);
        return t.Providers();
    }();
    return names;
}

template <class M>
std::unique_ptr<ServerModule> MakeModule() {
    auto m = std::make_unique<M>();
    auto& base = static_cast<ServerModule&>(*m);
    base.session_ = Session::Current();
    base.declaredProviders_ = &DeclaredProviders<M>();
    return m;
}

}  // namespace platform::rpc
