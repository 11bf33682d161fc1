// uConsultasPagamento: how a sale was paid, read for the sale paths and the payments
// module (see the header).
#include "sales/queries/uConsultasPagamento.h"

#include <memory>
#include <string>

#include "host/uConexoesSessao.h"
#include "platform/core/DateTime.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"

namespace consultaspagamento {

namespace {

using platform::FieldType;

// Only the presence of a row counts and no column is read, so a statement passed here must return
// no rows for "no". It must also name its parameter Venda, the one name bound below.
bool Existe(const char* sql, int32_t venda) {
    platform::Query q(conexoessessao::Gravacao());
    q.SetSQL(sql);
    q.ParamByName("Venda").SetAsInteger(venda);
    q.Open();
    return !q.Eof();
}

platform::Variant PacoteDe(platform::MemTable& cds) {
    return platform::Variant(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromMemTable(cds)));
}

// Columns that come through a LEFT JOIN are null when nothing matched; this turns them into an
// empty text.
std::string TextoOuVazio(const platform::Field& f) { return f.IsNull() ? std::string() : f.AsString(); }
// The same for numbers. In the packet an id of 0 therefore means that no such record is joined to
// the row.
int32_t InteiroOuZero(const platform::Field& f) { return f.IsNull() ? 0 : f.AsInteger(); }

// The settlement plan's printed type and operation (10 cash, 14 credit card, 15 debit
// card, 39 PIX; any other plan leaves both empty).
void TipoDoPlano(int32_t plano, const std::string& parcelas, std::string& tipo, std::string& operacao) {
    // The default case leaves both texts untouched, so the caller must pass them in empty;
    // otherwise an unknown plan would keep the texts of an earlier row.
    switch (plano) {
        case 10: tipo = "Dinheiro"; operacao = "Debito"; break;
        // The count is joined as text: "3" gives "Cartão crédito 3x ", with the trailing space
        // included.
        case 14: tipo = "Cartão crédito " + parcelas + "x "; operacao = "Crédito"; break;
        case 15: tipo = "Cartão débito"; operacao = "Débito"; break;
        case 39: tipo = "PIX"; operacao = "Débito"; break;
        default: break;
    }
}

}  // namespace

bool VendaLinkDePagamento(int32_t iVenda_Id) {
    // The outer SELECT on DUAL gives its single row when either source matches, so a link record
    // is enough even before any payment is recorded. The payment type is compared trimmed and in
    // lower case, so " Pagamento por Link " counts too.
    return Existe("SELECT 1 FROM DUAL WHERE EXISTS (SELECT 1 FROM VendaPagamentoLink WHERE Venda_Id = :Venda) "
                  "OR EXISTS (SELECT 1 FROM VendaPagamento WHERE Venda_Id = :Venda "
                  "AND LOWER(TRIM(Tipo)) = 'pagamento por link')",
                  iVenda_Id);
}

bool VendaPIX(int32_t iVenda_Id) {
    // Tipo is compared as it is stored, without the trimming done for payment links. One row
    // settles the answer, hence the LIMIT.
    return Existe("SELECT 1 FROM VendaPagamento WHERE Venda_Id = :Venda AND Tipo = 'PIX' LIMIT 1", iVenda_Id);
}

