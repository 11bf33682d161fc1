// uSMVendasServicos: the face's accessors of the recording topics' services, each built
// with the session's connections, its companions and the services of the other topics it
// calls, and the forwards the neighbour modules still call.
#include <memory>
#include <string>
#include <utility>

#include "base/uTipo_Passagem.h"
#include "host/uSMContainer.h"
#include "sales/confirmation/uServicoImpressos.h"
#include "sales/confirmation/uServicoPoltronas.h"
#include "sales/confirmation/uServicoVerificacoes.h"
#include "sales/recording/uConsultasVenda.h"
#include "sales/recording/uGravacaoVenda.h"
#include "sales/recording/uServicoDigitacao.h"
#include "sales/recording/uServicoItens.h"
#include "sales/recording/uServicoPassagem.h"
#include "sales/recording/uServicoApoioGravacao.h"
#include "sales/recording/uServicoVouchers.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasConexoes.h"

TGravacaoVenda& TSMVendas::GravacaoVenda() {
    if (!FGravacao) {
        TGravacaoVenda::TServicos servicos;
        servicos.Passagem = [this] { return Passagem(); };
        servicos.Itens = [this] { return Itens(); };
        servicos.Reserva = [this] { return ApoioGravacao(); };
        servicos.Vouchers = [this] { return Vouchers(); };
        servicos.Verificacoes = [this] { return Verificacoes(); };
        servicos.Poltronas = [this] { return Poltronas(); };
        servicos.Impressos = [this] { return Impressos(); };
        servicos.Log = [this](const std::string& Texto, const std::string& Arquivo) { Log(Texto, Arquivo); };
        FGravacao = std::make_unique<TGravacaoVenda>(
            TGravacaoVenda::TModulos{SMEvento(), SMDesconto(), SMTarifa(), SMHorario(), SMPrincipal(),
                                     &ConsultasVenda()},
            std::move(servicos));
    }
    return *FGravacao;
}

TConsultasVenda& TSMVendas::ConsultasVenda() {
    if (!FConsultas) FConsultas = std::make_unique<TConsultasVenda>();
    return *FConsultas;
}

TServicoPassagem TSMVendas::Passagem() {
    TServicoPassagem::TPassos passos;
    passos.MarcarImpressoUtilizado = [this](const std::string& e, const std::string& m, const std::string& s,
                                            int32_t n, platform::Connection* c,
                                            bool u) { Impressos().MarcarImpressoUtilizado(e, m, s, n, c, u); };
    return TServicoPassagem(*VelumarServidor->ConexaoMysqlGravacao(), vendasconexoes::Leitura, SMEvento(), SMTarifa(),
                            std::move(passos));
}

TServicoItens TSMVendas::Itens() {
    return TServicoItens(*VelumarServidor->ConexaoMysqlGravacao(),
                         [this](int32_t Agencia) { return ApoioGravacao().DataHoraSeccionamento(Agencia); });
}

TServicoVouchers TSMVendas::Vouchers() {
    TServicoVouchers::TPassos passos;
    passos.BPe_CalcularSerieBilheteUF = [this](const std::string& a, const std::string& e, const std::string& m,
                                               const std::string& uf) { return BPe_CalcularSerieBilheteUF(a, e, m, uf); };
    passos.BPe_GravarVendaItem = [this](int32_t v, int32_t p, platform::Connection* c) {
        Itens().BPe_GravarVendaItem(v, p, c);
    };
    return TServicoVouchers(*vendasconexoes::Gravacao(), *VelumarServidor->ConexaoMysqlLeitura(), std::move(passos));
}

TServicoDigitacao TSMVendas::Digitacao() {
    return TServicoDigitacao(*VelumarServidor->ConexaoMysqlGravacao(), *VelumarServidor->ConexaoMysqlLeitura(),
                             SMEvento(), SMTarifa(),
                             [this](const std::string& p, int32_t u) { return Verificacoes().VerificarPermissao(p, u); });
}

// ---- neighbour forwards ----

std::string TSMVendas::CalcTipLin(const std::string& Origem, const std::string& Destino) {
    return ConsultasVenda().CalcTipLin(Origem, Destino);
}
bool TSMVendas::ValidarPassagemComCupomDesconto(int32_t pPassagem_Id) {
    return ConsultasVenda().ValidarPassagemComCupomDesconto(pPassagem_Id);
}
bool TSMVendas::VerificaSeEmiteBPeEmbarqueTipoBilhete(int32_t Agencia_Id, int32_t Embarque_Id, int32_t Viagem_Id,
                                                      const std::string& TipoBilhete_Codigo,
                                                      platform::Currency Tarifa) {
    return ConsultasVenda().VerificaSeEmiteBPeEmbarqueTipoBilhete(Agencia_Id, Embarque_Id, Viagem_Id,
                                                                  TipoBilhete_Codigo, Tarifa);
}
bool TSMVendas::VerificaSeEmitiBPeEmbarque(int32_t Agencia_Id, int32_t Embarque_Id, int32_t Viagem_Id) {
    return ConsultasVenda().VerificaSeEmitiBPeEmbarque(Agencia_Id, Embarque_Id, Viagem_Id);
}
TSMVendas::Variant TSMVendas::VinculosPassagem(int32_t iPassagem_Id) {
    return ConsultasVenda().VinculosPassagem(iPassagem_Id);
}
int32_t TSMVendas::RetornaNumeroCCE(int32_t pPassagem_Id) { return ConsultasVenda().RetornaNumeroCCE(pPassagem_Id); }
int32_t TSMVendas::RetornaNumeroDAV(int32_t pPassagem_Id) { return ConsultasVenda().RetornaNumeroDAV(pPassagem_Id); }
TSMVendas::Variant TSMVendas::ConsultarUFReducaoBaseCalculoICMS(const std::string& Sigla) {
    return ConsultasVenda().ConsultarUFReducaoBaseCalculoICMS(Sigla);
}

