// uSMPagamentoLink: the payment links of a sale, asked of the outside service through
// uLinkPagamento.h, and the links the clients stored. See the header.
//
// Asking for a link writes nothing to the database; the request is noted in the day's
// "LinkPagamento" file first (sale, person and amount, never the token).
#include <memory>
#include <string>

#include "host/uLog.h"
#include "host/uLogArquivo.h"
#include "host/uParametro.h"
#include "host/uContextoChamada.h"
#include "payments/uLinkPagamento.h"
#include "payments/uSMPagamento.h"
#include "payments/uSMPagamentoComum.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"

namespace {

using platform::FieldType;

// The link packet; the links are blobs in the stored links' form.
void CamposLink(platform::MemTable& cds, bool blobs) {
    cds.AddFieldDef("ALP_Id", FieldType::Integer);
    cds.AddFieldDef("Venda_Id", FieldType::Integer);
    // With blobs the two links are memos of size 0, meaning no fixed length; otherwise they are
    // strings of 3000. The other fields are the same in both forms, so clients can read either
    // packet by the same names.
    cds.AddFieldDef("LinkCurto", blobs ? FieldType::Memo : FieldType::String, blobs ? 0 : 3000);
    cds.AddFieldDef("Link", blobs ? FieldType::Memo : FieldType::String, blobs ? 0 : 3000);
    cds.AddFieldDef("ClienteId", FieldType::Integer);
    cds.AddFieldDef("ClienteCelular", FieldType::String, 14);
    cds.AddFieldDef("ClienteEmail", FieldType::String, 30);
    cds.AddFieldDef("DataHoraCriacao", FieldType::DateTime);
    cds.AddFieldDef("DataHoraExpiracao", FieldType::DateTime);
    cds.AddFieldDef("CodigoEstabelecimento", FieldType::String, 50);
    // Finishes the layout, so callers may append as soon as CamposLink returns.
    cds.CreateDataSet();
}

// A text cut to its field's size, as the packet holds it.
void TextoLink(platform::MemTable& cds, const char* campo, const std::string& v, size_t tamanho) {
    // A tamanho of 0 means no cut and is meant for the memo form. Any other size has to match the
    // one given in CamposLink, and changing a field there means changing the calls too. An e-mail
    // of 34 characters in the field of 30 loses its last 4.
    cds.FieldByName(campo).SetAsString(tamanho ? platform::CharSubstr(v, 0, tamanho) : v);
}

// Called after the last Post; a table without rows still gives a packet with its columns.
platform::Variant PacoteLink(platform::MemTable& cds) {
    return platform::Variant(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromMemTable(cds)));
}

// Appends one line to the day's file in the LinkPagamento folder. The clock is read once, so the
// file name and the time inside the line cannot fall on different days around midnight. In these
// formats "nn" stands for minutes, because "mm" is the month.
void GravarLogLink(const TContextoChamada& ctx, const std::string& linha) {
    const platform::TDateTime agora = LogNow();
    const std::string pasta = ctx.Logs().Folder() + "/LinkPagamento/";
    // The folder is created first, since the day's file is written inside it.
    logarquivo::CriarPastas(pasta);
    // The text passes through UmaLinha before the line ending is added, so each request takes a
    // single line of the file.
    logarquivo::Gravar(pasta + platform::FormatDateTime("dd-mm-yy", agora) + ".txt",
                       platform::FormatDateTime("dd/mm/yyyy", agora) + " às " +
                           platform::FormatDateTime("hh:nn:ss", agora) + " = " + logarquivo::UmaLinha(linha) + "\r\n");
}

}  // namespace

// Builds the request from the arguments and the system's parameters, sends it and returns the link
// as a packet of at most one row. The phone and e-mail are not put in the request here; they are
// only copied into the packet for the client.
platform::Variant TSMPagamento::DadosLinkDePagamento(int32_t iVenda_Id, int32_t iPessoa_Id,
                                                     const std::string& sPessoaTelefone,
                                                     const std::string& sPessoaEmail, Currency dValorTotal,
                                                     bool eSubstituicao, int32_t iPassagem_Id, bool temMulta) {
    // Checked before anything is logged or sent. Zero passes, as only values below it are refused.
    if (dValorTotal < Currency()) throw platform::Exception("Valor do link de pagamento não pode ser negativo.");
    const TParametro parametros;
    linkpagamento::TPedido pedido;
    pedido.Id = iVenda_Id;
    pedido.Pessoa_Id = iPessoa_Id;
    pedido.TipoAlp = "agência";
    pedido.Total = dValorTotal;
    pedido.ValorParcelaMinima = parametros.AsInteger("ValorParcelaMinimaTEF");
    pedido.QtdParcelaMaxima = parametros.AsInteger("QtdParcelaMaximaTEF");
    pedido.TempoExpiracao = parametros.AsString("TempoExpiracaoLinkPagamento");
    // Left unset for an ordinary link, in which case iPassagem_Id and temMulta are ignored.
    if (eSubstituicao) pedido.Substituicao = linkpagamento::TSubstituicao{iPassagem_Id, temMulta};

    platform::MemTable cds;
    CamposLink(cds, false);
    // Logged before the token is read, so a request that fails later still leaves its trace.
    GravarLogLink(ContextoDe(*this), "Requisição Link pagamento: Venda: " + std::to_string(iVenda_Id) +
                  " | Pessoa_Id: " + std::to_string(iPessoa_Id) + " | Valor: " + pagamento::Dinheiro(dValorTotal));
    try {
        // Reads the token parameter into the request, so it must come before Solicitar. Only its
        // errors get the prefix below, which tells the user that the configuration is at fault;
        // errors of the request itself go to the caller unchanged.
        linkpagamento::LerToken(parametros.AsString("TokenLinkPagamentoVelumarPDV"), pedido);
    } catch (const std::exception& e) {
        throw platform::Exception("Falha ao carregar parametro!\r" + platform::MessageOf(e));
    }
    pedido.UrlBase = parametros.AsString("PagamentoPorLinkURL");

    const std::optional<linkpagamento::TLink> link = linkpagamento::Solicitar(pedido);
    // Without a link the packet goes back with no rows, and the client has to treat that as no
    // link obtained.
    if (link) {
        cds.Append();
        cds.FieldByName("Venda_Id").SetAsInteger(iVenda_Id);
        TextoLink(cds, "LinkCurto", link->LinkCurto, 3000);
        TextoLink(cds, "Link", link->Link, 3000);
        // Either date may be missing from the answer; its field then stays null.
        if (link->CriadoEm) cds.FieldByName("DataHoraCriacao").SetAsDateTime(*link->CriadoEm);
        if (link->ExpiraEm) cds.FieldByName("DataHoraExpiracao").SetAsDateTime(*link->ExpiraEm);
        TextoLink(cds, "CodigoEstabelecimento", link->CodigoEstabelecimento, 50);
        cds.FieldByName("ClienteId").SetAsInteger(iPessoa_Id);
        TextoLink(cds, "ClienteCelular", sPessoaTelefone, 14);
        TextoLink(cds, "ClienteEmail", sPessoaEmail, 30);
        cds.Post();
    }
    return PacoteLink(cds);
}

