// Form-stock benchmark over TCP. ConfirmarRemessaEstoque of a saved agency shipment of 1,
// 10 and 50 items of 50 forms each (a product, its forms and the shipment made for every
// iteration, outside the timing), against the statements the call sent (aim: at most 2x),
// with the statements per item. CarregarItensRemessaEstoqueAutoDlg over 10 000 forms of
// one agency, against a bare Connector/C fetch of the same rows (aim: at most 2x per row).
// The classic module's agent confirmation of 1, 10 and 100 packages of 50 forms, the
// cancellation write-off of 500 forms that never carried a ticket, and the movement list of
// one form, each against its statements (aim: at most 2x), with the statements per form.
// ConsultarPassagem over a month of 2000 tickets against a bare fetch of the same rows (aim:
// at most 2x per row); ConfirmarExcessoBagagem_v3 and ConfirmarPassagemVinculo, each on a
// passenger ticket, sale and form made outside the timing, against their statements.
// Everything made here is removed at the end. Needs the private MariaDB: eval
// "$(scripts/db env)" first; run by hand.
#include <benchmark/benchmark.h>

#include <mysql.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../db/BareMysql.h"
#include "platform/db/Query.h"
#include "platform/rpc/Transfer.h"
#include "stock/tbBaixaEstoque.h"
#include "stock/tbRemessaEstoque.h"
#include "base/uTipo_Agencia.h"
#include "base/uTipo_Fiscal.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "support/Bancada.h"

namespace {

// Shared by all the benchmarks below. The common pattern is a warm-up call, Zerar, the timed loop
// and then Registrar, so that the first call's costs stay out of the figures.
velumar::bench::Bancada g_bancada("velumar_bench_estoque");
// Delete statements, run from front to back by main's last callback. Rows that others depend on
// are appended, and rows that refer to them go in at the front, so dependants go first. Anything
// new made here must queue its own delete with this in mind.
std::vector<std::string> g_limpeza;
// Also the mark by which main's label callback knows the list benchmark, through its unit count;
// another benchmark with the same count would be labelled per form as well.
constexpr int kFormasLista = 10000;
// An empty g_agenciaLista means that PrepararLista has not run yet.
std::string g_agenciaLista, g_produtoLista, g_selectLista;
// Mean milliseconds per call. Zero means not measured, and main then prints no ratio.
double g_msLista = 0, g_msBare = 0;

// A connection apart from the client's, for making and removing data; it is opened on first use
// and stays open until exit, since the clean-up needs it.
platform::Connection& Banco() {
    static std::unique_ptr<platform::Connection> db = [] {
        auto c = std::make_unique<platform::Connection>(velumar::bench::ParametrosBanco(false), "BenchEstoque");
        c->Open();
        // The numbering query in ProdutoComFormas recurses once per form, up to 10000 here, so the
        // limit of this session has to lie above that.
        c->ExecSQL("SET SESSION max_recursive_iterations = 100000");
        return c;
    }();
    return *db;
}

// For inserts of a single row: the id is read back from the same connection right after the
// statement. The bulk inserts go straight to ExecSQL because one id would not describe them.
int32_t Inserir(const std::string& sql) {
    Banco().ExecSQL(sql);
    return int32_t(Banco().LastInsertId());
}

// Process id and a counter keep names apart between runs and within one. Process 123456 gets
// 23456_1 on its first call and 23456_2 on the next.
std::string Sufixo() {
    static int n = 0;
    return std::to_string(::getpid() % 100000) + "_" + std::to_string(++n);
}

// A product in indivisible packages of 50 with forms 1..n at agency `agencia`.
int32_t ProdutoComFormas(int n, int32_t agencia, std::string* codigo = nullptr, std::string* modeloCodigo = nullptr) {
    // One suffix names both model and product, cut to 9 and 19 characters. With a five-digit
    // process id, nine characters hold the counter up to 999; past that, two model codes could
    // come out equal.
    const std::string s = Sufixo();
    const int32_t embalagem = Inserir("INSERT INTO VRK.Embalagem (Descricao, Quantidade, Divisivel) VALUES ('Bench', 50, 0)");
    const int32_t modelo = Inserir("INSERT INTO VRK.ModeloImpresso (Codigo) VALUES ('B" + s.substr(0, 9) + "')");
    const int32_t serie = Inserir("INSERT INTO VRK.SerieImpresso (Codigo) VALUES ('1')");
    const std::string c = "B" + s.substr(0, 19);
    // Company 2201 is not made here, so it must already be in the database. The write-off's
    // clean-up also looks up the company code through it.
    const int32_t produto = Inserir("INSERT INTO VRK.Produto (Codigo, Descricao, Embalagem_Id, Pessoa_Id_Empresa, Tipo, "
                                    "ControlaEstoque, Numerado) VALUES ('" + c + "', 'Bench', " +
                                    std::to_string(embalagem) + ", 2201, 'Impresso', 1, 1)");
    const std::string p = std::to_string(produto);
    Banco().ExecSQL("INSERT INTO VRK.ProdutoImpresso (Produto_Id, Tipo, ModeloImpresso_Id, SerieImpresso_Id) VALUES (" + p +
                    ", 'Passagem', " + std::to_string(modelo) + ", " + std::to_string(serie) + ")");
    // A single statement makes all the forms, numbered 1 to n and placed at the agency. The series
    // starts with 1 before it tests the limit, so n must be at least 1.
    Banco().ExecSQL("INSERT INTO VRK.ProdutoIndividual (Produto_Id, Numero, Seccionamento_Id) WITH RECURSIVE n(i) AS "
                    "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(n) + ") SELECT " + p + ", i, " +
                    std::to_string(agencia) + " FROM n");
    // Removal runs from the forms to the product and then to the model, series and package it
    // points to. Callers put the deletes of their own rows in front of these.
    g_limpeza.push_back("DELETE FROM VRK.ProdutoInventario WHERE Produto_Id = " + p);
    g_limpeza.push_back("DELETE FROM VRK.ProdutoIndividual WHERE Produto_Id = " + p);
    g_limpeza.push_back("DELETE FROM VRK.ProdutoImpresso WHERE Produto_Id = " + p);
    g_limpeza.push_back("DELETE FROM VRK.Produto WHERE Id = " + p);
    g_limpeza.push_back("DELETE FROM VRK.ModeloImpresso WHERE Id = " + std::to_string(modelo));
    g_limpeza.push_back("DELETE FROM VRK.SerieImpresso WHERE Id = " + std::to_string(serie));
    g_limpeza.push_back("DELETE FROM VRK.Embalagem WHERE Id = " + std::to_string(embalagem));
    // Both codes are optional; callers that work by product id leave them out.
    if (codigo) *codigo = c;
    if (modeloCodigo) *modeloCodigo = "B" + s.substr(0, 9);
    return produto;
}

