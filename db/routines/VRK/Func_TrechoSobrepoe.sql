-- Whether two stretches of a line share a piece of road: each starts before the other
-- ends. A stop the line does not know counts as the line's first (boarding) or last
-- (alighting) stop, so it never hides an overlap.
-- One statement: the seat checks call this for every occupant of a seat they find, and
-- each statement of a routine's body costs the database as much as a small query.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_TrechoSobrepoe(
  pLinha_Codigo VARCHAR(10), pSentido VARCHAR(5), pEmbarque1 VARCHAR(10), pDesembarque1 VARCHAR(10),
  pEmbarque2 VARCHAR(10), pDesembarque2 VARCHAR(10))
RETURNS INT
READS SQL DATA
BEGIN
  RETURN IFNULL(VRK.Func_LinhaKmPercurso(pLinha_Codigo, pEmbarque1, pSentido), -1)
           < IFNULL(VRK.Func_LinhaKmPercurso(pLinha_Codigo, pDesembarque2, pSentido), 1e9)
     AND IFNULL(VRK.Func_LinhaKmPercurso(pLinha_Codigo, pEmbarque2, pSentido), -1)
           < IFNULL(VRK.Func_LinhaKmPercurso(pLinha_Codigo, pDesembarque1, pSentido), 1e9);
END //
DELIMITER ;
