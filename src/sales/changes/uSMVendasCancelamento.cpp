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
#include "host/uDadosReferencia.h"

// Each entry ties a published name to a member function, lists the argument names in the order of
// that function's parameters, and states through Writes which rules guard the write and why. The
// entry states the rule but does not carry it out: the principal checks run in the forwards below,
// and conditions on a locked ticket or sale belong to the services. When a forward's parameters or
// checks change, its name list and reason text must change with them.
void TSMVendas::PublishCancelamento(platform::rpc::MethodTable<TSMVendas>& t) {
    namespace rule = platform::rpc::rule;
    // Owner stands without State here because a second record for the same ticket is not refused:
    // it replaces the first, whatever happened to the ticket in between.
    t.Publish("GravarPassagemCancelamento", &TSMVendas::GravarPassagemCancelamento,
              {"MSGPA50_Id", "pSessao", "pObs"})
        .Writes(rule::Owner,
                "the record names the principal's own user and agency (the TSessao is checked); one row "
                "per ticket, a later cancellation overwriting it; another agency's ticket may be "
                "recorded, as a cancellation at another agency is");
    // iVenda_Id and vValor are listed because the member function takes eight arguments, although
    // its body uses neither of them.
    t.Publish("CancelarPassagemIndividual_V2", &TSMVendas::CancelarPassagemIndividual_V2,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", "pSessao", "sMotivo", "iVenda_Id", "vValor"})
        .Writes(rule::Owner | rule::State,
                "the TSessao must be the principal's; the ticket, locked, is cancelled only when it is "
                "neither cancelled nor refunded, and linked tickets already cancelled are left as they "
                "are; another agency's ticket may be cancelled here, the history recording both agencies");
    t.Publish("CancelarPassagemIndividual", &TSMVendas::CancelarPassagemIndividual,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", "pSessao", "sMotivo"})
        .Writes(rule::Owner | rule::State,
                "the TSessao must be the principal's; the ticket, locked, is cancelled only when it is "
                "neither cancelled nor refunded, and linked tickets already cancelled are left as they "
                "are; another agency's ticket may be cancelled here, the history recording both agencies");
    t.Publish("CancelarPassagemECFEmAberto", &TSMVendas::CancelarPassagemECFEmAberto,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", "pSessao", "sMotivo"})
        .Writes(rule::Owner | rule::State,
                "the TSessao must be the principal's; the ticket, locked, is cancelled only when it is "
                "neither cancelled nor refunded, and linked tickets already cancelled are left as they "
                "are; another agency's ticket may be cancelled here, the history recording both agencies");
    // State stands alone because none of the four arguments names a user, an agency or a session,
    // so the call holds nothing to compare with the principal.
    t.Publish("CancelarPassagemReservaBPe", &TSMVendas::CancelarPassagemReservaBPe,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete"})
        .Writes(rule::State,
                "only tickets of the form key with no BP-e access key that are neither cancelled nor "
                "refunded become cancelled; a reservation of another agency may be cancelled, as a "
                "cancellation at another agency is");
    t.Publish("CancelarReserva", &TSMVendas::CancelarReserva, {"Passagem_Id", "Historico"})
        .Writes(rule::Owner | rule::State,
                "the history names the principal's own agency and agent (checked); the reservation, "
                "locked, is cancelled only when it is neither cancelled nor refunded");
    t.Publish("ConfirmarCancelamentoDePassagem", &TSMVendas::ConfirmarCancelamentoDePassagem,
              {"Passagem_Id", "pSessao", "sProtocolo", "sChaveAcesso", "sMotivo", "iVenda_Id", "vValor"})
        .Writes(rule::Owner | rule::State,
                "the TSessao must be the principal's; the ticket, locked, is cancelled only when valid: a "
                "cancelled one answers with nothing written, a refunded one is refused, linked tickets "
                "already cancelled stay as they are; another agency's ticket may be cancelled here, the "
                "history recording both agencies");
    t.Publish("BPe_EventoCancelamento_V2", &TSMVendas::BPe_EventoCancelamento_V2,
              {"Passagem_Id", "pSessao", "sProtocolo", "sChaveAcesso", "sMotivo", "iVenda_Id", "vValor"})
        .Writes(rule::Owner | rule::State,
                "the TSessao must be the principal's; the ticket, locked, is cancelled only when it is "
                "neither cancelled nor refunded (linked tickets already cancelled stay as they are), and "
                "its BP-e events go only for tickets this call cancelled; another agency's ticket may be "
                "cancelled here, the history recording both agencies");
    t.Publish("BPe_EventoCancelamento", &TSMVendas::BPe_EventoCancelamento,
              {"Passagem_Id", "pSessao", "sProtocolo", "sChaveAcesso", "sMotivo"})
        .Writes(rule::Owner | rule::State,
                "the TSessao must be the principal's; the ticket, locked, is cancelled only when it is "
                "neither cancelled nor refunded (linked tickets already cancelled stay as they are), and "
                "its BP-e events go only for tickets this call cancelled; another agency's ticket may be "
                "cancelled here, the history recording both agencies");
    // There is no TSessao among these arguments, so ownership rests on two ids instead:
    // pUsuario_Id is compared with the principal and pVenda_Id with the principal's agency.
    t.Publish("CancelarVenda", &TSMVendas::CancelarVenda,
              {"pVenda_Id", "pUsuario_Id", "DadosPassagem", "DadosPagamento", "pMotivo"})
        .Writes(rule::Owner | rule::State,
                "the user must be the principal and the sale of the principal's agency; every ticket sent "
                "must be an item of the sale, and tickets already cancelled or refunded are left as they "
                "are");
    // The single ADados argument carries both ids that the ownership rule needs, Usuario_Id and
    // Venda_Id.
    t.Publish("CancelarVendaPDV", &TSMVendas::CancelarVendaPDV, {"ADados"})
        .Writes(rule::Owner | rule::State,
                "the user must be the principal and the sale, locked, of the principal's agency and not "
                "confirmed; tickets already cancelled or refunded are left as they are");
    t.Publish("CancelamentoPassagensViaTEF", &TSMVendas::CancelamentoPassagensViaTEF, {"pVenda_Id", "pSessao"})
        .Writes(rule::Owner | rule::State,
                "the TSessao must be the principal's and the sale of the principal's agency; each ticket, "
                "locked, is cancelled only when neither cancelled nor refunded");
    t.Publish("CancelamentoECFZemlor", &TSMVendas::CancelamentoECFZemlor,
              {"iVenda_Id", "iPassagem_Id", "cValor", "FSessao"})
        .Writes(rule::Owner | rule::State,
                "the TSessao must be the principal's; the fiscal-printer ticket, locked, is cancelled "
                "only when neither cancelled nor refunded, its linked tickets likewise");
    // The agency is named by its id here, not by its code as in CancelarReserva, so the forward
    // uses a different check for it.
    t.Publish("CancelamentoCartaoKaCARD", &TSMVendas::CancelamentoCartaoKaCARD,
              {"iSeccionamento_Id", "iVenda_Id", "iALP_Id", "cValor"})
        .Writes(rule::Owner,
                "the card-programme transaction is written for the principal's own agency account (the "
                "agency sent must be the principal's); a negative amount is refused");
    t.Publish("BPe_EventoNaoEmbarque", &TSMVendas::BPe_EventoNaoEmbarque, {"Passagem_Id", "pSessao"})
        .Writes(rule::Owner | rule::State,
                "the TSessao must be the principal's; only a valid ticket ('N'), locked, within a day of "
                "its departure loses its seat; another agency's ticket may be marked, as boarding is "
                "checked at the boarding agency");
}

namespace {

// Turns the two differences between the form-key cancellations into one options record, so that
// the three forwards can share CancelarPorChave. Two flags go opposite ways: v2 switches
// VoucherPrincipal on and LogPassagem off. For example (false, false), used by
// CancelarPassagemECFEmAberto, gives LogPassagem true, VoucherPrincipal false and Impresso false.
TOpcoesPorChave OpcoesPorChave(bool v2, bool impresso) {
    TOpcoesPorChave o;
    // The v2 caption ends in a space and the other does not. Keep that difference when editing, as
    // text appended to the caption would otherwise change.
    o.Legenda = v2 ? "Cancelamento de passagem individual " : "Cancelamento de passagem";
    o.LogPassagem = !v2;
    o.VoucherPrincipal = v2;
    o.Impresso = impresso;
    return o;
}

}  // namespace

// Builds a fresh service for each call, on the write connection and with the session it is given.
// Callers must have checked that session first, since nothing is compared with the principal here.
// The person module is dereferenced at once, so SMPessoa() must not yield null.
TServicoCancelamentoPassagem TSMVendas::CancelamentoPassagem(const TSessao& Sessao) {
    return TServicoCancelamentoPassagem(*VelumarServidor->ConexaoMysqlGravacao(), Sessao, Reserva(), *SMPessoa());
}

// The sale service receives its own ticket service, built with the same session, so that a sale's
// tickets are cancelled through the same code as single ones.
TServicoCancelamentoVenda TSMVendas::CancelamentoVenda(const TSessao& Sessao) {
    return TServicoCancelamentoVenda(*VelumarServidor->ConexaoMysqlGravacao(), CancelamentoPassagem(Sessao),
                                     *SMPrincipal(), EscritorLog());
}

// The no-show service gets the session twice, directly and inside the ticket service it is handed.
// Both must be the same session, or one operation would act under two identities.
TServicoNaoEmbarque TSMVendas::NaoEmbarque(const TSessao& Sessao) {
    return TServicoNaoEmbarque(*VelumarServidor->ConexaoMysqlGravacao(), Sessao, CancelamentoPassagem(Sessao),
                               *SMPessoa());
}

// The last two parameters are left unnamed because the cancellation needs only the form key, the
// session and the reason.
void TSMVendas::CancelarPassagemIndividual_V2(const std::string& pEmpresa, const std::string& pModelo,
                                              const std::string& pSerie, const std::string& pBilhete,
                                              const TSessao& pSessao, const std::string& sMotivo, int32_t,
                                              Currency) {
    VerificarPrincipalSessao(pSessao);
    // The arguments (true, true) choose the v2 caption, no LogPassagem, VoucherPrincipal on and
    // Impresso on.
    CancelamentoPassagem(pSessao)
        .CancelarPorChave(OpcoesPorChave(true, true), pEmpresa, pModelo, pSerie, pBilhete, sMotivo);
}

void TSMVendas::CancelarPassagemIndividual(const std::string& pEmpresa, const std::string& pModelo,
                                           const std::string& pSerie, const std::string& pBilhete,
                                           const TSessao& pSessao, const std::string& sMotivo) {
    VerificarPrincipalSessao(pSessao);
    // The arguments (false, true) differ from the V2 forward in the caption, LogPassagem and
    // VoucherPrincipal, while Impresso stays on.
    CancelamentoPassagem(pSessao)
        .CancelarPorChave(OpcoesPorChave(false, true), pEmpresa, pModelo, pSerie, pBilhete, sMotivo);
}

void TSMVendas::CancelarPassagemECFEmAberto(const std::string& pEmpresa, const std::string& pModelo,
                                            const std::string& pSerie, const std::string& pBilhete,
                                            const TSessao& pSessao, const std::string& sMotivo) {
    VerificarPrincipalSessao(pSessao);
    // Impresso is the one option that separates this call from CancelarPassagemIndividual: (false,
    // false) here against (false, true) there.
    CancelamentoPassagem(pSessao)
        .CancelarPorChave(OpcoesPorChave(false, false), pEmpresa, pModelo, pSerie, pBilhete, sMotivo);
}

bool TSMVendas::CancelarPassagemReservaBPe(const std::string& pEmpresa, const std::string& pModelo,
                                           const std::string& pSerie, const std::string& pBilhete) {
    // The ticket service needs a session to be built, and this call has none, so a default one
    // fills the place. It is a named local and therefore outlives the temporary service that
    // receives it.
    const TSessao nenhuma;
    return CancelamentoPassagem(nenhuma)
        .CancelarPassagemReservaBPe(pEmpresa, pModelo, pSerie, pBilhete);
}

// The caller is identified by the history entry rather than by a session, so both of its identity
// fields, agency code and agent code, are checked before anything is written. Checking just one
// would let the entry name somebody else in the other field.
void TSMVendas::CancelarReserva(int32_t Passagem_Id, const THistoricoPassagem& Historico) {
    VerificarPrincipalSeccionamentoCodigo(Historico.Seccionamento_Codigo);
    VerificarPrincipalCodigoSAT(Historico.Usuario_CodigoSAT);
    // The session stays at its defaults; who cancelled the reservation is carried by Historico.
    const TSessao nenhuma;
    CancelamentoPassagem(nenhuma)
        .CancelarReserva(Passagem_Id, Historico);
}

// The sale id and the amount are accepted but not used. sProtocolo and sChaveAcesso are passed on
// as non-const references, so changes the service makes to them reach the caller's variables.
bool TSMVendas::ConfirmarCancelamentoDePassagem(int32_t Passagem_Id, const TSessao& pSessao, std::string& sProtocolo,
                                                std::string& sChaveAcesso, const std::string& sMotivo, int32_t,
                                                Currency) {
    VerificarPrincipalSessao(pSessao);
    return CancelamentoPassagem(pSessao)
        .ConfirmarCancelamentoDePassagem(Passagem_Id, sProtocolo, sChaveAcesso, sMotivo);
}

// Of the two arguments that the form without V2 lacks, iVenda_Id goes on to the service and the
// amount is dropped.
void TSMVendas::BPe_EventoCancelamento_V2(int32_t Passagem_Id, const TSessao& pSessao, std::string& sProtocolo,
                                          std::string& sChaveAcesso, const std::string& sMotivo, int32_t iVenda_Id,
                                          Currency) {
    VerificarPrincipalSessao(pSessao);
    CancelamentoPassagem(pSessao)
        .BPe_EventoCancelamento_V2(Passagem_Id, sProtocolo, sChaveAcesso, sMotivo, iVenda_Id);
}

// Same session check as the V2 forward, but it calls a separate service method that takes no sale
// id.
void TSMVendas::BPe_EventoCancelamento(int32_t Passagem_Id, const TSessao& pSessao, std::string& sProtocolo,
                                       std::string& sChaveAcesso, const std::string& sMotivo) {
    VerificarPrincipalSessao(pSessao);
    CancelamentoPassagem(pSessao)
        .BPe_EventoCancelamento(Passagem_Id, sProtocolo, sChaveAcesso, sMotivo);
}

// Two checks come before the service is built: the user sent must be the principal, then the sale
// must belong to the principal's agency. The second reads through the write connection, as the
// cancellation itself does. If either throws, nothing has been cancelled yet.
bool TSMVendas::CancelarVenda(int32_t pVenda_Id, int32_t pUsuario_Id, const Variant& DadosPassagem,
                              const Variant& DadosPagamento, const std::string& pMotivo) {
    VerificarPrincipalUsuario(pUsuario_Id);
    // A sale is cancelled whole at the agency that made it.
    VerificarVendaDoPrincipal(*VelumarServidor->ConexaoMysqlGravacao(), pVenda_Id);
    // The acting user travels as pUsuario_Id, already checked above, so the session handed to the
    // services is left at its defaults.
    const TSessao nenhuma;
    return CancelamentoVenda(nenhuma)
        .CancelarVenda(pVenda_Id, pUsuario_Id, DadosPassagem, DadosPagamento, pMotivo);
}

// ADados is taken by non-const reference and passed on as such, so the service can change the
// caller's record. Both ids are checked before that, on the values as they arrived.
bool TSMVendas::CancelarVendaPDV(TVendaCancelamento& ADados) {
    VerificarPrincipalUsuario(ADados.Usuario_Id);
    VerificarVendaDoPrincipal(*VelumarServidor->ConexaoMysqlGravacao(), ADados.Venda_Id);
    const TSessao nenhuma;
    return CancelamentoVenda(nenhuma).CancelarVendaPDV(ADados);
}

// The session proves who is calling but says nothing about the sale, so the sale's agency is
// checked separately. Unlike CancelarVenda, the real session goes to the service, because no user
// id is passed beside it.
bool TSMVendas::CancelamentoPassagensViaTEF(int32_t pVenda_Id, const TSessao& pSessao) {
    VerificarPrincipalSessao(pSessao);
    VerificarVendaDoPrincipal(*VelumarServidor->ConexaoMysqlGravacao(), pVenda_Id);
    return CancelamentoVenda(pSessao)
        .CancelamentoPassagensViaTEF(pVenda_Id);
}

// The ticket id alone selects what is cancelled; the sale id and the amount are not read. No sale
// check is made for that reason, and the session is the identity that counts.
bool TSMVendas::CancelamentoECFZemlor(int32_t, int32_t iPassagem_Id, Currency, const TSessao& FSessao) {
    VerificarPrincipalSessao(FSessao);
    return CancelamentoVenda(FSessao)
        .CancelamentoECFZemlor(iPassagem_Id);
}

// The agency id is an argument that ends up in the card transaction, so it is compared with the
// principal's before use. With that done the service takes the id as given, and the session can
// stay empty.
void TSMVendas::CancelamentoCartaoKaCARD(int32_t iSeccionamento_Id, int32_t iVenda_Id, int32_t iALP_Id,
                                         Currency cValor) {
    VerificarPrincipalSeccionamento(iSeccionamento_Id);
    const TSessao nenhuma;
    CancelamentoVenda(nenhuma)
        .CancelamentoCartaoKaCARD(iSeccionamento_Id, iVenda_Id, iALP_Id, cValor);
}

// The session check comes first because the same session is then built into the no-show service
// and its inner ticket service.
void TSMVendas::BPe_EventoNaoEmbarque(int32_t Passagem_Id, const TSessao& pSessao) {
    VerificarPrincipalSessao(pSessao);
    NaoEmbarque(pSessao).BPe_EventoNaoEmbarque(Passagem_Id);
}

// User and agency are taken from the session, not from separate arguments, so the one session
// check covers both values that end up in the record.
void TSMVendas::GravarPassagemCancelamento(int32_t MSGPA50_Id, const TSessao& pSessao, const std::string& pObs) {
    VerificarPrincipalSessao(pSessao);
    TServicoCancelamento(*VelumarServidor->ConexaoMysqlGravacao())
        .GravarPassagemCancelamento(MSGPA50_Id, pSessao.Usuario_Id, pSessao.Seccionamento_Id, pObs);
}

// Works in two steps: a virtual fee tied to the ticket is cancelled if there is one, then the
// cancellation record is written. An exception in the first step leaves the record unwritten.
// Usuario_Id and Seccionamento_Id must have been checked by the caller.
void TServicoCancelamento::GravarPassagemCancelamento(int32_t MSGPA50_Id, int32_t Usuario_Id,
                                                      int32_t Seccionamento_Id, const std::string& pObs) {
    platform::Connection* c = &gravacao_;
    {
        // The inner block limits the life of this query, so it is destroyed before GravarRegistro
        // runs its own statement on the same connection.
        platform::Query q(c);
        q.SetSQL("SELECT Empresa, CodEmb, CodAgExt FROM DaROD.MSGPA50 WHERE Id = :Id ");
        q.ParamByName("Id").SetAsInteger(MSGPA50_Id);
        q.Open();
        // With no row for the id, each field reads as an empty string instead of being fetched
        // from an empty result. An unknown ticket therefore still reaches the check below, with
        // three empty strings, and its record is still attempted. The lambda refers to q, so it
        // must stay inside this block.
        auto texto = [&](const char* campo) { return q.IsEmpty() ? std::string() : q.FieldByName(campo).AsString(); };
        // The three fields decide whether a virtual fee applies; only then is the boarding service
        // built and asked to cancel it, by the ticket's id.
        if (dadosreferencia::VerificarEmissaoTaxaVirtual(*VelumarServidor->ConexaoMysqlGravacao(), texto("Empresa"), texto("CodEmb"), texto("CodAgExt")))
            TServicoEmbarqueVirtual(*c).CancelarTaxaVirtual(MSGPA50_Id);
    }
    // Runs whether or not a fee was cancelled, so the record does not depend on the branch above.
    GravarRegistro(MSGPA50_Id, Usuario_Id, Seccionamento_Id, pObs);
}

void TServicoCancelamento::GravarRegistro(int32_t MSGPA50_Id, int32_t Usuario_Id, int32_t Seccionamento_Id,
                                          const std::string& pObs) {
    // One row per ticket, whoever cancels it last: the unique key makes the write one step.
    platform::Query q(&gravacao_);
    // VALUES(column) stands for the value this statement tried to insert, so an existing row takes
    // over the new user, agency and note together. Say ticket 10 is recorded by user 3 of agency 7
    // and later by user 5 of agency 9: one row remains, with 5, 9 and the later note. A column
    // added to the insert must also be added to the update list, or it would keep its old value on
    // a repeat.
    q.SetSQL("INSERT INTO PassagemCancelamento (MSGPA50_Id, Usuario_Id, Agencia_Id, Obs) "
             "VALUES (:pMSGPA50_Id, :pUsuario_Id, :pAgencia_Id, :pObs) "
             "ON DUPLICATE KEY UPDATE Usuario_Id = VALUES(Usuario_Id), Agencia_Id = VALUES(Agencia_Id), "
             "Obs = VALUES(Obs)");
    q.ParamByName("pMSGPA50_Id").SetAsInteger(MSGPA50_Id);
    q.ParamByName("pUsuario_Id").SetAsInteger(Usuario_Id);
    // The agency column is filled with the session's Seccionamento_Id; the two names stand for the
    // same id here.
    q.ParamByName("pAgencia_Id").SetAsInteger(Seccionamento_Id);
    q.ParamByName("pObs").SetAsString(pObs);
    q.ExecSQL();
}
