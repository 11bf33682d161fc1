// TKaMapaLugarDaRod: the markings of a departure from the legacy ticket table, in one
// bound query. The seats come from VRK.PoltronaTomada, the view the seat check reads too,
// so the map shows taken exactly what recording refuses, with or without a trip row.
// Nothing is caught here: a database error ends the seat map unchanged.
#include "schedules/KaMapaLugarDaRod.h"

#include "base/KaUtils.h"
#include "platform/db/Query.h"

// Rebuilds the marking list of one departure: a single query gives one row per ticket, each row is
// copied into a new marking, and the marking is then classified. Linha, Sentido, DataSaida and
// HoraSaida pick the departure and must be set before the call. Passagem_Id does not filter
// anything; it only changes the type given to the matching row.
void TKaMapaLugarDaRod::CarregarMarcacao() {
    // Clearing first makes a second call replace the markings instead of adding to them.
    MarcacaoLista.Clear();
    platform::Query q(Connection);
    // Grouping by ticket id gives one marking per ticket even if the view lists it more than once.
    // Two different tickets on the same seat still give two markings. The EXISTS test yields a
    // flag without multiplying rows, as a join could.
    q.SetSQL(
        "SELECT Passagem.Id, Passagem.Poltrona, Passagem.CodAgExt, Passagem.CodEmb, Passagem.Desemb, "
        "Passagem.NomePass, Passagem.NumDoc, Passagem.OrgExp, Passagem.Codigo, Passagem.Modelo, "
        "Passagem.Serie, "
        "Passagem.Bilhete, Passagem.Tarifa, Passagem.TipoBilh, Passagem.Tipo, "
        "CAST(Passagem.Viagem AS DATE) AS Viagem, Passagem.HorPart, "
        "IF(EXISTS (SELECT 1 FROM AlpPassagemReserva WHERE AlpPassagemReserva.MSGPA50_Id = Passagem.Id), 1, "
        "0) "
        "AS ALP_Reserva "
        "FROM DaRod.MSGPA50 Passagem "
        "JOIN VRK.PoltronaTomada Tomada ON Tomada.Id = Passagem.Id "
        "WHERE Tomada.CodLin = :CodLin AND Tomada.Sentido = :Sentido "
        "AND Tomada.Saida = :DataSaida AND Tomada.HorInic = :HoraSaida "
        "GROUP BY Passagem.Id "
        "ORDER BY Passagem.Poltrona, Passagem.Viagem, Passagem.HorPart, Passagem.Id");
    q.ParamByName("CodLin").SetAsString(Linha);
    // Any value other than mlIda is sent as "2".
    q.ParamByName("Sentido").SetAsString(Sentido == mlIda ? "1" : "2");
    q.ParamByName("DataSaida").SetAsDate(DataSaida);
    q.ParamByName("HoraSaida").SetAsTime(HoraSaida);
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        // Passageiro and Bilhete are written through at once, so Add must return a marking that
        // already has both.
        TKaMapaLugarMarcacao* m = MarcacaoLista.Add();
        m->Poltrona = q.FieldByName("Poltrona").AsInteger();
        m->Agencia = q.FieldByName("CodAgExt").AsString();
        m->Embarque = q.FieldByName("CodEmb").AsString();
        m->Desembarque = q.FieldByName("Desemb").AsString();
        m->Passageiro->Nome = q.FieldByName("NomePass").AsString();
        m->Passageiro->NumDoc = q.FieldByName("NumDoc").AsString();
        m->Passageiro->OrgExp = q.FieldByName("OrgExp").AsString();
        m->Bilhete->Codigo = q.FieldByName("Codigo").AsString();
        m->Bilhete->Modelo = q.FieldByName("Modelo").AsString();
        m->Bilhete->Serie = q.FieldByName("Serie").AsString();
        m->Bilhete->Numero = q.FieldByName("Bilhete").AsString();
        m->Bilhete->Tarifa = q.FieldByName("Tarifa").AsCurrency();
        m->Bilhete->Tipo = q.FieldByName("TipoBilh").AsString();
        m->Bilhete->TipoExtra = q.FieldByName("Tipo").AsString();
        m->Bilhete->TipoALP = q.FieldByName("ALP_Reserva").AsInteger();
        m->DataViagem = q.FieldByName("Viagem").AsDateTime();
        m->HoraViagem = q.FieldByName("HorPart").AsDateTime();
        // The id test comes before the model test: with Passagem_Id 812, row 812 becomes mlIgnorar
        // even when its Modelo is "RESERVA".
        if (q.FieldByName("Id").AsInteger() == Passagem_Id)
            m->Tipo = mlIgnorar;
        else if (EqualsIgnoreCase(TrimStr(m->Bilhete->Modelo), "RESERVA"))
            m->Tipo = mlReserva;
        else
            m->Tipo = mlVenda;
    }
}
