-- Whether a trip may be offered: confirmed, and its latest state is neither cancelled,
-- blocked nor concluded. The filters after the trip are accepted and not used here.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_ViagemOK(
  pViagem_Id INT, pSeccionamento_Id_Origem INT, pSeccionamento_Id_Destino INT, pSeccionamento_Id_Embarque INT,
  pSeccionamento_Id_Desembarque INT, pVerificarBloqueio TINYINT, pVerificarCancelamento TINYINT,
  pVerificarConclusao TINYINT, pVerificarParalisacao TINYINT, pVerificarFrequencia TINYINT)
RETURNS TINYINT
READS SQL DATA
BEGIN
  RETURN EXISTS (SELECT 1 FROM VRK.Viagem v WHERE v.Id = pViagem_Id AND v.Confirmado = 1)
     AND IFNULL((SELECT s.Situacao FROM VRK.ViagemSituacao s
                  WHERE s.Viagem_Id = pViagem_Id
                  ORDER BY s.DataSituacao DESC, s.Id DESC LIMIT 1), 'Normal')
         NOT IN ('Cancelada', 'Bloqueada', 'Concluída');
END //
DELIMITER ;
