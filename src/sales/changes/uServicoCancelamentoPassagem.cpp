// TServicoCancelamentoPassagem (see uServicoCancelamentoPassagem.h).
#include "sales/changes/uServicoCancelamentoPassagem.h"

#include <exception>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/uClassHistoricoPassagem.h"
#include "base/uClassHistoricoPassagemTransfer.h"
#include "base/uUtil.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "persons/uSMPessoa.h"
#include "sales/changes/uServicoCancelamento.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasConexoes.h"
#include "sales/uVendasGanchos.h"
#include "sales/uVendasTransacao.h"
#include "host/uDadosReferencia.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

namespace {

using vendastransacao::EmTransacao;
using vendastransacao::RelancarComContexto;

// The trailing space belongs to the caption as written to the history block; kLegendaVinculo marks
// a voucher that was cancelled because of the ticket linked to it.
const char* const kLegendaIndividual = "Cancelamento de passagem individual ";
const char* const kLegendaVinculo = "Cancelamento de passagem vínculo individual ";

// Each set holds two captions, one for the cancellation block and one for the block written when a
// discount is removed, plus two flags that switch the server and origin agency details on or off.
// The fields are filled by position.
const TLegendasRegistro kRegistroConfirmar{kLegendaIndividual, false,
                                           "Cancelamento de passagem individual ( Excluindo Desconto )", true};
const TLegendasRegistro kRegistroV2{"Cancelamento de passagem ( VENDA )", true,
                                    "Cancelamento de passagem VENDA ( Excluindo Desconto )", true};
// Both flags are off, so these blocks carry neither server nor origin agency; EventoCancelamento
// can therefore pass an empty origin.
const TLegendasRegistro kRegistroV1{"Cancelamento de BP-e", false, "Cancelamento de BP-e ( Excluindo Desconto )",
                                    false};

// Turns a NULL column into an empty text, so the trimming and comparing that follow need no
// separate NULL case.
std::string TextoPassagem(const platform::Field& f) { return f.IsNull() ? std::string() : f.AsString(); }

// The ticket search by form identity: the statement pads what the caller sends trimmed.
const char* const kCondicaoChave =
    "Modelo = LPAD(:Modelo, 10, ' ') AND Serie = LPAD(:Serie, 5, ' ') AND Bilhete = LPAD(:Bilhete, 10, '0')";

// Binds the three parameters of kCondicaoChave. The values are trimmed because LPAD counts blanks
// too: Bilhete "123" becomes "0000000123", but "123 " would be padded to "000000123 " and miss the
// stored ticket. Modelo "BPE" is matched with seven blanks in front.
void ChaveParametros(platform::Query& q, const std::string& modelo, const std::string& serie,
                     const std::string& bilhete) {
    q.ParamByName("Modelo").SetAsString(platform::Trim(modelo));
    q.ParamByName("Serie").SetAsString(platform::Trim(serie));
    q.ParamByName("Bilhete").SetAsString(platform::Trim(bilhete));
}

}  // namespace

// ---- Shared steps ----------------------------------------------------------------------

std::vector<int32_t> TServicoCancelamentoPassagem::Ids(const std::string& sql, const char* parametro, int32_t valor) {
    // Runs a statement with one integer parameter and returns its first column, in the statement's
    // order. Callers also use it just for the row locks of a FOR UPDATE and ignore the result.
    platform::Query q(&gravacao_);
    q.SetSQL(sql);
    q.ParamByName(parametro).SetAsInteger(valor);
    q.Open();
    std::vector<int32_t> r;
    // NULL ids are left out, so an empty vector can mean no row as well as rows without an id.
    for (; !q.Eof(); q.Next())
        if (!q.Fields(0).IsNull()) r.push_back(q.Fields(0).AsInteger());
    return r;
}

// Locks the ticket's row and tells whether it exists. The lock lasts until the surrounding
// transaction ends, so the call is of use only inside one.
bool TServicoCancelamentoPassagem::TravarPassagem(int32_t Passagem_Id) {
    return !Ids("SELECT Id FROM DaROD.MSGPA50 WHERE Id = :Id FOR UPDATE", "Id", Passagem_Id).empty();
}

// Asks for existence alone and accepts a ticket whatever its status; ExigirCancelavel is the
// stricter check.
void TServicoCancelamentoPassagem::ExigirPassagem(int32_t Passagem_Id) {
    // An unknown id would leave a cancellation record of no ticket behind.
    if (!TravarPassagem(Passagem_Id))
        throw platform::Exception("Passagem não encontrada para cancelamento: " + std::to_string(Passagem_Id));
}

namespace {
// One text for both refusals, shared by ExigirCancelavel and ConfirmarCancelamento so that callers
// see the same message.
const char* const kMsgCanceladaOuDevolvida = "Passagem cancelada ou devolvida.";
// "C" is cancelled and "D" refunded. The comparison ignores case, and any other status, an empty
// one included, counts as open to cancellation.
bool CanceladaOuDevolvida(const std::string& SitBilh) {
    return platform::SameText(SitBilh, "C") || platform::SameText(SitBilh, "D");
}
}  // namespace

// The check for the ticket a call is about: it throws when the row is missing, cancelled or
// refunded, which ends the whole operation. The row is locked by the same statement that reads the
// status, so the answer still holds when Situacao writes later in the transaction.
void TServicoCancelamentoPassagem::ExigirCancelavel(int32_t Passagem_Id) {
    platform::escritas::Verificado(platform::rpc::rule::State);
    platform::Query q(&gravacao_);
    // IFNULL and TRIM make a NULL or blank status an empty text, which passes as cancellable.
    q.SetSQL("SELECT TRIM(IFNULL(SitBilh, '')) FROM DaROD.MSGPA50 WHERE Id = :Id FOR UPDATE");
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.Open();
    if (q.IsEmpty())
        throw platform::Exception("Passagem não encontrada para cancelamento: " + std::to_string(Passagem_Id));
    if (CanceladaOuDevolvida(q.Fields(0).AsString())) throw platform::Exception(kMsgCanceladaOuDevolvida);
}

// The check for linked tickets: the same locking read as ExigirCancelavel, but it answers false
// instead of throwing, so one child already cancelled or refunded is skipped and the rest of the
// operation goes on. It also keeps a ticket reached by two paths from being handled twice, since
// the second read sees the "C" written by the first.
bool TServicoCancelamentoPassagem::TravarCancelavel(int32_t Passagem_Id) {
    platform::escritas::Verificado(platform::rpc::rule::State);
    platform::Query q(&gravacao_);
    q.SetSQL("SELECT TRIM(IFNULL(SitBilh, '')) FROM DaROD.MSGPA50 WHERE Id = :Id FOR UPDATE");
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.Open();
    return !q.IsEmpty() && !CanceladaOuDevolvida(q.Fields(0).AsString());
}

// Writes the status without looking at the old one. The caller must have locked and checked the
// row in the same transaction with ExigirCancelavel, TravarCancelavel or a read of its own.
void TServicoCancelamentoPassagem::Situacao(int32_t Passagem_Id, const char* SitBilh) {
    platform::Query q(&gravacao_);
    q.SetSQL("UPDATE DaRod.MSGPA50 SET SitBilh = :SitBilh WHERE Id = :Id");
    q.ParamByName("SitBilh").SetAsString(SitBilh);
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.ExecSQL();
}

// Builds the block's text from the session, the database's date and time and the server name, and
// stores it through the write connection, so the history line is undone together with the status
// if the transaction rolls back.
void TServicoCancelamentoPassagem::Historico(int32_t Passagem_Id, const TBlocoCancelamento& Bloco) {
    const std::string texto = TextoBlocoCancelamento(Bloco, sessao_, platform::DateTimeToStr(reserva_.DataHoraBanco()),
                                                     ctx_.ServidorDS());
    dadosreferencia::GravarHistoricoPassagem(Passagem_Id, texto, &gravacao_);
}

