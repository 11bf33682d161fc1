// uSMAgenciaNaoEmbarque: the boardings that, once closed and processed for no-shows, left
// enough seatless passengers behind to be looked at by the back office.
#include <functional>
#include <string>

#include "agency/uFiltroFechamento.h"
#include "agency/uSMAgencia.h"
#include "host/uContextoChamada.h"
#include "host/uParametro.h"
#include "platform/db/Query.h"

using platform::Variant;

namespace {

// Minutes from the start of the trip to the stop of the trip at agency `secc` (0 when the
// trip has no such stop or the time is unknown).
std::string MinutosAteParada(const std::string& secc, const std::string& coluna) {
    return "IFNULL((SELECT IFNULL(RI." + coluna + ", 0) FROM VRK.ViagemItem RI JOIN VRK.ComplementoRota RC ON RC.Id = "
           "RI.ComplementoRota_Id WHERE RI.Viagem_Id = V.Id AND RC.Seccionamento_Id = " + secc +
           " ORDER BY RI.TempoTotal, RI.Id LIMIT 1), 0)";
}

// `periodo` is the condition on the boarding's closing time; the thresholds are bound as
// :QtdAgencia and :QtdOutros.
std::string SqlNaoEmbarques(const std::string& periodo) {
    // The schedule states the departure at its reference stop: take it to standard time
    // there, move it to the boarding stop, then to the boarding agency's local time.
    const std::string referencia = "VRK.Func_HoraPadraoSecc(H.Seccionamento_Id_Referencia, TIMESTAMP(V.DataSaida, "
                                   "V.HoraSaida))";
    const std::string partidaPadrao =
        "(" + referencia + " - INTERVAL (" + MinutosAteParada("H.Seccionamento_Id_Referencia", "TempoTotal") + " + " +
        MinutosAteParada("H.Seccionamento_Id_Referencia", "TempoParada") +
        ") MINUTE + INTERVAL (IFNULL(VI.TempoTotal, 0) + IFNULL(VI.TempoParada, 0)) MINUTE)";
    const std::string horaLocal =
        "(" + partidaPadrao + " + INTERVAL VRK.Func_FusoSeccPadrao(E.Agencia_Id, " + partidaPadrao + ") MINUTE)";
    return "SELECT Ag.Codigo AS AgenciaEmbarque_Codigo, Ag.Nome AS AgenciaEmbarque_Nome, MIN(" + horaLocal +
           ") AS HoraEmbarqueViagem, E.DataHoraAbertura, E.DataHoraFechamento, Linha.Codigo AS Linha_Codigo, "
           "VRK.Func_LinhaDescricao(Linha.Codigo) AS Linha_Descricao, MAX(P.Viagem) AS Viagem_Data, "
           "V.DataSaida AS Viagem_DataSaida, V.HoraSaida AS Viagem_HoraSaida, H.Sentido AS Viagem_Sentido, "
           "V.Id AS Viagem_Id, E.Tipo, COUNT(DISTINCT P.Id) AS QtdNaoEmbarque, E.Id AS Embarque_Id, "
           "CONCAT(IFNULL(PF.CodigoSAT, ''), ' - ', IFNULL(U.Nome, '')) AS Usuario "
           "FROM VRK.Embarque E "
           "JOIN VRK.Seccionamento Ag ON Ag.Id = E.Agencia_Id "
           "JOIN VRK.Viagem V ON V.Id = E.Viagem_Id "
           "JOIN VRK.Horario H ON H.Id = V.Horario_Id "
           "JOIN VRK.Linha ON Linha.Id = H.Linha_Id "
           "JOIN VRK.ViagemItem VI ON VI.Viagem_Id = V.Id "
           "JOIN VRK.ComplementoRota CR ON CR.Id = VI.ComplementoRota_Id AND CR.Seccionamento_Id = E.Agencia_Id "
           "LEFT JOIN VRK.Usuarios U ON U.IdUser = E.UsuarioAbertura_Id "
           "LEFT JOIN VRK.PessoaFuncionario PF ON PF.Id = U.Pessoa_Id_Funcionario "
           "JOIN DaROD.MSGPA50 P ON P.CodLin = Linha.Codigo AND P.Sentido IN ('1', '2') AND P.Saida = V.DataSaida "
           "AND P.HorInic = V.HoraSaida AND P.CodEmb = Ag.Codigo "
           "WHERE E.ProcessadoNaoEmbarque = 1 " + periodo +
           " AND NOT EXISTS(SELECT 1 FROM VRK.EmbarqueSituacao ES WHERE ES.Embarque_Id = E.Id AND ES.Situacao = "
           "'Concluído') "
           "AND (SELECT ES.Situacao FROM VRK.EmbarqueSituacao ES WHERE ES.Embarque_Id = E.Id ORDER BY ES.Id DESC "
           "LIMIT 1) = 'Processado não embarque' "
           "AND IF(P.Sentido = '1', 'Ida', 'Volta') = H.Sentido "
           "AND P.SitBilh = 'N' AND P.Viagem IS NOT NULL "
           // Without the exception list's row the test is NULL and nothing is counted.
           "AND LOCATE(P.TipoBilh, (SELECT PR.Valor FROM VRK.Parametro PR WHERE PR.Nome = 'ListaExcecaoNaoEmbarque' "
           "ORDER BY PR.Id LIMIT 1)) = 0 "
           "AND NOT EXISTS(SELECT 1 FROM VRK.EmbarqueItem EI WHERE EI.MSGPA50_Id = (SELECT PV.Passagem_Id_Vinculada "
           "FROM VRK.PassagemVinculo PV WHERE PV.Passagem_Id_Principal = P.Id ORDER BY PV.Id DESC LIMIT 1)) "
           "AND NOT EXISTS(SELECT 1 FROM VRK.EmbarqueItem EI WHERE EI.MSGPA50_Id = P.Id AND EI.Embarque_Id = E.Id) "
           "AND NOT EXISTS(SELECT 1 FROM DaROD.MSGPA50EmbarqueAlternativo EA WHERE EA.MSGPA50_Id = P.Id) "
           "AND NOT EXISTS(SELECT 1 FROM VRK.VendaItemBPe VB JOIN VRK.Venda VC ON VC.Id = VB.Venda_Id WHERE "
           "VB.MSGPA50_Id = P.Id AND VC.Tipo = 'Cobrador') "
           "AND IFNULL(P.Poltrona, '') = '' "
           "GROUP BY E.Id "
           "HAVING QtdNaoEmbarque >= IF(E.Tipo = 'Agência', :QtdAgencia, :QtdOutros) "
           "ORDER BY E.DataHoraFechamento, Ag.Codigo, V.Id";
}

Variant PacoteNaoEmbarques(TContextoChamada& ctx, const std::string& periodo,
                           const std::function<void(platform::Query&)>& vincular) {
    const int32_t qtdAgencia = ctx.Parametros().AsInteger("QtdEmbarquesPendentesVRK");
    const int32_t qtdOutros = ctx.Parametros().AsInteger("QtdEmbarquesPendentesAPP");
    auto q = ctx.CriarADQueryGravacao();
    q->SetSQL(SqlNaoEmbarques(periodo));
    q->ParamByName("QtdAgencia").SetAsInteger(qtdAgencia);
    q->ParamByName("QtdOutros").SetAsInteger(qtdOutros);
    vincular(*q);
    return ctx.ResultOleVariantQuery(*q);
}

}  // namespace

