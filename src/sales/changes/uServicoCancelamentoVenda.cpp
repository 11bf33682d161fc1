// TServicoCancelamentoVenda (see uServicoCancelamentoVenda.h).
#include "sales/changes/uServicoCancelamentoVenda.h"

#include <exception>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/uTipo_Passagem.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "host/uSMPrincipal.h"
#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "sales/changes/uServicoCancelamento.h"
#include "sales/changes/uServicoCancelamentoPassagem.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasGanchos.h"
#include "sales/uVendasTransacao.h"
#include "host/uDadosReferencia.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

namespace {

using vendastransacao::EmTransacao;
using vendastransacao::RelancarComContexto;

// Serves twice in CancelarPorTEF: as the caption of the history block and as the observation of
// the cancellation record.
const char* const kNotaTEF = "Cancelamento de passagem TEF";
// One set of captions for the ticket and its linked tickets alike: CancelarECF passes it to each
// CancelarRegistroPassagem call, so their blocks differ only in the ticket they are written on.
// The values follow the field order of TLegendasRegistro: Primeira, Servidor, Desconto, Origem.
const TLegendasRegistro kRegistroECF{"Cancelamento de ECF ( Vínculo )", true, "Cancelamento de ECF ( Excluindo Desconto )",
                                     true};

// A null column reads as an empty text, so the Trim and SameText tests below need no null check of
// their own; a null status then equals none of the status letters.
std::string TextoVenda(const platform::Field& f) { return f.IsNull() ? std::string() : f.AsString(); }

// The sale's tickets as items of any kind (BP-e, fiscal printer, form).
std::set<int32_t> ItensDaVenda(platform::Connection& c, int32_t Venda_Id) {
    platform::Query q(&c);
    // A sale's tickets are spread over three item tables. UNION and the set both drop repeats, so
    // a ticket that is an item in two of them counts once.
    q.SetSQL("SELECT MSGPA50_Id FROM VendaItemBPe WHERE Venda_Id = :Venda_Id "
             "UNION SELECT MSGPA50_Id FROM VendaItemECF WHERE Venda_Id = :Venda_Id "
             "UNION SELECT MSGPA50_Id FROM VendaItem WHERE Venda_Id = :Venda_Id");
    q.ParamByName("Venda_Id").SetAsInteger(Venda_Id);
    q.Open();
    std::set<int32_t> r;
    // Items without a ticket id are skipped; the set holds only ids that a sent ticket can be
    // matched against.
    for (; !q.Eof(); q.Next())
        if (!q.Fields(0).IsNull()) r.insert(q.Fields(0).AsInteger());
    return r;
}

}  // namespace

