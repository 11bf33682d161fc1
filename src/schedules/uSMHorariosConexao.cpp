// uSMHorariosConexao: the connection itineraries of the schedule module (see
// uSMHorarios.h): the legs of a connection between two stops with their fares per
// category and the itinerary's totals, the same legs without fares, the second version
// that finds each leg again through the schedule search and prices it through the fare
// pipeline, the category of one seat, and the vehicle type of a category. Fares come
// from private in-process fare and pricing modules bound to the calling session. Every
// value reaches the database bound; nothing is written.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "base/uTipo_Horario.h"
#include "base/uTipo_Sessao.h"
#include "base/uTipo_Tarifa.h"
#include "host/uContextoChamada.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "platform/db/ReadMemo.h"
#include "pricing/uSMPrecificacao.h"
#include "pricing/uTarifaCalculo.h"
#include "schedules/KaHorario.h"
#include "schedules/uSMHorarios.h"
#include "schedules/uSMHorariosMemoria.h"
#include "schedules/uSMHorariosPacote.h"

using horariospacote::TPacote;
using horariospacote::PacoteListaHorarios;
using horariospacote::TFormaLista;
using horariosvalor::Arred;
using horariosvalor::Cur;
using horariosvalor::LD;
using platform::Currency;
using platform::FieldType;
using platform::TDateTime;
using platform::Variant;

// The name list after each method follows the order of its C++ parameters, and it includes the
// boarding and alighting codes, which the implementations in this file leave unnamed. Adding,
// removing or reordering a parameter means changing both sides together. Totalizacao is an output:
// the method fills it by reference.
void TSMHorarios::PublishConexao(platform::rpc::MethodTable<TSMHorarios>& t) {
    t.Publish("CarregarHorariosConexao", &TSMHorarios::CarregarHorariosConexao,
              {"Conexao_Id", "OrigemCodigo", "DestinoCodigo", "EmbarqueCodigo", "DesembarqueCodigo", "AgenciaCodigo",
               "Totalizacao"}).Reads();
    t.Publish("CarregarListaHorariosConexao", &TSMHorarios::CarregarListaHorariosConexao,
              {"Conexao_Id", "OrigemCodigo", "DestinoCodigo", "EmbarqueCodigo", "DesembarqueCodigo"}).Reads();
    t.Publish("CarregarCategoriaPoltrona", &TSMHorarios::CarregarCategoriaPoltrona, {"Viagem_Id", "Poltrona"}).Reads();
    t.Publish("CarregarHorarios", &TSMHorarios::CarregarHorarios,
              {"Origem", "Destino", "Embarque", "Desembarque", "DataViagem", "IncluirCarroDigitado"}).Reads();
    t.Publish("CarregarHorariosConexao_V2", &TSMHorarios::CarregarHorariosConexao_V2,
              {"Conexao_Id", "OrigemCodigo", "DestinoCodigo", "EmbarqueCodigo", "DesembarqueCodigo", "pSessao",
               "Totalizacao"}).Reads();
}

