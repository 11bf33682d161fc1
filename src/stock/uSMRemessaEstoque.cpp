// uSMRemessaEstoque: the providers, the confirmations of agent and conductor shipments,
// the receipt of every kind of shipment and the reversals. Listings and prints are in
// uSMRemessaEstoqueListas.cpp.
#include "stock/uSMRemessaEstoque.h"

#include <algorithm>
#include <functional>
#include <tuple>
#include <vector>

#include "base/KaDialogs.h"
#include "host/uContextoChamada.h"
#include "host/uFonteProvedor.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/rpc/Module.h"
#include "stock/uEstoqueComum.h"
#include "stock/uRegrasEscrita.h"
#include "stock/uSMRemessaEstoqueOO.h"
#include "host/uDadosReferencia.h"

using platform::Variant;

namespace {

// Raised by the first of the two counts in ConfirmarRemessaEstoqueAgente, where an interval has
// numbers with no form recorded at the shipment's agency. The second count passes no text, so its
// refusal names the product and the interval instead.
constexpr const char* kMsgNaoPertence = "Produto individual não pertence ao seccionamento!";
// Besides a header with a receipt date, this also answers GerarRemessaEstoqueItemRec when the item
// rows were already copied and the header is still open.
constexpr const char* kMsgRecebida = "Esta remessa já foi recebida.";
constexpr const char* kMsgEstornada = "Este registro já foi estornado.";
// Shared by the one-call receipt and the three staged steps, so a draft is refused with the same
// words whichever way the client receives.
constexpr const char* kMsgRemessaNaoConfirmada =
    "Operação recusada: os impressos só mudam de seccionamento com a remessa confirmada.";
// This text and the next one are the two refusals of ConfirmarRemessaEstoqueCobrador: this one for
// EmTransito true on a draft, the other for EmTransito false on a confirmed shipment.
constexpr const char* kMsgCobradorRascunho =
    "Operação recusada: os impressos só entram em trânsito com a remessa do cobrador confirmada.";
constexpr const char* kMsgCobradorConfirmada =
    "Operação recusada: os impressos de uma remessa confirmada só saem de trânsito com o seu recebimento.";

// The tables of a shipment kind and how its destination is read.
struct TTipoRemessa {
    // These texts are concatenated straight into SQL as table and column names, which cannot be
    // bound as parameters. They must therefore stay constants of the program; the client's text
    // only selects a row through Tipo and is not itself put into a statement.
    const char* Cabecalho;
    const char* Item;
    // The reversal table uses a column of this same name to point at the header: Cabecalho and
    // VerificarRemessaEstoque filter Estorno by ChaveItem. A new kind whose reversal table names
    // that column differently would need a field of its own.
    const char* ChaveItem;      // the item's key to its header
    const char* ItemRec;
    const char* ChaveItemRec;   // the receipt row's key to its item
    const char* Estorno;
    const char* Destino;        // the destination agency, over the header
    // Chooses the header columns that Cabecalho reads, makes the receipt put the forms in the
    // destination agent's hands, and turns on the lower-number check in BaixarRemessaEstoqueRec.
    bool Agente;
};

constexpr TTipoRemessa kAgencia{"RemessaEstoque", "RemessaEstoqueItem", "RemessaEstoque_Id",
                                "RemessaEstoqueItemRec", "RemessaEstoqueItem_Id", "EstornoRemessaEstoque",
                                "Seccionamento_Id_Destino", false};
// An agent shipment stays inside one agency, so Destino names the same column that Cabecalho reads
// as the origin. Receiving it changes the holder of the forms and their transit mark, while the
// agency written is the one they already had.
constexpr TTipoRemessa kAgente{"RemessaEstoqueAgente", "RemessaEstoqueAgenteItem", "RemessaEstoqueAgente_Id",
                               "RemessaEstoqueAgenteItemRec", "RemessaEstoqueAgenteItem_Id",
                               "EstornoRemessaEstoqueAgente", "Seccionamento_Id", true};
constexpr TTipoRemessa kCobrador{"RemessaEstoqueCob", "RemessaEstoqueCobItem", "RemessaEstoqueCob_Id",
                                 "RemessaEstoqueCobItemRec", "RemessaEstoqueCobItem_Id", "EstornoRemessaEstoqueCob",
                                 "Seccionamento_Id_Destino", false};

// The kind named by the client, compared exactly; any other text is refused.
const TTipoRemessa& Tipo(const std::string& tipo) {
    // The result refers to one of the constants above, which live as long as the program, so the
    // transaction lambdas may keep it by reference. Cabecalho also relies on getting these very
    // constants, because it recognises the conductor kind by comparing the Item pointer.
    if (tipo == "ctAgencia") return kAgencia;
    if (tipo == "ctAgente") return kAgente;
    if (tipo == "ctCobrador") return kCobrador;
    throw platform::Exception("Tipo de remessa desconhecido: " + tipo + ".");
}

// One item is a closed interval of form numbers of one product: both ends belong to it. An item
// from 101 to 150 therefore stands for 150 - 101 + 1 = 50 forms, the size that
// VerificarDisponiveis expects to count.
struct TItem {
    int32_t Produto_Id = 0;
    int32_t NumeroInicial = 0;
    int32_t NumeroFinal = 0;
    // Read through COALESCE, so a product with no value here, or an item whose product row does
    // not exist, counts as not consumable.
    bool Consumivel = false;
    std::string Produto_Codigo;
};

// With `travar` the read locks the items: a confirmation reads nothing without a lock
// until it holds its forms, so its first plain read (the counts) sees every confirmation
// committed before it got them.
std::vector<TItem> Itens(platform::Connection* c, const TTipoRemessa& t, int32_t id, bool travar = false) {
    platform::Query q(c);
    // The LEFT JOIN keeps an item whose product row does not exist; with an inner join it would
    // drop out of the counts and the updates unnoticed. The locking clause is left out for the
    // receipt, the reversal and the conductor change, which run under the header's row lock and
    // count no availability.
    q.SetSQL(std::string("SELECT I.Produto_Id, I.NumeroInicial, I.NumeroFinal, COALESCE(P.Consumivel, 0), P.Codigo "
                         "FROM ") + t.Item + " I LEFT JOIN Produto P ON P.Id = I.Produto_Id WHERE I." + t.ChaveItem +
             " = :Id ORDER BY I.Id" + (travar ? " LOCK IN SHARE MODE" : ""));
    q.ParamByName("Id").SetAsInteger(id);
    std::vector<TItem> r;
    // The fields are read by position, so the order of the SELECT list, this row and the members
    // of TItem must change together.
    for (q.Open(); !q.Eof(); q.Next())
        r.push_back({q.Fields(0).AsInteger(), q.Fields(1).AsInteger(), q.Fields(2).AsInteger(),
                     q.Fields(3).AsInteger() != 0, q.Fields(4).AsString()});
    return r;
}

// Locks the items' forms (see estoque::TravarImpressos).
void TravarImpressosDaRemessa(platform::Connection& c, const std::vector<TItem>& itens) {
    // The whole shipment goes over in one call, so its intervals are locked together before the
    // first count. Both confirmations call this between reading the items and counting them;
    // counting first would let another confirmation take the same forms between the count and the
    // update.
    std::vector<estoque::TIntervaloProduto> v;
    for (const TItem& i : itens) v.push_back({i.Produto_Id, i.NumeroInicial, i.NumeroFinal});
    estoque::TravarImpressos(c, std::move(v));
}

// The header of a shipment as the database holds it, read under its row lock.
struct TCabecalho {
    // Stays false when the id finds no row, and the other flags and ids then keep their defaults.
    // Callers must test it before trusting the rest: Confirmada false may mean a draft or no
    // shipment at all.
    bool Existe = false;
    bool Confirmada = false;
    bool Recebida = false;
    bool Estornada = false;
    int32_t Seccionamento_Id = 0;     // the agency of an agent shipment, else the origin
    int32_t Destino_Id = 0;           // the destination agency (the agency for an agent shipment)
    // Kept as Variants because the column can be NULL, or is selected as NULL for kinds that do
    // not have it. SetarInteiroOuNulo carries that NULL on into the updates, where an integer
    // would turn it into person 0.
    Variant AgenteOrigem, AgenteDestino, Cobrador;
};

// Reads the header with FOR UPDATE and then looks for a reversal row. The row lock lasts to the
// end of the transaction, so two calls on one shipment run one after the other, and the second
// judges what the first committed. It has to be called inside the transaction that will write.
TCabecalho Cabecalho(platform::Connection& c, const TTipoRemessa& t, int32_t id) {
    const std::string h = t.Cabecalho;
    platform::Query q(&c);
    // Every kind is selected under the same aliases, with NULL for the persons it does not record,
    // so the reading below needs no branches. The second choice compares pointers, not text, and
    // works because t refers to the constants of this file.
    q.SetSQL("SELECT IF(Confirmada,1,0) AS Confirmada, DataRecebimento IS NOT NULL AS Recebida, " +
             std::string(t.Agente ? "Seccionamento_Id AS Origem, Pessoa_Id_AgenteOrigem AS AgenteOrigem, "
                                    "Pessoa_Id_AgenteDestino AS AgenteDestino, NULL AS Cobrador, "
                                  : t.Item == kCobrador.Item
                                        ? "Seccionamento_Id_Origem AS Origem, NULL AS AgenteOrigem, NULL AS "
                                          "AgenteDestino, Pessoa_Id_Cobrador AS Cobrador, "
                                        : "Seccionamento_Id_Origem AS Origem, NULL AS AgenteOrigem, NULL AS "
                                          "AgenteDestino, NULL AS Cobrador, ") +
             t.Destino + " AS Destino FROM " + h + " WHERE Id = :Id FOR UPDATE");
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();
    TCabecalho r;
    // With no header there is nothing to reverse, so the second read is skipped and Existe stays
    // false.
    if (q.Eof()) return r;
    r.Existe = true;
    r.Confirmada = q.FieldByName("Confirmada").AsInteger() != 0;
    r.Recebida = q.FieldByName("Recebida").AsInteger() != 0;
    r.Seccionamento_Id = q.FieldByName("Origem").AsInteger();
    r.Destino_Id = q.FieldByName("Destino").AsInteger();
    r.AgenteOrigem = q.FieldByName("AgenteOrigem").Value();
    r.AgenteDestino = q.FieldByName("AgenteDestino").Value();
    r.Cobrador = q.FieldByName("Cobrador").Value();
    // The same query object is used for the second statement, so the first result is closed before
    // its text is replaced.
    q.Close();
    // A locking read sees the latest committed rows, not the transaction's older snapshot. A
    // caller that waited for the header lock while another terminal was reversing the shipment
    // therefore finds that reversal here.
    q.SetSQL(std::string("SELECT 1 FROM ") + t.Estorno + " WHERE " + t.ChaveItem + " = :Id LIMIT 1 LOCK IN SHARE MODE");
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();
    r.Estornada = !q.Eof();
    return r;
}

// A header that is still to be received: present (unless `exigir` is false), neither
// received nor reversed.
TCabecalho CabecalhoPendente(platform::Connection& c, const TTipoRemessa& t, int32_t id, estoque::TLadoRemessa lado,
                             bool exigir = true) {
    // Every writer that names the shipment comes through here: the shipment must be the
    // principal's agency's, on the side the writer needs (the sender confirms, the receiver
    // receives), before anything is judged or written.
    estoque::VerificarRemessaDoPrincipal(c, t.Cabecalho, id, lado);
    // Read after the ownership check above, so a caller from another agency is turned away before
    // the shipment's state is told to it. Confirmada is returned unjudged, because confirming
    // needs it false, receiving needs it true and reversing accepts both.
    TCabecalho h = Cabecalho(c, t, id);
    // Notes rule::State, which Publish declares for the writing methods. It comes after the header
    // was read and before the refusals, so a refused call has noted it as well.
    platform::escritas::Verificado(platform::rpc::rule::State);
    // With `exigir` false a missing shipment comes back with Existe false. The staged steps that
    // ask for this then write zero rows and raise their own error with the id in it.
    if (!h.Existe && exigir) throw platform::Exception("Nenhum registro encontrado.");
    // Receipt is tested before reversal, so a shipment carrying both marks is reported as
    // received.
    if (h.Recebida) throw platform::Exception(kMsgRecebida);
    if (h.Estornada) throw platform::Exception(kMsgEstornada);
    return h;
}

// A shipment still editable: a draft, neither confirmed, received nor reversed (an id
// naming no shipment passes: the write then finds no row).
void ExigirRascunho(platform::Connection& c, const TTipoRemessa& t, int32_t id) {
    // Judges the state alone; who owns the shipment is checked by the caller just before. The
    // header lock taken here is held through the provider's write, so a confirmation started
    // meanwhile waits and cannot turn the draft into a confirmed shipment halfway through an edit.
    const TCabecalho h = Cabecalho(c, t, id);
    platform::escritas::Verificado(platform::rpc::rule::State);
    if (!h.Existe) return;
    if (h.Estornada) throw platform::Exception(kMsgEstornada);
    if (h.Recebida) throw platform::Exception(kMsgRecebida);
    // Tested last because a received shipment is normally a confirmed one too: the more telling
    // message, reversed or received, wins over this one.
    if (h.Confirmada) throw platform::Exception(estoque::kMsgRemessaConfirmadaImutavel);
}

// Binds a typed NULL when there is no value. In a SET this clears the column; in a comparison such
// as Pessoa_Id_Funcionario = NULL it matches no row, so a lookup for an absent person finds
// nothing and does not fail.
void SetarInteiroOuNulo(platform::Param& p, const Variant& v) {
    if (v.IsNull() || v.IsEmpty()) p.Clear(platform::FieldType::Integer);
    else p.SetAsInteger(int32_t(v.AsLargeInt()));
}

// "UPDATE ProdutoIndividual SET <sets> WHERE" the item's product and numbers (and
// `filtro`, when given, an extra condition on the form).
void AtualizarImpressos(platform::Connection& c, const std::vector<TItem>& itens, const std::string& sets,
                        const std::function<void(platform::Query&)>& parametros = {}, const std::string& filtro = {}) {
    // An interval may be split into blocks, and a separate UPDATE runs for each block with its own
    // condition on the numbers. The work is complete only when every block has run, so the caller
    // must hold a transaction.
    for (const TItem& i : itens)
        estoque::PorBlocoDeNumeros(i.NumeroInicial, i.NumeroFinal, [&](const std::string& numeros) {
            platform::Query q(&c);
            // `sets` and `filtro` become part of the statement text and must come from the
            // program; values go in through `parametros`. A form that `filtro` excludes is left as
            // it is and raises no error.
            q.SetSQL("UPDATE ProdutoIndividual SET " + sets + " WHERE Produto_Id = :Produto_Id AND " + numeros +
                     (filtro.empty() ? "" : " AND " + filtro));
            // Called anew for each block, because each one has its own query. It must bind every
            // parameter named in `sets` and `filtro`, and nothing that depends on being called
            // once.
            if (parametros) parametros(q);
            q.ParamByName("Produto_Id").SetAsInteger(i.Produto_Id);
            q.ExecSQL();
        });
}

// The first item with fewer available forms than its size, by the named counting function
// (product, consumable, first, last, then `extras`), raises `mensagem`, or the availability
// message naming the item when none is given.
void VerificarDisponiveis(platform::Connection& c, const std::vector<TItem>& itens, const std::string& chamada,
                          const std::function<void(platform::Query&)>& extras, const char* mensagem = nullptr) {
    // One query serves all the items: the text is set once and the parameters are bound again
    // before each opening. The first item that fails ends the check, so later ones are not
    // reported.
    platform::Query q(&c);
    q.SetSQL("SELECT " + chamada);
    for (const TItem& i : itens) {
        q.ParamByName("Produto_Id").SetAsInteger(i.Produto_Id);
        // Looked up and not demanded, since the plain COUNT on ProdutoIndividual has no such
        // parameter while the two availability functions do.
        if (auto* pc = q.FindParam("Consumivel")) pc->SetAsInteger(i.Consumivel ? 1 : 0);
        q.ParamByName("NumeroInicial").SetAsInteger(i.NumeroInicial);
        q.ParamByName("NumeroFinal").SetAsInteger(i.NumeroFinal);
        extras(q);
        q.Open();
        const int64_t disponivel = q.Fields(0).AsLargeInt();
        q.Close();
        // Compared in 64 bits, so an interval reaching the top of the 32-bit range cannot overflow
        // when 1 is added. For 101 to 150 the count must be exactly 50; with 48 the shipment is
        // refused. A reversed interval, 150 to 101, gives -48, which no count equals, so it is
        // refused too.
        if (disponivel != int64_t(i.NumeroFinal) - i.NumeroInicial + 1 && mensagem) throw platform::Exception(mensagem);
        if (disponivel != int64_t(i.NumeroFinal) - i.NumeroInicial + 1)
            throw platform::Exception("Impressos indisponíveis para a remessa: produto " + i.Produto_Codigo + ", " +
                                      std::to_string(i.NumeroInicial) + " a " + std::to_string(i.NumeroFinal) + " (" +
                                      std::to_string(disponivel) + " disponíveis).");
    }
}

// A failure inside a transaction raised again with its message; a lost lock conflict
// keeps its kind so that the retry around sees it.
[[noreturn]] void Relancar(const std::exception& e) {
    // The bare throw raises again the exception being handled, with its original type, so this
    // function may only be called from inside a catch block. Other failures are turned into the
    // module's error with their message kept.
    if (platform::IsLockConflict(e)) throw;
    RaiseError(platform::MessageOf(e));
}

// Builds a query on the write connection with one integer parameter bound and returns it unopened;
// the caller owns it. A null key is bound as NULL, so the filter matches nothing and the provider
// gets an empty set.
std::unique_ptr<platform::Query> ConsultaGravacao(const TContextoChamada& ctx, const std::string& sql, const char* parametro, const Variant& v) {
    auto q = ctx.CriarADQueryGravacao();
    q->SetSQL(sql);
    SetarInteiroOuNulo(q->ParamByName(parametro), v);
    return q;
}

// Accepts the key either alone or as the first entry of an array. An empty array gives NULL, which
// leads to an empty result and not to an error.
Variant PrimeiroParametro(const Variant& params) {
    if (params.IsArray()) return params.AsArray().empty() ? Variant::Null() : params.AsArray().front();
    return params;
}

// The columns are qualified by full table names, so a query using this list must join Produto
// without an alias and append estoque::kJuncaoImpresso, which brings in the other tables. That is
// why the item queries write Produto out while the others call it P.
constexpr const char* kSqlItemProduto =
    "Produto.Codigo AS Produto_Codigo, Produto.Descricao AS Produto_Descricao, PessoaEmpresa.Codigo AS "
    "Empresa_Codigo, ModeloImpresso.Codigo AS Modelo_Codigo, SerieImpresso.Codigo AS Serie_Codigo";

}  // namespace

