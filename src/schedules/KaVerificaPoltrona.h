// KaVerificaPoltrona: the last check before a ticket is written on a seat. Verificar
// runs the database procedure Proc_VerificarPoltrona, which leaves its verdict in a
// table of its own name, and raises the refusal text it finds there; no text (or no
// row) means the seat may be used. Runs on the caller's connection, inside whatever
// transaction the caller has open; one object serves one request on one thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/DateTime.h"

namespace platform {
class Connection;
}

class TKaVerificaPoltrona {
public:
    platform::Connection* Connection = nullptr;  // not owned
    std::string Agencia, Agente, Linha;
    platform::TDateTime DataSaida, HoraSaida;
    std::string Sentido;
    std::string Embarque, Desembarque;
    int32_t Poltrona = 0;
    bool PodeSobreporReserva = false;
    int32_t Passagem_Id = 0;  // the ticket the check is made for; 0: none (NULL)
    int32_t Semaforo_Id = 0;  // the hold the caller already has; 0: none (NULL)

    // Returns when the seat may be used; raises the database's refusal text otherwise.
    void Verificar();
};
