// uServicoPassagemComplemento: the satellite rows of a recorded ticket (complement, price
// component, integrated toll) and its discount rows: the published discount writer and
// total, and the three discount steps the recording runs for each new ticket
// (TServicoPassagem, recording/uServicoPassagem.h), and their publication on the sales
// module.
#include <string>

#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "base/uTipo_Passagem.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uDonoVenda.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "pricing/KaDescontoPassagem.h"
#include "pricing/uCupomGravacao.h"
#include "pricing/uServicosPrecificacao.h"
#include "sales/recording/uServicoPassagem.h"
#include "sales/uRegrasEscrita.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasTransacao.h"
#include "sales/recording/uMemoriaGravacao.h"
#include "host/uDadosReferencia.h"

namespace {

using platform::Currency;

// Stops at the first ASCII digit, so an empty text, blanks or punctuation alone give false. The
// bytes of accented letters fall outside '0' to '9' and don't count either.
// GravarMSGP50Complemento uses it to choose between storing IDAmigo and storing NULL.
bool TemDigito(const std::string& s) {
    for (unsigned char c : s)
        if (c >= '0' && c <= '9') return true;
    return false;
}

// Binds an optional reference: ids start at 1, so 0 and any negative number become NULL rather
// than an id that points at no row. The NULL is typed as Integer because the parameter has no
// value to take a type from.
void InteiroOuNulo(platform::Query& q, const char* nome, int32_t v) {
    if (v < 1) q.ParamByName(nome).Clear(platform::FieldType::Integer);
    else q.ParamByName(nome).SetAsInteger(v);
}

}  // namespace

// Each list of names follows the order of the bound method's parameters, so a parameter added,
// removed or moved there must change here too.
void TServicoPassagem::PublishComplemento(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    auto t = table.Service<&TSMVendas::Passagem>();
    // The Owner rule is kept by the method itself, which calls VerificarPassagemDoPrincipal on
    // pPassagem_Id before it touches a row.
    t.Publish("GravarMSGPA50Componente", &TServicoPassagem::GravarMSGPA50Componente,
              {"pPassagem_Id", "pValor", "pTipo", "pReferencia"})
        .Writes(rule::Owner, regrasvendas::kPassagemDaAgencia);
    // The public name is bound to DescontoPassagemPublicado, not to DescontoPassagem. Binding the
    // inner writer directly would skip the checks on agency, agent and ticket, and would expose
    // its Memoria parameter, which only a recording has.
    t.Publish("DescontoPassagem", &TServicoPassagem::DescontoPassagemPublicado,
              {"Empresa", "Modelo", "Serie", "Bilhete", "Agencia", "UsuarioSAT", "Nome", "Telefone", "DataHora",
               "ReciboManual", "Recurso", "Efetivo", "Autorizado", "limite", "CupomDesconto", "Cupom"})
        .Writes(rule::Owner,
                "over TCP the agency and agent named are the principal's, the ticket is the "
                "principal's agency's, and the discount stays within the ticket's fare");
    t.Publish("TotalDescontoAplicadoPassagem", &TServicoPassagem::TotalDescontoAplicadoPassagem,
              {"Empresa", "Modelo", "Serie", "Bilhete"}).Reads();
}