// Declares what a client may call, with its parameter names, and states for each entry whether it
// reads or writes. The text given to Writes describes in words the checks made in the method's
// body, so a change to one of those checks has to be made here as well.
void TSMRemessaEstoque::Publish(platform::rpc::MethodTable<TSMRemessaEstoque>& t) {
    namespace rule = platform::rpc::rule;
    using M = TSMRemessaEstoque;
    using platform::rpc::Out;
    t.Publish("ConfirmarRemessaEstoqueAgente", &M::ConfirmarRemessaEstoqueAgente, {"pRemessaEstoqueAgente_Id"})
        .Writes(rule::Owner | rule::State,
                "the shipment's agency must be the principal's (none recorded: refused); only a draft "
                "(neither confirmed, received nor reversed) is confirmed, its forms counted again under "
                "their locks");
    t.Publish("VerificarEmbalagemIndivisivel", &M::VerificarEmbalagemIndivisivel, {"pRemessaEstoqueAgente_Id"})
        .Reads();
    t.Publish("VerificarRemessaEstoqueAgente", &M::VerificarRemessaEstoqueAgente, {"pRemessaEstoqueAgente_Id"})
        .Reads();
    // The one write here that both sides may ask for: the body passes TLadoRemessa::Qualquer,
    // while confirmations demand the sending side and receipts the receiving side.
    t.Publish("EstornarRemessaEstoqueAgente", &M::EstornarRemessaEstoqueAgente,
              {"pRemessaEstoqueAgente_Id", "pUsuario_Id", "pObs"})
        .Writes(rule::Owner | rule::State,
                "the user named must be the principal's and the shipment must be the principal's agency's "
                "(its sending or receiving agency; none recorded: refused); a received or reversed "
                "shipment is refused");
    t.Publish("ConfirmarRemessaEstoqueCobrador", &M::ConfirmarRemessaEstoqueCobrador,
              {"RemessaEstoqueCob_Id", "EmTransito"})
        .Writes(rule::Owner | rule::State,
                "the shipment's sending agency must be the principal's (none recorded: refused); a "
                "received or reversed shipment is refused; its forms go into transit only once it is "
                "confirmed, and a confirmed shipment's forms never come out of transit here");
    t.Publish("GravarCobrador", &M::GravarCobrador, {"pRemessaEstoque_Id", "pCobrador_Id"})
        .Writes(rule::Owner | rule::State,
                "the shipment's sending agency must be the principal's (none recorded: refused); the "
                "conductor is set once, before the receipt and never after a reversal");
    // The first name is spelled as the method's own parameter is. Clients may pass parameters by
    // these names, so correcting the spelling in one place alone would separate the two.
    t.Publish("VerificaDuplicacaoDeIntervalo", &M::VerificaDuplicacaoDeIntervalo,
              {"RemesaEstoqueCob_Id", "Item_Id", "Produto_Id", "NumeroInicial", "NumeroFinal"})
        .Reads();
    t.Publish("GerarEstornoRemessaEstoqueCobrador", &M::GerarEstornoRemessaEstoqueCobrador,
              {"RemessaEstoqueCob_Id", "Usuario_Id", "Obs"})
        .Writes(rule::Owner | rule::State, regrasestoque::kEstornoRemessa);
    t.Publish("VerificarRemessaEstoque", &M::VerificarRemessaEstoque, {"pRemessaEstoque_Id", "pTipoRemessa"})
        .Reads();
    t.Publish("BaixarRemessaEstoqueRec", &M::BaixarRemessaEstoqueRec,
              {"pRemessaEstoque_Id", "pUsuario_Id", "pTipoRemessa"})
        .Writes(rule::Owner | rule::State,
                "the user named must be the principal's and the shipment's receiving agency must be the "
                "principal's (none recorded: refused); only a confirmed shipment is received, once, never "
                "after its reversal");
    t.Publish("GerarRemessaEstoqueItemRec", &M::GerarRemessaEstoqueItemRec, {"pRemessaEstoque_Id", "pTipoRemessa"})
        .Writes(rule::Owner | rule::State,
                "the shipment's receiving agency must be the principal's (none recorded: refused); the "
                "items of a confirmed shipment are copied once, never for a received or reversed one");
    // Carries rule::Permission besides the two usual rules, because the back office may pass the
    // ownership check on the strength of its permission. The state rule still holds for it.
    t.Publish("AtualizarProdutoIndividual", &M::AtualizarProdutoIndividual, {"pRemessaEstoque_Id", "pTipoRemessa"})
        .Writes(rule::Owner | rule::State | rule::Permission,
                "the shipment's receiving agency must be the principal's (none recorded: refused), unless "
                "the principal holds the support module's back-office permission; its forms move only "
                "with a confirmed or received shipment that was not reversed, whoever asks, and only "
                "those still in transit at its sending agency");
    t.Publish("AtualizarRemessaEstoque", &M::AtualizarRemessaEstoque,
              {"pRemessaEstoque_Id", "pUsuario_Id", "pTipoRemessa"})
        .Writes(rule::Owner | rule::State,
                "the user named must be the principal's and the shipment's receiving agency must be the "
                "principal's (none recorded: refused); only a confirmed shipment is marked received, "
                "never a received or reversed one");
    // The names wrapped in Out are results handed back to the caller; the first parameter is the
    // only input.
    t.Publish("CarregarConsEstoqueIntervalo", &M::CarregarConsEstoqueIntervalo,
              {"pConsEstoqueIntervalo", Out("pProduto"), Out("pIntervalo")})
        .Reads();
    t.Publish("ImprimirConsEstoqueIntervalo", &M::ImprimirConsEstoqueIntervalo, {"pConsEstoqueIntervalo"})
        .Reads();
    t.Publish("CarregarConsRemessaEstoque", &M::CarregarConsRemessaEstoque, {"pRemessaEstoque"})
        .Reads();
    t.Publish("CarregarRemessaEstoqueAgente", &M::CarregarRemessaEstoqueAgente, {"pRemessaEstoque"})
        .Reads();
    t.Publish("CarregarRemessa", &M::CarregarRemessa,
              {"pSeccOrigem_Codigo", "pSeccDestino_Codigo", "pAgenteDestino_Codigo", "pProduto_Codigo", "TipoRemessa"})
        .Reads();
    t.Publish("CarregarItensRemessa", &M::CarregarItensRemessa, {"pRemessa_Id", "TipoRemessa"})
        .Reads();
    t.Publish("CarregarItensAutomaticoAgenteAgencia", &M::CarregarItensAutomaticoAgenteAgencia,
              {"pTodos", "pAgencia_Codigo", "pAgenteOrigem_Codigo", "pDataInicial", "pDataFinal"})
        .Reads();
    t.Publish("CarregarProdutoAutomaticoAgente", &M::CarregarProdutoAutomaticoAgente,
              {"pAgencia_Codigo", "pAgenteOrigem_Codigo"})
        .Reads();
    t.Publish("CarregarRemessaViagem", &M::CarregarRemessaViagem, {"pRemessaEstoqueCob_Id"})
        .Reads();
    t.Publish("DetalhesRemessaEstoqueAgente", &M::DetalhesRemessaEstoqueAgente, {"pRemessaEstoqueAgente_Id"})
        .Reads();
    t.Publish("DetalhesRemessaEstoqueCob", &M::DetalhesRemessaEstoqueCob, {"RemessaEstoqueCob_Id"})
        .Reads();
    t.Publish("RemessaEstoqueCobrador", &M::RemessaEstoqueCobrador, {"RemessaEstoqueCob_Id"})
        .Reads();
    t.Publish("ItensConsRemessaEstoque", &M::ItensConsRemessaEstoque, {"pRemessaEstoque_Id"})
        .Reads();
    t.Publish("ItensRemessaEstoqueAgente", &M::ItensRemessaEstoqueAgente, {"pRemessaEstoqueAgente_Id"})
        .Reads();
    t.Publish("ImprimirRemessaEstoqueAgente", &M::ImprimirRemessaEstoqueAgente, {"pRemessaEstoqueAgente_Id"})
        .Reads();
    t.Publish("ImprimirRemessaEstoqueCobrador", &M::ImprimirRemessaEstoqueCobrador, {"RemessaEstoqueCob_Id"})
        .Reads();
    t.Provider("dspRemessaAgente")
        .Writes(rule::Owner | rule::State,
                "an agent shipment is changed only by its agency: the shipment as recorded, the agency it "
                "is saved with and the shipment an item row belongs to must be the principal's; only a "
                "draft is changed, and never confirmed or received here (its methods do that)");
    t.Provider("dspRecItem")
        .Reads();
    t.Provider("dspRECob")
        .Reads();
}

