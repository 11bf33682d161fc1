// uServicoReservas: reservations (TServicoReservas, reservations/uServicoReservas.h, which
// says what each method does, its connection and its transactions) and their publication
// on the sales module. A reservation is recorded in one transaction with the seat checks, the
// replacement of older reservations of the same seat and the release of the seat lock.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/KaUtils.h"
#include "base/uClassDetalhePassagem.h"
#include "base/uTipo_Tarifa.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "host/uSMPrincipal.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "pricing/KaDescontoPassagem.h"
#include "pricing/uPrecificacaoPipeline.h"
#include "pricing/uEventoSeccionamento.h"
#include "sales/confirmation/uServicoPoltronas.h"
#include "sales/confirmation/uServicoVerificacoes.h"
#include "sales/recording/uServicoApoioGravacao.h"
#include "sales/reservations/uServicoReservas.h"
#include "sales/recording/uVendasOperador.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasTransacao.h"
#include "schedules/KaGuardaPoltrona.h"
#include "sales/uVendasConexoes.h"

namespace {

// Records seat reservations and serves the look-ups around them. ConfirmarReserva is the main
// path: in one transaction, run again after a lost lock, it guards the seat, sets older
// reservations aside, draws a number, checks the seat, writes the row with its complement and
// links the old reservations to it. The TDetalhePassagem carries the state between the steps:
// series, number and id are filled in on the way and read by later steps, so their order matters.
// ConfirmarPassagem runs the guard, checks and replacement for a caller that brings its own
// connection. The remaining published methods look up reservations or write a log line.
bool Verdadeiro(const std::string& texto) {
    const std::string t = platform::LowerCase(platform::Trim(texto));
    return t == "true" || t == "s" || t == "1" || t == "sim";
}

// The expiry day of a detail travels as text ("dd/mm/yyyy" from the point of sale, ISO
// from the web); the row keeps it as "yyyy-mm-dd". Empty or unreadable: no expiry.
bool DataDoTexto(const std::string& texto, platform::TDateTime& dia) {
    const std::string t = platform::Trim(texto);
    // The length test comes first so that the two positions can be read. Text that follows the
    // day, such as a time, does not prevent recognition.
    if (t.size() >= 10 && t[4] == '-' && t[7] == '-') {
        int a = 0, m = 0, d = 0;
        // All three numbers must be read, and TryEncodeDate then decides whether they form a real
        // day. Text shaped like ISO never falls through to the other format, so a malformed one
        // gives false.
        if (std::sscanf(t.c_str(), "%4d-%2d-%2d", &a, &m, &d) == 3) return platform::TryEncodeDate(a, m, d, dia);
        return false;
    }
    return !t.empty() && platform::TryStrToDate(t, dia);
}

// Half of an amount to the currency's four decimals, an exact half going to the even one.
platform::Currency MetadeParaPar(platform::Currency v) {
    // Works on the whole number of ten-thousandths, so no floating-point rounding enters the
    // result.
    const int64_t raw = v.Raw();
    int64_t q = raw / 2;
    // Division cuts toward zero, so an odd raw value has lost exactly one half, and an odd
    // quotient is moved away from zero to the even neighbour. Raw 5 gives 2 and stays 2; raw 7
    // gives 3 and becomes 4; raw -7 gives -3 and becomes -4.
    if (raw % 2 != 0 && (q % 2 != 0)) q += raw > 0 ? 1 : -1;
    return platform::Currency::FromRaw(q);
}

}  // namespace

// Registers the remote methods with their argument names and declares whether each reads or
// writes. ConfirmarPassagem, GravarReserva and the pricing and numbering steps are not entered in
// this table; they serve callers within the program.
void TServicoReservas::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    auto t = table.Service<&TSMVendas::Reservas>();
    // The Owner rule is met by the two principal checks at the top of ConfirmarReserva, the State
    // rule by the seat and departure checks inside its transaction. The declaration and those
    // checks have to change together.
    t.Publish("ConfirmarReserva", &TServicoReservas::ConfirmarReserva, {"Reserva"})
        .Writes(rule::Owner | rule::State,
                "the reservation's agency and operator are the principal's and the user's, no "
                "amount is negative, and the seat must be free on the stretch");
    t.Publish("GerarNumBilheteReserva", &TServicoReservas::GerarNumBilheteReserva,
              {"Empresa", "Funcionario_CodigoSAT", "Usuario_Id"}).Reads();
    t.Publish("BuscarReserva", &TServicoReservas::BuscarReserva, {"Empresa_Codigo", "Modelo", "Serie", "Bilhete"}).Reads();
    t.Publish("VerificarReservaVendaPassagem", &TServicoReservas::VerificarReservaVendaPassagem,
              {"Empresa", "Modelo", "Serie", "Bilhete"}).Reads();
    t.Publish("VerificarReservaAlpWeb", &TServicoReservas::VerificarReservaAlpWeb,
              {"Empresa_Codigo", "Modelo", "Serie", "Bilhete"}).Reads();
    t.Publish("GravarReservarHistorico", &TServicoReservas::GravarReservarHistorico,
              {"pDataHoraExpiracao", "pDataHoraSaida", "pSeccionamentoCodigo", "pSeccionamentoNome", "pUsuarioCodSAT",
               "pUsuarioNome", "pLinha", "pPassagem_Id"})
        .Writes(rule::Owner,
                "the agency and agent named are the principal's; it writes only a system-log "
                "line");
}

