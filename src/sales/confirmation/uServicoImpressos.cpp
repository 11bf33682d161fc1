// uServicoImpressos: the ticket form a seat is confirmed on, TServicoImpressos
// (confirmation/uServicoImpressos.h, which says what each method checks, its connection
// and its transactions), and its publication on the sales module.
#include <string>

#include "base/KaUtils.h"
#include "base/uTipo_Sessao.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "sales/confirmation/uServicoImpressos.h"
#include "sales/confirmation/uServicoVerificacoes.h"
#include "sales/uSMVendas.h"

namespace {

// Callers append the name of the refused operation. The closing \r puts that name on a line of its
// own in the message.
constexpr const char* kMsgSemPermissao = "Usuário sem permissão para esta operação:\r";

// Builds the tail that most refusals of VerificarImpresso share, so the user sees which form was
// meant. The number is printed without padding: company 12, model ABC, series 1, number 45 gives
// "Empresa: 12, Modelo: ABC, Série: 1, Número: 45."
std::string TextoImpresso(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                          int32_t Numero) {
    return "Empresa: " + Empresa + ", Modelo: " + Modelo + ", Série: " + Serie +
           ", Número: " + std::to_string(Numero) + ".";
}

// The joins that name a form's product by company, model and series codes.
constexpr const char* kJoinProdutoImpresso =
    "FROM Produto "
    "JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa "
    "JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id "
    "JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id "
    "JOIN SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id ";

// Binds the three codes that identify a form's product. The SQL must already be set and must
// contain the markers :Empresa, :Modelo and :Serie. The form number is left to the caller because
// the queries on the product alone have no :Numero. Values are bound exactly as given, so any
// trimming happens before the call.
void BindChave(platform::Query& q, const std::string& Empresa, const std::string& Modelo,
               const std::string& Serie) {
    q.ParamByName("Empresa").SetAsString(Empresa);
    q.ParamByName("Modelo").SetAsString(Modelo);
    q.ParamByName("Serie").SetAsString(Serie);
}

// Reads a numeric column as a boolean, with NULL as false. ExisteImpresso depends on this: its
// stock columns come from a LEFT JOIN and are all NULL when the number has no stock row.
bool Flag(platform::Query& q, const char* campo) {
    const platform::Field& f = q.FieldByName(campo);
    return !f.IsNull() && f.AsInteger() != 0;
}

// The update of the used flag, under a savepoint of the caller's transaction: a failed
// statement is logged and the sale goes on; a transaction the server already rolled back
// (deadlock, lost connection) is raised, so the caller cannot commit half a sale.
void GravarUtilizado(platform::Connection* Conexao, const std::string& Empresa, const std::string& Modelo,
                     const std::string& Serie, int32_t Numero, bool Utilizado, const std::string& logOk) {
    // The guard is opened inside the try as well, so a failure to set the savepoint takes the same
    // path as a failed update.
    try {
        platform::Transaction t(*Conexao);
        platform::Query q(Conexao);
        // The stock row is found through the product's codes, not by its id, so callers need no
        // earlier look-up. A key that matches no row is not an error: the statement succeeds and
        // the success text is logged all the same.
        q.SetSQL(std::string("UPDATE ProdutoIndividual "
                             "JOIN Produto ON Produto.Id = ProdutoIndividual.Produto_Id "
                             "JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa "
                             "JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id "
                             "JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id "
                             "JOIN SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id "
                             "SET ProdutoIndividual.Utilizado = :Utilizado "
                             "WHERE PessoaEmpresa.Codigo = :Empresa AND ModeloImpresso.Codigo = :Modelo "
                             "AND SerieImpresso.Codigo = :Serie AND ProdutoIndividual.Numero = :Numero"));
        q.ParamByName("Utilizado").SetAsInteger(Utilizado ? 1 : 0);
        // Model and series are trimmed here because a caller may hold them padded with blanks, the
        // way the ticket table stores them, while the codes compared here are the plain ones. The
        // company code is bound as it came.
        BindChave(q, Empresa, TrimStr(Modelo), TrimStr(Serie));
        q.ParamByName("Numero").SetAsInteger(Numero);
        q.ExecSQL();
        t.Commit();
        // Logged only after the commit, so the success text never describes an update that the
        // guard then undid.
        VelumarServidor->InserirLog(logOk);
    } catch (const std::exception& e) {
        // The guard has undone its savepoint; the caller's transaction goes on.
        auto* m = dynamic_cast<const platform::EMySQLNativeException*>(&e);
        // For a database error the log takes the text from Message(), for anything else from
        // what().
        const std::string msg = m ? m->Message() : std::string(e.what());
        VelumarServidor->InserirLog("Erro ao marcar impresso como utilizado: " + msg);
        // The bare throw passes on the original exception with its type intact. Every other error
        // ends here, and since the function returns nothing, the log is the only place where it
        // shows.
        if (m && (m->IsDeadlock() || m->IsConnectionLost())) throw;
    }
}

}  // namespace

