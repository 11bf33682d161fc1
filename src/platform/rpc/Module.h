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

#include <array>
#include <bit>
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

// A parameter name in a Publish list; Out("x") marks an out parameter. Names are literals,
// so a Publish list is a constant table rather than code in every Publish function.
struct ParamName {
    constexpr ParamName(const char* n) : name(n) {}
    constexpr ParamName(const char* n, ParamDir d) : name(n), dir(d) {}
    std::string_view name;
    std::optional<ParamDir> dir;
};

constexpr ParamName Out(const char* name) { return ParamName(name, ParamDir::Out); }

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

// What the host hands every module it creates: the call's context (the session's
// connections, the logs, the parameters, the principal). The platform only carries it;
// the host's type derives from this one (host/uContextoChamada.h), so a module reaches
// nothing of the host but what its context offers.
// A context is always held by a shared pointer: a module and its companions share one.
class ModuleContext : public std::enable_shared_from_this<ModuleContext> {
public:
    virtual ~ModuleContext() = default;
};
using ModuleContextPtr = std::shared_ptr<ModuleContext>;

// Builds the context of a module created for `session` (nullptr outside a call) without
// one given: the registry's creation at a session's first call of a class, and
// ServerModule::Create<M> of a harness that hands none. The host sets it while its service object
// exists; with none set such a module has no context.
using ModuleContextMaker = std::function<ModuleContextPtr(Session* session)>;
void SetModuleContextMaker(ModuleContextMaker maker);
ModuleContextPtr MakeModuleContext(Session* session);

template <class M>
std::unique_ptr<ServerModule> MakeModule(ModuleContextPtr context = nullptr);

namespace detail {

// How one parameter or result type travels, compiled once per type in a file rather than
// inlined into the invoker of every method that uses it.
struct ValueType {
    std::string_view type;     // Marshal<T>::TypeName
    std::string (*label)();    // the catalogue's text for the type (TypeLabelOf)
    bool structured;           // a REST URL argument is read as JSON text
    void (*read)(const json::value&, void*);
    json::value (*write)(const void*);
};

struct ArgType {
    const ValueType* value;
    bool writable;  // a non-const reference: var, or out when its name says so
};

// The parameter and result types of a member function, shared by every published method
// with the same types whatever its class.
struct Signature {
    const ArgType* args;
    size_t arity;
    const ValueType* result;  // nullptr for a procedure
};

// Calls one published method. The code that depends on the method's types is a thin
// function per signature (values on the stack); the call itself is a smaller one per class
// and signature (CallMember); counting the arguments, their slots, reading, writing and the
// errors are here, once.
class Invoker {
public:
    // The member function pointer, as its own type (never converted to another class's).
    using Target = std::array<unsigned char, 2 * sizeof(void*)>;
    using Thunk = CallOutcome (*)(const Invoker&, ServerModule&, const json::array&);
    // The method's CallMember, stored as this type and called as its own.
    using Caller = void (*)();

    Invoker() = default;
    Invoker(Thunk thunk, Caller caller, Target target, const Signature* signature, std::string method,
            std::vector<ParamInfo> params);

    CallOutcome operator()(ServerModule& module, const json::array& args) const {
        return thunk_(*this, module, args);
    }
    explicit operator bool() const { return thunk_ != nullptr; }

    // Reads the arguments into targets (one per parameter, in order); out parameters keep
    // their default values. Raises ParameterError for a wrong count or a value that does
    // not fit its type.
    void ReadArgs(const json::array& args, void* const* targets) const;
    // The result (when the method has one) and the out and var values after the call.
    CallOutcome Finish(void* const* targets, const void* result) const;

    template <class F>
    F TargetAs() const {
        return std::bit_cast<F>(target_);
    }
    template <class F>
    F CallerAs() const {
        return reinterpret_cast<F>(caller_);
    }

private:
    Thunk thunk_ = nullptr;
    Caller caller_ = nullptr;
    Target target_{};
    const Signature* signature_ = nullptr;
    std::string method_;
    std::vector<ParamInfo> params_;
};

}  // namespace detail

// What a published method writes and the rule that lets a caller make it write. Every
// method of the service's classes states one where it is published: `.Reads()` after a
// method that writes nothing, `.Writes(kinds, text)` after one that writes (an INSERT,
// UPDATE, DELETE or a CALL of a writing routine anywhere on its path), saying which check
// guards the write. The catalogue prints it in the method's row and refuses a class with a
// method that states none; a test run records the writes of every call and fails on one
// made by a method that says it only reads (platform/db/EscritasVistas.h). A provider
// states its rule the same way after `.Provider(name)`; one that only reads refuses
// AS_ApplyUpdates.
namespace rule {
enum Kind : unsigned {
    Owner = 1,       // the row is the principal's (its agency, agent or person)
    Permission = 2,  // an administrator or back-office permission
    State = 4,       // the row moves only from the states its flow allows
    TrustedWeb = 8,  // only the web platform's trusted caller (REST, in process)
    None = 16,       // no check: the text says why none is needed
};
}

