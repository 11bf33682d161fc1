// TKaMapaLugar: loading the trip or schedule, its layouts and the lists the seat states
// come from, and the rules that give each seat its state. Every value reaches the
// database as a bound parameter. Each load step writes a line to the seat-map log before
// its error goes on to the caller, so a failing seat map can be traced after the fact.
#include "schedules/KaMapaLugar.h"

#include <array>
#include <map>
#include <utility>

#include "base/KaUtils.h"
#include "host/uLogArquivo.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"

using platform::Query;

namespace {

// Indexed by the numeric value of TKaMapaLugarPoltronaSituacao, so the order here must follow the
// enum: value 0 reads "mlLivre", value 7 reads "mlVendida". Adding or moving a state in the enum
// means changing this array and its size at the same place, otherwise NomeSituacao and
// SituacaoDoNome translate to a neighbouring state without any error.
constexpr std::array<std::string_view, 24> kNomesSituacao = {"mlLivre",
                                                             "mlCota",
                                                             "mlCamaMotorista",
                                                             "mlAprovOtimo",
                                                             "mlAprovBom",
                                                             "mlAprovMedio",
                                                             "mlAprovMinimo",
                                                             "mlVendida",
                                                             "mlPassIdoso",
                                                             "mlPassDeficiente",
                                                             "mlPassJovem",
                                                             "mlPassAcoesPromocionais",
                                                             "mlALPReserva",
                                                             "mlResDisp",
                                                             "mlResNaoDisp",
                                                             "mlReservaJovem",
                                                             "mlReservaIdoso",
                                                             "mlReservaDeficiente",
                                                             "mlReservaAcaoPromocional",
                                                             "mlEspacoMulher",
                                                             "mlPoltronaEspacoPanoramico",
                                                             "mlPoltronaEspacoEconomico",
                                                             "mlPoltronaEspacoConfort",
                                                             "mlBloqueada"};

// The validity of a row is in force on :Data: started, not ended, not called off.
constexpr const char* kVigenciaEmVigor =
    "(Vigencia.DataInicial IS NULL OR Vigencia.DataInicial <= :Data) "
    "AND (Vigencia.DataFinal IS NULL OR Vigencia.DataFinal >= :Data) "
    "AND NOT EXISTS (SELECT 1 FROM VigenciaCancel WHERE VigenciaCancel.Vigencia_Id = Vigencia.Id)";

// Gives the text under which LinhaKmTempo.Sentido stores the direction. CarregarVeiculo writes the
// same mapping in SQL, as IF(Horario.Sentido = 'Ida', '1', '2'), so the two must change together.
std::string SentidoKm(TKaMapaLugarSentido s) { return s == mlIda ? "1" : "2"; }

// Runs one load step; a failure is logged with the step's text and raised unchanged.
template <class Fn>
void Passo(const char* texto, Fn&& fn) {
    // Steps can nest: CarregarMapaPoltrona wraps itself and is also called from inside wrapped
    // steps, so one failing layout leaves two log lines, the inner step first and the outer one
    // after it.
    try {
        fn();
    } catch (const std::exception& e) {
        TKaMapaLugar::GravarLog(std::string(texto) + e.what());
        // A bare throw passes on the same exception object, so the caller still sees its real type
        // and message. Throwing e instead would cut it down to std::exception.
        throw;
    }
}

}  // namespace

// A value past the end of the table gives an empty text instead of reading beyond the array. A
// negative value becomes a very large size_t and takes the same way out.
std::string_view NomeSituacao(TKaMapaLugarPoltronaSituacao s) {
    const size_t i = size_t(s);
    return i < kNomesSituacao.size() ? kNomesSituacao[i] : std::string_view{};
}

// The reverse of NomeSituacao, ignoring letter case. When the name is unknown it returns false and
// leaves s as the caller had it, so the result must be tested before s is used.
bool SituacaoDoNome(std::string_view nome, TKaMapaLugarPoltronaSituacao& s) {
    for (size_t i = 0; i < kNomesSituacao.size(); ++i)
        if (EqualsIgnoreCase(nome, kNomesSituacao[i])) {
            s = TKaMapaLugarPoltronaSituacao(i);
            return true;
        }
    return false;
}

// ---- Items and lists ----

void TKaMapaLugarSecc::Assign(const TKaObjectListItem& Source) {
    // The cast is unchecked: Source must be an item of this same class. The other Assign methods
    // of list items here rely on the same rule.
    const auto& s = static_cast<const TKaMapaLugarSecc&>(Source);
    Codigo = s.Codigo;
    Nome = s.Nome;
}

// Gives nullptr for a stop that is not on the itinerary. The pointer is the list's own item, so it
// must not be kept across a Clear of the list.
TKaMapaLugarSecc* TKaMapaLugarSeccLista::BuscarCodigo(std::string_view codigo) const {
    const int i = PosicaoCodigo(codigo);
    return i < 0 ? nullptr : Items(i);
}

// The position in this list is how the class measures order along the trip: stretches are compared
// by these numbers, so the list must be filled in travel order. The match is exact, letter case
// included. When a code occurs twice the first position counts, and -1 means the stop is not on
// the list.
int TKaMapaLugarSeccLista::PosicaoCodigo(std::string_view codigo) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Codigo == codigo) return i;
    return -1;
}

// Passenger and ticket exist from construction on, which is why DeterminarSituacao can read
// Bilhete and write Passageiro without testing for null, also for the markings it adds itself.
TKaMapaLugarMarcacao::TKaMapaLugarMarcacao(TKaObjectList* AList)
    : TKaObjectListItem(AList),
      Passageiro(std::make_unique<TKaMapaLugarPassageiro>()),
      Bilhete(std::make_unique<TKaMapaLugarBilhete>()) {}

// The cast assumes that a marking is only ever put in a TKaMapaLugarMarcacaoLista. With no list
// the result is null, and MapaLugar passes that null on.
TKaMapaLugarMarcacaoLista* TKaMapaLugarMarcacao::MarcacaoLista() const {
    return static_cast<TKaMapaLugarMarcacaoLista*>(List());
}

TKaMapaLugar* TKaMapaLugarMarcacao::MapaLugar() const {
    return MarcacaoLista() ? MarcacaoLista()->MapaLugar() : nullptr;
}

// True for a stop strictly between boarding and drop-off. With stops A, B, C, D and a marking from
// A to D, B and C are contained but A and D are not. An unknown code has position -1, which is
// never greater than the boarding position, so it gives false. A marking outside a seat map also
// gives false.
bool TKaMapaLugarMarcacao::ContemCodigo(std::string_view codigo) const {
    const TKaMapaLugar* m = MapaLugar();
    if (!m) return false;
    const int p = m->SeccLista.PosicaoCodigo(codigo);
    return p > m->SeccLista.PosicaoCodigo(Embarque) && p < m->SeccLista.PosicaoCodigo(Desembarque);
}

// Copies the number and the place of the seat but not its Situacao. A copied layout therefore
// carries no states until DeterminarSituacao sets them.
void TKaMapaLugarMapaPoltronaItem::Assign(const TKaObjectListItem& Source) {
    const auto& s = static_cast<const TKaMapaLugarMapaPoltronaItem&>(Source);
    Numero = s.Numero;
    Linha = s.Linha;
    Coluna = s.Coluna;
    Andar = s.Andar;
}

