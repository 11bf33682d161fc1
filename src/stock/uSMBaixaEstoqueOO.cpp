// uSMBaixaEstoqueOO: loading, saving, checking, confirming and reversing write-offs.
#include "stock/uSMBaixaEstoqueOO.h"

#include <algorithm>
#include <functional>
#include <tuple>
#include <vector>

#include "base/KaDialogs.h"
#include "base/KaUtils.h"
#include "host/uContextoChamada.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "orm/uKaORM.DaoGenerico.h"
#include "orm/uKaORM.RegistrarClasse.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/rpc/Module.h"
#include "stock/uEstoqueComum.h"
#include "host/uDadosReferencia.h"

using orm::TGenericDao;
using platform::Variant;

namespace {

// Raised by VerificarIntervalo when an interval in order does not begin and end on package
// boundaries; an interval whose end comes before its start gets the stock module's own message
// instead.
constexpr const char* kMsgEmbalagem = "O intervalo informado não corresponde a embalagem ou bloco completo.";

// A kind of write-off: the client's name, the header's Motivo and the form's flag.
struct TMotivo {
    // Compared through SameText in MotivoDoTipo, so this is the word callers pass as pTipo. It
    // never goes into the header.
    const char* Tipo;
    // Written to the header by GravarConfirmacao and matched exactly by MotivoGravado when
    // reversing. Changing a text here would leave write-offs already stored with the old one
    // without a matching kind, and their reversal would be refused.
    const char* Motivo;
    // Also the name of a column of ProdutoIndividual: MarcarFlag joins it into the UPDATE text,
    // since a column name cannot be a bound parameter. It must stay a fixed name from this table.
    const char* Flag;
};
// The order of the rows is part of the logic. Indisponiveis picks its condition by the addresses
// of rows 0, 1 and 2 and gives the rest the condition of row 3, while kCancelamento and kExtravio
// below point at rows 0 and 2. A row moved or added needs those places changed with it.
constexpr TMotivo kMotivos[] = {{"mtCancelamento", "Cancelamento", "Cancelado"},
                                {"mtConsumo", "Consumo", "Utilizado"},
                                {"mtExtravio", "Extravio", "Extraviado"},
                                {"mtDestruicao", "Destruição", "Destruido"}};
// A reference into the table, not a copy: the code tells kinds apart by comparing addresses, as in
// &m == &kCancelamento, and a copy would never compare equal.
const TMotivo& kCancelamento = kMotivos[0];
const TMotivo& kExtravio = kMotivos[2];

// Returns the table's own row, so that the caller can compare its address with kCancelamento or
// kExtravio. The result must be kept as a reference for that to work.
const TMotivo& MotivoDoTipo(const std::string& tipo) {
    for (const TMotivo& m : kMotivos)
        if (platform::SameText(tipo, m.Tipo)) return m;
    // An unknown kind is an exception, even for BaseConfirmarBaixaEstoque, which otherwise answers
    // false to most failures: it looks the kind up before entering its try block.
    throw platform::Exception("Tipo de baixa desconhecido: " + tipo + ".");
}

// The way back from the stored Motivo to its kind, by exact text. Null means that the text matches
// no row, an empty one included; EstornarBaixa compares the pointer with the kind asked for, so
// null ends in its refusal.
const TMotivo* MotivoGravado(const std::string& motivo) {
    for (const TMotivo& m : kMotivos)
        if (motivo == m.Motivo) return &m;
    return nullptr;
}

// A check that failed inside a confirmation: the transaction is rolled back and the
// confirmation answers false.
struct TVerificacaoFalhou {};

// An item with its product's form data.
struct TItemBaixa {
    int32_t Id = 0;
    int32_t Produto_Id = 0;
    // Both ends belong to the interval: 101 to 150 is 50 forms.
    int32_t NumeroInicial = 0;
    int32_t NumeroFinal = 0;
    // The codes as the product tables hold them. The ticket tables keep model and series padded
    // with blanks on the left, so code that compares these with a ticket record pads them first.
    std::string ProdutoImpresso_Tipo, Empresa_Codigo, Modelo_Codigo, Serie_Codigo;
    // Decides which items reach the ticket records in the loops of IncluirPassagensCanceladas and
    // AtualizarSituacaoPassagens. JuncaoPassagens makes the same choice in SQL with
    // ProdutoImpresso.Tipo = 'Passagem'; the two have to agree.
    bool Passagem() const { return platform::SameText(ProdutoImpresso_Tipo, "Passagem"); }
};

// With `travar` the read locks the items (see TravarItens).
std::vector<TItemBaixa> ItensBaixa(platform::Connection& c, int32_t id, bool travar = false) {
    platform::Query q(&c);
    // The locking clause has to close the statement, after ORDER BY. A shared lock lets other
    // transactions read the items but keeps them from changing or deleting them until this
    // transaction ends.
    q.SetSQL(std::string("SELECT BaixaEstoqueItem.Id, BaixaEstoqueItem.Produto_Id, BaixaEstoqueItem.NumeroInicial, "
                         "BaixaEstoqueItem.NumeroFinal, ProdutoImpresso.Tipo, PessoaEmpresa.Codigo, "
                         "ModeloImpresso.Codigo, SerieImpresso.Codigo FROM BaixaEstoqueItem JOIN Produto ON Produto.Id "
                         "= BaixaEstoqueItem.Produto_Id") +
             estoque::kJuncaoImpresso + "WHERE BaixaEstoqueItem.BaixaEstoque_Id = :Id ORDER BY BaixaEstoqueItem.Id" +
             (travar ? " LOCK IN SHARE MODE" : ""));
    q.ParamByName("Id").SetAsInteger(id);
    std::vector<TItemBaixa> r;
    // The row is built by position: the order of the selected columns must match the order of
    // TItemBaixa's fields. Four of the columns are texts in a row, so a swap there would compile
    // and silently mix company, model and series.
    for (q.Open(); !q.Eof(); q.Next())
        r.push_back({q.Fields(0).AsInteger(), q.Fields(1).AsInteger(), q.Fields(2).AsInteger(),
                     q.Fields(3).AsInteger(), q.Fields(4).AsString(), q.Fields(5).AsString(), q.Fields(6).AsString(),
                     q.Fields(7).AsString()});
    return r;
}

// The size of the product's package when it may not be split. 0 covers both a product without a
// package and one whose package is divisible, and VerificarIntervalo reads it as no restriction.
int32_t QuantidadeEmbalagem(platform::Connection* c, int32_t produto) {
    platform::Query q(c);
    q.SetSQL("SELECT Embalagem.Quantidade FROM Produto JOIN Embalagem ON Embalagem.Id = Produto.Embalagem_Id WHERE "
             "Produto.Id = :Id AND (NOT Embalagem.Divisivel)");
    q.ParamByName("Id").SetAsInteger(produto);
    q.Open();
    return q.Eof() ? 0 : q.Fields(0).AsInteger();
}

// The interval's own tests: a valid interval of whole packages.
void VerificarIntervalo(platform::Connection* c, int32_t inicial, int32_t final_, int32_t produto) {
    // Tested first, because the package test below looks at the two ends separately and would
    // accept ends in the wrong order, such as 101 to 50 with packages of 50.
    if (final_ < inicial) RaiseFieldError(nullptr, estoque::kMsgIntervaloInvalido);
    const int32_t qtd = QuantidadeEmbalagem(c, produto);
    // With packages of 50, 51 to 150 passes: 51 % 50 is 1 and 150 % 50 is 0, two whole packages.
    // 60 to 100 fails on its start. The start is compared with 1 % qtd instead of 1 so that
    // packages of one form work: there every remainder is 0, and so is 1 % 1.
    if (qtd > 0 && !(inicial % qtd == 1 % qtd && final_ % qtd == 0)) RaiseError(kMsgEmbalagem);
}

// Another item of the write-off and product: 0 none, 1 the same interval, 2 overlapping.
int Sobreposicao(platform::Connection* c, int32_t baixa, int32_t item, int32_t produto, int32_t inicial,
                 int32_t final_) {
    // Two intervals overlap when each starts no later than the other ends: 1 to 50 and 40 to 60
    // do, since 1 <= 60 and 50 >= 40. An equal interval gives 1 and a merely overlapping one 2;
    // MAX lets the 2 win when the write-off has both.
    platform::Query q(c);
    q.SetSQL("SELECT MAX(IF(NumeroInicial = :Inicial AND NumeroFinal = :Final, 1, 2)) FROM BaixaEstoqueItem WHERE "
             "BaixaEstoque_Id = :Baixa AND Produto_Id = :Produto AND Id <> :Item AND NumeroInicial <= :Final AND "
             "NumeroFinal >= :Inicial");
    q.ParamByName("Inicial").SetAsInteger(inicial);
    q.ParamByName("Final").SetAsInteger(final_);
    q.ParamByName("Baixa").SetAsInteger(baixa);
    q.ParamByName("Produto").SetAsInteger(produto);
    q.ParamByName("Item").SetAsInteger(item);
    q.Open();
    // An aggregate without GROUP BY returns one row even when nothing matches, and its value is
    // then null. That is why the test is on null and not on Eof.
    return q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInteger();
}

// Used when confirming: any other item overlapping (equal included) is a duplicate.
void ValidarItemBaixa(platform::Connection& c, const TItemBaixa& i, int32_t baixa) {
    // Both checks report by raising an error, which leaves the transaction of the calling
    // confirmation to be rolled back.
    VerificarIntervalo(&c, i.NumeroInicial, i.NumeroFinal, i.Produto_Id);
    // The item's own Id keeps it from being found as its own duplicate. Here even an equal
    // interval is refused, unlike in Execute: two stored rows would claim the same forms twice.
    if (Sobreposicao(&c, baixa, i.Id, i.Produto_Id, i.NumeroInicial, i.NumeroFinal) != 0)
        RaiseFieldError(nullptr, estoque::kMsgDuplicado);
}

// How many forms of the interval at the agency may not be written off for the kind.
int32_t Indisponiveis(platform::Connection* c, int32_t produto, int32_t inicial, int32_t final_, int32_t secc,
                      const TMotivo& m) {
    // The condition describes the forms that may be written off, not the ones that may not.
    // Cancelamento takes products that are not Consumivel and Consumo those that are. Extravio is
    // the one kind that accepts a form in transit. Each condition excludes forms already carrying
    // the kind's own flag, so the count must come before MarcarFlag.
    std::string condicao;
    if (&m == &kMotivos[0])
        condicao = "NOT P.Consumivel AND NOT I.Cancelado AND NOT I.EmTransito AND NOT I.Extraviado AND NOT I.Destruido";
    else if (&m == &kMotivos[1])
        condicao = "P.Consumivel AND NOT I.Extraviado AND NOT I.Utilizado AND NOT I.EmTransito AND NOT I.Destruido";
    else if (&m == &kMotivos[2])
        condicao = "NOT I.Extraviado AND NOT I.Destruido AND NOT (P.Consumivel AND I.Utilizado)";
    else
        condicao = "NOT I.Destruido AND NOT I.EmTransito AND NOT I.Extraviado AND NOT (P.Consumivel AND I.Utilizado)";
    platform::Query q(c);
    q.SetSQL("SELECT COUNT(*) FROM ProdutoIndividual I JOIN Produto P ON P.Id = I.Produto_Id WHERE I.Produto_Id = "
             ":Produto AND I.Numero BETWEEN :Inicial AND :Final AND I.Seccionamento_Id = :Secc AND " + condicao);
    q.ParamByName("Produto").SetAsInteger(produto);
    q.ParamByName("Inicial").SetAsInteger(inicial);
    q.ParamByName("Final").SetAsInteger(final_);
    q.ParamByName("Secc").SetAsInteger(secc);
    q.Open();
    // The size of the interval less the forms that qualify: 101 to 150 with 48 qualifying gives
    // 150 + 1 - 101 - 48 = 2. A number with no form, or with its form at another agency, therefore
    // counts as unavailable too. The sum is made in 64 bits because final_ + 1 would overflow when
    // final_ is the largest int32_t.
    return int32_t(int64_t(final_) + 1 - inicial - q.Fields(0).AsLargeInt());
}

// Hands the intervals of all the items to TravarImpressos in a single call, whatever the number of
// items.
void TravarImpressosDaBaixa(platform::Connection& c, const std::vector<TItemBaixa>& itens) {
    std::vector<estoque::TIntervaloProduto> v;
    for (const TItemBaixa& i : itens) v.push_back({i.Produto_Id, i.NumeroInicial, i.NumeroFinal});
    estoque::TravarImpressos(c, std::move(v));
}

// The items and their forms, locked before the confirmation reads anything without a lock:
// its first plain read then sees every write-off committed before it got the forms.
std::vector<TItemBaixa> TravarItens(platform::Connection& c, int32_t id) {
    // The items come first because their intervals say which forms to lock. Both callers already
    // hold the header's lock through CabecalhoBaixa, so the order is header, items, forms; keeping
    // one order in the writers is what avoids deadlocks between them.
    std::vector<TItemBaixa> itens = ItensBaixa(c, id, true);
    TravarImpressosDaBaixa(c, itens);
    return itens;
}

// Sets or clears the kind's flag on the forms of the items, in blocks of numbers. Neither the
// agency nor the flag's present value is looked at here: the confirmations that call it have
// counted the forms before, and EstornarBaixa has checked the header's kind.
void MarcarFlag(platform::Connection& c, const std::vector<TItemBaixa>& itens, const TMotivo& m, bool valor) {
    for (const TItemBaixa& i : itens)
        estoque::PorBlocoDeNumeros(i.NumeroInicial, i.NumeroFinal, [&](const std::string& numeros) {
            platform::Query q(&c);
            // `numeros` is a ready piece of SQL that states the condition on the block's numbers,
            // so it is joined to the text and not bound.
            q.SetSQL(std::string("UPDATE ProdutoIndividual SET ") + m.Flag + " = :Value WHERE Produto_Id = :Produto_Id AND " +
                     numeros);
            q.ParamByName("Value").SetAsInteger(valor ? 1 : 0);
            q.ParamByName("Produto_Id").SetAsInteger(i.Produto_Id);
            q.ExecSQL();
        });
}

// The header under its lock: whether it exists, is confirmed, reversed, its agency and Motivo.
struct TCabecalhoBaixa {
    // When Existe is false the other fields hold only their defaults and say nothing about the
    // write-off, so callers test it before trusting them.
    bool Existe = false, Confirmada = false, Estornada = false;
    // 0 stands for no agency recorded; VerificarBaixaDoPrincipal refuses it on a session bound to
    // the principal.
    int32_t Seccionamento_Id = 0;
    std::string Motivo, Seccionamento_Codigo, Seccionamento_Nome;
};

// Must run inside a transaction, as the lock lasts only until that ends. Of two confirmations of
// the same write-off, the second waits on this read and then finds Confirmada set by the first.
TCabecalhoBaixa CabecalhoBaixa(platform::Connection& c, int32_t id) {
    platform::Query q(&c);
    q.SetSQL("SELECT IF(B.Confirmada,1,0), B.Seccionamento_Id, B.Motivo, S.Codigo, S.Nome FROM BaixaEstoque B LEFT "
             "JOIN Seccionamento S ON S.Id = B.Seccionamento_Id WHERE B.Id = :Id FOR UPDATE");
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();
    TCabecalhoBaixa h;
    // A missing header is no error here: the caller decides between an exception, a false answer
    // and going on.
    if (q.Eof()) return h;
    h.Existe = true;
    h.Confirmada = q.Fields(0).AsInteger() != 0;
    h.Seccionamento_Id = q.Fields(1).AsInteger();
    h.Motivo = q.Fields(2).AsString();
    h.Seccionamento_Codigo = q.Fields(3).AsString();
    h.Seccionamento_Nome = q.Fields(4).AsString();
    q.Close();
    // A locking read as well, so it sees the latest committed reversal and not an older snapshot
    // of the transaction.
    q.SetSQL("SELECT 1 FROM EstornoBaixaEstoque WHERE BaixaEstoque_Id = :Id LIMIT 1 FOR UPDATE");
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();
    h.Estornada = !q.Eof();
    return h;
}

// A write-off belongs to its agency: on a TCP session the principal's agency must be the
// header's (read locked, inside the writer's transaction), and a header that records no
// agency cannot be told to be anyone's. Web and in-process callers pass. Raised as its own
// type so the confirmations, which answer false to a failed check, report it instead.
struct TRecusaBaixa : platform::Exception {
    using platform::Exception::Exception;
};
constexpr const char* kMsgBaixaOutroSeccionamento =
    "Operação recusada: a baixa de estoque pertence a outro seccionamento.";
constexpr const char* kMsgBaixaConfirmada = "Esta baixa já foi confirmada e não pode ser alterada.";
constexpr const char* kMsgBaixaConfirmaPelaConfirmacao =
    "Operação recusada: a baixa é confirmada pela confirmação, que confere os seus impressos.";

void VerificarBaixaDoPrincipal(const TCabecalhoBaixa& h) {
    // A header that does not exist passes, so this check does not replace the caller's own test of
    // Existe.
    if (!h.Existe || !SessaoVinculadaAoPrincipal()) return;
    const auto p = PrincipalAtual();
    if (!p) throw TRecusaBaixa(kMsgSessaoNaoAutenticada);
    // The test for 0 is not redundant: without it a principal whose agency is 0 would match a
    // header that records none.
    if (h.Seccionamento_Id == 0 || h.Seccionamento_Id != p->Seccionamento_Id)
        throw TRecusaBaixa(kMsgBaixaOutroSeccionamento);
}

// The header an edit may still change: the principal's, neither confirmed nor reversed (a
// confirmed write-off has taken its forms and is kept as it was).
TCabecalhoBaixa CabecalhoEditavel(platform::Connection& c, int32_t id) {
    // The lock stays with the caller's transaction, so what is tested here still holds when the
    // caller writes. A missing header comes back with Existe false.
    const TCabecalhoBaixa h = CabecalhoBaixa(c, id);
    VerificarBaixaDoPrincipal(h);
    platform::escritas::Verificado(platform::rpc::rule::State);
    // Tested before Confirmada because a reversal adds a row to EstornoBaixaEstoque and leaves the
    // header confirmed; in the other order a reversed write-off would be reported as merely
    // confirmed.
    if (h.Estornada) throw TRecusaBaixa("Este registro já foi estornado.");
    if (h.Confirmada) throw TRecusaBaixa(kMsgBaixaConfirmada);
    return h;
}

// Saves the header confirmed, with the kind's Motivo (a column written on insert only, so
// set here for a header saved before).
void GravarConfirmacao(platform::Connection& c, const TCLBaixaEstoque& b, const TMotivo& m, bool manterData) {
    // A copy, since the caller's object is const and has to stay unchanged for another round of
    // the transaction.
    TCLBaixaEstoque h = b;
    // The items were saved by Execute and are not part of a confirmation; without them only the
    // header's data goes to Salvar.
    h.Itens.clear();
    h.Confirmada = 1;
    h.Motivo = m.Motivo;
    // With manterData the date and time of the caller's object stay. Otherwise both come from a
    // single reading of the clock: two readings around midnight could join one day's date with the
    // next day's time.
    if (!manterData) {
        const platform::TDateTime agora = platform::Now();
        h.DataBaixa = platform::DateOf(agora);
        h.HoraBaixa = platform::TimeOf(agora);
    }
    TGenericDao::Salvar(h, c);
    platform::Query q(&c);
    q.SetSQL("UPDATE BaixaEstoque SET Motivo = :Motivo WHERE Id = :Id");
    q.ParamByName("Motivo").SetAsString(m.Motivo);
    q.ParamByName("Id").SetAsInteger(h.Id);
    q.ExecSQL();
}

// ---- The ticket records of the write-off's passenger-ticket forms ----

// From the write-off's items to the ticket records of their numbers. `empresa` is the
// company column matched with the record's Codigo.
std::string JuncaoPassagens(const std::string& empresa = "PessoaEmpresa.Codigo") {
    // Ticket keys are stored as padded text, so form 123 is looked for as '0000000123'. At equal
    // length text order is number order, which BETWEEN needs; the LENGTH test drops longer values
    // such as '00000001235', which would sort between 123 and 124. The text ends inside the WHERE,
    // so callers can append " AND ..." and must bind :Id. ComJuncao searches for the start of that
    // WHERE: keep the wording in step.
    return std::string(" FROM BaixaEstoqueItem BI JOIN Produto ON Produto.Id = BI.Produto_Id") +
           estoque::kJuncaoImpresso + "JOIN DaRod.MSGPA50 M ON M.Codigo = " + empresa +
           " AND M.Modelo = LPAD(ModeloImpresso.Codigo, 10, ' ') AND M.Serie = LPAD(SerieImpresso.Codigo, 5, ' ') AND "
           "M.Bilhete BETWEEN LPAD(BI.NumeroInicial, 10, '0') AND LPAD(BI.NumeroFinal, 10, '0') AND LENGTH(M.Bilhete) "
           "= 10 WHERE BI.BaixaEstoque_Id = :Id AND ProdutoImpresso.Tipo = 'Passagem'";
}

// The leading columns shared by the packets of the ticket checks. Casting Bilhete to a number
// drops its zeros, '0000000123' becoming 123, the form in which ProdutoIndividual holds it.
constexpr const char* kColunasPassagem =
    "SELECT CAST(Produto.Codigo AS CHAR(6)) AS Produto_Codigo, CAST(Produto.Descricao AS CHAR(45)) AS "
    "Produto_Descricao, CAST(TRIM(M.Codigo) AS CHAR(5)) AS Empresa_Codigo, CAST(TRIM(M.Modelo) AS CHAR(10)) AS "
    "Modelo_Codigo, CAST(TRIM(M.Serie) AS CHAR(5)) AS Serie_Codigo, CAST(CAST(M.Bilhete AS UNSIGNED) AS SIGNED) AS "
    "Produto_Numero";

// The packet of a check on `c`; empty when it has no rows (unless `sempre`).
Variant Verificacao(const TContextoChamada& ctx, platform::Connection& c, const std::string& sql, int32_t id, bool sempre = false,
                    const std::function<void(platform::Query&)>& extras = {}) {
    // Held by pointer because PacoteSeHouverLinhas takes the query over; after the move it must
    // not be used here.
    auto q = std::make_unique<platform::Query>(&c);
    q->SetSQL(sql);
    q->ParamByName("Id").SetAsInteger(id);
    // `extras` binds the parameters a check has besides :Id, which must happen before the query is
    // opened. Left out, the function is empty and the test skips it.
    if (extras) extras(*q);
    // With `sempre` an empty result still yields a packet, so its caller has to look at the number
    // of rows; IsEmpty alone tells a failure only in the other case.
    if (sempre) return ctx.ResultOleVariantQuery(*q);
    return estoque::PacoteSeHouverLinhas(ctx, std::move(q));
}

std::string SqlPassagemCaixa(bool soRequisitadas) {
    // With soRequisitadas only type '02' tickets are listed, and none of them when :Permitir is 1.
    // Without it all tickets with a DataCaixa are listed, less type '02' when :Permitir is 1. The
    // IFNULL matters there: with :Permitir at 1 a null type would make the condition null, and the
    // ticket would drop out of the check unnoticed.
    return std::string(kColunasPassagem) + ", M.DataCaixa, CAST(M.TipoBilh AS CHAR(2)) AS TipoBilh" +
           JuncaoPassagens() + " AND M.DataCaixa IS NOT NULL" +
           (soRequisitadas ? " AND M.TipoBilh = '02' AND NOT :Permitir"
                           : " AND NOT (:Permitir AND IFNULL(M.TipoBilh, '') = '02')") +
           " ORDER BY BI.Id, M.Bilhete";
}

Variant VerificarPassagemDevolvida(const TContextoChamada& ctx, platform::Connection& c, int32_t id) {
    // Finds tickets in a confirmed return that has no cancellation of its own. The company code is
    // padded with zeros to 5 places for this check, unlike the others, which compare it as it
    // stands.
    return Verificacao(ctx, c,
                       std::string(kColunasPassagem) + JuncaoPassagens("LPAD(PessoaEmpresa.Codigo, 5, '0')") +
                           " AND EXISTS(SELECT 1 FROM DevolucaoPassagemItem DI JOIN DevolucaoPassagem D ON D.Id = "
                           "DI.DevolucaoPassagem_Id WHERE DI.MSGPA50_Id = M.Id AND D.Confirmada AND NOT EXISTS(SELECT 1 "
                           "FROM DevolucaoPassagemCancel DC WHERE DC.DevolucaoPassagem_Id = D.Id)) ORDER BY BI.Id, "
                           "M.Bilhete",
                       id);
}

// TempoCancelarPassagem in minutes; anything but a whole number is refused.
int32_t TempoCancelarPassagem(const TContextoChamada& ctx) {
    // Read by VerificarPassagemMarcada before it knows whether the write-off has tickets at all,
    // so a value that is not a number stops any cancellation that gets that far; the exception is
    // logged there and the answer is false.
    const std::string v = platform::Trim(ctx.Parametros().AsString("TempoCancelarPassagem"));
    try {
        size_t fim = 0;
        const long n = std::stol(v, &fim);
        // stol stops at the first character it cannot use: "30min" gives 30 with fim at 2, short
        // of the text's 5 characters, and is refused. An empty text or a number too large makes
        // stol throw, and both end in the exception below.
        if (fim == v.size()) return int32_t(n);
    } catch (const std::exception&) {
    }
    throw platform::Exception("O parâmetro TempoCancelarPassagem deve ser um número inteiro de minutos: \"" + v + "\".");
}

// The joins a check needs beyond the ticket's, placed before the WHERE.
std::string ComJuncao(std::string sql, const std::string& juncao) {
    // The whole start of the outer WHERE is searched for because the column list may hold a
    // subquery with its own WHERE, as in VerificarPassagensOutrasValidacoes; a search for " WHERE"
    // alone would put the join inside it. If the text were not found, insert would throw
    // std::out_of_range.
    sql.insert(sql.find(" WHERE BI.BaixaEstoque_Id"), juncao);
    return sql;
}

Variant VerificarPassagemMarcada(const TContextoChamada& ctx, platform::Connection& c, int32_t id, int32_t secc) {
    // The moment the ticket was recorded, or its sale date and time when there is no complement,
    // plus the allowed minutes. A sale without a time counts from midnight. With 30 minutes, a
    // ticket recorded at 10:00 has its limit at 10:30.
    const std::string limite =
        "COALESCE(C.DataHoraGravacao, TIMESTAMP(M.Venda, IFNULL(M.Hora, '00:00:00'))) + INTERVAL :Tempo MINUTE";
    // Does not go through Verificacao, because here rows alone are no failure: the first one's
    // Vencida has to be read. The agency's offset is counted as minutes (times 60, in seconds) and
    // added to the limit; a null offset counts as 0.
    platform::Query q(&c);
    q.SetSQL(ComJuncao(std::string(kColunasPassagem) + ", M.Poltrona, M.CodEmb, " + limite +
                           " AS DataHoraEmissaoLimite, Func_HoraLocalSecc(:Secc, CURRENT_TIMESTAMP) >= " + limite +
                           " + INTERVAL IFNULL(Func_FusoSeccLocal(:Secc, CURRENT_TIMESTAMP), 0) * 60 SECOND AS "
                           "Vencida" + JuncaoPassagens() + " AND M.Poltrona IS NOT NULL",
                       " LEFT JOIN DaRod.MSGPA50Complemento C ON C.MSGPA50_Id = M.Id") +
             " ORDER BY BI.Id, M.Bilhete");
    q.ParamByName("Id").SetAsInteger(id);
    q.ParamByName("Tempo").SetAsInteger(TempoCancelarPassagem(ctx));
    q.ParamByName("Secc").SetAsInteger(secc);
    q.Open();
    // As ever, the first ticket decides.
    if (q.Eof() || q.FieldByName("Vencida").AsInteger() == 0) return Variant();
    // The query does not filter on Vencida, so tickets still within their limit are selected too,
    // each with its own value in that column.
    return ctx.ResultOleVariantQuery(q);
}

Variant VerificarPassagensOutrasValidacoes(const TContextoChamada& ctx, platform::Connection& c, int32_t id) {
    // One row is enough to refuse the cancellation: a ticket from a 'Televenda' or 'Internet'
    // sale, one with a row in VendaRemarcacao, or one of type '08' without fare. The sale tables
    // are joined with LEFT JOIN because a ticket that is in none of them must still be tested for
    // the other two reasons.
    return Verificacao(ctx, 
        c,
        ComJuncao(std::string(kColunasPassagem) +
                      ", M.Id AS Passagem_Id, M.Poltrona, M.Tarifa, M.TipoBilh, A.Tipo AS ALP_Tipo, IF(EXISTS(SELECT 1 "
                      "FROM VendaRemarcacao VR WHERE VR.Msgpa50_Id = M.Id), 1, 0) AS JaRemarcada" +
                      JuncaoPassagens() +
                      " AND (A.Tipo IN ('Televenda', 'Internet') OR EXISTS(SELECT 1 FROM VendaRemarcacao VR WHERE "
                      "VR.Msgpa50_Id = M.Id) OR (M.TipoBilh = '08' AND M.Tarifa = 0))",
                  " LEFT JOIN ALPPassagemEmitida AE ON AE.MSGPA50_Id = M.Id LEFT JOIN ALPPassagem AP ON AP.Id = "
                  "AE.ALPPassagem_Id LEFT JOIN ALP A ON A.Id = AP.ALP_Id") +
            " ORDER BY BI.Id, M.Bilhete",
        id);
}

Variant VerificarDescontoCaixa(const TContextoChamada& ctx, platform::Connection& c, int32_t id) {
    // An inner join: tickets without a discount row drop out, and those whose discount has no
    // DataCaixa are filtered, so any row left is a failure. The keys are compared as stored, which
    // needs no padding between the two ticket tables.
    return Verificacao(ctx, c,
                       ComJuncao(std::string(kColunasPassagem) + ", DA.DataCaixa" + JuncaoPassagens() +
                                     " AND DA.DataCaixa IS NOT NULL",
                                 " JOIN DaRod.DescontoAgencia DA ON DA.Empresa = M.Codigo AND DA.Modelo = M.Modelo AND "
                                 "DA.Serie = M.Serie AND DA.Bilhete = M.Bilhete") +
                           " ORDER BY BI.Id, M.Bilhete",
                       id);
}

// A ticket record, cancelled and without value, for every number of the passenger-ticket
// items that has none: one statement per item (per block of 1000 numbers).
void IncluirPassagensCanceladas(platform::Connection& c, const std::vector<TItemBaixa>& itens,
                                const std::string& operador, const std::string& agencia, platform::TDateTime data) {
    for (const TItemBaixa& i : itens) {
        if (!i.Passagem()) continue;
        estoque::PorBlocoDeNumeros(i.NumeroInicial, i.NumeroFinal, [&](const std::string& numeros) {
            platform::Query q(&c);
            // The numbers come from ProdutoIndividual, so only forms that exist get a record, and
            // they are padded in the way JuncaoPassagens looks for them. NOT EXISTS leaves tickets
            // already there as they are; AtualizarSituacaoPassagens deals with those next.
            // `numeros` follows "PI." directly, so its text has to start with the bare column
            // name.
            q.SetSQL("INSERT INTO DaRod.MSGPA50 (Codigo, Modelo, Serie, Bilhete, Venda, CodAgExt,  TipoBilh, SitBilh, "
                     "Tarifa, Seguro, TaxaEmb, Balsa, Pedagio, ExcBag, Operador) SELECT :Codigo, LPAD(:Modelo, 10, ' '), "
                     "LPAD(:Serie, 5, ' '), LPAD(PI.Numero, 10, '0'), :Venda, :Agencia, '01', 'C', 0, 0, 0, 0, 0, 0, "
                     ":Operador FROM ProdutoIndividual PI WHERE PI.Produto_Id = :Produto AND PI." + numeros +
                     " AND NOT EXISTS(SELECT 1 FROM DaRod.MSGPA50 M WHERE M.Codigo = :Codigo AND M.Modelo = "
                     "LPAD(:Modelo, 10, ' ') AND M.Serie = LPAD(:Serie, 5, ' ') AND M.Bilhete = LPAD(PI.Numero, 10, "
                     "'0')) ORDER BY PI.Numero");
            q.ParamByName("Codigo").SetAsString(i.Empresa_Codigo);
            q.ParamByName("Modelo").SetAsString(i.Modelo_Codigo);
            q.ParamByName("Serie").SetAsString(i.Serie_Codigo);
            // A date without the time; the caller passes the date of the write-off, which becomes
            // the ticket's sale date.
            q.ParamByName("Venda").SetAsDate(platform::DateOf(data));
            q.ParamByName("Agencia").SetAsString(agencia);
            q.ParamByName("Operador").SetAsString(operador);
            q.ParamByName("Produto").SetAsInteger(i.Produto_Id);
            q.ExecSQL();
        });
    }
}

// Takes the tickets of the items to `situacao`, then the tickets linked to them.
// ConfirmarBaixaEstoqueCancelamento calls it with "C" and EstornarBaixa with "N", both inside
// their transaction and only for cancellations.
void AtualizarSituacaoPassagens(platform::Connection& c, const std::string& situacao,
                                const std::vector<TItemBaixa>& itens, int32_t baixa) {
    bool algumaPassagem = false;
    platform::Query q(&c);
    for (const TItemBaixa& i : itens) {
        if (!i.Passagem()) continue;
        algumaPassagem = true;
        // Type '07' becomes '01' in both directions, and nothing here turns it back.
        q.SetSQL("UPDATE DaRod.MSGPA50 SET SitBilh = :Situacao, TipoBilh = IF(TipoBilh = '07', '01', TipoBilh) WHERE "
                 "Codigo = :Empresa AND Modelo = :Modelo AND Serie = :Serie AND   Bilhete BETWEEN :NumeroInicial AND "
                 ":NumeroFinal");
        q.ParamByName("Situacao").SetAsString(situacao);
        q.ParamByName("Empresa").SetAsString(i.Empresa_Codigo);
        q.ParamByName("Modelo").SetAsString(PadLeft(i.Modelo_Codigo, 10, ' '));
        q.ParamByName("Serie").SetAsString(PadLeft(i.Serie_Codigo, 5, ' '));
        // The bounds are padded like the stored numbers, 123 as "0000000123", because BETWEEN
        // compares text here.
        q.ParamByName("NumeroInicial").SetAsString(PadZerosInt(i.NumeroInicial, 10));
        q.ParamByName("NumeroFinal").SetAsString(PadZerosInt(i.NumeroFinal, 10));
        q.ExecSQL();
        // PassagemTemp is keyed by the same four values but names the situation in words, so it is
        // updated along with the ticket, not derived from it.
        q.SetSQL("UPDATE PassagemTemp SET Situacao = :Situacao WHERE A50Codigo = :Empresa AND A50cModelo = :Modelo AND "
                 "A50cSerie = :Serie AND   A50cBilhete BETWEEN :NumeroInicial AND :NumeroFinal");
        q.ParamByName("Situacao").SetAsString(situacao == "C" ? "Cancelada" : "Normal");
        q.ParamByName("Empresa").SetAsString(i.Empresa_Codigo);
        q.ParamByName("Modelo").SetAsString(PadLeft(i.Modelo_Codigo, 10, ' '));
        q.ParamByName("Serie").SetAsString(PadLeft(i.Serie_Codigo, 5, ' '));
        q.ParamByName("NumeroInicial").SetAsString(PadZerosInt(i.NumeroInicial, 10));
        q.ParamByName("NumeroFinal").SetAsString(PadZerosInt(i.NumeroFinal, 10));
        q.ExecSQL();
    }
    // Without a passenger-ticket item there is nothing to link or delete, and the queries below
    // are spared.
    if (!algumaPassagem) return;
    // The linked ticket of each ticket follows it, form included; the whole write-off once.
    platform::Query vinculadas(&c);
    // Of a ticket with several links the one with the lowest Id counts. HAVING can filter on the
    // alias, which WHERE cannot, and removes tickets without a link; DISTINCT keeps a linked
    // ticket from being handled twice.
    vinculadas.SetSQL("SELECT DISTINCT (SELECT V.Passagem_Id_Vinculada FROM PassagemVinculo V WHERE "
                      "V.Passagem_Id_Principal = M.Id ORDER BY V.Id LIMIT 1) AS Vinculada" +
                      JuncaoPassagens() + " HAVING Vinculada IS NOT NULL");
    vinculadas.ParamByName("Id").SetAsInteger(baixa);
    std::vector<int32_t> ids;
    // The list is complete before the first update below, which writes to the tables this query
    // reads.
    for (vinculadas.Open(); !vinculadas.Eof(); vinculadas.Next()) ids.push_back(vinculadas.Fields(0).AsInteger());
    for (int32_t v : ids) {
        // The linked ticket may lie outside the write-off's items, so MarcarFlag has not reached
        // its form. The way back from ticket to form undoes the padding: TRIM for model and
        // series, a cast for the number.
        q.SetSQL(std::string("UPDATE ProdutoIndividual PI JOIN Produto ON Produto.Id = PI.Produto_Id") +
                 estoque::kJuncaoImpresso +
                 "JOIN DaRod.MSGPA50 L ON L.Codigo = PessoaEmpresa.Codigo AND TRIM(L.Modelo) = ModeloImpresso.Codigo "
                 "AND TRIM(L.Serie) = SerieImpresso.Codigo AND PI.Numero = CAST(L.Bilhete AS UNSIGNED) SET PI.Cancelado "
                 "= :Valor WHERE L.Id = :Id");
        q.ParamByName("Valor").SetAsInteger(situacao == "C" ? 1 : 0);
        q.ParamByName("Id").SetAsInteger(v);
        q.ExecSQL();
        q.SetSQL("UPDATE DaRod.MSGPA50 SET SitBilh = :Situacao, TipoBilh = IF(TipoBilh = '07', '01', TipoBilh) WHERE "
                 "Id = :Id");
        q.ParamByName("Situacao").SetAsString(situacao);
        q.ParamByName("Id").SetAsInteger(v);
        q.ExecSQL();
    }
    // Comes last because the query for linked tickets reads the same records and would no longer
    // find them. The test is on the form's Utilizado, not on who created the record.
    if (situacao == "N") {
        // Back to normal: the records of forms never used (made by the cancellation) go.
        q.SetSQL("DELETE M" + JuncaoPassagens() +
                 " AND EXISTS(SELECT 1 FROM ProdutoIndividual PI WHERE PI.Produto_Id = BI.Produto_Id AND PI.Numero = "
                 "CAST(M.Bilhete AS UNSIGNED) AND NOT PI.Utilizado)");
        q.ParamByName("Id").SetAsInteger(baixa);
        q.ExecSQL();
    }
}

// The employee of the user: CodigoSAT and usual name joined by " - ".
std::string FuncionarioDoUsuario(platform::Connection& c, int32_t usuario) {
    platform::Query q(&c);
    // With LEFT JOIN a user without an employee still gives a row, and IFNULL keeps one missing
    // part from making the whole CONCAT null. A user that does not exist gives the same " - ".
    q.SetSQL("SELECT CONCAT(IFNULL(F.CodigoSAT, ''), ' - ', IFNULL(P.NomeUsual, '')) FROM Usuarios U LEFT JOIN "
             "PessoaFuncionario F ON F.Pessoa_Id = U.Pessoa_Id_Funcionario LEFT JOIN Pessoa P ON P.Id = "
             "U.Pessoa_Id_Funcionario WHERE U.IdUser = :Id");
    q.ParamByName("Id").SetAsInteger(usuario);
    q.Open();
    return q.Eof() ? " - " : q.Fields(0).AsString();
}

void GravarHistoricoExtravio(const TContextoChamada& ctx, platform::Connection& c, int32_t baixa, const TCabecalhoBaixa& h, int32_t usuario) {
    platform::Query q(&c);
    // Each ticket record is to get one entry, hence DISTINCT. The ids are gathered before the
    // entries are written, and with none the employee is not looked up.
    q.SetSQL("SELECT DISTINCT M.Id" + JuncaoPassagens() + " ORDER BY M.Id");
    q.ParamByName("Id").SetAsInteger(baixa);
    std::vector<int32_t> ids;
    for (q.Open(); !q.Eof(); q.Next()) ids.push_back(q.Fields(0).AsInteger());
    if (ids.empty()) return;
    const std::string texto = "Operação.....: EXTRAVIO! Entre em contato com a central\r\nData e hora..: " +
                              platform::DateTimeToStr(ctx.GetDataHoraServidor()) + " ( Servidor ) \r\n" +
                              "Seccionamento: " + h.Seccionamento_Codigo + " - " + h.Seccionamento_Nome + "\r\n" +
                              "Usuário......: " + FuncionarioDoUsuario(c, usuario) + "\r\n";
    // Written on the confirmation's own connection, so that the entries belong to its transaction
    // and go if it is rolled back.
    for (int32_t id : ids) dadosreferencia::GravarHistoricoPassagem(id, texto, &c);
}

}  // namespace

