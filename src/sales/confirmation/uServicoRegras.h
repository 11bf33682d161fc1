// uServicoRegras: `TServicoRegras`, the passenger-rule check of a marked seat, published on
// the sales module by Publish: whether a passenger benefit (elderly, young, student, child,
// military, disabled person's pass, free pass, promotional ticket type) may be sold on that
// seat of this trip, from this agency, now. Hard violations are raised; soft ones and the
// signal words that steer the client ("TipoBilheteJovemParcial",
// "PodeMarcarEstudanteParcial", "MelhorIdade") come back in the message.
//
// Connection: the write connection for the sale rules, quotas, sold counts and the line's
// resource; the read connection for the agencies' states. Writes nothing and opens no
// transaction. Built from the session's event module (agency clocks and states, date
// rules), the seat service (special-seat routines) and the permissions check. One instance
// serves one session.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <boost/json/fwd.hpp>

#include "platform/core/DateTime.h"
#include "pricing/uServicosPrecificacao.h"
#include "sales/confirmation/uServicoPoltronas.h"

class TContextoChamada;
class TDadosConsultaHorario_V2;
class THorarioMarcarPoltronaFast;
class TSMVendas;
namespace platform {
class Connection;
namespace rpc {
template <class C>
class MethodTable;
}
}

class TServicoRegras {
public:
    using TDateTime = platform::TDateTime;
    // Whether the user holds a point-of-sale permission (the permissions topic's check).
    using TVerificarPermissao = std::function<bool(const std::string& Permissao, int32_t Usuario_Id)>;

    TServicoRegras(TContextoChamada& Ctx, platform::Connection& Gravacao, platform::Connection& Leitura,
                   TServicoPoltronas Poltronas, TVerificarPermissao VerificarPermissao)
        : ctx_(Ctx), gravacao_(Gravacao),
          leitura_(Leitura),
          precificacao_(Gravacao, Leitura),
          poltronas_(Poltronas),
          verificarPermissao_(std::move(VerificarPermissao)) {}

    // The rule methods of the sales module, published as its members.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    // Whether the benefit of a marked seat may be sold on this trip, from this agency, now
    // (a THorarioMarcarPoltronaFast as JSON). True when fMsg ends empty or "MelhorIdade";
    // false with a message or a signal word; hard violations are raised. On TCP the
    // object's Sessao must be the session's.
    bool HorarioMarcarPoltronaFast(boost::json::value& FHorarioMarcarPoltrona, std::string& fMsg);
    // The older form of the check (a THorarioMarcarPoltrona_V2 as JSON): fewer rules, the
    // trip's quotas as they come, same answers.
    bool HorarioMarcarPoltrona_V2(boost::json::value& FHorarioMarcarPoltrona, std::string& fMsg);
    // True when the line's schedule at that departure time sells "Melhor idade" and the
    // agency's date rule of type 6 is in force on the travel day.
    bool VerificarRegraMelhorIdade(const std::string& Linha_Codigo, int32_t Seccionamento_Id, std::string& Msg,
                                   TDateTime DataViagem, TDateTime HoraSaida);

private:
    // The general path of the check (delay, quotas, special seats by kind).
    bool RegrasGerais(THorarioMarcarPoltronaFast& H, std::string& fMsg, bool am);
    // The ticket-type code of the promotional rule; raises when its sold tickets and the
    // new seats pass the quota (confirmadas: only confirmed rules join and the quota may be
    // reached; otherwise every rule of the type counts and reaching it is refused).
    std::string VerificarVendidasAcaoPromocional(int32_t VendaBilhete_Id, const TDadosConsultaHorario_V2& D,
                                                 int32_t novas, int32_t cotaPromo, const std::string& sentido,
                                                 bool confirmadas);

    TContextoChamada& ctx_;
    platform::Connection& gravacao_;
    platform::Connection& leitura_;
    // The agency clocks and states the rules ask.
    TServicosPrecificacao precificacao_;
    TServicoPoltronas poltronas_;
    TVerificarPermissao verificarPermissao_;
};
