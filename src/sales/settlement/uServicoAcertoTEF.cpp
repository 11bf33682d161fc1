// uServicoAcertoTEF: TEF settlement (TServicoAcertoTEF, settlement/uServicoAcertoTEF.h,
// which says what each method does, its connection and its transactions) and its
// publication on the sales module.
#include <string>

#include "base/KaUtils.h"
#include "base/uTipo_Pagamento.h"
#include "host/uContextoChamada.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/rpc/Transfer.h"
#include "sales/recording/uLimitePagamento.h"
#include "sales/recording/uServicoApoioGravacao.h"
#include "sales/settlement/uServicoAcertoTEF.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasConexoes.h"
#include "sales/uVendasTransacao.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

namespace {

namespace json = boost::json;

// What a settlement pays: a sale, an ALP (an ALP or a phone sale) or a parcel.
enum class AlvoAcerto { Venda, Alp, Encomenda };

// The names and SQL pieces that let one set of routines lock and judge each kind of target. The
// agencias piece must yield exactly two columns, since TravarAlvoAcerto reads fields 0 and 1, and
// valor must be a one-value query whose only parameter is :Id, since SomaAcerto binds nothing
// else.
struct DefinicaoAlvoAcerto {
    const char* nome;      // in messages: "a venda 12"
    const char* na;        // and "na venda 12"
    const char* tabela;
    const char* agencias;  // the row's owning agencies, 0 where it records none
    const char* planos;    // the table that ties a plan to the row
    const char* coluna;    // the row's id there
    const char* tef;       // the row's id in AcertoTEF; nullptr: transactions never name it
    const char* recusa;    // the owner refusal
    const char* valor;     // what the row is worth, from its own rows
};

// Each definition is a function static, built on first use and returned by reference, so callers
// can keep the reference. Its names are spliced into SQL as text, so they have to remain constants
// of the program and never come from a request.
const DefinicaoAlvoAcerto& DefinicaoDoAlvo(AlvoAcerto alvo) {
    // A sale is worth what it owes, the bound of every payment of it (its standing
    // tickets, surcharges, rebookings and substitution differences), or what its standing
    // payments hold where rows written before that bound say more; an ALP what its
    // confirmation charges (itineraries, expense, cash); a parcel its tariff.
    static const std::string valorVenda =
        "SELECT GREATEST((" + limitepagamento::SqlValorDevidoVenda() + "), COALESCE((SELECT SUM(Pag.Valor) FROM "
        "VendaPagamento AS Pag WHERE Pag.Venda_Id = :Id AND NOT EXISTS (SELECT 1 FROM VendaPagamentoSituacao AS S "
        "WHERE S.VendaPagamento_Id = Pag.Id AND S.Situacao = 'Cancelado')), 0))";
    // The valor pointer reaches into valorVenda, which is static and built just before, so it
    // stays valid. The larger figure wins: a sale that owes 80 but has standing payments of 100 is
    // worth 100, and a payment with a Cancelado situation is left out of that sum.
    static const DefinicaoAlvoAcerto venda{
        "a venda", "na venda", "Venda", "IFNULL(Seccionamento_Id, 0), IFNULL(Seccionamento_Id_Solicitante, 0)",
        "VendaPlanoAcerto", "Venda_Id", "Venda_Id", kMsgVendaOutroSeccionamento, valorVenda.c_str()};
    // Each itinerary counts quantity times fare, insurance, boarding tax and extras, less
    // discounts. With quantity 2, fare 50, insurance 3, tax 2, extras 5 and discounts 10 it gives
    // 2 * 50 = 100; an expense of 8 and cash of 20 bring the ALP to 128. Null amounts count as
    // zero, so one missing figure does not void the total.
    static const DefinicaoAlvoAcerto alp{
        "a ALP", "na ALP", "ALP", "IFNULL(Seccionamento_Id_AgenciaEmitente, 0), 0", "ALPPlanoAcerto", "ALP_Id", "ALP_Id",
        "Operação recusada: a ALP pertence a outro seccionamento.",
        "SELECT COALESCE((SELECT SUM(IFNULL(P.Quantidade, 0) * (IFNULL(P.Tarifa, 0) + IFNULL(P.Seguro, 0) + "
        "IFNULL(P.TaxaEmbarque, 0) + IFNULL((SELECT SUM(A.Valor) FROM AlpPassagemAdicional AS A WHERE "
        "A.ALPPassagem_Id = P.Id), 0) - IFNULL((SELECT SUM(D.Valor) FROM AlpPassagemDesconto AS D WHERE "
        "D.ALPPassagem_Id = P.Id), 0))) FROM ALPPassagem AS P WHERE P.ALP_Id = :Id), 0) + "
        "IFNULL(ALP.ValorDespesa, 0) + IFNULL(ALP.ValorDinheiro, 0) FROM ALP WHERE ALP.Id = :Id"};
    // The null tef makes ConferirSaldoAcerto skip the sum of card transactions and
    // AcertoTEF_PorEmpresa skip the search for an earlier one. A parcel with no tariff is worth
    // zero, so any positive settlement of it is refused.
    static const DefinicaoAlvoAcerto encomenda{
        "a encomenda", "na encomenda", "Encomenda", "IFNULL(Seccionamento_Id_AgenciaEmitente, 0), 0", "EncomendaPlanoAcerto",
        "Encomenda_Id", nullptr, "Operação recusada: a encomenda pertence a outro seccionamento.",
        "SELECT CAST(IFNULL(ValorTarifa, 0) AS DECIMAL(12,2)) FROM Encomenda WHERE Id = :Id"};
    // Whatever is neither a sale nor an ALP falls to the parcel, so a new kind of target needs its
    // own branch here.
    return alvo == AlvoAcerto::Venda ? venda : alvo == AlvoAcerto::Alp ? alp : encomenda;
}

// Used only in refusal messages; amounts are compared as Currency, never as this text.
std::string DinheiroAcerto(platform::Currency v) { return "R$ " + platform::FormatCurr("#,##0.00", v); }

// Locks the row a settlement pays to the end of the writing transaction, so that two
// terminals settling it run one after the other and the second counts the first one's
// settlement. A row that does not exist is refused; on a TCP session, so is one of
// another agency or whose agency is not recorded.
void TravarAlvoAcerto(platform::Connection& c, AlvoAcerto alvo, int32_t id) {
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    const DefinicaoAlvoAcerto& d = DefinicaoDoAlvo(alvo);
    platform::Query q(&c);
    // FOR UPDATE holds the row until the surrounding transaction ends, so this must run inside
    // one, before the plan or transaction rows are written. Taken later, two terminals could both
    // write before either had counted the other.
    q.SetSQL(std::string("SELECT ") + d.agencias + " FROM " + d.tabela + " WHERE Id = :Id FOR UPDATE");
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();
    // Zero and negative ids are refused like unknown ones. Callers for which 0 means no target
    // must therefore skip the call, as TravarAlvosDaTransacao does.
    if (id <= 0 || q.IsEmpty())
        throw platform::Exception(std::string("Acerto recusado: ") + d.nome + " " + std::to_string(id) +
                                  " não existe.");
    // Both owning agencies are handed over because a sale records its own agency and the one that
    // asked for it; for an ALP or a parcel the second is 0.
    ExigirAgenciaDoPrincipal({q.Fields(0).AsInteger(), q.Fields(1).AsInteger()}, d.recusa);
}

// Runs a one-value query bound to a single row id. No row or a null result becomes zero, so the
// caller can add and compare without a special case.
platform::Currency SomaAcerto(platform::Connection& c, const std::string& sql, int32_t id) {
    platform::Query q(&c);
    q.SetSQL(sql);
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();
    return q.IsEmpty() || q.Fields(0).IsNull() ? platform::Currency() : q.Fields(0).AsCurrency();
}

// Run after a writer's rows of the locked row are written: what the row has settled, its
// plans plus the card transactions that name it and no plan of it pays (a cancelled one
// taken off), stays between nothing and what the row is worth.
void ConferirSaldoAcerto(platform::Connection& c, AlvoAcerto alvo, int32_t id) {
    // The sums see the rows just written because they run on the same connection and transaction.
    // A refusal is thrown, so the caller's transaction has to enclose both the writes and this
    // check for the writes to be undone.
    platform::escritas::Verificado(platform::rpc::rule::State);
    const DefinicaoAlvoAcerto& d = DefinicaoDoAlvo(alvo);
    // The join from the link table to the plans takes Valor, not ValorPago, as the settled amount.
    const std::string planos = std::string(d.planos) + " AS L JOIN PlanoAcerto AS PA ON PA.Id = L.PlanoAcerto_Id ";
    platform::Currency acertado = SomaAcerto(
        c, std::string("SELECT COALESCE(SUM(PA.Valor), 0) FROM ") + planos + "WHERE L." + d.coluna + " = :Id", id);
    // A transaction already tied to a plan of this row adds nothing, as the plan carries its
    // amount. With a plan of 100 paid by one transaction, an unplanned one of 50 and a
    // cancellation of 30, the total is 100 + 50 - 30 = 120. A null type counts as a sale and a
    // reprint counts as zero.
    if (d.tef)
        acertado += SomaAcerto(
            c,
            std::string("SELECT COALESCE(SUM(CASE WHEN T.TipoTransacao = 'Cancelamento' THEN -T.Valor "
                        "WHEN COALESCE(T.TipoTransacao, 'Venda') = 'Venda' AND T.Id NOT IN (SELECT PT.AcertoTEF_Id "
                        "FROM ") + d.planos + " AS L JOIN PlanoAcertoTEF AS PT ON PT.PlanoAcerto_Id = L.PlanoAcerto_Id "
                        "WHERE L." + d.coluna + " = :Id) THEN T.Valor ELSE 0 END), 0) FROM AcertoTEF AS T WHERE T." +
                d.tef + " = :Id",
            id);
    // Read under the same row lock as the settled total, so both sides of the comparison belong to
    // the same moment of the settlement.
    const platform::Currency valor = SomaAcerto(c, d.valor, id);
    const std::string linha = std::string(d.na) + " " + std::to_string(id);
    // Strictly greater, so a row can be settled in full: on a sale worth 100.00, a total of 100.00
    // passes and 100.01 is refused.
    if (acertado > valor)
        throw platform::Exception("Acerto recusado: o acertado " + linha + " (" + DinheiroAcerto(acertado) +
                                  ") passaria do seu valor (" + DinheiroAcerto(valor) + ").");
    // Cancelling down to exactly zero is accepted. A cancellation of 30 on a row with only 20
    // settled gives -10 and is refused.
    if (acertado < platform::Currency())
        throw platform::Exception("Acerto recusado: o cancelamento passaria do que foi acertado " + linha + ".");
}

// A card transaction names the sale and the ALP it pays (0: none): each is locked and
// judged as the row of a settlement.
void TravarAlvosDaTransacao(platform::Connection& c, const TAcertoTEF& t) {
    // The sale is locked before the ALP, so two transactions naming the same pair take the locks
    // in the same order and do not wait on each other in a circle.
    if (t.Venda_Id != 0) TravarAlvoAcerto(c, AlvoAcerto::Venda, t.Venda_Id);
    if (t.ALP_Id != 0) TravarAlvoAcerto(c, AlvoAcerto::Alp, t.ALP_Id);
}
void ConferirAlvosDaTransacao(platform::Connection& c, const TAcertoTEF& t) {
    // Must follow the insertion of the transaction row, which is found through its Venda_Id or
    // ALP_Id. Each target is judged on its own, so a transaction naming both has to fit within the
    // worth of both.
    if (t.Venda_Id != 0) ConferirSaldoAcerto(c, AlvoAcerto::Venda, t.Venda_Id);
    if (t.ALP_Id != 0) ConferirSaldoAcerto(c, AlvoAcerto::Alp, t.ALP_Id);
}

// A reported card transaction moves money: its value is above nothing.
void ExigirValorTransacao(double valor) {
    // Compared after conversion to Currency, the form in which it is stored, so a tiny positive
    // double that converts to zero is refused as well.
    if (platform::Currency::FromDouble(valor) <= platform::Currency())
        throw platform::Exception("Acerto recusado: o valor da transação TEF deve ser maior que zero.");
}


// Id of a TEF code in its code table; an empty, zero or unknown code is row 1.
int32_t IdCodigo(platform::Connection* c, const char* tabela, const std::string& codigo) {
    // Only the surrounding blanks go; leading zeros stay part of the code that is looked up.
    const std::string cod = platform::Trim(codigo);
    // A code made only of zeros, such as "000", goes to row 1 without a query, while "010" is
    // looked up as it stands.
    if (cod.empty() || cod.find_first_not_of('0') == std::string::npos) return 1;
    platform::Query q(c);
    q.SetSQL(std::string("SELECT Id FROM ") + tabela + " WHERE Codigo = :Codigo LIMIT 1");
    q.ParamByName("Codigo").SetAsString(cod);
    q.Open();
    // Falling back to row 1 lets a transaction with a code not yet in the table still be recorded.
    return q.IsEmpty() ? 1 : q.Fields(0).AsInteger();
}

// Row ids of the four code tables, ready for the AcertoTEF columns. None is left empty, since
// IdCodigo always answers a row id.
struct IdsTEF {
    int32_t Rede, Bandeira, Grupo, SubGrupo;
};

// Resolves the codes on the connection given: InserirAcertoTEF passes the read connection,
// AcertoTEF_PorEmpresa the write one that holds its transaction.
IdsTEF Codigos(const TContextoChamada& ctx, platform::Connection* c, const TAcertoTEF& t) {
    // Modalidade carries two codes of two characters each: "0102" gives group "01" and subgroup
    // "02". With "1" the group is "1" and the subgroup is empty, which resolves to row 1.
    // Characters after the fourth are ignored.
    const std::string grupo = t.Modalidade.substr(0, std::min<size_t>(2, t.Modalidade.size()));
    const std::string sub = t.Modalidade.size() > 2 ? t.Modalidade.substr(2, 2) : std::string();
    IdsTEF ids{IdCodigo(c, "RedeTEF", t.Rede), IdCodigo(c, "BandeiraTEF", t.Bandeira), IdCodigo(c, "GrupoTEF", grupo),
               IdCodigo(c, "SubGrupoTEF", sub)};
    vendaslog::Debug(ctx, "Bandeira: " + std::to_string(ids.Bandeira));
    vendaslog::Debug(ctx, "Rede: " + std::to_string(ids.Rede));
    vendaslog::Debug(ctx, "Grupo: " + std::to_string(ids.Grupo));
    vendaslog::Debug(ctx, "SubGrupo: " + std::to_string(ids.SubGrupo));
    return ids;
}

// Zero stands for no reference in the transfer objects and is stored as NULL, so the column does
// not point at a row 0 that means nothing.
void IdOuNulo(platform::Query& q, const char* nome, int32_t v) {
    if (v) q.ParamByName(nome).SetAsInteger(v);
    else q.ParamByName(nome).SetValue(platform::Variant::Null());
}

// Tells a digital wallet payment by its description, ignoring case and surrounding blanks. The
// whole text has to match, so a description that merely contains one of these names is still
// treated as a card.
bool Carteira(const std::string& descricao) {
    const std::string d = platform::LowerCase(platform::Trim(descricao));
    return d == "cardse" || d == "carteira digital";
}

// The id belongs to the last insertion of the connection, so it is read at once, before another
// statement runs. The query must have been built on the same connection that is passed here.
int32_t InserirId(platform::Query& q, platform::Connection* c) {
    q.ExecSQL();
    return int32_t(c->LastInsertId());
}

// Writes one row of a two-column link table. Table and column names are joined as text and must be
// literals of the calling code; only the ids are bound. It does not look for an existing pair,
// which is what LigarUmaVez adds.
void Ligar(platform::Connection* c, const char* tabela, const char* coluna, int32_t id, const char* coluna2,
           int32_t id2) {
    platform::Query q(c);
    q.SetSQL(std::string("INSERT INTO ") + tabela + " (" + coluna + ", " + coluna2 + ") VALUES (:A, :B)");
    q.ParamByName("A").SetAsInteger(id);
    q.ParamByName("B").SetAsInteger(id2);
    q.ExecSQL();
}

// Links plan and owner unless that pair is there already.
bool LigarUmaVez(platform::Connection* c, const char* tabela, const char* coluna, int32_t id, int32_t plano) {
    platform::Query q(c);
    q.SetSQL(std::string("SELECT 1 FROM ") + tabela + " WHERE " + coluna + " = :A AND PlanoAcerto_Id = :B LIMIT 1");
    q.ParamByName("A").SetAsInteger(id);
    q.ParamByName("B").SetAsInteger(plano);
    q.Open();
    // False tells the caller that nothing was written, so it also skips its log line.
    if (!q.IsEmpty()) return false;
    Ligar(c, tabela, coluna, id, "PlanoAcerto_Id", plano);
    return true;
}

// Ties a cheque or POS slip to the plan it pays and to the sale or ALP that owns it. The owner's
// column name comes in dono, and an owner id of 0 is stored as NULL.
void LigarPagamento(platform::Connection* c, const char* tabela, const char* coluna, int32_t pago, int32_t plano,
                    const char* dono, int32_t donoId) {
    platform::Query q(c);
    q.SetSQL(std::string("INSERT INTO ") + tabela + " (" + coluna + ", PlanoAcerto_Id, " + dono +
             ") VALUES (:Pago, :Plano, :Dono)");
    q.ParamByName("Pago").SetAsInteger(pago);
    q.ParamByName("Plano").SetAsInteger(plano);
    IdOuNulo(q, "Dono", donoId);
    q.ExecSQL();
}

}  // namespace

