// uServicoExclusaoVenda: the removals of parts of an open sale (see the header).
#include "sales/changes/uServicoExclusaoVenda.h"

#include <string>

#include "base/uClassHistoricoPassagem.h"
#include "base/uClassHistoricoPassagemTransfer.h"
#include "base/uUtil.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "sales/changes/uBPeEmitido.h"
#include "sales/confirmation/uServicoImpressos.h"
#include "sales/recording/uVendasOperador.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasConexoes.h"
#include "sales/uVendasGanchos.h"
#include "sales/uVendasTransacao.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

using platform::Query;

namespace {

// MSGPA50 keeps the form identity in fixed widths, so the values are padded before they are
// compared: model "BPE" becomes seven spaces and "BPE", number "1234" becomes "0000001234". The
// padding sits on the parameters, not on the columns, so callers pass the values as the client
// sent them. The company is left to the caller's own condition.
const char* const kCondicaoIdentidade =
    "Modelo = LPAD(:Modelo, 10, ' ') AND Serie = LPAD(:Serie, 5, ' ') AND Bilhete = LPAD(:Bilhete, 10, '0')";

void Debug(const TContextoChamada& ctx, const std::string& texto) { vendaslog::Debug(ctx, texto); }

// A text shorter than n comes back whole: "BP" cut to 3 stays "BP" and simply fails the comparison
// with "BPE".
std::string Esquerda(const std::string& s, size_t n) { return s.substr(0, std::min(n, s.size())); }

// The kind of a ticket item, from its form's model and ticket type.
struct TTipoItem {
    // The first three flags come from the model and exclude one another, while Turismo comes from
    // the ticket type and can be set beside one of them: model "BPE" with type "19" sets both BPe
    // and Turismo. The order in which a method tests the flags therefore matters. Informatizado is
    // what remains when none is set.
    bool BPe = false, Voucher = false, ECF = false, Turismo = false;
    bool Informatizado() const { return !BPe && !Voucher && !ECF && !Turismo; }
};

// The model is trimmed and upper-cased first, because it may arrive padded or in lower case. BPE
// and ECF are matched on the first three letters, so longer model names starting with them count
// too, while VOUCHER must match in full.
TTipoItem TipoDoItem(const std::string& Modelo, const std::string& TipoBilh) {
    const std::string m = platform::UpperCase(platform::Trim(Modelo));
    TTipoItem t;
    t.BPe = Esquerda(m, 3) == "BPE";
    t.Voucher = m == "VOUCHER";
    t.ECF = Esquerda(m, 3) == "ECF";
    t.Turismo = platform::Trim(TipoBilh) == "19";
    return t;
}

// Ticket id and issuing agency of a form identity; `condicaoEmpresa` names the company.
struct TPassagemAchada {
    int32_t Id = 0;
    std::string Agencia;
};

// Finds the ticket by company, model, series and number. `condicaoEmpresa` must contain the
// placeholder :Empresa, since the parameter is set on both paths below. The result keeps Id 0 when
// no row matches, and callers must test for that before using it.
TPassagemAchada AcharPassagem(platform::Connection& c, const std::string& condicaoEmpresa,
                              const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                              const std::string& Numero) {
    Query q(&c);
    q.SetSQL("SELECT Id, CodAgExt FROM DaROD.MSGPA50 WHERE " + condicaoEmpresa + " AND " + kCondicaoIdentidade);
    // An empty company is sent as NULL only when the caller's condition has the ":Empresa IS NULL"
    // branch, which is recognised by its very text; rewording that condition would switch the
    // branch off. An empty string is not NULL in MySQL: LPAD would turn it into "00000" and the
    // search would be for that company. With NULL, model, series and number alone decide.
    if (platform::Trim(Empresa).empty() && condicaoEmpresa.find(":Empresa IS NULL") != std::string::npos) {
        q.ParamByName("Empresa").SetDataType(platform::FieldType::String);
        q.ParamByName("Empresa").SetValue(platform::Variant::Null());
    } else {
        q.ParamByName("Empresa").SetAsString(Empresa);
    }
    q.ParamByName("Modelo").SetAsString(Modelo);
    q.ParamByName("Serie").SetAsString(Serie);
    q.ParamByName("Bilhete").SetAsString(Numero);
    q.Open();
    TPassagemAchada p;
    if (q.IsEmpty()) return p;
    p.Id = q.Fields(0).AsInteger();
    p.Agencia = platform::Trim(q.Fields(1).AsString());
    return p;
}

// Reads the access key from the ticket's BP-e item with the lowest id. No item and an item without
// a key both give an empty text, which callers take as "nothing to ask the BP-e service".
std::string ChaveAcessoDaPassagem(platform::Connection& c, int32_t Passagem_Id) {
    Query q(&c);
    q.SetSQL("SELECT ChaveAcesso FROM VendaItemBPE WHERE MSGPA50_Id = :Passagem_Id ORDER BY Id LIMIT 1");
    q.ParamByName("Passagem_Id").SetAsInteger(Passagem_Id);
    q.Open();
    return q.IsEmpty() || q.Fields(0).IsNull() ? std::string() : platform::Trim(q.Fields(0).AsString());
}

// Whether the BP-e service reports the key authorised; asked before any transaction.
bool BPeAutorizado(const std::string& Chave) {
    // The status query is a hook that may not be set on this server. In that case the removal
    // stops with an error, because answering "not authorised" would let a ticket go whose BP-e
    // state is unknown.
    const auto status = vendasganchos::EventosBPe().Status;
    if (!status) throw platform::Exception("Consulta de BP-e indisponível neste servidor.");
    return status(Chave);
}

// Runs a statement whose single parameter is an id. `parametro` must be the placeholder's name as
// written in the SQL; where the name appears twice, one assignment is meant to serve both places.
// The number of rows affected is not looked at, so a delete that finds nothing passes silently,
// and the removals here rely on that for rows a ticket may not have.
void Executar(platform::Connection& c, const std::string& sql, int32_t id, const char* parametro) {
    Query q(&c);
    q.SetSQL(sql);
    q.ParamByName(parametro).SetAsInteger(id);
    q.ExecSQL();
}

// "ExcluirItem - " and the like: the message, the error's class name and (none kept here)
// its stack text.
std::string TextoComClasse(const std::string& prefixo, const std::exception& e) {
    return prefixo + platform::MessageOf(e) + " " + platform::ClassNameOf(e);
}

// The form identity as the client sent it (company, model, series, number).
void ParametrosForma(Query& q, const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                     const std::string& Numero) {
    // The SQL must use exactly these four placeholder names. No padding happens here, since the
    // tables differ: DescontoItem is compared with only the number padded, PassagemTemp and
    // MSATA63 with the four values padded.
    q.ParamByName("Empresa").SetAsString(Empresa);
    q.ParamByName("Modelo").SetAsString(Modelo);
    q.ParamByName("Serie").SetAsString(Serie);
    q.ParamByName("Bilhete").SetAsString(Numero);
}

// The lowest item id that holds the ticket in a sale not yet confirmed, or 0 when there is none.
// The table name is joined into the text because SQL cannot bind an identifier, so it must come
// from a literal in the code and not from the client.
int32_t ItemAbertoDe(platform::Connection& c, const char* tabela, int32_t Passagem_Id) {
    Query q(&c);
    q.SetSQL(std::string("SELECT Item.Id FROM ") + tabela +
             " AS Item JOIN Venda ON Venda.Id = Item.Venda_Id WHERE Item.MSGPA50_Id = :Passagem_Id "
             "AND Venda.Confirmada = 0 ORDER BY Item.Id LIMIT 1");
    q.ParamByName("Passagem_Id").SetAsInteger(Passagem_Id);
    q.Open();
    return q.IsEmpty() ? 0 : q.Fields(0).AsInteger();
}

// True when the item row exists in that table and carries this ticket. The same id can exist in
// several item tables, so the answer holds only for the table named.
bool ItemDaPassagem(platform::Connection& c, const char* tabela, int32_t Item_Id, int32_t Passagem_Id) {
    Query q(&c);
    q.SetSQL(std::string("SELECT Id FROM ") + tabela + " WHERE Id = :Item_Id AND MSGPA50_Id = :Passagem_Id");
    q.ParamByName("Item_Id").SetAsInteger(Item_Id);
    q.ParamByName("Passagem_Id").SetAsInteger(Passagem_Id);
    q.Open();
    return !q.IsEmpty();
}

// The ticket a discount item was given to (the item keeps the form identity trimmed, the
// number padded); 0 when none.
int32_t PassagemDoDesconto(platform::Connection& c, int32_t DescontoItem_Id) {
    // The discount item has no ticket id, so the ticket is reached through the form identity. The
    // discount's trimmed values are padded to the ticket's widths: number "1234" is looked up as
    // "0000001234". The discount row must still exist when this runs, so it has to come before the
    // delete.
    Query q(&c);
    q.SetSQL("SELECT P.Id FROM DaRod.DescontoItem AS D JOIN DaROD.MSGPA50 AS P ON P.Codigo = D.Empresa "
             "AND P.Modelo = LPAD(TRIM(D.Modelo), 10, ' ') AND P.Serie = LPAD(TRIM(D.Serie), 5, ' ') "
             "AND P.Bilhete = LPAD(TRIM(D.Bilhete), 10, '0') WHERE D.Id = :Id ORDER BY P.Id LIMIT 1");
    q.ParamByName("Id").SetAsInteger(DescontoItem_Id);
    q.Open();
    return q.IsEmpty() ? 0 : q.Fields(0).AsInteger();
}

}  // namespace

