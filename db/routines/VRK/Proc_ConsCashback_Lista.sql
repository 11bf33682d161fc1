-- The cashback offers of a list's rows in one statement. Proc_ConsCashback still answers
-- every row: pArgumentos is a JSON array with one array per row (the row's key, then the
-- procedure's twelve arguments in order, dates 'yyyy-mm-dd', the time 'hh:mm:ss'); each
-- row's answer rows are gathered behind its key K, and all of them come back as one result
-- set in the rows' order (N numbers the answer rows). The per-row answer table is left as
-- the list found it, so that a session reading it after the list reads what it held before.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsCashback_Lista(IN pArgumentos LONGTEXT)
BEGIN
  DECLARE vFim, vPrimeira INT DEFAULT 0;
  DECLARE vTinha INT DEFAULT 1;
  DECLARE vK, vTipoVeiculo_Id INT;
  DECLARE vDataVenda, vDataViagem, vDataSaida DATE;
  DECLARE vHoraSaida TIME;
  DECLARE vLinha_Codigo, vOrigem, vDestino, vEmbarque, vDesembarque, vAgencia VARCHAR(10);
  DECLARE vHorario_Sentido VARCHAR(5);
  DECLARE cLinhas CURSOR FOR
    SELECT K, DataVenda, DataViagem, Linha_Codigo, DataSaida, HoraSaida, Horario_Sentido, Origem, Destino,
           Embarque, Desembarque, Agencia, TipoVeiculo_Id
      FROM Proc_ConsCashback_Argumentos ORDER BY K;
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET vFim = 1;
  BEGIN
    DECLARE EXIT HANDLER FOR 1146 SET vTinha = 0;
    DROP TEMPORARY TABLE IF EXISTS Proc_ConsCashback_Anterior;
    CREATE TEMPORARY TABLE Proc_ConsCashback_Anterior LIKE Proc_ConsCashback;
    INSERT INTO Proc_ConsCashback_Anterior SELECT * FROM Proc_ConsCashback;
  END;
  DROP TEMPORARY TABLE IF EXISTS Proc_ConsCashback_Argumentos;
  CREATE TEMPORARY TABLE Proc_ConsCashback_Argumentos AS
    SELECT * FROM JSON_TABLE(pArgumentos, '$[*]' COLUMNS (
      K INT PATH '$[0]', DataVenda DATE PATH '$[1]', DataViagem DATE PATH '$[2]',
      Linha_Codigo VARCHAR(10) PATH '$[3]', DataSaida DATE PATH '$[4]', HoraSaida TIME PATH '$[5]',
      Horario_Sentido VARCHAR(5) PATH '$[6]', Origem VARCHAR(10) PATH '$[7]', Destino VARCHAR(10) PATH '$[8]',
      Embarque VARCHAR(10) PATH '$[9]', Desembarque VARCHAR(10) PATH '$[10]', Agencia VARCHAR(10) PATH '$[11]',
      TipoVeiculo_Id INT PATH '$[12]')) AS j;
  DROP TEMPORARY TABLE IF EXISTS Proc_ConsCashback_Lista;
  OPEN cLinhas;
  linhas: LOOP
    FETCH cLinhas INTO vK, vDataVenda, vDataViagem, vLinha_Codigo, vDataSaida, vHoraSaida, vHorario_Sentido,
                       vOrigem, vDestino, vEmbarque, vDesembarque, vAgencia, vTipoVeiculo_Id;
    IF vFim = 1 THEN LEAVE linhas; END IF;
    CALL VRK.Proc_ConsCashback(vDataVenda, vDataViagem, vLinha_Codigo, vDataSaida, vHoraSaida, vHorario_Sentido,
                               vOrigem, vDestino, vEmbarque, vDesembarque, vAgencia, vTipoVeiculo_Id);
    IF vPrimeira = 0 THEN
      CREATE TEMPORARY TABLE Proc_ConsCashback_Lista (N INT NOT NULL AUTO_INCREMENT PRIMARY KEY) ENGINE=MEMORY
        SELECT 0 AS K, r.* FROM Proc_ConsCashback r LIMIT 0;
      SET vPrimeira = 1;
    END IF;
    -- Most rows have no offer: a read finds that for a fraction of the write that copies none.
    IF EXISTS (SELECT 1 FROM Proc_ConsCashback) THEN
      INSERT INTO Proc_ConsCashback_Lista SELECT NULL, vK, r.* FROM Proc_ConsCashback r;
    END IF;
  END LOOP;
  CLOSE cLinhas;
  DROP TEMPORARY TABLE IF EXISTS Proc_ConsCashback;
  IF vTinha = 1 THEN
    CREATE TEMPORARY TABLE Proc_ConsCashback LIKE Proc_ConsCashback_Anterior;
    INSERT INTO Proc_ConsCashback SELECT * FROM Proc_ConsCashback_Anterior;
    DROP TEMPORARY TABLE Proc_ConsCashback_Anterior;
  END IF;
  IF vPrimeira = 0 THEN
    SELECT NULL AS K FROM DUAL WHERE FALSE;
  ELSE
    SELECT * FROM Proc_ConsCashback_Lista ORDER BY N;
  END IF;
END //
DELIMITER ;
