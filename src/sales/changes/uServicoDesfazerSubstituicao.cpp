// TServicoDesfazerSubstituicao (see uServicoDesfazerSubstituicao.h).
#include "sales/changes/uServicoDesfazerSubstituicao.h"

#include <exception>
#include <string>

#include "base/KaUtils.h"
#include "base/uTipo_Fiscal.h"
#include "base/uTipo_Substituicao.h"
#include "host/uDonoVenda.h"
#include "host/uLogArquivo.h"
#include "host/uContextoChamada.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "sales/changes/uBPeEmitido.h"
#include "sales/recording/uVendasOperador.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasConexoes.h"
#include "sales/uVendasTransacao.h"

namespace {

// A NULL column becomes an empty string. In VerificarPassagemVinculoEhSimilar a NULL in the ticket
// therefore equals an empty argument, and in DesfazerBPeTemporario a NULL part of the voucher's
// key is returned empty.
std::string Texto(const platform::Field& f) { return f.IsNull() ? std::string() : f.AsString(); }

// The first integer of a one-parameter look-up; `padrao` when it returns no row.
int32_t Primeiro(platform::Connection& c, const std::string& sql, const char* nome, int32_t valor,
                 const char* campo, int32_t padrao = 0) {
    platform::Query q(&c);
    q.SetSQL(sql);
    q.ParamByName(nome).SetAsInteger(valor);
    q.Open();
    // A NULL column counts as no row, so callers test one value for both cases: 0 by default, or
    // the -1 they pass. Rows after the first are not read, so where several can match it is the
    // ORDER BY of `sql` that decides which one counts.
    if (q.IsEmpty() || q.FieldByName(campo).IsNull()) return padrao;
    return q.FieldByName(campo).AsInteger();
}

// A path relative to the log root, one file per day: on 5 March 2024 "DesfazerBPe" gives
// "DesfazerBPe/05-03-24.txt". The clock is read on each call, so a caller that writes several
// lines should keep the result, or a run across midnight is split over two files.
std::string ArquivoDoDia(const char* pasta) {
    return std::string(pasta) + "/" + platform::FormatDateTime("dd-mm-yy", platform::Now()) + ".txt";
}

// The ticket a point of sale names by its key (`sql` binds the company as `campoEmpresa`,
// then :Modelo, :Serie and :Bilhete; `aparar` trims each value first); raises the refusal
// with the key as given when there is none.
int32_t PassagemInformada(platform::Connection& c, const std::string& sql, const char* campoEmpresa, bool aparar,
                          const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                          const std::string& Bilhete) {
    // Trimming matters where `sql` pads the bound value and compares it with the stored column: "
    // 1 " padded as it stands to five places would be "   1 " with a space on its right, and would
    // not match "    1".
    auto valor = [&](const std::string& v) { return aparar ? platform::Trim(v) : v; };
    platform::Query q(&c);
    q.SetSQL(sql);
    q.ParamByName(campoEmpresa).SetAsString(valor(Empresa));
    q.ParamByName("Modelo").SetAsString(valor(Modelo));
    q.ParamByName("Serie").SetAsString(valor(Serie));
    q.ParamByName("Bilhete").SetAsString(valor(Bilhete));
    q.Open();
    // Every caller looks the ticket up before its first write, so this refusal leaves no row
    // changed.
    if (q.IsEmpty())
        throw platform::Exception("Passagem informada não encontrada: " + Empresa + "/" + Modelo + "/" + Serie + "/" +
                                  Bilhete);
    return q.FieldByName("Id").AsInteger();
}

// The rows an undo takes away are the operator's: the sale locked first, then its ticket.
void ExigirVendaDoOperador(platform::Connection& c, int32_t Venda_Id) {
    // The row lock lasts until the transaction ends, so this must run inside one. It is taken
    // before the ownership check, so that the agency checked cannot be changed by another session
    // before the deletes run. The result of the SELECT is not looked at: a sale that does not
    // exist is left to VerificarVendaDoPrincipal.
    platform::Query q(&c);
    q.SetSQL("SELECT Id FROM Venda WHERE Id = :Id FOR UPDATE");
    q.ParamByName("Id").SetAsInteger(Venda_Id);
    q.Open();
    VerificarVendaDoPrincipal(c, Venda_Id);
}

// The same lock-then-check for one ticket. Where an undo also checks a sale, the sale comes first;
// keep that order in new code, since two sessions that lock the same rows in opposite orders can
// deadlock.
void ExigirPassagemDoOperador(platform::Connection& c, int32_t Passagem_Id) {
    platform::Query q(&c);
    q.SetSQL("SELECT Id FROM DaROD.MSGPA50 WHERE Id = :Id FOR UPDATE");
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.Open();
    VerificarPassagemDoPrincipal(c, Passagem_Id);
}

}  // namespace

// Runs one statement with integer parameters on the write connection; it opens no transaction, so
// the callers run it inside theirs. The number of rows affected is not checked: a DELETE that
// matches nothing is a success, which lets the undo methods clear tables where a sale may have no
// rows.
void TServicoDesfazerSubstituicao::Executar(const std::string& sql,
                                            std::initializer_list<std::pair<const char*, int32_t>> parametros,
                                            const std::string& erro) {
    try {
        platform::Query q(&gravacao_);
        q.SetSQL(sql);
        for (const auto& [nome, valor] : parametros) q.ParamByName(nome).SetAsInteger(valor);
        q.ExecSQL();
    } catch (const std::exception& e) {
        // Without a context text the exception goes on as it was raised, type included, so that
        // the IsLockConflict tests in the callers' handlers see the original error.
        if (erro.empty()) throw;
        vendastransacao::RelancarComContexto(e, erro);
    }
}