// Cancels the sale from the two tables the caller sends, its tickets and its payments. Checks come
// first and outside the transaction; then the sale's cancellation row, the tickets and the
// payments are written as one unit. The result is never false: a refusal or failure leaves as an
// exception.
bool TServicoCancelamentoVenda::CancelarVenda(int32_t pVenda_Id, int32_t pUsuario_Id,
                                              const platform::Variant& DadosPassagem,
                                              const platform::Variant& DadosPagamento, const std::string& pMotivo) {
    VerificarPrincipalUsuario(pUsuario_Id);
    // A sale is cancelled whole at the agency that made it.
    VerificarVendaDoPrincipal(gravacao_, pVenda_Id);
    // Wraps a message in the text the caller sees, for instance Erro ao cancelar venda "Pagamentos
    // não encontrado". The refusals before the transaction and the catch after it share it, so
    // both kinds of failure read the same.
    auto erro = [](const std::string& m) { return platform::Exception("Erro ao cancelar venda \"" + m + "\""); };
    platform::MemTable passagens, pagamentos;
    platform::DataPacket::FromVariant(DadosPassagem)->LoadIntoMemTable(passagens);
    platform::DataPacket::FromVariant(DadosPagamento)->LoadIntoMemTable(pagamentos);
    // Both tables must have rows: a call without tickets or without payments is refused before
    // anything is written.
    if (passagens.RecordCount() == 0) throw erro("Passagens não encontrada");
    if (pagamentos.RecordCount() == 0) throw erro("Pagamentos não encontrado");
    {
        // A ticket of another sale would be cancelled in this sale's name.
        const std::set<int32_t> itens = ItensDaVenda(gravacao_, pVenda_Id);
        // The whole list is checked before the first write. With items 10 and 11 in the sale and
        // 10 and 12 sent, the call stops with "Passagem não pertence à venda: 12" and ticket 10 is
        // still untouched.
        for (passagens.First(); !passagens.Eof(); passagens.Next()) {
            const int32_t id = passagens.FieldByName("Id").AsInteger();
            if (!itens.count(id)) throw erro("Passagem não pertence à venda: " + std::to_string(id));
        }
    }
    try {
        // The body can run more than once, since the outermost level is retried on a lost lock
        // conflict. It must therefore start from scratch each time: the event list is declared
        // inside it and both tables are rewound with First().
        EmTransacao(gravacao_, "Cancelamento de venda", [&](platform::Connection&) {
            TServicoCancelamentoPassagem& p = cancelamento_;
            {
                platform::Query q(&gravacao_);
                // Date and time are the database's own, unlike CancelarVendaPDV, which stores the
                // ones the terminal sent. A refusal further down takes this row back with the rest
                // of the transaction.
                q.SetSQL("INSERT INTO VendaCancelamento (Venda_Id, Usuario_Id, DataOperacao, HoraOperacao, Obs) "
                         "VALUES  (:Venda_Id, :Usuario_Id, CURRENT_DATE, CURRENT_TIME, :Motivo) ");
                q.ParamByName("Venda_Id").SetAsInteger(pVenda_Id);
                q.ParamByName("Usuario_Id").SetAsInteger(pUsuario_Id);
                q.ParamByName("Motivo").SetAsString(pMotivo);
                q.ExecSQL();
            }
            // The agency of the user who cancels, read once and written in the record of each
            // ticket.
            const int32_t agencia = principal_.Seccionamento_Id_Usuario(pUsuario_Id);
            std::vector<int32_t> eventos;
            for (passagens.First(); !passagens.Eof(); passagens.Next()) {
                const int32_t id = passagens.FieldByName("Id").AsInteger();
                // The type picks the extra work: "BPE" queues an event, "Informatizado" cancels
                // the printed form in the stock, and "ECF" still in status "N" refuses the whole
                // sale, undoing the tickets already handled in this loop. Any other type gets just
                // the common steps at the end.
                const std::string tipo = platform::Trim(TextoVenda(passagens.FieldByName("TipoPassagem")));
                std::string situacao;
                {
                    platform::Query q(&gravacao_);
                    // The row lock makes a concurrent cancellation of the same ticket wait, so the
                    // status read here still holds when "C" is written below.
                    q.SetSQL("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = :Id FOR UPDATE");
                    q.ParamByName("Id").SetAsInteger(id);
                    q.Open();
                    if (!q.IsEmpty()) situacao = platform::Trim(TextoVenda(q.Fields(0)));
                }
                // A ticket of the sale cancelled or refunded before keeps its record as it is.
                platform::escritas::Verificado(platform::rpc::rule::State);
                // Skips the rest of the loop body: no event, no form update, no history block and
                // no new record. The other tickets of the sale go on.
                if (platform::SameText(situacao, "C") || platform::SameText(situacao, "D")) continue;
                // Only collected here. The event may not leave before the commit, because a later
                // ticket can still refuse the sale.
                if (platform::SameText(tipo, "BPE")) eventos.push_back(id);
                if (platform::SameText(tipo, "Informatizado")) {
                    platform::Query u(&gravacao_);
                    // The form is found by its printed key (company, model, series, number)
                    // through the product tables, not by the ticket's id. When no form matches,
                    // the UPDATE changes no row and raises nothing.
                    u.SetSQL("UPDATE ProdutoIndividual   JOIN Produto ON Produto.Id = ProdutoIndividual.Produto_Id   "
                             "JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa   "
                             "JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id   "
                             "JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id   "
                             "JOIN SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id    "
                             "SET ProdutoIndividual.Cancelado = 1  WHERE PessoaEmpresa.Codigo  = :Empresa    "
                             "AND ModeloImpresso.Codigo = :Modelo    AND SerieImpresso.Codigo  = :Serie    "
                             "AND ProdutoIndividual.Numero = :Numero");
                    u.ParamByName("Empresa").SetAsString(TextoVenda(passagens.FieldByName("Codigo")));
                    // Trimmed because the catalogue codes carry no padding while ticket keys do:
                    // CancelarPorTEF has to left-pad these same codes to match them with the
                    // ticket table.
                    u.ParamByName("Modelo").SetAsString(platform::Trim(TextoVenda(passagens.FieldByName("Modelo"))));
                    u.ParamByName("Serie").SetAsString(platform::Trim(TextoVenda(passagens.FieldByName("Serie"))));
                    u.ParamByName("Numero").SetAsInteger(passagens.FieldByName("Bilhete").AsInteger());
                    u.ExecSQL();
                }
                // The fiscal printer cancels its own ticket first; the server's status decides.
                if (platform::SameText(tipo, "ECF") && platform::SameText(situacao, "N"))
                    throw platform::Exception("Passagem \"ECF\" cancele primeiro o processo na ECF");
                // The block names the sale in place of the agency and user lines, which are
                // switched off; who cancelled is kept in the record written by GravarRegistro and
                // in VendaCancelamento.
                TBlocoCancelamento b;
                b.Operacao = "Cancelamento de venda";
                b.AposData = "Venda........:" + std::to_string(pVenda_Id);
                b.Agencia = false;
                b.Usuario = false;
                p.Historico(id, b);
                p.Situacao(id, "C");
                // The record alone (no virtual-fee step), one row per ticket however often.
                TServicoCancelamento(gravacao_).GravarRegistro(id, pUsuario_Id, agencia, pMotivo);
            }
            // Only plans 38 and 28 leave a cancellation row, for the POS card and the cheque the
            // payment points to. A payment of any other plan writes nothing here.
            for (pagamentos.First(); !pagamentos.Eof(); pagamentos.Next()) {
                const int32_t plano = pagamentos.FieldByName("PlanoPagto_Id").AsInteger();
                platform::Query q(&gravacao_);
                if (plano == 38) {
                    q.SetSQL("INSERT INTO CartaoPOSCancelado(CartaoPOS_Id) VALUES (:CartaoPOS_Id) ");
                    q.ParamByName("CartaoPOS_Id").SetAsInteger(pagamentos.FieldByName("CartaoPOS_Id").AsInteger());
                    q.ExecSQL();
                } else if (plano == 28) {
                    q.SetSQL("INSERT INTO ChequeCancelado(Cheque_Id) VALUES (:Cheque_Id) ");
                    q.ParamByName("Cheque_Id").SetAsInteger(pagamentos.FieldByName("Cheque_Id").AsInteger());
                    q.ExecSQL();
                }
            }
            // Handed over inside the transaction so that the events depend on its commit: an
            // attempt that is rolled back sends none, and a retry hands over its own fresh list.
            TServicoCancelamentoPassagem::EventosAposCommit(ctx_, gravacao_, eventos);
        });
    } catch (const std::exception& e) {
        // A lock conflict must leave unchanged. When this call is a savepoint in a caller's
        // transaction, the outermost level has to recognise the conflict to retry, and a new
        // exception with other text would hide it.
        if (platform::IsLockConflict(e)) throw;
        throw erro(platform::MessageOf(e));
    }
    return true;
}

