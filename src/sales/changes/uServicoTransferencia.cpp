// TServicoTransferencia (see uServicoTransferencia.h).
#include "sales/changes/uServicoTransferencia.h"

#include <cmath>
#include <cstdlib>
#include <exception>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "base/KaUtils.h"
#include "base/uClassHistoricoPassagem.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "base/uTipo_Tarifa.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "host/uSMPrincipal.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "pricing/uServicosPrecificacao.h"
#include "host/uDonoVenda.h"
#include "sales/recording/uConsultasVenda.h"
#include "sales/recording/uGravacaoVenda.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasConexoes.h"
#include "sales/uVendasGanchos.h"
#include "sales/uVendasTransacao.h"
#include "schedules/KaDonoSemaforo.h"
#include "schedules/KaGuardaPoltrona.h"
#include "schedules/KaVerificaPoltrona.h"
#include "schedules/checks/uServicoVerificacaoHorario.h"
#include "schedules/uSMHorarios.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

namespace {

const char* const kCrLf = "\r\n";
// The four placeholders are filled in the order company, model, series, ticket number.
// NaoEncontrada must pass its values in that same order, since they are all strings and a swap
// would go unnoticed.
const char* const kNaoEncontrada =
    "Passagem não encontrada ou indisponível no sistema.\rEmpresa: %s\rModelo: %s\rSérie: %s\rBilhete: %s";

// A NULL column reads as an empty string, so callers cannot tell NULL from empty.
std::string Texto(platform::DataSet& d, const char* campo) {
    const auto& f = d.FieldByName(campo);
    return f.IsNull() ? std::string() : f.AsString();
}
// The value goes through its text, so a numeric column and a padded text column both work: "0012 "
// gives 12. NULL and text that is not a number give 0, which callers treat as "none".
int32_t Inteiro(platform::DataSet& d, const char* campo) {
    const auto& f = d.FieldByName(campo);
    if (f.IsNull()) return 0;
    return platform::StrToIntDef(platform::Trim(f.AsString()), 0);
}
// NULL becomes a default-constructed date instead of an error.
platform::TDateTime DataHora(platform::DataSet& d, const char* campo) {
    const auto& f = d.FieldByName(campo);
    return f.IsNull() ? platform::TDateTime() : f.AsDateTime();
}
// Membership test that ignores case; an empty list gives false.
bool Em(const std::string& v, std::initializer_list<const char*> lista) {
    for (const char* x : lista)
        if (platform::SameText(v, x)) return true;
    return false;
}

// Marked noreturn because callers go on to dereference the ticket pointer right after the test
// that calls it.
[[noreturn]] void NaoEncontrada(const std::string& empresa, const std::string& modelo, const std::string& serie,
                                const std::string& bilhete) {
    throw platform::Exception(platform::Format(kNaoEncontrada, {platform::Variant(empresa), platform::Variant(modelo),
                                                                platform::Variant(serie), platform::Variant(bilhete)}));
}

// The trip the ticket leaves, kept for the history block.
struct TTrechoAnterior {
    // Filled from the ticket before copiarTrecho overwrites it. Sentido holds the word "Ida" or
    // "Volta" here, not the ticket's own "1" or "2" code.
    std::string Linha, Embarque, Destino, Sentido, Poltrona;
    platform::TDateTime Data, Hora;
};

}  // namespace

// Decides whether the move must respect the least fare of the new departure. Exemptions by ticket
// type and form model come first, then the state and category rule. The ticket must still carry
// its old category in p.Categ while Linha carries the new one, so the call has to come before the
// trip is copied onto the ticket.
bool TServicoTransferencia::ExigeTarifaMinima(const TMSGPA50& p, platform::DataSet& Linha) {
    const bool tarifaZero = p.Tarifa == platform::Currency();
    // Types 10 and 11 are exempt just when nothing was paid: a type 10 ticket with a fare of 50.00
    // goes on to the tests below.
    if ((p.TipoBilh == "10" && tarifaZero) || (p.TipoBilh == "11" && tarifaZero)) return false;
    // These types are exempt whatever their fare.
    if (Em(p.TipoBilh, {"02", "05", "06", "08", "09", "13", "14"})) return false;
    const std::string modelo = platform::Trim(p.Modelo);
    if (platform::SameText(modelo, "CONEXAO")) return false;
    // The parameter is split on commas and then on spaces, so "A, B C" yields A, B and C. Empty
    // pieces are skipped, otherwise a ticket without a model would match them. The comparison is
    // case-sensitive.
    for (const std::string& parte : platform::SplitString(ctx_.Parametros().AsString("ModeloPassagemCortesia"), ","))
        for (const std::string& item : platform::SplitString(parte, " "))
            if (!item.empty() && item == modelo) return false;
    // A stretch that is not within one state is held to the minimum whatever the two categories
    // are.
    if (!servicos_.Reserva.TrechoEstadual(Texto(Linha, "Embarque_Codigo"), Texto(Linha, "Desembarque_Codigo")))
        return true;
    // Within one state only a move into a dearer category is held to the minimum.
    const std::string para = Texto(Linha, "Categoria_Codigo");
    // From "02" to "03" and from "07" to "03" give true; from "03" to "07", or staying in "07",
    // gives false.
    return (Em(p.Categ, {"01", "02", "05", "06"}) && Em(para, {"07", "03"})) ||
           (Em(p.Categ, {"07"}) && Em(para, {"03"}));
}

