// uSMHorariosViagem: the trip identifiers of the schedule module (see uSMHorarios.h): a
// trip's id from its line and departure, a trip's descriptive data from its id, and
// whether a schedule sells several fares on one bus. Each is one query on the session's
// read connection with its values bound.
#include <string>

#include "host/uContextoChamada.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"
#include "schedules/uSMHorarios.h"

using platform::TDateTime;
using platform::Variant;

void TSMHorarios::PublishViagem(platform::rpc::MethodTable<TSMHorarios>& t) {
    t.Publish("Viagem_Id", &TSMHorarios::Viagem_Id, {"pDataHoraSaida", "pLinha_Codigo"}).Reads();
    t.Publish("LocalizarViagemPorId", &TSMHorarios::LocalizarViagemPorId, {"Viagem_Id"}).Reads();
}

int32_t TSMHorarios::Viagem_Id(TDateTime pDataHoraSaida, const std::string& pLinha_Codigo) {
    auto q = Contexto().CriarADQueryLeitura();
    // The lowest id among trips leaving together, so the answer is the same every time.
    q->SetSQL(
        "SELECT Viagem.Id FROM Viagem JOIN Horario ON Horario.Id = Viagem.Horario_Id "
        "JOIN Linha ON Linha.Id = Horario.Linha_Id "
        "WHERE Viagem.DataSaida = :DataSaida AND Viagem.HoraSaida = :HoraSaida AND Linha.Codigo = "
        ":Linha_Codigo "
        "ORDER BY Viagem.Id LIMIT 1");
    q->ParamByName("DataSaida").SetAsDate(platform::DateOf(pDataHoraSaida));
    q->ParamByName("HoraSaida").SetAsTime(platform::TimeOf(pDataHoraSaida));
    q->ParamByName("Linha_Codigo").SetAsString(pLinha_Codigo);
    q->Open();
    return q->IsEmpty() || q->Fields(0).IsNull() ? 0 : q->Fields(0).AsInteger();
}

Variant TSMHorarios::LocalizarViagemPorId(int32_t Viagem_Id) {
    // The id is an integer the marshalling already checked: written as a number, it can
    // only ever be a number.
    return Contexto().ResultOleVariant(
        "SELECT Linha.Codigo AS Linha_Codigo, "
        "IF(Horario.Sentido = 'Ida', CONCAT(Origem.Nome, ' x ', Destino.Nome), "
        "CONCAT(Destino.Nome, ' x ', Origem.Nome)) AS Linha_Descricao, "
        "PoderConcedente.UF_Id IS NOT NULL AS Estadual, Horario.Sentido, Viagem.DataSaida, Viagem.HoraSaida, "
        "TipoVeiculo.Id AS TipoVeiculo_Id, TipoVeiculo.Descricao_Empresa AS TipoVeiculo_Descricao, "
        "Viagem.MapaViagem "
        "FROM Viagem JOIN Horario ON Horario.Id = Viagem.Horario_Id "
        "JOIN Linha ON Linha.Id = Horario.Linha_Id "
        "JOIN Seccionamento Origem ON Origem.Id = Linha.SeccionamentoOrigem_Id "
        "JOIN Seccionamento Destino ON Destino.Id = Linha.SeccionamentoDestino_Id "
        "JOIN PoderConcedente ON PoderConcedente.Id = Linha.PoderConcedente_Id "
        "JOIN TipoVeiculo ON TipoVeiculo.Id = Viagem.TipoVeiculo_Id "
        "WHERE Viagem.Id = " +
        std::to_string(Viagem_Id));
}

bool TSMHorarios::VerificarVendaMultiplasTarifas(int32_t Horario_Id) {
    auto q = Contexto().CriarADQueryLeitura();
    q->SetSQL(
        "SELECT IF(VendaMultiplasTarifas = 0, 0, 1) AS VendaMultiplasTarifas FROM Horario WHERE Id = "
        ":Horario_Id");
    q->ParamByName("Horario_Id").SetAsInteger(Horario_Id);
    q->Open();
    return !q->IsEmpty() && q->Fields(0).AsInteger() == 1;
}
