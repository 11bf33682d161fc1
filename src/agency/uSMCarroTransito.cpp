// uSMCarroTransito: the method table, the entry form of one stop, saving and deleting (see
// uSMCarroTransito.h).
#include "agency/uSMCarroTransito.h"

#include <memory>

#include "agency/uHorarioParadas.h"
#include "base/KaDialogs.h"
#include "host/uContextoChamada.h"
#include "host/uDadosReferencia.h"
#include "host/uPrincipal.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Module.h"

using platform::TDateTime;
using platform::Variant;
using platform::rpc::Out;

// Each entry ties a call name to its method and lists the parameters by position, so the list has
// to follow the order of the C++ signature. Out(...) marks the reference parameters the method
// fills for the caller. Reads() declares a call that changes nothing, while Writes(...) names the
// rule that governs the change and describes it in words.
void TSMCarroTransito::Publish(platform::rpc::MethodTable<TSMCarroTransito>& t) {
    namespace rule = platform::rpc::rule;
    // Shared by the two delete calls, because both run VerificarEntradaDoPrincipal before
    // deleting. The sentence only describes the rule, so a change to that function's checks needs
    // a matching change here.
    constexpr const char* kRegraParada =
        "the entry's stop is at the principal's agency (an entry whose stop records no agency is "
        "refused)";
    t.Publish("CarregarViagemItem", &TSMCarroTransito::CarregarViagemItem,
              {"Viagem_Id", "Seccionamento_Codigo", Out("pViagemItem_Id"), Out("pViagemItem_TempoTotal"),
               Out("pViagemItem_Primeiro"), Out("pViagemItem_Ultimo")}).Reads();
    t.Publish("CarregarDigitacao", &TSMCarroTransito::CarregarDigitacao,
              {"pViagemItem_Id", "pViagemItem_Primeiro", "pViagemItem_Ultimo", "ViagemIntermediaria"}).Reads();
    t.Publish("CarregarPassagens", &TSMCarroTransito::CarregarPassagens,
              {"pViagem_Id", "pViagemItem_TempoTotal", "pSeccionamento_Codigo"}).Reads();
    t.Publish("CarregarMotoristaChegada", &TSMCarroTransito::CarregarMotoristaChegada,
              {"pViagem_Id", "pViagemItem_TempoTotal"}).Reads();
    t.Publish("CarregarMotoristaSaida", &TSMCarroTransito::CarregarMotoristaSaida,
              {"pViagem_Id", "pViagemItem_TempoTotal", Out("MotoristaSaidaCPF")}).Reads();
    t.Publish("CarregarCobradorChegada", &TSMCarroTransito::CarregarCobradorChegada,
              {"pViagem_Id", "pViagemItem_TempoTotal"}).Reads();
    t.Publish("CarregarCobradorSaida", &TSMCarroTransito::CarregarCobradorSaida,
              {"pViagem_Id", "pViagemItem_TempoTotal"}).Reads();
    t.Publish("CarregarVeiculoChegada", &TSMCarroTransito::CarregarVeiculoChegada,
              {"pViagem_Id", "pViagemItem_TempoTotal", Out("pVeiculoCodio"), Out("pVeiculoPlaca")}).Reads();
    t.Publish("CarregarVeiculoSaida", &TSMCarroTransito::CarregarVeiculoSaida,
              {"pViagem_Id", "pViagemItem_TempoTotal", Out("pVeiculoCodigo"), Out("pVeiculoPlaca")}).Reads();
    t.Publish("CarregarProximaParada", &TSMCarroTransito::CarregarProximaParada,
              {"pViagem_Id", "pViagemItem_TempoTotal"}).Reads();
    t.Publish("VerificarSeccAnterior", &TSMCarroTransito::VerificarSeccAnterior,
              {"VerificarDataHora", "VerificarEscala", "pViagem_Id", "pViagemItem_TempoTotal", "DataChegada",
               "HoraChegada", "Seccionamento_Codigo", "VeiculoChegada", "MotoristaChegada"}).Reads();
    t.Publish("VerificarSeccPosterior", &TSMCarroTransito::VerificarSeccPosterior,
              {"pViagem_Id", "pViagemItem_TempoTotal", "pDataSaida", "pHoraSaida", "pSeccionamento_Codigo",
               "pVeiculoSaida", "pMotoristaSaida"}).Reads();
    t.Publish("VerificarAdicional", &TSMCarroTransito::VerificarAdicional,
              {"pViagem_Id", "pSeccionamento_Codigo", "DataHoraSaida", "Motivo"}).Reads();
    // The conditions in this description are carried out inside GravarDigitacao, which compares
    // the user, the agency of the entry, the agency of the stop and the agent's employee id one
    // after the other.
    t.Publish("GravarDigitacao", &TSMCarroTransito::GravarDigitacao,
              {"pDigitacaoCarro", "MotoristaChegada", "MotoristaSaida", "CobradorChegada", "CobradorSaida",
               "Usuario_Id"})
        .Writes(rule::Owner,
                "the stop, the agency and the user are the principal's, and the entry's agent is the "
                "principal user's employee");
    t.Publish("ExcluirDigitacao", &TSMCarroTransito::ExcluirDigitacao, {"cds"})
        .Writes(rule::Owner, kRegraParada);
    t.Publish("ExcluirDigitacaoPorId", &TSMCarroTransito::ExcluirDigitacaoPorId, {"CarroTransito_Id"})
        .Writes(rule::Owner, kRegraParada);
    t.Publish("CarregarCarroTransito", &TSMCarroTransito::CarregarCarroTransito, {"ConsultaCarroTransito"}).Reads();
    t.Publish("ConsultarDigitacaoPendentte", &TSMCarroTransito::ConsultarDigitacaoPendentte,
              {"pSeccionamento_Id"}).Reads();
    t.Publish("ConsultarTemposDeViagem", &TSMCarroTransito::ConsultarTemposDeViagem,
              {"pViagem_Id", "DigitacaoRequerida"}).Reads();
    t.Publish("MapaViagemSetText", &TSMCarroTransito::MapaViagemSetText, {"MapaViagem_Id"}).Reads();
}

