// uDescontoCupom: the discount coupon checks of the discount module (see uDescontoCupom.h).
//
// One check serves the four published members; what each member does differently:
//   member  agency & daily window  cancelled          Emissor  used on a ticket  quotas        single purchase
//   V1      no                     found, refused     no       refused*          no            no
//   V2      yes                    not found          yes      refused*          no            no
//   V3      yes, agency list       not found          yes      no                always        any earlier use
//   V4      yes, agency list       not found          yes      no                with Limite   the same person
// (*) unless the code is the women's-day coupon's.
// V3 has no person to compare the uses of a single-purchase coupon with: a coupon of that
// kind that was used at all is refused there, as for a person who already used it.
#include <cmath>

#include "base/KaDialogs.h"
#include "base/KaUtils.h"
#include "platform/core/Convert.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "pricing/uCupomGravacao.h"
#include "pricing/uDescontoCupom.h"
#include "pricing/uSMEventoComum.h"

namespace {

// Checks discount coupons and finds them by gender, by ticket or by the women's-day parameter.
// VerificarCupom builds one statement to suit the version asked for, raises a Portuguese refusal
// at the first failed test and otherwise returns what the coupon gives, which the four
// VerificarCupomDesconto members unpack into their reference parameters. The look-ups by gender
// and by ticket do not judge a coupon; they hand the rows found to evento::Pacote.
// ConferirCupomNaGravacao ties the check to a recorded ticket: it locks the coupon first, runs the
// V4 check on the same connection and then limits the discount.
std::string Informado(const std::string& cupom) { return "\rCupom informado: " + cupom; }

}  // namespace

