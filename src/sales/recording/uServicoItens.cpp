// uServicoItens: the sale row and the item rows that tie each ticket to its sale, one
// table per kind of ticket (printed form, BP-e or voucher, fiscal printer, reservation,
// third-party form), and the sale's customer (TServicoItens, recording/uServicoItens.h,
// which states the connection and transaction of each), and their publication on the
// sales module.
#include <string>

#include "base/KaUtils.h"
#include "host/uDadosReferencia.h"
#include "host/uPrincipal.h"
#include "host/uDonoVenda.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "sales/recording/uServicoItens.h"
#include "sales/recording/uLinhaVenda.h"
#include "sales/recording/uServicoApoioGravacao.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasTransacao.h"

namespace {

// Writes sale rows and the rows linking tickets to them, on one write connection unless the caller
// hands in its own. The published writers share a path: check that the sale may be written, find
// the ticket by id or by form key, check the ticket, then insert. The steps that take a connection
// go straight to the insert and leave those checks to their caller. Both ways of opening a sale
// meet in NovaVenda, which alone opens a transaction here. A sale must exist before its items,
// since the item writers receive its id.
constexpr const char* kMsgPassagemNaoEncontrada = "Passagem não encontrada no sistema.";

// The form-stock joins that name an individual printed form by company, model, series
// and number.
constexpr const char* kFormaImpressa =
    "FROM ProdutoIndividual "
    "JOIN Produto ON Produto.Id = ProdutoIndividual.Produto_Id "
    "JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id "
    "JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id "
    "JOIN SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id "
    "JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa "
    "WHERE PessoaEmpresa.Codigo = :Empresa AND ModeloImpresso.Codigo = :Modelo "
    "AND SerieImpresso.Codigo = :Serie AND ProdutoIndividual.Numero = :Numero ";

// The table name is joined into the text because SQL cannot bind an identifier, so it must come
// from a literal in the code, as it does in the calls here, never from input. Both ids are bound.
// It does no checking of its own: callers verify the sale and the ticket first where that is
// needed.
void InserirItem(platform::Connection* c, const char* tabela, int32_t Venda_Id, int32_t MSGPA50_Id) {
    platform::Query q(c);
    q.SetSQL(std::string("INSERT INTO ") + tabela + " SET Venda_Id = :Venda_Id, MSGPA50_Id = :MSGPA50_Id");
    q.ParamByName("Venda_Id").SetAsInteger(Venda_Id);
    q.ParamByName("MSGPA50_Id").SetAsInteger(MSGPA50_Id);
    q.ExecSQL();
}

// The ticket an item ties to a sale must name a ticket, and on a TCP session one that is
// the principal's already: issued by its agency or held by one of its sales. Every owner
// check of a ticket follows the sales that hold it, so taking another agency's ticket into
// one's own sale would hand it over. An item for an id that names no ticket yet would hand
// over the ticket that later takes that id.
void VerificarPassagemDoItem(platform::Connection& c, int32_t Passagem) {
    platform::Query q(&c);
    q.SetSQL("SELECT 1 FROM DaROD.MSGPA50 WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(Passagem);
    q.Open();
    // This test does not depend on the kind of session, and it comes before the owner check so
    // that an unknown id gets the not-found message.
    if (q.IsEmpty()) throw platform::Exception(kMsgPassagemNaoEncontrada);
    VerificarPassagemDoPrincipal(c, Passagem);
}

// A reservation a sale takes in: on a TCP session, one made at the principal's agency or
// at a digital agency, whose reservations every agency may sell (the seat map shows them
// free to all); another agency's reservation is theirs to sell.
void VerificarReservaDoPrincipal(platform::Connection& c, int32_t Reserva) {
    const auto principal = PrincipalAtual();
    // Without a session tied to a principal there is no agency to compare with, so the
    // digital-agency exception is skipped and the general ticket check decides.
    if (!SessaoVinculadaAoPrincipal() || !principal) {
        VerificarPassagemDoPrincipal(c, Reserva);
        return;
    }
    // The query returns one row per existing reservation, with Digital at 1 or 0. An agency counts
    // as digital when its code is listed under the 'AgenciaDigital' parameter. Codes are trimmed
    // before comparison, and a blank issuing code is excluded so that it cannot match a blank
    // entry in the list.
    platform::Query q(&c);
    // The agency that made the reservation is its issuing agency, as the reservation
    // routes record it.
    q.SetSQL("SELECT EXISTS (SELECT 1 FROM Parametro "
             "  JOIN ParametroSeccionamento ON ParametroSeccionamento.Parametro_Id = Parametro.Id "
             "  JOIN Seccionamento ON Seccionamento.Id = ParametroSeccionamento.Seccionamento_Id "
             "  WHERE Parametro.Nome = 'AgenciaDigital' AND TRIM(P.CodAgExt) <> '' "
             "    AND Seccionamento.Codigo = TRIM(P.CodAgExt)) AS Digital "
             "FROM DaROD.MSGPA50 AS P WHERE P.Id = :Id");
    q.ParamByName("Id").SetAsInteger(Reserva);
    q.Open();
    if (q.IsEmpty() || q.FieldByName("Digital").AsInteger() == 1) return;
    // Reached when the issuing agency is not digital: the reservation is then held to the same
    // owner check as an ordinary ticket.
    VerificarPassagemDoPrincipal(c, Reserva);
}

}  // namespace

// The clock function keeps a reference to the connection and reads through it at each new sale, so
// the connection must outlive this object.
TServicoItens::TServicoItens(platform::Connection& Gravacao)
    : TServicoItens(Gravacao,
                    [&Gravacao](int32_t Agencia) { return dadosreferencia::DataHoraSeccionamento(Gravacao, Agencia); }) {}

// Returns the id of the new sale. Emitente is the agency whose clock stamps the sale and which
// goes into Seccionamento_Id. A Solicitante of 0 means that no other agency asked for it. Agency
// and user are not checked here, so both public callers do that before calling.
int32_t TServicoItens::NovaVenda(int32_t TipoVenda, int32_t Emitente, int32_t Vendedor, int32_t Usuario,
                                 int32_t Solicitante, int32_t AgenteSolicitante) {
    platform::Connection* c = &gravacao_;
    try {
        // Alone it is the transaction, run again after a lost lock; inside the caller's a savepoint.
        return vendastransacao::EmTransacao(*c, "Gravação de venda", [&](platform::Connection&) {
            // Read inside the transaction body, so a run repeated after a lost lock stamps the
            // sale with the time of that run and not of the failed one.
            const platform::TDateTime local = dataHoraSeccionamento_(Emitente);
            platform::Query q(c);
            // The :Data parameter is bound once and fills both DataOperacao and DataRegistro,
            // which therefore start out equal. Confirmada starts at 0, leaving the sale open.
            q.SetSQL("INSERT INTO Venda (Tipo, Confirmada, DataOperacao, DataRegistro, HoraRegistro, Seccionamento_Id, "
                     "Pessoa_Id_Vendedor, Usuarios_Id, Seccionamento_Id_Solicitante, Pessoa_Id_Solicitante) "
                     "VALUES (:Tipo, 0, :Data, :Data, :Hora, :Agencia, :Vendedor, :Usuario, :Solicitante, "
                     ":AgenteSolicitante)");
            q.ParamByName("Tipo").SetAsInteger(TipoVenda);
            q.ParamByName("Data").SetAsDate(platform::DateOf(local));
            q.ParamByName("Hora").SetAsTime(platform::TimeOf(local));
            q.ParamByName("Agencia").SetAsInteger(Emitente);
            q.ParamByName("Vendedor").SetAsInteger(Vendedor);
            q.ParamByName("Usuario").SetAsInteger(Usuario);
            // Zero is stored as NULL, so a sale made without a requesting agency holds no id that
            // points to nothing.
            if (Solicitante) q.ParamByName("Solicitante").SetAsInteger(Solicitante);
            else q.ParamByName("Solicitante").Clear(platform::FieldType::Integer);
            // Tests the agency, not the agent: the requesting agent is recorded just when there is
            // a requesting agency. GravarVenda passes 0 and 0, and both columns become NULL.
            if (Solicitante) q.ParamByName("AgenteSolicitante").SetAsInteger(AgenteSolicitante);
            else q.ParamByName("AgenteSolicitante").Clear(platform::FieldType::Integer);
            q.ExecSQL();
            // The id belongs to the latest insert on this connection, so it must be read before
            // another insert runs on it.
            return int32_t(c->LastInsertId());
        });
    } catch (const std::exception& e) {
        const std::string texto = "Erro ao gravar venda: " + platform::MessageOf(e);
        VelumarServidor->InserirLog(texto);
        // A lock conflict goes up unchanged, so that an enclosing transaction can still recognise
        // it and run again. Wrapped in the text exception below, it would look like an ordinary
        // failure.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception(texto);
    }
}

void TServicoItens::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    // These texts state the rule for the published methods but do not enforce it. The checks are
    // in the method bodies, so a change to one calls for a change to the other.
    constexpr const char* kRegraItem =
        "the sale is the principal's agency's (or was asked by it) and the ticket is already the "
        "principal's (issued by its agency or held by one of its sales); a sale or ticket id that "
        "names no row is refused";
    constexpr const char* kRegraReserva =
        "the sale is the principal's agency's (a sale id naming no sale is refused) and the "
        "reservation was made at that agency or at a digital agency";
    // The names follow the order of the C++ parameters, so reordering or renaming a parameter must
    // be matched in its list.
    auto t = table.Service<&TSMVendas::Itens>();
    t.Publish("GravarVenda", &TServicoItens::GravarVenda, {"TipoVenda", "Agencia", "Agente", "Usuario"})
        .Writes(rule::Owner,
                "the agency and user are the principal's");
    t.Publish("GravarVendaOutraAgencia", &TServicoItens::GravarVendaOutraAgencia,
              {"TipoVenda", "Agencia_Solicitante", "Agencia_Emitente", "Agente_Solicitante", "Agente_Emitente",
               "Usuario"})
        .Writes(rule::Owner,
                "the user is the principal's and the requesting or the issuing agency is the "
                "principal's");
    t.Publish("GravarVendaItem", &TServicoItens::GravarVendaItem, {"Venda", "Empresa", "Modelo", "Serie", "Bilhete"})
        .Writes(rule::Owner, kRegraItem);
    t.Publish("GravarVendaItemBPe", &TServicoItens::GravarVendaItemBPe,
              {"pVenda_Id", "pEmpresa", "pModelo", "pSerie", "pBilhete", "pMSGPA50_Id"})
        .Writes(rule::Owner, kRegraItem);
    t.Publish("GravarVendaItemECF", &TServicoItens::GravarVendaItemECF,
              {"pVenda_Id", "pEmpresa", "pModelo", "pSerie", "pBilhete", "pMsgpA50_Id"})
        .Writes(rule::Owner, kRegraItem);
    t.Publish("GravarVendaItemReservaPublic", &TServicoItens::GravarVendaItemReservaPublic, {"Venda", "Reserva"})
        .Writes(rule::Owner, kRegraReserva);
    t.Publish("GravarVendaItemReservaImpresso", &TServicoItens::GravarVendaItemReservaImpresso,
              {"Venda", "Empresa", "Modelo", "Serie", "Bilhete"})
        .Writes(rule::Owner, kRegraReserva);
    // The three writers that take a connection pointer are left out of this table: they run no
    // owner checks and are meant for server code already inside its own transaction.
    t.Publish("ClienteIdVenda", &TServicoItens::ClienteIdVenda, {"iVenda_Id"}).Reads();
}