namespace {

// An employee as the entry form shows it: code, " - ", usual name.
const char* const kTextoFuncionario =
    "CONCAT(IFNULL((SELECT pf.Codigo FROM VRK.PessoaFuncionario pf WHERE pf.Pessoa_Id = %1 ORDER BY pf.Id LIMIT 1), "
    "''), ' - ', IFNULL((SELECT pe.NomeUsual FROM VRK.Pessoa pe WHERE pe.Id = %1), ''))";

// Puts the column in place of both %1 marks, searching again from the start after each
// replacement, so a `coluna` that itself contained "%1" would never let the loop end. The IFNULLs
// keep CONCAT from turning the whole text NULL: an employee with a name but no code gives " - "
// followed by the name.
std::string TextoFuncionario(const std::string& coluna) {
    std::string s = kTextoFuncionario;
    for (size_t p; (p = s.find("%1")) != std::string::npos;) s.replace(p, 2, coluna);
    return s;
}

// Prepares a statement on the reading side and returns it unopened. The caller owns the query and
// must bind its parameters and call Open before reading fields.
std::unique_ptr<platform::Query> Leitura(TContextoChamada& ctx, const std::string& sql) {
    auto q = ctx.CriarADQueryLeitura();
    q->SetSQL(sql);
    return q;
}

// Fits statements that carry both :Viagem_Id and :T. A stop's TempoTotal is its position along the
// trip, so comparing it with :T tells earlier stops from later ones.
void VincularParada(platform::Query& q, int32_t viagem, int32_t tempo) {
    q.ParamByName("Viagem_Id").SetAsInteger(viagem);
    q.ParamByName("T").SetAsInteger(tempo);
}

// The drivers of the trip's legs whose active end stops satisfy `condicao` (on the origin
// stop `o` and destination stop `d` against :T), in leg order.
std::unique_ptr<platform::Query> Motoristas(TContextoChamada& ctx, int32_t viagem, int32_t tempo,
                                            const std::string& condicao) {
    // `condicao` becomes part of the SQL text, so callers pass fixed fragments and leave values to
    // the parameters. Both end stops are joined as active stops of this trip, which drops a leg
    // when either end is inactive. The final order by vm.Id keeps drivers of the same leg in a
    // stable order.
    auto q =
        Leitura(ctx, "SELECT " + TextoFuncionario("vm.Pessoa_Id_Motorista") +
                         " AS Texto, (SELECT pfi.CPF FROM VRK.PessoaFisica pfi WHERE pfi.Pessoa_Id = "
                         "vm.Pessoa_Id_Motorista ORDER BY pfi.Id LIMIT 1) AS CPF FROM VRK.ViagemMotorista vm "
                         "JOIN VRK.ViagemItem o ON o.Id = vm.ViagemItem_Id_Origem AND o.Viagem_Id = :Viagem_Id AND "
                         "o.Ativa = 1 JOIN VRK.ViagemItem d ON d.Id = vm.ViagemItem_Id_Destino AND d.Viagem_Id = "
                         ":Viagem_Id AND d.Ativa = 1 WHERE " +
                         condicao + " ORDER BY o.TempoTotal, d.TempoTotal, vm.Id");
    VincularParada(*q, viagem, tempo);
    q->Open();
    return q;
}

// Walks the open query to its end and joins the texts with ", ", so two drivers give "code - name,
// code - name". `ultimoCpf` is overwritten on each row and ends with the last driver's CPF. With
// no rows it is left untouched, so a caller that passes it must clear it first.
std::string Juntar(platform::Query& q, std::string* ultimoCpf) {
    std::string texto;
    for (; !q.Eof(); q.Next()) {
        if (!texto.empty()) texto += ", ";
        texto += q.FieldByName("Texto").AsString();
        if (ultimoCpf) *ultimoCpf = q.FieldByName("CPF").AsString();
    }
    return texto;
}

// The conductor of the latest active stop of the trip satisfying `condicao` (on `vi`).
std::string Cobrador(TContextoChamada& ctx, int32_t viagem, int32_t tempo, const std::string& condicao) {
    // A conductor recorded at a stop is taken to stay on until a later stop records another. With
    // conductors at minutes 0 and 180, a condition of "< 180" finds the first and "<= 180" the
    // second. Descending order with LIMIT 1 picks the nearest stop, and the highest vc.Id when one
    // stop has several.
    auto q =
        Leitura(ctx, "SELECT " + TextoFuncionario("vc.Pessoa_Id_Cobrador") +
                         " AS Texto FROM VRK.ViagemCobrador vc JOIN VRK.ViagemItem vi ON vi.Id = vc.ViagemItem_Id AND "
                         "vi.Viagem_Id = :Viagem_Id AND vi.Ativa = 1 WHERE " +
                         condicao + " ORDER BY vi.TempoTotal DESC, vc.Id DESC LIMIT 1");
    VincularParada(*q, viagem, tempo);
    q->Open();
    return q->Eof() ? std::string() : q->FieldByName("Texto").AsString();
}

// Finds the vehicle in force at minute `tempo`, the one recorded at the nearest active stop up to
// that minute. With vehicles at minutes 0 and 240, minute 180 gives the first. Code and plate come
// from the same row, so they belong to one vehicle, and both become empty when no row is found.
void Veiculo(TContextoChamada& ctx, int32_t viagem, int32_t tempo, std::string& codigo, std::string& placa) {
    auto q = Leitura(ctx,
        
        "SELECT ve.Codigo, ve.Placa FROM VRK.ViagemVeiculo vv JOIN VRK.ViagemItem vi ON vi.Id = vv.ViagemItem_Id AND "
        "vi.Viagem_Id = :Viagem_Id AND vi.Ativa = 1 JOIN VRK.Veiculo ve ON ve.Id = vv.Veiculo_Id WHERE vi.TempoTotal "
        "<= :T ORDER BY vi.TempoTotal DESC, vv.Id DESC LIMIT 1");
    VincularParada(*q, viagem, tempo);
    q->Open();
    codigo = q->Eof() ? std::string() : q->FieldByName("Codigo").AsString();
    placa = q->Eof() ? std::string() : q->FieldByName("Placa").AsString();
}

// A scale text made of blanks alone counts as nobody or nothing assigned, the same as an empty
// one.
bool EscalaVazia(const std::string& s) { return platform::Trim(s).empty(); }

// Seconds from midnight of a time-of-day value, rounded to the second.
int64_t SegundosDoDia(TDateTime t) { return (platform::DateTimeToMilliseconds(platform::TimeOf(t)) + 500) / 1000; }

// A zero TDateTime means the field was not filled in. It is written as MySQL's zero date, since
// formatting it would give 1899-12-30, the day on which TDateTime starts counting.
std::string DataSql(TDateTime d) {
    return d.Value == 0 ? "0000-00-00" : platform::FormatDateTime("yyyy-mm-dd", platform::DateOf(d));
}
// In this format "nn" stands for minutes, because "mm" is the month. An unfilled time gives
// "00:00:00", the same text as midnight, so the date column is what tells the two apart.
std::string HoraSql(TDateTime d) {
    return d.Value == 0 ? "00:00:00" : platform::FormatDateTime("hh:nn:ss", platform::TimeOf(d));
}

// The agency code of a stop, or of the stop of an entry; empty when there is none.
std::string AgenciaDaParada(TContextoChamada& ctx, const std::string& sql, int32_t id) {
    // Goes through the same kind of query as the deletes, not through Leitura, so the check reads
    // from the side where the change will be made.
    auto q = ctx.CriarADQueryGravacao();
    // `sql` is the WHERE condition. It must use :Id and may refer to vi, cr and s. The joins are
    // inner, so a stop without a route complement or a section gives no row and looks the same to
    // the caller as a stop that does not exist.
    q->SetSQL("SELECT s.Codigo FROM VRK.ViagemItem vi JOIN VRK.ComplementoRota cr ON cr.Id = vi.ComplementoRota_Id "
              "JOIN VRK.Seccionamento s ON s.Id = cr.Seccionamento_Id WHERE " +
              sql);
    q->ParamByName("Id").SetAsInteger(id);
    q->Open();
    return q->Eof() ? std::string() : q->FieldByName("Codigo").AsString();
}

// On TCP an entry may be deleted only at the principal's agency. An entry whose stop names
// no agency is refused; an id that names no entry passes (the writer finds nothing).
void VerificarEntradaDoPrincipal(TContextoChamada& ctx, int32_t carroTransito) {
    // Placed ahead of the early returns, so it runs on every path, including sessions not bound to
    // a principal and ids that name no entry.
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    if (!SessaoVinculadaAoPrincipal()) return;
    // The existence of the entry is asked separately because AgenciaDaParada answers empty in two
    // cases: no such entry, and an entry whose stop leads to no agency. The first passes here and
    // the second is refused below.
    auto q = ctx.CriarADQueryGravacao();
    q->SetSQL("SELECT 1 FROM VRK.CarroTransito WHERE Id = :Id");
    q->ParamByName("Id").SetAsInteger(carroTransito);
    q->Open();
    if (q->Eof()) return;
    const std::string codigo = AgenciaDaParada(ctx,
        "vi.Id = (SELECT ct.ViagemItem_Id FROM VRK.CarroTransito ct WHERE ct.Id = :Id)", carroTransito);
    if (codigo.empty())
        RaiseError("Operação recusada: a digitação do carro em trânsito não tem agência que a identifique.");
    VerificarPrincipalSeccionamentoCodigo(codigo);
}

// Opens a check's statement over the stop at minute :T of trip :Viagem_Id, with the
// entry's moment (:Data, :Hora) at the agency :Codigo.
std::unique_ptr<platform::Query> AbrirVerificacao(TContextoChamada& ctx, const std::string& sql, int32_t viagem,
                                                  int32_t tempo, const std::string& codigo, TDateTime data,
                                                  TDateTime hora) {
    auto q = Leitura(ctx, sql);
    VincularParada(*q, viagem, tempo);
    q->ParamByName("Codigo").SetAsString(codigo);
    // Date and time arrive as two values. DateOf drops any time part of the first and TimeOf any
    // date part of the second, so that TIMESTAMP(:Data, :Hora) joins one clean half from each: a
    // date of 10 May and a time of 14:30 become 10 May 14:30.
    q->ParamByName("Data").SetAsDate(platform::DateOf(data));
    q->ParamByName("Hora").SetAsTime(platform::TimeOf(hora));
    // The statements passed here are a SELECT of scalar expressions with no outer FROM, so they
    // give exactly one row. This is why the callers read the fields without testing Eof and test
    // for NULL instead.
    q->Open();
    return q;
}

// Shared by both delete methods. The table has no schema prefix, unlike most reads here, so the
// statement depends on the default database of the connection that runs it.
const char* const kDelete = "DELETE FROM CarroTransito WHERE Id = :CarroTransito_Id";

}  // namespace

