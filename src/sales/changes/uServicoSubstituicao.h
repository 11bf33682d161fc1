// uServicoSubstituicao: `TServicoSubstituicao`, the exchange of a sold ticket for the new
// ticket of an unconfirmed sale (published on the sales module by Publish): the link between them, the automatic refund of the old
// one, the money of the exchange (fine and its exemption, the card-programme refund row,
// the rows of a requisitioned sale, insurance, cashback), the children and insurance of
// the old ticket, the sale's confirmation, and after the commit the old ticket's BP-e
// event. `_V5` to `_V2` are option sets of this one pipeline (`TOpcoesSubstituicao`);
// each step and money block is a switch there. The first member is a smaller exchange of
// its own (`ConfirmarTroca`): a type-10 link, the old ticket "S", or "D" with its own
// refund when the company changes, the rebooking and exchange rows, a queued notice. Its
// type-10 link refuses no later exchange by type, but a ticket it exchanged ("S", or "D"
// into another company, with that link) is refused by every member until it is undone.
// The old ticket's refund (the automatic refund, or the first member's own refund and
// exchange amounts) takes the refund rule of uLimiteDevolucao.h: a ticket already
// refunded, or amounts beyond what it and its payments hold, stop the whole exchange.
//
// Built from the session's write connection, the event module (an agency's time zone, the
// first member's notice), the person module (the old tickets' insurance cancelled), the
// sales services it leans on (the ticket writer, vouchers, sale items, clocks, loyalty,
// wallet and cashback, the agency names of the notice) and the module's log writer; the
// automatic refund and the insurance cancellation are built from these.
// Connection: the session's write connection. Everything from the link to the cashback is
// one transaction level it opens (a level of the caller's when there is one; retried whole
// on a lost lock conflict when it is the outermost one); the old ticket's row is locked
// before the checks that refuse a second substitution, so two terminals exchanging one
// ticket leave one link, one refund and one confirmed sale. The BP-e event waits for the
// commit. On TCP the request's user, agency and employee must be the principal's and the
// sale the principal agency's, checked before anything is written. One instance serves one
// session (the sales module's accessor Substituicao builds it).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/rpc/Module.h"
#include "sales/changes/uServicoDevolucaoAutomatica.h"
#include "sales/cards/uServicoCartoes.h"
#include "sales/loyalty/uServicoFidelidade.h"
#include "sales/recording/uServicoItens.h"
#include "sales/recording/uServicoPassagem.h"
#include "sales/recording/uServicoApoioGravacao.h"
#include "sales/recording/uServicoVouchers.h"

class TContextoChamada;
namespace platform {
class Connection;
}
class TConsultasVenda;
class TContaReembolso;
class TContrato;
class TKaDadosECF;
class TSMPessoa;
class TSMVendas;
class TVendaSubstituicao;
class TVendaSubstituicaoV2;
class TVendaSubstituicaoV3;

inline constexpr const char* kMsgSubstituicaoExistente = "Passagem principal já existe vínculo de substituição!";
inline constexpr const char* kMsgPassagemJaTrocada =
    "Passagem a ser substituída já foi trocada por outra passagem e não pode ser substituída novamente!";

