-- "origin x destination" names of a line.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_LinhaDescricao(pLinha_Codigo VARCHAR(10))
RETURNS VARCHAR(120)
READS SQL DATA
BEGIN
  DECLARE v VARCHAR(120) DEFAULT '';
  SELECT CONCAT(COALESCE(o.Nome, '?'), ' x ', COALESCE(d.Nome, '?')) INTO v
    FROM VRK.Linha l
    LEFT JOIN VRK.Seccionamento o ON o.Id = l.SeccionamentoOrigem_Id
    LEFT JOIN VRK.Seccionamento d ON d.Id = l.SeccionamentoDestino_Id
   WHERE l.Codigo = pLinha_Codigo LIMIT 1;
  RETURN v;
END //
DELIMITER ;