// Prices the new departure, works out the lowest fare its discounts permit and compares that with
// what the ticket paid less the discounts already applied to it. It writes nothing itself and
// reports a refusal by exception; returning means the fare is high enough.
void TServicoTransferencia::VerificarTarifaMinima(const TMSGPA50& p, platform::DataSet& Linha,
                                                  const TModoMudanca& Modo) {
    // Chooses the date the fare is looked up for. Without a travel date it is the sale date; with
    // one, the travel date is used if VendaPorDataViagemVigencia accepts it, and the sale date
    // otherwise.
    const platform::TDateTime dataOperacao =
        Modo.DataViagem.Value == 0                                            ? Modo.DataVenda
        : servicos_.Verificacoes.VendaPorDataViagemVigencia(Modo.DataViagem) ? Modo.DataViagem
                                                                              : Modo.DataVenda;
    const std::string categoria = Texto(Linha, "Categoria_Codigo");
    // The vehicle type comes from the category of the new departure, not from the ticket's old
    // one, and serves both the fare and the discount search.
    const int32_t tipoVeiculo = TEventoLinha(gravacao_).TipoVeiculo_Id(categoria);
    TTarifaClass pedido;
    pedido.FLinha = Texto(Linha, "Linha_Codigo");
    pedido.FOrigem = Texto(Linha, "Origem_Codigo");
    pedido.FDestino = Texto(Linha, "Destino_Codigo");
    pedido.FEmbarque = Texto(Linha, "Embarque_Codigo");
    pedido.FDesembarque = Texto(Linha, "Desembarque_Codigo");
    pedido.FCategoria = categoria;
    pedido.FTipoVeiculo = tipoVeiculo;
    pedido.FDataOperacao = dataOperacao;
    pedido.FBuscarLinhaEstadual = true;
    std::unique_ptr<TTarifaClass> tarifa;
    // The look-up can fail by returning false or by leaving no fare object. The message is taken
    // from the fare object when there is one and from the request otherwise, so the pointer is
    // tested again here.
    if (!TTarifaCalculo(gravacao_).BuscarTarifa(pedido, tarifa) || !tarifa)
        throw platform::Exception(tarifa ? tarifa->FMsgErro : pedido.FMsgErro);
    // A fare of 100.00 with an FDescontoRecurso of 10.00 gives a base of 90.00; both the discount
    // search and the minimum start from this reduced value.
    const double base = tarifa->FTarifa.ToDouble() - tarifa->FDescontoRecurso.ToDouble();

    const platform::TDateTime saida = DataHora(Linha, "DataHoraSaida");
    TDescontoBusca busca;
    // Both kinds are requested because the minimum below is computed from Efetivo and Limite
    // together.
    busca.Tipos = "dtEfetivo,dtLimite";
    busca.DataViagem = Modo.DataViagem;
    // This receives the date chosen for the fare, which may be the travel date, so fare and
    // discounts are looked up for the same day.
    busca.DataVenda = dataOperacao;
    busca.Linha_Codigo = pedido.FLinha;
    // Date and time both receive the full departure timestamp.
    busca.DataSaida = saida;
    busca.HoraSaida = saida;
    busca.Horario_Sentido = Texto(Linha, "Sentido");
    busca.Origem_Codigo = pedido.FOrigem;
    busca.Destino_Codigo = pedido.FDestino;
    busca.Embarque_Codigo = pedido.FEmbarque;
    busca.Desembarque_Codigo = pedido.FDesembarque;
    // The agency is the one recorded on the ticket, while the employee on the next line is the one
    // of the current session.
    busca.Agencia_Codigo = p.CodAgExt;
    busca.Funcionario_Id = sessao_.Funcionario_Id;
    busca.TipoVeiculo_Id = tipoVeiculo;
    busca.Poltrona = Inteiro(Linha, "Poltrona");
    busca.Tarifa = platform::Currency::FromDouble(base);
    busca.Bilhete.Empresa = Texto(Linha, "Bilhete_Empresa");
    busca.Bilhete.Modelo = Texto(Linha, "Bilhete_Modelo");
    busca.Bilhete.Serie = Texto(Linha, "Bilhete_Serie");
    busca.Bilhete.Numero = Inteiro(Linha, "Bilhete_Numero");
    TDescontoRegra(gravacao_).Buscar(busca);

    const double minimo = TGravacaoVenda::TarifaMinimaPermitida(
        base, busca.Efetivo.ValorTarifa.ToDouble(), busca.Efetivo.Percentagem.ToDouble(), busca.Autorizado.ToDouble(),
        busca.Limite.Percentagem.ToDouble(), Modo.TipoBilheteParcial);
    // Rounds the discounts to four decimals: 12.34567 becomes 123456.7, then 123457, then 12.3457.
    // The ticket number is passed padded to ten digits, so 123 is looked up as "0000000123".
    const double aplicados =
        std::round(servicos_.Passagem.TotalDescontoAplicadoPassagem(busca.Bilhete.Empresa, busca.Bilhete.Modelo,
                                                         busca.Bilhete.Serie, PadZerosInt(busca.Bilhete.Numero, 10)) *
                   10000) /
        10000;
    // The tiny margin keeps floating-point noise from refusing an exact match. With a minimum of
    // 80.00, a fare of 90.00 and discounts of 10.00 the ticket passes; with a minimum of 80.01 it
    // is refused.
    if (minimo > p.Tarifa.ToDouble() - aplicados + 1e-9)
        throw platform::Exception(
            platform::Format("A tarifa da passagem %d está menor que o mínimo permitido para este horário.",
                             {platform::Variant(int64_t(busca.Bilhete.Numero))}));
}

