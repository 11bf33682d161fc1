-- Stands in for the company's database function Func_Digits: the digits of a text, in
-- order, as a number (so that "1.2.10" sorts after "1.2.9"); 0 for a text without digits.
-- The monitor's and the version checks' "newest version" queries sort by it.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_Digits(pTexto VARCHAR(255)) RETURNS DECIMAL(65,0)
  DETERMINISTIC
  RETURN CAST(IFNULL(NULLIF(REGEXP_REPLACE(IFNULL(pTexto, ''), '[^0-9]', ''), ''), '0') AS DECIMAL(65,0)) //
DELIMITER ;
