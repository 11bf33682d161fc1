// uPrecificacaoRegras: the own pricing rules, the checks of the outside service's rules,
// the seat spaces of a trip and the pricing error log (see uPrecificacaoRegras.h).
#include "pricing/uPrecificacaoRegras.h"

#include <cmath>

#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "host/uDonoVenda.h"
#include "host/uLogArquivo.h"
#include "host/uParametro.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/ReadMemo.h"
#include "pricing/uEventoSeccionamento.h"
#include "pricing/uSMPrecificacaoComum.h"

using platform::FieldType;
using platform::Query;
using namespace precificacao;

// The map is filled only while the switch is on and emptied when it goes off, so it holds nothing
// while off and the next run starts without ids read by an earlier one. Switching on when already
// on keeps what was read.
void TPrecificacaoRegras::Memorizar(bool ligar) {
    FMemorizar = ligar;
    if (!ligar) FIdsSeccionamento.clear();
}

// The query runs on the read connection even when the caller's own query uses the write
// connection. The remembered id is keyed by the code alone, so an id read with limite false also
// answers a later call with limite true; the two statements differ only in LIMIT 1.
int32_t TPrecificacaoRegras::SeccionamentoId(const std::string& codigo, bool limite) {
    if (FMemorizar) {
        auto it = FIdsSeccionamento.find(codigo);
        if (it != FIdsSeccionamento.end()) return it->second;
    }
    Query q;
    q.SetConnection(Leitura());
    q.SetSQL(limite ? "SELECT Id FROM Seccionamento WHERE Codigo = :Codigo LIMIT 1"
                    : "SELECT Id FROM Seccionamento WHERE Codigo = :Codigo");
    q.SetReferencia({"Seccionamento"});
    q.ParamByName("Codigo").SetAsString(codigo);
    q.Open();
    // An unknown code and a null id both give 0. IsEmpty is tested first so that field 0 is not
    // asked of an empty result.
    const int32_t id = q.IsEmpty() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInteger();
    // A 0 is remembered as well, so an unknown code is not looked up again while the switch is on.
    // A failing Open leaves by exception before this point, so a failure is not remembered.
    if (FMemorizar) FIdsSeccionamento[codigo] = id;
    return id;
}