// Moves one ticket to the trip described by the row. The checks run first, on the ticket as it
// stood; then the trip is copied onto it, it is saved with a history block, and the linked ticket
// follows. It relies on the transaction opened by Mover, because the row lock and the seat guard
// must hold until the ticket is written.
void TServicoTransferencia::MoverLinha(platform::DataSet& Linha, const TModoMudanca& Modo) {
    const std::string linha = Texto(Linha, "Linha_Codigo"), sentido = Texto(Linha, "Sentido");
    const std::string embarque = Texto(Linha, "Embarque_Codigo"), desembarque = Texto(Linha, "Desembarque_Codigo");
    const std::string origem = Texto(Linha, "Origem_Codigo"), destino = Texto(Linha, "Destino_Codigo");
    const std::string categoria = Texto(Linha, "Categoria_Codigo");
    // The two moments are not interchangeable: saida identifies the departure for the schedule,
    // hold and seat checks and fills Saida and HorInic, while viagem just fills Viagem and
    // HorPart.
    const platform::TDateTime saida = DataHora(Linha, "DataHoraSaida"), viagem = DataHora(Linha, "DataHoraViagem");
    const int32_t poltrona = Inteiro(Linha, "Poltrona");
    const int32_t numero = Inteiro(Linha, "Bilhete_Numero");
    const std::string bilhete = PadZerosInt(numero, 10);

    // Verificar answers with the reason for refusal as text, and an empty text means the departure
    // is accepted. A blocked departure may be used when rebooking but not when transferring.
    const std::string horario = TServicoVerificacaoHorario(gravacao_, ctx_.Parametros())
                                    .Verificar({.Linha = linha, .Origem = origem, .Destino = destino,
                                                .Embarque = embarque, .Desembarque = desembarque, .Sentido = sentido,
                                                .Categoria = categoria, .Base = hvDataSaida, .DataHoraSaida = saida,
                                                .DataAtual = platform::Now(), .Poltrona = poltrona,
                                                .PodeMarcarHorarioBloqueado = Modo.Remarcacao});
    if (!horario.empty()) throw platform::Exception(horario);

    // The ticket comes first: the seat check is made for this row's own ticket.
    const std::string empresaBusca = Modo.Remarcacao ? Texto(Linha, "Empresa_Codigo") : Texto(Linha, "Bilhete_Empresa");
    // Rebooking searches with the row's Empresa_Codigo and transferring with its Bilhete_Empresa.
    // The read uses the write connection so that it belongs to the same transaction as the save.
    std::unique_ptr<TMSGPA50> p = servicos_.Passagem.CarregarPassagemConfirmacao(
        empresaBusca, Texto(Linha, "Bilhete_Modelo"), Texto(Linha, "Bilhete_Serie"), bilhete, &gravacao_);
    if (!p || p->Id == 0)
        NaoEncontrada(Texto(Linha, "Bilhete_Empresa"), Texto(Linha, "Bilhete_Modelo"), Texto(Linha, "Bilhete_Serie"),
                      bilhete);
    // The ticket moved is the operator's and still in force: locked, it is refused when it
    // was cancelled or refunded, whose seat is no longer theirs to move.
    {
        platform::Query t(&gravacao_);
        // The lock lasts until the transaction ends, so a cancellation running at the same time
        // has to wait. A NULL situation is read as empty and counts as still in force.
        t.SetSQL("SELECT TRIM(IFNULL(SitBilh, '')) FROM DaROD.MSGPA50 WHERE Id = :Id FOR UPDATE");
        t.ParamByName("Id").SetAsInteger(p->Id);
        t.Open();
        // Marks the State rule declared in Publish as checked for this operation.
        platform::escritas::Verificado(platform::rpc::rule::State);
        const std::string situacao = t.IsEmpty() ? std::string() : t.Fields(0).AsString();
        if (platform::SameText(situacao, "C") || platform::SameText(situacao, "D"))
            throw platform::Exception("Passagem cancelada ou devolvida.");
        // Ownership is checked after the lock is taken and before the hold or the ticket is
        // touched.
        VerificarPassagemDoPrincipal(gravacao_, p->Id);
    }

    // The row names its hold by id: only a hold of this seat of this departure taken at the
    // caller's agency, by the caller's terminal when it records one, is the caller's.
    // Another one is neither skipped by the seat check nor released.
    int32_t semaforo = 0;
    {
        // When no hold matches, semaforo stays 0: the seat check is then given no hold to
        // disregard and liberarSemaforo does nothing.
        platform::Query h(&gravacao_);
        h.SetSQL("SELECT Id FROM DaRod.MSGPA90 WHERE Id = :Id AND Linha = :Linha AND DataSaida = :DataSaida "
                 "AND HoraSaida = :HoraSaida AND Poltrona = :Poltrona AND Agencia = :Agencia AND (:Terminal = 0 OR "
                 "Terminal_Id IS NULL OR Terminal_Id = :Terminal)");
        // A row without a hold gives 0 here. The terminal condition is lenient in two cases: a
        // current terminal of 0 switches it off, and a hold that records no terminal matches any
        // terminal.
        h.ParamByName("Id").SetAsInteger(Inteiro(Linha, "Semaforo_Id"));
        h.ParamByName("Linha").SetAsString(linha);
        h.ParamByName("DataSaida").SetAsString(platform::FormatDateTime("yyyy-mm-dd", saida));
        h.ParamByName("HoraSaida").SetAsString(platform::FormatDateTime("hh:nn:ss", saida));
        h.ParamByName("Poltrona").SetAsInteger(poltrona);
        h.ParamByName("Agencia").SetAsString(sessao_.Seccionamento_Codigo);
        h.ParamByName("Terminal").SetAsInteger(TerminalDoSemaforo());
        h.Open();
        if (!h.IsEmpty()) semaforo = h.FieldByName("Id").AsInteger();
    }
    // The moment of release depends on the operation: rebooking calls this before saving,
    // transferring after the ticket is written, so the hold covers the seat until then.
    auto liberarSemaforo = [&] {
        if (semaforo == 0) return;
        platform::Query d(&gravacao_);
        d.SetSQL("DELETE FROM DaRod.MSGPA90 WHERE Id = :Id");
        d.ParamByName("Id").SetAsInteger(semaforo);
        d.ExecSQL();
    };

    // Rebooking skips the seat guard, the seat check and the insurance check that a transfer goes
    // through. Its hold is dropped at once, in the same transaction as the refusal that may
    // follow.
    if (Modo.Remarcacao) {
        liberarSemaforo();
        if (p->TipoBilh == "13")
            throw platform::Exception(
                platform::Format("A passagem %d não pode ser confirmada porque é de excesso de bagagem.",
                                 {platform::Variant(int64_t(numero))}));
    } else {
        // The order is guard the seat, check it, then write the ticket, all on one connection.
        // Checking before guarding would leave a gap in which another terminal could take the
        // seat.
        GuardarPoltrona(&gravacao_, linha, sentido, platform::DateOf(saida), platform::TimeOf(saida), poltrona);
        TKaVerificaPoltrona v;
        v.Connection = &gravacao_;
        v.Agencia = sessao_.Seccionamento_Codigo;
        v.Agente = sessao_.Funcionario_CodigoSAT;
        v.PodeSobreporReserva = false;
        v.Linha = linha;
        v.DataSaida = platform::DateOf(saida);
        v.HoraSaida = platform::TimeOf(saida);
        v.Sentido = sentido;
        v.Embarque = embarque;
        v.Desembarque = desembarque;
        v.Poltrona = poltrona;
        // The caller's own hold and the ticket being moved are named so that they do not count as
        // occupying the seat. Otherwise a ticket keeping its seat while changing its stretch would
        // collide with itself.
        v.Semaforo_Id = semaforo;
        v.Passagem_Id = p->Id;
        v.Verificar();

        platform::Query s(&gravacao_);
        // A link of type 11 with this ticket as principal stands for travel insurance. One such
        // row is enough to refuse the transfer, hence the LIMIT 1.
        s.SetSQL("SELECT Id FROM PassagemVinculo WHERE Passagem_Id_Principal = :Id AND Tipo = '11' LIMIT 1");
        s.ParamByName("Id").SetAsInteger(p->Id);
        s.Open();
        if (!s.IsEmpty())
            throw platform::Exception(
                "Não é possível transferir a passagem!\r\nExiste um seguro viagem configurado para a passagem, use a "
                "devolução ou substituição de passagem.");
    }

    // This snapshot must be taken before copiarTrecho runs on *p, or the DE part of the history
    // would show the new trip.
    TTrechoAnterior de;
    de.Linha = p->CodLin;
    de.Embarque = p->CodEmb;
    de.Destino = p->CodDes;
    de.Data = platform::DateOf(p->Saida);
    de.Hora = platform::TimeOf(p->HorInic);
    // Any code other than "1" reads as "Volta"; copiarTrecho does the reverse translation.
    de.Sentido = p->Sentido == "1" ? "Ida" : "Volta";
    de.Poltrona = p->Poltrona;

    // Has to run while *p still holds the old category and Linha the new one. MarcarTarifaMaior
    // skips it, and the transfer entry point has already checked the permission for that flag.
    if (!Modo.Remarcacao && !Modo.MarcarTarifaMaior && ExigeTarifaMinima(*p, Linha))
        VerificarTarifaMinima(*p, Linha, Modo);

    // Seat 7 is stored and printed as "07".
    const std::string poltronaTexto = PadZerosInt(poltrona, 2);
    // Shared by the ticket and its linked ticket so that both end on the same trip and seat.
    // Passenger data is left out because the linked ticket keeps its own.
    auto copiarTrecho = [&](TMSGPA50& m) {
        m.Empresa = Texto(Linha, "Empresa_Codigo");
        m.CodLin = m.Linha = linha;
        m.Sentido = platform::SameText(sentido, "Ida") ? "1" : "2";
        m.Categ = categoria;
        m.Saida = m.HorInic = saida;
        m.Viagem = m.HorPart = viagem;
        m.CodOrig = origem;
        m.CodDes = destino;
        m.CodEmb = embarque;
        m.Desemb = desembarque;
        m.Poltrona = poltronaTexto;
        m.OpConfir = sessao_.Funcionario_CodigoSAT;
    };
    copiarTrecho(*p);
    // Passenger details are replaced with those of the row even when they are empty there, so a
    // blank column clears the value on the ticket.
    p->NomePass = Texto(Linha, "Passageiro_Nome");
    p->NumDoc = Texto(Linha, "Passageiro_Identidade");
    p->OrgExp = Texto(Linha, "Passageiro_OrgaoExpedidor");
    p->Fone = Texto(Linha, "Passageiro_Telefone");

    auto descricao = [&](const std::string& l) { return companheiros_.Principal.Linha_Descricao(l); };
    // The DE part is built from the snapshot and the PARA part from the row's values. The linked
    // ticket is saved with this same text.
    std::string t = std::string("  DE") + kCrLf;
    t += "Linha........: " + de.Linha + " - " + descricao(de.Linha) + kCrLf;
    t += "Sentido......: " + de.Sentido + "     Poltrona.....: " + de.Poltrona + kCrLf;
    t += "Saída em.....: " + platform::DateToStr(de.Data) + " às " + platform::TimeToStr(de.Hora) + kCrLf;
    t += "Embarque.....: " + de.Embarque + kCrLf;
    t += "Desembarque..: " + de.Destino + kCrLf;
    t += std::string("  PARA") + kCrLf;
    t += "Linha........: " + linha + " - " + descricao(linha) + kCrLf;
    t += "Sentido......: " + sentido + "     Poltrona.....: " + poltronaTexto + kCrLf;
    t += "Saída em.....: " + platform::DateToStr(saida) + " às " + platform::FormatDateTime("hh:nn", saida) + kCrLf;
    t += "Embarque.....: " + embarque + kCrLf;
    t += "Desembarque..: " + desembarque;
    THistoricoPassagem h;
    h.Operacao = Modo.Remarcacao ? "Remarcação de passagem" : "Transferência";
    h.Autorizacao = Modo.Autorizacao;
    h.Seccionamento_Codigo = sessao_.Seccionamento_Codigo;
    h.Seccionamento_Nome = sessao_.Seccionamento_Nome;
    h.Usuario_CodigoSAT = sessao_.Funcionario_CodigoSAT;
    h.Usuario_Nome = sessao_.Funcionario_NomeUsual;
    h.Texto = t;

    int32_t gravada = 0;
    // Ticket and history go out on the write connection, so they stand or fall with the rest of
    // the transaction.
    servicos_.Passagem.GravarMSGP50(*p, h, gravada, &gravacao_);

    if (!Modo.Remarcacao) {
        liberarSemaforo();
        // Only the first three characters of the trimmed model count, in any case, so "BPE" and
        // "bpe1" both match. A model shorter than three characters simply does not match.
        if (platform::SameText(platform::Trim(p->Modelo).substr(0, 3), "BPE")) {
            // The event hook may not be installed on a server. In that case the exception abandons
            // the transfer, so a BP-e is not moved without its seat-change event being requested.
            const auto alterar = vendasganchos::EventosBPe().AlterarPoltrona;
            if (!alterar) throw platform::Exception("Envio de eventos BP-e indisponível neste servidor.");
            alterar(sessao_, p->Id, poltrona);
        }
    }

    // The linked ticket follows to the new trip. If its id no longer exists the method ends
    // quietly with the main ticket moved; if the row exists but cannot be loaded, the whole
    // operation fails.
    if (p->PassagemVinculada_Id > 0) {
        platform::Query c(&gravacao_);
        c.SetSQL("SELECT Id, Empresa, Codigo, Modelo, Serie, Bilhete FROM DaRod.MSGPA50 WHERE Id = :Id");
        c.ParamByName("Id").SetAsInteger(p->PassagemVinculada_Id);
        c.Open();
        if (c.IsEmpty()) return;
        const std::string cc = Texto(c, "Codigo"), cm = Texto(c, "Modelo"), cs = Texto(c, "Serie");
        // The number is trimmed and padded to ten digits, the form in which tickets are loaded
        // here: " 123 " becomes "0000000123".
        const std::string cb = PadZeros(platform::Trim(Texto(c, "Bilhete")), 10);
        c.Close();
        std::unique_ptr<TMSGPA50> companheira =
            servicos_.Passagem.CarregarPassagemConfirmacao(cc, cm, cs, cb, &gravacao_);
        if (!companheira || companheira->Id == 0) NaoEncontrada(cc, cm, cs, cb);
        copiarTrecho(*companheira);
        THistoricoPassagem hc = h;
        servicos_.Passagem.GravarMSGP50(*companheira, hc, gravada, &gravacao_);
    }
}