// Lists the states that count as available; whatever is not named falls to the default and is
// unavailable. That includes mlEspacoMulher, although the other reserved kinds are listed, and it
// also holds for a state added to the enum later until it is named here.
bool TKaMapaLugarMapaPoltronaItem::Disponivel() const {
    switch (Situacao) {
    case mlLivre:
    case mlAprovOtimo:
    case mlAprovBom:
    case mlAprovMedio:
    case mlAprovMinimo:
    case mlResDisp:
    case mlReservaJovem:
    case mlReservaIdoso:
    case mlReservaDeficiente:
    case mlReservaAcaoPromocional:
    case mlPoltronaEspacoPanoramico:
    case mlPoltronaEspacoEconomico:
    case mlPoltronaEspacoConfort:
        return true;
    default:
        return false;
    }
}

// A linear search that returns the first seat with the number, or nullptr. Callers must test the
// result, because markings, beds, special seats and quotas can name a seat that the layout lacks
// or that CarregarMapaPoltronaTrecho has removed.
TKaMapaLugarMapaPoltronaItem* TKaMapaLugarMapaPoltronaItemLista::Buscar(int32_t numero) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Numero == numero) return Items(i);
    return nullptr;
}

// Gives 0 for an empty layout, so the loop in ClassificarAprov that runs from 1 up to this number
// does nothing then.
int32_t TKaMapaLugarMapaPoltronaItemLista::MaiorNumero() const {
    int32_t n = 0;
    for (int i = 0; i < Count(); ++i) n = std::max(n, Items(i)->Numero);
    return n;
}

void TKaMapaLugarMapaPoltronaTipoVeiculo::Assign(const TKaObjectListItem& Source) {
    const auto& s = static_cast<const TKaMapaLugarMapaPoltronaTipoVeiculo&>(Source);
    TipoVeiculo.Assign(s.TipoVeiculo);
    PoltronaInicial = s.PoltronaInicial;
}

// A vehicle type covers the seats from its PoltronaInicial up to the next type's first seat, so
// the type with the highest start not above the number is taken. With starts 1 and 13, seat 12
// belongs to the first type and seat 13 to the second. Types with start 0 are passed over, the
// first of two equal starts wins, and nullptr means that no type begins at or below the seat.
TKaMapaLugarTipoVeiculo* TKaMapaLugarMapaPoltronaTipoVeiculoLista::BuscarCategoria(int32_t numero) const {
    TKaMapaLugarMapaPoltronaTipoVeiculo* melhor = nullptr;
    for (int i = 0; i < Count(); ++i) {
        TKaMapaLugarMapaPoltronaTipoVeiculo* b = Items(i);
        if (b->PoltronaInicial > 0 && b->PoltronaInicial <= numero &&
            (!melhor || b->PoltronaInicial > melhor->PoltronaInicial))
            melhor = b;
    }
    return melhor ? &melhor->TipoVeiculo : nullptr;
}

void TKaMapaLugarMapaPoltrona::Clear() {
    Id = 0;
    Descricao.clear();
    TipoVeiculoMisto = false;
    ItemLista.Clear();
    TipoVeiculoLista.Clear();
}

void TKaMapaLugarMapaPoltrona::Assign(const TKaMapaLugarMapaPoltrona& Source) {
    // Without this test a self-assignment would hand each list to itself as the source of its own
    // copy.
    if (&Source == this) return;
    Id = Source.Id;
    Descricao = Source.Descricao;
    TipoVeiculoMisto = Source.TipoVeiculoMisto;
    ItemLista.Assign(Source.ItemLista);
    TipoVeiculoLista.Assign(Source.TipoVeiculoLista);
}

// Searches by the vehicle's id, not by its Codigo, and gives nullptr when the trip has no such
// vehicle. The first match counts when a vehicle was assigned at more than one stop.
TKaMapaLugarVeiculo* TKaMapaLugarVeiculoLista::BuscarId(int32_t id) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Id == id) return Items(i);
    return nullptr;
}

// The kind must match exactly, letter case included, whereas DeterminarSituacao compares kinds
// ignoring case. A kind that is absent gives 0, the same as one loaded with quantity 0, and the
// first of several rows of one kind counts.
int32_t TKaMapaLugarPoltronaEspecialLista::BuscarQuantidade(std::string_view tipo) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Tipo == tipo) return Items(i)->Quantidade;
    return 0;
}

// ---- The model ----

TKaMapaLugar::TKaMapaLugar() : MarcacaoLista(this) {}

TKaMapaLugar::~TKaMapaLugar() = default;

// Choosing a schedule drops the trip, because Executar takes the trip path whenever FViagem_Id is
// not 0. Without the reset a previously set trip would be loaded instead.
void TKaMapaLugar::SetHorario_Id(int32_t v) {
    FHorario_Id = v;
    FViagem_Id = 0;
}

// A schedule set before the first trip is kept; it is cleared only when one trip replaces another,
// since it then came from the old trip. CarregarViagem overwrites it with the trip's own schedule
// in either case.
void TKaMapaLugar::SetViagem_Id(int32_t v) {
    if (FViagem_Id != 0) FHorario_Id = 0;
    FViagem_Id = v;
}

void TKaMapaLugar::GravarLog(const std::string& texto) {
    // Appended under the file's lock: sessions writing at once never lose a line.
    logarquivo::Gravar(
        ExeFolder() + "log_mapalugar.txt",
        platform::FormatDateTime("dd/mm/yyyy hh:nn:ss", platform::Now()) + " | " + texto + "\n");
}

// Rebuilds the whole map from the ids, the stretch, the agency and the dates the caller has set.
// The order is binding: the trip or schedule load fills SeccLista and, for a trip, FHorario_Id and
// DataSaida, on which the stretch and the quotas depend; DeterminarSituacao needs all lists
// complete; ClassificarAprov refines the states it has set. If a step raises, the lists loaded so
// far stay in place, so the object must not be shown as a finished map.
void TKaMapaLugar::Executar() {
    SeccLista.Clear();
    VeiculoLista.Clear();
    MapaPoltrona.Clear();
    MarcacaoLista.Clear();
    CotaLista.Clear();
    if (FViagem_Id != 0) {
        Passo("KaMapaLugar->Executar->CarregarViagem: ", [&] { CarregarViagem(); });
        Passo("KaMapaLugar->Executar->CarregarVeiculo: ", [&] { CarregarVeiculo(); });
    } else {
        // A schedule without a trip has no vehicles, so VeiculoLista stays empty and the stretch
        // step leaves the schedule's own layout as it is.
        Passo("KaMapaLugar->Executar->CarregarHorario: ", [&] { CarregarHorario(); });
    }
    Passo("KaMapaLugar->Executar->CarregarMapaPoltronaTrecho: ", [&] { CarregarMapaPoltronaTrecho(); });
    // Runs without Passo, so this call adds no log line of its own when it fails, unlike its
    // neighbours. It must come before DeterminarSituacao, which reads the markings.
    CarregarMarcacao();
    Passo("KaMapaLugar->Executar->CarregarCota: ", [&] { CarregarCota(); });
    Passo("KaMapaLugar->Executar->CarregarCamaMotorista: ", [&] { CarregarCamaMotorista(); });
    Passo("KaMapaLugar->Executar->CarregarPoltronaEspecial: ", [&] { CarregarPoltronaEspecial(); });
    Passo("KaMapaLugar->Executar->DeterminarSituacao: ", [&] { DeterminarSituacao(); });
    // Wraps its own work in Passo, so it is called plainly here.
    ClassificarAprov();
}

