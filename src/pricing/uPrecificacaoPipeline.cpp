// uPrecificacaoPipeline: the fare pipeline of the pricing module (see
// uPrecificacaoPipeline.h) in both forms: the base fare, the pricing request, then exactly
// one of the outside service's path, the own rule's path or the discount rules' path, each
// followed by its passenger benefits. The form-2 differences are marked where they apply.
//
// The statements that read a whole seat map run once per call (the rule's seats, the
// occupancy classes, the driver's berths), not once per seat.
#include <map>
#include <set>
#include <sstream>

#include "base/KaNumbers.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/ReadMemo.h"
#include "pricing/KaTarifa.h"
#include "pricing/uPrecificacaoPipeline.h"
#include "pricing/uSMPrecificacaoComum.h"
#include "pricing/uSMPrecificacaoZozidIdoz.h"

using platform::Currency;
using platform::Query;
using namespace precificacao;

namespace {

// Adicional is not part of this sum. TarifaGravar and TarifaReal are kept without these extras;
// TarifaPagar gets them added once. With a fare of 80.00 and extras of 10.00, TarifaPagar is
// 90.00.
Currency Extras(const TTarifaV2& t) { return t.Seguro + t.Pedagio + t.Balsa + t.TaxaEmbarque; }

// Back to the prices a pricing path starts from (the outside service's and the own rule's
// paths; the own rule keeps the seat-discount list).
void Zerar(TTarifaV2& t, bool manterDescontoPoltrona, bool listaPoltrona, TTarifaV1* v1) {
    // The four category prices are not reset here; of the paths in this unit, only the outside
    // service's sets them, right after this call.
    TTarifaCalculadaV1& tc = t.TarifaCalculada;
    const Currency z;
    tc.PrecoApOtimo = tc.PrecoApBom = tc.PrecoApMedio = tc.PrecoApMinimo = tc.PrecoApNenhum = z;
    tc.PrecoEspacoPanoramico = tc.PrecoEspacoConfort = tc.PrecoEspacoEconomico = tc.PrecoEspacoMulher =
        tc.PrecoEspacoNenhum = z;
    // These lists have to be emptied because the pricing paths append to some of them: entries
    // left from an earlier search on the same fare object would stay beside the new ones.
    for (std::string* l : {&t.ListaPrecoEspacoNenhum, &t.ListaPrecoEspacoPanoramico, &t.ListaPrecoEspacoConfort,
                           &t.ListaPrecoEspacoEconomico, &t.ListaPrecoEspacoMulher, &t.ListaPrecoApOtimo,
                           &t.ListaPrecoApBom, &t.ListaPrecoApMedio, &t.ListaPrecoApMinimo, &t.ListaPrecoApNenhum,
                           &t.ListaTarifaPrecificada, &t.ListaTarifaCategoria, &t.ListaTarifaPoltrona,
                           &t.ListaAcrescimoDescontoPoltronaPrecificacao})
        l->clear();
    if (!manterDescontoPoltrona) t.DescontoPoltrona.clear();
    if (listaPoltrona && v1) v1->ListaPoltrona.clear();
    t.Precificacao_Id = 0;
    t.TarifaPrecificada = t.TarifaPagar = z;
    tc.TarifaGravar = tc.TarifaReal = tc.DescontoBeneficio = z;
}

// A zero fare is how "not priced" reaches the caller. Pipeline still returns true in that case, so
// the caller has to look at the fare and not at the result.
void ZerarTarifa(TTarifaV2& t) { t.Tarifa = t.TarifaPrecificada = t.TarifaCalc = t.TarifaReferencial = Currency(); }

// The request's question: the sale, the trip, the stretch, the selling agency and the line.
void Completar(TConsPrecificacaoV2& c, const TTarifaV2& t, bool soData) {
    c.TarifaBase = t.Tarifa;
    c.TipoTarifa = t.TipoTarifa;
    c.Origem_Codigo = t.Origem_Codigo;
    c.Destino_Codigo = t.Destino_Codigo;
    c.Embarque_Codigo = t.Embarque_Codigo;
    c.Desembarque_Codigo = t.Desembarque_Codigo;
    // The outside service is asked with the sale's date alone, the own rule with date and time: a
    // sale at 14:30 goes to the former as midnight of that day.
    c.DataVenda = c.VendaData = soData ? platform::DateOf(t.DataVenda) : t.DataVenda;
    c.DataViagem = c.ViagemData = t.DataViagem;
    // This replaces the fare's Agencia_Id, which Pipeline puts in the request for the checks that
    // a rule exists. From here on the request carries the session's agency.
    c.Agencia_Id = t.Sessao.Seccionamento_Id;
    c.Linha_Id = t.Linha_Id;
    c.Horario_Id = t.Horario_Id;
    c.Viagem_Id = t.Viagem_Id;
}

// Covers the nine prices the outside service's path works with. A single price other than zero is
// enough for that path to go on; the occupancy prices (PrecoAp...) are not looked at.
bool TodosZero(const TConsPrecificacaoV2& c) {
    const Currency z;
    return c.PrecoEspacoPanoramico == z && c.PrecoEspacoConfort == z && c.PrecoEspacoEconomico == z &&
           c.PrecoEspacoMulher == z && c.PrecoEspacoNenhum == z && c.PrecoCategoriaConvencional == z &&
           c.PrecoCategoriaExecutivo == z && c.PrecoCategoriaLeito == z && c.PrecoCategoriaLeitoConjugado == z;
}

}  // namespace