void TServicoDesfazerSubstituicao::Log(const std::string& texto, const std::string& arquivo) {
    log_(texto, arquivo);
}

// Removes the newest history line of a ticket. The line is found through the ticket's own key, so
// this has to run while the row in MSGPA50 still exists; for a ticket already gone it does
// nothing.
void TServicoDesfazerSubstituicao::ExcluirUltimoHistorico(int32_t Passagem_Id) {
    platform::Query q(&gravacao_);
    q.SetSQL("SELECT Codigo, Modelo, Serie, Bilhete FROM DaRod.MSGPA50 WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.Open();
    if (q.IsEmpty()) return;
    // The history writer keys its lines by the ticket's stored (padded) key.
    platform::Query d(&gravacao_);
    d.SetSQL("DELETE FROM DAROD.MSATA63   WHERE cCodigo = :Codigo     AND cMod = :Modelo     AND cSerie = :Serie     "
             "AND cBilhet = :Bilhete  ORDER BY ID DESC LIMIT 1");
    d.ParamByName("Codigo").SetAsString(Texto(q.FieldByName("Codigo")));
    d.ParamByName("Modelo").SetAsString(Texto(q.FieldByName("Modelo")));
    d.ParamByName("Serie").SetAsString(Texto(q.FieldByName("Serie")));
    d.ParamByName("Bilhete").SetAsString(Texto(q.FieldByName("Bilhete")));
    q.Close();
    d.ExecSQL();
}

// Takes back a finished substitution in one transaction: refund, substitution records, history,
// new ticket and new sale are deleted, then the old ticket is made active again. S is also written
// to: the link id found in the database replaces the one it came with. The result is never false;
// a refusal or a failure leaves as an exception.
bool TServicoDesfazerSubstituicao::DesfazerSubstituicao(TVendaSubstituicao& S) {
    try {
        // The old ticket takes its seat back under the seat guard, reading what others committed.
        vendastransacao::EmTransacaoLeituraConfirmada(gravacao_, "Desfazer substituição", [&](platform::Connection& c) {
            // Principal is the old ticket, which comes back, and Vinculada the new one, which is
            // deleted. Swapping them would delete the wrong ticket.
            const int32_t antiga = S.PassagemVinculo_Principal, nova = S.PassagemVinculo_Vinculada;
            // The new sale and the new ticket were written at the operator's agency; the old
            // ticket may be another agency's (an exchange made here), and is given back only
            // through the link that ties it to the new one, or when it is the operator's own.
            ExigirVendaDoOperador(c, S.Venda_Id);
            ExigirPassagemDoOperador(c, nova);
            bool ligadas = false;
            {
                // Looks for the link that joins exactly these two tickets, taking the lowest Id if
                // there are several. Its Id overwrites the caller's because the delete from
                // VendaSubstituicao below filters on it; with no link found, the caller's value is
                // used there.
                platform::Query q(&c);
                q.SetSQL("SELECT Id FROM PassagemVinculo WHERE Passagem_Id_Principal = :Id_Principal AND "
                         "Passagem_Id_Vinculada = :Id_Vinculada ORDER BY Id LIMIT 1");
                q.ParamByName("Id_Principal").SetAsInteger(antiga);
                q.ParamByName("Id_Vinculada").SetAsInteger(nova);
                q.Open();
                if (!q.IsEmpty()) {
                    S.PassagemVinculo_Id = q.FieldByName("Id").AsInteger();
                    ligadas = true;
                }
            }
            if (!ligadas) ExigirPassagemDoOperador(c, antiga);
            // The substitution's own refund is the old ticket's newest live one; an earlier
            // refund that was reversed stays as it is.
            {
                // The highest DevolucaoPassagem_Id without a cancellation is chosen. With refunds
                // 40, 55 and 61 of which 61 was cancelled, 55 is taken and the other two stay. A
                // ticket that has no live refund skips the three deletes.
                platform::Query q(&c);
                q.SetSQL("SELECT Item.Id, Item.DevolucaoPassagem_Id FROM DevolucaoPassagemItem AS Item WHERE "
                         "Item.MSGPA50_Id = :MSGPA50_Id AND NOT EXISTS (SELECT 1 FROM DevolucaoPassagemCancel AS "
                         "Cancel WHERE Cancel.DevolucaoPassagem_Id = Item.DevolucaoPassagem_Id) ORDER BY "
                         "Item.DevolucaoPassagem_Id DESC, Item.Id DESC LIMIT 1");
                q.ParamByName("MSGPA50_Id").SetAsInteger(antiga);
                q.Open();
                if (!q.IsEmpty()) {
                    const int32_t item = q.FieldByName("Id").AsInteger();
                    const int32_t devolucao = q.FieldByName("DevolucaoPassagem_Id").AsInteger();
                    // Both ids were copied into locals first, because the query's fields cannot be
                    // relied on once it is closed.
                    q.Close();
                    Executar("DELETE FROM DevolucaoPassagemItem WHERE Id = :Id", {{"Id", item}});
                    Executar("DELETE FROM DevolucaoPassagem WHERE Id = :Id", {{"Id", devolucao}});
                    Executar("DELETE FROM VendaPagamentoReembolso WHERE DevolucaoPassagem_Id = :Id", {{"Id", devolucao}});
                }
            }
            Executar("DELETE FROM VendaSubstituicao WHERE Venda_Id = :Venda_Id AND PassagemVinculo_Id = "
                     ":PassagemVinculo_Id",
                     {{"Venda_Id", S.Venda_Id}, {"PassagemVinculo_Id", S.PassagemVinculo_Id}});
            Executar("DELETE FROM VendaRemarcacao WHERE Venda_Id = :Venda_Id AND MSGPA50_Id = :Passagem_Id",
                     {{"Venda_Id", S.Venda_Id}, {"Passagem_Id", nova}});
            // Both history deletes come before the delete of the new ticket: they read the key
            // from the ticket's row, and without that row the new ticket's history line would be
            // left behind.
            ExcluirUltimoHistorico(antiga);
            ExcluirUltimoHistorico(nova);
            Executar("DELETE FROM DAROD.MSGPA50   WHERE Id = :Id ", {{"Id", nova}});
            // The rows that refer to the sale go first and Venda last, so no step leaves items or
            // payments pointing at a sale already deleted. A new table that hangs on Venda_Id
            // belongs before the last entry.
            for (const char* sql :
                 {"DELETE FROM VendaItemBPE   WHERE Venda_Id = :Venda_Id ", "DELETE FROM VendaItem   WHERE Venda_Id = :Venda_Id ",
                  "DELETE FROM VendaItemECF   WHERE Venda_Id = :Venda_Id ",
                  "DELETE FROM VendaPlanoAcerto   WHERE Venda_Id = :Venda_Id ",
                  "DELETE FROM VendaPagamento   WHERE Venda_Id = :Venda_Id ", "DELETE FROM Venda   WHERE Id = :Venda_Id "})
                Executar(sql, {{"Venda_Id", S.Venda_Id}});
            // Runs after the new ticket was deleted, so that ticket can no longer hold the seat
            // the old one takes back. DesfazerBPeTemporario reactivates before its delete and has
            // to name the ticket to ignore instead.
            vendasoperador::ReativarPassagem(&c, antiga);
            // The filter is the old ticket alone: every link that has it as principal goes, not
            // just the one found at the start.
            Executar("DELETE FROM PassagemVinculo WHERE Passagem_Id_Principal = :Passagem_Id_Principal",
                     {{"Passagem_Id_Principal", antiga}});
        });
    } catch (const std::exception& e) {
        vendastransacao::RelancarComContexto(e, "Erro ao desfazer a substituição de passagem ");
    }
    return true;
}

// Takes back a sale whose BP-e emission was not completed. With Recusar an issued BP-e stops the
// undo: the result is false, nothing is deleted, and Msg is the argument BPeJaEmitido receives for
// its text. Without Recusar that check is not made and Msg is left untouched. Other refusals and
// failures are raised, so false has this one meaning.
bool TServicoDesfazerSubstituicao::DesfazerProcessoEmissaoBPe(int32_t Venda_Id, bool Recusar, std::string& Msg) {
    if (Recusar) Msg.clear();
    try {
        return vendastransacao::EmTransacaoLeituraConfirmada(gravacao_, "Desfazer emissão de substituição",
                                                             [&](platform::Connection& c) {
            ExigirVendaDoOperador(c, Venda_Id);
            // The sale's ticket is looked up while the sale and its items still exist. The result
            // is 0 when there is none, and that 0 goes on to the ownership check below.
            const int32_t nova =
                Primeiro(c, "SELECT Func_Passagem_Id(:Venda_Id) AS Passagem_Id;", "Venda_Id", Venda_Id, "Passagem_Id");
            ExigirPassagemDoOperador(c, nova);
            // The check runs after both locks are held and before the first delete. Returning
            // false ends the body normally, without an exception, and there is nothing written to
            // take back.
            if (Recusar && bpeemitido::BPeJaEmitido(c, nova, Msg)) return false;
            // Read now because the links are deleted further down, and with them the only trace of
            // the old ticket this method uses. Only links of type 3 or 10 lead to a reactivation;
            // when there is none, `antiga` is 0 and the last step is skipped.
            const int32_t antiga = Primeiro(c,
                                            "SELECT * FROM PassagemVinculo   WHERE Tipo IN ( 3, 10)     AND "
                                            "Passagem_Id_Vinculada = :Passagem_Id_Vinculada ORDER BY Id",
                                            "Passagem_Id_Vinculada", nova, "Passagem_Id_Principal");
            for (const char* sql : {"DELETE FROM VendaItem WHERE Venda_Id = :Venda_Id ",
                                    "DELETE FROM VendaItemECF WHERE Venda_Id = :Venda_Id ",
                                    "DELETE FROM VendaItemBPE WHERE Venda_Id = :Venda_Id ",
                                    "DELETE FROM VendaPlanoAcerto WHERE Venda_Id = :Venda_Id ",
                                    "DELETE FROM VendaPagamento WHERE Venda_Id = :Venda_Id ",
                                    "DELETE FROM VendaPassagemNFSe WHERE Venda_Id = :Venda_Id "})
                Executar(sql, {{"Venda_Id", Venda_Id}});
            // The link's id is kept before the next statement deletes the row that holds it.
            const int32_t vinculo = Primeiro(c, "SELECT PassagemVinculo_Id FROM VendaSubstituicao WHERE Venda_Id = :Venda_Id ORDER BY Id",
                                             "Venda_Id", Venda_Id, "PassagemVinculo_Id");
            Executar("DELETE FROM VendaSubstituicao WHERE Venda_Id = :Venda_Id ", {{"Venda_Id", Venda_Id}});
            // Two deletes cover the links: first the one the substitution recorded, by its Id,
            // then whatever links still name the new ticket, of any type. The test skips the first
            // when no substitution was recorded.
            if (vinculo != 0) Executar("DELETE FROM PassagemVinculo WHERE Id = :Id ", {{"Id", vinculo}});
            Executar("DELETE FROM PassagemVinculo WHERE Passagem_Id_Vinculada = :Passagem_Id_Vinculada ",
                     {{"Passagem_Id_Vinculada", nova}});
            for (const char* sql : {"DELETE FROM VendaSubstituicaoRequisitada WHERE Venda_Id = :Venda_Id ",
                                    "DELETE FROM VendaRemarcacao WHERE Venda_Id = :Venda_Id ",
                                    "DELETE FROM Venda WHERE Id = :Venda_Id"})
                Executar(sql, {{"Venda_Id", Venda_Id}});
            Executar("DELETE FROM DaROD.MSGPA50 WHERE Id = :Id LIMIT 1", {{"Id", nova}});
            // Last, once the new ticket and its links are gone, so that neither stands in the way
            // of the old ticket's return.
            if (antiga != 0) vendasoperador::ReativarPassagem(&c, antiga);
            return true;
        });
    } catch (const std::exception& e) {
        // A lock conflict passes unchanged and unlogged, so that a transaction further out can
        // still recognise it. The other errors are logged and replaced by an exception that
        // carries only the text, so callers cannot tell them apart by type.
        if (platform::IsLockConflict(e)) throw;
        const std::string texto = "Erro ao excluir venda: " + platform::MessageOf(e);
        vendaslog::Debug(ctx_, texto);
        throw platform::Exception(texto);
    }
}

// Takes back the ticket named by its key together with its type 10 link, reactivates the ticket it
// was issued for, and returns that ticket's key in the four Voucher parameters. The sale row and
// the sale's other items are kept. Progress is written to the day's log as the steps run.
bool TServicoDesfazerSubstituicao::DesfazerBPeTemporario(const std::string& Empresa, const std::string& Modelo,
                                                         const std::string& Serie, const std::string& Bilhete,
                                                         std::string& EmpresaVoucher, std::string& ModeloVoucher,
                                                         std::string& SerieVoucher, std::string& BilheteVoucher) {
    // Emptied before anything can fail, so a refused call does not hand back whatever the caller
    // had in them.
    EmpresaVoucher.clear();
    ModeloVoucher.clear();
    SerieVoucher.clear();
    BilheteVoucher.clear();
    const std::string arquivo = ArquivoDoDia("DesfazerBPe");
    Log("", arquivo);
    Log("Desfazendo emissão de BP-e com problemas", arquivo);
    Log("", arquivo);
    try {
        vendastransacao::EmTransacaoLeituraConfirmada(gravacao_, "Desfazer BP-e temporário", [&](platform::Connection& c) {
            // Modelo and Serie are compared with the column trimmed, but the arguments are not
            // trimmed: "1" finds a stored "    1", while "    1" as argument does not. Bilhete is
            // padded by the query, so "1234" looks for "0000001234". Codigo has to be given
            // exactly as stored.
            const int32_t vinculada = PassagemInformada(
                c,
                "SELECT Id FROM Darod.Msgpa50   WHERE  Codigo = :Codigo     AND TRIM(Modelo) = :Modelo     AND "
                "TRIM(Serie) = :Serie     AND Bilhete = LPAD(:Bilhete, 10, '0') ORDER BY Id LIMIT 1",
                "Codigo", false, Empresa, Modelo, Serie, Bilhete);
            ExigirPassagemDoOperador(c, vinculada);
            platform::Query q(&c);
            // Only a link of type 10 qualifies. A ticket tied by another type is refused here,
            // before the first delete.
            q.SetSQL("SELECT Id, Passagem_Id_Principal FROM PassagemVinculo   WHERE Passagem_Id_Vinculada = "
                     ":Passagem_Id     AND Tipo = 10 ORDER BY Id LIMIT 1");
            q.ParamByName("Passagem_Id").SetAsInteger(vinculada);
            q.Open();
            if (q.IsEmpty()) throw platform::Exception("Não existe vinculo de emissão de Voucher/BP-e");
            const int32_t vinculo = q.FieldByName("Id").AsInteger();
            const int32_t principal = q.FieldByName("Passagem_Id_Principal").AsInteger();
            q.Close();
            Log(Empresa + "/" + Modelo + "/" + Serie + "/" + Bilhete, arquivo);
            Log("Passagem id vinculada: " + std::to_string(vinculada), arquivo);
            Log("Passagem id principal: " + std::to_string(principal), arquivo);
            Log("Passagem vinculo id..: " + std::to_string(vinculo), arquivo);
            // The default of -1 tells "no item row" apart from a sale id, so the test below is for
            // a negative value and not for 0.
            const int32_t venda = Primeiro(c, "SELECT Venda_Id FROM VendaItemBPe WHERE MSGPA50_Id = :Passagem_Id ORDER BY Id",
                                           "Passagem_Id", vinculada, "Venda_Id", -1);
            if (venda < 0)
                throw platform::Exception("Venda não encontrada para a passagem informada ident: " +
                                          std::to_string(vinculada));
            Log("Venda N° .:" + std::to_string(venda), arquivo);
            // From here on each write has its own text, so the error that reaches the caller names
            // the step that failed; the transaction takes back the steps before it.
            Executar("DELETE FROM PassagemVinculo WHERE Id = :PassagemVinculo_Id ", {{"PassagemVinculo_Id", vinculo}},
                     "Problemas ao excluir passagem vinculo: ");
            // Both ids are in the filter, so the items of other tickets in the same sale stay.
            Executar("DELETE FROM VendaItemBPe WHERE Venda_Id = :Venda_Id AND MSGPA50_Id = :PassagemVinculada_Id ",
                     {{"Venda_Id", venda}, {"PassagemVinculada_Id", vinculada}}, "Problemas ao excluir venda item bpe: ");
            // The temporary ticket goes away in this transaction: it does not keep the seat
            // from the ticket it was issued for.
            try {
                vendasoperador::ReativarPassagem(&c, principal, vinculada);
            } catch (const std::exception& e) {
                vendastransacao::RelancarComContexto(e, "Problemas ao atualizar passagem principal: ");
            }
            Executar("DELETE FROM DaROD.MSGPA50 WHERE Id = :PassagemVinculada_Id ", {{"PassagemVinculada_Id", vinculada}},
                     "Problemas ao excluir passagem vinculada: ");
            q.SetSQL("SELECT Codigo, Empresa, Modelo, Serie, Bilhete FROM DaROD.MSGPA50 WHERE Id = :PassagemPrincipal_Id ");
            q.ParamByName("PassagemPrincipal_Id").SetAsInteger(principal);
            q.Open();
            // Raised after the deletes on purpose of the transaction's rollback: without a
            // principal ticket to return, the linked one must not disappear either.
            if (q.IsEmpty())
                throw platform::Exception("Passagem principal não encontrada ident.: " + std::to_string(principal));
            // The value returned as company is the Codigo column, not Empresa, the same column
            // this method uses to look a ticket up.
            EmpresaVoucher = Texto(q.FieldByName("Codigo"));
            ModeloVoucher = Texto(q.FieldByName("Modelo"));
            SerieVoucher = Texto(q.FieldByName("Serie"));
            BilheteVoucher = Texto(q.FieldByName("Bilhete"));
            Log("Retornando dados da passagem anterior", arquivo);
            Log(EmpresaVoucher + "/" + ModeloVoucher + "/" + SerieVoucher + "/" + BilheteVoucher, arquivo);
            Log("", arquivo);
            Log(platform::DateToStr(platform::Now()), arquivo);
            Log("", arquivo);
        });
    } catch (const std::exception& e) {
        if (platform::IsLockConflict(e)) throw;
        // The body fills these before the commit, so an error at the commit itself would otherwise
        // return the key of a voucher whose reactivation was rolled back.
        EmpresaVoucher.clear();
        ModeloVoucher.clear();
        SerieVoucher.clear();
        BilheteVoucher.clear();
        throw platform::Exception(platform::MessageOf(e));
    }
    return true;
}

// Turns a ticket into a voucher in place: the row keeps its Id and gets a new key, while its type
// 10 link and its sale items are removed and the principal ticket of that link is made active
// again. Erro plays no part in the database work; it is only written to the day's file afterwards.
bool TServicoDesfazerSubstituicao::AtualizarPassagemVoucher(const std::string& Erro, int32_t Passagem_Id,
                                                            const std::string& Codigo, const std::string& Modelo,
                                                            const std::string& Serie, const std::string& Bilhete) {
    try {
        vendastransacao::EmTransacaoLeituraConfirmada(gravacao_, "Converter BP-e para voucher", [&](platform::Connection& c) {
            ExigirPassagemDoOperador(c, Passagem_Id);
            platform::Query u(&c);
            // The key is stored at fixed widths: Serie "1" becomes "    1" and Bilhete "1234"
            // becomes "0000001234", the form in which the look-ups of this unit search for it.
            // LPAD also shortens: a value longer than its width loses its last characters.
            u.SetSQL("UPDATE DaROD.MSGPA50 SET Codigo = :Codigo, Modelo = LPAD(:Modelo, 10, ' '), Serie = LPAD(:Serie, "
                     "5, ' '), Bilhete = LPAD(:Bilhete, 10, '0'),  SitBilh = 'C' WHERE Id = :Id ");
            u.ParamByName("Codigo").SetAsString(Codigo);
            u.ParamByName("Modelo").SetAsString(Modelo);
            u.ParamByName("Serie").SetAsString(Serie);
            u.ParamByName("Bilhete").SetAsString(Bilhete);
            u.ParamByName("Id").SetAsInteger(Passagem_Id);
            u.ExecSQL();
            // Read before the delete below removes the link. It is 0 when the ticket has no type
            // 10 link, and then no ticket is reactivated at the end.
            const int32_t principal = Primeiro(c,
                                               "SELECT Passagem_Id_Principal   FROM PassagemVinculo   WHERE Tipo IN (10)"
                                               "   AND Passagem_Id_Vinculada = :Passagem_Id_Vinculada ORDER BY Id",
                                               "Passagem_Id_Vinculada", Passagem_Id, "Passagem_Id_Principal");
            Executar("DELETE FROM PassagemVinculo   WHERE Tipo IN (10)   AND Passagem_Id_Vinculada = "
                     ":Passagem_Id_Vinculada   AND Passagem_Id_Principal = :Passagem_Id_Principal ",
                     {{"Passagem_Id_Vinculada", Passagem_Id}, {"Passagem_Id_Principal", principal}});
            // The filter is the ticket and not the sale, so other tickets sold with it keep their
            // items; the sale row is not touched.
            for (const char* sql : {"DELETE FROM VendaItem WHERE MSGPA50_Id = :pPassagem_Id ",
                                    "DELETE FROM VendaItemECF WHERE MSGPA50_Id = :pPassagem_Id ",
                                    "DELETE FROM VendaItemBPE WHERE MSGPA50_Id = :pPassagem_Id "})
                Executar(sql, {{"pPassagem_Id", Passagem_Id}});
            if (principal != 0) vendasoperador::ReativarPassagem(&c, principal);
        });
    } catch (const std::exception& e) {
        if (platform::IsLockConflict(e)) throw;
        const std::string texto = "Erro ao converter BP-e para voucher: " + platform::MessageOf(e);
        vendaslog::Debug(ctx_, texto);
        throw platform::Exception(texto);
    }
    // After the commit: the day's file of errors gets one line, appended under the writer's
    // lock so that two calls never lose each other's line. A failure here changes nothing
    // that was committed.
    try {
        // One reading of the clock serves both the date and the time of the line; with two, a call
        // at midnight could join one day's date to the next day's time. The result looks like
        // "05/03/2024 às 14:07:09 = error:812|code|model|series|number", where 812 is the ticket's
        // Id.
        const platform::TDateTime agora = platform::Now();
        const std::string linha = platform::FormatDateTime("dd/mm/yyyy", agora) + " às " +
                                  platform::FormatDateTime("hh:nn:ss", agora) + " = " + Erro + ":" +
                                  std::to_string(Passagem_Id) + "|" + Codigo + "|" + Modelo + "|" + Serie + "|" + Bilhete;
        const std::string caminho = ExeFolder() + ArquivoDoDia("EmissaoBPe");
        // The folder has to exist before the write and must have the same name as the one given to
        // ArquivoDoDia; change both together.
        logarquivo::CriarPastas(ExeFolder() + "EmissaoBPe");
        logarquivo::Gravar(caminho, logarquivo::UmaLinha(linha) + "\r\n");
    } catch (const std::exception& e) {
        // Only logged: the conversion is already committed, and raising here would tell the caller
        // that it had failed.
        vendaslog::Debug(ctx_, "Erro ao gravar o arquivo de emissão de BP-e: " + platform::MessageOf(e));
    }
    return true;
}

// Removes a ticket whose substitution is still in progress, with its link and items, and the sale
// too if it is left empty. The principal ticket is only logged, not changed. Preencher chooses how
// the key is read, and with it whether the first argument is compared with Codigo or with Empresa.
bool TServicoDesfazerSubstituicao::DesfazerVinculo(bool Preencher, const std::string& Empresa,
                                                              const std::string& Modelo, const std::string& Serie,
                                                              const std::string& Bilhete) {
    const std::string arquivo = "DesfazerVinculoProcessando.txt";
    Log("", arquivo);
    Log("Desfazendo vínculo de substituição/remarcação em processamento", arquivo);
    Log("", arquivo);
    try {
        // This undo reactivates no ticket, so it does not use the read-committed transaction that
        // the methods calling ReativarPassagem run in.
        vendastransacao::EmTransacao(gravacao_, "Desfazer vínculo em processamento", [&](platform::Connection& c) {
            // With Preencher the arguments are trimmed and then padded to the stored widths, so
            // "12" as company looks for Codigo "00012" and " 1 " as series for "    1". Without it
            // the arguments are used as given against trimmed columns, only Bilhete is padded, and
            // a series given with leading blanks finds nothing.
            const int32_t passagem =
                Preencher
                    ? PassagemInformada(c,
                                        "SELECT Id FROM Darod.Msgpa50   WHERE Codigo = LPAD(:Codigo, 5, '0')     AND "
                                        "Modelo = LPAD(:Modelo, 10, ' ')     AND Serie = LPAD(:Serie, 5, ' ')     AND "
                                        "Bilhete = LPAD(:Bilhete, 10, '0') ORDER BY Id LIMIT 1",
                                        "Codigo", true, Empresa, Modelo, Serie, Bilhete)
                    : PassagemInformada(c,
                                        "SELECT Id FROM Darod.Msgpa50   WHERE  Empresa = :Empresa     AND TRIM(Modelo) "
                                        "= :Modelo     AND TRIM(Serie) = :Serie     AND Bilhete = LPAD(:Bilhete, 10, "
                                        "'0') ORDER BY Id LIMIT 1",
                                        "Empresa", false, Empresa, Modelo, Serie, Bilhete);
            ExigirPassagemDoOperador(c, passagem);
            platform::Query q(&c);
            // The ticket must have a link of type 8 and none of any other type. With links of
            // types 8 and 3 the query returns no row and the undo is refused, just as when there
            // is no link at all.
            q.SetSQL("SELECT PassagemVinculo.Id,        Passagem_Id_Principal FROM PassagemVinculo WHERE "
                     "PassagemVinculo.Passagem_Id_Vinculada = :Passagem_Id   AND PassagemVinculo.Tipo = '8'   AND NOT "
                     "EXISTS (     SELECT Outro.Id     FROM PassagemVinculo AS Outro     WHERE "
                     "Outro.Passagem_Id_Vinculada = :Passagem_Id       AND Outro.Tipo <> '8'    ) ORDER BY "
                     "PassagemVinculo.Id LIMIT 1");
            q.ParamByName("Passagem_Id").SetAsInteger(passagem);
            q.Open();
            if (q.IsEmpty()) throw platform::Exception("Não existe vinculo substituição/remarcação em processamento!");
            const int32_t vinculo = q.FieldByName("Id").AsInteger();
            const int32_t principal = q.FieldByName("Passagem_Id_Principal").AsInteger();
            q.Close();
            Log(Empresa + "/" + Modelo + "/" + Serie + "/" + Bilhete, arquivo);
            Log("Passagem id vinculada: " + std::to_string(passagem), arquivo);
            Log("Passagem id principal: " + std::to_string(principal), arquivo);
            Log("Passagem vinculo id..: " + std::to_string(vinculo), arquivo);
            // The ticket's item may be in any of the three tables, so all are searched for its
            // sale; -1 means that none of them holds it.
            const int32_t venda = Primeiro(c,
                                           "SELECT Venda_Id FROM VendaItem WHERE MSGPA50_Id = :Passagem_Id  UNION "
                                           "SELECT Venda_Id FROM VendaItemECF WHERE MSGPA50_Id = :Passagem_Id  UNION "
                                           "SELECT Venda_Id FROM VendaItemBPe WHERE MSGPA50_Id = :Passagem_Id ",
                                           "Passagem_Id", passagem, "Venda_Id", -1);
            if (venda < 0)
                throw platform::Exception("Venda não encontrada para a passagem informada ident: " +
                                          std::to_string(passagem));
            Log("Venda N° .:" + std::to_string(venda), arquivo);
            Executar("DELETE FROM PassagemVinculo WHERE Id = :PassagemVinculo_Id ", {{"PassagemVinculo_Id", vinculo}},
                     "Problemas ao excluir passagem vinculo: ");
            const std::pair<const char*, const char*> itens[] = {
                {"VendaItem", "Problemas ao excluir venda item: "},
                {"VendaItemECF", "Problemas ao excluir venda item ecf: "},
                {"VendaItemBPe", "Problemas ao excluir venda item bpe: "}};
            // Table names cannot be bound as parameters, so they are joined into the text; they
            // come only from the fixed list above, never from the caller.
            for (const auto& [tabela, erro] : itens)
                Executar(std::string("DELETE FROM ") + tabela +
                             " WHERE Venda_Id = :Venda_Id AND MSGPA50_Id = :PassagemVinculada_Id ",
                         {{"Venda_Id", venda}, {"PassagemVinculada_Id", passagem}}, erro);
            Executar("DELETE FROM DaROD.MSGPA50 WHERE Id = :PassagemVinculada_Id ", {{"PassagemVinculada_Id", passagem}},
                     "Problemas ao excluir passagem vinculada: ");
            // Asked after this ticket's items were deleted, so a row found belongs to another
            // ticket. In a sale with tickets 70 and 71, undoing 70 still finds 71 and the sale
            // stays; undoing 71 as well finds nothing, gives -1, and the sale is deleted.
            const int32_t resta = Primeiro(c,
                                           "SELECT MSGPA50_Id FROM VendaItem WHERE Venda_Id = :Venda_Id  UNION SELECT "
                                           "MSGPA50_Id FROM VendaItemECF WHERE Venda_Id = :Venda_Id  UNION SELECT "
                                           "MSGPA50_Id FROM VendaItemBPe WHERE Venda_Id = :Venda_Id ",
                                           "Venda_Id", venda, "MSGPA50_Id", -1);
            if (resta < 0)
                Executar("DELETE FROM Venda WHERE Id = :Venda_Id ", {{"Venda_Id", venda}},
                         "Problemas ao excluir a venda: ");
            Log("Finalizando o processo", arquivo);
            Log("", arquivo);
            Log(platform::DateToStr(platform::Now()), arquivo);
            Log("", arquivo);
        });
    } catch (const std::exception& e) {
        // As in the other undo methods, a lock conflict keeps its type; other errors are raised
        // again with their message alone.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception(platform::MessageOf(e));
    }
    return true;
}

// A plain read with no lock or transaction. All four values must match exactly: the columns are
// not trimmed, so a difference in padding counts as a difference. A ticket that does not exist
// gives false, not an error.
bool TServicoDesfazerSubstituicao::VerificarPassagemVinculoEhSimilar(int32_t Passagem_Id_Principal,
                                                                     const std::string& Embarque_Codigo,
                                                                     const std::string& Desembarque_Codigo,
                                                                     const std::string& Sentido,
                                                                     const std::string& Categoria) {
    platform::Query q(&gravacao_);
    q.SetSQL("SELECT CodEmb, Desemb, Sentido, Categ FROM DaROD.MSGPA50 WHERE Id = :pPassagem_Id_Principal");
    q.ParamByName("pPassagem_Id_Principal").SetAsInteger(Passagem_Id_Principal);
    q.Open();
    if (q.IsEmpty()) return false;
    return Texto(q.FieldByName("CodEmb")) == Embarque_Codigo && Texto(q.FieldByName("Desemb")) == Desembarque_Codigo &&
           Texto(q.FieldByName("Sentido")) == Sentido && Texto(q.FieldByName("Categ")) == Categoria;
}

// The names in braces are the published parameter names, in the order of the member's parameters,
// so a change in a signature has to be repeated here.
void TServicoDesfazerSubstituicao::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    // These texts only state the rule; the checks themselves are the Exigir calls inside each
    // operation. Whoever changes a check must change its text as well.
    constexpr const char* kRegraNovaVenda =
        "the new sale (locked) must be of the principal's agency and the new ticket the "
        "principal's (issuing agency or a sale holding it); a row recording no agency is refused; "
        "the old ticket is given back only through its link to the new one, or when it is the "
        "principal's own";
    constexpr const char* kRegraPassagemNomeada =
        "the ticket named, locked, must be the principal's: its issuing agency or a sale holding "
        "it is the principal's agency; a ticket recording no agency is refused";
    auto t = table.Service<&TSMVendas::Desfazer>();
    t.Publish("DesfazerSubstituicaoDePassagem_V3", &TServicoDesfazerSubstituicao::DesfazerSubstituicaoDePassagem_V3,
              {"VendaSubstituicao", "eECF", "ADadosECF"})
        .Writes(rule::Owner, kRegraNovaVenda);
    t.Publish("DesfazerSubstituicaoDePassagem_V2", &TServicoDesfazerSubstituicao::DesfazerSubstituicaoDePassagem_V2,
              {"VendaSubstituicao", "eECF", "ADadosECF"})
        .Writes(rule::Owner, kRegraNovaVenda);
    t.Publish("DesfazerSubstituicaoDePassagem", &TServicoDesfazerSubstituicao::DesfazerSubstituicaoDePassagem,
              {"VendaSubstituicao", "eECF", "ADadosECF"})
        .Writes(rule::Owner, kRegraNovaVenda);
    // Differs from the older name by pMsg and by the rule that an issued BP-e keeps everything,
    // which corresponds to the Recusar branch of DesfazerProcessoEmissaoBPe.
    t.Publish("DesfazerProcessoSubstituicaoEmissaoBPe_v2", &TServicoDesfazerSubstituicao::DesfazerProcessoSubstituicaoEmissaoBPe_v2,
              {"iVenda_Id", "pMsg"})
        .Writes(rule::Owner,
                "the sale (locked) must be of the principal's agency and its ticket the principal's "
                "(issuing agency or a sale holding it); a row recording no agency is refused; an issued "
                "BP-e keeps it all");
    t.Publish("DesfazerProcessoSubstituicaoEmissaoBPe", &TServicoDesfazerSubstituicao::DesfazerProcessoSubstituicaoEmissaoBPe,
              {"iVenda_Id"})
        .Writes(rule::Owner,
                "the sale (locked) must be of the principal's agency and its ticket the principal's "
                "(issuing agency or a sale holding it); a row recording no agency is refused");
    t.Publish("DesfazerBPeTemporario", &TServicoDesfazerSubstituicao::DesfazerBPeTemporario,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", "pEmpresaVoucher", "pModeloVoucher", "pSerieVoucher",
               "pBilheteVoucher"})
        .Writes(rule::Owner, kRegraPassagemNomeada);
    t.Publish("AtualizarPassagemVoucher", &TServicoDesfazerSubstituicao::AtualizarPassagemVoucher,
              {"sError", "pPassagem_Id", "sCodigo", "sModelo", "sSerie", "sBilhete"})
        .Writes(rule::Owner, kRegraPassagemNomeada);
    // The first parameter is Codigo here and Empresa in the older name, matching the two ways
    // DesfazerVinculo can look up the key.
    t.Publish("DesfazerVinculoProcessando_v2", &TServicoDesfazerSubstituicao::DesfazerVinculoProcessando_v2,
              {"Codigo", "Modelo", "Serie", "Bilhete"})
        .Writes(rule::Owner, kRegraPassagemNomeada);
    t.Publish("DesfazerVinculoProcessando", &TServicoDesfazerSubstituicao::DesfazerVinculoProcessando,
              {"Empresa", "Modelo", "Serie", "Bilhete"})
        .Writes(rule::Owner, kRegraPassagemNomeada);
    t.Publish("VerificarPassagemVinculoEhSimilar", &TServicoDesfazerSubstituicao::VerificarPassagemVinculoEhSimilar,
              {"pPassagem_Id_Principal", "Embarque_Codigo", "Desembarque_Codigo", "Sentido", "Categoria"}).Reads();
}