void TSMBaixaEstoqueOO::Publish(platform::rpc::MethodTable<TSMBaixaEstoqueOO>& t) {
    namespace rule = platform::rpc::rule;
    // The two entities are registered here, before the methods that take or return them are
    // published.
    orm::TRegistrarEntidade::Register<TCLBaixaEstoqueItem>();
    orm::TRegistrarEntidade::Register<TCLBaixaEstoque>();
    using M = TSMBaixaEstoqueOO;
    using platform::rpc::Out;
    // The names are given in the order of the method's parameters: a parameter added, removed or
    // moved in a signature must be changed here as well.
    t.Publish("CarregarDados", &M::CarregarDados, {"pId"})
        .Reads();
    t.Publish("BaixaEstoque", &M::BaixaEstoque, {"pId"})
        .Reads();
    // The text describes checks made in the method's body, here VerificarPrincipalUsuario,
    // CabecalhoEditavel and VerificarPrincipalSeccionamento. Change one and the other has to
    // follow.
    t.Publish("Execute", &M::Execute, {"pBaixaEstoque"})
        .Writes(rule::Owner | rule::State,
                "the user named must be the principal's; the write-off is saved at the principal's "
                "agency, and one already recorded must be the principal's agency's and neither confirmed "
                "nor reversed");
    t.Publish("ExistsBaixaEstoqueItem", &M::ExistsBaixaEstoqueItem, {"pId"})
        .Reads();
    t.Publish("ExcluirBaixaEstoqueItem", &M::ExcluirBaixaEstoqueItem, {"pId"})
        .Writes(rule::Owner | rule::State,
                "the item's write-off must be the principal's agency's (none recorded: refused) and "
                "neither confirmed nor reversed");
    t.Publish("VerificarEmbalagemIndivisivel", &M::VerificarEmbalagemIndivisivel, {"pProduto_Id"})
        .Reads();
    t.Publish("VerificarDuplicacaoDoIntervalo", &M::VerificarDuplicacaoDoIntervalo,
              {"pBaixaEstoque_Id", "pItem_Id", "pProduto_Id", "pNumeroInicial", "pNumeroFinal"})
        .Reads();
    t.Publish("ProdutoDisponivel", &M::ProdutoDisponivel,
              {"pProduto_Id", "pNumeroInicial", "pNumeroFinal", "pSeccionamento_Id", "pTipo"})
        .Reads();
    t.Publish("VerificarBaixaPassagemCaixa", &M::VerificarBaixaPassagemCaixa,
              {"pBaixaEstoque_Id", "pPermissaoRequisitadaDataCaixa"})
        .Reads();
    t.Publish("ConfirmarBaixaEstoque", &M::ConfirmarBaixaEstoque, {"pBaixaEstoque", "actAlterarDataBaixaEstoque"})
        .Writes(rule::Owner | rule::State,
                "the user named must be the principal's and the write-off's agency must be the "
                "principal's (none recorded: refused); under the header's lock a confirmed or reversed "
                "write-off is refused (a confirmed write-off is never rewritten)");
    // The name wrapped in Out is the parameter the method fills, a Variant reference in its
    // signature.
    t.Publish("BaseConfirmarBaixaEstoque", &M::BaseConfirmarBaixaEstoque,
              {"pBaixaEstoque", "pTipo", "actAlterarDataBaixaEstoque", Out("pPassagemDevolvida")})
        .Writes(rule::Owner | rule::State,
                "the user named must be the principal's and the write-off's agency must be the "
                "principal's (none recorded: refused); under the header's lock only a write-off neither "
                "confirmed nor reversed is confirmed, its forms counted again");
    t.Publish("ConfirmarBaixaEstoqueCancelamento", &M::ConfirmarBaixaEstoqueCancelamento,
              {"pBaixaEstoque", "actAlterarDataBaixaEstoque", Out("pPassagemCaixa"), Out("pDescontoCaixa"),
               Out("pPassagemMarcada"), Out("pPassagensOutrasValidacoes"), Out("pPassagemDevolvida"),
               "actPermitirCancelamentoRequisitadaDataCaixa"})
        .Writes(rule::Owner | rule::State,
                "the user named must be the principal's and the write-off's agency must be the "
                "principal's (none recorded: refused); under the header's lock only a write-off neither "
                "confirmed nor reversed is confirmed, after its ticket checks");
    t.Publish("EstornarBaixa", &M::EstornarBaixa, {"pEstorno", "pTipo"})
        .Writes(rule::Owner | rule::State,
                "the user named must be the principal's and the write-off's agency must be the "
                "principal's (none recorded: refused); only a confirmed write-off not yet reversed is "
                "reversed, as its own kind");
}

