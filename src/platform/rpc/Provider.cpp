// Provider: dataset providers (see Provider.h).
#include "platform/rpc/Provider.h"

#include "platform/core/Exception.h"

namespace platform::rpc {

DatasetProvider::DatasetProvider(std::string name, std::unique_ptr<ProviderSource> source)
    : name_(std::move(name)), source_(std::move(source)) {}

ProviderSource& DatasetProvider::Source() {
    if (!source_) throw Exception("Provedor sem acesso a dados configurado: " + name_);
    return *source_;
}

Variant DatasetProvider::GetRecords(const GetRecordsRequest& request, int32_t& recsOut, Variant& ownerData) {
    // No provider runs a client's SQL: its command text is refused out loud, since
    // ignoring it would let the client believe its filter applied.
    if (!request.commandText.empty())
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