// Builds a new service object on each call, over the session's context and write connection. The
// service refers to them and does not own them, so it must not be kept longer than the session.
TServicoDesfazerSubstituicao TSMVendas::Desfazer() {
    return TServicoDesfazerSubstituicao(ContextoDe(*this), *ContextoDe(*this).ConexaoMysqlGravacao(), EscritorLog());
}

bool TServicoDesfazerSubstituicao::DesfazerSubstituicaoDePassagem_V3(const TVendaSubstituicaoV3& VendaSubstituicao,
                                                                     bool, TKaDadosECF&) {
    // A copy is needed because DesfazerSubstituicao writes the link id into its argument and this
    // one is const. Only what TVendaSubstituicao holds goes on to the undo; the two fiscal-printer
    // parameters are unnamed and not read.
    TVendaSubstituicao s = VendaSubstituicao;
    return DesfazerSubstituicao(s);
}

bool TServicoDesfazerSubstituicao::DesfazerSubstituicaoDePassagem_V2(const TVendaSubstituicaoV2& VendaSubstituicao,
                                                                     bool, TKaDadosECF&) {
    // The same reduction to TVendaSubstituicao, so the published versions all run the same undo
    // and differ only in the type they accept.
    TVendaSubstituicao s = VendaSubstituicao;
    return DesfazerSubstituicao(s);
}

bool TServicoDesfazerSubstituicao::DesfazerSubstituicaoDePassagem(const TVendaSubstituicao& VendaSubstituicao, bool,
                                                                  TKaDadosECF&) {
    // Copied although the type is already the right one: the link id found by the undo stays in
    // the copy and does not reach the caller.
    TVendaSubstituicao s = VendaSubstituicao;
    return DesfazerSubstituicao(s);
}
