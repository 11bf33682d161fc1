// TServicoNaoEmbarque (see uServicoNaoEmbarque.h).
#include "sales/changes/uServicoNaoEmbarque.h"

#include <exception>
#include <string>
#include <vector>

#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "persons/uSMPessoa.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "sales/changes/uServicoCancelamentoPassagem.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasGanchos.h"
#include "sales/uVendasTransacao.h"
#include "schedules/KaGuardaPoltrona.h"
#include "host/uDadosReferencia.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

namespace {

// A NULL column reads as empty text, so callers can trim and compare without testing for NULL
// first.
std::string TextoNaoEmbarque(const platform::Field& f) { return f.IsNull() ? std::string() : f.AsString(); }

}  // namespace

// Frees the seat of one valid ticket and returns its type and person, which LiberarPassagem needs
// to find companions. The old seat is read before the UPDATE clears it, because both the seat
// guard and the history block need it.
TServicoNaoEmbarque::TLiberada TServicoNaoEmbarque::LiberarPoltrona(TServicoCancelamentoPassagem& p,
                                                                   int32_t Passagem_Id) {
    // The lock comes before the read, so the situation and seat checked below still hold when the
    // row is updated.
    p.TravarPassagem(Passagem_Id);
    platform::Query q(&gravacao_);
    // STR_TO_DATE gives NULL for text in the other format, so COALESCE keeps the one that parses:
    // '05/03/2024' by the first pattern, '2024-03-05' by the second. A missing HorPart counts as
    // midnight. The LEFT JOIN keeps a ticket that has no complement row.
    q.SetSQL("SELECT Passagem.Id, Passagem.CodLin, Passagem.Sentido, Passagem.Saida, Passagem.HorInic, "
             "Passagem.TipoBilh, Passagem.Poltrona, Complemento.Pessoa_Id, "
             "TIMESTAMP(COALESCE(STR_TO_DATE(Passagem.Viagem, '%d/%m/%Y'), STR_TO_DATE(Passagem.Viagem, '%Y-%m-%d')), "
             "  IFNULL(Passagem.HorPart, '00:00:00')) AS Partida "
             "FROM DaRod.MSGPA50 AS Passagem "
             "LEFT JOIN DaROD.MSGPA50Complemento AS Complemento ON Complemento.MSGPA50_Id = Passagem.Id "
             "WHERE Passagem.Id = :Id AND Passagem.SitBilh = 'N' ORDER BY Complemento.Id LIMIT 1");
    platform::escritas::Verificado(platform::rpc::rule::State);  // only a valid ticket
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.Open();
    // An unknown id and a ticket whose situation is not 'N' both end here, with the same message.
    if (q.IsEmpty())
        throw platform::Exception("Passagem não encontrada para desmarcação: " + std::to_string(Passagem_Id));
    TLiberada r;
    r.TipoBilh = platform::Trim(TextoNaoEmbarque(q.FieldByName("TipoBilh")));
    if (!q.FieldByName("Pessoa_Id").IsNull()) r.Pessoa_Id = q.FieldByName("Pessoa_Id").AsInteger();
    if (!q.FieldByName("Partida").IsNull()) {
        const platform::TDateTime partida = q.FieldByName("Partida").AsDateTime();
        // The time comes from the session's agency, so the age of the departure is judged by that
        // agency's clock.
        const platform::TDateTime agora = dadosreferencia::DataHoraSeccionamento(gravacao_, sessao_.Seccionamento_Id);
        // A departure 23 hours ago passes and one 24 hours ago is refused. The first test lets a
        // future departure through however far away it is; a trip without a readable date skips
        // the check.
        if (partida < agora && platform::DaysBetween(agora, partida) >= 1)
            throw platform::Exception("A Data do evento de não embarque não pode ser superior de 24 horas.");
    }
    const std::string poltrona = platform::Trim(TextoNaoEmbarque(q.FieldByName("Poltrona")));
    // atoi gives 0 for empty or non-numeric text, and such a ticket goes on without the seat
    // guard.
    const int32_t numero = std::atoi(poltrona.c_str());
    if (numero > 0 && !q.FieldByName("Saida").IsNull())
        GuardarPoltrona(&gravacao_, TextoNaoEmbarque(q.FieldByName("CodLin")), TextoNaoEmbarque(q.FieldByName("Sentido")),
                        q.FieldByName("Saida").AsDateTime(), q.FieldByName("HorInic").AsDateTime(), numero);
    TBlocoCancelamento b;
    b.Operacao = "Embarque não realizado";
    b.Final = "DADOS ANTERIORES\r\nPoltrona.....: " + poltrona;
    p.Historico(Passagem_Id, b);
    platform::Query u(&gravacao_);
    u.SetSQL("UPDATE DaRod.MSGPA50 SET Poltrona = NULL WHERE Id = :Id");
    u.ParamByName("Id").SetAsInteger(Passagem_Id);
    u.ExecSQL();
    return r;
}

