/*
 * Sets the isolation level for the next transaction and, inside an open one, takes a seat's lock
 * through a stored procedure; the level has to come before the transaction opens and the lock
 * after.
 */
#include "schedules/KaGuardaPoltrona.h"

#include <cmath>

#include "platform/core/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

void LeituraConfirmada(platform::Connection* Conexao) {
    if (!Conexao->InTransaction()) Conexao->ExecSQL("SET TRANSACTION ISOLATION LEVEL READ COMMITTED");
}

void GuardarPoltrona(platform::Connection* Conexao, const std::string& Linha, const std::string& Sentido,
                     platform::TDateTime DataSaida, platform::TDateTime HoraSaida, int32_t Poltrona) {
    // No seat, a NaN date or day zero returns before the transaction test, so such a call needs no
    // open transaction.
    if (Poltrona <= 0 || std::isnan(DataSaida.Value) || platform::DateOf(DataSaida).Value == 0) return;
    // Without a transaction the row lock would end with the statement and guard nothing.
    if (!Conexao->InTransaction())
        throw platform::Exception("A trava da poltrona exige uma transação aberta.");
    platform::Query q(Conexao);
    q.SetSQL("CALL Proc_GuardarPoltrona(:Linha, :Sentido, :DataSaida, :HoraSaida, :Poltrona)");
    q.ParamByName("Linha").SetAsString(Linha);
    q.ParamByName("Sentido").SetAsString(Sentido);
    q.ParamByName("DataSaida").SetAsDate(platform::DateOf(DataSaida));
    // A NaN hour is sent as the default time, not as NULL.
    q.ParamByName("HoraSaida").SetAsTime(std::isnan(HoraSaida.Value) ? platform::TDateTime() : platform::TimeOf(HoraSaida));
    q.ParamByName("Poltrona").SetAsInteger(Poltrona);
    q.ExecSQL();
}
