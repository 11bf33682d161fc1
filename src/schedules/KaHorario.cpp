// KaHorario: the schedule search and the schedule validator (see KaHorario.h).
//
// The search completes its rows with one statement per kind of completion for all rows
// (states and stoppages, floor lists, special seats, via, the legs of the connections):
// a day's search answers dozens of rows, and a round trip per row and per kind was most
// of its cost. Only the routines whose arguments differ per row (the cashback offer, the
// restriction function, the legs procedure) still run per row. Every value is bound.
#include "schedules/KaHorario.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "base/KaUtils.h"
#include "platform/core/Convert.h"
#include "platform/db/LinhaTipada.h"
#include "platform/db/Query.h"
#include "platform/db/ReadMemo.h"
#include "schedules/uRotinaEmLista.h"

using platform::Query;
using platform::TDateTime;

namespace {

// Shared refusal of the direction setters. It never returns, so a setter's assignment after it
// runs for accepted values alone.
[[noreturn]] void ValorInvalido(const char* propriedade) {
    throw platform::Exception(std::string("Valor inválido para a propriedade '") + propriedade + "'.");
}

// ":p0, :p1, ..." for n values, and their binding.
std::string Marcadores(const std::string& prefixo, size_t n) {
    std::string s;
    // Marcadores("i", 3) gives ":i0, :i1, :i2". For n = 0 the text is empty and would leave "IN
    // ()", so callers first make sure that their set has ids.
    for (size_t i = 0; i < n; ++i) s += (i ? ", :" : ":") + prefixo + std::to_string(i);
    return s;
}

void Vincular(Query& q, const std::string& prefixo, const std::set<int32_t>& ids) {
    // Numbers the parameters from 0 in the set's ascending order, which matches Marcadores when
    // prefix and size are the same: {7, 12} under "i" binds i0 = 7 and i1 = 12.
    size_t i = 0;
    for (int32_t id : ids) q.ParamByName(prefixo + std::to_string(i++)).SetAsInteger(id);
}

// Gives the separator to put before the next message: nothing while the text so far is blank, a
// line break afterwards.
std::string QuebraSeNaoVazio(const std::string& texto) {
    return TrimStr(texto).empty() ? std::string() : "\r\n";
}

// Trips of these two types do not follow their schedule's state: the search ignores the schedule's
// block for them, and the validator skips the block, stoppage and frequency checks of the
// schedule.
bool Extra(const std::string& tipo) { return IsOneOfIgnoreCase(tipo, {"Extra", "Deslocamento"}); }

// Both texts stay empty for an owner without a state row in force.
struct Estado {
    std::string Situacao, TipoBloqueio;
};

// The latest state rows in force on a date (the highest Id whose date is not after it) of
// a set of schedules or trips, by owner id. `tabela` and `dono` are this file's names.
std::map<int32_t, Estado> Estados(platform::Connection* c, const std::string& tabela, const std::string& dono,
                                  const std::set<int32_t>& ids, TDateTime data) {
    // An owner with no state dated on or before the date has no entry in the map, so callers look
    // up with find or test for empty.
    std::map<int32_t, Estado> r;
    if (ids.empty()) return r;
    Query q(c);
    // The inner query picks one Id per owner and the outer one reads that row. The highest Id
    // wins, not the latest date: with Id 5 dated the 10th and Id 8 dated the 2nd, a look-up for
    // the 15th takes Id 8. The table and column names are joined into the text because they cannot
    // be bound, so they must be constants of the code.
    q.SetSQL("SELECT S." + dono + " AS Dono, S.Situacao, S.TipoBloqueio FROM " + tabela +
             " S WHERE S.Id IN (" + "SELECT MAX(M.Id) FROM " + tabela + " M WHERE M." + dono + " IN (" +
             Marcadores("i", ids.size()) + ") AND M.DataSituacao <= :Data GROUP BY M." + dono + ")");
    Vincular(q, "i", ids);
    q.ParamByName("Data").SetAsDate(platform::DateOf(data));
    q.Open();
    for (q.First(); !q.Eof(); q.Next())
        r[q.FieldByName("Dono").AsInteger()] = {q.FieldByName("Situacao").AsString(),
                                                q.FieldByName("TipoBloqueio").AsString()};
    return r;
}

Estado EstadoDe(platform::Connection* c, const std::string& tabela, const std::string& dono, int32_t id,
                TDateTime data) {
    // Runs the list form with a single id, so one owner and many follow the same rule; no row in
    // force gives an empty state.
    auto m = Estados(c, tabela, dono, {id}, data);
    return m.empty() ? Estado{} : m.begin()->second;
}

}  // namespace

// ---- TKaHorario ----

TKaHorario::TKaHorario()
    : Linha(std::make_unique<TKaHorarioLinha>()),
      Empresa(std::make_unique<TKaHorarioEmpresa>()),
      TipoVeiculo(std::make_unique<TKaHorarioTipoVeiculo>()),
      PoltronaEspecialJovem(std::make_unique<std::vector<std::string>>()),
      PoltronaEspecialIdoso(std::make_unique<std::vector<std::string>>()),
      PoltronaEspecialIdosoParcial(std::make_unique<std::vector<std::string>>()),
      PoltronaEspecialDeficiente(std::make_unique<std::vector<std::string>>()),
      PoltronaEspecialEspacoMulher(std::make_unique<std::vector<std::string>>()),
      PoltronaEspecialAcaoPromocional(std::make_unique<std::vector<std::string>>()),
      PoltronaEspecialLista(std::make_unique<std::vector<TKaHorarioPoltronaEspecial>>()),
      Via(std::make_unique<std::vector<std::string>>()) {}

TKaHorario::~TKaHorario() = default;

// Releases the parts the constructor made and leaves their pointers null; the plain fields keep
// their values. The search's column readers go through Linha, Empresa and TipoVeiculo, so a
// cleared object cannot take a new row.
void TKaHorario::Limpar() {
    Linha.reset();
    Empresa.reset();
    TipoVeiculo.reset();
    PoltronaEspecialJovem.reset();
    PoltronaEspecialIdoso.reset();
    PoltronaEspecialIdosoParcial.reset();
    PoltronaEspecialDeficiente.reset();
    PoltronaEspecialEspacoMulher.reset();
    PoltronaEspecialAcaoPromocional.reset();
    PoltronaEspecialLista.reset();
    Via.reset();
}

void TKaHorario::SetSentido(const std::string& v) {
    // Case does not matter and the text is stored as it was given. An empty direction is refused
    // here, while the search's own setter accepts it.
    if (!IsOneOfIgnoreCase(v, {"Ida", "Volta"})) ValorInvalido("Sentido");
    FSentido = v;
}

int32_t TKaHorario::BuscarQuantidade(const std::string& tipo) const {
    // Answers the first entry of exactly this type, with case and accents counting, and 0 when
    // there is none or the list was released.
    if (PoltronaEspecialLista)
        for (const auto& e : *PoltronaEspecialLista)
            if (e.Tipo == tipo) return e.Quantidade;
    return 0;
}

int32_t TKaHorario::BuscarQuantidadeAcaoPromo(const std::string&) const {
    // The argument is not used. Every promotional entry is added up, so two entries of 2 and 3
    // answer 5, where BuscarQuantidade would stop at the first and answer 2.
    int32_t n = 0;
    if (PoltronaEspecialLista)
        for (const auto& e : *PoltronaEspecialLista)
            if (e.Tipo == "Ação promocional") n += e.Quantidade;
    return n;
}

// ---- TKaHorarioBusca ----

TKaHorarioBusca::TKaHorarioBusca() = default;
TKaHorarioBusca::~TKaHorarioBusca() = default;

void TKaHorarioBusca::SetSentido(const std::string& v) {
    // An empty direction is valid in a search: Executar sends it as NULL, so the caller need not
    // choose between outbound and return.
    if (!v.empty() && !IsOneOfIgnoreCase(v, {"Ida", "Volta"})) ValorInvalido("Sentido");
    FSentido = v;
}

void TKaHorarioBusca::Limpar() {
    // Drops the rows and the connection but keeps the search criteria. Connection must be set
    // again before the next Executar.
    FHorarios.clear();
    Connection = nullptr;
}

