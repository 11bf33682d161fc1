-- The seat discounts of a list's rows in one statement. Proc_ConsDescontoPoltrona still
-- answers every row: pArgumentos is a JSON array with one array per row (the row's key,
-- then the procedure's fifteen arguments in order, dates 'yyyy-mm-dd', the time
-- 'hh:mm:ss'); each row's answer rows are gathered behind its key K, and all of them come
-- back as one result set in the rows' order (N numbers the answer rows). The per-row
-- answer table is left as the list found it, so that a session reading it after the list
-- reads what it held before.
DELIMITER //
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsDescontoPoltrona_Lista(IN pArgumentos LONGTEXT)
BEGIN
  DECLARE vFim, vPrimeira INT DEFAULT 0;
  DECLARE vTinha INT DEFAULT 1;
  DECLARE vK, vTipoVeiculo_Id, vFuncionario_Id INT;
  DECLARE vExclusivoWEB TINYINT;
  DECLARE vDesconto_Tipo VARCHAR(20);
  DECLARE vDataVenda, vDataViagem, vDataSaida DATE;
  DECLARE vHoraSaida TIME;
  DECLARE vLinha_Codigo, vOrigem, vDestino, vEmbarque, vDesembarque, vAgencia VARCHAR(10);
  DECLARE vHorario_Sentido VARCHAR(5);
  DECLARE cLinhas CURSOR FOR
    SELECT K, Desconto_Tipo, DataVenda, DataViagem, Linha_Codigo, DataSaida, HoraSaida, Horario_Sentido, Origem,
           Destino, Embarque, Desembarque, Agencia_Codigo, TipoVeiculo_Id, Funcionario_Id, ExclusivoWEB
      FROM Proc_ConsDescontoPoltrona_Argumentos ORDER BY K;
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET vFim = 1;
  BEGIN
    DECLARE EXIT HANDLER FOR 1146 SET vTinha = 0;
    DROP TEMPORARY TABLE IF EXISTS Proc_ConsDescontoPoltrona_Anterior;
    CREATE TEMPORARY TABLE Proc_ConsDescontoPoltrona_Anterior LIKE Proc_ConsDescontoPoltrona;
    INSERT INTO Proc_ConsDescontoPoltrona_Anterior SELECT * FROM Proc_ConsDescontoPoltrona;
  END;
  DROP TEMPORARY TABLE IF EXISTS Proc_ConsDescontoPoltrona_Argumentos;
  CREATE TEMPORARY TABLE Proc_ConsDescontoPoltrona_Argumentos AS
    SELECT * FROM JSON_TABLE(pArgumentos, '$[*]' COLUMNS (
      K INT PATH '$[0]', Desconto_Tipo VARCHAR(20) PATH '$[1]', DataVenda DATE PATH '$[2]',
      DataViagem DATE PATH '$[3]', Linha_Codigo VARCHAR(10) PATH '$[4]', DataSaida DATE PATH '$[5]',
      HoraSaida TIME PATH '$[6]', Horario_Sentido VARCHAR(5) PATH '$[7]', Origem VARCHAR(10) PATH '$[8]',
      Destino VARCHAR(10) PATH '$[9]', Embarque VARCHAR(10) PATH '$[10]', Desembarque VARCHAR(10) PATH '$[11]',
      Agencia_Codigo VARCHAR(10) PATH '$[12]', TipoVeiculo_Id INT PATH '$[13]', Funcionario_Id INT PATH '$[14]',
      ExclusivoWEB TINYINT PATH '$[15]')) AS j;
  DROP TEMPORARY TABLE IF EXISTS Proc_ConsDescontoPoltrona_Lista;
  OPEN cLinhas;
  linhas: LOOP
    FETCH cLinhas INTO vK, vDesconto_Tipo, vDataVenda, vDataViagem, vLinha_Codigo, vDataSaida, vHoraSaida,
                       vHorario_Sentido, vOrigem, vDestino, vEmbarque, vDesembarque, vAgencia, vTipoVeiculo_Id,
                       vFuncionario_Id, vExclusivoWEB;
    IF vFim = 1 THEN LEAVE linhas; END IF;
    CALL VRK.Proc_ConsDescontoPoltrona(vDesconto_Tipo, vDataVenda, vDataViagem, vLinha_Codigo, vDataSaida, vHoraSaida,
                                       vHorario_Sentido, vOrigem, vDestino, vEmbarque, vDesembarque, vAgencia,
                                       vTipoVeiculo_Id, vFuncionario_Id, vExclusivoWEB);
    IF vPrimeira = 0 THEN
      CREATE TEMPORARY TABLE Proc_ConsDescontoPoltrona_Lista (N INT NOT NULL AUTO_INCREMENT PRIMARY KEY)
        SELECT 0 AS K, r.* FROM Proc_ConsDescontoPoltrona r LIMIT 0;
      SET vPrimeira = 1;
    END IF;
    INSERT INTO Proc_ConsDescontoPoltrona_Lista SELECT NULL, vK, r.* FROM Proc_ConsDescontoPoltrona r;
  END LOOP;
  CLOSE cLinhas;
  DROP TEMPORARY TABLE IF EXISTS Proc_ConsDescontoPoltrona;
  IF vTinha = 1 THEN
    CREATE TEMPORARY TABLE Proc_ConsDescontoPoltrona LIKE Proc_ConsDescontoPoltrona_Anterior;
    INSERT INTO Proc_ConsDescontoPoltrona SELECT * FROM Proc_ConsDescontoPoltrona_Anterior;
    DROP TEMPORARY TABLE Proc_ConsDescontoPoltrona_Anterior;
  END IF;
  IF vPrimeira = 0 THEN
    SELECT NULL AS K FROM DUAL WHERE FALSE;
  ELSE
    SELECT * FROM Proc_ConsDescontoPoltrona_Lista ORDER BY N;
  END IF;
END //
DELIMITER ;
