// uSMHorariosPoltrona: single questions about seats, for the schedule module (see
// uSMHorarios.h): the state of a seat in the session's last seat map and whether it is
// available, how many seats a stretch has free, whether the database still lets a seat be
// sold, who holds a reservation on it, its vehicle category and floor, and a schedule's
// special seats with their sale rules. Nothing here writes. The first two answer from
// the session's seat-map object alone; every caller value reaches the database bound
// (the schedule id of the special seats is an integer written as its digits).
#include <memory>
#include <string>

#include "base/uCLPassagem.h"
#include "host/uContextoChamada.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"
#include "schedules/KaVerificaPoltrona.h"
#include "schedules/uSMHorarios.h"

using platform::TDateTime;
using platform::Variant;

// Parameter names are listed in the order of each method's signature; a parameter added, dropped
// or moved there needs the same change in its list here.
void TSMHorarios::PublishPoltrona(platform::rpc::MethodTable<TSMHorarios>& t) {
    t.Publish("BuscarSituacaoPoltrona", &TSMHorarios::BuscarSituacaoPoltrona, {"Column"}).Reads();
    t.Publish("PoltronaDisponivel", &TSMHorarios::PoltronaDisponivel, {"Poltrona"}).Reads();
    t.Publish("QuantidadePoltronaLivre", &TSMHorarios::QuantidadePoltronaLivre,
              {"pHorario_Id", "pViagem_Id", "pDataSaida", "pEmbarque", "pDesembarque", "pAgencia"}).Reads();
    t.Publish("VerificarPoltronaDisponivel", &TSMHorarios::VerificarPoltronaDisponivel, {"pPoltrona"}).Reads();
    t.Publish("VerificarPoltronaMarcada", &TSMHorarios::VerificarPoltronaMarcada,
              {"FOrigem_Codigo", "FDestino_Codigo", "FEmbarque_Codigo", "FDesembarque_Codigo", "FLinha_Codigo",
               "FSentido", "FCategoria_Codigo", "FPoltrona", "FDataHoraSaida"}).Reads();
    t.Publish("VerificarPoltronaCategoria", &TSMHorarios::VerificarPoltronaCategoria,
              {"MapaPoltrona_Id", "Viagem_Id", "Poltrona_Numero"}).Reads();
    t.Publish("VerificarAndarPoltrona", &TSMHorarios::VerificarAndarPoltrona, {"MapaPoltrona_Id", "Poltrona_Numero"})
        .Reads();
    t.Publish("CarregarPoltronasEspeciais", &TSMHorarios::CarregarPoltronasEspeciais, {"pHorario_id"}).Reads();
}

namespace {

// The state names this question answers with: a shorter list than the seat-map packets',
// where free seats, quota seats, seats kept for a kind of passenger and blocked seats
// all read as an empty text.
std::string NomeCurto(TKaMapaLugarPoltronaSituacao s) {
    // States outside this list take the default branch, so one added to the enumeration later
    // shows its NomeSituacao text until it is listed here.
    switch (s) {
    case mlLivre:
    case mlCota:
    case mlReservaJovem:
    case mlReservaIdoso:
    case mlReservaDeficiente:
    case mlReservaAcaoPromocional:
    case mlBloqueada:
        return {};
    default:
        return std::string(NomeSituacao(s));
    }
}

}  // namespace

// Looks the seat up without reloading the map. An empty text has three causes the caller cannot
// tell apart: no map yet, no such seat in it, or a state that NomeCurto shortens to nothing, such
// as mlBloqueada.
std::string TSMHorarios::BuscarSituacaoPoltrona(int32_t Column) {
    const TKaMapaLugarMapaPoltronaItem* p = FMapaLugar ? FMapaLugar->MapaPoltrona.ItemLista.Buscar(Column) : nullptr;
    return p ? NomeCurto(p->Situacao) : std::string();
}