struct WriteRule {
    enum class Stated : unsigned char { No, Reads, Writes };
    Stated stated = Stated::No;
    unsigned kinds = 0;     // rule::Kind flags, for a writer
    std::string_view text;  // a literal: what is checked, or why nothing is
};

// The catalogue's words: "reads only", or the kinds and the text ("owner, state: ...");
// "" when nothing was stated.
std::string WriteRuleText(const WriteRule& r);

struct MethodInfo {
    std::string name;
    std::vector<ParamInfo> params;
    std::string_view resultType;  // "" for a procedure
    std::string resultTypeName;   // as ParamInfo::typeName
    bool beforeLogin = false;     // a TCP session may call it before its login
    WriteRule rule;               // what it writes and what guards that
    detail::Invoker invoke;       // invoke(module, args)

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

    // The context the host handed this module; set before the creation handler runs (not
    // yet in the constructor). nullptr only for a module created with no host about.
    const ModuleContextPtr& Context() const { return context_; }

    // A module of another class bound to the same session, created with its creation
    // handler run; the returned pointer runs the destruction handler when freed. A module
    // creating a companion passes its own context on (`Create<TSMEvento>(Context())`);
    // the form without one builds a new context from the host (for test and bench
    // harnesses, which hold no module).
    template <class M>
    static std::unique_ptr<M, void (*)(ServerModule*)> Create(ModuleContextPtr context);
    // A service holding its face's context by reference passes it on the same way.
    template <class M>
    static std::unique_ptr<M, void (*)(ServerModule*)> Create(ModuleContext& context) {
        return Create<M>(context.shared_from_this());
    }
    template <class M>
    static std::unique_ptr<M, void (*)(ServerModule*)> Create() {
        return Create<M>(nullptr);
    }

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
    friend std::unique_ptr<ServerModule> MakeModule(ModuleContextPtr context);

    Session* session_ = nullptr;
    ModuleContextPtr context_;
    // The provider names the class's Publish declared (set by MakeModule).
    const std::vector<std::string>* declaredProviders_ = nullptr;
    const std::vector<WriteRule>* declaredProviderRules_ = nullptr;  // in the same order
    std::vector<std::unique_ptr<DatasetProvider>> providers_;
};

