-- The toll of a stretch of a line for a vehicle type in a direction ("Ida" or "Volta")
-- on a date: the newest PedagioTrecho row in force; NULL without one.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_ConsPedagio(
  pLinha_Id INT, pTipoVeiculo_Id INT, pEmbarque_Codigo VARCHAR(10), pDesembarque_Codigo VARCHAR(10),
  pSentido VARCHAR(5), pDataOperacao DATE) RETURNS DECIMAL(12,4)
  READS SQL DATA
BEGIN
  RETURN (SELECT PedagioTrecho.Valor
            FROM VRK.PedagioTrecho
            JOIN VRK.Seccionamento Emb ON Emb.Id = PedagioTrecho.Embarque_Id
            JOIN VRK.Seccionamento Des ON Des.Id = PedagioTrecho.Desembarque_Id
           WHERE PedagioTrecho.Linha_Id = pLinha_Id AND PedagioTrecho.TipoVeiculo_Id = pTipoVeiculo_Id
             AND Emb.Codigo = pEmbarque_Codigo AND Des.Codigo = pDesembarque_Codigo
             AND PedagioTrecho.Sentido = pSentido
             AND PedagioTrecho.DataInicial <= IFNULL(pDataOperacao, CURRENT_DATE)
           ORDER BY PedagioTrecho.DataInicial DESC, PedagioTrecho.Id DESC LIMIT 1);
END //
DELIMITER ;
