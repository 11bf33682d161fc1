-- The travel-insurance price of a trip's stretch for an issuing agency: the agency's own
-- price before the price for any agency; NULL without one. The trip does not change it.
DELIMITER //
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
