// uSMHorarios: `TSMHorarios` (registration DSCHorarios), the schedule module: clients
// search schedules and trips, draw seat maps, hold and release seats, ask for vacancies
// and validate a schedule before a sale. One instance per client session (other modules
// create a private one with ServerModule::Create<TSMHorarios>() and free it themselves);
// the session's seat-map object FMapaLugar lives as long as the instance, and every
// seat-map call of the session reconfigures and reuses it. The three switches read at
// creation hold for the instance's life: a parameter changed later reaches a session only
// through a new instance. Creation and destruction are handlers, never remote methods.
//
// One class, several files, one section per topic below; each topic's methods are listed
// in its own static Publish function, called from Publish (a method is published only
// once it is written):
//   uSMHorarios.cpp                Publish, creation and destruction, BuscarSeccionamentoId
//   uSMHorariosViagem.cpp          PublishViagem     (trip identifiers)
// Topics to come, each one .cpp with its PublishXxx, one section here and one line in
// Publish: look-ups of schedules and trips (uSMHorariosConsulta), seat maps
// (uSMHorariosMapa), seat holds (uSMHorariosMarcacao), seat status and seat checks
// (uSMHorariosPoltrona), vacancies (uSMHorariosVagas), schedule and connection checks
// (uSMHorariosVerificacao), connection itineraries (uSMHorariosConexao), schedule lists
// (uSMHorariosLista).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"
#include "schedules/KaMapaLugarDaRod.h"

class TSMHorarios : public platform::rpc::ServerModule {
public:
    using Variant = platform::Variant;
    using TDateTime = platform::TDateTime;

    TSMHorarios();
    ~TSMHorarios() override;

    // DSServerModuleCreate: the seat-map object, then the three switches ("S" exactly is
    // on). A missing parameter fails the creation with "Parametro não configurado: %s".
    void OnCreate() override;
    // DSServerModuleDestroy: frees the seat-map object.
    void OnDestroy() override;

    static void Publish(platform::rpc::MethodTable<TSMHorarios>& t);
    static void PublishViagem(platform::rpc::MethodTable<TSMHorarios>& t);

    // The session's seat-map object (none before creation or after destruction).
    TKaMapaLugarDaRod* MapaLugar() const { return FMapaLugar.get(); }
    bool HabilitarBuscaTarifaConsultaDeHorario() const { return FpHabilitarBuscaTarifaConsultaDeHorario; }
    bool DesabilitarHorarioDeLinhaSemRecursoCadastrado() const {
        return FpDesabilitarHorarioDeLinhaSemRecursoCadastrado;
    }
    bool DesabilitarBuscaTarifaConsultaDeHorarioEstadualRO() const {
        return FDesabilitarBuscaTarifaConsultaDeHorarioEstadualRO;
    }

    // Not published: the id of the agency with that code on the read connection, 0 when
    // none.
    int32_t BuscarSeccionamentoId(const std::string& Codigo);

    // ---- Viagem ----
    // The trip of a line leaving at that date and time (the lowest id when several), 0
    // when none.
    int32_t Viagem_Id(TDateTime pDataHoraSaida, const std::string& pLinha_Codigo);
    // The descriptive data of a trip: zero or one row.
    Variant LocalizarViagemPorId(int32_t Viagem_Id);
    // Not published: whether the schedule sells several fares on one bus.
    bool VerificarVendaMultiplasTarifas(int32_t Horario_Id);
    // ---- end Viagem ----

private:
    std::unique_ptr<TKaMapaLugarDaRod> FMapaLugar;
    bool FpHabilitarBuscaTarifaConsultaDeHorario = false;
    bool FpDesabilitarHorarioDeLinhaSemRecursoCadastrado = false;
    bool FDesabilitarBuscaTarifaConsultaDeHorarioEstadualRO = false;
};