// Binds the published names to the members, with their parameter names and the write rules they
// declare. The declaration and the body go together: the methods declared with State report that
// check through Verificado on their way, ExcluirVenda_v2 by way of Excluir. A change in a method's
// checks has to be made here as well.
void TServicoExclusaoVenda::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    using platform::rpc::Out;
    auto t = table.Service<&TSMVendas::ExclusaoVenda>();
    t.Publish("ExcluirItem", &TServicoExclusaoVenda::ExcluirItem,
              {"Empresa", "Modelo", "Serie", "TipoBilh", "Numero", "VendaItem_Id"})
        .Writes(rule::Owner | rule::State,
                "the ticket, found by its form key, must be the principal's (its issuing agency or a sale "
                "holding it; none recorded is refused) and an item named must be that ticket's; an "
                "authorised BP-e or an ALP-issued ticket is refused");
    t.Publish("CancelarItemPDV", &TServicoExclusaoVenda::CancelarItemPDV,
              {"Empresa", "Modelo", "Serie", "TipoBilh", "Numero", "VendaItem_Id"})
        .Writes(rule::Owner | rule::State,
                "the ticket, found by its form key, must be the principal's (its issuing agency or a sale "
                "holding it; none recorded is refused); an authorised BP-e, or a voucher whose BP-e was "
                "issued, is refused");
    t.Publish("ExcluirDescontoItem", &TServicoExclusaoVenda::ExcluirDescontoItem, {"DescontoItem_Id", "Historico"})
        .Writes(rule::Owner | rule::State,
                "the history names the principal's own agency and agent; the discount's ticket and the "
                "history's ticket must be the principal's (a discount whose ticket cannot be found is "
                "refused); a discount already in a cash closing stays");
    t.Publish("ExcluirVenda_v2", &TServicoExclusaoVenda::ExcluirVenda_v2, {"Venda_Id", Out("pMsg")})
        .Writes(rule::Owner | rule::State,
                "the sale, locked, must be of the principal's agency (its own or the requesting one; none "
                "recorded is refused); a sale whose BP-e was issued is kept");
    // Declares Owner alone, unlike ExcluirVenda_v2, because it runs the same removal without
    // looking at the sale's BP-e.
    t.Publish("ExcluirVenda", &TServicoExclusaoVenda::ExcluirVenda, {"Venda_Id"})
        .Writes(rule::Owner,
                "the sale must be of the principal's agency (its own or the requesting one; none recorded "
                "is refused)");
    t.Publish("ExcluirTaxaRemarcacao", &TServicoExclusaoVenda::ExcluirTaxaRemarcacao, {"pPassagem_Id_Principal"})
        .Writes(rule::Owner,
                "the fee voucher removed must be the principal's (its issuing agency or a sale holding "
                "it; none recorded is refused)");
}

