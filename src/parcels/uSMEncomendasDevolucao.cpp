// uSMEncomendasDevolucao: return, return print data, tracking and cash date of the
// classic parcel module (see uSMEncomendas.h).
#include "base/KaDialogs.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "parcels/uEncomendaRegras.h"
#include "parcels/uSMEncomendas.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

using platform::FieldType;

// Answers from the read connection through the shared rule in `encomenda`, so this module holds no
// return check of its own.
bool TSMEncomendas::VerificarDevolucao(int32_t Encomenda_Id) { return encomenda::VerificarDevolucao(*ContextoDe(*this).ConexaoMysqlLeitura(), Encomenda_Id); }

// Both public ways of registering a return end here, on the write connection. The result is true
// whenever GravarDevolucao comes back, so a failure reaches the caller only as an exception, not
// as false.
bool TSMEncomendas::InserirDevolucao(int32_t encomenda, int32_t agente, TDateTime data, TDateTime hora,
                                     const std::string& motivo) {
    encomenda::GravarDevolucao(*ContextoDe(*this).ConexaoMysqlGravacao(), encomenda, agente, data, hora, motivo);
    return true;
}

// Takes agent, date and time from the caller's object, unlike DevolverEncomenda, which works them
// out itself.
bool TSMEncomendas::DevolucaoEncomenda(const std::shared_ptr<TEncomendaDevolucao>& pDevolucao) {
    if (!pDevolucao) RaiseError(encomenda::kMsgDevolucaoNaoInformada);
    // Runs before the write, so an error raised here leaves nothing saved. The id checked is the
    // same one stored as the return's agent.
    VerificarPrincipalFuncionario(IdDe(pDevolucao->AgenteEmitente));
    return InserirDevolucao(pDevolucao->Encomenda_Id, IdDe(pDevolucao->AgenteEmitente), pDevolucao->DataRegistro,
                            pDevolucao->HoraRegistro, pDevolucao->Motivo);
}

bool TSMEncomendas::DevolverEncomenda(const std::string& Motivo, const std::shared_ptr<TEncomenda>& Encomenda) {
    if (!Encomenda) RaiseError(encomenda::kMsgEncomendaNaoInformada);
    // The agent is the parcel's own issuing agent as stored, not what the object says.
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    // Read through a write-side query, like the insert that follows, and not through the read side
    // ImprimirDevolucao uses. Of the caller's object only Id counts.
    q->SetSQL("SELECT Pessoa_Id_AgenteEmitente FROM Encomenda WHERE Id = :Id");
    q->ParamByName("Id").SetAsInteger(Encomenda->Id);
    q->Open();
    if (q->IsEmpty()) RaiseError(encomenda::kMsgEncomendaNaoEncontrada);
    // The clock is read once and passed as both date and time. Two readings around midnight could
    // pair one day's date with the next day's 00:00.
    const platform::TDateTime agora = platform::Now();
    return InserirDevolucao(Encomenda->Id, q->Fields(0).AsInteger(), agora, agora, Motivo);
}

