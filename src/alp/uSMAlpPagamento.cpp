// uSMAlp, payments: the ALP's card-terminal and plan payments and receipts, the payment
// link asked of the outside service and the links kept, the anti-fraud records of phone
// sales and the customer credits of an itinerary.
#include <string>

#include "alp/uAlpComum.h"
#include "alp/uRespostaLinkPagamento.h"
#include "alp/uSMAlp.h"
#include "base/KaUtils.h"
#include "host/uParametro.h"
#include "host/uSMContainer.h"
#include "payments/uLinkPagamento.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "sales/settlement/uServicoAcertoTEF.h"
#include "sales/uSMVendas.h"

using platform::Currency;
using platform::TDateTime;
using platform::Variant;

namespace {

// Serves the payment side of an ALP: card and plan payments, receipts, payment links, anti-fraud
// results and customer credits. The plain reads hand one SELECT to this helper, which binds its
// single :Id on the read connection and returns the rows as a packet. The writes take the write
// connection and check the ALP against the principal before their statement runs. Asking for a
// link and storing it are two separate calls, joined by a packet with the same field names. An
// anti-fraud record is inserted first, then updated by its own id together with its ALP's, and
// consulted by ALP.
Variant PacoteLeitura(const std::string& sql, int32_t id) {
    auto q = VelumarServidor->CriarADQueryLeitura();
    q->SetSQL(sql);
    q->ParamByName("Id").SetAsInteger(id);
    return VelumarServidor->ResultOleVariantQuery(*q);
}

// Size stays 0 for the integers, memos and dates below; only the String fields pass a length.
platform::PacketField Campo(const char* nome, platform::FieldType tipo, int tamanho = 0) {
    platform::PacketField f;
    f.Name = nome;
    f.Type = tipo;
    f.Size = tamanho;
    return f;
}

}  // namespace

// The names in braces follow the order of each method's parameters, so a new parameter needs its
// name at the same place. The Writes texts put the ownership rule in words, while the calls that
// check it stand at the head of the methods themselves: change both together.
void TSMAlp::PublishPagamento(platform::rpc::MethodTable<TSMAlp>& t) {
    namespace rule = platform::rpc::rule;
    t.Publish("CarregarPagamentoTEF", &TSMAlp::CarregarPagamentoTEF, {"ALP_Numero"})
        .Reads();
    t.Publish("CarregarPagamentoTEF_Televenda", &TSMAlp::CarregarPagamentoTEF_Televenda, {"iTelevenda_Id"})
        .Reads();
    t.Publish("VerificarRecebimentoTEF", &TSMAlp::VerificarRecebimentoTEF, {"Alp_Id"})
        .Reads();
    t.Publish("ReimprimirComprovanteTEF", &TSMAlp::ReimprimirComprovanteTEF, {"Alp_Id", "Via"})
        .Reads();
    t.Publish("ALPFormasDePagamento", &TSMAlp::ALPFormasDePagamento, {"pAPL_Id"})
        .Reads();
    // Listed among the reads because it stores no row: the link is written only by
    // GravarAlpPagamentoLink.
    t.Publish("GerarLinkDePagamento", &TSMAlp::GerarLinkDePagamento,
              {"iALP_Id", "iPessoa_Id", "sTipoALP", "sTelefone", "sEmail", "TotalPassagens"})
        .Reads();
    t.Publish("GravarAlpPagamentoLink", &TSMAlp::GravarAlpPagamentoLink, {"cds"})
        .Writes(rule::Owner,
                "the link's ALP must be named and exist (an id that names no ALP is refused) and its "
                "issuing agency be the principal's (none recorded: refused); a short link is stored once");
    t.Publish("CarregarAlpPagamentoLink", &TSMAlp::CarregarAlpPagamentoLink, {"pAlp_Id", "IncluirExpirado"})
        .Reads();
    t.Publish("InserirAlpTransacao", &TSMAlp::InserirAlpTransacao,
              {"pALP_Id", "pStatusRetorno", "pMsgRetorno", "pNumeroCartao"})
        .Writes(rule::Owner,
                "the ALP must exist (an id that names no ALP is refused) and its issuing agency be the "
                "principal's (none recorded: refused)");
    t.Publish("AtualizarStatusTransacao", &TSMAlp::AtualizarStatusTransacao,
              {"ALP_Id", "Transacao_Id", "ClearSaleStatus", "ClearSaleMensagem"})
        .Writes(rule::Owner,
                "the ALP's issuing agency must be the principal's (none recorded: refused)");
    t.Publish("ConsultarAnaliseAntiFraude", &TSMAlp::ConsultarAnaliseAntiFraude, {"pALP_Id"})
        .Reads();
    t.Publish("ConsultarCreditoCliente", &TSMAlp::ConsultarCreditoCliente, {"AlpPAssagem_Id"})
        .Reads();
}