// Publishes the checks and look-ups by name. Each call gets its service from TSMVendas::Impressos.
// The names in braces follow the order of the C++ parameters, so a change to a signature must be
// repeated here. The two methods that set the used flag are left out: they work on a connection
// handed over by the caller and are meant to run inside its transaction.
void TServicoImpressos::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    auto t = table.Service<&TSMVendas::Impressos>();
    t.Publish("VerificarImpresso", &TServicoImpressos::VerificarImpresso,
              {"Agencia_Codigo", "Empresa", "Modelo", "Serie", "Bilhete", "BilheteIdoso", "FImpresso", "FSessao"}).Reads();
    t.Publish("ExisteImpresso", &TServicoImpressos::ExisteImpresso,
              {"Empresa", "Modelo", "Serie", "Numero", "Impresso"}).Reads();
    t.Publish("ValidadeImpresso", &TServicoImpressos::ValidadeImpresso, {"Empresa", "Modelo", "Serie", "Numero"})
        .Reads();
    t.Publish("VerificarImpressoDisponivel", &TServicoImpressos::VerificarImpressoDisponivel,
              {"Seccionamento", "Funcionario", "Terminal", "Empresa", "SubTipo"}).Reads();
    t.Publish("BuscaTerminal_Id", &TServicoImpressos::BuscaTerminal_Id, {"Seccionamento_Codigo", "Terminal_Nome"})
        .Reads();
    t.Publish("EstoqueInformatizadoDisponivel", &TServicoImpressos::EstoqueInformatizadoDisponivel,
              {"Sessao", "Impresso"}).Reads();
    t.Publish("IntervaloImpresso", &TServicoImpressos::IntervaloImpresso, {"Empresa", "Modelo", "Serie"}).Reads();
    t.Publish("VerificarSubTipoImpresso", &TServicoImpressos::VerificarSubTipoImpresso,
              {"Empresa", "Modelo", "Serie"}).Reads();
}

// Builds a new service on each call, with the write connection first and the read connection
// second; swapping them would compile without a complaint. The permission callback captures this
// module, so the returned service must not outlive it. Verificacoes() is called only when a
// permission is actually asked for.
TServicoImpressos TSMVendas::Impressos() {
    return TServicoImpressos(*VelumarServidor->ConexaoMysqlGravacao(), *VelumarServidor->ConexaoMysqlLeitura(),
                             [this](const std::string& Permissao, int32_t Usuario_Id) {
                                 return Verificacoes().VerificarPermissao(Permissao, Usuario_Id);
                             });
}

// Kept for the in-process callers of other modules until they build the service themselves.

