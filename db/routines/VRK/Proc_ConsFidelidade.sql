-- Loyalty rule of a sale. Stands in for the company procedure: the first active row of
-- Fidelidade for the selling agency (or for every agency), as a result set with Id,
-- Descricao, Tipo, Valor, VendaEmAberto, VendaAntecipada; no row when none applies.
DELIMITER //
DROP PROCEDURE IF EXISTS VRK.Proc_ConsFidelidade //
CREATE PROCEDURE VRK.Proc_ConsFidelidade(
  IN pVendaData DATE, IN pViagemData DATE, IN pLinha_Id INT, IN pHorario_Id INT,
  IN pViagem_Id INT, IN pOrigemCodigo VARCHAR(10), IN pDestinoCodigo VARCHAR(10),
  IN pEmbarqueCodigo VARCHAR(10), IN pDesembarqueCodigo VARCHAR(10), IN pAgencia_Id INT,
  IN pCanal VARCHAR(30))
BEGIN
  SELECT Id, Descricao, Tipo, Valor, VendaEmAberto, VendaAntecipada
    FROM VRK.Fidelidade
   WHERE Ativo = 1
     AND (Seccionamento_Id IS NULL OR Seccionamento_Id = pAgencia_Id)
   ORDER BY Seccionamento_Id IS NULL, Id
   LIMIT 1;
END //
DELIMITER ;
