// uSMVendas: `TSMVendas` (registration DSCVendas, login required), the sales module's
// published face. It holds the method table (each topic's methods listed in its own static
// Publish function, called from Publish, one line per topic) and, topic by topic, either
// the topic's methods or one-line forwards to the topic's service class. Every method
// leans on the six companion modules an instance creates for itself on the calling session
// (event, discount, fare, schedule, login, person) and frees when the session ends.
//
// Files of the sales module (src/sales/):
//   uSMVendas.h, uSMVendas.cpp                 the face: Publish, creation and destruction,
//                                              the module's log writers (PublishLogs)
//   uSMVendasFaceGravacao.cpp                  PublishGravacao, PublishFast, PublishEmAberto,
//                                              PublishBPeVoucher: forwards to TGravacaoVenda
//   uSMVendasFaceConsultas.cpp                 PublishConsultas, PublishChecagens: forwards to
//                                              TConsultasVenda
//   uVendasConexoes.h                          the session's two connections, for every file
//   uVendasGanchos.h/.cpp                      every hook of the module (steps other modules
//                                              serve for sales), set once at start
//   uVendasTransacao.h                         the transaction guard every sales writer runs
//                                              under (a lost lock conflict runs again)
//   CMakeLists.txt                             the library velumar_sales and its link line
//   Recording service (TGravacaoVenda):
//   recording/uGravacaoVenda.h                 the class: v3/v2, fast, open-date and voucher
//                                              routes, their private steps
//   recording/uSMVendasGravacao.cpp            v3/v2 route of priced seats
//   recording/uSMVendasPassagemExistente.cpp   its existing-ticket step, minimum fare
//   recording/uSMVendasFast.cpp                fast route, cash-payment fare reduction
//   recording/uSMVendasEmAberto.cpp            open-date ticket
//   recording/uSMVendasBPeVoucher.cpp          open-date sale as vouchers, BP-e ticket writer
//   Read-only queries and checks service (TConsultasVenda):
//   recording/uConsultasVenda.h                the class
//   recording/uSMVendasConsultas.cpp           ticket and sale queries
//   recording/uSMVendasChecagens.cpp           sale-side yes/no checks
//   Topics of TSMVendas (members of the face, each with its PublishXxx):
//   confirmation/uSMVendasPermissoes.cpp       PublishPermissoes (sale permissions, free-pass
//                                              day limit, issuing company): forwards to
//                                              TServicoVerificacoes
//   confirmation/uSMVendasPoltronas.cpp        PublishPoltronas  (seat checks, special seats,
//                                              seat locks): forwards to TServicoPoltronas
//   confirmation/uSMVendasVerificacoes.cpp     PublishVerificacoes (sale by travel date):
//                                              forwards to TServicoVerificacoes
//   confirmation/uSMVendasImpressos.cpp        PublishImpressos  (ticket-form checks, used flag):
//                                              forwards to TServicoImpressos
//   confirmation/uSMVendasRegras.cpp           PublishRegras     (passenger-rule check of a seat):
//                                              forwards to TServicoRegras
//   confirmation/uSMVendasConfirmacao.cpp      PublishConfirmacao (seat confirmation, both
//                                              families): forwards to TServicoConfirmacao
//   confirmation/uConfirmacaoPoltrona.h/.cpp   the one seat confirmation behind that service
//   confirmation/uPacotePassagem.h/.cpp        the priced-ticket row writer and the marked-seat
//                                              reader the confirmations share
//   recording/uSMVendasBPe.cpp                 PublishBPe        (form series): forwards to the
//                                              service object's series look-up
//   recording/uSMVendasVouchers.cpp            PublishVouchers   (voucher tickets, links):
//                                              forwards to TServicoVouchers
//   recording/uSMVendasClonagem.cpp            PublishClonagem   (ticket copies): forwards to
//                                              TServicoPassagem
//   recording/uSMVendasDigitacao.cpp           PublishDigitacao  (open-date completion): forwards
//                                              to TServicoDigitacao
//   recording/uSMVendasPassagem.cpp            PublishPassagem   (ticket row writer and loader):
//                                              forwards to TServicoPassagem
//   recording/uSMVendasComplemento.cpp         PublishComplemento (complement, components, toll,
//                                              discount rows): forwards to TServicoPassagem
//   recording/uSMVendasReserva.cpp             PublishReserva    (reservation replacement, small
//                                              sale-side look-ups): forwards to TServicoApoioGravacao
//   recording/uSMVendasItens.cpp               PublishItens      (sale and sale-item rows):
//                                              forwards to TServicoItens
//   recording/uSMVendasFidelidade.cpp          PublishFidelidade (loyalty, requisition fare,
//                                              remarking receipt, ticket history)
//   recording/uSMVendasCartoes.cpp             PublishCartoes    (card programme, wallet credit,
//                                              cashback)
//   recording/uMovimentoKacard.h               the card-programme movement the server's own
//                                              flows write
//   recording/uSMVendasSeguro.cpp              PublishSeguro     (travel insurance)
//   recording/uSMVendasFechamento.cpp          PublishFechamento (sale closing checks):
//                                              forwards to TServicoFechamento
//   recording/uSMVendasAcertoTEF.cpp           PublishAcertoTEF  (TEF settlement): forwards to
//                                              TServicoAcertoTEF
//   recording/uSMVendasReservas.cpp            PublishReservas   (reservations): forwards to
//                                              TServicoReservas
//   recording/uVendasOperador.h/.cpp           checks and steps the recording, reservation and
//                                              channel-confirmation paths share
//   recording/uSMVendasContrato.cpp            PublishContrato   (channel confirmation, contract
//                                              requisitions): forwards to
//                                              TServicoConfirmacaoCanal
//   recording/uSMVendasPassageiro.cpp          PublishPassageiro (passenger data of a ticket,
//                                              small sale writers): forwards to TServicoPassageiro
//   recording/uSMVendasContratos.cpp           PublishContratos  (sale and contract queries,
//                                              discount coupons): forwards to TServicoContratos
//   recording/uSMVendasSaldoContrato.cpp       PublishSaldoContrato (contract balance): forwards
//                                              to TServicoContratos
//   recording/uSMVendasPendentes.cpp           PublishPendentes  (pending POS cards, cheques and
//                                              web payments): forwards to TServicoPendentes
//   recording/uSMVendasEmbarque.cpp            PublishEmbarque   (boarding marks and queries,
//                                              boarded sales): forwards to TServicoEmbarque
//   changes/uSMVendasCancelamento.cpp          PublishCancelamento (the cancellation record,
//                                              ticket and sale cancellations, no-show)
//   changes/uSMVendasSubstituicao.cpp          PublishSubstituicao (substitution links and
//                                              history)
//   changes/uSMVendasMudancas.cpp              PublishMudancas (transfer, rebooking, unmarking,
//                                              substitution by voucher, undo operations)
//   changes/uSMVendasExclusao.cpp              PublishExclusao (removing items and sales of an
//                                              open sale): forwards to TServicoExclusaoVenda
//   Printing service (TServicoImpressao):
//   printing/uServicoImpressao.h               the class: ticket layouts, print and reprint,
//                                              fiscal-printer data, a sale's print data
//   printing/uSMVendasImpressaoPublicacao.cpp  PublishImpressao, PublishECF,
//                                              PublishImpressaoVenda: forwards
//   printing/uSMVendasImpressao.cpp            payment-forms text, discount receipt,
//                                              promotional ticket types
//   printing/uTextosImpressao.h/.cpp           tax texts of a printed ticket
//   printing/uLayoutTicket.cpp                 the layout engine of a pre-printed form
//   printing/uImpressaoPassagem.cpp            print and reprint of pre-printed forms
//   printing/uSMVendasECF.cpp                  fiscal-printer print data, printers per product
//   printing/uSMVendasImpressaoVenda.cpp       print data of a sale in three versions, their
//                                              payment rows and split
//   printing/uSMVendasImpressaoConsultas.cpp   the look-ups of that print data
//   printing/uCopiaCampo.h                     a query row copied into a print packet (also the
//                                              ALP web check-in's prints)
//   Services of the insurance, loyalty, card and cancellation topics (their PublishXxx and
//   forwards stay in the topic files listed above):
//   recording/uServicoSeguro.h                 TServicoSeguro (travel insurance)
//   recording/uServicoFidelidade.h             TServicoFidelidade (loyalty)
//   recording/uServicoCartoes.h                TServicoCartoes (card programme, wallet, cashback)
//   recording/uServicoEmbarque.h               TServicoEmbarque (boarding marks, boarded sales)
//   recording/uServicoVouchers.h               TServicoVouchers (voucher tickets, links)
//   confirmation/uServicoVerificacoes.h        TServicoVerificacoes (permissions, free-pass day
//                                              limit, issuing company, sale by travel date)
//   confirmation/uServicoImpressos.h           TServicoImpressos (ticket-form checks, used flag)
//   confirmation/uServicoPoltronas.h           TServicoPoltronas (seat checks, special seats,
//                                              seat locks)
//   confirmation/uServicoRegras.h              TServicoRegras (passenger-rule check of a seat)
//   confirmation/uServicoConfirmacao.h         TServicoConfirmacao (seat confirmation, both
//                                              families)
//   recording/uServicoPassagem.h               TServicoPassagem (the ticket row, its satellites
//                                              and discount rows, ticket copies)
//   recording/uServicoItens.h                  TServicoItens (the sale and sale-item rows)
//   recording/uServicoReserva.h                TServicoApoioGravacao (reservation replacement, clocks,
//                                              small look-ups)
//   recording/uServicoDigitacao.h              TServicoDigitacao (open-date completion)
//   recording/uServicoPassageiro.h             TServicoPassageiro (passenger data, small sale
//                                              writers)
//   recording/uServicoContratos.h              TServicoContratos (contracts and their balance,
//                                              sale queries, discount coupons)
//   recording/uServicoConfirmacaoCanal.h       TServicoConfirmacaoCanal (channel confirmation,
//                                              contract requisitions)
//   recording/uServicoPendentes.h              TServicoPendentes (pending POS cards, cheques
//                                              and web payments)
//   recording/uServicoFechamento.h             TServicoFechamento (sale closing checks)
//   recording/uServicoAcertoTEF.h              TServicoAcertoTEF (TEF settlement)
//   recording/uServicoReservas.h               TServicoReservas (reservations: recording,
//                                              numbers, look-ups, log entry)
//   changes/uServicoCancelamento.h             TServicoCancelamento (the cancellation record)
//   changes/uBlocoCancelamento.h               the history block of every cancellation path
//   changes/uServicoCancelamentoPassagem.h/.cpp
//                                              TServicoCancelamentoPassagem (ticket and BP-e
//                                              cancellations, the steps they share)
//   changes/uServicoCancelamentoVenda.h/.cpp   TServicoCancelamentoVenda (sale cancellations)
//   changes/uServicoNaoEmbarque.h/.cpp         TServicoNaoEmbarque (BP-e no-show)
//   changes/uServicoVinculoSubstituicao.h/.cpp TServicoVinculoSubstituicao (substitution links
//                                              and history)
//   changes/uServicoDevolucaoAutomatica.h/.cpp TServicoDevolucaoAutomatica (automatic refund
//                                              of a substituted ticket)
//   changes/uServicoSubstituicao.h/.cpp        TServicoSubstituicao (ticket substitution)
//   changes/uServicoTransferencia.h/.cpp       TServicoTransferencia (transfer and rebooking)
//   changes/uServicoDesmarcacao.h/.cpp         TServicoDesmarcacao (unmarking)
//   changes/uServicoSubstituicaoVoucher.h/.cpp TServicoSubstituicaoVoucher (substitution by voucher)
//   changes/uServicoDesfazerSubstituicao.h/.cpp
//                                              TServicoDesfazerSubstituicao (undo operations)
//   changes/uBPeEmitido.h                      whether a ticket's or a sale's BP-e was issued
//   changes/uServicoExclusaoVenda.h/.cpp       TServicoExclusaoVenda (removals of an open sale's
//                                              items, discounts and sales)
//   Look-ups other modules use in process (no published method):
//   queries/uConsultasPrecificacao.h/.cpp      trip-reason look-ups and the discounted fare
//   queries/uConsultasPagamento.h/.cpp         a sale's payment link, PIX and payment forms
//   uVendaPassePessoa.h/.cpp                   the free-pass ticket writer the persons module
//                                              calls through its hook
//   Other modules of the sales library (classes of their own):
//   recording/uSMPassagem.h/.cpp               `TSMPassagem`, the ticket-issue module
//   recording/uSMVendaBilhete.h/.cpp           `TSMVendaBilhete`, the ticket types on sale
//   printing/uSMReportsGenerator.h/.cpp        `TSMReportsGenerator`, stored report definitions
//   boarding/uSMEmbarqueVirtual.h/.cpp         `TSMEmbarqueVirtual`, the boarding-code module's
//                                              face
//   boarding/uServicoEmbarqueVirtual.h/.cpp    its service, also called by the sale print
//   boarding/uRespostaEmbarque.h/.cpp          the electronic-boarding API's status reply
//   changes/uSMManutencaoSuporte.h/.cpp        `TSMManutencaoSuporte`, the support team's
//                                              maintenance screen; its corrections of cash
//   changes/uSMManutencaoSuporteCaixa.cpp      dates, links, pending sales and TEF codes, and
//   changes/uSMManutencaoSuporteWeb.cpp        of web and ALP tickets
//   changes/uSuporteComum.h                    what the support files share
//   changes/uNumeracaoALP.h/.cpp               the one numbering of ALPs (the ALP module and
//                                              the support correction)
//
// A later topic is a service class with a header of its own (its connection, whether it
// opens a transaction or joins the caller's, one instance per session), a section of
// forwards here (between its "---- <topic> ----" and "---- end <topic> ----" markers), its
// PublishXxx, and one line in Publish.
//
// Members that other sale paths call in process but that no Publish function lists are
// not remote.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/json.hpp>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"
#include "sales/printing/uServicoImpressao.h"
#include "host/uDadosReferencia.h"

