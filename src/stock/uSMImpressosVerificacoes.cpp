// uSMImpressos: the form checks of the sale screens, the ALP attendance and the boarding
// tags, and the marking of a form as used.
#include <string>

#include "base/KaUtils.h"
#include "host/uContextoChamada.h"
#include "host/uLogArquivo.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/rpc/Module.h"
#include "stock/uEstoqueComum.h"
#include "stock/uSMImpressos.h"

using platform::Variant;

namespace {

// The form's product by company, model and series (as given), from `Produto`.
constexpr const char* kFiltroImpresso =
    "PessoaEmpresa.Codigo = :Empresa AND ModeloImpresso.Codigo = :Modelo AND SerieImpresso.Codigo = :Serie";

// Returns the query already open and owned by the caller, standing on the single product row found
// or at Eof when the company, model and series match nothing. `colunas` is pasted into the SQL as
// it stands, so pass fixed column text written in the code and never a caller's value; the three
// codes go in as parameters.
std::unique_ptr<platform::Query> ConsultaImpresso(platform::Connection* c, const std::string& colunas,
                                                  const std::string& Empresa, const std::string& Modelo,
                                                  const std::string& Serie) {
    auto q = std::make_unique<platform::Query>(c);
    // The join text is glued between "Produto" and "WHERE" with no blanks added here, so the
    // constant must bring its own at both ends. If several products share the same company, model
    // and series, the lowest Produto.Id wins, which keeps repeated calls on the same product.
    q->SetSQL("SELECT " + colunas + " FROM Produto" + estoque::kJuncaoImpresso + "WHERE " + kFiltroImpresso +
              " ORDER BY Produto.Id LIMIT 1");
    q->ParamByName("Empresa").SetAsString(Empresa);
    q->ParamByName("Modelo").SetAsString(Modelo);
    q->ParamByName("Serie").SetAsString(Serie);
    q->Open();
    return q;
}

// The form rows of a company (untrimmed), trimmed model and series, and number.
constexpr const char* kFormaDoImpresso =
    "ProdutoIndividual JOIN Produto ON Produto.Id = ProdutoIndividual.Produto_Id JOIN PessoaEmpresa ON "
    "PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = "
    "Produto.Id JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id JOIN SerieImpresso ON "
    "SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id";
constexpr const char* kMsgImpressoOutroSeccionamento =
    "Operação recusada: o impresso pertence a outro seccionamento.";
// Goes together with kFormaDoImpresso, which supplies the joined tables named here, and with
// VincularForma, which binds its four parameters. A change to the parameter names has to be made
// in both places.
constexpr const char* kFiltroForma =
    "PessoaEmpresa.Codigo = :Empresa AND ModeloImpresso.Codigo = :Modelo AND SerieImpresso.Codigo = :Serie AND "
    "ProdutoIndividual.Numero = :Numero";

// Binds only the parameters of kFiltroForma; anything else in the statement, such as :Utilizado,
// is left to the calling method. The trimming is applied to the caller's values and not to the
// columns, so a model passed as " ABC " is looked up as "ABC".
void VincularForma(platform::Query& q, const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                   int32_t Numero) {
    q.ParamByName("Empresa").SetAsString(Empresa);
    q.ParamByName("Modelo").SetAsString(platform::Trim(Modelo));
    q.ParamByName("Serie").SetAsString(platform::Trim(Serie));
    q.ParamByName("Numero").SetAsInteger(Numero);
}

// The available computerised passenger forms (what VerificarImpressoAgente and
// EstoqueInformatizadoDisponivelAgente list), from `ProdutoIndividual`.
constexpr const char* kImpressoInformatizadoDisponivel =
    " JOIN Produto ON Produto.Id = ProdutoIndividual.Produto_Id JOIN Embalagem ON Embalagem.Id = Produto.Embalagem_Id "
    "JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id LEFT JOIN PessoaEmpresa ON "
    "PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa LEFT JOIN Pessoa AS EmpresaPessoa ON EmpresaPessoa.Id = "
    "Produto.Pessoa_Id_Empresa LEFT JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id LEFT "
    "JOIN SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id JOIN Seccionamento ON Seccionamento.Id "
    "= ProdutoIndividual.Seccionamento_Id JOIN PessoaFuncionario ON PessoaFuncionario.Pessoa_Id = "
    "ProdutoIndividual.Pessoa_Id_Funcionario WHERE ProdutoImpresso.Tipo = 'Passagem' AND Produto.Tipo = 'Impresso' "
    "AND Produto.Numerado AND Embalagem.Divisivel AND NOT Produto.Consumivel AND NOT ProdutoIndividual.Utilizado AND "
    "NOT ProdutoIndividual.Cancelado AND NOT ProdutoIndividual.Destruido AND NOT ProdutoIndividual.EmTransito AND "
    "ProdutoImpresso.Informatizado ";

// The printer of the product at the agency's point of sale named by its terminal.
constexpr const char* kImpressoraDoTerminal =
    "(SELECT ProdutoImpressora.Impressora FROM ProdutoImpressora JOIN SeccionamentoPdv ON SeccionamentoPdv.Id = "
    "ProdutoImpressora.SeccionamentoPDV_Id WHERE ProdutoImpressora.Produto_Id = Produto.Id AND "
    "SeccionamentoPdv.Seccionamento_Id = ProdutoIndividual.Seccionamento_Id AND SeccionamentoPdv.Terminal = :Terminal "
    "ORDER BY ProdutoImpressora.Id LIMIT 1) AS Impressora";

}  // namespace

