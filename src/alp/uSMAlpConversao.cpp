// uSMAlp, reservation conversion at attendance: the ALP's reservation tickets become
// issued tickets of the attending agency's open sale, each on the form the terminal chose.
// Everything runs in one transaction under the ALP's row lock, so a second terminal
// converting the same reservation waits and then finds it substituted.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "alp/uAlpComum.h"
#include "alp/uSMAlp.h"
#include "base/KaNumbers.h"
#include "base/uTipo_Tarifa.h"
#include "host/uConexoesSessao.h"
#include "host/uDonoVenda.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "pricing/uDescontoRegra.h"
#include "pricing/uPrecificacaoMemoria.h"
#include "pricing/uPrecificacaoPipeline.h"
#include "schedules/KaGuardaPoltrona.h"
#include "sales/confirmation/uServicoVerificacoes.h"
#include "sales/recording/uConsultasVenda.h"
#include "sales/recording/uServicoItens.h"
#include "sales/recording/uServicoPassagem.h"
#include "stock/uSMImpressos.h"
#include "host/uDadosReferencia.h"
#include "sales/queries/uConsultasRegrasVenda.h"

using platform::Currency;
using platform::TDateTime;

namespace {

// Percentages are worked out in long double and only the result is brought to two decimals, so 10%
// of 33.33 is stored as 3.33 and later sums start from whole cents.
Currency r2(long double v) { return Currency::FromDouble(double(RoundDecimals(v, 2))); }
long double ld(Currency c) { return (long double)c.ToDouble(); }

using alp::Preencher;

// One reservation still to convert, with what the conversion reads of its ticket.
struct TReservaAlp {
    // Three ids from three tables: the AlpPassagemReserva row, the MSGPA50 ticket and the
    // AlpPassagem itinerary. They share a type, so the compiler won't notice a mix-up.
    int32_t Reserva_Id = 0, Passagem_Id = 0, Itinerario_Id = 0;
    // Sum of the itinerary's 'Efetivo' discounts on the 'Cheia' fare, 0 when there are none. It
    // belongs to the itinerary, so its reservations all read the same amount.
    Currency DescontoItinerario;
    std::string Codigo, Modelo, Serie, Bilhete, NomePass, Fone, Linha, CodOrig, CodDes, CodEmb, Desemb, Categ,
        Sentido, Poltrona, CodAgExt;
    TDateTime Venda, Viagem, Saida, HorInic, DataHoraReserva;
    // A NULL date is read as an empty TDateTime, so these flags are what tells a missing date from
    // a stored one.
    bool TemViagem = false, TemDataHoraReserva = false;
    // A Tarifa of zero, which is also how NULL is read, marks a reservation that was never priced
    // and sends the conversion to the fare search.
    Currency Tarifa, Seguro, TaxaEmb, Pedagio, Balsa;
    // Read for the second version: the itinerary's trip, the company of the trip's line
    // (empty when the trip, its line or the line's company is missing), the raw line code
    // and direction, and the states of the two stations.
    int32_t Viagem_Id = 0;
    std::string EmpresaLinha, CodLin, Sentido50, UF_Origem, UF_Destino;
};

// The fare of a reservation that was never priced.
struct TPrecoReserva {
    // T is the fare, R the resource discount and E the effective discount. R and E are handed to
    // the discount service separately and are not yet taken off T, except where a net ('Líquida')
    // rule has already lowered T and cleared E.
    Currency T, R, E, Seguro, TaxaEmbarque, Balsa, Pedagio;
};

const std::string kPedagio = "PEDÁGIO";

// Compares the text as it comes, with neither trimming nor case folding. "BPE" is enough as a
// prefix, while a voucher must match whole, so a padded "VOUCHER " is not recognised here; the
// sale-item step compares the trimmed model again for that reason.
bool EhBPeOuVoucher(const std::string& modelo) { return modelo.rfind("BPE", 0) == 0 || modelo == "VOUCHER"; }
bool EhECF(const std::string& modelo) { return platform::SameText(modelo.substr(0, 3), "ECF"); }

// Reads the reservations that can still be converted, in row order; a Reserva_Id of zero or less
// takes all those of the ALP. The ALP filter stays in force with an id, so a reservation of
// another ALP gives an empty list, which the caller treats as nothing to do.
std::vector<TReservaAlp> ReservasValidas(platform::Connection& c, int32_t Alp_Id, int32_t Reserva_Id) {
    platform::Query q(&c);
    // A locking read: a reservation another terminal converted while we waited for the
    // ALP's lock is read as it now stands and left alone. A converted reservation row names
    // the issued ticket, which is valid ("N") too: the ticket a conversion issued (its
    // type 7 link) is never a reservation to convert.
    q.SetSQL(std::string("SELECT R.Id AS Reserva_Id, M.Id AS Passagem_Id, P.Id AS Itinerario_Id, IFNULL((SELECT "
                         "SUM(D.Valor) FROM AlpPassagemDesconto D WHERE D.ALPPassagem_Id = P.Id AND D.Tipo = "
                         "'Efetivo' AND D.TipoTarifa = 'Cheia'), 0) AS DescontoItinerario, M.Codigo, M.Modelo, "
                         "M.Serie, M.Bilhete, M.NomePass, M.Fone, IFNULL(M.Linha, M.CodLin) AS Linha, M.CodOrig, "
                         "M.CodDes, M.CodEmb, M.Desemb, M.Categ, IF(M.Sentido = '1', 'Ida', 'Volta') AS Sentido, "
                         "M.Poltrona, M.CodAgExt, M.Venda, CAST(M.Viagem AS DATE) AS Viagem, M.Saida, M.HorInic, "
                         "TIMESTAMP(CAST(M.Viagem AS DATE), IFNULL(M.HorPart, '00:00:00')) AS DataHoraReserva, "
                         "IFNULL(M.Tarifa, 0) AS Tarifa, IFNULL(M.Seguro, 0) AS Seguro, IFNULL(M.TaxaEmb, 0) AS "
                         "TaxaEmb, IFNULL(M.Pedagio, 0) AS Pedagio, IFNULL(M.Balsa, 0) AS Balsa, IFNULL(P.Viagem_Id, 0) "
                         "AS Viagem_Id, (SELECT PE.Codigo FROM Viagem V JOIN Horario H ON H.Id = V.Horario_Id JOIN "
                         "Linha L ON L.Id = H.Linha_Id JOIN PessoaEmpresa PE ON PE.Pessoa_Id = L.Pessoa_Id WHERE V.Id = "
                         "P.Viagem_Id LIMIT 1) AS EmpresaLinha, M.CodLin, M.Sentido AS Sentido50, (SELECT UF.Sigla FROM "
                         "Seccionamento S JOIN Localidade Lo ON Lo.Id = S.Localidade_Id JOIN UF ON UF.Id = Lo.UF_Id "
                         "WHERE S.Codigo = M.CodOrig LIMIT 1) AS UF_Origem, (SELECT UF.Sigla FROM Seccionamento S JOIN "
                         "Localidade Lo ON Lo.Id = S.Localidade_Id JOIN UF ON UF.Id = Lo.UF_Id WHERE S.Codigo = "
                         "M.CodDes LIMIT 1) AS UF_Destino FROM AlpPassagemReserva R JOIN AlpPassagem P ON P.Id = "
                         "R.AlpPassagem_Id JOIN DaROD.MSGPA50 M ON M.Id = R.MSGPA50_Id WHERE P.ALP_Id = :Alp AND "
                         "M.SitBilh = 'N' AND NOT EXISTS(SELECT 1 FROM PassagemVinculo V WHERE "
                         "V.Passagem_Id_Vinculada = M.Id AND V.Tipo = 7)") +
             (Reserva_Id > 0 ? " AND R.Id = :Reserva" : "") + " ORDER BY R.Id FOR UPDATE");
    q.ParamByName("Alp").SetAsInteger(Alp_Id);
    // The placeholder is in the SQL only under this same condition, so the two tests must change
    // together.
    if (Reserva_Id > 0) q.ParamByName("Reserva").SetAsInteger(Reserva_Id);
    q.Open();
    std::vector<TReservaAlp> r;
    for (; !q.Eof(); q.Next()) {
        TReservaAlp x;
        auto texto = [&](const char* n) { return q.FieldByName(n).IsNull() ? std::string() : q.FieldByName(n).AsString(); };
        auto data = [&](const char* n) { return q.FieldByName(n).IsNull() ? TDateTime() : q.FieldByName(n).AsDateTime(); };
        x.Reserva_Id = q.FieldByName("Reserva_Id").AsInteger();
        x.Passagem_Id = q.FieldByName("Passagem_Id").AsInteger();
        x.Itinerario_Id = q.FieldByName("Itinerario_Id").AsInteger();
        x.DescontoItinerario = q.FieldByName("DescontoItinerario").AsCurrency();
        x.Codigo = texto("Codigo");
        x.Modelo = texto("Modelo");
        x.Serie = texto("Serie");
        x.Bilhete = texto("Bilhete");
        x.NomePass = texto("NomePass");
        x.Fone = texto("Fone");
        x.Linha = texto("Linha");
        x.CodOrig = texto("CodOrig");
        x.CodDes = texto("CodDes");
        x.CodEmb = texto("CodEmb");
        x.Desemb = texto("Desemb");
        x.Categ = texto("Categ");
        x.Sentido = texto("Sentido");
        x.Poltrona = texto("Poltrona");
        x.CodAgExt = texto("CodAgExt");
        x.Venda = data("Venda");
        x.TemViagem = !q.FieldByName("Viagem").IsNull();
        x.Viagem = data("Viagem");
        x.Saida = data("Saida");
        // Keeps the time of day alone, since the fare searches take the departure date and the
        // departure time as separate fields.
        x.HorInic = q.FieldByName("HorInic").IsNull() ? TDateTime() : platform::TimeOf(data("HorInic"));
        // NULL when the ticket has no travel date. A missing departure time counts as midnight, so
        // a trip on the 10th without one is reserved for the 10th at 00:00.
        x.TemDataHoraReserva = !q.FieldByName("DataHoraReserva").IsNull();
        x.DataHoraReserva = data("DataHoraReserva");
        x.Tarifa = q.FieldByName("Tarifa").AsCurrency();
        x.Seguro = q.FieldByName("Seguro").AsCurrency();
        x.TaxaEmb = q.FieldByName("TaxaEmb").AsCurrency();
        x.Pedagio = q.FieldByName("Pedagio").AsCurrency();
        x.Balsa = q.FieldByName("Balsa").AsCurrency();
        x.Viagem_Id = q.FieldByName("Viagem_Id").AsInteger();
        x.EmpresaLinha = texto("EmpresaLinha");
        x.CodLin = texto("CodLin");
        x.Sentido50 = texto("Sentido50");
        x.UF_Origem = texto("UF_Origem");
        x.UF_Destino = texto("UF_Destino");
        r.push_back(std::move(x));
    }
    return r;
}

// Declared ahead because Precificar calls it and the body stands further down.
void SomarAdicionais(const platform::rpc::ObjectList<TTarifaAdicional>& lista, TPrecoReserva& p);

// The fare of an unpriced reservation: the base fare, the resource discount and the
// effective discount rule, halved for an elderly ALP, with ferry and tolls.
TPrecoReserva Precificar(const TReservaAlp& r, bool idoso) {
    TServicoVerificacoes verificacoes(*VelumarServidor->ConexaoMysqlGravacao(), *VelumarServidor->ConexaoMysqlLeitura());
    TTarifaCalculo tarifas(*conexoessessao::Gravacao(), *conexoessessao::Leitura());
    TDescontoRegra descontos(*conexoessessao::Gravacao(), *conexoessessao::Leitura());
    // The fare is looked up on the travel date when there is one and the check accepts it,
    // otherwise on the sale date. TarifaPipeline repeats this choice, and the two must agree for
    // both versions to price on the same day.
    const TDateTime data = r.TemViagem && r.Viagem.Value != 0 && verificacoes.VendaPorDataViagemVigencia(r.Viagem)
                               ? platform::DateOf(r.Viagem)
                               : platform::DateOf(r.Venda);
    const int32_t tipoVeiculo = TEventoLinha(*conexoessessao::Gravacao(), *conexoessessao::Leitura()).TipoVeiculo_Id(r.Categ);
    TTarifaClass in;
    in.FLinha = r.Linha;
    in.FDataOperacao = data;
    in.FOrigem = r.CodOrig;
    in.FDestino = r.CodDes;
    in.FEmbarque = r.CodEmb;
    in.FDesembarque = r.Desemb;
    in.FCategoria = r.Categ;
    in.FTipoVeiculo = tipoVeiculo;
    in.FBuscarLinhaEstadual = true;
    in.FBuscarAdicionalLista = true;
    std::unique_ptr<TTarifaClass> base;
    // A search that reports success but returns no fare is a failure too. The message comes from
    // the result object when there is one and from the request otherwise.
    if (!tarifas.BuscarTarifa(in, base) || !base) throw platform::Exception(base ? base->FMsgErro : in.FMsgErro);

    TDescontoBusca busca;
    busca.Tipos = "dtEfetivo";
    busca.DataVenda = data;
    busca.DataViagem = platform::DateOf(r.Viagem);
    busca.Linha_Codigo = r.Linha;
    busca.Horario_Sentido = r.Sentido;
    busca.DataSaida = platform::DateOf(r.Saida);
    busca.HoraSaida = r.HorInic;
    busca.Origem_Codigo = r.CodOrig;
    busca.Destino_Codigo = r.CodDes;
    busca.Embarque_Codigo = r.CodEmb;
    busca.Desembarque_Codigo = r.Desemb;
    busca.Poltrona = platform::StrToIntDef(platform::Trim(r.Poltrona), 0);
    // The discount rule is searched with the fare already less the resource discount: 100.00 with
    // 20.00 off is searched as 80.00.
    busca.Tarifa = base->FTarifa - base->FDescontoRecurso;
    busca.TipoVeiculo_Id = tipoVeiculo;
    descontos.Buscar(busca);
    // P is the rule's percentage, F its fare type, L its fixed net amount and C its fixed full
    // amount. The branches below try P first and turn to L and C only when P is not positive.
    const long double P = ld(busca.Efetivo.Percentagem);
    const std::string F = busca.Efetivo.TipoTarifa;
    const Currency L = busca.Efetivo.ValorLiquido, C = busca.Efetivo.ValorCheio;

    TPrecoReserva p;
    p.T = base->FTarifa;
    p.R = r2(ld(base->FDescontoRecurso));
    // A first value for the effective discount: with T 100.00, R 20.00 and P 10 it is 10% of
    // 80.00, or 8.00. A rule that brings its own fare value starts from zero instead.
    p.E = busca.Efetivo.ValorTarifa == Currency() ? r2(ld(p.T - p.R) * P / 100) : Currency();
    // Halving comes before the rule is applied, so the example becomes T 50.00, R 10.00 and E
    // 4.00. The fixed amounts L and C are used below as they are, without halving.
    if (idoso) {
        p.T = r2(ld(p.T) / 2);
        p.R = r2(ld(p.R) / 2);
        p.E = r2(ld(p.E) / 2);
    }
    const bool liquida = platform::SameText(F, "Líquida");
    // A net rule takes the discount into the fare and clears E, so it isn't deducted again later:
    // T 100.00 and E 8.00 give T 92.00. A full-fare rule leaves T alone and recomputes E on the
    // whole of T, which gives 10.00 here and not 8.00.
    if (P > 0) {
        if (liquida) {
            p.T = p.T - p.E;
            p.E = Currency();
        } else {
            p.E = r2(ld(p.T) * P / 100);
        }
    } else if (liquida) {
        // Net rule without a percentage: the fixed net amount comes off the fare, and a fixed full
        // amount, if there is one, is kept as the discount. With neither a percentage nor L, E is
        // zero and the fare stays as it was.
        if (L > Currency()) {
            p.T = p.T - L;
            if (C > Currency()) p.E = C;
        } else {
            p.T = p.T - p.E;
            p.E = Currency();
        }
    } else if (C > Currency()) {
        p.E = C;
    }
    // Insurance, boarding tax, ferry and tolls are returned unhalved even for an elderly ALP; the
    // conversion drops them for such an ALP when it sets the ticket's amounts.
    if (base->FAdicional > Currency()) SomarAdicionais(base->FAdicionalLista, p);
    p.Seguro = base->FSeguro;
    p.TaxaEmbarque = base->FTaxaEmbarque;
    return p;
}

// Second version: the reservation priced by the full fare pipeline, for its fare
// (paraComplemento false: the fare date, extras searched) or for its complement (the
// reservation's sale date, its own ticket as the authorised-discount ticket, its agency).
TTarifaV1 TarifaPipeline(const TReservaAlp& r, bool paraComplemento) {
    TServicoVerificacoes verificacoes(*VelumarServidor->ConexaoMysqlGravacao(), *VelumarServidor->ConexaoMysqlLeitura());
    TPrecificacaoPipeline precificacao(*conexoessessao::Gravacao(), *conexoessessao::Leitura());
    TTarifaV1 t;
    t.Linha_Codigo = r.Linha;
    t.Origem_Codigo = r.CodOrig;
    t.Destino_Codigo = r.CodDes;
    t.Embarque_Codigo = r.CodEmb;
    t.Desembarque_Codigo = r.Desemb;
    t.Categoria_Codigo = r.Categ;
    t.BuscarLinhaEstadual = true;
    t.Horario_Sentido = r.Sentido;
    t.DataSaida = platform::DateOf(r.Saida);
    t.HoraSaida = r.HorInic;
    t.Poltrona = platform::StrToIntDef(platform::Trim(r.Poltrona), 0);
    // The conversion stores the calculation memory asked for here when it prices an unpriced
    // reservation. The complement run asks for it too but does not use it.
    t.eCalcularBeneficios = true;
    t.eMemoriaDeCalculo = true;
    alp::SessaoDaPrecificacao(t.Sessao);
    if (!paraComplemento) {
        // The same choice of date as in Precificar: the travel date when it is present and
        // accepted, otherwise the sale date.
        t.DataOperacao = r.TemViagem && r.Viagem.Value != 0 && verificacoes.VendaPorDataViagemVigencia(r.Viagem)
                             ? platform::DateOf(r.Viagem)
                             : platform::DateOf(r.Venda);
        t.DataViagem = platform::DateOf(r.Viagem);
        t.BuscarTarifaAdicional = true;
        if (!precificacao.BuscarTarifaDescontoV1(t, true)) throw platform::Exception(t.MsgErro);
        return t;
    }
    // The complement is priced with the dates as the reservation holds them, without cutting the
    // time, and with the sale date as the operation date. The travel-date choice above plays no
    // part here.
    t.DataViagem = r.Viagem;
    t.DataVenda = t.DataOperacao = r.Venda;
    t.eMostrarMsgErro = true;
    // The ticket named is the reservation's own, under its old key, because the discount was
    // authorised for that ticket and not for the new form.
    t.DescontoAutorizado.Empresa_Codigo = r.Codigo;
    t.DescontoAutorizado.Modelo_Codigo = r.Modelo;
    t.DescontoAutorizado.Serie_Codigo = r.Serie;
    t.DescontoAutorizado.Bilhete_Codigo = r.Bilhete;
    t.Agencia_Codigo = r.CodAgExt;
    t.TipoAproveitamento = "mlAprovMedio";
    // The refusal thrown inside this block also passes through the catch, which keeps its message.
    // A lock conflict leaves unchanged, so that Converter can still tell it from a pricing error.
    try {
        if (!precificacao.BuscarTarifaDescontoV1(t, true))
            throw platform::Exception("Erro ao consultar tarifa desconto: " + t.MsgErro);
    } catch (const std::exception& e) {
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception(platform::MessageOf(e));
    }
    return t;
}

// The ferry and the tolls among a fare's additions.
void SomarAdicionais(const platform::rpc::ObjectList<TTarifaAdicional>& lista, TPrecoReserva& p) {
    // Null entries are skipped. The ferry must match its whole name, while a toll needs only the
    // prefix, so several toll entries add up: 3.00 and 2.50 give 5.50. Other additions are left
    // out of the ticket. The prefix is cut by kPedagio.size() because its accented letter may take
    // more than one byte.
    for (const auto& a : lista) {
        if (!a) continue;
        if (platform::SameText(a->FDescricao, "BALSA")) p.Balsa += a->FValor;
        else if (platform::SameText(a->FDescricao.substr(0, kPedagio.size()), kPedagio)) p.Pedagio += a->FValor;
    }
}

// The complement of the new ticket: a copy of the reservation's priced complement, or the
// net-fare values of the reservation's stretch (the second version also its taxes and the
// total paid, from the full pipeline).
void GravarComplemento(platform::Connection& c, const TReservaAlp& r, int32_t nova, bool v2) {
    platform::Query q(&c);
    // Sorts the reservation into three cases: a complement with a fare type is copied, one without
    // a type is recalculated and taken over, and no row at all leads to an insert. The join only
    // fetches the itinerary's trip, yet a missing itinerary also gives no row.
    q.SetSQL("SELECT C.Id, IFNULL(C.TarifaTipo, '') AS TarifaTipo, P.Viagem_Id FROM DaROD.MSGPA50Complemento C JOIN "
             "AlpPassagem P ON P.Id = :Itinerario WHERE C.MSGPA50_Id = :Id ORDER BY C.Id LIMIT 1");
    q.ParamByName("Id").SetAsInteger(r.Passagem_Id);
    q.ParamByName("Itinerario").SetAsInteger(r.Itinerario_Id);
    q.Open();
    if (!q.Eof() && !q.FieldByName("TarifaTipo").AsString().empty()) {
        platform::Query i(&c);
        // Copies into a new row, so the reservation's ticket keeps its own complement. The second
        // version leaves the two service-fee columns NULL instead of copying them.
        i.SetSQL("INSERT INTO DaROD.MSGPA50Complemento (MSGPA50_Id, Viagem_Id, TarifaTipo, TarifaReal, "
                 "TarifaPromocional, DescontoValor, DescontoPercentagem, DescontoMsgPassagem, DescontoBeneficio, "
                 "ValorTotalPago, ICMSValor, ICMSPercentagem, OutrosTributosValor, OutrosTributosPercentagem, "
                 "Pessoa_Id, IDAmigo, Desconto_Id, IntermediacaoValor, IntermediacaoPercentagem, TaxaServicoValor, "
                 "TaxaServicoPercentagem) SELECT :Nova, Viagem_Id, TarifaTipo, TarifaReal, TarifaPromocional, "
                 "DescontoValor, DescontoPercentagem, DescontoMsgPassagem, DescontoBeneficio, ValorTotalPago, "
                 "ICMSValor, ICMSPercentagem, OutrosTributosValor, OutrosTributosPercentagem, Pessoa_Id, IDAmigo, "
                 "Desconto_Id, IntermediacaoValor, IntermediacaoPercentagem, IF(:V2, NULL, TaxaServicoValor), "
                 "IF(:V2, NULL, TaxaServicoPercentagem) FROM DaROD.MSGPA50Complemento WHERE Id = :Id");
        i.ParamByName("V2").SetAsInteger(v2 ? 1 : 0);
        i.ParamByName("Nova").SetAsInteger(nova);
        i.ParamByName("Id").SetAsInteger(q.FieldByName("Id").AsInteger());
        i.ExecSQL();
        return;
    }
    // An existing row without a fare type is not copied: the updates below change its MSGPA50_Id
    // to the new ticket, and the reservation's ticket no longer has it.
    const bool existe = !q.Eof();
    const int32_t complemento = existe ? q.FieldByName("Id").AsInteger() : 0;
    if (v2) {
        const TTarifaV1 t = TarifaPipeline(r, true);
        const Currency gravar = t.TarifaCalculada.TarifaGravar;
        TEventoUF ufs(*conexoessessao::Gravacao(), *conexoessessao::Leitura());
        const double icms = ufs.ICMSUFEquivalencia_Seccionamento(r.CodOrig, r.CodDes);
        // The reduction call gets its own variable, so gravar, which is used again for the
        // promotional fare and the other taxes, cannot be changed by it.
        Currency baseTarifa = gravar;
        const Currency base = ufs.ValorReducaoBaseDeCalculoUF(r.CodOrig, r.CodDes, baseTarifa);
        const Currency outros = ParametroGlobal().AsCurrency("OutrosTributos");
        platform::Query w(&c);
        w.SetSQL(existe ? "UPDATE DaROD.MSGPA50Complemento SET MSGPA50_Id = :Nova, Viagem_Id = :Viagem, TarifaTipo = "
                          "'Líquida', TarifaReal = :TarifaReal, TarifaPromocional = :TarifaPromocional, DescontoValor = "
                          ":DescontoValor, DescontoPercentagem = :DescontoPercentagem, DescontoMsgPassagem = NULLIF(:Msg, "
                          "''), ValorTotalPago = :Total, ICMSPercentagem = :ICMSPercentagem, ICMSValor = :ICMSValor, "
                          "OutrosTributosPercentagem = :OutrosPercentagem, OutrosTributosValor = :OutrosValor WHERE Id "
                          "= :Id"
                        : "INSERT INTO DaROD.MSGPA50Complemento (MSGPA50_Id, Viagem_Id, TarifaTipo, TarifaReal, "
                          "TarifaPromocional, DescontoValor, DescontoPercentagem, DescontoMsgPassagem, ValorTotalPago, "
                          "ICMSPercentagem, ICMSValor, OutrosTributosPercentagem, OutrosTributosValor) VALUES (:Nova, "
                          ":Viagem, 'Líquida', :TarifaReal, :TarifaPromocional, :DescontoValor, :DescontoPercentagem, "
                          "NULLIF(:Msg, ''), :Total, :ICMSPercentagem, :ICMSValor, :OutrosPercentagem, :OutrosValor)");
        if (existe) w.ParamByName("Id").SetAsInteger(complemento);
        w.ParamByName("Nova").SetAsInteger(nova);
        // No trip is read as 0 but must be written as NULL, since 0 is not the id of a trip.
        if (r.Viagem_Id == 0) w.ParamByName("Viagem").Clear(platform::FieldType::Integer);
        else w.ParamByName("Viagem").SetAsInteger(r.Viagem_Id);
        w.ParamByName("TarifaReal").SetAsCurrency(t.TarifaCalculada.TarifaReal);
        w.ParamByName("TarifaPromocional").SetAsCurrency(gravar);
        w.ParamByName("DescontoValor").SetAsCurrency(t.TarifaCalculada.DescontoValor);
        w.ParamByName("DescontoPercentagem").SetAsCurrency(t.TarifaCalculada.DescontoPercentual);
        w.ParamByName("Msg").SetAsString(t.TarifaCalculada.DescontoMsgPassagem);
        // The total adds the amounts read from the reservation, not those of the pipeline: fare
        // 80.00, boarding tax 5.00, toll 3.00, no ferry and insurance 2.00 make 90.00.
        w.ParamByName("Total").SetAsCurrency(r.Tarifa + r.TaxaEmb + r.Pedagio + r.Balsa + r.Seguro);
        w.ParamByName("ICMSPercentagem").SetAsFloat(icms);
        // ICMS is taken on the reduced base, the other taxes on the unreduced fare. With a fare of
        // 100.00, a base reduced to 80.00, ICMS of 12% and other taxes of 5%, the values are 9.60
        // and 5.00.
        w.ParamByName("ICMSValor").SetAsCurrency(r2(ld(base) / 100 * icms));
        w.ParamByName("OutrosPercentagem").SetAsCurrency(outros);
        w.ParamByName("OutrosValor").SetAsCurrency(r2(ld(gravar) / 100 * ld(outros)));
        w.ExecSQL();
        return;
    }

    // First version from here on: the fare and its discount come from the older fare search, and
    // neither taxes nor a total are written.
    TTarifaCalculo tarifas(*conexoessessao::Gravacao(), *conexoessessao::Leitura());
    TTarifaDesconto_v2 t;
    t.Linha_Codigo = r.Linha;
    t.DataViagem = r.Viagem;
    t.DataVenda = r.Venda;
    t.DataSaida = platform::DateOf(r.Saida);
    t.HoraSaida = r.HorInic;
    t.Categoria_Codigo = r.Categ;
    t.TipoVeiculo_Id = TEventoLinha(*conexoessessao::Gravacao(), *conexoessessao::Leitura()).TipoVeiculo_Id(r.Categ);
    t.Origem_Codigo = r.CodOrig;
    t.Destino_Codigo = r.CodDes;
    t.Embarque_Codigo = r.CodEmb;
    t.Desembarque_Codigo = r.Desemb;
    t.BuscarLinhaEstadual = true;
    t.MostrarMsgErro = true;
    t.DescontoAutorizado.Empresa_Codigo = r.Codigo;
    t.DescontoAutorizado.Modelo_Codigo = r.Modelo;
    t.DescontoAutorizado.Serie_Codigo = r.Serie;
    t.DescontoAutorizado.Bilhete_Codigo = r.Bilhete;
    t.DescontoBusca.Tipos = "dtEfetivo";
    t.DescontoBusca.Horario_Sentido = r.Sentido;
    t.DescontoBusca.Agencia_Codigo = r.CodAgExt;
    t.DescontoBusca.TipoAproveitamento = "mlAprovMedio";
    t.DescontoBusca.TipoVeiculo_Id = t.TipoVeiculo_Id;
    // A blank seat leaves the search field untouched, while a seat that is not a number is sent as
    // 0.
    if (!platform::Trim(r.Poltrona).empty())
        t.DescontoBusca.Poltrona = platform::StrToIntDef(platform::Trim(r.Poltrona), 0);
    try {
        tarifas.BuscarTarifaDesconto_v2(t);
    } catch (const std::exception& e) {
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception(platform::MessageOf(e));
    }
    // A percentage that is not positive counts as none. The fare type is then emptied as well, so
    // D is zero and the net branch below is skipped.
    const long double P = t.DescontoBusca.Efetivo.Percentagem > Currency() ? ld(t.DescontoBusca.Efetivo.Percentagem) : 0;
    const std::string F = P > 0 ? t.DescontoBusca.Efetivo.TipoTarifa : std::string();
    // The stretch's own fare is the base when the search returned resource kilometres, otherwise
    // the real fare.
    Currency base = t.KmRecurso > Currency() ? t.Tarifa : t.TarifaReal;
    const Currency D = r2(ld(base) * P / 100);
    // D is worked out once and not again when the base changes. With a base of 100.00 and 10%, D
    // is 10.00 and the net fare 90.00; unless the progressive discount is net too, the result is
    // replaced by the stretch fare less that same D, so a Tarifa of 95.00 gives 85.00.
    if (platform::SameText(F, "Líquida")) {
        if (base > Currency()) base = base - D;
        if (!platform::SameText(t.DescontoProgressivo.DesctoEfetivo.TipoTarifa, "Líquida"))
            base = r2(ld(t.Tarifa)) - D;
    }
    platform::Query w(&c);
    // The update also takes the trip from the itinerary, whereas the insert does not name the trip
    // column.
    if (existe) {
        w.SetSQL("UPDATE DaROD.MSGPA50Complemento SET MSGPA50_Id = :Nova, Viagem_Id = (SELECT Viagem_Id FROM "
                 "AlpPassagem WHERE Id = :Itinerario), TarifaTipo = 'Líquida', TarifaReal = :TarifaReal, "
                 "TarifaPromocional = :TarifaPromocional, DescontoValor = :DescontoValor, DescontoPercentagem = "
                 ":DescontoPercentagem, DescontoMsgPassagem = :Msg WHERE Id = :Id");
        w.ParamByName("Itinerario").SetAsInteger(r.Itinerario_Id);
        w.ParamByName("Id").SetAsInteger(complemento);
    } else {
        w.SetSQL("INSERT INTO DaROD.MSGPA50Complemento (MSGPA50_Id, TarifaTipo, TarifaReal, TarifaPromocional, "
                 "DescontoValor, DescontoPercentagem, DescontoMsgPassagem) VALUES (:Nova, 'Líquida', :TarifaReal, "
                 ":TarifaPromocional, :DescontoValor, :DescontoPercentagem, :Msg)");
    }
    w.ParamByName("Nova").SetAsInteger(nova);
    w.ParamByName("TarifaReal").SetAsCurrency(t.TarifaReal);
    w.ParamByName("TarifaPromocional").SetAsCurrency(base);
    w.ParamByName("DescontoValor").SetAsCurrency(D);
    w.ParamByName("DescontoPercentagem").SetAsFloat(double(P));
    w.ParamByName("Msg").SetAsString(t.DescontoMsgPassagem);
    w.ExecSQL();
}

// Second version: the agency's intermediation fee on a ticket of an ALP not sold at the
// agency, when the agency charges it on this kind of stretch.
void CobrarIntermediacao(const TReservaAlp& r, int32_t nova, const std::string& agencia) {
    // Each test that finds no fee to charge returns quietly, and the ticket keeps its full fare.
    // Only a failed write at the end raises an error.
    TEventoSeccionamento agencias(*conexoessessao::Gravacao(), *conexoessessao::Leitura());
    if (!agencias.VerificarIntermediacaoAtiva(agencia)) return;
    const std::string tipo = agencias.VerificarIntermediacaoTipoTrecho(agencia);
    const bool mesmaUF = dadosreferencia::UF_Seccionamento(*VelumarServidor->ConexaoMysqlGravacao(), r.CodOrig) == dadosreferencia::UF_Seccionamento(*VelumarServidor->ConexaoMysqlGravacao(), r.CodDes);
    // "FEDERAL" charges only when the two stations lie in different states and "ESTADUAL" only
    // when they lie in the same one. With another value the fee applies to both kinds of stretch.
    if ((tipo == "FEDERAL" && mesmaUF) || (tipo == "ESTADUAL" && !mesmaUF)) return;
    const Currency pi = consultasregrasvenda::EmpresaSeccionamentoPercentualIntermediacao(*VelumarServidor->ConexaoMysqlGravacao(),
        dadosreferencia::Empresa_CodigoVoucher(*VelumarServidor->ConexaoMysqlGravacao(), agencia), agencia);
    if (pi == Currency()) return;
    // Charged on the fare read from the reservation, not on the amount written to the new ticket.
    // A fare of 80.00 at 10% gives a fee of 8.00 and a net fare of 72.00; the net is found by
    // subtraction, so the two parts add up to the fare again.
    const Currency valor = RoundTo(Currency::FromDouble(double(ld(pi) / 100 * ld(r.Tarifa))), -2);
    const Currency liquida = RoundTo(r.Tarifa - valor, -2);
    // Raising the error makes the whole conversion fail, so a ticket is not issued with its fee
    // missing.
    if (!consultasregrasvenda::AtualizarIntermediacaoPassagem(*VelumarServidor->ConexaoMysqlGravacao(), nova, liquida, valor, pi))
        throw platform::Exception("Erro ao emitir intermediação...");
}

}  // namespace

