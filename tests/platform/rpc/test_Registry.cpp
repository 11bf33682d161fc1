// Registry: which methods answer before login as the method tables declare them, the
// checked override tests and benchmarks use, declared providers, and the Markdown
// catalogue written from the tables.
#include <gtest/gtest.h>

#include <stdexcept>

#include "TestModule.h"
#include "platform/rpc/Registry.h"

using namespace platform::rpc;
using rpctest::FakeSource;
using rpctest::TSMTeste;

namespace {

class TSMAberto : public ServerModule {
public:
    std::string Versao() { return "2"; }
    bool Entrar(std::string usuario, std::string& pMensagem) { return !usuario.empty(); }
    int32_t Somar(int32_t a, int32_t b) { return a + b; }
    static void Publish(MethodTable<TSMAberto>& t) {
        t.PublishBeforeLogin("Versao", &TSMAberto::Versao)
            .PublishBeforeLogin("Entrar", &TSMAberto::Entrar, {"usuario", Out("pMensagem")})
            .Publish("Somar", &TSMAberto::Somar, {"a", "b"});
    }
};

class TSMSemLogin : public ServerModule {
public:
    bool Ativo() { return true; }
    static void Publish(MethodTable<TSMSemLogin>& t) { t.OpenBeforeLogin().Publish("Ativo", &TSMSemLogin::Ativo); }
};

// Providers: the first declares what it adds; the others add a name their Publish does
// not declare (absent, or declared with other letter case).
class TSMDeclara : public ServerModule {
public:
    void OnCreate() override { AddProvider("dspDeclarado", std::make_unique<FakeSource>()); }
    static void Publish(MethodTable<TSMDeclara>& t) { t.Provider("dspDeclarado"); }
};
class TSMEsquece : public ServerModule {
public:
    void OnCreate() override { AddProvider("dspEsquecido", std::make_unique<FakeSource>()); }
    static void Publish(MethodTable<TSMEsquece>&) {}
};
class TSMOutraGrafia : public ServerModule {
public:
    void OnCreate() override { AddProvider("DSPDeclarado", std::make_unique<FakeSource>()); }
    static void Publish(MethodTable<TSMOutraGrafia>& t) { t.Provider("dspDeclarado"); }
};

struct Tabelas : ::testing::Test {
    Registry registry;
    void SetUp() override {
        registry.Register<TSMAberto>("DSCAberto", "TSMAberto");
        registry.Register<TSMSemLogin>("DSCSemLogin", "TSMSemLogin");
        registry.Register<TSMTeste>("DSCTeste", "TSMTeste");
    }
};

}  // namespace

TEST_F(Tabelas, OnlyWhatThePublishDeclaresAnswersBeforeLogin) {
    struct Case {
        const char* cls;
        const char* method;
        bool open;
    };
    const Case cases[] = {
        {"TSMAberto", "Versao", true},
        {"tsmaberto", "ENTRAR", true},  // names in any case, as calls find them
        {"TSMAberto", "Somar", false},
        {"TSMAberto", "AS_GetRecords", false},
        {"TSMSemLogin", "Ativo", true},
        {"TSMSemLogin", "AS_GetProviderNames", true},  // the whole class, provider calls too
        {"TSMTeste", "Login", false},
        {"TSMNada", "Versao", false},
        {"TSMAberto", "Nada", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(registry.AllowedBeforeLogin(c.cls, c.method), c.open) << c.cls << "." << c.method;
}

TEST_F(Tabelas, OpeningMoreIsCheckedAgainstTheTables) {
    EXPECT_THROW(registry.AllowBeforeLogin("TSMNada"), std::logic_error);
    EXPECT_THROW(registry.AllowBeforeLogin("TSMTeste", "Logn"), std::logic_error);
    EXPECT_FALSE(registry.AllowedBeforeLogin("TSMTeste", "Soma"));

    registry.AllowBeforeLogin("TSMTeste", "login");
    EXPECT_TRUE(registry.AllowedBeforeLogin("TSMTeste", "Login"));
    EXPECT_FALSE(registry.AllowedBeforeLogin("TSMTeste", "Soma"));
    registry.AllowBeforeLogin("TSMAberto");
    EXPECT_TRUE(registry.AllowedBeforeLogin("TSMAberto", "Somar"));
    EXPECT_TRUE(registry.AllowedBeforeLogin("TSMAberto", "AS_ApplyUpdates"));
}

TEST(Provedores, AModuleAddsOnlyTheProvidersItsPublishDeclares) {
    auto ok = ServerModule::Create<TSMDeclara>();
    ASSERT_NE(ok->FindProvider("dspDeclarado"), nullptr);
    EXPECT_THROW(ServerModule::Create<TSMEsquece>(), std::logic_error);
    EXPECT_THROW(ServerModule::Create<TSMOutraGrafia>(), std::logic_error);

    Registry registry;
    registry.Register<TSMDeclara>("DSCDeclara", "TSMDeclara");
    EXPECT_EQ(registry.Find("TSMDeclara")->providers, std::vector<std::string>{"dspDeclarado"});
}

TEST_F(Tabelas, TheCatalogueListsEveryClassAndMethodAsPublished) {
    const std::string md = MethodCatalog(registry);
    const std::string rows[] = {
        "## TSMAberto\n\nRegistration name: `DSCAberto`.\n\nProviders: none.\n\n"
        "| Method | Parameters | Result | Before login |\n|---|---|---|---|\n"
        "| `Versao` | none | `string` | yes |\n"
        "| `Entrar` | in `usuario`: `string`; out `pMensagem`: `string` | `Boolean` | yes |\n"
        "| `Somar` | in `a`: `Integer`; in `b`: `Integer` | `Integer` | no |\n",
        "## TSMSemLogin\n\nRegistration name: `DSCSemLogin`.\n\nProviders: none.\n\n",
        "| `AS_GetProviderNames` | none | `Variant` | yes |\n\n## TSMTeste",
        "Registration name: `DSCTeste`.\n\nProviders: `dspTeste`.\n\n",
        "| `Dividir` | in `a`: `Int64`; in `b`: `Int64`; out `pQuociente`: `Int64`; var `pMensagem`: `string` "
        "| `Boolean` | no |\n",
        "| `Acumular` | in `valor`: `Integer`; var `pTotal`: `Integer` | none | no |\n",
        "| `Transformar` | in `o`: `uTeste.TObjetoTeste` | `uTeste.TObjetoTeste` | no |\n",
        "| `Proximo` | in `t`: `enum (ttPrimeiro, ttSegundo, ttTerceiro)` | "
        "`enum (ttPrimeiro, ttSegundo, ttTerceiro)` | no |\n",
        "| `AS_GetRecords` | in `ProviderName`: `string`; in `Count`: `Integer`; out `RecsOut`: `Integer`; "
        "in `Options`: `Integer`; in `CommandText`: `string`; var `Params`: `Variant`; var `OwnerData`: "
        "`Variant` | `Variant` | no |\n",
    };
    size_t from = 0;
    for (const auto& r : rows) {
        size_t at = md.find(r, from);
        ASSERT_NE(at, std::string::npos) << "sem (ou fora de ordem):\n" << r << "\nem:\n" << md;
        from = at + r.size();
    }
    EXPECT_EQ(md.find("Secreto"), std::string::npos);
}