// ---- Providers ----

void TSMRemessaEstoque::OnCreate() {
    // The providers read and check on the session's connections for as long as they live.
    const TContextoChamadaPtr ctx = ContextoPartilhadoDe(*this);
    // dspRemessaAgente: one agent shipment with its items nested; new keys go back in pId.
    TDefinicaoProvedor agente;
    // Joins the persons, agency, users and reversal with LEFT JOIN, so a draft with no agents yet,
    // or a shipment neither received nor reversed, still gives its row with those columns NULL.
    // The constant pId column exists to be filled after an insert.
    agente.Consulta = [ctx](const Variant& params) {
        return ConsultaGravacao(*ctx, 
            "SELECT R.Id, R.Tipo, R.Seccionamento_Id AS Agencia_Id, S.Codigo AS Agencia_Codigo, S.Nome AS "
            "Agencia_Nome, R.Pessoa_Id_AgenteOrigem AS AgenteOrigem_Id, FO.Codigo AS AgenteOrigem_Codigo, "
            "PO.NomeUsual AS AgenteOrigem_Nome, R.Pessoa_Id_AgenteDestino AS AgenteDestino_Id, FD.Codigo AS "
            "AgenteDestino_Codigo, PD.NomeUsual AS AgenteDestino_Nome, R.DataRemessa, R.HoraRemessa, "
            "IF(R.Confirmada,1,0) AS Confirmada, R.DataRecebimento, R.HoraRecebimento, U.Nome AS UsuarioRecebimento, "
            "E.DataEstorno AS Estorno_Data, E.HoraEstorno AS Estorno_Hora, E.Obs AS Estorno_Obs, UE.Nome AS "
            "Estorno_Usuario, CAST(0 AS SIGNED) AS pId FROM RemessaEstoqueAgente R LEFT JOIN Seccionamento S ON "
            "S.Id = R.Seccionamento_Id LEFT JOIN PessoaFuncionario FO ON FO.Pessoa_Id = R.Pessoa_Id_AgenteOrigem "
            "LEFT JOIN Pessoa PO ON PO.Id = R.Pessoa_Id_AgenteOrigem LEFT JOIN PessoaFuncionario FD ON FD.Pessoa_Id "
            "= R.Pessoa_Id_AgenteDestino LEFT JOIN Pessoa PD ON PD.Id = R.Pessoa_Id_AgenteDestino LEFT JOIN "
            "Usuarios U ON U.IdUser = R.Usuario_Id_Recebimento LEFT JOIN EstornoRemessaEstoqueAgente E ON "
            "E.RemessaEstoqueAgente_Id = R.Id LEFT JOIN Usuarios UE ON UE.IdUser = E.Usuario_Id WHERE R.Id = :Id",
            "Id", PrimeiroParametro(params));
    };
    agente.Tabela = "RemessaEstoqueAgente";
    agente.CamposWhere = {"Id"};
    agente.CampoAutoIncremento = "Id";
    agente.GravacaoSoAdministrador = false;
    // Confirmada and the receipt fields are accepted as columns because a client may send them
    // back unchanged or empty. AntesDoRegistro refuses a true confirmation or a filled receipt, so
    // being listed here does not let a client set them.
    agente.CamposGravaveis = {"Tipo", "Agencia_Id", "AgenteOrigem_Id", "AgenteDestino_Id", "DataRemessa",
                              "HoraRemessa", "Confirmada", "DataRecebimento", "HoraRecebimento"};
    // The query shows these columns under other names than the table has. An alias that is
    // writable and renamed in the SELECT must be mapped here, or the write would address a column
    // the table does not have.
    agente.Colunas = {{"Agencia_Id", "Seccionamento_Id"},
                      {"AgenteOrigem_Id", "Pessoa_Id_AgenteOrigem"},
                      {"AgenteDestino_Id", "Pessoa_Id_AgenteDestino"}};
    // Fixes the sizes of the text fields the client receives, matched by alias. A column renamed
    // in the query but not here would pass through the chain without a match and keep whatever
    // size it came with.
    agente.AjustarCampos = [ctx](std::vector<platform::PacketField>& campos) {
        for (auto& f : campos) {
            if (f.Name == "Tipo") f.Size = 13;
            else if (f.Name == "Agencia_Codigo") f.Size = 4;
            else if (f.Name == "Agencia_Nome" || f.Name == "UsuarioRecebimento" || f.Name == "Estorno_Usuario")
                f.Size = 30;
            else if (f.Name == "AgenteOrigem_Codigo" || f.Name == "AgenteDestino_Codigo") f.Size = 15;
            else if (f.Name == "AgenteOrigem_Nome" || f.Name == "AgenteDestino_Nome" || f.Name == "Estorno_Obs")
                f.Size = 50;
        }
    };
    TDetalheProvedor itens;
    itens.Campo = "QRemessaAgenteItens";
    // Pairs the item's column with the header's Id. The values reach the detail's query in this
    // order, which is why it reads the shipment id from position 0.
    itens.Ligacao = {{"RemessaEstoqueAgente_Id", "Id"}};
    itens.Consulta = [ctx](const std::vector<Variant>& mestre) {
        return ConsultaGravacao(*ctx, std::string("SELECT I.Id, I.RemessaEstoqueAgente_Id, I.Produto_Id, ") +
                                    kSqlItemProduto +
                                    ", I.NumeroInicial, I.NumeroFinal, CAST(0 AS SIGNED) AS pId FROM "
                                    "RemessaEstoqueAgenteItem I JOIN Produto ON Produto.Id = I.Produto_Id" +
                                    estoque::kJuncaoImpresso + "WHERE I.RemessaEstoqueAgente_Id = :Id ORDER BY I.Id",
                                "Id", mestre.at(0));
    };
    itens.Definicao.Tabela = "RemessaEstoqueAgenteItem";
    itens.Definicao.CamposWhere = {"Id"};
    itens.Definicao.CampoAutoIncremento = "Id";
    itens.Definicao.GravacaoSoAdministrador = false;
    itens.Definicao.CamposGravaveis = {"RemessaEstoqueAgente_Id", "Produto_Id", "NumeroInicial", "NumeroFinal"};
    itens.Definicao.AjustarCampos = [ctx](std::vector<platform::PacketField>& campos) {
        for (auto& f : campos) {
            if (f.Name == "Produto_Codigo") f.Size = 6;
            else if (f.Name == "Produto_Descricao") f.Size = 50;
            else if (f.Name == "Empresa_Codigo") f.Size = 15;
            else if (f.Name == "Modelo_Codigo" || f.Name == "Serie_Codigo") f.Size = 10;
        }
    };
    agente.Detalhes.push_back(std::move(itens));
    // Runs before a header or item row is written, in this order: ownership and draft state of the
    // recorded shipment, forbidden header fields, ownership of a new agency, the item's own
    // parent, then its interval. The rights come first, so a caller without them learns nothing
    // about overlapping numbers.
    agente.AntesDoRegistro = [ctx](TRegistroProvedor& r) {
        // An agent shipment is its agency's: the shipment as recorded, the agency it is saved
        // with, and the shipment an item row already belongs to. It is edited only as a
        // draft, and never confirmed or received here: its methods do that, counting and
        // moving its forms.
        platform::Connection& c = *ctx->ConexaoMysqlGravacao();
        // For an item row this is the header row above it, for a header row the row itself.
        // Changing an item thus asks for the same rights and the same draft state as changing its
        // shipment.
        const TRegistroProvedor* raiz = r.Mestre() ? r.Mestre() : &r;
        if (raiz->Tipo() != platform::RowState::Inserted) {
            // Takes the id as recorded before the edit: the new value is the client's and could
            // name another shipment. An inserted header has no recorded state yet and skips this
            // block.
            const int32_t id = int32_t(raiz->ValorAntigo("Id").AsLargeInt());
            estoque::VerificarRemessaDoPrincipal(c, kAgente.Cabecalho, id);
            ExigirRascunho(c, kAgente, id);
        }
        if (!r.Mestre() && r.Tipo() != platform::RowState::Deleted) {
            // A field that was not sent, or was sent empty, is not an attempt to set it. Sending
            // Confirmada as false also passes, since it leaves the shipment a draft.
            auto preenchido = [&](const char* campo) { return r.TemCampo(campo) && !r.Valor(campo).IsEmpty(); };
            if (preenchido("Confirmada") && r.Valor("Confirmada").AsBoolean())
                throw platform::Exception(estoque::kMsgRemessaConfirmaPelaConfirmacao);
            if (preenchido("DataRecebimento") || preenchido("HoraRecebimento"))
                throw platform::Exception(estoque::kMsgRemessaRecebePeloRecebimento);
        }
        // A recorded shipment was already checked against its old agency; this catches the new
        // one. Without it a user could insert a shipment for another agency, or move one of their
        // own there by editing Agencia_Id.
        const bool novaAgencia = raiz->Tipo() == platform::RowState::Inserted ||
                                 (raiz->Tipo() == platform::RowState::Modified && raiz->Alterado("Agencia_Id"));
        if (novaAgencia && SessaoVinculadaAoPrincipal()) {
            const auto p = PrincipalAtual();
            const Variant& agencia = raiz->Valor("Agencia_Id");
            // A session tied to a principal must name an agency, and it must be the principal's:
            // an absent principal or an empty agency is refused just as a different one is.
            if (!p || agencia.IsNull() || agencia.IsEmpty() || int32_t(agencia.AsLargeInt()) != p->Seccionamento_Id)
                throw platform::Exception(estoque::kMsgRemessaOutroSeccionamento);
        }
        // The header an item arrives under is the client's word, so the parent is read again from
        // the table. If item 9 is recorded in shipment 5 but is sent nested under shipment 7,
        // shipment 7 was checked above and shipment 5 is checked here. An inserted item has no
        // recorded parent.
        if (r.Mestre() && r.Tipo() != platform::RowState::Inserted) {
            platform::Query h(&c);
            h.SetSQL("SELECT RemessaEstoqueAgente_Id FROM RemessaEstoqueAgenteItem WHERE Id = :Id");
            h.ParamByName("Id").SetAsInteger(int32_t(r.ValorAntigo("Id").AsLargeInt()));
            h.Open();
            if (!h.Eof() && !h.Fields(0).IsNull()) {
                estoque::VerificarRemessaDoPrincipal(c, kAgente.Cabecalho, h.Fields(0).AsInteger());
                ExigirRascunho(c, kAgente, h.Fields(0).AsInteger());
            }
        }
        // The rest concerns the numbers of an item being inserted or changed. A header has none,
        // and deleting an item cannot create an overlap.
        if (r.Conjunto() != "QRemessaAgenteItens" || r.Tipo() == platform::RowState::Deleted) return;
        const int64_t inicial = r.Valor("NumeroInicial").AsLargeInt();
        const int64_t final_ = r.Valor("NumeroFinal").AsLargeInt();
        if (final_ < inicial) RaiseFieldError(nullptr, estoque::kMsgIntervaloInvalido);
        // On the write connection, inside the apply transaction: an earlier row of the same
        // change set counts too.
        platform::Query q(ctx->ConexaoMysqlGravacao());
        // Two closed intervals overlap when each begins no later than the other ends. With 101 to
        // 150 recorded, 150 to 180 is refused, as 101 <= 180 and 150 >= 150; 151 to 180 passes,
        // because 150 >= 151 fails. The row's own id is left out, so an item can be changed
        // without colliding with itself.
        q.SetSQL("SELECT 1 FROM RemessaEstoqueAgenteItem WHERE RemessaEstoqueAgente_Id = :Remessa AND Produto_Id = "
                 ":Produto AND Id <> :Id AND NumeroInicial <= :Final AND NumeroFinal >= :Inicial LIMIT 1");
        SetarInteiroOuNulo(q.ParamByName("Remessa"), r.Valor("RemessaEstoqueAgente_Id"));
        SetarInteiroOuNulo(q.ParamByName("Produto"), r.Valor("Produto_Id"));
        const Variant& id = r.Valor("Id");
        // A new row may have no id yet. Zero is bound instead of NULL because Id <> NULL is true
        // for no row, which would make the overlap search come back empty and let duplicates
        // through.
        q.ParamByName("Id").SetAsInteger(id.IsNull() || id.IsEmpty() ? 0 : int32_t(id.AsLargeInt()));
        q.ParamByName("Inicial").SetAsLargeInt(inicial);
        q.ParamByName("Final").SetAsLargeInt(final_);
        q.Open();
        if (!q.Eof()) RaiseFieldError(nullptr, estoque::kMsgDuplicado);
    };
    // Once the row is inserted, Id holds the key given by the database, and it is copied into pId
    // for the client. Updates and deletions leave pId at the 0 selected by the query.
    agente.DepoisDoRegistro = [ctx](TRegistroProvedor& r) {
        if (r.Tipo() == platform::RowState::Inserted && r.TemCampo("pId"))
            r.DefinirValor("pId", Variant(r.Valor("Id").AsLargeInt()));
    };
    AddProvider("dspRemessaAgente", CriarFonteProvedor(std::move(agente)));

    // dspRecItem: the received items of an agent shipment.
    TDefinicaoProvedor recItem;
    // A received row knows only the item it came from, so the shipment and the product are both
    // reached through RemessaEstoqueAgenteItem. The query is opened on the read connection and the
    // provider has no writable table.
    recItem.Consulta = [ctx](const Variant& params) {
        auto q = ctx->CriarADQueryLeitura();
        q->SetSQL("SELECT P.Codigo AS Produto_Codigo, P.Descricao AS Produto_Descricao, R.NumeroInicial, "
                  "R.NumeroFinal FROM RemessaEstoqueAgenteItemRec R JOIN RemessaEstoqueAgenteItem I ON I.Id = "
                  "R.RemessaEstoqueAgenteItem_Id JOIN Produto P ON P.Id = I.Produto_Id WHERE "
                  "I.RemessaEstoqueAgente_Id = :RemessaEstoqueAgente_Id ORDER BY R.Id");
        SetarInteiroOuNulo(q->ParamByName("RemessaEstoqueAgente_Id"), PrimeiroParametro(params));
        return q;
    };
    recItem.MensagemSomenteLeitura = "Os itens recebidos não podem ser alterados.";
    AddProvider("dspRecItem", CriarFonteProvedor(std::move(recItem)));

    // dspRECob: one conductor shipment with its trips, items and received items nested.
    TDefinicaoProvedor cob;
    // The header's Id is shown as RemessaEstoqueCob_Id because the three nested sets link to it
    // under that name. Renaming the alias would break the link set up in `detalhe`.
    cob.Consulta = [ctx](const Variant& params) {
        return ConsultaGravacao(*ctx, 
            "SELECT R.Id AS RemessaEstoqueCob_Id, R.Seccionamento_Id_Origem AS Origem_Id, O.Codigo AS Origem_Codigo, "
            "O.Nome AS Origem_Nome, R.Seccionamento_Id_Destino AS Destino_Id, D.Codigo AS Destino_Codigo, D.Nome AS "
            "Destino_Nome, R.Pessoa_Id_Cobrador AS Cobrador_Id, F.Codigo AS Cobrador_Codigo, P.NomeUsual AS "
            "Cobrador_Nome, R.DataRemessa, R.HoraRemessa, IF(R.Confirmada,1,0) AS Confirmada, R.DataRecebimento, "
            "R.HoraRecebimento, U.Nome AS UsuarioRecebimento, E.DataEstorno AS Estorno_Data, E.HoraEstorno AS "
            "Estorno_Hora, E.Obs AS Estorno_Obs, UE.Nome AS Estorno_Usuario FROM RemessaEstoqueCob R LEFT JOIN "
            "Seccionamento O ON O.Id = R.Seccionamento_Id_Origem LEFT JOIN Seccionamento D ON D.Id = "
            "R.Seccionamento_Id_Destino LEFT JOIN PessoaFuncionario F ON F.Pessoa_Id = R.Pessoa_Id_Cobrador LEFT JOIN "
            "Pessoa P ON P.Id = R.Pessoa_Id_Cobrador LEFT JOIN Usuarios U ON U.IdUser = R.Usuario_Id_Recebimento "
            "LEFT JOIN EstornoRemessaEstoqueCob E ON E.RemessaEstoqueCob_Id = R.Id LEFT JOIN Usuarios UE ON "
            "UE.IdUser = E.Usuario_Id WHERE R.Id = :RemessaEstoqueCob_Id",
            "RemessaEstoqueCob_Id", PrimeiroParametro(params));
    };
    cob.MensagemSomenteLeitura = "A remessa do cobrador é alterada pelos seus métodos.";
    // Builds one nested set from its name and its SQL. The text must contain the parameter
    // :RemessaEstoqueCob_Id, which receives the header's key. The SQL is moved into the query
    // lambda, which keeps its own copy for as long as the provider lives.
    auto detalhe = [ctx](const char* campo, std::string sql, bool leitura) {
        TDetalheProvedor d;
        d.Campo = campo;
        d.Ligacao = {{"RemessaEstoqueCob_Id", "RemessaEstoqueCob_Id"}};
        d.Consulta = [ctx, sql = std::move(sql), leitura](const std::vector<Variant>& mestre) {
            // `leitura` chooses the connection: the trips and the items are read on the write
            // connection like their header, the received items on the read one.
            auto q = leitura ? ctx->CriarADQueryLeitura() : ctx->CriarADQueryGravacao();
            q->SetSQL(sql);
            SetarInteiroOuNulo(q->ParamByName("RemessaEstoqueCob_Id"), mestre.at(0));
            return q;
        };
        d.Definicao.MensagemSomenteLeitura = "A remessa do cobrador é alterada pelos seus métodos.";
        return d;
    };
    // The trip, its timetable and its line are joined with LEFT JOIN, so a trip row stays listed
    // even when one of them is absent. CONCAT then gives NULL for the description, as it does in
    // MySQL when one part is NULL.
    cob.Detalhes.push_back(detalhe(
        "QREViagem",
        "SELECT RV.Id AS RemessaEstoqueCobViagem_Id, RV.RemessaEstoqueCob_Id, RV.Viagem_Id, L.Codigo AS Linha_Codigo, "
        "V.DataSaida AS Viagem_DataSaida, V.HoraSaida AS Viagem_HoraSaida, H.Sentido AS Horario_Sentido, "
        "CONCAT(LO.Nome, ' X ', LD.Nome) AS Viagem_Descricao FROM RemessaEstoqueCobViagem RV LEFT JOIN Viagem V ON "
        "V.Id = RV.Viagem_Id LEFT JOIN Horario H ON H.Id = V.Horario_Id LEFT JOIN Linha L ON L.Id = H.Linha_Id LEFT "
        "JOIN Seccionamento LO ON LO.Id = L.SeccionamentoOrigem_Id LEFT JOIN Seccionamento LD ON LD.Id = "
        "L.SeccionamentoDestino_Id WHERE RV.RemessaEstoqueCob_Id = :RemessaEstoqueCob_Id ORDER BY RV.Id",
        false));
    cob.Detalhes.push_back(detalhe("QREItem",
                                   std::string("SELECT I.Id AS RemessaEstoqueCobItem_Id, I.RemessaEstoqueCob_Id, "
                                               "I.Produto_Id, ") +
                                       kSqlItemProduto +
                                       ", I.NumeroInicial, I.NumeroFinal FROM RemessaEstoqueCobItem I JOIN Produto ON "
                                       "Produto.Id = I.Produto_Id" +
                                       estoque::kJuncaoImpresso +
                                       "WHERE I.RemessaEstoqueCob_Id = :RemessaEstoqueCob_Id ORDER BY I.Id",
                                   false));
    cob.Detalhes.push_back(detalhe(
        "QRERecItem",
        "SELECT P.Codigo AS Produto_Codigo, P.Descricao AS Produto_Descricao, R.NumeroInicial, R.NumeroFinal FROM "
        "RemessaEstoqueCobItemRec R JOIN RemessaEstoqueCobItem I ON I.Id = R.RemessaEstoqueCobItem_Id JOIN Produto P "
        "ON P.Id = I.Produto_Id WHERE I.RemessaEstoqueCob_Id = :RemessaEstoqueCob_Id ORDER BY R.Id",
        true));
    AddProvider("dspRECob", CriarFonteProvedor(std::move(cob)));
}

