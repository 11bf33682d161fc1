// uSMManutencaoSuporte: `TSMManutencaoSuporte` (registration DSManutencaoSuporte, login
// required), the support team's maintenance screen: methods that read and correct single
// records outside the sale flows. Every correction that the screen logs writes its
// LogSistema line ("VRK XE", "Manutenção suporte") in the same transaction as the change,
// under the lock-conflict retry, so a change never stands without its line nor a line
// without its change.
//
// Who may call: every method, reads too, needs a TCP session whose principal holds the
// user administration permission (the same permission the user module checks); the web
// platform has no support screen and gets the same refusal. A user id passed in must be the
// principal's own. The corrections act on any agency's rows on purpose: that is the
// support team's job, and the permission is the gate.
//
// Files:
//   uSMManutencaoSuporte.cpp          frame, access check, log line, tickets and forms
//   uSMManutencaoSuporteCaixa.cpp     cash dates, manual substitution links, pending sales,
//                                     sale numbers of web tickets, payment plans, TEF codes
//   uSMManutencaoSuporteWeb.cpp       web and ALP tickets, ALP numbering (under the same
//                                     database lock as the ALP module's confirmation), BP-e
//                                     contingency, users of an agency
//   uSuporteComum.h                   ticket key, plain rewrap, retried transaction
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

class TSMManutencaoSuporte : public platform::rpc::ServerModule {
public:
    using Variant = platform::Variant;
    using TDateTime = platform::TDateTime;
    using Currency = platform::Currency;

    static void Publish(platform::rpc::MethodTable<TSMManutencaoSuporte>& t);

    // ---- Tickets and printed forms ----
    void CarregarDadosPassagem(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                               const std::string& pBilhete, std::string& sNome, std::string& sDoumento,
                               std::string& sOrgExp, std::string& sSituacao);
    // True also when no ticket matched (the screen shows the ticket it loaded before).
    bool AlterarDadosPassageiro(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                                const std::string& pBilhete, const std::string& pNome, const std::string& pDocumento,
                                const std::string& pTipo, int32_t pUsuario_Id);
    Variant CarregarDadosPassagemComplemento(const std::string& pEmpresa, const std::string& pModelo,
                                             const std::string& pSerie, const std::string& pBilhete);
    Variant ConsultarBilhetesDuplicados(const std::string& pEmpresa, const std::string& pModelo,
                                        const std::string& pSerie, const std::string& pBilhete);
    void AlterarSitBilhete(int32_t iUsuario_Id, int32_t iPassagem_Id, const std::string& sSitBilh);
    bool AlterarSituacaoBilhete(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                                const std::string& pBilhete, const std::string& pSituacao, int32_t pUsuario_Id);
    void AlterarTipoBilhete(int32_t iUsuario_Id, int32_t iPassagem_Id, const std::string& sTipoBilhete);
    bool AlterarBPe_Para_Voucher(int32_t iPassagem_Id);
    void VoltarPoltronaMarcada(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                               const std::string& pBilhete, int32_t pUsuario_Id);
    void CarregarDadosImpresso(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                               const std::string& pBilhete, bool& bUtilizado, bool& bCancelado, bool& bDestruido,
                               bool& bExtraviado, bool& bEmTransito);
    bool AlterarDadosProdutoIndividual(const std::string& pEmpresa, const std::string& pModelo,
                                       const std::string& pSerie, const std::string& pBilhete, bool bUtilizado,
                                       bool bCancelado, bool bDestruido, bool bExtraviado, bool bEmTransito,
                                       int32_t pUsuario_Id);