// Both versions are published with the same argument names and the same rule text. The checks
// behind the text are in Converter and ConverterReservas, which both versions run, so a new rule
// belongs there and in this text.
void TSMAlp::PublishConversao(platform::rpc::MethodTable<TSMAlp>& t) {
    namespace rule = platform::rpc::rule;
    constexpr const char* kRegraConversao =
        "the agency and agent named must be the principal's, the sale written must be the "
        "principal's agency's, and the ALP must be one the principal's agency may serve (its "
        "destination or issuing agency, any agency for a web ALP; none recorded: refused); only "
        "reservations still pending in the sale are converted, under the ALP's lock and the seat "
        "guard";
    t.Publish("AlpVendaItemReserva", &TSMAlp::AlpVendaItemReserva,
              {"Alp_Id", "AlpPassagemReserva_Id", "Venda_Id", "Seccionamento_Codigo", "Funcionario_CodigoSAT",
               "Terminal_Nome", "pImpresso", "TipoVoucherConfigurado"})
        .Writes(rule::Owner | rule::State, kRegraConversao);
    t.Publish("AlpVendaItemReserva_V2", &TSMAlp::AlpVendaItemReserva_V2,
              {"Alp_Id", "AlpPassagemReserva_Id", "Venda_Id", "Seccionamento_Codigo", "Funcionario_CodigoSAT",
               "Terminal_Nome", "pImpresso", "TipoVoucherConfigurado"})
        .Writes(rule::Owner | rule::State, kRegraConversao);
}

