// uSMManutencaoSuporte: the support module's frame (method table, access check, log line)
// and its corrections of ticket rows and pre-printed form records.
#include "sales/changes/uSMManutencaoSuporte.h"

#include <string>

#include "host/uContextoChamada.h"
#include "host/uPermissaoUsuario.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "sales/changes/uSuporteComum.h"
#include "sales/recording/uVendasOperador.h"

using platform::Query;
using suporte::CondicaoChave;
using suporte::ParametrosChave;

namespace {

// These refusals are shared by the corrections that go by ticket id and those that go by key, so
// both give the client the same words.
const char* const kMsgVinculoKacard =
    "Passagem emitida com vínculo \"ZEMLOR\" KaCard. Não é possível realizar alteração.";
const char* const kMsgPassagemNaoEncontrada = "Passagem informada não encontrada";

// True when the agency has an active card-programme account.
bool AgenciaComKacard(platform::Connection& c, const platform::Field& seccionamento) {
    // A ticket whose agency code matches no Seccionamento arrives with NULL here and counts as
    // having no account, so its change goes ahead.
    if (seccionamento.IsNull()) return false;
    Query q(&c);
    q.SetSQL("SELECT SeccionamentoCartaoKacard.* FROM SeccionamentoCartaoKacard "
             "  WHERE SeccionamentoCartaoKacard.Ativo = 1 "
             "    AND SeccionamentoCartaoKacard.Seccionamento_Id = :Seccionamento_Id "
             "  ORDER BY SeccionamentoCartaoKacard.Id DESC ");
    q.ParamByName("Seccionamento_Id").SetAsInteger(seccionamento.AsInteger());
    q.Open();
    return !q.IsEmpty();
}

// The situation or the type of a ticket by id, refused at a card-programme agency; the
// change and its log line in one transaction, the ticket row locked while it is read.
void AlterarColunaBilhete(platform::Connection& conexao, int32_t Passagem_Id, const std::string& Coluna,
                          const std::string& Valor, const std::string& PrefixoErro,
                          const std::function<void(const std::string& anterior)>& Log) {
    // The column name cannot be a bound parameter, so it is written into the SQL of both
    // statements and into the label. Callers must therefore pass a fixed column name, as they do
    // with SitBilh and TipoBilh, and never a text from the client; the new value itself is bound.
    suporte::Corrigir(conexao, "alterar " + Coluna, [&](platform::Connection& c) {
        Query q(&c);
        // The same read gives the agency for the card check and the old value for the log, and FOR
        // UPDATE keeps another session from changing the row between this read and the update.
        q.SetSQL("SELECT (SELECT Id FROM Seccionamento WHERE Codigo = CodAgExt) AS Seccionamento_Id, " + Coluna +
                 " FROM DaROD.MSGPA50 WHERE Id = :Id FOR UPDATE");
        q.ParamByName("Id").SetAsInteger(Passagem_Id);
        q.Open();
        // These two refusals stand outside the try below, so they are raised without the error
        // prefix.
        if (q.IsEmpty()) throw platform::Exception(kMsgPassagemNaoEncontrada);
        if (AgenciaComKacard(c, q.FieldByName("Seccionamento_Id"))) throw platform::Exception(kMsgVinculoKacard);
        const std::string anterior = q.FieldByName(Coluna).AsString();
        try {
            // A ticket made valid again takes its seat back under the seat guard.
            if (Coluna == "SitBilh" && platform::Trim(Valor) == "N") {
                // The reactivation works on the transaction's connection and takes the place of
                // the plain update. The return leaves only the lambda, so the log line has to be
                // written here as well.
                vendasoperador::ReativarPassagem(&c, Passagem_Id);
                Log(anterior);
                return;
            }
            Query u(&c);
            u.SetSQL(" UPDATE DaROD.MSGPA50 SET " + Coluna + " = :Valor  WHERE Id = :Id ");
            u.ParamByName("Valor").SetAsString(Valor);
            u.ParamByName("Id").SetAsInteger(Passagem_Id);
            u.ExecSQL();
        } catch (const std::exception& e) {
            // A lock conflict goes up as it was thrown; wrapped in a new exception with a prefix,
            // it might no longer be recognised by IsLockConflict further up.
            if (platform::IsLockConflict(e)) throw;
            throw platform::Exception(PrefixoErro + e.what());
        }
        // Reached only when the update went through, so a failed change gets no log line.
        Log(anterior);
    });
}

}  // namespace

