// uTarifaCalculo: the fare forms of the fare module (see uTarifaCalculo.h): the classic
// fare, the fare with discounts in its two forms, the progressive discount, and the rule
// that dates a fare by the travel date when a sale-by-travel-date rule is in force.
//
// The base fare runs on the service's write connection through a TKaTarifa made for the
// call; the discount steps on the discount services built for the call on the same
// connection.
#include <cmath>
#include <cstdlib>
#include <exception>

#include "base/KaNumbers.h"
#include "host/uParametro.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "pricing/KaTarifa.h"
#include "pricing/uDescontoRegra.h"
#include "pricing/uTarifaCalculo.h"

using platform::Currency;
using platform::TDateTime;

namespace {

// To the cent, halves away from zero, exactly on the currency's four decimals.
Currency Centavos(Currency c) {
    // Raw counts ten-thousandths, so a cent is 100 units. Adding 50 to the magnitude and dropping
    // the remainder rounds it: 10.0050 is 100050, becomes 100100 and gives 10.01, while 10.0049
    // gives 10.00. Working on the magnitude and restoring the sign at the end makes -10.0050 give
    // -10.01.
    const int64_t r = c.Raw();
    const int64_t a = (std::llabs(r) + 50) / 100 * 100;
    return Currency::FromRaw(r < 0 ? -a : a);
}

// A percentage cut (not rounded) to three decimals.
Currency Percentual3(long double v) { return Currency::FromDouble(double(TruncateDecimals(v, 3))); }

// An unset date may arrive as NaN or as zero. NaN equals nothing, itself included, so it needs its
// own test.
bool DataVazia(TDateTime d) { return std::isnan(d.Value) || d.Value == 0; }

template <class Lista>
void AnexarAdicionais(const TKaTarifa& k, Lista& lista) {
    // Appends to the caller's list without clearing it, so entries already there stay in front of
    // the new ones.
    for (const TKaTarifaAdicional& a : k.AdicionalLista) {
        TTarifaAdicional& n = lista.Add();
        n.FId = a.Id;
        n.FDescricao = a.Descricao;
        n.FValor = a.Valor;
    }
}

// The discount search's question, taken from the fare object: a connection asks for its
// own stretch, boarding at its origin and alighting at its destination.
template <class T>
void PrepararBusca(T& t) {
    TDescontoBusca& s = t.DescontoBusca;
    s.ExclusivoConexao = t.Conexao_Exclusivo;
    // For a connection, boarding equals origin and alighting equals destination, and the search is
    // marked exclusive whatever Conexao_Exclusivo says. Otherwise the four codes are copied as
    // they are and the flag set above stands.
    if (t.TemConexao) {
        s.Origem_Codigo = s.Embarque_Codigo = t.Conexao_Origem;
        s.Destino_Codigo = s.Desembarque_Codigo = t.Conexao_Destino;
        s.ExclusivoConexao = true;
    } else {
        s.Origem_Codigo = t.Origem_Codigo;
        s.Destino_Codigo = t.Destino_Codigo;
        s.Embarque_Codigo = t.Embarque_Codigo;
        s.Desembarque_Codigo = t.Desembarque_Codigo;
    }
    s.DataVenda = t.DataVenda;
    s.DataViagem = t.DataViagem;
    s.DataSaida = t.DataSaida;
    s.HoraSaida = t.HoraSaida;
    s.Linha_Codigo = t.Linha_Codigo;
    // The search sees the fare net of the resource discount: a fare of 100.00 with a
    // DescontoRecurso of 10.00 is searched as 90.00.
    s.Tarifa = t.Tarifa - t.DescontoRecurso;
    // Zero means no vehicle type was given; the value already in the search object is then kept.
    if (t.TipoVeiculo_Id != 0) s.TipoVeiculo_Id = t.TipoVeiculo_Id;
}

template <class T>
bool BuscaDescontoPermitida(const T& t) {
    // A segment with resource kilometres gets no discount search. MarcacaoIdosoParcial blocks it
    // too, unless MelhorIdade is set.
    return t.KmRecurso == Currency() && (t.MelhorIdade || !t.MarcacaoIdosoParcial);
}

template <class T>
bool CalculoPermitido(const T& t) {
    // Differs from the search test above: resource kilometres do not matter here, but a connection
    // does. A connection without MelhorIdade can therefore be searched and still skip the
    // calculation, leaving the rule found in DescontoBusca.
    return t.MelhorIdade || (!t.TemConexao && !t.MarcacaoIdosoParcial);
}

template <class P>
void CopiarRegra(const TKaDescontoRegra& r, P& p) {
    // The calculation receives only the progressive object, so the rule's type, percentage and
    // three values must be copied into it first. The template serves both discount forms.
    p.DesctoEfetivo.TipoTarifa = r.TipoTarifa;
    p.DesctoEfetivo.Percentagem = r.Percentagem;
    p.DesctoEfetivo.ValorTarifa = r.ValorTarifa;
    p.DesctoEfetivo.ValorLiquido = r.ValorLiquido;
    p.DesctoEfetivo.ValorCheio = r.ValorCheio;
}

}  // namespace