// Finds the agency that the ticket's CodAgExt names, to be written beside the cancelling agency.
// The LEFT JOIN gives a NULL id when no agency has that code; the result then keeps its default
// values, and EventoCancelamento_V2 tests Id > 0 before using it.
TAgenciaOrigem TServicoCancelamentoPassagem::AgenciaOrigem(int32_t Passagem_Id) {
    platform::Query q(&gravacao_);
    q.SetSQL("SELECT Agencia.Id, Agencia.Codigo, Agencia.Nome  FROM DaROD.MSGPA50 AS Passagem  "
             "LEFT JOIN Seccionamento AS Agencia ON Agencia.Codigo = Passagem.CodAgExt  WHERE Passagem.Id = :Id ");
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.Open();
    TAgenciaOrigem a;
    if (!q.IsEmpty() && !q.Fields(0).IsNull()) {
        a.Id = q.Fields(0).AsInteger();
        a.Codigo = TextoPassagem(q.Fields(1));
        a.Nome = TextoPassagem(q.Fields(2));
    }
    return a;
}

// The full cancellation of one ticket: status, history block, then removal of the discount, the
// coupon rows and, for one ticket type, the authorisation row tied to it. It neither checks the
// status nor writes the PassagemCancelamento row, so callers lock the ticket first and call
// Registro themselves where a record is wanted.
void TServicoCancelamentoPassagem::CancelarRegistroPassagem(int32_t Passagem_Id, const TLegendasRegistro& Legendas,
                                                            const TAgenciaOrigem& Origem) {
    Situacao(Passagem_Id, "C");
    TBlocoCancelamento bloco;
    bloco.Operacao = Legendas.Primeira;
    bloco.Servidor = Legendas.Servidor;
    // A pointer to the caller's object and no copy; the block is used up by Historico before this
    // method returns.
    bloco.Origem = Legendas.Origem ? &Origem : nullptr;
    Historico(Passagem_Id, bloco);

    // The key is copied out of the query, as the discount and coupon tables are searched by
    // company, form and number and not by ticket id.
    std::string empresa, modelo, serie, bilhete, tipo;
    {
        platform::Query q(&gravacao_);
        // Where Empresa is NULL, the ticket's Codigo takes its place as the company in the
        // searches below.
        q.SetSQL("SELECT IFNULL(Empresa, Codigo) AS Empresa, Modelo, Serie, Bilhete, TipoBilh FROM DaRod.MSGPA50 "
                 "WHERE Id = :Id ");
        q.ParamByName("Id").SetAsInteger(Passagem_Id);
        q.Open();
        if (q.IsEmpty()) return;
        empresa = TextoPassagem(q.FieldByName("Empresa"));
        modelo = platform::Trim(TextoPassagem(q.FieldByName("Modelo")));
        serie = platform::Trim(TextoPassagem(q.FieldByName("Serie")));
        bilhete = platform::Trim(TextoPassagem(q.FieldByName("Bilhete")));
        tipo = platform::Trim(TextoPassagem(q.FieldByName("TipoBilh")));
    }
    // Completes a SELECT or a DELETE with the same condition and the same four values, so the rows
    // removed are found exactly as the row that was looked up.
    auto desconto = [&](platform::Query& q, const std::string& sql) {
        q.SetSQL(sql + " WHERE Empresa = :Empresa AND Modelo = :Modelo AND Serie = :Serie AND "
                       "Bilhete = LPAD(:Bilhete, 10, '0')");
        q.ParamByName("Empresa").SetAsString(empresa);
        q.ParamByName("Modelo").SetAsString(modelo);
        q.ParamByName("Serie").SetAsString(serie);
        q.ParamByName("Bilhete").SetAsString(bilhete);
    };
    // Stays empty when the ticket had no discount, which skips both deletes and the second history
    // block.
    std::optional<int32_t> descontoId;
    {
        platform::Query q(&gravacao_);
        desconto(q, "SELECT Desconto_Id FROM DaRod.DescontoItem");
        q.Open();
        if (!q.IsEmpty()) descontoId = q.Fields(0).AsInteger();
    }
    if (descontoId) {
        platform::Query d(&gravacao_);
        // The item goes before its header: once the item is gone, the link to the header is lost,
        // which is why the id was read beforehand and kept in descontoId.
        desconto(d, "DELETE FROM DaRod.DescontoItem");
        d.ExecSQL();
        platform::Query h(&gravacao_);
        h.SetSQL("DELETE FROM DaRod.Desconto WHERE Desconto.Id = :Desconto_Id");
        h.ParamByName("Desconto_Id").SetAsInteger(*descontoId);
        h.ExecSQL();
        // The removal gets a history block of its own that names the discount id, since the row
        // itself can no longer be looked up afterwards.
        TBlocoCancelamento b;
        b.Operacao = Legendas.Desconto;
        b.AposData = "Desconto.....: " + std::to_string(*descontoId) + "\r\n";
        b.Origem = Legendas.Origem ? &Origem : nullptr;
        Historico(Passagem_Id, b);
    }
    // For deletes that need just the ticket id; every statement passed in must name its parameter
    // :Passagem.
    auto apagar = [&](const std::string& sql) {
        platform::Query q(&gravacao_);
        q.SetSQL(sql);
        q.ParamByName("Passagem").SetAsInteger(Passagem_Id);
        q.ExecSQL();
    };
    // Runs for ticket type "17" alone; for other types the table is not touched.
    if (platform::SameText(tipo, "17")) apagar("DELETE FROM CortesiaAutorizacaoPassagem WHERE MSGPA50_Id = :Passagem");
    apagar("DELETE FROM CupomDesconto WHERE Passagem_Id = :Passagem");
    platform::Query c(&gravacao_);
    // A join, not "IN (subquery)", which walks and locks the whole coupon item table.
    c.SetSQL(std::string("DELETE I FROM CupomDescontoItem AS I JOIN DaROD.MSGPA50 AS P ON P.Id = I.MSGPA50_Id "
                         "WHERE P.Codigo = :Empresa AND ") + kCondicaoChave);
    // This delete uses the form key again, with the padding done by kCondicaoChave, so the trimmed
    // texts read above can be bound as they are.
    c.ParamByName("Empresa").SetAsString(empresa);
    ChaveParametros(c, modelo, serie, bilhete);
    c.ExecSQL();
}

// Adds a "canceled" row to the status log of every sale item that points to the ticket; earlier
// rows stay, because the log is read by its newest entry.
void TServicoCancelamentoPassagem::StatusCancelado(int32_t Passagem_Id) {
    // An item never confirmed has no status to close; one already closed gets no second row.
    platform::Query q(&gravacao_);
    // The inner SELECT takes the newest status by Id. With no status at all it yields NULL, and
    // NULL <> 'canceled' is not true, so nothing is inserted; with 'canceled' on top the condition
    // fails as well. An item whose last status is anything else gets one new row.
    q.SetSQL("INSERT INTO KaPassagem.VendaItemStatus (VendaItem_Tipo, VendaItem_Id, Status, DataHoraCriacao) "
             "SELECT 'VendaItemBPe', Item.Id, 'canceled', NOW() FROM VendaItemBPe AS Item "
             "WHERE Item.MSGPA50_Id = :Id AND (SELECT S.Status FROM KaPassagem.VendaItemStatus AS S "
             "  WHERE S.VendaItem_Tipo = 'VendaItemBPe' AND S.VendaItem_Id = Item.Id ORDER BY S.Id DESC LIMIT 1) "
             "<> 'canceled'");
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.ExecSQL();
}

