// uServicoPoltronas: the seat questions of a sale and the seat lock, TServicoPoltronas
// (confirmation/uServicoPoltronas.h, which says what each method answers, its connection
// and its transactions), and their publication on the sales module.
#include <string>

#include "base/uClassDetalhePassagem.h"
#include "host/uParametro.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "sales/confirmation/uServicoPoltronas.h"
#include "sales/uSMVendas.h"
#include "schedules/KaDonoSemaforo.h"
#include "schedules/KaHorario.h"
#include "schedules/KaVerificaPoltrona.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

namespace {

// Only "1" gives "Ida"; every other code, the empty one included, gives "Volta". The seat and trip
// validators take this text, while the ticket carries the code, so the two methods that fill a
// validator from a ticket convert through here.
std::string SentidoDe(const std::string& codigo) { return codigo == "1" ? "Ida" : "Volta"; }

// The departure time as the routines compare it: hours and minutes only.
std::string HoraMinuto(platform::TDateTime hora) { return platform::FormatDateTime("hh:nn", hora); }

// Shared by the two special-seat questions, whose database functions take the same eight
// arguments. The function name is joined into the SQL text, since a name can't be bound, so it
// must stay a literal of this code as it is in both callers. MySQL matches a function's arguments
// by position: the order inside the parentheses counts, not the names of the parameters.
bool PoltronaEspecial(platform::Connection& c, const char* funcao, const std::string& Linha_Codigo,
                      const std::string& Sentido, const std::string& Tipo, const std::string& CodOrigem,
                      const std::string& CodDestino, platform::TDateTime DataSaida, platform::TDateTime HoraSaida,
                      int32_t QtdOfertada) {
    platform::Query q(&c);
    q.SetSQL(std::string("SELECT ") + funcao +
             "(:Linha, :Sentido, :Origem, :Destino, :DataSaida, :HoraSaida, :Tipo, :Qtd)");
    q.ParamByName("Linha").SetAsString(Linha_Codigo);
    q.ParamByName("Sentido").SetAsString(Sentido);
    q.ParamByName("Origem").SetAsString(CodOrigem);
    q.ParamByName("Destino").SetAsString(CodDestino);
    // Date and time travel as two texts, each cut from its own argument. The time loses its
    // seconds: a departure at 14:30:45 is asked for as 14:30.
    q.ParamByName("DataSaida").SetAsString(platform::FormatDateTime("yyyy-mm-dd", DataSaida));
    q.ParamByName("HoraSaida").SetAsString(HoraMinuto(HoraSaida));
    q.ParamByName("Tipo").SetAsString(Tipo);
    q.ParamByName("Qtd").SetAsInteger(QtdOfertada);
    q.Open();
    // No row, NULL and 0 all read as a no; any other number is a yes. The NULL test comes before
    // the value is read.
    return !q.Eof() && !q.Fields(0).IsNull() && q.Fields(0).AsInteger() != 0;
}

}  // namespace

