// uSMBPe: `TSMBPe` (registration DSCBPe, login required), the BP-e module. It holds one
// BP-e component (KaBPE) set up by its creation handler (environment and service address
// from the parameters, the token from ApiBPeToken), and publishes:
//   - the events of an issued ticket's BP-e (uSMBPe.cpp): cancellation, no-show (deferred
//     while boarding is ahead, or at once), seat change, the status query, and the two
//     queues an outside agent drains (deferred no-shows, voucher issues);
//   - the checks, numbering and ticket data (uSMBPeConsultas.cpp): whether a ticket takes
//     a BP-e at sale and at print, the passenger's benefit text, the ticket-type flags,
//     look-ups, the next number of a terminal, the ticket's series and number, the
//     additional texts and the emitting company;
//   - the ticket and payment packets a client builds and prints a BP-e from
//     (uSMBPePacotes.cpp);
//   - the issue of a sale ticket's BP-e, with a component of its own per call
//     (uSMBPeEmissao.cpp), and the conversion of a voucher into a BP-e ticket, on the
//     module's component (uSMBPeConversao.cpp; the document in uBPeDocumentoConversao.h).
// The filling of a sale ticket's document, which the issue of a sale runs, is in
// uBPeDocumentoVenda.h.
//
// After-sale modules create it in process on their session (ServerModule::Create), call
// the events and rely on their exceptions (plain Portuguese messages) and on the protocol
// and key the cancellation hands back. Every statement runs on the session's write
// connection, inside whatever transaction the caller holds; an event is sent at once and
// takes no lock of its own. A module belongs to one session, used by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bpe/KaBPe.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

class TSessao;
class TEmissaoBPe;
class TDadosPassagemSubstituicao;
class TKaClassBPe;
class TLogConversaoBPe;
class TParametrosBPe;
class TConsultasVenda;
class TServicoImpressao;
struct TEntradaConversaoBPe;

// BP-e event codes the service records on a sale item (VendaItemBPe.TipoEvento).
inline constexpr int32_t kEventoBPeCancelamento = 110111;
inline constexpr int32_t kEventoBPeNaoEmbarque = 110115;
inline constexpr int32_t kEventoBPeAlteracaoPoltrona = 110116;

class TSMBPe : public platform::rpc::ServerModule {
public:
    static void Publish(platform::rpc::MethodTable<TSMBPe>& t);
    void OnCreate() override { DSServerModuleCreate(); }

    TKaBPE KaBPE;

    // Handlers (not remote).
    void DSServerModuleCreate();
    void KaBPEErro(int32_t ACodigo, const std::string& AErro);

    // ---- Events of a ticket (uSMBPe.cpp) ----
    // After a sent event the var parameters hold the protocol and key of the last reply.
    // A client asks for a cancellation event only after the ticket's own cancellation
    // (refund or exchange): the ticket must be "C", "D" or "S", and the caller's agency the
    // ticket's or the one that recorded its cancellation (PassagemCancelamento).
    void BPe_EnviarEventoDeCancelamento(int32_t Passagem_Id, std::string& Protocolo, std::string& ChaveAcesso);
    // The no-show and seat-change events of a client: on TCP the ticket must be the
    // operator's agency's (and Sessao the caller's principal).
    void BPe_EnviarEventoDeNaoEmbarque(int32_t Passagem_Id);
    void BPe_EnviarEventoDeNaoEmbarqueApi(int32_t Passagem_Id);
    void BPe_EnviarEventoAlterarPoltrona(const TSessao& Sessao, int32_t Passagem_Id, int32_t Poltrona);
    // The same events sent by the server's own after-sale writers (cancellation, refund,
    // exchange, transfer, boarding), which decide whose ticket it is and in what state
    // under their own rules, also across agencies where the business allows it.
    void EnviarEventoCancelamento(int32_t Passagem_Id, std::string& Protocolo, std::string& ChaveAcesso);
    void EnviarEventoNaoEmbarque(int32_t Passagem_Id);
    void EnviarEventoAlterarPoltrona(const TSessao& Sessao, int32_t Passagem_Id, int32_t Poltrona);
    bool BPe_Status(const std::string& pChaveAcesso);
    bool BPe_TemEventoAssociado(const std::string& pChaveAcesso, int32_t pTipoEvento);
    // Queues the voucher's issue once per ticket; sJSON must be one JSON object.
    bool GravarBPeAgenteVoucher(int32_t pPassagem_Id, const std::string& sJSON);
    void ExcluirBPeAgenteEventoNaoEmbarque(int32_t pPassagem_Id);
    bool ExisteBPeAgenteEventoNaoEmbarque(int32_t pPassagem_Id);

