// uServicoEmbarque: boarding (TServicoEmbarque, boarding/uServicoEmbarque.h, which says
// what each method does, its connection and its transactions) and its publication on the
// sales module.
// Every write of a list's marks or of a boarded sale runs in the service's one
// transaction; the history blocks carry the database server's time.
#include <map>
#include <string>
#include <vector>

#include "base/uTipo_Sessao.h"
#include "base/uUtil.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "platform/core/Convert.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/MemTable.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "sales/changes/uServicoCancelamento.h"
#include "sales/cards/uServicoCartoes.h"
#include "sales/boarding/uServicoEmbarque.h"
#include "sales/recording/uServicoApoioGravacao.h"
#include "sales/uRegrasEscrita.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasTransacao.h"
#include "schedules/KaGuardaPoltrona.h"
#include "host/uDadosReferencia.h"

namespace {

using platform::Currency;
using platform::TDateTime;

const char* const kCRLF = "\r\n";
const char* const kObsVendaEmbarcada = "Lançamento automático - Ajuste de venda embarcada";
// Written both in the ticket's history and in its cancellation record, so the two tell the same
// reason.
const char* const kCancelamentoVendaEmbarcada = "Cancelamento de passagem (Venda embarcada)";

// Reads NULL as an empty text, so callers can compare and join without a null test; they cannot
// tell the two apart afterwards.
std::string Texto(const platform::Field& f) { return f.IsNull() ? std::string() : f.AsString(); }

// In this mask nn is the minute, as mm is the month.
std::string DataHora(TDateTime dt) { return platform::FormatDateTime("dd/mm/yyyy hh:nn:ss", dt); }

// The history blocks of this file. The label widths differ by operation and are part of
// the text the back office reads.
std::string BlocoCurto(platform::Connection* c, int ds, const TSessao& s, const std::string& operacao,
                       const std::string& extra = {}) {
    // extra is appended after the user's line as it comes, so a caller must pass it with its own
    // line end, as the seat texts do. The time is asked through c for each block, so two blocks of
    // one call may show different seconds.
    return "Operação.....: " + operacao + kCRLF + "Servidor DS..: " + std::to_string(ds) +
           kCRLF + "Data e hora..: " + DataHora(DataHoraAtual(*c)) + " ( Servidor ) " + kCRLF +
           "Seccionamento: " + s.Seccionamento_Codigo + " - " + s.Seccionamento_Nome + kCRLF +
           "Usuário......: " + s.Funcionario_CodigoSAT + " - " + s.Funcionario_NomeUsual + kCRLF + extra;
}

std::string BlocoCancelamentoVendaEmbarcada(platform::Connection* c, int ds, const TSessao& s) {
    return std::string("Operação........: ") + kCancelamentoVendaEmbarcada + kCRLF +
           "Servidor DS..: " + std::to_string(ds) + kCRLF +
           "Data e hora.....: " + DataHora(DataHoraAtual(*c)) + " ( Servidor ) " + kCRLF +
           "Seccionamento...: " + s.Seccionamento_Codigo + " - " + s.Seccionamento_Nome + kCRLF +
           "Usuário.........: " + s.Funcionario_CodigoSAT + " - " + s.Funcionario_NomeUsual + kCRLF;
}

// anterior and nova are descriptions in the form "code - name", not bare codes. anterior may be
// empty, when the ticket's old agency code matches no agency.
std::string BlocoAlteracaoAgencia(platform::Connection* c, int ds, const TSessao& s, const std::string& anterior,
                                  const std::string& nova) {
    return std::string("Operação........: Alteração de agência emitente (Venda embarcada)") + kCRLF +
           "Servidor DS.....: " + std::to_string(ds) + kCRLF +
           "Agência anterior: " + anterior + kCRLF + "Agência nova....: " + nova + kCRLF +
           "Data e hora.....: " + DataHora(DataHoraAtual(*c)) + " ( Servidor ) " + kCRLF +
           "Seccionamento...: " + s.Seccionamento_Codigo + " - " + s.Seccionamento_Nome + kCRLF +
           "Usuário.........: " + s.Funcionario_CodigoSAT + " - " + s.Funcionario_NomeUsual + kCRLF;
}

// Writes through the caller's connection, so that inside a transaction the history and the change
// it tells of stand or fall together.
void Historico(platform::Connection* c, int32_t passagem, const std::string& texto) {
    dadosreferencia::GravarHistoricoPassagem(passagem, texto, c);
}

// Works for a statement whose only parameter is :Id and whose first column is an id. The
// statement's own ORDER BY sets the order of the result; no row gives an empty vector.
std::vector<int32_t> Ids(platform::Connection* c, const std::string& sql, int32_t id) {
    platform::Query q(c);
    q.SetSQL(sql);
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();
    std::vector<int32_t> r;
    for (; !q.Eof(); q.Next()) r.push_back(q.Fields(0).AsInteger());
    return r;
}

// Uses 0 for "no row", so it suits only ids that are never 0. Ids reads the whole result before
// the first one is taken, which is why the statements passed here mostly carry LIMIT 1.
int32_t PrimeiroId(platform::Connection* c, const std::string& sql, int32_t id) {
    const std::vector<int32_t> r = Ids(c, sql, id);
    return r.empty() ? 0 : r.front();
}

// Links followed by the boarding marks.
std::vector<int32_t> Criancas(platform::Connection* c, int32_t principal) {
    // In these links the accompanying adult's ticket is the principal side and the child's ticket
    // the linked side.
    return Ids(c, "SELECT Passagem_Id_Vinculada FROM PassagemVinculo WHERE Passagem_Id_Principal = :Id AND Tipo = 2 "
               "ORDER BY Id",
               principal);
}
// In a link of Tipo 10 the voucher is the principal and the ticket issued for it the linked side.
// If voucher 50 was exchanged for ticket 80, the row holds principal 50 and linked 80: this
// function answers {50} for 80, and EmitidaDoVoucher answers 80 for 50.
std::vector<int32_t> VouchersDaEmissao(platform::Connection* c, int32_t emitida) {
    return Ids(c, "SELECT Passagem_Id_Principal FROM PassagemVinculo WHERE Passagem_Id_Vinculada = :Id AND Tipo = 10 "
               "ORDER BY Id",
               emitida);
}
// Takes the newest link, whereas EmitidaDoVoucher takes the oldest. With one link per ticket the
// two are exact opposites; with several they need not lead back to the same ticket.
int32_t VoucherMaisRecente(platform::Connection* c, int32_t emitida) {
    return PrimeiroId(c, "SELECT Passagem_Id_Principal FROM PassagemVinculo WHERE Passagem_Id_Vinculada = :Id "
                      "AND Tipo = 10 ORDER BY Id DESC LIMIT 1",
                      emitida);
}
int32_t EmitidaDoVoucher(platform::Connection* c, int32_t voucher) {
    return PrimeiroId(c, "SELECT Passagem_Id_Vinculada FROM PassagemVinculo WHERE Passagem_Id_Principal = :Id "
                      "AND Tipo = 10 ORDER BY Id LIMIT 1",
                      voucher);
}

// Looks only at the first three characters, after trimming and without regard to case, so "  BPe"
// and "BPE-1" both match. The trim matters because the model is stored padded with spaces on the
// left, as the LPAD in VerificarEmbarquePassagem shows.
bool ComecaComBPE(const std::string& modelo) {
    return platform::UpperCase(platform::CharSubstr(platform::Trim(modelo), 0, 3)) == "BPE";
}

// An agency counts as usable only with an active row that also has a token; a NULL token is
// treated as an empty one. Callers ask this before each MovimentoKacard and simply leave the
// movement out when the answer is false.
bool CartaoKacardUtilizavel(platform::Connection* c, int32_t agencia) {
    platform::Query q(c);
    q.SetSQL("SELECT Id FROM SeccionamentoCartaoKacard WHERE Seccionamento_Id = :Agencia AND Ativo = 1 "
             "AND IFNULL(Token, '') <> '' LIMIT 1");
    q.ParamByName("Agencia").SetAsInteger(agencia);
    q.Open();
    return !q.IsEmpty();
}

// The boarding marks of one call: the list, the agent's session and what stays fixed for
// the whole call (the list's agency and its local time).
class TMarcacaoEmbarque {
public:
    // The session is kept as a reference, so it must outlive this object. The object is made
    // inside the transaction block of ConfirmarEmbarquePassagens, so a round that runs again reads
    // the list's agency and its time anew.
    TMarcacaoEmbarque(platform::Connection* c, int ds, const TSessao& s, int32_t embarque,
                      const TServicoEmbarque::TDataHoraAgencia& dataHoraAgencia)
        : c_(c), ds_(ds), s_(s), embarque_(embarque) {
        agencia_ = PrimeiroId(c, "SELECT Agencia_Id FROM Embarque WHERE Id = :Id", embarque);
        // This one instant stamps each item's boarding time and the list's closing time, so they
        // agree within a round however long it takes.
        agora_ = dataHoraAgencia(agencia_);
    }

