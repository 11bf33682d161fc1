// PagamentosTeste: what the payments tests share: the rows of a statement as one line of
// text, two clients calling at the same moment, and a module's fixture whose client acts
// at an agency of the test's own.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "platform/db/Query.h"
#include "sales/VendasTeste.h"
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

// The module's end-to-end fixture (support/HostTestServer.h) whose point-of-sale client is
// bound to the seed operator at an agency of the test's own; rows written with `dados` go
// when the test ends, after the server stopped.
class AgenciaPropriaTest : public velumar::test::ServidorModuloTest {
protected:
    AgenciaPropriaTest(std::string classe, std::string nomeAgencia)
        : ServidorModuloTest(std::move(classe)), nomeAgencia_(std::move(nomeAgencia)) {
        Limpeza.NaOrdemEscrita();
    }
    void SetUp() override {
        static const std::string pasta = velumar::test::CriarPastaInstancia("pagamentos_agencia");
        (void)pasta;
        ServidorModuloTest::SetUp();
        if (HasFatalFailure()) return;
        dados = std::make_unique<horariostest::TDados>(*db);
        agenciaCodigo = dados->Codigo("P");
        agencia = dados->Inserir("VRK.Seccionamento",
                                 {{"Codigo", horariostest::V(agenciaCodigo)}, {"Nome", horariostest::V(nomeAgencia_)}});
        Vincular(Pdv, Operador.Usuario_Id);
    }
    void TearDown() override {
        Pdv.Close();
        Servidor.reset();
        dados.reset();
        ServidorModuloTest::TearDown();
    }
    // The client's principal: the user given, at the test's agency.
    void Vincular(velumar::test::RpcClient& cliente, int32_t usuario) {
        platform::rpc::Principal p = Operador;
        p.Usuario_Id = usuario;
        p.Seccionamento_Id = agencia;
        p.Seccionamento_Codigo = agenciaCodigo;
        ASSERT_TRUE(velumar::test::VincularPrincipal(*Servidor, cliente, p));
    }
    std::string Linhas(const std::string& sql) { return pagamentostest::Linhas(*db, sql); }

    std::unique_ptr<horariostest::TDados> dados;
    std::string agenciaCodigo;
    int32_t agencia = 0;

private:
    std::string nomeAgencia_;
};

}  // namespace pagamentostest
