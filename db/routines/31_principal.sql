-- Stand-in of the company database function that the principal module's agency list calls.
-- It honours the contract the server relies on (one text in, the same text without accents
-- out, NULL for NULL); the company's own function replaces it in production.

-- The text with the accented letters of Portuguese (and the cedilla) replaced by their
-- plain letters, letter case kept.
CREATE OR REPLACE FUNCTION VRK.Func_RemoveAccents(pTexto VARCHAR(1000)) RETURNS VARCHAR(1000)
  DETERMINISTIC
  RETURN REGEXP_REPLACE(REGEXP_REPLACE(REGEXP_REPLACE(REGEXP_REPLACE(REGEXP_REPLACE(
         REGEXP_REPLACE(REGEXP_REPLACE(REGEXP_REPLACE(REGEXP_REPLACE(REGEXP_REPLACE(
         REGEXP_REPLACE(REGEXP_REPLACE(pTexto COLLATE utf8mb4_bin,
           '[áàâãä]', 'a'), '[ÁÀÂÃÄ]', 'A'),
           '[éèêë]', 'e'), '[ÉÈÊË]', 'E'),
           '[íìîï]', 'i'), '[ÍÌÎÏ]', 'I'),
           '[óòôõö]', 'o'), '[ÓÒÔÕÖ]', 'O'),
           '[úùûü]', 'u'), '[ÚÙÛÜ]', 'U'),
           'ç', 'c'), 'Ç', 'C');