// Builds the service anew on each call, on the connections of the module's call context. The
// neighbouring services are passed as functions, so each is obtained only when a step asks for it.
// The functions capture the module, so the service must not outlive it.
TServicoReservas TSMVendas::Reservas() {
    return TServicoReservas(ContextoDe(*this), vendasconexao::Gravacao(ContextoDe(*this)), vendasconexao::Leitura(ContextoDe(*this)),
                            TServicoReservas::TApoio{SMPrincipal(), [this] { return Poltronas(); },
                                                     [this] { return ApoioGravacao(); },
                                                     [this] { return Verificacoes(); }});
}

// Translates the detail into a pricing request, runs the pipeline, copies the amounts back into
// the detail and records the discounts. The series and number must already be set, because the
// discount items are keyed by them; ConfirmarReserva therefore draws the number before
// GravarReserva calls this.
void TServicoReservas::PrecificarAlpTelevenda(TDetalhePassagem& R, platform::Connection* c) {
    TTarifaV1 F;
    F.Origem_Codigo = R.CodOrig;
    F.Destino_Codigo = R.CodDes;
    F.Embarque_Codigo = R.CodEmb;
    F.Desembarque_Codigo = R.Desemb;
    F.Categoria_Codigo = R.Categ;
    F.Linha_Codigo = R.CodLin;
    // The detail holds the direction as '1' or another value, while the schedule table and the
    // pipeline are given the word.
    const std::string sentido = R.Sentido == "1" ? "Ida" : "Volta";
    {
        platform::Query q(leitura_());
        q.SetSQL("SELECT Id FROM Linha WHERE Codigo = :Codigo");
        q.ParamByName("Codigo").SetAsString(R.CodLin);
        q.Open();
        // A line that is not found becomes 0, and the two look-ups below then search under 0.
        // Missing ids thus reach the pipeline as 0 instead of raising here.
        F.Linha_Id = q.Eof() ? 0 : q.Fields(0).AsInteger();
        // Several schedules may share line, direction and hour; the lowest id is taken so that the
        // choice is repeatable.
        q.SetSQL("SELECT Id FROM Horario WHERE Linha_Id = :Linha AND Sentido = :Sentido AND HoraSaida = :Hora "
                 "ORDER BY Id LIMIT 1");
        q.ParamByName("Linha").SetAsInteger(F.Linha_Id);
        q.ParamByName("Sentido").SetAsString(sentido);
        q.ParamByName("Hora").SetAsTime(platform::TimeOf(R.HorInic));
        q.Open();
        F.Horario_Id = q.Eof() ? 0 : q.Fields(0).AsInteger();
        // The trip must match the day as well as the hour, so a schedule without a trip row on
        // that day leaves Viagem_Id at 0.
        q.SetSQL("SELECT Id FROM Viagem WHERE Horario_Id = :Horario AND DataSaida = :Data AND HoraSaida = :Hora "
                 "ORDER BY Id LIMIT 1");
        q.ParamByName("Horario").SetAsInteger(F.Horario_Id);
        q.ParamByName("Data").SetAsDate(platform::DateOf(R.Saida));
        q.ParamByName("Hora").SetAsTime(platform::TimeOf(R.HorInic));
        q.Open();
        F.Viagem_Id = q.Eof() ? 0 : q.Fields(0).AsInteger();
    }
    F.Agencia_Id = apoio_.Reserva().SeccionamentoId(R.Agencia);
    // The pipeline prices in the name of the session that asks: on TCP it must be its own.
    if (const std::optional<platform::rpc::Principal> p = PrincipalAtual()) {
        F.Sessao.Usuario_Id = p->Usuario_Id;
        F.Sessao.Usuario_Login = p->Usuario_Login;
        F.Sessao.Seccionamento_Id = p->Seccionamento_Id;
        F.Sessao.Seccionamento_Codigo = p->Seccionamento_Codigo;
    }
    F.BuscarLinhaEstadual = true;
    F.eCalcularBeneficios = true;
    F.Horario_Sentido = sentido;
    // The connection stops are handed over only when the flag reads as true ("S", "sim", "1" or
    // "true" in any letter case); otherwise the request keeps its defaults.
    if (Verdadeiro(R.TipoHorarioConexao)) {
        F.Conexao_Origem = R.ConexaoOrigem;
        F.Conexao_Destino = R.ConexaoDestino;
        F.Conexao_Embarque = R.ConexaoEmbarque;
        F.Conexao_Desembarque = R.ConexaoDesembarque;
    }
    F.DataSaida = platform::DateOf(R.Saida);
    F.HoraSaida = platform::TimeOf(R.HorInic);
    platform::TDateTime viagem;
    // An empty or unreadable day is no error here; the parsed value is used below only when this
    // flag is set.
    const bool temViagem = DataDoTexto(R.Viagem, viagem);
    F.DataOperacao = platform::DateOf(platform::Now());
    // Prices apply as of today unless VendaPorDataViagemVigencia accepts the parsed day, which
    // then replaces it. The flag is tested first, so an unparsed day is never passed on.
    if (temViagem && apoio_.Verificacoes().VendaPorDataViagemVigencia(viagem)) F.DataOperacao = viagem;
    F.Poltrona = std::atoi(R.Poltrona.c_str());
    F.eIdosoParcial = R.MarcacaoIdosoParcial;
    F.eMelhorIdade = R.MelhorIdade;
    F.DataVenda = R.Venda;
    if (temViagem) F.DataViagem = viagem;

    // A failed pricing raises before the reservation row is written, and within ConfirmarReserva
    // it ends the whole round.
    if (!TPrecificacaoPipeline(*gravacao_(), *leitura_()).BuscarTarifaDescontoV1(F, true))
        throw platform::Exception("Erro ao buscar tarifa precificação: " + F.MsgErro);
    const TTarifaCalculadaV1& T = F.TarifaCalculada;
    // The priced amounts overwrite those the caller sent, so the insert in GravarReserva stores
    // the pipeline's figures for this kind of reservation.
    R.Tarifa = T.TarifaReal;
    R.Seguro = F.Seguro;
    R.TaxaEmbarque = F.TaxaEmbarque;
    R.Adicional = F.Adicional;
    R.Pedagio = F.Pedagio;
    R.Balsa = F.Balsa;
    R.DescontoEfetivo = T.DescontoEfetivo;
    R.DescontoRecurso = T.DescontoRecurso;
    R.DescontoLimite = T.DescontoLimite;

    TKaDescontoPassagem d;
    // The discounts go over the connection of the reservation's transaction, so they are kept or
    // undone together with its row.
    d.Connection = c;
    d.Empresa = R.Empresa;
    d.Modelo = R.Modelo;
    d.Serie = platform::Trim(R.Serie);
    d.Bilhete = R.Bilhete;
    d.Agencia = R.Agencia;
    d.UsuarioSAT = R.Operador;
    d.Nome = R.NomePass;
    d.Telefone = R.Fone;
    // The recording time is asked for the reservation's agency instead of being taken from this
    // machine's clock.
    d.DataHoraGravacao = TEventoSeccionamento(*gravacao_(), *leitura_()).Seccionamento_DataHora(R.Agencia);
    d.ReciboManual = true;
    d.GravarSemAgencia("Recurso", T.DescontoRecurso);
    // For a fare of type "Líquida" no "Efetivo" item is recorded, although DescontoEfetivo was
    // still copied into the detail above.
    if (T.TarifaTipo != "Líquida") d.GravarSemAgencia("Efetivo", T.DescontoEfetivo);
    d.GravarSemAgencia("Autorizado", T.DescontoAutorizado);
    d.GravarSemAgencia("Limite", T.DescontoLimite);
}

