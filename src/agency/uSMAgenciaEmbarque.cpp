// uSMAgenciaEmbarque: boardings opened at an agency, their situations, the passengers
// expected at the stop, the baggage tags hung on boarded passengers and the boarded
// passengers of a period.
//
// The passengers of one query all travel on the same trip and board at the same agency,
// so the trip, its boardings and the current situation are read once and bound; only the
// per-ticket figures (history seat, boarding items, web check-in) are worked out per row.
#include <functional>
#include <string>

#include "agency/uAgenciaSql.h"
#include "agency/uSMAgencia.h"
#include "base/KaDialogs.h"
#include "host/uContextoChamada.h"
#include "host/uDadosReferencia.h"
#include "host/uPrincipal.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/rpc/Module.h"
#include "stock/uSMImpressos.h"

using platform::Variant;

namespace {

// Users holding this permission skip the closed-boarding check in ConsultaEmbarqueAgencia;
// everyone else is refused once the agency's boarding of the departure has a closing time.
const char* kPermissaoEmbarqueFechado = "actConcluirEmbarqueConfigurado";
const char* const kMsgEmbarqueOutraAgencia = "Operação recusada: o embarque pertence a outra agência.";

// The seat a ticket lost, as its history tells: a queue agent's unmarking first, then the
// no-show adjustments in this order; each the first such entry of the ticket.
std::string SqlPoltronaDoHistorico() {
    // Builds one scalar subquery on the ticket history, tied to the outer query's alias P.
    // SUBSTRING_INDEX with -1 keeps what follows the last marker, so text ending in "Poltrona: 12"
    // gives "12". The LOCATE test is needed because SUBSTRING_INDEX returns the whole text when
    // the marker is absent, and that text would then pass for a seat.
    auto entrada = [](const std::string& inicio, const std::string& marca) {
        return "(SELECT TRIM(SUBSTRING_INDEX(H.mOp, '" + marca + "', -1)) FROM DaROD.MSATA63 H WHERE H.cCodigo = "
               "P.Codigo AND H.cMod = TRIM(P.Modelo) AND H.cSerie = TRIM(P.Serie) AND H.cBilhet = P.Bilhete AND "
               "H.mOp LIKE '" + inicio + "%' AND LOCATE('" + marca + "', H.mOp) > 0 ORDER BY H.cOrdem, H.Id LIMIT 1)";
    };
    // COALESCE moves on only when a subquery gives NULL, that is, when the ticket has no such
    // entry; an entry with nothing after its marker yields an empty seat and ends the search. The
    // markers differ on purpose between the first entry and the others ("Poltrona: " against
    // "Poltrona.....: "), and with no entry at all the result is NULL.
    return "COALESCE(" + entrada("Operação: Passagem desmarcada por AGENTE FILA - BPE", "Poltrona: ") + ", " +
           entrada("Operação.....: Ajuste para embarque não realizado", "Poltrona.....: ") + ", " +
           entrada("Operação.....: Embarque não realizado", "Poltrona.....: ") + ", " +
           entrada("Operação.....: Desmarcação (não embarcada)", "Poltrona.....: ") + ")";
}

// The older ticket of the ticket's latest substitution link (type 10).
const char* kPassagemAnterior =
    "(SELECT PV.Passagem_Id_Vinculada FROM VRK.PassagemVinculo PV WHERE PV.Passagem_Id_Principal = P.Id AND "
    "PV.Tipo = 10 ORDER BY PV.Id DESC LIMIT 1)";

// The passengers of the stop: normal tickets of the departure boarding at the agency,
// without the types that never board here. Placeholders :Agencia, :Linha, :DataViagem,
// :DataSaida, :HoraSaida, :Sentido.
const char* kPassageirosDaParada =
    " FROM DaROD.MSGPA50 P "
    "LEFT JOIN VRK.TipoBilhete TB ON TB.Codigo = P.TipoBilh "
    "LEFT JOIN VRK.Seccionamento SE ON SE.Codigo = P.CodEmb "
    "LEFT JOIN VRK.Seccionamento SD ON SD.Codigo = P.Desemb "
    "WHERE P.SitBilh = 'N' AND P.CodEmb = :Agencia AND P.CodLin = :Linha AND P.Viagem = :DataViagem AND "
    "P.Saida = :DataSaida AND P.HorInic = :HoraSaida AND P.Sentido = :Sentido AND "
    "IFNULL(P.TipoBilh, '') NOT IN ('04', '08', '13', '24', '25', '27') "
    "ORDER BY P.Poltrona, P.NomePass";

// A departure of a line: the trip V of the schedule H of line L, by line code, direction
// ("Ida"/"Volta"), departure date and time (:Linha, :Sentido, :DataSaida, :HoraSaida).
const char* kPartida =
    " JOIN VRK.Viagem V ON V.Id = E.Viagem_Id JOIN VRK.Horario H ON H.Id = V.Horario_Id JOIN VRK.Linha L ON L.Id = "
    "H.Linha_Id";
// Starts with a space and carries no WHERE or AND, so each query puts its own connective in front.
// It relies on the aliases L, H and V, which kPartida or the query itself must have joined.
const char* kFiltroPartida =
    " L.Codigo = :Linha AND H.Sentido = :Sentido AND V.DataSaida = :DataSaida AND V.HoraSaida = :HoraSaida";

// Binds the four placeholders of kFiltroPartida. The direction here is the schedule's word, "Ida"
// or "Volta", not the "1" or "2" that the tickets use, and the date loses its time part so that it
// compares equal to a plain date.
void VincularPartida(platform::Query& q, const std::string& linha, const std::string& sentido,
                     platform::TDateTime data, const std::string& hora) {
    q.ParamByName("Linha").SetAsString(linha);
    q.ParamByName("Sentido").SetAsString(sentido);
    q.ParamByName("DataSaida").SetAsDate(platform::DateOf(data));
    q.ParamByName("HoraSaida").SetAsString(hora);
}

// What LerParada finds once per call. The situation is looked up over all boardings of the trip at
// the agency, so it need not belong to Embarque_Id: with boardings 10 and 12, and the newest
// situation row hung on 10, Embarque_Id is 12 while Situacao comes from 10.
struct TParada {
    int32_t Viagem_Id = 0;     // 0: no confirmed trip
    int32_t Embarque_Id = 0;   // the latest boarding of the trip at the agency
    std::string EmbarqueTipo;  // its type
    // The current situation among the boardings of the trip at the agency.
    bool TemSituacao = false;
    // Meaningful only when TemSituacao is true; Usuario is display text, a code and a name joined
    // by " - ".
    std::string Situacao, Usuario;
    int32_t Usuario_Id = 0;
    platform::TDateTime DataHora;
};

// Translates the schedule's direction word into the ticket table's code. Whatever is not exactly
// "Ida", an empty text included, counts as the return direction "2".
std::string Sentido(const std::string& horarioSentido) { return horarioSentido == "Ida" ? "1" : "2"; }

// Binds the six placeholders of kPassageirosDaParada and no others; a query that adds parameters
// to its select list must bind those itself. Trip date and departure date are separate ticket
// columns, P.Viagem and P.Saida, and both have to match.
void VincularParada(platform::Query& q, const TConsultaEmbarqueAgencia& d) {
    q.ParamByName("Agencia").SetAsString(d.Embarque_Codigo);
    q.ParamByName("Linha").SetAsString(d.Linha_Codigo);
    q.ParamByName("DataViagem").SetAsDate(platform::DateOf(d.Viagem_DataViagem));
    q.ParamByName("DataSaida").SetAsDate(platform::DateOf(d.Viagem_DataSaida));
    q.ParamByName("HoraSaida").SetAsString(d.Viagem_HoraSaida);
    q.ParamByName("Sentido").SetAsString(Sentido(d.Horario_Sentido));
}

// Three lookups, each depending on the one before: trip, latest boarding, current situation. The
// first that finds nothing returns what is known so far, with the remaining fields at their
// defaults, so a missing trip or boarding is a normal result and not an error.
TParada LerParada(TContextoChamada& ctx, const TConsultaEmbarqueAgencia& d) {
    TParada r;
    auto q = ctx.CriarADQueryGravacao();
    // A trip counts only when confirmed and given a vehicle type. If several trips match the same
    // departure, the lowest id wins, which keeps the choice the same from one call to the next.
    q->SetSQL(
        "SELECT V.Id FROM VRK.Viagem V JOIN VRK.Horario H ON H.Id = V.Horario_Id JOIN VRK.Linha L ON L.Id = "
        "H.Linha_Id WHERE" + std::string(kFiltroPartida) +
        " AND V.Confirmado = 1 AND V.TipoVeiculo_Id IS NOT NULL ORDER BY V.Id LIMIT 1");
    // Maps each text other than "Ida" to "Volta", the same rule as Sentido(), so the trip found
    // here and the tickets selected by VincularParada lie in the same direction.
    VincularPartida(*q, d.Linha_Codigo, d.Horario_Sentido == "Ida" ? "Ida" : "Volta", d.Viagem_DataSaida,
                    d.Viagem_HoraSaida);
    q->Open();
    // Without a trip the callers still list the tickets, because the passenger query does not join
    // the trip; its id simply goes out as NULL.
    if (q->Eof()) return r;
    r.Viagem_Id = q->Fields(0).AsInteger();
    q->Close();
    // The highest id is taken as the latest boarding. Closed boardings are not filtered out, so
    // the one returned may already have a closing time.
    q->SetSQL(
        "SELECT E.Id, E.Tipo FROM VRK.Embarque E JOIN VRK.Seccionamento S ON S.Id = E.Agencia_Id WHERE E.Viagem_Id = "
        ":Viagem AND S.Codigo = :Agencia ORDER BY E.Id DESC LIMIT 1");
    q->ParamByName("Viagem").SetAsInteger(r.Viagem_Id);
    q->ParamByName("Agencia").SetAsString(d.Embarque_Codigo);
    q->Open();
    // Stopping here loses nothing: situations are reached through a boarding of this trip at this
    // agency, and there is none.
    if (q->Eof()) return r;
    r.Embarque_Id = q->Fields(0).AsInteger();
    r.EmbarqueTipo = q->Fields(1).AsString();
    q->Close();
    // User and employee are left joins so that a situation survives when either is missing. The
    // IFNULLs matter because CONCAT returns NULL as soon as one part is NULL: employee code 123
    // with no user name gives "123 - " instead of nothing.
    q->SetSQL(
        "SELECT ES.Situacao, ES.Usuario_Id, ES.DataHoraRegistro, CONCAT(IFNULL(PF.CodigoSAT, ''), ' - ', "
        "IFNULL(U.Nome, '')) AS Usuario FROM VRK.EmbarqueSituacao ES JOIN VRK.Embarque E ON E.Id = ES.Embarque_Id "
        "JOIN VRK.Seccionamento S ON S.Id = E.Agencia_Id LEFT JOIN VRK.Usuarios U ON U.IdUser = ES.Usuario_Id "
        "LEFT JOIN VRK.PessoaFuncionario PF ON PF.Id = U.Pessoa_Id_Funcionario WHERE E.Viagem_Id = :Viagem AND "
        "S.Codigo = :Agencia ORDER BY ES.Id DESC LIMIT 1");
    q->ParamByName("Viagem").SetAsInteger(r.Viagem_Id);
    q->ParamByName("Agencia").SetAsString(d.Embarque_Codigo);
    q->Open();
    if (q->Eof()) return r;
    r.TemSituacao = true;
    r.Situacao = q->FieldByName("Situacao").AsString();
    r.Usuario_Id = q->FieldByName("Usuario_Id").AsInteger();
    r.Usuario = q->FieldByName("Usuario").AsString();
    r.DataHora = q->FieldByName("DataHoraRegistro").AsDateTime();
    return r;
}

// A bound value, or NULL when absent.
void Opcional(platform::Query& q, const char* nome, bool tem, const std::function<void(platform::Param&)>& v) {
    if (tem)
        v(q.ParamByName(nome));
    else
        q.ParamByName(nome).Clear(platform::FieldType::Integer);
}

// On TCP a boarding is written only by its own agency, the principal's: `sql` (one
// parameter :Id) reads the agency id of the row the writer names, on the writer's
// connection. A row that records no agency is refused; an id naming no row passes, and the
// writer finds nothing.
void VerificarEmbarqueDoPrincipal(platform::Connection& c, const char* sql, int32_t id) {
    // Records the owner rule before the early returns, so it is noted for sessions that are not
    // bound to a principal as well.
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    // A session not bound to a principal has no agency to compare with, so it leaves without
    // running the query.
    if (!SessaoVinculadaAoPrincipal()) return;
    platform::Query q(&c);
    q.SetSQL(sql);
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();
    if (q.Eof()) return;
    // A NULL agency is handed on as 0. This works only if the given SQL returns a row for a broken
    // chain of parents, which is why the tag queries below use left joins.
    ExigirAgenciaDoPrincipal({q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInteger()}, kMsgEmbarqueOutraAgencia);
}

// The agency recorded on the boarding itself, used when closing it, giving it a situation or
// hanging a tag under it.
const char* const kAgenciaDoEmbarque = "SELECT Agencia_Id FROM VRK.Embarque WHERE Id = :Id";
// Left joins on purpose: a tag whose boarding item or boarding is gone still yields a row, with a
// NULL agency, and is refused. Inner joins would yield no row, which VerificarEmbarqueDoPrincipal
// lets pass. The same holds for the alighting query that follows.
const char* const kAgenciaDaEtiqueta =
    "SELECT E.Agencia_Id FROM VRK.EmbarqueItemBagagem B LEFT JOIN VRK.EmbarqueItem EI ON EI.Id = B.EmbarqueItem_Id "
    "LEFT JOIN VRK.Embarque E ON E.Id = EI.Embarque_Id WHERE B.Id = :Id";
// A tag comes off at the passenger's alighting agency, which is another agency than the one
// that hung it: that agency is the ticket's alighting stop.
const char* const kAgenciaDoDesembarque =
    "SELECT S.Id FROM VRK.EmbarqueItemBagagem B LEFT JOIN VRK.EmbarqueItem EI ON EI.Id = B.EmbarqueItem_Id "
    "LEFT JOIN DaROD.MSGPA50 P ON P.Id = EI.MSGPA50_Id LEFT JOIN VRK.Seccionamento S ON S.Codigo = P.Desemb "
    "WHERE B.Id = :Id";

// A row that names its parent by id is written only under a parent that exists, for every
// caller: a row hung on an id not yet used would be inherited by whatever row takes it.
void ExigirPaiDoEmbarque(platform::Connection& c, const char* sql, int32_t id, const std::string& recusa) {
    // Only the presence of a row counts; the selected column is never read. The caller supplies
    // the message, since the parent may be an agency or a trip.
    platform::Query q(&c);
    q.SetSQL(sql);
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();
    if (q.Eof()) throw platform::Exception(recusa);
}

}  // namespace