// A saved shipment from agency 0001 to the demo agency 0120 of n items of 50 forms.
boost::json::value RemessaSalva(int n) {
    // Makes exactly the forms the items will use, at the origin agency: 10 items take forms 1 to
    // 500 of one product.
    const int32_t produto = ProdutoComFormas(50 * n, 1);
    TCLRemessaEstoque r;
    // Stored as not confirmed, the state the timed call starts from. Agency ids 1 and 2203 are
    // expected to exist already.
    r.Id = Inserir("INSERT INTO VRK.RemessaEstoque (Lote, Seccionamento_Id_Origem, Seccionamento_Id_Destino, "
                   "DataRemessa, Confirmada) VALUES ('Bench', 1, 2203, CURRENT_DATE, 0)");
    const std::string id = std::to_string(r.Id);
    // The object repeats what was just stored, because the call receives the whole shipment and
    // not just its id; the two must be kept alike.
    r.Seccionamento_Id_Origem = 1;
    r.Seccionamento_Id_Destino = 2203;
    r.Origem_Codigo = "0001";
    r.Destino_Codigo = "0120";
    r.Lote = "Bench";
    r.DataRemessa = platform::Today();
    r.UsuarioHistorico = 3002;
    // Item i covers one whole package: i = 2 gives 50 * 2 + 1 = 101 to 150. The ranges touch
    // without overlapping, as the package cannot be split.
    for (int i = 0; i < n; ++i) {
        auto& item = r.Itens.Add();
        item.Produto_Id = produto;
        item.NumeroInicial = 50 * i + 1;
        item.NumeroFinal = 50 * i + 50;
        item.RemessaEstoque_Id = r.Id;
        // The id given by the database goes into the object, so the item sent is the item saved.
        item.Id = Inserir("INSERT INTO VRK.RemessaEstoqueItem (RemessaEstoque_Id, Produto_Id, NumeroInicial, "
                          "NumeroFinal) VALUES (" + id + ", " + std::to_string(produto) + ", " +
                          std::to_string(item.NumeroInicial) + ", " + std::to_string(item.NumeroFinal) + ")");
    }
    // Placed at the front so that both run before the deletes of the product, which
    // ProdutoComFormas has already queued.
    g_limpeza.insert(g_limpeza.begin(), "DELETE FROM VRK.RemessaEstoqueItem WHERE RemessaEstoque_Id = " + id);
    g_limpeza.insert(g_limpeza.begin(), "DELETE FROM VRK.RemessaEstoque WHERE Id = " + id);
    return platform::rpc::TransferToJson(r);
}

void BM_ConfirmarRemessaEstoque(benchmark::State& state) {
    const int n = int(state.range(0));
    auto& c = g_bancada.Cliente();
    c.Call("TSMRemessaEstoqueOO", "ConfirmarRemessaEstoque", {RemessaSalva(n)});  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) {
        // Making the shipment takes many statements and must not be timed. Each call confirms a
        // shipment of its own, since confirming changes the stored state.
        state.PauseTiming();
        const boost::json::value r = RemessaSalva(n);
        state.ResumeTiming();
        auto resposta = c.Call("TSMRemessaEstoqueOO", "ConfirmarRemessaEstoque", {r});
        // A refused shipment would be a cheap call and would flatter the result, so a false answer
        // marks the run as failed.
        if (!resposta.Result.as_bool()) state.SkipWithError("remessa não confirmada");
    }
    // The last argument must equal the name the library builds from the registration, argument and
    // iteration count included, as in BM_ConfirmarRemessaEstoque/10/iterations:20. Changing
    // Iterations below means changing it here.
    g_bancada.Registrar("ConfirmarRemessaEstoque/" + std::to_string(n), state, n,
                        "BM_ConfirmarRemessaEstoque/" + std::to_string(n) + "/iterations:20");
}

