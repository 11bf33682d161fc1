// KaDescontoPassagem: the ticket-discount recorder (see KaDescontoPassagem.h).
#include "pricing/KaDescontoPassagem.h"

#include "base/KaUtils.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"

namespace {

constexpr const char* kErro = "Error Message";

std::string Aparado(const std::string& s) { return platform::Trim(s); }

// The fixed-width key of DaROD.MSGPA50: model blank-filled to 10, series to 5.
std::string PreencherBrancos(const std::string& s, size_t largura) {
    // Blanks go in front: "A1" with width 5 becomes "   A1". A text already at or over the width
    // is only trimmed, never cut.
    std::string t = Aparado(s);
    if (t.size() < largura) t.insert(0, largura - t.size(), ' ');
    return t;
}

}  // namespace

void TKaDescontoPassagem::Gravar(const std::string& Tipo, Currency Valor, const std::string& Cupom) {
    Registrar(Tipo, Valor, Cupom, true);
}

// The false flag makes Registrar leave agency and operator null in a new header and skip the
// coupon look-up.
void TKaDescontoPassagem::GravarSemAgencia(const std::string& Tipo, Currency Valor) {
    Registrar(Tipo, Valor, std::string(), false);
}

// Looks up the item of this ticket and kind, then takes one of three ways: a positive amount with
// an item updates it, a positive amount without one inserts it (with a header if the ticket has
// none), and zero or a negative amount deletes it.
void TKaDescontoPassagem::Registrar(const std::string& Tipo, Currency Valor, const std::string& Cupom,
                                    bool comAgencia) {
    try {
        // Raised inside the try, so a recorder without a connection fails with the same text as
        // the other errors.
        if (!Connection) throw platform::Exception(kErro);
        const std::string modelo = Aparado(Modelo), serie = Aparado(Serie);
        const std::string bilhete = PadZeros(Bilhete, 10);
        // Binds the ticket's four key parameters for statements that use these names. It has to
        // run after SetSQL has given the query its text. Model and series are trimmed here, as
        // DescontoItem stores them.
        auto chave = [&](platform::Query& q) {
            q.ParamByName("Empresa").SetAsString(Empresa);
            q.ParamByName("Modelo").SetAsString(modelo);
            q.ParamByName("Serie").SetAsString(serie);
            q.ParamByName("Bilhete").SetAsString(bilhete);
        };

        // Kept apart from q because its row is still read after q has been given other statements:
        // the update needs its Id, the removal its Id and Desconto_Id.
        platform::Query item;
        item.SetConnection(Connection);
        item.SetSQL(
            "SELECT Id, Desconto_Id, Empresa, Modelo, Serie, Bilhete, Tipo, ValorDesconto, DataCaixa "
            "FROM DaRod.DescontoItem WHERE Empresa = :Empresa AND Modelo = :Modelo AND Serie = :Serie "
            "AND Bilhete = :Bilhete AND Tipo = :Tipo ORDER BY Id LIMIT 1");
        chave(item);
        item.ParamByName("Tipo").SetAsString(Tipo);
        item.Open();
        const bool existe = !item.IsEmpty();

        platform::Query q;
        q.SetConnection(Connection);
        // Currency() is zero. The coupon plays no part on this path: its use is recorded only
        // together with a new item.
        if (Valor > Currency() && existe) {
            // Comes before the cash closing check, so recording the same amount again succeeds
            // even when the item is already closed: 10.00 over 10.00 does nothing, 12.00 over a
            // closed 10.00 raises.
            if (item.FieldByName("ValorDesconto").AsCurrency() == Valor) return;
            // An amount already taken into a cash closing is final.
            if (!item.FieldByName("DataCaixa").IsNull()) throw platform::Exception(kErro);
            q.SetSQL("UPDATE DaRod.DescontoItem SET ValorDesconto = :Valor WHERE Id = :Id");
            q.ParamByName("Valor").SetAsCurrency(Valor);
            q.ParamByName("Id").SetAsInteger(item.FieldByName("Id").AsInteger());
            q.ExecSQL();
            return;
        }
        if (Valor > Currency()) {
            // The coupon's use needs both ids: look them up before writing anything.
            int32_t cupomId = 0, passagemId = 0;
            if (comAgencia && !Cupom.empty()) {
                // When several coupons share the code, the one with the highest Id is used.
                q.SetSQL("SELECT Id FROM VRK.CupomDesconto WHERE Cupom = :Cupom ORDER BY Id DESC LIMIT 1");
                q.ParamByName("Cupom").SetAsString(Cupom);
                q.Open();
                if (q.IsEmpty()) throw platform::Exception(kErro);
                cupomId = q.Fields(0).AsInteger();
                q.Close();
                q.SetSQL(
                    "SELECT Id FROM DaROD.MSGPA50 WHERE Codigo = :Empresa AND Modelo = :Modelo "
                    "AND Serie = :Serie AND Bilhete = :Bilhete ORDER BY Id LIMIT 1");
                // Bound by hand instead of through chave, because this table keeps model and
                // series filled with blanks; the trimmed values would not be the same key.
                q.ParamByName("Empresa").SetAsString(Empresa);
                q.ParamByName("Modelo").SetAsString(PreencherBrancos(Modelo, 10));
                q.ParamByName("Serie").SetAsString(PreencherBrancos(Serie, 5));
                q.ParamByName("Bilhete").SetAsString(bilhete);
                q.Open();
                if (q.IsEmpty()) throw platform::Exception(kErro);
                passagemId = q.Fields(0).AsInteger();
                q.Close();
            }

            // Finds a header through the ticket's items of any kind, so a second kind joins the
            // header that the first one created. With several headers, that of the newest item is
            // taken.
            q.SetSQL(
                "SELECT Desconto.Id FROM DaRod.DescontoItem "
                "JOIN DaRod.Desconto ON Desconto.Id = DescontoItem.Desconto_Id "
                "WHERE DescontoItem.Empresa = :Empresa AND DescontoItem.Modelo = :Modelo "
                "AND DescontoItem.Serie = :Serie AND DescontoItem.Bilhete = :Bilhete "
                "ORDER BY DescontoItem.Id DESC LIMIT 1");
            chave(q);
            q.Open();
            // Zero stands for "no header yet" and leads to the insert below.
            int32_t descontoId = q.IsEmpty() ? 0 : q.Fields(0).AsInteger();
            q.Close();
            if (descontoId == 0) {
                q.SetSQL(
                    "INSERT INTO DaRod.Desconto (Agencia, UsuarioSAT, Nome, Telefone, DataGravacao, "
                    "HoraGravacao, ReciboManual) VALUES (:Agencia, :UsuarioSAT, :Nome, :Telefone, "
                    ":DataGravacao, :HoraGravacao, :ReciboManual)");
                if (comAgencia) {
                    q.ParamByName("Agencia").SetAsString(Agencia);
                    q.ParamByName("UsuarioSAT").SetAsString(UsuarioSAT);
                } else {
                    // Cleared with a type, so that the columns receive null rather than an empty
                    // text.
                    q.ParamByName("Agencia").Clear(platform::FieldType::String);
                    q.ParamByName("UsuarioSAT").Clear(platform::FieldType::String);
                }
                q.ParamByName("Nome").SetAsString(Nome);
                q.ParamByName("Telefone").SetAsString(Telefone);
                // One moment is split over two columns: the date part here, the time part in
                // HoraGravacao.
                q.ParamByName("DataGravacao").SetAsDate(DataHoraGravacao);
                q.ParamByName("HoraGravacao").SetAsTime(DataHoraGravacao);
                q.ParamByName("ReciboManual").SetAsInteger(ReciboManual ? 1 : 0);
                q.ExecSQL();
                // MySQL keeps this value per connection, so it must be read on the connection that
                // made the insert and before another insert replaces it.
                q.SetSQL("SELECT LAST_INSERT_ID() AS Desconto_Id");
                q.Open();
                descontoId = q.Fields(0).AsInteger();
                q.Close();
            }
            q.SetSQL(
                "INSERT INTO DaRod.DescontoItem (Desconto_Id, Empresa, Modelo, Serie, Bilhete, Tipo, "
                "ValorDesconto) VALUES (:Desconto_Id, :Empresa, :Modelo, :Serie, :Bilhete, :Tipo, :Valor)");
            q.ParamByName("Desconto_Id").SetAsInteger(descontoId);
            chave(q);
            q.ParamByName("Tipo").SetAsString(Tipo);
            q.ParamByName("Valor").SetAsCurrency(Valor);
            q.ExecSQL();
            // cupomId is nonzero only after both look-ups succeeded, so passagemId is valid here
            // too.
            if (cupomId != 0) {
                q.SetSQL(
                    "INSERT INTO VRK.CupomDescontoItem (CupomDesconto_Id, MSGPA50_Id, DataHoraRegistro) "
                    "VALUES (:CupomDesconto_Id, :MSGPA50_Id, CURRENT_TIMESTAMP)");
                q.ParamByName("CupomDesconto_Id").SetAsInteger(cupomId);
                q.ParamByName("MSGPA50_Id").SetAsInteger(passagemId);
                q.ExecSQL();
            }
            return;
        }
        // Removing a kind that was never recorded is not an error.
        if (!existe) return;
        const int32_t itemId = item.FieldByName("Id").AsInteger();
        const int32_t descontoId = item.FieldByName("Desconto_Id").AsInteger();
        q.SetSQL("DELETE FROM DaRod.DescontoItem WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(itemId);
        q.ExecSQL();
        // The header goes only when no other item points to it. If header 7 has items 1 and 2,
        // removing item 1 keeps the header, and removing item 2 afterwards deletes it.
        q.SetSQL(
            "DELETE FROM DaRod.Desconto WHERE Desconto.Id = :Desconto_Id AND "
            "NOT EXISTS(SELECT * FROM DaRod.DescontoItem WHERE Desconto_Id = :Desconto_Id AND "
            "DescontoItem.Id <> :DescontoItem_Id)");
        q.ParamByName("Desconto_Id").SetAsInteger(descontoId);
        q.ParamByName("DescontoItem_Id").SetAsInteger(itemId);
        q.ExecSQL();
    } catch (const std::exception& e) {
        // A lost lock goes up as it is: the caller's transaction runs again.
        if (platform::IsLockConflict(e)) throw;
        // Also catches the exceptions raised above, so the cause of a failure, such as an unknown
        // coupon, does not reach the caller.
        throw platform::Exception(kErro);
    }
}
