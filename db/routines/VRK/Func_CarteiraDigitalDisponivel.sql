-- Whether the customer's monthly credit is available: a usable ("Normal") wallet that
-- got no credit yet this calendar month.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_CarteiraDigitalDisponivel(pPessoa_Id INT)
RETURNS TINYINT(1)
READS SQL DATA
BEGIN
  DECLARE vCarteira INT DEFAULT NULL;
  SELECT W.Id INTO vCarteira FROM VRK.CarteiraDigital AS W
   WHERE W.Pessoa_Id = pPessoa_Id
     AND (SELECT S.Situacao FROM VRK.CarteiraDigitalSituacao AS S WHERE S.CarteiraDigital_Id = W.Id
          ORDER BY S.Id DESC LIMIT 1) = 'Normal'
   ORDER BY W.Id LIMIT 1;
  IF vCarteira IS NULL THEN RETURN 0; END IF;
  RETURN NOT EXISTS (SELECT 1 FROM VRK.CarteiraDigitalItem AS I WHERE I.CarteiraDigital_Id = vCarteira
                      AND I.DataHoraRegistro >= DATE_FORMAT(CURDATE(), '%Y-%m-01'));
END //
DELIMITER ;