platform::Variant TSMPagamento::GerarLinkDePagamento(int32_t iVenda_Id, int32_t iPessoa_Id,
                                                     const std::string& sPessoaTelefone,
                                                     const std::string& sPessoaEmail, Currency dValorTotal) {
    // The 0 and false only fill the signature: with eSubstituicao false they never reach the
    // request.
    return DadosLinkDePagamento(iVenda_Id, iPessoa_Id, sPessoaTelefone, sPessoaEmail, dValorTotal, false, 0, false);
}

platform::Variant TSMPagamento::GerarLinkDePagamentoSubstituicao(int32_t iVenda_Id, int32_t iPessoa_Id,
                                                                 const std::string& sPessoaTelefone,
                                                                 const std::string& sPessoaEmail,
                                                                 Currency dValorTotal, int32_t iPassagem_Id,
                                                                 bool temMulta) {
    // Passing true is what makes the ticket and the fine flag part of the request.
    return DadosLinkDePagamento(iVenda_Id, iPessoa_Id, sPessoaTelefone, sPessoaEmail, dValorTotal, true, iPassagem_Id,
                                temMulta);
}

// Lists the links stored for a sale, oldest first, without asking the service. The phone is the
// first of three that is neither null nor empty: with Telefone1 empty and Telefone2 null,
// Telefone3 is used, and with none the text is empty. The outer join to Pessoa keeps the links of
// a sale without a customer.
platform::Variant TSMPagamento::CarregarLinkDePagamento(int32_t iVenda_Id) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    q.SetSQL("SELECT L.LinkCurto, L.Link, L.DataHoraCriacao, L.DataHoraExpiracao, L.CodigoEstabelecimento, "
             "V.Pessoa_Id_Cliente, P.EmailWeb, COALESCE(NULLIF(P.Telefone1, ''), NULLIF(P.Telefone2, ''), "
             "NULLIF(P.Telefone3, ''), '') AS Telefone "
             "FROM VendaPagamentoLink L JOIN Venda V ON V.Id = L.Venda_Id "
             "LEFT JOIN Pessoa P ON P.Id = V.Pessoa_Id_Cliente WHERE L.Venda_Id = :Venda ORDER BY L.Id");
    q.ParamByName("Venda").SetAsInteger(iVenda_Id);
    q.Open();
    platform::MemTable cds;
    // The memo form, matched by the size 0 passed for both links below, so stored links come back
    // at full length.
    CamposLink(cds, true);
    // Captures the query by reference, so each call reads the row the loop is currently on.
    auto texto = [&](const char* c) { return q.FieldByName(c).IsNull() ? std::string() : q.FieldByName(c).AsString(); };
    for (; !q.Eof(); q.Next()) {
        cds.Append();
        cds.FieldByName("Venda_Id").SetAsInteger(iVenda_Id);
        TextoLink(cds, "LinkCurto", texto("LinkCurto"), 0);
        TextoLink(cds, "Link", texto("Link"), 0);
        for (const char* c : {"DataHoraCriacao", "DataHoraExpiracao"})
            if (!q.FieldByName(c).IsNull()) cds.FieldByName(c).SetAsDateTime(q.FieldByName(c).AsDateTime());
        TextoLink(cds, "CodigoEstabelecimento", texto("CodigoEstabelecimento"), 50);
        // A sale without a customer leaves ClienteId null, while DadosLinkDePagamento always fills
        // it.
        if (!q.FieldByName("Pessoa_Id_Cliente").IsNull())
            cds.FieldByName("ClienteId").SetAsInteger(q.FieldByName("Pessoa_Id_Cliente").AsInteger());
        // Contact data comes from the customer's current record, not from the link, and is cut to
        // the same sizes as in a new link.
        TextoLink(cds, "ClienteCelular", texto("Telefone"), 14);
        TextoLink(cds, "ClienteEmail", texto("EmailWeb"), 30);
        cds.Post();
    }
    return PacoteLink(cds);
}
