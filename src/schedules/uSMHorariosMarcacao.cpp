// uSMHorariosMarcacao: seat holds of the schedule module (see uSMHorarios.h). Each
// version drives the marking class of the same version on the session's write
// connection; whether a hold is granted is decided by the database alone, where the
// holds of every session and server instance meet, so no application lock is taken. On
// a TCP session the agency and the agent that hold must be the operator's own.
#include <string>

#include "host/uContextoChamada.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "schedules/KaMarcacaoPoltrona.h"
#include "schedules/uSMHorarios.h"

using platform::TDateTime;

// Publishes three versions of one seat-marking call and implements them over two shared templates.
// Each method builds its own marking object on the stack, has Preencher check the operator and
// copy the common fields, sets the fields its version adds, and ends in Executar, which marks or
// releases according to Acao. That order matters because Executar runs the object at once, so a
// field set afterwards would not reach the operation. No state is kept here between calls.
void TSMHorarios::PublishMarcacao(platform::rpc::MethodTable<TSMHorarios>& t) {
    namespace rule = platform::rpc::rule;
    // One text serves the three registrations, so changing it changes the declared write rule of
    // every version.
    constexpr const char* kRegraReserva =
        "the agency and the agent are the principal's own; a hold is granted only on a free seat, "
        "under the seat guard, and a release removes only that agency's and agent's hold";
    t.Publish("MarcacaoPoltrona", &TSMHorarios::MarcacaoPoltrona,
              {"Agencia", "Agente", "Linha", "DataSaida", "Sentido", "Embarque", "Desembarque", "Poltrona",
               "PodeSobreporReserva", "Passagem_Id", "Acao"})
        .Writes(rule::Owner | rule::State, kRegraReserva);
    // The names follow the order of the method's parameters. Several neighbours share a type, so a
    // swapped pair such as Embarque and Desembarque would still compile.
    t.Publish("MarcacaoPoltrona_V2", &TSMHorarios::MarcacaoPoltrona_V2,
              {"Agencia", "Agente", "Linha", "DataSaida", "Sentido", "Embarque", "Desembarque", "Poltrona",
               "PodeSobreporReserva", "Passagem_Id", "DataHoraViagem", "Acao"})
        .Writes(rule::Owner | rule::State, kRegraReserva);
    // Origen and Destino come before Embarque and Desembarque here, and TipoVeiculo_Id before
    // Poltrona, so this list is not the second version's with names added at the end.
    t.Publish("MarcacaoPoltrona_V3", &TSMHorarios::MarcacaoPoltrona_V3,
              {"Agencia", "Agente", "Linha", "DataSaida", "Sentido", "Origen", "Destino", "Embarque", "Desembarque",
               "TipoVeiculo_Id", "Poltrona", "PodeSobreporReserva", "Passagem_Id", "DataHoraViagem", "Acao"})
        .Writes(rule::Owner | rule::State, kRegraReserva);
}

namespace {

// Works on any class having these members, so the three marking classes need no common base. A
// member missing from one of them shows up as a compile error where its method calls this.
template <class M>
void Preencher(M& m, platform::Connection* Gravacao, const std::string& Agencia, const std::string& Agente, const std::string& Linha,
               TDateTime DataSaida, const std::string& Sentido, const std::string& Embarque,
               const std::string& Desembarque, int32_t Poltrona, bool PodeSobreporReserva, int32_t Passagem_Id) {
    // Both checks come before the first assignment, so a refusal raised by either leaves the
    // object without a connection and nothing is marked or released.
    VerificarPrincipalSeccionamentoCodigo(Agencia);
    VerificarPrincipalCodigoSAT(Agente);
    m.Connection = Gravacao;
    m.Agencia = Agencia;
    m.Agente = Agente;
    m.Linha = Linha;
    // One date-time fills two fields: a departure on the 10th at 14:30 gives the 10th as DataSaida
    // and 14:30 as HoraSaida.
    m.DataSaida = platform::DateOf(DataSaida);
    m.HoraSaida = platform::TimeOf(DataSaida);
    m.Sentido = Sentido;
    m.Embarque = Embarque;
    m.Desembarque = Desembarque;
    m.Poltrona = Poltrona;
    m.PodeSobreporReserva = PodeSobreporReserva;
    m.Passagem_Id = Passagem_Id;
}

// "Marcar" and "Desmarcar" exactly. Any other text is refused: answering 0 would read as a
// release to a client that mistyped a hold.
template <class M>
int32_t Executar(M& m, const std::string& Acao) {
    if (Acao == "Marcar") {
        // Marcar must run before Semaforo_Id is read, since the id returned to the client is that
        // of the hold just asked for.
        m.Marcar();
        return m.Semaforo_Id();
    }
    // Reached only when Acao is not "Marcar". The comparison is case-sensitive, so "desmarcar" or
    // an empty text raises before either operation runs.
    if (Acao != "Desmarcar")
        throw platform::Exception("Ação de marcação de poltrona inválida: '" + Acao +
                                  "'. Use Marcar ou Desmarcar.");
    // The 0 that follows says only that Desmarcar returned without raising; it carries no count or
    // id of what was released.
    m.Desmarcar();
    return 0;
}

}  // namespace

