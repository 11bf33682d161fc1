// uSMEncomendasExpedicao: the dispatch legs of the classic parcel module (see
// uSMEncomendas.h).
#include <map>

#include "base/KaDialogs.h"
#include "host/uContextoChamada.h"
#include "host/uSMPrincipal.h"
#include "parcels/uEncomendaRegras.h"
#include "parcels/uSMEncomendas.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

// Loads, saves and deletes the dispatch legs of a parcel, each leg tying it to a trip and to a
// start and an end agency. The two loads share the join text kept with the parcel rules and differ
// in the shape they return: one fills transfer objects and answers JSON, the other hands the query
// result back as a variant. Loads use read queries, while saves and deletes use the write
// connection. A single leg is checked by the parcel rules before its statement runs, and a refusal
// leaves by exception; a whole data set goes to the rules in one call.
boost::json::array TSMEncomendas::CarregarExpedicao(int32_t pEncomenda_Id) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // KmTrecho and Transferido, read in the loop below, are not in this column list: they come
    // from kSqlPernaKmTransferido, and the joined table aliases come from kSqlPernaDe. The
    // std::string in the middle is what makes the + signs join text.
    q->SetSQL("SELECT EncomendaExpedicao.Id AS Id, EncomendaExpedicao.Encomenda_Id, EncomendaExpedicao.Viagem_Id, "
              "EncomendaExpedicao.Seccionamento_Id_Inicial, EncomendaExpedicao.Seccionamento_Id_Final, "
              "SeccInicial.Codigo AS SeccionamentoInicial_Codigo, SeccInicial.Nome AS SeccionamentoInicial_Nome, "
              "SeccFinal.Codigo AS SeccionamentoFinal_Codigo, SeccFinal.Nome AS SeccionamentoFinal_Nome, "
              "Linha.Codigo AS Linha_Codigo, Viagem.DataSaida AS DataSaida, Horario.HoraSaida AS HoraSaida, " +
              std::string(encomenda::kSqlPernaKmTransferido) + encomenda::kSqlPernaDe +
              "WHERE EncomendaExpedicao.Encomenda_Id = :Id ORDER BY EncomendaExpedicao.Id");
    q->ParamByName("Id").SetAsInteger(pEncomenda_Id);
    q->Open();
    boost::json::array legs;
    // Leaving here on an empty result avoids creating the principal module, which is needed only
    // to describe lines.
    if (q->IsEmpty()) return legs;
    auto principal = platform::rpc::ServerModule::Create<TSMPrincipal>(Context());
    // One description per line, however many legs ride it.
    std::map<std::string, std::string> descricoes;
    for (; !q->Eof(); q->Next()) {
        auto f = [&](const char* nome) -> platform::Field& { return q->FieldByName(nome); };
        TExpedicao x;
        x.Id = f("Id").AsInteger();
        x.Encomenda_Id = f("Encomenda_Id").AsInteger();
        x.Viagem_Id = f("Viagem_Id").AsInteger();
        x.Seccionamento_Inicial->Id = f("Seccionamento_Id_Inicial").AsInteger();
        x.Seccionamento_Inicial->Codigo = f("SeccionamentoInicial_Codigo").AsString();
        x.Seccionamento_Inicial->Descricao = f("SeccionamentoInicial_Nome").AsString();
        x.Seccionamento_Final->Id = f("Seccionamento_Id_Final").AsInteger();
        x.Seccionamento_Final->Codigo = f("SeccionamentoFinal_Codigo").AsString();
        x.Seccionamento_Final->Descricao = f("SeccionamentoFinal_Nome").AsString();
        x.Linha->Codigo = f("Linha_Codigo").AsString();
        // The module is asked only when the code is not in the map yet. Legs on lines A, A and B
        // make two calls to Linha_Descricao, not three.
        auto d = descricoes.find(x.Linha->Codigo);
        if (d == descricoes.end())
            d = descricoes.emplace(x.Linha->Codigo, principal->Linha_Descricao(x.Linha->Codigo)).first;
        x.Linha->Descricao = d->second;
        x.KmTrecho = f("KmTrecho").AsFloat();
        x.Transferido = f("Transferido").AsString();
        // The leg carries date and time apart, so each value is cut to its own half: DateOf for
        // the trip's date, TimeOf for the timetable's hour.
        x.DataSaida = platform::DateOf(f("DataSaida").AsDateTime());
        x.HoraSaida = platform::TimeOf(f("HoraSaida").AsDateTime());
        legs.push_back(platform::rpc::TransferToJson(x));
    }
    return legs;
}