void PrepararLista() {
    // Both the list and its bare fetch call this; whichever runs first makes the data, so either
    // can be run alone.
    if (!g_agenciaLista.empty()) return;
    // An agency of its own keeps other stock out of the list, so the row count is known. The code
    // is L plus at most nine characters.
    g_agenciaLista = "L" + Sufixo().substr(0, 9);
    const int32_t agencia = Inserir("INSERT INTO VRK.Seccionamento (Codigo, Nome) VALUES ('" + g_agenciaLista +
                                    "', 'Bench estoque')");
    ProdutoComFormas(kFormasLista, agencia, &g_produtoLista);
    // Appended after the product's deletes, because the forms refer to this agency and have to go
    // before it.
    g_limpeza.push_back("DELETE FROM VRK.Seccionamento WHERE Id = " + std::to_string(agencia));
    // The statement the list runs, with its values in place.
    g_selectLista =
        "SELECT Produto.Id AS Produto_Id, Produto.Codigo AS Produto_Codigo, Produto.Descricao AS Produto_Descricao, "
        "PessoaEmpresa.Codigo AS Empresa_Codigo, ModeloImpresso.Codigo AS Modelo_Codigo, SerieImpresso.Codigo AS "
        "Serie_Codigo, ProdutoIndividual.Numero AS Produto_Numero FROM ProdutoIndividual FORCE INDEX(Seccionamento) "
        "JOIN Seccionamento ON Seccionamento.Id = ProdutoIndividual.Seccionamento_Id JOIN Produto ON Produto.Id = "
        "ProdutoIndividual.Produto_Id LEFT JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa "
        "LEFT JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id LEFT JOIN ModeloImpresso ON "
        "ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id LEFT JOIN SerieImpresso ON SerieImpresso.Id = "
        "ProdutoImpresso.SerieImpresso_Id WHERE Seccionamento.Codigo = '" + g_agenciaLista + "' AND ('' = '' OR "
        "PessoaEmpresa.Codigo = '') AND ('" + g_produtoLista + "' = '' OR Produto.Codigo = '" + g_produtoLista +
        "') AND NOT ProdutoIndividual.EmTransito ORDER BY Produto.Codigo, ProdutoIndividual.Numero";
}

void BM_CarregarItensRemessaEstoqueAutoDlg(benchmark::State& state) {
    PrepararLista();
    auto& c = g_bancada.Cliente();
    // Agency and product are the same codes that g_selectLista has in its text, so both sides
    // fetch the same 10000 rows.
    const boost::json::array args{2, "", g_agenciaLista, g_produtoLista, 46000.0, 46000.0};
    c.Call("TSMRemessaEstoqueOO", "CarregarItensRemessaEstoqueAutoDlg", args);  // warm-up
    g_bancada.Zerar();
    // A clock of its own, besides the library's, because main needs the mean to set it against the
    // bare fetch. It starts after the warm-up and is divided by the number of calls.
    const auto inicio = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMRemessaEstoqueOO", "CarregarItensRemessaEstoqueAutoDlg", args));
    g_msLista = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count() /
                double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kFormasLista);
    g_bancada.Registrar("CarregarItensRemessaEstoqueAutoDlg", state, kFormasLista,
                        "BM_CarregarItensRemessaEstoqueAutoDlg/iterations:20");
}

// The time per fetch (ms) of `sql` over a bare Connector/C connection, every row read;
// `esperado` rows or the run is marked failed.
double BareFetch(benchmark::State& state, const std::string& sql, int esperado) {
    // Opened once, by the first bare benchmark that runs, and shared with the other. This happens
    // before the clock below starts.
    static bench::BareMysql bare(velumar::bench::ParametrosBanco(false));
    MYSQL* m = bare.get();
    const auto inicio = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (mysql_real_query(m, sql.data(), sql.size()) != 0) {
            state.SkipWithError(mysql_error(m));
            // Returning zero keeps the failed run out of the report, as main prints a ratio for
            // positive times only.
            return 0;
        }
        // Brings the whole result over to the client before the rows are walked, so the transfer
        // of all rows is inside the measured time.
        MYSQL_RES* res = mysql_store_result(m);
        const unsigned nf = mysql_num_fields(res);
        size_t bytes = 0, linhas = 0;
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            unsigned long* len = mysql_fetch_lengths(res);
            // Adding up the lengths makes the loop visit every field; a NULL field counts as zero
            // bytes.
            for (unsigned i = 0; i < nf; ++i) bytes += row[i] ? len[i] : 0;
            ++linhas;
        }
        // The comparison holds only if both sides return the same rows, so a different count marks
        // the run as failed.
        if (linhas != size_t(esperado)) state.SkipWithError("linhas diferentes do esperado");
        benchmark::DoNotOptimize(bytes);
        // The result belongs to the caller and is released per round, or 20 rounds would keep 20
        // copies of it in memory.
        mysql_free_result(res);
    }
    state.SetItemsProcessed(state.iterations() * esperado);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count() /
           double(state.iterations());
}