// Decodes the packet and moves its rows inside one transaction, so a refused row stops the whole
// batch. An empty packet moves nothing.
void TServicoTransferencia::Mover(const platform::Variant& Passagem, const TModoMudanca& Modo) {
    platform::MemTable linhas;
    platform::DataPacket::FromVariant(Passagem)->LoadIntoMemTable(linhas);
    vendastransacao::EmTransacaoLeituraConfirmada(
        gravacao_, Modo.Remarcacao ? "Remarcar passagem" : "Transferir passagem", [&](platform::Connection&) {
            // The rewind to the first row is inside the callback, so a repeated run after a lock
            // conflict starts from the beginning and not from where the last one stopped.
            for (linhas.First(); !linhas.Eof(); linhas.Next()) MoverLinha(linhas, Modo);
        });
}

// Gathers the tickets linked to the given one, orders them by id and looks for a ticket followed
// by a substitution sold within the allowed number of minutes. It returns true at the first such
// pair.
bool TServicoTransferencia::ExisteRemarcacao(int32_t Passagem_Id) {
    std::vector<int32_t> ids;
    try {
        platform::MemTable vinculos;
        platform::DataPacket::FromVariant(servicos_.Consultas.VinculosPassagem(Passagem_Id))
            ->LoadIntoMemTable(vinculos);
        for (vinculos.First(); !vinculos.Eof(); vinculos.Next())
            ids.push_back(vinculos.FieldByName("Passagem_Id").AsInteger());
    } catch (const std::exception& e) {
        // Failures of the link look-up get this prefix; errors of the queries further down leave
        // the method unchanged.
        vendastransacao::RelancarComContexto(e, "Erro ao buscar vínculos: ");
    }
    // An empty IN list would be invalid SQL, so the method answers before building it.
    if (ids.empty()) return false;
    platform::Connection* leitura = ctx_.ConexaoMysqlLeitura();
    std::string lista;
    // Three ids give ":Id0, :Id1, :Id2". Just the generated names enter the SQL text; the values
    // are bound below under the same names.
    for (size_t i = 0; i < ids.size(); ++i) lista += (i ? ", :Id" : ":Id") + std::to_string(i);
    platform::Query q(leitura);
    // eSubstituicao is 1 when the ticket is the linked side of a type 3 link. The travel date is
    // accepted as year-month-day or day/month/year, and a missing time counts as midnight. The
    // ordering by id matters because the loop below compares neighbouring rows.
    q.SetSQL("SELECT  Passagem.Id,  Passagem.Codigo,  Passagem.Modelo,  Passagem.Serie,  Passagem.Bilhete,  "
             "Passagem.Viagem,  Passagem.HorPart,  Passagem.Venda,  Passagem.Hora,  EXISTS(    SELECT Id FROM "
             "PassagemVinculo    WHERE Passagem_Id_Vinculada = Passagem.Id      AND Tipo = 3) eSubstituicao,  0 as "
             "eRemarcao, TIMESTAMP(COALESCE(STR_TO_DATE(Passagem.Viagem, '%Y-%m-%d'), STR_TO_DATE(Passagem.Viagem, "
             "'%d/%m/%Y')), IFNULL(Passagem.HorPart, '00:00:00')) AS Partida, TIMESTAMP(Passagem.Venda, "
             "IFNULL(Passagem.Hora, '00:00:00')) AS MomentoVenda FROM DaROD.MSGPA50 Passagem WHERE Passagem.Id IN (" + lista + ") ORDER BY Passagem.Id");
    for (size_t i = 0; i < ids.size(); ++i) q.ParamByName("Id" + std::to_string(i)).SetAsInteger(ids[i]);
    q.Open();
    if (q.IsEmpty()) return false;

    platform::Query p(leitura);
    p.SetSQL("SELECT Valor FROM Parametro WHERE Nome = 'MaxAntRemarcarPassagem'");
    p.Open();
    // Without the parameter row there is no limit to compare with and the answer is false. A value
    // that is not a number becomes a limit of 0 minutes instead.
    if (p.IsEmpty()) return false;
    const int64_t limite = platform::StrToIntDef(platform::Trim(p.FieldByName("Valor").AsString()), 0);

    // The rows are copied out of the query because the search needs the current row and the next
    // one at the same time.
    struct TLinha {
        bool SemViagem;
        platform::TDateTime Partida, Venda;
        bool Substituicao;
    };
    auto momento = [&](const char* campo) {
        const auto& f = q.FieldByName(campo);
        return f.IsNull() ? platform::TDateTime() : f.AsDateTime();
    };
    std::vector<TLinha> linhas;
    for (; !q.Eof(); q.Next())
        linhas.push_back({q.FieldByName("Viagem").IsNull(), momento("Partida"), momento("MomentoVenda"),
                          q.FieldByName("eSubstituicao").AsInteger() == 1});
    for (size_t i = 0; i < linhas.size(); ++i) {
        // A ticket without a travel date has no departure to count from, so it starts no pair, but
        // it can still be the next row of the ticket before it.
        if (linhas[i].SemViagem) continue;
        // The count starts at the departure, or at the sale when the ticket was sold after
        // departing. For a departure at 10:00 sold at 08:00 and a substitution sold at 10:20, a
        // limit of 30 gives true and a limit of 15 does not.
        platform::TDateTime referencia = linhas[i].Partida;
        if (referencia.Value < linhas[i].Venda.Value) referencia = linhas[i].Venda;
        // On the last row the next one is the row itself.
        const TLinha& proxima = linhas[i + 1 < linhas.size() ? i + 1 : i];
        if (proxima.Substituicao && limite >= platform::MinutesBetween(referencia, proxima.Venda)) return true;
    }
    return false;
}