// Finds the trip's active stop at an agency and tells whether it is the first or last of the trip.
// An agency that appears twice gives its earliest stop. The two inner selects do not filter on
// Ativa, so an inactive stop at either end still holds the first or last place.
void TSMCarroTransito::CarregarViagemItem(int32_t Viagem_Id, const std::string& Seccionamento_Codigo,
                                          int32_t& pViagemItem_Id, int32_t& pViagemItem_TempoTotal,
                                          bool& pViagemItem_Primeiro, bool& pViagemItem_Ultimo) {
    auto q = Leitura(ContextoDe(*this),
        
        "SELECT vi.Id, vi.TempoTotal, vi.Id = (SELECT f.Id FROM VRK.ViagemItem f WHERE f.Viagem_Id = :Viagem_Id ORDER "
        "BY f.TempoTotal, f.Id LIMIT 1) AS Primeiro, vi.Id = (SELECT l.Id FROM VRK.ViagemItem l WHERE l.Viagem_Id = "
        ":Viagem_Id ORDER BY l.TempoTotal DESC, l.Id DESC LIMIT 1) AS Ultimo FROM VRK.ViagemItem vi JOIN "
        "VRK.ComplementoRota cr ON cr.Id = vi.ComplementoRota_Id JOIN VRK.Seccionamento s ON s.Id = "
        "cr.Seccionamento_Id WHERE vi.Viagem_Id = :Viagem_Id AND vi.Ativa = 1 AND s.Codigo = :Codigo ORDER BY "
        "vi.TempoTotal, vi.Id LIMIT 1");
    q->ParamByName("Viagem_Id").SetAsInteger(Viagem_Id);
    q->ParamByName("Codigo").SetAsString(Seccionamento_Codigo);
    q->Open();
    // Raised before any output is assigned, so on failure the caller's variables keep the values
    // they had.
    if (q->Eof()) RaiseErrorFmt("O seccionamento %s não pertence à viagem.", {Variant(Seccionamento_Codigo)});
    pViagemItem_Id = q->FieldByName("Id").AsInteger();
    pViagemItem_TempoTotal = q->FieldByName("TempoTotal").AsInteger();
    pViagemItem_Primeiro = q->FieldByName("Primeiro").AsInteger() == 1;
    pViagemItem_Ultimo = q->FieldByName("Ultimo").AsInteger() == 1;
}