// For an Id that does not exist the result is an object with its default values and no items, not
// a null pointer.
std::shared_ptr<TCLBaixaEstoque> TSMBaixaEstoqueOO::CarregarDados(int32_t pId) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    auto r = std::make_shared<TCLBaixaEstoque>();
    q->SetSQL(TGenericDao::GerarSelect(*r, "BaixaEstoque.Id = :Id"));
    q->ParamByName("Id").SetAsInteger(pId);
    q->Open();
    if (!q->Eof()) TGenericDao::SetarDados(*r, *q);
    // Only serves GerarSelect as a model of the entity; the rows are loaded into new items of the
    // result.
    TCLBaixaEstoqueItem modelo;
    auto i = ContextoDe(*this).CriarADQueryLeitura();
    i->SetSQL(TGenericDao::GerarSelect(modelo, "BaixaEstoqueItem.BaixaEstoque_Id = :Id ORDER BY BaixaEstoqueItem.Id"));
    i->ParamByName("Id").SetAsInteger(pId);
    for (i->Open(); !i->Eof(); i->Next()) TGenericDao::SetarDados(r->Itens.Add(), *i);
    return r;
}

Variant TSMBaixaEstoqueOO::BaixaEstoque(int32_t pId) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // The user who confirmed is not on the header: the latest history entry for its 'Confirmada'
    // attribute gives the name. History keys are text, hence the cast of the Id. Without a
    // reversal the columns taken from E and UE are null.
    q->SetSQL("SELECT B.Id, B.DataBaixa, B.HoraBaixa, CONCAT(S.Codigo, ' - ', S.Nome) AS Seccionamento, (SELECT U.Nome "
              "FROM Historico.Historico H JOIN Usuarios U ON U.IdUser = H.Usuario WHERE H.Entidade = 'BaixaEstoque' AND "
              "H.Atributo = 'Confirmada' AND H.Chave = CAST(B.Id AS CHAR) ORDER BY H.DataOperacao DESC, H.HoraOperacao "
              "DESC LIMIT 1) AS Usuario, B.Obs, E.DataEstorno, E.HoraEstorno, UE.Nome AS UsuarioEstorno, E.Obs AS "
              "ObsEstorno FROM BaixaEstoque B LEFT JOIN Seccionamento S ON S.Id = B.Seccionamento_Id LEFT JOIN "
              "EstornoBaixaEstoque E ON E.BaixaEstoque_Id = B.Id LEFT JOIN Usuarios UE ON UE.IdUser = E.Usuario_Id "
              "WHERE B.Id = :Id");
    q->ParamByName("Id").SetAsInteger(pId);
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}

