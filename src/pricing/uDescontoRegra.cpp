// uDescontoRegra: the rule searches of the discount module (see uDescontoRegra.h): the
// discount rule of a kind, the priced fare of the own pricing rules, the fare type of a
// line's route segment and the discount items recorded on a ticket.
//
// The priced-fare searches group their reading in a level of their own: a savepoint when
// the caller holds a transaction, so the caller's writes stay the caller's to commit or
// roll back; a failure rolls back that level alone.
#include <cmath>

#include "base/KaDialogs.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/db/ReadMemo.h"
#include "pricing/uDescontoAutorizado.h"
#include "pricing/uDescontoRegra.h"
#include "pricing/uSMEventoComum.h"

namespace {

using platform::FieldType;
using platform::Query;

// A missing date travels as NaN. NaN compares unequal to every number, itself included, so
// std::isnan is the test and a plain == would miss it.
bool SemData(platform::TDateTime d) { return std::isnan(d.Value); }
// Zero also counts as missing here, for fields where day 0 can only mean "not filled in". Choose
// between the two tests with care for a time of day, where 0 is midnight.
bool SemDataOuZero(platform::TDateTime d) { return std::isnan(d.Value) || d.Value == 0; }

// Turns the name of a seat-use type into the accented text sent to the rule routine. Upper and
// lower case are treated alike, so "mlAprovBom" gives "Bom". An unknown or empty name gives an
// empty string, which ConsultarRegra binds as such and not as NULL.
std::string Aproveitamento(const std::string& tipo) {
    const std::string t = platform::LowerCase(tipo);
    if (t == "mlaprovotimo") return "Ótimo";
    if (t == "mlaprovbom") return "Bom";
    if (t == "mlaprovmedio") return "Médio";
    if (t == "mlaprovminimo") return "Mínimo";
    return {};
}

// The caller decides what counts as missing and passes it in nula, because the two searches judge
// the same field differently. Clear names the type so that the NULL still goes out as a date
// parameter.
void Data(Query& q, const char* nome, platform::TDateTime d, bool nula) {
    if (nula) q.ParamByName(nome).Clear(FieldType::Date);
    else q.ParamByName(nome).SetAsDate(d);
}

// Same contract as Data, for a time of day; the value d is ignored when nula is true.
void Hora(Query& q, const char* nome, platform::TDateTime d, bool nula) {
    if (nula) q.ParamByName(nome).Clear(FieldType::Time);
    else q.ParamByName(nome).SetAsTime(d);
}

}  // namespace