bool TServicoImpressos::ExisteImpresso(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                                       int32_t Numero, TImpressoPersistent& Impresso) {
    platform::Query q(&leitura_);
    // The number is matched in the ON clause of the LEFT JOIN, not in the WHERE. A registered
    // product therefore still gives a row when the number has no stock record, with
    // ProdutoIndividual_Id NULL and ExisteEstoque 0. With the condition in the WHERE, that case
    // would look the same as an unknown product.
    q.SetSQL(std::string(
                 "SELECT Produto.ControlaEstoque, ProdutoIndividual.Id AS ProdutoIndividual_Id, "
                 "ProdutoIndividual.Id IS NOT NULL AS ExisteEstoque, Seccionamento.Codigo AS Seccionamento_Codigo, "
                 "PessoaFuncionario.Codigo AS Funcionario_Codigo, ProdutoImpresso.Tipo, ProdutoImpresso.SubTipo, "
                 "ProdutoImpresso.Informatizado, ProdutoIndividual.Cancelado, ProdutoIndividual.Utilizado, "
                 "ProdutoIndividual.Destruido, ProdutoIndividual.EmTransito, ProdutoIndividual.Extraviado ") +
             kJoinProdutoImpresso +
             "LEFT JOIN ProdutoIndividual ON ProdutoIndividual.Produto_Id = Produto.Id "
             "AND ProdutoIndividual.Numero = :Numero "
             "LEFT JOIN Seccionamento ON Seccionamento.Id = ProdutoIndividual.Seccionamento_Id "
             "LEFT JOIN PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = ProdutoIndividual.Pessoa_Id_Funcionario "
             "WHERE Produto.Tipo = 'Impresso' AND PessoaEmpresa.Codigo = :Empresa "
             "AND ModeloImpresso.Codigo = :Modelo AND SerieImpresso.Codigo = :Serie");
    BindChave(q, Empresa, Modelo, Serie);
    q.ParamByName("Numero").SetAsInteger(Numero);
    q.Open();
    // False means that no product of type Impresso has this company, model and series. Impresso is
    // then left as the caller passed it, so its fields must not be read as a result.
    if (q.Eof()) return false;
    // The key fields repeat the arguments as given; only the fields after them come from the row.
    Impresso.Empresa_Codigo = Empresa;
    Impresso.Modelo_Codigo = Modelo;
    Impresso.Serie_Codigo = Serie;
    Impresso.Bilhete_Numero = Numero;
    Impresso.ControlaEstoque = Flag(q, "ControlaEstoque");
    // Zero stands for "no stock record" and goes together with ExisteEstoque being false.
    Impresso.ProdutoIndividual_Id =
        q.FieldByName("ProdutoIndividual_Id").IsNull() ? 0 : q.FieldByName("ProdutoIndividual_Id").AsInteger();
    Impresso.ExisteEstoque = Flag(q, "ExisteEstoque");
    Impresso.Seccionamento_Codigo = q.FieldByName("Seccionamento_Codigo").AsString();
    Impresso.Funcionario_CodigoSAT = q.FieldByName("Funcionario_Codigo").AsString();
    Impresso.Tipo = q.FieldByName("Tipo").AsString();
    Impresso.SubTipo = q.FieldByName("SubTipo").AsString();
    Impresso.Informatizado = Flag(q, "Informatizado");
    Impresso.Cancelado = Flag(q, "Cancelado");
    Impresso.Utilizado = Flag(q, "Utilizado");
    Impresso.Destruido = Flag(q, "Destruido");
    Impresso.EmTransito = Flag(q, "EmTransito");
    Impresso.Extraviado = Flag(q, "Extraviado");
    return true;
}