// Packs the arguments into the form that Converter takes; whatever differs between the two
// versions is decided later from the fields of x.
void TSMAlp::AlpVendaItemReserva(int32_t Alp_Id, int32_t AlpPassagemReserva_Id, int32_t Venda_Id,
                                 const std::string& Seccionamento_Codigo, const std::string& Funcionario_CodigoSAT,
                                 const std::string& Terminal_Nome, const TImpressoPersistent& pImpresso,
                                 bool TipoVoucherConfigurado) {
    TConversaoReserva x{Alp_Id, AlpPassagemReserva_Id, Venda_Id, Seccionamento_Codigo, Funcionario_CodigoSAT,
                        Terminal_Nome, pImpresso, TipoVoucherConfigurado};
    Converter(x);
}

// The voucher flag is accepted so that both calls have the same arguments, but it is not used:
// false is passed on, and the ticket update keeps the copied Tipo in this version.
void TSMAlp::AlpVendaItemReserva_V2(int32_t Alp_Id, int32_t AlpPassagemReserva_Id, int32_t Venda_Id,
                                    const std::string& Seccionamento_Codigo, const std::string& Funcionario_CodigoSAT,
                                    const std::string& Terminal_Nome, const TImpressoPersistent& pImpresso,
                                    bool /*TipoVoucherConfigurado*/) {
    TConversaoReserva x{Alp_Id, AlpPassagemReserva_Id, Venda_Id, Seccionamento_Codigo, Funcionario_CodigoSAT,
                        Terminal_Nome, pImpresso, false};
    x.V2 = true;
    Converter(x);
}

