// uSMBPe: the BP-e module's creation, its publication and the events of a ticket's BP-e.
// See the header.
#include "bpe/uSMBPe.h"
#include "bpe/uSMBPeAcesso.h"

#include <boost/json.hpp>

#include "base/KaUtils.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "base/uTipo_Substituicao.h"
#include "bpe/uClassBPe.h"
#include "host/uDonoVenda.h"
#include "host/uConfigLocal.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "host/uDadosReferencia.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

using platform::TDateTime;

namespace {

const char* const kJustificativaCancelamento = "Passageiro desistiu da compra.";
const char* const kJustificativaNaoEmbarque = "Passageiro nao compareceu ao embarque.";
// Value of the Evento column in the agent's queue. It is part of what makes a queued event unique,
// so changing it would let a second no-show for the same key in beside one already queued.
const char* const kEventoNaoEmbarque = "Não embarque";

using bpe_modulo::Gravacao;
using bpe_modulo::TextoOuVazio;

}  // namespace

// Ties each published name to its method, its parameter names in the method's order, and the rule
// a caller must meet. Writes states the checks that the method makes itself; the text describes
// them and does not perform them.
void TSMBPe::Publish(platform::rpc::MethodTable<TSMBPe>& t) {
    using platform::rpc::Out;
    namespace rule = platform::rpc::rule;
    const unsigned dono = rule::Owner;
    const char* const donoPassagem =
        "the ticket is the operator's agency's (its issuing agency CodAgExt or either agency of its sale)";
    // Owner and State here match the two flags VerificarCancelamentoDoPrincipal reports as
    // checked. Change the one and the other must follow.
    t.Publish("BPe_EnviarEventoDeCancelamento", &TSMBPe::BPe_EnviarEventoDeCancelamento,
              {"Passagem_Id", "Protocolo", "ChaveAcesso"})
        .Writes(rule::Owner | rule::State,
                "the ticket is already cancelled, refunded or exchanged ('C', 'D' or 'S'), and is the operator's "
                "agency's (CodAgExt or its sale's agencies) or was cancelled at the operator's agency "
                "(PassagemCancelamento)");
    t.Publish("BPe_EnviarEventoDeNaoEmbarque", &TSMBPe::BPe_EnviarEventoDeNaoEmbarque, {"Passagem_Id"})
        .Writes(dono, donoPassagem);
    t.Publish("BPe_EnviarEventoDeNaoEmbarqueApi", &TSMBPe::BPe_EnviarEventoDeNaoEmbarqueApi, {"Passagem_Id"})
        .Writes(dono, donoPassagem);
    t.Publish("BPe_EnviarEventoAlterarPoltrona", &TSMBPe::BPe_EnviarEventoAlterarPoltrona,
              {"Sessao", "Passagem_Id", "Poltrona"})
        .Writes(dono, "the session is the caller's and the ticket the operator's agency's (CodAgExt or its sale's "
                      "agencies)");
    t.Publish("BPe_Status", &TSMBPe::BPe_Status, {"pChaveAcesso"}).Reads();
    t.Publish("BPe_TemEventoAssociado", &TSMBPe::BPe_TemEventoAssociado, {"pChaveAcesso", "pTipoEvento"}).Reads();
    t.Publish("GravarBPeAgenteVoucher", &TSMBPe::GravarBPeAgenteVoucher, {"pPassagem_Id", "sJSON"})
        .Writes(dono, "the voucher is the operator's agency's (CodAgExt or its sale's agencies); one JSON object, "
                      "the first queued kept");
    t.Publish("ExcluirBPeAgenteEventoNaoEmbarque", &TSMBPe::ExcluirBPeAgenteEventoNaoEmbarque, {"pPassagem_Id"})
        .Writes(dono, donoPassagem);
    t.Publish("ExisteBPeAgenteEventoNaoEmbarque", &TSMBPe::ExisteBPeAgenteEventoNaoEmbarque, {"pPassagem_Id"})
        .Reads();

    t.Publish("RetornaCodigoInstalacaoANTT", &TSMBPe::RetornaCodigoInstalacaoANTT, {"pSeccionamento_Codigo"})
        .Reads();
    t.Publish("RetornaPrefixoSGP", &TSMBPe::RetornaPrefixoSGP, {"pCodigoLinha", "pCategoria"}).Reads();
    t.Publish("RetornaDadosBeneficioPassageiro", &TSMBPe::RetornaDadosBeneficioPassageiro, {"pPassagem_Id"})
        .Reads();
    t.Publish("VerificaBilheteIntransferivel", &TSMBPe::VerificaBilheteIntransferivel, {"pPassagem_Id"}).Reads();
    t.Publish("VerificaTipoBilheteAcompanhante", &TSMBPe::VerificaTipoBilheteAcompanhante, {"pPassagem_Id"})
        .Reads();
    t.Publish("VerificaEmissaoBPeImpressao", &TSMBPe::VerificaEmissaoBPeImpressao, {"Sessao", "pPassagem_Id"})
        .Reads();
    t.Publish("VerificaEmissaoBPePassagem", &TSMBPe::VerificaEmissaoBPePassagem,
              {"pCodigo", "pModelo", "pSerie", "pBilhete"})
        .Reads();
    t.Publish("BPe_LimparDadosVendaItemBPe", &TSMBPe::BPe_LimparDadosVendaItemBPe, {"iVendaItemBPe_Id"})
        .Writes(dono, "the item's ticket is the operator's agency's (CodAgExt or its sale's agencies), or, for an "
                      "item without a ticket, its sale is; an item whose owner cannot be told is refused");
    // Out marks parameters the method fills for the caller.
    t.Publish("BPe_RetornaInformacaoAdicional", &TSMBPe::BPe_RetornaInformacaoAdicional,
              {"pPassagem_Id", Out("pInfoAdicionalFisco"), Out("pInfoAdicionalContribuinte")})
        .Reads();
    t.Publish("BPe_GravaInformacaoAdicional", &TSMBPe::BPe_GravaInformacaoAdicional,
              {"pPassagem_Id", "pInfoAdicionalFisco", "pInfoAdicionalContribuinte"})
        .Writes(dono, donoPassagem);
    t.Publish("BPe_ExisteInformacaoComplementar", &TSMBPe::BPe_ExisteInformacaoComplementar, {"pPassagem_Id"})
        .Reads();
    t.Publish("BPe_GerarNumero", &TSMBPe::BPe_GerarNumero, {"MAC", "CNPJ", "Serie"})
        .Writes(rule::Owner,
                "a terminal's first number of an issuing company takes that company's next series for the "
                "address, which on a TCP session must be the principal terminal's own (claimed as "
                "BPe_VerificarSerie claims it); other callers and other companies take none");
    t.Publish("BPe_AtualizarSerieNumeroBilheteBPe", &TSMBPe::BPe_AtualizarSerieNumeroBilheteBPe,
              {"iPassagem_Id", "iSerie", "iNumero"})
        .Writes(dono, "the ticket is the operator's agency's (CodAgExt or its sale's agencies); a series and "
                      "number another ticket of the company and model holds are refused");
    t.Publish("BPe_CarregarSerieBilheteBPe", &TSMBPe::BPe_CarregarSerieBilheteBPe,
              {"iPassagem_Id", Out("sEmpresa"), Out("sModelo"), Out("sSerie"), Out("sNumero")})
        .Reads();
    t.Publish("BPe_DadosPassagem", &TSMBPe::BPe_DadosPassagem,
              {"iPassagem_Id", Out("AEmpresa"), Out("AModelo"), Out("ASerie"), Out("ABilhete")})
        .Reads();
    t.Publish("BPe_ConsEmpresaEmitente", &TSMBPe::BPe_ConsEmpresaEmitente,
              {"pEmpresa_Codigo", "pSeccionamento_Codigo"})
        .Reads();
    t.Publish("BPe_ConsultarVendaItem", &TSMBPe::BPe_ConsultarVendaItem, {"Modelo", "Serie", "Bilhete"}).Reads();
    t.Publish("GerarEmissaoBPe", &TSMBPe::GerarEmissaoBPe,
              {"fcds_ole", "fcdsPagamento_ole", "DadosEmisao", "Dados", "DadosBPe", "Sessao", "eReimpressao",
               "eRetransmitir", "AProtocolo", "AChaveAcesso", "ABPeTipoEvento", "Imprimir"})
        .Writes(dono, "the session is the caller's, the ticket the operator's agency's (CodAgExt or its sale's "
                      "agencies) and the packet's BP-e item that ticket's own");
    t.Publish("BPe_GerarEmissaoFisco", &TSMBPe::BPe_GerarEmissaoFisco,
              {"iVoucher_Id", Out("iBPe_Id"), "Sessao", Out("sMsgRetorno")})
        .Writes(rule::Owner | rule::State,
                "the session is the caller's and the voucher the operator's agency's (CodAgExt or its sale's "
                "agencies); only a valid voucher ('N') is converted, once");
    t.Publish("BPe_CarregarDadosPassagem", &TSMBPe::BPe_CarregarDadosPassagem,
              {"iPassagem_Id", Out("fcds"), Out("fcdsPagamento")})
        .Reads();
    t.Publish("BPe_CarregarDadosPassagemPagamentoRateio", &TSMBPe::BPe_CarregarDadosPassagemPagamentoRateio,
              {"iPassagem_Id", Out("fcds"), Out("fcdsPagamento")})
        .Reads();
}

