// KaMarcacaoPoltrona and KaVerificaPoltrona: the seat procedures called with their
// arguments bound in the order the database expects.
#include "schedules/KaMarcacaoPoltrona.h"

#include "platform/core/Exception.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "schedules/KaGuardaPoltrona.h"
#include "schedules/KaVerificaPoltrona.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

using platform::FieldType;
using platform::Query;
using platform::TDateTime;

namespace {

// An optional id: 0 reaches the procedure as NULL.
void IdOpcional(platform::Param& p, int32_t id) {
    if (id == 0)
        p.Clear(FieldType::Integer);
    else
        p.SetAsInteger(id);
}

}  // namespace

void TKaMarcacaoPoltronaComum::MarcarCom(const std::string& origem, const std::string& destino,
                                         int32_t tipoVeiculo_Id, TDateTime dataViagem, TDateTime horaViagem) {
    // The hold takes the seat guard inside the procedure: its own transaction when the
    // caller has none, so the guard lasts until the hold row is written.
    LeituraConfirmada(Connection);
    platform::Transaction t(*Connection);
    Query q(Connection);
    q.SetSQL(
        "CALL Proc_MarcarPoltrona1(:Agencia, :Agente, :Linha, :DataSaida, :HoraSaida, :Sentido, :Origem, "
        ":Destino, :Embarque, :Desembarque, :TipoVeiculo_Id, :Poltrona, :PodeSobreporReserva, :Passagem_Id, "
        ":DataViagem, :HoraViagem, :Reservado1, :Reservado2)");
    q.ParamByName("Agencia").SetAsString(Agencia);
    q.ParamByName("Agente").SetAsString(Agente);
    q.ParamByName("Linha").SetAsString(Linha);
    q.ParamByName("DataSaida").SetAsDate(platform::DateOf(DataSaida));
    q.ParamByName("HoraSaida").SetAsTime(platform::TimeOf(HoraSaida));
    q.ParamByName("Sentido").SetAsString(Sentido);
    q.ParamByName("Origem").SetAsString(origem);
    q.ParamByName("Destino").SetAsString(destino);
    q.ParamByName("Embarque").SetAsString(Embarque);
    q.ParamByName("Desembarque").SetAsString(Desembarque);
    if (tipoVeiculo_Id < 0)
        q.ParamByName("TipoVeiculo_Id").Clear(FieldType::Integer);
    else
        q.ParamByName("TipoVeiculo_Id").SetAsInteger(tipoVeiculo_Id);
    q.ParamByName("Poltrona").SetAsInteger(Poltrona);
    q.ParamByName("PodeSobreporReserva").SetAsInteger(PodeSobreporReserva ? 1 : 0);
    IdOpcional(q.ParamByName("Passagem_Id"), Passagem_Id);
    q.ParamByName("DataViagem").SetAsDate(platform::DateOf(dataViagem));
    q.ParamByName("HoraViagem").SetAsTime(platform::TimeOf(horaViagem));
    q.ParamByName("Reservado1").Clear(FieldType::String);
    q.ParamByName("Reservado2").Clear(FieldType::String);
    // The procedure refuses a seat that is not free on the stretch: the hold's state check.
    platform::escritas::Verificado(platform::rpc::rule::State);
    q.Open();
    const bool recusada = !q.FieldByName("Mensagem").IsNull();
    const std::string mensagem = recusada ? q.FieldByName("Mensagem").AsString() : std::string();
    const int32_t semaforo = recusada ? 0 : int32_t(q.FieldByName("Semaforo_Id").AsInteger());
    q.Close();
    if (recusada) throw platform::Exception(mensagem);
    t.Commit();
    FSemaforo_Id = semaforo;
}

void TKaMarcacaoPoltronaComum::Desmarcar() {
    platform::escritas::Verificado(platform::rpc::rule::State);  // the procedure removes only this agency's and agent's hold of the seat
    Query q(Connection);
    q.SetSQL(
        "CALL Proc_DesmarcarPoltrona(:Agencia, :Agente, :Linha, :DataSaida, :HoraSaida, :Sentido, :Embarque, "
        ":Desembarque, :Poltrona)");
    q.ParamByName("Agencia").SetAsString(Agencia);
    q.ParamByName("Agente").SetAsString(Agente);
    q.ParamByName("Linha").SetAsString(Linha);
    q.ParamByName("DataSaida").SetAsDate(platform::DateOf(DataSaida));
    q.ParamByName("HoraSaida").SetAsTime(platform::TimeOf(HoraSaida));
    q.ParamByName("Sentido").SetAsString(Sentido);
    q.ParamByName("Embarque").SetAsString(Embarque);
    q.ParamByName("Desembarque").SetAsString(Desembarque);
    q.ParamByName("Poltrona").SetAsInteger(Poltrona);
    q.ExecSQL();
}

// Versions 1 and 2 have no journey of their own: the stretch's stops stand for it, and
// no vehicle type is sent (a negative type means NULL).
void TKaMarcacaoPoltrona::Marcar() { MarcarCom(Embarque, Desembarque, -1, DataSaida, HoraSaida); }

void TKaMarcacaoPoltrona_V2::Marcar() { MarcarCom(Embarque, Desembarque, -1, DataViagem, HoraViagem); }

void TKaMarcacaoPoltrona_V3::Marcar() { MarcarCom(Origem, Destino, TipoVeiculo_Id, DataViagem, HoraViagem); }

void TKaVerificaPoltrona::Verificar() {
    platform::escritas::Verificado(platform::rpc::rule::State);  // the seat is free on the stretch
    Query q(Connection);
    q.SetSQL(
        "CALL Proc_VerificarPoltrona(:Agencia, :Agente, :Linha, :DataSaida, :HoraSaida, :Sentido, :Embarque, "
        ":Desembarque, :Poltrona, :PodeSobreporReserva, :Passagem_Id, :Semaforo_Id)");
    q.ParamByName("Agencia").SetAsString(Agencia);
    q.ParamByName("Agente").SetAsString(Agente);
    q.ParamByName("Linha").SetAsString(Linha);
    q.ParamByName("DataSaida").SetAsDate(platform::DateOf(DataSaida));
    q.ParamByName("HoraSaida").SetAsTime(platform::TimeOf(HoraSaida));
    q.ParamByName("Sentido").SetAsString(Sentido);
    q.ParamByName("Embarque").SetAsString(Embarque);
    q.ParamByName("Desembarque").SetAsString(Desembarque);
    q.ParamByName("Poltrona").SetAsInteger(Poltrona);
    q.ParamByName("PodeSobreporReserva").SetAsInteger(PodeSobreporReserva ? 1 : 0);
    IdOpcional(q.ParamByName("Passagem_Id"), Passagem_Id);
    IdOpcional(q.ParamByName("Semaforo_Id"), Semaforo_Id);
    q.ExecSQL();
    Query r(Connection);
    r.Open("SELECT Mensagem FROM Proc_VerificarPoltrona");
    if (!r.IsEmpty() && !r.Fields(0).IsNull()) throw platform::Exception(r.Fields(0).AsString());
}
