// uEncomendaRegras: the rules both parcel modules share (see uEncomendaRegras.h).
#include "parcels/uEncomendaRegras.h"

#include <cmath>
#include <memory>

#include "base/KaDialogs.h"
#include "host/uPrincipal.h"
#include "platform/core/Exception.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

namespace encomenda {

using platform::Currency;

namespace {

// What an owner check needs to know of a parcel. Existe separates an id that matched no row from a
// row whose agency is 0, because the callers let the first pass and refuse the second.
struct TDonoEncomenda {
    bool Existe = false;
    int32_t Agencia = 0;
    int32_t Agente = 0;
};

// Reads the owner through one of the callers' statements. `sql` must bind :Id, give the agency as
// its first column and the agent as its second, and end where " FOR UPDATE" can be appended. The
// lock is asked for only inside a transaction, where it holds until commit, so the owner read here
// cannot change before the caller writes. With no matching row the result keeps Existe false.
TDonoEncomenda LerDono(platform::Connection& c, const char* sql, int32_t id) {
    platform::Query q(&c);
    q.SetSQL(std::string(sql) + (c.InTransaction() ? " FOR UPDATE" : ""));
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();
    TDonoEncomenda d;
    if (q.IsEmpty()) return d;
    d.Existe = true;
    d.Agencia = q.Fields(0).AsInteger();
    d.Agente = q.Fields(1).AsInteger();
    return d;
}

// Raises unless the session's principal belongs to the parcel's agency. A missing principal is
// reported first, as an unauthenticated session. Agency 0 is tested on its own, so a parcel
// without a recorded agency is refused even to a principal whose own agency id is 0.
void ExigirDono(const TDonoEncomenda& d) {
    const auto principal = PrincipalAtual();
    if (!principal) RaiseError(kMsgSessaoNaoAutenticada);
    if (d.Agencia == 0 || d.Agencia != principal->Seccionamento_Id) RaiseError(kMsgEncomendaOutroSeccionamento);
}

// IFNULL turns a missing agency into 0, the value ExigirDono refuses. The column order is the one
// LerDono reads by position.
const char* const kSqlDonoEncomenda =
    "SELECT IFNULL(Seccionamento_Id_AgenciaEmitente, 0), IFNULL(Pessoa_Id_AgenteEmitente, 0) FROM Encomenda "
    "WHERE Id = :Id";

}  // namespace

// Two questions are answered from one read: whether the parcel exists, which matters when `exigir`
// is set, and whether it is the principal's, which matters on a bound session. When neither
// applies, no query runs.
void VerificarEncomendaDoPrincipal(platform::Connection& c, int32_t encomenda, bool exigir) {
    // A leg hung on a parcel id not yet used would travel with the parcel that takes it,
    // whoever wrote it: the parcel's existence is asked of every caller.
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    const bool tcp = SessaoVinculadaAoPrincipal();
    if (!tcp && !exigir) return;
    const TDonoEncomenda d = LerDono(c, kSqlDonoEncomenda, encomenda);
    // An unknown id must leave before ExigirDono: its agency is 0 there, and the caller would be
    // told the parcel belongs to another agency instead of getting the writer's own "not found".
    if (!d.Existe) {
        if (exigir) RaiseError(kMsgEncomendaNaoEncontrada);
        return;
    }
    if (tcp) ExigirDono(d);
}

// Finds the owner of a leg through its parcel. The agent column is a constant 0 that only fills
// the second position LerDono expects. A leg id that matches no row passes, while a leg without a
// parcel comes back with agency 0 and is refused.
void VerificarExpedicaoDoPrincipal(platform::Connection& c, int32_t expedicao) {
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    if (!SessaoVinculadaAoPrincipal()) return;
    // A leg that hangs on no parcel is nobody's: the join leaves its agency 0.
    const TDonoEncomenda d = LerDono(c,
                                     "SELECT IFNULL(Encomenda.Seccionamento_Id_AgenciaEmitente, 0), 0 "
                                     "FROM EncomendaExpedicao LEFT JOIN Encomenda ON Encomenda.Id = "
                                     "EncomendaExpedicao.Encomenda_Id WHERE EncomendaExpedicao.Id = :Id",
                                     expedicao);
    if (d.Existe) ExigirDono(d);
}

// Checks both sides of a save: the owner the stored row has now, and the agency and agent about to
// be written. Testing only the new values would let a caller take over another agency's parcel by
// writing its own agency on it.
void VerificarGravacaoDoPrincipal(platform::Connection& c, int32_t encomenda, int32_t agencia, int32_t agente) {
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    if (!SessaoVinculadaAoPrincipal()) return;
    // Stays 0 for a new parcel. For an update it takes the stored agent, so that saving the row
    // with its agent unchanged does not need that agent to pass the employee check.
    int32_t agenteAtual = 0;
    if (encomenda != 0) {
        const TDonoEncomenda d = LerDono(c, kSqlDonoEncomenda, encomenda);
        if (!d.Existe) return;  // the save answers kMsgEncomendaNaoEncontrada
        ExigirDono(d);
        agenteAtual = d.Agente;
    }
    VerificarPrincipalSeccionamento(agencia);
    // A colleague of the agency may change a parcel another agent registered, never put
    // it in a third agent's name.
    if (encomenda == 0 || agente != agenteAtual) VerificarPrincipalFuncionario(agente);
}

// Returns 0 for an unknown code rather than raising, so each caller must decide what 0 means;
// SeccionamentoIdExigido is the variant that refuses it.
int32_t SeccionamentoIdPorCodigo(platform::Connection& c, const std::string& codigo) {
    platform::Query q(&c);
    q.SetSQL("SELECT Id FROM Seccionamento WHERE Codigo = :Codigo");
    q.ParamByName("Codigo").SetAsString(codigo);
    q.Open();
    return q.IsEmpty() ? 0 : q.Fields(0).AsInteger();
}

int32_t SeccionamentoIdExigido(platform::Connection& c, const std::string& codigo) {
    const int32_t id = SeccionamentoIdPorCodigo(c, codigo);
    // An unknown code used to store agency 0: a leg nobody can route or price.
    if (id == 0) RaiseError(kMsgSeccionamentoNaoEncontrado + codigo);
    return id;
}

// Worked in raw units with integers only. A tariff of 34,00 is raw 340000 and 10 percent is raw
// 100000; their product divided by 1000000 gives 34000, a discount of 3,40. The 128-bit type is
// needed because the product of two raw values can pass 64 bits for large amounts.
Currency DescontoPercentual(Currency valor, Currency percentual) {
    // Both scaled by 10 000: the product over 100 x 10 000 is the discount in raw units.
    using i128 = __int128;
    const i128 n = i128(valor.Raw()) * i128(percentual.Raw());
    const i128 d = i128(100) * Currency::Scale;
    i128 q = n / d;
    i128 r = n % d;
    // Division truncates toward zero and the remainder takes the sign of the dividend, so the
    // remainder is made positive before it is compared, and the correction later moves q away from
    // zero in the sign of n.
    if (r < 0) r = -r;
    const int sinal = n < 0 ? -1 : 1;
    // An exact half moves only an odd quotient. At 10 percent, 0,0015 gives 1.5 raw units and
    // becomes 2, while 0,0005 gives 0.5 and stays 0.
    if (2 * r > d || (2 * r == d && (q % 2) != 0)) q += sinal;
    return Currency::FromRaw(int64_t(q));
}

// Both directions are matched in one statement, and the lowest Id wins when several active rows
// fit. `valor` is written only when a row is found; on false it keeps what the caller had in it.
bool TarifaPromocional(platform::Connection& c, int32_t inicial, int32_t final, Currency& valor) {
    platform::Query q(&c);
    q.SetSQL("SELECT EncomendaTarifaPromocional.Valor FROM EncomendaTarifaPromocional "
             "WHERE EncomendaTarifaPromocional.Ativo AND "
             "((EncomendaTarifaPromocional.Seccionamento_Id_Inicial = :Inicial AND "
             "EncomendaTarifaPromocional.Seccionamento_Id_Final = :Final) OR "
             "(EncomendaTarifaPromocional.Seccionamento_Id_Inicial = :Final AND "
             "EncomendaTarifaPromocional.Seccionamento_Id_Final = :Inicial)) "
             "ORDER BY EncomendaTarifaPromocional.Id LIMIT 1");
    q.ParamByName("Inicial").SetAsInteger(inicial);
    q.ParamByName("Final").SetAsInteger(final);
    q.Open();
    if (q.IsEmpty()) return false;
    valor = q.Fields(0).AsCurrency();
    return true;
}

Currency TarifaPorDistancia(platform::Connection& c, double distancia) {
    platform::Query q(&c);
    // The comparison is strict: with bands at Km 100 and 200, a distance of 99.2 takes the first
    // and exactly 100 takes the second. A distance at or beyond the last band finds no row, and
    // the tariff is then zero.
    q.SetSQL("SELECT Km, Valor FROM EncomendaTarifa WHERE Km > :Km ORDER BY Km LIMIT 1");
    q.ParamByName("Km").SetAsFloat(distancia);
    q.Open();
    return q.IsEmpty() ? Currency() : q.FieldByName("Valor").AsCurrency();
}

// A promotional price is final as far as this rule goes: it returns before the distance band and
// the sender's standing discount are read. An authorised discount is not part of this rule;
// callers take it off the result, whichever way that was reached.
Currency TarifaDaRota(platform::Connection& c, int32_t inicial, int32_t final, double distancia, int32_t remetente) {
    Currency valor;
    if (TarifaPromocional(c, inicial, final, valor)) return valor;
    valor = TarifaPorDistancia(c, distancia);
    platform::Query q(&c);
    // One standing discount applies, the one with the lowest Id, even if the sender has several
    // rows.
    q.SetSQL("SELECT Percentual FROM EncomendaClienteDesconto WHERE EncomendaClienteDesconto.Pessoa_Id = :Pessoa "
             "ORDER BY EncomendaClienteDesconto.Id LIMIT 1");
    q.ParamByName("Pessoa").SetAsInteger(remetente);
    q.Open();
    if (q.IsEmpty()) return valor;
    return valor - DescontoPercentual(valor, q.Fields(0).AsCurrency());
}

// Used for a discount already accepted for the parcel, so it reads the percentage alone and does
// not test confirmation, client, route or earlier use; VerificarDescontoAutorizado does that. It
// works on the tariff as already reduced: 100,00 with 10 percent for the sender and 10 percent
// authorised becomes 90,00 and then 81,00, not 80,00. An id with no row leaves the tariff as it
// is.
Currency MenosDescontoAutorizado(platform::Connection& c, int32_t desconto, Currency tarifa) {
    if (desconto == 0) return tarifa;
    platform::Query q(&c);
    q.SetSQL("SELECT Percentual FROM EncomendaDescontoAutorizado WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(desconto);
    q.Open();
    return q.IsEmpty() ? tarifa : tarifa - DescontoPercentual(tarifa, q.Fields(0).AsCurrency());
}

TRotaPernas RotaDasPernas(platform::Connection& c, int32_t encomenda) {
    platform::Query q(&c);
    // A leg with no computable distance counts as 0 km. The joins are inner ones, so a leg whose
    // trip, timetable, line or either agency is missing does not take part in the route at all.
    q.SetSQL("SELECT EncomendaExpedicao.Seccionamento_Id_Inicial, EncomendaExpedicao.Seccionamento_Id_Final, "
             "IFNULL(Func_LinhaKmTotal(Linha.Codigo, SeccInicial.Codigo, SeccFinal.Codigo), 0) AS KmTrecho "
             "FROM EncomendaExpedicao "
             "JOIN Seccionamento SeccInicial ON SeccInicial.Id = EncomendaExpedicao.Seccionamento_Id_Inicial "
             "JOIN Seccionamento SeccFinal ON SeccFinal.Id = EncomendaExpedicao.Seccionamento_Id_Final "
             "JOIN Viagem ON Viagem.Id = EncomendaExpedicao.Viagem_Id "
             "JOIN Horario ON Horario.Id = Viagem.Horario_Id "
             "JOIN Linha ON Linha.Id = Horario.Linha_Id "
             "WHERE EncomendaExpedicao.Encomenda_Id = :Id ORDER BY EncomendaExpedicao.Id");
    q.ParamByName("Id").SetAsInteger(encomenda);
    q.Open();
    TRotaPernas r;
    for (; !q.Eof(); q.Next()) {
        // The start is taken once and the end is overwritten on each row, so the order by leg id
        // decides both. Legs 5 to 8 with 120.5 km and 8 to 9 with 80 km give start 5, end 9 and
        // 200.5 km. TemPernas must be set after this test, or the start would stay 0.
        if (!r.TemPernas) r.Inicial = q.FieldByName("Seccionamento_Id_Inicial").AsInteger();
        r.TemPernas = true;
        r.Final = q.FieldByName("Seccionamento_Id_Final").AsInteger();
        r.Distancia += q.FieldByName("KmTrecho").AsFloat();
    }
    return r;
}

// Prices the route on the connection it is given and leaves out the authorised discount. Its
// distance can differ from that of RotaDasPernas, which does not round: two legs of 49.6 km make
// 99.2 there but 100 here, and a band at Km 100 covers only the first. Do not exchange one for the
// other without looking at the amounts being compared.
Currency CalcularTarifa(platform::Connection& leitura, int32_t encomenda) {
    auto q = std::make_unique<platform::Query>(&leitura);
    q->SetSQL(
        "SELECT Encomenda.Pessoa_Id_Remetente, EncomendaExpedicao.Seccionamento_Id_Inicial, "
        "EncomendaExpedicao.Seccionamento_Id_Final, Linha.Codigo AS Linha_Codigo, "
        "SeccInicial.Codigo AS SeccInicial_Codigo, SeccFinal.Codigo AS SeccFinal_Codigo, "
        "Func_LinhaKmTotal(Linha.Codigo, SeccInicial.Codigo, SeccFinal.Codigo) AS KmTrecho "
        "FROM EncomendaExpedicao "
        "JOIN Encomenda ON Encomenda.Id = EncomendaExpedicao.Encomenda_Id "
        "JOIN Seccionamento SeccInicial ON SeccInicial.Id = EncomendaExpedicao.Seccionamento_Id_Inicial "
        "JOIN Seccionamento SeccFinal ON SeccFinal.Id = EncomendaExpedicao.Seccionamento_Id_Final "
        "JOIN Viagem ON Viagem.Id = EncomendaExpedicao.Viagem_Id "
        "JOIN Horario ON Horario.Id = Viagem.Horario_Id "
        "JOIN Linha ON Linha.Id = Horario.Linha_Id "
        "LEFT JOIN EncomendaTransferencia ON EncomendaTransferencia.EncomendaExpedicao_Id = EncomendaExpedicao.Id "
        "WHERE EncomendaExpedicao.Encomenda_Id = :Id ORDER BY EncomendaExpedicao.Id");
    q->ParamByName("Id").SetAsInteger(encomenda);
    q->Open();
    // A parcel without legs leaves all of these at 0, and the tariff rule still runs on them.
    // RotaDasPernas has TemPernas to tell that case apart; this function has no such signal.
    int32_t inicial = 0, final = 0, remetente = 0;
    int64_t distancia = 0;
    for (bool primeiro = true; !q->Eof(); q->Next(), primeiro = false) {
        if (primeiro) inicial = q->FieldByName("Seccionamento_Id_Inicial").AsInteger();
        final = q->FieldByName("Seccionamento_Id_Final").AsInteger();
        remetente = q->FieldByName("Pessoa_Id_Remetente").AsInteger();
        // Halves to the even whole number, as the system's Round does.
        distancia += int64_t(std::nearbyint(q->FieldByName("KmTrecho").AsFloat()));
    }
    return TarifaDaRota(*q->GetConnection(), inicial, final, double(distancia), remetente);
}

namespace {

// Money as the operator reads it: a comma, two decimals, more only where the tariff has
// them ("34,00", "22,995").
std::string TextoValor(Currency v) {
    // Raw 50500 is 5,05: the remainder 500 is padded to "0500" and trimmed to "05". Without the
    // padding the leading zero would be lost and the text would read 5,50. The sign is taken off
    // first so that the remainder carries no minus of its own.
    int64_t raw = v.Raw();
    const bool negativo = raw < 0;
    if (negativo) raw = -raw;
    std::string fracao = std::to_string(raw % Currency::Scale);
    fracao = std::string(4 - fracao.size(), '0') + fracao;
    while (fracao.size() > 2 && fracao.back() == '0') fracao.pop_back();
    return (negativo ? "-" : "") + std::to_string(raw / Currency::Scale) + "," + fracao;
}

// True when the statement returns a row; the columns are not looked at. Any lock written in `sql`
// is taken on `c` and lasts as long as its transaction, which GravarDevolucao relies on.
bool Existe(platform::Connection& c, const char* sql, int32_t id) {
    platform::Query q(&c);
    q.SetSQL(sql);
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();
    return !q.IsEmpty();
}

// Accepts 1 to 10 decimal digits. Signs, spaces and the empty string are refused, so the code
// never reaches the database in a form it would convert to some other number.
bool SoDigitos(const std::string& s) {
    if (s.empty() || s.size() > 10) return false;
    for (char ch : s)
        if (ch < '0' || ch > '9') return false;
    return true;
}

}  // namespace

// Two rules in sequence: which discount id the save may carry, then whether the amount equals the
// server's own calculation. The discount is settled first because the expected tariff depends on
// it.
void VerificarValoresEncomenda(platform::Connection& c, int32_t encomenda, int32_t remetente, int32_t desconto,
                               Currency valor, int32_t verificado) {
    // With `verificado` at 0, a new parcel may carry no discount and a stored one exactly the
    // discount it has. A stored discount 7 therefore refuses a save naming 9 and also one naming
    // 0. A non-zero `verificado` takes the place of the stored id.
    int32_t permitido = verificado;
    if (encomenda != 0) {
        platform::Query trava(&c);
        // The row is locked before its discount is read, so another save cannot change that
        // discount between this check and the caller's write.
        trava.SetSQL("SELECT IFNULL(EncomendaDescontoAutorizado_Id, 0) FROM Encomenda WHERE Id = :Id FOR UPDATE");
        trava.ParamByName("Id").SetAsInteger(encomenda);
        trava.Open();
        if (trava.IsEmpty()) RaiseError(kMsgEncomendaNaoEncontrada);
        if (verificado == 0) permitido = trava.Fields(0).AsInteger();
    }
    // A discount named by the caller was never checked for its sender, route or single use.
    if (desconto != permitido) RaiseError(kMsgDescontoNaoVerificado);
    if (encomenda == 0) return;

    // The route as the loader prices it, so the amount it shows is the one accepted.
    const TRotaPernas rota = RotaDasPernas(c, encomenda);
    if (!rota.TemPernas) return;
    const Currency tarifa =
        MenosDescontoAutorizado(c, permitido, TarifaDaRota(c, rota.Inicial, rota.Final, rota.Distancia, remetente));
    // The comparison is exact to the fourth decimal, with no tolerance, so a client that rounds
    // the tariff to two decimals is refused when the calculated one is 22,995.
    if (valor != tarifa)
        RaiseError("Valor da tarifa da encomenda (" + TextoValor(valor) + ") difere do calculado pelo servidor (" +
                   TextoValor(tarifa) + ").");
}

// The order matters: the discount's row is locked first, then its data is read, then its earlier
// use is looked up. A second terminal with the same code waits at the lock and so looks for the
// use only after the first has finished. The function writes nothing; the discount becomes used
// when the caller saves a parcel carrying its id.
TDescontoAplicado VerificarDescontoAutorizado(platform::Connection& c, const std::string& codigo, int32_t remetente,
                                              const TRotaCortesia& rota, Currency tarifa) {
    const std::string naoCadastrado = "Desconto autorizado " + codigo + " não cadastrado ou indisponível.";
    // The code is compared as typed: MySQL would read "12abc" as the number 12.
    if (!SoDigitos(codigo)) RaiseError(naoCadastrado);

    // Only the discount's row is locked, not the agencies the texts read.
    platform::Query trava(&c);
    // An unconfirmed discount gives no row and gets the same message as an unknown code.
    trava.SetSQL("SELECT Id FROM EncomendaDescontoAutorizado WHERE Id = :Codigo AND Confirmada FOR UPDATE");
    trava.ParamByName("Codigo").SetAsString(codigo);
    trava.Open();
    if (trava.IsEmpty()) RaiseError(naoCadastrado);
    // From here on the id read from the row is used, not the typed text, so a code typed with
    // leading zeros leads to the same discount.
    const int32_t id = trava.Fields(0).AsInteger();

    platform::Query q(&c);
    q.SetSQL("SELECT EncomendaDescontoAutorizado.Id, EncomendaDescontoAutorizado.Percentual, "
             "EncomendaDescontoAutorizado.Pessoa_Id_Cliente, EncomendaDescontoAutorizado.Seccionamento_Id_Inicial, "
             "EncomendaDescontoAutorizado.Seccionamento_Id_Final, "
             "CONCAT(IFNULL(SeccInicial.Codigo, ''), ' - ', IFNULL(SeccInicial.Nome, '')) AS Seccionamento_Inicial_Codigo, "
             "CONCAT(IFNULL(SeccFinal.Codigo, ''), ' - ', IFNULL(SeccFinal.Nome, '')) AS Seccionamento_Final_Codigo "
             "FROM EncomendaDescontoAutorizado "
             "LEFT JOIN Seccionamento SeccInicial ON SeccInicial.Id = EncomendaDescontoAutorizado.Seccionamento_Id_Inicial "
             "LEFT JOIN Seccionamento SeccFinal ON SeccFinal.Id = EncomendaDescontoAutorizado.Seccionamento_Id_Final "
             "WHERE EncomendaDescontoAutorizado.Id = :Id");
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();

    // A locking read sees the parcels other terminals committed while this one waited.
    platform::Query usado(&c);
    // Any parcel carrying the discount counts as its use, including the one being saved if it
    // already has it. A later save of that parcel keeps its discount through
    // VerificarValoresEncomenda, without passing here again.
    usado.SetSQL("SELECT Id FROM Encomenda WHERE EncomendaDescontoAutorizado_Id = :Id LIMIT 1 LOCK IN SHARE MODE");
    usado.ParamByName("Id").SetAsInteger(id);
    usado.Open();
    platform::escritas::Verificado(platform::rpc::rule::State);  // confirmed and unused, under the discount's lock
    if (!usado.IsEmpty()) RaiseError(kMsgDescontoUtilizado);

    if (q.FieldByName("Pessoa_Id_Cliente").AsInteger() != remetente) RaiseError(kMsgDescontoOutroCliente);
    // Start and end are compared separately and in direction. Unlike a promotional price, a
    // discount for 5 to 8 does not serve a parcel going from 8 to 5.
    if (rota.InicialId != q.FieldByName("Seccionamento_Id_Inicial").AsInteger())
        RaiseError("Desconto autorizado com itinerário inicial diferente\r\rDesconto Autorizado inicial: " +
                   q.FieldByName("Seccionamento_Inicial_Codigo").AsString() +
                   "\r         Itinerário Inicial: " + rota.InicialTexto);
    if (rota.FinalId != q.FieldByName("Seccionamento_Id_Final").AsInteger())
        RaiseError("Desconto autorizado com itinerário final diferente\r\rDesconto autorizado final: " +
                   q.FieldByName("Seccionamento_Final_Codigo").AsString() +
                   "\r         Itinerário final: " + rota.FinalTexto);

    TDescontoAplicado r;
    r.Id = id;
    r.Tarifa = tarifa - DescontoPercentual(tarifa, q.FieldByName("Percentual").AsCurrency());
    return r;
}

// An advance answer, read without locks, that may be out of date by the time the return is
// registered; GravarDevolucao repeats both tests under the parcel's lock. It does not look for an
// existing return, which only GravarDevolucao refuses.
bool VerificarDevolucao(platform::Connection& leitura, int32_t encomenda) {
    try {
        auto q = std::make_unique<platform::Query>(&leitura);
        q->SetSQL("SELECT EXISTS(SELECT 1 FROM EncomendaMovimento WHERE EncomendaMovimento.Encomenda_Id = :Id "
                  "AND EncomendaMovimento.Tipo = 'Saída') AS Liberada, "
                  "EXISTS(SELECT 1 FROM EncomendaRetirada WHERE EncomendaRetirada.Encomenda_Id = :Id) AS Retirada");
        q->ParamByName("Id").SetAsInteger(encomenda);
        q->Open();
        // The reasons ("Encomenda já liberada.", "... retirada pelo destinatário.") stay
        // with the client's own check: the answer is only yes or no.
        if (q->FieldByName("Liberada").AsInteger() != 0) return false;
        if (q->FieldByName("Retirada").AsInteger() != 0) return false;
        return true;
    } catch (const std::exception&) {
        // A failed query counts as "may not be returned", so a database error does not open the
        // way to a return.
        return false;
    }
}

namespace {

// Inserts the return and reads it back where it was written: a read replica may not have it yet.
void InserirDevolucao(platform::Connection& c, int32_t encomenda, int32_t agente, platform::TDateTime data,
                      platform::TDateTime hora, const std::string& motivo) {
    // The statement and its read-back share one connection, so the new row is visible before the
    // commit. If it is absent, the exception reaches GravarDevolucao, which rolls back.
    platform::Query q(&c);
    q.SetSQL("INSERT INTO EncomendaDevolucao (Encomenda_Id, Pessoa_Id_AgenteEmitente, DataRegistro, HoraRegistro, "
             "Motivo) VALUES (:Encomenda_Id, :Agente, :DataRegistro, :HoraRegistro, :Motivo)");
    q.ParamByName("Encomenda_Id").SetAsInteger(encomenda);
    q.ParamByName("Agente").SetAsInteger(agente);
    // The date comes from `data` and the time from `hora`, each stripped of its other half, so the
    // two arguments need not describe the same moment.
    q.ParamByName("DataRegistro").SetAsDate(platform::DateOf(data));
    q.ParamByName("HoraRegistro").SetAsTime(platform::TimeOf(hora));
    q.ParamByName("Motivo").SetAsString(motivo);
    q.ExecSQL();
    platform::Query v(&c);
    v.SetSQL("SELECT Encomenda_Id FROM EncomendaDevolucao WHERE EncomendaDevolucao.Encomenda_Id = :EncomendaDevolvida");
    v.ParamByName("EncomendaDevolvida").SetAsInteger(encomenda);
    v.Open();
    if (v.IsEmpty()) RaiseError(kMsgErroDevolver);
}

}  // namespace

// Checks and insert form one unit under the parcel's lock. Existence comes first, because the
// owner check lets an unknown id pass; the three refusals follow, and only then the insert.
void GravarDevolucao(platform::Connection& c, int32_t encomenda, int32_t agente, platform::TDateTime data,
                     platform::TDateTime hora, const std::string& motivo) {
    // SET TRANSACTION applies to the next transaction only: the session's level is
    // untouched afterwards. Inside a caller's transaction the caller's level holds.
    if (!c.InTransaction()) c.ExecSQL("SET TRANSACTION ISOLATION LEVEL READ COMMITTED");
    // Must come after the isolation level is set, since MySQL refuses SET TRANSACTION while a
    // transaction is open.
    c.StartTransaction();
    try {
        // A second terminal returning the same parcel waits here, then sees the first's return.
        if (!Existe(c, "SELECT Id FROM Encomenda WHERE Id = :Id FOR UPDATE", encomenda))
            RaiseError(kMsgEncomendaNaoEncontrada);
        VerificarEncomendaDoPrincipal(c, encomenda);
        if (Existe(c, "SELECT 1 FROM EncomendaMovimento WHERE Encomenda_Id = :Id AND Tipo = 'Saída' LIMIT 1 "
                      "LOCK IN SHARE MODE", encomenda))
            RaiseError(kMsgEncomendaLiberada);
        if (Existe(c, "SELECT 1 FROM EncomendaRetirada WHERE Encomenda_Id = :Id LIMIT 1 LOCK IN SHARE MODE", encomenda))
            RaiseError(kMsgEncomendaRetirada);
        if (Existe(c, "SELECT 1 FROM EncomendaDevolucao WHERE Encomenda_Id = :Id LIMIT 1 LOCK IN SHARE MODE", encomenda))
            RaiseError(kMsgEncomendaDevolvida);
        platform::escritas::Verificado(platform::rpc::rule::State);  // neither released, picked up nor returned
        InserirDevolucao(c, encomenda, agente, data, hora, motivo);
        c.Commit();
    } catch (...) {
        // Releases the locks and undoes the insert, then passes on the original exception, so the
        // caller still sees which refusal it was.
        c.Rollback();
        throw;
    }
}

// Each row chooses its own statement, so one packet may mix new and changed legs. The result
// reflects the last row only; an earlier update that matched nothing does not show in it. A value
// that cannot be read as a packet is answered with `vazio`, like a packet without rows, and no
// transaction is opened.
bool InserirExpedicaoPacote(platform::Connection& c, const platform::Variant& pacote, const char* colunaInicial,
                            const char* colunaFinal, bool vazio) {
    auto p = platform::DataPacket::FromVariant(pacote);
    if (!p || p->Empty()) return vazio;
    c.StartTransaction();
    try {
        // Both statements are prepared once and reused for every row, so each pass must set every
        // parameter of the one it runs, or a value from an earlier row would be written again.
        platform::Query ins(&c), upd(&c);
        ins.SetSQL("INSERT INTO EncomendaExpedicao (Encomenda_Id, Viagem_Id, Seccionamento_Id_Inicial, "
                   "Seccionamento_Id_Final) VALUES (:Encomenda_Id, :Viagem_Id, :Inicial, :Final)");
        upd.SetSQL("UPDATE EncomendaExpedicao SET Viagem_Id = :Viagem_Id, Seccionamento_Id_Inicial = :Inicial, "
                   "Seccionamento_Id_Final = :Final WHERE Id = :Id");
        uint64_t ultimo = 0;
        for (size_t i = 0; i < p->RowCount(); ++i) {
            const int32_t inicial = SeccionamentoIdExigido(c, p->Value(i, colunaInicial).AsString());
            const int32_t final = SeccionamentoIdExigido(c, p->Value(i, colunaFinal).AsString());
            const platform::Variant& id = p->Value(i, "Id");
            // A missing Id counts as 0, a new leg. The reference is compared by address below to
            // tell which statement was chosen, because :Id exists only in the update and
            // :Encomenda_Id only in the insert.
            platform::Query& q = (id.IsEmpty() || id.AsInteger() == 0) ? ins : upd;
            if (&q == &upd) {
                // The update leaves Encomenda_Id alone: a leg stays with its parcel, and ownership
                // is checked through that stored parcel, not through any parcel id in the packet.
                VerificarExpedicaoDoPrincipal(c, id.AsInteger());
                q.ParamByName("Id").SetAsInteger(id.AsInteger());
            } else {
                const int32_t encomenda = p->Value(i, "Encomenda_Id").AsInteger();
                // An insert must name an existing parcel whatever the kind of session, hence the
                // `true`.
                VerificarEncomendaDoPrincipal(c, encomenda, true);
                q.ParamByName("Encomenda_Id").SetAsInteger(encomenda);
            }
            q.ParamByName("Viagem_Id").SetAsInteger(p->Value(i, "Viagem_Id").AsInteger());
            q.ParamByName("Inicial").SetAsInteger(inicial);
            q.ParamByName("Final").SetAsInteger(final);
            ultimo = q.ExecSQL();
        }
        c.Commit();
        return ultimo == 1;
    } catch (...) {
        c.Rollback();
        throw;
    }
}

// An unknown leg passes the owner check and gives 0 rows rather than an error. No transaction is
// opened here; inside a caller's one, the owner check has already locked the leg when the delete
// runs.
uint64_t ExcluirExpedicao(platform::Connection& c, int32_t expedicao) {
    VerificarExpedicaoDoPrincipal(c, expedicao);
    auto q = std::make_unique<platform::Query>(&c);
    q->SetSQL("DELETE FROM EncomendaExpedicao WHERE Id = :Id LIMIT 1");
    q->ParamByName("Id").SetAsInteger(expedicao);
    return q->ExecSQL();
}

}  // namespace encomenda
