-- The BP-e issuer of a company at an agency: the agency's own row first, then the
-- company's row for every agency; NULL when there is none.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_EmpresaBpe(EmpresaCodigo VARCHAR(10), SeccionamentoCodigo VARCHAR(10))
RETURNS INT
READS SQL DATA
BEGIN
  DECLARE vId INT DEFAULT NULL;
  SELECT BPeEmpresaSeccionamento.BPeEmpresa_Id INTO vId
    FROM VRK.BPeEmpresaSeccionamento
    LEFT JOIN VRK.Seccionamento ON Seccionamento.Id = BPeEmpresaSeccionamento.Seccionamento_Id
   WHERE BPeEmpresaSeccionamento.Empresa_Codigo = EmpresaCodigo
     AND (Seccionamento.Codigo = SeccionamentoCodigo OR BPeEmpresaSeccionamento.Seccionamento_Id IS NULL)
   ORDER BY BPeEmpresaSeccionamento.Seccionamento_Id IS NULL, BPeEmpresaSeccionamento.Id
   LIMIT 1;
  RETURN vId;
END //
DELIMITER ;
