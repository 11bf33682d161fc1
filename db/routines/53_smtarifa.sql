-- Stand-ins of the company's toll and travel-insurance functions, written from the
-- contracts the fare module relies on: parameters in order and the value it reads.

DELIMITER //

-- The toll of a stretch of a line for a vehicle type in a direction ("Ida" or "Volta")
-- on a date: the newest PedagioTrecho row in force; NULL without one.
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

-- The travel-insurance price of a trip's stretch for an issuing agency: the agency's own
-- price before the price for any agency; NULL without one. The trip does not change it.
CREATE OR REPLACE FUNCTION VRK.Func_ConsSeguroViagemPreco(
  pAgenciaEmitente_Id INT, pViagem_Id INT, pOrigem_Id INT, pDestino_Id INT) RETURNS DECIMAL(12,4)
  READS SQL DATA
BEGIN
  RETURN (SELECT Preco FROM VRK.SeguroViagemPreco
           WHERE Origem_Id = pOrigem_Id AND Destino_Id = pDestino_Id
             AND (Seccionamento_Id_Emitente IS NULL OR Seccionamento_Id_Emitente = pAgenciaEmitente_Id)
           ORDER BY Seccionamento_Id_Emitente IS NULL, Id LIMIT 1);
END //

DELIMITER ;
