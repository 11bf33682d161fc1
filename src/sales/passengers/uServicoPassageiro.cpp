// uServicoPassageiro: the passenger written on a ticket (read for the correction screen,
// corrected with a history entry) and the small writers the point of sale calls between
// the steps of a sale: the ticket's sale date, the BP-e access key of the point of sale,
// the instalment exception a sale used, extra charges waived, a round trip with open
// return, a reopened sale and the requisition links of an ALP.
//
// TServicoPassageiro (passengers/uServicoPassageiro.h) and its publication on the sales
// module. Everything
// runs on the session's write connection. The two corrections group their
// writes in one transaction level; the other writers join whatever transaction the caller
// holds open, statement by statement.
#include <cmath>
#include <string>

#include "base/KaUtils.h"
#include "base/uClassHistoricoPassagemTransfer.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Pessoa.h"
#include "base/uTipo_Sessao.h"
#include "base/uUtil.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "sales/passengers/uServicoPassageiro.h"
#include "sales/uRegrasEscrita.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasConexoes.h"
#include "sales/uVendasTransacao.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"
#include "sales/recording/uMovimentosVenda.h"
#include "platform/db/DbError.h"

namespace {

constexpr const char* kMsgPassageiroNaoEncontrado = "Dados do passageiro não encontrado...";
constexpr const char* kMsgPassagemWeb =
    "Não é possível alterar os dados do passageiro \rpois se trata de uma passagem web.";
// The two prefixes tell the operator which step of a correction failed: this one covers the ticket
// row and its history entry, the next one the birth date on the complement.
constexpr const char* kMsgErroDadosPassageiro = "Erro ao atualizar dados do passageiro: ";
constexpr const char* kMsgErroComplemento = "Erro ao atualizar complemento do passageiro: ";
constexpr const char* kMsgVoltaNaoEncontrada = "Passagem de volta não encontrada.";

// The ticket key as the sale wrote it: model and series right-aligned in 10 and 5.
void VincularChave(platform::Query& q, const std::string& Codigo, const std::string& Modelo,
                   const std::string& Serie, const std::string& Bilhete) {
    q.ParamByName("Codigo").SetAsString(Codigo);
    // Model "1" is bound as nine blanks and the 1, series "2" as four blanks and the 2. The
    // company code and ticket number are bound as received, so a caller has to pass them in the
    // form in which they are stored.
    q.ParamByName("Modelo").SetAsString(PadLeft(Modelo, 10));
    q.ParamByName("Serie").SetAsString(PadLeft(Serie, 5));
    q.ParamByName("Bilhete").SetAsString(Bilhete);
}

// A query using this filter must name the ticket table Passagem and bind all four parameters,
// which VincularChave does. Renaming a parameter here means renaming it there as well.
constexpr const char* kFiltroChave =
    "Passagem.Codigo = :Codigo AND Passagem.Modelo = :Modelo AND Passagem.Serie = :Serie "
    "AND Passagem.Bilhete = :Bilhete";

// Whether the ticket was issued or is held for an internet ALP: the web platform owns its
// passenger data.
bool PassagemAlpInternet(platform::Connection* c, int32_t Passagem_Id) {
    platform::Query q(c);
    // One EXISTS looks through the reservations, the other through the issued passages, so a
    // ticket counts as web from the moment it is held. :Id stands in both halves but is bound
    // once, by name.
    q.SetSQL(
        "SELECT EXISTS (SELECT 1 FROM AlpPassagemReserva AS Reserva "
        "  JOIN AlpPassagem ON AlpPassagem.Id = Reserva.AlpPassagem_Id JOIN Alp ON Alp.Id = AlpPassagem.ALP_Id "
        "  WHERE Reserva.MSGPA50_Id = :Id AND Alp.Tipo = 'INTERNET') "
        "OR EXISTS (SELECT 1 FROM AlpPassagemEmitida AS Emitida "
        "  JOIN AlpPassagem ON AlpPassagem.Id = Emitida.ALPPassagem_Id JOIN Alp ON Alp.Id = AlpPassagem.ALP_Id "
        "  WHERE Emitida.MSGPA50_Id = :Id AND Alp.Tipo = 'INTERNET') AS Web");
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.Open();
    // A SELECT of EXISTS answers exactly one row holding 0 or 1, also for an unknown ticket, which
    // is why the field is read without testing for an empty result.
    return q.Fields(0).AsInteger() != 0;
}

// On TCP the history entry must name the principal's agency and the principal's own
// employee code: the entry is what an auditor reads of the correction.
void VerificarHistoricoDoPrincipal(const TServicoPassageiro::TConexao& Leitura, const THistoricoPassagem& h) {
    // Placed ahead of the early return so that it is called on every path, including sessions that
    // are not bound to a principal.
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    if (!SessaoVinculadaAoPrincipal()) return;
    VerificarPrincipalSeccionamentoCodigo(h.Seccionamento_Codigo);
    const auto p = PrincipalAtual();
    if (!p) throw platform::Exception(kMsgSessaoNaoAutenticada);
    // The read connection is asked for only here, after the agency matched; an unbound session has
    // returned by now and never requests one.
    platform::Query q(Leitura());
    q.SetSQL("SELECT PessoaFuncionario.CodigoSAT FROM VRK.Usuarios "
             "JOIN VRK.PessoaFuncionario ON PessoaFuncionario.Id = Usuarios.Pessoa_Id_Funcionario "
             "WHERE Usuarios.IdUser = :Usuario");
    q.ParamByName("Usuario").SetAsInteger(p->Usuario_Id);
    q.Open();
    // No user row, a null employee code and a different code all end in the same refusal. IsEmpty
    // comes first because the field may be read only when there is a row. Both codes are trimmed,
    // so a stored "123 " still matches an entry carrying "123".
    if (q.IsEmpty() || q.Fields(0).IsNull() ||
        platform::Trim(q.Fields(0).AsString()) != platform::Trim(h.Usuario_CodigoSAT))
        throw platform::Exception("O usuário do histórico não é o usuário desta sessão.");
}

// All four columns are overwritten on each call, and an empty argument is written like any other
// value. A caller that means to change only the phone must therefore pass the current name,
// document and issuing body too, normally the ones a loader gave it.
void AtualizarPassageiro(platform::Connection* c, int32_t Id, const std::string& Nome, const std::string& Documento,
                         const std::string& OrgaoExpedidor, const std::string& Telefone) {
    platform::Query q(c);
    q.SetSQL("UPDATE DaROD.MSGPA50 SET NomePass = :Nome, NumDoc = :NumDoc, OrgExp = :OrgExp, Fone = :Fone "
             "WHERE Id = :Id");
    q.ParamByName("Nome").SetAsString(Nome);
    q.ParamByName("NumDoc").SetAsString(Documento);
    q.ParamByName("OrgExp").SetAsString(OrgaoExpedidor);
    q.ParamByName("Fone").SetAsString(Telefone);
    q.ParamByName("Id").SetAsInteger(Id);
    q.ExecSQL();
}

// The id of the ticket of that key on the connection; 0 when none.
int32_t IdPassagem(platform::Connection* c, const std::string& Codigo, const std::string& Modelo,
                   const std::string& Serie, const std::string& Bilhete) {
    platform::Query q(c);
    // Should several tickets share a key, the lowest id wins. Both loaders order the same way, so
    // the ticket paired by VincularVendaCasada is the one the correction screen would show for
    // that key.
    q.SetSQL(std::string("SELECT Passagem.Id FROM DaROD.MSGPA50 AS Passagem WHERE ") + kFiltroChave +
             " ORDER BY Passagem.Id LIMIT 1");
    VincularChave(q, Codigo, Modelo, Serie, Bilhete);
    q.Open();
    return q.IsEmpty() ? 0 : q.Fields(0).AsInteger();
}

// The ticket corrected, and the one its entry is written on, are the principal's agency's.
void VerificarCorrecaoDoPrincipal(platform::Connection& c, int32_t Passagem_Id, const THistoricoPassagem& h) {
    // The entry can sit on another ticket than the corrected one: correcting 70 with an entry on
    // 71 checks both, while an entry on 70 itself needs only the first check. Both checks come
    // before the first write.
    VerificarPassagemDoPrincipal(c, Passagem_Id);
    if (h.Passagem_Id != Passagem_Id) VerificarPassagemDoPrincipal(c, h.Passagem_Id);
}

}  // namespace

