// uSMRemessaEstoqueOO: loading, saving, confirming and reversing shipments. The lists and
// prints are in uSMRemessaEstoqueOOListas.cpp.
#include "stock/uSMRemessaEstoqueOO.h"

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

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
#include "stock/uRegrasEscrita.h"

using orm::TGenericDao;
using platform::Variant;

namespace {

constexpr const char* kMsgSemItens = "Remessa não possui itens...";
constexpr const char* kMsgJaEstornado = "Este registro já foi estornado.";
constexpr const char* kMsgJaRecebida = "Esta remessa já foi recebida.";
constexpr const char* kMsgRemessaNaoEncontrada = "Remessa não encontrada.";
constexpr const char* kMsgFilhoDeOutraRemessa = "Operação recusada: o item pertence a outra remessa.";
constexpr const char* kMsgDestinoInexistente = "Seccionamento de destino não encontrado.";

// An item interval of a shipment as the database holds it.
using TIntervalo = estoque::TIntervaloProduto;

// Read with a lock when asked (`travar`), which is not a plain read of the transaction.
std::vector<TIntervalo> ItensGravados(platform::Connection* c, const estoque::TTabelasRemessa& t, int32_t id,
                                      bool travar) {
    platform::Query q(c);
    q.SetSQL(std::string("SELECT Produto_Id, NumeroInicial, NumeroFinal FROM ") + t.Item + " WHERE " + t.ChaveItem +
             " = :Id ORDER BY Id" + (travar ? " FOR UPDATE" : ""));
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();
    std::vector<TIntervalo> r;
    for (; !q.Eof(); q.Next())
        r.push_back({q.Fields(0).AsInteger(), q.Fields(1).AsInteger(), q.Fields(2).AsInteger()});
    return r;
}


// A shipment header as the database holds it, read under its row lock on the write
// connection when asked.
struct TCabecalhoOO {
    bool Existe = false;
    bool Confirmada = false;
    bool Recebida = false;
    bool Estornada = false;
    int32_t Origem_Id = 0;
    std::string Origem_Codigo;
    std::string Destino_Codigo;
};

TCabecalhoOO LerCabecalho(platform::Connection* c, const estoque::TTabelasRemessa& t, const char* tabelaEstorno,
                        int32_t id, bool travar) {
    const std::string h = t.Cabecalho;
    platform::Query q(c);
    q.SetSQL("SELECT IF(" + h + ".Confirmada,1,0) AS Confirmada, " + h + ".DataRecebimento IS NOT NULL AS Recebida, " +
             "EXISTS(SELECT 1 FROM " + tabelaEstorno + " E WHERE E." + t.ChaveItem + " = " + h + ".Id) AS Estornada, " +
             h + ".Seccionamento_Id_Origem, Origem.Codigo AS Origem_Codigo, Destino.Codigo AS Destino_Codigo FROM " +
             h + " LEFT JOIN Seccionamento AS Origem ON Origem.Id = " + h + ".Seccionamento_Id_Origem " +
             "LEFT JOIN Seccionamento AS Destino ON Destino.Id = " + h + ".Seccionamento_Id_Destino WHERE " + h +
             ".Id = :Id" + (travar ? " FOR UPDATE" : ""));
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();
    TCabecalhoOO r;
    if (q.Eof()) return r;
    r.Existe = true;
    r.Confirmada = q.FieldByName("Confirmada").AsInteger() != 0;
    r.Recebida = q.FieldByName("Recebida").AsInteger() != 0;
    r.Estornada = q.FieldByName("Estornada").AsInteger() != 0;
    r.Origem_Id = q.FieldByName("Seccionamento_Id_Origem").AsInteger();
    r.Origem_Codigo = q.FieldByName("Origem_Codigo").AsString();
    r.Destino_Codigo = q.FieldByName("Destino_Codigo").AsString();
    return r;
}

// The state and sending agency of a shipment, its header row locked (and no other: the
// agencies are not joined, so shipments of one agency never wait for each other here).
// Every read takes a lock, a subquery's included: a plain read would fix the snapshot a
// confirmation's checks see before it holds its forms.
TCabecalhoOO EstadoTravado(platform::Connection& c, const estoque::TTabelasRemessa& t, const char* tabelaEstorno,
                           int32_t id) {
    platform::Query q(&c);
    q.SetSQL(std::string("SELECT IF(Confirmada,1,0), DataRecebimento IS NOT NULL, IFNULL(Seccionamento_Id_Origem, 0) "
                         "FROM ") + t.Cabecalho + " WHERE Id = :Id FOR UPDATE");
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();
    TCabecalhoOO r;
    if (q.Eof()) return r;
    r.Existe = true;
    r.Confirmada = q.Fields(0).AsInteger() != 0;
    r.Recebida = q.Fields(1).AsInteger() != 0;
    r.Origem_Id = q.Fields(2).AsInteger();
    q.Close();
    q.SetSQL(std::string("SELECT 1 FROM ") + tabelaEstorno + " WHERE " + t.ChaveItem +
             " = :Id LIMIT 1 LOCK IN SHARE MODE");
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();
    r.Estornada = !q.Eof();
    return r;
}

// A recorded shipment that its sender may still save or confirm: a draft of the
// principal's agency's.
void ExigirRascunhoDaOrigem(const TCabecalhoOO& cab, bool confirmando) {
    platform::escritas::Verificado(platform::rpc::rule::State);
    if (!cab.Existe) throw platform::Exception(kMsgRemessaNaoEncontrada);
    estoque::VerificarOrigemDoPrincipal(cab.Origem_Id);
    if (cab.Estornada) throw platform::Exception(kMsgJaEstornado);
    if (cab.Recebida) throw platform::Exception(kMsgJaRecebida);
    if (cab.Confirmada)
        throw platform::Exception(confirmando ? estoque::kMsgRemessaJaConfirmada
                                              : estoque::kMsgRemessaConfirmadaImutavel);
}

// A partner agency (outsourced or travel agency) passes when it has no contract at all or
// one in force on the date; any other agency passes; an unknown code fails.
void VerificarContrato(platform::Connection* c, const std::string& Destino_Codigo, platform::TDateTime data) {
    platform::Query q(c);
    q.SetSQL("SELECT S.Tipo IN ('Agência Terceirizada', 'Agência de Turismo') AS Parceira, "
             "EXISTS(SELECT 1 FROM SeccionamentoContrato C WHERE C.Seccionamento_Id = S.Id) AS TemContrato, "
             "EXISTS(SELECT 1 FROM SeccionamentoContrato C WHERE C.Seccionamento_Id = S.Id AND C.Situacao = 'Ativo' "
             "AND :Data BETWEEN DATE(C.DataInicial) AND DATE(C.DataFinal)) AS Vigente "
             "FROM Seccionamento S WHERE S.Codigo = :Codigo");
    q.ParamByName("Data").SetAsDate(platform::DateOf(data));
    q.ParamByName("Codigo").SetAsString(Destino_Codigo);
    q.Open();
    const bool passa = !q.Eof() && (q.FieldByName("Parceira").AsInteger() == 0 ||
                                    q.FieldByName("TemContrato").AsInteger() == 0 ||
                                    q.FieldByName("Vigente").AsInteger() != 0);
    if (!passa)
        throw platform::Exception("Não existe contrato vigente em " + platform::DateToStr(data) +
                                  " para o seccionamento " + Destino_Codigo + ".");
}

// Stubs (used forms in the origin agency's own stock) may only go to an administrative
// garage or department.
std::string SqlImpressosUtilizados() {
    return "SELECT Produto.Codigo AS Produto_Codigo, Produto.Descricao AS Produto_Descricao, PessoaEmpresa.Codigo AS "
           "Empresa_Codigo, ModeloImpresso.Codigo AS ModeloImpresso_Codigo, SerieImpresso.Codigo AS "
           "SerieImpresso_Codigo, I.NumeroInicial, I.NumeroFinal, I.NumeroFinal - I.NumeroInicial + 1 AS QtdRemessa, "
           "(SELECT COUNT(*) FROM ProdutoIndividual P WHERE P.Produto_Id = I.Produto_Id AND P.Numero BETWEEN "
           "I.NumeroInicial AND I.NumeroFinal AND P.Seccionamento_Id = R.Seccionamento_Id_Origem AND "
           "P.Pessoa_Id_Funcionario IS NULL AND P.Utilizado) AS QtdIndisponivel FROM RemessaEstoqueItem I "
           "JOIN RemessaEstoque R ON R.Id = I.RemessaEstoque_Id LEFT JOIN Seccionamento D ON D.Id = "
           "R.Seccionamento_Id_Destino JOIN Produto ON Produto.Id = I.Produto_Id" +
           std::string(estoque::kJuncaoImpresso) +
           "WHERE I.RemessaEstoque_Id = :Id AND NOT (COALESCE(D.Administrativo, 0) <> 0 AND D.Tipo IN ('Garagem', "
           "'Departamento')) HAVING QtdIndisponivel > 0 ORDER BY I.Id";
}

Variant Verificacao(const TContextoChamada& ctx, platform::Connection* c, const std::string& sql, int32_t id) {
    auto q = std::make_unique<platform::Query>(c);
    q->SetSQL(sql);
    q->ParamByName("Id").SetAsInteger(id);
    return estoque::PacoteSeHouverLinhas(ctx, std::move(q));
}

// The packets of the checks of a shipment's items; true when every item passes.
struct TVerificacoes {
    Variant Embalagem, Produto, ProdutoAgencia;
    bool Passou() const { return Embalagem.IsEmpty() && Produto.IsEmpty() && ProdutoAgencia.IsEmpty(); }
};

TVerificacoes VerificarItens(const TContextoChamada& ctx, platform::Connection* c, const estoque::TTabelasRemessa& t, int32_t id) {
    TVerificacoes v;
    v.Embalagem = Verificacao(ctx, c, estoque::SqlEmbalagensIndivisiveis(t), id);
    const bool agencia = &t == &estoque::kRemessaAgencia;
    v.Produto = Verificacao(ctx, c, estoque::SqlProdutoDisponivel(
                                   t, agencia ? "Func_QtdProdutoDisponivel_Agencia" : "Func_QtdProdutoDisponivel_Cobrador",
                                   agencia),
                            id);
    if (agencia) v.ProdutoAgencia = Verificacao(ctx, c, SqlImpressosUtilizados(), id);
    return v;
}

bool GeraInventario(const TContextoChamada& ctx, const std::string& Origem_Codigo) {
    return !Origem_Codigo.empty() && Contains(Origem_Codigo, ctx.Parametros().AsString("SeccGeraInventarioEstoque"));
}

void MarcarEmTransito(platform::Connection& c, const std::vector<TIntervalo>& itens, bool emTransito,
                      const int32_t* cobrador) {
    for (const TIntervalo& i : itens)
        estoque::PorBlocoDeNumeros(i.NumeroInicial, i.NumeroFinal, [&](const std::string& numeros) {
            platform::Query q(&c);
            q.SetSQL(std::string("UPDATE ProdutoIndividual SET EmTransito = ") + (emTransito ? "TRUE" : "FALSE") +
                     (cobrador ? ", Pessoa_Id_Funcionario = :Pessoa_Id_Funcionario" : "") +
                     " WHERE Produto_Id = :Produto_Id AND " + numeros);
            if (cobrador) {
                if (*cobrador) q.ParamByName("Pessoa_Id_Funcionario").SetAsInteger(*cobrador);
                else q.ParamByName("Pessoa_Id_Funcionario").Clear(platform::FieldType::Integer);
            }
            q.ParamByName("Produto_Id").SetAsInteger(i.Produto_Id);
            q.ExecSQL();
        });
}

template <class T>
std::shared_ptr<T> Carregar(const TContextoChamada& ctx, const std::string& filtro, int32_t id) {
    auto q = ctx.CriarADQueryLeitura();
    auto r = std::make_shared<T>();
    q->SetSQL(TGenericDao::GerarSelect(*r, filtro));
    q->ParamByName("Id").SetAsInteger(id);
    q->Open();
    if (!q->Eof()) TGenericDao::SetarDados(*r, *q);
    return r;
}

template <class Item, class Lista>
void CarregarLista(const TContextoChamada& ctx, Lista& lista, const std::string& filtro, int32_t id) {
    auto q = ctx.CriarADQueryLeitura();
    Item modelo;
    q->SetSQL(TGenericDao::GerarSelect(modelo, filtro));
    q->ParamByName("Id").SetAsInteger(id);
    for (q->Open(); !q->Eof(); q->Next()) TGenericDao::SetarDados(lista.Add(), *q);
}

// A copy whose items are copies too: a confirmation round that lost a lock conflict was
// rolled back, so the next round must save from the caller's objects, not from ids the lost
// round gave them.
template <class Lista>
void CopiarItens(Lista& lista) {
    for (auto& p : lista)
        if (p) p = std::make_shared<typename Lista::value_type::element_type>(*p);
}

// A failed save is raised again as a plain error with its message.
template <class F>
void GravarEmTransacao(const TContextoChamada& ctx, F&& gravar) {
    platform::Connection& c = *ctx.ConexaoMysqlGravacao();
    try {
        platform::Transaction t(c);
        gravar(c);
        t.Commit();
    } catch (const std::exception& e) {
        // A lost lock conflict keeps its kind, so that a confirmation around this save runs again.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception(platform::MessageOf(e));
    }
}

}  // namespace