TDateTime TTarifaCalculo::DataOperacao(TDateTime DataViagem, TDateTime DataVenda) {
    // The empty test comes first, so an unset travel date costs no query and the sale date is
    // used.
    if (!DataVazia(DataViagem) && VendaPorDataViagemVigencia(DataViagem)) return DataViagem;
    return DataVenda;
}

bool TTarifaCalculo::VendaPorDataViagemVigencia(TDateTime DataViagem) {
    // A missing start or end date leaves that side open, and both limits are inclusive. A validity
    // period with a row in VigenciaCancel does not count. One matching row is enough, hence LIMIT
    // 1.
    auto q = QueryLeitura(
        "SELECT RegrasPorData.Id FROM RegrasPorData"
        " JOIN RegrasPorDataVigencia ON RegrasPorDataVigencia.RegrasPorData_Id = RegrasPorData.Id"
        " JOIN Vigencia ON Vigencia.Id = RegrasPorDataVigencia.Vigencia_Id"
        " WHERE RegrasPorData.Tipo = 2"
        " AND (Vigencia.DataInicial IS NULL OR Vigencia.DataInicial <= :Data)"
        " AND (Vigencia.DataFinal IS NULL OR Vigencia.DataFinal >= :Data)"
        " AND NOT EXISTS (SELECT 1 FROM VigenciaCancel WHERE VigenciaCancel.Vigencia_Id = Vigencia.Id)"
        " LIMIT 1");
    // The time of day is dropped so that a trip at 18:00 on the last valid day still matches a
    // DataFinal holding that day.
    q->ParamByName("Data").SetAsDate(platform::DateOf(DataViagem));
    q->Open();
    return !q->IsEmpty();
}

bool TTarifaCalculo::BuscarTarifa(const TTarifaClass& TarifaIn, std::unique_ptr<TTarifaClass>& TarifaOut) {
    // Created before anything can go wrong in the look-up, so that a false answer still leaves the
    // caller an object to read FMsgErro from. Whatever TarifaOut held before is released.
    TarifaOut = std::make_unique<TTarifaClass>();
    TTarifaClass& o = *TarifaOut;
    try {
        TKaTarifa k;
        k.SetConnection(Gravacao());
        k.Homologacao = true;
        k.Linha = TarifaIn.FLinha;
        // The caller's operation date is used as given; the travel-date rule of DataOperacao
        // applies only to the two discount forms.
        k.DataOperacao = TarifaIn.FDataOperacao;
        k.Origem = TarifaIn.FOrigem;
        k.Destino = TarifaIn.FDestino;
        k.Embarque = TarifaIn.FEmbarque;
        k.Desembarque = TarifaIn.FDesembarque;
        k.SetCategoria(TarifaIn.FCategoria);
        if (TarifaIn.FTipoVeiculo != 0) k.SetTipoVeiculo(TarifaIn.FTipoVeiculo);
        k.BuscarLinhaEstadual = TarifaIn.FBuscarLinhaEstadual;
        k.BuscarAdicionalLista = TarifaIn.FBuscarAdicionalLista;
        k.PedagioAdicionalIntegrado = ParametroGlobal().AsBoolean("PedagioAdicionalIntegrado");
        k.MostrarMsgErro = true;
        // On a refusal only the message is filled; the price fields keep the values of a new
        // object.
        if (!k.Busca()) {
            o.FMsgErro = k.MsgErro;
            return false;
        }
        o.FTarifaCalc = k.TarifaCalc;
        o.FTarifa = k.Tarifa;
        o.FTaxaEmbarque = k.TaxaEmbarque;
        o.FSeguro = k.Seguro;
        o.FAdicional = k.Adicional;
        o.FPedagio = k.Pedagio;
        o.FBalsa = k.Balsa;
        // Either a positive additional or the request for the list is enough here, whereas the
        // discount forms need both.
        if (k.Adicional > Currency() || TarifaIn.FBuscarAdicionalLista) AnexarAdicionais(k, o.FAdicionalLista);
        o.FDescontoRecurso = k.DescontoRecurso;
        o.FKmTotal = k.KmTotal;
        o.FKmRecurso = k.KmRecurso;
        o.FLinhaTarifa = k.LinhaTarifa;
        o.FMsgErro = k.MsgErro;
        return true;
    } catch (const std::exception& e) {
        // The sale paths read why there is no fare in FMsgErro.
        if (o.FMsgErro.empty()) o.FMsgErro = platform::MessageOf(e);
        return false;
    } catch (...) {
        // Something thrown that is not a std::exception offers no text to pass on, so false is the
        // only sign.
        return false;
    }
}

