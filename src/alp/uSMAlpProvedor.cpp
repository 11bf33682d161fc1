// uSMAlp, the dataset provider dspAlp: one ALP (parameter ID) with its details nested as
// datasets named after their queries (ADQItinerario with ADQReserva inside, ADQContraPartida
// with ADQContraPartidaManual inside), and the events that complete a client's edits.
//
// The read runs a fixed number of statements whatever the ALP holds: the ALP row with its
// calculated totals, one statement per detail, and one each for all the reservations and
// all the manual counterpart forms of the ALP, split by their master row here. The totals
// come from the same statements' subqueries, never from a query per row.
//
// Edits go through the host's provider source (each change under its own savepoint, new
// keys back to the client). Before a change: a refunded ALP's row, itineraries and
// reservation links are refused; an ALP with reservations is not deleted; an itinerary's
// own rows go before it. After a change: new keys in pId; the itinerary's "Limite"
// discount, "Recurso" discount (one row, replaced on each save) and its stops.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "alp/uAlpComum.h"
#include "alp/uSMAlp.h"
#include "host/uFonteProvedor.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"

using platform::DataPacket;
using platform::PacketField;
using platform::RowState;
using platform::Variant;

namespace {

// clang-format off
const char* const kSqlAlp =
    "SELECT A.*, CAST(A.TotalPassagens + IFNULL(A.ValorDinheiro, 0) + IFNULL(A.ValorDespesa, 0) - "
    "IFNULL(A.ValorDesconto, 0) AS DECIMAL(14,2)) AS Total FROM (SELECT Alp.Id, Alp.Emissor, Alp.Tipo, "
    "Alp.Informatizada, Alp.Numero, Alp.Idoso, Alp.IdosoMelhorIdade, Alp.DataOperacao, Alp.DataRegistro, "
    "Alp.HoraRegistro, Alp.Confirmada, Alp.Seccionamento_Id_AgenciaEmitente AS AgenciaEmitente_Id, "
    "Alp.Seccionamento_Id_AgenciaDestino AS AgenciaDestino_Id, Alp.Pessoa_Id_AgenteEmitente AS AgenteEmitente_Id, "
    "Alp.Pessoa_Id_Cliente, Alp.Pessoa_Id_Destino AS PessoaPassageiro_Id, "
    "Alp.Pessoa_Docto_Destino AS PessoaPassageiro_DoctoAlp, Alp.Pessoa_Nome_Destino AS PessoaPassageiro_NomeAlp, "
    "Alp.Pessoa_Telefone_Destino AS PessoaPassageiro_TelefoneAlp, Alp.DataValidade, Alp.DataCaixa, "
    "Alp.ValorDespesa, Alp.ValorDinheiro, Alp.ValorDesconto, Alp.Obs, Alp.Contestada, Alp.Requisicao_Id, "
    "CAST(CONCAT(DATE_FORMAT(Alp.DataRegistro, '%d/%m/%Y'), ' ', DATE_FORMAT(Alp.HoraRegistro, '%H:%i:%s')) "
    "AS CHAR(19)) AS DataHoraRegistro, "
    "AgenciaEmitente.Codigo AS AgenciaEmitente_Codigo, AgenciaEmitente.Nome AS AgenciaEmitente_Nome, "
    "AgenciaDestino.Codigo AS AgenciaDestino_Codigo, AgenciaDestino.Nome AS AgenciaDestino_Nome, "
    "(SELECT F.Codigo FROM PessoaFuncionario F WHERE F.Pessoa_Id = Alp.Pessoa_Id_AgenteEmitente ORDER BY F.Id "
    "LIMIT 1) AS AgenteEmitente_Codigo, AgenteEmitente.Nome AS AgenteEmitente_Nome, "
    "IF(PessoaCliente.Tipo = 'Fisica', PessoaFisicaCliente.CPF, PessoaJuridicaCliente.CNPJ) AS "
    "Pessoa_CPFCNPJ_Cliente, PessoaCliente.Nome AS Pessoa_Nome_Cliente, PessoaCliente.Telefone3 AS "
    "Pessoa_Telefone_Cliente, PessoaCliente.EmailWeb AS Pessoa_eMail_Cliente, PessoaFisicaPassageiro.CPF AS "
    "PessoaPassageiro_CPFCNPJ, PessoaPassageiro.Nome AS PessoaPassageiro_Nome, PessoaPassageiro.Telefone1 AS "
    "PessoaPassageiro_Telefone, (SELECT D.DataOperacao FROM AlpDevolucao D WHERE D.Alp_Id = Alp.Id ORDER BY D.Id "
    "LIMIT 1) AS Devolucao_DataOperacao, CAST(0 AS SIGNED) AS pId, Requisicao.NumeroManual AS "
    "Requisicao_NumeroManual, Requisicao.QtdMaxPassagem AS QtdMaximaRequisicao, (SELECT MIN(C.DataHoraCheckIn) "
    "FROM AlpPassagemCheckin C JOIN AlpPassagem P ON P.Id = C.ALPPassagem_Id WHERE P.Alp_Id = Alp.Id) AS Checkin, "
    "IF(EXISTS(SELECT 1 FROM PessoaCredito PC JOIN AlpPassagem P ON P.Id = PC.AlpPassagem_Id WHERE P.Alp_Id = "
    "Alp.Id), 'SIM', 'NÃO') AS EstornoSite, "
    // Elderly or not, an itinerary's additions and discounts are summed (one row each
    // or several).
    "CAST(IFNULL((SELECT IF(Alp.Idoso = 1, ROUND(SUM((IFNULL(P.Tarifa, 0) - IFNULL(Dsc.Valor, 0) + "
    "IFNULL(P.Seguro, 0) + IFNULL(P.TaxaEmbarque, 0) + IFNULL(Adc.Valor, 0)) * IFNULL(P.Quantidade, 0)), 2), "
    "SUM(IFNULL(P.Quantidade, 0) * (IFNULL(P.Tarifa, 0) + IFNULL(P.Seguro, 0) + IFNULL(P.TaxaEmbarque, 0) + "
    "IFNULL(Adc.Valor, 0) - IFNULL(Dsc.Valor, 0)))) FROM AlpPassagem P LEFT JOIN (SELECT AlpPassagem_Id, "
    "SUM(Valor) AS Valor FROM AlpPassagemDesconto GROUP BY AlpPassagem_Id) Dsc ON Dsc.AlpPassagem_Id = P.Id "
    "LEFT JOIN (SELECT AlpPassagem_Id, SUM(Valor) AS Valor FROM AlpPassagemAdicional GROUP BY AlpPassagem_Id) Adc "
    "ON Adc.AlpPassagem_Id = P.Id WHERE P.Alp_Id = Alp.Id), 0) AS DECIMAL(14,2)) AS TotalPassagens, "
    "(SELECT COUNT(*) FROM AlpPassagem P WHERE P.Alp_Id = Alp.Id) AS QtdItinerario "
    "FROM Alp JOIN Seccionamento AS AgenciaEmitente ON AgenciaEmitente.Id = Alp.Seccionamento_Id_AgenciaEmitente "
    "JOIN Seccionamento AS AgenciaDestino ON AgenciaDestino.Id = Alp.Seccionamento_Id_AgenciaDestino "
    "JOIN Pessoa AS AgenteEmitente ON AgenteEmitente.Id = Alp.Pessoa_Id_AgenteEmitente "
    "LEFT JOIN Pessoa AS PessoaCliente ON PessoaCliente.Id = Alp.Pessoa_Id_Cliente "
    "LEFT JOIN PessoaFisica AS PessoaFisicaCliente ON PessoaFisicaCliente.Pessoa_Id = PessoaCliente.Id "
    "LEFT JOIN PessoaJuridica AS PessoaJuridicaCliente ON PessoaJuridicaCliente.Pessoa_Id = PessoaCliente.Id "
    "LEFT JOIN Pessoa AS PessoaPassageiro ON PessoaPassageiro.Id = Alp.Pessoa_Id_Destino "
    "LEFT JOIN PessoaFisica AS PessoaFisicaPassageiro ON PessoaFisicaPassageiro.Pessoa_Id = PessoaPassageiro.Id "
    "LEFT JOIN Requisicao ON Requisicao.Id = Alp.Requisicao_Id "
    "WHERE Alp.Id = :Id) A";

// The inner select works out the discounts and additions, so that the outer one can use them by
// name in Total. A fare of 100 with 10 of Recurso and 5 of Limite discount, 2 of insurance, 3 of
// additions and 4 of boarding tax makes 94, and 188 for a quantity of 2; a null quantity makes 0.
// The MIN and MAX subqueries in the joins pick one stop row and the latest credit, so no itinerary
// appears twice. DepoisDoRegistro reads the discount and stop fields back by these names.
const char* const kSqlItinerario =
    "SELECT I.*, CAST((IFNULL(I.Tarifa, 0) - I.DescontoRecurso - I.DescontoEfetivo - I.DescontoLimite + "
    "IFNULL(I.Seguro, 0) + I.Adicional + IFNULL(I.TaxaEmbarque, 0)) * IFNULL(I.Quantidade, 0) AS DECIMAL(14,2)) "
    "AS Total FROM (SELECT AlpPassagem.Id, AlpPassagem.Alp_Id, AlpPassagem.Quantidade, "
    "AlpPassagem.Seccionamento_Id_Origem, AlpPassagem.Seccionamento_Id_Destino, AlpPassagem.Viagem_Id, "
    "AlpPassagem.Tarifa, AlpPassagem.Seguro, AlpPassagem.TaxaEmbarque, Origem.Codigo AS Origem_codigo, "
    "Origem.Nome AS Origem_Nome, Destino.Codigo AS Destino_Codigo, Destino.Nome AS Destino_Nome, "
    "Recurso.Seccionamento_Id_Embarque, Embarque.Codigo AS Embarque_Codigo, Embarque.Nome AS Embarque_Nome, "
    "Recurso.Seccionamento_Id_Desembarque, Desembarque.Codigo AS Desembarque_Codigo, Desembarque.Nome AS "
    "Desembarque_Nome, IF(Credito.Id IS NULL, 0, 1) AS PessoaCredito, "
    "CAST(IFNULL((SELECT SUM(D.Valor) FROM AlpPassagemDesconto D WHERE D.AlpPassagem_Id = AlpPassagem.Id AND "
    "D.Tipo = 'Recurso'), 0) AS DECIMAL(14,2)) AS DescontoRecurso, "
    "CAST(IFNULL((SELECT SUM(D.Valor) FROM AlpPassagemDesconto D WHERE D.AlpPassagem_Id = AlpPassagem.Id AND "
    "D.Tipo = 'Efetivo'), 0) AS DECIMAL(14,2)) AS DescontoEfetivo, "
    "CAST(IFNULL((SELECT SUM(D.Valor) FROM AlpPassagemDesconto D WHERE D.AlpPassagem_Id = AlpPassagem.Id AND "
    "D.Tipo = 'Limite'), 0) AS DECIMAL(14,2)) AS DescontoLimite, "
    "CAST((SELECT D.TipoTarifa FROM AlpPassagemDesconto D WHERE D.AlpPassagem_Id = AlpPassagem.Id AND D.Tipo = "
    "'Limite' ORDER BY D.Id LIMIT 1) AS CHAR(7)) AS DescontoLimite_Tipo, "
    "EmpresaPessoa.NomeUsual AS Empresa, PessoaEmpresa.Codigo AS Empresa_Codigo, "
    "(SELECT MIN(R.Id) FROM AlpPassagemRavuvOdu R WHERE R.ALPPassagem_Id = AlpPassagem.Id) AS RavuvOdu, "
    "Credito.DataHoraRegistro AS EventoDataHoraRegistro, Credito.TipoOperacao AS EventoTipo, Credito.Valor AS "
    "EventoValor, Credito.Mensagem AS EventoMensagem, Credito.DataValidade AS EventoCreditoValidade, "
    "CAST(0 AS SIGNED) AS pId, CAST(IFNULL((SELECT SUM(A.Valor) FROM AlpPassagemAdicional A WHERE "
    "A.AlpPassagem_Id = AlpPassagem.Id), 0) AS DECIMAL(14,2)) AS Adicional "
    "FROM AlpPassagem LEFT JOIN Seccionamento AS Origem ON Origem.Id = AlpPassagem.Seccionamento_Id_Origem "
    "LEFT JOIN Seccionamento AS Destino ON Destino.Id = AlpPassagem.Seccionamento_Id_Destino "
    "LEFT JOIN AlpPassagemRecurso AS Recurso ON Recurso.Id = (SELECT MIN(R.Id) FROM AlpPassagemRecurso R WHERE "
    "R.AlpPassagem_Id = AlpPassagem.Id) "
    "LEFT JOIN Seccionamento AS Embarque ON Embarque.Id = Recurso.Seccionamento_Id_Embarque "
    "LEFT JOIN Seccionamento AS Desembarque ON Desembarque.Id = Recurso.Seccionamento_Id_Desembarque "
    "LEFT JOIN PessoaCredito AS Credito ON Credito.Id = (SELECT MAX(PC.Id) FROM PessoaCredito PC WHERE "
    "PC.AlpPassagem_Id = AlpPassagem.Id) "
    "LEFT JOIN Viagem ON Viagem.Id = AlpPassagem.Viagem_Id LEFT JOIN Horario ON Horario.Id = Viagem.Horario_Id "
    "LEFT JOIN Linha ON Linha.Id = Horario.Linha_Id LEFT JOIN Pessoa AS EmpresaPessoa ON EmpresaPessoa.Id = "
    "Linha.Pessoa_Id LEFT JOIN PessoaEmpresa ON PessoaEmpresa.Id = (SELECT MIN(E.Id) FROM PessoaEmpresa E WHERE "
    "E.Pessoa_Id = Linha.Pessoa_Id) "
    "WHERE AlpPassagem.Alp_Id = :Id) I ORDER BY I.Id";

// Only reservations whose ticket has SitBilh 'N' are listed. A link to any other ticket stays in
// AlpPassagemReserva unseen and still counts when AntesDoRegistro refuses to delete the ALP.
// Places are shown as code, ' - ' and name, cut to 37 characters; a code without a Seccionamento
// gives just the code and the dash. The joins go by Codigo, so a code held by two Seccionamento
// rows would list the reservation twice. Sentido '1' is 'Ida', anything else 'Volta'.
// AlpPassagem_Id must stay in the list, because GetRecords splits the rows by it.
const char* const kSqlReserva =
    "SELECT R.Id, R.AlpPassagem_Id, R.MSGPA50_Id, P.Codigo, TRIM(P.Modelo) AS Modelo, TRIM(P.Serie) AS Serie, "
    "P.Bilhete, P.Saida, CAST(IF(P.Sentido = '1', 'Ida', 'Volta') AS CHAR(5)) AS Sentido, "
    "CAST(LEFT(CONCAT(IFNULL(P.CodOrig, ''), ' - ', IFNULL(O.Nome, '')), 37) AS CHAR(37)) AS Origem, "
    "CAST(LEFT(CONCAT(IFNULL(P.CodDes, ''), ' - ', IFNULL(D.Nome, '')), 37) AS CHAR(37)) AS Destino, "
    "CAST(LEFT(CONCAT(IFNULL(P.CodEmb, ''), ' - ', IFNULL(E.Nome, '')), 37) AS CHAR(37)) AS Embarque, "
    "CAST(LEFT(CONCAT(IFNULL(P.Desemb, ''), ' - ', IFNULL(DE.Nome, '')), 37) AS CHAR(37)) AS Desembarque, "
    "CAST(LEFT(CONCAT(IFNULL(P.CodAgExt, ''), ' - ', IFNULL(AG.Nome, '')), 37) AS CHAR(37)) AS Agencia, "
    "P.Venda AS DataVenda, P.Hora AS HoraVenda, P.Viagem AS DataExpira, P.HorPart AS HoraExpira, "
    "CAST(CASE P.SitBilh WHEN 'N' THEN 'Normal' WHEN 'C' THEN 'Cancelada' ELSE P.SitBilh END AS CHAR(9)) AS "
    "Situacao, CAST(0 AS SIGNED) AS pId "
    "FROM AlpPassagemReserva R JOIN AlpPassagem I ON I.Id = R.AlpPassagem_Id "
    "JOIN DaROD.MSGPA50 P ON P.Id = R.MSGPA50_Id AND P.SitBilh = 'N' "
    "LEFT JOIN Seccionamento O ON O.Codigo = P.CodOrig LEFT JOIN Seccionamento D ON D.Codigo = P.CodDes "
    "LEFT JOIN Seccionamento E ON E.Codigo = P.CodEmb LEFT JOIN Seccionamento DE ON DE.Codigo = P.Desemb "
    "LEFT JOIN Seccionamento AG ON AG.Codigo = P.CodAgExt "
    "WHERE I.Alp_Id = :Id ORDER BY R.Id";

// The left joins keep a form whose product, model or series is not found, with those columns null.
// The two MIN subqueries hold it to one row when the company or the product has several matching
// records. Apart from the link, only the product and the confirming user can be saved from this
// set; the rest is for display.
const char* const kSqlManual =
    "SELECT M.Id, M.Alp_Id, M.ProdutoIndividual_Id, M.Usuario_Id_Confirmacao, PessoaEmpresa.Codigo AS "
    "Empresa_Codigo, EmpresaPessoa.NomeUsual AS Empresa_NomeUsual, ModeloImpresso.Codigo AS Modelo, "
    "SerieImpresso.Codigo AS Serie, ProdutoIndividual.Numero, Usuarios.Nome AS UsuarioConfirmacao_Nome "
    "FROM AlpManual M LEFT JOIN ProdutoIndividual ON ProdutoIndividual.Id = M.ProdutoIndividual_Id "
    "LEFT JOIN Produto ON Produto.Id = ProdutoIndividual.Produto_Id "
    "LEFT JOIN Pessoa AS EmpresaPessoa ON EmpresaPessoa.Id = Produto.Pessoa_Id_Empresa "
    "LEFT JOIN PessoaEmpresa ON PessoaEmpresa.Id = (SELECT MIN(E.Id) FROM PessoaEmpresa E WHERE E.Pessoa_Id = "
    "Produto.Pessoa_Id_Empresa) "
    "LEFT JOIN ProdutoImpresso ON ProdutoImpresso.Id = (SELECT MIN(PI.Id) FROM ProdutoImpresso PI WHERE "
    "PI.Produto_Id = Produto.Id) "
    "LEFT JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_id "
    "LEFT JOIN SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_id "
    "LEFT JOIN Usuarios ON Usuarios.IdUser = M.Usuario_Id_Confirmacao WHERE M.Alp_Id = :Id ORDER BY M.Id";

// The company, model, series, number and login shown on a counterpart come from its first manual
// form, the lowest Id; the full list of forms is read by the next statement. Joining all the forms
// here would repeat the counterpart once per form. The agent and agency ids appear under other
// names than their columns, and CriarProvedor maps them back for saving.
const char* const kSqlContraPartida =
    "SELECT CP.Id, CP.Pessoa_Id_AgenteEmitente AS AgenteEmitente_Id, CP.Seccionamento_Id_AgenciaEmitente AS "
    "AgenciaEmitente_Id, CP.Alp_Id, CP.DataOperacao, CP.DataRegistro, CP.HoraRegistro, CP.DataCaixa, "
    "CP.Informatizada, Agente.Nome AS AgenteEmitente_Nome, Agencia.Codigo AS AgenciaEmitente_Codigo, Agencia.Nome "
    "AS AgenciaEmitente_Nome, Usuarios.Login, Alp.Numero, PessoaEmpresa.Codigo AS Empresa, ModeloImpresso.Codigo "
    "AS Modelo, SerieImpresso.Codigo AS Serie, ProdutoIndividual.Numero AS Impresso_Numero "
    "FROM AlpContraPartida CP JOIN Alp ON Alp.Id = CP.Alp_Id "
    "LEFT JOIN Pessoa AS Agente ON Agente.Id = CP.Pessoa_Id_AgenteEmitente "
    "LEFT JOIN Seccionamento AS Agencia ON Agencia.Id = CP.Seccionamento_Id_AgenciaEmitente "
    "LEFT JOIN AlpContraPartidaManual CPM ON CPM.Id = (SELECT MIN(X.Id) FROM AlpContraPartidaManual X WHERE "
    "X.AlpContraPartida_Id = CP.Id) "
    "LEFT JOIN Usuarios ON Usuarios.IdUser = CPM.Usuario_Id_Confirmacao "
    "LEFT JOIN ProdutoIndividual ON ProdutoIndividual.Id = CPM.ProdutoIndividual_Id "
    "LEFT JOIN Produto ON Produto.Id = ProdutoIndividual.Produto_Id "
    "LEFT JOIN PessoaEmpresa ON PessoaEmpresa.Id = (SELECT MIN(E.Id) FROM PessoaEmpresa E WHERE E.Pessoa_Id = "
    "Produto.Pessoa_Id_Empresa) "
    "LEFT JOIN ProdutoImpresso ON ProdutoImpresso.Id = (SELECT MIN(PI.Id) FROM ProdutoImpresso PI WHERE "
    "PI.Produto_Id = Produto.Id) "
    "LEFT JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_id "
    "LEFT JOIN SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_id "
    "WHERE CP.Alp_Id = :Id ORDER BY CP.Id";

// Reads the forms of all the ALP's counterparts in one go, reaching the ALP through the
// counterpart row. AlpContraPartida_Id is the field by which they are then shared out.
const char* const kSqlContraPartidaManual =
    "SELECT CPM.Id, CPM.Usuario_Id_Confirmacao AS Usuario_Id, CPM.ProdutoIndividual_Id, CPM.AlpContraPartida_Id "
    "FROM AlpContraPartidaManual CPM JOIN AlpContraPartida CP ON CP.Id = CPM.AlpContraPartida_Id "
    "WHERE CP.Alp_Id = :Id ORDER BY CPM.Id";

// The one detail sorted backwards: its first row is the latest validity recorded. Filtrar keeps
// the order, so the client receives it that way.
const char* const kSqlValidade =
    "SELECT V.Id, V.Alp_Id, V.DataValidade, V.DataRegistro, V.HoraRegistro, V.Usuario_Id, Usuarios.Login AS "
    "Usuario_Login FROM AlpValidade V LEFT JOIN Usuarios ON Usuarios.IdUser = V.Usuario_Id WHERE V.Alp_Id = :Id "
    "ORDER BY V.Id DESC";

// A Situacao other than 0, 1 or 2 gives a null description. Any row here, whatever its Situacao,
// is enough for AntesDoRegistro to treat the ALP as refunded. Motivo is the table's Obs column,
// mapped back in CriarProvedor.
const char* const kSqlDevolucao =
    "SELECT D.Id, D.Alp_Id, D.Situacao, D.DataCaixa, D.DataOperacao, D.DataRegistro, D.HoraRegistro, D.Usuario_Id, "
    "D.Obs AS Motivo, D.Pessoa_Id_AgenteEmitente AS Agente_Id, D.Seccionamento_Id_AgenciaEmitente AS "
    "AgenciaEmitente_Id, D.CobrarValorDespesa, D.CodigoDevolucao, D.ComprovanteTEF, "
    "CAST(CASE D.Situacao WHEN 0 THEN 'Pendente' WHEN 1 THEN 'Devolução' WHEN 2 THEN 'Solicitação' END AS "
    "CHAR(11)) AS Devolucao_Situacao, Usuarios.Login AS Usuario_Nome, Agente.Nome AS Agente_Nome, Agencia.Codigo "
    "AS AgenciaEmitente_Codigo, Agencia.Nome AS AgenciaEmitente_Nome FROM AlpDevolucao D "
    "LEFT JOIN Usuarios ON Usuarios.IdUser = D.Usuario_Id LEFT JOIN Pessoa AS Agente ON Agente.Id = "
    "D.Pessoa_Id_AgenteEmitente LEFT JOIN Seccionamento AS Agencia ON Agencia.Id = "
    "D.Seccionamento_Id_AgenciaEmitente WHERE D.Alp_Id = :Id ORDER BY D.Id";

// The issued-ticket table knows only its itinerary, so Alp_Id is taken from there; without it
// GetRecords could not attach the rows to the ALP. The ticket is joined with no condition on
// SitBilh, so tickets of every status are listed, unlike in kSqlReserva.
const char* const kSqlPassagem =
    "SELECT E.Id, E.AlpPassagem_Id, E.MSGPA50_Id, I.Alp_Id, P.Codigo, P.Modelo, P.Serie, P.Bilhete, P.Venda, "
    "P.SitBilh AS Situacao FROM AlpPassagemEmitida E JOIN AlpPassagem I ON I.Id = E.AlpPassagem_Id "
    "LEFT JOIN DaROD.MSGPA50 P ON P.Id = E.MSGPA50_Id WHERE I.Alp_Id = :Id ORDER BY E.Id";

// The link field is spelled ALP_Id here, and GetRecords and CriarProvedor name it with the same
// spelling.
const char* const kSqlContestada =
    "SELECT C.Id, C.ALP_Id, C.DataHoraRegistro, C.Usuario_Id, C.Motivo, Usuarios.Nome FROM ALPContestada C "
    "LEFT JOIN Usuarios ON Usuarios.IdUser = C.Usuario_Id WHERE C.ALP_Id = :Id ORDER BY C.Id";
// clang-format on

std::shared_ptr<const DataPacket> LerPacote(const char* sql, const Variant& id) {
    // Reads on the write connection, so a client that refreshes right after a save gets what that
    // save wrote.
    auto q = VelumarServidor->CriarADQueryGravacao();
    q->SetSQL(sql);
    // An empty id is bound as a typed null. Nothing equals null in SQL, so the result has its full
    // list of fields and no rows, which still gives the client the layout for a new ALP.
    if (id.IsEmpty()) q->ParamByName("Id").Clear(platform::FieldType::Integer);
    else q->ParamByName("Id").SetAsLargeInt(id.AsLargeInt());
    return VelumarServidor->ResultOleVariantQuery(*q).AsPacket();
}

// The nested field carries the detail's own field list, taken from the packet of all its rows, so
// the layout is known even where a master has no detail rows.
PacketField Aninhado(const std::string& nome, const DataPacket& modelo) {
    PacketField f;
    f.Name = nome;
    f.Type = platform::FieldType::DataSet;
    f.Fields = modelo.Fields();
    return f;
}

// The rows of `todas` whose `ligacao` field equals `chave`, as a packet of its fields.
std::shared_ptr<const DataPacket> Filtrar(const DataPacket& todas, const std::string& ligacao, const Variant& chave) {
    // Starts from the full field list, so a master without matches gets an empty packet and not a
    // null value.
    auto p = std::make_shared<DataPacket>(todas.Fields());
    const size_t f = todas.FieldIndexOf(ligacao);
    for (size_t r = 0; r < todas.RowCount(); ++r) {
        const Variant& v = todas.Value(r, f);
        // An empty link or an empty key matches nothing, not even another empty one: a row without
        // a master is dropped instead of landing under a master without an Id. Keys are compared
        // as integers, whatever integer type each column came in.
        if (!v.IsEmpty() && !chave.IsEmpty() && v.AsLargeInt() == chave.AsLargeInt()) {
            // Rows are copied whole and in their order, so the ORDER BY of the statement holds
            // inside each master, and a nested packet already in the row goes with it.
            auto row = todas.Row(r);
            p->AppendRow(std::vector<Variant>(row.begin(), row.end()));
        }
    }
    return p;
}

// A master packet with one nested field per detail, each row's nested rows chosen by the
// detail's link field.
struct TAninhar {
    // Name of the nested field. It has to be the one given to Detalhe in CriarProvedor, since the
    // client's edits are matched to their table by it.
    std::string Campo;
    std::shared_ptr<const DataPacket> Linhas;  // every row of the detail, for all masters
    std::string Ligacao;                       // field of the detail naming its master's Id
};

// The master needs a field called Id. The packet returned can itself be the Linhas of another
// TAninhar, which is how GetRecords builds two levels: the inner level first, then the outer.
// `linhas` is the most master rows to return, and SIZE_MAX stands for no limit.
std::shared_ptr<const DataPacket> Aninhar(const DataPacket& mestre, const std::vector<TAninhar>& detalhes,
                                          size_t linhas) {
    std::vector<PacketField> campos = mestre.Fields();
    // The nested fields go after the master's own, in the order of `detalhes`; the loop that adds
    // the values below runs in the same order, and the two must stay in step.
    for (const auto& d : detalhes) campos.push_back(Aninhado(d.Campo, *d.Linhas));
    auto p = std::make_shared<DataPacket>(std::move(campos));
    // With 3 master rows, a limit of 1 gives one row, and a limit of 0 gives the fields alone.
    for (size_t r = 0; r < linhas && r < mestre.RowCount(); ++r) {
        auto row = mestre.Row(r);
        std::vector<Variant> valores(row.begin(), row.end());
        const Variant& id = mestre.Value(r, "Id");
        // Every detail adds one value, an empty packet included. Skipping one would shift the
        // values after it into the wrong fields.
        for (const auto& d : detalhes) valores.emplace_back(Filtrar(*d.Linhas, d.Ligacao, id));
        p->AppendRow(std::move(valores));
    }
    return p;
}

// dspAlp's data access: the fixed-statement read above, the host's source for the edits.
class TFonteAlp : public platform::rpc::ProviderSource {
public:
    // Takes over the source that does the saving; it lives as long as this object.
    explicit TFonteAlp(std::unique_ptr<platform::rpc::ProviderSource> edicao) : edicao_(std::move(edicao)) {}