// Loads the saved entry of a stop, leaving at their defaults the fields that do not apply to its
// place in the trip. The two flags are expected to come from CarregarViagemItem for the same stop.
TDigitacaoCarro TSMCarroTransito::CarregarDigitacao(int32_t pViagemItem_Id, bool pViagemItem_Primeiro,
                                                    bool pViagemItem_Ultimo, const std::string& ViagemIntermediaria) {
    TDigitacaoCarro d;
    auto q = Leitura(ContextoDe(*this),
        
        "SELECT TIMESTAMP(DataChegada) AS DataChegada, HoraChegada, TIMESTAMP(DataSaida) AS DataSaida, HoraSaida, "
        "PassChegada, PassEmbarque, PassSaida, Obs, MotivoAtraso, Importado FROM CarroTransito WHERE ViagemItem_Id = "
        ":Id");
    q->ParamByName("Id").SetAsInteger(pViagemItem_Id);
    q->Open();
    // A stop with no entry yet is not an error: the form receives the default structure and starts
    // blank.
    if (q->Eof()) return d;
    d.eImportado = q->FieldByName("Importado").AsInteger() == 1;
    auto data = [&](const char* campo) { return platform::DateOf(q->FieldByName(campo).AsDateTime()); };
    auto hora = [&](const char* campo) { return platform::TimeOf(q->FieldByName(campo).AsDateTime()); };
    // The first stop has no arrival, so its arrival fields stay unset. An imported entry is the
    // exception and shows the arrival stored with it, even at the first stop.
    if (d.eImportado || !pViagemItem_Primeiro) {
        d.DataChegada = data("DataChegada");
        d.HoraChegada = hora("HoraChegada");
    }
    // The last stop has no departure, and here an imported entry gets no exception. On a trip with
    // a single stop, both flags are true and a typed entry shows neither moment.
    if (!pViagemItem_Ultimo) {
        d.DataSaida = data("DataSaida");
        d.HoraSaida = hora("HoraSaida");
    }
    // The passenger counts are filled only when the caller sends "Sim", in upper or lower case.
    // With another value they keep their defaults, even if the row holds numbers.
    if (platform::SameText(ViagemIntermediaria, "Sim")) {
        d.PassChegada = q->FieldByName("PassChegada").AsInteger();
        d.PassEmbarque = q->FieldByName("PassEmbarque").AsInteger();
        d.PassSaida = q->FieldByName("PassSaida").AsInteger();
    }
    d.Obs = q->FieldByName("Obs").AsString();
    d.MotivoAtraso = q->FieldByName("MotivoAtraso").AsString();
    return d;
}

// Counts the passengers at one stop from the tickets of the trip, matched by line, departure date
// and time, and direction. Each ticket falls under alighting, boarding or passing through, and the
// form's totals are built from these three.
TDigitacaoCarro TSMCarroTransito::CarregarPassagens(int32_t pViagem_Id, int32_t pViagemItem_TempoTotal,
                                                    const std::string& pSeccionamento_Codigo) {
    // The boarding and alighting stops of each ticket are the trip's stops at its agencies.
    const std::string tempo =
        "(SELECT MIN(vi.TempoTotal) FROM VRK.ViagemItem vi JOIN VRK.ComplementoRota cr ON cr.Id = "
        "vi.ComplementoRota_Id JOIN VRK.Seccionamento s ON s.Id = cr.Seccionamento_Id WHERE vi.Viagem_Id = v.Id AND "
        "s.Codigo = P.%s)";
    // Builds the lookup of a stop's minute for one ticket column, CodEmb for boarding or Desemb
    // for alighting. The template holds a single %s, which must be present for the replace to
    // work.
    auto comCodigo = [&](const char* col) {
        std::string s = tempo;
        s.replace(s.find("%s"), 2, col);
        return s;
    };
    // MySQL comparisons give 1 or 0, so SUM counts the tickets for which they hold. A ticket
    // passes through when it boards before :T and alights after it. If one of its agencies is not
    // on the trip, that minute is NULL and the ticket is not counted as passing. IFNULL turns the
    // NULL of an empty set into 0, and the aggregate always returns one row.
    auto q = Leitura(ContextoDe(*this),
        
        "SELECT IFNULL(SUM(x.Desemb = :Codigo), 0) AS Desembarque, IFNULL(SUM(x.CodEmb = :Codigo), 0) AS Embarque, "
        "IFNULL(SUM(x.TEmb < :T AND x.TDes > :T), 0) AS Passando FROM (SELECT P.CodEmb, P.Desemb, " +
            comCodigo("CodEmb") + " AS TEmb, " + comCodigo("Desemb") +
            " AS TDes FROM VRK.Viagem v JOIN VRK.Horario h ON h.Id = v.Horario_Id JOIN VRK.Linha l ON l.Id = "
            "h.Linha_Id "
            "JOIN DaRod.MSGPA50 P ON P.CodLin = l.Codigo AND P.Saida = v.DataSaida AND P.HorInic = v.HoraSaida "
            "WHERE v.Id = :Viagem_Id AND IF(P.Sentido = '1', 'Ida', 'Volta') = h.Sentido AND P.SitBilh = 'N' AND "
            "P.Viagem IS NOT NULL AND P.HorPart IS NOT NULL AND P.Poltrona IS NOT NULL AND TRIM(P.Modelo) <> "
            "'RESERVA') x");
    VincularParada(*q, pViagem_Id, pViagemItem_TempoTotal);
    q->ParamByName("Codigo").SetAsString(pSeccionamento_Codigo);
    q->Open();
    const int32_t desembarque = q->FieldByName("Desembarque").AsInteger();
    const int32_t embarque = q->FieldByName("Embarque").AsInteger();
    const int32_t passando = q->FieldByName("Passando").AsInteger();
    TDigitacaoCarro d;
    // People on arrival are those passing plus those getting off, and people on departure are
    // those passing plus those getting on. With 10 passing, 3 alighting and 5 boarding, the bus
    // arrives with 13 and leaves with 15.
    d.PassChegada = passando + desembarque;
    d.PassDesembarque = desembarque;
    d.PassEmbarque = embarque;
    d.PassSaida = passando + embarque;
    return d;
}