void TSMBaixaEstoqueOO::Execute(TCLBaixaEstoque& pBaixaEstoque) {
    VerificarPrincipalUsuario(pBaixaEstoque.UsuarioHistorico);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    try {
        // The caller's object is replaced only when the transaction has succeeded; after a failure
        // it is as it was passed in.
        pBaixaEstoque = platform::RetryTransaction(c, "Gravação de baixa de estoque", [&](platform::Connection& c) {
            // A round lost to a lock conflict was rolled back whole: the next one saves from
            // the caller's objects, not from the keys the lost round gave them.
            TCLBaixaEstoque b = pBaixaEstoque;
            // Copying the header copies pointers, not items, so each item gets an object of its
            // own. Otherwise a key set in a lost round would show in the caller's items.
            for (auto& p : b.Itens)
                if (p) p = std::make_shared<TCLBaixaEstoqueItem>(*p);
            // Only a write-off already recorded has a header to lock and test; Id 0 is a new one.
            if (b.Id != 0 && !CabecalhoEditavel(c, b.Id).Existe) RaiseError("Nenhum registro encontrado.");
            // A header saved as confirmed would hold forms it never counted nor flagged, and
            // its reversal would then clear flags another write-off set.
            platform::escritas::Verificado(platform::rpc::rule::State);
            if (b.Confirmada != 0) RaiseError(kMsgBaixaConfirmaPelaConfirmacao);
            // Saved new or changed, the write-off is the principal's agency's.
            VerificarPrincipalSeccionamento(b.Seccionamento_Id);
            // The header is saved before the items because a new one gets here the Id that they
            // need.
            TGenericDao::Salvar(b, c);
            for (auto& i : b.Itens) {
                // Null entries are tolerated, as in the copying loop above.
                if (!i) continue;
                i->UsuarioHistorico = b.UsuarioHistorico;
                if (i->BaixaEstoque_Id == 0) i->BaixaEstoque_Id = b.Id;
                VerificarIntervalo(&c, i->NumeroInicial, i->NumeroFinal, i->Produto_Id);
                // Items saved earlier in this loop are found too, as they are on the same
                // connection: with 1 to 50 and 40 to 90 in one request the first is saved and the
                // second gets 2, which undoes the whole write-off.
                const int s = Sobreposicao(&c, i->BaixaEstoque_Id, i->Id, i->Produto_Id, i->NumeroInicial,
                                           i->NumeroFinal);
                // The same interval again (a screen sending the write-off twice) is skipped;
                // an overlapping one would take forms twice.
                if (s == 2) RaiseError(estoque::kMsgDuplicado);
                if (s == 0) TGenericDao::Salvar(*i, c);
            }
            return b;
        });
    } catch (const std::exception& e) {
        // A lock conflict keeps its own type, so that a caller can still recognise it and try
        // again. Other errors go on as their message alone.
        if (platform::IsLockConflict(e)) throw;
        RaiseError(platform::MessageOf(e));
    }
}