// Entry check of the support methods, called before they run their own queries. It asks first for
// a session tied to the principal and then for the user administration permission.
void ExigirSuporteAdministrador() {
    // The web platform has no support screen: only a logged-in terminal gets here.
    if (!SessaoVinculadaAoPrincipal()) throw platform::Exception(kMsgSomenteAdministrador);
    ExigirAdministradorDeUsuarios();
}

// For methods that receive a user id: on top of the check above, the id has to be the principal's
// own, since it is the user that the log lines carry.
void ExigirSuporteAdministrador(int32_t Usuario_Id) {
    ExigirSuporteAdministrador();
    VerificarPrincipalUsuario(Usuario_Id);
}

// Fixes the parts that support log lines have in common, leaving title, details and user to the
// caller. The corrections call it inside their Corrigir lambda, so the order to keep is change
// first, log second.
void TSMManutencaoSuporte::GravarLogSuporte(const std::string& Titulo, const std::string& Detalhes,
                                            int32_t Usuario_Id) {
    ContextoDe(*this).LogBanco("VRK XE", "Manutenção suporte", Titulo, Detalhes, 0, Usuario_Id);
}

// Ties each public name to its member, with the parameter names in the order of the member's own
// parameters; Out marks the ones the method fills by reference. Reads and Writes state what a
// method does to the data, so a method that starts to write has to move from one to the other.
void TSMManutencaoSuporte::Publish(platform::rpc::MethodTable<TSMManutencaoSuporte>& t) {
    namespace rule = platform::rpc::rule;
    // One sentence serves the writers below. It is a description: a method makes the check itself
    // by calling ExigirSuporteAdministrador first, with the user id where it takes one, so a new
    // writer needs both.
    constexpr const char* kRegraSuporte =
        "only a logged-in terminal whose principal holds the user administration permission "
        "(actAdministrarUsuarios), the support team's; web and in-process callers are refused, "
        "and a user id sent, where the method takes one, must be the principal's";
    using M = TSMManutencaoSuporte;
    using platform::rpc::Out;
    // The reads of passenger and form data make the same administrator check as the writers,
    // although they are published without a rule.
    t.Publish("CarregarDadosPassagem", &M::CarregarDadosPassagem,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", Out("sNome"), Out("sDoumento"), Out("sOrgExp"), Out("sSituacao")}).Reads();
    t.Publish("AlterarDadosPassageiro", &M::AlterarDadosPassageiro,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", "pNome", "pDocumento", "pTipo", "pUsuario_Id"})
        .Writes(rule::Permission, kRegraSuporte);
    t.Publish("CarregarDadosPassagemComplemento", &M::CarregarDadosPassagemComplemento, {"pEmpresa", "pModelo", "pSerie", "pBilhete"}).Reads();
    t.Publish("ConsultarBilhetesDuplicados", &M::ConsultarBilhetesDuplicados, {"pEmpresa", "pModelo", "pSerie", "pBilhete"}).Reads();
    // Takes the ticket id, while AlterarSituacaoBilhete below finds the ticket by company, model,
    // series and number. The two also handle a change to "N" differently.
    t.Publish("AlterarSitBilhete", &M::AlterarSitBilhete, {"iUsuario_Id", "iPassagem_Id", "sSitBilh"})
        .Writes(rule::Permission, kRegraSuporte);
    t.Publish("AlterarSituacaoBilhete", &M::AlterarSituacaoBilhete, {"pEmpresa", "pModelo", "pSerie", "pBilhete", "pSituacao", "pUsuario_Id"})
        .Writes(rule::Permission, kRegraSuporte);
    t.Publish("AlterarTipoBilhete", &M::AlterarTipoBilhete, {"iUsuario_Id", "iPassagem_Id", "sTipoBilhete"})
        .Writes(rule::Permission, kRegraSuporte);
    t.Publish("AlterarBPe_Para_Voucher", &M::AlterarBPe_Para_Voucher, {"iPassagem_Id"})
        .Writes(rule::Permission, kRegraSuporte);
    t.Publish("VoltarPoltronaMarcada", &M::VoltarPoltronaMarcada, {"pEmpresa", "pModelo", "pSerie", "pBilhete", "pUsuario_Id"})
        .Writes(rule::Permission, kRegraSuporte);
    t.Publish("CarregarDadosImpresso", &M::CarregarDadosImpresso,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", Out("bUtilizado"), Out("bCancelado"), Out("bDestruido"), Out("bExtraviado"),
                     Out("bEmTransito")}).Reads();
    t.Publish("AlterarDadosProdutoIndividual", &M::AlterarDadosProdutoIndividual,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", "bUtilizado", "bCancelado", "bDestruido", "bExtraviado", "bEmTransito", "pUsuario_Id"})
        .Writes(rule::Permission, kRegraSuporte);

    t.Publish("CarregarDadosPassagemDataCaixa", &M::CarregarDadosPassagemDataCaixa, {"pEmpresa", "pModelo", "pSerie", "pBilhete"}).Reads();
    t.Publish("AlterarDataCaixaPassagem", &M::AlterarDataCaixaPassagem,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", "dDataCaixa", "eNull", "iUsuario_Id"})
        .Writes(rule::Permission, kRegraSuporte);
    t.Publish("CarregarDadosRemarcacaoDataCaixa", &M::CarregarDadosRemarcacaoDataCaixa,
              {"pRemarcacao_Id", "pEmpresa", "pModelo", "pSerie", "pBilhete"}).Reads();
    t.Publish("AlterarDataCaixaRemarcacao", &M::AlterarDataCaixaRemarcacao,
              {"pRemarcacao_Id", "pEmpresa", "pModelo", "pSerie", "pBilhete", "dDataCaixa", "eNull", "pUsuario_Id"})
        .Writes(rule::Permission, kRegraSuporte);
    t.Publish("CarregarDadosPassagemVinculo", &M::CarregarDadosPassagemVinculo,
              {"pEmpresa", "pModelo", "pSerie", "pBilhete", Out("pVendaSubstituicao_Id")}).Reads();
    t.Publish("AlterarDataCaixaVendaSubstituicao", &M::AlterarDataCaixaVendaSubstituicao,
              {"pVendaSubstituicao_Id", "pDataCaixa", "pUsuario_Id"})
        .Writes(rule::Permission, kRegraSuporte);
    t.Publish("CarregarPassagemVinculada", &M::CarregarPassagemVinculada, {"pEmpresa", "pModelo", "pSerie", "pBilhete", "ePrincipal"}).Reads();
    t.Publish("VincularPassagemSubstituicao", &M::VincularPassagemSubstituicao,
              {"pEmpresaSub", "pModeloSub", "pSerieSub", "pBilheteSub", "pEmpresaNova", "pModeloNova", "pSerieNova",
               "pBilheteNova", "pValor", "eRemarcacao", "iUsuario_Id"})
        .Writes(rule::Permission, kRegraSuporte);
    t.Publish("ConfirmarVendaPendente", &M::ConfirmarVendaPendente, {"pVenda_Id", "pUsuario_Id"})
        .Writes(rule::Permission, kRegraSuporte);
    t.Publish("VoltarVendaPendente", &M::VoltarVendaPendente, {"pVenda_Id", "pUsuario_Id"})
        .Writes(rule::Permission, kRegraSuporte);
    t.Publish("GerarNumeroDeVendaPorPassagem", &M::GerarNumeroDeVendaPorPassagem, {"iPassagem_Id", "iUsuario_Id"})
        .Writes(rule::Permission, kRegraSuporte);
    t.Publish("CarregarFormasDePagamentoDaVenda", &M::CarregarFormasDePagamentoDaVenda, {"pVenda_Id"}).Reads();
    t.Publish("ExcluirFormaDePagamentoDaVenda", &M::ExcluirFormaDePagamentoDaVenda,
              {"pVendaPlanoAcerto_Id", "iUsuario_Id"})
        .Writes(rule::Permission, kRegraSuporte);
    t.Publish("AlterarCodigoAutorizacaoTEF", &M::AlterarCodigoAutorizacaoTEF,
              {"pCodigoAnterior", "pCodigoNovo", "pUsuario_Id", Out("sMsg")})
        .Writes(rule::Permission, kRegraSuporte);
    t.Publish("ConsultarPassagensPorCodigoAutorizacaoTEF", &M::ConsultarPassagensPorCodigoAutorizacaoTEF,
              {"pCodigo", "pData", "pUsuario_Id"}).Reads();

    t.Publish("CarregarPassagensWebCancelar", &M::CarregarPassagensWebCancelar).Reads();
    t.Publish("AtualizarPassagemWebCancelar", &M::AtualizarPassagemWebCancelar, {"iPassagem_Id"})
        .Writes(rule::Permission, kRegraSuporte);
    t.Publish("CarregarPassagensWebEmitidasBPE", &M::CarregarPassagensWebEmitidasBPE).Reads();
    t.Publish("ClonarPassagemEmitidaEmReserva", &M::ClonarPassagemEmitidaEmReserva,
              {"iPassagem_Id", "iPassagemComplemento_Id", "iALPPassagemEmitida_Id", "iALPassagem_Id"})
        .Writes(rule::Permission, kRegraSuporte);
    t.Publish("GerarNumeroEConfirmarALP", &M::GerarNumeroEConfirmarALP, {"iALP_Id", "sTipo"})
        .Writes(rule::Permission, kRegraSuporte);
    t.Publish("AtualizarContraPartida", &M::AtualizarContraPartida, {"iALP_Id", "iAgente_Id", "iAgencia_Id"})
        .Writes(rule::Permission, kRegraSuporte);
    t.Publish("CarregarUFsHabilitadas", &M::CarregarUFsHabilitadas).Reads();
    t.Publish("HabilitarDesabilitarModoContingenciaUF", &M::HabilitarDesabilitarModoContingenciaUF,
              {"pUF_CodigoIBGE", "pHabilitar"})
        .Writes(rule::Permission, kRegraSuporte);
    t.Publish("CarregarUsuariosAtivosPorAgencia", &M::CarregarUsuariosAtivosPorAgencia, {"pCodAgencia"}).Reads();
}

// ---- Passenger data ----

void TSMManutencaoSuporte::CarregarDadosPassagem(const std::string& pEmpresa, const std::string& pModelo,
                                                 const std::string& pSerie, const std::string& pBilhete,
                                                 std::string& sNome, std::string& sDoumento, std::string& sOrgExp,
                                                 std::string& sSituacao) {
    ExigirSuporteAdministrador();
    // The outputs are emptied first, so a ticket that is not found comes back as four empty texts.
    sNome.clear();
    sDoumento.clear();
    sOrgExp.clear();
    sSituacao.clear();
    suporte::Simples([&] {
        Query q(ContextoDe(*this).ConexaoMysqlGravacao());
        // CondicaoChave writes the key test for the table name or alias given, and ParametrosChave
        // binds the values to its parameters, so the two go as a pair. No blank follows WHERE in
        // the text here: the condition has to bring its own.
        q.SetSQL("SELECT NomePass, NumDoc, OrgExp, SitBilh FROM DaROD.MSGPA50 WHERE" + CondicaoChave("MSGPA50"));
        ParametrosChave(q, pEmpresa, pModelo, pSerie, pBilhete);
        q.Open();
        if (q.IsEmpty()) return;
        sNome = q.FieldByName("NomePass").AsString();
        sDoumento = q.FieldByName("NumDoc").AsString();
        sOrgExp = q.FieldByName("OrgExp").AsString();
        sSituacao = q.FieldByName("SitBilh").AsString();
    });
}

bool TSMManutencaoSuporte::AlterarDadosPassageiro(const std::string& pEmpresa, const std::string& pModelo,
                                                  const std::string& pSerie, const std::string& pBilhete,
                                                  const std::string& pNome, const std::string& pDocumento,
                                                  const std::string& pTipo, int32_t pUsuario_Id) {
    ExigirSuporteAdministrador(pUsuario_Id);
    return suporte::Simples([&] {
        suporte::Corrigir(*ContextoDe(*this).ConexaoMysqlGravacao(), "dados do passageiro", [&](platform::Connection& c) {
            Query q(&c);
            // pTipo is written to OrgExp, the column CarregarDadosPassagem returns as sOrgExp. All
            // three columns are overwritten, so the caller sends the unchanged ones back too; an
            // empty text would replace what the row held.
            q.SetSQL("UPDATE DaROD.MSGPA50 SET NomePass = :Nome, NumDoc = :Documento, OrgExp = :Orgao WHERE" +
                     CondicaoChave("MSGPA50"));
            q.ParamByName("Nome").SetAsString(pNome);
            q.ParamByName("Documento").SetAsString(pDocumento);
            q.ParamByName("Orgao").SetAsString(pTipo);
            ParametrosChave(q, pEmpresa, pModelo, pSerie, pBilhete);
            q.ExecSQL();
        });
        return true;
    });
}

platform::Variant TSMManutencaoSuporte::CarregarDadosPassagemComplemento(const std::string& pEmpresa,
                                                                         const std::string& pModelo,
                                                                         const std::string& pSerie,
                                                                         const std::string& pBilhete) {
    ExigirSuporteAdministrador();
    Query q(ContextoDe(*this).ConexaoMysqlLeitura());
    // The LEFT JOIN keeps a ticket that has no complement, with those columns NULL; a ticket with
    // two complements comes back as two rows. Both tables have an Id, so the result holds two
    // columns of that name.
    q.SetSQL("SELECT PassagemComplemento.*, Passagem.*  FROM DaRod.MSGPA50 AS Passagem "
             "LEFT JOIN DaRod.MSGPA50Complemento AS PassagemComplemento ON PassagemComplemento.MSGPA50_Id = "
             "Passagem.Id WHERE" + CondicaoChave("Passagem"));
    ParametrosChave(q, pEmpresa, pModelo, pSerie, pBilhete);
    // The query is handed over unopened, with its parameters set; the helper runs it and packs the
    // rows.
    return ContextoDe(*this).ResultOleVariantQuery(q);
}

platform::Variant TSMManutencaoSuporte::ConsultarBilhetesDuplicados(const std::string& pEmpresa,
                                                                    const std::string& pModelo,
                                                                    const std::string& pSerie,
                                                                    const std::string& pBilhete) {
    ExigirSuporteAdministrador();
    // Works in two steps: the key finds one ticket, then its trip and passenger name find every
    // ticket that shares them. The ticket itself is in the answer, so a single row means there is
    // no duplicate.
    Query q(ContextoDe(*this).ConexaoMysqlLeitura());
    q.SetSQL("SELECT Id, Codigo, Empresa, Modelo, Serie, Bilhete, Saida, CodOrig, CodLin, Sentido, HorInic, NomePass, "
             "SitBilh, Poltrona   FROM DaROD.MSGPA50 AS Passagem WHERE" + CondicaoChave("Passagem"));
    ParametrosChave(q, pEmpresa, pModelo, pSerie, pBilhete);
    q.Open();
    // Without this test the second query would be bound from a row that does not exist. If the key
    // fits several rows, the first supplies the values.
    if (q.IsEmpty()) throw platform::Exception(kMsgPassagemNaoEncontrada);
    // A sale paid in several rows shows its first payment form (lowest id): the screen
    // wants one line per ticket.
    Query d(ContextoDe(*this).ConexaoMysqlLeitura());
    // The comparisons use <=>, which holds for NULL on both sides, where = would drop even the
    // ticket itself when, say, its direction is NULL. DATE and TIME cut both sides to the same
    // part. A link with principal 100 and linked ticket 105 shows 105 as PassagemVinculada_Id on
    // the first and 100 as PassagemPrincipal_Id on the second; 0 means no link. The sale is looked
    // up in VendaItemBPe only, so a ticket outside it shows Venda_Id 0 and a NULL FormaPagamento.
    d.SetSQL(
        "SELECT Passagem.Id, Passagem.Codigo, Passagem.Empresa, Passagem.Modelo, Passagem.Serie, Passagem.Bilhete, "
        "Passagem.Saida, Passagem.CodOrig, Passagem.CodLin, Passagem.Sentido, Passagem.HorInic, Passagem.NomePass, "
        "Passagem.SitBilh, Passagem.TipoBilh, Passagem.Poltrona, "
        "COALESCE((SELECT v.Passagem_Id_Vinculada FROM PassagemVinculo v WHERE v.Passagem_Id_Principal = Passagem.Id "
        "  AND v.Tipo = 10 ORDER BY v.Id LIMIT 1), 0) AS PassagemVinculada_Id, "
        "COALESCE((SELECT v.Passagem_Id_Principal FROM PassagemVinculo v WHERE v.Passagem_Id_Vinculada = Passagem.Id "
        "  AND v.Tipo = 10 ORDER BY v.Id LIMIT 1), 0) AS PassagemPrincipal_Id, "
        "COALESCE((SELECT i.Venda_Id FROM VendaItemBPe i WHERE i.MSGPA50_Id = Passagem.Id ORDER BY i.Id LIMIT 1), 0) "
        "  AS Venda_Id, "
        "(SELECT vp.Tipo FROM VendaPagamento vp WHERE vp.Venda_Id = (SELECT i.Venda_Id FROM VendaItemBPe i "
        "  WHERE i.MSGPA50_Id = Passagem.Id ORDER BY i.Id LIMIT 1) ORDER BY vp.Id LIMIT 1) AS FormaPagamento "
        "FROM DaROD.MSGPA50 AS Passagem "
        "WHERE DATE(Passagem.Saida) <=> DATE(:Saida) AND Passagem.CodOrig <=> :CodOrig AND Passagem.CodLin <=> :CodLin "
        "  AND Passagem.Sentido <=> :Sentido AND TIME(Passagem.HorInic) <=> TIME(:HorInic) "
        "  AND Passagem.NomePass <=> :NomePass "
        "ORDER BY Passagem.Id");
    // The parameters carry the names of the columns, so one loop copies them. Values are passed as
    // variants rather than as texts so that a NULL stays NULL for <=>.
    for (const char* campo : {"Saida", "CodOrig", "CodLin", "Sentido", "HorInic", "NomePass"})
        d.ParamByName(campo).SetValue(q.FieldByName(campo).Value());
    return ContextoDe(*this).ResultOleVariantQuery(d);
}

// ---- Situation and type ----

void TSMManutencaoSuporte::AlterarSitBilhete(int32_t iUsuario_Id, int32_t iPassagem_Id, const std::string& sSitBilh) {
    ExigirSuporteAdministrador(iUsuario_Id);
    // Sending "N" leads to the seat-guarded reactivation inside AlterarColunaBilhete; any other
    // situation is written as it comes. The lambda is handed the old value for the log.
    AlterarColunaBilhete(*ContextoDe(*this).ConexaoMysqlGravacao(), iPassagem_Id, "SitBilh", sSitBilh,
                         "Erro ao alterar situação do bilhete: ", [&](const std::string& anterior) {
                             GravarLogSuporte("Alterar situação do bilhete",
                                              "Id " + std::to_string(iPassagem_Id) +
                                                  " Tipo de situação anterior: " + anterior +
                                                  " alterado para: " + sSitBilh,
                                              iUsuario_Id);
                         });
}

void TSMManutencaoSuporte::AlterarTipoBilhete(int32_t iUsuario_Id, int32_t iPassagem_Id,
                                              const std::string& sTipoBilhete) {
    ExigirSuporteAdministrador(iUsuario_Id);
    // The reactivation branch asks for the column SitBilh as well as the value, so a type of "N"
    // is still a plain update here.
    AlterarColunaBilhete(*ContextoDe(*this).ConexaoMysqlGravacao(), iPassagem_Id, "TipoBilh", sTipoBilhete,
                         "Erro ao alterar tipo de bilhete: ", [&](const std::string& anterior) {
                             GravarLogSuporte("Alterar tipo do bilhete",
                                              "Id " + std::to_string(iPassagem_Id) +
                                                  " Tipo de bilhete anterior: " + anterior +
                                                  " alterado para: " + sTipoBilhete,
                                              iUsuario_Id);
                         });
}

bool TSMManutencaoSuporte::AlterarSituacaoBilhete(const std::string& pEmpresa, const std::string& pModelo,
                                                  const std::string& pSerie, const std::string& pBilhete,
                                                  const std::string& pSituacao, int32_t pUsuario_Id) {
    ExigirSuporteAdministrador(pUsuario_Id);
    return suporte::Simples([&] {
        suporte::Corrigir(*ContextoDe(*this).ConexaoMysqlGravacao(), "situação do voucher", [&](platform::Connection& c) {
            Query q(&c);
            // The key test is followed at once by FOR UPDATE, so the condition text must end in a
            // blank as well as begin with one. The lock holds the ticket while the checks below
            // are made.
            q.SetSQL("SELECT Id, (SELECT Id FROM Seccionamento WHERE Codigo = CodAgExt) AS Seccionamento_Id, SitBilh "
                     "FROM DaROD.MSGPA50 WHERE" + CondicaoChave("MSGPA50") + "FOR UPDATE");
            ParametrosChave(q, pEmpresa, pModelo, pSerie, pBilhete);
            q.Open();
            if (q.IsEmpty()) throw platform::Exception(kMsgPassagemNaoEncontrada);
            // From here on the ticket goes by its id, so when a key fits several rows only the one
            // read first is changed.
            const int32_t passagem = q.FieldByName("Id").AsInteger();
            Query v(&c);
            // A result of 0 is taken as no sale, and the card-programme test is then skipped,
            // unlike in AlterarColunaBilhete, which makes it whether or not the ticket has a sale.
            v.SetSQL("SELECT Func_Venda_Id(:Passagem_Id) AS Venda_Id ");
            v.ParamByName("Passagem_Id").SetAsInteger(passagem);
            v.Open();
            // Only a ticket of a sale carries a card-programme movement; a voucher without
            // one is changed without any refund row.
            if (v.Fields(0).AsInteger() != 0 && AgenciaComKacard(c, q.FieldByName("Seccionamento_Id")))
                throw platform::Exception(kMsgVinculoKacard);
            try {
                // Unlike in AlterarColunaBilhete, the reactivation does not replace the update:
                // the statement below still runs and writes the situation as sent. It comes first,
                // so an exception from it stops the change before that update.
                if (platform::Trim(pSituacao) == "N") vendasoperador::ReativarPassagem(&c, passagem);
                Query u(&c);
                u.SetSQL(" UPDATE DaROD.MSGPA50 SET SitBilh = :SitBilh  WHERE Id = :Id ");
                u.ParamByName("SitBilh").SetAsString(pSituacao);
                u.ParamByName("Id").SetAsInteger(passagem);
                u.ExecSQL();
            } catch (const std::exception& e) {
                if (platform::IsLockConflict(e)) throw;
                throw platform::Exception(std::string("Erro ao alterar situação do bilhete: ") + e.what());
            }
            GravarLogSuporte("Alteração situação VOUCHER",
                             "VOUCHER Empresa: " + pEmpresa + " Modelo: " + pModelo + " Serie: " + pSerie +
                                 "Bilhete: " + pBilhete + " Situação: " + pSituacao,
                             pUsuario_Id);
        });
        return true;
    });
}

bool TSMManutencaoSuporte::AlterarBPe_Para_Voucher(int32_t iPassagem_Id) {
    ExigirSuporteAdministrador();
    // The lambda's result is the method's: false when there is no such ticket or its series is
    // "000", with nothing written, and true after the update.
    return suporte::Corrigir(*ContextoDe(*this).ConexaoMysqlGravacao(), "BP-e para voucher", [&](platform::Connection& c) {
        Query q(&c);
        q.SetSQL("SELECT Serie FROM DaROD.MSGPA50 WHERE Id = :Id FOR UPDATE");
        q.ParamByName("Id").SetAsInteger(iPassagem_Id);
        q.Open();
        if (q.IsEmpty() || platform::Trim(q.Fields(0).AsString()) == "000") return false;
        Query u(&c);
        u.SetSQL("UPDATE DaROD.MSGPA50 SET Modelo = :Modelo WHERE Id = :Id ");
        // The value is VOUCHER behind three blanks, ten characters in all. The blanks are part of
        // what is sent to the column, so a comparison with it has to trim, as the discount lookup
        // of TotalDevolvivel does.
        u.ParamByName("Modelo").SetAsString("   VOUCHER");
        u.ParamByName("Id").SetAsInteger(iPassagem_Id);
        u.ExecSQL();
        return true;
    });
}

void TSMManutencaoSuporte::VoltarPoltronaMarcada(const std::string& pEmpresa, const std::string& pModelo,
                                                 const std::string& pSerie, const std::string& pBilhete,
                                                 int32_t pUsuario_Id) {
    ExigirSuporteAdministrador(pUsuario_Id);
    suporte::Corrigir(*ContextoDe(*this).ConexaoMysqlGravacao(), "voltar poltrona", [&](platform::Connection& c) {
        Query q(&c);
        q.SetSQL(" UPDATE DaROD.MSGPA50 SET Poltrona = :Poltrona WHERE" + CondicaoChave("MSGPA50"));
        // The seat is cleared with a true NULL, not with 0 or an empty text, so the ticket holds
        // no seat number at all. The rest of the row, its situation included, is not touched by
        // this statement.
        q.ParamByName("Poltrona").SetValue(platform::Variant::Null());
        ParametrosChave(q, pEmpresa, pModelo, pSerie, pBilhete);
        q.ExecSQL();
        GravarLogSuporte("Voltando poltrona marcada",
                         "Voltar poltrona marcada Empresa: " + pEmpresa + " Modelo: " + pModelo + " Série: " + pSerie +
                             " Bilhete: " + pBilhete,
                         pUsuario_Id);
    });
}

// ---- Pre-printed forms ----

namespace {

// The form record of a company's model, series and number; 0 when none. The company is
// part of the key: two companies may print the same model, series and number.
const char* const kSqlProdutoIndividual =
    "FROM ProdutoIndividual "
    "  JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = ProdutoIndividual.Produto_Id "
    "  JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id "
    "  JOIN SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id "
    "  JOIN Produto ON Produto.Id = ProdutoIndividual.Produto_Id "
    "  JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa "
    "WHERE PessoaEmpresa.Codigo = :Empresa "
    "  AND ProdutoIndividual.Numero = :Numero "
    "  AND ModeloImpresso.Codigo = :Modelo "
    "  AND SerieImpresso.Codigo = :Serie ";

// Fills the four parameters of kSqlProdutoIndividual, so a query built on that text has to call
// it. The form number is compared as an integer: " 001234" becomes 1234, and leading zeros make no
// difference. Model and series are trimmed because a ticket's values may come padded, as the
// voucher model above does.
void ParametrosImpresso(Query& q, const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                        const std::string& Bilhete) {
    q.ParamByName("Empresa").SetAsString(Empresa);
    q.ParamByName("Numero").SetAsInteger(platform::StrToInt(platform::Trim(Bilhete)));
    q.ParamByName("Modelo").SetAsString(platform::Trim(Modelo));
    q.ParamByName("Serie").SetAsString(platform::Trim(Serie));
}

}  // namespace

void TSMManutencaoSuporte::CarregarDadosImpresso(const std::string& pEmpresa, const std::string& pModelo,
                                                 const std::string& pSerie, const std::string& pBilhete,
                                                 bool& bUtilizado, bool& bCancelado, bool& bDestruido,
                                                 bool& bExtraviado, bool& bEmTransito) {
    ExigirSuporteAdministrador();
    // All five flags start false, so an unknown form and a form with no flag set give the same
    // answer.
    bUtilizado = bCancelado = bDestruido = bExtraviado = bEmTransito = false;
    suporte::Simples([&] {
        Query q(ContextoDe(*this).ConexaoMysqlGravacao());
        // The shared text starts at FROM, so each query puts its own column list in front. The
        // std::string is needed because a literal and a const char* cannot be joined with +.
        q.SetSQL(std::string("SELECT   ProdutoIndividual.Produto_Id,   ProdutoIndividual.Cancelado,   "
                             "ProdutoIndividual.Utilizado,   ProdutoIndividual.Destruido,   "
                             "ProdutoIndividual.EmTransito,   ProdutoIndividual.Extraviado,   "
                             "ProdutoIndividual.Numero ") + kSqlProdutoIndividual);
        ParametrosImpresso(q, pEmpresa, pModelo, pSerie, pBilhete);
        q.Open();
        if (q.IsEmpty()) return;
        bUtilizado = q.FieldByName("Utilizado").AsBoolean();
        bCancelado = q.FieldByName("Cancelado").AsBoolean();
        bDestruido = q.FieldByName("Destruido").AsBoolean();
        bExtraviado = q.FieldByName("Extraviado").AsBoolean();
        bEmTransito = q.FieldByName("EmTransito").AsBoolean();
    });
}

bool TSMManutencaoSuporte::AlterarDadosProdutoIndividual(const std::string& pEmpresa, const std::string& pModelo,
                                                         const std::string& pSerie, const std::string& pBilhete,
                                                         bool bUtilizado, bool bCancelado, bool bDestruido,
                                                         bool bExtraviado, bool bEmTransito, int32_t pUsuario_Id) {
    ExigirSuporteAdministrador(pUsuario_Id);
    return suporte::Simples([&] {
        return suporte::Corrigir(*ContextoDe(*this).ConexaoMysqlGravacao(), "impresso", [&](platform::Connection& c) {
            Query q(&c);
            // The joins can give more than one row, so the lowest id is taken and locked. ORDER BY
            // makes the choice the same on each call, which LIMIT 1 alone would not promise.
            q.SetSQL(std::string("SELECT ProdutoIndividual.Id ") + kSqlProdutoIndividual +
                     "ORDER BY ProdutoIndividual.Id LIMIT 1 FOR UPDATE");
            ParametrosImpresso(q, pEmpresa, pModelo, pSerie, pBilhete);
            q.Open();
            // No form means no update and no log line; the false goes back through Corrigir and
            // Simples as the method's result.
            if (q.IsEmpty()) return false;
            Query u(&c);
            // All five flags are written together. A caller that wants to change one has to send
            // the other four as CarregarDadosImpresso gave them: on a form already marked as used,
            // setting bCancelado while sending bUtilizado false clears the used mark.
            u.SetSQL("UPDATE ProdutoIndividual SET Cancelado = :Cancelado,   Utilizado = :Utilizado,   "
                     "Destruido = :Destruido,   EmTransito = :EmTransito,   Extraviado = :Extraviado WHERE Id = :Id ");
            u.ParamByName("Cancelado").SetAsInteger(bCancelado ? 1 : 0);
            u.ParamByName("Utilizado").SetAsInteger(bUtilizado ? 1 : 0);
            u.ParamByName("Destruido").SetAsInteger(bDestruido ? 1 : 0);
            u.ParamByName("EmTransito").SetAsInteger(bEmTransito ? 1 : 0);
            u.ParamByName("Extraviado").SetAsInteger(bExtraviado ? 1 : 0);
            u.ParamByName("Id").SetAsInteger(q.Fields(0).AsInteger());
            u.ExecSQL();
            GravarLogSuporte("Alteração dados do impresso informatizado",
                             "Alterando status Modelo: " + pModelo + " Serie: " + pSerie, pUsuario_Id);
            return true;
        });
    });
}