// Every method is registered with either Reads or Writes, and each Writes states the rule its body
// enforces. The names in braces follow the order of the method's parameters, so a change to a
// signature has to be made here as well. Adding a writer under rule::Owner means calling the
// matching Verificar function in it before it writes.
void TServicoPassageiro::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    namespace rule = platform::rpc::rule;
    // Shared by both corrections because they pass through the same two checks:
    // VerificarHistoricoDoPrincipal for the entry's agency and employee,
    // VerificarCorrecaoDoPrincipal for the tickets.
    constexpr const char* kRegraHistorico =
        "the history entry names the principal's agency and employee, and the ticket "
        "corrected and the one the entry is written on are the principal's agency's";
    auto t = table.Service<&TSMVendas::Passageiro>();
    t.Publish("CarregarDadosPassageiro", &TServicoPassageiro::CarregarDadosPassageiro, {"pMSGP50", "VerificarPassagemWEB"})
        .Reads();
    t.Publish("CarregarDadosPassageiroPassagem", &TServicoPassageiro::CarregarDadosPassageiroPassagem,
              {"pDados", "VerificarPassagemWEB"}).Reads();
    t.Publish("AlterarDadosPassageiro", &TServicoPassageiro::AlterarDadosPassageiro, {"pMSGP50", "pHistorico"})
        .Writes(rule::Owner, kRegraHistorico);
    t.Publish("AlterarDadosPassageiroPassagem", &TServicoPassageiro::AlterarDadosPassageiroPassagem,
              {"pDados", "pHistorico"})
        .Writes(rule::Owner, kRegraHistorico);
    t.Publish("AtualizarDataHora", &TServicoPassageiro::AtualizarDataHora, {"Passagem_Id", "DataHora"})
        .Writes(rule::Owner, regrasvendas::kPassagemDaAgencia);
    t.Publish("IncluirChaveAcesso", &TServicoPassageiro::IncluirChaveAcesso, {"pPassagem_Id", "sChaveAcesso", "vChaveAcesso"})
        .Writes(rule::Owner, regrasvendas::kPassagemDaAgencia);
    t.Publish("IncluirVendaParcelamentoExcecaoItem", &TServicoPassageiro::IncluirVendaParcelamentoExcecaoItem,
              {"iVendaParcelamentoExcecao_Id", "iVenda_Id"})
        .Writes(rule::Owner, regrasvendas::kVendaDaAgencia);
    t.Publish("ExcluirVendaParcelamentoExcecaoItem", &TServicoPassageiro::ExcluirVendaParcelamentoExcecaoItem,
              {"iVendaParcelamentoExcecao_id"})
        .Writes(rule::Owner,
                "the row's sale is the principal's agency's (or was asked by it); a row whose "
                "sale is gone is refused");
    t.Publish("NaoCobrarAdicionais", &TServicoPassageiro::NaoCobrarAdicionais, {"Passagem_Id"})
        .Writes(rule::Owner, regrasvendas::kPassagemDaAgencia);
    t.Publish("VincularVendaCasada", &TServicoPassageiro::VincularVendaCasada,
              {"pPassagem_Id_Ida", "pEmpresa", "pModelo", "pSerie", "pBilhete", "pSessao"})
        .Writes(rule::Owner,
                "the session is the principal's and both tickets are the principal's agency's");
    t.Publish("VoltarVendaPendente", &TServicoPassageiro::VoltarVendaPendente, {"pVenda_Id"})
        .Writes(rule::Owner, regrasvendas::kVendaDaAgencia);
    // No owner rule is declared since ValidarAlpRequisicao makes no owner check; that holds only
    // as long as its INSERT takes its values from the ALP and not from the caller.
    t.Publish("ValidarAlpRequisicao", &TServicoPassageiro::ValidarAlpRequisicao, {"Alp_id"})
        .Writes(rule::None,
                "only completes the requisition links an ALP of the requisition kind already "
                "implies, once each; it writes nothing a caller chooses");
}

