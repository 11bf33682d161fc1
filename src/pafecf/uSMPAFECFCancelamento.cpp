// uSMPAFECF (cancellations): a coupon cancelled on the printer cancels its ticket and the
// ticket it is linked to, with the cancelling counters and history lines (see uSMPAFECF.h).
#include "host/uContextoChamada.h"
#include "host/uDadosReferencia.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "pafecf/uPAFECFComum.h"
#include "pafecf/uSMPAFECF.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/db/DbError.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/rpc/Module.h"
#include "sales/changes/uServicoCancelamento.h"

using namespace pafecf;

// Cancels tickets by three routes: by coupon with a motive, by ticket id, and by coupon with the
// counters given as text. Each route checks that the caller may act, then locks and changes the
// rows inside one transaction. The shared helpers find the printer, lock a ticket, change its
// situation and find the main ticket it is linked to. All three pass through CancelarPassagem,
// which moves a ticket from 'N' to 'C' and reports whether it did; the main ticket gets a history
// line only on that answer.
void TSMPAFECF::PublishCancelamento(platform::rpc::MethodTable<TSMPAFECF>& t) {
    using platform::rpc::Out;
    namespace rule = platform::rpc::rule;
    t.Publish("InserirCancelamento", &TSMPAFECF::InserirCancelamento, {"ADados", "Sessao", "sMotivo"})
        .Writes(rule::Owner | rule::State,
                "the session is the principal's and the coupon's printer belongs to the principal's agency; only a "
                "valid ticket ('N') is cancelled, and its main ticket only while it is valid");
    t.Publish("CancelarBilheteECF", &TSMPAFECF::CancelarBilheteECF,
              {"pPassagem_Id", Out("pEmpresa"), Out("pModelo"), Out("pSerie"), Out("pBilhete")})
        .Writes(rule::Owner | rule::State,
                "the ticket is the principal's (its issuing agency or its sale's agencies) and, when it has a "
                "coupon, the coupon's printer belongs to the principal's agency; only a valid ticket ('N') is "
                "cancelled, and its main ticket only while it is valid");
    t.Publish("CancelarBilheteECFCOO", &TSMPAFECF::CancelarBilheteECFCOO,
              {"sCOO", "sCOOCancelado", "sCCFCancelado", "sNumeroSerie", "pPDV", "pSessao"})
        .Writes(rule::Owner | rule::State,
                "the session is the principal's and the printer belongs to the principal's agency; only a valid "
                "ticket ('N') is cancelled, and its main ticket only while it is valid");
}