// Checks the identity once, outside the retried part, and does everything else in rodada. On
// success the caller's detail comes back with series, number and MSGPA50_Id filled in; after a
// failure it may hold values from the round that was undone.
void TServicoReservas::ConfirmarReserva(TDetalhePassagem& Reserva) {
    // The row is written in the name of the agency and operator the detail carries.
    VerificarPrincipalSeccionamentoCodigo(Reserva.CodAgExt);
    VerificarPrincipalCodigoSAT(Reserva.Operador);
    platform::Connection* c = gravacao_();
    // A round lost to another session's lock starts again from the detail as it came
    // (the writers fill in its series, number and id), each round a transaction of its own
    // that reads what others committed; inside a caller's transaction it is that caller's
    // retry that runs it again.
    const TDetalhePassagem recebida = Reserva;
    auto rodada = [&](platform::Connection&) {
        Reserva = recebida;
        using Valor = std::pair<const char*, platform::Currency>;
        // Runs ahead of the guard, so a negative amount is refused without holding up other
        // sessions that want the seat.
        for (const auto& [nome, valor] :
             {Valor{"tarifa", Reserva.Tarifa}, Valor{"taxa de embarque", Reserva.TaxaEmbarque},
              Valor{"seguro", Reserva.Seguro}, Valor{"adicional", Reserva.Adicional}, Valor{"pedágio", Reserva.Pedagio},
              Valor{"balsa", Reserva.Balsa}})
            vendasoperador::RecusarValorNegativo(nome, valor);
        // The guard comes before any reading of the seat, so the later steps see what its previous
        // holder committed. A seat text that is not a number is passed as 0.
        GuardarPoltrona(c, Reserva.CodLin, Reserva.Sentido, Reserva.Saida, Reserva.HorInic,
                        platform::StrToIntDef(platform::Trim(Reserva.Poltrona), 0));
        apoio_.Poltronas().VerificarHorarioPassagem(Reserva, c, 0);
        // Must be read before the replacement below: the query finds only reservations in state
        // 'N', and the later link step accepts only those that have turned 'S'.
        const std::vector<int32_t> anteriores = vendasoperador::ReservasValidasDaPoltrona(Reserva, c);
        // Older reservations are set aside before VerificarPoltronaReserva runs, so that check
        // judges the seat as it stands after the replacement.
        apoio_.Reserva().SubstituirReserva(Reserva, c);
        // Gives the detail its series and number, which both the insert and the discount items
        // need.
        CalcularSerieBilheteReserva(Reserva, c);
        apoio_.Poltronas().VerificarPoltronaReserva(Reserva, c);
        GravarReserva(Reserva, c);
        // The replaced reservations point at the new one: its id exists only now.
        vendasoperador::VincularReservasSubstituidas(anteriores, Reserva.MSGPA50_Id, c);
        // Comes last, so a round that fails in an earlier step never reaches the release of the
        // seat lock.
        apoio_.Poltronas().LiberarSemaforoPoltrona(Reserva, c);
    };
    try {
        // Each round reads committed rows. Under a fixed snapshot the checks after the guard could
        // miss what the guard's last holder wrote.
        vendastransacao::EmTransacaoLeituraConfirmada(*c, "ConfirmarReserva", rodada);
    } catch (const std::exception& e) {
        // A lock conflict leaves unchanged, so that the retry of an enclosing transaction can
        // still recognise it. Wrapped in the exception below it would look like an ordinary
        // refusal.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception("5219 ConfirmarReserva - " + platform::MessageOf(e) + " " +
                                  platform::ClassNameOf(e));
    }
}