// The methods that run on a connection given by the caller are left out of this table:
// VerificarPoltronaReserva, LiberarSemaforoPoltrona and VerificarHorarioPassagem serve in process
// only.
void TServicoPoltronas::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    auto t = table.Service<&TSMVendas::Poltronas>();
    t.Publish("VerificarPassagem", &TServicoPoltronas::VerificarPassagem, {"Empresa", "Modelo", "Serie", "Bilhete"}).Reads();
    t.Publish("VerificarPoltronaEspecial", &TServicoPoltronas::VerificarPoltronaEspecial,
              {"Linha_Codigo", "Sentido", "TipoGratuidade", "CodOrigem", "CodDestino", "DataSaida", "HoraSaida",
               "QtdOfertada"}).Reads();
    t.Publish("VerificaPoltronaEspecialPorTipoBilhete", &TServicoPoltronas::VerificaPoltronaEspecialPorTipoBilhete,
              {"Linha_Codigo", "Sentido", "TipoBilhete", "CodOrigem", "CodDestino", "DataSaida", "HoraSaida",
               "QtdOfertada"}).Reads();
    // The one method here declared as writing. Its State rule is marked as checked inside
    // VerificarPoltronaReserva, so taking that call out of the method would take the mark away
    // too.
    t.Publish("VerificarPoltronaSemaforoEAtualiza", &TServicoPoltronas::VerificarPoltronaSemaforoEAtualiza, {"Reserva"})
        .Writes(rule::Owner | rule::State,
                "refreshes only the time of the seat hold it names, which must be the caller's terminal's "
                "hold of that seat, after checking that the seat is still free for it");
    t.Publish("Poltrona", &TServicoPoltronas::Poltrona, {"Id"}).Reads();
    t.Publish("QtdPoltronasEspeciaisPorTipo", &TServicoPoltronas::QtdPoltronasEspeciaisPorTipo,
              {"Linha_Codigo", "Sentido", "DataSaida", "HoraSaida"}).Reads();
    t.Publish("VerificarRecurso", &TServicoPoltronas::VerificarRecurso,
              {"xLinha_Codigo", "xOrigem_Codigo", "xDestino_Codigo"}).Reads();
}

// Each call builds a new service around the host's connections. It keeps references, so it must
// not outlive them. The write connection goes first and the read one second; both have the same
// type, so the compiler would accept them swapped.
TServicoPoltronas TSMVendas::Poltronas() {
    return TServicoPoltronas(*VelumarServidor->ConexaoMysqlGravacao(), *VelumarServidor->ConexaoMysqlLeitura());
}

// The passenger comes through left joins, so a ticket with no complement or no person still gives
// its row, with the passenger columns NULL. An unknown key gives no row. It reads on the write
// connection.
TServicoPoltronas::Variant TServicoPoltronas::VerificarPassagem(const std::string& Empresa, const std::string& Modelo,
                                                                const std::string& Serie, const std::string& Bilhete) {
    platform::Query q(&gravacao_);
    // Each discount kind is summed in a sub-select of its own. Joining the items directly would
    // repeat the ticket's row once for each item. A ticket with no item of the kind gets 0 instead
    // of NULL. The kind is joined into the text, so only literals may be passed.
    auto desconto = [](const char* tipo) {
        return std::string(
                   "(SELECT COALESCE(SUM(Item.ValorDesconto), 0) FROM DaRod.DescontoItem AS Item "
                   "WHERE Item.Empresa = Passagem.Codigo AND Item.Modelo = TRIM(Passagem.Modelo) "
                   "AND Item.Serie = TRIM(Passagem.Serie) AND Item.Bilhete = Passagem.Bilhete AND Item.Tipo = '") +
               tipo + "')";
    };
    q.SetSQL(
        "SELECT Passagem.Venda, Passagem.Poltrona, Passagem.TipoBilh, Passagem.NomePass, Passagem.Fone, "
        "Pessoa.Telefone3 AS Celular, Pessoa.Email, PessoaFisica.CPF, Passagem.NumDoc, Passagem.OrgExp, "
        "Passagem.CodEmb, Passagem.Desemb, Passagem.Tarifa, " +
        desconto("Recurso") + " AS DescontoRecurso, " + desconto("Efetivo") + " AS DescontoEfetivo, " +
        desconto("Autorizado") + " AS DescontoAutorizado, " + desconto("Limite") +
        " AS DescontoLimite, "
        "Passagem.Seguro, Passagem.TaxaEmb, Passagem.Pedagio, Passagem.Balsa, Passagem.DataCaixa, "
        "COALESCE(Passagem.MotViag, 0) AS MotViag, Passagem.Viagem, Passagem.HorPart "
        "FROM DaRod.MSGPA50 AS Passagem "
        "LEFT JOIN DaRod.MSGPA50Complemento AS Complemento ON Complemento.MSGPA50_Id = Passagem.Id "
        "LEFT JOIN Pessoa ON Pessoa.Id = Complemento.Pessoa_Id "
        "LEFT JOIN PessoaFisica ON PessoaFisica.Pessoa_Id = Pessoa.Id "
        "WHERE Passagem.Codigo = :Empresa AND Passagem.Modelo = :Modelo AND Passagem.Serie = :Serie "
        "AND Passagem.Bilhete = :Bilhete");
    q.ParamByName("Empresa").SetAsString(Empresa);
    q.ParamByName("Modelo").SetAsString(Modelo);
    q.ParamByName("Serie").SetAsString(Serie);
    q.ParamByName("Bilhete").SetAsString(Bilhete);
    return VelumarServidor->ResultOleVariantMasterQuery(q);
}