    // ---- Checks, numbering and ticket data (uSMBPeConsultas.cpp) ----
    std::string RetornaCodigoInstalacaoANTT(const std::string& pSeccionamento_Codigo);
    // What the BP-e calls ask the sales module (not published): its read side, made at
    // first use and kept with this module, and its print service for the ticket-type and
    // reprint checks, which read the session's write connection and need no companion.
    TConsultasVenda& ConsultasVenda();
    TServicoImpressao ImpressaoVenda();
    // Both places' codes in one statement (not published).
    void CodigosInstalacaoANTT(const std::string& Origem_Codigo, const std::string& Destino_Codigo,
                               std::string& Origem, std::string& Destino);
    std::string RetornaPrefixoSGP(const std::string& pCodigoLinha, const std::string& pCategoria);
    std::string RetornaDadosBeneficioPassageiro(int32_t pPassagem_Id);
    int32_t VerificaBilheteIntransferivel(int32_t pPassagem_Id);
    int32_t VerificaTipoBilheteAcompanhante(int32_t pPassagem_Id);
    // On TCP, Sessao must be the caller's principal.
    bool VerificaEmissaoBPeImpressao(const TSessao& Sessao, int32_t pPassagem_Id);
    bool VerificaEmissaoBPePassagem(const std::string& pCodigo, const std::string& pModelo, const std::string& pSerie,
                                    const std::string& pBilhete);
    void BPe_LimparDadosVendaItemBPe(int32_t iVendaItemBPe_Id);
    void BPe_RetornaInformacaoAdicional(int32_t pPassagem_Id, std::string& pInfoAdicionalFisco,
                                        std::string& pInfoAdicionalContribuinte);
    void BPe_GravaInformacaoAdicional(int32_t pPassagem_Id, const std::string& pInfoAdicionalFisco,
                                      const std::string& pInfoAdicionalContribuinte);
    bool BPe_ExisteInformacaoComplementar(int32_t pPassagem_Id);
    // Whether the ticket's texts are stored and, if so, the texts, in one statement (not
    // published).
    bool BPe_LerInformacaoAdicional(int32_t pPassagem_Id, std::string& pInfoAdicionalFisco,
                                    std::string& pInfoAdicionalContribuinte);
    // The next number of the terminal's series; reserves nothing (the number is recorded
    // when the BP-e is). A terminal's session asking for an address and issuing company
    // without a series takes the company's next one for its own address first.
    int32_t BPe_GerarNumero(const std::string& MAC, const std::string& CNPJ, const std::string& Serie);
    // Refuses a series outside 0..999, a negative number (it would not fit 10 digits) and
    // a series and number another ticket of the same company and model already holds
    // (checked under the series' lock, so two clients never both get one).
    bool BPe_AtualizarSerieNumeroBilheteBPe(int32_t iPassagem_Id, int32_t iSerie, int32_t iNumero);
    void BPe_CarregarSerieBilheteBPe(int32_t iPassagem_Id, std::string& sEmpresa, std::string& sModelo,
                                     std::string& sSerie, std::string& sNumero);
    bool BPe_DadosPassagem(int32_t iPassagem_Id, std::string& AEmpresa, std::string& AModelo, std::string& ASerie,
                           std::string& ABilhete);
    int32_t BPe_ConsEmpresaEmitente(const std::string& pEmpresa_Codigo, const std::string& pSeccionamento_Codigo);
    int32_t BPe_ConsultarVendaItem(const std::string& Modelo, const std::string& Serie, int32_t Bilhete);

    // ---- Issue of a sale ticket (uSMBPeEmissao.cpp) ----
    // One ticket of a recorded sale: the packet row (the second version's print packet, with
    // TipoBilheteIntransferivel or without: then the ticket's own flag), the sale's payment
    // packet. On TCP, Sessao must be the caller's principal and the row's Id and
    // VendaItem_Id the ticket's own BP-e item. Sends, queues (vouchers) or prints on the
    // server (vouchers, reprints) and sets print flags of DadosEmisao, only ever to true.
    // DadosBPe is returned unchanged.
    bool GerarEmissaoBPe(const platform::Variant& fcds_ole, const platform::Variant& fcdsPagamento_ole,
                         TEmissaoBPe& DadosEmisao, TDadosPassagemSubstituicao& Dados, TKaClassBPe& DadosBPe,
                         const TSessao& Sessao, bool eReimpressao, bool eRetransmitir, const std::string& AProtocolo,
                         const std::string& AChaveAcesso, int32_t ABPeTipoEvento, bool Imprimir);
    // The warning about missing agency registration data, "" when complete; `falta` tells
    // whether a column is missing (a number: null or 0).
    static std::string AvisoCadastroAgencia(const std::function<bool(const char*, bool)>& falta);