// Asks the stored procedure for the next form of the agency and company under the fixed model
// RESERVA and puts it into the detail. It runs on the caller's connection and so belongs to the
// caller's transaction.
void TServicoReservas::CalcularSerieBilheteReserva(TDetalhePassagem& Reserva, platform::Connection* Conexao) {
    platform::Query q(Conexao);
    q.SetSQL("CALL Proc_CalcularSerieBilhete_DS(:Agencia, :Empresa, 'RESERVA')");
    q.ParamByName("Agencia").SetAsString(Reserva.CodAgExt);
    q.ParamByName("Empresa").SetAsString(Reserva.Empresa);
    q.Open();
    // A reservation without a number could never be found again: refuse it.
    if (q.Eof() || q.FieldByName("Bilhete").IsNull() || platform::Trim(q.FieldByName("Bilhete").AsString()).empty())
        throw platform::Exception("Série de reserva não configurada para a agência " + Reserva.CodAgExt +
                                  " e a empresa " + Reserva.Empresa + ".");
    // The series is kept as the procedure returns it; GravarReserva pads it to five places when it
    // writes the row.
    Reserva.Serie = q.FieldByName("Serie").AsString();
    Reserva.Bilhete = q.FieldByName("Bilhete").AsString();
}

// Writes in a fixed order: price if needed, insert the ticket row, fetch its id, insert the
// complement that refers to it. It opens no transaction of its own, so the caller's keeps the two
// rows together.
void TServicoReservas::GravarReserva(TDetalhePassagem& Reserva, platform::Connection* Conexao) {
    // Stands outside the try block below, so a pricing failure is not logged or reported as a
    // failed save.
    if (Reserva.AlpTelevenda) PrecificarAlpTelevenda(Reserva, Conexao);
    platform::Currency tarifa = Reserva.Tarifa;
    // Only the stored fare is halved; the detail keeps the full one. A fare of 45.5001 is raw
    // 455001, whose half 227500.5 goes to the even 227500, so 22.7500 is written.
    if (Reserva.AlpTelevenda && Reserva.MarcacaoIdosoParcial) tarifa = MetadeParaPar(Reserva.Tarifa);
    try {
        platform::Query q(Conexao);
        // One parameter fills both Codigo and Empresa, and another both CodLin and Linha. The
        // fixed type '04' and state 'N' are what ReservasValidasDaPoltrona later recognises as a
        // live reservation. Baggage and discount start at zero.
        q.SetSQL(
            "INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, Linha, Saida, HorInic, "
            "Viagem, HorPart, Sentido, Categ, Poltrona, CodOrig, CodDes, CodEmb, Desemb, Tarifa, Seguro, TaxaEmb, "
            "Pedagio, Balsa, ExcBag, Desconto, CodAgExt, Operador, TipoBilh, SitBilh, NomePass, NumDoc, OrgExp, Fone, "
            "Venda, Hora, NumAlp, Tipo) VALUES (:Codigo, :Codigo, :Modelo, :Serie, :Bilhete, :CodLin, :CodLin, :Saida, "
            ":HorInic, :Viagem, :HorPart, :Sentido, :Categ, :Poltrona, :CodOrig, :CodDes, :CodEmb, :Desemb, :Tarifa, "
            ":Seguro, :TaxaEmb, :Pedagio, :Balsa, 0, 0, :CodAgExt, :Operador, '04', 'N', :NomePass, :NumDoc, "
            ":OrgExp, :Fone, :Venda, :Hora, :NumAlp, :Tipo)");
        q.ParamByName("Codigo").SetAsString(Reserva.Codigo);
        q.ParamByName("Modelo").SetAsString(Reserva.Modelo);
        // Every look-up of a form key pads the series: the row keeps it padded too.
        q.ParamByName("Serie").SetAsString(PadLeft(Reserva.Serie, 5));
        q.ParamByName("Bilhete").SetAsString(Reserva.Bilhete);
        q.ParamByName("CodLin").SetAsString(Reserva.CodLin);
        q.ParamByName("Saida").SetAsDate(platform::DateOf(Reserva.Saida));
        q.ParamByName("HorInic").SetAsTime(platform::TimeOf(Reserva.HorInic));
        platform::TDateTime expira;
        // The column stores the expiry day, normalised to one format whichever the client sent. An
        // unreadable day becomes null and does not stop the reservation.
        if (DataDoTexto(Reserva.Viagem, expira))
            q.ParamByName("Viagem").SetAsString(platform::FormatDateTime("yyyy-mm-dd", expira));
        else
            q.ParamByName("Viagem").Clear(platform::FieldType::String);
        // Holds the hour that goes with the expiry day; BuscarReserva returns it as HoraExpira.
        q.ParamByName("HorPart").SetAsTime(platform::TimeOf(Reserva.HorPart));
        q.ParamByName("Sentido").SetAsString(Reserva.Sentido);
        q.ParamByName("Categ").SetAsString(Reserva.Categ);
        q.ParamByName("Poltrona").SetAsString(Reserva.Poltrona);
        q.ParamByName("CodOrig").SetAsString(Reserva.CodOrig);
        q.ParamByName("CodDes").SetAsString(Reserva.CodDes);
        q.ParamByName("CodEmb").SetAsString(Reserva.CodEmb);
        q.ParamByName("Desemb").SetAsString(Reserva.Desemb);
        q.ParamByName("Tarifa").SetAsCurrency(tarifa);
        q.ParamByName("Seguro").SetAsCurrency(Reserva.Seguro);
        q.ParamByName("TaxaEmb").SetAsCurrency(Reserva.TaxaEmbarque);
        q.ParamByName("Pedagio").SetAsCurrency(Reserva.Pedagio);
        q.ParamByName("Balsa").SetAsCurrency(Reserva.Balsa);
        q.ParamByName("CodAgExt").SetAsString(Reserva.CodAgExt);
        q.ParamByName("Operador").SetAsString(Reserva.Operador);
        q.ParamByName("NomePass").SetAsString(Reserva.NomePass);
        q.ParamByName("NumDoc").SetAsString(Reserva.NumDoc);
        q.ParamByName("OrgExp").SetAsString(Reserva.OrgExp);
        q.ParamByName("Fone").SetAsString(Reserva.Fone);
        q.ParamByName("Venda").SetAsDate(platform::DateOf(Reserva.Venda));
        q.ParamByName("Hora").SetAsTime(platform::TimeOf(Reserva.Hora));
        int32_t alp = 0;
        // Only a whole number from 1 up is stored; empty, "0" or lettered text becomes null. The
        // trimmed text is written, not the parsed number, so "007" keeps its zeros.
        if (platform::TryStrToInt(platform::Trim(Reserva.NumAlp), alp) && alp >= 1)
            q.ParamByName("NumAlp").SetAsString(platform::Trim(Reserva.NumAlp));
        else
            q.ParamByName("NumAlp").Clear(platform::FieldType::String);
        // The order decides when both flags are set: a MelhorIdade reservation on a connection
        // gets '5', not '9'. With neither flag the column is null.
        if (Reserva.MelhorIdade) q.ParamByName("Tipo").SetAsString("5");
        else if (Verdadeiro(Reserva.TipoHorarioConexao)) q.ParamByName("Tipo").SetAsString("9");
        else q.ParamByName("Tipo").Clear(platform::FieldType::String);
        q.ExecSQL();
    } catch (const std::exception& e) {
        // The failure is logged here because the caller's rollback leaves no ticket row to tell of
        // it. The error then goes on with added context to ConfirmarReserva's handling.
        ctx_.InserirLog("Não foi possível salvar a reserva: " + platform::MessageOf(e) +
                                    " Class: " + platform::ClassNameOf(e) + " Unit: uSMVendas");
        vendastransacao::RelancarComContexto(e, "não foi possível salvar a reserva:");
    }
    // Has to follow the insert directly and use the same connection: the last id belongs to the
    // connection, and another insert on it would replace the value.
    Reserva.MSGPA50_Id = ctx_.GetLastInsertId(Conexao);
    // Without an id there is nothing for the complement to refer to. VincularReservasSubstituidas
    // likewise does nothing when it is given 0.
    if (Reserva.MSGPA50_Id == 0) return;
    platform::Query q(Conexao);
    q.SetSQL("INSERT INTO DaROD.MSGPA50Complemento (MSGPA50_Id, Pessoa_Id, Passageiro_Id, PassageiroDataNascimento) "
             "VALUES (:Id, :Pessoa, :Passageiro, :Nascimento)");
    q.ParamByName("Id").SetAsInteger(Reserva.MSGPA50_Id);
    q.ParamByName("Pessoa").SetAsInteger(Reserva.Pessoa_Id);
    // A passenger id of 0 means none and is stored as null, while Pessoa_Id is written as it
    // comes, 0 included.
    if (Reserva.Passageiro_Id != 0) q.ParamByName("Passageiro").SetAsInteger(Reserva.Passageiro_Id);
    else q.ParamByName("Passageiro").Clear(platform::FieldType::Integer);
    // Both an unset and a zero birth date are stored as null, so neither turns into a real-looking
    // day.
    if (platform::DateOf(Reserva.PassageiroDataNascimento) != 0 && !Reserva.PassageiroDataNascimento.IsUnset())
        q.ParamByName("Nascimento").SetAsDate(platform::DateOf(Reserva.PassageiroDataNascimento));
    else
        q.ParamByName("Nascimento").Clear(platform::FieldType::Date);
    q.ExecSQL();
}

