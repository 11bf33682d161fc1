// UsuariosTeste: what the user module's tests share. One instance folder per test process
// (INI with the private database's coordinates), a service object on free ports of
// 127.0.0.1 with the registered classes, and a fixture that creates its own profiles and
// users (removed at the end with their permission, history and password rows), opens a
// TCP client and logs it in as one of them through the operator login of the principal
// module, which binds the session's principal.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "base/KaScrambler.h"
#include "base/KaUtils.h"
#include "host/uConfigLocal.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "host/uSMUsuario.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Module.h"
#include "support/HostTestServer.h"
#include "support/RpcClient.h"
#include "support/TestDb.h"

namespace userstest {

namespace json = boost::json;
using velumar::test::RpcClient;
using velumar::test::RpcError;

// Reports the session's write connection, to see that a call did not close it.
class TSMTesteConexao : public platform::rpc::ServerModule {
public:
    int64_t IdGravacao() { return int64_t(VelumarServidor->ConexaoMysqlGravacao()->ThreadId()); }
    static void Publish(platform::rpc::MethodTable<TSMTesteConexao>& t) {
        t.Publish("IdGravacao", &TSMTesteConexao::IdGravacao);
    }
};

inline const std::string& PastaInstancia() {
    static const std::string pasta = velumar::test::CriarPastaInstancia("usuarios");
    return pasta;
}

// The one service object of the test process, started at first use.
inline TVelumarServidor& Servidor() {
    static std::unique_ptr<TVelumarServidor> s = [] {
        PastaInstancia();
        velumar::test::OpcoesServidorTeste o;
        o.Registrar = [](TVelumarServidor& srv) {
            srv.Registro().Register<TSMTesteConexao>("DSCTesteConexao", "TSMTesteConexao");
        };
        return velumar::test::IniciarServidorTeste(o);
    }();
    return *s;
}

// Values of a packet column, in row order.
inline std::vector<std::string> Coluna(const json::value& pacote, const std::string& campo) {
    auto p = platform::DataPacket::FromXml(std::string(pacote.at("packet").as_string()));
    std::vector<std::string> r;
    const size_t i = p->FieldIndexOf(campo);
    for (size_t l = 0; l < p->RowCount(); ++l) r.push_back(p->Value(l, i).AsString());
    return r;
}

inline std::shared_ptr<platform::DataPacket> Pacote(const json::value& v) {
    return platform::DataPacket::FromXml(std::string(v.at("packet").as_string()));
}

class UsuariosTeste : public ::testing::Test {
protected:
    void SetUp() override {
        db = velumar::test::OpenTestDb();
        Servidor();
        sufixo = std::to_string(::getpid()) + "_" + std::to_string(contador++);
    }

    void TearDown() override {
        // Other test programs write history and log rows at the same moment, so a delete
        // may lose a lock conflict: it is run again.
        const auto apagar = [&](const std::string& sql) {
            platform::RetryOnLockConflict("limpeza dos usuários de teste", [&] { db->ExecSQL(sql); });
        };
        for (int32_t id : criados) {
            const std::string s = std::to_string(id);
            apagar("DELETE FROM Permissoes WHERE IdUser = " + s);
            apagar("DELETE FROM AlteracaoSenha WHERE Usuario_Id = " + s);
            apagar("DELETE FROM Historico.Historico WHERE Chave = " + s + " OR Usuario = " + s);
            apagar("DELETE FROM LogSistema WHERE Usuario_Id = " + s);
            apagar("DELETE FROM Usuarios WHERE IdUser = " + s);
        }
    }

    int32_t Inserir(const std::string& sql) {
        db->ExecSQL(sql);
        const int32_t id = int32_t(db->LastInsertId());
        criados.push_back(id);
        return id;
    }

    int32_t CriarPerfil(const std::string& nome) {
        return Inserir("INSERT INTO Usuarios (Nome, Tipo, Ativo) VALUES (" + db->QuoteString(nome + sufixo) +
                       ", 'P', 1)");
    }

    // A user of agency 1 (the demo agency, active); by default its password never expires.
    int32_t CriarUsuario(const std::string& login, int32_t perfil, const std::string& senha = "senha1",
                         bool naoExpirar = true) {
        return Inserir(
            "INSERT INTO Usuarios (Nome, Login, Senha, Tipo, Ativo, NaoExpirarSenha, Seccionamento_Id, Perfil) VALUES (" +
            db->QuoteString("Usuário " + login) + ", " + db->QuoteString(LoginDe(login)) + ", " +
            db->QuoteString(CodificarSenha(senha)) + ", 'U', 1, " + (naoExpirar ? "1" : "0") + ", 1, " +
            std::to_string(perfil) + ")");
    }

    std::string LoginDe(const std::string& login) const { return login + "_" + sufixo; }

    void Permissao(int32_t id, const std::string& obj, const std::string& bloqueio = "NULL",
                   const std::string& modulo = "ZUVIVO") {
        db->ExecSQL("INSERT INTO Permissoes (IdUser, Modulo, ObjName, Bloqueio) VALUES (" + std::to_string(id) + ", " +
                    db->QuoteString(modulo) + ", " + db->QuoteString(obj) + ", " + bloqueio + ")");
    }

    // The user administration permission as an extra grant of the user's own.
    void Administrador(int32_t id) { Permissao(id, kObjAdministrarUsuarios, "0"); }

    // "Modulo/Bloqueio" of each of the user's rows of the object, sorted.
    std::multiset<std::string> Linhas(int32_t id, const std::string& obj) {
        platform::Query q(db.get());
        q.Open("SELECT Modulo, Bloqueio FROM Permissoes WHERE IdUser = " + std::to_string(id) +
               " AND ObjName = " + db->QuoteString(obj));
        std::multiset<std::string> r;
        for (q.First(); !q.Eof(); q.Next())
            r.insert(q.FieldByName("Modulo").AsString() + "/" +
                     (q.FieldByName("Bloqueio").IsNull() ? "NULL" : q.FieldByName("Bloqueio").AsString()));
        return r;
    }

    int Contar(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        return q.Fields(0).AsInteger();
    }

    std::string Valor(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        return q.RecordCount() == 0 || q.Fields(0).IsNull() ? std::string() : q.Fields(0).AsString();
    }

    // The operator login on a client: its answer and message.
    std::pair<bool, std::string> Logar(RpcClient& c, const std::string& login, const std::string& senha) {
        auto r = c.Call("TSMPrincipal", "VerificaLoginNew2", {LoginDe(login), senha, nullptr});
        return {r.Result.as_bool(), std::string(r.Out.at(0).as_string())};
    }

    static std::unique_ptr<RpcClient> ClienteNovo() {
        return velumar::test::ConectarCliente(Servidor(), RpcClient::TerminalProperties("1"));
    }

    // A TCP client logged in as the user.
    std::unique_ptr<RpcClient> Cliente(const std::string& login, const std::string& senha = "senha1") {
        auto c = ClienteNovo();
        auto [ok, msg] = Logar(*c, login, senha);
        EXPECT_TRUE(ok) << "login de " << login << ": " << msg;
        return c;
    }

    static json::value Chamar(RpcClient& c, const std::string& metodo, json::array params) {
        return c.Call("TSMUsuario", metodo, std::move(params)).Result;
    }

    std::unique_ptr<platform::Connection> db;
    std::vector<int32_t> criados;
    std::string sufixo;
    static inline int contador = 0;
};

}  // namespace userstest
