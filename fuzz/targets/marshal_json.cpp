// Call parameters and transfer objects as the dispatcher reads them: the JSON text of a
// call's parameter list (the transports' depth limit) handed to every published method of
// a module whose parameters cover each type the marshaller reads.
// Must never: crash, recurse without bound, or let a value through that does not fit its type.
// Checked: a transfer object read, written and read again writes the same JSON.
#include <boost/json.hpp>

#include "../support/FuzzModule.h"
#include "../support/FuzzTarget.h"
#include "platform/rpc/Dispatcher.h"
#include "platform/rpc/RestRequest.h"
#include "platform/rpc/Session.h"

using namespace platform::rpc;
namespace json = boost::json;
using velumar::fuzz::TObjetoFuzz;

namespace {

struct Ambiente {
    Registry registry;
    Dispatcher dispatcher{registry};
    std::shared_ptr<Session> web = std::make_shared<Session>("fuzz-web", TransportKind::Http, nullptr);
    Ambiente() { velumar::fuzz::RegisterFuzzModule(registry); }
};

}  // namespace

VELUMAR_FUZZ_TARGET(marshal_json) {
    static Ambiente* a = new Ambiente();
    boost::system::error_code ec;
    json::parse_options po;
    po.max_depth = kRestMaxJsonDepth;
    json::value v = json::parse(velumar::fuzz::AsText(data, size), ec, {}, po);
    if (ec) return 0;

    json::array args = v.is_array() ? v.get_array() : json::array{v};
    const ServerClass* cls = a->registry.Find("TSMFuzz");
    for (const MethodInfo& m : cls->methods) {
        if (m.name.rfind("AS_", 0) == 0) continue;
        RequestContext ctx;
        ctx.transport = TransportKind::Http;
        a->dispatcher.Invoke(*a->web, ctx, "TSMFuzz", m.name, args);
    }

    // A transfer object read from the text writes a form that reads back the same.
    TObjetoFuzz o;
    try {
        Marshal<TObjetoFuzz>::From(v, o);
    } catch (const platform::Exception&) {
        return 0;
    }
    const json::value written = Marshal<TObjetoFuzz>::To(o);
    TObjetoFuzz again;
    try {
        Marshal<TObjetoFuzz>::From(written, again);
    } catch (const platform::Exception&) {
        FUZZ_CHECK(false, "a transfer object the marshaller wrote does not read back");
    }
    FUZZ_CHECK(ToJsonText(Marshal<TObjetoFuzz>::To(again)) == ToJsonText(written),
               "a transfer object changes on its way back");
    return 0;
}