    // ---- Cash dates, links, sales, payments ----
    TDateTime CarregarDadosPassagemDataCaixa(const std::string& pEmpresa, const std::string& pModelo,
                                             const std::string& pSerie, const std::string& pBilhete);
    bool AlterarDataCaixaPassagem(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                                  const std::string& pBilhete, TDateTime dDataCaixa, bool eNull, int32_t iUsuario_Id);
    TDateTime CarregarDadosRemarcacaoDataCaixa(int32_t pRemarcacao_Id, const std::string& pEmpresa,
                                               const std::string& pModelo, const std::string& pSerie,
                                               const std::string& pBilhete);
    bool AlterarDataCaixaRemarcacao(int32_t pRemarcacao_Id, const std::string& pEmpresa, const std::string& pModelo,
                                    const std::string& pSerie, const std::string& pBilhete, TDateTime dDataCaixa,
                                    bool eNull, int32_t pUsuario_Id);
    TDateTime CarregarDadosPassagemVinculo(const std::string& pEmpresa, const std::string& pModelo,
                                           const std::string& pSerie, const std::string& pBilhete,
                                           int32_t& pVendaSubstituicao_Id);
    bool AlterarDataCaixaVendaSubstituicao(int32_t pVendaSubstituicao_Id, TDateTime pDataCaixa, int32_t pUsuario_Id);
    Variant CarregarPassagemVinculada(const std::string& pEmpresa, const std::string& pModelo,
                                      const std::string& pSerie, const std::string& pBilhete, bool ePrincipal);
    bool VincularPassagemSubstituicao(const std::string& pEmpresaSub, const std::string& pModeloSub,
                                      const std::string& pSerieSub, const std::string& pBilheteSub,
                                      const std::string& pEmpresaNova, const std::string& pModeloNova,
                                      const std::string& pSerieNova, const std::string& pBilheteNova,
                                      Currency pValor, bool eRemarcacao, int32_t iUsuario_Id);
    bool ConfirmarVendaPendente(int32_t pVenda_Id, int32_t pUsuario_Id);
    bool VoltarVendaPendente(int32_t pVenda_Id, int32_t pUsuario_Id);
    // The ids of "lista_passagens.txt" in the instance folder when that file exists, else
    // iPassagem_Id; each web ticket without a sale gets one, in a transaction of its own.
    bool GerarNumeroDeVendaPorPassagem(int32_t iPassagem_Id, int32_t iUsuario_Id);
    Variant CarregarFormasDePagamentoDaVenda(int32_t pVenda_Id);
    // The card-programme refund, the removal and the log line stand or fall together.
    bool ExcluirFormaDePagamentoDaVenda(int32_t pVendaPlanoAcerto_Id, int32_t iUsuario_Id);
    bool AlterarCodigoAutorizacaoTEF(const std::string& pCodigoAnterior, const std::string& pCodigoNovo,
                                     int32_t pUsuario_Id, std::string& sMsg);
    Variant ConsultarPassagensPorCodigoAutorizacaoTEF(const std::string& pCodigo, TDateTime pData,
                                                      int32_t pUsuario_Id);

    // ---- Web and ALP tickets, ALP numbering, BP-e contingency, users ----
    Variant CarregarPassagensWebCancelar();
    bool AtualizarPassagemWebCancelar(int32_t iPassagem_Id);
    Variant CarregarPassagensWebEmitidasBPE();
    // All or nothing, the BP-e cancellation included: a refused cancellation undoes the
    // reservation.
    bool ClonarPassagemEmitidaEmReserva(int32_t iPassagem_Id, int32_t iPassagemComplemento_Id,
                                        int32_t iALPPassagemEmitida_Id, int32_t iALPassagem_Id);
    bool GerarNumeroEConfirmarALP(int32_t iALP_Id, const std::string& sTipo);
    void AtualizarContraPartida(int32_t iALP_Id, int32_t iAgente_Id, int32_t iAgencia_Id);
    Variant CarregarUFsHabilitadas();
    bool HabilitarDesabilitarModoContingenciaUF(int32_t pUF_CodigoIBGE, bool pHabilitar);
    Variant CarregarUsuariosAtivosPorAgencia(int32_t pCodAgencia);

private:
    // The support log line, written on the session's write connection (inside the
    // caller's transaction); its own errors are not reported.
    void GravarLogSuporte(const std::string& Titulo, const std::string& Detalhes, int32_t Usuario_Id);
    // Confirms (1) or puts back to pending (0) a sale, with its log line.
    bool MudarVendaPendente(int32_t Venda_Id, int Confirmada, int32_t Usuario_Id);
};

// Raises unless the call comes from a TCP session whose principal administers users
// (and, with a user id, unless that id is the principal's).
void ExigirSuporteAdministrador();
void ExigirSuporteAdministrador(int32_t Usuario_Id);