struct TOpcoesSubstituicao {
    // The method's name in the debug line of a failed BP-e event.
    std::string Metodo = "ConfirmarSubstituicaoDePassagem_V5";
    // Step 1: the insurer parameter is read (and must exist) before anything else.
    bool FornecedorSeguro = true;
    // Step 2: a type-3 link to an insurance voucher ("27") does not count as a substitution.
    bool IgnorarVinculoSeguro = true;
    // Step 4: the substitution type is computed (late exchange, passenger, departure) and
    // written on the link; off: 0 and no type on the link.
    bool ClassificarTipo = true;
    // Step 6: an old ticket whose situation is not "N" is refused.
    bool SituacaoNormal = false;
    // Step 8: a sale paid by a payment link stays unconfirmed (and, with
    // `LinkVoltaSituacao`, the old ticket goes back to "N").
    bool LinkDePagamento = true;
    bool LinkVoltaSituacao = true;
    // Step 9: the old ticket's cash-discount component carried to the new ticket.
    bool Componente = true;
    // Step 10: the fiscal printer's counters of an ECF ticket.
    bool ContadoresECF = true;
    // Step 11: the generation of the automatic refund.
    TOpcoesDevolucaoAutomatica Devolucao = kDevolucaoV3;
    // Step 12: the agency refund credited to the digital wallet when asked.
    bool CreditoCarteira = true;
    // Step 14: children "D"; an old BP-e without children returns the ticket it was issued
    // for and that ticket's first child and the child's BP-e; the old ticket's insurance
    // (falling back to the insurance of the ticket the old BP-e was issued for).
    bool FilhosESeguro = true;
    bool FilhosDoBPe = true;
    // Off: the ticket the old BP-e was issued for keeps its situation (only its first child
    // and the child's BP-e are returned).
    bool EmitidaDevolvida = true;
    bool SeguroDoEmitido = true;
    // Step 15: the new ticket's insurance voucher, not when the new ticket already has one
    // (the voucher writer keeps one per ticket: asking again would only register the
    // existing voucher's insurance a second time); `SeguroPeloFornecedor`: registered with
    // the insurer the parameter names (off: always a certificate).
    bool SeguroNova = true;
    bool SeguroPeloFornecedor = true;
    // Step 17 (11.102): the fine with its exemption, the card-programme refund row, the
    // rows of a requisitioned sale.
    bool Multa = true;
    bool DevolucaoCartao = true;
    bool Requisitada = true;
    // The contract's invoice credit is the requisition amount (absolute) instead of the
    // amount refunded through the invoice.
    bool CreditoPeloRequisitado = false;
    // Steps 19 to 22. `TaxaVirtualPorEmissao`: the fee is cancelled only where the old
    // ticket's company and agencies issue one, whatever the boarding row's status.
    bool TaxaVirtual = true;
    bool TaxaVirtualPorEmissao = false;
    bool VoucherECF = true;
    bool Fidelidade = true;
    bool Cashback = true;
    bool CashbackCPF = true;
    // Step 23: the old ticket's BP-e event after the commit (no-show for a late exchange
    // within one company, cancellation otherwise).
    bool EventoBPe = true;

    // The published members.
    static TOpcoesSubstituicao V5() { return {}; }
    static TOpcoesSubstituicao V4();
    static TOpcoesSubstituicao V3();
    static TOpcoesSubstituicao V2();
};

class TServicoSubstituicao {
public:
    // The sales services an exchange leans on.
    struct TServicos {
        TServicoPassagem Passagem;      // the new ticket's price component, the ticket reloaded
        TServicoVouchers Vouchers;      // fiscal-printer, fine and insurance vouchers
        TServicoItens Itens;            // the fine voucher's sale item
        TServicoApoioGravacao Reserva;        // the database's and the agency's clocks
        TServicoFidelidade Fidelidade;  // the sale's loyalty transaction
        TServicoCartoes Cartoes;        // the wallet credit of the refund, cashback
        TConsultasVenda& Consultas;     // agency names of the notice
    };

    // The module log the automatic refund writes its failures to: text and file.
    using TLog = std::function<void(const std::string& Texto, const std::string& Arquivo)>;

    TServicoSubstituicao(TContextoChamada& Ctx, platform::Connection& Gravacao, TSMPessoa& Pessoa, TServicos Servicos, TLog Log)
        : ctx_(Ctx), gravacao_(Gravacao), pessoa_(Pessoa), servicos_(std::move(Servicos)), log_(std::move(Log)) {}

    // The substitution methods of the sales module, published as its members.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    // The published members: `_V5` is the pipeline with every option of today; the older
    // members run their option sets as `_V5` (the fields they lack stay empty, the link's
    // id comes back); the first member is ConfirmarTroca. The protocol and access key
    // come back empty.
    bool ConfirmarSubstituicaoDePassagem_V5(TVendaSubstituicaoV3& VendaSubstituicao, bool eECF,
                                            TKaDadosECF& ADadosECF, std::string& oProtocolo,
                                            std::string& oChaveAcesso, int32_t& oBPeTipoEvento,
                                            const TContrato& pContrato, TContaReembolso& pContaReembolso);
    bool ConfirmarSubstituicaoDePassagem_V4(TVendaSubstituicaoV3& VendaSubstituicao, bool eECF,
                                            TKaDadosECF& ADadosECF, std::string& oProtocolo,
                                            std::string& oChaveAcesso, int32_t& oBPeTipoEvento,
                                            const TContrato& pContrato);
    bool ConfirmarSubstituicaoDePassagem_V3(TVendaSubstituicaoV2& VendaSubstituicao, bool eECF,
                                            TKaDadosECF& ADadosECF, std::string& oProtocolo,
                                            std::string& oChaveAcesso, int32_t& oBPeTipoEvento,
                                            const TContrato& pContrato);
    bool ConfirmarSubstituicaoDePassagem_V2(TVendaSubstituicao& VendaSubstituicao, bool eECF,
                                            TKaDadosECF& ADadosECF, std::string& oProtocolo,
                                            std::string& oChaveAcesso, int32_t& oBPeTipoEvento,
                                            const TContrato& pContrato);
    bool ConfirmarSubstituicaoDePassagem(TVendaSubstituicao& VendaSubstituicao, bool eECF, TKaDadosECF& ADadosECF);

