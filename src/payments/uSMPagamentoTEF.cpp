// uSMPagamentoTEF: TEF transactions reported by the terminal or typed in from a receipt,
// the TEF log, the duplicate-payment file and the user-name lookup. See the header.
//
// A card number is stored masked and the duplicate search compares the masked form; no
// log or file line carries a whole card number or a receipt.
#include <string>

#include "base/KaUtils.h"
#include "base/uTipo_Email.h"
#include "host/uConexoesSessao.h"
#include "host/uLog.h"
#include "host/uLogArquivo.h"
#include "host/uParametro.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "payments/uSMPagamento.h"
#include "payments/uSMPagamentoComum.h"
#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/rpc/Session.h"
#include "pricing/uEventoSeccionamento.h"
#include "sales/settlement/uServicoAcertoTEF.h"
#include "sales/uSMVendas.h"
#include "host/uDadosReferencia.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"
#include "sales/recording/uLimitePagamento.h"

namespace pagamento {

// Records one TEF payment as linked rows, VendaPagamento, its VendaPagamentoItem and a
// VendaPagamentoSituacao, or marks a recorded one as cancelled. Four entry points hand a mode to
// GravarTEF, which checks the amount, opens the transaction, locks the sale and branches by mode;
// the branches share the small insert helpers. The payment's Id links the other two rows to it, so
// it has to be known before they are written. GravarTEF alone commits, and what a branch throws
// comes back to it to be logged and rethrown with a prefix for the mode.
std::string TraduzirTipo(const std::string& Tipo) {
    if (Tipo == "CC") return "Cartão de crédito";
    if (Tipo == "CD") return "Cartão de débito";
    // Anything other than the two codes passes through, so translating twice does no harm: "CC"
    // becomes "Cartão de crédito", which a second call returns unchanged.
    return Tipo;
}

std::string MascararNumeroCartao(const std::string& Numero) { return TServicoAcertoTEF::MascararCartao(Numero); }

std::string Dinheiro(platform::Currency v) { return platform::FormatCurr("#,##0.00", v); }

// Returns the Id of the new payment, which the callers need for its item and situation rows.
int32_t InserirVendaPagamento(platform::Connection& c, int32_t Venda_Id, const std::string& Tipo,
                              platform::Currency Valor, std::optional<int32_t> Empresa_Id, platform::Currency Troco) {
    platform::Query q(&c);
    q.SetSQL("INSERT INTO VendaPagamento (Venda_Id, Tipo, Valor, PessoaEmpresa_Id, Troco) "
             "VALUES (:Venda_Id, :Tipo, :Valor, :PessoaEmpresa_Id, :Troco)");
    // A payment with no company stores NULL rather than 0. The company searches compare this
    // column with =, which does not match NULL, so they pass over such payments.
    if (Empresa_Id) q.ParamByName("PessoaEmpresa_Id").SetAsInteger(*Empresa_Id);
    else q.ParamByName("PessoaEmpresa_Id").Clear(platform::FieldType::Integer);
    // Zero or negative change is stored as NULL, so a value in Troco means change above zero.
    if (Troco > platform::Currency()) q.ParamByName("Troco").SetAsCurrency(Troco);
    else q.ParamByName("Troco").Clear(platform::FieldType::Currency);
    q.ParamByName("Venda_Id").SetAsInteger(Venda_Id);
    q.ParamByName("Tipo").SetAsString(Tipo);
    q.ParamByName("Valor").SetAsCurrency(Valor);
    q.ExecSQL();
    // MySQL keeps the last insert id per connection, so it is read from the connection that ran
    // the INSERT, before another insert replaces it.
    return int32_t(c.LastInsertId());
}

// Picks the agency's active account with the highest Id. 0 means there is none, and callers test
// for it before using the result as a key.
int32_t ContaCartaoAgencia(platform::Connection& c, int32_t Agencia_Id) {
    platform::Query q(&c);
    q.SetSQL("SELECT Id FROM SeccionamentoCartaoKacard WHERE Seccionamento_Id = :Agencia AND Ativo = 1 "
             "ORDER BY Id DESC LIMIT 1");
    q.ParamByName("Agencia").SetAsInteger(Agencia_Id);
    q.Open();
    return q.Eof() ? 0 : q.FieldByName("Id").AsInteger();
}

// Tipo tells the movement's direction while Valor is stored as passed: GravarTEFManual undoes a
// "Venda" of 100,00 by adding a "Devolução" of 100,00, not a negative amount.
void InserirTransacaoCartao(platform::Connection& c, int32_t Venda_Id, int32_t Conta_Id, int32_t Agencia_Id,
                            platform::Currency Valor, const std::string& Tipo) {
    platform::Query q(&c);
    q.SetSQL("INSERT INTO VendaTransacaoCartao (Venda_Id, SeccionamentoCartaoKacard_Id, Valor, DataHoraRegistro, Tipo) "
             "VALUES (:Venda_Id, :Conta, :Valor, :DataHora, :Tipo)");
    q.ParamByName("Venda_Id").SetAsInteger(Venda_Id);
    q.ParamByName("Conta").SetAsInteger(Conta_Id);
    q.ParamByName("Valor").SetAsCurrency(Valor);
    // The time is asked for by agency instead of being taken from this machine's clock.
    q.ParamByName("DataHora").SetAsDateTime(dadosreferencia::DataHoraSeccionamento(c, Agencia_Id));
    q.ParamByName("Tipo").SetAsString(Tipo);
    q.ExecSQL();
}

// Sender and recipient come from the system parameters, so changing them needs no code change.
// Each entry of Linhas becomes one line of the message, and an empty entry gives a blank line.
void EnviarAvisoFinanceiro(const std::string& Assunto, const std::vector<std::string>& Linhas) {
    const TParametro parametros;
    TEnviarEmail email;
    email.Remetente = parametros.AsString("Substituicao_EnviarEmail_Remetente");
    email.Destinatario = parametros.AsString("Pagamento_EnviarEmail_Destinatario");
    email.Assunto = Assunto;
    for (const std::string& l : Linhas) email.Mensagem.AppendLine(l);
    email.Mensagem.AppendLine();
    email.Mensagem.AppendLine();
    email.Mensagem.Append("E-mail gerado automaticamente pelo \"Velumar\"");
    TEventoSeccionamento(*conexoessessao::Gravacao(), *conexoessessao::Leitura()).EnviarEmail(email);
}

// The label is dotted out to 21 characters before the colon, the same width as the labels
// GravarTEFManual puts in its e-mail, so the values line up.
std::string LinhaUsuario(int32_t Usuario_Id) {
    return "Usuário..............: " + std::to_string(Usuario_Id) + " - " + TSMPagamento::RetornarNomeUsuario(Usuario_Id);
}

}  // namespace pagamento

