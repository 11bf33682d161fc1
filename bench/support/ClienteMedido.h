// A benchmark's TCP client logged in as the demo administrator at agency 0001, terminal 1,
// whose session's own connections add every statement's database time and count to the
// caller's totals: the benchmarks compare each call with the statements it sent.
// VELUMAR_BENCH_COMANDOS=<file>: every statement heard is also written there, one a line
// with its database time, to see which ones a call sends twice or could do without.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "host/uSMContainer.h"
#include "platform/db/Connection.h"
#include "platform/rpc/Session.h"
#include "support/RpcClient.h"

namespace velumar::bench {

inline void AbrirClienteMedido(TVelumarServidor& srv, velumar::test::RpcClient& c, std::atomic<int64_t>& sqlNs,
                               std::atomic<int64_t>& comandos) {
    c.Open("127.0.0.1", srv.PortaTCPEscuta());
    c.Connect(velumar::test::RpcClient::TerminalProperties("1"));
    platform::rpc::Principal p;
    p.Usuario_Id = 3002;
    p.Usuario_Login = "admin";
    p.Seccionamento_Id = 1;
    p.Seccionamento_Codigo = "0001";
    p.Terminal_Id = 1;
    auto s = srv.DSServer()->Sessions().Find(c.SessionName());
    s->SetPrincipal(p);
    platform::rpc::CallScope escopo(s.get(), nullptr);
    struct Arquivo {
        std::mutex trava;
        FILE* f = nullptr;
        ~Arquivo() {
            if (f) std::fclose(f);
        }
    };
    std::shared_ptr<Arquivo> arquivo;
    if (const char* nome = std::getenv("VELUMAR_BENCH_COMANDOS")) {
        arquivo = std::make_shared<Arquivo>();
        arquivo->f = std::fopen(nome, "w");
    }
    auto ouvir = [&sqlNs, &comandos, arquivo](const platform::StatementEvent& e) {
        sqlNs += e.DatabaseTime.count();
        ++comandos;
        if (arquivo && arquivo->f) {
            std::lock_guard<std::mutex> g(arquivo->trava);
            std::fprintf(arquivo->f, "[%.3f ms] %.*s\n", double(e.DatabaseTime.count()) / 1e6,
                         int(e.Sql.size()), e.Sql.data());
        }
    };
    VelumarServidor->ConexaoMysqlGravacao()->SetStatementObserver(ouvir);
    VelumarServidor->ConexaoMysqlLeitura()->SetStatementObserver(ouvir);
}

}  // namespace velumar::bench