// Gives each method its public name and parameter names, listed in the order of the C++ signature.
// Writers also declare which rules they enforce and how, so a change to the locks or balance
// checks has to be carried into these texts.
void TServicoAcertoTEF::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    using platform::rpc::Out;
    // The methods are reached through the accessor TSMVendas::AcertoTEF, which builds the service
    // on the session's context and connections.
    auto t = table.Service<&TSMVendas::AcertoTEF>();
    t.Publish("GravarAcertoTEFAposConfirmarTransacaoNew", &TServicoAcertoTEF::GravarAcertoTEFAposConfirmarTransacaoNew, {"TEF"})
        .Writes(rule::Owner | rule::State,
                "the value is above zero; the settlement's agency is the principal's, and the sale and the ALP "
                "it names, when it names them, exist and are the principal's agency's; under each one's lock "
                "what it has settled (plans and unplanned transactions, less cancellations) stays between "
                "zero and what it is worth (what a sale owes, an ALP's confirmation total)");
    t.Publish("GravarAcertoTEFAposConfirmarTransacao", &TServicoAcertoTEF::GravarAcertoTEFAposConfirmarTransacao,
              {"TEF", "iVenda_Id", "sEmpresa"})
        .Writes(rule::Owner | rule::State,
                "the value is above zero; the sale exists and is the principal's agency's (or was asked by it), "
                "as are the sale and ALP the transaction names, and the settlement's agency is the principal's; "
                "under the sale's lock what it has settled, this plan included, never passes what it is worth "
                "(what it owes: its standing tickets, surcharges, rebookings and substitution differences, or its payments where older rows say more)");
    // Out marks Resultado as a value that goes back to the caller, not one that is read from the
    // request.
    t.Publish("AcertoTEF_PorEmpresa", &TServicoAcertoTEF::AcertoTEF_PorEmpresa, {"pEmpresa", "pAcerto", Out("Resultado")})
        .Writes(rule::Owner | rule::State,
                "each settlement is above zero, its agency is the principal's, and it pays a sale, ALP or "
                "parcel that exists and is the principal's agency's; under that row's lock what it has settled, "
                "this settlement included, never passes what it is worth (what a sale owes, an "
                "ALP's confirmation total, a parcel's tariff)");
    t.Publish("AcertoTEF", &TServicoAcertoTEF::AcertoTEF, {"pAcerto", Out("Resultado")}).Reads();
    t.Publish("TransacaoTEFNSU", &TServicoAcertoTEF::TransacaoTEFNSU, {"pVenda_Id"}).Reads();
    t.Publish("CarregarComprovanteTEF", &TServicoAcertoTEF::CarregarComprovanteTEF, {"pVenda_Id"}).Reads();
    t.Publish("CarregarCaixaCartao", &TServicoAcertoTEF::CarregarCaixaCartao, {"pSeccionamento_Id"}).Reads();
    t.Publish("ProcessarCaixaCartao", &TServicoAcertoTEF::ProcessarCaixaCartao, {"pAcertoTEF_Id", "pAgencia"}).Reads();
    t.Publish("FormaDePagamentoPassagemVinculadaTEF", &TServicoAcertoTEF::FormaDePagamentoPassagemVinculadaTEF,
              {"pMSGPA50_Id"}).Reads();
}