// ---- Creation and handlers ----------------------------------------------------------------

void TSMBPe::DSServerModuleCreate() {
    KaBPE.Log = true;
    KaBPE.SetURLS(TKaURLs::IpFixo);
    KaBPE.SetTipoEmissao(TBPeEmissao::tpHomologacao);
    // The handler captures this module, so the component must not call it once the module is gone.
    KaBPE.OnErro = [this](int c, const std::string& e) { KaBPEErro(c, e); };
    KaBPE.OnLogBPe = [](const std::string& texto) { Servidor().LogBPeText(texto); };
    KaBPE.PastaImpressos = ConfigLocal().GetBPe_PastaImpressos();
    // Sets the environment and its host together, so a new module is ready for a request, such as
    // BPe_Status, that does not set them itself.
    DefinirAmbienteEEndereco(Ambiente());
    // Built in before, a setting now: the same value for every request of the component.
    KaBPE.Token = ParametroGlobal().AsString("ApiBPeToken");
}

void TSMBPe::KaBPEErro(int32_t ACodigo, const std::string& AErro) {
    Servidor().InserirLog("Codigo: " + std::to_string(ACodigo) + " - " + AErro);
}

// The database clock, not this machine's, so the result can be compared with times read from the
// same database.
platform::TDateTime TSMBPe::DataHoraBanco() {
    platform::Query q(Gravacao());
    q.Open(" SELECT CURRENT_TIMESTAMP ");
    return q.Fields(0).AsDateTime();
}

