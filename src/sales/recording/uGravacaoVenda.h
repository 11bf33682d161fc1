// TGravacaoVenda: the recording of a sale's tickets, every route the point of sale and
// the web platform record through: the priced seats of the confirmation (ConfirmarPassagem_v3
// and its older form _v2), the fast route, the open-date ticket and the open-date ticket
// sold as vouchers. Published on the sales module, under the same names, by Publish,
// PublishFast, PublishEmAberto and PublishBPeVoucher (recording/uGravacaoVenda.cpp and the
// uGravacaoVenda<Route>.cpp beside it); the module keeps one instance per session.
//
// Connection: the session's write connection. Each route opens its own transaction (a
// savepoint when the caller already holds one) and keeps all its rows or none; the steps
// below the routes join it. Outside effects wait for the commit (Connection::AfterCommit).
// Seats: every route that writes a seat takes the one seat guard before its seat checks.
//
// Built from the companion modules of its session, the services of the other sales topics
// it calls, the pricing services on the session's connections and the module's log writer.
// Not thread-safe: one instance serves one session, whose calls run one at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <boost/json/fwd.hpp>

#include "platform/core/Currency.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"
#include "sales/recording/uLinhaVenda.h"

class TBPe_Bilhete;
class TConsultasVenda;
class THistoricoPassagem;
class TMSGPA50;
class TMSGPA50_v2;
class TServicoImpressos;
class TServicoItens;
class TServicoPassagem;
class TServicoPoltronas;
class TServicoApoioGravacao;
class TServicoVerificacoes;
class TServicoVouchers;
class TSessao;
class TSMHorarios;
class TSMPrincipal;
struct TServicosPrecificacao;
class TSMVendas;
namespace platform {
class Connection;
}  // namespace platform
namespace uCLPassagem {
class TConfirmacaoParam;
}

class TGravacaoVenda {
public:
    using Currency = platform::Currency;
    using Variant = platform::Variant;

    // The session's companion modules the recording calls (present while it lives).
    struct TModulos {
        TSMHorarios* Horarios = nullptr;
        TSMPrincipal* Principal = nullptr;
        // The session's read-only queries (line prefixes, line type of a leg).
        TConsultasVenda* Consultas = nullptr;
    };

    // The services of other sales topics the routes call, each built for one call on the
    // session's current connections (a session's connection may be replaced between calls).
    struct TServicos {
        // The ticket row, its satellites and discount rows.
        std::function<TServicoPassagem()> Passagem;
        // The sale's item rows.
        std::function<TServicoItens()> Itens;
        // Reservation replacement, clocks and small look-ups.
        std::function<TServicoApoioGravacao()> Reserva;
        // Voucher tickets (the fiscal-printer copy, the insurance voucher).
        std::function<TServicoVouchers()> Vouchers;
        // The confirmation topics: permissions and the travel-date rule, the seat checks and
        // locks, the used flag of a ticket form.
        std::function<TServicoVerificacoes()> Verificacoes;
        std::function<TServicoPoltronas()> Poltronas;
        std::function<TServicoImpressos()> Impressos;
        // One line appended to a log file below the instance folder (the module's log).
        std::function<void(const std::string& Texto, const std::string& Arquivo)> Log;
        // The pricing services (agency clocks and flags, a line's company, the toll, the
        // ticket's fare, discount rules and calculation memory), on the session's connections.
        std::function<TServicosPrecificacao()> Precificacao;
    };

    TGravacaoVenda(const TModulos& Modulos, TServicos Servicos);
    TGravacaoVenda(const TGravacaoVenda&) = delete;
    TGravacaoVenda& operator=(const TGravacaoVenda&) = delete;

    // The recording routes of the sales module, published as its members: the priced
    // seats, the fast route, the open-date ticket, the vouchers and the form series.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishFast(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishEmAberto(platform::rpc::MethodTable<TSMVendas>& t);
    static void PublishBPeVoucher(platform::rpc::MethodTable<TSMVendas>& t);

    // The priced ticket rows of a sale (a packet) recorded under the confirmation's
    // parameters (pConfirmacaoJSON, a TConfirmacaoParam): every row's ticket, satellites,
    // sale and items, released seat locks and replaced reservations, or nothing; False
    // with the reason in Msg. On TCP the parameters' session, user, agency and agent must
    // be the principal's. The older version differs by switches of one routine.
    bool ConfirmarPassagem_v3(const Variant& Passagem, const boost::json::value& pConfirmacaoJSON, std::string& Msg,
                              int32_t& pVenda_Id, int32_t& pPassagem_Id, bool pSeccionamentoUFEmiteBPe);
    bool ConfirmarPassagem_v2(const Variant& Passagem, const boost::json::value& pConfirmacaoJSON, std::string& Msg,
                              int32_t& pVenda_Id, int32_t& pPassagem_Id);

    // The fast route: the priced ticket rows of an open sale (new tickets with their
    // satellite, item and side rows, existing tickets rewritten, then the child and
    // companion links). Never raises: False with the reason in Msg and nothing written.
    // On TCP Sessao must be the session's, its agency and employee codes included, and
    // FVenda_Id the principal agency's sale (or one it asked for).
    bool ConfirmarPassagemFast(const Variant& Passagem, const TSessao& Sessao, int32_t FVenda_Id, std::string& Msg,
                               int32_t& pVenda_Id, int32_t& pPassagem_Id, bool pSeccionamentoUFEmiteBPe);
    // Lowers a ticket's fare by a percentage (rounded to the cent), with its complement and
    // an "à vista" component. An unknown ticket: nothing.
    void ReduzirTarifaPassagem(int32_t pPassagem_Id, Currency pPercentual);