// Finds the first ticket tied to this one by a type-10 link that is neither 'C' nor 'D', and takes
// it off its boarding item. Without such a ticket nothing is written.
void TServicoNaoEmbarque::DesvincularEmbarque(int32_t Passagem_Id) {
    platform::Query q(&gravacao_);
    q.SetSQL("SELECT PassagemVinculo.Passagem_Id_Principal FROM PassagemVinculo "
             "JOIN DaROD.MSGPA50 AS Voucher ON Voucher.Id = PassagemVinculo.Passagem_Id_Principal "
             "WHERE PassagemVinculo.Passagem_Id_Vinculada = :Id AND PassagemVinculo.Tipo = 10 "
             "AND Voucher.SitBilh NOT IN ('C', 'D') ORDER BY PassagemVinculo.Id LIMIT 1");
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.Open();
    if (q.IsEmpty()) return;
    platform::Query u(&gravacao_);
    // The boarding item itself stays; it just no longer points to a ticket.
    u.SetSQL("update vrk.EmbarqueItem set MSGPA50_Id = null where MSGPA50_Id = :Voucher");
    u.ParamByName("Voucher").SetAsInteger(q.Fields(0).AsInteger());
    u.ExecSQL();
}

void TServicoNaoEmbarque::BPe_EventoNaoEmbarque(int32_t Passagem_Id, const TSessao& pSessao) {
    VerificarPrincipalSessao(pSessao);
    // The published call arrives on an instance built without a session, so a second one is built
    // for pSessao, with the cancellation steps bound to the same session. It keeps a reference to
    // pSessao, which outlives this statement.
    TServicoNaoEmbarque(ctx_, gravacao_, pSessao, cancelamento_.Para(pSessao), pessoa_).LiberarPassagem(Passagem_Id);
}