namespace {

const char* const kCRLF = "\r\n";

// In this format mm is the month and nn the minutes, so the two must not be swapped.
std::string DataHoraServidor(TContextoChamada& ctx) {
    return platform::FormatDateTime("dd/mm/yyyy hh:nn:ss", ctx.GetDataHoraServidor());
}

// The lines every history entry of a cancellation by a session starts with.
std::string Cabecalho(TContextoChamada& ctx, const std::string& operacao, const TSessao& s) {
    // Labels are padded to 13 characters before the colon so that the lines align, and the text
    // ends with a line break so that callers can append their own lines directly.
    return "Operação.....: " + operacao + kCRLF + "Data e hora..: " + DataHoraServidor(ctx) + " ( Servidor ) " + kCRLF +
           "Seccionamento: " + s.Seccionamento_Codigo + " - " + s.Seccionamento_Nome + kCRLF +
           "Usuário......: " + s.Funcionario_CodigoSAT + " - " + s.Funcionario_NomeUsual + kCRLF;
}

// Only a valid ticket becomes cancelled: a refunded or cancelled one keeps its state.
// True when the ticket changed.
bool CancelarPassagem(platform::Connection& c, int32_t id) {
    // The situation is tested inside the UPDATE, so a second cancellation of the same ticket
    // changes nothing and returns false. Callers rely on that result to avoid writing a history
    // line for a main ticket that was already cancelled or refunded.
    platform::escritas::Verificado(platform::rpc::rule::State);  // only a valid ticket is cancelled
    platform::Query q(&c);
    q.SetSQL("UPDATE DAROD.MSGPA50 SET SitBilh = 'C' WHERE Id = :Id AND SitBilh = 'N'");
    q.ParamByName("Id").SetAsInteger(id);
    return q.ExecSQL() == 1;
}

// The ticket's situation under its row lock ("" when there is no such ticket).
std::string SituacaoTravada(platform::Connection& c, int32_t id) {
    platform::escritas::Verificado(platform::rpc::rule::State);
    platform::Query q(&c);
    // FOR UPDATE holds the row until the transaction ends, so the situation read here is still
    // true when the ticket is updated later in the same transaction.
    q.SetSQL("SELECT SitBilh FROM DAROD.MSGPA50 WHERE Id = :Id FOR UPDATE");
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();
    return q.Eof() ? std::string() : q.Fields(0).AsString();
}

// The printer of serial and point of sale (its id; 0 when none).
int32_t ImpressoraDoCaixa(platform::Connection& c, const std::string& serial, int32_t pdv) {
    platform::Query q(&c);
    // When several printers share serial and point of sale, the lowest id wins, so repeated calls
    // choose the same one.
    q.SetSQL("SELECT ECF.Seccionamento_Id, ECFItem.Id, ECFItem.Serial, ECFItem.PDV FROM ECFItem JOIN ECF ON ECF.Id = "
             "ECFItem.ECF_Id  WHERE ECFItem.Serial = :NumeroSerie    AND ECFItem.PDV = :PDV ORDER BY ECFItem.Id");
    q.ParamByName("NumeroSerie").SetAsString(serial);
    q.ParamByName("PDV").SetAsInteger(pdv);
    q.Open();
    return q.Eof() ? 0 : q.FieldByName("Id").AsInteger();
}

// The main ticket a ticket is linked to (kinds given, any when empty); 0 when none.
int32_t PassagemPrincipal(platform::Connection& c, int32_t vinculada, const char* tipos) {
    platform::Query q(&c);
    // The filter is pasted into the SQL as it stands, so tipos must be a constant of the program
    // and never a caller's text; the calls here pass an empty string or a fixed condition. With
    // several links the oldest is taken, and a link whose main ticket no longer exists is dropped
    // by the join.
    q.SetSQL(std::string("SELECT PassagemVinculo.Passagem_Id_Principal FROM PassagemVinculo JOIN DAROD.MSGPA50 AS "
                         "Principal ON Principal.Id = PassagemVinculo.Passagem_Id_Principal "
                         "WHERE PassagemVinculo.Passagem_Id_Vinculada = :Passagem_Id_Vinculada ") +
             tipos + " ORDER BY PassagemVinculo.Id LIMIT 1");
    q.ParamByName("Passagem_Id_Vinculada").SetAsInteger(vinculada);
    q.Open();
    return q.Eof() ? 0 : q.Fields(0).AsInteger();
}

}  // namespace

