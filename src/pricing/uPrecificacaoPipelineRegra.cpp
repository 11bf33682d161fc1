// uPrecificacaoPipelineRegra: the discount-rule path of the fare pipeline (see
// uPrecificacaoPipeline.h), taken when no pricing rule applies or for a connection
// discount: the ticket's effective discount rule, its progressive discount, the amount to
// pay and the per-seat discounts of the map with its lowest price.
#include <cmath>

#include "base/KaNumbers.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "pricing/uPrecificacaoPipeline.h"
#include "pricing/uSMPrecificacaoComum.h"

using platform::Currency;
using platform::FieldType;
using platform::Query;
using namespace precificacao;

namespace {

// NaN needs its own test because it compares unequal to everything, so a test against zero alone
// would let it through as a date.
bool SemValor(platform::TDateTime d) { return std::isnan(d.Value) || d.Value == 0; }

void DataOuNula(Query& q, const char* nome, platform::TDateTime d) {
    if (SemValor(d)) q.ParamByName(nome).Clear(FieldType::Date);
    else q.ParamByName(nome).SetAsDate(d);
}

// RoundTo((valor) x pct / 100, -2): halves to the even cent.
Currency Percentual(Currency valor, Currency pct) {
    return Currency::FromDouble(static_cast<double>(
        RoundTo(static_cast<long double>(valor.ToDouble()) * static_cast<long double>(pct.ToDouble()) / 100.0L, -2)));
}

}  // namespace