bool TSMBaixaEstoqueOO::ExistsBaixaEstoqueItem(int32_t pId) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    // pId is the Id of the write-off, not of an item: the question is whether the write-off has
    // any items.
    q.SetSQL("SELECT 1 FROM BaixaEstoqueItem WHERE BaixaEstoque_id = :Id LIMIT 1");
    q.ParamByName("Id").SetAsInteger(pId);
    q.Open();
    return !q.Eof();
}

void TSMBaixaEstoqueOO::ExcluirBaixaEstoqueItem(int32_t pId) {
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    try {
        platform::RetryTransaction(c, "Exclusão de item de baixa de estoque", [&](platform::Connection& c) {
            platform::Query h(&c);
            h.SetSQL("SELECT BaixaEstoque_Id FROM BaixaEstoqueItem WHERE Id = :Id");
            h.ParamByName("Id").SetAsInteger(pId);
            h.Open();
            // An item already gone is no error, so repeating a deletion does no harm.
            if (h.Eof()) return;
            // The item goes with its header: the principal's, and not yet confirmed.
            CabecalhoEditavel(c, h.Fields(0).AsInteger());
            platform::Query q(&c);
            q.SetSQL("DELETE FROM BaixaEstoqueItem WHERE Id = :Id");
            q.ParamByName("Id").SetAsInteger(pId);
            q.ExecSQL();
        });
    } catch (const std::exception& e) {
        if (platform::IsLockConflict(e)) throw;
        RaiseError(platform::MessageOf(e));
    }
}

