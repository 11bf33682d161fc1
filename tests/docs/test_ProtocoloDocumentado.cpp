// The examples of docs/protocol.md, run against the service object with the demo data, as
// `scripts/run` serves it: every `tcp` block is a conversation on a fresh connection
// (frames sent, replies compared, length prefixes checked), every `http` block a request
// and its answer, every `console` block curl lines and what they print, and the `python`
// block a whole client whose output is the `text` block after it. In an expected answer
// "..." stands for any run of characters and the JSON string "..." for any value; the
// ports and the web credentials of the examples are replaced by the test server's.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "ExemplosDocumento.h"
#include "host/uSMContainer.h"
#include "support/HostTestServer.h"
#include "support/RpcClient.h"
#include "support/TestDb.h"

// Replays each documented example as real traffic and checks what comes back. Blocos reads the
// document afresh, each test picks its blocks by tag and parses that tag's own layout, and ports
// and credentials are swapped just before sending. Answers end in CasaJson or Casa, so the
// wildcards work alike in each form. The tests share the fixture's server, web account and scratch
// folder, while each connection is opened per example.
extern char** environ;

namespace {

namespace json = boost::json;
namespace beast = boost::beast;
namespace http = beast::http;

// What the examples assume: scripts/run's ports and the demo web credentials.
constexpr const char* kPortaHttpExemplo = "1514";
constexpr const char* kCredencialExemplo = "velumarweb:troque-esta-senha";

using docs::Bloco;
using docs::Casa;
using docs::CasaJson;
using docs::LerArquivo;
using docs::Linhas;
using docs::Trocar;

std::vector<Bloco> Blocos() { return docs::Blocos("protocol.md"); }

// Copies the matching blocks in document order. The result is empty when no block has the tag,
// which the callers assert against so that a renamed tag cannot make a test pass with nothing run.
std::vector<Bloco> BlocosDoTipo(const std::string& tipo) {
    std::vector<Bloco> r;
    for (auto& b : Blocos())
        if (b.Tipo == tipo) r.push_back(b);
    return r;
}

// An expected body: compared as JSON when it is JSON, else as text.
void ConferirCorpo(const std::string& esperado, const std::string& real) {
    // The error-code overload keeps a non-JSON expectation from throwing: a bare ... or an empty
    // body fails to parse and falls through to the text comparison.
    boost::system::error_code ec;
    json::value e = json::parse(esperado, ec);
    if (!ec) {
        json::value r = json::parse(real, ec);
        // A fatal assertion here leaves only this helper; the calling loop goes on with its next
        // example.
        ASSERT_FALSE(ec) << "resposta não é JSON: " << real;
        EXPECT_TRUE(CasaJson(e, r)) << "esperado: " << esperado << "\nrecebido: " << real;
    } else {
        EXPECT_TRUE(Casa(esperado, real)) << "esperado: " << esperado << "\nrecebido: " << real;
    }
}

// Expected bodies are rebuilt with a newline after every line, so "{}\n" has to become "{}" before
// it can equal a body sent without one.
std::string SemFimDeLinha(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// Codigo stays -1 when the program could not be started or was ended by a signal, so a check for 0
// covers those cases too.
struct Execucao {
    int Codigo = -1;
    std::string Saida, Erro;
};

// Runs a program found on PATH, with these arguments and no shell.
Execucao Executar(std::vector<std::string> args, const std::string& pasta) {
    // The names are appended directly, so pasta must end with its separator.
    const std::string saida = pasta + "saida.txt", erro = pasta + "erro.txt";
    std::vector<char*> argv;
    // argv holds pointers into the strings of args, which must therefore stay unchanged until the
    // spawn; the null pointer ends the list, as exec requires.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Both streams go to files instead of pipes, so a child that prints a lot cannot block on a
    // full pipe while the parent waits. O_TRUNC drops the output of the previous command, which
    // used the same names.
    posix_spawn_file_actions_addopen(&fa, 1, saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, erro.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    Execucao r;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        // The files are complete only once the child has ended, so this wait has to come before
        // they are read.
        waitpid(pid, &status, 0);
        r.Codigo = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    r.Saida = LerArquivo(saida);
    r.Erro = LerArquivo(erro);
    return r;
}

// Lets a test skip, not fail, on a machine without the program. An unset PATH counts as not found,
// and empty entries are passed over.
bool NoPath(const std::string& programa) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::istringstream in(path);
    for (std::string d; std::getline(in, d, ':');)
        if (!d.empty() && ::access((d + "/" + programa).c_str(), X_OK) == 0) return true;
    return false;
}

class ProtocoloDocumentado : public docs::ServidorDoDocumento {
protected:
    void SetUp() override {
        ASSERT_TRUE(servidor->Iniciado());
        // The examples' refused login counts failures for its login name; earlier runs must
        // not have locked it.
        db->ExecSQL("DELETE FROM VRK.LoginTentativa WHERE Chave = 'ninguem'");
    }

    static std::string PortaTcp() { return std::to_string(servidor->PortaTCPEscuta()); }
    static std::string PortaHttp() { return std::to_string(servidor->PortaHTTPEscuta()); }
    static std::string Credencial() { return web.Usuario + ":" + web.Senha; }
};

// "00 00 00 7C " at the start of a frame line: the length it announces, or -1.
long Prefixo(std::string& linha) {
    // The line must open with four two-character groups, each followed by a space, hence the fixed
    // positions 2, 5, 8 and 11. Anything else returns before the line is touched, so a frame
    // written without a prefix keeps its whole text.
    if (linha.size() < 12 || linha[2] != ' ' || linha[5] != ' ' || linha[8] != ' ' || linha[11] != ' ') return -1;
    std::string hex = linha.substr(0, 2) + linha.substr(3, 2) + linha.substr(6, 2) + linha.substr(9, 2);
    if (hex.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) return -1;
    linha = linha.substr(12);
    // For "00 00 00 7C " the joined digits are 0000007C, which gives 124.
    return std::stol(hex, nullptr, 16);
}

// Tamanho is -1 for a frame whose line announces no length, and the length checks are then
// skipped.
struct Quadro {
    char Lado;  // 'C' sent by the client, 'S' answered by the server, 'F' the server closes
    std::string Json;
    long Tamanho = -1;
};

// Splits a conversation into frames, joining indented lines to the frame above without their
// indentation. Thus {"a": followed by an indented "bc"} becomes one body of 10 bytes, which is
// what a prefix of 00 00 00 0A must count.
std::vector<Quadro> Conversa(const std::string& texto) {
    std::vector<Quadro> r;
    for (const std::string& linha : Linhas(texto)) {
        if (linha.empty()) continue;
        if (linha.rfind("# (the server closes the connection)", 0) == 0) {
            r.push_back({'F', {}, -1});
        } else if (linha.rfind("C: ", 0) == 0 || linha.rfind("S: ", 0) == 0) {
            std::string resto = linha.substr(3);
            // Prefixo also cuts the prefix off resto, so it must run before resto is stored as the
            // frame's JSON.
            long n = Prefixo(resto);
            r.push_back({linha[0], resto, n});
        } else if (linha[0] == ' ' && !r.empty()) {
            r.back().Json += linha.substr(linha.find_first_not_of(' '));
        } else {
            ADD_FAILURE() << "linha fora da forma C:/S: " << linha;
        }
    }
    return r;
}

TEST_F(ProtocoloDocumentado, ConversasTcpDoDocumento) {
    const auto blocos = BlocosDoTipo("tcp");
    ASSERT_FALSE(blocos.empty()) << "nenhum exemplo tcp em docs/protocol.md";
    for (const Bloco& b : blocos) {
        SCOPED_TRACE("docs/protocol.md:" + std::to_string(b.Linha));
        velumar::test::RpcClient cliente;
        cliente.Open("127.0.0.1", servidor->PortaTCPEscuta());
        for (const Quadro& q : Conversa(b.Texto)) {
            SCOPED_TRACE(std::string(1, q.Lado) + ": " + q.Json);
            if (q.Lado == 'F') {
                EXPECT_TRUE(cliente.ServerClosed());
                continue;
            }
            // A body with "..." is shorter or longer than the real one, so its announced length
            // cannot be checked against the example's own text.
            if (q.Tamanho >= 0 && q.Json.find("...") == std::string::npos) {
                EXPECT_EQ(q.Tamanho, long(q.Json.size())) << "prefixo do exemplo não confere com o corpo";
            }
            if (q.Lado == 'C') {
                const uint32_t n = uint32_t(q.Json.size());
                // The length goes out in four bytes, highest first: 300 is sent as 00 00 01 2C. It
                // is computed from the body, not taken from the example, and SendRaw sends the
                // documented text exactly as written.
                std::string bytes{char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
                cliente.SendRaw(bytes + q.Json);
                continue;
            }
            const json::value real = cliente.ReadFrame();
            boost::system::error_code ec;
            const json::value esperado = json::parse(q.Json, ec);
            ASSERT_FALSE(ec) << "exemplo não é JSON";
            EXPECT_TRUE(CasaJson(esperado, real)) << "recebido: " << json::serialize(real);
            // Unlike the check above, this one also covers answers with "...": the received value,
            // serialized again without spaces, must have the announced length, so a documented
            // reply with a prefix needs values of constant width.
            if (q.Tamanho >= 0) {
                EXPECT_EQ(q.Tamanho, long(json::serialize(real).size()));
            }
        }
        cliente.Close();
    }
}

TEST_F(ProtocoloDocumentado, RequisicoesHttpDoDocumento) {
    const auto blocos = BlocosDoTipo("http");
    ASSERT_FALSE(blocos.empty()) << "nenhum exemplo http em docs/protocol.md";
    velumar::test::TravaParametrosWeb trava;
    const std::string demo = velumar::test::BasicAuth("velumarweb", "troque-esta-senha");
    for (const Bloco& b : blocos) {
        SCOPED_TRACE("docs/protocol.md:" + std::to_string(b.Linha));
        const auto linhas = Linhas(b.Texto);
        // One cursor walks the whole block, each loop stopping where the next part begins, so the
        // order of these loops is the layout an example must follow.
        size_t i = 0;
        // Request line, headers, a blank line, the body up to the answer's status line.
        std::istringstream primeira(linhas.at(i++));
        std::string metodo, alvo, versao;
        primeira >> metodo >> alvo >> versao;
        http::request<http::string_body> req{http::string_to_verb(metodo), alvo, 11};
        for (; i < linhas.size() && !linhas[i].empty(); ++i) {
            const auto dp = linhas[i].find(": ");
            std::string nome = linhas[i].substr(0, dp), valor = linhas[i].substr(dp + 2);
            if (nome == "Host") Trocar(valor, kPortaHttpExemplo, PortaHttp());
            // Only the exact demo header is replaced; an example showing other credentials sends
            // them as written, so its refusal is still exercised.
            if (nome == "Authorization" && valor == demo) valor = velumar::test::BasicAuth(web.Usuario, web.Senha);
            req.set(nome, valor);
        }
        std::string corpo;
        // The first step skips the blank line after the headers. Blank lines inside the body are
        // kept, since only a status line ends it.
        for (++i; i < linhas.size() && linhas[i].rfind("HTTP/1.1 ", 0) != 0; ++i) corpo += linhas[i] + "\n";
        req.body() = SemFimDeLinha(corpo);
        // Sets Content-Length from the final body, replacing the documented value, so it must come
        // after the body is assigned.
        req.prepare_payload();
        ASSERT_LT(i, linhas.size()) << "exemplo sem resposta";
        const std::string status = linhas[i++];
        std::vector<std::pair<std::string, std::string>> cabecalhos;
        for (; i < linhas.size() && !linhas[i].empty(); ++i) {
            const auto dp = linhas[i].find(": ");
            cabecalhos.emplace_back(linhas[i].substr(0, dp), linhas[i].substr(dp + 2));
        }
        std::string esperado;
        for (++i; i < linhas.size(); ++i) esperado += linhas[i] + "\n";

        boost::asio::io_context ioc;
        beast::tcp_stream stream(ioc);
        stream.connect({boost::asio::ip::make_address("127.0.0.1"), servidor->PortaHTTPEscuta()});
        http::write(stream, req);
        beast::flat_buffer buffer;
        http::response<http::string_body> res;
        http::read(stream, buffer, res);
        EXPECT_EQ(status, "HTTP/1.1 " + std::to_string(res.result_int()) + " " + std::string(res.reason()));
        // Only the headers the example shows are compared; extra ones in the answer do not fail
        // it.
        for (const auto& [nome, valor] : cabecalhos)
            EXPECT_TRUE(Casa(valor, std::string(res[nome]))) << nome << ": " << res[nome];
        ConferirCorpo(SemFimDeLinha(esperado), res.body());
    }
}

TEST_F(ProtocoloDocumentado, LinhasDeCurlDoDocumento) {
    const auto blocos = BlocosDoTipo("console");
    ASSERT_FALSE(blocos.empty()) << "nenhum exemplo console em docs/protocol.md";
    if (!NoPath("curl")) GTEST_SKIP() << "curl não instalado: as linhas de curl do documento não foram executadas";
    velumar::test::TravaParametrosWeb trava;
    for (const Bloco& b : blocos) {
        SCOPED_TRACE("docs/protocol.md:" + std::to_string(b.Linha));
        std::vector<std::pair<std::string, std::string>> comandos;  // command, its output
        for (const std::string& linha : Linhas(b.Texto)) {
            // A "$ " line opens a command and the lines below it are its expected output; text
            // before the first command is dropped.
            if (linha.rfind("$ ", 0) == 0) comandos.emplace_back(linha.substr(2), "");
            else if (!comandos.empty()) comandos.back().second += linha + "\n";
        }
        ASSERT_FALSE(comandos.empty());
        for (auto& [comando, esperado] : comandos) {
            SCOPED_TRACE(comando);
            std::vector<std::string> args;
            std::istringstream in(comando);
            // Arguments are split at whitespace with no shell quoting, so a documented curl line
            // cannot hold a quoted argument with spaces. The credentials are replaced only when
            // they are an argument of their own.
            for (std::string a; in >> a;) {
                if (a == kCredencialExemplo) a = Credencial();
                Trocar(a, std::string("127.0.0.1:") + kPortaHttpExemplo, "127.0.0.1:" + PortaHttp());
                args.push_back(a);
            }
            // Checked before anything is started, so a console block can run no program but curl.
            ASSERT_EQ(args.at(0), "curl");
            Execucao r = Executar(args, pasta);
            // Without its fail option curl exits with 0 on an HTTP error status too, so a
            // documented refusal still reaches the body comparison.
            ASSERT_EQ(r.Codigo, 0) << r.Erro;
            ConferirCorpo(SemFimDeLinha(esperado), SemFimDeLinha(r.Saida));
        }
    }
}

TEST_F(ProtocoloDocumentado, ClientePythonDoDocumento) {
    const auto blocos = Blocos();
    size_t i = 0;
    while (i < blocos.size() && blocos[i].Tipo != "python") ++i;
    // With no python block i equals the size, and with one in last place i + 1 does; both fail
    // here, before blocos[i + 1] is read.
    ASSERT_LT(i + 1, blocos.size()) << "exemplo python, seguido do que imprime, ausente de docs/protocol.md";
    ASSERT_EQ(blocos[i + 1].Tipo, "text") << "o exemplo python deve ser seguido do que imprime";
    if (!NoPath("python3")) GTEST_SKIP() << "python3 não instalado: o cliente do documento não foi executado";
    SCOPED_TRACE("docs/protocol.md:" + std::to_string(blocos[i].Linha));
    const std::string programa = pasta + "cliente.py";
    {
        // The inner scope closes the file, and so flushes it, before python3 opens it.
        std::ofstream out(programa, std::ios::binary | std::ios::trunc);
        out << blocos[i].Texto;
    }
    Execucao r = Executar({"python3", programa, "127.0.0.1", PortaTcp()}, pasta);
    ASSERT_EQ(r.Codigo, 0) << r.Erro;
    const auto esperadas = Linhas(blocos[i + 1].Texto);
    const auto reais = Linhas(r.Saida);
    // Fatal because the loop below indexes both lists with one counter; its own checks are not, so
    // every differing line is reported.
    ASSERT_EQ(esperadas.size(), reais.size()) << r.Saida;
    for (size_t k = 0; k < esperadas.size(); ++k) EXPECT_TRUE(Casa(esperadas[k], reais[k])) << reais[k];
}

}  // namespace