template <class M>
std::unique_ptr<M, void (*)(ServerModule*)> ServerModule::Create(ModuleContextPtr context) {
    static_assert(std::is_base_of_v<ServerModule, M>);
    std::unique_ptr<ServerModule> base = MakeModule<M>(std::move(context));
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

template <class T>
void ReadValue(const json::value& j, void* v) {
    Marshal<T>::From(j, *static_cast<T*>(v));
}

template <class T>
json::value WriteValue(const void* v) {
    return Marshal<T>::To(*static_cast<const T*>(v));
}

template <class T>
inline constexpr ValueType ValueTypeOf{Marshal<T>::TypeName, &TypeLabelOf<T>::Get, IsStructured<T>(),
                                       &ReadValue<T>, &WriteValue<T>};

template <class R>
inline constexpr const ValueType* ResultTypeOf = &ValueTypeOf<Stored<R>>;
template <>
inline constexpr const ValueType* ResultTypeOf<void> = nullptr;

template <class R, class... A>
struct SignatureOf {
    static constexpr ArgType args[] = {ArgType{&ValueTypeOf<Stored<A>>, IsWritableRef<A>}..., ArgType{nullptr, false}};
    static constexpr Signature value{args, sizeof...(A), ResultTypeOf<R>};
};

// Calls the member F (of class B) on the module, reached as Owner: B itself when B is a
// module class, else the module's own class C, of which B is a base. The module is cast
// down to the class it is, and the member pointer is called as the type it was taken as;
// converted to a base's member pointer, it would be called on an object its class does
// not describe wherever that base is not at the object's start.
template <class Owner, class F, class R, class... A>
R CallMember(ServerModule& module, const Invoker& inv, Stored<A>&... args) {
    Owner& self = static_cast<Owner&>(module);
    return (self.*inv.TargetAs<F>())(args...);
}

// The object an accessor answers: a service by value or reference, or through a pointer.
template <class T>
decltype(auto) Servico(T&& s) {
    if constexpr (requires { *s; })
        return *s;
    else
        return static_cast<T&&>(s);
}

// Calls the member F of a service the module C hands out through its accessor Acc (a
// member function of C or of a base of C, called on the module as C). A service answered
// by value lives for the call.
template <class C, auto Acc, class F, class R, class... A>
R CallService(ServerModule& module, const Invoker& inv, Stored<A>&... args) {
    C& self = static_cast<C&>(module);
    auto&& held = (self.*Acc)();
    auto& service = Servico(held);
    return (service.*inv.TargetAs<F>())(args...);
}

// The invoker of every method of this signature, whatever its class: reads the arguments,
// calls, writes the result and the out values.
template <class R, class... A>
CallOutcome Invoke(const Invoker& inv, ServerModule& module, const json::array& args) {
    using Call = R (*)(ServerModule&, const Invoker&, Stored<A>&...);
    std::tuple<Stored<A>...> values{};
    return [&]<size_t... I>(std::index_sequence<I...>) {
        void* targets[] = {static_cast<void*>(std::addressof(std::get<I>(values)))..., nullptr};
        inv.ReadArgs(args, targets);
        const Call call = inv.CallerAs<Call>();
        if constexpr (std::is_void_v<R>) {
            call(module, inv, std::get<I>(values)...);
            return inv.Finish(targets, nullptr);
        } else {
            const auto& result = call(module, inv, std::get<I>(values)...);
            return inv.Finish(targets, std::addressof(result));
        }
    }(std::index_sequence_for<A...>{});
}

// The methods of a table, whatever its class.
class MethodList {
public:
    // Out of line: destroying the methods is code every class's registration would repeat.
    MethodList();
    ~MethodList();
    MethodList(const MethodList&) = delete;
    MethodList& operator=(const MethodList&) = delete;

    // The methods, each open before login when the table says so.
    std::vector<MethodInfo> Take();
    const std::vector<std::string>& Providers() const { return providers_; }
    const std::vector<WriteRule>& ProviderRules() const { return providerRules_; }
    void Include(std::vector<MethodInfo> built);

protected:
    // Adds the method of this signature and invoker; checks the names against the signature.
    void Add(std::string_view name, std::initializer_list<ParamName> names, const Signature& signature,
             Invoker::Thunk thunk, Invoker::Caller caller, Invoker::Target target);
    void Add(MethodInfo m);
    void AddProvider(std::string name);
    void MarkLastBeforeLogin() { methods_.back().beforeLogin = true; }
    void OpenAll() { openBeforeLogin_ = true; }
    // The rule of what was declared last (a method or a provider); stating two is an error.
    void StateRule(WriteRule r);

private:
    std::vector<MethodInfo> methods_;
    std::vector<std::string> providers_;
    std::vector<WriteRule> providerRules_;
    bool lastWasProvider_ = false;
    bool openBeforeLogin_ = false;
};

}  // namespace detail

// The methods a module class publishes, filled by its static Publish function.
template <class C>
class MethodTable : public detail::MethodList {
public:
    template <class B, class R, class... A>
    MethodTable& Publish(std::string_view name, R (B::*fn)(A...), std::initializer_list<ParamName> names = {}) {
        return PublishMember<R, A...>(name, fn, names);
    }
    template <class B, class R, class... A>
    MethodTable& Publish(std::string_view name, R (B::*fn)(A...) const,
                         std::initializer_list<ParamName> names = {}) {
        return PublishMember<R, A...>(name, fn, names);
    }

    // The same, and callable by a TCP session before its login (version checks, terminal
    // registration, the login itself).
    template <class F>
    MethodTable& PublishBeforeLogin(std::string_view name, F fn, std::initializer_list<ParamName> names = {}) {
        Publish(name, fn, names);
        MarkLastBeforeLogin();
        return *this;
    }

    // Every method of the class, the provider calls included, is open before login (a
    // class whose clients never log in, such as the monitoring tool's).
    MethodTable& OpenBeforeLogin() {
        OpenAll();
        return *this;
    }

    // Declares a dataset provider the module adds with AddProvider.
    MethodTable& Provider(std::string name) {
        AddProvider(std::move(name));
        return *this;
    }

    // The rule of the method or provider just declared (see WriteRule): it writes nothing...
    MethodTable& Reads() {
        StateRule(WriteRule{WriteRule::Stated::Reads, 0, {}});
        return *this;
    }
    // ...or it writes, guarded by the checks `kinds` names and `text` says (a literal).
    MethodTable& Writes(unsigned kinds, std::string_view text) {
        StateRule(WriteRule{WriteRule::Stated::Writes, kinds, text});
        return *this;
    }