// The drivers who bring the bus in are those whose leg starts before the stop and ends at it or
// later. With legs 0 to 120 and 120 to 300, the stop at minute 120 gives the first leg's driver.
// At minute 0 no leg qualifies and the text is empty.
std::string TSMCarroTransito::CarregarMotoristaChegada(int32_t pViagem_Id, int32_t pViagemItem_TempoTotal) {
    auto q =
        Motoristas(ContextoDe(*this), pViagem_Id, pViagemItem_TempoTotal, "o.TempoTotal < :T AND d.TempoTotal >= :T");
    return Juntar(*q, nullptr);
}

// The bounds are the reverse of the arrival's: a leg starting at this stop counts and one ending
// here does not. With legs 0 to 120 and 120 to 300, minute 120 gives the second leg's driver. When
// several legs match, the texts are joined and the CPF is that of the last one.
std::string TSMCarroTransito::CarregarMotoristaSaida(int32_t pViagem_Id, int32_t pViagemItem_TempoTotal,
                                                     std::string& MotoristaSaidaCPF) {
    // Juntar leaves the CPF alone when no driver is found, so without this the caller's old value
    // would come back as the answer.
    MotoristaSaidaCPF.clear();
    auto q =
        Motoristas(ContextoDe(*this), pViagem_Id, pViagemItem_TempoTotal, "o.TempoTotal <= :T AND d.TempoTotal > :T");
    return Juntar(*q, &MotoristaSaidaCPF);
}

// The strict "<" leaves out a conductor recorded at this very stop, since that one takes over here
// and did not arrive with the bus.
std::string TSMCarroTransito::CarregarCobradorChegada(int32_t pViagem_Id, int32_t pViagemItem_TempoTotal) {
    return Cobrador(ContextoDe(*this), pViagem_Id, pViagemItem_TempoTotal, "vi.TempoTotal < :T");
}

// With "<=", a conductor recorded at this stop replaces the earlier one. If the stop records none,
// the arriving conductor carries on.
std::string TSMCarroTransito::CarregarCobradorSaida(int32_t pViagem_Id, int32_t pViagemItem_TempoTotal) {
    return Cobrador(ContextoDe(*this), pViagem_Id, pViagemItem_TempoTotal, "vi.TempoTotal <= :T");
}

void TSMCarroTransito::CarregarVeiculoChegada(int32_t pViagem_Id, int32_t pViagemItem_TempoTotal,
                                              std::string& pVeiculoCodio, std::string& pVeiculoPlaca) {
    Veiculo(ContextoDe(*this), pViagem_Id, pViagemItem_TempoTotal, pVeiculoCodio, pVeiculoPlaca);
}

void TSMCarroTransito::CarregarVeiculoSaida(int32_t pViagem_Id, int32_t pViagemItem_TempoTotal,
                                            std::string& pVeiculoCodigo, std::string& pVeiculoPlaca) {
    Veiculo(ContextoDe(*this), pViagem_Id, pViagemItem_TempoTotal, pVeiculoCodigo, pVeiculoPlaca);
}

// Gives the name of the nearest active stop after this minute, skipping inactive ones. At the end
// of the trip the result is empty, not an error.
std::string TSMCarroTransito::CarregarProximaParada(int32_t pViagem_Id, int32_t pViagemItem_TempoTotal) {
    auto q = Leitura(ContextoDe(*this),
        
        "SELECT s.Nome FROM VRK.ViagemItem vi JOIN VRK.ComplementoRota cr ON cr.Id = vi.ComplementoRota_Id JOIN "
        "VRK.Seccionamento s ON s.Id = cr.Seccionamento_Id WHERE vi.Viagem_Id = :Viagem_Id AND vi.Ativa = 1 AND "
        "vi.TempoTotal > :T ORDER BY vi.TempoTotal, vi.Id LIMIT 1");
    VincularParada(*q, pViagem_Id, pViagemItem_TempoTotal);
    q->Open();
    return q->Eof() ? std::string() : q->FieldByName("Nome").AsString();
}