// An unknown id, including the 0 that stands for a missing type in both callers' queries, leaves
// the two texts empty and does not raise. CarregarMapaPoltrona, by contrast, raises when its
// record is missing.
void TKaMapaLugar::CarregarTipoVeiculo(int32_t id) {
    Query q(Connection);
    q.SetSQL("SELECT Descricao_Empresa, CategoriaSAT FROM TipoVeiculo WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();
    TipoVeiculo.Id = id;
    TipoVeiculo.DescricaoEmpresa =
        q.IsEmpty() ? std::string() : q.FieldByName("Descricao_Empresa").AsString();
    TipoVeiculo.CategoriaSAT = q.IsEmpty() ? std::string() : q.FieldByName("CategoriaSAT").AsString();
}

// The path for a schedule that has no trip. DataSaida is not loaded here: the caller must have set
// it, since it decides which stops are in force. VendaMultiplasTarifas is not touched either and
// keeps its former value.
void TKaMapaLugar::CarregarHorario() {
    SeccLista.Clear();
    Query q(Connection);
    q.SetSQL(
        "SELECT Horario.HoraSaida, Horario.Sentido, IFNULL(Horario.TipoVeiculo_Id, 0) AS TipoVeiculo_Id, "
        "IFNULL(Horario.MapaPoltrona_Id, 0) AS MapaPoltrona_Id, Horario.Linha_Id, Linha.Codigo AS Linha, "
        "PessoaEmpresa.Codigo AS Empresa "
        "FROM Horario JOIN Linha ON Linha.Id = Horario.Linha_Id "
        "LEFT JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Linha.Pessoa_Id "
        "WHERE Horario.Id = :Horario_Id");
    q.ParamByName("Horario_Id").SetAsInteger(FHorario_Id);
    q.Open();
    if (q.IsEmpty()) throw platform::Exception("Horário não encontrado: " + std::to_string(FHorario_Id));
    HoraSaida = platform::TimeOf(q.FieldByName("HoraSaida").AsDateTime());
    // Anything but "Ida" counts as the return direction, an empty field included.
    Sentido = EqualsIgnoreCase(q.FieldByName("Sentido").AsString(), "Ida") ? mlIda : mlVolta;
    Linha = q.FieldByName("Linha").AsString();
    Empresa = q.FieldByName("Empresa").AsString();
    const int32_t linhaId = q.FieldByName("Linha_Id").AsInteger();
    const int32_t mapa = q.FieldByName("MapaPoltrona_Id").AsInteger();
    CarregarTipoVeiculo(q.FieldByName("TipoVeiculo_Id").AsInteger());
    // The same id serves as definition and as source of the seats, as no vehicle with a layout of
    // its own is involved yet.
    CarregarMapaPoltrona(mapa, mapa, MapaPoltrona);

    Query s(Connection);
    // A stop is kept when at least one of its details is valid on DataSaida. EXISTS is used rather
    // than a join so that several valid details do not repeat the stop. The distance in the
    // schedule's direction gives the order, and with it the positions that all stretch comparisons
    // use.
    s.SetSQL(
        std::string(
            "SELECT Seccionamento.Codigo, Seccionamento.Nome FROM HorarioItem "
            "JOIN ComplementoRota ON ComplementoRota.Id = HorarioItem.ComplementoRota_Id "
            "JOIN Seccionamento ON Seccionamento.Id = ComplementoRota.Seccionamento_Id "
            "JOIN ItinerarioLinhaRota ON ItinerarioLinhaRota.Linha_Id = :Linha_Id "
            "AND ItinerarioLinhaRota.Rota_Id = ComplementoRota.Rota_Id "
            "JOIN LinhaKmTempo ON LinhaKmTempo.ItinerarioLinhaRota_Id = ItinerarioLinhaRota.Id "
            "AND LinhaKmTempo.ComplementoRota_Id = ComplementoRota.Id AND LinhaKmTempo.Sentido = :Sentido "
            "WHERE HorarioItem.Horario_Id = :Horario_Id AND EXISTS (SELECT 1 FROM HorarioItemDetalhe "
            "JOIN Vigencia ON Vigencia.Id = HorarioItemDetalhe.Vigencia_Id "
            "WHERE HorarioItemDetalhe.HorarioItem_Id = HorarioItem.Id AND ") +
        kVigenciaEmVigor + ") ORDER BY LinhaKmTempo.KmPercurso");
    s.ParamByName("Linha_Id").SetAsInteger(linhaId);
    s.ParamByName("Sentido").SetAsString(SentidoKm(Sentido));
    s.ParamByName("Horario_Id").SetAsInteger(FHorario_Id);
    s.ParamByName("Data").SetAsDate(DataSaida);
    s.Open();
    for (s.First(); !s.Eof(); s.Next()) {
        TKaMapaLugarSecc* secc = SeccLista.Add();
        secc->Codigo = s.FieldByName("Codigo").AsString();
        secc->Nome = s.FieldByName("Nome").AsString();
    }
}

// Loads the trip and takes the schedule, date, time and direction from it, overwriting what the
// caller had set. It only appends to SeccLista, so it relies on Executar having cleared that list;
// calling it twice in a row would double the stops.
void TKaMapaLugar::CarregarViagem() {
    Query q(Connection);
    // The trip's own layout goes before the schedule's, and 0 remains when neither has one.
    q.SetSQL(
        "SELECT Viagem.Horario_Id, Viagem.DataSaida, Viagem.HoraSaida, IFNULL(Viagem.TipoVeiculo_Id, 0) AS "
        "TipoVeiculo_Id, "
        "Horario.Sentido, IF(Horario.VendaMultiplasTarifas = 0, 0, 1) AS VendaMultiplasTarifas, "
        "Linha.Codigo AS Linha, PessoaEmpresa.Codigo AS Empresa, "
        "IFNULL(IFNULL(Viagem.MapaPoltrona_Id, Horario.MapaPoltrona_Id), 0) AS MapaPoltrona_Id "
        "FROM Viagem JOIN Horario ON Horario.Id = Viagem.Horario_Id "
        "JOIN Linha ON Linha.Id = Horario.Linha_Id "
        "LEFT JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Linha.Pessoa_Id "
        "WHERE Viagem.Id = :Viagem_Id");
    q.ParamByName("Viagem_Id").SetAsInteger(FViagem_Id);
    q.Open();
    if (q.IsEmpty()) throw platform::Exception("Viagem não encontrada: " + std::to_string(FViagem_Id));
    FHorario_Id = q.FieldByName("Horario_Id").AsInteger();
    DataSaida = platform::DateOf(q.FieldByName("DataSaida").AsDateTime());
    HoraSaida = platform::TimeOf(q.FieldByName("HoraSaida").AsDateTime());
    Sentido = EqualsIgnoreCase(q.FieldByName("Sentido").AsString(), "Ida") ? mlIda : mlVolta;
    Linha = q.FieldByName("Linha").AsString();
    Empresa = q.FieldByName("Empresa").AsString();
    VendaMultiplasTarifas = q.FieldByName("VendaMultiplasTarifas").AsInteger();
    const int32_t mapa = q.FieldByName("MapaPoltrona_Id").AsInteger();
    CarregarTipoVeiculo(q.FieldByName("TipoVeiculo_Id").AsInteger());
    CarregarMapaPoltrona(mapa, mapa, MapaPoltrona);

    Query s(Connection);
    // A trip has its own stop rows, so no validity test is needed. They are ordered by accumulated
    // travel time, with the id deciding between equal times, and this must match the travel
    // direction for the position comparisons to hold.
    s.SetSQL(
        "SELECT Seccionamento.Codigo, Seccionamento.Nome FROM ViagemItem "
        "JOIN ComplementoRota ON ComplementoRota.Id = ViagemItem.ComplementoRota_Id "
        "JOIN Seccionamento ON Seccionamento.Id = ComplementoRota.Seccionamento_Id "
        "WHERE ViagemItem.Viagem_Id = :Viagem_Id ORDER BY ViagemItem.TempoTotal, ViagemItem.Id");
    s.ParamByName("Viagem_Id").SetAsInteger(FViagem_Id);
    s.Open();
    for (s.First(); !s.Eof(); s.Next()) {
        TKaMapaLugarSecc* secc = SeccLista.Add();
        secc->Codigo = s.FieldByName("Codigo").AsString();
        secc->Nome = s.FieldByName("Nome").AsString();
    }
}

// Combines two layouts: definicao gives the description and the vehicle types, fonte gives the
// seats. A vehicle can thus bring its own seats while the trip keeps its categories. For
// definition 7 and source 9 the seats come from 9 and the rest from 7; with source 0 everything
// comes from 7. The target must not be used after an exception, as it may be filled only in part.
void TKaMapaLugar::CarregarMapaPoltrona(int32_t definicao, int32_t fonte, TKaMapaLugarMapaPoltrona& alvo) {
    Passo("KaMapaLugar->Executar->CarregarMapaPoltrona: ", [&] {
        Query q(Connection);
        q.SetSQL(
            "SELECT Descricao, (SELECT COUNT(*) FROM vrk.mapapoltronatipoveiculo t "
            "WHERE t.MapaPoltrona_Id = MapaPoltrona.Id) AS QtdRegistro FROM MapaPoltrona WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(definicao);
        q.Open();
        if (q.IsEmpty())
            throw platform::Exception("Mapa de poltronas não cadastrado: " + std::to_string(definicao));
        // Cleared only after the definition was found, so an unknown id leaves the former layout
        // of the target untouched.
        alvo.Clear();
        alvo.Id = definicao;
        alvo.Descricao = q.FieldByName("Descricao").AsString();
        // One vehicle type row is the normal case; from two rows on the layout counts as mixed,
        // and BuscarCategoria then decides the type by seat number.
        alvo.TipoVeiculoMisto = q.FieldByName("QtdRegistro").AsInteger() > 1;

        const int32_t origem = fonte != 0 ? fonte : definicao;
        Query i(Connection);
        i.SetSQL(
            "SELECT Numero, Linha, Coluna, Andar FROM MapaPoltronaItem WHERE MapaPoltrona_Id = :Id "
            "ORDER BY Linha, Numero");
        i.ParamByName("Id").SetAsInteger(origem);
        i.Open();
        if (i.IsEmpty())
            throw platform::Exception("Mapa de poltronas sem poltronas: " + std::to_string(origem));
        for (i.First(); !i.Eof(); i.Next()) {
            TKaMapaLugarMapaPoltronaItem* p = alvo.ItemLista.Add();
            p->Numero = i.FieldByName("Numero").AsInteger();
            p->Linha = i.FieldByName("Linha").AsInteger();
            p->Coluna = i.FieldByName("Coluna").AsInteger();
            p->Andar = i.FieldByName("Andar").AsInteger();
        }

        Query t(Connection);
        t.SetSQL(
            "SELECT TipoVeiculo.Id, TipoVeiculo.Descricao_Empresa, TipoVeiculo.CategoriaSAT, "
            "MapaPoltronaTipoVeiculo.PoltronaInicial FROM MapaPoltronaTipoVeiculo "
            "JOIN TipoVeiculo ON TipoVeiculo.Id = MapaPoltronaTipoVeiculo.TipoVeiculo_Id "
            "WHERE MapaPoltronaTipoVeiculo.MapaPoltrona_Id = :Id "
            "ORDER BY MapaPoltronaTipoVeiculo.PoltronaInicial");
        t.ParamByName("Id").SetAsInteger(definicao);
        t.Open();
        // A layout without any vehicle type is refused here, after its seats were read.
        if (t.IsEmpty())
            throw platform::Exception("Mapa de poltronas sem tipo de veículo: " + std::to_string(definicao));
        for (t.First(); !t.Eof(); t.Next()) {
            TKaMapaLugarMapaPoltronaTipoVeiculo* b = alvo.TipoVeiculoLista.Add();
            b->TipoVeiculo.Id = t.FieldByName("Id").AsInteger();
            b->TipoVeiculo.DescricaoEmpresa = t.FieldByName("Descricao_Empresa").AsString();
            b->TipoVeiculo.CategoriaSAT = t.FieldByName("CategoriaSAT").AsString();
            b->PoltronaInicial = t.FieldByName("PoltronaInicial").AsInteger();
        }
    });
}

// Lists the vehicles of the trip that were not called off, with the stop where each one takes
// over. CarregarMapaPoltronaTrecho stops at the first vehicle beyond the stretch, so the order by
// distance in the trip's direction must be kept. The outer joins keep a vehicle whose stop has no
// distance row.
void TKaMapaLugar::CarregarVeiculo() {
    Query q(Connection);
    q.SetSQL(
        "SELECT Veiculo.Id, Veiculo.Codigo, Veiculo.Placa, Veiculo.AnoChassi, "
        "IFNULL(Veiculo.MapaPoltrona_Id, 0) AS MapaPoltrona_Veiculo, "
        "IFNULL(Viagem.MapaPoltrona_Id, 0) AS MapaPoltrona_Viagem, Seccionamento.Codigo AS Secc_Codigo "
        "FROM ViagemVeiculo JOIN ViagemItem ON ViagemItem.Id = ViagemVeiculo.ViagemItem_Id "
        "JOIN Viagem ON Viagem.Id = ViagemItem.Viagem_Id "
        "JOIN Horario ON Horario.Id = Viagem.Horario_Id "
        "JOIN Veiculo ON Veiculo.Id = ViagemVeiculo.Veiculo_Id "
        "JOIN ComplementoRota ON ComplementoRota.Id = ViagemItem.ComplementoRota_Id "
        "JOIN Seccionamento ON Seccionamento.Id = ComplementoRota.Seccionamento_Id "
        "LEFT JOIN ItinerarioLinhaRota ON ItinerarioLinhaRota.Linha_Id = Horario.Linha_Id "
        "AND ItinerarioLinhaRota.Rota_Id = ComplementoRota.Rota_Id "
        "LEFT JOIN LinhaKmTempo ON LinhaKmTempo.ItinerarioLinhaRota_Id = ItinerarioLinhaRota.Id "
        "AND LinhaKmTempo.ComplementoRota_Id = ComplementoRota.Id "
        "AND LinhaKmTempo.Sentido = IF(Horario.Sentido = 'Ida', '1', '2') "
        "WHERE ViagemItem.Viagem_Id = :Viagem_Id AND NOT EXISTS (SELECT 1 FROM ViagemVeiculoCancel "
        "WHERE ViagemVeiculoCancel.ViagemVeiculo_Id = ViagemVeiculo.Id) "
        "ORDER BY LinhaKmTempo.KmPercurso, ViagemVeiculo.Id");
    q.ParamByName("Viagem_Id").SetAsInteger(FViagem_Id);
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        TKaMapaLugarVeiculo* v = VeiculoLista.Add();
        v->Id = q.FieldByName("Id").AsInteger();
        v->Codigo = q.FieldByName("Codigo").AsString();
        v->Placa = q.FieldByName("Placa").AsString();
        v->AnoChassi = q.FieldByName("AnoChassi").AsString();
        v->Secc_Codigo = q.FieldByName("Secc_Codigo").AsString();
        const int32_t mapaViagem = q.FieldByName("MapaPoltrona_Viagem").AsInteger();
        // The test is on the trip's layout, not the vehicle's, although the message names the
        // vehicle. The trip's layout is the definition and cannot be replaced, while a vehicle
        // layout of 0 merely makes CarregarMapaPoltrona take the seats from the definition.
        if (mapaViagem == 0)
            throw platform::Exception("O veículo " + v->Codigo + " está sem mapa de poltronas.");
        CarregarMapaPoltrona(mapaViagem, q.FieldByName("MapaPoltrona_Veiculo").AsInteger(), v->MapaPoltrona);
    }
}

// Reduces MapaPoltrona to the seats that exist in all vehicles used on the stretch, since a
// passenger keeps the seat number when the vehicle changes. With stops A to E and vehicles from A
// and from C, a sale from B to D uses both and keeps their common seats; a sale from A to C uses
// only the first.
void TKaMapaLugar::CarregarMapaPoltronaTrecho() {
    const int a = SeccLista.PosicaoCodigo(Embarque);
    const int b = SeccLista.PosicaoCodigo(Desembarque);
    // Without a valid stretch, meaning an unknown stop or a drop-off not after boarding, the
    // layout of the trip or schedule stays as loaded.
    if (a < 0 || b < 0 || a >= b) return;
    int servindo = -1;
    for (int i = 0; i < VeiculoLista.Count(); ++i) {
        // The last vehicle that takes over at or before the boarding stop is the serving one. When
        // two take over at the same stop, the later row wins.
        if (SeccLista.PosicaoCodigo(VeiculoLista.Items(i)->Secc_Codigo) > a) break;
        servindo = i;
    }
    if (servindo < 0) return;
    // A copy is taken, so that removing seats below does not change the layout kept in
    // VeiculoLista.
    MapaPoltrona.Assign(VeiculoLista.Items(servindo)->MapaPoltrona);
    std::vector<const TKaMapaLugarMapaPoltrona*> seguintes{&VeiculoLista.Items(servindo)->MapaPoltrona};
    for (int i = servindo + 1; i < VeiculoLista.Count(); ++i) {
        // A vehicle that takes over exactly at the drop-off stop is not used on this stretch,
        // hence the comparison with >=.
        if (SeccLista.PosicaoCodigo(VeiculoLista.Items(i)->Secc_Codigo) >= b) break;
        seguintes.push_back(&VeiculoLista.Items(i)->MapaPoltrona);
    }
    // Runs from the end because Delete moves the later seats down by one; going forward would skip
    // the seat after each removed one.
    for (int i = MapaPoltrona.ItemLista.Count() - 1; i >= 0; --i) {
        const int32_t numero = MapaPoltrona.ItemLista.Items(i)->Numero;
        for (const TKaMapaLugarMapaPoltrona* m : seguintes)
            if (!m->ItemLista.Existe(numero)) {
                MapaPoltrona.ItemLista.Delete(i);
                // Leaves the loop after the removal. Index i now belongs to another seat or to
                // none, and a second vehicle lacking the same number would otherwise delete that
                // seat too.
                break;
            }
    }
}

void TKaMapaLugar::CarregarCota() {
    CotaLista.Clear();
    // One statement: the candidates that the selling agency holds no quota of its own on.
    Query q(Connection);
    // A seat on which the selling agency has a row of its own in force is left out, even when
    // another agency reserves it as well. The inner query repeats the validity rule under the
    // alias PV because kVigenciaEmVigor is tied to the table name Vigencia; a change to the rule
    // must be made in both places.
    q.SetSQL(std::string(
                 "SELECT Seccionamento.Codigo, Seccionamento.Nome, HorarioCotaItem.Poltrona FROM HorarioCota "
                 "JOIN HorarioCotaItem ON HorarioCotaItem.HorarioCota_Id = HorarioCota.Id "
                 "JOIN HorarioCotaVigencia ON HorarioCotaVigencia.HorarioCota_Id = HorarioCota.Id "
                 "JOIN Vigencia ON Vigencia.Id = HorarioCotaVigencia.Vigencia_Id "
                 "JOIN Seccionamento ON Seccionamento.Id = HorarioCota.Seccionamento_Id_Agencia "
                 "WHERE HorarioCota.Horario_Id = :Horario_Id AND ") +
             kVigenciaEmVigor +
             " AND ((HorarioCota.Tipo = 'Reserva' AND Seccionamento.Codigo <> :Agencia) "
             "OR (HorarioCota.Tipo = 'Bloqueio' AND Seccionamento.Codigo = :Agencia)) "
             "AND NOT EXISTS (SELECT 1 FROM HorarioCota Propria "
             "JOIN HorarioCotaItem PropriaItem ON PropriaItem.HorarioCota_Id = Propria.Id "
             "JOIN HorarioCotaVigencia PropriaVigencia ON PropriaVigencia.HorarioCota_Id = Propria.Id "
             "JOIN Vigencia PV ON PV.Id = PropriaVigencia.Vigencia_Id "
             "JOIN Seccionamento PS ON PS.Id = Propria.Seccionamento_Id_Agencia "
             "WHERE Propria.Horario_Id = :Horario_Id AND Propria.Tipo IN ('Reserva', 'Bloqueio') "
             "AND PS.Codigo = :Agencia AND PropriaItem.Poltrona = HorarioCotaItem.Poltrona "
             "AND (PV.DataInicial IS NULL OR PV.DataInicial <= :Data) "
             "AND (PV.DataFinal IS NULL OR PV.DataFinal >= :Data) "
             "AND NOT EXISTS (SELECT 1 FROM VigenciaCancel WHERE VigenciaCancel.Vigencia_Id = PV.Id)) "
             "ORDER BY HorarioCota.Id, HorarioCotaItem.Poltrona, HorarioCotaItem.Id");
    q.ParamByName("Horario_Id").SetAsInteger(FHorario_Id);
    q.ParamByName("Agencia").SetAsString(Agencia);
    // DataViagemFiltro goes first when the caller has set it; a zero date means not set, and then
    // the departure date decides which quotas are in force.
    q.ParamByName("Data").SetAsDate(double(DataViagemFiltro) != 0 ? DataViagemFiltro : DataSaida);
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        TKaMapaLugarCota* c = CotaLista.Add();
        c->Codigo = q.FieldByName("Codigo").AsString();
        c->Nome = q.FieldByName("Nome").AsString();
        c->Poltrona = q.FieldByName("Poltrona").AsInteger();
    }
}

