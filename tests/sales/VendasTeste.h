// VendasTeste: what the sales-module tests share, on the shared fixture of a module's
// end-to-end tests (support/HostTestServer.h: the server on free ports of 127.0.0.1, the
// point-of-sale client whose session carries the seed operator's principal, calls that
// answer the result or the server's error text, the clean-up list and the parameter
// guard). Here: another login bound to a client, an in-process scope on the client's
// session for the members that are not remote, rows written with TDados (auto ids,
// deleted at the end), users and profiles, keyed by IdUser, with Usuario() below.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "host/uSMContainer.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Marshal.h"
#include "platform/rpc/Server.h"
#include "sales/uSMVendas.h"
#include "support/HorariosTeste.h"
#include "support/HostTestServer.h"
#include "support/RpcClient.h"
#include "support/TestDb.h"
#include "uRegistroClasses.h"

namespace vendastest {

namespace json = boost::json;

// Agency 0120 of the seed: another agency than the operator's, for the owner checks.
inline constexpr int32_t kOutraAgencia = 2203;
using horariostest::Nulo;
using horariostest::TDados;
using horariostest::V;

inline const std::string& PastaInstanciaVendas() {
    static const std::string pasta = velumar::test::CriarPastaInstancia("vendas");
    return pasta;
}

using velumar::test::TravaBanco;

// ---- Answers and rows ----
// The test files are compiled together in batches: a helper two of them need lives here
// once, never again in a file's own anonymous namespace, where it would clash with (or,
// worse, silently stand in for) this one.

using velumar::test::PacoteDe;
// A packet as a call's argument.
inline boost::json::value PacoteJson(const platform::Variant& v) { return platform::rpc::PacketToJson(v.AsPacket()); }

// A column of a packet's row by name; a name the packet lacks raises.
inline const platform::Variant& Valor(const platform::DataPacket& p, size_t linha, const char* campo) {
    return p.Value(linha, p.FieldIndexOf(campo));
}
inline std::string Texto(const platform::DataPacket& p, size_t linha, const char* campo) {
    return Valor(p, linha, campo).AsString();
}
inline double Numero(const platform::DataPacket& p, size_t linha, const char* campo) {
    return Valor(p, linha, campo).AsFloat();
}
inline int64_t Inteiro(const platform::DataPacket& p, size_t linha, const char* campo) {
    return Valor(p, linha, campo).AsInteger();
}
// The column's whole numbers, row by row.
inline std::vector<int64_t> Coluna(const platform::DataPacket& p, const char* campo) {
    std::vector<int64_t> r;
    for (size_t i = 0; i < p.RowCount(); ++i) r.push_back(Inteiro(p, i, campo));
    return r;
}
// The column as text for a comparison that tells the cases apart: "<null>" for an empty
// value, "<sem campo X>" when the packet has no such column.
inline std::string Campo(const platform::DataPacket& p, size_t linha, const std::string& nome) {
    const int i = p.FieldIndex(nome);
    if (i < 0) return "<sem campo " + nome + ">";
    const platform::Variant& v = p.Value(linha, size_t(i));
    return v.IsNull() || v.IsUnassigned() ? "<null>" : v.AsString();
}

// An id as SQL text.
inline std::string Id(int64_t id) { return std::to_string(id); }

// n random digits: ticket numbers of this test process that other processes do not draw.
inline std::string Digitos(int n) {
    thread_local std::mt19937_64 g{std::random_device{}()};
    std::string s;
    for (int i = 0; i < n; ++i) s += char('0' + g() % 10);
    return s;
}

// The sales module creates a schedule module, which reads parameters that the schedule
// tests change under this lock: the creation waits for them.
inline const char* const kTravaParametrosHorarios = "velumar_horarios_parametros";
// Active license gateway rows: "the later row wins" for every test process.
inline const char* const kTravaGatewayLicenca = "velumar_gateway_licenca";

class VendasTest : public velumar::test::ServidorModuloTest {
protected:
    VendasTest() : ServidorModuloTest("TSMVendas") {
        // The sales tests list their clean-up statements in the order they must run.
        Limpeza.NaOrdemEscrita();
    }
    void SetUp() override {
        PastaInstanciaVendas();
        ServidorModuloTest::SetUp();
        if (HasFatalFailure()) return;
        dados = std::make_unique<TDados>(*db);
        TravaBanco trava(kTravaParametrosHorarios);
        Chamar("StatusInfo", {""});
    }
    void TearDown() override {
        // The rows written with TDados go once the server stopped, before the listed
        // statements.
        Pdv.Close();
        Servidor.reset();
        dados.reset();
        ServidorModuloTest::TearDown();
    }