namespace {

// The schedule procedure's row as the search reads it: every column NULL as zero, "" or no
// date, as the schedule's fields start.
// clang-format off
const platform::ColunasLinha<TKaHorario> kColunasBusca{"TKaHorario", {
     platform::ComPadrao("Horario_Id", &TKaHorario::Id),
     platform::ComPadrao("Viagem_Id", &TKaHorario::Viagem_Id),
     platform::ComPadrao("Conexao_Id", &TKaHorario::Conexao_Id),
     platform::ComPadrao("Tipo", &TKaHorario::Tipo),
     platform::ComPadrao("Descricao", &TKaHorario::Descricao),
     platform::ComPadraoEm<TKaHorario>("Linha_Id", [](TKaHorario& h) -> auto& { return h.Linha->Id; }),
     platform::ComPadraoEm<TKaHorario>("Linha_Codigo", [](TKaHorario& h) -> auto& { return h.Linha->Codigo; }),
     platform::ComPadraoEm<TKaHorario>("Linha_Descricao", [](TKaHorario& h) -> auto& { return h.Linha->Descricao; }),
     platform::ComPadraoEm<TKaHorario>("Linha_Prefixo", [](TKaHorario& h) -> auto& { return h.Linha->Prefixo; }),
     platform::ComPadraoEm<TKaHorario>("Linha_Recurso", [](TKaHorario& h) -> auto& { return h.Linha->Recurso; }),
     platform::ComPadraoEm<TKaHorario>("Empresa_Codigo", [](TKaHorario& h) -> auto& { return h.Empresa->Codigo; }),
     platform::ComPadraoEm<TKaHorario>("Empresa_Nome", [](TKaHorario& h) -> auto& { return h.Empresa->Nome; }),
     platform::ComPadraoEm<TKaHorario>("TipoVeiculo_Id", [](TKaHorario& h) -> auto& { return h.TipoVeiculo->Id; }),
     platform::ComPadraoEm<TKaHorario>("TipoVeiculo_DescEmpresa", [](TKaHorario& h) -> auto& { return h.TipoVeiculo->DescricaoEmpresa; }),
     platform::ComPadraoEm<TKaHorario>("TipoVeiculo_DescReduzida", [](TKaHorario& h) -> auto& { return h.TipoVeiculo->DescricaoReduzida; }),
     platform::ComPadraoEm<TKaHorario>("TipoVeiculo_Categoria_DescricaoReduzida", [](TKaHorario& h) -> auto& { return h.TipoVeiculo->Categoria_DescricaoReduzida; }),
     platform::ComPadraoEm<TKaHorario>("TipoVeiculo_CategoriaSAT", [](TKaHorario& h) -> auto& { return h.TipoVeiculo->CategoriaSAT; }),
     platform::ComPadraoEm<TKaHorario>("CategoriaSAT_Lista", [](TKaHorario& h) -> auto& { return h.TipoVeiculo->CategoriaSAT_Lista; }),
     platform::ComPadraoEm<TKaHorario>("Categoria_DescricaoReduzida_Lista", [](TKaHorario& h) -> auto& { return h.TipoVeiculo->Categoria_DescricaoReduzida_Lista; }),
     platform::ComPadrao("DataSaidaRef", &TKaHorario::DataSaidaRef),
     platform::ComPadrao("HoraSaidaRef", &TKaHorario::HoraSaidaRef),
     platform::ComPadrao("DataSaidaInicial", &TKaHorario::DataSaidaInicial),
     platform::ComPadrao("HoraSaidaInicial", &TKaHorario::HoraSaidaInicial),
     platform::ComPadrao("HoraViagem", &TKaHorario::HoraViagem),
     platform::ComPadrao("DataChegada", &TKaHorario::DataChegada),
     platform::ComPadrao("HoraChegada", &TKaHorario::HoraChegada),
     platform::ComPadrao("TempoViagem", &TKaHorario::TempoViagem),
     platform::ComPadrao("Linha_Tipo", &TKaHorario::Linha_Tipo),
     platform::ComPadrao("MapaPoltrona_Id", &TKaHorario::MapaPoltrona_Id)}};
// clang-format on

}  // namespace

// Works in three stages: the procedure leaves its result in a table of the same name, one query on
// the same connection reads it into row objects, and Completar fills in what the procedure does
// not give. Returns whether a row is left after the last filter.
bool TKaHorarioBusca::Executar() {
    // Emptied before anything can fail, so a search that throws does not leave the rows of the one
    // before.
    FHorarios.clear();
    try {
        Query p(Connection);
        p.SetSQL(
            "CALL Proc_ConsHorarios(:DataViagem, :Origem, :Destino, :Embarque, :Desembarque, "
            ":IncluirParalisado, :IncluirBloqueado, :IncluirCancelado, :IncluirConcluido, :IncluirSemFreq, "
            ":Linha, :HoraSaida, :Sentido)");
        p.ParamByName("DataViagem").SetAsDate(platform::DateOf(DataViagem));
        p.ParamByName("Origem").SetAsString(Origem);
        p.ParamByName("Destino").SetAsString(Destino);
        // A missing boarding or landing stop is replaced by the origin or destination, for this
        // procedure call alone; the members themselves stay empty.
        p.ParamByName("Embarque").SetAsString(Embarque.empty() ? Origem : Embarque);
        p.ParamByName("Desembarque").SetAsString(Desembarque.empty() ? Destino : Desembarque);
        const std::pair<const char*, TKaHorarioValidacao> incluir[] = {{"IncluirParalisado", hvParalisacao},
                                                                       {"IncluirBloqueado", hvBloqueio},
                                                                       {"IncluirCancelado", hvCancelamento},
                                                                       {"IncluirConcluido", hvConclusao},
                                                                       {"IncluirSemFreq", hvFrequencia}};
        // The flags are the reverse of the set: a validation that is present excludes those
        // departures. With {hvCancelamento, hvFrequencia}, as Localizar sends, IncluirCancelado
        // and IncluirSemFreq are 0 and the other three are 1, so stopped, blocked and concluded
        // departures still come back.
        for (const auto& [nome, v] : incluir) p.ParamByName(nome).SetAsInteger(Validacao.count(v) ? 0 : 1);
        // The optional filters are sent as typed NULLs when not given, since an empty text would
        // be a value to compare with.
        if (Linha.empty())
            p.ParamByName("Linha").Clear(platform::FieldType::String);
        else
            p.ParamByName("Linha").SetAsString(Linha);
        if (HoraSaida.IsUnset())
            p.ParamByName("HoraSaida").Clear(platform::FieldType::Time);
        else
            p.ParamByName("HoraSaida").SetAsTime(HoraSaida);
        if (FSentido.empty())
            p.ParamByName("Sentido").Clear(platform::FieldType::String);
        else
            p.ParamByName("Sentido").SetAsString(FSentido);
        p.ExecSQL();
    } catch (const std::exception& e) {
        // Whatever the call throws leaves as platform::Exception with the same message, so callers
        // see one type for a failure of the procedure.
        throw platform::Exception(e.what());
    }

    Query q(Connection);
    // The day's trips mostly share one seat layout: each layout's categories are a
    // subquery of its own, which the server's subquery cache asks once per distinct layout
    // instead of once per row.
    q.SetSQL(
        "SELECT P.*, IFNULL(Viagem.MapaPoltrona_Id, 0) AS MapaPoltrona_Id, "
        "(SELECT Func_ViagemMapaPoltrona_Categoria(Viagem.MapaPoltrona_Id) FROM (SELECT 1) U) "
        "AS CategoriaSAT_Lista, "
        "(SELECT Func_ViagemMapaPoltrona_Categoria_DescricaoReduzida(Viagem.MapaPoltrona_Id) FROM (SELECT 1) U) "
        "AS Categoria_DescricaoReduzida_Lista "
        "FROM Proc_ConsHorarios P LEFT JOIN Viagem ON Viagem.Id = P.Viagem_Id "
        "WHERE P.DataSaidaRef IS NOT NULL AND P.Linha_Tipo = :Linha_Tipo "
        "ORDER BY P.HoraViagem, P.Conexao_Id");
    // The flag switches between the two kinds of line; one search lists charter departures or
    // regular ones, not both.
    q.ParamByName("Linha_Tipo").SetAsString(MostrarSomenteHorarioFretamento ? "Fretamento" : "Rodoviário");
    q.Open();
    std::vector<std::unique_ptr<TKaHorario>> linhas;
    platform::LeitorLinha<TKaHorario> ler(kColunasBusca);
    for (q.First(); !q.Eof(); q.Next()) {
        // The constructor creates Linha, Empresa, TipoVeiculo and the seat lists, which the column
        // readers and the completion steps dereference without a test.
        auto h = std::make_unique<TKaHorario>();
        ler.Ler(q, *h);
        // A direction other than "Ida" or "Volta" refuses the row; the flag is on for 1 only.
        h->SetSentido(q.FieldByName("Sentido").AsString());
        h->Horario_OperacaoSimultanea = q.FieldByName("Horario_AproveitamentoSimultaneo").AsInteger() == 1;
        linhas.push_back(std::move(h));
    }
    // Must run before the filter below, which depends on the Viagem_Restrita text written here.
    Completar(linhas);
    // A connection with any restriction text is dropped, while a direct trip with one stays in the
    // list and carries its message. Rows that are kept are moved out, so linhas holds null
    // pointers afterwards.
    for (auto& h : linhas)
        if (!(h->Conexao_Id > 0 && !h->Viagem_Restrita.empty())) FHorarios.push_back(std::move(h));
    return !FHorarios.empty();
}

