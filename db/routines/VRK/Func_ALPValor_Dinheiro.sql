-- Stands in for the company function: the part of an ALP settled by plan 10.
CREATE OR REPLACE FUNCTION VRK.Func_ALPValor_Dinheiro(pALP_Id INT) RETURNS DECIMAL(12,2) READS SQL DATA
  RETURN VRK.Func_ALPValorPlanoPagto(pALP_Id, 10);