// Marks the travel insurance of an insurance voucher as cancelled. The argument is the voucher's
// ticket id, not the insurance row's id, and a voucher without an insurance row is left alone
// without an error.
void TServicoCancelamentoPassagem::CancelarSeguro(int32_t Voucher_Id) {
    const std::vector<int32_t> seguros =
        Ids("SELECT Id FROM SeguroViagemPassagem WHERE Passagem_Id = :Passagem_Id ORDER BY Id", "Passagem_Id",
            Voucher_Id);
    if (seguros.empty()) return;
    try {
        // The unique key keeps one row when two paths cancel the same voucher at once.
        platform::Query q(&gravacao_);
        // The duplicate branch sets the column to its own value, so a second call changes nothing
        // and raises no key error. Only the insurance row with the lowest id is recorded.
        q.SetSQL("INSERT INTO SeguroViagemPassagemCancelamento(SeguroViagemPassagem_Id) "
                 "VALUES (:SeguroViagemPassagem_Id) "
                 "ON DUPLICATE KEY UPDATE SeguroViagemPassagem_Id = SeguroViagemPassagem_Id");
        q.ParamByName("SeguroViagemPassagem_Id").SetAsInteger(seguros.front());
        q.ExecSQL();
    } catch (const std::exception& e) {
        // The added text tells this failure apart from others, and the exception goes on so that
        // the surrounding transaction does not commit a half-done cancellation.
        RelancarComContexto(e, "Erro ao inserir cancelamento do seguro viagem: ");
    }
}

// Writes the cancellation record for the session this service acts for. It takes the overload with
// ids, which also cancels the virtual boarding fee, and makes no identity check; the published
// operations have checked the session by then.
void TServicoCancelamentoPassagem::Registro(int32_t Passagem_Id, const std::string& Obs) {
    TServicoCancelamento(gravacao_).GravarPassagemCancelamento(Passagem_Id, sessao_.Usuario_Id,
                                                               sessao_.Seccionamento_Id, Obs);
}

// Queues the BP-e cancellation events of the given tickets until the connection commits, so that
// nothing is sent for a cancellation that is rolled back.
void TServicoCancelamentoPassagem::EventosAposCommit(TContextoChamada& Ctx, platform::Connection& Gravacao,
                                                     std::vector<int32_t> Passagens) {
    if (Passagens.empty()) return;
    const auto cancelar = vendasganchos::EventosBPe().Cancelamento;
    // The hook and the ticket list are copied into the callback because it runs after this method
    // has returned. The context is held by reference, so it must still exist when the transaction
    // commits.
    Gravacao.AfterCommit([cancelar, Passagens, &ctx = Ctx]() {
        for (int32_t p : Passagens) {
            // The try sits inside the loop, so one failed ticket does not keep the next from being
            // sent. Failures go to the BP-e log and no further: the commit has happened and no
            // caller is waiting for a result.
            try {
                if (!cancelar) throw platform::Exception("Envio de eventos BP-e indisponível neste servidor.");
                std::string protocolo, chave;
                cancelar(p, protocolo, chave);
            } catch (const std::exception& e) {
                ctx.LogBPeText("Evento de cancelamento da passagem ID = " + std::to_string(p) +
                                            " não enviado: " + platform::MessageOf(e));
            }
        }
    });
}

// Sends the events at once when no transaction is open, or queues them when one is. In the queued
// case the protocol and access key are left as the caller passed them, since the answers come
// after the commit.
void TServicoCancelamentoPassagem::EnviarEventos(const std::vector<int32_t>& Passagens, std::string& sProtocolo,
                                                 std::string& sChaveAcesso) {
    if (Passagens.empty()) return;
    // The hook may be unset on a server that cannot send events. That is tested per ticket inside
    // the try, so each unsent ticket is named in the log.
    const auto cancelar = vendasganchos::EventosBPe().Cancelamento;
    if (gravacao_.InTransaction()) {
        // A caller's transaction: the events wait for its commit and go with its rollback.
        EventosAposCommit(ctx_, gravacao_, Passagens);
        return;
    }
    // Keeps the first failure while the loop goes on, so that all tickets are tried before the
    // caller hears of an error.
    std::exception_ptr primeiro;
    for (int32_t p : Passagens) {
        try {
            if (!cancelar) throw platform::Exception("Envio de eventos BP-e indisponível neste servidor.");
            std::string protocolo, chave;
            cancelar(p, protocolo, chave);
            // Empty answers do not overwrite an earlier one. With tickets 10 and 11, where 11
            // answers with nothing, the caller receives the texts of 10; if both answer, those of
            // 11, the later one, remain.
            if (!protocolo.empty() || !chave.empty()) {
                sProtocolo = protocolo;
                sChaveAcesso = chave;
            }
        } catch (const std::exception& e) {
            ctx_.LogBPeText("Evento de cancelamento da passagem ID = " + std::to_string(p) +
                                        " não enviado: " + platform::MessageOf(e));
            if (!primeiro) primeiro = std::current_exception();
        }
    }
    // The cancellation has been committed when this throws: the caller learns that an event
    // failed, not that the ticket is still valid.
    if (primeiro) std::rethrow_exception(primeiro);
}

// ---- The by-key family ------------------------------------------------------------------