// Adds one to the operator's highest number in the fixed series 99999 of the company. It only
// computes the number and stores nothing, so the answer changes once a row carrying it has been
// saved.
int32_t TServicoReservas::GerarNumBilheteReserva(const std::string& Empresa, const std::string& Funcionario_CodigoSAT,
                                         int32_t Usuario_Id) {
    platform::Query q(gravacao_());
    // The number is stored as text, so it is cast to compare by value; as text "9" would rank
    // above "10".
    q.SetSQL("SELECT MAX(CAST(Bilhete AS UNSIGNED)) + 1 FROM DaRod.MSGPA50 WHERE Codigo = :Empresa "
             "AND Modelo = LPAD('RESERVA', 10, ' ') AND Serie = LPAD('99999', 5, ' ') AND Operador = :Operador");
    q.ParamByName("Empresa").SetAsString(Empresa);
    q.ParamByName("Operador").SetAsString(Funcionario_CodigoSAT);
    q.Open();
    // MAX over no rows still returns one row, holding null, so the null test is the one that
    // detects an operator's first reservation.
    if (!q.Eof() && !q.Fields(0).IsNull()) return q.Fields(0).AsInteger();
    // The first number is the user id followed by 01: user 42 starts at 4201.
    return platform::StrToInt(std::to_string(Usuario_Id) + "01");
}