// Fetches with the list's own statement text, so what separates the two times is the server module
// and the trip over TCP.
void BM_BareFetch(benchmark::State& state) {
    PrepararLista();
    g_msBare = BareFetch(state, g_selectLista, kFormasLista);
}

// A saved agent shipment at agency 0001, from its stock to no agent, of n packages of 50.
int32_t RemessaAgenteSalva(int n) {
    // The agent's shipment leaves from agency id 1, where the forms are placed; 100 packages mean
    // 5000 forms.
    const int32_t produto = ProdutoComFormas(50 * n, 1);
    const int32_t id = Inserir("INSERT INTO VRK.RemessaEstoqueAgente (Tipo, Seccionamento_Id, DataRemessa, HoraRemessa, "
                               "Confirmada) VALUES ('Remessa', 1, CURRENT_DATE, CURRENT_TIME, 0)");
    const std::string s = std::to_string(id);
    // Items cover whole packages back to back: i = 0 gives 1 to 50, i = 1 gives 51 to 100. Their
    // ids are not kept, as the call gets only the id of the shipment.
    for (int i = 0; i < n; ++i)
        Banco().ExecSQL("INSERT INTO VRK.RemessaEstoqueAgenteItem (RemessaEstoqueAgente_Id, Produto_Id, NumeroInicial, "
                        "NumeroFinal) VALUES (" + s + ", " + std::to_string(produto) + ", " + std::to_string(50 * i + 1) +
                        ", " + std::to_string(50 * i + 50) + ")");
    // Goes to the front for the same reason as in RemessaSalva: the product's deletes are queued
    // already and must come later.
    g_limpeza.insert(g_limpeza.begin(), "DELETE FROM VRK.RemessaEstoqueAgenteItem WHERE RemessaEstoqueAgente_Id = " + s);
    g_limpeza.insert(g_limpeza.begin(), "DELETE FROM VRK.RemessaEstoqueAgente WHERE Id = " + s);
    return id;
}

void BM_ConfirmarRemessaEstoqueAgente(benchmark::State& state) {
    const int n = int(state.range(0));
    auto& c = g_bancada.Cliente();
    c.Call("TSMRemessaEstoque", "ConfirmarRemessaEstoqueAgente", {RemessaAgenteSalva(n)});  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) {
        state.PauseTiming();
        const int32_t id = RemessaAgenteSalva(n);
        state.ResumeTiming();
        // This call takes the bare id, so the server has to read the shipment from the tables;
        // nothing but the number travels.
        c.Call("TSMRemessaEstoque", "ConfirmarRemessaEstoqueAgente", {id});
    }
    // Counts forms and not packages: 10 packages are recorded as 500 units, which gives the
    // statements per form. The label callback in main relies on this name's beginning.
    g_bancada.Registrar("ConfirmarRemessaEstoqueAgente/" + std::to_string(n), state, 50 * n,
                        "BM_ConfirmarRemessaEstoqueAgente/" + std::to_string(n) + "/iterations:10");
}

// A saved write-off at agency 0001 of 500 forms that never carried a ticket.
boost::json::value BaixaSalva() {
    // The forms are fresh and have no ticket, so the write-off finds none to cancel among existing
    // rows.
    const int32_t produto = ProdutoComFormas(500, 1);
    TCLBaixaEstoque b;
    b.Id = Inserir("INSERT INTO VRK.BaixaEstoque (Seccionamento_Id, DataBaixa, HoraBaixa, Confirmada, Obs) VALUES (1, "
                   "CURRENT_DATE, CURRENT_TIME, 0, 'Bench')");
    const std::string id = std::to_string(b.Id);
    // One item spans all 500 forms. It is stored in the table alone; the object below carries just
    // the header.
    Banco().ExecSQL("INSERT INTO VRK.BaixaEstoqueItem (BaixaEstoque_Id, Produto_Id, NumeroInicial, NumeroFinal) VALUES (" +
                    id + ", " + std::to_string(produto) + ", 1, 500)");
    b.Seccionamento_Id = 1;
    b.Obs = "Bench";
    b.DataBaixa = platform::Today();
    b.UsuarioHistorico = 3002;
    // Also the mark by which the clean-up recognises the tickets this write-off leaves, through
    // their Operador column; change both together.
    b.Funcionario_CodigoSAT = "BENCH";
    // Text of a subquery, run at clean-up time and not here, so the product must still exist by
    // then.
    const std::string chave = "(SELECT PessoaEmpresa.Codigo FROM VRK.Produto JOIN VRK.PessoaEmpresa ON "
                              "PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa WHERE Produto.Id = " +
                              std::to_string(produto) + ")";
    // Finds the tickets through the product's model, whose code is stored left-padded to 10
    // characters. It reads ProdutoImpresso and ModeloImpresso, so it has to run before their rows
    // go; inserting at the front ensures that.
    g_limpeza.insert(g_limpeza.begin(),
                     "DELETE M FROM DaROD.MSGPA50 M JOIN VRK.ProdutoImpresso PI ON PI.Produto_Id = " +
                         std::to_string(produto) + " JOIN VRK.ModeloImpresso MI ON MI.Id = PI.ModeloImpresso_Id WHERE "
                         "M.Codigo = " + chave + " AND M.Modelo = LPAD(MI.Codigo, 10, ' ') AND M.Operador = 'BENCH'");
    g_limpeza.insert(g_limpeza.begin(), "DELETE FROM VRK.BaixaEstoqueItem WHERE BaixaEstoque_Id = " + id);
    g_limpeza.insert(g_limpeza.begin(), "DELETE FROM VRK.BaixaEstoque WHERE Id = " + id);
    // Covers the history rows recorded under this write-off's id.
    g_limpeza.insert(g_limpeza.begin(), "DELETE FROM Historico.Historico WHERE Entidade = 'BaixaEstoque' AND Chave = " + id);
    return platform::rpc::TransferToJson(b);
}