// Compares the agency of the form with that of the logged-in principal, then hands over to the
// overload without a connection. A refusal reaches the caller as an exception, while a database
// error in the marking itself ends in the logs, because that overload catches it.
void TSMImpressos::PublicadoMarcarImpressoUtilizado(const std::string& Empresa, const std::string& Modelo,
                                                    const std::string& Serie, int32_t Numero, bool Utilizado) {
    // A form is its agency's stock: a terminal marks only its own agency's forms, and a
    // form whose agency cannot be told is no one's to mark.
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    if (SessaoVinculadaAoPrincipal()) {
        const auto p = PrincipalAtual();
        if (!p) throw platform::Exception(kMsgSessaoNaoAutenticada);
        // The check reads through the same write connection accessor that the marking below uses,
        // with the same joins and filter, so both steps select the form in the same way.
        platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
        q.SetSQL(std::string("SELECT ProdutoIndividual.Seccionamento_Id FROM ") + kFormaDoImpresso + " WHERE " +
                 kFiltroForma);
        VincularForma(q, Empresa, Modelo, Serie, Numero);
        // Every matching row must belong to the principal's agency; the first one that is NULL or
        // different stops the call before anything is changed. When the number has no row the loop
        // body never runs, nothing is thrown, and the update that follows finds nothing to change.
        for (q.Open(); !q.Eof(); q.Next())
            if (q.Fields(0).IsNull() || q.Fields(0).AsInteger() != p->Seccionamento_Id)
                throw platform::Exception(kMsgImpressoOutroSeccionamento);
    }
    MarcarImpressoUtilizado(Empresa, Modelo, Serie, Numero, Utilizado);
}

// Sets the flag to the requested value whatever it holds now, so marking a used form again is
// accepted here. Use the overload that takes a connection when a form must be claimed by one sale
// only. Failures are logged and swallowed, so the caller cannot tell from the return whether the
// form was marked.
void TSMImpressos::MarcarImpressoUtilizado(const std::string& Empresa, const std::string& Modelo,
                                           const std::string& Serie, int32_t Numero, bool Utilizado) {
    try {
        platform::Connection* c = ContextoDe(*this).ConexaoMysqlGravacao();
        platform::Query q(c);
        // One multi-table UPDATE: the joins only locate the form by its codes, and
        // ProdutoIndividual is the one table whose column is set.
        q.SetSQL(std::string("UPDATE ") + kFormaDoImpresso + " SET ProdutoIndividual.Utilizado = :Utilizado WHERE " +
                 kFiltroForma);
        q.ParamByName("Utilizado").SetAsBoolean(Utilizado);
        VincularForma(q, Empresa, Modelo, Serie, Numero);
        // This call answers no error, so a deadlock lost to another session's forms would
        // leave the form unmarked unseen; on its own the statement was rolled back and runs again.
        if (c->InTransaction())
            q.ExecSQL();
        else
            platform::RetryOnLockConflict("Marcação de impresso", [&] { q.ExecSQL(); });
        // Reached once the statement has run without an exception. The number of rows changed is
        // not looked at, so the line also appears for a number that has no form row. The flag is
        // written as "-1" for true and "0" for false.
        ContextoDe(*this).InserirLog("Marcando impresso como utilizado " + std::string(Utilizado ? "-1" : "0") + " Bilhete " +
                              std::to_string(Numero));
    } catch (const std::exception& e) {
        // The same text goes to both logs and the exception stops here. A caller with an open
        // transaction therefore carries on after a failed marking and gets no signal to roll back.
        const std::string texto = "Erro ao marcar impresso como utilizado: " + std::string(e.what());
        ContextoDe(*this).InserirLog(texto);
        ContextoDe(*this).LogServidor(texto);
    }
}

