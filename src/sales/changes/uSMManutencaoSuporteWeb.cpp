// uSMManutencaoSuporteWeb: the support operations on web and ALP tickets, the ALP number
// and counterpart, the BP-e contingency switch per state and the active users of an
// agency. None of them writes the support log line.
#include <cstdio>
#include <string>

#include "host/uContextoChamada.h"
#include "host/uContextoChamada.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "sales/changes/uNumeracaoALP.h"
#include "sales/changes/uSMManutencaoSuporte.h"
#include "sales/changes/uSuporteComum.h"
#include "sales/uVendasGanchos.h"

using platform::Query;

namespace {

// The web tickets sold in November 2019 for trips from the 29th on: the screen's fixed
// list of that month's incident.
const char* const kSqlPassagensWeb =
    "WHERE Passagem.Venda BETWEEN '2019-11-01' AND '2019-11-28' AND Passagem.TipoBilh = '15' "
    "  AND Passagem.SitBilh = 'N' AND Passagem.Viagem >= '2019-11-29' AND TRIM(Passagem.Modelo) <> 'RESERVA' "
    "  AND Passagem.CodAgExt IN ('9998', '9997', '9996', '9995', '9994', '9993', '9992', '9991', '9990') ";

}  // namespace

// Both web lists share the kSqlPassagensWeb filter, and its TRIM on Modelo keeps out the rows that
// ClonarPassagemEmitidaEmReserva inserts, since those store the model with leading spaces.
platform::Variant TSMManutencaoSuporte::CarregarPassagensWebCancelar() {
    // The support check comes before any connection is requested, and the same order holds in each
    // method here. Its result is not used, so a refusal can stop the method only by throwing.
    ExigirSuporteAdministrador();
    Query q(ContextoDe(*this).ConexaoMysqlLeitura());
    // The filter names its columns through the alias Passagem, so the FROM clause must keep that
    // alias. The filter also ends in a space, which lets ORDER BY be appended directly. Selecao is
    // a constant 0 added to each row.
    q.SetSQL(std::string("SELECT 0 AS Selecao, Passagem.* FROM DaROD.MSGPA50 AS Passagem ") + kSqlPassagensWeb +
             "ORDER BY Passagem.Viagem, Passagem.HorPart");
    return ContextoDe(*this).ResultOleVariantQuery(q);
}