void TServicoCancelamentoPassagem::CancelarPorChave(const TOpcoesPorChave& o, const std::string& pEmpresa,
                                                    const std::string& pModelo, const std::string& pSerie,
                                                    const std::string& pBilhete, const std::string& sMotivo) {
    // Cancels the ticket found by company, form, series and number, with its linked tickets, in
    // one transaction. The options choose the caption, the debug line, whether vouchers above the
    // ticket are cancelled too and whether the printed form is marked. No BP-e event is sent on
    // this path. The catch is outside the transaction, so the error text is added after that has
    // ended.
    try {
        EmTransacao(gravacao_, "Cancelamento de passagem", [&](platform::Connection&) {
            int32_t x = 0;
            {
                platform::Query q(&gravacao_);
                // The lowest id is taken when several rows share the key. The lock is set by this
                // very search, so the ticket cannot change between being found and being checked.
                q.SetSQL(std::string("SELECT Id FROM DaRod.MSGPA50 WHERE Codigo = :Empresa AND ") + kCondicaoChave +
                         " ORDER BY Id LIMIT 1 FOR UPDATE");
                q.ParamByName("Empresa").SetAsString(pEmpresa);
                ChaveParametros(q, pModelo, pSerie, pBilhete);
                q.Open();
                if (q.IsEmpty()) throw platform::Exception("Passagem não encontrada no sistema.");
                x = q.Fields(0).AsInteger();
            }
            // Must come before any write below: Situacao does not test the old status, and the
            // throw here ends the operation while nothing has been changed.
            ExigirCancelavel(x);
            if (o.LogPassagem) vendaslog::Debug(ctx_, "Cancelamento de passagem ID = " + std::to_string(x));
            TBlocoCancelamento bloco;
            bloco.Operacao = o.Legenda;
            // The ticket's own status and history as one step, because its place in the order
            // depends on the option: before the children without VoucherPrincipal, after the
            // vouchers with it.
            auto proprio = [&] {
                Situacao(x, "C");
                Historico(x, bloco);
            };
            if (!o.VoucherPrincipal) proprio();
            const std::vector<int32_t> filhos =
                Ids("SELECT Passagem_Id_Vinculada FROM PassagemVinculo WHERE Passagem_Id_Principal = "
                    ":Passagem_Id_Principal  AND Tipo = 2",
                    "Passagem_Id_Principal", x);
            // Holds the children this call really cancelled. The ones skipped below keep the
            // record of their earlier cancellation, which a second Registro would overwrite with
            // this user and note.
            std::vector<int32_t> cancelados;
            for (int32_t l : filhos) {
                if (!TravarCancelavel(l)) continue;
                Situacao(l, "C");
                Historico(l, bloco);
                vendaslog::Debug(ctx_, "Cancelamento de passagem vinculada ID = " + std::to_string(l));
                cancelados.push_back(l);
            }
            if (o.VoucherPrincipal) {
                // The reverse direction of the child search: here the ticket is the linked side
                // and the voucher the principal. GROUP BY returns a voucher linked twice just
                // once, ordered by its first link, and the joins drop links whose tickets no
                // longer exist.
                const std::vector<int32_t> principais = Ids(
                    "SELECT PassagemVinculo.Passagem_Id_Principal FROM PassagemVinculo "
                    "JOIN DaROD.MSGPA50 AS Principal ON Principal.Id = PassagemVinculo.Passagem_Id_Principal "
                    "JOIN DaROD.MSGPA50 AS Vinculada ON Vinculada.Id = PassagemVinculo.Passagem_Id_Vinculada "
                    "WHERE PassagemVinculo.Passagem_Id_Vinculada = :Id AND PassagemVinculo.Tipo = 10 "
                    "GROUP BY PassagemVinculo.Passagem_Id_Principal ORDER BY MIN(PassagemVinculo.Id)",
                    "Id", x);
                for (int32_t p : principais) {
                    if (!TravarCancelavel(p)) continue;
                    Situacao(p, "C");
                    StatusCancelado(p);
                    // The voucher's block names the ticket x that caused it, so that the voucher's
                    // history leads back to the cancellation.
                    TBlocoCancelamento b;
                    b.Operacao = kLegendaVinculo;
                    b.Passagem_Id = x;
                    Historico(p, b);
                }
                proprio();
                StatusCancelado(x);
            }
            // Every cancelled ticket keeps its record, each child as well as the ticket.
            Registro(x, sMotivo);
            for (int32_t l : cancelados) Registro(l, sMotivo);
            // Marks the paper form with the same number as cancelled in the stock of printed
            // products. When the joins find no such form, the UPDATE changes no row and the
            // cancellation still stands.
            if (o.Impresso) {
                platform::Query u(&gravacao_);
                u.SetSQL("UPDATE ProdutoIndividual "
                         "  JOIN Produto ON Produto.Id = ProdutoIndividual.Produto_Id "
                         "  JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa "
                         "  JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id "
                         "  JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id "
                         "  JOIN SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id "
                         "   SET ProdutoIndividual.Cancelado = 1 "
                         " WHERE PessoaEmpresa.Codigo = :Empresa AND ModeloImpresso.Codigo = :Modelo "
                         "   AND SerieImpresso.Codigo = :Serie AND ProdutoIndividual.Numero = :Numero");
                u.ParamByName("Empresa").SetAsString(pEmpresa);
                u.ParamByName("Modelo").SetAsString(platform::Trim(pModelo));
                u.ParamByName("Serie").SetAsString(platform::Trim(pSerie));
                u.ParamByName("Numero").SetAsString(platform::Trim(pBilhete));
                u.ExecSQL();
            }
        });
    } catch (const std::exception& e) {
        RelancarComContexto(e, "Erro ao cancelar passagem");
    }
}

// Cancels reservations of a form key that have no BP-e access key yet. It works on status alone:
// no history block, cancellation record or event is written here.
bool TServicoCancelamentoPassagem::CancelarPassagemReservaBPe(const std::string& pEmpresa, const std::string& pModelo,
                                                              const std::string& pSerie,
                                                              const std::string& pBilhete) {
    // A ticket without a company code matches any company; otherwise the code is compared after
    // padding to five digits, so "12" finds "00012".
    const std::string condicao = std::string("(Codigo IS NULL OR Codigo = LPAD(:Empresa, 5, '0')) AND ") +
                                 kCondicaoChave;
    return EmTransacao(gravacao_, "Cancelamento de reserva BP-e", [&](platform::Connection&) {
        {
            platform::Query q(&gravacao_);
            // Looks at the sale item of the ticket and locks it, so that no access key can be
            // stored between this test and the update. The WHERE parts on Passagem make the LEFT
            // JOIN behave like an inner one for Modelo, Serie and Bilhete.
            q.SetSQL("SELECT VendaItemBPe.Venda_Id, VendaItemBPe.ChaveAcesso, VendaItemBPe.Protocolo FROM VendaItemBPe "
                     "LEFT JOIN DaRod.MSGPA50 AS Passagem ON Passagem.Id = VendaItemBPe.MSGPA50_Id "
                     "WHERE (Passagem.Codigo IS NULL OR Passagem.Codigo = LPAD(:Empresa, 5, '0')) "
                     "AND Passagem.Modelo = LPAD(:Modelo, 10, ' ') AND Passagem.Serie = LPAD(:Serie, 5, ' ') "
                     "AND Passagem.Bilhete = LPAD(:Bilhete, 10, '0') ORDER BY VendaItemBPe.Id LIMIT 1 FOR UPDATE");
            q.ParamByName("Empresa").SetAsString(platform::Trim(pEmpresa));
            ChaveParametros(q, pModelo, pSerie, pBilhete);
            q.Open();
            // An access key means the BP-e was issued, and such a ticket needs a cancellation with
            // an event. The answer is false and nothing is updated.
            if (!q.IsEmpty() && !platform::Trim(TextoPassagem(q.FieldByName("ChaveAcesso"))).empty()) return false;
        }
        platform::Query u(&gravacao_);
        platform::escritas::Verificado(platform::rpc::rule::State);  // guarded: neither cancelled nor refunded
        // The status test is part of the UPDATE, so checking and writing are one step and no
        // separate locking read is needed.
        u.SetSQL("UPDATE DaRod.MSGPA50 SET SitBilh = 'C' WHERE SitBilh NOT IN ('C', 'D') AND " + condicao);
        u.ParamByName("Empresa").SetAsString(platform::Trim(pEmpresa));
        ChaveParametros(u, pModelo, pSerie, pBilhete);
        u.ExecSQL();
        // True says that no access key stood in the way; it does not say that a row was changed.
        return true;
    });
}

// Cancels a reservation by id and stores the history block the caller built. The agency and
// employee codes in that block are compared with the caller's before the transaction starts. The
// parameter hides the member function Historico, so the block is written with
// GravarHistoricoOperacao on the same connection.
void TServicoCancelamentoPassagem::CancelarReserva(int32_t Passagem_Id, const THistoricoPassagem& Historico) {
    VerificarPrincipalSeccionamentoCodigo(Historico.Seccionamento_Codigo);
    VerificarPrincipalCodigoSAT(Historico.Usuario_CodigoSAT);
    try {
        EmTransacao(gravacao_, "Cancelamento de reserva", [&](platform::Connection&) {
            ExigirCancelavel(Passagem_Id);
            Situacao(Passagem_Id, "C");
            GravarHistoricoOperacao(gravacao_, Historico);
        });
    } catch (const std::exception& e) {
        RelancarComContexto(e, "Erro ao cancelar reserva: ");
    }
}

// ---- BP-e cancellations -------------------------------------------------------------------