// Most conditions are computed by the database and come back as flags, which the code below tests
// in order; that order decides which message a coupon failing several tests gets. Only the first
// row is read. pessoa matters to version 4 alone, and the other versions pass 0. Nothing is
// written here, so a coupon that passes is not reserved.
TDescontoCupom::CupomVerificado TDescontoCupom::VerificarCupom(int versao, const std::string& cupom,
                                                         const std::string& agencia, int32_t pessoa,
                                                         bool vendaEmAberto) {
    // The versions build on each other: 2 adds the agency conditions, 3 adds the coupon's agency
    // list on top of them.
    const bool comAgencia = versao >= 2, listaAgencias = versao >= 3;
    // The agency's local time, for the daily window; A is looked up inside the statement.
    const std::string agora =
        "VRK.Func_HoraLocalSecc((SELECT Id FROM VRK.Seccionamento WHERE Codigo = :Agencia), CURRENT_TIMESTAMP)";
    // The validity covers whole days, up to 23:59:59 of the last one, by the database session's
    // clock and not the agency's. If either date is NULL the comparison is NULL too, so the CASE
    // falls to ELSE and the coupon counts as expired.
    std::string sql =
        "SELECT c.Id, c.Emissor, c.Percentagem, c.DescontoMaximoPermitido, c.DataVigenciaInicial, "
        "c.DataVigenciaFinal, "
        "CASE WHEN CURRENT_TIMESTAMP BETWEEN TIMESTAMP(c.DataVigenciaInicial, '00:00:00') "
        "AND TIMESTAMP(c.DataVigenciaFinal, '23:59:59') THEN 'OK' ELSE 'Expirado' END AS Expirado, "
        "CASE WHEN c.VendaEmAberto = 1 THEN 'SIM' ELSE 'NÃO' END AS VendaEmAberto, "
        "EXISTS(SELECT 1 FROM VRK.CupomDescontoCancelado x WHERE x.CupomDesconto_Id = c.Id) AS Cancelado, "
        "EXISTS(SELECT 1 FROM VRK.CupomDescontoAgencia x WHERE x.CupomDesconto_Id = c.Id) AS ExisteAgencia, "
        "(SELECT COUNT(*) FROM VRK.CupomDescontoItem x WHERE x.CupomDesconto_Id = c.Id) "
        "AS QuantidadeCuponsEmitidos, "
        "(SELECT COUNT(*) FROM VRK.CupomDescontoItem x JOIN DaROD.MSGPA50 p ON p.Id = x.MSGPA50_Id "
        "WHERE x.CupomDesconto_Id = c.Id AND p.CodAgExt = :Agencia) AS QuantidadeCuponsEmitidosAgencia, "
        "c.QuantidadeMaxima, ";
    // Versions 1 and 2 do not join ca, so a constant stands in for its quota and the result has
    // the same columns in every version.
    sql += listaAgencias ? "ca.QuantidadeMaxima AS QuantidadeMaximaAgencia, "
                         : "0 AS QuantidadeMaximaAgencia, ";
    // Each CASE turns NULL into the ELSE value, so an unset flag reads as 0. TipoDesconto is 1 or
    // 2 here, while BuscarCupomDiaDaMulher and CupomPorGenero answer 0 or 1 for the same column;
    // the two codings must not be mixed.
    sql +=
        "CASE WHEN c.QuantidadeMaximaLimite = 1 THEN 1 ELSE 0 END AS QuantidadeMaximaLimite, "
        "CASE WHEN c.SomenteUnicaCompra = 1 THEN 1 ELSE 0 END AS SomenteUnicaCompra, "
        "CASE WHEN c.AplicarSobreDescontos = 1 THEN 1 ELSE 0 END AS AplicarSobreDescontos, "
        "CASE WHEN c.DescontoTotal = 1 THEN 1 ELSE 0 END AS DescontoTotal, "
        "CASE WHEN c.TipoDesconto = 1 THEN 1 ELSE 2 END AS TipoDesconto, "
        "COALESCE(c.Pessoa_Id, 0) AS Passageiro_Id "
        "FROM VRK.CupomDesconto c ";
    // LEFT JOIN keeps a coupon that has no agency list, with ca NULL. A listed coupon gives one
    // row per agency until the filter further down keeps the asking agency's.
    if (listaAgencias) sql += "LEFT JOIN VRK.CupomDescontoAgencia ca ON ca.CupomDesconto_Id = c.Id ";
    // An unconfirmed coupon is filtered out here and is therefore reported as not found.
    sql += "WHERE c.Cupom = :Cupom AND c.Confirmado = 1 ";
    if (comAgencia) {
        sql += "AND NOT EXISTS(SELECT 1 FROM VRK.CupomDescontoCancelado x WHERE x.CupomDesconto_Id = c.Id) ";
        // A window across midnight runs from the start time of the previous day to the end
        // time of the current one; equal times mean all day; NULL times never match.
        sql += "AND ((c.HoraVigenciaInicial > c.HoraVigenciaFinal AND " + agora +
               " BETWEEN TIMESTAMP(DATE(" + agora + ") - INTERVAL 1 DAY, c.HoraVigenciaInicial) "
               "AND TIMESTAMP(DATE(" + agora + "), c.HoraVigenciaFinal)) "
               "OR c.HoraVigenciaInicial = c.HoraVigenciaFinal "
               "OR (c.HoraVigenciaInicial < c.HoraVigenciaFinal AND " + agora +
               " BETWEEN TIMESTAMP(DATE(" + agora + "), c.HoraVigenciaInicial) "
               "AND TIMESTAMP(DATE(" + agora + "), c.HoraVigenciaFinal))) ";
    }
    // A coupon listed for agencies A and B and asked for by B keeps just B's row, so
    // QuantidadeMaximaAgencia is B's own quota. Asked for by C, it keeps no row and is reported as
    // not found.
    if (listaAgencias)
        sql += "AND (ca.Id IS NULL OR ca.Seccionamento_Id = (SELECT Id FROM VRK.Seccionamento WHERE Codigo = :Agencia)) ";
    // When several coupons share a code and pass the filters, the lowest Id is the one checked.
    sql += "ORDER BY c.Id";

    platform::Query q;
    // The write connection matters when the caller is inside a transaction: uses recorded earlier
    // in that transaction are then counted.
    q.SetConnection(Gravacao());
    q.SetSQL(sql);
    q.ParamByName("Cupom").SetAsString(cupom);
    // Bound for every version, because the count of uses by agency contains :Agencia even in
    // version 1, which has no agency and never reads that count.
    q.ParamByName("Agencia").SetAsString(agencia);
    q.Open();

    // One message covers several causes: an unknown or unconfirmed code and, from version 2 on, a
    // cancelled coupon, a time outside the daily window or, from version 3 on, an agency not on
    // the list.
    if (q.IsEmpty()) RaiseError("Não foi encontrado nenhum cupom de desconto" + Informado(cupom));
    const int32_t id = q.FieldByName("Id").AsInteger();
    // Needed for version 1 alone, whose statement lets cancelled coupons through so that they can
    // be refused with their own message.
    if (versao == 1 && q.FieldByName("Cancelado").AsInteger() != 0)
        RaiseError("Cupom de desconto está cancelado" + Informado(cupom));
    if (comAgencia && q.FieldByName("Emissor").AsInteger() != 1)
        RaiseError("Cupom de desconto não permitido para uso em agências." + Informado(cupom));
    // In versions 1 and 2 a coupon serves one ticket, so a single use row is enough to refuse it.
    // The parameter with the exempt code is read only once a use exists, which spares the second
    // query for an unused coupon.
    if (versao <= 2 && q.FieldByName("QuantidadeCuponsEmitidos").AsInteger() > 0) {
        platform::Query p;
        p.SetConnection(Gravacao());
        p.SetSQL("SELECT valor FROM vrk.parametro WHERE Nome = 'CupomDescontoDiaMulher'");
        p.Open();
        const std::string diaMulher = p.IsEmpty() || p.Fields(0).IsNull() ? std::string() : p.Fields(0).AsString();
        if (cupom != diaMulher) RaiseError("Cupom de desconto já vinculado a uma passagem" + Informado(cupom));
    }
    // Tested after the use check, so in versions 1 and 2 a coupon both used and expired is
    // reported as used.
    if (q.FieldByName("Expirado").AsString() == "Expirado")
        RaiseError("Cupom de desconto não permitido ou expirado!\r\nData de validade " +
                   platform::DateToStr(q.FieldByName("DataVigenciaInicial").AsDateTime()) + " até " +
                   platform::DateToStr(q.FieldByName("DataVigenciaFinal").AsDateTime()) + Informado(cupom));
    // The flag matters only when the sale is an open one; other sales ignore it. The text compared
    // must stay identical to the one in the statement's CASE, or this refusal would silently stop
    // working.
    if (vendaEmAberto && q.FieldByName("VendaEmAberto").AsString() == "NÃO")
        RaiseError("Cupom de desconto não habilitado para venda em aberto!" + Informado(cupom));

    // Version 3 applies the quotas whatever the coupon's flag says; version 4 applies them only
    // when QuantidadeMaximaLimite is 1.
    if (versao >= 3 && (versao == 3 || q.FieldByName("QuantidadeMaximaLimite").AsInteger() == 1)) {
        const bool existeAgencia = q.FieldByName("ExisteAgencia").AsInteger() != 0;
        const int32_t maxima = q.FieldByName("QuantidadeMaxima").AsInteger();
        const int32_t emitidos = q.FieldByName("QuantidadeCuponsEmitidos").AsInteger();
        // The count does not include the ticket about to be sold, hence >=: with a quota of 100,
        // 99 uses let one more through and 100 refuse it. A quota of 0 means none. A coupon with
        // an agency list skips this test and is held to the agency quota below.
        if (maxima > 0 && !existeAgencia && emitidos >= maxima)
            RaiseError("Quantidade máxima de cupons já emitido: Emitidos " + std::to_string(emitidos) +
                       " Quantidade máxima " + std::to_string(maxima));
        // An agency row without a quota has NULL here, which is taken as 0 and so as no limit for
        // that agency.
        const int32_t maximaAgencia =
            q.FieldByName("QuantidadeMaximaAgencia").IsNull() ? 0 : q.FieldByName("QuantidadeMaximaAgencia").AsInteger();
        const int32_t emitidosAgencia = q.FieldByName("QuantidadeCuponsEmitidosAgencia").AsInteger();
        // emitidosAgencia counts uses on tickets whose CodAgExt is the asking agency, so one
        // agency reaching its quota does not stop the others.
        if (existeAgencia && maximaAgencia > 0 && emitidosAgencia >= maximaAgencia)
            RaiseError("Quantidade máxima de cupons por agência já emitido: Emitidos " +
                       std::to_string(emitidosAgencia) + " Quantidade máxima " + std::to_string(maximaAgencia));
    }

    if (versao >= 3 && q.FieldByName("SomenteUnicaCompra").AsInteger() == 1) {
        // Without a person there is nothing to compare the earlier uses with, so version 4 refuses
        // instead of letting the coupon pass unchecked.
        if (versao == 4 && pessoa == 0)
            RaiseError("Favor informar os dados do passageiro para validar o cupom único!");
        platform::Query u;
        u.SetConnection(Gravacao());
        // The person comes from the use row or, when that is NULL, from the ticket's complement.
        // The LEFT JOIN keeps uses without a complement, which version 3 must still see.
        u.SetSQL(
            "SELECT COALESCE(i.Pessoa_Id, pc.Pessoa_Id) AS Pessoa_Id FROM VRK.CupomDescontoItem i "
            "JOIN DaROD.MSGPA50 p ON p.Id = i.MSGPA50_Id "
            "LEFT JOIN DaROD.MSGPA50Complemento pc ON pc.MSGPA50_Id = p.Id "
            "WHERE i.CupomDesconto_Id = :Id");
        u.ParamByName("Id").SetAsInteger(id);
        u.Open();
        for (u.First(); !u.Eof(); u.Next()) {
            // A use with no known person never equals pessoa, so in version 4 it does not block
            // another passenger; in version 3 the row alone is enough to refuse.
            const bool mesmaPessoa = !u.Fields(0).IsNull() && u.Fields(0).AsInteger() == pessoa;
            if (versao == 3 || mesmaPessoa) RaiseError("Cupom já emitido para o cliente/passageiro.");
        }
    }

    // Reached only when no test raised. The amounts are passed on as stored: Percentagem is in
    // percent points (10 means 10 %), and turning it into money is left to the caller.
    CupomVerificado r;
    r.Percentagem = q.FieldByName("Percentagem").AsFloat();
    r.DescontoMaximoPermitido = q.FieldByName("DescontoMaximoPermitido").AsFloat();
    r.DescontoTotal = q.FieldByName("DescontoTotal").AsInteger() == 1;
    r.Passageiro_Id = q.FieldByName("Passageiro_Id").AsInteger();
    r.TipoDesconto = q.FieldByName("TipoDesconto").AsInteger();
    r.AplicarSobreDesconto = q.FieldByName("AplicarSobreDescontos").AsInteger() == 1;
    return r;
}