// Finds a reservation by its form key in any state, cancelled ones included, and returns it with
// readable labels. The key may come unpadded, since it is brought to the stored widths here.
platform::Variant TServicoReservas::BuscarReserva(const std::string& Empresa_Codigo, const std::string& Modelo,
                                           const std::string& Serie, const std::string& Bilhete) {
    try {
        platform::Query q(gravacao_());
        // The left joins keep the reservation when a stop or the agency has no Seccionamento row;
        // its label is then null, as CONCAT with a null gives null. States other than 'N' and 'C'
        // are returned as their raw letter.
        q.SetSQL(
            "SELECT P.Id, P.Modelo, P.Serie, "
            "CONCAT(P.CodOrig, ' - ', Origem.Nome) AS Origem, CONCAT(P.CodDes, ' - ', Destino.Nome) AS Destino, "
            "CONCAT(P.CodEmb, ' - ', Embarque.Nome) AS Embarque, "
            "CONCAT(P.Desemb, ' - ', Desembarque.Nome) AS Desembarque, "
            "CONCAT(P.CodAgExt, ' - ', Agencia.Nome) AS Agencia, "
            "P.NomePass AS Passageiro_Nome, P.Fone AS Passageiro_Telefone, P.NumDoc AS Passageiro_Identidade, "
            "P.OrgExp AS Passageiro_OrgaoExpedidor, P.CodAgExt AS Agencia_Codigo, P.Poltrona, "
            "CASE P.SitBilh WHEN 'N' THEN 'Normal' WHEN 'C' THEN 'Cancelada' ELSE P.SitBilh END AS Situacao, "
            "P.CodLin AS Linha, P.Saida AS DataSaida, P.HorInic AS HoraSaida, "
            "IF(P.Sentido = '1', 'Ida', 'Volta') AS Sentido, P.Viagem AS DataExpira, P.HorPart AS HoraExpira "
            "FROM DaRod.MSGPA50 AS P "
            "LEFT JOIN Seccionamento AS Origem ON Origem.Codigo = P.CodOrig "
            "LEFT JOIN Seccionamento AS Destino ON Destino.Codigo = P.CodDes "
            "LEFT JOIN Seccionamento AS Embarque ON Embarque.Codigo = P.CodEmb "
            "LEFT JOIN Seccionamento AS Desembarque ON Desembarque.Codigo = P.Desemb "
            "LEFT JOIN Seccionamento AS Agencia ON Agencia.Codigo = P.CodAgExt "
            "WHERE P.Codigo = :Codigo AND P.Modelo = :Modelo AND P.Serie = :Serie AND P.Bilhete = :Bilhete "
            "ORDER BY P.Id LIMIT 1");
        q.ParamByName("Codigo").SetAsString(Empresa_Codigo);
        // Model and series are padded on the left to 10 and 5 places and the number is filled with
        // zeros to 10: "123" is searched as "0000000123".
        q.ParamByName("Modelo").SetAsString(PadLeft(Modelo, 10));
        q.ParamByName("Serie").SetAsString(PadLeft(Serie, 5));
        q.ParamByName("Bilhete").SetAsString(PadZeros(Bilhete, 10));
        return ctx_.ResultOleVariantMasterQuery(q);
    } catch (const std::exception& e) {
        throw platform::Exception("Erro ao buscar reserva: " + platform::MessageOf(e));
    }
}

