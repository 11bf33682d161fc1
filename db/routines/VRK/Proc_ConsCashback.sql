-- Cashback offer. Stands in for the company procedure: the line's offer in force on the
-- travel date (the lowest id), as one row of the answer table.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsCashback(
  IN pDataVenda DATE, IN pDataViagem DATE, IN pLinha_Codigo VARCHAR(10), IN pDataSaida DATE,
  IN pHoraSaida TIME, IN pHorario_Sentido VARCHAR(5), IN pOrigem VARCHAR(10), IN pDestino VARCHAR(10),
  IN pEmbarque VARCHAR(10), IN pDesembarque VARCHAR(10), IN pAgencia VARCHAR(10), IN pTipoVeiculo_Id INT)
BEGIN
  DECLARE vId INT DEFAULT NULL;
  -- Emptied rather than dropped and made again, and kept in memory: a list asks once per
  -- row, and creating a temporary table, or a transaction on one, costs several times the
  -- query. Made only when the emptying finds none: CREATE ... IF NOT EXISTS would leave a
  -- note on every call of a list.
  BEGIN
    DECLARE CONTINUE HANDLER FOR 1146
      CREATE TEMPORARY TABLE Proc_ConsCashback (
        CashBack_Id INT NOT NULL DEFAULT 0,
        CashBack_Descricao VARCHAR(60) NULL,
        Cashback_Tipo VARCHAR(20) NULL,
        CashBack_Valor DECIMAL(12,2) NOT NULL DEFAULT 0,
        CashBack_VendaEmAberto TINYINT NOT NULL DEFAULT 0,
        Cashback_Emissor VARCHAR(40) NULL
      ) ENGINE=MEMORY;
    DELETE FROM Proc_ConsCashback;
  END;
  -- The offer found by a read, copied only when there is one: most lines have none, and
  -- the write that copies nothing costs several times the read.
  SET vId = (SELECT cb.Id
               FROM VRK.Cashback cb JOIN VRK.Linha l ON l.Id = cb.Linha_Id
              WHERE l.Codigo = pLinha_Codigo
                AND (cb.DataInicial IS NULL OR cb.DataInicial <= pDataViagem)
                AND (cb.DataFinal IS NULL OR cb.DataFinal >= pDataViagem)
              ORDER BY cb.Id LIMIT 1);
  IF vId IS NOT NULL THEN
    INSERT INTO Proc_ConsCashback
    SELECT cb.Id, cb.Descricao, cb.Tipo, cb.Valor, cb.VendaEmAberto, cb.Emissor
      FROM VRK.Cashback cb WHERE cb.Id = vId;
  END IF;
END //
DELIMITER ;