// Both checks come before the write, so a refused agency or user leaves no sale behind. The two
// zeros mark a sale with no requesting agency or agent.
int32_t TServicoItens::GravarVenda(int32_t TipoVenda, int32_t Agencia, int32_t Agente, int32_t Usuario) {
    VerificarPrincipalSeccionamento(Agencia);
    VerificarPrincipalUsuario(Usuario);
    return NovaVenda(TipoVenda, Agencia, Agente, Usuario, 0, 0);
}

int32_t TServicoItens::GravarVendaOutraAgencia(int32_t TipoVenda, int32_t Agencia_Solicitante,
                                               int32_t Agencia_Emitente, int32_t Agente_Solicitante,
                                               int32_t Agente_Emitente, int32_t Usuario) {
    VerificarPrincipalUsuario(Usuario);
    // The operator sells for another agency from its own: one of the two is the principal's.
    const auto principal = PrincipalAtual();
    // With principal agency 7, a sale requested by 3 and issued by 7 skips this branch, as does
    // one requested by 7 and issued by 3. With 3 and 9, or with no principal on a tied session,
    // the agency check is called on the requesting agency, so the refusal comes from the same
    // place as in the other methods.
    if (SessaoVinculadaAoPrincipal() &&
        (!principal || (principal->Seccionamento_Id != Agencia_Solicitante &&
                        principal->Seccionamento_Id != Agencia_Emitente)))
        VerificarPrincipalSeccionamento(Agencia_Solicitante);
    // The issuing side goes first because NovaVenda takes it as the sale's agency and seller.
    // Swapping the pairs would stamp the sale with the wrong agency's clock and record the roles
    // reversed.
    return NovaVenda(TipoVenda, Agencia_Emitente, Agente_Emitente, Usuario, Agencia_Solicitante, Agente_Solicitante);
}

