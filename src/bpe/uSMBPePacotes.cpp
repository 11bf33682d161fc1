// uSMBPePacotes: the BP-e ticket and payment packets of one ticket (see uSMBPe.h). The
// ticket packet is one statement (the ticket in state "N" with its BP-e item, and
// everything the document, the DABPE and the fiscal rules read of it); the two variants
// differ only in how they find the line of simultaneous use and the agencies' names.
#include <map>
#include <vector>

#include "bpe/uBPeDocumentoVenda.h"
#include "bpe/uSMBPe.h"
#include "bpe/uSMBPeAcesso.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Convert.h"
#include "platform/core/Text.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"

using platform::Currency;

namespace {

// The sale date is a holiday of the selling agency's state (or of every state).
const char* const kFeriado =
    "EXISTS (SELECT 1 FROM VRK.Feriado f WHERE ((f.Tipo = 'Móvel' AND f.DataMovel = p.Venda) "
    "        OR (f.Tipo = 'Fixo' AND f.Dia = DAY(p.Venda) AND f.Mes = MONTH(p.Venda))) "
    "        AND (f.UF_Id IS NULL OR f.UF_Id = aelc.Uf_Id))";

// The ticket's own line of simultaneous use (recorded with the ticket).
const char* const kLinhaSimultaneaPassagem =
    "(SELECT plp.Linha_Id FROM VRK.PassagemLinhaPrefixo plp WHERE plp.Passagem_Id = p.Id ORDER BY plp.Id LIMIT 1)";
// The line run together with the ticket's line between its boarding and alighting agencies.
const char* const kLinhaSimultaneaAproveitamento =
    "(SELECT las.LinhaSimultanea_Id FROM VRK.LinhaAproveitamentoSimultaneo las WHERE las.Linha_Id = l.Id "
    "   AND ((las.Seccionamento_Id_Origem = se.Id AND las.Seccionamento_Id_Destino = sd.Id) "
    "     OR (las.Seccionamento_Id_Origem = sd.Id AND las.Seccionamento_Id_Destino = se.Id)) "
    " ORDER BY las.Id LIMIT 1)";

// Builds the SQL text for one agency field: the value mapped for the state if there is one, else
// the agency's own column, else an empty string. The state passed is seu, the boarding state, even
// when the alias is sd, so both ends of the trip are mapped by the rules of the boarding state.
// The expression works only inside a statement that joins seu and the given alias. The arguments
// are pasted in unescaped, so pass fixed names only.
std::string Mapeado(const char* agencia, const char* campo) {
    // With "se" and "Nome" this gives COALESCE(VRK.Func_BPeMapeamentoCampoUF(seu.Id,
    // 'Seccionamento', se.Id, 'Nome'), se.Nome, ''). The same field name is used as the mapping
    // key and as the column name, so a field can be mapped only if both exist under that name.
    return std::string("COALESCE(VRK.Func_BPeMapeamentoCampoUF(seu.Id, 'Seccionamento', ") + agencia + ".Id, '" +
           campo + "'), " + agencia + "." + campo + ", '')";
}

// The statement is written to give one row per ticket. It starts from the ticket's lowest
// VendaItemBPe id, and tables that can hold several rows for one key are mostly joined through a
// MIN(Id) or ORDER BY ... LIMIT 1 subquery. A new join to a one-to-many table needs the same
// treatment, or the ticket row is multiplied. The caller must bind :Passagem_Id, the sole
// parameter.
std::string SqlPassagem(bool rateio) {
    // The line shown for the ticket. lf is the simultaneous line if ls was found; failing that,
    // when boarding and alighting lie in the same state, the first state line covering that
    // section in either direction; else null, which leaves the ticket's own p.CodLin. The prefix
    // follows a narrower rule: with ticket line A, no simultaneous line and state line B,
    // Linha_Codigo is B but Linha_Prefixo is still worked out from A.
    const std::string linhaFiscal = "IFNULL(lf.Codigo, p.CodLin)";
    // True for an open ticket, one with no trip date. Its departure, hour and platform columns are
    // forced to null, and Viagem_Tipo becomes '00' whatever vg holds. For a dated ticket whose
    // trip is not found, vg.Tipo is null, the comparison with 'Normal' is not true, and the type
    // falls to '01'.
    const std::string aberta = "p.Viagem IS NULL";
    // Just '1' gives 'Ida'; any other value, null included, gives 'Volta'. The text is more than a
    // label: it is passed to the distance function and compared with Horario.Sentido to find the
    // trip, so it must keep the spelling stored there.
    const std::string sentido = "IF(p.Sentido = '1', 'Ida', 'Volta')";
    // The inner joins decide whether the ticket appears at all: besides state 'N', its sale,
    // seller, user, ticket type, line, the line's end agencies, its boarding, alighting and
    // issuing agencies and its vehicle category must all be found. What may be absent is left
    // joined and comes out null or as an IFNULL default. When the issuing agency has a separate
    // issuer person (agp), that person's data wins over the agency's own (aep) through COALESCE. A
    // house number that is null or 'S/N' becomes '0'.
    return
        "SELECT p.Id, "
        " IFNULL((SELECT pv.Passagem_Id_Vinculada FROM VRK.PassagemVinculo pv WHERE pv.Passagem_Id_Principal = p.Id "
        "          AND pv.Tipo = 11 ORDER BY pv.Id DESC LIMIT 1), 0) AS Passagem_Id_SeguroViagem, "
        " 0 AS TicketEmbarqueNumero, "
        " (SELECT dp.Numero FROM VRK.PassagemVinculo pv JOIN VRK.DavPassagem dp ON dp.Passagem_Id = "
        "    pv.Passagem_Id_Principal WHERE pv.Passagem_Id_Vinculada = p.Id AND pv.Tipo = 10 "
        "  ORDER BY pv.Id LIMIT 1) AS NumeroDAV, "
        " IF(p.TipoBilh = '06' AND IFNULL(c.Pessoa_Id, 0) <> 0 AND "
        "    IFNULL(p.NomePass <> (SELECT pp.Nome FROM VRK.Pessoa pp WHERE pp.Id = c.Pessoa_Id), 0), 1, 0) "
        "   AS TipoBilheteAcompanhante, "
        " IFNULL(vti.VendaTrecho_Id, 0) AS VendaTrecho_Id, IFNULL(vti.Id, 0) AS vendaTrechoItem_id, "
        " ls.Codigo AS LinhaSimultanea_Codigo, " +
        linhaFiscal + " AS Linha_Codigo, VRK.Func_LinhaDescricao(" + linhaFiscal + ") AS Linha_Descricao, "
        " p.CodLin AS Linha_Passagem_Codigo, VRK.Func_LinhaDescricao(p.CodLin) AS Linha_Passagem_Descricao, "
        " VRK.Func_LinhaPrefixoANTT(IF(ls.Id IS NULL, p.CodLin, " + linhaFiscal + "), p.Categ, "
        "   TIMESTAMP(p.Venda, IFNULL(p.Hora, '00:00:00'))) AS Linha_Prefixo, "
        " p.Categ AS Categoria_CodigoVRK, p.Categ AS Categoria, "
        " tsb.Codigo AS BPeTipoServico_Codigo, tsb.Descricao AS BPeTipoServico_Descricao, "
        " utb.CSTBPe AS BPeTipoCST_Codigo, utb.CSTBPeParcial AS BPeTipoCST_CodigoParcial, "
        " IF(IFNULL(utb.ICMSBaseCalculo, 0), 1, 0) AS BPeTipoCST_CobrarICMS, "
        " tb.TipoDescontoBPe AS BPeTipoDesconto_Codigo, tb.TipoOperacaoBPe AS BPeTipoOperacao_Codigo, " +
        (rateio ? Mapeado("se", "Codigo") : std::string("se.Codigo")) + " AS Embarque_Codigo, " +
        (rateio ? Mapeado("se", "Nome") : std::string("se.Nome")) + " AS Embarque_Nome, "
        " seu.Sigla AS Embarque_UF, sel.CodigoIBGE AS Embarque_CodigoIBGE, "
        " IFNULL(se.CodigoInstalacaoANTT, '') AS Embarque_CodigoInstalacaoANTT, "
        " IFNULL(seu.AliquotaReducaoBaseCalculo, 0) AS AliquotaReducaoBaseCalculo, "
        " seu.InformacaoAdicionalReducaoBaseCalculo, " +
        (rateio ? Mapeado("sd", "Codigo") : std::string("sd.Codigo")) + " AS Desembarque_Codigo, " +
        (rateio ? Mapeado("sd", "Nome") : std::string("sd.Nome")) + " AS Desembarque_Nome, "
        " sdu.Sigla AS Desembarque_UF, sdl.CodigoIBGE AS Desembarque_CodigoIBGE, "
        " IFNULL(sd.CodigoInstalacaoANTT, '') AS Desembarque_CodigoInstalacaoANTT, "
        " CAST(p.Viagem AS DATE) AS Embarque_ViagemData, IF(" + aberta + ", NULL, p.HorPart) AS Embarque_ViagemHora, "
        " IFNULL(hv.VendaMelhorIdade, 0) AS VandaMelhorIdade, vg.Id AS ViagemId, "
        " IF(" + aberta + ", NULL, p.Saida) AS Viagem_DataSaida, IF(" + aberta + ", NULL, p.HorInic) AS Viagem_HoraSaida, "
        " IF(" + aberta + ", NULL, lo.Id) AS Viagem_SeccInicioID, "
        " sel.CodigoIBGE AS Viagem_SeccInicioIBGE, seu.Sigla AS Viagem_SeccInicioUF, "
        " sdl.CodigoIBGE AS Viagem_SeccFimIBGE, sdu.Sigla AS Viagem_SeccFimUF, "
        " ws.ConsultaPublica, " + std::string(kSqlTextoQRCodeBPe) + " AS URLQRCode, "
        " IF(" + aberta + " OR vg.Tipo = 'Normal', '00', '01') AS Viagem_Tipo, "
        " IF(" + aberta + ", NULL, VRK.Func_ViagemItemPlataforma(vg.Id, se.Id)) AS Viagem_Plataforma, "
        " UPPER(p.NomePass) AS Passageiro_Nome, p.OrgExp AS Passageiro_TipoDocto, p.NumDoc AS Passageiro_NumDocto, "
        " p.Fone AS Passageiro_Telefone, pf.CPF AS Passageiro_CPF, "
        " p.Poltrona, p.Empresa, p.Codigo, p.Modelo, p.Serie, p.Bilhete, p.TipoBilh, p.TipoBilh AS TipoBilhete, "
        " p.SitBilh, p.Tipo, p.Operador, p.Venda, p.DataCaixa, " + sentido + " AS Sentido, "
        " VRK.Func_LinhaKmPercurso(p.Linha, p.CodDes, " + sentido + ") AS KMPercurso, "
        " p.CodOrig, p.CodDes, p.CodEmb, p.Desemb, p.CodLin, p.Saida, p.HorInic, p.Viagem, p.CodAgExt, p.Categ, "
        " IFNULL(p.Tarifa, 0) AS Tarifa, IFNULL(p.Seguro, 0) AS Seguro, IFNULL(p.TaxaEmb, 0) AS TaxaEmb, "
        " IFNULL(p.TaxaEmb, 0) AS TaxaEmbarque, IFNULL(p.Balsa, 0) + IFNULL(p.Pedagio, 0) AS Adicional, "
        " IFNULL(p.Balsa, 0) AS Balsa, IFNULL(p.Pedagio, 0) AS Pedagio, "
        " IFNULL(c.IntermediacaoValor, 0) AS IntermediacaoValor, "
        " IFNULL(c.IntermediacaoPercentagem, 0) AS IntermediacaoPercentagem, "
        " c.DescontoValor AS Descontos, c.DescontoPercentagem AS DescontoPercentual, "
        " IF(c.Id IS NULL, 0, 1) AS ExisteComplemento, "
        " c.TarifaTipo, c.TarifaReal, c.TarifaPromocional, c.DescontoValor, c.DescontoMsgPassagem, c.Desconto_Id, "
        " c.ICMSPercentagem, c.ICMSValor, c.OutrosTributosPercentagem, c.OutrosTributosValor, "
        " IFNULL((SELECT SUM(di.ValorDesconto) FROM DaROD.DescontoItem di WHERE di.Empresa = p.Codigo "
        "   AND di.Modelo = TRIM(p.Modelo) AND di.Serie = TRIM(p.Serie) AND di.Bilhete = p.Bilhete "
        "   AND di.Tipo = 'Recurso'), 0) AS DescontoRecurso, "
        " (SELECT ap.ALP_Id FROM VRK.AlpPassagemEmitida ape JOIN VRK.AlpPassagem ap ON ap.Id = ape.ALPPassagem_Id "
        "   JOIN VRK.Alp a ON a.Id = ap.ALP_Id WHERE ape.MSGPA50_Id = p.Id ORDER BY ape.Id LIMIT 1) AS ALP_Id, "
        " i.Venda_Id, i.Id AS VendaItem_Id, "
        " COALESCE(agp.Nome, aep.Nome) AS AgenciaEmitente_RazaoSocial, "
        " COALESCE(agpj.CNPJ, aepj.CNPJ) AS AgenciaEmitente_CNPJ, "
        " ae.Codigo AS AgenciaEmitente_Codigo, CONCAT(ae.Codigo, ' - ', ae.Nome) AS AgenciaEmitente_Nome, "
        " COALESCE(agend.Logradouro, aeend.Logradouro) AS AgenciaEmitente_Endereco, "
        " IFNULL(NULLIF(IF(agpj.CNPJ IS NOT NULL, agend.Numero, aeend.Numero), 'S/N'), '0') "
        "   AS AgenciaEmitente_EnderecoNumero, "
        " COALESCE(agend.Bairro, aeend.Bairro) AS AgenciaEmitente_EnderecoBairro, "
        " COALESCE(agloc.Nome, aeloc.Nome) AS AgenciaEmitente_Localidade, "
        " COALESCE(aguf.Sigla, aeuf.Sigla) AS AgenciaEmitente_UF, "
        " COALESCE(agloc.CodigoIBGE, aeloc.CodigoIBGE) AS AgenciaEmitente_CodigoIBGE, "
        " aa.Codigo AS AgenciaAutorizada_Codigo, CONCAT(aa.Codigo, ' - ', aa.Nome) AS AgenciaAutorizada_Nome, "
        " aa.Endereco AS AgenciaAutorizada_Endereco, aal.Nome AS AgenciaAutorizada_Localidade, "
        " aau.Sigla AS AgenciaAutorizada_UF, aau.CodigoIBGE AS AgenciaAutorizada_CodigoIBGE, "
        " cli.Nome AS Cliente_Nome, COALESCE(clf.CPF, clj.CNPJ) AS Cliente_Documento, "
        " p.Operador AS AgenteEmitente_Codigo, vend.Nome AS AgenteEmitente_Nome, u.Login AS AgenteEmitente_Login, "
        " ee.TAR AS EmpresaEmitente_TAR, ee.CRT AS EmpresaEmitente_CRT, ee.CNAE AS EmpresaEmitente_CNAE, "
        " ee.RazaoSocial AS EmpresaEmitente_RazaoSocial, ee.NomeFantasia AS EmpresaEmitente_NomeFantasia, "
        " ee.Id AS EmpresaEmitente_Id, ee.CNPJ AS EmpresaEmitente_CNPJ, ee.IE AS EmpresaEmitente_IE, "
        " ee.IM AS EmpresaEmitente_IM, ee.Logradouro AS EmpresaEmitente_Logradouro, "
        " IFNULL(ee.Numero, 0) AS EmpresaEmitente_Numero, ee.Bairro AS EmpresaEmitente_Bairro, "
        " ee.CEP AS EmpresaEmitente_CEP, eel.Nome AS EmpresaEmitente_Municipio, "
        " eel.CodigoIBGE AS EmpresaEmitente_CodigoIBGE, eeu.Sigla AS EmpresaEmitente_UF, "
        " ps.Codigo AS PassagemSubstituida_Codigo, ps.Empresa AS PassagemSubstituida_Empresa, "
        " ps.Modelo AS PassagemSubstituida_Modelo, ps.Serie AS PassagemSubstituida_Serie, "
        " ps.Bilhete AS PassagemSubstituida_Bilhete, ps.Venda AS PassagemSubstituida_DataVenda, "
        " ps.Hora AS PassagemSubstituida_HoraVenda, "
        " v.DataRegistro, v.HoraRegistro, i.ChaveAcesso, i.Protocolo, i.DataHoraAutorizacao AS DataHoraRegistroBPe, "
        " i.DataHoraContingencia, IFNULL(ws.ConsultaPublica, '') AS URLConsultaPublica, "
        " CASE WHEN ca.Id IS NULL THEN NULL WHEN ca.Tipo = 0 THEN 'Funcionário' ELSE 'Terceiro' END AS TipoCortesia, "
        " ct.IsentarICMS AS IsentarCobrancaImpostos, ct.IsentarGeral, "
        " (SELECT MIN(x.Id) FROM VRK.CortesiaAutorizacaoPassagem x WHERE x.MSGPA50_Id = p.Id) "
        "   AS CortesiaAutorizacaopassagem_Id, "
        " aelc.Uf_Id AS UF_Id_Poder, " + kFeriado + " AS eFeriado, "
        " VRK.Func_VendaBilheteMensagem(tb.Id, p.Venda, aelc.Uf_Id) AS VendaBilheteMensagem, "
        " IFNULL(tb.Intransferivel, 0) AS TipoBilheteIntransferivel "
        "FROM VRK.VendaItemBPe i "
        "JOIN DaROD.MSGPA50 p ON p.Id = i.MSGPA50_Id AND p.SitBilh = 'N' "
        "JOIN VRK.Venda v ON v.Id = i.Venda_Id "
        "LEFT JOIN VRK.Pessoa cli ON cli.Id = v.Pessoa_Id_Cliente "
        "LEFT JOIN VRK.PessoaFisica clf ON clf.Pessoa_Id = cli.Id "
        "LEFT JOIN VRK.PessoaJuridica clj ON clj.Pessoa_Id = cli.Id "
        "JOIN VRK.Pessoa vend ON vend.Id = v.Pessoa_Id_Vendedor "
        "JOIN VRK.Usuarios u ON u.IdUser = v.Usuarios_Id "
        "LEFT JOIN DaROD.MSGPA50Complemento c ON c.MSGPA50_Id = p.Id "
        "JOIN VRK.TipoBilhete tb ON tb.Codigo = p.TipoBilh "
        "JOIN VRK.Linha l ON l.Codigo = p.CodLin "
        "JOIN VRK.Seccionamento lo ON lo.Id = l.SeccionamentoOrigem_Id "
        "JOIN VRK.Seccionamento ld ON ld.Id = l.SeccionamentoDestino_Id "
        "JOIN VRK.Seccionamento se ON se.Codigo = p.CodOrig "
        "LEFT JOIN VRK.Localidade sel ON sel.Id = se.Localidade_Id "
        "LEFT JOIN VRK.Uf seu ON seu.Id = sel.Uf_Id "
        "JOIN VRK.Seccionamento sd ON sd.Codigo = p.CodDes "
        "LEFT JOIN VRK.Localidade sdl ON sdl.Id = sd.Localidade_Id "
        "LEFT JOIN VRK.Uf sdu ON sdu.Id = sdl.Uf_Id "
        "JOIN VRK.TipoVeiculo tv ON tv.CategoriaSAT = p.Categ "
        "LEFT JOIN VRK.TipoServicoBPe tsb ON tsb.Id = tv.TipoServicoBPe_Id "
        "JOIN VRK.Seccionamento ae ON ae.Codigo = p.CodAgExt "
        "LEFT JOIN VRK.Localidade aelc ON aelc.Id = ae.Localidade_Id "
        "LEFT JOIN VRK.Pessoa aep ON aep.Id = ae.Pessoa_Id "
        "LEFT JOIN VRK.PessoaJuridica aepj ON aepj.Pessoa_Id = aep.Id "
        "LEFT JOIN VRK.PessoaEndereco aeend ON aeend.Id = (SELECT MIN(e.Id) FROM VRK.PessoaEndereco e "
        "   WHERE e.Pessoa_Id = ae.Pessoa_Id AND e.Tipo = 'Residencial') "
        "LEFT JOIN VRK.Localidade aeloc ON aeloc.Id = aeend.Localidade_Id "
        "LEFT JOIN VRK.Uf aeuf ON aeuf.Id = aeloc.Uf_Id "
        "LEFT JOIN VRK.Pessoa agp ON agp.Id = ae.Pessoa_Id_Emitente "
        "LEFT JOIN VRK.PessoaJuridica agpj ON agpj.Pessoa_Id = agp.Id "
        "LEFT JOIN VRK.PessoaEndereco agend ON agend.Id = (SELECT MIN(e.Id) FROM VRK.PessoaEndereco e "
        "   WHERE e.Pessoa_Id = ae.Pessoa_Id_Emitente AND e.Tipo = 'Residencial') "
        "LEFT JOIN VRK.Localidade agloc ON agloc.Id = agend.Localidade_Id "
        "LEFT JOIN VRK.Uf aguf ON aguf.Id = agloc.Uf_Id "
        "JOIN VRK.Seccionamento aa ON aa.Codigo = p.CodOrig "
        "LEFT JOIN VRK.Localidade aal ON aal.Id = aa.Localidade_Id "
        "LEFT JOIN VRK.Uf aau ON aau.Id = aal.Uf_Id "
        "LEFT JOIN VRK.PessoaEmpresa lpe ON lpe.Id = (SELECT MIN(x.Id) FROM VRK.PessoaEmpresa x "
        "   WHERE x.Pessoa_Id = l.Pessoa_Id) "
        "LEFT JOIN VRK.BPeEmpresa ee ON ee.Id = VRK.Func_EmpresaBpe(IFNULL(p.Empresa, lpe.Codigo), aa.Codigo) "
        "LEFT JOIN VRK.Localidade eel ON eel.Id = ee.Localidade_Id "
        "LEFT JOIN VRK.Uf eeu ON eeu.Id = eel.Uf_Id "
        "LEFT JOIN VRK.PessoaFisica pf ON pf.Id = (SELECT MIN(x.Id) FROM VRK.PessoaFisica x "
        "   WHERE x.Pessoa_Id = c.Pessoa_Id) "
        "LEFT JOIN VRK.UFTipoBilhete utb ON utb.Id = (SELECT MIN(x.Id) FROM VRK.UFTipoBilhete x "
        "   WHERE x.TipoBilhete_Codigo = tb.Codigo AND x.UF_Id = seu.Id) "
        "LEFT JOIN BPe.WebService ws ON ws.Id = (SELECT MIN(x.Id) FROM BPe.WebService x "
        "   WHERE x.UF_CodigoIBGE = seu.CodigoIBGE) "
        "LEFT JOIN DaROD.MSGPA50 ps ON ps.Id = (SELECT pv.Passagem_Id_Vinculada FROM VRK.PassagemVinculo pv "
        "   WHERE pv.Passagem_Id_Principal = p.Id AND pv.Tipo = 3 ORDER BY pv.Id DESC LIMIT 1) "
        "LEFT JOIN VRK.VendaTrechoItem vti ON vti.Id = (SELECT MIN(x.Id) FROM VRK.VendaTrechoItem x "
        "   WHERE x.MSGPA50_Id = p.Id) "
        "LEFT JOIN VRK.Viagem vg ON vg.Id = (SELECT vv.Id FROM VRK.Viagem vv "
        "   JOIN VRK.Horario hh ON hh.Id = vv.Horario_Id JOIN VRK.Linha ll ON ll.Id = hh.Linha_Id "
        "   WHERE ll.Codigo = p.CodLin AND hh.Sentido = " + sentido + " AND vv.DataSaida = p.Saida "
        "     AND vv.HoraSaida = p.HorInic AND vv.Confirmado = 1 ORDER BY vv.Id LIMIT 1) "
        "LEFT JOIN VRK.Horario hv ON hv.Id = vg.Horario_Id "
        "LEFT JOIN VRK.Linha ls ON ls.Id = " + (rateio ? kLinhaSimultaneaAproveitamento : kLinhaSimultaneaPassagem) +
        " "
        "LEFT JOIN VRK.Linha lf ON lf.Id = IFNULL(ls.Id, IF(seu.Sigla = sdu.Sigla, "
        "   (SELECT le.Id FROM VRK.EstaduaisLinha el JOIN VRK.Linha le ON le.Id = el.Linha_Id_Estadual "
        "      JOIN VRK.ItinerarioLinha il ON il.Linha_Id = le.Id WHERE el.Linha_Id = l.Id "
        "       AND ((il.SeccionamentoInicial_Id = se.Id AND il.SeccionamentoFinal_Id = sd.Id) "
        "         OR (il.SeccionamentoInicial_Id = sd.Id AND il.SeccionamentoFinal_Id = se.Id)) "
        "     ORDER BY el.Id, il.Id LIMIT 1), NULL)) "
        "LEFT JOIN VRK.CortesiaAutorizacaoPassagem cap ON cap.Id = (SELECT MIN(x.Id) "
        "   FROM VRK.CortesiaAutorizacaoPassagem x WHERE x.MSGPA50_Id = p.Id OR x.MSGPA50_Id IN "
        "   (SELECT pv.Passagem_Id_Principal FROM VRK.PassagemVinculo pv WHERE pv.Passagem_Id_Vinculada = p.Id "
        "      AND pv.Tipo = 10)) "
        "LEFT JOIN VRK.CortesiaAutorizacao ca ON ca.Id = cap.CortesiaAutorizacao_Id "
        "LEFT JOIN VRK.CortesiaTipo ct ON ct.Id = ca.CortesiaTipo_Id "
        "WHERE i.Id = (SELECT MIN(x.Id) FROM VRK.VendaItemBPe x WHERE x.MSGPA50_Id = :Passagem_Id)";
}

// The card-brand code of a payment row.
const char* const kBandeira =
    "CASE WHEN vpi.CartaoBandeira IN ('Visa', 'Visa Electron') THEN '1' "
    "     WHEN vpi.CartaoBandeira IN ('Mastercard', 'MASTERCARD') THEN '2' "
    "     WHEN vpi.CartaoBandeira = 'American Express' THEN '3' "
    "     WHEN vpi.CartaoBandeira = 'Sorocred' THEN '4' "
    "     WHEN vpi.CartaoBandeira = 'Elo Debito' THEN '5' "
    "     WHEN vpi.CartaoBandeira = 'Diners' THEN '6' ELSE '99' END";

// Every payment row of the ticket's sale, one per payment item. The second authorisation
// column carries the name a client dataset gives a repeated column.
std::string SqlPagamentos(const char* nomeBandeira) {
    // The sale is taken from the ticket's lowest item id, the same choice SqlPassagem and
    // PacoteRateio make, so all three speak of one sale even if the ticket has several items. Item
    // and wallet tables are left joined: a payment without items still gives a row, with null card
    // columns and, through the ELSE of kBandeira, brand '99'. nomeBandeira becomes the brand
    // column's alias, so it must match the name the reader of the rows looks up.
    return std::string(
               "SELECT v.Id, v.DataOperacao, vp.Id AS PlanoPagamento_Id, vp.Tipo AS FormaDePagamento, vp.Valor, "
               " vp.Valor AS ValorPago, vpi.QtdParcela AS QtdParcelaTEF, vpi.CartaoBandeira AS Bandeira, "
               " vpi.AutorizacaoCodigo AS CodigoAutorizacao, ") +
           kBandeira + " AS " + nomeBandeira +
           ", vpi.Comprovante1Via, vpi.Comprovante2Via, "
           " vpi.AutorizacaoCodigo AS CodigoAutorizacao_1, vpi.ComprovanteNSU AS NSU, "
           " cd.Id AS CarteiraDigital_Id, cdi.Id AS CarteiraDigitalItem_Id, cdp.NomeUsual AS CarteiraDigital_Nome "
           "FROM VRK.Venda v "
           "JOIN VRK.VendaPagamento vp ON vp.Venda_Id = v.Id "
           "LEFT JOIN VRK.VendaPagamentoItem vpi ON vpi.VendaPagamento_Id = vp.Id "
           "LEFT JOIN VRK.CarteiraDigitalItemVendaPagamento cdivp ON cdivp.VendaPagamento_Id = vp.Id "
           "LEFT JOIN VRK.CarteiraDigitalItem cdi ON cdi.Id = cdivp.CarteiraDigitalItem_Id "
           "LEFT JOIN VRK.CarteiraDigital cd ON cd.Id = cdi.CarteiraDigital_Id "
           "LEFT JOIN VRK.Pessoa cdp ON cdp.Id = cd.Pessoa_Id "
           "WHERE v.Id = (SELECT x.Venda_Id FROM VRK.VendaItemBPe x WHERE x.MSGPA50_Id = :Passagem_Id "
           "              ORDER BY x.Id LIMIT 1) "
           "ORDER BY vp.Id, vpi.Id";
}

// Runs the ticket statement and packs its result. A ticket that the joins or the state 'N' filter
// reject is not an error here: the query opens with no rows and goes on to be packed, so callers
// cannot rely on an exception to learn that nothing was found.
platform::Variant PacotePassagem(int32_t iPassagem_Id, bool rateio) {
    platform::Query q(bpe_modulo::Gravacao());
    try {
        // The statement is set, bound and opened inside the try, so a failure in any of these
        // steps reaches the caller with the same prefix.
        q.SetSQL(SqlPassagem(rateio));
        q.ParamByName("Passagem_Id").SetAsInteger(iPassagem_Id);
        q.Open();
    } catch (const std::exception& e) {
        // The new exception keeps the text of the cause but not its type, so callers cannot tell a
        // database error from another by catching a narrower class.
        throw platform::Exception("Problemas ao carregar dados para impressão: " + platform::MessageOf(e));
    }
    // Packing happens after the try: an error raised here goes up without the prefix added above.
    // q must still be open at this point and is destroyed on return.
    return Servidor().ResultOleVariantQuery(q);
}

// Collects the payment rows that share one payment form while PacoteRateio reads the query; each
// group later becomes one row of the packet.
struct TGrupoPagamento {
    std::map<std::string, platform::Variant> linha;  // the group's first row
    // These amounts start at the default Currency and grow as rows are read. valor ends as this
    // ticket's share of the form, not as what the whole sale paid with it.
    Currency valor, seguro;
};

// Builds the payment packet with the sale's payments shared out among its tickets. It finds the
// sale, counts the tickets that share the cost, reads the payment rows, groups them by form while
// dividing each value by that count, and writes one row per form to a memory table. The share is
// equal for each counted ticket and does not depend on the ticket's own fare. One query object
// serves all three statements, so results must be taken out before the next SetSQL.
platform::Variant PacoteRateio(int32_t iPassagem_Id) {
    platform::Connection* c = bpe_modulo::Gravacao();
    platform::Query q(c);
    // Ordered by Id with a limit of one so that it picks the same item, and so the same sale, as
    // the subquery in SqlPagamentos. If the two orders differed, the count could come from one
    // sale and the payments from another.
    q.SetSQL("SELECT Venda_Id FROM VRK.VendaItemBPe WHERE MSGPA50_Id = :Id ORDER BY Id LIMIT 1");
    q.ParamByName("Id").SetAsInteger(iPassagem_Id);
    q.Open();
    // Without a sale there is nothing to divide, so this stops the work. The plain variant has no
    // such check: there, a ticket without a sale item just gets no payment rows.
    if (q.Eof()) throw platform::Exception("Venda não encontrada para o bilhete informado.");
    const int32_t venda = q.Fields(0).AsInteger();

    // A MySQL comparison yields 1 or 0, so the first SUM counts rows. It takes vouchers with a
    // fare other than zero, leaving out type '27', whose fares are added up apart as Seguro.
    // Example: vouchers of type '01' with fares 50, 50 and 0, plus one of type '27' with fare 6,
    // give Qtd 2 and Seguro 6. Modelo is trimmed so that padding in the column does not hide a
    // match.
    q.SetSQL(
        "SELECT SUM(TRIM(p.Modelo) = 'VOUCHER' AND p.TipoBilh <> '27' AND p.Tarifa <> 0) AS Qtd, "
        "       SUM(IF(TRIM(p.Modelo) = 'VOUCHER' AND p.TipoBilh = '27', p.Tarifa, 0)) AS Seguro "
        "FROM VRK.VendaItemBPe i JOIN DaROD.MSGPA50 p ON p.Id = i.MSGPA50_Id WHERE i.Venda_Id = :Venda");
    q.ParamByName("Venda").SetAsInteger(venda);
    q.Open();
    // This is the divisor for every payment below. It can be zero, for instance when no ticket of
    // the sale has the model 'VOUCHER'.
    const int64_t n = q.FieldByName("Qtd").AsLargeInt();
    const Currency seguro = q.FieldByName("Seguro").AsCurrency();

    // The alias must be BandeiraTEF_Id because the loop below reads the column, and the row
    // builder the saved value, under that name.
    q.SetSQL(SqlPagamentos("BandeiraTEF_Id"));
    q.ParamByName("Passagem_Id").SetAsInteger(iPassagem_Id);
    q.Open();
    // The order in which forms first appear. The map sorts by text, so it would put "Carteira
    // digital" before "Dinheiro" even when the cash payment has the lower id; this list keeps the
    // order of the query.
    std::vector<std::string> ordem;
    std::map<std::string, TGrupoPagamento> grupos;
    for (; !q.Eof(); q.Next()) {
        const std::string forma = q.FieldByName("FormaDePagamento").AsString();
        // Creates the group on the first row of a form and finds the existing one afterwards; novo
        // tells the two cases apart. The key is the exact text, so two spellings of a form would
        // make two groups.
        auto [it, novo] = grupos.try_emplace(forma);
        TGrupoPagamento& g = it->second;
        // Card and wallet details come from the first row alone. With two card payments of the
        // same form, the packet shows the brand, NSU and receipts of the one read first, while the
        // value covers both. Each name listed here must be a column of SqlPagamentos, and each key
        // the row builder uses must be in this list.
        if (novo) {
            ordem.push_back(forma);
            for (const char* campo : {"Bandeira", "NSU", "BandeiraTEF_Id", "CodigoAutorizacao", "QtdParcelaTEF",
                                      "Comprovante1Via", "Comprovante2Via", "CarteiraDigital_Id",
                                      "CarteiraDigital_Nome", "CarteiraDigitalItem_Id"})
                g.linha[campo] = q.FieldByName(campo).Value();
        }
        // Guards the division: with no counted ticket, the group is still created and its row
        // still written, but with amounts left at zero. Otherwise each row's value is divided
        // before it is added. Two cash payments of 100 and 50 in a sale with n = 2 add 50 and 25,
        // so the packet shows 75.
        if (n > 0) {
            g.valor += q.FieldByName("Valor").AsCurrency() / Currency(n);
            if (seguro > Currency()) g.seguro += seguro / Currency(n);
        }
    }

    using platform::FieldType;
    platform::MemTable t;
    // The layout of the packet: name, type and length, with length 0 for types that have none. The
    // names are looked up as text when the rows are written, so renaming one here means changing
    // the matching campo call too.
    const struct {
        const char* nome;
        FieldType tipo;
        int tamanho;
    } campos[] = {{"Passagem_Id", FieldType::Integer, 0},       {"Forma", FieldType::String, 30},
                  {"Forma_Id", FieldType::Integer, 0},          {"Bandeira_Id", FieldType::Integer, 0},
                  {"Valor", FieldType::Currency, 0},            {"ValorPago", FieldType::Currency, 0},
                  {"Cartao", FieldType::Boolean, 0},            {"Bandeira", FieldType::String, 50},
                  {"Tipo", FieldType::String, 50},              {"Parcelas", FieldType::Integer, 0},
                  {"Comprovante1Via", FieldType::String, 500},  {"Comprovante2Via", FieldType::String, 500},
                  {"NSU", FieldType::String, 10},               {"CodigoAutorizacao", FieldType::String, 20},
                  {"CarteiraDigital_Id", FieldType::Integer, 0}, {"CarteiraDigital_Nome", FieldType::String, 50},
                  {"CarteiraDigitalItem_Id", FieldType::Integer, 0},
                  {"CarteiraDigital_Valor", FieldType::Currency, 0},
                  {"TotalSeguroViagem", FieldType::Currency, 0}};
    // All fields must be defined before CreateDataSet, which builds the table from them. The
    // packet's columns follow the order of the array.
    for (const auto& f : campos) t.AddFieldDef(f.nome, f.tipo, f.tamanho);
    t.CreateDataSet();
    for (const std::string& forma : ordem) {
        // Every name in ordem was added together with its group, so this lookup finds an existing
        // entry and never creates an empty one.
        TGrupoPagamento& g = grupos[forma];
        // Looks a field up by name in the row being edited, which is why it is called only between
        // Append and Post.
        auto campo = [&](const char* nome) -> platform::Field& { return t.FieldByName(nome); };
        t.Append();
        // Neutral values are written first for every form, so cash and card rows carry zero
        // instead of null in the wallet id and value columns. The wallet branch overwrites them,
        // so these lines must stay ahead of it.
        campo("Forma_Id").SetAsInteger(0);
        campo("CarteiraDigital_Id").SetAsInteger(0);
        campo("CarteiraDigitalItem_Id").SetAsInteger(0);
        campo("CarteiraDigital_Valor").SetAsCurrency(Currency());
        campo("TotalSeguroViagem").SetAsCurrency(g.seguro);
        campo("Forma").SetAsString(forma);
        // The form's text decides which columns are filled. Cash needs no details, a digital
        // wallet gets its own ids, name and value, and anything else is treated as a card. A new
        // form that is not a card therefore needs its own branch, or it goes out with Cartao true.
        if (platform::SameText(forma, "Dinheiro")) {
            campo("Cartao").SetAsBoolean(false);
        } else if (platform::SameText(forma, "Carteira digital")) {
            campo("Cartao").SetAsBoolean(false);
            // operator[] on the saved row would quietly add an empty value for a misspelt key
            // instead of failing, so the keys here and in the card branch must match the list of
            // saved columns exactly.
            campo("CarteiraDigital_Id").SetValue(g.linha["CarteiraDigital_Id"]);
            campo("CarteiraDigital_Nome").SetValue(g.linha["CarteiraDigital_Nome"]);
            campo("CarteiraDigitalItem_Id").SetValue(g.linha["CarteiraDigitalItem_Id"]);
            // Repeats the amount that also goes into Valor below, so a wallet row carries its
            // share twice; the two must not be added together.
            campo("CarteiraDigital_Valor").SetAsCurrency(g.valor);
        } else {
            campo("Cartao").SetAsBoolean(true);
            campo("Bandeira").SetValue(g.linha["Bandeira"]);
            campo("NSU").SetValue(g.linha["NSU"]);
            // The CASE in kBandeira yields text such as '2', while this column is an integer,
            // hence the conversion. Its ELSE '99' covers unknown and null brands, so there is
            // always a number to read; a code with letters added to that CASE would break this
            // line.
            campo("Bandeira_Id").SetAsInteger(platform::StrToInt(g.linha["BandeiraTEF_Id"].AsString()));
            campo("CodigoAutorizacao").SetValue(g.linha["CodigoAutorizacao"]);
            campo("Parcelas").SetValue(g.linha["QtdParcelaTEF"]);
            campo("Comprovante1Via").SetValue(g.linha["Comprovante1Via"]);
            campo("Comprovante2Via").SetValue(g.linha["Comprovante2Via"]);
        }
        // Both columns receive the ticket's share. ValorPago here is not the full amount the
        // customer paid for the sale.
        campo("Valor").SetAsCurrency(g.valor);
        campo("ValorPago").SetAsCurrency(g.valor);
        // Completes the row before the next Append; the detail columns of the other kinds of
        // payment stay as Append left them.
        t.Post();
    }
    // The Variant shares ownership of the packet, which lives on after the local table is gone,
    // and the const pointer keeps holders from altering it.
    return platform::Variant(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromMemTable(t)));
}

}  // namespace