    // True; `VendaSubstituicao.PassagemVinculo_Id` and `oBPeTipoEvento` are written back.
    bool Confirmar(const TOpcoesSubstituicao& Opcoes, TVendaSubstituicaoV3& VendaSubstituicao, bool eECF,
                   const TKaDadosECF& ADadosECF, int32_t& oBPeTipoEvento, const TContrato& pContrato,
                   TContaReembolso& pContaReembolso);
    // The first member; true. `PassagemVinculo_Id` is written back.
    bool ConfirmarTroca(TVendaSubstituicao& VendaSubstituicao, bool eECF, const TKaDadosECF& ADadosECF);

private:
    struct TChave {
        std::string Codigo, Modelo, Serie, Bilhete;
    };
    void Passos(platform::Connection& c, const TOpcoesSubstituicao& o, TVendaSubstituicaoV3& v, bool eECF,
                const TKaDadosECF& ecf, int32_t& tipo, const TContrato& contrato, TContaReembolso& conta);
    int32_t Classificar(platform::Connection& c, int32_t Antiga_Id, int32_t Nova_Id);
    void Contadores(platform::Connection& c, const TVendaSubstituicao& v, const TKaDadosECF& ecf);
    bool TravarAntiga(platform::Connection& c, int32_t Antiga_Id);
    void RecusarSegunda(platform::Connection& c, int32_t Antiga_Id, bool IgnorarVinculoSeguro);
    void PassosTroca(platform::Connection& c, TVendaSubstituicao& v, bool eECF, const TKaDadosECF& ecf);
    int32_t DevolucaoTroca(platform::Connection& c, const TVendaSubstituicao& v);
    std::string AvisoTroca(platform::Connection& c, const TVendaSubstituicao& v, const std::string& sufixo);
    void FilhosESeguro(platform::Connection& c, const TOpcoesSubstituicao& o, const TVendaSubstituicaoV3& v);
    void CancelarSeguroDe(platform::Connection& c, const TVendaSubstituicaoV3& v, int32_t Passagem_Id);
    int32_t UltimoSeguro(platform::Connection& c, int32_t Passagem_Id);
    void SeguroNova(platform::Connection& c, const TOpcoesSubstituicao& o, const TVendaSubstituicaoV3& v,
                    const TChave& nova);
    bool TemTaxaVirtual(platform::Connection& c, const TOpcoesSubstituicao& o, int32_t Antiga_Id);
    void MultaEIsencao(platform::Connection& c, const TOpcoesSubstituicao& o, const TVendaSubstituicaoV3& v,
                       const TChave& nova);
    void Isencao(platform::Connection& c, const TVendaSubstituicaoV3& v, platform::Currency& multa);
    void DevolucaoCartao(platform::Connection& c, const TVendaSubstituicaoV3& v);
    void Requisitada(platform::Connection& c, const TOpcoesSubstituicao& o, const TVendaSubstituicaoV3& v,
                     const TContrato& contrato, const TChave& nova);
    void Cashback(platform::Connection& c, const TOpcoesSubstituicao& o, const TVendaSubstituicaoV3& v,
                  const TChave& nova);
    void EventoAposCommit(platform::Connection& c, const TOpcoesSubstituicao& o, int32_t Antiga_Id, int32_t Nova_Id,
                          int32_t tipo);
    TChave Chave(platform::Connection& c, int32_t Passagem_Id, const char* erro);

    TContextoChamada& ctx_;
    platform::Connection& gravacao_;
    TSMPessoa& pessoa_;
    TServicos servicos_;
    TLog log_;
};