platform::Variant TSMEncomendas::CarregarExpedicaoDataSet(int32_t pEncomenda_Id) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // The line description is built in the SQL from the two end agencies instead of asking the
    // principal module. The LEFT JOINs keep a leg whose line lacks one of them; CONCAT then gives
    // null in MySQL. The departure time is the trip's own (Viagem), where CarregarExpedicao takes
    // the timetable's (Horario).
    q->SetSQL("SELECT EncomendaExpedicao.Id, EncomendaExpedicao.Encomenda_Id, EncomendaExpedicao.Viagem_Id, "
              "EncomendaExpedicao.Seccionamento_Id_Inicial, EncomendaExpedicao.Seccionamento_Id_Final, "
              "SeccInicial.Codigo AS Seccionamento_Inicial_Codigo, SeccInicial.Nome AS Seccionamento_Inicial_Nome, "
              "SeccFinal.Codigo AS Seccionamento_Final_Codigo, SeccFinal.Nome AS Seccionamento_Final_Nome, "
              "Linha.Codigo AS Linha_Codigo, Viagem.DataSaida AS Viagem_DataSaida, Viagem.HoraSaida AS "
              "Viagem_HoraSaida, CONCAT(Origem.Nome, ' x ', Destino.Nome) AS Linha_Descricao, " +
              std::string(encomenda::kSqlPernaKmTransferido) + encomenda::kSqlPernaDe +
              "LEFT JOIN Seccionamento Origem ON Origem.Id = Linha.SeccionamentoOrigem_Id "
              "LEFT JOIN Seccionamento Destino ON Destino.Id = Linha.SeccionamentoDestino_Id "
              "WHERE EncomendaExpedicao.Encomenda_Id = :Id");
    q->ParamByName("Id").SetAsInteger(pEncomenda_Id);
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}

// Inserts or updates, depending on the Id inside the object: 0 adds a leg, any other value changes
// that one. Answers the leg's id in both cases.
int32_t TSMEncomendas::InserirExpedicao(const boost::json::value& pExpedicao) {
    if (pExpedicao.is_null()) RaiseError("Expedição não informada.");
    TExpedicao x;
    platform::rpc::TransferFromJson(pExpedicao, x);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    // The agencies by their codes; the ids inside the object are not trusted.
    const int32_t inicial =
        encomenda::SeccionamentoIdExigido(c, x.Seccionamento_Inicial ? x.Seccionamento_Inicial->Codigo : "");
    // A leg that arrives without the agency object is looked up with an empty code instead of
    // following a null pointer.
    const int32_t final = encomenda::SeccionamentoIdExigido(c, x.Seccionamento_Final ? x.Seccionamento_Final->Codigo : "");
    // An existing leg is checked by its own id and a new one through its parcel. In an update the
    // Encomenda_Id of the object is neither checked nor written.
    if (x.Id != 0) encomenda::VerificarExpedicaoDoPrincipal(c, x.Id);
    else encomenda::VerificarEncomendaDoPrincipal(c, x.Encomenda_Id, true);
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    if (x.Id != 0) {
        // Encomenda_Id is left out of the SET list, so an update cannot move a leg to another
        // parcel.
        q->SetSQL("UPDATE EncomendaExpedicao SET Viagem_Id = :Viagem_Id, Seccionamento_Id_Inicial = :Inicial, "
                  "Seccionamento_Id_Final = :Final WHERE Id = :Id");
        q->ParamByName("Id").SetAsInteger(x.Id);
    } else {
        q->SetSQL("INSERT INTO EncomendaExpedicao (Encomenda_Id, Viagem_Id, Seccionamento_Id_Inicial, "
                  "Seccionamento_Id_Final) VALUES (:Encomenda_Id, :Viagem_Id, :Inicial, :Final)");
        q->ParamByName("Encomenda_Id").SetAsInteger(x.Encomenda_Id);
    }
    // These three parameters exist under the same names in both statements, so they are filled
    // once, after the branch.
    q->ParamByName("Viagem_Id").SetAsInteger(x.Viagem_Id);
    q->ParamByName("Inicial").SetAsInteger(inicial);
    q->ParamByName("Final").SetAsInteger(final);
    q->ExecSQL();
    // MySQL keeps the last generated id per connection, so it is asked on the write connection and
    // before any other insert can replace it.
    return x.Id != 0 ? x.Id : ContextoDe(*this).GetLastInsertId(&c);
}

bool TSMEncomendas::InserirExpedicaoDataSet(const platform::Variant& pDataSet) {
    // The two column names are aliases that CarregarExpedicaoDataSet gives its result, so a loaded
    // data set can come back through here; rename them in both places.
    return encomenda::InserirExpedicaoPacote(*ContextoDe(*this).ConexaoMysqlGravacao(), pDataSet, "Seccionamento_Inicial_Codigo", "Seccionamento_Final_Codigo",
                                             false);
}

bool TSMEncomendas::ExcluirExpedicao(int32_t Expedicao_Id) {
    // The refusal reaches the caller; only the statement's own failure answers false.
    encomenda::VerificarExpedicaoDoPrincipal(*ContextoDe(*this).ConexaoMysqlGravacao(), Expedicao_Id);
    try {
        // The namespace is needed: inside the class the bare name finds this method, which takes
        // only the id.
        encomenda::ExcluirExpedicao(*ContextoDe(*this).ConexaoMysqlGravacao(), Expedicao_Id);
        return true;
    } catch (const std::exception&) {
        // The error's text is dropped here; the caller learns only that the delete failed.
        return false;
    }
}