// Does the checks that need no lock and then runs ConverterReservas in a transaction. Refusals
// raised before the try block reach the caller with their own message, while those raised inside
// it get the conversion prefix.
void TSMAlp::Converter(TConversaoReserva& x) {
    // Both versions need the form's company. The second issues under the company of the trip's
    // line, but still refuses a form whose company is blank.
    if (platform::Trim(x.Impresso.Empresa_Codigo).empty()) {
        VelumarServidor->InserirLog("AlpVendaItemReserva pImpresso.Empresa_Codigo em branco / null");
        throw platform::Exception(
            "Erro ao tentar converter reserva em passagem \"Empresa em branco\"! Tente novamente!");
    }
    // The tickets are issued in the attending agency's and employee's names, into a sale
    // of that agency: all three must be the terminal's.
    VerificarPrincipalSeccionamentoCodigo(x.Seccionamento_Codigo);
    VerificarPrincipalCodigoSAT(x.Funcionario_CodigoSAT);
    platform::Connection& c = *VelumarServidor->ConexaoMysqlGravacao();
    VerificarVendaDoPrincipal(c, x.Venda_Id);
    // Read once before the transaction, so a repeated run works with the same setting.
    if (x.V2) x.PedagioIntegrado = ParametroGlobal().AsBoolean("PedagioAdicionalIntegrado");
    try {
        // ConverterReservas gets x as const and reads the database afresh, so a run that is
        // repeated carries nothing over from the one before.
        RodadasLeituraConfirmada(c, "conversão de reserva da ALP", [&](platform::Connection& cx) {
            ConverterReservas(cx, x);
        });
    } catch (const std::exception& e) {
        // The conflict keeps its type for the code that called us; wrapping it would turn it into
        // an ordinary message.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception("Erro ao converter reserva em passagem atendimento\r\n" + platform::MessageOf(e));
    }
}