// Fills the seat validator from the ticket and lets it decide. The order matters: the hold must be
// proved to be the caller's before its id reaches the validator, which leaves that hold out of its
// search. Conexao is dereferenced without a test, so it must be set for a ticket that has a seat.
void TServicoPoltronas::VerificarPoltronaReserva(const TDetalhePassagem& Passagem, platform::Connection* Conexao) {
    platform::escritas::Verificado(platform::rpc::rule::State);  // a ticket with no seat ("00") has none to check
    // Only the exact text "00" leaves here; another spelling of zero goes on to the hold check.
    if (Passagem.Poltrona == "00") return;
    // The hold the row names is skipped by the seat check below: it must be the caller's.
    ExigirSemaforoDoChamador(*Conexao, Passagem.Semaforo_Id, platform::StrToIntDef(Passagem.Poltrona, 0));
    TKaVerificaPoltrona v;
    v.Connection = Conexao;
    v.Agencia = Passagem.CodAgExt;
    v.Agente = Passagem.Operador;
    v.Linha = Passagem.CodLin;
    v.DataSaida = Passagem.Saida;
    v.HoraSaida = Passagem.HorInic;
    v.Sentido = SentidoDe(Passagem.Sentido);
    v.Embarque = Passagem.CodEmb;
    v.Desembarque = Passagem.Desemb;
    v.PodeSobreporReserva = Passagem.PodeSobrepor;
    // The seat text becomes a number, "05" giving 5. This conversion has no fallback, unlike the
    // one in the hold check above, which takes 0 for a text that is not a number.
    v.Poltrona = platform::StrToInt(Passagem.Poltrona);
    v.Passagem_Id = Passagem.MSGPA50_Id;
    v.Semaforo_Id = Passagem.Semaforo_Id;
    v.Verificar();
}

// Date and time are separate arguments, but the sale rules pass the same departure moment for
// both; the helper takes the date from one and the hour and minute from the other. The rules send
// the direction here as the code "1" or "2".
bool TServicoPoltronas::VerificarPoltronaEspecial(const std::string& Linha_Codigo, const std::string& Sentido,
                                                  const std::string& TipoGratuidade, const std::string& CodOrigem,
                                                  const std::string& CodDestino, TDateTime DataSaida,
                                                  TDateTime HoraSaida, int32_t QtdOfertada) {
    return PoltronaEspecial(gravacao_, "Func_VerificaPoltronaEspecial", Linha_Codigo, Sentido, TipoGratuidade,
                            CodOrigem, CodDestino, DataSaida, HoraSaida, QtdOfertada);
}

// Asks the same question by ticket type code instead of by the name of a kind. Its caller in the
// sale rules sends the direction as the trip's own text, not as the code.
bool TServicoPoltronas::VerificaPoltronaEspecialPorTipoBilhete(const std::string& Linha_Codigo,
                                                               const std::string& Sentido,
                                                               const std::string& TipoBilhete,
                                                               const std::string& CodOrigem,
                                                               const std::string& CodDestino, TDateTime DataSaida,
                                                               TDateTime HoraSaida, int32_t QtdOfertada) {
    return PoltronaEspecial(gravacao_, "Func_VerificaPoltronaEspecialPorTipoBilhete", Linha_Codigo, Sentido,
                            TipoBilhete, CodOrigem, CodDestino, DataSaida, HoraSaida, QtdOfertada);
}

