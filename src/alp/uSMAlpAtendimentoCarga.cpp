// uSMAlp, attendance screens: the search for ALPs an agency may serve and the load of one
// ALP with its itineraries and live reservations.
#include <string>

#include "alp/uSMAlp.h"
#include "host/uContextoChamada.h"
#include "persons/uSMPessoa.h"
#include "platform/core/Convert.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"

using platform::Variant;

namespace {

// A name prefix for LIKE ... ESCAPE '!': the caller's "%" and "_" are letters.
std::string PrefixoLike(const std::string& texto) {
    // The escape sign itself is doubled too, otherwise a "!" in the text would swallow the
    // character after it. "50%_a" becomes "50!%!_a%", where only the last "%" is a wildcard. Empty
    // text gives "%" alone, which matches every name that is not NULL.
    std::string s;
    for (char c : texto) {
        if (c == '!' || c == '%' || c == '_') s += '!';
        s += c;
    }
    return s + "%";
}

// Blank text turns a filter off: the search tests each optional parameter with ":X IS NULL OR
// ...", so it needs a real NULL, and an empty string would be compared literally. The NULL carries
// its type. Trim serves only the test; text that is not blank is bound as it came.
void TextoOuNulo(platform::Query& q, const char* nome, const std::string& texto) {
    if (platform::Trim(texto).empty()) q.ParamByName(nome).Clear(platform::FieldType::String);
    else q.ParamByName(nome).SetAsString(texto);
}

// The size matters for strings; the integer and date fields leave it at 0.
platform::PacketField CampoPacote(const char* nome, platform::FieldType tipo, int tamanho = 0) {
    platform::PacketField f;
    f.Name = nome;
    f.Type = tipo;
    f.Size = tamanho;
    return f;
}

// The itinerary's amounts as the attendance screens total them: fare less its discounts
// plus insurance, boarding fee and additions, NULLs as 0.
constexpr const char* kValorItinerario =
    "(IFNULL(P.Tarifa, 0) + IFNULL(P.Seguro, 0) + IFNULL(P.TaxaEmbarque, 0) + IFNULL((SELECT SUM(A.Valor) FROM "
    "AlpPassagemAdicional A WHERE A.ALPPassagem_Id = P.Id), 0) - IFNULL((SELECT SUM(D.Valor) FROM "
    "AlpPassagemDesconto D WHERE D.ALPPassagem_Id = P.Id), 0))";

// True only when both the origin and the destination of the itinerary carry the flag; one flagged
// end is not enough. The text refers to the alias P, so it can only be spliced into a query where
// AlpPassagem is named P. The totals below count such an itinerary as 0.
constexpr const char* kRavuvOdu =
    "(EXISTS(SELECT 1 FROM SeccionamentoRavuvOdu X WHERE X.Seccionamento_Id = P.Seccionamento_Id_Origem AND "
    "X.ConsultarRavuvOdu = 1) AND EXISTS(SELECT 1 FROM SeccionamentoRavuvOdu X WHERE X.Seccionamento_Id = "
    "P.Seccionamento_Id_Destino AND X.ConsultarRavuvOdu = 1))";

}  // namespace

// The names of each entry stand in the order of the C++ parameters, so adding or moving a
// parameter means changing both lists.
void TSMAlp::PublishAtendimentoCarga(platform::rpc::MethodTable<TSMAlp>& t) {
    t.Publish("BuscarAtendimento", &TSMAlp::BuscarAtendimento,
              {"pId", "pNumero", "pAgenciaEmitente", "pAgenciaDestino", "pCliente", "pPassageiro", "pResponsavel",
               "pTipo", "pEmissaoInicial", "pEmissaoFinal"})
        .Reads();
    // Passagem and Reserva are results handed back through references, yet they are named here
    // like the inputs.
    t.Publish("CarregarAtendimentoAlp", &TSMAlp::CarregarAtendimentoAlp,
              {"Alp_Id", "Venda_Id", "SomentePassagens", "Passagem", "Reserva"})
        .Reads();
}

