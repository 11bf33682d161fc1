// Registry: which methods answer before login as the method tables declare them, the
// checked override tests and benchmarks use, declared providers, the context a created
// module is handed, and the Markdown catalogue written from the tables.
#include <gtest/gtest.h>

#include <stdexcept>

#include "TestModule.h"
#include "platform/rpc/Registry.h"
#include "platform/rpc/Session.h"

using namespace platform::rpc;
using rpctest::FakeSource;
using rpctest::TSMTeste;

namespace {

// Covers the three states a published method can be in: open before login and reading, open before
// login and writing, and closed with no rule stated. The missing rule on Somar is relied on
// elsewhere: the list of unstated rules must hold exactly TSMAberto.Somar, and the catalogue must
// print "not stated" in its row.
class TSMAberto : public ServerModule {
public:
    std::string Versao() { return "2"; }
    bool Entrar(std::string usuario, std::string& pMensagem) { return !usuario.empty(); }
    int32_t Somar(int32_t a, int32_t b) { return a + b; }
    static void Publish(MethodTable<TSMAberto>& t) {
        // Reads and Writes apply to the method published just before them, so the order of this
        // chain decides which method gets which rule. The pipe inside the text of Entrar's rule
        // must come out as \| in the catalogue, since a bare one would end the Markdown cell.
        t.PublishBeforeLogin("Versao", &TSMAberto::Versao)
            .Reads()
            .PublishBeforeLogin("Entrar", &TSMAberto::Entrar, {"usuario", Out("pMensagem")})
            .Writes(rule::Owner | rule::State, "the user's own row | while it is active")
            .Publish("Somar", &TSMAberto::Somar, {"a", "b"});
    }
};

class TSMSemLogin : public ServerModule {
public:
    bool Ativo() { return true; }
    // OpenBeforeLogin is called on the table itself, before a method is published, so Ativo
    // answers before login through a plain Publish.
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
    // Publish declares nothing here, so creating this module must throw std::logic_error.
    void OnCreate() override { AddProvider("dspEsquecido", std::make_unique<FakeSource>()); }
    static void Publish(MethodTable<TSMEsquece>&) {}
};
class TSMOutraGrafia : public ServerModule {
public:
    // Differs from the declared name in letter case alone. The check against the declarations is
    // exact, although a call finds a provider in any case, as DSPLEITURA finds dspLeitura further
    // down.
    void OnCreate() override { AddProvider("DSPDeclarado", std::make_unique<FakeSource>()); }
    static void Publish(MethodTable<TSMOutraGrafia>& t) { t.Provider("dspDeclarado"); }
};

// Googletest builds a new fixture for each test, so what one test opens with AllowBeforeLogin does
// not reach the next. The catalogue test expects the classes in the order registered here, which
// is also alphabetical.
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
    // An unknown class or method must answer false rather than throw, unlike AllowBeforeLogin,
    // which throws std::logic_error for such names.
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
    // The two refused calls above must have left nothing open.
    EXPECT_FALSE(registry.AllowedBeforeLogin("TSMTeste", "Soma"));

    // Given in lower case and then asked for as Login: the override finds names in any case too.
    registry.AllowBeforeLogin("TSMTeste", "login");
    EXPECT_TRUE(registry.AllowedBeforeLogin("TSMTeste", "Login"));
    EXPECT_FALSE(registry.AllowedBeforeLogin("TSMTeste", "Soma"));
    // Without a method name the override opens the whole class: Somar, which Publish left closed,
    // and the inherited provider calls.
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
    // The registry lists providers from what Publish declared, in the declared spelling.
    EXPECT_EQ(registry.Find("TSMDeclara")->providers, std::vector<std::string>{"dspDeclarado"});
}

// The host's context as the platform carries it: numbered, so a test tells one from another.
struct TContextoNumerado : ModuleContext {
    explicit TContextoNumerado(int n) : numero(n) {}
    int numero;
};

// Publishes nothing, since the tests look only at the context it was created with.
class TSMCompanheira : public ServerModule {
public:
    static void Publish(MethodTable<TSMCompanheira>&) {}
};

// Creates a companion in its creation handler, as a face does, passing its context on.
class TSMComCompanheira : public ServerModule {
public:
    // Taken inside OnCreate and compared with Context() afterwards, which shows that the context
    // was already there when the handler ran. It is only an address to compare and owns nothing.
    const ModuleContext* contextoNaCriacao = nullptr;
    // The deleter is a function pointer, so it must be given at construction: std::unique_ptr has
    // no default constructor for such a deleter, and the assignment in OnCreate replaces both
    // pointer and deleter.
    std::unique_ptr<TSMCompanheira, void (*)(ServerModule*)> companheira{nullptr, &ServerModule::Destroy};
    void OnCreate() override {
        contextoNaCriacao = Context().get();
        // Passing Context() on is what keeps both modules on one context. Created without it, the
        // companion would ask the maker again and feitos would reach 2.
        companheira = Create<TSMCompanheira>(Context());
    }
    static void Publish(MethodTable<TSMComCompanheira>&) {}
};

