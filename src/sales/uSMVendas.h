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
//                                              sale-side look-ups): forwards to TServicoReserva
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
//   recording/uServicoReserva.h                TServicoReserva (reservation replacement, clocks,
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
class TServicoReserva;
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
    static void PublishPermissoes(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishVerificacoes(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishBPe(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishImpressos(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishRegras(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishConsultas(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishChecagens(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishVouchers(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishClonagem(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishDigitacao(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishConfirmacao(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishPassagem(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishComplemento(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishReserva(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishItens(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishFidelidade(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishCartoes(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishImpressao(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishFechamento(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishAcertoTEF(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishGravacao(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishFast(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishReservas(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishECF(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishContrato(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishPassageiro(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishContratos(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishSaldoContrato(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishEmAberto(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishPendentes(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishEmbarque(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishCancelamento(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishSubstituicao(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishExclusao(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishImpressaoVenda(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishMudancas(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishSeguro(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishBPeVoucher(platform::rpc::MethodTable<TSMVendas>& t);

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
    // The operator's permission of the point-of-sale program (TServicoVerificacoes,
    // confirmation/uServicoVerificacoes.h, with the free-pass day limit and the issuing
    // company the seat confirmation asks).
    bool VerificarPermissao(const std::string& Permissao, int32_t IdUser);

private:
    TServicoVerificacoes Verificacoes();

public:
    // ---- end Permissoes ----

    // ---- Poltronas ----
    // Seat checks, special seats and seat locks (confirmation/uServicoPoltronas.h, which
    // publishes them and states the connection and transaction of each).
    TServicoPoltronas Poltronas();
    // ---- end Poltronas ----

    // ---- Verificacoes ----
    // Whether sales go by the travel date on a day (TServicoVerificacoes).
    bool VendaPorDataViagemVigencia(TDateTime DataViagem);
    // ---- end Verificacoes ----

    // ---- Impressos ----
    // The ticket form a seat is confirmed on: its checks, stock look-ups and the used flag
    // (TServicoImpressos, confirmation/uServicoImpressos.h, which states the checks,
    // connections and transactions of each).
    void VerificarImpresso(const std::string& Agencia_Codigo, const std::string& Empresa, const std::string& Modelo,
                           const std::string& Serie, int32_t Bilhete, bool BilheteIdoso,
                           TImpressoPersistent& FImpresso, const TSessao& FSessao);
    bool ExisteImpresso(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                        int32_t Numero, TImpressoPersistent& Impresso);
    bool ValidadeImpresso(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                          int32_t Numero);
    Variant VerificarImpressoDisponivel(const std::string& Seccionamento, const std::string& Funcionario,
                                        const std::string& Terminal, const std::string& Empresa,
                                        const std::string& SubTipo);
    int32_t BuscaTerminal_Id(const std::string& Seccionamento_Codigo, const std::string& Terminal_Nome);
    std::shared_ptr<TImpresso> EstoqueInformatizadoDisponivel(const TSessao& Sessao,
                                                              std::shared_ptr<TImpresso> Impresso);
    Variant IntervaloImpresso(const std::string& Empresa, const std::string& Modelo, const std::string& Serie);
    std::string VerificarSubTipoImpresso(const std::string& Empresa, const std::string& Modelo,
                                         const std::string& Serie);
    // The used-flag writer, in process only (removals and substitutions of a sale; the
    // recording takes it from the service), on the caller's connection inside its
    // transaction.
    void MarcarImpressoUtilizado(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                                 int32_t Numero, platform::Connection* Conexao, bool Utilizado);

private:
    TServicoImpressos Impressos();

public:
    // ---- end Impressos ----

    // ---- Regras ----
    // The passenger-rule check of a marked seat (TServicoRegras, confirmation/uServicoRegras.h,
    // which states what each answers and raises).
    bool HorarioMarcarPoltronaFast(boost::json::value& FHorarioMarcarPoltrona, std::string& fMsg);
    bool HorarioMarcarPoltrona_V2(boost::json::value& FHorarioMarcarPoltrona, std::string& fMsg);

private:
    TServicoRegras Regras();

public:
    // ---- end Regras ----

    // ---- Confirmacao ----
    // Seat confirmation, both families: priced ticket rows for marked seats, nothing written
    // (TServicoConfirmacao, confirmation/uServicoConfirmacao.h, which states what each
    // answers).
    bool ConfirmarMarcacaoPoltrona_v3(boost::json::value& FHorarioConfirmar, Variant& FcdsPassagem,
                                      Variant& FcdsMarcacaoNova, Variant& FcdsMarcacaoConexao, std::string& fMsg,
                                      bool fVendaCasada, bool FIdaEVolta);
    bool ConfirmarMarcacaoPoltrona(boost::json::value& FHorarioConfirmar, Variant& FcdsPassagem,
                                   Variant& FcdsMarcacaoNova, Variant& FcdsMarcacaoConexao, std::string& fMsg,
                                   bool fVendaCasada, bool FIdaEVolta);
    bool ConfirmarMarcacaoPoltronaClasseTarifaria(boost::json::value& FHorarioConfirmar, Variant& FcdsPassagem,
                                                  Variant& FcdsMarcacaoNova, Variant& FcdsMarcacaoConexao,
                                                  std::string& fMsg, bool fVendaCasada, bool FIdaEVolta);
    bool ConfirmarMarcacaoSubstituicaoOperacaoSimultanea(boost::json::value& FHorarioConfirmar,
                                                         Variant& FcdsPassagem, Variant& FcdsMarcacaoNova,
                                                         Variant& FcdsMarcacaoConexao, std::string& fMsg,
                                                         bool FVendaCadada, bool FIdaEVolta);
    bool ConfirmarMarcacaoPoltronaFast(THorarioConfirmarFast& FHorarioConfirmar, Variant& FcdsPassagem,
                                       std::string& fMsg);
    bool ConfirmarMarcacaoPoltronaFastPrecificacao(THorarioConfirmarFastPrecificacao& FHorarioConfirmar,
                                                   Variant& FcdsPassagem, std::string& fMsg);
    bool ConfirmarMarcacaoPoltronaFastPrecificacaoV2(THorarioConfirmarFastPrecificacaoV2& FHorarioConfirmar,
                                                     Variant& FcdsPassagem, std::string& fMsg);
    bool ConfirmarMarcacaoPoltronaFastPrecificacaoV3(THorarioConfirmarFastPrecificacaoV3& FHorarioConfirmar,
                                                     Variant& FcdsPassagem, std::string& fMsg);
    bool ConfirmarMarcacaoPoltronaOperacaoSimultanea(THorarioConfirmarFastPrecificacao& FHorarioConfirmar,
                                                     Variant& FcdsPassagem, std::string& fMsg);
    bool ConfirmarMarcacaoPoltronaPDV(boost::json::value& FJSONHorarioConfirmar, Variant& FcdsPassagem,
                                      std::string& fMsg);

private:
    TServicoConfirmacao Confirmacao();

public:
    // ---- end Confirmacao ----

    // ---- BPe ----
    // The next form of the agency's series for the company and model, on the session's
    // write connection (dadosreferencia::BPe_CalcularSerieBilheteUF, host/uDadosReferencia.h).
    std::unique_ptr<TBPe_Bilhete> BPe_CalcularSerieBilheteUF(const std::string& pAgencia, const std::string& pEmpresa,
                                                             const std::string& pModelo,
                                                             const std::string& pUF_Origem);
    // ---- end BPe ----

    // ---- Consultas ----
    // Read-only queries and checks (TConsultasVenda, recording/uConsultasVenda.h): forwards.
    Variant CarregarPassagens(int32_t Venda_Id);
    Variant CarregarPassagensCancelamento(int32_t Venda_Id);
    Variant CarregarPassagensCanceladas(int32_t pVenda_Id);
    Variant CarregarPassagensDaVenda(int32_t Venda_Id);
    Variant CarregarPassagensVendaPorCliente(int32_t AVenda_Id, platform::Currency APagamentoParcial);
    Variant CarregarDadosVendaPendentePDV(int32_t iVenda_Id);
    Variant CarregarPassagem50(int32_t pPassagem_Id);
    Variant BuscarPassagem(const std::string& Empresa_Codigo, const std::string& Modelo, const std::string& Serie,
                           const std::string& Bilhete);
    Variant BuscarPassagemConfirmacao(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                                      const std::string& Bilhete);
    Variant BuscarDadosDaPassagem(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                                  const std::string& Bilhete);
    platform::Currency ValorTarifaPassagem(const std::string& pEmpresa, const std::string& pModelo,
                                           const std::string& pSerie, const std::string& pBilhete);
    int32_t CarregarHorarioId(int32_t pPassagem_Id);
    Variant VerificarVenda(int32_t Agencia_Id, int32_t Agente_Id, int32_t Usuario_Id);
    Variant VinculosTiposPassagem(int32_t iPassagem_Id);
    Variant VinculosPassagem(int32_t iPassagem_Id);
    int32_t RetornaNumeroCCE(int32_t pPassagem_Id);
    int32_t RetornaNumeroCRE(int32_t pPassagem_Id);
    int32_t RetornaNumeroDAV(int32_t pPassagem_Id);
    std::string RetornaTipoVenda(int32_t pVenda_Id);
    int32_t Viagem_IdHorarioConexao(int32_t Viagem_Id);
    std::string SeccionamentoApiKey(const std::string& Codigo);
    std::string VerificarEmpresaLinha(const std::string& Linha);
    std::string VerificarEmpresaAnteriorLinha(const std::string& Linha);
    Variant ConsultarUFReducaoBaseCalculoICMS(const std::string& Sigla);
    Variant VendaBilheteAcaoPromocional(int32_t pId);
    // ---- end Consultas ----

    // ---- Checagens ----
    bool VendaPendente(int32_t iVenda_Id);
    bool VendaPendentePassagem(const std::string& sCodigo, const std::string& sModelo, const std::string& sSerie,
                               const std::string& sBilhete);
    std::string VendaPendentePassagemUsuario(const std::string& sCodigo, const std::string& sModelo,
                                             const std::string& sSerie, const std::string& sBilhete);
    bool VerificarVendaItemTransferencia(const std::string& pEmpresa, const std::string& pModelo,
                                         const std::string& pSerie, const std::string& pBilhete);
    bool ValidarVendaPassagemCancelada(int32_t pVenda_Id);
    bool BilheteECFEmAberto(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                            const std::string& pBilhete);
    bool ExistePassagemEmAberto(int32_t iPassagem_Id);
    bool VerificarVendaCasada(int32_t pPassagem_Id);
    bool ValidarPassagemComCupomDesconto(int32_t pPassagem_Id);
    bool VerificaSeExistePassagemComponente(int32_t iPassagem_Id, const std::string& sTipo);
    bool VerificaSeExistePassagemVinculo(int32_t pPassagem_Id);
    bool ValidarPassagemCarroEmTransito(int32_t iPassagem_Id);
    std::string VerificarTipoDeBilhete(const std::string& pEmpresa, const std::string& pModelo,
                                       const std::string& pSerie, const std::string& pBilhete);
    bool TipoBilheteIdoso(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                          const std::string& pBilhete);
    bool VerificaSeEmiteBPe(int32_t Agencia_Id, int32_t Viagem_Id, const std::string& TipoBilhete_Codigo,
                            platform::Currency Tarifa);
    bool VerificaSeEmiteBPeEmbarqueTipoBilhete(int32_t Agencia_Id, int32_t Embarque_Id, int32_t Viagem_Id,
                                               const std::string& TipoBilhete_Codigo, platform::Currency Tarifa);
    bool VerificaSeEmitiBPe(int32_t Agencia_Id, int32_t Viagem_Id);
    bool VerificaSeEmitiBPeEmbarque(int32_t Agencia_Id, int32_t Embarque_Id, int32_t Viagem_Id);
    bool ExisteEmissaoVoucher(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                              const std::string& pBilhete, std::string& pEmpresaBPe, std::string& pModeloBPe,
                              std::string& pSerieBPe, std::string& pBilheteBPe, int32_t& pPassagem_Id);
    bool ExisteEmissaoVoucherId(int32_t pVoucher_Id, std::string& pEmpresaBPe, std::string& pModeloBPe,
                                std::string& pSerieBPe, std::string& pBilheteBPe, int32_t& pPassagem_Id);
    bool VerificarRodoviario(int32_t Seccionamento_Id);
    int32_t VerificarSeccionamentoContrato(const std::string& Codigo, TDateTime DataOperacao);
    std::string CalcTipLin(const std::string& Origem, const std::string& Destino);
    int32_t VerificaVendaParcelamentoExcecao(int32_t Agencia_Id, int32_t& iVendaParcelamentoExcecao_Id);
    Variant VerificarAtendimentoViagemDeTurismoIdaEVolta(int32_t Venda_Id);
    // ---- end Checagens ----

    // ---- Vouchers ----
    // Voucher tickets and their links (TServicoVouchers, recording/uServicoVouchers.h,
    // which states the checks and transactions of each).
    bool GravarVOUCHEROutrasReceitas(int32_t pPassagem_Id, const std::string& pPassagem_Empresa,
                                     const std::string& pPassagem_Modelo, const std::string& pPassagem_Serie,
                                     const std::string& pPassagem_Bilhete, const std::string& pTipoBilhete,
                                     platform::Currency pValorTarifa, int32_t& pVoucher_Id,
                                     const std::string& pAgencia_Codigo, const std::string& pFuncionario_CodigoSAT,
                                     int32_t pTipoPassagemVinculo);
    void GravarVoucherSeguroViagem(const TSessao& pSessao, const std::string& pEmpresaCodigo, int32_t pPassagem_Id,
                                   int32_t pVenda_Id, platform::Currency pValorSeguro, bool eSubstituicao);
    void GravarVoucherSeguroViagemSubstituicao(const std::string& pSeccionamento_Codigo,
                                               const std::string& pFuncionarioCodigoSAT,
                                               const std::string& pEmpresaCodigo, int32_t pPessoa_Id,
                                               int32_t pPassagem_Id, int32_t pVenda_Id,
                                               platform::Currency pValorSeguro, bool eSubstituicao);
    void GravarVoucherTaxaRemarcacao(const TSessao& pSessao, const std::string& pEmpresaCodigo, int32_t pPassagem_Id,
                                     int32_t pVenda_Id, platform::Currency pValor);
    bool GravarVOUCHERInformatizadoECF(int32_t pPassagem_Id, int32_t pVenda_Id);
    Variant CarregarVendaPassagensVoucherPendentes(int32_t iVenda_Id);

private:
    TServicoVouchers Vouchers();

public:
    // ---- end Vouchers ----

    // ---- Clonagem ----
    // Copies of a ticket onto another form (TServicoPassagem, recording/uServicoPassagem.h,
    // which states the connection and transaction of each).
    void ClonarPassagem(const std::string& pEmpresaOrigem, const std::string& pSerieOrigem,
                        const std::string& pModeloOrigem, const std::string& pBilheteOrigem,
                        const std::string& pEmpresaDestino, const std::string& pSerieDestino,
                        const std::string& pModeloDestino, const std::string& pBilheteDestino,
                        platform::Connection* pConexao);
    bool ClonarPassagemTipoBilhete(int32_t pPassagem_Id, int32_t pVenda_Id, const std::string& pTipoBilhete,
                                   const std::string& pEmpresaDestino, const std::string& pModeloDestino,
                                   const std::string& pSerieDestino, const std::string& pBilheteDestino);
    // ---- end Clonagem ----

    // ---- Digitacao ----
    // Completes an open-date ticket typed in against a trip; writes nothing
    // (TServicoDigitacao, recording/uServicoDigitacao.h).
    void CompletarDigitacao_v3(TVendaPassagemAberta_v3& pPA);
    // ---- end Digitacao ----

    // ---- Passagem ----
    // The ticket row writer and loader (TServicoPassagem, recording/uServicoPassagem.h).
    void GravarMSGP50(TMSGPA50& MSGP50, THistoricoPassagem& Historico, int32_t& Passagem_Id,
                      platform::Connection* Conexao);
    std::unique_ptr<TMSGPA50> CarregarPassagemConfirmacao(const std::string& Empresa, const std::string& Modelo,
                                                          const std::string& Serie, const std::string& Bilhete,
                                                          platform::Connection* Conexao);
    Variant BuscarPassagemConfirmacaoPorID(const std::string& MSGPA50_Id);

private:
    // The ticket service of this session, on its current connections.
    TServicoPassagem Passagem();

public:
    // ---- end Passagem ----

    // ---- Complemento ----
    // The ticket's satellite and discount rows (TServicoPassagem, recording/uServicoPassagem.h).
    void GravarMSGP50Complemento(TMSGPA50Complemento& Complemento, platform::Connection* Conexao);
    void GravarMSGPA50Componente(int32_t pPassagem_Id, Currency pValor, const std::string& pTipo,
                                 Currency pReferencia);
    void GravarMSGPA50PedagioIntegrado(int32_t MSGPA50_Id, Currency Valor, platform::Connection* Conexao);
    void DescontoPassagem(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                          const std::string& Bilhete, const std::string& Agencia, const std::string& UsuarioSAT,
                          const std::string& Nome, const std::string& Telefone, TDateTime DataHora,
                          bool ReciboManual, double Recurso, double Efetivo, double Autorizado, double limite,
                          double CupomDesconto, const std::string& Cupom);
    double TotalDescontoAplicadoPassagem(const std::string& Empresa, const std::string& Modelo,
                                         const std::string& Serie, const std::string& Bilhete);

private:
    // Published as "DescontoPassagem": the checked form clients call.
    void DescontoPassagemPublicado(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                                   const std::string& Bilhete, const std::string& Agencia,
                                   const std::string& UsuarioSAT, const std::string& Nome,
                                   const std::string& Telefone, TDateTime DataHora, bool ReciboManual,
                                   double Recurso, double Efetivo, double Autorizado, double limite,
                                   double CupomDesconto, const std::string& Cupom);

public:
    // ---- end Complemento ----

    // ---- Reserva ----
    // Reservation replacement and small look-ups (TServicoReserva,
    // recording/uServicoReserva.h, which states the connection of each).
    int32_t VerificarVendaEmAberto(int32_t TipoVenda, const std::string& Agencia_Codigo, int32_t Agente_Id,
                                   int32_t Usuario_Id);
    TDateTime DataHoraSeccionamento(int32_t Agencia);
    TDateTime DataHoraBanco();
    int32_t SeccionamentoId(const std::string& Codigo);
    std::string SeccionamentoUFSigla(const std::string& Codigo);
    bool TrechoEstadual(const std::string& Origem_Codigo, const std::string& Destino_Codigo);

private:
    // The reservation and look-up service of this session, on its current connections.
    TServicoReserva Reserva();

public:
    // ---- end Reserva ----

    // ---- Itens ----
    // The sale row and its item rows (TServicoItens, recording/uServicoItens.h, which states
    // the checks, connection and transaction of each).
    int32_t GravarVenda(int32_t TipoVenda, int32_t Agencia, int32_t Agente, int32_t Usuario);
    int32_t GravarVendaOutraAgencia(int32_t TipoVenda, int32_t Agencia_Solicitante, int32_t Agencia_Emitente,
                                    int32_t Agente_Solicitante, int32_t Agente_Emitente, int32_t Usuario);
    void GravarVendaItem(int32_t Venda, const std::string& Empresa, const std::string& Modelo,
                         const std::string& Serie, const std::string& Bilhete);
    void GravarVendaItemBPe(int32_t pVenda_Id, const std::string& pEmpresa, const std::string& pModelo,
                            const std::string& pSerie, const std::string& pBilhete, int32_t pMSGPA50_Id);
    void GravarVendaItemECF(int32_t pVenda_Id, const std::string& pEmpresa, const std::string& pModelo,
                            const std::string& pSerie, const std::string& pBilhete, int32_t pMsgpA50_Id);
    void GravarVendaItemReserva(int32_t Venda, int32_t Reserva, platform::Connection* pConexao);
    void GravarVendaItemReservaPublic(int32_t Venda, int32_t Reserva);
    void GravarVendaItemReservaImpresso(int32_t Venda, const std::string& Empresa, const std::string& Modelo,
                                        const std::string& Serie, const std::string& Bilhete);
    void BPe_GravarVendaItem(int32_t Venda_Id, int32_t MSGPA50_Id, platform::Connection* pConexao);
    int32_t ClienteIdVenda(int32_t iVenda_Id);

private:
    // The item service of this session, on its current write connection.
    TServicoItens Itens();

public:
    // ---- end Itens ----

    // ---- Fidelidade ----
    // The loyalty transaction of a sale, a requisition's fare, the remarking receipt and a
    // ticket history entry (TServicoFidelidade, recording/uServicoFidelidade.h).
    void GravarTransacaoFidelidade(int32_t Venda_Id);
    bool GravarTarifaRequisitada(int32_t Passagem_Id, double Tarifa, double Seguro, double TaxaEmbarque,
                                 double Balsa, double Pedagio);
    int32_t GravarVendaRemarcacao(const std::string& Seccionamento_Codigo, int32_t Venda_Id, int32_t Passagem_Id,
                                  int32_t Pessoa_Id, Currency Valor);
    void HistoricoPassagem(int32_t Passagem_Id, const std::string& Texto);

private:
    TServicoFidelidade Fidelidade();

public:
    // ---- end Fidelidade ----

    // ---- Cartoes ----
    // Card-programme movements, wallet credits and cashback (TServicoCartoes,
    // recording/uServicoCartoes.h, which states the checks each makes).
    void KacardVendaTransacaoCartao(const std::string& iTipo, int32_t iSeccionamento_Id, int32_t iVenda_Id,
                                    int32_t iALP_Id, int32_t iDevolucaoPassagem_Id, Currency cValor,
                                    const std::string& iObservacao);
    bool VendaCartaoKaCARD(int32_t iVenda_Id, Currency& vValor);
    void GravarCreditoCarteiraDigital(int32_t pCliente_Id, int32_t pUsuario_Id, int32_t pAgenciaEmitente_Id,
                                      int32_t pReferencia_Id, const std::string& pCarteiraDigitalItemTipo,
                                      Currency pTotalCredito, TDateTime pDataValidade);
    bool VerificarEIncluirCashbackVenda(int32_t iVenda_Id, const Variant& pDados, const TSessao& FSessao);

private:
    TServicoCartoes Cartoes();

public:
    // ---- end Cartoes ----

    // ---- Impressao ----
    // What the point of sale prints beside a ticket's layout and the layouts themselves:
    // the payment-forms line, the discount receipt, promotional ticket types, the three
    // ticket layouts, the print data of a sale's forms and the reprint. The logic is
    // TServicoImpressao's (printing/uServicoImpressao.h), which states what each answers.
    std::string FormasDePagamento(const std::string& pEmpresa, const std::string& pModelo,
                                  const std::string& pSerie, const std::string& pBilhete);
    platform::Variant ImprimirReciboDesconto(int32_t Venda_Id);
    bool TipoBilheteAcaoPromocional(const std::string& pTipoBilhete);
    std::string MensagemDeImpressaoAcaoPromocional(const std::string& pTipoBilhete);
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
    void GerarLayoutImpressaoPasse(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                                   const std::string& Bilhete, int32_t Terminal_Id, std::string& Layout,
                                   std::string& Impressora, std::string& LPP, int32_t& Altura, int32_t& Largura,
                                   int32_t PessoaPasse_Id);
    Variant ImprimirPassagem_NEW(int32_t Venda_Id, int32_t Terminal_Id);
    // Agencia and pSubistituicao are not read.
    bool GerarReImpressaoVenda(const std::string& Agencia, const std::string& Empresa, const std::string& Modelo,
                               const std::string& Serie, const std::string& Bilhete, int32_t Venda_Id,
                               int32_t Terminal_Id, std::unique_ptr<TLayout>& Layout, double Tarifa,
                               bool pSubistituicao);
    // ---- end Impressao ----
    // ---- Fechamento ----
    // Closing a sale and asking whether it is confirmed or settled (TServicoFechamento,
    // recording/uServicoFechamento.h, which states the test and checks of each).
    void ConfirmarVendaSeccionamento(int32_t pVenda_Id, int32_t pAgencia_Id);
    bool ConfirmarVendaSeccionamentoValor(int32_t pVenda_Id, int32_t pAgencia_Id, Currency pValor);
    void ConfirmarVenda_Id(int32_t pVenda_Id);
    bool ConfirmarVenda_Id_Valor(int32_t pVenda_Id, Currency vValor);
    void FinalizarVenda(int32_t Venda_Id);
    bool VendaConfirmada(int32_t iVenda_Id);
    bool ExisteVendaConfirmada(int32_t pVenda_Id, Variant& pPassagens);
    bool VendaConfirmadaPlanoAcerto(int32_t pVenda_Id, int32_t pSeccionamento_Id, double pValorVenda);
    bool VendaConfirmadaPlanoAcertoNEW(int32_t pVenda_Id, int32_t pSeccionamento_Id, double pValorVenda,
                                       Variant& pDados);
    bool ALPTelevendaConfirmadaPlanoAcerto(int32_t pALP_Id, int32_t pSeccionamento_Id, double pValorVenda,
                                           Variant& pDados);
    int32_t Venda_Id(const std::string& pEmpresa, const std::string& pSerie, const std::string& pModelo,
                     const std::string& pBilhete);
    bool ValidarVendaPagamento(int32_t pVenda_Id);

private:
    TServicoFechamento Fechamento();

public:
    // ---- end Fechamento ----

    // ---- AcertoTEF ----
    // Card transactions reported by the point of sale's TEF terminal and the settlement
    // plans they pay (TServicoAcertoTEF, recording/uServicoAcertoTEF.h, which states what
    // each writes and its checks).
    void GravarAcertoTEFAposConfirmarTransacaoNew(TAcertoTEFNew& TEF);
    bool GravarAcertoTEFAposConfirmarTransacao(TAcertoTEFNew& TEF, int32_t iVenda_Id, const std::string& sEmpresa);
    bool AcertoTEF_PorEmpresa(const std::string& pEmpresa, const boost::json::value& pAcerto, int32_t& Resultado);
    bool AcertoTEF(const boost::json::value& pAcerto, int32_t& Resultado);
    Variant TransacaoTEFNSU(int32_t pVenda_Id);
    Variant CarregarComprovanteTEF(int32_t pVenda_Id);
    Variant CarregarCaixaCartao(int32_t pSeccionamento_Id);
    void ProcessarCaixaCartao(int32_t pAcertoTEF_Id, const std::string& pAgencia);
    bool FormaDePagamentoPassagemVinculadaTEF(int32_t pMSGPA50_Id);
    // "1234 56** **** ****": the first six digits kept, the rest hidden.
    static std::string MascararCartao(const std::string& Numero);

private:
    TServicoAcertoTEF AcertoTEFServico();

public:
    // ---- end AcertoTEF ----
    // ---- Gravacao ----
    // The recording routes (TGravacaoVenda, recording/uGravacaoVenda.h): forwards.
    bool ConfirmarPassagem_v3(const Variant& Passagem, const boost::json::value& pConfirmacaoJSON, std::string& Msg,
                              int32_t& pVenda_Id, int32_t& pPassagem_Id, bool pSeccionamentoUFEmiteBPe);
    bool ConfirmarPassagem_v2(const Variant& Passagem, const boost::json::value& pConfirmacaoJSON, std::string& Msg,
                              int32_t& pVenda_Id, int32_t& pPassagem_Id);
    // ---- end Gravacao ----
    // ---- Fast ----
    bool ConfirmarPassagemFast(const Variant& Passagem, const TSessao& Sessao, int32_t FVenda_Id, std::string& Msg,
                               int32_t& pVenda_Id, int32_t& pPassagem_Id, bool pSeccionamentoUFEmiteBPe);
    void ReduzirTarifaPassagem(int32_t pPassagem_Id, Currency pPercentual);
    // ---- end Fast ----
    // ---- Reservas ----
    // Reservations (TServicoReservas, recording/uServicoReservas.h, which states the
    // checks, connection and transaction of each).
    void ConfirmarReserva(TDetalhePassagem& Reserva);
    int32_t GerarNumBilheteReserva(const std::string& Empresa, const std::string& Funcionario_CodigoSAT,
                                   int32_t Usuario_Id);
    Variant BuscarReserva(const std::string& Empresa_Codigo, const std::string& Modelo, const std::string& Serie,
                          const std::string& Bilhete);
    Variant VerificarReservaVendaPassagem(const std::string& Empresa, const std::string& Modelo,
                                          const std::string& Serie, const std::string& Bilhete);
    bool VerificarReservaAlpWeb(const std::string& Empresa_Codigo, const std::string& Modelo,
                                const std::string& Serie, const std::string& Bilhete);
    void GravarReservarHistorico(TDateTime pDataHoraExpiracao, TDateTime pDataHoraSaida,
                                 const std::string& pSeccionamentoCodigo, const std::string& pSeccionamentoNome,
                                 const std::string& pUsuarioCodSAT, const std::string& pUsuarioNome,
                                 const std::string& pLinha, int32_t pPassagem_Id);

private:
    // The reservation service of this session, on its current connections.
    TServicoReservas Reservas();

public:
    // ---- end Reservas ----
    // ---- ECF ----
    // Fiscal-printer print data and the printers of a terminal's products
    // (TServicoImpressao, printing/uSMVendasECF.cpp).
    bool CarregarDadosImpressaoECF(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                                   const std::string& pBilhete, Variant& pDados, int32_t pVenda_Id);
    Variant CarregarDadosPassagemECF(const std::string& pEmpresa, const std::string& pModelo,
                                     const std::string& pSerie, const std::string& pBilhete);
    Variant CarregarDadosCNPJCentralizadorAgencia(const std::string& pEmpresa, const std::string& pAgencia);
    Variant CarregarDadosProdutoImpressora(int32_t SeccionamentoPDV_Id);
    Variant CarregarProdutoImpressora(const std::string& Codigo, const std::string& Terminal);
    void ExcluirProdutoImpressora(int32_t Produto_Id, int32_t SeccionamentoPDV_Id);

private:
    // The agency's fiscal printer of that serial number; 0 when none (the channel
    // confirmation asks it).
    int32_t ECFItemId(const std::string& Serial, const std::string& Agencia_Codigo);

public:
    // ---- end ECF ----
    // ---- Contrato ----
    // Channel confirmation of a sale whose tickets exist, and contract requisitions
    // (TServicoConfirmacaoCanal, recording/uServicoConfirmacaoCanal.h, which states the
    // checks, connection and transaction of each).
    bool ConfirmarValidarVenda(const Variant& Passagem, int32_t FVenda_Id, const std::string& Linha_Descricao,
                               const TSessao& Sessao, int32_t AlpId, double& FTotalDesconto, int32_t& Id,
                               TKaDadosECF& ADadosECF);
    bool ConfirmarVendaAtendimento(const Variant& Passagem, int32_t FVenda_Id, const std::string& Linha_Descricao,
                                   const TSessao& Sessao, int32_t AlpId, double& FTotalDesconto);
    bool ConfirmarVendaRequisitada(const Variant& Passagem, int32_t FVenda_Id, const std::string& Linha_Descricao,
                                   const TSessao& Sessao, int32_t AlpId, const TContrato& Contrato,
                                   double& TotalDesconto, TKaDadosECF& ADadosECF);
    void GravarRequisicao(TContrato& Contrato, const TSessao& Sessao, const std::string& AlpPassagem_Id);
    void GravarAlpRequisicao(TContrato& Contrato, const TSessao& Sessao, const std::string& AlpPassagem_Id);

private:
    // The channel-confirmation service of this session, on its current connections.
    TServicoConfirmacaoCanal ConfirmacaoCanal();

public:
    // ---- end Contrato ----
    // ---- Passageiro ----
    // The passenger written on a ticket and small single-purpose writers of a sale or
    // ticket (TServicoPassageiro, recording/uServicoPassageiro.h, which states the checks,
    // connection and transaction of each).
    void CarregarDadosPassageiro(TMSGPA50& pMSGP50, bool VerificarPassagemWEB);
    void CarregarDadosPassageiroPassagem(TDadosPassageiro& pDados, bool VerificarPassagemWEB);
    void AlterarDadosPassageiro(const TMSGPA50& pMSGP50, const THistoricoPassagem& pHistorico);
    void AlterarDadosPassageiroPassagem(const TDadosPassageiro& pDados, const THistoricoPassagem& pHistorico);
    void AtualizarDataHora(int32_t Passagem_Id, TDateTime DataHora);
    void IncluirChaveAcesso(int32_t pPassagem_Id, const std::string& sChaveAcesso, TDadosChaveAcesso& vChaveAcesso);
    bool IncluirVendaParcelamentoExcecaoItem(int32_t iVendaParcelamentoExcecao_Id, int32_t iVenda_Id);
    bool ExcluirVendaParcelamentoExcecaoItem(int32_t iVendaParcelamentoExcecao_id);
    bool NaoCobrarAdicionais(int32_t Passagem_Id);
    void VincularVendaCasada(int32_t pPassagem_Id_Ida, const std::string& pEmpresa, const std::string& pModelo,
                             const std::string& pSerie, const std::string& pBilhete, TSessao& pSessao);
    void VoltarVendaPendente(int32_t pVenda_Id);
    void ValidarAlpRequisicao(int32_t Alp_id);

private:
    TServicoPassageiro Passageiro();

public:
    // ---- end Passageiro ----

    // ---- Contratos ----
    // Contracts, a sale's receipts, payments and header, an agent's confirmed sales, an
    // insurance certificate, two yes/no questions and the discount-coupon writer
    // (TServicoContratos, recording/uServicoContratos.h, which states the connection of
    // each).
    Variant ConsultarContratoRequisitada(int32_t Cliente_Id, int32_t Seccionamento_Id);
    Variant ConsultarContratoCliente(int32_t Cliente_Id);
    void ConsultarContratoRequisitadaAlp(TContrato& Contrato, int32_t Alp_Id);
    void CarregarContratoRequisitada(TContrato& Contrato, int32_t Alp_Id);
    Variant ConsultarNumCupomDescto(int32_t Cliente_Id, const std::string& NumCupomDescto);
    Variant ConsultarCupomFiscalVenda(int32_t pVenda_Id);
    Variant ConsultarVenda(int32_t Venda_Id, int32_t Cliente_Id, const std::string& Agencia_Codigo,
                           const std::string& Agente_CodigoSAT, TDateTime DataRegistro);
    Variant DadosDaVenda(int32_t pVenda_Id);
    Variant FormasDePagamentoVenda(int32_t pVenda_Id);
    Variant PassagemFormaDePagamento(int32_t pPassagem_Id, int32_t pVenda_Id);
    Variant ConsultarCertificadoSeguroViagem(int32_t iCertificadoNumero, const std::string& sNumeroBilhete);
    bool ValidarPagamentoContaReembolso(int32_t pVenda_Id);
    bool AgenciaEmiteVoucher(const std::string& sAgencia_Codigo, TDateTime pDataHoraViagem);
    bool GerarCupomDesconto(TCupomDesconto& CupomDesconto);
    // ---- end Contratos ----

    // ---- SaldoContrato ----
    // How a contract stands and what it may still sell (TServicoContratos).
    Variant VerificarContratoRequisitada(int32_t Contrato_Id);
    Variant BuscarContratoRequisitadaItinerario(int32_t Contrato_Id);
    Variant BuscarContratoClienteItinerario(int32_t Contrato_Id);
    Variant BuscarContratoRequisitadaUF(int32_t Contrato_Id);

private:
    // The contract and sale query service of this session.
    TServicoContratos Contratos();

public:
    // ---- end SaldoContrato ----
    // ---- EmAberto ----
    void ConfirmarPassagemEmAberto(const TMSGPA50& pMSGP50, const TSessao& pSessao, int32_t& MSGPA50_Id);
    void ConfirmarPassagemEmAberto_v2(const TMSGPA50_v2& pMSGP50, const TSessao& pSessao, int32_t& MSGPA50_Id);
    // ---- end EmAberto ----
    // ---- Pendentes ----
    // POS cards and cheques recorded with amount and number only, completed later; web
    // sales whose payment the web platform has not confirmed yet (TServicoPendentes,
    // recording/uServicoPendentes.h, which states what each answers).
    Variant ConsultarPOSPendente(const std::string& pAgencia, int32_t pUsuario_Id);
    bool ConfirmarPOSPendente(const TCartaoPOS& Dados);
    Variant ConsultarChequePendente(const std::string& pAgencia, int32_t pUsuario_Id);
    bool ConfirmarChequePendente(const TCheque& Dados);
    Variant ConsultarPagamentoPendenteInternet(int32_t iCliente_Id, TDateTime DataInicial, TDateTime DataFinal);
    bool ConfirmarPagamentoVendaInternet(int32_t iPagamento_Id);

private:
    TServicoPendentes Pendentes();

public:
    // ---- end Pendentes ----
    // ---- Embarque ----
    // Boarding marks, boarding and baggage queries and boarded sales (TServicoEmbarque,
    // recording/uServicoEmbarque.h, which states the checks each makes).
    void ConfirmarEmbarquePassagens(const Variant& Passagem, int32_t Embarque_Id, const TSessao& pSessao);
    void ConfirmarEmbarqueAgencia(const Variant& Passagem, const TSessao& pSessao);
    bool VerificarEmbarquePassagem(const std::string& Empresa_Codigo, const std::string& Modelo,
                                   const std::string& Serie, const std::string& Bilhete);
    Variant CarregarEmbarquePorPassagem(int32_t iPassagem_Id);
    Variant CarregarDadosBagagem(const std::string& sEmpresa_Codigo, const std::string& sModelo,
                                 const std::string& sSerie, const std::string& sNumero);
    Variant CarregarListaBagagensPorPassagem(int32_t iPassagem_Id);
    bool InformarEmbarqueAlternativo(int32_t iPassagem_Id, const std::string& sEmbarque_Codigo);
    void CancelarVendaEmbarcada(int32_t pVenda_Id, const TSessao& pSessao);
    void AlterarAgenciaEmitenteVendaEmbarcada(int32_t pVenda_Id, const std::string& pAgencia_Codigo,
                                              const TSessao& pSessao);
    void AlterarAgenciaEmitentePassagem(int32_t pPassagem_Id, const std::string& pAgencia_Codigo,
                                        const TSessao& pSessao);

private:
    TServicoEmbarque Embarque();

public:
    // ---- end Embarque ----
    // ---- Cancelamento ----
    // The cancellation record of a ticket (TServicoCancelamento,
    // changes/uServicoCancelamento.h): no transaction of its own (joins the caller's). On
    // TCP pSessao must be the session's.
    void GravarPassagemCancelamento(int32_t MSGPA50_Id, const TSessao& pSessao, const std::string& pObs);
    // Ticket cancellations (TServicoCancelamentoPassagem, changes/uServicoCancelamentoPassagem.h):
    // by form identity, the unissued BP-e reservation, the ALP's reservation (also in
    // process), and the BP-e cancellations whose events follow the commit. On TCP pSessao
    // must be the session's; CancelarReserva's entry names the session's agency and employee.
    void CancelarPassagemIndividual_V2(const std::string& pEmpresa, const std::string& pModelo,
                                       const std::string& pSerie, const std::string& pBilhete, const TSessao& pSessao,
                                       const std::string& sMotivo, int32_t iVenda_Id, Currency vValor);
    void CancelarPassagemIndividual(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                                    const std::string& pBilhete, const TSessao& pSessao, const std::string& sMotivo);
    void CancelarPassagemECFEmAberto(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                                     const std::string& pBilhete, const TSessao& pSessao, const std::string& sMotivo);
    bool CancelarPassagemReservaBPe(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                                    const std::string& pBilhete);
    void CancelarReserva(int32_t Passagem_Id, const THistoricoPassagem& Historico);
    bool ConfirmarCancelamentoDePassagem(int32_t Passagem_Id, const TSessao& pSessao, std::string& sProtocolo,
                                         std::string& sChaveAcesso, const std::string& sMotivo, int32_t iVenda_Id,
                                         Currency vValor);
    void BPe_EventoCancelamento_V2(int32_t Passagem_Id, const TSessao& pSessao, std::string& sProtocolo,
                                   std::string& sChaveAcesso, const std::string& sMotivo, int32_t iVenda_Id,
                                   Currency vValor);
    void BPe_EventoCancelamento(int32_t Passagem_Id, const TSessao& pSessao, std::string& sProtocolo,
                                std::string& sChaveAcesso, const std::string& sMotivo);
    // Sale cancellations (TServicoCancelamentoVenda, changes/uServicoCancelamentoVenda.h). On
    // TCP the user, session and agency they name must be the session's.
    bool CancelarVenda(int32_t pVenda_Id, int32_t pUsuario_Id, const Variant& DadosPassagem,
                       const Variant& DadosPagamento, const std::string& pMotivo);
    bool CancelarVendaPDV(TVendaCancelamento& ADados);
    bool CancelamentoPassagensViaTEF(int32_t pVenda_Id, const TSessao& pSessao);
    bool CancelamentoECFZemlor(int32_t iVenda_Id, int32_t iPassagem_Id, Currency cValor, const TSessao& FSessao);
    void CancelamentoCartaoKaCARD(int32_t iSeccionamento_Id, int32_t iVenda_Id, int32_t iALP_Id, Currency cValor);
    // The no-show (TServicoNaoEmbarque, changes/uServicoNaoEmbarque.h). On TCP pSessao must
    // be the session's.
    void BPe_EventoNaoEmbarque(int32_t Passagem_Id, const TSessao& pSessao);

private:
    // The cancellation services of this session, on its write connection and companions;
    // Sessao names who cancels.
    TServicoCancelamentoPassagem CancelamentoPassagem(const TSessao& Sessao);
    TServicoCancelamentoVenda CancelamentoVenda(const TSessao& Sessao);
    TServicoNaoEmbarque NaoEmbarque(const TSessao& Sessao);

public:
    // ---- end Cancelamento ----
    // ---- Substituicao ----
    // Substitution links and history (TServicoVinculoSubstituicao,
    // changes/uServicoVinculoSubstituicao.h). On TCP the agency code and employee code of
    // the history must be the session's.
    bool PassagemVinculoSubstituicaoNova(int32_t pPassagem_Id);
    bool VincularPassagemSubstituicao(int32_t pPassagem_Id_Principal, int32_t pPassagem_Id_Vinculada);
    bool VerificaVinculoProcessando(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                                    const std::string& Bilhete);
    bool VerificaVinculoProcessando_v2(const std::string& Codigo, const std::string& Modelo, const std::string& Serie,
                                       const std::string& Bilhete);
    bool ValidaSituacaoPassagemSubstituida(int32_t pPassagem_Id_Principal);
    void GravarHistoricoSubstituicaoPassagem(int32_t iPassagem_Id_Antiga, int32_t iPassagem_Id_Nova,
                                             const std::string& sOperacao, const std::string& sSeccionamento_Codigo,
                                             const std::string& sSeccionamento_Nome,
                                             const std::string& sFuncionario_CodigoSAT,
                                             const std::string& sFuncionario_NomeUsual);
    // The automatic refund of a substituted ticket, three generations of one routine
    // (TServicoDevolucaoAutomatica, changes/uServicoDevolucaoAutomatica.h); the refund's id.
    // On TCP the user and the issuing agency must be the session's.
    int32_t GerarDevolucaoPassagemAutomatica_V3(int32_t pDevolucaoPassagemTipo_Id, int32_t pAgenciaEmitente_Id,
                                                int32_t pAgenteEmitente_Id, int32_t pUsuario_Id, int32_t pPassagem_Id,
                                                const std::string& pObs, bool pDevolverTaxaEmbarque,
                                                Currency pValorRestituirViaAgencia, Currency pValorRestituirViaFatura,
                                                Currency pValorCashback, TContaReembolso& pContaReembolso,
                                                bool pConfirmada, bool eTransacao);
    int32_t GerarDevolucaoPassagemAutomatica_V2(int32_t pDevolucaoPassagemTipo_Id, int32_t pAgenciaEmitente_Id,
                                                int32_t pAgenteEmitente_Id, int32_t pUsuario_Id, int32_t pPassagem_Id,
                                                const std::string& pObs, bool pDevolverTaxaEmbarque,
                                                Currency pValorRestituirViaAgencia, Currency pValorRestituirViaFatura,
                                                Currency pValorCashback, bool eTransacao);
    int32_t GerarDevolucaoPassagemAutomatica(int32_t pDevolucaoPassagemTipo_Id, int32_t pAgenciaEmitente_Id,
                                             int32_t pAgenteEmitente_Id, int32_t pUsuario_Id, int32_t pPassagem_Id,
                                             const std::string& pObs, bool pDevolverTaxaEmbarque,
                                             Currency pValorRestituirViaAgencia, Currency pValorRestituirViaFatura);

private:
    // The link and refund services of this session, on its write connection.
    TServicoVinculoSubstituicao Vinculos();
    TServicoDevolucaoAutomatica DevolucaoAutomatica();

public:
    // The substitution of a sold ticket (TServicoSubstituicao, changes/uServicoSubstituicao.h).
    // On TCP the request's user and agency must be the session's and the sale the agency's.
    bool ConfirmarSubstituicaoDePassagem_V5(TVendaSubstituicaoV3& VendaSubstituicao, bool eECF,
                                            TKaDadosECF& ADadosECF, std::string& oProtocolo,
                                            std::string& oChaveAcesso, int32_t& oBPeTipoEvento,
                                            const TContrato& pContrato, TContaReembolso& pContaReembolso);
    // The older members: option sets of the same pipeline, checked as `_V5`.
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
    // The first member: a type-10 link, its own refund when the company changes, a notice.
    bool ConfirmarSubstituicaoDePassagem(TVendaSubstituicao& VendaSubstituicao, bool eECF, TKaDadosECF& ADadosECF);

private:
    // The substitution service, built from the companions and sales services it leans on.
    TServicoSubstituicao Substituicao();

public:
    // ---- end Substituicao ----
    // ---- Mudancas ----
    // Transfer, rebooking and unmarking of a sold ticket, substitution by voucher and the
    // undo operations (changes/uSMVendasMudancas.cpp, forwards to TServicoTransferencia,
    // TServicoDesmarcacao, TServicoSubstituicaoVoucher and TServicoDesfazerSubstituicao).
    // On TCP Sessao, pSessao and pAgencia must be the principal's; the undo operations serve
    // any logged-in session.
    void ConfirmarOperacaoTransferirPassagem(const Variant& Passagem, const TSessao& Sessao,
                                             bool actMarcarPassagemTarifaMaior, bool TipoBilheteParcial,
                                             TDateTime DataViagem, TDateTime DataVenda, const std::string& Autorizacao);
    void ConfirmarOperacaoRemarcarPassagem(const Variant& Passagem, const TSessao& Sessao,
                                           bool actMarcarPassagemTarifaMaior, bool TipoBilheteIdosoParcial,
                                           TDateTime DataViagem, TDateTime DataVenda, const std::string& Autorizacao);
    bool ExisteRemarcacao(int32_t pPassagem_id);
    void DesmarcarPassagem_New(const std::string& Codigo, const std::string& Modelo, const std::string& Serie,
                               const std::string& Bilhete, const std::string& IdosoMotivo, bool PassNaoEmbarcada,
                               const TSessao& pSessao);
    bool ConfirmarSubstituicaoDePassagemVoucher(const std::string& pEmpresa, const std::string& pSerie,
                                                const std::string& pModelo, const std::string& pBilhete,
                                                const std::string& pAgencia, const std::string& pAgenteCodigoSAT,
                                                const TImpressoPersistent& AImpresso, int32_t pVenda_Id, bool eBPe,
                                                const TKaDadosECF& ADadosECF, int32_t& iPassagem_Nova_Id);
    bool ConfirmarSubstituicaoDePassagemVoucher_V2(const std::string& pEmpresa, const std::string& pSerie,
                                                   const std::string& pModelo, const std::string& pBilhete,
                                                   const std::string& pAgencia, const std::string& pAgenteCodigoSAT,
                                                   const TImpressoPersistent& AImpresso, int32_t pVenda_Id, bool eBPe,
                                                   const TKaDadosECF& ADadosECF, int32_t& iPassagem_Nova_Id,
                                                   const TNFSeDados& ADadosNFSe);
    bool DesfazerSubstituicaoDePassagem_V3(const TVendaSubstituicaoV3& VendaSubstituicao, bool eECF,
                                           TKaDadosECF& ADadosECF);
    bool DesfazerSubstituicaoDePassagem_V2(const TVendaSubstituicaoV2& VendaSubstituicao, bool eECF,
                                           TKaDadosECF& ADadosECF);
    bool DesfazerSubstituicaoDePassagem(const TVendaSubstituicao& VendaSubstituicao, bool eECF,
                                        TKaDadosECF& ADadosECF);
    bool DesfazerProcessoSubstituicaoEmissaoBPe_v2(int32_t iVenda_Id, std::string& pMsg);
    bool DesfazerProcessoSubstituicaoEmissaoBPe(int32_t iVenda_Id);
    bool DesfazerBPeTemporario(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                               const std::string& pBilhete, std::string& pEmpresaVoucher,
                               std::string& pModeloVoucher, std::string& pSerieVoucher,
                               std::string& pBilheteVoucher);
    bool AtualizarPassagemVoucher(const std::string& sError, int32_t pPassagem_Id, const std::string& sCodigo,
                                  const std::string& sModelo, const std::string& sSerie, const std::string& sBilhete);
    bool DesfazerVinculoProcessando_v2(const std::string& Codigo, const std::string& Modelo, const std::string& Serie,
                                       const std::string& Bilhete);
    bool DesfazerVinculoProcessando(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                                    const std::string& Bilhete);
    bool VerificarPassagemVinculoEhSimilar(int32_t pPassagem_Id_Principal, const std::string& Embarque_Codigo,
                                           const std::string& Desembarque_Codigo, const std::string& Sentido,
                                           const std::string& Categoria);

private:
    // The transfer service acting for Sessao and the substitution-by-voucher service, each
    // built from the companions and sales services it leans on.
    TServicoTransferencia Transferencia(const TSessao& Sessao);
    TServicoSubstituicaoVoucher SubstituicaoVoucher();
    // The unmarking and undo services of this session, on its connections and companions.
    TServicoDesmarcacao Desmarcacao(const TSessao& Sessao, int32_t Usuario_Permissao);
    TServicoDesfazerSubstituicao Desfazer();

public:
    // ---- end Mudancas ----
    // ---- Exclusao ----
    // Removals of an open sale's parts (changes/uServicoExclusaoVenda.h); on TCP the
    // ticket or sale named must be the principal agency's.
    void ExcluirItem(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                     const std::string& TipoBilh, const std::string& Numero, int32_t VendaItem_Id);
    void CancelarItemPDV(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                         const std::string& TipoBilh, const std::string& Numero, int32_t VendaItem_Id);
    // The entry must name the principal's agency and employee code.
    void ExcluirDescontoItem(int32_t DescontoItem_Id, const THistoricoPassagem& Historico);
    bool ExcluirVenda_v2(int32_t Venda_Id, std::string& pMsg);
    bool ExcluirVenda(int32_t Venda_Id);
    // The remarking-fee voucher (link type 9) of a ticket, inside the caller's transaction.
    void ExcluirTaxaRemarcacao(int32_t pPassagem_Id_Principal);
    // ---- end Exclusao ----
    // ---- ImpressaoVenda ----
    // The print data of a confirmed sale in three versions, the tourism voucher, the
    // printer of each product per terminal, promotional ticket types and the BP-e reprint
    // check (TServicoImpressao::ImprimirVenda and its look-ups).
    bool ImprimirVendaPassagemFormaPagamentoRateio(int32_t Venda_Id, int32_t ALP_Id, int32_t Terminal_Id,
                                                   Variant& pDados, Variant& pPagamento, boost::json::array& Layout,
                                                   std::string& pMsg);
    bool ImprimirVendaPassagemTEF(int32_t Venda_Id, int32_t ALP_Id, int32_t Terminal_Id, Variant& pDados,
                                  Variant& pPagamento, boost::json::array& Layout, std::string& pMsg);
    bool ImprimirVendaPassagemTEF_v2(int32_t Venda_Id, int32_t ALP_Id, int32_t Terminal_Id, Variant& pDados,
                                     Variant& pPagamento, boost::json::array& Layout, std::string& pMsg);


    Variant ImprimirVoucherDeViagemDeTurismo(int32_t Venda_Id);
    bool InserirAtualizarProdutoImpressora(int32_t Id, int32_t Produto_id, int32_t SeccionamentoPDV_Id,
                                           const std::string& Impressora);
    bool VerificarDuplicacao(int32_t Terminal, int32_t Produto_Id, const std::string& Empresa,
                             const std::string& Modelo, const std::string& Serie, const std::string& Impressora);
    int32_t TipoBilheteAcaoPromocional_Id(const std::string& pTipoBilhete);
    std::string TipoBilheteAcaoPromocional_Codigo(int32_t pId);
    std::string TipoBilheteAcaoPromocional_TipoDescontoBPe(const std::string& pTipoBilhete);
    bool BPe_VerificarEReimprimir(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                                  const std::string& pBilhete, int32_t& AVenda_Id, bool pRetransmitir);

private:
    // The print service of this session, with its connections, companions and the steps
    // of other topics it asks.
    TServicoImpressao Impressao();

public:
    // ---- end ImpressaoVenda ----
    // ---- Seguro ----
    // Travel insurance of an insurance voucher (TServicoSeguro, recording/uServicoSeguro.h).
    std::string Insurance_Auth_Token();
    std::string ProcessarJsonErro(const std::string& JsonErroString);
    std::string ObterNomeAmigavelCampo(const std::string& ChaveTecnica);
    Variant CarregarSeguroViagemImpressao(int32_t iPassagem_Id);
    Variant CarregarSeguroViagemPorPassagem(int32_t iPassagem_Id);
    bool CancelarSeguroViagemPDV(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                                 const std::string& Bilhete);
    void ExcluirSeguroViagemSubstituicao(int32_t pPassagem_Id_Principal);
    void LogHTTP(const std::string& ATag, const std::string& AContent);
    void GravarLog(const std::string& sMsg);

private:
    // The voucher recordings' insurance steps, on the session's write connection inside
    // the caller's transaction (the connection argument is not used).
    bool GravarSeguroViagemCertificado(int32_t iPassagem_Id, platform::Connection* pConexao);
    bool GravarSeguroViagemVaiSeguro(int32_t iPassagem_Id, int32_t iPessoa_Id, Currency cValorSeguro,
                                     platform::Connection* pConexao);
    TServicoSeguro Seguro();

public:
    // ---- end Seguro ----
    // ---- BPeVoucher ----
    void BPe_ConfirmarPassagemEmAberto_Voucher(const TMSGPA50_v2& pMSGP50, const TSessao& pSessao, int32_t pQtdPassagem,
                                               int32_t iALPPassagem_Id);
    std::unique_ptr<TBPe_Bilhete> BPe_CalcularSerieBilhete(const std::string& pAgencia, const std::string& pEmpresa,
                                                           const std::string& pModelo);
    // ---- end BPeVoucher ----

    // Companion modules (present between creation and destruction).
    TSMEvento* SMEvento() const { return FSMevento.get(); }
    TSMDesconto* SMDesconto() const { return FSMDesconto.get(); }
    TSMTarifa* SMTarifa() const { return FSMTarifa.get(); }
    TSMHorarios* SMHorario() const { return FSMHorario.get(); }
    TSMPrincipal* SMPrincipal() const { return FSMPrincipal.get(); }
    TSMPessoa* SMPessoa() const { return FSMPessoa.get(); }

    // The session's recording service (made at its first use, freed before the companions).
    TGravacaoVenda& GravacaoVenda();

private:
    // Tests read the session state below, which no method publishes.
    friend struct TSMVendasTeste;

    // The session's read-only queries and checks.
    TConsultasVenda& ConsultasVenda();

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
};