// Step 2 settles t.Efetivo, step 3 turns it into a progressive fare, step 4 adds the charges and
// step 5 prices the seats; later steps read what earlier ones stored, so the order matters.
// TarifaGravar is set only in step 5 and only for a given seat; otherwise it leaves here as zero
// for BeneficiosR.
void TPrecificacaoPipeline::CaminhoRegraDesconto(TTarifaV2& t, bool forma2) {
    TTarifaCalculadaV1& tc = t.TarifaCalculada;
    const Currency zero;

    // 1. Nothing of the priced paths stays.
    tc.PrecoApOtimo = tc.PrecoApBom = tc.PrecoApMedio = tc.PrecoApMinimo = tc.PrecoApNenhum = zero;
    tc.PrecoEspacoPanoramico = tc.PrecoEspacoConfort = tc.PrecoEspacoEconomico = tc.PrecoEspacoMulher =
        tc.PrecoEspacoNenhum = zero;
    // The loop goes through pointers so that t's own strings are emptied, not copies; a list left
    // filled would carry another path's prices into the answer.
    for (std::string* l : {&t.ListaPrecoEspacoNenhum, &t.ListaPrecoEspacoPanoramico, &t.ListaPrecoEspacoConfort,
                           &t.ListaPrecoEspacoEconomico, &t.ListaPrecoEspacoMulher, &t.ListaPrecoApOtimo,
                           &t.ListaPrecoApBom, &t.ListaPrecoApMedio, &t.ListaPrecoApMinimo, &t.ListaPrecoApNenhum,
                           &t.ListaTarifaPrecificada})
        l->clear();
    t.Precificacao_Id = 0;
    t.TarifaPrecificada = t.TarifaPagar = zero;
    tc.TarifaGravar = tc.TarifaReal = tc.DescontoBeneficio = zero;
    const int32_t tipoVeiculo = TipoVeiculoId(t.Categoria_Codigo);

    // 2. The effective rule, on the read connection.
    Query q;
    q.SetConnection(Leitura());
    q.SetSQL(
        "CALL Proc_ConsDesconto1(  :Desconto_Tipo,   :DataVenda,   :DataViagem,   :Linha_Codigo,   :DataSaida,   "
        ":HoraSaida,   :Horario_Sentido,   :Origem_Codigo,   :Destino_Codigo,   :Embarque_Codigo,   "
        ":Desembarque_Codigo,   :Agencia_Codigo,   :TipoVeiculo_Id,   :Funcionario_Id,   :Poltrona,   :Tarifa,   "
        ":ExclusivoWEB,   :ExclusivoConexao,   :VendaCasada,   :TipoAproveitamento);");
    q.ParamByName("Desconto_Tipo").SetAsString("Efetivo");
    DataOuNula(q, "DataVenda", t.DataVenda);
    DataOuNula(q, "DataViagem", t.DataViagem);
    q.ParamByName("Linha_Codigo").SetAsString(t.Linha_Codigo);
    DataOuNula(q, "DataSaida", t.DataSaida);
    if (SemValor(t.HoraSaida)) q.ParamByName("HoraSaida").Clear(FieldType::Time);
    else q.ParamByName("HoraSaida").SetAsTime(t.HoraSaida);
    if (t.Horario_Sentido.empty()) q.ParamByName("Horario_Sentido").Clear(FieldType::String);
    else q.ParamByName("Horario_Sentido").SetAsString(t.Horario_Sentido);
    // For a connection the rule is sought with the connection's four points; the per-seat call in
    // step 5 binds the trip's own codes.
    const bool conexao = t.eExclusivoConexao;
    q.ParamByName("Origem_Codigo").SetAsString(conexao ? t.Conexao_Origem : t.Origem_Codigo);
    q.ParamByName("Destino_Codigo").SetAsString(conexao ? t.Conexao_Destino : t.Destino_Codigo);
    q.ParamByName("Embarque_Codigo").SetAsString(conexao ? t.Conexao_Embarque : t.Embarque_Codigo);
    q.ParamByName("Desembarque_Codigo").SetAsString(conexao ? t.Conexao_Desembarque : t.Desembarque_Codigo);
    q.ParamByName("Agencia_Codigo").SetAsString(t.Sessao.Seccionamento_Codigo);
    q.ParamByName("TipoVeiculo_Id").SetAsInteger(tipoVeiculo);
    q.ParamByName("Funcionario_Id").SetAsInteger(t.Sessao.Funcionario_Id);
    // Below 1 no single seat is asked for, so the routine gets NULL instead of a seat number.
    if (t.Poltrona < 1) q.ParamByName("Poltrona").Clear(FieldType::Integer);
    else q.ParamByName("Poltrona").SetAsInteger(t.Poltrona);
    if (t.Tarifa == zero) q.ParamByName("Tarifa").Clear(FieldType::Currency);
    else q.ParamByName("Tarifa").SetAsCurrency(t.Tarifa);
    q.ParamByName("ExclusivoWEB").SetAsInteger(0);
    q.ParamByName("ExclusivoConexao").SetAsInteger(t.eExclusivoConexao ? 1 : 0);
    q.ParamByName("VendaCasada").SetAsInteger(t.eVendaCasada ? 1 : 0);
    q.ParamByName("TipoAproveitamento").SetAsString(Aproveitamento(t.TipoAproveitamento));
    q.Open();
    // The routine's "no rule" row (no id, no description) is no rule: the caller's stays.
    if (!q.IsEmpty() && !(q.FieldByName("Desconto_Id").AsInteger() <= 0 &&
                          platform::Trim(q.FieldByName("Desconto_Descricao").AsString()).empty())) {
        // A row with id 0 but a description still counts as a rule and gets here. ePrecificacao is
        // switched off because the fare now follows a discount rule; without such a row the
        // caller's t.Efetivo and this flag go on unchanged.
        t.ePrecificacao = false;
        t.Efetivo.Id = q.FieldByName("Desconto_Id").AsInteger();
        t.Efetivo.Descricao = q.FieldByName("Desconto_Descricao").AsString();
        t.Efetivo.Percentagem = q.FieldByName("Desconto_Percentagem").AsCurrency();
        t.Efetivo.TipoTarifa = q.FieldByName("Desconto_TipoTarifa").AsString();
        t.Efetivo.MsgPassagem = q.FieldByName("Desconto_MsgPassagem").AsString();
        t.Efetivo.MsgVigencia = q.FieldByName("Desconto_MsgVigencia").AsString();
        t.Efetivo.ValorLiquido = q.FieldByName("Desconto_ValorLiquido").AsCurrency();
        t.Efetivo.ValorCheio = q.FieldByName("Desconto_ValorCheio").AsCurrency();
        t.Efetivo.ValorTarifa = q.FieldByName("Desconto_ValorTarifa").AsCurrency();
        t.eDescontoProgressivo = q.FieldByName("Desconto_Progressivo").AsInteger() == 1;
    }
    q.Close();

    // 3. The progressive discount of the rule.
    bool comLinha = false;
    // The type may come from the row just read or, when no rule was found, from the caller. An
    // empty one skips the routine and ends in the reset below.
    if (!t.Efetivo.TipoTarifa.empty()) {
        q.SetSQL(
            "CALL Proc_ConsTarifaDesconto_DS(   :Tarifa_Real,   :Tarifa_DesctoRecurso,   :Descto_TipoTarifa,   "
            ":Descto_Percentagem,   :Descto_ValorTarifa,   :Descto_ValorLiquido,   :Descto_ValorCheio);");
        q.ParamByName("Tarifa_Real").SetAsCurrency(t.Tarifa);
        q.ParamByName("Tarifa_DesctoRecurso").SetAsCurrency(t.DescontoRecurso);
        q.ParamByName("Descto_TipoTarifa").SetAsString(t.Efetivo.TipoTarifa);
        q.ParamByName("Descto_Percentagem").SetAsCurrency(t.Efetivo.Percentagem);
        q.ParamByName("Descto_ValorTarifa").SetAsCurrency(t.Efetivo.ValorTarifa);
        q.ParamByName("Descto_ValorLiquido").SetAsCurrency(t.Efetivo.ValorLiquido);
        q.ParamByName("Descto_ValorCheio").SetAsCurrency(t.Efetivo.ValorCheio);
        q.Open();
        if (!q.IsEmpty()) {
            comLinha = true;
            const Currency tarifa = q.FieldByName("Tarifa").AsCurrency();
            t.eTarifaPromocional = true;
            // Both fares are set together, here and in the reset below, and step 4 tests the
            // progressive one. With a base fare of 100.00 and 85.00 returned, DescontoValor
            // becomes 15.00.
            t.TarifaPromocional = t.DescontoProgressivo.Tarifa = tarifa;
            t.DescontoProgressivo.DescEfetivo = q.FieldByName("DesctoEfetivoRecibo").AsCurrency();
            t.DescontoValor = t.Tarifa - tarifa;
            if (!forma2) t.DescontoPercentagem = t.Efetivo.Percentagem;
        } else if (!forma2) {
            t.DescontoPercentagem = zero;
        }
        q.Close();
    }
    if (!comLinha) {
        // Without this reset, promotional values the caller brought in would pass for a discount
        // in step 4 and in BeneficiosR.
        t.eTarifaPromocional = false;
        t.TarifaPromocional = t.DescontoProgressivo.Tarifa = t.DescontoProgressivo.DescEfetivo = t.DescontoValor = zero;
    }

    // 4. The amount to pay.
    const Currency extras = t.Seguro + t.Pedagio + t.Balsa + t.TaxaEmbarque;
    // A progressive fare of 85.00 with a resource discount of 5.00, charges of 12.00 and an
    // effective discount of 2.00 leaves 90.00 to pay. A returned fare of zero counts as none, and
    // the base fare plus charges is due.
    if (t.DescontoProgressivo.Tarifa != zero) {
        t.TarifaPagar = t.DescontoProgressivo.Tarifa - t.DescontoProgressivo.DescRecurso + extras -
                        t.DescontoProgressivo.DescEfetivo;
        tc.TarifaReal = t.Tarifa;
        tc.TarifaPromocional = t.DescontoProgressivo.Tarifa;
        tc.TarifaTipo = "Líquida";
    } else {
        t.TarifaPagar = (t.TarifaPromocional != zero ? t.TarifaPromocional : t.Tarifa) + extras;
    }
    t.TarifaItinerario = t.TarifaPagar;
    if (t.TarifaMax == zero) t.TarifaMax = t.TarifaPagar;
    // The validity message is set only when the amount to pay is below the ordinary one: with a
    // fare of 100.00, no resource discount and 12.00 of charges, below 112.00.
    if (t.TarifaPagar < t.Tarifa - t.DescontoRecurso + extras) t.TarifaPromocionalMsgVigencia = t.Efetivo.MsgVigencia;
    // The charges are included so that pt can be compared with the seat prices in the loop; zero
    // means no promotional fare.
    const Currency pt = t.TarifaPromocional > zero ? t.TarifaPromocional + extras : zero;

    // 5. The per-seat discounts, for a fare without resource kilometres.
    if (t.KmRecurso != zero) return;
    // Reached only with KmRecurso zero; otherwise the seat lists, the lowest price and the
    // category entry stay as they were.
    t.TarifaMenorPreco = zero;
    t.MenorPoltrona = 0;
    platform::Connection* g = Gravacao();
    Query p;
    p.SetConnection(g);
    p.SetSQL(
        "CALL Proc_ConsDescontoPoltrona(  :Desconto_Tipo,   :DataVenda,   :DataViagem,   :Linha_Codigo,   "
        ":DataSaida,   :HoraSaida,   :Horario_Sentido,   :Origem_Codigo,   :Destino_Codigo,   :Embarque_Codigo,   "
        ":Desembarque_Codigo,   :Agencia_Codigo,   :TipoVeiculo_Id,   :Funcionario_Id,   0);");
    p.ParamByName("Desconto_Tipo").SetAsString("Efetivo");
    p.ParamByName("DataVenda").SetAsDate(platform::DateOf(t.DataVenda));
    p.ParamByName("DataViagem").SetAsDate(platform::DateOf(t.DataViagem));
    p.ParamByName("Linha_Codigo").SetAsString(t.Linha_Codigo);
    p.ParamByName("DataSaida").SetAsDate(platform::DateOf(t.DataSaida));
    p.ParamByName("HoraSaida").SetAsTime(platform::TimeOf(t.HoraSaida));
    p.ParamByName("Horario_Sentido").SetAsString(t.Horario_Sentido);
    p.ParamByName("Origem_Codigo").SetAsString(t.Origem_Codigo);
    p.ParamByName("Destino_Codigo").SetAsString(t.Destino_Codigo);
    p.ParamByName("Embarque_Codigo").SetAsString(t.Embarque_Codigo);
    p.ParamByName("Desembarque_Codigo").SetAsString(t.Desembarque_Codigo);
    p.ParamByName("Agencia_Codigo").SetAsString(t.Sessao.Seccionamento_Codigo);
    p.ParamByName("TipoVeiculo_Id").SetAsInteger(tipoVeiculo);
    p.ParamByName("Funcionario_Id").SetAsInteger(t.Sessao.Funcionario_Id);
    // The rows of this call are read back from a table by the next statement, so both run on the
    // one connection g.
    p.ExecSQL();
    Query r;
    r.SetConnection(g);
    r.SetSQL("SELECT * FROM Proc_ConsDescontoPoltrona");
    r.Open();
    bool algum = false;
    bool achada = false;  // the given seat's row was met: later rows leave its price alone
    const Currency liquida = t.Tarifa - t.DescontoRecurso;
    for (; !r.Eof(); r.Next()) {
        algum = true;
        const int32_t poltrona = r.FieldByName("Desconto_Poltrona").AsInteger();
        const Currency pct = r.FieldByName("Desconto_Percentagem").AsCurrency();
        // For a given seat only its own row sets the discount. Rows met before it store the
        // undiscounted net fare, which stays if the seat has no row; with no rows at all
        // TarifaGravar remains zero from step 1.
        if (t.Poltrona != 0) {
            tc.TarifaReal = t.Tarifa;
            if (poltrona == t.Poltrona) {
                achada = true;
                t.PoltronaPercentagem = pct;
                t.eTarifaPromocional = true;
                // With a fare of 100.00, a resource discount of 10.00 and 20 percent, liquida is
                // 90.00, x 18.00 and the recorded fare 72.00. DescontoValor is measured from the
                // full fare, so it is 28.00 and contains the resource discount.
                const Currency x = Percentual(liquida, t.PoltronaPercentagem);
                tc.TarifaGravar = liquida - x;
                tc.TarifaPromocional = tc.TarifaGravar;
                t.DescontoValor = t.Tarifa - tc.TarifaGravar;
                t.TarifaPromocional = liquida - x;
            } else if (!achada) {
                tc.TarifaGravar = liquida;
                tc.TarifaPromocional = tc.TarifaGravar;
            }
            continue;
        }
        t.PoltronaPercentagem = pct;
        // Under a progressive rule a positive seat percentage is combined with the rule's.
        // Otherwise the progressive fare is cleared, so BeneficiosR no longer finds it;
        // TarifaPagar was already computed from it in step 4 and stays.
        if (t.eDescontoProgressivo && pct > zero)
            t.PoltronaPercentagem = TPrecificacaoRegras::CalcularPercentualAcumulado(t.Efetivo.Percentagem, pct);
        else
            t.DescontoProgressivo.Tarifa = zero;
        const Currency x = Percentual(liquida, t.PoltronaPercentagem);
        // Map prices include the charges, unlike the single-seat fare above: 90.00 less 18.00 plus
        // 12.00 gives 84.00.
        const Currency sp = liquida - x + extras;
        if (t.TarifaMenorPreco == zero || t.TarifaMenorPreco > sp) {
            t.TarifaMenorPreco = sp;
            if (t.MenorPoltrona == 0) t.MenorPoltrona = poltrona;
        }
        // The promotional fare caps the lowest price: with sp 84.00 and pt 80.00 the result is
        // 80.00, and a later seat must be cheaper than that to replace it.
        if (pt > zero && pt < t.TarifaMenorPreco) t.TarifaMenorPreco = pt;
        t.eTarifaPromocional = true;
        Acrescentar(t.ListaTarifaPoltrona, Chave(poltrona) + "=" + Valor(sp));
        // The percentage after the ampersand is the one applied, already combined with the rule's
        // where that was done.
        Acrescentar(t.DescontoPoltrona, Chave(poltrona) + "=" + Valor(sp) + "&" + Valor(t.PoltronaPercentagem));
    }
    if (algum) t.eTarifaPromocional = true;
    // TarifaItinerario holds the amount from step 4, so the lowest seat price is used only when
    // that amount is zero.
    Acrescentar(t.ListaTarifaCategoria, Chave(t.Categoria_Codigo) + "=" +
                                            Valor(t.TarifaItinerario != zero ? t.TarifaItinerario : t.TarifaMenorPreco));
}
