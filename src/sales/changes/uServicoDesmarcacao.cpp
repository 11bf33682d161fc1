// TServicoDesmarcacao (see uServicoDesmarcacao.h).
#include "sales/changes/uServicoDesmarcacao.h"

#include <exception>
#include <string>

#include "base/KaUtils.h"
#include "base/uTipo_Sessao.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "persons/uSMPessoa.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Connection.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "pricing/uEventoSeccionamento.h"
#include "host/uDonoVenda.h"
#include "sales/confirmation/uServicoVerificacoes.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasConexoes.h"
#include "sales/uVendasTransacao.h"
#include "host/uDadosReferencia.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

namespace {

const char* const kCrLf = "\r\n";

// A null column becomes an empty string in these three helpers, so a history line with a missing
// value keeps its label and simply ends after it.
std::string Texto(const platform::Field& f) { return f.IsNull() ? std::string() : f.AsString(); }
std::string Data(const platform::Field& f) { return f.IsNull() ? std::string() : platform::DateToStr(f.AsDateTime()); }
std::string Hora(const platform::Field& f) { return f.IsNull() ? std::string() : platform::TimeToStr(f.AsDateTime()); }

}  // namespace

// Builds the opening lines shared by the history texts: operation, server, time, agency and user.
// It reads dataHora_, so DesmarcarPassagem has to fill that field before any step calls this. The
// text ends with a line break, and a caller can append its own lines directly.
std::string TServicoDesmarcacao::Cabecalho(const std::string& operacao) {
    std::string t = operacao + kCrLf;
    t += "Servidor DS..: " + std::to_string(ctx_.ServidorDS()) + kCrLf;
    t += "Data e hora..: " + dataHora_ + " ( Servidor ) " + kCrLf;
    t += "Seccionamento: " + sessao_.Seccionamento_Codigo + " - " + sessao_.Seccionamento_Nome + kCrLf;
    t += "Usuário......: " + sessao_.Funcionario_CodigoSAT + " - " + sessao_.Funcionario_NomeUsual + kCrLf;
    return t;
}

