-- A trip's description for lists: the line's code, the departure date and time and the
-- direction ("0101 05/05/2024 14:30 Ida"); NULL for a trip that does not exist.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_ViagemDescricao(pViagem_Id INT)
RETURNS VARCHAR(120)
READS SQL DATA
BEGIN
  DECLARE vDescricao VARCHAR(120) DEFAULT NULL;
  SELECT CONCAT_WS(' ', Linha.Codigo, DATE_FORMAT(Viagem.DataSaida, '%d/%m/%Y'),
                   TIME_FORMAT(Viagem.HoraSaida, '%H:%i'), Horario.Sentido)
    INTO vDescricao
    FROM VRK.Viagem
    LEFT JOIN VRK.Horario ON Horario.Id = Viagem.Horario_Id
    LEFT JOIN VRK.Linha ON Linha.Id = Horario.Linha_Id
   WHERE Viagem.Id = pViagem_Id
   LIMIT 1;
  RETURN vDescricao;
END //
DELIMITER ;
