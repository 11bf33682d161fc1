// uSMHorariosLista: the schedule lists of the schedule module (see uSMHorarios.h): the
// list with fares, loyalty, PIX and cashback offers and the connections' total fares
// (priced by the fare pipeline), the third version priced by the fare and discount
// procedures with seat discounts, the shared category pricing of the list and of the
// second connection itinerary, and the per-call memory of what does not change between
// rows (uSMHorariosMemoria.h). Every value reaches the database bound; nothing is
// written. A failing list answers unassigned, as clients expect, and leaves its cause in
// the service log.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "base/uSeccionamento.h"
#include "base/uTipo_Horario.h"
#include "base/uTipo_Sessao.h"
#include "base/uTipo_Tarifa.h"
#include "host/uContextoChamada.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/ReadMemo.h"
#include "pricing/uPrecificacaoPipeline.h"
#include "schedules/KaHorario.h"
#include "schedules/uSMHorarios.h"
#include "schedules/uSMHorariosMemoria.h"
#include "schedules/uSMHorariosPacote.h"
#include "host/uDadosReferencia.h"

using horariospacote::TPacote;
using horariospacote::TRascunhos;
using horariospacote::PacoteListaHorarios;
using horariospacote::TFormaLista;
using horariosvalor::Arred;
using horariosvalor::Cur;
using horariosvalor::LD;
using platform::Currency;
using platform::FieldType;
using platform::TDateTime;
using platform::Variant;

// The first list takes one request object, the third version takes its values one by one. For the
// latter the names must follow the order of the method's parameters.
void TSMHorarios::PublishLista(platform::rpc::MethodTable<TSMHorarios>& t) {
    t.Publish("CarregarHorariosParam", &TSMHorarios::CarregarHorariosParam, {"vConsHorario"}).Reads();
    t.Publish("CarregarHorariosParam_v3", &TSMHorarios::CarregarHorariosParam_v3,
              {"Origem", "Destino", "Embarque", "Desembarque", "DataViagem", "Sessao_AgenciaCodigo",
               "Sessao_FuncionarioId", "Sessao_UsuarioId", "MostrarTarifa", "MostrarSomenteHorarioFretamento",
               "Linha_Codigo", "Horario_Sentido", "Horario_HoraSaida"}).Reads();
}

// ---- Money helpers ----

namespace horariosvalor {
// Raw holds the amount multiplied by Currency::Scale. Working in long double from here keeps
// products and percentages free of early rounding; Arred or Cur brings the result back.
long double LD(Currency c) { return static_cast<long double>(c.Raw()) / Currency::Scale; }
// Arred rounds to cents and Cur to four decimals: 10 divided by 3 becomes 3.33 with the first and
// 3.3333 with the second. Arred is used for amounts to pay, Cur for intermediate values and
// ratios.
Currency Arred(long double v) { return Currency::FromDouble(double(RoundDecimals(v, 2))); }
Currency Cur(long double v) { return Currency::FromDouble(double(RoundDecimals(v, 4))); }
}  // namespace horariosvalor

// ---- The call's memory ----

TSMHorarios::TMemoria& TSMHorarios::Memoria() {
    // Both list methods open a TMemoriaEscopo before they first ask for the memory. Code that runs
    // outside such a scope gets this exception instead of following a null pointer.
    if (!FMemoria) throw platform::Exception("Memória da chamada ausente.");
    return *FMemoria;
}

// The pattern of the look-ups below: search the map, otherwise ask and store. A false answer is
// stored like a true one. If the question throws, nothing is stored and the next caller asks
// again.
bool TSMHorarios::TMemoria::Parametro(const std::string& Nome) {
    auto it = parametros_.find(Nome);
    if (it != parametros_.end()) return it->second;
    const bool v = Modulo.Contexto().Parametros().AsBoolean(Nome);
    parametros_.emplace(Nome, v);
    return v;
}

bool TSMHorarios::TMemoria::Permissao(const std::string& Nome, int32_t Usuario_Id) {
    // The user is part of the key, so an answer given for one user cannot serve another.
    const auto chave = std::make_pair(Nome, Usuario_Id);
    auto it = permissoes_.find(chave);
    if (it != permissoes_.end()) return it->second;
    const bool v = Modulo.VerificarPermissao(Nome, Usuario_Id);
    permissoes_.emplace(chave, v);
    return v;
}

// Gives the PIX discount percentage for a day and an agency. The time of day is cut from the key,
// so rows that leave at different hours of one day share the answer.
Currency TSMHorarios::TMemoria::Pix(TDateTime Data, int32_t Seccionamento_Id) {
    const auto chave = std::make_pair(double(platform::DateOf(Data)), Seccionamento_Id);
    auto it = pix_.find(chave);
    if (it != pix_.end()) return it->second;
    auto p = Modulo.Contexto().CriarADQueryGravacao();
    p->SetSQL("CALL Proc_ConsFormaPagamento(:DataVenda, :Seccionamento_Id, :Sistema, :Operacao); ");
    p->ParamByName("DataVenda").SetAsDate(platform::DateOf(Data));
    p->ParamByName("Seccionamento_Id").SetAsInteger(Seccionamento_Id);
    p->ParamByName("Sistema").SetAsString("Velumar PDV");
    p->ParamByName("Operacao").SetAsString("Venda");
    // The procedure leaves its result in a table of its own name, and the query below reads it
    // from there. The call must come first, and both go through the write connection.
    p->ExecSQL();
    auto q = Modulo.Contexto().CriarADQueryGravacao();
    q->SetSQL("SELECT Valor FROM Proc_ConsFormaPagamento WHERE Forma = 'PIX'");
    q->Open();
    // Without a PIX row the percentage is zero, and Exibir then leaves the PIX price unwritten.
    const Currency v = q->IsEmpty() || q->Fields(0).IsNull() ? Currency() : q->Fields(0).AsCurrency();
    pix_.emplace(chave, v);
    return v;
}

// Tells whether sales on this day are priced by the travel date. Both pricing paths use the answer
// to choose between today and the travel day as the date of the fare.
bool TSMHorarios::TMemoria::VendaPorData(TDateTime Data) {
    const double chave = double(platform::DateOf(Data));
    auto it = vendaPorData_.find(chave);
    if (it != vendaPorData_.end()) return it->second;
    const bool v = Modulo.VendaPorDataViagemVigencia(Data);
    vendaPorData_.emplace(chave, v);
    return v;
}

// Copies the remembered class into Classe and returns true. On false the caller's object is left
// as it was, so its values must not be used then.
bool TSMHorarios::TMemoria::Classe(TDateTime Data, int32_t Linha_Id, const std::string& Origem,
                                   const std::string& Destino, TClasseTarifaria& Classe) {
    const auto chave = std::make_tuple(double(platform::DateOf(Data)), Linha_Id, Origem, Destino);
    auto it = classes_.find(chave);
    if (it == classes_.end()) {
        std::shared_ptr<TClasseTarifaria> c = std::make_shared<TClasseTarifaria>();
        // An empty optional is stored too. A stretch without a fare class is thereby remembered as
        // such and is not asked again for the next row.
        std::optional<TClasseTarifaria> v;
        if (Modulo.ConsultarClasseTarifaria(Data, Linha_Id, Origem, Destino, c) && c) v = *c;
        it = classes_.emplace(chave, v).first;
    }
    if (!it->second) return false;
    Classe = *it->second;
    return true;
}

// Returns the origin and destination of the longer stretch that a line's resource rule sets for
// the two stops, or nothing when there is none. Both outcomes are remembered. The callers swap the
// pair for departures in the other direction.
std::optional<std::pair<std::string, std::string>> TSMHorarios::TMemoria::Recurso(const std::string& Linha,
                                                                                  const std::string& Embarque,
                                                                                  const std::string& Desembarque) {
    const auto chave = std::make_tuple(Linha, Embarque, Desembarque);
    auto it = recursos_.find(chave);
    if (it != recursos_.end()) return it->second;
    auto q = Modulo.Contexto().CriarADQueryLeitura();
    q->SetSQL("CALL Proc_VerificarRecurso_DS(:Linha_Codigo, :Embarque_Codigo, :Desembarque_Codigo);");
    q->ParamByName("Linha_Codigo").SetAsString(Linha);
    q->ParamByName("Embarque_Codigo").SetAsString(Embarque);
    q->ParamByName("Desembarque_Codigo").SetAsString(Desembarque);
    q->Open();
    std::optional<std::pair<std::string, std::string>> v;
    // The first row decides; further rows of the procedure are not read.
    if (!q->IsEmpty()) v.emplace(q->FieldByName("Origem").AsString(), q->FieldByName("Destino").AsString());
    recursos_.emplace(chave, v);
    return v;
}

// Answers one schedule. CarregarMultiplas usually fills the same map beforehand, and a schedule it
// did not cover is asked on its own here.
bool TSMHorarios::TMemoria::Multiplas(int32_t Horario_Id) {
    auto it = multiplas_.find(Horario_Id);
    if (it != multiplas_.end()) return it->second;
    const bool v = Modulo.VerificarVendaMultiplasTarifas(Horario_Id);
    multiplas_.emplace(Horario_Id, v);
    return v;
}

// Loads the flag of many schedules in one statement, so that Multiplas finds its answers ready.
void TSMHorarios::TMemoria::CarregarMultiplas(const std::vector<const TKaHorario*>& Horarios) {
    std::vector<int32_t> ids;
    // Known ids and repeats are left out: a list holds many departures of one schedule, and each
    // id needs one placeholder.
    for (const TKaHorario* h : Horarios)
        if (!multiplas_.count(h->Id) && std::find(ids.begin(), ids.end(), h->Id) == ids.end()) ids.push_back(h->Id);
    if (ids.empty()) return;
    std::string lista;
    // Builds the placeholders of the IN list: three ids give ":h0, :h1, :h2". The values are bound
    // below under the same numbers.
    for (size_t i = 0; i < ids.size(); ++i) lista += (i ? ", :h" : ":h") + std::to_string(i);
    auto q = Modulo.Contexto().CriarADQueryLeitura();
    // The same answer as VerificarVendaMultiplasTarifas per schedule: any flag but 0.
    q->SetSQL("SELECT Id, IF(VendaMultiplasTarifas = 0, 0, 1) AS VendaMultiplasTarifas FROM Horario WHERE Id IN (" +
              lista + ")");
    for (size_t i = 0; i < ids.size(); ++i) q->ParamByName("h" + std::to_string(i)).SetAsInteger(ids[i]);
    q->Open();
    // The ids start at false and the rows found overwrite that, so a schedule missing from the
    // table counts as false and is not asked again. This stands after Open: if the query fails,
    // the map stays untouched and Multiplas still asks for itself.
    for (const int32_t id : ids) multiplas_[id] = false;
    // A NULL flag makes the comparison in the SQL NULL, which takes the IF's other branch and
    // comes back as 1.
    for (q->First(); !q->Eof(); q->Next())
        multiplas_[q->Fields(0).AsInteger()] = !q->Fields(1).IsNull() && q->Fields(1).AsInteger() == 1;
}

int32_t TSMHorarios::TMemoria::TipoVeiculo(const std::string& Categoria) {
    auto it = tipos_.find(Categoria);
    if (it != tipos_.end()) return it->second;
    const int32_t v = Modulo.TipoVeiculo_Id(Categoria);
    tipos_.emplace(Categoria, v);
    return v;
}

// A search prices its rows on a few stops, while the check of the pricing rules needs four ids per
// category of each departure. The memory turns those repeats into one query per stop code.
int32_t TSMHorarios::TMemoria::SeccionamentoId(const std::string& Codigo) {
    auto it = seccionamentos_.find(Codigo);
    if (it != seccionamentos_.end()) return it->second;
    const int32_t v = Modulo.BuscarSeccionamentoId(Codigo);
    seccionamentos_.emplace(Codigo, v);
    return v;
}

std::string TSMHorarios::TMemoria::UF(const std::string& Codigo) {
    auto it = ufs_.find(Codigo);
    if (it != ufs_.end()) return it->second;
    const std::string v = SiglaUFDoSeccionamento(*Modulo.Contexto().ConexaoMysqlLeitura(), Codigo);
    ufs_.emplace(Codigo, v);
    return v;
}

// Gives the category of one seat on a trip's seat map, or an empty text when the database has
// none. PrecificarCategoria compares it with the category being priced, and an empty text then
// simply does not match.
std::string TSMHorarios::TMemoria::CategoriaPoltrona(int32_t Viagem_Id, int32_t Poltrona) {
    const auto chave = std::make_pair(Viagem_Id, Poltrona);
    auto it = categorias_.find(chave);
    if (it != categorias_.end()) return it->second;
    auto q = Modulo.Contexto().CriarADQueryLeitura();
    q->SetSQL("SELECT Func_ViagemMapaPoltrona_CategoriaDaPoltrona(:Viagem_Id, :Poltrona)");
    q->ParamByName("Viagem_Id").SetAsInteger(Viagem_Id);
    q->ParamByName("Poltrona").SetAsInteger(Poltrona);
    q->Open();
    const std::string v = q->IsEmpty() || q->Fields(0).IsNull() ? std::string() : q->Fields(0).AsString();
    categorias_.emplace(chave, v);
    return v;
}

// The agency's local time is taken once per call. The rows of a list are thus judged against the
// loyalty rules at the same moment, even if building them takes a while.
TDateTime TSMHorarios::TMemoria::DataHoraSeccionamento(int32_t Seccionamento_Id) {
    auto it = horaLocal_.find(Seccionamento_Id);
    if (it != horaLocal_.end()) return it->second;
    const TDateTime v = dadosreferencia::DataHoraSeccionamento(*Modulo.Contexto().ConexaoMysqlGravacao(), Seccionamento_Id);
    horaLocal_.emplace(Seccionamento_Id, v);
    return v;
}