void BM_ConfirmarBaixaEstoqueCancelamento(benchmark::State& state) {
    auto& c = g_bancada.Cliente();
    c.Call("TSMBaixaEstoqueOO", "ConfirmarBaixaEstoqueCancelamento", {BaixaSalva(), true, false});  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) {
        state.PauseTiming();
        // A new write-off with 500 new forms for each round, made while the clock is stopped.
        const boost::json::value b = BaixaSalva();
        state.ResumeTiming();
        auto r = c.Call("TSMBaixaEstoqueOO", "ConfirmarBaixaEstoqueCancelamento", {b, true, false});
        if (!r.Result.as_bool()) state.SkipWithError("baixa não confirmada");
    }
    // The units are the 500 forms, so a call that sends 10 statements shows as 0.02 per form.
    g_bancada.Registrar("ConfirmarBaixaEstoqueCancelamento", state, 500,
                        "BM_ConfirmarBaixaEstoqueCancelamento/iterations:10");
}

void BM_CarregarProdutoIndividualMovimentacao(benchmark::State& state) {
    auto& c = g_bancada.Cliente();
    // The demo forms: an entry and shipments hold form 151 of EST61.
    const boost::json::array args{"EST61", 151};
    c.Call("TSMImpressos", "CarregarProdutoIndividualMovimentacao", args);  // warm-up
    // The call only reads, so the same form serves all rounds and nothing has to be made between
    // them.
    g_bancada.Zerar();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMImpressos", "CarregarProdutoIndividualMovimentacao", args));
    g_bancada.Registrar("CarregarProdutoIndividualMovimentacao", state, 1,
                        "BM_CarregarProdutoIndividualMovimentacao/iterations:20");
}

// ---- Tickets issued at the counter and the ticket search ----

constexpr int kPassagensMes = 2000;
// g_nomeMes is both the mark that the month is ready and the prefix by which its tickets are
// found, searched and removed.
std::string g_nomeMes, g_selectMes;
double g_msConsulta = 0, g_msConsultaBare = 0;

// A month of tickets with complements (March 2031), passengers named after this run.
void PrepararMes() {
    if (!g_nomeMes.empty()) return;
    // The trailing space parts the suffix from the ticket number, as in BENCH63 23456_7 15.
    // Without it, the prefix ending in 7 would also match names that begin with suffix 71.
    g_nomeMes = "BENCH63 " + Sufixo() + " ";
    // Sale dates start on 1 March and move on by i MOD 31 days, so they stay within March: ticket
    // 30 is sold on the 31st, ticket 31 on the 1st again, ticket 2000 on the 17th.
    Banco().ExecSQL("INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, Sentido, Categ, Saida, "
                    "Viagem, CodOrig, CodDes, CodAgExt, NomePass, Tarifa, SitBilh, TipoBilh, Venda) WITH RECURSIVE n(i) "
                    "AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(kPassagensMes) +
                    ") SELECT '00001', '00001', '  BENCH63', '   63', LPAD(i, 10, '0'), '0101', '1', '01', "
                    "'2031-03-10', '2031-03-10', '0001', '0045', '0001', CONCAT('" + g_nomeMes + "', i), 50, 'N', '01', "
                    "DATE_ADD('2031-03-01', INTERVAL i MOD 31 DAY) FROM n");
    const std::string dosMes = "SELECT Id FROM DaROD.MSGPA50 WHERE NomePass LIKE '" + g_nomeMes + "%'";
    // One complement per ticket. The bare fetch joins the two tables strictly, so a ticket without
    // one would drop out and the row check would fail.
    Banco().ExecSQL("INSERT INTO DaROD.MSGPA50Complemento (MSGPA50_Id, TarifaReal, ValorTotalPago) SELECT Id, 50, 50 FROM (" +
                    dosMes + ") AS x");
    g_limpeza.insert(g_limpeza.begin(), "DELETE FROM DaROD.MSGPA50 WHERE NomePass LIKE '" + g_nomeMes + "%'");
    // Inserted last and so run first: it finds the complements by joining the tickets, which must
    // still be there.
    g_limpeza.insert(g_limpeza.begin(), "DELETE C FROM DaROD.MSGPA50Complemento C JOIN DaROD.MSGPA50 M ON M.Id = "
                                        "C.MSGPA50_Id WHERE M.NomePass LIKE '" + g_nomeMes + "%'");
    // The bare fetch: the same rows with their ticket and complement columns and the
    // agencies they name.
    g_selectMes = "SELECT P.*, C.*, A.Nome, O.Nome, D.Nome FROM DaRod.MSGPA50 P JOIN DaRod.MSGPA50Complemento C ON "
                  "C.MSGPA50_Id = P.Id LEFT JOIN VRK.Seccionamento A ON A.Codigo = P.CodAgExt LEFT JOIN "
                  "VRK.Seccionamento O ON O.Codigo = P.CodOrig LEFT JOIN VRK.Seccionamento D ON D.Codigo = P.CodDes "
                  "WHERE P.Venda >= '2031-03-01' AND P.Venda <= '2031-03-31' AND P.NomePass LIKE '" + g_nomeMes +
                  "%' ORDER BY P.Codigo, P.Modelo, P.Serie, P.Bilhete";
}