// Answers as of the last run of the session's map. With no map or an unknown number the pointer is
// null and the answer is false.
bool TSMHorarios::PoltronaDisponivel(int32_t Poltrona) {
    const TKaMapaLugarMapaPoltronaItem* p = FMapaLugar ? FMapaLugar->MapaPoltrona.ItemLista.Buscar(Poltrona) : nullptr;
    return p && p->Disponivel();
}

// Points the session's seat map at the given trip, runs it and counts its free seats. The map
// object is shared, so after this call BuscarSituacaoPoltrona and PoltronaDisponivel answer from
// what was loaded here.
int32_t TSMHorarios::QuantidadePoltronaLivre(int32_t pHorario_Id, int32_t pViagem_Id, TDateTime pDataSaida,
                                             const std::string& pEmbarque, const std::string& pDesembarque,
                                             const std::string& pAgencia) {
    // FMapaLugar has to exist before this method is called; it is not created here.
    TKaMapaLugarDaRod& mapa = *FMapaLugar;
    // The map outlives the call, so it is handed the connection of the current call's context
    // before it is used.
    mapa.Connection = Contexto().ConexaoMysqlGravacao();
    mapa.SetHorario_Id(pHorario_Id);
    mapa.SetViagem_Id(pViagem_Id);
    // One id is enough to run the map: 0 and 812 load trip 812. With 0 and 0 the block is skipped
    // and the count comes from the map without a new run.
    if (pHorario_Id != 0 || pViagem_Id != 0) {
        // DataViagem, HoraViagem and DataViagemFiltro keep what the session's last call left.
        mapa.DataSaida = platform::DateOf(pDataSaida);
        mapa.Embarque = pEmbarque;
        mapa.Desembarque = pDesembarque;
        mapa.Agencia = pAgencia;
        // Cleared because the object is reused: a ticket id set on it earlier would otherwise
        // still be there when Executar runs.
        mapa.Passagem_Id = 0;
        mapa.Executar();
    }
    return mapa.QuantidadePoltronaLivre();
}

// Copies the seat's trip, stretch and number into a checker built for this call and turns the
// outcome into a yes or no. Neither the seat object nor the session's seat map is changed here.
bool TSMHorarios::VerificarPoltronaDisponivel(std::shared_ptr<uCLPassagem::TPoltrona>& pPoltrona) {
    // The answer is a yes or no: no failure of the check reaches the caller.
    try {
        if (!pPoltrona) return false;
        const uCLPassagem::TPoltrona& p = *pPoltrona;
        TKaVerificaPoltrona v;
        v.Connection = Contexto().ConexaoMysqlGravacao();
        v.Agencia = p.FAgencia;
        v.Agente = p.FAgente;
        v.Linha = p.FLinha;
        v.DataSaida = p.FDataSaida;
        v.HoraSaida = p.FHoraSaida;
        v.Sentido = p.FSentido;
        v.Embarque = p.FEmbarque;
        v.Desembarque = p.FDesembarque;
        v.Poltrona = p.FPoltrona;
        // A refusal comes as an exception; getting past this line is the yes.
        v.Verificar();
        return true;
    } catch (...) {
        // Also reached on failures such as a lost connection, so false does not prove that the
        // seat is taken.
        return false;
    }
}