// The helper's :Id holds the ALP's number here, not its key. Only confirmed ALPs with a linked
// card settlement come back, one row per settlement, so the count of issued tickets repeats on
// each row of the same ALP. Card type 1 reads 'Crédito'; any other value, null included, reads
// 'Débito'.
Variant TSMAlp::CarregarPagamentoTEF(int32_t ALP_Numero) {
    return PacoteLeitura(
        "SELECT Alp.Numero, Alp.Id, Alp.Tipo AS TipoALP, AcertoTEF.Id AS AcertoTEF_Id, AcertoTEF.NSU, "
        "AcertoTEF.DataRegistro, AcertoTEF.CodigoAutorizacao, AcertoTEF.NumeroCartao, AcertoTEF.Descricao, "
        "CAST(IF(AcertoTEF.TipoCartao = 1, 'Crédito', 'Débito') AS CHAR(7)) AS TipoCartao, AcertoTEF.Valor, "
        "(SELECT COUNT(*) FROM AlpPassagemEmitida E JOIN AlpPassagem I ON I.Id = E.AlpPassagem_Id WHERE I.Alp_Id = "
        "Alp.Id) AS AlpPassagemEmitida FROM Alp JOIN AlpAcertoTEF ON AlpAcertoTEF.ALP_Id = Alp.Id JOIN AcertoTEF ON "
        "AcertoTEF.Id = AlpAcertoTEF.AcertoTEF_Id WHERE Alp.Numero = :Id AND Alp.Confirmada = 1 ORDER BY Alp.Id, "
        "AcertoTEF.Id",
        ALP_Numero);
}

// Looks settlements up by their own ALP_Id column, where CarregarPagamentoTEF goes through the
// AlpAcertoTEF link table. It does not ask whether the ALP is confirmed, and TipoCartao comes back
// as the stored code instead of a word.
Variant TSMAlp::CarregarPagamentoTEF_Televenda(int32_t iTelevenda_Id) {
    return PacoteLeitura("SELECT AcertoTEF.ALP_Id AS Id, AcertoTEF.Id AS AcertoTEF_Id, AcertoTEF.NSU, "
                         "AcertoTEF.DataRegistro, AcertoTEF.CodigoAutorizacao, AcertoTEF.NumeroCartao, "
                         "AcertoTEF.Descricao, AcertoTEF.TipoCartao, AcertoTEF.Valor FROM AcertoTEF WHERE "
                         "AcertoTEF.ALP_Id = :Id ORDER BY AcertoTEF.Id",
                         iTelevenda_Id);
}

// Returns quietly when the ALP has a row in either AlpRecebimento or AlpAcertoTEF, and raises when
// it has none in both. One kind of receipt is enough.
void TSMAlp::VerificarRecebimentoTEF(int32_t Alp_Id) {
    auto q = VelumarServidor->CriarADQueryLeitura();
    q->SetSQL("SELECT EXISTS(SELECT 1 FROM AlpRecebimento WHERE ALP_Id = :Id) OR EXISTS(SELECT 1 FROM AlpAcertoTEF "
              "WHERE ALP_Id = :Id)");
    q->ParamByName("Id").SetAsInteger(Alp_Id);
    q->Open();
    // The SELECT has no FROM of its own, so it gives exactly one row holding 0 or 1 and can be
    // read without an empty test.
    if (q->Fields(0).AsInteger() != 1) throw platform::Exception("Problemas no retorno do sistema TEF.");
}