TEST(Contexto, TheRegistrysModuleHasItsContextFromCreationAndHandsItToItsCompanions) {
    int feitos = 0;
    std::vector<Session*> sessoes;
    // The maker is set by a free function and not on a registry, so it stays in force for later
    // tests until it is replaced. It records the session it is asked for and numbers its contexts
    // from 1.
    SetModuleContextMaker([&](Session* s) {
        sessoes.push_back(s);
        return std::make_shared<TContextoNumerado>(++feitos);
    });
    // Clears the maker on every way out, including the early return of a failed ASSERT. Declared
    // after feitos and sessoes, it runs before they are destroyed, so the maker never outlives the
    // locals it refers to.
    struct Repor {
        ~Repor() { SetModuleContextMaker({}); }
    } repor;

    Registry registry;
    registry.Register<TSMComCompanheira>("DSCComCompanheira", "TSMComCompanheira");
    auto sessao = std::make_shared<Session>("ContextoTeste", TransportKind::InProcess, nullptr);
    CallScope chamada(sessao.get(), nullptr);
    // The cast holds because the factory comes from the entry registered for this same class,
    // while ModuleFor hands back a reference to the base.
    auto& m = static_cast<TSMComCompanheira&>(
        sessao->ModuleFor("TSMComCompanheira", registry.Find("TSMComCompanheira")->factory));
    // Made once, for the module's session; the companion shares it instead of asking for another.
    ASSERT_EQ(feitos, 1);
    EXPECT_EQ(sessoes.at(0), sessao.get());
    ASSERT_NE(m.Context(), nullptr);
    EXPECT_EQ(m.contextoNaCriacao, m.Context().get()) << "the context came after the creation handler";
    ASSERT_NE(m.companheira, nullptr);
    EXPECT_EQ(m.companheira->Context(), m.Context());

    // A context given is kept (a test's own on its connection); none given asks the host.
    auto proprio = std::make_shared<TContextoNumerado>(99);
    EXPECT_EQ(ServerModule::Create<TSMCompanheira>(proprio)->Context(), proprio);
    // Given by reference instead of by pointer, the context must still be the same object:
    // comparing two shared_ptr compares addresses.
    EXPECT_EQ(ServerModule::Create<TSMCompanheira>(*proprio)->Context(), proprio);
    EXPECT_EQ(feitos, 1);
    auto semContexto = ServerModule::Create<TSMCompanheira>();
    // Number 1 went to the session's module and the two modules given proprio asked for none, so
    // this one must carry 2.
    EXPECT_EQ(static_cast<TContextoNumerado&>(*semContexto->Context()).numero, 2);

    // With no host about a module has no context (the host's accessor then refuses).
    SetModuleContextMaker({});
    EXPECT_EQ(ServerModule::Create<TSMCompanheira>()->Context(), nullptr);
}

TEST_F(Tabelas, TheCatalogueListsEveryClassAndMethodAsPublished) {
    const std::string md = MethodCatalog(registry);
    const std::string rows[] = {
        "## TSMAberto\n\nRegistration name: `DSCAberto`.\n\nProviders: none.\n\n"
        "| Method | Parameters | Result | Before login | Write rule |\n|---|---|---|---|---|\n"
        "| `Versao` | none | `string` | yes | reads only |\n"
        "| `Entrar` | in `usuario`: `string`; out `pMensagem`: `string` | `Boolean` | yes | "
        "owner, state: the user's own row \\| while it is active |\n"
        "| `Somar` | in `a`: `Integer`; in `b`: `Integer` | `Integer` | no | **not stated** |\n",
        "## TSMSemLogin\n\nRegistration name: `DSCSemLogin`.\n\nProviders: none.\n\n",
        "| `AS_GetProviderNames` | none | `Variant` | yes | reads only |\n\n## TSMTeste",
        "Registration name: `DSCTeste`.\n\nProviders:\n\n- `dspTeste`: **not stated**\n\n",
        "| `Dividir` | in `a`: `Int64`; in `b`: `Int64`; out `pQuociente`: `Int64`; var `pMensagem`: `string` "
        "| `Boolean` | no | **not stated** |\n",
        "| `Acumular` | in `valor`: `Integer`; var `pTotal`: `Integer` | none | no | **not stated** |\n",
        "| `Transformar` | in `o`: `uTeste.TObjetoTeste` | `uTeste.TObjetoTeste` | no | **not stated** |\n",
        "| `Proximo` | in `t`: `enum (ttPrimeiro, ttSegundo, ttTerceiro)` | "
        "`enum (ttPrimeiro, ttSegundo, ttTerceiro)` | no | **not stated** |\n",
        "| `AS_GetRecords` | in `ProviderName`: `string`; in `Count`: `Integer`; out `RecsOut`: `Integer`; "
        "in `Options`: `Integer`; in `CommandText`: `string`; var `Params`: `Variant`; var `OwnerData`: "
        "`Variant` | `Variant` | no | reads only |\n",
    };
    // Each search starts where the previous match ended, so the rows are checked for order as well
    // as presence. Text between two rows is allowed, which lets the list skip methods.
    size_t from = 0;
    for (const auto& r : rows) {
        size_t at = md.find(r, from);
        ASSERT_NE(at, std::string::npos) << "sem (ou fora de ordem):\n" << r << "\nem:\n" << md;
        from = at + r.size();
    }
    // Searched from the beginning of the catalogue and not from the last match, so the name may
    // not appear in any part of it.
    EXPECT_EQ(md.find("Secreto"), std::string::npos);
}