    // Boards one ticket and the children linked to it. The order matters: the seat guard comes
    // before the double-seat check, and the check before the seat is written, so the seat is still
    // free to be judged. Whatever throws here ends the caller's round, which takes back the item
    // and the cashback written before it.
    void Embarcar(int32_t passagem, const std::string& poltrona, int32_t usuario, const std::string& modelo) {
        const int32_t voucher = VoucherMaisRecente(c_, passagem);
        // A ticket gets an item only if neither it nor its newest voucher has one. If voucher 50
        // was boarded and then exchanged for ticket 80, the item of 50 already stands for the
        // passenger and 80 gets none. The test on voucher == 0 comes first, so a ticket without a
        // voucher needs only its own look-up.
        if (PrimeiroId(c_, "SELECT Id FROM EmbarqueItem WHERE MSGPA50_Id = :Id LIMIT 1", passagem) == 0 &&
            (voucher == 0 ||
             PrimeiroId(c_, "SELECT Id FROM EmbarqueItem WHERE MSGPA50_Id = :Id LIMIT 1", voucher) == 0))
            ItemEmbarque(passagem, usuario);
        Cashback(passagem, true, modelo);
        GuardarAssento(passagem, poltrona);
        VerificarPoltronaDupla(passagem, poltrona);
        Assentar(passagem, poltrona);
        // Children are put on the adult's seat number. They pass the double-seat check but not
        // GuardarAssento, which has already run for that seat with the adult's ticket.
        for (int32_t crianca : Criancas(c_, passagem)) {
            ItemEmbarque(crianca, usuario);
            VerificarPoltronaDupla(crianca, poltrona);
            Assentar(crianca, poltrona);
        }
    }

    // Undoes what Embarcar does and follows the links further: the ticket, its cashback, for a
    // BP-e the vouchers behind it with their children, then the ticket's own children, and last
    // the insurance. A ticket may be reached by two of these ways without harm, as a second
    // Desassentar finds no item to delete and no seat to clear.
    void NaoEmbarcar(int32_t passagem, const std::string& poltrona, const std::string& modelo) {
        Desassentar(passagem, poltrona);
        Cashback(passagem, false, modelo);
        if (ComecaComBPE(modelo)) {
            // Goes through each linked voucher, not just the newest one that Embarcar looks at, so
            // an item left on an older voucher is removed too.
            for (int32_t voucher : VouchersDaEmissao(c_, passagem)) {
                Desassentar(voucher, poltrona);
                for (int32_t crianca : Criancas(c_, voucher)) {
                    Desassentar(crianca, poltrona);
                    DesassentarEmissao(crianca, poltrona);
                }
            }
        }
        for (int32_t crianca : Criancas(c_, passagem)) {
            Desassentar(crianca, poltrona);
            DesassentarEmissao(crianca, poltrona);
        }
        // Insurance is touched only on this side: Embarcar has no step that takes a cancellation
        // back, so marking the passenger as boarded later does not renew it.
        CancelarSeguro(passagem);
    }

    // Must come after the marks, in the same transaction. The test on DataHoraFechamento keeps the
    // first closing: when a closed list is confirmed again, its marks are applied but the closing
    // time and user stay as they were.
    void FecharLista() {
        platform::Query q(c_);
        q.SetSQL("UPDATE Embarque SET DataHoraFechamento = :DataHora, UsuarioFechamento_Id = :Usuario "
                 "WHERE Id = :Embarque_Id AND DataHoraFechamento IS NULL");
        q.ParamByName("DataHora").SetAsDateTime(agora_);
        q.ParamByName("Usuario").SetAsInteger(s_.Usuario_Id);
        q.ParamByName("Embarque_Id").SetAsInteger(embarque_);
        q.ExecSQL();
    }

private:
    // usuario is the user of the mark, which ConfirmarEmbarquePassagens has compared with the
    // principal, and not the session's user read from s_.
    void ItemEmbarque(int32_t passagem, int32_t usuario) {
        platform::Query q(c_);
        q.SetSQL("INSERT INTO EmbarqueItem (Embarque_Id, Usuario_Id, MSGPA50_Id, DataHoraEmbarque) "
                 "VALUES (:Embarque_Id, :Usuario_Id, :MSGPA50_Id, :DataHora)");
        q.ParamByName("Embarque_Id").SetAsInteger(embarque_);
        q.ParamByName("Usuario_Id").SetAsInteger(usuario);
        q.ParamByName("MSGPA50_Id").SetAsInteger(passagem);
        q.ParamByName("DataHora").SetAsDateTime(agora_);
        q.ExecSQL();
    }

    // The database function answers NULL when the seat is acceptable and otherwise the text to
    // show, which becomes the exception's message as it is. Throwing ends the whole round, not
    // just this ticket.
    void VerificarPoltronaDupla(int32_t passagem, const std::string& poltrona) {
        platform::Query t(c_);
        t.SetSQL("SELECT TipoBilh FROM DaROD.MSGPA50 WHERE Id = :Id");
        t.ParamByName("Id").SetAsInteger(passagem);
        t.Open();
        // A ticket that does not exist and one of TipoBilh "08" are not checked. A NULL type is
        // read as an empty text and does go on to the check.
        if (t.IsEmpty() || Texto(t.Fields(0)) == "08") return;
        platform::Query q(c_);
        q.SetSQL("SELECT Func_VerificaDublePoltrona(:pPassagem_Id, :pPoltrona) as Retorno");
        q.ParamByName("pPassagem_Id").SetAsInteger(passagem);
        q.ParamByName("pPoltrona").SetAsString(poltrona);
        q.Open();
        if (!q.Fields(0).IsNull()) throw platform::Exception(q.Fields(0).AsString());
    }