// Inserts or updates the ticket's complement. The tax percentages and amounts are worked out here
// from the ticket as stored, while the other values come from Complemento. The object is also
// changed: its fare type and discount message may be cleared, and the caller sees that. The ticket
// must already be readable on gravacao_, whichever connection does the writing.
void TServicoPassagem::GravarMSGP50Complemento(TMSGPA50Complemento& Complemento, platform::Connection* Conexao,
                                               TMemoriaGravacao* Memoria) {
    // Without a ticket id there is nothing to attach to, so the call ends silently, even when
    // Conexao is null.
    if (Complemento.MSGPA50_Id <= 0) return;
    try {
        // Thrown inside the try, so a missing connection is logged by the outer handler like any
        // other failure.
        if (!Conexao) throw platform::Exception("Conexão não informada.");
        // The ticket's stretch and amounts, and on the same connection whether it has its
        // complement already, in one read: a row for the ticket even when there is none.
        const bool umaLeitura = Conexao == &gravacao_;
        platform::Query p(&gravacao_);
        p.SetSQL(umaLeitura
                     ? "SELECT P.CodOrig, P.CodDes, P.Tarifa, P.TaxaEmb, P.Seguro, P.Pedagio, P.Balsa, (SELECT K.Id FROM "
                       "DaROD.MSGPA50Complemento K WHERE K.MSGPA50_Id = :Id LIMIT 1) AS Complemento_Id, P.Id AS "
                       "Passagem_Id FROM (SELECT 1) AS U LEFT JOIN DaROD.MSGPA50 P ON P.Id = :Id"
                     : "SELECT CodOrig, CodDes, Tarifa, TaxaEmb, Seguro, Pedagio, Balsa FROM DaROD.MSGPA50 WHERE Id = :Id");
        p.ParamByName("Id").SetAsInteger(Complemento.MSGPA50_Id);
        p.Open();
        // The single read returns one row even for an unknown ticket, so Eof alone can't tell.
        // There the sign is a NULL Passagem_Id, since P.Id can't be NULL on a row that was found.
        // The plain SELECT has no such column, hence the test on umaLeitura first.
        const bool semPassagem = p.Eof() || (umaLeitura && p.FieldByName("Passagem_Id").IsNull());
        // An unknown ticket doesn't stop the write: its stretch is taken as two empty texts and
        // each of its amounts as zero.
        auto v = [&](const char* c) { return semPassagem ? Currency() : p.FieldByName(c).AsCurrency(); };
        const std::string origem = semPassagem ? std::string() : p.FieldByName("CodOrig").AsString();
        const std::string destino = semPassagem ? std::string() : p.FieldByName("CodDes").AsString();
        // The percentage is remembered under the pair of origin and destination. Whatever the
        // calculation depends on must be part of that key, or one ticket of the round would get
        // the percentage of another.
        const Currency icms = Currency::FromDouble(LembrarNaGravacao(
            Memoria, &TMemoriaGravacao::ICMSPercentuais, TMemoriaGravacao::TTrecho(origem, destino),
            [&] { return Precificacao().UF.ICMSUFEquivalencia_Seccionamento(origem, destino); }));
        // A percentage, not an amount; it is applied below to the same base as the ICMS.
        const Currency outros = ParametroGlobal().AsCurrency("OutrosTributos");

        platform::Query q(Conexao);
        // Zero stands for "no complement yet" and selects the INSERT; any other value is the Id of
        // the row to update.
        int32_t existente = 0;
        if (umaLeitura) {
            existente = p.FieldByName("Complemento_Id").IsNull() ? 0 : int32_t(p.FieldByName("Complemento_Id").AsInteger());
        } else {
            q.SetSQL("SELECT Id FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = :MSGPA50_Id");
            q.ParamByName("MSGPA50_Id").SetAsInteger(Complemento.MSGPA50_Id);
            q.Open();
            existente = q.Eof() ? 0 : q.Fields(0).AsInteger();
        }
        // MySQL accepts the same SET list in INSERT and UPDATE, so one text serves both. A column
        // added here needs its ParamByName below, and both statements then get it.
        const char* colunas =
            "MSGPA50_Id = :MSGPA50_Id, Viagem_Id = :Viagem_Id, TarifaTipo = :TarifaTipo, TarifaReal = :TarifaReal, "
            "TarifaPromocional = :TarifaPromocional, DescontoValor = :DescontoValor, "
            "DescontoPercentagem = :DescontoPercentagem, DescontoMsgPassagem = :DescontoMsgPassagem, "
            "DescontoBeneficio = :DescontoBeneficio, ValorTotalPago = :ValorTotalPago, ICMSValor = :ICMSValor, "
            "ICMSPercentagem = :ICMSPercentagem, OutrosTributosValor = :OutrosTributosValor, "
            "OutrosTributosPercentagem = :OutrosTributosPercentagem, Pessoa_Id = :Pessoa_Id, "
            "Passageiro_Id = :Passageiro_Id, Desconto_Id = :Desconto_Id, IDAmigo = :IDAmigo, "
            "IntermediacaoValor = :IntermediacaoValor, IntermediacaoPercentagem = :IntermediacaoPercentagem, "
            "TaxaServicoValor = :TaxaServicoValor, TaxaServicoPercentagem = :TaxaServicoPercentagem, "
            "PassageiroDataNascimento = :PassageiroDataNascimento";
        q.SetSQL(existente ? std::string("UPDATE DaROD.MSGPA50Complemento SET ") + colunas + " WHERE Id = :Id"
                           : std::string("INSERT INTO DaROD.MSGPA50Complemento SET ") + colunas);
        TMSGPA50Complemento& c = Complemento;
        // A zero percentage means the fare type and message don't apply, even if DescontoValor
        // holds an amount. The emptied type is then stored as "Líquida" and the emptied message as
        // NULL. This has to come before the parameters are bound.
        if (c.DescontoPercentagem == Currency()) {
            c.TarifaTipo.clear();
            c.DescontoMsgPassagem.clear();
        }
        const Currency tarifa = v("Tarifa"), taxa = v("TaxaEmb"), seguro = v("Seguro"), pedagio = v("Pedagio"),
                       balsa = v("Balsa");
        // The key repeats each argument of the calculation: the flag and the five amounts. If the
        // calculation gets another input, the key must get it as well, or tickets that differ only
        // in that input would share a base.
        const Currency base = LembrarNaGravacao(
            Memoria, &TMemoriaGravacao::BasesICMS,
            TMemoriaGravacao::TChaveBaseICMS(c.Seccionamento_UF_ICMS, tarifa, taxa, seguro, pedagio, balsa),
            [&] { return Precificacao().Tributos.ICMSBaseCalculoTarifario(c.Seccionamento_UF_ICMS, tarifa, taxa, seguro, pedagio, balsa); });
        q.ParamByName("MSGPA50_Id").SetAsInteger(c.MSGPA50_Id);
        InteiroOuNulo(q, "Viagem_Id", c.Viagem_Id == 0 ? 0 : c.Viagem_Id);
        q.ParamByName("TarifaTipo").SetAsString(c.TarifaTipo.empty() ? std::string("Líquida") : c.TarifaTipo);
        // The -2 is a power of ten: amounts rounded this way keep two decimals. The percentages
        // are bound as they are, without rounding.
        q.ParamByName("TarifaReal").SetAsCurrency(RoundTo(c.TarifaReal, -2));
        q.ParamByName("TarifaPromocional").SetAsCurrency(RoundTo(c.TarifaPromocional, -2));
        q.ParamByName("DescontoValor").SetAsCurrency(RoundTo(c.DescontoValor, -2));
        q.ParamByName("DescontoPercentagem").SetAsCurrency(c.DescontoPercentagem);
        if (c.DescontoMsgPassagem.empty()) q.ParamByName("DescontoMsgPassagem").Clear(platform::FieldType::String);
        else q.ParamByName("DescontoMsgPassagem").SetAsString(c.DescontoMsgPassagem);
        q.ParamByName("DescontoBeneficio").SetAsCurrency(c.DescontoBeneficio);
        q.ParamByName("ValorTotalPago").SetAsCurrency(c.ValorTotalPago);
        // Percentage over 100 times base, rounded to cents only at the end: 12% of a base of 33.33
        // is 3.9996 and is stored as 4.00. Rounding the factor earlier would shift the result.
        q.ParamByName("ICMSValor").SetAsCurrency(RoundTo(Currency::FromDouble(icms.ToDouble() / 100.0 * base.ToDouble()), -2));
        q.ParamByName("ICMSPercentagem").SetAsCurrency(icms);
        q.ParamByName("OutrosTributosValor")
            .SetAsCurrency(RoundTo(Currency::FromDouble(outros.ToDouble() / 100.0 * base.ToDouble()), -2));
        q.ParamByName("OutrosTributosPercentagem").SetAsCurrency(outros);
        InteiroOuNulo(q, "Pessoa_Id", c.Pessoa_Id);
        InteiroOuNulo(q, "Passageiro_Id", c.Passageiro_Id);
        InteiroOuNulo(q, "Desconto_Id", c.Desconto_Id);
        // A value without a single digit, such as blanks or a lone dash, is stored as NULL; "A1"
        // is kept whole.
        if (TemDigito(c.IDAmigo)) q.ParamByName("IDAmigo").SetAsString(c.IDAmigo);
        else q.ParamByName("IDAmigo").Clear(platform::FieldType::String);
        q.ParamByName("IntermediacaoValor").SetAsCurrency(RoundTo(c.IntermediacaoValor, -2));
        q.ParamByName("IntermediacaoPercentagem").SetAsCurrency(c.IntermediacaoPercentagem);
        q.ParamByName("TaxaServicoValor").SetAsCurrency(RoundTo(c.TaxaServicoValor, -2));
        q.ParamByName("TaxaServicoPercentagem").SetAsCurrency(c.TaxaServicoPercentagem);
        // Both forms of a missing birth date, the zero value and the unset one, become NULL, so
        // that no day-zero date is stored.
        if (c.PassageiroDataNascimento.Value == 0 || c.PassageiroDataNascimento.IsUnset())
            q.ParamByName("PassageiroDataNascimento").Clear(platform::FieldType::Date);
        else q.ParamByName("PassageiroDataNascimento").SetAsDate(c.PassageiroDataNascimento);
        // Only the UPDATE text has an :Id parameter.
        if (existente) q.ParamByName("Id").SetAsInteger(existente);
        try {
            q.ExecSQL();
        } catch (const std::exception& e) {
            // A failed write is logged here with the exception's class, then again by the outer
            // handler, which also receives the new exception. The class has to be put in the text
            // now, because the platform::Exception thrown below no longer carries it.
            const std::string texto = "Erro na classe TMSGPA50Complemento: " + platform::ClassNameOf(e) +
                                      "\r\nErro: " + platform::MessageOf(e);
            VelumarServidor->InserirLog(texto);
            // A lost lock stays one, so that the caller's round runs again.
            if (platform::IsLockConflict(e)) throw;
            throw platform::Exception(texto);
        }
    } catch (const std::exception& e) {
        // Also covers failures in the reads and the tax calculation. A lock conflict must leave
        // through the bare throw, since wrapping it would hide from the caller that the round can
        // be run again.
        const std::string msg = platform::MessageOf(e);
        VelumarServidor->InserirLog("Erro ao gravar MSGPA50Complemento: " + msg);
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception(msg);
    }
}