// Finds reservations whose line, direction, category, day and four stop codes all equal the ones
// given. A reservation of the same seat for another stretch does not match.
Variant TSMHorarios::VerificarPoltronaMarcada(const std::string& FOrigem_Codigo, const std::string& FDestino_Codigo,
                                              const std::string& FEmbarque_Codigo,
                                              const std::string& FDesembarque_Codigo,
                                              const std::string& FLinha_Codigo, const std::string& FSentido,
                                              const std::string& FCategoria_Codigo, const std::string& FPoltrona,
                                              TDateTime FDataHoraSaida) {
    auto q = Contexto().CriarADQueryGravacao();
    // The join with PoltronaTomada drops tickets that view does not list, and Tomada.Reserva
    // narrows the rest to reservations. The left joins keep a reservation without complement or
    // person; those columns then come out null.
    q->SetSQL(
        "SELECT Passagem.CodAgExt, PessoaFisica.CPF AS Pessoa_CPF, Pessoa.EmailWeb AS Pessoa_Email, "
        "PassagemComplemento.Pessoa_Id, Passagem.NomePass, Passagem.NumDoc, Passagem.OrgExp, Passagem.Fone, "
        "PassagemComplemento.PassageiroDataNascimento "
        "FROM DaROD.MSGPA50 AS Passagem "
        "JOIN VRK.PoltronaTomada AS Tomada ON Tomada.Id = Passagem.Id "
        "LEFT JOIN DaROD.MSGPA50Complemento AS PassagemComplemento ON PassagemComplemento.MSGPA50_Id = Passagem.Id "
        "LEFT JOIN Pessoa ON Pessoa.Id = PassagemComplemento.Pessoa_Id "
        "LEFT JOIN PessoaFisica ON PessoaFisica.Pessoa_Id = PassagemComplemento.Pessoa_Id "
        "WHERE Passagem.Linha = :Linha AND Passagem.CodEmb = :Embarque AND Passagem.CodDes = :Destino "
        "AND Passagem.CodOrig = :Origem AND Passagem.Desemb = :Desembarque AND Passagem.Saida = :Saida "
        "AND Passagem.Categ = :Categoria AND Passagem.Sentido = :Sentido AND Tomada.Reserva "
        "AND Tomada.Poltrona = CAST(:Poltrona AS UNSIGNED)");
    q->ParamByName("Linha").SetAsString(FLinha_Codigo);
    // Embarque and Desembarque belong to CodEmb and Desemb, Origem and Destino to CodOrig and
    // CodDes. Mixing up the two pairs would still run, but match other tickets.
    q->ParamByName("Embarque").SetAsString(FEmbarque_Codigo);
    q->ParamByName("Destino").SetAsString(FDestino_Codigo);
    q->ParamByName("Origem").SetAsString(FOrigem_Codigo);
    q->ParamByName("Desembarque").SetAsString(FDesembarque_Codigo);
    // The time of day is cut off because Saida is compared as a date: 08:30 and 22:15 of one day
    // ask for the same rows.
    q->ParamByName("Saida").SetAsDate(platform::DateOf(FDataHoraSaida));
    // An expired reservation no longer holds the seat (the view's rule, as for the seat check).
    q->ParamByName("Categoria").SetAsString(FCategoria_Codigo);
    // "Ida" exactly is the outbound direction; any other text, "ida" included, the return.
    q->ParamByName("Sentido").SetAsString(FSentido == "Ida" ? "1" : "2");
    // Bound as text and cast to a number in the statement, so "07" and "7" both look for seat 7.
    q->ParamByName("Poltrona").SetAsString(FPoltrona);
    return Contexto().ResultOleVariantQuery(*q);
}