int32_t TSMBaixaEstoqueOO::VerificarEmbalagemIndivisivel(int32_t pProduto_Id) {
    // 0 tells the client that any interval in order is acceptable for the product.
    return QuantidadeEmbalagem(ContextoDe(*this).ConexaoMysqlLeitura(), pProduto_Id);
}

void TSMBaixaEstoqueOO::VerificarDuplicacaoDoIntervalo(int32_t pBaixaEstoque_Id, int32_t pItem_Id,
                                                       int32_t pProduto_Id, int32_t pNumeroInicial,
                                                       int32_t pNumeroFinal) {
    // Stricter than Execute: an equal interval is an error here, while Execute skips it.
    if (Sobreposicao(ContextoDe(*this).ConexaoMysqlLeitura(), pBaixaEstoque_Id, pItem_Id, pProduto_Id, pNumeroInicial,
                     pNumeroFinal) != 0)
        RaiseError(estoque::kMsgDuplicado);
}

int32_t TSMBaixaEstoqueOO::ProdutoDisponivel(int32_t pProduto_Id, int32_t pNumeroInicial, int32_t pNumeroFinal,
                                             int32_t pSeccionamento_Id, const std::string& pTipo) {
    // The answer is the number of forms that are not available, so 0 is the good result. It is
    // read without locks and may be out of date by the time of confirming, which is why
    // BaseConfirmarBaixaEstoque and ConfirmarBaixaEstoqueCancelamento count again.
    return Indisponiveis(ContextoDe(*this).ConexaoMysqlLeitura(), pProduto_Id, pNumeroInicial, pNumeroFinal,
                         pSeccionamento_Id, MotivoDoTipo(pTipo));
}