// Reads the beds and then their stretches, from the trip's tables when there is a trip and
// otherwise from the schedule's. A bed without a stretch row keeps an empty ItinerarioLista, which
// DeterminarSituacao takes as reserved for the whole trip.
void TKaMapaLugar::CarregarCamaMotorista() {
    CamaMotoristaLista.Clear();
    const bool viagem = FViagem_Id != 0;
    // Table and column names cannot be bound as parameters, so they are joined into the text,
    // always from the fixed pairs chosen here. The link column follows the table name, as in
    // ViagemCamaMotorista_Id, so a renamed table needs its columns renamed too.
    const std::string cama = viagem ? "ViagemCamaMotorista" : "HorarioCamaMotorista";
    const std::string dono = viagem ? "Viagem_Id" : "Horario_Id";
    Query q(Connection);
    q.SetSQL("SELECT Id, Poltrona FROM " + cama + " WHERE " + dono + " = :Id ORDER BY Id");
    q.ParamByName("Id").SetAsInteger(viagem ? FViagem_Id : FHorario_Id);
    q.Open();
    if (q.IsEmpty()) return;
    // Maps the database id to the list item, so that the second query can attach its stretches to
    // the right bed. The items belong to CamaMotoristaLista; the map only points to them.
    std::map<int32_t, TKaMapaLugarCamaMotorista*> porId;
    for (q.First(); !q.Eof(); q.Next()) {
        TKaMapaLugarCamaMotorista* c = CamaMotoristaLista.Add();
        c->Poltrona = q.FieldByName("Poltrona").AsInteger();
        porId[q.FieldByName("Id").AsInteger()] = c;
    }
    Query t(Connection);
    t.SetSQL("SELECT T." + cama +
             "_Id AS Cama_Id, E.Codigo AS Embarque_Codigo, D.Codigo AS Desembarque_Codigo "
             "FROM " +
             cama + "Trecho T JOIN " + cama + " C ON C.Id = T." + cama +
             "_Id "
             "JOIN Seccionamento E ON E.Id = T.Seccionamento_Id_Embarque "
             "JOIN Seccionamento D ON D.Id = T.Seccionamento_Id_Desembarque "
             "WHERE C." +
             dono + " = :Id ORDER BY T.Id");
    t.ParamByName("Id").SetAsInteger(viagem ? FViagem_Id : FHorario_Id);
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) {
        auto it = porId.find(t.FieldByName("Cama_Id").AsInteger());
        if (it == porId.end()) continue;
        TKaMapaLugarItinerario* i = it->second->ItinerarioLista.Add();
        i->Embarque = t.FieldByName("Embarque_Codigo").AsString();
        i->Desembarque = t.FieldByName("Desembarque_Codigo").AsString();
    }
}