// Builds the service on the session's write connection and hands it the two steps that belong to
// the module: the log and the marking of printed forms. Both lambdas hold the module's `this`, so
// the service must not outlive the module.
TServicoExclusaoVenda TSMVendas::ExclusaoVenda() {
    TServicoExclusaoVenda::TPassos passos;
    passos.Log = [this](const std::string& texto, const std::string& arquivo) { Log(texto, arquivo); };
    passos.MarcarImpressoUtilizado = [this](const std::string& e, const std::string& mo, const std::string& s,
                                            int32_t n, platform::Connection* c,
                                            bool u) { Impressos().MarcarImpressoUtilizado(e, mo, s, n, c, u); };
    return TServicoExclusaoVenda(ContextoDe(*this), *ContextoDe(*this).ConexaoMysqlGravacao(), std::move(passos));
}

// Writes to one file per day, named by day, month and two-digit year. The date is taken for each
// line, so a cancellation running past midnight continues in the next day's file.
void TServicoExclusaoVenda::LogItem(const std::string& texto) {
    passos_.Log(texto, "CancelamentoItem/" + platform::FormatDateTime("dd-mm-yy", platform::Now()) + ".txt");
}

// Removes a ticket's item from a sale together with the rows that hang on the ticket. The ticket
// is found and the refusals that need the BP-e service are settled first; then one transaction
// returns the reservation, clears discounts and side rows, deals with the ticket it was issued
// from, and deletes the item and finally the ticket.
void TServicoExclusaoVenda::ExcluirItem(const std::string& Empresa, const std::string& Modelo,
                                        const std::string& Serie, const std::string& TipoBilh,
                                        const std::string& Numero, int32_t VendaItem_Id) {
    Debug(ctx_, "Em uso - Sistema excluir item");
    platform::Connection& c = gravacao_;
    const TPassagemAchada x = AcharPassagem(c, "Codigo = LPAD(:Empresa, 5, '0')", Empresa, Modelo, Serie, Numero);
    if (x.Id == 0) throw platform::Exception("Passagem não encontrada para excluir o item!");
    VerificarPassagemDoPrincipal(c, x.Id);
    // A ticket issued by agency "9999" is treated apart throughout: the BP-e and ALP refusals do
    // not apply to it, and its MSGPA50 row stays at the end while the item and the dependent rows
    // go.
    const bool agenciaWeb = x.Agencia == "9999";
    platform::escritas::Verificado(platform::rpc::rule::State);  // an authorised BP-e is refused
    const std::string chave = ChaveAcessoDaPassagem(c, x.Id);
    if (!chave.empty() && !agenciaWeb && BPeAutorizado(chave))
        throw platform::Exception("A Passagem a ser excluída já existe uma emissão de BP-e\r\nChave de acesso: " +
                                  chave);
    // Holds whatever the service answered. A ticket whose stored key is not authorised passes the
    // check above, yet model "BPE" with series "001" is still refused here, because the trimmed
    // series has three characters.
    if (Esquerda(platform::Trim(Modelo), 3) == "BPE" && platform::Trim(Serie).size() == 3 && !agenciaWeb)
        throw platform::Exception("A Passagem informada é um BP-e e não pode ser excluida!");
    TTipoItem tipo = TipoDoItem(Modelo, TipoBilh);
    int32_t item = VendaItem_Id;
    // Without an item id the ticket is looked for in VendaItemBPe, then VendaItemECF, then
    // VendaItem, among open sales. The table that answers overrides what the model suggested,
    // since the later steps choose their table by these flags: a "BPE" model found in VendaItemECF
    // goes on with BPe false and ECF true.
    if (item == 0) {
        if ((item = ItemAbertoDe(c, "VendaItemBPe", x.Id)) != 0) {
            tipo.BPe = true;
        } else {
            tipo.BPe = false;
            if ((item = ItemAbertoDe(c, "VendaItemECF", x.Id)) != 0) {
                tipo.ECF = true;
            } else {
                tipo.ECF = false;
                item = ItemAbertoDe(c, "VendaItem", x.Id);
            }
        }
    }
    // An item named by the caller must be this ticket's: the ticket's owner says nothing of
    // another sale's item.
    if (VendaItem_Id != 0 && !ItemDaPassagem(c, tipo.Turismo ? "VendaItemTerceiro"
                                                : tipo.ECF   ? "VendaItemECF"
                                                : tipo.BPe || tipo.Voucher ? "VendaItemBPe"
                                                                            : "VendaItem",
                                             item, x.Id))
        throw platform::Exception("O item informado não pertence à passagem: " + std::to_string(item) + ".");
    const std::string numero = platform::Trim(Numero);
    try {
        // A ticket given back its seat takes it under the seat guard, reading what others committed.
        vendastransacao::EmTransacaoLeituraConfirmada(c, "ExcluirItem", [&](platform::Connection& t) {
            // The reservation an ALP ticket was served from goes back to the ALP.
            Query alp(&t);
            // The ticket must not be listed as issued for an ALP, unless its agency is "9999". The
            // test runs inside the transaction, so the refusal reaches the caller with the
            // "ExcluirItem - " prefix.
            alp.SetSQL("SELECT Id FROM ALPPassagemEmitida   WHERE MSGPA50_Id = :Passagem_Id_Vinculada ");
            alp.ParamByName("Passagem_Id_Vinculada").SetAsInteger(x.Id);
            alp.Open();
            if (!alp.IsEmpty() && !agenciaWeb)
                throw platform::Exception("Não é possível excluir uma passagem com ALP/WEB/TELEVENDA emitida!");
            Query reserva(&t);
            // The lock keeps the reservation row from being changed by another session between
            // this read and the update that points it at another ticket.
            reserva.SetSQL("SELECT Id FROM ALPPassagemReserva   WHERE MSGPA50_Id = :Passagem_Id_Vinculada FOR UPDATE");
            reserva.ParamByName("Passagem_Id_Vinculada").SetAsInteger(x.Id);
            reserva.Open();
            if (!reserva.IsEmpty()) {
                Query v(&t);
                // Follows the type 7 link back to the ticket the reservation came from. With a
                // link from ticket 10 to ticket 20, removing 20 deletes the link, sets the
                // reservation's MSGPA50_Id to 10 and reactivates ticket 10. Without such a link
                // the reservation is left as it is.
                v.SetSQL("SELECT Id, Passagem_Id_Principal FROM PassagemVinculo   WHERE Passagem_Id_Vinculada = "
                         ":Passagem_Id_Vinculada AND Tipo = :Tipo ");
                v.ParamByName("Passagem_Id_Vinculada").SetAsInteger(x.Id);
                v.ParamByName("Tipo").SetAsInteger(7);
                v.Open();
                if (!v.IsEmpty()) {
                    const int32_t principal = v.FieldByName("Passagem_Id_Principal").AsInteger();
                    Executar(t, "DELETE FROM PassagemVinculo WHERE Id = :PassagemVinculo_Id",
                             v.FieldByName("Id").AsInteger(), "PassagemVinculo_Id");
                    Query u(&t);
                    // Must happen before the ticket is deleted below, or the reservation would go
                    // on naming a ticket that no longer exists.
                    u.SetSQL("UPDATE AlpPassagemReserva SET AlpPassagemReserva.MSGPA50_Id = :MSGPA50_Id  WHERE "
                             "AlpPassagemReserva.Id = :AlpPassagemReserva_Id ");
                    u.ParamByName("MSGPA50_Id").SetAsInteger(principal);
                    u.ParamByName("AlpPassagemReserva_Id").SetAsInteger(reserva.Fields(0).AsInteger());
                    u.ExecSQL();
                    // The item's ticket goes at the end of this transaction unless the web keeps it.
                    vendasoperador::ReativarPassagem(&t, principal, agenciaWeb ? 0 : x.Id);
                }
            }
            // Discount of the form.
            Query d(&t);
            // The discount's id is read before its item is deleted, because the item row is what
            // leads to it. The item goes first and the Desconto row after it.
            d.SetSQL("SELECT Desconto_Id FROM DaRod.DescontoItem WHERE Empresa = :Empresa AND Modelo = :Modelo "
                     "AND Serie = :Serie AND Bilhete = LPAD(:Bilhete, 10, '0')");
            ParametrosForma(d, Empresa, Modelo, Serie, Numero);
            d.Open();
            if (!d.IsEmpty()) {
                const int32_t desconto = d.Fields(0).AsInteger();
                Debug(ctx_, "Excluindo desconto_id = " + std::to_string(desconto));
                Query di(&t);
                di.SetSQL("DELETE FROM DaRod.DescontoItem WHERE Empresa = :Empresa AND Modelo = :Modelo "
                          "AND Serie = :Serie AND Bilhete = LPAD(:Bilhete, 10, '0')");
                ParametrosForma(di, Empresa, Modelo, Serie, Numero);
                di.ExecSQL();
                Executar(t, "DELETE FROM DaRod.Desconto WHERE Desconto.Id = :Desconto_Id", desconto, "Desconto_Id");
            }
            Executar(t, "DELETE FROM CupomDescontoItem WHERE MSGPA50_Id = :Passagem_Id", x.Id, "Passagem_Id");
            // The ticket may be either leg of a paired sale, so the one id is compared with both
            // the outward and the return column.
            Executar(t, "DELETE FROM PassagemVendaCasada WHERE Passagem_Id_Ida = :Passagem_Id "
                        "OR Passagem_Id_Volta = :Passagem_Id", x.Id, "Passagem_Id");
            Debug(ctx_, "Excluindo passagem venda casada " + numero);
            // Only the "Desconto à vista" component is taken here; components of other types are
            // not touched by this statement.
            Executar(t, "DELETE FROM MSGPA50Componente WHERE MSGPA50_Id = :Passagem_Id AND Tipo = 'Desconto à vista'",
                     x.Id, "Passagem_Id");
            Debug(ctx_, "Excluindo da MSGPA50Componente (Desconto à vista) " + numero);
            Query temp(&t);
            // The temporary ticket is keyed by the padded form identity and not by the ticket's
            // id, hence the four padded values.
            temp.SetSQL("DELETE FROM PassagemTemp WHERE A50Codigo = LPAD(:Empresa, 5, '0') AND A50CModelo = "
                        "LPAD(:Modelo, 10, ' ') AND A50CSerie = LPAD(:Serie, 5, ' ') AND A50CBilhete = "
                        "LPAD(:Bilhete, 10, '0')");
            ParametrosForma(temp, Empresa, Modelo, Serie, Numero);
            temp.ExecSQL();
            Debug(ctx_, "Exclui passagem temporária Bilhete " + numero);
            Executar(t, "DELETE FROM ExcessoBagagem WHERE Passagem_Id_Excesso = :Passagem_Id_Excesso", x.Id,
                     "Passagem_Id_Excesso");
            Executar(t, "DELETE FROM DaROD.MSGPA50MemoriaCalculo WHERE DaROD.MSGPA50MemoriaCalculo.MSGPA50_Id = "
                        ":Passagem_Id", x.Id, "Passagem_Id");
            Debug(ctx_, "Exclui memória de cálculo precificação Passagem Id : " + std::to_string(x.Id));
            Executar(t, "DELETE FROM CortesiaAutorizacaoPassagem WHERE CortesiaAutorizacaoPassagem.MSGPA50_Id = "
                        ":Passagem_Id", x.Id, "Passagem_Id");
            Debug(ctx_, "Exclui passagem Cortesia Autorização bilhete " + numero);

            // History and the ticket it was issued from.
            const bool ecfOuInformatizado = tipo.ECF || tipo.Informatizado();
            // Decided after the search for the item, so the table where the item was found counts,
            // not the model alone. It steers three things: whether the MSATA63 history is deleted,
            // which link types are followed, and whether the ticket at the other end is deleted or
            // reactivated.
            if (ecfOuInformatizado) {
                Query h(&t);
                h.SetSQL("DELETE FROM DaRod.MSATA63 WHERE cCodigo = LPAD(:Empresa, 5, '0') AND cMod = "
                         "LPAD(:Modelo, 10, ' ') AND cSerie = LPAD(:Serie, 5, ' ') AND cBilhet = LPAD(:Bilhete, 10, '0')");
                ParametrosForma(h, Empresa, Modelo, Serie, Numero);
                h.ExecSQL();
            }
            // Finds the ticket this one was issued from, taking the newest link when there are
            // several. ECF and computerised tickets follow types 3 and 10, the others also 8 and
            // 11.
            Query p(&t);
            p.SetSQL(std::string("SELECT Passagem_Id_Principal FROM PassagemVinculo WHERE Passagem_Id_Vinculada = "
                                 ":Passagem_Id AND Tipo IN ") +
                     (ecfOuInformatizado ? "(3, 10)" : "(3, 10, 8, 11)") + " ORDER BY Id DESC LIMIT 1");
            p.ParamByName("Passagem_Id").SetAsInteger(x.Id);
            p.Open();
            // Zero stands for "no such ticket", whether the link is missing or its column is null,
            // and skips the whole block below.
            const int32_t principal = p.IsEmpty() || p.Fields(0).IsNull() ? 0 : p.Fields(0).AsInteger();
            if (principal > 0) {
                // For BP-e, voucher and tourism items the earlier ticket survives and is put back
                // in force. For ECF and computerised items it is deleted further down instead.
                if (!ecfOuInformatizado) vendasoperador::ReativarPassagem(&t, principal, agenciaWeb ? 0 : x.Id);
                // The delete goes by the earlier ticket's id, so it removes its links to other
                // tickets too, of whatever type: with links from 10 to 20 and from 10 to 30,
                // removing 20 drops both. They go before ticket 10 itself may be deleted.
                Executar(t, "DELETE PassagemVinculo FROM PassagemVinculo WHERE Passagem_Id_Principal = "
                            ":PassagemVinculoPrincipal_Id", principal, "PassagemVinculoPrincipal_Id");
                if (ecfOuInformatizado) {
                    Executar(t, "DELETE FROM DaROD.MSGPA50 WHERE Id = :Id", principal, "Id");
                    Debug(ctx_, "Excluindo passagem vinculo " + std::to_string(principal));
                } else {
                    Debug(ctx_, "Alterando passagem vinculo " + std::to_string(principal));
                }
            }

            // The item row.
            if (tipo.Turismo) {
                // The branches test Turismo, ECF, BP-e or voucher and then the rest, the same
                // order the ownership test of a named item uses above. The two must stay alike, or
                // an item would be verified in one table and deleted from another.
                Debug(ctx_, "Excluindo venda item para viagem de turismo " + std::to_string(item));
                Executar(t, "DELETE FROM VendaItemTerceiro WHERE Id = :VendaItem_Id", item, "VendaItem_Id");
            } else if (tipo.ECF) {
                Executar(t, "DELETE FROM VendaItemECF WHERE Id = :VendaItemECF_Id", item, "VendaItemECF_Id");
                Debug(ctx_, "Excluindo venda item ECF " + std::to_string(item));
            } else if (tipo.BPe || tipo.Voucher) {
                Debug(ctx_, "Excluindo venda item " + std::to_string(item));
                Executar(t, "DELETE FROM VendaItemBPe WHERE Id = :VendaItem_Id", item, "VendaItem_Id");
            } else {
                // A computerised ticket used up a numbered printed form, which is marked as not
                // used again. The step gets this transaction's connection, so the form stays
                // marked as used if the removal is rolled back.
                passos_.MarcarImpressoUtilizado(Empresa, Modelo, Serie, platform::StrToInt(numero), &t, false);
                Debug(ctx_, "Marcando impresso como não utilizado Bilhete " + numero);
                Executar(t, "DELETE FROM VendaItem WHERE Id = :VendaItem_Id", item, "VendaItem_Id");
                Debug(ctx_, "Excluindo venda item " + std::to_string(item));
            }
            if (!agenciaWeb) {
                // Comes last because the steps above still work with the ticket's id, and the
                // reactivation is told that this ticket is about to go.
                Executar(t, "DELETE FROM DaROD.MSGPA50 WHERE Id = :Id", x.Id, "Id");
                Debug(ctx_, "Excluindo passagem MSGPA50 - Serie: " + Serie + " Modelo: " + Modelo + " Bilhete: " + Numero);
            }
        });
    } catch (const std::exception& e) {
        // If a transaction is still open here, it belongs to the caller. A lock conflict then
        // passes through unchanged, so the outer level can recognise it by its type; wrapped in a
        // plain Exception it would look like an ordinary refusal.
        if (platform::IsLockConflict(e) && c.InTransaction()) throw;
        throw platform::Exception(TextoComClasse("ExcluirItem - ", e));
    }
}