// Both connection pointers are dereferenced here, so they must exist before the service is built.
// The clock is passed as a function and asked only when MovimentoKacard needs it; it captures
// this, so the service must not outlive the module object.
TServicoAcertoTEF TSMVendas::AcertoTEF() {
    return TServicoAcertoTEF(ContextoDe(*this), *ContextoDe(*this).ConexaoMysqlGravacao(), *ContextoDe(*this).ConexaoMysqlLeitura(),
                             [this](int32_t Agencia) { return ApoioGravacao().DataHoraSeccionamento(Agencia); });
}

// Keeps at most the first six characters: "1234567890123456" becomes "1234 56** **** ****". The
// mask has a fixed length and so does not show how long the number was.
std::string TServicoAcertoTEF::MascararCartao(const std::string& Numero) {
    const std::string n = platform::Trim(Numero);
    // A missing number stays empty rather than turning into a row of asterisks that would look
    // like a card.
    if (n.empty()) return {};
    // The lengths are tested because substr(4, 2) throws when the text is shorter than four
    // characters. "123" gives "123 ** **** ****".
    return n.substr(0, std::min<size_t>(4, n.size())) + " " + (n.size() > 4 ? n.substr(4, 2) : std::string()) +
           "** **** ****";
}

// Writes the transaction row and returns its id. It opens no transaction and checks no balance:
// the caller locks the targets before and runs the checks after. Callers pass tipoCartao 0 for
// debit and 1 for credit, and semCartao for a wallet payment, which has no card number.
int32_t TServicoAcertoTEF::InserirAcertoTEF(const TAcertoTEFNew& t, int32_t tipoCartao, bool semCartao) {
    const IdsTEF ids = Codigos(ctx_, &leitura_, t);
    platform::Query q(&gravacao_);
    // Date and time come from the database server. One parameter, :Estabelecimento, fills both the
    // establishment code and the establishment column.
    q.SetSQL("INSERT INTO AcertoTEF (RedeTEF_Id, BandeiraTEF_Id, GrupoTEF_Id, SubGrupoTEF_Id, DataRegistro, "
             "HoraRegistro, Comprovante1Via, Comprovante2Via, NSUComprovante, NSU, CodigoEstabelecimento, "
             "Estabelecimento, CodigoAutorizacao, CodigoAutenticacao, NumeroCartao, QtdParcela, Venda_Id, ALP_Id, "
             "Valor, Agencia, CodigoHASH, Descricao, TipoTransacao, TipoCartao) VALUES (:Rede, :Bandeira, :Grupo, "
             ":SubGrupo, CURRENT_DATE, CURRENT_TIME, :Via1, :Via2, :NSUComprovante, :NSU, :Estabelecimento, "
             ":Estabelecimento, :Autorizacao, :Autenticacao, :Cartao, :Parcelas, :Venda, :ALP, :Valor, :Agencia, "
             ":Hash, :Descricao, :TipoTransacao, :TipoCartao)");
    q.ParamByName("Rede").SetAsInteger(ids.Rede);
    q.ParamByName("Bandeira").SetAsInteger(ids.Bandeira);
    q.ParamByName("Grupo").SetAsInteger(ids.Grupo);
    q.ParamByName("SubGrupo").SetAsInteger(ids.SubGrupo);
    q.ParamByName("Via1").SetAsMemo(t.Comprovante1Via);
    q.ParamByName("Via2").SetAsMemo(t.Comprovante2Via);
    q.ParamByName("NSUComprovante").SetAsString(t.NSUComprovante);
    q.ParamByName("NSU").SetAsString(t.NSU);
    q.ParamByName("Estabelecimento").SetAsString(t.CodigoEstabelecimento);
    q.ParamByName("Autorizacao").SetAsString(t.CodigoAutorizacao);
    q.ParamByName("Autenticacao").SetAsString(t.CodigoAutenticacao);
    // NULL says that there was no card, while MascararCartao would store an empty text for a blank
    // number.
    if (semCartao) q.ParamByName("Cartao").SetValue(platform::Variant::Null());
    else q.ParamByName("Cartao").SetAsString(MascararCartao(t.NumeroCartao));
    // Zero instalments means a single payment and is stored as 1.
    q.ParamByName("Parcelas").SetAsInteger(t.QtdParcela ? t.QtdParcela : 1);
    // These two columns are how ConferirSaldoAcerto finds the transaction, so they have to be
    // filled for its amount to count against the sale or ALP.
    IdOuNulo(q, "Venda", t.Venda_Id);
    IdOuNulo(q, "ALP", t.ALP_Id);
    q.ParamByName("Valor").SetAsCurrency(platform::Currency::FromDouble(t.Valor));
    q.ParamByName("Agencia").SetAsString(t.Agencia);
    q.ParamByName("Hash").SetAsString(t.CodigoHASH);
    q.ParamByName("Descricao").SetAsString(t.Descricao);
    // Cancellation wins when both flags are set. The value is stored as positive either way; it is
    // this text that makes ConferirSaldoAcerto subtract a Cancelamento and ignore a Reimpressao.
    q.ParamByName("TipoTransacao")
        .SetAsString(t.eCancelamento ? "Cancelamento" : t.eReimpressao ? "Reimpressao" : "Venda");
    q.ParamByName("TipoCartao").SetAsInteger(tipoCartao);
    q.ExecSQL();
    return int32_t(gravacao_.LastInsertId());
}

