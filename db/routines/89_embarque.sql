-- Stand-ins of the company routines the boarding and boarding-fee code calls. Each keeps
-- the contract the server relies on (arguments, result) with the least logic that makes
-- the callers' paths real; the company's own routines replace them in production.

DELIMITER //

-- Another active ticket of the same trip on that seat: a text naming it, else NULL. A
-- child on a lap ("08") shares the seat of its adult and is no other occupant.
CREATE OR REPLACE FUNCTION VRK.Func_VerificaDublePoltrona(pPassagem_Id INT, pPoltrona VARCHAR(3))
RETURNS VARCHAR(255)
READS SQL DATA
BEGIN
  DECLARE vOutra INT DEFAULT NULL;
  SELECT o.Id INTO vOutra
    FROM DaROD.MSGPA50 p
    JOIN DaROD.MSGPA50 o ON o.CodLin = p.CodLin AND o.Sentido = p.Sentido AND o.Saida = p.Saida
     AND o.HorInic = p.HorInic AND o.Id <> p.Id AND o.SitBilh = 'N' AND IFNULL(o.TipoBilh, '') <> '08'
     AND LPAD(TRIM(o.Poltrona), 2, '0') = LPAD(TRIM(pPoltrona), 2, '0')
   WHERE p.Id = pPassagem_Id
   ORDER BY o.Id LIMIT 1;
  IF vOutra IS NULL THEN
    RETURN NULL;
  END IF;
  RETURN CONCAT('Poltrona ', pPoltrona, ' já ocupada pela passagem Id ', vOutra, '.');
END //

-- Km of a trip between two agencies of its route: the difference of their distances
-- from the start; NULL when either is not on the route.
CREATE OR REPLACE FUNCTION VRK.Func_ViagemKmPercurso(pViagem_Id INT, pOrigem_Id INT, pDestino_Id INT)
RETURNS DOUBLE
READS SQL DATA
BEGIN
  RETURN ABS(VRK.Func_ViagemKmTotal_Seccionamento(pViagem_Id, pDestino_Id)
             - VRK.Func_ViagemKmTotal_Seccionamento(pViagem_Id, pOrigem_Id));
END //

-- ANTT prefix of a line: its code as it stands.
CREATE OR REPLACE FUNCTION VRK.Func_LinhaPrefixoANTT(pLinha_Codigo VARCHAR(10), pCategoria VARCHAR(3),
                                                     pDataHora DATETIME)
RETURNS VARCHAR(20)
DETERMINISTIC
BEGIN
  RETURN pLinha_Codigo;
END //

DELIMITER ;