// Gathers the ids that the completion steps put in their IN lists. Being sets, they hold an id
// once however many rows share it.
TKaHorarioBusca::TIdsBusca TKaHorarioBusca::Ids(const TLinhasBusca& linhas) {
    TIdsBusca ids;
    // The names bind by position to the members of TIdsBusca, here and in the steps that unpack it
    // again. Since most of them have the same type, a changed order there would compile and swap
    // the sets.
    auto& [viagens, horariosComViagem, horariosSemViagem, horarios, mapas, linhasIds, conexoes] = ids;
    for (const auto& h : linhas) {
        horarios.insert(h->Id);
        linhasIds.insert(h->Linha->Id);
        // 0 stands for a row without a trip layout, as the search's IFNULL returns it, and is left
        // out.
        if (h->MapaPoltrona_Id != 0) mapas.insert(h->MapaPoltrona_Id);
        if (h->Viagem_Id > 0) {
            viagens.insert(h->Viagem_Id);
            horariosComViagem.insert(h->Id);
            // Connections are collected for rows with a trip, because the restriction step skips
            // the others.
            if (h->Conexao_Id > 0) conexoes.insert(h->Conexao_Id);
        } else {
            horariosSemViagem.insert(h->Id);
        }
    }
    return ids;
}

// Each step reads what it needs for every row in one statement (or, for the cashback,
// through the procedure's list form).
void TKaHorarioBusca::Completar(TLinhasBusca& linhas) {
    // The ids are taken once, before any step, and serve them all. The steps write separate fields
    // of the rows.
    const TIdsBusca ids = Ids(linhas);
    CompletarCashBack(linhas);
    CompletarRestricoes(linhas, ids);
    CompletarAndares(linhas, ids);
    CompletarEstados(linhas, ids);
    // The two calls split the rows between them through the last argument: rows with a trip take
    // the trip's special seats and the others the schedule's, so neither call touches the other's
    // rows.
    CompletarEspeciais(linhas, "ViagemPoltronaEspecial", "Viagem_Id", ids.viagens, true);
    CompletarEspeciais(linhas, "HorarioPoltronaEspecial", "Horario_Id", ids.horariosSemViagem, false);
    CompletarVias(linhas, ids);
}

// Cashback, per row: the procedure's arguments are the row's.
void TKaHorarioBusca::CompletarCashBack(TLinhasBusca& linhas) {
    // The offer is looked up on request; without the flag the cashback fields keep their starting
    // values.
    if (ConsultarCashBack) {
        Query c(Connection), r(Connection);
        c.SetSQL(
            "CALL Proc_ConsCashback(:DataVenda, :DataViagem, :Linha_Codigo, :DataSaida, :HoraSaida, "
            ":Horario_Sentido, :Origem, :Destino, :Embarque, :Desembarque, :AgenciaEmitente, "
            ":TipoVeiculo_Id)");
        // Used for the list and again for the one-by-one fallback, so both ways send the same
        // arguments for a row.
        auto vincular = [&](const TKaHorario* h) {
            c.ParamByName("DataVenda").SetAsDate(platform::Today());
            c.ParamByName("DataViagem").SetAsDate(platform::DateOf(DataViagem));
            c.ParamByName("Linha_Codigo").SetAsString(h->Linha->Codigo);
            c.ParamByName("DataSaida").SetAsDate(platform::DateOf(h->DataSaidaRef));
            c.ParamByName("HoraSaida").SetAsTime(platform::TimeOf(h->HoraSaidaRef));
            c.ParamByName("Horario_Sentido").SetAsString(h->Sentido());
            c.ParamByName("Origem").SetAsString(Origem);
            c.ParamByName("Destino").SetAsString(Destino);
            c.ParamByName("Embarque").SetAsString(Embarque);
            c.ParamByName("Desembarque").SetAsString(Desembarque);
            c.ParamByName("AgenciaEmitente").SetAsString(AgenciaEmitente);
            c.ParamByName("TipoVeiculo_Id").SetAsInteger(h->TipoVeiculo->Id);
        };
        r.SetSQL("SELECT * FROM Proc_ConsCashback");
        // The procedure answers every row, all of them in one statement (its list form).
        std::vector<TKaHorario*> comViagem;
        for (const auto& h : linhas)
            if (h->Viagem_Id > 0) comViagem.push_back(h.get());
        TRotinaEmLista lista(Connection, "Proc_ConsCashback_Lista");
        // chaves[i] is the list key of comViagem[i]. The two vectors grow together and must keep
        // the same order.
        std::vector<size_t> chaves;
        for (const TKaHorario* h : comViagem) {
            vincular(h);
            chaves.push_back(lista.Anexar(c));
        }
        lista.Executar();
        // Each row takes its answer from the list when that ran. Otherwise the procedure is called
        // for the row alone and r reads its result table before the next call.
        for (size_t i = 0; i < comViagem.size(); ++i) {
            TKaHorario* h = comViagem[i];
            // The row's answer out of the list or, when the list could not be sent, its
            // own statement's.
            const platform::Query* resposta = &r;
            if (lista.Executada()) {
                // No answer leaves the row's cashback fields as they were, the same as the empty
                // result in the fallback.
                if (lista.Respostas(chaves[i]) == 0) continue;
                resposta = &lista.Resposta(chaves[i], 0);
            } else {
                vincular(h);
                c.ExecSQL();
                r.Open();
                if (r.IsEmpty()) continue;
            }
            const platform::Query& a = *resposta;
            // An offer counts here when an agency may issue it. One meant for other channels goes
            // to the else branch, which clears the fields so the row shows no cashback.
            if (IsOneOfIgnoreCase(a.FieldByName("Cashback_Emissor").AsString(),
                                  {"Agência", "Agência, internet e aplicativo"})) {
                h->CashBack_Id = a.FieldByName("CashBack_Id").AsInteger();
                // An answer that carries id 0 fills the texts but does not turn the cashback on.
                h->CashBack_Ativo = h->CashBack_Id != 0;
                h->CashBack_Descricao = a.FieldByName("CashBack_Descricao").AsString();
                h->CashBack_Tipo = a.FieldByName("Cashback_Tipo").AsString();
                h->CashBack_Valor = a.FieldByName("CashBack_Valor").AsCurrency();
                h->CashBack_VendaEmAberto = a.FieldByName("CashBack_VendaEmAberto").AsInteger() != 0;
            } else {
                h->CashBack_Ativo = false;
                h->CashBack_Id = 0;
                h->CashBack_Descricao.clear();
                h->CashBack_Tipo.clear();
                h->CashBack_Valor = platform::Currency();
                h->CashBack_VendaEmAberto = false;
            }
        }
    }
}

