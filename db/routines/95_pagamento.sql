-- Stand-ins of the company database's routines the payments module calls: only their
-- arguments and results are fixed; the inner working is this installation's.
DELIMITER //

-- A value to cents, halves to the even cent.
CREATE OR REPLACE FUNCTION VRK.Func_ArredondarPar(pValor DECIMAL(20,8))
RETURNS DECIMAL(12,2)
DETERMINISTIC
BEGIN
  DECLARE c DECIMAL(20,8) DEFAULT ABS(pValor) * 100;
  DECLARE f DECIMAL(20,0) DEFAULT FLOOR(c);
  DECLARE r DECIMAL(20,8) DEFAULT c - f;
  IF r > 0.5 OR (r = 0.5 AND MOD(f, 2) = 1) THEN SET f = f + 1; END IF;
  RETURN SIGN(pValor) * f / 100;
END //

-- The amount paid for a ticket: its fare and the components charged with it.
CREATE OR REPLACE FUNCTION VRK.Func_PassagemValorPago(pPassagem_Id INT)
RETURNS DECIMAL(12,2)
READS SQL DATA
BEGIN
  DECLARE v DECIMAL(12,2) DEFAULT 0;
  SELECT IFNULL(Tarifa, 0) + IFNULL(TaxaEmb, 0) + IFNULL(Seguro, 0) + IFNULL(Pedagio, 0) INTO v
    FROM DaROD.MSGPA50 WHERE Id = pPassagem_Id;
  RETURN IFNULL(v, 0);
END //

-- A value shared over the sale's live tickets (of the company, when given) in proportion
-- to their fares (equal parts when no ticket has a fare): each share to cents with
-- halves to even, the last ticket taking what rounding left, so the shares sum to the
-- value. One row per ticket: Passagem_Id, ValorDoRateio.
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

-- The sale's recorded payments spread over its live tickets: one VendaPagamentoPassagem
-- row per payment and ticket (kept when already there), with the ticket's share of the
-- payment in proportion to the fares.
CREATE OR REPLACE PROCEDURE VRK.Proc_RegistrarRateioPagamentoPassagem(IN pVenda_Id INT)
BEGIN
  DECLARE vTotal DECIMAL(20,4);
  DECLARE vQtd INT;
  SELECT SUM(IFNULL(P.Tarifa, 0)), COUNT(*) INTO vTotal, vQtd
    FROM VRK.VendaItemBPe AS VI JOIN DaROD.MSGPA50 AS P ON P.Id = VI.MSGPA50_Id
   WHERE VI.Venda_Id = pVenda_Id AND P.SitBilh IN ('N', 'E');
  INSERT IGNORE INTO VRK.VendaPagamentoPassagem (VendaPagamento_Id, Passagem_Id, Valor)
    SELECT VP.Id, P.Id,
           VRK.Func_ArredondarPar(IF(IFNULL(vTotal, 0) = 0, VP.Valor / vQtd, VP.Valor * IFNULL(P.Tarifa, 0) / vTotal))
      FROM VRK.VendaPagamento AS VP
      JOIN VRK.VendaItemBPe AS VI ON VI.Venda_Id = VP.Venda_Id
      JOIN DaROD.MSGPA50 AS P ON P.Id = VI.MSGPA50_Id
     WHERE VP.Venda_Id = pVenda_Id AND P.SitBilh IN ('N', 'E');
END //

-- Whether the customer's monthly credit is available: a usable ("Normal") wallet that
-- got no credit yet this calendar month.
CREATE OR REPLACE FUNCTION VRK.Func_CarteiraDigitalDisponivel(pPessoa_Id INT)
RETURNS TINYINT(1)
READS SQL DATA
BEGIN
  DECLARE vCarteira INT DEFAULT NULL;
  SELECT W.Id INTO vCarteira FROM VRK.CarteiraDigital AS W
   WHERE W.Pessoa_Id = pPessoa_Id
     AND (SELECT S.Situacao FROM VRK.CarteiraDigitalSituacao AS S WHERE S.CarteiraDigital_Id = W.Id
          ORDER BY S.Id DESC LIMIT 1) = 'Normal'
   ORDER BY W.Id LIMIT 1;
  IF vCarteira IS NULL THEN RETURN 0; END IF;
  RETURN NOT EXISTS (SELECT 1 FROM VRK.CarteiraDigitalItem AS I WHERE I.CarteiraDigital_Id = vCarteira
                      AND I.DataHoraRegistro >= DATE_FORMAT(CURDATE(), '%Y-%m-01'));
END //

DELIMITER ;
