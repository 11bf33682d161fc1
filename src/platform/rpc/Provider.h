// Provider: the dataset providers a server module exposes (DSPParametro, dspUsuario, ...).
// A client reads rows with get-records and sends its changes back as a delta packet with
// apply-updates, receiving the rows that failed (reconcile errors). The provider itself
// only runs the protocol and the owner-data hooks; the data access behind it is the
// ProviderSource the module gives it (the host's modules build theirs with
// CriarFonteProvedor; tests give a fake one).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/core/Variant.h"

namespace platform::rpc {

struct GetRecordsRequest {
    int32_t count = -1;        // rows wanted; -1 for all, 0 for the field list only
    int32_t options = 0;       // the client's request options, passed on unchanged
    std::string commandText;   // the client's command text; refused unless the definition allows it
    Variant params;            // the client's parameter values (array of values or unassigned)
};

struct ApplyUpdatesResult {
    Variant errors;            // packet of the rows that failed, unassigned when none did
    int32_t errorCount = 0;
};

// The data access behind a provider.
class ProviderSource {
public:
    virtual ~ProviderSource() = default;
    // A data packet (Variant holding the packet) with the rows; recsOut = rows sent.
    virtual Variant GetRecords(const GetRecordsRequest& request, int32_t& recsOut) = 0;
    // Applies the delta; stops after more than maxErrors failures (-1: never stops early;
    // 0: any failure undoes every change).
    virtual ApplyUpdatesResult ApplyUpdates(const Variant& delta, int32_t maxErrors) = 0;
};

class DatasetProvider {
public:
    DatasetProvider(std::string name, std::unique_ptr<ProviderSource> source);

    const std::string& Name() const { return name_; }

    // The module's own hooks around each request; each may read and change the owner data
    // the client sent, which goes back to the client.
    std::function<void(Variant& ownerData)> BeforeGetRecords;
    std::function<void(Variant& ownerData)> AfterGetRecords;
    std::function<void(Variant& ownerData)> BeforeApplyUpdates;
    std::function<void(Variant& ownerData)> AfterApplyUpdates;

    Variant GetRecords(const GetRecordsRequest& request, int32_t& recsOut, Variant& ownerData);
    Variant ApplyUpdates(const Variant& delta, int32_t maxErrors, int32_t& errorCount,
                         Variant& ownerData);

private:
    ProviderSource& Source();

    std::string name_;
    std::unique_ptr<ProviderSource> source_;
};

}  // namespace platform::rpc