// The form is needed in two shapes: trimmed codes and a numeric number for the stock tables, and
// padded text for the ticket key. The method first looks for an existing link, then finds the
// ticket, and inserts last.
void TServicoItens::GravarVendaItem(int32_t Venda, const std::string& Empresa, const std::string& Modelo,
                                    const std::string& Serie, const std::string& Bilhete) {
    platform::Connection* c = &gravacao_;
    VerificarVendaGravavelDoPrincipal(*c, Venda);
    const std::string modelo = platform::Trim(Modelo), serie = platform::Trim(Serie);
    // Stock numbers are compared as integers, so "000123" and "123" name the same form here.
    const int32_t numero = platform::StrToInt(platform::Trim(Bilhete));
    // Binds the four values that identify the form. The link look-up and the insert name them
    // alike, so both use this one function.
    auto forma = [&](platform::Query& q) {
        q.ParamByName("Empresa").SetAsString(Empresa);
        q.ParamByName("Modelo").SetAsString(modelo);
        q.ParamByName("Serie").SetAsString(serie);
        q.ParamByName("Numero").SetAsInteger(numero);
    };
    platform::Query q(c);
    q.SetSQL("SELECT VendaItem.Venda_Id, VendaItem.ProdutoIndividual_Id FROM VendaItem "
             "JOIN ProdutoIndividual ON ProdutoIndividual.Id = VendaItem.ProdutoIndividual_Id "
             "JOIN Produto ON Produto.Id = ProdutoIndividual.Produto_Id "
             "JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id "
             "JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id "
             "JOIN SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id "
             "JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa "
             "WHERE PessoaEmpresa.Codigo = :Empresa AND ModeloImpresso.Codigo = :Modelo "
             "AND SerieImpresso.Codigo = :Serie AND ProdutoIndividual.Numero = :Numero AND VendaItem.Venda_Id = :Venda");
    forma(q);
    q.ParamByName("Venda").SetAsInteger(Venda);
    q.Open();
    // A fiscal-printer form may be tied to one sale more than once.
    if (!q.Eof() && !EqualsIgnoreCase(modelo.substr(0, 3), "ECF")) return;
    // The ticket key is fixed-width text: model "2" becomes nine spaces and "2", and number "123"
    // becomes "0000000123". Without the padding the pieces would not line up with that layout.
    const int32_t passagem =
        chaveformulario::IdPassagem(c, "Empresa", Empresa, PadLeft(modelo, 10, U' '), PadLeft(serie, 5, U' '),
                                    PadLeft(platform::Trim(Bilhete), 10, U'0'), chaveformulario::TQual::Primeira);
    if (passagem == 0) throw platform::Exception(kMsgPassagemNaoEncontrada);
    // The sale was checked at the start, but the ticket is known just now, so its owner check has
    // to wait until here and still precede the insert.
    VerificarPassagemDoPrincipal(*c, passagem);
    // The query object is reused with new SQL, hence the second binding of the form values. The
    // sub-select takes the lowest stock id when several match. If none matches it yields NULL,
    // since an empty scalar sub-select is NULL in SQL.
    q.SetSQL(std::string("INSERT INTO VendaItem SET MSGPA50_Id = :MSGPA50_Id, Venda_Id = :Venda, "
                         "ProdutoIndividual_Id = (SELECT ProdutoIndividual.Id ") +
             kFormaImpressa + "ORDER BY ProdutoIndividual.Id LIMIT 1)");
    forma(q);
    q.ParamByName("MSGPA50_Id").SetAsInteger(passagem);
    q.ParamByName("Venda").SetAsInteger(Venda);
    q.ExecSQL();
}