namespace {

constexpr FieldType kInt = FieldType::Integer;
constexpr FieldType kCur = FieldType::Currency;

// "12" as the connection id; anything else is the conversion error the client sees.
int32_t ConexaoIdDe(const std::string& texto) {
    // Surrounding blanks are dropped before parsing, so " 12 " is accepted as 12, while the error
    // text further down quotes the value just as it was received.
    const std::string t = platform::Trim(texto);
    size_t fim = 0;
    long long v = 0;
    // stoll throws when the text has no leading number and when the value does not fit a long
    // long. Both cases end with fim at 0, so they fail the same check as a partly read text.
    try {
        v = std::stoll(t, &fim);
    } catch (...) {
        fim = 0;
    }
    // fim counts the characters stoll used: "12a" stops at 2 of 3 and is refused. The empty test
    // is needed on its own, because there fim and the size are both 0 and would match. The range
    // test stops a value such as 3000000000, which fits a long long but would be changed by the
    // cast to int32_t. Zero and negative ids pass.
    if (t.empty() || fim != t.size() || v < INT32_MIN || v > INT32_MAX)
        throw platform::Exception("'" + texto + "' não é um valor inteiro válido");
    return int32_t(v);
}

// One row of the legs procedure, as the itineraries read it.
struct TPerna {
    // Numeric fields start at 0, the same value LerPernas gives a NULL column, so an id of 0 means
    // the procedure gave none.
    int32_t Horario_Id = 0, Viagem_Id = 0, Conexao_Id = 0, Linha_Id = 0, TipoVeiculo_Id = 0, Viagem_Tempo = 0;
    std::string Conexao_Descricao, Viagem_Tipo, Linha_Codigo, Linha_Descricao, Linha_Prefixo, Horario_Sentido;
    std::string Empresa_Codigo, Empresa_Nome, TipoVeiculo_Categoria, TipoVeiculo_Categoria_DescricaoReduzida;
    std::string CategoriaSAT_Lista, Categoria_DescricaoReduzida_Lista, Poltronas, Origem_Codigo, Destino_Codigo;
    // Viagem_DataHoraSaidaRef is shown as the departure of the whole trip, Origem_DataHoraSaida as
    // the departure from the stop where this leg begins. The date part of the second one selects
    // fares and fare classes. Destino_DataHoraSaida feeds the arrival column.
    TDateTime Viagem_DataSaida, Viagem_HoraSaida, Viagem_DataHoraSaidaRef, Origem_DataHoraSaida,
        Destino_DataHoraSaida;
    // The revenue and kilometre totals are added up over the itinerary. The per-kilometre figure
    // is only copied to its own row, since ratios cannot be summed.
    Currency Viagem_ReceitaTotal, Viagem_KmPercursoTotal, Viagem_ReceitaPorKm;
};

// Runs the procedure on a read query and copies its rows in the order they arrive. That order
// matters to the callers: it numbers the rows, and the first leg supplies the data for the
// journey's discount search. No rows gives an empty vector, which the three callers turn into an
// empty Variant.
std::vector<TPerna> LerPernas(TContextoChamada& ctx, int32_t Conexao_Id, int32_t Origem_Id,
                              int32_t Destino_Id) {
    auto q = ctx.CriarADQueryLeitura();
    q->SetSQL("CALL Proc_ConsHorariosConexoesViagens_DS(:Conexao_Id, :Origem_Id, :Destino_Id);");
    q->ParamByName("Conexao_Id").SetAsInteger(Conexao_Id);
    q->ParamByName("Origem_Id").SetAsInteger(Origem_Id);
    q->ParamByName("Destino_Id").SetAsInteger(Destino_Id);
    q->Open();
    std::vector<TPerna> pernas;
    for (q->First(); !q->Eof(); q->Next()) {
        auto txt = [&](const char* c) { return q->FieldByName(c).AsString(); };
        // NULL numbers, dates and amounts become 0, a default TDateTime and a zero Currency, so a
        // leg with no time or revenue adds nothing to the totals. The lambdas read whatever row q
        // stands on and must be used before Next().
        auto num = [&](const char* c) { return q->FieldByName(c).IsNull() ? 0 : q->FieldByName(c).AsInteger(); };
        auto dt = [&](const char* c) { return q->FieldByName(c).IsNull() ? TDateTime() : q->FieldByName(c).AsDateTime(); };
        auto cur = [&](const char* c) { return q->FieldByName(c).IsNull() ? Currency() : q->FieldByName(c).AsCurrency(); };
        TPerna p;
        p.Horario_Id = num("Horario_Id");
        p.Viagem_Id = num("Viagem_Id");
        p.Conexao_Id = num("Conexao_Id");
        p.Conexao_Descricao = txt("Conexao_Descricao");
        p.Viagem_DataSaida = dt("Viagem_DataSaida");
        p.Viagem_HoraSaida = dt("Viagem_HoraSaida");
        p.Viagem_DataHoraSaidaRef = dt("Viagem_DataHoraSaidaRef");
        p.Origem_DataHoraSaida = dt("Origem_DataHoraSaida");
        p.Destino_DataHoraSaida = dt("Destino_DataHoraSaida");
        p.Viagem_Tipo = txt("Viagem_Tipo");
        p.Viagem_Tempo = num("Viagem_Tempo");
        p.Linha_Id = num("Linha_Id");
        p.Linha_Codigo = txt("Linha_Codigo");
        p.Linha_Descricao = txt("Linha_Descricao");
        p.Linha_Prefixo = txt("Linha_Prefixo");
        p.Horario_Sentido = txt("Horario_Sentido");
        p.Empresa_Codigo = txt("Empresa_Codigo");
        p.Empresa_Nome = txt("Empresa_Nome");
        p.TipoVeiculo_Id = num("TipoVeiculo_Id");
        p.TipoVeiculo_Categoria = txt("TipoVeiculo_Categoria");
        p.TipoVeiculo_Categoria_DescricaoReduzida = txt("TipoVeiculo_Categoria_DescricaoReduzida");
        p.CategoriaSAT_Lista = txt("CategoriaSAT_Lista");
        p.Categoria_DescricaoReduzida_Lista = txt("Categoria_DescricaoReduzida_Lista");
        p.Poltronas = txt("Poltronas");
        p.Origem_Codigo = txt("Origem_Codigo");
        p.Destino_Codigo = txt("Destino_Codigo");
        p.Viagem_ReceitaTotal = cur("Viagem_ReceitaTotal");
        p.Viagem_KmPercursoTotal = cur("Viagem_KmPercursoTotal");
        p.Viagem_ReceitaPorKm = cur("Viagem_ReceitaPorKm");
        pernas.push_back(std::move(p));
    }
    return pernas;
}

using horarioslinha::Categorias;

// The leg's four codes: the route segment's ends (outbound order kept for "Ida") when
// the line has one for the leg, the leg's own stops as boarding and alighting.
struct TCodigos {
    std::string Origem, Destino, Embarque, Desembarque;
};
// Declared here and defined in the next unnamed namespace. Both blocks are the same namespace
// within one source file, so the two match.
TCodigos CodigosDaPerna(TSMHorarios::TMemoria& mem, const TPerna& p);

// The totals packet, one row.
Variant Totais(Currency receita, Currency km, Currency tarifa, int32_t tempo) {
    TPacote t({{"ReceitaTotalConexao", kCur},
               {"KmTotalConexao", kCur},
               {"ReceitaKmConexao", kCur},
               {"TarifaConexao", kCur},
               {"TempoTotalConexao", kInt}});
    t.Anexar();
    t.Set("ReceitaTotalConexao", receita);
    // The revenue per kilometre is worked out from the two sums, not averaged over the legs. Legs
    // of 1000.00 over 100 km and 500.00 over 200 km give 1500.00 / 300 = 5.00, whereas the mean of
    // 10.00 and 2.50 would be 6.25.
    t.Set("KmTotalConexao", km);
    // An itinerary without kilometres has no revenue per kilometre to show: 0.
    t.Set("ReceitaKmConexao", km.Raw() > 0 ? Cur(LD(receita) / LD(km)) : Currency());
    t.Set("TarifaConexao", tarifa);
    t.Set("TempoTotalConexao", tempo);
    return t.Resultado();
}

// Looks up the fare class for a line, a day and a pair of stops, and writes its five columns to
// the current row. When there is no class, the columns still get 0, an empty text and zero
// percentages, so the row never depends on what c holds after a failed lookup.
void ClasseNaLinha(TPacote& p, TSMHorarios::TMemoria& mem, TDateTime data, int32_t linha, const std::string& origem,
                   const std::string& destino) {
    TClasseTarifaria c;
    const bool tem = mem.Classe(data, linha, origem, destino, c);
    p.Set("ClasseTarifaria_Id", tem ? c.Id : 0);
    p.Set("ClasseTarifaria_Descricao", tem ? c.Descricao : std::string());
    p.Set("ClasseTarifaria_PercentualLight", tem ? c.PercentualLight : Currency());
    p.Set("ClasseTarifaria_PercentualStandard", tem ? c.PercentualStandard : Currency());
    p.Set("ClasseTarifaria_PercentualPremium", tem ? c.PercentualPremium : Currency());
}

}  // namespace

