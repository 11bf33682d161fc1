-- The boarding coupons a printer point of sale printed: one row per coupon of the
-- agency's confirmed, not cancelled sales printed between the two days (both included),
-- on printer pNumeroECF (any when NULL) at point of sale pPDV, free tickets (fare 0) when
-- pGratuidade is true and paid ones otherwise, in printing order. Columns: Passagem_Id,
-- NumeroECF, COO, CCF, DataImpressao, Serie, Bilhete, Linha_Codigo, Codigo_Embarque,
-- Embarque, Codigo_Desembarque, Desembarque, Poltrona, NomePassageiro, Tarifa,
-- TaxaEmbarque, Seguro, Pedagio and ValorTotal (their sum, a missing part as 0).
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_CupomEmbarqueECF(IN pAgencia VARCHAR(10), IN pDataInicial DATE,
                                                      IN pDataFinal DATE, IN pNumeroECF VARCHAR(20),
                                                      IN pGratuidade TINYINT(1), IN pPDV INT)
READS SQL DATA
BEGIN
  SELECT p.Id AS Passagem_Id, c.NumeroECF, c.COO, c.CCF, c.DataImpressao, p.Serie, p.Bilhete,
         p.CodLin AS Linha_Codigo, p.CodEmb AS Codigo_Embarque, e.Nome AS Embarque,
         p.Desemb AS Codigo_Desembarque, d.Nome AS Desembarque, p.Poltrona, p.NomePass AS NomePassageiro,
         p.Tarifa, p.TaxaEmb AS TaxaEmbarque, p.Seguro, p.Pedagio,
         IFNULL(p.Tarifa, 0) + IFNULL(p.TaxaEmb, 0) + IFNULL(p.Seguro, 0) + IFNULL(p.Pedagio, 0) AS ValorTotal
    FROM VRK.VendaItemECF c
    JOIN VRK.Venda v ON v.Id = c.Venda_Id
    JOIN VRK.Seccionamento ag ON ag.Id = v.Seccionamento_Id
    JOIN DaROD.MSGPA50 p ON p.Id = c.MSGPA50_Id
    JOIN VRK.ECFItem ecf ON ecf.Id = c.ECFItem_Id
    LEFT JOIN VRK.Seccionamento e ON e.Codigo = p.CodEmb
    LEFT JOIN VRK.Seccionamento d ON d.Codigo = p.Desemb
   WHERE ag.Codigo = pAgencia AND v.Confirmada
     AND NOT EXISTS (SELECT 1 FROM VRK.VendaCancelamento vc WHERE vc.Venda_Id = v.Id)
     AND c.DataImpressao BETWEEN pDataInicial AND pDataFinal
     AND (pNumeroECF IS NULL OR c.NumeroECF = pNumeroECF)
     AND ecf.PDV = pPDV
     AND IF(pGratuidade, IFNULL(p.Tarifa, 0) = 0, p.Tarifa > 0)
   ORDER BY c.DataImpressao, c.COO;
END //
DELIMITER ;
