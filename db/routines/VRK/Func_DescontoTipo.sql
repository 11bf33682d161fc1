-- A ticket's discounts of one kind ("Líquido": all kinds).
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_DescontoTipo(pTipo VARCHAR(20), pPassagem_Id INT)
RETURNS DECIMAL(12,2)
READS SQL DATA
BEGIN
  DECLARE v DECIMAL(12,2) DEFAULT 0;
  SELECT COALESCE(SUM(d.ValorDesconto), 0) INTO v
    FROM DaROD.MSGPA50 p
    JOIN DaROD.DescontoItem d ON d.Empresa = p.Codigo AND d.Modelo = TRIM(p.Modelo)
                             AND d.Serie = TRIM(p.Serie) AND d.Bilhete = p.Bilhete
   WHERE p.Id = pPassagem_Id AND (pTipo = 'Líquido' OR d.Tipo = pTipo);
  RETURN v;
END //
DELIMITER ;