// Unmarks one ticket: locks its row, checks it unless semVerificacao_ is set, writes the old
// values to its history, frees the seats of its type 2 links and then clears its own seat or whole
// trip. The labels, flags and time it uses are fields set by DesmarcarPassagem, so it must run
// inside that method's transaction. The returned id, person and type were read before the update,
// and the caller chooses its next steps from them.
TServicoDesmarcacao::TDesmarcada TServicoDesmarcacao::Desmarcar(const std::string& Codigo, const std::string& Modelo,
                                                                const std::string& Serie,
                                                                const std::string& Bilhete) {
    platform::Query q(&gravacao_);
    // FOR UPDATE keeps the row locked until the transaction ends. The key is padded as it is
    // compared: ticket "123" is looked up as "0000000123", model and series with leading spaces.
    // Viagem is text, so Partida tries year-first and then day-first dates; it is null when
    // neither fits, and a missing HorPart counts as midnight. The inner join means a ticket
    // without a Complemento row counts as not found.
    q.SetSQL("SELECT   Passagem.Id, Passagem.Empresa, Passagem.CodLin, Passagem.Linha, Passagem.Sentido,   "
             "Passagem.Saida, Passagem.HorInic, Passagem.Viagem, Complemento.Pessoa_Id,   Passagem.HorPart, "
             "Passagem.CodEmb, Passagem.Tarifa, Passagem.TipoBilh, Passagem.Poltrona, Passagem.Venda, "
             "TIMESTAMP(COALESCE(STR_TO_DATE(Passagem.Viagem, '%Y-%m-%d'), STR_TO_DATE(Passagem.Viagem, '%d/%m/%Y')), "
             "IFNULL(Passagem.HorPart, '00:00:00')) AS Partida FROM "
             "DaRod.MSGPA50 AS Passagem   JOIN DaROD.MSGPA50Complemento AS Complemento ON Complemento.MSGPA50_Id = "
             "Passagem.Id WHERE Passagem.Codigo = :Codigo   AND Passagem.Modelo = LPAD(:Modelo, 10, ' ')   AND "
             "Passagem.Serie = LPAD(:Serie, 5, ' ')   AND Passagem.Bilhete = LPAD(:Bilhete, 10, '0') "
             "ORDER BY Passagem.Id LIMIT 1 FOR UPDATE");
    q.ParamByName("Codigo").SetAsString(Codigo);
    q.ParamByName("Modelo").SetAsString(Modelo);
    q.ParamByName("Serie").SetAsString(Serie);
    q.ParamByName("Bilhete").SetAsString(Bilhete);
    q.Open();
    if (q.IsEmpty()) {
        const std::string numero = PadZeros(Bilhete, 10);
        throw platform::Exception(platform::Format(
            "Passagem não encontrada ou indisponível no sistema.\rEmpresa: %s\rModelo: %s\rSérie: %s\rBilhete: %s",
            {platform::Variant(Codigo), platform::Variant(Modelo), platform::Variant(Serie),
             platform::Variant(numero)}));
    }
    TDesmarcada r;
    r.Id = q.FieldByName("Id").AsInteger();
    r.Pessoa_Id = q.FieldByName("Pessoa_Id").IsNull() ? 0 : q.FieldByName("Pessoa_Id").AsInteger();
    r.TipoBilh = Texto(q.FieldByName("TipoBilh"));
    // A null fare counts as zero. The result matters twice: for the refusal of type "08" below and
    // for the choice of update at the end.
    const bool tarifaZero = q.FieldByName("Tarifa").IsNull() || q.FieldByName("Tarifa").AsCurrency() == platform::Currency();

    // These checks rely on what an earlier unmark leaves behind. A ticket whose trip was cleared
    // has a null Viagem and is refused by the first one; a ticket that lost only its seat is
    // refused by the second.
    if (!semVerificacao_) {
        if (q.FieldByName("Viagem").IsNull()) throw platform::Exception("A passagem informada não está marcada.");
        if (q.FieldByName("Poltrona").IsNull())
            throw platform::Exception(
                platform::Format("A passagem %d não pode ser confirmada porque é uma passagem não embarcada.",
                                 {platform::Variant(int64_t(platform::StrToIntDef(platform::Trim(Bilhete), 0)))}));
        if (r.TipoBilh == "08" && tarifaZero)
            throw platform::Exception(
                "A passagem informada não pode ser desmarcada porque é uma gratuidade.\rPara realizar esta operação "
                "desmarque a passagem a qual ela foi vinculada.");
        // The current time is asked for the ticket's boarding code, not taken from dataHora_,
        // because it is compared with the departure from that place.
        const platform::TDateTime agora = TEventoSeccionamento(gravacao_).Seccionamento_DataHora(Texto(q.FieldByName("CodEmb")));
        const bool pode = apoio_.Verificacoes().VerificarPermissao("actDesmarcarPassagemComAtraso", usuarioPermissao_);
        const auto& partida = q.FieldByName("Partida");
        // Late means strictly before now: without the permission, an 08:00 departure is refused at
        // 08:01 but still accepted at exactly 08:00. An unknown departure is not treated as late.
        if (!pode && !partida.IsNull() && partida.AsDateTime().Value < agora.Value)
            throw platform::Exception("Usuário sem permissão para desmarcar passagem com atraso.");
    }

    // The text has to be composed before the updates below, because they set to null the very
    // columns it records.
    std::string t;
    // The model passed by the caller decides the layout, ignoring case and outer spaces. Models
    // starting with "BPE" get the common header and the seat only; the others get the full trip,
    // with rotulo_ and motivo_.
    if (platform::SameText(platform::Trim(Modelo).substr(0, 3), "BPE")) {
        t = Cabecalho("Operação.....: Embarque não realizado / Desmarcação (não embarcada)");
        t += std::string("DADOS ANTERIORES") + kCrLf;
        t += "Poltrona.....: " + Texto(q.FieldByName("Poltrona"));
    } else {
        const std::string porta = std::to_string(ctx_.ServidorDS());
        t = "Operação.....: Desmarcação " + rotulo_ + kCrLf;
        // motivo_ goes in front of the server label with nothing between them, so a reason that
        // should stand on its own line must bring its own line break.
        t += motivo_ + "Servidor DS..: " + porta + kCrLf;
        t += "Seccionamento: " + sessao_.Seccionamento_Codigo + " - " + sessao_.Seccionamento_Nome + kCrLf;
        t += "Usuário......: " + sessao_.Funcionario_CodigoSAT + " - " + sessao_.Funcionario_NomeUsual + kCrLf;
        t += "Data e hora..: " + dataHora_ + " ( Servidor ) " + kCrLf;
        t += std::string("DADOS ANTERIORES") + kCrLf + kCrLf;
        t += "Linha........: " + Texto(q.FieldByName("CodLin")) + kCrLf;
        t += std::string("Sentido......: ") + (Texto(q.FieldByName("Sentido")) == "1" ? "Ida" : "Volta") + kCrLf;
        t += "Data saída...: " + Data(q.FieldByName("Saida")) + kCrLf;
        t += "Hora saída...: " + Hora(q.FieldByName("HorInic")) + kCrLf;
        t += "Data viagem..: " + Texto(q.FieldByName("Viagem")) + kCrLf;
        t += "Hora viagem..: " + Hora(q.FieldByName("HorPart")) + kCrLf;
        t += "Poltrona.....: " + Texto(q.FieldByName("Poltrona"));
    }
    q.Close();
    dadosreferencia::GravarHistoricoPassagem(r.Id, t, &gravacao_);

    // Frees the seat and leaves the trip columns alone, so the ticket still shows which journey it
    // belonged to.
    auto soPoltrona = [&](int32_t id) {
        platform::Query u(&gravacao_);
        u.SetSQL("UPDATE DaRod.MSGPA50 SET Poltrona = NULL WHERE Id = :Id");
        u.ParamByName("Id").SetAsInteger(id);
        u.ExecSQL();
    };
    // Tickets tied to this one by a type 2 link, the child seats of the history text, give up
    // their seat together with it. Each gets its own history line, since its row changes too, but
    // keeps its trip data.
    platform::Query c(&gravacao_);
    c.SetSQL("select * from passagemvinculo where Tipo = :TipoVinculo and Passagem_Id_Principal = :Id ORDER BY Id");
    c.ParamByName("TipoVinculo").SetAsInteger(2);
    c.ParamByName("Id").SetAsInteger(r.Id);
    c.Open();
    for (; !c.Eof(); c.Next()) {
        const int32_t crianca = c.FieldByName("Passagem_Id_Vinculada").AsInteger();
        soPoltrona(crianca);
        dadosreferencia::GravarHistoricoPassagem(crianca, Cabecalho("Operação.....:  Desmarcação de poltrona criança "),
                                                 &gravacao_);
    }
    c.Close();

    // Two cases keep the trip and lose only the seat: a type "11" ticket with zero fare, and a
    // passenger who did not board. Otherwise the company, trip, times, seat and OperConf are all
    // emptied. So a type "11" with fare 0 keeps its Viagem, while one with fare 50.00 loses it
    // unless naoEmbarcada_ is set.
    if ((r.TipoBilh == "11" && tarifaZero) || naoEmbarcada_) {
        soPoltrona(r.Id);
    } else {
        platform::Query u(&gravacao_);
        u.SetSQL("UPDATE DaRod.MSGPA50 SET   Empresa = NULL,   Saida = NULL,   HorInic = NULL,   Linha = NULL,   "
                 "Viagem = NULL,   HorPart = NULL,   Poltrona = NULL,   OperConf = NULL WHERE Id = :Id ");
        u.ParamByName("Id").SetAsInteger(r.Id);
        u.ExecSQL();
    }
    return r;
}