    // Runs ten statements: the ALP, its seven direct details and the two details of details. The
    // pairs with a second level are joined first, because Filtrar then copies an itinerary
    // together with the reservations already inside it.
    Variant GetRecords(const platform::rpc::GetRecordsRequest& request, int32_t& recsOut) override {
        Variant id = request.params;
        // The parameters may come as a list or as a single value. Only the first of a list is
        // used, as the id, and an empty list leaves it null.
        if (id.IsArray()) id = id.AsArray().empty() ? Variant::Null() : id.AsArray().front();
        auto alp = LerPacote(kSqlAlp, id);
        // A negative count asks for all rows. A count of 0 leaves no ALP row but still reads the
        // details, whose packets supply the nested field lists.
        const size_t linhas = request.count >= 0 ? std::min(size_t(request.count), alp->RowCount()) : alp->RowCount();
        // No limit at this level: the client's count applies to ALP rows, and an ALP is returned
        // with its details complete.
        auto itinerarios = Aninhar(*LerPacote(kSqlItinerario, id), {{"ADQReserva", LerPacote(kSqlReserva, id),
                                                                     "AlpPassagem_Id"}},
                                   SIZE_MAX);
        auto contraPartidas =
            Aninhar(*LerPacote(kSqlContraPartida, id),
                    {{"ADQContraPartidaManual", LerPacote(kSqlContraPartidaManual, id), "AlpContraPartida_Id"}},
                    SIZE_MAX);
        // These names are what Conjunto() is compared with in the two event methods, so renaming
        // one here means renaming it in CriarProvedor and there too.
        auto p = Aninhar(*alp,
                         {{"ADQAlpManual", LerPacote(kSqlManual, id), "Alp_Id"},
                          {"ADQItinerario", itinerarios, "Alp_Id"},
                          {"ADQContraPartida", contraPartidas, "Alp_Id"},
                          {"ADQValidade", LerPacote(kSqlValidade, id), "Alp_Id"},
                          {"ADQDevolucao", LerPacote(kSqlDevolucao, id), "Alp_Id"},
                          {"ADQPassagem", LerPacote(kSqlPassagem, id), "Alp_Id"},
                          {"ADQContestada", LerPacote(kSqlContestada, id), "ALP_Id"}},
                         linhas);
        // Counts the ALP rows only, not the rows nested in them.
        recsOut = int32_t(p->RowCount());
        return Variant(std::shared_ptr<const DataPacket>(std::move(p)));
    }