// Records a cash settlement as a movement of the agency's card account. It runs on the write
// connection inside the transaction of AcertoTEF_PorEmpresa, so the movement is undone with the
// settlement if a later check fails.
void TServicoAcertoTEF::MovimentoKacard(const TAcerto& a) {
    platform::Connection* c = &gravacao_;
    // The account is found through the agency code, so a blank one stops the whole settlement
    // instead of dropping the movement silently.
    if (platform::Trim(a.Agencia).empty()) throw platform::Exception("Verificação KaCard sem dados da agência.");
    platform::Query conta(c);
    // With several active accounts for the agency, the one with the highest Id is used.
    conta.SetSQL("SELECT Conta.Id, Conta.Seccionamento_Id FROM SeccionamentoCartaoKacard AS Conta "
                 "JOIN Seccionamento ON Seccionamento.Id = Conta.Seccionamento_Id "
                 "WHERE Seccionamento.Codigo = :Agencia AND Conta.Ativo = 1 ORDER BY Conta.Id DESC LIMIT 1");
    conta.ParamByName("Agencia").SetAsString(a.Agencia);
    conta.Open();
    // An agency without an active account simply has no movement to record; the settlement itself
    // goes on.
    if (conta.IsEmpty()) return;
    const int32_t contaId = conta.Fields(0).AsInteger();
    const int32_t agenciaId = conta.Fields(1).AsInteger();
    const bool venda = a.TipoModulo == mdVenda;
    platform::Query existe(c);
    existe.SetSQL(std::string("SELECT 1 FROM VendaTransacaoCartao WHERE Tipo = 'Venda' AND "
                              "SeccionamentoCartaoKacard_Id = :Conta AND Valor = :Valor") +
                  (venda ? " AND Venda_Id = :Venda" : "") + " LIMIT 1");
    existe.ParamByName("Conta").SetAsInteger(contaId);
    existe.ParamByName("Valor").SetAsCurrency(platform::Currency::FromDouble(a.Valor));
    // Bound only when the text above includes the :Venda condition, so the two tests on venda must
    // change together.
    if (venda) existe.ParamByName("Venda").SetAsInteger(a.Venda_Id);
    existe.Open();
    // For a sale, a movement with the same account, value and sale is taken as already recorded,
    // and a second one is not written.
    if (!existe.IsEmpty()) return;
    platform::Query q(c);
    q.SetSQL("INSERT INTO VendaTransacaoCartao (Tipo, SeccionamentoCartaoKacard_Id, Venda_Id, ALP_Id, Valor, "
             "DataHoraRegistro) VALUES ('Venda', :Conta, :Venda, NULL, :Valor, :DataHora)");
    q.ParamByName("Conta").SetAsInteger(contaId);
    // Only a sale is named in the movement; for the other modules the column is NULL.
    IdOuNulo(q, "Venda", venda ? a.Venda_Id : 0);
    q.ParamByName("Valor").SetAsCurrency(platform::Currency::FromDouble(a.Valor));
    // Stamped with the clock of the account's agency, not with the database server's time used for
    // AcertoTEF rows.
    q.ParamByName("DataHora").SetAsDateTime(dataHoraAgencia_(agenciaId));
    q.ExecSQL();
}