    // The seat boarding gives a ticket is taken under the seat guard of the ticket's
    // departure, before the double-seat check: two lists seating two tickets on one seat
    // run one after the other, and the second sees the first one's seat. The seat must be
    // on the departure's map. A ticket without a departure or a seat number takes none.
    void GuardarAssento(int32_t passagem, const std::string& poltrona) {
        // Text that is no whole number becomes 0, so "", "12A" and "0" leave without a guard,
        // while " 07 " is taken as seat 7.
        const int32_t numero = platform::StrToIntDef(platform::Trim(poltrona), 0);
        if (numero <= 0) return;
        platform::Query q(c_);
        // One query brings the four values that identify the departure and, as the fifth column,
        // whether the seat is on its map. The WHERE clause drops a ticket without a date or time,
        // which then leaves without a guard.
        q.SetSQL("SELECT CodLin, Sentido, Saida, HorInic, "
                 "VRK.Func_PoltronaNoMapa(CodLin, Sentido, Saida, HorInic, :Poltrona) FROM DaROD.MSGPA50 "
                 "WHERE Id = :Id AND Saida IS NOT NULL AND HorInic IS NOT NULL");
        q.ParamByName("Poltrona").SetAsInteger(numero);
        q.ParamByName("Id").SetAsInteger(passagem);
        q.Open();
        if (q.IsEmpty()) return;
        // From here the seat of this departure is held, so the double-seat check that Embarcar
        // runs next sees what another list wrote before it.
        GuardarPoltrona(c_, Texto(q.Fields(0)), Texto(q.Fields(1)), q.Fields(2).AsDateTime(),
                        q.Fields(3).AsDateTime(), numero);
        if (q.Fields(4).AsInteger() == 0)
            throw platform::Exception("Poltrona " + std::to_string(numero) +
                                      " não existe no mapa de poltronas desta partida.");
    }

    // A seat already set stays; the history tells the agent's mark either way.
    void Assentar(int32_t passagem, const std::string& poltrona) {
        platform::Query q(c_);
        q.SetSQL("UPDATE DaROD.MSGPA50 SET Poltrona = :Poltrona WHERE Id = :Id AND Poltrona IS NULL");
        q.ParamByName("Poltrona").SetAsString(poltrona);
        q.ParamByName("Id").SetAsInteger(passagem);
        q.ExecSQL();
        Historico(c_, passagem,
                  BlocoCurto(c_, ds_, s_, "Ajuste para embarque realizado", "Poltrona.....: " + poltrona + kCRLF));
    }

    // The delete names no list, so the ticket's items go from whichever list holds them. poltrona
    // is only the seat the mark names, for the history text; the seat cleared is the one stored on
    // the ticket.
    void Desassentar(int32_t passagem, const std::string& poltrona) {
        platform::Query d(c_);
        d.SetSQL("DELETE FROM EmbarqueItem WHERE MSGPA50_Id = :Id");
        d.ParamByName("Id").SetAsInteger(passagem);
        d.ExecSQL();
        platform::Query q(c_);
        q.SetSQL("UPDATE DaROD.MSGPA50 SET Poltrona = NULL WHERE Id = :Id AND Poltrona IS NOT NULL");
        q.ParamByName("Id").SetAsInteger(passagem);
        // History is written only when a seat was really cleared. This is what lets NaoEmbarcar
        // reach one ticket twice without telling it twice.
        if (q.ExecSQL() > 0)
            Historico(c_, passagem,
                      BlocoCurto(c_, ds_, s_, "Ajuste para embarque não realizado", "Poltrona.....: " + poltrona + kCRLF));
    }

    // The ticket issued for a child's voucher, or the voucher of a child's issued ticket.
    void DesassentarEmissao(int32_t crianca, const std::string& poltrona) {
        int32_t outra = EmitidaDoVoucher(c_, crianca);
        if (outra == 0) outra = VoucherMaisRecente(c_, crianca);
        // Follows a single link and stops: the ticket found is not searched for links of its own.
        if (outra != 0) Desassentar(outra, poltrona);
    }

    // The result tells whether the ticket has a cashback row at all, not whether its flag changed.
    // Cashback relies on this to decide if it must go on to the voucher.
    bool CashbackDaPassagem(int32_t passagem, bool ativo) {
        // The row is looked for first because the update could not answer the question: MySQL can
        // count 0 rows when Ativo already has the value being set.
        if (PrimeiroId(c_, "SELECT Id FROM CarteiraDigitalItemCashback WHERE Passagem_Id = :Id LIMIT 1", passagem) == 0)
            return false;
        try {
            platform::Query q(c_);
            q.SetSQL("UPDATE CarteiraDigitalItemCashback SET Ativo = :Ativo WHERE Passagem_Id = :Id");
            q.ParamByName("Ativo").SetAsInteger(ativo ? 1 : 0);
            q.ParamByName("Id").SetAsInteger(passagem);
            q.ExecSQL();
        } catch (const std::exception& e) {
            // A lost lock goes up as it is: the boarding round runs again.
            vendastransacao::RelancarComContexto(e, "Erro ao liberar cashback cliente: ");
        }
        return true;
    }

    // A BP-e issued for a voucher earns its cashback on the voucher.
    void Cashback(int32_t passagem, bool ativo, const std::string& modelo) {
        // The ticket's own cashback comes first and ends the search. Only a BP-e without one is
        // traced to its newest voucher; if that has none either, nothing happens.
        if (CashbackDaPassagem(passagem, ativo)) return;
        if (!ComecaComBPE(modelo)) return;
        const int32_t voucher = VoucherMaisRecente(c_, passagem);
        if (voucher != 0) CashbackDaPassagem(voucher, ativo);
    }

    // Goes from the ticket to its insurance voucher by the link of Tipo 11, and from there to the
    // first insurance not yet cancelled. It then records the cancellation, sets the voucher to "C"
    // and writes its history. A missing link or insurance ends the method before the first write.
    void CancelarSeguro(int32_t passagem) {
        const int32_t voucher = PrimeiroId(
            c_,
            "SELECT Passagem_Id_Vinculada FROM PassagemVinculo WHERE Passagem_Id_Principal = :Id AND Tipo = 11 "
            "ORDER BY Id LIMIT 1",
            passagem);
        if (voucher <= 0) return;
        // Insurances that already have a cancellation are left out, so unmarking a passenger whose
        // one insurance is cancelled returns below and does not write the voucher's history again.
        const int32_t seguro = PrimeiroId(
            c_,
            "SELECT SeguroViagemPassagem.Id FROM SeguroViagemPassagem WHERE SeguroViagemPassagem.Passagem_Id = :Id "
            "AND NOT EXISTS(SELECT * FROM SeguroViagemPassagemCancelamento c "
            "  WHERE c.SeguroViagemPassagem_Id = SeguroViagemPassagem.Id) ORDER BY SeguroViagemPassagem.Id LIMIT 1",
            voucher);
        if (seguro <= 0) return;
        try {
            platform::Query q(c_);
            // The insert repeats the NOT EXISTS test in its own statement, so a cancellation that
            // became visible after the look-up above adds no second row. DUAL only gives the
            // SELECT a table to hang its WHERE clause on.
            q.SetSQL("INSERT INTO SeguroViagemPassagemCancelamento (SeguroViagemPassagem_Id) "
                     "SELECT :Id FROM DUAL WHERE NOT EXISTS(SELECT * FROM SeguroViagemPassagemCancelamento "
                     "  WHERE SeguroViagemPassagem_Id = :Id)");
            q.ParamByName("Id").SetAsInteger(seguro);
            q.ExecSQL();
        } catch (const std::exception& e) {
            // A lost lock goes up as it is: the boarding round runs again.
            vendastransacao::RelancarComContexto(e, "Erro ao inserir cancelamento do seguro viagem: ");
        }
        platform::Query u(c_);
        u.SetSQL("UPDATE DaRod.MSGPA50 SET SitBilh = \"C\" WHERE Id = :Id");
        u.ParamByName("Id").SetAsInteger(voucher);
        u.ExecSQL();
        Historico(c_, voucher, BlocoCurto(c_, ds_, s_, "Cancelamento de passagem ( Desmarcação ) "));
    }