    // Edits go unchanged to the host's source, which calls AntesDoRegistro and DepoisDoRegistro
    // through the handlers set in CriarProvedor.
    platform::rpc::ApplyUpdatesResult ApplyUpdates(const Variant& delta, int32_t maxErrors) override {
        return edicao_->ApplyUpdates(delta, maxErrors);
    }

private:
    std::unique_ptr<platform::rpc::ProviderSource> edicao_;
};

// Describes how one nested set is saved. Each pair in `ligacao` is a field of the detail and the
// master field it takes its value from, such as Alp_Id from Id. `gravaveis` lists packet field
// names, and `colunas` gives the real column only for those whose name differs, such as Usuario_Id
// for Usuario_Id_Confirmacao. Each detail table is keyed by an auto-increment Id.
TDetalheProvedor Detalhe(const char* campo, const char* tabela, std::vector<std::pair<std::string, std::string>> ligacao,
                         std::vector<std::string> gravaveis,
                         std::vector<std::pair<std::string, std::string>> colunas = {}) {
    TDetalheProvedor d;
    d.Campo = campo;
    d.Ligacao = std::move(ligacao);
    d.Definicao.Tabela = tabela;
    d.Definicao.CamposWhere = {"Id"};
    d.Definicao.CampoAutoIncremento = "Id";
    d.Definicao.CamposGravaveis = std::move(gravaveis);
    d.Definicao.Colunas = std::move(colunas);
    // Saving is left open here; who may change a row is settled in AntesDoRegistro, which looks at
    // the ALP the row hangs on.
    d.Definicao.GravacaoSoAdministrador = false;
    return d;
}

// Turns an empty value into 0, which the callers below read as 'no id'.
int64_t Inteiro(const Variant& v) { return v.IsEmpty() ? 0 : v.AsLargeInt(); }
// Turns an empty value into a zero amount, so a discount left blank is handled like a discount of
// zero.
platform::Currency Dinheiro(const Variant& v) { return v.IsEmpty() ? platform::Currency() : v.AsCurrency(); }

// Runs one statement on the write connection, with each value bound by its name; the order of the
// pairs does not matter, but every parameter of the statement needs one.
void Executar(const std::string& sql, const std::vector<std::pair<std::string, Variant>>& valores) {
    auto q = VelumarServidor->CriarADQueryGravacao();
    q->SetSQL(sql);
    for (const auto& [nome, valor] : valores) {
        // An empty value is cleared instead of set, which is how a blank boarding or landing stop
        // is stored by DepoisDoRegistro.
        if (valor.IsEmpty()) q->ParamByName(nome).Clear();
        else q->ParamByName(nome).SetValue(valor);
    }
    q->ExecSQL();
}

// True when the statement gives at least one row; what the row holds is not looked at. It asks on
// the write connection, so it also sees rows written earlier there.
bool Existe(const std::string& sql, const std::vector<std::pair<std::string, Variant>>& valores) {
    auto q = VelumarServidor->CriarADQueryGravacao();
    q->SetSQL(sql);
    for (const auto& [nome, valor] : valores) q->ParamByName(nome).SetValue(valor);
    q->Open();
    return !q->IsEmpty();
}

// The ALP a changed row belongs to (0 for a new ALP).
int64_t AlpDoRegistro(const TRegistroProvedor& r) {
    // The root set has an empty name. Its old Id is the recorded key, and a new ALP has none.
    if (r.Conjunto().empty()) return Inteiro(r.ValorAntigo("Id"));
    if (r.Conjunto() == "ADQItinerario") {
        // A recorded itinerary tells its ALP by the old Alp_Id. A new one has no old values, so
        // the id comes from the ALP row above it: a new itinerary under ALP 57 reads 0 first and
        // then 57.
        const int64_t alp = Inteiro(r.ValorAntigo("Alp_Id"));
        return alp != 0 ? alp : (r.Mestre() ? Inteiro(r.Mestre()->Valor("Id")) : 0);
    }
    // A reservation link holds only its itinerary's id, so the ALP has to be looked up from the
    // itinerary in the database.
    if (r.Conjunto() == "ADQReserva" && r.Mestre()) {
        auto& c = *VelumarServidor->ConexaoMysqlGravacao();
        return alp::AlpDoItinerario(c, int32_t(Inteiro(r.Mestre()->Valor("Id"))));
    }
    // The other sets give 0, and so does a reservation row without a master; the caller skips its
    // refund test on 0.
    return 0;
}

// Clears the rows that hang on one itinerary in five tables, the reservation links among them. It
// must run before the itinerary's own row is deleted.
void ApagarFilhosDoItinerario(const Variant& itinerario) {
    // A table name cannot be a bound parameter, so it is joined into the text; it comes from this
    // fixed list and never from the client.
    for (const char* tabela : {"AlpPassagemRecurso", "AlpPassagemDesconto", "AlpPassagemAdicional",
                               "AlpPassagemPassageiro", "AlpPassagemReserva"})
        Executar(std::string("DELETE FROM ") + tabela + " WHERE AlpPassagem_Id = :AlpPassagem_Id",
                 {{"AlpPassagem_Id", itinerario}});
}

}  // namespace