// pMSGP50 goes in with the ticket key and comes back filled. The fields are assigned only after
// the ticket was found and passed the web check, so a refused call leaves the caller's object as
// it was. The Id set here is what AlterarDadosPassageiro later uses to find the row.
void TServicoPassageiro::CarregarDadosPassageiro(TMSGPA50& pMSGP50, bool VerificarPassagemWEB) {
    platform::Connection* c = &gravacao_;
    platform::Query q(c);
    q.SetSQL(std::string("SELECT Passagem.Id, Passagem.NomePass, Passagem.NumDoc, Passagem.OrgExp, Passagem.Fone, "
                         "Passagem.TipoBilh FROM DaROD.MSGPA50 AS Passagem WHERE ") +
             kFiltroChave + " ORDER BY Passagem.Id LIMIT 1");
    VincularChave(q, pMSGP50.Codigo, pMSGP50.Modelo, pMSGP50.Serie, pMSGP50.Bilhete);
    q.Open();
    if (q.IsEmpty()) throw platform::Exception(kMsgPassageiroNaoEncontrado);
    const int32_t id = q.FieldByName("Id").AsInteger();
    // With the flag off the extra query is not run at all.
    if (VerificarPassagemWEB && PassagemAlpInternet(c, id)) throw platform::Exception(kMsgPassagemWeb);
    pMSGP50.Id = id;
    pMSGP50.NomePass = q.FieldByName("NomePass").AsString();
    pMSGP50.NumDoc = q.FieldByName("NumDoc").AsString();
    pMSGP50.OrgExp = q.FieldByName("OrgExp").AsString();
    pMSGP50.Fone = q.FieldByName("Fone").AsString();
    pMSGP50.TipoBilh = q.FieldByName("TipoBilh").AsString();
}

