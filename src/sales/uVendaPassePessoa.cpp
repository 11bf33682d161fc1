// uVendaPassePessoa: the person module's free-pass tickets written through the sales
// module (see the header).
#include "sales/uVendaPassePessoa.h"

#include "persons/uVendaPasse.h"
#include "platform/rpc/Module.h"
#include "sales/recording/uServicoApoioGravacao.h"
#include "sales/recording/uServicoItens.h"
#include "sales/recording/uServicoPassagem.h"
#include "sales/uSMVendas.h"

namespace {

// Adapter from the person module's interface to the sales services: each method asks the held
// module for the service and forwards its arguments, the caller's connection included, so no
// connection is chosen here.
class TVendaPassePorVendas final : public TVendaPasse {
public:
    // One sales module is created per adapter and serves all its calls.
    TVendaPassePorVendas() : FVendas(platform::rpc::ServerModule::Create<TSMVendas>()) {}

    platform::TDateTime DataHoraBanco() override { return FVendas->ApoioGravacao().DataHoraBanco(); }
    std::unique_ptr<TMSGPA50> CarregarPassagemConfirmacao(const std::string& Empresa, const std::string& Modelo,
                                                          const std::string& Serie, const std::string& Bilhete,
                                                          platform::Connection* Conexao) override {
        return FVendas->Passagem().CarregarPassagemConfirmacao(Empresa, Modelo, Serie, Bilhete, Conexao);
    }
    void GravarMSGP50(TMSGPA50& MSGP50, THistoricoPassagem& Historico, int32_t& Passagem_Id,
                      platform::Connection* Conexao) override {
        FVendas->Passagem().GravarMSGP50(MSGP50, Historico, Passagem_Id, Conexao);
    }
    void GravarVendaItemReserva(int32_t Venda, int32_t Reserva, platform::Connection* Conexao) override {
        FVendas->Itens().GravarVendaItemReserva(Venda, Reserva, Conexao);
    }

private:
    // The type is taken from what Create returns, so this member follows any change of its holder
    // type. The module lives as long as the adapter.
    decltype(platform::rpc::ServerModule::Create<TSMVendas>()) FVendas;
};

}  // namespace

std::unique_ptr<TVendaPasse> CriarVendaPassePorVendas() { return std::make_unique<TVendaPassePorVendas>(); }