// ---- Agent shipments ----

void TSMRemessaEstoque::ConfirmarRemessaEstoqueAgente(int32_t pRemessaEstoqueAgente_Id) {
    // Confirms a draft: locks the header, the items and the forms in turn, counts the forms twice,
    // marks them in transit and then the header. All of this is one transaction, so a refusal at
    // the last item leaves no form marked.
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    try {
        // The body may run again after a lock conflict, so it reads everything afresh and keeps no
        // result outside itself. The inner `c` hides the outer one on purpose of use: the
        // statements must go through the connection that holds the transaction.
        platform::RetryTransaction(c, "Confirmação de remessa de agente", [&](platform::Connection& c) {
            const TCabecalho h = CabecalhoPendente(c, kAgente, pRemessaEstoqueAgente_Id, estoque::TLadoRemessa::Origem);
            // CabecalhoPendente lets a confirmed shipment through, so it is refused here. When two
            // terminals confirm the same draft, the second waits for the header lock and stops at
            // this line.
            if (h.Confirmada) throw platform::Exception(estoque::kMsgRemessaJaConfirmada);
            const std::vector<TItem> itens = Itens(&c, kAgente, pRemessaEstoqueAgente_Id, true);
            // From here to the commit the forms belong to this confirmation. The locks have to
            // come before the counts below, whose result would otherwise be out of date by the
            // time the forms are marked.
            TravarImpressosDaRemessa(c, itens);
            // One count per item: every number of the interval has its form at the agency.
            VerificarDisponiveis(c, itens,
                                 "COUNT(*) FROM ProdutoIndividual WHERE Produto_Id = :Produto_Id AND Numero BETWEEN "
                                 ":NumeroInicial AND :NumeroFinal AND Seccionamento_Id = :Secc",
                                 [&](platform::Query& q) {
                                     q.ParamByName("Secc").SetAsInteger(h.Seccionamento_Id);
                                 },
                                 kMsgNaoPertence);
            // Counted again under the forms' locks: another terminal's confirmation may have
            // taken them since the client's check.
            VerificarDisponiveis(c, itens,
                                 "Func_QtdProdutoDisponivel_Agente(:Produto_Id, :Consumivel, :NumeroInicial, "
                                 ":NumeroFinal, :Secc, :Origem, :Destino)",
                                 [&](platform::Query& q) {
                                     q.ParamByName("Secc").SetAsInteger(h.Seccionamento_Id);
                                     SetarInteiroOuNulo(q.ParamByName("Origem"), h.AgenteOrigem);
                                     SetarInteiroOuNulo(q.ParamByName("Destino"), h.AgenteDestino);
                                 });
            // Runs after both counts have passed for every item. Marking item by item between the
            // counts would change the very rows that the following counts look at.
            AtualizarImpressos(c, itens, "EmTransito = TRUE");
            // Taken once and split into date and time, so the two columns describe the same
            // instant even around midnight. They replace the shipment date and time the draft was
            // saved with.
            const platform::TDateTime agora = ContextoDe(*this).GetDataHoraServidor();
            platform::Query q(&c);
            q.SetSQL("UPDATE RemessaEstoqueAgente SET Confirmada = 1, DataRemessa = :Data, HoraRemessa = :Hora  WHERE "
                     "RemessaEstoqueAgente.Id = :RemessaEstoqueAgente_Id ");
            q.ParamByName("Data").SetAsDate(platform::DateOf(agora));
            q.ParamByName("Hora").SetAsTime(platform::TimeOf(agora));
            q.ParamByName("RemessaEstoqueAgente_Id").SetAsInteger(pRemessaEstoqueAgente_Id);
            q.ExecSQL();
        });
    } catch (const std::exception& e) {
        if (platform::IsLockConflict(e)) throw;
        RaiseError(platform::MessageOf(e));
    }
    // Logged after the transaction has ended, so a refused or failed confirmation leaves no entry
    // and a retried one leaves a single entry.
    ContextoDe(*this).InserirLog("Confirmando remessa de estoque agente id: " + std::to_string(pRemessaEstoqueAgente_Id));
}