Variant TSMBaixaEstoqueOO::VerificarBaixaPassagemCaixa(int32_t pBaixaEstoque_Id, bool pPermissaoRequisitadaDataCaixa) {
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    // Lists only the tickets of type '02' and, through `sempre`, returns a packet even without
    // rows. With the permission given the list is empty.
    return Verificacao(ContextoDe(*this), c, SqlPassagemCaixa(true), pBaixaEstoque_Id, true, [&](platform::Query& q) {
        q.ParamByName("Permitir").SetAsInteger(pPermissaoRequisitadaDataCaixa ? 1 : 0);
    });
}

void TSMBaixaEstoqueOO::ConfirmarBaixaEstoque(const TCLBaixaEstoque& pBaixaEstoque, bool actAlterarDataBaixaEstoque) {
    VerificarPrincipalUsuario(pBaixaEstoque.UsuarioHistorico);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    platform::RetryTransaction(c, "Confirmação de baixa de estoque", [&](platform::Connection& c) {
        // Under the header's lock: only the principal's write-off still open is confirmed;
        // a confirmed one keeps its kind, date and forms.
        if (!CabecalhoEditavel(c, pBaixaEstoque.Id).Existe) RaiseError("Nenhum registro encontrado.");
        // The items validated are the stored ones, not those in the caller's object. A failure
        // here reaches the caller as an exception, since this method has no answer to give.
        for (const TItemBaixa& i : ItensBaixa(c, pBaixaEstoque.Id)) ValidarItemBaixa(c, i, pBaixaEstoque.Id);
        GravarConfirmacao(c, pBaixaEstoque, kCancelamento, actAlterarDataBaixaEstoque);
    });
}

bool TSMBaixaEstoqueOO::BaseConfirmarBaixaEstoque(const TCLBaixaEstoque& pBaixaEstoque, const std::string& pTipo,
                                                  bool actAlterarDataBaixaEstoque, Variant& pPassagemDevolvida) {
    // Cleared first, so that an early return does not hand back what the caller's variable held
    // before.
    pPassagemDevolvida = Variant();
    const TMotivo& m = MotivoDoTipo(pTipo);
    VerificarPrincipalUsuario(pBaixaEstoque.UsuarioHistorico);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    if (&m == &kCancelamento) {
        // A cancellation changes ticket records, which only ConfirmarBaixaEstoqueCancelamento
        // does with its checks: here nothing is written.
        ContextoDe(*this).InserirLog("BaseConfirmarBaixaEstoque: cancelamento recusado, use ConfirmarBaixaEstoqueCancelamento. "
                              "Baixa id: " + std::to_string(pBaixaEstoque.Id));
        return false;
    }
    if (&m == &kExtravio) {
        pPassagemDevolvida = VerificarPassagemDevolvida(ContextoDe(*this), c, pBaixaEstoque.Id);
        // False with the packet filled tells the client which returned tickets prevent the loss;
        // on other failures the packet stays empty.
        if (!pPassagemDevolvida.IsEmpty()) return false;
    }
    try {
        platform::RetryTransaction(c, "Confirmação de baixa de estoque", [&](platform::Connection& c) {
            const TCabecalhoBaixa h = CabecalhoBaixa(c, pBaixaEstoque.Id);
            VerificarBaixaDoPrincipal(h);
            platform::escritas::Verificado(platform::rpc::rule::State);
            // An exception and not a return, because leaving the function normally would let the
            // transaction commit. The handler below turns it into false.
            if (!h.Existe || h.Confirmada || h.Estornada) throw TVerificacaoFalhou{};
            const std::vector<TItemBaixa> itens = TravarItens(c, pBaixaEstoque.Id);
            for (const TItemBaixa& i : itens) ValidarItemBaixa(c, i, pBaixaEstoque.Id);
            // Counted at the agency of the locked header, not at the one in the caller's object.
            for (const TItemBaixa& i : itens)
                if (Indisponiveis(&c, i.Produto_Id, i.NumeroInicial, i.NumeroFinal, h.Seccionamento_Id, m) != 0)
                    throw TVerificacaoFalhou{};
            GravarConfirmacao(c, pBaixaEstoque, m, actAlterarDataBaixaEstoque);
            // After the count, as forms already flagged would be counted as unavailable, and in
            // the same transaction as the header: confirmed header and flagged forms are committed
            // together or not at all.
            MarcarFlag(c, itens, m, true);
            if (&m == &kExtravio) GravarHistoricoExtravio(ContextoDe(*this), c, pBaixaEstoque.Id, h, pBaixaEstoque.UsuarioHistorico);
        });
        return true;
    } catch (const TVerificacaoFalhou&) {
        // TVerificacaoFalhou does not derive from std::exception, so the last handler would not
        // catch it.
        return false;
    } catch (const TRecusaBaixa&) {
        // This handler has to stand before the general one, which would otherwise log the refusal
        // and answer false.
        throw;
    } catch (const std::exception& e) {
        ContextoDe(*this).InserirLog("BaseConfirmarBaixaEstoque: " + platform::MessageOf(e));
        return false;
    }
}