// Cancels the travel insurance voucher tied to a ticket: the voucher's own row becomes "C", its
// history gets a line, and its insurance gets a cancellation row. A ticket without a voucher is
// left as it is, so callers need not test for one first.
void TServicoDesmarcacao::CancelarVoucherSeguro(int32_t Passagem_Id) {
    platform::Query q(&gravacao_);
    // The voucher is the first type 11 link by id. IFNULL turns a missing link into 0, the same
    // value used when the ticket itself is not found, so one test covers both.
    q.SetSQL("SELECT   Agencia.Id, Agencia.Codigo, Agencia.Nome,  IFNULL((SELECT PassagemVinculo.Passagem_Id_Vinculada "
             "FROM PassagemVinculo   WHERE PassagemVinculo.Passagem_Id_Principal = Passagem.Id     AND "
             "PassagemVinculo.Tipo = 11 ORDER BY PassagemVinculo.Id LIMIT 1),0) AS VoucherSeguroViagem FROM "
             "DaROD.MSGPA50 AS Passagem LEFT JOIN Seccionamento AS Agencia ON Agencia.Codigo = Passagem.CodAgExt WHERE "
             "Passagem.Id = :Id");
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.Open();
    const int32_t voucher = q.IsEmpty() ? 0 : q.FieldByName("VoucherSeguroViagem").AsInteger();
    q.Close();
    if (voucher == 0) return;
    platform::Query u(&gravacao_);
    u.SetSQL("UPDATE DaROD.MSGPA50 SET SitBilh = 'C' WHERE Id = :Id");
    u.ParamByName("Id").SetAsInteger(voucher);
    u.ExecSQL();
    dadosreferencia::GravarHistoricoPassagem(voucher,
                                             Cabecalho("Operação.....: Cancelamento de passagem ( Desmarcação ) "),
                                             &gravacao_);
    platform::Query s(&gravacao_);
    s.SetSQL("SELECT Id FROM SeguroViagemPassagem WHERE Passagem_Id = :Passagem_Id");
    s.ParamByName("Passagem_Id").SetAsInteger(voucher);
    s.Open();
    // A voucher with no insurance record stops here; its cancelled status and history line stay.
    if (s.IsEmpty()) return;
    const int32_t seguro = s.FieldByName("Id").AsInteger();
    s.Close();
    platform::Query e(&gravacao_);
    e.SetSQL("SELECT Id FROM SeguroViagemPassagemCancelamento WHERE SeguroViagemPassagem_Id = :SeguroViagemPassagem_Id");
    e.ParamByName("SeguroViagemPassagem_Id").SetAsInteger(seguro);
    e.Open();
    // An insurance that already has a cancellation row gets no second one when the method runs
    // again for the same voucher.
    if (!e.IsEmpty()) return;
    e.Close();
    try {
        platform::Query i(&gravacao_);
        i.SetSQL("INSERT INTO SeguroViagemPassagemCancelamento(SeguroViagemPassagem_Id) VALUES (:SeguroViagemPassagem_Id)");
        i.ParamByName("SeguroViagemPassagem_Id").SetAsInteger(seguro);
        i.ExecSQL();
    } catch (const std::exception& ex) {
        vendastransacao::RelancarComContexto(ex, "Erro ao inserir cancelamento do seguro viagem: ");
    }
}