// Opens a boarding and returns its new id. It does not look for one already open: each successful
// call adds a row, and LerParada then treats the newest as the stop's boarding. The principal
// checks come before the lookups, so a refused caller does not learn whether the agency or trip
// exists.
int32_t TSMAgencia::GravarEmbarque(int32_t Agencia_Id, int32_t Viagem_Id, int32_t Usuario_Id) {
    VerificarPrincipalSeccionamento(Agencia_Id);
    VerificarPrincipalUsuario(Usuario_Id);
    ExigirPaiDoEmbarque(*ContextoDe(*this).ConexaoMysqlGravacao(), "SELECT 1 FROM VRK.Seccionamento WHERE Id = :Id",
                        Agencia_Id, "Agência " + std::to_string(Agencia_Id) + " não encontrada.");
    ExigirPaiDoEmbarque(*ContextoDe(*this).ConexaoMysqlGravacao(), "SELECT 1 FROM VRK.Viagem WHERE Id = :Id", Viagem_Id,
                        "Viagem " + std::to_string(Viagem_Id) + " não encontrada.");
    // The opening time is asked for by agency id, hence after the check that the agency exists.
    const platform::TDateTime agora =
        dadosreferencia::DataHoraSeccionamento(*ContextoDe(*this).ConexaoMysqlGravacao(), Agencia_Id);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    platform::Query q(&c);
    q.SetSQL(
        "INSERT INTO VRK.Embarque (Agencia_Id, Viagem_Id, UsuarioAbertura_Id, Tipo, DataHoraAbertura) VALUES "
        "(:Agencia, :Viagem, :Usuario, 'Agência', :DataHora)");
    q.ParamByName("Agencia").SetAsInteger(Agencia_Id);
    q.ParamByName("Viagem").SetAsInteger(Viagem_Id);
    q.ParamByName("Usuario").SetAsInteger(Usuario_Id);
    q.ParamByName("DataHora").SetAsDateTime(agora);
    q.ExecSQL();
    // The id belongs to the last insert on this connection, so it must be read from the same `c`
    // that ran the statement and before another insert there.
    return int32_t(c.LastInsertId());
}