// True means the form has expired, not that it is valid. VerificarImpresso refuses the form on
// true.
bool TServicoImpressos::ValidadeImpresso(const std::string& Empresa, const std::string& Modelo,
                                         const std::string& Serie, int32_t Numero) {
    platform::Query q(&leitura_);
    // The expiry belongs to the stock entry that brought the number in. An entry counts only if it
    // is confirmed and has no reversal in EstornoEntradaEstoque. Both ends of its range are
    // included: an entry from 1001 to 1500 covers 1001 and 1500 but not 1501.
    q.SetSQL(std::string("SELECT EntradaEstoqueItem.DataValidade FROM EntradaEstoqueItem "
                         "JOIN EntradaEstoque ON EntradaEstoque.Id = EntradaEstoqueItem.EntradaEstoque_Id "
                         "AND EntradaEstoque.Confirmada = 1 "
                         "JOIN Produto ON Produto.Id = EntradaEstoqueItem.Produto_Id "
                         "JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa "
                         "JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id "
                         "JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id "
                         "JOIN SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id "
                         "WHERE Produto.Tipo = 'Impresso' AND PessoaEmpresa.Codigo = :Empresa "
                         "AND ModeloImpresso.Codigo = :Modelo AND SerieImpresso.Codigo = :Serie "
                         "AND :Numero BETWEEN EntradaEstoqueItem.NumeroInicial AND EntradaEstoqueItem.NumeroFinal "
                         "AND NOT EXISTS (SELECT 1 FROM EstornoEntradaEstoque "
                         "WHERE EstornoEntradaEstoque.EntradaEstoque_Id = EntradaEstoque.Id)"));
    BindChave(q, Empresa, Modelo, Serie);
    q.ParamByName("Numero").SetAsInteger(Numero);
    q.Open();
    // A number outside every valid entry, or an entry without a date, never counts as expired.
    // Otherwise the comparison below includes the limit itself: a validity of the 10th at midnight
    // is already expired at 00:00 on the 10th.
    if (q.Eof() || q.Fields(0).IsNull()) return false;
    // The application server's clock decides, not the database's.
    return platform::Now() >= q.Fields(0).AsDateTime();
}

