// Module: the non-template parts of server modules and method tables (see Module.h).
#include "platform/db/ColunasLidas.h"
#include "platform/rpc/Module.h"

#include <fmt/format.h>

#include "platform/core/LogSink.h"
#include "platform/core/Text.h"

namespace platform::rpc {

std::string_view ParamDirName(ParamDir d) {
    switch (d) {
    case ParamDir::In: return "in";
    case ParamDir::Out: return "out";
    case ParamDir::Var: return "var";
    }
    return "in";
}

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

namespace {
// A provider the class's Publish does not declare would be reachable but missing from the
// method catalogue; the module author learns it at the first creation.
void CheckDeclared(const std::vector<std::string>* declared, const std::string& name) {
    if (!declared) return;
    for (const auto& d : *declared)
        if (d == name) return;
    throw std::logic_error("provedor não declarado em Publish: " + name);
}
}  // namespace

DatasetProvider& ServerModule::AddProvider(std::string name, std::unique_ptr<ProviderSource> source) {
    CheckDeclared(declaredProviders_, name);
    providers_.push_back(std::make_unique<DatasetProvider>(std::move(name), std::move(source)));
    return *providers_.back();
}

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

Variant ServerModule::AS_ApplyUpdates(std::string ProviderName, Variant Delta, int32_t MaxErrors,
                                      int32_t& ErrorCount, Variant& OwnerData) {
    return RequireProvider(*this, ProviderName).ApplyUpdates(Delta, MaxErrors, ErrorCount, OwnerData);
}

Variant ServerModule::AS_GetProviderNames() {
    VariantArray names;
    for (auto& p : providers_) names.emplace_back(p->Name());
    return Variant(std::move(names));
}

namespace detail {

void ThrowParamError(const std::string& method, const ParamInfo& p, const std::string& message) {
    throw ParameterError(fmt::format("Parâmetro {} de {}: {}", p.name, method, message));
}

void ThrowArgCount(const std::string& method, size_t expected, size_t total, size_t got) {
    if (expected == total)
        throw ParameterError(fmt::format("Número de parâmetros inválido para {}: esperados {}, recebidos {}.",
                                         method, expected, got));
    throw ParameterError(fmt::format(
        "Número de parâmetros inválido para {}: esperados {} (ou {} contando os de saída), recebidos {}.",
        method, expected, total, got));
}

void CheckPublishNames(const std::string& method, size_t arity, std::vector<ParamInfo>& params,
                       const std::vector<ParamName>& names, const std::vector<bool>& writable) {
    if (names.size() != arity)
        throw std::logic_error(fmt::format("{}: {} nomes para {} parâmetros", method, names.size(), arity));
    for (size_t i = 0; i < arity; ++i) {
        params[i].name = names[i].name;
        if (names[i].dir == ParamDir::Out && !writable[i])
            throw std::logic_error(fmt::format("{}: {} é de saída mas não é referência", method, names[i].name));
        params[i].dir = names[i].dir ? *names[i].dir : (writable[i] ? ParamDir::Var : ParamDir::In);
    }
}

json::value ArgFor(const ParamInfo& p, const json::value& arg) {
    colunas::ParametroAtual(p.name, arg.is_string() ? std::string_view(arg.get_string()) : std::string_view());
    return p.structured ? ParseTextArgument(arg) : arg;
}

}  // namespace detail

}  // namespace platform::rpc