// Filling DataHoraFechamento is what closes a boarding; ConsultaEmbarqueAgencia tests that column
// for NULL. The update has no condition on an earlier closing, so a second call replaces user and
// time, and an unknown id changes no row and raises nothing.
void TSMAgencia::FecharEmbarque(int32_t Embarque_Id, int32_t Usuario_Id) {
    VerificarPrincipalUsuario(Usuario_Id);
    VerificarEmbarqueDoPrincipal(*ContextoDe(*this).ConexaoMysqlGravacao(), kAgenciaDoEmbarque, Embarque_Id);
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    q->SetSQL(
        "UPDATE VRK.Embarque SET UsuarioFechamento_Id = :Usuario, DataHoraFechamento = CURRENT_TIMESTAMP WHERE Id = "
        ":Id");
    q->ParamByName("Usuario").SetAsInteger(Usuario_Id);
    q->ParamByName("Id").SetAsInteger(Embarque_Id);
    q->ExecSQL();
}

// Adds a row to the boarding's history instead of changing the last one; the row with the highest
// id is what LerParada reports as current. Situacao is stored as given, and the text 'Bloqueado'
// is the one AjustarEmbarquesBloqueados later looks for.
void TSMAgencia::GravarEmbarqueSituacao(int32_t Embarque_Id, int32_t Usuario_Id, const std::string& Situacao) {
    if (Embarque_Id <= 0)
        throw platform::Exception("Erro ao gravar situação do embarque, o ID do embarque deve ser informado!");
    if (Usuario_Id <= 0)
        throw platform::Exception("Erro ao gravar situação do embarque, o ID do usuário deve ser informado!");
    VerificarPrincipalUsuario(Usuario_Id);
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    // This read serves two ends: it refuses an unknown boarding, which
    // VerificarEmbarqueDoPrincipal alone would let through, and it gets the agency whose time
    // stamps the new row.
    q->SetSQL("SELECT Agencia_Id FROM VRK.Embarque WHERE Id = :Id");
    q->ParamByName("Id").SetAsInteger(Embarque_Id);
    q->Open();
    if (q->Eof()) throw platform::Exception("Embarque " + std::to_string(Embarque_Id) + " não encontrado.");
    // A boarding without an agency gives 0 here. A session bound to a principal is refused by the
    // ownership check below; other sessions go on with agency 0.
    const int32_t agencia = q->Fields(0).IsNull() ? 0 : q->Fields(0).AsInteger();
    q->Close();
    VerificarEmbarqueDoPrincipal(*ContextoDe(*this).ConexaoMysqlGravacao(), kAgenciaDoEmbarque, Embarque_Id);
    const platform::TDateTime agora =
        dadosreferencia::DataHoraSeccionamento(*ContextoDe(*this).ConexaoMysqlGravacao(), agencia);
    // The query object is reused for the insert, so the select had to be closed first and its
    // agency copied into a local.
    q->SetSQL(
        "INSERT INTO VRK.EmbarqueSituacao (Embarque_Id, Usuario_Id, Situacao, Obs, DataHoraRegistro) VALUES (:Embarque, "
        ":Usuario, :Situacao, 'Gerado automaticamente pelo VRK XE.', :DataHora)");
    q->ParamByName("Embarque").SetAsInteger(Embarque_Id);
    q->ParamByName("Usuario").SetAsInteger(Usuario_Id);
    q->ParamByName("Situacao").SetAsString(Situacao);
    q->ParamByName("DataHora").SetAsDateTime(agora);
    q->ExecSQL();
}