// Converts one reservation: finds it, prices it if needed, copies its ticket onto the chosen form,
// corrects the copy, adds it to the sale and retires the old ticket. The old ticket's link is
// written near the end, since it needs the new ticket's id. An exception at any step leaves the
// conversion undone.
void TSMAlp::ConverterReservas(platform::Connection& cx, const TConversaoReserva& x) {
    const int32_t Alp_Id = x.Alp_Id, Venda_Id = x.Venda_Id;
    const std::string& Seccionamento_Codigo = x.Seccionamento_Codigo;
    const std::string& Funcionario_CodigoSAT = x.Funcionario_CodigoSAT;
    const TImpressoPersistent& pImpresso = x.Impresso;
    // Taken before the pending count and the reservation list are read. Read earlier, both could
    // describe the state before another terminal's conversion.
    alp::TravarAlp(cx, Alp_Id);
    alp::VerificarAtendimentoDoPrincipal(cx, Alp_Id);
    const int pendente = alp::PendenteNaVenda(cx, Alp_Id, Venda_Id);
    VelumarServidor->InserirLog("Venda: " + std::to_string(Venda_Id) + " ALP: " + std::to_string(Alp_Id));
    VelumarServidor->InserirLog("Quantidade pendente: " + std::to_string(pendente));
    // Nothing left to convert is not an error: a terminal that waited for the lock while another
    // finished the work returns normally, with nothing changed.
    if (pendente <= 0) return;

    platform::Query a(&cx);
    a.SetSQL("SELECT IFNULL(Alp.Tipo, '') AS Tipo, IFNULL(Alp.Idoso, 0) AS Idoso, (SELECT PE.Codigo FROM Requisicao Rq "
             "JOIN Contrato Ct ON Ct.Id = Rq.Contrato_Id JOIN PessoaEmpresa PE ON PE.Pessoa_Id = Ct.Pessoa_Id_Empresa "
             "WHERE Rq.Id = Alp.Requisicao_Id LIMIT 1) AS EmpresaContrato FROM Alp WHERE Alp.Id = :Id");
    a.ParamByName("Id").SetAsInteger(Alp_Id);
    a.Open();
    if (a.Eof()) return;
    const std::string tipoAlp = a.FieldByName("Tipo").AsString();
    const bool idoso = a.FieldByName("Idoso").AsInteger() != 0;
    const std::string empresaContrato =
        a.FieldByName("EmpresaContrato").IsNull() ? std::string() : a.FieldByName("EmpresaContrato").AsString();

    const std::vector<TReservaAlp> reservas = ReservasValidas(cx, Alp_Id, x.AlpPassagemReserva_Id);
    // A reservation that was asked for by id and has already been converted also ends here,
    // without an error.
    if (reservas.empty()) return;
    // One form serves one ticket: several reservations at once would all be copied onto
    // the same form key.
    if (reservas.size() > 1)
        throw platform::Exception("A ALP tem " + std::to_string(reservas.size()) +
                                  " reservas válidas: informe a reserva a converter, uma por impresso.");
    // The second version issues under the company of the trip's line: a reservation
    // without one cannot be issued, and is named rather than skipped.
    if (x.V2)
        for (const TReservaAlp& r : reservas)
            if (r.EmpresaLinha.empty())
                throw platform::Exception("A reserva " + std::to_string(r.Reserva_Id) +
                                          " da ALP não tem viagem, linha ou empresa da linha.");

    const std::string empresaFormulario = platform::Trim(pImpresso.Empresa_Codigo);
    const std::string modelo = platform::Trim(pImpresso.Modelo_Codigo);
    const std::string serie = platform::Trim(pImpresso.Serie_Codigo);
    // Ticket numbers are compared as ten-character text, so 1234 becomes "0000001234". The queries
    // on Bilhete below do no padding of their own.
    const std::string numero = Preencher(std::to_string(pImpresso.Bilhete_Numero), 10, '0');
    // Tests the model as the terminal sent it, not the trimmed copy above, so padding around the
    // code can make this false.
    const bool virtual_ = EhBPeOuVoucher(pImpresso.Modelo_Codigo);

    // The ticket copy, its toll and discount and the sale items are written through the
    // sales services on this transaction's connection; the copy reads the stretch tax and
    // the agency clock from the fares and events modules.
    TServicoPassagem passagens(cx, conexoessessao::Leitura, {});
    TServicoItens itens(cx);
    TConsultasVenda consultas;
    // The checks above leave exactly one reservation, so the body runs once. The form key is
    // worked out before the loop and would be shared by a second pass.
    for (const TReservaAlp& r : reservas) {
        // The company in the new ticket's key: that of the trip's line in the second version, that
        // of the form in the first. The search for a used number, the copy, the sale item and the
        // claim of the form all use this value.
        const std::string empresa = x.V2 ? platform::Trim(r.EmpresaLinha) : empresaFormulario;
        if (!virtual_ && !x.V2)
            VelumarServidor->InserirLog("ALP -> " + std::to_string(Alp_Id) +
                                        " Verificando Impresso agente Emissão ALP/Televenda/Web: " +
                                        Seccionamento_Codigo + " SAT " + Funcionario_CodigoSAT +
                                        " Terminal: " + x.Terminal_Nome + " Empresa: " + empresa);
        const bool semPreco = r.Tarifa == Currency();
        TPrecoReserva preco;
        std::optional<TTarifaV1> memoria;
        if (semPreco && x.V2) {
            // The second version fills the same price structure as Precificar, so the steps below
            // need not know which one priced the reservation. The elderly half fare is not applied
            // in this function.
            TTarifaV1 t = TarifaPipeline(r, false);
            preco.T = t.TarifaCalculada.TarifaReal;
            preco.R = r2(ld(t.DescontoRecurso));
            preco.E = r2(ld(t.TarifaCalculada.DescontoEfetivo));
            if (t.Adicional > Currency()) SomarAdicionais(t.AdicionalLista, preco);
            preco.Seguro = t.Seguro;
            preco.TaxaEmbarque = t.TaxaEmbarque;
            // Kept for later because it can only be stored once the new ticket has an id. The move
            // comes last: t must not be read after it.
            if (t.ePrecificacao && t.Precificacao_Id != 0 && !t.MemoriaDeCalculo.empty()) memoria = std::move(t);
        } else if (semPreco) {
            preco = Precificar(r, idoso);
        }

        const alp::TVendaAtendimento vendaAtendimento = alp::VendaDoAtendimento(cx, Venda_Id);
        // The sale's seller becomes the ticket's operator, and the sale's agency and seller go to
        // the discount service. The ticket's own agency is the attending one named in the call.
        const std::string& agenciaVenda = vendaAtendimento.Agencia;
        const std::string& vendedor = vendaAtendimento.Vendedor;

        // A form number carries one valid ticket.
        platform::Query livre(&cx);
        // LPAD brings the key to the width in which the table stores it: company "12" is searched
        // as "00012", and the model is filled with blanks on the left. Only a ticket in state 'N'
        // blocks the number; one in another state does not.
        livre.SetSQL("SELECT Id FROM DaROD.MSGPA50 WHERE Empresa = LPAD(:Empresa, 5, '0') AND Modelo = LPAD(:Modelo, "
                     "10, ' ') AND Serie = LPAD(:Serie, 5, ' ') AND Bilhete = :Bilhete AND SitBilh = 'N' LIMIT 1");
        livre.ParamByName("Empresa").SetAsString(empresa);
        livre.ParamByName("Modelo").SetAsString(modelo);
        livre.ParamByName("Serie").SetAsString(serie);
        livre.ParamByName("Bilhete").SetAsString(numero);
        livre.Open();
        if (!livre.Eof())
            throw platform::Exception("O bilhete " + modelo + " " + serie + " " + numero + " já pertence à passagem " +
                                      livre.Fields(0).AsString() + ".");

        // The series stands before the model in both keys, unlike in the sale-item and form calls
        // further down. They are all strings, so swapped arguments would compile. The source is
        // the reservation's ticket, the target the form.
        passagens.ClonarPassagem(r.Codigo, r.Serie, r.Modelo, r.Bilhete, empresa, serie, modelo, numero, &cx);
        VelumarServidor->InserirLog("Convertendo ALP/Televenda/WEB: " + empresa + " Modelo: " + modelo +
                                    " Serie: " + serie + " Numero: " + numero);
        platform::Query id(&cx);
        // Finds the copy by its key. The newest id is taken because an older ticket that is no
        // longer in state 'N' may carry the same number.
        id.SetSQL("SELECT Id FROM DaROD.MSGPA50 WHERE Empresa = LPAD(:Empresa, 5, '0') AND Modelo = LPAD(:Modelo, 10, "
                  "' ') AND Serie = LPAD(:Serie, 5, ' ') AND Bilhete = :Bilhete ORDER BY Id DESC LIMIT 1");
        id.ParamByName("Empresa").SetAsString(empresa);
        id.ParamByName("Modelo").SetAsString(modelo);
        id.ParamByName("Serie").SetAsString(serie);
        id.ParamByName("Bilhete").SetAsString(numero);
        id.Open();
        if (id.Eof())
            throw platform::Exception(x.V2 ? "Não foi possível encontrar a passagem!" : "Passagem não encontrada no sistema.");
        const int32_t nova = id.Fields(0).AsInteger();
        if (memoria)
            TPrecificacaoMemoria(cx).GravarMemoriaDeCalculo(
                nova, memoria->Precificacao_Id, memoria->TarifaPraticada, memoria->TarifaPrecificada,
                memoria->MemoriaDeCalculo);

        // Money: the reservation's own amounts unless it was never priced.
        Currency tarifa = r.Tarifa, seguro = r.Seguro, taxa = r.TaxaEmb, balsa = r.Balsa, pedagio = r.Pedagio;
        // An unpriced elderly ticket gets the fare alone, with the other amounts at zero, and
        // other unpriced tickets get all the amounts found. An unpriced 'Requisitada' ALP that is
        // not elderly matches neither branch and keeps the reservation's amounts, so its fare
        // stays zero.
        if (semPreco && idoso) {
            tarifa = preco.T;
            seguro = taxa = balsa = pedagio = Currency();
        } else if (semPreco && tipoAlp != "Requisitada") {
            tarifa = preco.T;
            seguro = preco.Seguro;
            taxa = preco.TaxaEmbarque;
            balsa = preco.Balsa;
            pedagio = preco.Pedagio;
        }
        // Second version, priced reservation on an interstate trip: the toll goes into the
        // fare and is kept as the ticket's integrated toll.
        Currency pedagioIntegrado;
        // A fare of 80.00 with a toll of 6.00 becomes a fare of 86.00 and a toll of zero, with
        // 6.00 kept apart as the integrated toll. A reservation without a toll has it looked up
        // for today. Two stations whose states are both missing compare as equal, so nothing is
        // integrated for them.
        if (x.V2 && !semPreco && x.PedagioIntegrado && !platform::SameText(r.UF_Origem, r.UF_Destino)) {
            pedagioIntegrado = r.Pedagio != Currency()
                                   ? r.Pedagio
                                   : TTarifaTributos(cx).Func_ConsPedagio(
                                         r.CodLin, r.Categ, r.CodOrig, r.CodDes, r.Sentido50, platform::Now());
            tarifa = r.Tarifa + pedagioIntegrado;
            pedagio = Currency();
        }
        std::string codigo;
        // Company code for the copy in the second version: a voucher takes the contract's company
        // or, without one, the agency's voucher company, and other models take the line's company.
        // In the first version it stays empty, and the update then keeps the copied code.
        if (x.V2)
            codigo = !platform::SameText(modelo, "VOUCHER") ? empresa
                     : !empresaContrato.empty()             ? empresaContrato
                                                            : dadosreferencia::Empresa_CodigoVoucher(*VelumarServidor->ConexaoMysqlGravacao(), Seccionamento_Codigo);
        // Records the itinerary's discount against the new ticket's key. Unpriced reservations are
        // left out because their discounts go through DescontoPassagem further down.
        if (!semPreco && !idoso && r.DescontoItinerario != Currency()) {
            const TDateTime agora = dadosreferencia::DataHoraSeccionamento(*VelumarServidor->ConexaoMysqlGravacao(), Seccionamento_Codigo);
            platform::Query d(&cx);
            d.SetSQL("INSERT INTO DaROD.Desconto (UsuarioSAT, Agencia, DataGravacao, HoraGravacao, Nome) VALUES "
                     "(:UsuarioSAT, :Agencia, :Data, :Hora, 'ALP/TELEVENDA')");
            d.ParamByName("UsuarioSAT").SetAsString(Funcionario_CodigoSAT);
            d.ParamByName("Agencia").SetAsString(Seccionamento_Codigo);
            d.ParamByName("Data").SetAsDate(agora);
            d.ParamByName("Hora").SetAsTime(agora);
            d.ExecSQL();
            // Must be read before the item insert, which needs this id and would itself replace
            // the last id on the connection.
            const int32_t desconto = VelumarServidor->GetLastInsertId(&cx);
            platform::Query di(&cx);
            di.SetSQL("INSERT INTO DaROD.DescontoItem (Desconto_Id, Empresa, Modelo, Serie, Bilhete, Tipo, "
                      "ValorDesconto) VALUES (:Desconto_Id, :Empresa, :Modelo, :Serie, :Bilhete, 'Efetivo', :Valor)");
            di.ParamByName("Desconto_Id").SetAsInteger(desconto);
            di.ParamByName("Empresa").SetAsString(empresa);
            di.ParamByName("Modelo").SetAsString(modelo);
            di.ParamByName("Serie").SetAsString(serie);
            di.ParamByName("Bilhete").SetAsString(numero);
            di.ParamByName("Valor").SetAsCurrency(r.DescontoItinerario);
            di.ExecSQL();
        }
        // The seat stays with the ticket until two hours after the reserved departure.
        const TDateTime agora = dadosreferencia::DataHoraSeccionamento(*VelumarServidor->ConexaoMysqlGravacao(), Seccionamento_Codigo);
        // Uses the attending agency's clock. For a reserved departure at 14:00 the seat is kept at
        // 15:59 and given up from 16:00 on. Without a reserved date the ticket gets no seat.
        const bool comPoltrona =
            r.TemDataHoraReserva && platform::IncHour(r.DataHoraReserva, 2).Value > agora.Value;
        // The reservation's own row keeps its seat, so no seat check; the guard still puts
        // this write after any other route busy with that seat.
        const int32_t poltrona = platform::StrToIntDef(platform::Trim(r.Poltrona), 0);
        // The guard needs a numeric seat and a departure date. A seat that is not a number reads
        // as 0 and is not guarded, but its text is still written to the ticket.
        if (comPoltrona && poltrona > 0 && r.Saida.Value != 0)
            GuardarPoltrona(&cx, r.CodLin, r.Sentido50, r.Saida, r.HorInic, poltrona);
        const std::string tipoBilhete = alp::TipoBilheteAlp(tipoAlp, idoso, true);
        platform::Query u(&cx);
        // Replaces what the copy took over from the reservation. A NULL for TipoBilh or Codigo
        // keeps the copied value, which is why empty strings are bound as NULL below. Tipo works
        // differently: the second version keeps the copy's value, and the first writes the
        // parameter even when it is NULL.
        u.SetSQL("UPDATE DaROD.MSGPA50 SET Tarifa = :Tarifa, Seguro = :Seguro, TaxaEmb = :TaxaEmb, Balsa = :Balsa, "
                 "Pedagio = :Pedagio, CodAgExt = :CodAgExt, Operador = :Operador, TipLin = :TipLin, TipoBilh = "
                 "IFNULL(:TipoBilh, TipoBilh), Venda = :Venda, DataCaixa = NULL, Poltrona = :Poltrona, Tipo = "
                 "IF(:V2, Tipo, :Tipo), Codigo = IFNULL(:Codigo, Codigo) WHERE Id = :Id");
        u.ParamByName("V2").SetAsInteger(x.V2 ? 1 : 0);
        if (codigo.empty()) u.ParamByName("Codigo").Clear(platform::FieldType::String);
        else u.ParamByName("Codigo").SetAsString(codigo);
        u.ParamByName("Tarifa").SetAsCurrency(tarifa);
        u.ParamByName("Seguro").SetAsCurrency(seguro);
        u.ParamByName("TaxaEmb").SetAsCurrency(taxa);
        u.ParamByName("Balsa").SetAsCurrency(balsa);
        u.ParamByName("Pedagio").SetAsCurrency(pedagio);
        u.ParamByName("CodAgExt").SetAsString(Seccionamento_Codigo);
        u.ParamByName("Operador").SetAsString(vendedor);
        u.ParamByName("TipLin").SetAsString(consultas.CalcTipLin(r.CodOrig, r.CodDes));
        if (tipoBilhete.empty()) u.ParamByName("TipoBilh").Clear(platform::FieldType::String);
        else u.ParamByName("TipoBilh").SetAsString(tipoBilhete);
        u.ParamByName("Venda").SetAsDate(platform::Now());
        // Clearing the seat here is what gives it up on the new ticket, because the copy may have
        // brought it along.
        if (comPoltrona && !r.Poltrona.empty()) u.ParamByName("Poltrona").SetAsString(r.Poltrona);
        else u.ParamByName("Poltrona").Clear(platform::FieldType::String);
        if (x.TipoVoucherConfigurado) u.ParamByName("Tipo").SetAsString("8");
        else u.ParamByName("Tipo").Clear(platform::FieldType::String);
        u.ParamByName("Id").SetAsInteger(nova);
        u.ExecSQL();
        if (pedagioIntegrado != Currency()) {
            // The copy may already hold it (the ticket copy integrates tolls the same way).
            platform::Query pi(&cx);
            pi.SetSQL("SELECT 1 FROM DaROD.MSGPA50PedagioIntegrado WHERE MSGPA50_Id = :Id LIMIT 1");
            pi.ParamByName("Id").SetAsInteger(nova);
            pi.Open();
            if (pi.Eof()) passagens.GravarMSGPA50PedagioIntegrado(nova, pedagioIntegrado, &cx);
        }

        // The reservation's own discount moves to the new ticket.
        platform::Query m(&cx);
        // Looks under the reservation's old key, so the item inserted above for the new form is
        // not the one meant. Model and series are trimmed on both sides because the table may hold
        // them padded. Only the first item is moved.
        m.SetSQL("SELECT Id, Desconto_Id FROM DaROD.DescontoItem WHERE Empresa = :Empresa AND TRIM(Modelo) = :Modelo "
                 "AND TRIM(Serie) = :Serie AND Bilhete = :Bilhete ORDER BY Id LIMIT 1");
        m.ParamByName("Empresa").SetAsString(r.Codigo);
        m.ParamByName("Modelo").SetAsString(platform::Trim(r.Modelo));
        m.ParamByName("Serie").SetAsString(platform::Trim(r.Serie));
        m.ParamByName("Bilhete").SetAsString(r.Bilhete);
        m.Open();
        if (!m.Eof()) {
            const int32_t item = m.Fields(0).AsInteger(), desconto = m.Fields(1).AsInteger();
            platform::Query mi(&cx);
            mi.SetSQL("UPDATE DaROD.DescontoItem SET Empresa = :Empresa, Modelo = :Modelo, Serie = :Serie, Bilhete = "
                      ":Bilhete WHERE Id = :Id");
            mi.ParamByName("Empresa").SetAsString(empresa);
            mi.ParamByName("Modelo").SetAsString(modelo);
            mi.ParamByName("Serie").SetAsString(serie);
            mi.ParamByName("Bilhete").SetAsString(numero);
            mi.ParamByName("Id").SetAsInteger(item);
            mi.ExecSQL();
            platform::Query md(&cx);
            // The discount's header follows its item: from now on it names the employee and agency
            // that attend the passenger, not those that made the reservation.
            md.SetSQL("UPDATE DaROD.Desconto SET UsuarioSAT = :UsuarioSAT, Agencia = :Agencia WHERE Id = :Id");
            md.ParamByName("UsuarioSAT").SetAsString(Funcionario_CodigoSAT);
            md.ParamByName("Agencia").SetAsString(Seccionamento_Codigo);
            md.ParamByName("Id").SetAsInteger(desconto);
            md.ExecSQL();
        }
        // Only a reservation priced just now has discounts still to record. Model and series are
        // passed padded to 10 and 5 characters here, unlike in the other calls. R goes in as the
        // resource discount and E as the effective one.
        if (semPreco) {
            passagens.DescontoPassagem(empresa, Preencher(modelo, 10, ' '), Preencher(serie, 5, ' '), numero,
                                       agenciaVenda, vendedor, r.NomePass, r.Fone,
                                       TEventoSeccionamento(*conexoessessao::Gravacao(), *conexoessessao::Leitura()).Seccionamento_DataHora(agenciaVenda), true,
                                       preco.R.ToDouble(), preco.E.ToDouble(), 0, 0, 0, "");
        }

        // The kind of form decides how the sale item names the ticket: ECF and paper forms by
        // their key, BP-e tickets and vouchers by the ticket id. Only the paper branch claims a
        // form from stock.
        if (EhECF(modelo)) {
            itens.GravarVendaItemECF(Venda_Id, empresa, modelo, serie, numero, 0);
        } else if (virtual_ || platform::SameText(modelo, "VOUCHER")) {
            itens.BPe_GravarVendaItem(Venda_Id, nova, &cx);
        } else {
            itens.GravarVendaItem(Venda_Id, empresa, modelo, serie, numero);
            // Claimed, not just flagged: a form another terminal used meanwhile fails here.
            TSMImpressos::MarcarImpressoUtilizado(cx, empresa, modelo, serie, pImpresso.Bilhete_Numero, true);
        }

        // Works from r, which still holds the amounts and the key read before the conversion; the
        // changes made to the new ticket above are not seen there.
        GravarComplemento(cx, r, nova, x.V2);

        platform::Query w(&cx);
        // From here the reservation row names the new ticket, so the counterpart later writes its
        // history line on the issued ticket and not on the replaced one.
        w.SetSQL("UPDATE AlpPassagemReserva SET MSGPA50_Id = :Nova WHERE Id = :Id");
        w.ParamByName("Nova").SetAsInteger(nova);
        w.ParamByName("Id").SetAsInteger(r.Reserva_Id);
        w.ExecSQL();
        // This link is needed as well as the state change below: the new ticket is valid and hangs
        // on the same reservation row, so without the type 7 link ReservasValidas would offer it
        // for conversion again.
        w.SetSQL("INSERT INTO PassagemVinculo (Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) VALUES "
                 "(:Principal, :Nova, 7)");
        w.ParamByName("Principal").SetAsInteger(r.Passagem_Id);
        w.ParamByName("Nova").SetAsInteger(nova);
        w.ExecSQL();
        // Takes the replaced ticket out of state 'N'. Otherwise the reservation and the issued
        // ticket would both stand as valid for the same passenger.
        w.SetSQL("UPDATE DaROD.MSGPA50 SET SitBilh = 'S' WHERE Id = :Id");
        w.ParamByName("Id").SetAsInteger(r.Passagem_Id);
        w.ExecSQL();

        // Only the second version charges the fee, and an ALP of type 'Agência' is exempt. The
        // original reservation is passed, so a toll integrated into the new fare doesn't raise the
        // fee, and an unpriced reservation gives a fee of zero.
        if (x.V2 && tipoAlp != "Agência") CobrarIntermediacao(r, nova, Seccionamento_Codigo);
    }
}