// Unlike ExcluirItem, it does not touch the sale's item tables and ignores the item id it is
// given. It frees the printed form and removes the ticket with the links that lead to it; no
// earlier ticket is reactivated and no discount is cleared. Its steps are also written to the
// day's cancellation log.
void TServicoExclusaoVenda::CancelarItemPDV(const std::string& Empresa, const std::string& Modelo,
                                            const std::string& Serie, const std::string& TipoBilh,
                                            const std::string& Numero, int32_t /*VendaItem_Id*/) {
    platform::Connection& c = gravacao_;
    LogItem("--- INICIO CANCELAMENTO ITEM ----");
    const std::string identidade = Empresa + "/" + Modelo + "/" + Serie + "/" + Numero;
    // The company is optional here: left blank, it is bound as NULL and the ticket is found by
    // model, series and number.
    const TPassagemAchada x =
        AcharPassagem(c, "(Empresa = LPAD(:Empresa, 5, '0') OR :Empresa IS NULL)", Empresa, Modelo, Serie, Numero);
    LogItem("Localizando passagem Id: " + identidade);
    LogItem("Passagem Id: " + std::to_string(x.Id));
    LogItem("Agência emitente: " + x.Agencia);
    if (x.Id == 0) {
        LogItem("Passagem Id não localizada!");
        throw platform::Exception("Passagem não encontrada para excluir o item!");
    }
    VerificarPassagemDoPrincipal(c, x.Id);
    const bool agenciaWeb = x.Agencia == "9999";
    platform::escritas::Verificado(platform::rpc::rule::State);  // an authorised BP-e is refused
    const std::string chave = ChaveAcessoDaPassagem(c, x.Id);
    LogItem("Consultando chave de acesso passagem: " + identidade);
    LogItem(chave.empty() ? "Não existe chave de acesso" : "Chave de acesso: " + chave);
    if (!chave.empty() && !agenciaWeb && BPeAutorizado(chave))
        throw platform::Exception("A Passagem a ser cancelada já possui uma emissão de BP-e\r\nChave de acesso: " +
                                  chave);
    // A voucher with a type 10 link to another ticket has already become a BP-e. Here the voucher
    // is the principal side of the link, and the message names the first ticket linked. Tickets of
    // agency "9999" get no exemption from this check.
    if (platform::Trim(Modelo) == "VOUCHER") {
        Query v(&c);
        v.SetSQL("SELECT Passagem.Codigo, Passagem.Modelo, Passagem.Serie, Passagem.Bilhete FROM PassagemVinculo "
                 "JOIN DaROD.MSGPA50 AS Passagem ON Passagem.Id = PassagemVinculo.Passagem_Id_Vinculada "
                 "WHERE PassagemVinculo.Passagem_Id_Principal = :Passagem_Id AND PassagemVinculo.Tipo = 10 "
                 "ORDER BY PassagemVinculo.Id");
        v.ParamByName("Passagem_Id").SetAsInteger(x.Id);
        v.Open();
        if (!v.IsEmpty())
            throw platform::Exception("Já existe um BP-e emitido para este voucher: " +
                                      platform::Trim(v.Fields(0).AsString()) + " / " +
                                      platform::Trim(v.Fields(1).AsString()) + " / " +
                                      platform::Trim(v.Fields(2).AsString()) + " / " +
                                      platform::Trim(v.Fields(3).AsString()));
    }
    if (Esquerda(platform::Trim(Modelo), 3) == "BPE" && platform::Trim(Serie).size() == 3 && !agenciaWeb)
        throw platform::Exception("A Passagem informada é um BP-e e não pode ser cancelada!");
    // The kind comes from model and ticket type alone. No item table is searched, because no item
    // row is deleted; the kind decides the log line and whether a printed form is freed.
    const TTipoItem tipo = TipoDoItem(Modelo, TipoBilh);
    LogItem(tipo.BPe       ? "Modelo BP-e"
            : tipo.Voucher ? "Modelo VOUCHER"
            : tipo.ECF     ? "Modelo ECF"
            : tipo.Turismo ? "Modelo VIAGEM TURISMO"
                           : "Modelo INFORMATIZADO");
    const std::string numero = platform::Trim(Numero);
    try {
        // The database changes stand or fall together, but the log lines written inside go to a
        // file and remain after a rollback. "Cancelando passagem" in the log is thus no proof of a
        // cancelled ticket; the closing line after the block is.
        vendastransacao::EmTransacao(c, "CancelarItemPDV", [&](platform::Connection& t) {
            if (tipo.Informatizado()) {
                passos_.MarcarImpressoUtilizado(Empresa, Modelo, Serie, platform::StrToInt(numero), &t, false);
                LogItem("Marcando impresso informatizado como não utilizado");
                Debug(ctx_, "Marcando impresso como não utilizado Bilhete " + numero);
            }
            if (!agenciaWeb) {
                // The links go before the ticket they name. For agency "9999" both are kept, and
                // freeing the form is then the one change that can be made.
                Executar(t, "DELETE FROM PassagemVinculo WHERE Passagem_Id_Vinculada = :Passagem_Id ", x.Id,
                         "Passagem_Id");
                Executar(t, "DELETE FROM DaROD.MSGPA50 WHERE Id = :Id", x.Id, "Id");
                LogItem("Cancelando passagem Id: " + std::to_string(x.Id) + " Empresa: " + Empresa + " Serie: " +
                        Serie + " Modelo: " + Modelo + " Bilhete: " + Numero);
            }
        });
        LogItem("---- FINALIZADO Cancelamento de itens PDV -----");
        LogItem("");
    } catch (const std::exception& e) {
        // A lock conflict inside a caller's transaction leaves before the error line is logged,
        // since the outer level still has to decide what becomes of it.
        if (platform::IsLockConflict(e) && c.InTransaction()) throw;
        LogItem("Erro ao cancelar itens PDV: " + platform::MessageOf(e));
        throw platform::Exception(TextoComClasse("CancelarItensPDV - ", e));
    }
}

