// uConsultasPrecificacao: the discounted fare of a stretch and the trip reasons, through
// the pricing services (see the header). Each builds its own bound query and service.
#include "sales/queries/uConsultasPrecificacao.h"

#include "base/KaNumbers.h"
#include "host/uParametro.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"
#include "pricing/KaTarifa.h"
#include "pricing/uServicosPrecificacao.h"
#include "sales/queries/uConsultasRegrasVenda.h"

namespace consultasprecificacao {

namespace {

// To cents, halves away from zero.
platform::Currency Centavos(double v) {
    return platform::Currency::FromDouble(double(RoundDecimals((long double)v, 2)));
}

// The pricing services on the calling session's write and read connections.
TServicosPrecificacao PrecificacaoDaSessao() {
    // Both connections are dereferenced here, so the session must already have them. Every call
    // builds a new set of services, and nothing set on one set is seen by the next.
    return TServicosPrecificacao(*Servidor().ConexaoMysqlGravacao(), *Servidor().ConexaoMysqlLeitura());
}

}  // namespace

std::string ViagemMotivoTipo_Acompanhante_Descricao() {
    // The temporary services live until the end of this statement, and the text is returned by
    // value, so it outlives them.
    return PrecificacaoDaSessao().Linha.ViagemMotivoTipo_Acompanhante_Descricao();
}
int32_t ViagemMotivoTipo_Acompanhante_Id() {
    return PrecificacaoDaSessao().Linha.ViagemMotivoTipo_Acompanhante_Id();
}
std::string ViagemMotivoTipo_Descricao_Default() {
    return PrecificacaoDaSessao().Linha.ViagemMotivoTipo_Descricao_Default();
}
int32_t ViagemMotivoTipo_Id_Default() {
    return PrecificacaoDaSessao().Linha.ViagemMotivoTipo_Id_Default();
}

// Works in stages: the base fare and its additions, then either the half fare, which ends the
// work, or the search for an effective discount rule. The rule is applied here as a percentage, or
// by the stored procedure when it carries an amount. Tarifa is the fare and TarifaReal what
// remains of it after a deduction, except for the half fare, where TarifaReal keeps the full fare.
TBuscaTarifaDesconto BuscarTarifaDesconto(
    const TItinerarioTarifaDesconto& pItinerario, const TItinerarioTarifaDesconto& pItinerarioConexao,
    const std::string& pLinha_Codigo, const std::string& pCategoriaSAT, const std::string& pSentido,
    int32_t pPoltrona, platform::TDateTime pDataOperacao, platform::TDateTime pDataViagem,
    platform::TDateTime pDataSaida, bool eExclusivoConexao, bool eIdosoParcial, int32_t /*pViagemConexao_Id*/) {
    using platform::Currency;
    TBuscaTarifaDesconto r;  // every amount starts at 0

    // A zero travel date means none was given and skips the rule query.
    const bool porViagem = pDataViagem.Value != 0 && consultasregrasvenda::VendaPorDataViagemVigencia(*Servidor().ConexaoMysqlLeitura(), pDataViagem);
    // The chosen day serves both the fare look-up and, as DataVenda, the discount search, so the
    // two always work on the same date.
    const platform::TDateTime dataTarifa = porViagem ? platform::DateOf(pDataViagem) : pDataOperacao;

    TKaTarifa k;
    k.SetConnection(Servidor().ConexaoMysqlGravacao());
    k.Linha = pLinha_Codigo;
    k.Origem = pItinerario.Origem_Codigo;
    k.Destino = pItinerario.Destino_Codigo;
    k.Embarque = pItinerario.Embarque_Codigo;
    k.Desembarque = pItinerario.Desembarque_Codigo;
    k.SetCategoria(pCategoriaSAT);
    k.DataOperacao = dataTarifa;
    k.BuscarLinhaEstadual = true;
    k.BuscarAdicionalLista = true;
    k.MostrarMsgErro = false;
    k.PedagioAdicionalIntegrado = ParametroGlobal().AsBoolean("PedagioAdicionalIntegrado");
    // A failed look-up stops everything with its own message, so the code below can count on a
    // fare having been found.
    if (!k.Busca()) throw platform::Exception(k.MsgErro);

    const Currency tarifa = k.Tarifa;
    r.Tarifa = tarifa;
    // Both start as the full fare; the branches below change them only where a discount applies.
    r.TarifaReal = tarifa;
    r.Adicional = k.Adicional;
    r.Pedagio = k.Pedagio;
    r.Balsa = k.Balsa;
    r.Seguro = k.Seguro;
    r.TaxaEmbarque = k.TaxaEmbarque;
    r.DescontoRecurso = k.DescontoRecurso;
    if (r.Adicional > Currency()) {
        size_t i = 0;
        for (const TKaTarifaAdicional& a : k.AdicionalLista) {
            // The test comes before the write because i is the next free slot, and at the limit it
            // would lie past the end of both arrays. The loop goes on so that every further
            // addition is logged; r.Adicional keeps the total from the look-up.
            if (i == TBuscaTarifaDesconto::MaxAdicionais) {
                // The record holds eleven; the rest are named in the log, not lost silently.
                Servidor().LogServidor("BuscarTarifaDesconto: adicional além do limite de " +
                            std::to_string(TBuscaTarifaDesconto::MaxAdicionais) + " ignorado: Id " +
                            std::to_string(a.Id) + ", valor " + platform::CurrToStr(a.Valor));
                continue;
            }
            r.AdicionalListaId[i] = a.Id;
            r.AdicionalListaValor[i] = a.Valor.ToDouble();
            ++i;
        }
    }

    if (eIdosoParcial) {
        // Half fare to the currency's four decimals, ties to even.
        const int64_t raw = tarifa.Raw();
        // The division drops the half, and an odd result is then moved one step away from zero to
        // reach the even neighbour. A fare of 10,0503 is raw 100503: the half is 50251, which is
        // odd, so it becomes 50252, or 5,0252. Raw 100501 gives 50250, which is even and stays.
        int64_t metade = raw / 2;
        if (raw % 2 != 0 && (metade % 2 != 0)) metade += (raw > 0 ? 1 : -1);
        r.Tarifa = Currency::FromRaw(metade);
        r.TarifaReal = tarifa;
        // No discount rule is searched for a half fare, so the discount fields keep their starting
        // values.
        return r;
    }

    TDescontoBusca busca;
    busca.Tipos = "dtEfetivo";
    busca.DataVenda = dataTarifa;
    busca.DataViagem = pDataViagem;
    busca.Linha_Codigo = pLinha_Codigo;
    busca.Horario_Sentido = pSentido;
    busca.DataSaida = platform::DateOf(pDataSaida);
    busca.HoraSaida = platform::TimeOf(pDataSaida);
    // A connection-only discount is searched on the stretch of the connection, but the agency
    // below is still the origin of the main itinerary.
    const TItinerarioTarifaDesconto& it = eExclusivoConexao ? pItinerarioConexao : pItinerario;
    busca.Origem_Codigo = it.Origem_Codigo;
    busca.Destino_Codigo = it.Destino_Codigo;
    busca.Embarque_Codigo = it.Embarque_Codigo;
    busca.Desembarque_Codigo = it.Desembarque_Codigo;
    busca.Poltrona = pPoltrona;
    busca.Agencia_Codigo = pItinerario.Origem_Codigo;
    // The search sees the fare less DescontoRecurso, while the percentage further down is taken
    // from the full fare.
    busca.Tarifa = tarifa - r.DescontoRecurso;
    busca.TipoVeiculo_Id = PrecificacaoDaSessao().Linha.TipoVeiculo_Id(pCategoriaSAT);
    busca.ExclusivoConexao = eExclusivoConexao;
    PrecificacaoDaSessao().Desconto.Buscar(busca);
    // This refers to a member of busca, so busca must live as long as the rule is read, and the
    // rule has its result only after Buscar.
    const TKaDescontoRegra& regra = busca.Efetivo;
    // No fixed amount in the rule means a plain percentage. With a percentage of 0 the discount is
    // 0, though TipoDesconto is still set.
    if (regra.ValorTarifa == Currency()) {
        r.TipoDesconto = "Efetivo";
        r.TipoTarifa = regra.TipoTarifa;
        r.MsgDesconto = regra.MsgPassagem;
        // For a fare of 80,30 and 12 % the product is 9,636, so the discount is 9,64. With
        // "Líquida" TarifaReal becomes 70,66; with any other kind it stays 80,30.
        r.DescontoEfetivo = Centavos(tarifa.ToDouble() * regra.Percentagem.ToDouble() / 100.0);
        r.TarifaReal = regra.TipoTarifa == "Líquida" ? r.Tarifa - r.DescontoEfetivo : r.Tarifa;
    } else if (!regra.TipoTarifa.empty()) {
        // The record carries the values into the procedure and its results back. What is set here
        // also serves as the fallback when the procedure leaves no row: the fare in cents and no
        // discount.
        TDesctoProgressivo p;
        p.Tarifa = Centavos(tarifa.ToDouble());
        p.DescRecurso = Centavos(r.DescontoRecurso.ToDouble());
        p.DescEfetivo = Currency();
        p.DesctoEfetivo.TipoTarifa = regra.TipoTarifa;
        p.DesctoEfetivo.Percentagem = regra.Percentagem;
        p.DesctoEfetivo.ValorTarifa = regra.ValorTarifa;
        p.DesctoEfetivo.ValorLiquido = regra.ValorLiquido;
        p.DesctoEfetivo.ValorCheio = regra.ValorCheio;
        platform::Query q(Servidor().ConexaoMysqlGravacao());
        q.SetSQL("CALL Proc_ConsTarifaDesconto(:Tarifa_Real, :Tarifa_DesctoRecurso, :Descto_TipoTarifa, "
                 ":Descto_Percentagem, :Descto_ValorTarifa, :Descto_ValorLiquido, :Descto_ValorCheio)");
        q.ParamByName("Tarifa_Real").SetAsCurrency(p.Tarifa);
        q.ParamByName("Tarifa_DesctoRecurso").SetAsCurrency(p.DescRecurso);
        q.ParamByName("Descto_TipoTarifa").SetAsString(p.DesctoEfetivo.TipoTarifa);
        q.ParamByName("Descto_Percentagem").SetAsCurrency(p.DesctoEfetivo.Percentagem);
        q.ParamByName("Descto_ValorTarifa").SetAsCurrency(p.DesctoEfetivo.ValorTarifa);
        q.ParamByName("Descto_ValorLiquido").SetAsCurrency(p.DesctoEfetivo.ValorLiquido);
        q.ParamByName("Descto_ValorCheio").SetAsCurrency(p.DesctoEfetivo.ValorCheio);
        q.ExecSQL();
        platform::Query s(Servidor().ConexaoMysqlGravacao());
        // The procedure's result is read from the table of the same name, so this must follow the
        // CALL; both run on the same connection.
        s.Open("SELECT Tarifa, TarifaLiquida, DesctoEfetivoRecibo FROM Proc_ConsTarifaDesconto");
        if (!s.Eof()) {
            p.Tarifa = s.FieldByName("Tarifa").AsCurrency();
            p.DescEfetivo = s.FieldByName("DesctoEfetivoRecibo").AsCurrency();
        }
        r.Tarifa = p.Tarifa;
        r.TarifaReal = p.Tarifa;
        // Only a positive discount sets the discount texts, and the kind is then "Cheia" whatever
        // the rule said. A returned fare of 50,00 with a discount of 5,00 gives a TarifaReal of
        // 45,00.
        if (p.DescEfetivo > Currency()) {
            r.TipoDesconto = "Efetivo";
            r.TipoTarifa = "Cheia";
            r.DescontoEfetivo = p.DescEfetivo;
            r.TarifaReal = r.Tarifa - p.DescEfetivo;
        }
    }
    // A rule with an amount but no fare kind gives no progressive values: the fare of the
    // base look-up stands.
    return r;
}

}  // namespace consultasprecificacao