namespace {

// The base fare of a fare object's segment into the component; false when there is none
// (MostrarMsgErro off). Errors come back as plain exceptions with their own text.
template <class T>
bool BaseTarifa(TKaTarifa& k, platform::Connection* conexao, TDateTime dataOperacao, const T& t) {
    // Shared by both discount forms through the template. It only fills k; each caller copies out
    // the results it needs, so k must outlive this call.
    try {
        k.SetConnection(conexao);
        k.Linha = t.Linha_Codigo;
        k.DataOperacao = dataOperacao;
        k.Origem = t.Origem_Codigo;
        k.Destino = t.Destino_Codigo;
        k.Embarque = t.Embarque_Codigo;
        k.Desembarque = t.Desembarque_Codigo;
        k.SetCategoria(t.Categoria_Codigo);
        if (t.TipoVeiculo_Id != 0) k.SetTipoVeiculo(t.TipoVeiculo_Id);
        k.BuscarLinhaEstadual = t.BuscarLinhaEstadual;
        k.BuscarAdicionalLista = t.BuscarAdicionalLista;
        k.PedagioAdicionalIntegrado = ParametroGlobal().AsBoolean("PedagioAdicionalIntegrado");
        // The caller's flag is passed on, whereas BuscarTarifa sets it to true in every case.
        k.MostrarMsgErro = t.MostrarMsgErro;
        return k.Busca();
    } catch (const std::exception& e) {
        throw platform::Exception(platform::MessageOf(e));
    }
}

}  // namespace

bool TTarifaCalculo::BuscarTarifaDesconto(TTarifaDesconto& pTarifaDesconto) {
    TTarifaDesconto& t = pTarifaDesconto;
    try {
        TKaTarifa k;
        bool achou = true;
        // A connection brings its own fare: the base search is skipped, achou stays true and the
        // amounts already in the object are used below.
        if (!t.TemConexao) {
            achou = BaseTarifa(k, Gravacao(), DataOperacao(t.DataViagem, t.DataVenda), t);
            if (achou) {
                t.TarifaCalc = k.TarifaCalc;
                t.TaxaEmbarque = k.TaxaEmbarque;
                t.Seguro = k.Seguro;
                t.Adicional = k.Adicional;
                t.Tarifa = k.Tarifa;
                t.Pedagio = k.Pedagio;
                t.Balsa = k.Balsa;
                if (t.Adicional > Currency() && t.BuscarAdicionalLista) AnexarAdicionais(k, t.AdicionalLista);
                t.DescontoRecurso = k.DescontoRecurso;
                t.KmTotal = k.KmTotal;
                t.KmRecurso = k.KmRecurso;
                t.LinhaTarifa = k.LinhaTarifa;
                t.MsgErro = k.MsgErro;
            }
        }

        // Built on the same two connections as this service, so the discount steps see what the
        // base fare saw. They are reached even when the base search answered false.
        TDescontoRegra desconto(*Gravacao(), *Leitura());
        if (BuscaDescontoPermitida(t)) {
            // A failed discount search leaves the fare without discount, never without fare.
            try {
                PrepararBusca(t);
                desconto.BuscarDescontoTarifa(t);
            } catch (...) {
            }
        }

        if (CalculoPermitido(t)) {
            TDesctoProgressivo& p = t.DescontoProgressivo;
            const TKaDescontoRegra& r = t.DescontoBusca.Efetivo;
            // The starting point is set before looking for a rule, so without one the progressive
            // object still shows the fare rounded to the cent and a zero effective discount.
            p.Tarifa = Centavos(t.Tarifa);
            p.DescRecurso = Centavos(t.DescontoRecurso);
            p.DescEfetivo = Currency();
            // An empty TipoTarifa means that no rule is in effect. With a rule, the calculated
            // fare stays in DescontoProgressivo; unlike the second form, this one does not copy it
            // back into t.Tarifa.
            if (!r.TipoTarifa.empty()) {
                CopiarRegra(r, p);
                t.Descto_TipoTarifa = r.TipoTarifa;
                t.Descto_Percentagem = r.Percentagem;
                desconto.CalcularDesconto(p);
            }
        }

        k.Limpar();
        return achou;
    } catch (const std::exception& e) {
        throw platform::Exception(platform::MessageOf(e));
    }
}