// One log file per day, named by the day on which the line is written; a cancellation that runs
// over midnight is split between two files.
void TServicoCancelamentoVenda::LogPDV(const std::string& texto) {
    log_(texto, "CancelamentoItem/" + platform::FormatDateTime("dd-mm-yy", platform::Now()) + ".txt");
}

// Cancels a sale that is not yet confirmed, step by step with a log line for each. Unlike
// CancelarVenda it takes the tickets from the sale's BP-e items rather than from the caller, sends
// no BP-e event and ends by marking the sale confirmed, which closes it to a second call.
bool TServicoCancelamentoVenda::CancelarVendaPDV(TVendaCancelamento& ADados) {
    VerificarPrincipalUsuario(ADados.Usuario_Id);
    VerificarVendaDoPrincipal(gravacao_, ADados.Venda_Id);
    LogPDV("Gerando venda cancelamento");
    LogPDV("Venda Id: " + std::to_string(ADados.Venda_Id));
    LogPDV("Usuário Id: " + std::to_string(ADados.Usuario_Id));
    LogPDV("Data operação: " + platform::FormatDateTime("dd/mm/yyyy", ADados.DataOperacao));
    LogPDV("Hora operação: " + platform::FormatDateTime("hh:nn:ss", ADados.HoraOperacao));
    LogPDV("Obs: " + ADados.Obs);
    const int32_t venda = ADados.Venda_Id;
    // Logs the reason, then throws. Inside the transaction the outer catch logs it once more with
    // its prefix, so a single refusal shows up as two lines in the log. The throw also rolls back
    // what was written so far.
    auto recusar = [&](const std::string& m) {
        LogPDV(m);
        throw platform::Exception(m);
    };
    try {
        return EmTransacao(gravacao_, "Cancelamento de venda PDV", [&](platform::Connection&) {
            TServicoCancelamentoPassagem& p = cancelamento_;
            {
                // The sale's row orders two terminals: the second one finds it confirmed.
                platform::Query q(&gravacao_);
                // The lock is taken before any ticket is touched and kept to the end of the
                // transaction. Of two calls for one sale, the second waits here, then reads the
                // Confirmada = 1 that the first wrote last and is refused.
                q.SetSQL("SELECT Confirmada FROM Venda WHERE Id = :Venda_Id FOR UPDATE");
                q.ParamByName("Venda_Id").SetAsInteger(venda);
                q.Open();
                // Names the same State rule that Publish declares for this method; it stands right
                // beside the status test it refers to.
                platform::escritas::Verificado(platform::rpc::rule::State);
                if (!q.IsEmpty() && q.Fields(0).AsBoolean())
                    recusar("Não é possível cancelar uma venda já confirmada!");
            }
            LogPDV("Verificando passagens VendaItemBPe.Venda_Id = " + std::to_string(venda));
            std::vector<std::pair<int32_t, std::string>> itens;
            {
                platform::Query q(&gravacao_);
                // The list is read in full before the loop writes anything. The inner join leaves
                // out items whose ticket row does not exist, and the order by item id keeps the
                // log and the locks in a stable sequence.
                q.SetSQL("SELECT   VendaItemBPe.MSGPA50_Id AS Passagem_Id,   Passagem.TipoBilh AS Passagem_Tipo "
                         "FROM VendaItemBPe JOIN DaROD.MSGPA50 AS Passagem ON Passagem.Id = VendaItemBPe.MSGPA50_Id "
                         "WHERE VendaItemBPe.Venda_Id = :Venda_Id ORDER BY VendaItemBPe.Id");
                q.ParamByName("Venda_Id").SetAsInteger(venda);
                q.Open();
                for (; !q.Eof(); q.Next())
                    itens.emplace_back(q.Fields(0).AsInteger(), platform::Trim(TextoVenda(q.Fields(1))));
            }
            LogPDV("Quantidade de passagens: " + std::to_string(itens.size()));
            // An empty list is not a refusal: the loop and the check after it find nothing, and
            // the sale still gets its cancellation row and is closed.
            if (itens.empty()) LogPDV("Nenhuma passagem encontrada na VendaItemBPe");
            // Looked up once, on the read connection, since the same name goes into the block of
            // every ticket.
            const std::string usuario = dadosreferencia::Usuario_Nome(*ctx_.ConexaoMysqlLeitura(), ADados.Usuario_Id);
            for (const auto& [t, tipo] : itens) {
                // One ticket that fails refuses the whole sale: the catch below turns the error
                // into a refusal, which leaves the loop and undoes the tickets already changed.
                try {
                    // Locks the ticket and skips it when it is already cancelled or refunded, so
                    // its history and insurance are not written a second time.
                    if (!p.TravarCancelavel(t)) continue;
                    LogPDV("Alterando Passagem Id: " + std::to_string(t) + " SitBilh = \"C\"");
                    p.Situacao(t, "C");
                    if (platform::SameText(tipo, "27"))
                        p.CancelarSeguro(t);
                    // The inner try only adds which step failed. The message then passes through
                    // the ticket's catch and the outer one, each adding its own prefix. Having no
                    // row to delete is not an error.
                    try {
                        platform::Query d(&gravacao_);
                        d.SetSQL("DELETE FROM VRK.PassagemLinhaPrefixo WHERE Passagem_Id = :Id");
                        d.ParamByName("Id").SetAsInteger(t);
                        d.ExecSQL();
                    } catch (const std::exception& e) {
                        RelancarComContexto(e, "Problemas ao excluir passagem linha prefixo: ");
                    }
                    TBlocoCancelamento b;
                    b.Operacao = "Cancelamento de venda PDV [ F6 ] ";
                    // User and reason are written out here as lines of the block, with the
                    // standard agency and user lines switched off so the user is not named twice.
                    b.AposData = "Usuário......: " + usuario + "\r\nMotivo.......: " + ADados.Obs + "\r\n";
                    b.Agencia = false;
                    b.Usuario = false;
                    p.Historico(t, b);
                } catch (const std::exception& e) {
                    if (platform::IsLockConflict(e)) throw;
                    recusar("Problemas ao cancelar passagem: " + platform::MessageOf(e));
                }
            }
            LogPDV("Passagens alteradas com sucesso");
            LogPDV("Validando se as passagens estão como \"C\" e a venda esta Confirmada");
            {
                platform::Query q(&gravacao_);
                // Reads the result back in the same transaction, so it sees the changes just made.
                // Status "C" from the loop and "D" from a skipped refund both pass; a single
                // ticket left in "N" or "E" refuses the sale. With the LEFT JOINs, earlier
                // cancellation rows of the sale may repeat an item, which does no harm because the
                // loop only tests.
                q.SetSQL("SELECT Venda.Confirmada, Passagem.SitBilh FROM VendaItemBPe   LEFT JOIN DaROD.MSGPA50 AS "
                         "Passagem ON Passagem.Id = VendaItemBPe.MSGPA50_Id   LEFT JOIN Venda ON Venda.Id = "
                         "VendaItemBPe.Venda_Id   LEFT JOIN VendaCancelamento ON VendaCancelamento.Venda_Id = Venda.Id "
                         "WHERE Venda.Id = :Venda_Id ");
                q.ParamByName("Venda_Id").SetAsInteger(venda);
                q.Open();
                if (q.IsEmpty()) LogPDV("Cancelando venda em itens: venda n° " + std::to_string(venda));
                for (; !q.Eof(); q.Next()) {
                    if (!q.Fields(0).IsNull() && q.Fields(0).AsBoolean())
                        recusar("Não é possível cancelar uma venda já confirmada!");
                    const std::string s = platform::Trim(TextoVenda(q.Fields(1)));
                    if (platform::SameText(s, "N") || platform::SameText(s, "E"))
                        recusar("Existem passagens com situação \"N\" ou \"E\" favor cancelar os itens da venda n° " +
                                std::to_string(venda));
                }
            }
            LogPDV("Inserindo nova venda cancelamento");
            int32_t novo = 0;
            try {
                platform::Query q(&gravacao_);
                // Date and time come from the caller's data, split into the two columns. The
                // insert comes after the check above, so a sale with tickets still open never gets
                // this far.
                q.SetSQL("INSERT INTO VendaCancelamento(Venda_Id, Usuario_Id, DataOperacao, HoraOperacao, Obs) VALUES"
                         "(:Venda_Id, :Usuario_Id, :DataOperacao, :HoraOperacao, :Obs)");
                q.ParamByName("Venda_Id").SetAsInteger(venda);
                q.ParamByName("Usuario_Id").SetAsInteger(ADados.Usuario_Id);
                q.ParamByName("DataOperacao").SetAsDate(platform::DateOf(ADados.DataOperacao));
                q.ParamByName("HoraOperacao").SetAsTime(platform::TimeOf(ADados.HoraOperacao));
                q.ParamByName("Obs").SetAsString(ADados.Obs);
                q.ExecSQL();
                // Has to be read on the same connection before its next insert, as it returns the
                // id generated last there. The id is used only in the log.
                novo = int32_t(gravacao_.LastInsertId());
            } catch (const std::exception& e) {
                if (platform::IsLockConflict(e)) throw;
                recusar("Problemas ao inserir venda cancelamento: " + platform::MessageOf(e));
            }
            LogPDV("Venda cancelamento gerada com sucesso: " + std::to_string(novo));
            platform::Query u(&gravacao_);
            // A cancelled sale is marked confirmed as well. This flag is what the locked read at
            // the start tests, so without it a second call would add another cancellation row.
            u.SetSQL("UPDATE Venda SET Confirmada = 1 WHERE Id = :Venda_Id");
            u.ParamByName("Venda_Id").SetAsInteger(venda);
            u.ExecSQL();
            LogPDV("Alteração de venda N° " + std::to_string(venda) + " realizada com sucesso!");
            return true;
        });
    } catch (const std::exception& e) {
        // A lock conflict passes on without a log line or a prefix, so that an enclosing
        // transaction can still recognise it and retry. Anything else is logged and reaches the
        // caller under one common prefix.
        if (platform::IsLockConflict(e)) throw;
        LogPDV("Erro ao cancelar venda PDV: " + platform::MessageOf(e));
        throw platform::Exception("Erro ao cancelar venda PDV: " + platform::MessageOf(e));
    }
}