    platform::Connection* c_;
    const int ds_;  // the server's DS number the history blocks name
    const TSessao& s_;
    int32_t embarque_;
    // Stays 0 when the list has no agency; it serves only to ask for the local time.
    int32_t agencia_ = 0;
    TDateTime agora_;
};

// One ticket of a boarded sale as the two sale methods read it.
struct TPassagemEmbarcada {
    // 0 when the ticket has no VendaItemBPe row, since that table is left-joined.
    int32_t Venda_Id = 0;
    int32_t AgenciaEmitente_Id = 0;
    int32_t Passagem_Id = 0;
    std::string Passagem_Modelo;
    // The cash of the whole sale, repeated on each of its tickets: a sale with 200 in cash and
    // three vouchers shows 200 three times. It must not be added up over tickets.
    Currency Venda_ValorPagoDinheiro;
    std::string PassagemEmitida_Modelo;
    // 0 when no ticket was issued for this one by a link of Tipo 3 or 10; the model is then empty.
    int32_t PassagemEmitida_Id = 0;
};

// Lists the boarded tickets of a sale, starting from Embarcado.Passagem. The issuing agency is an
// inner join, so a ticket whose agency code matches no Seccionamento is not returned.
// somenteAtivas leaves out cancelled tickets: the cancellation asks for that, the change of agency
// does not.
std::vector<TPassagemEmbarcada> PassagensEmbarcadas(platform::Connection* c, int32_t venda, bool somenteAtivas) {
    platform::Query q(c);
    // The two sub-selects for the issued ticket use the same conditions and order, so its model
    // and its id describe the same ticket; change them together. The model is cut to three
    // characters, which is why callers compare it with "EMB". The only text added at run time is
    // the fixed status condition; the sale's id is bound.
    q.SetSQL(std::string(
                 "SELECT VendaItemBPe.Venda_Id, AgenciaEmitente.Id AS AgenciaEmitente_Id, Passagem.Id AS Passagem_Id, "
                 "Passagem.Codigo AS Passagem_Codigo, TRIM(Passagem.Modelo) AS Passagem_Modelo, "
                 "IFNULL(Passagem.Tarifa, 0) + IFNULL((SELECT C.IntermediacaoValor FROM DaROD.MSGPA50Complemento C "
                 "  WHERE C.MSGPA50_Id = Passagem.Id ORDER BY C.Id LIMIT 1), 0) + IFNULL(Passagem.Seguro, 0) "
                 "  + IFNULL(Passagem.Balsa, 0) + IFNULL(Passagem.Pedagio, 0) + IFNULL(Passagem.TaxaEmb, 0) "
                 "  - IFNULL((SELECT SUM(D.ValorDesconto) FROM DaRod.DescontoItem D WHERE D.Empresa = Passagem.Codigo "
                 "    AND D.Modelo = TRIM(Passagem.Modelo) AND D.Serie = TRIM(Passagem.Serie) "
                 "    AND D.Bilhete = Passagem.Bilhete), 0) AS ValorPago, "
                 "(SELECT IFNULL(SUM(P.Valor), 0) FROM VendaPagamento P WHERE P.Venda_Id = VendaItemBPe.Venda_Id "
                 "  AND P.Tipo = 'Dinheiro') AS Venda_ValorPagoDinheiro, "
                 "(SELECT LEFT(TRIM(E.Modelo), 3) FROM PassagemVinculo V JOIN DaROD.MSGPA50 E "
                 "  ON E.Id = V.Passagem_Id_Vinculada WHERE V.Passagem_Id_Principal = Passagem.Id "
                 "  AND V.Tipo IN (3, 10) ORDER BY V.Id LIMIT 1) AS PassagemEmitida_Modelo, "
                 "(SELECT V.Passagem_Id_Vinculada FROM PassagemVinculo V JOIN DaROD.MSGPA50 E "
                 "  ON E.Id = V.Passagem_Id_Vinculada WHERE V.Passagem_Id_Principal = Passagem.Id "
                 "  AND V.Tipo IN (3, 10) ORDER BY V.Id LIMIT 1) AS PassagemEmitida_Id "
                 "FROM Embarcado.Passagem Embarcada "
                 "JOIN DaROD.MSGPA50 Passagem ON Passagem.Id = Embarcada.MSGPA50_Id "
                 "LEFT JOIN VendaItemBPe ON VendaItemBPe.MSGPA50_Id = Passagem.Id "
                 "JOIN Seccionamento AgenciaEmitente ON AgenciaEmitente.Codigo = Passagem.CodAgExt "
                 "WHERE Embarcada.Venda_Id = :Venda_Id ") +
             (somenteAtivas ? "AND Passagem.SitBilh <> 'C' " : "") + "ORDER BY Passagem.Id");
    q.ParamByName("Venda_Id").SetAsInteger(venda);
    q.Open();
    std::vector<TPassagemEmbarcada> r;
    for (; !q.Eof(); q.Next()) {
        TPassagemEmbarcada p;
        // Read as 0 rather than left to the conversion of a NULL, as the sale may be missing for a
        // ticket without a VendaItemBPe row.
        p.Venda_Id = q.FieldByName("Venda_Id").IsNull() ? 0 : q.FieldByName("Venda_Id").AsInteger();
        p.AgenciaEmitente_Id = q.FieldByName("AgenciaEmitente_Id").AsInteger();
        p.Passagem_Id = q.FieldByName("Passagem_Id").AsInteger();
        p.Passagem_Modelo = Texto(q.FieldByName("Passagem_Modelo"));
        p.Venda_ValorPagoDinheiro = q.FieldByName("Venda_ValorPagoDinheiro").IsNull()
                                        ? Currency()
                                        : q.FieldByName("Venda_ValorPagoDinheiro").AsCurrency();
        p.PassagemEmitida_Modelo = Texto(q.FieldByName("PassagemEmitida_Modelo"));
        p.PassagemEmitida_Id =
            q.FieldByName("PassagemEmitida_Id").IsNull() ? 0 : q.FieldByName("PassagemEmitida_Id").AsInteger();
        r.push_back(std::move(p));
    }
    return r;
}

// The cash of a sale counts once, however many voucher tickets it has.
struct TDinheiroVenda {
    int32_t Agencia_Id = 0;
    Currency Valor;
};

}  // namespace

