// KaMarcacaoPoltrona: seat holds. Marcar asks the database procedure Proc_MarcarPoltrona1
// to hold a seat for a stretch and keeps the semaphore id it answers; Desmarcar asks
// Proc_DesmarcarPoltrona to release the caller's hold. The database decides whether a
// seat is free; the hold takes the one seat guard (KaGuardaPoltrona.h) inside the
// procedure, so Marcar runs in a transaction: a level of the caller's, or its own,
// committed when the hold is granted. The release runs as the caller runs it. The three versions differ only in what they pass: version 1 sends
// the departure as the travel moment, version 2 its own travel date and time, version 3
// also the journey's origin and destination and the vehicle type.
//
// Each object serves one request on one thread; Connection stays the caller's.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/DateTime.h"

namespace platform {
class Connection;
}

// What the three versions share: the inputs of the release and of most of the hold.
class TKaMarcacaoPoltronaComum {
public:
    platform::Connection* Connection = nullptr;  // not owned
    std::string Agencia, Agente, Linha;
    platform::TDateTime DataSaida, HoraSaida;  // date part and time part are used
    std::string Sentido;
    std::string Embarque, Desembarque;
    int32_t Poltrona = 0;
    bool PodeSobreporReserva = false;
    int32_t Passagem_Id = 0;  // 0: none (sent as NULL)

    // The semaphore of the last granted hold; a refused hold leaves it as it was.
    int32_t Semaforo_Id() const { return FSemaforo_Id; }
    // Releases the caller's hold on the seat for the stretch; reads nothing back.
    void Desmarcar();

protected:
    // Holds the seat: raises the procedure's text (platform::Exception) when refused.
    void MarcarCom(const std::string& origem, const std::string& destino, int32_t tipoVeiculo_Id,
                   platform::TDateTime dataViagem, platform::TDateTime horaViagem);

private:
    int32_t FSemaforo_Id = 0;
};

class TKaMarcacaoPoltrona : public TKaMarcacaoPoltronaComum {
public:
    void Marcar();
};

class TKaMarcacaoPoltrona_V2 : public TKaMarcacaoPoltronaComum {
public:
    platform::TDateTime DataViagem, HoraViagem;  // when the passenger boards
    void Marcar();
};

class TKaMarcacaoPoltrona_V3 : public TKaMarcacaoPoltronaComum {
public:
    platform::TDateTime DataViagem, HoraViagem;
    std::string Origem, Destino;  // first and last stop of the sold journey
    int32_t TipoVeiculo_Id = 0;   // sent as given, 0 included
    bool VendaCasada = false;     // not sent to the database
    void Marcar();
};