// Records a card or wallet transaction without creating a plan. Until a plan is tied to it,
// ConferirSaldoAcerto counts it as an unplanned transaction of the sale or ALP it names.
void TServicoAcertoTEF::GravarAcertoTEFAposConfirmarTransacaoNew(TAcertoTEFNew& TEF) {
    platform::Connection* c = &gravacao_;
    // Alone it is the transaction, run again after a lost lock; inside the caller's a savepoint.
    ExigirValorTransacao(TEF.Valor);
    // Committed rows are read at every statement, so the settlements counted under the
    // row's lock include those of a terminal that held it before.
    vendastransacao::EmTransacaoLeituraConfirmada(*c, "GravarAcertoTEFAposConfirmarTransacaoNew", [&](platform::Connection&) {
        // The settlement lands in the principal's agency's books, for a sale or ALP of its own.
        VerificarPrincipalSeccionamentoCodigo(TEF.Agencia);
        // Locks come before the insertion, so the balance checked at the end already includes what
        // another terminal committed while this one waited.
        TravarAlvosDaTransacao(*c, TEF);
        const bool carteira = Carteira(TEF.Descricao);
        // A wallet payment is stored with card type 0, like debit, and without a card number; only
        // a credit card gets type 1.
        const int32_t id = InserirAcertoTEF(TEF, carteira || TEF.eDebito ? 0 : 1, carteira);
        if (carteira) {
            platform::Query q(c);
            // Wallet payments get a companion row that repeats the authorisation and receipt
            // numbers under the transaction's id, so it can only be written once that id is known.
            q.SetSQL("INSERT INTO AcertoTEFPIX (AcertoTEF_Id, CodigoAutorizacao, NSUComprovante) "
                     "VALUES (:Id, :Autorizacao, :NSUComprovante)");
            q.ParamByName("Id").SetAsInteger(id);
            q.ParamByName("Autorizacao").SetAsString(TEF.CodigoAutorizacao);
            q.ParamByName("NSUComprovante").SetAsString(TEF.NSUComprovante);
            q.ExecSQL();
        }
        // A refusal thrown here leaves the transaction body, so the AcertoTEF row and its
        // companion are undone together.
        ConferirAlvosDaTransacao(*c, TEF);
    });
}

// Creates the plan that pays iVenda_Id and ties it to the card transaction, reusing the row when
// it was recorded before. If a transaction of 100 is already there unplanned for that sale, the
// new plan of 100 replaces it in the balance: the settled total stays 100 and does not become 200.
bool TServicoAcertoTEF::GravarAcertoTEFAposConfirmarTransacao(TAcertoTEFNew& TEF, int32_t iVenda_Id,
                                                              const std::string& sEmpresa) {
    platform::Connection* c = &gravacao_;
    // The value and the agency are checked before the try block, so these refusals leave as they
    // are and are not logged by the handler below.
    ExigirValorTransacao(TEF.Valor);
    VerificarPrincipalSeccionamentoCodigo(TEF.Agencia);
    try {
        vendastransacao::EmTransacaoLeituraConfirmada(*c, "GravarAcertoTEFAposConfirmarTransacao", [&](platform::Connection&) {
            // The plan pays iVenda_Id; the transaction row names the sale and ALP of TEF.
            TravarAlvoAcerto(*c, AlvoAcerto::Venda, iVenda_Id);
            // When TEF names the same sale, the row is already locked by this transaction and the
            // second lock is granted at once.
            TravarAlvosDaTransacao(*c, TEF);
            platform::Query busca(c);
            // The <=> operator treats two NULLs as equal. It is needed because IdOuNulo binds NULL
            // for a transaction that names no sale, and a plain = would then never match, so every
            // repeat would insert another row.
            busca.SetSQL("SELECT Id FROM AcertoTEF WHERE Venda_Id <=> :Venda AND Valor = :Valor AND Agencia = :Agencia "
                         "AND NSUComprovante = :NSUComprovante ORDER BY Id LIMIT 1");
            IdOuNulo(busca, "Venda", TEF.Venda_Id);
            busca.ParamByName("Valor").SetAsCurrency(platform::Currency::FromDouble(TEF.Valor));
            busca.ParamByName("Agencia").SetAsString(TEF.Agencia);
            busca.ParamByName("NSUComprovante").SetAsString(TEF.NSUComprovante);
            busca.Open();
            // A repeated report reuses the oldest matching row as it stands; its receipts and
            // codes are not updated.
            const int32_t acerto = busca.IsEmpty() ? InserirAcertoTEF(TEF, TEF.eDebito ? 0 : 1, false)
                                                   : busca.Fields(0).AsInteger();

            // Debit transactions are plan 15 and credit 14, as the refunds read them.
            platform::Query plano(c);
            // The same parameter fills Valor and ValorPago, so the plan is recorded as paid in
            // full.
            plano.SetSQL("INSERT INTO PlanoAcerto (PlanoPagto_Id, Valor, ValorPago, PessoaEmpresa_Id) "
                         "VALUES (:Plano, :Valor, :Valor, :Empresa)");
            plano.ParamByName("Plano").SetAsInteger(TEF.eDebito ? 15 : 14);
            plano.ParamByName("Valor").SetAsCurrency(platform::Currency::FromDouble(TEF.Valor));
            // No company code leaves the plan without a company.
            if (sEmpresa.empty()) {
                plano.ParamByName("Empresa").SetValue(platform::Variant::Null());
            } else {
                platform::Query e(&leitura_);
                e.SetSQL("SELECT Id FROM PessoaEmpresa WHERE Codigo = :Codigo");
                e.ParamByName("Codigo").SetAsString(sEmpresa);
                e.Open();
                plano.ParamByName("Empresa").SetAsInteger(e.IsEmpty() ? 0 : e.Fields(0).AsInteger());
            }
            const int32_t planoId = InserirId(plano, c);
            vendaslog::Debug(ctx_, "PlanoAcerto - " + std::to_string(planoId) + " valor: " + platform::FloatToStr(TEF.Valor));
            // This link must exist before the balance is checked: it is what tells
            // ConferirSaldoAcerto that the transaction is paid by a plan, so that its amount is
            // not counted a second time.
            Ligar(c, "PlanoAcertoTEF", "PlanoAcerto_Id", planoId, "AcertoTEF_Id", acerto);
            vendaslog::Debug(ctx_, "Gravação PlanoAcertoTEF");
            Ligar(c, "VendaPlanoAcerto", "Venda_Id", iVenda_Id, "PlanoAcerto_Id", planoId);
            vendaslog::Debug(ctx_, "Venda -  VendaPlanoAcerto Venda nº " + std::to_string(iVenda_Id));
            // The sale paid by the plan is judged even when TEF names no sale or a different one;
            // the targets named by TEF are judged next.
            ConferirSaldoAcerto(*c, AlvoAcerto::Venda, iVenda_Id);
            ConferirAlvosDaTransacao(*c, TEF);
        });
        return true;
    } catch (const std::exception& e) {
        vendaslog::Debug(ctx_, std::string("Erro AcertoTEF: ") + e.what());
        // A lock conflict is passed on as the original exception, so a caller that tests for it
        // can still recognise it. Any other error is turned into a platform exception that keeps
        // only the message.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception(e.what());
    }
}