// Identity and agency are checked here, before Para hands over to a service acting for the given
// session. CancelarPorTEF makes neither check, so code that calls it directly must have made them.
bool TServicoCancelamentoVenda::CancelamentoPassagensViaTEF(int32_t pVenda_Id, const TSessao& pSessao) {
    VerificarPrincipalSessao(pSessao);
    VerificarVendaDoPrincipal(gravacao_, pVenda_Id);
    return Para(pSessao).CancelarPorTEF(pVenda_Id);
}

// Cancels all tickets of the sale in three passes: fiscal-printer items, printed forms, then BP-e
// items. Each pass also follows the links of its tickets. A ticket met twice, as an item and as a
// link, is handled once, because by the second visit its status is "C" and the lock step turns it
// away.
bool TServicoCancelamentoVenda::CancelarPorTEF(int32_t pVenda_Id) {
    try {
        EmTransacao(gravacao_, "Cancelamento de passagens via TEF", [&](platform::Connection&) {
            TServicoCancelamentoPassagem& p = cancelamento_;
            TBlocoCancelamento bloco;
            bloco.Operacao = kNotaTEF;
            // A ticket cancelled or refunded before is left as it is, its record too.
            auto cancelar = [&](int32_t t, const TBlocoCancelamento& b) {
                if (!p.TravarCancelavel(t)) return false;
                p.Situacao(t, "C");
                p.Historico(t, b);
                p.Registro(t, kNotaTEF);
                return true;
            };
            std::vector<int32_t> eventos;
            // Runs one pass. The set comEvento says which of its tickets get a BP-e event; the
            // first two passes give an empty one. When a ticket is left as it is, its links are
            // not visited either.
            auto fase = [&](const std::vector<int32_t>& tickets, const std::set<int32_t>& comEvento) {
                for (int32_t t : tickets) {
                    if (!cancelar(t, bloco)) continue;
                    if (comEvento.count(t)) eventos.push_back(t);
                    TBlocoCancelamento vinculo;
                    vinculo.Operacao = "Cancelamento de passagem vinculada via TEF";
                    // The block on a linked ticket carries the id of the ticket that caused its
                    // cancellation.
                    vinculo.Passagem_Id = t;
                    // In type 2 links the ticket is the principal and its linked tickets are
                    // cancelled; in type 10, next, it is the linked side and the principal is
                    // cancelled. Swapping the two columns would select other tickets.
                    for (int32_t l : p.Ids("SELECT PassagemVinculo.Passagem_Id_Vinculada FROM PassagemVinculo "
                                           "JOIN DaROD.MSGPA50 AS Filho ON Filho.Id = PassagemVinculo.Passagem_Id_Vinculada "
                                           "WHERE PassagemVinculo.Passagem_Id_Principal = :Id AND PassagemVinculo.Tipo = 2 "
                                           "ORDER BY PassagemVinculo.Id",
                                           "Id", t))
                        cancelar(l, vinculo);
                    for (int32_t v : p.Ids("SELECT PassagemVinculo.Passagem_Id_Principal FROM PassagemVinculo "
                                           "JOIN DaROD.MSGPA50 AS Voucher ON Voucher.Id = PassagemVinculo.Passagem_Id_Principal "
                                           "WHERE PassagemVinculo.Passagem_Id_Vinculada = :Id AND PassagemVinculo.Tipo = 10 "
                                           "ORDER BY PassagemVinculo.Id",
                                           "Id", t))
                        cancelar(v, vinculo);
                    // Only the newest type 11 link counts (highest id, one row). Its insurance
                    // record is cancelled only if that ticket was cancelled just now, and its
                    // block has the plain caption, not the linked one.
                    const std::vector<int32_t> seguro =
                        p.Ids("SELECT PassagemVinculo.Passagem_Id_Vinculada FROM PassagemVinculo "
                              "WHERE PassagemVinculo.Passagem_Id_Principal = :Id AND PassagemVinculo.Tipo = 11 "
                              "ORDER BY PassagemVinculo.Id DESC LIMIT 1",
                              "Id", t);
                    if (!seguro.empty() && cancelar(seguro.front(), bloco)) p.CancelarSeguro(seguro.front());
                }
            };
            fase(p.Ids("SELECT MSGPA50_Id AS Passagem_Id FROM VendaItemECF WHERE Venda_Id = :Venda_Id ORDER BY Id",
                       "Venda_Id", pVenda_Id),
                 {});
            // Form items are followed to their ticket by key, not by id, so the codes are padded
            // to the ticket table's widths: model to 10 and series to 5 with spaces, number to 10
            // with zeros. Number 123 becomes "0000000123", and series "1" gets four spaces in
            // front.
            fase(p.Ids("SELECT Passagem.Id AS Passagem_Id FROM VendaItem "
                       "JOIN ProdutoIndividual ON ProdutoIndividual.Id = VendaItem.ProdutoIndividual_Id "
                       "JOIN Produto ON Produto.Id = ProdutoIndividual.Produto_Id "
                       "JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa "
                       "JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id "
                       "JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id "
                       "JOIN SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id "
                       "JOIN DaROD.MSGPA50 AS Passagem ON Passagem.Codigo = PessoaEmpresa.Codigo "
                       "  AND Passagem.Modelo = LPAD(ModeloImpresso.Codigo, 10, ' ') "
                       "  AND Passagem.Serie = LPAD(SerieImpresso.Codigo, 5, ' ') "
                       "  AND Passagem.Bilhete = LPAD(ProdutoIndividual.Numero, 10, '0') "
                       "WHERE VendaItem.Venda_Id = :Venda_Id ORDER BY VendaItem.Id",
                       "Venda_Id", pVenda_Id),
                 {});
            // The BP-e items that have both an access key and a protocol. The others are cancelled
            // in the database like the rest, but no event is queued for them.
            std::set<int32_t> emitidos;
            std::vector<int32_t> bpe;
            {
                platform::Query q(&gravacao_);
                q.SetSQL("SELECT MSGPA50_Id AS Passagem_Id, ChaveAcesso, Protocolo FROM VendaItemBPe "
                         "WHERE Venda_Id = :Venda_Id ORDER BY Id");
                q.ParamByName("Venda_Id").SetAsInteger(pVenda_Id);
                q.Open();
                for (; !q.Eof(); q.Next()) {
                    const int32_t t = q.Fields(0).AsInteger();
                    bpe.push_back(t);
                    if (!platform::Trim(TextoVenda(q.FieldByName("ChaveAcesso"))).empty() &&
                        !platform::Trim(TextoVenda(q.FieldByName("Protocolo"))).empty())
                        emitidos.insert(t);
                }
            }
            fase(bpe, emitidos);
            // The list now holds the tickets of the last pass that were cancelled by this call and
            // have key and protocol; their events wait for the commit.
            TServicoCancelamentoPassagem::EventosAposCommit(ctx_, gravacao_, eventos);
        });
    } catch (const std::exception& e) {
        RelancarComContexto(e, "Erro ao cancelar reserva: ");
    }
    return true;
}

