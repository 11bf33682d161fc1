// uSMVendasSubstituicao: the substitution topic of TSMVendas: its method table entries
// and forwards to TServicoVinculoSubstituicao, TServicoDevolucaoAutomatica and
// TServicoSubstituicao. The
// caller's identity is checked here.
#include <string>

#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "base/uTipo_Fiscal.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "base/uTipo_Substituicao.h"
#include "sales/changes/uServicoDevolucaoAutomatica.h"
#include "sales/changes/uServicoSubstituicao.h"
#include "sales/changes/uServicoVinculoSubstituicao.h"
#include "sales/recording/uServicoApoioGravacao.h"
#include "sales/uSMVendas.h"

// Publishes the sales module's operations for tying an old ticket to its replacement, refunding a
// ticket automatically and exchanging one, and hands each call to a service object built for that
// call on the server's write connection. The refund and exchange entries compare the user and
// agency in the request with the caller's before the service runs, so the order "check, then
// forward" has to be kept in a new entry. Older members convert their arguments to a request type
// shared with newer ones, and the version constant or option set passed along tells the service
// which behaviour applies.
void TSMVendas::PublishSubstituicao(platform::rpc::MethodTable<TSMVendas>& t) {
    namespace rule = platform::rpc::rule;
    t.Publish("PassagemVinculoSubstituicaoNova", &TSMVendas::PassagemVinculoSubstituicaoNova, {"pPassagem_Id"}).Reads();
    // In the rule text the principal id is the old ticket and the linked id the new one, so the
    // two names must keep this order; swapped, the ownership condition would fall on the wrong
    // ticket.
    t.Publish("VincularPassagemSubstituicao", &TSMVendas::VincularPassagemSubstituicao,
              {"pPassagem_Id_Principal", "pPassagem_Id_Vinculada"})
        .Writes(rule::Owner,
                "the new (linked) ticket must be the principal's, its issuing agency or a sale holding "
                "it; the old one, locked, may be another agency's, as an exchange made here takes it; a "
                "pair is tied once");
    t.Publish("VerificaVinculoProcessando", &TSMVendas::VerificaVinculoProcessando,
              {"Empresa", "Modelo", "Serie", "Bilhete"}).Reads();
    // The same question as the entry above, with the first part of the ticket key given as Codigo
    // instead of Empresa; both end in one service method.
    t.Publish("VerificaVinculoProcessando_v2", &TSMVendas::VerificaVinculoProcessando_v2,
              {"Codigo", "Modelo", "Serie", "Bilhete"}).Reads();
    t.Publish("ValidaSituacaoPassagemSubstituida", &TSMVendas::ValidaSituacaoPassagemSubstituida,
              {"pPassagem_Id_Principal"}).Reads();
    t.Publish("GravarHistoricoSubstituicaoPassagem", &TSMVendas::GravarHistoricoSubstituicaoPassagem,
              {"iPassagem_Id_Antiga", "iPassagem_Id_Nova", "sOperacao", "sSeccionamento_Codigo",
               "sSeccionamento_Nome", "sFuncionario_CodigoSAT", "sFuncionario_NomeUsual"})
        .Writes(rule::Owner,
                "the blocks name the principal's own agency and agent (checked) and the new ticket must "
                "be the principal's; the old one may be another agency's, as an exchange made here takes "
                "it");
    // The names stand in the order of the method's parameters. This version has the two arguments
    // the V2 entry lacks, pContaReembolso and pConfirmada, and keeps eTransacao in the signature
    // although the method ignores it.
    t.Publish("GerarDevolucaoPassagemAutomatica_V3", &TSMVendas::GerarDevolucaoPassagemAutomatica_V3,
              {"pDevolucaoPassagemTipo_Id", "pAgenciaEmitente_Id", "pAgenteEmitente_Id", "pUsuario_Id", "pPassagem_Id",
               "pObs", "pDevolverTaxaEmbarque", "pValorRestituirViaAgencia", "pValorRestituirViaFatura",
               "pValorCashback", "pContaReembolso", "pConfirmada", "eTransacao"})
        .Writes(rule::Owner | rule::State,
                "the refund is issued in the principal's own user and agency (checked); the ticket, "
                "locked, is refunded once, from a situation the refund rule allows, for no more than its "
                "payments hold; the old ticket of an exchange made here may be another agency's");
    t.Publish("GerarDevolucaoPassagemAutomatica_V2", &TSMVendas::GerarDevolucaoPassagemAutomatica_V2,
              {"pDevolucaoPassagemTipo_Id", "pAgenciaEmitente_Id", "pAgenteEmitente_Id", "pUsuario_Id", "pPassagem_Id",
               "pObs", "pDevolverTaxaEmbarque", "pValorRestituirViaAgencia", "pValorRestituirViaFatura",
               "pValorCashback", "eTransacao"})
        .Writes(rule::Owner | rule::State,
                "the refund is issued in the principal's own user and agency (checked); the ticket, "
                "locked, is refunded once, from a situation the refund rule allows, for no more than its "
                "payments hold; the old ticket of an exchange made here may be another agency's");
    t.Publish("GerarDevolucaoPassagemAutomatica", &TSMVendas::GerarDevolucaoPassagemAutomatica,
              {"pDevolucaoPassagemTipo_Id", "pAgenciaEmitente_Id", "pAgenteEmitente_Id", "pUsuario_Id", "pPassagem_Id",
               "pObs", "pDevolverTaxaEmbarque", "pValorRestituirViaAgencia", "pValorRestituirViaFatura"})
        .Writes(rule::Owner | rule::State,
                "the refund is issued in the principal's own user and agency (checked); the ticket, "
                "locked, is refunded once, from a situation the refund rule allows, for no more than its "
                "payments hold; the old ticket of an exchange made here may be another agency's");
    // The V5 entry is the one exchange member that takes pContaReembolso from the caller; the V2
    // to V4 entries end at pContrato and run with an empty account.
    t.Publish("ConfirmarSubstituicaoDePassagem_V5", &TSMVendas::ConfirmarSubstituicaoDePassagem_V5,
              {"VendaSubstituicao", "eECF", "ADadosECF", "oProtocolo", "oChaveAcesso", "oBPeTipoEvento", "pContrato",
               "pContaReembolso"})
        .Writes(rule::Owner | rule::State,
                "the exchange is made in the principal's own user, agency and agent, into a sale of the "
                "principal's agency (checked); the old ticket, locked, is refused when exchanged before "
                "(and, where the member asks, when not valid); it may be another agency's, an exchange at "
                "another agency recording both");
    t.Publish("ConfirmarSubstituicaoDePassagem_V4", &TSMVendas::ConfirmarSubstituicaoDePassagem_V4,
              {"VendaSubstituicao", "eECF", "ADadosECF", "oProtocolo", "oChaveAcesso", "oBPeTipoEvento", "pContrato"})
        .Writes(rule::Owner | rule::State,
                "the exchange is made in the principal's own user, agency and agent, into a sale of the "
                "principal's agency (checked); the old ticket, locked, is refused when exchanged before "
                "(and, where the member asks, when not valid); it may be another agency's, an exchange at "
                "another agency recording both");
    t.Publish("ConfirmarSubstituicaoDePassagem_V3", &TSMVendas::ConfirmarSubstituicaoDePassagem_V3,
              {"VendaSubstituicao", "eECF", "ADadosECF", "oProtocolo", "oChaveAcesso", "oBPeTipoEvento", "pContrato"})
        .Writes(rule::Owner | rule::State,
                "the exchange is made in the principal's own user, agency and agent, into a sale of the "
                "principal's agency (checked); the old ticket, locked, is refused when exchanged before "
                "(and, where the member asks, when not valid); it may be another agency's, an exchange at "
                "another agency recording both");
    t.Publish("ConfirmarSubstituicaoDePassagem_V2", &TSMVendas::ConfirmarSubstituicaoDePassagem_V2,
              {"VendaSubstituicao", "eECF", "ADadosECF", "oProtocolo", "oChaveAcesso", "oBPeTipoEvento", "pContrato"})
        .Writes(rule::Owner | rule::State,
                "the exchange is made in the principal's own user, agency and agent, into a sale of the "
                "principal's agency (checked); the old ticket, locked, is refused when exchanged before "
                "(and, where the member asks, when not valid); it may be another agency's, an exchange at "
                "another agency recording both");
    // The first exchange member has no protocol, access key, event type or contract, and reaches
    // the service through a different method from V2 to V5.
    t.Publish("ConfirmarSubstituicaoDePassagem", &TSMVendas::ConfirmarSubstituicaoDePassagem,
              {"VendaSubstituicao", "eECF", "ADadosECF"})
        .Writes(rule::Owner | rule::State,
                "the exchange is made in the principal's own user, agency and agent, into a sale of the "
                "principal's agency (checked); the old ticket, locked, is refused when exchanged before "
                "(and, where the member asks, when not valid); it may be another agency's, an exchange at "
                "another agency recording both");
}

