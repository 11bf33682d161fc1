-- The state abbreviation of an agency, by the agency's code; NULL when the agency or its
-- place is unknown.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_Seccionamento_UF(pSeccionamento_Codigo VARCHAR(10))
RETURNS VARCHAR(2)
READS SQL DATA
BEGIN
  RETURN (SELECT Uf.Sigla FROM VRK.Seccionamento s
            JOIN VRK.Localidade l ON l.Id = s.Localidade_Id
            JOIN VRK.Uf ON Uf.Id = l.Uf_Id
           WHERE s.Codigo = pSeccionamento_Codigo ORDER BY s.Id LIMIT 1);
END //
DELIMITER ;
