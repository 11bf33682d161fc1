// KaTarifa: the base fare look-up (see KaTarifa.h).
#include "pricing/KaTarifa.h"

#include "base/KaDialogs.h"
#include "base/KaUtils.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/db/Query.h"

namespace {

// Used by Busca when a failure brings no text of its own.
constexpr const char* kTarifaIndisponivel = "Tarifa não disponível para origem x destino.";

}  // namespace

TKaTarifa::TKaTarifa()
    : FQryTarifa(std::make_unique<platform::Query>()),
      FQryAdicional(std::make_unique<platform::Query>()),
      FQryCategoria(std::make_unique<platform::Query>()),
      FQryTipoVeiculo(std::make_unique<platform::Query>()),
      FQryUF(std::make_unique<platform::Query>()) {
    LimparResultados();
}

TKaTarifa::~TKaTarifa() = default;

// Hands the connection to each query that still exists; those released by Limpar are passed over.
void TKaTarifa::SetConnection(platform::Connection* c) {
    FConnection = c;
    for (auto* q : {&FQryTarifa, &FQryAdicional, &FQryCategoria, &FQryTipoVeiculo, &FQryUF})
        if (*q) (*q)->SetConnection(c);
}

// Guards the use of a query after Limpar has released it: the caller gets an exception instead of
// a null dereference.
platform::Query& TKaTarifa::Consulta(std::unique_ptr<platform::Query>& q) {
    if (!q) throw platform::Exception("Componente de tarifa já liberado.");
    return *q;
}

// Category and vehicle type are kept as a pair: setting one looks up the other. Setting the
// current value again returns without a query. When several vehicle types share the category, the
// one with the lowest Id is taken.
void TKaTarifa::SetCategoria(const std::string& v) {
    if (v == FCategoria) return;
    platform::Query& q = Consulta(FQryCategoria);
    q.SetSQL("SELECT Id FROM TipoVeiculo WHERE CategoriaSAT = :CategoriaSAT ORDER BY Id");
    q.SetReferencia({"TipoVeiculo"});
    q.ParamByName("CategoriaSAT").SetAsString(v);
    // Closes the query on every way out, including the exception for an unknown category.
    struct Fechar {
        platform::Query& q;
        ~Fechar() { q.Close(); }
    } fechar{q};
    q.Open();
    if (q.IsEmpty()) RaiseError("Categoria não cadastrada: " + v);
    // Both fields change only after the look-up has succeeded, so a refused category leaves the
    // earlier pair in place.
    FTipoVeiculo = q.Fields(0).AsInteger();
    FCategoria = v;
}