// Records a list of settlements as a whole: each element locks its target, writes its plan and
// payment rows, links them and has its balance checked, and a failure in one undoes them all.
// Resultado is 0 until the transaction has ended well and 1000 afterwards.
bool TServicoAcertoTEF::AcertoTEF_PorEmpresa(const std::string& pEmpresa, const boost::json::value& pAcerto,
                                             int32_t& Resultado) {
    Resultado = 0;
    platform::Connection* c = &gravacao_;
    try {
        // Tested inside the try block so that this refusal gets the same message prefix as the
        // others.
        if (!pAcerto.is_array()) throw platform::Exception("a lista de acertos não é uma lista.");
        vendastransacao::EmTransacaoLeituraConfirmada(*c, "AcertoTEF_PorEmpresa", [&](platform::Connection&) {
            // Declared inside the transaction body, so a run repeated after a lost lock starts
            // counting again from the first element.
            int32_t planoId = 0;
            int n = 0;
            for (const json::value& elemento : pAcerto.get_array()) {
                ++n;
                // Messages give the position in the list counted from 1, since the increment comes
                // first.
                if (elemento.is_null()) throw platform::Exception("o acerto " + std::to_string(n) + " está vazio.");
                const json::object* o = elemento.if_object();
                // The element must be an object whose "type" member is exactly the text
                // "uTipo.TAcerto". This is settled before the transfer object is filled, so a
                // different structure is refused rather than read as a settlement with default
                // values.
                const json::value* tipo = o ? o->if_contains("type") : nullptr;
                if (!tipo || !tipo->is_string() || tipo->get_string() != "uTipo.TAcerto")
                    throw platform::Exception("o acerto " + std::to_string(n) + " não é um TAcerto.");
                TAcerto a;
                platform::rpc::TransferFromJson(elemento, a);
                // A settlement names the agency whose card account and books it reaches, and
                // the sale, ALP or parcel it pays: all are the principal's.
                if (!platform::Trim(a.Agencia).empty()) VerificarPrincipalSeccionamentoCodigo(a.Agencia);
                AlvoAcerto alvo;
                int32_t alvoId;
                // The module decides which of the three ids is read; the others are ignored. A
                // phone sale is settled as an ALP, through ALP_Id.
                if (a.TipoModulo == mdVenda) alvo = AlvoAcerto::Venda, alvoId = a.Venda_Id;
                else if (a.TipoModulo == mdAlp || a.TipoModulo == mdTelevenda) alvo = AlvoAcerto::Alp, alvoId = a.ALP_Id;
                else if (a.TipoModulo == mdEncomenda) alvo = AlvoAcerto::Encomenda, alvoId = a.Encomenda_Id;
                else
                    throw platform::Exception("o acerto " + std::to_string(n) +
                                              " não paga uma venda, uma ALP nem uma encomenda.");

                const platform::Currency valor = platform::Currency::FromDouble(a.Valor);
                // Zero has its own message, apart from the negative case. Both are tested after
                // conversion to Currency, so an amount that converts to zero is caught here.
                if (valor == platform::Currency()) {
                    vendaslog::Debug(ctx_, "PlanoAcerto - " + std::to_string(planoId) + " Valor zerado!");
                    throw platform::Exception("Acerto TEF sem valor");
                }
                // A ValorPago of zero is allowed, because it means that no separate paid amount
                // was given.
                if (valor < platform::Currency() || a.ValorPago < 0)
                    throw platform::Exception("o acerto " + std::to_string(n) + " tem valor negativo.");
                // Locked for each element, before its plan is written. When several elements pay
                // the same row, the later calls find the lock already held by this transaction.
                TravarAlvoAcerto(*c, alvo, alvoId);
                platform::Query plano(c);
                // The company is looked up inside the insertion; a code that matches no company
                // gives NULL, and the plan is still written.
                plano.SetSQL("INSERT INTO PlanoAcerto (PlanoPagto_Id, Valor, ValorPago, PessoaEmpresa_Id) VALUES "
                             "(:Plano, :Valor, :Pago, (SELECT Id FROM PessoaEmpresa WHERE Codigo = :Empresa))");
                plano.ParamByName("Plano").SetAsInteger(a.PlanoPagto_Id);
                plano.ParamByName("Valor").SetAsCurrency(platform::Currency::FromDouble(a.Valor));
                // With Valor 50 and ValorPago 0 the plan stores 50 as paid; with ValorPago 60 it
                // stores 60. The balance check adds up Valor in both cases.
                plano.ParamByName("Pago").SetAsCurrency(platform::Currency::FromDouble(a.ValorPago != 0 ? a.ValorPago : a.Valor));
                plano.ParamByName("Empresa").SetAsString(pEmpresa);
                planoId = InserirId(plano, c);
                vendaslog::Debug(ctx_, "PlanoAcerto - " + std::to_string(planoId) + " valor: " + platform::FloatToStr(a.Valor));

                // At most one of the two is set, according to TipoAcerto. Zero means there is no
                // such slip, and the linking steps further down test for it.
                int32_t pos = 0, cheque = 0;
                if (a.TipoAcerto == acPOS) {
                    platform::Query q(c);
                    q.SetSQL("INSERT INTO CartaoPOS (DataHoraRegistro, Valor, NumeroAutorizacao) "
                             "VALUES (CURRENT_TIMESTAMP, :Valor, :Numero)");
                    q.ParamByName("Valor").SetAsCurrency(platform::Currency::FromDouble(a.Valor));
                    q.ParamByName("Numero").SetAsString(a.NumeroAutorizacaoPOS);
                    pos = InserirId(q, c);
                } else if (a.TipoAcerto == acCheque) {
                    platform::Query q(c);
                    q.SetSQL("INSERT INTO Cheque (DataHoraRegistro, Valor, NumeroCheque) "
                             "VALUES (CURRENT_TIMESTAMP, :Valor, :Numero)");
                    q.ParamByName("Valor").SetAsCurrency(platform::Currency::FromDouble(a.Valor));
                    q.ParamByName("Numero").SetAsString(a.NumeroCheque);
                    cheque = InserirId(q, c);
                }

                if (a.TipoAcerto == acCartao || a.TipoAcerto == acPIX) {
                    vendaslog::Debug(ctx_, "Cartão de crédito/Débito/PIX");
                    vendaslog::Debug(ctx_, "NSU: " + a.TEF.NSU);
                    // The same transaction reported again today for the sale or ALP this
                    // element pays (a parcel's transactions name no parcel).
                    int32_t acerto = 0;
                    // A parcel has no column of its own in AcertoTEF, so there is nothing to
                    // search by and its transaction is always inserted.
                    if (const char* tef = DefinicaoDoAlvo(alvo).tef) {
                        platform::Query busca(c);
                        busca.SetSQL(std::string("SELECT Id FROM AcertoTEF WHERE DataRegistro = :Hoje AND NSU = :NSU "
                                                 "AND ") + tef + " = :Alvo ORDER BY Id LIMIT 1");
                        // The search is limited to today's rows, so the same NSU on an earlier day
                        // does not match.
                        busca.ParamByName("Hoje").SetAsDate(platform::Now());
                        busca.ParamByName("NSU").SetAsString(a.TEF.NSU);
                        busca.ParamByName("Alvo").SetAsInteger(alvoId);
                        busca.Open();
                        if (!busca.IsEmpty()) acerto = busca.Fields(0).AsInteger();
                    }
                    // A row found above is reused unchanged; only the link to the new plan is
                    // added.
                    if (!acerto) {
                        const IdsTEF ids = Codigos(ctx_, c, a.TEF);
                        platform::Query q(c);
                        // The row is written without a value, sale or ALP. The amount reaches the
                        // balance through the plan linked below, which is why that link is
                        // required for each card or PIX settlement.
                        q.SetSQL("INSERT INTO AcertoTEF (RedeTEF_Id, BandeiraTEF_Id, GrupoTEF_Id, SubGrupoTEF_Id, "
                                 "DataRegistro, HoraRegistro, Comprovante1Via, Comprovante2Via, NSUComprovante, NSU, "
                                 "CodigoEstabelecimento, CodigoAutorizacao, CodigoAutenticacao, NumeroCartao, QtdParcela) "
                                 "VALUES (:Rede, :Bandeira, :Grupo, :SubGrupo, CURRENT_DATE, CURRENT_TIME, :Via1, :Via2, "
                                 ":NSUComprovante, :NSU, :Estabelecimento, :Autorizacao, :Autenticacao, :Cartao, :Parcelas)");
                        q.ParamByName("Rede").SetAsInteger(ids.Rede);
                        q.ParamByName("Bandeira").SetAsInteger(ids.Bandeira);
                        q.ParamByName("Grupo").SetAsInteger(ids.Grupo);
                        q.ParamByName("SubGrupo").SetAsInteger(ids.SubGrupo);
                        q.ParamByName("Via1").SetAsMemo(a.TEF.Comprovante1Via);
                        q.ParamByName("Via2").SetAsMemo(a.TEF.Comprovante2Via);
                        q.ParamByName("NSUComprovante").SetAsString(a.TEF.NSUComprovante);
                        q.ParamByName("NSU").SetAsString(a.TEF.NSU);
                        q.ParamByName("Estabelecimento").SetAsString(a.TEF.CodigoEstabelecimento);
                        q.ParamByName("Autorizacao").SetAsString(a.TEF.CodigoAutorizacao);
                        q.ParamByName("Autenticacao").SetAsString(a.TEF.CodigoAutenticacao);
                        q.ParamByName("Cartao").SetAsString(MascararCartao(a.TEF.NumeroCartao));
                        q.ParamByName("Parcelas").SetAsInteger(a.TEF.QtdParcela ? a.TEF.QtdParcela : 1);
                        // Caught only to log the failure; rethrowing sends it on to undo the whole
                        // list.
                        try {
                            acerto = InserirId(q, c);
                        } catch (const std::exception& e) {
                            vendaslog::Debug(ctx_, std::string("Erro AcertoTEF: ") + e.what());
                            throw;
                        }
                    }
                    vendaslog::Debug(ctx_, "TEF AcertoTEF Cartão - " + std::to_string(acerto) + " Modalidade: " + a.TEF.Modalidade);
                    // Links the plan to the transaction whether it was found or inserted, so a
                    // repeated report still ends with its plan tied to a card row.
                    Ligar(c, "PlanoAcertoTEF", "PlanoAcerto_Id", planoId, "AcertoTEF_Id", acerto);
                    vendaslog::Debug(ctx_, "Gravação PlanoAcertoTEF");
                }

                // Cash moves the card account for a sale, a phone sale or a parcel, but not for an
                // ALP.
                if (a.TipoAcerto == acDinheiro && a.TipoModulo != mdAlp) MovimentoKacard(a);

                // The plan is tied to its target here, and only from then on does
                // ConferirSaldoAcerto find it, so this has to stay before the check that ends the
                // loop body.
                if (a.TipoModulo == mdVenda) {
                    if (LigarUmaVez(c, "VendaPlanoAcerto", "Venda_Id", a.Venda_Id, planoId))
                        vendaslog::Debug(ctx_, "Venda -  VendaPlanoAcerto Venda nº " + std::to_string(a.Venda_Id));
                    if (cheque) LigarPagamento(c, "VendaCheque", "Cheque_Id", cheque, planoId, "Venda_Id", a.Venda_Id);
                    if (pos) LigarPagamento(c, "VendaCartaoPOS", "CartaoPOS_Id", pos, planoId, "Venda_Id", a.Venda_Id);
                } else if (a.TipoModulo == mdAlp || a.TipoModulo == mdTelevenda) {
                    if (LigarUmaVez(c, "ALPPlanoAcerto", "ALP_Id", a.ALP_Id, planoId))
                        vendaslog::Debug(ctx_, "Alp - AlpPlanoAcerto - " + std::to_string(a.ALP_Id));
                    if (cheque) LigarPagamento(c, "ALPCheque", "Cheque_Id", cheque, planoId, "ALP_Id", a.ALP_Id);
                    if (pos) LigarPagamento(c, "ALPCartaoPOS", "CartaoPOS_Id", pos, planoId, "ALP_Id", a.ALP_Id);
                } else if (a.TipoModulo == mdEncomenda) {
                    // The plan was created for this element, so the pair cannot exist yet and is
                    // inserted directly.
                    Ligar(c, "EncomendaPlanoAcerto", "Encomenda_Id", a.Encomenda_Id, "PlanoAcerto_Id", planoId);
                }
                // Checked per element, so amounts for the same row add up: on a sale worth 100,
                // elements of 60 and 50 pass the first check and fail the second at 110, and the
                // 60 is undone too.
                ConferirSaldoAcerto(*c, alvo, alvoId);
            }
        });
        // Set only after the transaction call has returned, so a failure leaves the caller with 0.
        Resultado = 1000;
        return true;
    } catch (const std::exception& e) {
        // Nothing is returned after this call, so it has to leave by an exception.
        vendastransacao::RelancarComContexto(e, "Erro ao finalizar acerto: ");
    }
}