// Claims or releases a form on the caller's connection. It neither begins nor commits a
// transaction, so the change stands or falls with the caller's own, and errors are thrown instead
// of logged so that the sale can be abandoned. Releasing always succeeds quietly; claiming throws
// when the form is already used.
void TSMImpressos::MarcarImpressoUtilizado(platform::Connection& pConexao, const std::string& Empresa,
                                           const std::string& Modelo, const std::string& Serie, int32_t Numero,
                                           bool Utilizado) {
    // The form's rows by their identity, read without a lock; the change then locks those
    // rows alone, by their key. Changing through the join would lock the index range it
    // walks (up to the first form of the next product) and the shared company, model and
    // series rows, and deadlock with terminals working on other forms.
    platform::Query q(&pConexao);
    // Fetches only the primary keys. The state of the flag is not read here, because it could
    // change before the update; the decision is left to the conditional UPDATE further down.
    q.SetSQL(std::string("SELECT ProdutoIndividual.Id FROM ") + kFormaDoImpresso + " WHERE " + kFiltroForma +
             " ORDER BY ProdutoIndividual.Id");
    VincularForma(q, Empresa, Modelo, Serie, Numero);
    std::string ids;
    // Builds the IN list from integers only, which is why it can be put straight into the SQL
    // text. Rows 12 and 15 give "12, 15", and no rows leave it empty, which would make "IN ()"
    // invalid SQL if the method went on.
    for (q.Open(); !q.Eof(); q.Next()) ids += (ids.empty() ? "" : ", ") + std::to_string(q.Fields(0).AsInteger());
    // The same query object gets a new statement next, so the result set is closed once the ids
    // have been copied out.
    q.Close();
    // A number without a form row is no claim and no error.
    if (ids.empty()) return;
    // Releasing has no condition on the current state and ignores the row count, so releasing a
    // form that is already free does nothing and raises no error. This lets a cancellation be
    // repeated.
    if (!Utilizado) {
        q.SetSQL("UPDATE ProdutoIndividual SET Utilizado = FALSE WHERE Id IN (" + ids + ")");
        q.ExecSQL();
        return;
    }
    // The update reads the latest committed row under its lock, so of two sessions claiming
    // one form the second waits and then finds it used.
    q.SetSQL("UPDATE ProdutoIndividual SET Utilizado = TRUE WHERE Id IN (" + ids + ") AND NOT Utilizado");
    // The row count is the verdict. Zero means that none of the listed rows was still free at the
    // moment the update reached it. Without the "AND NOT Utilizado" condition in the statement the
    // second claim could not be told from the first.
    if (q.ExecSQL() == 0) throw platform::Exception(kMsgImpressoJaUtilizado);
}

// Gives one row per product with the lowest available number, that is, the next form the employee
// would use: with 103, 105 and 110 free, Numero is 103. The employee is matched by CodigoSAT here,
// whereas EstoqueInformatizadoDisponivelAgente matches PessoaFuncionario.Codigo, so the two codes
// are not interchangeable. An empty company code lists the forms of all companies.
Variant TSMImpressos::VerificarImpressoAgente(const std::string& Seccionamento_Codigo,
                                              const std::string& Funcionario_Codigo, const std::string& Terminal,
                                              const std::string& Empresa_Codigo) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    // The shared constant already contains the WHERE with its conditions and ends in a blank, so
    // the text added after it has to begin with "AND". The printer is a subquery among the
    // columns: a product without a printer at that terminal stays in the list with a NULL
    // Impressora.
    q.SetSQL(std::string("SELECT ProdutoIndividual.Seccionamento_Id, Produto.Id AS Produto_Id, Produto.Codigo AS "
                         "Produto_Codigo, Produto.Descricao AS Produto_Descricao, PessoaEmpresa.Codigo AS "
                         "Empresa_Codigo, EmpresaPessoa.NomeUsual AS Empresa_NomeUsual, ProdutoImpresso.SubTipo AS "
                         "Subtipo, ModeloImpresso.Codigo AS Modelo_Codigo, SerieImpresso.Codigo AS Serie_Codigo, "
                         "MIN(ProdutoIndividual.Numero) AS Numero, ") +
             kImpressoraDoTerminal + " FROM ProdutoIndividual" + kImpressoInformatizadoDisponivel +
             "AND Seccionamento.Codigo = :Seccionamento AND PessoaFuncionario.CodigoSAT = :Funcionario AND (:Empresa = "
             "'' OR PessoaEmpresa.Codigo = :Empresa) GROUP BY Produto.Id ORDER BY Empresa_Codigo, Produto.Id");
    q.ParamByName("Terminal").SetAsString(Terminal);
    q.ParamByName("Seccionamento").SetAsString(Seccionamento_Codigo);
    q.ParamByName("Funcionario").SetAsString(Funcionario_Codigo);
    q.ParamByName("Empresa").SetAsString(Empresa_Codigo);
    return ContextoDe(*this).ResultOleVariantQuery(q);
}

