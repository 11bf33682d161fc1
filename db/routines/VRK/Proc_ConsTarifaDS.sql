-- Base fare of a stretch. Stands in for the company procedure: the newest TarifaTrecho
-- row in force for the line, the boarding and alighting agencies and the vehicle type;
-- without one and with pBuscarLinhaEstadual 1, the same on the state lines linked to
-- the line (EstaduaisLinha). The first row's Mensagem is "OK" or a refusal text; an
-- unknown line answers no row at all. Linha names the line whose fare table was used.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsTarifaDS(
  IN pLinha VARCHAR(10), IN pOrigem VARCHAR(10), IN pDestino VARCHAR(10), IN pEmbarque VARCHAR(10),
  IN pDesembarque VARCHAR(10), IN pTipoVeiculo INT, IN pDataOperacao DATE,
  IN pBuscarLinhaEstadual INT, IN pBuscarTarifaAdicional INT)
BEGIN
  DECLARE vLinha_Id INT DEFAULT NULL;
  DECLARE vTarifa_Id INT DEFAULT NULL;
  SELECT Id INTO vLinha_Id FROM Linha WHERE Codigo = pLinha ORDER BY Id LIMIT 1;
  IF vLinha_Id IS NOT NULL THEN
    SELECT TarifaTrecho.Id INTO vTarifa_Id
      FROM TarifaTrecho
      JOIN Seccionamento Emb ON Emb.Id = TarifaTrecho.Embarque_Id
      JOIN Seccionamento Des ON Des.Id = TarifaTrecho.Desembarque_Id
     WHERE TarifaTrecho.Linha_Id = vLinha_Id AND Emb.Codigo = pEmbarque AND Des.Codigo = pDesembarque
       AND TarifaTrecho.TipoVeiculo_Id = pTipoVeiculo
       AND TarifaTrecho.DataInicial <= IFNULL(pDataOperacao, CURRENT_DATE)
     ORDER BY TarifaTrecho.DataInicial DESC, TarifaTrecho.Id DESC LIMIT 1;
    IF vTarifa_Id IS NULL AND pBuscarLinhaEstadual = 1 THEN
      SELECT TarifaTrecho.Id INTO vTarifa_Id
        FROM EstaduaisLinha
        JOIN TarifaTrecho ON TarifaTrecho.Linha_Id = EstaduaisLinha.Linha_Id_Estadual
        JOIN Seccionamento Emb ON Emb.Id = TarifaTrecho.Embarque_Id
        JOIN Seccionamento Des ON Des.Id = TarifaTrecho.Desembarque_Id
       WHERE EstaduaisLinha.Linha_Id = vLinha_Id AND Emb.Codigo = pEmbarque AND Des.Codigo = pDesembarque
         AND TarifaTrecho.TipoVeiculo_Id = pTipoVeiculo
         AND TarifaTrecho.DataInicial <= IFNULL(pDataOperacao, CURRENT_DATE)
       ORDER BY TarifaTrecho.DataInicial DESC, TarifaTrecho.Id DESC LIMIT 1;
    END IF;
  END IF;
  IF vLinha_Id IS NULL THEN
    SELECT CAST(NULL AS CHAR(200)) AS Mensagem FROM DUAL WHERE FALSE;
  ELSEIF vTarifa_Id IS NULL THEN
    SELECT CONCAT('Tarifa não cadastrada para o trecho ', pEmbarque, ' x ', pDesembarque, '.') AS Mensagem,
           pLinha AS Linha, 0.0 AS TarifaCalc, 0.0 AS Tarifa, 0.0 AS TarifaReferencial, 0.0 AS Seguro,
           0.0 AS TaxaEmbarque, 0.0 AS Adicional, 0.0 AS Pedagio, 0.0 AS Balsa, 0.0 AS DescontoRecurso,
           0.0 AS KmTotal, 0.0 AS KmRecurso, 0.0 AS TarifaAntesDoRecurso, '' AS TipoRecurso;
  ELSE
    SELECT TarifaTrecho.Mensagem, Linha.Codigo AS Linha, TarifaTrecho.TarifaCalc, TarifaTrecho.Tarifa,
           TarifaTrecho.TarifaReferencial, TarifaTrecho.Seguro, TarifaTrecho.TaxaEmbarque,
           TarifaTrecho.Adicional, TarifaTrecho.Pedagio, TarifaTrecho.Balsa, TarifaTrecho.DescontoRecurso,
           TarifaTrecho.KmTotal, TarifaTrecho.KmRecurso, TarifaTrecho.TarifaAntesDoRecurso,
           IFNULL(TarifaTrecho.TipoRecurso, '') AS TipoRecurso
      FROM TarifaTrecho JOIN Linha ON Linha.Id = TarifaTrecho.Linha_Id
     WHERE TarifaTrecho.Id = vTarifa_Id;
  END IF;
END //
DELIMITER ;