namespace {

using pagamento::Dinheiro;
using pagamento::TraduzirTipo;

// These texts are stored and later compared by ExisteSituacao. The literal "Cancelado" in
// GravarTEFTerminalEmpresa has to stay equal to the one here, or a situation already recorded
// would not be found.
std::string Situacao(bool cancelamento) { return cancelamento ? "Cancelado" : "Confirmado"; }

// Adds a row and leaves earlier ones in place, so a payment can hold both "Confirmado" and
// "Cancelado". Callers that may see the same report again ask ExisteSituacao first.
void InserirSituacao(platform::Connection& c, int32_t VendaPagamento_Id, const std::string& situacao) {
    platform::Query q(&c);
    q.SetSQL("INSERT INTO VendaPagamentoSituacao(VendaPagamento_Id, Situacao) VALUES (:VendaPagamento_Id, :Situacao)");
    q.ParamByName("VendaPagamento_Id").SetAsInteger(VendaPagamento_Id);
    q.ParamByName("Situacao").SetAsString(situacao);
    q.ExecSQL();
}

// Asks whether the payment has this situation among its rows, not whether it is the latest one.
bool ExisteSituacao(platform::Connection& c, int32_t VendaPagamento_Id, const std::string& situacao) {
    platform::Query q(&c);
    q.SetSQL("SELECT Id FROM VendaPagamentoSituacao WHERE VendaPagamento_Id = :VendaPagamento_Id AND Situacao = :Situacao");
    q.ParamByName("VendaPagamento_Id").SetAsInteger(VendaPagamento_Id);
    q.ParamByName("Situacao").SetAsString(situacao);
    q.Open();
    return !q.Eof();
}

// Stores an empty text as NULL. The duplicate search binds the card number through this same
// helper, so a payment without a card is searched for in the form it was stored.
void TextoOuNulo(platform::Query& q, const char* nome, const std::string& v) {
    if (v.empty()) q.ParamByName(nome).Clear(platform::FieldType::String);
    else q.ParamByName(nome).SetAsString(v);
}

// The terminal's item: the card number masked, the receipts as sent.
int32_t InserirItem(platform::Connection& c, int32_t VendaPagamento_Id, const TVendaPagamentoItem& i,
                    const std::string& Operacao, const std::string& Operadora, int32_t QtdParcela,
                    const std::string& CartaoNumero, const std::string& CartaoBandeira) {
    // Operation, operator, instalments, card and brand are separate parameters because callers
    // adjust them without touching the item: a manual PIX replaces four of them. The card number
    // is written as received, so the caller must mask it first.
    platform::Query q(&c);
    q.SetSQL("INSERT INTO VendaPagamentoItem (VendaPagamento_Id, Operacao, Operadora, QtdParcela, AutorizacaoCodigo, "
             "EstabelecimentoCodigo, Comprovante1Via, Comprovante2Via, ComprovanteNSU, CartaoNumero, CartaoBandeira, "
             "DataHoraTransacao, Gateway) VALUES (:VendaPagamento_Id, :Operacao, :Operadora, :QtdParcela, "
             ":AutorizacaoCodigo, :EstabelecimentoCodigo, :Comprovante1Via, :Comprovante2Via, :ComprovanteNSU, "
             ":CartaoNumero, :CartaoBandeira, :DataHoraTransacao, :Gateway)");
    q.ParamByName("VendaPagamento_Id").SetAsInteger(VendaPagamento_Id);
    q.ParamByName("Operacao").SetAsString(Operacao);
    q.ParamByName("Operadora").SetAsString(Operadora);
    q.ParamByName("QtdParcela").SetAsInteger(QtdParcela);
    q.ParamByName("AutorizacaoCodigo").SetAsString(i.AutorizacaoCodigo);
    q.ParamByName("EstabelecimentoCodigo").SetAsString(i.EstabelecimentoCodigo);
    q.ParamByName("Comprovante1Via").SetAsMemo(i.Comprovante1Via);
    q.ParamByName("Comprovante2Via").SetAsMemo(i.Comprovante2Via);
    q.ParamByName("ComprovanteNSU").SetAsString(i.ComprovanteNSU);
    TextoOuNulo(q, "CartaoNumero", CartaoNumero);
    q.ParamByName("CartaoBandeira").SetAsString(CartaoBandeira);
    q.ParamByName("DataHoraTransacao").SetAsDateTime(i.DataHoraTransacao);
    q.ParamByName("Gateway").SetAsString(i.Gateway);
    q.ExecSQL();
    // Read right after the INSERT on the same connection; callers put it in the item's Id.
    return int32_t(c.LastInsertId());
}

// A failed write's inner text, after its own TEF log line.
[[noreturn]] void FalhaEscrita(const std::string& linhaLog, const std::string& texto, const std::exception& e) {
    // The detailed line is logged here, then the exception passes through the catch in GravarTEF,
    // which logs again and adds the mode's prefix. One failed insert therefore leaves two log
    // lines, and the final message reads prefix, step, then the original error.
    TSMPagamento::GravarLogTEF(linhaLog + e.what());
    throw platform::Exception(texto + e.what());
}

}  // namespace