// Sale restrictions: the function per trip and stretch; the legs of all the
// connections in one statement.
void TKaHorarioBusca::CompletarRestricoes(TLinhasBusca& linhas, const TIdsBusca& ids) {
    const auto& [viagens, horariosComViagem, horariosSemViagem, horarios, mapas, linhasIds, conexoes] = ids;
    {
        // One leg of a connection: its trip and the codes of its two end stops. The legs are
        // grouped by connection id, so each row finds its own without another query.
        struct Perna {
            int32_t Viagem_Id;
            std::string Inicial, Final;
        };
        std::map<int32_t, std::vector<Perna>> pernas;
        // The legs come in the order of their ids, and the restriction messages of a connection
        // are joined in that order.
        if (!conexoes.empty()) {
            Query l(Connection);
            l.SetSQL(
                "SELECT T.HorarioConexao_Id, IFNULL(T.Viagem_Id, 0) AS Viagem_Id, I.Codigo AS Inicial, "
                "F.Codigo AS Final FROM HorarioConexaoTrecho T "
                "JOIN Seccionamento I ON I.Id = T.Seccionamento_Id_Inicial "
                "JOIN Seccionamento F ON F.Id = T.Seccionamento_Id_Final "
                "WHERE T.HorarioConexao_Id IN (" +
                Marcadores("c", conexoes.size()) + ") ORDER BY T.Id");
            Vincular(l, "c", conexoes);
            l.Open();
            for (l.First(); !l.Eof(); l.Next())
                pernas[l.FieldByName("HorarioConexao_Id").AsInteger()].push_back(
                    {l.FieldByName("Viagem_Id").AsInteger(), l.FieldByName("Inicial").AsString(),
                     l.FieldByName("Final").AsString()});
        }
        Query f(Connection), t(Connection);
        f.SetSQL(
            "SELECT Func_VerificarViagemRestricaoVenda(:Viagem_Id, :Origem_Codigo,  :Destino_Codigo, "
            ":Embarque_Codigo, :Desembarque_Codigo, :Poltrona, :Tipo, :TipoRestricao); ");
        t.SetSQL("CALL Proc_ConsHorarioConexaoTrecho(:Conexao_Id, :Origem, :Destino)");
        auto vincular = [](Query& q, int32_t viagem, const std::string& o, const std::string& d,
                           const std::string& e, const std::string& a, const char* tipo) {
            // Shared by the batch and the single calls, so their bindings agree. Seat 0 and
            // "Agência" are fixed for the search; TipoRestricao tells a direct trip ("Ambos") from
            // a leg ("Conexão").
            q.ParamByName("Viagem_Id").SetAsInteger(viagem);
            q.ParamByName("Origem_Codigo").SetAsString(o);
            q.ParamByName("Destino_Codigo").SetAsString(d);
            q.ParamByName("Embarque_Codigo").SetAsString(e);
            q.ParamByName("Desembarque_Codigo").SetAsString(a);
            q.ParamByName("Poltrona").SetAsInteger(0);
            q.ParamByName("Tipo").SetAsString("Agência");
            q.ParamByName("TipoRestricao").SetAsString(tipo);
        };
        auto restricao = [&](int32_t viagem, const std::string& o, const std::string& d, const std::string& e,
                             const std::string& a, const char* tipo) {
            vincular(f, viagem, o, d, e, a, tipo);
            f.Open();
            // No row and a NULL both become an empty text, which the code below reads as no
            // restriction.
            return f.IsEmpty() || f.Fields(0).IsNull() ? std::string() : f.Fields(0).AsString();
        };
        {
            // The departures' own restrictions in one statement rather than one each (the
            // call's read memory hands each row its answer).
            std::vector<std::unique_ptr<Query>> antes;
            std::vector<Query*> runs;
            for (const auto& h : linhas) {
                // Picks the same rows that the loop below sends through the "Ambos" call: those
                // with a trip and without a connection. Text and bindings must match that call for
                // its answer to be found ready.
                if (h->Viagem_Id <= 0 || h->Conexao_Id != 0) continue;
                antes.push_back(std::make_unique<Query>(Connection));
                antes.back()->SetSQL(f.SQL());
                vincular(*antes.back(), h->Viagem_Id, Origem, Destino, Embarque, Desembarque, "Ambos");
                // The queries sit behind unique_ptr, so these raw pointers stay valid while the
                // vector grows. antes must live until ReadAhead has run.
                runs.push_back(antes.back().get());
            }
            platform::ReadAhead(runs);
        }
        for (auto& h : linhas) {
            if (h->Viagem_Id <= 0) continue;
            h->Viagem_Restrita.clear();
            // A direct trip is asked once, with the stops of the search. A connection is asked leg
            // by leg and its messages are added together.
            if (h->Conexao_Id == 0) {
                h->Viagem_Restrita = restricao(h->Viagem_Id, Origem, Destino, Embarque, Desembarque, "Ambos");
                continue;
            }
            // A leg without a restriction adds nothing, not even a line break.
            auto juntar = [&](const std::string& msg) {
                if (msg.empty()) return;
                // With "A" already there, adding "B" gives "A\r\nB"; the first message gets no
                // break in front.
                h->Viagem_Restrita += QuebraSeNaoVazio(h->Viagem_Restrita) + msg;
            };
            // For a leg, its own end stops serve both as origin and destination and as boarding
            // and landing. A connection without stored legs yields an empty list and adds nothing.
            for (const Perna& p : pernas[h->Conexao_Id])
                juntar(restricao(p.Viagem_Id, p.Inicial, p.Final, p.Inicial, p.Final, "Conexão"));
            // After the stored legs come those that the procedure answers for the searched origin
            // and destination. A restriction on any of them also counts, and so takes the
            // connection out of the search's result.
            t.ParamByName("Conexao_Id").SetAsInteger(h->Conexao_Id);
            t.ParamByName("Origem").SetAsString(Origem);
            t.ParamByName("Destino").SetAsString(Destino);
            t.Open();
            std::vector<Perna> doProc;
            for (t.First(); !t.Eof(); t.Next())
                doProc.push_back({t.FieldByName("Viagem_Id").AsInteger(),
                                  t.FieldByName("Origem_Codigo").AsString(),
                                  t.FieldByName("Destino_Codigo").AsString()});
            for (const Perna& p : doProc)
                juntar(restricao(p.Viagem_Id, p.Inicial, p.Final, p.Inicial, p.Final, "Conexão"));
        }
    }
}

// Seat numbers per floor of every trip layout.
void TKaHorarioBusca::CompletarAndares(TLinhasBusca& linhas, const TIdsBusca& ids) {
    const auto& [viagens, horariosComViagem, horariosSemViagem, horarios, mapas, linhasIds, conexoes] = ids;
    if (!mapas.empty()) {
        // Layout id to the texts of floor 1 and floor 2. Rows that share a layout get their lists
        // from one reading of it.
        std::map<int32_t, std::pair<std::string, std::string>> andares;
        Query a(Connection);
        a.SetSQL("SELECT MapaPoltrona_Id, Numero, Andar FROM MapaPoltronaItem WHERE MapaPoltrona_Id IN (" +
                 Marcadores("m", mapas.size()) + ") ORDER BY MapaPoltrona_Id, Numero");
        Vincular(a, "m", mapas);
        a.Open();
        for (a.First(); !a.Eof(); a.Next()) {
            auto& par = andares[a.FieldByName("MapaPoltrona_Id").AsInteger()];
            // Each seat is padded to two digits and ends its own line: seats 5 and 12 give
            // "05\r\n12\r\n", with a break after the last one too.
            const std::string n = PadZeros(std::to_string(a.FieldByName("Numero").AsInteger()), 2) + "\r\n";
            const int andar = a.FieldByName("Andar").AsInteger();
            // A seat marked with any other floor goes into neither list.
            if (andar == 1)
                par.first += n;
            else if (andar == 2)
                par.second += n;
        }
        for (auto& h : linhas) {
            if (h->MapaPoltrona_Id == 0) continue;
            // A layout without seat items gets an empty pair here, so both lists come out empty.
            h->ListaPoltronasAndar1 = andares[h->MapaPoltrona_Id].first;
            h->ListaPoltronasAndar2 = andares[h->MapaPoltrona_Id].second;
        }
    }
}