// Changes only the status of the ticket. Once SitBilh is 'C' the row leaves both web lists, whose
// filter requires 'N'. A failure leaves as an exception, so false is never returned.
bool TSMManutencaoSuporte::AtualizarPassagemWebCancelar(int32_t iPassagem_Id) {
    ExigirSuporteAdministrador();
    // The statement runs on the connection handed to the lambda. A query opened on another
    // connection would not belong to the same unit of work.
    suporte::Corrigir(*ContextoDe(*this).ConexaoMysqlGravacao(), "cancelar passagem web", [&](platform::Connection& c) {
        Query q(&c);
        q.SetSQL("UPDATE DaROD.MSGPA50 SET SitBilh = 'C' WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(iPassagem_Id);
        q.ExecSQL();
    });
    return true;
}

platform::Variant TSMManutencaoSuporte::CarregarPassagensWebEmitidasBPE() {
    ExigirSuporteAdministrador();
    Query q(ContextoDe(*this).ConexaoMysqlLeitura());
    // The inner joins keep only tickets that have a complement, an issued link and the ALP passage
    // behind that link. These four tables supply the four ids that ClonarPassagemEmitidaEmReserva
    // takes, in the same order as the joins.
    q.SetSQL(std::string("SELECT 0 AS Selecao, Passagem.*, Complemento.*, Emitida.*, AlpPassagem.* "
                         "FROM DaROD.MSGPA50 AS Passagem "
                         "JOIN DaROD.MSGPA50Complemento AS Complemento ON Complemento.MSGPA50_Id = Passagem.Id "
                         "JOIN VRK.ALPPassagemEmitida AS Emitida ON Emitida.MSGPA50_Id = Passagem.Id "
                         "JOIN VRK.ALPPassagem AS AlpPassagem ON AlpPassagem.Id = Emitida.ALPPassagem_Id ") +
             kSqlPassagensWeb +
             "ORDER BY Passagem.Viagem, Passagem.HorPart");
    return ContextoDe(*this).ResultOleVariantQuery(q);
}

// Turns an issued ticket into a reservation: it copies the ticket under the reservation model and
// series, moves the complement to the copy, replaces the issued link with a reservation link and
// finally cancels the BP-e. The ids must describe the same ticket, as one row of
// CarregarPassagensWebEmitidasBPE does.
bool TSMManutencaoSuporte::ClonarPassagemEmitidaEmReserva(int32_t iPassagem_Id, int32_t iPassagemComplemento_Id,
                                                          int32_t iALPPassagemEmitida_Id, int32_t iALPassagem_Id) {
    ExigirSuporteAdministrador();
    // The hook is fetched and tested before the first write, so a server without BP-e cancellation
    // changes nothing. This throw sits outside the try block because its text already carries the
    // "Erro: " prefix that the handler would add again.
    const auto cancelar = vendasganchos::EventosBPe().Cancelamento;
    if (!cancelar) throw platform::Exception("Erro: Cancelamento de BP-e indisponível neste servidor.");
    try {
        suporte::Corrigir(*ContextoDe(*this).ConexaoMysqlGravacao(), "reserva de ALP", [&](platform::Connection& c) {
            Query p(&c);
            // Locks the source ticket until the transaction ends, so the agency and company used
            // to find the series still match the row copied further down.
            p.SetSQL("SELECT * FROM DaROD.MSGPA50 WHERE Id = :Id FOR UPDATE");
            p.ParamByName("Id").SetAsInteger(iPassagem_Id);
            p.Open();
            if (p.IsEmpty()) throw platform::Exception("Passagem informada não encontrada");
            Query s(&c);
            s.SetSQL("CALL Proc_CalcularSerieBilhete_DS(:Agencia, :Empresa, :Modelo)");
            s.ParamByName("Agencia").SetAsString(p.FieldByName("Agencia").AsString());
            s.ParamByName("Empresa").SetAsString(p.FieldByName("Empresa").AsString());
            s.ParamByName("Modelo").SetAsString("RESERVA");
            s.Open();
            // No row and a null series are both refused, because the copy cannot be numbered as a
            // reservation without one.
            if (s.IsEmpty() || s.FieldByName("Serie").IsNull())
                throw platform::Exception("Série de reserva não encontrada para a agência da passagem.");
            Query i(&c);
            // The two column lists are matched by position, so a column added to one must be added
            // at the same place in the other. Only Modelo and Serie get new values; Bilhete and
            // the rest come from the source. Id is left out so the copy receives its own. TIME()
            // drops any date part, and a zero DataDigit or DataCaixa becomes NULL while a real
            // date passes unchanged.
            i.SetSQL(
                "INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, Venda, Saida, Viagem, CodLin, "
                "Linha, Sentido, HorInic, HorPart, Categ, Poltrona, CodOrig, CodDes, CodEmb, Desemb, Tarifa, Seguro, "
                "TaxaEmb, Balsa, Pedagio, ExcBag, CodAgExt, Agencia, TipoBilh, SitBilh, Tipo, TipLin, NomePass, "
                "NumDoc, OrgExp, Desconto, Class, TipoSI, OpDigit, DataDigit, CodOAg, Hora, NumRmd, SerieRmd, ModRmd, "
                "Fone, NumReq, OExpReq, CidOri, Acres, TipVenda, OperConf, Operador, CatViag, MotViag, DataCaixa) "
                "SELECT Codigo, Empresa, :Modelo, :Serie, Bilhete, Venda, Saida, Viagem, CodLin, Linha, Sentido, "
                "TIME(HorInic), TIME(HorPart), Categ, Poltrona, CodOrig, CodDes, CodEmb, Desemb, Tarifa, Seguro, "
                "TaxaEmb, Balsa, Pedagio, ExcBag, CodAgExt, Agencia, TipoBilh, SitBilh, Tipo, TipLin, NomePass, "
                "NumDoc, OrgExp, Desconto, Class, TipoSI, OpDigit, IF(DataDigit = 0, NULL, DataDigit), CodOAg, "
                "TIME(Hora), NumRmd, SerieRmd, ModRmd, Fone, NumReq, OExpReq, CidOri, Acres, TipVenda, OperConf, "
                "Operador, CatViag, MotViag, IF(DataCaixa = 0, NULL, DataCaixa) "
                "FROM DaROD.MSGPA50 WHERE Id = :Id");
            // The stored model has three leading spaces, unlike the plain "RESERVA" given to the
            // series procedure. Code that compares this column has to trim it first, as the web
            // filter does.
            i.ParamByName("Modelo").SetAsString("   RESERVA");
            i.ParamByName("Serie").SetAsString(s.FieldByName("Serie").AsString());
            i.ParamByName("Id").SetAsInteger(iPassagem_Id);
            i.ExecSQL();
            // Must be read on the same connection and before the next INSERT, because the later
            // insert into ALPPassagemReserva could replace the value.
            const int32_t reserva = ContextoDe(*this).GetLastInsertId(&c);
            Query u(&c);
            // The complement is moved, not copied, so the original ticket gives it up to the
            // reservation.
            u.SetSQL("UPDATE DaROD.MSGPA50Complemento SET MSGPA50_Id = :Passagem_Id WHERE Id = :Id");
            u.ParamByName("Passagem_Id").SetAsInteger(reserva);
            u.ParamByName("Id").SetAsInteger(iPassagemComplemento_Id);
            u.ExecSQL();
            Query r(&c);
            r.SetSQL("INSERT INTO ALPPassagemReserva (ALPPassagem_Id, MSGPA50_Id) VALUES (:ALPPassagem_Id, :MSGPA50_Id)");
            r.ParamByName("ALPPassagem_Id").SetAsInteger(iALPassagem_Id);
            r.ParamByName("MSGPA50_Id").SetAsInteger(reserva);
            r.ExecSQL();
            Query d(&c);
            // Removes the issued link by its own key, after the reservation link has been inserted
            // for the ALP passage.
            d.SetSQL("DELETE FROM ALPPassagemEmitida WHERE Id = :Id LIMIT 1");
            d.ParamByName("Id").SetAsInteger(iALPPassagemEmitida_Id);
            d.ExecSQL();
            // Inside the transaction: a BP-e the service keeps valid leaves the ticket issued.
            std::string protocolo, chave;
            // The cancellation goes last because a database rollback cannot undo a call to an
            // outside service. If an earlier step throws, the BP-e is never touched. The two
            // strings are passed empty and not read afterwards.
            cancelar(iPassagem_Id, protocolo, chave);
        });
    } catch (const std::exception& e) {
        throw platform::Exception(std::string("Erro: ") + e.what());
    }
    return true;
}

// Gives an ALP the next number of its kind and confirms it. The caller's sTipo selects the
// sequence, and the ALP's stored Tipo must agree with it before a number is written.
bool TSMManutencaoSuporte::GerarNumeroEConfirmarALP(int32_t iALP_Id, const std::string& sTipo) {
    ExigirSuporteAdministrador();
    platform::Connection& conexao = *ContextoDe(*this).ConexaoMysqlGravacao();
    try {
        // The ALP module's own numbering, its lock held past the commit.
        const TNumeracaoALP numeracao(conexao, sTipo);
        suporte::Corrigir(conexao, "número de ALP", [&](platform::Connection& c) {
            Query a(&c);
            // The row lock keeps Tipo from changing between the comparison below and the update.
            a.SetSQL("SELECT Tipo FROM ALP WHERE Id = :ALP_Id FOR UPDATE");
            a.ParamByName("ALP_Id").SetAsInteger(iALP_Id);
            a.Open();
            if (a.IsEmpty()) throw platform::Exception("ALP não encontrada.");
            // The number belongs to the ALP's own kind: another kind's sequence would
            // give it a number that kind's ALPs already use.
            if (!platform::SameText(platform::Trim(a.Fields(0).AsString()), platform::Trim(sTipo)))
                throw platform::Exception("O tipo informado não é o tipo da ALP.");
            Query u(&c);
            // Number and confirmation are set in one statement, so neither is stored without the
            // other. Proximo() is reached only after both checks have passed.
            u.SetSQL("UPDATE ALP SET Numero = :Numero, Confirmada = 1 WHERE Id = :ALP_Id");
            u.ParamByName("Numero").SetAsInteger(numeracao.Proximo());
            u.ParamByName("ALP_Id").SetAsInteger(iALP_Id);
            u.ExecSQL();
        });
    } catch (const std::exception& e) {
        throw platform::Exception(std::string("Erro ao gerar número e confirmar ALP: ") + e.what());
    }
    return true;
}

// Sets the issuing agent and agency on every counterpart row of the ALP, since the match is on
// ALP_Id alone. There is no handler here, so errors reach the caller without an added prefix.
void TSMManutencaoSuporte::AtualizarContraPartida(int32_t iALP_Id, int32_t iAgente_Id, int32_t iAgencia_Id) {
    ExigirSuporteAdministrador();
    suporte::Corrigir(*ContextoDe(*this).ConexaoMysqlGravacao(), "contrapartida de ALP", [&](platform::Connection& c) {
        Query q(&c);
        q.SetSQL(" UPDATE VRK.ALPContraPartida SET Pessoa_Id_AgenteEmitente = :Agente_Id,   "
                 "Seccionamento_Id_AgenciaEmitente = :Agencia_Id  WHERE ALP_Id = :ALP_Id ");
        q.ParamByName("Agente_Id").SetAsInteger(iAgente_Id);
        q.ParamByName("Agencia_Id").SetAsInteger(iAgencia_Id);
        q.ParamByName("ALP_Id").SetAsInteger(iALP_Id);
        q.ExecSQL();
    });
}

platform::Variant TSMManutencaoSuporte::CarregarUFsHabilitadas() {
    ExigirSuporteAdministrador();
    Query q(ContextoDe(*this).ConexaoMysqlLeitura());
    // The flag is normalised to 0 or 1: a stored 1 gives 1, while 0 or NULL gives 0, because a
    // comparison with NULL is not true in IF.
    q.SetSQL("SELECT WebService.UF_CodigoIBGE, CONCAT(UF.Nome, ' - ', UF.Sigla) AS UF, "
             "IF(WebService.ContingenciaManual = 1, 1, 0) AS Contingencia "
             "FROM BPe.WebService AS WebService JOIN BPe.UF AS UF ON UF.CodigoIBGE = WebService.UF_CodigoIBGE "
             "ORDER BY WebService.UF_CodigoIBGE");
    return ContextoDe(*this).ResultOleVariantQuery(q);
}

bool TSMManutencaoSuporte::HabilitarDesabilitarModoContingenciaUF(int32_t pUF_CodigoIBGE, bool pHabilitar) {
    ExigirSuporteAdministrador();
    try {
        suporte::Corrigir(*ContextoDe(*this).ConexaoMysqlGravacao(), "contingência BP-e", [&](platform::Connection& c) {
            Query e(&c);
            // Existence is tested with a query because MySQL by default counts only rows whose
            // values really change. Enabling a state that is already enabled could report zero
            // rows and look like an unknown state.
            e.SetSQL("SELECT Id FROM BPe.WebService WHERE UF_CodigoIBGE = :UF_CodigoIBGE");
            e.ParamByName("UF_CodigoIBGE").SetAsInteger(pUF_CodigoIBGE);
            e.Open();
            // A state the BP-e service does not list would answer true and change nothing.
            if (e.IsEmpty()) throw platform::Exception("UF não encontrada: " + std::to_string(pUF_CodigoIBGE));
            Query q(&c);
            // Applies to all rows of the state, not just the Id found above. For example, code 35
            // with pHabilitar true stores 1 in each row whose UF_CodigoIBGE is 35.
            q.SetSQL("UPDATE BPe.WebService SET ContingenciaManual = :Contingencia WHERE UF_CodigoIBGE = "
                     ":UF_CodigoIBGE");
            q.ParamByName("Contingencia").SetAsInteger(pHabilitar ? 1 : 0);
            q.ParamByName("UF_CodigoIBGE").SetAsInteger(pUF_CodigoIBGE);
            q.ExecSQL();
        });
    } catch (const std::exception& e) {
        throw platform::Exception(std::string("Erro ao habilitar/desabilitar modo contingência: ") + e.what());
    }
    return true;
}

platform::Variant TSMManutencaoSuporte::CarregarUsuariosAtivosPorAgencia(int32_t pCodAgencia) {
    ExigirSuporteAdministrador();
    char codigo[16];
    // Agency codes are compared as text padded to at least four digits: 7 becomes "0007" and 12345
    // stays "12345". Sixteen bytes hold any 32-bit value with its sign and terminator.
    std::snprintf(codigo, sizeof codigo, "%04d", pCodAgencia);
    Query q(ContextoDe(*this).ConexaoMysqlLeitura());
    // The condition on seccionamento.Codigo discards users without a matching agency, even though
    // the join is a LEFT JOIN. Inactive users are left out too.
    q.SetSQL("select usuarios.nome as Nome, usuarios.login as Login, seccionamento.nome as agencia from usuarios  "
             "LEFT JOIN seccionamento on seccionamento.id = usuarios.seccionamento_id  where usuarios.Ativo = 1 and "
             "seccionamento.Codigo = :Codigo");
    q.ParamByName("Codigo").SetAsString(codigo);
    return ContextoDe(*this).ResultOleVariantQuery(q);
}