// The same object goes in twice: as the common fare, and as the pointer that gives access to the
// fields only the first form has. That pointer being non-null is what makes Pipeline run the first
// form.
bool TPrecificacaoPipeline::BuscarTarifaDescontoV1(TTarifaV1& TarifaV1, bool bPrecificacaoZozididoz) {
    return Pipeline(TarifaV1, &TarifaV1, bPrecificacaoZozididoz);
}

// The null pointer selects the second form. The false flag has no effect there: the second form
// asks the rules directly whether the outside service applies.
bool TPrecificacaoPipeline::BuscarTarifaDesconto(TTarifaV2& TarifaV2) { return Pipeline(TarifaV2, nullptr, false); }

// Returns 0 for an empty or unknown category. When several vehicle types share a category, the
// lowest Id wins, through the ORDER BY and the reading of the first row only.
int32_t TPrecificacaoPipeline::TipoVeiculoId(const std::string& categoria) {
    if (categoria.empty()) return 0;
    if (FMemorizar) {
        auto it = FIdsTipoVeiculo.find(categoria);
        if (it != FIdsTipoVeiculo.end()) return it->second;
    }
    Query q;
    q.SetConnection(Gravacao());
    q.SetSQL("SELECT Id FROM TipoVeiculo WHERE CategoriaSAT = :Codigo ORDER BY Id");
    q.SetReferencia({"TipoVeiculo"});
    q.ParamByName("Codigo").SetAsString(categoria);
    q.Open();
    const int32_t id = q.IsEmpty() ? 0 : q.Fields(0).AsInteger();
    // A category without a row is remembered as 0 too, so it is not queried again during the call.
    if (FMemorizar) FIdsTipoVeiculo[categoria] = id;
    return id;
}

// Copies the fare's trip data into the fare component, runs it and copies the results back.
// MsgErro is handed on as data and does not stop the pipeline.
void TPrecificacaoPipeline::TarifaBase(TTarifaV2& t) {
    TKaTarifa k;
    k.SetConnection(Gravacao());
    k.Linha = t.Linha_Codigo;
    k.DataOperacao = t.DataOperacao;
    k.Origem = t.Origem_Codigo;
    k.Destino = t.Destino_Codigo;
    k.Embarque = t.Embarque_Codigo;
    k.Desembarque = t.Desembarque_Codigo;
    k.SetCategoria(t.Categoria_Codigo);
    k.BuscarAdicionalLista = true;
    k.BuscarLinhaEstadual = t.BuscarLinhaEstadual;
    k.PedagioAdicionalIntegrado = TParametro().AsBoolean("PedagioAdicionalIntegrado");
    // Every input above must be set before this call, and the results below are valid only after
    // it.
    k.Busca();
    t.TarifaCalc = k.TarifaCalc;
    t.TarifaReferencial = k.TarifaReferencial;
    t.Tarifa = k.Tarifa;
    t.TaxaEmbarque = k.TaxaEmbarque;
    t.Seguro = k.Seguro;
    t.Adicional = k.Adicional;
    t.Balsa = k.Balsa;
    t.Pedagio = k.Pedagio;
    t.DescontoRecurso = k.DescontoRecurso;
    t.KmTotal = k.KmTotal;
    t.KmRecurso = k.KmRecurso;
    t.LinhaTarifa = k.LinhaTarifa;
    t.MsgErro = k.MsgErro;
    // This call's items only: a fare object reused by the caller does not pile them up.
    t.AdicionalLista.clear();
    // Each additional gets an object of its own, so the fare's list does not depend on the
    // component, which goes away when this method ends.
    for (const TKaTarifaAdicional& a : k.AdicionalLista) {
        auto item = std::make_shared<TTarifaAdicional>();
        item->FId = a.Id;
        item->FDescricao = a.Descricao;
        item->FValor = a.Valor;
        t.AdicionalLista.push_back(item);
    }
}