    // An open-date ticket from the whole record the client assembled: a new row (Id 0; the
    // second version also finds the ticket by its form key) or a rewrite of the named row,
    // with history, form marked used, sale item and discount rows; zero trip dates and
    // times are written as NULL. Raised as "4174 ConfirmarPassagemEmAberto - <text>
    // <class>". On TCP pSessao must be the session's, the record's sale the principal
    // agency's, and its issuing agency (CodAgExt) the principal's, the one a sale asked by
    // the principal's agency is issued by, or on a rewrite the ticket's own. The second
    // version adds the complement row and one net-discount row.
    void ConfirmarPassagemEmAberto(const TMSGPA50& pMSGP50, const TSessao& pSessao, int32_t& MSGPA50_Id);
    void ConfirmarPassagemEmAberto_v2(const TMSGPA50_v2& pMSGP50, const TSessao& pSessao, int32_t& MSGPA50_Id);

    // An open-date sale as pQtdPassagem vouchers numbered from the agency's voucher series,
    // each with complement, history, item and discounts. An agency without a voucher
    // series raises "Série de VOUCHER não configurada para a agência " + code. On TCP
    // pSessao must be the principal's.
    void BPe_ConfirmarPassagemEmAberto_Voucher(const TMSGPA50_v2& pMSGP50, const TSessao& pSessao, int32_t pQtdPassagem,
                                               int32_t iALPPassagem_Id);
    // The next form of the agency's series for the company and model; on a TCP session the
    // agency must be the principal's.
    std::unique_ptr<TBPe_Bilhete> BPe_CalcularSerieBilhete(const std::string& pAgencia, const std::string& pEmpresa,
                                                           const std::string& pModelo);

    // The minimum of a fare base (fare less its resource discount) under the effective
    // rule (value, else percentage), then half for a partial elderly sale, else less the
    // authorised discount, else less the limit rule's percentage; cents halves away from 0.
    static double TarifaMinimaPermitida(double Base, double EfetivoValor, double EfetivoPercentual, double Autorizado,
                                        double LimitePercentual, bool IdosoParcial);
    // True for a ticket type that is free whatever its fare (passes, courtesies, excess
    // baggage), or free when its fare is 0 (youth, disabled and elderly passes).
    static bool EhTipoBilheteGratuidade(const std::string& TipoBilh, Currency Tarifa);

private:
    friend struct TGravacaoVendaTeste;

    bool GravarConfirmacaoPassagem(const Variant& Passagem, const boost::json::value& pConfirmacaoJSON,
                                   std::string& Msg, int32_t& pVenda_Id, int32_t& pPassagem_Id, bool versao2);
    // The ticket row of a transfer object on the caller's connection (no transaction of its
    // own): Id 0 inserts it with complement, history, item and discounts; any other Id
    // updates that row and appends the history.
    void BPe_GravarPassagem(TMSGPA50_v2& MSGP50, THistoricoPassagem& Historico, int32_t& Passagem_Id,
                            platform::Connection* Conexao);
    // The existing-ticket step of the v3/v2 route (between the seat-reservation check and
    // the seat-lock release): checks the ticket named by the packet row (state, kind, seat,
    // boarding points, minimum fare) and confirms it in place with the row's trip, seat
    // and passenger, then its fiscal-printer copy and its linked ticket when Param asks.
    // A failed check appends its text to Msg, sets Resultado false and raises the silent
    // abort; Passagem_Id receives the confirmed ticket's id.
    void ConfirmarPassagemExistente(TMSGPA50& Passagem, const TLinhaVenda& Linha,
                                    const uCLPassagem::TConfirmacaoParam& Param, const std::string& Sentido,
                                    const std::string& Poltrona, int32_t Venda_Id, std::string& Msg, bool& Resultado,
                                    int32_t& Passagem_Id);
    // The checks of that step, in their order: state, kind, seat, a not-boarded ticket,
    // boarding points, then the minimum fare where the ticket's kind and stretch ask for it.
    void VerificarPassagemExistente(const TMSGPA50& Passagem, const TLinhaVenda& Linha,
                                    const uCLPassagem::TConfirmacaoParam& Param, std::string& Msg, bool& Resultado);
    // The minimum-fare check of that step: "" when the ticket's fare, less the discounts
    // already applied, reaches the minimum; else the fare look-up's error or the refusal.
    std::string VerificarTarifaMinima(const TMSGPA50& Passagem, const TLinhaVenda& Linha,
                                      const uCLPassagem::TConfirmacaoParam& Param);

    // The steps of the priced route (v3/v2) and of the fast route over one round's
    // recording context and the packet's typed row (uGravacaoVenda.cpp,
    // uGravacaoVendaFast.cpp).
    struct TConfirmacao;
    struct TRapida;

    TServicosPrecificacao Precificacao() const;
    TSMHorarios* SMHorario() const { return FModulos.Horarios; }
    TSMPrincipal* SMPrincipal() const { return FModulos.Principal; }
    TConsultasVenda& Consultas() const { return *FModulos.Consultas; }
    TServicoPassagem ServicoPassagem() const;
    TServicoItens ServicoItens() const;
    TServicoApoioGravacao ServicoApoioGravacao() const;
    TServicoVouchers ServicoVouchers() const;
    TServicoVerificacoes ServicoVerificacoes() const;
    TServicoPoltronas ServicoPoltronas() const;
    TServicoImpressos ServicoImpressos() const;

    const TModulos FModulos;
    const TServicos FServicos;
};