void TServicoPassageiro::CarregarDadosPassageiroPassagem(TDadosPassageiro& pDados, bool VerificarPassagemWEB) {
    platform::Connection* c = &gravacao_;
    platform::Query q(c);
    // The LEFT JOIN keeps a ticket that has no complement, with its passenger id and birth date
    // null. Where there are several complements, the order by Complemento.Id takes the oldest id.
    // DATE() drops a time of day stored with the birth date.
    q.SetSQL(std::string("SELECT Passagem.Id, Passagem.NomePass, Passagem.NumDoc, Passagem.OrgExp, Passagem.Fone, "
                         "Passagem.TipoBilh, Complemento.Passageiro_Id, "
                         "DATE(Complemento.PassageiroDataNascimento) AS PassageiroDataNascimento "
                         "FROM DaROD.MSGPA50 AS Passagem "
                         "LEFT JOIN DaROD.MSGPA50Complemento AS Complemento ON Complemento.MSGPA50_Id = Passagem.Id "
                         "WHERE ") +
             kFiltroChave + " ORDER BY Passagem.Id, Complemento.Id LIMIT 1");
    VincularChave(q, pDados.Codigo, pDados.Modelo, pDados.Serie, pDados.Bilhete);
    q.Open();
    if (q.IsEmpty()) throw platform::Exception(kMsgPassageiroNaoEncontrado);
    const int32_t id = q.FieldByName("Id").AsInteger();
    if (VerificarPassagemWEB && PassagemAlpInternet(c, id)) throw platform::Exception(kMsgPassagemWeb);
    pDados.Id = id;
    // 0 stands for both a ticket with no complement and a complement that names no passenger.
    pDados.Passageiro_Id = q.FieldByName("Passageiro_Id").IsNull() ? 0 : q.FieldByName("Passageiro_Id").AsInteger();
    pDados.Passageiro_Nome = q.FieldByName("NomePass").AsString();
    pDados.Passageiro_Documento = q.FieldByName("NumDoc").AsString();
    pDados.Passageiro_TipoDoc = q.FieldByName("OrgExp").AsString();
    pDados.Passageiro_Telefone = q.FieldByName("Fone").AsString();
    const auto& nascimento = q.FieldByName("PassageiroDataNascimento");
    // A missing birth date travels as 0, the same value AlterarDadosPassageiroPassagem reads as
    // "keep what is there". Loading and saving a passenger without one therefore writes no date.
    pDados.Passageiro_DataNascimento = nascimento.IsNull() ? TDateTime(0) : nascimento.AsDateTime();
    pDados.TipoBilh = q.FieldByName("TipoBilh").AsString();
}