// Appends one line to the day's file in LogTEF. The clock is read once, so the file name and the
// time in the line agree even around midnight. Nothing here belongs to the database transaction,
// so lines logged before a failure remain in the file.
void TSMPagamento::GravarLogTEF(const std::string& Texto) {
    platform::rpc::Session* s = platform::rpc::Session::Current();
    // Without a current session the name is empty and the column is filled with 25 spaces.
    std::string sessao = s ? s->Name() : std::string();
    // Counted in characters rather than bytes, so an accented letter takes one column and is not
    // cut in half.
    const size_t n = platform::CharLength(sessao);
    // Keeps the session column 25 wide: a name of 8 characters gets 17 spaces, one of 30 loses its
    // last 5.
    sessao = n >= 25 ? platform::CharSubstr(sessao, 0, 25) : sessao + std::string(25 - n, ' ');
    const platform::TDateTime agora = LogNow();
    const std::string pasta = VelumarServidor->Logs().Folder() + "/LogTEF/";
    logarquivo::CriarPastas(pasta);
    logarquivo::Gravar(pasta + platform::FormatDateTime("dd-mm-yy", agora) + ".txt",
                       platform::FormatDateTime("hh:nn:ss", agora) + " | " + sessao + logarquivo::UmaLinha(Texto) + "\n");
}

// Looks the name up on the write connection. An unknown user gives a fixed text instead of an
// exception, so the notice built by LinhaUsuario can still be sent.
std::string TSMPagamento::RetornarNomeUsuario(int32_t Usuario_Id) {
    platform::Query q(VelumarServidor->ConexaoMysqlGravacao());
    q.SetSQL("SELECT Nome FROM Usuarios WHERE IdUser = :Usuario_Id");
    q.ParamByName("Usuario_Id").SetAsInteger(Usuario_Id);
    q.Open();
    if (q.Eof()) return "Usuário não encontrado";
    return q.FieldByName("Nome").AsString();
}

// Writes, as readable text, the INSERT statements the repeated report would have produced. They
// are not executed here. GravarTEFTerminalEmpresa calls this after setting p.Id to the payment it
// found, so the item text points to the existing row.
void TSMPagamento::GravarArquivoPagamentoDuplicado(const TVendaPagamentoEmpresa& p) {
    const TVendaPagamentoItem& i = p.VendaPagamentoItem;
    auto aspas = [](const std::string& s) { return "\"" + s + "\""; };
    std::string pagamento = "INSERT INTO VendaPagamento \r\n(Venda_Id, Tipo, Valor) \r\nVALUES \r\n(:Venda_Id, :Tipo, :Valor);";
    pagamento = ReplaceAll(pagamento, ":Venda_Id", std::to_string(p.Venda_Id));
    // Translated as it is for the database, so the text can be compared with the stored payment.
    pagamento = ReplaceAll(pagamento, ":Tipo", aspas(TraduzirTipo(p.Tipo)));
    pagamento = ReplaceAll(pagamento, ":Valor", platform::FormatCurr("0,00", p.Valor));
    std::string item =
        "INSERT INTO VendaPagamentoItem \r\n(VendaPagamento_Id, Operacao, Operadora, QtdParcela, AutorizacaoCodigo, \r\n"
        " EstabelecimentoCodigo, Comprovante1Via, Comprovante2Via, ComprovanteNSU, \r\n"
        " CartaoNumero, CartaoBandeira, DataHoraTransacao, Gateway ) \r\nVALUES \r\n"
        " (:VendaPagamento_Id, :Operacao, :Operadora, :QtdParcela, :AutorizacaoCodigo, \r\n"
        " :EstabelecimentoCodigo, :Comprovante1Via, :Comprovante2Via, :ComprovanteNSU, \r\n"
        " :CartaoNumero, :CartaoBandeira, :DataHoraTransacao, :Gateway ) ";
    // Longer names first: ":Comprovante1Via" before a shorter prefix could eat it.
    const std::pair<const char*, std::string> trocas[] = {
        {":VendaPagamento_Id", std::to_string(p.Id)},
        {":EstabelecimentoCodigo", aspas(i.EstabelecimentoCodigo)},
        {":DataHoraTransacao", aspas(platform::FormatDateTime("yyyy-mm-dd hh:nn:ss", i.DataHoraTransacao))},
        {":AutorizacaoCodigo", aspas(i.AutorizacaoCodigo)},
        // Receipts stay in the database only.
        {":Comprovante1Via", aspas("")},
        {":Comprovante2Via", aspas("")},
        {":CartaoBandeira", aspas(i.CartaoBandeira)},
        {":ComprovanteNSU", aspas(i.ComprovanteNSU)},
        {":CartaoNumero", aspas(pagamento::MascararNumeroCartao(i.CartaoNumero))},
        {":QtdParcela", std::to_string(i.QtdParcela)},
        {":Operadora", aspas(i.Operadora)},
        {":Operacao", aspas(i.Operacao)},
        {":Gateway", aspas(i.Gateway)},
    };
    // Each replacement works on the result of the one before it, so the order of the array is the
    // order in which the text changes.
    for (const auto& [de, para] : trocas) item = ReplaceAll(item, de, para);

    const std::string pasta = ContextoDe(*this).Logs().Folder() + "/PagamentoDuplicado/";
    logarquivo::CriarPastas(pasta);
    const platform::TDateTime agora = LogNow();
    const std::string arquivo = pasta + platform::FormatDateTime("dd-mm-yy", agora) + ".txt";
    std::string texto;
    // Each of the five entries gets its own date and time. The two statements contain line breaks,
    // so just their first line carries the stamp.
    for (const std::string& linha :
         {std::string("Pagamento de duplicado"), std::string("----------------------"), pagamento,
          std::string("----------------------"), item})
        texto += platform::DateToStr(agora) + " " + platform::FormatDateTime("hh:nn:ss", agora) + " " + linha + "\r\n";
    logarquivo::Gravar(arquivo, texto);
}