// Fills one in-memory table from the first source that has rows and returns it as a packet.
// Settlement plans are tried first and the payment records are read only when there are none, so
// rows of the two sources are never mixed.
platform::Variant RetornarFormasDePagamento(int32_t pVenda_Id) {
    platform::MemTable cds;
    // Both sources fill this same set of columns, so a reader of the packet needs no knowledge of
    // which one answered. A new column has to be set in both loops below.
    cds.AddFieldDef("VendaPlanoAcerto_Id", FieldType::Integer);
    cds.AddFieldDef("PlanoAcerto_Id", FieldType::Integer);
    cds.AddFieldDef("PlanoPagto_Id", FieldType::Integer);
    cds.AddFieldDef("VendaPagamento_Id", FieldType::Integer);
    cds.AddFieldDef("VendaPagamentoItem_Id", FieldType::Integer);
    cds.AddFieldDef("TipoPagamento", FieldType::String, 50);
    cds.AddFieldDef("Operacao", FieldType::String, 30);
    cds.AddFieldDef("Operadora", FieldType::String, 30);
    cds.AddFieldDef("QtdParcelas", FieldType::Integer);
    cds.AddFieldDef("CodigoAutorizacao", FieldType::String, 20);
    cds.AddFieldDef("NSUComprovante", FieldType::String, 50);
    cds.AddFieldDef("Comprovante1Via", FieldType::Memo);
    cds.AddFieldDef("Comprovante2Via", FieldType::Memo);
    cds.AddFieldDef("Valor", FieldType::Currency);
    cds.AddFieldDef("DataHoraRegistro", FieldType::DateTime);
    // The columns must all be defined before this call, and rows can be appended only after it.
    cds.CreateDataSet();

    platform::Query q(conexoessessao::Gravacao());
    // The LEFT JOINs keep a settlement line even when its plan or its TEF record is missing. A
    // plan linked to two TEF records comes out as two rows, each with the plan's full Valor, so
    // adding up the rows would count it twice.
    q.SetSQL("SELECT VendaPlanoAcerto.Id AS VendaPlanoAcerto_Id, AcertoTEF.QtdParcela AS QtdParcelaTEF, "
             "AcertoTEF.CodigoAutorizacao, AcertoTEF.NSUComprovante, AcertoTEF.DataRegistro, AcertoTEF.HoraRegistro, "
             "AcertoTEF.Comprovante1Via, AcertoTEF.Comprovante2Via, PlanoAcerto.PlanoPagto_Id, "
             "PlanoAcerto.Id AS PlanoAcerto_Id, PlanoAcerto.Valor "
             "FROM VendaPlanoAcerto "
             "LEFT JOIN PlanoAcerto ON PlanoAcerto.Id = VendaPlanoAcerto.PlanoAcerto_Id "
             "LEFT JOIN PlanoPagto ON PlanoPagto.Id = PlanoAcerto.PlanoPagto_Id "
             "LEFT JOIN PlanoAcertoTEF ON PlanoAcertoTEF.PlanoAcerto_Id = PlanoAcerto.Id "
             "LEFT JOIN AcertoTEF ON AcertoTEF.Id = PlanoAcertoTEF.AcertoTEF_Id "
             "WHERE VendaPlanoAcerto.Venda_Id = :Venda_Id ORDER BY VendaPlanoAcerto.Id");
    q.ParamByName("Venda_Id").SetAsInteger(pVenda_Id);
    q.Open();
    if (!q.Eof()) {
        for (; !q.Eof(); q.Next()) {
            cds.Append();
            // This id belongs to the table the query starts from, so it needs no null guard,
            // unlike the joined columns after it.
            cds.FieldByName("VendaPlanoAcerto_Id").SetAsInteger(q.FieldByName("VendaPlanoAcerto_Id").AsInteger());
            cds.FieldByName("PlanoAcerto_Id").SetAsInteger(InteiroOuZero(q.FieldByName("PlanoAcerto_Id")));
            const int32_t plano = InteiroOuZero(q.FieldByName("PlanoPagto_Id"));
            cds.FieldByName("PlanoPagto_Id").SetAsInteger(plano);
            // The two payment ids are 0 in every row of this source; the second loop does the
            // reverse with the settlement ids. That is how a reader tells the sources apart.
            cds.FieldByName("VendaPagamento_Id").SetAsInteger(0);
            cds.FieldByName("VendaPagamentoItem_Id").SetAsInteger(0);
            const int32_t parcelas = InteiroOuZero(q.FieldByName("QtdParcelaTEF"));
            cds.FieldByName("QtdParcelas").SetAsInteger(parcelas);
            // A card plan without a TEF settlement prints no instalment count.
            std::string tipo, operacao;
            // The count is read again as text because null must become an empty text here, while
            // the QtdParcelas column stores 0 for it.
            TipoDoPlano(plano, TextoOuVazio(q.FieldByName("QtdParcelaTEF")), tipo, operacao);
            cds.FieldByName("TipoPagamento").SetAsString(tipo);
            cds.FieldByName("Operacao").SetAsString(operacao);
            cds.FieldByName("Operadora").SetAsString("");
            cds.FieldByName("CodigoAutorizacao").SetAsString(TextoOuVazio(q.FieldByName("CodigoAutorizacao")));
            cds.FieldByName("NSUComprovante").SetAsString(TextoOuVazio(q.FieldByName("NSUComprovante")));
            cds.FieldByName("Comprovante1Via").SetAsString(TextoOuVazio(q.FieldByName("Comprovante1Via")));
            cds.FieldByName("Comprovante2Via").SetAsString(TextoOuVazio(q.FieldByName("Comprovante2Via")));
            // A null amount is left unset, so that it is not written as a payment of zero.
            if (!q.FieldByName("Valor").IsNull())
                cds.FieldByName("Valor").SetAsCurrency(q.FieldByName("Valor").AsCurrency());
            if (!q.FieldByName("DataRegistro").IsNull()) {
                // Date and time are stored in two columns. The date gives the whole days and the
                // time the fraction of a day, so 45000 and 0.5 add up to 45000.5, noon of that
                // day. A time without a date is ignored.
                platform::TDateTime dh = platform::DateOf(q.FieldByName("DataRegistro").AsDateTime());
                if (!q.FieldByName("HoraRegistro").IsNull())
                    dh = platform::TDateTime{dh.Value + platform::TimeOf(q.FieldByName("HoraRegistro").AsDateTime()).Value};
                cds.FieldByName("DataHoraRegistro").SetAsDateTime(dh);
            }
            cds.Post();
        }
        // Returning here is what keeps the payment records out of a packet that already holds
        // settlement plans.
        return PacoteDe(cds);
    }

    // The query object is used again, so the first result is closed before its statement is
    // replaced. The in-memory table is still empty at this point.
    q.Close();
    q.SetSQL("SELECT VendaPagamento.Id AS VendaPagamento_Id, VendaPagamentoItem.Id AS VendaPagamentoItem_Id, "
             "VendaPagamento.Tipo, VendaPagamentoItem.Operadora, VendaPagamentoItem.Operacao, "
             "VendaPagamentoItem.QtdParcela, VendaPagamentoItem.AutorizacaoCodigo, VendaPagamentoItem.ComprovanteNSU, "
             "VendaPagamentoItem.Comprovante1Via, VendaPagamentoItem.Comprovante2Via, VendaPagamento.Valor, "
             "VendaPagamento.DataHoraRegistro FROM VendaPagamento "
             "LEFT JOIN VendaPagamentoItem ON VendaPagamentoItem.VendaPagamento_Id = VendaPagamento.Id "
             "WHERE VendaPagamento.Venda_Id = :Venda_Id ORDER BY VendaPagamento.Id, VendaPagamentoItem.Id");
    q.ParamByName("Venda_Id").SetAsInteger(pVenda_Id);
    q.Open();
    // A payment gives one row for each of its items, and each repeats the payment's id, type and
    // Valor. A payment without items still gives one row, with item id 0 and the item's columns
    // empty or 0.
    for (; !q.Eof(); q.Next()) {
        cds.Append();
        cds.FieldByName("VendaPlanoAcerto_Id").SetAsInteger(0);
        cds.FieldByName("PlanoAcerto_Id").SetAsInteger(0);
        cds.FieldByName("PlanoPagto_Id").SetAsInteger(0);
        cds.FieldByName("VendaPagamento_Id").SetAsInteger(q.FieldByName("VendaPagamento_Id").AsInteger());
        cds.FieldByName("VendaPagamentoItem_Id").SetAsInteger(InteiroOuZero(q.FieldByName("VendaPagamentoItem_Id")));
        cds.FieldByName("TipoPagamento").SetAsString(TextoOuVazio(q.FieldByName("Tipo")));
        cds.FieldByName("Operacao").SetAsString(TextoOuVazio(q.FieldByName("Operacao")));
        cds.FieldByName("Operadora").SetAsString(TextoOuVazio(q.FieldByName("Operadora")));
        cds.FieldByName("QtdParcelas").SetAsInteger(InteiroOuZero(q.FieldByName("QtdParcela")));
        cds.FieldByName("CodigoAutorizacao").SetAsString(TextoOuVazio(q.FieldByName("AutorizacaoCodigo")));
        cds.FieldByName("NSUComprovante").SetAsString(TextoOuVazio(q.FieldByName("ComprovanteNSU")));
        cds.FieldByName("Comprovante1Via").SetAsString(TextoOuVazio(q.FieldByName("Comprovante1Via")));
        cds.FieldByName("Comprovante2Via").SetAsString(TextoOuVazio(q.FieldByName("Comprovante2Via")));
        if (!q.FieldByName("Valor").IsNull()) cds.FieldByName("Valor").SetAsCurrency(q.FieldByName("Valor").AsCurrency());
        // Here the moment is stored in a single column and is copied whole.
        if (!q.FieldByName("DataHoraRegistro").IsNull())
            cds.FieldByName("DataHoraRegistro").SetAsDateTime(q.FieldByName("DataHoraRegistro").AsDateTime());
        cds.Post();
    }
    // A sale with neither settlement plans nor payment records gets a packet that has the columns
    // but no rows.
    return PacoteDe(cds);
}

}  // namespace consultaspagamento