    // The methods of a service the module hands out through its accessor Acc (a member
    // function answering the service by value, by reference or through a pointer): a
    // service publishes its own members in its own file, with no forward on the module.
    //     auto s = t.Service<&TSMFoo::Contas>();
    //     s.Publish("Saldo", &TServicoContas::Saldo, {"Conta"}).Reads();
    template <auto Acc>
    class ServiceMethods {
    public:
        explicit ServiceMethods(MethodTable& table) : table_(table) {}
        template <class S, class R, class... A>
        MethodTable& Publish(std::string_view name, R (S::*fn)(A...), std::initializer_list<ParamName> names = {}) {
            return table_.template PublishOfService<Acc, S, R (S::*)(A...), R, A...>(name, fn, names);
        }
        template <class S, class R, class... A>
        MethodTable& Publish(std::string_view name, R (S::*fn)(A...) const,
                             std::initializer_list<ParamName> names = {}) {
            return table_.template PublishOfService<Acc, S, R (S::*)(A...) const, R, A...>(name, fn, names);
        }
        template <class F>
        MethodTable& PublishBeforeLogin(std::string_view name, F fn, std::initializer_list<ParamName> names = {}) {
            Publish(name, fn, names);
            table_.MarkLastBeforeLogin();
            return table_;
        }

    private:
        MethodTable& table_;
    };
    template <auto Acc>
    ServiceMethods<Acc> Service() {
        return ServiceMethods<Acc>(*this);
    }

    // Methods built once for every class (the provider calls), appended in their order.
    MethodTable& Include(std::vector<MethodInfo> built) {
        MethodList::Include(std::move(built));
        return *this;
    }

private:
    // Methods of one signature share one invoker across classes; only the call itself is
    // compiled per class that declares methods of that signature (a module class's
    // members are called as that class's, wherever the module publishes them).
    template <class R, class... A, class F>
    MethodTable& PublishMember(std::string_view name, F fn, std::initializer_list<ParamName> names) {
        using B = typename MemberClass<F>::type;
        static_assert(std::is_base_of_v<B, C>, "método de outra classe");
        static_assert((Marshallable<detail::Stored<A>> && ...), "tipo de parâmetro sem marshalling (Marshal<T>)");
        if constexpr (!std::is_void_v<R>)
            static_assert(Marshallable<detail::Stored<R>>, "tipo de resultado sem marshalling (Marshal<T>)");
        using Owner = std::conditional_t<std::is_base_of_v<ServerModule, B>, B, C>;
        static_assert(sizeof(F) == sizeof(detail::Invoker::Target));
        Add(name, names, detail::SignatureOf<R, A...>::value, &detail::Invoke<R, A...>,
            reinterpret_cast<detail::Invoker::Caller>(&detail::CallMember<Owner, F, R, A...>),
            std::bit_cast<detail::Invoker::Target>(fn));
        return *this;
    }

    template <auto Acc, class S, class F, class R, class... A>
    MethodTable& PublishOfService(std::string_view name, F fn, std::initializer_list<ParamName> names) {
        using Accessor = decltype(Acc);
        static_assert(std::is_base_of_v<typename MemberClass<Accessor>::type, C>, "acessor de outra classe");
        using Held = std::remove_cvref_t<decltype(detail::Servico(std::declval<typename MemberClass<Accessor>::result&>()))>;
        static_assert(std::is_base_of_v<S, Held>, "método de outro serviço");
        static_assert((Marshallable<detail::Stored<A>> && ...), "tipo de parâmetro sem marshalling (Marshal<T>)");
        if constexpr (!std::is_void_v<R>)
            static_assert(Marshallable<detail::Stored<R>>, "tipo de resultado sem marshalling (Marshal<T>)");
        static_assert(sizeof(F) == sizeof(detail::Invoker::Target));
        Add(name, names, detail::SignatureOf<R, A...>::value, &detail::Invoke<R, A...>,
            reinterpret_cast<detail::Invoker::Caller>(&detail::CallService<C, Acc, F, R, A...>),
            std::bit_cast<detail::Invoker::Target>(fn));
        return *this;
    }

    template <class F>
    struct MemberClass;
    template <class B, class R, class... A>
    struct MemberClass<R (B::*)(A...)> {
        using type = B;
        using result = R;
    };
    template <class B, class R, class... A>
    struct MemberClass<R (B::*)(A...) const> {
        using type = B;
        using result = R;
    };
};

// The provider names module class M declares in its Publish and their rules, read once
// per class.
struct DeclaredProviderList {
    std::vector<std::string> names;
    std::vector<WriteRule> rules;
};
template <class M>
const DeclaredProviderList& DeclaredProviders() {
    static const DeclaredProviderList declared = [] {
        MethodTable<M> t;
        M::Publish(t);
        return DeclaredProviderList{t.Providers(), t.ProviderRules()};
    }();
    return declared;
}

template <class M>
std::unique_ptr<ServerModule> MakeModule(ModuleContextPtr context) {
    auto m = std::make_unique<M>();
    auto& base = static_cast<ServerModule&>(*m);
    base.session_ = Session::Current();
    base.context_ = context ? std::move(context) : MakeModuleContext(base.session_);
    base.declaredProviders_ = &DeclaredProviders<M>().names;
    base.declaredProviderRules_ = &DeclaredProviders<M>().rules;
    return m;
}

}  // namespace platform::rpc