// Calls the pricing procedure on the write connection, then rewrites the answer fields of c from
// its first row. The fields are cleared only after the call has succeeded: a failure leaves c as
// the caller passed it, while an empty result leaves zero prices, Precificacao_Id 0 and an empty
// calculation memo.
void TPrecificacaoRegras::BuscarRegraPrecificacao(TConsPrecificacaoV2& c) {
    const int32_t logFormatacao = TParametro().AsInteger("HabilitaLogErrorFormatacao");
    Query q;
    q.SetConnection(Gravacao());
    q.SetSQL(
        "CALL Proc_ConsPrecificacao(   :TarifaBase,   :TarifaTipo,  :VendaData,   :VendaHora,   :ViagemData,   "
        ":ViagemHora,   :Viagem_Id,   :Categoria_Id,   :Origem_Id,   :Destino_Id,   :Embarque_Id,   "
        ":Desembarque_Id,   :Agencia_Id,   :CanalVenda);");
    q.ParamByName("TarifaBase").SetAsCurrency(c.TarifaBase);
    // Only tpParcial is sent as "Parcial"; every other fare type goes as "Normal".
    q.ParamByName("TarifaTipo").SetAsString(c.TipoTarifa == tpParcial ? "Parcial" : "Normal");
    q.ParamByName("VendaData").SetAsDate(platform::DateOf(c.DataVenda));
    // The hour of sale is the clock at the moment of this call, not a value of the request, so the
    // same request can meet a different rule later in the day if a rule depends on the hour.
    q.ParamByName("VendaHora").SetAsTime(platform::TimeOf(platform::Now()));
    q.ParamByName("ViagemData").SetAsDate(platform::DateOf(c.DataViagem));
    q.ParamByName("ViagemHora").SetAsTime(platform::TimeOf(c.ViagemData));
    q.ParamByName("Viagem_Id").SetAsInteger(c.Viagem_Id);
    q.ParamByName("Categoria_Id").SetAsInteger(c.TipoVeiculo_Id);
    // The four code look-ups run queries of their own and stand outside the try below, so a
    // failure in them reaches the caller with its own message instead of the "Erro ao consultar
    // precificação" text.
    q.ParamByName("Origem_Id").SetAsInteger(SeccionamentoId(c.Origem_Codigo, false));
    q.ParamByName("Destino_Id").SetAsInteger(SeccionamentoId(c.Destino_Codigo, false));
    q.ParamByName("Embarque_Id").SetAsInteger(SeccionamentoId(c.Embarque_Codigo, false));
    q.ParamByName("Desembarque_Id").SetAsInteger(SeccionamentoId(c.Desembarque_Codigo, false));
    q.ParamByName("Agencia_Id").SetAsInteger(c.Agencia_Id);
    q.ParamByName("CanalVenda").SetAsString("Agências próprias");
    // The error is raised again as a platform::Exception whose text carries the message and, when
    // the original is a platform exception, its class name too. Nothing goes to the pricing log
    // here, unlike in the existence checks.
    try {
        q.Open();
    } catch (const std::exception& e) {
        const auto* pe = dynamic_cast<const platform::Exception*>(&e);
        const std::string forma = pe ? pe->ClassName() + ": " + pe->Message() : std::string(e.what());
        throw platform::Exception("Erro ao consultar precificação: " + platform::MessageOf(e) + " - " + forma);
    }
    const Currency zero;
    // Cleared before the row is read, so that prices of an earlier search on the same request
    // cannot survive when no rule applies.
    c.Precificacao_Id = 0;
    c.TemDescontoPoltrona = false;
    c.TarifaPrecificada = c.PrecoApOtimo = c.PrecoApBom = c.PrecoApMedio = c.PrecoApMinimo = c.PrecoApNenhum = zero;
    c.PrecoEspacoPanoramico = c.PrecoEspacoConfort = c.PrecoEspacoEconomico = c.PrecoEspacoMulher =
        c.PrecoEspacoNenhum = zero;
    c.MemoriaDeCalculo.clear();
    if (!q.IsEmpty()) {
        // A null price column counts as zero, which the choice of the base below reads as "no
        // price given".
        auto preco = [&](const char* nome) {
            const platform::Field& f = q.FieldByName(nome);
            return f.IsNull() ? zero : f.AsCurrency();
        };
        c.Precificacao_Id = q.FieldByName("Precificacao_Id").AsInteger();
        c.TemDescontoPoltrona = q.FieldByName("PrecificacaoPorPoltrona").AsInteger() != 0;
        c.PrecoApOtimo = preco("PrecoApOtimo");
        c.PrecoApBom = preco("PrecoApBom");
        c.PrecoApMedio = preco("PrecoApMedio");
        c.PrecoApMinimo = preco("PrecoApMinimo");
        c.PrecoApNenhum = preco("PrecoApNenhum");
        c.PrecoEspacoPanoramico = preco("PrecoEspacoPanoramico");
        c.PrecoEspacoConfort = preco("PrecoEspacoConfort");
        c.PrecoEspacoEconomico = preco("PrecoEspacoEconomico");
        c.PrecoEspacoMulher = preco("PrecoEspacoMulher");
        c.PrecoEspacoNenhum = preco("PrecoEspacoNenhum");
        // The base is always TarifaPrecificada; the class prices become surcharges on it.
        if (preco("Preco") != zero) {
            // A general price wins over the others and becomes the base as it is; the class and
            // space prices then stay exactly as the procedure returned them.
            c.TarifaPrecificada = preco("Preco");
        } else if (c.PrecoApNenhum != zero) {
            // With no general price, the price for no occupancy class is the base. With
            // PrecoApNenhum 100, PrecoApOtimo 120 and PrecoApBom 80, the base becomes 100 and the
            // surcharges 20 and -20. The space prices are not touched in this branch.
            c.TarifaPrecificada = c.PrecoApNenhum;
            c.PrecoApOtimo -= c.PrecoApNenhum;
            c.PrecoApBom -= c.PrecoApNenhum;
            c.PrecoApMedio -= c.PrecoApNenhum;
            c.PrecoApMinimo -= c.PrecoApNenhum;
            // Zeroed last, because the four subtractions above still need its value; as the base
            // itself it carries no surcharge.
            c.PrecoApNenhum = zero;
        } else {
            // The last case takes the price for no space as the base, also when that is zero: then
            // the fare is zero and the subtractions change nothing. With PrecoEspacoNenhum 90 and
            // PrecoEspacoConfort 110, the base is 90 and the surcharge 20.
            c.TarifaPrecificada = c.PrecoEspacoNenhum;
            c.PrecoEspacoPanoramico -= c.PrecoEspacoNenhum;
            c.PrecoEspacoConfort -= c.PrecoEspacoNenhum;
            c.PrecoEspacoEconomico -= c.PrecoEspacoNenhum;
            c.PrecoEspacoMulher -= c.PrecoEspacoNenhum;
            c.PrecoEspacoNenhum = zero;
        }
        const platform::Field& m = q.FieldByName("MemoriaCalculo");
        c.MemoriaDeCalculo = m.IsNull() ? std::string() : m.AsString();
    }
    q.Close();
    // With the parameter at 1 a line is written for every successful search, so a search that
    // found no rule leaves a line with an empty text.
    if (logFormatacao == 1) GravarLogErro(c.MemoriaDeCalculo);
}