namespace {
// Day fractions that stand for the same time can differ in their last bits depending on how they
// were computed. Rounded to whole seconds they compare equal: 0.3125 gives 27000.
int64_t Segundos(TDateTime t) { return int64_t(std::llround(double(t) * 86400.0)); }

// The parameter a text built here names `index`-th, by name should the text change.
platform::Param& ParametroNaOrdem(platform::Query& q, size_t index, const std::string& nome) {
    // The position is a shortcut and the name is the check: if the parameter at that place has
    // another name, or the place does not exist, the search by name takes over.
    if (index < size_t(q.ParamCount()) && q.Params(int(index)).Name() == nome) return q.Params(int(index));
    return q.ParamByName(nome);
}
}  // namespace

// The key holds what the revenue query compares: line code, direction digit, departure day and
// departure time. Two entries with the same four values share one sum, even if they belong to
// different trips.
TSMHorarios::TMemoria::ChaveReceita TSMHorarios::TMemoria::Chave(const TKaHorario& h) {
    return {h.Linha ? h.Linha->Codigo : std::string(), EqualsIgnoreCase(h.Sentido(), "Ida") ? "1" : "2",
            double(Segundos(platform::DateOf(h.DataSaidaRef))), double(Segundos(platform::TimeOf(h.HoraSaidaRef)))};
}

// Reads kilometres and revenue for all entries in at most two statements, which Km and Receita
// then answer from. Calling it again asks only for what is still unknown.
void TSMHorarios::TMemoria::CarregarViagens(const std::vector<const TKaHorario*>& Horarios) {
    std::vector<int32_t> viagens;
    std::vector<const TKaHorario*> partidas;
    std::set<ChaveReceita> vistas;
    for (const TKaHorario* h : Horarios) {
        // Kilometres depend on the trip, revenue on the departure's key, so the two lists are
        // gathered apart and may differ in length.
        if (!kms_.count(h->Viagem_Id) &&
            std::find(viagens.begin(), viagens.end(), h->Viagem_Id) == viagens.end())
            viagens.push_back(h->Viagem_Id);
        const ChaveReceita k = Chave(*h);
        // Whatever is already remembered is skipped, and insert reports whether the key is new in
        // this round. Of several entries with one key, the first stands for all.
        if (!receitas_.count(k) && vistas.insert(k).second) partidas.push_back(h);
    }
    if (!viagens.empty()) {
        std::string lista;
        for (size_t i = 0; i < viagens.size(); ++i) lista += (i ? ", :v" : ":v") + std::to_string(i);
        auto q = Modulo.Contexto().CriarADQueryGravacao();
        // The trip ids become a derived table. Its first branch returns no row and is there to
        // name the column; each trip then adds " UNION ALL SELECT :v0", ":v1" and so on. The
        // kilometre function runs once per id.
        q->SetSQL("SELECT Viagem_Id, Func_ViagemKmTotal(Viagem_Id) AS KmTotal FROM (SELECT " +
                  std::string() + "NULL AS Viagem_Id FROM DUAL WHERE FALSE" + [&] {
                      std::string u;
                      for (size_t i = 0; i < viagens.size(); ++i) u += " UNION ALL SELECT :v" + std::to_string(i);
                      return u;
                  }() + ") AS V");
        // The parameters in the order the text names them: looked up by name, each of
        // hundreds would be compared with those before it.
        for (size_t i = 0; i < viagens.size(); ++i) ParametroNaOrdem(*q, i, "v" + std::to_string(i)).SetAsInteger(viagens[i]);
        q->Open();
        // Zero is the starting value, so a trip that returns no row is remembered as zero. Set
        // after Open, it cannot hide a failed query from Km.
        for (const int32_t v : viagens) kms_[v] = Currency();
        for (q->First(); !q->Eof(); q->Next())
            kms_[q->Fields(0).AsInteger()] =
                Currency::FromDouble(q->Fields(1).IsNull() ? 0.0 : q->Fields(1).AsFloat());
    }
    if (!partidas.empty()) {
        std::string tuplas;
        // Each departure adds one tuple, such as "(:l0, :s0, :d0, :h0)", compared as a whole with
        // the four ticket columns. Four separate IN lists would also let through mixtures of
        // different departures.
        for (size_t i = 0; i < partidas.size(); ++i) {
            const std::string n = std::to_string(i);
            tuplas += std::string(i ? ", " : "") + "(:l" + n + ", :s" + n + ", :d" + n + ", :h" + n + ")";
        }
        auto q = Modulo.Contexto().CriarADQueryGravacao();
        // This is the sum of BuscarReceitaViagem, grouped by departure. Components, ticket types
        // and status must stay the same in both statements.
        q->SetSQL(
            "SELECT Passagem.CodLin, Passagem.Sentido, Passagem.Saida, Passagem.HorInic, "
            "SUM(IFNULL(Passagem.Tarifa, 0) + IFNULL(MSGPA50Complemento.IntermediacaoValor, 0) + "
            "IFNULL(MSGPA50Complemento.TaxaServicoValor, 0) + IFNULL(Passagem.Seguro, 0) + "
            "IFNULL(Passagem.Pedagio, 0) + IFNULL(Passagem.Balsa, 0) + IFNULL(Passagem.TaxaEmb, 0) - "
            "IFNULL((SELECT SUM(IFNULL(DescontoItem.ValorDesconto, 0)) FROM DaRod.DescontoItem "
            "WHERE DescontoItem.Empresa = Passagem.Codigo AND DescontoItem.Modelo = TRIM(Passagem.Modelo) "
            "AND DescontoItem.Serie = TRIM(Passagem.Serie) AND DescontoItem.Bilhete = Passagem.Bilhete), 0)) "
            "AS Receita "
            "FROM DaRod.MSGPA50 Passagem "
            "LEFT JOIN DaROD.MSGPA50Complemento ON MSGPA50Complemento.MSGPA50_Id = Passagem.Id "
            "WHERE (Passagem.CodLin, Passagem.Sentido, Passagem.Saida, Passagem.HorInic) IN (" +
            tuplas +
            ") AND Passagem.TipoBilh NOT IN ('13', '24', '25') AND Passagem.Poltrona IS NOT NULL "
            "AND Passagem.SitBilh = 'N' "
            "GROUP BY Passagem.CodLin, Passagem.Sentido, Passagem.Saida, Passagem.HorInic");
        // A tuple takes four places in the text, so departure i starts at 4 * i: departure 2 owns
        // the places 8 to 11. The order line, direction, day, time has to follow the tuple built
        // above.
        for (size_t i = 0; i < partidas.size(); ++i) {
            const std::string n = std::to_string(i);
            const TKaHorario& h = *partidas[i];
            ParametroNaOrdem(*q, 4 * i, "l" + n).SetAsString(h.Linha ? h.Linha->Codigo : std::string());
            ParametroNaOrdem(*q, 4 * i + 1, "s" + n).SetAsString(EqualsIgnoreCase(h.Sentido(), "Ida") ? "1" : "2");
            ParametroNaOrdem(*q, 4 * i + 2, "d" + n).SetAsDate(platform::DateOf(h.DataSaidaRef));
            ParametroNaOrdem(*q, 4 * i + 3, "h" + n).SetAsTime(platform::TimeOf(h.HoraSaidaRef));
        }
        q->Open();
        // A departure without tickets has no group and so no row. Zero is entered for it here,
        // which keeps Receita from asking for it again.
        for (const TKaHorario* h : partidas) receitas_[Chave(*h)] = Currency();
        for (q->First(); !q->Eof(); q->Next()) {
            // The database compares line codes ignoring letter case: so does the lookup.
            const std::string linha = q->Fields(0).AsString();
            const std::string sentido = q->Fields(1).AsString();
            // Day and time from the database go through the same rounding as the keys; without it
            // an equal time could miss its entry by a fraction.
            const double dia = double(Segundos(platform::DateOf(q->Fields(2).AsDateTime())));
            const double hora = double(Segundos(platform::TimeOf(q->Fields(3).AsDateTime())));
            const Currency r = q->Fields(4).IsNull() ? Currency() : q->Fields(4).AsCurrency();
            // The loop does not stop at the first match: entries whose line codes differ only in
            // letter case have separate keys, and each must receive the sum.
            for (const TKaHorario* h : partidas) {
                const ChaveReceita k = Chave(*h);
                if (EqualsIgnoreCase(std::get<0>(k), linha) && std::get<1>(k) == sentido && std::get<2>(k) == dia &&
                    std::get<3>(k) == hora)
                    receitas_[k] = r;
            }
        }
    }
}

// Answers from the preloaded sums; a departure that was not loaded is asked with the single query
// and then remembered. A failed preload therefore costs time, not the value.
Currency TSMHorarios::TMemoria::Receita(const TKaHorario& h) {
    auto it = receitas_.find(Chave(h));
    if (it != receitas_.end()) return it->second;
    const Currency v = Modulo.BuscarReceitaViagem(h);
    receitas_.emplace(Chave(h), v);
    return v;
}

Currency TSMHorarios::TMemoria::Km(const TKaHorario& h) {
    auto it = kms_.find(h.Viagem_Id);
    if (it != kms_.end()) return it->second;
    const Currency v = Modulo.BuscarKmTotalViagem(h);
    kms_.emplace(h.Viagem_Id, v);
    return v;
}

namespace {
// Binds the restriction call without running it. CarregarRestricoes and Restrita both build it
// here, so the values of a row's question equal those of the question sent ahead, and the prepared
// answer can be found by them.
std::unique_ptr<platform::Query> ChamadaRestricao(TContextoChamada& ctx, const TSMHorarios::TMemoria::TTrechoViagem& t) {
    auto c = ctx.CriarADQueryGravacao();
    c->SetSQL(
        "CALL Proc_VerificarViagemRestricaoVenda(:Viagem_Id, :Origem,   :Destino, :Embarque, "
        ":Desembarque, :Poltrona, :Tipo, :TipoRestricao);");
    c->ParamByName("Viagem_Id").SetAsInteger(t.Viagem_Id);
    c->ParamByName("Origem").SetAsString(t.Origem);
    c->ParamByName("Destino").SetAsString(t.Destino);
    c->ParamByName("Embarque").SetAsString(t.Embarque);
    c->ParamByName("Desembarque").SetAsString(t.Desembarque);
    // No seat is named: the question is about the trip and its stretch. The parameter is cleared
    // with a type so that a NULL of a known type is sent.
    c->ParamByName("Poltrona").Clear(FieldType::String);
    c->ParamByName("Tipo").SetAsString("Agência");
    c->ParamByName("TipoRestricao").SetAsString("Ambos");
    return c;
}
}  // namespace

// Collects one bound call per stretch and runs them as one list. A second call replaces the
// previous answers, so the stretches of a request should be passed together.
void TSMHorarios::TMemoria::CarregarRestricoes(const std::vector<TTrechoViagem>& Trechos) {
    if (Trechos.empty()) return;
    restricoes_ = std::make_unique<TRotinaEmLista>(Modulo.Contexto().ConexaoMysqlGravacao(),
                                                   "Proc_VerificarViagemRestricaoVenda_Lista");
    for (const TTrechoViagem& t : Trechos) restricoes_->Anexar(*ChamadaRestricao(Modulo.Contexto(), t));
    restricoes_->Executar();
}

// A sale is restricted when the procedure returns a message. No answer, or an answer with an empty
// message, means it is not.
bool TSMHorarios::TMemoria::Restrita(const TTrechoViagem& Trecho) {
    auto c = ChamadaRestricao(Modulo.Contexto(), Trecho);
    // Answers sent for ahead are tried first. If the list was not loaded, or holds no call with
    // these values, control falls through and the procedure is run for this one stretch.
    if (restricoes_)
        if (const auto k = restricoes_->Chave(*c))
            return restricoes_->Respostas(*k) > 0 &&
                   !restricoes_->Resposta(*k, 0).FieldByName("Mensagem").AsString().empty();
    c->ExecSQL();
    auto q = Modulo.Contexto().CriarADQueryGravacao();
    // The third version names this very text in its ReadInRounds call. If the wording changes
    // here, it must change there as well.
    q->SetSQL("SELECT BloquearAproveitamento, Mensagem FROM Proc_VerificarViagemRestricaoVenda");
    q->Open();
    return !q->IsEmpty() && !q->FieldByName("Mensagem").AsString().empty();
}

void TSMHorarios::TMemoria::CarregarDescontosPoltrona(const std::vector<std::unique_ptr<platform::Query>>& Chamadas) {
    if (Chamadas.empty()) return;
    descontosPoltrona_ =
        std::make_unique<TRotinaEmLista>(Modulo.Contexto().ConexaoMysqlGravacao(), "Proc_ConsDescontoPoltrona_Lista");
    // The per-row statement passes its last argument (ExclusivoWEB) as the literal 0.
    for (const auto& c : Chamadas) descontosPoltrona_->Anexar(*c, {Variant(int64_t(0))});
    descontosPoltrona_->Executar();
}

// Returns pairs of seat and discount percentage in the order the procedure gave them; an empty
// list means no seat is discounted. Chamada arrives bound but not run. Its values serve as the key
// into the prepared answers, and it is executed only when they hold nothing for it.
std::vector<std::pair<std::string, Currency>> TSMHorarios::TMemoria::DescontosPoltrona(platform::Query& Chamada) {
    std::vector<std::pair<std::string, Currency>> r;
    if (descontosPoltrona_)
        if (const auto k = descontosPoltrona_->Chave(Chamada)) {
            for (size_t i = 0; i < descontosPoltrona_->Respostas(*k); ++i) {
                const platform::Query& q = descontosPoltrona_->Resposta(*k, i);
                r.emplace_back(q.FieldByName("Desconto_Poltrona").AsString(),
                               q.FieldByName("Desconto_Percentagem").AsCurrency());
            }
            return r;
        }
    // The call leaves its rows in the table that the next statement reads, so nothing else may
    // refill that table in between. The text of that SELECT also stands in both ReadInRounds
    // calls.
    Chamada.ExecSQL();
    auto q = Modulo.Contexto().CriarADQueryGravacao();
    q->SetSQL("SELECT * FROM Proc_ConsDescontoPoltrona");
    q->Open();
    for (q->First(); !q->Eof(); q->Next())
        r.emplace_back(q->FieldByName("Desconto_Poltrona").AsString(),
                       q->FieldByName("Desconto_Percentagem").AsCurrency());
    return r;
}