// Builds the tree by which dspAlp saves, then registers the provider. The tree must mirror the one
// GetRecords builds: the same set names, the same nesting, and field names as the statements above
// give them. A column added to a statement stays display-only until it is listed here as writable.
void TSMAlp::CriarProvedor() {
    TDefinicaoProvedor alpDef;
    alpDef.Tabela = "Alp";
    alpDef.CamposWhere = {"Id"};
    alpDef.CampoAutoIncremento = "Id";
    // These are the names the packet uses, not always the table's. Totals, names and codes from
    // joined tables, and pId are left out, because they are calculated or belong elsewhere.
    alpDef.CamposGravaveis = {"Emissor", "Tipo", "Informatizada", "Numero", "Idoso", "IdosoMelhorIdade",
                              "DataOperacao", "DataRegistro", "HoraRegistro", "Confirmada", "AgenciaEmitente_Id",
                              "AgenciaDestino_Id", "AgenteEmitente_Id", "Pessoa_Id_Cliente", "PessoaPassageiro_Id",
                              "PessoaPassageiro_DoctoAlp", "PessoaPassageiro_NomeAlp", "PessoaPassageiro_TelefoneAlp",
                              "DataValidade", "DataCaixa", "ValorDespesa", "ValorDinheiro", "ValorDesconto", "Obs",
                              "Contestada", "Requisicao_Id"};
    // Translates the aliases of kSqlAlp back to the columns of Alp: PessoaPassageiro_Id, for
    // example, is saved to Pessoa_Id_Destino. An alias changed there has to be changed here and in
    // the list above.
    alpDef.Colunas = {{"AgenciaEmitente_Id", "Seccionamento_Id_AgenciaEmitente"},
                      {"AgenciaDestino_Id", "Seccionamento_Id_AgenciaDestino"},
                      {"AgenteEmitente_Id", "Pessoa_Id_AgenteEmitente"},
                      {"PessoaPassageiro_Id", "Pessoa_Id_Destino"},
                      {"PessoaPassageiro_DoctoAlp", "Pessoa_Docto_Destino"},
                      {"PessoaPassageiro_NomeAlp", "Pessoa_Nome_Destino"},
                      {"PessoaPassageiro_TelefoneAlp", "Pessoa_Telefone_Destino"}};
    alpDef.VariosRegistros = true;
    alpDef.GravacaoSoAdministrador = false;

    // The discounts and stops of the itinerary are not in this list, although the client edits
    // them in the same row: they live in tables of their own, and DepoisDoRegistro writes them.
    TDetalheProvedor itinerario =
        Detalhe("ADQItinerario", "AlpPassagem", {{"Alp_Id", "Id"}},
                {"Alp_Id", "Quantidade", "Seccionamento_Id_Origem", "Seccionamento_Id_Destino", "Viagem_Id", "Tarifa",
                 "Seguro", "TaxaEmbarque"});
    // The reservation set must be attached before the itinerary is moved into the ALP's list
    // further down; after the move this variable no longer holds the definition.
    itinerario.Definicao.Detalhes.push_back(
        Detalhe("ADQReserva", "AlpPassagemReserva", {{"AlpPassagem_Id", "Id"}}, {"AlpPassagem_Id", "MSGPA50_Id"}));
    // Its agent and agency have the same aliases as the ALP's, but each definition needs its own
    // translation, since none is taken from the master.
    TDetalheProvedor contraPartida =
        Detalhe("ADQContraPartida", "AlpContraPartida", {{"Alp_Id", "Id"}},
                {"AgenteEmitente_Id", "AgenciaEmitente_Id", "Alp_Id", "DataOperacao", "DataRegistro", "HoraRegistro",
                 "DataCaixa", "Informatizada"},
                {{"AgenteEmitente_Id", "Pessoa_Id_AgenteEmitente"},
                 {"AgenciaEmitente_Id", "Seccionamento_Id_AgenciaEmitente"}});
    // Linked to the counterpart's Id and not to the ALP's, so it is attached here, before the
    // counterpart itself is moved.
    contraPartida.Definicao.Detalhes.push_back(
        Detalhe("ADQContraPartidaManual", "AlpContraPartidaManual", {{"AlpContraPartida_Id", "Id"}},
                {"Usuario_Id", "ProdutoIndividual_Id", "AlpContraPartida_Id"},
                {{"Usuario_Id", "Usuario_Id_Confirmacao"}}));

    alpDef.Detalhes.push_back(Detalhe("ADQAlpManual", "AlpManual", {{"Alp_Id", "Id"}},
                                      {"Alp_Id", "ProdutoIndividual_Id", "Usuario_Id_Confirmacao"}));
    alpDef.Detalhes.push_back(std::move(itinerario));
    alpDef.Detalhes.push_back(std::move(contraPartida));
    alpDef.Detalhes.push_back(Detalhe("ADQValidade", "AlpValidade", {{"Alp_Id", "Id"}},
                                      {"Alp_Id", "DataValidade", "DataRegistro", "HoraRegistro", "Usuario_Id"}));
    // Three fields are saved under other column names: the reason goes to Obs, and the agent and
    // agency to the columns ending in AgenteEmitente and AgenciaEmitente.
    alpDef.Detalhes.push_back(Detalhe(
        "ADQDevolucao", "AlpDevolucao", {{"Alp_Id", "Id"}},
        {"Alp_Id", "Situacao", "DataCaixa", "DataOperacao", "DataRegistro", "HoraRegistro", "Usuario_Id", "Motivo",
         "Agente_Id", "AgenciaEmitente_Id", "CobrarValorDespesa", "CodigoDevolucao", "ComprovanteTEF"},
        {{"Motivo", "Obs"},
         {"Agente_Id", "Pessoa_Id_AgenteEmitente"},
         {"AgenciaEmitente_Id", "Seccionamento_Id_AgenciaEmitente"}}));
    // Issued tickets hang on an itinerary: no link to the ALP's own key.
    alpDef.Detalhes.push_back(
        Detalhe("ADQPassagem", "AlpPassagemEmitida", {}, {"AlpPassagem_Id", "MSGPA50_Id"}));
    alpDef.Detalhes.push_back(Detalhe("ADQContestada", "ALPContestada", {{"ALP_Id", "Id"}},
                                      {"ALP_Id", "DataHoraRegistro", "Usuario_Id", "Motivo"}));

    // Both handlers hold `this`, so the provider must not be used after the module is gone. They
    // are set before the definition is moved into the source below.
    alpDef.AntesDoRegistro = [this](TRegistroProvedor& r) { AntesDoRegistro(r); };
    alpDef.DepoisDoRegistro = [this](TRegistroProvedor& r) { DepoisDoRegistro(r); };
    // Reading and saving part here: TFonteAlp answers the reads itself and passes edits to the
    // host's source, which alone holds the definition.
    AddProvider("dspAlp", std::make_unique<TFonteAlp>(CriarFonteProvedor(std::move(alpDef))));
}

