-- Stands in for the company function: the part of an ALP settled in cash (plan 10), by debit card (15) or credit card (14).
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_ALPValor_CartaoCredito(pALP_Id INT)
RETURNS DECIMAL(12,2)
READS SQL DATA
BEGIN
  DECLARE v DECIMAL(12,2) DEFAULT 0;
  SELECT COALESCE(SUM(pa.Valor), 0) INTO v
    FROM VRK.ALPPlanoAcerto ap JOIN VRK.PlanoAcerto pa ON pa.Id = ap.PlanoAcerto_Id
   WHERE ap.ALP_Id = pALP_Id AND pa.PlanoPagto_Id = 14;
  RETURN v;
END //
DELIMITER ;