void TSMCarroTransito::VerificarSeccAnterior(bool VerificarDataHora, bool VerificarEscala, int32_t pViagem_Id,
                                             int32_t pViagemItem_TempoTotal, TDateTime DataChegada,
                                             TDateTime HoraChegada, const std::string& Seccionamento_Codigo,
                                             const std::string& VeiculoChegada,
                                             const std::string& MotoristaChegada) {
    // One read gives the first earlier stop still owing its entry, whether any earlier stop
    // exists, and the arrival against the latest earlier entry's departure (standard time).
    auto q = AbrirVerificacao(ContextoDe(*this),
        
        "SELECT (SELECT s.Nome FROM VRK.ViagemItem vi JOIN VRK.ComplementoRota cr ON cr.Id = vi.ComplementoRota_Id "
        "JOIN VRK.Seccionamento s ON s.Id = cr.Seccionamento_Id WHERE vi.Viagem_Id = :Viagem_Id AND vi.Ativa = 1 AND "
        "vi.TempoTotal < :T AND s.DigitacaoCarroRequerida = 1 AND NOT EXISTS (SELECT 1 FROM VRK.CarroTransito ct "
        "WHERE ct.ViagemItem_Id = vi.Id) ORDER BY vi.TempoTotal, vi.Id LIMIT 1) AS Pendente, "
        "EXISTS (SELECT 1 FROM VRK.ViagemItem vi WHERE vi.Viagem_Id = :Viagem_Id AND vi.Ativa = 1 AND vi.TempoTotal "
        "< :T) AS TemAnterior, "
        "(SELECT VRK.Func_HoraPadraoSecc(cr.Seccionamento_Id, TIMESTAMP(ct.DataSaida, ct.HoraSaida)) FROM "
        "VRK.ViagemItem vi JOIN VRK.ComplementoRota cr ON cr.Id = vi.ComplementoRota_Id JOIN VRK.CarroTransito ct ON "
        "ct.ViagemItem_Id = vi.Id WHERE vi.Viagem_Id = :Viagem_Id AND vi.Ativa = 1 AND vi.TempoTotal < :T ORDER BY "
        "vi.TempoTotal DESC, vi.Id DESC LIMIT 1) AS SaidaAnterior, "
        "VRK.Func_HoraPadraoSecc((SELECT s.Id FROM VRK.Seccionamento s WHERE s.Codigo = :Codigo ORDER BY s.Id LIMIT "
        "1), TIMESTAMP(:Data, :Hora)) AS Chegada",
        pViagem_Id, pViagemItem_TempoTotal, Seccionamento_Codigo, DataChegada, HoraChegada);
    // This check does not depend on either flag. It names the earliest active stop before this one
    // that requires an entry and has none, so entries are typed in trip order. Stops that do not
    // require one never block.
    if (!q->FieldByName("Pendente").IsNull())
        RaiseErrorFmt("O seccionamento \"%s\" ainda não digitou.", {Variant(q->FieldByName("Pendente").AsString())});
    // The vehicle and driver of the previous stretch are demanded only if an earlier active stop
    // exists. At the first stop there is no such stretch, so empty texts pass.
    if (VerificarEscala && q->FieldByName("TemAnterior").AsInteger() == 1) {
        if (EscalaVazia(VeiculoChegada)) RaiseError("Não existe veículo escalado para o trecho anterior.");
        if (EscalaVazia(MotoristaChegada)) RaiseError("Não existe motorista escalado para o trecho anterior.");
    }
    // The departure compared is that of the nearest earlier stop that has an entry, not
    // necessarily the adjacent one. When no earlier stop has one, the value is NULL and there is
    // nothing to compare.
    if (VerificarDataHora && !q->FieldByName("SaidaAnterior").IsNull()) {
        // The arrival must be strictly later: after a departure at 10:00:00, an arrival at
        // 10:00:00 is refused and one at 10:00:01 passes. An arrival that could not be converted
        // is NULL and also counts as not later. Both sides are already in standard time, so
        // agencies on different local times can be compared.
        const bool posterior = !q->FieldByName("Chegada").IsNull() &&
                               platform::DateTimeToMilliseconds(q->FieldByName("Chegada").AsDateTime()) >
                                   platform::DateTimeToMilliseconds(q->FieldByName("SaidaAnterior").AsDateTime());
        if (!posterior)
            RaiseError("Data e hora de chegada igual ou anterior à data e hora de saída do seccionamento anterior.");
    }
}

// Mirrors VerificarSeccAnterior towards the end of the trip, but without flags: both checks run on
// each call. It does not look for pending entries either, since later stops are normally typed
// after this one.
void TSMCarroTransito::VerificarSeccPosterior(int32_t pViagem_Id, int32_t pViagemItem_TempoTotal,
                                              TDateTime pDataSaida, TDateTime pHoraSaida,
                                              const std::string& pSeccionamento_Codigo,
                                              const std::string& pVeiculoSaida, const std::string& pMotoristaSaida) {
    auto q = AbrirVerificacao(ContextoDe(*this),
        
        "SELECT EXISTS (SELECT 1 FROM VRK.ViagemItem vi WHERE vi.Viagem_Id = :Viagem_Id AND vi.Ativa = 1 AND "
        "vi.TempoTotal > :T) AS TemPosterior, "
        "(SELECT VRK.Func_HoraPadraoSecc(cr.Seccionamento_Id, TIMESTAMP(ct.DataChegada, ct.HoraChegada)) FROM "
        "VRK.ViagemItem vi JOIN VRK.ComplementoRota cr ON cr.Id = vi.ComplementoRota_Id JOIN VRK.CarroTransito ct ON "
        "ct.ViagemItem_Id = vi.Id WHERE vi.Viagem_Id = :Viagem_Id AND vi.Ativa = 1 AND vi.TempoTotal > :T ORDER BY "
        "vi.TempoTotal, vi.Id LIMIT 1) AS ChegadaPosterior, "
        "VRK.Func_HoraPadraoSecc((SELECT s.Id FROM VRK.Seccionamento s WHERE s.Codigo = :Codigo ORDER BY s.Id LIMIT "
        "1), TIMESTAMP(:Data, :Hora)) AS Saida",
        pViagem_Id, pViagemItem_TempoTotal, pSeccionamento_Codigo, pDataSaida, pHoraSaida);
    if (q->FieldByName("TemPosterior").AsInteger() == 1) {
        if (EscalaVazia(pVeiculoSaida)) RaiseError("Não existe veículo escalado para o trecho posterior.");
        if (EscalaVazia(pMotoristaSaida)) RaiseError("Não existe motorista escalado para o trecho posterior.");
    }
    // Matters when a stop is typed or corrected after a later one. The nearest later entry sets
    // the limit, and this departure must be strictly before its arrival, both in standard time.
    // With no later entry the departure is free, and a departure that cannot be converted is
    // refused.
    if (!q->FieldByName("ChegadaPosterior").IsNull()) {
        const bool anterior = !q->FieldByName("Saida").IsNull() &&
                              platform::DateTimeToMilliseconds(q->FieldByName("Saida").AsDateTime()) <
                                  platform::DateTimeToMilliseconds(q->FieldByName("ChegadaPosterior").AsDateTime());
        if (!anterior)
            RaiseError(
                "Data e hora de saída igual ou posterior à data e hora de chegada ao seccionamento posterior.");
    }
}