// Returns normally when the form may be used and raises an exception with the user's text
// otherwise. The checks run from the product to the single number, and the first one that fails
// decides the message. FImpresso is filled by ExisteImpresso before the other checks, so it can
// hold data even when the form is refused.
void TServicoImpressos::VerificarImpresso(const std::string& Agencia_Codigo, const std::string& Empresa,
                                          const std::string& Modelo, const std::string& Serie, int32_t Bilhete,
                                          bool BilheteIdoso, TImpressoPersistent& FImpresso, const TSessao& FSessao) {
    // Comes first because the permission checks below rely on the Usuario_Id carried by this
    // session.
    VerificarPrincipalSessao(FSessao);
    const std::string f = TextoImpresso(Empresa, Modelo, Serie, Bilhete);
    // Used for two cases: a product that is not registered, and a product under stock control
    // whose number has no stock record.
    const std::string naoCadastrado = "Impresso não cadastrado ou indisponível.\r" + f;
    if (!ExisteImpresso(Empresa, Modelo, Serie, Bilhete, FImpresso)) throw platform::Exception(naoCadastrado);
    if (!platform::SameText(FImpresso.Tipo, "Passagem"))
        throw platform::Exception("Operação não permitida porque o impresso não é passagem.\r" + f);
    // The model tested is the caller's argument. The permission is asked for only after the model
    // matches, so other forms cost no permission check here.
    if (platform::SameText(Modelo, "CONEXAO") &&
        !verificarPermissao_("actConfirmarPassagemConexao", FSessao.Usuario_Id))
        throw platform::Exception(std::string(kMsgSemPermissao) + "Confirmar passagem de conexão");
    if (platform::SameText(FImpresso.SubTipo, "Cortesia") &&
        !verificarPermissao_("actMarcarPassagemCortesia", FSessao.Usuario_Id))
        throw platform::Exception(std::string(kMsgSemPermissao) + "Marcar passagem de cortesia");
    // No permission lifts this refusal, unlike the two before it.
    if (platform::SameText(FImpresso.SubTipo, "Deficiente"))
        throw platform::Exception("Não é possivel confirmar este tipo de impresso.");
    // Refuses a computerised form that is still unused, unless the caller passes BilheteIdoso.
    // With Informatizado true and BilheteIdoso false, Utilizado false is refused and Utilizado
    // true passes on to the next checks.
    if (!BilheteIdoso && !FImpresso.Utilizado && FImpresso.Informatizado)
        throw platform::Exception("Operação não permitida com impresso informatizado.");
    // The permission is tested first, so a user who may use expired forms never triggers the query
    // for the expiry date.
    if (!verificarPermissao_("actPermitirUsarImpressoVencido", FSessao.Usuario_Id) &&
        ValidadeImpresso(Empresa, Modelo, Serie, Bilhete))
        throw platform::Exception("Impresso vencido!\rEmpresa: " + Empresa + ", Modelo: " + Modelo +
                                  ", Série: " + Serie + ".\r\rEntre em contato com o departamento de impressos!");
    // The stock state matters if the product is under stock control or if the number has a record
    // anyway. Control without a record is refused; a record without control is checked like any
    // other; with neither, the form is accepted at this point.
    if (FImpresso.ControlaEstoque || FImpresso.ExisteEstoque) {
        if (!FImpresso.ExisteEstoque) throw platform::Exception(naoCadastrado);
        if (FImpresso.Cancelado)
            throw platform::Exception("Operação não permitida porque o impresso está cancelado.\r" + f);
        // Placed before the test on Utilizado, so a lost or destroyed form is refused even when it
        // is already marked as used.
        if (FImpresso.Extraviado || FImpresso.Destruido)
            throw platform::Exception("Impresso não disponível. Contate a conferência.\r" + f);
        // Transit and location are checked only while the form is unused. A used form is not
        // refused for being used, and it may belong to another agency.
        if (!FImpresso.Utilizado) {
            if (FImpresso.EmTransito)
                throw platform::Exception("Operação não permitida porque o impresso está em trânsito.\r" + f);
            // The codes are compared character by character, so "001" and "1" count as different
            // agencies. This is the only check that uses Agencia_Codigo.
            if (FImpresso.Seccionamento_Codigo != Agencia_Codigo)
                throw platform::Exception("O impresso número " + std::to_string(Bilhete) +
                                          " está disponível para o seccionamento " +
                                          FImpresso.Seccionamento_Codigo + ".");
        }
    }
}

// Resolves the terminal name to its id on the read connection, then lets the stored procedure
// choose on the write connection. An unknown terminal does not stop the call: the procedure
// receives 0.
TServicoImpressos::Variant TServicoImpressos::VerificarImpressoDisponivel(const std::string& Seccionamento,
                                                                          const std::string& Funcionario,
                                                                          const std::string& Terminal,
                                                                          const std::string& Empresa,
                                                                          const std::string& SubTipo) {
    const int32_t terminal = BuscaTerminal_Id(Seccionamento, Terminal);
    platform::Query q(&gravacao_);
    q.SetSQL("CALL Proc_EstoqueInformatizadoDisponivel1(:Seccionamento, :Funcionario, :Empresa, :SubTipo, :Terminal)");
    q.ParamByName("Seccionamento").SetAsString(Seccionamento);
    q.ParamByName("Funcionario").SetAsString(Funcionario);
    q.ParamByName("Empresa").SetAsString(Empresa);
    q.ParamByName("SubTipo").SetAsString(SubTipo);
    q.ParamByName("Terminal").SetAsString(std::to_string(terminal));
    // The query is passed on with its parameters bound but not opened here.
    return VelumarServidor->ResultOleVariantMasterQuery(q);
}