bool TPrecificacaoPipeline::Pipeline(TTarifaV2& t, TTarifaV1* v1, bool permitirZozidIdoz) {
    // The null pointer is the only mark of the second form. Every later use of the first form's
    // own fields is therefore guarded, either by a test of the pointer or by the form itself.
    const bool forma2 = v1 == nullptr;
    // The fare names the acting user and agency: on a TCP session they must be its own.
    VerificarPrincipalSessao(t.Sessao);
    // Turns on the memory of repeated look-ups for this call, here and in the rules object. The
    // destructor turns it off on every way out, exceptions included, so a vehicle type id
    // remembered in one call is not reused in the next, when the table may have changed.
    struct Memoria {
        TPrecificacaoPipeline& m;
        explicit Memoria(TPrecificacaoPipeline& p) : m(p) {
            m.FMemorizar = true;
            m.FRegras.Memorizar(true);
        }
        ~Memoria() {
            m.FMemorizar = false;
            m.FRegras.Memorizar(false);
            m.FIdsTipoVeiculo.clear();
        }
    } memoria(*this);
    TarifaBase(t);  // its failure is the caller's to see, as the component raised it
    // From here on, a failure that is not already an EAbort is logged and turned into one by the
    // handlers at the end. The principal check and the base fare stay outside, so their exceptions
    // reach the caller unchanged.
    try {
        TTarifaCalculadaV1& tc = t.TarifaCalculada;
        // This first filling serves the checks that a rule exists. Once a path is chosen,
        // Completar fills in the base fare and the fare type and replaces the agency.
        TConsPrecificacaoV2 c;
        c.VendaData = t.DataVenda;
        c.ViagemData = t.DataViagem;
        c.Agencia_Id = t.Agencia_Id;
        c.Linha_Id = t.Linha_Id;
        c.Horario_Id = t.Horario_Id;
        c.Viagem_Id = t.Viagem_Id;
        c.Origem_Codigo = t.Origem_Codigo;
        c.Destino_Codigo = t.Destino_Codigo;
        c.Embarque_Codigo = t.Embarque_Codigo;
        c.Desembarque_Codigo = t.Desembarque_Codigo;
        c.TipoVeiculo_Id = TipoVeiculoId(t.Categoria_Codigo);
        c.Funcionario_Id = t.Sessao.Funcionario_Id;
        // The answer comes back in the request's Precificacao_Id, which the first form tests
        // below. The check has to run before that test.
        if (!forma2) FRegras.VerificaSeExistePrecificacaoZozidIdozV1(c);
        // A connection discount, known only to the first form, skips both the outside service and
        // the own rule, so such a fare goes to the discount rules.
        const bool conexao = v1 && v1->eDescontoConexao;

        // ---- The outside dynamic-pricing service ----
        const bool zozidIdoz = forma2 ? FRegras.VerificaSeExistePrecificacaoZozidIdoz(c)
                                      : (c.Precificacao_Id > 0 && permitirZozidIdoz && !conexao);
        // The first form comes here only with a rule found, the caller's permission and no
        // connection discount; the second form needs only the rule check to say yes.
        if (zozidIdoz) {
            t.ePrecificacao = true;
            Completar(c, t, true);
            try {
                auto z = platform::rpc::ServerModule::Create<TSMPrecificacaoZozidIdoz>();
                z->SetConexao(Gravacao());
                // The service answers inside the request object: the prices tested and copied
                // below are the ones it leaves there.
                z->BuscarRegraPrecificacaoZozidIdoz(c);
            } catch (const std::exception&) {
                // The second form lets the failure end the call; the first reads it as
                // "not priced": a zero fare.
                if (forma2) throw;
                ZerarTarifa(t);
                return true;
            }
            // In both forms an answer without a single price counts as "not priced", not as a free
            // ticket with its benefits worked out.
            if (TodosZero(c)) {
                ZerarTarifa(t);
                return true;
            }
            // Must come before the prices are copied and before PrecoZozidIdoz, which appends to
            // ListaTarifaPrecificada and to the first form's seat list. Called later, it would
            // wipe their results.
            Zerar(t, false, true, v1);
            tc.PrecoEspacoPanoramico = c.PrecoEspacoPanoramico;
            tc.PrecoEspacoConfort = c.PrecoEspacoConfort;
            tc.PrecoEspacoEconomico = c.PrecoEspacoEconomico;
            tc.PrecoEspacoMulher = c.PrecoEspacoMulher;
            tc.PrecoEspacoNenhum = c.PrecoEspacoNenhum;
            tc.PrecoCategoriaConvencional = c.PrecoCategoriaConvencional;
            tc.PrecoCategoriaExecutivo = c.PrecoCategoriaExecutivo;
            tc.PrecoCategoriaLeito = c.PrecoCategoriaLeito;
            tc.PrecoCategoriaLeitoConjugado = c.PrecoCategoriaLeitoConjugado;
            // The key that ties a price to the vehicle category. On this path the five space lists
            // are assigned, not appended to, so each holds exactly one entry.
            const std::string cc = Chave(t.Categoria_Codigo) + "=";
            t.ListaPrecoEspacoNenhum = cc + Valor(c.PrecoEspacoNenhum);
            t.ListaPrecoEspacoPanoramico = cc + Valor(c.PrecoEspacoPanoramico);
            t.ListaPrecoEspacoConfort = cc + Valor(c.PrecoEspacoConfort);
            t.ListaPrecoEspacoEconomico = cc + Valor(c.PrecoEspacoEconomico);
            t.ListaPrecoEspacoMulher = cc + Valor(c.PrecoEspacoMulher);
            if (v1) v1->ePrecificacaoZozidIdoz = true;
            // The result is the fare without extras. It becomes the fare to record, the real fare
            // and Tarifa alike, and the extras are added only for TarifaPagar.
            tc.TarifaGravar = PrecoZozidIdoz(t, c, v1);
            t.Tarifa = tc.TarifaGravar;
            t.TarifaPrecificada = c.TarifaPrecificada;
            tc.TarifaReal = tc.TarifaGravar;
            t.TarifaPagar = tc.TarifaGravar + Extras(t);
            // Runs last because the benefits start from the fares set above. Both forms use the
            // dynamic variant here, and only the first form applies waivers.
            BeneficiosDO(t, true, !forma2);
            return true;
        }

        // ---- The company's own pricing rule ----
        if (!conexao && FRegras.VerificaSeExistePrecificacao(c)) {
            t.ePrecificacao = true;
            Completar(c, t, false);
            c.TipoVeiculo_Id = TipoVeiculoId(t.Categoria_Codigo);
            // A failure in the rule search does not end the call, unlike one in the second form's
            // outside service: it is logged and the path goes on with what the request holds.
            try {
                FRegras.BuscarRegraPrecificacao(c);
            } catch (const std::exception& e) {
                LogPrecificacao("BuscarRegraPrecificacao: " + platform::MessageOf(e));
            }
            // The second form overwrites what it sets and appends to the caller's lists.
            if (!forma2) Zerar(t, true, false, v1);
            tc.PrecoApOtimo = c.PrecoApOtimo;
            tc.PrecoApBom = c.PrecoApBom;
            tc.PrecoApMedio = c.PrecoApMedio;
            tc.PrecoApMinimo = c.PrecoApMinimo;
            tc.PrecoApNenhum = c.PrecoApNenhum;
            tc.PrecoEspacoPanoramico = c.PrecoEspacoPanoramico;
            tc.PrecoEspacoConfort = c.PrecoEspacoConfort;
            tc.PrecoEspacoEconomico = c.PrecoEspacoEconomico;
            tc.PrecoEspacoMulher = c.PrecoEspacoMulher;
            tc.PrecoEspacoNenhum = c.PrecoEspacoNenhum;
            const std::string cc = Chave(t.Categoria_Codigo) + "=";
            Acrescentar(t.ListaPrecoApOtimo, cc + Valor(c.PrecoApOtimo));
            Acrescentar(t.ListaPrecoApBom, cc + Valor(c.PrecoApBom));
            Acrescentar(t.ListaPrecoApMedio, cc + Valor(c.PrecoApMedio));
            Acrescentar(t.ListaPrecoApMinimo, cc + Valor(c.PrecoApMinimo));
            Acrescentar(t.ListaPrecoApNenhum, cc + Valor(c.PrecoApNenhum));
            Acrescentar(t.ListaPrecoEspacoPanoramico, cc + Valor(c.PrecoEspacoPanoramico));
            Acrescentar(t.ListaPrecoEspacoConfort, cc + Valor(c.PrecoEspacoConfort));
            Acrescentar(t.ListaPrecoEspacoEconomico, cc + Valor(c.PrecoEspacoEconomico));
            Acrescentar(t.ListaPrecoEspacoMulher, cc + Valor(c.PrecoEspacoMulher));
            Acrescentar(t.ListaPrecoEspacoNenhum, cc + Valor(c.PrecoEspacoNenhum));
            Acrescentar(t.ListaTarifaPrecificada, cc + Valor(c.TarifaPrecificada));
            t.Precificacao_Id = c.Precificacao_Id;
            // Tarifa keeps the base fare on this path, where the outside service's path overwrites
            // it. PercentuaisPoltrona relies on that to work out the discount value.
            tc.TarifaGravar = PrecoProprio(t, c, forma2);
            t.TarifaPrecificada = c.TarifaPrecificada;
            tc.TarifaReal = tc.TarifaGravar;
            t.TarifaPagar = tc.TarifaGravar + Extras(t);
            // Must follow the two fares above: the seat percentages are taken on TarifaGravar, and
            // the search for the cheapest seat starts from TarifaPagar.
            if (c.TemDescontoPoltrona) PercentuaisPoltrona(t, c);
            // Only fills the fare object; no row is written here. TarifaPraticada is the base fare
            // the rule started from, TarifaPrecificada the fare the rule gave.
            if (t.eMemoriaDeCalculo) {
                t.Precificacao_Id = c.Precificacao_Id;
                t.MemoriaDeCalculo = c.MemoriaDeCalculo;
                t.TarifaPraticada = c.TarifaBase;
                t.TarifaPrecificada = c.TarifaPrecificada;
            }
            // Own-rule benefits; the second form's are the dynamic variant without waivers.
            BeneficiosDO(t, forma2, !forma2);
            return true;
        }

        // ---- The discount rules ----
        CaminhoRegraDesconto(t, forma2);
        BeneficiosR(t, forma2);
        return true;
    } catch (const platform::EAbort&) {
        // An EAbort goes up as it is, without a log entry and without being wrapped a second time.
        throw;
    } catch (const std::exception& e) {
        const std::string texto = "665 - SMHorarios BuscarDescontoTarifa: " + platform::MessageOf(e);
        platform::ProbeBarrier();
        if (VelumarServidor) VelumarServidor->LogTarifaHorario(texto);
        // The fare-schedule log keeps nothing: the pricing log is where the cause stays.
        LogPrecificacao(texto);
        // The caller gets an abort without the cause; the text is only in the logs. A failure of
        // the outside service in the second form ends here too.
        throw platform::EAbort();
    }
}