// Runs the check without agency or person. The reference parameters are set after it returns, so a
// refusal leaves the caller's values untouched; the same holds for V2 to V4.
double TDescontoCupom::VerificarCupomDesconto(const std::string& pCupom, double& pDescontoMaximoPermitido,
                                              bool eVendaEmAberto, bool& eDescontoTotal, int32_t& iPassageiro_Id,
                                              int32_t& iTipoDesconto, bool& eValidarPassageiro) {
    const CupomVerificado r = VerificarCupom(1, pCupom, {}, 0, eVendaEmAberto);
    pDescontoMaximoPermitido = r.DescontoMaximoPermitido;
    eDescontoTotal = r.DescontoTotal;
    iPassageiro_Id = r.Passageiro_Id;
    iTipoDesconto = r.TipoDesconto;
    // The statement turns a NULL Pessoa_Id into 0, so 0 stands for a coupon that is not tied to a
    // person.
    eValidarPassageiro = r.Passageiro_Id != 0;
    return r.Percentagem;
}

// Adds the agency, which brings in the daily window and the Emissor test. The answer has the same
// values as the first member's.
double TDescontoCupom::VerificarCupomDescontoV2(const std::string& pCupom, const std::string& pSeccionamento_Codigo,
                                                double& pDescontoMaximoPermitido, bool eVendaEmAberto,
                                                bool& eDescontoTotal, int32_t& iPassageiro_Id, int32_t& iTipoDesconto,
                                                bool& eValidarPassageiro) {
    const CupomVerificado r = VerificarCupom(2, pCupom, pSeccionamento_Codigo, 0, eVendaEmAberto);
    pDescontoMaximoPermitido = r.DescontoMaximoPermitido;
    eDescontoTotal = r.DescontoTotal;
    iPassageiro_Id = r.Passageiro_Id;
    iTipoDesconto = r.TipoDesconto;
    eValidarPassageiro = r.Passageiro_Id != 0;
    return r.Percentagem;
}