// Trip and schedule states at the travel date, and the schedules' stoppages.
void TKaHorarioBusca::CompletarEstados(TLinhasBusca& linhas, const TIdsBusca& ids) {
    const auto& [viagens, horariosComViagem, horariosSemViagem, horarios, mapas, linhasIds, conexoes] = ids;
    // Rows without a trip are passed over by this step and keep the starting values of these
    // fields.
    if (!viagens.empty()) {
        const auto estHorario =
            Estados(Connection, "HorarioSituacao", "Horario_Id", horariosComViagem, DataViagem);
        const auto estViagem = Estados(Connection, "ViagemSituacao", "Viagem_Id", viagens, DataViagem);
        // A schedule can have several stoppage periods, hence the multimap. The IN list below is
        // never empty, because Ids adds a schedule to horariosComViagem whenever it adds a trip.
        std::multimap<int32_t, std::pair<TDateTime, TDateTime>> paradas;
        Query p(Connection);
        p.SetSQL("SELECT Horario_Id, DataInicial, DataFinal FROM HorarioParalisacao WHERE Horario_Id IN (" +
                 Marcadores("h", horariosComViagem.size()) + ")");
        Vincular(p, "h", horariosComViagem);
        p.Open();
        for (p.First(); !p.Eof(); p.Next())
            paradas.emplace(p.FieldByName("Horario_Id").AsInteger(),
                            std::make_pair(p.FieldByName("DataInicial").AsDateTime(),
                                           p.FieldByName("DataFinal").AsDateTime()));
        for (auto& h : linhas) {
            if (h->Viagem_Id <= 0) continue;
            // The stoppage is tested against the row's own reference departure date, while the
            // states above were read for the date of travel. The two can differ when the bus
            // leaves its first stop on an earlier day.
            const TDateTime saida = platform::DateOf(h->DataSaidaRef);
            h->Horario_Paralisado = false;
            auto [ini, fim] = paradas.equal_range(h->Id);
            // Both ends count: a stoppage from the 10th to the 12th covers a departure at 22:00 on
            // the 12th, because the time was cut off. One matching period is enough.
            for (auto it = ini; it != fim; ++it)
                if (double(it->second.first) <= double(saida) && double(saida) <= double(it->second.second))
                    h->Horario_Paralisado = true;
            auto v = estViagem.find(h->Viagem_Id);
            h->Viagem_Situacao = v == estViagem.end() ? std::string() : v->second.Situacao;
            h->Viagem_TipoBloqueio = v == estViagem.end() ? std::string() : v->second.TipoBloqueio;
            auto s = estHorario.find(h->Id);
            // A blocked schedule overrides whatever the trip's own state says and lends it the
            // type of block. Extra trips are exempt, and a block of type "Internet" is not carried
            // over to the trip.
            if (s != estHorario.end() && !Extra(h->Tipo) &&
                EqualsIgnoreCase(s->second.Situacao, "Bloqueado") && s->second.TipoBloqueio != "Internet") {
                h->Viagem_Situacao = "Bloqueada";
                h->Viagem_TipoBloqueio = s->second.TipoBloqueio;
            }
        }
    }
}

// Special seats: the trip's, or the schedule's for a row without a trip.
void TKaHorarioBusca::CompletarEspeciais(TLinhasBusca& linhas, const std::string& tabela, const std::string& dono,
                                         const std::set<int32_t>& ids, bool comViagem) {
    // Leaves early since an empty set would produce an invalid IN list.
    if (ids.empty()) return;
    std::map<int32_t, std::vector<TKaHorarioPoltronaEspecial>> tipos;
    std::map<int32_t, std::vector<std::pair<std::string, std::string>>> numeros;
    Query k(Connection);
    k.SetSQL("SELECT " + dono + " AS Dono, Tipo, Quantidade FROM " + tabela + " WHERE " + dono + " IN (" +
             Marcadores("k", ids.size()) + ") ORDER BY " + dono + ", Tipo, Id");
    Vincular(k, "k", ids);
    k.Open();
    for (k.First(); !k.Eof(); k.Next())
        tipos[k.FieldByName("Dono").AsInteger()].push_back(
            {k.FieldByName("Tipo").AsString(), k.FieldByName("Quantidade").AsInteger()});
    Query n(Connection);
    // The names follow from tabela: for "ViagemPoltronaEspecial" the numbers are read from
    // ViagemPoltronaEspecialNumero, joined on its column ViagemPoltronaEspecial_Id. A new owner
    // table has to keep this pattern.
    n.SetSQL("SELECT E." + dono + " AS Dono, E.Tipo, N.Poltrona FROM " + tabela + "Numero N JOIN " +
             tabela + " E ON E.Id = N." + tabela + "_Id WHERE E." + dono + " IN (" +
             Marcadores("n", ids.size()) + ") ORDER BY E." + dono + ", E.Tipo, N.Poltrona");
    Vincular(n, "n", ids);
    n.Open();
    for (n.First(); !n.Eof(); n.Next())
        numeros[n.FieldByName("Dono").AsInteger()].emplace_back(n.FieldByName("Tipo").AsString(),
                                                                n.FieldByName("Poltrona").AsString());
    for (auto& h : linhas) {
        // Keeps each call to its own kind of row. A trip without special seats therefore stays
        // without them and does not fall back to its schedule's.
        if ((h->Viagem_Id > 0) != comViagem) continue;
        const int32_t chave = comViagem ? h->Viagem_Id : h->Id;
        auto t = tipos.find(chave);
        // This list holds types and quantities and is filled even when the type has no numbered
        // seats, in which case the loop below is skipped.
        if (t != tipos.end()) *h->PoltronaEspecialLista = t->second;
        auto p = numeros.find(chave);
        if (p == numeros.end()) continue;
        for (const auto& [tipo, poltrona] : p->second) {
            // Sends each numbered seat to the list of its type. An unknown type leaves the pointer
            // null and its seats are passed over, although its quantity is still in
            // PoltronaEspecialLista.
            std::vector<std::string>* lista = nullptr;
            if (EqualsIgnoreCase(tipo, "Jovem"))
                lista = h->PoltronaEspecialJovem.get();
            else if (EqualsIgnoreCase(tipo, "Idoso"))
                lista = h->PoltronaEspecialIdoso.get();
            else if (EqualsIgnoreCase(tipo, "Espaço mulher"))
                lista = h->PoltronaEspecialEspacoMulher.get();
            else if (EqualsIgnoreCase(tipo, "Deficiente"))
                lista = h->PoltronaEspecialDeficiente.get();
            else if (EqualsIgnoreCase(tipo, "Ação promocional"))
                lista = h->PoltronaEspecialAcaoPromocional.get();
            else if (EqualsIgnoreCase(tipo, "Idoso parcial"))
                lista = h->PoltronaEspecialIdosoParcial.get();
            // Padded like the floor lists, so seat "7" appears as "07" in both.
            if (lista) lista->push_back(PadZeros(poltrona, 2));
        }
    }
}

// Via: the schedule's own main stops, else the line's; five at most.
void TKaHorarioBusca::CompletarVias(TLinhasBusca& linhas, const TIdsBusca& ids) {
    const auto& [viagens, horariosComViagem, horariosSemViagem, horarios, mapas, linhasIds, conexoes] = ids;
    if (!horarios.empty()) {
        std::map<int32_t, std::vector<std::string>> porHorario, porLinha;
        Query h(Connection);
        h.SetSQL(
            "SELECT HorarioVia.Horario_Id AS Dono, Seccionamento.Nome FROM HorarioVia "
            "JOIN Seccionamento ON Seccionamento.Id = HorarioVia.Seccionamento_Id "
            "WHERE HorarioVia.Horario_Id IN (" +
            Marcadores("h", horarios.size()) +
            ") "
            "ORDER BY HorarioVia.Horario_Id, HorarioVia.Id");
        Vincular(h, "h", horarios);
        h.Open();
        for (h.First(); !h.Eof(); h.Next())
            porHorario[h.FieldByName("Dono").AsInteger()].push_back(h.FieldByName("Nome").AsString());
        // No test of linhasIds is needed: Ids adds a line for every row that adds a schedule, so
        // it has an id whenever horarios does.
        Query l(Connection);
        l.SetSQL(
            "SELECT LinhaVia.Linha_Id AS Dono, Seccionamento.Nome FROM LinhaVia "
            "JOIN Seccionamento ON Seccionamento.Id = LinhaVia.Seccionamento_Id "
            "WHERE LinhaVia.Linha_Id IN (" +
            Marcadores("l", linhasIds.size()) +
            ") "
            "ORDER BY LinhaVia.Linha_Id, LinhaVia.Id");
        Vincular(l, "l", linhasIds);
        l.Open();
        for (l.First(); !l.Eof(); l.Next())
            porLinha[l.FieldByName("Dono").AsInteger()].push_back(l.FieldByName("Nome").AsString());
        for (auto& r : linhas) {
            // The two sources are not mixed. A schedule with 2 stops of its own shows those 2,
            // even if its line has 6; a schedule with none shows the first 5 of the line.
            auto it = porHorario.find(r->Id);
            const std::vector<std::string>* fonte = it != porHorario.end() ? &it->second : nullptr;
            if (!fonte) {
                auto jt = porLinha.find(r->Linha->Id);
                if (jt != porLinha.end()) fonte = &jt->second;
            }
            if (!fonte) continue;
            for (size_t i = 0; i < fonte->size() && i < 5; ++i) r->Via->push_back((*fonte)[i]);
        }
    }
}