int32_t TSMBPe::Ambiente() { return ParametroGlobal().AsInteger("BPeTipoAmbiente"); }

// Environment and host change together: 1 takes the production host, any other value the
// homologation one. The events call it again after LimparDadosClasse, so that a cleared component
// does not send with incomplete identification.
void TSMBPe::DefinirAmbienteEEndereco(int32_t ambiente) {
    KaBPE.Identificacao.TipoAmbiente = ambiente;
    KaBPE.URL = ParametroGlobal().AsString(KaBPE.Identificacao.TipoAmbiente == 1 ? "ApiBPeHostProducao"
                                                                                   : "ApiBPeHostHomologacao");
}

// ---- Steps the events share -----------------------------------------------------------------

TSMBPe::TBPeDaPassagem TSMBPe::LerBPeDaPassagem(int32_t Passagem_Id) {
    // Takes the row with the lowest Id when the ticket has several. Without a row Existe stays
    // false and the texts empty, and callers must test Existe before using the rest.
    platform::Query q(Gravacao());
    q.SetSQL("SELECT Protocolo, ChaveAcesso, DataHoraContingencia FROM VendaItemBPe WHERE MSGPA50_Id = :Passagem_Id "
             "ORDER BY Id");
    q.ParamByName("Passagem_Id").SetAsInteger(Passagem_Id);
    q.Open();
    TBPeDaPassagem b;
    if (q.Eof()) return b;
    b.Existe = true;
    b.Protocolo = TextoOuVazio(q.FieldByName("Protocolo"));
    b.ChaveAcesso = TextoOuVazio(q.FieldByName("ChaveAcesso"));
    // Any recorded contingency time counts, whatever its value; only NULL means the BP-e was not
    // issued in contingency.
    b.Contingencia = !q.FieldByName("DataHoraContingencia").IsNull();
    return b;
}

// The newest event of the key of each service transaction of that protocol.
bool TSMBPe::UltimoEventoE(const std::string& Protocolo, std::initializer_list<const char*> tipos) {
    platform::Query q(Gravacao());
    // MAX(Id) picks the key's latest event: with event 4 a cancellation and event 9 a no-show,
    // only the no-show is compared. A transaction without events still returns a row, with a NULL
    // type that reads as an empty text and matches none of the kinds passed.
    q.SetSQL(
        "SELECT Evento.TipoEvento FROM BPe.Transacao "
        "LEFT JOIN BPe.Evento ON Evento.Id = (SELECT MAX(e.Id) FROM BPe.Evento e "
        "                                      WHERE e.ChaveAcesso_Id = Transacao.ChaveAcesso_Id) "
        "WHERE Transacao.Protocolo = :Protocolo");
    q.ParamByName("Protocolo").SetAsString(Protocolo);
    q.Open();
    // A protocol may return several transactions; one whose latest event is of a wanted kind is
    // enough. The comparison ignores case.
    for (; !q.Eof(); q.Next()) {
        const std::string tipo = TextoOuVazio(q.FieldByName("TipoEvento"));
        for (const char* t : tipos)
            if (platform::SameText(tipo, t)) return true;
    }
    return false;
}

// Only logs; the caller then returns without raising. The method name is passed in so that the log
// shows the published name even when the inner method was called directly.
void TSMBPe::PassagemNaoEncontrada(const char* metodo, int32_t Passagem_Id) {
    Servidor().InserirLog(std::string(metodo) + " ( Passagem não encontrada = " + std::to_string(Passagem_Id) +
                          " ) em VendaItemBPe");
}

// Follows the ticket's origin to its place and state, and returns that state's TimeZone. A ticket
// with no such chain, or a state with no value, gives 0, which callers hand to the component as it
// is.
int32_t TSMBPe::FusoHorarioOrigem(int32_t Passagem_Id) {
    platform::Query q(Gravacao());
    q.SetSQL(
        "SELECT Uf.TimeZone FROM DaROD.MSGPA50 "
        "JOIN Seccionamento ON Seccionamento.Codigo = MSGPA50.CodOrig "
        "JOIN Localidade ON Localidade.Id = Seccionamento.Localidade_Id "
        "JOIN Uf ON Uf.Id = Localidade.Uf_Id "
        "WHERE MSGPA50.Id = :Passagem_Id LIMIT 1");
    q.ParamByName("Passagem_Id").SetAsInteger(Passagem_Id);
    q.Open();
    return q.Eof() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInteger();
}

bool TSMBPe::CamposObrigatorios(const std::string& evento, const std::string& Protocolo, const std::string& Chave) {
    // Both texts must be filled. Otherwise the values are logged and false is returned, and the
    // events then stop quietly: no request, no history and no exception.
    if (!Protocolo.empty() && !Chave.empty()) return true;
    Servidor().LogBPeText("Erro ao enviar evento de " + evento + "\r\n\r\nCampos obrigatórios: \r\nProtocolo: " +
                          Protocolo + "\r\nChave de acesso: " + Chave);
    return false;
}