// The sale id and the amount are accepted but not read: the ticket id alone decides what is
// cancelled. As with the TEF entry, the session is checked here and CancelarECF relies on it.
bool TServicoCancelamentoVenda::CancelamentoECFZemlor(int32_t, int32_t iPassagem_Id, platform::Currency,
                                                      const TSessao& FSessao) {
    VerificarPrincipalSessao(FSessao);
    return Para(FSessao).CancelarECF(iPassagem_Id);
}

bool TServicoCancelamentoVenda::CancelarECF(int32_t iPassagem_Id) {
    const int32_t x = iPassagem_Id;
    try {
        EmTransacao(gravacao_, "Cancelamento de ECF", [&](platform::Connection&) {
            TServicoCancelamentoPassagem& p = cancelamento_;
            // The ticket asked for must be cancellable, or the call fails. The linked ones below
            // use TravarCancelavel instead, which passes over a ticket already cancelled or
            // refunded without stopping the rest.
            p.ExigirCancelavel(x);
            // The issuing agency is read from the main ticket only and goes into the blocks of its
            // linked tickets too.
            const TAgenciaOrigem origem = p.AgenciaOrigem(x);
            p.CancelarRegistroPassagem(x, kRegistroECF, origem);
            for (int32_t l : p.Ids("SELECT Passagem_Id_Vinculada FROM PassagemVinculo WHERE Passagem_Id_Principal = "
                                   ":Passagem_Id_Principal   AND Tipo = 2 ORDER BY Id",
                                   "Passagem_Id_Principal", x))
                if (p.TravarCancelavel(l)) p.CancelarRegistroPassagem(l, kRegistroECF, origem);
            for (int32_t v : p.Ids("SELECT Passagem_Id_Principal FROM PassagemVinculo WHERE Passagem_Id_Vinculada = "
                                   ":Passagem_Id_Vinculada   AND Tipo = 10 ORDER BY Id",
                                   "Passagem_Id_Vinculada", x))
                if (p.TravarCancelavel(v)) p.CancelarRegistroPassagem(v, kRegistroECF, origem);
            // The fiscal-printer item carries its own type in the status rows.
            platform::Query q(&gravacao_);
            // Adds at most one "canceled" row, and only for an item that was confirmed at some
            // time and whose latest status is something else. Statuses "confirmed" give a new row;
            // "confirmed, canceled" give none, so a repeat adds nothing; an item never confirmed
            // gives none.
            q.SetSQL("INSERT INTO KaPassagem.VendaItemStatus (VendaItem_Tipo, VendaItem_Id, Status, DataHoraCriacao) "
                     "SELECT 'VendaItemECF', Item.Id, 'canceled', NOW() FROM VRK.VendaItemECF AS Item "
                     "WHERE Item.MSGPA50_Id = :Id AND EXISTS (SELECT 1 FROM KaPassagem.VendaItemStatus AS S "
                     "  WHERE S.VendaItem_Tipo = 'VendaItemECF' AND S.VendaItem_Id = Item.Id AND S.Status = 'confirmed') "
                     "AND (SELECT S.Status FROM KaPassagem.VendaItemStatus AS S WHERE S.VendaItem_Tipo = 'VendaItemECF' "
                     "  AND S.VendaItem_Id = Item.Id ORDER BY S.Id DESC LIMIT 1) <> 'canceled' "
                     "ORDER BY Item.Id LIMIT 1");
            q.ParamByName("Id").SetAsInteger(x);
            q.ExecSQL();
        });
    } catch (const std::exception& e) {
        RelancarComContexto(e, "Erro ao cancelar ECF fiscal: ");
    }
    return true;
}

