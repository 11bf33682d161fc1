// uConsultasVendaChecagens: the yes-or-no and small classification questions the point of sale
// asks before it sells, changes, transfers, prints or refunds a ticket: is the sale still
// pending, is the ticket in an unconfirmed sale, was the voucher's BP-e issued, does the
// configuration call for a BP-e, is the bus on its way, what kind of ticket this is, which
// line type a leg has. Each reads and answers; none writes.
#include <map>
#include <string>

#include "base/KaUtils.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "sales/recording/uConsultasVenda.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasConexoes.h"
#include "sales/recording/uMemoriaGravacao.h"

namespace {

using vendasconexoes::Gravacao;
using vendasconexoes::Leitura;

// The ticket key padded in the statement, for a table aliased Passagem.
const char* const kChaveLpad =
    "Passagem.Codigo = LPAD(:Codigo, 5, '0') AND Passagem.Modelo = LPAD(:Modelo, 10, ' ') "
    "AND Passagem.Serie = LPAD(:Serie, 5, ' ') AND Passagem.Bilhete = LPAD(:Bilhete, 10, '0')";

// Binds the four key parts exactly as given. Statements built on kChaveLpad do the padding in SQL,
// so "123" matches the stored "0000000123"; a statement without LPAD compares the caller's raw
// text.
void Chave(platform::Query& q, const std::string& c, const std::string& m, const std::string& s,
           const std::string& b) {
    q.ParamByName("Codigo").SetAsString(c);
    q.ParamByName("Modelo").SetAsString(m);
    q.ParamByName("Serie").SetAsString(s);
    q.ParamByName("Bilhete").SetAsString(b);
}

// Company left-filled with "0" to 5, model and series with blanks, the number converted to
// an integer first (a number that is not one raises the conversion error).
void ChaveNumerica(platform::Query& q, const std::string& c, const std::string& m, const std::string& s,
                   const std::string& b) {
    // Here the padding happens before binding, because the statements that use this helper compare
    // the columns with plain equality. Company "7" goes as "00007" and number "123" as
    // "0000000123".
    q.ParamByName("Codigo").SetAsString(PadLeft(c, 5, U'0'));
    q.ParamByName("Modelo").SetAsString(PadLeft(m, 10));
    q.ParamByName("Serie").SetAsString(PadLeft(s, 5));
    q.ParamByName("Bilhete").SetAsString(PadZerosInt(platform::StrToInt(b), 10));
}

// Opens the query itself, so the SQL and every parameter must be set before the call. One row is
// enough for true; the content of the row is not looked at.
bool Existe(platform::Query& q) {
    q.Open();
    return !q.IsEmpty();
}

// Reads the first column of the first row as a flag. No row, NULL and 0 all give false, and any
// other integer gives true. Callers that negate the result therefore turn "no row" and NULL into
// true.
bool PrimeiroBooleano(platform::Query& q) {
    q.Open();
    return !q.IsEmpty() && !q.Fields(0).IsNull() && q.Fields(0).AsInteger() != 0;
}

// The BP-e of the voucher's first issue link, when it counts as issued.
bool EmissaoDoVoucher(int32_t voucherId, std::string& empresa, std::string& modelo, std::string& serie,
                      std::string& bilhete, int32_t& passagemId) {
    // Both voucher methods end here: ExisteEmissaoVoucher after finding the id by the ticket key,
    // ExisteEmissaoVoucherId with the id it was given.
    platform::Query q(Gravacao());
    // Only the lowest-id link of type 10 is followed, and for its ticket only the lowest-id
    // VendaItemBPe, so a later link or item that was issued does not change the answer. Issued
    // means a 44-character access key plus either a contingency date or a 15-character protocol. A
    // 44-character key with neither gives 0. COALESCE turns NULLs into '', so a ticket that the
    // LEFT JOIN finds no item for also gives 0 and not NULL.
    q.SetSQL(
        "SELECT Passagem.Id, Passagem.Codigo, Passagem.Modelo, Passagem.Serie, Passagem.Bilhete, "
        "CHAR_LENGTH(COALESCE(Item.ChaveAcesso, '')) = 44 AND (COALESCE(Item.DataHoraContingencia, '') <> '' "
        "OR CHAR_LENGTH(COALESCE(Item.Protocolo, '')) = 15) AS Emitido "
        "FROM PassagemVinculo AS Vinculo JOIN DaRod.MSGPA50 AS Passagem ON Passagem.Id = Vinculo.Passagem_Id_Vinculada "
        "LEFT JOIN VendaItemBPe AS Item ON Item.Id = (SELECT MIN(I.Id) FROM VendaItemBPe AS I "
        "WHERE I.MSGPA50_Id = Passagem.Id) "
        "WHERE Vinculo.Id = (SELECT MIN(V.Id) FROM PassagemVinculo AS V WHERE V.Passagem_Id_Principal = :Voucher "
        "AND V.Tipo = 10)");
    q.ParamByName("Voucher").SetAsInteger(voucherId);
    q.Open();
    // The outputs are written only past this test. On false they keep what the caller put there,
    // which is why both callers clear the four strings first.
    if (q.IsEmpty() || q.FieldByName("Emitido").AsInteger() == 0) return false;
    passagemId = q.FieldByName("Id").AsInteger();
    empresa = q.FieldByName("Codigo").AsString();
    modelo = q.FieldByName("Modelo").AsString();
    serie = q.FieldByName("Serie").AsString();
    bilhete = q.FieldByName("Bilhete").AsString();
    return true;
}

}  // namespace

