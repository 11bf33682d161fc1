-- The sale restrictions of a list's rows in one statement. Proc_VerificarViagemRestricaoVenda
-- still answers every row: pArgumentos is a JSON array with one array per row (the row's
-- key, then the procedure's eight arguments in order); each row's answer rows are gathered
-- behind its key K, and all of them come back as one result set in the rows' order (N
-- numbers the answer rows). The per-row answer table is left as the list found it, so that
-- a session reading it after the list reads what it held before.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_VerificarViagemRestricaoVenda_Lista(IN pArgumentos LONGTEXT)
BEGIN
  DECLARE vFim, vPrimeira INT DEFAULT 0;
  DECLARE vTinha INT DEFAULT 1;
  DECLARE vK, vViagem_Id, vPoltrona INT;
  DECLARE vOrigem, vDestino, vEmbarque, vDesembarque, vTipoRestricao VARCHAR(10);
  DECLARE vTipo VARCHAR(20);
  DECLARE cLinhas CURSOR FOR
    SELECT K, Viagem_Id, Origem, Destino, Embarque, Desembarque, Poltrona, Tipo, TipoRestricao
      FROM Proc_VerificarViagemRestricaoVenda_Argumentos ORDER BY K;
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET vFim = 1;
  BEGIN
    DECLARE EXIT HANDLER FOR 1146 SET vTinha = 0;
    DROP TEMPORARY TABLE IF EXISTS Proc_VerificarViagemRestricaoVenda_Anterior;
    CREATE TEMPORARY TABLE Proc_VerificarViagemRestricaoVenda_Anterior LIKE Proc_VerificarViagemRestricaoVenda;
    INSERT INTO Proc_VerificarViagemRestricaoVenda_Anterior SELECT * FROM Proc_VerificarViagemRestricaoVenda;
  END;
  DROP TEMPORARY TABLE IF EXISTS Proc_VerificarViagemRestricaoVenda_Argumentos;
  CREATE TEMPORARY TABLE Proc_VerificarViagemRestricaoVenda_Argumentos AS
    SELECT * FROM JSON_TABLE(pArgumentos, '$[*]' COLUMNS (
      K INT PATH '$[0]', Viagem_Id INT PATH '$[1]', Origem VARCHAR(10) PATH '$[2]',
      Destino VARCHAR(10) PATH '$[3]', Embarque VARCHAR(10) PATH '$[4]', Desembarque VARCHAR(10) PATH '$[5]',
      Poltrona INT PATH '$[6]', Tipo VARCHAR(20) PATH '$[7]', TipoRestricao VARCHAR(10) PATH '$[8]')) AS j;
  DROP TEMPORARY TABLE IF EXISTS Proc_VerificarViagemRestricaoVenda_Lista;
  OPEN cLinhas;
  linhas: LOOP
    FETCH cLinhas INTO vK, vViagem_Id, vOrigem, vDestino, vEmbarque, vDesembarque, vPoltrona, vTipo, vTipoRestricao;
    IF vFim = 1 THEN LEAVE linhas; END IF;
    CALL VRK.Proc_VerificarViagemRestricaoVenda(vViagem_Id, vOrigem, vDestino, vEmbarque, vDesembarque, vPoltrona,
                                                vTipo, vTipoRestricao);
    IF vPrimeira = 0 THEN
      CREATE TEMPORARY TABLE Proc_VerificarViagemRestricaoVenda_Lista (N INT NOT NULL AUTO_INCREMENT PRIMARY KEY)
        SELECT 0 AS K, r.* FROM Proc_VerificarViagemRestricaoVenda r LIMIT 0;
      SET vPrimeira = 1;
    END IF;
    INSERT INTO Proc_VerificarViagemRestricaoVenda_Lista SELECT NULL, vK, r.* FROM Proc_VerificarViagemRestricaoVenda r;
  END LOOP;
  CLOSE cLinhas;
  DROP TEMPORARY TABLE IF EXISTS Proc_VerificarViagemRestricaoVenda;
  IF vTinha = 1 THEN
    CREATE TEMPORARY TABLE Proc_VerificarViagemRestricaoVenda LIKE Proc_VerificarViagemRestricaoVenda_Anterior;
    INSERT INTO Proc_VerificarViagemRestricaoVenda SELECT * FROM Proc_VerificarViagemRestricaoVenda_Anterior;
    DROP TEMPORARY TABLE Proc_VerificarViagemRestricaoVenda_Anterior;
  END IF;
  IF vPrimeira = 0 THEN
    SELECT NULL AS K FROM DUAL WHERE FALSE;
  ELSE
    SELECT * FROM Proc_VerificarViagemRestricaoVenda_Lista ORDER BY N;
  END IF;
END //
DELIMITER ;
