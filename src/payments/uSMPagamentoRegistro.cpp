// uSMPagamentoRegistro: the payment records of a sale (GerarPagamento, _Empresa and
// _EmpresaV2 are one routine; the modes differ where the comments say). See the header.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "payments/uSMCarteiraDigital.h"
#include "payments/uSMPagamento.h"
#include "payments/uSMPagamentoComum.h"
#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/rpc/Transfer.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"
#include "sales/recording/uLimitePagamento.h"

namespace {

using platform::Currency;
using pagamento::Dinheiro;
using pagamento::TraduzirTipo;

// Turns the payment elements of one call into VendaPagamento rows, with the wallet credits, card
// receipts and card-programme rows that belong to them. The three public modes all run through
// Registrar, which works in one transaction: it reads and checks every element, locks the sales,
// writes the other forms and then the cash, and commits at the end. Before a payment row is
// inserted, the same payment is searched for and its row reused, so a settlement sent again finds
// what it wrote before. The helpers run on Registrar's connection and count on the sale locks it
// already holds.
bool TipoTEF(TTipoPagamento t) { return t == tpDebito || t == tpCredito || t == tpPIX; }

// The payment row of the settlement already recorded: the sale's, of this type, value
// (for cash, the cash handed over: what it paid and the change), agency and day, of this
// company (when the mode has one) and, with a credit, paid by it.
int32_t PagamentoExistente(platform::Connection& c, const TVendaPagamentoEmpresa& e, const std::string& tipo,
                           Currency valor, bool empresa, std::optional<int32_t> credito, bool comData = true) {
    platform::escritas::Verificado(platform::rpc::rule::State);
    platform::Query q(&c);
    // The value is compared with what was paid plus the change, because the caller knows only the
    // cash handed over: a row of 80 with change 20 is found when searching for 100. IFNULL is
    // needed since a row without change would otherwise make the sum NULL and never match.
    std::string sql =
        "SELECT VendaPagamento.Id FROM VendaPagamento JOIN Venda ON Venda.Id = VendaPagamento.Venda_Id "
        "JOIN Seccionamento ON Seccionamento.Id = Venda.Seccionamento_Id "
        "WHERE VendaPagamento.Venda_Id = :Venda_Id AND VendaPagamento.Tipo = :Tipo "
        "AND VendaPagamento.Valor + IFNULL(VendaPagamento.Troco, 0) = :Valor "
        "AND Seccionamento.Codigo = :Agencia_Codigo";
    // Each optional condition has its matching bind below under the same test; change both
    // together. Without the date a row of any day matches, which the company modes use for cash.
    if (comData) sql += " AND DATE(VendaPagamento.DataHoraRegistro) = :Data";
    if (empresa) sql += " AND VendaPagamento.PessoaEmpresa_Id = :Empresa_Id";
    // Tells apart two credits of equal value on one sale: with two credits of 50, the row paid by
    // the first must not be taken for the second's.
    if (credito)
        sql += " AND EXISTS (SELECT 1 FROM CarteiraDigitalItemVendaPagamento AS L WHERE L.VendaPagamento_Id = "
               "VendaPagamento.Id AND L.CarteiraDigitalItem_Id = :Credito)";
    q.SetSQL(sql + " ORDER BY VendaPagamento.Id LIMIT 1");
    q.ParamByName("Venda_Id").SetAsInteger(e.Venda_Id);
    q.ParamByName("Tipo").SetAsString(tipo);
    q.ParamByName("Valor").SetAsCurrency(valor);
    q.ParamByName("Agencia_Codigo").SetAsString(e.Agencia_Codigo);
    if (comData) q.ParamByName("Data").SetAsDate(platform::DateOf(e.DataHoraRegistro));
    if (empresa) q.ParamByName("Empresa_Id").SetAsInteger(e.Empresa_Id);
    if (credito) q.ParamByName("Credito").SetAsInteger(*credito);
    q.Open();
    return q.Eof() ? 0 : q.FieldByName("Id").AsInteger();
}

// Links the credit to the payment row once; the credit is then spent.
void VincularCredito(platform::Connection& c, int32_t credito, int32_t pagamento) {
    platform::Query q(&c);
    q.SetSQL("SELECT 1 FROM CarteiraDigitalItemVendaPagamento WHERE CarteiraDigitalItem_Id = :Credito "
             "AND VendaPagamento_Id = :Pagamento LIMIT 1");
    q.ParamByName("Credito").SetAsInteger(credito);
    q.ParamByName("Pagamento").SetAsInteger(pagamento);
    q.Open();
    // A link already there ends the work, so calling this again for the same pair neither adds a
    // second link nor touches the credit.
    if (!q.Eof()) return;
    platform::Query ins(&c);
    ins.SetSQL("INSERT INTO CarteiraDigitalItemVendaPagamento (CarteiraDigitalItem_Id, VendaPagamento_Id) "
               "VALUES (:Credito, :Pagamento)");
    ins.ParamByName("Credito").SetAsInteger(credito);
    ins.ParamByName("Pagamento").SetAsInteger(pagamento);
    ins.ExecSQL();
    ins.SetSQL("UPDATE CarteiraDigitalItem SET Utilizado = 'Pagamento' WHERE Id = :Credito");
    ins.ParamByName("Credito").SetAsInteger(credito);
    ins.ExecSQL();
}

// What a partly spent credit leaves: a new credit for the rest, with its cashback origin.
void InserirSaldo(platform::Connection& c, int32_t credito, int32_t carteira, const TVendaPagamentoEmpresa& e,
                  Currency excesso) {
    platform::Query q(&c);
    q.SetSQL("SELECT Referencia_Id, Tipo, DataValidade FROM CarteiraDigitalItem WHERE Id = :Credito");
    q.ParamByName("Credito").SetAsInteger(credito);
    q.Open();
    if (q.Eof()) return;
    const std::string tipo = q.FieldByName("Tipo").IsNull() ? std::string() : q.FieldByName("Tipo").AsString();
    platform::Query ins(&c);
    ins.SetSQL("INSERT INTO CarteiraDigitalItem (CarteiraDigital_Id, Usuario_Id, Seccionamento_Id, Referencia_Id, Tipo, "
               "Valor, Utilizado, DataHoraRegistro, DataValidade, Observacao) VALUES (:Carteira, :Usuario, :Agencia, "
               ":Referencia, :Tipo, :Valor, 'Não', NOW(), :Validade, :Obs)");
    ins.ParamByName("Carteira").SetAsInteger(carteira);
    ins.ParamByName("Usuario").SetAsInteger(e.Usuario_Id);
    ins.ParamByName("Agencia").SetAsInteger(e.Agencia_Id);
    // Value() carries the reference, type and expiry over as stored, nulls included. The remainder
    // keeps the old credit's expiry date and so gains no extra time.
    ins.ParamByName("Referencia").SetValue(q.FieldByName("Referencia_Id").Value());
    ins.ParamByName("Tipo").SetValue(q.FieldByName("Tipo").Value());
    ins.ParamByName("Validade").SetValue(q.FieldByName("DataValidade").Value());
    ins.ParamByName("Valor").SetAsCurrency(excesso);
    ins.ParamByName("Obs").SetAsString(tipo + " saldo");
    ins.ExecSQL();
    // Read before any other insert on this connection, because the cashback row below needs the Id
    // of the new credit.
    const int32_t novo = int32_t(c.LastInsertId());
    // Only a cashback credit has an origin to carry over; for the other types the new credit is
    // complete at this point.
    if (!platform::SameText(tipo, "Cashback")) return;
    platform::Query cb(&c);
    cb.SetSQL("SELECT Cashback_Id, Passagem_Id, Percentual FROM CarteiraDigitalItemCashback "
              "WHERE CarteiraDigitalItem_Id = :Credito ORDER BY Id LIMIT 1");
    cb.ParamByName("Credito").SetAsInteger(credito);
    cb.Open();
    if (cb.Eof()) return;
    platform::Query ic(&c);
    ic.SetSQL("INSERT INTO CarteiraDigitalItemCashback (CarteiraDigitalItem_Id, Cashback_Id, Passagem_Id, Percentual, "
              "Ativo, Sistema, DataHoraRegistro) VALUES (:Item, :Cashback, :Passagem, :Percentual, 1, 'VRK', NOW())");
    ic.ParamByName("Item").SetAsInteger(novo);
    ic.ParamByName("Cashback").SetValue(cb.FieldByName("Cashback_Id").Value());
    ic.ParamByName("Passagem").SetValue(cb.FieldByName("Passagem_Id").Value());
    ic.ParamByName("Percentual").SetValue(cb.FieldByName("Percentual").Value());
    ic.ExecSQL();
}

// What this sale's wallet rows of the passenger's wallets already hold (a settlement
// sent again finds its wallet part recorded).
Currency CarteiraJaRegistrada(platform::Connection& c, const TVendaPagamentoEmpresa& e, const std::string& tipo) {
    platform::escritas::Verificado(platform::rpc::rule::State);
    platform::Query q(&c);
    // EXISTS is used in place of a join so that a payment linked to several credits is summed
    // once. Joined, a payment of 50 with two links would count as 100.
    q.SetSQL("SELECT SUM(VendaPagamento.Valor) AS Total FROM VendaPagamento "
             "WHERE VendaPagamento.Venda_Id = :Venda_Id AND VendaPagamento.Tipo = :Tipo "
             "AND VendaPagamento.PessoaEmpresa_Id = :Empresa_Id AND EXISTS (SELECT 1 FROM "
             "CarteiraDigitalItemVendaPagamento AS L JOIN CarteiraDigitalItem AS I ON I.Id = L.CarteiraDigitalItem_Id "
             "JOIN CarteiraDigital AS W ON W.Id = I.CarteiraDigital_Id WHERE L.VendaPagamento_Id = VendaPagamento.Id "
             "AND W.Pessoa_Id = :Pessoa_Id)");
    q.ParamByName("Venda_Id").SetAsInteger(e.Venda_Id);
    q.ParamByName("Tipo").SetAsString(tipo);
    q.ParamByName("Empresa_Id").SetAsInteger(e.Empresa_Id);
    q.ParamByName("Pessoa_Id").SetAsInteger(e.Passageiro_Id);
    q.Open();
    return q.FieldByName("Total").IsNull() ? Currency() : q.FieldByName("Total").AsCurrency();
}

// What the credit a wallet element names holds, read under its lock (so two sales never
// spend it both): nullopt unless it is usable and of the element's wallet.
std::optional<Currency> CreditoNomeadoDisponivel(platform::Connection& c, const TVendaPagamentoEmpresa& e) {
    platform::Query q(&c);
    q.SetSQL("SELECT Valor FROM CarteiraDigitalItem WHERE Id = :Credito AND CarteiraDigital_Id = :Carteira "
             "AND Utilizado = 'Não' AND DataValidade >= CURDATE() FOR UPDATE");
    q.ParamByName("Credito").SetAsInteger(e.CarteiraDigitalItem_Id);
    q.ParamByName("Carteira").SetAsInteger(e.CarteiraDigital_Id);
    q.Open();
    if (q.Eof()) return std::nullopt;
    return q.FieldByName("Valor").IsNull() ? Currency() : q.FieldByName("Valor").AsCurrency();
}

// What a recorded payment paid.
Currency ValorPagoDoRegistro(platform::Connection& c, int32_t id) {
    platform::Query q(&c);
    q.SetSQL("SELECT Valor FROM VendaPagamento WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();
    return q.Eof() || q.Fields(0).IsNull() ? Currency() : q.Fields(0).AsCurrency();
}

}  // namespace

// In this mode a wallet element names a passenger, and Registrar chooses which of the passenger's
// credits to spend; at the end it also calls the apportioning procedure. Resultado becomes 1000
// only after Registrar returns, so it is still 0 when an exception leaves.
bool TSMPagamento::GerarPagamento_EmpresaV2(const boost::json::array& pPagamento, int32_t& Resultado) {
    Resultado = 0;
    Registrar(pPagamento, TModoRegistro::EmpresaV2);
    Resultado = 1000;
    return true;
}

// Each wallet element names the one credit that pays it, and the company is both stored on the
// rows and part of the search for existing ones.
bool TSMPagamento::GerarPagamento_Empresa(const boost::json::array& pPagamento, int32_t& Resultado) {
    Resultado = 0;
    Registrar(pPagamento, TModoRegistro::Empresa);
    Resultado = 1000;
    return true;
}

// The plain mode reads the smaller TVendaPagamento, stores no company and ignores it in searches.
// It also differs for cash, where an existing row must be of the same day.
bool TSMPagamento::GerarPagamento(const boost::json::array& pPagamento, int32_t& Resultado) {
    Resultado = 0;
    Registrar(pPagamento, TModoRegistro::Simples);
    Resultado = 1000;
    return true;
}

// Two passes over the elements: the first only reads and checks, the second writes. Between them
// the sales are locked and the elements reordered. An exception at any step skips Commit and
// reaches the caller with the text added by the handler at the end.
void TSMPagamento::Registrar(const boost::json::array& pPagamento, TModoRegistro modo) {
    const bool empresa = modo != TModoRegistro::Simples;
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    try {
        // Thrown inside the try so that it is logged and prefixed like the other errors. The code
        // below also depends on it, since elementos.back() needs at least one element.
        if (pPagamento.empty()) throw platform::Exception("Nenhuma forma de pagamento informada.");
        platform::Transaction t(c);

        // First pass: every element read and checked, and the cash total known, before
        // anything is written.
        std::vector<TVendaPagamentoEmpresa> elementos;
        Currency totalDinheiro;
        for (const boost::json::value& j : pPagamento) {
            TVendaPagamentoEmpresa e;
            if (empresa) {
                platform::rpc::TransferFromJson(j, e);
            } else {
                TVendaPagamento s;
                platform::rpc::TransferFromJson(j, s);
                // Only the base part is assigned; the members that TVendaPagamentoEmpresa adds
                // keep their defaults in the plain mode.
                static_cast<TVendaPagamento&>(e) = s;
            }
            // Zero is refused separately from negative amounts because it has its own message.
            if (e.Valor == Currency()) throw platform::Exception("Acerto TEF sem valor");
            if (e.Valor < Currency() || e.CarteiraDigital_ValorRecebido < Currency())
                throw platform::Exception(pagamento::kMsgValorNegativo);
            // All the cash elements of a call become one row, so their values are summed here: 50
            // and 30 are searched for and recorded as 80.
            if (e.TipoPagamento == tpDinheiro) totalDinheiro += e.Valor;
            // The user a wallet element writes on a remainder credit is the session's.
            if (e.TipoPagamento == tpCarteiraDigital) VerificarPrincipalUsuario(e.Usuario_Id);
            elementos.push_back(std::move(e));
        }

        // The sales' rows locked in one order before any duplicate search: a second
        // client settling the same sale waits and then finds this one's rows.
        std::set<int32_t> vendas;
        // The set removes repeats and sorts: elements for sales 9, 4 and 9 lock 4 and then 9. Two
        // calls that share sales take their locks in the same order, so neither holds one the
        // other needs while waiting for it.
        for (const auto& e : elementos) vendas.insert(e.Venda_Id);
        std::map<int32_t, TAgenciaVenda> agencias;
        for (int32_t v : vendas) {
            agencias[v] = TravarVendaPagamento(c, v);
            // Paying records money in the sale's agency's books: only its own agency settles it.
            VerificarVendaDoPrincipal(c, v);
            ExigirPassagemNaVenda(c, v);
        }

        // Each new row pays at most what its sale still owes (limitepagamento::Limitar), so the
        // other forms are written first and the cash, whose excess is change, last.
        const int32_t vendaRateio = elementos.back().Venda_Id;
        // Cash, card, wallet becomes card, wallet, cash. The stable form keeps the sent order
        // within each group, which matters for wallet elements because the earlier ones use up the
        // amount received first.
        std::stable_partition(elementos.begin(), elementos.end(),
                              [](const TVendaPagamentoEmpresa& e) { return e.TipoPagamento != tpDinheiro; });

        bool dinheiroFeito = false;
        bool cartaoFeito = false;
        Currency pagoDinheiro;  // what the call's cash row paid, its change apart
        Currency totalCarteira;  // per call (_Empresa and the plain member)
        std::map<std::pair<int32_t, int32_t>, Currency> carteiraAnterior;  // (sale, passenger): already recorded
        for (TVendaPagamentoEmpresa& e : elementos) {
            const TAgenciaVenda& agencia = agencias[e.Venda_Id];
            // The agency's code and id come from the locked sale and replace whatever the element
            // carried. The duplicate search, the remainder credit and the card-programme lookup
            // all use these values.
            e.Agencia_Codigo = agencia.Codigo;
            e.Agencia_Id = agencia.Id;
            // An element without a date gets the current time, since the duplicate search compares
            // the day.
            if (e.DataHoraRegistro.Value == 0) e.DataHoraRegistro = platform::Now();
            const bool tef = TipoTEF(e.TipoPagamento);
            if (tef) {
                GravarLogTEF("");
                GravarLogTEF("** VALIDAR SE EXISTE TRANSAÇÃO **");
                GravarLogTEF("VendaPagamento: " + std::to_string(e.Venda_Id) + " Valor: " + Dinheiro(e.Valor));
                GravarLogTEF("  Agência: " + e.Agencia_Codigo + " Data do registro: " + platform::DateToStr(e.DataHoraRegistro));
                GravarLogTEF("  Tipo de pagamento: " + e.Tipo);
                if (empresa) GravarLogTEF("  Empresa: " + std::to_string(e.Empresa_Id));
            }
            // Cash keeps the type text as sent; the other forms are translated first, so the
            // search and the insert use the same text.
            const std::string tipo = e.TipoPagamento == tpDinheiro ? e.Tipo : TraduzirTipo(e.Tipo);

            if (e.TipoPagamento == tpCarteiraDigital && modo == TModoRegistro::EmpresaV2) {
                if (e.Passageiro_Id == 0)
                    throw platform::Exception(
                        "Venda pagamento sem os dados do Passageiro ID para validar os créditos digitais!");
                const std::string semCredito =
                    "Crédito digital não disponível para o passageiro: " + std::to_string(e.Passageiro_Id);
                const auto chave = std::make_pair(e.Venda_Id, e.Passageiro_Id);
                // Read from the database once per sale and passenger, before this call writes for
                // that pair. Read again for a second element, the sum would include rows this call
                // has just inserted and take them for an earlier settlement.
                if (!carteiraAnterior.count(chave)) carteiraAnterior[chave] = CarteiraJaRegistrada(c, e, tipo);
                Currency& anterior = carteiraAnterior[chave];
                // The part already recorded is used up element by element, through the reference
                // into the map. With 70 recorded and an element of 100, 70 is covered and 30 is
                // missing; a second element of 40 then finds nothing left and needs its full 40.
                const Currency coberto = std::min(anterior, e.CarteiraDigital_ValorRecebido);
                anterior -= coberto;
                const Currency falta = e.CarteiraDigital_ValorRecebido - coberto;
                // An element that is wholly covered was settled before and needs no new row.
                if (falta <= Currency()) continue;
                std::vector<TCreditoDigital> creditos;
                try {
                    creditos = TSMCarteiraDigital::Creditos(c, e.Passageiro_Id, true);
                } catch (const std::exception& x) {
                    throw platform::Exception(std::string("Erro ao carregar créditos digitais do passageiro: ") + x.what());
                }
                Currency disponivel;
                // Added up over all the credits first, so a shortfall is known before any credit
                // of this element is spent.
                for (const auto& cr : creditos) disponivel += cr.Valor;
                // A wallet that cannot pay what the point of sale took from it leaves the
                // sale unpaid: refused, nothing written.
                if (creditos.empty() || disponivel < falta) throw platform::Exception(semCredito);
                // What the wallet still pays is bounded once, whatever number of credits pay it.
                limitepagamento::Limitar(c, e.Venda_Id, falta, false);
                Currency acumulado;
                for (const TCreditoDigital& cr : creditos) {
                    // With 70 missing and credits of 50 and 40, the first pays 50. The second
                    // brings the total to 90, so 20 is excess, it pays 20, and InserirSaldo
                    // returns the other 20 as a new credit.
                    acumulado += cr.Valor;
                    const Currency excesso = acumulado > falta ? acumulado - falta : Currency();
                    const Currency parte = cr.Valor - excesso;
                    int32_t id = PagamentoExistente(c, e, tipo, parte, true, cr.CarteiraDigitalItem_Id);
                    if (id == 0) id = pagamento::InserirVendaPagamento(c, e.Venda_Id, tipo, parte, e.Empresa_Id);
                    // An element paid with several credits keeps the Id of the last row only.
                    e.Id = id;
                    VincularCredito(c, cr.CarteiraDigitalItem_Id, id);
                    if (excesso > Currency()) InserirSaldo(c, cr.CarteiraDigitalItem_Id, cr.CarteiraDigital_Id, e, excesso);
                    // Stops once the missing amount is reached, leaving the remaining credits
                    // unused.
                    if (acumulado >= falta) break;
                }
            } else if (e.TipoPagamento == tpCarteiraDigital) {
                // The plain mode passes no credit, so its search does not look at which credit
                // paid the row.
                const std::optional<int32_t> credito =
                    empresa ? std::optional<int32_t>(e.CarteiraDigitalItem_Id) : std::nullopt;
                int32_t id = PagamentoExistente(c, e, tipo, e.Valor, empresa, credito);
                // Stays zero when the payment was already recorded, so sending the settlement
                // again does not create a second remainder credit.
                Currency saldo;
                if (id == 0) {
                    // A credit another payment spent cannot pay this one.
                    const std::optional<Currency> disponivel = CreditoNomeadoDisponivel(c, e);
                    if (!disponivel)
                        throw platform::Exception("Crédito digital não disponível: " +
                                                  std::to_string(e.CarteiraDigitalItem_Id));
                    Currency excesso;
                    // The running total adds each element's full value and is compared with the
                    // amount received. With 100 received and three credits of 60, the first pays
                    // 60; the second brings the total to 120, so 20 is excess and it pays 40; the
                    // third reaches 180, its excess of 80 is more than its value, and it is
                    // skipped.
                    totalCarteira += e.Valor;
                    if (totalCarteira > e.CarteiraDigital_ValorRecebido)
                        excesso = totalCarteira - e.CarteiraDigital_ValorRecebido;
                    // What the wallet still had to pay when earlier credits of the call
                    // covered it all: this credit is left untouched.
                    if (e.Valor - excesso <= Currency()) continue;
                    const Currency parte = e.Valor - excesso;
                    // The credit pays at most what it holds, and what it keeps is its own
                    // value less what it paid, not what the element says.
                    if (parte > *disponivel)
                        throw platform::Exception("O crédito digital " + std::to_string(e.CarteiraDigitalItem_Id) +
                                                  " tem R$ " + Dinheiro(*disponivel) + " disponível e não paga R$ " +
                                                  Dinheiro(parte) + ".");
                    // A credit holding 60 that pays 40 leaves 20, which is written below once the
                    // payment row exists and the credit is linked to it.
                    saldo = *disponivel - parte;
                    limitepagamento::Limitar(c, e.Venda_Id, parte, false);
                    id = pagamento::InserirVendaPagamento(c, e.Venda_Id, tipo, parte,
                                                          empresa ? std::optional<int32_t>(e.Empresa_Id) : std::nullopt);
                }
                e.Id = id;
                VincularCredito(c, e.CarteiraDigitalItem_Id, id);
                if (saldo > Currency()) InserirSaldo(c, e.CarteiraDigitalItem_Id, e.CarteiraDigital_Id, e, saldo);
            } else if (e.TipoPagamento == tpDinheiro) {
                // The first cash element writes the row for the whole cash total; the later ones
                // find the flag set and add nothing.
                if (!dinheiroFeito) {
                    // A cash row already recorded with this total is the same settlement:
                    // kept as it is.
                    int32_t id = PagamentoExistente(c, e, tipo, totalDinheiro, empresa, std::nullopt,
                                                    modo == TModoRegistro::Simples);
                    if (id == 0) {
                        // Change is kept on a row the books read as cash: one whose type says so.
                        const limitepagamento::TParcela parcela = limitepagamento::Limitar(
                            c, e.Venda_Id, totalDinheiro, platform::SameText(platform::Trim(tipo), "Dinheiro"));
                        // With 80 still owed and 100 in cash, the row stores 80 paid and 20
                        // change, and a repeated settlement finds it by the sum of the two.
                        id = pagamento::InserirVendaPagamento(
                            c, e.Venda_Id, tipo, parcela.Pago,
                            empresa ? std::optional<int32_t>(e.Empresa_Id) : std::nullopt, parcela.Troco);
                    }
                    // Taken from the stored row and not from the total handed over, because the
                    // card programme below must receive only what was paid.
                    pagoDinheiro = ValorPagoDoRegistro(c, id);
                    e.Id = id;
                    dinheiroFeito = true;
                    ContextoDe(*this).InserirLog("VendaPagamento - " + std::to_string(id) +
                                                " valor: " + platform::FloatToStr(e.Valor.ToDouble()));
                }
            } else {
                // The value must match exactly and the day must be the same; these forms carry no
                // change, so the full element value is what was paid.
                int32_t id = PagamentoExistente(c, e, tipo, e.Valor, empresa, std::nullopt);
                if (id == 0) {
                    if (tef) {
                        GravarLogTEF("** Não foi encontrado Venda pagamento");
                        GravarLogTEF("Incluindo VendaPagamento");
                        GravarLogTEF("Venda_Id: " + std::to_string(e.Venda_Id) + " Tipo de pagamento: " + tipo +
                                     " Valor: " + Dinheiro(e.Valor));
                    }
                    limitepagamento::Limitar(c, e.Venda_Id, e.Valor, false);
                    id = pagamento::InserirVendaPagamento(c, e.Venda_Id, tipo, e.Valor,
                                                          empresa ? std::optional<int32_t>(e.Empresa_Id) : std::nullopt);
                } else if (tef) {
                    GravarLogTEF("** Já existe uma VendaPagamento associada: " + std::to_string(id));
                }
                e.Id = id;
                // Reached for a new payment and for one found already recorded, so a repeated
                // settlement can still add a receipt that is not there yet.
                const TVendaPagamentoItem& i = e.VendaPagamentoItem;
                // Receipt details are kept only for debit, credit and PIX, and only when both the
                // NSU and the authorisation code came with the element.
                if (tef && !i.ComprovanteNSU.empty() && !i.AutorizacaoCodigo.empty()) {
                    GravarLogTEF("");
                    GravarLogTEF("** Cartão de crédito/Débito/PIX **");
                    GravarLogTEF("Comprovante NSU: " + i.ComprovanteNSU);
                    GravarLogTEF("Autorização Código: " + i.AutorizacaoCodigo);
                    GravarLogTEF("Validando se existe VendaPagamentoItem");
                    platform::Query q(&c);
                    // An NSU counts as already recorded only within the database's current day:
                    // the range runs from midnight up to, but not including, the next midnight.
                    // The same number on another day gets a new row.
                    q.SetSQL("SELECT Id FROM VendaPagamentoItem WHERE ComprovanteNSU = :NSU "
                             "AND DataHoraRegistro >= CURDATE() AND DataHoraRegistro < CURDATE() + INTERVAL 1 DAY "
                             "ORDER BY Id LIMIT 1");
                    q.ParamByName("NSU").SetAsString(i.ComprovanteNSU);
                    q.Open();
                    if (!q.Eof()) {
                        GravarLogTEF("Já existe um registro VendaPagamentoItem: " + q.FieldByName("Id").AsString());
                    } else {
                        // Declared outside the try because the log lines after it still need the
                        // Id.
                        int32_t item = 0;
                        try {
                            platform::Query ins(&c);
                            ins.SetSQL("INSERT INTO VendaPagamentoItem (VendaPagamento_Id, Operacao, Operadora, "
                                       "QtdParcela, AutorizacaoCodigo, EstabelecimentoCodigo, Comprovante1Via, "
                                       "Comprovante2Via, ComprovanteNSU, CartaoNumero, CartaoBandeira) VALUES (:Pagamento, "
                                       ":Operacao, :Operadora, :QtdParcela, :AutorizacaoCodigo, :EstabelecimentoCodigo, "
                                       ":Comprovante1Via, :Comprovante2Via, :NSU, :CartaoNumero, :CartaoBandeira)");
                            ins.ParamByName("Pagamento").SetAsInteger(id);
                            ins.ParamByName("Operacao").SetAsString(i.Operacao);
                            ins.ParamByName("Operadora").SetAsString(i.Operadora);
                            ins.ParamByName("QtdParcela").SetAsInteger(i.QtdParcela);
                            ins.ParamByName("AutorizacaoCodigo").SetAsString(i.AutorizacaoCodigo);
                            ins.ParamByName("EstabelecimentoCodigo").SetAsString(i.EstabelecimentoCodigo);
                            ins.ParamByName("Comprovante1Via").SetAsMemo(i.Comprovante1Via);
                            ins.ParamByName("Comprovante2Via").SetAsMemo(i.Comprovante2Via);
                            ins.ParamByName("NSU").SetAsString(i.ComprovanteNSU);
                            // The column receives what MascararNumeroCartao returns, not the
                            // number as sent, and an empty result is stored as NULL.
                            const std::string cartao = pagamento::MascararNumeroCartao(i.CartaoNumero);
                            if (cartao.empty()) ins.ParamByName("CartaoNumero").Clear(platform::FieldType::String);
                            else ins.ParamByName("CartaoNumero").SetAsString(cartao);
                            ins.ParamByName("CartaoBandeira").SetAsString(i.CartaoBandeira);
                            ins.ExecSQL();
                            item = int32_t(c.LastInsertId());
                        } catch (const std::exception& x) {
                            // Logged here for the detail, then thrown on as a platform::Exception;
                            // the outer handler adds its prefix, and the payment is not committed
                            // without its receipt.
                            GravarLogTEF(std::string("Erro VendaPagamentoItem: ") + x.what());
                            throw platform::Exception(x.what());
                        }
                        GravarLogTEF("VendaPagamentoItem Inserido");
                        GravarLogTEF("Operação: " + i.Operacao + " Operadora: " + i.Operadora);
                        GravarLogTEF("NSU: " + i.ComprovanteNSU);
                        GravarLogTEF("Autorização código: " + i.AutorizacaoCodigo);
                        GravarLogTEF("VendaPagamentoItem: " + std::to_string(item));
                        GravarLogTEF("** FIM TRANSAÇÃO **");
                        GravarLogTEF("");
                    }
                }
            }

            // The card programme's sale transaction of the cash, once per call.
            if (e.TipoPagamento == tpDinheiro && !cartaoFeito) {
                if (e.Agencia_Codigo.empty()) throw platform::Exception("Verificação KaCard sem dados da agência.");
                platform::Query q(&c);
                // Picks the active account with the highest Id when the agency has several. An
                // agency with no active account simply gets no card-programme row.
                q.SetSQL("SELECT SeccionamentoCartaoKacard.Id, SeccionamentoCartaoKacard.Seccionamento_Id "
                         "FROM SeccionamentoCartaoKacard JOIN Seccionamento ON Seccionamento.Id = "
                         "SeccionamentoCartaoKacard.Seccionamento_Id WHERE Seccionamento.Codigo = :Agencia "
                         "AND SeccionamentoCartaoKacard.Ativo = 1 ORDER BY SeccionamentoCartaoKacard.Id DESC LIMIT 1");
                q.ParamByName("Agencia").SetAsString(e.Agencia_Codigo);
                q.Open();
                if (!q.Eof()) {
                    const int32_t conta = q.FieldByName("Id").AsInteger();
                    const int32_t agenciaConta = q.FieldByName("Seccionamento_Id").AsInteger();
                    platform::Query v(&c);
                    // A 'Venda' row with the same sale, account and amount is taken as this cash
                    // already registered, which keeps a repeated settlement from adding it twice.
                    v.SetSQL("SELECT Id FROM VendaTransacaoCartao WHERE Venda_Id = :Venda_Id AND Valor = :Valor "
                             "AND Tipo = 'Venda' AND SeccionamentoCartaoKacard_Id = :Conta LIMIT 1");
                    v.ParamByName("Venda_Id").SetAsInteger(e.Venda_Id);
                    v.ParamByName("Valor").SetAsCurrency(pagoDinheiro);
                    v.ParamByName("Conta").SetAsInteger(conta);
                    v.Open();
                    if (v.Eof())
                        pagamento::InserirTransacaoCartao(c, e.Venda_Id, conta, agenciaConta, pagoDinheiro, "Venda");
                    cartaoFeito = true;
                }
            }
        }

        // Called once, after all the rows are written and before Commit, so the procedure runs
        // with this call's payments in place and an error from it prevents the commit.
        if (modo == TModoRegistro::EmpresaV2) {
            platform::Query q(&c);
            q.SetSQL("CALL Proc_RegistrarRateioPagamentoPassagem(:Venda_Id)");
            q.ParamByName("Venda_Id").SetAsInteger(vendaRateio);
            q.ExecSQL();
        }
        t.Commit();
    } catch (const std::exception& e) {
        // Written to the TEF log for every form of payment, not only the card ones, before the
        // error goes to the caller with the same prefix.
        GravarLogTEF(std::string("Erro ao finalizar acerto: ") + e.what());
        throw platform::Exception(std::string("Erro ao finalizar acerto: ") + e.what());
    }
}