namespace {
constexpr const char* kRegraGravacao =
    "the user named must be the principal's; only the sending agency makes and edits a shipment (the "
    "origin, as recorded and as saved, must be the principal's agency); only a draft is saved, never as "
    "confirmed or received (a confirmed, received or reversed shipment is immutable); its items and "
    "trips must be its own and its destination an agency";
constexpr const char* kRegraConfirmacao =
    "the user named must be the principal's; only the sending agency confirms (the origin, as recorded "
    "and as saved, must be the principal's agency); only a draft is confirmed, its forms counted again "
    "under their locks and put in transit once";
constexpr const char* kRegraExclusao =
    "the row's shipment must have the principal's agency as origin (none recorded: refused) and still "
    "be a draft";
}  // namespace

void TSMRemessaEstoqueOO::Publish(platform::rpc::MethodTable<TSMRemessaEstoqueOO>& t) {
    namespace rule = platform::rpc::rule;
    orm::TRegistrarEntidade::Register<TCLRemessaEstoqueItem>();
    orm::TRegistrarEntidade::Register<TCLRemessaEstoque>();
    orm::TRegistrarEntidade::Register<TCLRemessaEstoqueCobItem>();
    orm::TRegistrarEntidade::Register<TCLRemessaEstoqueCobViagem>();
    orm::TRegistrarEntidade::Register<TCLRemessaEstoqueCob>();
    using M = TSMRemessaEstoqueOO;
    using platform::rpc::Out;
    t.Publish("CarregarDados", &M::CarregarDados, {"pId"})
        .Reads();
    t.Publish("CarregarDadosCob", &M::CarregarDadosCob, {"pId"})
        .Reads();
    t.Publish("Execute", &M::Execute, {"pRemessaEstoque"})
        .Writes(rule::Owner | rule::State, kRegraGravacao);
    t.Publish("ExecuteRemessaEstoqueCOb", &M::ExecuteRemessaEstoqueCOb, {"pRemessaEstoqueCob"})
        .Writes(rule::Owner | rule::State, kRegraGravacao);
    t.Publish("ConfirmarRemessaEstoque", &M::ConfirmarRemessaEstoque,
              {"pRemessaEstoque", Out("pEmbalagem"), Out("pProduto"), Out("pProdutoAgencia")})
        .Writes(rule::Owner | rule::State, kRegraConfirmacao);
    t.Publish("ConfirmarRemessaEstoqueCob", &M::ConfirmarRemessaEstoqueCob,
              {"pRemessaEstoqueCob", Out("pEmbalagem"), Out("pProduto")})
        .Writes(rule::Owner | rule::State, kRegraConfirmacao);
    t.Publish("EstornarRemessaEstoque", &M::EstornarRemessaEstoque, {"pRemessaEstoque", "pObs"})
        .Writes(rule::Owner | rule::State, regrasestoque::kEstornoRemessa);
    t.Publish("GerarEstornoRemessaEstoqueCobrador", &M::GerarEstornoRemessaEstoqueCobrador,
              {"RemessaEstoqueCob_Id", "Usuario_Id", "Obs"})
        .Writes(rule::Owner | rule::State, regrasestoque::kEstornoRemessa);
    t.Publish("ExcluirItemRemessaEstoque", &M::ExcluirItemRemessaEstoque, {"pItemRemessa_Id"})
        .Writes(rule::Owner | rule::State, kRegraExclusao);
    t.Publish("ExcluirItemRemessaEstoqueCob", &M::ExcluirItemRemessaEstoqueCob, {"pId"})
        .Writes(rule::Owner | rule::State, kRegraExclusao);
    t.Publish("ExcluirViagemRemessaEstoqueCob", &M::ExcluirViagemRemessaEstoqueCob, {"pId"})
        .Writes(rule::Owner | rule::State, kRegraExclusao);
    t.Publish("ProdutoDuplicadoItensRemessa", &M::ProdutoDuplicadoItensRemessa,
              {"pRemessa_Id", "pProduto_Id", "pNumeroInicial", "pNumeroFinal"})
        .Reads();
    t.Publish("VerificarPassagemNormalAgencia", &M::VerificarPassagemNormalAgencia,
              {"pRemessaEstoque_Id", "pAgenciaDestino"})
        .Reads();
    t.Publish("VerificarPassagemRequisitadaAgencia", &M::VerificarPassagemRequisitadaAgencia,
              {"pRemessaEstoque_Id", "pAgenciaDestino"})
        .Reads();
    t.Publish("CarregarItensRemessaEstoqueAutoDlg", &M::CarregarItensRemessaEstoqueAutoDlg,
              {"pImpresso", "pEmpresa", "pSeccionamento", "pProduto", "pDataIni", "pDataFim"})
        .Reads();
    t.Publish("CarregarItensRemessaEstoqueRequisitada", &M::CarregarItensRemessaEstoqueRequisitada,
              {"pEmpresa", "pSeccionamento", "pProduto", "pDataIni", "pDataFim"})
        .Reads();
    t.Publish("VerificarImpressoComFuncionario", &M::VerificarImpressoComFuncionario,
              {"pImpresso", "pEmpresa", "pSeccionamento", "pProduto", "pDataIni", "pDataFim"})
        .Reads();
    t.Publish("CarregarRemessaCobrador", &M::CarregarRemessaCobrador, {"pRemessa_Id"})
        .Reads();
    t.Publish("ItensRecebido", &M::ItensRecebido, {"pRemessa_Id"})
        .Reads();
    t.Publish("ItensRecebidoRemessaEstoqueCob", &M::ItensRecebidoRemessaEstoqueCob, {"pId"})
        .Reads();
    t.Publish("ImprimirRemessa", &M::ImprimirRemessa, {"pRemessa_Id"})
        .Reads();
    t.Publish("ImprimirRemessaEstoqueCob", &M::ImprimirRemessaEstoqueCob, {"pId"})
        .Reads();
}

