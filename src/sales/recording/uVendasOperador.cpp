// uVendasOperador: see the header.
#include "sales/recording/uVendasOperador.h"

#include <cmath>
#include <optional>
#include <utility>

#include "base/KaUtils.h"
#include "base/uClassDetalhePassagem.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/rpc/Module.h"
#include "schedules/KaGuardaPoltrona.h"
#include "schedules/KaVerificaPoltrona.h"

namespace vendasoperador {

// Holds the checks that the recording paths run before they write, plus the steps that revive a
// ticket and link replaced reservations. A check refuses by throwing platform::Exception with a
// message for the operator and otherwise just returns, so a caller has no result to test. The
// amount checks work on values alone; the others query over the connection they are handed and so
// see what the caller's own transaction has written. Where two sessions can compete for a seat or
// a form number, the guard is taken first and the state read after it; in the reverse order both
// could find it free.
void RecusarValorNegativo(const char* Rotulo, platform::Currency Valor) {
    if (Valor < platform::Currency())
        throw platform::Exception(std::string("Valor negativo não é aceito em ") + Rotulo + ": " +
                                  platform::CurrToStr(Valor) + ".");
}

// Runs one rule over a table of accessors and stops at the first negative amount in table order. A
// row with tarifa 50 and balsa -1 gets as far as the ferry entry and raises with the label
// "balsa".
void RecusarValoresNegativos(const TLinhaVenda& Linha) {
    using TValor = const std::optional<platform::Currency>& (TLinhaVenda::*)() const;
    // Pointers to the optional accessors, each paired with the label the message shows. A further
    // amount column is covered by adding its pair here; the loop needs no change.
    static const std::pair<TValor, const char*> kValores[] = {
        {&TLinhaVenda::TarifaGravarSeHouver, "tarifa"},
        {&TLinhaVenda::SeguroSeHouver, "seguro"},
        {&TLinhaVenda::TaxaEmbarqueSeHouver, "taxa de embarque"},
        {&TLinhaVenda::PedagioSeHouver, "pedágio"},
        {&TLinhaVenda::AdicionalSeHouver, "adicional"},
        {&TLinhaVenda::BalsaSeHouver, "balsa"},
        {&TLinhaVenda::TotalSeHouver, "total"},
        {&TLinhaVenda::TarifaRealSeHouver, "tarifa real"},
        {&TLinhaVenda::TarifaPromocionalSeHouver, "tarifa promocional"}};
    // An empty optional means the row does not carry the column and is skipped. A column present
    // with zero is tested and passes.
    for (const auto& [valor, rotulo] : kValores)
        if (const auto& v = (Linha.*valor)()) RecusarValorNegativo(rotulo, *v);
}

// Builds a range from the parts and tests the total against it. Fare 100, insurance 2, boarding
// fee 3 and toll 5 give partes 110; a discount of 10 and a ferry of 4 make the range 100 to 114.
// With the cent of tolerance 99.99 and 114.01 still pass, while 99.98 and 114.02 are refused.
void RecusarTotalForaDaSoma(const TLinhaVenda& Linha) {
    const auto& total = Linha.TotalSeHouver();
    // Leaves before the parts are read, so a row without a total is not refused here for lacking
    // one of them.
    if (!total) return;
    // A part the row does not carry counts as zero in the sums.
    const auto valor = [](const std::optional<platform::Currency>& v) { return v.value_or(platform::Currency()); };
    // Just one of the two columns enters the sum. When TemPedagio holds, Adicional is left out
    // even if it is filled; adding both could count the toll twice.
    const platform::Currency pedagio =
        Linha.TemPedagio() ? valor(Linha.PedagioSeHouver()) : valor(Linha.AdicionalSeHouver());
    // Every route reads these three when it records, so a packet without one is refused as
    // the recording would refuse it, not as a total that does not add up.
    const platform::Currency partes = Linha.TarifaGravar() + Linha.Seguro() + Linha.TaxaEmbarque() + pedagio;
    // Discounts move only the lower bound. With partes 110 and discounts of 4 and 6, minimo falls
    // to 100 and the upper bound stays, so a fare sent before or after its discounts fits.
    platform::Currency descontos;
    for (const auto& desconto :
         {Linha.DescontoRecursoSeHouver(), Linha.DescontoEfetivoSeHouver(), Linha.DescontoAutorizadoSeHouver(),
          Linha.DescontoLimiteSeHouver(), Linha.DescontoCupomDescontoValorSeHouver(), Linha.DescontoLiquidoSeHouver(),
          Linha.DescontoAVistaValorSeHouver(), Linha.Fidelidade_ValorDescontoSeHouver()})
        descontos = descontos + valor(desconto);
    const platform::Currency minimo = partes - descontos;
    // The ferry, intermediation and service fee raise only the upper bound, because a terminal may
    // already have them inside the fare.
    const platform::Currency maximo = partes + valor(Linha.BalsaSeHouver()) + valor(Linha.IntermediacaoValorSeHouver()) +
                                      valor(Linha.TaxaServicoValorSeHouver());
    const platform::Currency t = *total;
    // A cent either way: a terminal rounds the total of parts that carry more decimals.
    const platform::Currency centavo = platform::Currency::FromPlainString("0.01");
    // Both comparisons are strict, so a total exactly one cent outside the range is accepted. The
    // message shows a single sum when the bounds coincide and the range otherwise, without the
    // tolerance.
    if (t < minimo - centavo || maximo + centavo < t)
        throw platform::Exception("Total " + platform::CurrToStr(t) + " não confere com a soma das partes da passagem (" +
                                  (minimo == maximo ? platform::CurrToStr(maximo)
                                                    : "de " + platform::CurrToStr(minimo) + " a " +
                                                          platform::CurrToStr(maximo)) +
                                  ").");
}

void VerificarViagemExiste(int32_t Viagem_Id, platform::Connection* Conexao) {
    // Zero returns before the connection is used; any other id, a negative one included, must find
    // its row.
    if (Viagem_Id == 0) return;
    platform::Query q(Conexao);
    q.SetSQL("SELECT 1 FROM VRK.Viagem WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(Viagem_Id);
    q.Open();
    if (q.Eof()) throw platform::Exception("Viagem " + std::to_string(Viagem_Id) + " não encontrada.");
}

// Accepts the departure on either of two grounds: a schedule of the line and direction leaves at
// that hour, whatever the day, or one of its trips on that day does. The second covers a trip that
// runs at another hour than its schedule: one moved from 08:00 to 08:30 makes 08:30 valid on its
// own day.
void VerificarPartidaExiste(const std::string& Linha, const std::string& Sentido, platform::TDateTime Saida,
                            platform::TDateTime HoraSaida, platform::Connection* Conexao) {
    // An unset day is NaN, which compares unequal to everything, so it needs its own test beside
    // the one for zero.
    if (std::isnan(Saida.Value) || Saida.Value == 0) return;
    // Anything other than '1' or "Ida" in any letter case, an empty text included, is taken as the
    // return direction.
    const bool ida = platform::Trim(Sentido) == "1" || platform::SameText(platform::Trim(Sentido), "Ida");
    const platform::TDateTime hora =
        std::isnan(HoraSaida.Value) ? platform::TDateTime() : platform::TimeOf(HoraSaida);
    platform::Query q(Conexao);
    q.SetSQL("SELECT 1 FROM VRK.Horario JOIN VRK.Linha ON Linha.Id = Horario.Linha_Id "
             "WHERE Linha.Codigo = :Linha AND Horario.Sentido = :Sentido "
             "AND (Horario.HoraSaida = :Hora OR EXISTS (SELECT 1 FROM VRK.Viagem WHERE Viagem.Horario_Id = Horario.Id "
             "  AND Viagem.DataSaida = :Dia AND Viagem.HoraSaida = :Hora)) LIMIT 1");
    q.ParamByName("Linha").SetAsString(platform::Trim(Linha));
    q.ParamByName("Sentido").SetAsString(ida ? "Ida" : "Volta");
    q.ParamByName("Dia").SetAsDate(platform::DateOf(Saida));
    q.ParamByName("Hora").SetAsTime(hora);
    q.Open();
    if (q.Eof())
        throw platform::Exception("Partida de " + platform::FormatDateTime("dd/mm/yyyy", Saida) + " às " +
                                  platform::FormatDateTime("hh:nn", hora) + " não existe na linha " +
                                  platform::Trim(Linha) + " (" + (ida ? "Ida" : "Volta") + ").");
}

// Guards the seat and then lets TKaVerificaPoltrona judge it, so the check reads the state left by
// whoever held the guard before.
void GuardarEVerificarPoltrona(platform::Connection* Conexao, const std::string& Linha, const std::string& Sentido,
                               platform::TDateTime Saida, platform::TDateTime HoraSaida, const std::string& Poltrona,
                               const std::string& Embarque, const std::string& Desembarque,
                               const std::string& Agencia, const std::string& Operador, int32_t Passagem_Id) {
    // "07" becomes 7; an empty or non-numeric seat becomes 0 and leaves at the next line, with
    // neither guard nor check.
    const int32_t numero = platform::StrToIntDef(platform::Trim(Poltrona), 0);
    if (numero <= 0 || std::isnan(Saida.Value) || Saida.Value == 0) return;
    const bool ida = platform::Trim(Sentido) == "1" || platform::SameText(platform::Trim(Sentido), "Ida");
    const platform::TDateTime hora = std::isnan(HoraSaida.Value) ? platform::TDateTime() : HoraSaida;
    // The guard is given '1' or '2' and the seat check "Ida" or "Volta". Both come from the same
    // flag, so they cannot disagree about the direction.
    GuardarPoltrona(Conexao, Linha, ida ? "1" : "2", Saida, hora, numero);
    TKaVerificaPoltrona v;
    v.Connection = Conexao;
    v.Agencia = Agencia;
    v.Agente = Operador;
    v.Linha = Linha;
    v.DataSaida = Saida;
    v.HoraSaida = hora;
    v.Sentido = ida ? "Ida" : "Volta";
    v.Embarque = Embarque;
    v.Desembarque = Desembarque;
    v.Poltrona = numero;
    v.Passagem_Id = Passagem_Id;
    v.Verificar();
    // Reached only when Verificar returns without raising, so a refused seat is not reported as
    // verified.
    platform::escritas::Verificado(platform::rpc::rule::State);
}

void VerificarFormularioLivre(const std::string& Codigo, const std::string& Modelo, const std::string& Serie,
                              const std::string& Bilhete, int32_t Passagem_Id, platform::Connection* Conexao) {
    const std::string numero = platform::Trim(Bilhete);
    // A blank, zero or non-numeric number counts as no form number, and no guard row is written
    // for it.
    if (numero.empty() || platform::StrToIntDef(numero, 0) == 0) return;
    // Trims and then pads on the left with spaces, so "1" with width 5 becomes four spaces and
    // "1". Text already at or over the width is kept whole, not cut.
    const auto alinhado = [](const std::string& s, size_t n) {
        const std::string t = platform::Trim(s);
        return t.size() >= n ? t : std::string(n - t.size(), ' ') + t;
    };
    const std::string modelo = alinhado(Modelo, 10), serie = alinhado(Serie, 5);
    const std::string bilhete = numero.size() >= 10 ? numero : std::string(10 - numero.size(), '0') + numero;
    // Two recordings of one number both find it free unless the second waits for the first:
    // the form's guard row is locked to the end of the transaction, as the seat's is.
    if (!Conexao->InTransaction())
        throw platform::Exception("A trava do formulário exige uma transação aberta.");
    platform::Query g(Conexao);
    // The upsert locks the row in both cases: the first recording inserts it, a later one updates
    // Vezes. It depends on a unique key over the form's columns.
    g.SetSQL("INSERT INTO VRK.FormularioGuarda (Codigo, Modelo, Serie, Bilhete) VALUES (:Codigo, :Modelo, :Serie, "
             ":Bilhete) ON DUPLICATE KEY UPDATE Vezes = Vezes + 1");
    // The guard's key uses trimmed texts, so a padded and an unpadded spelling of one form meet on
    // the same row.
    g.ParamByName("Codigo").SetAsString(platform::Trim(Codigo));
    g.ParamByName("Modelo").SetAsString(platform::Trim(modelo));
    g.ParamByName("Serie").SetAsString(platform::Trim(serie));
    g.ParamByName("Bilhete").SetAsString(bilhete);
    g.ExecSQL();
    platform::Query q(Conexao);
    // Only a ticket in state 'N' occupies the number, and Passagem_Id is left out so that a ticket
    // being rewritten does not collide with itself.
    q.SetSQL("SELECT Id FROM DaROD.MSGPA50 WHERE Codigo = :Codigo AND Modelo = :Modelo AND Serie = :Serie "
             "AND Bilhete = :Bilhete AND SitBilh = 'N' AND Id <> :Id ORDER BY Id LIMIT 1");
    q.ParamByName("Codigo").SetAsString(Codigo);
    q.ParamByName("Modelo").SetAsString(modelo);
    q.ParamByName("Serie").SetAsString(serie);
    q.ParamByName("Bilhete").SetAsString(bilhete);
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.Open();
    if (!q.Eof())
        throw platform::Exception("O bilhete " + platform::Trim(Modelo) + " " + platform::Trim(Serie) + " " + numero +
                                  " já pertence à passagem " + q.Fields(0).AsString() + ".");
    platform::escritas::Verificado(platform::rpc::rule::State);
}

// Takes the seat, departure and stretch from the ticket's own row, not from the caller. The final
// update runs on every path that does not raise.
void ReativarPassagem(platform::Connection* Conexao, int32_t Passagem_Id, int32_t Saindo) {
    platform::Query q(Conexao);
    q.SetSQL("SELECT CodLin, Sentido, Saida, HorInic, Poltrona, CodEmb, Desemb, SitBilh FROM DaROD.MSGPA50 "
             "WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.Open();
    const auto texto = [&](const char* c) {
        return q.FieldByName(c).IsNull() ? std::string() : platform::Trim(q.FieldByName(c).AsString());
    };
    if (!q.Eof() && texto("SitBilh") != "N" && !q.FieldByName("Saida").IsNull()) {
        const int32_t poltrona = platform::StrToIntDef(texto("Poltrona"), 0);
        // The values are copied out because the texto helper reads from q, which is closed before
        // the guard is taken.
        const std::string linha = texto("CodLin"), sentido = texto("Sentido");
        const platform::TDateTime saida = q.FieldByName("Saida").AsDateTime();
        const platform::TDateTime hora =
            q.FieldByName("HorInic").IsNull() ? platform::TDateTime() : q.FieldByName("HorInic").AsDateTime();
        const std::string embarque = texto("CodEmb"), desembarque = texto("Desemb");
        q.Close();
        if (poltrona > 0) {
            GuardarPoltrona(Conexao, linha, sentido, saida, hora, poltrona);
            // The seats the guard protects, as the seat check reads them.
            platform::Query t(Conexao);
            // The ticket itself and Saindo are excluded, since neither may block the seat. The
            // direction is brought to '1' or '2' in the query, because the row may hold it in
            // either spelling.
            t.SetSQL("SELECT 1 FROM VRK.PoltronaTomada p WHERE p.CodLin = :Linha "
                     "AND p.Sentido = IF(:Sentido IN ('1', 'Ida'), '1', '2') AND p.Saida = :Dia AND p.HorInic = :Hora "
                     "AND p.Poltrona = :Poltrona AND p.Id <> :Id AND p.Id <> :Saindo "
                     "AND VRK.Func_TrechoSobrepoe(:Linha, :Sentido, :Embarque, :Desembarque, p.CodEmb, p.Desemb) "
                     "LIMIT 1");
            t.ParamByName("Linha").SetAsString(linha);
            t.ParamByName("Sentido").SetAsString(sentido);
            t.ParamByName("Dia").SetAsDate(platform::DateOf(saida));
            t.ParamByName("Hora").SetAsTime(platform::TimeOf(hora));
            t.ParamByName("Poltrona").SetAsInteger(poltrona);
            t.ParamByName("Id").SetAsInteger(Passagem_Id);
            t.ParamByName("Saindo").SetAsInteger(Saindo);
            t.ParamByName("Embarque").SetAsString(embarque);
            t.ParamByName("Desembarque").SetAsString(desembarque);
            t.Open();
            if (!t.Eof())
                throw platform::Exception("Poltrona " + std::to_string(poltrona) +
                                          " já vendida ou reservada neste trecho.");
        }
    }
    platform::Query u(Conexao);
    u.SetSQL("UPDATE DaROD.MSGPA50 SET SitBilh = 'N' WHERE Id = :Id");
    u.ParamByName("Id").SetAsInteger(Passagem_Id);
    u.ExecSQL();
}

// Matches the boarding and landing stops exactly, so a reservation on a merely overlapping stretch
// is not returned. It recognises type '04' and also type '01' with model RESERVA and series 99999.
std::vector<int32_t> ReservasValidasDaPoltrona(const TDetalhePassagem& Passagem, platform::Connection* Conexao) {
    platform::Query q(Conexao);
    q.SetSQL("SELECT Id FROM DaRod.MSGPA50 WHERE CodLin = :CodLin AND Saida = :Saida AND HorInic = :HorInic "
             "AND Sentido = :Sentido AND CodEmb = :CodEmb AND Desemb = :Desemb AND Poltrona = :Poltrona "
             "AND SitBilh = 'N' AND (TipoBilh = '04' OR (TipoBilh = '01' AND TRIM(Modelo) = 'RESERVA' "
             "AND TRIM(Serie) = '99999')) ORDER BY Id");
    q.ParamByName("CodLin").SetAsString(Passagem.CodLin);
    q.ParamByName("Saida").SetAsDate(platform::DateOf(Passagem.Saida));
    q.ParamByName("HorInic").SetAsTime(platform::TimeOf(Passagem.HorInic));
    q.ParamByName("Sentido").SetAsString(Passagem.Sentido);
    q.ParamByName("CodEmb").SetAsString(Passagem.CodEmb);
    q.ParamByName("Desemb").SetAsString(Passagem.Desemb);
    // The seat is compared as text of at least two digits: "7" is searched as "07".
    q.ParamByName("Poltrona").SetAsString(PadLeft(Passagem.Poltrona, 2, U'0'));
    q.Open();
    std::vector<int32_t> r;
    for (; !q.Eof(); q.Next()) r.push_back(q.Fields(0).AsInteger());
    return r;
}

// Expects a list gathered before the replacement, since ReservasValidasDaPoltrona finds only rows
// still 'N', and must run after it, since only rows now 'S' are linked.
void VincularReservasSubstituidas(const std::vector<int32_t>& Reservas, int32_t Nova, platform::Connection* Conexao) {
    if (Nova == 0) return;
    for (int32_t reserva : Reservas) {
        platform::Query q(Conexao);
        // Selecting from the reservation makes its state the condition: one that is still 'N'
        // yields no link row and no error.
        q.SetSQL("INSERT INTO VRK.PassagemVinculo (Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) "
                 "SELECT Id, :Nova, 6 FROM DaRod.MSGPA50 WHERE Id = :Reserva AND SitBilh = 'S'");
        q.ParamByName("Nova").SetAsInteger(Nova);
        q.ParamByName("Reserva").SetAsInteger(reserva);
        q.ExecSQL();
    }
}

}  // namespace vendasoperador