// Returns 0 when the agency has no terminal of that name. If the name is registered more than
// once, the descending order makes the highest id win: with ids 12 and 40 the answer is 40.
int32_t TServicoImpressos::BuscaTerminal_Id(const std::string& Seccionamento_Codigo, const std::string& Terminal_Nome) {
    platform::Query q(&leitura_);
    q.SetSQL("SELECT SeccionamentoPDV.Id AS PDV_Id FROM SeccionamentoPDV "
             "JOIN Seccionamento ON Seccionamento.Id = SeccionamentoPDV.Seccionamento_Id "
             "WHERE Seccionamento.Codigo = :Codigo AND SeccionamentoPDV.Terminal = :Terminal "
             "ORDER BY SeccionamentoPDV.Id DESC");
    q.ParamByName("Codigo").SetAsString(Seccionamento_Codigo);
    q.ParamByName("Terminal").SetAsString(Terminal_Nome);
    q.Open();
    return q.Eof() ? 0 : q.Fields(0).AsInteger();
}

// Finds the first unused computerised ticket form held by the session's employee at the session's
// agency. Empresa_Codigo and SubTipo of the input act as filters. The result is the caller's own
// object, changed in place, or a new one if none was passed. The form is only looked up: its used
// flag is not touched.
std::shared_ptr<TImpresso> TServicoImpressos::EstoqueInformatizadoDisponivel(const TSessao& Sessao,
                                                                             std::shared_ptr<TImpresso> Impresso) {
    VerificarPrincipalSessao(Sessao);
    if (!Impresso) Impresso = std::make_shared<TImpresso>();
    // Runs at most twice. A search for "Requisitada" that finds nothing is repeated as "Normal"; a
    // second miss then fails the SubTipo test below and raises. Any other subtype raises after the
    // first pass.
    for (;;) {
        VelumarServidor->InserirLog("EstoqueInformatizadoDisponivel");
        platform::Query q(&gravacao_);
        // The inner query collects the forms of this employee and agency; the outer one applies
        // the optional filters and the order, so the lowest number of the first company, model and
        // series is taken. COALESCE lets a flag that was never set count as 0. The terminal and
        // printer joins are LEFT JOINs, so a form is still found when the terminal has no printer
        // assigned to it.
        q.SetSQL(
            "SELECT * FROM (SELECT DISTINCT PessoaEmpresa.Codigo AS Empresa_Codigo, "
            "PessoaEmpresa.Nome AS Empresa_NomeUsual, ModeloImpresso.Codigo AS Modelo_Codigo, "
            "SerieImpresso.Codigo AS Serie_Codigo, ProdutoIndividual.Numero AS Bilhete_Numero, "
            "ProdutoImpresso.Tipo, ProdutoImpresso.SubTipo, Seccionamento.Id AS Seccionamento_Id, "
            "Seccionamento.Codigo AS Seccionamento_Codigo, Seccionamento.Nome AS Seccionamento_Nome, "
            "Func_DataValidadeAIDF(ProdutoIndividual.EntradaEstoque_Id) AS DataValidadeAIDF, "
            "Produto.Id AS Produto_Id, ProdutoImpressora.Impressora "
            "FROM ProdutoIndividual "
            "JOIN Produto ON Produto.Id = ProdutoIndividual.Produto_Id "
            "JOIN Embalagem ON Embalagem.Id = Produto.Embalagem_Id "
            "JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa "
            "JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id "
            "JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id "
            "JOIN SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id "
            "JOIN Seccionamento ON Seccionamento.Id = ProdutoIndividual.Seccionamento_Id "
            "JOIN PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = ProdutoIndividual.Pessoa_Id_Funcionario "
            "LEFT JOIN SeccionamentoPDV ON SeccionamentoPDV.Seccionamento_Id = Seccionamento.Id "
            "AND SeccionamentoPDV.Id = :Terminal_Id "
            "LEFT JOIN ProdutoImpressora ON ProdutoImpressora.Produto_Id = Produto.Id "
            "AND ProdutoImpressora.SeccionamentoPDV_Id = SeccionamentoPDV.Id "
            "WHERE ProdutoImpresso.Tipo = 'Passagem' AND Produto.Tipo = 'Impresso' AND Produto.Numerado = 1 "
            "AND Embalagem.Divisivel = 1 AND Produto.Consumivel = 0 "
            "AND COALESCE(ProdutoIndividual.Utilizado, 0) = 0 AND COALESCE(ProdutoIndividual.Cancelado, 0) = 0 "
            "AND COALESCE(ProdutoIndividual.Destruido, 0) = 0 AND COALESCE(ProdutoIndividual.EmTransito, 0) = 0 "
            "AND ProdutoImpresso.Informatizado = 1 AND Seccionamento.Codigo = :Seccionamento_Codigo "
            "AND PessoaFuncionario.Codigo = :Funcionario_Codigo) AS Estoque "
            "WHERE (:EmpresaTodas = 1 OR Estoque.Empresa_Codigo = :Empresa) "
            "AND (:SubTipoTodos = 1 OR Estoque.SubTipo = :SubTipo) "
            "ORDER BY Estoque.Empresa_Codigo, Estoque.Modelo_Codigo, Estoque.Serie_Codigo, Estoque.Bilhete_Numero");
        // Terminal, agency and employee come from the session, not from Impresso, so the input
        // cannot widen the search to another employee's forms.
        q.ParamByName("Terminal_Id").SetAsInteger(Sessao.Terminal_Id);
        q.ParamByName("Seccionamento_Codigo").SetAsString(Sessao.Seccionamento_Codigo);
        q.ParamByName("Funcionario_Codigo").SetAsString(Sessao.Funcionario_Codigo);
        // An empty value asks for every company (subtype).
        q.ParamByName("EmpresaTodas").SetAsInteger(Impresso->Empresa_Codigo.empty() ? 1 : 0);
        q.ParamByName("Empresa").SetAsString(Impresso->Empresa_Codigo);
        // With an empty SubTipo the switch is 1 and the condition holds for every row; with
        // "Normal" it is 0 and only that subtype remains.
        q.ParamByName("SubTipoTodos").SetAsInteger(Impresso->SubTipo.empty() ? 1 : 0);
        q.ParamByName("SubTipo").SetAsString(Impresso->SubTipo);
        q.Open();
        // Only the first row is used. SubTipo is not copied from it: an empty filter stays empty,
        // and after the fallback the caller finds "Normal" where it had sent "Requisitada".
        if (!q.Eof()) {
            Impresso->Empresa_Codigo = q.FieldByName("Empresa_Codigo").AsString();
            Impresso->Modelo_Codigo = q.FieldByName("Modelo_Codigo").AsString();
            Impresso->Serie_Codigo = q.FieldByName("Serie_Codigo").AsString();
            Impresso->Bilhete_Numero = q.FieldByName("Bilhete_Numero").AsInteger();
            return Impresso;
        }
        if (!platform::SameText(Impresso->SubTipo, "Requisitada"))
            throw platform::Exception("Remessa de passagem não encontrada para o agente");
        // A requisitioned form falls back to a normal one.
        Impresso->SubTipo = "Normal";
    }
}