bool TTarifaCalculo::BuscarTarifaDesconto_v2(TTarifaDesconto_v2& pTarifaDesconto) {
    TTarifaDesconto_v2& t = pTarifaDesconto;
    try {
        TKaTarifa k;
        bool achou = true;
        if (!t.TemConexao) {
            achou = BaseTarifa(k, Gravacao(), DataOperacao(t.DataViagem, t.DataVenda), t);
            if (achou) {
                // Real and charged fare start out equal, and the promotional fields are reset, so
                // an object used before does not carry an old discount into this answer. The
                // resource and rule steps below overwrite them when they apply.
                t.Tarifa = t.TarifaReal = k.Tarifa;
                t.TarifaCalc = k.TarifaCalc;
                t.TarifaReferencial = k.TarifaReferencial;
                t.TarifaPromocional = t.DescontoValor = t.DescontoBeneficio = t.DescontoPercentagem = Currency();
                t.TipoTarifa.clear();
                t.DescontoMsgPassagem.clear();
                t.Seguro = k.Seguro;
                t.Adicional = k.Adicional;
                t.Pedagio = k.Pedagio;
                t.Balsa = k.Balsa;
                t.TaxaEmbarque = k.TaxaEmbarque;
                t.DescontoRecurso = k.DescontoRecurso;
                t.KmTotal = k.KmTotal;
                t.KmRecurso = k.KmRecurso;
                t.TipoRecurso = k.TipoRecurso;
                t.LinhaTarifa = k.LinhaTarifa;
                t.MsgErro = k.MsgErro;
                // A fare-resource segment: the fare before the resource is the real one.
                if (k.KmRecurso > Currency()) {
                    t.Tarifa = k.Tarifa;
                    t.TarifaPromocional = Currency();
                    t.TipoTarifa = k.TipoRecurso;
                    t.DescontoMsgPassagem.clear();
                    t.DescontoBeneficio = Currency();
                    // Here the resource has already lowered the fare. With 80.00 before it and
                    // 60.00 now, TarifaReal is 80.00, TarifaPromocional 60.00, DescontoValor 20.00
                    // and the percentage 100 - 60 / 80 * 100 = 25.
                    if (platform::SameText(k.TipoRecurso, "Líquida")) {
                        t.TarifaReal = k.TarifaAntesDoRecurso;
                        t.TarifaPromocional = t.Tarifa;
                        t.DescontoValor = k.TarifaAntesDoRecurso - t.Tarifa;
                        // Avoids a division by zero; the percentage then keeps the zero set above.
                        if (k.TarifaAntesDoRecurso > Currency())
                            t.DescontoPercentagem = Percentual3(
                                100.0L - (long double)t.Tarifa.ToDouble() / k.TarifaAntesDoRecurso.ToDouble() * 100.0L);
                        t.DescontoMsgPassagem = "TARIFA PROMOCIONAL";
                    } else if (platform::SameText(k.TipoRecurso, "Cheia")) {
                        // Here the fare stays whole and the discount is shown beside it. A fare of
                        // 100.00 with a DescontoRecurso of 15.00 keeps Tarifa and TarifaReal at
                        // 100.00 and gives 100 - (100 - 15) / 100 * 100 = 15 percent.
                        t.TarifaReal = t.Tarifa;
                        t.DescontoValor = t.DescontoRecurso = k.DescontoRecurso;
                        if (t.Tarifa > Currency())
                            t.DescontoPercentagem =
                                Percentual3(100.0L - ((long double)t.Tarifa.ToDouble() - t.DescontoRecurso.ToDouble()) /
                                                         t.Tarifa.ToDouble() * 100.0L);
                    }
                }
                if (t.Adicional > Currency() && t.BuscarAdicionalLista) AnexarAdicionais(k, t.AdicionalLista);
            }
        }

        TDescontoRegra desconto(*Gravacao(), *Leitura());
        if (BuscaDescontoPermitida(t)) {
            // With no inner try, a failure here reaches the outer catch and the caller gets an
            // error instead of a fare without discount.
            PrepararBusca(t);
            desconto.BuscarDescontoTarifa_v2(t);
        }

        if (CalculoPermitido(t)) {
            TDesctoProgressivo_v2& p = t.DescontoProgressivo;
            const TKaDescontoRegra& r = t.DescontoBusca.Efetivo;
            p.Tarifa = Centavos(t.Tarifa);
            p.DescRecurso = Centavos(t.DescontoRecurso);
            p.DescEfetivo = Currency();
            // A rule of this type already carries the final price, so it skips the progressive
            // calculation.
            const bool precificacao = platform::SameText(r.TipoTarifa, "Precificação");
            if (!r.TipoTarifa.empty() && !precificacao) {
                CopiarRegra(r, p);
                t.Descto_TipoTarifa = r.TipoTarifa;
                t.Descto_Percentagem = r.Percentagem;
                desconto.CalcularDesconto_v2(p);
            }
            if (precificacao) {
                // Only the charged fare changes: a base fare of 100.00 with a ValorTarifa of 79.90
                // gives Tarifa 79.90, while TarifaReal stays 100.00.
                t.Tarifa = r.ValorTarifa;
            } else if (!r.TipoTarifa.empty()) {
                // The calculated values replace those of the base fare and of any resource step.
                // This must come after CalcularDesconto_v2, which works on p.
                t.TipoTarifa = r.TipoTarifa;
                t.Tarifa = p.Tarifa;
                t.TarifaReal = p.TarifaReal;
                t.TarifaPromocional = p.TarifaPromocional;
                t.DescontoValor = p.DesctoEfetivoValor;
                t.DescontoEfetivo = p.DescEfetivo;
                t.DescontoPercentagem = r.Percentagem;
                // A "Cheia" rule leaves the ticket message empty; the others bring the rule's own
                // text.
                t.DescontoMsgPassagem = r.TipoTarifa == "Cheia" ? std::string() : r.MsgPassagem;
            }
        }

        k.Limpar();
        return achou;
    } catch (const std::exception& e) {
        throw platform::Exception(platform::MessageOf(e));
    }
}