// Passes 0 as the person, which version 3 does not look at, and also reports whether the coupon
// may be applied on top of other discounts.
double TDescontoCupom::VerificarCupomDescontoV3(const std::string& pCupom, const std::string& pSeccionamento_Codigo,
                                                double& pDescontoMaximoPermitido, bool eVendaEmAberto,
                                                bool& eDescontoTotal, int32_t& iPassageiro_Id, int32_t& iTipoDesconto,
                                                bool& eValidarPassageiro, bool& eAplicarSobreDesconto) {
    const CupomVerificado r = VerificarCupom(3, pCupom, pSeccionamento_Codigo, 0, eVendaEmAberto);
    pDescontoMaximoPermitido = r.DescontoMaximoPermitido;
    eDescontoTotal = r.DescontoTotal;
    iPassageiro_Id = r.Passageiro_Id;
    iTipoDesconto = r.TipoDesconto;
    eValidarPassageiro = r.Passageiro_Id != 0;
    eAplicarSobreDesconto = r.AplicarSobreDesconto;
    return r.Percentagem;
}

// The one member that hands a person to the check. ConferirCupomNaGravacao calls it too, so a
// change to its rules also changes what can be recorded.
double TDescontoCupom::VerificarCupomDescontoV4(const std::string& pCupom, const std::string& pSeccionamento_Codigo,
                                                int32_t iPessoa_Id, double& pDescontoMaximoPermitido,
                                                bool eVendaEmAberto, bool& eDescontoTotal, int32_t& iPassageiro_Id,
                                                int32_t& iTipoDesconto, bool& eValidarPassageiro,
                                                bool& eAplicarSobreDesconto) {
    const CupomVerificado r = VerificarCupom(4, pCupom, pSeccionamento_Codigo, iPessoa_Id, eVendaEmAberto);
    pDescontoMaximoPermitido = r.DescontoMaximoPermitido;
    eDescontoTotal = r.DescontoTotal;
    iPassageiro_Id = r.Passageiro_Id;
    iTipoDesconto = r.TipoDesconto;
    eValidarPassageiro = r.Passageiro_Id != 0;
    eAplicarSobreDesconto = r.AplicarSobreDesconto;
    return r.Percentagem;
}