// Builds the list in three passes: the kinds with their quantities, then the seat numbers, then
// the joining of both. The quantity is kept as stored and is not compared with the count of
// numbered seats.
void TKaMapaLugar::CarregarPoltronaEspecial() {
    PoltronaEspecialLista.Clear();
    const bool viagem = FViagem_Id != 0;
    const std::string tabela = viagem ? "ViagemPoltronaEspecial" : "HorarioPoltronaEspecial";
    const std::string dono = viagem ? "Viagem_Id" : "Horario_Id";
    const int32_t id = viagem ? FViagem_Id : FHorario_Id;

    Query k(Connection);
    // Only an "Ação promocional" row asks the database function whether its sale is in force for
    // the date and agency, with NULL taken as 0. Other kinds get the constant 1 and therefore pass
    // the later test.
    k.SetSQL(
        "SELECT E.Tipo, E.Quantidade, "
        "IF(E.Tipo = 'Ação promocional', "
        "IFNULL(Func_VendaBilheteFrequencia(VendaBilhete.Id, :Viagem_Data, :Agencia_Codigo), 0), 1) "
        "AS VendaBilheteVigente, TipoBilhete.Codigo AS TipoBilhete_Codigo, "
        "TipoBilhete.Descricao AS TipoBilhete_Descricao FROM " +
        tabela +
        " E "
        "LEFT JOIN VendaBilhete ON VendaBilhete.Id = E.VendaBilhete_Id "
        "LEFT JOIN TipoBilhete ON TipoBilhete.Codigo = VendaBilhete.TipoBilhete_Codigo "
        "WHERE E." +
        dono + " = :Id ORDER BY E.Id");
    k.ParamByName("Viagem_Data").SetAsDate(DataViagem);
    k.ParamByName("Agencia_Codigo").SetAsString(Agencia);
    k.ParamByName("Id").SetAsInteger(id);
    k.Open();

    // The numbered seats are read whenever any kind is in force with a quantity: reading
    // them only for a positive first kind left every later kind without its seats.
    bool algumaQuantidade = false;
    // Only the quantity is looked at here; whether a kind is in force is decided in the last pass.
    // When no kind has a quantity, the second query is spared and the kinds are listed without
    // seats.
    for (k.First(); !k.Eof(); k.Next()) algumaQuantidade |= k.FieldByName("Quantidade").AsInteger() > 0;
    struct Numerada {
        std::string Tipo, Poltrona, TipoBilhete_Codigo, TipoBilhete_Descricao;
    };
    std::vector<Numerada> numeradas;
    if (algumaQuantidade) {
        Query n(Connection);
        n.SetSQL(
            "SELECT E.Tipo, N.Poltrona, TipoBilhete.Codigo AS TipoBilhete_Codigo, "
            "TipoBilhete.Descricao AS TipoBilhete_Descricao FROM " +
            tabela +
            "Numero N "
            "JOIN " +
            tabela + " E ON E.Id = N." + tabela +
            "_Id "
            "LEFT JOIN VendaBilhete ON VendaBilhete.Id = E.VendaBilhete_Id "
            "LEFT JOIN TipoBilhete ON TipoBilhete.Codigo = VendaBilhete.TipoBilhete_Codigo "
            "WHERE E." +
            dono +
            " = :Id AND N.Plataforma IN ('Agência', 'Ambos') "
            "ORDER BY E.Tipo, N.Poltrona");
        n.ParamByName("Id").SetAsInteger(id);
        n.Open();
        for (n.First(); !n.Eof(); n.Next())
            numeradas.push_back({n.FieldByName("Tipo").AsString(), n.FieldByName("Poltrona").AsString(),
                                 n.FieldByName("TipoBilhete_Codigo").AsString(),
                                 n.FieldByName("TipoBilhete_Descricao").AsString()});
    }
    // The second pass over the same result, so First must rewind it after the loop that looked for
    // quantities.
    for (k.First(); !k.Eof(); k.Next()) {
        if (k.FieldByName("VendaBilheteVigente").AsInteger() != 1) continue;
        TKaMapaLugarPoltronaEspecial* e = PoltronaEspecialLista.Add();
        e->Tipo = k.FieldByName("Tipo").AsString();
        e->Quantidade = k.FieldByName("Quantidade").AsInteger();
        const std::string descricao = k.FieldByName("TipoBilhete_Descricao").AsString();
        // Decides whether the ticket type is copied to the item. It is copied from a matching
        // numbered seat, so a promotion without such seats keeps both ticket fields empty.
        const bool promocional = e->Tipo == "Ação promocional" && !descricao.empty();
        for (const Numerada& r : numeradas) {
            // Kind and ticket description must both agree, ignoring case, so two promotions with
            // different ticket types do not take each other's seats. For kinds without a ticket
            // both descriptions are empty and the kind alone decides.
            if (!EqualsIgnoreCase(r.Tipo, e->Tipo) || !EqualsIgnoreCase(r.TipoBilhete_Descricao, descricao))
                continue;
            e->Poltrona.push_back(r.Poltrona);
            if (promocional) {
                e->TipoBilhete_Codigo = r.TipoBilhete_Codigo;
                e->TipoBilhete_Descricao = r.TipoBilhete_Descricao;
            }
        }
    }
}

