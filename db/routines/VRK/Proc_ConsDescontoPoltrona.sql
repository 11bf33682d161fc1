-- The per-seat discounts of a trip's line, left in the session's temporary table of the
-- routine's name (Desconto_Poltrona, Desconto_Percentagem).
DELIMITER //
DROP PROCEDURE IF EXISTS VRK.Proc_ConsDescontoPoltrona //
CREATE PROCEDURE VRK.Proc_ConsDescontoPoltrona(
  IN pDesconto_Tipo VARCHAR(20), IN pDataVenda DATE, IN pDataViagem DATE, IN pLinha_Codigo VARCHAR(10),
  IN pDataSaida DATE, IN pHoraSaida TIME, IN pHorario_Sentido VARCHAR(5), IN pOrigem_Codigo VARCHAR(10),
  IN pDestino_Codigo VARCHAR(10), IN pEmbarque_Codigo VARCHAR(10), IN pDesembarque_Codigo VARCHAR(10),
  IN pAgencia_Codigo VARCHAR(10), IN pTipoVeiculo_Id INT, IN pFuncionario_Id INT, IN pExclusivoWEB TINYINT)
BEGIN
  -- Emptied rather than dropped and made again, and kept in memory: a list asks once per
  -- row, and creating a temporary table, or a transaction on one, costs several times the
  -- query. Made only when the emptying finds none: CREATE ... IF NOT EXISTS would leave a
  -- note on every call of a list.
  BEGIN
    DECLARE CONTINUE HANDLER FOR 1146
      CREATE TEMPORARY TABLE Proc_ConsDescontoPoltrona (
        Desconto_Poltrona INT NOT NULL,
        Desconto_Percentagem DECIMAL(10,4) NOT NULL
      ) ENGINE=MEMORY;
    DELETE FROM Proc_ConsDescontoPoltrona;
  END;
  -- Most lines have no seat discount: a read finds that for a fraction of the write that
  -- copies none.
  IF pDesconto_Tipo = 'Efetivo' AND EXISTS (SELECT 1 FROM VRK.DescontoPoltrona WHERE Linha_Codigo = pLinha_Codigo) THEN
    INSERT INTO Proc_ConsDescontoPoltrona (Desconto_Poltrona, Desconto_Percentagem)
      SELECT Poltrona, Percentagem FROM VRK.DescontoPoltrona
       WHERE Linha_Codigo = pLinha_Codigo
       ORDER BY Poltrona;
  END IF;
END //
DELIMITER ;