bool TServicoAcertoTEF::AcertoTEF(const boost::json::value&, int32_t&) { return false; }

// Lists the items of the sale's payments that were confirmed and never cancelled. Situations are
// separate rows, so a payment confirmed first and cancelled later has both and is excluded by the
// second condition. Pag.Valor belongs to the payment, so a payment with two items shows the same
// value twice.
platform::Variant TServicoAcertoTEF::TransacaoTEFNSU(int32_t pVenda_Id) {
    platform::Query q(&gravacao_);
    // The column aliases are what the client reads. The receipt number fills both NSU and
    // NSUComprovante, and Agencia is returned as an empty text.
    q.SetSQL("SELECT Empresa.Codigo AS Empresa_Codigo, Item.CartaoNumero AS NumeroCartao, Item.Operadora AS Descricao, "
             "Item.ComprovanteNSU AS NSU, Item.ComprovanteNSU AS NSUComprovante, Item.DataHoraRegistro AS DataRegistro, "
             "Pag.Valor, '' AS Agencia, Item.Operacao AS TipoCartao "
             "FROM VendaPagamento AS Pag JOIN VendaPagamentoItem AS Item ON Item.VendaPagamento_Id = Pag.Id "
             "LEFT JOIN PessoaEmpresa AS Empresa ON Empresa.Id = Pag.PessoaEmpresa_Id "
             "WHERE Pag.Venda_Id = :Venda "
             "AND EXISTS (SELECT 1 FROM VendaPagamentoSituacao AS S WHERE S.VendaPagamento_Id = Pag.Id "
             "AND S.Situacao = 'Confirmado') "
             "AND NOT EXISTS (SELECT 1 FROM VendaPagamentoSituacao AS S WHERE S.VendaPagamento_Id = Pag.Id "
             "AND S.Situacao = 'Cancelado') ORDER BY Pag.Id, Item.Id");
    q.ParamByName("Venda").SetAsInteger(pVenda_Id);
    return ctx_.ResultOleVariantMasterQuery(q);
}

