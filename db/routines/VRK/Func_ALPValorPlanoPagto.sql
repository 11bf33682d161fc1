-- The part of an ALP settled by one payment plan: the sum of its settlement plans of that
-- plan (0 when none). The three Func_ALPValor_* name the plans.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_ALPValorPlanoPagto(pALP_Id INT, pPlanoPagto_Id INT)
RETURNS DECIMAL(12,2)
READS SQL DATA
BEGIN
  DECLARE v DECIMAL(12,2) DEFAULT 0;
  SELECT COALESCE(SUM(pa.Valor), 0) INTO v
    FROM VRK.ALPPlanoAcerto ap JOIN VRK.PlanoAcerto pa ON pa.Id = ap.PlanoAcerto_Id
   WHERE ap.ALP_Id = pALP_Id AND pa.PlanoPagto_Id = pPlanoPagto_Id;
  RETURN v;
END //
DELIMITER ;