// ---- Shared category pricing of the list and of the second connection itinerary ----

namespace horariospreco {

constexpr const char* kErroPipeline = "Erro ao buscar tarifa desconto precificação: ";

namespace {
// F is reused from one category to the next. Clearing the parts of the fare keeps an unpriced
// category from showing the amounts of the one before.
void ZerarComponentes(TTarifaV1& F) {
    F.TarifaPrecificada = F.TarifaCalc = F.Tarifa = F.Seguro = F.TaxaEmbarque = F.Adicional = F.Pedagio =
        F.Balsa = Currency();
}
// Adds a value to the text already in the row's column. With ";" as separator, "A=80,00" followed
// by "B=120,00" becomes "A=80,00;B=120,00".
void Juntar(TPacote& p, const char* coluna, const std::string& separador, const std::string& valor) {
    p.Set(coluna, AppendSeparated(p.Texto(coluna), separador, valor));
}
}  // namespace

// Prices one category and writes it into the current row of p. Columns written with Set hold the
// latest category's value, those written with Juntar gather the categories in order. The caller
// receives the price to show and the loyalty discount, which Exibir turns into texts. F is the
// pipeline's record and is shared by the categories of an entry, so the request fields are set
// again on each call.
TPreco PrecificarCategoria(TContextoChamada& ctx, TSMHorarios::TMemoria& mem, TPacote& p, TTarifaV1& F, const TEntradaPreco& e,
                           const std::string& c, int posicao, int andar) {
    F.Sessao = *e.Sessao;
    F.Linha_Codigo = e.Linha_Codigo;
    F.Origem_Codigo = e.Origem;
    F.Destino_Codigo = e.Destino;
    F.Embarque_Codigo = e.Embarque;
    F.Desembarque_Codigo = e.Desembarque;
    F.Categoria_Codigo = c;
    F.DataViagem = e.DataViagem;
    // The operation date starts as today. If sales go by the travel date, it becomes the travel
    // day: bought on the 10th for the 25th, the fare of the 25th applies. The sale date stays
    // today in both cases.
    F.DataVenda = platform::Today();
    F.DataOperacao = platform::Today();
    if (double(e.DataTarifa) != 0 && mem.VendaPorData(e.DataTarifa)) F.DataOperacao = platform::DateOf(e.DataTarifa);
    F.BuscarLinhaEstadual = true;
    F.BuscarTarifaAdicional = false;
    F.Agencia_Id = e.Sessao->Seccionamento_Id;
    F.Linha_Id = e.Linha_Id;
    F.Horario_Id = e.Horario_Id;
    F.Horario_Sentido = e.Sentido;
    F.Viagem_Id = e.Viagem_Id;
    F.DataSaida = e.Partida;
    F.HoraSaida = platform::TimeOf(e.Partida);
    F.eMostrarMsgErro = false;
    F.ListaPoltronasAndar1 = e.Andar1;
    F.ListaPoltronasAndar2 = e.Andar2;
    F.iAndar = andar;
    // The connection flag is written only when the caller asks for it; otherwise F keeps the value
    // it already has.
    if (e.DefinirDescontoConexao) F.eDescontoConexao = e.DescontoConexao;

    TPrecificacaoPipeline precificacao(*ctx.ConexaoMysqlGravacao(), *ctx.ConexaoMysqlLeitura());
    try {
        // A pipeline that answers false filled nothing: its category shows no fare rather
        // than the previous category's.
        if (!precificacao.BuscarTarifaDescontoV1(F, true)) throw platform::Exception(kErroPipeline + F.MsgErro);
        // A first run without a positive fare is followed by a second one with both pricing flags
        // down and the other argument. A false answer from either run ends in the handler below
        // that clears the fare.
        if (F.Tarifa.Raw() <= 0) {
            F.ePrecificacaoZozidIdoz = false;
            F.ePrecificacao = false;
            if (!precificacao.BuscarTarifaDescontoV1(F, false))
                throw platform::Exception(kErroPipeline + F.MsgErro);
        }
    } catch (const platform::EAbort&) {
        // A later stage failed after the base fare: the fare keeps what it holds.
    } catch (const std::exception& ex) {
        // The base fare itself failed (the pipeline raises its component's refusal, or
        // answered false): nothing was filled, so the category shows no fare rather than
        // the previous category's.
        (void)ex;
        // The parts are cleared before the columns are written, so the row below gets zeros and
        // the list goes on with its next category. One category's failure does not take the
        // departure out of the list.
        ZerarComponentes(F);
        // Nor what the previous category's pricing left to pay.
        F.TarifaPagar = F.TarifaMaiorPreco = F.TarifaMenorPreco = F.TarifaPromocional = Currency();
        // A leftover seat number would send the price choice below into the branches for a
        // cheapest seat, although this category has none.
        F.MenorPoltrona = 0;
    }

    // The base is the fare with its additions and before any comparison of seat prices: 100 plus 2
    // insurance, 5 boarding fee, 0 ferry and 3 toll gives 110.
    p.Set("TarifaBase", F.Tarifa + F.Seguro + F.TaxaEmbarque + F.Balsa + F.Pedagio);
    p.Set("TarifaMax", F.TarifaMaiorPreco);
    // The first category sets the flag to 0 or 1; the second may raise it to 1 but not lower it,
    // and later ones leave it alone. The validity text is prefixed with the category so that the
    // client can tell the messages apart.
    if (posicao == 0 || (posicao == 1 && F.eTarifaPromocional)) {
        if (posicao == 0) p.Set("TarifaPromocional", F.eTarifaPromocional ? 1 : 0);
        else p.Set("TarifaPromocional", 1);
        const std::string msg = platform::Trim(F.TarifaPromocionalMsgVigencia);
        if (!msg.empty()) Juntar(p, "TarifaPromocionalMsgVigencia", ";", c + "=" + F.TarifaPromocionalMsgVigencia);
    }
    // Blank values are skipped here, so these lists have no entry for a category that brought
    // nothing.
    auto juntarSe = [&](const char* coluna, const std::string& v) {
        if (!platform::Trim(v).empty()) Juntar(p, coluna, ";", v);
    };
    juntarSe("ListaDescontoPoltrona", F.DescontoPoltrona);
    juntarSe("ListaTarifaPoltrona", F.ListaTarifaPoltrona);
    juntarSe("ListaAcrescimoDescontoPoltronaPrecificacao", F.ListaAcrescimoDescontoPoltronaPrecificacao);
    juntarSe("ListaPoltrona", F.ListaPoltrona);
    const TTarifaCalculadaV1& k = F.TarifaCalculada;
    // These columns have room for one category and end up with the last one priced. The lists
    // further down keep the values of all priced categories.
    p.Set("PrecoApOtimo", k.PrecoApOtimo);
    p.Set("PrecoApBom", k.PrecoApBom);
    p.Set("PrecoApMedio", k.PrecoApMedio);
    p.Set("PrecoApMinimo", k.PrecoApMinimo);
    p.Set("PrecoApNenhum", k.PrecoApNenhum);
    p.Set("PrecoEspacoPanoramico", k.PrecoEspacoPanoramico);
    p.Set("PrecoEspacoConfort", k.PrecoEspacoConfort);
    p.Set("PrecoEspacoEconomico", k.PrecoEspacoEconomico);
    p.Set("PrecoEspacoMulher", k.PrecoEspacoMulher);
    p.Set("PrecoEspacoNenhum", k.PrecoEspacoNenhum);
    p.Set("Precificacao_Id", F.Precificacao_Id);
    // The rule id is stored with its category, for example "A=7", because different categories may
    // be priced by different rules. An id of zero means no rule and adds nothing.
    if (F.Precificacao_Id != 0) Juntar(p, "ListaIdPrecificacao", ";", c + "=" + std::to_string(F.Precificacao_Id));
    Juntar(p, "ListaPrecoEspacoNenhum", ";", F.ListaPrecoEspacoNenhum);
    Juntar(p, "ListaPrecoEspacoPanoramico", ";", F.ListaPrecoEspacoPanoramico);
    Juntar(p, "ListaPrecoEspacoConfort", ";", F.ListaPrecoEspacoConfort);
    Juntar(p, "ListaPrecoEspacoEconomico", ";", F.ListaPrecoEspacoEconomico);
    Juntar(p, "ListaPrecoEspacoMulher", ";", F.ListaPrecoEspacoMulher);
    Juntar(p, "ListaPrecoApOtimo", ";", F.ListaPrecoApOtimo);
    Juntar(p, "ListaPrecoApBom", ";", F.ListaPrecoApBom);
    Juntar(p, "ListaPrecoApMedio", ";", F.ListaPrecoApMedio);
    Juntar(p, "ListaPrecoApMinimo", ";", F.ListaPrecoApMinimo);
    Juntar(p, "ListaPrecoApNenhum", ";", F.ListaPrecoApNenhum);
    Juntar(p, "ListaTarifaPrecificada", ";", F.ListaTarifaPrecificada);

    const Currency pagar = F.TarifaPagar;
    const Currency precificada = F.TarifaPrecificada;
    const Currency adicionais = F.TaxaEmbarque + F.Seguro + F.Pedagio + F.Balsa;
    // The additions are listed per category, while the single column below is written only while
    // it is still null and so keeps those of the first category.
    Juntar(p, "ListaAdicionaisCategoria", ";", c + "=" + FormatMoney(LD(adicionais)));
    if (p.Nulo("Adicionais")) p.Set("Adicionais", adicionais);
    Juntar(p, "ListaTarifaCategoria", ";", c + "=" + FormatMoney(LD(pagar)));

    Currency exibida;
    // The price to show is chosen in three steps: this special pricing first, then a fare set by a
    // pricing rule, then the seat prices. The first two show TarifaPagar.
    if (F.ePrecificacaoZozidIdoz) {
        // The marker is looked for first, because a row with several categories comes through here
        // more than once and should carry it a single time.
        if (p.Texto("Descricao").find("*ZozidIdoz*") == std::string::npos)
            p.Set("Descricao", p.Texto("Descricao") + " | *ZozidIdoz* ");
        p.Set("ListaPrecificacaoZozidIdoz", F.ListaPoltrona);
        p.Set("Tarifa", pagar);
        p.Set("TarifaPrecificada", F.TarifaPrecificada);
        exibida = pagar;
    } else if (precificada.Raw() != 0) {
        p.Set("TarifaPrecificada", precificada);
        p.Set("Tarifa", pagar);
        exibida = pagar;
        Juntar(p, "ListaTarifaPrecificadaPorCategoria", ";", c + "=" + FormatMoney(LD(precificada)));
    } else {
        // Without a cheapest seat, the lowest price is shown if there is one, otherwise the amount
        // to pay.
        if (F.MenorPoltrona < 1) {
            exibida = F.TarifaMenorPreco.Raw() != 0 ? F.TarifaMenorPreco : pagar;
        } else if (EqualsIgnoreCase(mem.CategoriaPoltrona(e.Viagem_Id, F.MenorPoltrona), c)) {
            exibida = F.TarifaMenorPreco;
        } else {
            // The seat belongs to another category: the promotional fare, or the lowest price when
            // there is none, is taken and the additions are added to it. 90 with additions of 10
            // shows 100.
            exibida = (F.TarifaPromocional.Raw() != 0 ? F.TarifaPromocional : F.TarifaMenorPreco) + F.TaxaEmbarque +
                      F.Seguro + F.Balsa + F.Pedagio;
        }
        p.Set("Tarifa", exibida);
        // No pricing rule applied, so the column is set to zero instead of keeping the amount of a
        // category priced before.
        p.Set("TarifaPrecificada", Currency());
    }
    TPreco r;
    r.Exibida = exibida;
    // The row's loyalty columns must already be filled, which Linha does before it prices. A null
    // percentage counts as zero and gives no discount.
    const Currency fid = p.Nulo("Fidelidade_Percentual") ? Currency() : p.Get("Fidelidade_Percentual").AsCurrency();
    // The discount applies to the fare without the additions: 110 shown, 10 of it additions, at 5
    // percent gives 5.00.
    if (fid.Raw() > 0) r.DescontoFidelidade = Cur(LD(exibida - adicionais) * LD(fid) / 100);
    return r;
}

// Writes the price texts of one category. With estender set, the text is added to what the column
// holds, so two categories read "110,00 | 150,00"; without it the column is written afresh.
void Exibir(TPacote& p, const TPreco& r, Currency pixPercentual, bool estender) {
    auto texto = [&](const char* coluna, const std::string& v) {
        p.Set(coluna, estender && !p.Texto(coluna).empty() ? p.Texto(coluna) + " | " + v : v);
    };
    // The PIX discount goes to the even cent at a half, as payments round.
    const Currency pix = RoundTo(Cur(LD(pixPercentual) * LD(r.Exibida) / 100), -2);
    texto("TarifaVisualizar", FormatMoney(LD(r.Exibida)));
    // The loyalty texts appear only on rows with an active rule; on other rows the columns stay as
    // they are.
    if (!p.Nulo("Fidelidade_Ativo") && p.Get("Fidelidade_Ativo").AsBoolean()) {
        const Currency comFidelidade = r.Exibida - r.DescontoFidelidade;
        texto("Fidelidade_TarifaVisualizar", FormatMoney(LD(comFidelidade)));
        // The PIX percentage is taken from the price that remains after the loyalty discount: 105
        // at 5 percent gives 99.75.
        texto("DescontoForma_FidelidadeComPix",
              FormatMoney(LD(comFidelidade) * (1 - LD(pixPercentual) / 100)));
    }
    // Shown only when the rounded discount is above zero. 5 percent of 110.50 is 5.525, which goes
    // to 5.52, so the text reads 104,98.
    if (pix.Raw() > 0) texto("DescontoForma_Pix", FormatMoney(LD(r.Exibida - pix)));
}

}  // namespace horariospreco