// Lists each available form on its own row, unlike VerificarImpressoAgente, which reduces them to
// one number per product. Agency, employee and terminal are taken from the session, and only the
// company and the subtype are free filters.
Variant TSMImpressos::EstoqueInformatizadoDisponivelAgente(const TSessao& pSessao, const std::string& pEmpresa_Codigo,
                                                           const std::string& pSubTipo) {
    // Both session checks come before the query is built, since the session's agency and employee
    // codes are what select the stock below.
    VerificarPrincipalSessao(pSessao);
    VerificarPrincipalSeccionamentoCodigo(pSessao.Seccionamento_Codigo);
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    // The inner SELECT gathers the agent's forms and the outer one filters and sorts by the column
    // names it exposes. Func_DataValidadeAIDF is called with the stock entry of each form, so the
    // validity date is given per form and not per product.
    q.SetSQL(std::string("SELECT * FROM (SELECT Produto.Id AS Produto_Id, Produto.Codigo AS Produto_Codigo, "
                         "Produto.Descricao AS Produto_Descricao, PessoaEmpresa.Codigo AS Empresa_Codigo, "
                         "EmpresaPessoa.NomeUsual AS Empresa_NomeUsual, ModeloImpresso.Codigo AS Modelo_Codigo, "
                         "SerieImpresso.Codigo AS Serie_Codigo, ProdutoIndividual.Numero, ProdutoImpresso.Tipo, "
                         "ProdutoImpresso.SubTipo, Seccionamento.Id AS Agencia_Id, Seccionamento.Codigo AS "
                         "Agencia_Codigo, Seccionamento.Nome AS Agencia_Nome, "
                         "Func_DataValidadeAIDF(ProdutoIndividual.EntradaEstoque_Id) AS DataValidade_AIDF, ") +
             kImpressoraDoTerminal + " FROM ProdutoIndividual" + kImpressoInformatizadoDisponivel +
             "AND Seccionamento.Codigo = :Seccionamento AND PessoaFuncionario.Codigo = :Funcionario) AS Consulta "
             "WHERE (:Empresa_Codigo IS NULL OR Consulta.Empresa_Codigo = :Empresa_Codigo) AND (:Subtipo IS NULL OR "
             "Consulta.Subtipo = :Subtipo) ORDER BY Consulta.Empresa_Codigo, Consulta.Modelo_Codigo, "
             "Consulta.Serie_Codigo, Consulta.Numero");
    q.ParamByName("Terminal").SetAsString(std::to_string(pSessao.Terminal_Id));
    q.ParamByName("Seccionamento").SetAsString(pSessao.Seccionamento_Codigo);
    q.ParamByName("Funcionario").SetAsString(pSessao.Funcionario_Codigo);
    q.ParamByName("Empresa_Codigo").SetAsString(pEmpresa_Codigo);
    // A blank subtype is sent as NULL, which makes ":Subtipo IS NULL" true and lets all subtypes
    // through. Sent as text, it would be compared with the column and filter out the forms that
    // have a subtype. The trim serves only this test; a subtype that is not blank is bound as
    // given.
    if (platform::Trim(pSubTipo).empty()) q.ParamByName("Subtipo").Clear(platform::FieldType::String);
    else q.ParamByName("Subtipo").SetAsString(pSubTipo);
    return ContextoDe(*this).ResultOleVariantQuery(q);
}

// True only when the product exists and its flag is set. An unknown company, model and series
// therefore counts as not blocked, and other checks have to catch a form that does not exist.
bool TSMImpressos::ImpressoBloqueadoVenda(const std::string& Empresa, const std::string& Modelo,
                                          const std::string& Serie) {
    // IF turns the flag into a plain 1 or 0, so a NULL flag reads as 0, which means not blocked.
    auto q = ConsultaImpresso(ContextoDe(*this).ConexaoMysqlLeitura(), "IF(ProdutoImpresso.BloquearVenda,1,0)", Empresa,
                              Modelo, Serie);
    return !q->Eof() && q->Fields(0).AsInteger() == 1;
}

// Returns an empty string when no product matches, so callers should treat an empty subtype as
// nothing known about the form and not as a subtype of its own.
std::string TSMImpressos::VerificarSubTipoImpresso(const std::string& Empresa, const std::string& Modelo,
                                                   const std::string& Serie) {
    auto q = ConsultaImpresso(ContextoDe(*this).ConexaoMysqlLeitura(), "ProdutoImpresso.SubTipo", Empresa, Modelo, Serie);
    return q->Eof() ? std::string() : q->Fields(0).AsString();
}

