// uServicoApoioGravacao: `TServicoApoioGravacao`, what the recording paths lean on beside
// the ticket itself: the replacement of a still valid reservation by the ticket sold on
// its seat, and the small look-ups they share (open sale, agency clocks and ids, state of
// a stretch, voucher company, trip reason). Reservations themselves are
// TServicoReservas's (reservations/uServicoReservas.h). Publish puts the open-sale and
// agency look-ups on the sales module; the rest are the recording routes' steps.
//
// Connection: SubstituirReserva runs on the caller's connection and joins its
// transaction; the clocks read the write connection; the other look-ups read the read
// connection. Each connection is taken when a method needs it, so that a look-up never
// opens the other one. Opens no transaction. One instance serves one session: it is built for one
// call on the session's current connections.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/DateTime.h"
#include "platform/rpc/Module.h"

class TDetalhePassagem;
class TMemoriaGravacao;
class TSMVendas;
namespace platform {
class Connection;
}

class TServicoApoioGravacao {
public:
    using TDateTime = platform::TDateTime;

    // One of the session's connections, asked for when a method needs it (the trip-reason
    // look-up of pricing runs on the same).
    using TConexao = std::function<platform::Connection*()>;

    TServicoApoioGravacao(TConexao Gravacao, TConexao Leitura) : gravacao_(Gravacao), leitura_(Leitura) {}

    // The open-sale and agency look-ups of the sales module, published as its members.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    // Marks "S" the still valid reservations of the sold seat (same line, departure,
    // direction, boarding and alighting), links each to the sold ticket (type 6) and writes
    // the replacement into its history. The sold ticket's id is Passagem_Id when the
    // caller has it (else its form key is looked up); with no id the reservation is still
    // marked and its history written, but no link is made.
    void SubstituirReserva(const TDetalhePassagem& Passagem, platform::Connection* Conexao, int32_t Passagem_Id = 0);
    // The newest open sale of that type, agency, agent and user; 0 when none.
    int32_t VerificarVendaEmAberto(int32_t TipoVenda, const std::string& Agencia_Codigo, int32_t Agente_Id,
                                   int32_t Usuario_Id);
    // The agency's local date and time.
    TDateTime DataHoraSeccionamento(int32_t Agencia);
    // The database server's clock.
    TDateTime DataHoraBanco();
    // The agency's id by its code; 0 when none. A recording round hands its memory
    // (`Memoria`, uMemoriaGravacao.h) to this and the other look-ups below that take one, so
    // that each is read once per round.
    int32_t SeccionamentoId(const std::string& Codigo);
    int32_t SeccionamentoIdNaGravacao(const std::string& Codigo, TMemoriaGravacao* Memoria);
    std::string SeccionamentoUFSigla(const std::string& Codigo, TMemoriaGravacao* Memoria = nullptr);
    // An agency's state on the connection given (the same answer SeccionamentoUFSigla
    // keeps: an agency's code names one agency).
    static std::string UFNaGravacao(platform::Connection& Conexao, const std::string& Codigo,
                                    TMemoriaGravacao* Memoria = nullptr);
    // True when both agencies exist and lie in the state RO.
    bool TrechoEstadual(const std::string& Origem_Codigo, const std::string& Destino_Codigo);
    std::string EmpresaCodigoVoucher(const std::string& Agencia_Codigo);
    int32_t ViagemMotivoTipoId(const std::string& Motivo, TMemoriaGravacao* Memoria = nullptr);

private:
    TConexao gravacao_;
    TConexao leitura_;
};
