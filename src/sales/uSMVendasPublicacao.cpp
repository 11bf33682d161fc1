// uSMVendasPublicacao: the sales module's method table. Each service publishes its own
// members in its own file; this list only calls them, in the order clients have always
// seen the methods (docs/methods.md lists them in registration order), so a new method
// goes into its service's Publish and a new service takes its place here.
#include "sales/boarding/uServicoEmbarque.h"
#include "sales/cards/uServicoCartoes.h"
#include "sales/changes/uServicoCancelamento.h"
#include "sales/changes/uServicoCancelamentoPassagem.h"
#include "sales/changes/uServicoCancelamentoVenda.h"
#include "sales/changes/uServicoDesfazerSubstituicao.h"
#include "sales/changes/uServicoDesmarcacao.h"
#include "sales/changes/uServicoDevolucaoAutomatica.h"
#include "sales/changes/uServicoExclusaoVenda.h"
#include "sales/changes/uServicoNaoEmbarque.h"
#include "sales/changes/uServicoSubstituicao.h"
#include "sales/changes/uServicoSubstituicaoVoucher.h"
#include "sales/changes/uServicoTransferencia.h"
#include "sales/changes/uServicoVinculoSubstituicao.h"
#include "sales/confirmation/uServicoConfirmacao.h"
#include "sales/confirmation/uServicoImpressos.h"
#include "sales/confirmation/uServicoPoltronas.h"
#include "sales/confirmation/uServicoRegras.h"
#include "sales/confirmation/uServicoVerificacoes.h"
#include "sales/contracts/uServicoConfirmacaoCanal.h"
#include "sales/contracts/uServicoContratos.h"
#include "sales/insurance/uServicoSeguro.h"
#include "sales/loyalty/uServicoFidelidade.h"
#include "sales/passengers/uServicoPassageiro.h"
#include "sales/printing/uServicoImpressao.h"
#include "sales/recording/uConsultasVenda.h"
#include "sales/recording/uGravacaoVenda.h"
#include "sales/recording/uServicoApoioGravacao.h"
#include "sales/recording/uServicoDigitacao.h"
#include "sales/recording/uServicoItens.h"
#include "sales/recording/uServicoPassagem.h"
#include "sales/recording/uServicoVouchers.h"
#include "sales/reservations/uServicoReservas.h"
#include "sales/settlement/uServicoAcertoTEF.h"
#include "sales/settlement/uServicoFechamento.h"
#include "sales/settlement/uServicoPendentes.h"
#include "sales/uSMVendas.h"

// Hands the same table to every call in turn, so a method's position follows from where its call
// stands here and from its place inside that service's own publish function. Moving one line moves
// the whole block of methods it registers.
void TSMVendas::Publish(platform::rpc::MethodTable<TSMVendas>& t) {
    // PublishLogs and, further down, PublishBPe carry no service name: they are looked up from
    // TSMVendas's own scope, while the other calls name the class that owns the methods.
    PublishLogs(t);
    // TServicoVerificacoes registers in two parts because the seat methods of TServicoPoltronas
    // stand between its permission methods and its checks. Joining the two calls would shift the
    // seat block.
    TServicoVerificacoes::PublishPermissoes(t);
    TServicoPoltronas::Publish(t);
    TServicoVerificacoes::PublishVerificacoes(t);
    PublishBPe(t);
    TServicoImpressos::Publish(t);
    TServicoRegras::Publish(t);
    TConsultasVenda::Publish(t);
    TConsultasVenda::PublishChecagens(t);
    TServicoVouchers::Publish(t);
    // The cloning methods are registered apart from the rest of TServicoPassagem, with typing and
    // confirmation in between; its other two parts follow the confirmation methods.
    TServicoPassagem::PublishClonagem(t);
    TServicoDigitacao::Publish(t);
    TServicoConfirmacao::Publish(t);
    TServicoPassagem::Publish(t);
    TServicoPassagem::PublishComplemento(t);
    TServicoApoioGravacao::Publish(t);
    TServicoItens::Publish(t);
    TServicoFidelidade::Publish(t);
    TServicoCartoes::Publish(t);
    // TServicoImpressao is spread over three places: this part, PublishECF after the reservations
    // and PublishVenda near the end.
    TServicoImpressao::PublishImpressao(t);
    TServicoFechamento::Publish(t);
    TServicoAcertoTEF::Publish(t);
    // TGravacaoVenda has four parts. These two run back to back, PublishEmAberto waits until the
    // contracts are registered, and PublishBPeVoucher closes the table. A method added to one of
    // the earlier parts pushes down everything registered after it.
    TGravacaoVenda::Publish(t);
    TGravacaoVenda::PublishFast(t);
    TServicoReservas::Publish(t);
    TServicoImpressao::PublishECF(t);
    TServicoConfirmacaoCanal::Publish(t);
    TServicoPassageiro::Publish(t);
    TServicoContratos::Publish(t);
    TGravacaoVenda::PublishEmAberto(t);
    TServicoPendentes::Publish(t);
    TServicoEmbarque::Publish(t);
    TServicoCancelamento::Publish(t);
    TServicoCancelamentoPassagem::Publish(t);
    TServicoCancelamentoVenda::Publish(t);
    TServicoNaoEmbarque::Publish(t);
    TServicoVinculoSubstituicao::Publish(t);
    TServicoDevolucaoAutomatica::Publish(t);
    TServicoSubstituicao::Publish(t);
    TServicoTransferencia::Publish(t);
    TServicoDesmarcacao::Publish(t);
    TServicoSubstituicaoVoucher::Publish(t);
    TServicoDesfazerSubstituicao::Publish(t);
    TServicoExclusaoVenda::Publish(t);
    TServicoImpressao::PublishVenda(t);
    TServicoSeguro::Publish(t);
    TGravacaoVenda::PublishBPeVoucher(t);
}