// Returns a valid ticket together with its discounts, time limit and whether it was already
// remarked. Unlike BuscarReserva it compares the key exactly as given, so the caller must pass it
// in the padded form the row holds.
platform::Variant TServicoReservas::VerificarReservaVendaPassagem(const std::string& Empresa, const std::string& Modelo,
                                                           const std::string& Serie, const std::string& Bilhete) {
    const std::string tempo = ctx_.Parametros().AsString("TempoCancelarPassagem");
    int32_t minutos = 0;
    // The parameter is checked before the query, so a missing or non-numeric setting raises a
    // message naming it instead of yielding a wrong time limit.
    if (!platform::TryStrToInt(platform::Trim(tempo), minutos))
        throw platform::Exception("O parâmetro TempoCancelarPassagem deve ser um número inteiro de minutos (valor: " +
                                  tempo + ").");
    platform::Query q(gravacao_());
    // The limit is the complement's recording time, or the sale day and hour when there is none,
    // plus the minutes: 14:00 with 30 gives 14:30. Descontos is 0 when there are no items, and
    // Desconto_Id comes from the first item. The stops are joined strictly, so a ticket whose
    // boarding or landing place has no state (Uf_Id) is not returned at all.
    q.SetSQL(
        "SELECT P.Id, P.Codigo, P.Modelo, P.Serie, P.Bilhete, P.Empresa, P.CodLin, P.Linha, P.Sentido, P.Categ, "
        "P.Venda, P.Hora, P.Saida, P.HorInic, P.Viagem, P.HorPart, P.CodOrig, P.CodDes, P.CodEmb, P.Desemb, "
        "P.Poltrona, P.Tarifa, P.Seguro, P.TaxaEmb, P.Pedagio, P.Balsa, P.ExcBag, P.TipVenda, P.CodAgExt, "
        "P.TipoBilh, P.SitBilh, P.NomePass, P.NumDoc, P.Fone, P.Operador, P.CodOAg, P.OperConf, P.ModRmd, "
        "P.SerieRmd, P.NumRmd, P.TipLin, P.Class, P.TipoSI, P.NumReq, P.MotViag, "
        "IF(P.OrgExp = 'PASSAP', 'PASSAPORTE', P.OrgExp) AS OrgExp, "
        "COALESCE((SELECT SUM(D.ValorDesconto) FROM DaRod.DescontoItem AS D WHERE D.Empresa = P.Codigo "
        "  AND TRIM(D.Modelo) = TRIM(P.Modelo) AND TRIM(D.Serie) = TRIM(P.Serie) AND D.Bilhete = P.Bilhete), 0) "
        "  AS Descontos, "
        "(SELECT D.Desconto_Id FROM DaRod.DescontoItem AS D WHERE D.Empresa = P.Codigo "
        "  AND TRIM(D.Modelo) = TRIM(P.Modelo) AND TRIM(D.Serie) = TRIM(P.Serie) AND D.Bilhete = P.Bilhete "
        "  ORDER BY D.Id LIMIT 1) AS Desconto_Id, "
        "COALESCE(C.DataHoraGravacao, TIMESTAMP(P.Venda, P.Hora)) + INTERVAL :Minutos MINUTE "
        "  AS DataHoraEmissaoLimite, "
        "EXISTS (SELECT 1 FROM VendaRemarcacao AS R WHERE R.Msgpa50_Id = P.Id) AS JaRemarcada, "
        "LocEmbarque.Uf_Id AS UFEmbarque_Id, LocDesembarque.Uf_Id AS UFDesembarque_Id, "
        "C.IntermediacaoValor, C.TaxaServicoValor "
        "FROM DaRod.MSGPA50 AS P "
        "JOIN Seccionamento AS Embarque ON Embarque.Codigo = P.CodEmb "
        "JOIN Localidade AS LocEmbarque ON LocEmbarque.Id = Embarque.Localidade_Id AND LocEmbarque.Uf_Id IS NOT NULL "
        "JOIN Seccionamento AS Desembarque ON Desembarque.Codigo = P.Desemb "
        "JOIN Localidade AS LocDesembarque ON LocDesembarque.Id = Desembarque.Localidade_Id "
        "  AND LocDesembarque.Uf_Id IS NOT NULL "
        "LEFT JOIN DaROD.MSGPA50Complemento AS C ON C.MSGPA50_Id = P.Id "
        "WHERE P.SitBilh = 'N' AND P.Codigo = :Codigo AND P.Modelo = :Modelo AND P.Serie = :Serie "
        "AND P.Bilhete = :Bilhete");
    q.ParamByName("Minutos").SetAsInteger(minutos);
    q.ParamByName("Codigo").SetAsString(Empresa);
    q.ParamByName("Modelo").SetAsString(Modelo);
    q.ParamByName("Serie").SetAsString(Serie);
    q.ParamByName("Bilhete").SetAsString(Bilhete);
    return ctx_.ResultOleVariantMasterQuery(q);
}