std::string TSMBPe::CabecalhoHistorico(const std::string& operacao) {
    // The clock is read once, so the date and the time printed below belong to the same instant
    // even around midnight.
    const TDateTime agora = Servidor().GetDataHoraServidor();
    // The dots pad each label to 13 characters so that the colons line up; lines that callers
    // append, such as "Protocolo....: ", follow the same width.
    return "Operação.....: " + operacao + "\r\nServidor DS..: " + std::to_string(Servidor().ServidorDS()) +
           "\r\nData e hora..: " + platform::DateToStr(agora) + " " + platform::TimeToStr(agora) + " ( Servidor ) ";
}

void TSMBPe::Historico(int32_t Passagem_Id, const std::string& texto) {
    dadosreferencia::GravarHistoricoPassagem(Passagem_Id, texto, Gravacao());
}

// ---- Cancellation -------------------------------------------------------------------------

// A BP-e cancelled at the tax service while its ticket stays valid is a ticket the passenger
// travels on with no fiscal document: a client's event follows the ticket's own
// cancellation, refund or exchange, by the agency whose ticket it is or the one that
// recorded the cancellation (a cancellation at another agency records both).
void TSMBPe::VerificarCancelamentoDoPrincipal(int32_t Passagem_Id) {
    // The event's one check: whose cancellation it is (owner) and that it happened (state).
    platform::escritas::Verificado(platform::rpc::rule::Owner | platform::rpc::rule::State);
    platform::Connection& c = *Gravacao();
    platform::Query q(&c);
    // The subquery takes the agency of the newest cancellation record, or NULL when there is none.
    // TRIM lets the one-letter comparison below work on a padded column.
    q.SetSQL("SELECT TRIM(p.SitBilh) AS SitBilh, "
             "       (SELECT pc.Agencia_Id FROM PassagemCancelamento pc WHERE pc.MSGPA50_Id = p.Id "
             "         ORDER BY pc.Id DESC LIMIT 1) AS AgenciaCancelamento "
             "FROM DaROD.MSGPA50 p WHERE p.Id = :Id");
    q.ParamByName("Id").SetAsInteger(Passagem_Id);
    q.Open();
    if (q.IsEmpty()) return;  // the event answers its own "not found"
    // The owner test applies to sessions bound to a principal; the others go straight to the
    // ticket's state.
    if (SessaoVinculadaAoPrincipal()) {
        const auto principal = PrincipalAtual();
        // For a ticket of agency 10 cancelled at agency 25, an operator of 25 passes here, while
        // one of 10 goes through the usual ticket check below. Without this test the agency that
        // made the cancellation could not send its event.
        const bool canceladaAqui = principal && !q.FieldByName("AgenciaCancelamento").IsNull() &&
                                   q.FieldByName("AgenciaCancelamento").AsInteger() == principal->Seccionamento_Id;
        if (!canceladaAqui) VerificarPassagemDoPrincipal(c, Passagem_Id);
    }
    const std::string situacao = TextoOuVazio(q.FieldByName("SitBilh"));
    // Cancelled, refunded or exchanged, compared in upper case. The state is read from the
    // database and not taken from the client, so the ticket's own operation has to be recorded
    // first.
    if (situacao != "C" && situacao != "D" && situacao != "S")
        throw platform::Exception(
            "Evento de cancelamento do BP-e recusado: a passagem não está cancelada. Cancele a passagem primeiro.");
}

// The check has to come first, because EnviarEventoCancelamento does not test the ticket's owner
// or state.
void TSMBPe::BPe_EnviarEventoDeCancelamento(int32_t Passagem_Id, std::string& Protocolo, std::string& ChaveAcesso) {
    VerificarCancelamentoDoPrincipal(Passagem_Id);
    EnviarEventoCancelamento(Passagem_Id, Protocolo, ChaveAcesso);
}

