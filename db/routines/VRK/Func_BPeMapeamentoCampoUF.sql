-- Stand-in of the company database's routine that the BP-e ticket packet reads: the name a
-- state's BP-e gives a field of a row. Only the arguments and the result are fixed.
DELIMITER //

-- The state's name for the field of that row; NULL when the state keeps ours.
CREATE OR REPLACE FUNCTION VRK.Func_BPeMapeamentoCampoUF(pUF_Id INT, pTabela VARCHAR(50), pRegistro_Id INT,
                                                        pCampo VARCHAR(50))
RETURNS VARCHAR(100)
READS SQL DATA
BEGIN
  RETURN (SELECT m.Valor FROM VRK.BPeMapeamentoCampoUF m
           WHERE m.UF_Id = pUF_Id AND m.Tabela = pTabela AND m.Registro_Id = pRegistro_Id AND m.Campo = pCampo
           LIMIT 1);
END //

DELIMITER ;