// Reads the code from the parameter, then the coupon with that code. A missing parameter raises,
// while a code without a coupon gives an empty Variant. No coupon is refused here: cancelled, used
// and expired ones come back with their flags, and the caller has to read them.
platform::Variant TDescontoCupom::BuscarCupomDiaDaMulher() {
    platform::Query p;
    p.SetConnection(Gravacao());
    p.SetSQL("SELECT valor FROM vrk.parametro WHERE Nome = 'CupomDescontoDiaMulher'");
    p.Open();
    const std::string codigo = p.IsEmpty() || p.Fields(0).IsNull() ? std::string() : p.Fields(0).AsString();
    if (codigo.empty()) RaiseError("Cupom não encontrado");
    platform::Query q;
    q.SetConnection(Gravacao());
    // Expirado is 0 or 1 here, not the text VerificarCupom works with, and Confirmado is not
    // tested, so an unconfirmed coupon is returned as well.
    q.SetSQL(
        "SELECT c.Id AS id, c.Emissor, c.Cupom, COALESCE(c.Pessoa_Id, 0) AS Passageiro_Id, "
        "c.Percentagem AS DescontoPercentual, c.DescontoMaximoPermitido, "
        "CASE WHEN c.TipoDesconto = 1 THEN 0 ELSE 1 END AS TipoDesconto, "
        "EXISTS(SELECT 1 FROM VRK.CupomDescontoCancelado x WHERE x.CupomDesconto_Id = c.Id) AS CupomDescontoCancelado, "
        "EXISTS(SELECT 1 FROM VRK.CupomDescontoItem x WHERE x.CupomDesconto_Id = c.Id) AS PassagemVinculo, "
        "CASE WHEN CURRENT_TIMESTAMP BETWEEN TIMESTAMP(c.DataVigenciaInicial, '00:00:00') "
        "AND TIMESTAMP(c.DataVigenciaFinal, '23:59:59') THEN 0 ELSE 1 END AS Expirado, "
        "c.DataViagemInicial, c.DataViagemFinal, COALESCE(c.Pessoa_Id, 0) AS Passageiro_Id_1, "
        "CASE WHEN c.VendaEmAberto = 1 THEN 1 ELSE 0 END AS VendaEmAberto, "
        "CASE WHEN c.DescontoTotal = 1 THEN 1 ELSE 0 END AS DescontoTotal, c.Observacao "
        "FROM VRK.CupomDesconto c WHERE c.Cupom = :Cupom ORDER BY c.Id");
    q.ParamByName("Cupom").SetAsString(codigo);
    q.Open();
    if (q.IsEmpty()) return platform::Variant();
    return evento::Pacote(q);
}

