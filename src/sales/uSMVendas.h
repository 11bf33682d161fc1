// uSMVendas: `TSMVendas` (registration DSCVendas, login required), the sales module's
// published face. It keeps the class, its lifetime and its accessors: each topic's service
// class (a header of its own under src/sales/<subject>/, which states its connection,
// whether it opens a transaction or joins the caller's, and that one instance serves one
// session) publishes its own members on this class through the accessor below that builds
// it (MethodTable::Service). Publish (uSMVendasPublicacao.cpp) calls the services' Publish
// functions in the order clients have always seen; the accessors are in uSMVendasServicos.cpp
// and in the services' files. The face's own methods are the log writers and the form series.
//
// Every service leans on the six companion modules an instance creates for itself on the
// calling session (event, discount, fare, schedule, login, person) and frees when the
// session ends. Modules of other layers never create this class: they build the service
// they need on their own connection (docs/architecture.md, "Neighbours call services, not
// the face"), and the steps sales asks of higher modules are hooks (uVendasGanchos.h), set
// once by the composition root (src/uGanchos.cpp).
//
// The folders of the module: confirmation/ (permissions, seats, forms, rules, the seat
// confirmation), recording/ (the recording routes, queries, ticket and sale rows, vouchers,
// open-date completion), reservations/, loyalty/, cards/, insurance/, settlement/ (sale
// closing, TEF settlement, pending payments), contracts/, passengers/, boarding/, changes/
// (cancellation, substitution, transfer, unmarking, undo, removals; the support module),
// printing/ (print, reprint, fiscal-printer and sale print data), queries/ (look-ups other
// modules use in process). Members no Publish function lists are not remote.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

class TBPe_Bilhete;
class TConsultasVenda;
class TContrato;
class TGravacaoVenda;
class TSMHorarios;
class TSMPessoa;
class TSMPrincipal;
struct TServicosPrecificacao;
class TServicoAcertoTEF;
class TServicoApoioGravacao;
class TServicoCancelamento;
class TServicoCancelamentoPassagem;
class TServicoCancelamentoVenda;
class TServicoCartoes;
class TServicoConfirmacao;
class TServicoConfirmacaoCanal;
class TServicoContratos;
class TServicoDesfazerSubstituicao;
class TServicoDesmarcacao;
class TServicoDevolucaoAutomatica;
class TServicoDigitacao;
class TServicoEmbarque;
class TServicoExclusaoVenda;
class TServicoFechamento;
class TServicoFidelidade;
class TServicoImpressao;
class TServicoImpressos;
class TServicoItens;
class TServicoNaoEmbarque;
class TServicoPassageiro;
class TServicoPassagem;
class TServicoPendentes;
class TServicoPoltronas;
class TServicoRegras;
class TServicoReservas;
class TServicoSeguro;
class TServicoSubstituicao;
class TServicoSubstituicaoVoucher;
class TServicoTransferencia;
class TServicoVerificacoes;
class TServicoVinculoSubstituicao;
class TServicoVouchers;

class TSMVendas : public platform::rpc::ServerModule {
public:
    using Variant = platform::Variant;
    using TDateTime = platform::TDateTime;
    using Currency = platform::Currency;
    template <class M>
    using TModulo = std::unique_ptr<M, void (*)(platform::rpc::ServerModule*)>;

    TSMVendas();
    ~TSMVendas() override;

