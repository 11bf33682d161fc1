// uPrecificacaoPipelineBeneficio: the last step of the fare pipeline (see
// uPrecificacaoPipeline.h): a promotional sale rule, or the partial benefit of a disabled
// passenger's pass, of an elderly, a young passenger or a student, at most one, on the fare
// to record (G below, TarifaCalculada.TarifaGravar). The priced paths start from the priced
// G; the discount-rule path starts from the base fare. Halvings and percentages round to
// the even cent.
#include "base/KaNumbers.h"
#include "host/uParametro.h"
#include "host/uSMContainer.h"
#include "platform/db/Query.h"
#include "pricing/uPrecificacaoPipeline.h"
#include "pricing/uSMPrecificacaoComum.h"
#include "host/uDadosReferencia.h"

using platform::Currency;
using namespace precificacao;

namespace {

// The type is matched byte for byte, accent and case included, so a rule's type text must arrive
// in this literal's encoding.
constexpr const char* kLiquida = "Líquida";

Currency R(Currency v) { return RoundTo(v, -2); }
// An exact half cent goes to the even neighbour: half of 10.25 is 5.125 and gives 5.12, half of
// 10.75 is 5.375 and gives 5.38.
Currency Metade(Currency v) {
    return Currency::FromDouble(static_cast<double>(RoundTo(static_cast<long double>(v.ToDouble()) / 2.0L, -2)));
}
// R(v x p / 100).
Currency Pct(Currency p, Currency v) {
    return Currency::FromDouble(static_cast<double>(
        RoundTo(static_cast<long double>(v.ToDouble()) * static_cast<long double>(p.ToDouble()) / 100.0L, -2)));
}
Currency MIDP() { return TParametro().AsCurrency("MelhorIdadeDescontoPercentual"); }

// One promotional sale rule in memory, with zero or empty for a null column. The callers test
// permitirFaixaEtaria for non-zero but the other flags for exactly 1. The meaning of valor depends
// on tipo: an amount of money for 1, a percentage otherwise.
struct Acao {
    int permitirFaixaEtaria = 0, permitirAplicar = 0, tipo = 0;
    int taxaEmbarque = 0, seguro = 0, pedagio = 0, outros = 0;
    Currency valor;
    std::string mensagem;
};

// The first row of the promotional sale rule; false without one.
bool CarregarAcao(platform::Connection* c, int32_t id, Acao& a) {
    platform::Query q;
    dadosreferencia::AbrirVendaBilheteAcaoPromocional(q, c, id);
    // The output is left untouched here, and both callers return at once on false, so a missing
    // rule does not fall through to another passenger benefit.
    if (q.IsEmpty()) return false;
    auto inteiro = [&](const char* n) { return q.FieldByName(n).IsNull() ? 0 : q.FieldByName(n).AsInteger(); };
    a.permitirFaixaEtaria = inteiro("PermitirDescontoFaixaEtaria");
    a.permitirAplicar = inteiro("PermitirAplicarDesconto");
    a.tipo = inteiro("DescontoTipo");
    a.taxaEmbarque = inteiro("IncluirTaxaEmbarque");
    a.seguro = inteiro("IncluirSeguro");
    a.pedagio = inteiro("IncluirPedagio");
    a.outros = inteiro("IncluirOutros");
    a.valor = q.FieldByName("DescontoValor").IsNull() ? Currency() : q.FieldByName("DescontoValor").AsCurrency();
    a.mensagem = q.FieldByName("BilheteMensagem").IsNull() ? std::string() : q.FieldByName("BilheteMensagem").AsString();
    return true;
}

// Zeroes the charges the action includes; the outros flag waives Balsa. Only these fields change:
// a total added up before this call is not recomputed.
void Dispensar(TTarifaV2& t, const Acao& a) {
    if (a.taxaEmbarque == 1) t.TaxaEmbarque = Currency();
    if (a.seguro == 1) t.Seguro = Currency();
    if (a.pedagio == 1) t.Pedagio = Currency();
    if (a.outros == 1) t.Balsa = Currency();
}

// The elderly percentage on G (both the priced and the discount-rule variants).
void MelhorIdadeCalculo(TTarifaV2& t, Currency& g, bool beneficioNaCheia) {
    // g is the caller's reference to tc.TarifaGravar. tc.DescontoRecurso and tc.DescontoEfetivo
    // must already hold this sale's values, because they choose the branch and the base. With
    // beneficioNaCheia false, DescontoBeneficio is left to the caller.
    TTarifaCalculadaV1& tc = t.TarifaCalculada;
    // With a resource discount the percentage is taken on g less that discount, but subtracted
    // from TarifaCalc. With g and TarifaCalc 100.00, a discount of 20.00 and 50 percent, the base
    // is 80.00, DescontoValor 40.00 and g ends at 60.00. A discount that would bring g to zero or
    // below is not deducted from the base.
    if (tc.DescontoRecurso != Currency()) {
        if (g - tc.DescontoRecurso > Currency()) g = g - tc.DescontoRecurso;
        tc.DescontoValor = Pct(MIDP(), g);
        g = R(t.TarifaCalc) - tc.DescontoValor;
    } else {
        g = g - tc.DescontoEfetivo;
        tc.DescontoValor = Pct(MIDP(), g);
        g = g - tc.DescontoValor;
        // The effective discount came off before the percentage and is added back unless the type
        // is kLiquida. With g 100.00, 10.00 effective and 50 percent, g goes to 90.00, then 45.00,
        // and ends at 55.00. For kLiquida it stays at 45.00, and DescontoValor takes
        // t.DescontoValor instead of the computed amount.
        if (t.Efetivo.TipoTarifa != kLiquida) {
            g = g + tc.DescontoEfetivo;
            if (beneficioNaCheia) tc.DescontoBeneficio = t.DescontoValor;
        } else {
            tc.DescontoValor = t.DescontoValor;
            if (beneficioNaCheia) tc.DescontoBeneficio = t.DescontoValor;
            tc.DescontoEfetivo = Currency();
        }
    }
}

}  // namespace

