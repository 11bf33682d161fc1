-- A value shared over the sale's live tickets (of the company, when given) in proportion
-- to their fares (equal parts when no ticket has a fare): each share to cents with
-- halves to even, the last ticket taking what rounding left, so the shares sum to the
-- value. One row per ticket: Passagem_Id, ValorDoRateio.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_VendaRateioDoTotal(IN pVenda_Id INT, IN pValor DECIMAL(12,2),
                                                        IN pEmpresaCodigo VARCHAR(10))
BEGIN
  DECLARE vTotal DECIMAL(20,4);
  DECLARE vSoma DECIMAL(12,2);
  DECLARE vUltimo INT;
  DROP TEMPORARY TABLE IF EXISTS tmpVendaRateioDoTotal;
  CREATE TEMPORARY TABLE tmpVendaRateioDoTotal (
    Passagem_Id INT NOT NULL PRIMARY KEY, Base DECIMAL(20,4) NOT NULL, ValorDoRateio DECIMAL(12,2) NULL);
  INSERT INTO tmpVendaRateioDoTotal (Passagem_Id, Base)
    SELECT DISTINCT P.Id, IFNULL(P.Tarifa, 0) FROM VRK.VendaItemBPe AS VI JOIN DaROD.MSGPA50 AS P ON P.Id = VI.MSGPA50_Id
     WHERE VI.Venda_Id = pVenda_Id AND P.SitBilh IN ('N', 'E')
       AND (pEmpresaCodigo IS NULL OR TRIM(LEADING '0' FROM TRIM(P.Empresa)) = TRIM(LEADING '0' FROM TRIM(pEmpresaCodigo)));
  SELECT SUM(Base), MAX(Passagem_Id) INTO vTotal, vUltimo FROM tmpVendaRateioDoTotal;
  IF vTotal IS NULL OR vTotal = 0 THEN
    UPDATE tmpVendaRateioDoTotal SET Base = 1;
    SELECT SUM(Base) INTO vTotal FROM tmpVendaRateioDoTotal;
  END IF;
  UPDATE tmpVendaRateioDoTotal SET ValorDoRateio = VRK.Func_ArredondarPar(pValor * Base / vTotal);
  SELECT SUM(ValorDoRateio) INTO vSoma FROM tmpVendaRateioDoTotal;
  UPDATE tmpVendaRateioDoTotal SET ValorDoRateio = ValorDoRateio + (pValor - vSoma) WHERE Passagem_Id = vUltimo;
  SELECT Passagem_Id, ValorDoRateio FROM tmpVendaRateioDoTotal ORDER BY Passagem_Id;
  DROP TEMPORARY TABLE IF EXISTS tmpVendaRateioDoTotal;
END //
DELIMITER ;