void TSMCarroTransito::VerificarAdicional(int32_t pViagem_Id, const std::string& pSeccionamento_Codigo,
                                          TDateTime DataHoraSaida, const std::string& Motivo) {
    // The builder supplies the trip's stops query and takes the extra condition as text. The
    // parameter named in that condition has to be bound here together with :Viagem_Id.
    auto q = Leitura(ContextoDe(*this), agencia::SqlParadasViagem("s.Codigo = :Codigo"));
    q->ParamByName("Viagem_Id").SetAsInteger(pViagem_Id);
    q->ParamByName("Codigo").SetAsString(pSeccionamento_Codigo);
    q->Open();
    // Without the stop, or without a planned local departure for it, there is nothing to be late
    // against, so no reason is asked for.
    if (q->Eof() || q->FieldByName("SaidaLocal").IsNull()) return;
    const TDateTime prevista = q->FieldByName("SaidaLocal").AsDateTime();
    const bool mesmoDia = platform::DateOf(DataHoraSaida).Value == platform::DateOf(prevista).Value;
    // Both times are compared in whole seconds, so a fraction does not count as a delay. Against a
    // planned 08:00:00, a departure at 08:00:00.400 rounds to the same second and passes, while
    // 08:00:01 needs a reason. Departures on another date are not compared.
    if (mesmoDia && SegundosDoDia(DataHoraSaida) > SegundosDoDia(prevista) && Motivo.empty())
        RaiseError("Carro em trânsito com hora de saída atrasada.\rPor favor informe o motivo do atraso.");
}