// ---- Loading ----

std::shared_ptr<TCLRemessaEstoque> TSMRemessaEstoqueOO::CarregarDados(int32_t pId) {
    auto r = Carregar<TCLRemessaEstoque>(ContextoDe(*this), "RemessaEstoque.Id = :Id", pId);
    CarregarLista<TCLRemessaEstoqueItem>(ContextoDe(*this), r->Itens, "RemessaEstoqueItem.RemessaEstoque_Id = :Id ORDER BY "
                                                   "RemessaEstoqueItem.Id", pId);
    return r;
}

std::shared_ptr<TCLRemessaEstoqueCob> TSMRemessaEstoqueOO::CarregarDadosCob(int32_t pId) {
    auto r = Carregar<TCLRemessaEstoqueCob>(ContextoDe(*this), "RemessaEstoqueCob.Id = :Id", pId);
    CarregarLista<TCLRemessaEstoqueCobItem>(ContextoDe(*this), r->Itens, "RemessaEstoqueCobItem.RemessaEstoqueCob_Id = :Id ORDER BY "
                                                      "RemessaEstoqueCobItem.Id", pId);
    CarregarLista<TCLRemessaEstoqueCobViagem>(ContextoDe(*this), r->Viagens, "RemessaEstoqueCobViagem.RemessaEstoqueCob_Id = :Id ORDER BY "
                                                          "RemessaEstoqueCobViagem.Id", pId);
    return r;
}