// There are two ways in. A non-zero ticket id is used directly and the form arguments are ignored;
// with 0, the ticket is found from company, model, series and number.
void TServicoItens::GravarVendaItemBPe(int32_t pVenda_Id, const std::string& pEmpresa, const std::string& pModelo,
                                       const std::string& pSerie, const std::string& pBilhete,
                                       int32_t pMSGPA50_Id) {
    platform::Connection* c = &gravacao_;
    VerificarVendaGravavelDoPrincipal(*c, pVenda_Id);
    if (pMSGPA50_Id != 0) {
        // An id sent by the caller has not been matched to a row yet, so this check also proves
        // that the ticket exists. The form-key path below gets that proof from the look-up itself.
        VerificarPassagemDoItem(*c, pMSGPA50_Id);
        InserirItem(c, "VendaItemBPE", pVenda_Id, pMSGPA50_Id);
        VelumarServidor->InserirLog("Venda BPE / VOUCHER " + std::to_string(pVenda_Id) + " item gerada MSGPA50 Id " +
                                    std::to_string(pMSGPA50_Id));
        return;
    }
    int32_t passagem = 0;
    // The look-up and the insert each have their own try so that the owner check between them
    // stays outside both and its message is not prefixed.
    try {
        // Model and series are padded here, while the number is handed on exactly as it was sent.
        passagem = chaveformulario::IdPassagem(c, "Codigo", pEmpresa, PadLeft(pModelo, 10, U' '), PadLeft(pSerie, 5, U' '),
                                               pBilhete, chaveformulario::TQual::Primeira);
        // Thrown inside the try on purpose: the caller receives the not-found text behind the
        // "Erro ao vincular venda item BPE: " prefix.
        if (passagem == 0) throw platform::Exception(kMsgPassagemNaoEncontrada);
    } catch (const std::exception& e) {
        throw platform::Exception("Erro ao vincular venda item BPE: " + platform::MessageOf(e));
    }
    // Another agency's ticket is refused in the owner checks' own words.
    VerificarPassagemDoPrincipal(*c, passagem);
    try {
        InserirItem(c, "VendaItemBPE", pVenda_Id, passagem);
    } catch (const std::exception& e) {
        throw platform::Exception("Erro ao vincular venda item BPE: " + platform::MessageOf(e));
    }
    // Logged after the insert has succeeded, so a failed link leaves no such line. This branch
    // logs the form number and the branch by id logs the ticket id.
    VelumarServidor->InserirLog("Venda BPE / VOUCHER " + std::to_string(pVenda_Id) + " item gerada bilhete " +
                                pBilhete);
}