// The twenty parameters of the rule routine. The published search sends the departure
// (date, time, direction) only whole; the private search of BuscarDescontoTarifa sends
// each part on its own and a sale date of 0 as NULL.
void TDescontoRegra::ConsultarRegra(const std::string& Tipo, const TDescontoBusca& b, bool privada,
                                    TKaDescontoRegra& destino) {
    Query q;
    q.SetConnection(Gravacao());
    q.SetSQL(
        "CALL Proc_ConsDesconto1(:Desconto_Tipo, :DataVenda, :DataViagem, :Linha_Codigo, :DataSaida, :HoraSaida, "
        ":Horario_Sentido, :Origem_Codigo, :Destino_Codigo, :Embarque_Codigo, :Desembarque_Codigo, "
        ":Agencia_Codigo, :TipoVeiculo_Id, :Funcionario_Id, :Poltrona, :Tarifa, :ExclusivoWEB, "
        ":ExclusivoConexao, :VendaCasada, :TipoAproveitamento)");
    q.ParamByName("Desconto_Tipo").SetAsString(Tipo);
    // The kinds of search differ only for a sale date of 0: the published one binds it as a date,
    // the private one turns it into NULL. NaN becomes NULL in both.
    Data(q, "DataVenda", b.DataVenda, privada ? SemDataOuZero(b.DataVenda) : SemData(b.DataVenda));
    Data(q, "DataViagem", b.DataViagem, SemDataOuZero(b.DataViagem));
    q.ParamByName("Linha_Codigo").SetAsString(b.Linha_Codigo);
    if (privada) {
        Data(q, "DataSaida", b.DataSaida, SemDataOuZero(b.DataSaida));
        Hora(q, "HoraSaida", b.HoraSaida, SemDataOuZero(b.HoraSaida));
        if (b.Horario_Sentido.empty()) q.ParamByName("Horario_Sentido").Clear(FieldType::String);
        else q.ParamByName("Horario_Sentido").SetAsString(b.Horario_Sentido);
    } else {
        // A departure time of 0 is accepted as midnight, so only NaN rules it out, while a date of
        // 0 counts as missing. With a date, 00:00 and a direction, all three parts are sent; with
        // the same date and time but an empty direction, all three go as NULL, so the routine
        // never sees half a departure from the published search.
        const bool partida = !SemDataOuZero(b.DataSaida) && !SemData(b.HoraSaida) && !b.Horario_Sentido.empty();
        Data(q, "DataSaida", b.DataSaida, !partida);
        Hora(q, "HoraSaida", b.HoraSaida, !partida);
        if (partida) q.ParamByName("Horario_Sentido").SetAsString(b.Horario_Sentido);
        else q.ParamByName("Horario_Sentido").Clear(FieldType::String);
    }
    q.ParamByName("Origem_Codigo").SetAsString(b.Origem_Codigo);
    q.ParamByName("Destino_Codigo").SetAsString(b.Destino_Codigo);
    q.ParamByName("Embarque_Codigo").SetAsString(b.Embarque_Codigo);
    q.ParamByName("Desembarque_Codigo").SetAsString(b.Desembarque_Codigo);
    q.ParamByName("Agencia_Codigo").SetAsString(b.Agencia_Codigo);
    q.ParamByName("TipoVeiculo_Id").SetAsInteger(b.TipoVeiculo_Id);
    q.ParamByName("Funcionario_Id").SetAsInteger(b.Funcionario_Id);
    // Seat numbers start at 1, so 0 or a negative number means that no seat was chosen, and the
    // routine gets NULL instead of a seat number.
    if (b.Poltrona <= 0) q.ParamByName("Poltrona").Clear(FieldType::Integer);
    else q.ParamByName("Poltrona").SetAsInteger(b.Poltrona);
    // A zero fare stands for "no fare given" and is sent as NULL, so a caller cannot ask for the
    // rule of a fare of exactly 0.
    if (b.Tarifa == platform::Currency()) q.ParamByName("Tarifa").Clear(FieldType::Currency);
    else q.ParamByName("Tarifa").SetAsCurrency(b.Tarifa);
    // Fixed at 0 for both kinds of search; no field of the request changes it.
    q.ParamByName("ExclusivoWEB").SetAsInteger(0);
    q.ParamByName("ExclusivoConexao").SetAsBoolean(b.ExclusivoConexao);
    q.ParamByName("VendaCasada").SetAsBoolean(b.VendaCasada);
    q.ParamByName("TipoAproveitamento").SetAsString(Aproveitamento(b.TipoAproveitamento));
    q.Open();
    // Without a row the target keeps whatever it held. A caller that reuses a search object has to
    // clear the target first, as BuscarDescontoTarifa does, or an old rule will look like a fresh
    // answer.
    if (q.IsEmpty()) return;
    // The routine's "no rule" row leaves the published search's target as it was.
    if (!privada && q.FieldByName("Desconto_Id").AsInteger() <= 0 &&
        platform::Trim(q.FieldByName("Desconto_Descricao").AsString()).empty())
        return;
    // The private search gets here with any row, even one with an id of 0 and no description. The
    // published search needs an id above 0 or a non-blank description, so a row with id 0 and a
    // text is still copied.
    destino.Id = q.FieldByName("Desconto_Id").AsInteger();
    destino.Descricao = q.FieldByName("Desconto_Descricao").AsString();
    destino.Percentagem = q.FieldByName("Desconto_Percentagem").AsCurrency();
    destino.TipoTarifa = q.FieldByName("Desconto_TipoTarifa").AsString();
    destino.MsgPassagem = q.FieldByName("Desconto_MsgPassagem").AsString();
    destino.MsgVigencia = q.FieldByName("Desconto_MsgVigencia").AsString();
    destino.ValorLiquido = q.FieldByName("Desconto_ValorLiquido").AsCurrency();
    destino.ValorCheio = q.FieldByName("Desconto_ValorCheio").AsCurrency();
    destino.ValorTarifa = q.FieldByName("Desconto_ValorTarifa").AsCurrency();
}