void TServicoEmbarque::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    // The methods appear in the sales module's table but run on the object that
    // TSMVendas::Embarque() returns, so that function decides which connections they use.
    auto t = table.Service<&TSMVendas::Embarque>();
    t.Publish("ConfirmarEmbarquePassagens", &TServicoEmbarque::ConfirmarEmbarquePassagens,
              {"Passagem", "Embarque_Id", "pSessao"})
        .Writes(rule::Owner | rule::State,
                "the session and every mark's user are the principal's, and a list in progress "
                "is held by the user of its newest situation; tickets of any agency board on "
                "the list (boarding)");
    t.Publish("ConfirmarEmbarqueAgencia", &TServicoEmbarque::ConfirmarEmbarqueAgencia, {"Passagem", "pSessao"})
        .Writes(rule::Owner,
                "the session is the principal's; the tickets flagged may be any agency's, as "
                "boarding checks passengers of tickets sold anywhere");
    t.Publish("VerificarEmbarquePassagem", &TServicoEmbarque::VerificarEmbarquePassagem,
              {"Empresa_Codigo", "Modelo", "Serie", "Bilhete"}).Reads();
    t.Publish("CarregarEmbarquePorPassagem", &TServicoEmbarque::CarregarEmbarquePorPassagem, {"iPassagem_Id"}).Reads();
    t.Publish("CarregarDadosBagagem", &TServicoEmbarque::CarregarDadosBagagem,
              {"sEmpresa_Codigo", "sModelo", "sSerie", "sNumero"}).Reads();
    t.Publish("CarregarListaBagagensPorPassagem", &TServicoEmbarque::CarregarListaBagagensPorPassagem, {"iPassagem_Id"})
        .Reads();
    t.Publish("InformarEmbarqueAlternativo", &TServicoEmbarque::InformarEmbarqueAlternativo,
              {"iPassagem_Id", "sEmbarque_Codigo"})
        .Writes(rule::Owner, regrasvendas::kPassagemDaAgencia);
    t.Publish("CancelarVendaEmbarcada", &TServicoEmbarque::CancelarVendaEmbarcada, {"pVenda_Id", "pSessao"})
        .Writes(rule::Owner | rule::State,
                "the session is the principal's and every voucher cancelled is the principal's "
                "agency's; only tickets not yet cancelled are read");
    t.Publish("AlterarAgenciaEmitenteVendaEmbarcada", &TServicoEmbarque::AlterarAgenciaEmitenteVendaEmbarcada,
              {"pVenda_Id", "pAgencia_Codigo", "pSessao"})
        .Writes(rule::Owner | rule::Permission,
                "on a TCP session the principal must hold the user administration permission the support "
                "module's corrections need: moving a sale and its tickets to another agency's books is a "
                "back-office correction; the session is the principal's and every ticket moved is the "
                "principal's agency's");
    t.Publish("AlterarAgenciaEmitentePassagem", &TServicoEmbarque::AlterarAgenciaEmitentePassagem,
              {"pPassagem_Id", "pAgencia_Codigo", "pSessao"})
        .Writes(rule::Owner | rule::Permission,
                "on a TCP session the principal must hold the user administration permission the support "
                "module's corrections need (a back-office correction); the session is the principal's and "
                "the ticket is the principal's agency's");
}

// Hands over both connections and a callback for an agency's local time, which TMarcacaoEmbarque
// calls once per round. The callback keeps this module's pointer, so the service must not outlive
// the module.
TServicoEmbarque TSMVendas::Embarque() {
    return TServicoEmbarque(ContextoDe(*this), *ContextoDe(*this).ConexaoMysqlGravacao(), *ContextoDe(*this).ConexaoMysqlLeitura(),
                            [this](int32_t Agencia) { return ApoioGravacao().DataHoraSeccionamento(Agencia); });
}

// First come the checks, outside the transaction: the session, each mark's user, the list itself
// and who holds it. Only then are the marks applied in one transaction that may run again. The
// marks are read from the packet once, before the first round.
void TServicoEmbarque::ConfirmarEmbarquePassagens(const Variant& Passagem, int32_t Embarque_Id,
                                                  const TSessao& pSessao) {
    VerificarPrincipalSessao(pSessao);
    platform::MemTable cds;
    platform::DataPacket::FromVariant(Passagem)->LoadIntoMemTable(cds);
    // The whole packet is checked before anything is written, so one mark with another user's id
    // refuses the list and not just that line.
    for (cds.First(); !cds.Eof(); cds.Next()) VerificarPrincipalUsuario(cds.FieldByName("Usuario_Id").AsInteger());

    {
        // Marks on a list that does not exist would be items of no boarding.
        if (PrimeiroId(Gravacao(), "SELECT Id FROM Embarque WHERE Id = :Id", Embarque_Id) == 0)
            throw platform::Exception("Lista de embarque " + std::to_string(Embarque_Id) + " não encontrada.");
        platform::Query q(Gravacao());
        // Gives the newest situation of a list still in progress. Once the list has a row
        // 'Processado não embarque' or 'Concluído', NOT EXISTS removes the result; a list without
        // situations gives none either, and both pass the test below.
        q.SetSQL("SELECT Usuario_Id FROM EmbarqueSituacao WHERE Embarque_Id = :Id "
                 "AND NOT EXISTS(SELECT * FROM EmbarqueSituacao f WHERE f.Embarque_Id = :Id "
                 "  AND f.Situacao IN ('Processado não embarque', 'Concluído')) ORDER BY Id DESC LIMIT 1");
        q.ParamByName("Id").SetAsInteger(Embarque_Id);
        q.Open();
        // If the newest situation belongs to user 7 and the session is user 9, another agent has
        // taken the list over and the call is refused. A situation without a user is refused as
        // well, since no one can be shown to hold the list.
        if (!q.IsEmpty() && (q.Fields(0).IsNull() || q.Fields(0).AsInteger() != pSessao.Usuario_Id))
            throw platform::Exception(
                "Tempo expirado para ajuste de embarque! Registro indisponível.\r\n\r\nInicie novamente o processo.");
        // Names the State rule that Publish declares for this method, once the list's holder has
        // been checked and before the first write.
        platform::escritas::Verificado(platform::rpc::rule::State);
    }

    try {
        // A round lost to another session's lock runs the whole list again, each round
        // reading what others committed.
        vendastransacao::EmTransacaoLeituraConfirmada(*Gravacao(), "Confirmação de embarque", [&](platform::Connection&) {
            TMarcacaoEmbarque marcacao(Gravacao(), ctx_.ServidorDS(), pSessao, Embarque_Id, dataHoraAgencia_);
            // First() is needed here even after the loop above: each round must start from the
            // first mark, and a round that failed leaves the cursor somewhere in the middle.
            for (cds.First(); !cds.Eof(); cds.Next()) {
                const std::string poltrona = Texto(cds.FieldByName("Poltrona"));
                // A mark without a seat is passed over in both directions: the ticket is neither
                // boarded nor taken off, whatever ConfirmarEmbarque says.
                if (poltrona.empty()) continue;
                const int32_t passagem = cds.FieldByName("Passagem_Id").AsInteger();
                const std::string modelo = Texto(cds.FieldByName("Modelo"));
                if (cds.FieldByName("ConfirmarEmbarque").AsBoolean())
                    marcacao.Embarcar(passagem, poltrona, cds.FieldByName("Usuario_Id").AsInteger(), modelo);
                else
                    marcacao.NaoEmbarcar(passagem, poltrona, modelo);
            }
            // Closing is part of the same transaction, so a list is never left closed with only
            // some of its marks applied.
            marcacao.FecharLista();
        });
    } catch (const std::exception& e) {
        vendastransacao::RelancarComContexto(e, "Erro ao realizar a confirmação de embarque!\r");
    }
}