// Follows the same two ways in as GravarVendaItemBPe but writes to VendaItemECF and adds no
// prefix, so errors from the look-up and the insert reach the caller in their own words.
void TServicoItens::GravarVendaItemECF(int32_t pVenda_Id, const std::string& pEmpresa, const std::string& pModelo,
                                       const std::string& pSerie, const std::string& pBilhete,
                                       int32_t pMsgpA50_Id) {
    platform::Connection* c = &gravacao_;
    VerificarVendaGravavelDoPrincipal(*c, pVenda_Id);
    if (pMsgpA50_Id != 0) {
        VerificarPassagemDoItem(*c, pMsgpA50_Id);
        InserirItem(c, "VendaItemECF", pVenda_Id, pMsgpA50_Id);
        VelumarServidor->InserirLog("Venda ECF " + std::to_string(pVenda_Id) + " item gerada MSGPA50 Id " +
                                    std::to_string(pMsgpA50_Id));
        return;
    }
    const int32_t passagem =
        chaveformulario::IdPassagem(c, "Codigo", pEmpresa, PadLeft(pModelo, 10, U' '), PadLeft(pSerie, 5, U' '), pBilhete,
                                    chaveformulario::TQual::Primeira);
    // Zero is the look-up's answer for no match. Stopping here keeps a row with ticket id 0 from
    // being written.
    if (passagem == 0) throw platform::Exception(kMsgPassagemNaoEncontrada);
    VerificarPassagemDoPrincipal(*c, passagem);
    InserirItem(c, "VendaItemECF", pVenda_Id, passagem);
    VelumarServidor->InserirLog("Venda ECF " + std::to_string(pVenda_Id) + " item gerada bilhete " + pBilhete);
}

