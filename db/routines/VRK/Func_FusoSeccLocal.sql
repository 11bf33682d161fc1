-- Offset in minutes of an agency's place at a standard-time moment: the place's offset
-- plus that of the daylight-saving period in force (the newest period when several are).
-- NULL for an unknown agency.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_FusoSeccLocal(pSeccionamento_Id INT, pDataHora DATETIME)
RETURNS INT
READS SQL DATA
BEGIN
  DECLARE vFuso INT DEFAULT NULL;
  SELECT IFNULL(Localidade.FusoHorario, 0) + IFNULL((
           SELECT HorarioVerao.DiferencaFuso
             FROM HorarioVeraoLocalidade
             JOIN HorarioVerao ON HorarioVerao.Id = HorarioVeraoLocalidade.HorarioVerao_Id
            WHERE HorarioVeraoLocalidade.Localidade_Id = Localidade.Id
              AND pDataHora BETWEEN TIMESTAMP(HorarioVerao.DataInicial, HorarioVerao.HoraInicial)
                                AND TIMESTAMP(HorarioVerao.DataFinal, HorarioVerao.HoraFinal)
            ORDER BY HorarioVerao.Id DESC LIMIT 1), 0)
    INTO vFuso
    FROM Seccionamento
    JOIN Localidade ON Localidade.Id = Seccionamento.Localidade_Id
   WHERE Seccionamento.Id = pSeccionamento_Id;
  RETURN vFuso;
END //
DELIMITER ;