// A new service for each call, bound to the write connection even for the read-only questions, so
// those see the same database the ties are written to.
TServicoVinculoSubstituicao TSMVendas::Vinculos() {
    return TServicoVinculoSubstituicao(*VelumarServidor->ConexaoMysqlGravacao(), ApoioGravacao());
}

bool TSMVendas::PassagemVinculoSubstituicaoNova(int32_t pPassagem_Id) {
    return Vinculos().PassagemVinculoSubstituicaoNova(pPassagem_Id);
}

// No identity check is made in this forward: the call carries two ticket ids and no user or agency
// to compare, and both ids go on in the order received.
bool TSMVendas::VincularPassagemSubstituicao(int32_t pPassagem_Id_Principal, int32_t pPassagem_Id_Vinculada) {
    return Vinculos().VincularPassagemSubstituicao(pPassagem_Id_Principal, pPassagem_Id_Vinculada);
}

bool TSMVendas::VerificaVinculoProcessando(const std::string& Empresa, const std::string& Modelo,
                                           const std::string& Serie, const std::string& Bilhete) {
    // The leading flag says how the first text is to be read: false for Empresa here, true for
    // Codigo in the _v2 member.
    return Vinculos().VerificaVinculoProcessando(false, Empresa, Modelo, Serie, Bilhete);
}

