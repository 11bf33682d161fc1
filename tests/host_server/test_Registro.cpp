// The registered classes as a client reaches them: each answers, for a web caller, the
// provider names its Publish declares (the method catalogue lists those), neither fewer
// nor more, whatever modules are registered.
#include "HostFixture.h"

namespace hosttest {

TEST_F(HostTest, CadaClasseAtendeOsProvedoresQueDeclara) {
    ParametrosWeb web("webteste", "segredo-teste");
    const auto classes = srv->Registro().ClassNames();
    ASSERT_NE(srv->Registro().Find("TSMPrincipal"), nullptr);
    for (const std::string& classe : classes) {
        const auto* c = srv->Registro().Find(classe);
        auto r = HttpGetSemTrava(srv->PortaHTTPEscuta(), "/datasnap/rest/" + classe + "/AS_GetProviderNames",
                         BasicAuth("webteste", "segredo-teste"));
        ASSERT_EQ(r.Status, 200) << classe << ": " << r.Corpo;
        json::array declarados;
        for (const auto& p : c->providers) declarados.emplace_back(p);
        EXPECT_EQ(json::parse(r.Corpo), json::value(declarados)) << classe;
    }
}

}  // namespace hosttest