// Works from the coupon to its ticket and then to the main ticket, all in one transaction: find
// and lock the coupon, check the printer's agency, lock the ticket and require 'N', store the
// counters, cancel, write the history and the cancellation record. It returns true or throws; an
// invalid ticket is an error here, whereas the two other routes answer false.
bool TSMPAFECF::InserirCancelamento(const TKaDadosECF& ADados, const TSessao& Sessao, const std::string& sMotivo) {
    // Placed before the try, so a refused session reaches the caller without the prefix added in
    // the catch below.
    VerificarPrincipalSessao(Sessao);
    platform::Connection* c = Gravacao();
    try {
        // The counters are converted once, before the transaction starts, so a text that cannot be
        // converted fails before any row is locked.
        const int32_t coo = Contador(ADados.COO);
        const int32_t cooCancelado = Contador(ADados.COOCancelado);
        const int32_t ccfCancelado = Contador(ADados.CCFCancelado);
        return platform::RetryTransaction(*c, "InserirCancelamento", [&](platform::Connection& conn) {
            const int32_t ecf = ImpressoraDoCaixa(conn, ADados.NumeroFabricacaoECF, ADados.PDV);
            platform::Query cupom(&conn);
            // Locks the coupon so that two cancellations of it take turns. The coupon is locked
            // before the ticket, as in CancelarBilheteECFCOO; with opposite orders the two could
            // block each other. If the COO occurs more than once on the printer, the lowest id is
            // used.
            cupom.SetSQL("SELECT Id, MSGPA50_Id AS Passagem_Id, Venda_Id FROM VendaItemECF  WHERE ECFItem_Id = "
                         ":ECFItem_Id    AND COO = :COO ORDER BY Id FOR UPDATE");
            cupom.ParamByName("ECFItem_Id").SetAsInteger(ecf);
            cupom.ParamByName("COO").SetAsInteger(coo);
            cupom.Open();
            // Without the coupon there is nothing to cancel: a cancellation of ticket 0
            // would only leave a record of nothing.
            if (ecf == 0 || cupom.Eof()) throw platform::Exception("Cupom fiscal não encontrado.");
            // Runs after the coupon is known to exist and before anything is written, so a printer
            // of another agency leaves no trace.
            VerificarImpressoraDoPrincipal(&conn, ecf);
            const int32_t item = cupom.FieldByName("Id").AsInteger();
            const int32_t passagem = cupom.FieldByName("Passagem_Id").AsInteger();
            const std::string situacao = SituacaoTravada(conn, passagem);
            // The two texts separate a missing ticket (empty situation) from one in another state:
            // a ticket in 'C' gives "A passagem do cupom não está válida (situação C)."
            if (situacao != "N")
                throw platform::Exception(situacao.empty() ? "Passagem do cupom não encontrada."
                                                           : "A passagem do cupom não está válida (situação " +
                                                                 situacao + ").");

            platform::Query u(&conn);
            // Written after the ticket has proved valid, so a refused cancellation leaves the
            // coupon's counters as they were.
            u.SetSQL("UPDATE VendaItemECF SET COOCancelado = :COO, CCFCancelado = :CCF,   ValorCancelado = "
                     ":ValorCancelado WHERE Id = :Id ");
            u.ParamByName("COO").SetAsInteger(cooCancelado);
            u.ParamByName("CCF").SetAsInteger(ccfCancelado);
            u.ParamByName("ValorCancelado").SetAsFloat(ADados.ValorCancelado);
            u.ParamByName("Id").SetAsInteger(item);
            u.ExecSQL();

            // The history quotes the counters as the caller sent them, while the coupon stores the
            // converted numbers. The same text serves the ticket and its main ticket.
            const std::string h1 = Cabecalho(ContextoDe(*this), "CANCELAMENTO CUPOM FISCAL", Sessao) +
                                   "COO cancelado: " + ADados.COOCancelado + kCRLF +
                                   "CCF cancelado: " + ADados.CCFCancelado;
            // The result needs no test: the ticket was read as 'N' under its lock in this
            // transaction, so nobody else can have changed it since.
            CancelarPassagem(conn, passagem);
            dadosreferencia::GravarHistoricoPassagem(passagem, h1, &conn);
            // The empty filter accepts any kind of link. A main ticket that is no longer 'N' is
            // left alone and does not stop the cancellation.
            const int32_t principal = PassagemPrincipal(conn, passagem, "");
            if (principal > 0 && CancelarPassagem(conn, principal))
                dadosreferencia::GravarHistoricoPassagem(principal, h1, &conn);
            // The motive is recorded against the coupon's own ticket; the main ticket gets the
            // history line but no cancellation record.
            TServicoCancelamento(conn).GravarPassagemCancelamento(passagem, Sessao.Usuario_Id,
                                                                  Sessao.Seccionamento_Id, sMotivo);
            return true;
        });
    } catch (const std::exception& e) {
        // A lock conflict goes on unchanged so that callers can still recognise it as one; wrapped
        // in a new exception it would look like an ordinary error. Other failures get the prefix.
        if (platform::IsLockConflict(e)) throw;
        throw platform::Exception("Erro ao cancelar cupom fiscal: " + platform::MessageOf(e));
    }
}