// The insert runs on the caller's connection and so stands or falls with the caller's transaction.
// The caller must already have settled that the sale and the reservation may be joined.
void TServicoItens::GravarVendaItemReserva(int32_t Venda, int32_t Reserva, platform::Connection* pConexao) {
    if (!pConexao) throw platform::Exception("Conexão não informada.");
    InserirItem(pConexao, "VendaItemReserva", Venda, Reserva);
}

void TServicoItens::GravarVendaItemReservaPublic(int32_t Venda, int32_t Reserva) {
    // The sale is checked before the reservation, so when both would be refused the caller hears
    // about the sale.
    VerificarVendaGravavelDoPrincipal(gravacao_, Venda);
    VerificarReservaDoPrincipal(gravacao_, Reserva);
    InserirItem(&gravacao_, "VendaItemReserva", Venda, Reserva);
}

void TServicoItens::GravarVendaItemReservaImpresso(int32_t Venda, const std::string& Empresa,
                                                   const std::string& Modelo, const std::string& Serie,
                                                   const std::string& Bilhete) {
    platform::Connection* c = &gravacao_;
    VerificarVendaGravavelDoPrincipal(*c, Venda);
    // The number is trimmed, turned into an integer and padded again, so " 45 " and "045" both
    // become "0000000045" and find the same reservation.
    const int32_t passagem =
        chaveformulario::IdPassagem(c, "Codigo", Empresa, PadLeft(Modelo, 10, U' '), PadLeft(Serie, 5, U' '),
                                    PadZerosInt(platform::StrToInt(platform::Trim(Bilhete)), 10),
                                    chaveformulario::TQual::Primeira);
    if (passagem == 0) throw platform::Exception(kMsgPassagemNaoEncontrada);
    // Uses the reservation check rather than the plain ticket check, because a digital agency's
    // reservation may be taken in by other agencies.
    VerificarReservaDoPrincipal(*c, passagem);
    InserirItem(c, "VendaItemReserva", Venda, passagem);
}

// Works as GravarVendaItemReserva does, with the same duty on the caller, for the third-party
// table. A null connection is refused before anything is built on it.
void TServicoItens::GravarVendaItemTerceiro(int32_t Venda_Id, int32_t MSGPA50_Id, platform::Connection* pConexao) {
    if (!pConexao) throw platform::Exception("Conexão não informada.");
    InserirItem(pConexao, "VendaItemTerceiro", Venda_Id, MSGPA50_Id);
}

void TServicoItens::BPe_GravarVendaItem(int32_t Venda_Id, int32_t MSGPA50_Id, platform::Connection* pConexao) {
    if (!pConexao) throw platform::Exception("Conexão não informada.");
    // One item per sale and ticket: written unless there is one, in one statement.
    platform::Query q(pConexao);
    // DUAL supplies a single row, which NOT EXISTS lets through or removes. When the pair is
    // already there the statement inserts nothing and raises no error, so a caller may repeat this
    // step.
    q.SetSQL("INSERT INTO VendaItemBPe (Venda_Id, MSGPA50_Id) SELECT :Venda_Id, :MSGPA50_Id FROM DUAL WHERE NOT EXISTS "
             "(SELECT 1 FROM VendaItemBPe WHERE Venda_Id = :Venda_Id AND MSGPA50_Id = :MSGPA50_Id)");
    q.ParamByName("Venda_Id").SetAsInteger(Venda_Id);
    q.ParamByName("MSGPA50_Id").SetAsInteger(MSGPA50_Id);
    q.ExecSQL();
}

int32_t TServicoItens::ClienteIdVenda(int32_t iVenda_Id) {
    // Runs on the write connection, so a customer set earlier in a transaction still open there is
    // already visible.
    platform::Query q(&gravacao_);
    q.SetSQL("SELECT IFNULL(Pessoa_Id_Cliente, 0) AS Pessoa_Id_Cliente FROM Venda WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(iVenda_Id);
    q.Open();
    // A sale without a customer and an id that names no sale both give 0, so callers cannot tell
    // the two apart from the result.
    return q.Eof() ? 0 : q.Fields(0).AsInteger();
}
