-- Description of a schedule: departure time, line code and direction.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_HorarioDescricao(pHorario_Id INT)
RETURNS VARCHAR(100)
READS SQL DATA
BEGIN
  RETURN (SELECT CONCAT(TIME_FORMAT(Horario.HoraSaida, '%H:%i'), ' ', IFNULL(Linha.Codigo, ''), ' ',
                        IFNULL(Horario.Sentido, ''))
            FROM Horario LEFT JOIN Linha ON Linha.Id = Horario.Linha_Id
           WHERE Horario.Id = pHorario_Id);
END //
DELIMITER ;
