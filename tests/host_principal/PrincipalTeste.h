// PrincipalTeste: what the principal module's tests share, on the shared module fixture
// (support/HostTestServer.h; the instance folder is the monitor tests'): a point-of-sale
// client that starts without a login and that Logar logs in as the seed operator "admin"
// at terminal CAIXA-01 of agency 0001, and principals bound directly for users the tests
// create.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "host_monitor/MonitorTeste.h"
#include "support/HostTestServer.h"
#include "host/uSMContainer.h"
#include "host/uSMPrincipal.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Server.h"
#include "support/RpcClient.h"
#include "support/TestDb.h"

namespace principaltest {

namespace json = boost::json;

// The seed operator and where it works (db/seed/30_login.sql).
inline constexpr int32_t kUsuarioAdmin = 3002;
inline constexpr int32_t kSeccionamentoCentral = 1;
inline constexpr int32_t kTerminalCaixa = 1;

using velumar::test::Colunas;
using velumar::test::PacoteDe;

class PrincipalTest : public velumar::test::ServidorModuloTest {
protected:
    PrincipalTest() : ServidorModuloTest("TSMPrincipal") { PdvComOperador = false; }
    void SetUp() override {
        velumar::test::PastaInstanciaMonitor();
        ServidorModuloTest::SetUp();
    }

    // Logs the client in as the seed operator through the terminal login; while the
    // login is not published, binds the same principal to the session directly.
    void Logar() {
        const platform::rpc::ServerClass* c = Servidor->Registro().Find("TSMPrincipal");
        ASSERT_NE(c, nullptr);
        if (c->FindMethod("VerificaLoginTerminalSeccionamento")) {
            auto r = Pdv.Call("TSMPrincipal", "VerificaLoginTerminalSeccionamento",
                              {"admin", "velumar", "1.0.0.0", "CAIXA-01", "DEMO-0001", nullptr});
            ASSERT_EQ(r.Result, json::value(true)) << r.Out;
            return;
        }
        Vincular(Pdv, kUsuarioAdmin, "admin");
    }

    // Binds a principal of the central agency's terminal to a client's session directly,
    // for users the tests create without a password.
    void Vincular(velumar::test::RpcClient& cliente, int32_t usuario, const std::string& login) {
        platform::rpc::Principal p = Operador;
        p.Usuario_Id = usuario;
        p.Usuario_Login = login;
        ASSERT_TRUE(velumar::test::VincularPrincipal(*Servidor, cliente, p));
    }
};

}  // namespace principaltest
