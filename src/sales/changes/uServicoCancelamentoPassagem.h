// uServicoCancelamentoPassagem: `TServicoCancelamentoPassagem`, the cancellation of a
// ticket with what goes with it: the by-key cancellations (CancelarPassagemIndividual_V2,
// CancelarPassagemIndividual, CancelarPassagemECFEmAberto), CancelarPassagemReservaBPe,
// CancelarReserva and the BP-e cancellations (ConfirmarCancelamentoDePassagem,
// BPe_EventoCancelamento_V2, BPe_EventoCancelamento), published on the sales module by
// Publish. The caller's identity is checked by them before anything is written.
// It also holds the steps the sale cancellations and the no-show share: the history
// block, the ticket-record cancellation (CancelarRegistroPassagem), the item status and
// the insurance cancellation of a voucher.
//
// Connection: the session's write connection. Each published operation is one
// transaction level (retried whole on a lost lock conflict when it is the outermost one,
// a savepoint of the caller's otherwise), and every ticket it cancels is locked before it
// is read; the shared steps open none and join the caller's. BP-e events are sent once
// the transaction committed, every one of them even when one fails; each failure goes to
// the BP-e topic log and the first reaches the caller. The history blocks are stamped
// with the database's clock (TServicoApoioGravacao's); the companions of a free pass come from
// the persons module. One instance serves one session: it is built for one call on the
// session's write connection and companions (the sales module's accessor
// CancelamentoPassagem, with no session: a published operation acts for the session it is
// handed).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/uTipo_Sessao.h"
#include "platform/core/Currency.h"
#include "platform/rpc/Module.h"
#include "sales/changes/uBlocoCancelamento.h"
#include "sales/recording/uServicoApoioGravacao.h"

class TContextoChamada;
class THistoricoPassagem;
class TSMPessoa;
class TSMVendas;
namespace platform {
class Connection;
}

// The captions of a CancelarRegistroPassagem variant.
struct TLegendasRegistro {
    std::string Primeira;  // the ticket's block
    bool Servidor = true;  // the ticket's block has the server line
    std::string Desconto;  // the block of a removed discount (always with the server line)
    bool Origem = true;    // both blocks have the issuing-agency line
};

// The members of the by-key family differ only in these switches.
struct TOpcoesPorChave {
    std::string Legenda;           // caption of the blocks of the ticket and its children
    bool LogPassagem = false;      // debug line "Cancelamento de passagem ID = "
    bool VoucherPrincipal = false; // type-10 principals cancelled, item status written
    bool Impresso = false;         // the form cancelled in the stock
};

class TServicoCancelamentoPassagem {
public:
    // Sessao: who cancels (the history blocks' lines). Pessoa is the session's persons
    // module.
    TServicoCancelamentoPassagem(TContextoChamada& Ctx, platform::Connection& Gravacao, const TSessao& Sessao, TServicoApoioGravacao Reserva,
                                 TSMPessoa& Pessoa)
        : ctx_(Ctx), gravacao_(Gravacao), sessao_(Sessao), reserva_(Reserva), pessoa_(Pessoa) {}

    // The ticket cancellation methods of the sales module, published as its members.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    // This service acting for Sessao (who cancels), on the same connection and companions.
    TServicoCancelamentoPassagem Para(const TSessao& Sessao) const {
        return TServicoCancelamentoPassagem(ctx_, gravacao_, Sessao, reserva_, pessoa_);
    }

    // ---- Published operations ----
    // On TCP pSessao must be the principal's; it names who cancels. iVenda_Id and the values
    // are not read.
    void CancelarPassagemIndividual_V2(const std::string& pEmpresa, const std::string& pModelo,
                                       const std::string& pSerie, const std::string& pBilhete, const TSessao& pSessao,
                                       const std::string& sMotivo, int32_t iVenda_Id, platform::Currency vValor);
    void CancelarPassagemIndividual(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                                    const std::string& pBilhete, const TSessao& pSessao, const std::string& sMotivo);
    void CancelarPassagemECFEmAberto(const std::string& pEmpresa, const std::string& pModelo, const std::string& pSerie,
                                     const std::string& pBilhete, const TSessao& pSessao, const std::string& sMotivo);
    bool CancelarPassagemReservaBPe(const std::string& pEmpresa, const std::string& pModelo,
                                    const std::string& pSerie, const std::string& pBilhete);
    // On TCP the history must name the principal's own agency and employee code.
    void CancelarReserva(int32_t Passagem_Id, const THistoricoPassagem& Historico);
    bool ConfirmarCancelamentoDePassagem(int32_t Passagem_Id, const TSessao& pSessao, std::string& sProtocolo,
                                         std::string& sChaveAcesso, const std::string& sMotivo, int32_t iVenda_Id,
                                         platform::Currency vValor);
    void BPe_EventoCancelamento_V2(int32_t Passagem_Id, const TSessao& pSessao, std::string& sProtocolo,
                                   std::string& sChaveAcesso, const std::string& sMotivo, int32_t iVenda_Id,
                                   platform::Currency vValor);
    void BPe_EventoCancelamento(int32_t Passagem_Id, const TSessao& pSessao, std::string& sProtocolo,
                                std::string& sChaveAcesso, const std::string& sMotivo);