namespace {

// Only the day is bound; a time of day in either value is cut off before the database compares it.
void Datas(Query& q, const TConsPrecificacaoV2& c) {
    q.ParamByName("VendaData").SetAsDate(platform::DateOf(c.VendaData));
    q.ParamByName("ViagemData").SetAsDate(platform::DateOf(c.ViagemData));
}

// An id of 0 means "not given" here and goes to the database as a typed NULL, so the routine
// called can tell it from a real id.
void IdOuNulo(Query& q, const char* nome, int32_t id) {
    if (id == 0) q.ParamByName(nome).Clear(FieldType::Integer);
    else q.ParamByName(nome).SetAsInteger(id);
}

// The existence checks read their one value; a failure is logged under the check's name
// and raised (there is no answer to read).
bool Existe(Query& q, const std::string& nome) {
    try {
        q.Open();
        // The exception is thrown inside the try on purpose: an empty result takes the same path
        // as a database error, logged under the check's name and then raised.
        if (q.IsEmpty()) throw platform::Exception("Consulta sem resultado.");
        return q.FieldByName("ExistePrecificacao").AsInteger() == 1;
    } catch (const std::exception& e) {
        LogPrecificacao(nome + ": " + platform::MessageOf(e));
        throw;
    }
}

}  // namespace

// Asks the database function on the write connection whether an own rule is active for the
// request. IFNULL turns a missing answer into 0, which Existe reads as false; only 1 is true.
bool TPrecificacaoRegras::VerificaSeExistePrecificacao(TConsPrecificacaoV2& c) {
    Query q;
    q.SetConnection(Gravacao());
    q.SetSQL(
        "SELECT IFNULL(Func_ConsPrecificacaoAtiva(:VendaData, :ViagemData, :Origem_Id, :Destino_Id, :Embarque_Id, "
        ":Desembarque_Id, :Agencia_Id, :Linha_Id, :Horario_Id, :Viagem_Id, :Categoria_Id, \"Agências próprias\"),0) "
        "AS ExistePrecificacao;");
    // The try is here for the code look-ups, which run queries and can fail. Existe logs its own
    // failures and is called outside this block, so one failure is not logged twice.
    try {
        Datas(q, c);
        q.ParamByName("Origem_Id").SetAsInteger(SeccionamentoId(c.Origem_Codigo, true));
        q.ParamByName("Destino_Id").SetAsInteger(SeccionamentoId(c.Destino_Codigo, true));
        q.ParamByName("Embarque_Id").SetAsInteger(SeccionamentoId(c.Embarque_Codigo, true));
        q.ParamByName("Desembarque_Id").SetAsInteger(SeccionamentoId(c.Desembarque_Codigo, true));
    } catch (const std::exception& e) {
        LogPrecificacao("VerificaSeExistePrecificacao: " + platform::MessageOf(e));
        throw;
    }
    q.ParamByName("Agencia_Id").SetAsInteger(c.Agencia_Id);
    q.ParamByName("Linha_Id").SetAsInteger(c.Linha_Id);
    IdOuNulo(q, "Horario_Id", c.Horario_Id);
    IdOuNulo(q, "Viagem_Id", c.Viagem_Id);
    q.ParamByName("Categoria_Id").SetAsInteger(c.TipoVeiculo_Id);
    return Existe(q, "VerificaSeExistePrecificacao");
}