// g aliases tc.TarifaGravar, so a write to g changes the recorded fare at once. The order of the
// tests is the precedence: promotional action, disabled pass, elderly, then young or student. Each
// case returns, so a passenger with several flags gets the first one only.
void TPrecificacaoPipeline::BeneficiosDO(TTarifaV2& t, bool dinamico, bool dispensas) {
    if (!t.eCalcularBeneficios) return;
    TTarifaCalculadaV1& tc = t.TarifaCalculada;
    Currency& g = tc.TarifaGravar;
    const Currency dr = t.DescontoRecurso;
    const Currency de = t.DescontoProgressivo.DescEfetivo;
    const bool liquida = t.Efetivo.TipoTarifa == kLiquida;

    if (t.eAcaoPromocional) {
        Acao a;
        if (!CarregarAcao(Gravacao(), t.AcaoPromocional_Id, a)) return;
        // An action that allows age-band discounts takes nothing off here; it records the same
        // fields as the closing no-benefit case of this function.
        if (a.permitirFaixaEtaria != 0) {
            tc.TarifaTipo = t.Efetivo.TipoTarifa;
            tc.TarifaReal = R(g);
            g = R(g);
            tc.TarifaPromocional = R(t.TarifaPromocional);
            tc.DescontoRecurso = R(dr);
            tc.DescontoEfetivo = R(de);
            tc.DescontoBeneficio = t.DescontoValor;
            if (liquida) tc.DescontoValor = t.DescontoValor;
            return;
        }
        // Has to precede the discount, since it keeps the undiscounted g.
        if (!dinamico) tc.TarifaReal = tc.TarifaPromocional = g;
        const bool aplicar = a.permitirAplicar == 1;
        if (a.tipo == 1) {
            g = R(g - a.valor);
            tc.DescontoValor = a.valor;
        } else {
            tc.DescontoValor = Pct(a.valor, g);
            tc.DescontoPercentual = a.valor;
            // The percentage amount comes from g, but the outside-service variant subtracts it
            // from another base. With g 90.00, 10 percent and t.Tarifa 100.00, DescontoValor is
            // 9.00 and g becomes 91.00 when aplicar is set; the other variant gives 81.00.
            const Currency base = dinamico ? (aplicar ? t.Tarifa : t.TarifaCalc) : g;
            g = R(base - tc.DescontoValor);
        }
        tc.DescontoRecurso = aplicar ? R(dr) : Currency();
        tc.DescontoEfetivo = aplicar ? R(de) : Currency();
        if (dispensas) Dispensar(t, a);
        if (dinamico) {
            tc.TarifaReal = t.Tarifa;
            tc.TarifaPromocional = g;
        }
        tc.TarifaTipo = tc.RecursoTipo = kLiquida;
        tc.DescontoMsgPassagem = a.mensagem;
        return;
    }
    if (t.ePasseDeficienteParcial) {
        g = Metade(g);
        tc.DescontoRecurso = Metade(dr);
        return;
    }
    if (t.eIdosoParcial || t.eMelhorIdade) {
        // This check on line, agency and departure decides between the parameter's percentage and
        // a plain half of the fare and resource discount.
        if (FRegras.VerificarVendaMelhorIdade(t.Linha_Codigo, t.Sessao.Seccionamento_Id, t.HoraSaida, t.DataSaida)) {
            // This case leaves g as priced and only copies the two discounts. The other case must
            // copy them before MelhorIdadeCalculo, which reads both.
            if (t.eIdosoConexaoEstadual) {
                tc.DescontoRecurso = R(dr);
                tc.DescontoEfetivo = R(de);
            } else {
                g = R(g);
                tc.DescontoRecurso = R(dr);
                tc.DescontoEfetivo = R(de);
                tc.TarifaTipo = t.Efetivo.TipoTarifa;
                tc.DescontoBeneficio = t.DescontoValor;
                MelhorIdadeCalculo(t, g, false);
            }
            // TarifaReal follows the new fare only for eMelhorIdade; with eIdosoParcial alone it
            // keeps its earlier value.
            if (t.eMelhorIdade) tc.TarifaReal = g;
            tc.TarifaPromocional = g;
            tc.TarifaTipo = t.Efetivo.TipoTarifa;
            tc.RecursoTipo = t.TipoRecurso;
            tc.DescontoPercentual = MIDP();
            tc.DescontoMsgPassagem.clear();
            tc.DescontoBeneficio = t.DescontoValor;
        } else {
            g = Metade(g);
            tc.DescontoRecurso = Metade(dr);
        }
        return;
    }
    if (t.eJovemParcial || t.eEstudanteParcial) {
        tc.TarifaTipo = kLiquida;
        g = Metade(g);
        tc.DescontoRecurso = Metade(dr);
        tc.DescontoEfetivo = Metade(de);
        tc.DescontoBeneficio = t.DescontoValor;
        return;
    }
    tc.TarifaTipo = t.Efetivo.TipoTarifa;
    tc.TarifaReal = R(g);
    g = R(g);
    tc.TarifaPromocional = R(t.TarifaPromocional);
    tc.DescontoRecurso = R(dr);
    tc.DescontoEfetivo = R(de);
    tc.DescontoBeneficio = t.DescontoValor;
    if (liquida) tc.DescontoValor = t.DescontoValor;
}

