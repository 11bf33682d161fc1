// uSMHorariosVerificacao: the checks of the schedule module before a sale (see
// uSMHorarios.h): the four versions of the schedule validation, the connection checks
// (blocked, the leg that carries the connection discount, where a trip's leg ends), the
// kilometres of a stretch of a trip, whether fares are taken at the travel date, and the
// private permission check the lists use. Every value reaches the database bound; the
// only SQL written with a value is the discount leg's packet, whose id is an integer.
#include <memory>
#include <string>

#include "base/KaUtils.h"
#include "host/uContextoChamada.h"
#include "host/uParametro.h"
#include "host/uSMContainer.h"
#include "host/uSMPrincipal.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"
#include "schedules/KaHorario.h"
#include "schedules/uSMHorarios.h"
#include "schedules/checks/uServicoVerificacaoHorario.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

using platform::TDateTime;
using platform::Variant;

// Publishes the schedule checks that callers run before a sale, and implements them.
// VerificarHorario hands its question straight to the validation service, while the _NEW, _NEW_V2
// and _SM versions share VerificarHorarioRecurso and differ in the switches they pass to it. That
// shared path also rewrites the caller's origin, destination, boarding and landing codes with what
// the validator leaves in them. The connection, distance and fare-date checks are single queries
// on the read connection, and most of them turn an empty result into false, zero or an empty
// string. The permission check is not published here and is the one that throws when it cannot
// decide.
void TSMHorarios::PublishVerificacao(platform::rpc::MethodTable<TSMHorarios>& t) {
    t.Publish("VerificarHorario", &TSMHorarios::VerificarHorario,
              {"Linha_Codigo", "Origem_Codigo", "Destino_Codigo", "Embarque_Codigo", "Desembarque_Codigo", "Sentido",
               "Categoria_Codigo", "Metodo", "DataHoraSaida", "DataAtual", "Poltrona", "PodeMarcarHorarioBloqueado",
               "Conexao_Id"}).Reads();
    // The line code comes fifth here but first in VerificarHorario, so an argument list cannot be
    // moved from one version to the other unchanged.
    t.Publish("VerificarHorario_NEW", &TSMHorarios::VerificarHorario_NEW,
              {"Origem_Codigo", "Destino_Codigo", "Embarque_Codigo", "Desembarque_Codigo", "Linha_Codigo", "Sentido",
               "Categoria_Codigo", "Metodo", "DataHoraSaida", "Poltrona", "VerificaRestricao", "ConsultaTarifa"})
        .Reads();
    t.Publish("VerificarHorario_NEW_V2", &TSMHorarios::VerificarHorario_NEW_V2,
              {"Origem_Codigo", "Destino_Codigo", "Embarque_Codigo", "Desembarque_Codigo", "Linha_Codigo", "Sentido",
               "Categoria_Codigo", "Metodo", "DataHoraSaida", "Poltrona", "VerificaRestricao", "ConsultaTarifa"})
        .Reads();
    // The same twelve arguments as the two versions above, with the blocked-schedule switch added
    // at the end. Here the caller decides it, while _NEW and _NEW_V2 fix it themselves.
    t.Publish("VerificarHorario_SM", &TSMHorarios::VerificarHorario_SM,
              {"Origem_Codigo", "Destino_Codigo", "Embarque_Codigo", "Desembarque_Codigo", "Linha_Codigo", "Sentido",
               "Categoria_Codigo", "Metodo", "DataHoraSaida", "Poltrona", "VerificaRestricao", "ConsultaTarifa",
               "PodeMarcarHorarioBloqueado"}).Reads();
    t.Publish("VerificaHorarioConexao", &TSMHorarios::VerificaHorarioConexao, {"Conexao_Id"}).Reads();
    t.Publish("VerificaHorarioConexaoDesconto", &TSMHorarios::VerificaHorarioConexaoDesconto, {"Conexao_Id"}).Reads();
    t.Publish("VerificaHorarioConexaoEmitiDescto", &TSMHorarios::VerificaHorarioConexaoEmitiDescto, {"Conexao_Id"})
        .Reads();
    t.Publish("VerificaDestinoDaViagemEmHorarioDeConexao", &TSMHorarios::VerificaDestinoDaViagemEmHorarioDeConexao,
              {"Conexao_Id", "Viagem_Id"}).Reads();
    t.Publish("VerificaKmPercurso", &TSMHorarios::VerificaKmPercurso, {"Viagem_Id", "Embarque", "Desembarque"}).Reads();
    t.Publish("VendaPorDataViagemVigencia", &TSMHorarios::VendaPorDataViagemVigencia, {"DataViagem"}).Reads();
}

