-- One row per BP-e ticket of the sale, in item order: the ticket, its complement's
-- amounts, trip and line, stations with IBGE codes, selling agency and seller, issuing
-- company (both the older and the newer names of its columns) and the BP-e key.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsDadosVendaBPe(IN pVenda_Id VARCHAR(20))
READS SQL DATA
BEGIN
  SELECT p.Id, p.Empresa, p.Codigo, p.Modelo, p.Serie, p.Bilhete,
         CONCAT('https://bpe.exemplo.invalid/consulta?chave=', IFNULL(i.ChaveAcesso, '')) AS ConsultaPublica,
         ag.Nome AS AgenciaEmitente_RazaoSocial, NULL AS AgenciaEmitente_CNPJ, ag.Codigo AS AgenciaEmitente_Codigo,
         ag.Nome AS AgenciaEmitente_Nome, NULL AS AgenciaEmitente_Endereco, NULL AS AgenciaEmitente_EnderecoNumero,
         NULL AS AgenciaEmitente_EnderecoBairro, agl.Nome AS AgenciaEmitente_Localidade,
         agu.Sigla AS AgenciaEmitente_UF, CAST(agl.CodigoIBGE AS CHAR) AS AgenciaEmitente_CodigoIBGE,
         ag.Codigo AS AgenciaAutorizada_Codigo, ag.Nome AS AgenciaAutorizada_Nome, agu.Sigla AS AgenciaAutorizada_UF,
         NULL AS AgenciaAutorizada_Endereco, agl.Nome AS AgenciaAutorizada_Localidade,
         CAST(agl.CodigoIBGE AS CHAR) AS AgenciaAutorizada_CodigoIBGE,
         p.Operador AS AgenteEmitente_Codigo, vend.Nome AS AgenteEmitente_Nome, u.Login AS AgenteEmitente_Login,
         p.Venda, p.DataCaixa, p.Saida AS Viagem_DataSaida, p.HorInic AS Viagem_HoraSaida,
         NULL AS Viagem_Plataforma, vg.Tipo AS Viagem_Tipo,
         CAST(ol.CodigoIBGE AS CHAR) AS Viagem_SeccInicioIBGE, ou.Sigla AS Viagem_SeccInicioUF,
         CAST(dl.CodigoIBGE AS CHAR) AS Viagem_SeccFimIBGE, du.Sigla AS Viagem_SeccFimUF,
         CAST(p.Viagem AS DATE) AS Embarque_ViagemData, p.HorPart AS Embarque_ViagemHora,
         p.CodLin AS Linha_Codigo, NULL AS Linha_Descricao, VRK.Func_LinhaPrefixoANTT(p.CodLin, p.Categ,
           TIMESTAMP(p.Venda, IFNULL(p.Hora, '00:00:00'))) AS Linha_Prefixo,
         p.CodLin AS Linha_Passagem_Codigo, NULL AS Linha_Passagem_Descricao,
         IF(p.Sentido = '1', 'Ida', 'Volta') AS Sentido, p.Categ, p.Categ AS Categoria_CodigoVRK,
         NULL AS BPeTipoServico_Codigo, NULL AS BPeTipoServico_Descricao, p.Poltrona, p.CodOrig, p.CodDes,
         e.Id AS Embarque_Id, p.CodEmb AS Embarque_Codigo, e.Nome AS Embarque_Nome, eu.Sigla AS Embarque_UF,
         el.CodigoIBGE AS Embarque_CodigoIBGE,
         d.Id AS Desembarque_Id, p.Desemb AS Desembarque_Codigo, d.Nome AS Desembarque_Nome, du2.Sigla AS Desembarque_UF,
         dl2.CodigoIBGE AS Desembarque_CodigoIBGE,
         p.Tarifa, p.Seguro, p.TaxaEmb, IFNULL(p.Pedagio, 0) + IFNULL(p.Balsa, 0) AS Adicional,
         IFNULL(p.Pedagio, 0) AS Pedagio, IFNULL(p.Balsa, 0) AS Balsa,
         IFNULL(c.IntermediacaoValor, 0) AS IntermediacaoValor,
         IFNULL(c.IntermediacaoPercentagem, 0) AS IntermediacaoPercentagem,
         IFNULL(c.TaxaServicoValor, 0) AS TaxaServicoValor, IFNULL(c.TaxaServicoPercentagem, 0) AS TaxaServicoPercentagem,
         IFNULL((SELECT SUM(di.ValorDesconto) FROM DaROD.DescontoItem di WHERE di.Empresa = p.Codigo
                   AND TRIM(di.Modelo) = TRIM(p.Modelo) AND TRIM(di.Serie) = TRIM(p.Serie)
                   AND di.Bilhete = p.Bilhete), 0) AS Descontos,
         c.DescontoPercentagem AS DescontoPercentual, p.TipoBilh, p.SitBilh,
         pf.CPF AS Passageiro_CPF, p.NomePass AS Passageiro_Nome, p.NumDoc AS Passageiro_NumDocto,
         p.OrgExp AS Passageiro_TipoDocto, p.Fone AS Passageiro_Telefone,
         (SELECT ap.ALP_Id FROM VRK.ALPPassagemEmitida ape JOIN VRK.ALPPassagem ap ON ap.Id = ape.ALPPassagem_Id
           WHERE ape.MSGPA50_Id = p.Id ORDER BY ape.Id LIMIT 1) AS ALP_Id,
         v.Id AS Venda_Id, cli.Nome AS Cliente_Nome, COALESCE(cpf.CPF, cnpj.CNPJ) AS Cliente_Documento,
         i.Id AS VendaItem_Id, v.DataRegistro, v.HoraRegistro, p.Tipo,
         IF(c.Id IS NULL, 0, 1) AS ExisteComplemento,
         pe.Codigo AS Empresa_TAR, pe.Pessoa_Id AS EmpresaEmitenteJuridica_Id, emp.Nome AS EmpresaEmitente_Nome,
         emp.NomeUsual AS EmpresaEmitente_NomeUsual, pj.CNPJ AS EmpresaEmitenteJuridica_CNPJ,
         pj.InscricaoEstadual AS EmpresaEmitenteJuridica_IE, NULL AS EmpresaEmitenteJuridica_IM,
         NULL AS EmpresaEmitenteEndereco_Logradouro, NULL AS EmpresaEmitenteEndereco_Numero,
         NULL AS EmpresaEmitenteEndereco_Bairro, NULL AS EmpresaEmitenteEndereco_CEP,
         agl.Nome AS EmpresaEmitenteLocalidade_Nome, CAST(agl.CodigoIBGE AS CHAR) AS EmpresaEmitenteLocalidade_CodigoIBGE,
         agu.Sigla AS EmpresaEmitenteUF_UF,
         pe.Codigo AS EmpresaEmitente_TAR, 3 AS EmpresaEmitente_CRT, 4922002 AS EmpresaEmitente_CNAE,
         pe.Pessoa_Id AS EmpresaEmitente_Id, emp.Nome AS EmpresaEmitente_RazaoSocial,
         emp.NomeUsual AS EmpresaEmitente_NomeFantasia, pj.CNPJ AS EmpresaEmitente_CNPJ,
         pj.InscricaoEstadual AS EmpresaEmitente_IE, NULL AS EmpresaEmitente_IM, NULL AS EmpresaEmitente_Logradouro,
         NULL AS EmpresaEmitente_Numero, NULL AS EmpresaEmitente_Bairro, NULL AS EmpresaEmitente_CEP,
         agl.Nome AS EmpresaEmitente_Municipio, CAST(agl.CodigoIBGE AS CHAR) AS EmpresaEmitente_CodigoIBGE,
         agu.Sigla AS EmpresaEmitente_UF,
         i.ChaveAcesso, i.Protocolo, NULL AS BPeTipoCST_Codigo, NULL AS BPeTipoCST_CodigoParcial,
         0 AS BPeTipoCST_CobrarICMS, i.DataHoraContingencia AS DataHoraRegistroBPe,
         -- The QR code's text, as the BP-e packets and the DABPE give it: the trip-start
         -- state's address, the key and the environment.
         IF(IFNULL(TRIM(i.ChaveAcesso), '') = '', ws.URLQRCode,
            CONCAT(IFNULL(ws.URLQRCode, ''), '?chBPe=', TRIM(i.ChaveAcesso), '&tpAmb=',
                   IFNULL((SELECT TRIM(x.Valor) FROM VRK.Parametro x WHERE x.Nome = 'BPeTipoAmbiente' LIMIT 1), '')))
           AS URLQRCode,
         IFNULL(vti.VendaTrecho_Id, 0) AS VendaTrecho_Id, IFNULL(vti.Id, 0) AS VendaTrechoItem_Id,
         IF(p.TipoBilh = '17', 'Cortesia', '') AS TipoCortesia, 0 AS IsentarCobrancaImpostos, 0 AS IsentarGeral,
         NULL AS VendaBilheteMensagem, p.Viagem_Id AS ViagemId, p.CodEmb,
         0 AS CortesiaAutorizacaopassagem_Id, p.CodLin, p.Saida, p.HorInic, CAST(p.Viagem AS DATE) AS Viagem, p.Desemb, p.CodAgExt,
         p.Operador, IFNULL((SELECT SUM(di.ValorDesconto) FROM DaROD.DescontoItem di WHERE di.Empresa = p.Codigo
                   AND TRIM(di.Modelo) = TRIM(p.Modelo) AND TRIM(di.Serie) = TRIM(p.Serie)
                   AND di.Bilhete = p.Bilhete AND di.Tipo = 'Recurso'), 0) AS DescontoRecurso,
         IFNULL(VRK.Func_LinhaKmPercurso(p.CodLin, p.CodDes, IF(p.Sentido = '1', 'Ida', 'Volta')), 0) AS KMPercurso
    FROM VRK.VendaItemBPe i
    JOIN DaROD.MSGPA50 p ON p.Id = i.MSGPA50_Id
    JOIN VRK.Venda v ON v.Id = i.Venda_Id
    LEFT JOIN DaROD.MSGPA50Complemento c ON c.MSGPA50_Id = p.Id
    LEFT JOIN VRK.PessoaFisica pf ON pf.Pessoa_Id = c.Pessoa_Id
    LEFT JOIN VRK.Seccionamento ag ON ag.Id = v.Seccionamento_Id
    LEFT JOIN VRK.Localidade agl ON agl.Id = ag.Localidade_Id
    LEFT JOIN VRK.Uf agu ON agu.Id = agl.Uf_Id
    LEFT JOIN VRK.Pessoa vend ON vend.Id = v.Pessoa_Id_Vendedor
    LEFT JOIN VRK.Usuarios u ON u.IdUser = v.Usuarios_Id
    LEFT JOIN VRK.Pessoa cli ON cli.Id = v.Pessoa_Id_Cliente
    LEFT JOIN VRK.PessoaFisica cpf ON cpf.Pessoa_Id = cli.Id
    LEFT JOIN VRK.PessoaJuridica cnpj ON cnpj.Pessoa_Id = cli.Id
    LEFT JOIN VRK.Seccionamento o ON o.Codigo = p.CodOrig
    LEFT JOIN VRK.Localidade ol ON ol.Id = o.Localidade_Id
    LEFT JOIN VRK.Uf ou ON ou.Id = ol.Uf_Id
    LEFT JOIN BPe.WebService ws ON ws.Id = (SELECT MIN(x.Id) FROM BPe.WebService x WHERE x.UF_CodigoIBGE = ou.CodigoIBGE)
    LEFT JOIN VRK.Seccionamento dd ON dd.Codigo = p.CodDes
    LEFT JOIN VRK.Localidade dl ON dl.Id = dd.Localidade_Id
    LEFT JOIN VRK.Uf du ON du.Id = dl.Uf_Id
    LEFT JOIN VRK.Seccionamento e ON e.Codigo = p.CodEmb
    LEFT JOIN VRK.Localidade el ON el.Id = e.Localidade_Id
    LEFT JOIN VRK.Uf eu ON eu.Id = el.Uf_Id
    LEFT JOIN VRK.Seccionamento d ON d.Codigo = p.Desemb
    LEFT JOIN VRK.Localidade dl2 ON dl2.Id = d.Localidade_Id
    LEFT JOIN VRK.Uf du2 ON du2.Id = dl2.Uf_Id
    LEFT JOIN VRK.PessoaEmpresa pe ON pe.Codigo = p.Codigo
    LEFT JOIN VRK.Pessoa emp ON emp.Id = pe.Pessoa_Id
    LEFT JOIN VRK.PessoaJuridica pj ON pj.Pessoa_Id = emp.Id
    LEFT JOIN VRK.Viagem vg ON vg.Id = p.Viagem_Id
    LEFT JOIN VRK.VendaTrechoItem vti ON vti.MSGPA50_Id = p.Id
   WHERE i.Venda_Id = CAST(pVenda_Id AS SIGNED)
   ORDER BY i.Id;
END //
DELIMITER ;