// TarifaGravar may still be zero on this path, so the branches that set g start from fares found
// earlier, not from g itself as BeneficiosDO does. In the fallbacks below a zero amount means not
// set.
void TPrecificacaoPipeline::BeneficiosR(TTarifaV2& t, bool forma2) {
    TTarifaCalculadaV1& tc = t.TarifaCalculada;
    Currency& g = tc.TarifaGravar;
    const Currency zero;
    const Currency dr = t.DescontoRecurso;
    const Currency de = t.DescontoProgressivo.DescEfetivo;
    const bool liquida = t.Efetivo.TipoTarifa == kLiquida;
    auto categoria = [&] {
        Acrescentar(t.ListaTarifaCategoria, Chave(t.Categoria_Codigo) + "=" +
                                                Valor(t.TarifaItinerario != zero ? t.TarifaItinerario
                                                                                 : t.TarifaMenorPreco));
    };
    auto semBeneficio = [&] {
        tc.TarifaTipo = t.Efetivo.TipoTarifa;
        tc.TarifaReal = t.TarifaPromocional != zero ? t.TarifaPromocional : t.Tarifa;
        g = t.TarifaCalc != zero ? t.TarifaCalc : t.Tarifa;
        tc.TarifaReferencial = t.TarifaReferencial;
        categoria();
    };
    // The last case: no benefit applies (the second form also uses it for an age-band
    // promotional action).
    auto nenhum = [&] {
        if (t.DescontoProgressivo.Tarifa != zero) {
            tc.TarifaReal = t.Tarifa;
            g = t.DescontoProgressivo.Tarifa;
            tc.TarifaPromocional = forma2 ? t.Tarifa : t.DescontoProgressivo.Tarifa;
        } else {
            tc.TarifaReal = R(t.Tarifa);
            g = R(t.Tarifa);
            tc.TarifaPromocional = R(t.TarifaPromocional != zero ? t.TarifaPromocional : t.Tarifa);
            tc.DescontoRecurso = R(dr);
            tc.DescontoEfetivo = R(de);
            tc.TarifaTipo = t.Efetivo.TipoTarifa;
        }
        // Placed last because for kLiquida the promotional fare replaces the g chosen above.
        if (liquida) {
            tc.DescontoValor = t.DescontoValor;
            if (!forma2) tc.DescontoPercentual = t.DescontoPercentagem;
            g = R(t.TarifaPromocional);
            tc.DescontoBeneficio = t.DescontoValor;
        }
    };

    // Unlike BeneficiosDO, the fare fields are filled even when benefits are not wanted, since no
    // priced g is there to be kept.
    if (!t.eCalcularBeneficios) {
        semBeneficio();
        return;
    }
    if (t.eAcaoPromocional) {
        Acao a;
        if (!CarregarAcao(Gravacao(), t.AcaoPromocional_Id, a)) return;
        if (a.permitirFaixaEtaria != 0) {
            if (forma2) nenhum();
            else semBeneficio();
            return;
        }
        const bool aplicar = a.permitirAplicar == 1;
        // Both the percentage and the subtraction use this base: with 200.00 and 15 percent,
        // DescontoValor is 30.00 and g 170.00; with tipo 1 and valor 15.00, g is 185.00.
        const Currency base = aplicar ? t.Tarifa : t.TarifaCalc;
        if (!forma2) {
            tc.TarifaReal = base;
            tc.TarifaPromocional = t.TarifaPromocional;
        }
        if (a.tipo == 1) {
            g = R(base - a.valor);
            tc.DescontoValor = a.valor;
        } else {
            tc.DescontoValor = Pct(a.valor, base);
            g = R(base - tc.DescontoValor);
            tc.DescontoPercentual = a.valor;
        }
        tc.DescontoRecurso = aplicar ? R(dr) : zero;
        tc.DescontoEfetivo = aplicar ? R(de) : zero;
        if (forma2) {
            tc.TarifaReal = t.Tarifa;
            tc.TarifaPromocional = g;
        } else {
            Dispensar(t, a);
        }
        tc.TarifaTipo = tc.RecursoTipo = kLiquida;
        tc.DescontoMsgPassagem = a.mensagem;
        return;
    }
    if (t.ePasseDeficienteParcial) {
        g = Metade(t.Tarifa);
        tc.DescontoRecurso = Metade(dr);
        return;
    }
    if (t.eIdosoParcial || t.eMelhorIdade) {
        // The sale check is asked only for eMelhorIdade, as && stops at a false flag;
        // eIdosoParcial alone goes straight to the half of TarifaReferencial.
        if (t.eMelhorIdade &&
            FRegras.VerificarVendaMelhorIdade(t.Linha_Codigo, t.Sessao.Seccionamento_Id, t.HoraSaida, t.DataSaida)) {
            if (t.eIdosoConexaoEstadual) {
                g = R(t.TarifaCalc);
                tc.DescontoRecurso = R(dr);
                tc.DescontoEfetivo = R(de);
                tc.DescontoBeneficio = t.DescontoValor;
            } else {
                // TarifaReal is read here as a fallback with its earlier value, so it may be
                // overwritten with the reduced fare only after the calculation.
                const Currency inicio = t.DescontoProgressivo.Tarifa != zero ? t.DescontoProgressivo.Tarifa
                                        : tc.TarifaReal != zero               ? tc.TarifaReal
                                                                              : t.Tarifa;
                g = R(inicio);
                tc.DescontoRecurso = R(dr);
                tc.DescontoEfetivo = R(de);
                MelhorIdadeCalculo(t, g, true);
            }
            tc.TarifaReal = g;
            tc.TarifaPromocional = g;
            tc.TarifaTipo = t.Efetivo.TipoTarifa;
            tc.RecursoTipo = t.TipoRecurso;
            tc.DescontoPercentual = MIDP();
            tc.DescontoMsgPassagem.clear();
        } else if (t.eMelhorIdade) {
            g = Metade(t.TarifaReferencial);
            tc.DescontoRecurso = Metade(dr);
            tc.DescontoBeneficio = t.DescontoValor;
        } else {
            tc.TarifaReal = t.TarifaReferencial;
            g = Metade(t.TarifaReferencial);
            tc.DescontoRecurso = Metade(dr);
            tc.DescontoBeneficio = t.DescontoValor;
        }
        return;
    }
    if (t.eJovemParcial || t.eEstudanteParcial) {
        // The progressive fare is the base when there is one: 85.00 gives 42.50 even if the base
        // fare is 100.00.
        g = Metade(t.DescontoProgressivo.Tarifa != zero ? t.DescontoProgressivo.Tarifa : t.Tarifa);
        tc.DescontoRecurso = Metade(dr);
        tc.DescontoEfetivo = Metade(de);
        if (!forma2) tc.TarifaReal = R(t.Tarifa);
        return;
    }
    nenhum();
}