// Joins the copies of all card settlements and web transactions of the ALP into one text. Both
// halves of the UNION put the customer's copy in column 0 and the establishment's in column 1,
// which is what lets one loop serve both. An ALP with no such rows gives an empty text, and so
// does a Via that is neither 'Cliente' nor 'Estabelecimento'.
std::string TSMAlp::ReimprimirComprovanteTEF(int32_t Alp_Id, const std::string& Via) {
    auto q = VelumarServidor->CriarADQueryLeitura();
    q->SetSQL("SELECT AcertoTEF.Comprovante1Via, AcertoTEF.Comprovante2Via FROM AlpAcertoTEF JOIN AcertoTEF ON "
              "AcertoTEF.Id = AlpAcertoTEF.AcertoTEF_Id WHERE AlpAcertoTEF.ALP_Id = :Id UNION ALL SELECT "
              "AlpTransacaoWEB.Cupom, AlpTransacaoWEB.CupomEstabelecimento FROM AlpTransacaoWEB WHERE "
              "AlpTransacaoWEB.ALP_Id = :Id");
    q->ParamByName("Id").SetAsInteger(Alp_Id);
    q->Open();
    std::string texto;
    for (; !q->Eof(); q->Next()) {
        // The test is on column 0 whichever copy was asked for, and one null there ends the whole
        // reprint, not just that receipt.
        if (q->Fields(0).IsNull()) throw platform::Exception("Comprovante TEF não encontrado.");
        // A blank line closes each copy, so receipts A and B come out as A, blank line, B, blank
        // line.
        if (Via == "Cliente") texto += q->Fields(0).AsString() + "\r\n\r\n";
        else if (Via == "Estabelecimento") texto += q->Fields(1).AsString() + "\r\n\r\n";
    }
    return texto;
}

// Lists value and payment plan from two sources. A plan settlement gives its own value or, when
// that is null, the value of its first card settlement: a null plan value with a card value of
// 80.00 gives 80.00. MIN(X.Id) picks one card link, so a plan with several is not repeated. Web
// transactions count only when 'CON' and only for the one ALP type and issuer named; type 'C' maps
// to plan 14, any other to 15. UNION ALL keeps two payments of equal value and plan as two rows.
Variant TSMAlp::ALPFormasDePagamento(int32_t pAPL_Id) {
    return PacoteLeitura(
        "SELECT IFNULL(PlanoAcerto.Valor, AcertoTEF.Valor) AS Valor, PlanoAcerto.PlanoPagto_Id FROM ALPPlanoAcerto "
        "JOIN PlanoAcerto ON PlanoAcerto.Id = ALPPlanoAcerto.PlanoAcerto_Id LEFT JOIN PlanoAcertoTEF ON "
        "PlanoAcertoTEF.Id = (SELECT MIN(X.Id) FROM PlanoAcertoTEF X WHERE X.PlanoAcerto_Id = PlanoAcerto.Id) LEFT "
        "JOIN AcertoTEF ON AcertoTEF.Id = PlanoAcertoTEF.AcertoTEF_Id WHERE ALPPlanoAcerto.ALP_Id = :Id UNION ALL "
        "SELECT AlpTransacaoWEB.Valor, IF(AlpTransacaoWEB.TipoPagamento = 'C', 14, 15) FROM AlpTransacaoWEB JOIN Alp "
        "ON Alp.Id = AlpTransacaoWEB.ALP_Id WHERE AlpTransacaoWEB.ALP_Id = :Id AND AlpTransacaoWEB.Situacao = 'CON' "
        "AND Alp.Tipo = 'Internet' AND Alp.Emissor = 'Brevona'",
        pAPL_Id);
}