// Same pattern as VerificaSeExistePrecificacao, but for the outside service's rules: it uses the
// read connection and another function, which takes no trip id.
bool TPrecificacaoRegras::VerificaSeExistePrecificacaoZozidIdoz(TConsPrecificacaoV2& c) {
    Query q;
    q.SetConnection(Leitura());
    q.SetSQL(
        "SELECT IFNULL(Func_ConsPrecificacaoZozididoz(:VendaData, :ViagemData, :Origem_Id, :Destino_Id, "
        ":Embarque_Id, :Desembarque_Id, :Agencia_Id, :Linha_Id, :Horario_Id, :Categoria_Id, \"Agências próprias\"),0)"
        " AS ExistePrecificacao;");
    try {
        Datas(q, c);
        q.ParamByName("Origem_Id").SetAsInteger(SeccionamentoId(c.Origem_Codigo, true));
        q.ParamByName("Destino_Id").SetAsInteger(SeccionamentoId(c.Destino_Codigo, true));
        q.ParamByName("Embarque_Id").SetAsInteger(SeccionamentoId(c.Embarque_Codigo, true));
        q.ParamByName("Desembarque_Id").SetAsInteger(SeccionamentoId(c.Desembarque_Codigo, true));
    } catch (const std::exception& e) {
        LogPrecificacao("VerificaSeExistePrecificacaoZozidIdoz: " + platform::MessageOf(e));
        throw;
    }
    q.ParamByName("Agencia_Id").SetAsInteger(c.Agencia_Id);
    q.ParamByName("Linha_Id").SetAsInteger(c.Linha_Id);
    IdOuNulo(q, "Horario_Id", c.Horario_Id);
    q.ParamByName("Categoria_Id").SetAsInteger(c.TipoVeiculo_Id);
    return Existe(q, "VerificaSeExistePrecificacaoZozidIdoz");
}

// Fills the two rule flags and Precificacao_Id from the procedure's row instead of returning an
// answer. Unlike the two checks above it swallows its errors after logging them, so the caller
// cannot tell a failure from "no rule" except in the log.
void TPrecificacaoRegras::VerificaSeExistePrecificacaoZozidIdozV1(TConsPrecificacaoV2& c) {
    // A failure here only means no outside rule: the request stays as it was.
    try {
        Query q;
        q.SetConnection(Leitura());
        q.SetSQL(
            "CALL Proc_ConsPrecificacaoZozididoz(:VendaData, :ViagemData, :Linha_Id, :Horario_Id, :Viagem_id, "
            ":Origem_Id, :Destino_Id, :Embarque_Id, :Desembarque_Id, :Categoria_Id, :Agencia_Id, :Funcionario_id); ");
        Datas(q, c);
        q.ParamByName("Linha_Id").SetAsInteger(c.Linha_Id);
        IdOuNulo(q, "Horario_Id", c.Horario_Id);
        q.ParamByName("Viagem_id").SetAsInteger(c.Viagem_Id);
        q.ParamByName("Origem_Id").SetAsInteger(SeccionamentoId(c.Origem_Codigo, true));
        q.ParamByName("Destino_Id").SetAsInteger(SeccionamentoId(c.Destino_Codigo, true));
        q.ParamByName("Embarque_Id").SetAsInteger(SeccionamentoId(c.Embarque_Codigo, true));
        q.ParamByName("Desembarque_Id").SetAsInteger(SeccionamentoId(c.Desembarque_Codigo, true));
        q.ParamByName("Categoria_Id").SetAsInteger(c.TipoVeiculo_Id);
        q.ParamByName("Agencia_Id").SetAsInteger(c.Agencia_Id);
        q.ParamByName("Funcionario_id").SetAsInteger(c.Funcionario_Id);
        q.Open();
        // No row means no rule, and the flags and id keep the values the caller had set; they are
        // not reset to false or 0.
        if (q.IsEmpty()) return;
        c.RegraPoltrona = q.FieldByName("ExisteRegraDePoltrona").AsInteger() == 1;
        c.RegraAproveitamento = q.FieldByName("ExisteRegraDeAproveitamento").AsInteger() == 1;
        c.Precificacao_Id = q.FieldByName("Id").AsInteger();
    } catch (const std::exception& e) {
        LogPrecificacao("VerificaSeExistePrecificacaoZozidIdozV1: " + platform::MessageOf(e));
    }
}