    // Binds a principal to the client's session: the user and login given, at the demo
    // agency and terminal.
    void Vincular(int32_t usuario, const std::string& login) { Vincular(Pdv, usuario, login); }
    void Vincular(velumar::test::RpcClient& cliente, int32_t usuario, const std::string& login) {
        platform::rpc::Principal p = Operador;
        p.Usuario_Id = usuario;
        p.Usuario_Login = login;
        ASSERT_TRUE(velumar::test::VincularPrincipal(*Servidor, cliente, p));
    }

    using ServidorModuloTest::Chamar;
    velumar::test::RpcReply ChamarTudo(const std::string& metodo, json::array args = {}) {
        return Chamar(Pdv, metodo, std::move(args));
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
    std::unique_ptr<platform::rpc::CallScope> Escopo() { return Escopo(Pdv); }
    std::unique_ptr<platform::rpc::CallScope> Escopo(const velumar::test::RpcClient& cliente) {
        auto s = Servidor->DSServer()->Sessions().Find(cliente.SessionName());
        return std::make_unique<platform::rpc::CallScope>(s.get(), nullptr);
    }
    // The database session (CONNECTION_ID()) the client's calls write through.
    uint64_t SessaoGravacao(const velumar::test::RpcClient& cliente) {
        auto escopo = Escopo(cliente);
        return VelumarServidor->ConexaoMysqlGravacao()->ThreadId();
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

    // Sets the lock wait of the database session `Pdv` writes through; returns that session.
    uint64_t TempoDeEsperaDaGravacao(const char* valor) {
        auto escopo = Escopo();
        platform::Connection* c = VelumarServidor->ConexaoMysqlGravacao();
        c->ExecSQL(std::string("SET SESSION innodb_lock_wait_timeout = ") + valor);
        return c->ThreadId();
    }
    // Runs `chamada` (a call of `Pdv`) while another session holds the rows `bloqueio`
    // (a SELECT ... FOR UPDATE) locks, with the client session's lock wait cut to a second:
    // a write that reads or locks rows beyond its own fails instead of going through.
    // Returns the call's error text ("" when it answered).
    std::string ComOutroBloqueio(const std::string& bloqueio, const std::function<std::string()>& chamada) {
        TempoDeEsperaDaGravacao("1");
        std::string erro;
        {
            auto outra = velumar::test::OpenTestDb();
            platform::Transaction t(*outra);
            platform::Query(outra.get()).Open(bloqueio);
            erro = chamada();
        }
        TempoDeEsperaDaGravacao("DEFAULT");
        return erro;
    }
    // Runs `chamada` (a call of `Pdv`) while another session holds the rows `bloqueio`
    // (a SELECT ... FOR UPDATE) locks, with the client session's lock wait cut to a
    // second. The lock goes only once the session waits again on its statement with
    // `trecho` in a new round, so a writer that reports its lost lock fails and one that
    // runs again succeeds. Returns the call's error text ("" when it answered).
    std::string ComBloqueioAteNovaRodada(const std::string& bloqueio, const std::string& trecho,
                                         const std::function<std::string()>& chamada) {
        const uint64_t sessao = TempoDeEsperaDaGravacao("1");
        auto outra = velumar::test::OpenTestDb();
        platform::Transaction t(*outra);
        platform::Query(outra.get()).Open(bloqueio);
        std::atomic<bool> fim{false};
        std::string erro;
        std::thread th([&] {
            try {
                erro = chamada();
            } catch (const std::exception& e) {
                erro = std::string("exceção na chamada: ") + e.what();
            }
            fim = true;
        });
        // A statement that waits again with less time behind it is the next round's.
        double ultimo = -1;
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fim) {
            if (std::chrono::steady_clock::now() >= limite) {
                ADD_FAILURE() << "a sessão " << sessao << " não voltou a esperar em \"" << trecho << "\" em 30 s";
                break;
            }
            // A failure here must still let the call's thread end before it is joined: the
            // lock goes first, below.
            try {
                platform::Query q(db.get());
                q.SetSQL("SELECT TIME_MS FROM information_schema.PROCESSLIST WHERE ID = :Id AND INFO LIKE :Trecho");
                q.ParamByName("Id").SetAsLargeInt(int64_t(sessao));
                q.ParamByName("Trecho").SetAsString("%" + trecho + "%");
                q.Open();
                if (!q.Eof()) {
                    const double ms = q.Fields(0).AsFloat();
                    if (ultimo >= 0 && ms < ultimo) break;
                    ultimo = ms;
                }
            } catch (const std::exception& e) {
                ADD_FAILURE() << "a espera pela nova rodada falhou: " << e.what();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        try {
            t.Rollback();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "a trava não foi solta: " << e.what();
        }
        th.join();
        TempoDeEsperaDaGravacao("DEFAULT");
        return erro;
    }

    std::unique_ptr<TDados> dados;
};

}  // namespace vendastest
