// PrincipalTeste: what the principal module's tests share. A service object on free ports
// of 127.0.0.1 with the registered classes (the instance folder is the monitor tests',
// the web credentials and HTTP calls the shared harness's), a point-of-sale client
// logged in as the seed operator "admin" at terminal CAIXA-01 of agency 0001, calls that
// answer the result or the server's error text, and the data packets of an answer.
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

inline std::shared_ptr<const platform::DataPacket> PacoteDe(const json::value& v) {
    const json::string& xml = v.as_object().at("packet").as_string();
    return platform::DataPacket::FromXml(std::string_view(xml.data(), xml.size()));
}

inline std::vector<std::string> Colunas(const platform::DataPacket& p) {
    std::vector<std::string> nomes;
    for (const auto& f : p.Fields()) nomes.push_back(f.Name);
    return nomes;
}

class PrincipalTest : public ::testing::Test {
protected:
    void SetUp() override {
        velumar::test::PastaInstanciaMonitor();
        db = velumar::test::OpenTestDb();
        Web = velumar::test::GarantirCredenciaisWeb(*db);
        TVelumarServidor::Opcoes o;
        o.PortasLivres = true;
        o.EnderecoEscuta = "127.0.0.1";
        Servidor = std::make_unique<TVelumarServidor>(o);
        Servidor->ServiceCreate();
        Servidor->ServiceStart();
        ASSERT_TRUE(Servidor->Iniciado());
        Pdv.Open("127.0.0.1", Servidor->PortaTCPEscuta());
        Pdv.Connect(velumar::test::RpcClient::TerminalProperties(std::to_string(kTerminalCaixa)));
    }
    void TearDown() override {
        Pdv.Close();
        Servidor.reset();
        for (const std::string& sql : Limpeza) {
            try {
                db->ExecSQL(sql);
            } catch (...) {
            }
        }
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
        auto s = Servidor->DSServer()->Sessions().Find(cliente.SessionName());
        ASSERT_TRUE(s);
        platform::rpc::Principal p;
        p.Usuario_Id = usuario;
        p.Usuario_Login = login;
        p.Seccionamento_Id = kSeccionamentoCentral;
        p.Seccionamento_Codigo = "0001";
        p.Terminal_Id = kTerminalCaixa;
        s->SetPrincipal(p);
    }

    json::value Chamar(const std::string& metodo, json::array args = {}) {
        return Pdv.Call("TSMPrincipal", metodo, std::move(args)).Result;
    }
    // The server's error text of a call that must fail ("" when it answered).
    std::string Erro(const std::string& metodo, json::array args = {}) {
        try {
            Pdv.Call("TSMPrincipal", metodo, std::move(args));
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
        return {};
    }
    velumar::test::RespostaHttp Rest(const std::string& caminho) {
        return velumar::test::HttpGet(Servidor->PortaHTTPEscuta(), "/datasnap/rest/TSMPrincipal/" + caminho,
                                      velumar::test::BasicAuth(Web.Usuario, Web.Senha));
    }

    std::unique_ptr<platform::Connection> db;
    velumar::test::CredenciaisWeb Web;
    std::unique_ptr<TVelumarServidor> Servidor;
    velumar::test::RpcClient Pdv;
    std::vector<std::string> Limpeza;
};

}  // namespace principaltest
