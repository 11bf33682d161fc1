// The registered classes as a client reaches them: each answers, for a web caller, the
// provider names its Publish declares (the method catalogue lists those), neither fewer
// nor more, whatever modules are registered.
#include "HostFixture.h"

#include <functional>
#include <utility>
#include <vector>

#include "host/uSMPrincipal.h"
#include "payments/uSMDevolucao.h"
#include "persons/uVendaPasse.h"
#include "sales/uVendasGanchos.h"
#include "stock/uSMImpressos.h"
#include "uGanchos.h"
#include "uRegistroClasses.h"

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


// ---- Hooks ----
// The program sets every hook of the lower modules at start, in one place: a hook left
// empty turns its step into an "indisponível" refusal in production. Registering the
// classes sets none.

namespace {

// Each hook point by name: whether each of its functions is set.
std::vector<std::pair<std::string, bool>> HooksDefinidos() {
    namespace vg = vendasganchos;
    std::vector<std::pair<std::string, bool>> r;
    auto ver = [&](std::string nome, bool definido) { r.emplace_back(std::move(nome), definido); };
    ver("QRCodeEmbarque", bool(TSMPrincipal::QRCodeEmbarque()));
    ver("CancelamentoBPe", bool(TSMDevolucao::CancelamentoBPe()));
    ver("VendaPasse", bool(VendaPasse()));
    const TServicosSegundaVia sv = TSMImpressos::ServicosSegundaVia();
    ver("SegundaVia.FormasDePagamento", bool(sv.FormasDePagamento));
    ver("SegundaVia.ICMSAgencia", bool(sv.ICMSAgencia));
    ver("SegundaVia.OutrosTributos", bool(sv.OutrosTributos));
    try {
        const TEmissaoBalcao e = TSMImpressos::EmissaoBalcao();
        ver("EmissaoBalcao.ConfirmarExcessoBagagem", bool(e.ConfirmarExcessoBagagem));
        ver("EmissaoBalcao.ConfirmarExcessoBagagem_v2", bool(e.ConfirmarExcessoBagagem_v2));
        ver("EmissaoBalcao.ConfirmarExcessoBagagem_v3", bool(e.ConfirmarExcessoBagagem_v3));
        ver("EmissaoBalcao.ConfirmarPassagemVinculo", bool(e.ConfirmarPassagemVinculo));
    } catch (const std::exception&) {
        ver("EmissaoBalcao", false);
    }
    ver("Vendas.PassageirosAlp", bool(vg::CarregarPassageirosRequisitadaItinerario()));
    ver("Vendas.BuscarPassagemAtend", bool(vg::BuscarPassagemAtend()));
    ver("Vendas.VerificarPassagemPendenteCX", bool(vg::VerificarPassagemPendenteCX()));
    const vg::TEventosBPe bpe = vg::EventosBPe();
    ver("Vendas.EventosBPe.Cancelamento", bool(bpe.Cancelamento));
    ver("Vendas.EventosBPe.NaoEmbarque", bool(bpe.NaoEmbarque));
    ver("Vendas.EventosBPe.AlterarPoltrona", bool(bpe.AlterarPoltrona));
    ver("Vendas.EventosBPe.Status", bool(bpe.Status));
    const vg::TDevolucaoPagamentos dp = vg::DevolucaoPagamentos();
    ver("Vendas.Devolucao.ProximoNumero", bool(dp.ProximoNumero));
    ver("Vendas.Devolucao.GravarContaReembolso", bool(dp.GravarContaReembolso));
    ver("Vendas.Devolucao.EstornarCashback", bool(dp.EstornarCashback));
    ver("Vendas.CadastroCarteiraDigital", bool(vg::CadastroCarteiraDigital()));
    ver("Vendas.GeracaoCashback", bool(vg::GeracaoCashback()));
    return r;
}

void EsvaziarHooks() {
    TSMPrincipal::DefinirQRCodeEmbarque({});
    TSMDevolucao::DefinirCancelamentoBPe({});
    DefinirVendaPasse({});
    TSMImpressos::DefinirServicosSegundaVia({});
    TSMImpressos::DefinirEmissaoBalcao({});
    vendasganchos::DefinirCarregarPassageirosRequisitadaItinerario({});
    vendasganchos::DefinirBuscarPassagemAtend({});
    vendasganchos::DefinirVerificarPassagemPendenteCX({});
    vendasganchos::DefinirEventosBPe({});
    vendasganchos::DefinirDevolucaoPagamentos({});
    vendasganchos::DefinirCadastroCarteiraDigital({});
    vendasganchos::DefinirGeracaoCashback({});
}

}  // namespace

TEST_F(HostTest, OProgramaDefineCadaHookNaPartidaEORegistroNenhum) {
    // The running server was started as the program starts.
    for (const auto& [nome, definido] : HooksDefinidos()) EXPECT_TRUE(definido) << nome;
    // The print stand-ins are for tests only: the print service's own steps serve.
    EXPECT_FALSE(vendasganchos::GeradorLayoutImpressao());
    const vendasganchos::TEmbarqueImpressao embarque = vendasganchos::EmbarqueImpressao();
    EXPECT_FALSE(embarque.CatracaQRCode || embarque.CodigoCatraca || embarque.TicketEstoque ||
                 embarque.VincularTicketEstoque || embarque.TaxaVirtual);

    struct Reinstalar {
        ~Reinstalar() { InstalarGanchos(); }
    } reinstalar;
    EsvaziarHooks();
    platform::rpc::Registry registro;
    RegistrarClasses(registro);
    for (const auto& [nome, definido] : HooksDefinidos()) EXPECT_FALSE(definido) << nome;
    InstalarGanchos();
    for (const auto& [nome, definido] : HooksDefinidos()) EXPECT_TRUE(definido) << nome;
}

}  // namespace hosttest