// ---- Packet of the list ----

namespace {

// Serves both as the maker of the probes' scratch packets and for the final list. Both then have
// the same columns, which lets Montar move a probed row straight into the list.
TPacote PacoteLista() { return PacoteListaHorarios(TFormaLista::Lista); }

}  // namespace

namespace horarioslinha {

// A list of two-digit seat numbers as one text, each followed by CR LF.
namespace {
// A list that was not loaded gives the same empty text as an empty one. Otherwise each number ends
// in CR LF, the last one included: "01\r\n02\r\n".
std::string Ident(const std::unique_ptr<std::vector<std::string>>& lista) {
    std::string s;
    if (lista)
        for (const std::string& n : *lista) s += n + "\r\n";
    return s;
}
}  // namespace

// Splits at commas and does not trim: "A,B" gives two items, an empty text none, and "A," gives
// "A" and an empty item. The callers count the items to decide whether a bus sells several
// categories.
std::vector<std::string> Categorias(const std::string& lista) {
    std::vector<std::string> r;
    if (lista.empty()) return r;
    size_t i = 0;
    while (true) {
        const size_t j = lista.find(',', i);
        r.push_back(lista.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos) break;
        i = j + 1;
    }
    return r;
}

// A date is a whole number of days and a time a fraction of one, so their sum is the moment: day
// 45000 plus 0.25 is six o'clock that morning.
TDateTime Mais(TDateTime a, TDateTime b) { return TDateTime(double(a) + double(b)); }

// The entry's own columns, shared by the list and the second connection itinerary.
void ColunasDaEntrada(TPacote& p, const TKaHorario& h, TDateTime dataViagem) {
    p.Set("Horario_Id", h.Id);
    p.Set("Viagem_Id", h.Viagem_Id);
    p.Set("Conexao_Id", h.Conexao_Id);
    // The moments are joined from separate day and time fields. The day of departure, the day at
    // the start of the route and the day asked for can differ, so each column uses its own pair.
    p.Set("DataHoraSaida", Mais(h.DataSaidaRef, h.HoraSaidaRef));
    p.Set("DataHoraInicial", Mais(h.DataSaidaInicial, h.HoraSaidaInicial));
    p.Set("DataHoraViagem", Mais(dataViagem, h.HoraViagem));
    p.Set("Tipo", h.Tipo);
    // From here on the entry's line, company and vehicle type are read through their pointers
    // without a test, so an entry must come with the three of them loaded.
    p.Set("Linha_Id", h.Linha->Id);
    p.Set("Linha_Codigo", h.Linha->Codigo);
    p.Set("Linha_Descricao", h.Linha->Descricao);
    p.Set("Linha_Prefixo", h.Linha->Prefixo);
    p.Set("Descricao", h.Descricao);
    p.Set("Sentido", h.Sentido());
    p.Set("Empresa_Codigo", h.Empresa->Codigo);
    p.Set("Empresa_Nome", h.Empresa->Nome);
    p.Set("CategoriaSAT_Lista", h.TipoVeiculo->CategoriaSAT_Lista);
    p.SetSeHouver("Categoria_DescricaoReduzida_Lista", h.TipoVeiculo->Categoria_DescricaoReduzida_Lista);
    p.Set("Categoria_Codigo", h.TipoVeiculo->CategoriaSAT);
    p.Set("Categoria_Descricao", h.TipoVeiculo->DescricaoReduzida);
    p.SetSeHouver("Categoria_DescricaoReduzida", h.TipoVeiculo->Categoria_DescricaoReduzida);
    p.Set("DataHoraChegada", Mais(h.DataChegada, h.HoraChegada));
    p.Set("TempoViagem", h.TempoViagem);
    p.Set("TipoVeiculo_Id", h.TipoVeiculo->Id);
    p.Set("Viagem_Situacao", h.Viagem_Situacao);
    p.Set("Viagem_TipoBloqueio", h.Viagem_TipoBloqueio);
    p.Set("Viagem_Restricao", h.Viagem_Restrita);
    p.Set("Horario_Paralisado", h.Horario_Paralisado);
    p.Set("DataViagem", dataViagem);
    p.Set("HoraViagem", h.HoraViagem);
    p.Set("DataChegada", h.DataChegada);
    p.Set("HoraChegada", h.HoraChegada);
    p.Set("DataSaidaRef", h.DataSaidaRef);
    p.Set("HoraSaidaRef", h.HoraSaidaRef);
    p.Set("DataSaidaInicial", h.DataSaidaInicial);
    p.Set("HoraSaidaInicial", h.HoraSaidaInicial);
    p.Set("Linha_Recurso", h.Linha->Recurso);
    p.Set("Linha_Tipo", h.Linha_Tipo);
    p.Set("TipoVeiculo_DescEmpresa", h.TipoVeiculo->DescricaoEmpresa);
}

// Each kind of special seat gets a count and, in a second column, the seat numbers as text. The
// counts are looked up by these literal names, so their spelling and accents matter; the
// promotional kind has a count method of its own.
void PoltronasEspeciaisDaEntrada(TPacote& p, const TKaHorario& h) {
    p.Set("PoltronaEspecialJovem", h.BuscarQuantidade("Jovem"));
    p.Set("PoltronaEspecialIdoso", h.BuscarQuantidade("Idoso"));
    p.Set("PoltronaEspecialIdosoParcial", h.BuscarQuantidade("Idoso parcial"));
    p.Set("PoltronaEspecialDeficiente", h.BuscarQuantidade("Deficiente"));
    p.Set("PoltronaEspecialAcaoPromo", h.BuscarQuantidadeAcaoPromo("Ação promocional"));
    p.Set("PoltronaEspecialEspacoMulher", h.BuscarQuantidade("Espaço mulher"));
    p.Set("PoltronaEspecialJovemIdent", Ident(h.PoltronaEspecialJovem));
    p.Set("PoltronaEspecialIdosoIdent", Ident(h.PoltronaEspecialIdoso));
    p.Set("PoltronaEspecialIdosoParcialIdent", Ident(h.PoltronaEspecialIdosoParcial));
    p.Set("PoltronaEspecialDeficienteIdent", Ident(h.PoltronaEspecialDeficiente));
    p.Set("PoltronaEspecialAcaoPromoIdent", Ident(h.PoltronaEspecialAcaoPromocional));
    p.Set("PoltronaEspecialEspacoMulherIdent", Ident(h.PoltronaEspecialEspacoMulher));
    p.SetSeHouver("Horario_OperacaoSimultanea", h.Horario_OperacaoSimultanea);
}

// The columns are written even when cashback is off, with neutral values. Clients so find the same
// columns filled in every row, and an offer found by the search does not show through.
void CashBack(TPacote& p, const TKaHorario& h, bool habilitado) {
    p.Set("CashBack_Ativo", habilitado ? h.CashBack_Ativo : false);
    p.Set("CashBack_Id", habilitado ? h.CashBack_Id : 0);
    p.Set("CashBack_Tipo", habilitado ? h.CashBack_Tipo : std::string());
    p.Set("CashBack_Descricao", habilitado ? h.CashBack_Descricao : std::string());
    p.Set("CashBack_Valor", habilitado ? h.CashBack_Valor : Currency());
    p.Set("CashBack_VendaEmAberto", habilitado ? h.CashBack_VendaEmAberto : false);
}

// Writes the fare class of the stretch. When there is none, the id is zero and the percentages are
// zero, so a reader can test the id.
void Classe(TPacote& p, TSMHorarios::TMemoria& mem, TDateTime data, int32_t linha, const std::string& origem,
            const std::string& destino) {
    TClasseTarifaria c;
    const bool tem = mem.Classe(data, linha, origem, destino, c);
    p.Set("ClasseTarifaria_Id", tem ? c.Id : 0);
    p.Set("ClasseTarifaria_Descricao", tem ? c.Descricao : std::string());
    p.Set("ClasseTarifaria_PercentualLight", tem ? c.PercentualLight : Currency());
    p.Set("ClasseTarifaria_PercentualStandard", tem ? c.PercentualStandard : Currency());
    p.Set("ClasseTarifaria_PercentualPremium", tem ? c.PercentualPremium : Currency());
}

// Looks up the loyalty rule for an entry and writes it to the row. The percentage and the active
// flag feed the pricing, so this has to run before it. f is the caller's record and receives the
// rule.
void Fidelidade(TPacote& p, TSMHorarios::TMemoria& mem, TFidelidade& f, const TSessao& sessao, TDateTime dataViagem,
                const TKaHorario& h, const std::string& o, const std::string& d, const std::string& e,
                const std::string& s) {
    if (!mem.Parametro("HabilitarProgramaFidelidade")) {
        p.Set("Fidelidade_Ativo", false);
        return;
    }
    // The rule is looked up at the agency's local time, not the server's, together with the travel
    // date and the stretch the entry is priced on.
    dadosreferencia::ConsRegraFidalidade(*mem.Modulo.Contexto().ConexaoMysqlLeitura(), mem.DataHoraSeccionamento(sessao.Seccionamento_Id), dataViagem, h.Linha->Id,
                                   h.Id, h.Viagem_Id, sessao.Seccionamento_Id, o, d, e, s, f);
    // An id of 1 or more means that a rule was found. Otherwise just the flag is written and the
    // percentage stays null, which PrecificarCategoria reads as no discount.
    if (f.Id >= 1) {
        p.Set("Fidelidade_Id", f.Id);
        p.Set("Fidelidade_Descricao", f.Descricao);
        p.Set("Fidelidade_Percentual", f.Valor);
        p.Set("Fidelidade_VendaEmAberto", f.VendaEmAberto);
        p.Set("Fidelidade_VendaAntecipada", f.VendaAntecipada);
        p.Set("Fidelidade_Ativo", true);
    } else {
        p.Set("Fidelidade_Ativo", false);
    }
}

// The name shown for one category: the short description if the row has one, otherwise the
// category code. CurtaLista does the same for the whole list, so both must run after the entry's
// own columns are set.
std::string CurtaCategoria(const TPacote& p, const TKaHorario& h) {
    const std::string r = p.Texto("Categoria_DescricaoReduzida");
    return r.empty() ? h.TipoVeiculo->CategoriaSAT : r;
}
std::string CurtaLista(const TPacote& p) {
    const std::string r = p.Texto("Categoria_DescricaoReduzida_Lista");
    return r.empty() ? p.Texto("CategoriaSAT_Lista") : r;
}

}  // namespace horarioslinha

namespace {

using namespace horarioslinha;

// The connection's category list: each key of the legs' lists once, with the total.
std::string ListaCategoriasConexao(const platform::DataPacket& pernas, const std::string& total) {
    // Legs with the lists "A=50,00;B=80,00" and "A=30,00" and a total of "110,00" give
    // "A=110,00;B=110,00". The legs' own prices are discarded, because a connection is sold for
    // its total. Categories keep the order in which they first appear.
    std::vector<std::string> itens, chaves;
    const int col = pernas.FieldIndex("ListaTarifaCategoria");
    // If the legs' packet has no such column, the index is negative, the loop does not start and
    // the result is an empty text.
    for (size_t i = 0; col >= 0 && i < pernas.RowCount(); ++i) {
        const std::string lista = platform::Trim(pernas.Value(i, size_t(col)).AsString());
        size_t a = 0;
        while (a <= lista.size()) {
            const size_t b = lista.find(';', a);
            const std::string item = lista.substr(a, b == std::string::npos ? std::string::npos : b - a);
            const size_t igual = item.find('=');
            const std::string chave = igual == std::string::npos ? std::string() : item.substr(0, igual);
            if (std::find(chaves.begin(), chaves.end(), chave) == chaves.end()) {
                chaves.push_back(chave);
                itens.push_back(chave + "=" + total);
            }
            if (b == std::string::npos) break;
            a = b + 1;
        }
    }
    std::string r;
    for (size_t i = 0; i < itens.size(); ++i) r += (i ? ";" : "") + itens[i];
    return r;
}

// "#0.00": decimal comma, no thousands separator.
std::string Decimal2(Currency v) {
    // FormatMoney writes a point between thousands; with it removed "1.234,50" becomes "1234,50".
    std::string s = FormatMoney(LD(v));
    s.erase(std::remove(s.begin(), s.end(), '.'), s.end());
    return s;
}

}  // namespace

namespace {

// One call of the list, as named steps over the call's request, memory and the module's
// switches: the search, the stretch each entry is priced on, the reads made for all rows
// at once (sale restrictions, own pricing rules), and the row of one entry (its own
// columns, then its fares or its connection's).
struct TRotaLista {
    using TTrecho = std::array<std::string, 4>;  // origin, destination, boarding, alighting

    // The module, memory, request and session are held by reference, so this object must not
    // outlive the call that made it. CarregarHorariosParam fills the fields by position, which
    // makes their order part of the contract.
    TSMHorarios& m;
    TSMHorarios::TMemoria& mem;
    const TConsHorarioParam& r;
    const TSessao& sessao;
    TDateTime dataViagem;
    std::optional<bool> estadualRO;  // the state rule looks only at the request's stops