// Answers true only when the ticket is linked through AlpPassagemReserva to an Alp of type
// "Internet". An unknown ticket and one of another type both give false.
bool TServicoReservas::VerificarReservaAlpWeb(const std::string& Empresa_Codigo, const std::string& Modelo,
                                       const std::string& Serie, const std::string& Bilhete) {
    platform::Query q(leitura_());
    // The key is padded inside the query, so company "7" is searched as "00007". LPAD also
    // shortens a text longer than its width.
    q.SetSQL("SELECT 1 AS ReservaWEB FROM DaRod.MSGPA50 AS P "
             "JOIN AlpPassagemReserva AS R ON R.MSGPA50_Id = P.Id "
             "JOIN AlpPassagem AS AP ON AP.Id = R.AlpPassagem_Id "
             "JOIN Alp ON Alp.Id = AP.ALP_Id AND Alp.Tipo = 'Internet' "
             "WHERE P.Codigo = LPAD(:Codigo, 5, '0') AND P.Modelo = LPAD(:Modelo, 10, ' ') "
             "AND P.Serie = LPAD(:Serie, 5, ' ') AND P.Bilhete = LPAD(:Bilhete, 10, '0') LIMIT 1");
    q.ParamByName("Codigo").SetAsString(Empresa_Codigo);
    q.ParamByName("Modelo").SetAsString(Modelo);
    q.ParamByName("Serie").SetAsString(Serie);
    q.ParamByName("Bilhete").SetAsString(Bilhete);
    q.Open();
    return !q.Eof() && q.FieldByName("ReservaWEB").AsInteger() == 1;
}

// Composes a readable account of a confirmed reservation and writes it to the system log. It
// leaves the reservation itself untouched.
void TServicoReservas::GravarReservarHistorico(TDateTime pDataHoraExpiracao, TDateTime pDataHoraSaida,
                                        const std::string& pSeccionamentoCodigo,
                                        const std::string& pSeccionamentoNome, const std::string& pUsuarioCodSAT,
                                        const std::string& pUsuarioNome, const std::string& pLinha, int32_t) {
    // Both identity checks come first, so no line is written in the name of another agency or
    // agent.
    VerificarPrincipalSeccionamentoCodigo(pSeccionamentoCodigo);
    VerificarPrincipalCodigoSAT(pUsuarioCodSAT);
    platform::Query q(leitura_());
    q.SetSQL("SELECT Usuarios.IdUser FROM Usuarios JOIN PessoaFuncionario "
             "ON PessoaFuncionario.Pessoa_Id = Usuarios.Pessoa_Id_Funcionario "
             "WHERE PessoaFuncionario.CodigoSAT = :CodigoSAT ORDER BY Usuarios.IdUser LIMIT 1");
    q.ParamByName("CodigoSAT").SetAsString(pUsuarioCodSAT);
    q.Open();
    // The log entry needs a user id. When no user belongs to the operator code, the method returns
    // quietly without a line, and the caller gets no error.
    if (q.Eof()) return;
    const int32_t usuario = q.Fields(0).AsInteger();
    // The time of the entry comes from the database, which the text marks as server time. In the
    // format "hh:nn" the letters nn stand for minutes.
    const std::string texto =
        "Operação.....: Confirmação de reserva (VRK XE)\r\n"
        "Servidor DS..: " + std::to_string(ctx_.ServidorDS()) + "\r\n"
        "Seccionamento: " + pSeccionamentoCodigo + " - " + pSeccionamentoNome + "\r\n"
        "Usuário......: " + pUsuarioCodSAT + " - " + pUsuarioNome + "\r\n"
        "Data e hora..: " + platform::DateTimeToStr(apoio_.Reserva().DataHoraBanco()) + " ( Servidor ) \r\n"
        "Linha........: " + pLinha + "\r\n"
        "Descrição....: " + apoio_.Principal->Linha_Descricao(pLinha) + "\r\n"
        "Data saída...: " + platform::DateToStr(pDataHoraSaida) + "\r\n"
        "Hora saída...: " + platform::FormatDateTime("hh:nn", pDataHoraSaida) + "\r\n"
        "Data expirar.: " + platform::DateToStr(pDataHoraExpiracao) + "\r\n"
        "Hora expirar.: " + platform::FormatDateTime("hh:nn", pDataHoraExpiracao);
    ctx_.LogBanco("VRK", "Confirmação de reserva (VRK XE)", texto, "", 0, usuario);
}

// Prepares a seat for a ticket the caller will record: it writes no ticket row, draws no number
// and adds no replacement links. It has neither transaction nor retry of its own, so the caller's
// transaction must span this call and the recording for the guard to protect both.
void TServicoReservas::ConfirmarPassagem(TDetalhePassagem& Passagem, platform::Connection* Conexao) {
    GuardarPoltrona(Conexao, Passagem.CodLin, Passagem.Sentido, Passagem.Saida, Passagem.HorInic,
                    platform::StrToIntDef(platform::Trim(Passagem.Poltrona), 0));
    // Here the seat lock is released before the checks, whereas ConfirmarReserva releases it at
    // the very end.
    apoio_.Poltronas().LiberarSemaforoPoltrona(Passagem, Conexao);
    apoio_.Poltronas().VerificarHorarioPassagem(Passagem, Conexao, 0);
    apoio_.Poltronas().VerificarPoltronaReserva(Passagem, Conexao);
    // The replacement comes after the seat check, the reverse of ConfirmarReserva, so the check
    // still sees the older reservations as they were. A refusal above leaves them untouched.
    apoio_.Reserva().SubstituirReserva(Passagem, Conexao);
}
