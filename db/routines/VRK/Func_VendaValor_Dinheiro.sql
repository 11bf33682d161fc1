-- Stands in for the company function: the part of a sale paid by this type.
CREATE OR REPLACE FUNCTION VRK.Func_VendaValor_Dinheiro(pVenda_Id INT) RETURNS DECIMAL(12,2) READS SQL DATA
  RETURN VRK.Func_VendaValorTipo(pVenda_Id, 'Dinheiro', 'Dinheiro');