// Answers which coupon was used on a ticket, found by its four-part key. A key that matches no
// ticket makes the subquery NULL, so no rows are packed and nothing is raised. The key must match
// at most one ticket, because a scalar subquery fails on more.
platform::Variant TDescontoCupom::CupomDescontoPassagem(const std::string& sEmpresa, const std::string& sModelo,
                                                        const std::string& sSerie, const std::string& sBilhete) {
    // Right-aligns a code with blanks so that it equals the stored form: " 12 " with width 5
    // becomes three blanks and "12". A code longer than the width is left whole, not cut.
    auto esquerda = [](const std::string& s, size_t largura) {
        std::string t = platform::Trim(s);
        if (t.size() < largura) t.insert(0, largura - t.size(), ' ');
        return t;
    };
    platform::Query q;
    q.SetConnection(Gravacao());
    q.SetSQL(
        "SELECT c.Id, c.Cupom, CONCAT(s.Codigo, ' - ', s.Nome) AS Agencia, i.DataHoraRegistro, c.Percentagem, "
        "c.DescontoMaximoPermitido, c.DataVigenciaInicial, c.DataVigenciaFinal, "
        "CONCAT(u.IdUser, ' - ', u.Nome) AS Usuario "
        "FROM VRK.CupomDescontoItem i "
        "JOIN VRK.CupomDesconto c ON c.Id = i.CupomDesconto_Id "
        "LEFT JOIN VRK.Seccionamento s ON s.Id = c.Seccionamento_Id "
        "LEFT JOIN VRK.Usuarios u ON u.IdUser = c.Usuario_Id "
        "WHERE i.MSGPA50_Id = (SELECT p.Id FROM DaROD.MSGPA50 p WHERE p.Codigo = :Empresa AND p.Modelo = :Modelo "
        "AND p.Serie = :Serie AND p.Bilhete = :Bilhete) ORDER BY i.Id");
    q.ParamByName("Empresa").SetAsString(sEmpresa);
    q.ParamByName("Modelo").SetAsString(esquerda(sModelo, 10));
    q.ParamByName("Serie").SetAsString(esquerda(sSerie, 5));
    q.ParamByName("Bilhete").SetAsString(PadZeros(platform::Trim(sBilhete), 10));
    return evento::Pacote(q);
}