// Answers true once the validity date has been reached, not while the form is still within it. The
// date comes from the stock entry whose number range holds the form: number 1500 is covered by an
// entry item from 1001 to 2000.
bool TSMImpressos::ValidadeImpresso(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                                    int32_t Numero) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlLeitura());
    // Only confirmed entries without a reversal count. If more than one item covers the number,
    // the one with the lowest id decides.
    q.SetSQL(std::string("SELECT EntradaEstoqueItem.DataValidade FROM EntradaEstoqueItem JOIN EntradaEstoque ON "
                         "EntradaEstoque.Id = EntradaEstoqueItem.EntradaEstoque_Id JOIN Produto ON Produto.Id = "
                         "EntradaEstoqueItem.Produto_Id") +
             estoque::kJuncaoImpresso + "WHERE EntradaEstoque.Confirmada AND Produto.Tipo = 'Impresso' AND " +
             kFiltroImpresso + " AND :Numero BETWEEN EntradaEstoqueItem.NumeroInicial AND EntradaEstoqueItem.NumeroFinal "
             "AND NOT EXISTS (SELECT 1 FROM EstornoEntradaEstoque WHERE EstornoEntradaEstoque.EntradaEstoque_Id = "
             "EntradaEstoque.Id) ORDER BY EntradaEstoqueItem.Id LIMIT 1");
    q.ParamByName("Empresa").SetAsString(Empresa);
    q.ParamByName("Modelo").SetAsString(Modelo);
    q.ParamByName("Serie").SetAsString(Serie);
    q.ParamByName("Numero").SetAsInteger(Numero);
    q.Open();
    // No entry covering the number, or an entry without a date, gives false, the same answer as a
    // date still ahead. The caller cannot tell these cases apart.
    if (q.Eof() || q.Fields(0).IsNull()) return false;
    // The comparison includes the time of day. With a stored value of 10 May 00:00, a call on 9
    // May at 23:59 gives false and one on 10 May at 00:00 already gives true.
    return platform::Now() >= q.Fields(0).AsDateTime();
}

// Tells whether a baggage tag with this company, model, series and number is already recorded on a
// boarding item. The texts are compared as given, without the trimming that VincularForma does for
// forms.
bool TSMImpressos::ImpressoEtiquetaDeBagagemJaInformado(const std::string& sEmpresa, const std::string& sModelo,
                                                        const std::string& sSerie, int32_t iNumero) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    q.SetSQL("SELECT 1 FROM EmbarqueItemBagagem WHERE Empresa = :Empresa AND Modelo = :Modelo AND Serie = :Serie AND "
             "Numero = :Numero LIMIT 1");
    q.ParamByName("Empresa").SetAsString(sEmpresa);
    q.ParamByName("Modelo").SetAsString(sModelo);
    q.ParamByName("Serie").SetAsString(sSerie);
    // The number is bound as its plain decimal text, so 42 goes in as "42", with no leading zeros.
    q.ParamByName("Numero").SetAsString(std::to_string(iNumero));
    q.Open();
    return !q.Eof();
}

// True means that a form row exists for the ticket, and the two output strings then name the
// agency holding it. Whether the form is used or cancelled is not looked at.
bool TSMImpressos::SeccionamentoDisponivelImpresso(const std::string& pEmpresa, const std::string& pModelo,
                                                   const std::string& pSerie, const std::string& pBilhete,
                                                   std::string& sSeccionamento_Codigo,
                                                   std::string& sSeccionamento_Nome) {
    // Cleared before any return, so a false result never leaves the caller with the agency of an
    // earlier call.
    sSeccionamento_Codigo.clear();
    sSeccionamento_Nome.clear();
    // Only the first three characters of the trimmed model count, so " BPE1" is treated as "BPE".
    const std::string prefixo = platform::CharSubstr(platform::Trim(pModelo), 0, 3);
    // These models leave before the ticket text is converted and before any query, so their ticket
    // need not fit an int32_t. The "VOUCHER" test, unlike the prefix tests, is made on the
    // untrimmed model.
    if (pModelo == "VOUCHER" || prefixo == "BPE" || prefixo == "ECF") return false;
    const int32_t numero = platform::StrToInt(pBilhete);
    platform::Query q(ContextoDe(*this).ConexaoMysqlGravacao());
    // The LEFT JOIN keeps a form that has no agency, so such a form is still found and the method
    // still returns true.
    q.SetSQL(std::string("SELECT Seccionamento.Codigo, Seccionamento.Nome FROM ") + kFormaDoImpresso +
             " LEFT JOIN Seccionamento ON Seccionamento.Id = ProdutoIndividual.Seccionamento_Id WHERE " + kFiltroForma +
             " LIMIT 1");
    VincularForma(q, pEmpresa, pModelo, pSerie, numero);
    q.Open();
    if (q.Eof()) return false;
    sSeccionamento_Codigo = q.Fields(0).AsString();
    sSeccionamento_Nome = q.Fields(1).AsString();
    return true;
}

