-- The web check-ins of a day at an agency, second version. Stands in for the company
-- procedure: as Proc_CarregarWEBCheckin; with pAlerta 1 only the check-ins not yet served
-- (Status 0) of the whole day.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_CarregarWEBCheckin_v2(pData DATETIME, pHorario TIME, pAgencia VARCHAR(10),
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
     AND (pAlerta = 0 OR c.Status = 0)
   ORDER BY m.HorPart, c.Id;
END //
DELIMITER ;