// Does not clear the target and lets a failure of the routine reach the caller, unlike the private
// search in BuscarDescontoTarifa.
void TDescontoRegra::BuscarRegra(const std::string& Tipo, TKaDescontoRegra& Desconto, TDescontoBusca& DescBusca) {
    (void)Desconto;  // the rule always lands in DescBusca, as the callers read it there
    // The comparison is exact: "Efetivo" fills Efetivo, and any other text, "efetivo" included,
    // fills Limite, while the routine receives Tipo unchanged.
    ConsultarRegra(Tipo, DescBusca, false, Tipo == "Efetivo" ? DescBusca.Efetivo : DescBusca.Limite);
}

// Shared by Buscar, BuscarDescontoTarifa_v2 and TarifaPrecificacao through one path. It translates
// the five place codes into ids, calls the pricing routine and returns the first column of its
// first row. The request itself is not changed.
platform::Currency TDescontoRegra::PrecoPrecificado(const TDescontoBusca& b) {
    platform::Connection* c = Gravacao();
    try {
        // Declared inside the try and before both queries, so on an exception the queries are
        // destroyed first, then this level, and only then does the catch block run.
        platform::Transaction t(*c);
        Query s;
        s.SetConnection(c);
        s.SetSQL("SELECT Id FROM VRK.Seccionamento WHERE Codigo = :Codigo");
        // One prepared lookup serves all five codes, hence the Close before each new value. A code
        // with no row gives 0 and no error, so the routine is still called, with 0 as that id. It
        // uses its own query because q is being filled with parameters at the same time.
        auto id = [&](const std::string& codigo) {
            s.Close();
            s.ParamByName("Codigo").SetAsString(codigo);
            s.Open();
            return s.IsEmpty() ? 0 : s.Fields(0).AsInteger();
        };
        Query q;
        q.SetConnection(c);
        q.SetSQL(
            "CALL Proc_ConsPrecificacao(:TarifaBase, :TarifaTipo, :VendaData, :VendaHora, :ViagemData, :ViagemHora, "
            ":Viagem_Id, :Categoria_Id, :Origem_Id, :Destino_Id, :Embarque_Id, :Desembarque_Id, :Agencia_Id, "
            ":CanalVenda);");
        q.ParamByName("TarifaBase").SetAsCurrency(b.Tarifa);
        q.ParamByName("TarifaTipo").SetAsString("Normal");
        // One value feeds both the date and the time parameter: the whole part is the day and the
        // fraction the time, so a fraction of .75 means 18:00. The sale and travel values are
        // bound as they come, with none of the NULL mapping that ConsultarRegra applies.
        q.ParamByName("VendaData").SetAsDate(b.DataVenda);
        q.ParamByName("VendaHora").SetAsTime(b.DataVenda);
        q.ParamByName("ViagemData").SetAsDate(b.DataViagem);
        q.ParamByName("ViagemHora").SetAsTime(b.DataViagem);
        q.ParamByName("Viagem_Id").SetAsInteger(b.Viagem_Id);
        q.ParamByName("Categoria_Id").SetAsInteger(b.TipoVeiculo_Id);
        q.ParamByName("Origem_Id").SetAsInteger(id(b.Origem_Codigo));
        q.ParamByName("Destino_Id").SetAsInteger(id(b.Destino_Codigo));
        q.ParamByName("Embarque_Id").SetAsInteger(id(b.Embarque_Codigo));
        q.ParamByName("Desembarque_Id").SetAsInteger(id(b.Desembarque_Codigo));
        q.ParamByName("Agencia_Id").SetAsInteger(id(b.Agencia_Codigo));
        // The sales channel is fixed, so every fare priced here is priced as an agency sale.
        q.ParamByName("CanalVenda").SetAsString("Agência");
        q.Open();
        // No row and a NULL price both become 0, which Buscar reads as "no price". The value is
        // copied to a local because the query is closed before the return.
        const platform::Currency preco =
            q.IsEmpty() || q.Fields(0).IsNull() ? platform::Currency() : q.Fields(0).AsCurrency();
        q.Close();
        t.Commit();
        return preco;
    } catch (const std::exception& e) {
        // The original text is kept behind a fixed prefix, but the original exception type is
        // lost: callers can only catch platform::Exception here.
        throw platform::Exception("Error Message: " + platform::MessageOf(e));
    }
}

void TDescontoRegra::BuscarRegraPrecificacao(TKaDescontoRegra& Desconto, TDescontoBusca& DescBusca) {
    (void)Desconto;  // the priced fare always lands in DescBusca.Efetivo
    // The price is fetched before anything is written, so if the routine fails, Efetivo stays as
    // the caller left it. Only the two labels and the fare are set; the percentage and the other
    // fields are not touched.
    const platform::Currency preco = PrecoPrecificado(DescBusca);
    DescBusca.Efetivo.TipoTarifa = "Precificação";
    DescBusca.Efetivo.Descricao = "Precificação";
    DescBusca.Efetivo.ValorTarifa = preco;
}