// ---- Saving ----

namespace {

// The items and trips are written on behalf of the header's user, and a new header's
// items and trips (header key 0) become its own.
template <class Filho>
void PrepararFilho(Filho& f, int32_t& chave, const orm::TKaEntidadeGenerica& cabecalho, int32_t id) {
    f.UsuarioHistorico = cabecalho.UsuarioHistorico;
    if (chave == 0) chave = id;
}

// True when the shipment already holds an item of that product and interval. On the write
// connection the read takes a lock: a confirmation saves through here before it locks its
// forms, and a plain read would fix the snapshot its checks see too early.
bool ItemExiste(platform::Connection* c, const estoque::TTabelasRemessa& t, int32_t remessa, int32_t produto,
                int32_t inicial, int32_t final, bool travar = false) {
    platform::Query q(c);
    q.SetSQL(std::string("SELECT Id FROM ") + t.Item + " WHERE " + t.ChaveItem +
             " = :Remessa_Id AND Produto_Id = :Produto_Id AND NumeroInicial = :NumeroInicial AND NumeroFinal = "
             ":NumeroFinal LIMIT 1" + (travar ? " LOCK IN SHARE MODE" : ""));
    q.ParamByName("Remessa_Id").SetAsInteger(remessa);
    q.ParamByName("Produto_Id").SetAsInteger(produto);
    q.ParamByName("NumeroInicial").SetAsInteger(inicial);
    q.ParamByName("NumeroFinal").SetAsInteger(final);
    q.Open();
    return !q.Eof();
}

// A save of a shipment, checked under its header's lock before anything is written. Only
// the sending agency makes and edits a shipment of its forms, and only while it is a draft:
// a confirmed shipment's forms are in transit as its items were when they were counted, so
// neither its destination nor its items change after that. The screen's save keeps a draft
// a draft; the confirmation's save (`confirmando`) confirms one. Receipt is the receipt's.
// Reads of the write connection here take locks: a confirmation saves through here before
// it locks its forms (see Confirmar).
template <class Remessa>
void VerificarGravacao(const TContextoChamada& ctx, platform::Connection& c, const estoque::TTabelasRemessa& t, const char* tabelaEstorno,
                       const Remessa& r, bool confirmando) {
    // A new shipment's state is the one it is saved with, judged below.
    platform::escritas::Verificado(platform::rpc::rule::State);
    if (r.Id != 0) {
        ExigirRascunhoDaOrigem(EstadoTravado(c, t, tabelaEstorno, r.Id), confirmando);
    } else if (confirmando) {
        throw platform::Exception(kMsgRemessaNaoEncontrada);
    }
    estoque::VerificarOrigemDoPrincipal(r.Seccionamento_Id_Origem);
    if (!confirmando && r.Confirmada != 0) throw platform::Exception(estoque::kMsgRemessaConfirmaPelaConfirmacao);
    if (double(r.DataRecebimento) != 0.0 || double(r.HoraRecebimento) != 0.0)
        throw platform::Exception(estoque::kMsgRemessaRecebePeloRecebimento);
    // On the read connection: a plain read here would fix the snapshot the confirmation's
    // checks see, and agencies are not deleted under a shipment.
    platform::Query q(ctx.ConexaoMysqlLeitura());
    q.SetSQL("SELECT 1 FROM Seccionamento WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(r.Seccionamento_Id_Destino);
    q.Open();
    if (q.Eof()) throw platform::Exception(kMsgDestinoInexistente);
}

// An item or trip is saved into the shipment being saved only: its header key must be the
// shipment's, and a row it names by id must already be one of the shipment's.
void ExigirFilhoDaRemessa(platform::Connection& c, const char* tabela, const char* chave, int32_t id,
                          int32_t cabecalho, int32_t remessa) {
    if (cabecalho != remessa) throw platform::Exception(kMsgFilhoDeOutraRemessa);
    if (id == 0) return;
    platform::Query q(&c);
    q.SetSQL(std::string("SELECT ") + chave + " FROM " + tabela + " WHERE Id = :Id FOR UPDATE");
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();
    if (!q.Eof() && (q.Fields(0).IsNull() || q.Fields(0).AsInteger() != remessa))
        throw platform::Exception(kMsgFilhoDeOutraRemessa);
}

}  // namespace

void TSMRemessaEstoqueOO::GravarRemessa(TCLRemessaEstoque& r, bool confirmando) {
    const estoque::TTabelasRemessa& t = estoque::kRemessaAgencia;
    GravarEmTransacao(ContextoDe(*this), [&](platform::Connection& c) {
        VerificarGravacao(ContextoDe(*this), c, t, "EstornoRemessaEstoque", r, confirmando);
        TGenericDao::Salvar(r, c);
        for (auto& i : r.Itens) {
            if (!i) continue;
            PrepararFilho(*i, i->RemessaEstoque_Id, r, r.Id);
            ExigirFilhoDaRemessa(c, t.Item, t.ChaveItem, i->Id, i->RemessaEstoque_Id, r.Id);
            if (!ItemExiste(ContextoDe(*this).ConexaoMysqlLeitura(), t, r.Id, i->Produto_Id, i->NumeroInicial,
                            i->NumeroFinal))
                TGenericDao::Salvar(*i, c);
        }
    });
}

void TSMRemessaEstoqueOO::GravarRemessaCob(TCLRemessaEstoqueCob& r, bool confirmando) {
    const estoque::TTabelasRemessa& t = estoque::kRemessaCobrador;
    GravarEmTransacao(ContextoDe(*this), [&](platform::Connection& c) {
        VerificarGravacao(ContextoDe(*this), c, t, "EstornoRemessaEstoqueCob", r, confirmando);
        TGenericDao::Salvar(r, c);
        for (auto& i : r.Itens) {
            if (!i) continue;
            PrepararFilho(*i, i->RemessaEstoqueCob_Id, r, r.Id);
            ExigirFilhoDaRemessa(c, t.Item, t.ChaveItem, i->Id, i->RemessaEstoqueCob_Id, r.Id);
            if (!ItemExiste(&c, t, r.Id, i->Produto_Id, i->NumeroInicial, i->NumeroFinal, true))
                TGenericDao::Salvar(*i, c);
        }
        for (auto& v : r.Viagens) {
            if (!v) continue;
            PrepararFilho(*v, v->RemessaEstoqueCob_Id, r, r.Id);
            ExigirFilhoDaRemessa(c, "RemessaEstoqueCobViagem", t.ChaveItem, v->Id, v->RemessaEstoqueCob_Id, r.Id);
            TGenericDao::Salvar(*v, c);
        }
    });
}

namespace {

// Two terminals saving shipments at once can deadlock on the items' index gaps (the item
// look-up locks them). The loser's round was rolled back whole, the ids it took with it, so
// it runs again from the shipment as it was sent; `gravar` saves a deep copy, which goes
// back to the caller once saved. Inside a caller's transaction the conflict is the caller's.
template <class Remessa, class Copiar, class Gravar>
void GravarDeNovoSePerder(const TContextoChamada& ctx, Remessa& remessa, Copiar&& copiar, Gravar&& gravar) {
    if (ctx.ConexaoMysqlGravacao()->InTransaction()) {
        gravar(remessa);
        return;
    }
    Remessa enviada = remessa;
    copiar(enviada);
    platform::RetryOnLockConflict("Gravação de remessa", [&] {
        Remessa copia = enviada;
        copiar(copia);
        gravar(copia);
        remessa = copia;
    });
}

}  // namespace

void TSMRemessaEstoqueOO::Execute(TCLRemessaEstoque& pRemessaEstoque) {
    VerificarPrincipalUsuario(pRemessaEstoque.UsuarioHistorico);
    GravarDeNovoSePerder(ContextoDe(*this), 
        pRemessaEstoque, [](TCLRemessaEstoque& r) { CopiarItens(r.Itens); },
        [&](TCLRemessaEstoque& r) { GravarRemessa(r, false); });
}

void TSMRemessaEstoqueOO::ExecuteRemessaEstoqueCOb(TCLRemessaEstoqueCob& pRemessaEstoqueCob) {
    VerificarPrincipalUsuario(pRemessaEstoqueCob.UsuarioHistorico);
    GravarDeNovoSePerder(ContextoDe(*this), 
        pRemessaEstoqueCob,
        [](TCLRemessaEstoqueCob& r) {
            CopiarItens(r.Itens);
            CopiarItens(r.Viagens);
        },
        [&](TCLRemessaEstoqueCob& r) { GravarRemessaCob(r, false); });
}

// ---- Confirming ----

namespace {

// Locks the header row and nothing else (no consistent read: see Confirmar).
void TravarCabecalho(platform::Connection& c, const estoque::TTabelasRemessa& t, int32_t id) {
    platform::Query q(&c);
    q.SetSQL(std::string("SELECT Id FROM ") + t.Cabecalho + " WHERE Id = :Id FOR UPDATE");
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();
}

// The write half of a confirmation, once the checks on the read connection passed: saves
// the header (confirmed) and items through `gravar`, locks the items' forms, checks again
// and, when every item still passes, runs `mover` and commits. Until the forms are locked
// the transaction reads only with locks, so its first plain read (the checks) sees every
// confirmation committed before it got the locks.
template <class Gravar, class Mover>
TVerificacoes Confirmar(const TContextoChamada& ctx, const estoque::TTabelasRemessa& t, const char* tabelaEstorno, int32_t id,
                        platform::TDateTime dataRemessa, Gravar&& gravar, Mover&& mover) {
    platform::Connection& c = *ctx.ConexaoMysqlGravacao();
    // Two terminals confirming shipments that share forms can deadlock on the forms' rows;
    // the loser's round was rolled back whole, so it runs again and then sees the winner's.
    return platform::RetryOnLockConflict("Confirmação de remessa", [&] {
        platform::Transaction tr(c);
        TravarCabecalho(c, t, id);
        gravar();
        const std::vector<TIntervalo> itens = ItensGravados(&c, t, id, true);
        estoque::TravarImpressos(c, itens);
        const TCabecalhoOO cab = LerCabecalho(&c, t, tabelaEstorno, id, false);
        VerificarContrato(&c, cab.Destino_Codigo, dataRemessa);
        TVerificacoes v = VerificarItens(ctx, &c, t, id);
        if (v.Passou()) {
            mover(c, itens, cab);
            tr.Commit();
        }
        return v;
    });
}

}  // namespace

bool TSMRemessaEstoqueOO::ConfirmarRemessaEstoque(const TCLRemessaEstoque& pRemessaEstoque, Variant& pEmbalagem,
                                                  Variant& pProduto, Variant& pProdutoAgencia) {
    pEmbalagem = Variant();
    pProduto = Variant();
    pProdutoAgencia = Variant();
    VerificarPrincipalUsuario(pRemessaEstoque.UsuarioHistorico);
    const estoque::TTabelasRemessa& t = estoque::kRemessaAgencia;
    platform::Connection* leitura = ContextoDe(*this).ConexaoMysqlLeitura();
    if (ItensGravados(leitura, t, pRemessaEstoque.Id, false).empty()) throw platform::Exception(kMsgSemItens);
    // Answered before the checks, which would only report its forms unavailable; the
    // confirming transaction asks again under the header's lock.
    ExigirRascunhoDaOrigem(LerCabecalho(leitura, t, "EstornoRemessaEstoque", pRemessaEstoque.Id, false), true);
    VerificarContrato(leitura, pRemessaEstoque.Destino_Codigo, pRemessaEstoque.DataRemessa);
    TVerificacoes v = VerificarItens(ContextoDe(*this), leitura, t, pRemessaEstoque.Id);
    if (v.Passou()) {
        TCLRemessaEstoque gravada = pRemessaEstoque;
        gravada.Confirmada = 1;
        gravada.DataRemessa = platform::Today();
        gravada.HoraRemessa = platform::TimeOf(platform::Now());
        v = Confirmar(ContextoDe(*this), 
            t, "EstornoRemessaEstoque", pRemessaEstoque.Id, pRemessaEstoque.DataRemessa,
            [&] {
                TCLRemessaEstoque copia = gravada;
                CopiarItens(copia.Itens);
                GravarRemessa(copia, true);
            },
            [&](platform::Connection& c, const std::vector<TIntervalo>& itens, const TCabecalhoOO& cab) {
                MarcarEmTransito(c, itens, true, nullptr);
                if (GeraInventario(ContextoDe(*this), cab.Origem_Codigo)) GravarInventarioRemessa(pRemessaEstoque.Id, cab.Origem_Id, "Saída");
            });
        if (v.Passou()) return true;
    }
    pEmbalagem = v.Embalagem;
    pProduto = v.Produto;
    pProdutoAgencia = v.ProdutoAgencia;
    return false;
}

bool TSMRemessaEstoqueOO::ConfirmarRemessaEstoqueCob(const TCLRemessaEstoqueCob& pRemessaEstoqueCob, Variant& pEmbalagem,
                                                     Variant& pProduto) {
    pEmbalagem = Variant();
    pProduto = Variant();
    VerificarPrincipalUsuario(pRemessaEstoqueCob.UsuarioHistorico);
    const estoque::TTabelasRemessa& t = estoque::kRemessaCobrador;
    platform::Connection* leitura = ContextoDe(*this).ConexaoMysqlLeitura();
    ExigirRascunhoDaOrigem(LerCabecalho(leitura, t, "EstornoRemessaEstoqueCob", pRemessaEstoqueCob.Id, false), true);
    VerificarContrato(leitura, pRemessaEstoqueCob.Destino_Codigo, pRemessaEstoqueCob.DataRemessa);
    TVerificacoes v = VerificarItens(ContextoDe(*this), leitura, t, pRemessaEstoqueCob.Id);
    if (v.Passou()) {
        TCLRemessaEstoqueCob gravada = pRemessaEstoqueCob;
        const platform::TDateTime agora = platform::Now();
        gravada.Confirmada = 1;
        gravada.DataRemessa = platform::DateOf(agora);
        gravada.HoraRemessa = platform::TimeOf(agora);
        v = Confirmar(ContextoDe(*this), 
            t, "EstornoRemessaEstoqueCob", pRemessaEstoqueCob.Id, pRemessaEstoqueCob.DataRemessa,
            [&] {
                TCLRemessaEstoqueCob copia = gravada;
                CopiarItens(copia.Itens);
                CopiarItens(copia.Viagens);
                GravarRemessaCob(copia, true);
            },
            [&](platform::Connection& c, const std::vector<TIntervalo>& itens, const TCabecalhoOO&) {
                MarcarEmTransito(c, itens, true, &gravada.Pessoa_Id_Cobrador);
            });
        if (v.Passou()) return true;
    }
    pEmbalagem = v.Embalagem;
    pProduto = v.Produto;
    return false;
}

void TSMRemessaEstoqueOO::GravarInventarioRemessa(int32_t Remessa_Id, int32_t Seccionamento_Id,
                                                  const std::string& Tipo) {
    // On the write connection: the items may have been saved in this very transaction.
    platform::Connection* c = ContextoDe(*this).ConexaoMysqlGravacao();
    platform::Query itens(c);
    itens.SetSQL("SELECT RemessaEstoqueItem.Produto_Id, RemessaEstoqueItem.NumeroInicial, "
                 "RemessaEstoqueItem.NumeroFinal FROM RemessaEstoqueItem JOIN Produto ON Produto.Id = "
                 "RemessaEstoqueItem.Produto_Id WHERE RemessaEstoqueItem.RemessaEstoque_Id = :Id AND Produto.Numerado "
                 "ORDER BY RemessaEstoqueItem.Id");
    itens.ParamByName("Id").SetAsInteger(Remessa_Id);
    itens.Open();
    platform::Query proc(c);
    proc.SetSQL("CALL Proc_ProdutoInventario(:Tipo, :Seccionamento_Id, :Produto_Id, :Numero_Inicial, :Numero_Final)");
    for (; !itens.Eof(); itens.Next()) {
        proc.ParamByName("Tipo").SetAsString(Tipo);
        proc.ParamByName("Seccionamento_Id").SetAsInteger(Seccionamento_Id);
        proc.ParamByName("Produto_Id").SetAsInteger(itens.Fields(0).AsInteger());
        proc.ParamByName("Numero_Inicial").SetAsInteger(itens.Fields(1).AsInteger());
        proc.ParamByName("Numero_Final").SetAsInteger(itens.Fields(2).AsInteger());
        proc.ExecSQL();
    }
}

// ---- Reversals ----

bool TSMRemessaEstoqueOO::EstornarRemessaEstoque(const TCLRemessaEstoque& pRemessaEstoque, const std::string& pObs) {
    VerificarPrincipalUsuario(pRemessaEstoque.UsuarioHistorico);
    const estoque::TTabelasRemessa& t = estoque::kRemessaAgencia;
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    platform::Transaction tr(c);
    estoque::VerificarRemessaDoPrincipal(c, t.Cabecalho, pRemessaEstoque.Id);
    // Under the header's lock, so that two reversals of one shipment never both write.
    const TCabecalhoOO cab = LerCabecalho(&c, t, "EstornoRemessaEstoque", pRemessaEstoque.Id, true);
    if (!cab.Existe) throw platform::Exception("Remessa não encontrada.");
    platform::escritas::Verificado(platform::rpc::rule::State);
    if (cab.Estornada) throw platform::Exception(kMsgJaEstornado);
    if (cab.Recebida) throw platform::Exception(kMsgJaRecebida);
    platform::Query q(&c);
    q.SetSQL("INSERT INTO EstornoRemessaEstoque (RemessaEstoque_Id, Usuario_Id, DataEstorno, HoraEstorno, Obs) "
             "VALUES (:Id, :Usuario_Id, CURRENT_DATE, CURRENT_TIME, :Obs)");
    q.ParamByName("Id").SetAsInteger(pRemessaEstoque.Id);
    q.ParamByName("Usuario_Id").SetAsInteger(pRemessaEstoque.UsuarioHistorico);
    q.ParamByName("Obs").SetAsString(pObs);
    q.ExecSQL();
    // A shipment never confirmed put no form in transit and recorded no movement: its
    // items' forms may be in transit for another shipment and stay so.
    if (cab.Confirmada) {
        if (GeraInventario(ContextoDe(*this), cab.Origem_Codigo)) GravarInventarioRemessa(pRemessaEstoque.Id, cab.Origem_Id, "Entrada");
        MarcarEmTransito(c, ItensGravados(&c, t, pRemessaEstoque.Id, true), false, nullptr);
    }
    tr.Commit();
    return true;
}

bool TSMRemessaEstoqueOO::GerarEstornoRemessaEstoqueCobrador(int32_t RemessaEstoqueCob_Id, int32_t Usuario_Id,
                                                             const std::string& Obs) {
    VerificarPrincipalUsuario(Usuario_Id);
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    platform::RetryTransaction(c, "Estorno de remessa de cobrador", [&](platform::Connection& c) {
        estoque::VerificarRemessaDoPrincipal(c, estoque::kRemessaCobrador.Cabecalho, RemessaEstoqueCob_Id);
        // Under the header's lock: a shipment is reversed once, and never after its receipt.
        const TCabecalhoOO cab = LerCabecalho(&c, estoque::kRemessaCobrador, "EstornoRemessaEstoqueCob",
                                            RemessaEstoqueCob_Id, true);
        if (!cab.Existe) throw platform::Exception("Não foi possivel gerar estorno de remessa cobrador!");
        platform::escritas::Verificado(platform::rpc::rule::State);
        if (cab.Estornada) throw platform::Exception(kMsgJaEstornado);
        if (cab.Recebida) throw platform::Exception(kMsgJaRecebida);
        platform::Query q(&c);
        q.SetSQL("INSERT INTO EstornoRemessaEstoqueCob(RemessaEstoqueCob_Id, Usuario_Id, DataEstorno, HoraEstorno, "
                 "Obs) VALUES(:Id, :Usuario_Id, CURRENT_DATE, CURRENT_TIME, :Obs)");
        q.ParamByName("Id").SetAsInteger(RemessaEstoqueCob_Id);
        q.ParamByName("Usuario_Id").SetAsInteger(Usuario_Id);
        q.ParamByName("Obs").SetAsString(Obs);
        if (q.ExecSQL() == 0) throw platform::Exception("Não foi possivel gerar estorno de remessa cobrador!");
    });
    return true;
}

// ---- Deletions ----

namespace {
// Deletes an item or trip of a shipment of kind `t`: only the sending agency's, and only
// while the shipment is a draft (a confirmed shipment's items are what was counted and put
// in transit). A row whose shipment cannot be told is refused to a terminal.
void Excluir(const TContextoChamada& ctx, const char* tabela, const estoque::TTabelasRemessa& t, const char* tabelaEstorno, int32_t id,
             const char* mensagem) {
    platform::Connection& c = *ctx.ConexaoMysqlGravacao();
    platform::RetryTransaction(c, mensagem, [&](platform::Connection& c) {
        platform::Query h(&c);
        h.SetSQL(std::string("SELECT IFNULL(") + t.ChaveItem + ", 0) FROM " + tabela + " WHERE Id = :Id");
        h.ParamByName("Id").SetAsInteger(id);
        h.Open();
        if (h.Eof()) return;
        const int32_t remessa = h.Fields(0).AsInteger();
        // The header's lock before the row's, as a save takes them.
        const TCabecalhoOO cab = remessa ? EstadoTravado(c, t, tabelaEstorno, remessa) : TCabecalhoOO{};
        estoque::VerificarOrigemDoPrincipal(cab.Existe ? cab.Origem_Id : 0);
        if (cab.Estornada) throw platform::Exception(kMsgJaEstornado);
        if (cab.Recebida) throw platform::Exception(kMsgJaRecebida);
        if (cab.Confirmada) throw platform::Exception(estoque::kMsgRemessaConfirmadaImutavel);
        try {
            platform::Query q(&c);
            q.SetSQL(std::string("DELETE FROM ") + tabela + " WHERE Id = :Id AND IFNULL(" + t.ChaveItem +
                     ", 0) = :Remessa");
            q.ParamByName("Id").SetAsInteger(id);
            q.ParamByName("Remessa").SetAsInteger(remessa);
            q.ExecSQL();
        } catch (const std::exception& e) {
            if (platform::IsLockConflict(e)) throw;
            throw platform::Exception(mensagem);
        }
    });
}
}  // namespace

void TSMRemessaEstoqueOO::ExcluirItemRemessaEstoque(int32_t pItemRemessa_Id) {
    Excluir(ContextoDe(*this), "RemessaEstoqueItem", estoque::kRemessaAgencia, "EstornoRemessaEstoque", pItemRemessa_Id,
            "Não foi possivel excluir item!");
}

void TSMRemessaEstoqueOO::ExcluirItemRemessaEstoqueCob(int32_t pId) {
    Excluir(ContextoDe(*this), "RemessaEstoqueCobItem", estoque::kRemessaCobrador, "EstornoRemessaEstoqueCob", pId,
            "Não foi possivel excluir item!");
}

bool TSMRemessaEstoqueOO::ExcluirViagemRemessaEstoqueCob(int32_t pId) {
    Excluir(ContextoDe(*this), "RemessaEstoqueCobViagem", estoque::kRemessaCobrador, "EstornoRemessaEstoqueCob", pId,
            "Não foi possivel excluir viagem!");
    return true;
}

bool TSMRemessaEstoqueOO::ProdutoDuplicadoItensRemessa(int32_t pRemessa_Id, int32_t pProduto_Id,
                                                       int32_t pNumeroInicial, int32_t pNumeroFinal) {
    return ItemExiste(ContextoDe(*this).ConexaoMysqlLeitura(), estoque::kRemessaAgencia, pRemessa_Id, pProduto_Id,
                      pNumeroInicial, pNumeroFinal);
}