// The first seat of the trip's layout for the vehicle type; `padrao` without a row.
int32_t TPrecificacaoPipeline::PoltronaInicial(int32_t viagem, int32_t tipoVeiculo, int32_t padrao) {
    Query q;
    q.SetConnection(Gravacao());
    q.SetSQL(
        "SELECT   MapaPoltronaTipoVeiculo.PoltronaInicial FROM Viagem JOIN MapaPoltrona on MapaPoltrona.id = "
        "Viagem.MapaPoltrona_id JOIN MapaPoltronaTipoVeiculo ON MapaPoltronaTipoVeiculo.MapaPoltrona_id = "
        "MapaPoltrona.id WHERE Viagem.id = :Viagem_Id   AND MapaPoltronaTipoVeiculo.TipoVeiculo_id = :TipoVeiculo_Id");
    q.SetReferencia({"Viagem", "MapaPoltrona", "MapaPoltronaTipoVeiculo"});
    q.ParamByName("Viagem_Id").SetAsInteger(viagem);
    q.ParamByName("TipoVeiculo_Id").SetAsInteger(tipoVeiculo);
    q.Open();
    // A null first seat counts like a missing row. The outside service's path passes 1 as the
    // default; the own rule's path passes 1 in the second form and 0 in the first.
    return q.IsEmpty() || q.Fields(0).IsNull() ? padrao : q.Fields(0).AsInteger();
}