    // Linha prices a row under the same condition: the state rule in BuscaTarifa can change how a
    // row without fares looks, but not whether fares are worked out. The reads made ahead can
    // therefore rely on this short test.
    bool MostraPrecos() const { return m.HabilitarBuscaTarifaConsultaDeHorario() && r.MostrarTarifa; }

    void Buscar(TKaHorarioBusca& busca) {
        busca.Connection = m.Contexto().ConexaoMysqlLeitura();
        busca.Origem = r.Origem;
        busca.Destino = r.Destino;
        busca.Embarque = r.Embarque;
        busca.Desembarque = r.Desembarque;
        busca.DataViagem = dataViagem;
        // Line, direction and time narrow the search only when they were given; an empty text or a
        // zero time leaves the search's own default in place.
        if (!r.Linha_Codigo.empty()) busca.Linha = r.Linha_Codigo;
        if (!r.Horario_Sentido.empty()) busca.SetSentido(r.Horario_Sentido);
        if (double(r.Horario_HorarioSaida) != 0) busca.HoraSaida = r.Horario_HorarioSaida;
        busca.IncluirCarroDigitado = true;
        busca.MostrarSomenteHorarioFretamento = r.MostrarSomenteHorarioFretamento;
        busca.ConsultarCashBack = true;
        busca.AgenciaEmitente = sessao.Seccionamento_Codigo;
        busca.Executar();
    }

    // The stretch an entry is priced on, or none when the entry is not listed.
    std::optional<TTrecho> Trecho(const TKaHorario& h) {
        TTrecho t = {r.Origem, r.Destino, r.Embarque, r.Desembarque};
        // A connection is priced through its legs, so it keeps the stops that were asked for and
        // the resource rules below do not apply to it.
        if (h.Conexao_Id != 0) return t;
        bool recurso = false;
        // For a line with a resource rule, the fare is that of a longer stretch, inside which the
        // passenger rides. A search from P to Q with the rule X to Y gives origin X, destination
        // Y, boarding P and alighting Q; in the other direction X and Y change places.
        if (h.Linha->Recurso == 1) {
            if (auto seg = mem.Recurso(h.Linha->Codigo, r.Origem, r.Destino)) {
                recurso = true;
                if (EqualsIgnoreCase(h.Sentido(), "Ida")) t = {seg->first, seg->second, r.Origem, r.Destino};
                else t = {seg->second, seg->first, r.Origem, r.Destino};
            }
        }
        // If the request itself names boarding or alighting stops that differ from origin and
        // destination, these win over the rule's pair. An entry whose line has no such rule is
        // then dropped when the module's switch says so.
        if (!(r.Origem == r.Embarque && r.Destino == r.Desembarque)) {
            t = {r.Origem, r.Destino, r.Embarque, r.Desembarque};
            if (!recurso && m.DesabilitarHorarioDeLinhaSemRecursoCadastrado()) return std::nullopt;
        }
        return t;
    }

    // Decides between fares and the plain display with categories. When the module's switch for
    // the state is on and both stops lie in RO, a request without fares turns the look-up off, and
    // its rows show "0.00" with their categories.
    bool BuscaTarifa() {
        bool buscaTarifa = m.HabilitarBuscaTarifaConsultaDeHorario();
        if (m.DesabilitarBuscaTarifaConsultaDeHorarioEstadualRO()) {
            // Both states depend on the request and not on the entry, so the answer is worked out
            // for the first row and kept for the rest.
            if (!estadualRO) {
                const std::string uf = mem.UF(r.Origem);
                estadualRO = uf == mem.UF(r.Destino) && uf == "RO";
            }
            if (*estadualRO && buscaTarifa) buscaTarifa = r.MostrarTarifa;
        }
        return buscaTarifa;
    }

    // Every listed departure of its own that shows its categories or its fares asks the
    // sale restriction of its trip and stretch: all of them in one statement. What fails
    // here fails again in its row, which reports it as it always did.
    void CarregarRestricoes(const std::vector<const TKaHorario*>& entradas) {
        if (entradas.empty()) return;
        try {
            const bool buscaTarifa = BuscaTarifa();
            std::vector<TSMHorarios::TMemoria::TTrechoViagem> trechos;
            for (const TKaHorario* hp : entradas) {
                // Mirrors the cases in which Linha needs the answer. A connection does not ask,
                // and neither does a row with the look-up on but no fares wanted.
                if (hp->Conexao_Id != 0 || (buscaTarifa && !r.MostrarTarifa)) continue;
                if (const auto t = Trecho(*hp)) trechos.push_back({hp->Viagem_Id, (*t)[0], (*t)[1], (*t)[2], (*t)[3]});
            }
            // A user who may see fares of restricted departures is not held back by the answer, so
            // nothing is read for them. Testing the list first also spares the permission query
            // when there is nothing to ask.
            if (!trechos.empty() && !mem.Permissao("actConsultarTarifaHorarioRestrito", sessao.Usuario_Id))
                mem.CarregarRestricoes(trechos);
        } catch (const std::exception& ex) {
            // A lock conflict is passed on and ends the list. Other failures are dropped here
            // because each row can still ask for itself.
            if (platform::IsLockConflict(ex)) throw;
        }
    }

    // Every departure's fare asks whether an own pricing rule prices it (the fare
    // pipeline's check, on the write connection): all of them are asked in one statement
    // first. The text and values must be the pipeline's word for word, or each check is
    // simply asked again.
    void AnteciparPrecificacoes(const std::vector<const TKaHorario*>& entradas) {
        // Without prices the pipeline is not run, so there is nothing to read ahead.
        if (!MostraPrecos()) return;
        // The first vector owns the queries and the second lists them for ReadAhead. Because the
        // queries live on the heap, growing the first vector does not invalidate the pointers in
        // the second.
        std::vector<std::unique_ptr<platform::Query>> checagens;
        std::vector<platform::Query*> runs;
        for (const TKaHorario* hp : entradas) {
            const TKaHorario& h = *hp;
            // Connections are priced by their legs, and an entry without a trip id has no trip to
            // check.
            if (h.Conexao_Id != 0 || h.Viagem_Id <= 0) continue;
            const auto t = Trecho(h);
            if (!t) continue;
            std::vector<std::string> cats = Categorias(h.TipoVeiculo->CategoriaSAT_Lista);
            // Tarifar prices either the categories of the list or the entry's main category. The
            // main one is added when the list lacks it, so whichever path is taken finds its check
            // ready.
            if (std::find(cats.begin(), cats.end(), h.TipoVeiculo->CategoriaSAT) == cats.end())
                cats.push_back(h.TipoVeiculo->CategoriaSAT);
            for (const std::string& cat : cats) {
                checagens.push_back(ChecagemPrecificacao(h, *t, cat));
                runs.push_back(checagens.back().get());
            }
        }
        platform::ReadAhead(runs);
    }

    std::unique_ptr<platform::Query> ChecagemPrecificacao(const TKaHorario& h, const TTrecho& t,
                                                          const std::string& cat) {
        auto q = std::make_unique<platform::Query>(m.Contexto().ConexaoMysqlGravacao());
        q->SetSQL(
            "SELECT IFNULL(Func_ConsPrecificacaoAtiva(:VendaData, :ViagemData, :Origem_Id, :Destino_Id, "
            ":Embarque_Id, :Desembarque_Id, :Agencia_Id, :Linha_Id, :Horario_Id, :Viagem_Id, "
            ":Categoria_Id, \"Agências próprias\"),0) AS ExistePrecificacao;");
        q->ParamByName("VendaData").SetAsDate(platform::Today());
        // The day of the journey is taken from the travel date plus the entry's time, the same sum
        // that Tarifar hands to the pipeline. A time of one day or more, such as 1.25, moves it to
        // the next day.
        q->ParamByName("ViagemData").SetAsDate(platform::DateOf(Mais(dataViagem, h.HoraViagem)));
        q->ParamByName("Origem_Id").SetAsInteger(mem.SeccionamentoId(t[0]));
        q->ParamByName("Destino_Id").SetAsInteger(mem.SeccionamentoId(t[1]));
        q->ParamByName("Embarque_Id").SetAsInteger(mem.SeccionamentoId(t[2]));
        q->ParamByName("Desembarque_Id").SetAsInteger(mem.SeccionamentoId(t[3]));
        q->ParamByName("Agencia_Id").SetAsInteger(sessao.Seccionamento_Id);
        q->ParamByName("Linha_Id").SetAsInteger(h.Linha->Id);
        // An entry without a schedule sends a typed NULL instead of zero. The pipeline's own check
        // must bind the same, or the answer read ahead would not be recognised.
        if (h.Id == 0) q->ParamByName("Horario_Id").Clear(FieldType::Integer);
        else q->ParamByName("Horario_Id").SetAsInteger(h.Id);
        q->ParamByName("Viagem_Id").SetAsInteger(h.Viagem_Id);
        // The category code is turned into the vehicle type id that the function expects; the
        // memory keeps repeated codes from being looked up again.
        q->ParamByName("Categoria_Id").SetAsInteger(mem.TipoVeiculo(cat));
        return q;
    }

    // The row of one entry, appended to `p` (none when the entry is not listed); the
    // loyalty record and the connection totals are the call's, shared by its rows.
    void Linha(const TKaHorario& h, TPacote& p, TFidelidade& fidelidade, Variant& totalizacao) {
        // Builds a row in a fixed order: stretch, own columns, loyalty, fares. The later steps
        // read columns that the earlier ones set.
        const bool buscaTarifa = BuscaTarifa();
        const auto t = Trecho(h);
        if (!t) return;
        // The row is added only once the stretch is known, so an entry that is not listed leaves
        // no half-filled row behind. The Set calls that follow write into this new row.
        p.Anexar();
        ColunasSemTarifa(h, p);
        // Asked at most once per entry, and only when a row needs the answer.
        std::optional<bool> restrita;
        // The answer is kept in the optional above, so the two places that need it cost one
        // question. The permission is tested first: whoever holds it is not restricted and the
        // trip is not asked about.
        auto viagemRestrita = [&]() {
            if (!restrita) {
                restrita = !mem.Permissao("actConsultarTarifaHorarioRestrito", sessao.Usuario_Id) &&
                           mem.Restrita({h.Viagem_Id, (*t)[0], (*t)[1], (*t)[2], (*t)[3]});
            }
            return *restrita;
        };
        // No fare look-up: a fixed text stands in for the price. The full category list is shown
        // only for a direct departure that is not restricted and sells at least two categories;
        // otherwise the single category is shown. The tests run in this order so that a connection
        // does not trigger the restriction query.
        if (!buscaTarifa) {
            p.Set("TarifaVisualizar", std::string("0.00"));
            const bool lista =
                h.Conexao_Id == 0 && !viagemRestrita() && Categorias(p.Texto("CategoriaSAT_Lista")).size() >= 2;
            p.Set("CategVisualizar", lista ? CurtaLista(p) : CurtaCategoria(p, h));
        }
        // Must stand before the pricing, since PrecificarCategoria reads the loyalty percentage
        // and Exibir the active flag from this row.
        Fidelidade(p, mem, fidelidade, sessao, dataViagem, h, (*t)[0], (*t)[1], (*t)[2], (*t)[3]);
        if (!(buscaTarifa && r.MostrarTarifa)) return;
        // A restricted direct departure matches neither branch: it stays in the list with the zero
        // fares set earlier.
        if (h.Conexao_Id == 0 && !viagemRestrita())
            Tarifar(h, *t, p);
        else if (h.Conexao_Id > 0)
            TarifarConexao(h, *t, p, totalizacao);
    }

    // The entry's columns before any fare: its own, revenue and kilometres, special
    // seats, fares at zero, cashback and fare class.
    void ColunasSemTarifa(const TKaHorario& h, TPacote& p) {
        ColunasDaEntrada(p, h, dataViagem);
        p.Set("TarifaVisualizar", h.TarifaVisualizar);
        p.Set("CategVisualizar", h.CategVisualizar);
        const Currency km = mem.Km(h), receita = mem.Receita(h);
        p.Set("KmTotal", km);
        p.Set("ReceitaTotal", receita);
        // Left unset when the kilometres are unknown, which also avoids a division by zero.
        // Revenue of 1500 over 600 km gives 2.5.
        if (km.Raw() > 0) p.Set("ReceitaKm", Cur(LD(receita) / LD(km)));
        p.Set("ReceitaEncomendas", Currency());
        PoltronasEspeciaisDaEntrada(p, h);
        // Fares start at zero and the lists as empty text. Rows that are not priced keep these
        // values, and the pricing adds to the lists instead of replacing them.
        p.Set("Tarifa", Currency());
        p.Set("TarifaMax", Currency());
        p.Set("TarifaPromocional", 0);
        for (const char* c : {"TarifaPromocionalMsgVigencia", "ListaDescontoPoltrona", "ListaAdicionaisCategoria",
                              "ListaTarifaCategoria", "ListaPoltrona"})
            p.Set(c, std::string());
        CashBack(p, h, mem.Parametro("HabilitaCashback"));
        // The fare class goes by the origin and destination of the request, not by the longer
        // stretch a resource rule may have put in their place.
        Classe(p, mem, dataViagem, h.Linha->Id, r.Origem, r.Destino);
    }