namespace {
// All four codes start as the leg's own stops, and only origin and destination are replaced when
// mem.Recurso has a pair for the line. With a pair A, D and a leg from B to C, "Ida" gives origin
// A and destination D, and any other direction, an empty one included, gives D and A. Boarding B
// and alighting C stay the same in both cases.
TCodigos CodigosDaPerna(TSMHorarios::TMemoria& mem, const TPerna& p) {
    TCodigos c{p.Origem_Codigo, p.Destino_Codigo, p.Origem_Codigo, p.Destino_Codigo};
    if (auto r = mem.Recurso(p.Linha_Codigo, p.Origem_Codigo, p.Destino_Codigo)) {
        if (EqualsIgnoreCase(p.Horario_Sentido, "Ida")) {
            c.Origem = r->first;
            c.Destino = r->second;
        } else {
            c.Origem = r->second;
            c.Destino = r->first;
        }
    }
    return c;
}
}  // namespace

// Leaves the decision to a database function that takes the trip and the seat number. An empty
// string means the function returned nothing or NULL, so callers cannot tell an unknown trip from
// a seat without a category.
std::string TSMHorarios::CarregarCategoriaPoltrona(int32_t Viagem_Id, int32_t Poltrona) {
    auto q = Contexto().CriarADQueryGravacao();
    q->SetSQL("SELECT Func_ViagemMapaPoltrona_CategoriaDaPoltrona(:Viagem_Id, :Poltrona)");
    q->ParamByName("Viagem_Id").SetAsInteger(Viagem_Id);
    q->ParamByName("Poltrona").SetAsInteger(Poltrona);
    q->Open();
    return q->IsEmpty() || q->Fields(0).IsNull() ? std::string() : q->Fields(0).AsString();
}

Variant TSMHorarios::CarregarHorarios(const std::string&, const std::string&, const std::string&, const std::string&,
                                      TDateTime, bool) {
    return Variant();
}

// Returns the id of one vehicle type with this category, even if several share it. 0 stands for no
// match, and an empty category gives 0 without a query.
int32_t TSMHorarios::TipoVeiculo_Id(const std::string& Categoria) {
    if (Categoria.empty()) return 0;
    auto q = Contexto().CriarADQueryLeitura();
    q->SetSQL("SELECT Id FROM TipoVeiculo WHERE CategoriaSAT = :Categoria LIMIT 1");
    q->ParamByName("Categoria").SetAsString(Categoria);
    q->Open();
    return q->IsEmpty() || q->Fields(0).IsNull() ? 0 : q->Fields(0).AsInteger();
}

// Builds one row per leg from LerPernas and CodigosDaPerna, with no fare lookup and no totals
// packet. The last two parameters are unnamed because boarding and alighting come from each leg's
// own stops. The result is an empty Variant, not a packet without rows, when the connection has no
// legs between the two stops.
Variant TSMHorarios::CarregarListaHorariosConexao(const std::string& Conexao_Id, const std::string& OrigemCodigo,
                                                  const std::string& DestinoCodigo, const std::string&,
                                                  const std::string&) {
    // Opened before Memoria() is called and kept until the method returns, because mem is used
    // down to the last row.
    TMemoriaEscopo escopo(*this);
    // Rows ask the database the same questions (the same fare, discount or seat map for
    // every departure of a line): each one goes once per call.
    platform::ReadMemoScope lidos;
    TMemoria& mem = Memoria();
    // Parsed before the stop lookups and the procedure call, so a malformed id ends the call
    // before any of them runs.
    const int32_t conexao = ConexaoIdDe(Conexao_Id);
    const std::vector<TPerna> pernas =
        LerPernas(Contexto(), conexao, mem.SeccionamentoId(OrigemCodigo), mem.SeccionamentoId(DestinoCodigo));
    if (pernas.empty()) return Variant();
    TPacote p = PacoteListaHorarios(TFormaLista::ConexaoSemTarifa);
    int32_t ordem = 0;
    for (const TPerna& l : pernas) {
        p.Anexar();
        p.Set("Ordem", ++ordem);
        p.Set("Horario_Id", l.Horario_Id);
        p.Set("Viagem_Id", l.Viagem_Id);
        p.Set("Conexao_Id", l.Conexao_Id);
        p.Set("DataSaida", l.Viagem_DataSaida);
        p.Set("HoraSaida", l.Viagem_HoraSaida);
        // Both columns carry the trip's reference departure, while DataHoraViagem below carries
        // the departure from the leg's first stop. The two differ when the passenger boards part
        // of the way along the line.
        p.Set("DataHoraSaida", l.Viagem_DataHoraSaidaRef);
        p.Set("DataHoraInicial", l.Viagem_DataHoraSaidaRef);
        p.Set("DataHoraViagem", l.Origem_DataHoraSaida);
        p.Set("Tipo", l.Viagem_Tipo);
        p.Set("Linha_Id", l.Linha_Id);
        p.Set("Linha_Codigo", l.Linha_Codigo);
        p.Set("Linha_Descricao", l.Linha_Descricao);
        p.Set("Linha_Prefixo", l.Linha_Prefixo);
        p.Set("Descricao", l.Conexao_Descricao);
        p.Set("Sentido", l.Horario_Sentido);
        p.Set("Empresa_Codigo", l.Empresa_Codigo);
        p.Set("Empresa_Nome", l.Empresa_Nome);
        p.Set("Categoria_Codigo", l.TipoVeiculo_Categoria);
        p.Set("DataHoraChegada", l.Destino_DataHoraSaida);
        p.Set("TempoViagem", l.Viagem_Tempo);
        p.Set("TipoVeiculo_Id", l.TipoVeiculo_Id);
        const TCodigos c = CodigosDaPerna(mem, l);
        p.Set("Origem_Codigo", c.Origem);
        p.Set("Destino_Codigo", c.Destino);
        p.Set("Embarque_Codigo", c.Embarque);
        p.Set("Desembarque_Codigo", c.Desembarque);
        // This form has money and special seat columns but looks none of them up, so they are set
        // to zero explicitly instead of being left without a value.
        for (const char* col : {"Tarifa", "ReceitaTotal", "KmTotal", "ReceitaKm"}) p.Set(col, Currency());
        for (const char* col : {"PoltronaEspecialJovem", "PoltronaEspecialIdoso", "PoltronaEspecialIdosoParcial",
                                "PoltronaEspecialEspacoMulher", "PoltronaEspecialDeficiente"})
            p.Set(col, 0);
    }
    return p.Resultado();
}