// Records a card cancellation as one insert, with no transaction of its own. The amount is stored
// positive, as sent; the type 'Cancelamento' tells it apart. Zero means nothing to record and
// returns quietly, but only after the agency check.
void TServicoCancelamentoVenda::CancelamentoCartaoKaCARD(int32_t iSeccionamento_Id, int32_t iVenda_Id,
                                                         int32_t iALP_Id, platform::Currency cValor) {
    VerificarPrincipalSeccionamento(iSeccionamento_Id);
    if (cValor == platform::Currency()) return;
    if (cValor < platform::Currency()) throw platform::Exception("O valor do cancelamento não pode ser negativo.");
    TServicoCancelamentoPassagem& p = cancelamento_;
    const std::vector<int32_t> contas =
        p.Ids("SELECT Id FROM SeccionamentoCartaoKaCard WHERE Seccionamento_Id = :Seccionamento_Id ORDER BY Id",
              "Seccionamento_Id", iSeccionamento_Id);
    platform::Query q(&gravacao_);
    q.SetSQL("INSERT INTO VendaTransacaoCartao (Tipo, SeccionamentoCartaoKaCard_Id, ALP_Id, Venda_Id, Valor, "
             "DataHoraRegistro) VALUES ('Cancelamento', :Conta, :ALP_Id, :Venda_Id, :Valor, :DataHora)");
    // The agency's account with the lowest id is used, or 0 when it has none.
    q.ParamByName("Conta").SetAsInteger(contas.empty() ? 0 : contas.front());
    // An id of 0 means not given and is stored as null, here and for the sale below.
    if (iALP_Id != 0) q.ParamByName("ALP_Id").SetAsInteger(iALP_Id);
    else q.ParamByName("ALP_Id").SetValue(platform::Variant::Null());
    if (iVenda_Id != 0) q.ParamByName("Venda_Id").SetAsInteger(iVenda_Id);
    else q.ParamByName("Venda_Id").SetValue(platform::Variant::Null());
    q.ParamByName("Valor").SetAsCurrency(cValor);
    // The time is the one DataHoraSeccionamento gives for this agency, not the NOW() of the
    // statement.
    q.ParamByName("DataHora").SetAsDateTime(dadosreferencia::DataHoraSeccionamento(gravacao_, iSeccionamento_Id));
    q.ExecSQL();
}