void TSMVendas::ClonarPassagem(const std::string& pEmpresaOrigem, const std::string& pSerieOrigem,
                               const std::string& pModeloOrigem, const std::string& pBilheteOrigem,
                               const std::string& pEmpresaDestino, const std::string& pSerieDestino,
                               const std::string& pModeloDestino, const std::string& pBilheteDestino,
                               platform::Connection* pConexao) {
    Passagem().ClonarPassagem(pEmpresaOrigem, pSerieOrigem, pModeloOrigem, pBilheteOrigem, pEmpresaDestino,
                              pSerieDestino, pModeloDestino, pBilheteDestino, pConexao);
}
void TSMVendas::GravarMSGP50Complemento(TMSGPA50Complemento& Complemento, platform::Connection* Conexao) {
    Passagem().GravarMSGP50Complemento(Complemento, Conexao);
}
void TSMVendas::GravarMSGPA50PedagioIntegrado(int32_t MSGPA50_Id, Currency Valor, platform::Connection* Conexao) {
    Passagem().GravarMSGPA50PedagioIntegrado(MSGPA50_Id, Valor, Conexao);
}
void TSMVendas::DescontoPassagem(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                                 const std::string& Bilhete, const std::string& Agencia,
                                 const std::string& UsuarioSAT, const std::string& Nome,
                                 const std::string& Telefone, TDateTime DataHora, bool ReciboManual, double Recurso,
                                 double Efetivo, double Autorizado, double limite, double CupomDesconto,
                                 const std::string& Cupom) {
    Passagem().DescontoPassagem(Empresa, Modelo, Serie, Bilhete, Agencia, UsuarioSAT, Nome, Telefone, DataHora,
                                ReciboManual, Recurso, Efetivo, Autorizado, limite, CupomDesconto, Cupom);
}

void TSMVendas::GravarVendaItem(int32_t Venda, const std::string& Empresa, const std::string& Modelo,
                                const std::string& Serie, const std::string& Bilhete) {
    Itens().GravarVendaItem(Venda, Empresa, Modelo, Serie, Bilhete);
}
void TSMVendas::GravarVendaItemBPe(int32_t pVenda_Id, const std::string& pEmpresa, const std::string& pModelo,
                                   const std::string& pSerie, const std::string& pBilhete, int32_t pMSGPA50_Id) {
    Itens().GravarVendaItemBPe(pVenda_Id, pEmpresa, pModelo, pSerie, pBilhete, pMSGPA50_Id);
}
void TSMVendas::GravarVendaItemECF(int32_t pVenda_Id, const std::string& pEmpresa, const std::string& pModelo,
                                   const std::string& pSerie, const std::string& pBilhete, int32_t pMsgpA50_Id) {
    Itens().GravarVendaItemECF(pVenda_Id, pEmpresa, pModelo, pSerie, pBilhete, pMsgpA50_Id);
}
void TSMVendas::BPe_GravarVendaItem(int32_t Venda_Id, int32_t MSGPA50_Id, platform::Connection* pConexao) {
    Itens().BPe_GravarVendaItem(Venda_Id, MSGPA50_Id, pConexao);
}

bool TSMVendas::GravarVOUCHEROutrasReceitas(int32_t pPassagem_Id, const std::string& pPassagem_Empresa,
                                            const std::string& pPassagem_Modelo, const std::string& pPassagem_Serie,
                                            const std::string& pPassagem_Bilhete, const std::string& pTipoBilhete,
                                            platform::Currency pValorTarifa, int32_t& pVoucher_Id,
                                            const std::string& pAgencia_Codigo,
                                            const std::string& pFuncionario_CodigoSAT,
                                            int32_t pTipoPassagemVinculo) {
    return Vouchers().GravarVOUCHEROutrasReceitas(pPassagem_Id, pPassagem_Empresa, pPassagem_Modelo, pPassagem_Serie,
                                                  pPassagem_Bilhete, pTipoBilhete, pValorTarifa, pVoucher_Id,
                                                  pAgencia_Codigo, pFuncionario_CodigoSAT, pTipoPassagemVinculo);
}
bool TSMVendas::GravarVOUCHERInformatizadoECF(int32_t pPassagem_Id, int32_t pVenda_Id) {
    return Vouchers().GravarVOUCHERInformatizadoECF(pPassagem_Id, pVenda_Id);
}