// Marks tickets as boarded through the EmbarqueRealizado flag of their complement row and writes
// the history. It needs no boarding list and leaves items, seats and cashback alone.
// VerificarEmbarquePassagem is the method that reads this flag.
void TServicoEmbarque::ConfirmarEmbarqueAgencia(const Variant& Passagem, const TSessao& pSessao) {
    VerificarPrincipalSessao(pSessao);
    platform::MemTable cds;
    platform::DataPacket::FromVariant(Passagem)->LoadIntoMemTable(cds);
    try {
        // One transaction spans the packet, so a failure on the third ticket also takes back the
        // flags and histories of the first two.
        platform::Transaction t(*Gravacao());
        for (cds.First(); !cds.Eof(); cds.Next()) {
            // Rows with another value are skipped and not set to 0: this method can set the flag
            // but cannot clear it.
            if (cds.FieldByName("EmbarqueRealizado").AsInteger() != 1) continue;
            const int32_t passagem = cds.FieldByName("Passagem_Id").AsInteger();
            // A ticket with several complement rows has only the one with the lowest Id updated.
            // That is enough for VerificarEmbarquePassagem, which accepts the flag on any of them.
            // Without a row, one is inserted below.
            const int32_t complemento = PrimeiroId(
                Gravacao(), "SELECT Id FROM DaROD.MSGPA50Complemento WHERE MSGPA50_ID = :Id ORDER BY Id LIMIT 1",
                passagem);
            platform::Query q(Gravacao());
            if (complemento != 0) {
                q.SetSQL("UPDATE DaROD.MSGPA50Complemento SET EmbarqueRealizado = :EmbarqueRealizado "
                         "WHERE Id = :Id AND MSGPA50_ID = :Passagem_Id");
                q.ParamByName("Id").SetAsInteger(complemento);
            } else {
                q.SetSQL("INSERT INTO DaROD.MSGPA50Complemento (MSGPA50_ID, EmbarqueRealizado) "
                         "VALUE (:Passagem_Id, :EmbarqueRealizado)");
            }
            // Both statements contain these two parameters, so they are bound once after the
            // branch; :Id exists only in the update and is bound there.
            q.ParamByName("EmbarqueRealizado").SetAsInteger(1);
            q.ParamByName("Passagem_Id").SetAsInteger(passagem);
            q.ExecSQL();
            Historico(Gravacao(), passagem, BlocoCurto(Gravacao(), ctx_.ServidorDS(), pSessao, "Embarque realizado"));
        }
        t.Commit();
    } catch (const std::exception& e) {
        throw platform::Exception(std::string("Erro ao realizar a confirmação de embarque!\r") + platform::MessageOf(e));
    }
}

bool TServicoEmbarque::VerificarEmbarquePassagem(const std::string& Empresa_Codigo, const std::string& Modelo,
                                                 const std::string& Serie, const std::string& Bilhete) {
    platform::Query q(Gravacao());
    // The text typed by the user is brought to the stored width: model "BPE" gets seven spaces in
    // front and ticket "1234" becomes "0000001234". The company code is compared as it comes.
    // MySQL's LPAD also cuts a longer value, keeping its first characters, so a 12-digit number is
    // searched by its first 10 digits.
    q.SetSQL("SELECT MSGPA50Complemento.Id FROM DaROD.MSGPA50Complemento "
             "JOIN DaROD.MSGPA50 ON MSGPA50.Id = MSGPA50Complemento.MSGPA50_ID "
             "WHERE MSGPA50.Codigo = :Codigo AND MSGPA50.Modelo = LPAD(:Modelo, 10, ' ') "
             "AND MSGPA50.Serie = LPAD(:Serie, 5, ' ') AND MSGPA50.Bilhete = LPAD(:Bilhete, 10, '0') "
             "AND MSGPA50Complemento.EmbarqueRealizado = 1 LIMIT 1");
    q.ParamByName("Codigo").SetAsString(Empresa_Codigo);
    q.ParamByName("Modelo").SetAsString(Modelo);
    q.ParamByName("Serie").SetAsString(Serie);
    q.ParamByName("Bilhete").SetAsString(Bilhete);
    q.Open();
    return !q.IsEmpty();
}

// Looks for the ticket's boarding and, when there is none, for that of the ticket it is linked to,
// whatever the link's type. This finds a passenger who was boarded on the voucher and is asked for
// by the issued ticket. Only one link is followed.
TServicoEmbarque::Variant TServicoEmbarque::CarregarEmbarquePorPassagem(int32_t iPassagem_Id) {
    auto consulta = [&](int32_t passagem) {
        // The query lives on the heap so that the lambda can return it open and the second search
        // can replace the first.
        auto q = std::make_unique<platform::Query>(Gravacao());
        q->SetSQL("SELECT EmbarqueItem.DataHoraEmbarque, CONCAT(Seccionamento.Codigo, ' - ', Seccionamento.Nome) "
                  "AS Agencia, CONCAT(Abertura.IdUser, ' - ', Abertura.Nome) AS UsuarioAbertura, "
                  "Embarque.DataHoraAbertura, CONCAT(Fechamento.IdUser, ' - ', Fechamento.Nome) AS UsuarioFechamento, "
                  "Embarque.DataHoraFechamento FROM Embarque "
                  "LEFT JOIN EmbarqueItem ON EmbarqueItem.Embarque_Id = Embarque.Id "
                  "LEFT JOIN Seccionamento ON Seccionamento.Id = Embarque.Agencia_Id "
                  "LEFT JOIN Usuarios Abertura ON Abertura.IdUser = Embarque.UsuarioAbertura_Id "
                  "LEFT JOIN Usuarios Fechamento ON Fechamento.IdUser = Embarque.UsuarioFechamento_Id "
                  "WHERE EmbarqueItem.MSGPA50_Id = :Id ORDER BY EmbarqueItem.Id");
        q->ParamByName("Id").SetAsInteger(passagem);
        q->Open();
        return q;
    };
    auto q = consulta(iPassagem_Id);
    if (q->IsEmpty()) {
        const int32_t principal = PrimeiroId(
            Gravacao(),
            "SELECT Passagem_Id_Principal FROM PassagemVinculo WHERE Passagem_Id_Vinculada = :Id ORDER BY Id LIMIT 1",
            iPassagem_Id);
        // Without a link the first, empty query is kept, so the caller still gets a result with
        // the usual columns and no rows.
        if (principal != 0) q = consulta(principal);
    }
    return ctx_.ResultOleVariantQuery(*q);
}

// Finds the boarding through the baggage tag. The four parts of the tag are compared as they come,
// without the padding VerificarEmbarquePassagem applies. The company, model, series and number
// returned are those of the passenger's ticket, not of the tag.
TServicoEmbarque::Variant TServicoEmbarque::CarregarDadosBagagem(const std::string& sEmpresa_Codigo,
                                                                 const std::string& sModelo, const std::string& sSerie,
                                                                 const std::string& sNumero) {
    platform::Query q(Gravacao());
    q.SetSQL("SELECT CONCAT(Seccionamento.Codigo, ' - ', Seccionamento.Nome) AS Agencia, "
             "CONCAT(Abertura.IdUser, ' - ', Abertura.Nome) AS UsuarioAbertura, "
             "CONCAT(Fechamento.IdUser, ' - ', Fechamento.Nome) AS UsuarioFechamento, "
             "Embarque.DataHoraAbertura, Embarque.DataHoraFechamento, "
             "Passagem.Empresa, Passagem.Modelo, Passagem.Serie, Passagem.Bilhete "
             "FROM EmbarqueItemBagagem "
             "JOIN EmbarqueItem ON EmbarqueItem.Id = EmbarqueItemBagagem.EmbarqueItem_Id "
             "JOIN Embarque ON Embarque.Id = EmbarqueItem.Embarque_Id "
             "LEFT JOIN Seccionamento ON Seccionamento.Id = Embarque.Agencia_Id "
             "LEFT JOIN Usuarios Abertura ON Abertura.IdUser = Embarque.UsuarioAbertura_Id "
             "LEFT JOIN Usuarios Fechamento ON Fechamento.IdUser = Embarque.UsuarioFechamento_Id "
             "JOIN DaROD.MSGPA50 Passagem ON Passagem.Id = EmbarqueItem.MSGPA50_Id "
             "WHERE EmbarqueItemBagagem.Empresa = :Empresa AND EmbarqueItemBagagem.Modelo = :Modelo "
             "AND EmbarqueItemBagagem.Serie = :Serie AND EmbarqueItemBagagem.Numero = :Numero");
    q.ParamByName("Empresa").SetAsString(sEmpresa_Codigo);
    q.ParamByName("Modelo").SetAsString(sModelo);
    q.ParamByName("Serie").SetAsString(sSerie);
    q.ParamByName("Numero").SetAsString(sNumero);
    q.Open();
    return ctx_.ResultOleVariantQuery(q);
}