// Binds each published name to its method. The parameter names are listed in the order of the
// method's signature, including those CancelamentoECFZemlor leaves unnamed. The Writes texts
// describe the checks; the methods make them, so a change in one has to be carried to the other.
void TServicoCancelamentoVenda::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    auto t = table.Service<&TSMVendas::CancelamentoVenda>();
    t.Publish("CancelarVenda", &TServicoCancelamentoVenda::CancelarVenda,
              {"pVenda_Id", "pUsuario_Id", "DadosPassagem", "DadosPagamento", "pMotivo"})
        .Writes(rule::Owner | rule::State,
                "the user must be the principal and the sale of the principal's agency; every ticket sent "
                "must be an item of the sale, and tickets already cancelled or refunded are left as they "
                "are");
    t.Publish("CancelarVendaPDV", &TServicoCancelamentoVenda::CancelarVendaPDV, {"ADados"})
        .Writes(rule::Owner | rule::State,
                "the user must be the principal and the sale, locked, of the principal's agency and not "
                "confirmed; tickets already cancelled or refunded are left as they are");
    t.Publish("CancelamentoPassagensViaTEF", &TServicoCancelamentoVenda::CancelamentoPassagensViaTEF, {"pVenda_Id", "pSessao"})
        .Writes(rule::Owner | rule::State,
                "the TSessao must be the principal's and the sale of the principal's agency; each ticket, "
                "locked, is cancelled only when neither cancelled nor refunded");
    t.Publish("CancelamentoECFZemlor", &TServicoCancelamentoVenda::CancelamentoECFZemlor,
              {"iVenda_Id", "iPassagem_Id", "cValor", "FSessao"})
        .Writes(rule::Owner | rule::State,
                "the TSessao must be the principal's; the fiscal-printer ticket, locked, is cancelled "
                "only when neither cancelled nor refunded, its linked tickets likewise");
    // Declares Owner alone, as this method reads no ticket or sale status before it writes.
    t.Publish("CancelamentoCartaoKaCARD", &TServicoCancelamentoVenda::CancelamentoCartaoKaCARD,
              {"iSeccionamento_Id", "iVenda_Id", "iALP_Id", "cValor"})
        .Writes(rule::Owner,
                "the card-programme transaction is written for the principal's own agency account (the "
                "agency sent must be the principal's); a negative amount is refused");
}

// Builds a new service by value on each call, on the session's write connection and with the
// ticket service as its companion, so both write through the same transaction.
TServicoCancelamentoVenda TSMVendas::CancelamentoVenda() {
    return TServicoCancelamentoVenda(ContextoDe(*this), *ContextoDe(*this).ConexaoMysqlGravacao(), CancelamentoPassagem(),
                                     *SMPrincipal(), EscritorLog());
}