// Answers the number range registered on the product, which is independent of the forms actually
// in stock.
TServicoImpressos::Variant TServicoImpressos::IntervaloImpresso(const std::string& Empresa, const std::string& Modelo,
                                                                const std::string& Serie) {
    platform::Query q(&leitura_);
    q.SetSQL(std::string("SELECT ProdutoImpresso.NumeroInicial, ProdutoImpresso.NumeroFinal ") + kJoinProdutoImpresso +
             "WHERE PessoaEmpresa.Codigo = :Empresa AND ModeloImpresso.Codigo = :Modelo "
             "AND SerieImpresso.Codigo = :Serie");
    BindChave(q, Empresa, Modelo, Serie);
    return VelumarServidor->ResultOleVariantQuery(q);
}

// If several products share the key, the one with the lowest Produto.Id decides. An unknown key
// gives an empty string, not an error.
std::string TServicoImpressos::VerificarSubTipoImpresso(const std::string& Empresa, const std::string& Modelo,
                                                        const std::string& Serie) {
    platform::Query q(&leitura_);
    q.SetSQL(std::string("SELECT ProdutoImpresso.SubTipo ") + kJoinProdutoImpresso +
             "WHERE PessoaEmpresa.Codigo = :Empresa AND ModeloImpresso.Codigo = :Modelo "
             "AND SerieImpresso.Codigo = :Serie ORDER BY Produto.Id LIMIT 1");
    BindChave(q, Empresa, Modelo, Serie);
    q.Open();
    return q.Eof() ? std::string() : q.Fields(0).AsString();
}