// Deletes a discount item and records the history the client sent with it. Because that history is
// stored under the agency and agent it names, both are compared with the principal before anything
// else.
void TServicoExclusaoVenda::ExcluirDescontoItem(int32_t DescontoItem_Id, const THistoricoPassagem& Historico) {
    VerificarPrincipalSeccionamentoCodigo(Historico.Seccionamento_Codigo);
    VerificarPrincipalCodigoSAT(Historico.Usuario_CodigoSAT);
    try {
        vendastransacao::EmTransacao(gravacao_, "ExcluirDescontoItem", [&](platform::Connection& t) {
            Query q(&t);
            // The lock holds from here to the delete, so the item cannot be put in a cash closing
            // between the test of DataCaixa and its removal.
            q.SetSQL("SELECT Id, DataCaixa FROM DaRod.DescontoItem WHERE Id = :Id FOR UPDATE");
            q.ParamByName("Id").SetAsInteger(DescontoItem_Id);
            q.Open();
            if (q.IsEmpty()) throw platform::Exception("Nenhum registro encontrado.");
            // The discount goes only from a ticket of the operator's, as it was given; one whose
            // ticket cannot be found cannot be told to be, and stays.
            const int32_t passagem = PassagemDoDesconto(t, DescontoItem_Id);
            if (passagem == 0) throw platform::Exception(kMsgVendaOutroSeccionamento);
            VerificarPassagemDoPrincipal(t, passagem);
            // The history carries its own ticket id, which may differ from the discount's ticket.
            // It is checked separately in that case, and the second check is spared when the two
            // are the same.
            if (Historico.Passagem_Id != passagem) VerificarPassagemDoPrincipal(t, Historico.Passagem_Id);
            platform::escritas::Verificado(platform::rpc::rule::State);  // a discount in a cash closing stays
            if (!q.FieldByName("DataCaixa").IsNull())
                throw platform::Exception("Este registro já está vinculado ao caixa.");
            Executar(t, "DELETE FROM DaRod.DescontoItem WHERE Id = :Id", DescontoItem_Id, "Id");
            // Written in the same transaction as the delete: if the history cannot be recorded,
            // the discount stays.
            GravarHistoricoOperacao(t, Historico);
        });
    } catch (const std::exception& e) {
        vendastransacao::RelancarComContexto(e, "Erro ao excluir desconto item: ");
    }
}