// Returns the receipts of the credit and debit card payments of a sale. The situation is not
// tested, so the receipt of a cancelled payment is returned as well.
platform::Variant TServicoAcertoTEF::CarregarComprovanteTEF(int32_t pVenda_Id) {
    platform::Query q(&gravacao_);
    // Missing texts become empty, and the casts bound the result: each receipt copy is limited to
    // 800 characters and the authorisation code to 20.
    q.SetSQL("SELECT CAST(COALESCE(Item.AutorizacaoCodigo, '') AS CHAR(20)) AS AutorizacaoCodigo, "
             "CAST(COALESCE(Item.Comprovante1Via, '') AS CHAR(800)) AS Comprovante1via, "
             "CAST(COALESCE(Item.Comprovante2Via, '') AS CHAR(800)) AS Comprovante2via "
             "FROM VendaPagamento AS Pag JOIN VendaPagamentoItem AS Item ON Item.VendaPagamento_Id = Pag.Id "
             "WHERE Pag.Venda_Id = :Venda AND Pag.Tipo IN ('Cartão de crédito', 'Cartão de débito') "
             "ORDER BY Pag.Id, Item.Id");
    q.ParamByName("Venda").SetAsInteger(pVenda_Id);
    return ctx_.ResultOleVariantMasterQuery(q);
}

// Lists the agency's card transactions whose DataCaixa and Codigo are both still empty. AcertoTEF
// stores the agency's code, not its id, so the id received is matched through Seccionamento.
platform::Variant TServicoAcertoTEF::CarregarCaixaCartao(int32_t pSeccionamento_Id) {
    platform::Query q(&gravacao_);
    // Brand and group are left joins, so a transaction without a matching description is still
    // listed.
    q.SetSQL("SELECT Tef.Id AS AcertoTEF, Tef.DataRegistro AS DataOperacao, Bandeira.Descricao AS Bandeira, "
             "Grupo.Descricao AS Grupo, Tef.Valor FROM AcertoTEF AS Tef "
             "JOIN Seccionamento ON Seccionamento.Codigo = Tef.Agencia AND Seccionamento.Id = :Agencia "
             "LEFT JOIN BandeiraTEF AS Bandeira ON Bandeira.Id = Tef.BandeiraTEF_Id "
             "LEFT JOIN GrupoTEF AS Grupo ON Grupo.Id = Tef.GrupoTEF_Id "
             "WHERE Tef.DataCaixa IS NULL AND Tef.Codigo IS NULL ORDER BY Tef.DataRegistro, Tef.Id");
    q.ParamByName("Agencia").SetAsInteger(pSeccionamento_Id);
    return ctx_.ResultOleVariantMasterQuery(q);
}

void TServicoAcertoTEF::ProcessarCaixaCartao(int32_t, const std::string&) {}

// Answers whether the ticket was paid by credit. It climbs to the principal ticket, finds the sale
// of that ticket and reads the sale's first plan; the payment items are consulted only when the
// sale has no plan.
bool TServicoAcertoTEF::FormaDePagamentoPassagemVinculadaTEF(int32_t pMSGPA50_Id) {
    platform::Connection* c = &gravacao_;
    int32_t passagem = pMSGPA50_Id;
    // Follows links of type 3 from a linked ticket to its principal: with 30 linked to 20 and 20
    // linked to 10, it ends at 10. The limit of ten steps makes the loop end even if the links
    // form a circle.
    for (int passo = 0; passo < 10; ++passo) {
        platform::Query q(c);
        q.SetSQL("SELECT Passagem_Id_Principal FROM PassagemVinculo WHERE Passagem_Id_Vinculada = :Id AND Tipo = 3 "
                 "ORDER BY Id LIMIT 1");
        q.ParamByName("Id").SetAsInteger(passagem);
        q.Open();
        // No further principal means that the current ticket is the one to use, which may be the
        // ticket received.
        if (q.IsEmpty() || q.Fields(0).IsNull()) break;
        passagem = q.Fields(0).AsInteger();
    }
    platform::Query venda(c);
    // The sale is found from the ticket's key, not from its id; Codigo takes the place of Empresa
    // when it is filled.
    venda.SetSQL("SELECT Func_BilheteVenda_Id(COALESCE(Codigo, Empresa), TRIM(Modelo), TRIM(Serie), Bilhete) "
                 "FROM DaRod.MSGPA50 WHERE Id = :Id");
    venda.ParamByName("Id").SetAsInteger(passagem);
    venda.Open();
    // An unknown ticket, or one for which no sale is found, is answered as not credit.
    if (venda.IsEmpty() || venda.Fields(0).IsNull()) return false;
    const int32_t vendaId = venda.Fields(0).AsInteger();

    platform::Query plano(c);
    plano.SetSQL("SELECT Plano.PlanoPagto_Id FROM VendaPlanoAcerto AS VP JOIN PlanoAcerto AS Plano "
                 "ON Plano.Id = VP.PlanoAcerto_Id WHERE VP.Venda_Id = :Venda ORDER BY VP.Id LIMIT 1");
    plano.ParamByName("Venda").SetAsInteger(vendaId);
    plano.Open();
    // The first linked plan decides alone. 14 is the credit plan that
    // GravarAcertoTEFAposConfirmarTransacao writes; any other plan, such as 15 for debit, answers
    // false without looking at the payment items.
    if (!plano.IsEmpty()) return plano.Fields(0).AsInteger() == 14;
    // For a sale with no plan, a single payment item whose operation is credit is enough to answer
    // true.
    platform::Query item(c);
    item.SetSQL("SELECT 1 FROM VendaPagamento AS Pag JOIN VendaPagamentoItem AS Item ON Item.VendaPagamento_Id = Pag.Id "
                "WHERE Pag.Venda_Id = :Venda AND Item.Operacao = 'Crédito' LIMIT 1");
    item.ParamByName("Venda").SetAsInteger(vendaId);
    item.Open();
    return !item.IsEmpty();
}