// The published parameter names stand in the order of the C++ parameters, so a change to a
// signature needs the same change here. The rules given to Writes are those the methods check
// before writing; the transfer alone declares Permission, because rebooking has no least-fare flag
// to guard.
void TServicoTransferencia::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    auto t = table.Service<&TSMVendas::Transferencia>();
    t.Publish("ConfirmarOperacaoTransferirPassagem", &TServicoTransferencia::ConfirmarOperacaoTransferirPassagem,
              {"Passagem", "Sessao", "actMarcarPassagemTarifaMaior", "TipoBilheteParcial", "DataViagem", "DataVenda",
               "Autorizacao"})
        .Writes(rule::Owner | rule::State | rule::Permission,
                "the TSessao must be the principal's; each ticket moved, locked, must be the principal's "
                "(its issuing agency or a sale holding it) and neither cancelled nor refunded; only a "
                "seat hold of the principal's agency is released; skipping the least fare needs the "
                "principal's permission actMarcarPassagemTarifaMaior");
    t.Publish("ConfirmarOperacaoRemarcarPassagem", &TServicoTransferencia::ConfirmarOperacaoRemarcarPassagem,
              {"Passagem", "Sessao", "actMarcarPassagemTarifaMaior", "TipoBilheteIdosoParcial", "DataViagem",
               "DataVenda", "Autorizacao"})
        .Writes(rule::Owner | rule::State,
                "the TSessao must be the principal's; each ticket moved, locked, must be the principal's "
                "(its issuing agency or a sale holding it) and neither cancelled nor refunded; only a "
                "seat hold of the principal's agency is released");
    t.Publish("ExisteRemarcacao", &TServicoTransferencia::ExisteRemarcacao, {"pPassagem_id"}).Reads();
}