void TSMBPe::EnviarEventoCancelamento(int32_t Passagem_Id, std::string& Protocolo, std::string& ChaveAcesso) {
    // Taken before the other steps, so the 24-hour limit further down is measured from the start
    // of the call and not from the end of its queries.
    const TDateTime T0 = DataHoraBanco();
    const TBPeDaPassagem b = LerBPeDaPassagem(Passagem_Id);
    // A ticket without a BP-e is not an error: it is logged, and Protocolo and ChaveAcesso keep
    // what the caller passed. The quiet returns below leave them unchanged too.
    if (!b.Existe) {
        Servidor().InserirLog("BPe_EnviarEventoDeCancelamento ( BP-e não encontrado = " + std::to_string(Passagem_Id) +
                              " ) ou é um Voucher");
        return;
    }
    try {
        // Without a protocol the service has nothing to cancel, and a BP-e recorded in contingency
        // is left alone.
        if (platform::Trim(b.Protocolo).empty() || b.Contingencia) return;
        // A key whose latest event is already a cancellation or a no-show gets no second one, so
        // repeating the call is harmless.
        if (UltimoEventoE(b.Protocolo, {"CANCELAMENTO", "NAO_EMBARQUE"})) return;

        const int32_t ambiente = Ambiente();
        KaBPE.Identificacao.TipoAmbiente = ambiente;
        platform::Query q(Gravacao());
        // Brings the boarding time from its own offset into the server's global time zone, so that
        // it can be compared with the current time beside it. A missing offset counts as UTC.
        q.SetSQL(
            "SELECT CURRENT_TIMESTAMP AS DataHoraAtual, "
            "       CONVERT_TZ(BPE.DataHoraEmbarque, IFNULL(BPE.FusoHorario, '+00:00'), @@global.time_zone) "
            "         AS DataHoraEmbarque "
            "FROM bpe.BPE WHERE BPE.ChaveAcesso_Id = bpe.ChaveAcessoBuscar(:Ambiente, :Chave)");
        q.ParamByName("Ambiente").SetAsInteger(KaBPE.Identificacao.TipoAmbiente);
        q.ParamByName("Chave").SetAsString(b.ChaveAcesso);
        q.Open();
        // A key unknown to the BP-e database, or one whose boarding time is missing or cannot be
        // converted, ends the call quietly.
        if (q.Eof() || q.FieldByName("DataHoraEmbarque").IsNull()) return;
        const TDateTime atual = q.FieldByName("DataHoraAtual").AsDateTime();
        const TDateTime embarque = q.FieldByName("DataHoraEmbarque").AsDateTime();
        if (embarque.Value == 0) return;

        const TDateTime D = ParametroGlobal().AsDate("DataEmbarqueParaCancelamentoBPe");
        // With no date set, the event goes out until 15 minutes after boarding (900 of a day's
        // 86400 seconds). For a boarding at 14:00, a call at 14:15 still goes on and one at 14:16
        // returns.
        if (D.Value == 0 && atual.Value > embarque.Value + 900.0 / 86400.0) return;

        const int32_t fuso = FusoHorarioOrigem(Passagem_Id);
        // Clears what an earlier event left in the component. It has to come before the fields
        // below are set, or it would wipe them.
        KaBPE.LimparDadosClasse();
        KaBPE.Cancelado.Protocolo = b.Protocolo;
        KaBPE.Cancelado.ChaveAcesso = b.ChaveAcesso;
        KaBPE.Cancelado.Justificativa = kJustificativaCancelamento;
        KaBPE.TimeZone = fuso;
        DefinirAmbienteEEndereco(ambiente);
        if (!CamposObrigatorios("cancelamento", KaBPE.Cancelado.Protocolo, KaBPE.Cancelado.ChaveAcesso)) return;

        // An unset date is 0, so this branch also covers that case, though the 15-minute test
        // above has then already ended late calls. The 24-hour limit therefore matters once a set
        // date has been reached: 25 hours after boarding is refused, exactly 24 is not.
        if (platform::Now().Value >= D.Value) {
            const double horas = (T0.Value - embarque.Value) * 24.0;
            if (T0.Value > embarque.Value && horas > 24.0) {
                // The refusal is written to the ticket's history before raising. The handler at
                // the end of this method catches the exception too, so a second history entry
                // follows and the message reaches the caller with a prefix.
                Historico(Passagem_Id, CabecalhoHistorico("Evento de não embarque BP-e") +
                                           "\r\nDescrição....: Evento de não embarque não autorizado. "
                                           "\r\n               Data/hora do evento ultrapassou as 24horas "
                                           "\r\n               da data/hora do embarque. \r\n");
                throw platform::Exception(
                    "Evento de não embarque não enviado. Data e hora ultrapassou o limite permitido.");
            }
        } else if (embarque.Value > D.Value) {
            // Until the set date arrives, tickets boarding after it get no event; those boarding
            // on or before it go on, without the 24-hour limit.
            return;
        }

        // When the service refuses the cancellation, the no-show is tried instead, and that may
        // send it or only queue it. If it does not raise, the method goes on as after an accepted
        // cancellation.
        if (!KaBPE.ExecutarCancelamento()) {
            try {
                EnviarEventoNaoEmbarque(Passagem_Id);
            } catch (const std::exception&) {
                throw platform::Exception("Evento de cancelamento e evento de não embarque não realizado! " +
                                          KaBPE.Resposta.Motivo);
            }
        }
        // Read after the possible fallback, so these are whatever the component's last reply
        // holds, not necessarily the cancellation's.
        Protocolo = KaBPE.Resposta.Protocolo;
        ChaveAcesso = KaBPE.Resposta.ChaveAcesso;
        const std::string linha =
            "Evento de cancelamento enviado Protocolo: " + b.Protocolo + " ChaveAcesso: " + b.ChaveAcesso;
        Servidor().LogBPeText(linha);
        Servidor().LogBPeText(linha);
    } catch (const std::exception& e) {
        // Failures of the steps above end here: they are logged, written to the ticket's history
        // and raised again with a prefix. The quiet returns inside the block do not pass through
        // here and leave no history.
        const std::string msg = e.what();
        Servidor().InserirLog("BPe_EnviarEventoDeCancelamento ( GravarLogBPe )");
        Servidor().LogBPeText("Erro ao enviar evento de cancelamento: " + msg);
        Servidor().LogBPeText("Erro ao enviar evento de cancelamento: " + msg);
        Historico(Passagem_Id,
                  CabecalhoHistorico("Erro ao executar cancelamento BP-E") + "\r\nErro.........: " + msg);
        throw platform::Exception("Erro ao realizar cancelamento: " + msg);
    }
}