void TSMAgencia::AjustarEmbarquesBloqueados() {
    // Every passenger query runs this, so two terminals may release at once: the loser of a
    // lock conflict simply runs it again.
    platform::RetryOnLockConflict("AjustarEmbarquesBloqueados", [&] {
        // The query is created inside the retried block, so each attempt starts with a fresh one
        // and not with what a failed attempt left behind.
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        // B picks, per boarding, the newest 'Bloqueado' row older than 60 minutes; A and C require
        // the boarding's latest row to be 'Bloqueado' too. A row blocked at 08:00 with nothing
        // after it becomes 'Pendente' at 09:30, but stays as it is if a later row holds another
        // situation. The row is rewritten in place, keeping its user and time. The grouped
        // subqueries are derived tables, which MySQL materialises, so the table being updated can
        // also be read.
        q->SetSQL(
            "UPDATE VRK.EmbarqueSituacao S "
            "JOIN (SELECT Embarque_Id, MAX(Id) AS Id FROM VRK.EmbarqueSituacao WHERE Situacao = 'Bloqueado' AND "
            "DataHoraRegistro < NOW() - INTERVAL 60 MINUTE GROUP BY Embarque_Id) B ON B.Id = S.Id "
            "JOIN (SELECT Embarque_Id, MAX(Id) AS Id FROM VRK.EmbarqueSituacao GROUP BY Embarque_Id) A ON "
            "A.Embarque_Id = S.Embarque_Id "
            "JOIN VRK.EmbarqueSituacao C ON C.Id = A.Id AND C.Situacao = 'Bloqueado' "
            "SET S.Situacao = 'Pendente'");
        platform::escritas::Verificado(platform::rpc::rule::State);  // the join moves only the latest situation, blocked for an hour
        q->ExecSQL();
    });
}

// Lists the stop's passengers for the boarding screen. The order matters: permission and
// closed-boarding check, release of old blocks, reading of the stop, then the passenger query with
// the stop's values bound as constants in each row. The checks lie inside the try, so their
// refusals also leave through the handler at the end.
Variant TSMAgencia::ConsultaEmbarqueAgencia(TConsultaEmbarqueAgencia& Dados) {
    try {
        // The permission to see a closed boarding is the principal's own.
        VerificarPrincipalUsuario(Dados.Usuario_Id);
        if (!VerificarPermissao(kPermissaoEmbarqueFechado, Dados.Usuario_Id)) {
            auto q = ContextoDe(*this).CriarADQueryGravacao();
            // One closed boarding of the departure at this agency is enough to refuse. kPartida
            // joins from alias E, so the boarding table must carry that name.
            q->SetSQL(std::string("SELECT 1 FROM VRK.Embarque E") + kPartida +
                      " JOIN VRK.Seccionamento S ON S.Id = E.Agencia_Id WHERE E.DataHoraFechamento IS NOT NULL AND" +
                      kFiltroPartida + " AND S.Codigo = :Agencia LIMIT 1");
            VincularPartida(*q, Dados.Linha_Codigo, Dados.Horario_Sentido, Dados.Viagem_DataSaida,
                            Dados.Viagem_HoraSaida);
            q->ParamByName("Agencia").SetAsString(Dados.Embarque_Codigo);
            q->Open();
            if (!q->Eof())
                throw platform::Exception("Confirmação de embarque não disponível!\r\rEmbarque já fechado!");
        }
        // Has to run before LerParada; otherwise a block that has just expired would still be
        // reported as the current situation.
        AjustarEmbarquesBloqueados();
        const TParada parada = LerParada(ContextoDe(*this), Dados);
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        // Goes back one substitution only. A ticket that replaced none gives NULL here, and a
        // comparison with NULL matches no row, so the lookups through it come out empty.
        const std::string anterior = kPassagemAnterior;
        // Poltrona is the seat to show, Passagem_Poltrona the ticket's own. A ticket with an empty
        // seat and a history entry ending in "Poltrona: 12" shows 12 with ComoNaoEmbarcada 1.
        // EmbarqueRealizadoTipo takes the type of the ticket's latest boarding, then that of the
        // ticket it replaced, then the stop's type; a type there therefore does not prove that the
        // passenger boarded. EmbarqueRealizadoApp tells that, and is 1 also when only the replaced
        // ticket has a boarding item.
        q->SetSQL(
            "SELECT P.Id, IF(IFNULL(P.Poltrona, '') <> '', P.Poltrona, " + SqlPoltronaDoHistorico() +
            ") AS Poltrona, P.Codigo, TRIM(P.Modelo) AS Modelo, TRIM(P.Serie) AS Serie, P.Bilhete, P.Poltrona AS "
            "Passagem_Poltrona, TB.Descricao AS TipoBilhete_Descricao, CONCAT(SE.Codigo, ' - ', SE.Nome) AS "
            "SeccEmbarque_Nome, CONCAT(SD.Codigo, ' - ', SD.Nome) AS SeccDesembarque_Nome, UPPER(P.NomePass) AS "
            "NomePass, UPPER(P.NumDoc) AS NumDoc, P.OrgExp, P.Fone, "
            "IF(IFNULL(P.Poltrona, '') = '' AND P.Viagem IS NOT NULL, 1, 0) AS ComoNaoEmbarcada, "
            "IF(EXISTS(SELECT 1 FROM VRK.EmbarqueItem EI WHERE EI.MSGPA50_Id = P.Id) OR EXISTS(SELECT 1 FROM "
            "VRK.EmbarqueItem EI WHERE EI.MSGPA50_Id = " + anterior + "), 1, 0) AS EmbarqueRealizadoApp, "
            "IF(EXISTS(SELECT 1 FROM VRK.ALPPassagemEmitida AE JOIN VRK.AlpPassagemCheckin CK ON CK.ALPPassagem_Id = "
            "AE.ALPPassagem_Id WHERE AE.MSGPA50_Id = P.Id), 1, 0) AS CheckInWEB, "
            ":Embarque_Id AS Embarque_Id, "
            "COALESCE((SELECT E.Tipo FROM VRK.EmbarqueItem EI JOIN VRK.Embarque E ON E.Id = EI.Embarque_Id WHERE "
            "EI.MSGPA50_Id = P.Id ORDER BY EI.Id DESC LIMIT 1), (SELECT E.Tipo FROM VRK.EmbarqueItem EI JOIN "
            "VRK.Embarque E ON E.Id = EI.Embarque_Id WHERE EI.MSGPA50_Id = " + anterior +
            " ORDER BY EI.Id DESC LIMIT 1), :EmbarqueTipo) AS EmbarqueRealizadoTipo, "
            ":Situacao AS Embarque_Situacao, :UsuarioSituacao AS Usuario_Situacao, :Usuario_Id AS Usuario_Id, "
            ":DataHoraSituacao AS DataHora_Situacao, :Viagem_Id AS Viagem_Id" +
            kPassageirosDaParada);
        VincularParada(*q, Dados);
        // With no boarding the column goes out as NULL, not 0, and the passengers are listed all
        // the same.
        Opcional(*q, "Embarque_Id", parada.Embarque_Id > 0,
                 [&](platform::Param& p) { p.SetAsInteger(parada.Embarque_Id); });
        Opcional(*q, "EmbarqueTipo", parada.Embarque_Id > 0,
                 [&](platform::Param& p) { p.SetAsString(parada.EmbarqueTipo); });
        // This and the next three depend on TemSituacao and not on Embarque_Id, because a boarding
        // may exist before its first situation is written.
        Opcional(*q, "Situacao", parada.TemSituacao, [&](platform::Param& p) { p.SetAsString(parada.Situacao); });
        Opcional(*q, "UsuarioSituacao", parada.TemSituacao,
                 [&](platform::Param& p) { p.SetAsString(parada.Usuario); });
        Opcional(*q, "Usuario_Id", parada.TemSituacao,
                 [&](platform::Param& p) { p.SetAsInteger(parada.Usuario_Id); });
        Opcional(*q, "DataHoraSituacao", parada.TemSituacao,
                 [&](platform::Param& p) { p.SetAsDateTime(parada.DataHora); });
        // Bound apart from the boarding: a confirmed trip may have no boarding at this agency yet.
        Opcional(*q, "Viagem_Id", parada.Viagem_Id > 0, [&](platform::Param& p) { p.SetAsInteger(parada.Viagem_Id); });
        return ContextoDe(*this).ResultOleVariantQuery(*q);
    } catch (const std::exception& e) {
        // A lock conflict goes on as the original exception, so whoever catches it can still
        // recognise it with IsLockConflict; RaiseRemoteError receives just the message text.
        if (platform::IsLockConflict(e)) throw;
        // No value is returned after this call, so it must not come back.
        RaiseRemoteError(e.what());
    }
}