// Builds the service with a blank session, as the caller's TSessao arrives only as an argument of
// the confirming methods. Those create a second instance with that session before calling Mover,
// which depends on it.
TServicoTransferencia TSMVendas::Transferencia() {
    static const TSessao semSessao;
    return TServicoTransferencia(ContextoDe(*this), *ContextoDe(*this).ConexaoMysqlGravacao(), semSessao,
                                 {*SMPrincipal()},
                                 {Passagem(), ApoioGravacao(), Verificacoes(), ConsultasVenda()});
}

namespace {

// The three flags are adjacent and of one type, so their order at the call matters: rebooking,
// skip the least fare, partial ticket.
TModoMudanca Modo(bool remarcacao, bool marcarTarifaMaior, bool parcial, platform::TDateTime DataViagem,
                  platform::TDateTime DataVenda, const std::string& Autorizacao) {
    TModoMudanca m;
    m.Remarcacao = remarcacao;
    m.MarcarTarifaMaior = marcarTarifaMaior;
    m.TipoBilheteParcial = parcial;
    m.DataViagem = DataViagem;
    m.DataVenda = DataVenda;
    m.Autorizacao = Autorizacao;
    return m;
}

}  // namespace

// Checks the session and the right to skip the least fare, then hands the packet to Mover in
// transfer mode.
void TServicoTransferencia::ConfirmarOperacaoTransferirPassagem(const platform::Variant& Passagem,
                                                                const TSessao& Sessao,
                                                                bool actMarcarPassagemTarifaMaior,
                                                                bool TipoBilheteParcial,
                                                                platform::TDateTime DataViagem,
                                                                platform::TDateTime DataVenda,
                                                                const std::string& Autorizacao) {
    try {
        VerificarPrincipalSessao(Sessao);
        // Moving a ticket onto a schedule whose least fare is above what it paid is a right
        // of the acting user (on TCP the principal), not the client's word: without it the
        // flag would let any terminal move cheap tickets onto dear schedules. Without the flag
        // nothing the permission guards is written: deciding so is the permission check.
        platform::escritas::Verificado(platform::rpc::rule::Permission);
        if (actMarcarPassagemTarifaMaior) {
            const auto principal = PrincipalAtual();
            // The permission is looked up for the principal when there is one; the user named in
            // the session counts only when there is none.
            const int32_t usuario = principal ? principal->Usuario_Id : Sessao.Usuario_Id;
            if (!servicos_.Verificacoes.VerificarPermissao("actMarcarPassagemTarifaMaior", usuario))
                throw platform::Exception("Usuário sem permissão para transferir passagem para horário de tarifa maior.");
        }
        // A new instance carries the caller's session while sharing this one's context, connection
        // and services.
        TServicoTransferencia(ctx_, gravacao_, Sessao, companheiros_, servicos_)
            .Mover(Passagem, Modo(false, actMarcarPassagemTarifaMaior, TipoBilheteParcial, DataViagem, DataVenda,
                                  Autorizacao));
    } catch (const std::exception& e) {
        // A lock conflict passes through unchanged so that an outer level can still recognise it
        // and retry; wrapped in a new exception it would look like an ordinary failure.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception("3488 ConfirmarOperacaoTransferirPassagem - " + platform::MessageOf(e) + " " +
                                  platform::ClassNameOf(e));
    }
}

// The unnamed parameters are accepted for the published signature but not used. Mover receives
// false flags and blank dates instead, which is enough because the least-fare check that reads
// them is skipped when rebooking.
void TServicoTransferencia::ConfirmarOperacaoRemarcarPassagem(const platform::Variant& Passagem,
                                                              const TSessao& Sessao, bool, bool, platform::TDateTime,
                                                              platform::TDateTime, const std::string& Autorizacao) {
    try {
        VerificarPrincipalSessao(Sessao);
        TServicoTransferencia(ctx_, gravacao_, Sessao, companheiros_, servicos_)
            .Mover(Passagem, Modo(true, false, false, platform::TDateTime(), platform::TDateTime(), Autorizacao));
    } catch (const std::exception& e) {
        // As in the transfer, a lock conflict keeps its type; other errors are rethrown with their
        // class name appended.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception(platform::MessageOf(e) + " " + platform::ClassNameOf(e));
    }
}