bool TServicoCancelamentoPassagem::ConfirmarCancelamento(int32_t Passagem_Id, std::string& sProtocolo,
                                                         std::string& sChaveAcesso, const std::string& sMotivo) {
    // Cancels a ticket with everything that hangs on it: children, insurance vouchers, excess
    // baggage, the vouchers above it and the companions of a free pass. All of that is one
    // transaction, and the BP-e events follow it. A ticket already cancelled returns true with
    // nothing written or sent.
    const int32_t x = Passagem_Id;
    bool bpe = false;
    {
        platform::Query q(&gravacao_);
        q.SetSQL("SELECT Modelo FROM DaROD.MSGPA50 WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(x);
        q.Open();
        // rfind with position 0 tests whether the text starts with "BPE", so longer model codes
        // with that beginning count too. The flag decides below whether the voucher chain above
        // the ticket is followed.
        bpe = !q.IsEmpty() && platform::Trim(TextoPassagem(q.Fields(0))).rfind("BPE", 0) == 0;
    }
    // Filled from the transaction's result and used after it, so the events cover just the tickets
    // whose cancellation went through.
    std::vector<int32_t> eventos;
    try {
        eventos = EmTransacao(gravacao_, "Cancelamento de passagem", [&](platform::Connection&) {
            std::vector<int32_t> ev;
            TAgenciaOrigem origem;
            int32_t voucherSeguro = 0, pessoa = 0;
            std::string tipo;
            {
                // The locking read sees what another terminal committed while we waited.
                const std::vector<std::string> situacao = [&] {
                    // The query lives inside the lambda, so it is closed before the next one
                    // opens. An empty vector means the ticket does not exist; that case falls
                    // through to the larger query below, which throws.
                    platform::Query t(&gravacao_);
                    t.SetSQL("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = :Id FOR UPDATE");
                    t.ParamByName("Id").SetAsInteger(x);
                    t.Open();
                    std::vector<std::string> r;
                    if (!t.IsEmpty()) r.push_back(platform::Trim(TextoPassagem(t.Fields(0))));
                    return r;
                }();
                platform::escritas::Verificado(platform::rpc::rule::State);
                // Cancelled already: nothing more to do. A refunded ticket is not cancelled.
                if (!situacao.empty() && platform::SameText(situacao.front(), "C")) return ev;
                if (!situacao.empty() && platform::SameText(situacao.front(), "D"))
                    throw platform::Exception(kMsgCanceladaOuDevolvida);
                platform::Query q(&gravacao_);
                // Reads in one go what the later steps need: person, type, issuing agency and the
                // first insurance voucher. Complemento is joined without LEFT, so a ticket that
                // lacks that row ends in the "não encontrada" error; a missing agency does not.
                q.SetSQL(
                    "SELECT   Complemento.Pessoa_Id, Passagem.TipoBilh, Passagem.SitBilh,   Agencia.Id AS Agencia_Id,"
                    "   Agencia.Codigo AS Agencia_Codigo,   Agencia.Nome AS Agencia_Nome,  "
                    "(SELECT PassagemVinculo.Passagem_Id_Vinculada FROM PassagemVinculo   "
                    "WHERE PassagemVinculo.Passagem_Id_Principal = Passagem.Id     AND PassagemVinculo.Tipo = 11 "
                    "ORDER BY PassagemVinculo.Id LIMIT 1) AS VoucherSeguroViagem FROM DaROD.MSGPA50 AS Passagem   "
                    "JOIN DaROD.MSGPA50Complemento AS Complemento ON Complemento.MSGPA50_Id = Passagem.Id "
                    "LEFT JOIN Seccionamento AS Agencia ON Agencia.Codigo = Passagem.CodAgExt "
                    "WHERE Passagem.Id = :Id ORDER BY Complemento.Id LIMIT 1");
                q.ParamByName("Id").SetAsInteger(x);
                q.Open();
                if (q.IsEmpty())
                    throw platform::Exception("Passagem não encontrada para cancelamento: " + std::to_string(x));
                if (!q.FieldByName("Agencia_Id").IsNull()) origem.Id = q.FieldByName("Agencia_Id").AsInteger();
                origem.Codigo = TextoPassagem(q.FieldByName("Agencia_Codigo"));
                origem.Nome = TextoPassagem(q.FieldByName("Agencia_Nome"));
                // Zero stays as "no insurance voucher" and is tested further down.
                if (!q.FieldByName("VoucherSeguroViagem").IsNull())
                    voucherSeguro = q.FieldByName("VoucherSeguroViagem").AsInteger();
                if (!q.FieldByName("Pessoa_Id").IsNull()) pessoa = q.FieldByName("Pessoa_Id").AsInteger();
                tipo = platform::Trim(TextoPassagem(q.FieldByName("TipoBilh")));
            }
            std::vector<int32_t> registros;  // besides X, in the order they were cancelled
            // Children with their insurance vouchers.
            for (int32_t l : Ids("SELECT Passagem_Id_Vinculada FROM PassagemVinculo WHERE Passagem_Id_Principal = "
                                 ":Passagem_Id_Principal   AND Tipo = 2 ",
                                 "Passagem_Id_Principal", x)) {
                // Locks the child and skips it when it is already cancelled or refunded, together
                // with the insurance voucher that belongs to it.
                if (!TravarCancelavel(l)) continue;
                CancelarRegistroPassagem(l, kRegistroConfirmar, origem);
                registros.push_back(l);
                // Children get an event of their own as well as a record, which is why they are
                // put in both lists.
                ev.push_back(l);
                const std::vector<int32_t> seguro =
                    Ids("SELECT Passagem_Id_Vinculada FROM PassagemVinculo WHERE Passagem_Id_Principal = "
                        ":Passagem_Id_Principal   AND Tipo = 11 ORDER BY Id",
                        "Passagem_Id_Principal", l);
                // Only the first insurance voucher of the child is taken. The status check on it
                // also guards CancelarSeguro, so both happen or neither does.
                if (!seguro.empty() && TravarCancelavel(seguro.front())) {
                    CancelarRegistroPassagem(seguro.front(), kRegistroConfirmar, origem);
                    CancelarSeguro(seguro.front());
                }
            }
            // Excess baggage of X and of the voucher chain above a BP-e, each ticket once.
            std::set<int32_t> visitados;
            // Climbs from the ticket to the voucher above it and on, cancelling the excess baggage
            // at each step. With ticket 50 issued for voucher 40, t is 50, then 40, then 0, which
            // ends the loop. If the links formed a circle, insert would report 50 as already
            // visited and the loop would end there.
            for (int32_t t = x; t != 0 && visitados.insert(t).second;) {
                for (int32_t e : Ids("SELECT Passagem_Id_Excesso FROM ExcessoBagagem WHERE Passagem_ID_Bilhete = "
                                     ":Passagem_ID_Bilhete ",
                                     "Passagem_ID_Bilhete", t))
                    if (TravarCancelavel(e)) CancelarRegistroPassagem(e, kRegistroConfirmar, origem);
                // Without a BP-e the excess baggage of the ticket itself is cancelled and nothing
                // above it.
                if (!bpe) break;
                // Where a ticket has several vouchers above it, the newest link is followed.
                const std::vector<int32_t> acima =
                    Ids("SELECT Passagem_Id_Principal FROM PassagemVinculo WHERE Passagem_Id_Vinculada = "
                        ":Passagem_ID_Vinculada AND Tipo = 10 ORDER BY ID DESC LIMIT 1",
                        "Passagem_ID_Vinculada", t);
                t = acima.empty() ? 0 : acima.front();
            }
            // The vouchers the ticket was issued for.
            for (int32_t p : Ids("SELECT PassagemVinculo.Passagem_Id_Principal FROM PassagemVinculo "
                                 "JOIN DaROD.MSGPA50 AS Principal ON Principal.Id = PassagemVinculo.Passagem_Id_Principal "
                                 "JOIN DaROD.MSGPA50 AS Vinculada ON Vinculada.Id = PassagemVinculo.Passagem_Id_Vinculada "
                                 "WHERE PassagemVinculo.Passagem_Id_Vinculada = :Id AND PassagemVinculo.Tipo = 10 "
                                 "GROUP BY PassagemVinculo.Passagem_Id_Principal ORDER BY MIN(PassagemVinculo.Id)",
                                 "Id", x)) {
                // A voucher gets its status, a history block that names ticket x and later its
                // record. The discount and coupon clean-up of CancelarRegistroPassagem is not run
                // for it.
                if (!TravarCancelavel(p)) continue;
                Situacao(p, "C");
                TBlocoCancelamento b;
                b.Operacao = kLegendaVinculo;
                b.Passagem_Id = x;
                Historico(p, b);
                registros.push_back(p);
            }
            StatusCancelado(x);
            // The lock check leaves out a voucher that an earlier step of this same transaction
            // has cancelled.
            if (voucherSeguro > 0 && TravarCancelavel(voucherSeguro)) {
                CancelarRegistroPassagem(voucherSeguro, kRegistroConfirmar, origem);
                CancelarSeguro(voucherSeguro);
            }
            if (bpe) {
                // Insurance may hang on the voucher above the BP-e and not on the BP-e itself, so
                // it is looked up through the newest link upwards. If that leads to the voucher
                // handled just above, TravarCancelavel finds it cancelled and it is not processed
                // again.
                const std::vector<int32_t> seguro = Ids(
                    "SELECT   Passagem_Id_Vinculada FROM PassagemVinculo  WHERE PassagemVinculo.Passagem_Id_Principal = "
                    "  (SELECT Passagem_Id_Principal FROM PassagemVinculo WHERE Passagem_Id_Vinculada = :Passagem_BPe "
                    "AND Tipo = 10 ORDER BY ID DESC LIMIT 1)  AND PassagemVinculo.Tipo = 11 ORDER BY Id",
                    "Passagem_BPe", x);
                if (!seguro.empty() && seguro.front() != 0 && TravarCancelavel(seguro.front())) {
                    CancelarRegistroPassagem(seguro.front(), kRegistroConfirmar, origem);
                    CancelarSeguro(seguro.front());
                }
            }
            // Companions of a disabled passenger's free pass; a VOUCHER companion has no BP-e.
            std::vector<int32_t> companheiros;
            // Runs for ticket type "06" alone; the list is fetched by the passenger's person id
            // and the ticket x.
            if (platform::SameText(tipo, "06")) {
                platform::MemTable cds;
                platform::DataPacket::FromVariant(pessoa_.CarregarListaPessoaPassePassagem(pessoa, x))
                    ->LoadIntoMemTable(cds);
                for (cds.First(); !cds.Eof(); cds.Next()) {
                    const int32_t id = cds.FieldByName("Id").AsInteger();
                    // The list contains the ticket itself, which is cancelled last, and may
                    // contain tickets in other states; only those with status "N" go on.
                    if (id == x || !platform::SameText(platform::Trim(TextoPassagem(cds.FieldByName("SitBilh"))), "N"))
                        continue;
                    // The status in the list was read without a lock held here, so it is checked
                    // once more on the locked row before anything is written.
                    if (!TravarCancelavel(id)) continue;
                    CancelarRegistroPassagem(id, kRegistroConfirmar, origem);
                    // Companions get their record at once because they are not added to registros;
                    // adding them there as well would write it twice.
                    Registro(id, sMotivo);
                    if (!platform::SameText(platform::Trim(TextoPassagem(cds.FieldByName("Modelo"))), "VOUCHER"))
                        companheiros.push_back(id);
                }
            }
            // The ticket itself comes after everything linked to it. Its row has been locked since
            // the first read, so no other terminal can cancel it in between.
            CancelarRegistroPassagem(x, kRegistroConfirmar, origem);
            Registro(x, sMotivo);
            for (int32_t r : registros) Registro(r, sMotivo);
            // Events go out in this order: the ticket, its children, then the companions that have
            // a BP-e. Vouchers and excess baggage are cancelled without an event.
            std::vector<int32_t> todos{x};
            todos.insert(todos.end(), ev.begin(), ev.end());
            todos.insert(todos.end(), companheiros.begin(), companheiros.end());
            return todos;
        });
    } catch (const std::exception& e) {
        RelancarComContexto(e, "Erro ao cancelar passagem: ");
    }
    // Outside the try on purpose of order: a failed event is reported with its own message,
    // without the "Erro ao cancelar passagem" prefix, since the cancellation itself has succeeded.
    // Inside a caller's transaction the events are queued instead.
    EnviarEventos(eventos, sProtocolo, sChaveAcesso);
    return true;
}

// Cancels a BP-e with its linked tickets and, where the agency has an active card account, enters
// the sale's cash amount as a "Devolução". The sale id may be 0, meaning that no sale is known.
// Unlike ConfirmarCancelamento, a ticket already cancelled is an error here.
void TServicoCancelamentoPassagem::EventoCancelamento_V2(int32_t Passagem_Id, std::string& sProtocolo,
                                                         std::string& sChaveAcesso, const std::string& sMotivo,
                                                         int32_t iVenda_Id) {
    const int32_t x = Passagem_Id;
    try {
        const std::vector<int32_t> eventos =
            EmTransacao(gravacao_, "Cancelamento de passagem BP-e", [&](platform::Connection&) {
                ExigirCancelavel(x);
                // Read once for the ticket x and reused for every linked ticket, so their history
                // blocks name the agency of x.
                const TAgenciaOrigem origem = AgenciaOrigem(x);
                std::vector<int32_t> vinculados;
                // Both link types are followed downwards from the ticket, type 2 first. A ticket
                // linked by both is cancelled in the first pass and skipped in the second by
                // TravarCancelavel. The type comes from this fixed list, so joining it into the
                // statement lets no outside text in.
                for (const char* tipo : {"2", "10"})
                    for (int32_t l : Ids(std::string("SELECT Passagem_Id_Vinculada FROM PassagemVinculo WHERE "
                                                     "Passagem_Id_Principal = :Passagem_Id_Principal   AND Tipo = ") +
                                             tipo + " ORDER BY Id",
                                         "Passagem_Id_Principal", x)) {
                        if (!TravarCancelavel(l)) continue;
                        CancelarRegistroPassagem(l, kRegistroV2, origem);
                        vinculados.push_back(l);
                    }
                StatusCancelado(x);
                // The issuing agency's account is used; the session's agency steps in when the
                // ticket's agency code leads to no agency.
                const int32_t agencia = origem.Id > 0 ? origem.Id : sessao_.Seccionamento_Id;
                const bool ativa =
                    !Ids("SELECT Id FROM SeccionamentoCartaoKacard   WHERE SeccionamentoCartaoKacard.Ativo = 1 AND "
                         "SeccionamentoCartaoKacard.Seccionamento_Id = :Seccionamento_Id   "
                         "ORDER BY SeccionamentoCartaoKacard.Id DESC",
                         "Seccionamento_Id", agencia)
                         .empty();
                if (ativa) {
                    // The sale's row (or, without a sale, the account's) serialises two tickets of
                    // one sale, so that only one of them writes the sale's "Devolução".
                    if (iVenda_Id != 0)
                        Ids("SELECT Id FROM Venda WHERE Id = :Id FOR UPDATE", "Id", iVenda_Id);
                    else
                        Ids("SELECT Id FROM SeccionamentoCartaoKaCard WHERE Seccionamento_Id = :Id FOR UPDATE", "Id",
                            agencia);
                    platform::Currency dinheiro;
                    {
                        platform::Query q(&gravacao_);
                        // Adds up the sale's cash payments. The sum over no rows is NULL and is
                        // turned into zero, so a sale without cash gives an entry of 0.
                        q.SetSQL("SELECT IFNULL(SUM(Valor), 0) FROM VendaPagamento WHERE Venda_Id = :Venda_Id AND "
                                 "Tipo = 'Dinheiro'");
                        q.ParamByName("Venda_Id").SetAsInteger(iVenda_Id);
                        q.Open();
                        dinheiro = q.Fields(0).AsCurrency();
                    }
                    const std::vector<int32_t> contas =
                        Ids("SELECT Id FROM SeccionamentoCartaoKaCard WHERE Seccionamento_Id = :Seccionamento_Id "
                            "ORDER BY Id",
                            "Seccionamento_Id", agencia);
                    const int32_t conta = contas.empty() ? 0 : contas.front();
                    platform::Query e(&gravacao_);
                    // <=> is MySQL's equality that also matches NULL with NULL; with a plain = an
                    // entry without a sale would not be found again. With two tickets of sale 700
                    // and 150.00 in cash, the first call inserts the entry and the second finds it
                    // by sale, amount and account and inserts nothing.
                    e.SetSQL("SELECT Id FROM VendaTransacaoCartao WHERE Tipo = 'Devolução' AND "
                             "Venda_Id <=> :Venda_Id AND Valor = :Valor AND SeccionamentoCartaoKaCard_Id = :Conta "
                             "LIMIT 1 FOR UPDATE");
                    if (iVenda_Id != 0) e.ParamByName("Venda_Id").SetAsInteger(iVenda_Id);
                    else e.ParamByName("Venda_Id").SetValue(platform::Variant::Null());
                    e.ParamByName("Valor").SetAsCurrency(dinheiro);
                    e.ParamByName("Conta").SetAsInteger(conta);
                    e.Open();
                    if (e.IsEmpty()) {
                        platform::Query i(&gravacao_);
                        i.SetSQL("INSERT INTO VendaTransacaoCartao (Tipo, SeccionamentoCartaoKaCard_Id, ALP_Id, "
                                 "Venda_Id, Valor, DataHoraRegistro) VALUES ('Devolução', :Conta, NULL, :Venda_Id, "
                                 ":Valor, :DataHora)");
                        i.ParamByName("Conta").SetAsInteger(conta);
                        // A missing sale is stored as NULL and not as 0, in the same form in which
                        // the search above looks for it.
                        if (iVenda_Id != 0) i.ParamByName("Venda_Id").SetAsInteger(iVenda_Id);
                        else i.ParamByName("Venda_Id").SetValue(platform::Variant::Null());
                        i.ParamByName("Valor").SetAsCurrency(dinheiro);
                        // The time is that of the session's agency, where the cancellation is
                        // made, even when the account belongs to the issuing agency.
                        i.ParamByName("DataHora").SetAsDateTime(
                            dadosreferencia::DataHoraSeccionamento(gravacao_, sessao_.Seccionamento_Id));
                        i.ExecSQL();
                    }
                }
                // The ticket's own cancellation follows the card entry, all in one transaction, so
                // an error in either undoes both.
                CancelarRegistroPassagem(x, kRegistroV2, origem);
                Registro(x, sMotivo);
                for (int32_t l : vinculados) Registro(l, sMotivo);
                std::vector<int32_t> todos{x};
                todos.insert(todos.end(), vinculados.begin(), vinculados.end());
                return todos;
            });
        // Inside the try, so an error from sending also gets the "Erro ao cancelar passagem BP-e"
        // prefix, although the cancellation has left its transaction by then.
        EnviarEventos(eventos, sProtocolo, sChaveAcesso);
    } catch (const std::exception& e) {
        RelancarComContexto(e, "Erro ao cancelar passagem BP-e");
    }
}

// The simpler BP-e cancellation: the ticket and its type 2 children, with no card entry, sale item
// status or voucher step. It checks the ticket, writes status and history for each, then the
// records, and sends events for exactly the tickets it cancelled.
void TServicoCancelamentoPassagem::EventoCancelamento(int32_t Passagem_Id, std::string& sProtocolo,
                                                      std::string& sChaveAcesso, const std::string& sMotivo) {
    const int32_t x = Passagem_Id;
    try {
        const std::vector<int32_t> eventos =
            EmTransacao(gravacao_, "Cancelamento de passagem BP-e", [&](platform::Connection&) {
                ctx_.LogBPeText("Cancelamento de passagem BP-e ID = " + std::to_string(x));
                // An empty origin is enough, because kRegistroV1 switches the origin agency off
                // and CancelarRegistroPassagem then passes a null pointer to the block.
                const TAgenciaOrigem semOrigem;
                ExigirCancelavel(x);
                // The ticket comes before its children here, the reverse of the V2 order; being in
                // one transaction, they still take effect together.
                CancelarRegistroPassagem(x, kRegistroV1, semOrigem);
                std::vector<int32_t> filhos;
                for (int32_t l : Ids("SELECT Passagem_Id_Vinculada FROM PassagemVinculo WHERE Passagem_Id_Principal = "
                                     ":Passagem_Id_Principal   AND Tipo = 2 ORDER BY Id",
                                     "Passagem_Id_Principal", x)) {
                    // A skipped child is missing from filhos, so it gets neither a new record nor
                    // an event.
                    if (!TravarCancelavel(l)) continue;
                    CancelarRegistroPassagem(l, kRegistroV1, semOrigem);
                    vendaslog::Debug(ctx_, "Cancelamento de passagem vinculada ID = " + std::to_string(l));
                    filhos.push_back(l);
                }
                // The records belong to the cancellation: they commit or roll back with it.
                Registro(x, sMotivo);
                for (int32_t l : filhos) Registro(l, sMotivo);
                std::vector<int32_t> todos{x};
                todos.insert(todos.end(), filhos.begin(), filhos.end());
                return todos;
            });
        // The ids come out of the transaction in the order ticket, children, and the sending
        // itself happens after it has ended.
        EnviarEventos(eventos, sProtocolo, sChaveAcesso);
    } catch (const std::exception& e) {
        RelancarComContexto(e, "Erro ao cancelar passagem BP-e");
    }
}

// ---- Publication and the published operations ----

void TServicoCancelamentoPassagem::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    // Kept as one text because three entries below make the same promise; a change to
    // CancelarPorChave that alters the rule has to be reflected here.
    constexpr const char* kRegraPorChave =
        "the TSessao must be the principal's; the ticket, locked, is cancelled only when it is "
        "neither cancelled nor refunded, and linked tickets already cancelled are left as they "
        "are; another agency's ticket may be cancelled here, the history recording both agencies";
    constexpr const char* kRegraEventoBPe =
        "the TSessao must be the principal's; the ticket, locked, is cancelled only when it is "
        "neither cancelled nor refunded (linked tickets already cancelled stay as they are), and "
        "its BP-e events go only for tickets this call cancelled; another agency's ticket may be "
        "cancelled here, the history recording both agencies";
    // Registers the methods of this service as operations of the sales module; the accessor named
    // here supplies the object they are called on, which then carries no session yet.
    auto t = table.Service<&TSMVendas::CancelamentoPassagem>();
    t.Publish("CancelarPassagemIndividual_V2", &TServicoCancelamentoPassagem::CancelarPassagemIndividual_V2,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", "pSessao", "sMotivo", "iVenda_Id", "vValor"})
        .Writes(rule::Owner | rule::State, kRegraPorChave);
    t.Publish("CancelarPassagemIndividual", &TServicoCancelamentoPassagem::CancelarPassagemIndividual,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", "pSessao", "sMotivo"})
        .Writes(rule::Owner | rule::State, kRegraPorChave);
    t.Publish("CancelarPassagemECFEmAberto", &TServicoCancelamentoPassagem::CancelarPassagemECFEmAberto,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", "pSessao", "sMotivo"})
        .Writes(rule::Owner | rule::State, kRegraPorChave);
    // State is the only rule declared: the operation takes no TSessao and no history block, so
    // there is no identity in its arguments to compare.
    t.Publish("CancelarPassagemReservaBPe", &TServicoCancelamentoPassagem::CancelarPassagemReservaBPe,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete"})
        .Writes(rule::State,
                "only tickets of the form key with no BP-e access key that are neither cancelled nor "
                "refunded become cancelled; a reservation of another agency may be cancelled, as a "
                "cancellation at another agency is");
    t.Publish("CancelarReserva", &TServicoCancelamentoPassagem::CancelarReserva, {"Passagem_Id", "Historico"})
        .Writes(rule::Owner | rule::State,
                "the history names the principal's own agency and agent (checked); the reservation, "
                "locked, is cancelled only when it is neither cancelled nor refunded");
    // This entry promises more than the by-key ones: a ticket already cancelled is answered
    // quietly, which matches the early return in ConfirmarCancelamento.
    t.Publish("ConfirmarCancelamentoDePassagem", &TServicoCancelamentoPassagem::ConfirmarCancelamentoDePassagem,
              {"Passagem_Id", "pSessao", "sProtocolo", "sChaveAcesso", "sMotivo", "iVenda_Id", "vValor"})
        .Writes(rule::Owner | rule::State,
                "the TSessao must be the principal's; the ticket, locked, is cancelled only when valid: a "
                "cancelled one answers with nothing written, a refunded one is refused, linked tickets "
                "already cancelled stay as they are; another agency's ticket may be cancelled here, the "
                "history recording both agencies");
    t.Publish("BPe_EventoCancelamento_V2", &TServicoCancelamentoPassagem::BPe_EventoCancelamento_V2,
              {"Passagem_Id", "pSessao", "sProtocolo", "sChaveAcesso", "sMotivo", "iVenda_Id", "vValor"})
        .Writes(rule::Owner | rule::State, kRegraEventoBPe);
    t.Publish("BPe_EventoCancelamento", &TServicoCancelamentoPassagem::BPe_EventoCancelamento,
              {"Passagem_Id", "pSessao", "sProtocolo", "sChaveAcesso", "sMotivo"})
        .Writes(rule::Owner | rule::State, kRegraEventoBPe);
}

TServicoCancelamentoPassagem TSMVendas::CancelamentoPassagem() {
    // Who cancels, until a published operation names the session it acts for.
    static const TSessao semSessao;
    // The service starts with the empty session, which is static so that it still exists after
    // this accessor returns. The published operations that receive a TSessao switch to it through
    // Para before they do any work.
    return TServicoCancelamentoPassagem(ContextoDe(*this), *ContextoDe(*this).ConexaoMysqlGravacao(), semSessao, ApoioGravacao(),
                                        *SMPessoa());
}

namespace {

// Turns two switches into the option set of CancelarPorChave. v2 selects the longer caption and
// the voucher step and turns the debug line off; impresso alone decides whether the printed form
// is marked.
TOpcoesPorChave OpcoesPorChave(bool v2, bool impresso) {
    TOpcoesPorChave o;
    o.Legenda = v2 ? "Cancelamento de passagem individual " : "Cancelamento de passagem";
    o.LogPassagem = !v2;
    o.VoucherPrincipal = v2;
    o.Impresso = impresso;
    return o;
}

}  // namespace

// The sale id and the value are left unnamed because this path does not use them; they remain in
// the signature for the callers that send them.
void TServicoCancelamentoPassagem::CancelarPassagemIndividual_V2(const std::string& pEmpresa,
                                                                 const std::string& pModelo,
                                                                 const std::string& pSerie,
                                                                 const std::string& pBilhete, const TSessao& pSessao,
                                                                 const std::string& sMotivo, int32_t,
                                                                 platform::Currency) {
    VerificarPrincipalSessao(pSessao);
    // Para gives the service that acts for this session, so history and record name the user and
    // agency just checked. Calling CancelarPorChave directly would write them with the empty
    // session.
    Para(pSessao).CancelarPorChave(OpcoesPorChave(true, true), pEmpresa, pModelo, pSerie, pBilhete, sMotivo);
}

void TServicoCancelamentoPassagem::CancelarPassagemIndividual(const std::string& pEmpresa, const std::string& pModelo,
                                                              const std::string& pSerie, const std::string& pBilhete,
                                                              const TSessao& pSessao, const std::string& sMotivo) {
    VerificarPrincipalSessao(pSessao);
    // v2 is false: the ticket is cancelled before its children, and the vouchers above it are not
    // touched.
    Para(pSessao).CancelarPorChave(OpcoesPorChave(false, true), pEmpresa, pModelo, pSerie, pBilhete, sMotivo);
}

void TServicoCancelamentoPassagem::CancelarPassagemECFEmAberto(const std::string& pEmpresa,
                                                               const std::string& pModelo,
                                                               const std::string& pSerie,
                                                               const std::string& pBilhete, const TSessao& pSessao,
                                                               const std::string& sMotivo) {
    VerificarPrincipalSessao(pSessao);
    // Differs from CancelarPassagemIndividual in the second switch alone: the printed form with
    // this number is not marked as cancelled.
    Para(pSessao).CancelarPorChave(OpcoesPorChave(false, false), pEmpresa, pModelo, pSerie, pBilhete, sMotivo);
}

// The published form of ConfirmarCancelamento. The sale id and value are accepted and ignored; the
// protocol and access key are filled only if the events are sent within this call.
bool TServicoCancelamentoPassagem::ConfirmarCancelamentoDePassagem(int32_t Passagem_Id, const TSessao& pSessao,
                                                                   std::string& sProtocolo,
                                                                   std::string& sChaveAcesso,
                                                                   const std::string& sMotivo, int32_t,
                                                                   platform::Currency) {
    VerificarPrincipalSessao(pSessao);
    return Para(pSessao).ConfirmarCancelamento(Passagem_Id, sProtocolo, sChaveAcesso, sMotivo);
}

// Here the sale id is used, for the "Devolução" entry, while the value is ignored: the amount
// comes from the sale's stored cash payments and not from the caller.
void TServicoCancelamentoPassagem::BPe_EventoCancelamento_V2(int32_t Passagem_Id, const TSessao& pSessao,
                                                             std::string& sProtocolo, std::string& sChaveAcesso,
                                                             const std::string& sMotivo, int32_t iVenda_Id,
                                                             platform::Currency) {
    VerificarPrincipalSessao(pSessao);
    Para(pSessao).EventoCancelamento_V2(Passagem_Id, sProtocolo, sChaveAcesso, sMotivo, iVenda_Id);
}

void TServicoCancelamentoPassagem::BPe_EventoCancelamento(int32_t Passagem_Id, const TSessao& pSessao,
                                                          std::string& sProtocolo, std::string& sChaveAcesso,
                                                          const std::string& sMotivo) {
    // The check comes first because EventoCancelamento trusts the session it is given and writes
    // its user and agency into the record.
    VerificarPrincipalSessao(pSessao);
    Para(pSessao).EventoCancelamento(Passagem_Id, sProtocolo, sChaveAcesso, sMotivo);
}