// Same passengers and same seat rule as ConsultaEmbarqueAgencia, for hanging tags. It neither
// checks for a closed boarding nor releases old blocks, and it returns no situation columns.
Variant TSMAgencia::ConsultaEmbarqueAgenciaBagagem(const TConsultaEmbarqueAgencia& ADados) {
    try {
        const TParada parada = LerParada(ContextoDe(*this), ADados);
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        q->SetSQL("SELECT P.Id, IF(IFNULL(P.Poltrona, '') <> '', P.Poltrona, " + SqlPoltronaDoHistorico() +
                  ") AS Poltrona, P.Empresa, P.Codigo, TRIM(P.Modelo) AS Modelo, TRIM(P.Serie) AS Serie, P.Bilhete, "
                  "P.Poltrona AS Passagem_Poltrona, TB.Descricao AS TipoBilhete_Descricao, CONCAT(SE.Codigo, ' - ', "
                  "SE.Nome) AS SeccEmbarque_Nome, CONCAT(SD.Codigo, ' - ', SD.Nome) AS SeccDesembarque_Nome, "
                  "UPPER(P.NomePass) AS NomePass, UPPER(P.NumDoc) AS NumDoc, P.OrgExp, P.Fone, :Embarque_Id AS "
                  "Embarque_Id, :Viagem_Id AS Viagem_Id" +
                  std::string(kPassageirosDaParada));
        VincularParada(*q, ADados);
        // InformarEtiquetaEmbarqueAgencia needs a boarding id and refuses 0, so a NULL in this
        // column means that the stop has no boarding to hang a tag under.
        Opcional(*q, "Embarque_Id", parada.Embarque_Id > 0,
                 [&](platform::Param& p) { p.SetAsInteger(parada.Embarque_Id); });
        Opcional(*q, "Viagem_Id", parada.Viagem_Id > 0, [&](platform::Param& p) { p.SetAsInteger(parada.Viagem_Id); });
        return ContextoDe(*this).ResultOleVariantQuery(*q);
    } catch (const std::exception& e) {
        if (platform::IsLockConflict(e)) throw;
        RaiseRemoteError(e.what());
    }
}

// Lists the vouchers of the whole departure. Unlike the other passenger queries it neither filters
// by boarding agency nor leaves out ticket types, so Embarque_Codigo is not used as a filter and
// each row brings its own.
Variant TSMAgencia::ConsultaVoucherConfigurado(TConsultaEmbarqueAgencia& Dados) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    q->SetSQL(
        "SELECT P.Id, P.Poltrona, P.Codigo, P.Empresa, TRIM(P.Modelo) AS Modelo, TRIM(P.Serie) AS Serie, P.Bilhete, "
        "P.Viagem AS ViagemData, P.HorPart AS ViagemHora, P.Venda AS VendaData, P.Hora AS VendaHora, TB.Descricao AS "
        "TipoBilhete_Descricao, P.CodOrig AS Origem_Codigo, P.CodEmb AS Embarque_Codigo, P.CodLin AS LinhaCodigo, "
        "CONCAT(SE.Codigo, ' - ', SE.Nome) AS SeccEmbarque_Nome, CONCAT(SD.Codigo, ' - ', SD.Nome) AS "
        "SeccDesembarque_Nome, UPPER(P.NomePass) AS NomePass, UPPER(P.NumDoc) AS NumDoc, P.OrgExp, P.Fone "
        "FROM DaROD.MSGPA50 P LEFT JOIN VRK.TipoBilhete TB ON TB.Codigo = P.TipoBilh "
        "LEFT JOIN VRK.Seccionamento SE ON SE.Codigo = P.CodEmb LEFT JOIN VRK.Seccionamento SD ON SD.Codigo = "
        "P.Desemb WHERE P.SitBilh = 'N' AND TRIM(P.Modelo) = 'VOUCHER' AND P.CodLin = :Linha AND P.Viagem = "
        ":DataViagem AND P.Saida = :DataSaida AND P.HorInic = :HoraSaida AND P.Sentido = :Sentido "
        "ORDER BY P.Poltrona, P.NomePass");
    // Bound one by one because VincularParada would also look for :Agencia, which this SQL does
    // not have.
    q->ParamByName("Linha").SetAsString(Dados.Linha_Codigo);
    q->ParamByName("DataViagem").SetAsDate(platform::DateOf(Dados.Viagem_DataViagem));
    q->ParamByName("DataSaida").SetAsDate(platform::DateOf(Dados.Viagem_DataSaida));
    q->ParamByName("HoraSaida").SetAsString(Dados.Viagem_HoraSaida);
    q->ParamByName("Sentido").SetAsString(Sentido(Dados.Horario_Sentido));
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}

