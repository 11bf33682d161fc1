// TConsultasVenda: the read side of the sale and the yes-or-no questions asked before a
// sale, change, transfer, print or refund: the tickets of a sale in several shapes, one
// ticket by key or id, links, an operator's open sales, small look-ups of schedule, fiscal
// numbers, line company and prefix (recording/uConsultasVenda.cpp), and the checks of
// pending sales, vouchers, BP-e configuration and ticket kinds
// (recording/uConsultasVendaChecagens.cpp). Published on the sales module, under the same
// names, by Publish and PublishChecagens; the module keeps one instance per session.
//
// Connection: reads only, on the session's write connection (so a check sees what the
// session's own open transaction wrote) unless a method says the read connection. Opens
// no transaction and joins none: each statement stands alone. Every value a caller sends
// is bound.
//
// Needs nothing but the session's connections. Not thread-safe: one instance serves one
// session, whose calls run one at a time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

class TMemoriaGravacao;
class TSMVendas;

class TConsultasVenda {
public:
    using Variant = platform::Variant;
    using TDateTime = platform::TDateTime;
    using Currency = platform::Currency;

    // The queries and the checks of the sales module, published as its members.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishChecagens(platform::rpc::MethodTable<TSMVendas>& t);

    Variant CarregarPassagens(int32_t Venda_Id);
    Variant CarregarPassagensCancelamento(int32_t Venda_Id);
    Variant CarregarPassagensCanceladas(int32_t pVenda_Id);
    Variant CarregarPassagensDaVenda(int32_t Venda_Id);
    Variant CarregarPassagensVendaPorCliente(int32_t AVenda_Id, platform::Currency APagamentoParcial);
    // The sale's normal BP-e tickets in the 129-column row of priced seats.
    Variant CarregarDadosVendaPendentePDV(int32_t iVenda_Id);
    Variant CarregarPassagem50(int32_t pPassagem_Id);
    // A normal ticket for after-sale work; errors come back behind "Erro ao buscar passagem: ".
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
    // Every ticket reachable through links and excess-baggage pairs.
    Variant VinculosPassagem(int32_t iPassagem_Id);
    int32_t RetornaNumeroCCE(int32_t pPassagem_Id);
    int32_t RetornaNumeroCRE(int32_t pPassagem_Id);
    int32_t RetornaNumeroDAV(int32_t pPassagem_Id);
    std::string RetornaTipoVenda(int32_t pVenda_Id);
    int32_t Viagem_IdHorarioConexao(int32_t Viagem_Id);
    // The agency's key for outside APIs; on TCP only for the principal's own agency.
    std::string SeccionamentoApiKey(const std::string& Codigo);
    std::string SeccionamentoNome(const std::string& Codigo);
    std::string VerificarEmpresaLinha(const std::string& Linha);
    std::string VerificarEmpresaAnteriorLinha(const std::string& Linha);
    Variant ConsultarUFReducaoBaseCalculoICMS(const std::string& Sigla);
    Variant VendaBilheteAcaoPromocional(int32_t pId);
    // Line id and prefix of a trip's leg for a passenger type (translated to the routine's
    // names first).
    Variant PrefixoLinhaTrecho(int32_t Viagem_Id, int32_t Origem_Id, int32_t Destino_Id,
                               const std::string& Categoria_Codigo, const std::string& PassagemTipo);
    static std::string TipoPassageiroPrefixo(const std::string& PassagemTipo);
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
    // True when the ticket descends, at most three links up, from a refunded ticket.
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
    // The same, read once per recording round given the round's memory (uMemoriaGravacao.h).
    std::string CalcTipLinNaGravacao(const std::string& Origem, const std::string& Destino, TMemoriaGravacao* Memoria);
    int32_t VerificaVendaParcelamentoExcecao(int32_t Agencia_Id, int32_t& iVendaParcelamentoExcecao_Id);
    // One row per sale: IdaEVoltaOK 1 only when every boarding-destination group balances.
    Variant VerificarAtendimentoViagemDeTurismoIdaEVolta(int32_t Venda_Id);

private:
    // The kind of a ticket type code at a fare ("" when none).
    static std::string TipoDeBilhete(const std::string& TipoBilh, platform::Currency Tarifa);
};