// A parcel with no return gives back the freshly constructed object, not an error, so callers must
// be ready for one without data.
TEncomendaDevolucao TSMEncomendas::ImprimirDevolucao(int32_t Encomenda_Id) {
    TEncomendaDevolucao d;
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // Only the first row is read, so ORDER BY makes the return with the lowest id the one printed.
    // The LEFT JOINs keep the return when its agent or the parcel's issuing agency has no matching
    // row.
    q->SetSQL("SELECT EncomendaDevolucao.Id, EncomendaDevolucao.DataCaixa, EncomendaDevolucao.DataRegistro AS "
              "DataOperacao, EncomendaDevolucao.HoraRegistro, EncomendaDevolucao.Motivo, Encomenda.DataRegistro AS "
              "Encomenda_DataRegistro, EncomendaDevolucao.Pessoa_Id_AgenteEmitente, Pessoa.Nome AS Agente_Nome, "
              "AgenciaEmitente.Codigo AS AgenciaEmitente_Codigo, AgenciaEmitente.Nome AS AgenciaEmitente_Nome "
              "FROM EncomendaDevolucao JOIN Encomenda ON Encomenda.Id = EncomendaDevolucao.Encomenda_Id "
              "LEFT JOIN Pessoa ON Pessoa.Id = EncomendaDevolucao.Pessoa_Id_AgenteEmitente "
              "LEFT JOIN Seccionamento AgenciaEmitente ON AgenciaEmitente.Id = Encomenda.Seccionamento_Id_AgenciaEmitente "
              "WHERE EncomendaDevolucao.Encomenda_Id = :Encomenda_Id ORDER BY EncomendaDevolucao.Id");
    q->ParamByName("Encomenda_Id").SetAsInteger(Encomenda_Id);
    q->Open();
    if (q->IsEmpty()) return d;
    auto f = [&](const char* nome) -> platform::Field& { return q->FieldByName(nome); };
    // A NULL date or time becomes a default TDateTime instead of being read as a value.
    auto data = [&](const char* nome) { return f(nome).IsNull() ? platform::TDateTime() : f(nome).AsDateTime(); };
    d.Id = f("Id").AsInteger();
    d.Encomenda_Id = Encomenda_Id;
    d.DataCaixa = data("DataCaixa");
    // The print's roles: DataRegistro is the return's day, DataDevolucao the parcel's.
    d.DataRegistro = data("DataOperacao");
    d.HoraRegistro = data("HoraRegistro");
    d.Motivo = f("Motivo").AsString();
    d.DataDevolucao = data("Encomenda_DataRegistro");
    // AgenteEmitente and AgenciaEmitente are filled without being created here, so the constructor
    // of TEncomendaDevolucao must already have set them up.
    d.AgenteEmitente->Id = f("Pessoa_Id_AgenteEmitente").AsInteger();
    d.AgenteEmitente->NomeUsual = f("Agente_Nome").AsString();
    d.AgenciaEmitente->Codigo = f("AgenciaEmitente_Codigo").AsString();
    d.AgenciaEmitente->Descricao = f("AgenciaEmitente_Nome").AsString();
    return d;
}

// Gives one row per leg, and a parcel without legs does not appear. Itinerario comes from
// subqueries over the first and last leg: with legs A to B and B to C, both rows read "A X C",
// while the agency filters test each row's own leg, so origin A alone returns just the first.
const char* TSMEncomendas::SqlRastrearEncomenda() {
    // IFNULL keeps a missing name from turning the whole CONCAT into NULL. Movements and returns
    // are tested with EXISTS because joining them would repeat a leg's row for each match.
    // Encomenda.Id in the ORDER BY keeps a parcel's legs together when others share its date and
    // time.
    return
        "SELECT Encomenda.Id AS Encomenda, "
        "CONCAT(IFNULL((SELECT SI.Nome FROM EncomendaExpedicao EI JOIN Seccionamento SI ON SI.Id = "
        "EI.Seccionamento_Id_Inicial WHERE EI.Encomenda_Id = Encomenda.Id ORDER BY EI.Id LIMIT 1), ''), ' X ', "
        "IFNULL((SELECT SF.Nome FROM EncomendaExpedicao EF JOIN Seccionamento SF ON SF.Id = "
        "EF.Seccionamento_Id_Final WHERE EF.Encomenda_Id = Encomenda.Id ORDER BY EF.Id DESC LIMIT 1), '')) AS "
        "Itinerario, "
        "Remetente.Nome AS Remetente, Encomenda.Pessoa_Nome_Destinatario AS Destinatario, "
        "Encomenda.DataRegistro AS DataSaida, Encomenda.HoraRegistro AS HoraSaida, "
        "IF(EXISTS(SELECT 1 FROM EncomendaMovimento M WHERE M.Encomenda_Id = Encomenda.Id AND M.Tipo = 'Saída'), "
        "'SIM', 'NÃO') AS Saida, "
        "IF(EXISTS(SELECT 1 FROM EncomendaMovimento M WHERE M.Encomenda_Id = Encomenda.Id AND M.Tipo = 'Entrada'), "
        "'SIM', 'NÃO') AS Entrada, "
        "IF(EncomendaRetirada.Id IS NULL, 'NÃO', 'SIM') AS Retirada, "
        "IF(EXISTS(SELECT 1 FROM EncomendaDevolucao D WHERE D.Encomenda_Id = Encomenda.Id), 'SIM', 'NÃO') AS "
        "Devolvida, "
        "IF(Encomenda.Confirmada = 1, 'SIM', 'NÃO') AS Confirmada, IF(Encomenda.Cortesia = 1, 'SIM', 'NÃO') AS "
        "Cortesia, "
        "Usuarios.Nome AS Agente, EncomendaRetirada.DataRegistro AS DataEntrega, EncomendaRetirada.HoraRegistro AS "
        "HoraEntrega "
        "FROM Encomenda "
        "JOIN EncomendaExpedicao ON EncomendaExpedicao.Encomenda_Id = Encomenda.Id "
        "LEFT JOIN Seccionamento SeccInicial ON SeccInicial.Id = EncomendaExpedicao.Seccionamento_Id_Inicial "
        "LEFT JOIN Seccionamento SeccFinal ON SeccFinal.Id = EncomendaExpedicao.Seccionamento_Id_Final "
        "JOIN Seccionamento AgenciaEmitente ON AgenciaEmitente.Id = Encomenda.Seccionamento_Id_AgenciaEmitente "
        "JOIN Pessoa Remetente ON Remetente.Id = Encomenda.Pessoa_Id_Remetente "
        "LEFT JOIN EncomendaRetirada ON EncomendaRetirada.Encomenda_Id = Encomenda.Id "
        "LEFT JOIN Usuarios ON Usuarios.IdUser = EncomendaRetirada.Usuario_Id "
        "WHERE (:Encomenda IS NULL OR Encomenda.Id = :Encomenda) "
        "AND (:AgOrigem IS NULL OR SeccInicial.Codigo = :AgOrigem) "
        "AND (:AgDestino IS NULL OR SeccFinal.Codigo = :AgDestino) "
        "AND (:Data IS NULL OR Encomenda.DataRegistro = :Data) "
        "AND (:AgEmitente IS NULL OR AgenciaEmitente.Codigo = :AgEmitente) "
        "AND (:Doc IS NULL OR Encomenda.Pessoa_Id_Remetente = :Doc) "
        "ORDER BY DataSaida DESC, HoraSaida DESC, Encomenda.Id DESC, EncomendaExpedicao.Id";
}