// Lists the tags hung on one ticket within one boarding, oldest first. Both users are left joins:
// a tag not yet taken off has no alighting user, and an inner join would hide it.
Variant TSMAgencia::ConsultaEmbarqueAgenciaBagagemItem(int32_t iEmbarque_Id, int32_t iPassagem_Id) {
    return agencia::ComPrefixo("Erro ao consultar embarque agencia item bagagem: ", [&] {
        auto q = ContextoDe(*this).CriarADQueryLeitura();
        q->SetSQL(
            "SELECT B.Id, B.EmbarqueItem_Id, B.Empresa, B.Serie, B.Modelo, B.Numero, UE.Nome AS EmbarqueUsuario_Nome, "
            "B.EmbarqueDataHora, UD.Nome AS DesembarqueUsuario_Nome, B.DesembarqueDataHora "
            "FROM VRK.EmbarqueItemBagagem B JOIN VRK.EmbarqueItem EI ON EI.Id = B.EmbarqueItem_Id "
            "LEFT JOIN VRK.Usuarios UE ON UE.IdUser = B.EmbarqueUsuario_Id "
            "LEFT JOIN VRK.Usuarios UD ON UD.IdUser = B.DesembarqueUsuario_Id "
            "WHERE EI.Embarque_Id = :Embarque AND EI.MSGPA50_Id = :Passagem ORDER BY B.Id");
        q->ParamByName("Embarque").SetAsInteger(iEmbarque_Id);
        q->ParamByName("Passagem").SetAsInteger(iPassagem_Id);
        return ContextoDe(*this).ResultOleVariantQuery(*q);
    });
}

// Hangs a new tag when EmbarqueItemBagagem_Id is 0 and otherwise changes the form of that tag. It
// returns false only when the passenger has no item in the boarding; the other refusals are
// exceptions.
bool TSMAgencia::InformarEtiquetaEmbarqueAgencia(const TConsultaEmbarqueItemBagagem& ADados) {
    if (ADados.Embarque_Id == 0) throw platform::Exception("Não existe um embarque associado ao passageiro.");
    if (ADados.Passagem_Id == 0) throw platform::Exception("Passagem não informada corretamente.");
    VerificarPrincipalUsuario(ADados.EmbarqueUsuario_Id);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    // The tag row and the marks of its old and new forms change together; the new form is
    // claimed, so one tag form hangs on one passenger only.
    return platform::RetryTransaction(c, "InformarEtiquetaEmbarqueAgencia", [&](platform::Connection& conexao) {
        // Runs on the transaction's own connection and again on each attempt, ahead of the first
        // lock and the first write.
        VerificarEmbarqueDoPrincipal(conexao, kAgenciaDoEmbarque, ADados.Embarque_Id);
        platform::Query q(&conexao);
        // If the ticket has several items in the boarding, the latest is used. FOR UPDATE holds it
        // until the transaction ends, so two terminals tagging the same passenger go one after the
        // other.
        q.SetSQL(
            "SELECT Id FROM VRK.EmbarqueItem WHERE Embarque_Id = :Embarque AND MSGPA50_Id = :Passagem ORDER BY Id DESC "
            "LIMIT 1 FOR UPDATE");
        q.ParamByName("Embarque").SetAsInteger(ADados.Embarque_Id);
        q.ParamByName("Passagem").SetAsInteger(ADados.Passagem_Id);
        q.Open();
        // Nothing has been written at this point, so the transaction ends without effect.
        if (q.Eof()) return false;
        const int32_t item = q.Fields(0).AsInteger();
        q.Close();
        // Looks for the form among this passenger's tags only; a form in use elsewhere is a matter
        // for the claim at the end. A change that names the form the tag already has matches its
        // own row and is refused as well.
        q.SetSQL(
            "SELECT 1 FROM VRK.EmbarqueItemBagagem WHERE EmbarqueItem_Id = :Item AND Empresa = :Empresa AND Modelo = "
            ":Modelo AND Serie = :Serie AND Numero = :Numero");
        q.ParamByName("Item").SetAsInteger(item);
        q.ParamByName("Empresa").SetAsString(ADados.Empresa);
        q.ParamByName("Modelo").SetAsString(ADados.Modelo);
        q.ParamByName("Serie").SetAsString(ADados.Serie);
        // Bound as plain decimal text, 45 as "45", the same way the write below stores it, so a
        // form saved here is found again.
        q.ParamByName("Numero").SetAsString(std::to_string(ADados.Numero));
        q.Open();
        platform::escritas::Verificado(platform::rpc::rule::State);  // a tag form is claimed below, and a changed tag must be this passenger's
        if (!q.Eof()) throw platform::Exception("Etiqueta já lançada!");
        q.Close();
        const std::string naoDoPassageiro =
            "Etiqueta " + std::to_string(ADados.EmbarqueItemBagagem_Id) + " não pertence ao passageiro.";
        // The form freed by a change is the one the row holds, whatever the caller names as
        // old: naming another's form would free it while still hung on its passenger.
        std::string antigaEmpresa, antigoModelo, antigaSerie;
        int32_t antigoNumero = 0;
        if (ADados.EmbarqueItemBagagem_Id != 0) {
            // Matching on Id and item together means that another passenger's tag gives no row.
            // The lock keeps the form read here from changing before it is freed.
            q.SetSQL(
                "SELECT Empresa, Modelo, Serie, Numero FROM VRK.EmbarqueItemBagagem WHERE Id = :Id AND "
                "EmbarqueItem_Id = :Item FOR UPDATE");
            q.ParamByName("Id").SetAsInteger(ADados.EmbarqueItemBagagem_Id);
            q.ParamByName("Item").SetAsInteger(item);
            q.Open();
            if (q.Eof()) throw platform::Exception(naoDoPassageiro);
            antigaEmpresa = q.Fields(0).AsString();
            antigoModelo = q.Fields(1).AsString();
            antigaSerie = q.Fields(2).AsString();
            // Text that is not a number becomes 0 instead of raising an error in the middle of the
            // change.
            antigoNumero = platform::StrToIntDef(q.Fields(3).AsString(), 0);
            q.Close();
        }
        // The duplicate check has already ruled out an unchanged form, so an update that finds its
        // row alters at least one column. That keeps the zero-row test below valid even where
        // MySQL counts changed rows and not matched ones.
        if (ADados.EmbarqueItemBagagem_Id != 0) {
            q.SetSQL(
                "UPDATE VRK.EmbarqueItemBagagem SET Empresa = :Empresa, Modelo = :Modelo, Serie = :Serie, Numero = "
                ":Numero, EmbarqueUsuario_Id = :Usuario, EmbarqueDataHora = :DataHora WHERE Id = :Id AND "
                "EmbarqueItem_Id = :Item");
            q.ParamByName("Id").SetAsInteger(ADados.EmbarqueItemBagagem_Id);
        } else {
            q.SetSQL(
                "INSERT INTO VRK.EmbarqueItemBagagem (EmbarqueItem_Id, Empresa, Modelo, Serie, Numero, "
                "EmbarqueUsuario_Id, EmbarqueDataHora, OffLine) VALUES (:Item, :Empresa, :Modelo, :Serie, :Numero, "
                ":Usuario, :DataHora, 1)");
        }
        // Both statements use these seven placeholders; :Id exists only in the update and is
        // therefore bound in its branch.
        q.ParamByName("Item").SetAsInteger(item);
        q.ParamByName("Empresa").SetAsString(ADados.Empresa);
        q.ParamByName("Modelo").SetAsString(ADados.Modelo);
        q.ParamByName("Serie").SetAsString(ADados.Serie);
        q.ParamByName("Numero").SetAsString(std::to_string(ADados.Numero));
        q.ParamByName("Usuario").SetAsInteger(ADados.EmbarqueUsuario_Id);
        q.ParamByName("DataHora").SetAsDateTime(ADados.EmbarqueDataHora);
        // A change names a tag of this passenger; another's tag is not touched.
        if (q.ExecSQL() == 0) throw platform::Exception(naoDoPassageiro);
        // Only a change has an old form to free. A new tag skips this, since the old values are
        // still empty.
        if (ADados.EmbarqueItemBagagem_Id != 0)
            TSMImpressos::MarcarImpressoUtilizado(conexao, antigaEmpresa, antigoModelo, antigaSerie, antigoNumero,
                                                  false);
        // Comes after the tag row is written, inside the same transaction: if the claim throws,
        // the row and the freeing of the old form do not remain either.
        TSMImpressos::MarcarImpressoUtilizado(conexao, ADados.Empresa, ADados.Modelo, ADados.Serie, ADados.Numero,
                                              true);
        return true;
    });
}