namespace {

// The method word of the published versions: "hvDataSaida" exactly (letter case included)
// names the departure's date, anything else the travel date.
TKaHorarioVerificaMetodo BaseDe(const std::string& Metodo) { return Metodo == "hvDataSaida" ? hvDataSaida : hvDataViagem; }

}  // namespace

// Builds a new service for each call, over the session's write connection and its parameters. The
// validation therefore reads through a different connection from the plain queries below, which
// use the read one.
TServicoVerificacaoHorario TSMHorarios::Verificacao() {
    return TServicoVerificacaoHorario(*Contexto().ConexaoMysqlGravacao(), Contexto().Parametros());
}

std::string TSMHorarios::VerificarHorario(const std::string& Linha_Codigo, const std::string& Origem_Codigo,
                                          const std::string& Destino_Codigo, const std::string& Embarque_Codigo,
                                          const std::string& Desembarque_Codigo, const std::string& Sentido,
                                          const std::string& Categoria_Codigo, const std::string& Metodo,
                                          TDateTime DataHoraSaida, TDateTime DataAtual, int32_t Poltrona,
                                          bool PodeMarcarHorarioBloqueado, int32_t Conexao_Id) {
    // The values go in by position, and several neighbours are strings, so two swapped codes would
    // still compile. This version takes the current moment from the caller's DataAtual, where
    // VerificarHorarioRecurso asks the server for it, and it is the only one that passes on a real
    // Conexao_Id.
    return Verificacao().Verificar({Linha_Codigo, Origem_Codigo, Destino_Codigo, Embarque_Codigo, Desembarque_Codigo,
                                    Sentido, Categoria_Codigo, BaseDe(Metodo), DataHoraSaida, DataAtual, Poltrona,
                                    PodeMarcarHorarioBloqueado, Conexao_Id});
}

// Shared body of the three later versions. The four place codes are both input and output.
// Categoria_Codigo is output only when CorrigirCategoria is set and the validator reports the
// category as missing from the map; otherwise it keeps the value it came with. The returned text
// is the validator's message, except in that corrected case, where it is empty.
std::string TSMHorarios::VerificarHorarioRecurso(std::string& Origem_Codigo, std::string& Destino_Codigo,
                                                 std::string& Embarque_Codigo, std::string& Desembarque_Codigo,
                                                 const std::string& Linha_Codigo, const std::string& Sentido,
                                                 std::string& Categoria_Codigo, const std::string& Metodo,
                                                 TDateTime DataHoraSaida, int32_t Poltrona, bool VerificaRestricao,
                                                 bool ConsultaTarifa, bool PodeMarcarHorarioBloqueado,
                                                 bool AutorizarRecurso, bool CorrigirCategoria) {
    // The question is a named, modifiable object because the place codes are read back from it
    // after the validation. Designated initializers must follow the order in which the struct
    // declares its fields, so a new field has to be inserted at its own position. Conexao_Id is
    // fixed at 0 because these versions receive no connection.
    TPerguntaHorario p{.Linha = Linha_Codigo, .Origem = Origem_Codigo, .Destino = Destino_Codigo,
                       .Embarque = Embarque_Codigo, .Desembarque = Desembarque_Codigo, .Sentido = Sentido,
                       .Categoria = Categoria_Codigo, .Base = BaseDe(Metodo), .DataHoraSaida = DataHoraSaida,
                       .DataAtual = Contexto().GetDataHoraServidor(), .Poltrona = Poltrona,
                       .PodeMarcarHorarioBloqueado = PodeMarcarHorarioBloqueado, .Conexao_Id = 0};
    const auto r = Verificacao().VerificarNoRecurso(p, {VerificaRestricao, ConsultaTarifa, AutorizarRecurso});
    // Copied back before the outcome is looked at, so the caller gets the validator's codes on a
    // refusal too.
    Origem_Codigo = p.Origem;
    Destino_Codigo = p.Destino;
    Embarque_Codigo = p.Embarque;
    Desembarque_Codigo = p.Desembarque;
    // A sellable result returns here with whatever message it carries, so the category is never
    // replaced after a successful check.
    if (r.Vendavel() || !CorrigirCategoria) return r.Mensagem;
    // A chosen category the multi-category bus does not carry is no refusal: the seat
    // sold decides the category.
    if (r.CategoriaForaDoMapa) {
        // The trip is looked up again by departure and line, since the question carries no trip
        // id. Viagem_Id answers 0 when no trip matches, and that 0 is then what the category
        // lookup receives.
        Categoria_Codigo = CarregarCategoriaPoltrona(Viagem_Id(DataHoraSaida, Linha_Codigo), Poltrona);
        return {};
    }
    return r.Mensagem;
}

