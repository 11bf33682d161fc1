// VersoesTeste: what the tests of server assignment, versions, updates, supervisor
// approval and user sections share: one instance folder per test process (INI naming the
// private database, an "Update" folder the tests fill), a service object on free ports
// with the principal and legacy update modules registered, TCP clients whose session can
// be given a principal (as a successful login would), the one fixture of the three test
// files, and small Windows executables carrying a version resource for the version
// checks.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "host/uConfigLocal.h"
#include "host/uSMAtualizacao.h"
#include "host/uSMContainer.h"
#include "host/uSMPrincipal.h"
#include "platform/db/Query.h"
#include "platform/rpc/Session.h"
#include "support/HostTestServer.h"
#include "support/RpcClient.h"
#include "support/TestDb.h"

namespace velumar::test {

inline const std::string& PastaInstanciaVersoes() {
    static const std::string pasta = CriarPastaInstancia("versoes", "Update");
    return pasta;
}

inline std::string PastaUpdate() { return PastaInstanciaVersoes() + "Update/"; }

inline void GravarArquivo(const std::string& caminho, const std::string& bytes) {
    std::ofstream(caminho, std::ios::binary | std::ios::trunc) << bytes;
}

// A service object on free ports of 127.0.0.1 with both modules registered.
inline std::unique_ptr<TVelumarServidor> IniciarServidorVersoes() {
    PastaInstanciaVersoes();
    OpcoesServidorTeste o;
    o.Registrar = [](TVelumarServidor& s) {
        if (!s.Registro().Find("TSMPrincipal")) s.Registro().Register<TSMPrincipal>("DSCPrincipal", "TSMPrincipal");
        if (!s.Registro().Find("TSMAtualizacao")) {
            s.Registro().Register<TSMAtualizacao>("DSAtualizacao", "TSMAtualizacao");
            s.Registro().AllowBeforeLogin("TSMAtualizacao");
        }
    };
    return IniciarServidorTeste(o);
}

// A point-of-sale client's TCP session; Logar binds a principal to it on the server side.
struct Cliente {
    RpcClient Rpc;
    TVelumarServidor* Servidor = nullptr;

    Cliente(TVelumarServidor& s, const std::string& estacao = "CAIXA-VERSOES") : Servidor(&s) {
        Rpc.Open("127.0.0.1", s.PortaTCPEscuta());
        Rpc.Connect({{"DSEstacao", estacao}, {"DSIp", "10.1.2.3"}, {"DSVersao", "2.0.0.1"}, {"DSVersaoSO", "Linux"}});
    }
    void Logar(int32_t usuario, const std::string& login = "teste") {
        platform::rpc::Principal p;
        p.Usuario_Id = usuario;
        p.Usuario_Login = login;
        p.Seccionamento_Id = 1;
        p.Seccionamento_Codigo = "0001";
        ASSERT_TRUE(VincularPrincipal(*Servidor, Rpc, p)) << "sessão não encontrada";
    }
    RpcReply Principal(const std::string& metodo, boost::json::array params = {}) {
        return Rpc.Call("TSMPrincipal", metodo, std::move(params));
    }
    RpcReply Legado(const std::string& metodo, boost::json::array params = {}) {
        return Rpc.Call("TSMAtualizacao", metodo, std::move(params));
    }
};

// The fixture of the version, assignment and supervisor tests: the server, a client not
// yet logged in, a suffix of this test process for the names it creates, and what puts
// the shared state back at the end: the clean-up statements (run newest first, after the
// server stopped), the INI keys and the parameters the test changed.
class VersoesTest : public ::testing::Test {
protected:
    void SetUp() override {
        PastaInstanciaVersoes();
        db = OpenTestDb();
        Servidor = IniciarServidorVersoes();
        ASSERT_TRUE(Servidor->Iniciado());
        Pdv = std::make_unique<Cliente>(*Servidor);
        Sufixo = std::to_string(::getpid());
    }
    void TearDown() override {
        Pdv.reset();
        Servidor.reset();
        Limpeza.Executar();
    }

    int Contar(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        return q.Fields(0).AsInteger();
    }
    // Everything the service log holds so far.
    static std::string LogDoServico() { return LerArquivosDaPasta(PastaInstanciaVersoes() + "Log"); }

    std::unique_ptr<platform::Connection> db;
    std::unique_ptr<TVelumarServidor> Servidor;
    std::unique_ptr<Cliente> Pdv;
    std::string Sufixo;
    ListaDeLimpeza Limpeza;
    IniRestaurado Ini;
    ParametrosRestaurados Parametros;
};

// ---- A minimal Windows executable with a version resource ----
//
// Headers, one ".rsrc" section and a resource tree type 16 -> name 1 -> language, whose
// data is a VS_VERSIONINFO block with the fixed file version.
namespace pe {

inline void Put16(std::string& b, size_t at, uint32_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8 & 0xFF);
}

inline void Put32(std::string& b, size_t at, uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

}  // namespace pe

inline std::string ExecutavelComVersao(FileVersion versao) {
    using pe::Put16;
    using pe::Put32;
    const size_t cab = 0x40, opcional = cab + 24, rsrcArquivo = 0x400;
    const uint32_t rsrcRva = 0x1000, tamOpcional = 224;
    std::string b(rsrcArquivo + 0x200, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    Put32(b, 0x3C, cab);
    b.replace(cab, 4, std::string("PE\0\0", 4));
    Put16(b, cab + 4, 0x14C);
    Put16(b, cab + 6, 1);
    Put16(b, cab + 20, tamOpcional);
    Put16(b, opcional, 0x10B);
    const size_t diretorios = opcional + 96;
    Put32(b, diretorios - 4, 16);
    Put32(b, diretorios + 16, rsrcRva);
    Put32(b, diretorios + 20, 0x200);
    const size_t secao = opcional + tamOpcional;
    b.replace(secao, 5, ".rsrc");
    Put32(b, secao + 8, 0x200);
    Put32(b, secao + 12, rsrcRva);
    Put32(b, secao + 16, 0x200);
    Put32(b, secao + 20, rsrcArquivo);
    const size_t r = rsrcArquivo, nivel2 = 0x18, nivel3 = 0x30, entrada = 0x48, bloco = 0x58;
    Put16(b, r + 14, 1);
    Put32(b, r + 16, 16);
    Put32(b, r + 20, 0x80000000 | nivel2);
    Put16(b, r + nivel2 + 14, 1);
    Put32(b, r + nivel2 + 16, 1);
    Put32(b, r + nivel2 + 20, 0x80000000 | nivel3);
    Put16(b, r + nivel3 + 14, 1);
    Put32(b, r + nivel3 + 16, 0x0416);
    Put32(b, r + nivel3 + 20, entrada);
    Put32(b, r + entrada, rsrcRva + bloco);
    Put32(b, r + entrada + 4, 92);
    const size_t v = r + bloco;
    Put16(b, v, 92);
    Put16(b, v + 2, 52);
    const char* chave = "VS_VERSION_INFO";
    for (size_t k = 0; k < std::strlen(chave); ++k) Put16(b, v + 6 + 2 * k, uint8_t(chave[k]));
    Put32(b, v + 40, 0xFEEF04BD);
    Put32(b, v + 44, 0x00010000);
    Put32(b, v + 48, versao.High);
    Put32(b, v + 52, versao.Low);
    return b;
}

}  // namespace velumar::test
