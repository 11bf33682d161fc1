-- The discount rule of a kind for a ticket: the first rule of VRK.DescontoRegra of that
-- kind whose line and agency (when set) match and whose connection flag is the sale's;
-- without one, the "no rule" row (id 0, empty description).
DELIMITER //
DROP PROCEDURE IF EXISTS VRK.Proc_ConsDesconto1 //
CREATE PROCEDURE VRK.Proc_ConsDesconto1(
  IN pDesconto_Tipo VARCHAR(20), IN pDataVenda DATE, IN pDataViagem DATE, IN pLinha_Codigo VARCHAR(10),
  IN pDataSaida DATE, IN pHoraSaida TIME, IN pHorario_Sentido VARCHAR(5), IN pOrigem_Codigo VARCHAR(10),
  IN pDestino_Codigo VARCHAR(10), IN pEmbarque_Codigo VARCHAR(10), IN pDesembarque_Codigo VARCHAR(10),
  IN pAgencia_Codigo VARCHAR(10), IN pTipoVeiculo_Id INT, IN pFuncionario_Id INT, IN pPoltrona INT,
  IN pTarifa DECIMAL(12,4), IN pExclusivoWEB TINYINT, IN pExclusivoConexao TINYINT, IN pVendaCasada TINYINT,
  IN pTipoAproveitamento VARCHAR(20))
BEGIN
  DECLARE vId INT DEFAULT NULL;
  -- Set from a subquery: a SELECT INTO that finds no rule raises "no data" for the caller to
  -- catch, once per row of a list.
  SET vId = (SELECT Id FROM VRK.DescontoRegra
   WHERE Tipo = pDesconto_Tipo
     AND (Linha_Codigo IS NULL OR Linha_Codigo = pLinha_Codigo)
     AND (Agencia_Codigo IS NULL OR Agencia_Codigo = pAgencia_Codigo)
     AND ExclusivoConexao = COALESCE(pExclusivoConexao, 0)
   ORDER BY Linha_Codigo IS NULL, Id LIMIT 1);
  -- Without a rule the answer holds no column of the table: a statement without tables
  -- costs a list of rows a fraction of the join's.
  IF vId IS NULL THEN
    SELECT 0 AS Desconto_Id, '' AS Desconto_Descricao, CAST(0 AS DECIMAL(10,4)) AS Desconto_Percentagem,
           'Cheia' AS Desconto_TipoTarifa, '' AS Desconto_MsgPassagem, '' AS Desconto_MsgVigencia,
           CAST(0 AS DECIMAL(12,4)) AS Desconto_ValorLiquido, CAST(0 AS DECIMAL(12,4)) AS Desconto_ValorCheio,
           CAST(0 AS DECIMAL(12,4)) AS Desconto_ValorTarifa, 0 AS Desconto_Progressivo,
           pDataVenda AS Param_DataVenda, pDataViagem AS Param_DataViagem, pDataSaida AS Param_DataSaida,
           pHoraSaida AS Param_HoraSaida, pHorario_Sentido AS Param_Horario_Sentido, pPoltrona AS Param_Poltrona,
           pTarifa AS Param_Tarifa, pExclusivoWEB AS Param_ExclusivoWEB, pVendaCasada AS Param_VendaCasada,
           pTipoAproveitamento AS Param_TipoAproveitamento;
  ELSE
    SELECT COALESCE(r.Id, 0) AS Desconto_Id, COALESCE(r.Descricao, '') AS Desconto_Descricao,
           COALESCE(r.Percentagem, 0) AS Desconto_Percentagem, COALESCE(r.TipoTarifa, 'Cheia') AS Desconto_TipoTarifa,
           COALESCE(r.MsgPassagem, '') AS Desconto_MsgPassagem, COALESCE(r.MsgVigencia, '') AS Desconto_MsgVigencia,
           COALESCE(r.ValorLiquido, 0) AS Desconto_ValorLiquido, COALESCE(r.ValorCheio, 0) AS Desconto_ValorCheio,
           COALESCE(r.ValorTarifa, 0) AS Desconto_ValorTarifa, COALESCE(r.Progressivo, 0) AS Desconto_Progressivo,
           pDataVenda AS Param_DataVenda, pDataViagem AS Param_DataViagem, pDataSaida AS Param_DataSaida,
           pHoraSaida AS Param_HoraSaida, pHorario_Sentido AS Param_Horario_Sentido, pPoltrona AS Param_Poltrona,
           pTarifa AS Param_Tarifa, pExclusivoWEB AS Param_ExclusivoWEB, pVendaCasada AS Param_VendaCasada,
           pTipoAproveitamento AS Param_TipoAproveitamento
      FROM (SELECT 1 AS Um) u LEFT JOIN VRK.DescontoRegra r ON r.Id = vId;
  END IF;
END //
DELIMITER ;