namespace {

// The fare lookup of the first version, filled for one leg (or for the whole journey in
// connection mode) and passed to a new fare module per category.
void PrepararTarifaDesconto(TTarifaDesconto& td, const TPerna& l, const std::string& categoria, int32_t tipoVeiculo,
                            const std::string& agencia) {
    // The callers reuse one td for several categories, so a later call starts with what the
    // previous lookup left in it. A field that must not carry over has to be assigned here or by
    // the caller before the search.
    td.Linha_Codigo = l.Linha_Codigo;
    // The travel date is the day the bus leaves the leg's first stop, not the day the trip began.
    // A trip that starts on the 10th at 23:00 and reaches the stop on the 11th at 02:00 is looked
    // up with travel date the 11th, while DataSaida stays on the 10th.
    td.DataViagem = platform::DateOf(l.Origem_DataHoraSaida);
    // The sale moment is the time of the call, so the same itinerary can be priced differently
    // when it is asked for again later.
    td.DataVenda = platform::Now();
    td.DataSaida = l.Viagem_DataSaida;
    td.HoraSaida = l.Viagem_HoraSaida;
    td.Categoria_Codigo = categoria;
    td.TipoVeiculo_Id = tipoVeiculo;
    td.BuscarLinhaEstadual = true;
    td.BuscarAdicionalLista = false;
    td.MostrarMsgErro = false;
    td.DescontoBusca.Tipos = "dtEfetivo";
    td.DescontoBusca.Horario_Sentido = l.Horario_Sentido;
    td.DescontoBusca.Agencia_Codigo = agencia;
    td.DescontoBusca.TipoVeiculo_Id = tipoVeiculo;
}

// The fare module lives only for this statement. Its results come back inside td, where the caller
// reads the fare, the charges and the discounts.
void BuscarTarifaDesconto(TContextoChamada& ctx, TTarifaDesconto& td) {
    TTarifaCalculo(*ctx.ConexaoMysqlGravacao(), *ctx.ConexaoMysqlLeitura()).BuscarTarifaDesconto(td);
}

// Counts and seat lists of the trip's special seats, one statement each.
void PoltronasEspeciais(TContextoChamada& ctx, TPacote& p, int32_t viagem) {
    auto q = ctx.CriarADQueryLeitura();
    q->SetSQL("SELECT Tipo, Quantidade FROM ViagemPoltronaEspecial WHERE Viagem_Id = :Viagem_Id ORDER BY Id");
    q->ParamByName("Viagem_Id").SetAsInteger(viagem);
    q->Open();
    struct {
        const char* tipo;
        const char* coluna;
    } contagens[] = {{"Jovem", "PoltronaEspecialJovem"},
                     {"Idoso", "PoltronaEspecialIdoso"},
                     {"Idoso parcial", "PoltronaEspecialIdosoParcial"},
                     {"Deficiente", "PoltronaEspecialDeficiente"},
                     {"Ação promocional", "PoltronaEspecialAcaoPromo"}};
    // The result set is rewound for each type and the search stops at the first match, so the row
    // with the lowest Id decides and quantities are not added up: "Idoso" rows of 2 and then 3
    // give 2. A type without a row gets 0.
    for (const auto& c : contagens) {
        int32_t n = 0;
        for (q->First(); !q->Eof(); q->Next())
            if (EqualsIgnoreCase(q->FieldByName("Tipo").AsString(), c.tipo)) {
                n = q->FieldByName("Quantidade").AsInteger();
                break;
            }
        p.Set(c.coluna, n);
    }
    auto s = ctx.CriarADQueryLeitura();
    s->SetSQL(
        "SELECT ViagemPoltronaEspecial.Tipo, ViagemPoltronaEspecialNumero.Poltrona FROM ViagemPoltronaEspecialNumero "
        "JOIN ViagemPoltronaEspecial ON ViagemPoltronaEspecial.Id = ViagemPoltronaEspecialNumero.ViagemPoltronaEspecial_Id "
        "WHERE ViagemPoltronaEspecial.Viagem_Id = :Viagem_Id "
        "ORDER BY ViagemPoltronaEspecial.Tipo, ViagemPoltronaEspecialNumero.Poltrona");
    s->ParamByName("Viagem_Id").SetAsInteger(viagem);
    s->Open();
    // This list of types is not the same as the one for counts: "Espaço mulher" has only a seat
    // list here, and "Idoso parcial" has only a count.
    struct {
        const char* tipo;
        const char* coluna;
        std::string lista;
    } listas[] = {{"Jovem", "PoltronaEspecialJovemIdent", {}},
                  {"Idoso", "PoltronaEspecialIdosoIdent", {}},
                  {"Espaço mulher", "PoltronaEspecialEspacoMulherIdent", {}},
                  {"Deficiente", "PoltronaEspecialDeficienteIdent", {}},
                  {"Ação promocional", "PoltronaEspecialAcaoPromoIdent", {}}};
    // One pass spreads the seats over the lists, keeping the query's seat order within each type.
    // Seats 5 and 12 become "05", line break, "12", line break, so the text also ends with a
    // break. Types outside the table are skipped.
    for (s->First(); !s->Eof(); s->Next()) {
        const std::string tipo = s->FieldByName("Tipo").AsString();
        for (auto& l : listas)
            if (EqualsIgnoreCase(tipo, l.tipo)) {
                l.lista += PadZeros(s->FieldByName("Poltrona").AsString(), 2) + "\r\n";
                break;
            }
    }
    // Lists without seats are written too, as empty text.
    for (const auto& l : listas) p.Set(l.coluna, l.lista);
}

}  // namespace