Variant TSMRemessaEstoque::VerificarEmbalagemIndivisivel(int32_t pRemessaEstoqueAgente_Id) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    q->SetSQL(estoque::SqlEmbalagensIndivisiveis({kAgente.Cabecalho, kAgente.Item, kAgente.ChaveItem}));
    q->ParamByName("Id").SetAsInteger(pRemessaEstoqueAgente_Id);
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}

// Lists the items whose available count differs from their size; an empty result means that none
// was found short at that moment. It uses the same counting function as the confirmation but takes
// no locks, so the confirmation counts again and does not rely on this answer.
Variant TSMRemessaEstoque::VerificarRemessaEstoqueAgente(int32_t pRemessaEstoqueAgente_Id) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    q->SetSQL("SELECT P.Codigo AS Produto_Codigo, P.Descricao AS Produto_Descricao, I.NumeroInicial, I.NumeroFinal, "
              "I.NumeroFinal - I.NumeroInicial + 1 AS QtdRemessa, Func_QtdProdutoDisponivel_Agente(I.Produto_Id, "
              "P.Consumivel, I.NumeroInicial, I.NumeroFinal, R.Seccionamento_Id, R.Pessoa_Id_AgenteOrigem, "
              "R.Pessoa_Id_AgenteDestino) AS QtdDisponivel FROM RemessaEstoqueAgenteItem I JOIN RemessaEstoqueAgente R "
              "ON R.Id = I.RemessaEstoqueAgente_Id JOIN Produto P ON P.Id = I.Produto_Id WHERE "
              "I.RemessaEstoqueAgente_Id = :Id HAVING QtdRemessa <> QtdDisponivel ORDER BY I.Id");
    q->ParamByName("Id").SetAsInteger(pRemessaEstoqueAgente_Id);
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}