// Gives the bare price, 0 when there is none, and leaves Efetivo, Limite and Autorizado alone,
// unlike Buscar.
platform::Currency TDescontoRegra::TarifaPrecificacao(TDescontoBusca& DescBusca) { return PrecoPrecificado(DescBusca); }

bool TDescontoRegra::Buscar(TDescontoBusca& DescBusca) {
    // Tipos is not looked at: this search prices, it finds no discount rule.
    DescBusca.Efetivo.Limpar();
    // Limite and Autorizado are not filled by this search; they are reset so that results of an
    // earlier search on the same object do not survive.
    DescBusca.Limite.Limpar();
    DescBusca.Autorizado = platform::Currency();
    BuscarRegraPrecificacao(DescBusca.Efetivo, DescBusca);
    // A price of 0 answers false, yet Efetivo already carries the "Precificação" labels by then.
    // Callers should go by the returned value, not by the description.
    return DescBusca.Efetivo.ValorTarifa > platform::Currency();
}

// Answers true when a search found a positive discount and leaves the details in DescontoBusca. No
// exception gets out, so false can mean either "no discount" or "the search failed".
bool TDescontoRegra::BuscarDescontoTarifa(TTarifaDesconto& DescBusca) {
    TDescontoBusca& s = DescBusca.DescontoBusca;
    try {
        // These resets are needed because ConsultarRegra leaves its target alone when there is no
        // row, and the final test reads all three results whichever kind was asked for.
        s.Efetivo.Limpar();
        s.Limite.Limpar();
        s.Autorizado = platform::Currency();
        // Each rule search has its own try, so when both kinds are asked for, a failure of the
        // "Efetivo" call is logged and the "Limite" call still runs.
        auto regra = [&](const char* tipo, TKaDescontoRegra& destino) {
            try {
                ConsultarRegra(tipo, s, true, destino);
            } catch (const std::exception& e) {
                platform::ProbeBarrier();
                // The server object may not exist, in which case the failure goes unlogged and the
                // search carries on.
                if (VelumarServidor) VelumarServidor->InserirLog("Erro Proc_ConsDesconto1: " + platform::MessageOf(e));
            }
        };
        // Tipos is compared as whole text, not as a set. "dtEfetivo,dtLimite" runs both searches,
        // but "dtLimite,dtEfetivo" or a blank after the comma matches no branch, and the answer is
        // false. A new combination needs a branch of its own.
        if (s.Tipos == "dtEfetivo") regra("Efetivo", s.Efetivo);
        if (s.Tipos == "dtLimite") regra("Limite", s.Limite);
        // This call is not wrapped by regra, so its failure is not logged here: it goes to the
        // outer catch and the answer is false.
        if (s.Tipos == "dtAutorizado") TDescontoAutorizado(*Gravacao(), *Leitura()).BuscarAutorizado(s);
        if (s.Tipos == "dtEfetivo,dtLimite") {
            regra("Efetivo", s.Efetivo);
            regra("Limite", s.Limite);
        }
        const platform::Currency zero;
        // For a rule only the percentage counts. A rule with 0 percent and a fixed ValorTarifa is
        // copied to its target but does not make the answer true.
        return s.Efetivo.Percentagem > zero || s.Limite.Percentagem > zero || s.Autorizado > zero;
    } catch (...) {
        return false;
    }
}

bool TDescontoRegra::BuscarDescontoTarifa_v2(TTarifaDesconto_v2& DescBusca) {
    TDescontoBusca& s = DescBusca.DescontoBusca;
    s.Efetivo.Limpar();
    s.Limite.Limpar();
    s.Autorizado = platform::Currency();
    // The priced fare ends up in s.Efetivo.ValorTarifa. A pricing failure reaches the caller,
    // since there is no catch here as there is in BuscarDescontoTarifa.
    BuscarRegraPrecificacao(s.Efetivo, s);
    return DescBusca.DescontoProgressivo.TarifaPromocional != platform::Currency();
}