bool TSMVendas::VerificaVinculoProcessando_v2(const std::string& Codigo, const std::string& Modelo,
                                              const std::string& Serie, const std::string& Bilhete) {
    return Vinculos().VerificaVinculoProcessando(true, Codigo, Modelo, Serie, Bilhete);
}

bool TSMVendas::ValidaSituacaoPassagemSubstituida(int32_t pPassagem_Id_Principal) {
    return Vinculos().ValidaSituacaoPassagemSubstituida(pPassagem_Id_Principal);
}

// Writes the exchange's history blocks for the old and the new ticket. The agency code and the
// employee code are compared with the caller's before the service is built; the two names beside
// them are passed on as received.
void TSMVendas::GravarHistoricoSubstituicaoPassagem(int32_t iPassagem_Id_Antiga, int32_t iPassagem_Id_Nova,
                                                    const std::string& sOperacao,
                                                    const std::string& sSeccionamento_Codigo,
                                                    const std::string& sSeccionamento_Nome,
                                                    const std::string& sFuncionario_CodigoSAT,
                                                    const std::string& sFuncionario_NomeUsual) {
    // The blocks name who did it: on TCP that is the session's agency and employee.
    VerificarPrincipalSeccionamentoCodigo(sSeccionamento_Codigo);
    VerificarPrincipalCodigoSAT(sFuncionario_CodigoSAT);
    // The braces fill the service's argument by position: operation, agency code, agency name,
    // employee code, employee name. All five are strings, so a changed order would still compile
    // and put the wrong text in the history.
    Vinculos().GravarHistoricoSubstituicaoPassagem(
        iPassagem_Id_Antiga, iPassagem_Id_Nova,
        {sOperacao, sSeccionamento_Codigo, sSeccionamento_Nome, sFuncionario_CodigoSAT, sFuncionario_NomeUsual});
}