void TPrecificacaoPipeline::SeatTypeRoutine(int32_t viagem, const std::string& embarque) {
    // The routine leaves its result in a table that bears its own name, which the price methods
    // then read on the same connection. It must run before each of those reads, or they see no
    // rows for this trip and boarding stop.
    Query q;
    q.SetConnection(Gravacao());
    q.SetSQL("CALL Proc_ConsPrecificacaoPoltronaTipo(:Viagem_Id, :Seccionamento_Id_Embarque);");
    q.ParamByName("Viagem_Id").SetAsInteger(viagem);
    q.ParamByName("Seccionamento_Id_Embarque").SetAsInteger(FRegras.SeccionamentoId(embarque, false));
    q.ExecSQL();
}

// Gives the price of the chosen seat or, with Poltrona 0, the lowest price on the map. A seat the
// rule does not cover is not left out: it counts at the base fare.
Currency TPrecificacaoPipeline::PrecoZozidIdoz(TTarifaV2& t, const TConsPrecificacaoV2& c, TTarifaV1* v1) {
    // The start of the search for the minimum. It is also the result when there is no trip or when
    // no seat gets a price.
    Currency melhor = Currency::FromDouble(9999.00);
    const int32_t pi = PoltronaInicial(c.Viagem_Id, c.TipoVeiculo_Id, 1);
    if (c.Viagem_Id == 0) return melhor;
    platform::Connection* g = Gravacao();

    SeatTypeRoutine(c.Viagem_Id, t.Embarque_Codigo);
    struct Linha {
        std::string tipo;
        int32_t poltrona;
    };
    std::vector<Linha> linhas;
    {
        Query q;
        q.SetConnection(g);
        q.SetSQL(
            "SELECT Tipo, Poltrona FROM Proc_ConsPrecificacaoPoltronaTipo  WHERE Poltrona >= :PoltronaInicialMapa  "
            "GROUP BY Tipo, Poltrona");
        q.ParamByName("PoltronaInicialMapa").SetAsInteger(pi);
        q.Open();
        for (; !q.Eof(); q.Next()) linhas.push_back({q.Fields(0).AsString(), q.Fields(1).AsInteger()});
    }

    // Occupancy class by seat, in the same Portuguese words PrecificacaoAproveitamento.Tipo uses,
    // since the two are compared below. A free seat has an empty class.
    std::map<int32_t, std::string> classes;
    {
        Query q;
        q.SetConnection(g);
        q.SetSQL("CALL Proc_ConsAproveitamentoPoltrona2(:Viagem_Id, :Origem, :Destino)");
        q.ParamByName("Viagem_Id").SetAsInteger(c.Viagem_Id);
        q.ParamByName("Origem").SetAsString(t.Embarque_Codigo);
        q.ParamByName("Destino").SetAsString(t.Desembarque_Codigo);
        q.ExecSQL();
        Query a;
        a.SetConnection(g);
        a.SetSQL(
            "SELECT Poltrona, CASE    WHEN Classificacao = \"mlAprovOtimo\" THEN \"Ótimo\"   WHEN Classificacao = "
            "\"mlAprovBom\" THEN \"Bom\"   WHEN Classificacao = \"mlAprovMedio\" THEN \"Médio\"  WHEN Classificacao = "
            "\"mlAprovMinimo\" THEN \"Mínimo\"  WHEN Classificacao = \"mlLivre\" THEN \"\"  ELSE \"\" END As "
            "Aproveitamento FROM Proc_ConsAproveitamentoPoltrona2");
        a.Open();
        for (; !a.Eof(); a.Next()) classes.emplace(a.Fields(0).AsInteger(), a.Fields(1).AsString());
    }

    struct Berco {
        int32_t embarque, desembarque;
    };
    std::map<int32_t, Berco> bercos;
    {
        Query q;
        q.SetConnection(g);
        q.SetSQL(
            " SELECT Poltrona, Seccionamento_Id_Embarque AS Embarque_Id, Seccionamento_Id_Desembarque AS "
            "Desembarque_Id  FROM ViagemCamaMotorista  INNER JOIN ViagemCamaMotoristaTrecho On ViagemCamaMotorista.Id "
            "= ViagemCamaMotorista_Id  WHERE Viagem_id = :Viagem_Id ");
        q.ParamByName("Viagem_Id").SetAsInteger(c.Viagem_Id);
        q.Open();
        for (; !q.Eof(); q.Next())
            bercos.emplace(q.Fields(0).AsInteger(), Berco{q.Fields(1).AsInteger(), q.Fields(2).AsInteger()});
    }

    // The rule's restrictions, read once for the whole map.
    std::set<int32_t> poltronasRegra;
    std::set<std::string> classesRegra;
    // A restriction by seat takes precedence over one by occupancy class: with both flags set,
    // only the seat list is read and applied.
    if (c.RegraPoltrona) {
        Query q;
        q.SetConnection(g);
        q.SetSQL(
            "SELECT   PrecificacaoPoltrona.Poltrona FROM PrecificacaoPoltrona WHERE PrecificacaoPoltrona.Precificacao_Id "
            "= :Precificacao_Id ORDER BY PrecificacaoPoltrona.Poltrona; ");
        q.ParamByName("Precificacao_Id").SetAsInteger(c.Precificacao_Id);
        q.Open();
        for (; !q.Eof(); q.Next()) poltronasRegra.insert(q.Fields(0).AsInteger());
    } else if (c.RegraAproveitamento) {
        Query q;
        q.SetConnection(g);
        q.SetSQL("SELECT Tipo FROM PrecificacaoAproveitamento WHERE Precificacao_Id = :Precificacao_Id");
        q.ParamByName("Precificacao_Id").SetAsInteger(c.Precificacao_Id);
        q.Open();
        for (; !q.Eof(); q.Next()) classesRegra.insert(q.Fields(0).AsString());
    }

    const std::string cat = platform::LowerCase(t.Categoria_Codigo);
    // The seat's space type decides first and the vehicle category only when the type is none of
    // the four: an ordinary seat in category "03" takes PrecoCategoriaLeito. False means no price
    // applies, and the seat is then skipped.
    auto precoTipo = [&](const std::string& tipo, Currency& preco) {
        if (tipo == "Espaço panorâmico") preco = c.PrecoEspacoPanoramico;
        else if (tipo == "Espaço econômico") preco = c.PrecoEspacoEconomico;
        else if (tipo == "Espaço confort") preco = c.PrecoEspacoConfort;
        else if (tipo == "Espaço mulher") preco = c.PrecoEspacoMulher;
        else if (cat == "01" || cat == "02" || cat == "06") preco = c.PrecoCategoriaConvencional;
        else if (cat == "05" || cat == "07") preco = c.PrecoCategoriaExecutivo;
        else if (cat == "03") preco = c.PrecoCategoriaLeito;
        else if (cat == "04") preco = c.PrecoCategoriaLeitoConjugado;
        else return false;
        return true;
    };

    const Currency extras = Extras(t);
    const std::string cc = Chave(t.Categoria_Codigo) + "=";
    const std::string classeDada = Aproveitamento(t.TipoAproveitamento);
    for (const Linha& l : linhas) {
        Acrescentar(t.ListaTarifaPrecificada, cc + Valor(extras));
        if (t.Poltrona != 0 && l.poltrona != t.Poltrona) continue;
        // For a chosen seat the class comes from the fare itself; for the whole map it comes from
        // the occupancy routine. A seat the routine did not return gets an empty class, like a
        // free one.
        const std::string classe = t.Poltrona != 0 ? classeDada : classes[l.poltrona];
        bool elegivel;
        // Without a restriction by seat or class, having a rule at all makes every seat eligible.
        if (c.RegraPoltrona) elegivel = poltronasRegra.count(l.poltrona) > 0;
        else if (c.RegraAproveitamento) elegivel = classesRegra.count(classe) > 0;
        else elegivel = c.Precificacao_Id > 0;
        // The berth check costs queries of its own, so it runs only for a whole-map search and
        // only for a seat still ineligible and without an occupancy class.
        if (t.Poltrona == 0 && !elegivel && classe.empty() && !bercos.empty()) {
            auto b = bercos.find(l.poltrona);
            if (b != bercos.end()) elegivel = BercoElegivel(t, c, b->second.embarque, b->second.desembarque);
        }
        Currency preco;
        if (!precoTipo(l.tipo, preco)) continue;
        if (t.Poltrona != 0) {
            const Currency candidato = elegivel ? preco : c.TarifaBase;
            if (candidato < melhor) melhor = candidato;
        } else {
            // With a base fare of 100.00, a rule price of 80.00 and extras of 10.00, an eligible
            // seat is listed at 90.00 and an ineligible one at 110.00. The minimum is compared
            // without extras, so the method returns 80.00.
            const Currency p = elegivel ? preco : c.TarifaBase;
            if (v1) Acrescentar(v1->ListaPoltrona, Chave(l.poltrona) + "=" + Valor(p + extras));
            if (p < melhor) melhor = p;
        }
    }
    return melhor;
}