std::string TSMHorarios::VerificarHorario_NEW(std::string& Origem_Codigo, std::string& Destino_Codigo,
                                              std::string& Embarque_Codigo, std::string& Desembarque_Codigo,
                                              const std::string& Linha_Codigo, const std::string& Sentido,
                                              const std::string& Categoria_Codigo, const std::string& Metodo,
                                              TDateTime DataHoraSaida, int32_t Poltrona, bool VerificaRestricao,
                                              bool ConsultaTarifa) {
    // The shared body needs a string it may write to, while this version promises not to change
    // the caller's category. The local copy satisfies both and is dropped on return.
    std::string categoria = Categoria_Codigo;
    // The three closing values are, in order, blocked schedules not allowed, resource not
    // authorised and category not corrected. A category missing from the map therefore stays a
    // refusal in this version.
    return VerificarHorarioRecurso(Origem_Codigo, Destino_Codigo, Embarque_Codigo, Desembarque_Codigo, Linha_Codigo,
                                   Sentido, categoria, Metodo, DataHoraSaida, Poltrona, VerificaRestricao,
                                   ConsultaTarifa, false, false, false);
}

std::string TSMHorarios::VerificarHorario_NEW_V2(std::string& Origem_Codigo, std::string& Destino_Codigo,
                                                 std::string& Embarque_Codigo, std::string& Desembarque_Codigo,
                                                 const std::string& Linha_Codigo, const std::string& Sentido,
                                                 std::string& Categoria_Codigo, const std::string& Metodo,
                                                 TDateTime DataHoraSaida, int32_t Poltrona, bool VerificaRestricao,
                                                 bool ConsultaTarifa) {
    // Differs from VerificarHorario_NEW in the first and last switches: blocked schedules may be
    // marked, and a category missing from the map is replaced in the caller's variable by that of
    // the seat.
    return VerificarHorarioRecurso(Origem_Codigo, Destino_Codigo, Embarque_Codigo, Desembarque_Codigo, Linha_Codigo,
                                   Sentido, Categoria_Codigo, Metodo, DataHoraSaida, Poltrona, VerificaRestricao,
                                   ConsultaTarifa, true, false, true);
}

std::string TSMHorarios::VerificarHorario_SM(std::string& Origem_Codigo, std::string& Destino_Codigo,
                                             std::string& Embarque_Codigo, std::string& Desembarque_Codigo,
                                             const std::string& Linha_Codigo, const std::string& Sentido,
                                             std::string& Categoria_Codigo, const std::string& Metodo,
                                             TDateTime DataHoraSaida, int32_t Poltrona, bool VerificaRestricao,
                                             bool ConsultaTarifa, bool PodeMarcarHorarioBloqueado) {
    // Read before the validator runs, as a missing parameter must fail the check.
    const bool autorizar = Contexto().Parametros().AsBoolean("AutorizarRecursoDesembarqueAposDestino");
    // Corrects the category as _NEW_V2 does, but takes the blocked-schedule switch from the caller
    // and the resource authorisation from the system parameter read above.
    return VerificarHorarioRecurso(Origem_Codigo, Destino_Codigo, Embarque_Codigo, Desembarque_Codigo, Linha_Codigo,
                                   Sentido, Categoria_Codigo, Metodo, DataHoraSaida, Poltrona, VerificaRestricao,
                                   ConsultaTarifa, PodeMarcarHorarioBloqueado, autorizar, true);
}

// Only the newest situation row counts, newest meaning the highest Id. If row 5 says "Bloqueada"
// and row 9 says something else, the connection is not blocked. A connection with no situation
// rows is not blocked either, and letter case is ignored.
bool TSMHorarios::VerificaHorarioConexao(int32_t Conexao_Id) {
    auto q = Contexto().CriarADQueryLeitura();
    q->SetSQL(
        "SELECT Situacao FROM HorarioConexaoSituacao WHERE HorarioConexao_Id = :Conexao_Id "
        "ORDER BY Id DESC LIMIT 1");
    q->ParamByName("Conexao_Id").SetAsInteger(Conexao_Id);
    q->Open();
    return !q->IsEmpty() && EqualsIgnoreCase(q->Fields(0).AsString(), "Bloqueada");
}