    // A departure of its own priced through the fare pipeline: each category of a bus
    // that sells several, else its category on each floor that has seats.
    void Tarifar(const TKaHorario& h, const TTrecho& t, TPacote& p) {
        const std::vector<std::string> cats = Categorias(p.Texto("CategoriaSAT_Lista"));
        const Currency pix = mem.Pix(dataViagem, sessao.Seccionamento_Id);
        // One record serves the categories of this entry. What the pipeline does not overwrite
        // passes from one to the next, and PrecificarCategoria clears the fare for that reason
        // when a category fails.
        TTarifaV1 F;
        horariospreco::TEntradaPreco ent;
        ent.Sessao = &sessao;
        ent.Linha_Codigo = h.Linha->Codigo;
        ent.Origem = t[0];
        ent.Destino = t[1];
        ent.Embarque = t[2];
        ent.Desembarque = t[3];
        ent.Sentido = h.Sentido();
        // The pipeline gets the travel date with the entry's time, while the fare date below is
        // the plain day that decides whether sales go by the travel date.
        ent.DataViagem = Mais(dataViagem, h.HoraViagem);
        ent.DataTarifa = dataViagem;
        ent.Linha_Id = h.Linha->Id;
        ent.Horario_Id = h.Id;
        ent.Viagem_Id = h.Viagem_Id;
        ent.Partida = Mais(h.DataSaidaRef, h.HoraSaidaRef);
        ent.Andar1 = h.ListaPoltronasAndar1;
        ent.Andar2 = h.ListaPoltronasAndar2;
        // Several categories are priced only if the schedule allows several fares and the bus has
        // at least two. The index serves as the category's position and as the floor, and from the
        // second on the texts are joined: "120,00 | 180,00".
        if (mem.Multiplas(p.Get("Horario_Id").AsInteger()) && cats.size() >= 2) {
            p.Set("CategVisualizar", CurtaLista(p));
            for (size_t i = 0; i < cats.size(); ++i) {
                const auto preco = horariospreco::PrecificarCategoria(m.Contexto(), mem, p, F, ent, cats[i], int(i), int(i));
                horariospreco::Exibir(p, preco, pix, i > 0);
            }
        } else {
            const std::string categoria = h.TipoVeiculo->CategoriaSAT;
            // Each floor is priced as a first category and its texts are written afresh. With
            // seats on both floors, the display shows the upper index's price, while the gathered
            // lists hold entries from both runs.
            auto andar = [&](int indice) {
                p.Set("CategoriaSAT_Lista", categoria);
                p.Set("CategVisualizar", CurtaCategoria(p, h));
                const auto preco = horariospreco::PrecificarCategoria(m.Contexto(), mem, p, F, ent, categoria, 0, indice);
                horariospreco::Exibir(p, preco, pix, false);
            };
            // A floor without seats is skipped. If neither has seats, nothing is priced and the
            // row keeps its zero fares.
            if (!h.ListaPoltronasAndar1.empty()) andar(0);
            if (!h.ListaPoltronasAndar2.empty()) andar(1);
        }
        // Comes last because Exibir writes the same column; placed earlier, the text would be
        // overwritten.
        if (mem.Permissao("actBloquearVisualizarTarifa", sessao.Usuario_Id)) p.Set("TarifaVisualizar", FormatMoney(0));
    }

    // A connection shows its itinerary's total fare, per category of its legs.
    void TarifarConexao(const TKaHorario& h, const TTrecho& t, TPacote& p, Variant& totalizacao) {
        Variant pernas;
        // The parameter chooses which of the two loaders prices the legs. Both return the legs and
        // leave the itinerary's totals in totalizacao.
        if (mem.Parametro("HabilitaPrecificacaoConexao"))
            pernas = m.CarregarHorariosConexao_V2(std::to_string(h.Conexao_Id), t[0], t[1], t[2], t[3], sessao,
                                                  totalizacao);
        else
            pernas = m.CarregarHorariosConexao(std::to_string(h.Conexao_Id), t[0], t[1], t[2], t[3],
                                               sessao.Seccionamento_Codigo, totalizacao);
        // Loading an unassigned packet fails as the client dataset does.
        auto legs = platform::DataPacket::FromVariant(pernas);
        auto totais = platform::DataPacket::FromVariant(totalizacao);
        // Without both packets there is nothing to total. The exception is not caught here and
        // ends the whole list, which then answers unassigned.
        if (!legs || !totais) throw platform::Exception(platform::kInvalidDataPacket);
        // When the totals hold no row, the connection keeps the display texts it got with its own
        // columns. Otherwise the first row gives the fare for the whole itinerary.
        if (totais->RowCount() > 0) {
            const Currency total = totais->Value(0, "TarifaConexao").AsCurrency();
            p.Set("CategVisualizar", CurtaLista(p));
            p.Set("TarifaVisualizar", Decimal2(total));
            p.Set("ListaTarifaCategoria", ListaCategoriasConexao(*legs, Decimal2(total)));
        }
    }

    // The rows ask the database for their loyalty rule, each category's fare and
    // discounts and the connections' legs, each with values of its own: those reads are
    // made for all rows together, a round trip per step, before the rows are built from
    // them (each probe on a scratch packet). A probe that ran its row whole built the row
    // the row would build (ReadInRounds): the row takes it instead of being worked out
    // again. Not a connection's: its legs leave the connection totals to the connections
    // after it.
    Variant Montar(const std::vector<const TKaHorario*>& entradas) {
        // The outer optional tells whether the probe reached its end, the vector inside whether
        // the entry has a row: an empty vector stands for an entry that is not listed.
        std::vector<std::optional<std::vector<Variant>>> sondadas(entradas.size());
        platform::ProbedRows sondas;
        {
            TRascunhos rascunhos(PacoteLista);
            sondas = platform::ReadInRounds(
                entradas.size(),
                [&](size_t i) {
                    // A scratch packet is borrowed for the length of the probe, so probes do not
                    // write into the real list.
                    TRascunhos::Emprestado rascunho(rascunhos);
                    // The loyalty record and the totals are the probe's own. The shared ones must
                    // be touched only by the rows built further down, in their order.
                    TFidelidade f;
                    Variant t;
                    TPacote& p = rascunho.Pacote();
                    Linha(*entradas[i], p, f, t);
                    // Set after Linha returns: a probe that is broken off by an exception leaves
                    // the optional empty, and its row is built in the normal way.
                    sondadas[i].emplace();
                    if (p.Linhas() > 0) *sondadas[i] = p.TomarLinha();
                },
                {"SELECT * FROM Proc_ConsDescontoPoltrona"}, RotinasEmLinhas());
        }
        TPacote lista = PacoteLista();
        TFidelidade fidelidade;
        Variant totalizacao;
        for (size_t i = 0; i < entradas.size(); ++i) {
            // A probed row is used only for a direct entry whose probe finished and which the
            // reader reports as whole. Other entries go through Linha below, now with their reads
            // at hand. Either way the rows come out in the order of entradas.
            if (entradas[i]->Conexao_Id == 0 && sondadas[i] && sondas.Whole(i)) {
                sondas.TakeOver(i);
                // The entry may have been probed completely and still have no row, because its
                // stretch excluded it; then nothing is appended.
                if (!sondadas[i]->empty()) lista.AnexarLinha(std::move(*sondadas[i]));
                continue;
            }
            Linha(*entradas[i], lista, fidelidade, totalizacao);
        }
        return lista.Resultado();
    }
};

}  // namespace

// Searches the departures, reads ahead what the rows have in common and then builds the rows. The
// session check stands outside the try, so a refusal reaches the client as an error, whereas a
// failure of the list itself is logged and answered with an unassigned value.
Variant TSMHorarios::CarregarHorariosParam(TConsHorarioParam& vConsHorario) {
    // The permissions, loyalty and agency discounts are asked in the session's name.
    VerificarPrincipalSessao(vConsHorario.Sessao);
    // Has to exist before Memoria() is called below; when the method ends, the answers gathered
    // for this request go with it.
    TMemoriaEscopo escopo(*this);
    // Rows ask the database the same questions (the same fare, discount or seat map for
    // every departure of a line): each one goes once per call.
    platform::ReadMemoScope lidos;
    try {
        // The travel date is cut to its day here. The entries' times are added to it later, and a
        // time left on it would be counted twice.
        TRotaLista rota{*this, Memoria(), vConsHorario, vConsHorario.Sessao, platform::DateOf(vConsHorario.DataViagem), {}};
        TKaHorarioBusca busca;
        rota.Buscar(busca);
        // The pointers borrow from busca, which owns the entries, so busca has to live until
        // Montar has finished.
        std::vector<const TKaHorario*> entradas;
        for (const auto& h : busca.Horarios())
            if (h) entradas.push_back(h.get());
        // Kilometres and revenue appear in every row, priced or not, so they are read without a
        // condition. The several-fares flag is used by the pricing alone and is loaded only when
        // prices are shown.
        rota.mem.CarregarViagens(entradas);
        if (rota.MostraPrecos()) rota.mem.CarregarMultiplas(entradas);
        rota.CarregarRestricoes(entradas);
        rota.AnteciparPrecificacoes(entradas);
        return rota.Montar(entradas);
    } catch (const std::exception& ex) {
        const std::string texto =
            platform::MessageOf(ex) + platform::ClassNameOf(ex) + "TSMHorarios";
        Contexto().LogTarifaHorario(texto);
        // Clients rely on the unassigned answer; the cause must not be lost with it.
        Contexto().LogServidor("CarregarHorariosParam: " + texto);
        return Variant();
    }
}

// The second percentage applies to what the first one leaves: 10 and 20 leave 90 and then 72, so
// the result is 28, not 30. The end is truncated, not rounded: 33.33 and 10 leave 60.003, and
// 39.997 becomes 39.99.
Currency TSMHorarios::CalcularPercentualAcumulado(Currency Primeiro, Currency Segundo) {
    long double resto = 100;
    resto = RoundDecimals(resto * (1 - LD(Primeiro) / 100), 4);
    resto = RoundDecimals(resto * (1 - LD(Segundo) / 100), 4);
    return Currency::FromDouble(double(TruncateDecimals(100 - resto, 2)));
}

// ---- Third version ----

namespace {

TPacote PacoteListaV3() { return PacoteListaHorarios(TFormaLista::ListaV3); }

// Logged, then the call ends without a word to the client.
[[noreturn]] void Abortar(TContextoChamada& ctx, const std::string& texto) {
    platform::ProbeBarrier();  // the line is written once, by the row itself
    ctx.LogTarifaHorario(texto);
    // The handlers in TPrecoV3 let EAbort pass, so a failure is logged where it happened and not
    // again on its way out.
    throw platform::EAbort();
}

// Prices the categories of one row for the third version and writes into that row. One object per
// row: the first fare and the list of seats build up from category to category. The fields are
// filled by position in precoDe, so their order must not change on its own.
struct TPrecoV3 {
    TSMHorarios::TMemoria& mem;
    TPacote& p;
    TDateTime dataPedido;
    std::string agencia;
    int32_t funcionario = 0;
    std::string linha, sentido, o, d, e, s;
    TDateTime partida;
    // A reference to a flag that lives outside the row. A progressive discount found in one
    // category or departure therefore affects the seat discounts worked out afterwards.
    bool& progressivo;
    // The first fare of the row that is not zero. Later categories use it as the lower limit of
    // TarifaMax.
    Currency primeira;
    std::string listaPoltronas;

    // The category's fare input as the pricing sets it before asking the database.
    TTarifaDesconto Entrada(const std::string& categoria) const {
        TTarifaDesconto td;
        td.Linha_Codigo = linha;
        td.DataViagem = dataPedido;
        td.DataVenda = platform::Today();
        // When sales go by the travel date, the sale date itself is replaced by the travel day.
        // Fare, discount and seat-discount calls read td.DataVenda, so the three agree on the
        // date.
        if (double(dataPedido) != 0 && mem.VendaPorData(platform::DateOf(dataPedido)))
            td.DataVenda = platform::DateOf(dataPedido);
        td.DataSaida = platform::DateOf(partida);
        td.HoraSaida = platform::TimeOf(partida);
        td.Categoria_Codigo = categoria;
        td.TipoVeiculo_Id = mem.TipoVeiculo(categoria);
        td.BuscarLinhaEstadual = true;
        td.Origem_Codigo = o;
        td.Destino_Codigo = d;
        td.Embarque_Codigo = e;
        td.Desembarque_Codigo = s;
        td.DescontoBusca.Tipos = "dtEfetivo";
        td.DescontoBusca.Horario_Sentido = sentido;
        td.DescontoBusca.Agencia_Codigo = agencia;
        td.DescontoBusca.Funcionario_Id = funcionario;
        td.DescontoBusca.TipoVeiculo_Id = td.TipoVeiculo_Id;
        return td;
    }

    // The seat-discount statement of a category's pricing, bound.
    std::unique_ptr<platform::Query> ChamadaPoltronas(const TTarifaDesconto& td) const {
        // Binds values from td and this object and does not run the call. The read made ahead for
        // all rows and the row itself both get it from here, so their values agree and the
        // prepared answer can be found.
        auto c = mem.Modulo.Contexto().CriarADQueryGravacao();
        c->SetSQL(
            "CALL Proc_ConsDescontoPoltrona(  :Desconto_Tipo,   :DataVenda,   :DataViagem,   :Linha_Codigo,   "
            ":DataSaida,   :HoraSaida,   :Horario_Sentido,   :Origem_Codigo,   :Destino_Codigo,   "
            ":Embarque_Codigo,   :Desembarque_Codigo,   :Agencia_Codigo,   :TipoVeiculo_Id,   "
            ":Funcionario_Id,   0);");
        c->ParamByName("Desconto_Tipo").SetAsString("Efetivo");
        c->ParamByName("DataVenda").SetAsDate(platform::DateOf(td.DataVenda));
        c->ParamByName("DataViagem").SetAsDate(platform::DateOf(td.DataViagem));
        c->ParamByName("Linha_Codigo").SetAsString(linha);
        c->ParamByName("DataSaida").SetAsDate(td.DataSaida);
        c->ParamByName("HoraSaida").SetAsTime(td.HoraSaida);
        c->ParamByName("Horario_Sentido").SetAsString(sentido);
        c->ParamByName("Origem_Codigo").SetAsString(o);
        c->ParamByName("Destino_Codigo").SetAsString(d);
        c->ParamByName("Embarque_Codigo").SetAsString(e);
        c->ParamByName("Desembarque_Codigo").SetAsString(s);
        c->ParamByName("Agencia_Codigo").SetAsString(agencia);
        c->ParamByName("TipoVeiculo_Id").SetAsInteger(td.TipoVeiculo_Id);
        c->ParamByName("Funcionario_Id").SetAsInteger(funcionario);
        return c;
    }