// A driver's berth from stop `embarque` to stop `desembarque`: not for sale when the
// passenger's stretch overlaps it; otherwise for sale when the rule prices the "Mínimo"
// occupancy class.
bool TPrecificacaoPipeline::BercoElegivel(const TTarifaV2& t, const TConsPrecificacaoV2& c, int32_t embarque,
                                          int32_t desembarque) {
    Query q;
    q.SetConnection(Gravacao());
    q.SetSQL(
        "SELECT Seccionamento.Id FROM ViagemItem JOIN Viagem ON Viagem.Id = ViagemItem.Viagem_Id "
        "JOIN Horario ON Horario.Id = Viagem.Horario_Id "
        "JOIN ComplementoRota ON ComplementoRota.Id = ViagemItem.ComplementoRota_Id "
        "JOIN Seccionamento ON Seccionamento.Id = ComplementoRota.Seccionamento_Id "
        "JOIN ItinerarioLinhaRota ON ItinerarioLinhaRota.Linha_Id = Horario.Linha_Id "
        "JOIN LinhaKmTempo ON LinhaKmTempo.ItinerarioLinhaRota_Id = ItinerarioLinhaRota.Id "
        " AND LinhaKmTempo.ComplementoRota_Id = ViagemItem.ComplementoRota_Id AND LinhaKmTempo.Sentido IN (Horario.Sentido, IF(Horario.Sentido = 'Ida', '1', '2')) "
        "WHERE ViagemItem.Viagem_Id = :Viagem_Id ORDER BY LinhaKmTempo.KmPercurso");
    q.ParamByName("Viagem_Id").SetAsInteger(c.Viagem_Id);
    q.Open();
    const int32_t idEmbarque = FRegras.SeccionamentoId(t.Embarque_Codigo, false);
    const int32_t idDesembarque = FRegras.SeccionamentoId(t.Desembarque_Codigo, false);
    int a = 0, b = 0, pe = 0, pd = 0;
    // The rows come in order of distance along the route, so a row's index serves as the stop's
    // position and stretches can be compared as number ranges.
    for (int i = 0; !q.Eof(); q.Next(), ++i) {
        const int32_t id = q.Fields(0).AsInteger();
        if (id == embarque) a = i;
        if (id == desembarque) b = i;
        if (id == idEmbarque) pe = i;
        if (id == idDesembarque) pd = i;
        if (a > 0 && b > 0 && pe > 0 && pd > 0) break;
    }
    q.Close();
    // Stretches that only touch do not overlap. For a berth from position 2 to 5, a passenger from
    // 4 to 6 overlaps (2 < 6 and 4 < 5), while one from 5 to 8 does not (5 < 5 fails).
    if (a < b && a < pd && pe < b) return false;
    Query m;
    m.SetConnection(Gravacao());
    m.SetSQL("SELECT 1 FROM PrecificacaoAproveitamento WHERE Precificacao_Id = :Precificacao_Id AND Tipo = 'Mínimo'");
    m.ParamByName("Precificacao_Id").SetAsInteger(c.Precificacao_Id);
    m.Open();
    return !m.IsEmpty();
}