bool TSMBaixaEstoqueOO::ConfirmarBaixaEstoqueCancelamento(const TCLBaixaEstoque& pBaixaEstoque,
                                                          bool actAlterarDataBaixaEstoque, Variant& pPassagemCaixa,
                                                          Variant& pDescontoCaixa, Variant& pPassagemMarcada,
                                                          Variant& pPassagensOutrasValidacoes,
                                                          Variant& pPassagemDevolvida,
                                                          bool actPermitirCancelamentoRequisitadaDataCaixa) {
    VerificarPrincipalUsuario(pBaixaEstoque.UsuarioHistorico);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    auto log = [this](const std::string& s) { ContextoDe(*this).InserirLog(s); };
    try {
        platform::RetryTransaction(c, "Cancelamento de impressos", [&](platform::Connection& c) {
            // Cleared inside the function because it may run more than once: a packet from a lost
            // round would tell the client of a failure the last round did not find.
            pPassagemCaixa = pDescontoCaixa = pPassagemMarcada = pPassagensOutrasValidacoes = pPassagemDevolvida =
                Variant();
            const TCabecalhoBaixa h = CabecalhoBaixa(c, pBaixaEstoque.Id);
            VerificarBaixaDoPrincipal(h);
            platform::escritas::Verificado(platform::rpc::rule::State);
            if (!h.Existe || h.Confirmada || h.Estornada) throw TVerificacaoFalhou{};
            const int32_t id = pBaixaEstoque.Id;
            // Before the ticket checks, so that what they read is not older than the forms' lock.
            const std::vector<TItemBaixa> itens = TravarItens(c, id);
            Variant caixa = Verificacao(ContextoDe(*this), c, SqlPassagemCaixa(false), id, true, [&](platform::Query& q) {
                q.ParamByName("Permitir").SetAsInteger(actPermitirCancelamentoRequisitadaDataCaixa ? 1 : 0);
            });
            // This check returns a packet even when it finds nothing, so rows are counted; for the
            // other four a non-empty value is already a failure.
            const bool falhaCaixa = !caixa.IsEmpty() && caixa.AsPacket() && caixa.AsPacket()->RowCount() > 0;
            pPassagemCaixa = caixa;
            // The checks all run even after one has failed, so the client gets every reason in a
            // single answer.
            pDescontoCaixa = VerificarDescontoCaixa(ContextoDe(*this), c, id);
            pPassagemMarcada = VerificarPassagemMarcada(ContextoDe(*this), c, id, h.Seccionamento_Id);
            pPassagensOutrasValidacoes = VerificarPassagensOutrasValidacoes(ContextoDe(*this), c, id);
            pPassagemDevolvida = VerificarPassagemDevolvida(ContextoDe(*this), c, id);
            const bool falhas[] = {falhaCaixa, !pDescontoCaixa.IsEmpty(), !pPassagemMarcada.IsEmpty(),
                                   !pPassagensOutrasValidacoes.IsEmpty(), !pPassagemDevolvida.IsEmpty()};
            bool falhou = false;
            for (bool f : falhas) {
                // One log line per check, in the order of the array: -1 for a failure, 0 for a
                // pass.
                log(f ? "-1" : "0");
                falhou = falhou || f;
            }
            if (falhou) {
                log("Resultado false");
                throw TVerificacaoFalhou{};
            }
            for (const TItemBaixa& i : itens) {
                ValidarItemBaixa(c, i, id);
                log("Validou itens");
            }
            // Counted again with the forms locked: a form another terminal cancelled (or
            // put in transit) since the client's check makes this one fail.
            for (const TItemBaixa& i : itens)
                if (Indisponiveis(&c, i.Produto_Id, i.NumeroInicial, i.NumeroFinal, h.Seccionamento_Id,
                                  kCancelamento) != 0) {
                    log("Resultado false");
                    throw TVerificacaoFalhou{};
                }
            // The sale date for the ticket records about to be created: the caller's date when it
            // may be altered, today's otherwise.
            const platform::TDateTime dataBaixa =
                actAlterarDataBaixaEstoque ? pBaixaEstoque.DataBaixa : platform::Today();
            GravarConfirmacao(c, pBaixaEstoque, kCancelamento, actAlterarDataBaixaEstoque);
            log("Executou generico");
            // Runs before AtualizarSituacaoPassagens, whose query for linked tickets then covers
            // the new records as well as those that already existed.
            IncluirPassagensCanceladas(c, itens, pBaixaEstoque.Funcionario_CodigoSAT, h.Seccionamento_Codigo,
                                       dataBaixa);
            log("Incluiu bilhetes");
            for (const TItemBaixa& i : itens) {
                // Called with one item at a time so that each gets its line in the log; the result
                // is the same as with the whole list.
                MarcarFlag(c, {i}, kCancelamento, true);
                log("Cencelou itens");
            }
            AtualizarSituacaoPassagens(c, "C", itens, id);
            log("Cancelou passagem");
        });
        log("Resultado true");
        return true;
    } catch (const TVerificacaoFalhou&) {
        return false;
    } catch (const TRecusaBaixa&) {
        throw;
    } catch (const std::exception& e) {
        log(platform::MessageOf(e));
        return false;
    }
}

void TSMBaixaEstoqueOO::EstornarBaixa(const TCLEstornoBaixaEstoque& pEstorno, const std::string& pTipo) {
    VerificarPrincipalUsuario(pEstorno.Usuario_Id);
    const TMotivo& pedido = MotivoDoTipo(pTipo);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    auto estornar = [&](platform::Connection& c) {
        // The header's lock makes a second reversal wait and then find the first one's row, so the
        // flags are not cleared twice.
        const TCabecalhoBaixa h = CabecalhoBaixa(c, pEstorno.BaixaEstoque_Id);
        if (!h.Existe) throw platform::Exception("Nenhum registro encontrado.");
        VerificarBaixaDoPrincipal(h);
        platform::escritas::Verificado(platform::rpc::rule::State);
        if (h.Estornada) throw platform::Exception("Este registro já foi estornado.");
        if (!h.Confirmada) throw platform::Exception("Esta baixa não foi confirmada.");
        // The kind is the header's: reversing as another kind would clear flags never set.
        const TMotivo* m = MotivoGravado(h.Motivo);
        // Both point into kMotivos, so equal addresses mean the same kind. An unknown Motivo gives
        // null, which equals no kind and is refused here; past this point m can be used without a
        // test.
        if (m != &pedido)
            throw platform::Exception("Esta baixa é de " + (h.Motivo.empty() ? std::string("motivo desconhecido") : h.Motivo) +
                                      " e não pode ser estornada como " + pedido.Motivo + ".");
        platform::Query q(&c);
        // Date and time are the database server's, not the client's or this process's.
        q.SetSQL("INSERT INTO EstornoBaixaEstoque(BaixaEstoque_Id, Usuario_Id, DataEstorno, HoraEstorno, Obs) "
                 "VALUES(:BaixaEstoque_Id, :Usuario_Id, CURRENT_DATE, CURRENT_TIME, :Obs)");
        q.ParamByName("BaixaEstoque_Id").SetAsInteger(pEstorno.BaixaEstoque_Id);
        q.ParamByName("Usuario_Id").SetAsInteger(pEstorno.Usuario_Id);
        q.ParamByName("Obs").SetAsString(pEstorno.Obs);
        q.ExecSQL();
        // Read without a lock of their own: Execute and ExcluirBaixaEstoqueItem take the header's
        // lock before changing a recorded write-off, and that lock is held here.
        const std::vector<TItemBaixa> itens = ItensBaixa(c, pEstorno.BaixaEstoque_Id);
        MarcarFlag(c, itens, *m, false);
        // Only a cancellation changed ticket records on confirming, so only its reversal sets them
        // back to normal.
        if (m == &kCancelamento) AtualizarSituacaoPassagens(c, "N", itens, pEstorno.BaixaEstoque_Id);
    };
    if (c.InTransaction()) {
        // Part of the caller's transaction: its owner commits, or retries the whole.
        platform::Transaction t(c);
        estornar(c);
        t.Commit();
        return;
    }
    // Without an outer transaction the reversal owns its own, and a round lost to a lock conflict
    // can be repeated from the start.
    platform::RetryTransaction(c, "Estorno de baixa de estoque", estornar);
}