// Takes a tag off the passenger and frees its form. The tag is named by ADados.Id here, while
// InformarEtiquetaEmbarqueAgencia uses EmbarqueItemBagagem_Id. The result is true even when the
// tag no longer exists, so repeating a delete does no harm.
bool TSMAgencia::ExcluirEtiquetaEmbarqueAgencia(const TConsultaEmbarqueItemBagagem& ADados) {
    VerificarPrincipalUsuario(ADados.EmbarqueUsuario_Id);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    platform::RetryTransaction(c, "ExcluirEtiquetaEmbarqueAgencia", [&](platform::Connection& conexao) {
        platform::Query q(&conexao);
        // The form freed is the one the deleted row held, whatever the caller names.
        q.SetSQL("SELECT Empresa, Modelo, Serie, Numero FROM VRK.EmbarqueItemBagagem WHERE Id = :Id FOR UPDATE");
        q.ParamByName("Id").SetAsInteger(ADados.Id);
        q.Open();
        // Leaves before the ownership check, and no form is freed, since without the row its form
        // is unknown.
        if (q.Eof()) return;
        // Must come before the delete, because the agency is reached through the tag row. It uses
        // a query of its own, so `q` stays open and its fields can still be read afterwards.
        VerificarEmbarqueDoPrincipal(conexao, kAgenciaDaEtiqueta, ADados.Id);
        // Copied before Close and the delete; these locals are then the only record of which form
        // to free.
        const std::string empresa = q.Fields(0).AsString(), modelo = q.Fields(1).AsString(),
                          serie = q.Fields(2).AsString();
        const int32_t numero = platform::StrToIntDef(q.Fields(3).AsString(), 0);
        q.Close();
        q.SetSQL("DELETE FROM VRK.EmbarqueItemBagagem WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(ADados.Id);
        q.ExecSQL();
        TSMImpressos::MarcarImpressoUtilizado(conexao, empresa, modelo, serie, numero, false);
    });
    return true;
}

// Counts the tags of the whole departure, over all agencies and boardings, on confirmed trips. The
// direction comes from Linha_Sentido and must already be "Ida" or "Volta", because nothing
// converts it here.
int32_t TSMAgencia::QuantidadeDeEtiquetasEmbarqueAgencia(const TConsultaEmbarqueItemBagagem& ADados) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    q->SetSQL(std::string("SELECT COUNT(B.Id) FROM VRK.EmbarqueItemBagagem B JOIN VRK.EmbarqueItem EI ON EI.Id = "
                          "B.EmbarqueItem_Id JOIN VRK.Embarque E ON E.Id = EI.Embarque_Id") +
              kPartida + " WHERE V.Confirmado = 1 AND" + kFiltroPartida);
    // The hour arrives as a date-time and the filter compares text; in this format "nn" stands for
    // minutes, so half past eight becomes "08:30:00".
    VincularPartida(*q, ADados.Linha_Codigo, ADados.Linha_Sentido, ADados.DataSaida,
                    platform::FormatDateTime("hh:nn:ss", ADados.HoraSaida));
    q->Open();
    // COUNT returns one row even when nothing matches, so a departure without tags gives 0 from
    // the query itself.
    return q->Eof() ? 0 : q->Fields(0).AsInteger();
}

// Finds a tag by its form for the agency where the passenger alights; asking with another stop's
// code gives no row. EmbarqueItemBagagem_Id in the result is the id that
// InformarEtiquetaDesembarqueAgencia takes. A form that was used more than once brings several
// rows, newest first.
Variant TSMAgencia::ConsultarDesembarqueEtiquetaBagagem(const std::string& sCodigoDesembarque,
                                                        const std::string& sEmpresa, const std::string& sModelo,
                                                        const std::string& sSerie, int32_t iNumero) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    q->SetSQL(
        "SELECT P.Id AS Passagem_Id, EI.Embarque_Id, EI.Id AS EmbarqueItem_Id, B.Id AS EmbarqueItemBagagem_Id, "
        "P.Poltrona, P.NomePass, P.NumDoc, P.Fone, P.Codigo, TRIM(P.Modelo) AS Modelo, TRIM(P.Serie) AS Serie, "
        "P.Bilhete, CONCAT(P.TipoBilh, ' - ', IFNULL(TB.Descricao, '')) AS TipoBilhete_Descricao, SE.Codigo AS "
        "SeccEmbarque_Codigo, SE.Nome AS SeccEmbarque_Nome, UE.Nome AS SeccEmbarque_Usuario, B.EmbarqueDataHora AS "
        "SeccEmbarque_DataHora, SD.Codigo AS SeccDesembarque_Codigo, SD.Nome AS SeccDesembarque_Nome, "
        "B.DesembarqueUsuario_Id, UD.Nome AS DesembarqueUsuario, B.DesembarqueDataHora "
        "FROM VRK.EmbarqueItemBagagem B JOIN VRK.EmbarqueItem EI ON EI.Id = B.EmbarqueItem_Id "
        "JOIN DaROD.MSGPA50 P ON P.Id = EI.MSGPA50_Id LEFT JOIN VRK.TipoBilhete TB ON TB.Codigo = P.TipoBilh "
        "LEFT JOIN VRK.Seccionamento SE ON SE.Codigo = P.CodEmb LEFT JOIN VRK.Seccionamento SD ON SD.Codigo = "
        "P.Desemb LEFT JOIN VRK.Usuarios UE ON UE.IdUser = B.EmbarqueUsuario_Id LEFT JOIN VRK.Usuarios UD ON "
        "UD.IdUser = B.DesembarqueUsuario_Id WHERE B.Empresa = :Empresa AND B.Modelo = :Modelo AND B.Serie = :Serie "
        "AND B.Numero = :Numero AND P.Desemb = :Desembarque ORDER BY B.Id DESC");
    q->ParamByName("Empresa").SetAsString(sEmpresa);
    q->ParamByName("Modelo").SetAsString(sModelo);
    q->ParamByName("Serie").SetAsString(sSerie);
    q->ParamByName("Numero").SetAsString(std::to_string(iNumero));
    q->ParamByName("Desembarque").SetAsString(sCodigoDesembarque);
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}