namespace {

// The passenger's name, document and phone on ticket `id` with its history entry, then
// `depois(c)` for what the member writes besides, in one level: a correction nobody can
// trace is not kept. A correction lost to another terminal's lock (the history and the
// complement's index are written by every sale) runs again whole, so each step words its
// failure with RelancarComContexto, which lets such a conflict through.
template <class Depois>
void CorrigirEmRodadas(platform::Connection& conexao, int32_t id, const std::string& nome, const std::string& documento,
                       const std::string& tipoDocumento, const std::string& telefone, const THistoricoPassagem& h,
                       Depois&& depois) {
    try {
        // The body may run more than once, so it and `depois` must not change anything outside the
        // database that a second round would read. Everything they use is captured by reference
        // and stays unchanged between rounds.
        vendastransacao::EmTransacao(conexao, "Correção do passageiro", [&](platform::Connection& c) {
            // Repeated in each round, before the first UPDATE, and kept outside the inner try so
            // that a refusal reaches the caller without the "Erro ao atualizar" prefix.
            VerificarCorrecaoDoPrincipal(c, id, h);
            try {
                AtualizarPassageiro(&c, id, nome, documento, tipoDocumento, telefone);
                // In the same try as the ticket's UPDATE: if the entry cannot be written the
                // exception leaves the transaction, and the new passenger data goes with it.
                GravarHistoricoOperacao(c, h);
            } catch (const std::exception& e) {
                vendastransacao::RelancarComContexto(e, kMsgErroDadosPassageiro);
            }
            // Outside the inner try on purpose. `depois` words its own failures, and inside it a
            // complement error would carry both prefixes.
            depois(c);
        });
    } catch (const std::exception& e) {
        vendastransacao::RelancarComContexto(e, "");
    }
}

}  // namespace

void TServicoPassageiro::AlterarDadosPassageiro(const TMSGPA50& pMSGP50, const THistoricoPassagem& pHistorico) {
    // The entry is checked before the transaction starts, on the read connection, so an entry in
    // another employee's name is turned away without taking a lock on the ticket.
    VerificarHistoricoDoPrincipal(leitura_, pHistorico);
    // The ticket is picked by Id, not by its key; an object filled only with company, model,
    // series and number has to go through CarregarDadosPassageiro first. The empty function means
    // that nothing is written besides the ticket and its entry.
    CorrigirEmRodadas(gravacao_, pMSGP50.Id, pMSGP50.NomePass, pMSGP50.NumDoc, pMSGP50.OrgExp, pMSGP50.Fone, pHistorico,
                      [](platform::Connection&) {});
}

void TServicoPassageiro::AlterarDadosPassageiroPassagem(const TDadosPassageiro& pDados, const THistoricoPassagem& pHistorico) {
    VerificarHistoricoDoPrincipal(leitura_, pHistorico);
    // Passageiro_TipoDoc goes into the argument stored in OrgExp, the column
    // CarregarDadosPassageiroPassagem fills it from, so the pair must be changed together.
    CorrigirEmRodadas(
        gravacao_, pDados.Id, pDados.Passageiro_Nome, pDados.Passageiro_Documento, pDados.Passageiro_TipoDoc,
        pDados.Passageiro_Telefone, pHistorico, [&](platform::Connection& c) {
            // No birth date (0, or absent) keeps the one the complement has.
            if (pDados.Passageiro_DataNascimento.IsUnset() || pDados.Passageiro_DataNascimento.Value == 0) return;
            try {
                platform::Query q(&c);
                // Updates every complement of the ticket, so the loader, which reads just one of
                // them, sees the new date whichever it picks. No complement is created for a
                // ticket that has none.
                q.SetSQL("UPDATE DaROD.MSGPA50Complemento SET PassageiroDataNascimento = :Nascimento "
                         "WHERE MSGPA50_Id = :Id");
                q.ParamByName("Nascimento").SetAsDate(pDados.Passageiro_DataNascimento);
                q.ParamByName("Id").SetAsInteger(pDados.Id);
                q.ExecSQL();
            } catch (const std::exception& e) {
                vendastransacao::RelancarComContexto(e, kMsgErroComplemento);
            }
        });
}

void TServicoPassageiro::AtualizarDataHora(int32_t Passagem_Id, TDateTime DataHora) {
    // Raises before the UPDATE when the ticket is not the principal's agency's, so a refused call
    // changes nothing.
    VerificarPassagemDoPrincipal(gravacao_, Passagem_Id);
    platform::Query q(&gravacao_);
    // One value feeds two columns: a sale at 14:30 leaves its day in Venda and 14:30 in Hora. The
    // form print later shows Venda as DataVenda.
    q.SetSQL("UPDATE DaROD.MSGPA50 SET Venda = :Data, Hora = :Hora WHERE Id = :Id");
    q.ParamByName("Data").SetAsDate(DataHora);
    q.ParamByName("Hora").SetAsTime(DataHora);
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.ExecSQL();
}

