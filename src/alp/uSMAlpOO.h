// uSMAlpOO: TSMAlpOO (DSCAlpOO), the small module that loads and saves an ALP as the
// entity TCLAlp through the generic data-access object: reads on the session's read
// connection, saves on its write connection. On a TCP session a new ALP is issued at the
// principal's agency by the principal's own agent, and an existing one is changed only by
// its issuing agency.
#pragma once

#include <cstdint>

#include "alp/uCLAlp.h"
#include "platform/rpc/Module.h"

class TSMAlpOO : public platform::rpc::ServerModule {
public:
    // The ALP of that id; every property 0 or empty when there is none.
    TCLAlp CarregarAlp(int32_t pId);
    // Inserts the ALP when its Id is 0 (giving it its new Id), else updates it.
    void Execute(TCLAlp& pAlp);

    static void Publish(platform::rpc::MethodTable<TSMAlpOO>& t) {
        namespace rule = platform::rpc::rule;
        t.Publish("CarregarAlp", &TSMAlpOO::CarregarAlp, {"pId"}).Reads();
        t.Publish("Execute", &TSMAlpOO::Execute, {"pAlp"})
            .Writes(rule::Owner,
                    "a new ALP names the principal's agency and agent; an existing one is changed only by its "
                    "issuing agency (none recorded: refused) and stays at the principal's agency");
    }
};