void BM_ConsultarPassagem(benchmark::State& state) {
    PrepararMes();
    auto& c = g_bancada.Cliente();
    // The same filter as g_selectMes, in the form the call takes it: sale dates as day/month/year
    // and the beginning of the passenger's name.
    TConsultaPassagem f;
    f.DataVendaInicial = "01/03/2031";
    f.DataVendaFinal = "31/03/2031";
    f.Passageiro_NomeComecado = g_nomeMes;
    const boost::json::array args{platform::rpc::TransferToJson(f)};
    c.Call("TSMImpressos", "ConsultarPassagem", args);  // warm-up
    g_bancada.Zerar();
    const auto inicio = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(c.Call("TSMImpressos", "ConsultarPassagem", args));
    g_msConsulta = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count() /
                   double(state.iterations());
    // Lets the library report a rate per ticket; the bare run sets the same count, so the two
    // rates compare directly.
    state.SetItemsProcessed(state.iterations() * kPassagensMes);
    g_bancada.Registrar("ConsultarPassagem", state, kPassagensMes, "BM_ConsultarPassagem/iterations:20");
}

void BM_ConsultarPassagemBare(benchmark::State& state) {
    PrepararMes();
    g_msConsultaBare = BareFetch(state, g_selectMes, kPassagensMes);
}

// What one issue at the counter needs, made outside the timing: the passenger's ticket
// with its complement, an open paid sale of agency 0001 and a free form of its own.
struct TEmissaoBench {
    int32_t Passagem_Id = 0, Venda_Id = 0;
    // The passenger's ticket number, from 1000001 on, well away from forms 1 to 500, which share
    // its model.
    std::string Bilhete;
};
// Zero until NovaEmissao has made the product; both issue benchmarks then draw on the same 500
// forms.
int32_t g_produtoEmissao = 0;
std::string g_modeloEmissao;
// The number of the form for the current issue. NovaEmissao advances it and FormaBench reads it,
// so the two must be called in turn.
int g_formaEmissao = 0;