// ---- No-show ------------------------------------------------------------------------------

void TSMBPe::BPe_EnviarEventoDeNaoEmbarque(int32_t Passagem_Id) {
    VerificarPassagemDoPrincipal(*Gravacao(), Passagem_Id);
    EnviarEventoNaoEmbarque(Passagem_Id);
}

// Serves the published method, the sale modules and the fallback of a refused cancellation. It
// decides between queueing and sending; ConcluirNaoEmbarque does the rest.
void TSMBPe::EnviarEventoNaoEmbarque(int32_t Passagem_Id) {
    const TBPeDaPassagem b = LerBPeDaPassagem(Passagem_Id);
    if (!b.Existe) {
        PassagemNaoEncontrada("BPe_EnviarEventoDeNaoEmbarque", Passagem_Id);
        return;
    }
    // A key whose latest event is already a no-show is not reported again.
    if (UltimoEventoE(b.Protocolo, {"NAO_EMBARQUE"})) return;

    const int32_t ambiente = Ambiente();
    KaBPE.Identificacao.TipoAmbiente = ambiente;
    bool enfileirado = false;
    {
        // Both instants in UTC: the database clock is taken as UTC-3, the boarding time as
        // local to its own offset.
        platform::Query q(Gravacao());
        // With the database at 14:00, now is 17:00 UTC; a boarding at 15:00 with offset -04:00 is
        // 19:00 UTC, so it is still ahead. A missing offset makes the converted time NULL, and the
        // event is then sent at once instead of queued.
        q.SetSQL(
            "SELECT CONVERT_TZ(CURRENT_TIMESTAMP, '-03:00', '+00:00') AS DataHoraAtualConvertida, "
            "       CONVERT_TZ(BPE.DataHoraEmbarque, BPE.FusoHorario, '+00:00') AS DataHoraEmbarqueConvertida "
            "FROM bpe.BPE WHERE BPE.ChaveAcesso_Id = bpe.ChaveAcessoBuscar(:Ambiente, :Chave)");
        q.ParamByName("Ambiente").SetAsInteger(KaBPE.Identificacao.TipoAmbiente);
        q.ParamByName("Chave").SetAsString(b.ChaveAcesso);
        q.Open();
        // All of these must hold for the event to be queued. An empty protocol or key also leads
        // to the direct path, where CamposObrigatorios stops it before a request is made.
        if (!q.Eof() && !q.FieldByName("DataHoraEmbarqueConvertida").IsNull() &&
            !q.FieldByName("DataHoraAtualConvertida").IsNull() &&
            q.FieldByName("DataHoraEmbarqueConvertida").AsDateTime().Value >
                q.FieldByName("DataHoraAtualConvertida").AsDateTime().Value &&
            !b.Protocolo.empty() && !b.ChaveAcesso.empty()) {
            // Boarding still ahead: the agent sends it after boarding.
            GravarBPeAgenteEvento(Passagem_Id, kEventoNaoEmbarque, b.ChaveAcesso,
                                  KaBPE.CorpoEvento(b.ChaveAcesso, kJustificativaNaoEmbarque, b.Protocolo));
            // Tells ConcluirNaoEmbarque to skip the request but still record the history and the
            // log line.
            enfileirado = true;
        }
    }

    ConcluirNaoEmbarque(Passagem_Id, b, ambiente, enfileirado);
}

// Unlike BPe_EnviarEventoDeNaoEmbarque, this looks neither at the latest event nor at the boarding
// time: the request goes out now, and a repeated call asks the service again.
void TSMBPe::BPe_EnviarEventoDeNaoEmbarqueApi(int32_t Passagem_Id) {
    VerificarPassagemDoPrincipal(*Gravacao(), Passagem_Id);
    const TBPeDaPassagem b = LerBPeDaPassagem(Passagem_Id);
    if (!b.Existe) {
        PassagemNaoEncontrada("BPe_EnviarEventoDeNaoEmbarqueApi", Passagem_Id);
        return;
    }
    const int32_t ambiente = Ambiente();
    KaBPE.Identificacao.TipoAmbiente = ambiente;
    ConcluirNaoEmbarque(Passagem_Id, b, ambiente, false);
}

// Preparation of the no-show (time zone, the event group, environment and address, the
// required fields), the request unless it was queued, then its history and log line.
void TSMBPe::ConcluirNaoEmbarque(int32_t Passagem_Id, const TBPeDaPassagem& b, int32_t ambiente, bool enfileirado) {
    const int32_t fuso = FusoHorarioOrigem(Passagem_Id);
    // Clear first, then fill: the group, the time zone and the address set below must survive
    // until the request.
    KaBPE.LimparDadosClasse();
    KaBPE.NaoEmbarcou.Protocolo = b.Protocolo;
    KaBPE.NaoEmbarcou.ChaveAcesso = b.ChaveAcesso;
    KaBPE.NaoEmbarcou.Justificativa = kJustificativaNaoEmbarque;
    KaBPE.TimeZone = fuso;
    DefinirAmbienteEEndereco(ambiente);
    if (!CamposObrigatorios("não embarque", b.Protocolo, b.ChaveAcesso)) return;
    // The test of enfileirado comes first, so a queued event makes no request. A refusal raises
    // here, before the history and the log, which therefore record accepted or queued events only.
    if (!enfileirado && !KaBPE.ExecutarNaoEmbarcou())
        throw platform::Exception("Não foi possível realizar o \"não embarque\" " + KaBPE.Resposta.Motivo);
    Historico(Passagem_Id, CabecalhoHistorico("Embarque não realizado BP-e") + "\r\nProtocolo....: " + b.Protocolo +
                               "\r\nChave acesso.: " + b.ChaveAcesso);
    Servidor().LogBPeText("Evento de não embarque - Protocolo: " + b.Protocolo + " Chave de acesso: " + b.ChaveAcesso);
}