std::string TPrecificacaoRegras::ConsPrecificacaoPoltronaTipo(int32_t iViagem_Id, int32_t iSeccionamento_Id_Embarque,
                                                              int32_t iPoltrona) {
    try {
        Query q;
        q.SetConnection(Gravacao());
        q.SetSQL("SELECT Func_ConsPrecificacaoPoltronaTipo(:Viagem_Id, :Seccionamento_Id_Embarque, :Poltrona)");
        q.ParamByName("Viagem_Id").SetAsInteger(iViagem_Id);
        q.ParamByName("Seccionamento_Id_Embarque").SetAsInteger(iSeccionamento_Id_Embarque);
        q.ParamByName("Poltrona").SetAsInteger(iPoltrona);
        q.Open();
        // A missing row and a null answer both come back as an empty text, so callers must treat
        // empty as "no type known".
        return q.IsEmpty() || q.Fields(0).IsNull() ? std::string() : q.Fields(0).AsString();
    } catch (const std::exception& e) {
        LogPrecificacao("ConsPrecificacaoPoltronaTipo: " + platform::MessageOf(e));
        throw;
    }
}

platform::Variant TPrecificacaoRegras::PrecificacaoPoltronaTipo(int32_t iViagem_Id,
                                                                int32_t iSeccionamento_Id_Embarque) {
    Query q;
    q.SetConnection(Gravacao());
    q.SetSQL("CALL Proc_ConsPrecificacaoPoltronaTipo(:Viagem_Id, :Seccionamento_Id_Embarque);");
    q.ParamByName("Viagem_Id").SetAsInteger(iViagem_Id);
    q.ParamByName("Seccionamento_Id_Embarque").SetAsInteger(iSeccionamento_Id_Embarque);
    try {
        q.Open();
    } catch (const std::exception& e) {
        LogPrecificacao("PrecificacaoPoltronaTipo: " + platform::MessageOf(e));
        throw;
    }
    // The packet is built from the query while it is still open. This step is outside the try, so
    // only failures of the call itself are logged here.
    return Servidor().ResultOleVariantQuery(q);
}

// Two conditions must hold: the line has a departure at exactly this time of day marked for the
// sale, and the agency has a rule of type 6 in force on the travel date. The first is checked
// alone, so the agency rule is not queried when no departure matches.
bool TPrecificacaoRegras::VerificarVendaMelhorIdade(const std::string& sLinha_Codigo, int32_t iAgencia_Id,
                                                    TDateTime dHorario, TDateTime dData) {
    Query q;
    q.SetConnection(Gravacao());
    q.SetSQL(
        "SELECT Horario.Id FROM Horario JOIN Linha ON Linha.Id = Horario.Linha_Id WHERE Linha.Codigo = "
        ":CodigoLinha   AND Horario.HoraSaida = :Horario   AND Horario.VendaMelhorIdade = 1 ");
    q.ParamByName("CodigoLinha").SetAsString(sLinha_Codigo);
    q.ParamByName("Horario").SetAsTime(platform::TimeOf(dHorario));
    q.Open();
    if (q.IsEmpty()) return false;
    q.Close();
    // The second check is delegated to the look-up service, built for this call on the same two
    // connections.
    return TEventoSeccionamento(*Gravacao(), *Leitura()).VerificaRegraPorDataVigente(iAgencia_Id, 6, platform::DateOf(dData));
}

platform::Currency TPrecificacaoRegras::CalcularPercentualAcumulado(Currency a, Currency b) {
    // Each discount applies to what the previous one left; four decimals kept between them.
    Currency v = Currency(100);
    // Example: for 10 and 20, 100 falls to 90 and then to 72, so the combined discount is 28 and
    // not 30.
    for (Currency p : {a, b}) v = RoundTo(v - v * p / Currency(100), -4);
    // Truncating never rounds the discount up: 15.5 and 5.5 leave 79.8525, a discount of 20.1475,
    // which is returned as 20.14.
    const long double r = TruncateDecimals(static_cast<long double>((Currency(100) - v).ToDouble()), 2);
    return Currency::FromDouble(static_cast<double>(r));
}

void TPrecificacaoRegras::GravarLogErro(const std::string& sTexto) {
    platform::ProbeBarrier();
    // The clock is read once, so the date and the hour of the line belong to the same instant even
    // around midnight.
    const platform::TDateTime agora = platform::Now();
    // One line appended under the file's lock: sessions writing at the same moment never
    // lose each other's lines.
    logarquivo::Gravar(ExeFolder() + "error_precificacao.log",
                       platform::FormatDateTime("dd/mm/yyyy", agora) + " às " +
                           platform::FormatDateTime("hh:nn:ss", agora) + " = " + logarquivo::UmaLinha(sTexto) +
                           "\n");
}
