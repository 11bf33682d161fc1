-- Stand-ins of company database routines that the service object calls. Each honours
-- the contract the server relies on (arguments in order, result columns) with the least
-- logic that makes both of the caller's paths real; the company's own routines replace
-- them in production.

DELIMITER //

-- Local date and time of an agency at a moment of the database server's clock, which
-- keeps standard time: the moment plus the offset of the agency's place, daylight saving
-- included (Func_FusoSeccLocal). An unknown agency, or a place without an offset, keeps
-- the moment as it is.
DROP FUNCTION IF EXISTS VRK.Func_HoraLocalSecc //
CREATE FUNCTION VRK.Func_HoraLocalSecc(pSeccionamento_Id INT, pDataHora DATETIME)
RETURNS DATETIME
READS SQL DATA
BEGIN
  RETURN pDataHora + INTERVAL IFNULL(VRK.Func_FusoSeccLocal(pSeccionamento_Id, pDataHora), 0) MINUTE;
END //

-- Regulator of a ticket. Stands in for the company function: NULL for an id of 0 or
-- less (the caller reads it as empty), "ANTT" otherwise.
DROP FUNCTION IF EXISTS VRK.Func_ConsOrgaoReguladorPassagem //
CREATE FUNCTION VRK.Func_ConsOrgaoReguladorPassagem(pPassagem_Id INT)
RETURNS VARCHAR(20)
DETERMINISTIC
BEGIN
  IF pPassagem_Id IS NULL OR pPassagem_Id <= 0 THEN
    RETURN NULL;
  END IF;
  RETURN 'ANTT';
END //

-- Loyalty rule of a sale. Stands in for the company procedure: the first active row of
-- Fidelidade for the selling agency (or for every agency), as a result set with Id,
-- Descricao, Tipo, Valor, VendaEmAberto, VendaAntecipada; no row when none applies.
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