    // ---- The same for the session this instance acts for ----
    void CancelarPorChave(const TOpcoesPorChave& o, const std::string& pEmpresa, const std::string& pModelo,
                          const std::string& pSerie, const std::string& pBilhete, const std::string& sMotivo);
    bool ConfirmarCancelamento(int32_t Passagem_Id, std::string& sProtocolo, std::string& sChaveAcesso,
                               const std::string& sMotivo);
    void EventoCancelamento_V2(int32_t Passagem_Id, std::string& sProtocolo, std::string& sChaveAcesso,
                               const std::string& sMotivo, int32_t iVenda_Id);
    void EventoCancelamento(int32_t Passagem_Id, std::string& sProtocolo, std::string& sChaveAcesso,
                            const std::string& sMotivo);

    // ---- Steps the other cancellation paths share (inside the caller's transaction) ----
    // The ticket row locked; false when there is none.
    bool TravarPassagem(int32_t Passagem_Id);
    // The same, raising "Passagem não encontrada para cancelamento: <id>" when there is none.
    void ExigirPassagem(int32_t Passagem_Id);
    // A cancellation takes a ticket from any state but cancelled ("C") or refunded ("D"): a
    // second one would rewrite the first's record, and a refund is not undone this way.
    // ExigirCancelavel locks the ticket and refuses those ("Passagem cancelada ou
    // devolvida.", or the not-found text above); TravarCancelavel locks it and answers
    // whether it may go (a linked ticket already cancelled is left as it is).
    void ExigirCancelavel(int32_t Passagem_Id);
    bool TravarCancelavel(int32_t Passagem_Id);
    void Situacao(int32_t Passagem_Id, const char* SitBilh);
    void Historico(int32_t Passagem_Id, const TBlocoCancelamento& Bloco);
    // Status "C", the block, the ticket's discount, courtesy authorisation and coupons gone.
    void CancelarRegistroPassagem(int32_t Passagem_Id, const TLegendasRegistro& Legendas,
                                  const TAgenciaOrigem& Origem);
    // One "canceled" row for each BP-e item of the ticket whose latest status is another.
    void StatusCancelado(int32_t Passagem_Id);
    // The voucher's insurance record cancelled once.
    void CancelarSeguro(int32_t Voucher_Id);
    // The cancellation record (TServicoCancelamento).
    void Registro(int32_t Passagem_Id, const std::string& Obs);
    // The issuing agency of the ticket (Id 0 when none).
    TAgenciaOrigem AgenciaOrigem(int32_t Passagem_Id);
    std::vector<int32_t> Ids(const std::string& sql, const char* parametro, int32_t valor);

    // The cancellation events of the tickets, in order, after the commit; all are tried,
    // each failure is written to the BP-e topic log, and the first one is raised once the
    // last was tried. Inside a caller's transaction they wait for its commit instead
    // (their failures then only logged).
    void EnviarEventos(const std::vector<int32_t>& Passagens, std::string& sProtocolo, std::string& sChaveAcesso);
    // The cancellation events of the tickets once the connection's transaction commits
    // (none after a rollback); their failures only logged.
    static void EventosAposCommit(TContextoChamada& Ctx, platform::Connection& Gravacao, std::vector<int32_t> Passagens);

private:
    TContextoChamada& ctx_;
    platform::Connection& gravacao_;
    const TSessao& sessao_;
    TServicoApoioGravacao reserva_;
    TSMPessoa& pessoa_;
};