// A false result means the sale was kept because of an issued BP-e, with the reason in `pMsg`.
// Other failures come as exceptions.
bool TServicoExclusaoVenda::ExcluirVenda_v2(int32_t Venda_Id, std::string& pMsg) {
    VerificarVendaDoPrincipal(gravacao_, Venda_Id);
    return Excluir(Venda_Id, true, pMsg);
}

// The message is dropped because the BP-e branch, the one that returns false, is switched off
// here: the result is either true or an exception.
bool TServicoExclusaoVenda::ExcluirVenda(int32_t Venda_Id) {
    VerificarVendaDoPrincipal(gravacao_, Venda_Id);
    std::string mensagem;
    return Excluir(Venda_Id, false, mensagem);
}

// Shared removal of a whole sale. Both published methods check the owner before calling it. It
// deletes the sale's own rows and the substitution's ticket link, but does not delete the tickets
// in MSGPA50.
bool TServicoExclusaoVenda::Excluir(int32_t Venda_Id, bool VerificarBPe, std::string& pMsg) {
    pMsg.clear();
    try {
        return vendastransacao::EmTransacao(gravacao_, "ExcluirVenda", [&](platform::Connection& t) {
            // The sale row stays locked while its BP-e is looked at and its rows go.
            Query trava(&t);
            trava.SetSQL("SELECT Id FROM Venda WHERE Id = :Venda_Id FOR UPDATE");
            trava.ParamByName("Venda_Id").SetAsInteger(Venda_Id);
            trava.Open();
            // Repeated although the callers have already asked, because the sale may have changed
            // between their check and the lock. The answer given under the lock is the one that
            // counts.
            VerificarVendaDoPrincipal(t, Venda_Id);
            if (VerificarBPe) {
                platform::escritas::Verificado(platform::rpc::rule::State);  // an issued BP-e keeps the sale
                // Leaves before the first delete, so the transaction ends with nothing changed.
                if (bpeemitido::BPeEmitidoDaVenda(t, Venda_Id, pMsg)) return false;
            }
            // The rows that carry Venda_Id are removed before the sale row itself. The table names
            // are fixed literals, which is why they can be joined into the statement.
            for (const char* tabela :
                 {"VendaItem", "VendaItemECF", "VendaItemBPE", "VendaPlanoAcerto", "VendaPagamento", "VendaPassagemNFSe"})
                Executar(t, std::string("DELETE FROM ") + tabela + " WHERE Venda_Id = :Venda_Id ", Venda_Id,
                         "Venda_Id");
            Query s(&t);
            // The ticket link is known only through the VendaSubstituicao row, so its id is read
            // before that row is deleted. The link goes after the row that refers to it, and 0
            // means there is no link to remove.
            s.SetSQL("SELECT PassagemVinculo_Id FROM VendaSubstituicao WHERE Venda_Id = :Venda_Id ");
            s.ParamByName("Venda_Id").SetAsInteger(Venda_Id);
            s.Open();
            const int32_t vinculo = s.IsEmpty() || s.Fields(0).IsNull() ? 0 : s.Fields(0).AsInteger();
            Executar(t, "DELETE FROM VendaSubstituicao WHERE Venda_Id = :Venda_Id ", Venda_Id, "Venda_Id");
            if (vinculo != 0) Executar(t, "DELETE FROM PassagemVinculo WHERE Id = :Id ", vinculo, "Id");
            for (const char* tabela : {"VendaSubstituicaoRequisitada", "VendaRemarcacao", "VendaTransacaoAntiFraude",
                                       "VendaParcelamentoExcecaoItem"})
                Executar(t, std::string("DELETE FROM ") + tabela + " WHERE Venda_Id = :Venda_Id ", Venda_Id,
                         "Venda_Id");
            Executar(t, "DELETE FROM Venda WHERE Id = :Venda_Id", Venda_Id, "Venda_Id");
            return true;
        });
    } catch (const std::exception& e) {
        // As in the item removals, a lock conflict within a caller's transaction keeps its type
        // for the outer level; the rest is logged and reworded.
        if (platform::IsLockConflict(e) && gravacao_.InTransaction()) throw;
        Debug(ctx_, "Erro ao excluir venda: " + platform::MessageOf(e));
        throw platform::Exception("Erro ao excluir venda: " + platform::MessageOf(e));
    }
}

