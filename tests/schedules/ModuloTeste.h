// ModuloTeste: the schedule module's tests end to end. A service object on free ports of
// 127.0.0.1 with the registered classes, a point-of-sale client whose session carries
// an operator's principal, calls that answer the result or the server's error text, and
// REST calls as the web platform. The module reads three parameters at creation; tests
// that change them, and every test that creates the module while another may change
// them, hold the database lock kTravaParametros for their whole run.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "host/uSMContainer.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Server.h"
#include "support/HostTestServer.h"
#include "support/RpcClient.h"
#include "support/TestDb.h"

namespace horariostest {

namespace json = boost::json;

inline const std::string& PastaInstanciaHorarios() {
    static const std::string pasta = velumar::test::CriarPastaInstancia("horarios");
    return pasta;
}

// The lock of the module's creation parameters, held on its own connection.
class TravaParametrosHorarios {
public:
    TravaParametrosHorarios() : db_(velumar::test::OpenTestDb()) {
        platform::Query q(db_.get());
        q.Open("SELECT GET_LOCK('velumar_horarios_parametros', 300)");
        if (q.Fields(0).AsInteger() != 1)
            throw std::runtime_error("trava dos parâmetros de horários não obtida");
    }
    ~TravaParametrosHorarios() {
        try {
            db_->ExecSQL("SELECT RELEASE_LOCK('velumar_horarios_parametros')");
        } catch (...) {
        }
    }

private:
    std::unique_ptr<platform::Connection> db_;
};

inline std::shared_ptr<const platform::DataPacket> PacoteDe(const json::value& v) {
    const json::string& xml = v.as_object().at("packet").as_string();
    return platform::DataPacket::FromXml(std::string_view(xml.data(), xml.size()));
}

inline std::vector<std::string> Colunas(const platform::DataPacket& p) {
    std::vector<std::string> nomes;
    for (const auto& f : p.Fields()) nomes.push_back(f.Name);
    return nomes;
}

class ModuloTest : public ::testing::Test {
protected:
    void SetUp() override {
        PastaInstanciaHorarios();
        db = velumar::test::OpenTestDb();
        Trava = std::make_unique<TravaParametrosHorarios>();
        Web = velumar::test::GarantirCredenciaisWeb(*db);
        TVelumarServidor::Opcoes o;
        o.PortasLivres = true;
        o.EnderecoEscuta = "127.0.0.1";
        Servidor = std::make_unique<TVelumarServidor>(o);
        Servidor->ServiceCreate();
        Servidor->ServiceStart();
        ASSERT_TRUE(Servidor->Iniciado());
        Conectar(Pdv);
    }
    void TearDown() override {
        Pdv.Close();
        Servidor.reset();
        Trava.reset();
    }

    // A point-of-sale session with an operator's principal bound to it.
    void Conectar(velumar::test::RpcClient& cliente) {
        cliente.Open("127.0.0.1", Servidor->PortaTCPEscuta());
        cliente.Connect(velumar::test::RpcClient::TerminalProperties("1"));
        auto s = Servidor->DSServer()->Sessions().Find(cliente.SessionName());
        ASSERT_TRUE(s);
        platform::rpc::Principal p;
        p.Usuario_Id = 1;
        p.Usuario_Login = "operador";
        p.Seccionamento_Id = 1;
        p.Seccionamento_Codigo = "0001";
        p.Terminal_Id = 1;
        s->SetPrincipal(p);
    }

    json::value Chamar(const std::string& metodo, json::array args = {}) {
        return Pdv.Call("TSMHorarios", metodo, std::move(args)).Result;
    }
    std::string Erro(velumar::test::RpcClient& cliente, const std::string& metodo, json::array args = {}) {
        try {
            cliente.Call("TSMHorarios", metodo, std::move(args));
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
        return {};
    }
    velumar::test::RespostaHttp Rest(const std::string& caminho) {
        return velumar::test::HttpGet(Servidor->PortaHTTPEscuta(), "/datasnap/rest/TSMHorarios/" + caminho,
                                      velumar::test::BasicAuth(Web.Usuario, Web.Senha));
    }

    std::unique_ptr<platform::Connection> db;
    std::unique_ptr<TravaParametrosHorarios> Trava;
    velumar::test::CredenciaisWeb Web;
    std::unique_ptr<TVelumarServidor> Servidor;
    velumar::test::RpcClient Pdv;
};

}  // namespace horariostest
