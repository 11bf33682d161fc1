-- The web check-ins of a day at an agency. Stands in for the company procedure: one row
-- per check-in of an ALP itinerary whose live reservation travels that day (at that
-- departure time when one is given) boarding at the agency, with the arguments it got.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_CarregarWEBCheckin(pData DATETIME, pHorario TIME, pAgencia VARCHAR(10),
                                                        pAlerta INT)
READS SQL DATA
BEGIN
  SELECT c.Id AS Checkin_Id, p.ALP_Id, c.ALPPassagem_Id, c.DataHoraCheckIn, c.Status, m.Id AS MSGPA50_Id,
         m.NomePass, m.Viagem, m.HorPart, m.Poltrona, pData AS Data, pHorario AS Horario, pAgencia AS Agencia,
         pAlerta AS Alerta
    FROM VRK.AlpPassagemCheckin c
    JOIN VRK.ALPPassagem p ON p.Id = c.ALPPassagem_Id
    JOIN VRK.ALPPassagemReserva r ON r.AlpPassagem_Id = p.Id
    JOIN DaROD.MSGPA50 m ON m.Id = r.MSGPA50_Id AND m.SitBilh = 'N'
   WHERE m.Viagem = DATE(pData) AND m.CodEmb = pAgencia AND (pHorario IS NULL OR m.HorPart = pHorario)
   ORDER BY m.HorPart, c.Id;
END //
DELIMITER ;