// Picks one coupon for a gender in two layers: the inner statement computes flags and counts, the
// outer one filters on them. v2 adds the quota, the type and the rule on combining discounts. Both
// forms accept only confirmed coupons with Emissor 1 that are valid today.
platform::Variant TDescontoCupom::CupomPorGenero(bool v2, const std::string& genero, TDateTime dataViagem,
                                                 int32_t agencia, bool aplicarSobreDesconto) {
    std::string interna =
        "SELECT c.Id, c.Emissor, c.Cupom, c.GeneroCupom, c.Percentagem AS DescontoPercentual, ";
    // These columns feed the quota condition added to the outer statement further down, so both
    // parts must stay under the same v2 test.
    if (v2)
        interna +=
            "c.QuantidadeMaxima, c.QuantidadeMaximaLimite, "
            "(SELECT COUNT(*) FROM VRK.CupomDescontoItem x WHERE x.CupomDesconto_Id = c.Id) AS CuponsEmitidos, ";
    // ValidaViagem is 1 only when both trip dates are set; with either one missing, the outer
    // filter accepts any trip date. ValidaHoraVigencia is likewise 0 when a time is missing or
    // both are equal.
    interna +=
        "c.DescontoMaximoPermitido, CASE WHEN c.TipoDesconto = 1 THEN 0 ELSE 1 END AS TipoDesconto, "
        "EXISTS(SELECT 1 FROM VRK.CupomDescontoCancelado x WHERE x.CupomDesconto_Id = c.Id) AS CupomDescontoCancelado, "
        "EXISTS(SELECT 1 FROM VRK.CupomDescontoItem x WHERE x.CupomDesconto_Id = c.Id) AS PassagemVinculo, "
        "c.DataVigenciaInicial, c.DataVigenciaFinal, "
        "CASE WHEN CURDATE() BETWEEN c.DataVigenciaInicial AND c.DataVigenciaFinal THEN 0 ELSE 1 END AS Expirado, "
        "c.DataViagemInicial, c.DataViagemFinal, "
        "CASE WHEN c.DataViagemInicial IS NOT NULL AND c.DataViagemFinal IS NOT NULL THEN 1 ELSE 0 END AS ValidaViagem, "
        "c.HoraVigenciaInicial, c.HoraVigenciaFinal, "
        "CASE WHEN c.HoraVigenciaInicial IS NOT NULL AND c.HoraVigenciaFinal IS NOT NULL "
        "AND c.HoraVigenciaInicial <> c.HoraVigenciaFinal THEN 1 ELSE 0 END AS ValidaHoraVigencia, "
        "COALESCE(c.Pessoa_Id, 0) AS Passageiro_Id, c.VendaEmAberto, c.DescontoTotal, c.Observacao, "
        "c.DataHoraRegistro, TIME(VRK.Func_HoraLocalSecc(:Seccionamento_Id, CURRENT_TIMESTAMP)) AS HoraAgencia "
        "FROM VRK.CupomDesconto c WHERE c.Confirmado = 1 AND c.GeneroCupom = :Genero AND c.Emissor = 1 "
        "AND CURDATE() BETWEEN c.DataVigenciaInicial AND c.DataVigenciaFinal ";
    // With :Aplicar = 0 the list is (0, 1) and takes both kinds of coupon; with 1 it is (1, 1) and
    // leaves only those that may be added to other discounts. The first form instead leaves out
    // coupons tied to a person.
    interna += v2 ? "AND c.Tipo = 2 AND c.AplicarSobreDescontos IN (:Aplicar, 1) "
                  : "AND (c.Pessoa_Id IS NULL OR c.Pessoa_Id = 0) ";
    // The wrapping is needed because a WHERE cannot use column aliases of its own SELECT. The
    // filters also mean that the row returned has Expirado and CupomDescontoCancelado at 0.
    std::string sql = "SELECT * FROM (" + interna +
                      ") t WHERE (t.ValidaViagem = 0 OR :DataViagem BETWEEN t.DataViagemInicial AND t.DataViagemFinal) "
                      "AND (t.ValidaHoraVigencia = 0 OR TIMESTAMP(CURDATE(), t.HoraAgencia) BETWEEN "
                      "TIMESTAMP(t.DataVigenciaInicial, t.HoraVigenciaInicial) AND "
                      "TIMESTAMP(t.DataVigenciaFinal, t.HoraVigenciaFinal)) AND t.CupomDescontoCancelado = 0 ";
    // The + 1 counts the sale about to be made: with a quota of 50, 49 uses give 50 <= 50 and
    // pass, 50 uses give 51 and do not.
    if (v2) sql += "AND (t.QuantidadeMaximaLimite = 0 OR t.CuponsEmitidos + 1 <= t.QuantidadeMaxima) ";
    // When several coupons fit, the one with the highest Id wins.
    sql += "ORDER BY t.Id DESC LIMIT 1";
    platform::Query q;
    q.SetConnection(Gravacao());
    q.SetSQL(sql);
    q.ParamByName("Genero").SetAsString(genero);
    q.ParamByName("Seccionamento_Id").SetAsInteger(agencia);
    q.ParamByName("DataViagem").SetAsDateTime(dataViagem);
    // :Aplicar exists only in the v2 statement, so it is bound only there.
    if (v2) q.ParamByName("Aplicar").SetAsInteger(aplicarSobreDesconto ? 1 : 0);
    // Opening the query here lets v2 put its own text before a database error. The first form
    // hands the query over unopened, as CupomDescontoPassagem does.
    if (v2) {
        try {
            q.Open();
        } catch (const platform::Exception& e) {
            RaiseError("Problemas ao buscar cupons por gênero: " + e.Message());
        }
    }
    return evento::Pacote(q);
}

platform::Variant TDescontoCupom::BuscarCupomPorGenero(const std::string& sGenero, TDateTime pDataViagem,
                                                       int32_t pSeccionamento_Id) {
    // The last argument has no effect here, because it is bound only for v2.
    return CupomPorGenero(false, sGenero, pDataViagem, pSeccionamento_Id, false);
}

