// uSMVendasCancelamento: the cancellation topic of TSMVendas: its method table entries and
// forwards (the cancellation record, ticket and sale cancellations, the no-show), and
// TServicoCancelamento's logic (see uServicoCancelamento.h). The caller's identity is
// checked here; the services take it as given.
#include <string>

#include "base/uClassHistoricoPassagem.h"
#include "base/uClassHistoricoPassagemTransfer.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/db/Query.h"
#include "sales/boarding/uServicoEmbarqueVirtual.h"
#include "sales/changes/uServicoCancelamento.h"
#include "sales/changes/uServicoCancelamentoPassagem.h"
#include "sales/changes/uServicoCancelamentoVenda.h"
#include "sales/changes/uServicoNaoEmbarque.h"
#include "sales/recording/uServicoReserva.h"
#include "sales/uSMVendas.h"

void TSMVendas::PublishCancelamento(platform::rpc::MethodTable<TSMVendas>& t) {
    t.Publish("GravarPassagemCancelamento", &TSMVendas::GravarPassagemCancelamento,
              {"MSGPA50_Id", "pSessao", "pObs"});
    t.Publish("CancelarPassagemIndividual_V2", &TSMVendas::CancelarPassagemIndividual_V2,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", "pSessao", "sMotivo", "iVenda_Id", "vValor"});
    t.Publish("CancelarPassagemIndividual", &TSMVendas::CancelarPassagemIndividual,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", "pSessao", "sMotivo"});
    t.Publish("CancelarPassagemECFEmAberto", &TSMVendas::CancelarPassagemECFEmAberto,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", "pSessao", "sMotivo"});
    t.Publish("CancelarPassagemReservaBPe", &TSMVendas::CancelarPassagemReservaBPe,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete"});
    t.Publish("CancelarReserva", &TSMVendas::CancelarReserva, {"Passagem_Id", "Historico"});
    t.Publish("ConfirmarCancelamentoDePassagem", &TSMVendas::ConfirmarCancelamentoDePassagem,
              {"Passagem_Id", "pSessao", "sProtocolo", "sChaveAcesso", "sMotivo", "iVenda_Id", "vValor"});
    t.Publish("BPe_EventoCancelamento_V2", &TSMVendas::BPe_EventoCancelamento_V2,
              {"Passagem_Id", "pSessao", "sProtocolo", "sChaveAcesso", "sMotivo", "iVenda_Id", "vValor"});
    t.Publish("BPe_EventoCancelamento", &TSMVendas::BPe_EventoCancelamento,
              {"Passagem_Id", "pSessao", "sProtocolo", "sChaveAcesso", "sMotivo"});
    t.Publish("CancelarVenda", &TSMVendas::CancelarVenda,
              {"pVenda_Id", "pUsuario_Id", "DadosPassagem", "DadosPagamento", "pMotivo"});
    t.Publish("CancelarVendaPDV", &TSMVendas::CancelarVendaPDV, {"ADados"});
    t.Publish("CancelamentoPassagensViaTEF", &TSMVendas::CancelamentoPassagensViaTEF, {"pVenda_Id", "pSessao"});
    t.Publish("CancelamentoECFZemlor", &TSMVendas::CancelamentoECFZemlor,
              {"iVenda_Id", "iPassagem_Id", "cValor", "FSessao"});
    t.Publish("CancelamentoCartaoKaCARD", &TSMVendas::CancelamentoCartaoKaCARD,
              {"iSeccionamento_Id", "iVenda_Id", "iALP_Id", "cValor"});
    t.Publish("BPe_EventoNaoEmbarque", &TSMVendas::BPe_EventoNaoEmbarque, {"Passagem_Id", "pSessao"});
}

namespace {

TOpcoesPorChave OpcoesPorChave(bool v2, bool impresso) {
    TOpcoesPorChave o;
    o.Legenda = v2 ? "Cancelamento de passagem individual " : "Cancelamento de passagem";
    o.LogPassagem = !v2;
    o.VoucherPrincipal = v2;
    o.Impresso = impresso;
    return o;
}

}  // namespace

TServicoCancelamentoPassagem TSMVendas::CancelamentoPassagem(const TSessao& Sessao) {
    return TServicoCancelamentoPassagem(*VelumarServidor->ConexaoMysqlGravacao(), Sessao, Reserva(), *SMPessoa());
}

TServicoCancelamentoVenda TSMVendas::CancelamentoVenda(const TSessao& Sessao) {
    return TServicoCancelamentoVenda(*VelumarServidor->ConexaoMysqlGravacao(), CancelamentoPassagem(Sessao),
                                     *SMPrincipal(), EscritorLog());
}

TServicoNaoEmbarque TSMVendas::NaoEmbarque(const TSessao& Sessao) {
    return TServicoNaoEmbarque(*VelumarServidor->ConexaoMysqlGravacao(), Sessao, CancelamentoPassagem(Sessao),
                               *SMPessoa());
}

void TSMVendas::CancelarPassagemIndividual_V2(const std::string& pEmpresa, const std::string& pModelo,
                                              const std::string& pSerie, const std::string& pBilhete,
                                              const TSessao& pSessao, const std::string& sMotivo, int32_t,
                                              Currency) {
    VerificarPrincipalSessao(pSessao);
    CancelamentoPassagem(pSessao)
        .CancelarPorChave(OpcoesPorChave(true, true), pEmpresa, pModelo, pSerie, pBilhete, sMotivo);
}

void TSMVendas::CancelarPassagemIndividual(const std::string& pEmpresa, const std::string& pModelo,
                                           const std::string& pSerie, const std::string& pBilhete,
                                           const TSessao& pSessao, const std::string& sMotivo) {
    VerificarPrincipalSessao(pSessao);
    CancelamentoPassagem(pSessao)
        .CancelarPorChave(OpcoesPorChave(false, true), pEmpresa, pModelo, pSerie, pBilhete, sMotivo);
}

void TSMVendas::CancelarPassagemECFEmAberto(const std::string& pEmpresa, const std::string& pModelo,
                                            const std::string& pSerie, const std::string& pBilhete,
                                            const TSessao& pSessao, const std::string& sMotivo) {
    VerificarPrincipalSessao(pSessao);
    CancelamentoPassagem(pSessao)
        .CancelarPorChave(OpcoesPorChave(false, false), pEmpresa, pModelo, pSerie, pBilhete, sMotivo);
}

bool TSMVendas::CancelarPassagemReservaBPe(const std::string& pEmpresa, const std::string& pModelo,
                                           const std::string& pSerie, const std::string& pBilhete) {
    const TSessao nenhuma;
    return CancelamentoPassagem(nenhuma)
        .CancelarPassagemReservaBPe(pEmpresa, pModelo, pSerie, pBilhete);
}

void TSMVendas::CancelarReserva(int32_t Passagem_Id, const THistoricoPassagem& Historico) {
    VerificarPrincipalSeccionamentoCodigo(Historico.Seccionamento_Codigo);
    VerificarPrincipalCodigoSAT(Historico.Usuario_CodigoSAT);
    const TSessao nenhuma;
    CancelamentoPassagem(nenhuma)
        .CancelarReserva(Passagem_Id, Historico);
}

bool TSMVendas::ConfirmarCancelamentoDePassagem(int32_t Passagem_Id, const TSessao& pSessao, std::string& sProtocolo,
                                                std::string& sChaveAcesso, const std::string& sMotivo, int32_t,
                                                Currency) {
    VerificarPrincipalSessao(pSessao);
    return CancelamentoPassagem(pSessao)
        .ConfirmarCancelamentoDePassagem(Passagem_Id, sProtocolo, sChaveAcesso, sMotivo);
}

void TSMVendas::BPe_EventoCancelamento_V2(int32_t Passagem_Id, const TSessao& pSessao, std::string& sProtocolo,
                                          std::string& sChaveAcesso, const std::string& sMotivo, int32_t iVenda_Id,
                                          Currency) {
    VerificarPrincipalSessao(pSessao);
    CancelamentoPassagem(pSessao)
        .BPe_EventoCancelamento_V2(Passagem_Id, sProtocolo, sChaveAcesso, sMotivo, iVenda_Id);
}

void TSMVendas::BPe_EventoCancelamento(int32_t Passagem_Id, const TSessao& pSessao, std::string& sProtocolo,
                                       std::string& sChaveAcesso, const std::string& sMotivo) {
    VerificarPrincipalSessao(pSessao);
    CancelamentoPassagem(pSessao)
        .BPe_EventoCancelamento(Passagem_Id, sProtocolo, sChaveAcesso, sMotivo);
}

bool TSMVendas::CancelarVenda(int32_t pVenda_Id, int32_t pUsuario_Id, const Variant& DadosPassagem,
                              const Variant& DadosPagamento, const std::string& pMotivo) {
    VerificarPrincipalUsuario(pUsuario_Id);
    const TSessao nenhuma;
    return CancelamentoVenda(nenhuma)
        .CancelarVenda(pVenda_Id, pUsuario_Id, DadosPassagem, DadosPagamento, pMotivo);
}

bool TSMVendas::CancelarVendaPDV(TVendaCancelamento& ADados) {
    VerificarPrincipalUsuario(ADados.Usuario_Id);
    const TSessao nenhuma;
    return CancelamentoVenda(nenhuma).CancelarVendaPDV(ADados);
}

bool TSMVendas::CancelamentoPassagensViaTEF(int32_t pVenda_Id, const TSessao& pSessao) {
    VerificarPrincipalSessao(pSessao);
    return CancelamentoVenda(pSessao)
        .CancelamentoPassagensViaTEF(pVenda_Id);
}

bool TSMVendas::CancelamentoECFZemlor(int32_t, int32_t iPassagem_Id, Currency, const TSessao& FSessao) {
    VerificarPrincipalSessao(FSessao);
    return CancelamentoVenda(FSessao)
        .CancelamentoECFZemlor(iPassagem_Id);
}

void TSMVendas::CancelamentoCartaoKaCARD(int32_t iSeccionamento_Id, int32_t iVenda_Id, int32_t iALP_Id,
                                         Currency cValor) {
    VerificarPrincipalSeccionamento(iSeccionamento_Id);
    const TSessao nenhuma;
    CancelamentoVenda(nenhuma)
        .CancelamentoCartaoKaCARD(iSeccionamento_Id, iVenda_Id, iALP_Id, cValor);
}

void TSMVendas::BPe_EventoNaoEmbarque(int32_t Passagem_Id, const TSessao& pSessao) {
    VerificarPrincipalSessao(pSessao);
    NaoEmbarque(pSessao).BPe_EventoNaoEmbarque(Passagem_Id);
}

void TSMVendas::GravarPassagemCancelamento(int32_t MSGPA50_Id, const TSessao& pSessao, const std::string& pObs) {
    VerificarPrincipalSessao(pSessao);
    TServicoCancelamento(*VelumarServidor->ConexaoMysqlGravacao())
        .GravarPassagemCancelamento(MSGPA50_Id, pSessao.Usuario_Id, pSessao.Seccionamento_Id, pObs);
}

void TServicoCancelamento::GravarPassagemCancelamento(int32_t MSGPA50_Id, int32_t Usuario_Id,
                                                      int32_t Seccionamento_Id, const std::string& pObs) {
    platform::Connection* c = &gravacao_;
    {
        platform::Query q(c);
        q.SetSQL("SELECT Empresa, CodEmb, CodAgExt FROM DaROD.MSGPA50 WHERE Id = :Id ");
        q.ParamByName("Id").SetAsInteger(MSGPA50_Id);
        q.Open();
        auto texto = [&](const char* campo) { return q.IsEmpty() ? std::string() : q.FieldByName(campo).AsString(); };
        if (VelumarServidor->VerificarEmissaoTaxaVirtual(texto("Empresa"), texto("CodEmb"), texto("CodAgExt")))
            TServicoEmbarqueVirtual(*c).CancelarTaxaVirtual(MSGPA50_Id);
    }
    GravarRegistro(MSGPA50_Id, Usuario_Id, Seccionamento_Id, pObs);
}

void TServicoCancelamento::GravarRegistro(int32_t MSGPA50_Id, int32_t Usuario_Id, int32_t Seccionamento_Id,
                                          const std::string& pObs) {
    // One row per ticket, whoever cancels it last: the unique key makes the write one step.
    platform::Query q(&gravacao_);
    q.SetSQL("INSERT INTO PassagemCancelamento (MSGPA50_Id, Usuario_Id, Agencia_Id, Obs) "
             "VALUES (:pMSGPA50_Id, :pUsuario_Id, :pAgencia_Id, :pObs) "
             "ON DUPLICATE KEY UPDATE Usuario_Id = VALUES(Usuario_Id), Agencia_Id = VALUES(Agencia_Id), "
             "Obs = VALUES(Obs)");
    q.ParamByName("pMSGPA50_Id").SetAsInteger(MSGPA50_Id);
    q.ParamByName("pUsuario_Id").SetAsInteger(Usuario_Id);
    q.ParamByName("pAgencia_Id").SetAsInteger(Seccionamento_Id);
    q.ParamByName("pObs").SetAsString(pObs);
    q.ExecSQL();
}
