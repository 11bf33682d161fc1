-- Travel-insurance amount of a ticket: its insurance voucher's fare.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_ValorSeguroViagem(pPassagem_Id INT)
RETURNS DECIMAL(12,2)
READS SQL DATA
BEGIN
  DECLARE v DECIMAL(12,2) DEFAULT 0;
  SELECT COALESCE(SUM(s.Tarifa), 0) INTO v
    FROM VRK.PassagemVinculo pv JOIN DaROD.MSGPA50 s ON s.Id = pv.Passagem_Id_Vinculada
   WHERE pv.Passagem_Id_Principal = pPassagem_Id AND pv.Tipo = 11;
  RETURN v;
END //
DELIMITER ;