// Builds one SELECT whose optional filters are switched off by NULL parameters, then copies the
// rows into a packet. Returns Null when the query finds nothing. Rows can still be dropped
// afterwards by the Atender test, so the caller may also receive a packet with no rows and must
// handle both cases.
Variant TSMAlp::BuscarAtendimento(const std::string& pId, const std::string& pNumero,
                                  const std::string& pAgenciaEmitente, const std::string& pAgenciaDestino,
                                  const std::string& pCliente, const std::string& pPassageiro,
                                  const std::string& pResponsavel, const std::string& pTipo,
                                  const std::string& pEmissaoInicial, const std::string& pEmissaoFinal) {
    // The two name searches exclude each other and the responsible person wins: with both texts
    // filled, passageiro is false and the passenger text is ignored. The SQL, the bound pattern
    // and the name shown in the result all follow these two flags, so they must stay in step.
    const bool responsavel = !platform::Trim(pResponsavel).empty();
    const bool passageiro = !responsavel && !platform::Trim(pPassageiro).empty();
    // Atender is 1 for each type except "Internet", where it is 1 only if some itinerary has a
    // reservation row. The two name joins pick at most one passenger per ALP through LIMIT 1, so
    // an ALP with several matching passengers still yields one row. Being LEFT JOINs, they remove
    // nothing by themselves. An ALP is still found on its expiry day, since DataValidade is
    // compared with >=.
    std::string sql =
        "SELECT Alp.Tipo, Alp.Id, Alp.Numero, Alp.DataOperacao AS Emissao, Cliente.Nome AS Cliente, "
        "IFNULL(Alp.Pessoa_Nome_Destino, Destino.Nome) AS Responsavel, Requisitada.Nome AS NomeRequisitada, "
        "Internet.Nome AS NomeInternet, CONCAT(Emitente.Codigo, '-', Emitente.Nome) AS AgenciaEmitente, "
        "Requisicao.Contrato_Id, IF(Alp.Tipo = 'Internet', EXISTS(SELECT 1 FROM AlpPassagemReserva R JOIN "
        "AlpPassagem RP ON RP.Id = R.AlpPassagem_Id WHERE RP.ALP_Id = Alp.Id), 1) AS Atender "
        "FROM Alp JOIN Seccionamento Emitente ON Emitente.Id = Alp.Seccionamento_Id_AgenciaEmitente "
        "LEFT JOIN Seccionamento AgDestino ON AgDestino.Id = Alp.Seccionamento_Id_AgenciaDestino "
        "JOIN Pessoa Cliente ON Cliente.Id = Alp.Pessoa_Id_Cliente "
        "LEFT JOIN Pessoa Destino ON Destino.Id = Alp.Pessoa_Id_Destino "
        "LEFT JOIN AlpRequisicao ON AlpRequisicao.Id = Alp.Requisicao_Id "
        "LEFT JOIN Requisicao ON Requisicao.Id = AlpRequisicao.Requisicao_Id "
        "LEFT JOIN AlpRequisitadaPassageiro Requisitada ON Requisitada.Id = (SELECT X.Id FROM "
        "AlpRequisitadaPassageiro X JOIN AlpPassagem XP ON XP.Id = X.AlpPassagem_Id WHERE XP.ALP_Id = Alp.Id AND "
        "X.Nome LIKE :Passageiro ESCAPE '!' LIMIT 1) "
        "LEFT JOIN AlpPassagemPassageiro Internet ON Internet.Id = (SELECT X.Id FROM AlpPassagemPassageiro X JOIN "
        "AlpPassagem XP ON XP.Id = X.AlpPassagem_Id WHERE XP.ALP_Id = Alp.Id AND X.Nome LIKE :Passageiro ESCAPE '!' "
        "LIMIT 1) "
        "WHERE Alp.Confirmada = 1 AND Alp.Contestada = 0 AND Alp.DataValidade >= CURRENT_DATE "
        "AND NOT EXISTS(SELECT 1 FROM AlpContraPartida CP WHERE CP.Alp_Id = Alp.Id) "
        "AND NOT EXISTS(SELECT 1 FROM AlpDevolucao DV WHERE DV.Alp_Id = Alp.Id) AND Alp.Tipo = :Tipo "
        "AND (:AgenciaDestino IS NULL OR AgDestino.Codigo = :AgenciaDestino) "
        "AND (:Id IS NULL OR Alp.Id = :Id) AND (:Numero IS NULL OR Alp.Numero = :Numero) "
        "AND (:AgenciaEmitente IS NULL OR Emitente.Codigo = :AgenciaEmitente) "
        "AND (:EmissaoInicial IS NULL OR Alp.DataOperacao >= :EmissaoInicial) "
        "AND (:EmissaoFinal IS NULL OR Alp.DataOperacao <= :EmissaoFinal) "
        "AND (:Cliente IS NULL OR Alp.Pessoa_Id_Cliente = :Cliente) ";
    // The passenger joins become a filter only here, by demanding that the join found a name. With
    // any other pTipo a passenger text adds no condition, and the result then shows the
    // responsible person's name. These pieces land at the end of the WHERE clause, hence the
    // trailing space in the text before them.
    if (responsavel)
        sql += "AND IFNULL(Alp.Pessoa_Nome_Destino, Destino.Nome) LIKE :Responsavel ESCAPE '!' ";
    else if (passageiro && pTipo == "Requisitada")
        sql += "AND Requisitada.Nome IS NOT NULL ";
    else if (passageiro && pTipo == "Internet")
        sql += "AND Internet.Nome IS NOT NULL ";
    // The SQL must be complete before the parameters are bound, because its optional ending
    // decides whether :Responsavel exists.
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    q->SetSQL(sql);
    q->ParamByName("Tipo").SetAsString(pTipo);
    // Any agency may serve an "Internet" ALP; for the others the destination is bound even
    // when empty, and then matches nothing.
    if (pTipo == "Internet") q->ParamByName("AgenciaDestino").Clear(platform::FieldType::String);
    else q->ParamByName("AgenciaDestino").SetAsString(pAgenciaDestino);
    TextoOuNulo(*q, "Id", pId);
    TextoOuNulo(*q, "Numero", pNumero);
    TextoOuNulo(*q, "AgenciaEmitente", pAgenciaEmitente);
    // Same rule as TextoOuNulo, but with a date-typed NULL, and here the trimmed text is what gets
    // converted. Both limits are inclusive, and either may be left blank for an open range.
    auto data = [&](const char* nome, const std::string& texto) {
        if (platform::Trim(texto).empty()) q->ParamByName(nome).Clear(platform::FieldType::Date);
        else q->ParamByName(nome).SetAsDate(platform::StrToDate(platform::Trim(texto)));
    };
    data("EmissaoInicial", pEmissaoInicial);
    data("EmissaoFinal", pEmissaoFinal);
    // The caller's text is first turned into the integer person id, the form in which
    // Alp.Pessoa_Id_Cliente is compared.
    if (platform::Trim(pCliente).empty()) q->ParamByName("Cliente").Clear(platform::FieldType::Integer);
    else q->ParamByName("Cliente").SetAsInteger(FSMPessoa->Pessoa_Id(pCliente));
    // Bound on each call, since the two name joins are part of the SQL even when no passenger is
    // sought. The pattern is then "%" and the joins may find any passenger, which does no harm
    // because no condition looks at the outcome.
    q->ParamByName("Passageiro").SetAsString(PrefixoLike(passageiro ? pPassageiro : std::string()));
    // This parameter is present only when the clause above was added, so it is bound under the
    // same flag.
    if (responsavel) q->ParamByName("Responsavel").SetAsString(PrefixoLike(pResponsavel));
    q->Open();
    if (q->Eof()) return Variant::Null();

    // AppendRow below gives its values by position, so this field order and the order there must
    // match. The string sizes are repeated as the cut lengths in that call: 12, 30, 30 and 40.
    // Changing one means changing the other.
    auto p = std::make_shared<platform::DataPacket>(std::vector<platform::PacketField>{
        CampoPacote("Tipo", platform::FieldType::String, 12), CampoPacote("Id", platform::FieldType::Integer),
        CampoPacote("Numero", platform::FieldType::Integer), CampoPacote("Emissao", platform::FieldType::Date),
        CampoPacote("Cliente", platform::FieldType::String, 30),
        CampoPacote("Passageiro", platform::FieldType::String, 30),
        CampoPacote("AgenciaEmitente", platform::FieldType::String, 40),
        CampoPacote("Contrato_Id", platform::FieldType::Integer)});
    // Reads from the row the query stands on at the time of the call. NULL stays NULL instead of
    // turning into 0 or an empty date; Contrato_Id is NULL for an ALP without a requisition.
    auto valor = [&](const char* campo) {
        const auto& f = q->FieldByName(campo);
        return f.IsNull() ? Variant::Null() : f.Value();
    };
    // Cuts the text to the declared field size, so a long name is shortened rather than exceeding
    // its field. NULL is kept here as well.
    auto texto = [&](const char* campo, size_t tamanho) {
        const auto& f = q->FieldByName(campo);
        return f.IsNull() ? Variant::Null() : Variant(platform::CharSubstr(f.AsString(), 0, tamanho));
    };
    for (; !q->Eof(); q->Next()) {
        // Skips "Internet" ALPs without a reservation row; the loop header still moves to the next
        // row.
        if (q->FieldByName("Atender").AsInteger() != 1) continue;
        // Shows the name that was searched for. With pTipo "Internet" and only a passenger text,
        // the packet's Passageiro column carries NomeInternet; if the responsible person is filled
        // too, or no name is given, it carries Responsavel.
        const char* nome = responsavel || !passageiro ? "Responsavel"
                           : pTipo == "Requisitada"  ? "NomeRequisitada"
                           : pTipo == "Internet"     ? "NomeInternet"
                                                     : "Responsavel";
        p->AppendRow({texto("Tipo", 12), valor("Id"), valor("Numero"), valor("Emissao"), texto("Cliente", 30),
                      texto(nome, 30), texto("AgenciaEmitente", 40), valor("Contrato_Id")});
    }
    // The packet is handed over as const, so it can no longer be changed through the returned
    // value.
    return Variant(std::shared_ptr<const platform::DataPacket>(std::move(p)));
}

