// uSMPessoaPasseOperacao: the tickets an agent issues under a free pass. Every row of the
// client's packet is checked against its trip and seat, takes over any still valid
// reservation of that seat, and becomes (or rewrites) a zero-fare pass ticket linked to the
// pass and, when asked, to the sale. All rows of one call are one transaction on the
// session's write connection: every ticket is written or none, and the failure's own text
// reaches the caller after the rollback.
//
// Two agents issuing one seat at once, or an agent and a sale of the seat: the one seat
// guard (KaGuardaPoltrona.h) is taken before the seat check and held to the end of the
// transaction, which reads committed rows, so the later one waits and then sees the
// earlier one's ticket.
#include <memory>
#include <string>

#include "host/uContextoChamada.h"
#include "base/KaUtils.h"
#include "base/uClassHistoricoPassagem.h"
#include "base/uTipo_Passagem.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "host/uSMPrincipal.h"
#include "persons/uSMPessoa.h"
#include "persons/uVendaPasse.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "schedules/KaHorario.h"
#include "schedules/KaGuardaPoltrona.h"
#include "schedules/KaDonoSemaforo.h"
#include "schedules/KaVerificaPoltrona.h"
#include "host/uDadosReferencia.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

namespace {

using platform::TDateTime;

// A null column reads as empty text, so codes, names and form keys taken from the packet reach the
// later steps as "" and need no null test of their own.
std::string Campo(platform::DataSet& d, const char* nome) {
    platform::Field& f = d.FieldByName(nome);
    return f.IsNull() ? std::string() : f.AsString();
}
// Null reads as 0. For Poltrona that gives seat 0, written "00"; for Semaforo_Id it means the row
// brings no hold.
int32_t Inteiro(platform::DataSet& d, const char* nome) {
    platform::Field& f = d.FieldByName(nome);
    return f.IsNull() ? 0 : f.AsInteger();
}
// A null column gives a default TDateTime, not an error; DateOf and TimeOf are then applied to
// that value like any other.
TDateTime DataHora(platform::DataSet& d, const char* nome) {
    platform::Field& f = d.FieldByName(nome);
    return f.IsNull() ? TDateTime() : f.AsDateTime();
}

// The open reservations of the seat on this departure that a pass ticket takes over: not
// yet departed by the boarding agency's clock, or sale and ALP reservations while the
// trip's boarding has not been typed in.
constexpr const char* kReservasDaPoltrona =
    "SELECT Consulta.* FROM (   SELECT Reserva.Id   FROM DaRod.MSGPA50 AS Reserva   "
    "JOIN Linha ON Linha.Codigo = Reserva.CodLin   JOIN Horario ON Horario.Linha_Id = Linha.Id AND     "
    "Horario.Sentido = IF(Reserva.Sentido = \"1\", \"Ida\", \"Volta\")   JOIN Viagem ON Viagem.Horario_Id = "
    "Horario.Id AND     Viagem.DataSaida = Reserva.Saida AND     Viagem.HoraSaida = Reserva.HorInic   "
    "LEFT JOIN Seccionamento AS Embarque ON Embarque.Codigo = Reserva.CodEmb   WHERE Reserva.CodLin = :CodLin AND "
    "    Reserva.Saida = :Saida AND     Reserva.HorInic = :HorInic AND     Reserva.Sentido = :Sentido AND     "
    "Reserva.CodEmb = :CodEmb AND     Reserva.Desemb = :Desemb AND     Reserva.Poltrona = :Poltrona AND     "
    "Reserva.TipoBilh = \"04\" AND     Reserva.SitBilh = \"N\" AND     (TIMESTAMP(Reserva.Viagem, "
    "Reserva.HorPart) >= Func_HoraLocalSecc(Embarque.Id, CURRENT_TIMESTAMP) OR     (TRIM(Reserva.Modelo) = "
    "\"RESERVA\" AND TRIM(Reserva.Serie) = :SerieReservaVenda AND     (NOT Func_ExisteDigitacaoCarro(Viagem.Id, "
    "Embarque.Id))) OR      EXISTS(SELECT AlpPassagemReserva.Id FROM AlpPassagemReserva        WHERE "
    "AlpPassagemReserva.MSGPA50_Id = Reserva.Id AND          NOT Func_ExisteDigitacaoCarro(Viagem.Id, "
    "Embarque.Id))) ) AS Consulta ";

// Finds one numbered form by company code, model, series and number, walking from the single item
// through its product to the printed-form tables. The joins are inner ones, so a form that lacks
// any of these rows is not updated, and the statement still succeeds.
constexpr const char* kMarcarImpressoUtilizado =
    "UPDATE ProdutoIndividual   JOIN Produto ON Produto.Id = ProdutoIndividual.Produto_Id   JOIN PessoaEmpresa ON "
    "PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa   JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = "
    "Produto.Id   JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id   JOIN "
    "SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id    SET ProdutoIndividual.Utilizado = "
    "TRUE  WHERE PessoaEmpresa.Codigo  = :Empresa    AND ModeloImpresso.Codigo = :Modelo    AND "
    "SerieImpresso.Codigo  = :Serie    AND ProdutoIndividual.Numero = :Numero";

}  // namespace