// Registers the checks on the service that TSMVendas::ConsultasVenda supplies, each one marked as
// a read. The names in braces stand in the order of the method's parameters, and Out marks the
// reference parameters that carry answers back. Adding, removing or moving a parameter in a method
// means changing its list here as well.
void TConsultasVenda::PublishChecagens(platform::rpc::MethodTable<TSMVendas>& table) {
    using platform::rpc::Out;
    auto t = table.Service<&TSMVendas::ConsultasVenda>();
    t.Publish("VendaPendente", &TConsultasVenda::VendaPendente, {"iVenda_Id"}).Reads();
    t.Publish("VendaPendentePassagem", &TConsultasVenda::VendaPendentePassagem, {"sCodigo", "sModelo", "sSerie", "sBilhete"}).Reads();
    t.Publish("VendaPendentePassagemUsuario", &TConsultasVenda::VendaPendentePassagemUsuario,
              {"sCodigo", "sModelo", "sSerie", "sBilhete"}).Reads();
    t.Publish("VerificarVendaItemTransferencia", &TConsultasVenda::VerificarVendaItemTransferencia,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete"}).Reads();
    t.Publish("ValidarVendaPassagemCancelada", &TConsultasVenda::ValidarVendaPassagemCancelada, {"pVenda_Id"}).Reads();
    t.Publish("BilheteECFEmAberto", &TConsultasVenda::BilheteECFEmAberto, {"pEmpresa", "pModelo", "pSerie", "pBilhete"}).Reads();
    t.Publish("ExistePassagemEmAberto", &TConsultasVenda::ExistePassagemEmAberto, {"iPassagem_Id"}).Reads();
    t.Publish("VerificarVendaCasada", &TConsultasVenda::VerificarVendaCasada, {"pPassagem_Id"}).Reads();
    t.Publish("ValidarPassagemComCupomDesconto", &TConsultasVenda::ValidarPassagemComCupomDesconto, {"pPassagem_Id"}).Reads();
    t.Publish("VerificaSeExistePassagemComponente", &TConsultasVenda::VerificaSeExistePassagemComponente,
              {"iPassagem_Id", "sTipo"}).Reads();
    t.Publish("VerificaSeExistePassagemVinculo", &TConsultasVenda::VerificaSeExistePassagemVinculo, {"pPassagem_Id"}).Reads();
    t.Publish("ValidarPassagemCarroEmTransito", &TConsultasVenda::ValidarPassagemCarroEmTransito, {"iPassagem_Id"}).Reads();
    t.Publish("VerificarTipoDeBilhete", &TConsultasVenda::VerificarTipoDeBilhete,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete"}).Reads();
    t.Publish("TipoBilheteIdoso", &TConsultasVenda::TipoBilheteIdoso, {"pEmpresa", "pModelo", "pSerie", "pBilhete"}).Reads();
    t.Publish("VerificaSeEmiteBPe", &TConsultasVenda::VerificaSeEmiteBPe,
              {"Agencia_Id", "Viagem_Id", "TipoBilhete_Codigo", "Tarifa"}).Reads();
    t.Publish("VerificaSeEmiteBPeEmbarqueTipoBilhete", &TConsultasVenda::VerificaSeEmiteBPeEmbarqueTipoBilhete,
              {"Agencia_Id", "Embarque_Id", "Viagem_Id", "TipoBilhete_Codigo", "Tarifa"}).Reads();
    t.Publish("VerificaSeEmitiBPe", &TConsultasVenda::VerificaSeEmitiBPe, {"Agencia_Id", "Viagem_Id"}).Reads();
    t.Publish("VerificaSeEmitiBPeEmbarque", &TConsultasVenda::VerificaSeEmitiBPeEmbarque,
              {"Agencia_Id", "Embarque_Id", "Viagem_Id"}).Reads();
    t.Publish("ExisteEmissaoVoucher", &TConsultasVenda::ExisteEmissaoVoucher,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", Out("pEmpresaBPe"), Out("pModeloBPe"), Out("pSerieBPe"),
               Out("pBilheteBPe"), Out("pPassagem_Id")}).Reads();
    t.Publish("ExisteEmissaoVoucherId", &TConsultasVenda::ExisteEmissaoVoucherId,
              {"pVoucher_Id", Out("pEmpresaBPe"), Out("pModeloBPe"), Out("pSerieBPe"), Out("pBilheteBPe"),
               Out("pPassagem_Id")}).Reads();
    t.Publish("VerificarRodoviario", &TConsultasVenda::VerificarRodoviario, {"Seccionamento_Id"}).Reads();
    t.Publish("VerificarSeccionamentoContrato", &TConsultasVenda::VerificarSeccionamentoContrato, {"Codigo", "DataOperacao"}).Reads();
    t.Publish("CalcTipLin", &TConsultasVenda::CalcTipLin, {"Origem", "Destino"}).Reads();
    t.Publish("VerificaVendaParcelamentoExcecao", &TConsultasVenda::VerificaVendaParcelamentoExcecao,
              {"Agencia_Id", Out("iVendaParcelamentoExcecao_Id")}).Reads();
    t.Publish("VerificarAtendimentoViagemDeTurismoIdaEVolta", &TConsultasVenda::VerificarAtendimentoViagemDeTurismoIdaEVolta,
              {"Venda_Id"}).Reads();
}

// Pending is the negation of Venda.Confirmada, so a NULL flag counts as pending just as 0 does.
bool TConsultasVenda::VendaPendente(int32_t iVenda_Id) {
    platform::Query q(Gravacao());
    q.SetSQL("SELECT Confirmada FROM Venda WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(iVenda_Id);
    // An unknown sale counts as pending: the screens then keep it open.
    return !PrimeiroBooleano(q);
}

// Answers for a ticket key what VendaPendente answers for a sale id, reaching the sale through the
// ticket's VendaItemBPe.
bool TConsultasVenda::VendaPendentePassagem(const std::string& sCodigo, const std::string& sModelo,
                                            const std::string& sSerie, const std::string& sBilhete) {
    platform::Query q(Gravacao());
    // When a ticket has several items, the one with the lowest id decides. If item 10 belongs to a
    // confirmed sale and item 12 to an unconfirmed one, the answer is false.
    q.SetSQL(std::string("SELECT Venda.Confirmada FROM DaRod.MSGPA50 AS Passagem "
                         "JOIN VendaItemBPe ON VendaItemBPe.MSGPA50_Id = Passagem.Id "
                         "JOIN Venda ON Venda.Id = VendaItemBPe.Venda_Id WHERE ") +
             kChaveLpad + " ORDER BY VendaItemBPe.Id LIMIT 1");
    Chave(q, sCodigo, sModelo, sSerie, sBilhete);
    // The joins are inner, so an unknown ticket, or one without a VendaItemBPe, yields no row and
    // is reported as pending.
    return !PrimeiroBooleano(q);
}

// Gives the name of the user who holds the ticket in an unconfirmed sale, or an empty string when
// no sale meets the conditions.
std::string TConsultasVenda::VendaPendentePassagemUsuario(const std::string& sCodigo, const std::string& sModelo,
                                                          const std::string& sSerie, const std::string& sBilhete) {
    platform::Query q(Gravacao());
    // These conditions are narrower than those of VendaPendentePassagem: the sale must be of one
    // of four types, have Confirmada equal to 0, belong to system 'VRK' and have no cancellation
    // row. The two can therefore differ: a ticket with no sale item is pending there and has no
    // user here.
    q.SetSQL(std::string("SELECT Usuarios.Nome FROM DaRod.MSGPA50 AS Passagem "
                         "JOIN VendaItemBPe ON VendaItemBPe.MSGPA50_Id = Passagem.Id "
                         "JOIN Venda ON Venda.Id = VendaItemBPe.Venda_Id "
                         "JOIN Usuarios ON Usuarios.IdUser = Venda.Usuarios_Id WHERE ") +
             kChaveLpad +
             " AND Venda.Tipo IN ('Venda', 'Requisitada', 'Cliente com desconto', 'Televenda') "
             "AND Venda.Confirmada = 0 AND Venda.Sistema = 'VRK' "
             "AND NOT EXISTS (SELECT 1 FROM VendaCancelamento WHERE VendaCancelamento.Venda_Id = Venda.Id) LIMIT 1");
    Chave(q, sCodigo, sModelo, sSerie, sBilhete);
    q.Open();
    return q.IsEmpty() ? std::string() : q.Fields(0).AsString();
}

// Looks for the ticket in an unconfirmed sale in three places, in turn: ECF items, BP-e items,
// then items sold as a numbered printed product. The first hit ends the search, and false means
// that none of the three found one.
bool TConsultasVenda::VerificarVendaItemTransferencia(const std::string& pEmpresa, const std::string& pModelo,
                                                      const std::string& pSerie, const std::string& pBilhete) {
    // A table name cannot be a bound parameter, so it is joined into the text, and it comes only
    // from these two literals. Each pass builds its own query.
    for (const char* tabela : {"VendaItemECF", "VendaItemBPe"}) {
        platform::Query q(Gravacao());
        q.SetSQL(std::string("SELECT 1 FROM DaRod.MSGPA50 AS Passagem JOIN ") + tabela +
                 " AS Item ON Item.MSGPA50_Id = Passagem.Id JOIN Venda ON Venda.Id = Item.Venda_Id "
                 "WHERE Passagem.Codigo = :Codigo AND Passagem.Modelo = :Modelo AND Passagem.Serie = :Serie "
                 "AND Passagem.Bilhete = :Bilhete AND Venda.Confirmada = 0 LIMIT 1");
        // The company is bound unpadded and has to arrive as the column holds it, while model,
        // series and number are padded here. The number is padded as text, with no integer
        // conversion as in ChaveNumerica, so letters in it raise no conversion error at this
        // point.
        q.ParamByName("Codigo").SetAsString(pEmpresa);
        q.ParamByName("Modelo").SetAsString(PadLeft(pModelo, 10));
        q.ParamByName("Serie").SetAsString(PadLeft(pSerie, 5));
        q.ParamByName("Bilhete").SetAsString(PadLeft(pBilhete, 10, U'0'));
        if (Existe(q)) return true;
    }
    platform::Query q(Gravacao());
    // This search does not touch MSGPA50. It finds the form through product, model, series and
    // company, the same joins InserirVendaItem uses to choose the ProdutoIndividual it stores in
    // VendaItem. The four values are compared without any padding.
    q.SetSQL(
        "SELECT 1 FROM VendaItem JOIN Venda ON Venda.Id = VendaItem.Venda_Id "
        "JOIN ProdutoIndividual ON ProdutoIndividual.Id = VendaItem.ProdutoIndividual_Id "
        "JOIN Produto ON Produto.Id = ProdutoIndividual.Produto_Id "
        "JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id "
        "JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id "
        "JOIN SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id "
        "JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa "
        "WHERE ProdutoIndividual.Numero = :Bilhete AND PessoaEmpresa.Codigo = :Codigo "
        "AND ModeloImpresso.Codigo = :Modelo AND SerieImpresso.Codigo = :Serie AND Venda.Confirmada = 0 LIMIT 1");
    Chave(q, pEmpresa, pModelo, pSerie, pBilhete);
    return Existe(q);
}

// True means that a cancelled ticket was found, not that the sale is valid. One ticket with status
// 'C' among the sale's BP-e items is enough, and tickets sold through other item tables are not
// examined.
bool TConsultasVenda::ValidarVendaPassagemCancelada(int32_t pVenda_Id) {
    platform::Query q(Gravacao());
    q.SetSQL(
        "SELECT 1 FROM VendaItemBPe JOIN DaRod.MSGPA50 AS Passagem ON Passagem.Id = VendaItemBPe.MSGPA50_Id "
        "WHERE VendaItemBPe.Venda_Id = :Id AND Passagem.SitBilh = 'C' LIMIT 1");
    q.ParamByName("Id").SetAsInteger(pVenda_Id);
    return Existe(q);
}

// A ticket is open when its row exists but carries no seat.
bool TConsultasVenda::BilheteECFEmAberto(const std::string& pEmpresa, const std::string& pModelo,
                                         const std::string& pSerie, const std::string& pBilhete) {
    platform::Query q(Gravacao());
    q.SetSQL(
        "SELECT COALESCE(Poltrona, '') FROM DaRod.MSGPA50 AS Passagem WHERE Passagem.Codigo = :Codigo "
        "AND Passagem.Modelo = :Modelo AND Passagem.Serie = :Serie AND Passagem.Bilhete = :Bilhete LIMIT 1");
    ChaveNumerica(q, pEmpresa, pModelo, pSerie, pBilhete);
    q.Open();
    // NULL, an empty text and a text of blanks all count as no seat. An unknown ticket gives
    // false, so false does not prove that a seat is taken.
    return !q.IsEmpty() && platform::Trim(q.Fields(0).AsString()).empty();
}

bool TConsultasVenda::ExistePassagemEmAberto(int32_t) { return false; }

// True whichever leg the ticket is, outbound or return.
bool TConsultasVenda::VerificarVendaCasada(int32_t pPassagem_Id) {
    platform::Query q(Leitura());
    // The same id is bound under two names, one for each side of the OR; both must be set.
    q.SetSQL("SELECT 1 FROM PassagemVendaCasada WHERE Passagem_Id_Ida = :Id OR Passagem_Id_Volta = :Id2 LIMIT 1");
    q.ParamByName("Id").SetAsInteger(pPassagem_Id);
    q.ParamByName("Id2").SetAsInteger(pPassagem_Id);
    return Existe(q);
}

// A CupomDesconto row that names the ticket is enough. No state, value or date of the coupon is
// tested.
bool TConsultasVenda::ValidarPassagemComCupomDesconto(int32_t pPassagem_Id) {
    platform::Query q(Gravacao());
    q.SetSQL("SELECT 1 FROM CupomDesconto WHERE Passagem_Id = :Id LIMIT 1");
    q.ParamByName("Id").SetAsInteger(pPassagem_Id);
    return Existe(q);
}

bool TConsultasVenda::VerificaSeExistePassagemComponente(int32_t iPassagem_Id, const std::string& sTipo) {
    platform::Query q(Gravacao());
    q.SetSQL("SELECT 1 FROM MSGPA50Componente WHERE MSGPA50_Id = :Id AND Tipo = :Tipo LIMIT 1");
    q.ParamByName("Id").SetAsInteger(iPassagem_Id);
    q.ParamByName("Tipo").SetAsString(sTipo);
    return Existe(q);
}

// Climbs from a linked ticket to its principal, then to that one's principal, and answers true at
// the first principal whose status is 'D'. The status of the ticket passed in is not tested.
// Example: 30 is linked to 20 with status 'N', and 20 to 10 with status 'D'. The first pass moves
// on to 20, the second finds 'D' and returns true.
bool TConsultasVenda::VerificaSeExistePassagemVinculo(int32_t pPassagem_Id) {
    int32_t atual = pPassagem_Id;
    // Three steps at most, which also ends the walk if links form a circle. A principal four links
    // up is not reached.
    for (int nivel = 0; nivel < 3; ++nivel) {
        platform::Query q(Gravacao());
        // Only links of type 3 or 10 count, and among several the lowest id is followed, so other
        // branches are not searched. The LEFT JOIN keeps a link whose principal has no ticket row,
        // and the climb can go on from its id.
        q.SetSQL(
            "SELECT Vinculo.Passagem_Id_Principal, Principal.SitBilh FROM PassagemVinculo AS Vinculo "
            "LEFT JOIN DaRod.MSGPA50 AS Principal ON Principal.Id = Vinculo.Passagem_Id_Principal "
            "WHERE Vinculo.Passagem_Id_Vinculada = :Id AND Vinculo.Tipo IN (3, 10) ORDER BY Vinculo.Id LIMIT 1");
        q.ParamByName("Id").SetAsInteger(atual);
        q.Open();
        // The top of the chain was reached without meeting a 'D'.
        if (q.IsEmpty()) return false;
        if (q.Fields(1).AsString() == "D") return true;
        atual = q.Fields(0).AsInteger();
    }
    return false;
}

// The ticket holds no trip id that this query uses, so the trip is found again from line,
// direction, departure date and departure time. If no trip matches, there is no row and the answer
// is false.
bool TConsultasVenda::ValidarPassagemCarroEmTransito(int32_t iPassagem_Id) {
    platform::Query q(Gravacao());
    // The limit is one hour ahead on the database's clock: at 14:00 a vehicle departure of 14:50
    // counts as in transit and one of 15:10 does not. There is no lower bound, so earlier
    // departures count too. Direction '1' is read as 'Ida' and any other value as 'Volta'. The
    // LEFT JOIN keeps the trip when the boarding code is unknown, and the function then receives a
    // NULL boarding id.
    q.SetSQL(
        "SELECT EXISTS (SELECT 1 FROM CarroTransito WHERE CarroTransito.ViagemItem_Id = "
        "VRK.Func_ViagemItem(Viagem.Id, Embarque.Id) AND TIMESTAMP(CarroTransito.DataSaida, CarroTransito.HoraSaida) "
        "<= NOW() + INTERVAL 1 HOUR) FROM DaRod.MSGPA50 AS Passagem "
        "JOIN Linha ON Linha.Codigo = Passagem.CodLin "
        "JOIN Horario ON Horario.Linha_Id = Linha.Id AND Horario.Sentido = IF(Passagem.Sentido = '1', 'Ida', 'Volta') "
        "JOIN Viagem ON Viagem.Horario_Id = Horario.Id AND Viagem.DataSaida = Passagem.Saida "
        "AND Viagem.HoraSaida = Passagem.HorInic "
        "LEFT JOIN Seccionamento AS Embarque ON Embarque.Codigo = Passagem.CodEmb "
        "WHERE Passagem.Id = :Id ORDER BY Viagem.Id LIMIT 1");
    q.ParamByName("Id").SetAsInteger(iPassagem_Id);
    return PrimeiroBooleano(q);
}

// Works only on its two arguments, without a query. An empty string means that the code, or the
// code with this fare, has no description here.
std::string TConsultasVenda::TipoDeBilhete(const std::string& TipoBilh, platform::Currency Tarifa) {
    // These codes have one description whatever the fare. The table is static, so it is built on
    // the first call and reused. Codes that depend on the fare must stay out of it, since a match
    // here returns before the fare is looked at.
    static const std::map<std::string, std::string> kFixos = {
        {"01", "Normal"},        {"02", "Requisitada"},        {"03", "ALP"},
        {"04", "Reserva"},       {"05", "Passe livre"},        {"06", "Deficiente"},
        {"07", "Confirmação"},   {"08", "Criança"},            {"09", "Passe auditor"},
        {"12", "Televenda"},     {"13", "Excesso de bagagem"}, {"14", "Cliente com desconto"},
        {"15", "Internet"},      {"16", "Militar"},            {"17", "Cortesia"}};
    const platform::Currency zero;
    if (auto it = kFixos.find(TipoBilh); it != kFixos.end()) return it->second;
    // The fare separates the free ticket from the partial one: code "10" gives "Jovem" at 0 and
    // "Jovem parcial" at 25.00. A negative fare gives an empty string. Code "11" below follows the
    // same pattern.
    if (TipoBilh == "10") return Tarifa == zero ? "Jovem" : Tarifa > zero ? "Jovem parcial" : "";
    if (TipoBilh == "11") return Tarifa == zero ? "Idoso gratuito" : Tarifa > zero ? "Idoso parcial" : "";
    // Code "18" has only a partial form, so at fare 0 it falls through to the empty string.
    if (TipoBilh == "18" && Tarifa > zero) return "Estudante parcial";
    return "";
}

std::string TConsultasVenda::VerificarTipoDeBilhete(const std::string& pEmpresa, const std::string& pModelo,
                                                    const std::string& pSerie, const std::string& pBilhete) {
    platform::Query q(Gravacao());
    // A NULL fare is read as 0, so a ticket of type "11" without a fare is described as "Idoso
    // gratuito".
    q.SetSQL(std::string("SELECT Passagem.TipoBilh, COALESCE(Passagem.Tarifa, 0) FROM DaRod.MSGPA50 AS Passagem "
                         "WHERE Passagem.Codigo = :Codigo AND Passagem.Modelo = :Modelo AND Passagem.Serie = :Serie "
                         "AND Passagem.Bilhete = :Bilhete LIMIT 1"));
    ChaveNumerica(q, pEmpresa, pModelo, pSerie, pBilhete);
    q.Open();
    // An unknown ticket and a ticket whose type has no description both come back as an empty
    // string, so the caller cannot tell them apart by the result.
    if (q.IsEmpty()) return "";
    return TipoDeBilhete(q.Fields(0).AsString(), q.Fields(1).AsCurrency());
}

// Tests the type code alone. Free and partial tickets both carry '11', so true does not say which
// of the two it is; VerificarTipoDeBilhete does, by the fare.
bool TConsultasVenda::TipoBilheteIdoso(const std::string& pEmpresa, const std::string& pModelo,
                                       const std::string& pSerie, const std::string& pBilhete) {
    platform::Query q(Gravacao());
    q.SetSQL(
        "SELECT 1 FROM DaRod.MSGPA50 AS Passagem WHERE Passagem.Codigo = :Codigo AND Passagem.Modelo = :Modelo "
        "AND Passagem.Serie = :Serie AND Passagem.Bilhete = :Bilhete AND Passagem.TipoBilh = '11' LIMIT 1");
    ChaveNumerica(q, pEmpresa, pModelo, pSerie, pBilhete);
    return Existe(q);
}

// The rule itself lives in the database function; this method passes the values on and reads the
// flag. A NULL from the function counts as "do not issue".
bool TConsultasVenda::VerificaSeEmiteBPe(int32_t Agencia_Id, int32_t Viagem_Id, const std::string& TipoBilhete_Codigo,
                                         platform::Currency Tarifa) {
    platform::Query q(Gravacao());
    q.SetSQL("SELECT VRK.Func_ConsConfigEmitirBPeTipoBilhete(:Agencia, :Viagem, :Tipo, :Tarifa) AS EmitirBPe");
    q.ParamByName("Agencia").SetAsInteger(Agencia_Id);
    q.ParamByName("Viagem").SetAsInteger(Viagem_Id);
    q.ParamByName("Tipo").SetAsString(TipoBilhete_Codigo);
    q.ParamByName("Tarifa").SetAsCurrency(Tarifa);
    return PrimeiroBooleano(q);
}

bool TConsultasVenda::VerificaSeEmiteBPeEmbarqueTipoBilhete(int32_t Agencia_Id, int32_t Embarque_Id, int32_t Viagem_Id,
                                                            const std::string& TipoBilhete_Codigo,
                                                            platform::Currency Tarifa) {
    platform::Query q(Gravacao());
    // The function takes the trip before the boarding point, while this method takes the boarding
    // point first. Binding by name bridges the two orders. Both are integers, so swapped
    // placeholders would raise no type error and would query the wrong pair.
    q.SetSQL("SELECT VRK.Func_ConsConfigEmitirBPe(:Agencia, :Viagem, :Embarque, :Tipo, :Tarifa) AS EmitirBPe");
    q.ParamByName("Agencia").SetAsInteger(Agencia_Id);
    q.ParamByName("Viagem").SetAsInteger(Viagem_Id);
    q.ParamByName("Embarque").SetAsInteger(Embarque_Id);
    q.ParamByName("Tipo").SetAsString(TipoBilhete_Codigo);
    q.ParamByName("Tarifa").SetAsCurrency(Tarifa);
    return PrimeiroBooleano(q);
}

// Asks the same database function as VerificaSeEmiteBPeEmbarqueTipoBilhete, knowing only the
// agency and the trip.
bool TConsultasVenda::VerificaSeEmitiBPe(int32_t Agencia_Id, int32_t Viagem_Id) {
    // The one signature of the function takes five values: boarding, type and fare go as
    // NULL, which the function reads as any.
    platform::Query q(Gravacao());
    q.SetSQL("SELECT VRK.Func_ConsConfigEmitirBPe(:Agencia, :Viagem, NULL, NULL, NULL) AS EmitirBPe");
    q.ParamByName("Agencia").SetAsInteger(Agencia_Id);
    q.ParamByName("Viagem").SetAsInteger(Viagem_Id);
    return PrimeiroBooleano(q);
}

bool TConsultasVenda::VerificaSeEmitiBPeEmbarque(int32_t Agencia_Id, int32_t Embarque_Id, int32_t Viagem_Id) {
    platform::Query q(Gravacao());
    // A separate function with three arguments, again with the trip before the boarding point.
    q.SetSQL("SELECT VRK.Func_ConsConfigEmitirBPeEmbarque(:Agencia, :Viagem, :Embarque) AS EmitirBPe");
    q.ParamByName("Agencia").SetAsInteger(Agencia_Id);
    q.ParamByName("Viagem").SetAsInteger(Viagem_Id);
    q.ParamByName("Embarque").SetAsInteger(Embarque_Id);
    return PrimeiroBooleano(q);
}

// Finds the voucher's id by its ticket key and leaves the rest to EmissaoDoVoucher. False covers
// an unknown voucher, one without a link and one whose BP-e does not count as issued.
bool TConsultasVenda::ExisteEmissaoVoucher(const std::string& pEmpresa, const std::string& pModelo,
                                           const std::string& pSerie, const std::string& pBilhete,
                                           std::string& pEmpresaBPe, std::string& pModeloBPe, std::string& pSerieBPe,
                                           std::string& pBilheteBPe, int32_t& pPassagem_Id) {
    // Clearing comes before the key is read, so the output strings must not be the same objects as
    // the input ones. pPassagem_Id is not reset and keeps the caller's value on false, so it has
    // meaning only after true.
    pEmpresaBPe.clear();
    pModeloBPe.clear();
    pSerieBPe.clear();
    pBilheteBPe.clear();
    platform::Query q(Gravacao());
    // If the padded key matches more than one ticket, the lowest id is taken.
    q.SetSQL(std::string("SELECT Passagem.Id FROM DaRod.MSGPA50 AS Passagem WHERE ") + kChaveLpad +
             " ORDER BY Passagem.Id LIMIT 1");
    // Blanks have to go before LPAD sees the values, because it counts them as characters: " 12"
    // would become "0000000 12" and miss the stored "0000000012".
    Chave(q, platform::Trim(pEmpresa), platform::Trim(pModelo), platform::Trim(pSerie), platform::Trim(pBilhete));
    q.Open();
    if (q.IsEmpty()) return false;
    return EmissaoDoVoucher(q.Fields(0).AsInteger(), pEmpresaBPe, pModeloBPe, pSerieBPe, pBilheteBPe, pPassagem_Id);
}

// Same answer as ExisteEmissaoVoucher without the search by key. The id is not checked separately;
// one that has no link simply gives false. Here too pPassagem_Id is set only on true.
bool TConsultasVenda::ExisteEmissaoVoucherId(int32_t pVoucher_Id, std::string& pEmpresaBPe, std::string& pModeloBPe,
                                             std::string& pSerieBPe, std::string& pBilheteBPe, int32_t& pPassagem_Id) {
    pEmpresaBPe.clear();
    pModeloBPe.clear();
    pSerieBPe.clear();
    pBilheteBPe.clear();
    return EmissaoDoVoucher(pVoucher_Id, pEmpresaBPe, pModeloBPe, pSerieBPe, pBilheteBPe, pPassagem_Id);
}

// An unknown id and a NULL flag both answer false.
bool TConsultasVenda::VerificarRodoviario(int32_t Seccionamento_Id) {
    platform::Query q(Leitura());
    q.SetSQL("SELECT eRodoviaria FROM Seccionamento WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(Seccionamento_Id);
    return PrimeiroBooleano(q);
}

// Returns 1 when the agency may operate on the date and 0 when its contracts do not cover it. An
// unknown code also gives 0.
int32_t TConsultasVenda::VerificarSeccionamentoContrato(const std::string& Codigo, TDateTime DataOperacao) {
    platform::Query q(Leitura());
    // One of three conditions is enough: the type is not one of the two listed, the agency has no
    // contract row at all, or an active contract covers the day. A listed agency whose only
    // contract runs from 1 to 31 March gets 1 on 31 March and 0 on 1 April, while one that never
    // had a contract gets 1.
    q.SetSQL(
        "SELECT Seccionamento.Tipo NOT IN ('Agência Terceirizada', 'Agência de Turismo') "
        "OR NOT EXISTS (SELECT 1 FROM SeccionamentoContrato AS C WHERE C.Seccionamento_Id = Seccionamento.Id) "
        "OR EXISTS (SELECT 1 FROM SeccionamentoContrato AS C WHERE C.Seccionamento_Id = Seccionamento.Id "
        "AND C.Situacao = 'Ativo' AND :Data BETWEEN C.DataInicial AND C.DataFinal) "
        "FROM Seccionamento WHERE Codigo = :Codigo ORDER BY Id LIMIT 1");
    // Only the day is sent. BETWEEN includes both ends, so a sale at 18:00 on the last day is
    // compared as that day and still falls inside the contract.
    q.ParamByName("Data").SetAsString(platform::FormatDateTime("yyyy-mm-dd", DataOperacao));
    q.ParamByName("Codigo").SetAsString(Codigo);
    q.Open();
    // A NULL type is neither of the two kinds that need a contract.
    if (q.IsEmpty()) return 0;
    // With a NULL type, SQL's OR yields NULL when the other two conditions are false, and that
    // case must count as 1. The conditional operator binds more loosely than ||, so the whole test
    // chooses between 1 and 0.
    return q.Fields(0).IsNull() || q.Fields(0).AsInteger() != 0 ? 1 : 0;
}

// The published form has no recording round behind it, so it passes no memory. MontarPassagem
// calls CalcTipLinNaGravacao directly with the memory of its round.
std::string TConsultasVenda::CalcTipLin(const std::string& Origem, const std::string& Destino) {
    return CalcTipLinNaGravacao(Origem, Destino, nullptr);
}

std::string TConsultasVenda::CalcTipLinNaGravacao(const std::string& Origem, const std::string& Destino,
                                                  TMemoriaGravacao* Memoria) {
    // The key is the ordered pair of codes, so the outbound and return legs of one trip are two
    // separate entries.
    return LembrarNaGravacao(Memoria, &TMemoriaGravacao::TiposLinha, TMemoriaGravacao::TTrecho(Origem, Destino), [&]() -> std::string {
    platform::Query q(Leitura());
    // Both ends are followed from stop to locality, state and region, which holds the country. All
    // joins are inner, so a gap in either chain leaves no row and the result is an empty string.
    q.SetSQL(
        "SELECT UFOrigem.Id, UFDestino.Id, RegiaoOrigem.Pais_Id, RegiaoDestino.Pais_Id "
        "FROM Seccionamento AS Origem JOIN Localidade AS LocOrigem ON LocOrigem.Id = Origem.Localidade_Id "
        "JOIN Uf AS UFOrigem ON UFOrigem.Id = LocOrigem.Uf_Id "
        "JOIN PaisRegiao AS RegiaoOrigem ON RegiaoOrigem.Id = UFOrigem.PaisRegiao_Id "
        "JOIN Seccionamento AS Destino ON Destino.Codigo = :Destino "
        "JOIN Localidade AS LocDestino ON LocDestino.Id = Destino.Localidade_Id "
        "JOIN Uf AS UFDestino ON UFDestino.Id = LocDestino.Uf_Id "
        "JOIN PaisRegiao AS RegiaoDestino ON RegiaoDestino.Id = UFDestino.PaisRegiao_Id "
        "WHERE Origem.Codigo = :Origem LIMIT 1");
    q.SetReferencia({"Seccionamento", "Localidade", "Uf", "PaisRegiao"});
    q.ParamByName("Origem").SetAsString(Origem);
    q.ParamByName("Destino").SetAsString(Destino);
    q.Open();
    if (q.IsEmpty()) return "";
    // The country must be compared before the state. Ends in different countries also have
    // different states, and the state test alone would return "3" for them. The results are "4"
    // for different countries, "3" for different states of one country and "2" within one state.
    if (q.Fields(2).AsInteger() != q.Fields(3).AsInteger()) return "4";
    return q.Fields(0).AsInteger() != q.Fields(1).AsInteger() ? "3" : "2";
    });
}

// Returns the number of instalments the exception allows and puts its id in the output parameter.
// When no exception applies, both are 0.
int32_t TConsultasVenda::VerificaVendaParcelamentoExcecao(int32_t Agencia_Id, int32_t& iVendaParcelamentoExcecao_Id) {
    iVendaParcelamentoExcecao_Id = 0;
    platform::Query q(Gravacao());
    // An exception applies while it is active, not expired and still has sales left. With
    // QtdMaxVendas 5, four recorded sales leave it open and the fifth closes it, since 5 > 5 is
    // false. DISTINCT counts a sale with several items once. When one exception is used up, the
    // next eligible one by id is taken.
    q.SetSQL(
        "SELECT E.Id, E.QtdMaxParcelas FROM VendaParcelamentoExcecao AS E WHERE E.Seccionamento_Id = :Agencia "
        "AND E.Ativo <> 0 AND E.DataExpiracao >= NOW() AND E.QtdMaxVendas > (SELECT COUNT(DISTINCT I.Venda_Id) "
        "FROM VendaParcelamentoExcecaoItem AS I WHERE I.VendaParcelamentoExcecao_Id = E.Id) ORDER BY E.Id LIMIT 1");
    q.ParamByName("Agencia").SetAsInteger(Agencia_Id);
    q.Open();
    if (q.IsEmpty()) return 0;
    iVendaParcelamentoExcecao_Id = q.Fields(0).AsInteger();
    return q.Fields(1).AsInteger();
}

platform::Variant TConsultasVenda::VerificarAtendimentoViagemDeTurismoIdaEVolta(int32_t Venda_Id) {
    // A sale balances only when every one of its groups does; the database's first group
    // alone would let an unbalanced leg through.
    platform::Query q(Leitura());
    // The inner query counts tickets for each boarding and destination pair, and each count is
    // compared with that of the reversed pair. MIN over the 0/1 results is 1 only when every pair
    // matches. Two tickets A to B with two B to A give 1; two against one give 0, and so does an
    // outbound leg without a return. A sale with no VendaItemTerceiro tickets yields no row at
    // all, not a 0.
    q.SetSQL(
        "SELECT Grupo.Venda_Id, MIN(Grupo.Qtd = (SELECT COUNT(*) FROM VendaItemTerceiro AS Volta "
        "JOIN DaRod.MSGPA50 AS PV ON PV.Id = Volta.MSGPA50_Id WHERE Volta.Venda_Id = Grupo.Venda_Id "
        "AND PV.CodEmb = Grupo.CodDes AND PV.CodDes = Grupo.CodEmb)) AS IdaEVoltaOK FROM "
        "(SELECT Item.Venda_Id, Passagem.CodEmb, Passagem.CodDes, COUNT(*) AS Qtd FROM VendaItemTerceiro AS Item "
        "JOIN DaRod.MSGPA50 AS Passagem ON Passagem.Id = Item.MSGPA50_Id WHERE Item.Venda_Id = :Venda "
        "GROUP BY Item.Venda_Id, Passagem.CodEmb, Passagem.CodDes) AS Grupo GROUP BY Grupo.Venda_Id");
    q.ParamByName("Venda").SetAsString(std::to_string(Venda_Id));
    // The query is handed over bound but not opened here, and the result travels as a Variant, not
    // a bool, so the caller has to look for IdaEVoltaOK and allow for an empty result.
    return VelumarServidor->ResultOleVariantMasterQuery(q);
}