// Returns true when the ticket's sale is unconfirmed or cannot be found, and false only for a
// confirmed sale. It is not a pure check: each true answer also appends a line to the second-copy
// log, so calling it twice for one ticket records it twice.
bool TSMImpressos::VendaNaoConfirmada(const std::string& pEmpresa, const std::string& pModelo,
                                      const std::string& pSerie, const std::string& pBilhete,
                                      const std::string& pCodigoFuncionario) {
    platform::Connection* c = ContextoDe(*this).ConexaoMysqlGravacao();
    platform::Query q(c);
    // A SELECT without a FROM gives exactly one row, which is why the result is read below without
    // an Eof test. Only a NULL value has to be handled.
    q.SetSQL("SELECT Func_BilheteVenda_Id(:Codigo, :Modelo, :Serie, :Bilhete)");
    q.ParamByName("Codigo").SetAsString(pEmpresa);
    q.ParamByName("Modelo").SetAsString(pModelo);
    q.ParamByName("Serie").SetAsString(pSerie);
    q.ParamByName("Bilhete").SetAsString(pBilhete);
    q.Open();
    // NULL becomes 0, and the lookup in Venda then settles the matter: if no sale has that id, the
    // ticket is treated as unconfirmed.
    const int32_t venda = q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInteger();
    platform::Query v(c);
    v.SetSQL("SELECT IF(Confirmada,1,0) AS Confirmada FROM Venda WHERE Id = :Venda_Id");
    v.ParamByName("Venda_Id").SetAsInteger(venda);
    v.Open();
    if (!v.Eof() && v.Fields(0).AsInteger() != 0) return false;
    // Appended under the file's lock; a caller's text never starts a line of its own.
    const std::string linha = "Data e hora: " + platform::FormatDateTime("dd/mm/yyyy hh:nn:ss", platform::Now()) +
                              " - Código: " + pCodigoFuncionario + " : Dados do bilhete: " + pEmpresa + " / " + pModelo +
                              " / " + pSerie + " / " + pBilhete;
    // The line break is added after UmaLinha has dealt with the text, so the one that ends the
    // entry comes from here and not from the caller's values.
    logarquivo::Gravar(ExeFolder() + "ImpressaoSegundaVia.log", logarquivo::UmaLinha(linha) + "\n");
    return true;
}

// Passes silently when a printer is registered for the product at this terminal and throws
// otherwise. Serie comes before Modelo here, the reverse of the other methods; both are strings,
// so swapped arguments would compile and simply find no printer. Terminal_Id is compared with the
// point of sale's id, not with its Terminal column.
void TSMImpressos::VerificarProdutoImpressora(int32_t Terminal_Id, const std::string& Empresa,
                                              const std::string& Serie, const std::string& Modelo) {
    platform::Query q(ContextoDe(*this).ConexaoMysqlLeitura());
    q.SetSQL(std::string("SELECT ProdutoImpressora.Impressora FROM ProdutoImpressora JOIN Produto ON Produto.Id = "
                         "ProdutoImpressora.Produto_Id") +
             estoque::kJuncaoImpresso + "WHERE ProdutoImpressora.SeccionamentoPDV_Id = :Terminal AND " +
             kFiltroImpresso + " ORDER BY ProdutoImpressora.Id");
    q.ParamByName("Terminal").SetAsInteger(Terminal_Id);
    q.ParamByName("Empresa").SetAsString(Empresa);
    q.ParamByName("Modelo").SetAsString(Modelo);
    q.ParamByName("Serie").SetAsString(Serie);
    q.Open();
    // Only the existence of a row is tested; the printer's name is selected but not read.
    if (q.Eof())
        throw platform::Exception("Impressora não cadastrada\r\r SERIE: " + Serie + " MODELO: " + Modelo +
                                  " EMPRESA: " + Empresa);
}