// The published form runs on the service's write connection and asks for the owner check.
void TServicoExclusaoVenda::ExcluirTaxaRemarcacao(int32_t pPassagem_Id_Principal) {
    RemoverTaxaRemarcacao(gravacao_, pPassagem_Id_Principal, true);
}

// Works on the connection it is given and opens no transaction level of its own, so the deletes
// belong to whatever the caller has open there. `VerificarDono` false leaves the proof of
// ownership to the caller.
void TServicoExclusaoVenda::RemoverTaxaRemarcacao(platform::Connection& Gravacao, int32_t Passagem_Id_Principal,
                                                  bool VerificarDono) {
    Query q(&Gravacao);
    q.SetSQL("SELECT Passagem_Id_Vinculada FROM PassagemVinculo WHERE Passagem_Id_Principal = :Passagem_Id   "
             "AND Tipo = :TipoVinculo ");
    q.ParamByName("Passagem_Id").SetAsInteger(Passagem_Id_Principal);
    q.ParamByName("TipoVinculo").SetAsInteger(9);
    q.Open();
    // No type 9 link means there is no fee to remove. That is not an error, so the call can be
    // repeated or made for a ticket without a fee.
    if (q.IsEmpty()) return;
    const int32_t voucher = q.Fields(0).AsInteger();
    // The owner is checked on the voucher, the row that will be deleted, and not on the ticket
    // whose id was passed in.
    if (VerificarDono) VerificarPassagemDoPrincipal(Gravacao, voucher);
    try {
        // Once this link is gone the voucher can no longer be reached from the principal ticket,
        // so its id was read beforehand; the ticket and item deletes below go by that id.
        Executar(Gravacao, "DELETE FROM PassagemVinculo WHERE Passagem_Id_Vinculada = :Passagem_Id ", voucher,
                 "Passagem_Id");
        Executar(Gravacao, "DELETE FROM DaROD.MSGPA50 WHERE Id = :Passagem_Id ", voucher, "Passagem_Id");
        Executar(Gravacao, "DELETE FROM VendaItemBPe WHERE MSGPA50_Id = :Passagem_Id ", voucher, "Passagem_Id");
    } catch (const std::exception& e) {
        vendastransacao::RelancarComContexto(e, "Erro ao excluir taxa de remarcação: ");
    }
}