// Reads the layout's blocks of vehicle types. A single block is decided by the mixed-vehicle flag,
// several by the seat number; Poltrona_Numero plays no part in the first case and Viagem_Id none
// in the second.
std::string TSMHorarios::VerificarPoltronaCategoria(int32_t MapaPoltrona_Id, int32_t Viagem_Id,
                                                    int32_t Poltrona_Numero) {
    auto q = Contexto().CriarADQueryGravacao();
    // The scan at the end of the method depends on this ORDER BY: it keeps the last block that
    // fits, which is the right one only while starting seats ascend.
    q->SetSQL(
        "SELECT IF(MapaPoltrona.TipoVeiculoMisto, 1, 0) AS TipoVeiculoMisto, TipoVeiculo.CategoriaSAT, "
        "MapaPoltronaTipoVeiculo.PoltronaInicial "
        "FROM MapaPoltronaTipoVeiculo "
        "JOIN TipoVeiculo ON TipoVeiculo.Id = MapaPoltronaTipoVeiculo.TipoVeiculo_Id "
        "JOIN MapaPoltrona ON MapaPoltrona.Id = MapaPoltronaTipoVeiculo.MapaPoltrona_Id "
        "WHERE MapaPoltronaTipoVeiculo.MapaPoltrona_Id = :MapaPoltrona_Id "
        "ORDER BY MapaPoltronaTipoVeiculo.PoltronaInicial");
    q->ParamByName("MapaPoltrona_Id").SetAsInteger(MapaPoltrona_Id);
    q->Open();
    // Has to come before the count and the field reads below, which need at least one row.
    if (q->IsEmpty()) throw platform::Exception("Mapa de poltrona não encontrado...");
    if (q->RecordCount() == 1) {
        // A mixed layout with one block answers with that block's own category, without reading
        // the trip.
        if (q->FieldByName("TipoVeiculoMisto").AsInteger() == 1) return q->FieldByName("CategoriaSAT").AsString();
        // A layout of one vehicle type: the category is the trip's vehicle's.
        auto v = Contexto().CriarADQueryGravacao();
        v->SetSQL(
            "SELECT TipoVeiculo.CategoriaSAT FROM Viagem JOIN TipoVeiculo ON TipoVeiculo.Id = Viagem.TipoVeiculo_Id "
            "WHERE Viagem.Id = :Viagem_Id");
        v->ParamByName("Viagem_Id").SetAsInteger(Viagem_Id);
        v->Open();
        // An unknown trip, or one without a vehicle type, gives an empty text rather than an
        // exception.
        return v->IsEmpty() ? std::string() : v->Fields(0).AsString();
    }
    // Several blocks: the last one starting at or before the seat.
    std::string categoria;
    // With blocks starting at seats 1 and 13, seat 12 keeps the first category and seat 13 takes
    // the second. A seat below the first block's start leaves the text empty.
    for (q->First(); !q->Eof(); q->Next())
        if (q->FieldByName("PoltronaInicial").AsInteger() <= Poltrona_Numero)
            categoria = q->FieldByName("CategoriaSAT").AsString();
    return categoria;
}

// Returns the floor stored for the seat. Zero stands both for a seat the layout does not have and
// for one whose floor is null.
int32_t TSMHorarios::VerificarAndarPoltrona(int32_t MapaPoltrona_Id, int32_t Poltrona_Numero) {
    auto q = Contexto().CriarADQueryGravacao();
    // If a layout holds the same number twice, the item with the lowest Id decides, so the answer
    // does not change from call to call.
    q->SetSQL(
        "SELECT Andar FROM MapaPoltronaItem WHERE MapaPoltrona_Id = :MapaPoltrona_Id AND Numero = :Numero "
        "ORDER BY Id LIMIT 1");
    q->ParamByName("MapaPoltrona_Id").SetAsInteger(MapaPoltrona_Id);
    q->ParamByName("Numero").SetAsInteger(Poltrona_Numero);
    q->Open();
    return q->IsEmpty() || q->Fields(0).IsNull() ? 0 : q->Fields(0).AsInteger();
}

