// PagamentosTeste: what the payments tests share: the rows of a statement as one line of
// text, and two clients calling at the same moment.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "platform/db/Query.h"
#include "support/RpcClient.h"

namespace pagamentostest {

// Each row's columns joined by "|" (NULL as "<null>"), each row ended by ";".
inline std::string Linhas(platform::Connection& db, const std::string& sql) {
    platform::Query q(&db);
    q.SetSQL(sql);
    q.Open();
    std::string r;
    for (; !q.Eof(); q.Next()) {
        for (int i = 0; i < q.FieldCount(); ++i)
            r += (i ? "|" : "") + (q.Fields(i).IsNull() ? "<null>" : q.Fields(i).AsString());
        r += ";";
    }
    return r;
}

// Runs `chamada` on both clients at once; how many of the two answered without an error.
inline int AoMesmoTempo(velumar::test::RpcClient& a, velumar::test::RpcClient& b,
                        const std::function<void(velumar::test::RpcClient&)>& chamada) {
    std::atomic<int> certos{0};
    auto uma = [&](velumar::test::RpcClient& c) {
        try {
            chamada(c);
            ++certos;
        } catch (const velumar::test::RpcError&) {
        }
    };
    std::thread t1([&] { uma(a); });
    std::thread t2([&] { uma(b); });
    t1.join();
    t2.join();
    return certos.load();
}

}  // namespace pagamentostest