// Runs before each changed row of the tree, whatever its set. All the refusals come before the
// first DELETE at the end, so a refused change has not yet removed any child rows; a new check
// belongs above those deletes.
void TSMAlp::AntesDoRegistro(TRegistroProvedor& r) {
    const std::string& conjunto = r.Conjunto();
    // An empty set name means the row is the ALP itself.
    const bool alp = conjunto.empty();
    // Every row of the tree is a row of one ALP, the root's: an ALP already recorded is
    // changed, with anything under it, only by its issuing agency (a new one is judged
    // below by the agency it names), and no change hands it to another agency's books.
    const TRegistroProvedor* raiz = &r;
    while (raiz->Mestre()) raiz = raiz->Mestre();
    // The old Id is used because it names the ALP as recorded, whatever the client's row now
    // carries. A new ALP gives 0 and skips the check, and so do the rows sent under it.
    const int64_t dono = raiz->Tipo() == RowState::Inserted ? 0 : Inteiro(raiz->ValorAntigo("Id"));
    if (dono != 0) alp::VerificarAlpDoPrincipal(*VelumarServidor->ConexaoMysqlGravacao(), int32_t(dono));
    // The check above covered the agency on record; this one covers the agency the row would move
    // to. It runs only when that field has changed.
    if (alp && r.Tipo() == RowState::Modified && r.Alterado("AgenciaEmitente_Id"))
        VerificarPrincipalSeccionamento(int32_t(Inteiro(r.Valor("AgenciaEmitente_Id"))));
    if (alp && r.Tipo() == RowState::Deleted) {
        // This has to be asked before the deletes below, which also clear AlpPassagemReserva. It
        // counts links whatever the state of their ticket. Deleting a single itinerary is not
        // refused for this reason: its links go with it.
        if (Existe("SELECT AlpPassagemReserva.Id FROM AlpPassagemReserva JOIN AlpPassagem ON AlpPassagem.Id = "
                   "AlpPassagemReserva.AlpPassagem_Id WHERE AlpPassagem.Alp_Id = :Alp_Id",
                   {{"Alp_Id", r.ValorAntigo("Id")}}))
            throw platform::Exception("É necessário desmarcar a(s) reserva(s) desta alp antes de exclui-la");
    }
    // A refunded ALP is read-only: its row, its itineraries and their reservation links.
    if (alp || conjunto == "ADQItinerario" || conjunto == "ADQReserva") {
        // The remaining sets skip this test, so a refund, a validity or a contestation can still
        // be recorded on an ALP that already has a refund row.
        const int64_t id = AlpDoRegistro(r);
        if (id != 0 && Existe("SELECT Id FROM AlpDevolucao WHERE Alp_Id = :Alp_Id", {{"Alp_Id", Variant(id)}}))
            throw platform::Exception(kMsgAlpDevolvidaAlterar);
    }
    // A terminal issues an ALP at its own agency, by its own agent.
    if (alp && r.Tipo() == RowState::Inserted) {
        VerificarPrincipalSeccionamento(int32_t(Inteiro(r.Valor("AgenciaEmitente_Id"))));
        VerificarPrincipalFuncionario(int32_t(Inteiro(r.Valor("AgenteEmitente_Id"))), kMsgAgenteOutroUsuario);
    }
    if (alp && r.Tipo() == RowState::Deleted) {
        // The itineraries go with the ALP (the provider deletes them), their own rows first.
        auto q = VelumarServidor->CriarADQueryGravacao();
        // The itineraries are taken from the database and not from the client's changes, so one
        // the client never loaded has its child rows cleared too.
        q->SetSQL("SELECT Id FROM AlpPassagem WHERE Alp_Id = :Alp_Id");
        q->ParamByName("Alp_Id").SetValue(r.ValorAntigo("Id"));
        q->Open();
        for (; !q->Eof(); q->Next()) ApagarFilhosDoItinerario(Variant(int64_t(q->Fields(0).AsInteger())));
    }
    // A deleted row is known by its old values. This serves an itinerary removed on its own, while
    // the loop above serves the removal of the whole ALP.
    if (conjunto == "ADQItinerario" && r.Tipo() == RowState::Deleted) ApagarFilhosDoItinerario(r.ValorAntigo("Id"));
}