// GravarTEF works on the company type, so the base part is copied in and, after success, copied
// back with the new Ids, the agency and the translated type. If GravarTEF throws, the copy back is
// skipped and the caller's object stays as it was.
void TSMPagamento::GravarTransacaoTEF(TVendaPagamento& pVendaPagamento) {
    TVendaPagamentoEmpresa p;
    static_cast<TVendaPagamento&>(p) = pVendaPagamento;
    GravarTEF(p, TModoTEF::Terminal);
    pVendaPagamento = static_cast<TVendaPagamento&>(p);
}

// Works directly on the caller's object, so fields filled in before an exception keep their new
// values.
void TSMPagamento::GravarTransacaoTEF_Empresa(TVendaPagamentoEmpresa& pVendaPagamento) {
    GravarTEF(pVendaPagamento, TModoTEF::TerminalEmpresa);
}

// Same copy in and copy back as GravarTransacaoTEF, in manual mode: the company filter is left out
// and the payment is stored with no company.
void TSMPagamento::GravarTransacaoTEFManual(TVendaPagamento& pVendaPagamento) {
    TVendaPagamentoEmpresa p;
    static_cast<TVendaPagamento&>(p) = pVendaPagamento;
    GravarTEF(p, TModoTEF::Manual);
    pVendaPagamento = static_cast<TVendaPagamento&>(p);
}

void TSMPagamento::GravarTransacaoTEFManual_Empresa(TVendaPagamentoEmpresa& pVendaPagamento) {
    GravarTEF(pVendaPagamento, TModoTEF::ManualEmpresa);
}

// Common path of the four entry points. Amount and user are checked before the database is
// touched; then everything from the lock to the last row runs in one transaction. p is both input
// and output: Ids and agency are written into it.
void TSMPagamento::GravarTEF(TVendaPagamentoEmpresa& p, TModoTEF modo) {
    const bool manual = modo == TModoTEF::Manual || modo == TModoTEF::ManualEmpresa;
    // Starts as the plain terminal text and is replaced for the other modes; both manual modes
    // share one prefix.
    std::string prefixo = "Erro ao gravar transação TEF: ";
    if (modo == TModoTEF::TerminalEmpresa) prefixo = "Erro ao gravar transação TEF Empresa: ";
    if (manual) prefixo = "Erro ao gravar transação TEF Manual: ";

    if (modo == TModoTEF::Terminal || modo == TModoTEF::TerminalEmpresa) {
        if (modo == TModoTEF::TerminalEmpresa) {
            GravarLogTEF("");
            GravarLogTEF("** INSERINDO INFORMAÇÕES TEF **");
            GravarLogTEF("Cartão de crédito/Débito/Pix");
            GravarLogTEF("");
        }
        // The amount checks stand outside the try below, so its catch does not add the prefix and
        // the message has to carry it already. Zero and negative amounts are told apart because
        // their texts differ.
        if (p.Valor == Currency()) {
            const std::string msg = prefixo + "Valor da transação R$ 0,00";
            if (modo == TModoTEF::TerminalEmpresa) GravarLogTEF(msg);
            throw platform::Exception(msg);
        }
        if (p.Valor < Currency()) {
            const std::string msg = prefixo + pagamento::kMsgValorNegativo;
            if (modo == TModoTEF::TerminalEmpresa) GravarLogTEF(msg);
            throw platform::Exception(msg);
        }
    } else {
        // The opening lines are logged for plain manual entry; the manual company mode starts
        // without them.
        if (modo == TModoTEF::Manual) {
            GravarLogTEF("");
            GravarLogTEF("** INSERINDO INFORMAÇÕES TEF MANUAL **");
            GravarLogTEF("Cartão de crédito/Débito/Pix");
            GravarLogTEF(p.Tipo);
            GravarLogTEF("Comprovante NSU: " + p.VendaPagamentoItem.ComprovanteNSU);
        }
        if (p.Valor == Currency()) throw platform::Exception("Erro ao gravar transação TEF: Valor da transação R$ 0,00");
        if (p.Valor < Currency()) throw platform::Exception(prefixo + pagamento::kMsgValorNegativo);
        // The operator who typed the transaction in is the session's.
        VerificarPrincipalUsuario(p.Usuario_Id);
    }

    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    try {
        // Commit is the last statement of the try, so an exception from a check or a write skips
        // it and the rows are not kept piecemeal.
        platform::Transaction t(c);
        // The agency is the sale's, whatever the object says; the lock serialises two
        // reports of one sale, so a repeated transaction is found, not written twice.
        const TAgenciaVenda agencia = TravarVendaPagamento(c, p.Venda_Id);
        VerificarVendaDoPrincipal(c, p.Venda_Id);
        // A transaction that pays (not the cancellation of a recorded one) pays tickets.
        if (!p.VendaPagamentoItem.eCancelamento) ExigirPassagemNaVenda(c, p.Venda_Id);
        // GravarTEFManual filters on this agency and uses it to find the card account, so it must
        // be set before the branch.
        p.Agencia_Id = agencia.Id;
        p.Agencia_Codigo = agencia.Codigo;
        if (manual) {
            GravarTEFManual(c, p, modo == TModoTEF::ManualEmpresa);
        } else if (modo == TModoTEF::TerminalEmpresa) {
            GravarTEFTerminalEmpresa(c, p);
        } else {
            // Changes p itself, so the caller gets the translated type back; the terminal company
            // branch keeps the translation in a local instead.
            p.Tipo = TraduzirTipo(p.Tipo);
            // A cancellation skips the limit because it does not pay anything towards the sale.
            if (!p.VendaPagamentoItem.eCancelamento) limitepagamento::Limitar(c, p.Venda_Id, p.Valor, false);
            GravarLogTEF("Inserindo VendaPagamento");
            p.Id = pagamento::InserirVendaPagamento(c, p.Venda_Id, p.Tipo, p.Valor, std::nullopt);
            GravarLogTEF("Tipo de pagamento: " + p.Tipo);
            GravarLogTEF("VendaPagamento: " + std::to_string(p.Id) + " Valor: " + Dinheiro(p.Valor));
            TVendaPagamentoItem& i = p.VendaPagamentoItem;
            GravarLogTEF("Inserindo VendaPagamento Item");
            // The masked number goes to the insert alone; the item in memory keeps the number it
            // came with.
            i.Id = InserirItem(c, p.Id, i, i.Operacao, i.Operadora, i.QtdParcela, pagamento::MascararNumeroCartao(i.CartaoNumero),
                               i.CartaoBandeira);
            GravarLogTEF("VendaPagamento_Id: " + std::to_string(p.Id) + " VendaPagamentoItem_Id: " + std::to_string(i.Id));
            GravarLogTEF("Autorização: " + i.AutorizacaoCodigo + " NSU: " + i.ComprovanteNSU);
            InserirSituacao(c, p.Id, Situacao(i.eCancelamento));
            GravarLogTEF("VendaPagamentoSituacao: " + std::to_string(p.Id) + " " + Situacao(i.eCancelamento));
        }
        t.Commit();
    } catch (const std::exception& e) {
        // Errors from the branches arrive here with their own text, and the prefix is put in front
        // for both the log and the caller. The company mode has its own more visible log line.
        if (modo == TModoTEF::TerminalEmpresa)
            GravarLogTEF("xxxxxxxxxxx ERRO ao gravar transação TEF Empresa: " + std::string(e.what()) + " xxxxxxxxx");
        else
            GravarLogTEF(prefixo + e.what());
        throw platform::Exception(prefixo + e.what());
    }
    // Reached after the commit, so a closing line in the log means the terminal's transaction was
    // stored or recognised as a repeat.
    if (!manual) {
        GravarLogTEF("** FINALIZANDO INFORMAÇÕES TEF **");
        GravarLogTEF("");
    }
}