// ---- TKaHorarioVerifica ----

TKaHorarioVerifica::TKaHorarioVerifica() = default;

void TKaHorarioVerifica::SetSentido(const std::string& v) {
    // An empty direction is refused, since the look-up by departure compares it for equality.
    if (!IsOneOfIgnoreCase(v, {"Ida", "Volta"})) ValorInvalido("Sentido");
    FSentido = v;
}

// Finds the departure and then runs the checks that Validacao asks for, stopping at the first
// refusal. A refusal raised as EKaHorarioVerifica becomes false with its text in FMsgErro; any
// other exception, a database failure or a sale restriction among them, goes up to the caller.
bool TKaHorarioVerifica::Executar() {
    // The states are read as of this date, so without it no check would mean anything. It is
    // thrown outside the try and reaches the caller as an exception, not as false.
    if (DataRef.IsUnset() || double(DataRef) == 0)
        throw platform::Exception("Data de referência indefinida na verificação do horário.");
    FHorario_Id = 0;
    FViagem_Id = 0;
    FMsgErro.clear();
    FExtra = false;
    // These two hold answers that Localizar may already have; empty means not asked yet. Clearing
    // them keeps an object used twice from judging the second departure by the first one's answer.
    FNaFrequencia.reset();
    FParalisado.reset();
    try {
        // Comes first because the checks below read the ids, states and flags it sets.
        Localizar();
        // This permission lifts the block, cancellation and conclusion checks of the trip and,
        // further down, the block and cancellation of the schedule. Stoppage, frequency, itinerary
        // and restriction are still checked.
        if (!PodeMarcarHorarioBloqueado) {
            if (Validacao.count(hvBloqueio) && EqualsIgnoreCase(FViagemSituacao, "Bloqueada") &&
                Viagem_TipoBloqueio != "Internet")
                throw EKaHorarioVerifica("Viagem bloqueada.");
            if (Validacao.count(hvCancelamento) && EqualsIgnoreCase(FViagemSituacao, "Cancelada"))
                throw EKaHorarioVerifica("Viagem cancelada.");
            if (Validacao.count(hvConclusao) && EqualsIgnoreCase(FViagemSituacao, "Concluída"))
                throw EKaHorarioVerifica("Viagem concluída.");
        }
        // An extra trip runs outside its schedule's calendar, so everything that judges the
        // schedule is skipped. Its itinerary and restrictions are still checked below.
        if (!FExtra) {
            if (!PodeMarcarHorarioBloqueado) {
                if (Validacao.count(hvBloqueio) && EqualsIgnoreCase(FHorarioSituacao, "Bloqueado"))
                    throw EKaHorarioVerifica("Horário bloqueado.");
                if (Validacao.count(hvCancelamento) && EqualsIgnoreCase(FHorarioSituacao, "Cancelado"))
                    throw EKaHorarioVerifica("Horário cancelado.");
            }
            // When the trip query already told whether the schedule is stopped, no statement is
            // run. After the search method, or for a schedule without a trip, the value is empty
            // and the next branch asks the database.
            if (Validacao.count(hvParalisacao) && FParalisado) {
                if (*FParalisado) throw EKaHorarioVerifica("Horário paralisado.");
            } else if (Validacao.count(hvParalisacao)) {
                Query q(Connection);
                q.SetSQL(
                    "SELECT 1 FROM HorarioParalisacao WHERE Horario_Id = :Horario_Id "
                    "AND :Data BETWEEN DataInicial AND DataFinal");
                q.ParamByName("Horario_Id").SetAsInteger(FHorario_Id);
                q.ParamByName("Data").SetAsDate(platform::DateOf(DataSaida));
                q.Open();
                if (!q.IsEmpty()) throw EKaHorarioVerifica("Horário paralisado.");
            }
            VerificarFrequencia();
        }
        // The route can be compared only with both ends known; with one of them missing this check
        // is passed over.
        if (!Origem.empty() && !Destino.empty()) VerificarItinerario();
        // In a fare query the flag alone decides whether restrictions are checked. Otherwise one
        // stop given among the four is enough.
        if (ConsultaTarifa
                ? VerificaRestricao
                : !(Origem.empty() && Embarque().empty() && Destino.empty() && Desembarque().empty()))
            VerificarRestricao();
        return true;
    } catch (const EKaHorarioVerifica& e) {
        FMsgErro = e.Message();
        return false;
    }
}