void TServicoPassageiro::IncluirChaveAcesso(int32_t pPassagem_Id, const std::string& sChaveAcesso,
                                            TDadosChaveAcesso& vChaveAcesso) {
    platform::Connection* c = &gravacao_;
    VerificarPassagemDoPrincipal(*c, pPassagem_Id);
    platform::Query q(c);
    // The key goes to all BP-e items of the ticket in one statement. A ticket without such an item
    // changes no row and raises nothing, and the ticket's data is still answered below.
    q.SetSQL("UPDATE VendaItemBPE SET ChaveAcessoVRK = :Chave WHERE MSGPA50_Id = :Id");
    q.ParamByName("Chave").SetAsString(sChaveAcesso);
    q.ParamByName("Id").SetAsInteger(pPassagem_Id);
    q.ExecSQL();
    // The MIN(E.Id) subquery picks one company row when several share a code, so the join cannot
    // multiply the ticket. Both joins are LEFT, so an unknown company only leaves the name null.
    // The seat is made numeric: '07' gives 7, while a blank or null seat becomes '0' and then 0.
    q.SetSQL(
        "SELECT Passagem.Codigo, Pessoa.NomeUsual, Passagem.Modelo, Passagem.Serie, Passagem.Bilhete, "
        "Passagem.CodOrig, Passagem.CodDes, CAST(IFNULL(NULLIF(TRIM(Passagem.Poltrona), ''), '0') AS SIGNED) AS Poltrona "
        "FROM DaROD.MSGPA50 AS Passagem "
        "LEFT JOIN PessoaEmpresa ON PessoaEmpresa.Id = (SELECT MIN(E.Id) FROM PessoaEmpresa AS E "
        "  WHERE E.Codigo = Passagem.Codigo) "
        "LEFT JOIN Pessoa ON Pessoa.Id = PessoaEmpresa.Pessoa_Id "
        "WHERE Passagem.Id = :Id");
    q.ParamByName("Id").SetAsInteger(pPassagem_Id);
    q.Open();
    if (q.IsEmpty()) return;
    vChaveAcesso.BilheteEmpresa = q.FieldByName("Codigo").AsString();
    vChaveAcesso.EmpresaNomeUsual = q.FieldByName("NomeUsual").AsString();
    vChaveAcesso.BilheteModelo = q.FieldByName("Modelo").AsString();
    vChaveAcesso.BilheteSerie = q.FieldByName("Serie").AsString();
    vChaveAcesso.BilheteNumero = q.FieldByName("Bilhete").AsString();
    vChaveAcesso.Origem_Codigo = q.FieldByName("CodOrig").AsString();
    vChaveAcesso.Destino_Codigo = q.FieldByName("CodDes").AsString();
    vChaveAcesso.Poltrona = q.FieldByName("Poltrona").AsInteger();
    // Echoes the argument; the stored key is not read back.
    vChaveAcesso.ChaveAcesso = sChaveAcesso;
}

bool TServicoPassageiro::IncluirVendaParcelamentoExcecaoItem(int32_t iVendaParcelamentoExcecao_Id, int32_t iVenda_Id) {
    platform::Connection* c = &gravacao_;
    VerificarVendaDoPrincipal(*c, iVenda_Id);
    // The sale's row is the lock two sessions recording one sale meet on: the second waits
    // and then sees the first one's row.
    platform::Transaction t(*c);
    platform::Query q(c);
    // Run only for its lock, and the result is not looked at. The lock lasts until the transaction
    // ends, so it covers both the search for an existing row and the insert.
    q.SetSQL("SELECT Id FROM Venda WHERE Id = :Venda FOR UPDATE");
    q.ParamByName("Venda").SetAsInteger(iVenda_Id);
    q.Open();
    // Has to follow the lock. Searched before it, two sessions could both find no row and both
    // insert one.
    q.SetSQL("SELECT 1 FROM VendaParcelamentoExcecaoItem WHERE Venda_Id = :Venda LIMIT 1");
    q.ParamByName("Venda").SetAsInteger(iVenda_Id);
    q.Open();
    // A sale that already has a row keeps it whatever exception is passed now: with exception 3 on
    // record, a call with 5 inserts nothing and still answers true.
    if (q.IsEmpty()) {
        q.SetSQL("INSERT INTO VendaParcelamentoExcecaoItem (VendaParcelamentoExcecao_Id, Venda_Id) "
                 "VALUES (:Excecao, :Venda)");
        q.ParamByName("Excecao").SetAsInteger(iVendaParcelamentoExcecao_Id);
        q.ParamByName("Venda").SetAsInteger(iVenda_Id);
        q.ExecSQL();
    }
    t.Commit();
    return true;
}