// Returns the ticket with the names, discounts, linked ticket, trip and sale that belong to it, as
// one result set. TipoBilhete only chooses between two fixed conditions and never enters the SQL
// text itself.
Variant TSMImpressos::ImpressoMarcado(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                                      const std::string& Bilhete, const std::string& TipoBilhete) {
    // The linked ticket sought: a child-gratuity ticket for that type, else an ECF ticket
    // of another type.
    const std::string vinculo = TipoBilhete == "08"
                                    ? "Vinculada.TipoBilh = '08'"
                                    : "Vinculada.TipoBilh <> '08' AND LEFT(TRIM(Vinculada.Modelo), 3) = 'ECF'";
    // Produces one column holding the sum of the discounts of one type for the ticket, 0 when
    // there are none. Both arguments are pasted into the SQL, so they must be literals. The text
    // ends in a comma, so another column has to follow it.
    const auto desconto = [](const char* tipo, const char* nome) {
        return std::string("(SELECT IFNULL(SUM(DescontoItem.ValorDesconto), 0) FROM DaRod.DescontoItem WHERE "
                           "DescontoItem.Empresa = Passagem.Codigo AND DescontoItem.Modelo = TRIM(Passagem.Modelo) AND "
                           "DescontoItem.Serie = TRIM(Passagem.Serie) AND DescontoItem.Bilhete = Passagem.Bilhete AND "
                           "DescontoItem.Tipo = '") + tipo + "') AS " + nome + ", ";
    };
    // Produces the code and name columns of one agency role, plus its id when `comId` is true.
    // agencia("CodEmb", "Embarque", true) gives Embarque_Codigo, Embarque_Nome and Embarque_Id,
    // looked up under the alias SEmbarque. An unknown agency code leaves the name NULL and does
    // not drop the ticket. This text also ends in a comma.
    const auto agencia = [](const char* coluna, const char* nome, bool comId) {
        const std::string a = std::string("S") + nome;
        return std::string("Passagem.") + coluna + " AS " + nome + "_Codigo, (SELECT " + a + ".Nome FROM Seccionamento " +
               a + " WHERE " + a + ".Codigo = Passagem." + coluna + " LIMIT 1) AS " + nome + "_Nome, " +
               (comId ? "(SELECT " + a + ".Id FROM Seccionamento " + a + " WHERE " + a + ".Codigo = Passagem." + coluna +
                            " LIMIT 1) AS " + nome + "_Id, "
                      : std::string());
    };
    try {
        platform::Query q(ContextoDe(*this).ConexaoMysqlLeitura());
        // The ticket is wrapped as `Marcado` so that the computed Venda_Id can be joined to Venda
        // for the client. COALESCE takes the sale from the numbered form first, then from the ECF
        // item, then from the BPe item; for the form, ticket "000123" is cast to 123 to match
        // Numero. Horario_Id and Viagem_Id repeat the same conditions and order so that they come
        // from the same trip; change them together. PassagemVinculada_Id is 0 when no linked
        // ticket fits.
        q.SetSQL(
            "SELECT Marcado.*, Venda.Pessoa_Id_Cliente FROM (SELECT Passagem.Id, Passagem.Codigo, Passagem.Empresa, "
            "Passagem.Modelo, Passagem.Serie, Passagem.Bilhete, Passagem.Tarifa, Passagem.TaxaEmb AS TaxaEmbarque, "
            "Passagem.Seguro, Passagem.Pedagio + Passagem.Balsa AS Adicional, " +
            desconto("Recurso", "DescontoRecurso") + desconto("Efetivo", "DescontoEfetivo") +
            desconto("Autorizado", "DescontoAutorizado") + desconto("Limite", "DescontoLimite") +
            "Passagem.CodAgExt, (SELECT Ag.Nome FROM Seccionamento Ag WHERE Ag.Codigo = Passagem.CodAgExt LIMIT 1) AS "
            "Agencia_Nome, Passagem.Operador AS Funcionario_CodigoSAT, (SELECT Fp.NomeUsual FROM PessoaFuncionario Ff "
            "JOIN Pessoa Fp ON Fp.Id = Ff.Pessoa_Id WHERE Ff.CodigoSAT = Passagem.Operador LIMIT 1) AS "
            "Funcionario_NomeUsual, Passagem.Empresa AS Empresa_Codigo, (SELECT Ep.NomeUsual FROM PessoaEmpresa Ee "
            "JOIN Pessoa Ep ON Ep.Id = Ee.Pessoa_Id WHERE Ee.Codigo = Passagem.Empresa LIMIT 1) AS Empresa_NomeUsual, "
            "Passagem.CodLin AS Linha_Codigo, (SELECT CONCAT(Lo.Nome, ' x ', Ld.Nome) FROM Linha L JOIN Seccionamento "
            "Lo ON Lo.Id = L.SeccionamentoOrigem_Id JOIN Seccionamento Ld ON Ld.Id = L.SeccionamentoDestino_Id WHERE "
            "L.Codigo = Passagem.CodLin LIMIT 1) AS Linha_Descricao, " +
            agencia("CodOrig", "Origem", false) + agencia("CodDes", "Destino", false) +
            agencia("CodEmb", "Embarque", true) + agencia("Desemb", "Desembarque", true) +
            "Passagem.Venda, Passagem.Viagem AS DataViagem, Passagem.Saida AS DataSaida, Passagem.HorInic AS HoraSaida, "
            "Passagem.HorPart AS HoraViagem, Passagem.Sentido, Passagem.Categ AS Categoria_Codigo, (SELECT "
            "Tv.Descricao_Reduzida FROM TipoVeiculo Tv WHERE Tv.CategoriaSAT = Passagem.Categ LIMIT 1) AS "
            "Categoria_Descricao, Passagem.Poltrona, Passagem.CodOAg, (SELECT M18.cDescri FROM DaRod.MSATA18 M18 "
            "WHERE M18.cCodAg = Passagem.CodOAg LIMIT 1) AS TipoRmd_Descricao, Passagem.TipVenda AS TipoVenda, "
            "Passagem.TipoBilh, Passagem.SitBilh AS Situacao, Passagem.NomePass AS Passageiro_Nome, Passagem.Fone AS "
            "Passageiro_Telefone, Passagem.NumDoc AS Passageiro_NumDoc, Passagem.OrgExp AS Passageiro_OrgExpDoc, "
            "Passagem.OpDigit AS Digitador_CodigoSAT, Passagem.DataDigit AS DataDigitacao, Passagem.Class, "
            "Passagem.TipLin, Passagem.TipoSI, Passagem.MotViag, IFNULL((SELECT Vinculada.Id FROM VRK.PassagemVinculo "
            "JOIN DaRod.MSGPA50 AS Vinculada ON Vinculada.Id = PassagemVinculo.Passagem_Id_Vinculada WHERE "
            "PassagemVinculo.Passagem_Id_Principal = Passagem.Id AND Vinculada.SitBilh = 'N' AND " +
            vinculo +
            " ORDER BY PassagemVinculo.Id LIMIT 1), 0) AS PassagemVinculada_Id, COALESCE((SELECT VendaItem.Venda_Id "
            "FROM VendaItem JOIN ProdutoIndividual ON ProdutoIndividual.Id = VendaItem.ProdutoIndividual_Id JOIN "
            "Produto ON Produto.Id = ProdutoIndividual.Produto_Id JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = "
            "Produto.Pessoa_Id_Empresa JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id JOIN "
            "ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id JOIN SerieImpresso ON "
            "SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id WHERE PessoaEmpresa.Codigo = Passagem.Codigo AND "
            "ModeloImpresso.Codigo = TRIM(Passagem.Modelo) AND SerieImpresso.Codigo = TRIM(Passagem.Serie) AND "
            "ProdutoIndividual.Numero = CAST(Passagem.Bilhete AS UNSIGNED) LIMIT 1), (SELECT VendaItemECF.Venda_Id FROM "
            "VendaItemECF WHERE VendaItemECF.MSGPA50_Id = Passagem.Id LIMIT 1), (SELECT VendaItemBPe.Venda_Id FROM "
            "VendaItemBPe WHERE VendaItemBPe.MSGPA50_Id = Passagem.Id LIMIT 1)) AS Venda_Id, (SELECT Viagem.Horario_Id "
            "FROM Viagem JOIN Horario ON Horario.Id = Viagem.Horario_Id JOIN Linha ON Linha.Id = Horario.Linha_Id "
            "WHERE Viagem.Confirmado AND Linha.Codigo = Passagem.CodLin AND Horario.Sentido = IF(Passagem.Sentido = "
            "'1', 'Ida', 'Volta') AND Viagem.DataSaida = Passagem.Saida AND Viagem.HoraSaida = Passagem.HorInic ORDER "
            "BY Viagem.Id LIMIT 1) AS Horario_Id, (SELECT Viagem.Id FROM Viagem JOIN Horario ON Horario.Id = "
            "Viagem.Horario_Id JOIN Linha ON Linha.Id = Horario.Linha_Id WHERE Viagem.Confirmado AND Linha.Codigo = "
            "Passagem.CodLin AND Horario.Sentido = IF(Passagem.Sentido = '1', 'Ida', 'Volta') AND Viagem.DataSaida = "
            "Passagem.Saida AND Viagem.HoraSaida = Passagem.HorInic ORDER BY Viagem.Id LIMIT 1) AS Viagem_Id FROM "
            "DaRod.MSGPA50 AS Passagem WHERE Passagem.Codigo = :Empresa AND Passagem.Modelo = :Modelo AND "
            "Passagem.Serie = :Serie AND Passagem.Bilhete = :Bilhete) AS Marcado LEFT JOIN Venda ON Venda.Id = "
            "Marcado.Venda_Id");
        // The four values are bound as given, without trimming. There is no LIMIT on the ticket,
        // so all rows with this key are returned.
        q.ParamByName("Empresa").SetAsString(Empresa);
        q.ParamByName("Modelo").SetAsString(Modelo);
        q.ParamByName("Serie").SetAsString(Serie);
        q.ParamByName("Bilhete").SetAsString(Bilhete);
        // Runs inside the try so that a failure while the query is executed also gets the prefix
        // added below.
        return ContextoDe(*this).ResultOleVariantQuery(q);
    } catch (const std::exception& e) {
        // Unlike the marking without a connection, a failed lookup is passed on to the caller.
        // Only the message text of the original error is kept; its type is replaced by
        // platform::Exception.
        throw platform::Exception(std::string("Erro ao buscar impresso marcado: ") + e.what());
    }
}