// Records who took the tag off and when, with the time given by the caller. The form stays marked
// as used, unlike in ExcluirEtiquetaEmbarqueAgencia. An id that names no tag changes nothing and
// still returns true, and a second call replaces the first record.
bool TSMAgencia::InformarEtiquetaDesembarqueAgencia(int32_t iEmbarqueItemBagagem_Id, int32_t iDesembarqueUsuario_Id,
                                                    TDateTime dDesembarqueDataHora) {
    VerificarPrincipalUsuario(iDesembarqueUsuario_Id);
    // Both checks stand outside ComPrefixo, so a refusal keeps its own message and does not get
    // the prefix.
    VerificarEmbarqueDoPrincipal(*ContextoDe(*this).ConexaoMysqlGravacao(), kAgenciaDoDesembarque,
                                 iEmbarqueItemBagagem_Id);
    agencia::ComPrefixo("Erro ao informar etiqueta de bagagem desembarque: ", [&] {
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        q->SetSQL(
            "UPDATE VRK.EmbarqueItemBagagem SET DesembarqueUsuario_Id = :Usuario, DesembarqueDataHora = :DataHora "
            "WHERE Id = :Id");
        q->ParamByName("Usuario").SetAsInteger(iDesembarqueUsuario_Id);
        q->ParamByName("DataHora").SetAsDateTime(dDesembarqueDataHora);
        q->ParamByName("Id").SetAsInteger(iEmbarqueItemBagagem_Id);
        q->ExecSQL();
        return 0;
    });
    return true;
}

// Lists boarded passengers by the day their boarding was opened, not by when they boarded: someone
// boarding at 00:10 on a boarding opened at 23:50 belongs to the earlier day. The user filter is
// also the one who opened it. Apart from the trip motive the joins are inner, so a passenger whose
// issuing employee, agency, ticket type or other joined record is missing does not appear.
Variant TSMAgencia::ListarEmbarques(int32_t pUsuario_Id, TDateTime pDataInicial, TDateTime pDataFinal) {
    try {
        auto q = ContextoDe(*this).CriarADQueryLeitura();
        q->SetSQL(
            "SELECT EI.DataHoraEmbarque, E.Tipo, CONCAT(SU.Codigo, ' - ', SU.Nome) AS SeccionamentoUsuario, U.Nome AS "
            "Usuario, P.NomePass AS NomePassageiro, P.NumDoc AS DocumentoPassageiro, CONCAT(TB.Codigo, ' - ', "
            "TB.Descricao) AS TipoBilhete, CONCAT(O.Codigo, ' - ', O.Nome) AS Origem, CONCAT(D.Codigo, ' - ', D.Nome) "
            "AS Destino, CONCAT(SEm.Codigo, ' - ', SEm.Nome) AS SeccionamentoEmissor, CONCAT(PF.CodigoSAT, ' - ', "
            "PFP.Nome) AS Emissor, P.Tarifa AS Valor, VMT.Descricao AS Motivo "
            "FROM VRK.Embarque E JOIN VRK.EmbarqueItem EI ON EI.Embarque_Id = E.Id "
            "JOIN DaROD.MSGPA50 P ON P.Id = EI.MSGPA50_Id "
            "JOIN VRK.Usuarios U ON U.IdUser = E.UsuarioAbertura_Id "
            "JOIN VRK.Seccionamento SU ON SU.Id = U.Seccionamento_Id "
            "JOIN VRK.PessoaFuncionario PF ON PF.CodigoSAT = P.Operador "
            "JOIN VRK.Pessoa PFP ON PFP.Id = PF.Pessoa_Id "
            "JOIN VRK.Seccionamento SEm ON SEm.Codigo = P.CodAgExt "
            "JOIN VRK.Seccionamento O ON O.Codigo = P.CodOrig "
            "JOIN VRK.Seccionamento D ON D.Codigo = P.CodDes "
            "JOIN VRK.TipoBilhete TB ON TB.Codigo = P.TipoBilh "
            "LEFT JOIN VRK.ViagemMotivoTipo VMT ON VMT.Id = P.MotViag "
            "WHERE E.DataHoraAbertura BETWEEN :DataInicial AND :DataFinal AND (:Usuario IS NULL OR "
            "E.UsuarioAbertura_Id = :Usuario) ORDER BY EI.DataHoraEmbarque, EI.Id");
        // The times of the parameters are dropped and both days count in full: a period from the
        // 1st to the 3rd runs from 00:00:00 on the 1st to 23:59:59 on the 3rd.
        q->ParamByName("DataInicial").SetAsString(platform::FormatDateTime("yyyy-mm-dd", pDataInicial) + " 00:00:00");
        q->ParamByName("DataFinal").SetAsString(platform::FormatDateTime("yyyy-mm-dd", pDataFinal) + " 23:59:59");
        // Zero or a negative id means every user: the bound NULL makes the ":Usuario IS NULL" side
        // of the filter true.
        if (pUsuario_Id > 0)
            q->ParamByName("Usuario").SetAsInteger(pUsuario_Id);
        else
            q->ParamByName("Usuario").Clear(platform::FieldType::Integer);
        return ContextoDe(*this).ResultOleVariantQuery(*q);
    } catch (const std::exception& e) {
        // A lock conflict passes on unchanged and is not logged here; other errors are logged and
        // thrown again with the same prefixed text.
        if (platform::IsLockConflict(e)) throw;
        const std::string texto = std::string("Erro ao gerar lista de embarques: ") + e.what();
        ContextoDe(*this).LogServidor(texto);
        throw platform::Exception(texto);
    }
}