// Runs after each row is saved. A new row's key exists only by then, and the discount and stop
// rows of an itinerary need that key.
void TSMAlp::DepoisDoRegistro(TRegistroProvedor& r) {
    const std::string& conjunto = r.Conjunto();
    const bool comChave = conjunto.empty() || conjunto == "ADQItinerario" || conjunto == "ADQReserva";
    // The new key is copied to pId, which the statements select as 0 for these three sets, so that
    // the client can read it from that field. Sets without the field are passed over.
    if (comChave && r.Tipo() == RowState::Inserted && r.TemCampo("pId")) r.DefinirValor("pId", r.Valor("Id"));
    // Below here only a saved itinerary is handled. For a deleted one the child rows went in
    // AntesDoRegistro, and going on would write new ones for a missing itinerary.
    if (conjunto != "ADQItinerario" || r.Tipo() == RowState::Deleted) return;

    // An Id of 0 or less is not taken as a key. If the row still shows -1 and pId holds 321, the
    // child rows are written for 321.
    const int64_t id = Inteiro(r.Valor("Id")) > 0 ? Inteiro(r.Valor("Id")) : Inteiro(r.Valor("pId"));
    const Variant itinerario(id);
    const platform::Currency limite = Dinheiro(r.Valor("DescontoLimite"));
    // A positive amount is stored, while zero, empty or negative falls to the else branch and
    // removes the stored row. A limit changed from 15 to 0 therefore leaves no 'Limite' row
    // behind.
    if (limite > platform::Currency()) {
        Variant tipo = r.Valor("DescontoLimite_Tipo");
        // Without a fare type from the client, 'Cheia' is stored, the same type the 'Recurso' row
        // is always given.
        if (tipo.IsEmpty()) tipo = Variant("Cheia");
        // An existing row is updated in place and keeps its Id, where 'Recurso' below is deleted
        // and inserted anew. The update goes by itinerary and Tipo, not by the row's Id.
        if (Existe("SELECT * FROM AlpPassagemDesconto WHERE AlpPassagem_Id = :AlpPassagem_Id AND Tipo = :Tipo",
                   {{"AlpPassagem_Id", itinerario}, {"Tipo", Variant("Limite")}}))
            Executar("UPDATE AlpPassagemDesconto SET Valor = :Valor, TipoTarifa = :TipoTarifa WHERE AlpPassagem_Id = "
                     ":AlpPassagem_Id AND Tipo = :Tipo",
                     {{"Valor", Variant(limite)}, {"TipoTarifa", tipo}, {"AlpPassagem_Id", itinerario},
                      {"Tipo", Variant("Limite")}});
        else
            Executar("INSERT INTO AlpPassagemDesconto (AlpPassagem_Id, Tipo, TipoTarifa, Valor) VALUES "
                     "(:AlpPassagem_Id, :Tipo, :TipoTarifa, :Valor)",
                     {{"AlpPassagem_Id", itinerario}, {"Tipo", Variant("Limite")}, {"TipoTarifa", tipo},
                      {"Valor", Variant(limite)}});
    } else {
        Executar("DELETE FROM AlpPassagemDesconto WHERE AlpPassagem_Id = :AlpPassagem_Id AND Tipo = :Tipo",
                 {{"AlpPassagem_Id", itinerario}, {"Tipo", Variant("Limite")}});
    }
    // One "Recurso" row: a save replaces the one before.
    const platform::Currency recurso = Dinheiro(r.Valor("DescontoRecurso"));
    // Only a positive amount gets in here; the rows of this type are not touched for zero or
    // empty.
    if (recurso > platform::Currency()) {
        // Deleting by itinerary and Tipo clears all earlier rows at once: with 10 and 5 stored,
        // saving 12 leaves the single row of 12. Without the delete the amounts would add up,
        // because kSqlItinerario sums the rows of a type.
        Executar("DELETE FROM AlpPassagemDesconto WHERE AlpPassagem_Id = :AlpPassagem_Id AND Tipo = :Tipo",
                 {{"AlpPassagem_Id", itinerario}, {"Tipo", Variant("Recurso")}});
        Executar("INSERT INTO AlpPassagemDesconto (AlpPassagem_Id, Tipo, TipoTarifa, Valor) VALUES "
                 "(:AlpPassagem_Id, 'Recurso', 'Cheia', :Valor)",
                 {{"AlpPassagem_Id", itinerario}, {"Valor", Variant(recurso)}});
    }
    // The stops travel in the itinerary's row but are kept in AlpPassagemRecurso, whose first row
    // for the itinerary is the one kSqlItinerario shows.
    const Variant embarque = r.Valor("Seccionamento_Id_Embarque");
    const Variant desembarque = r.Valor("Seccionamento_Id_Desembarque");
    // A new itinerary gets its stop row even when both stops are blank. That matters later,
    // because a change only updates: with no stop row the UPDATE would match nothing and the
    // chosen stops would not be stored.
    if (r.Tipo() == RowState::Inserted)
        Executar("INSERT INTO AlpPassagemRecurso (AlpPassagem_Id, Seccionamento_Id_Embarque, "
                 "Seccionamento_Id_Desembarque) VALUES (:AlpPassagem_Id, :Embarque, :Desembarque)",
                 {{"AlpPassagem_Id", itinerario}, {"Embarque", embarque}, {"Desembarque", desembarque}});
    else
        Executar("UPDATE AlpPassagemRecurso SET Seccionamento_Id_Embarque = :Embarque, Seccionamento_Id_Desembarque = "
                 ":Desembarque WHERE AlpPassagem_Id = :AlpPassagem_Id",
                 {{"AlpPassagem_Id", itinerario}, {"Embarque", embarque}, {"Desembarque", desembarque}});
}