// Loads the ticket packet and the sale's payment rows as stored, without dividing them among
// tickets. It either returns true or throws; it never returns false. If the payments fail, fcds
// already holds the ticket packet, so a caller that catches the exception must not take a filled
// fcds as success.
bool TSMBPe::BPe_CarregarDadosPassagem(int32_t iPassagem_Id, platform::Variant& fcds,
                                       platform::Variant& fcdsPagamento) {
    // Both results are emptied before any work, so packets left in the caller's variables by an
    // earlier ticket cannot be mistaken for this one's after a failure.
    fcds = platform::Variant();
    fcdsPagamento = platform::Variant();
    // Kept outside the try below because PacotePassagem adds its own prefix to database errors;
    // inside it, a ticket error would also be reported as a payment error.
    fcds = PacotePassagem(iPassagem_Id, false);
    try {
        platform::Query q(bpe_modulo::Gravacao());
        // Names the brand column Bandeira_Id, as in the packet of PacoteRateio. The type differs,
        // though: here it is the text from the CASE, there an integer.
        q.SetSQL(SqlPagamentos("Bandeira_Id"));
        q.ParamByName("Passagem_Id").SetAsInteger(iPassagem_Id);
        // q is handed over with its SQL and parameter set but without being opened here, unlike
        // the ticket query, which is opened before it is packed.
        fcdsPagamento = Servidor().ResultOleVariantMasterQuery(q);
    } catch (const std::exception& e) {
        throw platform::Exception("Problemas ao carregar pagamentos para impressão: " + platform::MessageOf(e));
    }
    return true;
}

// Same contract as the plain variant, true or an exception, but the payments come one row per form
// and reduced to this ticket's share. It also selects the ticket statement with mapped agency
// names and the simultaneous line looked up by section.
bool TSMBPe::BPe_CarregarDadosPassagemPagamentoRateio(int32_t iPassagem_Id, platform::Variant& fcds,
                                                      platform::Variant& fcdsPagamento) {
    // The whole body sits in one try, so a failed ticket query carries two prefixes: this one,
    // then the one PacotePassagem added, then the cause. A missing sale in PacoteRateio is wrapped
    // here as well.
    try {
        fcds = platform::Variant();
        fcdsPagamento = platform::Variant();
        // The ticket is loaded before the payments, so when PacoteRateio throws, fcds is already
        // filled and fcdsPagamento is still empty.
        fcds = PacotePassagem(iPassagem_Id, true);
        fcdsPagamento = PacoteRateio(iPassagem_Id);
    } catch (const std::exception& e) {
        throw platform::Exception("Problemas ao gerar dados para impressão passagem e formas de pagamento: " +
                                  platform::MessageOf(e));
    }
    return true;
}