// Binds all six filters on every call, turning an "empty" argument into NULL, which switches that
// filter off. With pEncomenda_Id 0, pOrigem "X" and the rest empty, only the origin condition
// restricts the rows.
platform::Variant TSMEncomendas::RastrearEncomenda(int32_t pEncomenda_Id, int32_t pCliente_Id,
                                                   const std::string& pOrigem, const std::string& pDestino,
                                                   TDateTime pData) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    q->SetSQL(SqlRastrearEncomenda());
    // Zero means "not given", so it cannot be searched for as an id.
    auto inteiro = [&](const char* p, int32_t v) {
        if (v == 0) q->ParamByName(p).Clear(FieldType::Integer);
        else q->ParamByName(p).SetAsInteger(v);
    };
    auto texto = [&](const char* p, const std::string& v) {
        if (v.empty()) q->ParamByName(p).Clear(FieldType::String);
        else q->ParamByName(p).SetAsString(v);
    };
    inteiro("Encomenda", pEncomenda_Id);
    texto("AgOrigem", pOrigem);
    texto("AgDestino", pDestino);
    // Only the day counts: 45000.75 is bound as day 45000, and a bare time such as 0.5 has day 0
    // and disables the filter.
    if (platform::DateOf(pData).Value == 0) q->ParamByName("Data").Clear(FieldType::Date);
    else q->ParamByName("Data").SetAsDate(platform::DateOf(pData));
    // No argument supplies the issuing agency, yet the statement names it, so it is bound as NULL.
    q->ParamByName("AgEmitente").Clear(FieldType::String);
    // Compared with the sender's id, so a client who is only the recipient is not found this way.
    inteiro("Doc", pCliente_Id);
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}

// The id is ignored and no query runs, so an unknown parcel gets the same answer as a stored one.
bool TSMEncomendas::AlterarDataCaixa(int32_t) {
    // The classic module never received the cash date it would set; the entity module's
    // AlterarDataCaixa takes one. Nothing is changed.
    return false;
}