// Works in two stages. A search over the whole journey first finds the connection percentage, then
// each leg is priced per category and takes either that percentage or its own discounts. The
// connection percentage goes only to the leg whose trip VerificaHorarioConexaoDesconto named.
Variant TSMHorarios::CarregarHorariosConexao(const std::string& Conexao_Id, const std::string& OrigemCodigo,
                                             const std::string& DestinoCodigo, const std::string&,
                                             const std::string&, const std::string& AgenciaCodigo,
                                             Variant& Totalizacao) {
    // The agency's discount rules are asked in its name: only the operator's own.
    VerificarPrincipalSeccionamentoCodigo(AgenciaCodigo);
    TMemoriaEscopo escopo(*this);
    // Rows ask the database the same questions (the same fare, discount or seat map for
    // every departure of a line): each one goes once per call.
    platform::ReadMemoScope lidos;
    TMemoria& mem = Memoria();
    const int32_t conexao = ConexaoIdDe(Conexao_Id);
    const std::vector<TPerna> pernas =
        LerPernas(Contexto(), conexao, mem.SeccionamentoId(OrigemCodigo), mem.SeccionamentoId(DestinoCodigo));
    // Returning here leaves Totalizacao as the caller passed it. It is written only at the end,
    // once the legs have been priced.
    if (pernas.empty()) return Variant();
    TPacote p = PacoteListaHorarios(TFormaLista::Conexao);
    Currency receita, km, tarifaTotal;
    int32_t tempo = 0;

    // The connection discount: a positive percentage of the journey's discount search,
    // the last category that has one deciding.
    const int32_t pernaDesconto = conexao > 0 ? VerificaHorarioConexaoDesconto(conexao) : 0;
    // Stays zero when the connection id is not positive or no category has a discount. Each leg
    // then falls back to its own discounts.
    Currency percentualConexao;
    if (conexao > 0) {
        // The first leg stands for the journey: its line, dates, direction and categories go into
        // the search, while the stops are the ends the caller asked for.
        const TPerna& l = pernas.front();
        std::vector<std::string> cats = Categorias(l.CategoriaSAT_Lista);
        // A list with fewer than two categories is replaced by the vehicle type's own category, so
        // at least one search is made. The leg loop below follows the same rule.
        if (cats.size() < 2) cats = {l.TipoVeiculo_Categoria};
        TTarifaDesconto td;
        for (const std::string& cat : cats) {
            PrepararTarifaDesconto(td, l, cat, mem.TipoVeiculo(cat), AgenciaCodigo);
            td.TemConexao = true;
            // These are the journey's ends from the request, not the stops of the leg. The leg
            // loop turns TemConexao off and sets the leg's own codes instead.
            td.Conexao_Origem = td.Conexao_Embarque = OrigemCodigo;
            td.Conexao_Destino = td.Conexao_Desembarque = DestinoCodigo;
            td.Conexao_Exclusivo = true;
            BuscarTarifaDesconto(Contexto(), td);
            // Percentages of 10 and 0 leave 10, while 10 and 5 leave 5: the later one wins, not
            // the larger one.
            if (td.DescontoBusca.Efetivo.Percentagem.Raw() > 0) percentualConexao = td.DescontoBusca.Efetivo.Percentagem;
        }
    }

    int32_t ordem = 0;
    for (const TPerna& l : pernas) {
        p.Anexar();
        p.Set("Ordem", ++ordem);
        p.Set("Horario_Id", l.Horario_Id);
        p.Set("Viagem_Id", l.Viagem_Id);
        p.Set("Conexao_Id", l.Conexao_Id);
        p.Set("DataSaida", l.Viagem_DataSaida);
        p.Set("HoraSaida", l.Viagem_HoraSaida);
        p.Set("DataHoraSaida", l.Viagem_DataHoraSaidaRef);
        p.Set("DataHoraInicial", l.Viagem_DataHoraSaidaRef);
        p.Set("DataHoraViagem", l.Origem_DataHoraSaida);
        p.Set("Tipo", l.Viagem_Tipo);
        p.Set("Linha_Id", l.Linha_Id);
        p.Set("Linha_Codigo", l.Linha_Codigo);
        p.Set("Linha_Descricao", l.Linha_Descricao);
        p.Set("Linha_Prefixo", l.Linha_Prefixo);
        p.Set("Descricao", l.Conexao_Descricao);
        p.Set("Sentido", l.Horario_Sentido);
        p.Set("Empresa_Codigo", l.Empresa_Codigo);
        p.Set("Empresa_Nome", l.Empresa_Nome);
        p.Set("CategoriaSAT_Lista", l.CategoriaSAT_Lista);
        p.Set("Categoria_DescricaoReduzida_Lista", l.Categoria_DescricaoReduzida_Lista);
        p.Set("Categoria_Codigo", l.TipoVeiculo_Categoria);
        p.Set("Categoria_DescricaoReduzida", l.TipoVeiculo_Categoria_DescricaoReduzida);
        p.Set("DataHoraChegada", l.Destino_DataHoraSaida);
        p.Set("TempoViagem", l.Viagem_Tempo);
        p.Set("TipoVeiculo_Id", l.TipoVeiculo_Id);
        p.Set("Poltronas", l.Poltronas);
        // The class is looked up for the leg's line and day but between the ends of the whole
        // journey, so legs on the same line and day show the same class.
        ClasseNaLinha(p, mem, platform::DateOf(l.Origem_DataHoraSaida), l.Linha_Id, OrigemCodigo, DestinoCodigo);
        const TCodigos c = CodigosDaPerna(mem, l);
        p.Set("Origem_Codigo", c.Origem);
        p.Set("Destino_Codigo", c.Destino);
        p.Set("Embarque_Codigo", c.Embarque);
        p.Set("Desembarque_Codigo", c.Desembarque);

        // The codes as the packet holds them (cut to its sizes) price the leg.
        const std::string lista = p.Texto("CategoriaSAT_Lista");
        std::vector<std::string> cats = Categorias(lista);
        // Up to one category shows the short description, or the code when that is empty. Several
        // show the list of short descriptions, or the list of codes.
        if (cats.size() < 2) {
            const std::string reduzida = p.Texto("Categoria_DescricaoReduzida");
            p.Set("CategVisualizar", reduzida.empty() ? p.Texto("Categoria_Codigo") : reduzida);
            cats = {l.TipoVeiculo_Categoria};
        } else {
            const std::string reduzida = p.Texto("Categoria_DescricaoReduzida_Lista");
            p.Set("CategVisualizar", reduzida.empty() ? lista : reduzida);
        }
        // A new object for each leg keeps one leg's fares and discounts out of the next. Only the
        // categories within a leg share it.
        TTarifaDesconto td;
        Currency tarifa;
        for (const std::string& cat : cats) {
            PrepararTarifaDesconto(td, l, cat, mem.TipoVeiculo(cat), AgenciaCodigo);
            td.TemConexao = false;
            // The codes as found, not as the packet's four characters may cut them.
            td.Origem_Codigo = c.Origem;
            td.Destino_Codigo = c.Destino;
            td.Embarque_Codigo = c.Embarque;
            td.Desembarque_Codigo = c.Desembarque;
            BuscarTarifaDesconto(Contexto(), td);
            Currency fare = Arred(LD(td.Tarifa));
            const Currency recurso = Arred(LD(td.DescontoRecurso));
            Currency desconto;
            // The connection percentage replaces the leg's own discounts and is not added to them.
            // It is taken from the full fare, before recurso is subtracted: 100.00 at 10 percent
            // gives a discount of 10.00 and a fare of 90.00.
            if (l.Viagem_Id == pernaDesconto && percentualConexao.Raw() > 0) {
                desconto = Arred(LD(fare) * LD(percentualConexao) / 100);
                fare = fare - desconto;
            } else {
                const TDesctoEfetivo& e = td.DescontoProgressivo.DesctoEfetivo;
                // A percentage discount applies only when ValorTarifa is zero, and its base is the
                // fare less recurso. With a fare of 100.00, recurso of 20.00 and 10 percent, the
                // discount is 8.00.
                if (e.ValorTarifa.Raw() == 0) desconto = Arred(LD(fare - recurso) * LD(e.Percentagem) / 100);
                if (EqualsIgnoreCase(e.TipoTarifa, "Líquida")) {
                    if (e.ValorLiquido.Raw() > 0) {
                        // The net value comes off first, and desconto is subtracted as well after
                        // the branches. With a fare of 100.00, ValorLiquido 15.00 and ValorCheio
                        // 5.00, the fare goes to 85.00 and then to 80.00.
                        fare = fare - e.ValorLiquido;
                        if (e.ValorCheio.Raw() > 0) desconto = e.ValorCheio;
                    } else {
                        fare = fare - desconto;
                        // The discount has just been taken off, so it is cleared to keep the
                        // shared subtraction below from taking it a second time.
                        desconto = Currency();
                    }
                } else if (e.ValorCheio.Raw() > 0) {
                    // A full value takes the place of the percentage discount; the two are not
                    // added together.
                    desconto = e.ValorCheio;
                }
                fare = fare - desconto;
            }
            // Insurance, fees and tolls are added after the discounts, so no percentage reduces
            // them. Continuing the fare of 100.00 less 8.00, with insurance 3.50, boarding fee
            // 2.00 and recurso 20.00, the result is 92.00 + 5.50 - 20.00 = 77.50.
            fare = fare + td.Seguro + td.TaxaEmbarque + td.Balsa + td.Pedagio - recurso;
            // Overwritten for each category, so the leg's Tarifa and the itinerary's total use the
            // last category in the list. The two text columns below keep the fares of all of them.
            tarifa = fare;
            // Both texts grow by reading back what earlier categories wrote to this row, so their
            // entries stay in the order of cats.
            p.Set("ListaTarifaCategoria", AppendSeparated(p.Texto("ListaTarifaCategoria"), ";",
                                                          cat + "=" + FormatMoney(LD(fare))));
            p.Set("TarifaVisualizar", AppendSeparated(p.Texto("TarifaVisualizar"), " | ", FormatMoney(LD(fare))));
        }
        // Rounded before it is added, so the total matches the sum of the Tarifa values given to
        // the rows.
        const Currency tarifaPerna = Arred(LD(tarifa));
        p.Set("Tarifa", tarifaPerna);
        tarifaTotal += tarifaPerna;
        // Only the legs' own travel times are added; no waiting time between one leg and the next
        // is worked out here.
        tempo += l.Viagem_Tempo;
        p.Set("ReceitaTotal", l.Viagem_ReceitaTotal);
        p.Set("KmTotal", l.Viagem_KmPercursoTotal);
        p.Set("ReceitaKm", l.Viagem_ReceitaPorKm);
        receita += l.Viagem_ReceitaTotal;
        km += l.Viagem_KmPercursoTotal;
        PoltronasEspeciais(Contexto(), p, l.Viagem_Id);
    }
    Totalizacao = Totais(receita, km, tarifaTotal, tempo);
    return p.Resultado();
}