// Returns one row per special-seat entry of the schedule, with the rule's lists packed into text
// columns that the client has to split again.
Variant TSMHorarios::CarregarPoltronasEspeciais(int32_t pHorario_id) {
    // The id is an integer: its decimal digits are the whole literal.
    const std::string horario = "'" + std::to_string(pHorario_id) + "'";
    // Testing VendaBilhete.confirmado in the WHERE drops entries without a sale rule despite the
    // left join. List items are separated by commas and their parts by bars: an age band reads
    // "60|120|50.00"; a frequency reads seven weekday values from Sunday, the holiday value, then
    // the first and last day, with '0' for an open end. A list without items is null. A number
    // marked 'Ambos' is listed under Poltrona_Agencia.
    return Contexto().ResultOleVariant(
        "SELECT HorarioPoltronaEspecial.Quantidade, HorarioPoltronaEspecial.Tipo, "
        "HorarioPoltronaEspecial.VendaBilhete_Id, TipoBilhete.Codigo AS TipoBilhete_Codigo, "
        "TipoBilhete.Descricao AS TipoBilhete_Descricao, VendaBilhete.descontoTipo, VendaBilhete.descontoValor, "
        "VendaBilhete.validarIdadeMinima, VendaBilhete.validarIdadeMaxima, VendaBilhete.permitirAplicarDesconto, "
        "VendaBilhete.permitirDescontoFaixaEtaria, "
        "(SELECT GROUP_CONCAT(CONCAT(Faixa.IdadeInicial, '|', Faixa.IdadeFinal, '|', ROUND(Faixa.Percentagem, 2)) ORDER BY Faixa.Id) "
        "   FROM vrk.vendabilhetedescontofaixaetaria Faixa WHERE Faixa.VendaBilhete_Id = VendaBilhete.Id) "
        "  AS FaixaEtaria_lista, "
        "(SELECT GROUP_CONCAT(CONCAT(Frequencia.Domingo, Frequencia.Segunda, Frequencia.Terca, Frequencia.Quarta, "
        "   Frequencia.Quinta, Frequencia.Sexta, Frequencia.Sabado, '|', Frequencia.Feriado, '|', "
        "   IFNULL(Vigencia.DataInicial, '0'), '|', IFNULL(Vigencia.DataFinal, '0')) ORDER BY FrequenciaVigencia.Id) "
        "   FROM vrk.vendabilhetefrequencia VendaFrequencia "
        "   JOIN vrk.Frequencia ON Frequencia.id = VendaFrequencia.Frequencia_ID "
        "   JOIN vrk.frequenciavigencia FrequenciaVigencia ON FrequenciaVigencia.Frequencia_id = Frequencia.id "
        "   JOIN vrk.Vigencia ON Vigencia.id = FrequenciaVigencia.Vigencia_id "
        "  WHERE VendaFrequencia.VendaBilhete_Id = VendaBilhete.Id "
        "    AND NOT EXISTS (SELECT 1 FROM vrk.vigenciaCancel WHERE vigenciaCancel.vigencia_id = Vigencia.id)) "
        "  AS Frequencia_lista, "
        "(SELECT GROUP_CONCAT(Categoria.CategoriaSAT ORDER BY VendaCategoria.Id) FROM vrk.vendabilhetecategoria VendaCategoria "
        "   JOIN vrk.TipoVeiculo Categoria ON Categoria.id = VendaCategoria.TipoVeiculo_id "
        "  WHERE VendaCategoria.VendaBilhete_Id = VendaBilhete.Id) AS Categoria_lista, "
        "VendaBilhete.tipoTrecho, "
        "(SELECT GROUP_CONCAT(Numero.poltrona ORDER BY Numero.Id) FROM vrk.horariopoltronaespecialnumero Numero "
        "  WHERE Numero.HorarioPoltronaEspecial_Id = HorarioPoltronaEspecial.id "
        "    AND Numero.Plataforma IN ('Agência', 'Ambos')) AS Poltrona_Agencia, "
        "(SELECT GROUP_CONCAT(Numero.poltrona ORDER BY Numero.Id) FROM vrk.horariopoltronaespecialnumero Numero "
        "  WHERE Numero.HorarioPoltronaEspecial_Id = HorarioPoltronaEspecial.id "
        "    AND Numero.Plataforma = 'Internet') AS Poltrona_Internet "
        "FROM vrk.horariopoltronaespecial HorarioPoltronaEspecial "
        "LEFT JOIN VendaBilhete ON VendaBilhete.Id = HorarioPoltronaEspecial.VendaBilhete_Id "
        "LEFT JOIN TipoBilhete ON TipoBilhete.Id = VendaBilhete.TipoBilhete_Id "
        "WHERE VendaBilhete.confirmado = 1 AND HorarioPoltronaEspecial.horario_id = " +
        horario);
}