// Runs the whole unmark as one transaction: state check, the ticket itself, its type 10 link, the
// person's other pass tickets when the type is "06", and the insurance vouchers. An exception in
// any step leaves the transaction call, so the steps succeed or fail together.
void TServicoDesmarcacao::DesmarcarPassagem(const std::string& Codigo, const std::string& Modelo,
                                            const std::string& Serie, const std::string& Bilhete,
                                            const std::string& IdosoMotivo, bool PassNaoEmbarcada) {
    vendaslog::Debug(ctx_, "Desmarcando passagem: " + Codigo + " - " + Modelo + " " + Serie + " " + Bilhete);
    try {
        vendastransacao::EmTransacao(gravacao_, "Desmarcar passagem", [&](platform::Connection&) {
            // A retried run starts from the call's own state again.
            rotulo_ = PassNaoEmbarcada ? "(não embarcada)" : "(Em aberto)";
            motivo_ = IdosoMotivo;
            naoEmbarcada_ = PassNaoEmbarcada;
            // The type 10 step below sets this to true. Without the reset, a repeated run would
            // skip the checks on the principal ticket.
            semVerificacao_ = false;
            // Read once per run from the database, so the history lines of all tickets touched by
            // one run carry the same time.
            dataHora_ = platform::DateTimeToStr(apoio_.Reserva.DataHoraBanco());

            // The ticket stays sold: a cancelled or refunded one has nothing to unmark. Taking
            // it off its trip is its own agency's; a passenger who did not board is marked
            // where the bus boards, whichever agency sold the ticket.
            {
                // Locks the row before judging its status, and Desmarcar reads it again under the
                // same lock, so the status cannot change in between. An empty result is not
                // refused here: Desmarcar looks up the same key and raises the not-found text.
                platform::Query t(&gravacao_);
                t.SetSQL("SELECT Id, TRIM(IFNULL(SitBilh, '')) FROM DaRod.MSGPA50 WHERE Codigo = :Codigo "
                         "AND Modelo = LPAD(:Modelo, 10, ' ') AND Serie = LPAD(:Serie, 5, ' ') "
                         "AND Bilhete = LPAD(:Bilhete, 10, '0') ORDER BY Id LIMIT 1 FOR UPDATE");
                t.ParamByName("Codigo").SetAsString(Codigo);
                t.ParamByName("Modelo").SetAsString(Modelo);
                t.ParamByName("Serie").SetAsString(Serie);
                t.ParamByName("Bilhete").SetAsString(Bilhete);
                t.Open();
                platform::escritas::Verificado(platform::rpc::rule::State);
                if (!t.IsEmpty()) {
                    const std::string situacao = t.Fields(1).AsString();
                    if (platform::SameText(situacao, "C") || platform::SameText(situacao, "D"))
                        throw platform::Exception("Passagem cancelada ou devolvida.");
                    if (!PassNaoEmbarcada) VerificarPassagemDoPrincipal(gravacao_, t.Fields(0).AsInteger());
                }
            }
            const TDesmarcada principal = Desmarcar(Codigo, Modelo, Serie, Bilhete);

            platform::Query v(&gravacao_);
            v.SetSQL("SELECT PassagemVinculo.Passagem_Id_Vinculada, Passagem.Id, Passagem.Codigo, Passagem.Modelo, "
                     "Passagem.Serie, Passagem.Bilhete FROM PassagemVinculo JOIN DaROD.MSGPA50 AS Passagem ON "
                     "Passagem.Id = PassagemVinculo.Passagem_Id_Vinculada WHERE PassagemVinculo.Passagem_Id_Principal "
                     "= :Id AND PassagemVinculo.Tipo = '10' ORDER BY PassagemVinculo.Id LIMIT 1");
            v.ParamByName("Id").SetAsInteger(principal.Id);
            v.Open();
            if (!v.IsEmpty()) {
                // The key is copied into locals because the query is closed before Desmarcar runs
                // its own statements.
                const int32_t id = v.FieldByName("Id").AsInteger();
                const std::string vc = Texto(v.FieldByName("Codigo")), vm = Texto(v.FieldByName("Modelo")),
                                  vs = Texto(v.FieldByName("Serie")),
                                  vb = PadZeros(platform::Trim(Texto(v.FieldByName("Bilhete"))), 10);
                v.Close();
                vendaslog::Debug(ctx_, "Desmarcando passagem vinculada Id: " + std::to_string(id));
                // The linked ticket follows the principal, which has just passed the checks, and
                // is unmarked without being checked itself.
                semVerificacao_ = true;
                Desmarcar(vc, vm, vs, vb);
            }

            // A type "06" ticket takes along the other tickets listed for the same person and
            // pass. Each is unmarked through Desmarcar, with its own history and links, and then
            // loses its insurance voucher. A refusal for one of them ends the entire run.
            if (platform::SameText(principal.TipoBilh, "06")) {
                platform::MemTable lista;
                platform::DataPacket::FromVariant(
                    apoio_.Pessoa.CarregarListaPessoaPassePassagem(principal.Pessoa_Id, principal.Id))
                    ->LoadIntoMemTable(lista);
                for (lista.First(); !lista.Eof(); lista.Next()) {
                    const int32_t id = lista.FieldByName("Id").AsInteger();
                    // The principal is skipped because it was unmarked above, and only tickets in
                    // the normal state "N" are touched.
                    if (id == principal.Id || !platform::SameText(Texto(lista.FieldByName("SitBilh")), "N")) continue;
                    Desmarcar(Texto(lista.FieldByName("Codigo")), Texto(lista.FieldByName("Modelo")),
                              Texto(lista.FieldByName("Serie")), Texto(lista.FieldByName("Bilhete")));
                    CancelarVoucherSeguro(id);
                }
            }
            CancelarVoucherSeguro(principal.Id);
        });
    } catch (const std::exception& e) {
        // Caught outside EmTransacao, so the context is added after the transaction call has given
        // up, not within a single run.
        vendastransacao::RelancarComContexto(e, "Erro ao desmarcar passagem ");
    }
}