// Locates the departure in one of three ways: through the schedule search when the date of travel
// is known, else by the trip's departure date, time, line and direction, else by the bare schedule
// when no trip exists yet. FViagem_Id stays 0 in the last case, and the later checks choose their
// tables by it.
void TKaHorarioVerifica::Localizar() {
    if (Metodo == hvDataViagem) {
        TKaHorarioBusca b;
        b.Connection = Connection;
        b.Origem = Origem;
        b.Destino = Destino;
        b.Embarque = FEmbarque;
        b.Desembarque = FDesembarque;
        b.DataViagem = DataViagem;
        b.Linha = Linha;
        b.HoraSaida = HoraSaida;
        // Cancelled departures and those off the calendar are left out by the search itself.
        // Blocked, stopped and concluded ones still come back, so that Executar can refuse them
        // with their own message.
        b.Validacao = {hvCancelamento, hvFrequencia};
        if (!b.Executar()) throw EKaHorarioVerifica("Horário não disponível.");
        // The search orders by time of travel and then by connection id, so the earliest row is
        // taken and, at the same time, a direct trip (0) goes before a connection. The reference
        // points into b and is valid while b lives.
        const TKaHorario& h = *b.Horarios().front();
        FHorario_Id = h.Id;
        FViagem_Id = h.Viagem_Id;
        Conexao_Id = h.Conexao_Id;
        // Replaces the caller's value with the row's reference departure date, which the stoppage,
        // frequency and itinerary checks use next. Conexao_Id above is overwritten as well and
        // selects the kind of restriction asked for.
        DataSaida = h.DataSaidaRef;
        SetSentido(h.Sentido());
        FExtra = Extra(h.Tipo);
        // The caller's category has to be compared before the next statement overwrites it; in the
        // other order the test would always pass.
        if (Validacao.count(hvCategoria) && h.TipoVeiculo->CategoriaSAT != Categoria)
            throw EKaHorarioVerifica("A categoria do horário é diferente.");
        Categoria = h.TipoVeiculo->CategoriaSAT;
        // The states are read again for DataRef, since those on the search row were taken for the
        // date of travel.
        FHorarioSituacao =
            EstadoDe(Connection, "HorarioSituacao", "Horario_Id", FHorario_Id, DataRef).Situacao;
        const Estado v = EstadoDe(Connection, "ViagemSituacao", "Viagem_Id", FViagem_Id, DataRef);
        FViagemSituacao = v.Situacao;
        Viagem_TipoBloqueio = v.TipoBloqueio;
        return;
    }
    Query q(Connection);
    // One statement brings the trip with everything the checks need. If two confirmed trips leave
    // at 08:00, Id 40 off its calendar and Id 57 on it, 57 is chosen; if both run that day, the
    // lower Id wins.
    q.SetSQL(
        "SELECT Viagem.Id, Viagem.Horario_Id, Viagem.Tipo AS Viagem_Tipo, TipoVeiculo.CategoriaSAT, "
        "Func_ViagemMapaPoltrona_Categoria(Viagem.MapaPoltrona_Id) AS CategoriaSAT_Lista, "
        "Func_HorarioNaFrequencia(Viagem.Horario_Id, :DataSaida) AS NaFrequencia, "
        // The states in force on the reference date (the latest row not dated after it)
        // and the schedule's stoppage on the departure's date, as Estados and the
        // stoppage check read them.
        "(SELECT S.Situacao FROM ViagemSituacao S WHERE S.Viagem_Id = Viagem.Id AND S.DataSituacao <= :DataRef "
        " ORDER BY S.Id DESC LIMIT 1) AS ViagemSituacao, "
        "(SELECT S.TipoBloqueio FROM ViagemSituacao S WHERE S.Viagem_Id = Viagem.Id AND S.DataSituacao <= :DataRef "
        " ORDER BY S.Id DESC LIMIT 1) AS ViagemTipoBloqueio, "
        "(SELECT S.Situacao FROM HorarioSituacao S WHERE S.Horario_Id = Viagem.Horario_Id "
        " AND S.DataSituacao <= :DataRef ORDER BY S.Id DESC LIMIT 1) AS HorarioSituacao, "
        "EXISTS (SELECT 1 FROM HorarioParalisacao P WHERE P.Horario_Id = Viagem.Horario_Id "
        " AND :DataSaida BETWEEN P.DataInicial AND P.DataFinal) AS Paralisado "
        "FROM Viagem JOIN Horario ON Horario.Id = Viagem.Horario_Id "
        "JOIN Linha ON Linha.Id = Horario.Linha_Id "
        "LEFT JOIN TipoVeiculo ON TipoVeiculo.Id = Viagem.TipoVeiculo_Id "
        "WHERE Viagem.Confirmado = 1 AND Viagem.DataSaida = :DataSaida AND Viagem.HoraSaida = :HoraSaida "
        "AND Linha.Codigo = :Linha AND Horario.Sentido = :Sentido "
        // Two schedules of a line may leave at one time: the trip of the one that runs on
        // the date (the rule the schedule search lists by) is the departure meant. The
        // frequency answer is kept for the frequency check, which then asks nothing more.
        "ORDER BY Viagem.Tipo IN ('Extra', 'Deslocamento') OR NaFrequencia DESC, Viagem.Id LIMIT 1");
    // Date and time are cut to their own parts because the query compares each with its column for
    // equality.
    q.ParamByName("DataSaida").SetAsDate(platform::DateOf(DataSaida));
    q.ParamByName("HoraSaida").SetAsTime(platform::TimeOf(HoraSaida));
    q.ParamByName("Linha").SetAsString(Linha);
    q.ParamByName("Sentido").SetAsString(FSentido);
    q.ParamByName("DataRef").SetAsDate(platform::DateOf(DataRef));
    q.Open();
    if (!q.IsEmpty()) {
        FViagem_Id = q.FieldByName("Id").AsInteger();
        FHorario_Id = q.FieldByName("Horario_Id").AsInteger();
        FExtra = Extra(q.FieldByName("Viagem_Tipo").AsString());
        // A NULL answer leaves the value empty, and VerificarFrequencia then asks for itself
        // instead of taking it as a no.
        if (!q.FieldByName("NaFrequencia").IsNull()) FNaFrequencia = q.FieldByName("NaFrequencia").AsInteger() != 0;
        FViagemSituacao = q.FieldByName("ViagemSituacao").AsString();
        Viagem_TipoBloqueio = q.FieldByName("ViagemTipoBloqueio").AsString();
        FHorarioSituacao = q.FieldByName("HorarioSituacao").AsString();
        FParalisado = q.FieldByName("Paralisado").AsInteger() != 0;
        if (Validacao.count(hvCategoria)) {
            const std::string categoria = q.FieldByName("CategoriaSAT").AsString();
            const std::string lista = q.FieldByName("CategoriaSAT_Lista").AsString();
            // Commas plus one is the number of categories in the layout. An empty list or "A"
            // gives 1, and the vehicle type's category must match; "A,B" gives 2, and the wanted
            // category may be in the list or be the vehicle type's own.
            if (CountChar(U',', lista) + 1 < 2) {
                if (categoria != Categoria) throw EKaHorarioVerifica("A categoria do horário é diferente.");
            } else if (!IsInCommaList(Categoria, lista) && Categoria != categoria) {
                // Set in the multi-category case alone, so a caller can tell this refusal from the
                // plain mismatch with the same text.
                FCategHorarioDifCategMapa = true;
                throw EKaHorarioVerifica("A categoria do horário é diferente.");
            }
        }
        // Ends the search here: with a trip found, the schedule's own record is not consulted.
        return;
    }
    // No trip on that date, so the confirmed schedule of the same line, time and direction stands
    // in, the lowest Id if there are several. Its frequency and stoppage are not read here, which
    // leaves them to the later checks.
    Query h(Connection);
    h.SetSQL(
        "SELECT Horario.Id, TipoVeiculo.CategoriaSAT FROM Horario JOIN Linha ON Linha.Id = Horario.Linha_Id "
        "LEFT JOIN TipoVeiculo ON TipoVeiculo.Id = Horario.TipoVeiculo_Id "
        "WHERE Horario.Confirmado = 1 AND Linha.Codigo = :Linha AND Horario.HoraSaida = :HoraSaida "
        "AND Horario.Sentido = :Sentido ORDER BY Horario.Id LIMIT 1");
    h.ParamByName("Linha").SetAsString(Linha);
    h.ParamByName("HoraSaida").SetAsTime(platform::TimeOf(HoraSaida));
    h.ParamByName("Sentido").SetAsString(FSentido);
    h.Open();
    if (h.IsEmpty()) throw EKaHorarioVerifica("Horário não cadastrado.");
    FHorario_Id = h.FieldByName("Id").AsInteger();
    FHorarioSituacao = EstadoDe(Connection, "HorarioSituacao", "Horario_Id", FHorario_Id, DataRef).Situacao;
    if (Validacao.count(hvCategoria) && h.FieldByName("CategoriaSAT").AsString() != Categoria)
        throw EKaHorarioVerifica("A categoria do horário é diferente.");
}

// The one frequency rule, shared with the schedule search (Func_HorarioNaFrequencia).
void TKaHorarioVerifica::VerificarFrequencia() {
    // Uses the answer that came with the trip and goes to the database when there is none.
    if (FNaFrequencia) {
        if (!*FNaFrequencia) throw EKaHorarioVerifica("A data informada não está na frequência do horário.");
        return;
    }
    Query f(Connection);
    f.SetSQL("SELECT Func_HorarioNaFrequencia(:Horario_Id, :Data)");
    f.ParamByName("Horario_Id").SetAsInteger(FHorario_Id);
    f.ParamByName("Data").SetAsDate(platform::DateOf(DataSaida));
    f.Open();
    // No row, NULL and 0 all refuse the date; a schedule has to be positively on its calendar to
    // pass.
    if (f.IsEmpty() || f.Fields(0).IsNull() || f.Fields(0).AsInteger() == 0)
        throw EKaHorarioVerifica("A data informada não está na frequência do horário.");
}

// From a stop's route item (ComplementoRota, with Horario joined) to its agency and its
// kilometre mark on the schedule's line in the schedule's direction.
constexpr const char* kMarcaDaParada =
    "JOIN Seccionamento ON Seccionamento.Id = ComplementoRota.Seccionamento_Id "
    "JOIN ItinerarioLinhaRota ON ItinerarioLinhaRota.Linha_Id = Horario.Linha_Id "
    "AND ItinerarioLinhaRota.Rota_Id = ComplementoRota.Rota_Id "
    "JOIN LinhaKmTempo ON LinhaKmTempo.ItinerarioLinhaRota_Id = ItinerarioLinhaRota.Id "
    "AND LinhaKmTempo.ComplementoRota_Id = ComplementoRota.Id "
    "AND LinhaKmTempo.Sentido = IF(Horario.Sentido = 'Ida', '1', '2') ";