class TSMEvento;
class TSMDesconto;
class TSMTarifa;
class TSMHorarios;
class TSMPrincipal;
class TSMPessoa;
class TContrato;
class TDetalhePassagem;
class TBPe_Bilhete;
class TImpresso;
class TImpressoPersistent;
class TSessao;
class THorarioMarcarPoltronaFast;
class THorarioConfirmarFast;
class THorarioConfirmarFastPrecificacao;
class THorarioConfirmarFastPrecificacaoV2;
class THorarioConfirmarFastPrecificacaoV3;
class TDadosConsultaHorario_V2;
class TVendaPassagemAberta_v3;
class TMSGPA50;
class TMSGPA50_v2;
class TMSGPA50Complemento;
class THistoricoPassagem;
class TVendaCancelamento;
class TServicoCancelamentoPassagem;
class TServicoCancelamentoVenda;
class TServicoNaoEmbarque;
class TServicoVinculoSubstituicao;
class TServicoDevolucaoAutomatica;
class TServicoDesmarcacao;
class TServicoDesfazerSubstituicao;
class TContaReembolso;
class TVendaSubstituicaoV3;
class TAcertoTEFNew;
class TKaDadosECF;
class TECF;
class TDadosPassageiro;
class TDadosChaveAcesso;
class TCupomDesconto;
class TLayout;
class TCartaoPOS;
class TCheque;
class TConsultasVenda;
class TGravacaoVenda;
class TServicoFidelidade;
class TServicoCartoes;
class TServicoSeguro;
class TServicoEmbarque;
class TServicoVouchers;
class TServicoImpressos;
class TServicoPoltronas;
class TServicoRegras;
class TServicoVerificacoes;
class TServicoConfirmacao;
class TServicoPassagem;
class TServicoItens;
class TServicoApoioGravacao;
class TServicoReservas;
class TServicoPassageiro;
class TServicoContratos;
class TServicoConfirmacaoCanal;
class TServicoPendentes;
class TServicoFechamento;
class TServicoAcertoTEF;
class TServicoSubstituicao;
class TServicoSubstituicaoVoucher;
class TServicoTransferencia;
class TVendaSubstituicao;
class TVendaSubstituicaoV2;
class TVendaSubstituicaoV3;
class TNFSeDados;
namespace uCLPassagem {
class TConfirmacaoParam;
}
namespace platform {
class Connection;
class DataSet;
}
namespace uCLPassagem {
class TConfirmacaoParam;
}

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

    // ---- Logs ----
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
    // ---- end Logs ----

    // ---- Permissoes ----
    // The operator's permission of the point-of-sale program, with the free-pass day limit,
    // the issuing company and the travel-date rule the seat confirmation asks
    // (confirmation/uServicoVerificacoes.h, which publishes the permission and travel-date
    // methods and states the connection of each).
    TServicoVerificacoes Verificacoes();
    // ---- end Permissoes ----

    // ---- Poltronas ----
    // Seat checks, special seats and seat locks (confirmation/uServicoPoltronas.h, which
    // publishes them and states the connection and transaction of each).
    TServicoPoltronas Poltronas();
    // ---- end Poltronas ----

    // ---- Impressos ----
    // The ticket form a seat is confirmed on: its checks, stock look-ups and the used flag
    // (confirmation/uServicoImpressos.h, which publishes them and states the checks,
    // connections and transactions of each).
    TServicoImpressos Impressos();
    // ---- end Impressos ----

    // ---- Regras ----
    // The passenger-rule check of a marked seat (confirmation/uServicoRegras.h, which
    // publishes it and states what each form answers and raises).
    TServicoRegras Regras();
    // ---- end Regras ----

    // ---- Confirmacao ----
    // Seat confirmation, both families: priced ticket rows for marked seats, nothing written
    // (confirmation/uServicoConfirmacao.h, which publishes them and states what each
    // answers).
    TServicoConfirmacao Confirmacao();
    // ---- end Confirmacao ----

    // ---- BPe ----
    // The next form of the agency's series for the company and model, on the session's
    // write connection (dadosreferencia::BPe_CalcularSerieBilheteUF, host/uDadosReferencia.h).
    std::unique_ptr<TBPe_Bilhete> BPe_CalcularSerieBilheteUF(const std::string& pAgencia, const std::string& pEmpresa,
                                                             const std::string& pModelo,
                                                             const std::string& pUF_Origem);
    // ---- end BPe ----

    // ---- Consultas ----
    // Read-only queries and checks (recording/uConsultasVenda.h, which publishes them and
    // states their connection): one instance per session, made at its first use.
    TConsultasVenda& ConsultasVenda();
    // ---- end Consultas ----

    // ---- Checagens ----
    // Published by TConsultasVenda (the Consultas accessor).
    // ---- end Checagens ----

    // ---- Vouchers ----
    // Voucher tickets and their links (recording/uServicoVouchers.h, which publishes them and
    // states the checks and transactions of each).
    TServicoVouchers Vouchers();
    // ---- end Vouchers ----

    // ---- Clonagem ----
    // Copies of a ticket onto another form: published by TServicoPassagem (the Passagem
    // accessor).
    // ---- end Clonagem ----

    // ---- Digitacao ----
    // Completes an open-date ticket typed in against a trip; writes nothing
    // (recording/uServicoDigitacao.h, which publishes it).
    class TServicoDigitacao Digitacao();
    // ---- end Digitacao ----

    // ---- Passagem ----
    // The ticket row writer and loader, its satellite and discount rows and its copies
    // (recording/uServicoPassagem.h, which publishes them and states the connection and
    // transaction of each), on the session's current connections.
    TServicoPassagem Passagem();
    // ---- end Passagem ----

    // ---- Complemento ----
    // The ticket's satellite and discount rows: published by TServicoPassagem (the Passagem
    // accessor).
    // ---- end Complemento ----

    // ---- Reserva ----
    // The open-sale and agency look-ups the recording paths share and the reservation
    // replacement (recording/uServicoApoioGravacao.h, which publishes the look-ups and
    // states the connection of each).
    TServicoApoioGravacao ApoioGravacao();
    // ---- end Reserva ----

    // ---- Itens ----
    // The sale row and its item rows (recording/uServicoItens.h, which publishes them and
    // states the checks, connection and transaction of each), on the current write
    // connection.
    TServicoItens Itens();
    // ---- end Itens ----

    // ---- Fidelidade ----
    // The loyalty transaction, a requisition's fare, the remarking receipt and a ticket
    // history entry (loyalty/uServicoFidelidade.h, which publishes them).
    TServicoFidelidade Fidelidade();
    // ---- end Fidelidade ----

    // ---- Cartoes ----
    // Card-programme movements, wallet credits and cashback (cards/uServicoCartoes.h, which
    // publishes them and states the checks each makes).
    TServicoCartoes Cartoes();
    // ---- end Cartoes ----

    // ---- Impressao ----
    // The print service of this session (TServicoImpressao, printing/uServicoImpressao.h),
    // with its connections, companions and the steps of other topics it asks; it publishes
    // its own methods.
    TServicoImpressao Impressao();
    // ---- end Impressao ----
    // ---- Fechamento ----
    // Closing a sale and asking whether it is confirmed or settled
    // (settlement/uServicoFechamento.h, which publishes them and states the test of each).
    TServicoFechamento Fechamento();
    // ---- end Fechamento ----

    // ---- AcertoTEF ----
    // Card transactions reported by the point of sale's TEF terminal and the settlement
    // plans they pay (settlement/uServicoAcertoTEF.h, which publishes them and states what
    // each writes).
    TServicoAcertoTEF AcertoTEF();
    // ---- end AcertoTEF ----
    // ---- Gravacao ----
    // The recording routes (recording/uGravacaoVenda.h, which publishes them with the fast,
    // open-date and voucher routes): one instance per session, made at its first use and
    // freed before the companions.
    TGravacaoVenda& GravacaoVenda();
    // ---- end Gravacao ----
    // ---- Fast ----
    // Published by TGravacaoVenda (the Gravacao accessor).
    // ---- end Fast ----
    // ---- Reservas ----
    // Reservations (reservations/uServicoReservas.h, which publishes them and states the
    // checks, connection and transaction of each).
    TServicoReservas Reservas();
    // ---- end Reservas ----
    // ---- Contrato ----
    // Channel confirmation of a sale whose tickets exist, and contract requisitions
    // (contracts/uServicoConfirmacaoCanal.h, which publishes them and states the checks,
    // connection and transaction of each).
    TServicoConfirmacaoCanal ConfirmacaoCanal();
    // ---- end Contrato ----
    // ---- Passageiro ----
    // The passenger written on a ticket and small single-purpose writers of a sale or
    // ticket (passengers/uServicoPassageiro.h, which publishes them and states the checks,
    // connection and transaction of each).
    TServicoPassageiro Passageiro();
    // ---- end Passageiro ----

    // ---- Contratos ----
    // Contracts, a sale's receipts, payments and header, the discount-coupon writer and how
    // a contract stands (contracts/uServicoContratos.h, which publishes them and states the
    // connection of each).
    TServicoContratos Contratos();
    // ---- end Contratos ----

    // ---- EmAberto ----
    // Published by TGravacaoVenda (the Gravacao accessor).
    // ---- end EmAberto ----
    // ---- Pendentes ----
    // POS cards and cheques completed later, web sales awaiting their payment
    // (settlement/uServicoPendentes.h, which publishes them).
    TServicoPendentes Pendentes();
    // ---- end Pendentes ----
    // ---- Embarque ----
    // Boarding marks, boarding and baggage queries and boarded sales
    // (boarding/uServicoEmbarque.h, which publishes them and states the checks each makes).
    TServicoEmbarque Embarque();
    // ---- end Embarque ----
    // ---- Cancelamento ----
    // The cancellation services of this session, on its write connection and companions:
    // the cancellation record (changes/uServicoCancelamento.h), ticket and sale
    // cancellations (changes/uServicoCancelamentoPassagem.h, uServicoCancelamentoVenda.h)
    // and the no-show (changes/uServicoNaoEmbarque.h); each publishes its own methods.
    class TServicoCancelamento RegistroCancelamento();
    TServicoCancelamentoPassagem CancelamentoPassagem();
    TServicoCancelamentoVenda CancelamentoVenda();
    TServicoNaoEmbarque NaoEmbarque();
    // ---- end Cancelamento ----
    // ---- Substituicao ----
    // The substitution services of this session: links and history
    // (changes/uServicoVinculoSubstituicao.h), the automatic refund
    // (changes/uServicoDevolucaoAutomatica.h) and the substitution itself
    // (changes/uServicoSubstituicao.h); each publishes its own methods.
    TServicoVinculoSubstituicao Vinculos();
    TServicoDevolucaoAutomatica DevolucaoAutomatica();
    TServicoSubstituicao Substituicao();
    // ---- end Substituicao ----
    // ---- Mudancas ----
    // The transfer and rebooking (changes/uServicoTransferencia.h), unmarking
    // (changes/uServicoDesmarcacao.h), substitution by voucher
    // (changes/uServicoSubstituicaoVoucher.h) and undo (changes/uServicoDesfazerSubstituicao.h)
    // services of this session, on its connections and companions; each publishes its own
    // methods.
    TServicoTransferencia Transferencia();
    TServicoDesmarcacao Desmarcacao();
    TServicoSubstituicaoVoucher SubstituicaoVoucher();
    TServicoDesfazerSubstituicao Desfazer();
    // ---- end Mudancas ----
    // ---- Exclusao ----
    // Removals of an open sale's parts (TServicoExclusaoVenda, changes/uServicoExclusaoVenda.h),
    // with the steps of other topics they take; it publishes its own methods.
    class TServicoExclusaoVenda ExclusaoVenda();
    // ---- end Exclusao ----
    // ---- Seguro ----
    // Travel insurance of an insurance voucher (insurance/uServicoSeguro.h, which publishes
    // it).
    TServicoSeguro Seguro();
    // ---- end Seguro ----
    // ---- BPeVoucher ----
    // Published by TGravacaoVenda (the Gravacao accessor).
    // ---- end BPeVoucher ----

    // Companion modules (present between creation and destruction).
    TSMEvento* SMEvento() const { return FSMevento.get(); }
    TSMDesconto* SMDesconto() const { return FSMDesconto.get(); }
    TSMTarifa* SMTarifa() const { return FSMTarifa.get(); }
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
    TModulo<TSMEvento> FSMevento;
    TModulo<TSMDesconto> FSMDesconto;
    TModulo<TSMTarifa> FSMTarifa;
    TModulo<TSMHorarios> FSMHorario;
    TModulo<TSMPrincipal> FSMPrincipal;
    TModulo<TSMPessoa> FSMPessoa;
    std::unique_ptr<TGravacaoVenda> FGravacao;
    std::unique_ptr<TConsultasVenda> FConsultas;