// Frees the ticket, then its companions or children, and asks for the events last, when every seat
// is already released in the transaction.
void TServicoNaoEmbarque::LiberarPassagem(int32_t Passagem_Id) {
    const int32_t x = Passagem_Id;
    try {
        vendastransacao::EmTransacaoLeituraConfirmada(gravacao_, "Não embarque", [&](platform::Connection&) {
            ctx_.LogBPeText("Desmarcar (não embarque) passagem BP-e ID = " + std::to_string(x));
            TServicoCancelamentoPassagem& p = cancelamento_;
            const TLiberada propria = LiberarPoltrona(p, x);
            // The tickets that get a BP-e event, the requested one first.
            std::vector<int32_t> eventos{x};
            std::vector<int32_t> companheiros;
            if (platform::SameText(propria.TipoBilh, "06")) {
                platform::MemTable cds;
                platform::DataPacket::FromVariant(pessoa_.CarregarListaPessoaPassePassagem(propria.Pessoa_Id, x))
                    ->LoadIntoMemTable(cds);
                for (cds.First(); !cds.Eof(); cds.Next()) {
                    const int32_t id = cds.FieldByName("Id").AsInteger();
                    // The list may hold the ticket itself, already freed above. One that is not
                    // 'N' would make LiberarPoltrona throw and undo the whole call, so it is
                    // passed over.
                    if (id == x || !platform::SameText(platform::Trim(TextoNaoEmbarque(cds.FieldByName("SitBilh"))), "N"))
                        continue;
                    LiberarPoltrona(p, id);
                    DesvincularEmbarque(id);
                    // A companion on a VOUCHER model loses its seat like the others but gets no
                    // BP-e event.
                    if (!platform::SameText(platform::Trim(TextoNaoEmbarque(cds.FieldByName("Modelo"))), "VOUCHER"))
                        companheiros.push_back(id);
                }
            }
            std::string tipo;
            {
                platform::Query q(&gravacao_);
                q.SetSQL("SELECT TipoBilh FROM DaROD.MSGPA50 WHERE Id = :Id");
                q.ParamByName("Id").SetAsInteger(x);
                q.Open();
                if (!q.IsEmpty()) tipo = platform::Trim(TextoNaoEmbarque(q.Fields(0)));
            }
            bool semFilhos = false;
            // Tickets of these types are not searched for children. "06" is among them, so one
            // call gathers either companions or children.
            for (const char* t : {"17", "08", "06", "05", "09"}) semFilhos = semFilhos || platform::SameText(tipo, t);
            if (!semFilhos) {
                // The filter on 'N' matters: LiberarPoltrona throws for any other situation, and
                // one returned child would then block the parent's no-show.
                for (int32_t l : p.Ids("SELECT PassagemVinculo.Passagem_Id_Vinculada FROM PassagemVinculo "
                                       "JOIN DaROD.MSGPA50 AS Filho ON Filho.Id = PassagemVinculo.Passagem_Id_Vinculada "
                                       "WHERE PassagemVinculo.Passagem_Id_Principal = :Id AND PassagemVinculo.Tipo = 2 "
                                       "AND Filho.SitBilh = 'N' ORDER BY PassagemVinculo.Id",
                                       "Id", x)) {
                    ctx_.LogBPeText("Desmarcar (não embarque) passagem vinculada BP-e ID = " +
                                                std::to_string(l));
                    LiberarPoltrona(p, l);
                    eventos.push_back(l);
                }
            }
            eventos.insert(eventos.end(), companheiros.begin(), companheiros.end());
            // Inside the transaction: a refused event undoes the released seats.
            const auto naoEmbarque = vendasganchos::EventosBPe().NaoEmbarque;
            // Without the hook the call fails here, and the rollback gives the seats back.
            if (!naoEmbarque) throw platform::Exception("Envio de eventos BP-e indisponível neste servidor.");
            for (int32_t e : eventos) naoEmbarque(e);
            // Companions were detached in their loop above; this does the same for the requested
            // ticket.
            DesvincularEmbarque(x);
        });
    } catch (const std::exception& e) {
        // The context is added outside the transaction wrapper, which therefore sees the original
        // exception and can still recognise a lock conflict to retry.
        vendastransacao::RelancarComContexto(e, "Erro ao desmarcar (não embarque) passagem\r\n");
    }
}

void TServicoNaoEmbarque::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    auto t = table.Service<&TSMVendas::NaoEmbarque>();
    t.Publish("BPe_EventoNaoEmbarque", &TServicoNaoEmbarque::BPe_EventoNaoEmbarque, {"Passagem_Id", "pSessao"})
        .Writes(rule::Owner | rule::State,
                "the TSessao must be the principal's; only a valid ticket ('N'), locked, within a day of "
                "its departure loses its seat; another agency's ticket may be marked, as boarding is "
                "checked at the boarding agency");
}

TServicoNaoEmbarque TSMVendas::NaoEmbarque() {
    // Who marks the no-show, until the published operation names the session it acts for.
    static const TSessao semSessao;
    // The service stores the session by reference, so the empty one is static and outlives the
    // returned object.
    return TServicoNaoEmbarque(ContextoDe(*this), *ContextoDe(*this).ConexaoMysqlGravacao(), semSessao, CancelamentoPassagem(),
                               *SMPessoa());
}