TServicoEmbarque::Variant TServicoEmbarque::CarregarListaBagagensPorPassagem(int32_t iPassagem_Id) {
    int32_t passagem = iPassagem_Id;
    // An excess-baggage ticket has no boarding item of its own, so its bags are looked up under
    // the passenger's ticket. If excess ticket 90 belongs to ticket 80, the bags of 80 are listed.
    // Without such a link the given id is kept and the list comes out empty.
    if (PrimeiroId(Gravacao(), "SELECT Id FROM EmbarqueItem WHERE MSGPA50_Id = :Id LIMIT 1", passagem) == 0) {
        const int32_t bilhete = PrimeiroId(
            Gravacao(),
            "SELECT Passagem_Id_Bilhete FROM ExcessoBagagem WHERE Passagem_Id_Excesso = :Id ORDER BY Id LIMIT 1",
            iPassagem_Id);
        if (bilhete != 0) passagem = bilhete;
    }
    platform::Query q(Gravacao());
    // Bags are left-joined, so a boarded ticket without baggage gives one row whose baggage
    // columns are NULL. The number of rows is therefore not the number of bags.
    q.SetSQL("SELECT Bagagem.Empresa, Bagagem.Modelo, Bagagem.Serie, Bagagem.Numero, Bagagem.EmbarqueDataHora, "
             "CONCAT(Embarcou.IdUser, ' - ', Embarcou.Nome) AS EmbarqueUsuario, "
             "CONCAT(Desembarcou.IdUser, ' - ', Desembarcou.Nome) AS DesembarqueUsuario, "
             "Bagagem.DesembarqueDataHora FROM EmbarqueItem "
             "LEFT JOIN EmbarqueItemBagagem Bagagem ON Bagagem.EmbarqueItem_Id = EmbarqueItem.Id "
             "LEFT JOIN Usuarios Embarcou ON Embarcou.IdUser = Bagagem.EmbarqueUsuario_Id "
             "LEFT JOIN Usuarios Desembarcou ON Desembarcou.IdUser = Bagagem.DesembarqueUsuario_Id "
             "WHERE EmbarqueItem.MSGPA50_Id = :Id ORDER BY EmbarqueItem.Id, Bagagem.Id");
    q.ParamByName("Id").SetAsInteger(passagem);
    q.Open();
    return ctx_.ResultOleVariantQuery(q);
}

// Updates the ticket's alternative boarding point if it has one and inserts it otherwise, so
// repeated calls change the same row. The result is true whenever the method returns; a failure is
// told only by an exception.
bool TServicoEmbarque::InformarEmbarqueAlternativo(int32_t iPassagem_Id, const std::string& sEmbarque_Codigo) {
    // Where the passenger boards is part of the sale: the ticket's own agency sets it.
    VerificarPassagemDoPrincipal(*Gravacao(), iPassagem_Id);
    const int32_t existente =
        PrimeiroId(Gravacao(),
                   "SELECT Id FROM DaROD.MSGPA50EmbarqueAlternativo WHERE MSGPA50_Id = :Id ORDER BY Id LIMIT 1",
                   iPassagem_Id);
    platform::Query q(Gravacao());
    if (existente != 0) {
        // Each branch has its own handler only so that the message tells whether the update or the
        // insert failed.
        try {
            q.SetSQL("UPDATE DaROD.MSGPA50EmbarqueAlternativo SET Embarque_Codigo = :Codigo WHERE Id = :Id");
            q.ParamByName("Codigo").SetAsString(sEmbarque_Codigo);
            q.ParamByName("Id").SetAsInteger(existente);
            q.ExecSQL();
        } catch (const std::exception& e) {
            throw platform::Exception("Erro ao atualizar Embarque Auxiliar: " + platform::MessageOf(e));
        }
    } else {
        try {
            q.SetSQL("INSERT INTO DaROD.MSGPA50EmbarqueAlternativo (MSGPA50_Id, Embarque_Codigo) VALUES (:Id, :Codigo)");
            q.ParamByName("Codigo").SetAsString(sEmbarque_Codigo);
            q.ParamByName("Id").SetAsInteger(iPassagem_Id);
            q.ExecSQL();
        } catch (const std::exception& e) {
            throw platform::Exception("Erro ao gravar Embarque Auxiliar: " + platform::MessageOf(e));
        }
    }
    return true;
}

// Cancels the vouchers of a boarded sale in one transaction, then settles each sale once: its
// other payments are marked as cancelled and its cash goes back to the agency's card. Cash is
// handled after the loop because it belongs to the sale and not to a voucher.
void TServicoEmbarque::CancelarVendaEmbarcada(int32_t pVenda_Id, const TSessao& pSessao) {
    VerificarPrincipalSessao(pSessao);
    try {
        platform::Transaction t(*Gravacao());
        const std::vector<TPassagemEmbarcada> passagens = PassagensEmbarcadas(Gravacao(), pVenda_Id, true);
        // Only tickets not yet cancelled were read, so cancelling the same sale a second time ends
        // here.
        if (passagens.empty()) throw platform::Exception("Nenhum registro disponível para esta operação.");
        std::map<int32_t, TDinheiroVenda> vendas;
        for (const TPassagemEmbarcada& p : passagens) {
            // Tickets of other models are left as they are. If a sale has active tickets but no
            // voucher among them, the loop does nothing, vendas stays empty and the call ends
            // without an error or a change.
            if (!platform::SameText(p.Passagem_Modelo, "VOUCHER")) continue;
            // Checked voucher by voucher inside the transaction, so a voucher of another agency
            // also takes back those cancelled before it.
            VerificarPassagemDoPrincipal(*Gravacao(), p.Passagem_Id);
            platform::Query u(Gravacao());
            // Guarded: a ticket another call cancelled since it was read is left to that call.
            u.SetSQL("UPDATE DaRod.MSGPA50 SET SitBilh = \"C\" WHERE Id = :Id AND SitBilh <> 'C'");
            u.ParamByName("Id").SetAsInteger(p.Passagem_Id);
            platform::escritas::Verificado(platform::rpc::rule::State);
            u.ExecSQL();
            // Losing the voucher to another call also skips its history, its cancellation record
            // and its entry in vendas, so this voucher does not make the sale's cash go back a
            // second time.
            if (u.RowsAffected() == 0) continue;
            Historico(Gravacao(), p.Passagem_Id, BlocoCancelamentoVendaEmbarcada(Gravacao(), ctx_.ServidorDS(), pSessao));
            TServicoCancelamento(gravacao_).GravarPassagemCancelamento(p.Passagem_Id, pSessao.Usuario_Id,
                                                                        pSessao.Seccionamento_Id,
                                                                        kCancelamentoVendaEmbarcada);
            // Keyed by sale, so a second voucher replaces the entry instead of adding to it. Two
            // vouchers of a sale with 150 in cash lead to one return of 150, not 300.
            vendas[p.Venda_Id] = TDinheiroVenda{p.AgenciaEmitente_Id, p.Venda_ValorPagoDinheiro};
        }
        for (const auto& [venda, dinheiro] : vendas) {
            platform::Query s(Gravacao());
            // Cash payments are left out here; they are settled by the card movement below. Each
            // other payment of the sale gets its own 'Cancelado' row.
            s.SetSQL("INSERT INTO VendaPagamentoSituacao (VendaPagamento_Id, Situacao) "
                     "SELECT Id, 'Cancelado' FROM VendaPagamento WHERE Venda_Id = :Venda_Id AND Tipo <> 'Dinheiro' "
                     "ORDER BY Id");
            s.ParamByName("Venda_Id").SetAsInteger(venda);
            s.ExecSQL();
            // Without cash or without a usable card at the issuing agency, no movement is written
            // and the cancellation still goes through.
            if (dinheiro.Valor > Currency() && CartaoKacardUtilizavel(Gravacao(), dinheiro.Agencia_Id))
                MovimentoKacard("Devolução", dinheiro.Agencia_Id, venda, dinheiro.Valor);
        }
        t.Commit();
    } catch (const std::exception& e) {
        throw platform::Exception("Erro ao cancelar as passagens da venda: " + platform::MessageOf(e));
    }
}