    // DSServerModuleCreate: the six companion modules, created on the calling session in
    // the order event, discount, fare, schedule, login, person. When one fails, those
    // created before it stay and are freed by the destruction.
    void OnCreate() override;
    // DSServerModuleDestroy: frees the companions in the same order.
    void OnDestroy() override;

    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

private:
    // Each topic's part of the method table, called from Publish.
    static void PublishLogs(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishBPe(platform::rpc::MethodTable<TSMVendas>& t);

public:
    // One line "yyyy-mm-dd hh:nn:ss - sMsg" appended to sArquivo, a path below the
    // instance folder (missing folders are made; a path that leaves it is refused).
    void Log(const std::string& sMsg, const std::string& sArquivo);
    // One entry of the operation log (ArquivoLogOperacoes): the login in 15 columns, the
    // operation in 20, then the text. Never raises. On TCP the login must be the session's.
    void LogArquivo(const std::string& Operacao, const std::string& Texto,
                    const std::string& Usuario_Login);
    // One row of the attribute history on the session's write connection (joins its
    // transaction). On TCP the user must be the session's.
    void LogHistorico(const std::string& Operacao, const std::string& Entidade,
                      const std::string& Atributo, const std::string& Valor, int32_t Chave,
                      int32_t Tipo, int32_t Usuario_Id);
    // Kept for the clients that call it between steps: a server has no window messages
    // to let run, so it answers at once.
    void StatusInfo(const std::string& sMsg);

private:
    // The operation log: the executable's name with ".log" in the instance folder.
    static std::string ArquivoLogOperacoes();
    // The entry LogArquivo writes (without the date): login and operation in columns.
    static std::string EntradaLogArquivo(const std::string& Operacao, const std::string& Texto,
                                         const std::string& Usuario_Login);

    // Log as the services that keep a log file take it.
    std::function<void(const std::string& Texto, const std::string& Arquivo)> EscritorLog();

public:
    // The operator's permission of the point-of-sale program, with the free-pass day limit,
    // the issuing company and the travel-date rule the seat confirmation asks
    // (confirmation/uServicoVerificacoes.h, which publishes the permission and travel-date
    // methods and states the connection of each).
    TServicoVerificacoes Verificacoes();

    // Seat checks, special seats and seat locks (confirmation/uServicoPoltronas.h, which
    // publishes them and states the connection and transaction of each).
    TServicoPoltronas Poltronas();

    // The ticket form a seat is confirmed on: its checks, stock look-ups and the used flag
    // (confirmation/uServicoImpressos.h, which publishes them and states the checks,
    // connections and transactions of each).
    TServicoImpressos Impressos();

    // The passenger-rule check of a marked seat (confirmation/uServicoRegras.h, which
    // publishes it and states what each form answers and raises).
    TServicoRegras Regras();

    // Seat confirmation, both families: priced ticket rows for marked seats, nothing written
    // (confirmation/uServicoConfirmacao.h, which publishes them and states what each
    // answers).
    TServicoConfirmacao Confirmacao();

    // The next form of the agency's series for the company and model, on the session's
    // write connection (dadosreferencia::BPe_CalcularSerieBilheteUF, host/uDadosReferencia.h).
    std::unique_ptr<TBPe_Bilhete> BPe_CalcularSerieBilheteUF(const std::string& pAgencia, const std::string& pEmpresa,
                                                             const std::string& pModelo,
                                                             const std::string& pUF_Origem);
    // The published form: on a TCP session the agency must be the principal's.
    std::unique_ptr<TBPe_Bilhete> BPe_CalcularSerieBilheteUFRemoto(const std::string& pAgencia,
                                                                   const std::string& pEmpresa,
                                                                   const std::string& pModelo,
                                                                   const std::string& pUF_Origem);

    // Read-only queries and checks (recording/uConsultasVenda.h, which publishes them and
    // states their connection): one instance per session, made at its first use.
    TConsultasVenda& ConsultasVenda();

    // Voucher tickets and their links (recording/uServicoVouchers.h, which publishes them and
    // states the checks and transactions of each).
    TServicoVouchers Vouchers();

    // Copies of a ticket onto another form: published by TServicoPassagem (the Passagem
    // accessor).

    // Completes an open-date ticket typed in against a trip; writes nothing
    // (recording/uServicoDigitacao.h, which publishes it).
    TServicoDigitacao Digitacao();

    // The ticket row writer and loader, its satellite and discount rows and its copies
    // (recording/uServicoPassagem.h, which publishes them and states the connection and
    // transaction of each), on the session's current connections.
    TServicoPassagem Passagem();

    // The ticket's satellite and discount rows: published by TServicoPassagem (the Passagem
    // accessor).

    // The open-sale and agency look-ups the recording paths share and the reservation
    // replacement (recording/uServicoApoioGravacao.h, which publishes the look-ups and
    // states the connection of each).
    TServicoApoioGravacao ApoioGravacao();

    // The sale row and its item rows (recording/uServicoItens.h, which publishes them and
    // states the checks, connection and transaction of each), on the current write
    // connection.
    TServicoItens Itens();

    // The loyalty transaction, a requisition's fare, the remarking receipt and a ticket
    // history entry (loyalty/uServicoFidelidade.h, which publishes them).
    TServicoFidelidade Fidelidade();

    // Card-programme movements, wallet credits and cashback (cards/uServicoCartoes.h, which
    // publishes them and states the checks each makes).
    TServicoCartoes Cartoes();

    // The print service of this session (TServicoImpressao, printing/uServicoImpressao.h),
    // with its connections, companions and the steps of other topics it asks; it publishes
    // its own methods.
    TServicoImpressao Impressao();
    // Closing a sale and asking whether it is confirmed or settled
    // (settlement/uServicoFechamento.h, which publishes them and states the test of each).
    TServicoFechamento Fechamento();

    // Card transactions reported by the point of sale's TEF terminal and the settlement
    // plans they pay (settlement/uServicoAcertoTEF.h, which publishes them and states what
    // each writes).
    TServicoAcertoTEF AcertoTEF();
    // The recording routes (recording/uGravacaoVenda.h, which publishes them with the fast,
    // open-date and voucher routes): one instance per session, made at its first use and
    // freed before the companions.
    TGravacaoVenda& GravacaoVenda();
    // Reservations (reservations/uServicoReservas.h, which publishes them and states the
    // checks, connection and transaction of each).
    TServicoReservas Reservas();
    // Channel confirmation of a sale whose tickets exist, and contract requisitions
    // (contracts/uServicoConfirmacaoCanal.h, which publishes them and states the checks,
    // connection and transaction of each).
    TServicoConfirmacaoCanal ConfirmacaoCanal();
    // The passenger written on a ticket and small single-purpose writers of a sale or
    // ticket (passengers/uServicoPassageiro.h, which publishes them and states the checks,
    // connection and transaction of each).
    TServicoPassageiro Passageiro();

    // Contracts, a sale's receipts, payments and header, the discount-coupon writer and how
    // a contract stands (contracts/uServicoContratos.h, which publishes them and states the
    // connection of each).
    TServicoContratos Contratos();

    // POS cards and cheques completed later, web sales awaiting their payment
    // (settlement/uServicoPendentes.h, which publishes them).
    TServicoPendentes Pendentes();
    // Boarding marks, boarding and baggage queries and boarded sales
    // (boarding/uServicoEmbarque.h, which publishes them and states the checks each makes).
    TServicoEmbarque Embarque();
    // The cancellation services of this session, on its write connection and companions:
    // the cancellation record (changes/uServicoCancelamento.h), ticket and sale
    // cancellations (changes/uServicoCancelamentoPassagem.h, uServicoCancelamentoVenda.h)
    // and the no-show (changes/uServicoNaoEmbarque.h); each publishes its own methods.
    TServicoCancelamento RegistroCancelamento();
    TServicoCancelamentoPassagem CancelamentoPassagem();
    TServicoCancelamentoVenda CancelamentoVenda();
    TServicoNaoEmbarque NaoEmbarque();
    // The substitution services of this session: links and history
    // (changes/uServicoVinculoSubstituicao.h), the automatic refund
    // (changes/uServicoDevolucaoAutomatica.h) and the substitution itself
    // (changes/uServicoSubstituicao.h); each publishes its own methods.
    TServicoVinculoSubstituicao Vinculos();
    TServicoDevolucaoAutomatica DevolucaoAutomatica();
    TServicoSubstituicao Substituicao();
    // The transfer and rebooking (changes/uServicoTransferencia.h), unmarking
    // (changes/uServicoDesmarcacao.h), substitution by voucher
    // (changes/uServicoSubstituicaoVoucher.h) and undo (changes/uServicoDesfazerSubstituicao.h)
    // services of this session, on its connections and companions; each publishes its own
    // methods.
    TServicoTransferencia Transferencia();
    TServicoDesmarcacao Desmarcacao();
    TServicoSubstituicaoVoucher SubstituicaoVoucher();
    TServicoDesfazerSubstituicao Desfazer();
    // Removals of an open sale's parts (TServicoExclusaoVenda, changes/uServicoExclusaoVenda.h),
    // with the steps of other topics they take; it publishes its own methods.
    TServicoExclusaoVenda ExclusaoVenda();
    // Travel insurance of an insurance voucher (insurance/uServicoSeguro.h, which publishes
    // it).
    TServicoSeguro Seguro();

    // The pricing services the sale's steps call (agency clocks, fares, taxes, discount
    // rules), built for the call on the session's write and read connections.
    TServicosPrecificacao Precificacao();

    // Companion modules (present between creation and destruction).
    TSMHorarios* SMHorario() const { return FSMHorario.get(); }
    TSMPrincipal* SMPrincipal() const { return FSMPrincipal.get(); }
    TSMPessoa* SMPessoa() const { return FSMPessoa.get(); }

private:
    // Tests read the session state below, which no method publishes.
    friend struct TSMVendasTeste;

    // Set while an ALP authorisation is served by hand.
    bool FAtendimentoAlpManual = false;
    // The company contract of the sale being served: the last one ConfirmarVendaRequisitada
    // was given; it lives with the session's module.
    std::shared_ptr<TContrato> FContrato;
    TModulo<TSMHorarios> FSMHorario;
    TModulo<TSMPrincipal> FSMPrincipal;
    TModulo<TSMPessoa> FSMPessoa;
    std::unique_ptr<TGravacaoVenda> FGravacao;
    std::unique_ptr<TConsultasVenda> FConsultas;
};