void TSMRemessaEstoque::EstornarRemessaEstoqueAgente(int32_t pRemessaEstoqueAgente_Id, int32_t pUsuario_Id,
                                                    const std::string& pObs) {
    // The user id comes from the client and is recorded in the reversal, so it is checked before
    // the transaction is opened.
    VerificarPrincipalUsuario(pUsuario_Id);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    try {
        platform::RetryTransaction(c, "Estorno de remessa de agente", [&](platform::Connection& c) {
            // Takes the header lock before the reversal row is inserted. A second reversal, or a
            // receipt started at the same time, waits and then finds the committed state, so the
            // shipment ends either received or reversed by these two paths, not both.
            const TCabecalho h = CabecalhoPendente(c, kAgente, pRemessaEstoqueAgente_Id, estoque::TLadoRemessa::Qualquer);
            platform::Query q(&c);
            // The reversal is the existence of this row: the header keeps Confirmada as it was.
            // Code that asks whether a shipment is still valid must therefore look here as well,
            // as Cabecalho does.
            q.SetSQL("INSERT INTO EstornoRemessaEstoqueAgente (RemessaEstoqueAgente_Id, Usuario_Id, DataEstorno, "
                     "HoraEstorno, Obs) VALUES (:Id, :Usuario_Id, CURRENT_DATE, CURRENT_TIME, :Obs)");
            q.ParamByName("Id").SetAsInteger(pRemessaEstoqueAgente_Id);
            q.ParamByName("Usuario_Id").SetAsInteger(pUsuario_Id);
            q.ParamByName("Obs").SetAsString(pObs);
            q.ExecSQL();
            // A shipment never confirmed put nothing in transit: its forms may be in transit
            // for another shipment and stay so.
            if (h.Confirmada) AtualizarImpressos(c, Itens(&c, kAgente, pRemessaEstoqueAgente_Id), "EmTransito = FALSE");
        });
    } catch (const std::exception& e) {
        Relancar(e);
    }
    ContextoDe(*this).InserirLog("Estornando remessa de estoque id: " + std::to_string(pRemessaEstoqueAgente_Id) +
                          " | Usuário: " + dadosreferencia::Usuario_Nome(*ContextoDe(*this).ConexaoMysqlLeitura(), pUsuario_Id));
}

// ---- Conductor shipments ----