// Cancels by ticket id, with or without a coupon, and returns the ticket's identification. A
// ticket that is missing or not 'N' gives false with the four outputs empty.
bool TSMPAFECF::CancelarBilheteECF(int32_t pPassagem_Id, std::string& pEmpresa, std::string& pModelo,
                                   std::string& pSerie, std::string& pBilhete) {
    // Cleared before the checks, so a call that throws does not leave the caller's earlier values
    // in the outputs.
    pEmpresa.clear();
    pModelo.clear();
    pSerie.clear();
    pBilhete.clear();
    platform::Connection* c = Gravacao();
    VerificarPassagemDoPrincipal(*c, pPassagem_Id);
    // The transaction fills a value of its own and the outputs are set after it ends, so an
    // attempt that fails or runs again leaves nothing half filled.
    struct Resultado {
        bool ok = false;
        std::string empresa, modelo, serie, bilhete;
    };
    const Resultado r = platform::RetryTransaction(*c, "CancelarBilheteECF", [&](platform::Connection& conn) {
        Resultado res;
        platform::Query q(&conn);
        // Reading and locking in one statement, with 'N' in the condition, settles validity for
        // the rest of the transaction. Codigo stands in when Empresa is null.
        q.SetSQL("SELECT IFNULL(Empresa,Codigo) AS Empresa, Modelo, Serie, Bilhete FROM DAROD.MSGPA50 "
                 "WHERE Id = :Id AND SitBilh = 'N' FOR UPDATE");
        platform::escritas::Verificado(platform::rpc::rule::State);  // only a valid ticket is cancelled
        q.ParamByName("Id").SetAsInteger(pPassagem_Id);
        q.Open();
        if (q.Eof()) return res;
        res.empresa = q.FieldByName("Empresa").AsString();
        res.modelo = q.FieldByName("Modelo").AsString();
        res.serie = q.FieldByName("Serie").AsString();
        res.bilhete = q.FieldByName("Bilhete").AsString();
        q.Close();
        // A ticket printed on a coupon is cancelled only at its printer's agency; one the
        // printer never took (no coupon) is judged by the ticket's owner alone.
        {
            platform::Query cupom(&conn);
            // The newest coupon decides when the ticket has several. IFNULL turns a coupon without
            // a printer into 0, which keeps it distinct from having no coupon row at all.
            cupom.SetSQL("SELECT IFNULL(ECFItem_Id, 0) FROM VendaItemECF WHERE MSGPA50_Id = :Id ORDER BY Id DESC "
                         "LIMIT 1");
            cupom.ParamByName("Id").SetAsInteger(pPassagem_Id);
            cupom.Open();
            if (!cupom.Eof() && SessaoVinculadaAoPrincipal()) {
                const int32_t ecf = cupom.Fields(0).AsInteger();
                // A coupon that names no printer cannot show which agency it belongs to, so a
                // session linked to the principal is refused with the same message as for another
                // agency's printer.
                if (ecf == 0) throw platform::Exception(kMsgImpressoraOutroSeccionamento);
                VerificarImpressoraDoPrincipal(&conn, ecf);
            }
        }
        CancelarPassagem(conn, pPassagem_Id);
        const int32_t principal = PassagemPrincipal(conn, pPassagem_Id, "");
        if (principal > 0 && CancelarPassagem(conn, principal)) {
            // This history line goes to the main ticket and carries the id of the linked ticket
            // that caused it; no line is written here for the ticket itself.
            dadosreferencia::GravarHistoricoPassagem(
                principal,
                std::string("Operação.....: Cancelamento de passagem vinculada ECF") + kCRLF +
                    "Data e hora..: " + DataHoraServidor(ContextoDe(*this)) + " ( Servidor ) " + kCRLF +
                    "Passagem Id  : " + std::to_string(pPassagem_Id) + kCRLF,
                &conn);
        }
        res.ok = true;
        return res;
    });
    pEmpresa = r.empresa;
    pModelo = r.modelo;
    pSerie = r.serie;
    pBilhete = r.bilhete;
    return r.ok;
}