TEmissaoBench NovaEmissao() {
    // Done once. With a warm-up and 20 rounds in each of the two benchmarks, 42 of the 500 forms
    // are used; raising the iterations past that stock needs a larger product.
    if (!g_produtoEmissao) {
        g_produtoEmissao = ProdutoComFormas(500, 1, nullptr, &g_modeloEmissao);
        const std::string m = "LPAD('" + g_modeloEmissao + "', 10, ' ')";
        // The extra SELECT around the inner one makes a derived table. MariaDB needs this where a
        // statement deletes from the table that its own subquery reads, as the voucher delete
        // below does.
        const std::string ids = "(SELECT Id FROM (SELECT Id FROM DaROD.MSGPA50 WHERE Modelo = " + m + ") AS x)";
        // These go in at the front one after another, so they run in reverse: vouchers, links,
        // excess rows, complements, MSATA63 and at last the tickets. The others find their rows
        // through the tickets' ids, so the tickets must be last among them.
        g_limpeza.insert(g_limpeza.begin(), "DELETE FROM DaROD.MSGPA50 WHERE Modelo = " + m);
        g_limpeza.insert(g_limpeza.begin(), "DELETE FROM DaROD.MSATA63 WHERE cMod = " + m);
        g_limpeza.insert(g_limpeza.begin(), "DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id IN " + ids);
        g_limpeza.insert(g_limpeza.begin(), "DELETE FROM VRK.ExcessoBagagem WHERE Passagem_Id_Excesso IN " + ids);
        g_limpeza.insert(g_limpeza.begin(), "DELETE FROM VRK.PassagemVinculo WHERE Passagem_Id_Vinculada IN " + ids);
        // The vouchers that stand for the excess tickets in their sales.
        g_limpeza.insert(g_limpeza.begin(), "DELETE V, C FROM VRK.PassagemVinculo L JOIN DaROD.MSGPA50 V ON V.Id = "
                                            "L.Passagem_Id_Principal AND V.Modelo = LPAD('VOUCHER', 10, ' ') LEFT JOIN "
                                            "DaROD.MSGPA50Complemento C ON C.MSGPA50_Id = V.Id WHERE "
                                            "L.Passagem_Id_Vinculada IN " + ids);
    }
    TEmissaoBench e;
    // Moves on to the next unused form and derives the ticket number from it: the first issue has
    // form 1 and ticket 1000001.
    e.Bilhete = std::to_string(1000000 + ++g_formaEmissao);
    e.Passagem_Id = Inserir("INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, CodLin, Linha, Sentido, "
                            "Categ, Saida, Viagem, CodOrig, CodDes, NomePass, OrgExp, Tarifa, SitBilh, TipoBilh, CodAgExt, "
                            "Venda) VALUES ('00001', '00001', LPAD('" + g_modeloEmissao + "', 10, ' '), '    1', '" +
                            e.Bilhete + "', '0101', '0101', '1', '01', '2031-03-10', '2031-03-10', '0001', '0045', "
                            "'Bench', 'RG', 50, 'N', '01', '0001', '2031-03-01')");
    Banco().ExecSQL("INSERT INTO DaROD.MSGPA50Complemento (MSGPA50_Id, TarifaReal, ValorTotalPago) VALUES (" +
                    std::to_string(e.Passagem_Id) + ", 50, 50)");
    // A new sale for each issue, left unconfirmed, so that one round does not add items to the
    // sale of another.
    e.Venda_Id = Inserir("INSERT INTO VRK.Venda (Confirmada, Seccionamento_Id) VALUES (0, 1)");
    const std::string v = std::to_string(e.Venda_Id);
    Banco().ExecSQL("INSERT INTO VRK.VendaPagamento (Venda_Id, Tipo, Valor) VALUES (" + v + ", 'Dinheiro', 10)");
    // The sale itself is removed by Id, the other tables by Venda_Id. VendaItem and VendaItemBPe
    // are included although nothing is put in them here, to cover rows added when the ticket is
    // issued.
    for (const char* t : {"VendaPagamento", "VendaItem", "VendaItemBPe", "Venda"})
        g_limpeza.insert(g_limpeza.begin(), std::string("DELETE FROM VRK.") + t + " WHERE " +
                                                (std::string(t) == "Venda" ? "Id" : "Venda_Id") + " = " + v);
    return e;
}

// The operator's session at agency id 1, the same agency that holds the forms and the sales. User
// 3002 and terminal 1 are expected in the database.
TSessao SessaoBench() {
    TSessao s;
    s.Usuario_Id = 3002;
    s.Seccionamento_Id = 1;
    s.Seccionamento_Codigo = "0001";
    s.Funcionario_CodigoSAT = "3001";  // the demo operator's employee code
    s.Terminal_Id = 1;
    return s;
}
// Describes the form of the latest NovaEmissao, so it is called while that issue is current. Model
// and series are given here without the padding that the ticket fields carry.
TImpresso FormaBench() {
    TImpresso i;
    i.Empresa_Codigo = "00001";
    i.Modelo_Codigo = g_modeloEmissao;
    i.Serie_Codigo = "1";
    i.Bilhete_Numero = g_formaEmissao;
    return i;
}

void BM_ConfirmarExcessoBagagem_v3(benchmark::State& state) {
    auto& c = g_bancada.Cliente();
    // Builds the request inside the timed part: this small client cost is counted. The model code
    // is read at call time, as it is empty until the first NovaEmissao.
    auto chamar = [&](const TEmissaoBench& e) {
        TMSGPA50 p;
        p.Empresa = "00001";
        // Pads on the left to 10, like LPAD in the inserts: an 8-character code gets 2 spaces. The
        // code has at most 10 characters, which keeps the subtraction from wrapping around.
        p.Modelo = std::string(10 - g_modeloEmissao.size(), ' ') + g_modeloEmissao;
        p.Serie = "    1";
        p.Bilhete = e.Bilhete;
        p.Tarifa = platform::Currency(20);
        p.CodAgExt = "0001";
        p.Operador = "3001";
        return c.Call("TSMImpressos", "ConfirmarExcessoBagagem_v3",
                      {platform::rpc::TransferToJson(p), platform::rpc::TransferToJson(FormaBench()), e.Passagem_Id,
                       platform::rpc::TransferToJson(SessaoBench()), false, "", false, e.Venda_Id});
    };
    // The argument is evaluated first, so this also makes the shared product, outside the timing
    // and before Zerar.
    chamar(NovaEmissao());  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) {
        state.PauseTiming();
        const TEmissaoBench e = NovaEmissao();
        state.ResumeTiming();
        // One issue uses up a form and a sale, hence the new set per round; a refused one marks
        // the run as failed.
        if (!chamar(e).Result.as_bool()) state.SkipWithError("excesso não emitido");
    }
    g_bancada.Registrar("ConfirmarExcessoBagagem_v3", state, 1, "BM_ConfirmarExcessoBagagem_v3/iterations:20");
}

