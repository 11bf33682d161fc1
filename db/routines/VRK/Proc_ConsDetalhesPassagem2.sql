-- Stands in for the company's ticket-detail procedure: one row per ticket whose key is
-- the given company, model, series and number (padded here as the ticket table stores
-- them: company zero-filled to 5, model blank-filled to 10, series to 5, number
-- zero-filled to 10), none when no ticket matches. Columns: Id, Empresa, Modelo, Serie,
-- Bilhete (as given back trimmed), Situacao (the state's name, the code as stored when
-- unknown), TipoBilh, NomePass, NumDoc, Linha, Sentido, Origem, Destino (code - name, "?"
-- for an unknown agency), Venda, Saida, HorInic, Poltrona, Tarifa, Seguro, TaxaEmb,
-- Pedagio, Balsa (0 when NULL), Total (their sum).
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsDetalhesPassagem2(pEmpresa VARCHAR(10), pModelo VARCHAR(20),
    pSerie VARCHAR(10), pBilhete VARCHAR(20))
READS SQL DATA
BEGIN
  SELECT m.Id, m.Codigo AS Empresa, TRIM(m.Modelo) AS Modelo, TRIM(m.Serie) AS Serie, m.Bilhete,
         CASE m.SitBilh WHEN 'N' THEN 'Normal' WHEN 'C' THEN 'Cancelada' WHEN 'D' THEN 'Devolvida'
                        WHEN 'S' THEN 'Substituída' WHEN 'E' THEN 'Emitida' ELSE m.SitBilh END AS Situacao,
         m.TipoBilh, m.NomePass, m.NumDoc, m.CodLin AS Linha, m.Sentido,
         CONCAT(IFNULL(m.CodOrig, ''), ' - ', IFNULL(o.Nome, '?')) AS Origem,
         CONCAT(IFNULL(m.CodDes, ''), ' - ', IFNULL(d.Nome, '?')) AS Destino,
         m.Venda, m.Saida, m.HorInic, m.Poltrona,
         IFNULL(m.Tarifa, 0) AS Tarifa, IFNULL(m.Seguro, 0) AS Seguro, IFNULL(m.TaxaEmb, 0) AS TaxaEmb,
         IFNULL(m.Pedagio, 0) AS Pedagio, IFNULL(m.Balsa, 0) AS Balsa,
         IFNULL(m.Tarifa, 0) + IFNULL(m.Seguro, 0) + IFNULL(m.TaxaEmb, 0) + IFNULL(m.Pedagio, 0)
           + IFNULL(m.Balsa, 0) AS Total
    FROM DaROD.MSGPA50 m
    LEFT JOIN VRK.Seccionamento o ON o.Codigo = m.CodOrig
    LEFT JOIN VRK.Seccionamento d ON d.Codigo = m.CodDes
   WHERE m.Codigo = LPAD(pEmpresa, 5, '0') AND m.Modelo = LPAD(pModelo, 10, ' ')
     AND m.Serie = LPAD(pSerie, 5, ' ') AND m.Bilhete = LPAD(pBilhete, 10, '0')
   ORDER BY m.Id;
END //
DELIMITER ;
