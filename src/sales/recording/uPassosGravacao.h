// TPassosGravacao: the steps of other sales topics that the recording routes
// (TGravacaoVenda) call, named here so that what a recording leans on is read in one
// place instead of being found member by member. The sales module of the session
// implements them today (its members of the same names); as a topic becomes a service of
// its own, its steps leave this list and the recording is given that service instead.
//
// Each step runs where its own topic says (most on the caller's connection, inside the
// caller's transaction). Not thread-safe: one instance serves one session, whose calls
// run one at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"

class TBPe_Bilhete;
class TDetalhePassagem;
class THistoricoPassagem;
class TMSGPA50;
class TMSGPA50Complemento;
class TServicoImpressos;
class TServicoPoltronas;
class TServicoVerificacoes;
namespace platform {
class Connection;
class DataSet;
}  // namespace platform

class TPassosGravacao {
public:
    using Currency = platform::Currency;
    using TDateTime = platform::TDateTime;
    using Variant = platform::Variant;

    // The module's log writer (uSMVendas.cpp).
    virtual void Log(const std::string& sMsg, const std::string& sArquivo) = 0;

    // The services of the confirmation topics on the session's connections: permissions
    // and the travel-date rule, the seat checks and locks, the used flag of a ticket form
    // (confirmation/uServicoVerificacoes.h, uServicoPoltronas.h, uServicoImpressos.h).
    virtual TServicoVerificacoes Verificacoes() = 0;
    virtual TServicoPoltronas Poltronas() = 0;
    virtual TServicoImpressos Impressos() = 0;

    // Checks and clocks (recording/uSMVendasReserva.cpp).
    virtual TDateTime DataHoraBanco() = 0;
    virtual TDateTime DataHoraSeccionamento(int32_t Agencia) = 0;
    virtual int32_t SeccionamentoId(const std::string& Codigo) = 0;
    virtual std::string SeccionamentoUFSigla(const std::string& Codigo) = 0;
    virtual bool TrechoEstadual(const std::string& Origem_Codigo, const std::string& Destino_Codigo) = 0;
    virtual std::string EmpresaCodigoVoucher(const std::string& Agencia_Codigo) = 0;
    virtual int32_t VerificarVendaEmAberto(int32_t TipoVenda, const std::string& Agencia_Codigo, int32_t Agente_Id,
                                           int32_t Usuario_Id) = 0;
    virtual int32_t ViagemMotivoTipoId(const std::string& Motivo) = 0;

    // Seats (recording/uSMVendasReserva.cpp).
    virtual void SubstituirReserva(const TDetalhePassagem& Passagem, platform::Connection* Conexao,
                                   int32_t Passagem_Id = 0) = 0;

    // Series (recording/uSMVendasBPe.cpp).
    virtual std::unique_ptr<TBPe_Bilhete> BPe_CalcularSerieBilheteUF(const std::string& pAgencia,
                                                                     const std::string& pEmpresa,
                                                                     const std::string& pModelo,
                                                                     const std::string& pUF_Origem) = 0;

    // The ticket and its satellites (recording/uSMVendasPassagem.cpp, uSMVendasComplemento.cpp,
    // uSMVendasClonagem.cpp).
    virtual void GravarMSGP50(TMSGPA50& MSGP50, THistoricoPassagem& Historico, int32_t& Passagem_Id,
                              platform::Connection* Conexao) = 0;
    virtual std::unique_ptr<TMSGPA50> CarregarPassagemConfirmacao(const std::string& Empresa, const std::string& Modelo,
                                                                  const std::string& Serie, const std::string& Bilhete,
                                                                  platform::Connection* Conexao) = 0;
    virtual void ClonarPassagem(const std::string& pEmpresaOrigem, const std::string& pSerieOrigem,
                                const std::string& pModeloOrigem, const std::string& pBilheteOrigem,
                                const std::string& pEmpresaDestino, const std::string& pSerieDestino,
                                const std::string& pModeloDestino, const std::string& pBilheteDestino,
                                platform::Connection* pConexao) = 0;
    virtual void GravarMSGP50Complemento(TMSGPA50Complemento& Complemento, platform::Connection* Conexao) = 0;
    virtual void GravarMSGPA50Componente(int32_t pPassagem_Id, Currency pValor, const std::string& pTipo,
                                         Currency pReferencia) = 0;
    virtual void GravarMSGPA50PedagioIntegrado(int32_t MSGPA50_Id, Currency Valor, platform::Connection* Conexao) = 0;
    virtual void DescontoPassagem(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                                  const std::string& Bilhete, const std::string& Agencia, const std::string& UsuarioSAT,
                                  const std::string& Nome, const std::string& Telefone, TDateTime DataHora,
                                  bool ReciboManual, double Recurso, double Efetivo, double Autorizado, double limite,
                                  double CupomDesconto, const std::string& Cupom) = 0;
    virtual double TotalDescontoAplicadoPassagem(const std::string& Empresa, const std::string& Modelo,
                                                 const std::string& Serie, const std::string& Bilhete) = 0;
    virtual void GravarDescontosPassagem(platform::DataSet& Linha, platform::Connection* Conexao) = 0;
    virtual void GravarDescontoLiquidoPassagem(platform::DataSet& Linha, platform::Connection* Conexao,
                                               bool GravarCupom = true) = 0;
    virtual void GravarCortesiaAutorizacaoPassagem(platform::DataSet& Linha, const TMSGPA50& Passagem,
                                                   int32_t Passagem_Id, platform::Connection* Conexao) = 0;

    // Sale items and vouchers (recording/uSMVendasItens.cpp, uSMVendasVouchers.cpp).
    virtual void BPe_GravarVendaItem(int32_t Venda_Id, int32_t MSGPA50_Id, platform::Connection* pConexao) = 0;
    virtual void GravarVendaItemTerceiro(int32_t Venda_Id, int32_t MSGPA50_Id, platform::Connection* pConexao) = 0;
    virtual bool GravarVOUCHERInformatizadoECF(int32_t pPassagem_Id, int32_t pVenda_Id) = 0;
    virtual void GravarVoucherSeguroViagemSubstituicao(const std::string& pSeccionamento_Codigo,
                                                       const std::string& pFuncionarioCodigoSAT,
                                                       const std::string& pEmpresaCodigo, int32_t pPessoa_Id,
                                                       int32_t pPassagem_Id, int32_t pVenda_Id, Currency pValorSeguro,
                                                       bool eSubstituicao) = 0;

protected:
    ~TPassosGravacao() = default;
};