// Asks whether the agency is listed under the parameter AgenciaDigital. It is called from inside
// the DeterminarSituacao step, so a failure is logged here with the agency's code and once more by
// that step.
bool TKaMapaLugar::VerificarMarcacaoDaAgenciaDigital(const std::string& agencia) {
    try {
        Query q(Connection);
        q.SetSQL(
            "SELECT 1 FROM Parametro JOIN ParametroSeccionamento "
            "ON ParametroSeccionamento.Parametro_Id = Parametro.Id "
            "JOIN Seccionamento ON Seccionamento.Id = ParametroSeccionamento.Seccionamento_Id "
            "WHERE Parametro.Nome = 'AgenciaDigital' AND Seccionamento.Codigo = :Codigo");
        q.ParamByName("Codigo").SetAsString(agencia);
        q.Open();
        return !q.IsEmpty();
    } catch (const std::exception& e) {
        GravarLog("KaMapaLugar->Executar->VerificarMarcacaoDaAgenciaDigital(" + agencia + "): " + e.what());
        throw;
    }
}

// A boarding stop that is unknown or empty counts as the first stop of the trip.
int TKaMapaLugar::PosicaoInicio(std::string_view codigo) const {
    const int p = SeccLista.PosicaoCodigo(codigo);
    return p < 0 ? 0 : p;
}