// The names in the list stand in the order of the method's parameters and must change along with
// them.
void TServicoDesmarcacao::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    auto t = table.Service<&TSMVendas::Desmarcacao>();
    t.Publish("DesmarcarPassagem_New", &TServicoDesmarcacao::DesmarcarPassagem_New,
              {"Codigo", "Modelo", "Serie", "Bilhete", "IdosoMotivo", "PassNaoEmbarcada", "pSessao"})
        .Writes(rule::Owner | rule::State,
                "the TSessao must be the principal's and the late-unmark permission the principal user's; "
                "the ticket, locked, is refused when cancelled or refunded, and must be the principal's "
                "unless it is a passenger who did not board, marked where the bus boards");
}

// Gives the published table an instance with an empty session and user 0. It serves only as the
// entry to DesmarcarPassagem_New, which builds the working instance from the caller's session. The
// empty session is static, so it outlives the returned object.
TServicoDesmarcacao TSMVendas::Desmarcacao() {
    static const TSessao semSessao;
    return TServicoDesmarcacao(ContextoDe(*this), *ContextoDe(*this).ConexaoMysqlGravacao(), semSessao, 0,
                               {*SMPessoa(), ApoioGravacao(), [this] { return Verificacoes(); }});
}

// Checks the session against the principal before anything else, then hands the work to a second
// instance carrying that session, whose agency and user names appear in the history texts.
void TServicoDesmarcacao::DesmarcarPassagem_New(const std::string& Codigo, const std::string& Modelo,
                                                const std::string& Serie, const std::string& Bilhete,
                                                const std::string& IdosoMotivo, bool PassNaoEmbarcada,
                                                const TSessao& pSessao) {
    VerificarPrincipalSessao(pSessao);
    // The late-unmark permission is the acting user's: on TCP the principal's.
    const auto principal = PrincipalAtual();
    // With a principal present its user wins: principal 7 and session user 9 give 7. The session's
    // user counts only when there is no principal.
    const int32_t usuario = principal ? principal->Usuario_Id : pSessao.Usuario_Id;
    TServicoDesmarcacao(ctx_, gravacao_, pSessao, usuario, apoio_)
        .DesmarcarPassagem(Codigo, Modelo, Serie, Bilhete, IdosoMotivo, PassNaoEmbarcada);
}
