-- Stand-in: the text without the accents of Portuguese letters (and the cedilla and the
-- tilde of ñ), letter case kept; NULL for NULL. The agency searches compare names through it.
DELIMITER //
CREATE OR REPLACE FUNCTION VRK.Func_RemoveAccents(pTexto VARCHAR(1000))
RETURNS VARCHAR(1000)
DETERMINISTIC
BEGIN
  DECLARE vDe VARCHAR(100) DEFAULT 'áàâãäéèêëíìîïóòôõöúùûüçñÁÀÂÃÄÉÈÊËÍÌÎÏÓÒÔÕÖÚÙÛÜÇÑ';
  DECLARE vPara VARCHAR(100) DEFAULT 'aaaaaeeeeiiiiooooouuuucnAAAAAEEEEIIIIOOOOOUUUUCN';
  DECLARE i INT DEFAULT 1;
  IF pTexto IS NULL THEN
    RETURN NULL;
  END IF;
  WHILE i <= CHAR_LENGTH(vDe) DO
    SET pTexto = REPLACE(pTexto COLLATE utf8mb4_bin, SUBSTRING(vDe, i, 1), SUBSTRING(vPara, i, 1));
    SET i = i + 1;
  END WHILE;
  RETURN pTexto;
END //
DELIMITER ;
