// PartidaDemo: real departures for the recording benchmarks. Each call of NovaPartida
// gives the next day of demo line 4000's 20:00 outbound (schedule 4003, which runs every
// day) from a first day on, with its trip row and stops, so a sale on it runs the
// schedule check, the seat guard and the seat check of a real departure. Remover takes
// the trips, stops and seat-guard rows of those days away again.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "platform/db/Connection.h"
#include "support/CargaHost.h"

namespace velumar::bench {

struct TPartidaDemo {
    platform::TDateTime saida;
    int64_t viagem = 0;
};

class TPartidasDemo {
public:
    explicit TPartidasDemo(platform::TDateTime primeiroDia) : primeiro_(primeiroDia) {}

    TPartidaDemo NovaPartida() {
        platform::Connection db(ParametrosBanco(false), "Bench");
        db.Open();
        TPartidaDemo p;
        p.saida = platform::TDateTime(double(primeiro_) + double(dias_++) + 20.0 / 24.0);
        const std::string data = platform::FormatDateTime("yyyy-mm-dd", p.saida);
        db.ExecSQL("INSERT INTO VRK.Viagem (Horario_Id, DataSaida, HoraSaida, TipoVeiculo_Id) VALUES (4003, '" + data +
                   "', '20:00:00', 3101)");
        p.viagem = int64_t(db.LastInsertId());
        db.ExecSQL("INSERT INTO VRK.ViagemItem (Viagem_Id, ComplementoRota_Id, TempoTotal) SELECT " +
                   std::to_string(p.viagem) + ", Id, 0 FROM VRK.ComplementoRota WHERE Id IN (4001, 4002, 4003, 4004)");
        return p;
    }

    void Remover() {
        platform::Connection db(ParametrosBanco(false), "Bench");
        db.Open();
        const std::string desde = "'" + platform::FormatDateTime("yyyy-mm-dd", primeiro_) + "'";
        db.ExecSQL("DELETE FROM VRK.ViagemItem WHERE Viagem_Id IN (SELECT Id FROM VRK.Viagem WHERE Horario_Id = 4003 "
                   "AND DataSaida >= " + desde + ")");
        db.ExecSQL("DELETE FROM VRK.Viagem WHERE Horario_Id = 4003 AND DataSaida >= " + desde);
        db.ExecSQL("DELETE FROM VRK.PoltronaGuarda WHERE Linha = '4000' AND DataSaida >= " + desde);
    }

private:
    platform::TDateTime primeiro_;
    int dias_ = 0;
};

}  // namespace velumar::bench
