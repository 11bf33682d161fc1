-- Stand-ins of the company's discount and pricing routines, written from the contracts
-- the discount module relies on: parameters in order, the result columns it reads, and
-- the values it sent echoed as Param_* columns so that tests see the NULLs.

DELIMITER //

-- The discount rule of a kind for a ticket: the first rule of VRK.DescontoRegra of that
-- kind whose line and agency (when set) match and whose connection flag is the sale's;
-- without one, the "no rule" row (id 0, empty description).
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
  SELECT Id INTO vId FROM VRK.DescontoRegra
   WHERE Tipo = pDesconto_Tipo
     AND (Linha_Codigo IS NULL OR Linha_Codigo = pLinha_Codigo)
     AND (Agencia_Codigo IS NULL OR Agencia_Codigo = pAgencia_Codigo)
     AND ExclusivoConexao = COALESCE(pExclusivoConexao, 0)
   ORDER BY Linha_Codigo IS NULL, Id LIMIT 1;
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
END //

-- The own pricing rule of a stretch: the trip's own rule before a general one. The first
-- column is the rule's base price, normalised (Preco, else PrecoApNenhum, else
-- PrecoEspacoNenhum); the named columns follow as stored. No row without a rule.
DROP PROCEDURE IF EXISTS VRK.Proc_ConsPrecificacao //
CREATE PROCEDURE VRK.Proc_ConsPrecificacao(
  IN pTarifaBase DECIMAL(12,4), IN pTarifaTipo VARCHAR(20), IN pVendaData DATE, IN pVendaHora TIME,
  IN pViagemData DATE, IN pViagemHora TIME, IN pViagem_Id INT, IN pCategoria_Id INT, IN pOrigem_Id INT,
  IN pDestino_Id INT, IN pEmbarque_Id INT, IN pDesembarque_Id INT, IN pAgencia_Id INT, IN pCanalVenda VARCHAR(30))
BEGIN
  SELECT CASE WHEN Preco <> 0 THEN Preco WHEN PrecoApNenhum <> 0 THEN PrecoApNenhum ELSE PrecoEspacoNenhum END
           AS TarifaPrecificada,
         Id AS Precificacao_Id, PrecificacaoPorPoltrona, Preco, PrecoApOtimo, PrecoApBom, PrecoApMedio,
         PrecoApMinimo, PrecoApNenhum, PrecoEspacoPanoramico, PrecoEspacoConfort, PrecoEspacoEconomico,
         PrecoEspacoMulher, PrecoEspacoNenhum, MemoriaCalculo, pCanalVenda AS Param_CanalVenda, pTarifaTipo AS Param_TarifaTipo
    FROM VRK.PrecificacaoRegra
   WHERE Ativo = 1 AND Origem_Id = pOrigem_Id AND Destino_Id = pDestino_Id
     AND (Viagem_Id IS NULL OR Viagem_Id = pViagem_Id)
     AND (Categoria_Id IS NULL OR Categoria_Id = pCategoria_Id)
   ORDER BY Viagem_Id IS NULL, Id LIMIT 1;
END //

-- The progressive discount of a fare: the net fare (the fare less the resource discount)
-- less the rule's percentage, or the rule's own fare when it has one; the discount given
-- is what the receipt shows.
DROP PROCEDURE IF EXISTS VRK.Proc_ConsTarifaDesconto_DS //
CREATE PROCEDURE VRK.Proc_ConsTarifaDesconto_DS(
  IN pTarifa_Real DECIMAL(12,4), IN pTarifa_DesctoRecurso DECIMAL(12,4), IN pDescto_TipoTarifa VARCHAR(20),
  IN pDescto_Percentagem DECIMAL(10,4), IN pDescto_ValorTarifa DECIMAL(12,4), IN pDescto_ValorLiquido DECIMAL(12,4),
  IN pDescto_ValorCheio DECIMAL(12,4))
BEGIN
  DECLARE vBase DECIMAL(12,4) DEFAULT COALESCE(pTarifa_Real, 0) - COALESCE(pTarifa_DesctoRecurso, 0);
  DECLARE vTarifa DECIMAL(12,4);
  IF COALESCE(pDescto_ValorTarifa, 0) > 0 THEN
    SET vTarifa = pDescto_ValorTarifa;
  ELSE
    SET vTarifa = vBase - ROUND(vBase * COALESCE(pDescto_Percentagem, 0) / 100, 2);
  END IF;
  SELECT vTarifa AS Tarifa, vBase - vTarifa AS DesctoEfetivoRecibo, pTarifa_Real AS TarifaReal,
         vTarifa AS TarifaPromocional, vBase - vTarifa AS DesctoEfetivoValor;
END //

-- The per-seat discounts of a trip's line, left in the session's temporary table of the
-- routine's name (Desconto_Poltrona, Desconto_Percentagem).
DROP PROCEDURE IF EXISTS VRK.Proc_ConsDescontoPoltrona //
CREATE PROCEDURE VRK.Proc_ConsDescontoPoltrona(
  IN pDesconto_Tipo VARCHAR(20), IN pDataVenda DATE, IN pDataViagem DATE, IN pLinha_Codigo VARCHAR(10),
  IN pDataSaida DATE, IN pHoraSaida TIME, IN pHorario_Sentido VARCHAR(5), IN pOrigem_Codigo VARCHAR(10),
  IN pDestino_Codigo VARCHAR(10), IN pEmbarque_Codigo VARCHAR(10), IN pDesembarque_Codigo VARCHAR(10),
  IN pAgencia_Codigo VARCHAR(10), IN pTipoVeiculo_Id INT, IN pFuncionario_Id INT, IN pExclusivoWEB TINYINT)
BEGIN
  DROP TEMPORARY TABLE IF EXISTS Proc_ConsDescontoPoltrona;
  CREATE TEMPORARY TABLE Proc_ConsDescontoPoltrona (
    Desconto_Poltrona INT NOT NULL,
    Desconto_Percentagem DECIMAL(10,4) NOT NULL
  );
  INSERT INTO Proc_ConsDescontoPoltrona (Desconto_Poltrona, Desconto_Percentagem)
    SELECT Poltrona, Percentagem FROM VRK.DescontoPoltrona
     WHERE Linha_Codigo = pLinha_Codigo AND pDesconto_Tipo = 'Efetivo'
     ORDER BY Poltrona;
END //

DELIMITER ;