// Returns the trip of the first leg, by Id, that is marked with EmitirDescto. Zero means that no
// leg is marked or that the marked leg has no trip, so callers must not use it as a trip id.
int32_t TSMHorarios::VerificaHorarioConexaoDesconto(int32_t Conexao_Id) {
    auto q = Contexto().CriarADQueryLeitura();
    q->SetSQL(
        "SELECT Viagem_Id FROM HorarioConexaoTrecho WHERE HorarioConexao_Id = :Conexao_Id AND EmitirDescto "
        "ORDER BY Id LIMIT 1");
    q->ParamByName("Conexao_Id").SetAsInteger(Conexao_Id);
    q->Open();
    return q->IsEmpty() || q->Fields(0).IsNull() ? 0 : q->Fields(0).AsInteger();
}

// Describes the discount leg with its departure, line, vehicle category and direction. The inner
// joins apply before LIMIT, so a leg counts only if its trip, schedule and line exist. The vehicle
// type is a left join, which keeps a leg whose trip has none and leaves CategoriaSAT null.
Variant TSMHorarios::VerificaHorarioConexaoEmitiDescto(int32_t Conexao_Id) {
    // The id is an integer the marshalling already checked: written as a number, it can
    // only ever be a number.
    return Contexto().ResultOleVariant(
        "SELECT HorarioConexaoTrecho.Viagem_Id, Viagem.DataSaida AS Viagem_DataSaida, "
        "Viagem.HoraSaida AS Viagem_HoraSaida, Linha.Codigo AS Linha_Codigo, TipoVeiculo.CategoriaSAT, "
        "Horario.Sentido "
        "FROM HorarioConexaoTrecho JOIN Viagem ON Viagem.Id = HorarioConexaoTrecho.Viagem_Id "
        "JOIN Horario ON Horario.Id = Viagem.Horario_Id JOIN Linha ON Linha.Id = Horario.Linha_Id "
        "LEFT JOIN TipoVeiculo ON TipoVeiculo.Id = Viagem.TipoVeiculo_Id "
        "WHERE HorarioConexaoTrecho.HorarioConexao_Id = " +
        std::to_string(Conexao_Id) +
        " AND HorarioConexaoTrecho.EmitirDescto ORDER BY HorarioConexaoTrecho.Id LIMIT 1");
}

// Gives the code of the section where this trip's leg of the connection ends. If the trip appears
// in more than one leg, the one with the lowest Id decides. An unknown pair, or a leg without a
// final section, gives an empty string.
std::string TSMHorarios::VerificaDestinoDaViagemEmHorarioDeConexao(int32_t Conexao_Id, int32_t Viagem_Id) {
    auto q = Contexto().CriarADQueryLeitura();
    q->SetSQL(
        "SELECT Seccionamento.Codigo FROM HorarioConexaoTrecho "
        "JOIN Seccionamento ON Seccionamento.Id = HorarioConexaoTrecho.Seccionamento_Id_Final "
        "WHERE HorarioConexaoTrecho.HorarioConexao_Id = :Conexao_Id AND HorarioConexaoTrecho.Viagem_Id = :Viagem_Id "
        "ORDER BY HorarioConexaoTrecho.Id LIMIT 1");
    q->ParamByName("Conexao_Id").SetAsInteger(Conexao_Id);
    q->ParamByName("Viagem_Id").SetAsInteger(Viagem_Id);
    q->Open();
    return q->IsEmpty() || q->Fields(0).IsNull() ? std::string() : q->Fields(0).AsString();
}

