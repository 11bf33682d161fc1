// VendasTeste: what the sales-module tests share. A service object on free ports of
// 127.0.0.1 with the registered classes, a point-of-sale client whose session carries the
// seed operator's principal (or another login a test binds), calls that answer the result
// or the server's error text, and an in-process scope on that client's session for the
// members that are not remote. Rows are written with TDados (auto ids, deleted at the
// end); users and profiles, keyed by IdUser, with Usuario() below.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "host/uSMContainer.h"
#include "platform/db/Query.h"
#include "platform/rpc/Server.h"
#include "sales/uSMVendas.h"
#include "schedules/HorariosTeste.h"
#include "support/HostTestServer.h"
#include "support/RpcClient.h"
#include "support/TestDb.h"
#include "uRegistroClasses.h"

namespace vendastest {

namespace json = boost::json;
using horariostest::Nulo;
using horariostest::TDados;
using horariostest::V;

inline const std::string& PastaInstanciaVendas() {
    static const std::string pasta = velumar::test::CriarPastaInstancia("vendas");
    return pasta;
}

// A database lock of that name, held on a connection of its own while the object lives.
class TravaBanco {
public:
    explicit TravaBanco(const std::string& nome) : nome_(nome), db_(velumar::test::OpenTestDb()) {
        platform::Query q(db_.get());
        q.SetSQL("SELECT GET_LOCK(:Nome, 300)");
        q.ParamByName("Nome").SetAsString(nome_);
        q.Open();
        if (q.Fields(0).AsInteger() != 1) throw std::runtime_error("trava não obtida: " + nome_);
    }
    ~TravaBanco() {
        try {
            platform::Query q(db_.get());
            q.SetSQL("SELECT RELEASE_LOCK(:Nome)");
            q.ParamByName("Nome").SetAsString(nome_);
            q.Open();
        } catch (...) {
        }
    }

private:
    std::string nome_;
    std::unique_ptr<platform::Connection> db_;
};

// The sales module creates a schedule module, which reads parameters that the schedule
// tests change under this lock: the creation waits for them.
inline const char* const kTravaParametrosHorarios = "velumar_horarios_parametros";
// Active license gateway rows: "the later row wins" for every test process.
inline const char* const kTravaGatewayLicenca = "velumar_gateway_licenca";

class VendasTest : public ::testing::Test {
protected:
    void SetUp() override {
        PastaInstanciaVendas();
        db = velumar::test::OpenTestDb();
        dados = std::make_unique<TDados>(*db);
        TVelumarServidor::Opcoes o;
        o.PortasLivres = true;
        o.EnderecoEscuta = "127.0.0.1";
        o.RegistrarClasses = RegistrarClasses;
        Servidor = std::make_unique<TVelumarServidor>(o);
        Servidor->ServiceCreate();
        Servidor->ServiceStart();
        ASSERT_TRUE(Servidor->Iniciado());
        Pdv.Open("127.0.0.1", Servidor->PortaTCPEscuta());
        Pdv.Connect(velumar::test::RpcClient::TerminalProperties("1"));
        Vincular(3002, "admin");
        TravaBanco trava(kTravaParametrosHorarios);
        Chamar("StatusInfo", {""});
    }
    void TearDown() override {
        Pdv.Close();
        Servidor.reset();
        dados.reset();
        for (const std::string& sql : Limpeza) {
            try {
                db->ExecSQL(sql);
            } catch (...) {
            }
        }
    }

    // Binds a principal to the client's session: the user and login given, at the demo
    // agency and terminal.
    void Vincular(int32_t usuario, const std::string& login) { Vincular(Pdv, usuario, login); }
    void Vincular(velumar::test::RpcClient& cliente, int32_t usuario, const std::string& login) {
        auto s = Servidor->DSServer()->Sessions().Find(cliente.SessionName());
        ASSERT_TRUE(s);
        platform::rpc::Principal p;
        p.Usuario_Id = usuario;
        p.Usuario_Login = login;
        p.Seccionamento_Id = 1;
        p.Seccionamento_Codigo = "0001";
        p.Terminal_Id = 1;
        s->SetPrincipal(p);
    }

    json::value Chamar(const std::string& metodo, json::array args = {}) {
        return Pdv.Call("TSMVendas", metodo, std::move(args)).Result;
    }
    velumar::test::RpcReply ChamarTudo(const std::string& metodo, json::array args = {}) {
        return Pdv.Call("TSMVendas", metodo, std::move(args));
    }
    // The server's error text of a call that must fail ("" when it answered).
    std::string Erro(const std::string& metodo, json::array args = {}) {
        try {
            Pdv.Call("TSMVendas", metodo, std::move(args));
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
        return {};
    }

    // The client session's sales module, for the members that are not remote (call them
    // inside an Escopo()).
    TSMVendas* Modulo() {
        auto s = Servidor->DSServer()->Sessions().Find(Pdv.SessionName());
        if (!s) return nullptr;
        return dynamic_cast<TSMVendas*>(&s->ModuleFor("TSMVendas", []() -> std::unique_ptr<platform::rpc::ServerModule> {
            return std::make_unique<TSMVendas>();
        }));
    }
    std::unique_ptr<platform::rpc::CallScope> Escopo() {
        auto s = Servidor->DSServer()->Sessions().Find(Pdv.SessionName());
        return std::make_unique<platform::rpc::CallScope>(s.get(), nullptr);
    }

    // A user (profile 0 leaves Perfil NULL) or, with tipo "P", a profile; removed at the
    // end with its permission rows.
    int32_t Usuario(int32_t perfil, const std::string& tipo = "U") {
        platform::Query q(db.get());
        q.SetSQL("INSERT INTO VRK.Usuarios (Login, Nome, Tipo, Ativo, Perfil) VALUES (NULL, 'Teste vendas', :Tipo, 1, "
                 ":Perfil)");
        q.ParamByName("Tipo").SetAsString(tipo);
        if (perfil) q.ParamByName("Perfil").SetAsInteger(perfil);
        else q.ParamByName("Perfil").SetValue(platform::Variant::Null());
        q.ExecSQL();
        const int32_t id = int32_t(db->LastInsertId());
        Limpeza.push_back("DELETE FROM VRK.Permissoes WHERE IdUser = " + std::to_string(id));
        Limpeza.push_back("DELETE FROM VRK.Usuarios WHERE IdUser = " + std::to_string(id));
        return id;
    }
    void Permissao(int32_t idUser, const std::string& modulo, const std::string& obj, int bloqueio) {
        platform::Query q(db.get());
        q.SetSQL("INSERT INTO VRK.Permissoes (IdUser, Modulo, ObjName, Bloqueio) VALUES (:IdUser, :Modulo, :Obj, :B)");
        q.ParamByName("IdUser").SetAsInteger(idUser);
        q.ParamByName("Modulo").SetAsString(modulo);
        q.ParamByName("Obj").SetAsString(obj);
        q.ParamByName("B").SetAsInteger(bloqueio);
        q.ExecSQL();
    }

    std::unique_ptr<platform::Connection> db;
    std::unique_ptr<TDados> dados;
    std::unique_ptr<TVelumarServidor> Servidor;
    velumar::test::RpcClient Pdv;
    std::vector<std::string> Limpeza;
};

}  // namespace vendastest