// Takes the log writer in addition to what the link service gets; all three refund members build
// their service here.
TServicoDevolucaoAutomatica TSMVendas::DevolucaoAutomatica() {
    return TServicoDevolucaoAutomatica(*VelumarServidor->ConexaoMysqlGravacao(), ApoioGravacao(), EscritorLog());
}

namespace {
// The refund is issued in the name of the session's user and agency.
void VerificarPedido(const TPedidoDevolucaoAutomatica& p) {
    // The agent id of the request is not compared here; the user and the agency are.
    VerificarPrincipalUsuario(p.Usuario_Id);
    VerificarPrincipalSeccionamento(p.Agencia_Id);
}
}  // namespace

// The fullest refund member: it passes the caller's refund account and confirmation flag through,
// where the older members supply fixed values. Returns the number Gerar gives back.
int32_t TSMVendas::GerarDevolucaoPassagemAutomatica_V3(
    int32_t pDevolucaoPassagemTipo_Id, int32_t pAgenciaEmitente_Id, int32_t pAgenteEmitente_Id, int32_t pUsuario_Id,
    int32_t pPassagem_Id, const std::string& pObs, bool pDevolverTaxaEmbarque, Currency pValorRestituirViaAgencia,
    Currency pValorRestituirViaFatura, Currency pValorCashback, TContaReembolso& pContaReembolso, bool pConfirmada,
    bool /*eTransacao: every call is one level, its own or the caller's*/) {
    // The request is filled by position, and several neighbouring fields share a type (four ids
    // before the ticket id, then three amounts), so the order here must follow the fields of
    // TPedidoDevolucaoAutomatica exactly. It holds the address of pContaReembolso, so the service
    // works on the caller's own object and the request must not outlive this call.
    const TPedidoDevolucaoAutomatica p{pDevolucaoPassagemTipo_Id, pAgenciaEmitente_Id, pAgenteEmitente_Id, pUsuario_Id,
                                       pPassagem_Id, pObs, pDevolverTaxaEmbarque, pValorRestituirViaAgencia,
                                       pValorRestituirViaFatura, pValorCashback, &pContaReembolso, pConfirmada};
    // Must come before Gerar, which receives the request as already checked for user and agency.
    VerificarPedido(p);
    return DevolucaoAutomatica().Gerar(kDevolucaoV3, p);
}

int32_t TSMVendas::GerarDevolucaoPassagemAutomatica_V2(
    int32_t pDevolucaoPassagemTipo_Id, int32_t pAgenciaEmitente_Id, int32_t pAgenteEmitente_Id, int32_t pUsuario_Id,
    int32_t pPassagem_Id, const std::string& pObs, bool pDevolverTaxaEmbarque, Currency pValorRestituirViaAgencia,
    Currency pValorRestituirViaFatura, Currency pValorCashback, bool /*eTransacao*/) {
    // This signature has no refund account and no confirmation flag, so the request carries a null
    // account pointer and counts as confirmed (true); kDevolucaoV2 tells the service which member
    // asked.
    const TPedidoDevolucaoAutomatica p{pDevolucaoPassagemTipo_Id, pAgenciaEmitente_Id, pAgenteEmitente_Id, pUsuario_Id,
                                       pPassagem_Id, pObs, pDevolverTaxaEmbarque, pValorRestituirViaAgencia,
                                       pValorRestituirViaFatura, pValorCashback, nullptr, true};
    VerificarPedido(p);
    return DevolucaoAutomatica().Gerar(kDevolucaoV2, p);
}