// A drop-off stop that is unknown or empty counts as the last stop. Together with PosicaoInicio, a
// marking with neither stop covers the whole trip, the cautious reading for a seat that is taken.
// With no stops at all the result is -1, and Sobrepoe is then false.
int TKaMapaLugar::PosicaoFim(std::string_view codigo) const {
    const int p = SeccLista.PosicaoCodigo(codigo);
    return p < 0 ? SeccLista.Count() - 1 : p;
}

// Tells whether the given stretch shares a leg with the one being sold; touching at a stop is not
// enough. With stops A to D at 0 to 3 and a sale from B to C (1, 2), a marking from A to B fails
// on 1 < 1 and leaves the seat free, while one from A to C passes all three tests. The test c < d
// also rejects a reversed stretch. The sold stretch itself is not widened when its stops are
// unknown.
bool TKaMapaLugar::Sobrepoe(std::string_view embarque, std::string_view desembarque) const {
    const int a = SeccLista.PosicaoCodigo(Embarque);
    const int b = SeccLista.PosicaoCodigo(Desembarque);
    const int c = PosicaoInicio(embarque);
    const int d = PosicaoFim(desembarque);
    return c < d && c < b && a < d;
}

// Gives each seat its state in layers: markings, driver beds, special seats, then quotas. Each
// layer has its own rule about which earlier states it may replace, so changing their order
// changes the result. For example, a free seat with a driver bed becomes mlCamaMotorista and, if a
// quota names it too, ends as mlCota.
void TKaMapaLugar::DeterminarSituacao() {
    TKaMapaLugarMapaPoltronaItemLista& poltronas = MapaPoltrona.ItemLista;
    for (int i = 0; i < poltronas.Count(); ++i) poltronas.Items(i)->Situacao = mlLivre;

    // Markings. Any marking anywhere on the trip takes its seat out of mlLivre.
    const int reais = MarcacaoLista.Count();
    // Walks over the loaded markings only. The later blocks append their own entries to this same
    // list, so this pass must come before them.
    for (int i = 0; i < reais; ++i) {
        const TKaMapaLugarMarcacao* m = MarcacaoLista.Items(i);
        TKaMapaLugarMapaPoltronaItem* p = poltronas.Buscar(m->Poltrona);
        // A sold seat is final within this loop. For other states the last overlapping marking in
        // list order decides.
        if (!p || p->Situacao == mlVendida) continue;
        // The provisional state of a seat that is taken somewhere on the trip. If no marking
        // overlaps the sold stretch it stays so, and ClassificarAprov may refine it later.
        if (p->Situacao == mlLivre) p->Situacao = mlAprovMinimo;
        if (!Sobrepoe(m->Embarque, m->Desembarque) || m->Tipo == mlIgnorar) continue;
        const TKaMapaLugarBilhete& b = *m->Bilhete;
        // The ticket types are tested before mlVenda, so a sold ticket of one of these types shows
        // its own state and not mlVendida. The consequence is that such a seat is not protected as
        // sold: a later marking or a quota can still change it.
        if (b.Tipo == "10")
            p->Situacao = mlPassJovem;
        else if (b.Tipo == "11")
            p->Situacao = b.TipoExtra == "5" ? mlPassAcoesPromocionais : mlPassIdoso;
        else if (b.Tipo == "06" || b.Tipo == "22")
            p->Situacao = mlPassDeficiente;
        else if (m->Tipo == mlVenda)
            p->Situacao = mlVendida;
        else if (b.TipoALP == 1)
            p->Situacao = mlALPReserva;
        else if (m->Embarque == Embarque && m->Desembarque == Desembarque &&
                 (m->Agencia == Agencia || VerificarMarcacaoDaAgenciaDigital(m->Agencia)))
            p->Situacao = mlResDisp;
        else
            p->Situacao = mlResNaoDisp;
    }

    // Adds a marking with a descriptive name, so the seat shows why it is held. Its stops stay
    // unset. These entries live in MarcacaoLista beside the loaded ones until Executar clears the
    // list.
    auto marcar = [&](int32_t poltrona, const std::string& nome, const std::string& agencia) {
        TKaMapaLugarMarcacao* m = MarcacaoLista.Add();
        m->Poltrona = poltrona;
        m->Tipo = mlReserva;
        m->Agencia = agencia;
        m->Passageiro->Nome = nome;
    };

    // Driver beds override every earlier state, a sold seat included.
    for (int i = 0; i < CamaMotoristaLista.Count(); ++i) {
        const TKaMapaLugarCamaMotorista* c = CamaMotoristaLista.Items(i);
        TKaMapaLugarMapaPoltronaItem* p = poltronas.Buscar(c->Poltrona);
        if (!p) continue;
        // Set before the stretches are examined, so a bed used on another part of the trip still
        // takes the seat out of mlLivre, and the special-seat block then leaves it alone.
        if (p->Situacao == mlLivre) p->Situacao = mlAprovMinimo;
        if (c->ItinerarioLista.Count() == 0) {
            p->Situacao = mlCamaMotorista;
            marcar(c->Poltrona, "POLTRONA PARA MOTORISTA", {});
            continue;
        }
        // Goes through all the stretches without stopping at the first hit, so a bed with two
        // overlapping stretches adds two markings for the one seat.
        for (int t = 0; t < c->ItinerarioLista.Count(); ++t) {
            const TKaMapaLugarItinerario* it = c->ItinerarioLista.Items(t);
            if (!Sobrepoe(it->Embarque, it->Desembarque)) continue;
            p->Situacao = mlCamaMotorista;
            marcar(c->Poltrona, "POLTRONA PARA MOTORISTA", {});
        }
    }

    // Special seats on seats nothing else touched.
    static const std::pair<const char*, TKaMapaLugarPoltronaSituacao> kEspeciais[] = {
        {"Jovem", mlReservaJovem},
        {"Idoso", mlReservaIdoso},
        {"Deficiente", mlReservaDeficiente},
        {"Espaço mulher", mlEspacoMulher},
        {"Ação promocional", mlReservaAcaoPromocional},
        {"Espaço panorâmico", mlPoltronaEspacoPanoramico},
        {"Espaço econômico", mlPoltronaEspacoEconomico},
        {"Espaço confort", mlPoltronaEspacoConfort},
    };
    for (int i = 0; i < PoltronaEspecialLista.Count(); ++i) {
        const TKaMapaLugarPoltronaEspecial* e = PoltronaEspecialLista.Items(i);
        const bool promocional = EqualsIgnoreCase(e->Tipo, "Ação promocional");
        const bool mulher = EqualsIgnoreCase(e->Tipo, "Espaço mulher");
        for (const std::string& texto : e->Poltrona) {
            const int32_t numero = platform::StrToInt(texto);
            TKaMapaLugarMapaPoltronaItem* p = poltronas.Buscar(numero);
            if (!p) continue;
            // The first kind that reaches a free seat wins. If a seat is numbered under two kinds,
            // the second no longer finds mlLivre and adds neither state nor marking.
            if (p->Situacao == mlLivre) {
                p->Situacao = mlReservaIdoso;  // every kind not listed, "Idoso parcial" too
                for (const auto& [tipo, s] : kEspeciais)
                    if (EqualsIgnoreCase(e->Tipo, tipo)) {
                        p->Situacao = s;
                        break;
                    }
                if (promocional) {
                    p->TipoVendaBilhete = e->TipoBilhete_Codigo;
                    marcar(numero, "POLTRONA " + platform::UpperCase(e->TipoBilhete_Descricao), {});
                } else {
                    marcar(numero, "POLTRONA PARA " + platform::UpperCase(e->Tipo), {});
                }
            }
            // Seats already in a state that Aproveitamento() accepts are given over to "Espaço
            // mulher" as well, but without a marking, since a real one is there when the state
            // came from the first block.
            if (p->Aproveitamento() && mulher) p->Situacao = mlEspacoMulher;
        }
    }

    // Other agencies' quotas, over any state but a sold seat.
    for (int i = 0; i < CotaLista.Count(); ++i) {
        const TKaMapaLugarCota* c = CotaLista.Items(i);
        TKaMapaLugarMapaPoltronaItem* p = poltronas.Buscar(c->Poltrona);
        // A quota also replaces a driver bed or a special seat; just a seat already mlVendida
        // keeps its state.
        if (!p || p->Situacao == mlVendida) continue;
        p->Situacao = mlCota;
        marcar(c->Poltrona, c->Nome, c->Codigo);
    }
}