// Tells whether the segment's fare type is the one asked for. A segment counts in both directions,
// with both pairs swapped together: a row A to D, boarding B and leaving at C, matches A, D, B, C
// and also D, A, C, B, but not D, A, B, C. When several active rows match, the lowest Id decides.
bool TDescontoRegra::LinhaDescontoRecurso(const std::string& pLinha, const std::string& pOrigem,
                                          const std::string& pDestino, const std::string& pEmbarque,
                                          const std::string& pDesembarque, bool eLiquida) {
    Query q;
    q.SetConnection(Gravacao());
    q.SetSQL(
        "SELECT LinhaRecurso.TipoTarifa FROM VRK.LinhaRecurso "
        "JOIN VRK.Linha ON Linha.Id = LinhaRecurso.Linha_Id "
        "JOIN VRK.Seccionamento O ON O.Id = LinhaRecurso.Seccionamento_Id_Origem "
        "JOIN VRK.Seccionamento D ON D.Id = LinhaRecurso.Seccionamento_Id_Destino "
        "JOIN VRK.Seccionamento E ON E.Id = LinhaRecurso.Seccionamento_Id_Embarque "
        "JOIN VRK.Seccionamento S ON S.Id = LinhaRecurso.Seccionamento_Id_Desembarque "
        "WHERE LinhaRecurso.Ativo = 1 AND Linha.Codigo = :Linha AND "
        "((O.Codigo = :Origem AND D.Codigo = :Destino AND E.Codigo = :Embarque AND S.Codigo = :Desembarque) OR "
        "(O.Codigo = :Destino AND D.Codigo = :Origem AND E.Codigo = :Desembarque AND S.Codigo = :Embarque)) "
        "ORDER BY LinhaRecurso.Id");
    q.ParamByName("Linha").SetAsString(pLinha);
    q.ParamByName("Origem").SetAsString(pOrigem);
    q.ParamByName("Destino").SetAsString(pDestino);
    q.ParamByName("Embarque").SetAsString(pEmbarque);
    q.ParamByName("Desembarque").SetAsString(pDesembarque);
    q.Open();
    // With no matching segment the answer is false for either value of eLiquida, so false for
    // "Líquida" does not prove that the fare is "Cheia".
    if (q.IsEmpty()) return false;
    return platform::SameText(q.Fields(0).AsString(), eLiquida ? "Líquida" : "Cheia");
}

// Modelo and Serie are trimmed in the SQL, so " 1 " finds "1", while Empresa and Bilhete must
// match as sent. The query has no ORDER BY, so callers must not rely on the order of the items,
// and the packet's columns follow those of the table.
platform::Variant TDescontoRegra::VerificarCarregarDesconto(const std::string& Empresa, const std::string& Modelo,
                                                            const std::string& Serie, const std::string& Bilhete) {
    std::unique_ptr<Query> q = QueryLeitura(
        "SELECT * FROM DaRod.DescontoItem WHERE DescontoItem.Empresa = :Empresa "
        "AND DescontoItem.Modelo = TRIM(:Modelo) AND DescontoItem.Serie = TRIM(:Serie) "
        "AND DescontoItem.Bilhete = :Bilhete");
    q->ParamByName("Empresa").SetAsString(Empresa);
    q->ParamByName("Modelo").SetAsString(Modelo);
    q->ParamByName("Serie").SetAsString(Serie);
    q->ParamByName("Bilhete").SetAsString(Bilhete);
    return evento::Pacote(*q);
}

namespace {

// The progressive-discount routine's answer for a fare and its rule; false without a row.
bool Progressivo(platform::Connection* c, Query& q, platform::Currency tarifa, platform::Currency recurso,
                 const TDesctoEfetivo& d) {
    // The caller owns q and reads the answer's fields from it afterwards, so q has to stay alive
    // and open after this returns.
    q.SetConnection(c);
    q.SetSQL(
        "CALL Proc_ConsTarifaDesconto_DS(:Tarifa_Real, :Tarifa_DesctoRecurso, :Descto_TipoTarifa, "
        ":Descto_Percentagem, :Descto_ValorTarifa, :Descto_ValorLiquido, :Descto_ValorCheio)");
    q.ParamByName("Tarifa_Real").SetAsCurrency(tarifa);
    q.ParamByName("Tarifa_DesctoRecurso").SetAsCurrency(recurso);
    q.ParamByName("Descto_TipoTarifa").SetAsString(d.TipoTarifa);
    q.ParamByName("Descto_Percentagem").SetAsCurrency(d.Percentagem);
    q.ParamByName("Descto_ValorTarifa").SetAsCurrency(d.ValorTarifa);
    q.ParamByName("Descto_ValorLiquido").SetAsCurrency(d.ValorLiquido);
    q.ParamByName("Descto_ValorCheio").SetAsCurrency(d.ValorCheio);
    q.Open();
    return !q.IsEmpty();
}

}  // namespace