// Keeps one component per ticket up to date: the lowest Id is updated whatever its type, otherwise
// a row is inserted. A pValor of zero asks for the principal ticket's cash discount instead, and
// pTipo and pReferencia are then ignored. For example, if ticket 7 is linked to principal 5 and 5
// has 'Desconto à vista' of 10.00, a call for 7 with zero writes 10.00 with the same type and the
// principal's reference.
void TServicoPassagem::GravarMSGPA50Componente(int32_t pPassagem_Id, Currency pValor, const std::string& pTipo,
                                               Currency pReferencia) {
    platform::Connection* c = &gravacao_;
    // The id comes straight from the caller of a published method, so this has to precede the
    // first read and write.
    VerificarPassagemDoPrincipal(*c, pPassagem_Id);
    platform::Query q(c);
    q.SetSQL("SELECT Id FROM MSGPA50Componente WHERE MSGPA50_Id = :MSGPA50_Id ORDER BY Id LIMIT 1");
    q.ParamByName("MSGPA50_Id").SetAsInteger(pPassagem_Id);
    q.Open();
    // Copied out now because the same query object is reused for the next statements.
    const int32_t existente = q.Eof() ? 0 : q.Fields(0).AsInteger();
    std::string tipo = pTipo;
    Currency valor = pValor, referencia = pReferencia;
    if (pValor == Currency()) {
        // A linked ticket takes over the cash discount of its principal.
        q.SetSQL("SELECT Componente.Valor, Componente.Referencia FROM MSGPA50Componente AS Componente "
                 "JOIN VRK.PassagemVinculo AS Vinculo ON Vinculo.Passagem_Id_Principal = Componente.MSGPA50_Id "
                 "WHERE Vinculo.Passagem_Id_Vinculada = :Passagem_Id AND Componente.Tipo = 'Desconto à vista' "
                 "ORDER BY Componente.Id LIMIT 1");
        q.ParamByName("Passagem_Id").SetAsInteger(pPassagem_Id);
        q.Open();
        // With no link, no cash discount on the principal, or one that isn't above zero, nothing
        // is written. A component the ticket already has stays as it was; a zero never clears it.
        if (q.Eof() || !(q.FieldByName("Valor").AsCurrency() > Currency())) return;
        tipo = "Desconto à vista";
        valor = q.FieldByName("Valor").AsCurrency();
        referencia = q.FieldByName("Referencia").AsCurrency();
    }
    // Each branch binds only the key its own statement names; the three parameters after it exist
    // in both texts.
    if (existente) {
        q.SetSQL("UPDATE MSGPA50Componente SET Tipo = :Tipo, Valor = :Valor, Referencia = :Referencia WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(existente);
    } else {
        q.SetSQL("INSERT INTO MSGPA50Componente (MSGPA50_Id, Tipo, Valor, Referencia) "
                 "VALUES (:MSGPA50_Id, :Tipo, :Valor, :Referencia)");
        q.ParamByName("MSGPA50_Id").SetAsInteger(pPassagem_Id);
    }
    q.ParamByName("Tipo").SetAsString(tipo);
    q.ParamByName("Valor").SetAsCurrency(valor);
    q.ParamByName("Referencia").SetAsCurrency(referencia);
    q.ExecSQL();
}

// Sets the ticket's integrated toll: the value replaces an earlier one and is not added to it, and
// a zero is written like any other amount. The look-up and the write share Conexao, so a row from
// the caller's open transaction is found and not inserted twice.
void TServicoPassagem::GravarMSGPA50PedagioIntegrado(int32_t MSGPA50_Id, Currency Valor, platform::Connection* Conexao) {
    if (!Conexao) throw platform::Exception("Conexão não informada.");
    platform::Query q(Conexao);
    q.SetSQL("SELECT Id FROM DaROD.MSGPA50PedagioIntegrado WHERE MSGPA50_Id = :MSGPA50_Id LIMIT 1");
    q.ParamByName("MSGPA50_Id").SetAsInteger(MSGPA50_Id);
    q.Open();
    // Saved before SetSQL replaces the query, because it also picks the error text after a failed
    // write. Both statements take the same two parameters, so the binding needs no branch.
    const bool existe = !q.Eof();
    q.SetSQL(existe ? "UPDATE DaROD.MSGPA50PedagioIntegrado SET Valor = :Valor WHERE MSGPA50_Id = :MSGPA50_Id"
                    : "INSERT INTO DaROD.MSGPA50PedagioIntegrado (MSGPA50_Id, Valor) VALUES (:MSGPA50_Id, :Valor)");
    q.ParamByName("MSGPA50_Id").SetAsInteger(MSGPA50_Id);
    q.ParamByName("Valor").SetAsCurrency(Valor);
    try {
        q.ExecSQL();
    } catch (const std::exception& e) {
        vendastransacao::RelancarComContexto(e, existe ? "Problemas ao atualizar pedágio integrado: "
                                                       : "Problemas ao gravar pedágio integrado: ");
    }
}

namespace {

// A discount never takes more than the fare the ticket was priced at, nor is it negative,
// whichever route records it: the ticket is read by its form key on the writing connection
// (a recording sees the ticket it has just written). `doPrincipal`: the ticket must also be
// the principal's agency's.
void ExigirDescontoNaTarifa(platform::Connection& c, const std::string& Empresa, const std::string& Modelo,
                            const std::string& Serie, const std::string& Bilhete, double Recurso, double Efetivo,
                            double limite, bool doPrincipal) {
    // Each amount is tested alone, before adding. In the sum alone a negative one could hide an
    // excess: 100 and -60 make 40, which would pass on a fare of 50 although 100 does not.
    for (double v : {Recurso, Efetivo, limite})
        if (v < 0)
            throw platform::Exception("Valor negativo não é aceito no desconto da passagem: " +
                                      platform::FormatFloat("0.00", v) + ".");
    const Currency total = Currency::FromDouble(Recurso) + Currency::FromDouble(Efetivo) + Currency::FromDouble(limite);
    // With no amount there is nothing to limit, so the ticket isn't read and needn't exist. When
    // doPrincipal is set the read goes on even at zero, since the ownership check needs the
    // ticket's Id.
    if (!doPrincipal && !(total > Currency())) return;
    platform::Query q(&c);
    // The limit is the complement's TarifaReal when it has one other than zero, else the ticket's
    // Tarifa, else 0. With TarifaReal 80.00 and Tarifa 50.00 the limit is 80.00; NULLIF turns a
    // TarifaReal of 0 into NULL, and the limit falls back to 50.00. Each key part is compared in
    // both its padded and trimmed form, so series "12" finds "   12" as well as "12".
    q.SetSQL("SELECT P.Id, IFNULL(NULLIF((SELECT C.TarifaReal FROM DaROD.MSGPA50Complemento C "
             "  WHERE C.MSGPA50_Id = P.Id ORDER BY C.Id LIMIT 1), 0), IFNULL(P.Tarifa, 0)) AS Precificada "
             // Padded as the key is stored, or as a route wrote it when it came so.
             "FROM DaROD.MSGPA50 AS P WHERE P.Codigo = :Empresa AND P.Modelo IN (LPAD(TRIM(:Modelo), 10, ' '), "
             "TRIM(:Modelo)) AND P.Serie IN (LPAD(TRIM(:Serie), 5, ' '), TRIM(:Serie)) AND P.Bilhete IN "
             "(LPAD(TRIM(:Bilhete), 10, '0'), TRIM(:Bilhete)) ORDER BY P.Id LIMIT 1");
    q.ParamByName("Empresa").SetAsString(Empresa);
    q.ParamByName("Modelo").SetAsString(Modelo);
    q.ParamByName("Serie").SetAsString(Serie);
    q.ParamByName("Bilhete").SetAsString(Bilhete);
    q.Open();
    if (q.IsEmpty())
        throw platform::Exception("Passagem não encontrada: " + platform::Trim(Empresa) + " " + platform::Trim(Modelo) +
                                  " " + platform::Trim(Serie) + " " + platform::Trim(Bilhete) + ".");
    // The check works on the Id that the form key led to, and comes before the fare is compared
    // and quoted in a message.
    if (doPrincipal) VerificarPassagemDoPrincipal(c, q.FieldByName("Id").AsInteger());
    const Currency precificada = q.FieldByName("Precificada").AsCurrency();
    // The three kinds count together and may use up the whole fare: 30 + 20 + 30 passes on a fare
    // of 80.00, while one cent more is refused.
    if (total > precificada)
        throw platform::Exception("Desconto acima da tarifa da passagem: no máximo " +
                                  platform::FormatFloat("0.00", precificada.ToDouble()) + ".");
}

}  // namespace

// Writes the Recurso, Efetivo and Limite discounts of one form through TKaDescontoPassagem. The
// authorized amount, the coupon amount and the coupon code are accepted but play no part. The
// principal isn't checked here; for outside calls DescontoPassagemPublicado does that first.
void TServicoPassagem::DescontoPassagem(const std::string& Empresa, const std::string& Modelo,
                                        const std::string& Serie, const std::string& Bilhete,
                                        const std::string& Agencia, const std::string& UsuarioSAT,
                                        const std::string& Nome, const std::string& Telefone, TDateTime DataHora,
                                        bool ReciboManual, double Recurso, double Efetivo, double /*Autorizado*/,
                                        double limite, double /*CupomDesconto*/, const std::string& /*Cupom*/,
                                        TMemoriaGravacao* Memoria) {
    try {
        platform::Connection* c = &gravacao_;
        // Three kinds or none: alone this is the transaction (run again after a lost lock),
        // inside another caller's a savepoint. A recording's round needs none: a failure here
        // goes up and takes the whole round back.
        const auto gravar = [&](platform::Connection&) {
            ExigirDescontoNaTarifa(*c, Empresa, Modelo, Serie, Bilhete, Recurso, Efetivo, limite, false);
            // Built anew inside the lambda because the lambda may run more than once; an object
            // kept from a failed attempt could carry state from rows that were rolled back.
            TKaDescontoPassagem d;
            d.Connection = c;
            d.Empresa = Empresa;
            d.Modelo = Modelo;
            d.Serie = Serie;
            d.Bilhete = Bilhete;
            d.Agencia = Agencia;
            d.UsuarioSAT = UsuarioSAT;
            d.Nome = Nome;
            d.Telefone = Telefone;
            d.DataHoraGravacao = DataHora;
            d.ReciboManual = ReciboManual;
            // The three kinds go through the same object, one after the other, and a kind with a
            // zero amount is passed on too.
            d.Gravar("Recurso", Currency::FromDouble(Recurso), "");
            d.Gravar("Efetivo", Currency::FromDouble(Efetivo), "");
            d.Gravar("Limite", Currency::FromDouble(limite), "");
        };
        // Both conditions are needed. Memoria marks a recording's round, but without an open
        // transaction a failure on the second kind would leave the first one stored, so that case
        // also goes through EmTransacao.
        if (Memoria && c->InTransaction()) gravar(*c);
        else vendastransacao::EmTransacao(*c, "DescontoPassagem", gravar);
    } catch (const std::exception& e) {
        const std::string msg = platform::MessageOf(e);
        VelumarServidor->InserirLog("Erro ao buscar desconto passagem: " + msg);
        // Tested before wrapping: EmTransacao's caller can only recognise a lost lock while the
        // exception is still the original one.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception(msg);
    }
}

void TServicoPassagem::DescontoPassagemPublicado(const std::string& Empresa, const std::string& Modelo,
                                                 const std::string& Serie, const std::string& Bilhete,
                                                 const std::string& Agencia, const std::string& UsuarioSAT,
                                                 const std::string& Nome, const std::string& Telefone,
                                                 TDateTime DataHora, bool ReciboManual, double Recurso,
                                                 double Efetivo, double Autorizado, double limite,
                                                 double CupomDesconto, const std::string& Cupom) {
    // A session not bound to a principal skips these checks, but the limits on the amounts still
    // hold, because DescontoPassagem tests them itself.
    if (SessaoVinculadaAoPrincipal()) {
        // The discount is recorded in the operator's name, on a ticket of its agency.
        VerificarPrincipalSeccionamentoCodigo(Agencia);
        VerificarPrincipalCodigoSAT(UsuarioSAT);
        // DescontoPassagem repeats the amount test within its own transaction. This earlier call
        // is the one that passes true, and so the one that ties the ticket to the principal's
        // agency.
        ExigirDescontoNaTarifa(gravacao_, Empresa, Modelo, Serie, Bilhete, Recurso, Efetivo, limite, true);
    }
    DescontoPassagem(Empresa, Modelo, Serie, Bilhete, Agencia, UsuarioSAT, Nome, Telefone, DataHora, ReciboManual,
                     Recurso, Efetivo, Autorizado, limite, CupomDesconto, Cupom);
}

// Sums the form's discount items, leaving out 'Autorizado', the type under which
// GravarCortesiaAutorizacaoPassagem stores a whole ticket's value. The key is compared as given,
// with no trimming or padding, so the caller must pass it as the items hold it: number 1234 is
// stored by GravarDescontosPassagem as 0000001234. A form without items gives 0.
double TServicoPassagem::TotalDescontoAplicadoPassagem(const std::string& Empresa, const std::string& Modelo,
                                                       const std::string& Serie, const std::string& Bilhete) {
    platform::Query q(leitura_());
    q.SetSQL("SELECT IFNULL(SUM(ValorDesconto), 0) AS Total FROM DaRod.DescontoItem "
             "WHERE Empresa = :Empresa AND Modelo = :Modelo AND Serie = :Serie AND Bilhete = :Bilhete "
             "AND Tipo <> 'Autorizado'");
    q.ParamByName("Empresa").SetAsString(Empresa);
    q.ParamByName("Modelo").SetAsString(Modelo);
    q.ParamByName("Serie").SetAsString(Serie);
    q.ParamByName("Bilhete").SetAsString(Bilhete);
    q.Open();
    return q.FieldByName("Total").AsFloat();
}

// Records the discounts of a sale line by one of two routes. Inside a transaction, when the form
// has no item yet, the rows are inserted directly here; otherwise DescontoPassagem does the work.
// Both routes must leave equivalent rows, so a change to what a discount stores belongs in both.
void TServicoPassagem::GravarDescontosPassagem(const TLinhaVenda& Linha, const std::string& agencia,
                                               const std::string& AgenteSAT, TMemoriaGravacao* Memoria) {
    // The agency's local time the recording's tickets are dated with (read once per round).
    const auto DataHoraDaAgencia = [&](const std::string& a) {
        // Called only on the two branches that write, so a line without amounts and without
        // earlier items never asks for the time.
        return LembrarNaGravacao(Memoria, &TMemoriaGravacao::HorasLocais, a, [&] { return TDateTime(Precificacao().Seccionamento.Seccionamento_DataHora(a)); });
    };
    const std::string modelo = Linha.Bilhete_ModeloSeHouver().value_or(std::string());
    // A voucher's company comes from the reference data of the agency, not from the line. The
    // model is trimmed and compared without regard to case, so " voucher " counts too.
    const std::string empresa = EqualsIgnoreCase(platform::Trim(modelo), "VOUCHER")
                                    ? dadosreferencia::Empresa_CodigoVoucher(*VelumarServidor->ConexaoMysqlGravacao(), agencia)
                                    : Linha.Bilhete_EmpresaSeHouver().value_or(std::string());
    const std::string serie = Linha.Bilhete_SerieSeHouver().value_or(std::string());
    const std::string numero = Linha.Bilhete_NumeroSeHouver().value_or(std::string());
    // The positions matter: 0, 1 and 2 are read below as Recurso, Efetivo and Limite. The names go
    // into the SQL text between plain quotes, so they must stay simple constants. An amount
    // missing from the line counts as zero.
    const std::pair<const char*, Currency> tipos[] = {
        {"Recurso", Currency::FromDouble(Linha.DescontoRecursoSeHouver().value_or(Currency()).ToDouble())},
        {"Efetivo", Currency::FromDouble(Linha.DescontoEfetivoSeHouver().value_or(Currency()).ToDouble())},
        {"Limite", Currency::FromDouble(Linha.DescontoLimiteSeHouver().value_or(Currency()).ToDouble())}};
    platform::Connection* c = &gravacao_;
    // A form that has no discount item yet (a new ticket's, almost always) needs no look-up
    // per kind: at no amount nothing is written, else one discount in the operator's name
    // with one item per kind that has an amount, in the order the writer below writes them.
    // Inside the recording's transaction only: a failure goes up and takes it all back.
    bool semItens = false;
    // Outside a transaction semItens stays false on purpose: the direct inserts below have no
    // rollback of their own, whereas DescontoPassagem opens a transaction when none is there.
    if (c->InTransaction()) {
        platform::Query q(c);
        q.SetSQL("SELECT 1 FROM DaRod.DescontoItem WHERE Empresa = :Empresa AND Modelo = :Modelo AND Serie = :Serie "
                 "AND Bilhete = :Bilhete LIMIT 1");
        // The key must be shaped exactly as the direct insert stores it: model and series trimmed,
        // number filled with zeros to ten places. With any other form existing items would be
        // missed and doubled.
        q.ParamByName("Empresa").SetAsString(empresa);
        q.ParamByName("Modelo").SetAsString(platform::Trim(modelo));
        q.ParamByName("Serie").SetAsString(platform::Trim(serie));
        q.ParamByName("Bilhete").SetAsString(PadZeros(numero, 10));
        q.Open();
        semItens = q.Eof();
    }
    if (!semItens) {
        // Taken even when all amounts are zero, because the form may have items from before. The
        // literal true is ReciboManual, the same value the direct insert below writes as 1.
        DescontoPassagem(empresa, modelo, serie, numero, agencia, AgenteSAT,
                         Linha.Passageiro_NomeSeHouver().value_or(std::string()),
                         Linha.Passageiro_TelefoneSeHouver().value_or(std::string()), DataHoraDaAgencia(agencia), true,
                         tipos[0].second.ToDouble(), tipos[1].second.ToDouble(),
                         Linha.DescontoAutorizadoSeHouver().value_or(Currency()).ToDouble(), tipos[2].second.ToDouble(),
                         Linha.DescontoCupomDescontoValorSeHouver().value_or(Currency()).ToDouble(),
                         Linha.CupomDescontoSeHouver().value_or(std::string()), Memoria);
    } else if (tipos[0].second > Currency() || tipos[1].second > Currency() || tipos[2].second > Currency()) {
        // The direct route doesn't pass through DescontoPassagem, so the limits have to be applied
        // here. The call stands outside the try, so its message reaches the caller unchanged. The
        // false leaves out the ownership check.
        ExigirDescontoNaTarifa(*c, empresa, modelo, serie, numero, tipos[0].second.ToDouble(),
                               tipos[1].second.ToDouble(), tipos[2].second.ToDouble(), false);
        try {
            // One reading serves both columns, so that date and time can't fall on different sides
            // of midnight.
            const TDateTime quando = DataHoraDaAgencia(agencia);
            platform::Query q(c);
            q.SetSQL("INSERT INTO DaRod.Desconto (Agencia, UsuarioSAT, Nome, Telefone, DataGravacao, HoraGravacao, "
                     "ReciboManual) VALUES (:Agencia, :UsuarioSAT, :Nome, :Telefone, :DataGravacao, :HoraGravacao, 1)");
            q.ParamByName("Agencia").SetAsString(agencia);
            q.ParamByName("UsuarioSAT").SetAsString(AgenteSAT);
            q.ParamByName("Nome").SetAsString(Linha.Passageiro_NomeSeHouver().value_or(std::string()));
            q.ParamByName("Telefone").SetAsString(Linha.Passageiro_TelefoneSeHouver().value_or(std::string()));
            q.ParamByName("DataGravacao").SetAsDate(quando);
            q.ParamByName("HoraGravacao").SetAsTime(quando);
            q.ExecSQL();
            // Must be read right after the header's insert; another insert on this connection
            // would replace the value, and the items would hang on the wrong header.
            const int64_t desconto = int64_t(c->LastInsertId());
            std::string valores;
            // Builds one VALUES list for a single INSERT. With header 77, Recurso 10, Efetivo 0
            // and Limite 5, it holds two rows, both pointing at 77: one 'Recurso' and one
            // 'Limite'. The list can't be empty, since this branch is entered only with at least
            // one amount above zero.
            for (const auto& [tipo, valor] : tipos) {
                if (!(valor > Currency())) continue;
                // The values are joined into the text instead of bound, so each text taken from
                // the line has to go through QuoteString. The amount must be written as a plain
                // number, as a separator comma would split it into two columns.
                valores += std::string(valores.empty() ? "" : ", ") + "(" + std::to_string(desconto) + ", " +
                           c->QuoteString(empresa) + ", " + c->QuoteString(platform::Trim(modelo)) + ", " +
                           c->QuoteString(platform::Trim(serie)) + ", " + c->QuoteString(PadZeros(numero, 10)) + ", '" +
                           tipo + "', " + valor.ToPlainString() + ")";
            }
            c->ExecSQL("INSERT INTO DaRod.DescontoItem (Desconto_Id, Empresa, Modelo, Serie, Bilhete, Tipo, "
                       "ValorDesconto) VALUES " + valores);
        } catch (const std::exception& e) {
            VelumarServidor->InserirLog("Erro ao buscar desconto passagem: " + platform::MessageOf(e));
            // Passed on as it is, so that the recording can still recognise the lost lock.
            if (platform::IsLockConflict(e)) throw;
            throw platform::Exception("Error Message");
        }
    }
    VelumarServidor->InserirLog("Verificando desconto no bilhete " + numero);
}

// Stores the line's net discount and, if asked, the coupon's use. There is no look-up for an
// earlier row, so each call with a positive amount adds another one. No transaction is opened
// either: a failure after the first insert is undone only if the caller has one open on Conexao
// and rolls it back.
void TServicoPassagem::GravarDescontoLiquidoPassagem(const TLinhaVenda& Linha, platform::Connection* Conexao,
                                                     bool GravarCupom) {
    const Currency liquido = Linha.DescontoLiquidoSeHouver().value_or(Currency());
    // Comes before the connection test, so a line without a net discount may be passed with a null
    // connection.
    if (!(liquido > Currency())) return;
    if (!Conexao) throw platform::Exception("Conexão não informada.");
    const std::string numero = Linha.Bilhete_NumeroSeHouver().value_or(std::string());
    // The ticket's Id is found from the line's form key on the writing connection, which also sees
    // a ticket the same transaction has just inserted. Zero means none was found.
    const int32_t passagem = chaveformulario::IdPassagem(
        Conexao, "Empresa", Linha.Bilhete_EmpresaSeHouver().value_or(std::string()),
        chaveformulario::Modelo(Linha.Bilhete_ModeloSeHouver().value_or(std::string())),
        chaveformulario::Serie(Linha.Bilhete_SerieSeHouver().value_or(std::string())), chaveformulario::Numero(numero),
        chaveformulario::TQual::Primeira);
    if (passagem == 0) throw platform::Exception("Passagem não encontrada no sistema.");
    platform::Query q(Conexao);
    q.SetSQL("INSERT INTO DaROD.DescontoLiquido (MSGPA50_Id, ValorDesconto) VALUES (:MSGPA50_Id, :Valor)");
    q.ParamByName("MSGPA50_Id").SetAsInteger(passagem);
    q.ParamByName("Valor").SetAsCurrency(liquido);
    q.ExecSQL();
    const std::string cupom = Linha.CupomDescontoSeHouver().value_or(std::string());
    if (GravarCupom && !cupom.empty()) {
        // Runs on the same connection and before this use is inserted, so a refusal leaves no
        // coupon item behind.
        ConferirCupomNaGravacao(*Conexao, cupom, passagem, liquido);
        // When several coupons share the code, the one with the highest Id is used. MAX without
        // GROUP BY gives one row even when nothing matches, with a NULL Id; the HAVING drops that
        // row, so an unknown code inserts nothing and ExecSQL returns 0.
        q.SetSQL("INSERT INTO VRK.CupomDescontoItem (CupomDesconto_Id, MSGPA50_Id, DataHoraRegistro, Valor) "
                 "SELECT MAX(Id), :MSGPA50_Id, CURRENT_TIMESTAMP, :Valor FROM VRK.CupomDesconto WHERE Cupom = :Cupom "
                 "HAVING MAX(Id) IS NOT NULL");
        q.ParamByName("MSGPA50_Id").SetAsInteger(passagem);
        q.ParamByName("Valor").SetAsCurrency(liquido);
        q.ParamByName("Cupom").SetAsString(cupom);
        // By now the DescontoLiquido row has been written, so the exception must reach the
        // caller's rollback.
        if (q.ExecSQL() == 0) throw platform::Exception("Cupom de desconto não encontrado: " + cupom);
    }
    VelumarServidor->InserirLog("Desconto limite adicionado ao bilhete " + numero);
}

// Turns a courtesy authorization into rows: one earlier discount item is removed, the ticket is
// linked to the authorization, and a new discount with a single 'Autorizado' item is stored. The
// statements depend on the caller's transaction to stand or fall together. A discount item written
// after this call would stay beside the courtesy.
void TServicoPassagem::GravarCortesiaAutorizacaoPassagem(const TLinhaVenda& Linha, const TMSGPA50& Passagem,
                                                         int32_t Passagem_Id, const std::string& Agencia,
                                                         const std::string& AgenteSAT, platform::Connection* Conexao) {
    const auto& cortesia = Linha.CortesiaAutorizacao_Id();
    // A line with no authorization, or with id 0, is an ordinary sale, and nothing is touched, not
    // even Conexao.
    if (!cortesia || *cortesia == 0) return;
    if (!Conexao) throw platform::Exception("Conexão não informada.");
    // Model and series are trimmed to match the keys in DescontoItem. Empresa and Bilhete are used
    // as the ticket holds them, so Bilhete must already have the zero-filled form for the DELETE
    // to find an item stored that way. Finding none is not an error.
    const std::string modelo = platform::Trim(Passagem.Modelo), serie = platform::Trim(Passagem.Serie);
    platform::Query q(Conexao);
    // Only the first item gives way; the courtesy covers the whole ticket by itself.
    q.SetSQL("DELETE FROM DaRod.DescontoItem WHERE Empresa = :Empresa AND Modelo = :Modelo AND Serie = :Serie "
             "AND Bilhete = :Bilhete ORDER BY Id LIMIT 1");
    q.ParamByName("Empresa").SetAsString(Passagem.Empresa);
    q.ParamByName("Modelo").SetAsString(modelo);
    q.ParamByName("Serie").SetAsString(serie);
    q.ParamByName("Bilhete").SetAsString(Passagem.Bilhete);
    q.ExecSQL();
    q.SetSQL("INSERT INTO CortesiaAutorizacaoPassagem (CortesiaAutorizacao_Id, MSGPA50_Id) VALUES (:A, :P)");
    q.ParamByName("A").SetAsInteger(*cortesia);
    q.ParamByName("P").SetAsInteger(Passagem_Id);
    q.ExecSQL();
    // Date and time come from the database server here, unlike GravarDescontosPassagem, which uses
    // the agency's local time. The printing date and time are filled at once with the same moment.
    q.SetSQL("INSERT INTO DaROD.Desconto (UsuarioSAT, Agencia, DataGravacao, HoraGravacao, DataImpressao, "
             "HoraImpressao, Nome, Telefone) VALUES (:UsuarioSAT, :Agencia, CURRENT_DATE, CURRENT_TIME, CURRENT_DATE, "
             "CURRENT_TIME, :Nome, :Telefone)");
    q.ParamByName("UsuarioSAT").SetAsString(AgenteSAT);
    q.ParamByName("Agencia").SetAsString(Agencia);
    q.ParamByName("Nome").SetAsString(Passagem.NomePass);
    q.ParamByName("Telefone").SetAsString(Passagem.Fone);
    q.ExecSQL();
    // Taken directly after the header's insert, as the item below needs this Id and a further
    // insert would replace it.
    const int32_t desconto = int32_t(Conexao->LastInsertId());
    q.SetSQL("INSERT INTO DaROD.DescontoItem (Desconto_Id, Empresa, Modelo, Serie, Bilhete, Tipo, ValorDesconto) "
             "VALUES (:Desconto_Id, :Empresa, :Modelo, :Serie, :Bilhete, 'Autorizado', :Valor)");
    q.ParamByName("Desconto_Id").SetAsInteger(desconto);
    q.ParamByName("Empresa").SetAsString(Passagem.Empresa);
    q.ParamByName("Modelo").SetAsString(modelo);
    q.ParamByName("Serie").SetAsString(serie);
    q.ParamByName("Bilhete").SetAsString(Passagem.Bilhete);
    // The courtesy covers the fare and the four charges, not the fare alone: 50.00 + 3.00 + 1.00 +
    // 2.00 + 0.00 is stored as 56.00. It may therefore exceed the fare limit that
    // ExigirDescontoNaTarifa applies to the other kinds, which isn't called here.
    q.ParamByName("Valor").SetAsCurrency(Passagem.Tarifa + Passagem.TaxaEmb + Passagem.Seguro + Passagem.Pedagio +
                                         Passagem.Balsa);
    q.ExecSQL();
}