    void Precificar(const std::string& categoria) {
        // Declared outside the try so that the handlers can add it to the log. If building the
        // input already fails, it is still empty.
        std::string contexto;
        try {
            TTarifaDesconto td = Entrada(categoria);
            contexto = "Linha: " + linha + " SAT: " + categoria + "\r\n   Sentido: " + sentido +
                       " DataHora: " + platform::FormatDateTime("dd/mm/yyyy hh:nn", partida) + "\r\n   Origem: " + o +
                       " Destino: " + d + "\r\n   Embarque: " + e + " Desembarque: " + s;

            auto t = mem.Modulo.Contexto().CriarADQueryGravacao();
            t->SetSQL(
                "CALL Proc_ConsTarifaDS(  :Linha,   :Origem,   :Destino,   :Embarque,   :Desembarque,   "
                ":TipoVeiculo,   :DataOperacao,   :BuscarLinhaEstadual,   :BuscarTarifaAdicional);");
            t->ParamByName("Linha").SetAsString(linha);
            t->ParamByName("Origem").SetAsString(o);
            t->ParamByName("Destino").SetAsString(d);
            t->ParamByName("Embarque").SetAsString(e);
            t->ParamByName("Desembarque").SetAsString(s);
            t->ParamByName("TipoVeiculo").SetAsInteger(td.TipoVeiculo_Id);
            t->ParamByName("DataOperacao").SetAsDate(platform::DateOf(td.DataVenda));
            t->ParamByName("BuscarLinhaEstadual").SetAsInteger(1);
            t->ParamByName("BuscarTarifaAdicional").SetAsInteger(0);
            try {
                t->Open();
            } catch (const std::exception& ex) {
                throw platform::Exception(platform::MessageOf(ex));
            }
            // No row, or a message other than "OK", means there is no fare for this category. The
            // fare columns go to zero and the method returns without asking for discounts; the
            // remaining categories are still priced.
            if (t->IsEmpty() || !EqualsIgnoreCase(t->FieldByName("Mensagem").AsString(), "OK")) {
                p.Set("Tarifa", Currency());
                p.Set("TarifaMax", Currency());
                p.Set("TarifaPromocional", 0);
                p.Set("TarifaPromocionalMsgVigencia", std::string());
                return;
            }
            // A NULL amount counts as zero, so the sums below need no tests of their own.
            auto cur = [&](const char* c) { return t->FieldByName(c).IsNull() ? Currency() : t->FieldByName(c).AsCurrency(); };
            td.LinhaTarifa = t->FieldByName("Linha").AsString();
            td.TarifaCalc = cur("TarifaCalc");
            td.Tarifa = cur("Tarifa");
            td.TarifaReferencial = cur("TarifaReferencial");
            td.Seguro = cur("Seguro");
            td.TaxaEmbarque = cur("TaxaEmbarque");
            td.Adicional = cur("Adicional");
            td.DescontoRecurso = cur("DescontoRecurso");
            td.KmTotal = cur("KmTotal");
            td.KmRecurso = cur("KmRecurso");
            // The fare result is released as soon as its values are copied, before further
            // procedures are called on the write connection.
            t.reset();

            TKaDescontoRegra& ef = td.DescontoBusca.Efetivo;
            // The discount rule is looked up only when no resource kilometres are involved. The
            // seat discounts further down have the same condition, so a resource fare gets
            // neither.
            if (td.KmRecurso.Raw() == 0) {
                try {
                    auto q = mem.Modulo.Contexto().CriarADQueryGravacao();
                    q->SetSQL(
                        "CALL Proc_ConsDesconto1(  :Desconto_Tipo,   :DataVenda,   :DataViagem,   :Linha_Codigo,   "
                        ":DataSaida,   :HoraSaida,   :Horario_Sentido,   :Origem_Codigo,   :Destino_Codigo,   "
                        ":Embarque_Codigo,   :Desembarque_Codigo,   :Agencia_Codigo,   :TipoVeiculo_Id,   "
                        ":Funcionario_Id,   :Poltrona,   :Tarifa,   :ExclusivoWEB,   :ExclusivoConexao,   "
                        ":VendaCasada,   :TipoAproveitamento);");
                    // Dates and times that are unset, zero or not a number are sent as NULL; other
                    // values go in as a time or a date depending on the flag.
                    auto data = [&](const char* n, TDateTime v, bool hora) {
                        if (v.IsUnset() || double(v) == 0 || std::isnan(double(v)))
                            q->ParamByName(n).Clear(FieldType::String);
                        else if (hora)
                            q->ParamByName(n).SetAsTime(v);
                        else
                            q->ParamByName(n).SetAsDate(v);
                    };
                    q->ParamByName("Desconto_Tipo").SetAsString("Efetivo");
                    data("DataVenda", td.DataVenda, false);
                    data("DataViagem", td.DataViagem, false);
                    q->ParamByName("Linha_Codigo").SetAsString(linha);
                    data("DataSaida", td.DataSaida, false);
                    data("HoraSaida", td.HoraSaida, true);
                    if (sentido.empty())
                        q->ParamByName("Horario_Sentido").Clear(FieldType::String);
                    else
                        q->ParamByName("Horario_Sentido").SetAsString(sentido);
                    q->ParamByName("Origem_Codigo").SetAsString(o);
                    q->ParamByName("Destino_Codigo").SetAsString(d);
                    q->ParamByName("Embarque_Codigo").SetAsString(e);
                    q->ParamByName("Desembarque_Codigo").SetAsString(s);
                    q->ParamByName("Agencia_Codigo").SetAsString(agencia);
                    q->ParamByName("TipoVeiculo_Id").SetAsInteger(td.TipoVeiculo_Id);
                    q->ParamByName("Funcionario_Id").SetAsInteger(funcionario);
                    q->ParamByName("Poltrona").Clear(FieldType::String);
                    // The rule is judged on the fare after the resource discount. A base of zero
                    // is sent as NULL, that is, as no fare given.
                    const Currency base = td.Tarifa - td.DescontoRecurso;
                    if (base.Raw() == 0)
                        q->ParamByName("Tarifa").Clear(FieldType::String);
                    else
                        q->ParamByName("Tarifa").SetAsCurrency(base);
                    q->ParamByName("ExclusivoWEB").SetAsInteger(0);
                    q->ParamByName("ExclusivoConexao").SetAsBoolean(false);
                    q->ParamByName("VendaCasada").SetAsBoolean(false);
                    q->ParamByName("TipoAproveitamento").SetAsString("");
                    q->Open();
                    // Without a row the rule keeps its defaults. Its empty fare type then makes
                    // the calculation below be skipped.
                    if (!q->IsEmpty()) {
                        ef.Id = q->FieldByName("Desconto_Id").AsInteger();
                        ef.Descricao = q->FieldByName("Desconto_Descricao").AsString();
                        ef.Percentagem = q->FieldByName("Desconto_Percentagem").AsCurrency();
                        ef.TipoTarifa = q->FieldByName("Desconto_TipoTarifa").AsString();
                        ef.MsgPassagem = q->FieldByName("Desconto_MsgPassagem").AsString();
                        ef.MsgVigencia = q->FieldByName("Desconto_MsgVigencia").AsString();
                        ef.ValorLiquido = q->FieldByName("Desconto_ValorLiquido").AsCurrency();
                        ef.ValorCheio = q->FieldByName("Desconto_ValorCheio").AsCurrency();
                        ef.ValorTarifa = q->FieldByName("Desconto_ValorTarifa").AsCurrency();
                        // Set from the rule whenever one is found, so a rule that is not
                        // progressive also takes the flag back to false.
                        progressivo = q->FieldByName("Desconto_Progressivo").AsInteger() == 1;
                    }
                } catch (const platform::EAbort&) {
                    throw;
                } catch (const std::exception& ex) {
                    Abortar(mem.Modulo.Contexto(), "665 - SMHorarios BuscarDescontoTarifa: " + platform::MessageOf(ex) + contexto);
                }
            }

            TDesctoProgressivo& dp = td.DescontoProgressivo;
            // The calculation starts from amounts rounded to cents. The effective discount starts
            // at zero, so without a rule the final sum subtracts nothing.
            dp.Tarifa = Arred(LD(td.Tarifa));
            dp.DescRecurso = Arred(LD(td.DescontoRecurso));
            dp.DescEfetivo = Currency();
            if (!ef.TipoTarifa.empty()) {
                try {
                    dp.DesctoEfetivo.TipoTarifa = ef.TipoTarifa;
                    dp.DesctoEfetivo.Percentagem = ef.Percentagem;
                    dp.DesctoEfetivo.ValorTarifa = ef.ValorTarifa;
                    dp.DesctoEfetivo.ValorLiquido = ef.ValorLiquido;
                    dp.DesctoEfetivo.ValorCheio = ef.ValorCheio;
                    td.Descto_TipoTarifa = ef.TipoTarifa;
                    td.Descto_Percentagem = ef.Percentagem;
                    auto q = mem.Modulo.Contexto().CriarADQueryGravacao();
                    q->SetSQL(
                        "CALL Proc_ConsTarifaDesconto_DS(   :Tarifa_Real,   :Tarifa_DesctoRecurso,   "
                        ":Descto_TipoTarifa,   :Descto_Percentagem,   :Descto_ValorTarifa,   :Descto_ValorLiquido,   "
                        ":Descto_ValorCheio);");
                    q->ParamByName("Tarifa_Real").SetAsCurrency(dp.Tarifa);
                    q->ParamByName("Tarifa_DesctoRecurso").SetAsCurrency(dp.DescRecurso);
                    q->ParamByName("Descto_TipoTarifa").SetAsString(ef.TipoTarifa);
                    q->ParamByName("Descto_Percentagem").SetAsCurrency(ef.Percentagem);
                    q->ParamByName("Descto_ValorTarifa").SetAsCurrency(ef.ValorTarifa);
                    q->ParamByName("Descto_ValorLiquido").SetAsCurrency(ef.ValorLiquido);
                    q->ParamByName("Descto_ValorCheio").SetAsCurrency(ef.ValorCheio);
                    q->Open();
                    // The procedure may return a different fare as well as the discount, and both
                    // replace the starting values. Without a row the fare stays undiscounted.
                    if (!q->IsEmpty()) {
                        dp.Tarifa = q->FieldByName("Tarifa").AsCurrency();
                        dp.DescEfetivo = q->FieldByName("DesctoEfetivoRecibo").AsCurrency();
                    }
                } catch (const platform::EAbort&) {
                    throw;
                } catch (const std::exception& ex) {
                    Abortar(mem.Modulo.Contexto(), "695 - SMHorarios - Calcular Desconto: " + platform::MessageOf(ex) + contexto);
                }
            }

            // A fare of 100 with 10 resource discount, 2 insurance, 5 boarding fee and 9 effective
            // discount gives 88. Insurance, toll, ferry and boarding fee are added in full,
            // without a discount on them.
            const Currency fare = dp.Tarifa - dp.DescRecurso + td.Seguro + td.Pedagio + td.Balsa + td.TaxaEmbarque -
                                  dp.DescEfetivo;
            p.Set("Tarifa", fare);
            p.Set("TarifaMax", fare);
            // A zero fare does not count as the first, so a category without a price leaves the
            // place open for the next one.
            if (primeira.Raw() == 0) primeira = fare;
            // Compared with the same sum before the effective discount, 97 in the example above:
            // only a fare that is really lower marks the row as promotional. The flag is not
            // lowered here, so an earlier category's promotion remains visible.
            if (fare < td.Tarifa - td.DescontoRecurso + td.Seguro + td.Balsa + td.Pedagio + td.TaxaEmbarque) {
                p.Set("TarifaPromocional", 1);
                p.Set("TarifaPromocionalMsgVigencia", ef.MsgVigencia);
            }

            if (td.KmRecurso.Raw() == 0) {
                const auto descontos = mem.DescontosPoltrona(*ChamadaPoltronas(td));
                Currency menor;
                bool leu = false;
                for (const auto& [numero, percentual] : descontos) {
                    leu = true;
                    Currency perc = percentual;
                    // With a progressive rule the seat's percentage is combined with the rule's: a
                    // seat at 10 and a rule at 20 give 28. A seat without a discount stays at zero
                    // and does not receive the rule's share.
                    if (progressivo && perc.Raw() > 0)
                        perc = TSMHorarios::CalcularPercentualAcumulado(perc, ef.Percentagem);
                    // Seat prices start from the fare before the effective discount. With 90 and
                    // 28 percent the discount is 25.20; adding 7 of fees gives 71.80.
                    const Currency liquida = td.Tarifa - td.DescontoRecurso;
                    const Currency desconto = Arred(LD(liquida) * LD(perc) / 100);
                    const Currency poltrona = liquida - desconto + td.Seguro + td.Balsa + td.Pedagio + td.TaxaEmbarque;
                    // Zero means that no seat has been seen yet, so the first price is taken and
                    // later ones replace it only when they are lower.
                    if (menor.Raw() == 0 || menor > poltrona) menor = poltrona;
                    // A seat is written as number, price and percentage, such as "05=71,80&28,00".
                    // The text belongs to the object, so the seats of a second category follow
                    // those of the first.
                    listaPoltronas = AppendSeparated(listaPoltronas, ";", PadZeros(numero, 2));
                    listaPoltronas = AppendSeparated(listaPoltronas, "=", FormatMoney(LD(poltrona)));
                    listaPoltronas = AppendSeparated(listaPoltronas, "&", FormatMoney(LD(perc)));
                }
                // As soon as the procedure names a seat, the lowest seat price becomes the fare
                // shown and the row counts as promotional. TarifaMax keeps the price without a
                // seat discount.
                if (leu) {
                    p.Set("Tarifa", menor);
                    p.Set("TarifaPromocional", 1);
                    p.Set("ListaDescontoPoltrona", listaPoltronas);
                }
            }
            // Each category overwrites TarifaMax, and this raises it again to the first fare: with
            // 120 first and 90 second, the column ends at 120.
            if (p.Get("TarifaMax").AsCurrency() < primeira) p.Set("TarifaMax", primeira);
        } catch (const platform::EAbort&) {
            throw;
        } catch (const std::exception& ex) {
            Abortar(mem.Modulo.Contexto(), "638 - SMHorarios - TarifaDesconto: " + platform::MessageOf(ex) + contexto);
        }
    }
};

}  // namespace