// Returns the ALP's header and fills Passagem with its itineraries and Reserva with its
// reservations. The three are separate queries tied only by Alp_Id: the header asks for a
// confirmed ALP without a counterpart entry, while the other two do not repeat that condition and
// are filled whatever the header finds.
Variant TSMAlp::CarregarAtendimentoAlp(int32_t Alp_Id, int32_t Venda_Id, bool SomentePassagens, Variant& Passagem,
                                       Variant& Reserva) {
    platform::Connection& c = *ContextoDe(*this).ConexaoMysqlGravacao();
    // A nonzero Venda_Id is only a starting value: it is replaced by the lowest sale id that has
    // an issued ticket of this ALP. With sales 70 and 75 on the ALP and 75 passed in, 70 is used.
    // If there is none, the caller's value stays. Zero skips the lookup.
    if (Venda_Id != 0) {
        platform::Query v(&c);
        v.SetSQL("SELECT VI.Venda_Id FROM VendaItemBPe VI JOIN AlpPassagemEmitida E ON E.MSGPA50_Id = VI.MSGPA50_Id "
                 "JOIN AlpPassagem P ON P.Id = E.ALPPassagem_Id WHERE P.ALP_Id = :Alp_Id ORDER BY VI.Venda_Id LIMIT 1");
        v.ParamByName("Alp_Id").SetAsInteger(Alp_Id);
        v.Open();
        if (!v.Eof()) Venda_Id = v.Fields(0).AsInteger();
    }
    // Stays Null when only the itineraries are wanted; Passagem and Reserva are filled in either
    // case.
    Variant cabeca = Variant::Null();
    if (!SomentePassagens) {
        platform::Query q(&c);
        // Total for an elderly ALP. Fare 100, discount 50, insurance 2, boarding fee 3, additions
        // 1 and quantity 2 give (100 - 50 + 2 + 3 + 1) * 2 = 112. A NULL fare makes the product
        // NULL and SUM passes over that itinerary. D and A are the joined subqueries in
        // itinerarios, so this text works only together with it.
        const std::string idoso =
            "ROUND(SUM(IF(" + std::string(kRavuvOdu) +
            ", 0, (P.Tarifa - IFNULL(D.Valor, 0) + IFNULL(P.Seguro, 0) + IFNULL(P.TaxaEmbarque, 0) + "
            "IFNULL(A.Valor, 0)) * IFNULL(P.Quantidade, 0))), 2)";
        // Template for the two ordinary totals, which differ only in the %RAVUV% condition. The
        // marker is 7 characters long, the length given to replace, and it must be present: find
        // would otherwise return npos and replace would throw. The aliases A and D inside
        // kValorItinerario belong to its own subselects and hide the joined ones.
        const std::string comum = std::string("SUM(IF(") + kRavuvOdu + " OR %RAVUV%, 0, IFNULL(P.Quantidade, 0) * " +
                                  kValorItinerario + "))";
        std::string totalComum = comum;
        totalComum.replace(totalComum.find("%RAVUV%"), 7,
                           "EXISTS(SELECT 1 FROM AlpPassagemRavuvOdu O WHERE O.ALPPassagem_Id = P.Id)");
        // The grand total also counts itineraries that have an AlpPassagemRavuvOdu row. With two
        // itineraries worth 80 each, one of them with such a row, TotalPassagem is 80 while
        // TotalGeral starts from 160 before expenses and cash.
        std::string geralComum = comum;
        geralComum.replace(geralComum.find("%RAVUV%"), 7, "FALSE");
        // The elderly ALP's discount and addition are its single rows; summed here so that
        // a second row cannot fail the total.
        const std::string itinerarios =
            "FROM AlpPassagem P LEFT JOIN (SELECT ALPPassagem_Id, SUM(Valor) AS Valor FROM AlpPassagemDesconto GROUP "
            "BY ALPPassagem_Id) D ON D.ALPPassagem_Id = P.Id LEFT JOIN (SELECT ALPPassagem_Id, SUM(Valor) AS Valor "
            "FROM AlpPassagemAdicional GROUP BY ALPPassagem_Id) A ON A.ALPPassagem_Id = P.Id WHERE P.ALP_Id = Alp.Id";
        // For an elderly ALP without itineraries TotalPassagem is NULL, while TotalGeral takes
        // that part as 0. The Reserva flag needs a live reservation whose departure is not earlier
        // than the local time at the boarding section. The reservation list further down has no
        // such time limit, so the flag can be 0 while the list has rows.
        q.SetSQL(
            "SELECT Alp.Id, Alp.Tipo, Alp.Numero, AgDestino.Codigo AS AgenciaDestino_Codigo, "
            "IF(Alp.Informatizada = 1, 'Sim', 'Não') AS Informatizada, IF(Alp.Idoso = 1, 'Sim', 'Não') AS Idoso, "
            "Alp.DataOperacao AS DataEmissao, CONCAT(Emitente.Codigo, ' - ', Emitente.Nome) AS AgenciaEmitente, "
            "CONCAT(AgDestino.Codigo, ' - ', AgDestino.Nome) AS AgenciaDestino, Cliente.Nome AS Cliente_Nome, "
            "IFNULL(ClienteF.CPF, ClienteJ.CNPJ) AS Cliente_Documento, Cliente.Telefone1 AS Cliente_Telefone, "
            "IFNULL(Alp.Pessoa_Nome_Destino, Destino.Nome) AS Passageiro_Nome, "
            "IFNULL(Alp.Pessoa_Docto_Destino, DestinoF.CPF) AS Passageiro_Documento, "
            "IFNULL(Alp.Pessoa_Telefone_Destino, Destino.Telefone1) AS Passageiro_Telefone, "
            "IF(Alp.Idoso = 1, (SELECT " + idoso + " " + itinerarios + "), IFNULL((SELECT " + totalComum + " " +
            itinerarios + "), 0)) AS TotalPassagem, Alp.ValorDinheiro, Alp.ValorDespesa, "
            "IF(Alp.Idoso = 1, IFNULL((SELECT " + idoso + " " + itinerarios + "), 0), IFNULL((SELECT " + geralComum +
            " " + itinerarios + "), 0)) + Alp.ValorDespesa + Alp.ValorDinheiro AS TotalGeral, "
            "IF(EXISTS(SELECT 1 FROM AlpPassagemReserva R JOIN AlpPassagem RP ON RP.Id = R.AlpPassagem_Id JOIN "
            "DaROD.MSGPA50 M ON M.Id = R.MSGPA50_Id LEFT JOIN AlpPassagemRecurso RR ON RR.AlpPassagem_Id = RP.Id "
            "WHERE RP.ALP_Id = Alp.Id AND M.SitBilh = 'N' AND TIMESTAMP(M.Viagem, M.HorPart) >= "
            "Func_HoraLocalSecc(RR.Seccionamento_Id_Embarque, CURRENT_TIMESTAMP)), 1, 0) AS Reserva "
            "FROM Alp LEFT JOIN Seccionamento Emitente ON Emitente.Id = Alp.Seccionamento_Id_AgenciaEmitente "
            "LEFT JOIN Seccionamento AgDestino ON AgDestino.Id = Alp.Seccionamento_Id_AgenciaDestino "
            "LEFT JOIN Pessoa Cliente ON Cliente.Id = Alp.Pessoa_Id_Cliente "
            "LEFT JOIN PessoaFisica ClienteF ON ClienteF.Pessoa_Id = Cliente.Id "
            "LEFT JOIN PessoaJuridica ClienteJ ON ClienteJ.Pessoa_Id = Cliente.Id "
            "LEFT JOIN Pessoa Destino ON Destino.Id = Alp.Pessoa_Id_Destino "
            "LEFT JOIN PessoaFisica DestinoF ON DestinoF.Pessoa_Id = Destino.Id "
            "WHERE Alp.Id = :Alp_Id AND Alp.Confirmada = 1 "
            "AND NOT EXISTS(SELECT 1 FROM AlpContraPartida CP WHERE CP.Alp_Id = Alp.Id)");
        q.ParamByName("Alp_Id").SetAsInteger(Alp_Id);
        // The query is passed on with its parameters bound but not opened here; the two queries
        // below are handled the same way.
        cabeca = ContextoDe(*this).ResultOleVariantMasterQuery(q);
    }

    platform::Query p(&c);
    // Balsa and Pedagio are parts of Ad.Total, so total adds only the latter. Fare 100, discounts
    // 10 and 5, insurance 2, additions 4, boarding fee 3 and quantity 2 give 94 * 2 = 188.
    // QtdPendente takes off the sale's tickets with the same four stops, found through VendaItem
    // and VendaItemBPe: 5 less 1 and 2 leaves 2. The VendaItem match needs the padded keys, such
    // as company 12 as '00012'. Discounts are grouped before joining so that they do not multiply
    // rows.
    p.SetSQL(std::string(
                 "SELECT P.Quantidade, CONCAT(O.Codigo, ' - ', O.Nome) AS Origem, CONCAT(D.Codigo, ' - ', D.Nome) AS "
                 "Destino, CONCAT(E.Codigo, ' - ', E.Nome) AS Embarque, CONCAT(S.Codigo, ' - ', S.Nome) AS "
                 "Desembarque, P.Tarifa, IFNULL(Ad.Total, 0) AS adicionaltarifa, IFNULL(Ad.Balsa, 0) AS Balsa, "
                 "IFNULL(Ad.Pedagio, 0) AS Pedagio, IFNULL(P.Seguro, 0) AS Seguro, IFNULL(P.TaxaEmbarque, 0) AS "
                 "TaxaEmbarque, Ds.Recurso AS DescontoRecurso, Ds.Efetivo AS DescontoEfetivo, Ds.Limite AS "
                 "DescontoLimite, Func_ExisteDigitacaoCarro(P.Viagem_Id, R.Seccionamento_Id_Embarque) AS "
                 "CarroEmTransito, P.IntermediacaoValor, ROUND((IFNULL(P.Tarifa, 0) - IFNULL(Ds.Recurso, 0) - "
                 "IFNULL(Ds.Efetivo, 0) - IFNULL(Ds.Limite, 0) + IFNULL(P.Seguro, 0) + IFNULL(Ad.Total, 0) + "
                 "IFNULL(P.TaxaEmbarque, 0)) * IFNULL(P.Quantidade, 0), 2) AS total, (SELECT COUNT(*) FROM "
                 "AlpPassagemReserva AR JOIN DaROD.MSGPA50 M ON M.Id = AR.MSGPA50_Id WHERE AR.AlpPassagem_Id = P.Id "
                 "AND M.SitBilh = 'N') AS ReservaQtd, IFNULL(P.Quantidade, 0) - (SELECT COUNT(*) FROM VendaItem VI "
                 "JOIN ProdutoIndividual PI ON PI.Id = VI.ProdutoIndividual_Id JOIN Produto PR ON PR.Id = "
                 "PI.Produto_Id JOIN PessoaEmpresa PE ON PE.Pessoa_Id = PR.Pessoa_Id_Empresa JOIN ProdutoImpresso PIm ON "
                 "PIm.Produto_Id = PR.Id JOIN ModeloImpresso MI ON MI.Id = PIm.ModeloImpresso_Id JOIN SerieImpresso "
                 "SI ON SI.Id = PIm.SerieImpresso_Id JOIN DaROD.MSGPA50 M ON M.Codigo = LPAD(PE.Codigo, 5, '0') AND "
                 "M.Modelo = LPAD(MI.Codigo, 10, ' ') AND M.Serie = LPAD(SI.Codigo, 5, ' ') AND M.Bilhete = "
                 "LPAD(PI.Numero, 10, '0') WHERE VI.Venda_Id = :Venda_Id AND M.CodOrig = O.Codigo AND M.CodDes = "
                 "D.Codigo AND M.CodEmb = E.Codigo AND M.Desemb = S.Codigo) - (SELECT COUNT(*) FROM VendaItemBPe VB "
                 "JOIN DaROD.MSGPA50 M ON M.Id = VB.MSGPA50_Id WHERE VB.Venda_Id = :Venda_Id AND M.CodOrig = "
                 "O.Codigo AND M.CodDes = D.Codigo AND M.CodEmb = E.Codigo AND M.Desemb = S.Codigo) AS QtdPendente, "
                 "P.Id, L.Codigo AS Linha_Codigo, 0 AS Gerado FROM AlpPassagem P "
                 "LEFT JOIN Seccionamento O ON O.Id = P.Seccionamento_Id_Origem "
                 "LEFT JOIN Seccionamento D ON D.Id = P.Seccionamento_Id_Destino "
                 "LEFT JOIN AlpPassagemRecurso R ON R.AlpPassagem_Id = P.Id "
                 "LEFT JOIN Seccionamento E ON E.Id = R.Seccionamento_Id_Embarque "
                 "LEFT JOIN Seccionamento S ON S.Id = R.Seccionamento_Id_Desembarque "
                 "LEFT JOIN (SELECT ALPPassagem_Id, SUM(Valor) AS Total, SUM(IF(TipoAdicionalTarifa_Id = 3, Valor, "
                 "0)) AS Balsa, SUM(IF(TipoAdicionalTarifa_Id IN (4, 5, 7), Valor, 0)) AS Pedagio FROM "
                 "AlpPassagemAdicional GROUP BY ALPPassagem_Id) Ad ON Ad.ALPPassagem_Id = P.Id "
                 "LEFT JOIN (SELECT ALPPassagem_Id, SUM(IF(Tipo = 'Recurso', Valor, NULL)) AS Recurso, "
                 "SUM(IF(Tipo = 'Efetivo', Valor, NULL)) AS Efetivo, SUM(IF(Tipo = 'Limite', Valor, NULL)) AS Limite "
                 "FROM AlpPassagemDesconto GROUP BY ALPPassagem_Id) Ds ON Ds.ALPPassagem_Id = P.Id "
                 "LEFT JOIN Viagem V ON V.Id = P.Viagem_Id LEFT JOIN Horario H ON H.Id = V.Horario_Id "
                 "LEFT JOIN Linha L ON L.Id = H.Linha_Id "
                 "WHERE P.ALP_Id = :Alp_Id AND NOT EXISTS(SELECT 1 FROM PessoaCredito PC WHERE PC.AlpPassagem_Id = "
                 "P.Id) ORDER BY P.Id"));
    p.ParamByName("Alp_Id").SetAsInteger(Alp_Id);
    // This is the sale id after the lookup at the top, so that step has to run before this query.
    p.ParamByName("Venda_Id").SetAsInteger(Venda_Id);
    Passagem = ContextoDe(*this).ResultOleVariantMasterQuery(p);

    platform::Query r(&c);
    // The three leading spaces in '   RESERVA' are part of the key: they fill the model to 10
    // characters, as LPAD does in the query above, and removing them would change the comparison.
    // ReservaQtd above does not test the model, so it can exceed the number of rows here.
    // Departure and local time are both returned, which lets the caller tell whether a reservation
    // is already past.
    r.SetSQL("SELECT AR.Id, AR.MSGPA50_Id, M.Codigo, M.Modelo, M.Serie, M.Bilhete, M.Operador, M.NomePass, M.Fone, "
             "M.CodLin, M.Linha, M.CodOrig, M.CodDes, M.CodEmb, M.Desemb, M.Categ, M.Venda, M.Viagem, M.Saida, "
             "M.HorInic, IF(M.Sentido = 1, 'Ida', 'Volta') AS Sentido, M.CodAgExt, TIMESTAMP(M.Viagem, M.HorPart) "
             "AS DataHoraReserva, Func_HoraLocalSecc(RR.Seccionamento_Id_Embarque, CURRENT_TIMESTAMP) AS "
             "DataHoraSecc, (Func_ExisteDigitacaoCarro(P.Viagem_Id, RR.Seccionamento_Id_Embarque) AND "
             "Func_RetornarReservaAlp(M.Id)) AS CarroEmTransito, V.Horario_Id, P.Viagem_Id "
             "FROM AlpPassagemReserva AR JOIN AlpPassagem P ON P.Id = AR.AlpPassagem_Id "
             "JOIN DaROD.MSGPA50 M ON M.Id = AR.MSGPA50_Id "
             "LEFT JOIN AlpPassagemRecurso RR ON RR.AlpPassagem_Id = P.Id LEFT JOIN Viagem V ON V.Id = P.Viagem_Id "
             "WHERE P.ALP_Id = :Alp_Id AND M.SitBilh = 'N' AND M.Modelo = '   RESERVA' ORDER BY AR.Id");
    r.ParamByName("Alp_Id").SetAsInteger(Alp_Id);
    Reserva = ContextoDe(*this).ResultOleVariantMasterQuery(r);
    return cabeca;
}