// Checks who is typing and where, then writes the stop's single entry and hands its id back in
// pDigitacaoCarro. The four driver and conductor texts belong to the call's signature but are not
// stored. The time-order and scale rules are not repeated here; they are in the VerificarSecc
// calls.
void TSMCarroTransito::GravarDigitacao(TDigitacaoCarro& pDigitacaoCarro, const std::string& /*MotoristaChegada*/,
                                       const std::string& /*MotoristaSaida*/,
                                       const std::string& /*CobradorChegada*/,
                                       const std::string& /*CobradorSaida*/, int32_t Usuario_Id) {
    TDigitacaoCarro& d = pDigitacaoCarro;
    // The agency is looked up from the stop's id, not taken from the code sent with the entry, so
    // the two can be compared below. The Ativa condition also makes an inactive stop fail for
    // every kind of session.
    const std::string agenciaDaParada =
        AgenciaDaParada(ContextoDe(*this), "vi.Id = :Id AND vi.Ativa = 1", d.ViagemItem_Id);
    if (agenciaDaParada.empty())
        RaiseErrorFmt("O seccionamento %s não pertence à viagem.", {Variant(d.Seccionamento_Codigo)});
    if (SessaoVinculadaAoPrincipal()) {
        // The entry is typed by the session's own user, at its own agency, in the name of
        // that user's employee, on a stop of that agency.
        VerificarPrincipalUsuario(Usuario_Id);
        VerificarPrincipalSeccionamentoCodigo(d.Seccionamento_Codigo);
        VerificarPrincipalSeccionamentoCodigo(agenciaDaParada);
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        q->SetSQL("SELECT Pessoa_Id_Funcionario FROM VRK.Usuarios WHERE IdUser = :Id");
        q->ParamByName("Id").SetAsInteger(Usuario_Id);
        q->Open();
        if (q->Eof() || q->FieldByName("Pessoa_Id_Funcionario").AsInteger() != d.Pessoa_Id_Agente)
            RaiseError("Operação recusada: o agente da digitação não é o funcionário do usuário da sessão.");
    }
    // Read once, outside the retried block, so a repeated attempt stores the same registration
    // moment. It follows the date and time of the entry's agency.
    const TDateTime registro =
        dadosreferencia::DataHoraSeccionamento(*ContextoDe(*this).ConexaoMysqlGravacao(), d.Seccionamento_Codigo);
    platform::Connection& db = *ContextoDe(*this).ConexaoMysqlGravacao();
    // The block may run more than once, so everything in it has to be repeatable. The query and
    // `existia` are created anew on each attempt, and the write gives the same row when repeated.
    platform::RetryOnLockConflict("GravarDigitacao", [&] {
        bool existia = false;
        try {
            // This first read only chooses between the "atualizar" and "inserir" error messages.
            // Whether the row is inserted or updated is decided by the unique key in the statement
            // below, not by `existia`.
            platform::Query q(&db);
            q.SetSQL("SELECT Id FROM CarroTransito WHERE ViagemItem_Id = :ViagemItem_Id");
            q.ParamByName("ViagemItem_Id").SetAsInteger(d.ViagemItem_Id);
            q.Open();
            existia = !q.Eof();
            // One statement: a second terminal saving the stop's first entry at the same
            // moment meets the unique key and updates the row the first one wrote.
            q.SetSQL(
                "INSERT INTO CarroTransito (ViagemItem_Id, Pessoa_Id_Agente, Pessoa_Id_Agente2, DataChegada, "
                "HoraChegada, DataSaida, HoraSaida, DataRegistro, HoraRegistro, Obs, MotivoAtraso, PassChegada, "
                "PassEmbarque, PassSaida, CarroTransitoMotivo_Id) VALUES (:ViagemItem_Id, :Agente, :Agente2, "
                ":DataChegada, :HoraChegada, :DataSaida, :HoraSaida, :DataRegistro, :HoraRegistro, :Obs, :Motivo, "
                ":PassChegada, :PassEmbarque, :PassSaida, :Motivo_Id) ON DUPLICATE KEY UPDATE Id = LAST_INSERT_ID(Id), "
                "Pessoa_Id_Agente = VALUES(Pessoa_Id_Agente), Pessoa_Id_Agente2 = VALUES(Pessoa_Id_Agente2), "
                "DataChegada = VALUES(DataChegada), HoraChegada = VALUES(HoraChegada), DataSaida = VALUES(DataSaida), "
                "HoraSaida = VALUES(HoraSaida), DataRegistro = VALUES(DataRegistro), HoraRegistro = "
                "VALUES(HoraRegistro), Obs = VALUES(Obs), MotivoAtraso = VALUES(MotivoAtraso), PassChegada = "
                "VALUES(PassChegada), PassEmbarque = VALUES(PassEmbarque), PassSaida = VALUES(PassSaida), "
                "CarroTransitoMotivo_Id = VALUES(CarroTransitoMotivo_Id)");
            q.ParamByName("ViagemItem_Id").SetAsInteger(d.ViagemItem_Id);
            q.ParamByName("Agente").SetAsInteger(d.Pessoa_Id_Agente);
            // The second agent is optional. Without one the column receives NULL, since 0 would be
            // stored as though it were a person's id.
            if (d.Pessoa_Id_Agente2 > 0)
                q.ParamByName("Agente2").SetAsInteger(d.Pessoa_Id_Agente2);
            else
                q.ParamByName("Agente2").Clear(platform::FieldType::Integer);
            // These four go as text, because DataSql can produce "0000-00-00" for a moment that
            // was not filled in. The registration moment below is always a real one and is bound
            // as date and time.
            q.ParamByName("DataChegada").SetAsString(DataSql(d.DataChegada));
            q.ParamByName("HoraChegada").SetAsString(HoraSql(d.HoraChegada));
            q.ParamByName("DataSaida").SetAsString(DataSql(d.DataSaida));
            q.ParamByName("HoraSaida").SetAsString(HoraSql(d.HoraSaida));
            q.ParamByName("DataRegistro").SetAsDate(platform::DateOf(registro));
            q.ParamByName("HoraRegistro").SetAsTime(platform::TimeOf(registro));
            q.ParamByName("Obs").SetAsString(d.Obs);
            q.ParamByName("Motivo").SetAsString(d.MotivoAtraso);
            q.ParamByName("PassChegada").SetAsInteger(d.PassChegada);
            q.ParamByName("PassEmbarque").SetAsInteger(d.PassEmbarque);
            q.ParamByName("PassSaida").SetAsInteger(d.PassSaida);
            // As with the second agent, an id of 0 means no reason was chosen and is stored as
            // NULL.
            if (d.MotivoAtraso_Id != 0)
                q.ParamByName("Motivo_Id").SetAsInteger(d.MotivoAtraso_Id);
            else
                q.ParamByName("Motivo_Id").Clear(platform::FieldType::Integer);
            q.ExecSQL();
            // Works for both outcomes: an insert yields the new id, and LAST_INSERT_ID(Id) in the
            // update branch makes MySQL report the existing row's id. It must be read on the same
            // connection, before another insert changes it.
            d.Id = static_cast<int32_t>(db.LastInsertId());
        } catch (const std::exception& e) {
            // A lock conflict has to leave the block as it came, or RetryOnLockConflict would not
            // recognise it and try again. Other failures are replaced by the message for the user.
            if (platform::IsLockConflict(e)) throw;
            RaiseError(existia ? "Erro ao atualizar dados carro em transito" : "Erro ao inserir dados carro em transito");
        }
    });
}

// Takes the id from the first row of the packet, so one call deletes one entry whatever the number
// of rows. An empty packet is refused before that row is read.
void TSMCarroTransito::ExcluirDigitacao(const Variant& cds) {
    auto pacote = platform::DataPacket::FromVariant(cds);
    if (pacote->RowCount() == 0) RaiseError("Nenhuma digitação informada para excluir.");
    const int32_t id = pacote->Value(0, "Id").AsInteger();
    // Checked before the transaction starts, so a refused delete opens none.
    VerificarEntradaDoPrincipal(ContextoDe(*this), id);
    platform::Connection& db = *ContextoDe(*this).ConexaoMysqlGravacao();
    platform::RetryTransaction(db, "ExcluirDigitacao", [&](platform::Connection& c) {
        platform::Query q(&c);
        q.SetSQL(kDelete);
        q.ParamByName("CarroTransito_Id").SetAsInteger(id);
        // An id that names no entry deletes nothing: the screen must not take it for done.
        if (q.ExecSQL() == 0)
            RaiseError("Digitação do carro em trânsito não encontrada: " + std::to_string(id) + ".");
    });
}

// Deletes by id alone, with the same agency check as ExcluirDigitacao but without a packet. The
// number of rows removed is not examined, so an id that names no entry ends quietly instead of
// raising an error.
void TSMCarroTransito::ExcluirDigitacaoPorId(int32_t CarroTransito_Id) {
    VerificarEntradaDoPrincipal(ContextoDe(*this), CarroTransito_Id);
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    q->SetSQL(kDelete);
    q->ParamByName("CarroTransito_Id").SetAsInteger(CarroTransito_Id);
    q->ExecSQL();
}
