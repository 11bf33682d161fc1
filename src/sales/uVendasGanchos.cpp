// uVendasGanchos: the storage of the sales module's hooks (see uVendasGanchos.h).
#include "sales/uVendasGanchos.h"

namespace vendasganchos {

namespace {
// One slot per hook, shared by the whole process and not by session. The unnamed namespace keeps
// them out of reach of other files, so the pairs of functions below are the way in.
TGancho<TCarregarPassageirosRequisitadaItinerario> gPassageirosAlp;
TGancho<TBuscarPassagemAtend> gBuscarPassagemAtend;
TGancho<TVerificarPassagemPendenteCX> gVerificarPassagemPendenteCX;
TGancho<TGeradorLayoutImpressao> gGeradorLayoutImpressao;
TGancho<TEmbarqueImpressao> gEmbarqueImpressao;
TGancho<TEventosBPe> gEventosBPe;
TGancho<TDevolucaoPagamentos> gDevolucaoPagamentos;
TGancho<TCadastrarCarteira> gCadastroCarteira;
TGancho<TGerarCreditoCashback> gGeracaoCashback;
}  // namespace

void DefinirCarregarPassageirosRequisitadaItinerario(TCarregarPassageirosRequisitadaItinerario f) {
    // The function is taken by value and moved into the slot; setting a hook again goes through
    // the same call.
    gPassageirosAlp.Definir(std::move(f));
}
// An unset hook gives an empty std::function, and calling that throws std::bad_function_call, so a
// caller tests the answer first.
TCarregarPassageirosRequisitadaItinerario CarregarPassageirosRequisitadaItinerario() { return gPassageirosAlp.Obter(); }

void DefinirBuscarPassagemAtend(TBuscarPassagemAtend f) { gBuscarPassagemAtend.Definir(std::move(f)); }
TBuscarPassagemAtend BuscarPassagemAtend() { return gBuscarPassagemAtend.Obter(); }

void DefinirVerificarPassagemPendenteCX(TVerificarPassagemPendenteCX f) {
    gVerificarPassagemPendenteCX.Definir(std::move(f));
}
TVerificarPassagemPendenteCX VerificarPassagemPendenteCX() { return gVerificarPassagemPendenteCX.Obter(); }

void DefinirGeradorLayoutImpressao(TGeradorLayoutImpressao f) { gGeradorLayoutImpressao.Definir(std::move(f)); }
TGeradorLayoutImpressao GeradorLayoutImpressao() { return gGeradorLayoutImpressao.Obter(); }

// Hooks made of several functions are set as one struct. A caller that fills CatracaQRCode alone
// hands over the other members empty, so a partial set does not add to an earlier one.
void DefinirEmbarqueImpressao(TEmbarqueImpressao e) { gEmbarqueImpressao.Definir(std::move(e)); }
TEmbarqueImpressao EmbarqueImpressao() { return gEmbarqueImpressao.Obter(); }

void DefinirEventosBPe(TEventosBPe e) { gEventosBPe.Definir(std::move(e)); }
TEventosBPe EventosBPe() { return gEventosBPe.Obter(); }

// The three refund steps travel together, so a reader gets them from one setting.
void DefinirDevolucaoPagamentos(TDevolucaoPagamentos d) { gDevolucaoPagamentos.Definir(std::move(d)); }
TDevolucaoPagamentos DevolucaoPagamentos() { return gDevolucaoPagamentos.Obter(); }

void DefinirCadastroCarteiraDigital(TCadastrarCarteira f) { gCadastroCarteira.Definir(std::move(f)); }
TCadastrarCarteira CadastroCarteiraDigital() { return gCadastroCarteira.Obter(); }

void DefinirGeracaoCashback(TGerarCreditoCashback f) { gGeracaoCashback.Definir(std::move(f)); }
TGerarCreditoCashback GeracaoCashback() { return gGeracaoCashback.Obter(); }

}  // namespace vendasganchos