namespace {

TPacote PacoteConexaoV2() { return PacoteListaHorarios(TFormaLista::ConexaoV2); }

}  // namespace

// Uses the procedure only to learn which legs exist, then runs a schedule search for each one and
// writes a row per schedule found. Ordem and the totals therefore follow the schedules, not the
// legs: a leg whose search finds nothing adds no row and nothing to the totals.
Variant TSMHorarios::CarregarHorariosConexao_V2(const std::string& Conexao_Id, const std::string& OrigemCodigo,
                                                const std::string& DestinoCodigo, const std::string&,
                                                const std::string&, const TSessao& pSessao, Variant& Totalizacao) {
    // Permissions, loyalty and the pipeline's agency rules are asked in this session's name.
    VerificarPrincipalSessao(pSessao);
    TMemoriaEscopo escopo(*this);
    // Rows ask the database the same questions (the same fare, discount or seat map for
    // every departure of a line): each one goes once per call.
    platform::ReadMemoScope lidos;
    TMemoria& mem = Memoria();
    using namespace horarioslinha;
    const bool precificacaoConexao = mem.Parametro("HabilitaPrecificacaoConexao");
    const int32_t conexao = ConexaoIdDe(Conexao_Id);
    const std::vector<TPerna> pernas =
        LerPernas(Contexto(), conexao, mem.SeccionamentoId(OrigemCodigo), mem.SeccionamentoId(DestinoCodigo));
    if (pernas.empty()) return Variant();
    TPacote p = PacoteConexaoV2();
    Currency receita, km, tarifaTotal;
    int32_t tempo = 0, ordem = 0;
    TFidelidade fidelidade;
    for (const TPerna& l : pernas) {
        // This one day drives the schedule search, the fare class, loyalty and the fare date, so
        // they all refer to the departure from the leg's first stop.
        const TDateTime dataPerna = platform::DateOf(l.Origem_DataHoraSaida);
        TKaHorarioBusca busca;
        busca.Connection = Contexto().ConexaoMysqlLeituraLocal();
        // The search runs between the leg's own stops, used both as segment ends and as boarding
        // and alighting. Line, direction and departure time then narrow it to the trip the
        // procedure returned.
        busca.Origem = busca.Embarque = l.Origem_Codigo;
        busca.Destino = busca.Desembarque = l.Destino_Codigo;
        busca.DataViagem = dataPerna;
        busca.Linha = l.Linha_Codigo;
        busca.SetSentido(l.Horario_Sentido);
        busca.HoraSaida = l.Viagem_HoraSaida;
        busca.IncluirCarroDigitado = true;
        busca.MostrarSomenteHorarioFretamento = false;
        busca.ConsultarCashBack = true;
        busca.AgenciaEmitente = pSessao.Seccionamento_Codigo;
        busca.Executar();
        // These are borrowed pointers to schedules held by busca, so they must not be kept beyond
        // this leg's turn of the loop. Empty entries are dropped here, which lets the row loop
        // dereference without a test.
        std::vector<const TKaHorario*> entradas;
        for (const auto& h : busca.Horarios())
            if (h) entradas.push_back(h.get());
        // The leg's schedules are handed over together before the row loop starts asking mem about
        // them one by one. Multiplas is consulted only when fares are searched, so its loading
        // depends on the same switch.
        mem.CarregarViagens(entradas);
        if (FpHabilitarBuscaTarifaConsultaDeHorario) mem.CarregarMultiplas(entradas);
        for (const TKaHorario* hp : entradas) {
            const TKaHorario& h = *hp;
            const bool buscaTarifa = FpHabilitarBuscaTarifaConsultaDeHorario;
            // Created for each schedule and shared by the categories or decks priced for it, so
            // nothing in it passes to the next row.
            TTarifaV1 F;
            p.Anexar();
            p.Set("Ordem", ++ordem);
            // Runs before the individual Set calls, so that those have the last word on any column
            // both of them write, such as the departure date and time, which this version returns
            // as null.
            ColunasDaEntrada(p, h, dataPerna);
            p.Set("Conexao_Id", conexao);
            p.Set("DataSaida", Variant::Null());
            p.Set("HoraSaida", Variant::Null());
            p.Set("TarifaVisualizar", h.TarifaVisualizar);
            p.Set("CategVisualizar", h.CategVisualizar);
            const TCodigos c = CodigosDaPerna(mem, l);
            p.Set("Origem_Codigo", c.Origem);
            p.Set("Destino_Codigo", c.Destino);
            p.Set("Embarque_Codigo", c.Embarque);
            p.Set("Desembarque_Codigo", c.Desembarque);
            // These figures remain in the row only when the fare search is off. Otherwise the
            // leg's values from the procedure replace them at the end of the loop.
            const Currency kmH = mem.Km(h), receitaH = mem.Receita(h);
            p.Set("KmTotal", kmH);
            p.Set("ReceitaTotal", receitaH);
            if (kmH.Raw() > 0) p.Set("ReceitaKm", Cur(LD(receitaH) / LD(kmH)));
            PoltronasEspeciaisDaEntrada(p, h);
            // Starting values for the fare columns, so that a row which leaves the loop before
            // pricing still has them filled.
            p.Set("Tarifa", Currency());
            p.Set("TarifaMax", Currency());
            p.Set("TarifaPromocional", 0);
            for (const char* col : {"TarifaPromocionalMsgVigencia", "ListaDescontoPoltrona",
                                    "ListaAdicionaisCategoria", "ListaTarifaCategoria", "ListaPoltrona"})
                p.Set(col, std::string());
            CashBack(p, h, mem.Parametro("HabilitaCashback"));
            Classe(p, mem, dataPerna, h.Linha->Id, l.Origem_Codigo, l.Destino_Codigo);
            // Must be read after ColunasDaEntrada has filled the row and before the single
            // category path below overwrites CategoriaSAT_Lista.
            const std::vector<std::string> cats = Categorias(p.Texto("CategoriaSAT_Lista"));
            if (!buscaTarifa) {
                p.Set("TarifaVisualizar", std::string("0.00"));
                p.Set("CategVisualizar", cats.size() < 2 ? CurtaCategoria(p, h) : CurtaLista(p));
            }
            Fidelidade(p, mem, fidelidade, pSessao, dataPerna, h, l.Origem_Codigo, l.Destino_Codigo,
                       l.Origem_Codigo, l.Destino_Codigo);
            // Classes, cash back and loyalty are already in the row by now. Leaving here also
            // skips the sums, so with the fare search off the totals packet carries zeros.
            if (!buscaTarifa) continue;

            const Currency pix = mem.Pix(dataPerna, pSessao.Seccionamento_Id);
            // Holds what is common to the whole schedule. The category and its index are passed
            // separately on each pricing call, so ent is filled once and reused.
            horariospreco::TEntradaPreco ent;
            ent.Sessao = &pSessao;
            ent.Linha_Codigo = h.Linha->Codigo;
            ent.Origem = ent.Embarque = l.Origem_Codigo;
            ent.Destino = ent.Desembarque = l.Destino_Codigo;
            ent.Sentido = h.Sentido();
            // Travel date and fare date differ on purpose in form: the first has the schedule's
            // time added to the day, the second is the day alone. Partida is built from the
            // schedule's own reference date and time.
            ent.DataViagem = Mais(dataPerna, h.HoraViagem);
            ent.DataTarifa = dataPerna;
            ent.Linha_Id = h.Linha->Id;
            ent.Horario_Id = h.Id;
            ent.Viagem_Id = h.Viagem_Id;
            ent.Partida = Mais(h.DataSaidaRef, h.HoraSaidaRef);
            ent.Andar1 = h.ListaPoltronasAndar1;
            ent.Andar2 = h.ListaPoltronasAndar2;
            ent.DefinirDescontoConexao = true;
            // The connection discount is requested only while the HabilitaPrecificacaoConexao
            // parameter is off.
            ent.DescontoConexao = !precificacaoConexao;
            // Holds the last price shown for the row. It stays zero if nothing is priced, which
            // happens when a single category schedule has no seats listed on either deck.
            Currency atual;
            // Pricing per category needs both conditions: mem must mark the schedule as multiple,
            // and its list must have at least two categories. Otherwise the vehicle type's own
            // category is priced once for each deck.
            if (mem.Multiplas(h.Id) && cats.size() >= 2) {
                p.Set("CategVisualizar", CurtaLista(p));
                for (size_t i = 0; i < cats.size(); ++i) {
                    const auto preco = horariospreco::PrecificarCategoria(Contexto(), mem, p, F, ent, cats[i], int(i), int(i));
                    // The last argument is false for the first category and true for later ones,
                    // telling Exibir whether this row already shows a price.
                    horariospreco::Exibir(p, preco, pix, i > 0);
                    atual = preco.Exibida;
                }
            } else {
                // Prices one deck with the vehicle type's category, the index being 0 for the
                // first deck and 1 for the second. When both have seats the second call runs last,
                // so its price is the one left in atual.
                auto andar = [&](int indice) {
                    p.Set("CategoriaSAT_Lista", h.TipoVeiculo->CategoriaSAT);
                    p.Set("CategVisualizar", CurtaCategoria(p, h));
                    const auto preco =
                        horariospreco::PrecificarCategoria(Contexto(), mem, p, F, ent, h.TipoVeiculo->CategoriaSAT, 0, indice);
                    horariospreco::Exibir(p, preco, pix, false);
                    atual = preco.Exibida;
                };
                if (!h.ListaPoltronasAndar1.empty()) andar(0);
                if (!h.ListaPoltronasAndar2.empty()) andar(1);
            }
            // Has to come after Exibir, because the zero replaces the text that pricing wrote.
            if (mem.Permissao("actBloquearVisualizarTarifa", pSessao.Usuario_Id))
                p.Set("TarifaVisualizar", FormatMoney(0));
            const Currency tarifaPerna = Arred(LD(atual));
            p.Set("Tarifa", tarifaPerna);
            tarifaTotal += tarifaPerna;
            tempo += l.Viagem_Tempo;
            // From here the row shows the leg's revenue and kilometres as the procedure gave them,
            // the same values that go into the totals, so rows and totals agree.
            p.Set("ReceitaTotal", l.Viagem_ReceitaTotal);
            p.Set("KmTotal", l.Viagem_KmPercursoTotal);
            p.Set("ReceitaKm", l.Viagem_ReceitaPorKm);
            receita += l.Viagem_ReceitaTotal;
            km += l.Viagem_KmPercursoTotal;
        }
    }
    Totalizacao = Totais(receita, km, tarifaTotal, tempo);
    return p.Resultado();
}