// Marks a form as used only if its ticket is already recorded. The check runs on the caller's
// connection, so a ticket written earlier in the same open transaction is seen; calling this
// before that write would leave the form unmarked.
void TServicoImpressos::MarcarImpressoComoUtilizado(const std::string& Empresa, const std::string& Modelo,
                                                    const std::string& Serie, int32_t Numero,
                                                    platform::Connection* Conexao) {
    try {
        platform::Query q(Conexao);
        // A ticket row without a company code is accepted too, in which case model, series and
        // number alone identify it.
        q.SetSQL("SELECT Id FROM DaROD.MSGPA50 AS Passagem "
                 "WHERE (Passagem.Codigo IS NULL OR Passagem.Codigo = :Codigo) AND Passagem.Modelo = :Modelo "
                 "AND Passagem.Serie = :Serie AND Passagem.Bilhete = :Bilhete");
        // The ticket table holds fixed-width text, so the values are padded to match: company 12
        // becomes "00012", series 1 becomes four blanks and "1", number 4567 becomes "0000004567".
        // Model and series are filled with blanks, company and number with zeros.
        q.ParamByName("Codigo").SetAsString(PadLeft(Empresa, 5, U'0'));
        q.ParamByName("Modelo").SetAsString(PadLeft(Modelo, 10, U' '));
        q.ParamByName("Serie").SetAsString(PadLeft(Serie, 5, U' '));
        q.ParamByName("Bilhete").SetAsString(PadLeft(std::to_string(Numero), 10, U'0'));
        q.Open();
        // Without a ticket nothing is marked and nothing is logged.
        if (q.Eof()) return;
    } catch (const std::exception& e) {
        auto* m = dynamic_cast<const platform::EMySQLNativeException*>(&e);
        VelumarServidor->InserirLog("Erro ao marcar impresso como utilizado: " + std::string(e.what()));
        // Follows the same rule as GravarUtilizado: a deadlock or lost connection goes up to the
        // caller, any other failure is logged and the form stays unmarked. No savepoint is needed,
        // since this part only reads.
        if (m && (m->IsDeadlock() || m->IsConnectionLost())) throw;
        return;
    }
    // Passes the codes as they were received, because the padded forms above fit only the ticket
    // table.
    GravarUtilizado(Conexao, Empresa, Modelo, Serie, Numero, true,
                    "Marcando impresso como utilizado 1 Bilhete " + std::to_string(Numero));
}

// Sets or clears the flag without looking for a ticket, so it can also release a form. Errors are
// handled as in GravarUtilizado.
void TServicoImpressos::MarcarImpressoUtilizado(const std::string& Empresa, const std::string& Modelo,
                                                const std::string& Serie, int32_t Numero, platform::Connection* Conexao,
                                                bool Utilizado) {
    // The log writes true as -1, while the column itself receives 1.
    GravarUtilizado(Conexao, Empresa, Modelo, Serie, Numero, Utilizado,
                    std::string("Marcando impresso como utilizado ") + (Utilizado ? "-1" : "0") + " Bilhete " +
                        std::to_string(Numero));
}
