-- Occupancy class of the seats of a trip. Stands in for the company procedure: the
-- classes the yield tool stored for the trip, as the CALL's result set.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsAproveitamentoPoltrona(
  IN pViagem_Id INT, IN pCodOrigem VARCHAR(10), IN pCodDestino VARCHAR(10))
BEGIN
  SELECT Poltrona, Classificacao FROM VRK.ViagemAproveitamentoPoltrona
  WHERE Viagem_Id = pViagem_Id ORDER BY Poltrona, Id;
END //
DELIMITER ;
