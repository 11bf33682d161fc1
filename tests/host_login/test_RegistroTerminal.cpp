// A terminal registered before login cannot take over another's authorised row: a
// registration under a known computer name with a different disk serial is refused
// before login; an administrator's is logged and leaves the row waiting for the
// back-office's approval (a sealed "Pendente" status), while the same serial changes
// nothing and an approved replacement logs in again. The
// terminal id a client connects with must be digits.
#include <filesystem>
#include <functional>
#include <unistd.h>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "LoginTeste.h"

namespace logintest {
namespace {

class RegistroTerminal : public LoginTest {
protected:
    std::string LogDoServico() {
        std::string tudo;
        const auto pasta = std::filesystem::path(PastaInstancia()) / "Log";
        std::error_code ec;
        if (!std::filesystem::exists(pasta, ec)) return tudo;
        for (const auto& e : std::filesystem::recursive_directory_iterator(pasta, ec)) {
            if (!e.is_regular_file()) continue;
            std::ifstream f(e.path(), std::ios::binary);
            std::stringstream ss;
            ss << f.rdbuf();
            tudo += ss.str();
        }
        return tudo;
    }

    // "Situacao/Usuario_Id" of the terminal's latest status row, and whether its seal is
    // the one the back-office's tools would compute.
    std::pair<std::string, bool> UltimaSituacao(int32_t terminal) {
        platform::Query q(db.get());
        q.Open("SELECT Situacao, Usuario_Id, ChaveSistema, DATE_FORMAT(DataHoraRegistro, '%Y-%m-%d %H:%i:%s:%f') "
               "FROM VRK.SeccionamentoPdvSituacao WHERE SeccionamentoPdv_Id = " + std::to_string(terminal) +
               " ORDER BY DataHoraRegistro DESC LIMIT 1");
        if (q.RecordCount() == 0) return {"(nenhuma)", false};
        std::string quando = q.Fields(3).AsString();
        quando.resize(quando.size() - 3);  // microseconds to milliseconds
        const std::string selo = Sha256Hex(std::to_string(terminal) + "|" + q.Fields(0).AsString() + "|" +
                                           q.Fields(1).AsString() + "|" + quando + "|" +
                                           TSMPrincipal::ConstanteChaveSistema());
        return {q.Fields(0).AsString() + "/" + q.Fields(1).AsString(), selo == q.Fields(2).AsString()};
    }
};

// New terminal rows are bounded before and at login: per client address and per hour in
// all (this instance's counts), and only for an agency that exists. Each refusal writes
// no row, a terminal already registered still answers, and a login under a new computer
// name takes a slot like a registration. Each client comes from a loopback address of
// its own, which stands for another machine.
TEST_F(RegistroTerminal, NovosTerminaisSaoLimitadosPorEnderecoEPorHora) {
    struct Limites {
        ~Limites() {
            ConfigLocal().Ini().WriteString("ConfigPadrao", "TerminaisNovosPorEnderecoHora", "1000000");
            ConfigLocal().Ini().WriteString("ConfigPadrao", "TerminaisNovosPorHora", "1000000");
        }
    } restaurar;
    ConfigLocal().Ini().WriteString("ConfigPadrao", "TerminaisNovosPorEnderecoHora", "2");
    const Agencia a = NovaAgencia();
    const Usuario u = NovoUsuario(a);
    // A loopback address this run's other tests do not use.
    const std::string base = "127.0." + std::to_string(2 + ::getpid() % 200) + ".";
    std::vector<std::unique_ptr<RpcClient>> clientes;
    auto cliente = [&](int n) -> RpcClient& {
        clientes.push_back(std::make_unique<RpcClient>());
        clientes.back()->Open("127.0.0.1", Servidor->PortaTCPEscuta(), base + std::to_string(n));
        clientes.back()->Connect({{"DSEstacao", "CAIXA-TESTE"}, {"DSAuthenticationUser", "0"},
                                  {"DSVersao", "3.0.0.1"}, {"DSIp", "10.1.2.3"}, {"DSVersaoSO", "Windows 10"}});
        return *clientes.back();
    };
    auto registrar = [&](RpcClient& c, int32_t agencia, const std::string& pc) {
        try {
            c.Call("TSMPrincipal", "RegistrarTerminal_v4", json::array{agencia, pc.c_str(), "HD-1", "3.0.0.1", 4});
            return std::string();
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
    };
    auto linhas = [&](const std::string& pc) {
        return Inteiro("SELECT COUNT(*) FROM VRK.SeccionamentoPdv WHERE Terminal = " + Q(pc));
    };
    const std::string porEndereco =
        "Registro de terminal: limite de 2 terminais novos por hora deste endereço atingido; tente mais tarde ou "
        "peça o cadastro do terminal à retaguarda.";
    RpcClient& maquina = cliente(10);
    const std::string pc1 = Unico("PC"), pc2 = Unico("PC"), pc3 = Unico("PC"), pc4 = Unico("PC");
    struct Caso {
        const char* nome;
        std::function<std::string()> chamada;
        std::string pc, erro;
        int linhas;
    };
    const std::vector<Caso> casos = {
        {"agência que não existe", [&] { return registrar(maquina, 2000000000, pc1); }, pc1,
         "Registro de terminal: seccionamento 2000000000 não cadastrado.", 0},
        {"primeiro terminal novo", [&] { return registrar(maquina, a.Id, pc1); }, pc1, "", 1},
        {"segundo terminal novo", [&] { return registrar(maquina, a.Id, pc2); }, pc2, "", 1},
        {"terceiro do mesmo endereço", [&] { return registrar(maquina, a.Id, pc3); }, pc3, porEndereco, 0},
        {"um já cadastrado segue respondendo", [&] { return registrar(maquina, a.Id, pc1); }, pc1, "", 1},
        {"login com nome novo do mesmo endereço",
         [&] {
             try {
                 Logar(maquina, u.Login, u.Senha, pc4, "HD-1");
                 return std::string();
             } catch (const velumar::test::RpcError& e) {
                 return e.Message;
             }
         },
         pc4, porEndereco, 0},
        {"outro endereço", [&] { return registrar(cliente(11), a.Id, pc3); }, pc3, "", 1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(c.chamada(), c.erro);
        EXPECT_EQ(linhas(c.pc), c.linhas);
    }
    // The instance's hourly total: already reached, a new address gets no new row either.
    ConfigLocal().Ini().WriteString("ConfigPadrao", "TerminaisNovosPorHora", "3");
    const std::string pc5 = Unico("PC");
    EXPECT_EQ(registrar(cliente(12), a.Id, pc5),
              "Registro de terminal: limite de 3 terminais novos por hora deste servidor atingido; tente mais tarde "
              "ou peça o cadastro do terminal à retaguarda.");
    EXPECT_EQ(linhas(pc5), 0);
}

TEST_F(RegistroTerminal, OutroDiscoNaoHerdaAAutorizacaoDoTerminal) {
    const Agencia a = NovaAgencia();
    Restringir(a);
    const Usuario u = NovoUsuario(a);
    const std::string naoHabilitado = "Atenção: Terminal não habilitado para acesso ao sistema.";

    struct Caso {
        std::string nome;
        std::function<json::value(RpcClient&, const std::string&, const std::string&)> registrar;
    };
    const std::vector<Caso> casos{
        {"terceira geração",
         [&](RpcClient& c, const std::string& pc, const std::string& hd) {
             return c.Call("TSMPrincipal", "RegistrarTerminal_v3", {a.Id, pc.c_str(), hd.c_str(), 2}).Result;
         }},
        {"quarta geração",
         [&](RpcClient& c, const std::string& pc, const std::string& hd) {
             return c.Call("TSMPrincipal", "RegistrarTerminal_v4", {a.Id, pc.c_str(), hd.c_str(), "3.0.0.1", 2}).Result;
         }},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        const std::string pc = Unico("PC");
        const std::string hdLegitimo = Unico("HD"), hdIntruso = Unico("HD");
        RpcClient& legitimo = NovoCliente();
        const int32_t id = RegistrarTerminal(legitimo, a, pc, hdLegitimo);
        InserirSituacao(id, u.Id, "Ativo", "2024-03-05 08:09:10.045", TSMPrincipal::ConstanteChaveSistema());
        ASSERT_TRUE(Logar(legitimo, u.Login, u.Senha, pc, hdLegitimo).Ok);

        // Registering the same serial again changes nothing.
        RpcClient& denovo = NovoCliente();
        EXPECT_EQ(k.registrar(denovo, pc, hdLegitimo), json::value(true));
        EXPECT_EQ(UltimaSituacao(id).first, "Ativo/" + std::to_string(u.Id));
        EXPECT_TRUE(Logar(denovo, u.Login, u.Senha, pc, hdLegitimo).Ok);

        // Another computer gives the name before its login: refused, the row keeps its
        // serial and its authorisation, and the legitimate terminal still logs in.
        RpcClient& intruso = NovoCliente("10.66.6.6");
        try {
            EXPECT_EQ(k.registrar(intruso, pc, hdIntruso), json::value(false));
        } catch (const RpcError& e) {
            EXPECT_EQ(e.Message,
                      "Registro de terminal: o terminal já está cadastrado com outro número de série; a troca do "
                      "número de série exige o login de um administrador.");
        }
        EXPECT_EQ(Texto("SELECT NumeroHD FROM VRK.SeccionamentoPdv WHERE Id = " + std::to_string(id)), hdLegitimo);
        EXPECT_EQ(UltimaSituacao(id).first, "Ativo/" + std::to_string(u.Id));
        EXPECT_TRUE(Logar(NovoCliente(), u.Login, u.Senha, pc, hdLegitimo).Ok);

        // A replaced disk, registered by an administrator: the row takes the serial, but
        // its authorisation is withdrawn by a sealed status and the change is logged.
        EXPECT_EQ(k.registrar(ClienteLogado(a, true), pc, hdIntruso), json::value(true));
        EXPECT_EQ(Texto("SELECT NumeroHD FROM VRK.SeccionamentoPdv WHERE Id = " + std::to_string(id)), hdIntruso);
        const auto [situacao, seloValido] = UltimaSituacao(id);
        EXPECT_EQ(situacao, "Pendente/" + std::to_string(UltimoUsuarioLogado));
        EXPECT_TRUE(seloValido);
        const RespostaLogin r = Logar(NovoCliente(), u.Login, u.Senha, pc, hdIntruso);
        EXPECT_FALSE(r.Ok);
        EXPECT_EQ(r.Msg.rfind(naoHabilitado, 0), 0u) << r.Msg;
        EXPECT_EQ(Logar(NovoCliente(), u.Login, u.Senha, pc, hdLegitimo).Msg.rfind(naoHabilitado, 0), 0u);
        EXPECT_NE(LogDoServico().find("trocado de \"" + hdLegitimo + "\" para \"" + hdIntruso + "\""), std::string::npos);

        // The back-office approves the new disk: the terminal logs in again.
        InserirSituacao(id, u.Id, "Ativo", "2099-01-01 00:00:00.000", TSMPrincipal::ConstanteChaveSistema());
        EXPECT_TRUE(Logar(NovoCliente(), u.Login, u.Senha, pc, hdIntruso).Ok);
    }
}

TEST_F(RegistroTerminal, TrocaDeSerieNoLogNaoForjaLinhas) {
    const Agencia a = NovaAgencia();
    RpcClient& c = NovoCliente();
    const std::string pc = Unico("PC");
    const std::string marca = Unico("Forjada");
    RegistrarTerminal(c, a, pc, "HD-1");
    RegistrarTerminal(ClienteLogado(a, true), a, pc, "HD-2\r\n" + marca);
    const std::string log = LogDoServico();
    EXPECT_NE(log.find("para \"HD-2\\r\\n" + marca + "\""), std::string::npos);
    EXPECT_EQ(log.find("\n" + marca), std::string::npos);
}

TEST_F(RegistroTerminal, IdDoTerminalNaConexaoSoComDigitos) {
    const std::string recusa = "Conexão não autorizada: DSAuthenticationUser deve conter apenas dígitos.";
    struct Caso {
        std::string usuario;
        bool aceito;
    } casos[] = {
        {"abc", false}, {"12a", false}, {"-5", false}, {"1 2", false}, {"99999999999", false}, {"2147483648", false},
        {"0x1F", false}, {"７", false}, {"42", true}, {" 0042 ", true}, {"", true},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE("\"" + k.usuario + "\"");
        RpcClient c;
        c.Open("127.0.0.1", Servidor->PortaTCPEscuta());
        std::string erro;
        try {
            c.Connect({{"DSEstacao", "CAIXA-TESTE"}, {"DSAuthenticationUser", k.usuario}, {"DSVersao", "3.0.0.1"},
                       {"DSIp", "10.1.2.3"}, {"DSVersaoSO", "Windows 10"}});
        } catch (const RpcError& e) {
            erro = e.Message;
        }
        EXPECT_EQ(erro, k.aceito ? "" : recusa);
        if (k.aceito) EXPECT_EQ(c.Call("TSMPrincipal", "Ativo").Result, json::value(true));
    }
}

}  // namespace
}  // namespace logintest