platform::Variant TDescontoCupom::BuscarCupomPorGeneroV2(const std::string& sGenero, TDateTime pDataViagem,
                                                         int32_t pSeccionamento_Id, bool eAplicarSobreDesconto) {
    return CupomPorGenero(true, sGenero, pDataViagem, pSeccionamento_Id, eAplicarSobreDesconto);
}

// Must run inside the recording transaction and after the ticket row is written: the row locks
// last until that transaction ends, and the ticket is read back by its id. Any refusal raises, so
// the caller must not write the use row unless this returns.
int32_t ConferirCupomNaGravacao(platform::Connection& c, const std::string& cupom, int32_t Passagem_Id,
                                platform::Currency desconto, bool vendaEmAberto) {
    platform::Query trava(&c);
    // The lock comes before any count. If the uses were counted first, two terminals could both
    // see 99 of 100 used and both record.
    trava.SetSQL("SELECT Id FROM VRK.CupomDesconto WHERE Cupom = :Cupom ORDER BY Id FOR UPDATE");
    trava.ParamByName("Cupom").SetAsString(cupom);
    trava.Open();
    if (trava.IsEmpty()) RaiseError("Não foi encontrado nenhum cupom de desconto" + Informado(cupom));
    // The ticket's agency (its local time and quota), its passenger and the fare it was
    // priced at (the full fare of its complement, else the fare recorded).
    platform::Query p(&c);
    // The subquery takes the complement with the lowest Id, so a ticket with several still gives
    // one row. IFNULL is needed because GREATEST is NULL when either side is: a recorded 80.00
    // without a complement must give 80.00, and with a TarifaReal of 100.00 it gives 100.00.
    p.SetSQL("SELECT P.Agencia, IFNULL(C.Pessoa_Id, 0) AS Pessoa_Id, "
             "GREATEST(IFNULL(P.Tarifa, 0), IFNULL(C.TarifaReal, 0)) AS Tarifa FROM DaROD.MSGPA50 P "
             "LEFT JOIN DaROD.MSGPA50Complemento C ON C.Id = (SELECT MIN(X.Id) FROM DaROD.MSGPA50Complemento X "
             "WHERE X.MSGPA50_Id = P.Id) WHERE P.Id = :Id");
    p.ParamByName("Id").SetAsInteger(Passagem_Id);
    p.Open();
    if (p.IsEmpty()) RaiseError("Passagem não encontrada no sistema.");
    // Built on the caller's connection so that the check reads inside the same transaction as the
    // lock.
    TDescontoCupom cupons(c);
    double teto = 0;
    bool total = false, validar = false, sobreDesconto = false;
    int32_t passageiro = 0, tipo = 0;
    const double percentagem = cupons.VerificarCupomDescontoV4(
        cupom, platform::Trim(p.FieldByName("Agencia").AsString()), p.FieldByName("Pessoa_Id").AsInteger(), teto,
        vendaEmAberto, total, passageiro, tipo, validar, sobreDesconto);
    const platform::Currency tarifa = p.FieldByName("Tarifa").AsCurrency();
    platform::Currency maximo = tarifa;
    // With DescontoTotal the limit stays at the whole fare, and neither the percentage nor the
    // ceiling applies.
    if (!total) {
        // Fare times percent points is already in cents, so rounding it to a whole number rounds
        // to the cent: 57.35 at 15 % gives 860.25, then 860, then 8.60.
        maximo = platform::Currency::FromDouble(std::round(tarifa.ToDouble() * percentagem) / 100.0);
        const platform::Currency limite = platform::Currency::FromDouble(teto);
        // A ceiling of 0 means none is set. Otherwise it can only lower the amount: with a ceiling
        // of 5.00 the 8.60 above becomes 5.00, while with 20.00 it stays.
        if (limite > platform::Currency() && maximo > limite) maximo = limite;
    }
    // A discount equal to the limit passes, and so does a smaller one; the client's amount is not
    // corrected, only accepted or refused.
    if (desconto > maximo)
        RaiseError("Desconto acima do que o cupom concede: no máximo " + platform::CurrToStr(maximo) +
                   " para esta passagem." + Informado(cupom));
    return trava.Fields(0).AsInteger();
}