int32_t TSMVendas::GerarDevolucaoPassagemAutomatica(int32_t pDevolucaoPassagemTipo_Id, int32_t pAgenciaEmitente_Id,
                                                    int32_t pAgenteEmitente_Id, int32_t pUsuario_Id,
                                                    int32_t pPassagem_Id, const std::string& pObs,
                                                    bool pDevolverTaxaEmbarque, Currency pValorRestituirViaAgencia,
                                                    Currency pValorRestituirViaFatura) {
    // As in V2, with the cashback amount also missing from the signature: Currency() stands in for
    // it as zero.
    const TPedidoDevolucaoAutomatica p{pDevolucaoPassagemTipo_Id, pAgenciaEmitente_Id, pAgenteEmitente_Id, pUsuario_Id,
                                       pPassagem_Id, pObs, pDevolverTaxaEmbarque, pValorRestituirViaAgencia,
                                       pValorRestituirViaFatura, Currency(), nullptr, true};
    VerificarPedido(p);
    return DevolucaoAutomatica().Gerar(kDevolucaoV1, p);
}

namespace {
// Every member makes the exchange, refunds and charges it in the session's name, into its
// agency's sale.
void VerificarPedido(const TVendaSubstituicao& v) {
    // This overload is chosen by the argument type and serves every exchange request, because the
    // newer request types convert to TVendaSubstituicao. The agency is checked twice, by id and by
    // code, since the request carries both and either could disagree with the caller.
    VerificarPrincipalUsuario(v.SessaoUsuario_Id);
    VerificarPrincipalSeccionamento(v.SessaoSeccionamento_Id);
    VerificarPrincipalSeccionamentoCodigo(v.SessaoSeccionamento_Codigo);
    VerificarPrincipalCodigoSAT(v.SessaoFuncionario_CodigoSAT);
    // The other checks compare fields with the caller's identity; this one needs the database,
    // because only the stored sale tells which agency it belongs to.
    VerificarVendaDoPrincipal(*VelumarServidor->ConexaoMysqlGravacao(), v.Venda_Id);
}

// An older member's request runs as the newest one's; the fields it lacks stay empty and
// the link's id comes back.
template <class TPedido>
bool SubstituirComo(TServicoSubstituicao Servico, const TOpcoesSubstituicao& o, TPedido& pedido, bool eECF,
                    const TKaDadosECF& ecf, std::string& oProtocolo, std::string& oChaveAcesso,
                    int32_t& oBPeTipoEvento, const TContrato& contrato) {
    // Both texts are emptied first and not handed to Confirmar, so the caller reads them back
    // empty and not with what it sent in.
    oProtocolo.clear();
    oChaveAcesso.clear();
    TVendaSubstituicaoV3 v;
    // Copies just the part of v that the older type covers. A V2 call (TVendaSubstituicao) fills
    // that base part and leaves the later fields at their defaults; a V4 call has the newest type
    // already, so the whole request is copied. TPedido must therefore be TVendaSubstituicaoV3 or
    // one of its bases.
    static_cast<TPedido&>(v) = pedido;
    VerificarPedido(v);
    // The older signatures have no refund account: the service gets this local one, and whatever
    // it holds afterwards is dropped.
    TContaReembolso conta;
    const bool r = Servico.Confirmar(o, v, eECF, ecf, oBPeTipoEvento, contrato, conta);
    // Confirmar works on the copy v, so the link id has to be carried back by hand. Any other
    // field changed in v does not reach the caller.
    pedido.PassagemVinculo_Id = v.PassagemVinculo_Id;
    return r;
}
}  // namespace