// Handles three cases: cancelling an item already recorded, a report that matches a stored
// payment, and a new payment. The first two return early and add just the rows that are still
// lacking, so sending the same report again does not create a second payment.
void TSMPagamento::GravarTEFTerminalEmpresa(platform::Connection& c, TVendaPagamentoEmpresa& p) {
    platform::escritas::Verificado(platform::rpc::rule::State);  // each row below is looked for before it is written
    TVendaPagamentoItem& i = p.VendaPagamentoItem;
    // Search and insert both use the translated type, since a search for "CC" would not match a
    // stored "Cartão de crédito". p.Tipo stays as sent and appears that way in the log.
    const std::string tipo = TraduzirTipo(p.Tipo);
    const std::string cartao = pagamento::MascararNumeroCartao(i.CartaoNumero);
    // Needs the Ids of the recorded item and payment from the caller. A cancellation with item Id
    // 0 goes on to the search below instead and, if nothing matches, is stored as a new payment
    // with situation "Cancelado".
    if (i.Id != 0 && i.eCancelamento) {
        platform::Query q(&c);
        q.SetSQL("SELECT 1 FROM VendaPagamentoItemCancelamento WHERE VendaPagamentoItem_Id = :VendaPagamentoItem_Id LIMIT 1");
        q.ParamByName("VendaPagamentoItem_Id").SetAsInteger(i.Id);
        q.Open();
        // The cancellation row and the situation are checked separately, so a repeat that finds
        // one of them still adds the other.
        if (q.Eof()) {
            try {
                platform::Query ins(&c);
                ins.SetSQL("INSERT INTO VendaPagamentoItemCancelamento (VendaPagamentoItem_Id, AutorizacaoCodigo, "
                           "ComprovanteNSU, Comprovante1Via, Comprovante2Via, DataHoraRegistro) VALUES (:Item, "
                           ":AutorizacaoCodigo, :ComprovanteNSU, :Comprovante1Via, :Comprovante2Via, :DataHora)");
                ins.ParamByName("Item").SetAsInteger(i.Id);
                ins.ParamByName("AutorizacaoCodigo").SetAsString(i.AutorizacaoCodigo);
                ins.ParamByName("ComprovanteNSU").SetAsString(i.ComprovanteNSU);
                ins.ParamByName("Comprovante1Via").SetAsMemo(i.Comprovante1Via);
                ins.ParamByName("Comprovante2Via").SetAsMemo(i.Comprovante2Via);
                ins.ParamByName("DataHora").SetAsDateTime(i.DataHoraTransacao);
                ins.ExecSQL();
            } catch (const std::exception& e) {
                FalhaEscrita("Problemas ao inserir dados da venda pagamento item cancelamento: ",
                             "Problemas ao inserir dados da venda pagamento item cancelamento: ", e);
            }
            GravarLogTEF("VendaPagamentoItemCancelamento: " + std::to_string(i.Id) + " NSU:" + i.ComprovanteNSU);
        }
        if (!ExisteSituacao(c, p.Id, "Cancelado")) {
            try {
                InserirSituacao(c, p.Id, "Cancelado");
            } catch (const std::exception& e) {
                FalhaEscrita("Problemas ao inserir dados da venda pagamento situação: ",
                             "Problemas ao inserir dados da venda pagamento situação: ", e);
            }
            GravarLogTEF("VendaPagamentoSituacao: " + std::to_string(p.Id) + " Cancelado");
        }
        return;
    }

    GravarLogTEF("Validando a existência de um pagamento com os mesmos dados de transação..");
    platform::Query q(&c);
    // Two reports are the same when sale, company, type, amount and all listed transaction fields
    // match; one second of difference in DataHoraTransacao makes a new payment. The card number
    // uses <=>, MySQL's NULL-safe comparison, because a missing card is stored as NULL and = would
    // not match it. With several matches the lowest Id is taken.
    q.SetSQL("SELECT VendaPagamento.Id FROM VendaPagamentoItem "
             "JOIN VendaPagamento ON VendaPagamento.Id = VendaPagamentoItem.VendaPagamento_Id "
             "WHERE VendaPagamento.Venda_Id = :Venda_Id AND VendaPagamento.PessoaEmpresa_Id = :Empresa_Id "
             "AND VendaPagamento.Tipo = :Tipo AND VendaPagamento.Valor = :Valor "
             "AND VendaPagamentoItem.Operacao = :Operacao AND VendaPagamentoItem.Operadora = :Operadora "
             "AND VendaPagamentoItem.AutorizacaoCodigo = :AutorizacaoCodigo "
             "AND VendaPagamentoItem.EstabelecimentoCodigo = :EstabelecimentoCodigo "
             "AND VendaPagamentoItem.ComprovanteNSU = :ComprovanteNSU "
             "AND VendaPagamentoItem.CartaoNumero <=> :CartaoNumero "
             "AND VendaPagamentoItem.CartaoBandeira = :CartaoBandeira "
             "AND VendaPagamentoItem.DataHoraTransacao = :DataHoraTransacao "
             "AND VendaPagamentoItem.Gateway = :Gateway ORDER BY VendaPagamento.Id LIMIT 1");
    q.ParamByName("Venda_Id").SetAsInteger(p.Venda_Id);
    q.ParamByName("Empresa_Id").SetAsInteger(p.Empresa_Id);
    q.ParamByName("Tipo").SetAsString(tipo);
    q.ParamByName("Valor").SetAsCurrency(p.Valor);
    q.ParamByName("Operacao").SetAsString(i.Operacao);
    q.ParamByName("Operadora").SetAsString(i.Operadora);
    q.ParamByName("AutorizacaoCodigo").SetAsString(i.AutorizacaoCodigo);
    q.ParamByName("EstabelecimentoCodigo").SetAsString(i.EstabelecimentoCodigo);
    q.ParamByName("ComprovanteNSU").SetAsString(i.ComprovanteNSU);
    TextoOuNulo(q, "CartaoNumero", cartao);
    q.ParamByName("CartaoBandeira").SetAsString(i.CartaoBandeira);
    q.ParamByName("DataHoraTransacao").SetAsDateTime(i.DataHoraTransacao);
    q.ParamByName("Gateway").SetAsString(i.Gateway);
    q.Open();
    const std::string situacao = Situacao(i.eCancelamento);
    if (!q.Eof()) {
        // The caller gets the Id of the existing payment, as if this report had created it.
        p.Id = q.FieldByName("Id").AsInteger();
        GravarLogTEF("Já existe um pagamento com os mesmo dados (VendaPagamento_Id: " + std::to_string(p.Id) + ")");
        // The situation is not part of the search. A cancelling report that matches a payment
        // holding just "Confirmado" therefore adds "Cancelado" to that payment.
        if (ExisteSituacao(c, p.Id, situacao)) {
            GravarLogTEF("Pagamento com situação: " + situacao);
        } else {
            GravarLogTEF("Pagamento sem registro de situação.");
            try {
                InserirSituacao(c, p.Id, situacao);
            } catch (const std::exception& e) {
                FalhaEscrita("ERRO ao inserir venda pagamento situação: ", "Erro ao inserir VendaPagamentoSituacao: ", e);
            }
            GravarLogTEF("Inserindo VendaPagamentoSituacao: " + std::to_string(p.Id) + " " + situacao);
        }
        GravarArquivoPagamentoDuplicado(p);
        return;
    }

    GravarLogTEF("Nenhuma transação com os mesmos dados encontrada.");
    // A report sent again was answered above; a new one pays at most what the sale owes.
    if (!i.eCancelamento) limitepagamento::Limitar(c, p.Venda_Id, p.Valor, false);
    try {
        // Each write has its own try, so the log and the message name the step that failed.
        p.Id = pagamento::InserirVendaPagamento(c, p.Venda_Id, tipo, p.Valor, p.Empresa_Id);
    } catch (const std::exception& e) {
        FalhaEscrita("ERRO ao inserir daos da venda pagamento: ", "Erro ao inserir VendaPagamento: ", e);
    }
    GravarLogTEF("Venda pagamento inserida com SUCESSO!");
    GravarLogTEF("Tipo de pagamento: " + p.Tipo);
    GravarLogTEF("VendaPagamento: " + std::to_string(p.Id) + " Valor: " + Dinheiro(p.Valor));
    try {
        // An instalment count of 0 is stored as 1, a single payment; the item in memory keeps the
        // 0.
        i.Id = InserirItem(c, p.Id, i, i.Operacao, i.Operadora, i.QtdParcela == 0 ? 1 : i.QtdParcela, cartao,
                           i.CartaoBandeira);
    } catch (const std::exception& e) {
        FalhaEscrita("ERRO ao inserir venda pagamento item: ", "Erro ao insetir VendaPagamentoItem: ", e);
    }
    GravarLogTEF("Inserindo VendaPagamento Item");
    GravarLogTEF("VendaPagamento_Id: " + std::to_string(p.Id) + " VendaPagamentoItem_Id: " + std::to_string(i.Id));
    GravarLogTEF("Autorização: " + i.AutorizacaoCodigo + " NSU: " + i.ComprovanteNSU);
    GravarLogTEF("Operadora: " + i.Operadora + " Operação: " + i.Operacao);
    GravarLogTEF("Estabelecimento: " + i.EstabelecimentoCodigo);
    GravarLogTEF("N° Cartão: " + cartao + " Bandeira: " + i.CartaoBandeira);
    try {
        InserirSituacao(c, p.Id, situacao);
    } catch (const std::exception& e) {
        FalhaEscrita(i.eCancelamento ? "ERRP ao inserir venda pagamento situação: "
                                     : "ERRO ao inserir venda pagamento situação: ",
                     "Erro ao inserir VendaPagamentoSituacao: ", e);
    }
    GravarLogTEF("VendaPagamentoSituacao: " + std::to_string(p.Id) + " " + situacao);
}

