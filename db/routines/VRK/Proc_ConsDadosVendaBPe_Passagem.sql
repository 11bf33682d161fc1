-- One row for one ticket (its id as text): what the BP-e document of a voucher conversion
-- is filled from. The ticket with its complement's amounts, the tax setup of the boarding
-- state, places and trip (line descriptions, platform), the selling agency (issuing
-- person, address and CNPJ), the issuing company, the seller, the passenger, the ticket
-- type's printed message, the ticket's BP-e key if any, its discount receipt and the
-- ticket it replaced. No row when the ticket does not exist.
-- The issuing company is the one the issue of a sale's ticket names: the company's BP-e
-- registration (Func_EmpresaBpe of the ticket's company, else the line's, at the origin
-- agency), with its own address, place and tax codes; a company without one is named by
-- its person (name, CNPJ, first address) and sends no tax codes it does not have.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsDadosVendaBPe_Passagem(IN pPassagem_Id VARCHAR(20))
READS SQL DATA
BEGIN
  SELECT p.Id, p.Tipo, p.TipoBilh AS TipoBilhete, p.TipoBilh, p.Codigo, p.Modelo, p.Serie, p.Bilhete, p.Empresa,
         p.CodOrig, p.CodDes, p.CodEmb, p.CodAgExt, p.TaxaEmb,
         IFNULL(VRK.Func_LinhaKmPercurso(p.CodLin, p.CodDes, IF(p.Sentido = '1', 'Ida', 'Volta')), 0) AS KMPercurso,
         p.Poltrona, IF(p.Sentido = '1', 'Ida', 'Volta') AS Sentido, i.Id AS VendaItem_Id,
         (SELECT MAX(dav.Numero) FROM VRK.DAVPassagem dav WHERE dav.Passagem_Id = p.Id) AS NumeroDAV,
         (SELECT ap.ALP_Id FROM VRK.ALPPassagemEmitida ape JOIN VRK.ALPPassagem ap ON ap.Id = ape.ALPPassagem_Id
           WHERE ape.MSGPA50_Id = p.Id ORDER BY ape.Id LIMIT 1) AS Alp_Id,
         ut.CSTBPe AS BPeTipoCST_Codigo, ut.CSTBPeParcial AS BPeTipoCST_CodigoParcial,
         eu.Sigla AS Embarque_UF, du2.Sigla AS Desembarque_UF, ws.ConsultaPublica,
         CAST(agu.CodigoIBGE AS CHAR) AS AgenciaAutorizada_CodigoIBGE,
         e.Id AS Embarque_Id, p.CodEmb AS Embarque_Codigo, e.Nome AS Embarque_Nome,
         p.Desemb AS Desembarque_Codigo, d.Nome AS Desembarque_Nome,
         CAST(p.Viagem AS DATE) AS Embarque_ViagemData, p.HorPart AS Embarque_ViagemHora,
         ou.Sigla AS Viagem_SeccInicioUF, CAST(ol.CodigoIBGE AS CHAR) AS Viagem_SeccInicioIBGE,
         du.Sigla AS Viagem_SeccFimUF, CAST(dl.CodigoIBGE AS CHAR) AS Viagem_SeccFimIBGE,
         p.CodLin AS Linha_Codigo, VRK.Func_LinhaDescricao(p.CodLin) AS Linha_Descricao,
         VRK.Func_LinhaPrefixoANTT(p.CodLin, p.Categ, TIMESTAMP(p.Venda, IFNULL(p.Hora, '00:00:00'))) AS Linha_Prefixo,
         p.CodLin AS Linha_Passagem_Codigo, VRK.Func_LinhaDescricao(p.CodLin) AS Linha_Passagem_Descricao,
         IF(p.Viagem IS NULL OR vg.Tipo = 'Normal', '00', '01') AS Viagem_Tipo,
         ts.Codigo AS BPeTipoServico_Codigo, ts.Descricao AS BPeTipoServico_Descricao,
         IF(p.Viagem IS NULL, NULL, VRK.Func_ViagemItemPlataforma(vg.Id, e.Id)) AS Viagem_Plataforma,
         p.Saida AS Viagem_DataSaida, p.HorInic AS Viagem_HoraSaida,
         agp.Nome AS AgenciaEmitente_RazaoSocial, agj.CNPJ AS AgenciaEmitente_CNPJ,
         age.Logradouro AS AgenciaEmitente_Endereco,
         NULLIF(CAST(REGEXP_REPLACE(IFNULL(age.Numero, ''), '[^0-9]', '') AS UNSIGNED), 0)
           AS AgenciaEmitente_EnderecoNumero,
         age.Bairro AS AgenciaEmitente_EnderecoBairro, agl.Nome AS AgenciaEmitente_Localidade,
         agu.Sigla AS AgenciaEmitente_UF, CAST(agl.CodigoIBGE AS CHAR) AS AgenciaEmitente_CodigoIBGE,
         IF(ee.Id IS NULL, pj.CNPJ, ee.CNPJ) AS EmpresaEmitente_CNPJ,
         IF(ee.Id IS NULL, pj.InscricaoEstadual, ee.IE) AS EmpresaEmitente_IE,
         IF(ee.Id IS NULL, emp.Nome, ee.RazaoSocial) AS EmpresaEmitente_RazaoSocial,
         IF(ee.Id IS NULL, emp.NomeUsual, ee.NomeFantasia) AS EmpresaEmitente_NomeFantasia,
         IF(ee.Id IS NULL, pj.InscricaoMunicipal, ee.IM) AS EmpresaEmitente_IM,
         IF(ee.Id IS NULL, empe.Logradouro, ee.Logradouro) AS EmpresaEmitente_Logradouro,
         IFNULL(NULLIF(CAST(REGEXP_REPLACE(IFNULL(IF(ee.Id IS NULL, empe.Numero, ee.Numero), ''), '[^0-9]', '')
                            AS UNSIGNED), 0), 0) AS EmpresaEmitente_Numero,
         IF(ee.Id IS NULL, empe.Bairro, ee.Bairro) AS EmpresaEmitente_Bairro,
         IF(ee.Id IS NULL, empe.CEP, ee.CEP) AS EmpresaEmitente_CEP,
         eel.Nome AS EmpresaEmitente_Municipio, CAST(eel.CodigoIBGE AS CHAR) AS EmpresaEmitente_CodigoIBGE,
         eeu.Sigla AS EmpresaEmitente_UF, ee.CNAE AS EmpresaEmitente_CNAE, ee.CRT AS EmpresaEmitente_CRT,
         IF(ee.Id IS NULL, pe.Codigo, ee.TAR) AS EmpresaEmitente_TAR,
         p.Operador AS AgenteEmitente_Codigo, vend.Nome AS AgenteEmitente_Nome,
         pf.CPF AS Passageiro_CPF, p.NomePass AS Passageiro_Nome, p.Fone AS Passageiro_Telefone,
         p.NumDoc AS Passageiro_NumDocto, p.OrgExp AS Passageiro_TipoDocto,
         c.PassageiroDataNascimento AS Passageiro_DataNascimento,
         VRK.Func_VendaBilheteMensagem(tb.Id, p.Venda, agl.Uf_Id) AS VendaBilheteMensagem,
         i.ChaveAcesso, i.Protocolo, ws.URLQRCode, i.DataHoraAutorizacao AS DataHoraRegistroBPe,
         v.DataRegistro, v.HoraRegistro,
         p.Tarifa, IFNULL(c.TarifaReal, p.Tarifa) AS TarifaReal, IFNULL(c.DescontoValor, 0) AS DescontoValor,
         p.Seguro, p.TaxaEmb AS TaxaEmbarque, IFNULL(p.Pedagio, 0) AS Pedagio, IFNULL(p.Balsa, 0) AS Balsa,
         IFNULL(p.Balsa, 0) + IFNULL(p.Pedagio, 0) AS Adicional, IFNULL(c.IntermediacaoValor, 0) AS IntermediacaoValor,
         c.TarifaTipo,
         tb.TipoDescontoBPe AS BPeTipoDesconto_Codigo,
         CASE WHEN ca.Id IS NULL THEN NULL WHEN ca.Tipo = 0 THEN 'Funcionário' ELSE 'Terceiro' END AS TipoCortesia,
         (SELECT di.Desconto_Id FROM DaROD.DescontoItem di WHERE di.Empresa = p.Codigo
            AND di.Modelo = TRIM(p.Modelo) AND di.Serie = TRIM(p.Serie) AND di.Bilhete = p.Bilhete
          ORDER BY di.Id LIMIT 1) AS Desconto_Id,
         s.Codigo AS PassagemSubstituida_Codigo, s.Modelo AS PassagemSubstituida_Modelo,
         s.Serie AS PassagemSubstituida_Serie, s.Bilhete AS PassagemSubstituida_Bilhete,
         s.Venda AS PassagemSubstituida_DataVenda, s.Hora AS PassagemSubstituida_HoraVenda
    FROM DaROD.MSGPA50 p
    LEFT JOIN VRK.VendaItemBPe i ON i.Id = (SELECT MIN(x.Id) FROM VRK.VendaItemBPe x WHERE x.MSGPA50_Id = p.Id)
    LEFT JOIN VRK.Venda v ON v.Id = i.Venda_Id
    LEFT JOIN DaROD.MSGPA50Complemento c ON c.MSGPA50_Id = p.Id
    LEFT JOIN VRK.PessoaFisica pf ON pf.Pessoa_Id = c.Pessoa_Id
    LEFT JOIN VRK.Seccionamento ag ON ag.Codigo = p.CodAgExt
    LEFT JOIN VRK.Pessoa agp ON agp.Id = ag.Pessoa_Id
    LEFT JOIN VRK.PessoaJuridica agj ON agj.Pessoa_Id = agp.Id
    LEFT JOIN VRK.PessoaEndereco age ON age.Id = (SELECT MIN(x.Id) FROM VRK.PessoaEndereco x
                                                  WHERE x.Pessoa_Id = agp.Id)
    LEFT JOIN VRK.Localidade agl ON agl.Id = ag.Localidade_Id
    LEFT JOIN VRK.Uf agu ON agu.Id = agl.Uf_Id
    LEFT JOIN BPe.WebService ws ON ws.UF_CodigoIBGE = agu.CodigoIBGE
    LEFT JOIN VRK.Pessoa vend ON vend.Id = v.Pessoa_Id_Vendedor
    LEFT JOIN VRK.Seccionamento o ON o.Codigo = p.CodOrig
    LEFT JOIN VRK.Localidade ol ON ol.Id = o.Localidade_Id
    LEFT JOIN VRK.Uf ou ON ou.Id = ol.Uf_Id
    LEFT JOIN VRK.Seccionamento dd ON dd.Codigo = p.CodDes
    LEFT JOIN VRK.Localidade dl ON dl.Id = dd.Localidade_Id
    LEFT JOIN VRK.Uf du ON du.Id = dl.Uf_Id
    LEFT JOIN VRK.Seccionamento e ON e.Codigo = p.CodEmb
    LEFT JOIN VRK.Localidade el ON el.Id = e.Localidade_Id
    LEFT JOIN VRK.Uf eu ON eu.Id = el.Uf_Id
    LEFT JOIN VRK.Seccionamento d ON d.Codigo = p.Desemb
    LEFT JOIN VRK.Localidade dl2 ON dl2.Id = d.Localidade_Id
    LEFT JOIN VRK.Uf du2 ON du2.Id = dl2.Uf_Id
    LEFT JOIN VRK.UFTipoBilhete ut ON ut.Id = (SELECT MIN(x.Id) FROM VRK.UFTipoBilhete x
                                               WHERE x.UF_Id = eu.Id AND x.TipoBilhete_Codigo = p.TipoBilh)
    LEFT JOIN VRK.TipoBilhete tb ON tb.Codigo = p.TipoBilh
    LEFT JOIN VRK.PessoaEmpresa pe ON pe.Codigo = p.Codigo
    LEFT JOIN VRK.Pessoa emp ON emp.Id = pe.Pessoa_Id
    LEFT JOIN VRK.PessoaJuridica pj ON pj.Pessoa_Id = emp.Id
    LEFT JOIN VRK.PessoaEndereco empe ON empe.Id = (SELECT MIN(x.Id) FROM VRK.PessoaEndereco x
                                                    WHERE x.Pessoa_Id = emp.Id)
    LEFT JOIN VRK.Linha l ON l.Codigo = p.CodLin
    LEFT JOIN VRK.PessoaEmpresa lpe ON lpe.Id = (SELECT MIN(x.Id) FROM VRK.PessoaEmpresa x
                                                 WHERE x.Pessoa_Id = l.Pessoa_Id)
    LEFT JOIN VRK.BPeEmpresa ee ON ee.Id = VRK.Func_EmpresaBpe(IFNULL(p.Empresa, lpe.Codigo), p.CodOrig)
    LEFT JOIN VRK.Localidade eel ON eel.Id = IF(ee.Id IS NULL, empe.Localidade_Id, ee.Localidade_Id)
    LEFT JOIN VRK.Uf eeu ON eeu.Id = eel.Uf_Id
    -- The ticket's trip, else the confirmed departure of its line, direction, day and time.
    LEFT JOIN VRK.Viagem vg ON vg.Id = IFNULL(p.Viagem_Id,
      (SELECT vv.Id FROM VRK.Viagem vv JOIN VRK.Horario hh ON hh.Id = vv.Horario_Id
         JOIN VRK.Linha ll ON ll.Id = hh.Linha_Id
        WHERE ll.Codigo = p.CodLin AND hh.Sentido = IF(p.Sentido = '1', 'Ida', 'Volta') AND vv.DataSaida = p.Saida
          AND vv.HoraSaida = p.HorInic AND vv.Confirmado = 1 ORDER BY vv.Id LIMIT 1))
    LEFT JOIN VRK.TipoVeiculo tv ON tv.Id = CAST(p.Categ AS UNSIGNED)
    LEFT JOIN VRK.TipoServicoBPe ts ON ts.Id = tv.TipoServicoBPe_Id
    LEFT JOIN VRK.PassagemVinculo sl ON sl.Id = (SELECT MAX(x.Id) FROM VRK.PassagemVinculo x
                                                 WHERE x.Passagem_Id_Vinculada = p.Id AND x.Tipo = 3)
    LEFT JOIN DaROD.MSGPA50 s ON s.Id = sl.Passagem_Id_Principal
    LEFT JOIN VRK.CortesiaAutorizacaoPassagem cap ON cap.Id = (SELECT MIN(x.Id)
       FROM VRK.CortesiaAutorizacaoPassagem x WHERE x.MSGPA50_Id = p.Id OR x.MSGPA50_Id IN
       (SELECT pv.Passagem_Id_Principal FROM VRK.PassagemVinculo pv WHERE pv.Passagem_Id_Vinculada = p.Id
          AND pv.Tipo = 10))
    LEFT JOIN VRK.CortesiaAutorizacao ca ON ca.Id = cap.CortesiaAutorizacao_Id
   WHERE p.Id = CAST(pPassagem_Id AS SIGNED)
   LIMIT 1;
END //
DELIMITER ;