// ---- Seat change --------------------------------------------------------------------------

void TSMBPe::BPe_EnviarEventoAlterarPoltrona(const TSessao& Sessao, int32_t Passagem_Id, int32_t Poltrona) {
    // The session is verified before the ticket, so a session that is not the caller's is refused
    // before the database is asked about the ticket.
    VerificarPrincipalSessao(Sessao);
    VerificarPassagemDoPrincipal(*Gravacao(), Passagem_Id);
    EnviarEventoAlterarPoltrona(Sessao, Passagem_Id, Poltrona);
}

void TSMBPe::EnviarEventoAlterarPoltrona(const TSessao& Sessao, int32_t Passagem_Id, int32_t Poltrona) {
    // Repeated here because EnviarAlterarPoltronaBPe calls this method directly, without the
    // published one, and the session's user and agency are stored at the end.
    VerificarPrincipalSessao(Sessao);
    const TBPeDaPassagem b = LerBPeDaPassagem(Passagem_Id);
    if (!b.Existe) {
        PassagemNaoEncontrada("BPe_EnviarEventoAlterarPoltrona", Passagem_Id);
        return;
    }
    // After a no-show the seat can no longer change on the BP-e; the call ends quietly, with no
    // history or event row.
    if (UltimoEventoE(b.Protocolo, {"NAO_EMBARQUE"})) return;

    const int32_t ambiente = Ambiente();
    KaBPE.Identificacao.TipoAmbiente = ambiente;
    KaBPE.LimparDadosClasse();
    KaBPE.TrocarPoltrona.Protocolo = b.Protocolo;
    KaBPE.TrocarPoltrona.ChaveAcesso = b.ChaveAcesso;
    KaBPE.TrocarPoltrona.Justificativa = kJustificativaNaoEmbarque;
    KaBPE.TrocarPoltrona.Poltrona = Poltrona;
    DefinirAmbienteEEndereco(ambiente);
    if (!CamposObrigatorios("alterar poltrona", b.Protocolo, b.ChaveAcesso)) return;
    // A refusal raises before the steps below, so the queued event is kept and neither history nor
    // PassagemEvento shows a change that the service did not accept.
    if (!KaBPE.ExecutarTrocarDePoltrona())
        throw platform::Exception("Não foi possível realizar o \"alterar poltrona\" " + KaBPE.Resposta.Motivo);

    // Drops the no-show still waiting for this ticket, so the agent does not send it after the
    // seat change. When nothing is queued, this does nothing.
    ExcluirEventoNaoEmbarqueEnfileirado(Passagem_Id);
    Historico(Passagem_Id, CabecalhoHistorico("Alteração de poltrona BP-e") + "\r\nProtocolo....: " + b.Protocolo +
                               "\r\nChave acesso.: " + b.ChaveAcesso + "\r\nPoltrona.....: " +
                               std::to_string(Poltrona));
    const std::string linha =
        "Evento de alterar poltrona - Protocolo: " + b.Protocolo + " Chave de acesso: " + b.ChaveAcesso;
    Servidor().LogBPeText(linha);
    Servidor().LogBPeText(linha);
    GravarPassagemEvento(Sessao, Passagem_Id, "1");
}

// Records who made the change: the user and agency come from the session, so the caller must have
// verified it first, as EnviarEventoAlterarPoltrona does.
void TSMBPe::GravarPassagemEvento(const TSessao& Sessao, int32_t Passagem_Id, const std::string& Tipo) {
    platform::Query q(Gravacao());
    q.SetSQL("INSERT INTO PassagemEvento (MSGPA50_Id, Usuario_Id, Agencia_Id, Tipo) "
             "VALUES (:Passagem_Id, :Usuario_Id, :Agencia_Id, :Tipo)");
    q.ParamByName("Passagem_Id").SetAsInteger(Passagem_Id);
    q.ParamByName("Usuario_Id").SetAsInteger(Sessao.Usuario_Id);
    q.ParamByName("Agencia_Id").SetAsInteger(Sessao.Seccionamento_Id);
    q.ParamByName("Tipo").SetAsString(Tipo);
    q.ExecSQL();
}

// ---- Status and the event test ------------------------------------------------------------

bool TSMBPe::BPe_Status(const std::string& pChaveAcesso) {
    // Logged before the request, so the key is on record even when the service does not answer.
    Servidor().LogBPeText("Consultando chave de acesso: " + pChaveAcesso);
    return KaBPE.ConsultarStatus(pChaveAcesso);
}