// The own rule's fare is a sum: the priced fare plus one occupancy amount plus one space amount.
// For example, 100.00 with 5.00 for the occupancy and 10.00 for the space gives 115.00.
Currency TPrecificacaoPipeline::PrecoProprio(TTarifaV2& t, const TConsPrecificacaoV2& c, bool forma2) {
    const int32_t pi = PoltronaInicial(c.Viagem_Id, c.TipoVeiculo_Id, forma2 ? 1 : 0);
    // Stays empty without a trip. The whole-map search below then finds no space type and keeps
    // PrecoEspacoNenhum.
    std::set<std::string> tipos;
    if (c.Viagem_Id != 0) {
        SeatTypeRoutine(c.Viagem_Id, t.Embarque_Codigo);
        Query q;
        q.SetConnection(Gravacao());
        q.SetSQL("SELECT Tipo FROM Proc_ConsPrecificacaoPoltronaTipo WHERE Poltrona >= :PoltronaInicialMapa GROUP BY Tipo");
        q.ParamByName("PoltronaInicialMapa").SetAsInteger(pi);
        q.Open();
        for (; !q.Eof(); q.Next()) tipos.insert(q.Fields(0).AsString());
    }

    const std::string ap = platform::LowerCase(t.TipoAproveitamento);
    // The amount for an empty or unrecognised occupancy type; the comparisons below ignore case.
    Currency ocupacao = c.PrecoApNenhum;
    if (ap == "mlaprovotimo") ocupacao = c.PrecoApOtimo;
    else if (ap == "mlaprovbom") ocupacao = c.PrecoApBom;
    else if (ap == "mlaprovmedio") ocupacao = c.PrecoApMedio;
    else if (ap == "mlaprovminimo") ocupacao = c.PrecoApMinimo;

    Currency espaco = c.PrecoEspacoNenhum;
    if (t.Poltrona != 0) {
        const std::string tipo = platform::LowerCase(
            FRegras.ConsPrecificacaoPoltronaTipo(c.Viagem_Id, t.Sessao.Seccionamento_Id, t.Poltrona));
        if (tipo == platform::LowerCase("Espaço panorâmico")) espaco = c.PrecoEspacoPanoramico;
        else if (tipo == platform::LowerCase("Espaço confort")) espaco = c.PrecoEspacoConfort;
        else if (tipo == platform::LowerCase("Espaço econômico")) espaco = c.PrecoEspacoEconomico;
        else if (tipo == platform::LowerCase("Espaço mulher")) espaco = c.PrecoEspacoMulher;
    } else {
        // The cheapest space the map has, when it is strictly the cheapest of the five.
        const std::vector<std::pair<std::string, Currency>> espacos = {
            {"Espaço panorâmico", c.PrecoEspacoPanoramico},
            {"Espaço confort", c.PrecoEspacoConfort},
            {"Espaço econômico", c.PrecoEspacoEconomico},
            {"Espaço mulher", c.PrecoEspacoMulher},
        };
        // A space must cost less than PrecoEspacoNenhum and than the other three, even those the
        // map lacks. With 20.00 for none and 15.00, 10.00, 12.00 and 18.00 for the four, a map
        // with the confort space gives 10.00, while one with only the econômico space stays at
        // 20.00. A tie for the lowest selects none.
        for (size_t i = 0; i < espacos.size(); ++i) {
            if (!tipos.count(espacos[i].first)) continue;
            bool menor = espacos[i].second < c.PrecoEspacoNenhum;
            for (size_t j = 0; j < espacos.size() && menor; ++j)
                if (j != i && !(espacos[i].second < espacos[j].second)) menor = false;
            // A zero amount is not taken even when it is the cheapest; PrecoEspacoNenhum then
            // stays. At most one space can be strictly the cheapest, so stopping at the first one
            // found loses nothing.
            if (menor && espacos[i].second != Currency()) espaco = espacos[i].second;
            if (menor) break;
        }
    }
    return c.TarifaPrecificada + ocupacao + espaco;
}

