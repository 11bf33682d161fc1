// uServicoPoltronas: `TServicoPoltronas`, the seat questions of a sale behind TSMVendas's
// seat methods: is the marked seat still this sale's, may the ticket's trip be sold, may
// one more special seat of a kind be marked, how many special tickets the trip has sold,
// does the line have a resource for a stretch, the ticket of a form key; and the seat
// lock's refresh and release. The decisions lie in database routines and in the schedule
// validators; every value sent to them is bound.
//
// Connection: the write connection for the special-seat routines, the sold counts, the
// resource procedure, the ticket of a form key and the seat lock's refresh; the read
// connection for the seat of a ticket id; the seat check, the trip check and the lock's
// release on the connection the caller gives. Transactions: opens none; every statement
// joins whatever transaction its connection holds (the recording's, for the steps it
// calls). One instance serves one session.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

class TDetalhePassagem;
class TSMVendas;
namespace platform {
class Connection;
}

class TServicoPoltronas {
public:
    using Variant = platform::Variant;
    using TDateTime = platform::TDateTime;

    TServicoPoltronas(platform::Connection& Gravacao, platform::Connection& Leitura)
        : gravacao_(Gravacao), leitura_(Leitura) {}

    // The seat methods of the sales module, published as its members.
    static void Publish(platform::rpc::MethodTable<TSMVendas>& t);

    // The ticket of a form key (the padded key, compared as sent) with its passenger,
    // discounts and fare components, as a data packet.
    Variant VerificarPassagem(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                              const std::string& Bilhete);
    // Raises the seat procedure's refusal when the seat is no longer this sale's; seat
    // "00" is no seat and is not checked. The hold the row names, skipped by the check,
    // must be the caller's hold of that seat (schedules/KaDonoSemaforo.h). Runs on the
    // caller's connection.
    void VerificarPoltronaReserva(const TDetalhePassagem& Passagem, platform::Connection* Conexao);
    // True when one more special seat of the kind (or ticket type) may be marked on the
    // trip for that stretch; the departure time counts in hours and minutes.
    bool VerificarPoltronaEspecial(const std::string& Linha_Codigo, const std::string& Sentido,
                                   const std::string& TipoGratuidade, const std::string& CodOrigem,
                                   const std::string& CodDestino, TDateTime DataSaida, TDateTime HoraSaida,
                                   int32_t QtdOfertada);
    bool VerificaPoltronaEspecialPorTipoBilhete(const std::string& Linha_Codigo, const std::string& Sentido,
                                                const std::string& TipoBilhete, const std::string& CodOrigem,
                                                const std::string& CodDestino, TDateTime DataSaida,
                                                TDateTime HoraSaida, int32_t QtdOfertada);
    // Checks that the hold is the caller's hold of the seat described and that the seat is
    // still free, then stamps the hold with the database's date and time.
    void VerificarPoltronaSemaforoEAtualiza(const TDetalhePassagem& Reserva);
    // Deletes the seat lock on the caller's connection, when it is the caller's (else the
    // owner refusal); any other failure raises "Semaforo Id: <id> não foi liberado".
    void LiberarSemaforoPoltrona(const TDetalhePassagem& Passagem, platform::Connection* Conexao);
    std::string Poltrona(int32_t Id);
    // One row: the valid special tickets of the departure by kind.
    Variant QtdPoltronasEspeciaisPorTipo(const std::string& Linha_Codigo, const std::string& Sentido,
                                         TDateTime DataSaida, TDateTime HoraSaida);
    bool VerificarRecurso(const std::string& xLinha_Codigo, const std::string& xOrigem_Codigo,
                          const std::string& xDestino_Codigo);
    // Raises the schedule validator's message when the ticket's trip may not be sold.
    void VerificarHorarioPassagem(const TDetalhePassagem& Passagem, platform::Connection* Conexao,
                                  int32_t Conexao_Id);

private:
    platform::Connection& gravacao_;
    platform::Connection& leitura_;
};