void TTarifaCalculo::CalcularTarifaDesconto(TDesctoProgressivo& Desconto) {
    // The routine answers with a result set, so it is run with Open and read like a query, on the
    // write connection.
    auto q = QueryGravacao(
        "CALL Proc_ConsTarifaDesconto_DS(:Tarifa_Real, :Tarifa_DesctoRecurso, :Descto_TipoTarifa, "
        ":Descto_Percentagem, :Descto_ValorTarifa, :Descto_ValorLiquido, :Descto_ValorCheio)");
    const TDesctoEfetivo& d = Desconto.DesctoEfetivo;
    // Amounts are bound as they come, without the rounding to the cent that the two fare forms
    // apply before their calculation.
    q->ParamByName("Tarifa_Real").SetAsCurrency(Desconto.Tarifa);
    q->ParamByName("Tarifa_DesctoRecurso").SetAsCurrency(Desconto.DescRecurso);
    q->ParamByName("Descto_TipoTarifa").SetAsString(d.TipoTarifa);
    q->ParamByName("Descto_Percentagem").SetAsCurrency(d.Percentagem);
    q->ParamByName("Descto_ValorTarifa").SetAsCurrency(d.ValorTarifa);
    q->ParamByName("Descto_ValorLiquido").SetAsCurrency(d.ValorLiquido);
    q->ParamByName("Descto_ValorCheio").SetAsCurrency(d.ValorCheio);
    q->Open();
    if (q->IsEmpty()) return;
    // Tarifa is both input and output: a second call on the same object would send the first
    // answer as Tarifa_Real, so set the fare again before repeating the call.
    Desconto.Tarifa = q->FieldByName("Tarifa").AsCurrency();
    Desconto.DescEfetivo = q->FieldByName("DesctoEfetivoRecibo").AsCurrency();
}