void TSMRemessaEstoque::ConfirmarRemessaEstoqueCobrador(int32_t RemessaEstoqueCob_Id, bool EmTransito) {
    // Puts the forms in transit but does not set Confirmada, which must already be recorded. Four
    // cases follow: true on a confirmed shipment moves the forms, true on a draft is refused,
    // false on a confirmed one is refused, and false on a draft does nothing.
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    try {
        platform::RetryTransaction(c, "Confirmação de remessa de cobrador", [&](platform::Connection& c) {
            const TCabecalho h = CabecalhoPendente(c, kCobrador, RemessaEstoqueCob_Id, estoque::TLadoRemessa::Origem);
            // Forms travel with a shipment its sender confirmed, and stay in transit until
            // the receiver takes them: a draft's forms were never counted, and a confirmed
            // shipment's forms taken out of transit here would count as the sender's stock
            // again while the conductor carries them.
            if (EmTransito && !h.Confirmada) throw platform::Exception(kMsgCobradorRascunho);
            if (!EmTransito && h.Confirmada) throw platform::Exception(kMsgCobradorConfirmada);
            // A draft put none of its forms in transit: those that are travel for another
            // shipment and stay so.
            if (!EmTransito) return;
            const std::vector<TItem> itens = Itens(&c, kCobrador, RemessaEstoqueCob_Id, true);
            TravarImpressosDaRemessa(c, itens);
            // Counts under the locks just taken, for the sending agency. A call repeated for the
            // same shipment goes through this count again, so forms the function no longer counts
            // as available cause a refusal.
            VerificarDisponiveis(c, itens,
                                 "Func_QtdProdutoDisponivel_Cobrador(:Produto_Id, :Consumivel, :NumeroInicial, "
                                 ":NumeroFinal, :Secc)",
                                 [&](platform::Query& q) { q.ParamByName("Secc").SetAsInteger(h.Seccionamento_Id); });
            // The transit mark and the holder are written together, so the forms are not seen in
            // transit under their former holder. With no conductor recorded the holder becomes
            // NULL, and GravarCobrador can fill it in later.
            AtualizarImpressos(c, itens, "EmTransito = TRUE, Pessoa_Id_Funcionario = :Pessoa_Id_Funcionario",
                               [&](platform::Query& q) {
                                   SetarInteiroOuNulo(q.ParamByName("Pessoa_Id_Funcionario"), h.Cobrador);
                               });
        });
    } catch (const std::exception& e) {
        Relancar(e);
    }
}

void TSMRemessaEstoque::GravarCobrador(int32_t pRemessaEstoque_Id, int32_t pCobrador_Id) {
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    try {
        platform::RetryTransaction(c, "Cobrador da remessa", [&](platform::Connection& c) {
            // The sender hands its forms to the conductor.
            estoque::VerificarRemessaDoPrincipal(c, kCobrador.Cabecalho, pRemessaEstoque_Id,
                                                 estoque::TLadoRemessa::Origem);
            // Reads the header directly because the refusals come in another order here: a
            // conductor already recorded is reported before a receipt or a reversal. The header
            // lock also makes two simultaneous calls take turns, and the second finds the
            // conductor set.
            const TCabecalho h = Cabecalho(c, kCobrador, pRemessaEstoque_Id);
            if (!h.Existe) throw platform::Exception("Nenhum registro encontrado.");
            platform::escritas::Verificado(platform::rpc::rule::State);
            // The conductor is written once. Repeating the call, even with the same person, is
            // refused.
            if (!h.Cobrador.IsNull() && !h.Cobrador.IsEmpty()) throw platform::Exception("Não é permitido alterar.");
            if (h.Recebida) throw platform::Exception(kMsgRecebida);
            if (h.Estornada) throw platform::Exception(kMsgEstornada);
            platform::Query q(&c);
            q.SetSQL("UPDATE RemessaEstoqueCob SET Pessoa_Id_Cobrador = :Cobrador_Id WHERE Id = :Remessa_Id");
            q.ParamByName("Cobrador_Id").SetAsInteger(pCobrador_Id);
            q.ParamByName("Remessa_Id").SetAsInteger(pRemessaEstoque_Id);
            q.ExecSQL();
            // The forms follow the header in the same transaction, so both name the same
            // conductor. The transit mark is not touched, and a draft is accepted as well as a
            // confirmed shipment.
            AtualizarImpressos(c, Itens(&c, kCobrador, pRemessaEstoque_Id),
                               "Pessoa_Id_Funcionario = :Pessoa_Id_Funcionario", [&](platform::Query& u) {
                                   u.ParamByName("Pessoa_Id_Funcionario").SetAsInteger(pCobrador_Id);
                               });
        });
    } catch (const std::exception& e) {
        Relancar(e);
    }
}

int32_t TSMRemessaEstoque::VerificaDuplicacaoDeIntervalo(int32_t RemesaEstoqueCob_Id, int32_t Item_Id,
                                                         int32_t Produto_Id, int32_t NumeroInicial,
                                                         int32_t NumeroFinal) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // Returns 1 when another item of the shipment shares a number with the interval, else 0. With
    // 10 to 20 recorded, 20 to 25 gives 1, because 20 >= 20; 21 to 25 gives 0. Item_Id is left out
    // of the search, so an item under edit does not match itself.
    q->SetSQL("SELECT 1 FROM RemessaEstoqueCobItem WHERE RemessaEstoqueCob_Id = :Remessa AND Id <> :Item AND "
              "Produto_Id = :Produto AND NumeroInicial <= :Final AND NumeroFinal >= :Inicial LIMIT 1");
    q->ParamByName("Remessa").SetAsInteger(RemesaEstoqueCob_Id);
    q->ParamByName("Item").SetAsInteger(Item_Id);
    q->ParamByName("Produto").SetAsInteger(Produto_Id);
    q->ParamByName("Inicial").SetAsInteger(NumeroInicial);
    q->ParamByName("Final").SetAsInteger(NumeroFinal);
    q->Open();
    return q->Eof() ? 0 : 1;
}

void TSMRemessaEstoque::GerarEstornoRemessaEstoqueCobrador(int32_t RemessaEstoqueCob_Id, int32_t Usuario_Id,
                                                          const std::string& Obs) {
    // The same reversal as the shipment module's.
    platform::rpc::ServerModule::Create<TSMRemessaEstoqueOO>(Context())->GerarEstornoRemessaEstoqueCobrador(RemessaEstoqueCob_Id,
                                                                                                  Usuario_Id, Obs);
}

// ---- Receipt ----

void TSMRemessaEstoque::VerificarRemessaEstoque(int32_t pRemessaEstoque_Id, const std::string& pTipoRemessa) {
    // An early answer for the client, read without locks on the read connection. A shipment that
    // does not exist passes in silence, and passing here promises nothing: the receiving methods
    // judge the state again under the header's lock.
    const TTipoRemessa& t = Tipo(pTipoRemessa);
    platform::Query q(ContextoDe(*this).ConexaoMysqlLeitura());
    q.SetSQL(std::string("SELECT H.DataRecebimento IS NOT NULL, EXISTS(SELECT 1 FROM ") + t.Estorno + " E WHERE E." +
             t.ChaveItem + " = H.Id) FROM " + t.Cabecalho + " H WHERE H.Id = :Id");
    q.ParamByName("Id").SetAsInteger(pRemessaEstoque_Id);
    q.Open();
    if (q.Eof()) return;
    if (q.Fields(0).AsInteger() != 0) RaiseError(kMsgRecebida);
    if (q.Fields(1).AsInteger() != 0) RaiseError(kMsgEstornada);
}