// Records a transaction typed in from a receipt. It reuses a payment of the same type, amount and
// day if there is one, refuses a receipt already entered, adds item and situation, and takes out
// the cash payment the card replaces. Ends with a database log entry and an e-mail.
void TSMPagamento::GravarTEFManual(platform::Connection& c, TVendaPagamentoEmpresa& p, bool empresa) {
    platform::escritas::Verificado(platform::rpc::rule::State);  // the day's row of the payment is looked for before it is written
    TVendaPagamentoItem& i = p.VendaPagamentoItem;
    // Added to both searches below. The parameter exists in the SQL just in company mode, so it is
    // bound under the same condition.
    const std::string filtroEmpresa = empresa ? " AND VendaPagamento.PessoaEmpresa_Id = :PessoaEmpresa_Id" : "";
    // A registration time of 0 counts as not given and becomes today. The time of day is cut off
    // because the searches compare whole days: 14:30 and 09:00 on one date give the same value.
    const platform::TDateTime dataRegistro =
        platform::DateOf(p.DataHoraRegistro.Value == 0 ? platform::Now() : p.DataHoraRegistro);
    // Returns the lowest Id among matching payments of that day, or 0 when there is none.
    auto pagamentoDoDia = [&](const std::string& tipo) {
        platform::Query q(&c);
        q.SetSQL("SELECT VendaPagamento.Id FROM VendaPagamento JOIN Venda ON Venda.Id = VendaPagamento.Venda_Id "
                 "WHERE VendaPagamento.Venda_Id = :Venda_Id AND VendaPagamento.Tipo = :Tipo "
                 "AND VendaPagamento.Valor = :Valor AND Venda.Seccionamento_Id = :Agencia_Id "
                 "AND DATE(VendaPagamento.DataHoraRegistro) = :DataRegistro" + filtroEmpresa +
                 " ORDER BY VendaPagamento.Id LIMIT 1");
        q.ParamByName("Venda_Id").SetAsInteger(p.Venda_Id);
        q.ParamByName("Tipo").SetAsString(tipo);
        q.ParamByName("Valor").SetAsCurrency(p.Valor);
        q.ParamByName("Agencia_Id").SetAsInteger(p.Agencia_Id);
        q.ParamByName("DataRegistro").SetAsDate(dataRegistro);
        if (empresa) q.ParamByName("PessoaEmpresa_Id").SetAsInteger(p.Empresa_Id);
        q.Open();
        return q.Eof() ? 0 : q.FieldByName("Id").AsInteger();
    };

    // The same-day cash payment this card payment replaces (removed below).
    int32_t dinheiro = 0;
    {
        // Looked up before the card payment is written, because the limit check needs to know
        // whether cash is being replaced. The same amount is required, so 100,00 in cash is
        // replaced by 100,00 on card and not by 80,00.
        platform::Query q(&c);
        q.SetSQL("SELECT VendaPagamento.Id FROM VendaPagamento JOIN Venda ON Venda.Id = VendaPagamento.Venda_Id "
                 "WHERE VendaPagamento.Venda_Id = :Venda_Id AND VendaPagamento.Tipo = 'Dinheiro' "
                 "AND VendaPagamento.Valor = :Valor AND Venda.Seccionamento_Id = :Agencia_Id "
                 "AND DATE(VendaPagamento.DataHoraRegistro) = :DataRegistro" + filtroEmpresa +
                 " ORDER BY VendaPagamento.Id LIMIT 1");
        q.ParamByName("Venda_Id").SetAsInteger(p.Venda_Id);
        q.ParamByName("Valor").SetAsCurrency(p.Valor);
        q.ParamByName("Agencia_Id").SetAsInteger(p.Agencia_Id);
        q.ParamByName("DataRegistro").SetAsDate(dataRegistro);
        if (empresa) q.ParamByName("PessoaEmpresa_Id").SetAsInteger(p.Empresa_Id);
        q.Open();
        if (!q.Eof()) dinheiro = q.FieldByName("Id").AsInteger();
    }

    p.Id = pagamentoDoDia(p.Tipo);
    // A new card pays at most what the sale owes, less nothing when it replaces that much cash.
    if (p.Id == 0 && !i.eCancelamento && dinheiro == 0) limitepagamento::Limitar(c, p.Venda_Id, p.Valor, false);
    if (p.Id == 0)
        p.Id = pagamento::InserirVendaPagamento(c, p.Venda_Id, p.Tipo, p.Valor,
                                                empresa ? std::optional<int32_t>(p.Empresa_Id) : std::nullopt);
    if (!empresa) ContextoDe(*this).InserirLog("VendaPagamento - " + std::to_string(p.Id) + " valor: " +
                                              platform::FloatToStr(p.Valor.ToDouble()));

    {
        platform::Query q(&c);
        // The search is not tied to the sale: the same authorisation, establishment and NSU on the
        // same day are refused even if entered under another sale. Both date conditions select the
        // day of the transaction; the BETWEEN form leaves the column free of a function, so MySQL
        // can use an index on it.
        q.SetSQL(std::string("SELECT Id FROM VendaPagamentoItem WHERE AutorizacaoCodigo = :AutorizacaoCodigo "
                             "AND EstabelecimentoCodigo = :EstabelecimentoCodigo AND ComprovanteNSU = :ComprovanteNSU ") +
                 (empresa ? "AND DataHoraTransacao BETWEEN TIMESTAMP(:Data, '00:00:00') AND TIMESTAMP(:Data, '23:59:59')"
                          : "AND DATE(DataHoraTransacao) = :Data") +
                 " LIMIT 1");
        q.ParamByName("AutorizacaoCodigo").SetAsString(i.AutorizacaoCodigo);
        q.ParamByName("EstabelecimentoCodigo").SetAsString(i.EstabelecimentoCodigo);
        q.ParamByName("ComprovanteNSU").SetAsString(i.ComprovanteNSU);
        q.ParamByName("Data").SetAsDate(platform::DateOf(i.DataHoraTransacao));
        q.Open();
        // The payment row may already be inserted at this point; the exception keeps it from being
        // committed.
        if (!q.Eof()) throw platform::Exception("Já existe uma transação informada!");
    }

    // A PIX has no card, so the empty number is stored as NULL and operation, operator and brand
    // get fixed texts whatever the item says. The comparison ignores case, so "Pix" counts too.
    if (platform::SameText(p.Tipo, "PIX")) {
        i.Id = InserirItem(c, p.Id, i, "Débito", "PIX", i.QtdParcela, std::string(), "Carteira digital");
    } else {
        std::string operacao = i.Operacao;
        // In company mode the operation follows from the payment type, not from the item: "Cartão
        // de débito" gives "Débito" and every other type except PIX gives "Crédito".
        if (empresa) operacao = platform::SameText(p.Tipo, "Cartão de débito") ? "Débito" : "Crédito";
        i.Id = InserirItem(c, p.Id, i, operacao, i.Operadora, i.QtdParcela, pagamento::MascararNumeroCartao(i.CartaoNumero),
                           i.CartaoBandeira);
    }
    InserirSituacao(c, p.Id, Situacao(i.eCancelamento));

    // Runs after the card payment is in place and in the same transaction, so the swap is
    // committed as a whole or not at all.
    if (dinheiro != 0) {
        const int32_t conta = pagamento::ContaCartaoAgencia(c, p.Agencia_Id);
        // An agency without an active card account has no movement to return, so just the cash
        // payment is removed.
        if (conta != 0) {
            platform::Query v(&c);
            v.SetSQL("SELECT Id FROM VendaTransacaoCartao WHERE Venda_Id = :Venda_Id AND Valor = :Valor "
                     "AND Tipo = 'Venda' AND SeccionamentoCartaoKacard_Id = :Conta LIMIT 1");
            v.ParamByName("Venda_Id").SetAsInteger(p.Venda_Id);
            v.ParamByName("Valor").SetAsCurrency(p.Valor);
            v.ParamByName("Conta").SetAsInteger(conta);
            v.Open();
            // The return is written when a "Venda" of the same sale, amount and account exists.
            // That row is kept, and the two together show the movement and its reversal.
            if (!v.Eof()) pagamento::InserirTransacaoCartao(c, p.Venda_Id, conta, p.Agencia_Id, p.Valor, "Devolução");
        }
        platform::Query d(&c);
        d.SetSQL("DELETE FROM VendaPagamento WHERE Id = :Id");
        d.ParamByName("Id").SetAsInteger(dinheiro);
        d.ExecSQL();
    }

    const std::string valor = Dinheiro(p.Valor);
    // Logged under the typing user's Id, which GravarTEF passed to VerificarPrincipalUsuario
    // before the transaction began.
    ContextoDe(*this).LogBanco("Velumar", "Inclusão manual de forma de pagamento TEF",
                              "Inclusão de pagamento: \r\nNúmero da Venda......: " + std::to_string(p.Venda_Id) +
                                  "\r\nTipo de pagamento....: " + p.Tipo + "\r\nValor do pagamento...: " + valor,
                              "", 0, p.Usuario_Id);

    // Sent before GravarTEF commits, so an exception raised while sending reaches its catch and
    // the payment is not stored.
    pagamento::EnviarAvisoFinanceiro("Inclusão Pagto Venda N° ( " + std::to_string(p.Venda_Id) + ")",
                                     {"Inclusão manual de forma de pagamento TEF", "",
                                      "Venda N°.............: " + std::to_string(p.Venda_Id),
                                      "Tipo de pagamento....: " + p.Tipo, "Valor do pagamento...: " + valor,
                                      pagamento::LinhaUsuario(p.Usuario_Id)});
}
