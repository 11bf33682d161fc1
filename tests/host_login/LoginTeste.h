// LoginTeste: what the login's tests share. One instance folder per test process (INI
// with the private database's coordinates) set before anything reads it; a service
// object on free ports with the registered modules; point-of-sale clients over TCP; and
// builders of the rows a login reads, each test making its own agency, users and
// terminals under names no other test process uses.
//
// Global parameters are only ensured to exist with the demo values. A test that lists its
// agency for HabilitaSeccionamentoRestrito (Restringir) turns the parameter on under its
// database lock and the guard puts it back when the test ends: while it is on, only the
// listed agencies are restricted, so the tests of other processes are not affected, and
// the tests that turn it on take turns.
#pragma once

#include <unistd.h>

#include <array>
#include <atomic>
#include <random>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <boost/json.hpp>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "base/KaScrambler.h"
#include "base/KaUtils.h"
#include "host/uConfigLocal.h"
#include "host/uSMContainer.h"
#include "host/uSMPrincipal.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "support/HostTestServer.h"
#include "support/RpcClient.h"
#include "support/TestDb.h"

namespace logintest {

namespace json = boost::json;
using velumar::test::RpcClient;
using velumar::test::RpcError;

inline const std::string& PastaInstancia() {
    static const std::string pasta = velumar::test::CriarPastaInstancia("login");
    return pasta;
}

// A short text no other test process uses (codes are at most 10 characters).
// Test cases run as parallel processes on one database: a start drawn at random per
// process keeps two processes started in the same millisecond from making the same login.
inline std::string Unico(const std::string& prefixo) {
    static const long long inicio = static_cast<long long>(std::random_device{}() % 100000000u);
    static std::atomic<long long> n{0};
    return prefixo + std::to_string((inicio + n++) % 100000000LL);
}

inline std::string Sha256Hex(const std::string& s) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int len = 0;
    EVP_Digest(s.data(), s.size(), md.data(), &len, EVP_sha256(), nullptr);
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        static const char* const hex = "0123456789abcdef";
        out += hex[md[i] >> 4];
        out += hex[md[i] & 0x0F];
    }
    return out;
}

using velumar::test::PacoteDe;

struct RespostaLogin {
    bool Ok = false;
    std::string Msg;
    json::value Sessao;
};

struct Agencia {
    int32_t Id = 0;
    std::string Codigo;
};

struct Usuario {
    int32_t Id = 0;
    int32_t PessoaId = 0;
    int32_t FuncionarioId = 0;
    int32_t PerfilId = 0;
    std::string Login;
    std::string Senha;
    std::string CodigoSAT;
};

class LoginTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        PastaInstancia();
        auto db = velumar::test::OpenTestDb();
        db->ExecSQL(
            "INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('HabilitarLoginPorTerminal', 'N'), "
            "('PrazoLimiteEmDiasParaAcessoTerceiroVencido', '0'), ('TempoVencSenha', '90'), "
            "('TempoVencSenhaTerceiros', '0'), ('HabilitaSeccionamentoRestrito', 'N'), "
            "('HabilitaLogAtualizacaoTerminal', 'S')");
        db->ExecSQL("INSERT IGNORE INTO VRK.Uf (Sigla, Nome) VALUES ('LG', 'Estado dos testes de login')");
    }

    void SetUp() override {
        PastaInstancia();
        db = velumar::test::OpenTestDb();
        Servidor = velumar::test::IniciarServidorTeste();
        ASSERT_TRUE(Servidor->Iniciado());
        const int32_t uf = Inteiro("SELECT Id FROM VRK.Uf WHERE Sigla = 'LG'");
        db->ExecSQL("INSERT INTO VRK.Localidade (Nome, Uf_Id, CodigoIBGE) VALUES ('Cidade do login', " +
                    std::to_string(uf) + ", 3550308)");
        LocalidadeId = int32_t(db->LastInsertId());
    }

    void TearDown() override {
        Clientes.clear();
        Servidor.reset();
        restrito_.reset();
    }

    int32_t Inteiro(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        return q.RecordCount() == 0 ? 0 : q.Fields(0).AsInteger();
    }
    std::string Texto(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        return q.RecordCount() == 0 || q.Fields(0).IsNull() ? std::string("<null>") : q.Fields(0).AsString();
    }
    int32_t Inserir(const std::string& sql) {
        db->ExecSQL(sql);
        return int32_t(db->LastInsertId());
    }
    static std::string Q(const std::string& s) { return "'" + s + "'"; }

    // An agency of this test with an active status row (unless told otherwise).
    Agencia NovaAgencia(const std::string& tipo = {}, bool comSituacao = true) {
        Agencia a;
        a.Codigo = Unico("L");
        a.Id = Inserir("INSERT INTO VRK.Seccionamento (Codigo, Nome, Localidade_Id, Tipo, CodigoLojaTEF) VALUES (" +
                       Q(a.Codigo) + ", 'Agência de teste', " + std::to_string(LocalidadeId) + ", " +
                       (tipo.empty() ? std::string("NULL") : Q(tipo)) + ", 'TEF9')");
        if (comSituacao)
            db->ExecSQL("INSERT INTO VRK.SeccionamentoSituacao (Seccionamento_Id, Situacao) VALUES (" +
                        std::to_string(a.Id) + ", 'Ativa')");
        return a;
    }

    // A user of the agency with profile and employee; the password never expires unless
    // `naoExpirar` is false.
    Usuario NovoUsuario(const Agencia& a, bool naoExpirar = true, bool ativo = true) {
        Usuario u;
        u.Login = Unico("op");
        u.Senha = "S3nh@-" + u.Login;
        u.CodigoSAT = Unico("S");
        u.PessoaId = Inserir("INSERT INTO VRK.Pessoa (Nome, NomeUsual) VALUES ('Operadora Teste', 'Opera')");
        u.FuncionarioId = Inserir("INSERT INTO VRK.PessoaFuncionario (Pessoa_Id, Codigo, CodigoSAT, TipoRMD, Ativo) VALUES (" +
                                  std::to_string(u.PessoaId) + ", '77', " + Q(u.CodigoSAT) + ", '01', 1)");
        u.PerfilId = Inserir("INSERT INTO VRK.Usuarios (Nome, Tipo) VALUES ('Perfil de teste', 'P')");
        u.Id = Inserir(
            "INSERT INTO VRK.Usuarios (Login, Senha, Nome, Email, Tipo, Ativo, NaoExpirarSenha, Seccionamento_Id, "
            "Perfil, Pessoa_Id_Funcionario) VALUES (" +
            Q(u.Login) + ", " + Q(CodificarSenha(u.Senha)) + ", 'Operadora Teste', 'op@teste.com.br', 'U', " +
            (ativo ? "1" : "0") + ", " + (naoExpirar ? "1" : "0") + ", " + std::to_string(a.Id) + ", " +
            std::to_string(u.PerfilId) + ", " + std::to_string(u.PessoaId) + ")");
        return u;
    }

    RpcClient& NovoCliente(const std::string& ip = "10.1.2.3") {
        Clientes.push_back(velumar::test::ConectarCliente(
            *Servidor, {{"DSEstacao", "CAIXA-TESTE"}, {"DSAuthenticationUser", "0"}, {"DSVersao", "3.0.0.1"},
                        {"DSIp", ip}, {"DSVersaoSO", "Windows 10"}}));
        return *Clientes.back();
    }

    static RespostaLogin Logar(RpcClient& c, const std::string& login, const std::string& senha,
                               const std::string& terminal, const std::string& hd) {
        auto r = c.Call("TSMPrincipal", "VerificaLoginTerminalSeccionamento",
                        json::array{login.c_str(), senha.c_str(), "3.0.0.1", terminal.c_str(), hd.c_str(), nullptr});
        RespostaLogin l;
        l.Ok = r.Result.as_bool();
        l.Msg = std::string(r.Out.at(0).as_string());
        l.Sessao = r.Out.at(1);
        return l;
    }

    // A client whose session carries a principal of the agency, as a login would: a new
    // user of it, holding the user administration permission (the back office) when
    // told, at the given terminal (0: none).
    RpcClient& ClienteLogado(const Agencia& a, bool administrador, int32_t terminal = 0) {
        const Usuario u = NovoUsuario(a);
        if (administrador)
            db->ExecSQL("INSERT INTO VRK.Permissoes (IdUser, Modulo, ObjName, Bloqueio) VALUES (" +
                        std::to_string(u.Id) + ", 'ZUVIVO', 'actAdministrarUsuarios', 0)");
        RpcClient& c = NovoCliente();
        platform::rpc::Principal p;
        p.Usuario_Id = u.Id;
        p.Usuario_Login = u.Login;
        p.Seccionamento_Id = a.Id;
        p.Seccionamento_Codigo = a.Codigo;
        p.Terminal_Id = terminal;
        EXPECT_TRUE(velumar::test::VincularPrincipal(*Servidor, c, p));
        UltimoUsuarioLogado = u.Id;
        return c;
    }
    int32_t UltimoUsuarioLogado = 0;

    // Registers the terminal (fourth generation) and gives its id.
    int32_t RegistrarTerminal(RpcClient& c, const Agencia& a, const std::string& terminal, const std::string& hd) {
        auto r = c.Call("TSMPrincipal", "RegistrarTerminal_v4",
                        json::array{a.Id, terminal.c_str(), hd.c_str(), "3.0.0.1", 4});
        EXPECT_EQ(r.Result, json::value(true));
        return Inteiro("SELECT Id FROM VRK.SeccionamentoPdv WHERE Seccionamento_Id = " + std::to_string(a.Id) +
                       " AND Terminal = " + Q(terminal));
    }

    // Lists the agency for HabilitaSeccionamentoRestrito and turns the parameter on until
    // the test ends, so the agency's terminals need a status.
    void Restringir(const Agencia& a) {
        if (!restrito_) {
            restrito_ = std::make_unique<velumar::test::ParametrosRestaurados>("velumar_login_seccionamento_restrito");
            restrito_->Definir("HabilitaSeccionamentoRestrito", "S");
        }
        db->ExecSQL(
            "INSERT INTO VRK.ParametroSeccionamento (Parametro_Id, Seccionamento_Id) SELECT Id, " +
            std::to_string(a.Id) + " FROM VRK.Parametro WHERE Nome = 'HabilitaSeccionamentoRestrito'");
    }

    // A status row sealed as the back-office tools seal it, with `constante`.
    void InserirSituacao(int32_t terminal, int32_t usuario, const std::string& situacao, const std::string& dataHora,
                         const std::string& constante) {
        std::string quando = dataHora;  // "yyyy-mm-dd hh:mm:ss.zzz"
        std::string juntado = quando;
        juntado[19] = ':';
        const std::string selo = Sha256Hex(std::to_string(terminal) + "|" + situacao + "|" + std::to_string(usuario) +
                                           "|" + juntado + "|" + constante);
        db->ExecSQL(
            "INSERT INTO VRK.SeccionamentoPdvSituacao (SeccionamentoPdv_Id, Usuario_Id, Situacao, ChaveSistema, "
            "DataHoraRegistro) VALUES (" +
            std::to_string(terminal) + ", " + std::to_string(usuario) + ", " + Q(situacao) + ", " + Q(selo) + ", " +
            Q(quando) + ")");
    }

    std::unique_ptr<platform::Connection> db;
    std::unique_ptr<TVelumarServidor> Servidor;
    std::vector<std::unique_ptr<RpcClient>> Clientes;
    int32_t LocalidadeId = 0;

private:
    std::unique_ptr<velumar::test::ParametrosRestaurados> restrito_;
};

}  // namespace logintest