// Both lists span every agency: on TCP only an administrator sees them.
Variant TSMAgencia::VerificarNaoEmbarques() {
    VerificarAgenciaDoFechamento("");
    const int32_t minutos = ContextoDe(*this).Parametros().AsInteger("MinutosParaProcessarNaoEmbarque");
    return PacoteNaoEmbarques(ContextoDe(*this),
        
        "AND NOW() > E.DataHoraFechamento + INTERVAL :Minutos MINUTE AND E.DataHoraFechamento >= CURDATE() - "
        "INTERVAL 1 DAY AND E.DataHoraFechamento < CURDATE() + INTERVAL 1 DAY",
        [&](platform::Query& q) { q.ParamByName("Minutos").SetAsInteger(minutos); });
}

Variant TSMAgencia::VerificarNaoEmbarquesFiltro(TDateTime pDataInicial, TDateTime pDataFinal) {
    VerificarAgenciaDoFechamento("");
    // Read like the list without a range, though the range replaces it.
    (void)ContextoDe(*this).Parametros().AsInteger("MinutosParaProcessarNaoEmbarque");
    return PacoteNaoEmbarques(ContextoDe(*this),
        "AND E.DataHoraFechamento >= :DataIni AND E.DataHoraFechamento < :DataFim + INTERVAL 1 DAY",
        [&](platform::Query& q) {
            q.ParamByName("DataIni").SetAsDate(platform::DateOf(pDataInicial));
            q.ParamByName("DataFim").SetAsDate(platform::DateOf(pDataFinal));
        });
}
