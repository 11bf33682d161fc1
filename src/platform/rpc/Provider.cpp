// Provider: dataset providers and the process-wide source factory (see Provider.h).
#include "platform/rpc/Provider.h"

#include <mutex>

#include "platform/core/Exception.h"

namespace platform::rpc {

namespace {
std::mutex factoryMutex;
ProviderSourceFactory factory;
}  // namespace

void SetProviderSourceFactory(ProviderSourceFactory f) {
    std::lock_guard lock(factoryMutex);
    factory = std::move(f);
}

DatasetProvider::DatasetProvider(std::string name, std::unique_ptr<ProviderSource> source)
    : name_(std::move(name)), source_(std::move(source)) {}

DatasetProvider::DatasetProvider(std::string name, ProviderDefinition definition)
    : name_(std::move(name)), definition_(std::move(definition)) {}

ProviderSource& DatasetProvider::Source() {
    if (!source_) {
        ProviderSourceFactory f;
        {
            std::lock_guard lock(factoryMutex);
            f = factory;
        }
        if (f) source_ = f(definition_);
        if (!source_) throw Exception("Provedor sem acesso a dados configurado: " + name_);
    }
    return *source_;
}

Variant DatasetProvider::GetRecords(const GetRecordsRequest& request, int32_t& recsOut, Variant& ownerData) {
    // Whatever stands behind the provider (its SQL, a table, a source the module built), a
    // client's command text is refused out loud unless the definition allows it: ignoring it
    // would let the client believe its filter applied.
    if (!request.commandText.empty() && !definition_.allowCommandText)
        throw Exception("O provedor " + name_ + " não aceita comando do cliente.");
    if (BeforeGetRecords) BeforeGetRecords(ownerData);
    recsOut = 0;
    Variant packet = Source().GetRecords(request, recsOut);
    if (AfterGetRecords) AfterGetRecords(ownerData);
    return packet;
}

Variant DatasetProvider::ApplyUpdates(const Variant& delta, int32_t maxErrors, int32_t& errorCount,
                                      Variant& ownerData) {
    if (BeforeApplyUpdates) BeforeApplyUpdates(ownerData);
    ApplyUpdatesResult r = Source().ApplyUpdates(delta, maxErrors);
    errorCount = r.errorCount;
    if (AfterApplyUpdates) AfterApplyUpdates(ownerData);
    return r.errors;
}

}  // namespace platform::rpc