// Looks at the event type stored with the sale's item, a number, and not at the BP-e database's
// event texts that UltimoEventoE reads; the two may differ for the same key.
bool TSMBPe::BPe_TemEventoAssociado(const std::string& pChaveAcesso, int32_t pTipoEvento) {
    platform::Query q(Gravacao());
    q.SetSQL("SELECT Id FROM VendaItemBPe WHERE ChaveAcesso = :Chave AND TipoEvento = :Tipo LIMIT 1");
    q.ParamByName("Chave").SetAsString(pChaveAcesso);
    q.ParamByName("Tipo").SetAsInteger(pTipoEvento);
    q.Open();
    return !q.Eof();
}

// ---- Queues of the outside agent -------------------------------------------------------------

void TSMBPe::GravarBPeAgenteEvento(int32_t Passagem_Id, const std::string& Evento, const std::string& ChaveAcesso,
                                   const std::string& JSON) {
    // One queued event per key and kind: the unique key keeps the first even when two
    // sessions queue at once.
    platform::Query q(Gravacao());
    // Id = Id changes nothing, so a repeated event keeps the first JSON and raises no error.
    // INSERT IGNORE would also hide failures other than the duplicate.
    q.SetSQL("INSERT INTO BPeAgenteEvento (Evento, ChaveAcesso, JSON, DataHoraRegistro, MSGPA50_Id) "
             "VALUES (:Evento, :Chave, :JSON, CURRENT_TIMESTAMP, :Passagem_Id) "
             "ON DUPLICATE KEY UPDATE Id = Id");
    q.ParamByName("Evento").SetAsString(Evento);
    q.ParamByName("Chave").SetAsString(ChaveAcesso);
    q.ParamByName("JSON").SetAsMemo(JSON);
    q.ParamByName("Passagem_Id").SetAsInteger(Passagem_Id);
    q.ExecSQL();
}

// The published form: it checks the ticket's owner and then deletes. The seat change calls the
// inner method, its own check being already done.
void TSMBPe::ExcluirBPeAgenteEventoNaoEmbarque(int32_t pPassagem_Id) {
    VerificarPassagemDoPrincipal(*Gravacao(), pPassagem_Id);
    ExcluirEventoNaoEmbarqueEnfileirado(pPassagem_Id);
}

void TSMBPe::ExcluirEventoNaoEmbarqueEnfileirado(int32_t Passagem_Id) {
    platform::Query q(Gravacao());
    // Deletes by ticket with no filter on Evento, which is enough while the no-show is the one
    // kind this module queues. A second kind would need a filter here and in
    // ExisteBPeAgenteEventoNaoEmbarque.
    q.SetSQL("DELETE FROM BPeAgenteEvento WHERE MSGPA50_Id = :Passagem_Id");
    q.ParamByName("Passagem_Id").SetAsInteger(Passagem_Id);
    q.ExecSQL();
}

bool TSMBPe::ExisteBPeAgenteEventoNaoEmbarque(int32_t pPassagem_Id) {
    platform::Query q(Gravacao());
    // Answers for the ticket's queue as a whole; the kind of event is not looked at.
    q.SetSQL("SELECT Id FROM BPeAgenteEvento WHERE MSGPA50_Id = :Passagem_Id ORDER BY Id");
    q.ParamByName("Passagem_Id").SetAsInteger(pPassagem_Id);
    q.Open();
    return !q.Eof() && q.Fields(0).AsInteger() > 0;
}

bool TSMBPe::GravarBPeAgenteVoucher(int32_t pPassagem_Id, const std::string& sJSON) {
    {
        // The agent sends the text as it stands: only one JSON object within the
        // platform's limits is queued.
        boost::json::parse_options po;
        // Nesting deeper than 64 levels makes the parser report an error, so such a text is
        // refused.
        po.max_depth = 64;
        boost::system::error_code ec;
        boost::json::value v;
        // The size is tested before parsing, so a text above 1048576 bytes costs no parse. An
        // empty text, or anything after the first value, sets the error code.
        if (sJSON.size() <= (1u << 20)) v = boost::json::parse(sJSON, ec, {}, po);
        // The size is tested again because a skipped parse leaves the error code clear. A valid
        // array, number or null is refused as well: the value must be an object.
        if (sJSON.size() > (1u << 20) || ec || !v.is_object())
            throw platform::Exception("Erro ao gravar voucher no agente: JSON inválido");
    }
    // Outside the try block below, so a refused owner keeps its own message instead of being
    // reported as a failure to store the voucher.
    VerificarPassagemDoPrincipal(*Gravacao(), pPassagem_Id);
    try {
        platform::Query q(Gravacao());
        // A voucher already queued keeps its first JSON: the assignment changes nothing, and the
        // caller still gets true.
        q.SetSQL("INSERT INTO VRK.BPeAgenteEmissaoVoucher (JSON, MSGPA50_Id) VALUES (:JSON, :Passagem_Id) "
                 "ON DUPLICATE KEY UPDATE MSGPA50_Id = MSGPA50_Id");
        // Accents are removed after validation, so the stored text is not byte for byte the one
        // parsed above.
        q.ParamByName("JSON").SetAsMemo(RemoveAccents(sJSON));
        q.ParamByName("Passagem_Id").SetAsInteger(pPassagem_Id);
        q.ExecSQL();
    } catch (const std::exception& e) {
        throw platform::Exception(std::string("Erro ao gravar voucher no agente: ") + e.what());
    }
    // False is not returned by this method; a failure reaches the caller as an exception.
    return true;
}