bool TServicoPassageiro::ExcluirVendaParcelamentoExcecaoItem(int32_t iVendaParcelamentoExcecao_id) {
    platform::Connection* c = &gravacao_;
    platform::Transaction t(*c);
    platform::Query q(c);
    // The exception goes with its sale's owner, as it came in; a row whose sale is gone
    // names no owner and stays.
    q.SetSQL("SELECT Item.Venda_Id, Venda.Id FROM VendaParcelamentoExcecaoItem AS Item "
             "LEFT JOIN Venda ON Venda.Id = Item.Venda_Id WHERE Item.Id = :Id FOR UPDATE");
    q.ParamByName("Id").SetAsInteger(iVendaParcelamentoExcecao_id);
    q.Open();
    // An unknown row counts as already removed, so repeating a deletion answers true and not an
    // error.
    if (q.IsEmpty()) return true;
    // Field 1 is the id from the joined Venda, null when the sale no longer exists; field 0, the
    // item's own Venda_Id, would still hold a number then. Only a session bound to a principal is
    // refused here, and for others the deletion goes on.
    if (q.Fields(1).IsNull()) {
        if (SessaoVinculadaAoPrincipal()) throw platform::Exception(kMsgVendaOutroSeccionamento);
    } else {
        // Checked after the FOR UPDATE read, so the row cannot be moved to another sale between
        // the check and the DELETE.
        VerificarVendaDoPrincipal(*c, q.Fields(1).AsInteger());
    }
    q.SetSQL("DELETE FROM VendaParcelamentoExcecaoItem WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(iVendaParcelamentoExcecao_id);
    q.ExecSQL();
    t.Commit();
    return true;
}

bool TServicoPassageiro::NaoCobrarAdicionais(int32_t Passagem_Id) {
    // Stands before the try so that a foreign ticket raises to the caller; inside it the refusal
    // would be logged and turned into a plain false.
    VerificarPassagemDoPrincipal(gravacao_, Passagem_Id);
    try {
        // The extras and the ticket's cash entry together: a closed movement refuses both.
        platform::Transaction t(gravacao_);
        platform::Query q(&gravacao_);
        // Locks the ticket row for the whole change. An unknown id is not noticed here but by the
        // UPDATE below, which then touches no row.
        q.SetSQL("SELECT 1 FROM DaROD.MSGPA50 WHERE Id = :Id FOR UPDATE");
        q.ParamByName("Id").SetAsInteger(Passagem_Id);
        q.Open();
        // Taken while the ticket still carries its extras and handed to MoverEntradaNoCaixa after
        // they are cleared. Swapping the steps would measure the entry on a ticket that has
        // already lost them.
        const std::optional<platform::Currency> noCaixa = movimentosvenda::ValorDaEntradaNoCaixa(gravacao_, Passagem_Id);
        q.SetSQL("UPDATE DaROD.MSGPA50 SET Seguro = 0, TaxaEmb = 0, Balsa = 0, Pedagio = 0 WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(Passagem_Id);
        // Kept in a variable because the answer is given only once the cash entry is moved and the
        // transaction committed.
        const bool mudou = q.ExecSQL() > 0;
        movimentosvenda::MoverEntradaNoCaixa(gravacao_, Passagem_Id, noCaixa);
        t.Commit();
        return mudou;
    } catch (const std::exception& e) {
        // Refused (a closed cash among them): nothing written, the answer false; a lost lock
        // goes up to run again.
        if (platform::IsLockConflict(e)) throw;
        // The log is the only place where the reason survives, since the caller receives nothing
        // but false.
        ctx_.InserirLog("NaoCobrarAdicionais: " + platform::MessageOf(e));
        return false;
    }
}

void TServicoPassageiro::VincularVendaCasada(int32_t pPassagem_Id_Ida, const std::string& pEmpresa, const std::string& pModelo,
                                             const std::string& pSerie, const std::string& pBilhete, TSessao& pSessao) {
    // The history entries below copy agency, employee and login from pSessao, so it has to be the
    // principal's own session before any of it is used.
    VerificarPrincipalSessao(pSessao);
    platform::Connection* c = &gravacao_;
    // The key is resolved first because the owner check, the pair and the history all work on the
    // id.
    const int32_t volta = IdPassagem(c, pEmpresa, pModelo, pSerie, pBilhete);
    if (volta == 0) throw platform::Exception(kMsgVoltaNaoEncontrada);
    VerificarPassagemDoPrincipal(*c, volta);
    if (pPassagem_Id_Ida != 0) VerificarPassagemDoPrincipal(*c, pPassagem_Id_Ida);
    platform::Query q(c);
    if (pPassagem_Id_Ida != 0) {
        // Checked before anything is written, so an unknown outbound leaves no pair behind.
        q.SetSQL("SELECT 1 FROM DaROD.MSGPA50 WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(pPassagem_Id_Ida);
        q.Open();
        if (q.IsEmpty())
            throw platform::Exception("Passagem não encontrada no sistema: " + std::to_string(pPassagem_Id_Ida));
    }
    q.SetSQL("INSERT INTO PassagemVendaCasada (Passagem_Id_Ida, Passagem_Id_Volta) VALUES (:Ida, :Volta)");
    q.ParamByName("Ida").SetAsInteger(pPassagem_Id_Ida);
    q.ParamByName("Volta").SetAsInteger(volta);
    q.ExecSQL();
    // One entry object serves both tickets; its ticket id starts at 0 and is set in the loop. The
    // text names both ids, so with outbound 51 and return 52 the history of either ticket leads to
    // the other.
    THistoricoPassagem h(0, "Passagem venda casada ( volta em aberto )", pSessao.Seccionamento_Codigo,
                         pSessao.Seccionamento_Nome, pSessao.Funcionario_CodigoSAT, pSessao.Usuario_Login,
                         pSessao.Funcionario_NomeUsual, "",
                         "Id Ida.......: " + std::to_string(pPassagem_Id_Ida) + "\r\n" +
                             "Id Volta.....: " + std::to_string(volta));
    for (int32_t id : {pPassagem_Id_Ida, volta}) {
        h.Passagem_Id = id;
        GravarHistoricoOperacao(*c, h);
    }
}

void TServicoPassageiro::VoltarVendaPendente(int32_t pVenda_Id) {
    // Ahead of the log line, so the log shows only reopenings that passed the owner check.
    VerificarVendaDoPrincipal(gravacao_, pVenda_Id);
    ctx_.InserirLog("Voltar venda pendente: " + std::to_string(pVenda_Id));
    platform::Query q(&gravacao_);
    // Clearing Confirmada also closes the reprint: GerarReImpressaoVenda accepts only a sale with
    // Confirmada = 1, so a reopened one must be confirmed again first.
    q.SetSQL("UPDATE Venda SET Confirmada = 0 WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(pVenda_Id);
    q.ExecSQL();
}

void TServicoPassageiro::ValidarAlpRequisicao(int32_t Alp_id) {
    platform::Query q(&gravacao_);
    // Adds one link for each passage of the ALP that lacks it: with passages 10 and 11 and a link
    // for 10, only 11 is inserted, and a second call inserts nothing. An ALP of another kind, or
    // one without a requisition, selects no rows and raises no error.
    q.SetSQL(
        "INSERT INTO AlpRequisicao (AlpPassagem_Id, Requisicao_Id, RequisitadaItinerario_Id) "
        "SELECT AlpPassagem.Id, Alp.Requisicao_Id, 0 FROM Alp JOIN AlpPassagem ON AlpPassagem.ALP_Id = Alp.Id "
        "WHERE Alp.Id = :Alp AND Alp.Tipo = 'Requisitada' AND Alp.Requisicao_Id IS NOT NULL "
        "AND NOT EXISTS (SELECT 1 FROM AlpRequisicao AS Existente WHERE Existente.AlpPassagem_Id = AlpPassagem.Id "
        "  AND Existente.Requisicao_Id = Alp.Requisicao_Id) "
        "ORDER BY AlpPassagem.Id");
    q.ParamByName("Alp").SetAsInteger(Alp_id);
    q.ExecSQL();
}

TServicoPassageiro TSMVendas::Passageiro() {
    // The write connection is fetched now, while the read one is handed over as a function and
    // fetched when the employee check calls it. The service keeps references to the context and
    // the write connection, so it must not outlive the call it was built for.
    return TServicoPassageiro(ContextoDe(*this), *ContextoDe(*this).ConexaoMysqlGravacao(), vendasconexao::Leitura(ContextoDe(*this)));
}
