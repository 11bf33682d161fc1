// Module: the non-template parts of server modules and method tables (see Module.h).
#include "platform/db/ColunasLidas.h"
#include "platform/rpc/Module.h"

#include <mutex>

#include <fmt/format.h>

#include "platform/core/LogSink.h"
#include "platform/core/Text.h"

namespace platform::rpc {

namespace {
std::mutex g_contextMakerLock;
ModuleContextMaker g_contextMaker;
}  // namespace

// An empty maker clears the hook, and MakeModuleContext then returns null. A call that has already
// copied the previous maker still finishes with that one.
void SetModuleContextMaker(ModuleContextMaker maker) {
    std::lock_guard lock(g_contextMakerLock);
    g_contextMaker = std::move(maker);
}

// Returns null when no maker is installed, so the caller has to cope with a module that has no
// context.
ModuleContextPtr MakeModuleContext(Session* session) {
    ModuleContextMaker maker;
    {
        // The lock covers only the copy. The maker runs after it is released, because std::mutex
        // is not recursive and a maker that came back to SetModuleContextMaker would otherwise
        // deadlock; a slow maker also holds up no other session.
        std::lock_guard lock(g_contextMakerLock);
        maker = g_contextMaker;
    }
    return maker ? maker(session) : nullptr;
}

std::string_view ParamDirName(ParamDir d) {
    switch (d) {
    case ParamDir::In: return "in";
    case ParamDir::Out: return "out";
    case ParamDir::Var: return "var";
    }
    // Reached only by a value outside the enumeration; it reads as the default direction.
    return "in";
}

// A var parameter counts here and in OutputCount, so the two can add up to more than the parameter
// list: one in, one out and one var give 2 inputs and 2 outputs.
size_t MethodInfo::InputCount() const {
    size_t n = 0;
    for (const auto& p : params) n += p.dir != ParamDir::Out;
    return n;
}

size_t MethodInfo::OutputCount() const {
    size_t n = 0;
    for (const auto& p : params) n += p.dir != ParamDir::In;
    return n;
}

// Takes ownership of m; null is accepted. OnDestroy runs while the object is still whole, and an
// exception caught here is logged rather than passed on, so the delete still happens.
void ServerModule::Destroy(ServerModule* m) {
    if (!m) return;
    try {
        m->OnDestroy();
    } catch (const Exception& e) {
        LogLine("OnDestroy: " + e.ClassName() + " - " + e.Message());
    } catch (const std::exception& e) {
        LogLine(std::string("OnDestroy: ") + e.what());
    }
    delete m;
}

// Empty when no rule was stated. A writing rule lists its kinds in table order, whatever order
// they were combined in, then the reason: Owner and State with text "x" give "owner, state: x".
std::string WriteRuleText(const WriteRule& r) {
    if (r.stated == WriteRule::Stated::No) return {};
    if (r.stated == WriteRule::Stated::Reads) return "reads only";
    static const std::pair<unsigned, const char*> kNames[] = {{rule::Owner, "owner"},
                                                              {rule::Permission, "permission"},
                                                              {rule::State, "state"},
                                                              {rule::TrustedWeb, "trusted web"},
                                                              {rule::None, "none"}};
    std::string out;
    for (const auto& [k, n] : kNames)
        if (r.kinds & k) {
            if (!out.empty()) out += ", ";
            out += n;
        }
    return out + ": " + std::string(r.text);
}

namespace {
// A provider the class's Publish does not declare would be reachable but missing from the
// method catalogue; the module author learns it at the first creation.
void CheckDeclared(const std::vector<std::string>* declared, const std::string& name) {
    // Null means there is no declared list to check against, so any name passes. Otherwise the
    // spelling must match exactly.
    if (!declared) return;
    for (const auto& d : *declared)
        if (d == name) return;
    throw std::logic_error("provedor não declarado em Publish: " + name);
}
}  // namespace

// The returned reference stays valid as more providers are added, since the list holds pointers
// and growing it does not move the providers themselves.
DatasetProvider& ServerModule::AddProvider(std::string name, std::unique_ptr<ProviderSource> source) {
    // Must come before the next line, which moves name away.
    CheckDeclared(declaredProviders_, name);
    providers_.push_back(std::make_unique<DatasetProvider>(std::move(name), std::move(source)));
    return *providers_.back();
}

// Returns null when nothing matches. The module keeps ownership of the provider.
DatasetProvider* ServerModule::FindProvider(std::string_view name) {
    for (auto& p : providers_)
        if (SameText(p->Name(), name)) return p.get();
    return nullptr;
}

namespace {
DatasetProvider& RequireProvider(ServerModule& m, const std::string& name) {
    if (auto* p = m.FindProvider(name)) return *p;
    throw Exception("Provedor não encontrado: " + name);
}
}  // namespace

Variant ServerModule::AS_GetRecords(std::string ProviderName, int32_t Count, int32_t& RecsOut,
                                    int32_t Options, std::string CommandText, Variant& Params,
                                    Variant& OwnerData) {
    GetRecordsRequest req{Count, Options, std::move(CommandText), Params};
    return RequireProvider(*this, ProviderName).GetRecords(req, RecsOut, OwnerData);
}

namespace {
// A provider its class declared as reading only takes no changes, whatever the caller sends.
void CheckWritable(const std::vector<std::string>* names, const std::vector<WriteRule>* rules,
                   const std::string& provider) {
    // With either list missing there is no rule to apply and the change goes through.
    if (!names || !rules) return;
    // The two lists are parallel: rule i belongs to name i, an order MethodList::AddProvider keeps
    // by growing both together.
    for (size_t i = 0; i < names->size() && i < rules->size(); ++i)
        if (SameText((*names)[i], provider) && (*rules)[i].stated == WriteRule::Stated::Reads)
            throw Exception("O provedor " + provider + " não aceita alterações.");
}
}  // namespace

Variant ServerModule::AS_ApplyUpdates(std::string ProviderName, Variant Delta, int32_t MaxErrors,
                                      int32_t& ErrorCount, Variant& OwnerData) {
    DatasetProvider& provider = RequireProvider(*this, ProviderName);
    // Checks the name of the provider actually found, not the caller's spelling, and does so
    // before the delta reaches it.
    CheckWritable(declaredProviders_, declaredProviderRules_, provider.Name());
    return provider.ApplyUpdates(Delta, MaxErrors, ErrorCount, OwnerData);
}

// Lists the providers this instance has created, in creation order, not those its class declared.
Variant ServerModule::AS_GetProviderNames() {
    VariantArray names;
    for (auto& p : providers_) names.emplace_back(p->Name());
    return Variant(std::move(names));
}

namespace detail {

namespace {

[[noreturn]] void ThrowParamError(const std::string& method, const ParamInfo& p, const std::string& message) {
    throw ParameterError(fmt::format("Parâmetro {} de {}: {}", p.name, method, message));
}

[[noreturn]] void ThrowArgCount(const std::string& method, size_t expected, size_t total, size_t got) {
    // The counts are equal when there are no out parameters, so a single number is enough.
    // Otherwise both accepted lengths are given, such as 2 or 3.
    if (expected == total)
        throw ParameterError(fmt::format("Número de parâmetros inválido para {}: esperados {}, recebidos {}.",
                                         method, expected, got));
    throw ParameterError(fmt::format(
        "Número de parâmetros inválido para {}: esperados {} (ou {} contando os de saída), recebidos {}.",
        method, expected, total, got));
}

json::value ArgFor(const ParamInfo& p, const json::value& arg) {
    // Runs before the conversion, so the name and text are already set if that fails. An argument
    // that is not a string passes an empty text.
    colunas::ParametroAtual(p.name, arg.is_string() ? std::string_view(arg.get_string()) : std::string_view());
    // Only structured parameters have their text parsed; a string argument such as "[1]" for a
    // plain string parameter stays text.
    return p.structured ? ParseTextArgument(arg) : arg;
}

}  // namespace

// The signature is kept as a bare pointer and must outlive the invoker; method name and parameters
// are its own copies.
Invoker::Invoker(Thunk thunk, Caller caller, Target target, const Signature* signature, std::string method,
                 std::vector<ParamInfo> params)
    : thunk_(thunk), caller_(caller), target_(target), signature_(signature), method_(std::move(method)), params_(std::move(params)) {}

// Fills targets, one pointer per parameter in declaration order, each to storage of the type its
// signature entry reads. For (in A, out B, var C), two values go to A and C; three values are
// taken as A, B, C and the one for B is dropped. When an argument fails, earlier targets have
// already been written.
void Invoker::ReadArgs(const json::array& args, void* const* targets) const {
    const size_t total = params_.size();
    size_t inputs = 0;
    for (const auto& p : params_) inputs += p.dir != ParamDir::Out;
    // Callers may send the in and var values only, or a slot for every parameter.
    const bool allSlots = args.size() == total && inputs != total;
    if (args.size() != inputs && !allSlots) ThrowArgCount(method_, inputs, total, args.size());

    size_t next = 0;
    for (size_t i = 0; i < total; ++i) {
        const ParamInfo& p = params_[i];
        // The short form has no element for an out parameter, so next must not advance.
        if (p.dir == ParamDir::Out && !allSlots) continue;
        const json::value& arg = args[next++];
        // The slot was consumed above to keep later arguments aligned, but its value is ignored.
        if (p.dir == ParamDir::Out) continue;
        try {
            // ArgFor is inside the try as well, so a MarshalError from parsing text also gets the
            // parameter and method name.
            signature_->args[i].value->read(ArgFor(p, arg), targets[i]);
        } catch (const MarshalError& e) {
            ThrowParamError(method_, p, e.Message());
        }
    }
}

// Runs after the call, on the same targets ReadArgs filled. The outs hold out and var values in
// declaration order without gaps: (in A, out B, var C) gives [B, C].
CallOutcome Invoker::Finish(void* const* targets, const void* result) const {
    CallOutcome out;
    if (signature_->result) out.result = signature_->result->write(result);
    for (size_t i = 0; i < params_.size(); ++i)
        if (params_[i].dir != ParamDir::In) out.outs.push_back(signature_->args[i].value->write(targets[i]));
    return out;
}

namespace {
MethodInfo BuildMethod(std::string_view name, std::initializer_list<ParamName> names,
                       const Signature& signature, Invoker::Thunk thunk, Invoker::Caller caller,
                       Invoker::Target target) {
    MethodInfo m;
    m.name = std::string(name);
    const size_t arity = signature.arity;
    // Names and C++ parameters are paired by position, so a differing count stops registration
    // here.
    if (names.size() != arity)
        throw std::logic_error(fmt::format("{}: {} nomes para {} parâmetros", m.name, names.size(), arity));
    m.params.reserve(arity);
    const ParamName* given = names.begin();
    for (size_t i = 0; i < arity; ++i) {
        const ArgType& a = signature.args[i];
        const ParamName& n = given[i];
        if (n.dir == ParamDir::Out && !a.writable)
            throw std::logic_error(fmt::format("{}: {} é de saída mas não é referência", m.name, n.name));
        // Without a stated direction, a writable reference becomes var and anything else in; a
        // pure out parameter therefore has to be marked as such.
        m.params.push_back(ParamInfo{std::string(n.name), n.dir ? *n.dir : (a.writable ? ParamDir::Var : ParamDir::In),
                                     a.value->type, a.value->label(), a.value->structured});
    }
    if (signature.result) {
        m.resultType = signature.result->type;
        m.resultTypeName = signature.result->label();
    }
    // Built last because it copies the name and the finished parameter list.
    m.invoke = Invoker(thunk, caller, target, &signature, m.name, m.params);
    return m;
}
}  // namespace

void MethodList::Add(std::string_view name, std::initializer_list<ParamName> names, const Signature& signature,
                     Invoker::Thunk thunk, Invoker::Caller caller, Invoker::Target target) {
    Add(BuildMethod(name, names, signature, thunk, caller, target));
}

MethodList::MethodList() = default;
MethodList::~MethodList() = default;

// Call once everything is registered: the flag is applied here to the whole list, including
// methods added before it was set, and the list is moved out.
std::vector<MethodInfo> MethodList::Take() {
    if (openBeforeLogin_)
        for (auto& m : methods_) m.beforeLogin = true;
    return std::move(methods_);
}

void MethodList::Add(MethodInfo m) {
    for (const auto& e : methods_)
        if (e.name == m.name) throw std::logic_error("método publicado duas vezes: " + m.name);
    methods_.push_back(std::move(m));
    lastWasProvider_ = false;
}

// Duplicates are compared with SameText, as in FindProvider, so two names that lookup could not
// tell apart are refused.
void MethodList::AddProvider(std::string name) {
    for (const auto& e : providers_)
        if (SameText(e, name)) throw std::logic_error("provedor declarado duas vezes: " + name);
    providers_.push_back(std::move(name));
    // An unstated rule keeps providerRules_ the same length as providers_; StateRule fills it in
    // later.
    providerRules_.emplace_back();
    lastWasProvider_ = true;
}

// Applies to whatever was added last, so it must directly follow its method or provider: after
// Add("X") and AddProvider("P") the rule goes to P.
void MethodList::StateRule(WriteRule r) {
    WriteRule* target = nullptr;
    std::string_view name;
    if (lastWasProvider_ && !providerRules_.empty()) {
        target = &providerRules_.back();
        name = providers_.back();
    } else if (!methods_.empty()) {
        target = &methods_.back().rule;
        name = methods_.back().name;
    }
    if (!target) throw std::logic_error("regra de escrita antes de qualquer método");
    if (target->stated != WriteRule::Stated::No)
        throw std::logic_error("regra de escrita declarada duas vezes: " + std::string(name));
    // A rule that allows writing must name at least one kind and give a text.
    if (r.stated == WriteRule::Stated::Writes && (r.kinds == 0 || r.text.empty()))
        throw std::logic_error("regra de escrita sem verificação nem motivo: " + std::string(name));
    *target = r;
}

void MethodList::Include(std::vector<MethodInfo> built) {
    // Going through Add keeps the duplicate check across included lists, and each method brings
    // the rule it already has.
    for (auto& m : built) Add(std::move(m));
}

}  // namespace detail

}  // namespace platform::rpc