// Fills the request from the arguments and the global parameters, sends it, and turns the reply
// into a packet whose field names are those GravarAlpPagamentoLink looks up. The telephone and
// e-mail do not go into the request here; they only fill the returned row.
Variant TSMAlp::GerarLinkDePagamento(int32_t iALP_Id, int32_t iPessoa_Id, const std::string& sTipoALP,
                                     const std::string& sTelefone, const std::string& sEmail,
                                     Currency TotalPassagens) {
    TParametro& parametros = ParametroGlobal();
    linkpagamento::TPedido pedido;
    pedido.Id = iALP_Id;
    pedido.Pessoa_Id = iPessoa_Id;
    pedido.TipoAlp = sTipoALP;
    pedido.Total = TotalPassagens;
    pedido.ValorParcelaMinima = parametros.AsInteger("ValorParcelaMinimaTEF");
    pedido.QtdParcelaMaxima = parametros.AsInteger("QtdParcelaMaximaTEF");
    pedido.PrimeiraParcela = 1;
    pedido.Charset = "UTF-8";
    pedido.TempoExpiracao = parametros.AsString("TempoExpiracaoLinkPagamento");
    // Reading the parameter and parsing it are both inside the try, so either failure reaches the
    // caller as a parameter failure, distinct from a refusal by the service further down.
    try {
        linkpagamento::LerToken(parametros.AsString("TokenLinkPagamentoVelumarPDV"), pedido);
    } catch (const std::exception& e) {
        throw platform::Exception("Falha ao carregar parametro!\r" + platform::MessageOf(e));
    }
    pedido.UrlBase = parametros.AsString("PagamentoPorLinkURL");

    // The shared request, but not its reply reading: an ALP's refused link is logged and
    // raised in its own text, and its reply's dates are read as the ALP's packets hold them.
    const platform::net::HttpResponse resposta = linkpagamento::Enviar(pedido);
    // The log line must come before the throw, which ends the call. Both carry the reply's body,
    // the only place where the service's reason appears.
    if (!resposta.Ok()) {
        const std::string texto = "Erro ao gerar o link de pagamento.\r\n" + resposta.Body;
        VelumarServidor->LogTXT(texto, "log/LinkPagamento.txt");
        throw platform::Exception(texto);
    }

    // The values appended below must follow this order of nine fields. The sizes 14 and 30 are
    // repeated there as cuts, so a new length has to be changed in both places.
    auto p = std::make_shared<platform::DataPacket>(std::vector<platform::PacketField>{
        Campo("ALP_Id", platform::FieldType::Integer), Campo("LinkCurto", platform::FieldType::Memo),
        Campo("Link", platform::FieldType::Memo), Campo("ClienteId", platform::FieldType::Integer),
        Campo("ClienteCelular", platform::FieldType::String, 14), Campo("ClienteEmail", platform::FieldType::String, 30),
        Campo("DataHoraCriacao", platform::FieldType::DateTime), Campo("DataHoraExpiracao", platform::FieldType::DateTime),
        Campo("CodigoEstabelecimento", platform::FieldType::String, 50)});
    // A good answer without a link still returns the packet, with its fields and no row;
    // GravarAlpPagamentoLink ignores such a packet.
    const alp::TRespostaLinkPagamento r = alp::LerRespostaLinkPagamento(resposta.Body);
    if (r.TemLink) {
        // The telephone loses its punctuation before it is cut, so '(00) 1234-5678' becomes
        // '0012345678' and the 14 places go to digits only. An e-mail of 35 characters keeps its
        // first 30.
        p->AppendRow({Variant(int64_t(iALP_Id)), Variant(r.LinkCurto), Variant(r.Link), Variant(int64_t(iPessoa_Id)),
                      Variant(platform::CharSubstr(DigitsOnly(sTelefone), 0, 14)),
                      Variant(platform::CharSubstr(sEmail, 0, 30)), r.DataHoraCriacao, r.DataHoraExpiracao,
                      Variant(r.CodigoEstabelecimento)});
    }
    return Variant(std::shared_ptr<const platform::DataPacket>(std::move(p)));
}