void BM_ConfirmarPassagemVinculo(benchmark::State& state) {
    auto& c = g_bancada.Cliente();
    auto chamar = [&](const TEmissaoBench& e) {
        TMSGPA50 p;
        p.Codigo = p.Empresa = "00001";
        p.Modelo = std::string(10 - g_modeloEmissao.size(), ' ') + g_modeloEmissao;
        p.Serie = "    1";
        p.Bilhete = e.Bilhete;
        p.Agencia = p.CodAgExt = "0001";
        p.Operador = "3001";
        p.TipoBilh = "08";
        // Here the sale travels inside the ticket, whereas the excess call takes it as its last
        // argument.
        p.Venda_Id = e.Venda_Id;
        p.TipoDescricao = "Gratuidade";
        return c.Call("TSMImpressos", "ConfirmarPassagemVinculo",
                      {platform::rpc::TransferToJson(p), platform::rpc::TransferToJson(FormaBench()), e.Passagem_Id,
                       platform::rpc::TransferToJson(SessaoBench()), platform::rpc::TransferToJson(TKaDadosECF{}),
                       false});
    };
    chamar(NovaEmissao());  // warm-up
    g_bancada.Zerar();
    for (auto _ : state) {
        state.PauseTiming();
        const TEmissaoBench e = NovaEmissao();
        state.ResumeTiming();
        // Same rule as for the excess: a refused issue must not pass for a fast one.
        if (!chamar(e).Result.as_bool()) state.SkipWithError("passagem vinculada não emitida");
    }
    g_bancada.Registrar("ConfirmarPassagemVinculo", state, 1, "BM_ConfirmarPassagemVinculo/iterations:20");
}

// The fixed iteration count becomes part of the names given to Registrar, and it bounds how much
// data the rounds create, since the library does not go looking for a count of its own.
BENCHMARK(BM_ConsultarPassagem)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConsultarPassagemBare)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfirmarExcessoBagagem_v3)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfirmarPassagemVinculo)->Iterations(20)->Unit(benchmark::kMillisecond);

// The largest case makes 5000 forms per round: with 10 rounds and the warm-up, 55000 forms that
// the clean-up has to remove.
BENCHMARK(BM_ConfirmarRemessaEstoqueAgente)->Arg(1)->Arg(10)->Arg(100)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfirmarBaixaEstoqueCancelamento)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CarregarProdutoIndividualMovimentacao)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfirmarRemessaEstoque)->Arg(1)->Arg(10)->Arg(50)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CarregarItensRemessaEstoqueAutoDlg)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareFetch)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Rodar takes the callbacks that shape the report: the first adds a text to a benchmark's
    // line, the last prints the two row comparisons and then cleans up.
    return g_bancada.Rodar(
        argc, argv,
        [](const std::string& nome, const velumar::bench::Medida& m, double ms) {
            // Chooses the word for the unit recorded with Registrar: forms for the 10000-row list,
            // the agent's confirmation and the write-off, items for the rest.
            const bool porForma = m.unidades == kFormasLista || nome.rfind("ConfirmarRemessaEstoqueAgente", 0) == 0 ||
                                  nome == "ConfirmarBaixaEstoqueCancelamento";
            char linha[120];
            // Both figures are divided by the units: 25 ms over 500 forms prints as 0.0500 ms.
            // snprintf cuts the text at the buffer's size and does not write past it.
            std::snprintf(linha, sizeof linha, "; %.2f comandos e %.4f ms por %s", m.comandosPorChamada / m.unidades,
                          ms / m.unidades, porForma ? "forma" : "item");
            return std::string(linha);
        },
        {},
        [] {
            // Zero means that the bare run was filtered out or failed; the test also avoids a
            // division by zero. Both sides cover the same rows, so the ratio of the totals is the
            // ratio per row.
            if (g_msConsultaBare > 0)
                std::printf("ConsultarPassagem over TCP / bare fetch of the same %d rows: %.2f ms / %.2f ms = %.2fx "
                            "per row (meta: no máximo 2x)\n",
                            kPassagensMes, g_msConsulta, g_msConsultaBare, g_msConsulta / g_msConsultaBare);
            if (g_msBare > 0)
                std::printf("CarregarItensRemessaEstoqueAutoDlg over TCP / bare fetch of the same %d rows: %.2f ms / "
                            "%.2f ms = %.2fx per row (meta: no máximo 2x)\n",
                            kFormasLista, g_msLista, g_msBare, g_msLista / g_msBare);
            // Front to back is the order the queue was built for; reversing it would remove
            // products and tickets before the rows that are found through them.
            for (const std::string& sql : g_limpeza) {
                try {
                    // Each delete is tried on its own, so one that fails does not keep the later
                    // ones from running.
                    Banco().ExecSQL(sql);
                } catch (...) {
                }
            }
        });
}