void TKaTarifa::SetTipoVeiculo(int32_t v) {
    if (v == FTipoVeiculo) return;
    platform::Query& q = Consulta(FQryTipoVeiculo);
    q.SetSQL("SELECT CategoriaSAT FROM TipoVeiculo WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(v);
    struct Fechar {
        platform::Query& q;
        ~Fechar() { q.Close(); }
    } fechar{q};
    q.Open();
    if (q.IsEmpty()) RaiseError("Tipo de veículo não cadastrado: " + std::to_string(v));
    // A vehicle type without a category is accepted and leaves the category empty.
    FCategoria = q.Fields(0).IsNull() ? std::string() : q.Fields(0).AsString();
    FTipoVeiculo = v;
}

// Called by the constructor and at the start of each Busca, so that no value of an earlier search
// shows up in a later one. The search criteria are not touched.
void TKaTarifa::LimparResultados() {
    TarifaCalc = Tarifa = TarifaReferencial = Seguro = TaxaEmbarque = Adicional = Pedagio = Balsa = Currency();
    DescontoRecurso = KmTotal = KmRecurso = TarifaAntesDoRecurso = FPedagioIntegrado = Currency();
    TipoRecurso.clear();
    LinhaTarifa.clear();
    MsgErro.clear();
    AdicionalLista.clear();
}

// Amounts already found stay readable, but the list of additional fares is emptied. A later Busca
// clears the amounts and fails in Consulta, with that message in MsgErro.
void TKaTarifa::Limpar() {
    FQryTarifa.reset();
    FQryAdicional.reset();
    FQryCategoria.reset();
    FQryTipoVeiculo.reset();
    AdicionalLista.clear();
    FLiberado = true;
}

// Compares the states of Origem and Destino, not those of the boarding and alighting points. A
// code shared by several stations is resolved to the one with the lowest Id.
bool TKaTarifa::EstadosDiferentes() {
    platform::Query& q = Consulta(FQryUF);
    q.SetSQL(
        "SELECT (SELECT UF.Sigla FROM Seccionamento"
        "   JOIN Localidade ON Localidade.Id = Seccionamento.Localidade_id JOIN UF ON UF.Id = Localidade.Uf_Id"
        "   WHERE Seccionamento.Codigo = :Origem ORDER BY Seccionamento.Id LIMIT 1) AS UF_Origem,"
        " (SELECT UF.Sigla FROM Seccionamento"
        "   JOIN Localidade ON Localidade.Id = Seccionamento.Localidade_id JOIN UF ON UF.Id = Localidade.Uf_Id"
        "   WHERE Seccionamento.Codigo = :Destino ORDER BY Seccionamento.Id LIMIT 1) AS UF_Destino");
    q.ParamByName("Origem").SetAsString(Origem);
    q.ParamByName("Destino").SetAsString(Destino);
    q.Open();
    bool diferentes = false;
    // The statement selects two scalar subqueries, so it gives one row even when a station is not
    // found.
    if (!q.IsEmpty()) diferentes = q.FieldByName("UF_Origem").AsString() != q.FieldByName("UF_Destino").AsString();
    q.Close();
    return diferentes;
}

// Needs LinhaTarifa, so Busca calls it after the fare row has been read. The procedure's origin
// and destination are given the boarding and alighting points here.
void TKaTarifa::BuscarAdicionais() {
    platform::Query& q = Consulta(FQryAdicional);
    q.SetSQL("CALL Proc_ConsTarifaAdicional_DS(:Linha, :Origem, :Destino, :TipoVeiculo, :DataOperacao);");
    auto abrir = [&](const std::string& linha) {
        // Closes the result of the first attempt before the parameters are bound for the second.
        q.Close();
        q.ParamByName("Linha").SetAsString(linha);
        q.ParamByName("Origem").SetAsString(Embarque);
        q.ParamByName("Destino").SetAsString(Desembarque);
        q.ParamByName("TipoVeiculo").SetAsInteger(FTipoVeiculo);
        q.ParamByName("DataOperacao").SetAsDate(DataOperacao);
        q.Open();
    };
    // The additional fares of the fare table's line, else of the line asked for (when it is
    // another: the same line answers the same).
    abrir(LinhaTarifa);
    if (q.IsEmpty() && Linha != LinhaTarifa) abrir(Linha);
    for (q.First(); !q.Eof(); q.Next()) {
        TKaTarifaAdicional a;
        a.Id = q.FieldByName("Id").AsInteger();
        a.Descricao = q.FieldByName("Descricao").AsString();
        a.Valor = q.FieldByName("Valor").AsCurrency();
        AdicionalLista.push_back(std::move(a));
    }
    q.Close();
}

// Runs the fare procedure and copies its row into the result fields. A failure puts its text in
// MsgErro and then either returns false or, with MostrarMsgErro, raises that text.
bool TKaTarifa::Busca() {
    LimparResultados();
    bool resultado = true;
    try {
        platform::Query& q = Consulta(FQryTarifa);
        q.SetSQL(
            "CALL Proc_ConsTarifaDS(  :Linha,   :Origem,   :Destino,   :Embarque,   :Desembarque,   :TipoVeiculo,"
            "   :DataOperacao,   :BuscarLinhaEstadual,   :BuscarTarifaAdicional);");
        q.ParamByName("Linha").SetAsString(Linha);
        q.ParamByName("Origem").SetAsString(Origem);
        q.ParamByName("Destino").SetAsString(Destino);
        q.ParamByName("Embarque").SetAsString(Embarque);
        q.ParamByName("Desembarque").SetAsString(Desembarque);
        q.ParamByName("TipoVeiculo").SetAsInteger(FTipoVeiculo);
        q.ParamByName("DataOperacao").SetAsDate(DataOperacao);
        q.ParamByName("BuscarLinhaEstadual").SetAsInteger(BuscarLinhaEstadual ? 1 : 0);
        q.ParamByName("BuscarTarifaAdicional").SetAsInteger(BuscarAdicionalLista ? 1 : 0);
        q.Open();
        // No row or a null message becomes an empty text, which fails the test below and ends in
        // the catch with the general "not available" message.
        const std::string mensagem =
            q.IsEmpty() || q.FieldByName("Mensagem").IsNull() ? std::string() : q.FieldByName("Mensagem").AsString();
        // The procedure reports through this column: "OK" in upper or lower case means a fare was
        // found, and other text is the reason for the refusal.
        if (!EqualsIgnoreCase(mensagem, "OK")) RaiseError(mensagem);

        // Null amounts are read as zero.
        auto moeda = [&](const char* c) { return q.FieldByName(c).IsNull() ? Currency() : q.FieldByName(c).AsCurrency(); };
        LinhaTarifa = q.FieldByName("Linha").AsString();
        TarifaCalc = moeda("TarifaCalc");
        Tarifa = moeda("Tarifa");
        TarifaReferencial = moeda("TarifaReferencial");
        Seguro = moeda("Seguro");
        TaxaEmbarque = moeda("TaxaEmbarque");
        Adicional = moeda("Adicional");
        Pedagio = moeda("Pedagio");

        FPedagioIntegrado = Currency();
        if (PedagioAdicionalIntegrado) {
            // The state query runs on the same connection: keep the fare row first.
            const Currency pedagio = Pedagio;
            // Read into locals now because q is closed before the state query runs; the fields are
            // assigned from them afterwards.
            const Currency balsa = moeda("Balsa"), desconto = moeda("DescontoRecurso"), km = moeda("KmTotal"),
                           kmRecurso = moeda("KmRecurso"), antes = moeda("TarifaAntesDoRecurso");
            const std::string tipoRecurso = q.FieldByName("TipoRecurso").AsString();
            q.Close();
            if (EstadosDiferentes()) {
                // Between different states the toll moves into the three fares and is no longer
                // shown apart. With Tarifa 50.00 and Pedagio 4.00, Tarifa becomes 54.00, Pedagio 0
                // and FPedagioIntegrado 4.00, so the sum of fare and toll stays the same. Within
                // one state nothing moves.
                TarifaCalc += pedagio;
                Tarifa += pedagio;
                TarifaReferencial += pedagio;
                FPedagioIntegrado = pedagio;
                Pedagio = Currency();
            }
            Balsa = balsa;
            DescontoRecurso = desconto;
            KmTotal = km;
            KmRecurso = kmRecurso;
            TarifaAntesDoRecurso = antes;
            TipoRecurso = tipoRecurso;
        } else {
            Balsa = moeda("Balsa");
            DescontoRecurso = moeda("DescontoRecurso");
            KmTotal = moeda("KmTotal");
            KmRecurso = moeda("KmRecurso");
            TarifaAntesDoRecurso = moeda("TarifaAntesDoRecurso");
            TipoRecurso = q.FieldByName("TipoRecurso").AsString();
            q.Close();
        }
        // Both branches have closed the fare query by now, so the next procedure call finds no
        // open result from it.
        if (BuscarAdicionalLista) BuscarAdicionais();
    } catch (const std::exception& e) {
        // The pointer is null when Busca is called after Limpar, which is one of the failures that
        // lead here.
        if (FQryTarifa) FQryTarifa->Close();
        // A routine that answered no text at all still says why the sale cannot go on.
        MsgErro = platform::MessageOf(e).empty() ? kTarifaIndisponivel : platform::MessageOf(e);
        // Fields filled before the failure keep their values: if only the additional fares fail,
        // Tarifa is already set. Callers must go by the return value, not by the amounts.
        resultado = false;
        if (MostrarMsgErro) throw platform::Exception(MsgErro);
    }
    return resultado;
}