// Runs in one transaction: hold check, seat check, new time, commit. A refusal by either check
// leaves before the UPDATE, so a hold that fails them keeps its old time.
void TServicoPoltronas::VerificarPoltronaSemaforoEAtualiza(const TDetalhePassagem& Reserva) {
    platform::Connection* c = &gravacao_;
    // The hold is checked as the seat's and the caller's, and refreshed, under its lock.
    platform::Transaction t(*c);
    // Not redundant with the hold check inside VerificarPoltronaReserva: that method returns early
    // for seat "00", and without this call such a row would have its hold refreshed with no owner
    // check.
    ExigirSemaforoDoChamador(*c, Reserva.Semaforo_Id, platform::StrToIntDef(Reserva.Poltrona, 0));
    VerificarPoltronaReserva(Reserva, c);
    platform::Query q(c);
    // The stamp comes from the database's clock, so holds refreshed through different application
    // servers are dated by the same clock.
    q.SetSQL("UPDATE DaRod.MSGPA90 SET dGrav = CURRENT_DATE, cHoraGr = CURRENT_TIME, Sistema = 'VRK' WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(Reserva.Semaforo_Id);
    q.ExecSQL();
    t.Commit();
}

// The failure text is built first because two exits use it: a missing connection and a failed
// delete. For hold 15 it reads "Semaforo Id: 15 não foi liberado".
void TServicoPoltronas::LiberarSemaforoPoltrona(const TDetalhePassagem& Passagem, platform::Connection* Conexao) {
    const std::string naoLiberado = "Semaforo Id: " + std::to_string(Passagem.Semaforo_Id) + " não foi liberado";
    if (!Conexao) throw platform::Exception(naoLiberado);
    // Kept outside the try block on purpose of order: inside it, the owner refusal would be caught
    // and replaced by the general text.
    ExigirSemaforoDoChamador(*Conexao, Passagem.Semaforo_Id, platform::StrToIntDef(Passagem.Poltrona, 0));
    try {
        platform::Query q(Conexao);
        q.SetSQL("DELETE FROM DaRod.MSGPA90 WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(Passagem.Semaforo_Id);
        q.ExecSQL();
    } catch (const std::exception&) {
        // The database's own error text is replaced here, so the caller sees only which hold was
        // not released.
        throw platform::Exception(naoLiberado);
    }
}

// An unknown id gives an empty text, not an error, so the caller must be ready for a result that
// is no seat number.
std::string TServicoPoltronas::Poltrona(int32_t Id) {
    platform::Query q(&leitura_);
    q.SetSQL("SELECT Poltrona FROM DaRod.MSGPA50 WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(Id);
    q.Open();
    return q.Eof() ? std::string() : q.Fields(0).AsString();
}

// An aggregate without GROUP BY gives one row even when the departure has no ticket; the COALESCE
// in each column then turns the NULL sum into 0.
TServicoPoltronas::Variant TServicoPoltronas::QtdPoltronasEspeciaisPorTipo(const std::string& Linha_Codigo,
                                                                           const std::string& Sentido,
                                                                           TDateTime DataSaida, TDateTime HoraSaida) {
    platform::Query q(&gravacao_);
    // In MySQL a comparison yields 1 or 0, so summing it counts the rows that match. The fare
    // tells a free ticket from a partial one under the same code: three tickets of type "10" with
    // fares 0, 0 and 35 give QtdJovem 2 and QtdJovemParcial 1.
    auto conta = [](const char* tipo, const char* tarifa) {
        return std::string("COALESCE(SUM(Passagem.TipoBilh = '") + tipo + "' AND Passagem.Tarifa " + tarifa +
               "), 0)";
    };
    // MySQL returns SUM of integers as a decimal; the casts make each count reach the packet as an
    // integer.
    q.SetSQL("SELECT CAST(" + conta("06", "= 0") + " AS SIGNED) AS QtdDeficiente, CAST(" + conta("10", "= 0") +
             " AS SIGNED) AS QtdJovem, CAST(" + conta("11", "= 0") + " AS SIGNED) AS QtdIdoso, CAST(" +
             conta("10", "> 0") + " AS SIGNED) AS QtdJovemParcial, CAST(" + conta("16", "= 0") +
             " AS SIGNED) AS QtdMilitar, CAST(" + conta("18", "> 0") +
             " AS SIGNED) AS QtdEstudanteParcial "
             "FROM DaRod.MSGPA50 AS Passagem "
             "WHERE Passagem.CodLin = :Linha AND Passagem.Sentido = :Sentido AND Passagem.Saida = :Saida "
             "AND Passagem.HorInic = :Hora AND Passagem.SitBilh = 'N' AND Passagem.Viagem IS NOT NULL "
             "AND Passagem.Poltrona > 0");
    q.ParamByName("Linha").SetAsString(Linha_Codigo);
    // Compared as sent with the ticket's direction, which is stored as a code, so the caller must
    // pass "1" or "2" and not "Ida" or "Volta".
    q.ParamByName("Sentido").SetAsString(Sentido);
    q.ParamByName("Saida").SetAsString(platform::FormatDateTime("yyyy-mm-dd", DataSaida));
    q.ParamByName("Hora").SetAsString(HoraMinuto(HoraSaida));
    return VelumarServidor->ResultOleVariantMasterQuery(q);
}

// The procedure's first row is the whole answer: its columns are not read, and an empty result
// means no resource for the stretch.
bool TServicoPoltronas::VerificarRecurso(const std::string& xLinha_Codigo, const std::string& xOrigem_Codigo,
                                         const std::string& xDestino_Codigo) {
    platform::Query q(&gravacao_);
    q.SetSQL("CALL Proc_VerificarRecurso_DS(:Linha_Codigo, :Embarque_Codigo, :Desembarque_Codigo)");
    q.ParamByName("Linha_Codigo").SetAsString(xLinha_Codigo);
    q.ParamByName("Embarque_Codigo").SetAsString(xOrigem_Codigo);
    q.ParamByName("Desembarque_Codigo").SetAsString(xDestino_Codigo);
    q.Open();
    return !q.Eof();
}

// Runs the schedule validator over the ticket's trip. There is no early exit for seat "00" as in
// VerificarPoltronaReserva: a ticket without a seat becomes seat 0 and its trip is still checked.
void TServicoPoltronas::VerificarHorarioPassagem(const TDetalhePassagem& Passagem, platform::Connection* Conexao,
                                                 int32_t Conexao_Id) {
    TKaHorarioVerifica v;
    v.Connection = Conexao;
    v.Linha = Passagem.CodLin;
    v.Origem = Passagem.CodOrig;
    v.Destino = Passagem.CodDes;
    v.SetEmbarque(Passagem.CodEmb);
    v.SetDesembarque(Passagem.Desemb);
    v.SetSentido(SentidoDe(Passagem.Sentido));
    v.DataSaida = Passagem.Saida;
    v.HoraSaida = Passagem.HorInic;
    v.Categoria = Passagem.Categ;
    v.Poltrona = platform::StrToInt(Passagem.Poltrona);
    v.Metodo = hvDataSaida;
    // The reference day is today with the time cut off, so the validator receives a date and not a
    // moment.
    v.DataRef = platform::DateOf(platform::Now());
    v.Conexao_Id = Conexao_Id;
    v.AutorizarRecursoDesembarqueAposDestino = ParametroGlobal().AsBoolean("AutorizarRecursoDesembarqueAposDestino");
    // The validator answers false and keeps its reason aside; raising it here stops the caller's
    // recording with that text.
    if (!v.Executar()) throw platform::Exception(v.MsgErro());
}