// Stores the first row of the packet only. The ALP is checked before the statement is prepared, so
// a refusal writes nothing.
void TSMAlp::GravarAlpPagamentoLink(const Variant& cds) {
    auto p = platform::DataPacket::FromVariant(cds);
    // A value that is no packet, or a packet without rows, is no error: there is simply nothing to
    // store.
    if (!p || p->RowCount() == 0) return;
    platform::Connection& c = *VelumarServidor->ConexaoMysqlGravacao();
    const Variant alpId = p->Value(0, "ALP_Id");
    // A link is stored for an ALP, whose agency it is: one naming none is no one's, and one
    // naming an id not yet used would show the link to the customer of the ALP that takes it.
    if (alpId.IsEmpty() || alpId.IsNull()) throw platform::Exception("Link de pagamento sem ALP informada.");
    alp::VerificarAlpExistenteDoPrincipal(c, int32_t(alpId.AsLargeInt()));
    // The short link is unique: a second store of it, even at the same moment, writes nothing.
    platform::Query q(&c);
    // Setting Id to itself leaves the stored row as it was, its ALP included, and the call ends
    // without an error. Other failures, such as a value the column refuses, are still raised,
    // which INSERT IGNORE would turn into warnings.
    q.SetSQL("INSERT INTO AlpPagamentoLink (Alp_Id, LinkCurto, Link, DataHoraCriacao, DataHoraExpiracao, "
             "CodigoEstabelecimento) VALUES (:Alp_Id, :LinkCurto, :Link, :DataHoraCriacao, :DataHoraExpiracao, "
             ":CodigoEstabelecimento) ON DUPLICATE KEY UPDATE Id = Id");
    // Each name serves as packet field and as parameter, so a column added to the INSERT under the
    // same name needs only one more entry here.
    for (const char* campo : {"LinkCurto", "Link", "DataHoraCriacao", "DataHoraExpiracao", "CodigoEstabelecimento"}) {
        const Variant& v = p->Value(0, campo);
        if (v.IsEmpty()) q.ParamByName(campo).Clear();
        else q.ParamByName(campo).SetValue(v);
    }
    if (alpId.IsEmpty()) q.ParamByName("Alp_Id").Clear(platform::FieldType::Integer);
    else q.ParamByName("Alp_Id").SetValue(alpId);
    q.ExecSQL();
}

// The expiry is compared with the database's clock, and a link without an expiry date comes back
// only when expired ones are included, since a comparison with null is not true. The customer's
// data are those recorded now, not those of the day the link was made: Telefone3, or Telefone1
// when the former is null or ''. An ALP without a customer still lists its links.
Variant TSMAlp::CarregarAlpPagamentoLink(int32_t pAlp_Id, bool IncluirExpirado) {
    auto q = VelumarServidor->CriarADQueryLeitura();
    q->SetSQL("SELECT L.Alp_Id, L.Link, L.LinkCurto, Cliente.Id AS ClienteId, CAST(IFNULL(NULLIF(Cliente.Telefone3, "
              "''), Cliente.Telefone1) AS CHAR(20)) AS ClienteCelular, Cliente.EmailWeb AS ClienteEmail, "
              "L.DataHoraCriacao, L.DataHoraExpiracao, L.CodigoEstabelecimento FROM AlpPagamentoLink L JOIN Alp ON "
              "Alp.Id = L.Alp_Id LEFT JOIN Pessoa AS Cliente ON Cliente.Id = Alp.Pessoa_Id_Cliente WHERE L.Alp_Id = "
              ":Id AND (:Todos = 1 OR L.DataHoraExpiracao > CURRENT_TIMESTAMP) ORDER BY L.Id");
    q->ParamByName("Id").SetAsInteger(pAlp_Id);
    // With 1 the first half of the OR is already true and the date no longer matters.
    q->ParamByName("Todos").SetAsInteger(IncluirExpirado ? 1 : 0);
    return VelumarServidor->ResultOleVariantQuery(*q);
}