namespace {

// Write rules: a provider of each kind, and a class that states nothing.
class TSMRegras : public ServerModule {
public:
    // The raw pointer is taken before the move, which leaves leitura empty. The module owns the
    // source from then on, so Leitura may be used only while the module lives.
    void OnCreate() override {
        auto leitura = std::make_unique<FakeSource>();
        Leitura = leitura.get();
        AddProvider("dspLeitura", std::move(leitura));
        AddProvider("dspEscrita", std::make_unique<FakeSource>());
    }
    FakeSource* Leitura = nullptr;
    int32_t Ler() { return 1; }
    static void Publish(MethodTable<TSMRegras>& t) {
        t.Publish("Ler", &TSMRegras::Ler).Reads();
        t.Provider("dspLeitura").Reads().Provider("dspEscrita").Writes(rule::Permission, "back office only");
    }
};

// Rows(0) supplies the field layout without rows, and the one row added must give its values in
// that layout's order. Marked Inserted, it is a change for a provider to apply.
Variant DeltaDeUmaLinha() {
    auto delta = std::make_shared<platform::DataPacket>(FakeSource::Rows(0)->Fields());
    delta->AppendRow({Variant(1), Variant("boa"), Variant(Currency(1))}, platform::RowState::Inserted);
    return Variant(std::shared_ptr<const platform::DataPacket>(delta));
}

}  // namespace

// What a class must state, and the mistakes a Publish function can make while stating it:
// each is a programming error found when the class is registered.
TEST(RegrasDeEscrita, EachMistakeInAPublishFunctionIsFoundAtRegistration) {
    struct Caso {
        const char* nome;
        void (*publicar)(MethodTable<TSMRegras>&);
    };
    const Caso casos[] = {
        {"two rules for one method",
         [](MethodTable<TSMRegras>& t) { t.Publish("Ler", &TSMRegras::Ler).Reads().Reads(); }},
        {"a writer with no check named",
         [](MethodTable<TSMRegras>& t) { t.Publish("Ler", &TSMRegras::Ler).Writes(0, "something"); }},
        {"a writer with no text",
         [](MethodTable<TSMRegras>& t) { t.Publish("Ler", &TSMRegras::Ler).Writes(rule::None, ""); }},
        {"a rule before any method", [](MethodTable<TSMRegras>& t) { t.Reads(); }},
        {"two rules for one provider",
         [](MethodTable<TSMRegras>& t) { t.Provider("dspX").Reads().Writes(rule::Owner, "x"); }},
    };
    for (const Caso& c : casos) {
        // A new table for each case: a rule left behind by one mistake could otherwise be what
        // makes the next case throw.
        MethodTable<TSMRegras> t;
        EXPECT_THROW(c.publicar(t), std::logic_error) << c.nome;
    }
}

TEST(RegrasDeEscrita, TheUnstatedAreListedAndAReadingProviderTakesNoChanges) {
    Registry registry;
    registry.Register<TSMRegras>("DSCRegras", "TSMRegras");
    registry.Register<TSMAberto>("DSCAberto", "TSMAberto");
    // The provider calls are stated once for every class; TSMAberto.Somar states nothing.
    EXPECT_EQ(UnstatedWriteRules(registry), std::vector<std::string>{"TSMAberto.Somar"});
    const std::string md = MethodCatalog(registry);
    // The two lines are searched for as one text, so the providers must also stand next to each
    // other in the order Publish declared them.
    EXPECT_NE(md.find("- `dspLeitura`: reads only\n- `dspEscrita`: permission: back office only\n"),
              std::string::npos)
        << md;

    auto m = ServerModule::Create<TSMRegras>();
    int32_t erros = 0;
    Variant dono;
    try {
        // The name is sent in capitals and the refusal must quote it as declared, dspLeitura.
        m->AS_ApplyUpdates("DSPLEITURA", DeltaDeUmaLinha(), -1, erros, dono);
        ADD_FAILURE() << "um provedor só de leitura aceitou alterações";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "O provedor dspLeitura não aceita alterações.");
    }
    // The refusal must come before the provider is reached: its source has recorded no applied
    // changes.
    EXPECT_TRUE(m->Leitura->applied.empty());
    // The same delta goes through on the writing provider, so the refusal above came from the rule
    // and not from the data.
    m->AS_ApplyUpdates("dspEscrita", DeltaDeUmaLinha(), -1, erros, dono);
    EXPECT_EQ(erros, 0);
}