// Collects the parts an exchange touches: tickets, vouchers, items, recording support, loyalty,
// cards and sale queries. The braced group is positional and must follow the order of the fields
// it fills.
TServicoSubstituicao TSMVendas::Substituicao() {
    return TServicoSubstituicao(
        *VelumarServidor->ConexaoMysqlGravacao(), *SMEvento(), *SMPessoa(),
        {Passagem(), Vouchers(), Itens(), ApoioGravacao(), Fidelidade(), Cartoes(), ConsultasVenda()}, EscritorLog());
}

// Runs on the caller's own request and refund account without the copy SubstituirComo makes, so
// changes the service makes to them are seen by the caller directly.
bool TSMVendas::ConfirmarSubstituicaoDePassagem_V5(TVendaSubstituicaoV3& VendaSubstituicao, bool eECF,
                                                   TKaDadosECF& ADadosECF, std::string& oProtocolo,
                                                   std::string& oChaveAcesso, int32_t& oBPeTipoEvento,
                                                   const TContrato& pContrato, TContaReembolso& pContaReembolso) {
    oProtocolo.clear();
    oChaveAcesso.clear();
    VerificarPedido(VendaSubstituicao);
    return Substituicao().Confirmar(TOpcoesSubstituicao::V5(), VendaSubstituicao, eECF, ADadosECF, oBPeTipoEvento,
                                    pContrato, pContaReembolso);
}

// Takes the same request type as V5; what sets it apart is the V4 option set and the refund
// account it does not return.
bool TSMVendas::ConfirmarSubstituicaoDePassagem_V4(TVendaSubstituicaoV3& VendaSubstituicao, bool eECF,
                                                   TKaDadosECF& ADadosECF, std::string& oProtocolo,
                                                   std::string& oChaveAcesso, int32_t& oBPeTipoEvento,
                                                   const TContrato& pContrato) {
    return SubstituirComo(Substituicao(), TOpcoesSubstituicao::V4(), VendaSubstituicao, eECF, ADadosECF, oProtocolo,
                          oChaveAcesso, oBPeTipoEvento, pContrato);
}

// The request type is one step older than the member's number: V3 takes TVendaSubstituicaoV2, and
// V2 takes the plain TVendaSubstituicao.
bool TSMVendas::ConfirmarSubstituicaoDePassagem_V3(TVendaSubstituicaoV2& VendaSubstituicao, bool eECF,
                                                   TKaDadosECF& ADadosECF, std::string& oProtocolo,
                                                   std::string& oChaveAcesso, int32_t& oBPeTipoEvento,
                                                   const TContrato& pContrato) {
    return SubstituirComo(Substituicao(), TOpcoesSubstituicao::V3(), VendaSubstituicao, eECF, ADadosECF, oProtocolo,
                          oChaveAcesso, oBPeTipoEvento, pContrato);
}

bool TSMVendas::ConfirmarSubstituicaoDePassagem_V2(TVendaSubstituicao& VendaSubstituicao, bool eECF,
                                                   TKaDadosECF& ADadosECF, std::string& oProtocolo,
                                                   std::string& oChaveAcesso, int32_t& oBPeTipoEvento,
                                                   const TContrato& pContrato) {
    return SubstituirComo(Substituicao(), TOpcoesSubstituicao::V2(), VendaSubstituicao, eECF, ADadosECF, oProtocolo,
                          oChaveAcesso, oBPeTipoEvento, pContrato);
}

// Checks the request itself, as it does not pass through SubstituirComo, and then calls
// ConfirmarTroca, which needs neither contract nor event type.
bool TSMVendas::ConfirmarSubstituicaoDePassagem(TVendaSubstituicao& VendaSubstituicao, bool eECF,
                                                TKaDadosECF& ADadosECF) {
    VerificarPedido(VendaSubstituicao);
    return Substituicao().ConfirmarTroca(VendaSubstituicao, eECF, ADadosECF);
}