// Records one anti-fraud answer, stamped with the database's date and time, and returns the new
// row's id, the one AtualizarStatusTransacao matches on.
int32_t TSMAlp::InserirAlpTransacao(int32_t pALP_Id, const std::string& pStatusRetorno,
                                    const std::string& pMsgRetorno, const std::string& pNumeroCartao) {
    platform::Connection& c = *VelumarServidor->ConexaoMysqlGravacao();
    alp::VerificarAlpExistenteDoPrincipal(c, pALP_Id);
    platform::Query q(&c);
    q.SetSQL("INSERT INTO AlpTransacao (ALP_Id, DataRegistro, HoraRegistro, ClearSaleStatus, ClearSaleMensagem, "
             "CartaoNumero) VALUES (:ALP_Id, CURRENT_DATE, CURRENT_TIME, :ClearSaleStatus, :ClearSaleMensagem, "
             ":CartaoNumero)");
    q.ParamByName("ALP_Id").SetAsInteger(pALP_Id);
    q.ParamByName("ClearSaleStatus").SetAsString(pStatusRetorno);
    q.ParamByName("ClearSaleMensagem").SetAsString(pMsgRetorno);
    // Only the masked number is kept: the anti-fraud peer has already seen the card.
    q.ParamByName("CartaoNumero").SetAsString(TServicoAcertoTEF::MascararCartao(pNumeroCartao));
    q.ExecSQL();
    // The last insert id belongs to the connection, so it must be asked of the same one, before
    // any other insert runs on it.
    return VelumarServidor->GetLastInsertId(&c);
}

void TSMAlp::AtualizarStatusTransacao(int32_t ALP_Id, int32_t Transacao_Id, const std::string& ClearSaleStatus,
                                      const std::string& ClearSaleMensagem) {
    platform::Connection& c = *VelumarServidor->ConexaoMysqlGravacao();
    alp::VerificarAlpDoPrincipal(c, ALP_Id);
    platform::Query q(&c);
    // The check above vouches for the ALP alone. The ALP_Id condition ties the transaction to it:
    // an id belonging to another ALP matches no row, and the call ends with nothing changed and no
    // error.
    q.SetSQL("UPDATE alptransacao SET  ClearSaleStatus = :ClearSaleStatus,   ClearSaleMensagem = :ClearSaleMensagem "
             "WHERE Id = :Transacao_Id  AND ALP_Id = :ALP_Id ");
    q.ParamByName("ClearSaleStatus").SetAsString(ClearSaleStatus);
    q.ParamByName("ClearSaleMensagem").SetAsString(ClearSaleMensagem);
    q.ParamByName("Transacao_Id").SetAsInteger(Transacao_Id);
    q.ParamByName("ALP_Id").SetAsInteger(ALP_Id);
    q.ExecSQL();
}

// Asks on the write connection, so it sees a status that the two methods above have just stored
// there. One record with any of the four codes makes it true, whatever the ALP's other records
// say.
bool TSMAlp::ConsultarAnaliseAntiFraude(int32_t pALP_Id) {
    auto q = VelumarServidor->CriarADQueryGravacao();
    q->SetSQL("SELECT 1 FROM ALPTransacao WHERE ALP_Id = :Id AND ClearSaleStatus IN ('APA', 'PAV', 'ERR', 'APQ') "
              "LIMIT 1");
    q->ParamByName("Id").SetAsInteger(pALP_Id);
    q->Open();
    return !q->IsEmpty();
}

// Newest credit first. CreditoUtilizado turns 1 as soon as one payment refers to the credit,
// without comparing amounts.
Variant TSMAlp::ConsultarCreditoCliente(int32_t AlpPAssagem_Id) {
    return PacoteLeitura("SELECT PessoaCredito.TipoOperacao, PessoaCredito.Valor, PessoaCredito.DataHoraRegistro, "
                         "PessoaCredito.DataValidade, PessoaCredito.Mensagem, EXISTS(SELECT 1 FROM AlpPagamento WHERE "
                         "AlpPagamento.PessoaCredito_Id = PessoaCredito.Id) AS CreditoUtilizado FROM PessoaCredito "
                         "WHERE PessoaCredito.AlpPassagem_Id = :Id ORDER BY PessoaCredito.DataHoraRegistro DESC",
                         AlpPAssagem_Id);
}