    // ---- Voucher conversion (uSMBPeConversao.cpp) ----
    // Converts a voucher into a BP-e ticket and issues it (or issues a non-voucher ticket
    // under its own id). One conversion per voucher at a time (a named lock held for the
    // call); the database work is committed before the service is called. False with
    // sMsgRetorno on any failure; true with iBPe_Id, sMsgRetorno then holding the agency
    // warning when its registration is incomplete.
    bool BPe_GerarEmissaoFisco(int32_t iVoucher_Id, int32_t& iBPe_Id, const TSessao& Sessao, std::string& sMsgRetorno);

    // ---- Ticket and payment packets (uSMBPePacotes.cpp) ----
    // The ticket packet (one row for a ticket in state "N" with a BP-e item, else none) and
    // the sale's payments as recorded.
    bool BPe_CarregarDadosPassagem(int32_t iPassagem_Id, platform::Variant& fcds, platform::Variant& fcdsPagamento);
    // The same ticket packet (line of simultaneous use and agency names as the state maps
    // them) and the sale's payments grouped by type, each ticket's share.
    bool BPe_CarregarDadosPassagemPagamentoRateio(int32_t iPassagem_Id, platform::Variant& fcds,
                                                  platform::Variant& fcdsPagamento);

private:
    platform::TDateTime DataHoraBanco();
    void PrepararComponenteEmissao(TKaBPE& bpe, TParametrosBPe& par);
    bool ConverterVoucher(int32_t iVoucher_Id, int32_t& iBPe_Id, const TSessao& Sessao, TEntradaConversaoBPe& entrada,
                          TLogConversaoBPe& log);
    void RemoverConversao(int32_t vinculo, int32_t passagem, int32_t principal, TLogConversaoBPe& log);
    int32_t CriarPassagemBPe(int32_t iVoucher_Id, const TSessao& Sessao, const std::string& empresa,
                             const std::string& tipoBilh, const std::string& codOrig, TLogConversaoBPe& log);
    void CopiarVoucher(int32_t iVoucher_Id, int32_t novo, int32_t venda, const TSessao& Sessao,
                       const std::string& empresa, const std::function<std::string(const char*)>& V,
                       TLogConversaoBPe& log);
    void EmitirConversao(int32_t iVoucher_Id, int32_t iBPe_Id, const TSessao& Sessao, TLogConversaoBPe& log);
    std::string HistoricoConversao(const TSessao& Sessao, int32_t passagem, const std::string& marca);
    void GravarBPeAgenteEvento(int32_t Passagem_Id, const std::string& Evento, const std::string& ChaveAcesso,
                               const std::string& JSON);
    void GravarPassagemEvento(const TSessao& Sessao, int32_t Passagem_Id, const std::string& Tipo);

    // The steps the events share.
    struct TBPeDaPassagem {
        bool Existe = false;
        std::string Protocolo;
        std::string ChaveAcesso;
        bool Contingencia = false;
    };
    TBPeDaPassagem LerBPeDaPassagem(int32_t Passagem_Id);
    void PassagemNaoEncontrada(const char* metodo, int32_t Passagem_Id);
    void ConcluirNaoEmbarque(int32_t Passagem_Id, const TBPeDaPassagem& b, int32_t ambiente, bool enfileirado);
    void VerificarCancelamentoDoPrincipal(int32_t Passagem_Id);
    void ExcluirEventoNaoEmbarqueEnfileirado(int32_t Passagem_Id);
    bool UltimoEventoE(const std::string& Protocolo, std::initializer_list<const char*> tipos);
    int32_t Ambiente();
    void DefinirAmbienteEEndereco(int32_t ambiente);
    int32_t FusoHorarioOrigem(int32_t Passagem_Id);
    bool CamposObrigatorios(const std::string& evento, const std::string& Protocolo, const std::string& Chave);
    std::string CabecalhoHistorico(const std::string& operacao);
    void Historico(int32_t Passagem_Id, const std::string& texto);
    // The sales queries the checks ask, made at their first use and kept with the module.
    std::unique_ptr<TConsultasVenda, void (*)(TConsultasVenda*)> FConsultasVenda{nullptr, nullptr};
    // The company and the emitting-company rule shared by both issue checks.
    bool EmpresaEmiteBPe(const std::string& Empresa, const std::string& LinhaCodigo, const std::string& UFEmbarque,
                         const std::string& CodOrig);
};