void TSMPessoa::PublishPasseOperacao(platform::rpc::MethodTable<TSMPessoa>& t) {
    namespace rule = platform::rpc::rule;
    // The names stand in the same order as the method's parameters; a parameter added or moved in
    // the signature has to be moved here too.
    t.Publish("ConfirmarOperacaoPessoaPasse", &TSMPessoa::ConfirmarOperacaoPessoaPasse,
              {"PessoaPasse_Id", "FVenda_Id", "Passagem", "FImpresso", "Sessao", "eVenda"})
        .Writes(rule::Owner | rule::State,
                "the session object is the principal's and the sale it records into is the principal's "
                "agency's (one recording no agency is refused); a ticket already on a form is rewritten "
                "or linked only when it is the principal's; each seat is taken under the seat guard "
                "and a held or sold seat is refused");
}

// Handles each packet row in a fixed order: trip check, takeover of reservations, loading of the
// ticket by its form key, then either issuing it or only accepting it for linking, and last the
// sale item and the pass link. The later steps need passagemId, which the issuing step supplies
// for a new ticket. An exception in any row leaves the loop and undoes the rows before it as well.
void TSMPessoa::ConfirmarOperacaoPessoaPasse(int32_t PessoaPasse_Id, int32_t FVenda_Id, const Variant& Passagem,
                                             const TImpressoPersistent& FImpresso, const TSessao& Sessao,
                                             bool eVenda) {
    // Runs before the connection is taken and outside the try, so a refused session leaves with
    // its original exception and no transaction begun.
    VerificarPrincipalSessao(Sessao);
    // Each statement and helper that takes a connection below gets this same one; work done on
    // another connection would fall outside the transaction and survive its rollback.
    platform::Connection* c = ContextoDe(*this).ConexaoMysqlGravacao();
    // The seat check after the seat guard must see what the agent holding it committed.
    LeituraConfirmada(c);
    // The transaction is declared inside the try, so it is destroyed during unwinding, before the
    // handler builds the new exception.
    try {
        platform::Transaction t(*c);
        // The tickets go into the sale named: it must be the principal's agency's.
        if (eVenda) VerificarVendaDoPrincipal(*c, FVenda_Id);
        platform::MemTable d;
        if (!Passagem.IsNull()) platform::DataPacket::FromVariant(Passagem)->LoadIntoMemTable(d);
        auto vendas = CriarVendaPasse();
        auto principal = platform::rpc::ServerModule::Create<TSMPrincipal>(Context());
        // One sale moment and one tipoRMD serve the whole packet. The moment comes from the first
        // row's origin, so tickets of the same call carry the same Venda and Hora. Both are read
        // only inside the loop, so an empty packet never uses their defaults.
        TDateTime agora;
        std::string tipoRMD;
        if (!d.IsEmpty()) {
            d.First();
            agora = principal->Seccionamento_DataHora(Campo(d, "Origem_Codigo"));
            tipoRMD = principal->TipoRMD(Sessao.Funcionario_CodigoSAT);
        }
        for (d.First(); !d.Eof(); d.Next()) {
            const std::string sentidoTexto = Campo(d, "Sentido");
            // The direction is kept in two forms: the text goes to the trip check, the seat guard
            // and the seat check, the digit to the reservation query and the ticket row. "Ida" in
            // any letter case gives "1"; any other text, an empty one included, gives "2".
            const std::string sentido = platform::SameText(sentidoTexto, "Ida") ? "1" : "2";
            const int32_t poltronaNum = Inteiro(d, "Poltrona");
            // The ticket table holds the seat as text, so the reservation query must compare the
            // padded form: seat 7 becomes "07", seat 12 stays "12".
            const std::string poltrona = PadLeft(std::to_string(poltronaNum), 2, U'0');
            const std::string linha = Campo(d, "Linha_Codigo");
            // The two moments are not interchangeable. saida identifies the trip and fills Saida
            // and HorInic; viagem fills Viagem and HorPart, which the reservation query compares
            // with the boarding agency's clock. A trip that starts at 22:00 on the 1st and is
            // boarded at 01:30 on the 2nd has a different date in each.
            const TDateTime saida = DataHora(d, "DataHoraSaida");
            const TDateTime viagem = DataHora(d, "DataHoraViagem");
            const std::string embarque = Campo(d, "Embarque_Codigo");
            const std::string desembarque = Campo(d, "Desembarque_Codigo");
            const std::string bEmpresa = Campo(d, "Bilhete_Empresa");
            const std::string bModelo = Campo(d, "Bilhete_Modelo");
            const std::string bSerie = Campo(d, "Bilhete_Serie");
            const std::string bNumero = Campo(d, "Bilhete_Numero");
            const std::string tipoDescricao = Campo(d, "Bilhete_TipoDescricao");

            TKaHorarioVerifica h;
            h.Connection = c;
            h.Linha = linha;
            h.Origem = Campo(d, "Origem_Codigo");
            h.SetEmbarque(embarque);
            h.Destino = Campo(d, "Destino_Codigo");
            h.SetDesembarque(desembarque);
            h.SetSentido(sentidoTexto);
            h.DataSaida = platform::DateOf(saida);
            h.HoraSaida = platform::TimeOf(saida);
            h.Categoria = Campo(d, "Categoria_Codigo");
            h.Poltrona = poltronaNum;
            h.Metodo = hvDataSaida;
            h.DataRef = platform::Now();
            // Executar reports failure by its return value, so it is turned into an exception
            // here; otherwise the row would go on with a trip that was not accepted.
            if (!h.Executar()) throw platform::Exception(h.MsgErro());

            {
                platform::Query q(c);
                q.SetSQL(kReservasDaPoltrona);
                q.ParamByName("CodLin").SetAsString(linha);
                q.ParamByName("Saida").SetAsDate(platform::DateOf(saida));
                q.ParamByName("HorInic").SetAsTime(platform::TimeOf(saida));
                q.ParamByName("Sentido").SetAsString(sentido);
                q.ParamByName("CodEmb").SetAsString(embarque);
                q.ParamByName("Desemb").SetAsString(desembarque);
                q.ParamByName("Poltrona").SetAsString(poltrona);
                // Used by just one branch of the query: a "RESERVA" row of this series still
                // qualifies after its boarding time, as long as the trip's boarding has not been
                // typed in.
                q.ParamByName("SerieReservaVenda").SetAsString("99999");
                q.Open();
                for (; !q.Eof(); q.Next()) {
                    const int32_t reserva = q.FieldByName("Id").AsInteger();
                    platform::Query u(c);
                    // Status "S" takes the row out of the query's "N" filter, so a later packet
                    // row for the same seat does not take over the same reservation again.
                    u.SetSQL("UPDATE DaRod.MSGPA50 SET SitBilh = \"S\" WHERE Id = :Id");
                    u.ParamByName("Id").SetAsInteger(reserva);
                    u.ExecSQL();
                    // The entry is filed under the reservation's id but names the form of the pass
                    // ticket, which lets a reader go from the replaced reservation to its
                    // successor. It is written on c, so it disappears if the takeover is rolled
                    // back.
                    dadosreferencia::GravarHistoricoPassagem(
                        reserva,
                        "Operação.....: Substituição de reserva\r\nServidor DS..: " +
                            std::to_string(ContextoDe(*this).ServidorDS()) + "\r\nData e hora..: " +
                            platform::DateTimeToStr(vendas->DataHoraBanco()) + " ( Servidor ) \r\nSeccionamento: " +
                            Sessao.Seccionamento_Codigo + " - " + Sessao.Seccionamento_Nome +
                            "\r\nUsuário......: " + Sessao.Funcionario_CodigoSAT + " - " +
                            Sessao.Funcionario_NomeUsual + "\r\nEmpresa......: " + bEmpresa +
                            "\r\nModelo.......: " + bModelo + "\r\nSérie........: " + bSerie +
                            "\r\nBilhete......: " + PadLeft(bNumero, 10, U'0'),
                        c);
                }
            }

            // Id 0 in the result means that no ticket is stored under this form key; the same
            // object is then filled in as the new ticket.
            std::unique_ptr<TMSGPA50> n = vendas->CarregarPassagemConfirmacao(bEmpresa, bModelo, bSerie, bNumero, c);
            ContextoDe(*this).InserirLog("CarregarPassagemConfirmacao");
            // A pass ticket rewritten from its stored row is of the plain kind.
            if (n->Id != 0) n->Tipo = "1";
            // The ticket is found by its form's key, whoever issued it: another agency's is
            // neither rewritten nor linked into this sale and pass, where every owner check
            // would then count it the operator's.
            if (n->Id != 0) VerificarPassagemDoPrincipal(*c, n->Id);
            platform::escritas::Verificado(platform::rpc::rule::State);
            // Stands before the choice between issuing and linking, so a cancelled or returned
            // ticket can be neither rewritten nor attached to the pass.
            if (n->SitBilh == "C" || n->SitBilh == "D") throw platform::Exception("Passagem cancelada ou devolvida.");
            // An existing ticket whose form is already used is only linked: its own id goes to
            // the sale item and the pass link.
            int32_t passagemId = n->Id;
            // Three cases: Id 0 issues a new ticket whatever the flag says; a stored ticket with
            // Utilizado false is rewritten; a stored ticket with Utilizado true goes to the branch
            // below. FImpresso belongs to the call, not to the row, so one flag decides for the
            // whole packet.
            if (n->Id == 0 || !FImpresso.Utilizado) {
                // The agent's code becomes Operador and OpConfir of the ticket and the user of its
                // history, so it is required only where a ticket is written, not for a plain link.
                if (Sessao.Funcionario_CodigoSAT.empty())
                    throw platform::Exception("O passe \"" + std::to_string(PessoaPasse_Id) +
                                              "\" não pode ser confirmado porque o agente emitente não foi informado.");
                GuardarPoltrona(c, linha, sentidoTexto, saida, saida, poltronaNum);
                TKaVerificaPoltrona v;
                v.Connection = c;
                v.Agencia = Sessao.Seccionamento_Codigo;
                v.Agente = Sessao.Funcionario_CodigoSAT;
                v.Linha = linha;
                v.DataSaida = platform::DateOf(saida);
                v.HoraSaida = platform::TimeOf(saida);
                v.Sentido = sentidoTexto;
                v.Embarque = embarque;
                v.Desembarque = desembarque;
                v.Poltrona = poltronaNum;
                // Reservations this pass may replace have already left status "N" above, so the
                // check has no need to override others.
                v.PodeSobreporReserva = false;
                v.Semaforo_Id = Inteiro(d, "Semaforo_Id");
                // The hold is skipped by the check and released below: the caller's only.
                ExigirSemaforoDoChamador(*c, v.Semaforo_Id, poltronaNum);
                // No result is read here: a refusal has to come as an exception, and it comes
                // before a field of the ticket is changed.
                v.Verificar();

                TMSGPA50& m = *n;
                m.Codigo = bEmpresa;
                // Key parts are stored at fixed widths: model 10 and series 5 padded with spaces,
                // number 10 padded with zeros. Series "12" becomes "   12" and number "1234"
                // becomes "0000001234". The model is also cut to 10 characters.
                m.Modelo = platform::CharSubstr(PadLeft(platform::Trim(bModelo), 10, U' '), 0, 10);
                m.Serie = PadLeft(platform::Trim(bSerie), 5, U' ');
                m.Bilhete = PadLeft(bNumero, 10, U'0');
                m.Empresa = Campo(d, "Empresa_Codigo");
                m.CodLin = m.Linha = linha;
                m.Sentido = sentido;
                m.Categ = Campo(d, "Categoria_Codigo");
                m.Venda = platform::DateOf(agora);
                m.Hora = platform::TimeOf(agora);
                m.Saida = platform::DateOf(saida);
                m.HorInic = platform::TimeOf(saida);
                m.Viagem = platform::DateOf(viagem);
                m.HorPart = platform::TimeOf(viagem);
                m.CodOrig = Campo(d, "Origem_Codigo");
                m.CodDes = Campo(d, "Destino_Codigo");
                m.CodEmb = embarque;
                m.Desemb = desembarque;
                m.Poltrona = poltrona;
                // A default Currency is zero. Setting all six amounts also clears those a
                // rewritten ticket had before.
                m.Tarifa = m.Seguro = m.TaxaEmb = m.Pedagio = m.Balsa = m.ExcBag = platform::Currency();
                m.TipVenda = "1";
                m.CodAgExt = Sessao.Seccionamento_Codigo;
                // Only "Normal" gives "05"; every other description, "Deficiente" and an empty one
                // included, gives "06".
                m.TipoBilh = platform::SameText(tipoDescricao, "Normal") ? "05" : "06";
                m.SitBilh = "N";
                m.NomePass = Campo(d, "Passageiro_Nome");
                m.NumDoc = Campo(d, "Passageiro_NumDoc");
                m.OrgExp = Campo(d, "Passageiro_OrgExpDoc");
                m.Fone = Campo(d, "Passageiro_Telefone");
                m.Operador = m.OpConfir = Sessao.Funcionario_CodigoSAT;
                m.CodOAg = tipoRMD;
                m.Classe = "02";
                m.TipLin = principal->CalcTipLin(m.CodOrig, m.CodDes);
                // Takes its arguments from the ticket itself, so Viagem, TipoBilh, TipLin, Classe,
                // CodOAg and CodAgExt must be assigned before this call. TipoSI is not assigned
                // here and goes in as it was loaded.
                m.NumRMD = principal->GerarNumRmd(m.Viagem, m.TipoBilh, m.TipLin, m.Classe, m.TipoSI, m.CodOAg,
                                                  m.CodAgExt);

                THistoricoPassagem hist;
                hist.Operacao = "Confirmação de passe - " + tipoDescricao;
                hist.Seccionamento_Codigo = Sessao.Seccionamento_Codigo;
                hist.Seccionamento_Nome = Sessao.Seccionamento_Nome;
                hist.Usuario_CodigoSAT = Sessao.Funcionario_CodigoSAT;
                hist.Usuario_Nome = Sessao.Funcionario_NomeUsual;
                hist.Texto = "Linha........: " + linha + "\r\nDescrição....: " + principal->Linha_Descricao(linha) +
                             "\r\nData saída...: " + platform::DateToStr(saida) +
                             "\r\nHora saída...: " + platform::FormatDateTime("hh:nn", saida);
                // passagemId is still 0 for a new ticket; this call has to fill it, since the sale
                // item and the pass link below use it.
                vendas->GravarMSGP50(m, hist, passagemId, c);

                platform::Query q(c);
                // The hold goes only after the ticket is written, and in the same transaction, so
                // a rollback brings it back.
                q.SetSQL("DELETE FROM DaRod.MSGPA90 WHERE Id = :Id");
                q.ParamByName("Id").SetAsInteger(Inteiro(d, "Semaforo_Id"));
                q.ExecSQL();
            } else if (platform::StrToIntDef(platform::Trim(n->Poltrona), 0) > 0) {
                // A ticket that is only linked must not have a seat yet. A stored "07" reads as 7
                // and is refused; blank, "00" or non-numeric text reads as 0 and passes.
                throw platform::Exception("A passagem \"" + bNumero +
                                          "\" não pode ser confirmada porque já está marcada.");
            }
            // Applies to issued and linked tickets alike, but only for this description; for other
            // kinds this method leaves the form's Utilizado as it is.
            if (platform::SameText(tipoDescricao, "Deficiente")) {
                platform::Query q(c);
                q.SetSQL(kMarcarImpressoUtilizado);
                q.ParamByName("Empresa").SetAsString(bEmpresa);
                q.ParamByName("Modelo").SetAsString(platform::Trim(bModelo));
                q.ParamByName("Serie").SetAsString(platform::Trim(bSerie));
                // Numero is compared as an integer, so padding does not matter: "0000001234" gives
                // 1234. Text that is not a number gives 0.
                q.ParamByName("Numero").SetAsInteger(platform::StrToIntDef(platform::Trim(bNumero), 0));
                q.ExecSQL();
            }
            // FVenda_Id is used only when eVenda is set, the same condition under which its owner
            // was verified at the start.
            if (eVenda) vendas->GravarVendaItemReserva(FVenda_Id, passagemId, c);
            platform::Query q(c);
            q.SetSQL("INSERT INTO PessoaPassePassagem(PessoaPasse_Id, MSGPA50_Id) "
                     "VALUES(:PessoaPasse_Id, :MSGPA50_Id) ");
            q.ParamByName("PessoaPasse_Id").SetAsInteger(PessoaPasse_Id);
            q.ParamByName("MSGPA50_Id").SetAsInteger(passagemId);
            q.ExecSQL();
        }
        t.Commit();
    } catch (const std::exception& e) {
        // Any standard exception leaves as a platform::Exception with the same message; callers
        // can rely on the text but not on the original type.
        throw platform::Exception(platform::MessageOf(e));
    }
}
