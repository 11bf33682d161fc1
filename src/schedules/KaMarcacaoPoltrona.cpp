// KaMarcacaoPoltrona and KaVerificaPoltrona: the seat procedures called with their
// arguments bound in the order the database expects; and the owner check of a hold named
// by id (KaDonoSemaforo.h).
#include "schedules/KaMarcacaoPoltrona.h"

#include "host/uPrincipal.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "schedules/KaDonoSemaforo.h"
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

// The seat and stretch of a hold or a check, as the seat procedures name them.
template <class M>
void LigarAssento(const M& m, Query& q) {
    q.ParamByName("Agencia").SetAsString(m.Agencia);
    q.ParamByName("Agente").SetAsString(m.Agente);
    q.ParamByName("Linha").SetAsString(m.Linha);
    q.ParamByName("DataSaida").SetAsDate(platform::DateOf(m.DataSaida));
    q.ParamByName("HoraSaida").SetAsTime(platform::TimeOf(m.HoraSaida));
    q.ParamByName("Sentido").SetAsString(m.Sentido);
    q.ParamByName("Embarque").SetAsString(m.Embarque);
    q.ParamByName("Desembarque").SetAsString(m.Desembarque);
    q.ParamByName("Poltrona").SetAsInteger(m.Poltrona);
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
    LigarAssento(*this, q);
    q.ParamByName("Origem").SetAsString(origem);
    q.ParamByName("Destino").SetAsString(destino);
    if (tipoVeiculo_Id < 0)
        q.ParamByName("TipoVeiculo_Id").Clear(FieldType::Integer);
    else
        q.ParamByName("TipoVeiculo_Id").SetAsInteger(tipoVeiculo_Id);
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
    if (const int32_t terminal = TerminalDoSemaforo()) {
        Query u(Connection);
        u.SetSQL("UPDATE DaRod.MSGPA90 SET Terminal_Id = :Terminal WHERE Id = :Id");
        u.ParamByName("Terminal").SetAsInteger(terminal);
        u.ParamByName("Id").SetAsInteger(semaforo);
        u.ExecSQL();
    }
    t.Commit();
    FSemaforo_Id = semaforo;
}

void TKaMarcacaoPoltronaComum::Desmarcar() {
    platform::escritas::Verificado(platform::rpc::rule::State);  // the procedure removes only this agency's and agent's hold of the seat
    // The procedure knows agency and agent only: the same agent's hold of the seat taken at
    // another terminal is that terminal's to release.
    if (const int32_t terminal = TerminalDoSemaforo()) {
        Query h(Connection);
        h.SetSQL("SELECT 1 FROM DaRod.MSGPA90 WHERE Agencia = :Agencia AND Agente <=> :Agente AND Linha = :Linha AND "
                 "DataSaida = :DataSaida AND HoraSaida = :HoraSaida AND Sentido = :Sentido AND Embarque = :Embarque "
                 "AND Desembarque = :Desembarque AND Poltrona = :Poltrona AND Terminal_Id <> :Terminal LIMIT 1");
        LigarAssento(*this, h);
        h.ParamByName("Terminal").SetAsInteger(terminal);
        h.Open();
        if (!h.Eof())
            throw platform::Exception("Poltrona " + std::to_string(Poltrona) + " marcada por outro terminal.");
    }
    Query q(Connection);
    q.SetSQL(
        "CALL Proc_DesmarcarPoltrona(:Agencia, :Agente, :Linha, :DataSaida, :HoraSaida, :Sentido, :Embarque, "
        ":Desembarque, :Poltrona)");
    LigarAssento(*this, q);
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
    LigarAssento(*this, q);
    q.ParamByName("PodeSobreporReserva").SetAsInteger(PodeSobreporReserva ? 1 : 0);
    IdOpcional(q.ParamByName("Passagem_Id"), Passagem_Id);
    IdOpcional(q.ParamByName("Semaforo_Id"), Semaforo_Id);
    q.ExecSQL();
    Query r(Connection);
    r.Open("SELECT Mensagem FROM Proc_VerificarPoltrona");
    if (!r.IsEmpty() && !r.Fields(0).IsNull()) throw platform::Exception(r.Fields(0).AsString());
}

// ---- Whose a hold is (KaDonoSemaforo.h) ----

void ExigirSemaforoDoChamador(platform::Connection& c, int32_t semaforo, int32_t poltrona) {
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    if (semaforo == 0) return;
    platform::Query q(&c);
    q.SetSQL("SELECT Poltrona, Agencia, Terminal_Id FROM DaRod.MSGPA90 WHERE Id = :Id FOR UPDATE");
    q.ParamByName("Id").SetAsInteger(semaforo);
    q.Open();
    if (q.Eof()) return;
    const std::string outroTerminal = "Poltrona " + std::to_string(poltrona) + " marcada por outro terminal.";
    if (SessaoVinculadaAoPrincipal()) {
        const auto p = PrincipalAtual();
        if (!p) throw platform::Exception(kMsgSessaoNaoAutenticada);
        const bool doTerminal = q.FieldByName("Terminal_Id").IsNull()
                                    ? platform::Trim(q.FieldByName("Agencia").AsString()) ==
                                          platform::Trim(p->Seccionamento_Codigo)
                                    : q.FieldByName("Terminal_Id").AsInteger() == p->Terminal_Id;
        if (!doTerminal) throw platform::Exception(outroTerminal);
    }
    const int32_t marcada = q.FieldByName("Poltrona").AsInteger();
    if (marcada != poltrona)
        throw platform::Exception("A marcação informada é da poltrona " + std::to_string(marcada) +
                                  ", não da poltrona " + std::to_string(poltrona) + ".");
}

int32_t TerminalDoSemaforo() {
    const auto p = PrincipalAtual();
    return p ? p->Terminal_Id : 0;
}