// Tarifa is both input and output: the fare sent in is replaced by the routine's result. A second
// call on the same object would therefore start from the already calculated fare. Without a row
// nothing is changed.
void TDescontoRegra::CalcularDesconto(TDesctoProgressivo& Desconto) {
    Query q;
    if (!Progressivo(Gravacao(), q, Desconto.Tarifa, Desconto.DescRecurso, Desconto.DesctoEfetivo)) return;
    Desconto.Tarifa = q.FieldByName("Tarifa").AsCurrency();
    Desconto.DescEfetivo = q.FieldByName("DesctoEfetivoRecibo").AsCurrency();
}

// Same call and same overwriting of Tarifa as in CalcularDesconto, with three more columns read
// from the row. Without a row these also keep their previous values.
void TDescontoRegra::CalcularDesconto_v2(TDesctoProgressivo_v2& Desconto) {
    Query q;
    if (!Progressivo(Gravacao(), q, Desconto.Tarifa, Desconto.DescRecurso, Desconto.DesctoEfetivo)) return;
    Desconto.Tarifa = q.FieldByName("Tarifa").AsCurrency();
    Desconto.DescEfetivo = q.FieldByName("DesctoEfetivoRecibo").AsCurrency();
    Desconto.TarifaReal = q.FieldByName("TarifaReal").AsCurrency();
    Desconto.TarifaPromocional = q.FieldByName("TarifaPromocional").AsCurrency();
    Desconto.DesctoEfetivoValor = q.FieldByName("DesctoEfetivoValor").AsCurrency();
}

platform::Variant TDescontoRegra::ListaDescontoPorPoltrona(TDescontoBusca& pDesconto) {
    // The routine leaves its rows in a temporary table: both statements on one connection.
    platform::Connection* c = Gravacao();
    Query q;
    q.SetConnection(c);
    q.SetSQL(
        "CALL Proc_ConsDescontoPoltrona(:Desconto_Tipo, :DataVenda, :DataViagem, :Linha_Codigo, :DataSaida, "
        ":HoraSaida, :Horario_Sentido, :Origem_Codigo, :Destino_Codigo, :Embarque_Codigo, :Desembarque_Codigo, "
        ":Agencia_Codigo, :TipoVeiculo_Id, :Funcionario_Id, 0)");
    // The kind is fixed, so the list covers "Efetivo" rules only, whatever Tipos says.
    q.ParamByName("Desconto_Tipo").SetAsString("Efetivo");
    q.ParamByName("DataVenda").SetAsDate(pDesconto.DataVenda);
    q.ParamByName("DataViagem").SetAsDate(pDesconto.DataViagem);
    q.ParamByName("Linha_Codigo").SetAsString(pDesconto.Linha_Codigo);
    // The departure is bound as given; the all-or-nothing NULL handling of ConsultarRegra does not
    // apply here.
    q.ParamByName("DataSaida").SetAsDate(pDesconto.DataSaida);
    q.ParamByName("HoraSaida").SetAsTime(pDesconto.HoraSaida);
    q.ParamByName("Horario_Sentido").SetAsString(pDesconto.Horario_Sentido);
    q.ParamByName("Origem_Codigo").SetAsString(pDesconto.Origem_Codigo);
    q.ParamByName("Destino_Codigo").SetAsString(pDesconto.Destino_Codigo);
    q.ParamByName("Embarque_Codigo").SetAsString(pDesconto.Embarque_Codigo);
    q.ParamByName("Desembarque_Codigo").SetAsString(pDesconto.Desembarque_Codigo);
    q.ParamByName("Agencia_Codigo").SetAsString(pDesconto.Agencia_Codigo);
    q.ParamByName("TipoVeiculo_Id").SetAsInteger(pDesconto.TipoVeiculo_Id);
    q.ParamByName("Funcionario_Id").SetAsInteger(pDesconto.Funcionario_Id);
    // Run as a statement, not opened, because the call's result is picked up from the table. It
    // has to finish before the SELECT below, which reads a table with the same name as the
    // routine.
    q.ExecSQL();
    Query r;
    r.SetConnection(c);
    r.SetSQL("SELECT * FROM Proc_ConsDescontoPoltrona");
    return evento::Pacote(r);
}