// Unlike the first list, it prices through the database procedures and leaves connections without
// a fare. Both identity checks stand outside the try, so a refusal is raised to the client, while
// an error in the list is logged and answered unassigned.
Variant TSMHorarios::CarregarHorariosParam_v3(const std::string& Origem, const std::string& Destino,
                                              const std::string& Embarque, const std::string& Desembarque,
                                              TDateTime DataViagem, const std::string& Sessao_AgenciaCodigo,
                                              int32_t Sessao_FuncionarioId, int32_t Sessao_UsuarioId,
                                              bool MostrarTarifa, bool MostrarSomenteHorarioFretamento,
                                              const std::string& Linha_Codigo, const std::string& Horario_Sentido,
                                              TDateTime Horario_HoraSaida) {
    // The permission and the agency's discounts are asked in these names.
    VerificarPrincipalUsuario(Sessao_UsuarioId);
    VerificarPrincipalSeccionamentoCodigo(Sessao_AgenciaCodigo);
    TMemoriaEscopo escopo(*this);
    // Rows ask the database the same questions (the same fare, discount or seat map for
    // every departure of a line): each one goes once per call.
    platform::ReadMemoScope lidos;
    // Taken after the scope above is open; without it Memoria() would throw, and here that would
    // happen outside the try.
    TMemoria& mem = Memoria();
    try {
        TKaHorarioBusca busca;
        busca.Connection = Contexto().ConexaoMysqlLeitura();
        busca.Origem = Origem;
        busca.Destino = Destino;
        busca.Embarque = Embarque;
        busca.Desembarque = Desembarque;
        busca.DataViagem = DataViagem;
        if (!Linha_Codigo.empty()) busca.Linha = Linha_Codigo;
        if (!Horario_Sentido.empty()) busca.SetSentido(Horario_Sentido);
        if (double(Horario_HoraSaida) != 0) busca.HoraSaida = Horario_HoraSaida;
        busca.IncluirCarroDigitado = true;
        busca.MostrarSomenteHorarioFretamento = MostrarSomenteHorarioFretamento;
        busca.Executar();
        // Borrowed pointers: busca owns the entries and must stay alive until the last row is
        // built.
        std::vector<const TKaHorario*> entradas;
        for (const auto& h : busca.Horarios())
            if (h) entradas.push_back(h.get());
        mem.CarregarViagens(entradas);
        if (FpHabilitarBuscaTarifaConsultaDeHorario && MostrarTarifa) mem.CarregarMultiplas(entradas);

        const bool buscaTarifa = FpHabilitarBuscaTarifaConsultaDeHorario;
        // The stretch an entry is priced on (origin, destination, boarding, alighting), or
        // none when the entry is not listed.
        auto trecho = [&](const TKaHorario& h) -> std::optional<std::array<std::string, 4>> {
            std::array<std::string, 4> t = {Origem, Destino, Embarque, Desembarque};
            // With the fare look-up off, or for a connection, the requested stops are enough and
            // no entry is dropped. The exclusion of lines without a resource rule therefore works
            // only when fares are looked up.
            if (!buscaTarifa || h.Conexao_Id != 0) return t;
            bool recurso = false;
            if (h.Linha->Recurso == 1) {
                if (auto seg = mem.Recurso(h.Linha->Codigo, Origem, Destino)) {
                    recurso = true;
                    const bool ida = EqualsIgnoreCase(h.Sentido(), "Ida");
                    // The rule's pair is stored for the "Ida" direction and is turned round for
                    // the other. The stops of the request become boarding and alighting.
                    t = {ida ? seg->first : seg->second, ida ? seg->second : seg->first, Origem, Destino};
                }
            }
            // Boarding or alighting stops that were asked for explicitly replace the rule's
            // stretch; the rule then serves only as proof that the line may be listed.
            if (!(Origem == Embarque && Destino == Desembarque)) {
                t = {Origem, Destino, Embarque, Desembarque};
                if (!recurso && FpDesabilitarHorarioDeLinhaSemRecursoCadastrado) return std::nullopt;
            }
            return t;
        };
        // The pricing of an entry's categories, on the row `p`.
        auto precoDe = [&](const TKaHorario& h, const std::array<std::string, 4>& t, TPacote& p, bool& progressivo) {
            // Fills TPrecoV3 by position, with no first fare and an empty seat list. The result
            // keeps references to p and progressivo, so both must outlive it.
            return TPrecoV3{mem,         p,    DataViagem, Sessao_AgenciaCodigo, Sessao_FuncionarioId, h.Linha->Codigo,
                            h.Sentido(), t[0], t[1],       t[2],                 t[3],
                            Mais(h.DataSaidaRef, h.HoraSaidaRef), progressivo, Currency(), std::string()};
        };
        // The categories an entry's row prices.
        auto categoriasDe = [&](const TKaHorario& h) {
            // Must make the same choice as linhaDe, since it decides which seat-discount calls are
            // sent ahead. A category chosen there but not here would be asked on its own.
            const std::vector<std::string> cats = Categorias(h.TipoVeiculo->CategoriaSAT_Lista);
            if (mem.Multiplas(h.Id) && cats.size() >= 2) return cats;
            return std::vector<std::string>{h.TipoVeiculo->CategoriaSAT};
        };
        // Every priced row asks the sale restriction of its trip and stretch and then, per
        // category, the seat discounts of its departure: each procedure once for all rows.
        // What fails here fails again in its row, which reports it as it always did.
        if (buscaTarifa && MostrarTarifa) {
            try {
                std::vector<std::pair<const TKaHorario*, std::array<std::string, 4>>> precificadas;
                // Collects the entries that will be priced, with their stretch. The conditions are
                // those under which linhaDe goes on to the fares.
                for (const TKaHorario* hp : entradas)
                    if (hp->Conexao_Id == 0)
                        if (const auto t = trecho(*hp)) precificadas.emplace_back(hp, *t);
                if (!precificadas.empty() &&
                    !mem.Permissao("actConsultarTarifaHorarioRestrito", Sessao_UsuarioId)) {
                    std::vector<TMemoria::TTrechoViagem> trechos;
                    for (const auto& [hp, t] : precificadas)
                        trechos.push_back({hp->Viagem_Id, t[0], t[1], t[2], t[3]});
                    mem.CarregarRestricoes(trechos);
                    // Restricted departures get no fare, so their seat discounts are not asked
                    // for. Restrita is served from the answers loaded just above.
                    std::erase_if(precificadas, [&](const auto& x) {
                        return mem.Restrita({x.first->Viagem_Id, x.second[0], x.second[1], x.second[2], x.second[3]});
                    });
                }
                // TPrecoV3 needs a row and a flag to refer to. Here it only builds statements, so
                // an empty scratch packet and a flag of its own are enough.
                TPacote rascunho = PacoteListaV3();
                bool progressivoRascunho = false;
                std::vector<std::unique_ptr<platform::Query>> chamadas;
                for (const auto& [hp, t] : precificadas) {
                    const TPrecoV3 preco = precoDe(*hp, t, rascunho, progressivoRascunho);
                    for (const std::string& c : categoriasDe(*hp))
                        chamadas.push_back(preco.ChamadaPoltronas(preco.Entrada(c)));
                }
                mem.CarregarDescontosPoltrona(chamadas);
            } catch (const std::exception& ex) {
                // A lock conflict ends the call; anything else leaves the rows to ask for
                // themselves.
                if (platform::IsLockConflict(ex)) throw;
            }
        }

        // The row of one entry, appended to `p` (none when the entry is not listed); a
        // progressive discount once met holds for the rows after it.
        auto linhaDe = [&](const TKaHorario& h, TPacote& p, bool& progressivo) {
            const auto t = trecho(h);
            if (!t) return;
            const std::string &o = (*t)[0], &d = (*t)[1], &e = (*t)[2], &s = (*t)[3];
            // Added only after the stretch was accepted; a dropped entry leaves no row.
            p.Anexar();
            ColunasDaEntrada(p, h, DataViagem);
            const Currency km = mem.Km(h), receita = mem.Receita(h);
            p.Set("KmTotal", km);
            p.Set("ReceitaTotal", receita);
            if (km.Raw() > 0) p.Set("ReceitaKm", Cur(LD(receita) / LD(km)));
            p.Set("ReceitaEncomendas", Currency());
            PoltronasEspeciaisDaEntrada(p, h);
            p.Set("Tarifa", Currency());
            p.Set("TarifaMax", Currency());
            p.Set("TarifaPromocional", 0);
            p.Set("TarifaPromocionalMsgVigencia", std::string());
            p.Set("ListaDescontoPoltrona", std::string());
            // From here on the row is complete for the cases without a fare: its fare columns
            // already hold zeros and empty texts, so the early returns leave nothing undefined.
            if (!(buscaTarifa && MostrarTarifa && h.Conexao_Id == 0)) return;
            if (!mem.Permissao("actConsultarTarifaHorarioRestrito", Sessao_UsuarioId) &&
                mem.Restrita({h.Viagem_Id, o, d, e, s}))
                return;
            // One object for the whole row, created outside the loop, because the first fare and
            // the seat list have to carry over from one category to the next.
            TPrecoV3 preco = precoDe(h, *t, p, progressivo);
            const std::vector<std::string> cats = Categorias(p.Texto("CategoriaSAT_Lista"));
            if (mem.Multiplas(p.Get("Horario_Id").AsInteger()) && cats.size() >= 2) {
                p.Set("CategVisualizar", p.Texto("CategoriaSAT_Lista"));
                for (size_t i = 0; i < cats.size(); ++i) {
                    preco.Precificar(cats[i]);
                    // Precificar leaves the category's price in the column Tarifa, and it is read
                    // back at once since the next category overwrites it. The display joins them:
                    // "120,00 / 90,00".
                    const std::string v = FormatMoney(LD(p.Get("Tarifa").AsCurrency()));
                    p.Set("TarifaVisualizar", i == 0 ? v : p.Texto("TarifaVisualizar") + " / " + v);
                }
            } else {
                p.Set("CategVisualizar", h.TipoVeiculo->CategoriaSAT);
                preco.Precificar(h.TipoVeiculo->CategoriaSAT);
                p.Set("TarifaVisualizar", FormatMoney(LD(p.Get("Tarifa").AsCurrency())));
            }
        };
        // Each row asks for its restriction, fare and discounts with values of its own
        // (the departure's trip, day and time): those reads are made for all rows
        // together, a round trip per step, before the rows are built from them (each probe
        // on a scratch packet).
        {
            TRascunhos rascunhos(PacoteListaV3);
            platform::ReadInRounds(
                entradas.size(),
                [&](size_t i) {
                    TRascunhos::Emprestado rascunho(rascunhos);
                    // Each probe starts with a flag of its own set to false. The probes thus do
                    // not influence each other or the flag used for the real rows.
                    bool progressivoRascunho = false;
                    linhaDe(*entradas[i], rascunho.Pacote(), progressivoRascunho);
                },
                {"SELECT BloquearAproveitamento, Mensagem FROM Proc_VerificarViagemRestricaoVenda",
                 "SELECT * FROM Proc_ConsDescontoPoltrona"},
                RotinasEmLinhas());
        }
        // The real rows are all built anew here; the probes' rows are thrown away. A probe cannot
        // know the progressive flag left by the rows before it, and that flag can change the seat
        // prices.
        TPacote p = PacoteListaV3();
        std::set<int32_t> diretas;
        bool progressivo = false;
        // The order of the entries matters, because the progressive flag passes from each row to
        // the next.
        for (const TKaHorario* h : entradas) {
            if (h->Conexao_Id == 0) diretas.insert(h->Viagem_Id);
            linhaDe(*h, p, progressivo);
        }
        // Done after the loop, because a direct departure may come later in the list than the
        // connection that uses the same trip.
        if (!diretas.empty() && p.Linhas() > 0) {
            const platform::DataPacket& pk = p.Pacote();
            // If trip 31 was found as a direct departure, a connection row that carries trip 31 is
            // taken out. The passenger sees the trip once, as the direct one.
            p.Remover([&](size_t i) {
                return pk.Value(i, "Conexao_Id").AsInteger() > 0 && diretas.count(pk.Value(i, "Viagem_Id").AsInteger());
            });
        }
        return p.Resultado();
    } catch (const std::exception& ex) {
        const std::string texto = platform::MessageOf(ex) + platform::ClassNameOf(ex) + "TSMHorarios";
        Contexto().LogTarifaHorario(texto);
        // Clients rely on the unassigned answer; the cause must not be lost with it.
        Contexto().LogServidor("CarregarHorariosParam_v3: " + texto);
        return Variant();
    }
}
