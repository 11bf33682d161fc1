// A writer's statement names the checks that guard its writes; a test run records each
// call that wrote without one of them having run, and scripts/escritas fails on it. The
// module below writes (a statement text handed to the recorder, as a connection does) and
// runs the checks its arguments ask for, under statements of every shape.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Dispatcher.h"
#include "platform/rpc/Module.h"
#include "platform/rpc/Registry.h"

namespace {

using namespace platform::rpc;
namespace escritas = platform::escritas;

class TSMEscritasVerificadas : public ServerModule {
public:
    // Runs the checks of `verificadas` (rule::Kind flags), then writes when asked.
    void Gravar(int32_t verificadas, bool escreve) {
        if (verificadas != 0) escritas::Verificado(static_cast<unsigned>(verificadas));
        if (escreve) escritas::Enviado("UPDATE EscritasVerificadasLinha SET Valor = 1 WHERE Id = 7");
    }
    // Writes first and checks after, in the same call.
    void GravarAntes(int32_t verificadas) {
        escritas::Enviado("INSERT INTO EscritasVerificadasLinha (Id) VALUES (8)");
        escritas::Verificado(static_cast<unsigned>(verificadas));
    }
    // Writes without a check, then is refused.
    void GravarERecusar(int32_t) {
        escritas::Enviado("DELETE FROM EscritasVerificadasLinha WHERE Id = 9");
        throw platform::Exception("Recusado.");
    }
    static void Publish(MethodTable<TSMEscritasVerificadas>& t) {
        t.Publish("Dono", &TSMEscritasVerificadas::Gravar, {"verificadas", "escreve"})
            .Writes(rule::Owner, "the row is the principal's");
        t.Publish("DonoEstado", &TSMEscritasVerificadas::Gravar, {"verificadas", "escreve"})
            .Writes(rule::Owner | rule::State, "the row is the principal's and still open");
        t.Publish("Permissao", &TSMEscritasVerificadas::Gravar, {"verificadas", "escreve"})
            .Writes(rule::Permission, "only the back office");
        t.Publish("Web", &TSMEscritasVerificadas::Gravar, {"verificadas", "escreve"})
            .Writes(rule::TrustedWeb, "the web platform only");
        t.Publish("DonoDepois", &TSMEscritasVerificadas::GravarAntes, {"verificadas"})
            .Writes(rule::Owner, "the row is the principal's");
        t.Publish("DonoRecusado", &TSMEscritasVerificadas::GravarERecusar, {"verificadas"})
            .Writes(rule::Owner, "the row is the principal's");
    }
};

// What scripts/escritas verificar answers on a folder holding the given recorded lines.
struct Veredito {
    int saida = 0;
    std::string mensagem;
};

Veredito Verificar(const std::vector<std::string>& linhas) {
    const std::filesystem::path pasta =
        std::filesystem::temp_directory_path() / ("escritas-verificadas-" + std::to_string(::getpid()));
    std::filesystem::remove_all(pasta);
    std::filesystem::create_directories(pasta);
    {
        std::ofstream out(pasta / "escritas-1.tsv");
        for (const std::string& l : linhas) out << l << '\n';
    }
    const std::string comando = std::string(VELUMAR_SCRIPTS_DIR) + "/escritas verificar " + pasta.string() + " 2>" +
                                (pasta / "erro.txt").string();
    const int status = std::system(comando.c_str());
    Veredito v;
    v.saida = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream erro(pasta / "erro.txt");
    std::stringstream texto;
    texto << erro.rdbuf();
    v.mensagem = texto.str();
    std::filesystem::remove_all(pasta);
    return v;
}

// The lines this process recorded for one class.
std::vector<std::string> LinhasDe(const std::string& classe) {
    std::vector<std::string> out;
    for (const std::string& l : escritas::Registradas())
        if (l.starts_with(classe + ".")) out.push_back(l);
    return out;
}

TEST(EscritasVerificadas, AWriterFailsTheRunWhenACheckItStatesDidNotRunOnAWritingCall) {
    // Recording is on under scripts/test (VELUMAR_COLUNAS_LIDAS), as for every program.
    if (!escritas::Ativo()) GTEST_SKIP() << "VELUMAR_COLUNAS_LIDAS não definido: as escritas não são gravadas";
    const unsigned dono = rule::Owner, estado = rule::State, permissao = rule::Permission;
    struct Caso {
        const char* metodo;
        std::vector<json::array> chamadas;  // every call of the method in the run
        const char* falta;                  // the kinds reported, "" for none
        bool recusada = false;              // the calls end in an error
    };
    const Caso casos[] = {
        {"Dono", {{dono, true}}, ""},
        {"Dono", {{0, true}}, "owner"},
        // One call that checked does not cover another that did not.
        {"Dono", {{dono, true}, {0, true}}, "owner"},
        // A call that checked nothing and wrote nothing is no fault.
        {"Dono", {{0, false}}, ""},
        // Every stated kind, not one of them.
        {"DonoEstado", {{dono, true}}, "state"},
        {"DonoEstado", {{dono | estado, true}}, ""},
        {"DonoEstado", {{0, true}}, "owner,state"},
        // A check of another kind does not stand for the stated one.
        {"Permissao", {{dono, true}}, "permission"},
        {"Permissao", {{permissao, true}}, ""},
        // Nothing runs for the trusted web platform or for none.
        {"Web", {{0, true}}, ""},
        // The check counts over the whole call.
        {"DonoDepois", {{dono}}, ""},
        {"DonoDepois", {{0}}, "owner"},
        // A call ended by an error rolls its writer's transaction back: left out.
        {"DonoRecusado", {{0}}, "", true},
    };
    Registry registry;
    registry.SetLoginRequired(false);
    for (size_t i = 0; i < std::size(casos); ++i)
        registry.Register<TSMEscritasVerificadas>("DSCEscritasVerificadas" + std::to_string(i),
                                                  "TSMEscritasVerificadas" + std::to_string(i));
    Dispatcher dispatcher(registry);
    // A web caller, which the owner checks let through: their marks count all the same.
    auto web = std::make_shared<Session>("ev-w", TransportKind::Http, nullptr);
    RequestContext ctx;
    for (size_t i = 0; i < std::size(casos); ++i) {
        const Caso& c = casos[i];
        const std::string classe = "TSMEscritasVerificadas" + std::to_string(i);
        SCOPED_TRACE(classe + "." + c.metodo);
        for (const json::array& a : c.chamadas)
            ASSERT_EQ(dispatcher.Invoke(*web, ctx, classe, c.metodo, a).ok, !c.recusada);
        const Veredito v = Verificar(LinhasDe(classe));
        escritas::Descartar(classe);
        if (*c.falta == '\0') {
            EXPECT_EQ(v.saida, 0) << v.mensagem;
            continue;
        }
        EXPECT_EQ(v.saida, 1);
        EXPECT_NE(v.mensagem.find(classe + "." + c.metodo + ": "), std::string::npos) << v.mensagem;
        EXPECT_NE(v.mensagem.find(std::string("sem a verificação ") + c.falta + " (regra: "), std::string::npos)
            << v.mensagem;
    }
}

}  // namespace