// Opens no transaction of its own: when AlterarAgenciaEmitenteVendaEmbarcada calls it for each
// ticket, the update and the history join that method's transaction. The session, permission and
// ownership checks run here again for each ticket.
void TServicoEmbarque::AlterarAgenciaEmitentePassagem(int32_t pPassagem_Id, const std::string& pAgencia_Codigo,
                                                      const TSessao& pSessao) {
    VerificarPrincipalSessao(pSessao);
    // Another issuing agency changes whose the ticket is and whose books its cash is on.
    ExigirAdministradorDeUsuarios();
    VerificarPassagemDoPrincipal(*Gravacao(), pPassagem_Id);
    // The old agency must be read before the update, which overwrites the only field it can be
    // found by. It stays empty when the ticket's code matches no agency, and the change goes on.
    std::string anterior;
    {
        platform::Query q(Gravacao());
        q.SetSQL("SELECT CONCAT(Seccionamento.Codigo, ' - ', Seccionamento.Nome) FROM DaROD.MSGPA50 "
                 "JOIN Seccionamento ON Seccionamento.Codigo = MSGPA50.CodAgExt WHERE MSGPA50.Id = :Id");
        q.ParamByName("Id").SetAsInteger(pPassagem_Id);
        q.Open();
        if (!q.IsEmpty()) anterior = Texto(q.Fields(0));
    }
    platform::Query u(Gravacao());
    u.SetSQL("UPDATE DaROD.MSGPA50 SET CodAgExt = :pAgenciaEmitenteCodigo WHERE Id = :pId");
    u.ParamByName("pAgenciaEmitenteCodigo").SetAsString(pAgencia_Codigo);
    u.ParamByName("pId").SetAsInteger(pPassagem_Id);
    u.ExecSQL();
    Historico(Gravacao(), pPassagem_Id,
              BlocoAlteracaoAgencia(Gravacao(), ctx_.ServidorDS(), pSessao, anterior,
                                    dadosreferencia::Seccionamento_Descricao(*ctx_.ConexaoMysqlGravacao(), pAgencia_Codigo)));
}

// Moves the vouchers of a boarded sale, the EMB tickets issued for them and the sale itself to
// another agency, then moves the cash between the two agencies' cards. The outer transaction keeps
// tickets, sale and card movements together.
void TServicoEmbarque::AlterarAgenciaEmitenteVendaEmbarcada(int32_t pVenda_Id, const std::string& pAgencia_Codigo,
                                                            const TSessao& pSessao) {
    VerificarPrincipalSessao(pSessao);
    // The sale's cash goes back to one agency's card programme and is charged to another's.
    ExigirAdministradorDeUsuarios();
    try {
        const int32_t nova = dadosreferencia::Seccionamento_Id(*ctx_.ConexaoMysqlGravacao(), pAgencia_Codigo);
        platform::Transaction t(*Gravacao());
        // Cancelled tickets are included here, unlike in CancelarVendaEmbarcada, and an empty list
        // raises nothing: the call then ends without changes.
        const std::vector<TPassagemEmbarcada> passagens = PassagensEmbarcadas(Gravacao(), pVenda_Id, false);
        std::map<int32_t, TDinheiroVenda> vendas;
        for (const TPassagemEmbarcada& p : passagens) {
            if (!platform::SameText(p.Passagem_Modelo, "VOUCHER")) continue;
            AlterarAgenciaEmitentePassagem(p.Passagem_Id, pAgencia_Codigo, pSessao);
            // Of the tickets issued for a voucher, only one of model EMB moves with it; a ticket
            // of another model keeps its agency.
            if (platform::SameText(p.PassagemEmitida_Modelo, "EMB") && p.PassagemEmitida_Id != 0)
                AlterarAgenciaEmitentePassagem(p.PassagemEmitida_Id, pAgencia_Codigo, pSessao);
            // Runs once for each voucher, so a sale with several gets the same agency set again,
            // which changes nothing more.
            platform::Query u(Gravacao());
            u.SetSQL("UPDATE Venda SET Seccionamento_Id = :Seccionamento_Id WHERE Id = :Venda_Id");
            u.ParamByName("Seccionamento_Id").SetAsInteger(nova);
            u.ParamByName("Venda_Id").SetAsInteger(p.Venda_Id);
            u.ExecSQL();
            // p was read before the loop changed any ticket, so its agency is still the old one,
            // which is the one the cash has to be returned to. Reading it again here would give
            // the new agency.
            vendas[p.Venda_Id] = TDinheiroVenda{p.AgenciaEmitente_Id, p.Venda_ValorPagoDinheiro};
        }
        for (const auto& [venda, dinheiro] : vendas) {
            if (!(dinheiro.Valor > Currency())) continue;
            // The two movements are independent. With 150 in cash and a usable card on both sides,
            // the old agency gets a "Devolução" of 150 and the new one a "Venda" of 150; if only
            // one side has a card, only its movement is written.
            if (CartaoKacardUtilizavel(Gravacao(), dinheiro.Agencia_Id))
                MovimentoKacard("Devolução", dinheiro.Agencia_Id, venda, dinheiro.Valor);
            if (CartaoKacardUtilizavel(Gravacao(), nova))
                MovimentoKacard("Venda", nova, venda, dinheiro.Valor);
        }
        t.Commit();
    } catch (const std::exception& e) {
        throw platform::Exception("Erro ao atualizar a agência emitente da venda: " + platform::MessageOf(e));
    }
}

// Writes one card movement for a boarded sale, with kObsVendaEmbarcada as its remark. It uses the
// same write connection as its callers, so the movement is part of their open transaction. They
// must already have checked that the value is above zero and the agency's card usable, as neither
// is tested here.
void TServicoEmbarque::MovimentoKacard(const std::string& Tipo, int32_t Agencia_Id, int32_t Venda_Id,
                                       platform::Currency Valor) {
    TServicoCartoes(ctx_, gravacao_, leitura_).GravarMovimentoKacard(Tipo, Agencia_Id, Venda_Id, 0, 0, Valor,
                                                               kObsVendaEmbarcada);
}