// Cancels by printer and COO. An unknown printer throws, whereas an unknown coupon or a ticket
// that is not 'N' returns false, so a false result does not tell which of the two it was.
bool TSMPAFECF::CancelarBilheteECFCOO(const std::string& sCOO, const std::string& sCOOCancelado,
                                      const std::string& sCCFCancelado, const std::string& sNumeroSerie, int32_t pPDV,
                                      TSessao& pSessao) {
    VerificarPrincipalSessao(pSessao);
    platform::Connection* c = Gravacao();
    return platform::RetryTransaction(*c, "CancelarBilheteECFCOO", [&](platform::Connection& conn) {
        const int32_t ecf = ImpressoraDoCaixa(conn, sNumeroSerie, pPDV);
        if (ecf == 0) throw platform::Exception("Dados ECF e passagem não encontrada!");
        VerificarImpressoraDoPrincipal(&conn, ecf);
        platform::Query cupom(&conn);
        // Takes the newest coupon with this COO, while InserirCancelamento takes the oldest. The
        // lock keeps the row steady until its counters are written.
        cupom.SetSQL("SELECT Id, MSGPA50_Id AS Passagem_Id FROM VendaItemECF  WHERE ECFItem_Id = :ECFItem_Id    "
                     "AND COO = :COO  ORDER BY Id DESC LIMIT 1 FOR UPDATE");
        cupom.ParamByName("ECFItem_Id").SetAsInteger(ecf);
        cupom.ParamByName("COO").SetAsInteger(Contador(sCOO));
        cupom.Open();
        if (cupom.Eof()) return false;
        const int32_t passagem = cupom.FieldByName("Passagem_Id").AsInteger();

        platform::Query u(&conn);
        // The counters are stored before the ticket's situation is looked at, and as the caller's
        // text rather than as converted numbers.
        u.SetSQL(" UPDATE VendaItemECF SET COOCancelado = :COOCancelado,   CCFCancelado = :CCFCancelado WHERE Id = :Id");
        u.ParamByName("COOCancelado").SetAsString(sCOOCancelado);
        u.ParamByName("CCFCancelado").SetAsString(sCCFCancelado);
        u.ParamByName("Id").SetAsInteger(cupom.FieldByName("Id").AsInteger());
        u.ExecSQL();

        platform::Query s(&conn);
        s.SetSQL("SELECT Id FROM DAROD.MSGPA50 WHERE Id = :Id AND SitBilh = 'N' FOR UPDATE");
        platform::escritas::Verificado(platform::rpc::rule::State);  // only a valid ticket is cancelled
        s.ParamByName("Id").SetAsInteger(passagem);
        s.Open();
        if (s.Eof()) return false;  // the counters stay with the coupon

        const std::string contadores = "COO Cancelado: " + sCOOCancelado + kCRLF + "CCF Cancelado: " + sCCFCancelado +
                                       kCRLF;
        CancelarPassagem(conn, passagem);
        dadosreferencia::GravarHistoricoPassagem(
            passagem, Cabecalho(ContextoDe(*this), "Cancelamento de passagem ECF", pSessao) + contadores, &conn);
        // Here just links of kinds 10 and 3 lead to a main ticket; a link of another kind is
        // ignored and its main ticket keeps its state.
        const int32_t principal = PassagemPrincipal(conn, passagem, "AND PassagemVinculo.Tipo IN (10,3)");
        if (principal > 0 && CancelarPassagem(conn, principal)) {
            dadosreferencia::GravarHistoricoPassagem(
                principal,
                Cabecalho(ContextoDe(*this), "Cancelamento de passagem vinculada ECF", pSessao) + contadores +
                    "Passagem Id  : " + std::to_string(passagem) + kCRLF,
                &conn);
        }
        return true;
    });
}