namespace {

// True when the receiver already holds an available form of an item's product numbered
// below the item's first number.
bool NumeroMenorDisponivel(platform::Connection& c, const TCabecalho& h, const std::vector<TItem>& itens) {
    // Compares the item's first number with the lowest one the agent can still use at that agency.
    // If that lowest is 500, an item from 301 to 350 gives true, since 301 < 500, and one starting
    // at 600 gives false. An agent holding nothing of the product gives MIN as NULL and so false.
    platform::Query q(&c);
    q.SetSQL("SELECT MIN(Numero) FROM ProdutoIndividual WHERE Produto_Id = :Produto_Id AND Seccionamento_Id = :Secc "
             "AND NOT Utilizado AND NOT Cancelado AND NOT Destruido AND NOT Extraviado AND NOT EmTransito AND "
             "Pessoa_Id_Funcionario = :Pessoa_Id_Funcionario");
    for (const TItem& i : itens) {
        q.ParamByName("Produto_Id").SetAsInteger(i.Produto_Id);
        q.ParamByName("Secc").SetAsInteger(h.Destino_Id);
        SetarInteiroOuNulo(q.ParamByName("Pessoa_Id_Funcionario"), h.AgenteDestino);
        q.Open();
        const bool menor = !q.Fields(0).IsNull() && i.NumeroInicial < q.Fields(0).AsInteger();
        q.Close();
        if (menor) return true;
    }
    return false;
}

// Copies every item with its full interval as sent and returns the number of rows, 0 when the
// shipment has no items. It does not look for rows copied earlier; that is for the caller to rule
// out.
int64_t GerarItensRecebidos(platform::Connection& c, const TTipoRemessa& t, int32_t id) {
    platform::Query q(&c);
    q.SetSQL(std::string("INSERT INTO ") + t.ItemRec + "(" + t.ChaveItemRec +
             ", NumeroInicial, NumeroFinal) SELECT Id, NumeroInicial, NumeroFinal FROM " + t.Item + " WHERE " +
             t.ChaveItem + " = :Id");
    q.ParamByName("Id").SetAsInteger(id);
    return q.ExecSQL();
}

// The forms go to the destination: for an agent shipment into the destination agent's
// hands (`agente`), else, with `semPortador`, into the agency's own stock; otherwise the
// holder stays. With `soEmTransito` only the forms still in transit at the sending agency
// move: the staged step may run again long after the receipt, when the forms have gone on
// with other shipments (back to the sender, say), and must not pull them back.
void AtualizarProdutoIndividualRec(platform::Connection& c, const TTipoRemessa& t, int32_t id, bool semPortador,
                                   bool soEmTransito = false) {
    // Reads the header again for the agencies and the agent. The callers already hold its row lock
    // in this transaction, so this neither waits nor finds another state.
    const TCabecalho h = Cabecalho(c, t, id);
    std::string sets = "Seccionamento_Id = :Destino, EmTransito = FALSE";
    if (t.Agente || semPortador) sets += ", Pessoa_Id_Funcionario = :Pessoa_Id_Funcionario";
    AtualizarImpressos(
        c, Itens(&c, t, id), sets,
        [&](platform::Query& q) {
            q.ParamByName("Destino").SetAsInteger(h.Destino_Id);
            // The condition must stay equal to the one that adds the holder to `sets`: the
            // parameter exists in the statement only in that case. The same goes for Origem and
            // `soEmTransito` below.
            if (t.Agente || semPortador)
                SetarInteiroOuNulo(q.ParamByName("Pessoa_Id_Funcionario"),
                                   semPortador ? Variant::Null() : h.AgenteDestino);
            // The first run clears EmTransito, so a second run finds no form to move. For an agent
            // shipment both agencies are the same, and the transit mark alone tells the forms
            // still waiting from those already received.
            if (soEmTransito) q.ParamByName("Origem").SetAsInteger(h.Seccionamento_Id);
        },
        soEmTransito ? "EmTransito AND Seccionamento_Id = :Origem" : "");
}

// Writing the receipt date is what makes the shipment count as received in Cabecalho. Date and
// time come from the database's clock within one statement, and so belong to the same instant. The
// number of rows is returned so that a caller can detect an id that matched nothing.
int64_t AtualizarRemessaEstoqueRec(platform::Connection& c, const TTipoRemessa& t, int32_t id, int32_t usuario) {
    platform::Query q(&c);
    q.SetSQL(std::string("UPDATE ") + t.Cabecalho +
             " SET DataRecebimento = CURRENT_DATE, HoraRecebimento = CURRENT_TIME, Usuario_Id_Recebimento = "
             ":Usuario WHERE Id = :Id");
    q.ParamByName("Usuario").SetAsInteger(usuario);
    q.ParamByName("Id").SetAsInteger(id);
    return q.ExecSQL();
}

}  // namespace

void TSMRemessaEstoque::BaixarRemessaEstoqueRec(int32_t pRemessaEstoque_Id, int32_t pUsuario_Id,
                                               const std::string& pTipoRemessa) {
    // Checked before the shipment is looked at, because this id is stored as the receiver and
    // named in the log.
    VerificarPrincipalUsuario(pUsuario_Id);
    const TTipoRemessa& t = Tipo(pTipoRemessa);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    try {
        platform::RetryTransaction(c, "Recebimento de remessa", [&](platform::Connection& c) {
            // Under the header's lock: of two terminals receiving one shipment, the second
            // finds it received and writes nothing. Only the receiver receives, and only a
            // shipment its sender confirmed (a draft's forms were never counted nor sent).
            const TCabecalho h = CabecalhoPendente(c, t, pRemessaEstoque_Id, estoque::TLadoRemessa::Destino);
            // The lock and the pending check come first, then this, then the copy of the items,
            // the forms and the header. A failure at one of these steps undoes them all, so the
            // shipment is not left half received.
            if (!h.Confirmada) throw platform::Exception(kMsgRemessaNaoConfirmada);
            if (t.Agente && NumeroMenorDisponivel(c, h, Itens(&c, t, pRemessaEstoque_Id)))
                throw platform::Exception("Você já possui uma remessa de estoque do mesmo produto!\rO Número do "
                                          "bilhete à receber é menor que o seu atual disponível!");
            GerarItensRecebidos(c, t, pRemessaEstoque_Id);
            // With `semPortador` false an agent shipment goes into the destination agent's hands,
            // while for the other kinds the holder stays. The transit filter is not used here,
            // since the pending check just passed lets the receipt happen once.
            AtualizarProdutoIndividualRec(c, t, pRemessaEstoque_Id, false);
            AtualizarRemessaEstoqueRec(c, t, pRemessaEstoque_Id, pUsuario_Id);
        });
    } catch (const std::exception& e) {
        Relancar(e);
    }
    ContextoDe(*this).InserirLog("Baixar remessa de estoque id: " + std::to_string(pRemessaEstoque_Id) +
                          " | Usuário: " + dadosreferencia::Usuario_Nome(*ContextoDe(*this).ConexaoMysqlLeitura(), pUsuario_Id));
}

void TSMRemessaEstoque::GerarRemessaEstoqueItemRec(int32_t pRemessaEstoque_Id, const std::string& pTipoRemessa) {
    // First of three staged calls that together do the work of a receipt. It must run before
    // AtualizarRemessaEstoque, because once the header is marked received the pending check
    // refuses this copy. AtualizarProdutoIndividual accepts a confirmed or a received shipment and
    // may come before or after.
    const TTipoRemessa& t = Tipo(pTipoRemessa);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    platform::RetryTransaction(c, "Itens recebidos da remessa", [&](platform::Connection& c) {
        const TCabecalho h = CabecalhoPendente(c, t, pRemessaEstoque_Id, estoque::TLadoRemessa::Destino, false);
        if (h.Existe && !h.Confirmada) throw platform::Exception(kMsgRemessaNaoConfirmada);
        // The staged receipt copies the items once: a second call would double the rows.
        platform::Query q(&c);
        // The header cannot show that the copy was made, as its receipt date is written by a later
        // call. The copied rows themselves are therefore the sign, found through their items.
        q.SetSQL(std::string("SELECT 1 FROM ") + t.ItemRec + " R JOIN " + t.Item + " I ON I.Id = R." + t.ChaveItemRec +
                 " WHERE I." + t.ChaveItem + " = :Id LIMIT 1");
        q.ParamByName("Id").SetAsInteger(pRemessaEstoque_Id);
        q.Open();
        if (!q.Eof()) throw platform::Exception(kMsgRecebida);
        // Zero rows means a shipment without items, or an id with no shipment if that got past the
        // ownership check. The exception ends the transaction and tells the client that the step
        // did nothing.
        if (GerarItensRecebidos(c, t, pRemessaEstoque_Id) == 0)
            throw platform::Exception("Erro ao gerar itens para remessa de estoque: " +
                                      std::to_string(pRemessaEstoque_Id));
    });
}

void TSMRemessaEstoque::AtualizarProdutoIndividual(int32_t pRemessaEstoque_Id, const std::string& pTipoRemessa) {
    const TTipoRemessa& t = Tipo(pTipoRemessa);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    platform::RetryTransaction(c, "Impressos da remessa", [&](platform::Connection& c) {
        // The receipt's form step: forms change agency with a shipment that was sent
        // (confirmed) or received, never with a draft or a reversed one, whoever asks; the
        // receiving agency moves them, or the back office, to mend any agency's receipt.
        if (!estoque::PrincipalDaRetaguarda())
            estoque::VerificarRemessaDoPrincipal(c, t.Cabecalho, pRemessaEstoque_Id, estoque::TLadoRemessa::Destino);
        // CabecalhoPendente would refuse a received shipment, and this step must also work after
        // the receipt was recorded. So the header is read directly and the states are judged one
        // by one below.
        const TCabecalho h = Cabecalho(c, t, pRemessaEstoque_Id);
        platform::escritas::Verificado(platform::rpc::rule::State);
        // An unknown id ends the call with no error, unlike the two other staged steps, which
        // raise one when they write no row.
        if (!h.Existe) return;
        if (h.Estornada) throw platform::Exception(kMsgEstornada);
        if (!h.Confirmada && !h.Recebida) throw platform::Exception(kMsgRemessaNaoConfirmada);
        // The second true limits the move to forms still in transit at the sending agency. That
        // makes a repeated call harmless to forms that have since been used, sent on or received
        // elsewhere.
        AtualizarProdutoIndividualRec(c, t, pRemessaEstoque_Id, true, true);
    });
}

void TSMRemessaEstoque::AtualizarRemessaEstoque(int32_t pRemessaEstoque_Id, int32_t pUsuario_Id,
                                               const std::string& pTipoRemessa) {
    VerificarPrincipalUsuario(pUsuario_Id);
    const TTipoRemessa& t = Tipo(pTipoRemessa);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    platform::RetryTransaction(c, "Recebimento de remessa", [&](platform::Connection& c) {
        // The staged step that closes the receipt: it marks the header and neither copies items
        // nor moves forms. A missing shipment is let past at this point so that the zero-row test
        // below can report it with its id.
        const TCabecalho h = CabecalhoPendente(c, t, pRemessaEstoque_Id, estoque::TLadoRemessa::Destino, false);
        if (h.Existe && !h.Confirmada) throw platform::Exception(kMsgRemessaNaoConfirmada);
        if (AtualizarRemessaEstoqueRec(c, t, pRemessaEstoque_Id, pUsuario_Id) == 0)
            throw platform::Exception("Erro ao atualizar remessa de estoque: " + std::to_string(pRemessaEstoque_Id));
    });
}