int32_t TSMHorarios::MarcacaoPoltrona(const std::string& Agencia, const std::string& Agente,
                                      const std::string& Linha, TDateTime DataSaida, const std::string& Sentido,
                                      const std::string& Embarque, const std::string& Desembarque, int32_t Poltrona,
                                      bool PodeSobreporReserva, int32_t Passagem_Id, const std::string& Acao) {
    TKaMarcacaoPoltrona m;
    // The write connection is fetched as an argument, so it is obtained before Preencher checks
    // the agency and the agent.
    Preencher(m, Contexto().ConexaoMysqlGravacao(), Agencia, Agente, Linha, DataSaida, Sentido, Embarque, Desembarque, Poltrona, PodeSobreporReserva,
              Passagem_Id);
    return Executar(m, Acao);
}

int32_t TSMHorarios::MarcacaoPoltrona_V2(const std::string& Agencia, const std::string& Agente,
                                         const std::string& Linha, TDateTime DataSaida, const std::string& Sentido,
                                         const std::string& Embarque, const std::string& Desembarque,
                                         int32_t Poltrona, bool PodeSobreporReserva, int32_t Passagem_Id,
                                         TDateTime DataHoraViagem, const std::string& Acao) {
    TKaMarcacaoPoltrona_V2 m;
    Preencher(m, Contexto().ConexaoMysqlGravacao(), Agencia, Agente, Linha, DataSaida, Sentido, Embarque, Desembarque, Poltrona, PodeSobreporReserva,
              Passagem_Id);
    // The trip's date-time is split like the departure's but kept apart from it, so the two may
    // differ, for example when a trip starts on the 10th at 22:00 and departs from the boarding
    // stop on the 11th at 01:30.
    m.DataViagem = platform::DateOf(DataHoraViagem);
    m.HoraViagem = platform::TimeOf(DataHoraViagem);
    return Executar(m, Acao);
}

int32_t TSMHorarios::MarcacaoPoltrona_V3(const std::string& Agencia, const std::string& Agente,
                                         const std::string& Linha, TDateTime DataSaida, const std::string& Sentido,
                                         const std::string& Origen, const std::string& Destino,
                                         const std::string& Embarque, const std::string& Desembarque,
                                         int32_t TipoVeiculo_Id, int32_t Poltrona, bool PodeSobreporReserva,
                                         int32_t Passagem_Id, TDateTime DataHoraViagem, const std::string& Acao) {
    TKaMarcacaoPoltrona_V3 m;
    Preencher(m, Contexto().ConexaoMysqlGravacao(), Agencia, Agente, Linha, DataSaida, Sentido, Embarque, Desembarque, Poltrona, PodeSobreporReserva,
              Passagem_Id);
    // The published parameter is spelt Origen and the field Origem; this assignment joins the two
    // spellings.
    m.Origem = Origen;
    m.Destino = Destino;
    m.TipoVeiculo_Id = TipoVeiculo_Id;
    m.DataViagem = platform::DateOf(DataHoraViagem);
    m.HoraViagem = platform::TimeOf(DataHoraViagem);
    return Executar(m, Acao);
}
