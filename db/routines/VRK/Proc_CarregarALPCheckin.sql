-- The web check-ins of one ALP. Stands in for the company procedure: one row per check-in
-- row of the ALP's itineraries, with its ALP, itinerary and the argument it got.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_CarregarALPCheckin(pALP_Id INT)
READS SQL DATA
BEGIN
  SELECT c.Id AS Checkin_Id, p.ALP_Id, c.ALPPassagem_Id, c.DataHoraCheckIn, c.Status, a.Numero, a.Tipo,
         pALP_Id AS Argumento
    FROM VRK.AlpPassagemCheckin c
    JOIN VRK.ALPPassagem p ON p.Id = c.ALPPassagem_Id
    JOIN VRK.ALP a ON a.Id = p.ALP_Id
   WHERE p.ALP_Id = pALP_Id
   ORDER BY c.Id;
END //
DELIMITER ;