void TKaHorarioVerifica::VerificarItinerario() {
    // Every stop's mark in one statement: each is a join of seven tables that costs the
    // database more to plan than to run, and a sale checks its stops once per ticket.
    std::vector<std::string> codigos;
    // Stops that repeat are asked for once, ignoring case: with boarding equal to origin and
    // landing equal to destination, four codes become two and the list reads ":C0, :C1".
    for (const std::string& c : {Origem, Destino, Embarque(), Desembarque()})
        if (std::none_of(codigos.begin(), codigos.end(), [&](const std::string& x) { return EqualsIgnoreCase(x, c); }))
            codigos.push_back(c);
    std::string lista;
    for (size_t i = 0; i < codigos.size(); ++i) lista += (i ? ", :C" : ":C") + std::to_string(i);
    Query q(Connection);
    // A trip is judged by its own stops that are still active. Without a trip, the schedule's
    // stops count if a validity period covers the departure date; a period with no start or no end
    // is open on that side, and a cancelled one does not count.
    if (FViagem_Id != 0) {
        q.SetSQL(
            "SELECT Seccionamento.Codigo, LinhaKmTempo.KmPercurso FROM ViagemItem "
            "JOIN Viagem ON Viagem.Id = ViagemItem.Viagem_Id "
            "JOIN Horario ON Horario.Id = Viagem.Horario_Id "
            "JOIN ComplementoRota ON ComplementoRota.Id = ViagemItem.ComplementoRota_Id " +
            std::string(kMarcaDaParada) +
            "WHERE ViagemItem.Viagem_Id = :Id AND ViagemItem.Ativa = 1 AND Seccionamento.Codigo IN (" + lista + ")");
        q.ParamByName("Id").SetAsInteger(FViagem_Id);
    } else {
        q.SetSQL(
            "SELECT Seccionamento.Codigo, LinhaKmTempo.KmPercurso FROM HorarioItem "
            "JOIN Horario ON Horario.Id = HorarioItem.Horario_Id "
            "JOIN ComplementoRota ON ComplementoRota.Id = HorarioItem.ComplementoRota_Id " +
            std::string(kMarcaDaParada) +
            "WHERE HorarioItem.Horario_Id = :Id AND Seccionamento.Codigo IN (" + lista + ") "
            "AND EXISTS (SELECT 1 FROM HorarioItemDetalhe "
            "JOIN Vigencia ON Vigencia.Id = HorarioItemDetalhe.Vigencia_Id "
            "WHERE HorarioItemDetalhe.HorarioItem_Id = HorarioItem.Id "
            "AND (Vigencia.DataInicial IS NULL OR Vigencia.DataInicial <= :Data) "
            "AND (Vigencia.DataFinal IS NULL OR Vigencia.DataFinal >= :Data) "
            "AND NOT EXISTS (SELECT 1 FROM VigenciaCancel WHERE VigenciaCancel.Vigencia_Id = "
            "Vigencia.Id))");
        q.ParamByName("Id").SetAsInteger(FHorario_Id);
        q.ParamByName("Data").SetAsDate(platform::DateOf(DataSaida));
    }
    // Both statements contain the same list, so the codes are bound once, after the branch.
    for (size_t i = 0; i < codigos.size(); ++i) q.ParamByName("C" + std::to_string(i)).SetAsString(codigos[i]);
    q.Open();
    // The first row of each stop, as a look-up of that stop alone would take.
    std::vector<std::optional<double>> marcas(codigos.size());
    // A stop may appear in several rows; the test of marcas[i] keeps the first and ignores the
    // rest.
    for (; !q.Eof(); q.Next())
        for (size_t i = 0; i < codigos.size(); ++i)
            if (!marcas[i] && EqualsIgnoreCase(q.Fields(0).AsString(), codigos[i])) marcas[i] = q.Fields(1).AsFloat();
    // Answers the kilometre of a stop and refuses the departure when the stop had no row. The
    // message names the trip or the schedule, according to which one was read.
    auto km = [&](const std::string& codigo) {
        for (size_t i = 0; i < codigos.size(); ++i)
            if (EqualsIgnoreCase(codigos[i], codigo)) {
                if (marcas[i]) return *marcas[i];
                break;
            }
        throw EKaHorarioVerifica(FViagem_Id != 0 ? "O seccionamento " + codigo + " não está na viagem."
                                                 : "O seccionamento " + codigo + " não está no horário.");
    };
    // A stop missing from the route is named in the order the stops were looked up one by one.
    const double o = km(Origem);
    const double d = km(Destino);
    const double e = km(Embarque());
    const double a = km(Desembarque());
    // The exemption covers the order of the stops, not their presence: the four look-ups above
    // have already refused a stop that is off the route.
    if (AutorizarRecursoDesembarqueAposDestino) return;
    // The marks grow in the direction of travel, so the origin must come strictly before the
    // destination; equal marks are refused.
    if (o >= d)
        throw EKaHorarioVerifica("O itinerário " + Origem + " x " + Destino + " não está disponível.");
    // Boarding and landing must lie within the stretch sold, ends included. With origin at 0 and
    // destination at 300, 50 to 250 passes and so does 0 to 300; 250 to 50 and 50 to 320 are
    // refused.
    if (!(e < a && e >= o && a <= d))
        throw EKaHorarioVerifica("O itinerário " + Embarque() + " x " + Desembarque() +
                                 " não está disponível.");
}

void TKaHorarioVerifica::VerificarRestricao() {
    Query p(Connection);
    p.SetSQL(
        "CALL Proc_VerificarViagemRestricaoVenda(:Viagem_Id, :Origem, :Destino, :Embarque, :Desembarque, "
        ":Poltrona, :Tipo, :TipoRestricao)");
    p.ParamByName("Viagem_Id").SetAsInteger(FViagem_Id);
    p.ParamByName("Origem").SetAsString(Origem);
    p.ParamByName("Destino").SetAsString(Destino);
    p.ParamByName("Embarque").SetAsString(Embarque());
    p.ParamByName("Desembarque").SetAsString(Desembarque());
    // Without a seat the procedure gets NULL, where the search's function is given 0.
    if (Poltrona <= 0)
        p.ParamByName("Poltrona").Clear(platform::FieldType::Integer);
    else
        p.ParamByName("Poltrona").SetAsInteger(Poltrona);
    p.ParamByName("Tipo").SetAsString(TipoRestricao);
    p.ParamByName("TipoRestricao").SetAsString(Conexao_Id != 0 ? "Conexão" : "Ambos");
    // The procedure leaves its answer in a table of its own name, so it must run before the query
    // below, on the same connection.
    p.ExecSQL();
    Query r(Connection);
    r.Open("SELECT BloquearAproveitamento, Mensagem FROM Proc_VerificarViagemRestricaoVenda");
    // No row means no restriction applies.
    if (r.IsEmpty()) return;
    const std::string msg = r.FieldByName("Mensagem").AsString();
    // A message alone does not stop the sale: it is raised when the caller asked for restrictions
    // or when the row itself blocks the use. It is thrown as platform::Exception, so Executar lets
    // it through instead of returning false.
    if (!msg.empty() && (VerificaRestricao || r.FieldByName("BloquearAproveitamento").AsInteger() == 1))
        throw platform::Exception(msg);
}

// Looks for a replacement stretch and rewrites the four codes in place. The origin and destination
// that came in become boarding and landing, and the procedure's answer supplies the new origin and
// destination. The incoming boarding and landing codes are not read.
void TKaHorarioVerifica::VerificarRecurso_NEW(std::string& Origem_Codigo, std::string& Destino_Codigo,
                                              std::string& Embarque_Codigo, std::string& Desembarque_Codigo,
                                              const std::string& pLinha, const std::string& pSentido) {
    Query q(Connection);
    q.SetSQL("CALL Proc_VerificarRecurso_DS(:Linha_Codigo, :Embarque_Codigo, :Desembarque_Codigo)");
    q.ParamByName("Linha_Codigo").SetAsString(pLinha);
    q.ParamByName("Embarque_Codigo").SetAsString(Origem_Codigo);
    q.ParamByName("Desembarque_Codigo").SetAsString(Destino_Codigo);
    q.Open();
    // Without an answer all four codes stay as the caller passed them.
    if (q.IsEmpty()) return;
    // Copied before the assignments below overwrite them, because they are needed at the end.
    const std::string origem = Origem_Codigo, destino = Destino_Codigo;
    // The answer is given in the outbound sense: a row with origin A and destination B is used as
    // A to B for "Ida" and turned into B to A for any other direction.
    if (EqualsIgnoreCase(pSentido, "Ida")) {
        Origem_Codigo = q.FieldByName("Origem").AsString();
        Destino_Codigo = q.FieldByName("Destino").AsString();
    } else {
        Origem_Codigo = q.FieldByName("Destino").AsString();
        Destino_Codigo = q.FieldByName("Origem").AsString();
    }
    Embarque_Codigo = origem;
    Desembarque_Codigo = destino;
}