public:
    // ---- neighbour forwards (to go) ----
    // Still called in process by the ALP, payment and BP-e modules and the class
    // registration; each forwards to the recording topic's service (uSMVendasServicos.cpp).
    std::string CalcTipLin(const std::string& Origem, const std::string& Destino);
    bool ValidarPassagemComCupomDesconto(int32_t pPassagem_Id);
    bool VerificaSeEmiteBPeEmbarqueTipoBilhete(int32_t Agencia_Id, int32_t Embarque_Id, int32_t Viagem_Id,
                                               const std::string& TipoBilhete_Codigo, platform::Currency Tarifa);
    bool VerificaSeEmitiBPeEmbarque(int32_t Agencia_Id, int32_t Embarque_Id, int32_t Viagem_Id);
    Variant VinculosPassagem(int32_t iPassagem_Id);
    int32_t RetornaNumeroCCE(int32_t pPassagem_Id);
    int32_t RetornaNumeroDAV(int32_t pPassagem_Id);
    Variant ConsultarUFReducaoBaseCalculoICMS(const std::string& Sigla);
    void ClonarPassagem(const std::string& pEmpresaOrigem, const std::string& pSerieOrigem,
                        const std::string& pModeloOrigem, const std::string& pBilheteOrigem,
                        const std::string& pEmpresaDestino, const std::string& pSerieDestino,
                        const std::string& pModeloDestino, const std::string& pBilheteDestino,
                        platform::Connection* pConexao);
    void GravarMSGP50Complemento(TMSGPA50Complemento& Complemento, platform::Connection* Conexao);
    void GravarMSGPA50PedagioIntegrado(int32_t MSGPA50_Id, Currency Valor, platform::Connection* Conexao);
    void DescontoPassagem(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                          const std::string& Bilhete, const std::string& Agencia, const std::string& UsuarioSAT,
                          const std::string& Nome, const std::string& Telefone, TDateTime DataHora,
                          bool ReciboManual, double Recurso, double Efetivo, double Autorizado, double limite,
                          double CupomDesconto, const std::string& Cupom);
    void GravarVendaItem(int32_t Venda, const std::string& Empresa, const std::string& Modelo,
                         const std::string& Serie, const std::string& Bilhete);
    void GravarVendaItemBPe(int32_t pVenda_Id, const std::string& pEmpresa, const std::string& pModelo,
                            const std::string& pSerie, const std::string& pBilhete, int32_t pMSGPA50_Id);
    void GravarVendaItemECF(int32_t pVenda_Id, const std::string& pEmpresa, const std::string& pModelo,
                            const std::string& pSerie, const std::string& pBilhete, int32_t pMsgpA50_Id);
    void BPe_GravarVendaItem(int32_t Venda_Id, int32_t MSGPA50_Id, platform::Connection* pConexao);
    bool GravarVOUCHEROutrasReceitas(int32_t pPassagem_Id, const std::string& pPassagem_Empresa,
                                     const std::string& pPassagem_Modelo, const std::string& pPassagem_Serie,
                                     const std::string& pPassagem_Bilhete, const std::string& pTipoBilhete,
                                     platform::Currency pValorTarifa, int32_t& pVoucher_Id,
                                     const std::string& pAgencia_Codigo, const std::string& pFuncionario_CodigoSAT,
                                     int32_t pTipoPassagemVinculo);
    bool GravarVOUCHERInformatizadoECF(int32_t pPassagem_Id, int32_t pVenda_Id);
    bool VendaPorDataViagemVigencia(TDateTime DataViagem);
    bool ExisteImpresso(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                        int32_t Numero, TImpressoPersistent& Impresso);
    // Still called in process by the composition root and the payments and ALP modules.
    void FinalizarVenda(int32_t Venda_Id);
    Variant DadosDaVenda(int32_t pVenda_Id);
    // "1234 56** **** ****": the first six digits kept, the rest hidden.
    static std::string MascararCartao(const std::string& Numero);
    // Print steps other modules still call on the module in process (TServicoImpressao's).
    std::string FormasDePagamento(const std::string& pEmpresa, const std::string& pModelo,
                                  const std::string& pSerie, const std::string& pBilhete);
    bool TipoBilheteAcaoPromocional(const std::string& pTipoBilhete);
    void GerarLayoutImpressao_NEW(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                                  const std::string& Bilhete, int32_t Terminal_Id,
                                  std::unique_ptr<TLayout>& LayoutImpressao,
                                  const std::vector<std::string>& pTipoPagamento, const std::string& pICMS,
                                  const std::string& pOutros, bool bReimpressao);
    void GerarLayoutImpressao(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                              const std::string& Bilhete, int32_t Terminal_Id, std::string& Layout,
                              std::string& Impressora, std::string& LPP, int32_t& Altura, int32_t& Largura,
                              const std::string& pTipoPagamento, const std::string& pICMS,
                              const std::string& pOutros);
    bool BPe_VerificarEReimprimir(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                                  const std::string& pBilhete, int32_t& AVenda_Id, bool pRetransmitir);
    // The ALP's cancellation of its reservation (TServicoCancelamentoPassagem's).
    void CancelarReserva(int32_t Passagem_Id, const THistoricoPassagem& Historico);
    // ---- end neighbour forwards ----
};