// Subtracts the trip's kilometres at the boarding section from those at the landing section. With
// 120 at boarding and 300 at landing the result is 180; with the two codes exchanged it would be
// -180, as the sign is kept. A null difference comes back as 0.0, so zero can also mean that the
// distance could not be worked out.
double TSMHorarios::VerificaKmPercurso(int32_t Viagem_Id, const std::string& Embarque,
                                       const std::string& Desembarque) {
    auto q = Contexto().CriarADQueryLeitura();
    q->SetSQL(
        "SELECT Func_ViagemKmTotal_Seccionamento(:Viagem_Id, (SELECT Id FROM Seccionamento WHERE Codigo = "
        ":Desembarque LIMIT 1)) - Func_ViagemKmTotal_Seccionamento(:Viagem_Id, (SELECT Id FROM Seccionamento "
        "WHERE Codigo = :Embarque LIMIT 1)) AS KMPercurso");
    q->ParamByName("Viagem_Id").SetAsInteger(Viagem_Id);
    q->ParamByName("Embarque").SetAsString(Embarque);
    q->ParamByName("Desembarque").SetAsString(Desembarque);
    q->Open();
    return q->IsEmpty() || q->Fields(0).IsNull() ? 0.0 : q->Fields(0).AsFloat();
}

// True when at least one validity period linked to a rule of Tipo 2 covers the travel date and has
// no cancellation row. Both limits are inclusive, and a null limit leaves that side open.
bool TSMHorarios::VendaPorDataViagemVigencia(TDateTime DataViagem) {
    auto q = Contexto().CriarADQueryLeitura();
    q->SetSQL(
        "SELECT EXISTS (SELECT 1 FROM RegrasPorData "
        "JOIN RegrasPorDataVigencia ON RegrasPorDataVigencia.RegrasPorData_Id = RegrasPorData.Id "
        "JOIN Vigencia ON Vigencia.Id = RegrasPorDataVigencia.Vigencia_Id "
        "WHERE RegrasPorData.Tipo = 2 "
        "AND (Vigencia.DataInicial IS NULL OR Vigencia.DataInicial <= :Data) "
        "AND (Vigencia.DataFinal IS NULL OR Vigencia.DataFinal >= :Data) "
        "AND NOT EXISTS (SELECT 1 FROM VigenciaCancel WHERE VigenciaCancel.Vigencia_Id = Vigencia.Id)) AS Existe");
    // The time of day is dropped so that the last day counts in full. A trip at 22:00 on the day
    // of DataFinal still satisfies DataFinal >= :Data, which it would not do with its time
    // attached.
    q->ParamByName("Data").SetAsDate(platform::DateOf(DataViagem));
    q->Open();
    // SELECT EXISTS yields one row holding 0 or 1 even when nothing matches, so no test for an
    // empty result is needed here.
    return q->Fields(0).AsInteger() == 1;
}

// Resolves the user's profile first, then looks for grants under either id, as Permissoes keeps
// users and profiles in the same IdUser column. Both queries run on the write connection.
bool TSMHorarios::VerificarPermissao(const std::string& Permissao, int32_t User_Id) {
    platform::escritas::Verificado(platform::rpc::rule::Permission);
    auto q = Contexto().CriarADQueryGravacao();
    q->SetSQL("SELECT Perfil FROM Usuarios WHERE IdUser = :User_Id LIMIT 1");
    q->ParamByName("User_Id").SetAsInteger(User_Id);
    q->Open();
    const int32_t perfil = q->IsEmpty() || q->Fields(0).IsNull() ? 0 : q->Fields(0).AsInteger();
    // A missing user, a null profile and a profile of 0 all end here. The caller gets an exception
    // rather than false, so an undetermined profile is not confused with a denied permission.
    if (perfil == 0)
        throw platform::Exception("não foi possível determinar o perfil do Usuário!\rTente novamente por favor.");
    // A grant of the profile or of the user counts unless the user's own row blocks it.
    auto p = Contexto().CriarADQueryGravacao();
    p->SetSQL(
        "SELECT EXISTS (SELECT 1 FROM Permissoes WHERE Modulo = 'ZUVIVO' AND ObjName = :ObjName "
        "AND IdUser IN (:Perfil, :User_Id)) AS Existe, "
        "EXISTS (SELECT 1 FROM Permissoes WHERE Modulo = 'ZUVIVO' AND ObjName = :ObjName "
        "AND IdUser = :User_Id AND Bloqueio = 1) AS Bloqueado");
    p->ParamByName("ObjName").SetAsString(Permissao);
    p->ParamByName("Perfil").SetAsInteger(perfil);
    p->ParamByName("User_Id").SetAsInteger(User_Id);
    p->Open();
    // Bloqueio is consulted only on the user's own row. A profile grant plus a user row with
    // Bloqueio = 1 gives Existe 1 and Bloqueado 1, hence false; the same grant with no user row
    // gives 1 and 0, hence true.
    return p->FieldByName("Existe").AsInteger() == 1 && p->FieldByName("Bloqueado").AsInteger() != 1;
}