// Replaces the provisional state with the class the procedure computes for this stretch. It must
// run after DeterminarSituacao, because only seats whose state Aproveitamento() accepts are looked
// at. For a schedule without a trip the procedure is called with trip id 0.
void TKaMapaLugar::ClassificarAprov() {
    Passo("KaMapaLugar->ClassificarAprov: ", [&] {
        Query q(Connection);
        q.SetSQL("CALL vrk.Proc_ConsAproveitamentoPoltrona(:Viagem_id, :CodOrigem, :CodDestino);");
        q.ParamByName("Viagem_id").SetAsInteger(FViagem_Id);
        q.ParamByName("CodOrigem").SetAsString(Embarque);
        q.ParamByName("CodDestino").SetAsString(Desembarque);
        q.Open();
        std::map<int32_t, std::string> classe;
        for (q.First(); !q.Eof(); q.Next())
            classe.emplace(q.FieldByName("Poltrona").AsInteger(), q.FieldByName("Classificacao").AsString());
        static const std::pair<const char*, TKaMapaLugarPoltronaSituacao> kClasses[] = {
            {"MLAPROVMINIMO", mlAprovMinimo},
            {"MLAPROVMEDIO", mlAprovMedio},
            {"MLAPROVBOM", mlAprovBom},
            {"MLAPROVOTIMO", mlAprovOtimo},
        };
        const int32_t maior = MapaPoltrona.ItemLista.MaiorNumero();
        for (int32_t n = 1; n <= maior; ++n) {
            TKaMapaLugarMapaPoltronaItem* p = MapaPoltrona.ItemLista.Buscar(n);
            if (!p || !p->Aproveitamento()) continue;
            auto it = classe.find(n);
            // A seat the procedure does not mention keeps its state, and so does one whose class
            // name is not in kClasses.
            if (it == classe.end()) continue;
            const std::string c = platform::UpperCase(it->second);
            for (const auto& [nome, s] : kClasses)
                if (c == nome) p->Situacao = s;
        }
    });
}

// True when selling the stretch on this seat leaves no gap before or after it. Each end fits when
// it is the trip's own end or when another marking of the seat meets it there. With stops A to D
// and a sale from B to C, markings from A to B and from C to D give true; with the first alone the
// end stays open and the result is false.
bool TKaMapaLugar::AprovIdeal(int32_t poltrona) const {
    bool inicio = SeccLista.Count() > 0 && SeccLista.Items(0)->Codigo == Embarque;
    bool fim = SeccLista.Count() > 0 && SeccLista.Items(SeccLista.Count() - 1)->Codigo == Desembarque;
    for (int i = 0; i < MarcacaoLista.Count(); ++i) {
        const TKaMapaLugarMarcacao* m = MarcacaoLista.Items(i);
        if (m->Poltrona != poltrona) continue;
        if (m->Desembarque == Embarque) inicio = true;
        if (m->Embarque == Desembarque) fim = true;
    }
    return inicio && fim;
}

// Counts free seats together with those in a state that Aproveitamento() accepts, so it differs
// from Disponivel, which also names the reserved kinds. The number holds for the stretch of the
// last Executar and must be read after it.
int32_t TKaMapaLugar::QuantidadePoltronaLivre() const {
    int32_t n = 0;
    for (int i = 0; i < MapaPoltrona.ItemLista.Count(); ++i) {
        const TKaMapaLugarMapaPoltronaItem* p = MapaPoltrona.ItemLista.Items(i);
        if (p->Situacao == mlLivre || p->Aproveitamento()) ++n;
    }
    return n;
}
