-- Legs of a connection. Stands in for the company procedure: every leg in order with its
-- trip and the codes of its first and last stops, as the CALL's result set.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsHorarioConexaoTrecho(
  IN pConexao_Id INT, IN pOrigem VARCHAR(10), IN pDestino VARCHAR(10))
BEGIN
  SELECT IFNULL(t.Viagem_Id, 0) AS Viagem_Id, si.Codigo AS Origem_Codigo, sf.Codigo AS Destino_Codigo
  FROM VRK.HorarioConexaoTrecho t
  JOIN VRK.Seccionamento si ON si.Id = t.Seccionamento_Id_Inicial
  JOIN VRK.Seccionamento sf ON sf.Id = t.Seccionamento_Id_Final
  WHERE t.HorarioConexao_Id = pConexao_Id
  ORDER BY t.Id;
END //
DELIMITER ;
