-- The fast route's parameters: the cash-payment reduction percentage and the insurer that
-- records a travel-insurance voucher (1: the certificate insurer).
INSERT IGNORE INTO VRK.Parametro (Nome, Valor) VALUES ('PercentualReducaoVendaDinheiroOuDebitoTEF', '5'),
  ('FornecedorSeguroViagem', '1');