void TPrecificacaoPipeline::PercentuaisPoltrona(TTarifaV2& t, const TConsPrecificacaoV2& c) {
    TTarifaCalculadaV1& tc = t.TarifaCalculada;
    Query q;
    q.SetConnection(Gravacao());
    q.SetSQL(
        "SELECT   PrecificacaoPoltrona.Poltrona,   PrecificacaoPoltrona.Percentagem FROM VRK.PrecificacaoPoltrona WHERE "
        "PrecificacaoPoltrona.Ativo   AND PrecificacaoPoltrona.Precificacao_Id = :Precificacao_Id ORDER BY "
        "PrecificacaoPoltrona.Poltrona; ");
    q.ParamByName("Precificacao_Id").SetAsInteger(c.Precificacao_Id);
    q.Open();
    // A rule without active seat rows leaves the fare as the caller set it.
    if (q.IsEmpty()) return;
    // For a whole-map search only the seats of the deck being shown count. The list has one seat
    // per line, and each is trimmed so that it can match the key built from the seat number.
    std::set<std::string> deck;
    if (t.Poltrona == 0) {
        std::istringstream in(t.iAndar == 0 ? t.ListaPoltronasAndar1 : t.ListaPoltronasAndar2);
        for (std::string s; std::getline(in, s);) deck.insert(platform::Trim(s));
    }
    const Currency extras = Extras(t);
    // Starting from the fare without a seat percentage means a surcharge can never raise the
    // result: only a cheaper seat replaces it.
    Currency menor = t.TarifaPagar;
    for (; !q.Eof(); q.Next()) {
        const int32_t poltrona = q.Fields(0).AsInteger();
        const Currency pct = q.Fields(1).AsCurrency();
        const std::string ss = Chave(poltrona);
        if (t.Poltrona == 0 && !deck.count(ss)) continue;
        t.PoltronaPercentagem = pct;
        // The percentage carries its sign, so a negative one lowers the fare. The amount is
        // rounded to cents: 5 percent of 33.33 is 1.6665 and becomes 1.67.
        const Currency d = Currency::FromDouble(static_cast<double>(
            RoundTo(static_cast<long double>(tc.TarifaGravar.ToDouble()) * pct.ToDouble() / 100.0L, -2)));
        Acrescentar(t.ListaTarifaPoltrona, ss + "=" + Valor(t.TarifaPagar));
        // The entry pairs the seat with the fare before its percentage and, after the "&", the
        // percentage itself. TarifaPagar does not change inside the loop, so all the entries show
        // the same fare.
        Acrescentar(t.DescontoPoltrona, ss + "=" + Valor(t.TarifaPagar) + "&" + Valor(pct));
        Acrescentar(t.ListaAcrescimoDescontoPoltronaPrecificacao, ss + "=" + Valor(pct));
        if (t.Poltrona != 0) {
            if (poltrona == t.Poltrona) {
                tc.TarifaReal = t.Tarifa;
                tc.TarifaGravar += d;
                // The discount is measured from the base fare, not from the rule's fare. With
                // Tarifa 100.00, TarifaGravar 80.00 and minus 10 percent, the new TarifaGravar is
                // 72.00 and the discount 28.00.
                t.DescontoValor = t.Tarifa - tc.TarifaGravar;
                t.TarifaPromocional = tc.TarifaGravar;
            }
        } else {
            // With a fare of 80.00, extras of 10.00 and minus 10 percent, this seat costs 82.00,
            // which beats the starting 90.00. The percentage applies to the fare only, not to the
            // extras.
            const Currency p = tc.TarifaGravar + extras + d;
            if (p < menor) menor = p;
        }
    }
    if (t.Poltrona == 0) {
        t.eTarifaPromocional = true;
        // Set only after the loop, because the list entries above need the fare as it was before
        // the percentages.
        t.TarifaPagar = menor;
    }
}
