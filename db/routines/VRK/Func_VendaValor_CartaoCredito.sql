-- Stands in for the company function: the part of a sale paid by this type.
CREATE OR REPLACE FUNCTION VRK.Func_VendaValor_CartaoCredito(pVenda_Id INT) RETURNS DECIMAL(12,2) READS SQL DATA
  RETURN VRK.Func_VendaValorTipo(pVenda_Id, 'Cartão de crédito', 'CC');
