// uServicoReservas: `TServicoReservas`, reservations, published on the sales module by
// Publish (reservations/uServicoReservas.cpp). A reservation is a ticket row of type "04" that
// holds a seat until its expiry (kept in the trip columns Viagem and HorPart), numbered in
// the agency's "RESERVA" series. Here too: the manual reservation numbers, the look-ups of
// a reservation and the log entry of a confirmed one.
//
// Connection: ConfirmarReserva and the look-ups of a reservation by key run on the write
// connection; the web-reservation check and the log entry's user read the read
// connection. Each connection is taken when a method needs it. Transactions:
// ConfirmarReserva opens its own; GravarReserva, CalcularSerieBilheteReserva and
// ConfirmarPassagem run on the caller's connection and join its transaction; the rest
// opens none. One instance serves one session: it is built for one call on the session's
// current connections and companions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

class TContextoChamada;
class TDetalhePassagem;
class TSMVendas;
class TServicoPoltronas;
class TServicoApoioGravacao;
class TServicoVerificacoes;
class TSMPrincipal;
namespace platform {
class Connection;
}

class TServicoReservas {
public:
    using Variant = platform::Variant;
    using TDateTime = platform::TDateTime;
    // One of the session's connections, asked for when a method needs it.
    using TConexao = std::function<platform::Connection*()>;

    // What a reservation leans on: the session's companion (the line description of the
    // login module) and the services of the seat, replacement and travel-date topics, each
    // built when a step needs it. The agency clock and the web phone sale's price come from
    // the pricing services, on the same connections.
    struct TApoio {
        TSMPrincipal* Principal;
        std::function<TServicoPoltronas()> Poltronas;
        std::function<TServicoApoioGravacao()> Reserva;
        std::function<TServicoVerificacoes()> Verificacoes;
    };

    TServicoReservas(TContextoChamada& Ctx, TConexao Gravacao, TConexao Leitura, TApoio Apoio)
        : ctx_(Ctx), gravacao_(Gravacao), leitura_(Leitura), apoio_(std::move(Apoio)) {}

    // The reservation methods of the sales module, published as its members.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    // Records one reservation in a transaction of its own: trip check, replacement of older
    // reservations of the seat, number from the agency's "RESERVA" series, seat check, the
    // row and its complement, seat-lock release; any failure undoes all and raises
    // "5219 ConfirmarReserva - ...". On TCP the detail's agency and operator must be the
    // principal's.
    void ConfirmarReserva(TDetalhePassagem& Reserva);
    // The reservation row and its complement on the caller's connection (a web phone sale
    // is priced first).
    void GravarReserva(TDetalhePassagem& Reserva, platform::Connection* Conexao);
    // The next manual reservation number of the operator (model "RESERVA", series "99999");
    // reserves nothing: two calls before a recording answer the same number.
    int32_t GerarNumBilheteReserva(const std::string& Empresa, const std::string& Funcionario_CodigoSAT,
                                   int32_t Usuario_Id);
    Variant BuscarReserva(const std::string& Empresa_Codigo, const std::string& Modelo, const std::string& Serie,
                          const std::string& Bilhete);
    // The active ticket of that exact key with what a sale of it needs; a ticket whose
    // boarding or alighting agency has no state gives no row.
    Variant VerificarReservaVendaPassagem(const std::string& Empresa, const std::string& Modelo,
                                          const std::string& Serie, const std::string& Bilhete);
    bool VerificarReservaAlpWeb(const std::string& Empresa_Codigo, const std::string& Modelo,
                                const std::string& Serie, const std::string& Bilhete);
    // The log entry of a confirmed reservation; nothing when the operator has no user. On
    // TCP the agency and operator must be the principal's.
    void GravarReservarHistorico(TDateTime pDataHoraExpiracao, TDateTime pDataHoraSaida,
                                 const std::string& pSeccionamentoCodigo, const std::string& pSeccionamentoNome,
                                 const std::string& pUsuarioCodSAT, const std::string& pUsuarioNome,
                                 const std::string& pLinha, int32_t pPassagem_Id);
    // The seat steps of a ticket on the caller's connection and transaction, nothing written
    // of the ticket itself.
    void ConfirmarPassagem(TDetalhePassagem& Passagem, platform::Connection* Conexao);

private:
    void CalcularSerieBilheteReserva(TDetalhePassagem& Reserva, platform::Connection* Conexao);
    void PrecificarAlpTelevenda(TDetalhePassagem& R, platform::Connection* c);

    TContextoChamada& ctx_;
    TConexao gravacao_;
    TConexao leitura_;
    TApoio apoio_;
};
